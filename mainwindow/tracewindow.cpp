// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/tracewindow.h"

#include "printwindow/printing.h"
#include "prompts/prompts.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>

using namespace Qt::StringLiterals;

TTraceWindow::TTraceWindow(const QString& title, const QStringList& lines, TPrompts& prompts,
                           TPrinterAccess& printers, QWidget* parent)
    : QDialog(parent), FPrompts(prompts), FPrinters(printers), FText(new QPlainTextEdit(this)),
      FPrint(new QPushButton(u"&Drucken (A4 quer)…"_s, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 260);
    FText->setReadOnly(true);
    ShowTrace(title, lines);
    FText->setAccessibleName(u"Verbindung"_s);
    FText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read-only text still takes the focus, so a screen reader and the arrows reach every line.
    FText->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Tab leaves the text instead of staying in it.
    FText->setTabChangesFocus(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FPrint, QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(u"Schließen"_s);
    FPrint->setAutoDefault(false);
    close->setDefault(true);
    connect(FPrint, &QPushButton::clicked, this, &TTraceWindow::PrintClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FText, 1);
    layout->addWidget(buttons);
    FText->setFocus();
}

void TTraceWindow::ShowTrace(const QString& title, const QStringList& lines)
{
    // An edit elsewhere leaves the text alone, and with it the reader's place in it.
    if (title == FTitle && lines == FLines)
        return;
    FTitle = title;
    FLines = lines;
    setWindowTitle(u"Verbindung – "_s + title);
    FText->setPlainText(lines.join(u'\n'));
}

void TTraceWindow::PrintClick()
{
    if (!FPrinters.HasPrinter()) {
        FPrompts.ShowMessage(QString::fromUtf16(kNoPrinterInstalled));
        return;
    }
    std::unique_ptr<QPrinter> printer = FPrinters.NewPrinter();
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setDocName(u"Rangiro – Verbindung"_s);
    if (!FPrinters.ExecDialog(*printer, this))
        return;
    // The dialog may offer another orientation; the page is laid out for landscape.
    printer->setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(printer.get())) {
        FPrompts.ShowMessage(u"Fehler beim Drucken: Der Drucker lässt sich nicht öffnen."_s);
        return;
    }
    // The painter's origin is the printable area's corner.
    const QRectF page(
        QPointF(0, 0),
        printer->pageLayout().paintRectPixels(printer->resolution()).size().toSizeF());
    PaintTracePage(painter, page, FTitle, FLines);
    painter.end();
}

void PaintTracePage(QPainter& painter, const QRectF& page, const QString& title,
                    const QStringList& lines)
{
    // Sizes in points relative to the page, so screen and printer resolutions give one look.
    const double pt = page.width() / (277.0 / 25.4 * 72.0); // A4 landscape less 10 mm margins
    const double margin = 14 * pt;
    QRectF r = page.adjusted(margin, margin, -margin, -margin);

    QFont titleFont(u"Helvetica Neue"_s);
    titleFont.setPixelSize(std::max(1, qRound(16 * pt)));
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    const QRectF titleBox(r.left(), r.top(), r.width(), 24 * pt);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     u"Verbindung: "_s + title);
    painter.drawLine(QPointF(r.left(), titleBox.bottom() + 4 * pt),
                     QPointF(r.right(), titleBox.bottom() + 4 * pt));

    QFont body(u"Helvetica Neue"_s);
    body.setPixelSize(std::max(1, qRound(11 * pt)));
    painter.setFont(body);
    double y = titleBox.bottom() + 14 * pt;
    const double lineHeight = 18 * pt;
    for (const QString& line : lines) {
        if (y + lineHeight > r.bottom())
            break; // one page: what does not fit is left off rather than spilling over
        painter.drawText(QRectF(r.left(), y, r.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    QFont small(u"Helvetica Neue"_s);
    small.setPixelSize(std::max(1, qRound(8 * pt)));
    painter.setFont(small);
    painter.drawText(QRectF(r.left(), r.bottom() - 12 * pt, r.width(), 12 * pt),
                     Qt::AlignRight | Qt::AlignVCenter,
                     u"Rangiro · "_s +
                         QDateTime::currentDateTime().toString(u"dd.MM.yyyy HH:mm"_s));
}
