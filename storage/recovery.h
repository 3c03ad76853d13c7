// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TWorkspace;

// Copies of sites with unsaved changes, kept so that a program that ends without closing
// (crash, power cut, killed) loses at most the last seconds of work. Each data folder has its
// own sub folder of the recovery folder, each site one file named after its id, written like
// every site file. Nothing here ever touches a file of the data folder.
class TRecovery {
public:
    explicit TRecovery(const QString& root) : FRoot(root) {}

    // The data folder whose sites the following calls are about.
    void SetDataFolder(const QString& dataFolder);
    // The sub folder of the current data folder.
    const QString& Folder() const { return FFolder; }
    QString FileFor(const QString& siteId) const;

    // Writes S (throws TError on failure).
    void Write(const TSite* s) const;
    void Remove(const QString& siteId) const;
    // Removes the copies of every site of the current data folder.
    void RemoveAll() const;

    struct TFound {
        std::unique_ptr<TSite> Site; // as it was written; FileName is the copy's file
        QDateTime Written;
    };
    // The copies that hold changes the sites of WS have not: a copy older than its site's own
    // file is out of date and removed; a copy that cannot be read is named in Errors and left
    // where it is. Sorted by site name.
    std::vector<TFound> Pending(const TWorkspace& ws, QStringList* errors) const;

private:
    QString FRoot;
    QString FFolder;
    QString FDataFolder;
};
