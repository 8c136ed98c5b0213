// Road groups: the statistics of the riders added, size factor, coefficient, sprint gap,
// formation distances, marlous, followers and the relay rotation over several steps.
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_Team.h"
#include "IRS_TestSupport.h"
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

using namespace IRS_Test;

namespace
{
// A straight road whose slope, wind and leaders the test sets.
class CRoadRace : public IRS2_CCyclistRace
{
public:
    DBS_CDatabase *m_fn_poGetDatabase() const override { return nullptr; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return 0.0f; }
    i32x m_fn_iGetRaceKind() const override { return m_iRaceKind; }
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return false; }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    IRS2_CSprintManager *m_fn_poGetSprints() const override { return nullptr; }
    void m_fn_vSendSoundEvent(i32x, i32x) override {}
    i32x m_fn_iGetBitField(ePropertyType _eField) const override
    {
        return _eField == ePropertyType_LeadersBitField ? m_iLeaders : 0;
    }
    f32x m_fn_fGetHalfSlope(f32x) const override { return m_fSlope; }
    f32x m_fn_fGetRouteEnd() const override { return 10000.0f; }
    f32x m_fn_fGetRoadWidth(f32x) const override { return m_fWidth; }
    CVector m_fn_oGetWind() const override { return m_oWind; }
    i32x m_iRaceKind = 0;
    i32x m_iLeaders = 0;
    f32x m_fSlope = 0.0f;
    f32x m_fWidth = 8.0f;
    CVector m_oWind{0.0f, 0.0f, 0.0f};
};

class PelotonTest : public CTest
{
protected:
    IRS2_CNormalCyclist *Add(f32x _fPosition)
    {
        m_vecRiders.push_back(std::make_unique<IRS2_CNormalCyclist>());
        IRS2_CNormalCyclist *poRider = m_vecRiders.back().get();
        poRider->m_fn_vResetForRace();
        poRider->m_fn_vSetRace(&m_oRace);
        poRider->m_iIdCyclist = i32x(m_vecRiders.size());
        poRider->m_fSplinePosition = _fPosition;
        poRider->m_eAction = eAI_Action_FollowCyclist;
        poRider->m_eRole = eAI_Role_Follower;
        poRider->m_iLeaderTypeBits = 0;
        return poRider;
    }
    // The group rebuilt from every rider, the first ahead, as the manager does.
    void Build()
    {
        std::vector<IRS2_CNormalCyclist *> vecSorted;
        for (auto &poRider : m_vecRiders)
            vecSorted.push_back(poRider.get());
        std::stable_sort(vecSorted.begin(), vecSorted.end(), [](IRS2_CNormalCyclist *_poA, IRS2_CNormalCyclist *_poB) {
            return _poA->m_fSplinePosition > _poB->m_fSplinePosition;
        });
        m_oGroup.m_fn_vReset();
        for (size_t i = 0; i < vecSorted.size(); ++i)
        {
            vecSorted[i]->m_iSortedRank = i32x(i);
            vecSorted[i]->m_poGroup = &m_oGroup;
            m_oGroup.m_fn_bAddCyclist(vecSorted[i]);
        }
        m_oGroup.m_fn_vClose();
        m_oGroup.m_fn_vComputeParameters();
    }
    // The group's riders in the stable order by sprint, the better first: what the sprint
    // order must be.
    std::vector<IRS2_CAbstractCyclist *> m_fn_vecStableSprintOrder() const
    {
        std::vector<IRS2_CAbstractCyclist *> vecOrder;
        for (i32x i = 0; i < m_oGroup.m_fn_iGetNumCyclists(); ++i)
            vecOrder.push_back(m_oGroup.m_fn_poGetCyclist(i));
        std::stable_sort(vecOrder.begin(), vecOrder.end(), [](const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB) {
            return _poA->m_oCarac.m_fSprint > _poB->m_oCarac.m_fSprint;
        });
        return vecOrder;
    }
    // Every field a group add writes, as words: the group's and each rider's.
    std::vector<std::uint64_t> m_fn_vecAddedState() const
    {
        std::vector<std::uint64_t> vecWords;
        const auto fn_vPut = [&vecWords](auto _xValue) {
            if constexpr (std::is_pointer_v<decltype(_xValue)>)
                vecWords.push_back(reinterpret_cast<std::uintptr_t>(_xValue));
            else if constexpr (std::is_floating_point_v<decltype(_xValue)>)
                vecWords.push_back(std::bit_cast<ui32x>(_xValue));
            else
                vecWords.push_back(std::uint64_t(std::int64_t(_xValue)));
        };
        const IRS2_CPeloton &roGroup = m_oGroup;
        fn_vPut(roGroup.m_fn_iGetNumCyclists());
        for (i32x i = 0; i < roGroup.m_fn_iGetNumCyclists(); ++i)
            fn_vPut(roGroup.m_fn_poGetCyclist(i));
        for (f32x fValue : {roGroup.m_fSpeedSum, roGroup.m_fRoadWidthSum, roGroup.m_fHalfSlopeSum, roGroup.m_fBendValue,
                            roGroup.m_a2_fPowerRange[0], roGroup.m_a2_fPowerRange[1], roGroup.m_a2_fSprintRange[0],
                            roGroup.m_a2_fSprintRange[1]})
            fn_vPut(fValue);
        for (i32x iValue : {roGroup.m_iNumLeaders, roGroup.m_iMostTeamCyclists, roGroup.m_iNumAttackers, roGroup.m_iNumSprinters})
            fn_vPut(iValue);
        fn_vPut(roGroup.m_poLastAttacker);
        fn_vPut(roGroup.m_poLastSprinter);
        for (i32x iValue : roGroup.m_a6_iBestRank)
            fn_vPut(iValue);
        for (i32x iValue : roGroup.m_a32_iRoleCount)
            fn_vPut(iValue);
        for (IRS2_CAbstractCyclist *poValue : roGroup.m_a35_poFirstOfAction)
            fn_vPut(poValue);
        for (IRS2_CAbstractCyclist *poValue : roGroup.m_a32_poFirstOfRole)
            fn_vPut(poValue);
        for (i32x t = 0; t < IRS2_MAX_TEAMS; ++t)
            for (i32x iValue : {roGroup.m_a25_iTeamLeaderTypes[t], roGroup.m_a25_iTeamCyclists[t], roGroup.m_a25_iTeamAttackers[t]})
                fn_vPut(iValue);
        for (auto &poRider : m_vecRiders)
        {
            for (f32x fValue : {poRider->m_fGroupRoadWidth, poRider->m_fCurveFactor, poRider->m_fDistanceFromGroupHead})
                fn_vPut(fValue);
            fn_vPut(poRider->m_fn_poGetCyclistProperty(ePropertyType_PreviousAttacker));
            fn_vPut(poRider->m_fn_poGetCyclistProperty(ePropertyType_PreviousSprinter));
        }
        return vecWords;
    }
    CRoadRace m_oRace;
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> m_vecRiders;
    IRS2_CPeloton m_oGroup;
};
} // namespace

TEST_F(PelotonTest, SizeFactorAndCoefficient)
{
    struct SCase
    {
        i32x m_iRiders;
        f32x m_fHalfSlope, m_fSize, m_fCoefficient;
    };
    const SCase a_oCases[] = {{1, 0.0f, 1.0f, 0.0f},    {10, 0.0f, 1.0f, 0.0f},   {20, 0.0f, 1.0f, 0.5f},
                              {30, 0.0f, 0.55f, 1.0f},  {40, 0.0f, 0.1f, 1.0f},   {60, 0.0f, 0.1f, 1.0f},
                              {30, 0.01f, 0.55f, 0.5f}, {30, 0.02f, 0.55f, 0.0f}, {30, 0.05f, 0.55f, 0.0f},
                              {30, -0.03f, 0.55f, 1.0f}};
    for (const SCase &roCase : a_oCases)
    {
        m_vecRiders.clear();
        m_oRace.m_fSlope = roCase.m_fHalfSlope;
        for (i32x i = 0; i < roCase.m_iRiders; ++i)
            Add(1000.0f - f32x(i));
        Build();
        EXPECT_NEAR(m_oGroup.m_fSizeFactor, roCase.m_fSize, 1e-5f) << roCase.m_iRiders;
        EXPECT_NEAR(m_oGroup.m_fn_fGetCoefficient(), roCase.m_fCoefficient, 1e-5f) << roCase.m_iRiders << " " << roCase.m_fHalfSlope;
        EXPECT_EQ(m_vecRiders.back()->m_iGroupSize, roCase.m_iRiders);
    }
    // Cached until the next reset.
    m_oRace.m_fSlope = 0.0f;
    Build();
    m_oRace.m_fSlope = 0.05f;
    EXPECT_NEAR(m_oGroup.m_fn_fGetCoefficient(), 0.55f * 0.0f + 1.0f, 1e-5f);
}

