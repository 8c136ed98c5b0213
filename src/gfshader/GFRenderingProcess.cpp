// The rendering process: pass creation at Init, the per-frame constants, the fixed order of the
// shadow maps, the lit scene and the post chain, the fixed-function fallback, and the frame's
// shadow records.
#include "gfshader/GFRenderingProcess.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFPassManager.h"
#include "gfshader/GFRenderTarget.h"

namespace
{
// Drives one frame of the 3D view. Init creates the passes the context asks for, and Render then
// runs shadow maps, lit scene and post chain in that order, or the engine's own path when the
// shader renderer is off. Lights are queued as shadow records before Render, which empties the
// list on each of its return paths. A post pass that fails is dropped, and frames go on without it
// until Shutdown and a new Init.
const char *const g_pcModule = "GFShader/GFRenderingProcess";
} // namespace

GFRetrieveShadowsSignal *GFSignal_RetrieveShadows()
{
    static GFRetrieveShadowsSignal s_o;
    return &s_o;
}

GFGetReferencePointSignal *GFSignal_GetReferencePoint()
{
    static GFGetReferencePointSignal s_o;
    return &s_o;
}

// The point is written in either case: the answer of a connected slot, or the origin with a false
// result when none answers.
bool GFQueryReferencePoint(NiPoint3 &_rkPoint)
{
    f32x af[3] = {0.0f, 0.0f, 0.0f};
    const bool bAnswered = GFSignal_GetReferencePoint()->Fire1(af) != 0;
    _rkPoint = bAnswered ? NiPoint3(af[0], af[1], af[2]) : NiPoint3(0.0f, 0.0f, 0.0f);
    return bAnswered;
}

GFRenderingProcess::GFRenderingProcess()
{
    m_oSlotRetrieveShadows.Bind1(this, &GFRenderingProcess::RetrieveShadows, "RetrieveShadows");
    GFSignal_RetrieveShadows()->Connect(&m_oSlotRetrieveShadows, true);
}

GFRenderingProcess::~GFRenderingProcess()
{
    // Deletes the pass and target managers while this object still holds its own passes, which are
    // released below.
    Shutdown();
    // The signal is a function static that can outlive this object, so the slot bound to it has to
    // be cut off here.
    m_oSlotRetrieveShadows.DisconnectAll();
    m_kShadowRecords.clear();
    m_spPassDepthMap = nullptr;
    m_spPassIllumination = nullptr;
    m_spPassPost = nullptr;
    m_spAccumulator = nullptr;
    m_spScene = nullptr;
    m_spRenderer = nullptr;
}

// Copies the list as it stands. It is filled only between AddShadowRecord and the end of the next
// Render, so a later query finds it empty.
i32x GFRenderingProcess::RetrieveShadows(GFShadowRecordArray *_pkOut)
{
    if (_pkOut)
        *_pkOut = m_kShadowRecords;
    return 0;
}

void GFRenderingProcess::AddShadowRecord(const GFShadowRecord &_rkRecord)
{
    m_kShadowRecords.push_back(_rkRecord);
}

// Gives null until some call has passed true; from then on the same object is returned whatever
// the argument.
GFD3D::TweakParam *GFRenderingProcess::GetActiveFaceTweak(bool _bCreate)
{
    static std::unique_ptr<GFD3D::TweakParam> s_sp;
    if (!s_sp && _bCreate)
        s_sp = std::make_unique<GFD3D::TweakParam>(0, 0, 6, 1, "kActiveFace", 55);
    return s_sp.get();
}

void GFRenderingProcess::Init(NiAVObject *_pkScene, GFContext *_pkContext)
{
    if (m_bInitialized)
        return;
    m_bInitialized = 1;
    // Shutdown leaves the passes in place, so an Init after it drops the old ones here before
    // making new ones.
    m_spPassDepthMap = nullptr;
    m_spPassIllumination = nullptr;
    m_spPassPost = nullptr;
    m_spAccumulator = nullptr;
    m_spScene = nullptr;
    m_spRenderer = nullptr;
    // The float targets read "DefaultDepthFPFormat" from the current context when they are made.
    m_spRenderer = NiRenderer::GetRenderer();
    m_spScene = _pkScene;
    m_spAccumulator = new NiAlphaAccumulator;
    // Without a context there are no passes, yet the object counts as initialized: another Init
    // does nothing until Shutdown.
    if (!_pkContext)
        return;
    if (_pkContext->m_bShadows)
        m_spPassDepthMap = GFPassManager::CreateDepthMapPass(_pkContext, _pkScene);
    m_spPassIllumination = GFPassManager::CreateIlluminationPass(_pkContext, _pkScene);
    // What the device can do is kept apart from what the context wants; the pass is made only when
    // both agree.
    m_bPostProcessingAllowed = GFD3D::m_bNonPow2Textures && _pkContext->m_oPSProfile != "ps_0_0" && !GFD3D::m_bRadeon_14;
    Log::m_fn_poSetLocation(__LINE__, g_pcModule)->m_fn_poPrintLine("AllowPostProcessing %d", m_bPostProcessingAllowed ? 1 : 0);
    if (_pkContext->m_bPostProcessing && m_bPostProcessingAllowed)
        m_spPassPost = GFPassManager::CreatePostPass(_pkContext, _pkScene);
}

void GFRenderingProcess::Shutdown()
{
    GFPassManager::DeleteInstance();
    GFRTManager::DeleteInstance();
    m_bInitialized = 0;
}

