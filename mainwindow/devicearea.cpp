// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/devicearea.h"

#include "appearance/rowbutton.h"
#include "draw/frontview.h"
#include "draw/images.h"
#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "mainwindow/actions.h"
#include "mainwindow/mainform.h"
#include "mainwindow/patchwindow.h"
#include "mainwindow/porttable.h"
#include "mainwindow/tracewindow.h"
#include "mainwindow/widgets.h"
#include "model/bulkpatch.h"
#include "model/connection.h"
#include "model/rack.h"
#include "printwindow/printing.h"
#include "prompts/prompts.h"
#include "storage/workspace.h"

#include <QAction>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

// Shows the current device's front above its port tools and port table, and turns table edits,
// pastes and tool clicks into changes of the ports. The handlers ask the main window for the
// current device and check it and the row before they touch a port. The front box only holds a
// reference to the area's FSelPort, so a new selection needs no more than a repaint. Commands that
// change several ports write them all, refill the table and report to NodeChanged once;
// FFillingGrid keeps the refill's own cell signals from being taken for edits.
TFrontBox::TFrontBox(TMainForm& form, int& selPort, QWidget* parent)
    : QWidget(parent), FForm(form), FSelPort(selPort)
{
    setAccessibleName(u"Frontansicht"_s);
}

QRectF TFrontBox::DrawingArea(const TPatchPanel* device) const
{
    QRectF r = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (device && device->Width == rw10) {
        const double w = r.width();
        // A 10-inch front takes 60 % of the width but at least 520, and never more than there is:
        // 1000 gives 600, 700 gives 520, 400 stays 400.
        r.setWidth(std::min(w, std::max(0.6 * w, 520.0)));
    }
    return r;
}

// Reads FSelPort at paint time, so whoever changes it must call RepaintFront for the frame to
// move. Without a device the box stays blank.
void TFrontBox::paintEvent(QPaintEvent*)
{
    const TPatchPanel* device = FForm.CurrentDevice();
    if (!device)
        return;
    QPainter painter(this);
    TQtCanvas canvas(painter);
    DrawPanelFront(canvas, DrawingArea(device), device, true, FSelPort);
}

// FSelPort is declared before FFrontBox and so is initialised first, which matters because the box
// binds a reference to it. The child widgets belong to this widget through their parent.
TDeviceArea::TDeviceArea(TMainForm& form, QWidget* parent)
    : QWidget(parent), FForm(form), FFrontBox(new TFrontBox(form, FSelPort, this)),
      FPortTools(new TButtonBar(this, 36)), FGrid(new TPortTable(this)),
      FPrinters(&SystemPrinterAccess())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FFrontBox->setFixedHeight(150);
    layout->addWidget(FFrontBox);
    layout->addWidget(FPortTools);
    layout->addWidget(FGrid, 1);

    // Button row: margins (0, 4, 4, 4), so 4 between neighbours; "Im Grundriss zeigen" starts
    // a group with a left margin of 16.
    const TMainActions& a = form.Actions();
    FPortTools->AddButton(a.Find(u"autoLabel"_s), RowButtonWidth(170), 0, 4, 4);
    FPortTools->AddButton(a.Find(u"copyCableColor"_s), RowButtonWidth(250), 4, 4, 4);
    FPortTools->AddButton(a.Find(u"clearPort"_s), RowButtonWidth(110), 4, 4, 4);
    FPortTools->AddButton(a.Find(u"showInPlan"_s), RowButtonWidth(150), 4 + 16, 4, 4);
    FPortTools->AddButton(a.Find(u"showTrace"_s), RowButtonWidth(150), 4, 4, 4);
    // The table's context menu: after copy and paste, the commands on the chosen rows.
    auto* separator = new QAction(FGrid);
    separator->setSeparator(true);
    FGrid->addAction(separator);
    FGrid->addAction(a.Find(u"connectPorts"_s));
    FGrid->addAction(a.Find(u"disconnectPorts"_s));

    // The table reports row before column while the handlers take column before row, hence the
    // swap. cellChanged also fires for cells set by code; PortCellEdited drops those through
    // FFillingGrid.
    connect(FGrid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { PortCellEdited(column, row); });
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { PortRowSelected(column, row); });
    connect(FGrid, &TPortTable::PasteRequested, this,
            [this](int row, int column, const QList<QStringList>& rows) {
                FForm.RunGuarded([&] { PastePortCells(row, column, rows); });
            });
    // Queued: the jump refills the table whose event is still running.
    connect(
        FGrid, &TPortTable::ConnectionRequested, this,
        [this](int row) { FForm.RunGuarded([&] { FollowConnection(row); }); },
        Qt::QueuedConnection);
    // Any change may touch the way: the port's own texts, the other end's name or its ports.
    connect(&form, &TMainForm::ModelChanged, this, [this] { RefreshTrace(); });
}

