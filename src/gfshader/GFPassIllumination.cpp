// The illumination pass: frame flags and shadow constants, camera occlusion, one draw or one
// draw per light for each geometry, and the POSTPROCESS geometry over the scene-map copy.
#include "gfshader/GFPassIllumination.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DShader.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/particle/NiParticleSystem.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFPassDepthMap.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/GFShadowRecord.h"
#include <cmath>

namespace
{
// Draws the lit scene in two stages. Render places the occlusion camera, loads the frame's flags
// and shadow data into m_oPassContext, then culls the scene with this pass as the accumulator:
// CollectObject draws plain geometry at once and leaves alpha-sorted geometry queued for
// EndAccumulation. Geometry flagged POSTPROCESS goes to the translucent accumulator instead and is
// drawn in the second stage, after the back buffer has been copied to the scene map. The flags in
// m_oPassContext are shared by these steps, so DrawPerLight, which changes shadow and ambient
// between lights, puts both back for the next geometry.
void SetGlobal(const char *_pcName, ui32x _uiSize, const void *_pv)
{
    NiD3DShaderConstantMap::SetGlobalShaderConstant(_pcName, _uiSize, _pv);
}

// The local reference is gone when the caller gets the raw pointer, so the target has to be kept
// alive by GFRTManager. The post pass asks for its scene copy under the same name.
GFRenderTarget *SceneMap()
{
    GFRenderTargetPtr sp;
    GFRTManager::GetRT(sp, GFRenderTargetDesc(1.0f, "spSceneMap_32BIT", GFRT_eStandard, true, true));
    return sp;
}

// Sets a state straight on the device's render state, beside the shader's own state group. Without
// a renderer or render state it does nothing.
void SetDeviceState(D3DRENDERSTATETYPE _eState, ui32x _uiValue)
{
    NiDX9Renderer *pk = GFD3D::GetRenderer();
    if (pk && pk->GetRenderState())
        pk->GetRenderState()->SetRenderState(_eState, _uiValue);
}
} // namespace

bool GFTranslucentAccumulator::CollectObject(NiGeometry *_pkGeometry)
{
    return NiBackToFrontAccumulator::CollectObject(_pkGeometry);
}

void GFTranslucentAccumulator::EndAccumulation()
{
    // Without a camera nothing is drawn and the queue is not emptied either.
    if (!m_pkCamera)
        return;
    Sort();
    // The sorted array is read from its end, so three items are drawn as 2, 1, 0. Counting from
    // the size and indexing with ui - 1 keeps the unsigned counter from wrapping below zero, also
    // for an empty queue.
    for (ui32x ui = m_uiNumItems; ui > 0; ui--)
    {
        NiGeometry *pkItem = m_ppkItems[ui - 1];
        if (!pkItem)
            continue;
        GFGeometryContext *pkContext = nullptr;
        if (m_pkOwner)
            m_pkOwner->GetGeometryContext(pkItem, pkContext);
        SceneMap();
        pkItem->DrawImmediate(NiRenderer::GetRenderer());
    }
    m_kItems.RemoveAll();
    NiAccumulator::EndAccumulation();
}

GFPassIllumination::GFPassIllumination() = default;

GFPassIllumination::~GFPassIllumination()
{
    m_spTranslucentAccumulator = nullptr;
}

bool GFPassIllumination::Init(GFContext *_pkContext)
{
    GFPass::Init(_pkContext);
    m_pkContext = _pkContext;
    m_oPassContext.m_uiTechnique = GFTECHNIQUE_ILLUMINATION;
    m_oPassContext.m_sName = "GFPassIllumination";
    NiTexture::FormatPrefs kPrefs;
    kPrefs.m_ePixelLayout = NiTexture::FormatPrefs::PIX_DEFAULT;
    kPrefs.m_eMipMapped = NiTexture::FormatPrefs::MIP_DEFAULT;
    kPrefs.m_eAlphaFmt = NiTexture::FormatPrefs::ALPHA_DEFAULT;
    m_spOcclusionTexture = NiSourceTexture::Create(OcclusionTexturePath(), kPrefs);
    m_spTranslucentAccumulator = new GFTranslucentAccumulator;
    // A plain back pointer: the pass owns the accumulator, which uses m_pkOwner to reach
    // GetGeometryContext, so it must not be used once the pass is gone.
    m_spTranslucentAccumulator->m_pkOwner = this;
    m_spShadowMap = nullptr;
    return true;
}

