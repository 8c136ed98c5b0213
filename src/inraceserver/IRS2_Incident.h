// Falls and flat tyres of a road race: for every rider a random countdown before he becomes
// eligible and the time of his last incident; asked about a rider, a generator answers
// whether an incident happens to him now (for a fall, how bad: 1 to 3). The time trials use
// the null generator, which never answers one.
#pragma once
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Enums.h"
#include <cmath>

class IRS2_CAbstractCyclist;
class IRS2_CCyclistRace;

class IRS2_CIncidentGenerator
{
public:
    IRS2_CIncidentGenerator();
    virtual ~IRS2_CIncidentGenerator() = default;

    // 0 for no incident, else the incident's value.
    virtual i32x m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist) = 0;
    // The bounds by whether the route has cobbles, and every countdown drawn between them.
    virtual void m_fn_vSetRanges(IRS2_CCyclistRace *_poRace) = 0;
    virtual void m_fn_vAdvance(f32x _fDt);

    f32x m_fMin;
    f32x m_fMax;
    f32x m_fClock;
    f32x m_a200_fLastIncident[MAX_MANAGED_CYCLISTS];
    f32x m_a200_fCountdown[MAX_MANAGED_CYCLISTS];

protected:
    void m_fn_vSetBounds(f32x _fMin, f32x _fMax);
    void m_fn_vRedraw(i32x _iIndex);
    // At most one incident per rider per 30 s of clock.
    i32x m_fn_iIncident(i32x _iIndex, i32x _iValue);
    static i32x s_fn_iDrawSeverity();
    // The rider's slot, or -1 (reported) outside the 200.
    static i32x s_fn_iIndex(const IRS2_CAbstractCyclist *_poCyclist);
    bool m_bCobbles;
};

class IRS2_CFallGenerator : public IRS2_CIncidentGenerator
{
public:
    i32x m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist) override;
    // The same test for a caller that knows whether the rider's next sprint is the finish.
    i32x m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist, bool _bNextIsFinish);
    void m_fn_vSetRanges(IRS2_CCyclistRace *_poRace) override;

    // The same answer for the supervision of every rider of every step: most riders most of the
    // time answer 0 before any other test (countdown running, nobody down ahead, no final
    // approach of theirs), without the call.
    i32x m_fn_iTestQuick(IRS2_CAbstractCyclist *_poCyclist, bool _bNextIsFinish)
    {
        return m_fn_bQuiet(_poCyclist, _bNextIsFinish) ? 0 : m_fn_iTest(_poCyclist, _bNextIsFinish);
    }
    // Whether whole seconds (a truncated countdown) are off a multiple of the period (at least 1),
    // fmod's remainder not zero: within an int's range the integers' own remainder, which is
    // exactly fmod's, without its division loop.
    static bool s_fn_bOffPeriod(f64x _dSeconds, i32x _iPeriod)
    {
        if (std::fabs(_dSeconds) < 2147483648.0)
            return i32x(_dSeconds) % _iPeriod != 0;
        return std::fmod(_dSeconds, f64x(_iPeriod)) != 0.0;
    }
    // The period of the final approach's falls in the race's rain.
    static i32x s_fn_iFinalPeriod(const IRS2_CCyclistRace *_poRace);
    // The same answer as m_fn_bQuiet, and 0 also for a rider of the final approach whose
    // countdown's whole seconds are off the period (his race's s_fn_iFinalPeriod), which the
    // test answers without a draw: riders whose next sprint is the finish need no call either.
    // _bNoneDown: the caller knows nobody is down, the rider ahead is not read.
    bool m_fn_bQuietAtPeriod(const IRS2_CAbstractCyclist *_poCyclist, bool _bNextIsFinish, i32x _iFinalPeriod,
                             bool _bNoneDown = false) const
    {
        const i32x iIndex = _poCyclist ? _poCyclist->m_iIndex : -1;
        if (iIndex < 0 || iIndex >= MAX_MANAGED_CYCLISTS)
            return false;
        const f32x fCountdown = m_a200_fCountdown[iIndex];
        if (fCountdown < 0.0f ||
            (!m_bCobbles && _bNextIsFinish && !s_fn_bOffPeriod(std::trunc(f64x(fCountdown)), _iFinalPeriod)))
            return false;
        return _bNoneDown || !s_fn_bAheadHasFallen(_poCyclist);
    }
    // Whether the answer is 0 by those first tests alone (they only read).
    bool m_fn_bQuiet(const IRS2_CAbstractCyclist *_poCyclist, bool _bNextIsFinish) const
    {
        const i32x iIndex = _poCyclist ? _poCyclist->m_iIndex : -1;
        return iIndex >= 0 && iIndex < MAX_MANAGED_CYCLISTS && !(m_a200_fCountdown[iIndex] < 0.0f) && (m_bCobbles || !_bNextIsFinish) &&
               !s_fn_bAheadHasFallen(_poCyclist);
    }
    // The rider directly ahead is down.
    static bool s_fn_bAheadHasFallen(const IRS2_CAbstractCyclist *_poCyclist)
    {
        const IRS2_CSplineActor *poAhead = _poCyclist->m_apoNeighbour[2];
        if (!poAhead || poAhead->m_fn_eGetKind() != eSplineActorKind_Cyclist)
            return false;
        const eAI_Action eAction = static_cast<const IRS2_CAbstractCyclist *>(poAhead)->m_eAction;
        return eAction == eAI_Action_FallRGood || eAction == eAI_Action_FallRBad || eAction == eAI_Action_FallLGood ||
               eAction == eAI_Action_FallLBad;
    }
};

class IRS2_CFlatTireGenerator : public IRS2_CIncidentGenerator
{
public:
    i32x m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist) override;
    void m_fn_vSetRanges(IRS2_CCyclistRace *_poRace) override;

    // The same answer without the call while the rider's countdown runs (nearly always).
    i32x m_fn_iTestQuick(IRS2_CAbstractCyclist *_poCyclist)
    {
        return m_fn_bQuiet(_poCyclist) ? 0 : IRS2_CFlatTireGenerator::m_fn_iTest(_poCyclist);
    }
    // Whether the answer is 0 by the countdown alone.
    bool m_fn_bQuiet(const IRS2_CAbstractCyclist *_poCyclist) const
    {
        const i32x iIndex = _poCyclist ? _poCyclist->m_iIndex : -1;
        return iIndex >= 0 && iIndex < MAX_MANAGED_CYCLISTS && m_fn_bQuietInSlot(iIndex);
    }
    // The same for a rider whose slot (_iIndex) is known to be within the 200.
    bool m_fn_bQuietInSlot(i32x _iIndex) const { return !(m_a200_fCountdown[_iIndex] < 0.0f); }
};

class IRS2_CNullIncidentGenerator : public IRS2_CIncidentGenerator
{
public:
    i32x m_fn_iTest(IRS2_CAbstractCyclist *) override { return 0; }
    void m_fn_vSetRanges(IRS2_CCyclistRace *) override {}
};
