// Calendar time (normalisation, getters, differences, ISO 8601 weeks) and the stopwatch.
#include "basic/SystemTime.h"
#include "basic/Timer.h"
#include "platform/Plat_Clock.h"
#include <gtest/gtest.h>
#include <cmath>
#include <ctime>

namespace
{
// Local noon of a calendar day.
Timer_CTime fn_oLocalNoon(i32x _iYear, i32x _iMonth, i32x _iDay)
{
    struct tm oTm = {};
    // struct tm counts years from 1900 and months from 0, so June 2005 becomes 105 and 5.
    oTm.tm_year = _iYear - 1900;
    oTm.tm_mon = _iMonth - 1;
    oTm.tm_mday = _iDay;
    oTm.tm_hour = 12;
    // A negative value lets mktime find out for itself whether daylight saving applies on that
    // day.
    oTm.tm_isdst = -1;
    Timer_CTime oTime;
    oTime.m_fn_vSetLocalTime((i32x)mktime(&oTm));
    return oTime;
}

// Independent reference for the week number: %V is the ISO 8601 week as two digits, so "01"
// becomes 1. It works in local time, like the dates built by fn_oLocalNoon.
i32x fn_iIsoWeekOf(i32x _iTime)
{
    time_t llTime = _iTime;
    struct tm oTm = {};
    localtime_r(&llTime, &oTm);
    char a_cWeek[8];
    strftime(a_cWeek, sizeof(a_cWeek), "%V", &oTm);
    return atoi(a_cWeek);
}
} // namespace

TEST(TimerTime, SettersFillFieldsAndTimeTogether)
{
    Timer_CTime oTime;
    oTime.m_fn_vSetGMTime(1118836800); // 2005-06-15 12:00:00 UTC, a Wednesday
    EXPECT_EQ(oTime.m_fn_iGetTime(), 1118836800);
    EXPECT_EQ(oTime.m_fn_iGetYear(), 2005);
    EXPECT_EQ(oTime.m_fn_iGetMonth(), 6);
    EXPECT_EQ(oTime.m_fn_iGetMDay(), 15);
    EXPECT_EQ(oTime.m_fn_iGetHour(), 12);
    EXPECT_EQ(oTime.m_fn_iGetMin(), 0);
    EXPECT_EQ(oTime.m_fn_iGetSec(), 0);
    EXPECT_EQ(oTime.m_fn_iGetWDay(), 3);
    // Counted from 0: January to May 2005 have 151 days, plus 15 gives day 166, hence 165 here and
    // 166 from the getter that counts from 1.
    EXPECT_EQ(oTime.m_fn_iGetYDay(), 165);
    EXPECT_EQ(oTime.m_fn_iGetYDayReajuste(), 166);
    oTime.m_fn_vSetCurrentLocalTime();
    // Two seconds of tolerance, because the clock may tick between the two reads.
    EXPECT_LE(std::abs(oTime.m_fn_iGetTime() - (i32x)time(nullptr)), 2);
}

TEST(TimerTime, WeekdayGettersCountSundayAsZeroAndSeven)
{
    struct
    {
        i32x m_iDay, m_iWDay, m_iWDayReajuste;
    } a_oCases[] = {{12, 0, 7}, {13, 1, 1}, {18, 6, 6}}; // June 2005: 12th a Sunday
    for (const auto &roCase : a_oCases)
    {
        Timer_CTime oTime = fn_oLocalNoon(2005, 6, roCase.m_iDay);
        EXPECT_EQ(oTime.m_fn_iGetWDay(), roCase.m_iWDay) << roCase.m_iDay;
        EXPECT_EQ(oTime.m_fn_iGetWDayReajuste(), roCase.m_iWDayReajuste) << roCase.m_iDay;
    }
}