void GFPassIllumination::OnDestroy()
{
    Log::m_fn_poSetLocation(153, "GFShader/GFPassIllumination")->m_fn_poPrint(" ---------------Destruction de Passillumination\n");
}

// Copies the context's switches into the pass flags, then, if shadows are on, publishes the first
// shadow record. Culling and drawing read these flags, so this has to run before BeginPass. A null
// context leaves the earlier flags as they were.
void GFPassIllumination::PrepareFrame(GFContext *_pkContext)
{
    if (!_pkContext)
        return;
    m_pkContext = _pkContext;
    GFPassContext &rk = m_oPassContext;
    rk.SetFlag(GFPASS_FPTEXTURE, _pkContext->m_bFPTexture != 0);
    rk.SetFlag(GFPASS_HWSHADOWMAP, _pkContext->m_bHardwareShadowMap != 0);
    rk.SetFlag(GFPASS_FPDEPTHTEXTURE, _pkContext->m_bFPDepthMap != 0);
    rk.SetFlag(GFPASS_DIFFUSE, _pkContext->m_bDiffuse != 0);
    rk.SetFlag(GFPASS_AMBIENT, _pkContext->m_bAmbient != 0);
    rk.SetFlag(GFPASS_SPECULAR, _pkContext->m_bSpecular != 0);
    for (ui32x ui : {GFPASS_LIGHTING, GFPASS_RDILLUMINATION, GFPASS_RDFFP, GFPASS_RDALPHABLENDED})
        rk.SetFlag(ui, true);
    rk.SetFlag(GFPASS_SHADOW_MAPPING, _pkContext->m_bShadows != 0);
    rk.m_iPackDepackMethod = _pkContext->m_iFPEncodingMethod;
    rk.m_iPCFSamples = _pkContext->m_iShadowPCFSample;
    rk.m_bOcclusionCamera = _pkContext->m_bOcclusionCamera;
    rk.SetFlag(GFPASS_OCCLUSIONCAMERA, _pkContext->m_bOcclusionCamera != 0);
    rk.m_sPSProfile = _pkContext->m_oPSProfile;
    rk.m_sVSProfile = _pkContext->m_oVSProfile;
    // This is the context's wish only; when a shadow record exists, the type of its light
    // overrides it below.
    rk.SetFlag(GFPASS_OMNISHADOW, _pkContext->m_bCubeMapShadow != 0);
    rk.SetFlag(GFPASS_XLIGHTSPASS, _pkContext->m_bOnePassPerLight != 0);
    rk.SetFlag(GFPASS_FOURLIGHTSPERPASS, _pkContext->m_bFourLightsPerPass != 0);
    rk.m_sName = "GFPassIllumination";
    if (!rk.GetFlag(GFPASS_SHADOW_MAPPING))
        return;
    GFShadowRecordArray kRecords;
    // The listeners of the signal fill the array. Only the front record is used by this pass,
    // whatever the number returned.
    GFSignal_RetrieveShadows()->Fire1(&kRecords);
    if (kRecords.empty())
        return;
    const GFShadowRecord &rkFirst = kRecords.front();
    const bool bPoint = NiIsKindOf<NiPointLight>(rkFirst.m_spLight.operator NiDynamicEffect *());
    // Technique, omni flag, both matrices and the depth map all come from the same record, so that
    // the shader looks up the map with the matrices that belong to it. A point light selects the
    // cube variant through bPoint, anything else the illumination technique.
    rk.m_uiTechnique = bPoint ? GFTECHNIQUE_POINTLIGHT : GFTECHNIQUE_ILLUMINATION;
    rk.SetFlag(GFPASS_OMNISHADOW, bPoint);
    SetGlobal("LightMatrix", 64, rkFirst.GetLightMatrix());
    SetGlobal("LightTextureMatrix", 64, rkFirst.GetLightTextureMatrix());
    GFRenderTarget *pkTarget = GFRTManager::GetDepthMapRT(_pkContext->m_bHardwareShadowMap != 0, _pkContext->m_bFPDepthMap != 0, bPoint,
                                                          _pkContext->m_iDepthMapSize, "DepthMap_0");
    m_spShadowMap = pkTarget ? pkTarget->GetTexture() : nullptr;
    GFD3D::AddDebugTexture(1, 0, m_spShadowMap);
}

