// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/autosave.h"

#include "mainwindow/mainform.h"
#include "model/errors.h"
#include "prompts/prompts.h"
#include "storage/workspace.h"

#include <QLocale>

using namespace Qt::StringLiterals;

TAutoSave::TAutoSave(TMainForm& form, const QString& recoveryFolder)
    : QObject(&form), FForm(form), FRecovery(recoveryFolder)
{
    FIdle.setSingleShot(true);
    SetDelays(10 * 1000, 2 * 60 * 1000);
    connect(&FIdle, &QTimer::timeout, this, &TAutoSave::WriteNow);
    connect(&FPeriod, &QTimer::timeout, this, &TAutoSave::WriteNow);
}

void TAutoSave::SetDelays(int idleMs, int periodMs)
{
    FIdle.setInterval(idleMs);
    FPeriod.setInterval(periodMs);
}

void TAutoSave::SetDataFolder(const QString& dataFolder)
{
    FPending.clear();
    FIdle.stop();
    FPeriod.stop();
    FRecovery.SetDataFolder(dataFolder);
}

void TAutoSave::Touch(const TSite* site)
{
    if (!site)
        return;
    FPending.insert(site->Id);
    FIdle.start(); // restarts: typing on postpones the copy
    if (!FPeriod.isActive())
        FPeriod.start();
}

void TAutoSave::Forget(const TSite* site)
{
    if (!site)
        return;
    FPending.remove(site->Id);
    FRecovery.Remove(site->Id);
}

void TAutoSave::Discard()
{
    FPending.clear();
    FIdle.stop();
    FPeriod.stop();
    FRecovery.RemoveAll();
}

void TAutoSave::WriteNow()
{
    FIdle.stop();
    FPeriod.stop();
    const QSet<QString> due = std::exchange(FPending, {});
    QString failed;
    for (const QString& id : due) {
        const TSite* site = FForm.Workspace().FindSite(id);
        if (!site)
            continue;
        if (!site->Modified) {
            FRecovery.Remove(id);
            continue;
        }
        try {
            FRecovery.Write(site, FForm.Workspace().Base(id));
        } catch (const std::exception& e) {
            const auto* te = dynamic_cast<const TError*>(&e);
            failed = te ? te->Message() : QString::fromLocal8Bit(e.what());
        }
    }
    // A copy that could not be written is no reason to interrupt the user's work; the status
    // line says it until the next update of the status.
    if (!failed.isEmpty())
        FForm.ShowStatusText(u"Sicherungskopie für die Wiederherstellung fehlgeschlagen: "_s +
                             failed);
}

int TAutoSave::OfferRestore(TWorkspace& ws, TPrompts& prompts)
{
    std::vector<TRecovery::TFound> found = FRecovery.Pending(nullptr);
    int restored = 0;
    const QLocale german(QLocale::German, QLocale::Germany);
    for (TRecovery::TFound& f : found) {
        TSite* own = ws.FindSite(f.Site->Id);
        const QString question =
            u"Für den Standort \"%1\" gibt es ungespeicherte Änderungen vom %2. Das Programm "
            u"wurde beim letzten Mal nicht regulär beendet.\n\n"
            u"Wiederherstellen: die Änderungen zurückholen (sie sind danach noch nicht "
            u"gespeichert)\n"
            u"Verwerfen: %3"_s.arg(own ? own->Name : f.Site->Name,
                                   german.toString(f.Written, u"dd.MM.yyyy HH:mm"_s),
                                   own ? u"den zuletzt gespeicherten Stand behalten"_s
                                       : u"den Standort nicht wiederherstellen"_s);
        if (!prompts.ConfirmWith(question, u"Wiederherstellen"_s, u"Verwerfen"_s)) {
            FRecovery.Discard(f);
            continue;
        }
        // The copy is this instance's now: it goes with the site's save like its own copies.
        // When it cannot be taken over it stays as it is and is offered again next time.
        try {
            FRecovery.Adopt(f);
        } catch (const TError&) {
        }
        // Its next save merges against what the changes started from, not against the file
        // as loaded now, which may hold a colleague's save made after the crash.
        if (own)
            ws.AdoptBase(own->Id, f.Base);
        std::unique_ptr<TSite> site = std::move(f.Site);
        site->FileName = own ? own->FileName : QString();
        site->LoadedName = own ? own->LoadedName : QString();
        site->Modified = true;
        if (own) {
            const int index = ws.Root()->IndexOf(own);
            ws.Root()->DeleteChild(own);
            ws.Root()->InsertChild(index, std::move(site));
        } else {
            ws.AddSite(std::move(site));
        }
        ++restored; // the copy stays until the site is saved or its changes are given up
    }
    return restored;
}
