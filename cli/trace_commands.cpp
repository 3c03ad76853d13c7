// SPDX-License-Identifier: GPL-3.0-or-later
// trace and find: where each outlet leads, and where a label occurs, for scripts and spreadsheets.
#include "cli/commands.h"

#include "model/connection.h"
#include "model/errors.h"
#include "model/search.h"
#include "storage/workspace.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Traces the outlet ports of one site into table rows, and searches several sites for a text. The
// trace builds one connection index, turns each port into a row of 18 fields and formats it as a
// tab-separated or CSV line; only the position ties a field to its column title, so this list and
// TraceRow have to keep the same order. The search gathers the sites of all given paths under one
// temporary project, prints the hits and reports load errors separately.
const QStringList& TraceColumns()
{
    static const QStringList columns = {
        u"Standort"_s,  u"Gebäude"_s,     u"Geschoss"_s, u"Raum"_s,        u"Rack"_s,
        u"HE"_s,        u"Patchpanel"_s,  u"Port"_s,     u"Bezeichnung"_s, u"Dose"_s,
        u"Grundriss"_s, u"Gegenstelle"_s, u"Gerät"_s,    u"Geräteport"_s,  u"VLAN"_s,
        u"Kabel"_s,     u"Farbe"_s,       u"Grund"_s,
    };
    return columns;
}

QString AncestorName(TDocNode* n, TNodeType t)
{
    // A missing level gives an empty field instead of a shorter row, so later columns do not
    // shift.
    const TDocNode* a = n->Ancestor(t);
    return a ? a->Name : QString();
}

// "40-41" for scripts; for spreadsheets "HE 40–41" and "HE 42", which no spreadsheet program
// takes for a date or a number.
QString UnitsText(const TPatchPanel* d, bool forSpreadsheet)
{
    QString units = QString::number(d->PosHE);
    // A height below 2 is written as the single position, without a range.
    if (d->HeightHE >= 2)
        units += (forSpreadsheet ? u'–' : u'-') + QString::number(d->TopHE());
    return forSpreadsheet ? u"HE "_s + units : units;
}

QStringList TraceRow(TPatchPanel* d, TPort* p, const TConnectionIndex& index, bool csv)
{
    const TPortTrace t = TracePort(d, p, index);
    const TRemoteEnd& e = t.Remote;
    const QString he = UnitsText(d, csv);
    // The VLAN belongs to the switch port; the panel port's own entry stands in when it has none.
    const QString vlan = e.Port && !TrimControl(e.Port->VLAN).isEmpty() ? e.Port->VLAN : p->VLAN;
    // The two device fields stay empty without a far-end port, and e.Panel is read only when
    // e.Port is set. A port that is placed although its floor is not known shows "?" as its plan,
    // an unplaced one shows nothing.
    return {
        AncestorName(d, ntSite),
        AncestorName(d, ntBuilding),
        AncestorName(d, ntFloor),
        AncestorName(d, ntRoom),
        AncestorName(d, ntRack),
        he,
        d->Name,
        QString::number(p->Number),
        p->Caption,
        p->Target,
        t.PlanFloor ? t.PlanFloor->Name : (t.Placed ? u"?"_s : QString()),
        p->Remote,
        e.Port ? e.Panel->Name : QString(),
        e.Port ? QString::number(e.Port->Number) : QString(),
        vlan,
        p->CableType,
        p->Color,
        e.Reason,
    };
}

// Tab-separated for scripts: a tab or line break inside a text would split the record.
QString TsvLine(const QStringList& fields)
{
    QStringList clean;
    // Taken by value, because the loop below changes the characters in place and the caller's
    // fields are const.
    for (QString f : fields) {
        for (QChar& c : f)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        clean << f;
    }
    return clean.join(u'\t') + u'\n';
}

// Semicolons, as spreadsheet programs with German settings expect them; quoted where needed.
QString CsvLine(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields) {
        // Besides separators, quotes and line breaks, blanks at either end call for quoting, as a
        // reader might trim them otherwise.
        const bool quote = f.contains(u';') || f.contains(u'"') || f.contains(u'\n') ||
                           f.contains(u'\r') ||
                           (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace()));
        // Inner quotes are doubled, so Rack 19" becomes "Rack 19""". The copy is needed because
        // replace works in place.
        out << (quote ? u'"' + QString(f).replace(u"\""_s, u"\"\""_s) + u'"' : f);
    }
    return out.join(u';') + u"\r\n"_s;
}

