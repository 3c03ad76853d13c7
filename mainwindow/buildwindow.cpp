// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window, its menu, tool bars, logo and skin colours.
#include "mainwindow/mainform.h"

#include "appearance/aboutdialog.h"
#include "appearance/apptheme.h"
#include "prompts/prompts.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int kToolBarHeight = 42;
constexpr float kLogoHeight = 84; // both tool bars

QVBoxLayout* VBox(QWidget* w, int left = 0, int top = 0, int right = 0, int bottom = 0)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(0);
    return l;
}

QHBoxLayout* HBox(QWidget* w, int left = 0, int top = 0, int right = 0, int bottom = 0)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(0);
    return l;
}

// Colours of the title bar and of the floor plan background per skin.
struct TAccent {
    quint32 TitleBar;
    quint32 PlanBack;
};
constexpr std::array<TAccent, 4> kAccents = {{
    {0xFF1F3B5C, 0xFFB8BEC6},
    {0xFF1F6F33, 0xFF2A2D31},
    {0xFF1F4E79, 0xFF2A2D31},
    {0xFFA8530A, 0xFF2A2D31},
}};

QString LogoTarget()
{
    return Maker::Web.startsWith(u"http"_s, Qt::CaseInsensitive) ? Maker::Web
                                                                  : u"https://"_s + Maker::Web;
}

} // namespace

int RowButtonWidth(int nominal)
{
    // In integers: 1.15 has no exact binary form, and 170 × 1.15 must give 196.
    const int scaled = nominal * 115;
    int w = scaled / 100;
    const int rest = scaled % 100;
    if (rest > 50 || (rest == 50 && w % 2 != 0))
        ++w;
    return w;
}

TFillRect::TFillRect(QWidget* parent, float radius) : QWidget(parent), FRadius(radius) {}

void TFillRect::SetFill(quint32 argb)
{
    FFill = argb;
    update();
}

void TFillRect::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(FFill));
    p.drawRoundedRect(QRectF(rect()), FRadius, FRadius);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT Clicked();
}

