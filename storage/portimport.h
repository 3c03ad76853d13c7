// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/portlist.h"
#include "storage/sheetrows.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TDocNode;
class TPatchPanel;
class TPort;

// One field of one port that the list changes.
struct TPortChange {
    qint64 Row = 0; // in the list
    TPatchPanel* Panel = nullptr;
    TPort* Port = nullptr;
    TPortColumn Column = TPortColumn::Caption;
    QString Old;
    QString New;
};

enum class TImportIssueKind {
    NoMatch,  // the row names no port
    TwoPorts, // the row names more than one port
    Problem,  // a value that is not taken (a date, a second row for the same port)
    PickList, // a value outside a pick list: taken as typed, only shown
};

struct TImportIssue {
    qint64 Row = 0;
    TImportIssueKind Kind = TImportIssueKind::Problem;
    QString Text; // German, with the row
};

// What importing a port list would change, and what it cannot take. Holds plain pointers into
// the tree: apply it before the tree changes otherwise.
struct TPortImport {
    QString SheetName; // the workbook's sheet read; empty for CSV
    qint64 Rows = 0;   // data rows read
    std::vector<TPortChange> Changes;
    std::vector<TImportIssue> Issues;

    // Rows that match nothing, match two ports or hold a problem (pick-list notes are not).
    bool Blocking() const;
    // One line per change: "Pfad · Port N · Feld: "alt" → "neu"".
    QStringList ChangeLines() const;
    QStringList IssueLines() const;
};

// Matches the rows of a port list with the ports of Site (any subtree) and lists the changes.
// The first row with values is the header row: columns are found by their header (case and
// surrounding blanks ignored; the headers of the trace list as aliases); unknown columns are
// ignored. A row is matched by "Schlüssel" (device id # port number), else by device name and
// "Nr." (narrowed by "Schrank", "Raum", "Etage", "Gebäude" when given). Empty cells change
// nothing unless EmptyClears. Throws TError (German) when the list has no key columns at all.
class TPortListMatcher {
public:
    TPortListMatcher(TDocNode* site, bool emptyClears);
    void Row(qint64 number, const TSheetRow& cells);
    // The result; the matcher is spent.
    TPortImport Take();

private:
    void ReadHeader(const TSheetRow& cells);
    void MatchRow(qint64 number, const TSheetRow& cells);
    QString Cell(const TSheetRow& cells, TPortColumn c) const;

    TDocNode* FSite;
    bool FEmptyClears;
    bool FHaveHeader = false;
    int FColumn[kPortColumnCount]; // index in the row, -1 when absent
    QHash<QString, TPatchPanel*> FById;
    QHash<QString, std::vector<TPatchPanel*>> FByName; // UpperAZ of the trimmed name
    QHash<const TPort*, qint64> FSeen;                 // port → the row that named it first
    TPortImport FResult;
};

// Reads the list at Path (ReadPortListRows) and matches it against Site.
TPortImport ComparePortList(TDocNode* site, const QString& path, bool emptyClears);
// Stores every change's New into its port (the caller reports the change to the window).
void ApplyPortChanges(const TPortImport& import);