int RunTrace(const QStringList& args)
{
    QStringList rest = args;
    // removeAll returns how many it took out, so --csv may stand before or after the file, and
    // exactly one path has to remain.
    const bool csv = rest.removeAll(u"--csv"_s) > 0;
    if (rest.size() != 1 || rest[0].startsWith(u"--"_s))
        return UsageError(FindCommand("trace"));
    return RunReporting([&] {
        if (!QFileInfo(rest[0]).isFile())
            throw TError(u"Die Datei \"%1\" wurde nicht gefunden."_s.arg(rest[0]));
        const std::unique_ptr<TSite> site = TWorkspace::LoadSiteFile(rest[0]);
        // Built once for the whole site and shared by all rows. It is declared after the site and
        // so is destroyed before it.
        const TConnectionIndex index(site.get());
        QString text;
        // The byte order mark tells spreadsheet programs that the text is UTF-8. Tab-separated
        // output has neither mark nor header and starts with the first record.
        if (csv)
            text = QChar(0xFEFF) + CsvLine(TraceColumns());
        for (const TPortRef& r : OutletPorts(site.get())) {
            const QStringList row = TraceRow(r.Panel, r.Port, index, csv);
            text += csv ? CsvLine(row) : TsvLine(row);
        }
        PrintOut(text);
        return 0;
    });
}

int RunFind(const QStringList& args)
{
    // The last argument is the search text and all before it are paths. A text that is blank after
    // trimming is refused, but the search receives it untrimmed.
    if (args.size() < 2 || TrimControl(args.last()).isEmpty())
        return UsageError(FindCommand("find"));
    const QStringList paths = args.mid(0, args.size() - 1);
    return RunReporting([&] {
        TProject root;
        QStringList errors;
        // Paths that fail only add to errors, so the search still covers the sites that could be
        // loaded.
        LoadSites(root, paths, errors);
        const TSearchResult r = SearchTree(&root, args.last(), -1);
        QString text;
        for (const TSearchHit& h : r.Hits)
            text += h.Path + u'\n';
        PrintOut(text);
        for (const QString& line : errors)
            PrintErr(line + u'\n');
        // The result is 1 when nothing was found or when a path failed to load, even if hits from
        // other paths were printed.
        return r.Hits.empty() || !errors.isEmpty() ? 1 : 0;
    });
}

} // namespace

void LoadSites(TProject& root, const QStringList& paths, QStringList& errors)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Tested first, so that a folder whose name ends in .lvsite is still read as a folder.
        if (info.isDir()) {
            TWorkspace ws;
            ws.LoadFolder(path, &errors, /*saveNewTypes=*/false);
            // Extracting shortens the list, so child 0 is the next site each time; a rising index
            // would skip every second one. The sites have to move to root before ws is destroyed
            // at the end of this block.
            while (ws.Root()->ChildCount() > 0)
                root.AddChild(ws.Root()->ExtractChild(ws.Root()->Child(0)));
        } else if (!info.exists()) {
            errors << u"%1: Datei oder Ordner nicht gefunden."_s.arg(path);
        } else if (LowerAZ(info.suffix()) != u"lvsite"_s) {
            errors << info.fileName() +
                          u": Unbekannter Dateityp (erwartet: Ordner oder .lvsite)."_s;
        } else {
            // The try block covers a single path, so one bad file becomes an error line and the
            // loop goes on. Exceptions other than TError still reach the caller.
            try {
                RequireRegularFile(path);
                root.AddChild(TWorkspace::LoadSiteFile(path));
            } catch (const TError& e) {
                errors << info.fileName() + u": "_s + e.Message();
            }
        }
    }
}

// RunTrace and RunFind ask FindCommand for these names when they report wrong usage.
void AddTraceCommands(std::vector<TCliCommand>& list)
{
    list.push_back({"trace", "DATEI.lvsite [--csv]",
                    "Eine Zeile je Port der Kupfer- und LWL-Patchpanels: wohin er führt, von der "
                    "Dose bis zum Switchport; mit --csv als CSV mit Kopfzeile (UTF-8 mit BOM).",
                    false, RunTrace});
    list.push_back({"find", "PFAD… TEXT",
                    "Sucht TEXT in allen Standorten der Ordner und .lvsite-Dateien (Groß-/"
                    "Kleinschreibung egal); eine Zeile je Treffer mit seinem Pfad.",
                    false, RunFind});
}
