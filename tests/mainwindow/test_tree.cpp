// SPDX-License-Identifier: GPL-3.0-or-later
// The tree, the structure commands with their names and questions, and the overview texts.
#include "fixture.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// A data folder with one saved site "Nord": building "Haus A" with floor "EG" (level "E0")
// holding room "Technik" with a 42-unit 19" rack "R1" and a 9-unit 10" rack "W1", and a second
// building "Haus B".
class TreeTest : public MainWindowTest {
protected:
    // The sites are built in memory, written to the data folder and only then read by the window
    // that Start brings up, so the tests work on loaded nodes and not on the ones created here. A
    // second site "Süd" with one building "Haus" is put beside "Nord", which gives the root two
    // children. Files added after Start would not be part of this state.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TSite s;
        s.Name = u"Nord"_s;
        auto* floor = AddNode<TFloor>(AddNode<TBuilding>(&s, u"Haus A"_s), u"EG"_s);
        floor->Level = u"E0"_s;
        auto* room = AddNode<TRoom>(floor, u"Technik"_s);
        AddNode<TRack>(room, u"R1"_s);
        auto* w1 = AddNode<TRack>(room, u"W1"_s);
        // Only W1 gets a width and a height. R1 keeps the defaults of a new rack, and the device
        // test relies on them when it expects width rw19 and unit 42.
        w1->Width = rw10;
        w1->HeightHE = 9;
        AddNode<TBuilding>(&s, u"Haus B"_s);
        SaveSite(s, DefaultFolder());
        PutSite(DefaultFolder(), u"Süd"_s);
        Start();
        // Starting must not ask or report anything, because several tests compare the recorded
        // prompt calls as a complete list.
        ASSERT_TRUE(FPrompts.Calls.empty());
        ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 2);
    }
    // These accessors look nodes up by position on every call. After a move or a deletion the same
    // accessor can return another node or have no child to return, so a test that changes the
    // order must keep the pointer it got beforehand.
    TSite* Nord() const { return Site(0); }
    TDocNode* HausA() const { return Nord()->Child(0); }
    TDocNode* HausB() const { return Nord()->Child(1); }
    TDocNode* Floor() const { return HausA()->Child(0); }
    TDocNode* Room() const { return Floor()->Child(0); }
    // The cast is unchecked and holds as long as the room's first two children are the racks from
    // SetUp. Racks added later go to the end and do not disturb it.
    TRack* R1() const { return static_cast<TRack*>(Room()->Child(0)); }
    TRack* W1() const { return static_cast<TRack*>(Room()->Child(1)); }
    int Modified() const { return Form().Workspace().ModifiedCount(); }
    TMainForm& Form() const { return *FForm; }
};

TEST_F(TreeTest, TreeShowsEverySiteFullyExpandedWithItsTexts)
{
    // The lower panel is added first on purpose: the expected list has unit 30 before unit 1, so
    // the tree must order devices from the top of the rack down and not by insertion. Both are
    // added directly to the model, which is why the tree has to be refreshed by hand before it is
    // read.
    auto* p = R1()->AddChild(std::make_unique<TPatchPanel>());
    p->Name = u"Unten"_s;
    p->PosHE = 1;
    auto* q = R1()->AddChild(std::make_unique<TPatchPanel>());
    q->Name = u"Oben"_s;
    q->PosHE = 30;
    static_cast<TFloor*>(Floor())->SetPlan("png", u".png"_s);
    Form().RefreshTree(nullptr);
    // Two spaces of indentation stand for one tree level, so a device in site, building, floor,
    // room and rack has ten. The plan set above adds the "– Grundriss" suffix to the floor.
    EXPECT_EQ(
        TreeTexts(),
        (QStringList{u"Nord"_s, u"  Haus A"_s, u"    EG [E0]  – Grundriss"_s, u"      Technik"_s,
                     u"        "_s + R1()->DisplayText(), u"          "_s + q->DisplayText(),
                     u"          "_s + p->DisplayText(), u"        "_s + W1()->DisplayText(),
                     u"  Haus B"_s, u"Süd"_s, u"  Haus"_s}));
    QTreeWidgetItem* site = Form().Tree()->topLevelItem(0);
    EXPECT_TRUE(site->font(0).bold());
    EXPECT_TRUE(site->child(0)->font(0).bold());                               // building
    EXPECT_FALSE(site->child(0)->child(0)->font(0).bold());                    // floor
    EXPECT_TRUE(site->child(0)->child(0)->child(0)->child(0)->font(0).bold()); // rack
    EXPECT_TRUE(site->child(0)->child(0)->child(0)->isExpanded());
    EXPECT_EQ(Form().Current(), Nord()); // the first site is selected after a rebuild
}

