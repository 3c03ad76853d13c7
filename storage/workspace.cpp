// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/typelibraryfile.h"
#include "storage/workspace.h"

#include "model/devicetype.h"
#include "model/errors.h"
#include "model/fieldtree.h"
#include "storage/jsonio.h"
#include "storage/librarymerge.h"
#include "storage/jsonwrite.h"
#include "storage/safefile.h"
#include "storage/savelock.h"
#include "storage/sitebase.h"
#include "storage/sitemerge.h"
#include "storage/zipfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Holds the sites of one data folder as children of FRoot and loads, saves and merges their ZIP
// files, along with the type library they share. Loading reads the files on several threads into
// separate results and then takes these in one by one on the calling thread. For each site id,
// FIdentities keeps what its file was when last read or written, and FBases the content that
// belongs to it. Saving checks the first under a lock and, when the file has changed, merges with
// the second as common ancestor. Code that changes a site's id, removes a site or takes in new
// content must therefore keep both maps in step.
QString FileNameOnly(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString WithoutTrailingDelimiter(QString path)
{
    // Stops at one character, so "/" stays "/", while "/data//" becomes "/data".
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

// Whether two paths name the same file or folder. Exact text, or the same object on disk: on a
// case-insensitive volume "a.lvsite" and "A.lvsite" are one file, on a case-sensitive one two.
bool SamePath(const QString& a, const QString& b)
{
    // Equal text counts even when nothing exists at the path, where stat would fail.
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    // If either path cannot be examined, the two count as different. As stat follows symbolic
    // links, a link and its target are the same.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LessByName(const TDocNode* a, const TDocNode* b)
{
    return CompareTextAZ(a->Name, b->Name) < 0;
}

// The "site.json" text, written straight from the nodes: the same bytes as indenting the value
// tree would give, in a fraction of the time.
QByteArray SiteDocumentText(const TSite* s, TZipWriter* zip, const QString* savedTime = nullptr)
{
    // Runs first because it fills the "types" array written further down. With a container it also
    // stores the type pictures there; without one, only the text results.
    TJson types = TJson::array();
    WriteTypes(zip, CollectUsedTypes(s), types);
    TJsonText out(2);
    out.BeginObject({});
    out.String("format", u"Lanivo-Site");
    out.Int("version", 2);
    // Three cases: nullptr writes the current time, an empty string leaves the field out, and
    // other text is written as given.
    if (!savedTime)
        out.String("saved", QDateTime::currentDateTime().toString(u"yyyy-MM-dd'T'HH:mm:ss"_s));
    else if (!savedTime->isEmpty())
        out.String("saved", *savedTime);
    s->WriteJson(out, "site");
    out.Value("types", types);
    out.EndObject();
    return out.Take();
}

} // namespace

// The types in the order of their first use in the tree, each once. The search is linear and
// compares pointers, so the list refers to the type objects and does not own them.
std::vector<TDeviceType*> CollectUsedTypes(const TSite* s)
{
    std::vector<TDeviceType*> types;
    ForEachNode(const_cast<TSite*>(s), [&](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        TDeviceType* t = static_cast<TPatchPanel*>(n)->DeviceType();
        if (t && std::find(types.begin(), types.end(), t) == types.end())
            types.push_back(t);
    });
    return types;
}


// Leaves either a Site or an Error in R. It is noexcept because it runs on pool threads, where an
// escaping exception would end the program, and it touches no workspace member, so several calls
// can run side by side.
void TWorkspace::ReadSiteFile(const QString& fileName, TSiteRead& r) noexcept
{
    const QString name = FileNameOnly(fileName);
    try {
        // Before the content is read: when the file changes in between, the identity is that
        // of the older content and the next look finds the file changed, never the other way.
        r.Identity = ReadFileIdentity(fileName);
        try {
            TZipReader zip(fileName);
            auto s = std::make_unique<TSite>();
            if (!zip.HasEntry(u"site.json"_s))
                throw TError(u"\"%1\" enthält keine Standortdaten."_s.arg(name));
            TJsonDoc doc;
            const QByteArray json = zip.ReadEntry(u"site.json"_s);
            if (doc.Parse(json, TJsonDoc::TShape::SiteFile) != TJsonDoc::TResult::Ok ||
                !doc.Root().IsObject())
                throw TError(u"Standortdaten sind beschädigt."_s);
            const TJsonView site = JsonObject(doc.Root(), "site");
            if (!site.IsValid())
                throw TError(u"Standortdaten fehlen."_s);
            FromJSON(*s, site);

            if (const TJsonView types = JsonArray(doc.Root(), "types"); types.IsValid()) {
                // TypesRead is set only after all types were read: if ReadTypes throws halfway,
                // MergeTypes ignores the partial list.
                ReadTypes(zip, types, r.Types);
                r.TypesRead = true;
            }
            // The views taken from Doc must not be used past this line. The text in Json stays, as
            // the base is built from it.
            doc = TJsonDoc(); // the plans may be large: no need to hold both
            r.Base = TSiteBase::FromDocument(json);

            ForEachNode(s.get(), [&](TDocNode* n) {
                if (n->NodeType() != ntFloor)
                    return;
                auto* f = static_cast<TFloor*>(n);
                // An entry missing from the container is no error; the floor then has no plan.
                if (!f->PlanFile.isEmpty() && zip.HasEntry(f->PlanFile))
                    f->SetPlan(zip.ReadEntry(f->PlanFile), EntryExtension(f->PlanFile));
                // The plan now lives in PlanData, and SiteFileBytes asks the floor for an entry
                // name when it writes.
                f->PlanFile.clear();
            });
            // Has to follow the loop, as the floors get their plans only there.
            r.Base.SharePlans(*s);

            s->FileName = fileName;
            s->LoadedName = s->Name;
            s->Modified = false;
            // Handed over last, so R never holds a half-read site.
            r.Site = std::move(s);
        } catch (const TZipFormatError&) {
            throw TError(u"\"%1\" ist keine gültige Standort-Datei."_s.arg(name));
        } catch (const TError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw TError(u"Nicht genügend Arbeitsspeicher."_s);
        } catch (...) {
            throw TError(u"Standortdaten sind beschädigt."_s);
        }
    } catch (...) {
        // The exception is kept beyond this thread; LoadFolder and LoadSiteFile rethrow it on
        // theirs.
        r.Site.reset();
        r.Error = std::current_exception();
    }
}

namespace {

// A type the library already has keeps the library's version.
void MergeTypes(TSiteRead& r)
{
    // Changes the shared library, so it runs only after the reading threads have ended. When two
    // files bring the same type id, the one merged first wins.
    if (!r.TypesRead)
        return;
    for (auto& t : r.Types)
        if (!TypeLibrary().Find(t->Id))
            TypeLibrary().Add(std::move(t));
    r.Types.clear();
    TypeLibrary().Sort();
}

// Reads Files on up to Threads threads; the results come in the order of Files.
std::vector<TSiteRead> ReadSiteFiles(const QStringList& files, unsigned threads)
{
    // Each file has a slot of its own and the vector never grows while threads run, so the results
    // need no lock.
    std::vector<TSiteRead> reads(static_cast<size_t>(files.size()));
    // Between one thread and one per file: 8 threads for 3 files become 3, and 0 becomes 1.
    threads = std::clamp(threads, 1u, static_cast<unsigned>(std::max<qsizetype>(files.size(), 1)));
    std::atomic<qsizetype> next = 0;
    auto work = [&] {
        // fetch_add gives each index to exactly one thread. A thread ends when it draws an index
        // past the last file.
        for (qsizetype i; (i = next.fetch_add(1)) < files.size();)
            TWorkspace::ReadSiteFile(files[i], reads[static_cast<size_t>(i)]);
    };
    std::vector<std::thread> pool;
    try {
        // Counts from 1 because the calling thread works too: for 4 threads, 3 are started.
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than wished: the ones there are (and this one) do all the work.
    }
    work();
    // All threads must have ended before the return, since they use Reads, Next and Files by
    // reference.
    for (std::thread& t : pool)
        t.join();
    return reads;
}

std::unique_ptr<TTypeLibrary> CopyOf(const TTypeLibrary& library)
{
    // New type objects, not shared ones: a base has to keep its content while the library goes on
    // being edited.
    auto copy = std::make_unique<TTypeLibrary>();
    for (const TDeviceTypePtr& t : library.Items()) {
        auto c = std::make_unique<TDeviceType>();
        c->Assign(*t);
        copy->Add(std::move(c));
    }
    return copy;
}

QString BothChangedNotice(const QStringList& names)
{
    // Expects at least one name; the singular text is used for exactly one.
    QStringList quoted;
    for (const QString& n : names)
        quoted.append(u"„"_s + n + u"“"_s);
    if (quoted.size() == 1)
        return u"Der Gerätetyp %1 wurde auch von anderer Stelle geändert; gespeichert ist die "
               u"hier bearbeitete Fassung."_s.arg(quoted.first());
    return u"Die Gerätetypen %1 wurden auch von anderer Stelle geändert; gespeichert sind die "
           u"hier bearbeiteten Fassungen."_s.arg(quoted.join(u", "_s));
}

} // namespace

// The base starts as an empty library rather than nullptr, because the merges dereference it
// without asking.
TWorkspace::TWorkspace()
    : FRoot(std::make_unique<TProject>()), FTypesBase(std::make_unique<TTypeLibrary>())
{
    FRoot->Name = u"Standorte"_s;
}

TWorkspace::~TWorkspace() = default;

void TWorkspace::Clear()
{
    // Only the sites and what is known of their files go; the folder and the type library stay.
    FRoot->ClearChildren();
    FIdentities.clear();
    FBases.clear();
}

QString TWorkspace::TypesFile() const
{
    return QDir(FFolder).filePath(kTypesFileName);
}

void TWorkspace::SetFolder(const QString& folder)
{
    // Reads nothing. The base and identity of the previous folder's library are dropped, as they
    // say nothing about the new one.
    FFolder = folder;
    FTypesBase = std::make_unique<TTypeLibrary>();
    FTypesIdentity.reset();
}

// Merges a library read elsewhere into the live one and returns the ids of types that are new or
// differ afterwards. Types that vanished in the merge are not listed.
QStringList TWorkspace::MergeTypesFrom(const TTypeLibrary& theirs, const TFileIdentity& identity)
{
    auto sameAs = [](const TDeviceType* a, const TDeviceType* b) {
        return a && b && ToJSON(*a) == ToJSON(*b) && a->ImageData == b->ImageData &&
               a->ImageExt == b->ImageExt;
    };
    // The merge works in place, so the comparison below needs a copy from before it.
    const std::unique_ptr<TTypeLibrary> before = CopyOf(TypeLibrary());
    const bool wasModified = TypeLibrary().Modified;
    MergeTypeLibrary(TypeLibrary(), *FTypesBase, theirs);
    QStringList came;
    for (const TDeviceTypePtr& t : TypeLibrary().Items())
        if (!sameAs(t.get(), before->Find(t->Id)))
            came.append(t->Id);
    // What came from the file is saved there already.
    TypeLibrary().Modified = wasModified;
    // The base becomes the file's content, not the merged one: local edits not yet saved must
    // still show up as differences at the next merge.
    FTypesBase = CopyOf(theirs);
    FTypesIdentity = identity;
    FTypesUnreadable = false;
    return came;
}

QString TWorkspace::SaveTypes()
{
    QStringList notices;
    const QString file = TypesFile();
    // Held until the function returns, so that no other holder of the lock can write between
    // reading the file, merging and saving.
    const TSaveLock lock(file);
    auto moveAside = [&] {
        const QString aside = MoveAside(file, QDir(FFolder).filePath(kTypesAsideName));
        notices.append(u"\"%1\" konnte nicht gelesen werden und wurde als \"%2\" aufbewahrt; "
                       u"\"%1\" wird neu angelegt."_s.arg(kTypesFileName, FileNameOnly(aside)));
    };
    // A file already known as unreadable is moved aside without another try. One that reads is
    // merged, and when there is none the library is simply written.
    if (FTypesUnreadable && QFileInfo::exists(file)) {
        moveAside();
    } else if (QFileInfo::exists(file)) {
        TTypeLibrary theirs;
        bool read = true;
        try {
            LoadFromFile(theirs, file);
        } catch (const TError&) {
            read = false; // damaged by another program since: kept aside, never overwritten
        }
        if (read) {
            const QStringList both = MergeTypeLibrary(TypeLibrary(), *FTypesBase, theirs);
            if (!both.isEmpty())
                notices.append(BothChangedNotice(both));
        } else {
            moveAside();
        }
    }
    FTypesUnreadable = false;
    SaveToFile(TypeLibrary(), file);
    // Here the base is the library itself, since exactly that was just written. If SaveToFile
    // throws, the old base and identity stay for the next attempt.
    FTypesBase = CopyOf(TypeLibrary());
    FTypesIdentity = ReadFileIdentity(file);
    return notices.join(u"\n"_s);
}

// Problems go to Errors, which may be nullptr, and one bad file does not stop the others. The
// order matters: the library comes first, so that its version of a type wins over those in the
// site files.
void TWorkspace::LoadFolder(const QString& folder, QStringList* errors, bool saveNewTypes)
{
    auto report = [errors](const QString& line) {
        if (errors)
            errors->append(line);
    };

    Clear();
    FFolder = WithoutTrailingDelimiter(QFileInfo(folder).absoluteFilePath());
    // Reset so that an older error is not reported as the reason; if mkpath fails without setting
    // one, ENOTDIR is used.
    errno = 0;
    if (!QDir().mkpath(FFolder)) {
        report(u"%1: Der Ordner kann nicht angelegt werden: %2"_s.arg(
            FFolder, FileErrorReason(errno ? errno : ENOTDIR)));
        return;
    }

    FTypesUnreadable = false;
    FTypesBase = std::make_unique<TTypeLibrary>();
    // Before the content is read, as for the sites.
    FTypesIdentity = ReadFileIdentity(TypesFile());
    try {
        LoadFromFile(TypeLibrary(), TypesFile());
        // Only a successful read gives a base; after a failure it stays the empty one set above.
        FTypesBase = CopyOf(TypeLibrary());
    } catch (const TError& e) {
        TypeLibrary().Clear();
        report(kTypesFileName + u": "_s + e.Message());
        FTypesUnreadable = true;
    } catch (const std::bad_alloc&) {
        TypeLibrary().Clear();
        report(kTypesFileName + u": "_s + u"Nicht genügend Arbeitsspeicher."_s);
        FTypesUnreadable = true;
    }

    QStringList names, files;
    for (const QString& name :
         QDir(FFolder).entryList({u"*"_s + kSiteExt}, QDir::Files, QDir::Name)) {
        if (!name.endsWith(kSiteExt)) // the name filter ignores case
            continue;
        names.append(name);
        files.append(QDir(FFolder).filePath(name));
    }
    // Files are read side by side; what they change in common (the library, the ids of the
    // sites) is settled afterwards in file order, so the result is that of reading one by one.
    std::vector<TSiteRead> reads = ReadSiteFiles(files, FLoadThreads);
    for (qsizetype i = 0; i < names.size(); ++i) {
        TSiteRead& r = reads[static_cast<size_t>(i)];
        try {
            // Comes before the error check: types read completely go into the library even when
            // the rest of their file failed.
            MergeTypes(r);
            if (r.Error)
                std::rethrow_exception(r.Error);
            std::unique_ptr<TSite> s = std::move(r.Site);
            // Happens when a site file was copied within the folder. The later one gets a new id,
            // before the maps below are keyed by it, and is marked modified so that the id reaches
            // its file.
            if (FindSite(s->Id)) {
                s->Id = NewId();
                s->Modified = true;
            }
            // Without an identity the file counts as unknown, and the next save reads it before
            // writing.
            if (r.Identity)
                FIdentities.insert(s->Id, *r.Identity);
            FBases.insert(s->Id, std::move(r.Base));
            FRoot->AddChild(std::move(s));
        } catch (const TError& e) {
            report(names[i] + u": "_s + e.Message());
        } catch (const std::bad_alloc&) {
            report(names[i] + u": "_s + u"Nicht genügend Arbeitsspeicher."_s);
        }
    }
    FRoot->SortChildren(LessByName);

    // A library file that could not be read is never overwritten: SaveTypes keeps it aside.
    if (saveNewTypes && TypeLibrary().Modified) {
        try {
            const QString notice = SaveTypes();
            if (!notice.isEmpty())
                report(kTypesFileName + u": "_s + notice);
        } catch (const TError& e) {
            report(kTypesFileName + u": "_s + e.Message());
        }
    }
}

std::vector<TPatchPanel*> TWorkspace::PanelsOfType(const QString& typeId) const
{
    std::vector<TPatchPanel*> list;
    // Otherwise an empty id would match all panels that have no type.
    if (typeId.isEmpty())
        return list;
    ForEachNode(FRoot.get(), [&](TDocNode* n) {
        if (n->NodeType() == ntPanel && static_cast<TPatchPanel*>(n)->TypeId == typeId)
            list.push_back(static_cast<TPatchPanel*>(n));
    });
    return list;
}

std::unique_ptr<TSite> TWorkspace::LoadSiteFile(const QString& fileName)
{
    TSiteRead r;
    ReadSiteFile(fileName, r);
    // The caller gets the bare site: it is not added to the tree, and its identity and base are
    // dropped with R.
    MergeTypes(r);
    if (r.Error)
        std::rethrow_exception(r.Error);
    return std::move(r.Site);
}

QByteArray TWorkspace::SiteDocument(const TSite* s)
{
    return SiteDocumentText(s, nullptr);
}

QByteArray TWorkspace::SiteDocument(const TSite* s, const QString& savedTime)
{
    // With an empty SavedTime the text does not depend on the clock.
    return SiteDocumentText(s, nullptr, &savedTime);
}

QString TWorkspace::SavedTime(const QString& fileName)
{
    // A file that gives no readable document yields an empty string instead of an error.
    try {
        TZipReader zip(fileName);
        TJsonDoc doc;
        if (zip.HasEntry(u"site.json"_s) &&
            doc.Parse(zip.ReadEntry(u"site.json"_s), TJsonDoc::TShape::Everything) ==
                TJsonDoc::TResult::Ok &&
            doc.Root().IsObject())
            return JsonString(doc.Root(), "saved");
    } catch (const TZipFormatError&) {
    } catch (const TError&) {
    }
    return {};
}

void TWorkspace::WriteSiteFile(const TSite* s, const QString& fileName)
{
    // Writes without lock, comparison or merge and leaves the site's marks and the two maps alone;
    // TrySaveSite does all that.
    WriteFileAtomically(fileName, SiteFileBytes(s));
}

QByteArray TWorkspace::SiteFileBytes(const TSite* s, QByteArray* document, const TSiteBase* base)
{
    TZipWriter zip;
    // Already adds the type pictures to the container, which is why it is built before the text.
    const QByteArray text = SiteDocumentText(s, &zip);
    zip.AddDeflated(u"site.json"_s, text);
    if (document)
        *document = text;
    ForEachNode(const_cast<TSite*>(s), [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        auto* f = static_cast<TFloor*>(n);
        // Plans are stored uncompressed, unlike the text.
        if (f->HasPlan())
            zip.AddStored(f->PlanEntryName(), f->PlanData);
    });
    if (base)
        base->AddTo(zip, *s);
    return zip.Finish();
}

// Only the folder directly holding the file counts; a file in a subfolder is not in it.
bool TWorkspace::InFolder(const QString& fileName) const
{
    return SamePath(WithoutTrailingDelimiter(QFileInfo(fileName).absolutePath()),
                    WithoutTrailingDelimiter(FFolder));
}

QString TWorkspace::SiteFileFor(const TSite* s) const
{
    // A site keeps its file as long as its name is the one it was loaded or saved with, even if
    // the file is called something else. A renamed site, or one from outside the folder, gets a
    // file named after it.
    if (!s->FileName.isEmpty() && s->Name == s->LoadedName && InFolder(s->FileName))
        return s->FileName;
    return UniqueSiteFile(s, QDir(FFolder).filePath(SafeFileName(s->Name) + kSiteExt));
}

QString TWorkspace::UniqueSiteFile(const TSite* s, const QString& path) const
{
    QString p = path;
    // The site's own file counts as free. Otherwise, changing just the case of a name on a
    // case-insensitive volume would lead to "Name (2)".
    if (SamePath(p, s->FileName))
        return p;
    const QString base = p.endsWith(kSiteExt) ? p.chopped(kSiteExt.size()) : p;
    // Tries "Name (2)", "Name (3)" and so on until a path is free or is the site's own.
    for (int n = 2; QFileInfo::exists(p); ++n) {
        p = u"%1 (%2)%3"_s.arg(base, QString::number(n), kSiteExt);
        if (SamePath(p, s->FileName))
            break;
    }
    return p;
}

namespace {

// The save locks of the files one save touches, taken in the order of their paths: two
// instances saving the same pair of files never wait for each other in a circle.
class TSaveLocks {
public:
    explicit TSaveLocks(QStringList files)
    {
        // Sorting gives all instances the same order. TrySaveSite lists the old path only when it
        // differs from the new one, so no file is locked twice.
        files.sort();
        for (const QString& f : files)
            FLocks.push_back(std::make_unique<TSaveLock>(f));
    }

private:
    std::vector<std::unique_ptr<TSaveLock>> FLocks;
};

// How often SaveSite merges in turn with saves that keep coming in before it gives up.
constexpr int kMaxMergeRounds = 10;

} // namespace

// Writes only when the file on disk is still the one last read or written here. Otherwise it
// returns what it found and leaves the site as it is, for the caller to merge or ask.
TSiteSaveResult TWorkspace::TrySaveSite(TSite* s)
{
    const QString fn = SiteFileFor(s);
    // The file this instance loaded or last saved the site as; a renamed site moves to Fn.
    const QString old = s->FileName.isEmpty() || !InFolder(s->FileName) ? QString() : s->FileName;
    TSiteSaveResult result;
    TSiteBase base;
    {
        QStringList lockFiles{fn};
        if (!old.isEmpty() && !SamePath(old, fn))
            lockFiles.append(old);
        const TSaveLocks locks(lockFiles);
        if (!old.isEmpty()) {
            const std::optional<TFileIdentity> known = KnownIdentity(s->Id);
            const QFileInfo info(old);
            if (info.exists() && !info.isFile()) {
                // Something else in the file's place: the writer says what, and leaves it.
            } else if (!info.exists()) {
                // A known file that is gone was deleted elsewhere. After ForgetFile nothing is
                // known, and the same situation leads to a plain write.
                if (known) {
                    result.Outcome = TSiteSaveResult::TOutcome::DeletedElsewhere;
                    return result;
                }
            } else {
                // Read and hashed now, under the lock: network file systems cache attributes.
                const std::optional<TFileIdentity> now = ReadFileIdentity(old);
                if (!now)
                    throw TError(
                        u"\"%1\" kann nicht gespeichert werden: Die Datei lässt sich "
                        u"nicht lesen, um Änderungen von anderer Stelle zu erkennen."_s.arg(
                            FileNameOnly(old)));
                // A missing identity is treated like a changed file: what is there is read and
                // handed back rather than overwritten.
                if (!known || !known->SameContent(*now)) {
                    TSiteRead r;
                    ReadSiteFile(old, r);
                    if (r.Error) {
                        QString why;
                        try {
                            std::rethrow_exception(r.Error);
                        } catch (const TError& e) {
                            why = e.Message();
                        }
                        throw TError(u"\"%1\" wurde von anderer Stelle gespeichert, lässt sich "
                                     u"aber nicht als Standort lesen (%2). Nichts wurde "
                                     u"gespeichert."_s.arg(FileNameOnly(old), why));
                    }
                    MergeTypes(r);
                    result.Outcome = TSiteSaveResult::TOutcome::ChangedElsewhere;
                    result.Theirs = std::move(r.Site);
                    result.TheirsBase = std::move(r.Base);
                    // The identity taken while reading Theirs belongs to that content; the earlier
                    // one only stands in when it is missing.
                    result.Identity = r.Identity.value_or(*now);
                    return result;
                }
            }
        }
        QByteArray document;
        const QByteArray bytes = SiteFileBytes(s, &document);
        try {
            WriteFileAtomically(fn, bytes);
        } catch (...) {
            // Failed after the rename (the folder not synced): the file is this save's, and
            // the next save must not take it for someone else's.
            const std::optional<TFileIdentity> id = ReadFileIdentity(fn);
            if (id && id->Hash == QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)) {
                FIdentities.insert(s->Id, *id);
                TSiteBase written = TSiteBase::FromDocument(document);
                written.SharePlans(*s);
                FBases.insert(s->Id, std::move(written));
            }
            throw;
        }
        // Built from the very text that was written, so base and file agree.
        base = TSiteBase::FromDocument(document);
        // Read back under the lock: what is there now is what this instance wrote.
        if (const std::optional<TFileIdentity> id = ReadFileIdentity(fn))
            FIdentities.insert(s->Id, *id);
        else
            FIdentities.remove(s->Id);
        // The old file goes only after the new one is written, with both still locked: a stop in
        // between leaves two files, not none.
        if (!old.isEmpty() && !SamePath(old, fn) && QFileInfo::exists(old))
            QFile::remove(old);
    }
    base.SharePlans(*s);
    FBases.insert(s->Id, std::move(base));
    s->FileName = fn;
    // From now on SiteFileFor keeps this file until the site is renamed again.
    s->LoadedName = s->Name;
    s->Modified = false;
    return result;
}

// Repeats TrySaveSite until it writes. After each merge the identity is that of the version
// merged, so the next try succeeds unless yet another save came in.
void TWorkspace::SaveSite(TSite* s)
{
    for (int round = 0;; ++round) {
        TSiteSaveResult r = TrySaveSite(s);
        if (r.Written())
            return;
        if (r.Outcome == TSiteSaveResult::TOutcome::DeletedElsewhere) {
            // No saved work is lost by writing it again (the window asks first).
            ForgetFile(s->Id);
            continue;
        }
        const std::unique_ptr<TSite> base = BaseSite(*s);
        const TSiteMerge merge(*base, *s, *r.Theirs);
        // Up to ten merges are made, in rounds 0 to 9; a file changed once more in round 10 ends
        // in the error. It is thrown before TakeMerged, so the site still has its content from the
        // round before.
        if (!merge.Conflicts().empty() || round >= kMaxMergeRounds)
            throw TError(
                u"„%1“ wurde seit dem Laden von anderer Stelle gespeichert, und die "
                u"Änderungen widersprechen sich; nichts wurde gespeichert."_s.arg(s->Name));
        TakeMerged(*s, *merge.Result(), r);
    }
}

std::unique_ptr<TSite> TWorkspace::BaseSite(const TSite& s) const
{
    if (const TSiteBase* b = Base(s.Id); b && !b->IsEmpty())
        return b->Site();
    // Without a known base the ancestor is an empty site with the same id, so the two versions
    // have no content in common to start from.
    auto empty = std::make_unique<TSite>();
    empty->Id = s.Id;
    return empty;
}

void TWorkspace::TakeMerged(TSite& s, const TSite& merged, const TSiteSaveResult& from)
{
    ReplaceSiteContent(s, merged);
    // The merged content is in no file yet, so it has to be saved, while base and identity already
    // describe the file it was merged with.
    s.Modified = true;
    FBases.insert(s.Id, from.TheirsBase);
    FIdentities.insert(s.Id, from.Identity);
}

void TWorkspace::TakeTheirs(TSite& s, const TSiteSaveResult& from)
{
    ReplaceSiteContent(s, *from.Theirs);
    s.LoadedName = s.Name;
    // The content is now that of the file, so there is nothing to save. From must carry Theirs, as
    // it does for ChangedElsewhere.
    s.Modified = false;
    FBases.insert(s.Id, from.TheirsBase);
    FIdentities.insert(s.Id, from.Identity);
}

void TWorkspace::ForgetFile(const QString& siteId)
{
    // The base stays. If the file exists after all, the next save reads it and can still merge.
    FIdentities.remove(siteId);
}

std::unique_ptr<TSite> SiteCopy(const TSite& s, const QString& name)
{
    std::unique_ptr<TSite> copy(static_cast<TSite*>(s.Clone().release()));
    copy->Name = name;
    // Without a file name the copy never writes over the original's file, and SaveAll treats it as
    // unsaved.
    copy->FileName.clear();
    copy->LoadedName.clear();
    copy->Modified = true;
    return copy;
}

void ReplaceSiteContent(TSite& s, const TSite& from)
{
    // The fields pass from one site to the other without going through JSON text. The plan images
    // are not among them and follow below.
    TFieldTree form;
    from.WriteJson(form);
    form.Read([&](const TJsonIn& o) { s.FromJSON(o); });
    QHash<QString, const TFloor*> plans;
    ForEachNode(const_cast<TSite*>(&from), [&](TDocNode* n) {
        if (n->NodeType() == ntFloor && static_cast<const TFloor*>(n)->HasPlan())
            plans.insert(n->Id, static_cast<const TFloor*>(n));
    });
    ForEachNode(&s, [&](TDocNode* n) {
        if (n->NodeType() != ntFloor)
            return;
        // Matched by floor id, which both trees share by now; floors without a plan in From are
        // left as they are.
        if (const TFloor* f = plans.value(n->Id))
            static_cast<TFloor*>(n)->SetPlan(f->PlanData, f->PlanExt);
    });
}

// Puts a freshly read site in Old's place, under Old's id and at its position. R must hold a site,
// and pointers to Old or its nodes are invalid afterwards.
TSite* TWorkspace::ReplaceSite(TSite* old, TSiteRead&& r)
{
    MergeTypes(r);
    std::unique_ptr<TSite> s = std::move(r.Site);
    s->Id = old->Id;
    s->Modified = false;
    // An identity left from the old content must not stay, or a save could take a changed file for
    // the known one.
    if (r.Identity)
        FIdentities.insert(s->Id, *r.Identity);
    else
        FIdentities.remove(s->Id);
    FBases.insert(s->Id, std::move(r.Base));
    // Asked before Old is deleted; afterwards its position could not be found.
    const int at = FRoot->IndexOf(old);
    FRoot->DeleteChild(old);
    return static_cast<TSite*>(FRoot->InsertChild(at, std::move(s)));
}

TSite* TWorkspace::AddReadSite(TSiteRead&& r)
{
    MergeTypes(r);
    std::unique_ptr<TSite> s = std::move(r.Site);
    if (r.Identity)
        FIdentities.insert(s->Id, *r.Identity);
    FBases.insert(s->Id, std::move(r.Base));
    int at = 0;
    // Relies on the children being sorted by name. A site with the same name as another goes
    // behind it.
    while (at < FRoot->ChildCount() && !LessByName(s.get(), FRoot->Child(at)))
        ++at;
    return static_cast<TSite*>(FRoot->InsertChild(at, std::move(s)));
}

void TWorkspace::RenewIdentity(const QString& siteId, const TFileIdentity& identity)
{
    FIdentities.insert(siteId, identity);
}

void TWorkspace::ForgetSite(TSite* s)
{
    // The file on disk is not touched. The maps come first, because the id is read from the site
    // that DeleteChild removes.
    FIdentities.remove(s->Id);
    FBases.remove(s->Id);
    FRoot->DeleteChild(s);
}

// Also saves unmodified sites that have no file yet. An exception from SaveSite ends the loop;
// sites written before it stay saved.
int TWorkspace::SaveAll()
{
    int saved = 0;
    for (const auto& c : FRoot->Children()) {
        auto* s = static_cast<TSite*>(c.get());
        if (s->Modified || s->FileName.isEmpty()) {
            SaveSite(s);
            ++saved;
        }
    }
    return saved;
}

int TWorkspace::ModifiedCount() const
{
    int n = 0;
    for (const auto& c : FRoot->Children()) {
        auto* s = static_cast<const TSite*>(c.get());
        // The same condition as in SaveAll, so this is the number of sites it would write.
        if (s->Modified || s->FileName.isEmpty())
            ++n;
    }
    return n;
}

std::optional<TFileIdentity> TWorkspace::KnownIdentity(const QString& siteId) const
{
    const auto it = FIdentities.constFind(siteId);
    if (it == FIdentities.constEnd())
        return std::nullopt;
    return *it;
}

const TSiteBase* TWorkspace::Base(const QString& siteId) const
{
    // The pointer leads into FBases and holds only until that map changes.
    const auto it = FBases.constFind(siteId);
    return it == FBases.constEnd() ? nullptr : &*it;
}

void TWorkspace::SetBase(const TSite& s)
{
    FBases.insert(s.Id, TSiteBase::Of(s));
}

void TWorkspace::AdoptBase(const QString& siteId, const TSiteBase& base)
{
    // An empty base says nothing about the file and is ignored. One equal to the known base leaves
    // the identity valid.
    if (base.IsEmpty())
        return;
    const auto known = FBases.constFind(siteId);
    if (known == FBases.constEnd() || !known->SameAs(base))
        FIdentities.insert(siteId, TFileIdentity{}); // matches no file: the save looks and merges
    FBases.insert(siteId, base);
}

TSite* TWorkspace::FindSite(const QString& id) const
{
    for (const auto& c : FRoot->Children())
        if (c->Id == id)
            return static_cast<TSite*>(c.get());
    return nullptr;
}

void TWorkspace::DeleteSite(TSite* s)
{
    // The file is kept under its name plus ".bak", which LoadFolder does not pick up because of
    // the ending. This comes first, while the site still exists to give its file name.
    if (!s->FileName.isEmpty() && QFileInfo::exists(s->FileName))
        ReplaceFile(s->FileName, s->FileName + u".bak"_s);
    FIdentities.remove(s->Id);
    FBases.remove(s->Id);
    FRoot->DeleteChild(s);
}

TSite* TWorkspace::AddSite(std::unique_ptr<TSite> s)
{
    // Records neither identity nor base; a site without a file does not need them until its first
    // save.
    return FRoot->AddChild(std::move(s));
}

std::unique_ptr<TSite> TWorkspace::ImportV1File(const QString& fileName)
{
    // Checked before opening: opening a FIFO would block until a writer comes.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        throw TError(u"\"%1\" kann nicht gelesen werden: %2"_s.arg(
            FileNameOnly(fileName),
            info.isDir() ? FileErrorReason(EISDIR) : u"Das ist keine gewöhnliche Datei."_s));
    QFile f(fileName);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        throw TError(u"\"%1\" kann nicht gelesen werden: %2"_s.arg(
            FileNameOnly(fileName), FileErrorReason(errno ? errno : ENOENT)));
    // The old format is plain JSON; anything this large is not one of its files.
    if (f.size() > TZipReader::kMaxEntrySize)
        throw TError(u"Die Datei ist keine Lanivo-Datei (Version 1)."_s);
    // Reset again, so that an error reported here comes from reading and not from an earlier call.
    errno = 0;
    const QByteArray text = f.readAll();
    // readAll returns what it got even when it fails midway, so only the error state tells a
    // complete file from a cut one.
    if (f.error() != QFileDevice::NoError)
        throw TError(u"\"%1\" kann nicht gelesen werden: %2"_s.arg(
            FileNameOnly(fileName), FileErrorReason(errno ? errno : EIO)));

    const QString notV1 = u"Die Datei ist keine Lanivo-Datei (Version 1)."_s;
    TJsonDoc doc;
    TJsonView project;
    auto s = std::make_unique<TSite>();
    try {
        if (doc.Parse(text, TJsonDoc::TShape::V1File) == TJsonDoc::TResult::Ok)
            project = JsonObject(doc.Root(), "project");
        // Also reached when parsing failed, as Project is then still invalid; both cases give the
        // same message.
        if (!project.IsValid())
            throw TError(notV1);
        FromJSON(*s, project);
    } catch (const TError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw TError(u"Nicht genügend Arbeitsspeicher."_s);
    } catch (...) {
        throw TError(notV1);
    }
    // A new id keeps it apart from sites already loaded, even when the same file is imported
    // twice. It has no file name, so its first save creates a file in the folder.
    s->Id = NewId();
    s->Name = u"Standort (übernommen)"_s;
    s->Modified = true;
    return s;
}
