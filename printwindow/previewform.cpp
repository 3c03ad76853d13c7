// SPDX-License-Identifier: GPL-3.0-or-later
#include "printwindow/previewform.h"

#include "model/errors.h"
#include "print/render.h"
#include "printwindow/exporting.h"
#include "printwindow/pageview.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// Builds the preview window and keeps one page of the list on show. Turning a page changes FIndex
// and goes through ShowCurrentPage; zooming goes through a short timer. Both end in RenderSharp,
// which makes the bitmap for the view unless the view already has that page at the wanted width.
// Printing and saving are passed the whole list, not just the page on show. The window holds
// references to the prompts and the printer access, which must outlive it.
TPreviewForm::TPreviewForm(const TPageList& pages, TPrompts& prompts, TPrinterAccess& printers,
                           QWidget* parent)
    : QDialog(parent), FPages(pages), FPrompts(prompts), FPrinters(printers)
{
    setWindowTitle(u"Druckvorschau – A4 quer"_s);
    resize(1200, 900);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* toolBar = new QWidget(this);
    toolBar->setFixedHeight(44);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(0, 6, 4, 6);
    bar->setSpacing(0);
    FBtnPrev = AddButton(bar, u"◀ Zurück"_s, 90, 4);
    FBtnNext = AddButton(bar, u"Weiter ▶"_s, 90, 4);
    bar->addSpacing(12);
    FLblPage = new QLabel(toolBar);
    FLblPage->setFixedWidth(130);
    FLblPage->setAlignment(Qt::AlignCenter);
    bar->addWidget(FLblPage);
    FBtnPrint = AddButton(bar, u"Drucken…"_s, 100, 20);
    FBtnPng = AddButton(bar, u"Als PNG speichern…"_s, 140, 4);
    FBtnPdf = AddButton(bar, u"Als PDF speichern…"_s, 140, 4);
    bar->addStretch(1);
    FBtnClose = AddButton(bar, u"Schließen"_s, 90, 4);
    outer->addWidget(toolBar);

    FImage = new TPageView(this);
    FImage->setAccessibleName(u"Seitenansicht"_s);
    outer->addWidget(FImage, 1);

    connect(FBtnPrev, &QPushButton::clicked, this, &TPreviewForm::GoPrev);
    connect(FBtnNext, &QPushButton::clicked, this, &TPreviewForm::GoNext);
    connect(FBtnPrint, &QPushButton::clicked, this, &TPreviewForm::PrintClick);
    connect(FBtnPng, &QPushButton::clicked, this,
            [this] { SavePagesAsPng(FPages, FPrompts, this); });
    connect(FBtnPdf, &QPushButton::clicked, this,
            [this] { SavePagesAsPdf(FPages, FPrompts, this); });
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Window-wide keys, so that they work whichever control has the focus.
    AddKeys({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Left)}, [this] { GoPrev(); });
    // Window shortcuts come before the view's own key handling, so Left, Right and the page keys
    // turn pages even when the zoomed page could be scrolled.
    AddKeys({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Right)}, [this] { GoNext(); });
    // Ctrl+= is added because on many keyboards the plus sign needs Shift on that key.
    AddKeys({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            [this] { FImage->ZoomBy(1, FImage->KeyboardAnchor()); });
    AddKeys({QKeySequence::ZoomOut}, [this] { FImage->ZoomBy(-1, FImage->KeyboardAnchor()); });
    AddKeys({QKeySequence(Qt::CTRL | Qt::Key_0)},
            [this] { FImage->SetZoom(1, FImage->KeyboardAnchor()); });

    // Wheel steps come in bursts: render the sharper bitmap once the burst is over.
    connect(FImage, &TPageView::ZoomChanged, this, [this] {
        // The first signal starts the timer and later ones join it without restarting it. In a
        // long burst there is thus one rendering about every 60 ms at most, each with the zoom in
        // force when the timer fires.
        if (FRenderQueued)
            return;
        FRenderQueued = true;
        // With this as context the call is dropped if the window is destroyed first.
        QTimer::singleShot(60, this, [this] {
            // Cleared before rendering, so that a zoom change from here on queues a new run.
            FRenderQueued = false;
            RenderSharp();
        });
    });

    FImage->setFocus();
    // Comes last, as it needs the view, the label and the buttons.
    ShowCurrentPage();
}

