// GFPass: the base of the framework's render passes, an alpha accumulator that carries its pass
// context, the scene it culls and the operations the rendering process drives every pass by;
// and the small shared operations of the shader layer: shader-map slots, texture and alpha
// properties, and the light and glare global constants.
#pragma once
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "gfshader/GFShaderContext.h"

class GFContext;
class NiDirectionalLight;
class NiDynamicEffect;
class NiPointLight;
class NiTexture;

class GFPass : public NiAlphaAccumulator
{
public:
    GFPass();
    ~GFPass() override;

    // Slots 19-25 of the passes.
    virtual bool Render(NiCamera *_pkCamera, GFContext *_pkContext);
    virtual bool Init(GFContext *_pkContext);
    virtual void OnDestroy() {}
    virtual void PrepareFrame(GFContext *) {}
    virtual bool HasStringExtraData(NiObjectNET *_pkObject, const char *_pcName);
    // The context kept on the geometry, built (and the pass recorded) on first use.
    virtual void GetGeometryContext(NiGeometry *_pkGeometry, GFGeometryContext *&_rpkContext);
    // The shader of this pass's technique for the geometry, resolved through the shader bank.
    virtual void ApplyShader(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry);

    // The renderer's begin-frame result.
    bool BeginPass(NiCamera *_pkCamera, NiRenderer *_pkRenderer, NiAccumulator *_pkAccumulator);
    void EndPass(NiRenderer *_pkRenderer);
    void CullScene(NiCamera *_pkCamera);
    bool RenderScene(NiCamera *_pkCamera, GFContext *_pkContext);
    bool RegisterAlphaSorted(NiGeometry *_pkGeometry);

    GFPassContext m_oPassContext;
    NiAVObjectPtr m_spScene;
    NiCameraPtr m_spCamera;
    NiPointer<NiRenderer> m_spRenderer;
    f32x m_afBackgroundColor[3] = {0.0f, 0.0f, 0.0f};
    ui32x m_uiClearFlags = 5;
};

typedef NiPointer<GFPass> GFPassPtr;

// Records the current pass count in the geometry's "RegisteredPasses".
void GFRegisterPass(NiGeometry *_pkGeometry);

// Shader-map slots of a geometry's texturing property.
inline ui32x GFGetBumpMapSlot() { return 0; }
inline ui32x GFGetShaderMapSlot1() { return 1; }
inline ui32x GFGetShadowMapSlot() { return 2; }
inline ui32x GFGetShaderMapSlot3() { return 3; }
inline ui32x GFGetNdfMapSlot() { return 3; }
inline ui32x GFGetShaderMapSlot4() { return 4; }
inline ui32x GFGetShadowMapSlot2() { return 5; }

bool GFSetShaderMap(NiGeometry *_pkGeometry, NiTexture *_pkTexture, ui32x _uiSlot, ui32x _uiMapID);
bool GFHasShaderMap(NiGeometry *_pkGeometry, ui32x _uiSlot);
bool GFHasGlowMap(NiGeometry *_pkGeometry);
bool GFIsAlphaBlended(NiGeometry *_pkGeometry);
void GFSetAlphaBlending(NiGeometry *_pkGeometry, bool _bOn, ui32x _uiSource, ui32x _uiDestination);
void GFSetAlphaTest(NiGeometry *_pkGeometry, bool _bOn, ui32x _uiFunction, ui8x _ucReference);

// Global shader constants; a name nobody registered is ignored (false).
bool GFSetLightConstants(NiDynamicEffect *_pkLight);
bool GFSetPointLightConstants(NiPointLight *_pkLight);
bool GFSetDirectionalLightConstants(NiDirectionalLight *_pkLight);
bool GFSetAmbientOnly(const NiColor &_rkColour);
bool GFSetGlareParams(f32x _fA, f32x _fB, f32x _fC);
bool GFSetExtraParams0(f32x _f0, f32x _f1, f32x _f2, f32x _f3);
