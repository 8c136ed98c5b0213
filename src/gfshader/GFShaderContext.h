// The two flag sets every framework shader is specialised by: the pass context of a render pass
// and the geometry context kept on each geometry (as the extra data "GFGeometryContext"), with
// their names, the flag suffix of shader names and the building of a geometry's flags.
#pragma once
#include "engine/main/NiExtraData.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiTexture.h"
#include "platform/Types.h"
#include <map>
#include <string>

class NiGeometry;
class NiObjectNET;

// Geometry context flags: bit numbers (flag 32 is bit 0 of the second word).
enum GFGeometryFlag : ui32x
{
    GFGEOM_NONE = 0,
    GFGEOM_SKINNED,
    GFGEOM_SMCASTER,
    GFGEOM_EMISSIVE,
    GFGEOM_GLITTERING,
    GFGEOM_TRANSLUCENT,
    GFGEOM_PARTICLE,
    GFGEOM_SCREENALIGNED,
    GFGEOM_LOWPRECISIONSHADOW,
    GFGEOM_HIGHPRECISIONSHADOW,
    GFGEOM_NO_SORTING,
    GFGEOM_POSTEFFECTPERTURBATOR,
    GFGEOM_FFP,
    GFGEOM_ALPHABLENDED,
    GFGEOM_SHADOW,
    GFGEOM_FRESNEL,
    GFGEOM_NDF,
    GFGEOM_COLORPROCESS,
    GFGEOM_COLORPROCESSINVERSION,
    GFGEOM_COLORPROCESSGRADIENT,
    GFGEOM_POSTPROCESS,
    GFGEOM_REFLECTIONCUBE,
    GFGEOM_REFRACTIONCUBE,
    GFGEOM_REFRACTION,
    GFGEOM_REFLECTION2D,
    GFGEOM_REFLECTSCENE,
    GFGEOM_NONEEDSCMEXTRADATA,
    GFGEOM_GLOW,
    GFGEOM_HALO,
    GFGEOM_BUMPED,
    GFGEOM_NOSHADER,
    GFGEOM_BETWEENCAMERAPLAYER,
    GFGEOM_MEASUREDISTANCETOCAMERA,
    GFGEOM_COUNT
};

// Pass context flags: bit numbers of the one word.
enum GFPassFlag : ui32x
{
    GFPASS_NOTHING = 0,
    GFPASS_OUTPUTDEPTH,
    GFPASS_SHADOW_MAPPING,
    GFPASS_PPIXELSPECULAR,
    GFPASS_RDNORMALS,
    GFPASS_PERTUBATE,
    GFPASS_DIFFUSE,
    GFPASS_AMBIENT,
    GFPASS_SPECULAR,
    GFPASS_DOF,
    GFPASS_TEXTURING,
    GFPASS_LIGHTING,
    GFPASS_XLIGHTSPASS,
    GFPASS_FOURLIGHTSPERPASS,
    GFPASS_FPTEXTURE,
    GFPASS_HWSHADOWMAP,
    GFPASS_FPDEPTHTEXTURE,
    GFPASS_OMNISHADOW,
    GFPASS_RDDEPTHMAP,
    GFPASS_RDILLUMINATION,
    GFPASS_OCCLUSIONCAMERA,
    GFPASS_RDFFP,
    GFPASS_RDALPHABLENDED,
    GFPASS_RDPERTURBATOR,
    GFPASS_DIRECTSHADOW,
    GFPASS_DIRECTLIGHT,
    GFPASS_OMNILIGHT,
    GFPASS_COUNT
};

// "UNDEFINED" beyond the tables.
const char *GFGetGeometryFlagName(ui32x _uiFlag);
const char *GFGetPassFlagName(ui32x _uiFlag);

// Technique numbers of the passes.
enum : ui32x
{
    GFTECHNIQUE_DEPTHMAP = 0,
    GFTECHNIQUE_ILLUMINATION = 1,
    GFTECHNIQUE_POINTLIGHT = 2,
    GFTECHNIQUE_POST = 3,
    GFTECHNIQUE_COUNT = 4
};

class GFPassContext
{
public:
    GFPassContext();
    GFPassContext(const GFPassContext &_rk);
    GFPassContext &operator=(const GFPassContext &) = default;
    virtual ~GFPassContext();
    virtual void SetDebugText(const char *) {}
    virtual void Refresh() {}

    bool GetFlag(ui32x _uiFlag) const { return _uiFlag < 32 && (m_uiFlags >> _uiFlag & 1u) != 0; }
    void SetFlag(ui32x _uiFlag, bool _bOn)
    {
        if (_uiFlag < 32)
            m_uiFlags = _bOn ? (m_uiFlags | 1u << _uiFlag) : (m_uiFlags & ~(1u << _uiFlag));
    }
    static i32x GetLiveCount() { return ms_iLiveCount; }

    ui32x m_uiFlags = 0;
    std::string m_sName;
    std::string m_sPSProfile;
    std::string m_sVSProfile;
    i32x m_iPackDepackMethod = 0;
    i32x m_iPCFSamples = 0;
    i32x m_iGlowMethod = 0;
    // Read by the passes only.
    ui32x m_uiTechnique = 0;
    i32x m_bOcclusionCamera = 0;

private:
    static i32x ms_iLiveCount;
};

