// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the main window, its menu, tool bars, logo and skin colours.
#include "mainwindow/mainform.h"

#include "mainwindow/actions.h"
#include "mainwindow/devicearea.h"
#include "mainwindow/editlocks.h"
#include "mainwindow/floorview.h"
#include "mainwindow/nodeeditor.h"
#include "mainwindow/porttable.h"
#include "mainwindow/rackbox.h"
#include "mainwindow/widgets.h"

#include "appearance/aboutdialog.h"
#include "appearance/apptheme.h"
#include "prompts/prompts.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>

#include <span>

using namespace Qt::StringLiterals;

namespace {

// BuildWindow creates the actions first, because the menu, the tool bars and the tree's Delete key
// fetch them by id. It then stacks the tool bars, a splitter with tree and editor side, and the
// status line in the central widget, and lays the logo over them last. ApplyAccent and SetSkin
// recolour these controls, so they need a built window. FindButton and FindMenuItem go the other
// way and locate controls by their visible caption.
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

// A tool bar button: its action, its width, the gap before it (margins gap + 4, 5, 0, 5) and,
// for a caption of symbols, the name screen readers announce.
struct TToolButton {
    const char* Action;
    int Width;
    int Gap = 0;
    const char16_t* AccessibleName = nullptr;
};
// One line per group of buttons.
constexpr TToolButton kFileTools[] = {
    {"save", 96},        {"chooseFolder", 124, 16}, {"openFolder", 124},  {"importSite", 180, 16},
    {"exportSite", 180}, {"deviceTypes", 128, 16},  {"preview", 128, 16}, {"print", 164},
};
constexpr TToolButton kNodeTools[] = {
    {"addSite", 104},
    {"addBuilding", 104},
    {"addFloor", 84},
    {"addRoom", 84},
    {"addRack", 100},
    {"addDevice", 120},
    {"duplicate", 108, 16},
    {"moveUp", 36, 0, u"Nach oben"},
    {"moveDown", 36, 0, u"Nach unten"},
    {"delete", 86},
};

// Colours of the title bar and of the floor plan background per skin.
struct TAccent {
    quint32 TitleBar;
    quint32 PlanBack;
};
// Indexed by the numeric value of CurrentSkin(), so the order of the entries must follow TAppSkin.
// ApplyAccent uses the first entry for a value beyond the end.
constexpr std::array<TAccent, 4> kAccents = {{
    {0xFF1F3B5C, 0xFFB8BEC6},
    {0xFF1F6F33, 0xFF2A2D31},
    {0xFF1F4E79, 0xFF2A2D31},
    {0xFFA8530A, 0xFF2A2D31},
}};

// A text that begins with http in any letter case is used as it stands; anything else gets the
// https scheme in front, so that a bare host name opens as a web page.
QString LogoTarget()
{
    return Maker::Web.startsWith(u"http"_s, Qt::CaseInsensitive) ? Maker::Web
                                                                 : u"https://"_s + Maker::Web;
}

} // namespace

