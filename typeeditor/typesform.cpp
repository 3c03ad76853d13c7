// SPDX-License-Identifier: GPL-3.0-or-later
// The type editor's window and controls.
#include "typeeditor/typesform.h"

#include "appearance/rowbutton.h"
#include "model/devicetype.h"
#include "model/rack.h"
#include "typeeditor/librarycatalog.h"
#include "typeeditor/libraryimportform.h"
#include "typeeditor/typepreview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds the type editor's window and runs it as a modal dialog. The constructor creates the
// controls and then fills the list, which shows the first type; from there on the list's selection
// decides which type the fields edit, and the field signals go to FieldChanged. FLoading and FCur
// tell that slot whether a change came from the user. Closing goes through reject, where
// CloseQuery may refuse; it also carries changed types over to the devices, so EditDeviceTypes
// reads the result only after exec has returned.
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 680;
constexpr int kLeftPanelWidth = 360;
constexpr int kCaptionWidth = 150;
constexpr int kRowHeight = 30;
constexpr int kImageRowHeight = 34;

// A button of a button row with margins (0, 4, 4, 4); Row is the row's height. The caller adds
// it to the row's layout on the side it belongs to.
QPushButton* RowButton(QWidget* parent, const QString& caption, int nominal, int rowHeight)
{
    auto* b = new QPushButton(caption, parent);
    // The 8 are 4 above and 4 below the button: a row of 40 gives a button 32 high, which the
    // callers centre vertically.
    b->setFixedSize(RowButtonWidth(nominal), rowHeight - 8);
    // Enter in a text field must not press a button of the window.
    b->setAutoDefault(false);
    return b;
}

// A row button on the left of Row (a layout on the row's widget) that calls Click of Form.
template <class TClick> QPushButton* AddLeft(QHBoxLayout* row, const QString& caption, int nominal,
                                             int rowHeight, TTypesForm* form, TClick click)
{
    QPushButton* b = RowButton(row->parentWidget(), caption, nominal, rowHeight);
    QObject::connect(b, &QPushButton::clicked, form, click);
    row->addWidget(b, 0, Qt::AlignVCenter);
    // The layouts made by HBox have no spacing of their own, so each button brings the gap to its
    // right neighbour.
    row->addSpacing(4);
    return b;
}

QHBoxLayout* HBox(QWidget* w)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QVBoxLayout* VBox(QWidget* w)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

// Wraps W in a layout with the given outer margins.
QLayout* Margined(QWidget* w, int left, int top, int right, int bottom)
{
    // The layout has no parent yet; it gets one when the caller adds it to another layout, which
    // must happen for it to be owned and to place W.
    auto* l = new QVBoxLayout;
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(0);
    l->addWidget(w);
    return l;
}

} // namespace

// CustomizeWindowHint makes Qt show only the title bar parts named here, so there is a maximize
// button but no minimize button. FTmpPanel must exist before BuildControls, because the preview
// keeps a reference to it.
TTypesForm::TTypesForm(TWorkspace& ws, TPrompts& prompts, QWidget* parent, TLibraryCatalog* catalog)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      FWs(ws), FPrompts(prompts), FTmpPanel(std::make_unique<TPatchPanel>()), FCatalog(catalog)
{
    // A catalog passed in belongs to the caller and must outlive the window; it keeps its folder
    // from one opening of the editor to the next. Without one the window makes its own, which goes
    // when the window does.
    if (!FCatalog) {
        FOwnCatalog = std::make_unique<TLibraryCatalog>();
        FCatalog = FOwnCatalog.get();
    }
    setWindowTitle(u"Gerätetypen"_s);
    resize(kWindowWidth, kWindowHeight);
    BuildControls();
    FillTypeList();
}

// Defined here, where the headers of the device and the catalog are included: the unique_ptr
// members need the complete types to delete them.
TTypesForm::~TTypesForm() = default;

void TTypesForm::BuildControls()
{
    auto* root = VBox(this);
    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // Built in this order so that Tab runs list, list buttons, fields, "Schließen".
    content->addLayout(Margined(BuildLeftPanel(), 8, 8, 4, 4));
    // Only the edit panel stretches, so a wider window gives its extra width to the fields and the
    // preview while the list keeps its 360.
    content->addLayout(Margined(BuildEditPanel(), 8, 8, 8, 4), 1);
    root->addLayout(content, 1);
    root->addLayout(Margined(BuildBottomBar(), 8, 0, 8, 6));
}

