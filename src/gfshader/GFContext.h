// GFContext: every graphics setting of the program, read from "GraphicConfig.xml", and the
// shader models finally chosen against the device; GFD3D::GetRenderer, the framework's one way
// to the engine's renderer.
#pragma once
#include "gfshader/GFD3DHelper.h"
#include "platform/Types.h"
#include <string>

class GFContext
{
public:
    GFContext();
    virtual ~GFContext() = default;

    // A missing or unreadable file leaves every setting at its default.
    virtual void Load(const char *_pcFileName);
    // After GFD3D::InitDeviceCaps: the profiles the device supports, written back into
    // m_oPSProfile and m_oVSProfile and into the renderer's maximum versions. Returns 1.
    i32x ChooseShaderModels();
    // The application's context, as "GetRenderingContext" answers it (null before it is set).
    static GFContext *GetCurrent() { return ms_pkCurrent; }
    static void SetCurrent(GFContext *_pkContext) { ms_pkCurrent = _pkContext; }

    // Declaration order of the settings is the file's own order of meaning; booleans are 0 or 1.
    i32x m_bShadows;
    i32x m_bSpecular;
    i32x m_bDiffuse;
    i32x m_bAmbient;
    i32x m_bSceneGlow;
    i32x m_bDynamicSceneGlow;
    i32x m_bForceGeforceFxPS14;
    i32x m_bDof;
    i32x m_bDebugActive;
    i32x m_bPostProcessing;
    i32x m_bHardwareMouse;
    i32x m_bFPTexture;
    i32x m_bHardwareShadowMap;
    i32x m_bCubeMapShadow;
    i32x m_bOnePassPerLight;
    i32x m_bFourLightsPerPass;
    i32x m_bShaderRenderer;
    i32x m_bHDR;
    i32x m_bCWBackFaceCulling;
    i32x m_bOcclusionCamera;
    i32x m_bShowShaderCreation;
    i32x m_bRenderScene;
    i32x m_bShowRenderTarget;
    i32x m_bFPDepthMap;
    i32x m_bLISPCalculation;
    i32x m_bHeatHaze;
    i32x m_iDepthMapSize;
    i32x m_iDepthMapSizeCUBE;
    i32x m_iShadowPCFSample;
    i32x m_iFPEncodingMethod;
    f32x m_fMaxCOCx;
    f32x m_fMaxCOCy;
    f32x m_fNearBlur;
    f32x m_fFarBlur;
    f32x m_fCubeShadowBias;
    f32x m_fDirectionalShadowBias;
    f32x m_fBiasIncrement;
    ui8x m_bShowShadowBias;
    i32x m_iResolutionHeight;
    i32x m_iResolutionWidth;
    i32x m_bFullScreen;
    i32x m_iBitDepth;
    i32x m_iAdapter;
    i32x m_iMultisampleType;
    i32x m_bLiveSetupGlow;
    i32x m_iGlowMethod;
    std::string m_oPSProfile;
    std::string m_oVSProfile;
    std::string m_oFileName;
    i32x m_iDefaultColorFPFormat;
    i32x m_iDefaultDepthFPFormat;
    f32x m_afSunAmbient[3];
    f32x m_afSunDiffuse[3];
    f32x m_afSunSpecular[3];

private:
    static GFContext *ms_pkCurrent;
};

// The value rules of the file, shared with the fuzz target: leading white space, a sign and
// decimal digits (anything after ignored; no digits give 0, beyond the range is clamped).
i32x GFContext_fn_iParseInteger(const char *_pcText);
// A decimal number with a full stop and an optional exponent; no number gives 0.0.
f32x GFContext_fn_fParseFloat(const char *_pcText);
