// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/folderwatch.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;
class TMainForm;

// Follows what other program instances save in the data folder: looks again when the folder
// changes (QFileSystemWatcher), every 10 s while the window is active (notifications do not
// arrive over many network file systems) and when it is activated. The looks run on a worker
// (TFolderWatch); only taking in what they found touches the window: unmodified sites changed
// elsewhere are reloaded in place, new site files join the tree, removed ones leave it, renamed
// ones are followed by id, and a library changed elsewhere is merged in. Nothing is taken in
// while a modal window is open (the look is repeated when it closes); an edit in progress is
// finished first, which leaves its site modified and so alone.
class TSharedFolder : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 10000;

    explicit TSharedFolder(TMainForm& form,
                           std::shared_ptr<TFileSeam> seam = std::make_shared<TFileSeam>());
    ~TSharedFolder() override;

    // The data folder to follow (after it was loaded).
    void SetFolder(const QString& folder);
    // Starts a look; when one is running, another follows it.
    void LookNow();
    // Tests follow others' saves by polling alone.
    void SetWatcherEnabled(bool on);
    void SetPollInterval(int ms);
    // The file system the looks use from the next one on (the bench slows it down).
    void SetSeam(std::shared_ptr<TFileSeam> seam) { FWatch = TFolderWatch(std::move(seam)); }
    // Whether a look is running or its result waits to be taken in.
    bool Busy() const;

    // Takes in a look's result (the window thread's whole share of the work).
    void Apply(const TFolderLook& look);

Q_SIGNALS:
    // After a look's result has been taken in.
    void Applied();
    // A look's result waits for the modal window to close (the look is then repeated).
    void Waiting();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TFolderLookInput Input() const;
    void Finished();
    void WatchFiles();
    // The window state a reload keeps, by id.
    struct TShown {
        QString NodeId;
        QString SiteId;
        int PortRow = -1;
        QString FloorId;
        float Zoom = 1;
        QPointF Pan;
    };
    TShown RememberShown() const;
    void RestoreShown(const TShown& shown);

    TMainForm& FForm;
    TFolderWatch FWatch;
    QFileSystemWatcher* FWatcher = nullptr;
    bool FWatcherEnabled = true;
    QTimer FPoll;
    QTimer FSoon; // folds a burst of notifications into one look
    QFutureWatcher<TFolderLook> FRunning;
    bool FAgain = false;      // another look asked for while one ran
    QPointer<QWidget> FModal; // the modal window a look waits for
    QString FFolder;
    QHash<QString, TFileIdentity> FSeen; // by site id: content left alone (modified here)
    QSet<QString> FToldUnreadable;       // file and error already told in the status line
};
