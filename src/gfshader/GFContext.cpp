// "GraphicConfig.xml" into the rendering context, and the shader model choice.
#include "gfshader/GFContext.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include <charconv>
#include <cstring>
#include <tinyxml2.h>

namespace
{
// Reads the graphics settings from XML and settles the shader profiles. Load finds the sections
// and passes each key to a Read helper, which gets the text through KeyText and parses it, or
// takes the default when there is none. The two parsers do their own scanning, so the C locale
// does not affect the values. ChooseShaderModels then lowers the requested profiles to what the
// device flags allow, so it belongs after both Load and the detection of the device's
// capabilities.
bool IsSpace(char _c)
{
    return _c == ' ' || _c == '\t' || _c == '\n' || _c == '\r' || _c == '\v' || _c == '\f';
}

// A plain range test, so a negative char is simply not a digit, which the C library's isdigit does
// not promise.
bool IsDigit(char _c)
{
    return _c >= '0' && _c <= '9';
}

// The text of the key's element, or null when the element is missing or its first child is
// not text (an empty element, a comment).
const char *KeyText(const tinyxml2::XMLElement *_pkParent, const char *_pcKey)
{
    // A null parent is allowed, so a missing section needs no check in Load: each of its keys just
    // reads as absent. If a key is repeated, the first element counts. The text belongs to the
    // document and is valid only while that lives.
    const tinyxml2::XMLElement *pkElement = _pkParent ? _pkParent->FirstChildElement(_pcKey) : nullptr;
    const tinyxml2::XMLNode *pkChild = pkElement ? pkElement->FirstChild() : nullptr;
    const tinyxml2::XMLText *pkText = pkChild ? pkChild->ToText() : nullptr;
    return pkText ? pkText->Value() : nullptr;
}

// The default stands for absent text only. Text that is there but holds no number, such as "abc",
// gives 0 and not the default.
void ReadInt(const tinyxml2::XMLElement *_pkParent, const char *_pcKey, i32x &_riValue, i32x _iDefault)
{
    const char *pcText = KeyText(_pkParent, _pcKey);
    _riValue = pcText ? GFContext_fn_iParseInteger(pcText) : _iDefault;
}

// Goes through the integer parser: "2" and "-1" give 1, while the word "true" has no digits and
// gives 0.
void ReadBool(const tinyxml2::XMLElement *_pkParent, const char *_pcKey, i32x &_riValue, i32x _iDefault)
{
    const char *pcText = KeyText(_pkParent, _pcKey);
    _riValue = pcText ? (GFContext_fn_iParseInteger(pcText) != 0 ? 1 : 0) : _iDefault;
}

// As with ReadInt, text without a number gives 0.0 and not the default.
void ReadFloat(const tinyxml2::XMLElement *_pkParent, const char *_pcKey, f32x &_rfValue, f32x _fDefault)
{
    const char *pcText = KeyText(_pkParent, _pcKey);
    _rfValue = pcText ? GFContext_fn_fParseFloat(pcText) : _fDefault;
}

// Copies the text without trimming. ChooseShaderModels compares profiles exactly, so a stray space
// or capital there means an unknown profile.
void ReadText(const tinyxml2::XMLElement *_pkParent, const char *_pcKey, std::string &_roValue, const char *_pcDefault)
{
    const char *pcText = KeyText(_pkParent, _pcKey);
    _roValue = pcText ? pcText : _pcDefault;
}
} // namespace

