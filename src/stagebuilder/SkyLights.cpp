// The sky-light list: reading lights.xml and choosing an entry by index or by weather word.
#include "stagebuilder/SkyLights.h"
#include "basic/Random.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiMatrix3.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/StageNumber.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

using tinyxml2::XMLElement;

namespace
{
// Numbers are read in the C locale; an absent or non-finite one leaves the value alone.
void fn_vReadNumber(const XMLElement *_poElement, const char *_szName, f32x &_rfValue)
{
    const char *szText = _poElement->Attribute(_szName);
    if (!szText)
        return;
    const f64x dValue = fn_dStageAtof(szText);
    if (std::isfinite(dValue))
        _rfValue = fn_fStageToFloat(dValue);
}

// Starts from the current colour, so a missing channel keeps its value: (0.2, 0.4, 0.6) with only
// g="1" gives (0.2, 1, 0.6).
NiColor fn_kReadColor(const XMLElement *_poElement, const NiColor &_rkCurrent)
{
    NiColor kColor = _rkCurrent;
    fn_vReadNumber(_poElement, "r", kColor.r);
    fn_vReadNumber(_poElement, "g", kColor.g);
    fn_vReadNumber(_poElement, "b", kColor.b);
    return kColor;
}
} // namespace

CSkyLight::CSkyLight()
    : m_spSun(new NiDirectionalLight), m_kFogColor(0.0f, 0.0f, 0.0f), m_fFogDepth(1.0f), m_fFogFar(5000.0f),
      m_fCloudBrightness(0.9f), m_fCloudAlpha(0.25f), m_fGlowBrightLimit(0.0f), m_fGlowGlareAmount(0.0f),
      m_fGlowBlurWidth(0.0f)
{
}

CSkyLight::~CSkyLight() = default;

// Walks the children in document order and handles each by its element name, skipping names it
// does not know. A null element reads nothing, but the sun still gets its rotation at the end.
void CSkyLight::fnRead(const XMLElement *_poElement)
{
    // The angles are gathered here and used once after the loop, so the place of the direction
    // element among its siblings does not matter, and an entry without one is treated as 0, 0.
    f32x fHorizontal = 0.0f, fVertical = 0.0f;
    for (const XMLElement *poChild = _poElement ? _poElement->FirstChildElement() : nullptr; poChild;
         poChild = poChild->NextSiblingElement())
    {
        const char *szName = poChild->Name();
        if (strcmp(szName, "sky") == 0)
        {
            if (const char *szFile = poChild->Attribute("file"))
                m_szSky = szFile;
            if (const char *szWeather = poChild->Attribute("weather"))
                m_szWeather = szWeather;
        }
        else if (strcmp(szName, "direction") == 0)
        {
            fn_vReadNumber(poChild, "horizontal", fHorizontal);
            fn_vReadNumber(poChild, "vertical", fVertical);
        }
        else if (strcmp(szName, "ambient") == 0)
        {
            m_spSun->SetAmbientColor(fn_kReadColor(poChild, m_spSun->GetAmbientColor()));
            // The revision goes up with the colour, so that users of the light which compare
            // revisions notice the change.
            m_spSun->IncRevisionID();
        }
        else if (strcmp(szName, "diffuse") == 0)
        {
            m_spSun->SetDiffuseColor(fn_kReadColor(poChild, m_spSun->GetDiffuseColor()));
            m_spSun->IncRevisionID();
        }
        else if (strcmp(szName, "specular") == 0)
        {
            m_spSun->SetSpecularColor(fn_kReadColor(poChild, m_spSun->GetSpecularColor()));
            m_spSun->IncRevisionID();
        }
        else if (strcmp(szName, "fog") == 0)
        {
            m_kFogColor = fn_kReadColor(poChild, m_kFogColor);
            fn_vReadNumber(poChild, "depth", m_fFogDepth);
            fn_vReadNumber(poChild, "far", m_fFogFar);
        }
        else if (strcmp(szName, "cloud") == 0)
        {
            fn_vReadNumber(poChild, "brightness", m_fCloudBrightness);
            fn_vReadNumber(poChild, "alpha", m_fCloudAlpha);
        }
        else if (strcmp(szName, "glow") == 0)
        {
            fn_vReadNumber(poChild, "BrightLimit", m_fGlowBrightLimit);
            fn_vReadNumber(poChild, "GlareAmount", m_fGlowGlareAmount);
            fn_vReadNumber(poChild, "BlurWidth", m_fGlowBlurWidth);
        }
    }
    // Degrees become radians, less a quarter turn. With horizontal 90 and vertical 0, fA1 is 0,
    // kAxis stays (0, 1, 0) and fA2 is -pi/2.
    const f32x fA1 = 2.0f * NI_PI * fHorizontal / 360.0f - NI_PI / 2.0f;
    NiMatrix3 kR1;
    kR1.MakeZRotation(fA1);
    const NiPoint3 kAxis = kR1 * NiPoint3(0.0f, 1.0f, 0.0f);
    // The tilt goes about the y axis as already turned by kR1, so it is measured relative to the
    // heading. Vertical 90 gives -pi.
    const f32x fA2 = -(2.0f * NI_PI * fVertical / 360.0f + NI_PI / 2.0f);
    NiMatrix3 kR2;
    kR2.MakeRotation(fA2, kAxis);
    // The order matters: kR1 is applied first, then the tilt about the axis derived from it.
    m_spSun->SetRotate(kR2 * kR1);
    m_spSun->Update(0.0f, true);
}

