// Typed, indexed properties of race objects (the race, the riders, the cyclist managers) that
// the AI rules, strategies and orders read and write without knowing the object's class, and
// the race's five-second period counter.
#pragma once
#include "inraceserver/IRS2_Enums.h"

class IRS2_CSplineActor;

class IRS2_PropertyManager
{
public:
    enum : i32x
    {
        m_iIntSet = 1,
        m_iFloatSet = 2,
        m_iPointerSet = 4
    };

    IRS2_PropertyManager();
    virtual ~IRS2_PropertyManager();

    // Each setter stores its kind of value only and answers the index.
    i32x m_fn_vSetIntProperty(ePropertyType _eIndex, i32x _iValue)
    {
        if (!s_fn_bValid(_eIndex))
            return m_fn_vSetIntPropertySlow(_eIndex, _iValue);
        m_aiIntValue[_eIndex] = _iValue;
        m_aiSetFlags[_eIndex] |= m_iIntSet;
        return _eIndex;
    }
    i32x m_fn_vSetFloatProperty(ePropertyType _eIndex, f32x _fValue)
    {
        if (!s_fn_bValid(_eIndex))
            return m_fn_vSetFloatPropertySlow(_eIndex, _fValue);
        m_afFloatValue[_eIndex] = _fValue;
        m_aiSetFlags[_eIndex] |= m_iFloatSet;
        return _eIndex;
    }
    i32x m_fn_vSetCyclistProperty(ePropertyType _eIndex, IRS2_CSplineActor *_poValue)
    {
        if (!s_fn_bValid(_eIndex))
            return m_fn_vSetCyclistPropertySlow(_eIndex, _poValue);
        m_apoValue[_eIndex] = _poValue;
        m_aiSetFlags[_eIndex] |= m_iPointerSet;
        return _eIndex;
    }

    // Reading a kind never written is reported once and reads 0 (null) from then on.
    // The riders read these every step: the written case stays inline, the rest out of line.
    i32x m_fn_iGetIntProperty(ePropertyType _eIndex)
    {
        return s_fn_bValid(_eIndex) && (m_aiSetFlags[_eIndex] & m_iIntSet) ? m_aiIntValue[_eIndex] : m_fn_iGetIntPropertySlow(_eIndex);
    }
    f32x m_fn_fGetFloatProperty(ePropertyType _eIndex)
    {
        return s_fn_bValid(_eIndex) && (m_aiSetFlags[_eIndex] & m_iFloatSet) ? m_afFloatValue[_eIndex]
                                                                               : m_fn_fGetFloatPropertySlow(_eIndex);
    }
    IRS2_CSplineActor *m_fn_poGetCyclistProperty(ePropertyType _eIndex)
    {
        return s_fn_bValid(_eIndex) && (m_aiSetFlags[_eIndex] & m_iPointerSet) ? m_apoValue[_eIndex]
                                                                                : m_fn_poGetCyclistPropertySlow(_eIndex);
    }

    i32x m_fn_iGetSetFlags(ePropertyType _eIndex) const { return m_aiSetFlags[_eIndex]; }

    // The five-second counter of the normal race (program-wide).
    static void s_fn_vResetPeriodCounter();
    static void s_fn_vAdvancePeriodCounter(f32x _fSeconds);
    static i32x s_fn_iTakeElapsedPeriods();
    static f32x s_fn_fGetPeriodTimeLeft() { return m_fPeriodTimeLeft; }

private:
    static bool s_fn_bValid(ePropertyType _eIndex) { return _eIndex >= 0 && _eIndex < ePropertyType_Number; }
    i32x m_fn_vSetIntPropertySlow(ePropertyType _eIndex, i32x _iValue);
    i32x m_fn_vSetFloatPropertySlow(ePropertyType _eIndex, f32x _fValue);
    i32x m_fn_vSetCyclistPropertySlow(ePropertyType _eIndex, IRS2_CSplineActor *_poValue);
    i32x m_fn_iGetIntPropertySlow(ePropertyType _eIndex);
    f32x m_fn_fGetFloatPropertySlow(ePropertyType _eIndex);
    IRS2_CSplineActor *m_fn_poGetCyclistPropertySlow(ePropertyType _eIndex);

    i32x m_aiIntValue[ePropertyType_Number];
    f32x m_afFloatValue[ePropertyType_Number];
    IRS2_CSplineActor *m_apoValue[ePropertyType_Number];
    i32x m_aiSetFlags[ePropertyType_Number];

    static f32x m_fPeriodTimeLeft;
    static i32x m_iPeriodsElapsed;
};