TEST_F(TreeTest, SelectingAnItemShowsItsNode)
{
    // This goes from the tree to the form, as a user's click would. SelectNode further down goes
    // the other way and must move the tree's current item along.
    Form().Tree()->setCurrentItem(Form().Tree()->topLevelItem(0)->child(1));
    EXPECT_EQ(Form().Current(), HausB());
    EXPECT_EQ(Form().EditorTitle()->text(), u"Gebäude: Haus B"_s);
    Form().SelectNode(W1());
    EXPECT_EQ(CurrentItemText(), W1()->DisplayText());
    EXPECT_EQ(Form().EditorTitle()->text(), u"Netzwerkschrank: W1"_s);
    EXPECT_TRUE(Form().Info()->isHidden()); // racks have no overview
}

TEST_F(TreeTest, AddingNodesNamesThemAndSelectsThem)
{
    struct Case {
        TDocNode* Select;
        const char* Button;
        const char* Name;
        TNodeType Parent;
    };
    // The cases share one growing tree, so their order matters for the numbers. Names count the
    // siblings of the same parent: the room has two racks, hence "Schrank 3"; Haus A has one
    // floor, hence "Etage 2"; Haus B has none, hence "Etage 1". The node pointers are taken before
    // the first click, so later additions cannot shift them.
    const Case cases[] = {
        {Room(), "+ Schrank", "Schrank 3", ntRoom}, // two racks in the room
        {R1(), "+ Raum", "Neuer Raum", ntFloor},    // nearest floor above the rack
        {Room(), "+ Etage", "Etage 2", ntBuilding},
        {HausB(), "+ Etage", "Etage 1", ntBuilding},
        {Floor(), "+ Gebäude", "Neues Gebäude", ntSite},
    };
    for (const Case& c : cases) {
        Form().SelectNode(c.Select);
        Click(QString::fromUtf8(c.Button));
        // The command reports its result through the selection, so the new node is whatever the
        // form shows after the click.
        TDocNode* n = Form().Current();
        ASSERT_NE(n, nullptr) << c.Button;
        EXPECT_EQ(n->Name, QString::fromUtf8(c.Name)) << c.Button;
        EXPECT_EQ(n->Parent()->NodeType(), c.Parent) << c.Button;
        EXPECT_EQ(n->Parent()->Children().back().get(), n) << c.Button;
        EXPECT_EQ(CurrentItemText(), Form().TreeItemText(n));
    }
    // The five additions all land below Nord, so the other site must stay unmodified.
    EXPECT_TRUE(Nord()->Modified);
    EXPECT_FALSE(Site(1)->Modified);
    EXPECT_TRUE(FPrompts.Calls.empty());

    Click(u"+ Standort"_s);
    TSite* s = Site(2);
    EXPECT_EQ(s->Name, u"Neuer Standort"_s);
    EXPECT_TRUE(s->Modified);
    EXPECT_EQ(Form().Current(), s);
    // Nord counts once however many nodes were added to it, and the new site counts as modified
    // from the start because it has no file yet.
    EXPECT_EQ(Modified(), 2);
    EXPECT_TRUE(Form().StatusLabel()->text().endsWith(
        u"   |   3 Standort(e)   |   2 mit ungespeicherten Änderungen"_s));
    EXPECT_TRUE(Form().Info()->text().startsWith(
        u"Datei: (noch nicht gespeichert)   – ungespeicherte Änderungen"_s));
}

TEST_F(TreeTest, AddingWithoutTheParentKindSaysWhatToSelect)
{
    // Each entry gives the selected node, the kind number to add and the name of the parent kind
    // that the message has to mention.
    const std::tuple<TDocNode*, int, const char*> cases[] = {
        {Nord(), 3, "Gebäude"},         // "+ Etage" with a site selected
        {Room(), 6, "Netzwerkschrank"}, // "+ Patchpanel" with a room selected
        {nullptr, 2, "Standort"},       // "+ Gebäude" with nothing selected
    };
    for (const auto& [select, kind, parentName] : cases) {
        // ShowNode is used here because one case needs the form with no node at all.
        Form().ShowNode(select);
        // Clearing per case lets the check below demand exactly one message.
        FPrompts.ClearCalls();
        EXPECT_EQ(Form().AddNode(kind), nullptr);
        EXPECT_EQ(FPrompts.Messages(),
                  QStringList{u"Bitte zuerst ein Element vom Typ \"%1\" auswählen."_s.arg(
                      QString::fromUtf8(parentName))});
    }
    EXPECT_EQ(Modified(), 0);
}

