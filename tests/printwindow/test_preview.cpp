// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "draw/recordcanvas.h"
#include "print/render.h"
#include "printwindow/pageview.h"
#include "printwindow/previewform.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// Operates the preview window with clicks, keys and the wheel and reads back the page index, the
// counter label, the page rectangle and the rendered bitmap. Most tests get their form from Open,
// which returns only after the window is active, so that keys sent afterwards arrive. Whether a
// page was drawn again is seen from the bitmap's cacheKey, which changes when the image is
// replaced. The two ShowPrintPreview tests use the modal entry instead, which blocks and therefore
// needs a timer queued beforehand to look at the window and close it.
class PreviewTest : public PrintWindowTest {
protected:
    std::unique_ptr<TPreviewForm> Open(const TPageList& pages)
    {
        auto f = std::make_unique<TPreviewForm>(pages, Prompts, Printers);
        f->show();
        f->activateWindow();
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this method
        // has to return the form.
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
        return f;
    }
    static QString Counter(const TPreviewForm& f) { return f.PageLabel()->text(); }
};

} // namespace

TEST_F(PreviewTest, WindowLayout)
{
    auto f = Open(Pages(2));
    EXPECT_EQ(f->windowTitle(), u"Druckvorschau – A4 quer"_s);
    EXPECT_EQ(f->size(), QSize(1200, 900));
    // The three arrays run in parallel, in the expected order from left to right.
    const QPushButton* buttons[] = {f->PrevButton(), f->NextButton(), f->PrintButton(),
                                    f->PngButton(),  f->PdfButton(),  f->CloseButton()};
    const QString texts[] = {u"◀ Zurück"_s,           u"Weiter ▶"_s,           u"Drucken…"_s,
                             u"Als PNG speichern…"_s, u"Als PDF speichern…"_s, u"Schließen"_s};
    const int widths[] = {90, 90, 100, 140, 140, 90};
    // Starting at -1 lets the first button sit at x 0 and still pass the strictly rising order.
    int lastX = -1;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buttons[i]->text(), texts[i]);
        EXPECT_EQ(buttons[i]->width(), widths[i]) << i;
        // The bar's margins of 6 above and below leave 32 of its 44.
        EXPECT_EQ(buttons[i]->y(), 6) << i;
        EXPECT_EQ(buttons[i]->height(), 32) << i;
        EXPECT_GT(buttons[i]->x(), lastX) << "tool bar order at " << i;
        // Each button must be reachable with the Tab key, not by mouse alone.
        EXPECT_NE(buttons[i]->focusPolicy() & Qt::TabFocus, 0) << i;
        lastX = buttons[i]->x();
    }
    // "Schließen" at the right end, the page panel below the 44-high bar.
    EXPECT_GT(f->CloseButton()->geometry().right(), f->width() - 20);
    EXPECT_EQ(f->View()->geometry().top(), 44);
    EXPECT_FALSE(f->View()->accessibleName().isEmpty());
    // The page is fitted with its aspect ratio and a margin of 16.
    const QRectF r = f->View()->PageRect();
    EXPECT_NEAR(r.width() / r.height(), 1754.0 / 1240.0, 0.01);
    // Neither margin may fall below 16, and the next line wants one of them to be just 16, that of
    // the tighter direction. In a panel of 1200 x 856 the height decides: 856 - 32 = 824 high
    // gives about 1166 wide, less than the 1168 available.
    EXPECT_TRUE(r.left() >= 16 - 0.5 && r.top() >= 16 - 0.5);
    EXPECT_TRUE(qAbs(r.left() - 16) < 0.5 || qAbs(r.top() - 16) < 0.5);
}

