// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "print/pagelist.h"

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class TPageView;
class TPrinterAccess;
class TPrompts;

// The modal print preview: one page at a time, page turning by buttons and keys, zoom, and the
// commands that print the pages or save them as PNG files or one PDF file. Keeps its own copy
// of the page list; the tree must not change while it is open.
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    TPreviewForm(const TPageList& pages, TPrompts& prompts, TPrinterAccess& printers,
                 QWidget* parent = nullptr);

    int Index() const { return FIndex; }
    int Count() const { return static_cast<int>(FPages.size()); }
    TPageView* View() const { return FImage; }
    QLabel* PageLabel() const { return FLblPage; }
    QPushButton* PrevButton() const { return FBtnPrev; }
    QPushButton* NextButton() const { return FBtnNext; }
    QPushButton* PrintButton() const { return FBtnPrint; }
    QPushButton* PngButton() const { return FBtnPng; }
    QPushButton* PdfButton() const { return FBtnPdf; }
    QPushButton* CloseButton() const { return FBtnClose; }

    void GoPrev();
    void GoNext();
    // Renders page FIndex at the width the zoom needs (1754 px at fit) and updates the counter
    // and the buttons.
    void ShowCurrentPage();

private:
    QPushButton* AddButton(class QHBoxLayout* bar, const QString& text, int width, int margin);
    QAction* AddKeys(const QList<QKeySequence>& keys, const std::function<void()>& run);
    void RenderSharp();
    void PrintClick();

    TPageList FPages;
    int FIndex = 0;
    TPrompts& FPrompts;
    TPrinterAccess& FPrinters;
    TPageView* FImage = nullptr;
    QLabel* FLblPage = nullptr;
    QPushButton* FBtnPrev = nullptr;
    QPushButton* FBtnNext = nullptr;
    QPushButton* FBtnPrint = nullptr;
    QPushButton* FBtnPng = nullptr;
    QPushButton* FBtnPdf = nullptr;
    QPushButton* FBtnClose = nullptr;
    int FShownIndex = -1; // the page the view's bitmap shows
    bool FRenderQueued = false;
};

// The empty-list message, or the preview window shown modally until it closes.
void ShowPrintPreview(const TPageList& pages, TPrompts& prompts, TPrinterAccess& printers,
                      QWidget* parent = nullptr);
