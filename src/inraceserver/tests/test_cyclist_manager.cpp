// Cyclist managers on fields of 100 to 200 riders placed by the test: groups cut at gaps of
// more than 10 m, the main group, sorts and ranks, drafting and protection, lead-outs.
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/IRS2_Team.h"
#include "inraceserver/CyclistTimeTrialPhysio.h"
#include "IRS_TestSupport.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace IRS_Test;

namespace
{
class CFieldRace : public IRS2_CCyclistRace
{
public:
    DBS_CDatabase *m_fn_poGetDatabase() const override { return nullptr; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return 0.0f; }
    i32x m_fn_iGetRaceKind() const override { return m_iRaceKind; }
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return false; }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    // Asked for every rider between his forces and his physiology: a test may look in there.
    IRS2_CSprintManager *m_fn_poGetSprints() const override
    {
        if (m_fnOnSprints)
            m_fnOnSprints();
        return nullptr;
    }
    void m_fn_vSendSoundEvent(i32x, i32x) override {}
    i32x m_fn_iGetBitField(ePropertyType) const override { return 0; }
    f32x m_fn_fGetRouteEnd() const override { return 100000.0f; }
    f32x m_fn_fGetHalfSlope(f32x) const override { return m_fSlope; }
    void m_fn_vPushEvent(i32x _iType, IRS2_CAbstractCyclist *_poCyclist) override
    {
        m_vecEvents.push_back({_iType, _poCyclist});
    }
    i32x m_iRaceKind = 0;
    f32x m_fSlope = 0.0f;
    std::vector<std::pair<i32x, IRS2_CAbstractCyclist *>> m_vecEvents;
    std::function<void()> m_fnOnSprints;
};

// Exposes the drafting of one rider.
class CTestManager : public IRS2_CNormalCyclistManager
{
public:
    using IRS2_CNormalCyclistManager::IRS2_CNormalCyclistManager;
    using IRS2_CNormalCyclistManager::m_fn_vGetShelter;
};

class ManagerTest : public CTest
{
protected:
    void SetUp() override
    {
        CTest::SetUp();
        m_poManager = std::make_unique<CTestManager>(&m_oRace);
        m_poManager->m_fn_vReset();
        m_oTeams.m_fn_vReset();
        m_poManager->m_fn_vSetTeamManager(&m_oTeams);
    }
    // n riders at the given positions, in teams of eight, attached to the race.
    void Field(const std::vector<f32x> &_rvecPositions)
    {
        IRS2_CTeam *poTeam = nullptr;
        for (size_t i = 0; i < _rvecPositions.size(); ++i)
        {
            IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i32x(i));
            poRider->m_fn_vSetRace(&m_oRace);
            poRider->m_fn_vSetPhysio(m_poManager->m_fn_poGetPhysiology(i32x(i)), 1);
            poRider->m_fSplinePosition = _rvecPositions[i];
            poRider->m_iIdCyclist = i32x(i) + 1;
            poRider->m_eAction = eAI_Action_FollowCyclist;
            if (i % 8 == 0)
                poTeam = m_oTeams.m_fn_poTakeNextTeam("T");
            poTeam->m_fn_bAddCyclist(poRider);
        }
        m_oTeams.m_fn_vBuildValidTeams();
        m_poManager->m_fn_vBuildActiveCyclists();
    }
    void Step()
    {
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
        m_poManager->m_fn_vBuildGroups(0.1f);
    }
    CFieldRace m_oRace;
    IRS2_CTeamManager m_oTeams;
    std::unique_ptr<CTestManager> m_poManager;
};

std::vector<f32x> fn_vecLine(i32x _iCount, f32x _fHead, f32x _fGap)
{
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < _iCount; ++i)
        vecPositions.push_back(_fHead - _fGap * f32x(i));
    return vecPositions;
}
} // namespace

TEST_F(ManagerTest, GapsOfTenMetresStayOneGroupAndMoreSplit)
{
    // A hundred riders 10 m apart: one group.
    Field(fn_vecLine(100, 5000.0f, 10.0f));
    Step();
    EXPECT_EQ(m_poManager->m_fn_iGetNumGroups(), 1);
    EXPECT_EQ(m_poManager->m_fn_poGetGroup(0)->m_fn_iGetNumCyclists(), 100);
    EXPECT_EQ(m_poManager->m_fn_iGetNumRacingCyclists(), 100);
    // Riders 5 m apart with one gap of 10.01 m after the 30th.
    for (i32x i = 0; i < 100; ++i)
        m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition = 5000.0f - 5.0f * f32x(i) - (i >= 30 ? 5.01f : 0.0f);
    Step();
    ASSERT_EQ(m_poManager->m_fn_iGetNumGroups(), 2);
    IRS2_CPeloton *poHead = m_poManager->m_fn_poGetGroup(0), *poSecond = m_poManager->m_fn_poGetGroup(1);
    EXPECT_EQ(poHead->m_fn_iGetNumCyclists(), 30);
    EXPECT_EQ(poSecond->m_fn_iGetNumCyclists(), 70);
    EXPECT_EQ(poSecond->m_fn_iGetNumCyclistsAhead(), 30);
    EXPECT_EQ(m_poManager->m_fn_poGetCyclist(45)->m_iRankInGroup, 15);
    EXPECT_EQ(m_poManager->m_fn_poGetCyclist(45)->m_poGroup, poSecond);
    // The bigger second group is the main one; the head group is one group ahead of it.
    EXPECT_EQ(poHead->m_iDistanceToMain, 1);
    EXPECT_EQ(poSecond->m_iDistanceToMain, 0);
    EXPECT_EQ(poSecond->m_iGroupIndex, 1);
    // Before 80 % of the route no group keeps its riders by sprint.
    EXPECT_EQ(poHead->m_fn_poGetCyclistBySprint(0), nullptr);
    for (i32x i = 0; i < 100; ++i)
        m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition += 80000.0f;
    m_poManager->m_fn_poGetCyclist(20)->m_oCarac.m_fSprint = 90.0f;
    Step();
    EXPECT_EQ(m_poManager->m_fn_poGetGroup(0)->m_fn_poGetCyclistBySprint(0), m_poManager->m_fn_poGetCyclist(20));
    EXPECT_EQ(m_poManager->m_fn_poGetGroup(200), nullptr);
    EXPECT_EQ(m_poManager->m_fn_poGetGroup(-1), nullptr);
}

