// SPDX-License-Identifier: GPL-3.0-or-later
// labels: outlet, panel port and patch cable labels as PDF for tapes or sheets, or as CSV.
#include "cli/commands.h"

#include "draw/fonts.h"
#include "model/errors.h"
#include "print/labeloutput.h"
#include "storage/safefile.h"
#include "storage/workspace.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Turns a site file into labels, written as a PDF for tape or sheets or as CSV. ParseArgs fills
// this struct from the command line; RunLabels then tests the combinations that deserve a message
// of their own, loads the site, picks the node and builds the label set. CSV is written straight
// from the set, while a PDF needs a layout first. Wrong arguments end in 2 before the site file is
// opened; later failures end in 1 through RunReporting.
struct TLabelArgs {
    QString File;
    QString NodeId;
    bool KindGiven = false;
    // Set by --tape during the loop, but for a sheet only after it, once grid and size have both
    // been read.
    bool MediumGiven = false;
    QString Grid;
    QString Size;
    QString Pdf;
    QString Csv;
    TLabelOptions Options;
};

// "3x8", "70x37", "63,5×38,1": two numbers joined by x or ×.
bool ParsePair(const QString& text, double& a, double& b)
{
    // Anchored at both ends, so signs, units and further text are refused: "70x37" matches, "70mm
    // x 37" does not.
    static const QRegularExpression re(
        u"^\\s*(\\d+(?:[.,]\\d+)?)\\s*[xX\u00D7]\\s*(\\d+(?:[.,]\\d+)?)\\s*$"_s);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    a = m.captured(1).replace(u',', u'.').toDouble();
    b = m.captured(2).replace(u',', u'.').toDouble();
    return true;
}

bool ParseArgs(const QStringList& args, TLabelArgs& out)
{
    TLabelOptions& o = out.Options;
    // Set here so that the command line's defaults do not depend on those of TLabelOptions.
    o.UsedOnly = false;
    o.Qr = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option without its value matches none of the option branches, and the file branch
        // refuses words starting with "--", so it ends in the usage error. The same happens to a
        // repeated option whose branch tests that it was not given before.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--node"_s && hasValue) {
            out.NodeId = args[++i];
        } else if (a == u"--kind"_s && hasValue && !out.KindGiven) {
            if (!LabelKindFromWord(args[++i], o.Kind))
                return false;
            out.KindGiven = true;
        } else if (a == u"--used"_s) {
            o.UsedOnly = true;
        } else if (a == u"--qr"_s) {
            o.Qr = true;
        } else if (a == u"--tape"_s && hasValue && !out.MediumGiven) {
            bool ok = false;
            o.Tape.TapeMm = args[++i].toInt(&ok);
            if (!ok)
                return false;
            o.Medium = lmTape;
            out.MediumGiven = true;
        } else if (a == u"--sheet"_s && hasValue && out.Grid.isEmpty()) {
            out.Grid = args[++i];
        } else if (a == u"--size"_s && hasValue && out.Size.isEmpty()) {
            out.Size = args[++i];
        } else if (a == u"--pdf"_s && hasValue && out.Pdf.isEmpty()) {
            out.Pdf = args[++i];
        } else if (a == u"--csv"_s && hasValue && out.Csv.isEmpty()) {
            out.Csv = args[++i];
        } else if (!a.startsWith(u"--"_s) && out.File.isEmpty()) {
            out.File = a;
        } else {
            return false;
        }
    }
    // Two equal isEmpty() results mean both or neither, so this demands exactly one of --pdf and
    // --csv.
    if (out.File.isEmpty() || !out.KindGiven || out.Pdf.isEmpty() == out.Csv.isEmpty())
        return false;
    if (out.Grid.isEmpty() != out.Size.isEmpty())
        return false;
    if (!out.Grid.isEmpty()) {
        // At this point only --tape can have set the flag, so this refuses tape and sheet
        // together.
        if (out.MediumGiven)
            return false;
        double cols = 0, rows = 0, w = 0, h = 0;
        // Grid and size share one parser, so "2.5x8" gets through it and is refused by the floor
        // comparison. The upper limits also keep the casts to int below within range.
        if (!ParsePair(out.Grid, cols, rows) || !ParsePair(out.Size, w, h) ||
            cols != std::floor(cols) || rows != std::floor(rows) || cols > 50 || rows > 100)
            return false;
        o.Medium = lmSheet;
        o.Sheet = SheetFormatFor(static_cast<int>(cols), static_cast<int>(rows), w, h);
        o.StartPos = 1;
        out.MediumGiven = true;
    }
    // A CSV file has no layout: tape or sheet may be left out there.
    return out.MediumGiven || !out.Csv.isEmpty();
}

