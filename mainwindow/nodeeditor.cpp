// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/nodeeditor.h"

#include "mainwindow/actions.h"
#include "mainwindow/binder.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"
#include "mainwindow/rackbox.h"
#include "mainwindow/widgets.h"
#include "model/devicetype.h"
#include "model/rack.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRowGap = 4;
constexpr int kLabelWidth = 170;
constexpr int kFieldWidth = 460;
constexpr int kNumberWidth = 130;
constexpr int kDeviceTypeWidth = 360;
// Lower limit for a field in a narrow window. RowLabel takes the smaller of this and the field's
// own width, so the minimum can never exceed the maximum.
constexpr int kMinFieldWidth = 120;

// The order is fixed by the callers: they select entry 1 for rw10 and entry 0 for anything else,
// and translate the chosen index back the same way. Reordering or adding entries means changing
// the rack and device rows too.
const QStringList& WidthEntries()
{
    static const QStringList entries = {u"19\""_s, u"10\""_s};
    return entries;
}

// Store, once the undo step is named after the row's caption.
template <class TValue> std::function<void(TValue)>
AfterNaming(TMainForm& form, const QString& caption, std::function<void(TValue)> store)
{
    // The name has to be set before store runs, because store reports through NodeChanged, which
    // records the step under the pending name. The caption doubles as merge key, so typing "Rack"
    // into the Name row letter by letter stays one step, "Name ändern". Caption and store are held
    // by value, since the function outlives this call.
    return [&form, caption, store = std::move(store)](TValue value) {
        form.NameStep(caption + u" ändern"_s, caption);
        store(value);
    };
}

// An entry's index is the ordinal of its kind, which lets the device row select with a plain cast
// and convert back with KindFromOrdinal. The loop ends at pkOther, so a kind placed after it in
// the enumeration would not be offered.
QStringList KindEntries()
{
    QStringList entries;
    for (int i = 0; i <= static_cast<int>(pkOther); ++i)
        entries.append(KindCaption(KindFromOrdinal(i)));
    return entries;
}

} // namespace

TNodeEditor::TNodeEditor(TMainForm& form, QWidget* parent)
    : QWidget(parent), FForm(form), FRows(new QVBoxLayout(this))
{
    FRows->setContentsMargins(0, 0, 0, 0);
    FRows->setSpacing(0);
    FRows->setAlignment(Qt::AlignTop);
    // The height is summed by hand: AddEditorRow adds to the current height and ClearEditor sets
    // it back to 0. This starting value therefore counts only until the first ClearEditor.
    setFixedHeight(10);
}