QWidget* TTypesForm::BuildLeftPanel()
{
    auto* panel = new QWidget(this);
    panel->setFixedWidth(kLeftPanelWidth);
    auto* v = VBox(panel);

    FList = new QListWidget(panel);
    FList->setAccessibleName(u"Gerätetypen"_s);
    // ListSelectionChanged looks at the first selected row only, which fits as long as no more
    // than one can be selected.
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(FList, &QListWidget::itemSelectionChanged, this, &TTypesForm::ListSelectionChanged);
    auto* del = new QAction(FList);
    del->setShortcut(QKeySequence::Delete);
    // The key works only while the list itself has the focus; in a text field Delete must still
    // delete characters, not the type.
    del->setShortcutContext(Qt::WidgetShortcut);
    connect(del, &QAction::triggered, this, &TTypesForm::DeleteClick);
    FList->addAction(del);
    v->addWidget(FList, 1);

    constexpr int barHeight = 40;
    auto* bar = new QWidget(panel);
    bar->setFixedHeight(barHeight);
    auto* h = HBox(bar);
    AddLeft(h, u"Neu"_s, 70, barHeight, this, &TTypesForm::NewClick);
    FBtnDuplicate = AddLeft(h, u"Duplizieren"_s, 100, barHeight, this, &TTypesForm::DuplicateClick);
    FBtnDelete = AddLeft(h, u"Löschen"_s, 80, barHeight, this, &TTypesForm::DeleteClick);
    h->addStretch(1);
    v->addWidget(bar);

    // The three buttons above fill the panel's width; the library gets a row of its own.
    auto* libraryBar = new QWidget(panel);
    libraryBar->setFixedHeight(barHeight);
    auto* lh = HBox(libraryBar);
    QPushButton* library =
        AddLeft(lh, u"Aus Bibliothek…"_s, 130, barHeight, this, &TTypesForm::LibraryClick);
    library->setAccessibleDescription(
        u"Gerätetypen mit Frontbild aus der Community-Gerätebibliothek übernehmen"_s);
    lh->addStretch(1);
    v->addWidget(libraryBar);
    return panel;
}

// Builds the fields from top to bottom and connects their signals at the very end.
QWidget* TTypesForm::BuildEditPanel()
{
    FEditPanel = new QWidget(this);
    auto* v = VBox(FEditPanel);

    // A row of the edit area: caption label (a buddy of its field, so screen readers announce
    // the field by it) and the field, either at a fixed width or filling the row.
    auto addRow = [&](const QString& caption, QWidget* field, int fieldWidth) {
        auto* row = new QWidget(FEditPanel);
        row->setFixedHeight(kRowHeight);
        auto* h = HBox(row);
        h->addSpacing(4);
        auto* label = new QLabel(caption, row);
        label->setFixedWidth(kCaptionWidth);
        label->setBuddy(field);
        // A combo box would otherwise be announced by its current item.
        field->setAccessibleName(caption);
        h->addWidget(label);
        field->setParent(row);
        // A width of 0 means that the field fills the row. With a fixed width, such as 120, the
        // stretch behind it takes the rest and keeps the field next to its caption.
        if (fieldWidth > 0) {
            field->setFixedWidth(fieldWidth);
            h->addWidget(field);
            h->addStretch(1);
        } else {
            h->addWidget(field, 1);
        }
        v->addWidget(row);
        v->addSpacing(4);
    };
    // QSpinBox holds typed and set values within the range, so FieldChanged needs no check: with 1
    // to 10, setting 12 gives 10.
    auto spin = [](int lo, int hi) {
        auto* s = new QSpinBox;
        s->setRange(lo, hi);
        return s;
    };

    FEdName = new QLineEdit;
    addRow(u"Name des Typs"_s, FEdName, 0);
    FEdMaker = new QLineEdit;
    addRow(u"Hersteller / Modell"_s, FEdMaker, 0);
    FCbKind = new QComboBox;
    // The index of an item is the ordinal of its kind: ShowType selects by the ordinal and
    // FieldChanged turns the index back with KindFromOrdinal. The items must therefore not be
    // sorted or left out.
    for (int k = 0; k <= static_cast<int>(pkOther); ++k)
        FCbKind->addItem(KindCaption(KindFromOrdinal(k)));
    addRow(u"Geräteart"_s, FCbKind, 260);
    FCbWidth = new QComboBox;
    // The same holds here: ShowType uses the value of the width as index, so the items must stand
    // in the order of the enum.
    FCbWidth->addItems({WidthText(rw19), WidthText(rw10)});
    addRow(u"Breite"_s, FCbWidth, 120);
    FSpHE = spin(1, 10);
    addRow(u"Höhe (HE)"_s, FSpHE, 120);
    FSpPorts = spin(0, kMaxPorts);
    addRow(u"Anzahl Ports"_s, FSpPorts, 120);
    FEdNotes = new QLineEdit;
    addRow(u"Bemerkung"_s, FEdNotes, 0);

    auto* imageRow = new QWidget(FEditPanel);
    imageRow->setFixedHeight(kImageRowHeight);
    auto* h = HBox(imageRow);
    h->addSpacing(4);
    auto* caption = new QLabel(u"Frontbild"_s, imageRow);
    caption->setFixedWidth(kCaptionWidth);
    h->addWidget(caption);
    // This row has no input field, so the load button serves as the caption's buddy.
    caption->setBuddy(
        AddLeft(h, u"Bild laden…"_s, 110, kImageRowHeight, this, &TTypesForm::LoadImageClick));
    AddLeft(h, u"Bild entfernen"_s, 110, kImageRowHeight, this, &TTypesForm::ClearImageClick);
    h->addSpacing(12);
    FChkEars = new QCheckBox(u"Bild enthält die Montagewinkel"_s, imageRow);
    FChkEars->setFixedWidth(260);
    h->addWidget(FChkEars);
    h->addStretch(1);
    v->addWidget(imageRow);
    v->addSpacing(4);

    FImgInfo = new QLabel(FEditPanel);
    FImgInfo->setWordWrap(true);
    // A fixed height keeps the preview below from moving when the text wraps to another number of
    // lines.
    FImgInfo->setFixedHeight(40);
    FImgInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    v->addLayout(Margined(FImgInfo, 4, 0, 0, 0));

    FPreview = new TTypePreview(*FTmpPanel, FEditPanel);
    FPreview->setAccessibleName(u"Vorschau"_s);
    v->addSpacing(4);
    // The only stretching item of the column, so the preview gets all the height that the rows
    // leave over.
    v->addWidget(FPreview, 1);

    // Connected after all the controls are built and filled, since one signal makes FieldChanged
    // read every field. Adding the first item to a combo box already moves its index from -1 to 0.
    for (QLineEdit* e : {FEdName, FEdMaker, FEdNotes})
        connect(e, &QLineEdit::textChanged, this, &TTypesForm::FieldChanged);
    for (QComboBox* c : {FCbKind, FCbWidth})
        connect(c, &QComboBox::currentIndexChanged, this, &TTypesForm::FieldChanged);
    for (QSpinBox* s : {FSpHE, FSpPorts})
        connect(s, &QSpinBox::valueChanged, this, &TTypesForm::FieldChanged);
    connect(FChkEars, &QCheckBox::toggled, this, &TTypesForm::FieldChanged);
    return FEditPanel;
}