TEST_F(PelotonTest, SlopeFactorAndSprintGap)
{
    struct SSlope
    {
        f32x m_fHalfSlope, m_fFactor;
    };
    for (const SSlope &roCase : {SSlope{-0.05f, 30.0f}, SSlope{-0.03f, 15.5f}, SSlope{-0.02f, 1.0f}, SSlope{0.0f, 1.0f},
                                 SSlope{0.01f, 1.0f}, SSlope{0.035f, 2.5f}, SSlope{0.1f, 4.0f}})
    {
        m_vecRiders.clear();
        m_oRace.m_fSlope = roCase.m_fHalfSlope;
        Add(100.0f);
        Build();
        EXPECT_NEAR(m_oGroup.m_fSlopeFactor, roCase.m_fFactor, 1e-4f) << roCase.m_fHalfSlope;
    }
    // Thirty riders on the flat (coefficient 1), the best sprinter at 80.
    m_vecRiders.clear();
    m_oRace.m_fSlope = 0.0f;
    for (i32x i = 0; i < 30; ++i)
        Add(1000.0f - f32x(i))->m_oCarac.m_fSprint = i == 7 ? 80.0f : 30.0f;
    Build();
    struct SGap
    {
        f32x m_fSprint, m_fFactor;
    };
    for (const SGap &roCase : {SGap{80.0f, 0.0f}, SGap{77.5f, 0.025f}, SGap{75.0f, 0.05f}, SGap{60.0f, 0.15f},
                               SGap{50.0f, 0.575f}, SGap{40.0f, 1.0f}, SGap{10.0f, 1.0f}})
        EXPECT_NEAR(m_oGroup.m_fn_fGetSprintGapFactor(roCase.m_fSprint), roCase.m_fFactor, 1e-5f) << roCase.m_fSprint;
    EXPECT_EQ(m_oGroup.m_a2_fSprintRange[0], 30.0f);
    EXPECT_EQ(m_oGroup.m_a2_fSprintRange[1], 80.0f);
}

TEST_F(PelotonTest, FormationDistances)
{
    // Spacings: 0.32 + 0.8 for the first place, 0.8 a place up to place 6, then narrowing to
    // 0.32 a place from place 12 on.
    EXPECT_NEAR(IRS2_CPeloton::s_fn_fGetFormationSpacing(0), 1.12f, 1e-5f);
    EXPECT_NEAR(IRS2_CPeloton::s_fn_fGetFormationSpacing(6), 0.32f + 7.0f * 0.8f, 1e-4f);
    EXPECT_NEAR(IRS2_CPeloton::s_fn_fGetFormationSpacing(13) - IRS2_CPeloton::s_fn_fGetFormationSpacing(12), 0.32f, 1e-4f);
    EXPECT_NEAR(IRS2_CPeloton::s_fn_fGetFormationSpacing(9) - IRS2_CPeloton::s_fn_fGetFormationSpacing(8), 0.56f, 1e-4f);
    EXPECT_EQ(IRS2_CPeloton::s_fn_fGetFormationSpacing(500), IRS2_CPeloton::s_fn_fGetFormationSpacing(199));
    EXPECT_EQ(IRS2_CPeloton::s_fn_fGetFormationSpacing(-3), IRS2_CPeloton::s_fn_fGetFormationSpacing(0));
    struct SCase
    {
        f32x m_fWidth, m_fStretch;
        i32x m_iPlace;
        f32x m_fFactor;
    };
    const SCase a_oCases[] = {{8.0f, 0.0f, 0, 1.0f},  {6.0f, 0.0f, 0, 1.4f},  {3.0f, 0.0f, 0, 2.0f},
                              {10.0f, 0.0f, 0, 0.8f}, {20.0f, 0.0f, 0, 0.5f}, {8.0f, 1.0f, 0, 1.1f},
                              {8.0f, 0.5f, 0, 1.0f},  {8.0f, 1.0f, 100, 2.55f}};
    for (const SCase &roCase : a_oCases)
    {
        m_vecRiders.clear();
        m_oRace.m_fWidth = roCase.m_fWidth;
        IRS2_CNormalCyclist *poRider = Add(100.0f);
        Build();
        m_oGroup.m_fStretch = roCase.m_fStretch;
        EXPECT_NEAR(m_oGroup.m_fn_fGetFormationDistance(poRider, roCase.m_iPlace),
                    IRS2_CPeloton::s_fn_fGetFormationSpacing(roCase.m_iPlace) * roCase.m_fFactor, 1e-4f)
            << roCase.m_fWidth << " " << roCase.m_fStretch;
    }
}

TEST_F(PelotonTest, StatisticsGatheredAsRidersAreAdded)
{
    IRS2_CTeamManager oTeams;
    IRS2_CTeam *poA = oTeams.m_fn_poTakeNextTeam("A"), *poB = oTeams.m_fn_poTakeNextTeam("B");
    IRS2_CNormalCyclist *poFirst = Add(120.0f), *poAttacker = Add(110.0f), *poSprinter = Add(100.0f), *poLast = Add(90.0f);
    poA->m_fn_bAddCyclist(poFirst);
    poA->m_fn_bAddCyclist(poAttacker);
    poB->m_fn_bAddCyclist(poSprinter);
    poB->m_fn_bAddCyclist(poLast);
    oTeams.m_fn_vBuildValidTeams();
    poFirst->m_iLeaderTypeBits = 1 << eLeaderType_Leader;
    poSprinter->m_iLeaderTypeBits = 1 << eLeaderType_Sprinter;
    m_oRace.m_iLeaders = 1 << eLeaderType_Leader;
    poAttacker->m_eAction = eAI_Action_Attack;
    poAttacker->m_eRole = eAI_Role_Attacker;
    poSprinter->m_fSprintTacticTimeLeft = 2.0f;
    poLast->m_fAttackTimeLeft = 1.0f;
    poFirst->m_fMaxPower = 70.0f;
    poLast->m_fMaxPower = 95.0f;
    const i32x a6_iRanks[4][6] = {{3, 1, 9, 9, 9, 0}, {0, 7, 9, 9, 9, 0}, {5, 5, 2, 9, 9, 0}, {8, 8, 8, 1, 9, 0}};
    for (i32x i = 0; i < 4; ++i)
        std::copy(a6_iRanks[i], a6_iRanks[i] + 6, m_vecRiders[i]->m_a6_iRatingRank);
    Build();
    EXPECT_EQ(m_oGroup.m_iNumLeaders, 1);
    EXPECT_EQ(m_oGroup.m_iNumAttackers, 2);
    EXPECT_EQ(m_oGroup.m_iNumSprinters, 1);
    EXPECT_EQ(m_oGroup.m_poLastAttacker, poLast);
    EXPECT_EQ(m_oGroup.m_poLastSprinter, poSprinter);
    EXPECT_EQ(poSprinter->m_fn_poGetCyclistProperty(ePropertyType_PreviousAttacker), poAttacker);
    EXPECT_EQ(poLast->m_fn_poGetCyclistProperty(ePropertyType_PreviousSprinter), poSprinter);
    EXPECT_EQ(poFirst->m_fn_poGetCyclistProperty(ePropertyType_PreviousAttacker), nullptr);
    EXPECT_EQ(m_oGroup.m_fn_iGetTeamAttackers(poFirst), 1);
    EXPECT_EQ(m_oGroup.m_fn_iGetTeamAttackers(poSprinter), 1);
    EXPECT_EQ(m_oGroup.m_a25_iTeamCyclists[0], 2);
    EXPECT_EQ(m_oGroup.m_iMostTeamCyclists, 2);
    EXPECT_EQ(m_oGroup.m_a25_iTeamLeaderTypes[0], 1 << eLeaderType_Leader);
    EXPECT_EQ(m_oGroup.m_a25_iOtherTeamsLeaderTypes[0], 1 << eLeaderType_Sprinter);
    EXPECT_EQ(m_oGroup.m_a25_iOtherTeamsLeaderTypes[1], 1 << eLeaderType_Leader);
    EXPECT_EQ(m_oGroup.m_a25_iOtherTeamsLeaderTypes[5], (1 << eLeaderType_Leader) | (1 << eLeaderType_Sprinter));
    EXPECT_EQ(m_oGroup.m_a32_iRoleCount[eAI_Role_Follower], 3);
    EXPECT_EQ(m_oGroup.m_a32_poFirstOfRole[eAI_Role_Attacker], poAttacker);
    EXPECT_EQ(m_oGroup.m_a35_poFirstOfAction[eAI_Action_FollowCyclist], poFirst);
    const i32x a6_iBest[6] = {0, 1, 2, 1, 9, 0};
    for (i32x i = 0; i < 6; ++i)
        EXPECT_EQ(m_oGroup.m_a6_iBestRank[i], a6_iBest[i]) << i;
    EXPECT_EQ(m_oGroup.m_a2_fPowerRange[0], 0.0f);
    EXPECT_EQ(m_oGroup.m_a2_fPowerRange[1], 95.0f);
    EXPECT_EQ(poLast->m_fDistanceFromGroupHead, 30.0f);
    EXPECT_EQ(m_oGroup.m_fn_iGetNumCyclistsAhead(), 0);
    m_oGroup.m_fn_vSortBySprint();
    EXPECT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(4), nullptr);
    m_oGroup.m_fn_vReset();
    EXPECT_EQ(m_oGroup.m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(m_oGroup.m_a2_fLateralBand[1], 1.0f);
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(m_oGroup.m_fn_iGetNumCyclistsAhead(), 0);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
}