// Builds a copy of the view camera whose far plane stops 2 units short of the reference point, so
// that what lies inside its frustum stands in front of that point. It also publishes the camera
// constants, even when the volume turns out not to be valid.
bool GFPassIllumination::PrepareOcclusionCamera(NiCamera *_pkCamera)
{
    if (!_pkCamera)
        return false;
    NiPoint3 kR;
    const bool bAnswered = GFQueryReferencePoint(kR);
    const NiPoint3 kC = _pkCamera->GetWorldTranslate(), kD = _pkCamera->GetWorldDirection();
    const NiPoint3 kV = kC - kR;
    // With the camera 10 units away the far distance is 8 and the volume runs from 1 to 8. At 3
    // units it is 1, which fails the test against the near plane below.
    const f32x fFar = kV.Length() - 2.0f;
    const f32x afV[4] = {kV.x, kV.y, kV.z, fFar};
    const f32x afC[3] = {kC.x, kC.y, kC.z}, afD[3] = {kD.x, kD.y, kD.z};
    SetGlobal("CameraPlayerVecDistance", sizeof(afV), afV);
    SetGlobal("CameraPos", sizeof(afC), afC);
    SetGlobal("CameraDir", sizeof(afD), afD);
    if (!m_spOcclusionCamera)
        m_spOcclusionCamera = new NiCamera;
    // No player, or one within the near plane: the occlusion volume would be empty or inverted.
    m_bOcclusionValid = bAnswered && std::isfinite(fFar) && fFar > 1.0f;
    NiFrustum kFrustum = _pkCamera->GetViewVolume();
    kFrustum.m_fNear = 1.0f;
    // The far value of 2 keeps the frustum well formed in the invalid case; CollectObject then
    // ignores the camera because m_bOcclusionValid is false.
    kFrustum.m_fFar = m_bOcclusionValid ? fFar : 2.0f;
    m_spOcclusionCamera->SetViewVolume(kFrustum);
    m_spOcclusionCamera->SetRotate(_pkCamera->GetWorldRotate());
    m_spOcclusionCamera->SetTranslate(kC);
    m_spOcclusionCamera->Update(0.0f);
    return true;
}

// Sphere against frustum test. A sphere that merely touches or straddles the volume counts as
// inside, and a null camera or geometry counts as outside. The result depends on the camera's
// active plane mask, which the caller must reset first.
bool GFPassIllumination::IsOutsideOcclusion(NiCamera *_pkOcclusionCamera, NiGeometry *_pkGeometry)
{
    if (!_pkOcclusionCamera || !_pkGeometry)
        return true;
    const NiBound &rkBound = _pkGeometry->GetWorldBound();
    ui32x uiMask = _pkOcclusionCamera->GetActivePlaneMask();
    for (ui32x ui = 0; ui < NiCamera::MAX_PLANES; ui++)
    {
        if (!(uiMask & (1u << ui)))
            continue;
        // The camera's planes face inwards: a sphere wholly on the negative side is outside.
        const f32x fDistance = _pkOcclusionCamera->GetWorldPlane(ui).Distance(rkBound.GetCenter());
        // For a radius of 3, a distance of -3 or less puts the sphere outside and ends the test.
        // At 3 or more it is wholly within this plane and the plane's bit is dropped; at -1 it
        // straddles and the bit stays.
        if (fDistance <= -rkBound.GetRadius())
            return true;
        if (fDistance >= rkBound.GetRadius())
            uiMask &= ~(1u << ui);
    }
    _pkOcclusionCamera->SetActivePlaneMask(uiMask);
    return false;
}

