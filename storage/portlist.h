// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/utilisation.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class TDocNode;
class TPatchPanel;
class TPort;

// The columns of a port list, in the order they are written.
enum class TPortColumn {
    Site,
    Building,
    Floor,
    Room,
    Rack,
    Units,
    Device,
    Kind,
    Number,
    Caption,
    Target,
    Remote,
    Cable,
    Color,
    Vlan,
    Notes,
    Connection,
    Plan,
    Key,
};
constexpr int kPortColumnCount = static_cast<int>(TPortColumn::Key) + 1;

// "Standort", "Gebäude", … "Schlüssel": the header row.
const QStringList& PortListHeaders();
QString PortColumnHeader(TPortColumn c);
// The port's field a column imports into; nullptr for the columns that are only shown or keys.
QString* PortColumnField(TPort* p, TPortColumn c);
// "HE 3–4" or "HE 5": units no spreadsheet program reads as a date or a number.
QString PortListUnits(const TPatchPanel* d);
// Device id + "#" + port number.
QString PortListKey(const TPatchPanel* d, const TPort* p);

// One row per port of every rack device with ports below Node (the node itself when it is a
// device), in the order of the tree, racks from the top unit down; every cell as text.
std::vector<QStringList> PortListRows(TDocNode* node);
// The same rows one at a time, for writers that stream them: Sink gets each row's cells, in the
// same array every time, valid only during the call.
using TPortListCells = std::array<QString, kPortColumnCount>;
void ForEachPortListRow(TDocNode* node, const std::function<void(const TPortListCells&)>& sink);

// The site (or top node) the rows of Node belong to, its name for the sheet "Info".
QString PortListSiteName(TDocNode* node);

// One row of the sheet "Belegung": a device with ports, or the sum of a rack or of the node the
// list was made of (site, building, floor or room).
struct TPortUseRow {
    QString Path; // of what the device stands in; of the rack or node summed
    QString Name; // the device's name, or "Summe Schrank", "Summe Standort", …
    TPortUse Use;
    bool Sum = false;
};
// "Pfad", "Gerät", "Ports", "Belegt", "Frei", "Im Grundriss", "Belegung".
const QStringList& PortUseHeaders();
// The numbers of Utilisation(): the devices of each rack, then the rack's sum; after them the
// node's sum; a list of the whole project has one such block per site.
std::vector<TPortUseRow> PortUseRows(TDocNode* node);