TEST_F(ManagerTest, GroupsAreCutAtEveryGapOfMoreThanTenMetresWhereverItFalls)
{
    // Fields whose gaps (a table of values at and around ten metres, and one that is not a
    // number) fall at every place of a run, in runs shorter and longer than a block of eight:
    // the groups are exactly the runs of the sorted order between the gaps of more than ten.
    const f32x a6_fGap[6] = {0.5f, 9.99f, 10.0f, 10.001f, 31.0f, NAN};
    struct SCase
    {
        i32x m_iRiders;
        ui32x m_uiSeed;
        i32x m_iBigGapEvery; // a gap drawn from the table every this many riders, else half a metre
    };
    for (const SCase &roCase : {SCase{200, 1u, 3}, SCase{200, 2u, 9}, SCase{150, 3u, 17}, SCase{17, 4u, 2}, SCase{9, 5u, 8},
                                SCase{8, 6u, 1}, SCase{2, 7u, 1}, SCase{1, 8u, 1}, SCase{200, 9u, 40}})
    {
        SetUp();
        ui32x uiRand = roCase.m_uiSeed * 2654435761u;
        std::vector<f32x> vecPositions;
        f32x fPosition = 9000.0f;
        for (i32x i = 0; i < roCase.m_iRiders; ++i)
        {
            uiRand = uiRand * 1664525u + 1013904223u;
            const f32x fGap = i % roCase.m_iBigGapEvery == 0 ? a6_fGap[(uiRand >> 8) % 6] : 0.5f;
            // A gap that is not a number leaves the rider where he is.
            fPosition -= std::isnan(fGap) ? 0.0f : fGap;
            vecPositions.push_back(std::isnan(fGap) && i > 0 ? NAN : fPosition);
        }
        Field(vecPositions);
        Step();
        i32x iRider = 0;
        for (i32x g = 0; g < m_poManager->m_fn_iGetNumGroups(); ++g)
        {
            const IRS2_CPeloton *poGroup = m_poManager->m_fn_poGetGroup(g);
            for (i32x k = 0; k < poGroup->m_fn_iGetNumCyclists(); ++k, ++iRider)
            {
                ASSERT_EQ(poGroup->m_fn_poGetCyclist(k), m_poManager->m_fn_poGetSortedCyclist(iRider))
                    << "seed " << roCase.m_uiSeed << " group " << g;
                if (iRider == 0)
                    continue;
                const f32x fGap = m_poManager->m_fn_poGetSortedCyclist(iRider - 1)->m_fSplinePosition -
                                  m_poManager->m_fn_poGetSortedCyclist(iRider)->m_fSplinePosition;
                EXPECT_EQ(k == 0, fGap > 10.0f) << "seed " << roCase.m_uiSeed << " rider " << iRider << " gap " << fGap;
            }
        }
        EXPECT_EQ(iRider, roCase.m_iRiders) << "seed " << roCase.m_uiSeed;
    }
}

TEST_F(ManagerTest, TheFirstGroupOfFortyOrMoreStaysTheMainGroup)
{
    struct SCase
    {
        i32x m_iFirst, m_iSecond, m_iMain;
    };
    for (const SCase &roCase : {SCase{45, 60, 0}, SCase{30, 60, 1}, SCase{39, 40, 1}, SCase{40, 41, 0}, SCase{100, 100, 0}})
    {
        SetUp();
        std::vector<f32x> vecPositions = fn_vecLine(roCase.m_iFirst, 5000.0f, 1.0f);
        for (f32x fPosition : fn_vecLine(roCase.m_iSecond, 4000.0f, 1.0f))
            vecPositions.push_back(fPosition);
        Field(vecPositions);
        // Withdrawn and finished riders stay in the groups but do not race.
        m_poManager->m_fn_poGetCyclist(3)->m_eAction = eAI_Action_TBB;
        m_poManager->m_fn_poGetCyclist(4)->m_eAction = eAI_Action_EndOfRace;
        Step();
        ASSERT_EQ(m_poManager->m_fn_iGetNumGroups(), 2);
        EXPECT_EQ(m_poManager->m_fn_poGetGroup(roCase.m_iMain)->m_iDistanceToMain, 0) << roCase.m_iFirst << " " << roCase.m_iSecond;
        EXPECT_EQ(m_poManager->m_fn_poGetGroup(0)->m_iDistanceToMain, roCase.m_iMain);
        EXPECT_EQ(m_poManager->m_fn_iGetNumRacingCyclists(), roCase.m_iFirst + roCase.m_iSecond - 2);
        EXPECT_EQ(m_poManager->m_fn_iGetNumValidCyclist(), roCase.m_iFirst + roCase.m_iSecond);
    }
}

