// SPDX-License-Identifier: GPL-3.0-or-later
// Window layout, menu, skins, logo, enabling rules, and the print commands on the shown node.
#include "fixture.h"

#include "appearance/rowbutton.h"
#include "mainwindow/floorview.h"
#include "print/pagelist.h"
#include "printwindow/previewform.h"
#include "storage/inifile.h"

#include <QApplication>
#include <QLabel>
#include <QPrinterInfo>
#include <QTimer>

#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QAbstractButton>
#include <QSplitter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Table-driven check of the form's buttons. The window is built by Start() but not shown, so the
// widths read here must be set when the buttons are created and not by a later layout pass.
TEST_F(MainWindowTest, ToolBarsAndButtonRowsHaveTheirCaptionsWidthsAndHints)
{
    TMainForm& f = Start();
    struct Button {
        const char* Caption;
        int Width;
        // An empty hint is compared too: a button listed with "" must have no tooltip at all.
        const char* Hint;
    };
    const Button buttons[] = {
        {"Speichern", 96, ""},
        {"Datenordner…", 124, ""},
        {"Ordner öffnen", 124, ""},
        {"Standort importieren…", 180,
         "Eine Standort-Datei (*.lvsite) in den Datenordner übernehmen"},
        {"Standort exportieren…", 180,
         "Den ausgewählten Standort als einzelne Datei inkl. Grundrisse weitergeben"},
        {"Gerätetypen…", 128, "Typen für Patchpanels, Switches usw. definieren – mit Frontbild"},
        {"Druckvorschau", 128, ""},
        {"Drucken (A4 quer)…", 164,
         "Druckt die Auswahl: Panel, Schrank, Etage (mit Grundriss) oder alles darunter"},
        {"+ Standort", 104, ""},
        {"+ Gebäude", 104, ""},
        {"+ Etage", 84, ""},
        {"+ Raum", 84, ""},
        {"+ Schrank", 100, ""},
        {"+ Patchpanel", 120, ""},
        {"Duplizieren", 108, ""},
        {"▲", 36, ""},
        {"▼", 36, ""},
        {"Löschen", 86, ""},
        // The device's button row: nominal width × 1.15, halves to even.
        {"Automatisch beschriften…", 196, ""},
        {"Kabel/Farbe der Zeile auf alle Ports", 288, ""},
        {"Port leeren", 126, ""},
        {"Im Grundriss zeigen", 172, ""},
    };
    for (const Button& b : buttons) {
        QAbstractButton* w = f.FindButton(QString::fromUtf8(b.Caption));
        // A missing button ends the test here, because the next lines dereference the pointer.
        ASSERT_NE(w, nullptr) << b.Caption;
        EXPECT_EQ(w->width(), b.Width) << b.Caption;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(b.Hint)) << b.Caption;
    }
    // 170 × 1.15 = 195.5 and 110 × 1.15 = 126.5: the first goes up to 196 and the second down to
    // 126, so rounding every half up would fail the second line. 100 × 1.15 is exactly 115.
    EXPECT_EQ(RowButtonWidth(170), 196);
    EXPECT_EQ(RowButtonWidth(110), 126);
    EXPECT_EQ(RowButtonWidth(100), 115);
}

