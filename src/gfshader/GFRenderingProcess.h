// GFRenderingProcess: draws one frame of the 3D view with the framework's passes (shadow maps,
// lit scene, post-processing chain) in a fixed order, or through the engine's fixed-function
// path when the shader renderer is off.
#pragma once
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiCamera.h"
#include "gfshader/GFPassDepthMap.h"
#include "gfshader/GFPassIllumination.h"
#include "gfshader/GFPassPost.h"
#include "gfshader/GFShadowRecord.h"
#include <memory>

class GFContext;

class GFRenderingProcess
{
public:
    GFRenderingProcess();
    ~GFRenderingProcess();
    GFRenderingProcess(const GFRenderingProcess &) = delete;
    GFRenderingProcess &operator=(const GFRenderingProcess &) = delete;

    void Init(NiAVObject *_pkScene, GFContext *_pkContext);
    // The frame's result: the post pass's, or true without one.
    bool Render(NiCamera *_pkCamera, GFContext *_pkContext);
    void Shutdown();

    // One shadow-casting light for the coming frame; the list empties at the end of every frame.
    void AddShadowRecord(const GFShadowRecord &_rkRecord);
    const GFShadowRecordArray &GetShadowRecords() const { return m_kShadowRecords; }
    i32x RetrieveShadows(GFShadowRecordArray *_pkOut);

    // "kActiveFace", made on the first frame that renders shadow maps.
    static GFD3D::TweakParam *GetActiveFaceTweak(bool _bCreate);

    bool IsInitialized() const { return m_bInitialized != 0; }
    GFPassDepthMap *GetDepthMapPass() const { return m_spPassDepthMap; }
    GFPassIllumination *GetIlluminationPass() const { return m_spPassIllumination; }
    GFPassPost *GetPostPass() const { return m_spPassPost; }
    bool IsPostProcessingAllowed() const { return m_bPostProcessingAllowed != 0; }

    f32x m_afExtraParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ui32x m_uiClearFlags = 5;

private:
    void SetShaderConstants(GFContext *_pkContext);
    void RenderFixedFunction(NiCamera *_pkCamera);
    bool EndFrame(NiCamera *_pkCamera, GFContext *_pkContext);

    i32x m_bInitialized = 0;
    NiRendererPtr m_spRenderer;
    NiAVObjectPtr m_spScene;
    NiAlphaAccumulatorPtr m_spAccumulator;
    i32x m_bPostProcessingAllowed = 0;
    GFPassDepthMapPtr m_spPassDepthMap;
    GFPassIlluminationPtr m_spPassIllumination;
    GFPassPostPtr m_spPassPost;
    GFShadowRecordArray m_kShadowRecords;
    Slot<i32x, GFShadowRecordArray *> m_oSlotRetrieveShadows;
};
