// The race's side of the AI rules: its leader-type fields as properties, the end of a stage race
// it knows, and rules of this module evaluated by the race's team slice for a team's leader.
#include "AiRulesSupport.h"
#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

using namespace IRS_Test;

namespace
{
class AiRulesInRace : public CAiRulesTest
{
};

// A rule that answers nothing and notes the rule set it stands in.
std::vector<i32x> s_vecSetsRun;
template <i32x tiSet>
IRS2_AI_RULE(fn_eNoteSet)
{
    (void)_poRace, (void)_poCyclist;
    _rfIntensity = 1.0f;
    _rpoTarget = nullptr;
    s_vecSetsRun.push_back(tiSet);
    return eAI_Tactic_NotInitialized;
}
template <i32x... tiSets>
void fn_vAddNoteRules(IRS2_CRulesContainer *(IRS2_CNormalRace::*_pfnSet)(i32x), IRS2_CNormalRace *_poRace,
                      std::integer_sequence<i32x, tiSets...>)
{
    const IRS2_tdRule a_pfnRule[] = {&fn_eNoteSet<tiSets>...};
    // Above every rule of the tables, in set order.
    for (i32x k = 0; k < i32x(sizeof...(tiSets)); ++k)
        (_poRace->*_pfnSet)(k)->m_fn_vAddRule(a_pfnRule[k], 1000.0f - f32x(k), "Note");
}
} // namespace

TEST_F(AiRulesInRace, LeaderFieldsAreTheRacesProperties)
{
    MakeRace(2, 2);
    IRS2_CAbstractCyclist *R = Rider(0, 0);
    R->m_iLeaderTypeBits = 1 << eLeaderType_Leader;
    m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0);
    EXPECT_FALSE(R->m_fn_bIsLeader());
    m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 1 << eLeaderType_Leader);
    EXPECT_TRUE(R->m_fn_bIsLeader());
    EXPECT_EQ(m_poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField), 1 << eLeaderType_Leader);
    m_poRace->m_fn_vSetIntProperty(ePropertyType_MarlousBitField, 1 << eLeaderType_Marlou);
    R->m_iLeaderTypeBits = 1 << eLeaderType_Marlou;
    EXPECT_TRUE(R->m_fn_bIsMarlou());
    EXPECT_FALSE(R->m_fn_bIsLeader());
}

TEST_F(AiRulesInRace, EndOfTourIsTheLastThirdOfTheStages)
{
    // Per stage race of the sample world: a stage is late when its number over the race's
    // number of stages is above 0.66.
    std::map<i32x, i32x> mapStages;
    for (const WG_SStage &roStage : fn_roWorld().m_oPlan.m_oStages)
        ++mapStages[roStage.m_iRace];
    bool a2_bSeen[2] = {false, false};
    for (const WG_SStage &roStage : fn_roWorld().m_oPlan.m_oStages)
    {
        const bool bExpected = f32x(roStage.m_iNumber) / f32x(mapStages[roStage.m_iRace]) > 0.66f;
        if (roStage.m_iType != 1 || mapStages[roStage.m_iRace] < 3 || a2_bSeen[bExpected])
            continue;
        fn_aiEnterRace(m_oDb.get(), roStage.m_iRace, 2, 2);
        SRaceDay oDay(roStage, false);
        fn_vCutRoute(oDay, 2000.0f);
        CRuleRace oRace(oDay.m_oSetup);
        const bool bLate = f32x(roStage.m_iNumber) / f32x(mapStages[roStage.m_iRace]) > 0.66f;
        EXPECT_EQ(oRace.m_fn_bIsEndOfTour(), bLate) << roStage.m_iNumber << " of " << mapStages[roStage.m_iRace];
        a2_bSeen[bExpected] = true;
    }
    EXPECT_TRUE(a2_bSeen[0] && a2_bSeen[1]) << "an early and a late stage";
}

