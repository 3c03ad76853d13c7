// SPDX-License-Identifier: GPL-3.0-or-later
// The floor view's layout, its commands and the hint line; painting and the pointer are in
// floorpointer.cpp.
#include "mainwindow/floorview.h"

#include "appearance/rowbutton.h"
#include "draw/images.h"
#include "mainwindow/actions.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"
#include "mainwindow/outletlist.h"
#include "mainwindow/widgets.h"
#include "model/node.h"
#include "prompts/prompts.h"
#include "storage/workspace.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QFutureWatcher>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lays out the floor view and runs its commands: loading, removing and fitting a plan, placing
// outlets and showing a port from the device table. FPlanFloor and FPlanSel point into the
// document without owning anything; the selection passes through Live before use, and
// ForgetPlanSelection has to run before nodes are freed. A load goes from LoadPlan through a
// worker to FinishPlanLoad, and FLoad is set for as long as it runs. Commands change the model
// first, then report to the form, then refresh list, hint and plan box.
const QString kPlanFilter =
    u"Bilder (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;"
    u"*.tif;*.tiff|Alle Dateien (*.*)|*.*"_s;

} // namespace

// A plan being read on a worker. The floor is named by its id and the data folder it was in:
// whatever happens to the document meanwhile, only a floor found again by both gets the plan.
struct TFloorView::TPlanLoad {
    QString FloorId;
    QString Folder;
    const void* Root = nullptr; // compared, never used: a reloaded folder has a new root
    QFutureWatcher<TLoadedImage> Watcher;
};

// Members are created in the order the header declares them. That order matters: FSplitter is the
// parent of FPlanBack and FList, and FPlanBack is the parent of FPlanBox and FLoadStrip.
TFloorView::TFloorView(TMainForm& form, QWidget* parent)
    : QWidget(parent), FForm(form), FTools(new TButtonBar(this, 36)), FPlanHint(new QLabel(this)),
      FSplitter(new QSplitter(Qt::Horizontal, this)), FPlanBack(new TFillRect(FSplitter)),
      FPlanBox(new TPlanBox(*this, FPlanBack)), FList(new TOutletList(FSplitter)),
      FLoadStrip(new QWidget(FPlanBack))
{
    TMainActions& a = form.Actions();
    // Wraps a member function without arguments as the callback of an action.
    const auto add = [&](const char* id, const QString& caption, auto run) {
        return a.Add(id, {}, caption, {}, [this, run] { (this->*run)(); });
    };
    QAction* load = add("loadPlan", u"Grundriss laden…"_s, &TFloorView::LoadPlan);
    QAction* remove = add("removePlan", u"Grundriss entfernen"_s, &TFloorView::RemovePlan);
    QAction* fit = add("fitPlan", u"Einpassen"_s, &TFloorView::FitClick);
    QAction* unplace =
        add("removePlacement", u"Platzierung entfernen"_s, &TFloorView::RemovePlacement);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // 36 high, or as high as the hint needs when the window is too narrow for it in fewer
    // lines: the strip's layout passes the label's height for its width on.
    auto* strip = new QWidget(this);
    strip->setMinimumHeight(36);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    FTools->setParent(strip);
    FTools->AddButton(load, RowButtonWidth(130), 0, 4, 4);
    FTools->AddButton(remove, RowButtonWidth(140), 4, 4, 4);
    FTools->AddButton(fit, RowButtonWidth(80), 4, 4, 4);
    FTools->AddButton(unplace, RowButtonWidth(150), 4 + 16, 4, 4);
    stripLayout->addWidget(FTools, 0);
    stripLayout->addSpacing(4 + 12);
    FPlanHint->setParent(strip);
    FPlanHint->setWordWrap(true);
    FPlanHint->setTextFormat(Qt::PlainText);
    FPlanHint->setMinimumWidth(0);
    // Ignored makes the layout disregard the width the text would like, so a long hint wraps
    // instead of widening the window.
    FPlanHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stripLayout->addWidget(FPlanHint, 1);
    layout->addWidget(strip);

    FSplitter->setHandleWidth(6);
    FSplitter->setChildrenCollapsible(false);
    FSplitter->addWidget(FPlanBack);
    FSplitter->addWidget(FList);
    // Extra width goes to the plan, while the outlet list keeps its size.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FPlanBack->setMinimumWidth(150);
    FList->setMinimumWidth(150);
    FSplitter->setSizes({1000, 330});
    layout->addWidget(FSplitter, 1);

    auto* backLayout = new QVBoxLayout(FPlanBack);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->setSpacing(0);
    auto* loadLayout = new QHBoxLayout(FLoadStrip);
    loadLayout->setContentsMargins(12, 6, 12, 6);
    auto* loadText = new QLabel(u"Grundriss wird geladen …"_s, FLoadStrip);
    auto* loadBar = new QProgressBar(FLoadStrip);
    loadBar->setRange(0, 0); // the decoders tell no progress: a busy bar
    loadBar->setTextVisible(false);
    loadBar->setAccessibleName(u"Grundriss wird geladen"_s);
    auto* cancel = new QPushButton(u"Abbrechen"_s, FLoadStrip);
    connect(cancel, &QPushButton::clicked, this, &TFloorView::CancelPlanLoad);
    loadLayout->addWidget(loadText);
    loadLayout->addWidget(loadBar, 1);
    loadLayout->addWidget(cancel);
    FLoadStrip->hide();
    backLayout->addWidget(FLoadStrip);
    backLayout->addWidget(FPlanBox, 1);

    FScaled.OnReady = [this] { FPlanBox->update(); };
    FList->OnFilterChanged = [this] { FillOutletList(); };
    // The choice comes from the list, so the selection is stored directly; SelectPlanPort would
    // select the port in the list once more.
    FList->OnChoose = [this](const TPortRef& ref) {
        FPlanSel = ref;
        UpdatePlanHint();
        FPlanBox->update();
    };
    // Each call links one pair, and together they give the chain plan box, checkbox, search field,
    // list.
    setTabOrder(FPlanBox, FList->ChkUnplaced());
    setTabOrder(FList->ChkUnplaced(), FList->Search());
    setTabOrder(FList->Search(), FList->PortList());
}