TEST_F(PelotonTest, AttackersAndSprintersByTimerOrActionForEveryActionNumber)
{
    // A rider attacks while his attack timer runs or in Attack or AttackCounter, sprints while
    // his sprint timer runs or in Sprint or SprintAndFollow: for every action number, those out
    // of range too, with the timers run out (signed zeros), running (the least above 0 and the
    // infinite), or not a number either sign, in both builds.
    IRS2_CNormalCyclist *poRider = Add(100.0f);
    const f32x a8_fTimer[] = {0.0f, -0.0f, -0.5f, 0.5f, 1.0e-45f, INFINITY, NAN, -NAN};
    for (const bool bWide : {false, true})
    {
        const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(bWide);
        for (i32x iAction = -3; iAction < i32x(eAI_Action_Number) + 3; ++iAction)
            for (const f32x fAttack : a8_fTimer)
                for (const f32x fSprint : a8_fTimer)
                {
                    poRider->m_eAction = eAI_Action(iAction);
                    poRider->m_fAttackTimeLeft = fAttack;
                    poRider->m_fSprintTacticTimeLeft = fSprint;
                    const bool bAttacking = fAttack > 0.0f || iAction == eAI_Action_Attack || iAction == eAI_Action_AttackCounter;
                    const bool bSprinting = fSprint > 0.0f || iAction == eAI_Action_Sprint || iAction == eAI_Action_SprintAndFollow;
                    m_oGroup.m_fn_vReset();
                    IRS2_CAbstractCyclist *poOne = poRider;
                    ASSERT_EQ(m_oGroup.m_fn_iAddCyclists(&poOne, 1, &m_oRace, 0), 1);
                    EXPECT_EQ(m_oGroup.m_iNumAttackers, bAttacking ? 1 : 0) << bWide << " " << iAction << " " << fAttack;
                    EXPECT_EQ(m_oGroup.m_poLastAttacker, bAttacking ? poRider : nullptr) << bWide << " " << iAction;
                    EXPECT_EQ(m_oGroup.m_iNumSprinters, bSprinting ? 1 : 0) << bWide << " " << iAction << " " << fSprint;
                    EXPECT_EQ(m_oGroup.m_poLastSprinter, bSprinting ? poRider : nullptr) << bWide << " " << iAction;
                }
        IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
    }
    poRider->m_eAction = eAI_Action_FollowCyclist;
    m_oGroup.m_fn_vReset();
}

// A run of riders is taken the same way by both builds of the group add (AVX2 where the
// processor has it, and the plain one): every statistic, every rider's group fields and
// properties, bit for bit, over a table of runs mixing teams and riders without one, leaders by
// the race's field and riders of another race, actions and roles out of range, timers, ranks
// at the ends of the integers, gaps in the run, runs added to a group holding riders already,
// and runs past the group's capacity. The manager's run of one group, in both builds, writes
// what its own pass over the run followed by the add writes: each rider's group, group size,
// rank in it, timers counted down (a refused rider's too), and the riders racing.
TEST_F(PelotonTest, BothBuildsOfTheGroupAddTakeARunAlike)
{
    struct SCase
    {
        i32x m_iRiders;   // in the run (nullptrs among them)
        i32x m_iHeld;     // already in the group, added one by one before the run
        ui32x m_uiSeed;
    };
    // The last: a run of riders of no team into a group nearly full, then team riders taken again
    // until it is full and the rest refused, their teams still taking them all in run order.
    const SCase a7_oCase[] = {{1, 0, 1u}, {7, 0, 2u}, {40, 0, 3u}, {33, 12, 4u}, {199, 0, 5u}, {150, 60, 6u}, {12, 178, 7u}};
    // Riders of another race, whose own leaders' field is asked; the teams, made again for each run.
    CRoadRace oOther;
    std::unique_ptr<IRS2_CTeamManager> poTeams;
    // The ways a run is taken: the add plain and wide; the manager's writes in a pass of their
    // own (each team's sorted riders among them) then the plain add; the manager's run plain and
    // wide, which writes the teams' sorted riders as it takes them.
    enum EWay
    {
        eWay_AddPlain,
        eWay_AddWide,
        eWay_WritesThenAdd,
        eWay_GroupRunPlain,
        eWay_GroupRunWide,
        eWay_Number
    };
    const f32x fDt = 0.25f;
    constexpr i32x iFirstRank = 11;
    const auto fn_vecTake = [this, &oOther, &poTeams, fDt](const SCase &_roCase, i32x _iWay) {
        const bool bWide = _iWay == eWay_AddWide || _iWay == eWay_GroupRunWide;
        m_vecRiders.clear();
        poTeams = std::make_unique<IRS2_CTeamManager>();
        IRS2_CTeamManager &oTeams = *poTeams;
        IRS2_CTeam *a5_poTeam[5];
        const char *a5_szName[5] = {"A", "B", "C", "D", "E"};
        for (i32x t = 0; t < 5; ++t)
            a5_poTeam[t] = oTeams.m_fn_poTakeNextTeam(a5_szName[t]);
        m_oRace.m_iLeaders = (1 << eLeaderType_Leader) | (1 << eLeaderType_Sprinter);
        oOther.m_iLeaders = 0;
        ui32x uiRand = _roCase.m_uiSeed * 2654435761u + 12345u;
        const auto fn_uiNext = [&uiRand]() {
            uiRand = uiRand * 1664525u + 1013904223u;
            return uiRand >> 8;
        };
        const i32x a6_iRankEnds[6] = {INT_MAX, INT_MIN, -1, 0, INT_MAX - 1, 200};
        std::vector<IRS2_CAbstractCyclist *> vecRun;
        const i32x iTotal = _roCase.m_iRiders + _roCase.m_iHeld;
        for (i32x i = 0; i < iTotal; ++i)
        {
            IRS2_CNormalCyclist *poRider = Add(5000.0f - 3.0f * f32x(i) - 0.01f * f32x(fn_uiNext() % 100));
            if (fn_uiNext() % 7 == 0)
                poRider->m_fn_vSetRace(&oOther);
            if (fn_uiNext() % 6 != 0)
                a5_poTeam[fn_uiNext() % 5]->m_fn_bAddCyclist(poRider);
            poRider->m_iLeaderTypeBits = i32x(fn_uiNext() % 16);
            poRider->m_fSpeed = 8.0f + 0.37f * f32x(fn_uiNext() % 50);
            poRider->m_fMaxPower = 50.0f + 0.5f * f32x(fn_uiNext() % 100);
            poRider->m_oCarac.m_fSprint = 40.0f + 0.25f * f32x(fn_uiNext() % 160);
            poRider->m_fAttackTimeLeft = fn_uiNext() % 9 == 0 ? 3.0f : -0.5f;
            poRider->m_fSprintTacticTimeLeft = fn_uiNext() % 11 == 0 ? 1.5f : 0.0f;
            const ui32x uiAction = fn_uiNext() % 40, uiRole = fn_uiNext() % 36;
            poRider->m_eAction = uiAction >= 37 ? eAI_Action(-2) : eAI_Action(uiAction);
            poRider->m_eRole = uiRole >= 34 ? eAI_Role(40) : eAI_Role(uiRole);
            for (i32x r = 0; r < 6; ++r)
                poRider->m_a6_iRatingRank[r] = fn_uiNext() % 5 == 0 ? a6_iRankEnds[fn_uiNext() % 6] : i32x(fn_uiNext() % 200);
            poRider->m_iSortedRank = 3 * i - 20;
        }
        oTeams.m_fn_vBuildValidTeams();
        IRS2_CTeamManager::CSortedTeams oSorted(oTeams);
        m_oGroup.m_fn_vReset();
        for (i32x i = 0; i < _roCase.m_iHeld; ++i)
            m_oGroup.m_fn_bAddCyclist(m_vecRiders[size_t(i)].get());
        for (i32x i = _roCase.m_iHeld; i < iTotal; ++i)
        {
            if (fn_uiNext() % 10 == 0)
                vecRun.push_back(nullptr);
            vecRun.push_back(m_vecRiders[size_t(i)].get());
        }
        // Past the capacity: the group refuses the rest of the run, as one by one.
        if (_roCase.m_iHeld > 0 && iTotal > MAX_MANAGED_CYCLISTS - 40)
            for (i32x i = 0; i < 40; ++i)
                vecRun.push_back(m_vecRiders[size_t(i)].get());
        const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(bWide);
        const i32x iRun = i32x(vecRun.size());
        i32x iTaken = 0, iRacing = 3;
        if (_iWay == eWay_GroupRunPlain || _iWay == eWay_GroupRunWide)
            iTaken = m_oGroup.m_fn_iTakeGroupRun(vecRun.data(), iRun, &m_oRace, m_oRace.m_iLeaders, iFirstRank, fDt, iRacing,
                                                 &oSorted);
        else
        {
            if (_iWay == eWay_WritesThenAdd)
                for (IRS2_CAbstractCyclist *poRider : vecRun)
                    if (poRider)
                    {
                        poRider->m_poGroup = &m_oGroup;
                        poRider->m_iGroupSize = iRun;
                        poRider->m_fSprintTacticTimeLeft -= fDt;
                        poRider->m_fAttackTimeLeft -= fDt;
                        iRacing += !poRider->m_fn_bIsOut();
                        poRider->m_iRankInGroup = poRider->m_iSortedRank - iFirstRank;
                        oSorted.m_fn_vTake(poRider, poRider->m_poTeam);
                    }
            iTaken = m_oGroup.m_fn_iAddCyclists(vecRun.data(), iRun, &m_oRace, m_oRace.m_iLeaders);
        }
        IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
        std::vector<uint64_t> vecState = m_fn_vecAddedState();
        vecState.insert(vecState.begin(), ui32x(iTaken));
        vecState.push_back(ui32x(iRacing));
        for (const IRS2_CTeam *poTeam : a5_poTeam)
            for (i32x k = 0; k < IRS2_MAX_CYCLISTS_PER_TEAM; ++k)
                vecState.push_back(uint64_t(reinterpret_cast<uintptr_t>(poTeam->m_fn_poGetSortedCyclist(k))));
        for (auto &poRider : m_vecRiders)
        {
            vecState.push_back(uint64_t(reinterpret_cast<uintptr_t>(poRider->m_poGroup)));
            for (i32x iValue : {poRider->m_iGroupSize, poRider->m_iRankInGroup})
                vecState.push_back(uint64_t(int64_t(iValue)));
            for (f32x fValue : {poRider->m_fSprintTacticTimeLeft, poRider->m_fAttackTimeLeft})
                vecState.push_back(std::bit_cast<ui32x>(fValue));
        }
        // Riders are compared by their place, not their address (as riders or as actors).
        for (uint64_t &ruiWord : vecState)
            for (size_t i = 0; i < m_vecRiders.size(); ++i)
            {
                const IRS2_CSplineActor *poActor = m_vecRiders[i].get();
                if (ruiWord == uint64_t(reinterpret_cast<uintptr_t>(m_vecRiders[i].get())))
                    ruiWord = 0xABCD000000000000ull + i;
                else if (ruiWord == uint64_t(reinterpret_cast<uintptr_t>(poActor)))
                    ruiWord = 0xABCE000000000000ull + i;
            }
        return vecState;
    };
    for (const SCase &roCase : a7_oCase)
    {
        std::vector<uint64_t> a5_vecState[eWay_Number];
        for (i32x iWay = 0; iWay < eWay_Number; ++iWay)
            a5_vecState[iWay] = fn_vecTake(roCase, iWay);
        // Each way against its reference: the wide add against the plain one, the manager's
        // runs against his writes then the add.
        const i32x a3_a2_iPair[3][2] = {
            {eWay_AddPlain, eWay_AddWide}, {eWay_WritesThenAdd, eWay_GroupRunPlain}, {eWay_WritesThenAdd, eWay_GroupRunWide}};
        for (const auto &ra2_iPair : a3_a2_iPair)
        {
            const std::vector<uint64_t> &rvecReference = a5_vecState[ra2_iPair[0]], &rvecWay = a5_vecState[ra2_iPair[1]];
            ASSERT_EQ(rvecReference.size(), rvecWay.size()) << "seed " << roCase.m_uiSeed << ", way " << ra2_iPair[1];
            for (size_t i = 0; i < rvecReference.size(); ++i)
                ASSERT_EQ(rvecReference[i], rvecWay[i]) << "seed " << roCase.m_uiSeed << ", way " << ra2_iPair[1] << ", word " << i;
        }
    }
    m_oGroup.m_fn_vReset();
    m_vecRiders.clear();
}

