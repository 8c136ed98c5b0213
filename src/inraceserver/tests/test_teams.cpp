// Teams in race and their strategic groups: valid teams, sorted riders, the random order, the
// rank bounds, the capacities; locks, the leader-type tests and the formation of the groups.
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_Team.h"
#include "IRS_TestSupport.h"
#include "RaceFrameSupport.h"
#include <climits>
#include <memory>
#include <set>
#include <vector>

using namespace IRS_Test;

namespace
{
// Riders owned by the test.
struct CRiders
{
    // Each rider is allocated on his own, so the pointer returned stays good when the vector
    // grows. The teams and lists in these tests hold such plain pointers, so the CRiders object
    // has to outlive their use.
    IRS2_CNormalCyclist *Add(i32x _iId, f32x _fPosition = 0.0f)
    {
        m_vecRiders.push_back(std::make_unique<IRS2_CNormalCyclist>());
        IRS2_CNormalCyclist *poRider = m_vecRiders.back().get();
        poRider->m_iIdCyclist = _iId;
        poRider->m_fSplinePosition = _fPosition;
        return poRider;
    }
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> m_vecRiders;
};

// A road group over a buffer of its own.
struct CRoadGroup : public IRS2_CCyclistList
{
    // Attached in the body because the base is built before the buffer member exists. The list
    // works on storage inside the same object, so the object should not be copied or moved while
    // in use.
    CRoadGroup() { m_fn_vAttachBuffer(m_a200_poBuffer, MAX_MANAGED_CYCLISTS); }
    IRS2_CAbstractCyclist *m_a200_poBuffer[MAX_MANAGED_CYCLISTS];
};

// The leader-type tables are static and shared by all strategic groups. They are reset before each
// test and again after it, so that a window or threshold set in one test does not decide the
// formation in the next.
class TeamTest : public CTest
{
protected:
    void SetUp() override
    {
        CTest::SetUp();
        IRS2_CStrategicGroup::s_fn_vInitLeaderTypes();
    }
    void TearDown() override { IRS2_CStrategicGroup::s_fn_vInitLeaderTypes(); }
};
} // namespace

// ---- Teams ----

TEST_F(TeamTest, OnlyTeamsWithRidersAreValid)
{
    CRiders oRiders;
    IRS2_CTeamManager oManager;
    // The count of 25 is the number of slots, before any team is taken.
    EXPECT_EQ(oManager.m_fn_iGetNumTeam(), 25);
    IRS2_CTeam *poA = oManager.m_fn_poTakeNextTeam("A");
    IRS2_CTeam *poEmpty = oManager.m_fn_poTakeNextTeam("Empty");
    IRS2_CTeam *poC = oManager.m_fn_poTakeNextTeam("C");
    EXPECT_TRUE(poA->m_fn_bAddCyclist(oRiders.Add(1)));
    EXPECT_TRUE(poC->m_fn_bAddCyclist(oRiders.Add(2)));
    // The valid teams are worked out by this call, so it comes after the riders have joined. A
    // team that is still empty at this point gets index -1.
    oManager.m_fn_vBuildValidTeams();
    EXPECT_EQ(oManager.m_fn_iGetNumValidTeam(), 2);
    EXPECT_EQ(oManager.m_fn_poGetValidTeam(0), poA);
    EXPECT_EQ(oManager.m_fn_poGetValidTeam(1), poC);
    EXPECT_EQ(oManager.m_fn_poGetValidTeam(2), nullptr);
    EXPECT_EQ(poA->m_fn_iGetValidIndex(), 0);
    EXPECT_EQ(poEmpty->m_fn_iGetValidIndex(), -1);
    // Valid indices are packed: C was taken third but comes second among the teams with riders.
    EXPECT_EQ(poC->m_fn_iGetValidIndex(), 1);
    EXPECT_EQ(oRiders.m_vecRiders[0]->m_poTeam, poA);
    EXPECT_EQ(poC->m_fn_roGetName(), "C");
}

TEST_F(TeamTest, SortedRidersFollowTheSortAndTheFirstIsTheBestPlaced)
{
    CRiders oRiders;
    IRS2_CTeamManager oManager;
    IRS2_CTeam *a3_poTeam[3] = {oManager.m_fn_poTakeNextTeam("A"), oManager.m_fn_poTakeNextTeam("B"),
                                oManager.m_fn_poTakeNextTeam("C")};
    // Twelve riders, team i % 3, scattered along the route.
    std::vector<IRS2_CAbstractCyclist *> vecSorted;
    for (i32x i = 0; i < 12; ++i)
    {
        // 37 leaves 1 when divided by 12, so rider i stands at 10 x i m: for rider 5, 185 % 12 = 5
        // gives 50 m. No two riders share a position, and the order of adding is the reverse of
        // the sorted one.
        IRS2_CNormalCyclist *poRider = oRiders.Add(i, f32x((i * 37) % 12) * 10.0f);
        a3_poTeam[i % 3]->m_fn_bAddCyclist(poRider);
        vecSorted.push_back(poRider);
    }
    oManager.m_fn_vBuildValidTeams();
    std::stable_sort(vecSorted.begin(), vecSorted.end(), [](IRS2_CAbstractCyclist *_poA, IRS2_CAbstractCyclist *_poB) {
        return _poA->m_fSplinePosition > _poB->m_fSplinePosition;
    });
    // The manager deals the sorted riders out to their teams, keeping the order. Team A holds
    // riders 0, 3, 6 and 9, so its sorted list has to begin with rider 9 at 90 m.
    oManager.m_fn_vSetSortedCyclists(vecSorted.data(), i32x(vecSorted.size()));
    for (IRS2_CTeam *poTeam : a3_poTeam)
    {
        // The starting values lie outside the positions used, so the first rider sets fBest and
        // passes the comparison with fPrevious.
        f32x fBest = -1.0f, fPrevious = 1e9f;
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
            fBest = std::max(fBest, poTeam->m_fn_poGetCyclist(i)->m_fSplinePosition);
        EXPECT_EQ(poTeam->m_fn_poGetSortedCyclist(0)->m_fSplinePosition, fBest) << poTeam->m_fn_roGetName();
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poSorted = poTeam->m_fn_poGetSortedCyclist(i);
            ASSERT_NE(poSorted, nullptr);
            EXPECT_EQ(poSorted->m_poTeam, poTeam);
            EXPECT_LE(poSorted->m_fSplinePosition, fPrevious);
            fPrevious = poSorted->m_fSplinePosition;
        }
    }
    // A rider whose team is not a valid one is reported and skipped.
    IRS2_CTeam oStray;
    IRS2_CNormalCyclist *poStray = oRiders.Add(99);
    oStray.m_fn_bAddCyclist(poStray);
    const ui32x uiBefore = fn_uiReports();
    // The stray's team was never taken from the manager, so it has no place among the valid ones.
    // Exactly one report is expected for one such rider.
    oManager.m_fn_vSetSortedCyclists(reinterpret_cast<IRS2_CAbstractCyclist *const *>(&poStray), 1);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
}

