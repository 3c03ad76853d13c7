// SPDX-License-Identifier: GPL-3.0-or-later
#include "printwindow/exporting.h"

#include "draw/images.h"
#include "model/errors.h"
#include "print/render.h"
#include "prompts/prompts.h"
#include "storage/safefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Exports a page list as numbered PNG files or as one PDF file. The two saving functions at the
// end ask for a file name, put up a progress dialog, pass its callback to the writing functions
// and turn the returned TExportResult into a message. PNG pages are made one after another on the
// calling thread, or by worker threads that hand encoded pages over through a queue; in both cases
// the calling thread alone writes files and calls the progress callback. The pictures must be in
// the snapshot before the workers start.
QByteArray RenderPng(const TPageList& pages, int index)
{
    const int count = static_cast<int>(pages.size());
    return EncodePng(
        RenderPageBitmap(pages[static_cast<size_t>(index)], index + 1, count, kPngExportWidthPx));
}

QString EncodeError(int no)
{
    return u"Seite %1 konnte nicht als PNG-Bild erzeugt werden (zu wenig Speicher?)."_s.arg(no);
}

// Writes one encoded page; false with Error set when it cannot.
bool WritePage(const QString& base, int index, int count, const QByteArray& png, QString& error)
{
    // An empty array is how EncodePng reports failure, also for a bitmap that could not be
    // allocated. Workers pass it on like a page, so the failure becomes an error text here, on the
    // writing thread, and no file is made.
    if (png.isEmpty()) {
        error = EncodeError(index + 1);
        return false;
    }
    try {
        WriteFileAtomically(PngPageFileName(base, index + 1, count), png);
    } catch (const TError& e) {
        error = e.Message();
        return false;
    }
    return true;
}

TExportResult WriteSequential(const TPageList& pages, const QString& base,
                              const TExportProgress& progress)
{
    TExportResult res;
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        // Asked before the page is rendered, so a cancel leaves no half-done work. For three pages
        // the calls carry 0, 1 and 2, and the one after the loop carries 3.
        if (progress && !progress(res.Written)) {
            res.Cancelled = true;
            break;
        }
        if (!WritePage(base, i, count, RenderPng(pages, i), res.Error))
            break;
        ++res.Written;
    }
    // Brings the progress to the full count. The answer is ignored, as there is nothing left to
    // stop.
    if (res.Error.isEmpty() && !res.Cancelled && progress)
        progress(res.Written);
    return res;
}

// Workers render and encode pages in index order; this thread writes each file as soon as it is
// done, so a slow disk and the encoders overlap and the first failure stops everybody.
TExportResult WriteParallel(const TPageList& pages, const QString& base, int workers,
                            const TImageSnapshot& snapshot, const TExportProgress& progress)
{
    const int count = static_cast<int>(pages.size());
    std::mutex mutex;
    std::condition_variable ready;
    // Encoded pages with their list index, in the order they were finished, not in page order.
    // Guarded by mutex while workers run.
    std::deque<std::pair<int, QByteArray>> done;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        // The threads use this function's locals by reference, so each must be joined before the
        // function returns.
        threads.emplace_back([&] {
            const TImageSnapshotScope images(snapshot);
            for (;;) {
                if (stop.load())
                    return;
                // Claims the next index for this worker alone. Indices go out without gaps, and a
                // claimed page is finished even when stop is set meanwhile; saving the rest after
                // a cancel relies on both. Each worker may push next past count by one, which is
                // harmless.
                const int i = next.fetch_add(1);
                if (i >= count)
                    return;
                QByteArray png = RenderPng(pages, i);
                // Locked only now, so that rendering and encoding run side by side and just the
                // hand-over is serialised.
                const std::lock_guard lock(mutex);
                done.emplace_back(i, std::move(png));
                ready.notify_one();
            }
        });
    }

    TExportResult res;
    while (res.Written < count) {
        std::pair<int, QByteArray> page{-1, {}};
        {
            std::unique_lock lock(mutex);
            // The time limit keeps the progress callback running, and with it the dialog's cancel
            // button, while no page is ready. After a timeout page.first stays -1 and nothing is
            // written in this round.
            ready.wait_for(lock, std::chrono::milliseconds(50), [&] { return !done.empty(); });
            if (!done.empty()) {
                // Moved out under the lock and written after it is released, so a slow disk does
                // not block workers that want to hand over a page.
                page = std::move(done.front());
                done.pop_front();
            }
        }
        if (page.first >= 0) {
            if (!WritePage(base, page.first, count, page.second, res.Error))
                break;
            ++res.Written;
        }
        // A cancel that arrives with the last file is ignored: with 5 of 5 written the export
        // counts as complete.
        if (progress && !progress(res.Written) && res.Written < count) {
            res.Cancelled = true;
            break;
        }
    }
    // Must come before the joins, otherwise the workers would go on to render all remaining pages.
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // A cancel still saves the pages that were in work, so the files stay numbered from 1
    // without gaps.
    if (res.Cancelled) {
        // No lock is needed after the joins. Lowest page first, so that a write error in this loop
        // leaves out the higher numbers: with pages 6, 4 and 5 waiting, a failure at 5 still
        // leaves 4 saved.
        std::sort(done.begin(), done.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, png] : done) {
            if (!WritePage(base, index, count, png, res.Error))
                break;
            ++res.Written;
        }
    }
    return res;
}

