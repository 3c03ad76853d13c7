// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/sharedfolder.h"

#include "mainwindow/autosave.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/floorview.h"
#include "mainwindow/mainform.h"
#include "mainwindow/pendingedit.h"
#include "storage/workspace.h"
#include "typeeditor/typesform.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using TKind = TSiteChange::TKind;

namespace {

// The ids of the expanded tree items, read while their nodes still live.
QSet<QString> ExpandedIds(QTreeWidget* tree)
{
    // Ids are kept instead of pointers because a reload replaces the nodes. Each item carries its
    // node's address under UserRole; items without one are skipped.
    QSet<QString> ids;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->isExpanded())
            if (const auto* node = reinterpret_cast<const TDocNode*>(
                    (*it)->data(0, Qt::UserRole).value<quintptr>()))
                ids.insert(node->Id);
    return ids;
}

// Someone else's save must not fold up the branches the user has open.
void ExpandIds(QTreeWidget* tree, const QSet<QString>& ids)
{
    // Only unfolds, never folds, so branches already open stay open. Ids that no longer exist
    // simply match nothing.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const auto* node =
                reinterpret_cast<const TDocNode*>((*it)->data(0, Qt::UserRole).value<quintptr>());
            node && ids.contains(node->Id))
            (*it)->setExpanded(true);
}

} // namespace

// Three triggers lead to LookNow: the file watcher by way of FSoon, the FPoll timer, and
// activation of the main window. The result comes back through FRunning to Finished, which hands
// it to Apply in the window's thread.
TSharedFolder::TSharedFolder(TMainForm& form, std::shared_ptr<TFileSeam> seam)
    : QObject(&form), FForm(form), FWatch(std::move(seam))
{
    FWatcher = new QFileSystemWatcher(this);
    // Each notification restarts the 300 ms, so notifications at 0, 100 and 250 ms give one look
    // at about 550 ms.
    FSoon.setSingleShot(true);
    FSoon.setInterval(300);
    connect(&FSoon, &QTimer::timeout, this, &TSharedFolder::LookNow);
    auto soon = [this] {
        if (FWatcherEnabled)
            FSoon.start();
    };
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, soon);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, soon);
    FPoll.setInterval(kPollMs);
    connect(&FPoll, &QTimer::timeout, this, &TSharedFolder::LookNow);
    connect(&FRunning, &QFutureWatcher<TFolderLook>::finished, this, &TSharedFolder::Finished);
    // Activation and deactivation of the main window arrive through this filter; they start and
    // stop the polling.
    FForm.installEventFilter(this);
}

TSharedFolder::~TSharedFolder()
{
    // A look still running is left to itself: its thread owns what it uses.
    FRunning.disconnect(this);
}

// Forgets what was noted about the previous folder. Polling starts here only if the window is
// already active; otherwise its next activation starts it.
void TSharedFolder::SetFolder(const QString& folder)
{
    FFolder = folder;
    FSeen.clear();
    FToldUnreadable.clear();
    WatchFiles();
    if (FForm.isActiveWindow())
        FPoll.start();
}

void TSharedFolder::WatchFiles()
{
    // The lists are checked first because Qt warns when removePaths gets an empty one.
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    if (!FWatcher->files().isEmpty())
        FWatcher->removePaths(FWatcher->files());
    if (!FWatcherEnabled || FFolder.isEmpty())
        return;
    // The folder tells of files added, removed and renamed; each file of its changes.
    QStringList paths{FFolder, FForm.Workspace().TypesFile()};
    // A site without a file name has nothing on disk to watch.
    for (const auto& c : FForm.Workspace().Root()->Children())
        if (const auto* s = static_cast<const TSite*>(c.get()); !s->FileName.isEmpty())
            paths.append(s->FileName);
    FWatcher->addPaths(paths);
}

void TSharedFolder::SetWatcherEnabled(bool on)
{
    FWatcherEnabled = on;
    WatchFiles();
}

// An active poll begins a full new interval; a stopped one stays stopped until the window is
// activated.
void TSharedFolder::SetPollInterval(int ms)
{
    FPoll.setInterval(ms);
    if (FPoll.isActive())
        FPoll.start();
}

// FModal counts as busy because a result that met a modal window is still to be fetched again.
bool TSharedFolder::Busy() const
{
    return FWatch.Running() || FRunning.isRunning() || FAgain || FModal;
}

// Collects ids, file names and identities by value, with no pointers into the tree, so the tree
// may change while the look runs.
TFolderLookInput TSharedFolder::Input() const
{
    const TWorkspace& ws = FForm.Workspace();
    TFolderLookInput in;
    in.Folder = ws.Folder();
    for (const auto& c : ws.Root()->Children()) {
        const auto* s = static_cast<const TSite*>(c.get());
        if (s->FileName.isEmpty())
            continue;
        const std::optional<TFileIdentity> known = ws.KnownIdentity(s->Id);
        // Without a known identity there is nothing to compare the file with, so the site is left
        // out.
        if (!known)
            continue;
        const auto seen = FSeen.constFind(s->Id);
        in.Sites.push_back(
            {s->Id, s->FileName, *known,
             seen == FSeen.constEnd() ? std::nullopt : std::optional<TFileIdentity>(*seen)});
    }
    in.Types = ws.TypesIdentity();
    return in;
}