TEST_F(TreeTest, NewDevicesTakeTheRackWidthPortsAndTheHighestFreeUnit)
{
    Form().SelectNode(R1());
    // Width and port count follow the rack: 24 ports in the 19" rack, 12 in the 10" one below. The
    // empty 42-unit rack offers its top unit first.
    Click(u"+ Patchpanel"_s);
    auto* p = static_cast<TPatchPanel*>(Form().Current());
    EXPECT_EQ(p->Name, u"PP-01"_s);
    EXPECT_EQ(p->Width, rw19);
    EXPECT_EQ(p->PortCount(), 24);
    EXPECT_EQ(p->PosHE, 42);
    EXPECT_EQ(Form().EditorTitle()->text(), p->TypeCaption() + u": PP-01"_s);
    // Two further clicks fill units 41 and 40, so the third panel is PP-03 at unit 40. Each click
    // starts with the previous device selected, which must add a sibling in the rack and not a
    // child of the device.
    Click(u"+ Patchpanel"_s); // a device selected: its rack receives the next one
    Click(u"+ Patchpanel"_s);
    p = static_cast<TPatchPanel*>(Form().Current());
    EXPECT_EQ(p->Name, u"PP-03"_s);
    EXPECT_EQ(p->PosHE, 40);
    EXPECT_EQ(p->Parent(), R1());

    Form().SelectNode(W1());
    Click(u"+ Patchpanel"_s);
    p = static_cast<TPatchPanel*>(Form().Current());
    EXPECT_EQ(p->Width, rw10);
    EXPECT_EQ(p->PortCount(), 12);
    EXPECT_EQ(p->PosHE, 9);

    // A given unit is taken as it stands, even though unit 8 is the highest free one. The name
    // PP-02 shows that numbering restarts in each rack, since R1 already holds three panels.
    TPatchPanel* at = Form().AddDeviceAt(W1(), 3);
    EXPECT_EQ(at->PosHE, 3);
    EXPECT_EQ(at->Name, u"PP-02"_s);
    EXPECT_EQ(Form().Current(), at);
    EXPECT_EQ(Modified(), 1);
}

TEST_F(TreeTest, DuplicatingCopiesBelowTheSameParent)
{
    Form().SelectNode(Nord());
    Click(u"Duplizieren"_s);
    // The copy goes behind the two existing sites, at index 2.
    TSite* copy = Site(2);
    EXPECT_EQ(copy->Name, u"Nord (Kopie)"_s);
    EXPECT_EQ(Form().Current(), copy);
    EXPECT_TRUE(copy->Modified);
    // Without a file name the copy exists only in memory, so it has to count as modified, while
    // the original does not.
    EXPECT_TRUE(copy->FileName.isEmpty());
    EXPECT_EQ(copy->ChildCount(), 2);
    // The copied nodes need ids of their own, because ids serve as references, for example from a
    // port to the floor it is placed on.
    EXPECT_NE(copy->Child(0)->Id, HausA()->Id);
    EXPECT_EQ(CurrentItemText(), u"Nord (Kopie) *"_s);
    EXPECT_EQ(Modified(), 1);
    EXPECT_FALSE(Nord()->Modified);

    // Unit 0 leaves the choice to the form, which takes the highest free unit. Height and position
    // are then set directly: two units starting at 41 occupy 41 and 42, so the best place for a
    // copy of the same height is 39 and 40, with 39 as its position.
    TPatchPanel* p = Form().AddDeviceAt(R1(), 0);
    p->HeightHE = 2;
    p->PosHE = 41;
    Click(u"Duplizieren"_s);
    auto* d = static_cast<TPatchPanel*>(Form().Current());
    EXPECT_EQ(d->Name, u"PP-01 (Kopie)"_s);
    EXPECT_EQ(d->Parent(), R1());
    EXPECT_EQ(d->HeightHE, 2);
    EXPECT_EQ(d->PosHE, 39); // the highest two free units
    EXPECT_TRUE(Nord()->Modified);
}

