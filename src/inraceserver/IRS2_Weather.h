// The race weather: wind, rain and snow drawn from the stage's weather code at the start of the
// race, then drifting towards a new target drawn every 240 s of race time.
#pragma once
#include "basic2/Basic3D.h"
#include "platform/Types.h"

class IRS2_CRaceContext;

enum eWeatherCode : i32x
{
    eWeatherCode_VeryGood = 1,
    eWeatherCode_Good = 2,
    eWeatherCode_Bad = 3,
    eWeatherCode_VeryBad = 4,
    eWeatherCode_Snow = 5
};

class IRS2_CWind
{
public:
    explicit IRS2_CWind(IRS2_CRaceContext *_poInRaceServer);
    ~IRS2_CWind();
    IRS2_CWind(const IRS2_CWind &) = delete;
    IRS2_CWind &operator=(const IRS2_CWind &) = delete;

    void m_fn_vUpdate(f32x _fDt);
    // Direction times current speed; z is always 0. Read by every rider at every step: inline.
    CVector m_fn_oGetWind() const { return CVector{m_poDirection->m_fX * m_fSpeed, m_poDirection->m_fY * m_fSpeed, 0.0f}; }

    IRS2_CRaceContext *m_poInRaceServer;
    f32x m_fSpeed = 0.0f;
    f32x m_fDesiredSpeed = 0.0f;
    CVector *m_poDirection = nullptr;
    f32x m_fMaxSpeed = 0.0f;
    f32x m_fMinSpeed = 0.0f;
    f32x m_fChangePeriod = 240.0f;
    f32x m_fLastChange = 0.0f;

private:
    void m_fn_vCheck() const;
};

// Rain and snow share the drift; only the draw at creation differs.
class IRS2_CRain
{
public:
    explicit IRS2_CRain(IRS2_CRaceContext *_poInRaceServer);
    virtual ~IRS2_CRain() = default;

    void m_fn_vUpdate(f32x _fDt);
    f32x m_fn_fGetIntensity() const { return m_fIntensity; }

    IRS2_CRaceContext *m_poInRaceServer;
    f32x m_fIntensity = 0.0f;
    f32x m_fTargetIntensity = 0.0f;
    f32x m_fMinIntensity = 0.0f;
    f32x m_fMaxIntensity = 0.0f;
    f32x m_fChangePeriod = 240.0f;
    f32x m_fLastChange = 0.0f;

protected:
    struct SNoDraw
    {
    };
    IRS2_CRain(IRS2_CRaceContext *_poInRaceServer, SNoDraw);
    // Draws the range: _iChance percent of falling, then one of three ranges.
    void m_fn_vDraw(i32x _iChance, const f32x (&_ra3x2_fRanges)[3][2]);
};

class IRS2_CSnow : public IRS2_CRain
{
public:
    explicit IRS2_CSnow(IRS2_CRaceContext *_poInRaceServer);
};
