// The terrain of one stage. Here only what the stage file sets: the five terrain parameters,
// the six climate texture names and the cache flags; the grid and its build come later.
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include "stagebuilder/NiStaticString.h"

class StageData;

enum
{
    CLIMAT_SAND = 0,
    CLIMAT_LAND,
    CLIMAT_SLOPE,
    CLIMAT_SLOPEHIGH,
    CLIMAT_BEFORESNOW,
    CLIMAT_SNOW,
    CLIMAT_MAX
};

class Landscape
{
public:
    Landscape(StageData *_poStage, i32x _bScaledCopy);
    virtual ~Landscape();
    Landscape(const Landscape &) = delete;
    Landscape &operator=(const Landscape &) = delete;

    // The XML attribute names of the climates, in climate order.
    static const char *const ms_a_szClimateNames[CLIMAT_MAX];

    void fnSetSnowHeight(f32x _fValue) { m_fSnowHeight = _fValue; }
    void fnSetStageAvgHeight(f32x _fValue) { m_fStageAvgHeight = _fValue; }
    void fnSetNoiseScale(f32x _fValue) { m_fNoiseScale = _fValue; }
    void fnSetNoisePersistance(f32x _fValue) { m_fNoisePersistance = _fValue; }
    void fnSetNoiseOctaves(i32x _iValue) { m_iNoiseOctaves = _iValue; }
    f32x fnGetSnowHeight() const { return m_fSnowHeight; }
    f32x fnGetStageAvgHeight() const { return m_fStageAvgHeight; }
    f32x fnGetNoiseScale() const { return m_fNoiseScale; }
    f32x fnGetNoisePersistance() const { return m_fNoisePersistance; }
    i32x fnGetNoiseOctaves() const { return m_iNoiseOctaves; }

    // A climate outside 0..CLIMAT_MAX-1 is ignored (setter) or gives "" (getter).
    void fnSetClimateTexture(i32x _iClimate, const char *_szFile);
    const char *fnGetClimateTexture(i32x _iClimate) const;

    // Plants a tree of the named kind; the forests fill it in, this base only reports.
    virtual void fnAddTreeInstance(const char *_szKind, const NiPoint3 &_rkPosition);

    void fnSetCacheFlags(ui32x _uiFlags) { m_uiCacheFlags = _uiFlags; }
    ui32x fnGetCacheFlags() const { return m_uiCacheFlags; }

    StageData *m_poStage;
    i32x m_bScaledCopy;
    f32x m_fSnowHeight;
    f32x m_fStageAvgHeight;
    f32x m_fNoiseScale;
    f32x m_fNoisePersistance;
    i32x m_iNoiseOctaves;
    NiStaticString m_aszClimateTextures[CLIMAT_MAX];
    ui32x m_uiCacheFlags;
};