// Positions are mapped into the central widget, so the menu bar above it does not shift them. The
// window has to be shown first, since the geometry is only final after a layout pass.
TEST_F(MainWindowTest, LayoutGivesEveryRegionItsPlace)
{
    TMainForm& f = Start();
    // A fatal failure inside a helper only leaves the helper; this wrapper ends the test as well,
    // before unlaid-out geometry is compared.
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    const QSize client = f.centralWidget()->size();
    EXPECT_EQ(f.size(), QSize(1440, 880));
    // Tool bars 42 high at the top, the status line 26 high at the bottom.
    const QPoint save = f.FindButton(u"Speichern"_s)->mapTo(f.centralWidget(), QPoint(0, 0));
    EXPECT_EQ(save, QPoint(4, 5));
    const QPoint site = f.FindButton(u"+ Standort"_s)->mapTo(f.centralWidget(), QPoint(0, 0));
    EXPECT_EQ(site, QPoint(4, 42 + 5));
    const QPoint folder = f.FindButton(u"Datenordner…"_s)->mapTo(f.centralWidget(), QPoint(0, 0));
    // The second button starts at x = 120: the first one begins at 4 and is 96 wide, which leaves
    // 20 pixels between them.
    EXPECT_EQ(folder.x(), 4 + 96 + 16 + 4);
    // QRect::bottom() is the last row inside the rectangle, hence the - 1 for a line that touches
    // the lower edge.
    EXPECT_EQ(f.StatusLabel()->parentWidget()->geometry().bottom(), client.height() - 1);
    EXPECT_EQ(f.StatusLabel()->parentWidget()->height(), 26);
    // The tree: 340 wide with margins (6, 6, 0, 6), never narrower than 200.
    EXPECT_EQ(f.Tree()->width(), 340);
    // 84 is the height of two tool bars of 42 each; the tree's own margin comes on top.
    EXPECT_EQ(f.Tree()->mapTo(f.centralWidget(), QPoint(0, 0)), QPoint(6, 84 + 6));
    EXPECT_EQ(f.Tree()->minimumWidth(), 200);
    auto* splitter = f.centralWidget()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->handleWidth(), 6);
    // Asks for 50 pixels on purpose, below the tree's minimum, to show that the splitter does not
    // squeeze it further.
    splitter->setSizes({50, 1300});
    EXPECT_GE(f.Tree()->width(), 200);
    // Title bar: 34 high, white bold title of size 15.
    EXPECT_EQ(f.TitleBar()->height(), 34);
    EXPECT_EQ(f.EditorTitle()->font().pixelSize(), 15);
    EXPECT_TRUE(f.EditorTitle()->font().bold());
    EXPECT_EQ(f.EditorTitle()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(f.Info()->height(), 220);
    EXPECT_TRUE(f.Info()->wordWrap());
}