TEST_F(ManagerTest, EachGroupAndItsRidersAreWhatTheRiderByRiderRuleGives)
{
    // The groups are built run by run: for fields cut into groups of many sizes, every rider's
    // group, group size, rank in it and timers, the groups' sizes, the main group (the largest
    // seen, growing rider by rider, until one of 40 has been seen) and the riders racing are
    // those of the rule applied one rider at a time, in both builds of the group's run.
    struct SCase
    {
        std::vector<i32x> m_vecSizes;
    };
    for (const bool bWide : {false, true})
    {
        for (const SCase &roCase : {SCase{{30, 45, 12, 50, 1, 62}}, SCase{{30, 35, 38}}, SCase{{1, 1, 1, 197}}, SCase{{200}},
                                    SCase{{39, 41, 60}}, SCase{{10, 20, 30, 40, 50, 50}}})
        {
            SetUp();
            std::vector<f32x> vecPositions;
            f32x fPosition = 9000.0f;
            for (i32x iSize : roCase.m_vecSizes)
            {
                for (i32x i = 0; i < iSize; ++i)
                    vecPositions.push_back(fPosition -= (i == 0 ? 25.0f : 1.0f + f32x(i % 5)));
            }
            Field(vecPositions);
            for (i32x i = 0; i < i32x(vecPositions.size()); ++i)
            {
                IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
                poRider->m_eAction = i % 17 == 3 ? eAI_Action_TBB : eAI_Action_FollowCyclist;
                // Some timers run out in the step: the group counts them as they are once counted down.
                poRider->m_fAttackTimeLeft = i % 4 == 2 ? 0.05f : f32x(i % 4);
                poRider->m_fSprintTacticTimeLeft = -f32x(i % 3);
            }
            const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(bWide);
            Step();
            IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
            // The rule, rider by rider.
            i32x iMain = -1, iMainSize = 0, iRacing = 0, iFirst = 0;
            for (size_t g = 0; g < roCase.m_vecSizes.size(); ++g)
            {
                const i32x iSize = roCase.m_vecSizes[g];
                for (i32x s = 1; s <= iSize; ++s)
                    if (s > iMainSize && iMainSize < 40)
                    {
                        iMain = i32x(g);
                        iMainSize = s;
                    }
                IRS2_CPeloton *poGroup = m_poManager->m_fn_poGetGroup(i32x(g));
                ASSERT_EQ(poGroup->m_fn_iGetNumCyclists(), iSize) << g;
                for (i32x i = iFirst; i < iFirst + iSize; ++i)
                {
                    IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
                    EXPECT_EQ(poRider->m_poGroup, poGroup) << i;
                    EXPECT_EQ(poRider->m_iGroupSize, iSize) << i;
                    EXPECT_EQ(poRider->m_iRankInGroup, i - iFirst) << i;
                    EXPECT_EQ(poGroup->m_fn_poGetCyclist(i - iFirst), poRider) << i;
                    EXPECT_EQ(poRider->m_fAttackTimeLeft, (i % 4 == 2 ? 0.05f : f32x(i % 4)) - 0.1f) << i;
                    EXPECT_EQ(poRider->m_fSprintTacticTimeLeft, -f32x(i % 3) - 0.1f) << i;
                    iRacing += i % 17 != 3;
                }
                i32x iAttackers = 0;
                for (i32x i = iFirst; i < iFirst + iSize; ++i)
                    iAttackers += i % 4 == 1 || i % 4 == 3;
                EXPECT_EQ(poGroup->m_iNumAttackers, iAttackers) << g;
                iFirst += iSize;
            }
            ASSERT_EQ(m_poManager->m_fn_iGetNumGroups(), i32x(roCase.m_vecSizes.size()));
            for (i32x g = 0; g < m_poManager->m_fn_iGetNumGroups(); ++g)
            {
                EXPECT_EQ(m_poManager->m_fn_poGetGroup(g)->m_iDistanceToMain, iMain - g) << roCase.m_vecSizes.size() << " " << g;
                EXPECT_EQ(m_poManager->m_fn_poGetGroup(g)->m_iGroupIndex, g);
            }
            EXPECT_EQ(m_poManager->m_fn_iGetNumRacingCyclists(), iRacing);
        }
    }
}

TEST_F(ManagerTest, EverySortRewritesTheRanksAndTheTeamsSortedRiders)
{
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < 160; ++i)
        vecPositions.push_back(f32x((i * 61) % 160) * 3.0f); // scattered, all distinct
    Field(vecPositions);
    for (i32x i = 0; i < 160; ++i)
    {
        IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
        poRider->m_a6_fRating[eRatingType_Leader] = f32x(i % 7); // many equal values
        poRider->m_a6_fRating[eRatingType_Sprinter] = f32x(i);
    }
    struct SCase
    {
        i32x m_iCriterium, m_bReverse;
    };
    for (const SCase &roCase : {SCase{eSortCriterium_Position, 0}, SCase{eSortCriterium_Leader, 0}, SCase{eSortCriterium_Sprinter, 0},
                                SCase{eSortCriterium_Sprinter, 1}, SCase{eSortCriterium_Position, 1}})
    {
        m_poManager->m_fn_vSortCyclists(roCase.m_iCriterium, roCase.m_bReverse);
        std::vector<IRS2_CAbstractCyclist *> vecFirst;
        for (i32x i = 0; i < 160; ++i)
        {
            IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetSortedCyclist(i);
            EXPECT_EQ(poRider->m_iSortedRank, i);
            vecFirst.push_back(poRider);
        }
        // Equal values never depend on anything but the input: a second sort agrees.
        m_poManager->m_fn_vSortCyclists(roCase.m_iCriterium, roCase.m_bReverse);
        for (i32x i = 0; i < 160; ++i)
            EXPECT_EQ(m_poManager->m_fn_poGetSortedCyclist(i), vecFirst[size_t(i)]);
        // Each team's first sorted rider is its best by the criterion.
        for (i32x t = 0; t < m_oTeams.m_fn_iGetNumValidTeam(); ++t)
        {
            IRS2_CTeam *poTeam = m_oTeams.m_fn_poGetValidTeam(t);
            i32x iBest = 1000;
            for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
                iBest = std::min(iBest, poTeam->m_fn_poGetCyclist(i)->m_iSortedRank);
            EXPECT_EQ(poTeam->m_fn_poGetSortedCyclist(0)->m_iSortedRank, iBest);
        }
    }
    m_poManager->m_fn_vSortCyclists(eSortCriterium_Sprinter, 0);
    EXPECT_EQ(m_poManager->m_fn_poGetSortedCyclist(0), m_poManager->m_fn_poGetCyclist(159));
    m_poManager->m_fn_vSortCyclists(eSortCriterium_Sprinter, 1);
    EXPECT_EQ(m_poManager->m_fn_poGetSortedCyclist(0), m_poManager->m_fn_poGetCyclist(0));
    m_poManager->m_fn_vSortCyclists(eSortCriterium_Leader, 0);
    // Equal leader ratings keep the slot order.
    EXPECT_EQ(m_poManager->m_fn_poGetSortedCyclist(0), m_poManager->m_fn_poGetCyclist(6));
    EXPECT_EQ(m_poManager->m_fn_poGetSortedCyclist(1), m_poManager->m_fn_poGetCyclist(13));
}

