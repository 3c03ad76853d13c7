// SPDX-License-Identifier: GPL-3.0-or-later
// The search window: hits as the user types, the note at the limit, and taking the main window
// to a hit with the keyboard alone.
#include "devicefixture.h"

#include "mainwindow/floorview.h"
#include "mainwindow/searchwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class SearchTest : public DeviceTest {
protected:
    TSearchWindow* OpenSearch()
    {
        QAction* a = FForm->FindMenuItem(u"Suchen…"_s);
        EXPECT_NE(a, nullptr);
        if (!a)
            return nullptr;
        EXPECT_EQ(a->shortcut(), QKeySequence(QKeySequence::Find));
        a->trigger();
        return FForm->SearchWindow();
    }
    static QStringList Rows(const TSearchWindow* w)
    {
        QStringList l;
        for (int i = 0; i < w->Hits()->count(); ++i)
            l.append(w->Hits()->item(i)->text());
        return l;
    }
};

TEST_F(SearchTest, HitsAppearFromTheSecondCharacterWithTheirPath)
{
    PanelA()->Port(9)->Target = u"Büro 1.01"_s;
    PanelA()->Port(10)->Remote = u"SW-Büro"_s;
    TSearchWindow* w = OpenSearch();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->Field()->accessibleName(), u"Suchbegriff"_s);
    EXPECT_FALSE(w->Hits()->accessibleName().isEmpty());

    QTest::keyClicks(w->Field(), u"b"_s);
    EXPECT_EQ(w->Hits()->count(), 0); // one character finds nothing yet
    // Upper case finds the lower-case umlaut, as the outlet list does.
    QTest::keyClicks(w->Field(), u"Ü"_s);
    EXPECT_EQ(Rows(w),
              (QStringList{u"Nord / Haus / EG / Technik / R1 / Patchfeld A · Port 10  Büro 1.01"_s,
                           u"Nord / Haus / EG / Technik / R1 / Patchfeld A · Port 11"_s}));
    EXPECT_EQ(w->Note()->text(), u"2 Treffer"_s);

    w->Field()->setText(u"nichts da"_s);
    EXPECT_EQ(w->Hits()->count(), 0);
    EXPECT_EQ(w->Note()->text(), u"Keine Treffer."_s);
}

TEST_F(SearchTest, AtMostTheLimitWithANoteAndTheIndexFollowsChanges)
{
    // 30 devices of 24 ports each: 720 ports that all match.
    for (int d = 0; d < 30; ++d) {
        auto panel = std::make_unique<TPatchPanel>();
        panel->Name = u"PP-%1"_s.arg(d);
        panel->PosHE = 12 + d;
        panel->SetPortCount(24);
        for (const auto& p : panel->Ports())
            p->Caption = u"Dose"_s;
        R1()->AddChild(std::move(panel));
    }
    TSearchWindow* w = OpenSearch();
    ASSERT_NE(w, nullptr);
    w->Field()->setText(u"dose"_s);
    EXPECT_EQ(w->Hits()->count(), kSearchLimit);
    EXPECT_TRUE(w->Result().More);
    EXPECT_TRUE(w->Note()->text().startsWith(u"Mehr als 500 Treffer"_s))
        << w->Note()->text().toStdString();

    w->Field()->setText(u"uplink"_s);
    EXPECT_EQ(w->Hits()->count(), 1);
    EXPECT_FALSE(w->Result().More);
    w->reject();

    // An edit reported to the window reaches the next search.
    PanelA()->Port(6)->Caption = u"Uplink 2"_s;
    FForm->NodeChanged(PanelA());
    w = OpenSearch();
    EXPECT_EQ(w->Field()->text(), u"uplink"_s); // the last text comes back, selected
    EXPECT_EQ(w->Field()->selectedText(), u"uplink"_s);
    EXPECT_EQ(w->Hits()->count(), 2);
}

TEST_F(SearchTest, KeyboardAloneSelectsTheDeviceAndThePortRow)
{
    PanelA()->Port(6)->Caption = u"Uplink 2"_s;
    TSearchWindow* w = OpenSearch();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->Field(), u"upli"_s);
    ASSERT_EQ(w->Hits()->count(), 2);
    EXPECT_EQ(w->Hits()->currentRow(), 0);
    // The arrows walk the hits while the field keeps the focus.
    QTest::keyClick(w->Field(), Qt::Key_Down);
    EXPECT_EQ(w->Hits()->currentRow(), 1);
    QTest::keyClick(w->Field(), Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(FForm->Current(), PanelA());
    EXPECT_EQ(Area()->SelectedRow(), 6);
    EXPECT_EQ(Area()->SelPort(), 6);

    // A node hit selects the node itself.
    w = OpenSearch();
    w->Field()->setText(u"techn"_s);
    ASSERT_EQ(w->Hits()->count(), 1);
    QTest::keyClick(w->Hits(), Qt::Key_Return);
    EXPECT_EQ(FForm->Current(), EG()->Child(0));
    EXPECT_TRUE(FPrompts.Calls.empty());
}

TEST_F(SearchTest, CtrlEnterShowsAPlacedOutletInTheFloorView)
{
    PanelA()->Port(4)->Target = u"Büro 1.01"_s; // port 5 is placed on "EG"
    PanelA()->Port(7)->Target = u"Büro 1.02"_s; // not placed
    TSearchWindow* w = OpenSearch();
    ASSERT_NE(w, nullptr);
    w->Field()->setText(u"büro 1.0"_s);
    ASSERT_EQ(w->Hits()->count(), 2);
    // Only a placed outlet can be shown in the plan: Ctrl+Enter on the other one does nothing.
    w->Hits()->setCurrentRow(1);
    QTest::keyClick(w->Field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(w->isVisible());
    w->Hits()->setCurrentRow(0);
    QTest::keyClick(w->Field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(FForm->Current(), EG());
    EXPECT_EQ(FForm->FloorView()->PlanSel().Port, PanelA()->Port(4));
}