TEST_F(PelotonTest, ALeaderSentAsAMarlouBeforeHalfwayIsReported)
{
    m_oRace.m_iLeaders = 1 << eLeaderType_Leader;
    struct SCase
    {
        i32x m_iBits;
        f32x m_fPosition;
        ui32x m_uiReports;
    };
    for (const SCase &roCase : {SCase{1 << eLeaderType_Leader, 3000.0f, 1}, SCase{1 << eLeaderType_Leader, 5000.0f, 1},
                                SCase{1 << eLeaderType_Leader, 6000.0f, 0}, SCase{1 << eLeaderType_Marlou, 3000.0f, 0}})
    {
        m_vecRiders.clear();
        IRS2_CNormalCyclist *poRider = Add(roCase.m_fPosition);
        poRider->m_iLeaderTypeBits = roCase.m_iBits;
        Build();
        const ui32x uiBefore = fn_uiReports();
        m_oGroup.m_fn_vSendMarlou(poRider);
        EXPECT_EQ(fn_uiReports(), uiBefore + roCase.m_uiReports) << roCase.m_fPosition;
        EXPECT_EQ(poRider->m_fAttackTimeLeft, 5.0f);
        EXPECT_EQ(m_oGroup.m_iNumAttackers, 1);
    }
}

namespace
{
// Relayers of one strength or another: the relay score follows the requested effort.
void fn_vRelayer(IRS2_CNormalCyclist *_poRider, f32x _fEffort)
{
    _poRider->m_eRole = eAI_Role_RelayRelayer;
    _poRider->m_fRequestedEffort = _fEffort;
    _poRider->m_fRequestedDuration = 2.0f;
    _poRider->m_fMaxPower = 80.0f;
}
} // namespace

TEST_F(PelotonTest, RelayFactorByTheNumberOfStrongRelayers)
{
    struct SCase
    {
        i32x m_iStrong, m_iWeak;
        f32x m_fFactor;
    };
    for (const SCase &roCase : {SCase{1, 3, 2.5f}, SCase{2, 2, 1.75f}, SCase{3, 1, 1.0f}, SCase{6, 0, 1.0f}})
    {
        m_vecRiders.clear();
        for (i32x i = 0; i < roCase.m_iStrong + roCase.m_iWeak; ++i)
            fn_vRelayer(Add(1000.0f - 2.0f * f32x(i)), i < roCase.m_iStrong ? 90.0f : 40.0f);
        Build();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
        EXPECT_NEAR(m_oGroup.m_fn_fGetRelayFactor(), roCase.m_fFactor, 1e-5f) << roCase.m_iStrong;
        // The weak ones follow behind the line; the strong ones form it.
        for (i32x i = 0; i < roCase.m_iStrong + roCase.m_iWeak; ++i)
        {
            IRS2_CNormalCyclist *poRider = m_vecRiders[size_t(i)].get();
            if (i >= roCase.m_iStrong)
            {
                EXPECT_EQ(poRider->m_eAction, eAI_Action_RelayFollow) << i;
                EXPECT_EQ(poRider->m_poActionTarget, m_oGroup.m_fn_poGetRelayTail());
            }
            else
                EXPECT_EQ(poRider->m_eAction, i == 0 ? eAI_Action_RelayTake : eAI_Action_RelayAscend) << i;
        }
        // A lone strong relayer's turn lasts 2.5 times his duration on the flat.
        EXPECT_NEAR(m_vecRiders[0]->m_fActionMaxTime, 2.0f * roCase.m_fFactor, 1e-5f);
    }
}

TEST_F(PelotonTest, SprintOrderKeepsTheRoadOrderOfEqualSprinters)
{
    const f32x a5_fSprint[5] = {60.0f, 75.0f, 60.0f, 40.0f, 75.0f};
    for (const bool bNotANumber : {false, true})
    {
        m_vecRiders.clear();
        for (i32x i = 0; i < 40; ++i)
            Add(1000.0f - 2.0f * f32x(i))->m_oCarac.m_fSprint = bNotANumber && i == 13 ? NAN : a5_fSprint[i % 5];
        Build();
        m_oGroup.m_fn_vSortBySprint();
        const std::vector<IRS2_CAbstractCyclist *> vecExpected = m_fn_vecStableSprintOrder();
        for (i32x i = 0; i < 40; ++i)
            EXPECT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(i), vecExpected[size_t(i)]) << i << (bNotANumber ? " with a NaN" : "");
    }
}

// The sprint order is the stable sort by sprint step after step while the group changes under
// it: riders moving past each other (equal sprinters among them), sprint values changed (signed
// zeros, infinities), riders dropped, replaced by new ones or added, riders sorted in another
// group between two steps, and steps where nothing changes.
TEST_F(PelotonTest, SprintOrderStepAfterStepIsTheStableSort)
{
    const f32x a8_fSprint[8] = {60.0f, 75.0f, 60.0f, 40.0f, 75.5f, -0.0f, 0.0f, INFINITY};
    m_vecRiders.clear();
    for (i32x i = 0; i < 50; ++i)
        Add(1000.0f - 2.0f * f32x(i))->m_oCarac.m_fSprint = i % 3 == 0 ? a8_fSprint[i % 8] : 50.0f + 0.125f * f32x(i);
    IRS2_CPeloton oOther;
    ui32x uiRand = 77u;
    const auto fn_uiNext = [&uiRand]() {
        uiRand = uiRand * 1664525u + 1013904223u;
        return uiRand >> 8;
    };
    for (i32x iStep = 0; iStep < 400; ++iStep)
    {
        const ui32x uiChange = fn_uiNext() % 8;
        IRS2_CNormalCyclist &roRider = *m_vecRiders[fn_uiNext() % m_vecRiders.size()];
        if (uiChange == 0)
            roRider.m_fSplinePosition += 5.0f;
        else if (uiChange == 1)
            roRider.m_oCarac.m_fSprint = a8_fSprint[fn_uiNext() % 8];
        else if (uiChange == 2 && m_vecRiders.size() > 3)
            m_vecRiders.erase(m_vecRiders.begin() + std::ptrdiff_t(fn_uiNext() % m_vecRiders.size()));
        else if (uiChange == 3 && m_vecRiders.size() < 60)
            Add(900.0f + f32x(fn_uiNext() % 100))->m_oCarac.m_fSprint = a8_fSprint[fn_uiNext() % 8];
        else if (uiChange == 4)
        {
            oOther.m_fn_vReset();
            for (size_t i = fn_uiNext() % 4; i < m_vecRiders.size(); i += 3)
                oOther.m_fn_bAddCyclist(m_vecRiders[i].get());
            oOther.m_fn_vSortBySprint();
        }
        Build();
        m_oGroup.m_fn_vSortBySprint();
        const std::vector<IRS2_CAbstractCyclist *> vecExpected = m_fn_vecStableSprintOrder();
        for (size_t i = 0; i < vecExpected.size(); ++i)
            ASSERT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(i32x(i)), vecExpected[i]) << "step " << iStep << ", place " << i;
        ASSERT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(i32x(vecExpected.size())), nullptr) << "step " << iStep;
    }
}