// The direct children come in the order they were added, which is the order of the buttons.
// Children that do not accept Tab are left out.
std::vector<QWidget*> TDeviceArea::TabOrder() const
{
    std::vector<QWidget*> order;
    for (QWidget* w : FPortTools->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus)
            order.push_back(w);
    order.push_back(FGrid);
    return order;
}

// The front's height follows one of three rules: from the picture's proportions, from the number
// of port rows, or from the height units alone.
void TDeviceArea::ShowDeviceViews(TPatchPanel* device)
{
    show();
    float height = 0;
    if (PanelBitmap(device)) {
        float wmm = 0;
        float hmm = 0;
        FrontSizeMM(device->Width, device->HeightHE, wmm, hmm);
        // The area fills the content region; its own width is stale while it was hidden.
        float a = static_cast<float>(parentWidget()->width()) - 16;
        // A parent not laid out yet reports a very small width; 900 then keeps the front from
        // shrinking to its minimum.
        if (a < 200)
            a = 900;
        // The height scales against a fixed 482.6 mm, not the device's own width. With a = 984 and
        // hmm = 50 that is about 102 + 16, so 118; the result stays within 50 to 400.
        height = std::clamp(a * hmm / 482.6f + 16, 50.0f, 400.0f);
    } else if (device->HasPorts()) {
        // One port row gives 125, two give 220, and from four rows on (410) the upper limit of 400
        // holds.
        height = std::clamp(static_cast<float>(device->PortRows() * 95 + 30), 110.0f, 400.0f);
    } else {
        height = static_cast<float>(device->HeightHE * 40 + 40);
    }
    FFrontBox->setFixedHeight(qRound(height));
    FPortTools->setVisible(device->HasPorts());
    FGrid->setVisible(device->HasPorts());
    // For a device without ports the hidden table keeps its old rows, which is why SelectedRow
    // checks against the device's port count.
    if (device->HasPorts())
        FillPortGrid(device);
    RepaintFront();
}

// Rewrites all rows from the ports. Anything that changes port fields outside a cell edit has to
// call this, since the table holds only copies of the texts.
void TDeviceArea::FillPortGrid(TPatchPanel* device)
{
    FFillingGrid = true;
    FGrid->setUpdatesEnabled(false);
    // Restores painting and lifts the guard on every way out. It sets FFillingGrid to false
    // whatever it was before, so a fill must not run inside another guarded stretch.
    const auto done = qScopeGuard([this] {
        FGrid->setUpdatesEnabled(true);
        FFillingGrid = false;
    });
    const int count = device->PortCount();
    FGrid->setRowCount(count);
    // Built once for the whole table, so that the rows share one index instead of each working out
    // its other end from scratch.
    const TConnectionIndex connections(ConnectionScope(device));
    for (int i = 0; i < count; ++i) {
        TPort* p = device->Port(i);
        FGrid->SetCell(i, TPortTable::colNumber, QString::number(p->Number));
        // PortField decides which columns of this range hold stored text; a column without a field
        // is skipped here.
        for (int c = TPortTable::colCaption; c <= TPortTable::colNotes; ++c)
            if (const QString* field = PortField(p, c))
                FGrid->SetCell(i, c, *field);
        FGrid->SetCell(i, TPortTable::colConnection,
                       ConnectionText(connections.ConnectionOf(device, p)));
        FGrid->SetCell(i, TPortTable::colPlan, PlanColumnText(p, device));
    }
}

QString PlanColumnText(const TPort* port, const TPatchPanel* device)
{
    if (!port->IsPlaced())
        return {};
    const TDocNode* site = device->Ancestor(ntSite);
    // The cast only satisfies FindById's parameter; the site is read, not changed.
    const TDocNode* floor = FindById(const_cast<TDocNode*>(site), port->PlanFloor);
    // An id that finds a node of another kind counts as a missing floor too.
    return floor && floor->NodeType() == ntFloor ? floor->Name : u"?"_s;
}

// The one mapping from column to stored text: filling, editing, pasting and clearing all go
// through it, so a new editable column has to be added here. The pointer leads into the port
// itself and is good only as long as the port lives.
QString* PortField(TPort* port, int column)
{
    switch (column) {
    case TPortTable::colCaption: return &port->Caption;
    case TPortTable::colTarget: return &port->Target;
    case TPortTable::colRemote: return &port->Remote;
    case TPortTable::colCable: return &port->CableType;
    case TPortTable::colColor: return &port->Color;
    case TPortTable::colVLAN: return &port->VLAN;
    case TPortTable::colNotes: return &port->Notes;
    default: return nullptr;
    }
}

