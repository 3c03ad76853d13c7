// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/folderwatch.h"

#include "model/errors.h"
#include "storage/typelibraryfile.h"

#include <QDir>
#include <QHash>
#include <QPromise>
#include <QSet>

#include <thread>

using namespace Qt::StringLiterals;

// Finds what changed in a data folder by comparing its listing with a snapshot of known
// identities. TFolderWatch::Start moves the snapshot to a detached thread, which runs Look and
// delivers a TFolderLook through a future. Look reaches the files through TFileSeam, so a derived
// seam can replace each access. It goes through the known sites first, collecting those whose file
// is missing, then reads the unfamiliar files to match them with the missing ones by id, and only
// then reports what is left as removed. The library file comes last.
std::optional<QStringList> TFileSeam::List(const QString& folder)
{
    const QDir dir(folder);
    // A missing folder must differ from an empty one: entryList returns an empty list for both,
    // and an empty list makes Look treat every known site's file as gone.
    if (!dir.exists())
        return std::nullopt;
    return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

std::optional<TFileIdentity> TFileSeam::Stat(const QString& file)
{
    return StatFileIdentity(file);
}

std::optional<TFileIdentity> TFileSeam::ReadIdentity(const QString& file)
{
    return ReadFileIdentity(file);
}

void TFileSeam::ReadSite(const QString& file, TSiteRead& read)
{
    TWorkspace::ReadSiteFile(file, read);
}

std::unique_ptr<TTypeLibrary> TFileSeam::ReadTypes(const QString& file)
{
    auto library = std::make_unique<TTypeLibrary>();
    // An exception from the load leaves through here and frees the half-filled library, so a
    // caller never gets one.
    LoadFromFile(*library, file);
    return library;
}

bool IsSiteFileName(const QString& name)
{
    // The comparison is case-sensitive, so a file with the extension in capitals is passed over.
    return name.endsWith(TWorkspace::kSiteExt) && !name.startsWith(u".~"_s);
}

TFolderWatch::TFolderWatch(std::shared_ptr<TFileSeam> seam) : FSeam(std::move(seam)) {}

TFolderLook TFolderWatch::Look(const TFolderLookInput& in, TFileSeam& seam)
{
    using TClock = std::chrono::steady_clock;
    using TKind = TSiteChange::TKind;
    // One deadline covers the whole look. The steady clock keeps it right when the system time is
    // changed.
    const TClock::time_point deadline = TClock::now() + in.Limit;
    TFolderLook look;
    // Asking is also recording: once the deadline has passed, the call clears Complete. It is
    // asked between file accesses and cannot interrupt one that hangs.
    auto late = [&] {
        if (TClock::now() < deadline)
            return false;
        look.Complete = false;
        return true;
    };
    const QDir dir(in.Folder);

    const std::optional<QStringList> names = seam.List(in.Folder);
    if (!names) {
        look.Complete = false;
        return look;
    }
    QSet<QString> present;
    for (const QString& name : *names)
        if (IsSiteFileName(name))
            present.insert(dir.filePath(name));

    // Reads a file whose content differs from anything known; nothing when it failed (then
    // reported as unreadable and read again next time).
    auto read = [&](const QString& file, const QString& siteId) -> std::shared_ptr<TSiteRead> {
        auto r = std::make_shared<TSiteRead>();
        seam.ReadSite(file, *r);
        ++look.Reads;
        if (!r->Error && r->Site)
            return r;
        TSiteChange c;
        c.Kind = TKind::Unreadable;
        c.SiteId = siteId;
        c.FileName = file;
        // Stands when the read gave neither an error nor a site; an exception's own message
        // replaces it below.
        c.Error = u"Standortdaten fehlen."_s;
        if (r->Error) {
            try {
                std::rethrow_exception(r->Error);
            } catch (const std::exception& e) {
                c.Error = ErrorMessage(e);
            }
        }
        look.Sites.push_back(std::move(c));
        return nullptr;
    };

    // The files of the sites known here.
    QSet<QString> knownFiles;
    QHash<QString, const TWatchedSite*> gone; // by site id: its file is not there any more
    for (const TWatchedSite& site : in.Sites) {
        knownFiles.insert(site.FileName);
        if (!present.contains(site.FileName)) {
            // Not reported yet: a file with the same id may still turn up under another name.
            gone.insert(site.Id, &site);
            continue;
        }
        if (late())
            break;
        const std::optional<TFileIdentity> stat = seam.Stat(site.FileName);
        ++look.Stats;
        // The name was in the listing, so a failed stat means unreadable, not removed.
        if (!stat) {
            TSiteChange c;
            c.Kind = TKind::Unreadable;
            c.SiteId = site.Id;
            c.FileName = site.FileName;
            c.Error = u"Die Datei kann nicht gelesen werden."_s;
            look.Sites.push_back(std::move(c));
            continue;
        }
        if (stat->SameStat(site.Known) || (site.Seen && stat->SameStat(*site.Seen)))
            continue;
        if (late())
            break;
        const std::optional<TFileIdentity> now = seam.ReadIdentity(site.FileName);
        ++look.Hashes;
        // A file saved again with the same bytes has a new time but the same hash and ends here,
        // with the new identity for the caller to remember. If the hash could not be taken, the
        // code goes on to the full read, which reports its own failure.
        if (now && (now->SameContent(site.Known) || (site.Seen && now->SameContent(*site.Seen)))) {
            TSiteChange c;
            c.Kind = TKind::SameContent;
            c.SiteId = site.Id;
            c.FileName = site.FileName;
            c.Known = site.Known;
            c.Identity = *now;
            look.Sites.push_back(std::move(c));
            continue;
        }
        if (late())
            break;
        if (std::shared_ptr<TSiteRead> r = read(site.FileName, site.Id)) {
            TSiteChange c;
            c.Kind = TKind::Changed;
            c.SiteId = site.Id;
            c.FileName = site.FileName;
            c.Known = site.Known;
            // The identity comes from the read itself, not from the hash pass before it, as the
            // file may have changed in between. Without one, the default size of -1 matches no
            // real file. It must be taken before r is moved away.
            c.Identity = r->Identity.value_or(TFileIdentity{});
            c.Read = std::move(r);
            look.Sites.push_back(std::move(c));
        }
    }

    // Files no site here has: new sites, or known ones under another name.
    QHash<QString, const TWatchedSite*> byId;
    for (const TWatchedSite& site : in.Sites)
        byId.insert(site.Id, &site);
    QStringList fresh(present.begin(), present.end());
    // A set has no fixed order. Sorting settles which file counts as the renamed one when two new
    // files carry the id of the same missing site: the first by name.
    fresh.sort();
    bool unreadableFresh = false;
    for (const QString& file : std::as_const(fresh)) {
        if (knownFiles.contains(file))
            continue;
        // This also protects known files: if the first loop stopped at the deadline, knownFiles is
        // incomplete, but the deadline is still past here, so none of them is taken for a new one.
        if (late())
            break;
        std::shared_ptr<TSiteRead> r = read(file, QString());
        if (!r) {
            unreadableFresh = true;
            continue;
        }
        const QString id = r->Site->Id;
        TSiteChange c;
        c.FileName = file;
        c.Identity = r->Identity.value_or(TFileIdentity{});
        c.Read = std::move(r);
        if (const TWatchedSite* was = gone.value(id)) {
            c.Kind = TKind::Renamed;
            c.SiteId = id;
            c.OldFileName = was->FileName;
            c.Known = was->Known;
            // Keeps the site from being reported as removed too, and sends a second file with this
            // id to the branch below.
            gone.remove(id);
        } else if (byId.contains(id)) {
            // A second file of a site whose file is still there: most likely the other
            // instance's save under a new name, just before it removes the old file. The
            // next look sees which of the two stays.
            continue;
        } else {
            c.Kind = TKind::Added;
        }
        look.Sites.push_back(std::move(c));
    }

    // A file that went while a new one could not be read may be that site under its new name.
    if (look.Complete && !unreadableFresh)
        for (const TWatchedSite* site : std::as_const(gone)) {
            TSiteChange c;
            c.Kind = TKind::Removed;
            c.SiteId = site->Id;
            c.FileName = site->FileName;
            c.Known = site->Known;
            look.Sites.push_back(std::move(c));
        }

    // The library file, the same way.
    const QString typesFile = dir.filePath(TWorkspace::kTypesFileName);
    if (!late() && names->contains(TWorkspace::kTypesFileName)) {
        const std::optional<TFileIdentity> stat = seam.Stat(typesFile);
        ++look.Stats;
        // The time is asked last, so an unchanged library file costs one stat and does not make
        // the look incomplete at this point. Without a known identity, any library file counts as
        // changed.
        if (stat && !(in.Types && stat->SameStat(*in.Types)) && !late()) {
            const std::optional<TFileIdentity> now = seam.ReadIdentity(typesFile);
            ++look.Hashes;
            if (now && !(in.Types && now->SameContent(*in.Types))) {
                try {
                    look.Types = seam.ReadTypes(typesFile);
                    // Set only after the read succeeded. The identity was taken before that read,
                    // so a file changed in between differs from it and is read again by the next
                    // look.
                    look.TypesIdentity = *now;
                } catch (const std::exception& e) {
                    look.TypesError = ErrorMessage(e);
                }
            }
        }
    }
    return look;
}

QFuture<TFolderLook> TFolderWatch::Start(TFolderLookInput in)
{
    QPromise<TFolderLook> promise;
    QFuture<TFolderLook> future = promise.future();
    promise.start();
    // The thread owns the promise and the input and shares the seam. It does not capture this, so
    // the TFolderWatch may be destroyed while a look runs.
    std::thread([promise = std::move(promise), in = std::move(in), seam = FSeam]() mutable {
        TFolderLook look;
        // An exception leaving a thread function would end the program. After one, look is still
        // empty and is delivered as incomplete, so the future always finishes.
        try {
            look = Look(in, *seam);
        } catch (...) {
            look.Complete = false; // out of memory: the next look tries again
        }
        promise.addResult(std::move(look));
        promise.finish();
    }).detach();
    // Starting again does not stop an earlier look; Running then speaks for the newer one alone.
    FLast = future;
    return future;
}
