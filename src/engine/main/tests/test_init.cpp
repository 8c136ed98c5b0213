// NiInit and NiShutdown: each step once, in the written order; a second NiInit does nothing.
#include "engine/main/NiInit.h"
#include "engine/main/NiNodePool.h"
#include "engine/main/NiTPointerList.h"
#include "engine/main/NiTransform.h"
#include "engine/system/EngineLog.h"
#include "engine/system/NiSystem.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The trace callback and the library stubs push into this one vector, so their entries interleave
// in call order and a single comparison can check both. It outlives a test, so a test that reads
// it empties it first.
std::vector<std::string> g_kSteps;

void fn_vTrace(const char *_pcStep, bool _bStartup)
{
    g_kSteps.push_back(std::string(_bStartup ? "start " : "stop ") + _pcStep);
}

// The stubs log for themselves and don't go through fn_vTrace. "start libraries" therefore comes
// from the trace, and "start animation" from the registered function.
#define TEST_LIBRARY(name)                         \
    void fn_vInit_##name()                         \
    {                                              \
        g_kSteps.push_back("start " #name);        \
    }                                              \
    void fn_vShutdown_##name()                     \
    {                                              \
        g_kSteps.push_back("stop " #name);         \
    }
TEST_LIBRARY(animation)
TEST_LIBRARY(binaryshader)
TEST_LIBRARY(dx9renderer)
TEST_LIBRARY(collision)
TEST_LIBRARY(particle)
TEST_LIBRARY(game)
} // namespace

TEST(NiInit, RunsEveryStepOnceInTheWrittenOrder)
{
    NiClearLibraries();
    // Registered out of order, as static registrars in several files might.
    NiRegisterLibrary(&fn_vInit_game, &fn_vShutdown_game);
    // The third argument decides the place, not the order of the calls: particle is registered
    // second but starts fifth. The game library, registered first without that argument, starts
    // last.
    NiRegisterLibrary(&fn_vInit_particle, &fn_vShutdown_particle, NI_LIBRARY_PARTICLE);
    NiRegisterLibrary(&fn_vInit_collision, &fn_vShutdown_collision, NI_LIBRARY_COLLISION);
    NiRegisterLibrary(&fn_vInit_animation, &fn_vShutdown_animation, NI_LIBRARY_ANIMATION);
    NiRegisterLibrary(&fn_vInit_dx9renderer, &fn_vShutdown_dx9renderer, NI_LIBRARY_DX9RENDERER);
    NiRegisterLibrary(&fn_vInit_binaryshader, &fn_vShutdown_binaryshader, NI_LIBRARY_BINARYSHADER);
    g_kSteps.clear();
    NiSetStartupTrace(&fn_vTrace);

    NiShutdown(); // not started: nothing
    EXPECT_TRUE(g_kSteps.empty());
    NiInit();
    EXPECT_TRUE(NiIsInitialized());
    NiInit();
    // Four calls leave one set of start entries and one set of stop entries, because a repeated
    // NiInit or NiShutdown logs nothing.
    NiShutdown();
    NiShutdown();
    EXPECT_FALSE(NiIsInitialized());
    // The three engine steps stop in reverse, but the libraries stop in the same order as they
    // started, animation first and game last.
    EXPECT_EQ(g_kSteps, (std::vector<std::string>{
                            "start system", "start scene", "start libraries", "start animation", "start binaryshader",
                            "start dx9renderer", "start collision", "start particle", "start game",
                            "stop libraries", "stop animation", "stop binaryshader", "stop dx9renderer",
                            "stop collision", "stop particle", "stop game", "stop scene", "stop system"}));
    // The trace and the registrations are process-wide. Left in place, they would run again in the
    // next test's NiInit.
    NiSetStartupTrace(nullptr);
    NiClearLibraries();
}

TEST(NiInit, SceneLibraryStepsInstallTheRoutinesAndFreeThePool)
{
    SetTransformPointArray(&NiTransformPointArrayPlain);
    NiInit();
    NiTransform kT;
    kT.m_fScale = 3.0f;
    NiPoint3 kIn(1, 1, 1), kOut;
    TransformPointArray(1, &kIn, &kOut, kT);
    EXPECT_EQ(kOut, NiPoint3(3, 3, 3));
    {
        // The inner scope destroys the list before NiShutdown, so no list still holds a pool node
        // when the pool's blocks go. One null entry is enough to make the pool take a block.
        NiTPointerList<i32x *> kList;
        kList.AddTail(nullptr);
        EXPECT_GE(NiNodePool::GetBlockCount(), 1u);
    }
    // The log is left open on purpose, so that NiShutdown has something to close.
    i32x iSlot = EngineLog::OpenLog("/dev/null", EngineLog::MODE_APPEND, false, false);
    EXPECT_GE(iSlot, 0);
    NiShutdown();
    EXPECT_EQ(NiNodePool::GetBlockCount(), 0u);
    EXPECT_FALSE(EngineLog::IsOpen(iSlot)); // the system's shutdown closed it
}
