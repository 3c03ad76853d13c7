// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "model/errors.h"
#include "printwindow/previewform.h"

#include <QFileInfo>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Prints page lists through a scripted printer that writes a PDF file, then checks the sheets in
// that file and the messages shown. Printers.Installed and DialogAnswer set the situation, and
// DialogCalls tells whether the print dialog was asked. Missing pages, a missing printer and a
// cancelled dialog must leave no file behind. PrintPages throws when the document cannot be begun,
// and the preview turns that into a message.
class PrintingTest : public PrintWindowTest {};

// A4 landscape in PDF points.
bool IsA4Landscape(const QRectF& box)
{
    // A4 is 297 x 210 mm, in points 297 / 25.4 * 72 = 841.9 and 595.3. The tolerance admits sizes
    // rounded to whole points, such as 842 x 595.
    return qAbs(box.width() - 841.9) < 1.5 && qAbs(box.height() - 595.3) < 1.5;
}

} // namespace

TEST_F(PrintingTest, OneLandscapeSheetPerPageInOneJob)
{
    for (const int n : {1, 3}) {
        SCOPED_TRACE(n);
        TSiteFixture site;
        // Each round starts from a fresh site. The one before moves into the local and is
        // destroyed at the end of the round, so the pages have to be built after the swap.
        std::swap(S, site);
        Printers.DialogCalls = 0;
        // Otherwise the PDF of the first round could be taken for the result of the second.
        QFile::remove(Printers.File);
        PrintPages(Pages(n), true, Prompts, Printers);
        EXPECT_EQ(Printers.DialogCalls, 1);
        const QByteArray pdf = ReadAll(Printers.File);
        const std::vector<QRectF> boxes = PdfPageBoxes(pdf);
        // The sheets are counted in a single file, so n boxes also mean that the pages were not
        // split into several jobs.
        ASSERT_EQ(static_cast<int>(boxes.size()), n);
        for (const QRectF& b : boxes)
            EXPECT_TRUE(IsA4Landscape(b)) << b.width() << " x " << b.height();
        EXPECT_EQ(PdfTitle(pdf), u"Rangiro"_s);
        EXPECT_TRUE(Prompts.Calls.empty());
    }
}

TEST_F(PrintingTest, WithoutDialogPrintsAtOnce)
{
    PrintPages(Pages(2), false, Prompts, Printers);
    EXPECT_EQ(Printers.DialogCalls, 0);
    EXPECT_EQ(PdfPageBoxes(ReadAll(Printers.File)).size(), 2u);
}

TEST_F(PrintingTest, CancelledDialogPrintsNothing)
{
    Printers.DialogAnswer = false;
    PrintPages(Pages(2), true, Prompts, Printers);
    EXPECT_EQ(Printers.DialogCalls, 1);
    EXPECT_FALSE(QFileInfo::exists(Printers.File));
    EXPECT_TRUE(Prompts.Calls.empty());
}

TEST_F(PrintingTest, NoPrinterAndNoPagesOnlySaySo)
{
    // The last case lacks both pages and printer and expects the message about the pages, so that
    // check comes first.
    struct TCase {
        bool Installed;
        int Pages;
        const char16_t* Message;
    };
    const TCase cases[] = {
        {false, 2, u"Es ist kein Drucker installiert."},
        {true, 0, u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl."},
        {false, 0, u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl."},
    };
    for (const TCase& c : cases) {
        Prompts.ClearCalls();
        Printers.Installed = c.Installed;
        Printers.DialogCalls = 0;
        // Pages is only tested for zero here; the 2 is not a requested number of pages.
        const TPageList pages = c.Pages ? BuildPageList(S.Rack, true) : TPageList{};
        PrintPages(pages, true, Prompts, Printers);
        EXPECT_EQ(Prompts.Messages(), QStringList{QString::fromUtf16(c.Message)});
        // Both checks come before the dialog, so the user is not asked about a job that cannot
        // run.
        EXPECT_EQ(Printers.DialogCalls, 0);
        EXPECT_FALSE(QFileInfo::exists(Printers.File));
    }
}

TEST_F(PrintingTest, PrinterThatCannotStartRaisesAndThePreviewReportsIt)
{
    // A PDF printer into a folder that does not exist cannot begin the document.
    Printers.File = Path(u"fehlt/druck.pdf"_s);
    EXPECT_THROW(PrintPages(Pages(2), false, Prompts, Printers), TError);

    // Printers.File still points into the missing folder. The same failure that was thrown above
    // must not leave the click handler.
    TPreviewForm f(BuildPageList(S.Rack, true), Prompts, Printers);
    f.PrintButton()->click();
    ASSERT_EQ(Prompts.Messages().size(), 1);
    EXPECT_TRUE(Prompts.Messages()[0].startsWith(u"Fehler beim Drucken: "_s))
        << Prompts.Messages()[0].toStdString();
}

TEST_F(PrintingTest, PreviewPrintButtonPrintsAllPages)
{
    TPreviewForm f(Pages(3), Prompts, Printers);
    // Turning to page 2 first shows that printing starts at page one whatever page is on view.
    f.NextButton()->click();
    f.PrintButton()->click();
    EXPECT_EQ(Printers.DialogCalls, 1);
    EXPECT_EQ(PdfPageBoxes(ReadAll(Printers.File)).size(), 3u);
}