void TDeviceArea::ResetSelection()
{
    // The tools act on the current row: a row of the device shown before is no choice.
    FGrid->setCurrentCell(-1, -1);
    FGrid->clearSelection();
    // Clearing the current cell reaches PortRowSelected only if there was a current cell; setting
    // the index here covers the other case.
    FSelPort = -1;
}

void TDeviceArea::RepaintFront()
{
    FFrontBox->update();
}

// The table can still hold rows of a device shown earlier, so a current row beyond this device's
// ports counts as none.
int TDeviceArea::SelectedRow() const
{
    const TPatchPanel* device = FForm.CurrentDevice();
    const int row = FGrid->currentRow();
    return device && row >= 0 && row < device->PortCount() ? row : -1;
}

// Sets only the table's current cell; its signal leads to PortRowSelected, which stores FSelPort
// and repaints the front. Before any column was current, the caption column is used.
void TDeviceArea::SelectPortRow(int row)
{
    FGrid->setCurrentCell(row, FColumn >= 0 ? FColumn : static_cast<int>(TPortTable::colCaption));
}

void TDeviceArea::PortCellEdited(int column, int row)
{
    TPatchPanel* device = FForm.CurrentDevice();
    // FFillingGrid means that code, not the user, set the cell. Storing it would report a change
    // for every cell of a refill.
    if (!device || FFillingGrid || row < 0 || row >= device->PortCount())
        return;
    QString* field = PortField(device->Port(row), column);
    if (!field)
        return;
    // A cell without an item counts as empty text and clears the field.
    const QTableWidgetItem* item = FGrid->item(row, column);
    *field = item ? item->text() : QString();
    FSelPort = row;
    if (column == TPortTable::colRemote) {
        // The row's own other end follows its text at once.
        FFillingGrid = true;
        FGrid->SetCell(row, TPortTable::colConnection,
                       ConnectionText(ConnectionOf(device, device->Port(row))));
        // The guard spans just this one cell, so the next edit by the user is stored again.
        FFillingGrid = false;
    }
    // The step gets its name before NodeChanged reports it, as in PastePortCells.
    FForm.NameStep(u"Port bearbeiten"_s);
    FForm.NodeChanged(device);
}

void TDeviceArea::FollowConnection(int row)
{
    TPatchPanel* device = FForm.CurrentDevice();
    if (!device || row < 0 || row >= device->PortCount())
        return;
    const TPort* port = device->Port(row);
    const TRemoteEnd end = ConnectionOf(device, port);
    // Two cases end here: nothing is entered, or a text is entered that leads to no known port.
    // The second message quotes that text.
    if (!end.Resolved()) {
        FForm.Prompts().ShowMessage(
            end.None() ? u"Für Port %1 ist keine Gegenstelle eingetragen."_s.arg(port->Number)
                       : u"Die Gegenstelle von Port %1 ist nicht zu finden: %2"_s.arg(
                             QString::number(port->Number), ConnectionText(end)));
        return;
    }
    // The connection gives the port as a pointer, the table needs its index; comparing pointers
    // finds it.
    int target = -1;
    for (int i = 0; i < end.Panel->PortCount(); ++i)
        if (end.Panel->Port(i) == end.Port)
            target = i;
    FForm.SelectNode(end.Panel);
    // Goes on only if the other device is now really shown; otherwise the row would be selected in
    // the wrong device's table.
    if (FForm.CurrentDevice() != end.Panel || target < 0)
        return;
    // The same column: a second Ctrl+Enter goes back.
    FGrid->setCurrentCell(target, TPortTable::colConnection);
    FGrid->setFocus();
}

void TDeviceArea::PortRowSelected(int column, int row)
{
    // A column of -1 comes from ResetSelection and must not wipe the remembered column, which
    // SelectPortRow uses later.
    if (column >= 0)
        FColumn = column;
    // Moving sideways within a row leaves the framed port as it is, so no repaint is needed.
    if (row == FSelPort)
        return;
    FSelPort = row;
    RepaintFront();
}

