// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/patchwindow.h"

#include "mainwindow/devicearea.h"
#include "mainwindow/mainform.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Data role under which a device row holds its TPatchPanel pointer, stored as an integer. The rows
// do not own the device.
constexpr int kDeviceRole = Qt::UserRole;

// Rack headings carry no data under this role, so they read as 0 and give a null pointer, just
// like a null item.
TPatchPanel* DeviceOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TPatchPanel*>(item->data(0, kDeviceRole).value<quintptr>())
                : nullptr;
}

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

QString Quoted(const QString& s)
{
    return u'"' + s + u'"';
}

} // namespace

// The connection index is built once, for the scope of the source device, and serves FillDevices
// as long as the window lives. The controls get their start values before their signals are
// connected, so the plan is first worked out by the UpdatePlan call at the end. The source device
// is dereferenced here and must not be null.
TPatchWindow::TPatchWindow(TMainForm& form, TPatchPanel* from, const std::vector<int>& selected,
                           QWidget* parent)
    : QDialog(parent), FForm(form), FFrom(from), FSelected(selected),
      FIndex(std::make_unique<TConnectionIndex>(ConnectionScope(from))),
      FUseSelection(new QRadioButton(this)), FUseRange(new QRadioButton(u"&Bereich von"_s, this)),
      FRangeFrom(new QSpinBox(this)), FRangeTo(new QSpinBox(this)), FSearch(new QLineEdit(this)),
      FDevices(new QTreeWidget(this)), FStart(new QSpinBox(this)), FStep(new QComboBox(this)),
      FUseCaption(new QCheckBox(u"Bezeichnung &verwenden"_s, this)),
      FSkip(new QRadioButton(u"Ü&berspringen"_s, this)),
      FReplace(new QRadioButton(u"&Ersetzen"_s, this)), FPreview(new QTableWidget(this)),
      FNote(new QLabel(this)), FConnect(new QPushButton(u"Verbinden"_s, this))
{
    setWindowTitle(u"Ports verbinden – %1"_s.arg(from->Name));
    setModal(true);
    resize(900, 640);

    const int count = from->PortCount();
    FUseSelection->setText(u"&Markierte Zeilen (%1)"_s.arg(selected.size()));
    FUseSelection->setEnabled(!selected.empty());
    // The upper limit is at least 1, so a device without ports still gives a valid range of 1 to
    // 1. A later setValue(0) is then clamped to 1.
    for (QSpinBox* s : {FRangeFrom, FRangeTo})
        s->setRange(1, std::max(count, 1));
    FRangeFrom->setAccessibleName(u"Bereich von"_s);
    FRangeTo->setAccessibleName(u"Bereich bis"_s);
    if (selected.empty()) {
        FUseRange->setChecked(true);
        FRangeFrom->setValue(1);
        FRangeTo->setValue(count);
    } else {
        FUseSelection->setChecked(true);
        // The range boxes start with the span of the selection even though it is not in use yet:
        // ports 3, 7 and 5 give 3 to 7. Switching to the range then also takes in 4 and 6.
        // minmax_element needs the non-empty list that this branch guarantees.
        const auto [lo, hi] = std::minmax_element(selected.begin(), selected.end());
        FRangeFrom->setValue(*lo);
        FRangeTo->setValue(*hi);
    }
    auto* fromBox = new QGroupBox(u"Ports von %1"_s.arg(from->Name), this);
    auto* fromRow = new QHBoxLayout(fromBox);
    fromRow->addWidget(FUseSelection);
    fromRow->addSpacing(16);
    fromRow->addWidget(FUseRange);
    fromRow->addWidget(FRangeFrom);
    fromRow->addWidget(Caption(u"b&is"_s, FRangeTo, fromBox));
    fromRow->addWidget(FRangeTo);
    fromRow->addStretch(1);

    FSearch->setAccessibleName(u"Gerät suchen"_s);
    FSearch->setClearButtonEnabled(true);
    FSearch->setPlaceholderText(u"Name oder Schrank"_s);
    FDevices->setAccessibleName(u"Geräte des Standorts"_s);
    FDevices->setHeaderHidden(true);
    FDevices->setRootIsDecorated(true);
    FStart->setRange(1, kMaxPorts);
    FStart->setAccessibleName(u"Ab Port"_s);
    FStep->addItems({u"1"_s, u"2 (jeden zweiten Port)"_s});
    FStep->setAccessibleName(u"Schrittweite"_s);
    FSkip->setChecked(true);
    // Each pair of radio buttons has its own group, so choosing how occupied rows are treated
    // cannot uncheck the choice between selection and range.
    auto* occupied = new QButtonGroup(this);
    occupied->addButton(FSkip);
    occupied->addButton(FReplace);
    auto* ranges = new QButtonGroup(this);
    ranges->addButton(FUseSelection);
    ranges->addButton(FUseRange);

    auto* options = new QGridLayout;
    options->addWidget(Caption(u"Gerät &suchen:"_s, FSearch, this), 0, 0);
    options->addWidget(FSearch, 0, 1, 1, 3);
    options->addWidget(Caption(u"&Gegenseite:"_s, FDevices, this), 1, 0, Qt::AlignTop);
    options->addWidget(FDevices, 1, 1, 1, 3);
    options->addWidget(Caption(u"&Ab Port:"_s, FStart, this), 2, 0);
    options->addWidget(FStart, 2, 1);
    options->addWidget(Caption(u"Sc&hrittweite:"_s, FStep, this), 2, 2);
    options->addWidget(FStep, 2, 3);
    auto* occupiedRow = new QHBoxLayout;
    occupiedRow->addWidget(new QLabel(u"Belegte Zeilen:"_s, this));
    occupiedRow->addWidget(FSkip);
    occupiedRow->addWidget(FReplace);
    occupiedRow->addSpacing(24);
    occupiedRow->addWidget(FUseCaption);
    occupiedRow->addStretch(1);

    FPreview->setAccessibleName(u"Vorschau"_s);
    FPreview->setColumnCount(6);
    FPreview->setHorizontalHeaderLabels({u"Port"_s, u"Gegenstelle (neu)"_s, u"Port dort"_s,
                                         u"Gegenstelle dort (neu)"_s, u"Bisher"_s, u"Status"_s});
    FPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    FPreview->verticalHeader()->hide();
    FPreview->horizontalHeader()->setStretchLastSection(true);
    FNote->setWordWrap(true);
    FNote->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FConnect, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(u"Abbrechen"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fromBox);
    layout->addLayout(options, 2);
    layout->addLayout(occupiedRow);
    layout->addWidget(Caption(u"&Vorschau:"_s, FPreview, this));
    layout->addWidget(FPreview, 3);
    layout->addWidget(FNote);
    layout->addWidget(buttons);

    // The list is filled before its signals are connected, so building the rows does not set off a
    // plan.
    FillDevices();
    connect(FSearch, &QLineEdit::textChanged, this, &TPatchWindow::FilterDevices);
    connect(FDevices, &QTreeWidget::currentItemChanged, this, &TPatchWindow::UpdatePlan);
    for (QSpinBox* s : {FRangeFrom, FRangeTo, FStart})
        connect(s, &QSpinBox::valueChanged, this, &TPatchWindow::UpdatePlan);
    connect(FStep, &QComboBox::currentIndexChanged, this, &TPatchWindow::UpdatePlan);
    // Switching within a pair toggles both buttons, so UpdatePlan runs twice. That does no harm,
    // as it rebuilds the plan and the preview in full from the controls.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{FUseSelection, FUseRange,
                                                                      FSkip, FReplace, FUseCaption})
        connect(b, &QAbstractButton::toggled, this, &TPatchWindow::UpdatePlan);
    connect(FConnect, &QPushButton::clicked, this, &TPatchWindow::Connect);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePlan();
    FSearch->setFocus();
}