QPushButton* TPreviewForm::AddButton(QHBoxLayout* bar, const QString& text, int width, int margin)
{
    // The margin is the gap to the left of the button only.
    bar->addSpacing(margin);
    auto* b = new QPushButton(text, bar->parentWidget());
    b->setFixedWidth(width);
    // As high as the bar's layout leaves between its margins, not the style's button height.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // In a dialog, push buttons are auto-default, and Enter would press one of them.
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

QAction* TPreviewForm::AddKeys(const QList<QKeySequence>& keys, const std::function<void()>& run)
{
    auto* a = new QAction(this);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, run);
    // A shortcut works only once its action belongs to a widget; being a child object of the
    // window is not enough.
    addAction(a);
    return a;
}

void TPreviewForm::GoPrev()
{
    // The keys stay active when the button is disabled, so the limit is checked here as well.
    if (FIndex <= 0)
        return;
    --FIndex;
    ShowCurrentPage();
}

void TPreviewForm::GoNext()
{
    // Also holds for an empty list, where Count() - 1 is -1.
    if (FIndex >= Count() - 1)
        return;
    ++FIndex;
    ShowCurrentPage();
}

void TPreviewForm::ShowCurrentPage()
{
    RenderSharp();
    FLblPage->setText(u"Seite %1 von %2"_s.arg(FIndex + 1).arg(Count()));
    FBtnPrev->setEnabled(FIndex > 0);
    FBtnNext->setEnabled(FIndex < Count() - 1);
}

// While zoomed, a need of 1200 px still gives 1754, 2600 gives 2600, and 5000 is cut to 3508,
// beyond which the view enlarges the bitmap.
void TPreviewForm::RenderSharp()
{
    if (FPages.empty())
        return;
    // At fit the preview width; zoomed as wide as the screen shows it, up to the export width.
    const int width = FImage->Zoom() > 1
                          ? std::clamp(FImage->NeededWidthPx(), kPreviewWidthPx, kPngExportWidthPx)
                          : kPreviewWidthPx;
    // Width alone would not do, since two pages at fit are equally wide. A bitmap that could not
    // be made has width 0 and never matches, so the next call tries again.
    if (width == FImage->Image().width() && FShownIndex == FIndex)
        return;
    FImage->SetImage(
        RenderPageBitmap(FPages[static_cast<size_t>(FIndex)], FIndex + 1, Count(), width));
    FShownIndex = FIndex;
}

void TPreviewForm::PrintClick()
{
    // Exceptions must not leave a slot, as Qt's event loop does not support that; they end in a
    // message and the preview stays open.
    try {
        PrintPages(FPages, true, FPrompts, FPrinters, this);
    } catch (const std::exception& e) {
        // TError brings its text as a QString; from other exceptions there is just what(), read in
        // the local 8-bit encoding.
        const auto* te = dynamic_cast<const TError*>(&e);
        FPrompts.ShowMessage(u"Fehler beim Drucken: "_s +
                             (te ? te->Message() : QString::fromLocal8Bit(e.what())));
    }
}

void ShowPrintPreview(const TPageList& pages, TPrompts& prompts, TPrinterAccess& printers,
                      QWidget* parent)
{
    // Checked before the window is built, so the preview opens only with at least one page.
    if (pages.empty()) {
        prompts.ShowMessage(QString::fromUtf16(kNoPrintablePages));
        return;
    }
    TPreviewForm form(pages, prompts, printers, parent);
    // Blocks until the window is closed, which keeps the caller's references valid for as long as
    // the form uses them.
    form.exec();
}
