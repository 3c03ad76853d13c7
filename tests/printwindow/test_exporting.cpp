// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "print/render.h"
#include "printwindow/exporting.h"
#include "printwindow/previewform.h"
#include "storage/safefile.h"

#include <QApplication>
#include <QImageReader>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the PNG and PDF export, from the page list and from the preview's buttons, and judges it by
// the prompts it raised and the files it left in the fixture's folder. A file name is queued in
// Prompts.FileAnswers before the export that asks for it, and an empty one plays the cancelled
// dialog. The outcome is then read from Prompts.Messages(), Files() and the sizes of the pictures.
// Several tests export more than once on the same fixture, so they clear the recorded calls
// between rounds. The file fault armed in the last test lives outside the fixture and has to be
// disarmed by the test itself.
class ExportTest : public PrintWindowTest {
protected:
    QSize PngSize(const QString& name) const { return QImageReader(Path(name)).size(); }
};

} // namespace

TEST_F(ExportTest, OnePageIsBasePng)
{
    // The answer has to be in the queue before the export starts, because the save dialog is asked
    // from inside SavePagesAsPng.
    Prompts.FileAnswers.push_back(Path(u"Schrank.png"_s));
    SavePagesAsPng(Pages(1), Prompts);
    // Two calls are the save dialog and the closing message. ASSERT stops here on an empty list,
    // as the next lines index into it.
    ASSERT_EQ(Prompts.Calls.size(), 2u);
    EXPECT_EQ(Prompts.Calls[0].Kind, TPromptCall::SaveFile);
    // The scripted prompts join filter, default extension and proposed name.
    EXPECT_EQ(Prompts.Calls[0].Extra, u"PNG-Bild (*.png)|*.png|png|Patchpanel.png"_s);
    // A single page keeps the chosen name as it is. Only with several pages is a number added, as
    // in plan_01.png.
    EXPECT_EQ(Files(), QStringList{u"Schrank.png"_s});
    // Twice the 1754 x 1240 of the bitmap the preview shows at fit.
    EXPECT_EQ(PngSize(u"Schrank.png"_s), QSize(3508, 2480));
    EXPECT_EQ(Prompts.Messages(), QStringList{u"1 Seite(n) gespeichert."_s});
}