TEST_F(ManagerTest, TheGroupsBuildWritesTheTeamsSortedRidersAsThePositionSortWould)
{
    // A position sort that leaves the teams' lists to the groups' build: after the build, each
    // team's riders are in the order the sort itself writes, for fields cut into several groups
    // (teams spread over them), in both builds of the group's run.
    for (const bool bWide : {false, true})
    {
        SetUp();
        std::vector<f32x> vecPositions;
        for (i32x i = 0; i < 150; ++i)
            vecPositions.push_back(f32x((i * 61) % 150) * (i % 9 == 4 ? 15.0f : 2.0f));
        Field(vecPositions);
        for (i32x i = 0; i < 150; ++i)
            m_poManager->m_fn_poGetCyclist(i)->m_a6_fRating[eRatingType_Sprinter] = f32x(i);
        const auto fn_vecLists = [&] {
            std::vector<IRS2_CAbstractCyclist *> vecLists;
            for (i32x t = 0; t < m_oTeams.m_fn_iGetNumValidTeam(); ++t)
                for (i32x i = 0; i < IRS2_MAX_CYCLISTS_PER_TEAM; ++i)
                    vecLists.push_back(m_oTeams.m_fn_poGetValidTeam(t)->m_fn_poGetSortedCyclist(i));
            return vecLists;
        };
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Sprinter, 0);
        const std::vector<IRS2_CAbstractCyclist *> vecBySprint = fn_vecLists();
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0, false);
        EXPECT_EQ(fn_vecLists(), vecBySprint);
        const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(bWide);
        m_poManager->m_fn_vBuildGroups(0.1f);
        IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
        ASSERT_GT(m_poManager->m_fn_iGetNumGroups(), 3);
        const std::vector<IRS2_CAbstractCyclist *> vecByGroups = fn_vecLists();
        m_oTeams.m_fn_vSetSortedCyclists(m_poManager.get());
        EXPECT_EQ(vecByGroups, fn_vecLists()) << bWide;
        EXPECT_NE(vecByGroups, vecBySprint);
    }
}

TEST_F(ManagerTest, ThePositionSortEndsWhereAStableSortFromTheSlotsWould)
{
    // Riders on a few positions (many ties) who swap places from step to step; between the steps
    // other sorts and a rebuilt active list leave other orders behind.
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < 120; ++i)
        vecPositions.push_back(f32x((i * 37) % 11));
    Field(vecPositions);
    for (i32x i = 0; i < 120; ++i)
        m_poManager->m_fn_poGetCyclist(i)->m_a6_fRating[eRatingType_Leader] = f32x((i * 13) % 5);
    for (i32x iStep = 0; iStep < 12; ++iStep)
    {
        for (i32x i = 0; i < 120; ++i)
            m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition = f32x((i * 37 + iStep * (i % 3 == 0 ? 5 : 1)) % 11);
        if (iStep % 4 == 1)
            m_poManager->m_fn_vSortCyclists(eSortCriterium_Leader, 0);
        if (iStep % 4 == 2)
            m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 1);
        if (iStep == 6)
            m_poManager->m_fn_vBuildActiveCyclists();
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
        std::vector<IRS2_CAbstractCyclist *> vecExpected;
        for (i32x i = 0; i < 120; ++i)
            vecExpected.push_back(m_poManager->m_fn_poGetActiveCyclist(i));
        std::stable_sort(vecExpected.begin(), vecExpected.end(), [](const IRS2_CAbstractCyclist *a, const IRS2_CAbstractCyclist *b) {
            return a->m_fSplinePosition > b->m_fSplinePosition;
        });
        for (i32x i = 0; i < 120; ++i)
        {
            ASSERT_EQ(m_poManager->m_fn_poGetSortedCyclist(i), vecExpected[size_t(i)]) << "step " << iStep << " rank " << i;
            EXPECT_EQ(vecExpected[size_t(i)]->m_iSortedRank, i);
        }
    }
}

TEST_F(ManagerTest, TheGroupsCutFromThePositionsTheSortKeptAreTheOnesCutFromTheRiders)
{
    // The build right after the sort by position takes the positions that sort read; a second
    // build of the same order reads the riders. Over steps where riders overtake (the sort moves
    // them and their positions), tie, open and close gaps, and where other sorts or a rebuilt
    // active list come between, both builds give every rider the same group, rank and the bits
    // of every field the positions make.
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < 150; ++i)
        vecPositions.push_back(6000.0f - 3.0f * f32x(i));
    Field(vecPositions);
    struct SRider
    {
        i32x m_iGroup, m_iRank, m_iSize;
        ui32x m_uiFromHead, m_uiCurve, m_uiRoadWidth;
        bool operator==(const SRider &) const = default;
    };
    const auto fn_vecRiders = [this]() {
        std::vector<SRider> vecRiders;
        for (i32x i = 0; i < 150; ++i)
        {
            const IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
            vecRiders.push_back({poRider->m_poGroup ? poRider->m_poGroup->m_iGroupIndex : -1, poRider->m_iRankInGroup,
                                 poRider->m_iGroupSize, std::bit_cast<ui32x>(poRider->m_fDistanceFromGroupHead),
                                 std::bit_cast<ui32x>(poRider->m_fCurveFactor), std::bit_cast<ui32x>(poRider->m_fGroupRoadWidth)});
        }
        return vecRiders;
    };
    for (i32x iStep = 0; iStep < 10; ++iStep)
    {
        for (i32x i = 0; i < 150; ++i)
        {
            // Every third rider gains on those ahead; some land on the same spot; gaps of 12 m
            // open behind every 37th rider in odd steps.
            const f32x fGain = i % 3 == 0 ? 7.5f * f32x(iStep) : 0.0f;
            const f32x fGap = iStep % 2 ? 12.0f * f32x(i / 37) : 0.0f;
            m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition = std::floor(6000.0f - 3.0f * f32x(i) + fGain - fGap);
        }
        if (iStep % 4 == 1)
            m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 1);
        if (iStep == 6)
            m_poManager->m_fn_vBuildActiveCyclists();
        Step();
        const std::vector<SRider> vecKept = fn_vecRiders();
        const i32x iGroups = m_poManager->m_fn_iGetNumGroups();
        m_poManager->m_fn_vBuildGroups(0.1f);
        ASSERT_EQ(m_poManager->m_fn_iGetNumGroups(), iGroups) << "step " << iStep;
        const std::vector<SRider> vecRead = fn_vecRiders();
        for (i32x i = 0; i < 150; ++i)
            EXPECT_TRUE(vecKept[size_t(i)] == vecRead[size_t(i)]) << "step " << iStep << " rider " << i;
        if (iStep % 2)
            EXPECT_GT(iGroups, 1) << "step " << iStep;
    }
}

TEST_F(ManagerTest, OnlyAttachedRidersAreActive)
{
    Field(fn_vecLine(120, 5000.0f, 2.0f));
    EXPECT_EQ(m_poManager->m_fn_iGetNumValidCyclist(), 120);
    EXPECT_EQ(m_poManager->m_fn_poGetActiveCyclist(120), nullptr);
    m_poManager->m_fn_poGetCyclist(5)->m_fn_vSetPhysio(nullptr, 0);
    m_poManager->m_fn_vBuildActiveCyclists();
    EXPECT_EQ(m_poManager->m_fn_iGetNumValidCyclist(), 119);
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(m_poManager->m_fn_poGetCyclist(200), nullptr);
    EXPECT_EQ(m_poManager->m_fn_poGetPhysiology(-1), nullptr);
    EXPECT_EQ(fn_uiReports(), uiBefore + 2);
}

