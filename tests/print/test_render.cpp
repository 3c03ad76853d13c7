// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/qtcanvas.h"
#include "draw/recordcanvas.h"
#include "print/render.h"
#include "../common/sitebuilder.h"

#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class RenderTest : public ::testing::Test {
protected:
    TSiteFixture S;
    // Members are initialised in the order of their declaration. P has to stay below S, because it
    // needs the rack that S creates.
    TPatchPanel* P = AddPanel(S.Rack, u"PP-01"_s, 40, 48, pkCopper, 2);

    void SetUp() override
    {
        S.Floor->SetPlan(EncodedImage(300, 200, 0xFFFFFFFF), u".png"_s);
        // The PDF test looks for this caption again in the extracted text.
        P->Port(0)->Caption = u"Empfang"_s;
        P->Port(0)->PlanFloor = S.Floor->Id;
        P->Port(0)->PlanX = 0.5f;
        P->Port(0)->PlanY = 0.5f;
    }
};

} // namespace

TEST_F(RenderTest, RenderPageDispatchesByKindWithPageNumber)
{
    const TPageList pages = BuildPageList(S.Site, true);
    // One page each for the floor, the rack and the device, whose 48 ports fit on a single page.
    // The titles below follow this order.
    ASSERT_EQ(pages.size(), 3u);
    const char16_t* titles[] = {u"Grundriss: EG", u"Netzwerkschrank: R1",
                                u"Patchpanel Kupfer (RJ45): PP-01"};
    for (int i = 0; i < 3; ++i) {
        TRecordCanvas rc;
        RenderPage(rc, LTRB(0, 0, 1754, 1240), pages[static_cast<size_t>(i)], i + 1, 3);
        EXPECT_NE(rc.FindText(QString::fromUtf16(titles[i])), nullptr) << i;
        // The footer is the last text drawn on a page. Only its beginning is compared, since the
        // time of printing follows.
        EXPECT_TRUE(rc.Texts().last().startsWith(u"Seite %1 / 3   Gedruckt: "_s.arg(i + 1)))
            << rc.Texts().last().toStdString();
    }
    // A continuation page of a device.
    auto big = AddPanel(S.Rack, u"P96"_s, 1, 96, pkCopper, 4);
    TRecordCanvas rc;
    // Subpage 1 is the second page of the device and adds "(Fortsetzung)" to the title. 7 and 9
    // are simply printed as given and need not match a list.
    RenderPage(rc, LTRB(0, 0, 297, 210), {pgPanel, big, 1}, 7, 9);
    EXPECT_NE(rc.FindText(u"Patchpanel Kupfer (RJ45): P96 (Fortsetzung)"_s), nullptr);
    EXPECT_TRUE(rc.Texts().last().startsWith(u"Seite 7 / 9"_s));
}

TEST_F(RenderTest, BitmapSizeFollowsTheWidth)
{
    const TPageDef page{pgRack, S.Rack, 0};
    // The height is the width × 210 / 297, rounded to the nearest pixel: 1754 gives 1240.2 and so
    // 1240, 100 gives 70.7 and so 71.
    const std::pair<int, int> cases[] = {{1754, 1240}, {3508, 2480}, {100, 71}, {297, 210}};
    for (const auto& [w, h] : cases) {
        const QImage img = RenderPageBitmap(page, 1, 1, w);
        EXPECT_EQ(img.size(), QSize(w, h)) << w;
    }
    const QImage img = RenderPageBitmap(page, 1, 1, 1754);
    EXPECT_EQ(img.pixel(3, 3), 0xFFFFFFFFu);
    // Pixels per millimetre, about 5.9. The point 220 mm from the left and 11 mm from the top is
    // pixel (1299, 64) and must have the dark blue, while (3, 3) above lies in the white margin.
    const double s = 1240.0 / 210;
    EXPECT_EQ(img.pixel(static_cast<int>(220 * s), static_cast<int>(11 * s)), 0xFF1F3B5Cu);
}

