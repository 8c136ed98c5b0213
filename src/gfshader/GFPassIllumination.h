// GFPassIllumination: draws the lit scene for a camera, with the first light's shadow map, per
// light with additive blending when asked, fading what stands between camera and player, and
// the POSTPROCESS geometry last over a copy of the scene.
#pragma once
#include "engine/main/NiAccumulators.h"
#include "gfshader/GFPass.h"

class GFPassIllumination;

// Collects the POSTPROCESS geometry and draws it back to front after the scene-map copy.
class GFTranslucentAccumulator : public NiBackToFrontAccumulator
{
public:
    bool CollectObject(NiGeometry *_pkGeometry) override;
    void EndAccumulation() override;
    GFPassIllumination *m_pkOwner = nullptr;
};
typedef NiPointer<GFTranslucentAccumulator> GFTranslucentAccumulatorPtr;

class GFPassIllumination : public GFPass
{
public:
    GFPassIllumination();
    ~GFPassIllumination() override;

    bool Init(GFContext *_pkContext) override;
    void PrepareFrame(GFContext *_pkContext) override;
    bool Render(NiCamera *_pkCamera, GFContext *_pkContext) override;
    void OnDestroy() override;
    bool CollectObject(NiGeometry *_pkGeometry) override;
    void EndAccumulation() override;

    bool PrepareOcclusionCamera(NiCamera *_pkCamera);
    bool IsOutsideOcclusion(NiCamera *_pkOcclusionCamera, NiGeometry *_pkGeometry);
    void SetShadowTextures(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry);
    bool DrawGeometry(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry);
    bool DrawPerLight(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry);

    // Where the occlusion texture is read, under the game's data folder.
    static const char *OcclusionTexturePath() { return "Shaders/Data/Textures/cameraocclusion.tga"; }

    NiTexturePtr m_spShadowMap;
    NiTexturePtr m_spOcclusionTexture;
    NiCameraPtr m_spOcclusionCamera;
    GFTranslucentAccumulatorPtr m_spTranslucentAccumulator;
    // False for a frame whose reference point nobody answered, or that lies within the near
    // plane: nothing is then between the camera and the player.
    bool m_bOcclusionValid = false;

private:
    GFContext *m_pkContext = nullptr;
};

typedef NiPointer<GFPassIllumination> GFPassIlluminationPtr;
