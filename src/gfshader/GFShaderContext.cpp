// Flag names, pass and geometry contexts, and the flags a geometry is given from what it
// carries: skin, maps, alpha, screen alignment and its parent's user properties.
#include "gfshader/GFShaderContext.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/main/NiViewerStrings.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFPass.h"
#include <tinyxml2.h>
#include <cctype>

// Derives the flags that choose a geometry's shader variant and turns flag numbers into the names
// used in definitions and shader names. A new geometry context takes its entry points from the
// current rendering context in Reset; Build then adds the flags, user properties first, and may
// replace the entry points. The shader bank reads the result through GetFlag and the name tables.
// The extra data classes attach this state to scene objects and carry it over into clones.
NiImplementRTTI(GFGeomContextExtraData, NiExtraData);
NiImplementRTTI(GFContextExtraData, NiExtraData);

namespace
{
// Indexed by GFGeometryFlag, so the order must follow the enum. The strings become macro names in
// the definition block, so renaming one breaks the sources that test it. A missing entry would be
// a null pointer.
const char *const s_apcGeometryFlags[GFGEOM_COUNT] = {
    "NONE",        "SKINNED",       "SMCASTER",           "EMISSIVE",       "GLITTERING",         "TRANSLUCENT",   "PARTICLE",
    "SCREENALIGNED", "LOWPRECISIONSHADOW", "HIGHPRECISIONSHADOW", "NO_SORTING", "POSTEFFECTPERTURBATOR", "FFP", "ALPHABLENDED",
    "SHADOW",      "FRESNEL",       "NDF",                "COLORPROCESS",   "COLORPROCESSINVERSION", "COLORPROCESSGRADIENT", "POSTPROCESS",
    "REFLECTIONCUBE", "REFRACTIONCUBE", "REFRACTION",     "REFLECTION2D",   "REFLECTSCENE",       "NONEEDSCMEXTRADATA", "GLOW",
    "HALO",        "BUMPED",        "NOSHADER",           "BETWEENCAMERAPLAYER", "g_bMeasureDistanceToCamera"};

const char *const s_apcPassFlags[GFPASS_COUNT] = {
    "NOTHING",      "OUTPUTDEPTH",   "SHADOW_MAPPING", "PPIXELSPECULAR", "RDNORMALS",      "PERTUBATE",      "DIFFUSE",
    "AMBIENT",      "SPECULAR",      "DOF",            "TEXTURING",      "LIGHTING",       "XLIGHTSPASS",    "FOURLIGHTSPERPASS",
    "FPTEXTURE",    "HWSHADOWMAP",   "FPDEPTHTEXTURE", "OMNISHADOW",     "RDDEPTHMAP",     "RDILLUMINATION", "OCCLUSIONCAMERA",
    "RDFFP",        "RDALPHABLENDED", "RDPERTURBATOR", "DIRECTSHADOW",   "DIRECTLIGHT",    "OMNILIGHT"};

// The user-property flags of the parent's "UserPropBuffer".
void ApplyUserProperties(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext)
{
    NiNode *pkParent = _pkGeometry->GetParent();
    auto *pkUser = pkParent ? NiDynamicCast<NiStringExtraData>(pkParent->GetExtraData("UserPropBuffer")) : nullptr;
    if (!pkUser)
        return;
    std::string sText = pkUser->GetValue() ? pkUser->GetValue() : "";
    // Drops whatever precedes the markup so that the parser starts at a tag. Text with no tag is
    // kept whole: it does not parse, but the "PostProcess" search below still sees it.
    const size_t uiOpen = sText.find('<');
    if (uiOpen != std::string::npos)
        sText.erase(0, uiOpen);
    tinyxml2::XMLDocument kDocument;
    bool bNoOccluder = false;
    if (kDocument.Parse(sText.c_str(), sText.size()) == tinyxml2::XML_SUCCESS)
    {
        // Looks for text inside NoOccluderAtLevel under a root Behavior element. The text's value
        // is not read, so "0" counts like "1", while an empty element does not count.
        const tinyxml2::XMLElement *pkBehavior = kDocument.FirstChildElement("Behavior");
        const tinyxml2::XMLElement *pkLevel = pkBehavior ? pkBehavior->FirstChildElement("NoOccluderAtLevel") : nullptr;
        const tinyxml2::XMLNode *pkFirst = pkLevel ? pkLevel->FirstChild() : nullptr;
        bNoOccluder = pkFirst && pkFirst->ToText();
    }
    // Also clears the flag when the element is absent; Build may set it again from the alpha
    // property.
    _rkContext.SetAlphaBlended(bNoOccluder);
    if (sText.find("PostProcess") != std::string::npos)
        _rkContext.SetPostEffectPerturbator(true);
    // Reached only when the parent has a "UserPropBuffer" string. The extra data's presence alone
    // matters: the two factors are fixed, not read from it.
    if (_pkGeometry->GetExtraData("FresnelFactor"))
    {
        _rkContext.SetFresnel(true);
        _rkContext.m_afFresnel[0] = 0.0f;
        _rkContext.m_afFresnel[1] = 1.0f;
    }
}
} // namespace

