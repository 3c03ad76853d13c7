// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <vector>

class TButtonBar;
class TMainForm;
class TPatchPanel;
class TPort;
class TPortTable;
class TPrinterAccess;
class TTraceWindow;

// The front of the shown device (FFrontBox): painted by the drawing code with the port labels
// and the selected port framed; takes no mouse input.
class TFrontBox : public QWidget {
    Q_OBJECT
public:
    TFrontBox(TMainForm& form, int& selPort, QWidget* parent);
    // The front drawing area for Device: the bounds inset by 8, narrowed for 10-inch devices.
    QRectF DrawingArea(const TPatchPanel* device) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TMainForm& FForm;
    const int& FSelPort;
};

// The device area (FPanelArea) shown for a rack device: its front, the port tools and the port
// table. Owns the selected port (FSelPort) and the table's fill guard (FFillingGrid); stores
// what the table reports into the ports and tells TMainForm::NodeChanged. Used by TMainForm
// and the node editor (after changes of kind, width, height or port count).
class TDeviceArea : public QWidget {
    Q_OBJECT
public:
    TDeviceArea(TMainForm& form, QWidget* parent);

    // Shows the area for Device: front height, tools and table, the table's rows, repaint.
    void ShowDeviceViews(TPatchPanel* device);
    void FillPortGrid(TPatchPanel* device);
    // FSelPort := -1 and no current row in the table (for every node that is shown).
    void ResetSelection();
    void RepaintFront();
    // The index of the framed port, -1 for none.
    int SelPort() const { return FSelPort; }
    // The table's current row, which the port tools act on; -1 for none.
    int SelectedRow() const;
    // Makes Row the current row of the table (and so the framed port), in the column that was
    // current last, also before other nodes were shown.
    void SelectPortRow(int row);

    // The port tools.
    void AutoLabelClick();
    void CopyCableColorClick();
    void ClearPortClick();
    // The port numbers of the table's chosen rows (the current row when nothing is chosen),
    // ascending.
    std::vector<int> SelectedPortNumbers() const;
    // "Ports verbinden…": the patch window for the chosen rows (modal, deleted when closed).
    void ConnectPortsClick();
    // "Verbindung lösen": clears the "Gegenstelle" of the chosen rows and of the ports naming
    // them, after a question, as one change.
    void DisconnectClick();
    // "Verbindung zeigen": the trace of the selected row's port in its own window.
    void ShowTraceClick();
    // The printers the trace window prints on (the system's unless a test sets others).
    void SetPrinters(TPrinterAccess& printers) { FPrinters = &printers; }
    // The trace window last opened, while it is open.
    TTraceWindow* TraceWindow() const;
    // Traces the port of the open trace window again and shows what changed.
    void RefreshTrace();

    // Goes to the device at the other end of the port in Row, with that port's row selected;
    // says why when the other end is not known.
    void FollowConnection(int row);

    // Stores the text of a finished cell edit into the port of Row.
    void PortCellEdited(int column, int row);
    void PortRowSelected(int column, int row);
    // Stores Rows of pasted cells from Row, Column on: one refill and one change for all.
    void PastePortCells(int row, int column, const QList<QStringList>& rows);

    // The area's controls in the order Tab visits them: the port tools, then the table.
    std::vector<QWidget*> TabOrder() const;

    TFrontBox* FrontBox() const { return FFrontBox; }
    TButtonBar* PortTools() const { return FPortTools; }
    TPortTable* Grid() const { return FGrid; }

private:
    TMainForm& FForm;
    int FSelPort = -1;
    int FColumn = -1; // the table's last current column, -1 before the first
    bool FFillingGrid = false;
    TFrontBox* FFrontBox;
    TButtonBar* FPortTools;
    TPortTable* FGrid;
    TPrinterAccess* FPrinters;
    QPointer<TTraceWindow> FTrace;
    // The port FTrace shows, found again by id: undo rebuilds the nodes, a delete frees them.
    QString FTraceDevice;
    int FTraceRow = -1;
};

// The "Grundriss" column: empty for a port not placed, else the name of its floor in Device's
// site, "?" when that floor is gone.
QString PlanColumnText(const TPort* port, const TPatchPanel* device);
// The port's field shown in an editable column of the table; nullptr for the read-only columns
// "Nr.", "Verbindung" and "Grundriss".
QString* PortField(TPort* port, int column);
