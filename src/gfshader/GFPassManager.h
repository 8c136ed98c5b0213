// GFPassManager: owner of the framework's render passes for the life of the rendering process;
// it creates the shader bank, counts the passes made, and binds the renormalisation cube map
// to the bump-mapped road shaders.
#pragma once
#include "engine/main/NiTArray.h"
#include "gfshader/GFPass.h"
#include <vector>

class GFPassDepthMap;
class GFPassIllumination;
class GFPassPost;
class NiRenderer;
class NiTexture;

class GFPassManager
{
public:
    // Created on first use.
    static GFPassManager *GetInstance();
    // Deletes the manager and the shader bank with it.
    static void DeleteInstance();
    static bool HasInstance() { return ms_pkInstance != nullptr; }

    // Init with the context, then kept (one reference) in creation order.
    void AddPass(GFPass *_pkPass, GFContext *_pkContext);
    // The pass kinds' factories share these steps: scene, AddPass, the pass count.
    static GFPassPtr RegisterNewPass(GFPass *_pkPass, GFContext *_pkContext, NiAVObject *_pkScene);
    static NiPointer<GFPassDepthMap> CreateDepthMapPass(GFContext *_pkContext, NiAVObject *_pkScene);
    static NiPointer<GFPassIllumination> CreateIlluminationPass(GFContext *_pkContext, NiAVObject *_pkScene);
    static NiPointer<GFPassPost> CreatePostPass(GFContext *_pkContext, NiAVObject *_pkScene);

    // Shader-map slot 2 of geometry drawn by "HLSL_Dot3BumpMap" or "Route_Intersection" gets the
    // scene's renormalisation cube map (map id 1). Always true, so a scene walk goes on.
    static bool AssignRenormalizationMap(NiAVObject *_pkObject);
    // The cube map the shader scene loaded.
    static void SetRenormalizationMap(NiTexture *_pkTexture);
    static NiTexture *GetRenormalizationMap();

    static ui32x GetPassCount() { return ms_uiPassCount; }
    ui32x GetPassArraySize() const { return ui32x(m_aspPasses.size()); }
    GFPass *GetPassAt(ui32x _ui) const { return _ui < m_aspPasses.size() ? m_aspPasses[_ui] : nullptr; }
    NiRenderer *GetRenderer() const { return m_pkRenderer; }

private:
    GFPassManager();
    ~GFPassManager();
    GFPassManager(const GFPassManager &) = delete;
    GFPassManager &operator=(const GFPassManager &) = delete;

    NiRenderer *m_pkRenderer = nullptr;
    std::vector<GFPassPtr> m_aspPasses;

    static GFPassManager *ms_pkInstance;
    static ui32x ms_uiPassCount;
};
