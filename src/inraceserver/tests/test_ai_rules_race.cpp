// The race's side of the AI rules: its leader-type fields as properties, the end of a stage race
// it knows, and rules of this module evaluated by the race's team slice for a team's leader.
#include "AiRulesSupport.h"

using namespace IRS_Test;

namespace
{
class AiRulesInRace : public CAiRulesTest
{
};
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