void TFloorView::SetBackground(quint32 argb)
{
    FPlanBack->SetFill(argb);
}

quint32 TFloorView::Background() const
{
    return FPlanBack->Fill();
}

TPort* TFloorView::Live(const TPortRef& ref)
{
    if (!ref.Panel || !ref.Port)
        return nullptr;
    // Only the port's address is compared, so a port already freed is not touched. The panel
    // itself is read, however, and must still exist; that is why references have to be forgotten
    // before panels are freed.
    const auto& ports = ref.Panel->Ports();
    const bool alive =
        std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.get() == ref.Port; });
    return alive ? ref.Port : nullptr;
}

TPortRef TFloorView::PlanSel() const
{
    return Live(FPlanSel) ? FPlanSel : TPortRef();
}

TPortRef TFloorView::DragRef() const
{
    return Live(FDragPort) ? FDragPort : TPortRef();
}

void TFloorView::ShowFloor(TFloor* floor)
{
    // Showing the same floor again keeps zoom, pan and selection. For another one FAutoFit makes
    // the next paint fit the plan.
    if (floor != FPlanFloor) {
        FPlanFloor = floor;
        FPlanSel = {};
        FAutoFit = true;
        FScaled.Clear();
    }
    // A drag does not survive a call to ShowFloor, even for the same floor, since its release may
    // never arrive here.
    FDragPort = {};
    FDragMoved = false;
    FPanning = false;
    // On the same floor the selected port may have gone since the last time.
    if (!Live(FPlanSel))
        FPlanSel = {};
    show();
    UpdateLoadProgress();
    FillOutletList();
    UpdatePlanHint();
    FPlanBox->update();
}

void TFloorView::KeepViewFor(TFloor* floor)
{
    // FAutoFit is left alone as well: a fitted view is fitted again, a view zoomed by hand stays
    // put.
    FPlanFloor = floor;
    FPlanSel = {};
    FScaled.Clear(); // the plan itself may be another one now
    UpdateLoadProgress();
}

void TFloorView::ForgetPlanSelection()
{
    // A running load is not cancelled. It holds no pointer to the floor and looks it up by id when
    // it finishes; with no floor shown, only its strip disappears.
    FPlanFloor = nullptr;
    UpdateLoadProgress();
    FPlanSel = {};
    FDragPort = {};
    FDragMoved = false;
    FPanning = false;
    FScaled.Clear();
    FMarkers.Clear();
    FList->Clear();
    FPlanBox->update();
}

void TFloorView::FillOutletList()
{
    FList->Fill(FPlanFloor, PlanSel().Port);
}

void TFloorView::SelectPlanPort(const TPortRef& ref)
{
    // A reference that is no longer valid clears the selection instead of being stored.
    FPlanSel = Live(ref) ? ref : TPortRef();
    FList->SelectPort(FPlanSel.Port);
    UpdatePlanHint();
    FPlanBox->update();
}

