// Falls and flat tyres: the countdowns, the 30-second rule and the conditions of each kind.
#include "inraceserver/IRS2_Incident.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "inraceserver/IRS2_Cyclist.h"
#include <algorithm>
#include <cmath>

// Decides when a rider falls or gets a flat tyre. Each generator keeps a countdown per rider,
// drawn at random between bounds that depend on whether the race has paved sections.
// m_fn_vSetRanges has to set these bounds before the tests are used, and m_fn_vAdvance moves the
// clock on and the countdowns down. A test answers 0 for nothing or else a severity, which passes
// through m_fn_iIncident so that the incidents of one rider are spaced out.
IRS2_CIncidentGenerator::IRS2_CIncidentGenerator() : m_fMin(0.0f), m_fMax(0.0f), m_fClock(0.0f), m_bCobbles(false)
{
    std::fill(std::begin(m_a200_fLastIncident), std::end(m_a200_fLastIncident), 0.0f);
    std::fill(std::begin(m_a200_fCountdown), std::end(m_a200_fCountdown), 0.0f);
}

void IRS2_CIncidentGenerator::m_fn_vAdvance(f32x _fDt)
{
    m_fClock += _fDt;
    for (f32x &rfCountdown : m_a200_fCountdown)
        rfCountdown -= _fDt;
}

void IRS2_CIncidentGenerator::m_fn_vSetBounds(f32x _fMin, f32x _fMax)
{
    m_fMin = _fMin;
    m_fMax = _fMax;
    // The bounds must be stored first, since each draw reads them; countdowns already running are
    // thrown away.
    for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
        m_fn_vRedraw(i);
}

void IRS2_CIncidentGenerator::m_fn_vRedraw(i32x _iIndex)
{
    const f32x fT = fn_poGetRandom()->m_fn_fRand01();
    ZV_ASSERT(0.0f <= fT && fT <= 1.0f, "bad random value");
    // With bounds 60 and 36000, a draw of 0.5 gives 60 + 0.5 * 35940 = 18030 s.
    m_a200_fCountdown[_iIndex] = m_fMin + fT * (m_fMax - m_fMin);
}

i32x IRS2_CIncidentGenerator::m_fn_iIncident(i32x _iIndex, i32x _iValue)
{
    // Last times start at 0, so nothing passes in the first 30 s of the clock either. After an
    // incident at 100, one at 125 is refused and leaves the time at 100; one at 130 passes.
    if (m_fClock - m_a200_fLastIncident[_iIndex] < 30.0f)
        return 0;
    m_a200_fLastIncident[_iIndex] = m_fClock;
    return _iValue;
}

i32x IRS2_CIncidentGenerator::s_fn_iDrawSeverity()
{
    const f32x fR = fn_poGetRandom()->m_fn_fRand01();
    // Severity 3 comes in 5 percent of draws, 2 in 30 and 1 in the other 65.
    return fR < 0.05f ? 3 : fR < 0.35f ? 2 : 1;
}

i32x IRS2_CIncidentGenerator::s_fn_iIndex(const IRS2_CAbstractCyclist *_poCyclist)
{
    const i32x iIndex = _poCyclist ? _poCyclist->m_iIndex : -1;
    ZV_ASSERT(0 <= iIndex && iIndex < MAX_MANAGED_CYCLISTS, "invalid index");
    return iIndex >= 0 && iIndex < MAX_MANAGED_CYCLISTS ? iIndex : -1;
}

namespace
{
f32x fn_fDraw()
{
    return fn_poGetRandom()->m_fn_fRand01();
}
} // namespace

// ---- Falls ----

i32x IRS2_CFallGenerator::s_fn_iFinalPeriod(const IRS2_CCyclistRace *_poRace)
{
    const f32x fRain = _poRace ? _poRace->m_fn_fGetRainIntensity() : 0.0f;
    // Rain up to 0.2 changes nothing: the period is 70000. At 0.5 the divisor is 2.5 and the
    // period 28000, so the countdown meets it more often.
    const f32x fR = std::max(1.0f, 5.0f * fRain);
    return std::max(1, i32x(70000.0f / fR));
}

void IRS2_CFallGenerator::m_fn_vSetRanges(IRS2_CCyclistRace *_poRace)
{
    m_bCobbles = _poRace && _poRace->m_fn_bHasPavedSections();
    // The middle of the range is 18030 s with paved sections and 225075 s without.
    if (m_bCobbles)
        m_fn_vSetBounds(60.0f, 36000.0f);
    else
        m_fn_vSetBounds(150.0f, 450000.0f);
}

i32x IRS2_CFallGenerator::m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist)
{
    return m_fn_iTest(_poCyclist, _poCyclist && _poCyclist->m_fn_bIsNextSprintFinish());
}