TEST_F(TeamTest, ARiderWhoseTeamIsNotTheValidOneOfItsIndexIsSkipped)
{
    CRiders oRiders;
    IRS2_CTeamManager oManager;
    IRS2_CTeam *poA = oManager.m_fn_poTakeNextTeam("A"), *poB = oManager.m_fn_poTakeNextTeam("B");
    IRS2_CNormalCyclist *poFirstA = oRiders.Add(1), *poFirstB = oRiders.Add(2);
    poA->m_fn_bAddCyclist(poFirstA);
    poB->m_fn_bAddCyclist(poFirstB);
    oManager.m_fn_vBuildValidTeams();
    // A team outside the manager claiming each index in turn: none of them is his.
    IRS2_CTeam oStray;
    IRS2_CNormalCyclist *poStray = oRiders.Add(99);
    oStray.m_fn_bAddCyclist(poStray);
    // The indices cover none (-1), the two slots owned by A and B, the first unused slot (2), the
    // last slot (24), and two beyond the end (25, 1000). An index within range is not enough: the
    // valid team at that index must also be the rider's own.
    for (i32x iIndex : {-1, 0, 1, 2, 24, 25, 1000})
    {
        oStray.m_iValidIndex = iIndex;
        // The stray comes first, so if he were taken under index 0 or 1 he would hold the first
        // sorted place of A or B. The two riders behind him show that skipping one does not stop
        // the rest.
        IRS2_CAbstractCyclist *a3_poSorted[3] = {poStray, poFirstB, poFirstA};
        const ui32x uiBefore = fn_uiReports();
        oManager.m_fn_vSetSortedCyclists(a3_poSorted, 3);
        EXPECT_EQ(fn_uiReports(), uiBefore + 1) << iIndex;
        EXPECT_EQ(poA->m_fn_poGetSortedCyclist(0), poFirstA) << iIndex;
        EXPECT_EQ(poB->m_fn_poGetSortedCyclist(0), poFirstB) << iIndex;
        // An empty second place also shows that each call starts the sorted lists anew; over seven
        // passes an appending call would have filled it.
        EXPECT_EQ(poA->m_fn_poGetSortedCyclist(1), nullptr) << iIndex;
        EXPECT_EQ(poB->m_fn_poGetSortedCyclist(1), nullptr) << iIndex;
        EXPECT_EQ(oStray.m_fn_poGetSortedCyclist(0), nullptr) << iIndex;
    }
}

TEST_F(TeamTest, ShuffleKeepsSmallFieldsInOrderAndDrawsAPermutation)
{
    for (i32x iTeams : {0, 1, 2, 5, 25})
        for (ui32x uiSeed : {1u, 7u, 2005u})
        {
            // Seeded before the draw, so that each combination of field size and seed repeats from
            // run to run.
            fn_vSeedGenerator(uiSeed);
            CRiders oRiders;
            IRS2_CTeamManager oManager;
            for (i32x i = 0; i < iTeams; ++i)
                oManager.m_fn_poTakeNextTeam("T")->m_fn_bAddCyclist(oRiders.Add(i));
            oManager.m_fn_vBuildValidTeams();
            oManager.m_fn_vShuffleTeams();
            std::set<IRS2_CTeam *> setSeen;
            for (i32x i = 0; i < iTeams; ++i)
                setSeen.insert(oManager.m_fn_poGetShuffledTeam(i));
            // As many different teams as places, with none null, means that each valid team is
            // drawn exactly once.
            EXPECT_EQ(i32x(setSeen.size()), iTeams);
            EXPECT_EQ(setSeen.count(nullptr), 0u);
            EXPECT_EQ(oManager.m_fn_poGetShuffledTeam(iTeams), nullptr);
            // Fields of up to two teams keep the order of the valid teams whatever the seed.
            if (iTeams <= 2)
            {
                for (i32x i = 0; i < iTeams; ++i)
                    EXPECT_EQ(oManager.m_fn_poGetShuffledTeam(i), oManager.m_fn_poGetValidTeam(i)) << iTeams << " " << uiSeed;
            }
        }
    // The same seed gives the same order.
    std::vector<IRS2_CTeam *> a2_vecOrder[2];
    for (auto &rvecOrder : a2_vecOrder)
    {
        fn_vSeedGenerator(42u);
        CRiders oRiders;
        // One manager serves both passes because the orders are compared as team pointers. Two
        // separate managers would hold their teams at different addresses, and equal orders would
        // look different.
        static IRS2_CTeamManager s_oManager;
        // The manager still holds the teams of the previous pass, whose riders were destroyed with
        // that pass. The reset drops them before new ones are added.
        s_oManager.m_fn_vReset();
        for (i32x i = 0; i < 8; ++i)
            s_oManager.m_fn_poTakeNextTeam("T")->m_fn_bAddCyclist(oRiders.Add(i));
        s_oManager.m_fn_vBuildValidTeams();
        s_oManager.m_fn_vShuffleTeams();
        for (i32x i = 0; i < 8; ++i)
            rvecOrder.push_back(s_oManager.m_fn_poGetShuffledTeam(i));
    }
    EXPECT_EQ(a2_vecOrder[0], a2_vecOrder[1]);
}