// Export bitmaps get memory of their own (mapped in large pages); the pixels must be the ones an
// ordinary image gets, and copies must not share changes.
TEST_F(RenderTest, ExportBitmapEqualsAPlainImage)
{
    const TPageList pages = BuildPageList(S.Site, true);
    ASSERT_EQ(pages.size(), 3u);
    // Everything above the footer, whose time of printing may differ by a minute.
    const QRect above(0, 0, kPngExportWidthPx, 2370);
    for (int i = 0; i < 3; ++i) {
        const QImage img =
            RenderPageBitmap(pages[static_cast<size_t>(i)], i + 1, 3, kPngExportWidthPx);
        ASSERT_EQ(img.size(), QSize(3508, 2480));
        ASSERT_EQ(img.format(), QImage::Format_RGB32);
        QImage plain(3508, 2480, QImage::Format_RGB32);
        plain.fill(Qt::white);
        {
            // The painter lives only in this block, so painting on the image has ended before it
            // is compared.
            QPainter painter(&plain);
            TQtCanvas canvas(painter);
            RenderPage(canvas, QRectF(0, 0, 3508, 2480), pages[static_cast<size_t>(i)], i + 1, 3);
        }
        EXPECT_TRUE(img.copy(above) == plain.copy(above)) << i;

        // Assigning a QImage only shares the pixels. The fill has to detach the copy first, so img
        // stays white and only changed turns black.
        QImage changed = img;
        changed.fill(Qt::black);
        EXPECT_EQ(img.pixel(3, 3), 0xFFFFFFFFu) << i;
        EXPECT_EQ(changed.pixel(3, 3), 0xFF000000u) << i;
    }
}

TEST(PngPageFileName, OneFileOrNumberedFiles)
{
    struct Case {
        int No, Count;
        const char16_t* Name;
    } cases[] = {{1, 1, u"/tmp/plan.png"},
                 {1, 3, u"/tmp/plan_01.png"},
                 {3, 3, u"/tmp/plan_03.png"},
                 {12, 12, u"/tmp/plan_12.png"},
                 {100, 120, u"/tmp/plan_100.png"}};
    for (const Case& c : cases)
        EXPECT_EQ(PngPageFileName(u"/tmp/plan"_s, c.No, c.Count), QString::fromUtf16(c.Name));
}

TEST_F(RenderTest, PngEncodingRoundTrips)
{
    const QImage img = RenderPageBitmap({pgFloor, S.Floor, 0}, 1, 1, 600);
    const QByteArray png = EncodePng(img);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_EQ(back.size(), img.size());
    // The page is 600 × 424 pixels, so this compares a point near its middle.
    EXPECT_EQ(back.pixel(300, 200), img.pixel(300, 200));
}

TEST_F(RenderTest, PdfHasOneLandscapePagePerListPageWithText)
{
    const TPageList pages = BuildPageList(S.Site, true);
    const QByteArray pdf = RenderPagesPdf(pages);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Latin-1 turns each byte into one character, so a pattern can search the binary file. The
    // (?!s) leaves out the /Pages node, which is the tree above the pages and not a page.
    const qsizetype pageObjects =
        QString::fromLatin1(pdf).count(QRegularExpression(u"/Type\\s*/Page(?!s)"_s));
    EXPECT_EQ(pageObjects, 3);
    // 297 × 210 mm are 841.89 × 595.28 pt, which Qt rounds to whole points. The pattern allows
    // them with or without decimals.
    EXPECT_EQ(QString::fromLatin1(pdf).count(
                  QRegularExpression(u"/MediaBox \\[0 0 842(\\.0+)? 595(\\.0+)?\\]"_s)),
              3)
        << "A4 landscape in points";
    EXPECT_TRUE(pdf.contains("/FontFile")) << "text set in an embedded font";

    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) not installed: text not extracted";
    QTemporaryDir dir;
    QFile f(dir.filePath(u"pages.pdf"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // Closing writes out what is still buffered, so pdftotext finds the whole file.
    f.close();
    QProcess proc;
    // The "-" as output file sends the text to standard output, where it is read below.
    proc.start(pdftotext, {u"-layout"_s, f.fileName(), u"-"_s});
    ASSERT_TRUE(proc.waitForFinished(30000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(proc.readAllStandardOutput());
    for (const QString& s :
         {u"Grundriss: EG"_s, u"Netzwerkschrank: R1"_s, u"Seite 1 / 3"_s, u"Seite 3 / 3"_s,
          u"Gegenstelle"_s, u"Empfang"_s, u"Rangiro – Werk / Halle 1 / EG"_s})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    // pdftotext ends each page with a form feed.
    EXPECT_EQ(text.count(u'\f'), 3) << "three pages";
}
