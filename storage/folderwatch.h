// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "storage/fileidentity.h"
#include "storage/workspace.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The file system as a look at the data folder sees it. The real one by default; a test or the
// bench derives from it to slow a share down or to make a read fail.
class TFileSeam {
public:
    virtual ~TFileSeam() = default;
    // The names of the folder's entries; nothing when the folder cannot be listed.
    virtual std::optional<QStringList> List(const QString& folder);
    virtual std::optional<TFileIdentity> Stat(const QString& file);
    virtual std::optional<TFileIdentity> ReadIdentity(const QString& file);
    virtual void ReadSite(const QString& file, TSiteRead& read);
    // Throws TError when the file does not read as a library.
    virtual std::unique_ptr<TTypeLibrary> ReadTypes(const QString& file);
};

// A site this instance has a file for, as the look compares it.
struct TWatchedSite {
    QString Id;
    QString FileName;
    TFileIdentity Known; // as last loaded or saved here
    // Content a former look found and the window left alone (a site modified here): the same
    // stat again is no news.
    std::optional<TFileIdentity> Seen;
};

struct TFolderLookInput {
    QString Folder;
    std::vector<TWatchedSite> Sites;
    // The library file as last loaded or saved here; nothing: no file then.
    std::optional<TFileIdentity> Types;
    // Looks beyond it stop and leave the rest to the next one.
    std::chrono::milliseconds Limit{5000};
};

struct TSiteChange {
    enum class TKind {
        Changed,     // the site's file holds other content: Read
        SameContent, // other size or time, same content: Identity
        Added,       // a file of a site unknown here: Read
        Renamed,     // the site's file went, a file with its id came: Read, OldFileName
        Removed,     // the site's file went and no file has its id
        Unreadable,  // a file that cannot be read now (tried again next time): Error
    };
    TKind Kind = TKind::Changed;
    QString SiteId;      // empty for Added and for an unreadable new file
    QString FileName;    // the file as it is now (Removed: the file that went)
    QString OldFileName; // Renamed
    TFileIdentity Known; // what the look compared against
    TFileIdentity Identity;
    std::shared_ptr<TSiteRead> Read;
    QString Error;
};

struct TFolderLook {
    std::vector<TSiteChange> Sites;
    // The library file changed: its content as read now, with its identity.
    std::shared_ptr<TTypeLibrary> Types;
    TFileIdentity TypesIdentity;
    QString TypesError; // the library file changed but could not be read (tried again)
    // False when the time limit or a folder that cannot be listed cut the look short: nothing
    // is taken as removed then, the rest waits for the next look.
    bool Complete = true;
    int Stats = 0;
    int Hashes = 0;
    int Reads = 0;
};

// Looks for what others changed in a data folder: one stat per site file, the hash only when
// size or time differ from what is known, a full read only when the content differs. Sites are
// followed by their id. Lock files (".~…"), temporary files and anything not "*.lvsite" are
// passed over.
class TFolderWatch {
public:
    explicit TFolderWatch(std::shared_ptr<TFileSeam> seam = std::make_shared<TFileSeam>());

    // One look on the calling thread.
    static TFolderLook Look(const TFolderLookInput& in, TFileSeam& seam);
    // One look on a thread of its own; the future holds its result. Nobody ever waits for the
    // thread (a share that hangs keeps only it), so a look still running is not joined at the
    // end either: it owns everything it uses.
    QFuture<TFolderLook> Start(TFolderLookInput in);
    // Whether the last look started has not finished yet.
    bool Running() const { return FLast.isValid() && !FLast.isFinished(); }
    TFileSeam& Seam() const { return *FSeam; }

private:
    std::shared_ptr<TFileSeam> FSeam;
    QFuture<TFolderLook> FLast;
};

// Whether Name in a data folder is a site file a look or a load takes: "*.lvsite", no lock file.
bool IsSiteFileName(const QString& name);