i32x GFContext_fn_iParseInteger(const char *_pcText)
{
    if (!_pcText)
        return 0;
    while (IsSpace(*_pcText))
        _pcText++;
    bool bNegative = false;
    // Steps over one sign of either kind. In "--5" the second sign is not a digit, so the result
    // is 0.
    if (*_pcText == '+' || *_pcText == '-')
        bNegative = *_pcText++ == '-';
    i64x lValue = 0;
    for (; IsDigit(*_pcText); _pcText++)
    {
        lValue = lValue * 10 + (*_pcText - '0');
        // Held at 2^31 on every digit, so the next multiplication by ten stays far inside 64 bits
        // however long the text is. The limit is one above the largest i32x so that -2147483648
        // can still be reached.
        if (lValue > 0x80000000ll)
            lValue = 0x80000000ll;
    }
    if (bNegative)
        lValue = -lValue;
    // Only a positive value can still be too large here: "9999999999" ends as 2147483647, and
    // "-9999999999" as -2147483648.
    if (lValue > 0x7FFFFFFFll)
        lValue = 0x7FFFFFFFll;
    return i32x(lValue);
}

f32x GFContext_fn_fParseFloat(const char *_pcText)
{
    if (!_pcText)
        return 0.0f;
    while (IsSpace(*_pcText))
        _pcText++;
    // The extent of sign, digits, fraction and exponent; from_chars then reads it in the C
    // locale whatever the environment.
    const char *pcStart = _pcText, *pc = _pcText;
    // The sign is read by hand because from_chars does not accept a leading plus. pcStart moves
    // past it and the minus is applied at the end.
    bool bNegative = false;
    if (*pc == '+' || *pc == '-')
    {
        bNegative = *pc == '-';
        pc++;
        pcStart = pc;
    }
    // Set by digits on either side of the full stop, so "5." and ".5" are numbers, while "." or a
    // lone sign gives 0.
    bool bDigits = false;
    while (IsDigit(*pc))
        pc++, bDigits = true;
    if (*pc == '.')
    {
        pc++;
        while (IsDigit(*pc))
            pc++, bDigits = true;
    }
    if (!bDigits)
        return 0.0f;
    if (*pc == 'e' || *pc == 'E')
    {
        // The exponent joins the number only if it has at least one digit: "2e3" is read whole,
        // but "2e+" stops before the e and gives 2.
        const char *pcExp = pc + 1;
        if (*pcExp == '+' || *pcExp == '-')
            pcExp++;
        if (IsDigit(*pcExp))
        {
            while (IsDigit(*pcExp))
                pcExp++;
            pc = pcExp;
        }
    }
    f32x fValue = 0.0f;
    // Gets only the scanned extent, so words such as "inf" or "nan", which from_chars would
    // accept, have already returned 0.
    auto kResult = std::from_chars(pcStart, pc, fValue, std::chars_format::general);
    if (kResult.ec == std::errc::result_out_of_range)
    {
        // Beyond the float range: the nearest of zero or the largest value.
        double dValue = 0.0;
        std::from_chars(pcStart, pc, dValue, std::chars_format::general);
        fValue = dValue > 1.0 ? 3.402823466e38f : 0.0f;
    }
    return bNegative ? -fValue : fValue;
}

// A plain pointer that neither the constructor nor the destructor touches: a context that goes
// away has to be unset through SetCurrent.
GFContext *GFContext::ms_pkCurrent = nullptr;

