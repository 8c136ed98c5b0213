// Calendar date and time: a broken-down C calendar time kept together with its 32-bit
// time value, normalised through mktime, with ISO 8601 week numbers.
#pragma once
#include "platform/Types.h"

class Timer_CTime
{
public:
    // Starts at the local time of time value 0.
    Timer_CTime();

    void m_fn_vSetCurrentLocalTime();
    void m_fn_vSetCurrentGMTime();
    void m_fn_vSetLocalTime(i32x _iTime);
    void m_fn_vSetGMTime(i32x _iTime);

    i32x m_fn_iGetTime() const { return m_time; }
    i32x m_fn_iGetSec() const { return m_iSec; }
    i32x m_fn_iGetMin() const { return m_iMin; }
    i32x m_fn_iGetHour() const { return m_iHour; }
    i32x m_fn_iGetMDay() const { return m_iMDay; }
    i32x m_fn_iGetMonth() const { return m_iMon + 1; }
    i32x m_fn_iGetYear() const { return m_iYear + 1900; }
    i32x m_fn_iGetWDay() const { return m_iWDay; }
    i32x m_fn_iGetWDayReajuste() const { return m_iWDay == 0 ? 7 : m_iWDay; }
    i32x m_fn_iGetYDay() const { return m_iYDay; }
    i32x m_fn_iGetYDayReajuste() const { return m_iYDay + 1; }
    i32x m_fn_iGetWeek() const;

    // Each adds to one field and normalises as local time; a failed normalisation leaves -1.
    void m_fn_vAddDays(i32x _iCount);
    void m_fn_vAddMonths(i32x _iCount);
    void m_fn_vAddYears(i32x _iCount);
    void m_fn_vAddHours(i32x _iCount);
    i32x m_fn_iGetDiffDays(const Timer_CTime &_roOther) const;

private:
    void m_fn_vAddToField(i32x &_riField, i32x _iCount);
    void m_fn_vSetFromTm(const void *_pTm);

    i32x m_iSec;
    i32x m_iMin;
    i32x m_iHour;
    i32x m_iMDay;
    i32x m_iMon;
    i32x m_iYear;
    i32x m_iWDay;
    i32x m_iYDay;
    i32x m_iIsDst;
    i32x m_time;
};
