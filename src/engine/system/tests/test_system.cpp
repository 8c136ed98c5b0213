// The library list, the system's log table, the message-box hook and the clock.
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "engine/system/EngineLog.h"
#include "engine/system/NiSystem.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Debug.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_kCalls;

template <i32x N>
void fn_vInit()
{
    g_kCalls.push_back("init" + std::to_string(N));
}
template <i32x N>
void fn_vShutdown()
{
    g_kCalls.push_back("shutdown" + std::to_string(N));
}
} // namespace

TEST(NiSystem, LibrariesRunInTheirOrderWhateverTheRegistrationOrder)
{
    NiClearLibraries();
    g_kCalls.clear();
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<9>, &fn_vShutdown<9>));
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<4>, &fn_vShutdown<4>, NI_LIBRARY_PARTICLE));
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<0>, &fn_vShutdown<0>, NI_LIBRARY_ANIMATION));
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<2>, &fn_vShutdown<2>, NI_LIBRARY_DX9RENDERER));
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<8>, &fn_vShutdown<8>));
    EXPECT_TRUE(NiRegisterLibrary(&fn_vInit<0>, &fn_vShutdown<0>, NI_LIBRARY_ANIMATION)); // again: once
    EXPECT_EQ(NiGetLibraryCount(), 5u);
    NiRunLibraryStartups();
    NiRunLibraryShutdowns();
    EXPECT_EQ(g_kCalls, (std::vector<std::string>{"init0", "init2", "init4", "init9", "init8", "shutdown0", "shutdown2",
                                                  "shutdown4", "shutdown9", "shutdown8"}));
    NiClearLibraries();
}

TEST(NiSystem, ASeventeenthLibraryIsRefusedWithALogLine)
{
    Test_CTempFolder kFolder;
    std::string kLogged;
    Plat_fn_vSetDebugOutputHook([&](const char *_pcText) { kLogged += _pcText; });
    Log::m_fn_vOpen(kFolder.m_fn_oPath("engine").c_str(), 0, 0);

    NiClearLibraries();
    NiLibraryFunction a_pfnInits[] = {&fn_vInit<0>,  &fn_vInit<1>,  &fn_vInit<2>,  &fn_vInit<3>,  &fn_vInit<4>,
                                      &fn_vInit<5>,  &fn_vInit<6>,  &fn_vInit<7>,  &fn_vInit<8>,  &fn_vInit<9>,
                                      &fn_vInit<10>, &fn_vInit<11>, &fn_vInit<12>, &fn_vInit<13>, &fn_vInit<14>,
                                      &fn_vInit<15>, &fn_vInit<16>};
    for (ui32x ui = 0; ui < 16; ui++)
        EXPECT_TRUE(NiRegisterLibrary(a_pfnInits[ui], nullptr));
    EXPECT_EQ(kLogged.find("library refused"), std::string::npos);
    EXPECT_FALSE(NiRegisterLibrary(a_pfnInits[16], nullptr));
    EXPECT_EQ(NiGetLibraryCount(), 16u);
    EXPECT_NE(kLogged.find("[engine] library refused"), std::string::npos);

    g_kCalls.clear();
    NiRunLibraryStartups();
    EXPECT_EQ(g_kCalls.size(), 16u);
    EXPECT_EQ(g_kCalls.back(), "init15");
    NiClearLibraries();
    Log::m_fn_vClose();
    Plat_fn_vSetDebugOutputHook(nullptr);
}