TEST_F(TeamTest, BestAndWorstRanksByColumn)
{
    CRiders oRiders;
    IRS2_CTeam oTeam;
    for (i32x i = 0; i < eRatingType_Number; ++i)
    {
        // Without riders the bounds lie at opposite extremes, so that the first rider's rank
        // replaces both. The worst rank starts at -2147483647, which is one above INT_MIN.
        EXPECT_EQ(oTeam.m_fn_iGetBestRank(i), INT_MAX);
        EXPECT_EQ(oTeam.m_fn_iGetWorstRank(i), -2147483647);
    }
    IRS2_CNormalCyclist *poFirst = oRiders.Add(1);
    const i32x a6_iFirst[6] = {4, 0, 17, 3, 9, 0};
    // The ranks are in place before the rider joins, so the expected bounds hold whether the team
    // reads them on joining or later.
    std::copy(std::begin(a6_iFirst), std::end(a6_iFirst), poFirst->m_a6_iRatingRank);
    oTeam.m_fn_bAddCyclist(poFirst);
    for (i32x i = 0; i < eRatingType_Number; ++i)
    {
        EXPECT_EQ(oTeam.m_fn_iGetBestRank(i), a6_iFirst[i]);
        EXPECT_EQ(oTeam.m_fn_iGetWorstRank(i), a6_iFirst[i]);
    }
    IRS2_CNormalCyclist *poSecond = oRiders.Add(2);
    const i32x a6_iSecond[6] = {2, 5, 20, 3, 1, 0};
    std::copy(std::begin(a6_iSecond), std::end(a6_iSecond), poSecond->m_a6_iRatingRank);
    oTeam.m_fn_bAddCyclist(poSecond);
    for (i32x i = 0; i < eRatingType_Number; ++i)
    {
        // Column 0 holds 4 and 2, giving best 2 and worst 4. Column 1 holds 0 and 5, giving best
        // 0: a rank of zero counts like any other and is not taken as missing.
        EXPECT_EQ(oTeam.m_fn_iGetBestRank(i), std::min(a6_iFirst[i], a6_iSecond[i]));
        EXPECT_EQ(oTeam.m_fn_iGetWorstRank(i), std::max(a6_iFirst[i], a6_iSecond[i]));
    }
    oTeam.m_fn_vReset();
    EXPECT_EQ(oTeam.m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(oTeam.m_fn_iGetBestRank(0), INT_MAX);
    // Index 6 lies past the six columns and answers like an empty team.
    EXPECT_EQ(oTeam.m_fn_iGetBestRank(6), INT_MAX);
}

TEST_F(TeamTest, AnEleventhRiderAndATwentySixthTeamAreRefused)
{
    CRiders oRiders;
    IRS2_CTeamManager oManager;
    IRS2_CTeam *poTeam = oManager.m_fn_poTakeNextTeam("Full");
    for (i32x i = 0; i < 10; ++i)
        EXPECT_TRUE(poTeam->m_fn_bAddCyclist(oRiders.Add(i)));
    IRS2_CNormalCyclist *poEleventh = oRiders.Add(10);
    // A refused rider is left untouched: the team keeps its ten and the rider gets no team
    // pointer.
    EXPECT_FALSE(poTeam->m_fn_bAddCyclist(poEleventh));
    EXPECT_EQ(poTeam->m_fn_iGetNumCyclists(), 10);
    EXPECT_EQ(poEleventh->m_poTeam, nullptr);
    // With "Full" already taken, these 24 make up the 25 slots, so the next request returns null.
    for (i32x i = 1; i < 25; ++i)
        EXPECT_NE(oManager.m_fn_poTakeNextTeam("T"), nullptr);
    EXPECT_EQ(oManager.m_fn_poTakeNextTeam("26th"), nullptr);
    EXPECT_EQ(oManager.m_fn_poGetTeam(25), nullptr);
    EXPECT_EQ(oManager.m_fn_poGetTeam(-1), nullptr);
    EXPECT_EQ(poTeam->m_fn_poGetCyclist(10), nullptr);
    EXPECT_EQ(poTeam->m_fn_poGetSortedCyclist(10), nullptr);
    // A team has nine strategic groups, at 0 to 8, so 9 is the first index past the end.
    EXPECT_EQ(poTeam->m_fn_poGetStrategicGroup(9), nullptr);
    // The shared list removes every occurrence and keeps the others in order.
    CRoadGroup oList;
    IRS2_CAbstractCyclist *a3_poRider[3] = {oRiders.Add(100), oRiders.Add(101), oRiders.Add(102)};
    // The list accepts the same rider twice. Removing the first rider from 100, 101, 100, 102 has
    // to leave 101, 102.
    for (IRS2_CAbstractCyclist *poRider : {a3_poRider[0], a3_poRider[1], a3_poRider[0], a3_poRider[2]})
        oList.m_fn_bAddCyclist(poRider);
    oList.m_fn_vRemoveCyclist(a3_poRider[0]);
    ASSERT_EQ(oList.m_fn_iGetNumCyclists(), 2);
    EXPECT_EQ(oList.m_fn_poGetCyclist(0), a3_poRider[1]);
    EXPECT_EQ(oList.m_fn_poGetCyclist(1), a3_poRider[2]);
}

// ---- Strategic groups ----

TEST_F(TeamTest, LocksAreCopiedToTheMembersAsTheyChange)
{
    CRiders oRiders;
    IRS2_CStrategicGroup oGroup;
    IRS2_CNormalCyclist *poLeader = oRiders.Add(1), *poMate = oRiders.Add(2);
    const ui32x uiBefore = fn_uiReports();
    EXPECT_FALSE(oGroup.m_fn_bAddTeammate(poMate)); // before the leader
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    oGroup.m_fn_vSetLeader(poLeader);
    // The leader cannot be his own team-mate. The one real team-mate is accepted right after, so
    // the refusal leaves the group usable.
    EXPECT_FALSE(oGroup.m_fn_bAddTeammate(poLeader));
    EXPECT_TRUE(oGroup.m_fn_bAddTeammate(poMate));
    EXPECT_EQ(poLeader->m_oStrategic.m_poGroup, &oGroup);
    EXPECT_EQ(poMate->m_oStrategic.m_poGroup, &oGroup);

    // The second argument forces the copy to the members. It is 0 here, yet both members change,
    // because the group's flag itself goes from off to on.
    oGroup.m_fn_vSetLock(3, 0);
    EXPECT_TRUE(oGroup.m_fn_bIsLocked());
    EXPECT_EQ(poLeader->m_oStrategic.m_bLocked, 1);
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 1);
    // A change of counter that leaves the flag alone copies nothing...
    poMate->m_oStrategic.m_bLocked = 0;
    // The counter goes from 3 to 2 and stays above zero. The member's word was cleared by hand
    // just before, so a copy would show as a 1.
    oGroup.m_fn_vDecreaseLock(1);
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 0);
    oGroup.m_fn_vSetLock(2, 0);
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 0);
    // ...unless forced.
    oGroup.m_fn_vSetLock(2, 1);
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 1);
    // From 2 to 0: the flag falls, and this change reaches the leader as well as the team-mate.
    oGroup.m_fn_vDecreaseLock(2);
    EXPECT_FALSE(oGroup.m_fn_bIsLocked());
    EXPECT_EQ(poLeader->m_oStrategic.m_bLocked, 0);
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 0);
    // The group is already unlocked, so the 1 written here disagrees with it. Clearing the lock
    // copies the flag even without a change, unlike counting down or an unforced set.
    poMate->m_oStrategic.m_bLocked = 1;
    oGroup.m_fn_vClearLock();
    EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 0);
    EXPECT_EQ(oGroup.m_fn_iGetLockCounter(), 0);
}

