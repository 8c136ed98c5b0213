// The race weather: draws from the stage's weather code and the slow drift towards targets.
#include "inraceserver/IRS2_Weather.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "inraceserver/IRS2_RaceContext.h"
#include <cmath>

namespace
{
const f32x s_fChangePeriod = 240.0f;
const f32x s_fDriftRate = 0.05f;

// Gives 0 to 99, never 100: a test "below n" therefore succeeds for n values out of 100, and a
// target drawn with it stops at 99 % of its range.
i32x fn_iPercent()
{
    return i32x(fn_poGetRandom()->m_fn_uiRandRaw() % 100u);
}
i32x fn_iModulo(ui32x _uiModulo)
{
    return i32x(fn_poGetRandom()->m_fn_uiRandRaw() % _uiModulo);
}
f32x fn_fRaceTime(const IRS2_CRaceContext *_poRace)
{
    return _poRace ? _poRace->m_fn_fGetRaceTime() : 0.0f;
}
i32x fn_iWeatherCode(const IRS2_CRaceContext *_poRace)
{
    return _poRace ? _poRace->m_fn_iGetWeatherCode() : 0;
}
bool fn_bKnownCode(i32x _iCode)
{
    // Relies on the codes being consecutive; a code added outside 1 to 5 needs a change here. The
    // 0 read without a race is unknown.
    return _iCode >= eWeatherCode_VeryGood && _iCode <= eWeatherCode_Snow;
}
} // namespace

// ---------------------------------------------------------------- wind

IRS2_CWind::IRS2_CWind(IRS2_CRaceContext *_poInRaceServer) : m_poInRaceServer(_poInRaceServer)
{
    ZV_ASSERT(_poInRaceServer != NULL, "Bad parameter in wind creation.");
    // Each component falls between -49 and 50. Draws of 20 and 90 give (30, -40), whose length of
    // 50 scales it to (0.6, -0.8).
    m_poDirection = new CVector{f32x(50 - fn_iPercent()), f32x(50 - fn_iPercent()), 0.0f};
    // Two draws of 50 would give a zero vector, and the division by its length below would fail.
    if (m_poDirection->m_fX == 0.0f && m_poDirection->m_fY == 0.0f)
        m_poDirection->m_fX = 1.0f;
    const f32x fNorm = std::sqrt(m_poDirection->m_fX * m_poDirection->m_fX + m_poDirection->m_fY * m_poDirection->m_fY);
    m_poDirection->m_fX /= fNorm;
    m_poDirection->m_fY /= fNorm;

    const i32x iCode = fn_iWeatherCode(_poInRaceServer);
    i32x iDraw = 0;
    // The second draw shifts the odds between the speed bands: the very good code spans -19 to 99,
    // the bad one 0 to 103, the very bad and snow ones 0 to 108, so the strongest band above 90 is
    // reached more often in bad weather.
    switch (iCode)
    {
    case eWeatherCode_VeryGood:
        iDraw = fn_iPercent() - fn_iModulo(20);
        break;
    case eWeatherCode_Good:
        iDraw = fn_iPercent() - fn_iModulo(10);
        break;
    case eWeatherCode_Bad:
        iDraw = fn_iPercent() + fn_iModulo(5);
        break;
    case eWeatherCode_VeryBad:
    case eWeatherCode_Snow:
        iDraw = fn_iPercent() + fn_iModulo(10);
        break;
    default:
        ZV_ASSERT(false, "Unknown weather.");
        break;
    }
    // The bands are not in order of strength: the lowest draws allow up to 9, the next ones only
    // up to 6.
    if (!fn_bKnownCode(iCode) || iDraw <= 35)
        m_fMinSpeed = 2.0f, m_fMaxSpeed = 9.0f;
    else if (iDraw <= 70)
        m_fMinSpeed = 2.0f, m_fMaxSpeed = 6.0f;
    else if (iDraw <= 90)
        m_fMinSpeed = 4.0f, m_fMaxSpeed = 12.0f;
    else
        m_fMinSpeed = 9.0f, m_fMaxSpeed = 20.0f;
    m_fDesiredSpeed = m_fMinSpeed + fn_poGetRandom()->m_fn_fRand01() * (m_fMaxSpeed - m_fMinSpeed);
    // Starting on the target means no drift until the first new draw, more than 240 s of race time
    // later.
    m_fSpeed = m_fDesiredSpeed;
    m_fChangePeriod = s_fChangePeriod;
    m_fLastChange = fn_fRaceTime(_poInRaceServer);
    m_fn_vCheck();
}

IRS2_CWind::~IRS2_CWind()
{
    delete m_poDirection;
}

// Covers the target only; the current speed is not checked.
void IRS2_CWind::m_fn_vCheck() const
{
    ZV_ASSERT(m_fMinSpeed <= m_fMaxSpeed, "Bad value for max speed.");
    ZV_ASSERT(m_fDesiredSpeed >= m_fMinSpeed, "Bad value for desired speed.");
    ZV_ASSERT(m_fDesiredSpeed <= m_fMaxSpeed, "Bad value for desired speed.");
}

