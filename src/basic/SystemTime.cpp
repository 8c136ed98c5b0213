// Calendar time through the C run-time's local-time functions, and ISO 8601 week numbers.
#include "basic/SystemTime.h"
#include "basic/Assert.h"
#include <climits>
#include <ctime>

Timer_CTime::Timer_CTime()
{
    m_fn_vSetLocalTime(0);
}

void Timer_CTime::m_fn_vSetFromTm(const void *_pTm)
{
    const struct tm *poTm = (const struct tm *)_pTm;
    m_iSec = poTm->tm_sec;
    m_iMin = poTm->tm_min;
    m_iHour = poTm->tm_hour;
    m_iMDay = poTm->tm_mday;
    m_iMon = poTm->tm_mon;
    m_iYear = poTm->tm_year;
    m_iWDay = poTm->tm_wday;
    m_iYDay = poTm->tm_yday;
    m_iIsDst = poTm->tm_isdst;
}

void Timer_CTime::m_fn_vSetLocalTime(i32x _iTime)
{
    time_t llTime = _iTime;
    struct tm oTm = {};
    localtime_r(&llTime, &oTm);
    m_time = _iTime;
    m_fn_vSetFromTm(&oTm);
}

void Timer_CTime::m_fn_vSetGMTime(i32x _iTime)
{
    time_t llTime = _iTime;
    struct tm oTm = {};
    gmtime_r(&llTime, &oTm);
    m_time = _iTime;
    m_fn_vSetFromTm(&oTm);
}

void Timer_CTime::m_fn_vSetCurrentLocalTime()
{
    m_fn_vSetLocalTime((i32x)time(nullptr));
}

void Timer_CTime::m_fn_vSetCurrentGMTime()
{
    m_fn_vSetGMTime((i32x)time(nullptr));
}

void Timer_CTime::m_fn_vAddToField(i32x &_riField, i32x _iCount)
{
    i64x llSum = (i64x)_riField + _iCount;
    time_t llResult = -1;
    if (llSum >= INT_MIN && llSum <= INT_MAX)
    {
        _riField = (i32x)llSum;
        struct tm oTm = {};
        oTm.tm_sec = m_iSec;
        oTm.tm_min = m_iMin;
        oTm.tm_hour = m_iHour;
        oTm.tm_mday = m_iMDay;
        oTm.tm_mon = m_iMon;
        oTm.tm_year = m_iYear;
        oTm.tm_wday = m_iWDay;
        oTm.tm_yday = m_iYDay;
        oTm.tm_isdst = m_iIsDst;
        llResult = mktime(&oTm);
        // The time value is 32 bits: a date it cannot hold fails like mktime does.
        if (llResult != -1 && llResult >= INT_MIN && llResult <= INT_MAX)
            m_fn_vSetFromTm(&oTm);
        else
            llResult = -1;
    }
    ZV_ASSERT(llResult != -1, "Timer: mktime failed....");
    m_time = (i32x)llResult;
}

void Timer_CTime::m_fn_vAddDays(i32x _iCount)
{
    m_fn_vAddToField(m_iMDay, _iCount);
}

void Timer_CTime::m_fn_vAddMonths(i32x _iCount)
{
    m_fn_vAddToField(m_iMon, _iCount);
}

void Timer_CTime::m_fn_vAddYears(i32x _iCount)
{
    m_fn_vAddToField(m_iYear, _iCount);
}

void Timer_CTime::m_fn_vAddHours(i32x _iCount)
{
    m_fn_vAddToField(m_iHour, _iCount);
}

i32x Timer_CTime::m_fn_iGetDiffDays(const Timer_CTime &_roOther) const
{
    i64x llDiff = (i64x)_roOther.m_time - (i64x)m_time;
    if (llDiff < 0)
        llDiff = -llDiff;
    return (i32x)(llDiff / 86400);
}

static bool s_fn_bIsLeapYear(i32x _iYear)
{
    return (_iYear % 4 == 0 && _iYear % 100 != 0) || _iYear % 400 == 0;
}

// Week of a day given by its 1-based day of year, in a year whose January 1 falls on
// _iJan1WDay (Sunday 0), when the day is on or after the year's first Monday.
static i32x s_fn_iWeekFromFirstMonday(i32x _iDay, i32x _iJan1WDay, i32x _iYear)
{
    i32x iFirstMonday = 1 + (8 - _iJan1WDay) % 7;
    // January 1 to the first Monday form week 1 when they hold the year's first Thursday.
    i32x iWeek = (_iDay - iFirstMonday) / 7 + 1 + (iFirstMonday > 4 ? 1 : 0);
    if (iWeek == 53)
    {
        i32x iDays = s_fn_bIsLeapYear(_iYear) ? 366 : 365;
        i32x iDec31WDay = (_iJan1WDay + iDays - 1) % 7;
        if (iDec31WDay >= 1 && iDec31WDay <= 3)
            return 1;
    }
    return iWeek;
}

i32x Timer_CTime::m_fn_iGetWeek() const
{
    i32x iYear = m_iYear + 1900;
    i32x iDay = m_iYDay + 1;
    i32x iJan1WDay = ((m_iWDay - m_iYDay) % 7 + 7) % 7;
    i32x iFirstMonday = 1 + (8 - iJan1WDay) % 7;
    if (iDay >= iFirstMonday)
        return s_fn_iWeekFromFirstMonday(iDay, iJan1WDay, iYear);
    if (iFirstMonday > 4)
        return 1;
    // Before the first Monday, in the last week of the previous year: take its Monday.
    i32x iPreviousDays = s_fn_bIsLeapYear(iYear - 1) ? 366 : 365;
    i32x iPreviousJan1WDay = ((iJan1WDay - iPreviousDays) % 7 + 7) % 7;
    i32x iMonday = iPreviousDays + iDay - (m_iWDay + 6) % 7;
    return s_fn_iWeekFromFirstMonday(iMonday, iPreviousJan1WDay, iYear - 1);
}
