// SPDX-License-Identifier: GPL-3.0-or-later
// import-types: device types from the community device-type library into a type library file.
#include "cli/commands.h"

#include "draw/typedefinitionimage.h"
#include "model/devicetype.h"
#include "model/errors.h"
#include "storage/communitytypes.h"
#include "storage/jsonio.h"
#include "storage/librarymerge.h"
#include "storage/savelock.h"
#include "storage/typelibraryfile.h"
#include "storage/zipfile.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {

// Adds device types from YAML definitions to a type library file. The existing library is checked
// and loaded, and a copy is kept as the state that was read. Take then handles the definitions one
// by one, adding new types to the library in memory and counting each outcome. Only if something
// was taken and it is no dry run is the file locked, read again, merged with what others saved,
// sorted and written.
struct TImportArgs {
    QStringList Paths;
    QString Library;
    QString Images;
    bool DryRun = false;
};

bool ParseArgs(const QStringList& args, TImportArgs& out)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A second --library or --images, or one without a value, falls through to the branch for
        // unknown options and is refused.
        if (a == u"--library"_s && hasValue && out.Library.isEmpty())
            out.Library = args[++i];
        else if (a == u"--images"_s && hasValue && out.Images.isEmpty())
            out.Images = args[++i];
        else if (a == u"--dry-run"_s)
            out.DryRun = true;
        else if (a.startsWith(u"--"_s))
            return false;
        else
            out.Paths << a;
    }
    return !out.Paths.isEmpty() && !out.Library.isEmpty();
}

// An existing file is replaced only when it is a type library: a site file or another ZIP named
// by mistake would otherwise be overwritten with nothing but the imported types.
void CheckExistingLibrary(const QString& file)
{
    const QFileInfo info(file);
    // A library that does not exist yet is fine: saving will create it.
    if (!info.exists())
        return;
    const QString name = info.fileName();
    if (!info.isFile())
        throw TError(u"„%1“ ist keine Datei."_s.arg(name));
    bool readable = false;
    // A file that is no ZIP leaves readable false and so gets the same message as a ZIP without a
    // type list. Errors of other kinds pass through to the caller.
    try {
        TZipReader zip(file);
        TJson doc;
        // The order matters: the entry is read only if it exists, and the document is examined
        // only after it was parsed.
        readable = zip.HasEntry(u"types.json"_s) &&
                   ParseJson(zip.ReadEntry(u"types.json"_s), doc) && doc.is_object() &&
                   JsonArray(doc, "types");
    } catch (const TZipFormatError&) {
    }
    if (!readable)
        throw TError(
            u"„%1“ ist keine lesbare Gerätetyp-Datei und wird nicht überschrieben."_s.arg(name));
}

// The file as the user knows it: below the folder argument it was found in.
QString ShownPath(const QString& file, const QStringList& args)
{
    // Both sides are cleaned, so that "types/./a.yaml" and the argument "types/" still match.
    const QString clean = QDir::cleanPath(file);
    for (const QString& a : args) {
        if (!QFileInfo(a).isDir())
            continue;
        QString prefix = QDir::cleanPath(a);
        // Without the slash the folder "rack" would also match "rack-old/a.yaml". The root folder
        // already ends in one.
        if (!prefix.endsWith(u'/'))
            prefix += u'/';
        // The first matching folder argument wins: with "types" given, "types/acme/a.yaml" is
        // shown as "acme/a.yaml".
        if (clean.startsWith(prefix))
            return clean.mid(prefix.size());
    }
    return file;
}

// Take raises exactly one of these for each definition, so together they give the total named in
// the summary.
struct TCounts {
    int Imported = 0, Present = 0, Skipped = 0, Unreadable = 0;
};

// Takes D into Lib unless a type of the same maker and name is there; returns the report text.
QString Take(const TTypeDefinition& d, TTypeLibrary& lib, TCounts& n)
{
    switch (d.State) {
    case dsUnreadable: ++n.Unreadable; return u"nicht lesbar: "_s + d.Reason;
    case dsSkipped: ++n.Skipped; return u"übersprungen: "_s + d.Reason;
    case dsUsable: break;
    }
    // The library already holds the types taken earlier in this run, so a second definition of the
    // same type counts as present too.
    if (const TDeviceType* same = FindSameType(lib.Items(), d)) {
        ++n.Present;
        return u"schon vorhanden: %1 (%2)"_s.arg(same->Name, same->Manufacturer);
    }
    QString problem;
    // A trouble with the picture does not stop the import: the type is taken without it and
    // problem goes into the report.
    TDeviceTypePtr t = TakeTypeDefinition(d, &problem);
    QString text =
        u"übernommen: %1, %2, %3"_s.arg(t->DisplayText(), KindCaption(t->Kind), t->Manufacturer);
    if (t->HasImage())
        text += u", mit Bild"_s;
    else if (d.ImageMissing)
        text += u", ohne Bild (Bilddatei %1.front.png/.jpg/.jpeg fehlt)"_s.arg(d.Slug);
    else if (!problem.isEmpty())
        text += u", ohne Bild: "_s + problem;
    // A usable definition can carry a reason as well; it is added as a remark.
    if (!d.Reason.isEmpty())
        text += u" – "_s + d.Reason;
    // The report text is complete by now, because t is empty after the move.
    lib.Add(std::move(t));
    ++n.Imported;
    return text;
}