TEST(TimerTime, ArithmeticNormalisesThroughTheCalendar)
{
    // An impossible date rolls over instead of being clipped. January 31 plus one month is
    // February 31, which becomes March 3 in 2005 but March 2 in the leap year 2004. Noon plus 13
    // hours is hour 25, so 1:00 on the next day.
    struct
    {
        i32x m_iYear, m_iMonth, m_iDay;
        // A pointer to member lets one loop run the additions of days, months, years and hours.
        void (Timer_CTime::*m_fnAdd)(i32x);
        i32x m_iCount;
        i32x m_iExpectedYear, m_iExpectedMonth, m_iExpectedDay, m_iExpectedHour;
    } a_oCases[] = {
        {2005, 1, 31, &Timer_CTime::m_fn_vAddDays, 1, 2005, 2, 1, 12},
        {2005, 1, 31, &Timer_CTime::m_fn_vAddMonths, 1, 2005, 3, 3, 12},
        {2004, 1, 31, &Timer_CTime::m_fn_vAddMonths, 1, 2004, 3, 2, 12},
        {2005, 3, 1, &Timer_CTime::m_fn_vAddDays, -1, 2005, 2, 28, 12},
        {2004, 2, 29, &Timer_CTime::m_fn_vAddYears, 1, 2005, 3, 1, 12},
        {2005, 12, 31, &Timer_CTime::m_fn_vAddHours, 13, 2006, 1, 1, 1},
        {2005, 6, 15, &Timer_CTime::m_fn_vAddMonths, -18, 2003, 12, 15, 12},
    };
    for (const auto &roCase : a_oCases)
    {
        Timer_CTime oTime = fn_oLocalNoon(roCase.m_iYear, roCase.m_iMonth, roCase.m_iDay);
        i32x iBefore = oTime.m_fn_iGetTime();
        (oTime.*roCase.m_fnAdd)(roCase.m_iCount);
        EXPECT_EQ(oTime.m_fn_iGetYear(), roCase.m_iExpectedYear);
        EXPECT_EQ(oTime.m_fn_iGetMonth(), roCase.m_iExpectedMonth);
        EXPECT_EQ(oTime.m_fn_iGetMDay(), roCase.m_iExpectedDay);
        // The last row goes from June to December and still expects noon. In a zone with daylight
        // saving that holds only if the calendar fields are moved, not a fixed number of seconds.
        EXPECT_EQ(oTime.m_fn_iGetHour(), roCase.m_iExpectedHour);
        // The time value moved with the fields.
        Timer_CTime oCheck;
        // Rebuilds the fields from the time value alone, so a value left behind by the addition
        // would show up as another day.
        oCheck.m_fn_vSetLocalTime(oTime.m_fn_iGetTime());
        EXPECT_EQ(oCheck.m_fn_iGetMDay(), oTime.m_fn_iGetMDay());
        EXPECT_EQ(oCheck.m_fn_iGetWDay(), oTime.m_fn_iGetWDay());
        EXPECT_NE(oTime.m_fn_iGetTime(), iBefore);
    }
}

TEST(TimerTime, DatesOutsideTheTimeValueFailWithMinusOne)
{
    Timer_CTime oTime = fn_oLocalNoon(2005, 6, 15);
    // The year 3005 lies about 32 billion seconds after 1970, far beyond the 2147483647 that a
    // signed 32-bit value can hold.
    oTime.m_fn_vAddYears(1000);
    EXPECT_EQ(oTime.m_fn_iGetTime(), -1);
    Timer_CTime oOverflow = fn_oLocalNoon(2005, 6, 15);
    // Adding this to day 15 would overflow the day field itself. The addition is refused: the time
    // becomes -1 and the day stays 15.
    oOverflow.m_fn_vAddDays(0x7FFFFFFF);
    EXPECT_EQ(oOverflow.m_fn_iGetTime(), -1);
    EXPECT_EQ(oOverflow.m_fn_iGetMDay(), 15);
}

TEST(TimerTime, DiffDaysRoundsTowardZeroInEitherOrder)
{
    Timer_CTime oFirst, oSecond;
    oFirst.m_fn_vSetGMTime(1000000000);
    // 1.9 days are cut to 1, not rounded to 2, and the result is positive whichever date comes
    // first.
    oSecond.m_fn_vSetGMTime(1000000000 + (i32x)(1.9 * 86400));
    EXPECT_EQ(oFirst.m_fn_iGetDiffDays(oSecond), 1);
    EXPECT_EQ(oSecond.m_fn_iGetDiffDays(oFirst), 1);
    oSecond.m_fn_vSetGMTime(1000000000 + 2 * 86400);
    EXPECT_EQ(oSecond.m_fn_iGetDiffDays(oFirst), 2);
    EXPECT_EQ(oFirst.m_fn_iGetDiffDays(oFirst), 0);
}