// Repeats the defaults that Load uses, so a default changed in one place has to be changed in the
// other. Two things differ until Load runs: the sun colours are black, and the profile strings are
// empty, which ChooseShaderModels takes as level 0.
GFContext::GFContext()
{
    m_bHardwareMouse = 1;
    for (ui32x ui = 0; ui < 3; ui++)
        m_afSunAmbient[ui] = m_afSunDiffuse[ui] = m_afSunSpecular[ui] = 0.0f;
    // Read by ChooseShaderModels and the set-up even when no file was loaded.
    m_bShadows = m_bSpecular = m_bDiffuse = m_bAmbient = m_bSceneGlow = m_bDynamicSceneGlow = 0;
    m_bForceGeforceFxPS14 = m_bDof = m_bDebugActive = m_bPostProcessing = m_bFPTexture = 0;
    m_bHardwareShadowMap = m_bCubeMapShadow = m_bOnePassPerLight = m_bFourLightsPerPass = 0;
    m_bShaderRenderer = 1;
    m_bHDR = m_bCWBackFaceCulling = m_bOcclusionCamera = m_bShowShaderCreation = m_bRenderScene = 0;
    m_bShowRenderTarget = m_bFPDepthMap = m_bLISPCalculation = m_bHeatHaze = 0;
    m_iDepthMapSize = 256;
    m_iDepthMapSizeCUBE = 512;
    m_iShadowPCFSample = 1;
    m_iFPEncodingMethod = 1;
    m_fMaxCOCx = m_fMaxCOCy = 0.0f;
    m_fNearBlur = 1.0f;
    m_fFarBlur = 10.0f;
    m_fCubeShadowBias = 0.98f;
    m_fDirectionalShadowBias = 0.003f;
    m_fBiasIncrement = 0.0001f;
    m_bShowShadowBias = 0;
    m_iResolutionHeight = 768;
    m_iResolutionWidth = 1024;
    m_bFullScreen = 0;
    m_iBitDepth = 32;
    m_iAdapter = 0;
    m_iMultisampleType = 0;
    m_bLiveSetupGlow = 0;
    m_iGlowMethod = 1;
    m_iDefaultColorFPFormat = 113;
    m_iDefaultDepthFPFormat = 114;
}

