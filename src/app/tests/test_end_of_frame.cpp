// The game object's end of frame: the sound device hears the seconds between two frames, and
// the scene step lends its alpha sorter to the renderer for the step only.
#include "app/tests/AppFixture.h"
#include "app/tests/GameObjectFixture.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "platform/Plat_Clock.h"
#include "sound/Sound_Multi_API.h"
#include <gtest/gtest.h>

namespace
{
// What the sound device's updates were given, and which sorter the renderer had meanwhile.
struct SSoundSeen
{
    std::vector<f32x> m_oElapsed;
    std::vector<NiAccumulator *> m_oSorters;
};

// A silent device that records its updates into a record that outlives it.
class CRecordingSound : public Sound_CMultiAPI
{
public:
    explicit CRecordingSound(SSoundSeen &_roSeen) : Sound_CMultiAPI(1), m_roSeen(_roSeen) {}
    void m_fn_vUpdate(f32x _fElapsed) override
    {
        m_roSeen.m_oElapsed.push_back(_fElapsed);
        NiRenderer *poRenderer = NiRenderer::GetRenderer();
        m_roSeen.m_oSorters.push_back(poRenderer ? poRenderer->GetSorter() : nullptr);
    }

private:
    SSoundSeen &m_roSeen;
};

// The game's sound device replaced by a recorder; the game deletes it with itself.
void fn_vInstallRecorder(SSoundSeen &_roSeen)
{
    delete g_poSoundDevice;
    g_poSoundDevice = new CRecordingSound(_roSeen);
}

// A slot on "Loop" that sets the millisecond clock before each frame and ends the game after
// the last reading.
class CClockDriver
{
public:
    explicit CClockDriver(std::vector<ui32x> _oReadings) : m_oReadings(std::move(_oReadings))
    {
        m_oSlot.Bind0(this, &CClockDriver::m_fn_iLoop, "Loop");
        RegSignal_Loop()->Connect(&m_oSlot, true);
        m_oPost.Bind1(this, &CClockDriver::m_fn_iPost, "PostRenderTick");
        RegSignal_PostRenderTick()->Connect(&m_oPost, true);
    }
    ~CClockDriver() { Plat_fn_vEndTimeGetTimeOverride(); }
    SSoundSeen m_oSeen;
    bool m_bInstalled = false;
    NiAlphaAccumulator *m_poStepSorter = nullptr;
    std::vector<NiAccumulator *> m_oAfterStep;

private:
    i32x m_fn_iLoop()
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (!poGame || m_uiPass > m_oReadings.size())
            return 0;
        if (m_uiPass == 0)
        {
            fn_vInstallRecorder(m_oSeen);
            m_bInstalled = true;
            m_poStepSorter = poGame->m_fn_poGetSceneSorter();
        }
        if (m_uiPass < m_oReadings.size())
            Plat_fn_vSetTimeGetTime(m_oReadings[m_uiPass]);
        else
            poGame->DoAction(2);
        m_uiPass++;
        return 0;
    }
    i32x m_fn_iPost(f32x)
    {
        NiRenderer *poRenderer = NiRenderer::GetRenderer();
        m_oAfterStep.push_back(poRenderer ? poRenderer->GetSorter() : nullptr);
        return 0;
    }
    std::vector<ui32x> m_oReadings;
    size_t m_uiPass = 0;
    RegSlot(Loop) m_oSlot;
    RegSlot(PostRenderTick) m_oPost;
};
} // namespace

using EndOfFrame = App_CGameObjectTest;

TEST_F(EndOfFrame, TheSoundDeviceHearsTheSecondsSinceTheLastFrame)
{
    SSoundSeen oSeen;
    fn_vInstallRecorder(oSeen);
    struct SCase
    {
        ui32x m_uiClock;
        f32x m_fElapsed;
    };
    // The first frame has no interval; a clock standing still gives 0; the clock wrapping at
    // 2^32 between two frames still gives the true interval.
    const SCase a6_oCases[] = {
        {0xFFFFFF00u, 0.0f}, {0xFFFFFF10u, 0.016f}, {0xFFFFFF10u, 0.0f}, {0x000000F0u, 0.48f}, {0x00001000u, 3.856f}, {0x00001021u, 0.033f},
    };
    for (const SCase &roCase : a6_oCases)
    {
        Plat_fn_vSetTimeGetTime(roCase.m_uiClock);
        m_poGame->m_fn_vEndOfFrame();
    }
    Plat_fn_vEndTimeGetTimeOverride();
    ASSERT_EQ(oSeen.m_oElapsed.size(), std::size(a6_oCases));
    for (size_t i = 0; i < std::size(a6_oCases); i++)
        EXPECT_NEAR(oSeen.m_oElapsed[i], a6_oCases[i].m_fElapsed, 1e-6f) << i;
}

TEST(SceneStep, EachFrameUpdatesTheSoundInSecondsWhileTheStepsAlphaSorterDraws)
{
    App_CGameFolder oFolder;
    App_CRun oRun;
    CClockDriver oDriver({1000, 1040, 1100});
    ASSERT_EQ(oRun.m_fn_iRun(oFolder, "-mute"), 0);
    ASSERT_TRUE(oDriver.m_bInstalled);
    ASSERT_NE(oDriver.m_poStepSorter, nullptr);
    // Four frames: the three readings, then the pass that ends the game, on the last reading.
    const std::vector<f32x> oElapsed = {0.0f, 0.04f, 0.06f, 0.0f};
    ASSERT_EQ(oDriver.m_oSeen.m_oElapsed.size(), oElapsed.size());
    for (size_t i = 0; i < oElapsed.size(); i++)
        EXPECT_NEAR(oDriver.m_oSeen.m_oElapsed[i], oElapsed[i], 1e-6f) << i;
    // One sorter, made at start-up, draws every step; after the step the renderer has none.
    for (NiAccumulator *poSorter : oDriver.m_oSeen.m_oSorters)
        EXPECT_EQ(poSorter, oDriver.m_poStepSorter);
    ASSERT_EQ(oDriver.m_oAfterStep.size(), oElapsed.size());
    for (NiAccumulator *poSorter : oDriver.m_oAfterStep)
        EXPECT_EQ(poSorter, nullptr);
}