// The road physiology answered by address is the one the physiology's own flag gives: for the
// manager's physiologies from the first to the last, and for any other (another manager's, one
// of its own, another kind, none) by the flag.
TEST_F(ManagerTest, ARoadPhysiologyByAddressIsTheOneItsFlagGives)
{
    for (const i32x i : {0, 1, 99, MAX_MANAGED_CYCLISTS - 1})
    {
        CyclistPhysio *poPhysio = m_poManager->m_fn_poGetPhysiology(i);
        ASSERT_NE(CyclistNormalPhysio::s_fn_poOf(poPhysio), nullptr) << i;
        EXPECT_EQ(m_poManager->m_fn_poRoadPhysio(poPhysio), poPhysio) << i;
    }
    const auto poOther = std::make_unique<CTestManager>(&m_oRace);
    CyclistNormalPhysio oOwnRoad;
    CyclistTimeTrialPhysio oTimeTrial;
    struct SCase
    {
        CyclistPhysio *m_poPhysio;
        CyclistPhysio *m_poExpected;
    };
    const SCase a_oCases[] = {
        {poOther->m_fn_poGetPhysiology(0), poOther->m_fn_poGetPhysiology(0)},
        {poOther->m_fn_poGetPhysiology(MAX_MANAGED_CYCLISTS - 1), poOther->m_fn_poGetPhysiology(MAX_MANAGED_CYCLISTS - 1)},
        {&oOwnRoad, &oOwnRoad},
        {&oTimeTrial, nullptr},
        {nullptr, nullptr},
    };
    for (const SCase &ro : a_oCases)
        EXPECT_EQ(m_poManager->m_fn_poRoadPhysio(ro.m_poPhysio), ro.m_poExpected);
}

TEST_F(ManagerTest, DraftingFactorsByRelayersAndProtectors)
{
    f32x fEffort = 1.0f, fAero = 0.0f, fDrag = 0.0f;
    IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(0, 1.0f, 1.0f, fEffort, fAero, fDrag);
    EXPECT_EQ(fEffort, 1.0f);
    EXPECT_EQ(fAero, 1.0f);
    EXPECT_EQ(fDrag, 1.0f);
    struct SCase
    {
        i32x m_iSheltering;
        f32x m_fN;
    };
    for (const SCase &roCase : {SCase{1, 1.0f}, SCase{3, 3.0f}, SCase{4, 4.0f}, SCase{6, 4.0f}})
    {
        fEffort = 1.0f;
        IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(roCase.m_iSheltering, 1.0f, 1.0f, fEffort, fAero, fDrag);
        const f32x fN = roCase.m_fN;
        EXPECT_NEAR(fEffort, 1.0f / (0.27f / (1.0f + 0.295f * std::exp(-0.498f * fN)) + 0.791f), 1e-6f) << roCase.m_iSheltering;
        EXPECT_NEAR(fAero, 1.126f / (1.0f + 0.366f * std::exp(-0.577f * fN)) + 0.166f, 1e-6f);
        EXPECT_NEAR(fDrag, 1.0f / fAero, 1e-6f);
    }

    // A leader with six relaying team-mates: n = 4.
    Field(fn_vecLine(100, 5000.0f, 2.0f));
    Step();
    IRS2_CAbstractCyclist *poLeader = m_poManager->m_fn_poGetCyclist(0);
    IRS2_CStrategicGroup *poGroup = poLeader->m_poTeam->m_fn_poGetStrategicGroup(0);
    poGroup->m_fn_vSetLeader(poLeader);
    for (i32x i = 1; i <= 7; ++i)
    {
        poGroup->m_fn_bAddTeammate(m_poManager->m_fn_poGetCyclist(i));
        m_poManager->m_fn_poGetCyclist(i)->m_eRole = i <= 6 ? eAI_Role_RelayRelayer : eAI_Role_Follower;
    }
    f32x fV = 1.0f;
    m_poManager->m_fn_vGetShelter(poLeader, fDrag, fAero, fV);
    f32x fV4 = 1.0f, fAero4, fDrag4;
    IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(4, 1.0f, 1.0f, fV4, fAero4, fDrag4);
    EXPECT_NEAR(fV, fV4, 1e-6f);
    EXPECT_NEAR(fAero, fAero4, 1e-6f);
    // A team-mate is no leader: nothing.
    fV = 1.0f;
    m_poManager->m_fn_vGetShelter(m_poManager->m_fn_poGetCyclist(1), fDrag, fAero, fV);
    EXPECT_EQ(fV, 1.0f);
    EXPECT_EQ(fAero, 1.0f);
}

// The drafting curves, worked out once for each count, give the bits of the formulas worked out
// at every call, for any base values.
TEST_F(ManagerTest, DraftingFactorsKeepTheBitsOfTheirFormulas)
{
    const auto fn_bSame = [](f32x _fA, f32x _fB) { return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB); };
    for (i32x iSheltering = 1; iSheltering <= 6; ++iSheltering)
        for (const f32x fBase : {1.0f, 0.8333333f, 1.2f, 0.37f})
        {
            volatile f32x fOpaque = f32x(std::min(iSheltering, 4));
            const f32x fN = fOpaque;
            const f32x fEffortWanted = 1.3f / (0.27f / (1.0f + 0.295f * std::exp(-0.498f * fN)) + 0.791f);
            const f32x fAeroWanted = fBase * (1.126f / (1.0f + 0.366f * std::exp(-0.577f * fN)) + 0.166f);
            f32x fEffort = 1.3f, fAero = 0.0f, fDrag = 0.0f;
            IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(iSheltering, fBase, 1.1f * fBase, fEffort, fAero, fDrag);
            EXPECT_TRUE(fn_bSame(fEffort, fEffortWanted) && fn_bSame(fAero, fAeroWanted) &&
                        fn_bSame(fDrag, 1.1f * fBase / fAeroWanted))
                << iSheltering << " shelterers, base " << fBase;
        }
}

