// The stage's lighting moods read from "Blocs\sky\lights.xml": per entry the sky scene, the
// weather word it suits, the sun (orientation and colours), fog, cloud and glow values.
// An entry is chosen by index, or by weather word with the stage's name deciding among the
// entries of that word, so a stage always gets the same mood for the same weather.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiDynamicEffect.h"
#include "platform/Types.h"
#include "stagebuilder/NiStaticString.h"
#include <cstddef>
#include <map>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

class CSkyLight
{
public:
    CSkyLight();
    ~CSkyLight();
    CSkyLight(const CSkyLight &) = delete;
    CSkyLight &operator=(const CSkyLight &) = delete;

    // Reads one "light" element. An attribute that is absent, or whose number is not finite,
    // leaves its value as it stands: the default, or what an earlier element of the same
    // name set in this entry.
    void fnRead(const tinyxml2::XMLElement *_poElement);

    NiStaticString m_szSky;
    NiStaticString m_szWeather;
    NiPointer<NiDirectionalLight> m_spSun;
    NiColor m_kFogColor;
    f32x m_fFogDepth;
    f32x m_fFogFar;
    f32x m_fCloudBrightness;
    f32x m_fCloudAlpha;
    f32x m_fGlowBrightLimit;
    f32x m_fGlowGlareAmount;
    f32x m_fGlowBlurWidth;
};

class CSkyLights
{
public:
    CSkyLights() = default;
    ~CSkyLights();
    CSkyLights(const CSkyLights &) = delete;
    CSkyLights &operator=(const CSkyLights &) = delete;

    // Appends the entries of "Blocs\sky\lights.xml" under the base path; a file that is
    // missing or does not parse leaves the list as it was.
    void fnLoad();
    // The same from a document in memory; false when it does not parse.
    bool fnLoadText(const char *_szText, size_t _uiLength);
    // Null when empty, else the entry at the index modulo the count.
    CSkyLight *fnGetAt(ui32x _uiIndex) const;
    // One of the entries of that weather word, picked by the current stage's name; null when
    // no entry has the word.
    CSkyLight *fnGetByName(const char *_szWeather) const;
    ui32x fnGetCount() const { return ui32x(m_vecLights.size()); }

    // The generator's seed for a stage file name: the sum of the signed bytes of its name
    // without folder and extension.
    static ui32x s_fn_uiNameSeed(const char *_szStageFile);

    std::multimap<NiStaticString, CSkyLight *> m_mapByWeather;
    std::vector<CSkyLight *> m_vecLights;

private:
    void fnReadRoot(const tinyxml2::XMLElement *_poRoot);
};