void TSharedFolder::LookNow()
{
    // The workspace may already be on another folder than the one followed here; then no look
    // starts.
    if (FFolder.isEmpty() || FFolder != FForm.Workspace().Folder())
        return;
    // At most one look runs at a time. Three requests during one look only set the flag, so a
    // single further look follows.
    if (FWatch.Running() || FRunning.isRunning()) {
        FAgain = true;
        return;
    }
    FAgain = false;
    FRunning.setFuture(FWatch.Start(Input()));
}

void TSharedFolder::Finished()
{
    const QFuture<TFolderLook> done = FRunning.future();
    // A future that ended without a result is passed over; asking it for one would not be valid.
    if (done.resultCount() > 0)
        Apply(done.result());
    // After Apply, so the repeated look starts from the identities just taken in.
    if (FAgain)
        LookNow();
}

bool TSharedFolder::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == &FForm) {
        if (e->type() == QEvent::WindowActivate) {
            // Looks at once as well, instead of waiting a whole interval for what changed while
            // the window was inactive.
            FPoll.start();
            LookNow();
        } else if (e->type() == QEvent::WindowDeactivate) {
            FPoll.stop();
        }
    } else if (watched == FModal && e->type() == QEvent::Hide) {
        FModal->removeEventFilter(this);
        FModal = nullptr;
        // After the window has closed completely (its own code may still run).
        QTimer::singleShot(0, this, &TSharedFolder::LookNow);
    }
    return QObject::eventFilter(watched, e);
}

// Holds only ids and a row number, since the nodes themselves may be gone by the time RestoreShown
// runs.
TSharedFolder::TShown TSharedFolder::RememberShown() const
{
    TShown shown;
    if (TDocNode* node = FForm.Current()) {
        shown.NodeId = node->Id;
        if (const TDocNode* site = node->Ancestor(ntSite))
            shown.SiteId = site->Id;
        if (FForm.CurrentDevice())
            shown.PortRow = FForm.DeviceArea()->SelectedRow();
        if (node->NodeType() == ntFloor && FForm.FloorView()->isVisible())
            shown.FloorId = node->Id;
    }
    return shown;
}

void TSharedFolder::RestoreShown(const TShown& shown)
{
    TWorkspace& ws = FForm.Workspace();
    // Falls back from the node to its site, and to no selection when the site has gone too.
    TDocNode* select = shown.NodeId.isEmpty() ? nullptr : FindById(ws.Root(), shown.NodeId);
    if (!select && !shown.SiteId.isEmpty())
        select = ws.FindSite(shown.SiteId);
    // Has to precede RefreshTree, so the floor view knows which floor keeps its view before the
    // node is shown again.
    if (select && !shown.FloorId.isEmpty() && select->Id == shown.FloorId &&
        select->NodeType() == ntFloor)
        FForm.FloorView()->KeepViewFor(static_cast<TFloor*>(select));
    FForm.RefreshTree(select);
    // The device may have come back with fewer ports: row 30 is not selected again if it now has
    // 24.
    if (TPatchPanel* device = FForm.CurrentDevice(); device && device->Id == shown.NodeId &&
                                                     shown.PortRow >= 0 &&
                                                     shown.PortRow < device->PortCount())
        FForm.DeviceArea()->SelectPortRow(shown.PortRow);
    FForm.DeviceArea()->RefreshTrace();
}