TEST_F(PelotonTest, ALongLineRanksEqualScoresByPlace)
{
    // 100 relayers: beyond 24 m behind the head the scores repeat, so many are equal. A rider's
    // rank is the count of better scores plus the equal ones ahead of him; the followers of the
    // line are placed by it.
    const f32x a4_fEffort[4] = {90.0f, 40.0f, 60.0f, 40.0f};
    for (i32x i = 0; i < 100; ++i)
        fn_vRelayer(Add(1000.0f - 2.0f * f32x(i)), a4_fEffort[i % 4]);
    Build();
    std::vector<f32x> vecScore;
    for (auto &poRider : m_vecRiders)
        vecScore.push_back(poRider->m_fn_fGetRelayScore());
    const f32x fBest = *std::max_element(vecScore.begin(), vecScore.end());
    i32x iK = 0;
    for (size_t i = 0; i < vecScore.size() && iK < 8; ++i)
        if (vecScore[i] >= fBest - 20.0f)
            ++iK;
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
    ASSERT_NE(m_oGroup.m_fn_poGetRelayTail(), nullptr);
    i32x iFollowers = 0;
    for (size_t i = 0; i < vecScore.size(); ++i)
    {
        i32x iRank = 0;
        for (size_t j = 0; j < vecScore.size(); ++j)
            if ((j < i && vecScore[j] >= vecScore[i]) || (j > i && vecScore[j] > vecScore[i]))
                ++iRank;
        if (iRank < iK)
            continue;
        ++iFollowers;
        EXPECT_EQ(m_vecRiders[i]->m_eAction, eAI_Action_RelayFollow) << i;
        EXPECT_EQ(m_vecRiders[i]->m_a4_fActionParameter[3], 0.3f * f32x(iRank - iK)) << i;
    }
    EXPECT_EQ(iFollowers, 100 - iK);
}

TEST_F(PelotonTest, ALineOfRelayersRotates)
{
    for (i32x i = 0; i < 4; ++i)
        fn_vRelayer(Add(1000.0f - 2.0f * f32x(i)), 80.0f);
    IRS2_CNormalCyclist *a4_poRider[4];
    for (i32x i = 0; i < 4; ++i)
        a4_poRider[i] = m_vecRiders[size_t(i)].get();
    Build();
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.5f);
    // One taker at the front, the others ascending behind each other.
    EXPECT_EQ(a4_poRider[0]->m_eAction, eAI_Action_RelayTake);
    EXPECT_EQ(a4_poRider[0]->m_poActionTarget, nullptr);
    for (i32x i = 1; i < 4; ++i)
    {
        EXPECT_EQ(a4_poRider[i]->m_eAction, eAI_Action_RelayAscend);
        EXPECT_EQ(a4_poRider[i]->m_poActionTarget, a4_poRider[i - 1]);
        EXPECT_NEAR(a4_poRider[i]->m_a4_fActionParameter[0], 1.6f, 1e-6f);
        EXPECT_NEAR(a4_poRider[i]->m_a4_fActionParameter[3], 0.15f, 1e-6f);
    }
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayHead(), a4_poRider[0]);
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayTail(), a4_poRider[3]);
    // The turn lasts 2 s: at 0.5 s a step it ends on the fourth step after it began.
    i32x iSteps = 0;
    while (a4_poRider[0]->m_eAction == eAI_Action_RelayTake && iSteps < 20)
    {
        Build();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.5f);
        ++iSteps;
    }
    EXPECT_EQ(iSteps, 5);
    // He pulls out to the side and the next one takes.
    EXPECT_EQ(a4_poRider[0]->m_eAction, eAI_Action_RelayExit);
    EXPECT_EQ(a4_poRider[0]->m_poActionTarget, a4_poRider[1]);
    EXPECT_NEAR(a4_poRider[0]->m_a4_fActionParameter[0], -0.8f, 1e-6f);
    EXPECT_NEAR(std::fabs(a4_poRider[0]->m_a4_fActionParameter[1]), 1.4f, 1e-6f);
    EXPECT_EQ(a4_poRider[1]->m_eAction, eAI_Action_RelayTake);
    EXPECT_EQ(a4_poRider[1]->m_poActionTarget, nullptr);
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayHead(), a4_poRider[1]);
    // After his second of exit he drops back along the line.
    for (i32x i = 0; i < 3 && a4_poRider[0]->m_eAction == eAI_Action_RelayExit; ++i)
    {
        Build();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.5f);
    }
    EXPECT_EQ(a4_poRider[0]->m_eAction, eAI_Action_RelayDescend);
    EXPECT_NEAR(a4_poRider[0]->m_a4_fActionParameter[0], 4.0f, 1e-6f);
    // Once behind the last of the line he ascends again, behind it.
    a4_poRider[0]->m_fSplinePosition = 990.0f;
    Build();
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.5f);
    EXPECT_EQ(a4_poRider[0]->m_eAction, eAI_Action_RelayAscend);
    EXPECT_EQ(a4_poRider[0]->m_poActionTarget, a4_poRider[3]);
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayTail(), a4_poRider[0]);
    EXPECT_EQ(a4_poRider[1]->m_eAction, eAI_Action_RelayTake);
}

TEST_F(PelotonTest, TeamTimeTrialRotationAmongItsRelayers)
{
    for (i32x i = 0; i < 4; ++i)
    {
        IRS2_CNormalCyclist *poRider = Add(1000.0f - 2.0f * f32x(i));
        poRider->m_eRole = eAI_Role_TeamTimeTrial;
        poRider->m_fRequestedEffort = 80.0f;
        poRider->m_fRequestedDuration = 3.0f;
        if (i != 2)
            poRider->m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 1);
    }
    Build();
    const ui32x uiBefore = fn_uiReports();
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_TeamTimeTrial, 0.5f);
    EXPECT_EQ(fn_uiReports(), uiBefore);
    // The third does not take turns: he follows the one before him; the fourth, a relayer,
    // ascends behind the follower.
    EXPECT_EQ(m_vecRiders[0]->m_eAction, eAI_Action_RelayTake);
    EXPECT_EQ(m_vecRiders[1]->m_eAction, eAI_Action_RelayAscend);
    EXPECT_EQ(m_vecRiders[1]->m_poActionTarget, m_vecRiders[0].get());
    EXPECT_EQ(m_vecRiders[2]->m_eAction, eAI_Action_RelayDescend);
    EXPECT_EQ(m_vecRiders[2]->m_poActionTarget, m_vecRiders[3].get());
    EXPECT_EQ(m_vecRiders[3]->m_eAction, eAI_Action_RelayAscend);
    EXPECT_EQ(m_vecRiders[3]->m_poActionTarget, m_vecRiders[1].get());
    EXPECT_EQ(m_oGroup.m_poRelayTail, m_vecRiders[3].get());
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayHead(), m_vecRiders[0].get());
    // Only a relayer of a road race is the tail the followers line up behind.
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayTail(), nullptr);
    EXPECT_NEAR(m_vecRiders[0]->m_fActionMaxTime, 3.0f, 1e-5f);
}

TEST_F(PelotonTest, FollowersArePlacedBehindTheRelayTail)
{
    IRS2_CNormalCyclist *poRelayer = Add(1000.0f);
    fn_vRelayer(poRelayer, 80.0f);
    std::vector<IRS2_CNormalCyclist *> vecFollowers;
    for (i32x i = 0; i < 4; ++i)
        vecFollowers.push_back(Add(990.0f - 2.0f * f32x(i)));
    Build();
    // Without a relay line every follower keeps his own target, unplaced.
    m_oGroup.m_fn_vArrangeFollowers(eAI_Action_FollowCyclist, 0.1f);
    EXPECT_EQ(vecFollowers[3]->m_a4_fActionParameter[0], 0.0f);
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
    ASSERT_EQ(m_oGroup.m_fn_poGetRelayTail(), poRelayer);
    m_oGroup.m_fn_vArrangeFollowers(eAI_Action_FollowCyclist, 0.1f);
    // d is the mean of the tail's rank (0) and the first follower's (1): 0; every follower is
    // placed at his rank's formation distance.
    for (i32x i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(vecFollowers[size_t(i)]->m_a4_fActionParameter[0], m_oGroup.m_fn_fGetFormationDistance(vecFollowers[size_t(i)], i),
                    1e-5f);
        EXPECT_NEAR(vecFollowers[size_t(i)]->m_a4_fActionParameter[3], 0.3f * f32x(i), 1e-5f);
    }
    const ui32x uiBefore = fn_uiReports();
    m_oGroup.m_fn_vArrangeFollowers(eAI_Action_Sprint, 0.1f);
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_Attacker, 0.1f);
    EXPECT_EQ(fn_uiReports(), uiBefore + 2);
}

