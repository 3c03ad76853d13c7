// SPDX-License-Identifier: GPL-3.0-or-later
#include "typeeditor/librarycatalog.h"

#include "storage/inifile.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kSection = u"Allgemein"_s;
const QString kKey = u"Gerätebibliothek"_s;

// Runs on the worker thread. The reader keeps no state between files and shares only constant
// tables, so nothing else is touched here; results go back through the promise.
void Scan(QPromise<std::vector<TTypeDefinition>>& promise, const QString& folder)
{
    TDefinitionScanOptions options;
    bool rangeSet = false;
    options.Progress = [&](int done, int total) {
        if (!rangeSet) {
            promise.setProgressRange(0, total);
            rangeSet = true;
        }
        promise.setProgressValue(done);
        return !promise.isCanceled();
    };
    try {
        std::vector<TTypeDefinition> defs = ScanTypeDefinitions({folder}, options);
        if (!promise.isCanceled())
            promise.addResult(std::move(defs));
    } catch (const std::exception&) {
        // Only memory can run out here; the list stays empty and the window says so.
        promise.addResult(std::vector<TTypeDefinition>());
    }
}

} // namespace

TLibraryCatalog::TLibraryCatalog(const QString& settingsFile, QObject* parent)
    : QObject(parent), FSettingsFile(settingsFile)
{
    connect(&FWatcher, &QFutureWatcherBase::finished, this, &TLibraryCatalog::ScanFinished);
    connect(&FWatcher, &QFutureWatcherBase::progressRangeChanged, this, [this](int, int max) {
        FTotal = max;
        Q_EMIT ProgressChanged(FDone, FTotal);
    });
    connect(&FWatcher, &QFutureWatcherBase::progressValueChanged, this, [this](int value) {
        FDone = value;
        Q_EMIT ProgressChanged(FDone, FTotal);
    });
}

TLibraryCatalog::~TLibraryCatalog()
{
    FWatcher.disconnect(this);
    FWatcher.cancel();
    FWatcher.waitForFinished();
}

QString TLibraryCatalog::RememberedFolder() const
{
    if (FSettingsFile.isEmpty())
        return QString();
    return TIniFile(FSettingsFile).ReadString(kSection, kKey, QString());
}

void TLibraryCatalog::RememberFolder(const QString& folder) const
{
    if (FSettingsFile.isEmpty())
        return;
    try {
        TIniFile ini(FSettingsFile);
        ini.WriteString(kSection, kKey, folder);
        ini.UpdateFile();
    } catch (const std::exception&) {
    }
}

void TLibraryCatalog::Load(const QString& folder, bool again)
{
    if (folder == FFolder && !again)
        return;
    // Views let go of the old definitions before they go.
    Q_EMIT Started();
    if (FLoading) {
        // The old read stops after its current file; its result is not wanted.
        FWatcher.cancel();
        FWatcher.waitForFinished();
    }
    FFolder = folder;
    FDefinitions.clear();
    FDone = 0;
    FTotal = 0;
    FLoading = true;
    FWatcher.setFuture(QtConcurrent::run(Scan, folder));
    Q_EMIT ProgressChanged(0, 0);
}

void TLibraryCatalog::ScanFinished()
{
    if (!FLoading)
        return;
    const QFuture<std::vector<TTypeDefinition>> future = FWatcher.future();
    if (future.isCanceled() || future.resultCount() == 0)
        FDefinitions.clear();
    else
        FDefinitions = future.result();
    FLoading = false;
    FDone = FTotal = static_cast<int>(FDefinitions.size());
    Q_EMIT Loaded();
}

void TLibraryCatalog::WaitForLoad()
{
    if (!FLoading)
        return;
    FWatcher.waitForFinished();
    // The finished signal is queued to this thread; deliver it now.
    ScanFinished();
}
