// Tests of intersections and road nodes: typing, the two-road bound, route arms, node
// registration, cloning under fresh IDs, the crossing link and the bloc variant suffix.
#include "basic/Assert.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/RoadItem.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Every test leaves the node registry as it found it: empty. A leaked reference keeps an entry.
class RoadItemTest : public ::testing::Test
{
protected:
    // A failed assertion in SetUp skips the test body, so an entry leaked by one test also stops
    // the tests after it. TearDown runs after the body's smart pointers are gone.
    void SetUp() override { ASSERT_TRUE(RoadNode::s_fn_roGetIDManager().fnGetMap().empty()); }
    void TearDown() override { EXPECT_TRUE(RoadNode::s_fn_roGetIDManager().fnGetMap().empty()); }

    // Reports made by the call, with every site able to report again.
    template <class F>
    static ui32x s_fn_uiReports(F _oCall)
    {
        // The report count keeps growing over the run, so the result is a difference. A site that
        // has reported stays quiet until it is reset; without the reset the loops below would
        // count 1 on the first pass and 0 on later ones.
        fn_vAssertResetSites();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        _oCall();
        return fn_uiAssertGetReportCount() - uiBefore;
    }
};
} // namespace

TEST_F(RoadItemTest, AFreshIntersection)
{
    IntersectionPtr spIntersection = new Intersection();
    // A fresh type of 4 lies outside the 0..2 that fnSetType accepts without a report, so it
    // cannot be mistaken for a type that was set properly.
    EXPECT_EQ(spIntersection->m_eType, 4);
    EXPECT_EQ(spIntersection->m_iDirectionCode, 7);
    EXPECT_EQ(spIntersection->fnGetNodeID(0), 0);
    EXPECT_EQ(spIntersection->fnGetNodeID(1), 0);
    EXPECT_EQ(spIntersection->m_pkBorderNode, nullptr);
    EXPECT_TRUE(spIntersection->fnGetCrossSections(0).empty());
    EXPECT_FALSE(spIntersection->fnHasRouteArm());
    spIntersection->m_a4_ucRouteArms[3] = 1;
    EXPECT_TRUE(spIntersection->fnHasRouteArm());
}

TEST_F(RoadItemTest, IntersectionValuesAndBounds)
{
    IntersectionPtr spIntersection = new Intersection();
    EXPECT_EQ(s_fn_uiReports([&] { spIntersection->fnSetType(2, 11, 12, 5); }), 0u);
    EXPECT_EQ(spIntersection->fnGetNodeID(0), 11);
    EXPECT_EQ(spIntersection->fnGetNodeID(1), 12);
    EXPECT_EQ(spIntersection->m_iDirectionCode, 5);
    // A type outside 0..2 is reported and stored anyway.
    EXPECT_EQ(s_fn_uiReports([&] { spIntersection->fnSetType(3, 1, 2, 0); }), 1u);
    EXPECT_EQ(spIntersection->m_eType, 3);

    // Known values go in before the loop below; 2 and 5 read back after it, and road 0's list
    // still empty, show that no bad index reached a neighbouring road.
    spIntersection->fnSetRoadType(0, 2);
    spIntersection->fnSetRoadType(1, 5);
    const std::vector<EdgePair> vecPairs = {{NiPoint3(0, 1, 0), NiPoint3(0, -1, 0)}};
    spIntersection->fnSetCrossSections(1, vecPairs);
    // Road indices outside 0..1 are reported; nothing is written and nothing is read.
    for (i32x iRoad : {2, -1, 1000000})
    {
        EXPECT_EQ(s_fn_uiReports([&] { spIntersection->fnSetRoadType(iRoad, 9); }), 1u) << iRoad;
        EXPECT_EQ(s_fn_uiReports([&] { spIntersection->fnSetCrossSections(iRoad, vecPairs); }), 1u) << iRoad;
        // The getters run outside the report count: just their fallback is checked, 0 for the road
        // type and the node ID and an empty list for the cross sections.
        EXPECT_EQ(spIntersection->fnGetRoadType(iRoad), 0);
        EXPECT_EQ(spIntersection->fnGetNodeID(iRoad), 0);
        EXPECT_TRUE(spIntersection->fnGetCrossSections(iRoad).empty());
    }
    EXPECT_EQ(spIntersection->fnGetRoadType(0), 2);
    EXPECT_EQ(spIntersection->fnGetRoadType(1), 5);
    ASSERT_EQ(spIntersection->fnGetCrossSections(1).size(), 1u);
    EXPECT_EQ(spIntersection->fnGetCrossSections(1)[0].m_kRight, NiPoint3(0, -1, 0));
    EXPECT_TRUE(spIntersection->fnGetCrossSections(0).empty());

    spIntersection->fnSetCornerFlags(true, false, false, true);
    bool b0, b1, b2, b3;
    spIntersection->fnGetCornerFlags(&b0, &b1, &b2, &b3);
    EXPECT_TRUE(b0 && !b1 && !b2 && b3);
}