TEST_F(ExportTest, ThreePagesFromThePreviewReplaceOldFiles)
{
    // The old file holds three bytes of text. If the export left it in place, its picture size
    // would be invalid and the size check below would fail.
    QFile old(Path(u"plan_02.png"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    TPreviewForm f(Pages(3), Prompts, Printers);
    Prompts.FileAnswers.push_back(Path(u"plan.png"_s));
    f.PngButton()->click();
    // The lists must match exactly, so a leftover plan.png without a number would fail here as
    // well.
    EXPECT_EQ(Files(), (QStringList{u"plan_01.png"_s, u"plan_02.png"_s, u"plan_03.png"_s}));
    for (const QString& name : Files())
        EXPECT_EQ(PngSize(name), QSize(3508, 2480)) << name.toStdString();
    EXPECT_EQ(Prompts.Messages(), QStringList{u"3 Seite(n) gespeichert."_s});
}

TEST_F(ExportTest, CancelledSaveDialogWritesNothing)
{
    const TPageList pages = Pages(2);
    // A null name is what the file prompt gives back on cancel. Each of the two exports gets one
    // of its own.
    Prompts.FileAnswers.push_back(QString());
    SavePagesAsPng(pages, Prompts);
    Prompts.FileAnswers.push_back(QString());
    SavePagesAsPdf(pages, Prompts);
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(Prompts.Messages().isEmpty());
}

TEST_F(ExportTest, ParallelFilesEqualSequentialFiles)
{
    const TPageList pages = Pages(3);
    // A page with a device picture, decoded by the export before the workers start.
    TDeviceType* t = AddImageType(EncodedImage(400, 40, 0xFF3060A0));
    // The cast is unchecked, so the second page has to belong to a patch panel. The type is set
    // before both runs so that they draw the same picture.
    static_cast<TPatchPanel*>(pages[1].Node)->TypeId = t->Id;
    // Both runs use the same base name s, so each needs its own folder; otherwise the second would
    // overwrite the first and the comparison would read one file twice.
    QDir().mkpath(Path(u"seq"_s));
    QDir().mkpath(Path(u"par"_s));
    // The two calls differ only in the target and in the last argument, 1 for the sequential run
    // and 2 for the parallel one.
    const TExportResult seq = WritePngPages(pages, Path(u"seq/s"_s), 1);
    const TExportResult par = WritePngPages(pages, Path(u"par/s"_s), 2);
    EXPECT_EQ(seq.Written, 3);
    EXPECT_EQ(par.Written, 3);
    EXPECT_TRUE(seq.Error.isEmpty() && par.Error.isEmpty());
    // Everything above the footer, whose time of printing may differ by a minute.
    const QRect above(0, 0, 3508, 2370);
    for (int no = 1; no <= 3; ++no) {
        const QImage a(PngPageFileName(Path(u"seq/s"_s), no, 3));
        const QImage b(PngPageFileName(Path(u"par/s"_s), no, 3));
        // Two pictures that failed to load would be null and compare equal, so the size is
        // asserted before the pixels are compared.
        ASSERT_EQ(a.size(), QSize(3508, 2480));
        // QImage compares unequal when the formats differ. Converting both crops to RGB32 leaves
        // the visible colours as the only thing compared.
        EXPECT_EQ(a.copy(above).convertToFormat(QImage::Format_RGB32),
                  b.copy(above).convertToFormat(QImage::Format_RGB32))
            << no;
    }
}

TEST_F(ExportTest, PdfFromThePreview)
{
    // The form is not shown: click() works on a hidden button and returns after the export, so the
    // file can be read right away.
    TPreviewForm f(Pages(3), Prompts, Printers);
    Prompts.FileAnswers.push_back(Path(u"Schrank.pdf"_s));
    f.PdfButton()->click();
    ASSERT_FALSE(Prompts.Calls.empty());
    EXPECT_EQ(Prompts.Calls[0].Extra, u"PDF-Dokument (*.pdf)|*.pdf|pdf|Patchpanel.pdf"_s);
    const QByteArray pdf = ReadAll(Path(u"Schrank.pdf"_s));
    const std::vector<QRectF> boxes = PdfPageBoxes(pdf);
    ASSERT_EQ(boxes.size(), 3u);
    // Wider than high means the sheet is landscape; the exact size is not checked here.
    for (const QRectF& b : boxes)
        EXPECT_GT(b.width(), b.height());
    EXPECT_TRUE(pdf.contains("/Font")); // text stays text
    EXPECT_EQ(Prompts.Messages(), QStringList{u"3 Seite(n) gespeichert."_s});
}

TEST_F(ExportTest, CancelStopsAfterTheCurrentPageAndSaysHowManyWereWritten)
{
    // Pages render on one worker per core: with no more pages than cores all of them would be
    // done, and saved, by the time the first one is shown.
    const int count = std::max(12, 3 * QThread::idealThreadCount());
    const TPageList pages = Pages(count);
    for (const bool pdf : {false, true}) {
        SCOPED_TRACE(pdf);
        Prompts.ClearCalls();
        bool sawDialog = false;
        // Press "Abbrechen" as soon as the progress dialog shows the first saved page.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (d && d->isVisible() && d->value() >= 1 && !d->wasCanceled()) {
                    sawDialog = true;
                    EXPECT_EQ(d->maximum(), count);
                    for (auto* b : d->findChildren<QPushButton*>())
                        if (b->text() == u"Abbrechen"_s)
                            b->click();
                }
            }
        });
        poll.start();
        Prompts.FileAnswers.push_back(Path(pdf ? u"lang.pdf"_s : u"lang.png"_s));
        if (pdf)
            SavePagesAsPdf(pages, Prompts);
        else
            SavePagesAsPng(pages, Prompts);
        poll.stop();
        EXPECT_TRUE(sawDialog);
        ASSERT_EQ(Prompts.Messages().size(), 1);
        const QString msg = Prompts.Messages()[0];
        if (pdf) {
            EXPECT_EQ(msg, u"Abgebrochen: die PDF-Datei wurde nicht gespeichert."_s);
            EXPECT_FALSE(QFileInfo::exists(Path(u"lang.pdf"_s)));
        } else {
            const int written = static_cast<int>(Files().size());
            EXPECT_GE(written, 1);
            EXPECT_LT(written, count);
            EXPECT_EQ(msg,
                      u"Abgebrochen: %1 von %2 Seite(n) gespeichert."_s.arg(written).arg(count));
            // Only whole files, numbered from the start without gaps.
            for (int no = 1; no <= written; ++no)
                EXPECT_EQ(PngSize(QFileInfo(PngPageFileName(u"lang"_s, no, count)).fileName()),
                          QSize(3508, 2480));
            for (const QString& name : Files())
                QFile::remove(Path(name));
        }
    }
}