// Assigns each setting it reads on every call, so a second Load does not keep earlier values: a
// key missing from the new file goes back to its default.
void GFContext::Load(const char *_pcFileName)
{
    tinyxml2::XMLDocument kDocument;
    if (_pcFileName)
        kDocument.LoadFile(_pcFileName);
    // A std::string cannot be built from a null pointer, hence the empty name.
    m_oFileName = _pcFileName ? _pcFileName : "";
    const tinyxml2::XMLElement *pkConfig = kDocument.FirstChildElement("Config");
    // Without a Config element each section is null, which KeyText turns into defaults.
    auto Section = [pkConfig](const char *_pcName) { return pkConfig ? pkConfig->FirstChildElement(_pcName) : nullptr; };
    const tinyxml2::XMLElement *pkDebug = Section("DebugMode");
    const tinyxml2::XMLElement *pkLighting = Section("LightingModel");
    const tinyxml2::XMLElement *pkShaderModel = Section("ShaderModel");
    const tinyxml2::XMLElement *pkShadow = Section("ShadowParam");
    const tinyxml2::XMLElement *pkDof = Section("DofParam");
    const tinyxml2::XMLElement *pkSun = Section("SunLightParam");

    ReadBool(pkConfig, "FullScreen", m_bFullScreen, 0);
    ReadInt(pkConfig, "ResolutionHeight", m_iResolutionHeight, 768);
    ReadInt(pkConfig, "ResolutionWidth", m_iResolutionWidth, 1024);
    ReadInt(pkConfig, "BitDepth", m_iBitDepth, 32);
    ReadInt(pkConfig, "Adapter", m_iAdapter, 0);
    ReadInt(pkConfig, "MultisampleType", m_iMultisampleType, 0);
    ReadBool(pkConfig, "OcclusionCamera", m_bOcclusionCamera, 0);
    ReadBool(pkDebug, "Active", m_bDebugActive, 0);
    ReadBool(pkConfig, "RenderScene", m_bRenderScene, 0);
    ReadBool(pkConfig, "ShaderRenderer", m_bShaderRenderer, 1);
    ReadBool(pkConfig, "Dof", m_bDof, 0);
    ReadBool(pkConfig, "Shadows", m_bShadows, 0);
    ReadBool(pkConfig, "PostProcessing", m_bPostProcessing, 0);
    ReadBool(pkConfig, "HeatHaze", m_bHeatHaze, 0);
    ReadBool(pkConfig, "SceneGlow", m_bSceneGlow, 0);
    ReadBool(pkConfig, "DynamicSceneGlow", m_bDynamicSceneGlow, 0);
    ReadBool(pkConfig, "LiveSetupGlow", m_bLiveSetupGlow, 0);
    ReadInt(pkConfig, "GlowMethod", m_iGlowMethod, 1);
    ReadBool(pkConfig, "FPTexture", m_bFPTexture, 0);
    ReadBool(pkConfig, "HardwareMouse", m_bHardwareMouse, 1);
    ReadBool(pkLighting, "HDR", m_bHDR, 0);
    ReadBool(pkLighting, "Specular", m_bSpecular, 0);
    ReadBool(pkLighting, "Diffuse", m_bDiffuse, 0);
    ReadBool(pkLighting, "Ambient", m_bAmbient, 0);
    ReadBool(pkLighting, "OnePassPerLight", m_bOnePassPerLight, 0);
    ReadBool(pkLighting, "FourLightsPerPass", m_bFourLightsPerPass, 0);
    ReadText(pkShaderModel, "VSProfile", m_oVSProfile, "vs_1_1");
    ReadText(pkShaderModel, "PSProfile", m_oPSProfile, "ps_2_0");
    ReadBool(pkDebug, "ShowShaderCreation", m_bShowShaderCreation, 0);
    ReadBool(pkDebug, "ShowRenderTarget", m_bShowRenderTarget, 0);
    // ReadBool writes an i32x but this member is a ui8x, so the value passes through a local. It
    // is 0 or 1, and the cast loses nothing.
    i32x iShowBias;
    ReadBool(pkDebug, "ShowShadowBias", iShowBias, 0);
    m_bShowShadowBias = ui8x(iShowBias);
    ReadFloat(pkShadow, "BiasIncrement", m_fBiasIncrement, 0.0001f);
    ReadInt(pkShadow, "DepthMapSize", m_iDepthMapSize, 256);
    ReadBool(pkShadow, "FPDepthMap", m_bFPDepthMap, 0);
    ReadBool(pkShadow, "LISPCalculation", m_bLISPCalculation, 0);
    ReadBool(pkShadow, "HardwareShadowMap", m_bHardwareShadowMap, 0);
    ReadBool(pkShadow, "CWBackFaceCulling", m_bCWBackFaceCulling, 0);
    ReadInt(pkShadow, "DepthMapSizeCUBE", m_iDepthMapSizeCUBE, 512);
    ReadInt(pkShadow, "ShadowPCFSample", m_iShadowPCFSample, 1);
    ReadInt(pkShadow, "FPEncodingMethod", m_iFPEncodingMethod, 1);
    ReadBool(pkShadow, "CubeMapShadow", m_bCubeMapShadow, 0);
    ReadFloat(pkShadow, "CubeShadowBias", m_fCubeShadowBias, 0.98f);
    ReadFloat(pkShadow, "DirectionalShadowBias", m_fDirectionalShadowBias, 0.003f);
    ReadBool(pkShaderModel, "ForceGeforceFxPS14", m_bForceGeforceFxPS14, 0);
    ReadFloat(pkDof, "MaxCOCx", m_fMaxCOCx, 0.0f);
    ReadFloat(pkDof, "MaxCOCy", m_fMaxCOCy, 0.0f);
    ReadFloat(pkDof, "NearBlur", m_fNearBlur, 1.0f);
    ReadFloat(pkDof, "FarBlur", m_fFarBlur, 10.0f);
    ReadInt(pkConfig, "DefaultDepthFPFormat", m_iDefaultDepthFPFormat, 114);
    ReadInt(pkConfig, "DefaultColorFPFormat", m_iDefaultColorFPFormat, 113);
    // Names, defaults and targets run in parallel and must keep the same order: index 3 is
    // "DiffuseR", default 1.0, stored in m_afSunDiffuse[0]. With no keys the sun has blue ambient,
    // red diffuse and green specular light.
    static const char *const s_apcSun[9] = {"AmbientR", "AmbientG", "AmbientB", "DiffuseR", "DiffuseG",
                                            "DiffuseB", "SpecularR", "SpecularG", "SpecularB"};
    static const f32x s_afSunDefaults[9] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    // Not static like the two tables, since it points into this object.
    f32x *apfSun[9] = {&m_afSunAmbient[0], &m_afSunAmbient[1], &m_afSunAmbient[2], &m_afSunDiffuse[0], &m_afSunDiffuse[1],
                       &m_afSunDiffuse[2], &m_afSunSpecular[0], &m_afSunSpecular[1], &m_afSunSpecular[2]};
    for (ui32x ui = 0; ui < 9; ui++)
        ReadFloat(pkSun, s_apcSun[ui], *apfSun[ui], s_afSunDefaults[ui]);
}