void TFloorView::UpdatePlanHint()
{
    if (!FPlanFloor)
        return;
    const TPort* sel = PlanSel().Port;
    QString text;
    // The order of the cases counts: without a plan nothing can be placed, so that hint wins over
    // any selection.
    if (!FPlanFloor->HasPlan()) {
        text = u"Noch kein Grundriss – laden Sie ein Bild (PNG, JPG, BMP)."_s;
    } else if (!sel) {
        text = u"Dose rechts auswählen und in den Grundriss klicken. Dosen ziehen zum "
               u"Verschieben, Mausrad = Zoom, freie Fläche ziehen = verschieben, Doppelklick "
               u"auf Dose = Patchpanel öffnen."_s;
    } else if (sel->PlanFloor == FPlanFloor->Id) {
        text = u"Ausgewählte Dose ist hier platziert – zum Verschieben ziehen."_s;
    } else if (sel->IsPlaced()) {
        // If the id no longer leads to a floor of this site, the text falls back to the plain
        // request to click.
        const TDocNode* on = FindById(FPlanFloor->Ancestor(ntSite), sel->PlanFloor);
        text = on && on->NodeType() == ntFloor
                   ? u"Dose ist auf Etage \""_s + on->Name +
                         u"\" platziert. Klick in den Plan verschiebt sie hierher."_s
                   : u"Klicken Sie in den Grundriss, um die Dose zu platzieren."_s;
    } else {
        text = u"Klicken Sie in den Grundriss, um die ausgewählte Dose zu platzieren."_s;
    }
    FPlanHint->setText(text);
}

void TFloorView::PlacePort(const TPortRef& ref, const QPointF& p)
{
    TPort* port = Live(ref);
    if (!FPlanFloor || !port)
        return;
    const QRectF r = PlanImageRect();
    // Without an image there is no scale for a position, so the method leaves before the port is
    // changed.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    port->PlanFloor = FPlanFloor->Id;
    // A point outside the image ends up on its nearest edge; one left of it gets 0.
    port->PlanX = static_cast<float>(std::clamp((p.x() - r.left()) / r.width(), 0.0, 1.0));
    port->PlanY = static_cast<float>(std::clamp((p.y() - r.top()) / r.height(), 0.0, 1.0));
    FForm.NameStep(u"Dose platzieren"_s);
    FForm.MarkChanged(FPlanFloor);

    // The next outlet of the building after this one that is still to be placed.
    TPortRef next;
    // The search runs after the port was placed, goes forward only and does not wrap. With outlets
    // A to D and C already placed, placing B selects D; placing D selects nothing, even if A is
    // still open.
    const std::vector<TPortRef> all = OutletPorts(FPlanFloor->Ancestor(ntBuilding));
    auto it =
        std::find_if(all.begin(), all.end(), [&](const TPortRef& r2) { return r2.Port == port; });
    if (it != all.end()) {
        auto n = std::find_if(std::next(it), all.end(),
                              [](const TPortRef& r2) { return !r2.Port->IsPlaced(); });
        if (n != all.end())
            next = *n;
    }
    // Set before the list is filled, because FillOutletList passes the current selection on to it.
    FPlanSel = next;
    FillOutletList();
    SelectPlanPort(next);
}

// Defined here because the header only declares TPlanLoad, and unique_ptr needs the complete type
// to delete it.
TFloorView::~TFloorView() = default;

void TFloorView::LoadPlan()
{
    if (!FPlanFloor)
        return;
    TFloor* floor = FPlanFloor;
    QString file;
    if (!FForm.Prompts().OpenFile(u"Grundriss für \""_s + floor->Name + u"\" laden"_s, kPlanFilter,
                                  file))
        return;
    // The earlier load is dropped only once a file was chosen, so closing the dialog leaves it
    // running.
    CancelPlanLoad();
    FLoad = std::make_unique<TPlanLoad>();
    FLoad->FloorId = floor->Id;
    FLoad->Folder = FForm.Workspace().Folder();
    FLoad->Root = FForm.Workspace().Root();
    // Connected before the future is set, so that a load finishing at once is not missed.
    connect(&FLoad->Watcher, &QFutureWatcher<TLoadedImage>::finished, this,
            &TFloorView::FinishPlanLoad);
    // The worker gets its own copy of the file name and nothing from the document, which may
    // change while it reads.
    FLoad->Watcher.setFuture(QtConcurrent::run([file] {
        return ReadImageFile(file, kPlanDecodeMax,
                             u"Tipp: PDF-Pläne bitte vorher als PNG oder JPG exportieren."_s);
    }));
    UpdateLoadProgress();
}

void TFloorView::CancelPlanLoad()
{
    // The worker cannot be stopped inside a decoder; its result is dropped with the watcher.
    FLoad.reset();
    UpdateLoadProgress();
}