TEST_F(AiRulesInRace, TheTeamSliceRunsTheRulesForItsLeaders)
{
    MakeRace(2, 3);
    m_poRace->SetRuleType(eAIRuleType_Race_Classic);
    IRS2_CAbstractCyclist *L = Put(Rider(0, 0), 95.0f);
    L->m_iLeaderTypeBits = 1 << eLeaderType_Puncher;
    for (i32x i = 1; i < 3; ++i)
        PutAt(Rider(0, i), L->m_fSplinePosition - f32x(i));
    for (i32x i = 0; i < 3; ++i)
        PutAt(Rider(1, i), L->m_fSplinePosition - 3.0f - f32x(i));
    IRS2_CStrategicGroup &roGroup = Strategic(L, {Rider(0, 1), Rider(0, 2)});
    Build();
    IRS2_CRulesContainer *poSet = m_poRace->m_fn_poGetClassicRules(eLeaderType_Puncher);
    poSet->m_fn_vAddRule(&AiRule_Nothing, 1.0f, "Nothing");
    poSet->m_fn_vAddRule(&AiRule_Harden, 5.0f, "Harden");
    poSet->m_fn_vAddRule(&AiRule_PrepareSprint_TourFlat, 7.0f, "Prepare Sprint");
    m_poRace->m_fn_vUpdateTeamsTactics(0, 1);
    // 1000 m from the end: the sprint's preparation answers first.
    EXPECT_EQ(roGroup.m_eTactic, eAI_Tactic_Harden);
    EXPECT_FLOAT_EQ(roGroup.m_fRatio, 1.1f);
    EXPECT_EQ(L->m_oText, "Prepare Sprint");
    EXPECT_EQ(L->m_poTacticTarget, nullptr);
}

TEST_F(AiRulesInRace, TeamSituationSumsTheRidersAheadOfTheLeadersGroup)
{
    // Four teams of five in four road groups 300 m apart, every rider with ranks, types, a
    // record and a gap of his own; the situation of a leader is compared with the sums made
    // here over the sorted riders ahead of his group, bit for bit.
    MakeRace(4, 5);
    for (i32x t = 0; t < 4; ++t)
        for (i32x i = 0; i < 5; ++i)
        {
            const i32x k = t * 5 + i;
            IRS2_CAbstractCyclist *R = PutAt(Rider(t, i), At(80.0f) - 300.0f * f32x((k * 7) % 4) - 1.5f * f32x(k));
            m_mapGap[R] = 0.37f * f32x((k * 11) % 17);
            R->m_iLeaderTypeBits = 1 << ((k * 5) % 11);
            for (i32x c = 0; c < IRS2_CAbstractCyclist::NUM_RATINGS; ++c)
                R->m_a6_iRatingRank[c] = 1 + (k * (c + 3)) % 23;
            R->m_a3_oClassification[0] = IRS2_SRaceClassification{13.7f * f32x((k * 3) % 5), 0.1f * f32x(k % 7), 0};
            R->m_a3_oClassification[1] = IRS2_SRaceClassification{-1000.0f, -1000.0f, 0}; // not the live one
        }
    Build();
    IRS2_CAbstractCyclistManager *poManager = m_poRace->m_fn_poGetCyclistManager();
    ASSERT_GE(poManager->m_fn_iGetNumGroups(), 4);
    const auto fn_oExpected = [&](i32x _iTeam, const IRS2_CAbstractCyclist *_poLeader) {
        IRS2_CNormalRace::STeamSituation o;
        o.m_fn_vReset();
        o.m_iKey = _poLeader->m_poGroup->m_fn_poGetCyclist(0)->m_iSortedRank;
        for (i32x r = 0; r < o.m_iKey; ++r)
        {
            const IRS2_CAbstractCyclist *C = poManager->m_fn_poGetSortedCyclist(r);
            const bool bTeam = C->m_poTeam == Team(_iTeam);
            for (i32x c = 0; c < 5; ++c)
            {
                const i32x iRank = c == 0 ? C->m_iSortedRank : C->m_a6_iRatingRank[c - 1];
                i32x &riMin = bTeam ? o.m_a5_iTeamMin[c] : o.m_a5_iOthersMin[c];
                i32x &riMax = bTeam ? o.m_a5_iTeamMax[c] : o.m_a5_iOthersMax[c];
                riMin = std::min(riMin, iRank);
                riMax = std::max(riMax, iRank);
            }
            (bTeam ? o.m_iTeamLeaderTypes : o.m_iOthersLeaderTypes) |= C->m_iLeaderTypeBits;
            if (!bTeam)
                o.m_fBestLiveTime = std::min(o.m_fBestLiveTime, 10.0f * Gap(C) + C->m_fn_roGetClassification(1).m_fStanding +
                                                                    C->m_fn_roGetClassification(1).m_fGained);
        }
        return o;
    };
    const auto fn_vCheck = [&](i32x _iTeam, const IRS2_CAbstractCyclist *_poLeader, const char *_szWhat) {
        const IRS2_CNormalRace::STeamSituation &roGot = m_poRace->m_fn_roGetTeamSituation(_iTeam);
        const IRS2_CNormalRace::STeamSituation oWant = fn_oExpected(_iTeam, _poLeader);
        EXPECT_EQ(roGot.m_iKey, oWant.m_iKey) << _szWhat;
        for (i32x c = 0; c < 5; ++c)
        {
            EXPECT_EQ(roGot.m_a5_iTeamMin[c], oWant.m_a5_iTeamMin[c]) << _szWhat << " " << c;
            EXPECT_EQ(roGot.m_a5_iTeamMax[c], oWant.m_a5_iTeamMax[c]) << _szWhat << " " << c;
            EXPECT_EQ(roGot.m_a5_iOthersMin[c], oWant.m_a5_iOthersMin[c]) << _szWhat << " " << c;
            EXPECT_EQ(roGot.m_a5_iOthersMax[c], oWant.m_a5_iOthersMax[c]) << _szWhat << " " << c;
        }
        EXPECT_EQ(std::bit_cast<ui32x>(roGot.m_fBestLiveTime), std::bit_cast<ui32x>(oWant.m_fBestLiveTime)) << _szWhat;
        EXPECT_EQ(roGot.m_iTeamLeaderTypes, oWant.m_iTeamLeaderTypes) << _szWhat;
        EXPECT_EQ(roGot.m_iOthersLeaderTypes, oWant.m_iOthersLeaderTypes) << _szWhat;
    };
    // Per team, its riders' groups from the back to the front (each key the sum from the last
    // one on), then from the front to the back (a smaller key starts again), each once more (the
    // same key is kept).
    for (i32x t = 0; t < 4; ++t)
    {
        std::vector<IRS2_CAbstractCyclist *> vecLeaders;
        for (i32x i = 0; i < 5; ++i)
            vecLeaders.push_back(Rider(t, i));
        std::sort(vecLeaders.begin(), vecLeaders.end(), [](const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB) {
            return _poA->m_poGroup->m_iGroupIndex > _poB->m_poGroup->m_iGroupIndex;
        });
        const_cast<IRS2_CNormalRace::STeamSituation &>(m_poRace->m_fn_roGetTeamSituation(t)).m_iKey = -1;
        for (const char *szPass : {"back to front", "front to back"})
        {
            for (IRS2_CAbstractCyclist *L : vecLeaders)
                for (i32x iTimes = 0; iTimes < 2; ++iTimes)
                {
                    m_poRace->m_fn_vRefreshTeamSituation(t, L);
                    fn_vCheck(t, L, szPass);
                }
            std::reverse(vecLeaders.begin(), vecLeaders.end());
        }
    }
}