void TSharedFolder::Apply(const TFolderLook& look)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // Nothing changes under a modal window; the look is repeated when it closes.
        if (FModal != modal) {
            if (FModal)
                FModal->removeEventFilter(this);
            FModal = modal;
            modal->installEventFilter(this);
        }
        Q_EMIT Waiting();
        return;
    }
    TWorkspace& ws = FForm.Workspace();
    // The folder may have changed while the look ran; its result then belongs to the old one and
    // is dropped.
    if (FFolder.isEmpty() || ws.Folder() != FFolder)
        return;
    // What the field shows counts as typed: its site is then modified and left alone.
    TPendingEdit::Finish(&FForm);

    QStringList texts;
    bool structure = false;
    std::optional<TShown> shown;
    // Taken before any site is replaced, while the items' node addresses are still valid.
    const QSet<QString> expanded = ExpandedIds(FForm.Tree());
    // Runs before the first step that replaces or removes nodes and does its work once per look. A
    // look that touches no existing node leaves the display alone.
    auto leaveShown = [&] {
        if (shown)
            return;
        // Must come before ShowNode(nullptr), which clears the current node that is to be
        // remembered.
        shown = RememberShown();
        // Every node of a reloaded site is rebuilt: nothing may keep pointing into the old.
        FForm.ShowNode(nullptr);
        FForm.FloorView()->ForgetPlanSelection();
    };
    auto reload = [&](TSite* site, const TSiteChange& c) {
        leaveShown();
        // Autosave and history are told while the old pointer is still valid; after ReplaceSite
        // only the returned site may be used.
        FForm.AutoSave().Forget(site);
        FForm.ForgetHistory(site);
        TSite* now = ws.ReplaceSite(site, std::move(*c.Read));
        now->FileName = c.FileName;
        now->LoadedName = now->Name;
        FSeen.remove(now->Id);
        texts.append(u"„%1“ wurde von anderer Stelle geändert und neu geladen."_s.arg(now->Name));
        structure = true;
    };

    for (const TSiteChange& c : look.Sites) {
        TSite* site = c.SiteId.isEmpty() ? nullptr : ws.FindSite(c.SiteId);
        // What the look compared against must still be what is known here: an own save in
        // the meantime is no change by others.
        const bool current = site && ws.KnownIdentity(c.SiteId) == c.Known;
        // current is false when no site was found, so the cases that test it first can use site
        // after that.
        switch (c.Kind) {
        // Only the stored identity is renewed, with no reload, so undo history and display are
        // untouched.
        case TKind::SameContent:
            if (current)
                ws.RenewIdentity(c.SiteId, c.Identity);
            break;
        case TKind::Changed:
            if (!current || site->FileName != c.FileName || !c.Read)
                break;
            // Local changes win over a reload. The identity goes into FSeen, which Input passes to
            // the next look.
            if (site->Modified || site->FileName.isEmpty())
                FSeen.insert(c.SiteId, c.Identity); // its save merges
            else
                reload(site, c);
            break;
        case TKind::Renamed:
            if (!current || site->FileName != c.OldFileName || !c.Read)
                break;
            if (site->Modified) {
                // Its save goes to the new file (and merges what else changed there).
                site->FileName = c.FileName;
                site->LoadedName = c.Read->Site->Name;
                FSeen.insert(c.SiteId, c.Identity);
                // Set although nothing was reloaded, so that WatchFiles follows the new file name.
                structure = true;
            } else {
                reload(site, c);
            }
            break;
        case TKind::Added: {
            // A site whose id is already in the tree is not added twice.
            if (!c.Read || ws.FindSite(c.Read->Site->Id))
                break;
            // Copied first, because the read site is moved from in the next step.
            const QString name = c.Read->Site->Name;
            TSite* added = ws.AddReadSite(std::move(*c.Read));
            added->FileName = c.FileName;
            added->LoadedName = added->Name;
            texts.append(u"„%1“ wurde von anderer Stelle hinzugefügt."_s.arg(name));
            structure = true;
            break;
        }
        case TKind::Removed:
            if (!current || site->FileName != c.FileName || site->Modified)
                break; // with unsaved changes it stays; its save asks
            leaveShown();
            // The name and id are read before ForgetSite, after which site must not be used.
            texts.append(u"„%1“ wurde von anderer Stelle entfernt."_s.arg(site->Name));
            FForm.AutoSave().Forget(site);
            FForm.ForgetHistory(site);
            FSeen.remove(site->Id);
            ws.ForgetSite(site);
            structure = true;
            break;
        case TKind::Unreadable: {
            // The same error on the same file is told once; a different error on that file is told
            // again.
            const QString key = c.FileName + u'\n' + c.Error;
            if (!FToldUnreadable.contains(key)) {
                FToldUnreadable.insert(key);
                texts.append(u"„%1“ kann gerade nicht gelesen werden: %2"_s.arg(
                    QFileInfo(c.FileName).fileName(), c.Error));
            }
            break;
        }
        }
    }

    // Skipped when the library read is the one already known here.
    if (look.Types && ws.TypesIdentity() != std::optional<TFileIdentity>(look.TypesIdentity)) {
        const QStringList came = ws.MergeTypesFrom(*look.Types, look.TypesIdentity);
        if (!came.isEmpty()) {
            // Leaves the display before the devices are altered, so no view works on one in
            // between.
            leaveShown();
            const TTypeEditResult result = ApplyTypesToDevices(ws, came);
            for (const QString& id : result.DeviceSites)
                if (const TSite* s = ws.FindSite(id))
                    FForm.ForgetHistory(s);
            for (const QString& id : result.MarkedSites)
                if (TSite* s = ws.FindSite(id))
                    FForm.AutoSave().Touch(s);
            texts.append(u"Die Gerätetypen wurden von anderer Stelle geändert."_s);
            structure = true;
        }
    }

    // RestoreShown refreshes the tree itself. Without it a changed structure, such as an added
    // site, only needs a refresh around the node still current.
    if (shown)
        RestoreShown(*shown);
    else if (structure)
        FForm.RefreshTree(FForm.Current());
    // The branches are unfolded only now that the refreshed tree has its items. File names may
    // have changed, so the watch list is rebuilt too.
    if (structure) {
        ExpandIds(FForm.Tree(), expanded);
        FForm.UpdateStatus();
        FForm.UpdateUndoActions();
        WatchFiles();
    }
    // Comes after UpdateStatus, which writes to the same label and would overwrite these messages.
    if (!texts.isEmpty())
        FForm.ShowStatusText(texts.join(u' '));
    // Also sent when the look brought nothing new, but not when it was put off or dropped above.
    Q_EMIT Applied();
}