void TDeviceArea::PastePortCells(int row, int column, const QList<QStringList>& rows)
{
    TPatchPanel* device = FForm.CurrentDevice();
    if (!device || row < 0 || column < 0)
        return;
    bool stored = false;
    // Rows beyond the last port are dropped, not added: three rows pasted at index 22 of a 24-port
    // device fill 22 and 23. Surplus columns are dropped likewise.
    for (qsizetype r = 0; r < rows.size() && row + r < device->PortCount(); ++r) {
        TPort* port = device->Port(static_cast<int>(row + r));
        const QStringList& cells = rows[r];
        for (qsizetype c = 0; c < cells.size() && column + c < TPortTable::colCount; ++c) {
            // Read-only columns keep their place in the block: a block copied from this table
            // goes back where it came from.
            if (QString* field = PortField(port, static_cast<int>(column + c))) {
                *field = cells[c];
                stored = true;
            }
        }
    }
    // A block that met only read-only columns, or was empty, changed nothing and must not be
    // reported as a change.
    if (!stored)
        return;
    FillPortGrid(device);
    FForm.NameStep(u"Ports einfügen"_s);
    FForm.NodeChanged(device);
}

void TDeviceArea::AutoLabelClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    if (!device || device->PortCount() == 0)
        return;
    QStringList values{device->Name + u"-"_s, u"1"_s, u"2"_s, u"nein"_s};
    if (!FForm.Prompts().InputValues(u"Ports automatisch beschriften"_s,
                                     {u"Präfix"_s, u"Startnummer"_s, u"Stellen (führende Nullen)"_s,
                                      u"Vorhandene überschreiben? (ja/nein)"_s},
                                     values))
        return;
    // The answers are read by fixed index below; padding keeps that valid if fewer than four come
    // back.
    while (values.size() < 4)
        values.append(QString());
    const QString prefix = values[0];
    bool ok = false;
    qint64 start = values[1].toInt(&ok);
    // A failed toInt yields 0, so the flag decides: text that is no number falls back to start 1,
    // and below to 2 digits.
    if (!ok)
        start = 1;
    int digits = values[2].toInt(&ok);
    if (!ok)
        digits = 2;
    // The digits are a minimum width, not a limit: with 2 digits, 9 becomes "09" and 100 stays
    // "100".
    digits = std::clamp(digits, 1, 6);
    QString answer = values[3];
    // Control characters and blanks at both ends do not count.
    while (!answer.isEmpty() && answer.front().unicode() <= 32)
        answer.remove(0, 1);
    while (!answer.isEmpty() && answer.back().unicode() <= 32)
        answer.chop(1);
    // Any answer other than "ja" in upper or lower case, an empty one included, keeps the existing
    // captions.
    const bool overwrite = answer.compare(u"ja"_s, Qt::CaseInsensitive) == 0;

    for (int i = 0; i < device->PortCount(); ++i) {
        TPort* p = device->Port(i);
        // A skipped port still uses up its number: with start 1 and the second port already
        // labelled, the first and third get 01 and 03.
        if (!p->Caption.isEmpty() && !overwrite)
            continue;
        // 64 bits: a start near the largest whole number must not wrap round.
        p->Caption = prefix + QString::number(start + i).rightJustified(digits, u'0');
    }
    FillPortGrid(device);
    FForm.NodeChanged(device);
}

void TDeviceArea::CopyCableColorClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    const int row = SelectedRow();
    if (!device || row < 0) {
        FForm.Prompts().ShowMessage(u"Bitte zuerst eine Zeile mit Kabeltyp/Farbe auswählen."_s);
        return;
    }
    const TPort* source = device->Port(row);
    const QString cable = source->CableType;
    const QString color = source->Color;
    // All blanks in one step: a pasted value may itself contain "%1".
    if (!FForm.Confirm(u"Kabel \"%1\" und Farbe \"%2\" auf alle %3 Ports übernehmen?"_s.arg(
            cable, color, QString::number(device->PortCount()))))
        return;
    // Empty values are copied as well, so a row without cable type or colour clears those fields
    // on all ports.
    for (const auto& p : device->Ports()) {
        p->CableType = cable;
        p->Color = color;
    }
    FillPortGrid(device);
    FForm.NodeChanged(device);
}

void TDeviceArea::ClearPortClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    const int row = SelectedRow();
    if (!device || row < 0)
        return;
    TPort* p = device->Port(row);
    if (!FForm.Confirm(
            u"Alle Angaben zu Port %1 löschen (inkl. Position im Grundriss)?"_s.arg(p->Number)))
        return;
    for (int c = TPortTable::colCaption; c <= TPortTable::colNotes; ++c)
        if (QString* field = PortField(p, c))
            field->clear();
    // The position on the plan is no table field, so the loop above does not reach it.
    p->ClearPlacement();
    FillPortGrid(device);
    FForm.NodeChanged(device);
}

