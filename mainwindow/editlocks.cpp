// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/editlocks.h"

#include "mainwindow/mainform.h"
#include "model/node.h"
#include "storage/workspace.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// A small padlock: the mark beside a site someone else is editing.
QIcon LockIcon()
{
    // Painted at the first call and shared afterwards. A QPixmap needs the running GUI
    // application, so the icon must not become a global built at program start.
    static const QIcon icon = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xE0, 0x9A, 0x1E), 4));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree: 180 * 16 is the upper half circle of the
        // shackle.
        p.drawArc(QRectF(9, 3, 14, 18), 0, 180 * 16);
        p.drawLine(QPointF(9, 12), QPointF(9, 15));
        p.drawLine(QPointF(23, 12), QPointF(23, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE0, 0x9A, 0x1E));
        p.drawRoundedRect(QRectF(5, 14, 22, 16), 3, 3);
        p.setBrush(QColor(0x40, 0x2A, 0x05));
        p.drawEllipse(QPointF(16, 21), 2.5, 2.5);
        return QIcon(pm);
    }();
    return icon;
}

// Sync stamps locks in UTC; the reader sees local time.
QString TimeOf(const TEditLockInfo& lock)
{
    return lock.Since.toLocalTime().toString(u"HH:mm"_s);
}

// Passes a null node on as a null site, which LocksOf accepts.
const TSite* SiteOf(const TDocNode* node)
{
    return node ? static_cast<const TSite*>(node->Ancestor(ntSite)) : nullptr;
}

} // namespace

// Two separate paths meet here. Sync writes and removes this instance's own locks directly, while
// ScanNow reads the others' on a worker whose result FWatcher hands back to this object's thread,
// where Apply may touch the widgets. The banner has no parent until the window places it.
TEditLocks::TEditLocks(TMainForm& form) : QObject(&form), FForm(form)
{
    FBanner = new QLabel;
    FBanner->setObjectName(u"editLockBanner"_s);
    FBanner->setAccessibleName(u"Bearbeitungshinweis"_s);
    FBanner->setTextFormat(Qt::PlainText);
    FBanner->setWordWrap(true);
    FBanner->setMargin(6);
    FBanner->setAutoFillBackground(true);
    QPalette pal = FBanner->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xF1, 0xC7));
    pal.setColor(QPalette::WindowText, QColor(0x4A, 0x35, 0x00));
    FBanner->setPalette(pal);
    FBanner->hide();

    FTimer.setInterval(kScanIntervalMs);
    // An inactive window skips its looks at the folder; the look on activation in eventFilter
    // makes up for them.
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (FForm.isActiveWindow())
            ScanNow();
    });
    FTimer.start();
    connect(&FWatcher, &QFutureWatcher<TEditLockMap>::finished, this, [this] {
        const TEditLockMap locks = FWatcher.result();
        // The folder may have changed while the worker read the old one; such a result is dropped.
        if (FScanFolder == FFolder)
            Apply(locks);
        // The flag is cleared before the next look starts, so several requests made meanwhile lead
        // to just one more look.
        if (std::exchange(FRescan, false))
            ScanNow();
    });
    form.installEventFilter(this);
}

TEditLocks::~TEditLocks()
{
    ReleaseAll();
}

bool TEditLocks::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == &FForm && e->type() == QEvent::WindowActivate)
        ScanNow();
    // The event is only observed and passes on to the window as usual.
    return QObject::eventFilter(watched, e);
}

// Works in two passes: the first takes missing locks and collects in keep the sites entitled to
// one, the second gives up each held lock not in keep. Calling it again without a change writes
// nothing.
void TEditLocks::Sync()
{
    if (FStopped)
        return;
    QSet<QString> keep;
    QString failure;
    for (const auto& child : FForm.Workspace().Root()->Children()) {
        const auto* site = static_cast<const TSite*>(child.get());
        // No lock for a site without changes, without a file to put it beside, or whose lock
        // already failed in this folder.
        if (!site->Modified || site->FileName.isEmpty() || FUnwritable.contains(site->Id))
            continue;
        keep.insert(site->Id);
        const auto held = FHeld.constFind(site->Id);
        if (held != FHeld.constEnd() && held->SiteFile == site->FileName)
            continue;
        // The time of the first unsaved change stays when the file changes under its name.
        const QDateTime since =
            held != FHeld.constEnd() ? held->Since : QDateTime::currentDateTimeUtc();
        // The site now has another file name, so the lock beside the old file goes before the new
        // one is written.
        if (held != FHeld.constEnd())
            TEditLock::RemoveOwn(held->SiteFile);
        QString error;
        if (TEditLock::Write(site->FileName, TEditLock::Own(site->FileName, since), &error)) {
            FHeld.insert(site->Id, {site->FileName, since});
        } else {
            FHeld.remove(site->Id);
            keep.remove(site->Id);
            // Keeps later calls from trying the same site again and again; SetDataFolder empties
            // the set and so allows a new try.
            FUnwritable.insert(site->Id);
            failure = error;
        }
    }
    for (auto it = FHeld.begin(); it != FHeld.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        TEditLock::RemoveOwn(it->SiteFile);
        // erase returns the following entry, so the loop must not step on by itself here.
        it = FHeld.erase(it);
    }
    // Locks are advice: a share that takes none is said once, and the work goes on.
    if (!failure.isEmpty() && !std::exchange(FToldUnwritable, true))
        FForm.ShowStatusText(u"Der Bearbeitungshinweis für andere kann im Datenordner nicht "
                             u"angelegt werden (%1); andere sehen nicht, dass hier Standorte "
                             u"bearbeitet werden."_s.arg(failure));
}