TEST_F(PelotonTest, TheRelayLineAmongOtherRidersIsTakenInOrderAndItsOrderChecked)
{
    // Relayers (even places) between followers; after the group is built some riders move. The
    // line holds the relayers alone, in the group's order, and each pair of neighbours in it
    // (not in the group) out of position order is reported once.
    struct SCase
    {
        i32x m_iMoved;
        f32x m_fTo;
        i32x m_iMoved2;
        f32x m_fTo2;
        ui32x m_uiReports;
    };
    const SCase a5_oCase[5] = {
        {-1, 0.0f, -1, 0.0f, 0}, // in order
        {1, 1005.0f, 3, 1004.0f, 0}, // followers out of order only
        {4, 1001.0f, -1, 0.0f, 1}, // a relayer ahead of the one before him
        {4, 1001.0f, 6, 1002.0f, 2}, // two pairs in a row
        {0, 990.0f, -1, 0.0f, 1},    // the first behind the second
    };
    for (const SCase &roCase : a5_oCase)
    {
        m_vecRiders.clear();
        std::vector<IRS2_CNormalCyclist *> vecRelayers;
        for (i32x i = 0; i < 7; ++i)
        {
            IRS2_CNormalCyclist *poRider = Add(1000.0f - f32x(i));
            if (i % 2 == 0)
            {
                fn_vRelayer(poRider, 80.0f);
                vecRelayers.push_back(poRider);
            }
        }
        Build();
        if (roCase.m_iMoved >= 0)
            m_vecRiders[size_t(roCase.m_iMoved)]->m_fSplinePosition = roCase.m_fTo;
        if (roCase.m_iMoved2 >= 0)
            m_vecRiders[size_t(roCase.m_iMoved2)]->m_fSplinePosition = roCase.m_fTo2;
        const ui32x uiBefore = fn_uiReports();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
        EXPECT_EQ(fn_uiReports(), uiBefore + roCase.m_uiReports) << roCase.m_iMoved << " " << roCase.m_iMoved2;
        // Only the relayers were given relay actions; the followers keep theirs.
        for (auto &po : m_vecRiders)
            if (po->m_eRole != eAI_Role_RelayRelayer)
                EXPECT_EQ(po->m_eAction, eAI_Action_FollowCyclist);
        if (roCase.m_uiReports == 0)
        {
            EXPECT_EQ(m_oGroup.m_fn_poGetRelayHead(), vecRelayers.front());
            EXPECT_EQ(m_oGroup.m_fn_poGetRelayTail(), vecRelayers.back());
        }
    }
}

TEST_F(PelotonTest, AStrongRelayerFarBackRidesFreeAndACrosswindMakesAnEchelon)
{
    // Five riders ahead of a lone strong relayer: more than 3 k places behind the head.
    for (i32x i = 0; i < 5; ++i)
        Add(1010.0f - 2.0f * f32x(i));
    IRS2_CNormalCyclist *poRelayer = Add(1000.0f);
    fn_vRelayer(poRelayer, 80.0f);
    Build();
    m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
    EXPECT_EQ(poRelayer->m_eAction, eAI_Action_FreeEffort);
    EXPECT_EQ(poRelayer->m_iActionParameter, 100);
    EXPECT_EQ(poRelayer->m_poActionTarget, nullptr);
    EXPECT_EQ(m_oGroup.m_fn_poGetRelayTail(), nullptr);

    // Three relayers in a side wind of 10 m/s: the ascending ones slant away from the wind,
    // except on a steep road; a wind of 7 m/s is not above the bar, one a hair stronger is.
    struct SCase
    {
        CVector m_oWind;
        f32x m_fHalfSlope, m_fLateral;
    };
    for (const SCase &roCase : {SCase{{0.0f, 10.0f, 0.0f}, 0.0f, -0.8f}, SCase{{0.0f, -10.0f, 0.0f}, 0.0f, 0.8f},
                                SCase{{0.0f, 10.0f, 0.0f}, 0.06f, 0.0f}, SCase{{0.0f, 6.0f, 0.0f}, 0.0f, 0.0f},
                                SCase{{10.0f, 1.0f, 0.0f}, 0.0f, 0.0f}, SCase{{0.0f, 7.0f, 0.0f}, 0.0f, 0.0f},
                                SCase{{0.0f, 7.01f, 0.0f}, 0.0f, -0.8f}, SCase{{0.0f, -7.01f, 0.0f}, 0.06f, 0.0f}})
    {
        m_vecRiders.clear();
        m_oRace.m_oWind = roCase.m_oWind;
        m_oRace.m_fSlope = roCase.m_fHalfSlope;
        for (i32x i = 0; i < 3; ++i)
            fn_vRelayer(Add(1000.0f - 2.0f * f32x(i)), 80.0f);
        Build();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
        EXPECT_EQ(m_vecRiders[2]->m_eAction, eAI_Action_RelayAscend);
        EXPECT_NEAR(m_vecRiders[2]->m_a4_fActionParameter[1], roCase.m_fLateral, 1e-6f)
            << roCase.m_oWind.m_fX << "," << roCase.m_oWind.m_fY << " " << roCase.m_fHalfSlope;
    }
}

TEST_F(PelotonTest, AttackPositionsAreRankedByScoreTheRoadOrderBreakingTies)
{
    // Behind a relay tail, a rider's place is the count of better scores plus the equal ones
    // ahead of him; it shows in his second spacing, 0.3 a place from 0.3. Lines short and
    // long, many equal scores, a score that is not a number, a rider ahead of the tail.
    struct SCase
    {
        i32x m_iRiders;
        i32x m_iNaN;
        bool m_bOneAhead;
    };
    for (const SCase &roCase : {SCase{1, -1, false}, SCase{6, -1, true}, SCase{9, 4, false}, SCase{30, -1, true},
                                SCase{64, 10, false}, SCase{65, -1, false}, SCase{150, -1, true}, SCase{150, 77, true}})
    {
        m_vecRiders.clear();
        IRS2_CNormalCyclist *poRelayer = Add(2000.0f);
        fn_vRelayer(poRelayer, 80.0f);
        std::vector<IRS2_CNormalCyclist *> vecLine;
        for (i32x i = 0; i < roCase.m_iRiders; ++i)
        {
            const bool bAhead = roCase.m_bOneAhead && i == roCase.m_iRiders / 2;
            IRS2_CNormalCyclist *poRider = Add(bAhead ? 2500.0f : 1000.0f - f32x(i));
            poRider->m_eAction = eAI_Action_AttackPosition;
            poRider->m_iActionParameter = (i * 37 % 5) * 25;
            poRider->m_a6_fRating[eRatingType_AttackPosition] = i == roCase.m_iNaN ? NAN : f32x(i * 13 % 4) * 0.075f;
            vecLine.push_back(poRider);
        }
        Build();
        m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
        ASSERT_EQ(m_oGroup.m_fn_poGetRelayTail(), poRelayer);
        // The group lists the riders by road order: the same order the ranks break ties by.
        std::vector<IRS2_CAbstractCyclist *> vecOrder;
        for (i32x i = 0; i < m_oGroup.m_fn_iGetNumCyclists(); ++i)
            if (m_oGroup.m_fn_poGetCyclist(i)->m_eAction == eAI_Action_AttackPosition)
                vecOrder.push_back(m_oGroup.m_fn_poGetCyclist(i));
        std::vector<f32x> vecScore;
        for (IRS2_CAbstractCyclist *poRider : vecOrder)
            vecScore.push_back(0.3f * IRS2_RaceMath::fn_fRatio(f32x(poRider->m_iActionParameter), 0.0f, 100.0f) +
                               poRider->m_a6_fRating[eRatingType_AttackPosition]);
        for (IRS2_CAbstractCyclist *poRider : vecOrder)
            poRider->m_fn_vSetPlacement(-1.0f, -1.0f, -1.0f, -1.0f);
        m_oGroup.m_fn_vArrangeFollowers(eAI_Action_AttackPosition, 0.1f);
        for (size_t i = 0; i < vecOrder.size(); ++i)
        {
            i32x iPlace = 0;
            for (size_t j = 0; j < vecOrder.size(); ++j)
                if (vecScore[j] > vecScore[i] || (vecScore[j] == vecScore[i] && j < i))
                    ++iPlace;
            const f32x *pfP = vecOrder[i]->m_a4_fActionParameter;
            if (vecOrder[i]->m_fSplinePosition > poRelayer->m_fSplinePosition)
            {
                EXPECT_EQ(pfP[0], 0.0f) << roCase.m_iRiders;
                EXPECT_EQ(pfP[3], 0.0f) << roCase.m_iRiders;
                continue;
            }
            EXPECT_EQ(pfP[2], 0.3f) << roCase.m_iRiders << " " << i;
            EXPECT_EQ(pfP[3], 0.3f * f32x(iPlace + 1)) << roCase.m_iRiders << " " << i;
            EXPECT_GT(pfP[0], 0.0f) << roCase.m_iRiders << " " << i;
        }
    }
}

TEST_F(PelotonTest, LeadersFromTheFieldReadOnceAgreeWithEachRidersOwnTest)
{
    // The manager reads its race's leaders once for the whole build: a rider of that race is a
    // leader by it, a rider of another race by his own race's field; the statistics match
    // adding each rider on his own.
    CRoadRace oOther;
    m_oRace.m_iLeaders = (1 << eLeaderType_Leader) | (1 << eLeaderType_Puncher);
    oOther.m_iLeaders = 1 << eLeaderType_Sprinter;
    const i32x a6_iBits[6] = {1 << eLeaderType_Leader, 1 << eLeaderType_Sprinter, 0, 1 << eLeaderType_None,
                              (1 << eLeaderType_Sprinter) | (1 << eLeaderType_Puncher), 1 << eLeaderType_Puncher};
    for (i32x i = 0; i < 12; ++i)
    {
        IRS2_CNormalCyclist *poRider = Add(1000.0f - 3.0f * f32x(i));
        poRider->m_iLeaderTypeBits = a6_iBits[i % 6];
        if (i % 4 == 3)
            poRider->m_fn_vSetRace(&oOther);
    }
    struct SCase
    {
        const IRS2_CCyclistRace *m_poRace;
        i32x m_iField;
    };
    for (const SCase &roCase : {SCase{&m_oRace, m_oRace.m_iLeaders}, SCase{&oOther, oOther.m_iLeaders}, SCase{nullptr, 0}})
    {
        Build();
        const IRS2_CPeloton &oPlain = m_oGroup;
        i32x iExpected = 0;
        for (auto &poRider : m_vecRiders)
            iExpected += poRider->m_fn_bIsLeader();
        EXPECT_EQ(oPlain.m_iNumLeaders, iExpected);
        IRS2_CPeloton oOnce;
        for (i32x i = 0; i < oPlain.m_fn_iGetNumCyclists(); ++i)
            EXPECT_TRUE(oOnce.m_fn_bAddCyclist(oPlain.m_fn_poGetCyclist(i), roCase.m_poRace, roCase.m_iField));
        EXPECT_FALSE(oOnce.m_fn_bAddCyclist(nullptr, roCase.m_poRace, roCase.m_iField));
        EXPECT_EQ(oOnce.m_iNumLeaders, iExpected) << roCase.m_iField;
        EXPECT_EQ(oOnce.m_fn_iGetNumCyclists(), oPlain.m_fn_iGetNumCyclists());
        EXPECT_EQ(std::bit_cast<ui32x>(oOnce.m_fRoadWidthSum), std::bit_cast<ui32x>(oPlain.m_fRoadWidthSum));
        EXPECT_EQ(std::bit_cast<ui32x>(oOnce.m_fBendValue), std::bit_cast<ui32x>(oPlain.m_fBendValue));
        EXPECT_EQ(oOnce.m_a25_iTeamCyclists[0], oPlain.m_a25_iTeamCyclists[0]);
    }
}

