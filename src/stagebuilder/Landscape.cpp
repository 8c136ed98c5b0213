// The landscape's parameters with their defaults.
#include "stagebuilder/Landscape.h"
#include "stagebuilder/StageConstant.h"
#include "basic/Log.h"

const char *const Landscape::ms_a_szClimateNames[CLIMAT_MAX] = {
    "CLIMAT_SAND", "CLIMAT_LAND", "CLIMAT_SLOPE", "CLIMAT_SLOPEHIGH", "CLIMAT_BEFORESNOW", "CLIMAT_SNOW"};


Landscape::Landscape(StageData *_poStage, i32x _bScaledCopy)
    : m_poStage(_poStage), m_bScaledCopy(_bScaledCopy), m_fSnowHeight(2000.0f), m_fStageAvgHeight(800.0f),
      m_fNoiseScale(2000.0f), m_fNoisePersistance(0.5f), m_iNoiseOctaves(8), m_uiCacheFlags(0)
{
    for (i32x i = 0; i < CLIMAT_MAX; ++i)
        m_aszClimateTextures[i] = CStageConstant::m_a6_szDefaultTerrainTexture[i];
}

Landscape::~Landscape() {}

void Landscape::fnSetClimateTexture(i32x _iClimate, const char *_szFile)
{
    if (_iClimate >= 0 && _iClimate < CLIMAT_MAX)
        m_aszClimateTextures[_iClimate] = _szFile ? _szFile : "";
}

const char *Landscape::fnGetClimateTexture(i32x _iClimate) const
{
    return _iClimate >= 0 && _iClimate < CLIMAT_MAX ? m_aszClimateTextures[_iClimate].c_str() : "";
}

void Landscape::fnAddTreeInstance(const char *_szKind, const NiPoint3 &)
{
    Log::m_fn_poPrintLine("[Landscape] trees are not built yet (%s)", _szKind ? _szKind : "");
}