// True means the geometry has been drawn, queued or deliberately dropped here; false hands it back
// to the caller undrawn. The order of the tests matters: the occlusion fade comes first because it
// changes the alpha state, and the special flags come before the sorting.
bool GFPassIllumination::CollectObject(NiGeometry *_pkGeometry)
{
    if (!_pkGeometry)
        return true;
    GFGeometryContext *pkContext = nullptr;
    GetGeometryContext(_pkGeometry, pkContext);
    if (!pkContext)
        return false;
    if (m_oPassContext.m_bOcclusionCamera && _pkGeometry->GetShader())
    {
        bool bInside = false;
        if (m_spOcclusionCamera && m_bOcclusionValid)
        {
            // IsOutsideOcclusion stores a narrowed mask in the camera. Without this reset, planes
            // ruled out for the previous geometry would be skipped for this one.
            m_spOcclusionCamera->SetActivePlaneMask(NiCamera::ALL_PLANES);
            bInside = !IsOutsideOcclusion(m_spOcclusionCamera, _pkGeometry);
        }
        const bool bWas = pkContext->GetFlag(GFGEOM_BETWEENCAMERAPLAYER);
        if (bInside)
        {
            // m_bBuilt is cleared only when the geometry enters or leaves the volume, so one that
            // stays on the same side keeps its built state from frame to frame.
            if (!bWas)
                pkContext->m_bBuilt = 0;
            pkContext->SetFlag(GFGEOM_BETWEENCAMERAPLAYER, true);
            // Blending is switched on before RegisterAlphaSorted is asked below, so a faded wall
            // is judged by its blended state and not by its usual opaque one.
            GFSetAlphaBlending(_pkGeometry, true, 6, 7);
            GFSetAlphaTest(_pkGeometry, false, 4, 128);
        }
        else
        {
            if (bWas)
                pkContext->m_bBuilt = 0;
            pkContext->SetFlag(GFGEOM_BETWEENCAMERAPLAYER, false);
        }
    }
    if (pkContext->GetFlag(GFGEOM_POSTEFFECTPERTURBATOR))
        return true;
    if (pkContext->GetFlag(GFGEOM_POSTPROCESS))
    {
        // Particle systems with this flag are not queued, yet true is still returned, so this pass
        // does not draw them at all.
        if (!NiIsKindOf<NiParticleSystem>(_pkGeometry))
            m_spTranslucentAccumulator->CollectObject(_pkGeometry);
        return true;
    }
    if (pkContext->GetFlag(GFGEOM_NO_SORTING))
        return false;
    if (RegisterAlphaSorted(_pkGeometry))
        return true;
    if (pkContext->GetFlag(GFGEOM_FFP))
        return false;
    DrawGeometry(pkContext, _pkGeometry);
    return true;
}

void GFPassIllumination::EndAccumulation()
{
    if (!m_pkCamera)
        return;
    Sort();
    NiRenderer *pkRenderer = m_pkCamera->GetRenderer() ? m_pkCamera->GetRenderer() : NiRenderer::GetRenderer();
    for (ui32x ui = m_uiNumItems; ui > 0; ui--)
    {
        NiGeometry *pkItem = m_ppkItems[ui - 1];
        if (!pkItem)
            continue;
        if (pkItem->GetShader())
        {
            // The context stored on the geometry as extra data is preferred; GetGeometryContext is
            // the fallback when there is none. Items without a shader need no context and are
            // drawn directly.
            auto *pkExtra = NiDynamicCast<GFGeomContextExtraData>(pkItem->GetExtraData("GFGeometryContext"));
            GFGeometryContext *pkContext = pkExtra ? &pkExtra->m_kContext : nullptr;
            if (!pkContext)
                GetGeometryContext(pkItem, pkContext);
            DrawGeometry(pkContext, pkItem);
        }
        else
            pkItem->DrawImmediate(pkRenderer);
    }
    m_kItems.RemoveAll();
    NiAccumulator::EndAccumulation();
}

void GFPassIllumination::SetShadowTextures(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry)
{
    if (!_pkContext)
        return;
    // A geometry outside the volume gets a null map on purpose: it takes away the occlusion
    // texture that may be left from a frame in which it was inside.
    if (m_oPassContext.m_bOcclusionCamera)
        GFSetShaderMap(_pkGeometry, _pkContext->GetFlag(GFGEOM_BETWEENCAMERAPLAYER) ? m_spOcclusionTexture.operator NiTexture *() : nullptr,
                       GFGetShadowMapSlot2(), 1);
    if (m_oPassContext.GetFlag(GFPASS_SHADOW_MAPPING) && m_spShadowMap)
        GFSetShaderMap(_pkGeometry, m_spShadowMap, GFGetShadowMapSlot(), 0);
}