i32x IRS2_CFallGenerator::m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist, bool _bNextIsFinish)
{
    const i32x iIndex = s_fn_iIndex(_poCyclist);
    if (iIndex < 0)
        return 0;
    IRS2_CCyclistRace *poRace = _poCyclist->m_poInRace;
    // Most riders most of the time: the countdown still runs, nobody is down ahead, and the final
    // approach is not theirs or its period does not fall on the countdown's whole seconds. Every
    // case below then answers 0 (the tests are pure).
    if (m_fn_bQuietAtPeriod(_poCyclist, _bNextIsFinish, s_fn_iFinalPeriod(poRace)))
        return 0;
    const f32x fCountdown = m_a200_fCountdown[iIndex];
    const bool bAheadFallen = s_fn_bAheadHasFallen(_poCyclist);
    const f32x fDone = _poCyclist->m_fn_fGetSplineActorRacePercentageDone();
    if (fDone < 5.0f || fDone > 99.5f)
        return 0;
    const f32x fPosition = _poCyclist->m_fSplinePosition;
    // Distance to the rider ahead and slope, read only by the cases that use them.
    auto fn_fD = [_poCyclist] { return _poCyclist->m_apoNeighbour[2] ? _poCyclist->m_fn_fGetNeighbourDistance(2) : 200.0f; };
    auto fn_fG = [_poCyclist, fPosition] { return _poCyclist->m_fn_fGetSlopeAt(fPosition); };
    const f32x fV = _poCyclist->m_fSpeed;
    bool bCondition;
    if (m_bCobbles)
    {
        // A rider down ahead can bring a fall whatever the countdown says, and it is not redrawn
        // either; the 30 s rule alone keeps the same pile-up from felling him again at the next
        // test.
        if (bAheadFallen)
            return fn_fD() < 0.3f && fV > 8.0f && fn_fG() < 0.05f ? m_fn_iIncident(iIndex, s_fn_iDrawSeverity()) : 0;
        if (!(fCountdown < 0.0f && fn_fG() < 0.05f))
            return 0;
        bCondition = poRace && poRace->m_fn_bIsPaved(fPosition);
    }
    else if (_bNextIsFinish && _poCyclist->m_fn_bIsNearNextSprint(4.0f) && !_poCyclist->m_fn_bIsClimbFinish())
    {
        // The final approach: the nervous riders fall, the rain makes it likelier.
        const i32x iK = s_fn_iFinalPeriod(poRace);
        const i32x iS = _poCyclist->m_iSprintLaunchStyle;
        if (bAheadFallen)
        {
            const f32x fD = fn_fD();
            // The draw comes last in each group, so a random number is used up only when gap and
            // style fit.
            const bool bFalls = (fD < 0.6f && iS == 2 && fn_fDraw() < 0.15f) || (fD < 0.2f && iS == 1 && fn_fDraw() < 0.07f) ||
                                (fD < 0.1f && iS == 0 && fn_fDraw() < 0.01f);
            return bFalls ? m_fn_iIncident(iIndex, s_fn_iDrawSeverity()) : 0;
        }
        const f64x dCountdown = std::trunc(f64x(fCountdown));
        if (s_fn_bOffPeriod(dCountdown, iK) || !(fn_fG() < 0.03f))
            return 0;
        // Style 2 falls for certain here, style 1 in one case out of five, and other values do
        // not.
        if (!(iS == 2 || (iS == 1 && fn_fDraw() < 0.2f)))
            return 0;
        m_fn_vRedraw(iIndex);
        return m_fn_iIncident(iIndex, s_fn_iDrawSeverity());
    }
    else
    {
        if (bAheadFallen)
            return fn_fD() < 0.1f && fV > 10.0f && fn_fG() < 0.03f ? m_fn_iIncident(iIndex, s_fn_iDrawSeverity()) : 0;
        if (!(fCountdown < 0.0f && fn_fG() < 0.03f))
            return 0;
        bCondition = fV > 5.0f;
    }
    // On a failed draw the countdown stays below 0, so the rider is tried again at the next test
    // where the conditions hold.
    if (!bCondition || !(fn_fDraw() < 0.3f))
        return 0;
    // The new countdown stands even if m_fn_iIncident then refuses the fall.
    m_fn_vRedraw(iIndex);
    return m_fn_iIncident(iIndex, s_fn_iDrawSeverity());
}

// ---- Flat tyres ----

void IRS2_CFlatTireGenerator::m_fn_vSetRanges(IRS2_CCyclistRace *_poRace)
{
    m_bCobbles = _poRace && _poRace->m_fn_bHasPavedSections();
    if (m_bCobbles)
        m_fn_vSetBounds(40.0f, 54000.0f);
    else
        m_fn_vSetBounds(150.0f, 270000.0f);
}

i32x IRS2_CFlatTireGenerator::m_fn_iTest(IRS2_CAbstractCyclist *_poCyclist)
{
    const i32x iIndex = s_fn_iIndex(_poCyclist);
    if (iIndex < 0)
        return 0;
    // The countdown first: it runs for nearly every rider, and both tests are pure.
    if (!(m_a200_fCountdown[iIndex] < 0.0f))
        return 0;
    const f32x fDone = _poCyclist->m_fn_fGetSplineActorRacePercentageDone();
    if (fDone < 5.0f || fDone > 99.0f)
        return 0;
    IRS2_CCyclistRace *poRace = _poCyclist->m_poInRace;
    // Where the race has paved sections, tyres go flat only on them.
    if (m_bCobbles && !(poRace && poRace->m_fn_bIsPaved(_poCyclist->m_fSplinePosition)))
        return 0;
    if (!(fn_fDraw() < 0.4f))
        return 0;
    m_fn_vRedraw(iIndex);
    // A flat tyre has no severity draw; 1 just says that it happened.
    return m_fn_iIncident(iIndex, 1);
}
