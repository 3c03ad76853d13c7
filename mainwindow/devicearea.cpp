// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/devicearea.h"

#include "draw/frontview.h"
#include "draw/images.h"
#include "draw/primitives.h"
#include "draw/qtcanvas.h"
#include "mainwindow/actions.h"
#include "mainwindow/mainform.h"
#include "mainwindow/widgets.h"
#include "model/rack.h"
#include "prompts/prompts.h"

#include <QBoxLayout>
#include <QPainter>
#include <QTableWidget>

using namespace Qt::StringLiterals;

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
        r.setWidth(std::min(w, std::max(0.6 * w, 520.0)));
    }
    return r;
}

void TFrontBox::paintEvent(QPaintEvent*)
{
    const TPatchPanel* device = FForm.CurrentDevice();
    if (!device)
        return;
    QPainter painter(this);
    TQtCanvas canvas(painter);
    DrawPanelFront(canvas, DrawingArea(device), device, true, FSelPort);
}

TDeviceArea::TDeviceArea(TMainForm& form, QWidget* parent)
    : QWidget(parent),
      FForm(form),
      FFrontBox(new TFrontBox(form, FSelPort, this)),
      FPortTools(new TButtonBar(this, 36)),
      FGrid(new QTableWidget(this))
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

    FGrid->setAccessibleName(u"Ports"_s);
}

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
        if (a < 200)
            a = 900;
        height = std::clamp(a * hmm / 482.6f + 16, 50.0f, 400.0f);
    } else if (device->HasPorts()) {
        height = std::clamp(static_cast<float>(device->PortRows() * 95 + 30), 110.0f, 400.0f);
    } else {
        height = static_cast<float>(device->HeightHE * 40 + 40);
    }
    FFrontBox->setFixedHeight(qRound(height));
    FPortTools->setVisible(device->HasPorts());
    FGrid->setVisible(device->HasPorts());
    if (device->HasPorts())
        FillPortGrid(device);
    RepaintFront();
}

void TDeviceArea::FillPortGrid(TPatchPanel* device)
{
    FFillingGrid = true;
    FGrid->setRowCount(device->PortCount());
    FFillingGrid = false;
}

void TDeviceArea::ResetSelection()
{
    FSelPort = -1;
}

void TDeviceArea::RepaintFront()
{
    FFrontBox->update();
}

int TDeviceArea::SelectedRow() const
{
    const TPatchPanel* device = FForm.CurrentDevice();
    const int row = FGrid->currentRow();
    return device && row >= 0 && row < device->PortCount() ? row : -1;
}

void TDeviceArea::SelectPortRow(int row)
{
    FGrid->setCurrentCell(row, 1);
}

void TDeviceArea::AutoLabelClick()
{
    FForm.Prompts().ShowMessage(
        u"\"Automatisch beschriften\" ist in dieser Version noch nicht verfügbar."_s);
}

void TDeviceArea::CopyCableColorClick()
{
    FForm.Prompts().ShowMessage(
        u"\"Kabel/Farbe der Zeile auf alle Ports\" ist in dieser Version noch nicht verfügbar."_s);
}

void TDeviceArea::ClearPortClick()
{
    FForm.Prompts().ShowMessage(u"\"Port leeren\" ist in dieser Version noch nicht verfügbar."_s);
}