bool GFPassIllumination::DrawGeometry(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry)
{
    SetShadowTextures(_pkContext, _pkGeometry);
    NiRenderer *pkRenderer = NiRenderer::GetRenderer();
    const GFPassContext &rk = m_oPassContext;
    // Fails only when ambient is on and both diffuse and specular are off. Ambient light does not
    // depend on the individual lights, so one draw is then enough even if one pass per light was
    // asked for.
    if (rk.GetFlag(GFPASS_DIFFUSE) || rk.GetFlag(GFPASS_SPECULAR) || !rk.GetFlag(GFPASS_AMBIENT))
    {
        if (rk.GetFlag(GFPASS_XLIGHTSPASS))
        {
            // False from DrawPerLight means it has drawn nothing, so the geometry gets its single
            // draw here. True means it has been drawn, and a second draw would add to it.
            if (!DrawPerLight(_pkContext, _pkGeometry))
                _pkGeometry->DrawImmediate(pkRenderer);
        }
        else
        {
            ApplyShader(_pkContext, _pkGeometry);
            _pkGeometry->DrawImmediate(pkRenderer);
        }
    }
    else
    {
        ApplyShader(_pkContext, _pkGeometry);
        _pkGeometry->DrawImmediate(pkRenderer);
    }
    return true;
}

// Adds up the lights in the frame buffer: the first is drawn with the geometry's normal blending,
// each later one is added on top. For an opaque geometry with three lights, draw one replaces the
// pixels and carries ambient and shadow, and draws two and three blend ONE with ONE.
bool GFPassIllumination::DrawPerLight(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry)
{
    if (!_pkGeometry->GetShader())
        return false;
    NiDynamicEffectState *pkEffects = _pkGeometry->GetEffectState();
    if (!pkEffects)
    {
        GFSetAmbientOnly(NiColor(0.2f, 0.2f, 0.2f));
        return false;
    }
    NiRenderer *pkRenderer = NiRenderer::GetRenderer();
    const NiTPointerList<NiDynamicEffect *> &rkLights = pkEffects->GetLightList();
    if (rkLights.IsEmpty())
    {
        // No light at all still needs one draw, or the geometry would vanish; true stops
        // DrawGeometry from drawing it again.
        _pkGeometry->DrawImmediate(pkRenderer);
        return true;
    }
    const bool bAlpha = GFIsAlphaBlended(_pkGeometry);
    // The shader is looked up on each call, not once, so the states go to whichever shader the
    // geometry carries after ApplyShader. With another kind of shader the result is null and the
    // state changes are skipped.
    auto StatesOf = [&]() -> NiD3DRenderStateGroup * {
        auto *pkShader = dynamic_cast<NiD3DShader *>(_pkGeometry->GetShader());
        return pkShader ? pkShader->GetRenderStateGroup() : nullptr;
    };
    if (NiD3DRenderStateGroup *pkStates = StatesOf())
    {
        pkStates->SetRenderState(D3DRS_ALPHABLENDENABLE, bAlpha ? 1 : 0, false);
        if (bAlpha)
        {
            pkStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, false);
            pkStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, false);
        }
    }
    GFPassContext &rk = m_oPassContext;
    const bool bShadow = rk.GetFlag(GFPASS_SHADOW_MAPPING), bAmbient = rk.GetFlag(GFPASS_AMBIENT);
    for (NiTListIterator kPos = rkLights.GetHeadPos(); kPos; kPos = rkLights.GetNextPos(kPos))
    {
        NiDynamicEffect *pkLight = rkLights.Get(kPos);
        // Both type flags are cleared for each light so that the previous one's type does not
        // carry over. A light that is neither point nor directional is drawn with both off and the
        // technique last set.
        rk.SetFlag(GFPASS_OMNILIGHT, false);
        rk.SetFlag(GFPASS_DIRECTLIGHT, false);
        if (pkLight)
            GFD3D::DrawCircleZ(pkLight->GetWorldTranslate(), 5.0f, NiColorA(1, 1, 1, 1));
        if (auto *pkPoint = NiDynamicCast<NiPointLight>(pkLight))
        {
            rk.m_uiTechnique = GFTECHNIQUE_POINTLIGHT;
            rk.SetFlag(GFPASS_OMNILIGHT, true);
            GFSetPointLightConstants(pkPoint);
        }
        else if (auto *pkDirectional = NiDynamicCast<NiDirectionalLight>(pkLight))
        {
            rk.m_uiTechnique = GFTECHNIQUE_ILLUMINATION;
            rk.SetFlag(GFPASS_DIRECTLIGHT, true);
            GFSetDirectionalLightConstants(pkDirectional);
        }
        ApplyShader(_pkContext, _pkGeometry);
        _pkGeometry->DrawImmediate(pkRenderer);
        // The additive draws that follow write only red, green and blue, which leaves the
        // destination alpha alone.
        SetDeviceState(D3DRS_COLORWRITEENABLE, GF_COLOR_WRITE_RGB);
        if (NiD3DRenderStateGroup *pkStates = StatesOf())
        {
            pkStates->SetRenderState(D3DRS_ALPHABLENDENABLE, 1, false);
            // The destination factor ONE keeps what the earlier lights wrote. A translucent
            // geometry still scales each added light by its source alpha, an opaque one adds it in
            // full.
            pkStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE, false);
            pkStates->SetRenderState(D3DRS_SRCBLEND, bAlpha ? D3DBLEND_SRCALPHA : D3DBLEND_ONE, false);
        }
        // Ambient and the shadow map belong to the first light only; left on, ambient would be
        // added once per light.
        rk.SetFlag(GFPASS_SHADOW_MAPPING, false);
        rk.SetFlag(GFPASS_AMBIENT, false);
    }
    // The saved values are restored after the loop because the next geometry reads the same pass
    // context.
    rk.SetFlag(GFPASS_SHADOW_MAPPING, bShadow);
    rk.SetFlag(GFPASS_AMBIENT, bAmbient);
    if (!bAlpha)
        if (NiD3DRenderStateGroup *pkStates = StatesOf())
            pkStates->SetRenderState(D3DRS_ALPHABLENDENABLE, 0, false);
    return true;
}

