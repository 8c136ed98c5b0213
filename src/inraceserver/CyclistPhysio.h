// A rider's physiology: the effort it produces turned into fatigue. One class per race form
// (normal race, time trial, team time trial) behind one interface that the riders and the
// cyclist managers call every step; the store exchange all three share.
#pragma once
#include "basic/Assert.h"
#include "inraceserver/IRS2_Enums.h"

// Kinds of m_fn_bCheck.
enum : i32x
{
    IRS2_PHYSIO_CHECK_Exhausted = 0,
    IRS2_PHYSIO_CHECK_CanEat = 1,
    IRS2_PHYSIO_CHECK_TakeSupply = 2,
    IRS2_PHYSIO_CHECK_BoostNotEmpty = 3,
    IRS2_PHYSIO_CHECK_EnergyNotEmpty = 4,
    IRS2_PHYSIO_CHECK_Eating = 5
};

// Kinds of m_fn_fGetValue (and m_fn_iGetValue for the supplies).
enum : i32x
{
    IRS2_PHYSIO_VALUE_EffortLimit = 0,
    IRS2_PHYSIO_VALUE_SliderLow = 1,
    IRS2_PHYSIO_VALUE_SliderHigh = 2,
    IRS2_PHYSIO_VALUE_HeartRate = 3,
    IRS2_PHYSIO_VALUE_BoostAfterSupply = 4,
    IRS2_PHYSIO_VALUE_Hunger = 5,
    IRS2_PHYSIO_VALUE_Deficit = 6,
    IRS2_PHYSIO_VALUE_ExcessShare = 7,
    IRS2_PHYSIO_VALUE_SuppliesLeft = 8
};

class CyclistPhysio
{
public:
    virtual ~CyclistPhysio();

    // Endurance, recovery, sprint and acceleration characteristics, 70.0, a last value.
    virtual i32x m_fn_iInitPhysio(f32x _fEndurance, f32x _fRecovery, f32x _fSprint, f32x _fAcceleration,
                                  f32x _fSeventy, f32x _fLast) = 0;
    // One step of effort; the four factors are the drag, sprint weakness, effort and
    // aerodynamic factors of the cyclist managers.
    virtual void m_fn_vUpdatePhysio(f32x _fEffort, f32x _fDt, eAI_Action _eAction, i32x _bPlayer,
                                    eSensationType _eSensation, f32x _fBoostDrain, f32x _fBurstDrain,
                                    f32x _fEnergyDrain, f32x _fBoostRecovery, f32x _fMaxPower) = 0;
    virtual i32x m_fn_bCheck(i32x _iKind) = 0;
    virtual f32x m_fn_fGetValue(i32x _iKind) = 0;
    virtual i32x m_fn_iGetValue(i32x _iKind) = 0;
    // The four gauges shown to the player, 0..100.
    virtual f32x m_fn_fGetEnergy() = 0;
    virtual f32x m_fn_fGetBoost() = 0;
    virtual f32x m_fn_fGetDefaillance() = 0;
    virtual f32x m_fn_fGetSprint() = 0;
    // A program-wide word shared by the three classes.
    virtual i32x *m_fn_piGetSharedWord();
    virtual void m_fn_vNothing2(i32x, f32x) {}
    virtual void m_fn_vNothing() {}
    virtual f32x m_fn_fGetHeartRateValue(i32x _iKind) = 0;

    // Pays the effort above threshold h from the store: the effort passed on is what the store
    // could not pay; below h the store refills. g and m blend the result (1 and 1: unchanged).
    // tbChecked false: the same without the blends' checks, for a step that runs with them off.
    template <bool tbChecked = true>
    static void s_fn_vExchangeStore(f32x _fDt, f32x &_rfEffort, f32x _fThreshold, f32x &_rfStore, f32x _fMin,
                                    f32x _fMax, f32x _fDrain, f32x _fRecovery, f32x _fBlendG, f32x _fBlendM);
    // Reports a percentage outside [0, 100] and answers it as computed.
    static f32x s_fn_fCheckPercentage(f32x _fValue);
    // Sets a flag when the store falls below 0.5 % of its maximum, clears it above 4 %.
    static void s_fn_vUpdateEmptyFlag(i32x &_rbFlag, f32x _fStore, f32x _fMax);

    // Set by the road race's physiology (a final class): the riders read it many times a step
    // and call its inline answers directly instead of through the table.
    bool m_bRoadRace = false;
};

inline f32x CyclistPhysio::s_fn_fCheckPercentage(f32x _fValue)
{
    ZV_ASSERT(_fValue >= 0.0f && _fValue <= 100.0f, "invalid result");
    return _fValue;
}

// Three times a step for every rider: inline.
template <bool tbChecked>
inline void CyclistPhysio::s_fn_vExchangeStore(f32x _fDt, f32x &_rfEffort, f32x _fThreshold, f32x &_rfStore, f32x _fMin,
                                               f32x _fMax, f32x _fDrain, f32x _fRecovery, f32x _fBlendG, f32x _fBlendM)
{
    f32x fX = _rfEffort;
    f32x fPassed = fX;
    const f32x fRate = 4.0f * _fDrain * _fDt;
    if (fX > _fThreshold && fRate > 0.0f)
    {
        f32x fLoss = fRate * (fX - _fThreshold);
        if (_rfStore - fLoss < _fMin)
            fLoss = _rfStore > _fMin ? _rfStore - _fMin : 0.0f;
        _rfStore -= fLoss;
        fPassed = fX - fLoss / fRate;
    }
    else
    {
        // Above the threshold without a drain rate this term is negative: it never takes the
        // store below its minimum.
        _rfStore += 4.0f * _fRecovery * _fDt * (_fThreshold - fX);
        if (_rfStore > _fMax)
            _rfStore = _fMax;
        if (_rfStore < _fMin)
            _rfStore = _fMin;
    }
    // The two blends, as the shared interpolation computes them.
    if constexpr (tbChecked)
        ZV_ASSERT(_fBlendM >= 0.0f && _fBlendM <= 1.0f, "Bad parameter.");
    fX = (1.0f - _fBlendM) * fX + _fBlendM * fPassed;
    if (fX > _fThreshold)
    {
        if constexpr (tbChecked)
            ZV_ASSERT(_fBlendG >= 0.0f && _fBlendG <= 1.0f, "Bad parameter.");
        fX = (1.0f - _fBlendG) * _fThreshold + _fBlendG * fX;
    }
    _rfEffort = fX;
}

// Twice a step for every rider: inline.
inline void CyclistPhysio::s_fn_vUpdateEmptyFlag(i32x &_rbFlag, f32x _fStore, f32x _fMax)
{
    if (_fStore < 0.005f * _fMax)
        _rbFlag = 1;
    else if (_fStore > 0.04f * _fMax)
        _rbFlag = 0;
}