// One source file of the shader bank and its text; shared by the bank and the contexts that
// chose it, so a context outliving the bank never reads freed text.
class GFProgramSource : public NiRefObject
{
public:
    GFProgramSource() : m_sText("//nada\n") {}
    std::string m_sPath;
    std::string m_sText;
};
typedef NiPointer<GFProgramSource> GFProgramSourcePtr;

class GFGeometryContext
{
public:
    GFGeometryContext();
    GFGeometryContext(const GFGeometryContext &_rk);
    GFGeometryContext &operator=(const GFGeometryContext &_rk);
    ~GFGeometryContext();

    // Entry points from the rendering context's pixel profile, not built, textures released.
    void Reset();

    bool GetFlag(ui32x _uiFlag) const;
    void SetFlag(ui32x _uiFlag, bool _bOn);
    // Named setters, one per flag.
#define GF_FLAG_SETTER(Name, Bit) \
    void Set##Name(bool _b) { SetFlag(Bit, _b); }
    GF_FLAG_SETTER(None, GFGEOM_NONE)
    GF_FLAG_SETTER(Skinned, GFGEOM_SKINNED)
    GF_FLAG_SETTER(SMCaster, GFGEOM_SMCASTER)
    GF_FLAG_SETTER(Emissive, GFGEOM_EMISSIVE)
    GF_FLAG_SETTER(Glittering, GFGEOM_GLITTERING)
    GF_FLAG_SETTER(Translucent, GFGEOM_TRANSLUCENT)
    GF_FLAG_SETTER(Particle, GFGEOM_PARTICLE)
    GF_FLAG_SETTER(ScreenAligned, GFGEOM_SCREENALIGNED)
    GF_FLAG_SETTER(LowPrecisionShadow, GFGEOM_LOWPRECISIONSHADOW)
    GF_FLAG_SETTER(HighPrecisionShadow, GFGEOM_HIGHPRECISIONSHADOW)
    GF_FLAG_SETTER(NoSorting, GFGEOM_NO_SORTING)
    GF_FLAG_SETTER(PostEffectPerturbator, GFGEOM_POSTEFFECTPERTURBATOR)
    GF_FLAG_SETTER(FFP, GFGEOM_FFP)
    GF_FLAG_SETTER(AlphaBlended, GFGEOM_ALPHABLENDED)
    GF_FLAG_SETTER(Shadow, GFGEOM_SHADOW)
    GF_FLAG_SETTER(Fresnel, GFGEOM_FRESNEL)
    GF_FLAG_SETTER(NDF, GFGEOM_NDF)
    GF_FLAG_SETTER(ColorProcess, GFGEOM_COLORPROCESS)
    GF_FLAG_SETTER(ColorProcessInversion, GFGEOM_COLORPROCESSINVERSION)
    GF_FLAG_SETTER(ColorProcessGradient, GFGEOM_COLORPROCESSGRADIENT)
    GF_FLAG_SETTER(PostProcess, GFGEOM_POSTPROCESS)
    GF_FLAG_SETTER(ReflectionCube, GFGEOM_REFLECTIONCUBE)
    GF_FLAG_SETTER(RefractionCube, GFGEOM_REFRACTIONCUBE)
    GF_FLAG_SETTER(Refraction, GFGEOM_REFRACTION)
    GF_FLAG_SETTER(Reflection2D, GFGEOM_REFLECTION2D)
    GF_FLAG_SETTER(ReflectScene, GFGEOM_REFLECTSCENE)
    GF_FLAG_SETTER(NoNeedSCMExtraData, GFGEOM_NONEEDSCMEXTRADATA)
    GF_FLAG_SETTER(Glow, GFGEOM_GLOW)
    GF_FLAG_SETTER(Halo, GFGEOM_HALO)
    GF_FLAG_SETTER(Bumped, GFGEOM_BUMPED)
    GF_FLAG_SETTER(NoShader, GFGEOM_NOSHADER)
    GF_FLAG_SETTER(BetweenCameraPlayer, GFGEOM_BETWEENCAMERAPLAYER)
    GF_FLAG_SETTER(MeasureDistanceToCamera, GFGEOM_MEASUREDISTANCETOCAMERA)
#undef GF_FLAG_SETTER

    // "_" and the first 7 characters of each set flag's name, lower case.
    std::string GetFlagsSuffix() const;
    // The flags derived from the geometry, its properties and its parent's user properties.
    static void Build(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext);

    static i32x GetLiveCount() { return ms_iLiveCount; }

    ui32x m_uiFlags = 0;
    ui32x m_uiFlags2 = 0;
    i32x m_bBuilt = 0;
    f32x m_afFresnel[2] = {0.0f, 0.0f};
    std::string m_sPixelShader;
    std::string m_sVertexShader;
    GFProgramSourcePtr m_spPixelProgram;
    GFProgramSourcePtr m_spVertexProgram;
    NiShaderPtr m_aspTechniqueShader[GFTECHNIQUE_COUNT];
    i32x m_abTechniqueResolved[GFTECHNIQUE_COUNT] = {0, 0, 0, 0};
    NiTexturePtr m_aspTextures[4];
    ui32x m_auiTextureNumbers[4] = {0, 0, 0, 0};

private:
    static i32x ms_iLiveCount;
};

class GFGeomContextExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    GFGeomContextExtraData() = default;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    GFGeometryContext m_kContext;
};

class GFContextExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    GFContextExtraData() = default;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    std::map<ui32x, ui8x> m_kSet;
};
