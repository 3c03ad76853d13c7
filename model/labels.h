// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/rack.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a label is stuck on: the wall outlet, the patch panel port, or the patch cable.
enum class TLabelKind { lkOutlet, lkPort, lkCable };
using enum TLabelKind;

// The text of one label, independent of tape or sheet. Built by BuildLabelSet for the label
// window, rangiro-cli labels and the outputs of print/labeloutput.h.
struct TLabel {
    QStringList Lines;   // the first is the name; a panel port may add its outlet as second line
    QString QrText;      // cable labels: both ends in plain ASCII ("A <-> B"); else empty
    bool Repeat = false; // cable labels read from either side when wrapped: the text twice
    QString Source;      // the port it was made from ("PP-A1-01 · Port 3"), for reports
};

// The labels of a selection, in port order, and what the window and the command report.
struct TLabelSet {
    std::vector<TLabel> Labels;
    QStringList Report; // one line per cable whose other end is not resolved
};

// The two ends of a cable label are joined by this arrow; the QR text uses "<->".
inline constexpr char16_t kCableArrow[] = u" \u21C4 ";

// The name a port carries on both the outlet and the panel: its caption, else its outlet
// ("Ziel / Dose"), else "Device/Number" so that an unnamed port still matches its outlet.
QString LabelName(const TPatchPanel* d, const TPort* p);

// The ports of Node that labels of Kind are made for: outlet and panel port labels for the
// ports of patch panels, cable labels for every device with ports. UsedOnly keeps IsUsed ports.
std::vector<TPortRef> LabelPorts(TDocNode* node, TLabelKind kind, bool usedOnly);

// The labels of Kind for Ports (LabelPorts, or rows chosen in the port table). Scope is the
// site whose devices the Remote texts name (each port's own site when null). Cable
// labels: one per cable, however many of its ends are listed, starting at the patch panel end;
// an end that is not resolved prints "?" and adds a report line.
TLabelSet BuildLabelSet(const std::vector<TPortRef>& ports, TLabelKind kind,
                        TDocNode* scope = nullptr);

// "outlet", "port", "cable" (rangiro-cli, settings file) and the German captions of the window.
QString LabelKindWord(TLabelKind k);
bool LabelKindFromWord(const QString& word, TLabelKind& out);
QString LabelKindCaption(TLabelKind k);