TPatchWindow::~TPatchWindow() = default;

void TPatchWindow::FillDevices()
{
    FDevices->clear();
    TDocNode* scope = ConnectionScope(FFrom);
    // Devices with ports in the rack order the tree shows; one group per rack.
    QTreeWidgetItem* group = nullptr;
    // Null is also the rack of a device that stands in none, so it cannot mean "no group yet". The
    // flag below does that: without it, a first device without a rack would match groupRack and be
    // added to a null group.
    const TDocNode* groupRack = nullptr;
    bool first = true;
    ForEachNode(scope, [&](TDocNode* n) {
        if (n->NodeType() != ntPanel)
            return;
        auto* d = static_cast<TPatchPanel*>(n);
        if (!d->HasPorts())
            return;
        const TDocNode* rack = d->Ancestor(ntRack);
        // A heading is started whenever the rack differs from that of the device before. Only
        // neighbours are compared, so devices of one rack share a heading as long as the walk
        // visits them in a row.
        if (first || rack != groupRack) {
            first = false;
            groupRack = rack;
            QString text = u"(ohne Schrank)"_s;
            if (rack) {
                text = rack->Name;
                // The room is added only when it is the direct parent of the rack. As part of the
                // heading it can also be found by the search.
                if (const TDocNode* room = rack->Parent(); room && room->NodeType() == ntRoom)
                    text += u"  –  "_s + room->Name;
            }
            group = new QTreeWidgetItem(FDevices, {text});
            // Headings are enabled but not selectable. ChooseDevice and Request test the
            // selectable flag to tell what can be the other side.
            group->setFlags(Qt::ItemIsEnabled);
        }
        // An empty answer means the device can be patched to. Otherwise the reason is shown in the
        // row and the tooltip, and the row stays visible but loses all its flags, so it can be
        // seen but not chosen.
        const QString why = PatchPartnerProblem(FFrom, d, *FIndex);
        QString text = u"%1  (%2 Ports)"_s.arg(d->Name, QString::number(d->PortCount()));
        if (!why.isEmpty())
            text += u"  –  "_s + why;
        auto* item = new QTreeWidgetItem(group, {text});
        item->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(d)));
        if (!why.isEmpty()) {
            item->setFlags(Qt::NoItemFlags);
            item->setToolTip(0, why);
        }
    });
    FDevices->expandAll();
}

