// SPDX-License-Identifier: GPL-3.0-or-later
#include "printwindow/printing.h"

#include "draw/qtcanvas.h"
#include "model/errors.h"
#include "print/render.h"
#include "prompts/prompts.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

// Turns a page list into one print job. PrintPages first answers an empty list or a missing
// printer with a message, then takes a QPrinter from TPrinterAccess, lets the dialog adjust it and
// draws page after page through a single QPainter. Up to that point it ends by returning; once
// painting is to begin, failures leave as exceptions.
const char16_t* const kNoPrintablePages =
    u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl.";
const char16_t* const kNoPrinterInstalled = u"Es ist kein Drucker installiert.";

bool TSystemPrinterAccess::HasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

std::unique_ptr<QPrinter> TSystemPrinterAccess::NewPrinter()
{
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

bool TSystemPrinterAccess::ExecDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    // Every page is printed once and in order; a range or copies would be silently ignored.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

TPrinterAccess& SystemPrinterAccess()
{
    static TSystemPrinterAccess access;
    return access;
}

void PrintPages(const TPageList& pages, bool withDialog, TPrompts& prompts,
                TPrinterAccess& printers, QWidget* parent)
{
    if (pages.empty()) {
        prompts.ShowMessage(QString::fromUtf16(kNoPrintablePages));
        return;
    }
    if (!printers.HasPrinter()) {
        prompts.ShowMessage(QString::fromUtf16(kNoPrinterInstalled));
        return;
    }
    std::unique_ptr<QPrinter> printer = printers.NewPrinter();
    // Set before the dialog as well, so that it opens with landscape chosen.
    printer->setPageOrientation(QPageLayout::Landscape);
    if (withDialog && !printers.ExecDialog(*printer, parent))
        return;
    // The dialog may have chosen another paper; the pages are always landscape.
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setDocName(u"Rangiro"_s);
    printer->setCreator(u"Rangiro"_s);

    // Declared after printer, so it is destroyed first, while its paint device still exists.
    QPainter painter;
    if (!painter.begin(printer.get()))
        throw TError(u"Der Drucker konnte nicht geöffnet werden."_s);
    const int count = static_cast<int>(pages.size());
    try {
        // begin() has already opened the first sheet, so three pages need newPage() only at i = 1
        // and i = 2.
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !printer->newPage())
                throw TError(u"Seite %1 konnte nicht begonnen werden."_s.arg(i + 1));
            TQtCanvas canvas(painter);
            RenderPage(canvas, QRectF(0, 0, printer->width(), printer->height()),
                       pages[static_cast<size_t>(i)], i + 1, count);
        }
    } catch (...) {
        // Abort comes before end(), because ending the painter first would complete the job with
        // the pages drawn so far.
        printer->abort();
        painter.end();
        throw;
    }
    // Ended explicitly because the destructor could not report a failure.
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        throw TError(u"Der Druckauftrag konnte nicht abgeschlossen werden."_s);
}