void TFloorView::FinishPlanLoad()
{
    if (!FLoad)
        return;
    // Taken out of FLoad first, so the view counts as idle and the strip is hidden while the
    // messages below are open. A new load can then start without touching this one.
    const std::unique_ptr<TPlanLoad> load = std::move(FLoad);
    UpdateLoadProgress();
    TLoadedImage result = load->Watcher.result();
    TWorkspace& ws = FForm.Workspace();
    TDocNode* node = ws.Root() == load->Root && ws.Folder() == load->Folder
                         ? FindById(ws.Root(), load->FloorId)
                         : nullptr;
    // Gives null both for no node and for a node that is not a floor.
    auto* floor = dynamic_cast<TFloor*>(node);
    if (!floor)
        return; // deleted, or another folder: nowhere to put it
    // A picture that could not be read leaves the existing plan in place.
    if (!result.Problem.isEmpty()) {
        FForm.Prompts().ShowMessage(result.Problem);
        return;
    }
    floor->SetPlan(result.Data, result.Ext);
    SeedPlanCache(floor, result.Image, result.OriginalSize);
    // The user may have moved to another floor during the load. Its zoom and scaled copy must then
    // stay as they are.
    if (floor == FPlanFloor) {
        FScaled.Clear();
        FAutoFit = true;
    }
    FForm.NodeChanged(floor);
    UpdatePlanHint();
    FPlanBox->update();
    // Positions are fractions of the image, so an outlet at 0.5 / 0.5 sits in the middle of the
    // new picture too, whatever that shows there.
    if (!PortsOnFloor(floor).empty())
        FForm.Prompts().ShowMessage(
            u"Der Grundriss wurde ersetzt. Bereits platzierte Dosen behalten ihre relative "
            u"Position – bitte kontrollieren."_s);
}

void TFloorView::UpdateLoadProgress()
{
    // Ties the strip to the floor being loaded: it disappears on another floor and returns with
    // the right one. It has to be called after each change of FLoad or FPlanFloor.
    FLoadStrip->setVisible(FLoad && FPlanFloor && FPlanFloor->Id == FLoad->FloorId);
}

void TFloorView::RemovePlan()
{
    if (!FPlanFloor || !FPlanFloor->HasPlan())
        return;
    TFloor* floor = FPlanFloor;
    const std::vector<TPortRef> placed = PortsOnFloor(floor);
    QString question = u"Grundriss der Etage \""_s + floor->Name + u"\" entfernen?"_s;
    if (!placed.empty())
        question += u"\n"_s +
                    u"Die Positionen von %1 Dosen werden ebenfalls entfernt."_s.arg(placed.size());
    // Events may run while the question is open, so the answer counts only if the same floor is
    // still shown.
    if (!FForm.Confirm(question) || floor != FPlanFloor)
        return;
    // The outlets remain in the building and only lose their position, which means nothing without
    // the picture.
    for (const TPortRef& ref : placed)
        ref.Port->ClearPlacement();
    floor->ClearPlan();
    FScaled.Clear();
    FForm.NodeChanged(floor);
    FillOutletList();
    UpdatePlanHint();
    FPlanBox->update();
}

void TFloorView::RemovePlacement()
{
    TPort* sel = PlanSel().Port;
    // The selected outlet may be placed on another floor than the one shown; its placement is
    // removed all the same.
    if (!sel || !sel->IsPlaced() || !FPlanFloor) {
        FForm.Prompts().ShowMessage(
            u"Bitte zuerst eine platzierte Dose auswählen (im Plan oder in der Liste)."_s);
        return;
    }
    sel->ClearPlacement();
    FForm.MarkChanged(FPlanFloor);
    FillOutletList();
    UpdatePlanHint();
    FPlanBox->update();
}

void TFloorView::FitClick()
{
    // Only the flag is set; the paint that follows calls FitPlan.
    FAutoFit = true;
    FPlanBox->update();
}

void TFloorView::ShowPortInPlan(TPatchPanel* device, int row)
{
    if (!device || row < 0 || row >= device->PortCount()) {
        FForm.Prompts().ShowMessage(u"Bitte zuerst einen Port in der Tabelle auswählen."_s);
        return;
    }
    const TPortRef ref{device, device->Port(row)};
    TDocNode* site = device->Ancestor(ntSite);
    // Stays null for a port not placed, a device outside a site, or an id that leads nowhere. The
    // branch for the device's own floor then takes over.
    TDocNode* placedOn =
        ref.Port->IsPlaced() && site ? FindById(site, ref.Port->PlanFloor) : nullptr;
    if (placedOn && placedOn->NodeType() == ntFloor) {
        // The floor is selected before the port, because ShowFloor clears the selection when the
        // floor changes.
        FForm.SelectNode(placedOn);
        SelectPlanPort(ref);
    } else if (TDocNode* floor = device->Ancestor(ntFloor)) {
        FForm.SelectNode(floor);
        SelectPlanPort(ref);
        // Written after SelectPlanPort, which sets the general hint through UpdatePlanHint and
        // would overwrite this one.
        FPlanHint->setText(u"Port %1 ist noch nicht platziert – klicken Sie in den Grundriss, "
                           u"um die Dose zu setzen."_s.arg(ref.Port->Number));
    }
}
