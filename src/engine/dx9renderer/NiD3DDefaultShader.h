// NiD3DDefaultShader: the fixed-function shader of every geometry without one of its own. On
// each draw it turns the texturing property's maps, the alpha and fog properties, the vertex
// colours and the texture effects that reach the geometry (projected lights and shadows,
// environment and fog maps) into passes of texture stages, splitting the work into blended
// passes when the device has too few stages or textures.
#pragma once
#include "engine/dx9renderer/NiD3DShader.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiTexturingProperty.h"
#include <vector>

class NiD3DTextureStage;

class NiD3DDefaultShader : public NiD3DShader
{
    NiDeclareRTTI;

public:
    NiD3DDefaultShader();

    bool Initialize(NiDX9Renderer *_pkRenderer) override;
    ui32x PreProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound) override;
    // Rebuilds the passes for this geometry; -1 when the inputs are missing.
    ui32x UpdatePipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                         const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                         const NiBound &_rkBound) override;
    ui32x PostProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                              const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                              const NiBound &_rkBound) override;

    bool GetTextureAlphaBlending() const { return m_bTextureAlphaBlending; }
    ui32x GetBumpOperation() const { return m_uiBumpOp; }
    // Per pass of the last build: 0 none, 1 black fog, 2 no fog (set only with multipass fog).
    const std::vector<ui32x> &GetFogFlags() const { return m_kFogFlags; }

    // The effect lists, filled from the last effect state that differed from the one before.
    enum EffectList : ui32x
    {
        LIGHTS_CLIPPED = 0,
        LIGHTS = 1,
        SHADOWS_CLIPPED = 2,
        SHADOWS = 3,
        ENVIRONMENT_MAPS = 4,
        FOG_MAPS = 5,
        EFFECT_LISTS = 6,
    };
    const std::vector<NiTextureEffect *> &GetEffects(ui32x _uiList) const { return m_akEffects[_uiList < EFFECT_LISTS ? _uiList : 0]; }
    // The stage matrix (Direct3D row-vector form) that turns camera-space coordinates of the
    // effect's coordinate source into its texture coordinates, with the camera-to-world rows
    // and location of the renderer's inverse view.
    static D3DMATRIX ComputeEffectMatrix(const NiTextureEffect *_pkEffect, const D3DMATRIX &_rkCameraToWorld);
    // The first column maps a camera-space position to n . world position + 0.5 - d with the
    // effect's world clipping plane (n, d), negated for projected shadows.
    static D3DMATRIX ComputeClipMatrix(const NiTextureEffect *_pkEffect, const D3DMATRIX &_rkCameraToWorld);

private:
    enum
    {
        FOG_UNSET = 0,
        FOG_BLACK = 1,
        FOG_NONE = 2,
    };
    ui32x BuildPasses(NiGeometry *_pkGeometry, NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                      const NiDynamicEffectState *_pkEffects);
    void CollectEffects(const NiDynamicEffectState *_pkEffects);
    NiD3DTextureStage *AddEffectStage(NiTextureEffect *_pkEffect);
    NiD3DTextureStage *AddClipStage(NiTextureEffect *_pkEffect);
    NiD3DTextureStage *AddBumpStage(const NiTexturingProperty::BumpMap *_pkMap, ui32x _uiSet);
    void OpenPass(ui32x _uiSource, ui32x _uiDest, bool _bReserve, bool _bOneShot);
    void ClosePass(const NiTexturingProperty::Map *_pkBase);
    bool OpenPassBlendsAs(ui32x _uiSource, ui32x _uiDest) const;
    NiD3DTextureStage *AddMapStage(const NiTexturingProperty::Map *_pkMap, ui32x _uiSet);
    void ApplyMultipassFog(const NiPropertyState *_pkState, const NiTexturingProperty::Map *_pkBase, bool _bNeedBaseAlpha,
                           bool _bReplace, ui32x _uiAlphaSource);
    ui32x MapSet(const NiTexturingProperty::Map *_pkMap) const;

    bool m_bReserveBaseAlpha = false;
    bool m_bOneShotDiffuseAlpha = false;
    ui32x m_uiMaxTexCoordIndex = 0;
    ui32x m_uiStagesLeft = 0;
    ui32x m_uiTexturesLeft = 0;
    ui32x m_uiSavedLighting = 0;
    std::vector<ui32x> m_kFogFlags;
    NiD3DPass *m_pkOpenPass = nullptr;
    bool m_bTextureAlphaBlending = false;
    ui32x m_uiBumpOp = D3DTOP_DISABLE;
    // Effects are not counted, as in the effect state itself; the state is held while cached.
    std::vector<NiTextureEffect *> m_akEffects[EFFECT_LISTS];
    NiDynamicEffectStatePtr m_spCachedEffects;
};
