// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class TPrinterAccess;
class TPrompts;

// "Verbindung zeigen": the trace of one port, outlet → patch panel → other end, as text in a
// small window that closes with Escape and prints it as one A4 landscape page.
class TTraceWindow : public QDialog {
    Q_OBJECT
public:
    // Title names the port ("Patchfeld A · Port 3"), Lines are the trace's lines.
    TTraceWindow(const QString& title, const QStringList& lines, TPrompts& prompts,
                 TPrinterAccess& printers, QWidget* parent);

    // Shows Title and Lines in place of the trace shown so far (after the port was edited).
    void ShowTrace(const QString& title, const QStringList& lines);
    // The print dialog, then the page; errors become a message.
    void PrintClick();

    QPlainTextEdit* TextView() const { return FText; }
    QPushButton* PrintButton() const { return FPrint; }

private:
    QString FTitle;
    QStringList FLines;
    TPrompts& FPrompts;
    TPrinterAccess& FPrinters;
    QPlainTextEdit* FText;
    QPushButton* FPrint;
};

class QPainter;
class QRectF;
// Paints the title and the lines of a trace onto one page rectangle (in the painter's units).
void PaintTracePage(QPainter& painter, const QRectF& page, const QString& title,
                    const QStringList& lines);