void GFRenderingProcess::SetShaderConstants(GFContext *_pkContext)
{
    if (!m_spPassDepthMap || !_pkContext)
        return;
    NiD3DShaderConstantMap::SetGlobalShaderConstant("gShadowBias", 4, &m_spPassDepthMap->m_fShadowBias);
    // The size of one shadow map texel, for instance 1/1024 for a 1024 map. A size of zero gives 0
    // instead of a division by zero.
    m_afExtraParams[0] = _pkContext->m_iDepthMapSize ? 1.0f / f32x(_pkContext->m_iDepthMapSize) : 0.0f;
    m_afExtraParams[1] = m_spPassDepthMap->m_fDepthScale;
    // The 16 bytes are the whole array of four floats; the last two keep whatever the public
    // member holds.
    NiD3DShaderConstantMap::SetGlobalShaderConstant("ExtraParams0", 16, m_afExtraParams);
}

bool GFRenderingProcess::Render(NiCamera *_pkCamera, GFContext *_pkContext)
{
    SetShaderConstants(_pkContext);
    if (!_pkContext)
    {
        m_kShadowRecords.clear();
        return true;
    }
    if (!_pkContext->m_bShaderRenderer)
    {
        RenderFixedFunction(_pkCamera);
        return EndFrame(_pkCamera, _pkContext);
    }
    if (m_spPassDepthMap && _pkContext->m_bShadows)
    {
        // Read every frame, so a change of the tweak takes effect with the next set of shadow
        // maps.
        m_spPassDepthMap->m_iActiveFace = GetActiveFaceTweak(true)->m_iValue;
        for (GFShadowRecord &rkRecord : m_kShadowRecords)
            m_spPassDepthMap->RenderShadowMap(rkRecord, _pkContext);
        if (_pkContext->m_bDebugActive)
        {
            // The records go even when the frame ends early, else they would pile up.
            m_kShadowRecords.clear();
            return true;
        }
    }
    // The back buffer is current before the scene map is asked for: the map takes its size
    // from the current target, which the shadow maps have just left at their own size.
    if (NiDX9Renderer *pkD3D = GFD3D::GetRenderer())
        pkD3D->SetRenderTargetGroup(nullptr);
    if (m_spPassPost)
    {
        GFRenderTargetPtr spScene;
        // Asking here creates the map again if a device reset has dropped it, and shows before
        // drawing whether the post chain can run.
        GFRTManager::GetRT(spScene, GFRenderTargetDesc(1.0f, "spSceneMap_32BIT", GFRT_eStandard, !GFD3D::m_bNonPow2Textures, false));
        if (!spScene || !spScene->GetTexture())
        {
            Log::m_fn_poSetLocation(__LINE__, g_pcModule)
                ->m_fn_poPrintLine("Probl\xE8me dans spSceneMap_32BIT->GetTexture(), fin du post process");
            // Only the post chain is given up; the scene is still drawn and the frame can still
            // return true.
            m_spPassPost = nullptr;
        }
    }
    // Set again after the request, so the illumination pass starts on the back buffer.
    if (NiDX9Renderer *pkD3D = GFD3D::GetRenderer())
        pkD3D->SetRenderTargetGroup(nullptr);
    if (!_pkContext->m_bDebugActive && m_spPassIllumination)
        m_spPassIllumination->Render(_pkCamera, _pkContext);
    return EndFrame(_pkCamera, _pkContext);
}

// The renderer is set only by Init, which also makes the accumulator, so the test for a null
// renderer covers both.
void GFRenderingProcess::RenderFixedFunction(NiCamera *_pkCamera)
{
    NiRenderer *pkRenderer = m_spRenderer;
    if (!pkRenderer || !_pkCamera)
        return;
    pkRenderer->BeginFrame();
    m_spAccumulator->BeginAccumulation(_pkCamera);
    pkRenderer->SetSorter(m_spAccumulator);
    if (m_uiClearFlags)
        pkRenderer->ClearBuffer(&_pkCamera->GetPortRect(), m_uiClearFlags);
    pkRenderer->SetCameraData(_pkCamera->GetWorldTranslate(), _pkCamera->GetWorldDirection(), _pkCamera->GetWorldUpVector(),
                              _pkCamera->GetWorldRightVector(), _pkCamera->GetViewVolume(), _pkCamera->GetPortRect());
    if (m_spScene)
        m_spScene->Cull(_pkCamera);
    // The accumulator draws the sorted transparent objects here, so this must come after culling
    // and before EndFrame.
    m_spAccumulator->EndAccumulation();
    pkRenderer->SetSorter(nullptr);
    pkRenderer->EndFrame();
}

bool GFRenderingProcess::EndFrame(NiCamera *_pkCamera, GFContext *_pkContext)
{
    bool bResult = true;
    NiDX9Renderer *pkD3D = GFD3D::GetRenderer();
    if (m_spPassPost)
    {
        // The background colour is saved around the post pass, so a change made there does not
        // reach the next frame's clear.
        NiColorA kBackground;
        if (pkD3D)
            pkD3D->GetBackgroundColor(kBackground);
        bResult = m_spPassPost->Render(_pkCamera, _pkContext);
        if (pkD3D)
            pkD3D->SetBackgroundColor(kBackground);
        if (!bResult)
        {
            Log::m_fn_poSetLocation(__LINE__, g_pcModule)->m_fn_poPrintLine("Probl\xE8me dans m_spPassPost, fin du post process");
            // The failing frame returns false; later ones skip the post pass and return true.
            m_spPassPost = nullptr;
        }
    }
    if (_pkContext && _pkContext->m_bShowRenderTarget)
        GFD3D::DrawDebugTextures(_pkCamera);
    if (pkD3D)
        pkD3D->SetRenderTargetGroup(nullptr);
    m_kShadowRecords.clear();
    return bResult;
}