// Whole lists are compared, so a command that is added, moved or renamed, even by its & mnemonic,
// has to be changed here too.
TEST_F(MainWindowTest, MenuHasEveryCommandWithItsShortcut)
{
    TMainForm& f = Start();
    QStringList menus;
    for (QAction* a : f.menuBar()->actions())
        menus.append(a->text());
    EXPECT_EQ(menus, (QStringList{u"&Datei"_s, u"&Bearbeiten"_s, u"E&xtras"_s, u"&Einstellungen"_s,
                                  u"&Hilfe"_s}));
    // Separators become "-", so the grouping is checked with the order. A submenu appears only by
    // its title and is listed by a separate call.
    const auto items = [](QMenu* m) {
        QStringList l;
        for (QAction* a : m->actions())
            l.append(a->isSeparator() ? u"-"_s : a->text());
        return l;
    };
    const QList<QAction*> top = f.menuBar()->actions();
    EXPECT_EQ(
        items(top[0]->menu()),
        (QStringList{u"Speichern"_s, u"-"_s, u"&Datenordner wählen…"_s, u"Datenordner ö&ffnen"_s,
                     u"-"_s, u"Standort &importieren…"_s, u"Standort &exportieren…"_s, u"-"_s,
                     u"Suchen…"_s, u"-"_s, u"Druck&vorschau"_s, u"Drucken (A4 quer)…"_s}));
    EXPECT_EQ(items(top[1]->menu()), (QStringList{u"&Rückgängig"_s, u"&Wiederholen"_s}));
    EXPECT_EQ(items(top[2]->menu()),
              (QStringList{u"Portliste e&xportieren…"_s, u"Portliste &importieren…"_s, u"-"_s,
                           u"Ports &verbinden…"_s, u"Verbindung &lösen"_s, u"&Umbenennen…"_s,
                           u"-"_s, u"Verbindungen &prüfen"_s, u"&Belegung…"_s, u"-"_s,
                           u"&Etiketten…"_s}));
    EXPECT_EQ(items(top[3]->menu()), (QStringList{u"&Gerätetypen…"_s, u"-"_s, u"&Darstellung"_s,
                                                  u"-"_s, u"Einstellungsdatei (&INI) öffnen…"_s}));
    EXPECT_EQ(items(top[4]->menu()), QStringList{u"&Info…    (F1)"_s});
    // Index 2 counts the separator: device types are 0, the separator 1, the appearance submenu 2.
    EXPECT_EQ(items(top[3]->menu()->actions()[2]->menu()),
              (QStringList{u"Dunkel – &grüne Akzente"_s, u"Dunkel – &blaue Akzente"_s,
                           u"Dunkel – &orange Akzente"_s, u"&Hell"_s}));
    // The standard keys are resolved by Qt for the platform, so no fixed key combination is
    // written into the test.
    EXPECT_EQ(f.FindMenuItem(u"Speichern"_s)->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(f.FindMenuItem(u"Drucken (A4 quer)…"_s)->shortcut(),
              QKeySequence(QKeySequence::Print));
    EXPECT_EQ(f.FindMenuItem(u"Suchen…"_s)->shortcut(), QKeySequence(QKeySequence::Find));
}

// Each switch must reach the global skin, the menu checks, the painted colours and the file on
// disk, while hand-written parts of the settings file survive.
TEST_F(MainWindowTest, SkinSwitchingSetsChecksColoursAndRewritesTheSettingsFile)
{
    // Written before Start(), so the window begins with an existing file that holds a comment and
    // a section unrelated to the skin.
    WriteSettings("; von Hand\n[Hersteller]\nName=Netz & Co, Berlin\nWeb=netz.example.org\n\n"
                  "[Darstellung]\nSkin=Dunkel\n");
    TMainForm& f = Start();
    struct Case {
        const char* Item;
        TAppSkin Skin;
        quint32 TitleBar;
        quint32 PlanBack;
    };
    // The order matters: the green dark skin comes last, so that the file ends with Skin=Dunkel
    // again and can be compared with its original text after the loop.
    const Case cases[] = {
        {"&Hell", skLight, 0xFF1F3B5C, 0xFFB8BEC6},
        {"Dunkel – &orange Akzente", skDarkOrange, 0xFFA8530A, 0xFF2A2D31},
        {"Dunkel – &blaue Akzente", skDarkBlue, 0xFF1F4E79, 0xFF2A2D31},
        {"Dunkel – &grüne Akzente", skDark, 0xFF1F6F33, 0xFF2A2D31},
    };
    for (const Case& c : cases) {
        Trigger(QString::fromUtf8(c.Item));
        EXPECT_EQ(CurrentSkin(), c.Skin) << c.Item;
        // SkinItems() is indexed by the enum value, not by menu position: the light skin is item 0
        // here although the menu shows it last. Exactly one item may be checked.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(f.SkinItems()[i]->isChecked(), i == size_t(c.Skin)) << c.Item << " " << i;
        EXPECT_EQ(f.TitleBar()->Fill(), c.TitleBar) << c.Item;
        EXPECT_EQ(f.FloorView()->Background(), c.PlanBack) << c.Item;
        EXPECT_EQ(f.autoFillBackground(), c.Skin != skLight);
        // Opened anew in each round, so the values come from the file as just written.
        const TIniFile ini(SettingsFile());
        EXPECT_EQ(ini.ReadString(u"Darstellung"_s, u"Skin"_s, {}), SkinName(c.Skin));
        EXPECT_EQ(ini.ReadString(u"Hersteller"_s, u"Name"_s, {}), u"Netz & Co, Berlin"_s);
    }
    // Only the beginning is compared, which leaves room for further entries after the skin.
    EXPECT_TRUE(ReadFile(SettingsFile())
                    .startsWith("; von Hand\n[Hersteller]\nName=Netz & Co, Berlin\n"
                                "Web=netz.example.org\n\n[Darstellung]\nSkin=Dunkel\n"));

    // Choosing the current skin again only rewrites the settings file.
    QFile::remove(SettingsFile());
    // With the file removed, its return proves that the write happens even when the skin does not
    // change.
    Trigger(u"Dunkel – &grüne Akzente"_s);
    EXPECT_EQ(CurrentSkin(), skDark);
    EXPECT_EQ(TIniFile(SettingsFile()).ReadString(u"Darstellung"_s, u"Skin"_s, {}), u"Dunkel"_s);
    EXPECT_EQ(f.TitleBar()->Fill(), 0xFF1F6F33u);

    f.SetSkin(7); // limited to 0…3
    EXPECT_EQ(CurrentSkin(), skDarkOrange);
    // A value below the range ends at 0, the light skin.
    f.SetSkin(-2);
    EXPECT_EQ(CurrentSkin(), skLight);
}

// Each level of the tree enables one more button, written as a string of five digits: a floor
// gives "11100", a rack "11111".
TEST_F(MainWindowTest, EnablingRulesOfTheAddButtons)
{
    TMainForm& f = Start();
    TSite* s = Site(0);
    auto building = std::make_unique<TBuilding>();
    auto floor = std::make_unique<TFloor>();
    auto room = std::make_unique<TRoom>();
    auto rack = std::make_unique<TRack>();
    // Built from the inside out, because a unique_ptr is null once moved: the room must receive
    // its rack before it goes into the floor. The raw pointers from AddChild stay usable, as the
    // tree now owns the nodes.
    TRack* r = room->AddChild(std::move(rack));
    TRoom* rm = floor->AddChild(std::move(room));
    TFloor* fl = building->AddChild(std::move(floor));
    TBuilding* b = s->AddChild(std::move(building));
    // The nodes were added to the model directly, so the tree view has to be rebuilt before they
    // can be selected.
    f.RefreshTree(s);
    const std::pair<TDocNode*, const char*> cases[] = {
        {nullptr, "00000"}, {s, "10000"}, {b, "11000"}, {fl, "11100"}, {rm, "11110"}, {r, "11111"},
    };
    for (const auto& [node, expected] : cases) {
        f.SelectNode(node);
        if (!node)
            f.ShowNode(nullptr);
        QString got;
        for (QAbstractButton* btn : f.AddButtons())
            got += btn->isEnabled() ? u'1' : u'0';
        EXPECT_EQ(got, QString::fromLatin1(expected)) << (node ? node->Name.toStdString() : "nil");
        // These two are not among the five and stay enabled in every case, even with nothing
        // selected.
        EXPECT_TRUE(f.FindButton(u"+ Standort"_s)->isEnabled());
        EXPECT_TRUE(f.FindButton(u"Löschen"_s)->isEnabled());
    }
}

TEST_F(MainWindowTest, LogoSitsInTheTopRightCornerAndOpensTheMakersSite)
{
    TMainForm& f = Start();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    TClickLabel* logo = f.Logo();
    // The logo keeps the ratio 640 : 339 at a height of 84: 53760 / 339 is about 158.6, rounded to
    // 159. The float divisor prevents integer division from cutting it to 158.
    EXPECT_EQ(logo->size(), QSize(qRound(640 * 84 / 339.0f), 84));
    EXPECT_EQ(logo->pos(), QPoint(f.centralWidget()->width() - logo->width() - 10, 1));
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->toolTip(), u"Orbelon GmbH – www.orbelon.example"_s);
    EXPECT_EQ(logo->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::OpenExternal),
              QStringList{u"https://www.orbelon.example"_s});
    // It stays in the corner when the window becomes narrow, over the tool bar buttons.
    f.resize(700, 600);
    // Runs the event loop briefly so that pending resize and layout events are handled before
    // positions are read.
    QTest::qWait(1);
    EXPECT_EQ(logo->pos(), QPoint(f.centralWidget()->width() - logo->width() - 10, 1));
    // Qt keeps child widgets in stacking order, so the last child is the one painted on top.
    const QList<QObject*> siblings = f.centralWidget()->children();
    EXPECT_EQ(siblings.last(), logo);
}