TEST_F(AiRulesInRace, ALeaderRunsTheSetsOfHisFirstFiveTypesOfTheRacesFamily)
{
    struct SCase
    {
        i32x m_iRuleType;
        i32x m_iBits;
        std::vector<i32x> m_vecSets;
    };
    const SCase a_oCases[] = {
        {eAIRuleType_Race_Classic, 1 << 3, {3}},
        {eAIRuleType_Race_Classic, (1 << 0) | (1 << 4) | (1 << 10), {0, 4, 10}},
        {eAIRuleType_Race_Classic, 0x7FF, {0, 1, 2, 3, 4}},
        {eAIRuleType_Race_Classic, (1 << 9) | (1 << 11) | (1 << 16) | (1 << 20), {9}}, // types beyond the family
        {eAIRuleType_Race_Classic, 1 << 12, {}},
        {eAIRuleType_Race_Tour, (1 << 11) | (1 << 16) | (1 << 17) | (1 << 31), {11, 16}},
        {eAIRuleType_Race_Tour, 0x1FFFF & ~0x15, {1, 3, 5, 6, 7}},
        {eAIRuleType_Race_Tour, 0, {}},
    };
    for (const SCase &roCase : a_oCases)
    {
        MakeRace(2, 3);
        m_poRace->SetRuleType(roCase.m_iRuleType);
        fn_vAddNoteRules(&IRS2_CNormalRace::m_fn_poGetClassicRules, Race(), std::make_integer_sequence<i32x, 11>{});
        fn_vAddNoteRules(&IRS2_CNormalRace::m_fn_poGetTourRules, Race(), std::make_integer_sequence<i32x, 17>{});
        IRS2_CAbstractCyclist *L = Put(Rider(0, 0), 50.0f);
        L->m_iLeaderTypeBits = roCase.m_iBits;
        Strategic(L, {});
        Build();
        s_vecSetsRun.clear();
        m_poRace->m_fn_vUpdateTeamsTactics(0, 1);
        EXPECT_EQ(s_vecSetsRun, roCase.m_vecSets) << roCase.m_iRuleType << " " << roCase.m_iBits;
    }
}