TEST_F(PelotonTest, ARunAddedAtOnceLeavesWhatAddingEachRiderInTurnLeaves)
{
    // The manager adds each group's riders as one run. Over a road whose slope, cobbles, width
    // and bends vary, with riders of two races, four teams and none, every action and role
    // (and values outside them), running timers, a power that is not a number, nulls and more
    // riders than the group holds, the group and every rider hold the same bits as when each
    // rider is added on his own, whether the run starts an empty group or follows riders
    // already in it.
    struct CVaryingRoad : CRoadRace
    {
        f32x m_fn_fGetHalfSlope(f32x _fPosition) const override { return 0.03f * std::sin(0.37f * _fPosition); }
        bool m_fn_bIsPaved(f32x _fPosition) const override { return i32x(_fPosition) % 7 < 2; }
        f32x m_fn_fGetRoadWidth(f32x _fPosition) const override { return 5.0f + std::fmod(_fPosition, 4.5f); }
        f32x m_fn_fGetDirectionChangeAhead(f32x _fPosition) const override { return 0.2f * std::fabs(std::cos(0.11f * _fPosition)); }
    };
    CVaryingRoad oRoad, oOther;
    oRoad.m_iLeaders = (1 << eLeaderType_Leader) | (1 << eLeaderType_Puncher);
    oOther.m_iLeaders = 1 << eLeaderType_Sprinter;
    IRS2_CTeamManager oTeams;
    IRS2_CTeam *a4_poTeam[4] = {oTeams.m_fn_poTakeNextTeam("A"), oTeams.m_fn_poTakeNextTeam("B"), oTeams.m_fn_poTakeNextTeam("C"),
                                oTeams.m_fn_poTakeNextTeam("D")};
    const i32x iRiders = MAX_MANAGED_CYCLISTS + 5;
    f32x fPosition = 9000.0f;
    for (i32x i = 0; i < iRiders; ++i)
    {
        fPosition -= 0.3f + f32x((i * 13) % 7) * 0.45f;
        IRS2_CNormalCyclist *poRider = Add(fPosition);
        poRider->m_fn_vSetRace(i % 9 == 4 ? static_cast<IRS2_CCyclistRace *>(&oOther) : &oRoad);
        if (i % 25 < 4)
            a4_poTeam[i % 25]->m_fn_bAddCyclist(poRider);
        poRider->m_eAction = eAI_Action((i * 7) % 37 - 1);
        poRider->m_eRole = eAI_Role((i * 5) % (eAI_Role_Number + 2) - 1);
        poRider->m_iLeaderTypeBits = (i * 11) % 6 == 0 ? 0 : 1 << ((i * 11) % 6);
        poRider->m_fAttackTimeLeft = i % 6 == 1 ? 2.0f : -1.0f;
        poRider->m_fSprintTacticTimeLeft = i % 8 == 3 ? 1.5f : -0.5f;
        poRider->m_fSpeed = 11.0f + f32x(i % 13) * 0.37f;
        poRider->m_fMaxPower = i == 57 ? NAN : 60.0f + f32x((i * 29) % 41);
        poRider->m_oCarac.m_fSprint = i % 17 == 5 ? -0.0f : f32x((i * 31) % 53) * 1.5f;
        for (i32x j = 0; j < eRatingType_Number; ++j)
            poRider->m_a6_iRatingRank[j] = (i * (j + 3) + 7 * j) % 211;
    }
    oTeams.m_fn_vBuildValidTeams();
    std::vector<IRS2_CAbstractCyclist *> vecRun;
    for (auto &poRider : m_vecRiders)
        vecRun.push_back(poRider.get());
    vecRun.insert(vecRun.begin() + 9, nullptr);
    vecRun.insert(vecRun.begin() + 120, nullptr);

    // The riders' fields as they stood before the group was built.
    const auto fn_vStart = [&](i32x _iBefore) {
        m_oGroup.m_fn_vReset();
        for (auto &poRider : m_vecRiders)
        {
            poRider->m_fGroupRoadWidth = poRider->m_fCurveFactor = poRider->m_fDistanceFromGroupHead = -7.0f;
            poRider->m_fn_vSetCyclistProperty(ePropertyType_PreviousAttacker, m_vecRiders[0].get());
            poRider->m_fn_vSetCyclistProperty(ePropertyType_PreviousSprinter, m_vecRiders[1].get());
        }
        for (i32x i = 0; i < _iBefore; ++i)
            m_oGroup.m_fn_bAddCyclist(m_vecRiders[size_t(150 + i)].get(), &oRoad, oRoad.m_iLeaders);
    };
    struct SCase
    {
        i32x m_iBefore, m_iFirst, m_iCount;
        const IRS2_CCyclistRace *m_poRace;
    };
    const i32x iAll = i32x(vecRun.size());
    for (const SCase &roCase : {SCase{0, 0, iAll, &oRoad}, SCase{3, 0, 40, &oRoad}, SCase{0, 5, 1, &oRoad}, SCase{2, 7, 0, &oRoad},
                                SCase{0, 0, 60, &oOther}, SCase{4, 30, 100, nullptr}})
    {
        fn_vStart(roCase.m_iBefore);
        i32x iTaken = 0;
        for (i32x i = roCase.m_iFirst; i < roCase.m_iFirst + roCase.m_iCount; ++i)
            iTaken += m_oGroup.m_fn_bAddCyclist(vecRun[size_t(i)], roCase.m_poRace, oRoad.m_iLeaders);
        const std::vector<std::uint64_t> vecInTurn = m_fn_vecAddedState();
        if (roCase.m_iCount == iAll)
            EXPECT_EQ(iTaken, MAX_MANAGED_CYCLISTS);
        fn_vStart(roCase.m_iBefore);
        EXPECT_EQ(m_oGroup.m_fn_iAddCyclists(vecRun.data() + roCase.m_iFirst, roCase.m_iCount, roCase.m_poRace, oRoad.m_iLeaders), iTaken);
        const std::vector<std::uint64_t> vecAtOnce = m_fn_vecAddedState();
        ASSERT_EQ(vecAtOnce.size(), vecInTurn.size());
        for (size_t i = 0; i < vecInTurn.size(); ++i)
            ASSERT_EQ(vecAtOnce[i], vecInTurn[i]) << "word " << i << " of the run of " << roCase.m_iCount << " after " << roCase.m_iBefore;
    }
}

TEST_F(PelotonTest, EachTeamsOtherLeaderTypesAreTheUnionOfTheOtherTeams)
{
    // Closing a group gives each team the union of the other teams' leader types: a table of
    // team layouts (none, one team, types shared or held by one team only, every bit, the sign
    // bit) against the union taken team by team.
    struct SCase
    {
        i32x m_iSeed;
        i32x m_iTeams;
    };
    for (const SCase &roCase : {SCase{0, 0}, SCase{1, 1}, SCase{2, 2}, SCase{3, 5}, SCase{4, 25}, SCase{5, 25}, SCase{6, 13}})
    {
        m_oGroup.m_fn_vReset();
        for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
        {
            const ui32x uiMix = ui32x(i + 1) * 2654435761u ^ ui32x(roCase.m_iSeed) * 40503u;
            i32x iTypes = i < roCase.m_iTeams ? i32x(uiMix >> (roCase.m_iSeed % 7)) & (roCase.m_iSeed % 2 ? 0x7 : 0xFFFF) : 0;
            if (roCase.m_iSeed == 5)
                iTypes = i == 3 ? -1 : i == 9 ? INT_MIN : 1 << (i % 11);
            m_oGroup.m_a25_iTeamLeaderTypes[i] = iTypes;
        }
        m_oGroup.m_fn_vClose();
        for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
        {
            i32x iExpected = 0;
            for (i32x j = 0; j < IRS2_MAX_TEAMS; ++j)
                if (j != i)
                    iExpected |= m_oGroup.m_a25_iTeamLeaderTypes[j];
            EXPECT_EQ(m_oGroup.m_a25_iOtherTeamsLeaderTypes[i], iExpected) << roCase.m_iSeed << " team " << i;
        }
    }
}