void TNodeEditor::ClearEditor()
{
    // Binders first: a row on its way out may still report a focus change or a last edit.
    for (TBinder* b : findChildren<TBinder*>())
        b->Detach();
    // The layout holds rows and spacings in turn; a spacing has no widget, and deleting an item
    // does not delete its widget. The row goes by deleteLater because one of its controls may
    // still be handling the event that led here. Until then it remains a child of the editor, and
    // the explicit hide is what ShowRows recognises it by.
    while (QLayoutItem* item = FRows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    setFixedHeight(0);
}

QWidget* TNodeEditor::AddEditorRow(const QString& caption, int rowHeight)
{
    auto* row = new QWidget(this);
    row->setFixedHeight(rowHeight);
    // FieldOf looks rows up by this name, so captions should be unique within one node's rows;
    // with duplicates the first one is found.
    row->setObjectName(caption);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel(caption, row);
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(kLabelWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(label);
    FRows->addWidget(row);
    FRows->addSpacing(kRowGap);
    // setFixedHeight resizes at once, so height() already includes the rows added before. Starting
    // from 0, a row of 30 gives 34 and a memo row of 58 after it gives 96.
    setFixedHeight(height() + rowHeight + kRowGap);
    return row;
}

// The row's label announces the field to screen readers and moves the focus to it. The field
// is Width wide; only a window too narrow for that makes it narrower, down to a usable size.
QLabel* TNodeEditor::RowLabel(QWidget* row, const QString& caption, QWidget* field, int width)
{
    // AddEditorRow put the caption label directly into the row, which is why it can be fetched
    // without passing it around. Row must come from there, and its layout must be the QHBoxLayout
    // created there.
    auto* label = row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // FieldOf also relies on the buddy: it is the only link from a row to its control.
    label->setBuddy(field);
    field->setAccessibleName(caption);
    // A number field of 130 may shrink to 120, a text field of 460 likewise to 120; a field
    // narrower than 120 would keep its exact width.
    field->setMinimumWidth(std::min(width, kMinFieldWidth));
    field->setMaximumWidth(width);
    field->setSizePolicy(QSizePolicy::Expanding, field->sizePolicy().verticalPolicy());
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // The field takes the space first, up to its width; the rest stays empty on the right.
    layout->addWidget(field, 1000, Qt::AlignVCenter);
    // This stretch stays the last item of the row. AddDeviceRows counts back from it to place its
    // button directly after the field.
    layout->addStretch(1);
    return label;
}

QLineEdit* TNodeEditor::AddTextField(const QString& caption, const QString& value,
                                     std::function<void(const QString&)> store)
{
    QWidget* row = AddEditorRow(caption, 30);
    auto* edit = new QLineEdit(value, row);
    RowLabel(row, caption, edit, kFieldWidth);
    auto* binder = new TBinder(edit);
    binder->OnText = AfterNaming(FForm, caption, std::move(store));
    // Connected only after the control has its first value, so building a row stores nothing and
    // records no step. The other row builders keep the same order.
    connect(edit, &QLineEdit::textChanged, binder, [binder, edit] { binder->TextChanged(edit); });
    return edit;
}

QPlainTextEdit* TNodeEditor::AddMemoField(const QString& caption, const QString& value,
                                          std::function<void(const QString&)> store, int height)
{
    QWidget* row = AddEditorRow(caption, height);
    auto* memo = new QPlainTextEdit(value, row);
    memo->setFixedHeight(height);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setTabChangesFocus(true); // Tab leaves the field instead of typing a tab
    RowLabel(row, caption, memo, kFieldWidth);
    auto* binder = new TBinder(memo);
    binder->OnText = AfterNaming(FForm, caption, std::move(store));
    connect(memo, &QPlainTextEdit::textChanged, binder,
            [binder, memo] { binder->TextChanged(memo); });
    return memo;
}

QComboBox* TNodeEditor::AddChoiceField(const QString& caption, const QStringList& entries,
                                       int selected, std::function<void(int)> store, int width)
{
    QWidget* row = AddEditorRow(caption, 30);
    auto* combo = new QComboBox(row);
    combo->addItems(entries);
    // An index outside the list shows no entry at all: with two entries, 2 becomes -1. The stores
    // receive -1 too if the selection is ever cleared, so they have to ignore negative indexes.
    combo->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : -1);
    RowLabel(row, caption, combo, width);
    auto* binder = new TBinder(combo);
    // An empty store must not be wrapped: AfterNaming would return a callable that looks set and
    // throws std::bad_function_call when the value changes.
    if (store)
        binder->OnInt = AfterNaming(FForm, caption, std::move(store));
    connect(combo, &QComboBox::currentIndexChanged, binder,
            [binder, combo] { binder->ComboChanged(combo); });
    return combo;
}

QSpinBox* TNodeEditor::AddNumberField(const QString& caption, int value, int minimum, int maximum,
                                      std::function<void(int)> store)
{
    QWidget* row = AddEditorRow(caption, 30);
    auto* spin = new QSpinBox(row);
    spin->setRange(minimum, maximum);
    // Only the display is clamped. A stored position of 45 in a rack of 42 HE shows as 42, while
    // the node keeps 45 until the user changes the number. Minimum must not be greater than
    // maximum, as std::clamp requires.
    spin->setValue(std::clamp(value, minimum, maximum));
    // Only a finished entry counts: typing "20" must not store 2 first.
    spin->setKeyboardTracking(false);
    RowLabel(row, caption, spin, kNumberWidth);
    auto* binder = new TBinder(spin);
    // As with the choice field, an empty store stays empty; the port count row depends on this and
    // sets its own handler afterwards.
    if (store)
        binder->OnInt = AfterNaming(FForm, caption, std::move(store));
    connect(spin, &QSpinBox::valueChanged, binder, [binder, spin] { binder->SpinChanged(spin); });
    return spin;
}

QWidget* TNodeEditor::FieldOf(const QString& caption) const
{
    // Searches the layout, not the child widgets, so rows removed by ClearEditor but not yet
    // deleted are not found. Spacings have no widget and are skipped.
    for (int i = 0; i < FRows->count(); ++i) {
        QWidget* row = FRows->itemAt(i)->widget();
        if (!row || row->objectName() != caption)
            continue;
        const auto* label = row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        return label ? label->buddy() : nullptr;
    }
    return nullptr;
}

// A text of the node: a memo of that height when MemoHeight is set, else a line.
struct TNodeEditor::TTextRow {
    QString Caption;
    // Points into the node itself, so the node has to stay alive until ClearEditor has detached
    // the row.
    QString* Field;
    int MemoHeight = 0;
};

void TNodeEditor::AddTextRows(TDocNode* node, std::initializer_list<TTextRow> rows)
{
    for (const TTextRow& r : rows) {
        // The pointer is copied because the row descriptions end with the caller's statement,
        // while the store lives as long as the control.
        QString* field = r.Field;
        auto store = [this, node, field](const QString& s) {
            *field = s;
            FForm.NodeChanged(node);
        };
        if (r.MemoHeight > 0)
            AddMemoField(r.Caption, *field, store, r.MemoHeight);
        else
            AddTextField(r.Caption, *field, store);
    }
}

// Only adds rows, without removing those already there, so ClearEditor has to run first when
// another node was shown. The node type chosen here is also what makes the downcasts in the
// Add…Rows methods valid.
void TNodeEditor::ShowRows(TDocNode* node)
{
    if (!node)
        return;
    switch (node->NodeType()) {
    case ntSite: AddSiteRows(node); break;
    case ntBuilding: AddBuildingRows(node); break;
    case ntFloor: AddFloorRows(node); break;
    case ntRoom: AddRoomRows(node); break;
    case ntRack: AddRackRows(node); break;
    case ntPanel: AddDeviceRows(static_cast<TPatchPanel*>(node)); break;
    case ntProject: break;
    }
    // New rows join the end of the window's Tab chain, after the views below them; the views
    // are moved behind the rows, so that Tab leads from the fields into the view.
    QWidget* previous = nullptr;
    // Children come in the order of their creation, so after the loop previous is the last control
    // of the last new row that Tab can reach.
    for (QObject* r : children()) {
        auto* row = qobject_cast<QWidget*>(r);
        // Rows of the node shown before are hidden on purpose; the new ones are not shown yet.
        if (!row || (row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        for (QObject* c : row->children())
            if (auto* w = qobject_cast<QWidget*>(c); w && (w->focusPolicy() & Qt::TabFocus))
                previous = w;
    }
    if (!previous)
        return;
    std::vector<QWidget*> views{FForm.RackBox()};
    for (QWidget* w : FForm.DeviceArea()->TabOrder())
        views.push_back(w);
    // setTabOrder places its second widget right behind the first, so each view is hooked onto the
    // one before: last field, rack box, then the device area's widgets in their own order.
    for (QWidget* w : views) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void TNodeEditor::AddSiteRows(TDocNode* node)
{
    auto* site = static_cast<TSite*>(node);
    AddTextRows(site, {{u"Name"_s, &site->Name},
                       {u"Kürzel"_s, &site->ShortName},
                       {u"Adresse"_s, &site->Address},
                       {u"Ansprechpartner"_s, &site->Contact},
                       {u"Bemerkung"_s, &site->Notes, 58}});
}

void TNodeEditor::AddBuildingRows(TDocNode* node)
{
    auto* building = static_cast<TBuilding*>(node);
    AddTextRows(building, {{u"Name"_s, &building->Name},
                           {u"Adresse"_s, &building->Address},
                           {u"Bemerkung"_s, &building->Notes, 58}});
}

void TNodeEditor::AddFloorRows(TDocNode* node)
{
    auto* floor = static_cast<TFloor*>(node);
    AddTextRows(floor, {{u"Name"_s, &floor->Name},
                        {u"Kürzel / Ebene"_s, &floor->Level},
                        {u"Bemerkung"_s, &floor->Notes, 40}});
}

void TNodeEditor::AddRoomRows(TDocNode* node)
{
    auto* room = static_cast<TRoom*>(node);
    AddTextRows(room, {{u"Name"_s, &room->Name},
                       {u"Raumnummer"_s, &room->RoomNo},
                       {u"Bemerkung"_s, &room->Notes, 58}});
}

void TNodeEditor::AddRackRows(TDocNode* node)
{
    auto* rack = static_cast<TRack*>(node);
    AddTextRows(rack, {{u"Name"_s, &rack->Name}});
    AddChoiceField(u"Breite"_s, WidthEntries(), rack->Width == rw10 ? 1 : 0, [this, rack](int i) {
        if (i < 0)
            return;
        rack->Width = i == 1 ? rw10 : rw19;
        FForm.NodeChanged(rack);
    });
    AddNumberField(u"Höhe (HE)"_s, rack->HeightHE, 1, 60, [this, rack](int n) {
        rack->HeightHE = n;
        FForm.NodeChanged(rack);
    });
    AddTextRows(rack, {{u"Hersteller / Typ"_s, &rack->Manufacturer},
                       {u"Standort im Raum"_s, &rack->Location},
                       {u"Bemerkung"_s, &rack->Notes, 58}});
}

void TNodeEditor::AddDeviceRows(TPatchPanel* device)
{
    AddTextRows(device, {{u"Name"_s, &device->Name}});

    // Entry 0 stands for no type, so the library's item i is entry i + 1, and DeviceTypeChosen
    // subtracts the 1 again. A TypeId the library does not contain leaves entry 0 selected. The
    // list is a snapshot: its indexes fit only while the library keeps this order.
    QStringList types{u"(kein Gerätetyp)"_s};
    int selected = 0;
    for (int i = 0; i < TypeLibrary().Count(); ++i) {
        const TDeviceType* t = TypeLibrary().Items()[static_cast<size_t>(i)].get();
        types.append(t->DisplayText());
        if (t->Id == device->TypeId)
            selected = i + 1;
    }
    QComboBox* typeBox = AddChoiceField(
        u"Gerätetyp"_s, types, selected, [this, device](int i) { DeviceTypeChosen(device, i); },
        kDeviceTypeWidth);
    QWidget* typeRow = typeBox->parentWidget();
    auto* typeLayout = static_cast<QHBoxLayout*>(typeRow->layout());
    auto* typesButton = new TActionButton(FForm.Actions().Find(u"deviceTypes"_s), typeRow);
    typesButton->setFixedWidth(128);
    // The row holds label, box and stretch, so count() - 1 = 2 puts the button before the stretch.
    // With four items now, count() - 2 = 2 puts the spacing before the button: label, box, gap,
    // button, stretch.
    typeLayout->insertWidget(typeLayout->count() - 1, typesButton, 0, Qt::AlignVCenter);
    typeLayout->insertSpacing(typeLayout->count() - 2, 6); // left margin of the button

    AddChoiceField(u"Geräteart"_s, KindEntries(), static_cast<int>(device->Kind),
                   [this, device](int i) {
                       if (i < 0)
                           return;
                       device->Kind = KindFromOrdinal(i);
                       FForm.NodeChanged(device);
                       // Kind, width, height and port count also rebuild the device views, after
                       // NodeChanged has reported the new value; the position row only reports its
                       // change.
                       FForm.DeviceArea()->ShowDeviceViews(device);
                   });
    AddChoiceField(u"Breite"_s, WidthEntries(), device->Width == rw10 ? 1 : 0,
                   [this, device](int i) {
                       if (i < 0)
                           return;
                       device->Width = i == 1 ? rw10 : rw19;
                       FForm.NodeChanged(device);
                       FForm.DeviceArea()->ShowDeviceViews(device);
                   });
    const TRack* rack = device->Rack();
    // Without a rack the upper limit is 60, the greatest height the rack row accepts.
    AddNumberField(u"Position (unterste HE)"_s, device->PosHE, 1, rack ? rack->HeightHE : 60,
                   [this, device](int n) {
                       device->PosHE = n;
                       FForm.NodeChanged(device);
                   });
    AddNumberField(u"Höhe (HE)"_s, device->HeightHE, 1, 10, [this, device](int n) {
        device->HeightHE = n;
        FForm.NodeChanged(device);
        FForm.DeviceArea()->ShowDeviceViews(device);
    });
    QSpinBox* ports = AddNumberField(u"Anzahl Ports"_s, device->PortCount(), 0, kMaxPorts, {});
    // Set afterwards because the handler needs the spin box itself, to put the old number back. It
    // also bypasses AfterNaming, so PortCountChanged can name the step once the change is certain.
    ports->findChild<TBinder*>()->OnInt = [this, device, ports](int n) {
        PortCountChanged(device, ports, n);
    };
    AddTextRows(device, {{u"Bemerkung"_s, &device->Notes, 40}});
}

void TNodeEditor::DeviceTypeChosen(TPatchPanel* device, int index)
{
    if (index < 0)
        return;
    const TDeviceType* type =
        index == 0 ? nullptr : TypeLibrary().Items()[static_cast<size_t>(index - 1)].get();
    // Asks only when ports would be lost and at least one port is in use. Going from 48 ports to a
    // type with 24 announces ports 25 to 48. Choosing no type, or a type whose kind has no ports,
    // does not ask.
    if (type && KindHasPorts(type->Kind) && type->PortCount < device->PortCount() &&
        device->UsedPorts() > 0) {
        const QString question =
            u"Der Typ hat %1 Ports, das Gerät hat %2. Ports %3 bis %4 werden entfernt. "
            u"Fortfahren?"_s.arg(
                QString::number(type->PortCount), QString::number(device->PortCount()),
                QString::number(type->PortCount + 1), QString::number(device->PortCount()));
        if (!FForm.Confirm(question)) {
            FForm.QueueReshow(device); // puts the choice back to the old entry
            return;
        }
    }
    device->ApplyType(type);
    FForm.NodeChanged(device);
    FForm.QueueReshow(device); // every row shows what the type brought
}

void TNodeEditor::PortCountChanged(TPatchPanel* device, QSpinBox* box, int count)
{
    // A larger count, or a smaller one on a device without used ports, goes through without a
    // question. Reducing 24 to 12 announces ports 13 to 24.
    if (count < device->PortCount() && device->UsedPorts() > 0) {
        const QString question = u"Ports %1 bis %2 werden entfernt. Fortfahren?"_s.arg(
            QString::number(count + 1), QString::number(device->PortCount()));
        if (!FForm.Confirm(question)) {
            // Without the blocker, setValue would emit valueChanged and run this method again with
            // the old count, which would pass the check above and report a change that never
            // happened.
            const QSignalBlocker quiet(box);
            box->setValue(device->PortCount()); // show what is stored, not the declined value
            return;
        }
    }
    device->SetPortCount(count);
    // Named only after the question, so a declined count leaves no name behind for the next step.
    // Text and key follow the pattern of AfterNaming, so repeated changes of the count merge as in
    // other rows.
    FForm.NameStep(u"Anzahl Ports ändern"_s, u"Anzahl Ports"_s);
    FForm.NodeChanged(device);
    FForm.DeviceArea()->ShowDeviceViews(device);
}
