// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "storage/recovery.h"

#include <QObject>
#include <QSet>
#include <QTimer>

class TMainForm;
class TPrompts;
class TSite;
class TWorkspace;

// Keeps copies of the sites the user changed and has not saved in the recovery folder: 10 s
// after the last change, and every two minutes while changes go on. A normal save or a close
// without saving removes them; at start, copies the last run left behind are offered back.
class TAutoSave : public QObject {
    Q_OBJECT
public:
    TAutoSave(TMainForm& form, const QString& recoveryFolder);

    void SetDataFolder(const QString& dataFolder);
    // The user changed Site.
    void Touch(const TSite* site);
    // Site was written to its own file, or is gone from the data folder.
    void Forget(const TSite* site);
    // The user gave up every unsaved change of the data folder.
    void Discard();
    // Writes the copies of the changed sites now, each with its site's base.
    void WriteNow();
    // Asks once per copy left by an instance that is gone (not by one still running) whether to
    // restore it; restored sites replace the loaded ones (or are added) and are marked
    // modified. Returns how many.
    int OfferRestore(TWorkspace& ws, TPrompts& prompts);

    const TRecovery& Recovery() const { return FRecovery; }
    // Shorter delays for tests.
    void SetDelays(int idleMs, int periodMs);

private:
    TMainForm& FForm;
    TRecovery FRecovery;
    QSet<QString> FPending; // ids: a site may be freed before its copy is due
    QTimer FIdle;
    QTimer FPeriod;
};
