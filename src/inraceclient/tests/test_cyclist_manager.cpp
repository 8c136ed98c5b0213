// The cyclist manager's groups and levels of detail, the teams and the sprint list.
#include "IRC_TestSupport.h"
#include "engine/main/NiNode.h"
#include <cfloat>

using namespace IRC_Test;

namespace
{
// Builds small fields of riders by hand and checks what the cyclist manager, the teams and the
// sprints derive from them. Field creates riders in a manager, spreads them over teams and links
// them in road order; Teams then lends those teams to m_fn_vBuildGroups, and Names turns the
// resulting groups into strings to compare. The fixture owns the teams while the managers are
// locals of the tests, so a test that builds several fields empties m_vecTeams before each one.
class CyclistManager : public IRC_Test::CTest
{
protected:
    // Riders at the given positions, linked in that (road) order, in one team each of nine.
    void Field(IRC2_CCyclistManager &_roManager, const std::vector<f32x> &_rvecPositions)
    {
        // Rider 0 opens a team, so back() is valid from the first pass on. Forty riders fill four
        // teams of nine and leave four in a fifth.
        for (size_t i = 0; i < _rvecPositions.size(); ++i)
        {
            IRC2_CCyclist *poCyclist = _roManager.m_fn_vAddCyclist(0, i32x(i) + 1, i32x(i));
            poCyclist->m_fPosition = _rvecPositions[i];
            if (i % 9 == 0)
                m_vecTeams.push_back(std::make_unique<IRC2_CTeam>(i32x(i / 9) + 1));
            m_vecTeams.back()->m_fn_vAddCyclist(poCyclist);
        }
        // Linking needs a second pass because a rider points at the one behind it, which must
        // already exist. Nothing sorts here, so positions have to be given front to back. The two
        // ends take what m_fn_poGetCyclist gives for -1 and for the rider count.
        for (size_t i = 0; i < _rvecPositions.size(); ++i)
        {
            IRC2_CCyclist *poCyclist = _roManager.m_fn_poGetCyclist(i32x(i));
            poCyclist->m_poPreviousInRoadOrder = _roManager.m_fn_poGetCyclist(i32x(i) - 1);
            poCyclist->m_poNextInRoadOrder = _roManager.m_fn_poGetCyclist(i32x(i) + 1);
        }
        _roManager.m_poFirstInRoadOrder = _roManager.m_fn_poGetCyclist(0);
    }
    std::vector<IRC2_CTeam *> Teams() const
    {
        std::vector<IRC2_CTeam *> vecTeams;
        for (const auto &rpoTeam : m_vecTeams)
            vecTeams.push_back(rpoTeam.get());
        return vecTeams;
    }
    static std::vector<std::string> Names(IRC2_CCyclistManager &_roManager)
    {
        std::vector<std::string> vecNames;
        for (i32x i = 0; i < _roManager.m_fn_iGetNumGroups(); ++i)
            vecNames.push_back(_roManager.m_fn_poGetGroup(i)->m_oName + ":" +
                               std::to_string(_roManager.m_fn_poGetGroup(i)->m_vecCyclists.size()));
        return vecNames;
    }
    std::vector<std::unique_ptr<IRC2_CTeam>> m_vecTeams;
};

std::vector<f32x> fn_vecSpaced(i32x _iCount, f32x _fFrom, f32x _fGap)
{
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < _iCount; ++i)
        vecPositions.push_back(_fFrom - _fGap * f32x(i));
    return vecPositions;
}
} // namespace

// The limit holds between neighbours, not from the head of the group: in the first case the last
// rider is 20 m behind the first, yet all three stay together.
TEST_F(CyclistManager, GapsOfMoreThanTenMetresSplitTheGroups)
{
    const struct
    {
        const char *m_szCase;
        std::vector<f32x> m_vecPositions;
        std::vector<std::string> m_vecNames;
    } a_oCases[] = {
        {"10 m apart", {100.0f, 90.0f, 80.0f}, {"E1:3"}},
        {"10.01 m apart", {100.0f, 89.99f, 79.98f}, {"E1:1", "E2:1", "E3:1"}},
        {"one rider", {50.0f}, {"E1:1"}},
    };
    for (const auto &roCase : a_oCases)
    {
        IRC2_CCyclistManager oManager;
        m_vecTeams.clear();
        Field(oManager, roCase.m_vecPositions);
        oManager.m_fn_vBuildGroups(Teams());
        EXPECT_EQ(Names(oManager), roCase.m_vecNames) << roCase.m_szCase;
    }
    // No first rider: no group.
    IRC2_CCyclistManager oEmpty;
    oEmpty.m_fn_vBuildGroups({});
    EXPECT_EQ(oEmpty.m_fn_iGetNumGroups(), 0);
}

