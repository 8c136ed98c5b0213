// A watched race of the sample world with its server in the same process, on a clock the test
// gives: one seed gives the same rider states every 100 frames, run after run, to the finish.
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "platform/Plat_Random.h"
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
class WatchedReplay : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
    }
    void TearDown() override
    {
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
};

// What a rider shows: where and how fast, what it does and which clip plays.
struct SState
{
    i32x m_iFrame, m_iRider;
    f32x m_fPosition, m_fSpeed, m_fLine;
    i32x m_iAction, m_iStatus, m_iAnimation;
    f32x m_a3_fWorld[3];
    bool operator==(const SState &_ro) const
    {
        return m_iFrame == _ro.m_iFrame && m_iRider == _ro.m_iRider && m_fPosition == _ro.m_fPosition && m_fSpeed == _ro.m_fSpeed &&
               m_fLine == _ro.m_fLine && m_iAction == _ro.m_iAction && m_iStatus == _ro.m_iStatus && m_iAnimation == _ro.m_iAnimation &&
               m_a3_fWorld[0] == _ro.m_a3_fWorld[0] && m_a3_fWorld[1] == _ro.m_a3_fWorld[1] && m_a3_fWorld[2] == _ro.m_a3_fWorld[2];
    }
};
} // namespace

TEST_F(WatchedReplay, OneSeedGivesTheSameRiderStatesEveryHundredFrames)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 4, 3);
    auto fn_vecRun = [&](i32x &_riFrames) {
        Plat_fn_vSrand(1);
        fn_vSeedGenerator(7);
        auto poDay = Day(roStage, 800.0f);
        auto poServer = IRS2_fn_poCreateRace(1, poDay->m_oSetup);
        auto poClient = Client(*poDay, 1, poServer.get());
        poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
        std::vector<SState> vecStates;
        // The frame's clock is the test's: 0.1 s of physics and of drawing time per frame.
        for (_riFrames = 0; _riFrames < 4000 && poServer->m_fn_eGetRunningMode() != InRaceServer_C_eRunningMode_Stopped; ++_riFrames)
        {
            for (i32x t = 0; t < 5; ++t)
                poServer->m_fn_iPhysicTick(0.02f);
            poClient->m_fn_iPreRenderTick(0.1f);
            if (_riFrames % 100 != 0)
                continue;
            for (i32x i = 0; i < poClient->m_fn_iGetNumCyclists(); ++i)
            {
                const IRC2_CCyclist *po = poClient->m_fn_poGetCyclist(i);
                vecStates.push_back({_riFrames, i, po->m_fPosition, po->m_fSpeed, po->m_fLine, po->m_iAction, po->m_iStatus, po->m_iCurrentAnimation,
                                     {po->m_a3_fWorldPosition[0], po->m_a3_fWorldPosition[1], po->m_a3_fWorldPosition[2]}});
            }
        }
        poClient.reset();
        poServer.reset();
        return vecStates;
    };
    i32x iFirst = 0, iSecond = 0;
    const std::vector<SState> vecFirst = fn_vecRun(iFirst);
    const std::vector<SState> vecSecond = fn_vecRun(iSecond);
    EXPECT_LT(iFirst, 4000) << "the race reached its finish";
    EXPECT_EQ(iFirst, iSecond);
    ASSERT_GT(vecFirst.size(), 12u * 3u);
    EXPECT_TRUE(vecFirst == vecSecond);
    // The riders moved between the samples.
    EXPECT_GT(vecFirst.back().m_fPosition, vecFirst.front().m_fPosition);
}