std::vector<int> TDeviceArea::SelectedPortNumbers() const
{
    const TPatchPanel* device = FForm.CurrentDevice();
    if (!device)
        return {};
    // The selection lists cells, not rows; the set counts a row once however many of its cells are
    // chosen.
    QSet<int> rows;
    for (const QModelIndex& i : FGrid->selectionModel()->selectedIndexes())
        rows.insert(i.row());
    if (rows.isEmpty() && SelectedRow() >= 0)
        rows.insert(SelectedRow());
    std::vector<int> numbers;
    // Returns the ports' own numbers, not row indexes, so callers must not use them to index the
    // table.
    for (int row : rows)
        if (row >= 0 && row < device->PortCount())
            numbers.push_back(device->Port(row)->Number);
    // QSet has no defined order, so the ascending order has to be made here.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void TDeviceArea::ConnectPortsClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    if (!device || !device->HasPorts()) {
        FForm.Prompts().ShowMessage(u"Bitte zuerst ein Gerät mit Ports auswählen."_s);
        return;
    }
    // On the heap because show() returns at once; the window deletes itself when closed.
    auto* window = new TPatchWindow(FForm, device, SelectedPortNumbers(), &FForm);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void TDeviceArea::DisconnectClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    const std::vector<int> numbers = SelectedPortNumbers();
    if (!device || numbers.empty()) {
        FForm.Prompts().ShowMessage(u"Bitte zuerst einen Port in der Tabelle auswählen."_s);
        return;
    }
    // Worked out before the question, so the user sees the very entries that will be cleared.
    const std::vector<TPortRef> cleared = PlanDisconnect(device, numbers);
    if (cleared.empty()) {
        FForm.Prompts().ShowMessage(
            u"Bei den gewählten Ports ist keine Gegenstelle eingetragen."_s);
        return;
    }
    QStringList lines;
    constexpr int kListed = 20;
    for (const TPortRef& r : cleared)
        if (lines.size() < kListed)
            lines << u"%1 · Port %2: \"%3\""_s.arg(r.Panel->Name, QString::number(r.Port->Number),
                                                   r.Port->Remote);
    // With 23 entries the question lists 20 and adds "… und 3 weitere", which keeps the dialog to
    // a readable size.
    if (const int n = static_cast<int>(cleared.size()); n > kListed)
        lines << u"… und %1 weitere"_s.arg(n - kListed);
    if (!FForm.Confirm(u"Verbindung lösen: diese Einträge der Spalte \"Gegenstelle\" löschen?\n"_s +
                       lines.join(u'\n')))
        return;
    // Several cleared ports can sit on one device; the set updates each device's tree text once.
    QSet<TDocNode*> touched;
    for (const TPortRef& r : cleared) {
        r.Port->Remote.clear();
        touched.insert(r.Panel);
    }
    // Reported once, after all ports are cleared, so that both ends belong to the same change. The
    // other devices only get their tree text refreshed.
    FForm.NodeChanged(device);
    for (TDocNode* d : touched)
        if (d != device)
            FForm.UpdateTreeItemText(d);
    FillPortGrid(device);
}

void TDeviceArea::ShowTraceClick()
{
    TPatchPanel* device = FForm.CurrentDevice();
    const int row = SelectedRow();
    if (!device || row < 0) {
        FForm.Prompts().ShowMessage(u"Bitte zuerst einen Port in der Tabelle auswählen."_s);
        return;
    }
    TPort* port = device->Port(row);
    const TPortTrace trace = TracePort(device, port);
    // The window keeps only texts: the tree may change while it is open.
    if (FTrace)
        FTrace->close();
    FTrace = new TTraceWindow(PortPlaceText(device, port), trace.Lines(), FForm.Prompts(),
                              *FPrinters, this->window());
    // Id and row are what RefreshTrace needs to find the port again after a change.
    FTraceDevice = device->Id;
    FTraceRow = row;
    FTrace->show();
}

// Null once the window is destroyed, since the QPointer clears itself.
TTraceWindow* TDeviceArea::TraceWindow() const
{
    return FTrace.data();
}

// Runs on each ModelChanged, so it leaves at once when no window is open.
void TDeviceArea::RefreshTrace()
{
    if (!FTrace)
        return;
    TDocNode* node = FindById(FForm.Workspace().Root(), FTraceDevice);
    if (!node || node->NodeType() != ntPanel)
        return; // the device is gone: the window keeps the last trace
    auto* device = static_cast<TPatchPanel*>(node);
    // The port count may have shrunk below the remembered row; the window then keeps its last
    // trace.
    if (FTraceRow < 0 || FTraceRow >= device->PortCount())
        return;
    TPort* port = device->Port(FTraceRow);
    FTrace->ShowTrace(PortPlaceText(device, port), TracePort(device, port).Lines());
}