TEST(EngineLog, BannersModesAndSlots)
{
    char acBanner[512];
    EngineLog::FormatBanner(acBanner, sizeof(acBanner), "NiMemory.log", "Opened", 1700000000); // 2023-11-14 22:13:20 UTC
    EXPECT_STREQ(acBanner, "/******************************************************\n"
                           "* NiMemory.log - Log File Opened\n"
                           "*     11/14/2023 - 22:13:20\n"
                           "******************************************************/\n");

    Test_CTempFolder kFolder;
    EngineLog::Initialize();
    EXPECT_EQ(EngineLog::OpenLog(kFolder.m_fn_oPath("bad.log").c_str(), 2, true, false), -1);
    std::string kPath = kFolder.m_fn_oPath("a.log");
    i32x iSlot = EngineLog::OpenLog(kPath.c_str(), EngineLog::MODE_WRITE, true, true);
    ASSERT_EQ(iSlot, 0);
    EngineLog::SetChannelLog(3, iSlot);
    EXPECT_TRUE(EngineLog::Message(3, "hello\n"));
    EXPECT_FALSE(EngineLog::Message(4, "nowhere\n"));
    std::string kText = Test_CTempFolder::s_fn_oReadFile(kPath);
    EXPECT_NE(kText.find("* " + kPath + " - Log File Opened\n"), std::string::npos);
    EXPECT_EQ(kText.substr(kText.size() - 6), "hello\n"); // flushed at once

    // Sixteen slots, then -1.
    std::vector<i32x> kSlots;
    for (i32x i = 1; i < EngineLog::MAX_LOGS; i++)
        kSlots.push_back(EngineLog::OpenLog(kFolder.m_fn_oPath(std::to_string(i) + ".log").c_str(), EngineLog::MODE_APPEND, false, false));
    EXPECT_EQ(kSlots.back(), EngineLog::MAX_LOGS - 1);
    EXPECT_EQ(EngineLog::OpenLog(kFolder.m_fn_oPath("extra").c_str(), EngineLog::MODE_APPEND, false, false), -1);
    EXPECT_EQ(EngineLog::GetOpenCount(), EngineLog::MAX_LOGS);

    NiSystemShutdown(); // not started: nothing
    EXPECT_EQ(EngineLog::GetOpenCount(), EngineLog::MAX_LOGS);
    NiSystemStartup(); // empties the table
    EXPECT_EQ(EngineLog::GetOpenCount(), 0);
    EXPECT_EQ(EngineLog::GetChannelLog(3), -1);
    kText = Test_CTempFolder::s_fn_oReadFile(kPath);
    EXPECT_NE(kText.find("* " + kPath + " - Log File Closed\n"), std::string::npos);
    iSlot = EngineLog::OpenLog(kPath.c_str(), EngineLog::MODE_APPEND, false, false);
    EXPECT_EQ(iSlot, 0);
    NiSystemShutdown();
    EXPECT_FALSE(EngineLog::IsOpen(iSlot));
}

TEST(NiSystem, MessageBoxHookAndClock)
{
    ui32x uiShown = Plat_fn_uiGetMessageBoxCount();
    EXPECT_EQ(NiMessageBox("text", "caption"), 0);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiShown + 1);

    static std::string s_kSeen;
    NiSetMessageBoxHook([](const char *_pcText, const char *_pcCaption, void *) -> i32x {
        s_kSeen = std::string(_pcCaption) + ":" + _pcText;
        return 7;
    });
    EXPECT_EQ(NiMessageBox("Unable to create application", "Zvm2005"), 7);
    EXPECT_EQ(s_kSeen, "Zvm2005:Unable to create application");
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiShown + 1);
    NiSetMessageBoxHook(nullptr);
    EXPECT_EQ(NiMessageBox("again", "caption"), 0);
    EXPECT_EQ(Plat_fn_uiGetMessageBoxCount(), uiShown + 2);

    f32x fFirst = NiGetCurrentTimeInSec();
    f32x fLater = NiGetCurrentTimeInSec();
    EXPECT_GE(fFirst, 0.0f);
    EXPECT_GE(fLater, fFirst);
    ui32x uiA = EngineTickCount(), uiB = EngineTickCount();
    EXPECT_TRUE(uiB - uiA < 0x80000000u); // forward, modulo the 32-bit wrap
}

TEST(NiSystem, EngineSecondsStartAgainFromAScriptedCounter)
{
    const i64x a_llReadings[] = {1000, 1500, 4000};
    Plat_fn_vScriptPerformanceCounter(a_llReadings, 3, 1000);
    EXPECT_EQ(NiGetCurrentTimeInSec(), 0.0f);
    EXPECT_FLOAT_EQ(NiGetCurrentTimeInSec(), 0.5f);
    EXPECT_FLOAT_EQ(NiGetCurrentTimeInSec(), 3.0f);
    Plat_fn_vEndPerformanceCounterScript();
    EXPECT_EQ(NiGetCurrentTimeInSec(), 0.0f);
    EXPECT_GE(NiGetCurrentTimeInSec(), 0.0f);
}