const char *GFGetGeometryFlagName(ui32x _uiFlag)
{
    return _uiFlag < GFGEOM_COUNT ? s_apcGeometryFlags[_uiFlag] : "UNDEFINED";
}

const char *GFGetPassFlagName(ui32x _uiFlag)
{
    return _uiFlag < GFPASS_COUNT ? s_apcPassFlags[_uiFlag] : "UNDEFINED";
}

// ---------------------------------------------------------------------------------------

i32x GFPassContext::ms_iLiveCount = 0;

GFPassContext::GFPassContext()
{
    ms_iLiveCount++;
}

// Written out so that copies are counted too, as the destructor lowers the count for them. A new
// member must be added to this list, or copies will silently get its default.
GFPassContext::GFPassContext(const GFPassContext &_rk)
    : m_uiFlags(_rk.m_uiFlags), m_sName(_rk.m_sName), m_sPSProfile(_rk.m_sPSProfile), m_sVSProfile(_rk.m_sVSProfile),
      m_iPackDepackMethod(_rk.m_iPackDepackMethod), m_iPCFSamples(_rk.m_iPCFSamples), m_iGlowMethod(_rk.m_iGlowMethod),
      m_uiTechnique(_rk.m_uiTechnique), m_bOcclusionCamera(_rk.m_bOcclusionCamera)
{
    ms_iLiveCount++;
}

GFPassContext::~GFPassContext()
{
    ms_iLiveCount--;
}

// ---------------------------------------------------------------------------------------

i32x GFGeometryContext::ms_iLiveCount = 0;

GFGeometryContext::GFGeometryContext()
{
    ms_iLiveCount++;
    Reset();
}

GFGeometryContext::GFGeometryContext(const GFGeometryContext &_rk)
{
    ms_iLiveCount++;
    *this = _rk;
}

// Copies field by field, so a new member must be added here; the copy constructor relies on it as
// well. Shaders, programs and textures are shared through their pointers, not duplicated.
GFGeometryContext &GFGeometryContext::operator=(const GFGeometryContext &_rk)
{
    if (this == &_rk)
        return *this;
    m_uiFlags = _rk.m_uiFlags;
    m_uiFlags2 = _rk.m_uiFlags2;
    m_bBuilt = _rk.m_bBuilt;
    m_afFresnel[0] = _rk.m_afFresnel[0];
    m_afFresnel[1] = _rk.m_afFresnel[1];
    m_sPixelShader = _rk.m_sPixelShader;
    m_sVertexShader = _rk.m_sVertexShader;
    m_spPixelProgram = _rk.m_spPixelProgram;
    m_spVertexProgram = _rk.m_spVertexProgram;
    for (ui32x ui = 0; ui < GFTECHNIQUE_COUNT; ui++)
    {
        m_aspTechniqueShader[ui] = _rk.m_aspTechniqueShader[ui];
        m_abTechniqueResolved[ui] = _rk.m_abTechniqueResolved[ui];
    }
    for (ui32x ui = 0; ui < 4; ui++)
    {
        m_aspTextures[ui] = _rk.m_aspTextures[ui];
        m_auiTextureNumbers[ui] = _rk.m_auiTextureNumbers[ui];
    }
    return *this;
}

GFGeometryContext::~GFGeometryContext()
{
    ms_iLiveCount--;
}

// Leaves the flags, Fresnel factors, chosen programs and technique shaders untouched. With no
// current rendering context the ordinary entry points are used.
void GFGeometryContext::Reset()
{
    const GFContext *pkRendering = GFContext::GetCurrent();
    const bool bPS11 = pkRendering && pkRendering->m_oPSProfile == "ps_1_1";
    m_sPixelShader = bPS11 ? "ps_main_1_1" : "ps_main";
    m_sVertexShader = bPS11 ? "vs_main_VS11" : "vs_main";
    m_bBuilt = 0;
    for (ui32x ui = 0; ui < 4; ui++)
    {
        m_aspTextures[ui] = nullptr;
        m_auiTextureNumbers[ui] = 0;
    }
}