i32x GFContext::ChooseShaderModels()
{
    // Turns the profile into a level that can be compared; a name not listed, or an empty one,
    // stays at 0. Level 4 exists only for the request, as the supported level ends at 3.
    i32x iPixel = 0;
    if (m_oPSProfile == "ps_3_0")
        iPixel = 4;
    else if (m_oPSProfile == "ps_2_0")
        iPixel = 3;
    else if (m_oPSProfile == "ps_1_4")
        iPixel = 2;
    else if (m_oPSProfile == "ps_1_1")
        iPixel = 1;
    // Lowers only levels above 2, so a request for ps_1_1 is not raised. It comes before the
    // device cap, which can lower the result further.
    if (GFD3D::m_bGeforceFX && m_bForceGeforceFxPS14 && iPixel > 2)
        iPixel = 2;
    i32x iVertex = 0;
    if (m_oVSProfile == "vs_1_1")
        iVertex = 1;
    else if (m_oVSProfile == "vs_2_0")
        iVertex = 2;
    else if (m_oVSProfile == "vs_3_0")
        iVertex = 3;
    // Tests the highest model first, so the best supported one decides the level; with no flag set
    // it is 0.
    const i32x iPixelSupported = GFD3D::m_bSupportPS20 ? 3 : GFD3D::m_bSupportPS14 ? 2 : GFD3D::m_bSupportPS11 ? 1 : 0;
    const i32x iVertexSupported = GFD3D::m_bSupportVS30 ? 3 : GFD3D::m_bSupportVS20 ? 2 : GFD3D::m_bSupportVS11 ? 1 : 0;
    // Also keeps the index inside the four-entry tables. A request for "ps_3_0" is level 4; with
    // m_bSupportPS20 set it drops to 3, which gives "ps_2_0".
    iPixel = iPixel < iPixelSupported ? iPixel : iPixelSupported;
    iVertex = iVertex < iVertexSupported ? iVertex : iVertexSupported;
    static const char *const s_apcPixel[4] = {"ps_0_0", "ps_1_1", "ps_1_4", "ps_2_0"};
    static const ui32x s_auiPixel[4] = {D3DPS_VERSION(0, 0), D3DPS_VERSION(1, 1), D3DPS_VERSION(1, 4), D3DPS_VERSION(2, 0)};
    static const char *const s_apcVertex[4] = {"vs_0_0", "vs_1_1", "vs_2_0", "vs_3_0"};
    static const ui32x s_auiVertex[4] = {D3DVS_VERSION(0, 0), D3DVS_VERSION(1, 1), D3DVS_VERSION(2, 0), D3DVS_VERSION(3, 0)};
    // Overwrites the request with the result, so a second call starts from the lowered profile and
    // cannot climb back up; that takes a new Load.
    m_oPSProfile = s_apcPixel[iPixel];
    m_oVSProfile = s_apcVertex[iVertex];
    // Without a renderer only the two strings change, and the maximum versions are not passed on.
    if (NiDX9Renderer *pkRenderer = GFD3D::GetRenderer())
    {
        pkRenderer->SetMaxPixelShaderVersion(s_auiPixel[iPixel]);
        pkRenderer->SetMaxVertexShaderVersion(s_auiVertex[iVertex]);
    }
    Log::m_fn_poPrintLine("Pixel Shader Model %s Vertex Shader Model %s", m_oPSProfile.c_str(), m_oVSProfile.c_str());
    return 1;
}
