// Waypoints: lookups through their ID map and cloning with the map of old to new IDs.
#include "stagebuilder/Waypoint.h"
#include <gtest/gtest.h>

namespace
{
// The ID map is static and outlives each test, so it is emptied before and after; leftover entries
// would change the free IDs and the lookups of the next test.
class Waypoints : public testing::Test
{
protected:
    void SetUp() override { CWaypoint::m_oIDManager.fnGetMap().clear(); }
    void TearDown() override { CWaypoint::m_oIDManager.fnGetMap().clear(); }

    static CWaypointPtr fn_spMake(ui32x _ID, const NiPoint3 &_rkPosition = NiPoint3(1, 2, 0))
    {
        CWaypointPtr spWaypoint = new CWaypoint();
        spWaypoint->fnSetPosition(_rkPosition);
        // ID 0 stands for unregistered, so such a waypoint stays out of the map.
        if (_ID)
            spWaypoint->fnRegister(_ID);
        return spWaypoint;
    }
};
} // namespace

TEST_F(Waypoints, StartUnregisteredAndNoCheckpoint)
{
    CWaypointPtr spWaypoint = new CWaypoint();
    EXPECT_EQ(spWaypoint->m_ID, 0u);
    EXPECT_FALSE(spWaypoint->fnIsCheckpoint());
    EXPECT_EQ(spWaypoint->fnGetPosition(), NiPoint3(0, 0, 0));
    spWaypoint->fnSetCheckpoint(true);
    EXPECT_TRUE(spWaypoint->fnIsCheckpoint());
}

TEST_F(Waypoints, FindGivesTheRegisteredWaypointOrNull)
{
    CWaypointPtr spThree = fn_spMake(3);
    EXPECT_EQ(CWaypoint::s_fn_Find(3), spThree.GetRaw());
    EXPECT_EQ(CWaypoint::s_fn_Find(4), nullptr);
    // Only 3 is registered and 4 was merely looked up, yet 5 is expected, so this value depends on
    // the lookups before it.
    EXPECT_EQ(CWaypoint::m_oIDManager.s_fn_iGetFreeID(), 5u);
}

TEST_F(Waypoints, CloningARegisteredWaypointTakesTheNextFreeID)
{
    CWaypointPtr a_spRegistered[7];
    for (ui32x ID = 1; ID <= 7; ++ID)
        a_spRegistered[ID - 1] = fn_spMake(ID, NiPoint3((f32x)ID, 10, 0));
    a_spRegistered[4]->fnSetCheckpoint(true);
    std::map<ui32x, ui32x> mapIDs;
    CWaypointPtr spCopy = a_spRegistered[4]->fnClone(mapIDs);
    EXPECT_EQ(spCopy->m_ID, 8u);
    // The caller's map receives old ID to new ID, here 5 to 8, the first ID after the seven taken.
    EXPECT_EQ(mapIDs, (std::map<ui32x, ui32x>{{5, 8}}));
    EXPECT_EQ(spCopy->fnGetPosition(), NiPoint3(5, 10, 0));
    EXPECT_TRUE(spCopy->fnIsCheckpoint());
    EXPECT_EQ(CWaypoint::s_fn_Find(8), spCopy.GetRaw());
    EXPECT_EQ(CWaypoint::s_fn_Find(5), a_spRegistered[4].GetRaw());
}

TEST_F(Waypoints, CloningAnUnregisteredWaypointLeavesTheMapsAlone)
{
    CWaypointPtr spLoose = fn_spMake(0, NiPoint3(4, 5, 0));
    // The entry put in beforehand would reveal a clone that clears the map as well as one that
    // adds to it.
    std::map<ui32x, ui32x> mapIDs{{1, 2}};
    CWaypointPtr spCopy = spLoose->fnClone(mapIDs);
    EXPECT_EQ(spCopy->m_ID, 0u);
    EXPECT_EQ(spCopy->fnGetPosition(), NiPoint3(4, 5, 0));
    EXPECT_EQ(mapIDs, (std::map<ui32x, ui32x>{{1, 2}}));
    EXPECT_TRUE(CWaypoint::m_oIDManager.fnGetMap().empty());
}

TEST_F(Waypoints, ReleasingTheLastReferenceLeavesTheMap)
{
    CWaypointPtr spWaypoint = fn_spMake(6);
    CWaypointPtr spSuccessor = fn_spMake(0);
    // The second waypoint takes over ID 6 while the first is still alive, so the entry now points
    // to the successor.
    spSuccessor->fnRegister(6);
    // Dropping the last reference destroys the first waypoint, which may not remove an entry that
    // has passed to another.
    spWaypoint = nullptr;
    EXPECT_EQ(CWaypoint::s_fn_Find(6), spSuccessor.GetRaw());
    // The map does not keep a waypoint alive: this releases the successor, and its own entry goes
    // with it.
    spSuccessor = nullptr;
    EXPECT_TRUE(CWaypoint::m_oIDManager.fnGetMap().empty());
}