TEST_F(TreeTest, MovingUpAndDown)
{
    // The first site cannot move up: nothing at all happens.
    Form().SelectNode(Nord());
    Click(u"▲"_s);
    EXPECT_EQ(Site(0)->Name, u"Nord"_s);
    EXPECT_EQ(Modified(), 0);
    // A building moves among its siblings.
    Form().SelectNode(HausB());
    // The pointer is kept because HausB() means "second child" and would return Haus A after the
    // move.
    TDocNode* b = HausB();
    Click(u"▲"_s);
    EXPECT_EQ(Nord()->Child(0), b);
    EXPECT_EQ(Form().Current(), b);
    EXPECT_EQ(Modified(), 1);
    Click(u"▼"_s);
    EXPECT_EQ(Nord()->Child(1), b);
    Click(u"▼"_s); // already last
    EXPECT_EQ(Nord()->Child(1), b);

    // A device moves by one unit; at the ends it stays but the site still counts as changed.
    TPatchPanel* p = Form().AddDeviceAt(W1(), 0); // top unit 9 of 9
    // The flag is cleared by hand, since adding the device has already set it. Only then does the
    // check below prove that the click itself marks the site although the position stays 9.
    Nord()->Modified = false;
    Click(u"▲"_s);
    EXPECT_EQ(p->PosHE, 9);
    EXPECT_TRUE(Nord()->Modified);
    EXPECT_TRUE(Form().StatusLabel()->text().endsWith(u"1 mit ungespeicherten Änderungen"_s));
    Click(u"▼"_s);
    EXPECT_EQ(p->PosHE, 8);
    // The position is written directly to reach the lower end without eight clicks. Unit 1 is the
    // lowest, so moving down must not produce 0.
    p->PosHE = 1;
    Click(u"▼"_s);
    EXPECT_EQ(p->PosHE, 1);
    p->PosHE = 3;
    Click(u"▲"_s);
    EXPECT_EQ(p->PosHE, 4);
    EXPECT_EQ(Form().Current(), p);
}

TEST_F(TreeTest, DeletingAsksAndRemovesTheNodeWithItsChildren)
{
    // Once Haus A is deleted, Haus B moves to index 0 and HausB() would ask for a child that no
    // longer exists, so its pointer is saved first.
    TDocNode* houseB = HausB();
    Form().SelectNode(HausA());
    // The answers are used up in order: the first click is refused, the second one confirmed.
    FPrompts.ConfirmAnswers = {false, true};
    Click(u"Löschen"_s);
    const QString question = u"Gebäude \"Haus A\" wirklich löschen?\nAlle untergeordneten "
                             u"Elemente werden ebenfalls gelöscht."_s;
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm), QStringList{question});
    EXPECT_EQ(Nord()->ChildCount(), 2); // No: nothing happens
    EXPECT_EQ(Modified(), 0);
    Click(u"Löschen"_s);
    EXPECT_EQ(Nord()->ChildCount(), 1);
    EXPECT_EQ(Form().Current(), Nord()); // the parent is shown
    EXPECT_TRUE(Nord()->Modified);

    Form().SelectNode(houseB);
    FPrompts.ConfirmAnswers = {true};
    FPrompts.ClearCalls();
    Click(u"Löschen"_s);
    // Haus B has no children, so the sentence about subordinate elements must be missing. The
    // calls were cleared before, otherwise the two questions about Haus A would be in the list
    // too.
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Gebäude \"Haus B\" wirklich löschen?"_s});
}

TEST_F(TreeTest, DeletingASiteKeepsItsFileAsBackup)
{
    // The path is copied before the deletion, because the node that holds it is gone afterwards.
    const QString file = Nord()->FileName;
    Form().SelectNode(Nord());
    FPrompts.ConfirmAnswers = {true};
    Click(u"Löschen"_s);
    EXPECT_EQ(FPrompts.Texts(TPromptCall::Confirm),
              QStringList{u"Standort \"Nord\" wirklich löschen?\nAlle untergeordneten Elemente "
                          u"werden ebenfalls gelöscht.\n\nDie Standort-Datei wird zur Sicherheit "
                          u"in \"*.lvsite.bak\" umbenannt."_s});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(file + u".bak"_s));
    ASSERT_EQ(Form().Workspace().Root()->ChildCount(), 1);
    // The remaining site moves up to index 0 and is selected, so the form does not keep showing
    // the deleted one.
    EXPECT_EQ(Form().Current(), Site(0));
    EXPECT_EQ(Site(0)->Name, u"Süd"_s);
    // The whole text is compared to show that the part about unsaved changes is absent when no
    // site is modified.
    EXPECT_EQ(Form().StatusLabel()->text(),
              u"Datenordner: "_s + DefaultFolder() + u"   |   1 Standort(e)"_s);
}

TEST_F(TreeTest, FailedDeletionOfASiteFileIsReported)
{
    // A folder where the backup should go makes the rename fail.
    QDir().mkpath(Nord()->FileName + u".bak/voll"_s);
    Form().SelectNode(Nord());
    FPrompts.ConfirmAnswers = {true};
    Click(u"Löschen"_s);
    ASSERT_EQ(FPrompts.Messages().size(), 1);
    // Only the fixed beginning is checked; the rest describes the failure.
    EXPECT_TRUE(FPrompts.Messages()[0].startsWith(u"Fehler beim Löschen: "_s));
    EXPECT_EQ(Form().Workspace().Root()->ChildCount(), 2); // the tree shows what is left
    EXPECT_EQ(TreeTexts().first(), u"Nord"_s);
}