void TMainForm::BuildWindow()
{
    setWindowTitle(u"Rangiro"_s);
    setAcceptDrops(true); // site files dropped on the window are imported
    // Has to come before the menu and the tool bars: Find returns nullptr for an id that has not
    // been added yet.
    CreateActions();
    BuildMenu();

    auto* central = new QWidget(this);
    setCentralWidget(central);
    central->installEventFilter(this);
    auto* main = VBox(central);

    const auto toolBar = [&](std::span<const TToolButton> buttons) {
        auto* bar = new TButtonBar(central, kToolBarHeight);
        main->addWidget(bar);
        for (const TToolButton& b : buttons) {
            // The left margin is the gap plus 4: "chooseFolder" with a gap of 16 gets 20, "save"
            // with none gets 4.
            TActionButton* button = bar->AddButton(FActions->Find(QString::fromLatin1(b.Action)),
                                                   b.Width, b.Gap + 4, 5, 5);
            if (b.AccessibleName)
                button->setAccessibleName(QString::fromUtf16(b.AccessibleName));
        }
        return bar;
    };
    FToolBar = toolBar(kFileTools);
    FToolBar2 = toolBar(kNodeTools);

    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setHandleWidth(6);
    splitter->setChildrenCollapsible(false);
    // Only the splitter has a stretch factor, so it takes the height that the tool bars and the
    // status line leave.
    main->addWidget(splitter, 1);

    auto* statusBar = new QWidget(central);
    statusBar->setFixedHeight(26);
    FStatus = new QLabel(statusBar);
    FStatus->setTextFormat(Qt::PlainText);
    // Long texts are cut at the window's edge rather than keeping the window wide.
    FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    HBox(statusBar, 8)->addWidget(FStatus);
    main->addWidget(statusBar);

    auto* treeHolder = new QWidget(splitter);
    FTree = new QTreeWidget(treeHolder);
    FTree->setHeaderHidden(true);
    FTree->setColumnCount(1);
    FTree->setMinimumWidth(200);
    FTree->setAccessibleName(u"Standorte"_s);
    VBox(treeHolder, 6, 6, 0, 6)->addWidget(FTree);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { TreeSelectionChanged(); });
    // The Delete key on the tree is the "Löschen" command, with its question.
    auto* del = new QShortcut(QKeySequence::Delete, FTree, nullptr, nullptr, Qt::WidgetShortcut);
    // WidgetShortcut makes the key act only while the tree itself has the focus, not in the editor
    // fields beside it.
    connect(del, &QShortcut::activated, FActions->Find(u"delete"_s), &QAction::trigger);

    FRight = new QWidget(splitter);
    auto* right = VBox(FRight, 4, 6, 8, 6);
    FTitleBar = new TFillRect(FRight, 3);
    FTitleBar->setFixedHeight(34);
    // A start value equal to the first entry of kAccents; ApplyAccent replaces it with the colour
    // of the current skin.
    FTitleBar->SetFill(0xFF1F3B5C);
    FEditorTitle = new QLabel(FTitleBar);
    FEditorTitle->setTextFormat(Qt::PlainText);
    FEditorTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = FEditorTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    FEditorTitle->setFont(titleFont);
    QPalette titlePalette = FEditorTitle->palette();
    // Set for every colour group, so the title stays white when the window is inactive or the
    // label disabled.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        titlePalette.setColor(QPalette::ColorGroup(g), QPalette::WindowText, Qt::white);
    FEditorTitle->setPalette(titlePalette);
    HBox(FTitleBar, 10)->addWidget(FEditorTitle);
    right->addWidget(FTitleBar);
    // The banner comes from FEditLocks, which is not created in this function and must exist by
    // now.
    right->addWidget(FEditLocks->Banner());

    right->addSpacing(8);
    FEditor = new TNodeEditor(*this, FRight);
    right->addWidget(FEditor);

    right->addSpacing(6);
    FContent = new QWidget(FRight);
    right->addWidget(FContent, 1);
    auto* content = VBox(FContent);

    FInfo = new QLabel(FContent);
    FInfo->setTextFormat(Qt::PlainText);
    FInfo->setFixedHeight(220);
    FInfo->setWordWrap(true);
    FInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FInfo->setContentsMargins(8, 0, 0, 0);
    content->addWidget(FInfo);

    FRackBox = new TRackBox(*this, FContent);
    content->addWidget(FRackBox, 1);
    FPanelArea = new TDeviceArea(*this, FContent);
    FPanelArea->Grid()->addAction(FActions->Find(u"labels"_s));
    content->addWidget(FPanelArea, 1);
    FPlanArea = new TFloorView(*this, FContent);
    content->addWidget(FPlanArea, 1);
    // Takes no height while a view with stretch factor 1 is visible. When only FInfo shows, which
    // has a fixed height, this fills the rest and keeps it at the top.
    content->addStretch(0);

    // The tree is still empty here, so none of the four views has anything to show.
    for (QWidget* w : {static_cast<QWidget*>(FInfo), static_cast<QWidget*>(FRackBox),
                       static_cast<QWidget*>(FPanelArea), static_cast<QWidget*>(FPlanArea)})
        w->hide();

    // The tree must go in first: the stretch factor below is set for index 1, the right side,
    // which then takes up changes of the window's width.
    splitter->addWidget(treeHolder);
    splitter->addWidget(FRight);
    splitter->setStretchFactor(1, 1);
    // 346 is the tree's 340 plus its left margin of 6. The right side gets 1440 - 346 - 6 = 1088,
    // the last 6 being the splitter handle.
    splitter->setSizes({340 + 6, 1440 - 346 - 6});

    BuildLogo();
}

void TMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    // Ids are matched exactly, so one renamed in CreateActions must be changed here and in the
    // tool bar tables as well.
    const auto add = [this](QMenu* menu, const char* id) {
        menu->addAction(FActions->Find(QString::fromLatin1(id)));
    };
    QMenu* file = bar->addMenu(u"&Datei"_s);
    add(file, "save");
    file->addSeparator();
    add(file, "chooseFolder");
    add(file, "openFolder");
    file->addSeparator();
    add(file, "importSite");
    add(file, "exportSite");
    file->addSeparator();
    add(file, "search");
    file->addSeparator();
    add(file, "preview");
    add(file, "print");

    QMenu* edit = bar->addMenu(u"&Bearbeiten"_s);
    add(edit, "undo");
    add(edit, "redo");

    QMenu* extras = bar->addMenu(u"E&xtras"_s);
    add(extras, "exportPortList");
    add(extras, "importPortList");
    extras->addSeparator();
    add(extras, "connectPorts");
    add(extras, "disconnectPorts");
    add(extras, "renamePattern");
    extras->addSeparator();
    add(extras, "checkConnections");
    add(extras, "utilisation");
    extras->addSeparator();
    add(extras, "labels");

    QMenu* settings = bar->addMenu(u"&Einstellungen"_s);
    add(settings, "deviceTypes");
    settings->addSeparator();
    QMenu* look = settings->addMenu(u"&Darstellung"_s);
    // This order is only that of the menu; the check marks go by the index in FMiSkin.
    for (const char* id : {"skinDark", "skinDarkBlue", "skinDarkOrange", "skinLight"})
        add(look, id);
    settings->addSeparator();
    add(settings, "settingsFile");

    QMenu* help = bar->addMenu(u"&Hilfe"_s);
    add(help, "about");
}

