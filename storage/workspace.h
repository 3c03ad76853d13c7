// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "model/node.h"
#include "model/rack.h"
#include "storage/fileidentity.h"
#include "storage/sitebase.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

// One site file read apart from the shared library, so that files can be read on any thread.
struct TSiteRead {
    std::unique_ptr<TSite> Site;
    std::vector<TDeviceTypePtr> Types;
    bool TypesRead = false;   // the "types" array was read: its types join the library
    std::exception_ptr Error; // always a TError
    std::optional<TFileIdentity> Identity;
    TSiteBase Base;
};

class TSiteMerge;

// What a checked save of a site found: written, or nothing written because the file changed or
// vanished elsewhere since this instance loaded or last saved it.
struct TSiteSaveResult {
    enum class TOutcome { Written, ChangedElsewhere, DeletedElsewhere };
    TOutcome Outcome = TOutcome::Written;
    // ChangedElsewhere: the file as it is now ("theirs"), read as a site outside any tree, the
    // same content as a merge base, and the file's identity as read.
    std::unique_ptr<TSite> Theirs;
    TSiteBase TheirsBase;
    TFileIdentity Identity;

    bool Written() const { return Outcome == TOutcome::Written; }
};

// The data folder with its loaded sites: owns the project root, loads every site file and the
// device type library, and writes single sites back. Used by the main window and rangiro-cli.
class TWorkspace {
public:
    static inline const QString kTypesFileName = QStringLiteral("Gerätetypen.lvtypes");
    static inline const QString kSiteExt = QStringLiteral(".lvsite");

    TWorkspace();
    ~TWorkspace();

    TProject* Root() const { return FRoot.get(); }
    const QString& Folder() const { return FFolder; }
    // Makes Folder the data folder without loading it: the library as last loaded or saved
    // (the base of the merge before a write) starts empty.
    void SetFolder(const QString& folder);

    void Clear();
    // Makes AFolder the data folder and loads it; each problem becomes one line in Errors.
    // With SaveNewTypes false the library file is never written (read-only checks).
    void LoadFolder(const QString& folder, QStringList* errors, bool saveNewTypes = true);
    QString TypesFile() const;
    // Writes the library to TypesFile, under the file's save lock. What other instances saved
    // there since this one last loaded or saved it is merged in first (MergeTypeLibrary), so
    // the library in memory can gain, lose or change types: callers holding type pointers look
    // them up again by id. A library file that cannot be read (at the last load or now) is
    // moved aside (kTypesAsideName, never over another file) instead. The returned German notice
    // names the files moved aside and the types changed both here and elsewhere (this
    // instance's version is kept); empty when there is nothing to tell.
    QString SaveTypes();
    static inline const QString kTypesAsideName = QStringLiteral("Gerätetypen.lvtypes.beschädigt");
    std::vector<TPatchPanel*> PanelsOfType(const QString& typeId) const;

    // Reads a site file on any thread: the site, the types it carries (not merged into the
    // library), its identity as read and its base; a failure lands in R.Error.
    static void ReadSiteFile(const QString& fileName, TSiteRead& r) noexcept;
    // Reads a site file into a new site outside any tree and merges its types into the library.
    static std::unique_ptr<TSite> LoadSiteFile(const QString& fileName);
    // Writes S to FN (through its temporary file, WriteFileAtomically); does not change S.
    static void WriteSiteFile(const TSite* s, const QString& fileName);
    // The bytes WriteSiteFile writes for S; Document, when given, receives its "site.json" text;
    // Base, when given, goes with them (a recovery copy, TSiteBase::AddTo).
    static QByteArray SiteFileBytes(const TSite* s, QByteArray* document = nullptr,
                                    const TSiteBase* base = nullptr);
    // The "site.json" text WriteSiteFile writes for S, and the used types it carries.
    static QByteArray SiteDocument(const TSite* s);
    // The same with the given "saved" time instead of the current one (none when empty).
    static QByteArray SiteDocument(const TSite* s, const QString& savedTime);
    // The "saved" time a site file carries; empty when it has none or cannot be read.
    static QString SavedTime(const QString& fileName);
    // Reads version-1 documentation ("Lanivo.json") into a new site.
    static std::unique_ptr<TSite> ImportV1File(const QString& fileName);