TEST_F(MainWindowTest, PreviewAndPrintWorkOnTheShownNodeAndChangeNothing)
{
    TMainForm& f = Start();
    TRack* rack = nullptr;
    // The callback cannot stop the walk, so the !rack test keeps the first rack found.
    ForEachNode(f.Workspace().Root(), [&](TDocNode* n) {
        if (!rack && n->NodeType() == ntRack)
            rack = static_cast<TRack*>(n);
    });
    ASSERT_NE(rack, nullptr);
    f.SelectNode(rack);
    int modified = f.Workspace().ModifiedCount();
    QString counter;
    // Must be queued before the click: the modal preview blocks inside Click() until it is closed,
    // and this timer fires in the dialog's own event loop. The page text is copied out before the
    // close.
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        counter = p->PageLabel()->text();
        p->close();
    });
    Click(u"Druckvorschau"_s);
    EXPECT_EQ(counter, u"Seite 1 von %1"_s.arg(BuildPageList(rack, true).size()));
    EXPECT_TRUE(FPrompts.Messages().isEmpty());

    // Checked only where no printer is installed; on other machines the command would go on past
    // this message.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        Click(u"Drucken (A4 quer)…"_s);
        EXPECT_EQ(FPrompts.Messages(), QStringList{u"Es ist kein Drucker installiert."_s});
    }

    // A new site has nothing to print: a message and no window.
    TDocNode* empty = f.Workspace().Root()->AddChild(std::make_unique<TSite>());
    f.RefreshTree(empty);
    EXPECT_EQ(f.Workspace().ModifiedCount(), modified + 1); // only the new site
    // The new site itself counts as a change, so the baseline moves up by one and the last check
    // covers only the two commands.
    ++modified;
    for (const char* caption : {"Druckvorschau", "Drucken (A4 quer)…"}) {
        // Without clearing, the second command's list would still contain the first one's message.
        FPrompts.ClearCalls();
        Click(QString::fromUtf8(caption));
        // The exact list also shows that the missing pages are reported before a missing printer:
        // without a printer there is still just this one message.
        EXPECT_EQ(FPrompts.Messages(),
                  QStringList{u"Es gibt keine druckbaren Seiten für die aktuelle Auswahl."_s})
            << caption;
    }
    EXPECT_EQ(f.Workspace().ModifiedCount(), modified);
}