void TPatchWindow::FilterDevices()
{
    // An empty search text is contained in every string, so clearing the field shows all rows
    // again.
    const QString text = FSearch->text().trimmed();
    for (int i = 0; i < FDevices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = FDevices->topLevelItem(i);
        // A hit in the heading shows all devices below it. Otherwise each device is matched by its
        // name alone, not by the row text, so typing "Ports" does not match every row.
        const bool groupHit = group->text(0).contains(text, Qt::CaseInsensitive);
        bool any = false;
        for (int j = 0; j < group->childCount(); ++j) {
            QTreeWidgetItem* item = group->child(j);
            // Every child row was given its device by FillDevices, so the pointer is not null
            // here.
            const bool hit = groupHit || DeviceOf(item)->Name.contains(text, Qt::CaseInsensitive);
            item->setHidden(!hit);
            any = any || hit;
        }
        // A heading without a visible device is hidden too.
        group->setHidden(!any);
    }
}

bool TPatchWindow::ChooseDevice(const TPatchPanel* device)
{
    for (int i = 0; i < FDevices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = FDevices->topLevelItem(i);
        for (int j = 0; j < group->childCount(); ++j) {
            QTreeWidgetItem* item = group->child(j);
            if (DeviceOf(item) == device && (item->flags() & Qt::ItemIsSelectable)) {
                // Making the item current emits currentItemChanged, so the plan already includes
                // the device when this returns.
                FDevices->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

// The boxes clamp both values to the ports of the source device. The range is switched on last;
// each value that really changes sets off UpdatePlan through its signal.
void TPatchWindow::UseRange(int first, int last)
{
    FRangeFrom->setValue(first);
    FRangeTo->setValue(last);
    FUseRange->setChecked(true);
}

void TPatchWindow::SetStart(int port)
{
    FStart->setValue(port);
}

void TPatchWindow::SetStep(int step)
{
    // The combo box holds step 1 at index 0 and step 2 at index 1. A step other than 2 falls back
    // to 1, and Request maps the index back the same way.
    FStep->setCurrentIndex(step == 2 ? 1 : 0);
}

void TPatchWindow::SetReplace(bool replace)
{
    (replace ? FReplace : FSkip)->setChecked(true);
}

void TPatchWindow::SetUseCaption(bool use)
{
    FUseCaption->setChecked(use);
}

// Gathers the state of the controls into one request without changing anything, so UpdatePlan can
// call it at any time.
TBulkPatchRequest TPatchWindow::Request() const
{
    TBulkPatchRequest r;
    r.From = FFrom;
    r.Ports =
        FUseSelection->isChecked() ? FSelected : PortRange(FRangeFrom->value(), FRangeTo->value());
    const QTreeWidgetItem* item = FDevices->currentItem();
    // The current item may be a heading, or there may be none. The other side is then null, and
    // UpdatePlan leaves the column for it empty.
    r.To = item && (item->flags() & Qt::ItemIsSelectable) ? DeviceOf(item) : nullptr;
    r.StartPort = FStart->value();
    r.Step = FStep->currentIndex() == 1 ? 2 : 1;
    r.Replace = FReplace->isChecked();
    r.UseCaption = FUseCaption->isChecked();
    return r;
}

// Works out the plan from the controls and rebuilds the whole preview from it. FPlan is also what
// Connect writes, so the table, the note and the button describe the same pairs.
void TPatchWindow::UpdatePlan()
{
    FPlan = PlanBulkPatch(Request());
    // Going through zero rows drops the old cells, so none of them is left over from the previous
    // plan.
    FPreview->setRowCount(0);
    FPreview->setRowCount(static_cast<int>(FPlan.Pairs.size()));
    int connected = 0;
    for (int row = 0; row < static_cast<int>(FPlan.Pairs.size()); ++row) {
        const TBulkPair& p = FPlan.Pairs[static_cast<size_t>(row)];
        QStringList before;
        // Texts typed by hand that a replace overwrites are listed before anything is written.
        if (!p.OldFrom.isEmpty() && p.OldFrom != p.FromText)
            before << u"hier %1"_s.arg(Quoted(p.OldFrom));
        if (!p.OldTo.isEmpty() && p.OldTo != p.ToText)
            before << u"dort %1"_s.arg(Quoted(p.OldTo));
        for (const TClearedText& c : p.Cleared)
            before << u"%1 · Port %2 %3 wird geleert"_s.arg(
                c.Panel->Name, QString::number(c.Port->Number), Quoted(c.Old));
        QString state;
        // The order of the tests matters. A pair without a port on the other side has no further
        // state, and an existing connection is reported as such before the pair can count as
        // occupied.
        if (!p.ToPort)
            state = u"Port fehlt"_s;
        else if (p.Connected)
            state = u"schon verbunden"_s;
        else if (p.Occupied)
            state = p.Write ? u"belegt – wird ersetzt"_s : u"belegt – wird übersprungen"_s;
        else
            state = u"neu"_s;
        connected += p.Connected ? 1 : 0;
        const QString there =
            FPlan.To ? u"%1 · Port %2"_s.arg(FPlan.To->Name, QString::number(p.ToNumber))
                     : QString();
        const QStringList cells = {QString::number(p.FromNumber), p.FromText, there, p.ToText,
                                   before.join(u"; "_s),          state};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Bold marks the rows that need a look: occupied ones, whether replaced or skipped,
            // and those whose port is missing on the other side.
            if (p.Occupied || !p.ToPort) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            FPreview->setItem(row, c, item);
        }
    }
    FPreview->resizeColumnsToContents();
    if (!FPlan.Ok()) {
        FNote->setText(FPlan.Error);
    } else {
        // The note is put together from parts, and the later ones appear only when their count is
        // above zero. With 5 pairs to write, 2 occupied ones and skipping chosen, it reads "5
        // Verbindungen werden geschrieben, 2 belegte übersprungen."
        QString text = FPlan.WriteCount() == 1
                           ? u"1 Verbindung wird geschrieben"_s
                           : u"%1 Verbindungen werden geschrieben"_s.arg(FPlan.WriteCount());
        const int occupied = FPlan.OccupiedCount();
        if (occupied > 0)
            text += FReplace->isChecked() ? u", %1 belegte ersetzt"_s.arg(occupied)
                                          : u", %1 belegte übersprungen"_s.arg(occupied);
        if (connected > 0)
            text += u", %1 schon verbunden"_s.arg(connected);
        FNote->setText(text + u'.');
    }
    // A plan can be free of errors and still have nothing to write, so both are tested.
    FConnect->setEnabled(FPlan.Ok() && FPlan.WriteCount() > 0);
}

void TPatchWindow::Connect()
{
    // Plans once more from the current controls. The test after it is needed although the button
    // is disabled in the same cases, because this method is public and can be called without the
    // button.
    UpdatePlan();
    if (!FPlan.Ok() || FPlan.WriteCount() == 0)
        return;
    // Collects the devices whose tree text may need an update: the other side, and those that lose
    // a text because a written pair clears it. Skipped pairs clear nothing. The set keeps a device
    // named by several pairs from being updated more than once.
    QSet<TDocNode*> touched{FPlan.To};
    for (const TBulkPair& p : FPlan.Pairs)
        if (p.Write)
            for (const TClearedText& c : p.Cleared)
                touched.insert(c.Panel);
    ApplyBulkPatch(FPlan);
    // One change for both devices: the whole site is one undo step.
    FForm.NameStep(u"Ports verbinden"_s);
    FForm.NodeChanged(FFrom);
    // The source device was already passed to NodeChanged, so only the others are updated here.
    for (TDocNode* d : touched)
        if (d != FFrom)
            FForm.UpdateTreeItemText(d);
    // The port table is filled again only while the form shows the source device, since it would
    // otherwise be filled with ports of a device that is not on display.
    if (FForm.CurrentDevice() == FFrom)
        FForm.DeviceArea()->FillPortGrid(FFrom);
    accept();
}