int RunLabels(const QStringList& args)
{
    TLabelArgs a;
    if (!ParseArgs(args, a))
        return UsageError(FindCommand("labels"));
    const TLabelOptions& o = a.Options;
    // Only a PDF has a layout, so a CSV run skips this test.
    if (!a.Pdf.isEmpty()) {
        const QString problem = o.Problem();
        if (!problem.isEmpty()) {
            PrintErr(problem + u'\n');
            return 2;
        }
    }
    // Holds for CSV as well, unlike the tape width test that follows.
    if (o.Qr && o.Kind != lkCable) {
        PrintErr(u"QR-Codes gibt es nur auf Patchkabel-Etiketten (--kind cable).\n"_s);
        return 2;
    }
    if (o.Qr && !a.Pdf.isEmpty() && o.Medium == lmTape && !o.Tape.QrAllowed()) {
        PrintErr(u"QR-Codes gibt es erst ab %1-mm-Band.\n"_s.arg(kQrMinTapeMm));
        return 2;
    }
    RegisterFontSubstitutes();
    return RunReporting([&] {
        RequireRegularFile(a.File);
        const std::unique_ptr<TSite> site = TWorkspace::LoadSiteFile(a.File);
        // Without --node the whole site is the selection.
        TDocNode* node = site.get();
        if (!a.NodeId.isEmpty()) {
            node = FindById(site.get(), a.NodeId);
            if (!node)
                throw TError(u"Kein Knoten mit der Id \"%1\" im Standort \"%2\"."_s.arg(
                    a.NodeId, site->Name));
        }
        // Only the choice of ports is limited to the node; the set is still built against the
        // whole site.
        const TLabelSet set =
            BuildLabelSet(LabelPorts(node, o.Kind, o.UsedOnly), o.Kind, site.get());
        for (const QString& line : set.Report)
            PrintErr(line + u'\n');
        if (set.Labels.empty()) {
            PrintErr(u"Es gibt keine Etiketten für die Auswahl.\n"_s);
            return 1;
        }
        // Returns before the layout, so labels that are too long are reported for PDF output only.
        if (!a.Csv.isEmpty()) {
            WriteFileAtomically(a.Csv, LabelsCsv(set));
            PrintOut(u"%1 Etikett(en) gespeichert.\n"_s.arg(set.Labels.size()));
            return 0;
        }
        const TLabelRun run = LayoutLabels(set, o);
        for (const QString& line : run.TooLong)
            PrintErr(line + u'\n');
        // When no label could be placed, nothing is written and an existing PDF stays as it was.
        // If some were too long, the others are still saved, but the status is 1.
        if (run.Printed > 0) {
            WriteFileAtomically(a.Pdf, RenderLabelsPdf(set, run, o));
            PrintOut(
                u"%1 Etikett(en) auf %2 Seite(n) gespeichert.\n"_s.arg(run.Printed).arg(run.Pages));
        }
        return run.TooLong.isEmpty() ? 0 : 1;
    });
}

} // namespace

void AddLabelCommands(std::vector<TCliCommand>& list)
{
    // The true at the end makes main create a QGuiApplication before the command runs.
    list.push_back(
        {"labels",
         "DATEI.lvsite [--node ID] --kind outlet|port|cable [--used] (--tape MM | --sheet "
         "SPALTENxZEILEN --size BxH) [--qr] (--pdf AUS.pdf | --csv AUS.csv)",
         "Etiketten für Dosen, Patchpanel-Ports oder Patchkabel: PDF für Etikettenband (6, 9, "
         "12, 18, 24 mm; eine Seite je Etikett) oder A4-Etikettenbogen (Maße in mm), oder CSV "
         "für die Software des Etikettendruckers. Zu lange Etiketten und offene Gegenstellen "
         "auf der Standardfehlerausgabe; Exit-Status 1, wenn ein Etikett fehlt.",
         true, RunLabels});
}