TEST_F(ManagerTest, ProtectorsShelterOnlyWithinTenMetres)
{
    Field(fn_vecLine(100, 5000.0f, 1.0f));
    Step();
    IRS2_CAbstractCyclist *poProtected = m_poManager->m_fn_poGetCyclist(16);
    IRS2_CAbstractCyclist *poNear = m_poManager->m_fn_poGetCyclist(17);
    IRS2_CAbstractCyclist *poFar = m_poManager->m_fn_poGetCyclist(18);
    for (IRS2_CAbstractCyclist *poProtector : {poNear, poFar})
    {
        poProtector->m_eAction = eAI_Action_ProtectCyclist;
        poProtector->m_poActionTarget = poProtected;
    }
    poProtected->m_iProtectorCount = 2;
    poFar->m_fSplinePosition = poProtected->m_fSplinePosition - 30.0f;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    f32x fV = 1.0f, fAero, fDrag;
    m_poManager->m_fn_vGetShelter(poProtected, fDrag, fAero, fV);
    f32x fV1 = 1.0f, fAero1, fDrag1;
    IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(1, 1.0f, 1.0f, fV1, fAero1, fDrag1);
    EXPECT_NEAR(fAero, fAero1, 1e-6f);
    EXPECT_NEAR(fV, fV1, 1e-6f);
    // All protectors far away: base factors 1 and 1, no change.
    poNear->m_fSplinePosition = poProtected->m_fSplinePosition + 12.0f;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    fV = 1.0f;
    m_poManager->m_fn_vGetShelter(poProtected, fDrag, fAero, fV);
    EXPECT_EQ(fV, 1.0f);
    EXPECT_EQ(fAero, 1.0f);
    EXPECT_EQ(fDrag, 1.0f);
    // The protector beside his rider works harder for a lower drag.
    poNear->m_fSplinePosition = poProtected->m_fSplinePosition + 2.0f;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    fV = 1.0f;
    m_poManager->m_fn_vGetShelter(poNear, fDrag, fAero, fV);
    EXPECT_NEAR(fV, 1.04f, 1e-6f);
    EXPECT_NEAR(fAero, 0.8333333f, 1e-6f);
    EXPECT_NEAR(fDrag, 1.2f, 1e-6f);
    // More protectors than the team has riders is reported.
    poProtected->m_iProtectorCount = 8;
    const ui32x uiBefore = fn_uiReports();
    m_poManager->m_fn_vGetShelter(poProtected, fDrag, fAero, fV);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    // No drafting in a time trial.
    m_oRace.m_iRaceKind = 1;
    fV = 1.0f;
    m_poManager->m_fn_vGetShelter(poNear, fDrag, fAero, fV);
    EXPECT_EQ(fV, 1.0f);
    EXPECT_EQ(fAero, 1.0f);
}

TEST_F(ManagerTest, LeadOutsEndWhenTheSprinterDrawsLevel)
{
    Field(fn_vecLine(100, 5000.0f, 1.5f));
    IRS2_CAbstractCyclist *poPilote = m_poManager->m_fn_poGetCyclist(10);
    IRS2_CAbstractCyclist *poSprinter = m_poManager->m_fn_poGetCyclist(11);
    IRS2_CAbstractCyclist *poOtherPilote = m_poManager->m_fn_poGetCyclist(40);
    IRS2_CAbstractCyclist *poOtherSprinter = m_poManager->m_fn_poGetCyclist(41);
    // The first sprinter has drawn past his pilot; the second is still behind his.
    poSprinter->m_fSplinePosition = poPilote->m_fSplinePosition + 0.5f;
    poSprinter->m_fn_vSetCyclistProperty(ePropertyType_Pilote, poPilote);
    poSprinter->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, poPilote);
    poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, poSprinter);
    poOtherSprinter->m_fn_vSetCyclistProperty(ePropertyType_Pilote, poOtherPilote);
    poOtherSprinter->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, poOtherPilote);
    poOtherPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, poOtherSprinter);
    Step();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    const ui32x uiBefore = fn_uiReports();
    m_poManager->m_fn_vUpdateCyclists(0.1f);
    EXPECT_EQ(fn_uiReports(), uiBefore);
    EXPECT_EQ(poSprinter->m_fn_poGetCyclistProperty(ePropertyType_Pilote), nullptr);
    EXPECT_EQ(poSprinter->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote), nullptr);
    EXPECT_EQ(poPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), nullptr);
    ASSERT_EQ(m_oRace.m_vecEvents.size(), 1u);
    EXPECT_EQ(m_oRace.m_vecEvents[0].first, 19);
    EXPECT_EQ(m_oRace.m_vecEvents[0].second, poSprinter);
    EXPECT_EQ(poOtherSprinter->m_fn_poGetCyclistProperty(ePropertyType_Pilote), poOtherPilote);
    EXPECT_EQ(poOtherPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), poOtherSprinter);

    // A pilot whose sprinter got ahead without wanting him any more releases him; no event.
    poOtherSprinter->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
    poOtherSprinter->m_fSplinePosition = poOtherPilote->m_fSplinePosition + 1.0f;
    Step();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    m_poManager->m_fn_vUpdateCyclists(0.1f);
    EXPECT_EQ(poOtherSprinter->m_fn_poGetCyclistProperty(ePropertyType_Pilote), nullptr);
    EXPECT_EQ(poOtherPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), nullptr);
    EXPECT_EQ(m_oRace.m_vecEvents.size(), 1u);

    // The final check reports a pilot left behind his sprinter.
    IRS2_CAbstractCyclist *poBadPilote = m_poManager->m_fn_poGetCyclist(60), *poBad = m_poManager->m_fn_poGetCyclist(59);
    poBad->m_fn_vSetCyclistProperty(ePropertyType_Pilote, poBadPilote);
    Step();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    const ui32x uiBeforeCheck = fn_uiReports();
    m_poManager->m_fn_vUpdateCyclists(0.1f);
    EXPECT_EQ(fn_uiReports(), uiBeforeCheck + 1);

    // With the checks off the check is not made; the lead-outs are ended as before.
    const i32x iMode = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    poOtherSprinter->m_fn_vSetCyclistProperty(ePropertyType_Pilote, poOtherPilote);
    poOtherPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, poOtherSprinter);
    Step();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    m_poManager->m_fn_vUpdateCyclists(0.1f);
    fn_vAssertSetMode(ASSERT_C_iKindAssert, iMode);
    EXPECT_EQ(fn_uiReports(), uiBeforeCheck + 1);
    EXPECT_EQ(poBad->m_fn_poGetCyclistProperty(ePropertyType_Pilote), poBadPilote);
    EXPECT_EQ(poOtherSprinter->m_fn_poGetCyclistProperty(ePropertyType_Pilote), nullptr);
    EXPECT_EQ(poOtherPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), nullptr);
}