void IRS2_CWind::m_fn_vUpdate(f32x _fDt)
{
    // Closes 5 % of the remaining gap per second: 4 short of the target with a step of 0.1 adds
    // 0.02. Steps must stay well under 20 s, where the factor reaches 1 and the speed would
    // overshoot beyond it.
    m_fSpeed += (m_fDesiredSpeed - m_fSpeed) * _fDt * s_fDriftRate;
    const f32x fTime = fn_fRaceTime(m_poInRaceServer);
    if (fTime > m_fLastChange + m_fChangePeriod)
    {
        m_fDesiredSpeed = m_fMinSpeed + (f32x(fn_iPercent()) * 0.01f) * (m_fMaxSpeed - m_fMinSpeed);
        // Counts from the moment of the draw, not from the moment it was due, so a late step
        // delays the following draws too.
        m_fLastChange = fTime;
    }
    m_fn_vCheck();
}

// ---------------------------------------------------------------- rain and snow

IRS2_CRain::IRS2_CRain(IRS2_CRaceContext *_poInRaceServer, SNoDraw) : m_poInRaceServer(_poInRaceServer)
{
    ZV_ASSERT(_poInRaceServer != NULL, "Bad parameter.");
}

// Sets the pointer through the tagged constructor, then draws. Codes other than bad and very bad,
// snow included, get a chance of 0 and stay dry for the whole race.
IRS2_CRain::IRS2_CRain(IRS2_CRaceContext *_poInRaceServer) : IRS2_CRain(_poInRaceServer, SNoDraw{})
{
    // Ranges by the second draw: below 40, between, 80 and above.
    static const f32x s_a3x2_fBad[3][2] = {{0.0f, 0.3f}, {0.6f, 0.8f}, {0.8f, 1.0f}};
    static const f32x s_a3x2_fVeryBad[3][2] = {{0.4f, 0.8f}, {0.6f, 1.0f}, {0.9f, 1.0f}};
    const i32x iCode = fn_iWeatherCode(_poInRaceServer);
    ZV_ASSERT(fn_bKnownCode(iCode), "Unknown weather.");
    if (iCode == eWeatherCode_Bad)
        m_fn_vDraw(70, s_a3x2_fBad);
    else if (iCode == eWeatherCode_VeryBad)
        m_fn_vDraw(100, s_a3x2_fVeryBad);
    else
        m_fn_vDraw(0, s_a3x2_fBad);
}

// Uses the tagged constructor because the public one would make a rain draw first.
IRS2_CSnow::IRS2_CSnow(IRS2_CRaceContext *_poInRaceServer) : IRS2_CRain(_poInRaceServer, SNoDraw{})
{
    static const f32x s_a3x2_fSnow[3][2] = {{0.4f, 0.8f}, {0.6f, 1.0f}, {0.9f, 1.0f}};
    const i32x iCode = fn_iWeatherCode(_poInRaceServer);
    ZV_ASSERT(fn_bKnownCode(iCode), "Unknown weather.");
    m_fn_vDraw(iCode == eWeatherCode_Snow ? 100 : 0, s_a3x2_fSnow);
}

// A chance of 100 always passes the first draw and 0 never does. With the bad code, a first draw
// of 69 or less brings rain; a second draw of 55 then picks 0.6 to 0.8, and the intensity starts
// midway at 0.7.
void IRS2_CRain::m_fn_vDraw(i32x _iChance, const f32x (&_ra3x2_fRanges)[3][2])
{
    m_fMinIntensity = m_fMaxIntensity = 0.0f;
    if (fn_iPercent() < _iChance)
    {
        const i32x iDraw = fn_iPercent();
        const i32x iRange = iDraw >= 80 ? 2 : (iDraw < 40 ? 0 : 1);
        m_fMinIntensity = _ra3x2_fRanges[iRange][0];
        m_fMaxIntensity = _ra3x2_fRanges[iRange][1];
    }
    m_fIntensity = m_fTargetIntensity = (m_fMinIntensity + m_fMaxIntensity) * 0.5f;
    m_fChangePeriod = s_fChangePeriod;
    m_fLastChange = fn_fRaceTime(m_poInRaceServer);
}

void IRS2_CRain::m_fn_vUpdate(f32x _fDt)
{
    m_fIntensity += (m_fTargetIntensity - m_fIntensity) * _fDt * s_fDriftRate;
    const f32x fTime = fn_fRaceTime(m_poInRaceServer);
    if (fTime > m_fLastChange + m_fChangePeriod)
    {
        // When nothing fell at creation both limits are 0, so each new target is 0 as well and the
        // intensity never leaves 0.
        m_fTargetIntensity = m_fMinIntensity + (f32x(fn_iPercent()) * 0.01f) * (m_fMaxIntensity - m_fMinIntensity);
        m_fLastChange = fTime;
    }
}