TEST_F(PreviewTest, OnePage)
{
    auto f = Open(Pages(1));
    EXPECT_EQ(Counter(*f), u"Seite 1 von 1"_s);
    EXPECT_FALSE(f->PrevButton()->isEnabled());
    EXPECT_FALSE(f->NextButton()->isEnabled());
    EXPECT_EQ(f->View()->Image().size(), QSize(1754, 1240));
    // The only page is numbered 1 of 1 in its footer.
    TRecordCanvas rc;
    // Text cannot be read from the form's bitmap, so the page is drawn again into a canvas that
    // records its texts, with the number and count the form reports. The footer is the last text
    // drawn.
    RenderPage(rc, LTRB(0, 0, 1754, 1240), {pgRack, S.Rack, 0}, f->Index() + 1, f->Count());
    EXPECT_TRUE(rc.Texts().last().startsWith(u"Seite 1 / 1   Gedruckt: "_s));
    // Keys at either end change nothing.
    const qint64 key = f->View()->Image().cacheKey();
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_PageDown, Qt::Key_PageUp})
        QTest::keyClick(f.get(), k);
    EXPECT_EQ(f->Index(), 0);
    EXPECT_EQ(f->View()->Image().cacheKey(), key);
}

TEST_F(PreviewTest, TurningPagesByButtonsAndKeys)
{
    auto f = Open(Pages(3));
    EXPECT_EQ(Counter(*f), u"Seite 1 von 3"_s);
    EXPECT_FALSE(f->PrevButton()->isEnabled());
    EXPECT_TRUE(f->NextButton()->isEnabled());

    // One action and the zero-based index expected after it.
    struct TStep {
        std::function<void()> Act;
        int Index;
    };
    // Keys go to the page view here and not to the window, so turning pages must also work while
    // the view has the focus.
    QWidget* focus = f->View();
    const TStep steps[] = {
        {[&] { QTest::mouseClick(f->NextButton(), Qt::LeftButton); }, 1},
        {[&] { QTest::keyClick(focus, Qt::Key_Right); }, 2},
        {[&] { QTest::keyClick(focus, Qt::Key_Right); }, 2}, // the last page stays
        {[&] { QTest::keyClick(focus, Qt::Key_PageDown); }, 2},
        {[&] { QTest::keyClick(focus, Qt::Key_PageUp); }, 1},
        {[&] { QTest::keyClick(focus, Qt::Key_Left); }, 0},
        {[&] { QTest::keyClick(focus, Qt::Key_Left); }, 0},
        {[&] { QTest::keyClick(focus, Qt::Key_PageDown); }, 1},
        {[&] { QTest::mouseClick(f->PrevButton(), Qt::LeftButton); }, 0},
    };
    int n = 0;
    // The steps build on each other: from page 0 the index runs 1, 2, 2, 2, 1, 0, 0, 1, 0.
    // Inserting or moving a step changes what the later ones must expect.
    for (const TStep& s : steps) {
        s.Act();
        EXPECT_EQ(f->Index(), s.Index) << "step " << n;
        EXPECT_EQ(Counter(*f), u"Seite %1 von 3"_s.arg(s.Index + 1)) << "step " << n;
        EXPECT_EQ(f->PrevButton()->isEnabled(), s.Index > 0) << "step " << n;
        EXPECT_EQ(f->NextButton()->isEnabled(), s.Index < 2) << "step " << n;
        EXPECT_EQ(f->View()->Image().size(), QSize(1754, 1240));
        ++n;
    }
}

TEST_F(PreviewTest, RightOnTheLastPageLeavesThePreviewUnchanged)
{
    auto f = Open(Pages(2));
    QTest::keyClick(f.get(), Qt::Key_Right);
    ASSERT_EQ(f->Index(), 1);
    // Taken after the first key press has reached the last page, since that press does render a
    // new bitmap.
    const qint64 key = f->View()->Image().cacheKey();
    QTest::keyClick(f.get(), Qt::Key_Right);
    EXPECT_EQ(f->Index(), 1);
    EXPECT_EQ(Counter(*f), u"Seite 2 von 2"_s);
    EXPECT_EQ(f->View()->Image().cacheKey(), key);
}