TEST_F(MainWindowTest, ANarrowWindowReachesTheHiddenButtonsThroughTheOverflow)
{
    TMainForm& f = Start();
    ASSERT_NO_FATAL_FAILURE(ShowWindow());
    // Otherwise the window could refuse to shrink to 700 and the rest would test nothing.
    EXPECT_LT(f.minimumSizeHint().width(), 700);
    f.resize(700, 600);
    QTest::qWait(1);
    EXPECT_EQ(f.width(), 700);
    TButtonBar* bar = f.ToolBar(0);
    ASSERT_TRUE(bar->OverflowButton()->isVisible());
    EXPECT_LE(bar->OverflowButton()->geometry().right(), bar->width() - 1);
    // The buttons keep their widths; those that do not fit are listed behind "»".
    QStringList hidden;
    for (QAction* a : bar->OverflowButton()->menu()->actions())
        hidden.append(a->objectName());
    // The first four buttons take 96 + 124 + 124 + 180 = 524 pixels before gaps. The next 180
    // would make 704, more than the window has, so the overflow begins there.
    EXPECT_EQ(hidden, (QStringList{u"exportSite"_s, u"deviceTypes"_s, u"preview"_s, u"print"_s}));
    for (const char* caption :
         {"Speichern", "Datenordner…", "Ordner öffnen", "Standort importieren…"}) {
        QAbstractButton* b = f.FindButton(QString::fromUtf8(caption));
        EXPECT_TRUE(b->isVisible()) << caption;
        EXPECT_LE(b->geometry().right(), bar->OverflowButton()->x()) << caption;
    }
    // Hidden and not squeezed: the width stays as it was, ready for when the window grows.
    EXPECT_FALSE(f.FindButton(u"Standort exportieren…"_s)->isVisible());
    EXPECT_EQ(f.FindButton(u"Standort exportieren…"_s)->width(), 180);
    // Wide again: every button is back and the overflow is gone.
    f.resize(1440, 880);
    QTest::qWait(1);
    EXPECT_FALSE(bar->OverflowButton()->isVisible());
    EXPECT_TRUE(f.FindButton(u"Drucken (A4 quer)…"_s)->isVisible());
}

// A path containing "%1" would be altered if it were inserted first and a later arg() call then
// replaced the marker inside it.
TEST_F(MainWindowTest, StatusLineShowsAFolderPathWithPercentSignsAsItIs)
{
    const QString folder = Home(u"Daten %1 und %2"_s);
    WriteSettings("[Allgemein]\nDatenordner=" + folder.toUtf8() + "\n");
    TMainForm& f = Start();
    // The expected text is joined with + for the same reason. The counts show that a start with
    // this folder yields one site, still unsaved.
    EXPECT_EQ(f.StatusLabel()->text(),
              u"Datenordner: "_s + folder +
                  u"   |   1 Standort(e)   |   1 mit ungespeicherten Änderungen"_s);
}

// The arrow captions are bare symbols, so a screen reader needs a spoken name for them.
TEST_F(MainWindowTest, TreeAndMoveButtonsHaveAccessibleNames)
{
    TMainForm& f = Start();
    EXPECT_EQ(f.Tree()->accessibleName(), u"Standorte"_s);
    EXPECT_EQ(f.FindButton(u"▲"_s)->accessibleName(), u"Nach oben"_s);
    EXPECT_EQ(f.FindButton(u"▼"_s)->accessibleName(), u"Nach unten"_s);
    // Tool bar buttons can be reached with Tab.
    EXPECT_EQ(f.FindButton(u"Speichern"_s)->focusPolicy(), Qt::TabFocus);
}

TEST_F(MainWindowTest, SettingsFileMenuSavesTheSkinAndOpensTheFile)
{
    Start();
    // Removed first, so that the skin entry read below can only come from the menu command, which
    // has to write the file before opening it.
    QFile::remove(SettingsFile());
    Trigger(u"Einstellungsdatei (&INI) öffnen…"_s);
    EXPECT_EQ(TIniFile(SettingsFile()).ReadString(u"Darstellung"_s, u"Skin"_s, {}), u"Dunkel"_s);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::OpenExternal), QStringList{SettingsFile()});
}

} // namespace