TEST_F(ManagerTest, AStepUpdatesEveryRider)
{
    Field(fn_vecLine(200, 5000.0f, 3.0f));
    for (i32x i = 0; i < 200; ++i)
    {
        IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
        poRider->m_fSpeed = 10.0f;
        poRider->m_fn_vSetWishPower(50.0f);
        poRider->m_fMaxPower = 80.0f;
        poRider->m_fSprintTacticTimeLeft = 1.0f;
    }
    for (i32x iStep = 0; iStep < 5; ++iStep)
    {
        Step();
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        m_poManager->m_fn_vUpdateCyclists(0.1f);
    }
    for (i32x i = 0; i < 200; ++i)
    {
        IRS2_CAbstractCyclist *poRider = m_poManager->m_fn_poGetCyclist(i);
        EXPECT_GT(poRider->m_fSplinePosition, 5000.0f - 3.0f * f32x(i)) << i;
        EXPECT_EQ(poRider->m_iGroupDistanceToMain, 0);
        EXPECT_NEAR(poRider->m_fSprintTacticTimeLeft, 0.5f, 1e-5f);
    }
    EXPECT_EQ(m_poManager->m_fn_iGetNumGroups(), 1);
}

TEST_F(ManagerTest, ThePositionSortOrdersAsItsTableComparisonDoes)
{
    // The position sort compares inline; it must order as the table's comparison does, both
    // ways, with ties, signed zeros and positions that are not numbers, from the slot order
    // (an insertion sort whose ties go by slot).
    Field(fn_vecLine(90, 500.0f, 1.0f));
    struct SCase
    {
        i32x m_iPattern, m_bReverse;
    };
    for (const SCase &roCase : {SCase{0, 0}, SCase{0, 1}, SCase{1, 0}, SCase{1, 1}, SCase{2, 0}, SCase{2, 1}})
    {
        for (i32x i = 0; i < 90; ++i)
        {
            f32x fPosition = f32x((i * 29) % 13) * 0.5f;
            if (roCase.m_iPattern >= 1 && i % 13 == 0)
                fPosition = i % 2 ? -0.0f : 0.0f;
            if (roCase.m_iPattern == 2 && i % 17 == 5)
                fPosition = NAN;
            m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition = fPosition;
        }
        std::vector<IRS2_CAbstractCyclist *> vecExpected;
        for (i32x i = 0; i < 90; ++i)
            vecExpected.push_back(m_poManager->m_fn_poGetActiveCyclist(i));
        const i32x iSign = roCase.m_bReverse ? -1 : 1;
        for (size_t i = 1; i < vecExpected.size(); ++i)
            for (size_t j = i; j > 0 && iSign * CyclistManagerSort_ComparePosition(&vecExpected[j], &vecExpected[j - 1]) < 0; --j)
                std::swap(vecExpected[j], vecExpected[j - 1]);
        // Twice: the second forward sort starts from the order the first left.
        for (i32x iPass = 0; iPass < 2; ++iPass)
        {
            m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, roCase.m_bReverse);
            for (i32x i = 0; i < 90; ++i)
                ASSERT_EQ(m_poManager->m_fn_poGetSortedCyclist(i), vecExpected[size_t(i)])
                    << roCase.m_iPattern << " " << roCase.m_bReverse << " pass " << iPass << " rank " << i;
        }
    }
}

TEST_F(ManagerTest, APositionThatIsNotANumberMetMidSortStartsTheSortAgainFromTheSlots)
{
    // The forward position sort starts from the last order and writes each rider's rank as it
    // places him; a position that is not a number, met after riders have moved up, sends it
    // back to the slot order. Order and ranks are then those of the sort from the slots.
    Field(fn_vecLine(150, 3000.0f, 1.5f));
    struct SCase
    {
        i32x m_iNaN; // the slot whose position is not a number (-1: none)
        i32x m_iShift;
    };
    for (const SCase &roCase : {SCase{-1, 7}, SCase{149, 7}, SCase{0, 3}, SCase{75, 11}, SCase{-1, 0}, SCase{148, 1}})
    {
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
        for (i32x i = 0; i < 150; ++i)
        {
            // The riders at the back move up through the field; many ties.
            const f32x fPosition = f32x((i * 7 + roCase.m_iShift * (i / 10)) % 23);
            m_poManager->m_fn_poGetCyclist(i)->m_fSplinePosition = i == roCase.m_iNaN ? NAN : fPosition;
        }
        std::vector<IRS2_CAbstractCyclist *> vecExpected;
        for (i32x i = 0; i < 150; ++i)
            vecExpected.push_back(m_poManager->m_fn_poGetActiveCyclist(i));
        for (size_t i = 1; i < vecExpected.size(); ++i)
            for (size_t j = i; j > 0 && CyclistManagerSort_ComparePosition(&vecExpected[j], &vecExpected[j - 1]) < 0; --j)
                std::swap(vecExpected[j], vecExpected[j - 1]);
        for (i32x iPass = 0; iPass < 2; ++iPass)
        {
            for (i32x i = 0; i < 150; ++i)
                m_poManager->m_fn_poGetCyclist(i)->m_iSortedRank = -1;
            m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
            for (i32x i = 0; i < 150; ++i)
            {
                ASSERT_EQ(m_poManager->m_fn_poGetSortedCyclist(i), vecExpected[size_t(i)]) << roCase.m_iNaN << " pass " << iPass << " rank " << i;
                ASSERT_EQ(vecExpected[size_t(i)]->m_iSortedRank, i) << roCase.m_iNaN << " pass " << iPass;
            }
        }
    }
}