// Thirty-nine riders are too few for the name P. Groups ahead of the peloton count up with E and
// those behind it with A; without a peloton the names start at E1.
TEST_F(CyclistManager, TheFirstGroupOfFortyIsThePeloton)
{
    const struct
    {
        const char *m_szCase;
        std::vector<f32x> m_vecPositions;
        std::vector<std::string> m_vecNames;
    } a_oCases[] = {
        {"39 together", fn_vecSpaced(39, 1000.0f, 1.0f), {"E1:39"}},
        {"40 together", fn_vecSpaced(40, 1000.0f, 1.0f), {"P:40"}},
        {"one ahead of 40, one behind",
         [] {
             std::vector<f32x> v{2000.0f};
             for (f32x f : fn_vecSpaced(40, 1000.0f, 1.0f))
                 v.push_back(f);
             v.push_back(100.0f);
             return v;
         }(),
         {"E1:1", "P:40", "A1:1"}},
    };
    for (const auto &roCase : a_oCases)
    {
        IRC2_CCyclistManager oManager;
        m_vecTeams.clear();
        Field(oManager, roCase.m_vecPositions);
        oManager.m_fn_vBuildGroups(Teams());
        EXPECT_EQ(Names(oManager), roCase.m_vecNames) << roCase.m_szCase;
        // Every rider knows its group and its place in its team's road order.
        for (i32x i = 0; i < oManager.m_fn_iGetNumCyclists(); ++i)
            EXPECT_NE(oManager.m_fn_poGetCyclist(i)->m_poGroup, nullptr);
    }
    // Groups are reused: a later, smaller split keeps the same group objects.
    IRC2_CCyclistManager oManager;
    m_vecTeams.clear();
    // Gaps of 50 m give three groups of one, so index 1 exists. The second build runs on unchanged
    // positions and has to return the same pointer.
    Field(oManager, {100.0f, 50.0f, 0.0f});
    oManager.m_fn_vBuildGroups(Teams());
    IRC2_CGroup *poSecond = oManager.m_fn_poGetGroup(1);
    oManager.m_fn_vBuildGroups(Teams());
    EXPECT_EQ(oManager.m_fn_poGetGroup(1), poSecond);
    // The three riders share one team, and entry 2 holds the third rider's index. Outside the list
    // 0 comes back, which is also a valid rider index, so a caller must compare with the length
    // first.
    EXPECT_EQ(m_vecTeams[0]->m_fn_iGetRoadOrderLength(), 3);
    EXPECT_EQ(m_vecTeams[0]->m_fn_iGetRoadOrderEntry(2), 2);
    EXPECT_EQ(m_vecTeams[0]->m_fn_iGetRoadOrderEntry(3), 0);
    EXPECT_EQ(m_vecTeams[0]->m_fn_iGetRoadOrderEntry(-1), 0);
}

TEST_F(CyclistManager, ATeamStoresNineRidersAndClampsItsIndex)
{
    IRC2_CCyclistManager oManager;
    IRC2_CTeam oTeam(5);
    EXPECT_EQ(oTeam.m_oName, "NamePipoTeam");
    EXPECT_EQ(oTeam.m_oAbbreviation, "AbbrPipoTeam");
    EXPECT_EQ(oTeam.m_fn_poGetCyclist(0), nullptr);
    // The tenth rider gets its team pointer but no place: its index is -1 and the count stops at
    // nine. A set m_poTeam therefore does not mean that the team can return the rider.
    for (i32x i = 0; i < 10; ++i)
        oTeam.m_fn_vAddCyclist(oManager.m_fn_vAddCyclist(0, i + 1, i));
    IRC2_CCyclist *poTenth = oManager.m_fn_poGetCyclist(9);
    EXPECT_EQ(oTeam.m_fn_iGetNumCyclists(), 9);
    EXPECT_EQ(poTenth->m_poTeam, &oTeam);
    EXPECT_EQ(poTenth->m_fn_iGetIndexInTeam(), -1);
    EXPECT_EQ(oTeam.m_fn_poGetCyclist(12), oManager.m_fn_poGetCyclist(8));
    EXPECT_EQ(oTeam.m_fn_poGetCyclist(-3), oManager.m_fn_poGetCyclist(0));
    EXPECT_EQ(oManager.m_fn_poGetCyclist(8)->m_fn_iGetIndexInTeam(), 8);
}

