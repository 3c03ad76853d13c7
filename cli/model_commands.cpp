// SPDX-License-Identifier: GPL-3.0-or-later
// check, dump and convert-v1: the commands that need only the document model.
#include "cli/commands.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/safefile.h"
#include "storage/savelock.h"
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// Checks paths for load problems, prints a site or type file as JSON, and converts version 1
// files. A check loads each path, discards the result and keeps only the problems as text; the
// other two commands load one file inside RunReporting and write it out in another form. The
// lower-cased suffix decides which loader is used. Loading can fill the global type library, so it
// is emptied between one piece of work and the next.
QString Suffix(const QString& path)
{
    return LowerAZ(QFileInfo(path).suffix());
}

// The problems of one path, as the lines a data folder load would collect.
QStringList CheckPath(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (info.isDir()) {
        QStringList errors;
        // A workspace of its own, gone on return, so nothing from this folder is left for the next
        // path.
        TWorkspace ws;
        try {
            // Problems with single files collect in errors. An exception that ends the whole load
            // is added as one more line, so those found earlier are not lost.
            ws.LoadFolder(path, &errors, /*saveNewTypes=*/false);
        } catch (const std::exception& e) {
            errors.append(name + u": "_s + ErrorMessage(e));
        }
        return errors;
    }
    if (!info.exists())
        return {u"%1: Datei oder Ordner nicht gefunden."_s.arg(path)};
    // What other instances are saving right now ("Standorte/*" names them as well) is no file
    // of the data folder.
    if (IsTempFileName(name) || TSaveLock::IsLockFileName(name))
        return {};
    // Exceptions are caught per path, so one bad file becomes a line and the remaining paths are
    // still checked.
    try {
        RequireRegularFile(path);
        const QString ext = Suffix(path);
        // Loading is itself the test: the returned object is dropped, and a problem shows as an
        // exception.
        if (ext == u"lvsite"_s)
            TWorkspace::LoadSiteFile(path);
        else if (ext == u"lvtypes"_s)
            LoadFromFile(TypeLibrary(), path);
        else if (ext == u"json"_s)
            TWorkspace::ImportV1File(path);
        else
            return {name +
                    u": Unbekannter Dateityp (erwartet: Ordner, .lvsite, .lvtypes, .json)."_s};
    } catch (const std::exception& e) {
        return {name + u": "_s + ErrorMessage(e)};
    }
    return {};
}

int RunCheck(const QStringList& args)
{
    // These options count only as the first word; further back they would be taken for paths.
    if (args.size() >= 1 && args[0] == u"--connections"_s)
        return RunCheckConnections(args.mid(1));
    if (args.size() >= 1 && args[0] == u"--utilisation"_s)
        return RunCheckUtilisation(args.mid(1));
    if (args.isEmpty())
        return UsageError(FindCommand("check"));
    int problems = 0;
    for (const QString& path : args) {
        // Types read from one path must not influence the check of the next.
        TypeLibrary().Clear();
        for (const QString& line : CheckPath(path)) {
            PrintOut(line + u'\n');
            ++problems;
        }
    }
    TypeLibrary().Clear();
    // Singular and plural are chosen separately for both counts: two paths with one problem give
    // "2 Pfade geprüft, 1 Problem."
    PrintOut(u"%1 geprüft, %2.\n"_s.arg(
        args.size() == 1 ? u"1 Pfad"_s : u"%1 Pfade"_s.arg(args.size()),
        problems == 0 ? u"keine Probleme"_s
                      : (problems == 1 ? u"1 Problem"_s : u"%1 Probleme"_s.arg(problems))));
    return problems == 0 ? 0 : 1;
}

int RunDump(const QStringList& args)
{
    if (args.size() != 1)
        return UsageError(FindCommand("dump"));
    const QString& path = args[0];
    return RunReporting([&] {
        const QString ext = Suffix(path);
        // Asked only for suffixes that will be opened, so that other paths get the message about
        // the unknown type instead.
        if (ext == u"lvsite"_s || ext == u"lvtypes"_s)
            RequireRegularFile(path);
        if (ext == u"lvsite"_s) {
            const std::unique_ptr<TSite> site = TWorkspace::LoadSiteFile(path);
            // The file's own time, not now: two dumps of one file are the same text (diffs).
            PrintOutBytes(TWorkspace::SiteDocument(site.get(), TWorkspace::SavedTime(path)));
        } else if (ext == u"lvtypes"_s) {
            // RequireRegularFile lets missing files and folders pass, so both are caught here.
            if (!QFileInfo(path).isFile())
                throw TError(u"Die Datei \"%1\" wurde nicht gefunden."_s.arg(path));
            // RunReporting has just emptied the library, so the output holds what this file
            // brought in and nothing from before.
            LoadFromFile(TypeLibrary(), path);
            PrintOutBytes(TypesDocument(TypeLibrary()));
        } else {
            // An unknown suffix counts as a problem with status 1, not as a wrong call with status
            // 2.
            PrintErr(u"%1: Unbekannter Dateityp (erwartet: .lvsite oder .lvtypes).\n"_s.arg(path));
            return 1;
        }
        return 0;
    });
}

int RunConvertV1(const QStringList& args)
{
    if (args.size() != 2)
        return UsageError(FindCommand("convert-v1"));
    return RunReporting([&] {
        RequireRegularFile(args[0]);
        const std::unique_ptr<TSite> site = TWorkspace::ImportV1File(args[0]);
        // Written only after the import has succeeded, so a failed import leaves an existing
        // output file untouched.
        TWorkspace::WriteSiteFile(site.get(), args[1]);
        PrintOut(u"\"%1\" geschrieben.\n"_s.arg(args[1]));
        return 0;
    });
}

} // namespace

void AddModelCommands(std::vector<TCliCommand>& list)
{
    // The handler also serves the two options, which is why their arguments and exit status are
    // described in this one entry.
    list.push_back({"check", "PFAD… | --connections PFAD… | --utilisation PFAD",
                    "Prüft Datenordner, .lvsite-, .lvtypes- und Lanivo-.json-Dateien, ohne zu "
                    "schreiben; eine Zeile je Problem. --connections: die Gegenstellen jedes "
                    "Standorts (nicht auflösbar, Widersprüche, doppelt genannt, nur einseitig); "
                    "Exit-Status 1 bei Widersprüchen oder nicht auflösbaren Texten. "
                    "--utilisation: Ports, belegt, frei und im Grundriss je Gerät, Schrank und "
                    "Standort als Tabelle (durch Tabulatoren getrennt).",
                    false, RunCheck});
    list.push_back({"dump", "DATEI",
                    "Gibt die \"site.json\" einer .lvsite-Datei bzw. die \"types.json\" einer "
                    ".lvtypes-Datei aus, wie Rangiro sie schreiben würde, mit der "
                    "Speicherzeit der Datei.",
                    false, RunDump});
    list.push_back({"convert-v1", "LANIVO.json AUSGABE.lvsite",
                    "Übernimmt eine Lanivo-Datei (Version 1) als Standortdatei.", false,
                    RunConvertV1});
}