TEST_F(PreviewTest, EscapeAndCloseButtonCloseTheWindow)
{
    for (int how = 0; how < 2; ++how) {
        auto f = Open(Pages(1));
        if (how == 0)
            QTest::keyClick(f.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(f->CloseButton(), Qt::LeftButton);
        // The form is read after it was closed, so closing may only hide it; the unique_ptr still
        // owns it and deletes it at the end of the round.
        EXPECT_FALSE(f->isVisible()) << how;
    }
}

TEST_F(PreviewTest, ShowPrintPreviewWithoutPagesOnlySaysSo)
{
    // With no pages the call must come straight back. A modal window would hold the test here, as
    // no timer is queued to close it.
    ShowPrintPreview({}, Prompts, Printers);
    EXPECT_EQ(Prompts.Messages(),
              QStringList{u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl."_s});
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TPreviewForm*>(w), nullptr);
}

TEST_F(PreviewTest, ShowPrintPreviewIsModalAndShowsPageOne)
{
    const TPageList pages = Pages(3);
    QString seen;
    bool modal = false;
    // Queued before the call below, which does not return until the window closes; the timer fires
    // inside the window's own event loop.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        modal = f->isModal();
        seen = f->PageLabel()->text();
        // This ends the modal loop and lets ShowPrintPreview return.
        f->CloseButton()->click();
    });
    ShowPrintPreview(pages, Prompts, Printers);
    EXPECT_TRUE(modal);
    EXPECT_EQ(seen, u"Seite 1 von 3"_s);
    EXPECT_TRUE(Prompts.Calls.empty());
}

TEST_F(PreviewTest, ZoomAboutThePointerRendersSharperAndFitsAgain)
{
    auto f = Open(Pages(2));
    TPageView* v = f->View();
    const QRectF fit = v->PageRect();
    // A page point a quarter into the page stays under the pointer while zooming.
    const QPointF anchor(fit.left() + fit.width() * 0.25, fit.top() + fit.height() * 0.75);
    // An angle of 240 is two wheel notches of 120. With a factor of 1.25 per notch the zoom
    // becomes 1.25 * 1.25 = 1.5625, and Ctrl makes the wheel zoom.
    QWheelEvent wheel(anchor, v->viewport()->mapToGlobal(anchor), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &wheel);
    EXPECT_NEAR(v->Zoom(), 1.5625, 1e-9);
    const QRectF zoomed = v->PageRect();
    EXPECT_NEAR(zoomed.width(), fit.width() * 1.5625, 1);
    // The anchor was a quarter across the page before, so it must be a quarter across the larger
    // page too. The tolerance covers scroll positions in whole pixels.
    EXPECT_NEAR(zoomed.left() + zoomed.width() * 0.25, anchor.x(), 1.5);
    EXPECT_NEAR(zoomed.top() + zoomed.height() * 0.75, anchor.y(), 1.5);
    // The sharper bitmap follows once the wheel burst is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->Image().width() > 1754; }, 2000));
    // The bitmap gets the width the zoom needs, but not less than at fit and not more than the
    // export's 3508.
    EXPECT_EQ(v->Image().width(), std::clamp(v->NeededWidthPx(), 1754, 3508));

    // Ctrl++ further in (never wider than the export width), Ctrl+− out, Ctrl+0 back to fit.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(f.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), TPageView::kMaxZoom);
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->Image().width() == 3508; }, 3000));
    // One step back must start from the limit itself; if the surplus steps had been remembered,
    // the zoom would not drop to kMaxZoom / 1.25.
    QTest::keyClick(f.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(v->Zoom(), TPageView::kMaxZoom / 1.25, 1e-9);
    QTest::keyClick(f.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(v->Zoom(), 1.0);
    // The rectangle is awaited because it equals the first one only after the scroll bars have
    // given their space back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->PageRect() == fit; }, 1000)); // scroll bars gone
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->Image().width() == 1754; }, 2000));
    // Turning the page keeps the zoom only as long as the user wants it: here at fit.
    QTest::keyClick(f.get(), Qt::Key_Right);
    EXPECT_EQ(v->Image().size(), QSize(1754, 1240));
}