TEST_F(CyclistManager, LevelsOfDetailAndDetailClassesFollowTheCameraDistance)
{
    NiNodePtr spNode = new NiNode();
    IRC2_CCyclistManager oManager;
    IRC2_CTeam oTeam(1);
    const f32x a3_fCamera[3] = {0.0f, 0.0f, 0.0f};
    // 31 riders at the same distance: exactly 30 get class 0.
    for (i32x i = 0; i < 31; ++i)
    {
        IRC2_CCyclist *poCyclist = oManager.m_fn_vAddCyclist(0, i + 1, i);
        // These riders join no team, so their index is set by hand; an index of -1 would be
        // reported, as the end of this test shows.
        poCyclist->m_iIndexInTeam = 0;
        poCyclist->m_poNode = spNode;
        poCyclist->m_a3_fWorldPosition[0] = 5.0f;
    }
    IRC2_CCyclist *poHidden = oManager.m_fn_vAddCyclist(0, 99, 31);
    oManager.m_fn_vComputeLODs(a3_fCamera);
    i32x a3_iClass[3] = {};
    // The rider without a node is left out of the count: its class 4 would index past the three
    // counters.
    for (i32x i = 0; i < 31; ++i)
        ++a3_iClass[oManager.m_fn_poGetCyclist(i)->m_iDetailClass];
    EXPECT_EQ(a3_iClass[0], 30);
    EXPECT_EQ(a3_iClass[1], 1);
    EXPECT_EQ(poHidden->m_iDetailClass, 4);
    EXPECT_EQ(poHidden->m_iLOD, 2147483647);

    // LOD indexes by distance with the distances (10, 20, 40).
    fn_vSetLODDistances(3, 10.0, 20.0, 40.0);
    EXPECT_EQ(fn_fGetLODDistance(3), FLT_MAX);
    const struct
    {
        f32x m_fDistance;
        i32x m_iLOD;
    } a_oCases[] = {{0.0f, 0}, {10.0f, 0}, {10.5f, 1}, {20.0f, 1}, {40.0f, 2}, {41.0f, 3}, {1e18f, 3}};
    for (const auto &roCase : a_oCases)
    {
        IRC2_CCyclist *poCyclist = oManager.m_fn_poGetCyclist(0);
        poCyclist->m_a3_fWorldPosition[0] = roCase.m_fDistance;
        oManager.m_fn_vComputeLODs(a3_fCamera);
        EXPECT_EQ(poCyclist->m_iLOD, roCase.m_iLOD) << roCase.m_fDistance;
    }
    // Beyond all five distances: LOD 5.
    fn_vSetLODDistances(5, 1.0, 2.0, 3.0, 4.0, 5.0);
    oManager.m_fn_poGetCyclist(0)->m_a3_fWorldPosition[0] = 6.0f;
    oManager.m_fn_vComputeLODs(a3_fCamera);
    EXPECT_EQ(oManager.m_fn_poGetCyclist(0)->m_iLOD, 5);
    // The distances live outside the manager and outlast this test, so the five tiny ones must not
    // stay set.
    fn_vSetLODDistances(4, 10.0, 20.0, 40.0, 75.0);

    // A rider outside its team's indexes is reported and still placed.
    const ui32x uiReports = fn_uiReports();
    oManager.m_fn_poGetCyclist(1)->m_iIndexInTeam = -1;
    oManager.m_fn_vComputeLODs(a3_fCamera);
    EXPECT_GT(fn_uiReports(), uiReports);
    for (i32x i = 0; i < 31; ++i)
        oManager.m_fn_poGetCyclist(i)->m_poNode = nullptr;
}