int RunImportTypes(const QStringList& args)
{
    TImportArgs a;
    if (!ParseArgs(args, a))
        return UsageError(FindCommand("import-types"));
    // Checked before any file is read; the extension may be in upper or lower case.
    if (LowerAZ(QFileInfo(a.Library).suffix()) != u"lvtypes"_s) {
        PrintErr(u"Die Bibliothek muss eine .lvtypes-Datei sein: „%1“.\n"_s.arg(a.Library));
        return 2;
    }
    return RunReporting([&] {
        if (!a.Images.isEmpty() && !QFileInfo(a.Images).isDir())
            throw TError(u"Der Bilderordner „%1“ wurde nicht gefunden."_s.arg(a.Images));
        CheckExistingLibrary(a.Library);
        // Remembered for the closing message, which says either that the file is unchanged or that
        // it was not created.
        const bool existed = QFileInfo(a.Library).exists();
        TTypeLibrary lib;
        LoadFromFile(lib, a.Library);
        // The library as read: what others save meanwhile is merged in against it.
        TTypeLibrary base;
        // The items are owned through unique pointers, so base needs objects of its own; later
        // changes to lib must not reach it.
        for (const TDeviceTypePtr& t : lib.Items()) {
            auto copy = std::make_unique<TDeviceType>();
            copy->Assign(*t);
            base.Add(std::move(copy));
        }

        const std::vector<TTypeDefinition> defs = ScanTypeDefinitions(a.Paths, {a.Images, {}});
        if (defs.empty()) {
            PrintErr(u"Keine Gerätedefinitionen (*.yaml, *.yml) gefunden.\n"_s);
            return 1;
        }
        TCounts n;
        // A dry run takes this path as well and changes lib in memory only, so its report matches
        // that of a real run up to this point.
        for (const TTypeDefinition& d : defs)
            PrintOut(ShownPath(d.FilePath, a.Paths) + u": "_s + Take(d, lib, n) + u'\n');

        const QString fileName = QFileInfo(a.Library).fileName();
        QString summary = u"%1 Definition(en): %2 übernommen, %3 schon vorhanden, "
                          u"%4 übersprungen, %5 nicht lesbar.\n"_s.arg(defs.size())
                              .arg(n.Imported)
                              .arg(n.Present)
                              .arg(n.Skipped)
                              .arg(n.Unreadable);
        if (a.DryRun) {
            summary += u"Probelauf: nichts geschrieben.\n"_s;
        } else if (n.Imported == 0) {
            summary += existed ? u"Nichts Neues; „%1“ bleibt unverändert.\n"_s.arg(fileName)
                               : u"Nichts Neues; „%1“ wurde nicht angelegt.\n"_s.arg(fileName);
        } else {
            // The lock object lives to the end of this block, so reading again, merging and saving
            // all happen while it is held.
            const TSaveLock lock(a.Library);
            // Asked anew instead of using existed, since the file may have appeared or changed
            // during the scan. If it held A, this run took B and someone else saved C meanwhile,
            // the merge has to bring C in before saving.
            if (QFileInfo::exists(a.Library)) {
                CheckExistingLibrary(a.Library);
                TTypeLibrary theirs;
                LoadFromFile(theirs, a.Library);
                MergeTypeLibrary(lib, base, theirs);
            }
            // Sorted after the merge, which can bring in further types.
            lib.Sort();
            SaveToFile(lib, a.Library);
            summary += u"„%1“ gespeichert: %2 Gerätetyp(en).\n"_s.arg(fileName).arg(lib.Count());
        }
        PrintOut(summary);
        // Skipped definitions do not count as failure. One unreadable definition gives 1 even
        // though the others were saved.
        return n.Unreadable > 0 ? 1 : 0;
    });
}

} // namespace

void AddTypeImportCommands(std::vector<TCliCommand>& list)
{
    list.push_back({"import-types", "PFAD… --library DATEI.lvtypes [--images ORDNER] [--dry-run]",
                    "Übernimmt Gerätetypen aus der Community-Gerätetypbibliothek (YAML-Dateien; "
                    "Ordner werden durchsucht) in die Gerätetyp-Datei, eine Zeile je Definition; "
                    "--images nennt den Ordner der Frontbilder, --dry-run schreibt nichts.",
                    false, RunImportTypes});
}
