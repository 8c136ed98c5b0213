// Stage builder switches, base path and cache signature.
#include "stagebuilder/StageBuilderConfig.h"
#include "basic/Assert.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageNumber.h"
#include <cstring>
#include <tinyxml2.h>

namespace
{
// Both rows are filled by the two read functions below and used by the getters and
// fn_GetCacheSignature. Slots follow the enumerators, so 0 and 5 here have no attribute and stay
// 0.
i32x s_a9_iGenerate[StageBuilder_C_iGenerateCount];
i32x s_a12_iDebug[StageBuilder_C_iDebugCount];

struct SSwitchAttribute
{
    const char *m_szName;
    i32x m_iIndex;
};

// In the order the attributes are read.
const SSwitchAttribute s_a_oGenerateAttributes[] = {
    {"landscape", StageBuilder_EGenerate_Landscape}, {"city", StageBuilder_EGenerate_City},
    {"border", StageBuilder_EGenerate_Border},       {"sky", StageBuilder_EGenerate_Sky},
    {"forests", StageBuilder_EGenerate_Forests},     {"isolated", StageBuilder_EGenerate_Isolated},
    {"audience", StageBuilder_EGenerate_Audience}};
const SSwitchAttribute s_a_oDebugAttributes[] = {
    {"save_as_nif", StageBuilder_EDebug_SaveAsNif},          {"no_cloning", StageBuilder_EDebug_NoCloning},
    {"save_xml", StageBuilder_EDebug_SaveXml},               {"no_preload", StageBuilder_EDebug_NoPreload},
    {"no_optimize", StageBuilder_EDebug_NoOptimize},         {"no_random_weather", StageBuilder_EDebug_NoRandomWeather},
    {"debug_sprint", StageBuilder_EDebug_DebugSprint},       {"debug_review", StageBuilder_EDebug_DebugReview},
    {"debug_podium", StageBuilder_EDebug_DebugPodium},       {"skylight", StageBuilder_EDebug_Skylight}};

// N is deduced from the table, so a new entry is picked up by itself. An absent attribute leaves
// its slot untouched.
template <size_t N>
void fn_vReadAttributes(const tinyxml2::XMLElement *_poElement, const SSwitchAttribute (&_a_oAttributes)[N],
                        i32x *_a_iRow)
{
    for (const SSwitchAttribute &roAttribute : _a_oAttributes)
        if (const char *szValue = _poElement->Attribute(roAttribute.m_szName))
            _a_iRow[roAttribute.m_iIndex] = fn_iStageAtoi(szValue);
}

// Needed before each read: attributes missing from a new document would otherwise keep the values
// of the previous one.
void fn_vZeroSwitches()
{
    memset(s_a9_iGenerate, 0, sizeof(s_a9_iGenerate));
    memset(s_a12_iDebug, 0, sizeof(s_a12_iDebug));
}

// Looks only at direct children of the root, whose own name is not checked. If "generate" or
// "debug" appears twice, the later element overrides just the attributes it carries.
void fn_vReadDocument(const tinyxml2::XMLDocument &_roDocument)
{
    const tinyxml2::XMLElement *poRoot = _roDocument.RootElement();
    if (!poRoot)
        return;
    for (const tinyxml2::XMLElement *poChild = poRoot->FirstChildElement(); poChild;
         poChild = poChild->NextSiblingElement())
    {
        if (strcmp(poChild->Name(), "generate") == 0)
            fn_vReadAttributes(poChild, s_a_oGenerateAttributes, s_a9_iGenerate);
        else if (strcmp(poChild->Name(), "debug") == 0)
            fn_vReadAttributes(poChild, s_a_oDebugAttributes, s_a12_iDebug);
    }
}

NiStaticString &fn_roBasePath()
{
    static NiStaticString *s_poBasePath = new NiStaticString();
    return *s_poBasePath;
}
} // namespace

void fn_vReadStageBuilderConfig()
{
    fn_vZeroSwitches();
    NiStaticString oPath = fn_GetBasePath() + "Blocs\\config\\StageBuilder.xml";
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb");
    if (!pFile)
        return;
    tinyxml2::XMLDocument oDocument;
    bool bLoaded = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
    // tinyxml2 leaves open a FILE it was handed, and the parsed document no longer needs it.
    fclose(pFile);
    if (bLoaded)
        fn_vReadDocument(oDocument);
}

void fn_vReadStageBuilderConfigText(const char *_szText, size_t _uiLength)
{
    fn_vZeroSwitches();
    tinyxml2::XMLDocument oDocument;
    // The length bounds the text, so it need not end in a zero. Null or empty text leaves the
    // switches at 0.
    if (_szText && oDocument.Parse(_szText, _uiLength) == tinyxml2::XML_SUCCESS)
        fn_vReadDocument(oDocument);
}

i32x fn_iGetStageBuilderGenerate(i32x _iIndex)
{
    ZV_ASSERT(_iIndex >= 0 && _iIndex < StageBuilder_C_iGenerateCount, "generate switch index out of range");
    // The range is tested again so that a bad index still gives 0 if the assertion lets execution
    // continue.
    return _iIndex >= 0 && _iIndex < StageBuilder_C_iGenerateCount ? s_a9_iGenerate[_iIndex] : 0;
}

i32x fn_iGetStageBuilderDebug(i32x _iIndex)
{
    ZV_ASSERT(_iIndex >= 0 && _iIndex < StageBuilder_C_iDebugCount, "debug switch index out of range");
    return _iIndex >= 0 && _iIndex < StageBuilder_C_iDebugCount ? s_a12_iDebug[_iIndex] : 0;
}

void fn_SetBasePath(const char *_szPath)
{
    NiStaticString &roBasePath = fn_roBasePath();
    roBasePath = _szPath;
    // The length test keeps an empty path from being indexed at -1.
    if (roBasePath.Length() && roBasePath.c_str()[roBasePath.Length() - 1] != '\\')
        roBasePath += "\\";
}

NiStaticString fn_GetBasePath()
{
    NiStaticString oCopy;
    // Copy gives the caller its own text, which a later fn_SetBasePath cannot change.
    oCopy.Copy(fn_roBasePath());
    return oCopy;
}

NiStaticString &fn_roCacheSignature()
{
    static NiStaticString *s_poSignature = new NiStaticString("InvalidKey");
    return *s_poSignature;
}

// Call after the switches are read. Sky and the debug switches play no part, so changing them
// leaves the signature the same.
NiStaticString fn_GetCacheSignature()
{
    // The leading 1 keeps zeros in front from being lost. With only city on, iBits runs 1, 3, 6,
    // 12, 24, 48 and is doubled to 96; all off gives 64, all five on 126.
    i32x iBits = 1;
    const i32x a_iOrder[] = {StageBuilder_EGenerate_City, StageBuilder_EGenerate_Forests, StageBuilder_EGenerate_Border,
                             StageBuilder_EGenerate_Landscape, StageBuilder_EGenerate_Isolated};
    for (i32x iSwitch : a_iOrder)
        iBits = 2 * iBits + (s_a9_iGenerate[iSwitch] != 0);
    iBits *= 2;
    NiStaticString oSignature = NiStaticString::FromInt(iBits);
    // The audience value is appended as decimal text, not as a bit: 96 with audience 2 gives
    // "962".
    oSignature += NiStaticString::FromInt(s_a9_iGenerate[StageBuilder_EGenerate_Audience]);
    // The renderer's pixel and vertex shader versions follow once a renderer exists.
    fn_roCacheSignature() = oSignature;
    return oSignature;
}