    // Writes S to its file under the file's save lock (TSaveLock) and remembers the file's
    // identity as written. What someone else saved there since this instance loaded or saved
    // it is merged in first when that needs no decision, and a file deleted elsewhere is
    // written again; throws TError (nothing written) when the changes contradict each other.
    void SaveSite(TSite* s);
    // Writes S unless its file changed since this instance loaded or last saved it, decided
    // under the save lock by reading and hashing the file (a stat alone is not trusted); then
    // nothing is written and the result carries the file's content, or says that it vanished.
    // The lock is released on return: a question may follow. Throws TError when the file cannot
    // be read or written.
    TSiteSaveResult TrySaveSite(TSite* s);
    // The site S started from here (its base), for a merge against what Theirs saved; an empty
    // site with S's id when none is known, so that every difference becomes a decision.
    std::unique_ptr<TSite> BaseSite(const TSite& s) const;
    // Merged, the result of merging S with From.Theirs, becomes S's content (modified); From's
    // file content becomes S's base and its identity the one this instance knows, so that the
    // next save writes unless the file changed yet again.
    void TakeMerged(TSite& s, const TSite& merged, const TSiteSaveResult& from);
    // Theirs (as From carries it) becomes S's content, base and known identity: the site is as
    // its file is, not modified.
    void TakeTheirs(TSite& s, const TSiteSaveResult& from);
    // The file of the site is no longer known here (deleted elsewhere and to be written anew):
    // the next save writes it unless a file has appeared in its place meanwhile.
    void ForgetFile(const QString& siteId);
    // The identity of the site's file as this instance last loaded or saved it; nothing for a
    // site that has no file of its own yet.
    std::optional<TFileIdentity> KnownIdentity(const QString& siteId) const;
    // The site's content as this instance last loaded or saved it (the base of a merge); null
    // for a site that has no file of its own yet.
    const TSiteBase* Base(const QString& siteId) const;
    // S's current content becomes its base (after a merge or a reload took in another's save).
    void SetBase(const TSite& s);
    // What another instance saved, taken in: the site's content, identity and base become
    // those read from its file (R.Site, at Old's place in the tree; its types join the library
    // as at a load). Old is freed; returns the new site.
    TSite* ReplaceSite(TSite* old, TSiteRead&& r);
    // A site file another instance added: the site joins the tree (sorted by name) with its
    // identity and base.
    TSite* AddReadSite(TSiteRead&& r);
    // The site's file has another size or time, but the content known here.
    void RenewIdentity(const QString& siteId, const TFileIdentity& identity);
    // A site whose file another instance removed leaves the tree; no file is touched.
    void ForgetSite(TSite* s);
    // The library file as last loaded or saved here; nothing when there was none.
    const std::optional<TFileIdentity>& TypesIdentity() const { return FTypesIdentity; }
    // The library file as another instance saved it (Theirs, read with Identity) merged into
    // the library like SaveTypes merges it; it becomes the base. Returns the ids of the types
    // that came from Theirs (added or changed here by it).
    QStringList MergeTypesFrom(const TTypeLibrary& theirs, const TFileIdentity& identity);
    // The site's changes started from Base (a restored recovery copy): its next save merges
    // against Base. Unless Base is what the file held when this instance loaded it, the file is
    // taken as changed by others since, whatever its identity.
    void AdoptBase(const QString& siteId, const TSiteBase& base);
    int SaveAll();
    int ModifiedCount() const;
    TSite* FindSite(const QString& id) const;
    void DeleteSite(TSite* s);
    QString SiteFileFor(const TSite* s) const;
    QString UniqueSiteFile(const TSite* s, const QString& path) const;
    // Adds S to the root; the caller chooses the position by sorting afterwards if wanted.
    TSite* AddSite(std::unique_ptr<TSite> s);
    // How many threads LoadFolder reads site files on (1: all on the calling thread).
    void SetLoadThreads(unsigned n) { FLoadThreads = std::max(1u, n); }
    unsigned LoadThreads() const { return FLoadThreads; }

private:
    bool InFolder(const QString& fileName) const;

    std::unique_ptr<TProject> FRoot;
    QString FFolder;
    bool FTypesUnreadable = false; // the library file exists but could not be read
    // The library as this workspace last loaded or saved it: the base of the merge.
    std::unique_ptr<TTypeLibrary> FTypesBase;
    std::optional<TFileIdentity> FTypesIdentity;
    QHash<QString, TFileIdentity> FIdentities; // by site id
    QHash<QString, TSiteBase> FBases;          // by site id
    unsigned FLoadThreads = std::max(1u, std::thread::hardware_concurrency());
};

// A copy of S with new ids throughout, named Name, with no file of its own yet and modified.
std::unique_ptr<TSite> SiteCopy(const TSite& s, const QString& name);
// Replaces the content of S by that of From (ids kept); S's file, loaded name and modified mark
// stay.
void ReplaceSiteContent(TSite& s, const TSite& from);

// The device types used by the devices of S, each once, in pre-order of first use.
std::vector<class TDeviceType*> CollectUsedTypes(const TSite* s);
