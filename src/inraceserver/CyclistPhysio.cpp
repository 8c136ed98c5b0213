// The physiology interface and what its three classes share.
#include "inraceserver/CyclistPhysio.h"
#include "basic/Assert.h"
#include "basic2/Math_tool.h"

namespace
{
i32x s_iSharedWord = 0;
}

CyclistPhysio::~CyclistPhysio() = default;

i32x *CyclistPhysio::m_fn_piGetSharedWord()
{
    return &s_iSharedWord;
}

void CyclistPhysio::s_fn_vExchangeStore(f32x _fDt, f32x &_rfEffort, f32x _fThreshold, f32x &_rfStore, f32x _fMin,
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
    fX = fn_fLerp(_fBlendM, fX, fPassed);
    if (fX > _fThreshold)
        fX = fn_fLerp(_fBlendG, _fThreshold, fX);
    _rfEffort = fX;
}

f32x CyclistPhysio::s_fn_fCheckPercentage(f32x _fValue)
{
    ZV_ASSERT(_fValue >= 0.0f && _fValue <= 100.0f, "invalid result");
    return _fValue;
}

void CyclistPhysio::s_fn_vUpdateEmptyFlag(i32x &_rbFlag, f32x _fStore, f32x _fMax)
{
    if (_fStore < 0.005f * _fMax)
        _rbFlag = 1;
    else if (_fStore > 0.04f * _fMax)
        _rbFlag = 0;
}