TEST_F(RoadItemTest, ANodeIsRegisteredUntilDestroyed)
{
    RoadNodePtr spNode = new RoadNode();
    EXPECT_EQ(spNode->fnGetID(), 0u);
    EXPECT_EQ(spNode->m_oCityName, "");
    EXPECT_GE(spNode->m_oCityMap.capacity(), 255u);
    spNode->fnRegister(8);
    EXPECT_EQ(RoadNode::s_fn_Find(8), spNode.GetRaw());
    EXPECT_EQ(RoadNode::s_fn_Find(9), nullptr);
    // The count is read after the failed lookup of 9, so it also shows that a miss leaves no entry
    // in this map.
    EXPECT_EQ(RoadNode::s_fn_roGetIDManager().fnGetMap().size(), 1u);
    spNode = nullptr;
    EXPECT_EQ(RoadNode::s_fn_Find(8), nullptr);
}

TEST_F(RoadItemTest, ClonesTakeFreshIDs)
{
    // The fresh ID is one above the highest registered, not one above the source's: with 40 and 12
    // present the clone gets 41, not 13.
    RoadNodePtr spHighest = new RoadNode();
    spHighest->fnRegister(40);
    RoadNodePtr spSource = new RoadNode();
    spSource->fnRegister(12);
    spSource->m_kPosition = NiPoint3(3, 4, 5);
    spSource->m_iWaypointID = 6;
    spSource->m_iCitySize = 2;
    spSource->m_a4_iCornerBuilding[3] = 2;
    spSource->m_oCityName = "Vire";
    spSource->m_iCityMapInstance = 3;

    RoadNode::tdIDMap mapIDs;
    RoadNodePtr spFirst = spSource->fnClone(mapIDs);
    EXPECT_EQ(spFirst->fnGetID(), 41u);
    EXPECT_EQ(mapIDs, (RoadNode::tdIDMap{{12, 41}}));
    // The first clone still holds 41, so the next is 42. The map goes from source ID to clone ID
    // and keeps the latest, so the entry for 12 is overwritten.
    RoadNodePtr spSecond = spSource->fnClone(mapIDs);
    EXPECT_EQ(spSecond->fnGetID(), 42u);
    EXPECT_EQ(mapIDs[12], 42);
    EXPECT_EQ(spSecond->m_kPosition, NiPoint3(3, 4, 5));
    EXPECT_EQ(spSecond->m_iWaypointID, 6);
    EXPECT_EQ(spSecond->m_iCitySize, 2);
    EXPECT_EQ(spSecond->m_a4_iCornerBuilding[3], 2);
    EXPECT_EQ(spSecond->m_oCityName, "Vire");
    EXPECT_EQ(spSecond->m_iCityMapInstance, 3);
    EXPECT_EQ(RoadNode::s_fn_Find(42), spSecond.GetRaw());

    // An unregistered source, ID 0, gives an unregistered copy and puts no entry under 0 in the
    // map.
    RoadNodePtr spLoose = new RoadNode();
    RoadNode::tdIDMap mapNone;
    RoadNodePtr spLooseCopy = spLoose->fnClone(mapNone);
    EXPECT_EQ(spLooseCopy->fnGetID(), 0u);
    EXPECT_TRUE(mapNone.empty());
}

TEST_F(RoadItemTest, TheCrossingLinkIsCheckedAndStored)
{
    RoadNodePtr spOther = new RoadNode();
    spOther->fnRegister(5);
    RoadNodePtr spNode = new RoadNode();
    EXPECT_EQ(s_fn_uiReports([&] { spNode->fnSetIntersectingNode(5); }), 0u);
    EXPECT_EQ(spNode->fnGetIntersectingNode(), 5);
    // The link is stored as an ID, not a pointer, so 77 is kept though no such node exists; the
    // check only reports it. 0 passes without a report.
    EXPECT_EQ(s_fn_uiReports([&] { spNode->fnSetIntersectingNode(77); }), 1u);
    EXPECT_EQ(spNode->fnGetIntersectingNode(), 77);
    EXPECT_EQ(s_fn_uiReports([&] { spNode->fnSetIntersectingNode(0); }), 0u);
    EXPECT_EQ(RoadNode::s_fn_Find(77), nullptr);
}

TEST_F(RoadItemTest, VariantSuffixes)
{
    struct SCase
    {
        i32x m_iKind;
        const char *m_szSuffix;
        ui32x m_uiReports;
    };
    // Kinds 0, 3 and -1 all give an empty string; the report count is what tells the valid 0 from
    // the two out of range.
    const SCase a_oCases[] = {{0, "", 0}, {1, "_primaire", 0}, {2, "_secondaire", 0}, {3, "", 1}, {-1, "", 1}};
    for (const SCase &roCase : a_oCases)
    {
        const char *sz = nullptr;
        EXPECT_EQ(s_fn_uiReports([&] { sz = RoadNode::s_fn_GetVariantSuffix(roCase.m_iKind); }), roCase.m_uiReports);
        EXPECT_STREQ(sz, roCase.m_szSuffix) << roCase.m_iKind;
    }
}