TEST_F(TeamTest, ACountdownByNoneChangesNoLock)
{
    // Whatever set the lock last, the flag is the counter above zero: counting down by none
    // leaves the group and its members' words as they are.
    CRiders oRiders;
    IRS2_CNormalCyclist *poLeader = oRiders.Add(1), *poMate = oRiders.Add(2);
    // Six starting counts, some of them zero or negative, each combined with four follow-ups:
    // nothing, down by one, cleared, and a countdown by a negative number. Each combination starts
    // from a new group.
    for (i32x iCount : {-3, -1, 0, 1, 2, 5})
        for (i32x iThen : {0, 1, 2, 3})
        {
            IRS2_CStrategicGroup oGroup;
            oGroup.m_fn_vSetLeader(poLeader);
            oGroup.m_fn_bAddTeammate(poMate);
            // Forced, so that the members' words agree with the group from the start even when the
            // count leaves it unlocked.
            oGroup.m_fn_vSetLock(iCount, 1);
            if (iThen == 1)
                oGroup.m_fn_vDecreaseLock(1);
            else if (iThen == 2)
                oGroup.m_fn_vClearLock();
            else if (iThen == 3)
                oGroup.m_fn_vDecreaseLock(-2);
            const bool bLocked = oGroup.m_fn_bIsLocked();
            const i32x iCounter = oGroup.m_fn_iGetLockCounter();
            EXPECT_EQ(bLocked, iCounter > 0) << iCount << " " << iThen;
            // Words the group's copy would overwrite.
            poLeader->m_oStrategic.m_bLocked = poMate->m_oStrategic.m_bLocked = 7;
            oGroup.m_fn_vDecreaseLock(0);
            EXPECT_EQ(oGroup.m_fn_bIsLocked(), bLocked) << iCount << " " << iThen;
            EXPECT_EQ(oGroup.m_fn_iGetLockCounter(), iCounter) << iCount << " " << iThen;
            EXPECT_EQ(poLeader->m_oStrategic.m_bLocked, 7) << iCount << " " << iThen;
            EXPECT_EQ(poMate->m_oStrategic.m_bLocked, 7) << iCount << " " << iThen;
        }
}

TEST_F(TeamTest, WindowAndThresholdTests)
{
    const i32x iSprinter = 1 << eLeaderType_Sprinter, iLeader = 1 << eLeaderType_Leader, iPuncher = 1 << eLeaderType_Puncher;
    // The tables work on bits, one per leader type. A sprinter may support a leader or a sprinter
    // who is present, while the fraction is between 0.2 and 0.8. His own type is in the mask on
    // purpose, for the case that shows it being ignored.
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_Sprinter, iLeader | iSprinter, 0.2f, 0.8f);
    IRS2_CStrategicGroup::s_fn_vSetValueThreshold(eLeaderType_Sprinter, iLeader | iSprinter, 1000.0f, 1);
    // One case: the types of the rider, the types present, the fraction to test against the
    // window, and the expected answer.
    struct SWindow
    {
        i32x m_iBits, m_iPresent;
        f32x m_fFraction;
        bool m_bPasses;
    };
    // The type present has to be in the mask and the fraction inside the window, both ends
    // included. Where a rider has several types, each has to pass: the puncher has no window here,
    // so adding his bit turns the passing 0.5 into a failure.
    const SWindow a_oWindow[] = {
        {iSprinter, iLeader, 0.5f, true},             {iSprinter, iLeader, 0.1f, false},
        {iSprinter, iLeader, 0.9f, false},            {iSprinter, iPuncher, 0.5f, false},
        {iSprinter, iSprinter, 0.5f, false},          // its own bit is no reason to work
        {0, 0, 0.5f, true},                           // no type, nothing fails
        {iSprinter | iPuncher, iLeader, 0.5f, false}, // a type with reset tables fails
        {iSprinter, iLeader, 0.2f, true},             {iSprinter, iLeader, 0.8f, true}};
    for (const SWindow &roCase : a_oWindow)
        EXPECT_EQ(IRS2_CStrategicGroup::s_fn_bWindowTest(roCase.m_iBits, roCase.m_iPresent, 11, roCase.m_fFraction),
                  roCase.m_bPasses)
            << roCase.m_iBits << " " << roCase.m_iPresent << " " << roCase.m_fFraction;
    struct SThreshold
    {
        i32x m_iBits, m_iPresent;
        f32x m_fDistance;
        i32x m_iKind;
        bool m_bPasses;
    };
    // For kind 1 the distance has to reach 1000, which itself passes, and the type present has to
    // be in the mask: a puncher fails even at 1500. At 500 the same leader fails for kind 1 but
    // passes for kind 0.
    const SThreshold a_oThreshold[] = {{iSprinter, iLeader, 500.0f, 1, false}, {iSprinter, iLeader, 500.0f, 0, true},
                                       {iSprinter, iLeader, 1500.0f, 1, true}, {iSprinter, iPuncher, 1500.0f, 1, false},
                                       {iSprinter, iLeader, 1000.0f, 1, true}};
    for (const SThreshold &roCase : a_oThreshold)
        EXPECT_EQ(IRS2_CStrategicGroup::s_fn_bThresholdTest(roCase.m_iBits, roCase.m_iPresent, 11, roCase.m_fDistance,
                                                            roCase.m_iKind),
                  roCase.m_bPasses)
            << roCase.m_fDistance << " " << roCase.m_iKind;
    // Types beyond the count given are not looked at.
    EXPECT_TRUE(IRS2_CStrategicGroup::s_fn_bWindowTest(1 << 12, 0, 11, 0.5f));
    f32x fStart, fEnd;
    IRS2_CStrategicGroup::s_fn_vSetAttackRange(eLeaderType_Puncher, 0.6f, 0.9f);
    IRS2_CStrategicGroup::s_fn_vGetAttackRange(eLeaderType_Puncher, fStart, fEnd);
    // Compared exactly, as the range is stored and handed back without any arithmetic.
    EXPECT_EQ(fStart, 0.6f);
    EXPECT_EQ(fEnd, 0.9f);
    // A new initialization also clears the attack ranges, not just the windows and thresholds.
    IRS2_CStrategicGroup::s_fn_vInitLeaderTypes();
    IRS2_CStrategicGroup::s_fn_vGetAttackRange(eLeaderType_Puncher, fStart, fEnd);
    EXPECT_EQ(fEnd, 0.0f);
}

