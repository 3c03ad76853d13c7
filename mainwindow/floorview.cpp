// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/floorview.h"

#include "mainwindow/mainform.h"
#include "mainwindow/widgets.h"
#include "prompts/prompts.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

TFloorView::TFloorView(TMainForm& form, QWidget* parent)
    : QWidget(parent), FForm(form), FPlanBack(new TFillRect(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPlanBack);
}

void TFloorView::ShowFloor(TFloor*)
{
    show();
}

void TFloorView::ForgetPlanSelection() {}

void TFloorView::ShowPortInPlan(TPatchPanel*, int)
{
    FForm.Prompts().ShowMessage(
        u"\"Im Grundriss zeigen\" ist in dieser Version noch nicht verfügbar."_s);
}

void TFloorView::SetBackground(quint32 argb)
{
    FPlanBack->SetFill(argb);
}

quint32 TFloorView::Background() const
{
    return FPlanBack->Fill();
}
