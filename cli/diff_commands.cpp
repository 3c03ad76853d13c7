// SPDX-License-Identifier: GPL-3.0-or-later
// diff: the differences between two site files, one line per change.
#include "cli/commands.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/jsonio.h"
#include "storage/sitediff.h"
#include "storage/workspace.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Compares two site files and prints one line per change, or one JSON array with --json. ReadSite
// checks and loads each file, then RunDiff compares the two and chooses the status. RunReporting
// is not used, because it answers an exception with 1, which means a difference here; the command
// therefore clears the type library and catches errors itself.
std::unique_ptr<TSite> ReadSite(const QString& path)
{
    RequireRegularFile(path);
    if (!QFileInfo(path).isFile())
        throw TError(u"Die Datei \"%1\" wurde nicht gefunden."_s.arg(path));
    std::unique_ptr<TSite> site = TWorkspace::LoadSiteFile(path);
    TypeLibrary().Clear(); // the types of one file are no concern of the other
    return site;
}

// Exit status as diff(1) has it: 0 equal, 1 different, 2 trouble.
int RunDiff(const QStringList& args)
{
    QStringList files = args;
    // Taken out before the count, so the option may stand before, between or after the files.
    const bool json = files.removeAll(u"--json"_s) > 0;
    if (files.size() != 2 || files[0].startsWith(u"--"_s) || files[1].startsWith(u"--"_s))
        return UsageError(FindCommand("diff"));
    // The changes are printed after both sites are gone, so they must not depend on the nodes
    // still existing.
    std::vector<TSiteChange> changes;
    try {
        TypeLibrary().Clear();
        const std::unique_ptr<TSite> a = ReadSite(files[0]);
        const std::unique_ptr<TSite> b = ReadSite(files[1]);
        changes = DiffSites(*a, *b);
    } catch (const std::exception& e) {
        TypeLibrary().Clear();
        PrintErr(ErrorMessage(e) + u'\n');
        return 2;
    }
    if (json) {
        // Starting from an explicit array makes equal files give an empty list instead of a JSON
        // null.
        TJson list = TJson::array();
        for (const TSiteChange& c : changes)
            list.push_back(ChangeJson(c));
        PrintOutBytes(FormatJson(list) + '\n');
    } else {
        for (const TSiteChange& c : changes)
            PrintOut(ChangeLine(c) + u'\n');
    }
    return changes.empty() ? 0 : 1;
}

} // namespace

void AddDiffCommands(std::vector<TCliCommand>& list)
{
    list.push_back({"diff", "A.lvsite B.lvsite [--json]",
                    "Zeigt die Unterschiede zweier Standortdateien, eine Zeile je Änderung; "
                    "Status 0 bei Gleichheit, 1 bei Unterschieden.",
                    false, RunDiff});
}
