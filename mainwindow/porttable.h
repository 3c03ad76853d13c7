// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>

class QAction;

// The port table (FGrid) of the device area: ten columns, one row per port, the "Kabel" and
// "Farbe" columns edited with drop-down pick lists, the others with a one-line editor that
// stores only when the edit is finished. Blocks of cells can be selected, copied as
// tab-separated text and pasted from spreadsheets. It knows no model: TDeviceArea fills it and
// stores what it reports.
class TPortTable : public QTableWidget {
    Q_OBJECT
public:
    enum TColumn {
        colNumber,
        colCaption,
        colTarget,
        colRemote,
        colConnection,
        colCable,
        colColor,
        colVLAN,
        colNotes,
        colPlan,
        colCount
    };

    explicit TPortTable(QWidget* parent);

    static bool IsEditable(int column);
    // The entries of a pick-list column (the empty text first); empty for text columns.
    static const QStringList& PickList(int column);

    // Sets the text of a cell, creating its item (read-only in "Nr.", "Verbindung" and
    // "Grundriss").
    void SetCell(int row, int column, const QString& text);
    // The selected block (the bounding rectangle of the selection) as tab-separated rows.
    QString SelectedText() const;

    QAction* CopyAction() const { return FCopy; }
    QAction* PasteAction() const { return FPaste; }

Q_SIGNALS:
    // Ctrl+Enter, or a double click on the "Verbindung" column: go to the other end of Row.
    void ConnectionRequested(int row);
    // Ctrl+V: Rows of cells from the clipboard, to be pasted with their first cell at Row,
    // Column (the current cell).
    void PasteRequested(int row, int column, const QList<QStringList>& rows);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CopyCells();
    void PasteCells();
    QAction* FCopy;
    QAction* FPaste;
};

// Spreadsheet text: rows separated by line breaks (LF or CR LF), cells by tabs; a cell that
// starts with a double quote runs to the closing quote and may hold tabs, line breaks and
// doubled quotes. One line break at the end ends the last row and adds no empty row.
QList<QStringList> ParseTabText(const QString& text);
// The reverse: cells holding a tab, a line break or a quote are quoted.
QString TabText(const QList<QStringList>& rows);