// The vector owns the entries. The map holds the same pointers and must not delete them, and
// pointers returned by the getters end with the list.
CSkyLights::~CSkyLights()
{
    for (CSkyLight *poLight : m_vecLights)
        delete poLight;
}

// Puts each entry in both containers. It appends, so loading twice keeps the earlier entries and
// their indices.
void CSkyLights::fnReadRoot(const XMLElement *_poRoot)
{
    for (const XMLElement *poChild = _poRoot ? _poRoot->FirstChildElement("light") : nullptr; poChild;
         poChild = poChild->NextSiblingElement("light"))
    {
        CSkyLight *poLight = new CSkyLight;
        poLight->fnRead(poChild);
        m_vecLights.push_back(poLight);
        // Inserted only after fnRead, which sets the key. Entries of one word keep their insertion
        // order in the multimap, so fnGetByName depends on the order in the document.
        m_mapByWeather.emplace(poLight->m_szWeather, poLight);
    }
}

void CSkyLights::fnLoad()
{
    NiStaticString oPath = fn_GetBasePath() + "Blocs\\sky\\lights.xml";
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb");
    if (!pFile)
        return;
    tinyxml2::XMLDocument oDocument;
    const bool bLoaded = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
    // The parser has read the whole file into the document by now, so the file can be closed
    // whether or not parsing succeeded.
    fclose(pFile);
    if (bLoaded)
        fnReadRoot(oDocument.RootElement());
}

bool CSkyLights::fnLoadText(const char *_szText, size_t _uiLength)
{
    tinyxml2::XMLDocument oDocument;
    if (!_szText || oDocument.Parse(_szText, _uiLength) != tinyxml2::XML_SUCCESS)
        return false;
    fnReadRoot(oDocument.RootElement());
    return true;
}

CSkyLight *CSkyLights::fnGetAt(ui32x _uiIndex) const
{
    if (m_vecLights.empty())
        return nullptr;
    return m_vecLights[_uiIndex % m_vecLights.size()];
}

// A null name gives 0. For "maps\ab.xml" the folder and extension drop out and the sum is 97 + 98
// = 195.
ui32x CSkyLights::s_fn_uiNameSeed(const char *_szStageFile)
{
    if (!_szStageFile)
        return 0;
    const char *szStart = _szStageFile;
    for (const char *pc = _szStageFile; *pc; ++pc)
        if (*pc == '/' || *pc == '\\')
            szStart = pc + 1;
    // Searched from the start of the bare name, so a dot in a folder is not taken for the
    // extension. Only the last dot counts: "a.b.xml" is summed as "a.b".
    const char *szEnd = strrchr(szStart, '.');
    if (!szEnd)
        szEnd = szStart + strlen(szStart);
    i32x iSum = 0;
    // Bytes above 127 count as negative, such as 0xE9 as -23, on platforms with unsigned char too.
    // A negative sum wraps when converted to ui32x.
    for (const char *pc = szStart; pc < szEnd; ++pc)
        iSum += i32x(static_cast<signed char>(*pc));
    return ui32x(iSum);
}

// The generator is seeded afresh on each call and gives one output, so the same stage, word and
// list yield the same entry.
CSkyLight *CSkyLights::fnGetByName(const char *_szWeather) const
{
    const NiStaticString oWeather(_szWeather ? _szWeather : "");
    auto oRange = m_mapByWeather.equal_range(oWeather);
    const ui32x uiCount = ui32x(std::distance(oRange.first, oRange.second));
    CRandomUnique oGenerator(s_fn_uiNameSeed(fn_oGetCurrentStageName().c_str()));
    if (uiCount == 0)
        return nullptr;
    // The low eight bits are dropped before the modulo. An output of 0x700 becomes 7, and with
    // three entries that picks the one at offset 1.
    const ui32x uiChoice = (oGenerator.m_fn_uiNextOutput() >> 8) % uiCount;
    auto oIt = oRange.first;
    std::advance(oIt, uiChoice);
    return oIt->second;
}