void TEditLocks::ReleaseAll()
{
    for (const THeld& held : std::as_const(FHeld))
        TEditLock::RemoveOwn(held.SiteFile);
    FHeld.clear();
    // Without this, a later Sync would take the locks again while their sites still have unsaved
    // changes.
    FStopped = true;
}

void TEditLocks::SetDataFolder(const QString& folder)
{
    // Has to come first: it needs the held entries of the old folder, and it sets FStopped, which
    // the next line lifts again.
    ReleaseAll();
    FStopped = false;
    FToldUnwritable = false;
    FUnwritable.clear();
    FOthers.clear();
    FFolder = folder;
    FBanner->hide();
    ScanNow();
}

void TEditLocks::ScanNow()
{
    if (FFolder.isEmpty())
        return;
    if (FWatcher.isRunning()) {
        // A share that hangs keeps one look waiting, never a queue of them.
        FRescan = true;
        return;
    }
    // Noted beside the running look, so that its result can be matched with the folder current
    // when it ends.
    FScanFolder = FFolder;
    // The worker gets its own copy of the folder name, because FFolder may change on this thread
    // meanwhile.
    FWatcher.setFuture(QtConcurrent::run([folder = FFolder] { return ScanEditLocks(folder); }));
}

void TEditLocks::Apply(const TEditLockMap& locks)
{
    FOthers = locks;
    QTreeWidget* tree = FForm.Tree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        // The tree items carry their node's address as a number in UserRole, so the nodes must
        // still exist when this runs.
        const auto* node =
            reinterpret_cast<const TDocNode*>(item->data(0, Qt::UserRole).value<quintptr>());
        if (node && node->NodeType() == ntSite)
            Decorate(item, static_cast<const TSite*>(node));
    }
    // The marks are done; the banner follows for the node shown now, as its site's locks may have
    // come or gone.
    ShowFor(FForm.Current());
    Q_EMIT Scanned();
}

std::vector<TEditLockInfo> TEditLocks::LocksOf(const TSite* site) const
{
    if (!site || site->FileName.isEmpty())
        return {};
    // The map's keys are bare file names, so the path is cut off first. A name not found gives an
    // empty list.
    return FOthers.value(QFileInfo(site->FileName).fileName());
}

void TEditLocks::Decorate(QTreeWidgetItem* item, const TSite* site) const
{
    const std::vector<TEditLockInfo> locks = LocksOf(site);
    // The empty icon matters: it takes the mark off again once the last lock is gone.
    item->setIcon(0, locks.empty() ? QIcon() : LockIcon());
    item->setToolTip(0, ToolTipText(locks));
}

void TEditLocks::ShowFor(const TDocNode* node)
{
    const std::vector<TEditLockInfo> locks = LocksOf(SiteOf(node));
    FBanner->setText(BannerText(locks));
    FBanner->setVisible(!locks.empty());
}

QString TEditLocks::ToolTipText(const std::vector<TEditLockInfo>& locks)
{
    QStringList lines;
    for (const TEditLockInfo& lock : locks)
        lines.append(u"in Bearbeitung: %1 seit %2"_s.arg(lock.Holder(), TimeOf(lock)));
    return lines.join(u'\n');
}

QString TEditLocks::BannerText(const std::vector<TEditLockInfo>& locks)
{
    // takeLast below needs at least one holder, and front needs one lock.
    if (locks.empty())
        return QString();
    QStringList holders;
    for (const TEditLockInfo& lock : locks)
        holders.append(lock.Holder());
    // The last name is joined with "und", the others with commas: A, B and C give "A, B und C", a
    // single A stays "A".
    QString who = holders.takeLast();
    if (!holders.isEmpty())
        who = holders.join(u", "_s) + u" und "_s + who;
    // Earliest first: the time is that of the first change anyone began.
    return u"Dieser Standort wird gerade von %1 bearbeitet (seit %2). Änderungen werden beim "
           u"Speichern zusammengeführt."_s.arg(who, TimeOf(locks.front()));
}
