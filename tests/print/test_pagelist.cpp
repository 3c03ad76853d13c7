// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/pagelist.h"
#include "../common/sitebuilder.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// "kind:name:subpage" per page, for compact comparisons.
QStringList Describe(const TPageList& pages)
{
    QStringList list;
    for (const TPageDef& p : pages)
        list << u"%1:%2:%3"_s.arg(PageKindWord(p.Kind), p.Node->Name).arg(p.SubPage);
    return list;
}

class PageListTest : public ::testing::Test {
protected:
    TSiteFixture S;
    TPatchPanel* P24 = nullptr;
    TPatchPanel* P96 = nullptr;
    TPatchPanel* Blank = nullptr;

    // The devices are added from the lowest unit to the highest, while the tests expect P24 in
    // unit 40 before P96 in unit 30. The list thus has to follow the place in the rack and not the
    // order of adding. The plan is no real picture: for the list it only matters that the floor
    // has one.
    void SetUp() override
    {
        S.Floor->SetPlan(QByteArray("plan bytes"), u".png"_s);
        Blank = AddPanel(S.Rack, u"Blende"_s, 20, 0, pkBlank);
        P96 = AddPanel(S.Rack, u"P96"_s, 30, 96, pkCopper, 4);
        P24 = AddPanel(S.Rack, u"P24"_s, 40, 24);
    }
};

} // namespace

TEST_F(PageListTest, SiteGivesFloorRackAndDevicePagesInOrder)
{
    const TPageList pages = BuildPageList(S.Site, true);
    // The 96 ports of P96 take two pages, subpages 0 and 1. The blank plate in unit 20 appears
    // only in the drawing of the rack and gets no entry.
    EXPECT_EQ(Describe(pages), (QStringList{u"floor:EG:0"_s, u"rack:R1:0"_s, u"panel:P24:0"_s,
                                            u"panel:P96:0"_s, u"panel:P96:1"_s}));
    EXPECT_EQ(pages[0].Node, S.Floor);
    EXPECT_EQ(pages[2].Node, P24);
    // The whole project gives the same, and without overview no rack page.
    EXPECT_EQ(Describe(BuildPageList(S.Root.get(), true)), Describe(pages));
    EXPECT_EQ(Describe(BuildPageList(S.Site, false)),
              (QStringList{u"floor:EG:0"_s, u"panel:P24:0"_s, u"panel:P96:0"_s, u"panel:P96:1"_s}));
}

TEST_F(PageListTest, FloorWithoutPlanStillListsItsRacks)
{
    // Only the floor page goes. The floor is still walked through, so its racks and devices stay
    // in the list.
    S.Floor->ClearPlan();
    EXPECT_EQ(Describe(BuildPageList(S.Building, true)),
              (QStringList{u"rack:R1:0"_s, u"panel:P24:0"_s, u"panel:P96:0"_s, u"panel:P96:1"_s}));
}

TEST_F(PageListTest, FloorPagesComeBeforeTheirRoomsDepthFirst)
{
    TFloor* upper = AddNode<TFloor>(S.Building, u"OG"_s);
    upper->SetPlan(QByteArray("x"), u".png"_s);
    TRoom* room = AddNode<TRoom>(upper, u"Flur"_s);
    AddNode<TRack>(room, u"R2"_s);
    // Everything below EG comes before the page of OG, so each plan is followed by its own racks.
    // R2 has no devices and still gets its rack page.
    EXPECT_EQ(Describe(BuildPageList(S.Building, true)),
              (QStringList{u"floor:EG:0"_s, u"rack:R1:0"_s, u"panel:P24:0"_s, u"panel:P96:0"_s,
                           u"panel:P96:1"_s, u"floor:OG:0"_s, u"rack:R2:0"_s}));
}

TEST_F(PageListTest, SingleNodesAndEmptySelections)
{
    // Chosen by itself a blank plate does get a page, unlike one met while going through a rack.
    EXPECT_EQ(Describe(BuildPageList(Blank, true)), (QStringList{u"panel:Blende:0"_s}));
    EXPECT_EQ(Describe(BuildPageList(P96, false)),
              (QStringList{u"panel:P96:0"_s, u"panel:P96:1"_s}));
    EXPECT_EQ(Describe(BuildPageList(S.Rack, true)),
              (QStringList{u"rack:R1:0"_s, u"panel:P24:0"_s, u"panel:P96:0"_s, u"panel:P96:1"_s}));

    TRack* bare = AddNode<TRack>(S.Room, u"leer"_s);
    // With the overview an empty rack gives one page, without it nothing is left to print.
    EXPECT_EQ(Describe(BuildPageList(bare, true)), (QStringList{u"rack:leer:0"_s}));
    EXPECT_TRUE(BuildPageList(bare, false).empty());
    TRoom* emptyRoom = AddNode<TRoom>(S.Floor, u"Lager"_s);
    EXPECT_TRUE(BuildPageList(emptyRoom, true).empty());
    TBuilding* noFloors = AddNode<TBuilding>(S.Site, u"Neubau"_s);
    EXPECT_TRUE(BuildPageList(noFloors, true).empty());
    // No node at all gives an empty list, just as a node with nothing below it does.
    EXPECT_TRUE(BuildPageList(nullptr, true).empty());
    TProject empty;
    EXPECT_TRUE(BuildPageList(&empty, true).empty());
}

TEST_F(PageListTest, CableBarsAndBlanksInARackGetNoPage)
{
    // This one has 24 ports and still gets no page, so the kind decides and not the number of
    // ports. The switch in unit 10 does get one, and as the lowest device it comes last.
    AddPanel(S.Rack, u"KM"_s, 39, 24, pkCableMgmt);
    AddPanel(S.Rack, u"SW"_s, 10, 12, pkSwitch);
    EXPECT_EQ(Describe(BuildPageList(S.Rack, true)),
              (QStringList{u"rack:R1:0"_s, u"panel:P24:0"_s, u"panel:P96:0"_s, u"panel:P96:1"_s,
                           u"panel:SW:0"_s}));
}