TEST_F(CyclistManager, SprintZonesDependOnKindPlaceAndRuleType)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, roStage.m_iKey, 5.0f);
    // Kinds 6 and 17 get 150 whatever the other values. Of the rest only kind 8 as the last sprint
    // gets a zone. Rules 0 and 3 give 300 even at a stage value of 5; rules 1 and 4 give 100 at 5
    // but 300 at the larger values. Rule 2 shows the limit: 10.9 gives 100, 11.0 gives 200.
    const struct
    {
        i32x m_iKind, m_bLast, m_iRule;
        f32x m_fGap;
        f32x m_fZone;
    } a_oCases[] = {
        {6, 0, 0, 5.0f, 150.0f},  {17, 1, 2, 5.0f, 150.0f}, {6, 1, 4, 20.0f, 150.0f}, {8, 0, 0, 5.0f, 0.0f},
        {1, 1, 0, 5.0f, 0.0f},    {5, 1, 2, 5.0f, 0.0f},    {8, 1, 0, 5.0f, 300.0f},  {8, 1, 3, 5.0f, 300.0f},
        {8, 1, 1, 5.0f, 100.0f},  {8, 1, 4, 5.0f, 100.0f},  {8, 1, 1, 11.0f, 300.0f}, {8, 1, 4, 20.0f, 300.0f},
        {8, 1, 2, 10.9f, 100.0f}, {8, 1, 2, 11.0f, 200.0f},
    };
    for (const auto &roCase : a_oCases)
    {
        DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, roStage.m_iKey, roCase.m_fGap);
        IRC2_CSprint oSprint;
        oSprint.m_iKind = roCase.m_iKind;
        oSprint.m_fn_vComputeZoneLength(roCase.m_bLast, roCase.m_iRule, roStage.m_iKey);
        EXPECT_EQ(oSprint.m_fZoneLength, roCase.m_fZone)
            << "kind " << roCase.m_iKind << " last " << roCase.m_bLast << " rule " << roCase.m_iRule << " gap " << roCase.m_fGap;
    }
    // An unknown rule type is reported and leaves the zone as it was; a stage key naming no row
    // reads the stage value as 0.
    IRC2_CSprint oSprint;
    oSprint.m_iKind = 8;
    // No rule yields 42, so finding it afterwards proves that nothing was written.
    oSprint.m_fZoneLength = 42.0f;
    const ui32x uiReports = fn_uiReports();
    oSprint.m_fn_vComputeZoneLength(1, 7, roStage.m_iKey);
    EXPECT_EQ(oSprint.m_fZoneLength, 42.0f);
    EXPECT_GT(fn_uiReports(), uiReports);
    // Rule 2 with a stage value of 0 is below 11, hence 100.
    oSprint.m_fn_vComputeZoneLength(1, 2, 999999);
    EXPECT_EQ(oSprint.m_fZoneLength, 100.0f);
}

TEST_F(CyclistManager, TheSprintListHoldsFifteenSprints)
{
    IRC2_CSprintManager oSprints;
    oSprints.m_fn_vSetNumSprints(3);
    oSprints.m_fn_vSetSprint(2, 500.0f, 9);
    EXPECT_EQ(oSprints.m_fn_poGetSprint(2)->m_fPosition, 500.0f);
    EXPECT_EQ(oSprints.m_fn_poGetSprint(2)->m_iKind, 9);
    const ui32x uiReports = fn_uiReports();
    // The list has room for fifteen, but an index is checked against the number set, here 3, so
    // index 3 is already outside.
    EXPECT_EQ(oSprints.m_fn_poGetSprint(3), nullptr);
    EXPECT_EQ(oSprints.m_fn_poGetSprint(-1), nullptr);
    oSprints.m_fn_vSetSprint(7, 1.0f, 1); // out of the list: nothing written
    oSprints.m_fn_vSetNumSprints(16);
    EXPECT_EQ(oSprints.m_fn_iGetNumSprints(), 15);
    // The count of reports only grows, so it is compared with the value taken before the
    // out-of-range calls.
    EXPECT_GE(fn_uiReports(), uiReports + 3);
    oSprints.m_fn_vClear();
    EXPECT_EQ(oSprints.m_fn_iGetNumSprints(), 0);
}