TEST_F(TreeTest, CommandsWithoutASelectionDoNothing)
{
    Form().ShowNode(nullptr);
    // Even the delete command must stay silent: a question without a node to name would appear in
    // the recorded calls.
    for (const char* b : {"Duplizieren", "▲", "▼", "Löschen"})
        Click(QString::fromUtf8(b));
    EXPECT_TRUE(FPrompts.Calls.empty());
    EXPECT_EQ(Modified(), 0);
    EXPECT_EQ(Form().Workspace().Root()->ChildCount(), 2);
}

TEST_F(TreeTest, OverviewOfARoomCountsRacksDevicesAndPorts)
{
    auto* panel = R1()->AddChild(std::make_unique<TPatchPanel>());
    // Five captions make five used ports, and two of those ports are also placed on the floor
    // plan. The cable management bar added below counts as a device but brings no ports, so the
    // totals are 2 devices and 24 ports.
    for (int i = 0; i < 5; ++i)
        panel->Port(i)->Caption = u"D%1"_s.arg(i);
    panel->Port(0)->PlanFloor = Floor()->Id;
    panel->Port(1)->PlanFloor = Floor()->Id;
    auto* bar = R1()->AddChild(std::make_unique<TPatchPanel>());
    bar->Kind = pkCableMgmt;
    const QString print = u"\"Drucken\" gibt alles unterhalb dieses Elements aus: Grundrisse der "
                          u"Etagen, je Schrank eine Übersicht und eine A4-Querseite pro "
                          u"Patchpanel."_s;
    EXPECT_EQ(
        Form().OverviewText(Room()),
        u"Inhalt:\n  Netzwerkschränke: 2\n  Patchpanels / Geräte: 2\n"
        u"  Ports: 24, davon belegt: %1, im Grundriss platziert: 2\n\n"_s.arg(panel->UsedPorts()) +
            print);
    EXPECT_EQ(panel->UsedPorts(), 5);

    static_cast<TFloor*>(Floor())->SetPlan("png", u".png"_s);
    // The list starts one level below the element asked about: a room begins with racks, a
    // building with floors and a site with buildings. The site text also gets its file line in
    // front and the export hint at the end.
    EXPECT_EQ(Form().OverviewText(HausA()),
              u"Inhalt:\n  Etagen: 1 (davon mit Grundriss: 1)\n  Räume: 1\n"
              u"  Netzwerkschränke: 2\n  Patchpanels / Geräte: 2\n"
              u"  Ports: 24, davon belegt: 5, im Grundriss platziert: 2\n\n"_s +
                  print);
    EXPECT_EQ(Form().OverviewText(Nord()),
              u"Datei: "_s + Nord()->FileName +
                  u"\n\nInhalt:\n  Gebäude: 2\n  Etagen: 1 (davon mit Grundriss: 1)\n"
                  u"  Räume: 1\n  Netzwerkschränke: 2\n  Patchpanels / Geräte: 2\n"
                  u"  Ports: 24, davon belegt: 5, im Grundriss platziert: 2\n\n"_s +
                  print +
                  u"\n\nWeitergabe: \"Standort exportieren…\" erzeugt eine einzelne Datei "
                  u"(*.lvsite) mit allen Daten und Grundrissen. Der Empfänger übernimmt sie mit "
                  u"\"Standort importieren…\"."_s);
}

TEST_F(TreeTest, OverviewIsASnapshotUntilTheSiteIsShownAgain)
{
    Form().SelectNode(Nord());
    const QString before = Form().Info()->text();
    Nord()->Name = u"Nord-Ost"_s;
    // NodeChanged updates the title, the tree item and the window title, but leaves the overview
    // text alone. The site's name is not part of that text, so the difference after showing the
    // node again comes from the note on unsaved changes in the file line.
    Form().NodeChanged(Nord());
    EXPECT_EQ(Form().Info()->text(), before);
    EXPECT_EQ(Form().EditorTitle()->text(), u"Standort: Nord-Ost"_s);
    EXPECT_EQ(CurrentItemText(), u"Nord-Ost *"_s);
    EXPECT_EQ(Form().windowTitle(), u"Rangiro – Netzwerk-Dokumentation *"_s);
    Form().ShowNode(Nord());
    EXPECT_NE(Form().Info()->text(), before);
}

} // namespace