// PrepareOcclusionCamera and PrepareFrame must come before CullScene, since CollectObject draws
// while the scene is being culled. Without a renderer or camera nothing is drawn, but the result
// is still true.
bool GFPassIllumination::Render(NiCamera *_pkCamera, GFContext *_pkContext)
{
    PrepareOcclusionCamera(_pkCamera);
    PrepareFrame(_pkContext);
    if (_pkContext)
    {
        m_oPassContext.SetFlag(GFPASS_AMBIENT, _pkContext->m_bAmbient != 0);
        m_oPassContext.SetFlag(GFPASS_DIFFUSE, _pkContext->m_bDiffuse != 0);
        m_oPassContext.SetFlag(GFPASS_SPECULAR, _pkContext->m_bSpecular != 0);
        m_oPassContext.SetFlag(GFPASS_SHADOW_MAPPING, _pkContext->m_bShadows != 0);
    }
    NiDX9Renderer *pkRenderer = GFD3D::GetRenderer();
    if (!pkRenderer || !_pkCamera)
        return true;
    pkRenderer->SetRenderTargetGroup(nullptr);
    BeginPass(_pkCamera, pkRenderer, this);
    CullScene(_pkCamera);
    EndPass(pkRenderer);
    // Copied between the two stages, so the scene map holds the lit scene without the POSTPROCESS
    // geometry that is drawn over it next.
    if (GFRenderTarget *pkScene = SceneMap())
        pkScene->CopyBackBuffer();
    const ui32x uiClear = m_uiClearFlags;
    // The second stage draws over the finished scene, so it must start without a clear. The saved
    // flags are put back for the next frame.
    m_uiClearFlags = 0;
    BeginPass(_pkCamera, pkRenderer, m_spTranslucentAccumulator);
    EndPass(pkRenderer);
    m_uiClearFlags = uiClear;
    return true;
}