TEST_F(ExportTest, WriteFailureNamesTheFileAndStops)
{
    // A folder in the way of the second file. Pages are written as they are done, so the first
    // and the third may or may not be written before the failure: the message says how many.
    ASSERT_TRUE(QDir().mkpath(Path(u"plan_02.png/belegt"_s)));
    Prompts.FileAnswers.push_back(Path(u"plan.png"_s));
    SavePagesAsPng(Pages(3), Prompts);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    const QString msg = Prompts.Messages()[0];
    EXPECT_TRUE(msg.startsWith(u"Fehler beim Speichern:\n\"plan_02.png\" kann nicht gespeichert "
                               u"werden: "_s))
        << msg.toStdString();
    // QDir::Files leaves out the blocking folder plan_02.png, so the number is that of the pages
    // really saved, at most pages 1 and 3.
    const int written = static_cast<int>(QDir(Dir.path()).entryList(QDir::Files).size());
    EXPECT_LE(written, 2);
    EXPECT_TRUE(msg.endsWith(u"\n\n%1 von 3 Seite(n) gespeichert."_s.arg(written)))
        << msg.toStdString();

    // A PDF where a folder is in the way.
    Prompts.ClearCalls();
    ASSERT_TRUE(QDir().mkpath(Path(u"alles.pdf/belegt"_s)));
    Prompts.FileAnswers.push_back(Path(u"alles.pdf"_s));
    SavePagesAsPdf(BuildPageList(S.Rack, true), Prompts);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith(
        u"Fehler beim Speichern:\n\"alles.pdf\" kann nicht gespeichert werden: "_s));
}

TEST_F(ExportTest, ReadOnlyFolderGivesTheMessage)
{
    // The permission bits do not bind root, so the refusal this test needs would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = Path(u"nurlesen"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Read and execute let the export enter and list the folder, but without write no file can be
    // created in it.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    Prompts.FileAnswers.push_back(folder + u"/plan.png"_s);
    SavePagesAsPng(Pages(2), Prompts);
    // Permissions come back before the first ASSERT, since a failing one leaves the test at once
    // and the folder would stay read-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith(
        u"Fehler beim Speichern:\n\"plan_01.png\" kann nicht gespeichert werden: "_s))
        << Prompts.Messages()[0].toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// The same failure for every user, root included (who may write into read-only folders): the
// system refuses the file. The first file the export tries is refused, the message names it with
// the reason, and no other file is tried.
TEST_F(ExportTest, RefusedWriteNamesTheFileAndReasonAndStops)
{
    // The destructor runs on each way out of the test, a failed ASSERT included, so the fault
    // cannot reach a later test.
    struct TFaultGuard {
        ~TFaultGuard() { ArmFileFault(std::nullopt); }
    } guard;
    // EACCES is tried at both steps because it must give the same words whether opening or writing
    // is refused; ENOSPC shows that the reason follows the error code and not the step.
    const struct {
        TFileStep Step;
        int Error;
        QString Reason;
    } cases[] = {
        {TFileStep::Open, EACCES, u"Keine Berechtigung."_s},
        {TFileStep::Write, EACCES, u"Keine Berechtigung."_s},
        {TFileStep::Write, ENOSPC, u"Der Datenträger ist voll."_s},
    };
    const TPageList pages = Pages(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason.toStdString() + " at step " + std::to_string(int(c.Step)));
        Prompts.ClearCalls();
        // A fault is armed anew before each export. The count of open steps below is 1 in each
        // round, so it has to start again from here.
        ArmFileFault(TFileFault{c.Step, 1, c.Error});
        Prompts.FileAnswers.push_back(Path(u"plan.png"_s));
        SavePagesAsPng(pages, Prompts);
        ASSERT_EQ(Prompts.Messages().size(), 1);
        const QString msg = Prompts.Messages()[0];
        // Pages are written in the order they are done: the first may be any of them.
        static const QRegularExpression kName(u"\"(plan_0[123]\\.png)\""_s);
        // If the message names none of the three files, the capture is empty and the comparison of
        // the whole text fails.
        const QString name = kName.match(msg).captured(1);
        EXPECT_EQ(msg, u"Fehler beim Speichern:\n\"%1\" kann nicht gespeichert werden: %2\n\n"
                       u"0 von 3 Seite(n) gespeichert."_s.arg(name, c.Reason));
        // One open in total: the failing page was tried and no other page was begun after it.
        EXPECT_EQ(FileStepCount(TFileStep::Open), 1);
        // Also after a failed write, when the file had already been opened, no partial file may
        // remain.
        EXPECT_TRUE(Files().isEmpty()) << Files().join(u' ').toStdString();

        Prompts.ClearCalls();
        ArmFileFault(TFileFault{c.Step, 1, c.Error});
        Prompts.FileAnswers.push_back(Path(u"alles.pdf"_s));
        SavePagesAsPdf(pages, Prompts);
        // The PDF message has no line with a page count, unlike the PNG one, since there is no
        // partial result to report.
        EXPECT_EQ(Prompts.Messages(),
                  QStringList{u"Fehler beim Speichern:\n\"alles.pdf\" kann nicht gespeichert "
                              u"werden: %1"_s.arg(c.Reason)});
        EXPECT_TRUE(Files().isEmpty()) << Files().join(u' ').toStdString();
    }
}