namespace
{
// One team's riders in one road group, with their leader bits and flat values.
struct CFormation
{
    // Adds the rider to the team and to the road group in the same order. His id is the number of
    // riders so far plus one, so ids start at 1. Bits and flat value are set before he joins
    // either.
    IRS2_CNormalCyclist *Add(i32x _iBits, f32x _fFlat)
    {
        IRS2_CNormalCyclist *poRider = m_oRiders.Add(i32x(m_oRiders.m_vecRiders.size()) + 1);
        poRider->m_iLeaderTypeBits = _iBits;
        poRider->m_oCarac.m_fFlat = _fFlat;
        m_oTeam.m_fn_bAddCyclist(poRider);
        m_oRoad.m_fn_bAddCyclist(poRider);
        return poRider;
    }
    // Resets and then forms over the single road group. The reset empties the unlocked groups, so
    // repeated calls do not pile up members; locked groups come through. Changes to m_oSetup
    // between two calls count from the next one.
    void Form()
    {
        m_oTeam.m_fn_vResetStrategicGroups();
        IRS2_CCyclistList *apoGroups[1] = {&m_oRoad};
        m_oTeam.m_fn_vFormStrategicGroups(apoGroups, 1, m_oSetup);
    }
    // Counts the slots in use: a group without a leader is a free one.
    i32x NumLeaders()
    {
        i32x iCount = 0;
        for (i32x i = 0; i < 9; ++i)
            iCount += m_oTeam.m_fn_poGetStrategicGroup(i)->m_fn_poGetLeader() != nullptr;
        return iCount;
    }
    CRiders m_oRiders;
    IRS2_CTeam m_oTeam;
    CRoadGroup m_oRoad;
    IRS2_SStrategicSetup m_oSetup;
};
// A rider without a special type carries the bit of the None type, not an empty mask.
const i32x s_iNone = 1 << eLeaderType_None;

// Twenty riders in order of position, one in _iTeamAEvery to team A and the others to team B,
// their leader types and flat abilities varied; _fnAdd puts each on the road.
template <class TAdd>
void fn_vAddTwentyRiders(CRiders &_roRiders, IRS2_CTeam &_roTeamA, IRS2_CTeam &_roTeamB, i32x _iTeamAEvery, TAdd _fnAdd)
{
    const i32x a4_iBits[4] = {1 << eLeaderType_Leader, 1 << eLeaderType_Sprinter, s_iNone, s_iNone};
    for (i32x i = 0; i < 20; ++i)
    {
        IRS2_CNormalCyclist *poRider = _roRiders.Add(i, 1000.0f - f32x(i));
        // The index runs 0, 3, 2, 1 and repeats: riders 0, 4, 8 and so on are leaders, riders 3,
        // 7, 11 and so on sprinters, and the two between them have no type.
        poRider->m_iLeaderTypeBits = a4_iBits[(i * 3) % 4];
        // Only five different values, 50 to 54, are spread over twenty riders, so ties are
        // frequent and the way they are settled matters to the comparisons made later.
        poRider->m_oCarac.m_fFlat = 50.0f + f32x((i * 7) % 5);
        (i % _iTeamAEvery ? _roTeamB : _roTeamA).m_fn_bAddCyclist(poRider);
        // Called last, so that the road group receives a rider who already has his team, bits and
        // ability.
        _fnAdd(poRider);
    }
}

// Per rider, once both teams formed their strategic groups afresh over one road group (the
// riders of _rvecLocked locked, weights 2 for leaders and 1 for sprinters): his group's slot, 1
// if he leads it, his place among its team-mates (-1 where there is none).
using tdFormed = std::vector<std::vector<i32x>>;
// Brings both teams back to the same starting point before forming, so that two calls differ only
// in the road group passed. The result holds slots and places instead of pointers, which makes two
// formations comparable with a plain ==.
tdFormed fn_oFormAfresh(CRiders &_roRiders, IRS2_CTeam &_roTeamA, IRS2_CTeam &_roTeamB, IRS2_CCyclistList *_poRoad, ui32x _uiSeed,
                        const std::vector<i32x> &_rvecLocked)
{
    IRS2_SStrategicSetup oSetup;
    oSetup.m_a17_fWeight[eLeaderType_Leader] = 2.0f;
    oSetup.m_a17_fWeight[eLeaderType_Sprinter] = 1.0f;
    // The generator is shared state. Without the same seed at this point, a second call would go
    // on from wherever the first one left it.
    fn_vSeedGenerator(_uiSeed);
    for (IRS2_CTeam *poTeam : {&_roTeamA, &_roTeamB})
    {
        // Locks are cleared before the reset, because a locked group would keep its leader and
        // team-mates through it.
        for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
            poTeam->m_fn_poGetStrategicGroup(g)->m_fn_vClearLock();
        poTeam->m_fn_vResetStrategicGroups();
        // The riders' own membership is wiped as well. Otherwise a rider left out of this
        // formation could still name the group he had in the previous one.
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
            poTeam->m_fn_poGetCyclist(i)->m_oStrategic = IRS2_SStrategicMembership{};
    }
    // The lock is written on the rider alone, after the wipe that would have erased it. He names
    // no group, so the formation passes him over and his slot stays -1.
    for (const i32x iLocked : _rvecLocked)
        _roRiders.m_vecRiders[size_t(iLocked)]->m_oStrategic.m_bLocked = 1;
    IRS2_CCyclistList *a1_poRoad[1] = {_poRoad};
    _roTeamA.m_fn_vFormStrategicGroups(a1_poRoad, 1, oSetup);
    _roTeamB.m_fn_vFormStrategicGroups(a1_poRoad, 1, oSetup);
    tdFormed oFormed;
    for (auto &poRider : _roRiders.m_vecRiders)
    {
        const IRS2_CStrategicGroup *poGroup = poRider->m_oStrategic.m_poGroup;
        i32x iSlot = -1, iPlace = -1;
        // Without a group neither loop runs, so the slot and the place both keep their -1.
        for (i32x g = 0; poGroup && g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
            if (poRider->m_poTeam->m_fn_poGetStrategicGroup(g) == poGroup)
                iSlot = g;
        for (i32x k = 0; poGroup && k < poGroup->m_fn_iGetNumTeammates(); ++k)
            if (poGroup->m_fn_poGetTeammate(k) == poRider.get())
                iPlace = k;
        oFormed.push_back({iSlot, poGroup && poGroup->m_fn_poGetLeader() == poRider.get() ? 1 : 0, iPlace});
    }
    return oFormed;
}
} // namespace

TEST_F(TeamTest, SupportersAreDealtByTheLeadersWeights)
{
    CFormation oForm;
    oForm.m_oSetup.m_a17_fWeight[eLeaderType_Leader] = 12.0f;
    oForm.m_oSetup.m_a17_fWeight[eLeaderType_Sprinter] = 6.0f;
    // The sprinter is added first but has half the weight, so the result shows that the weight,
    // not the order of joining, decides who is served first.
    IRS2_CNormalCyclist *poSprinter = oForm.Add(1 << eLeaderType_Sprinter, 70.0f);
    IRS2_CNormalCyclist *poLeader = oForm.Add(1 << eLeaderType_Leader, 80.0f);
    std::vector<IRS2_CNormalCyclist *> vecSupporters;
    for (i32x i = 0; i < 8; ++i)
        vecSupporters.push_back(oForm.Add(s_iNone, 50.0f + f32x(i)));
    oForm.Form();
    // Eight supporters: 12/18 x 8 + 0.5 gives 5, the last weighted leader the other 3.
    IRS2_CStrategicGroup *poLeaderGroup = poLeader->m_oStrategic.m_poGroup, *poSprinterGroup = poSprinter->m_oStrategic.m_poGroup;
    ASSERT_NE(poLeaderGroup, nullptr);
    ASSERT_NE(poSprinterGroup, nullptr);
    EXPECT_NE(poLeaderGroup, poSprinterGroup);
    EXPECT_EQ(poLeaderGroup->m_fn_poGetLeader(), poLeader);
    EXPECT_EQ(poLeaderGroup->m_fn_iGetNumTeammates(), 5);
    EXPECT_EQ(poSprinterGroup->m_fn_iGetNumTeammates(), 3);
    // The strongest on the flat go to the first leader.
    EXPECT_EQ(poLeaderGroup->m_fn_poGetTeammate(0), vecSupporters[7]);
    // The flat values run from 50 to 57. The leader's five take 57 down to 53, which leaves 52, 51
    // and 50 for the sprinter, so the weakest supporter stands third in his group.
    EXPECT_EQ(poSprinterGroup->m_fn_poGetTeammate(2), vecSupporters[0]);
}

TEST_F(TeamTest, SharesOfSupportersByWeight)
{
    struct SCase
    {
        std::vector<f32x> m_vecWeight;
        i32x m_iSupporters;
        std::vector<i32x> m_vecShare;
    };
    // Each share is weight / sum x supporters + 0.5, rounded down, and the last leader with a
    // weight takes what is left. For 0.1, 0.2, 0.3 and 7 supporters: 1.67 gives 1, 2.83 gives 2,
    // and the last gets 4. A weight of zero gets nothing even in last place, as 5, 0 shows, and
    // without any weight nobody is dealt.
    const SCase a_oCases[] = {{{12.0f, 6.0f}, 9, {6, 3}},
                              {{6.0f, 12.0f}, 9, {3, 6}},
                              {{12.0f, 6.0f}, 8, {5, 3}},
                              {{1.0f, 1.0f, 1.0f}, 2, {1, 1, 0}},
                              {{0.0f, 6.0f}, 4, {0, 4}},
                              {{5.0f, 0.0f}, 3, {3, 0}},
                              {{0.0f, 0.0f}, 3, {0, 0}},
                              {{3.0f, 3.0f}, 0, {0, 0}},
                              {{0.1f, 0.2f, 0.3f}, 7, {1, 2, 4}}};
    for (const SCase &roCase : a_oCases)
    {
        // Filled with -1, which is no possible share, so an entry that was not written would show.
        std::vector<i32x> vecShare(roCase.m_vecWeight.size(), -1);
        IRS2_CTeam::s_fn_vShareSupporters(roCase.m_vecWeight.data(), i32x(roCase.m_vecWeight.size()), roCase.m_iSupporters,
                                          vecShare.data());
        EXPECT_EQ(vecShare, roCase.m_vecShare) << roCase.m_vecWeight[0] << " " << roCase.m_iSupporters;
    }
}

TEST_F(TeamTest, WithoutALeaderEveryRiderLeadsHisOwnGroup)
{
    CFormation oForm;
    for (i32x i = 0; i < 5; ++i)
        oForm.Add(s_iNone, 60.0f);
    oForm.Form();
    EXPECT_EQ(oForm.NumLeaders(), 5);
    std::set<IRS2_CStrategicGroup *> setGroups;
    for (auto &poRider : oForm.m_oRiders.m_vecRiders)
    {
        // An ASSERT, because the next lines read through the pointer.
        ASSERT_NE(poRider->m_oStrategic.m_poGroup, nullptr);
        EXPECT_EQ(poRider->m_oStrategic.m_poGroup->m_fn_poGetLeader(), poRider.get());
        EXPECT_EQ(poRider->m_oStrategic.m_poGroup->m_fn_iGetNumTeammates(), 0);
        setGroups.insert(poRider->m_oStrategic.m_poGroup);
    }
    // Five different groups: together with the leader check, no two riders share a slot.
    EXPECT_EQ(setGroups.size(), 5u);
}

TEST_F(TeamTest, ALockedGroupSurvivesResetsAndFormations)
{
    CFormation oForm;
    oForm.m_oSetup.m_a17_fWeight[eLeaderType_Leader] = 1.0f;
    IRS2_CNormalCyclist *poLeader = oForm.Add(1 << eLeaderType_Leader, 80.0f);
    IRS2_CNormalCyclist *poMate = oForm.Add(s_iNone, 60.0f);
    oForm.Form();
    IRS2_CStrategicGroup *poGroup = poLeader->m_oStrategic.m_poGroup;
    ASSERT_NE(poGroup, nullptr);
    EXPECT_EQ(poMate->m_oStrategic.m_poGroup, poGroup);
    // A tactic other than the one a reset leaves behind, so that a group emptied and formed again
    // would be noticed even with the same riders.
    poGroup->m_eTactic = eAI_Tactic_Sprint;
    poGroup->m_fn_vSetLock(2, 0);
    // A new leader appears; the locked pair is not re-formed.
    oForm.m_oSetup.m_a17_fWeight[eLeaderType_Sprinter] = 1.0f;
    // He joins after the lock and finds a free group of his own on the next formation.
    IRS2_CNormalCyclist *poSprinter = oForm.Add(1 << eLeaderType_Sprinter, 70.0f);
    // The lock was set to 2 but holds for three passes: neither resetting nor forming counts it
    // down.
    for (i32x iPass = 0; iPass < 3; ++iPass)
    {
        oForm.Form();
        EXPECT_EQ(poGroup->m_fn_poGetLeader(), poLeader);
        EXPECT_EQ(poGroup->m_fn_iGetNumTeammates(), 1);
        EXPECT_EQ(poGroup->m_eTactic, eAI_Tactic_Sprint);
        EXPECT_EQ(poMate->m_oStrategic.m_poGroup, poGroup);
        ASSERT_NE(poSprinter->m_oStrategic.m_poGroup, nullptr);
        EXPECT_NE(poSprinter->m_oStrategic.m_poGroup, poGroup);
    }
    EXPECT_EQ(oForm.NumLeaders(), 2);
    // Unlocked, the next reset empties it.
    poGroup->m_fn_vClearLock();
    oForm.m_oTeam.m_fn_vResetStrategicGroups();
    // Leader, tactic and parameter return to their idle values together, so nothing of the old
    // group carries over to the next one formed in that slot.
    EXPECT_EQ(poGroup->m_fn_poGetLeader(), nullptr);
    EXPECT_EQ(poGroup->m_eTactic, eAI_Tactic_NotInitialized);
    EXPECT_EQ(poGroup->m_iParameter, 10);
}

TEST_F(TeamTest, LeadersByRaceKindAndSupportersByTheirWindow)
{
    // Several stages: AEQU cannot lead, LACF can.
    CFormation oTour;
    oTour.m_oSetup.m_eRaceType = eAIRuleType_Race_Tour;
    oTour.m_oSetup.m_a17_fWeight[eRaceLeaderType_LACF] = 1.0f;
    IRS2_CNormalCyclist *poLacf = oTour.Add(1 << eRaceLeaderType_LACF, 70.0f);
    // He is the stronger of the two on the flat, 80 against 70. Only the race type keeps him from
    // leading, and he becomes the other's team-mate.
    IRS2_CNormalCyclist *poAequ = oTour.Add(1 << eRaceLeaderType_AEQU, 80.0f);
    oTour.Form();
    EXPECT_EQ(oTour.NumLeaders(), 1);
    EXPECT_EQ(poAequ->m_oStrategic.m_poGroup, poLacf->m_oStrategic.m_poGroup);

    // A sprinter whose window is open works for the leader present.
    CFormation oClassic;
    oClassic.m_oSetup.m_a17_fWeight[eLeaderType_Leader] = 1.0f;
    // The window from 0 to 1 covers the whole range of fractions. The table is static, so it also
    // applies to the formations below until TearDown resets it.
    IRS2_CStrategicGroup::s_fn_vSetSupporterWindow(eLeaderType_Sprinter, 1 << eLeaderType_Leader, 0.0f, 1.0f);
    IRS2_CNormalCyclist *poLeader = oClassic.Add(1 << eLeaderType_Leader, 60.0f);
    IRS2_CNormalCyclist *poSprinter = oClassic.Add(1 << eLeaderType_Sprinter, 90.0f);
    oClassic.Form();
    EXPECT_EQ(oClassic.NumLeaders(), 1);
    // The sprinter's 90 on the flat against the leader's 60 does not bring him the lead.
    EXPECT_EQ(poLeader->m_oStrategic.m_poGroup->m_fn_poGetTeammate(0), poSprinter);

    // An unknown relief is reported and the formation goes on unsorted.
    CFormation oOdd;
    oOdd.m_oSetup.m_iStageRelief = 7;
    oOdd.Add(s_iNone, 60.0f);
    const ui32x uiBefore = fn_uiReports();
    oOdd.Form();
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    // The single rider still gets a group to lead, so the unknown relief costs only the sorting.
    EXPECT_EQ(oOdd.NumLeaders(), 1);
}

TEST_F(TeamTest, ATenthLeaderFindsNoGroupAndStaysWithout)
{
    // Ten riders of one team, each alone in his road group.
    CRiders oRiders;
    IRS2_CTeam oTeam;
    // No road group holds two riders, so none can support another and each needs a strategic group
    // to lead: ten leaders for nine slots.
    CRoadGroup a10_oRoad[10];
    IRS2_CCyclistList *a10_poRoad[10];
    for (i32x i = 0; i < 10; ++i)
    {
        IRS2_CNormalCyclist *poRider = oRiders.Add(i);
        poRider->m_iLeaderTypeBits = s_iNone;
        oTeam.m_fn_bAddCyclist(poRider);
        a10_oRoad[i].m_fn_bAddCyclist(poRider);
        // The formation takes an array of pointers to lists, so the ten road groups are passed
        // through this array of base pointers.
        a10_poRoad[i] = &a10_oRoad[i];
    }
    IRS_Test::CLogCapture oLog;
    const auto fn_vForm = [&](i32x _iRoadGroups) {
        oTeam.m_fn_vResetStrategicGroups();
        // A default setup, with no weight given: each rider has the None type and leads for want
        // of anyone else.
        oTeam.m_fn_vFormStrategicGroups(a10_poRoad, _iRoadGroups, IRS2_SStrategicSetup{});
    };
    fn_vForm(10);
    i32x iWithGroup = 0;
    for (auto &poRider : oRiders.m_vecRiders)
        iWithGroup += poRider->m_oStrategic.m_poGroup != nullptr;
    EXPECT_EQ(iWithGroup, 9);
    // The road groups are served in the order given, so the tenth is the one who goes without.
    EXPECT_EQ(oRiders.m_vecRiders[9]->m_oStrategic.m_poGroup, nullptr);
    // The shortage is logged when it begins, not again at every formation while it lasts; once
    // a formation has a group for every leader, the next shortage is logged again.
    const std::string oLine = "no free strategic group";
    EXPECT_EQ(oLog.Count(oLine), 1u);
    fn_vForm(10);
    fn_vForm(10);
    EXPECT_EQ(oLog.Count(oLine), 1u);
    EXPECT_EQ(oRiders.m_vecRiders[9]->m_oStrategic.m_poGroup, nullptr);
    // Nine road groups need just nine leaders, which ends the shortage. The tenth rider is not on
    // the road passed here and asks for nothing.
    fn_vForm(9);
    EXPECT_EQ(oLog.Count(oLine), 1u);
    fn_vForm(10);
    EXPECT_EQ(oLog.Count(oLine), 2u);
}

TEST_F(TeamTest, AnyListOfRidersAndARacesPelotonFormTheSameGroups)
{
    // Two teams mixed on the road, two of team A's riders held by locked groups: the formation
    // over the race's peloton gives what it gives over a plain list in the same order.
    CRiders oRiders;
    IRS2_CTeam oTeamA, oTeamB;
    CRoadGroup oList;
    IRS2_CPeloton oPeloton;
    // Both containers are filled in one pass, so they hold the same riders in the same order and
    // only the kind of container differs.
    fn_vAddTwentyRiders(oRiders, oTeamA, oTeamB, 2, [&](IRS2_CNormalCyclist *_poRider) {
        oList.m_fn_bAddCyclist(_poRider);
        oPeloton.m_fn_bAddCyclist(_poRider);
    });
    ASSERT_EQ(oPeloton.m_fn_iGetNumCyclists(), 20);
    // Riders 4 and 10 are even and so belong to team A. By the cycle of types, 4 is a leader and
    // 10 has none, so one of each is held out.
    const auto fn_oForm = [&](IRS2_CCyclistList *_poRoad) { return fn_oFormAfresh(oRiders, oTeamA, oTeamB, _poRoad, 77u, {4, 10}); };
    const tdFormed oFromList = fn_oForm(&oList);
    const tdFormed oFromPeloton = fn_oForm(&oPeloton);
    EXPECT_EQ(oFromPeloton, oFromList);
    // The locked riders were left out; the others all found a group, some as team-mates.
    EXPECT_EQ(oFromList[4][0], -1);
    EXPECT_EQ(oFromList[10][0], -1);
    i32x iMates = 0;
    for (size_t i = 0; i < oFromList.size(); ++i)
    {
        EXPECT_TRUE(i == 4 || i == 10 || oFromList[i][0] >= 0) << i;
        // Counts the riders with a place among team-mates. Without any, the comparison above would
        // only have covered riders leading themselves.
        iMates += oFromList[i][2] >= 0;
    }
    EXPECT_GT(iMates, 0);
}

TEST_F(TeamTest, APelotonsTeamRidersLookedUpAtTheirPlacesFormAsTheListReads)
{
    // The race's group writes each rider his group and place as it takes him and counts each
    // valid team's riders: the formation looks a team's riders up at their places, and whatever
    // does not hold there reads the group. Each case forms what a plain list in the same order does.
    enum EAmiss
    {
        eNothing,
        eWrongPlace,   // a rider's place holds another rider
        eNoGroupLink,  // a rider does not name the group
        eNoSlot,       // a team without a valid slot: nothing counted
        eOutOfTheGroup // a rider counted by the group has left it
    };
    for (const EAmiss eAmiss : {eNothing, eWrongPlace, eNoGroupLink, eNoSlot, eOutOfTheGroup})
    {
        CRiders oRiders;
        IRS2_CTeam oTeamA, oTeamB;
        // The slots are set by hand, as no manager is used, and before any rider is added, because
        // the peloton counts a team's riders while it takes them.
        oTeamA.m_iValidIndex = 3;
        oTeamB.m_iValidIndex = eAmiss == eNoSlot ? -1 : 7;
        CRoadGroup oList;
        IRS2_CPeloton oPeloton;
        i32x iPlace = 0;
        fn_vAddTwentyRiders(oRiders, oTeamA, oTeamB, 3, [&](IRS2_CNormalCyclist *_poRider) {
            oPeloton.m_fn_bAddCyclist(_poRider);
            // The test writes the group and the place itself: rider i is at place i. The cases
            // below then disturb one of these values at a time.
            _poRider->m_poGroup = &oPeloton;
            _poRider->m_iRankInGroup = iPlace++;
        });
        // Place 7 holds rider 7, who is in team B, while rider 6 is in team A. Trusting the place
        // would pick up a rider of the other team.
        if (eAmiss == eWrongPlace)
            oRiders.m_vecRiders[6]->m_iRankInGroup = 7;
        if (eAmiss == eNoGroupLink)
            oRiders.m_vecRiders[9]->m_poGroup = nullptr;
        // Rider 12 leaves after the places were written, so his stored place no longer leads to
        // him.
        if (eAmiss == eOutOfTheGroup)
            oPeloton.m_fn_vRemoveCyclist(oRiders.m_vecRiders[12].get());
        // The plain list is copied from the peloton after the case has been applied. Filled
        // earlier, it would still hold rider 12 in the last case and the two formations could not
        // agree.
        for (i32x i = 0; i < oPeloton.m_fn_iGetNumCyclists(); ++i)
            oList.m_fn_bAddCyclist(oPeloton.m_fn_poGetCyclist(i));
        const auto fn_vecForm = [&](IRS2_CCyclistList *_poRoad) { return fn_oFormAfresh(oRiders, oTeamA, oTeamB, _poRoad, 91u, {3}); };
        const auto vecFromList = fn_vecForm(&oList);
        EXPECT_EQ(fn_vecForm(&oPeloton), vecFromList) << eAmiss;
        // Rider 3 was locked before the formation, so he is left without a group in each case.
        EXPECT_EQ(vecFromList[3][0], -1) << eAmiss;
        // Rider 12 has a group except where he has left the peloton. This keeps the last case
        // honest: the two results agree because he is missing from both.
        EXPECT_EQ(vecFromList[12][0] >= 0, eAmiss != eOutOfTheGroup) << eAmiss;
    }
}