QString SavedText(int written)
{
    return u"%1 Seite(n) gespeichert."_s.arg(written);
}

// A progress dialog for exports of more than one page; the callback keeps the window alive.
class TExportProgressDialog {
public:
    TExportProgressDialog(int count, const QString& label, QWidget* parent)
    {
        // Without a dialog the callback always answers true, so a single-page export cannot be
        // cancelled.
        if (count < 2)
            return;
        FDialog = std::make_unique<QProgressDialog>(label, u"Abbrechen"_s, 0, count, parent);
        FDialog->setWindowTitle(u"Speichern"_s);
        FDialog->setWindowModality(Qt::WindowModal);
        FDialog->setMinimumDuration(0);
        // Reaching the maximum would otherwise reset and hide the dialog; it stays up until
        // Close().
        FDialog->setAutoClose(false);
        FDialog->setAutoReset(false);
        FDialog->setValue(0);
    }
    TExportProgress Callback()
    {
        // Captures this, so the object has to outlive the export that uses the callback.
        return [this](int written) {
            if (!FDialog)
                return true;
            FDialog->setValue(written);
            // Lets the click on the cancel button arrive, since the export keeps this thread busy.
            // It also serves calls in which the count has not changed.
            QCoreApplication::processEvents();
            return !FDialog->wasCanceled();
        };
    }
    void Close()
    {
        if (FDialog)
            FDialog->close();
    }

private:
    std::unique_ptr<QProgressDialog> FDialog;
};

// The error is tested first because both can be set: a cancelled parallel export still writes its
// finished pages and may fail there. The three-string arg() replaces all places in one pass, so a
// "%2" inside the error text, say from a file name, is left alone.
void Report(const TExportResult& res, int count, TPrompts& prompts)
{
    if (!res.Error.isEmpty())
        prompts.ShowMessage(u"Fehler beim Speichern:\n%1\n\n%2 von %3 Seite(n) gespeichert."_s.arg(
            res.Error, QString::number(res.Written), QString::number(count)));
    else if (res.Cancelled)
        prompts.ShowMessage(
            u"Abgebrochen: %1 von %2 Seite(n) gespeichert."_s.arg(res.Written).arg(count));
    else
        prompts.ShowMessage(SavedText(res.Written));
}

} // namespace

void SnapshotImages(const TPageList& pages, TImageSnapshot& snapshot)
{
    // Has to cover what RenderPage draws for each kind, with the same pairing of Kind and the type
    // Node is cast to. A rack page needs the device types of all its panels, a panel page just its
    // own.
    for (const TPageDef& page : pages) {
        switch (page.Kind) {
        case pgRack:
            for (TPatchPanel* p : static_cast<const TRack*>(page.Node)->SortedPanels())
                snapshot.AddType(p->DeviceType());
            break;
        case pgPanel:
            snapshot.AddType(static_cast<const TPatchPanel*>(page.Node)->DeviceType());
            break;
        case pgFloor: snapshot.AddFloor(static_cast<TFloor*>(page.Node)); break;
        }
    }
}

