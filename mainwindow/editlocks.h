// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/editlock.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QLabel;
class QTreeWidgetItem;
class TDocNode;
class TMainForm;
class TSite;

// Who else is working on which site, in the main window: keeps this instance's edit locks in
// step with its unsaved changes (Sync), reads the others' locks on a worker every ten seconds
// while the window is active and whenever it is activated, and shows them as a mark with a tool
// tip on the site's tree item and a banner line above the editor. Shows, never stops anyone.
class TEditLocks : public QObject {
    Q_OBJECT
public:
    static constexpr int kScanIntervalMs = 10 * 1000;

    explicit TEditLocks(TMainForm& form);
    ~TEditLocks() override;

    // The banner line; the window places it above the editor.
    QLabel* Banner() const { return FBanner; }

    // Takes a lock for each site with unsaved changes that has none yet, and gives up those of
    // sites without (saved, changes undone or given up, deleted).
    void Sync();
    // Gives up every lock of this instance (closing, another data folder); Sync takes none
    // again until the next SetDataFolder.
    void ReleaseAll();
    // The data folder changed: nothing of the old one is shown any more; a look at the new one
    // starts.
    void SetDataFolder(const QString& folder);

    // The site's tree item with its mark and tool tip, as last read.
    void Decorate(QTreeWidgetItem* item, const TSite* site) const;
    // The banner for Node's site, hidden when nobody else works on it.
    void ShowFor(const TDocNode* node);

    // Starts a look at the others' locks unless one is running.
    void ScanNow();
    bool Scanning() const { return FWatcher.isRunning(); }
    // The others' locks of the site as last read, earliest first.
    std::vector<TEditLockInfo> LocksOf(const TSite* site) const;
    QTimer& ScanTimer() { return FTimer; }

    // "in Bearbeitung: user@host seit 14:05", one line per holder.
    static QString ToolTipText(const std::vector<TEditLockInfo>& locks);
    static QString BannerText(const std::vector<TEditLockInfo>& locks);

Q_SIGNALS:
    // A look has ended and its result is shown.
    void Scanned();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Apply(const TEditLockMap& locks);

    struct THeld {
        QString SiteFile;
        QDateTime Since;
    };

    TMainForm& FForm;
    QLabel* FBanner = nullptr;
    QTimer FTimer;
    QFutureWatcher<TEditLockMap> FWatcher;
    QString FFolder;
    bool FStopped = false;
    bool FToldUnwritable = false;
    QHash<QString, THeld> FHeld; // by site id
    QSet<QString> FUnwritable;   // site ids whose lock the folder did not take
    TEditLockMap FOthers;        // by site file name
    QString FScanFolder;         // the folder of the look running
    bool FRescan = false;        // a look was asked for while one ran
};