QWidget* TTypesForm::BuildBottomBar()
{
    constexpr int barHeight = 44;
    auto* bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    auto* h = HBox(bar);
    auto* note = new QLabel(u"Gerätetypen gelten für alle Standorte im Datenordner. Beim "
                            u"Speichern eines Standorts werden die verwendeten Typen inkl. Bild "
                            u"in die Standort-Datei übernommen."_s,
                            bar);
    note->setWordWrap(true);
    h->addWidget(note, 1);
    auto* close = RowButton(bar, u"Schließen"_s, 110, barHeight);
    // Goes to reject like Esc and the window's close button, so each of these ways out passes
    // CloseQuery.
    connect(close, &QPushButton::clicked, this, &TTypesForm::reject);
    h->addWidget(close, 0, Qt::AlignVCenter);
    h->addSpacing(4);
    return bar;
}

// Searches the whole tree below the window and compares the full caption, including a trailing
// "…". The first match is returned, null when there is none.
QPushButton* TTypesForm::FindButton(const QString& caption) const
{
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

void TTypesForm::SetEditEnabled(bool on)
{
    // Disabling a row also disables what is in it, so the direct children are enough. The panel
    // itself stays enabled, otherwise ShowType could not enable the info label alone when there is
    // no type.
    for (QWidget* w : FEditPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(on);
    FBtnDuplicate->setEnabled(on);
    FBtnDelete->setEnabled(on);
}

void TTypesForm::reject()
{
    // When a type has no name, CloseQuery says so and returns false; the window then stays open
    // with that type shown.
    if (CloseQuery())
        QDialog::reject();
}

TTypeEditResult EditDeviceTypes(TWorkspace& ws, TPrompts& prompts, QWidget* parent,
                                TLibraryCatalog* catalog)
{
    TTypesForm form(ws, prompts, parent, catalog);
    // Centred on the screen (of the parent when there is one), not over the parent.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Centres within the area that task bars leave free: on 1920 x 1040 from the origin, a
        // window of 1100 x 680 goes to 410, 180. Without a screen the system places the window.
        QRect r(QPoint(0, 0), form.size());
        r.moveCenter(screen->availableGeometry().center());
        form.move(r.topLeft());
    }
    form.exec();
    return form.Result();
}
