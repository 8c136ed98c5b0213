// Tests of the script timers and the calendar script functions: the table of eight timers,
// one-shot and repeating timers against a clock the test moves, timers whose component is
// freed or handed out again, and the date functions under TZ=UTC.
#include "gui/Timer_Library.h"
#include "gui/tests/GuiTestTools.h"
#include "platform/Plat_Clock.h"
#include <climits>
#include <cstdlib>
#include <ctime>

using namespace gui_test;

namespace
{
Net_CArgument Int(i32x _i)
{
    Net_CArgument o;
    o.Set_i32Value(_i);
    return o;
}
Net_CArgument Float(f32x _f)
{
    Net_CArgument o;
    o.Set_f32Value(_f);
    return o;
}

// The world is declared before the library and its script binding, because both are built on its
// parser and must be destroyed before it.
class TimerTest : public ::testing::Test
{
protected:
    TimerTest() : oLibrary(&w.m_oParser, 8), oVm(&w.m_oParser, &oLibrary)
    {
        // The tests count from this time: a timer of 100 created right away has run 101 ms when
        // the clock shows 1101.
        Plat_fn_vSetTimeGetTime(1000);
        box = w.Container("box", "Timed");
    }
    // The clock override is global, so it is ended here or later tests would run on a stopped
    // clock.
    ~TimerTest() override { Plat_fn_vEndTimeGetTimeOverride(); }

    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _aoArgs)
    {
        Net_CArgument oResult;
        EXPECT_TRUE(oVm.m_fn_bCall(_szName, ui32x(_aoArgs.size()), _aoArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // Creates a timer through the script function. The period is in milliseconds, and the answer
    // is an id starting at 1, or -1 when no timer was made.
    i32x Create(f32x _fPeriod, Gui_CComponent *_po, i32x _bRepeat)
    {
        return Call("CreateTimer2", {Float(_fPeriod), Int(i32x(_po->m_fn_uiGetHandle())), Int(_bRepeat)}).Get_i32Value();
    }
    // Moves the clock and runs one pass of the main loop; returns what the handlers saw.
    std::vector<std::string> Pass(ui32x _uiNow)
    {
        Plat_fn_vSetTimeGetTime(_uiNow);
        oLibrary.m_fn_vLoop();
        return w.Take();
    }

    LogCapture oLog;
    World w;
    Timer_CLibrary oLibrary;
    Timer_CVmLib oVm;
    Gui_CContainer *box = nullptr;
};
using Lines = std::vector<std::string>;
} // namespace

TEST(TimerNames, TheLibraryBindsTheTwentyEightFunctionsInOrder)
{
    static const char *const s_a28_szNames[] = {
        "CreateTimer2", "DestroyTimer", "GetPerformanceTimer", "TimeGetTimeInS", "GetLocalTime", "GetSystemTime",
        "GetYearFromTime", "GetMonthFromTime", "GetWeekFromTime", "GetYDayFromTime", "GetYDayReajusteFromTime",
        "GetMDayFromTime", "GetWDayFromTime", "GetWDayReajusteFromTime", "GetHourFromTime", "GetMinFromTime",
        "GetSecFromTime", "GetLocalMDayFromTime", "GetLocalMonthFromTime", "GetLocalYearFromTime",
        "GetLocalHourFromTime", "GetLocalMinFromTime", "MakeTime", "AddYears", "AddMonths", "AddDays", "AddHours",
        "GetDiffDays"};
    ASSERT_EQ(Timer_CVmLib::s_fn_iGetNumFunctions(), 28);
    for (i32x i = 0; i < 28; ++i)
        EXPECT_STREQ(Timer_CVmLib::s_fn_szGetFunctionName(i), s_a28_szNames[i]) << i;
    // One past the last index answers null, which marks the end of the list.
    EXPECT_EQ(Timer_CVmLib::s_fn_szGetFunctionName(28), nullptr);
}

TEST_F(TimerTest, ANinthTimerGetsMinusOneAndAnEndedTimersIdComesBackAfterThePass)
{
    for (i32x i = 1; i <= 8; ++i)
        EXPECT_EQ(Create(1000, box, 1), i);
    EXPECT_EQ(Create(1000, box, 1), -1);
    EXPECT_TRUE(oLog.m_fn_bHas("no more timer left"));
    // Destroying a timer marks it as ended, and the next pass of the loop frees its slot. A new
    // timer then takes the free slot, so id 5 is handed out again.
    Call("DestroyTimer", {Int(5)});
    EXPECT_EQ(Create(1000, box, 1), -1) << "the slot stays taken until the next pass";
    EXPECT_EQ(Pass(1001), Lines{});
    EXPECT_EQ(oLibrary.m_fn_iGetNumRunningTimers(), 7);
    EXPECT_EQ(Create(1000, box, 1), 5);
}

TEST_F(TimerTest, PeriodZeroFiresAtTheFirstPassWhoseTimeIsAboveZero)
{
    EXPECT_EQ(Create(0, box, 1), 1);
    // The time run must be greater than the period. At 1000 it is 0, so nothing fires; at 1001 it
    // is 1. A second pass at 1001 has run 0 ms since the last firing and stays silent.
    EXPECT_EQ(Pass(1000), Lines{});
    EXPECT_EQ(Pass(1001), Lines{"box:Timer(1)"});
    EXPECT_EQ(Pass(1001), Lines{});
    EXPECT_EQ(Pass(1003), Lines{"box:Timer(1)"});
}

TEST_F(TimerTest, AOneShotFiresOnceAndKeepsItsIdUntilThePassAfter)
{
    EXPECT_EQ(Create(100, box, 0), 1);
    EXPECT_EQ(Pass(1050), Lines{});
    EXPECT_EQ(Pass(1099), Lines{}) << "the time accumulates over the passes";
    // The timer has run 101 ms here, after 50 and 99 in the passes before.
    EXPECT_EQ(Pass(1101), Lines{"box:Timer(1)"});
    // The table counts from 0, so timer 1 is in slot 0. It has fired but still holds the slot, and
    // the timer created next gets id 2.
    EXPECT_NE(oLibrary.m_fn_poGetTimer(0), nullptr);
    EXPECT_EQ(Create(100, box, 0), 2);
    // This pass frees slot 0, so the next timer gets id 1 and starts at 1150.
    EXPECT_EQ(Pass(1150), Lines{});
    EXPECT_EQ(oLibrary.m_fn_poGetTimer(0), nullptr);
    EXPECT_EQ(Create(100, box, 0), 1);
    // Timer 2 started at 1101 and has run 101 ms, while the new timer 1 has run 52 and waits for
    // the next pass.
    EXPECT_EQ(Pass(1202), Lines{"box:Timer(2)"});
    EXPECT_EQ(Pass(5000), Lines{"box:Timer(1)"});
    EXPECT_EQ(Pass(9000), Lines{});
    EXPECT_EQ(oLibrary.m_fn_iGetNumRunningTimers(), 0);
}

TEST_F(TimerTest, ARepeatingTimerCountsItsNextPeriodFromThePassThatFired)
{
    EXPECT_EQ(Create(100, box, 1), 1);
    // The timer fires 50 ms late, and its next period starts at 1150. It has run 50 ms at 1200 and
    // 101 ms at 1251.
    EXPECT_EQ(Pass(1150), Lines{"box:Timer(1)"});
    EXPECT_EQ(Pass(1200), Lines{}) << "the 50 ms beyond the period are dropped";
    EXPECT_EQ(Pass(1251), Lines{"box:Timer(1)"});
    // 7749 ms have gone by, which is 77 periods, yet the handler gets one message.
    EXPECT_EQ(Pass(9000), Lines{"box:Timer(1)"}) << "at most once per pass";
    Call("DestroyTimer", {Int(1)});
    EXPECT_EQ(Pass(20000), Lines{});
    EXPECT_EQ(oLibrary.m_fn_poGetTimer(0), nullptr);
}

TEST_F(TimerTest, DestroyTimerOutsideTheTableOrOnAFreeSlotDoesNothing)
{
    EXPECT_EQ(Create(100, box, 1), 1);
    // Valid ids go from 1 to 8. Id 2 is in that range but its slot is free, and the last value is
    // the smallest i32x, from which 1 cannot be subtracted without overflow.
    for (i32x iId : {0, -1, 9, 1000, 2, i32x(0x80000000)})
    {
        oLog.m_fn_vClear();
        EXPECT_EQ(Call("DestroyTimer", {Int(iId)}).Get_i32Value(), 0);
        EXPECT_TRUE(oLog.m_fn_bHas("wrong timer index")) << iId;
    }
    // The running timer was not touched by the refused calls and fires on time.
    EXPECT_EQ(Pass(1101), Lines{"box:Timer(1)"});
}

TEST_F(TimerTest, BadComponentsGetNoTimer)
{
    EXPECT_EQ(Call("CreateTimer2", {Float(10), Int(0), Int(1)}).Get_i32Value(), -1);
    EXPECT_TRUE(oLog.m_fn_bHas("Timer : bad component parameters"));
    // A number that names no component and a call without arguments get the same -1 as a null
    // handle, and no slot is used up.
    EXPECT_EQ(Call("CreateTimer2", {Float(10), Int(0x12345), Int(1)}).Get_i32Value(), -1);
    EXPECT_EQ(Call("CreateTimer2", {}).Get_i32Value(), -1);
    EXPECT_EQ(oLibrary.m_fn_iGetNumRunningTimers(), 0);
}

// The timer holds the component's handle: a freed component ends its timers at the next pass,
// and the same memory handed out again from the pool never receives an old timer's message.
TEST_F(TimerTest, AFreedComponentEndsItsTimersAndItsReuseGetsNoMessage)
{
    EXPECT_EQ(Create(100, box, 1), 1);
    EXPECT_EQ(Create(100, box, 0), 2);
    Gui_CContainer *poOld = box;
    w.Manager().m_fn_vFreeComponent(box);
    Gui_CContainer *poAgain = w.Container("again", "Timed");
    // The test depends on this reuse: with another address, silence in the next pass would say
    // nothing about old timers.
    ASSERT_EQ(poAgain, poOld) << "the pool hands the same container out again";
    // Both old timers are far past their period here, so they would fire if they were tied to the
    // memory instead of the handle.
    EXPECT_EQ(Pass(1500), Lines{});
    EXPECT_EQ(oLog.m_fn_uiCount("its component was freed"), 2u);
    EXPECT_EQ(oLibrary.m_fn_iGetNumRunningTimers(), 0);
    // The pass freed both slots, so the new component's own timer gets id 1 and fires normally.
    EXPECT_EQ(Create(100, poAgain, 1), 1);
    EXPECT_EQ(Pass(1601), Lines{"again:Timer(1)"});
}

TEST_F(TimerTest, AHandlerWithoutTimerMessageIsLeftAlone)
{
    Gui_CContainer *poQuiet = w.Container("quiet", "Quiet");
    EXPECT_EQ(Create(10, poQuiet, 1), 1);
    EXPECT_EQ(Pass(1011), Lines{});
    // The timer came due without a handler for its message. Nothing was heard, and the timer goes
    // on running.
    EXPECT_EQ(oLibrary.m_fn_iGetNumRunningTimers(), 1);
}

TEST_F(TimerTest, PerformanceTimerReadsTheMillisecondClockInSeconds)
{
    Plat_fn_vSetTimeGetTime(12500);
    EXPECT_FLOAT_EQ(Call("GetPerformanceTimer", {}).Get_f32Value(), 12.5f);
    EXPECT_FLOAT_EQ(Call("TimeGetTimeInS", {}).Get_f32Value(), 12.5f);
    const i32x iBefore = (i32x)time(nullptr);
    const i32x iLocal = Call("GetLocalTime", {}).Get_i32Value();
    EXPECT_GE(iLocal, iBefore);
    // The two functions are called one after the other, so the second may change between them; a
    // difference of 1 is allowed.
    EXPECT_LE(Call("GetSystemTime", {}).Get_i32Value() - iLocal, 1);
}

namespace
{
// Runs the date functions under UTC and restores the zone after.
class DateTest : public TimerTest
{
protected:
    DateTest()
    {
        const char *sz = getenv("TZ");
        m_bHadZone = sz != nullptr;
        // getenv's pointer may become invalid once setenv changes the variable, so the text is
        // copied first. The flag beside it tells an unset zone from an empty one.
        m_oZone = sz ? sz : "";
        setenv("TZ", "UTC", 1);
        // The C library reads TZ again here; the destructor does the same after putting the old
        // zone back.
        tzset();
    }
    ~DateTest() override
    {
        if (m_bHadZone)
            setenv("TZ", m_oZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    i32x One(const char *_szName, i32x _iTime) { return Call(_szName, {Int(_iTime)}).Get_i32Value(); }
    bool m_bHadZone;
    std::string m_oZone;
};
} // namespace

TEST_F(DateTest, MakeTimeRollsOverAndGivesNoon)
{
    // MakeTime takes the year, the month from 1 and the day. Month 13 of 2005 and 32 December 2005
    // both give this day, and day 0 of March is the last day of February, 58 days after it.
    const i32x iNewYear = 1136116800; // 1 January 2006, 12:00:00 UTC
    EXPECT_EQ(Call("MakeTime", {Int(2005), Int(13), Int(1)}).Get_i32Value(), iNewYear);
    EXPECT_EQ(Call("MakeTime", {Int(2006), Int(1), Int(1)}).Get_i32Value(), iNewYear);
    EXPECT_EQ(Call("MakeTime", {Int(2005), Int(12), Int(32)}).Get_i32Value(), iNewYear);
    EXPECT_EQ(Call("MakeTime", {Int(2006), Int(3), Int(0)}).Get_i32Value(), iNewYear + 58 * 86400) << "28 February";
    // Dates the 32-bit time value cannot hold fail as mktime does.
    EXPECT_EQ(Call("MakeTime", {Int(2005), Int(INT_MIN), Int(1)}).Get_i32Value(), -1);
    EXPECT_EQ(Call("MakeTime", {Int(INT_MIN), Int(1), Int(1)}).Get_i32Value(), -1);
    EXPECT_EQ(Call("MakeTime", {Int(3000), Int(1), Int(1)}).Get_i32Value(), -1);
}

TEST_F(DateTest, FieldFunctionsReadTheTimeAsLocalTime)
{
    // 40 days after 1 January is 10 February. The plain day of the year counts from 0 and gives
    // 40, the adjusted one counts from 1 and gives 41.
    const i32x iTime = 1136116800 + 3 * 3600 + 25 * 60 + 7 + 40 * 86400; // Friday 10 February 2006, 15:25:07
    const struct
    {
        const char *m_szName;
        i32x m_iExpected;
    } a_oCases[] = {
        {"GetYearFromTime", 2006},        {"GetMonthFromTime", 2},          {"GetWeekFromTime", 6},
        {"GetYDayFromTime", 40},          {"GetYDayReajusteFromTime", 41},  {"GetMDayFromTime", 10},
        {"GetWDayFromTime", 5},           {"GetWDayReajusteFromTime", 5},   {"GetHourFromTime", 15},
        {"GetMinFromTime", 25},           {"GetSecFromTime", 7},            {"GetLocalMDayFromTime", 10},
        {"GetLocalMonthFromTime", 2},     {"GetLocalYearFromTime", 2006},   {"GetLocalHourFromTime", 15},
        {"GetLocalMinFromTime", 25},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(One(ro.m_szName, iTime), ro.m_iExpected) << ro.m_szName;
    // 1 January 2006 was a Sunday, in ISO week 52 of 2005.
    EXPECT_EQ(One("GetWDayFromTime", 1136116800), 0);
    // The two weekday functions differ on Sunday alone: 0 in one, 7 in the other.
    EXPECT_EQ(One("GetWDayReajusteFromTime", 1136116800), 7);
    EXPECT_EQ(One("GetWeekFromTime", 1136116800), 52);
}

TEST_F(DateTest, AddFunctionsNormaliseAndDiffDaysIsSymmetric)
{
    const i32x iNewYear = 1136116800;
    // The counts cross a month, a year or a day. Going back 12 months covers the 365 days of 2005,
    // and one month on covers the 31 days of January.
    const struct
    {
        const char *m_szName;
        i32x m_iCount;
        i32x m_iExpected;
    } a_oCases[] = {
        {"AddDays", 31, iNewYear + 31 * 86400},  {"AddDays", -1, iNewYear - 86400},
        {"AddMonths", 1, iNewYear + 31 * 86400}, {"AddMonths", -12, iNewYear - 365 * 86400},
        {"AddYears", 1, iNewYear + 365 * 86400}, {"AddHours", 36, iNewYear + 36 * 3600},
    };
    for (const auto &ro : a_oCases)
        EXPECT_EQ(Call(ro.m_szName, {Int(iNewYear), Int(ro.m_iCount)}).Get_i32Value(), ro.m_iExpected)
            << ro.m_szName << " " << ro.m_iCount;
    // The distance is two and a half days. It counts as 2 whole days, in either order of the
    // arguments.
    const i32x iLater = iNewYear + 2 * 86400 + 43200;
    EXPECT_EQ(Call("GetDiffDays", {Int(iNewYear), Int(iLater)}).Get_i32Value(), 2);
    EXPECT_EQ(Call("GetDiffDays", {Int(iLater), Int(iNewYear)}).Get_i32Value(), 2);
    EXPECT_EQ(Call("GetDiffDays", {Int(iLater), Int(iLater)}).Get_i32Value(), 0);
}
