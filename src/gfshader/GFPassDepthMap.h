// GFPassDepthMap: renders the shadow maps, the depth of the shadow casters seen from each
// shadow-casting light (six cube faces for a point light, one orthographic map fitted to the
// viewed ground for a directional light), and the matrices that look them up.
#pragma once
#include "gfshader/GFPass.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/GFShadowRecord.h"

class GFPassDepthMap : public GFPass
{
public:
    explicit GFPassDepthMap(GFContext *_pkContext);
    ~GFPassDepthMap() override;

    bool Init(GFContext *_pkContext) override;
    bool CollectObject(NiGeometry *_pkGeometry) override;
    void EndAccumulation() override;

    // The record's matrix buffer receives the directional matrices. False (nothing drawn) for a
    // target index outside 0-3.
    bool RenderShadowMap(GFShadowRecord &_rkRecord, GFContext *_pkContext);
    void SetCubeFace(i32x _iFace);
    void RenderCubeShadow(GFShadowRecord &_rkRecord, GFContext *_pkContext);
    void RenderDirectionalShadow(GFShadowRecord &_rkRecord);
    // The light view-projection (row-vector convention, row-major); false when the light is at
    // or above the horizon, which no orthographic fit can cover.
    bool FitDirectionalCamera(f32x _afMatrix[16], GFShadowRecord &_rkRecord, const NiPoint3 &_rkL);

    // "CullMode" of the keyboard, shared by every depth-map pass of the process.
    static GFD3D::TweakParam *GetCullModeTweak();

    i32x m_iActiveFace = 0;
    f32x m_fDepthScale = 1.0f;
    GFRenderTargetPtr m_spDepthTarget;
    f32x m_fShadowBias = 0.0f;
    i32x m_iFacesPerFrame = 6;
    i32x m_iCurrentFace = 5;
    GFShadowRecord m_oShadowRecord;

private:
    bool DebugMode() const;
    GFContext *m_pkContext = nullptr;
};

typedef NiPointer<GFPassDepthMap> GFPassDepthMapPtr;

// The colour write mask of red, green and blue (no alpha).
constexpr ui32x GF_COLOR_WRITE_RGB = 0x7;

// Row-major 4 x 4 helpers shared by the passes.
void GFMatrixIdentity(f32x _afOut[16]);
void GFMatrixMultiply(f32x _afOut[16], const f32x _afA[16], const f32x _afB[16]);
