// The pass manager: the passes' owner and counter, and the renormalisation map walk.
#include "gfshader/GFPassManager.h"
#include "basic/Assert.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiRenderer.h"
#include "gfshader/GFPassDepthMap.h"
#include "gfshader/GFPassIllumination.h"
#include "gfshader/GFPassPost.h"
#include "gfshader/GFShaderBank.h"
#include <cstring>
#include <new>

// Creates the render passes and keeps a reference to each until the manager is deleted. A factory
// builds its pass and hands it to RegisterNewPass, which sets the scene, has AddPass initialise
// and store it, and counts it. The singleton is made on first use and loads the shader bank, so a
// renderer must exist by then.
GFPassManager *GFPassManager::ms_pkInstance = nullptr;
// Counts registrations and is never lowered, not even by DeleteInstance. A pass given straight to
// AddPass is not counted, so this can differ from the array size.
ui32x GFPassManager::ms_uiPassCount = 0;

namespace
{
NiTexturePtr &RenormalizationMap()
{
    // Built on first use, which avoids any dependence on static initialisation order. It keeps its
    // reference apart from the manager's lifetime.
    static NiTexturePtr s_sp;
    return s_sp;
}
} // namespace

GFPassManager *GFPassManager::GetInstance()
{
    // A failed allocation gives null instead of an exception; RegisterNewPass then still returns
    // the pass, without storing or initialising it.
    if (!ms_pkInstance)
        ms_pkInstance = new (std::nothrow) GFPassManager;
    return ms_pkInstance;
}

void GFPassManager::DeleteInstance()
{
    delete ms_pkInstance;
    ms_pkInstance = nullptr;
}

GFPassManager::GFPassManager()
{
    m_pkRenderer = NiRenderer::GetRenderer();
    ZV_ASSERT(m_pkRenderer, "le renderer doit exister");
    GFShaderBank::GetInstance()->Reload();
}

GFPassManager::~GFPassManager()
{
    GFShaderBank::DeleteInstance();
    // Releases only the manager's references; a pass also held by a caller lives on.
    m_aspPasses.clear();
}

void GFPassManager::AddPass(GFPass *_pkPass, GFContext *_pkContext)
{
    if (!_pkPass)
        return;
    _pkPass->Init(_pkContext);
    m_aspPasses.push_back(_pkPass);
}

GFPassPtr GFPassManager::RegisterNewPass(GFPass *_pkPass, GFContext *_pkContext, NiAVObject *_pkScene)
{
    // Taking a reference first keeps a newly made pass alive through the steps below.
    GFPassPtr spPass = _pkPass;
    if (!spPass)
        return spPass;
    // Set before AddPass so that Init already finds the scene.
    spPass->m_spScene = _pkScene;
    if (GFPassManager *pkManager = GetInstance())
        pkManager->AddPass(spPass, _pkContext);
    ms_uiPassCount++;
    return spPass;
}

NiPointer<GFPassDepthMap> GFPassManager::CreateDepthMapPass(GFContext *_pkContext, NiAVObject *_pkScene)
{
    NiPointer<GFPassDepthMap> sp = new GFPassDepthMap(_pkContext);
    RegisterNewPass(sp, _pkContext, _pkScene);
    return sp;
}

NiPointer<GFPassIllumination> GFPassManager::CreateIlluminationPass(GFContext *_pkContext, NiAVObject *_pkScene)
{
    NiPointer<GFPassIllumination> sp = new GFPassIllumination;
    RegisterNewPass(sp, _pkContext, _pkScene);
    return sp;
}

NiPointer<GFPassPost> GFPassManager::CreatePostPass(GFContext *_pkContext, NiAVObject *_pkScene)
{
    NiPointer<GFPassPost> sp = new GFPassPost;
    RegisterNewPass(sp, _pkContext, _pkScene);
    return sp;
}

void GFPassManager::SetRenormalizationMap(NiTexture *_pkTexture)
{
    RenormalizationMap() = _pkTexture;
}

NiTexture *GFPassManager::GetRenormalizationMap()
{
    return RenormalizationMap();
}

bool GFPassManager::AssignRenormalizationMap(NiAVObject *_pkObject)
{
    auto *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject);
    NiShader *pkShader = pkGeometry ? pkGeometry->GetShader() : nullptr;
    const char *pcName = pkShader ? pkShader->GetName() : nullptr;
    // The names must match exactly, including case. Other objects are left untouched.
    if (pcName && (std::strcmp(pcName, "HLSL_Dot3BumpMap") == 0 || std::strcmp(pcName, "Route_Intersection") == 0))
        GFSetShaderMap(pkGeometry, RenormalizationMap(), GFGetShadowMapSlot(), 1);
    return true;
}