void TMainForm::BuildWindow()
{
    setWindowTitle(u"Rangiro"_s);
    BuildMenu();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    central->installEventFilter(this);
    auto* main = VBox(central);

    FToolBar = new QWidget(central);
    FToolBar->setFixedHeight(kToolBarHeight);
    HBox(FToolBar);
    main->addWidget(FToolBar);
    FCurBar = FToolBar;
    AddToolButton(u"Speichern"_s, [this] { SaveModifiedSites(); }, 96, 0);
    AddToolButton(u"Datenordner…"_s, [this] { ChooseDataFolderClick(); }, 124, 16);
    AddToolButton(u"Ordner öffnen"_s, [this] { OpenDataFolderClick(); }, 124, 0);
    AddToolButton(u"Standort importieren…"_s,
                  [this] { NotYetAvailable(u"Standort importieren"_s); }, 180, 16,
                  u"Eine Standort-Datei (*.lvsite) in den Datenordner übernehmen"_s);
    AddToolButton(u"Standort exportieren…"_s,
                  [this] { NotYetAvailable(u"Standort exportieren"_s); }, 180, 0,
                  u"Den ausgewählten Standort als einzelne Datei inkl. Grundrisse weitergeben"_s);
    AddToolButton(u"Gerätetypen…"_s, [this] { NotYetAvailable(u"Gerätetypen"_s); }, 128, 16,
                  u"Typen für Patchpanels, Switches usw. definieren – mit Frontbild"_s);
    AddToolButton(u"Druckvorschau"_s, [this] { NotYetAvailable(u"Druckvorschau"_s); }, 128, 16);
    AddToolButton(u"Drucken (A4 quer)…"_s, [this] { NotYetAvailable(u"Drucken"_s); }, 164, 0,
                  u"Druckt die Auswahl: Panel, Schrank, Etage (mit Grundriss) oder alles "
                  u"darunter"_s);

    FToolBar2 = new QWidget(central);
    FToolBar2->setFixedHeight(kToolBarHeight);
    HBox(FToolBar2);
    main->addWidget(FToolBar2);
    FCurBar = FToolBar2;
    AddToolButton(u"+ Standort"_s, [this] { AddNode(1); }, 104, 0);
    FBtnAdd[0] = AddToolButton(u"+ Gebäude"_s, [this] { AddNode(2); }, 104, 0);
    FBtnAdd[1] = AddToolButton(u"+ Etage"_s, [this] { AddNode(3); }, 84, 0);
    FBtnAdd[2] = AddToolButton(u"+ Raum"_s, [this] { AddNode(4); }, 84, 0);
    FBtnAdd[3] = AddToolButton(u"+ Schrank"_s, [this] { AddNode(5); }, 100, 0);
    FBtnAdd[4] = AddToolButton(u"+ Patchpanel"_s, [this] { AddNode(6); }, 120, 0);
    AddToolButton(u"Duplizieren"_s, [this] { DuplicateClick(); }, 108, 16);
    AddToolButton(u"▲"_s, [this] { MoveUpClick(); }, 36, 0);
    AddToolButton(u"▼"_s, [this] { MoveDownClick(); }, 36, 0);
    AddToolButton(u"Löschen"_s, [this] { DeleteClick(); }, 86, 0);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setHandleWidth(6);
    splitter->setChildrenCollapsible(false);
    main->addWidget(splitter, 1);

    auto* statusBar = new QWidget(central);
    statusBar->setFixedHeight(26);
    FStatus = new QLabel(statusBar);
    HBox(statusBar, 8)->addWidget(FStatus);
    main->addWidget(statusBar);

    auto* treeHolder = new QWidget(splitter);
    FTree = new QTreeWidget(treeHolder);
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setMinimumWidth(200);
    VBox(treeHolder, 6, 6, 0, 6)->addWidget(FTree);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); });

    FRight = new QWidget(splitter);
    auto* right = VBox(FRight, 4, 6, 8, 6);
    FTitleBar = new TFillRect(FRight, 3);
    FTitleBar->setFixedHeight(34);
    FTitleBar->SetFill(0xFF1F3B5C);
    FEditorTitle = new QLabel(FTitleBar);
    QFont titleFont = FEditorTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    FEditorTitle->setFont(titleFont);
    QPalette titlePalette = FEditorTitle->palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        titlePalette.setColor(QPalette::ColorGroup(g), QPalette::WindowText, Qt::white);
    FEditorTitle->setPalette(titlePalette);
    HBox(FTitleBar, 10)->addWidget(FEditorTitle);
    right->addWidget(FTitleBar);

    right->addSpacing(8);
    FEditor = new QWidget(FRight);
    FEditor->setFixedHeight(10);
    VBox(FEditor);
    right->addWidget(FEditor);

    right->addSpacing(6);
    FContent = new QWidget(FRight);
    right->addWidget(FContent, 1);
    auto* content = VBox(FContent);

    FInfo = new QLabel(FContent);
    FInfo->setFixedHeight(220);
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FInfo->setContentsMargins(8, 0, 0, 0);
    content->addWidget(FInfo);

    FRackBox = new QWidget(FContent);
    FRackBox->setCursor(Qt::PointingHandCursor);
    content->addWidget(FRackBox, 1);

    FPanelArea = new QWidget(FContent);
    auto* panel = VBox(FPanelArea);
    FFrontBox = new QWidget(FPanelArea);
    FFrontBox->setFixedHeight(150);
    panel->addWidget(FFrontBox);
    FPortTools = new QWidget(FPanelArea);
    FPortTools->setFixedHeight(36);
    HBox(FPortTools);
    panel->addWidget(FPortTools);
    AddRowButton(FPortTools, u"Automatisch beschriften…"_s,
                 [this] { NotYetAvailable(u"Automatisch beschriften"_s); }, 170);
    AddRowButton(FPortTools, u"Kabel/Farbe der Zeile auf alle Ports"_s,
                 [this] { NotYetAvailable(u"Kabel/Farbe der Zeile auf alle Ports"_s); }, 250);
    AddRowButton(FPortTools, u"Port leeren"_s, [this] { NotYetAvailable(u"Port leeren"_s); },
                 110);
    AddRowButton(FPortTools, u"Im Grundriss zeigen"_s,
                 [this] { NotYetAvailable(u"Im Grundriss zeigen"_s); }, 150, 16);
    static_cast<QHBoxLayout*>(FPortTools->layout())->addStretch(1);
    FGrid = new QTableWidget(FPanelArea);
    panel->addWidget(FGrid, 1);
    content->addWidget(FPanelArea, 1);

    FPlanArea = new QWidget(FContent);
    FPlanBack = new TFillRect(FPlanArea);
    VBox(FPlanArea)->addWidget(FPlanBack);
    content->addWidget(FPlanArea, 1);
    content->addStretch(0);

    for (QWidget* w : {static_cast<QWidget*>(FInfo), FRackBox, FPanelArea, FPlanArea})
        w->hide();

    splitter->addWidget(treeHolder);
    splitter->addWidget(FRight);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({340 + 6, 1440 - 346 - 6});

    BuildLogo();
}

void TMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(u"&Datei"_s);
    AddMenuItem(file, u"Speichern"_s, [this] { SaveModifiedSites(); })
        ->setShortcut(QKeySequence::Save);
    AddMenuItem(file, u"-"_s, nullptr);
    AddMenuItem(file, u"&Datenordner wählen…"_s, [this] { ChooseDataFolderClick(); });
    AddMenuItem(file, u"Datenordner ö&ffnen"_s, [this] { OpenDataFolderClick(); });
    AddMenuItem(file, u"-"_s, nullptr);
    AddMenuItem(file, u"Standort &importieren…"_s,
                [this] { NotYetAvailable(u"Standort importieren"_s); });
    AddMenuItem(file, u"Standort &exportieren…"_s,
                [this] { NotYetAvailable(u"Standort exportieren"_s); });
    AddMenuItem(file, u"-"_s, nullptr);
    AddMenuItem(file, u"Druck&vorschau"_s, [this] { NotYetAvailable(u"Druckvorschau"_s); });
    AddMenuItem(file, u"Drucken (A4 quer)…"_s, [this] { NotYetAvailable(u"Drucken"_s); })
        ->setShortcut(QKeySequence::Print);

    QMenu* settings = bar->addMenu(u"&Einstellungen"_s);
    AddMenuItem(settings, u"&Gerätetypen…"_s, [this] { NotYetAvailable(u"Gerätetypen"_s); });
    AddMenuItem(settings, u"-"_s, nullptr);
    QMenu* look = settings->addMenu(u"&Darstellung"_s);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const std::pair<const char16_t*, int> skins[] = {
        {u"Dunkel – &grüne Akzente", 1},
        {u"Dunkel – &blaue Akzente", 2},
        {u"Dunkel – &orange Akzente", 3},
        {u"&Hell", 0},
    };
    for (const auto& [caption, skin] : skins) {
        QAction* a = AddMenuItem(look, QString::fromUtf16(caption), [this, skin] { SetSkin(skin); });
        a->setCheckable(true);
        a->setData(skin);
        group->addAction(a);
        FMiSkin[static_cast<size_t>(skin)] = a;
    }
    AddMenuItem(settings, u"-"_s, nullptr);
    AddMenuItem(settings, u"Einstellungsdatei (&INI) öffnen…"_s, [this] { OpenSettingsFile(); });

    QMenu* help = bar->addMenu(u"&Hilfe"_s);
    AddMenuItem(help, u"&Info…    (F1)"_s, [this] { ShowAbout(); });
}