void TMainForm::BuildLogo()
{
    FLogo = new TClickLabel(centralWidget());
    QPixmap picture(u":/orbelonlogo.png"_s);
    // Scales the width to the logo height: a picture of 300 x 100 becomes 252 x 84. A picture that
    // failed to load has height 0; the lower bound of 1 avoids the division by zero and gives a
    // label of width 0.
    const float w = picture.width() * kLogoHeight / std::max(picture.height(), 1);
    FLogo->resize(qRound(w), qRound(kLogoHeight));
    if (!picture.isNull())
        FLogo->setPixmap(
            picture.scaled(FLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    FLogo->setCursor(Qt::PointingHandCursor);
    FLogo->setToolTip(u"Orbelon GmbH – "_s + Maker::Web);
    FLogo->setAccessibleName(u"Orbelon GmbH – "_s + Maker::Web);
    connect(FLogo, &TClickLabel::Clicked, this, [this] { FPrompts.OpenExternal(LogoTarget()); });
    // Needs the final size of the label, since the position is counted from the right edge.
    PlaceLogo();
    FLogo->raise();
}

// No layout holds the logo, so this must run again whenever the central widget changes its width.
// With a width of 1440 and a logo of 252 the left edge is at 1440 - 252 - 10 = 1178.
void TMainForm::PlaceLogo()
{
    if (FLogo && centralWidget())
        FLogo->move(centralWidget()->width() - FLogo->width() - 10, 1);
}

void TMainForm::ApplyAccent()
{
    // The cast turns a negative value into a very large one, so the single upper check below
    // covers both ends.
    const auto skin = static_cast<size_t>(CurrentSkin());
    const TAccent& a = kAccents[skin < kAccents.size() ? skin : 0];
    FTitleBar->SetFill(a.TitleBar);
    FPlanArea->SetBackground(a.PlanBack);
    // Checks the item of the current skin and clears the others, which requires FMiSkin to be in
    // the order of the skin values.
    for (size_t i = 0; i < FMiSkin.size(); ++i)
        FMiSkin[i]->setChecked(i == skin);
    FLogo->raise();
    update();
}

void TMainForm::SetSkin(int skin)
{
    // An out-of-range number, such as one from outside the program, is pulled to the nearest skin:
    // -1 becomes 0 and 7 becomes 3.
    const auto s = static_cast<TAppSkin>(std::clamp(skin, 0, 3));
    // Must precede ApplyAccent, which reads CurrentSkin(). The steps after it run even when the
    // skin stays the same, so a call with the current skin still colours the window.
    if (s != CurrentSkin())
        ApplySkin(s);
    ApplyFormSkin(this);
    ApplyAccent();
    SaveSettings();
}

// The result keeps the order of the captions, with nullptr for each one that has no button. The
// captions must equal the button texts to the letter, so a changed tool bar caption has to be
// changed here too.
std::array<QAbstractButton*, 5> TMainForm::AddButtons() const
{
    std::array<QAbstractButton*, 5> buttons{};
    const char* const captions[] = {"+ Gebäude", "+ Etage", "+ Raum", "+ Schrank", "+ Patchpanel"};
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = FindButton(QString::fromUtf8(captions[i]));
    return buttons;
}

// Searches the central widget at all depths, so buttons inside the editor and the content views
// count as well. The text must match exactly; of several equal captions the first one found is
// returned.
QAbstractButton* TMainForm::FindButton(const QString& caption) const
{
    for (TActionButton* b : centralWidget()->findChildren<TActionButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

QAction* TMainForm::FindMenuItem(const QString& caption) const
{
    // A std::function, because the lambda has to call itself for submenus. The search goes depth
    // first and compares the raw text, so a caption must include its ampersand, as in "&Datei". An
    // entry that opens a submenu can itself be the match.
    std::function<QAction*(const QList<QAction*>&)> search =
        [&](const QList<QAction*>& items) -> QAction* {
        for (QAction* a : items) {
            if (a->text() == caption && !a->isSeparator())
                return a;
            if (a->menu())
                if (QAction* found = search(a->menu()->actions()))
                    return found;
        }
        return nullptr;
    };
    return search(menuBar()->actions());
}