TExportResult WritePngPages(const TPageList& pages, const QString& base, int workers,
                            const TExportProgress& progress)
{
    const int count = static_cast<int>(pages.size());
    if (workers <= 0)
        workers = QThread::idealThreadCount();
    // More threads than pages would find no work: 8 cores and 3 pages give 3 workers. The inner
    // max keeps the upper bound at 1 for an empty list, because std::clamp needs a range that is
    // not reversed.
    workers = std::clamp(workers, 1, std::max(count, 1));
    if (workers == 1)
        return WriteSequential(pages, base, progress);
    TImageSnapshot snapshot;
    // Runs on the calling thread before any worker exists; the workers then only read the
    // snapshot.
    SnapshotImages(pages, snapshot);
    return WriteParallel(pages, base, workers, snapshot, progress);
}

TExportResult WritePdfPages(const TPageList& pages, const QString& fileName,
                            const TExportProgress& progress)
{
    TExportResult res;
    QByteArray pdf;
    try {
        pdf = RenderPagesPdf(pages, progress);
    } catch (const TError& e) {
        res.Error = e.Message();
        return res;
    }
    // Null means cancelled, as failures arrive as TError. The document is built in memory and
    // written in one go, so up to here no file has been touched.
    if (pdf.isNull()) {
        res.Cancelled = true;
        return res;
    }
    try {
        WriteFileAtomically(fileName, pdf);
    } catch (const TError& e) {
        res.Error = e.Message();
        return res;
    }
    // All or nothing: Written stays 0 on a cancel or an error, whatever the progress calls have
    // counted.
    res.Written = static_cast<int>(pages.size());
    return res;
}

void SavePagesAsPng(const TPageList& pages, TPrompts& prompts, QWidget* parent)
{
    QString fileName;
    if (!prompts.SaveFile(u"Als PNG speichern"_s, u"PNG-Bild (*.png)|*.png"_s, u"png"_s,
                          u"Patchpanel.png"_s, fileName))
        return;
    const QFileInfo fi(fileName);
    QString base = fileName;
    // Removes the last suffix with its dot, since PngPageFileName adds its own: "plan.v2.png"
    // loses 4 characters and becomes "plan.v2", which gives "plan.v2_01.png" and so on for several
    // pages.
    if (!fi.suffix().isEmpty())
        base.chop(fi.suffix().size() + 1);
    const int count = static_cast<int>(pages.size());
    TExportProgressDialog dialog(count, u"Seiten werden als PNG gespeichert …"_s, parent);
    const TExportResult res = WritePngPages(pages, base, 0, dialog.Callback());
    // Closed before the report, so that the message does not compete with a window-modal dialog.
    dialog.Close();
    Report(res, count, prompts);
}

void SavePagesAsPdf(const TPageList& pages, TPrompts& prompts, QWidget* parent)
{
    QString fileName;
    if (!prompts.SaveFile(u"Als PDF speichern"_s, u"PDF-Dokument (*.pdf)|*.pdf"_s, u"pdf"_s,
                          u"Patchpanel.pdf"_s, fileName))
        return;
    const int count = static_cast<int>(pages.size());
    TExportProgressDialog dialog(count, u"Seiten werden als PDF gespeichert …"_s, parent);
    const TExportResult res = WritePdfPages(pages, fileName, dialog.Callback());
    dialog.Close();
    if (res.Cancelled)
        prompts.ShowMessage(u"Abgebrochen: die PDF-Datei wurde nicht gespeichert."_s);
    else if (!res.Error.isEmpty())
        prompts.ShowMessage(u"Fehler beim Speichern:\n"_s + res.Error);
    else
        prompts.ShowMessage(SavedText(res.Written));
}
