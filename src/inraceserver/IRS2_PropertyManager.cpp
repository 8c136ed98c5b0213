// Properties of race objects and the five-second period counter.
#include "inraceserver/IRS2_PropertyManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"

// Holds the out-of-line half of the property accessors and a program-wide timer. The inline
// accessors handle a valid index, and for reads a kind already written; the rest lands here, where
// the index is checked again and mapped to a usable slot. A set bit per kind lets one index hold
// an integer, a float and a pointer independently. The timer is separate static state shared by
// every instance: advancing it adds periods, and taking them clears the count.
f32x IRS2_PropertyManager::m_fPeriodTimeLeft = 0.0f;
i32x IRS2_PropertyManager::m_iPeriodsElapsed = 0;

namespace
{
// Callers pass ePropertyType values; a bad index is reported and takes the first slot, so that
// nothing outside the tables is touched.
i32x s_fn_iCheckIndex(ePropertyType _eIndex)
{
    const bool bValid = _eIndex >= 0 && _eIndex < ePropertyType_Number;
    ZV_ASSERT(bValid, fn_szFormat("property index %d out of range", i32x(_eIndex)));
    return bValid ? i32x(_eIndex) : 0;
}
} // namespace

// Values are zeroed, but with no set bits a read before the first write still warns.
IRS2_PropertyManager::IRS2_PropertyManager()
{
    for (i32x i = 0; i < ePropertyType_Number; ++i)
    {
        m_aiIntValue[i] = 0;
        m_afFloatValue[i] = 0.0f;
        m_apoValue[i] = nullptr;
        m_aiSetFlags[i] = 0;
    }
}

IRS2_PropertyManager::~IRS2_PropertyManager() = default;

// Reached for an index out of range: the value overwrites slot 0, yet the caller gets its own
// index back.
i32x IRS2_PropertyManager::m_fn_vSetIntPropertySlow(ePropertyType _eIndex, i32x _iValue)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    m_aiIntValue[i] = _iValue;
    m_aiSetFlags[i] |= m_iIntSet;
    return _eIndex;
}

i32x IRS2_PropertyManager::m_fn_vSetFloatPropertySlow(ePropertyType _eIndex, f32x _fValue)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    m_afFloatValue[i] = _fValue;
    m_aiSetFlags[i] |= m_iFloatSet;
    return _eIndex;
}

i32x IRS2_PropertyManager::m_fn_vSetCyclistPropertySlow(ePropertyType _eIndex, IRS2_CSplineActor *_poValue)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    m_apoValue[i] = _poValue;
    m_aiSetFlags[i] |= m_iPointerSet;
    return _eIndex;
}

i32x IRS2_PropertyManager::m_fn_iGetIntPropertySlow(ePropertyType _eIndex)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    if (!(m_aiSetFlags[i] & m_iIntSet))
    {
        ZV_WARNING(false, fn_szFormat("value was not initialized (int %s)", g_a24_szPropertyTypeName[i]));
        // Setting the bit makes later reads take the inline path, so the warning comes once per
        // index and kind.
        m_aiSetFlags[i] |= m_iIntSet;
        m_aiIntValue[i] = 0;
    }
    return m_aiIntValue[i];
}

f32x IRS2_PropertyManager::m_fn_fGetFloatPropertySlow(ePropertyType _eIndex)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    if (!(m_aiSetFlags[i] & m_iFloatSet))
    {
        ZV_WARNING(false, fn_szFormat("value was not initialized (float %s)", g_a24_szPropertyTypeName[i]));
        m_aiSetFlags[i] |= m_iFloatSet;
        m_afFloatValue[i] = 0.0f;
    }
    return m_afFloatValue[i];
}

IRS2_CSplineActor *IRS2_PropertyManager::m_fn_poGetCyclistPropertySlow(ePropertyType _eIndex)
{
    const i32x i = s_fn_iCheckIndex(_eIndex);
    if (!(m_aiSetFlags[i] & m_iPointerSet))
    {
        ZV_WARNING(false, fn_szFormat("value was not initialized (cyclist %s)", g_a24_szPropertyTypeName[i]));
        m_aiSetFlags[i] |= m_iPointerSet;
        m_apoValue[i] = nullptr;
    }
    return m_apoValue[i];
}

void IRS2_PropertyManager::s_fn_vResetPeriodCounter()
{
    m_fPeriodTimeLeft = 0.0f;
    m_iPeriodsElapsed = 0;
}

void IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(f32x _fSeconds)
{
    m_fPeriodTimeLeft -= _fSeconds;
    // Only NaN differs from itself; kept, it would stop periods from being counted.
    if (!(m_fPeriodTimeLeft == m_fPeriodTimeLeft) || m_fPeriodTimeLeft < -1.0e6f)
    {
        // No step is that long: a NaN or absurd step would never leave the loop below.
        ZV_ASSERT(false, fn_szFormat("period counter advanced by %f s", f64x(_fSeconds)));
        m_fPeriodTimeLeft = 0.0f;
        return;
    }
    // From 0, a 12 s step goes -12, -7, -2, 3 and counts three periods; exactly 0 counts none.
    while (m_fPeriodTimeLeft < 0.0f)
    {
        m_fPeriodTimeLeft += 5.0f;
        ++m_iPeriodsElapsed;
    }
}

i32x IRS2_PropertyManager::s_fn_iTakeElapsedPeriods()
{
    const i32x iPeriods = m_iPeriodsElapsed;
    // Clearing the count hands each period out once, to whichever caller asks first.
    m_iPeriodsElapsed = 0;
    return iPeriods;
}