TEST_F(ManagerTest, TheListsReadDirectlyAreTheOnesTheAccessorsAnswer)
{
    // The race's per-rider steps walk the active and sorted lists directly: within the count
    // they are the riders the per-index accessors answer, each list in its own order.
    std::vector<f32x> vecPositions;
    for (i32x i = 0; i < 70; ++i)
        vecPositions.push_back(f32x((i * 23) % 70));
    Field(vecPositions);
    for (i32x iStep = 0; iStep < 2; ++iStep)
    {
        m_poManager->m_fn_vSortCyclists(eSortCriterium_Position, iStep);
        IRS2_CAbstractCyclist *const *ppoActive = m_poManager->m_fn_ppoGetActiveCyclists();
        IRS2_CAbstractCyclist *const *ppoSorted = m_poManager->m_fn_ppoGetSortedCyclists();
        ASSERT_EQ(m_poManager->m_fn_iGetNumValidCyclist(), 70);
        bool bOrdersDiffer = false;
        for (i32x i = 0; i < 70; ++i)
        {
            EXPECT_EQ(ppoActive[i], m_poManager->m_fn_poGetActiveCyclist(i)) << i;
            EXPECT_EQ(ppoSorted[i], m_poManager->m_fn_poGetSortedCyclist(i)) << i;
            EXPECT_NE(ppoActive[i], nullptr) << i;
            bOrdersDiffer = bOrdersDiffer || ppoActive[i] != ppoSorted[i];
        }
        EXPECT_TRUE(bOrdersDiffer);
    }
}

// While the riders' update runs their forces and physiology a rider's speed range is made once
// and held for all who follow him, before his own step and again after it; the test build checks
// every held answer against the range made from the inputs alone. Over a field of followers on a
// climb, some in a crosswind, some following a rider behind them, nothing is reported, the held
// ranges seen between the steps are fresh riders' bit for bit, and none is held once the movers
// run.
TEST_F(ManagerTest, HeldSpeedRangesAreTheRangesOfTheirInputs)
{
    const i32x iCount = 24;
    m_oRace.m_fSlope = 0.05f;
    Field(fn_vecLine(iCount, 5000.0f, 2.0f));
    const auto fn_poRider = [&](i32x _i) { return m_poManager->m_fn_poGetCyclist(_i); };
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poRider = fn_poRider(i);
        poRider->m_fSpeed = 8.0f;
        poRider->m_fMaxPower = 70.0f + f32x(i);
        poRider->m_fWindSensitivity = 0.6f;
        poRider->m_fHeadWind = -3.0f + 0.25f * f32x(i);
        poRider->m_fLine = 0.1f + 0.03f * f32x(i % 10);
        poRider->m_fGroupCrossWind = i % 3 == 0 ? 0.6f : 0.0f;
        if (i > 0)
            poRider->m_apoNeighbour[2] = fn_poRider(i - 1);
        const f32x fPower = 60.0f + 8.0f * f32x(i % 5);
        if (i % 4 == 1)
            poRider->m_fn_vSetWishFollow(fPower, fn_poRider(i - 1), -2.0f, 0.0f);
        else if (i % 4 == 2)
            poRider->m_fn_vSetWishFollowWindow(fPower, fn_poRider(i - 1), -2.0f, 0.0f, 0.5f, 0.2f);
        else if (i % 4 == 3 && i + 5 < iCount)
            poRider->m_fn_vSetWishFollow(fPower, fn_poRider(i + 5), 10.0f, 0.0f); // a rider behind him
        else
            poRider->m_fn_vSetWishPower(fPower);
    }
    // Between one rider's forces and his physiology, every other rider whose range is held and
    // already made is asked, against a fresh rider placed as he is.
    i32x iChecked = 0;
    bool bProbing = false;
    m_oRace.m_fnOnSprints = [&] {
        if (bProbing)
            return;
        bProbing = true;
        for (i32x i = 0; i < iCount; ++i)
        {
            IRS2_CAbstractCyclist *poRider = fn_poRider(i);
            if (!poRider->m_bSpeedRangeHeld || !(poRider->m_bOwnSpeedRangeKept || poRider->m_bSpeedRangeGaugesOnly) ||
                poRider->m_bForcesWindow)
                continue;
            f32x fMin, fMax, fFreshMin, fFreshMax;
            poRider->m_fn_vGetSpeedRange(fMin, fMax);
            IRS2_CNormalCyclist oFresh;
            oFresh.m_fn_vResetForRace();
            oFresh.m_fn_vSetRace(&m_oRace);
            oFresh.m_fn_vSetPhysio(poRider->m_fn_poGetPhysio(), 0);
            oFresh.m_fMaxPower = poRider->m_fMaxPower;
            oFresh.m_fSplinePosition = poRider->m_fSplinePosition;
            oFresh.m_fLine = poRider->m_fLine;
            oFresh.m_fHeadWind = poRider->m_fHeadWind;
            oFresh.m_fWindSensitivity = poRider->m_fWindSensitivity;
            oFresh.m_fGroupCrossWind = poRider->m_fGroupCrossWind;
            oFresh.m_bCrossWindSide = poRider->m_bCrossWindSide;
            for (i32x k = 0; k < 3; ++k)
                oFresh.m_apoNeighbour[k] = poRider->m_apoNeighbour[k];
            oFresh.m_iGroupSize = poRider->m_iGroupSize;
            oFresh.m_iRaceKind = poRider->m_iRaceKind;
            oFresh.m_eRole = poRider->m_eRole;
            oFresh.m_eAction = poRider->m_eAction;
            oFresh.m_fn_vGetSpeedRange(fFreshMin, fFreshMax);
            EXPECT_TRUE(std::memcmp(&fMin, &fFreshMin, sizeof(f32x)) == 0 && std::memcmp(&fMax, &fFreshMax, sizeof(f32x)) == 0)
                << "rider " << i << ": " << fMin << "-" << fMax << " held, " << fFreshMin << "-" << fFreshMax << " fresh";
            ++iChecked;
        }
        bProbing = false;
    };
    const ui32x uiBefore = fn_uiReports();
    for (i32x iStep = 0; iStep < 20; ++iStep)
    {
        Step();
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        m_poManager->m_fn_vUpdateCyclists(0.1f);
        for (i32x i = 0; i < iCount; ++i)
        {
            const IRS2_CAbstractCyclist *poRider = fn_poRider(i);
            EXPECT_FALSE(poRider->m_bSpeedRangeHeld || poRider->m_bOwnSpeedRangeKept || poRider->m_bSpeedRangeGaugesOnly)
                << "step " << iStep << ", rider " << i;
        }
    }
    m_oRace.m_fnOnSprints = nullptr;
    EXPECT_EQ(fn_uiReports(), uiBefore);
    // Most riders are followed, and most are seen held between the steps.
    EXPECT_GT(iChecked, 20 * iCount * iCount / 4) << iChecked;
}