bool GFGeometryContext::GetFlag(ui32x _uiFlag) const
{
    if (_uiFlag < 32)
        return (m_uiFlags >> _uiFlag & 1u) != 0;
    return _uiFlag < 64 && (m_uiFlags2 >> (_uiFlag - 32) & 1u) != 0;
}

void GFGeometryContext::SetFlag(ui32x _uiFlag, bool _bOn)
{
    // Flags 0 to 31 go to the first word and 32 to 63 to the second; higher numbers are ignored.
    // Flag 32 gives 32 & 31 = 0, so bit 0 of m_uiFlags2.
    ui32x *puiWord = _uiFlag < 32 ? &m_uiFlags : _uiFlag < 64 ? &m_uiFlags2 : nullptr;
    if (!puiWord)
        return;
    const ui32x uiBit = 1u << (_uiFlag & 31);
    *puiWord = _bOn ? (*puiWord | uiBit) : (*puiWord & ~uiBit);
}

// Walks the flags in number order, so the order of setting does not matter: SKINNED and SMCASTER
// give "_skinned_smcaste". Different sets can share a suffix, since REFRACTION and REFRACTIONCUBE
// both shorten to "_refract".
std::string GFGeometryContext::GetFlagsSuffix() const
{
    std::string sSuffix;
    for (ui32x ui = 0; ui < GFGEOM_COUNT; ui++)
    {
        if (!GetFlag(ui))
            continue;
        sSuffix += '_';
        sSuffix += std::string(GFGetGeometryFlagName(ui)).substr(0, 7);
    }
    // The cast matters because tolower is undefined for negative char values.
    for (char &rc : sSuffix)
        rc = char(std::tolower(static_cast<unsigned char>(rc)));
    return sSuffix;
}

void GFGeometryContext::Build(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext)
{
    if (!_pkGeometry)
        return;
    // Must precede the alpha test at the end: this step can clear AlphaBlended, while that one
    // only sets it.
    ApplyUserProperties(_pkGeometry, _rkContext);
    if (!_pkGeometry->GetShader())
    {
        _rkContext.SetFFP(true);
        return;
    }
    _rkContext.SetSkinned(_pkGeometry->GetSkinInstance() != nullptr);
    _rkContext.SetEmissive(GFHasGlowMap(_pkGeometry));
    _rkContext.SetNDF(GFHasShaderMap(_pkGeometry, GFGetNdfMapSlot()));
    _rkContext.SetBumped(GFHasShaderMap(_pkGeometry, GFGetBumpMapSlot()));
    _rkContext.SetSMCaster(true);
    if (NiIsKindOf<NiScreenGeometry>(_pkGeometry))
    {
        _rkContext.SetScreenAligned(true);
        // Replaces the entry points chosen by Reset, so a Reset after Build would lose "vs_quad".
        _rkContext.m_sPixelShader = "ps_main";
        _rkContext.m_sVertexShader = "vs_quad";
    }
    NiPropertyState *pkState = _pkGeometry->GetPropertyState();
    auto *pkAlpha = pkState ? static_cast<NiAlphaProperty *>(pkState->GetProperty(NiProperty::ALPHA)) : nullptr;
    if (pkAlpha && pkAlpha->GetAlphaBlending() && !pkAlpha->GetNoSorter())
        _rkContext.SetAlphaBlended(true);
}

// ---------------------------------------------------------------------------------------

NiObject *GFGeomContextExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    GFGeomContextExtraData *pkClone = new GFGeomContextExtraData;
    CopyMembers(pkClone, _rkCloning);
    // CopyMembers is given only the base-class part to handle; the context goes through its own
    // assignment, so the clone starts with the same flags, built state and shared textures.
    pkClone->m_kContext = m_kContext;
    return pkClone;
}

void GFGeomContextExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader("GFGeomContextExtraData"));
}

NiObject *GFContextExtraData::CreateClone(NiCloningProcess &_rkCloning)
{
    GFContextExtraData *pkClone = new GFContextExtraData;
    CopyMembers(pkClone, _rkCloning);
    // The map is copied by value, so later changes to one object's set do not reach the other.
    pkClone->m_kSet = m_kSet;
    return pkClone;
}

void GFContextExtraData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiExtraData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader("GFContextExtraData"));
}