QAction* TMainForm::AddMenuItem(QMenu* parent, const QString& caption, const TCommand& command)
{
    if (caption == u"-"_s)
        return parent->addSeparator();
    QAction* a = parent->addAction(caption);
    if (command)
        connect(a, &QAction::triggered, this, [command] { command(); });
    return a;
}

QPushButton* TMainForm::AddToolButton(const QString& caption, const TCommand& command,
                                      int width, int gap, const QString& hint)
{
    auto* layout = static_cast<QHBoxLayout*>(FCurBar->layout());
    auto* b = new QPushButton(caption, FCurBar);
    b->setFixedSize(width, kToolBarHeight - 10);
    b->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    connect(b, &QPushButton::clicked, this, [command] { command(); });
    // Docked left after the earlier buttons: margins (gap + 4, 5, 0, 5).
    if (layout->count() > 0)
        delete layout->takeAt(layout->count() - 1); // the stretch that keeps them left
    layout->addSpacing(gap + 4);
    layout->addWidget(b, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return b;
}

QPushButton* TMainForm::AddRowButton(QWidget* row, const QString& caption,
                                     const TCommand& command, int nominalWidth, int leftMargin)
{
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    auto* b = new QPushButton(caption, row);
    b->setFixedSize(RowButtonWidth(nominalWidth), row->height() - 8);
    connect(b, &QPushButton::clicked, this, [command] { command(); });
    // Margins (0, 4, 4, 4); the left margin only where a group starts.
    if (leftMargin > 0)
        layout->addSpacing(leftMargin);
    layout->addWidget(b, 0, Qt::AlignVCenter);
    layout->addSpacing(4);
    return b;
}

void TMainForm::BuildLogo()
{
    FLogo = new TClickLabel(centralWidget());
    QPixmap picture(u":/orbelonlogo.png"_s);
    const float w = picture.width() * kLogoHeight / std::max(picture.height(), 1);
    FLogo->resize(qRound(w), qRound(kLogoHeight));
    if (!picture.isNull())
        FLogo->setPixmap(picture.scaled(FLogo->size(), Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation));
    FLogo->setCursor(Qt::PointingHandCursor);
    FLogo->setToolTip(u"Orbelon GmbH – "_s + Maker::Web);
    connect(FLogo, &TClickLabel::Clicked, this, [this] { FPrompts.OpenExternal(LogoTarget()); });
    PlaceLogo();
    FLogo->raise();
}

void TMainForm::PlaceLogo()
{
    if (FLogo && centralWidget())
        FLogo->move(centralWidget()->width() - FLogo->width() - 10, 1);
}

void TMainForm::ApplyAccent()
{
    const auto skin = static_cast<size_t>(CurrentSkin());
    const TAccent& a = kAccents[skin < kAccents.size() ? skin : 0];
    FTitleBar->SetFill(a.TitleBar);
    FPlanBack->SetFill(a.PlanBack);
    for (size_t i = 0; i < FMiSkin.size(); ++i)
        FMiSkin[i]->setChecked(i == skin);
    FLogo->raise();
    update();
}

void TMainForm::SetSkin(int skin)
{
    const auto s = static_cast<TAppSkin>(std::clamp(skin, 0, 3));
    if (s != CurrentSkin())
        ApplySkin(s);
    ApplyFormSkin(this);
    ApplyAccent();
    SaveSettings();
}

void TMainForm::UpdateAddButtons()
{
    for (int k = 0; k < 5; ++k) {
        bool enable = false;
        for (const TDocNode* n = FCurrent; n && !enable; n = n->Parent())
            enable = static_cast<int>(n->NodeType()) == k + 1;
        FBtnAdd[static_cast<size_t>(k)]->setEnabled(enable);
    }
}

QPushButton* TMainForm::FindButton(const QString& caption) const
{
    for (QPushButton* b : centralWidget()->findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

QAction* TMainForm::FindMenuItem(const QString& caption) const
{
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->text() == caption)
            return a;
    for (QAction* a : FMiSkin)
        if (a && a->text() == caption)
            return a;
    return nullptr;
}
