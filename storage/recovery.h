// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"
#include "storage/sitebase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Copies of sites with unsaved changes, kept so that a program that ends without closing
// (crash, power cut, killed) loses at most the last seconds of work. Each data folder has its
// own sub folder of the recovery folder, each site one file per program instance, named after
// the site's id and the instance (host, process id, start time), written like every site file
// but readable by the user alone (folders 0700, files 0600). Several instances may run at once on
// one data folder: an instance keeps a locked marker file in the recovery folder while it has
// copies, and the copies of an instance whose marker is still locked are never offered or
// removed by another. Nothing here ever touches a file of the data folder.
class TRecovery {
public:
    explicit TRecovery(const QString& root);
    ~TRecovery();
    TRecovery(const TRecovery&) = delete;
    TRecovery& operator=(const TRecovery&) = delete;

    // The data folder whose sites the following calls are about.
    void SetDataFolder(const QString& dataFolder);
    // The sub folder of the current data folder.
    const QString& Folder() const { return FFolder; }
    // This instance's copy of the site.
    QString FileFor(const QString& siteId) const;
    // Host, process id and start time, as the names of this instance's copies carry them.
    const QString& Instance() const { return FInstance; }

    // Writes S with the base its changes started from, when given (throws TError on failure).
    void Write(const TSite* s, const TSiteBase* base = nullptr);
    // Removes this instance's copy of the site.
    void Remove(const QString& siteId) const;
    // Removes this instance's copies of every site of the current data folder.
    void RemoveAll() const;

    struct TFound {
        std::unique_ptr<TSite> Site; // as it was written; FileName is the copy's file
        QDateTime Written;
        QString File; // the copy
        TSiteBase Base; // what its changes started from; empty for copies without one
    };
    // The copies left by instances that are gone, whatever the age of their site's file: a
    // colleague's later save is no reason to drop the work of someone whose program crashed. A
    // copy that cannot be read is named in Errors and left where it is. Sorted by site name.
    std::vector<TFound> Pending(QStringList* errors) const;
    // The found copy becomes this instance's copy of its site (it then goes with the site's
    // next save); Discard removes it.
    void Adopt(const TFound& found);
    void Discard(const TFound& found) const;

    // Whether the instance that wrote copies with this name part is still running.
    bool InstanceAlive(const QString& instance) const;

private:
    void MakeFolders() const;
    void MarkAlive();

    QString FRoot;
    QString FFolder;
    QString FDataFolder;
    QString FInstance;
    int FMarker = -1; // open and locked while this instance has copies
};