TEST_F(PelotonTest, FormationSpacingsKeepTheBitsOfTheirRecurrence)
{
    // The table is filled when the program starts: every place holds the bits the recurrence
    // gives at run time (0.32 plus a step per place, the step narrowing from 0.8 to 0.32
    // between places 6 and 12), and a place out of range reads the nearest end.
    f32x fSpacing = 0.0f;
    for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
    {
        volatile f32x fOpaque = f32x(i);
        const f32x fStep = IRS2_RaceMath::fn_fLerp(IRS2_RaceMath::fn_fRatio(fOpaque, 6.0f, 12.0f), 0.8f, 0.32f);
        fSpacing = (i == 0 ? 0.32f : fSpacing) + fStep;
        ASSERT_EQ(std::bit_cast<ui32x>(IRS2_CPeloton::s_fn_fGetFormationSpacing(i)), std::bit_cast<ui32x>(fSpacing)) << i;
    }
    EXPECT_EQ(std::bit_cast<ui32x>(IRS2_CPeloton::s_fn_fGetFormationSpacing(MAX_MANAGED_CYCLISTS)), std::bit_cast<ui32x>(fSpacing));
    EXPECT_EQ(IRS2_CPeloton::s_fn_fGetFormationSpacing(-1), IRS2_CPeloton::s_fn_fGetFormationSpacing(0));
    // A group reads them through its width factor (1 on an 8 m road, unstretched).
    IRS2_CNormalCyclist *poRider = Add(100.0f);
    Build();
    for (i32x i : {0, 5, 11, 150, 199, 250})
        EXPECT_EQ(std::bit_cast<ui32x>(m_oGroup.m_fn_fGetFormationDistance(poRider, i)),
                  std::bit_cast<ui32x>(IRS2_CPeloton::s_fn_fGetFormationSpacing(i) * 1.0f))
            << i;
}

TEST_F(PelotonTest, TheRidersAheadAreTheFirstRidersRankAsItIsWhenAsked)
{
    // Read inline from the group's first rider, at the moment it is asked (a sort after the
    // build moves it); an empty group answers 0 and is reported.
    for (i32x i = 0; i < 3; ++i)
        Add(500.0f - f32x(i));
    Build();
    IRS2_CNormalCyclist *poFirst = m_vecRiders[0].get();
    for (i32x iRank : {0, 7, 41})
    {
        poFirst->m_iSortedRank = iRank;
        const ui32x uiBefore = fn_uiReports();
        EXPECT_EQ(m_oGroup.m_fn_iGetNumCyclistsAhead(), iRank);
        EXPECT_EQ(fn_uiReports(), uiBefore);
    }
    m_oGroup.m_fn_vReset();
    const ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(m_oGroup.m_fn_iGetNumCyclistsAhead(), 0);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
}

TEST_F(PelotonTest, TheSprintOrderIsTheStableOrderForEveryGroupSize)
{
    // Groups of every size around the sort's runs of eight, with many equal sprinters, signed
    // zeros and a sprint value that is not a number: the order is the one a stable sort of the
    // road order gives, the better sprinter first.
    struct SCase
    {
        i32x m_iRiders;
        i32x m_iNaN;
    };
    for (const SCase &roCase : {SCase{1, -1}, SCase{2, -1}, SCase{7, -1}, SCase{8, -1}, SCase{9, -1}, SCase{16, -1}, SCase{17, -1},
                                SCase{33, -1}, SCase{64, -1}, SCase{100, -1}, SCase{150, -1}, SCase{200, -1}, SCase{40, 13}})
    {
        m_vecRiders.clear();
        for (i32x i = 0; i < roCase.m_iRiders; ++i)
        {
            IRS2_CNormalCyclist *poRider = Add(5000.0f - f32x(i));
            poRider->m_oCarac.m_fSprint = i == roCase.m_iNaN ? NAN : i % 11 == 3 ? (i % 2 ? -0.0f : 0.0f) : f32x((i * 37) % 9) * 7.5f;
        }
        Build();
        const std::vector<IRS2_CAbstractCyclist *> vecExpected = m_fn_vecStableSprintOrder();
        m_oGroup.m_fn_vSortBySprint();
        for (i32x i = 0; i < roCase.m_iRiders; ++i)
            ASSERT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(i), vecExpected[size_t(i)]) << roCase.m_iRiders << " " << i;
        EXPECT_EQ(m_oGroup.m_fn_poGetCyclistBySprint(roCase.m_iRiders), nullptr);
    }
}

TEST(PelotonRanks, EveryWayOfRankingGivesThePairwiseCount)
{
    // Lines of every length around the blocks of 4 and 8 lanes and the switch to the sort, with
    // ties, signed zeros, infinities and scores that are not numbers: each way gives the rank of
    // the plain count (the better scores and the equal ones before).
    struct SCase
    {
        i32x m_iCount;
        i32x m_iNaN; // index of a score that is not a number, -1 none
        i32x m_iModulo; // few distinct scores: many ties
    };
    const SCase a_oCases[] = {{0, -1, 5},  {1, -1, 5},  {2, -1, 1},   {3, -1, 2},    {4, -1, 3},    {5, -1, 7},   {7, 2, 3},
                              {8, -1, 4},  {9, -1, 9},  {15, -1, 4},  {16, 15, 4},   {17, -1, 17},  {31, -1, 6},  {33, 0, 5},
                              {63, -1, 7}, {64, -1, 3}, {65, -1, 11}, {100, -1, 13}, {127, -1, 40}, {128, 64, 9}, {129, -1, 31},
                              {150, -1, 50}, {199, 198, 7}, {200, -1, 200}};
    for (const SCase &ro : a_oCases)
    {
        std::vector<f32x> vecScore;
        for (i32x i = 0; i < ro.m_iCount; ++i)
        {
            const i32x k = (i * 37 + 11) % ro.m_iModulo;
            f32x f = f32x(k) * 2.5f - 20.0f;
            if (k == 8)
                f = (i % 2) ? -0.0f : 0.0f;
            else if (k == 9)
                f = (i % 2) ? INFINITY : -INFINITY;
            vecScore.push_back(i == ro.m_iNaN ? NAN : f);
        }
        std::vector<i32x> vecExpected(size_t(ro.m_iCount), 0);
        for (i32x i = 0; i < ro.m_iCount; ++i)
            for (i32x j = 0; j < ro.m_iCount; ++j)
                if ((j < i && vecScore[size_t(j)] >= vecScore[size_t(i)]) || (j > i && vecScore[size_t(j)] > vecScore[size_t(i)]))
                    ++vecExpected[size_t(i)];
        for (i32x iLanes : {0, 1, 4, 8})
        {
            std::vector<i32x> vecRank(size_t(ro.m_iCount) + 1, -7);
            IRS2_CPeloton::s_fn_vRankScores(vecScore.data(), ro.m_iCount, vecRank.data(), iLanes);
            for (i32x i = 0; i < ro.m_iCount; ++i)
                ASSERT_EQ(vecRank[size_t(i)], vecExpected[size_t(i)]) << ro.m_iCount << " lanes " << iLanes << " at " << i;
            EXPECT_EQ(vecRank[size_t(ro.m_iCount)], -7) << "written past the line";
        }
    }
}

TEST_F(PelotonTest, AllFollowersInOnePassArePlacedAsByTheTwoArrangements)
{
    // Followers, attack positions and other riders mixed along the group, with and without a
    // relay tail, on a narrow road: one pass places everyone, to the bit, as the attack
    // positions then the followers arranged in turn, and leaves the others alone.
    const eAI_Action a5_eAction[5] = {eAI_Action_FollowCyclist, eAI_Action_AttackPosition, eAI_Action_FreeEffort,
                                      eAI_Action_AttackPosition, eAI_Action_FollowCyclist};
    for (bool bTail : {true, false})
        for (i32x iRiders : {3, 12, 90})
        {
            m_vecRiders.clear();
            m_oRace.m_fWidth = 6.5f;
            if (bTail)
                fn_vRelayer(Add(3000.0f), 80.0f);
            for (i32x i = 0; i < iRiders; ++i)
            {
                IRS2_CNormalCyclist *poRider = Add(i == 4 ? 3100.0f : 2000.0f - 1.5f * f32x(i));
                poRider->m_eAction = a5_eAction[(i * 7) % 5];
                poRider->m_iActionParameter = (i * 37 % 5) * 25;
                poRider->m_a6_fRating[eRatingType_AttackPosition] = f32x(i * 13 % 4) * 0.075f;
            }
            Build();
            m_oGroup.m_fn_vOrganizeRelay(eAI_Role_RelayRelayer, 0.1f);
            ASSERT_EQ(m_oGroup.m_fn_poGetRelayTail() != nullptr, bTail);
            const auto fn_vecPlacements = [&] {
                std::vector<ui32x> vec;
                for (auto &po : m_vecRiders)
                    for (f32x f : po->m_a4_fActionParameter)
                        vec.push_back(std::bit_cast<ui32x>(f));
                return vec;
            };
            const auto fn_vUnplace = [&] {
                for (auto &po : m_vecRiders)
                    if (po->m_eAction != eAI_Action_RelayTake)
                        po->m_fn_vSetPlacement(-1.0f, -2.0f, -3.0f, -4.0f);
            };
            fn_vUnplace();
            m_oGroup.m_fn_vArrangeFollowers(eAI_Action_AttackPosition, 0.1f);
            m_oGroup.m_fn_vArrangeFollowers(eAI_Action_FollowCyclist, 0.1f);
            const std::vector<ui32x> vecTwo = fn_vecPlacements();
            fn_vUnplace();
            m_oGroup.m_fn_vArrangeAllFollowers(0.1f);
            EXPECT_EQ(fn_vecPlacements(), vecTwo) << bTail << " " << iRiders;
            // The riders of another action keep what they had.
            for (auto &po : m_vecRiders)
                if (po->m_eAction == eAI_Action_FreeEffort)
                    EXPECT_EQ(po->m_a4_fActionParameter[0], -1.0f);
        }
}