TEST(TimerTime, IsoWeeksAcrossYearEnds)
{
    // An ISO week belongs to the year that holds its Thursday. Saturday 2005-01-01 therefore still
    // lies in week 53 of 2004, and Monday 2008-12-29 already in week 1 of 2009.
    struct
    {
        i32x m_iYear, m_iMonth, m_iDay, m_iWeek;
    } a_oCases[] = {
        {2009, 1, 1, 1},   {2005, 1, 1, 53},  {2008, 12, 29, 1}, {2015, 12, 31, 53}, {2005, 1, 2, 53},
        {2005, 1, 3, 1},   {2004, 12, 31, 53}, {2010, 1, 3, 53},  {2012, 1, 1, 52},   {2007, 1, 1, 1},
        {2014, 12, 29, 1}, {2020, 12, 31, 53}, {2021, 1, 3, 53},  {2016, 1, 3, 53},   {2006, 1, 1, 52},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(fn_oLocalNoon(roCase.m_iYear, roCase.m_iMonth, roCase.m_iDay).m_fn_iGetWeek(), roCase.m_iWeek)
            << roCase.m_iYear << "-" << roCase.m_iMonth << "-" << roCase.m_iDay;
}

TEST(TimerTime, IsoWeeksMatchTheCRuntimeOverManyDays)
{
    // Every day around the turns of 2003 to 2010, and every fifth day between.
    Timer_CTime oTime = fn_oLocalNoon(2003, 12, 1);
    // 2400 days from December 2003 reach June 2010, so seven turns of the year are covered, leap
    // years included.
    for (i32x i = 0; i < 2400; ++i)
    {
        bool bNearTurn = oTime.m_fn_iGetMonth() == 12 || oTime.m_fn_iGetMonth() == 1;
        if (bNearTurn || i % 5 == 0)
        {
            // ASSERT stops at the first wrong day; otherwise one mistake could be reported
            // hundreds of times.
            ASSERT_EQ(oTime.m_fn_iGetWeek(), fn_iIsoWeekOf(oTime.m_fn_iGetTime()))
                << oTime.m_fn_iGetYear() << "-" << oTime.m_fn_iGetMonth() << "-" << oTime.m_fn_iGetMDay();
        }
        // Advances on every pass, also for days that were not compared, so that i stays the number
        // of days since the start.
        oTime.m_fn_vAddDays(1);
    }
    // Guards the loop itself: if the additions got stuck, the comparisons above would keep passing
    // on the same day.
    EXPECT_GE(oTime.m_fn_iGetYear(), 2010);
}

TEST(TimerStopwatch, AddsFinishedIntervals)
{
    Timer_CTimer oTimer;
    EXPECT_EQ(oTimer.m_fn_fRead(), 0.0);
    oTimer.m_fn_vStart();
    Plat_fn_vSleep(250);
    oTimer.m_fn_vStop();
    Plat_fn_vSleep(100); // not counted
    oTimer.m_fn_vStart();
    Plat_fn_vSleep(250);
    oTimer.m_fn_vStop();
    f64x dRead = oTimer.m_fn_fRead();
    // Readings are in milliseconds. Two intervals of 250 make 500; the lower bound allows for
    // coarse clocks, the upper one for late wake-ups.
    EXPECT_GE(dRead, 495.0);
    EXPECT_LT(dRead, 650.0);
    // Misuse is reported but leaves the total sound.
    oTimer.m_fn_vStop();
    // A stop without a start adds nothing, so the very same value comes back and exact equality is
    // right.
    EXPECT_EQ(oTimer.m_fn_fRead(), dRead);
    oTimer.m_fn_vStart();
    // The timer is running now, but an open interval counts only once it is stopped.
    EXPECT_EQ(oTimer.m_fn_fRead(), dRead);
    // Reset during a run must also end that run, not just clear the total.
    oTimer.m_fn_vReset();
    EXPECT_FALSE(oTimer.m_fn_bIsRunning());
    EXPECT_EQ(oTimer.m_fn_fRead(), 0.0);
}

TEST(TimerStopwatch, SecondsFollowTheMillisecondClock)
{
    // The clock is read before and after the call, so the result must lie between the two.
    // Equality is allowed because all three reads can fall into the same millisecond.
    f32x fBefore = Plat_fn_uiTimeGetTime() * 0.001f;
    f32x fSeconds = fn_fGetTimeInSeconds();
    f32x fAfter = Plat_fn_uiTimeGetTime() * 0.001f;
    EXPECT_GE(fSeconds, fBefore);
    EXPECT_LE(fSeconds, fAfter);
}
