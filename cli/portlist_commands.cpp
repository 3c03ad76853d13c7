// SPDX-License-Identifier: GPL-3.0-or-later
// export-ports and import-ports: port lists in and out of spreadsheets.
#include "cli/commands.h"

#include "model/errors.h"
#include "model/node.h"
#include "storage/portimport.h"
#include "storage/portlistfile.h"
#include "storage/workspace.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Writes the ports of a site file as a list for spreadsheets and takes such a list back into the
// site file. Export covers the whole site or one node. Import compares the list with the loaded
// site, prints changes to standard output and issues to standard error, and rewrites the site file
// only when nothing blocks it or --partial is given. Both load through this function inside
// RunReporting, so an exception ends as a message and status 1.
std::unique_ptr<TSite> LoadSite(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw TError(u"Die Datei \"%1\" wurde nicht gefunden."_s.arg(path));
    RequireRegularFile(path);
    return TWorkspace::LoadSiteFile(path);
}

int RunExportPorts(const QStringList& args)
{
    QString site, nodeId, xlsx, csv;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option without its value falls through to the usage error. A repeated option
        // overwrites the earlier value, while a second file name is refused.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--node"_s && hasValue)
            nodeId = args[++i];
        else if (a == u"--xlsx"_s && hasValue)
            xlsx = args[++i];
        else if (a == u"--csv"_s && hasValue)
            csv = args[++i];
        else if (site.isEmpty() && !a.startsWith(u"--"_s))
            site = a;
        else
            return UsageError(FindCommand("export-ports"));
    }
    // Equal results mean both or neither, so exactly one output format must be named.
    if (site.isEmpty() || xlsx.isEmpty() == csv.isEmpty())
        return UsageError(FindCommand("export-ports"));
    return RunReporting([&] {
        const std::unique_ptr<TSite> s = LoadSite(site);
        // Points into the tree that s owns, so s must live until the list is written.
        TDocNode* node = s.get();
        if (!nodeId.isEmpty()) {
            node = FindById(s.get(), nodeId);
            if (!node)
                throw TError(
                    u"Kein Knoten mit der Id \"%1\" im Standort \"%2\"."_s.arg(nodeId, s->Name));
        }
        if (!xlsx.isEmpty())
            WritePortListXlsx(node, xlsx);
        else
            WritePortListCsv(node, csv);
        PrintOut(u"\"%1\" geschrieben.\n"_s.arg(xlsx.isEmpty() ? csv : xlsx));
        return 0;
    });
}

int RunImportPorts(const QStringList& args)
{
    QStringList rest = args;
    // Both options may stand anywhere. Once they are removed, exactly two paths must remain, and
    // any other word starting with "--" is refused.
    const bool dryRun = rest.removeAll(u"--dry-run"_s) > 0;
    const bool partial = rest.removeAll(u"--partial"_s) > 0;
    if (rest.size() != 2 || rest[0].startsWith(u"--"_s) || rest[1].startsWith(u"--"_s))
        return UsageError(FindCommand("import-ports"));
    return RunReporting([&] {
        const std::unique_ptr<TSite> site = LoadSite(rest[0]);
        RequireRegularFile(rest[1]);
        // ApplyPortChanges later receives only this object, so the changes must lead to the site's
        // own nodes and the site has to stay alive until then.
        const TPortImport import = ComparePortList(site.get(), rest[1], false);
        QString out;
        for (const QString& line : import.ChangeLines())
            out += line + u'\n';
        // Changes and issues go to separate streams, so a script can keep the list of changes
        // without the remarks.
        PrintOut(out);
        QString err;
        for (const QString& line : import.IssueLines())
            err += line + u'\n';
        PrintErr(err);
        // Also decides the status of a dry run and of a partial import: with --partial the usable
        // changes are saved, but the result is still 1, which tells a script that the list had
        // problems.
        const bool blocked = import.Blocking();
        if (dryRun) {
            PrintErr(
                u"%1 Änderungen, nichts geschrieben (--dry-run).\n"_s.arg(import.Changes.size()));
            return blocked ? 1 : 0;
        }
        if (blocked && !partial) {
            PrintErr(u"Nichts geändert: die Liste hat Zeilen, die keinen Port treffen, mehrere "
                     u"treffen oder Probleme haben (--partial übernimmt den Rest).\n"_s);
            return 1;
        }
        // Without changes the site file is not rewritten. Otherwise the result replaces the file
        // that was read, as there is no separate output path.
        if (!import.Changes.empty()) {
            ApplyPortChanges(import);
            TWorkspace::WriteSiteFile(site.get(), rest[0]);
        }
        PrintErr(u"%1 Änderungen übernommen.\n"_s.arg(import.Changes.size()));
        return blocked ? 1 : 0;
    });
}

} // namespace

void AddPortListCommands(std::vector<TCliCommand>& list)
{
    // Neither command paints anything, so false lets main make do with a QCoreApplication.
    list.push_back({"export-ports", "DATEI.lvsite [--node ID] (--xlsx AUS.xlsx | --csv AUS.csv)",
                    "Schreibt die Ports unter dem Knoten (sonst des ganzen Standorts) als "
                    "Portliste: XLSX mit den Blättern \"Ports\" und \"Info\" oder CSV (UTF-8 mit "
                    "BOM, Semikolon).",
                    false, RunExportPorts});
    list.push_back({"import-ports", "DATEI.lvsite LISTE(.xlsx|.csv) [--dry-run] [--partial]",
                    "Übernimmt die Felder einer Portliste in den Standort und gibt jede Änderung "
                    "aus; Zeilen ohne Treffer, mit zwei Treffern oder mit Problemen verhindern "
                    "das Schreiben (Exit 1), außer mit --partial.",
                    false, RunImportPorts});
}
