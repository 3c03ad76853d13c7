// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/communitytypes.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <vector>

// The definitions of the community device-type library for one program session: the folder is
// read once, on a worker thread, and the list is kept until another folder is chosen. Owned by
// the main window; the type editor and its import window show it. The folder is remembered in
// the settings file.
class TLibraryCatalog : public QObject {
    Q_OBJECT
public:
    // SettingsFile: where the folder is remembered; empty remembers nothing.
    explicit TLibraryCatalog(const QString& settingsFile = QString(), QObject* parent = nullptr);
    // Stops a running read and waits for it.
    ~TLibraryCatalog() override;

    // The folder being read or read; empty before the first Load.
    const QString& Folder() const { return FFolder; }
    // The folder in the settings file (empty when none).
    QString RememberedFolder() const;
    // Records Folder in the settings file; a settings file that cannot be written is no reason
    // to bother the user, the folder is asked for again next session.
    void RememberFolder(const QString& folder) const;

    // Starts reading Folder in the background unless it is the folder read or being read (or
    // Again asks to read it anew, e.g. after the clone was updated).
    void Load(const QString& folder, bool again = false);
    bool IsLoading() const { return FLoading; }
    bool IsLoaded() const { return !FFolder.isEmpty() && !FLoading; }
    // Progress of the running read: definitions read and their number (0 while the folder is
    // still searched for files).
    int Done() const { return FDone; }
    int Total() const { return FTotal; }
    // Every definition read, usable or not, in the order of their files.
    const std::vector<TTypeDefinition>& Definitions() const { return FDefinitions; }

    // Waits for a running read (tests and the screenshot tool).
    void WaitForLoad();

Q_SIGNALS:
    // A read begins: the definitions listed so far are about to go.
    void Started();
    void ProgressChanged(int done, int total);
    void Loaded();

private:
    void ScanFinished();

    QString FSettingsFile;
    QString FFolder;
    bool FLoading = false;
    int FDone = 0;
    int FTotal = 0;
    std::vector<TTypeDefinition> FDefinitions;
    QFutureWatcher<std::vector<TTypeDefinition>> FWatcher;
};
