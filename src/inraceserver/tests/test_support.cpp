// The race tests' shared support: the sample world, the signal recorder and the seeded generator.
#include "IRS_TestSupport.h"

using namespace IRS_Test;

TEST(RaceTestSupport, TheSampleWorldIsBuiltOnceWithItsStages)
{
    SWorld &roWorld = fn_roWorld();
    ASSERT_TRUE(roWorld.m_bBuilt);
    EXPECT_EQ(&fn_roWorld(), &roWorld);
    EXPECT_GT(roWorld.m_poGame->GetNumTables(), 0);
    ASSERT_FALSE(roWorld.m_oPlan.m_oStages.empty());
    // A sample stage's route is the one the stage builder builds: as long as its profile within
    // 1 % (the road's bends are not in the profile), with its start and sprints on the route
    // in order, and the finish before the run-out.
    const WG_SStage &roStage = roWorld.m_oPlan.m_oStages.front();
    const SRoute oRoute = fn_oSampleRoute(roStage);
    EXPECT_NEAR(oRoute->m_fLength, oRoute.m_spStage->fnGetTotalProfileLength(),
                0.01f * oRoute.m_spStage->fnGetTotalProfileLength());
    ASSERT_GT(oRoute.m_spStage->fnGetNbSprints(), 0u);
    f32x fLast = oRoute.m_spStage->fnGetStartOffset();
    EXPECT_GT(fLast, 0.0f);
    for (ui32x i = 0; i < oRoute.m_spStage->fnGetNbSprints(); ++i)
    {
        EXPECT_GT(oRoute.m_spStage->fnGetSprint(i)->fnGetPosition(), fLast) << i;
        fLast = oRoute.m_spStage->fnGetSprint(i)->fnGetPosition();
    }
    EXPECT_LT(fLast, oRoute->m_fLength);
    // The same route again comes from the one build.
    EXPECT_EQ(&fn_roBuiltRoute(roStage.m_oFile), &fn_roBuiltRoute(roStage.m_oFile));
    EXPECT_EQ(fn_oSampleRoute(roStage).m_spStage->m_vecSpline, oRoute.m_spStage->m_vecSpline);
}

TEST(RaceTestSupport, TheRecorderAnswersAndRecordsTheServersSignals)
{
    {
        CSignalRecorder oRecorder(fn_roWorld().m_poGame.get());
        oRecorder.m_iRaceId = 12;
        oRecorder.m_iStageId = 34;
        oRecorder.m_mapSprintTypes["finish_flat"] = 17;
        oRecorder.m_setHumanTeams.insert(1);
        EXPECT_EQ(RegFire0(GetGameManagerDB), fn_roWorld().m_poGame.get());
        EXPECT_EQ(RegFire0(GetCurrentRaceID), 12);
        EXPECT_EQ(RegFire0(GetCurrentStageID), 34);
        EXPECT_EQ(RegFire1(ConvertSprintType, "finish_flat"), 17);
        EXPECT_EQ(RegFire1(ConvertSprintType, "unknown"), 8);
        EXPECT_EQ(RegFire1(IsHumanTeam, 1), 1);
        EXPECT_EQ(RegFire1(IsHumanTeam, 2), 0);
        RegFire5(SendEvent, 3, 101, 65536, 7, "attack");
        RegFire2(SendSoundEvent, 9, 101);
        RegFire3(CyclistWithdrawal, 101, 12, 34);
        EXPECT_EQ(RegFire2(GetCharacWithRendement, 70.0f, 0.9f), 70.0f);
        const std::vector<std::string> vecExpected = {
            "GetGameManagerDB()", "GetCurrentRaceID()", "GetCurrentStageID()", "ConvertSprintType(finish_flat)",
            "ConvertSprintType(unknown)", "IsHumanTeam(1)", "IsHumanTeam(2)", "SendEvent(3, 101, 65536, 7, attack)",
            "SendSoundEvent(9, 101)", "CyclistWithdrawal(101, 12, 34)", "GetCharacWithRendement(70, 0.9)"};
        EXPECT_EQ(oRecorder.Calls(), vecExpected);
        EXPECT_EQ(oRecorder.Calls("IsHumanTeam"), std::vector<std::string>({"IsHumanTeam(1)", "IsHumanTeam(2)"}));
    }
    // Gone with the recorder: nobody answers.
    EXPECT_EQ(RegFire0(GetCurrentRaceID), 0);
}

TEST(RaceTestSupport, TheSeededGeneratorRepeatsItsDraws)
{
    fn_vSeedGenerator(77u);
    std::vector<ui32x> vecFirst;
    for (i32x i = 0; i < 5; ++i)
        vecFirst.push_back(fn_poGetRandom()->m_fn_uiRandRaw());
    fn_vSeedGenerator(77u);
    for (i32x i = 0; i < 5; ++i)
        EXPECT_EQ(fn_poGetRandom()->m_fn_uiRandRaw(), vecFirst[size_t(i)]);
}
