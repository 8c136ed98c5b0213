// The depth-map pass: the cube and directional shadow maps, the fit of the directional light's
// orthographic camera to the ground the view camera sees, and the caster selection.
#include "gfshader/GFPassDepthMap.h"
#include "basic/Log.h"
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "gfshader/GFContext.h"
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Renders the shadow depth map for one shadow record. RenderShadowMap copies the context's
// settings into the pass context, fetches the target and branches on the light type: the cube path
// turns the pass's own camera to a few faces per call, the directional path fits that camera to
// the visible ground and publishes the resulting matrices. Both draw through the base pass
// sequence, during which CollectObject picks the casters and EndAccumulation draws those that were
// queued. Init has to run first, because it creates the camera both paths need.
const char *const g_apcDepthMapNames[4] = {"DepthMap_0", "DepthMap_1", "DepthMap_2", "DepthMap_3"};

// Rows as stored; the camera looks along the first column, up the second.
const f32x g_aafCubeFaces[6][9] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},   {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, -1, 1, 0, 0, 0, -1, 0},
    {0, 0, -1, -1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0},  {0, 0, 1, 0, 1, 0, -1, 0, 0},
};

void SetGlobal(const char *_pcName, ui32x _uiSize, const void *_pv)
{
    NiD3DShaderConstantMap::SetGlobalShaderConstant(_pcName, _uiSize, _pv);
}

void SetRenderState(NiRenderer *_pkRenderer, D3DRENDERSTATETYPE _eState, ui32x _uiValue)
{
    auto *pkD3D = NiDynamicCast<NiDX9Renderer>(_pkRenderer);
    if (pkD3D && pkD3D->GetRenderState())
        pkD3D->GetRenderState()->SetRenderState(_eState, _uiValue);
}

void UseDefaultTarget(NiRenderer *_pkRenderer)
{
    if (auto *pkD3D = NiDynamicCast<NiDX9Renderer>(_pkRenderer))
        pkD3D->SetRenderTargetGroup(nullptr);
}

// One Newton step after the classic bit-level guess.
f32x FastInverseSqrt(f32x _f)
{
    ui32x ui;
    std::memcpy(&ui, &_f, 4);
    // Halves and negates the exponent for a rough guess, which the Newton step refines: for 4 the
    // guess is about 0.483 and the result about 0.499. The input must be positive.
    ui = 0x5f3759dfu - (ui >> 1);
    f32x fY;
    std::memcpy(&fY, &ui, 4);
    return fY * (1.5f - 0.5f * _f * fY * fY);
}
} // namespace

const char *GFGetDepthMapName(ui32x _uiIndex)
{
    return _uiIndex < 4 ? g_apcDepthMapNames[_uiIndex] : nullptr;
}

void GFMatrixIdentity(f32x _afOut[16])
{
    for (ui32x ui = 0; ui < 16; ui++)
        _afOut[ui] = (ui % 5 == 0) ? 1.0f : 0.0f;
}

void GFMatrixMultiply(f32x _afOut[16], const f32x _afA[16], const f32x _afB[16])
{
    // Summed in a local array so that the output may be one of the inputs.
    f32x af[16];
    for (ui32x r = 0; r < 4; r++)
        for (ui32x c = 0; c < 4; c++)
        {
            f32x f = 0.0f;
            for (ui32x k = 0; k < 4; k++)
                f += _afA[r * 4 + k] * _afB[k * 4 + c];
            af[r * 4 + c] = f;
        }
    std::memcpy(_afOut, af, sizeof(af));
}

GFPassDepthMap::GFPassDepthMap(GFContext *_pkContext) : m_pkContext(_pkContext)
{
    m_spCamera = nullptr;
    if (_pkContext)
        m_fShadowBias = _pkContext->m_bCubeMapShadow ? _pkContext->m_fCubeShadowBias : _pkContext->m_fDirectionalShadowBias;
}

GFPassDepthMap::~GFPassDepthMap() = default;

bool GFPassDepthMap::Init(GFContext *_pkContext)
{
    GFPass::Init(_pkContext);
    m_pkContext = _pkContext;
    m_oPassContext.m_sName = "GFPassDepthMap";
    m_oPassContext.m_uiTechnique = GFTECHNIQUE_DEPTHMAP;
    m_spCamera = new NiCamera;
    // Extents of 1 at unit distance open the view to 90 degrees each way, the width of one cube
    // face.
    m_spCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 25.0f));
    m_spCamera->SetRenderer(m_spRenderer);
    m_spCamera->Update(0.0f);
    return true;
}

bool GFPassDepthMap::DebugMode() const
{
    return m_pkContext && m_pkContext->m_bDebugActive;
}

GFD3D::TweakParam *GFPassDepthMap::GetCullModeTweak()
{
    // Made on first use and shared by all depth-map passes; the static pointer keeps ownership of
    // what callers get.
    static std::unique_ptr<GFD3D::TweakParam> s_sp;
    if (!s_sp)
        s_sp = std::make_unique<GFD3D::TweakParam>(1, 1, 3, 1, "CullMode", 75);
    return s_sp.get();
}

bool GFPassDepthMap::RenderShadowMap(GFShadowRecord &_rkRecord, GFContext *_pkContext)
{
    const char *pcTarget = GFGetDepthMapName(_rkRecord.m_uiTargetIndex);
    if (!pcTarget || !_pkContext)
    {
        Log::m_fn_poSetLocation(__LINE__, "GFShader/GFPassDepthMap")
            ->m_fn_poPrintLine("GFPassDepthMap::RenderShadowMap index de depth map %u hors de 0-3", _rkRecord.m_uiTargetIndex);
        return false;
    }
    m_pkContext = _pkContext;
    m_oShadowRecord = _rkRecord;
    NiDynamicEffect *pkLight = _rkRecord.m_spLight;
    const bool bPoint = NiIsKindOf<NiPointLight>(pkLight);

    GFPassContext &rkPass = m_oPassContext;
    // Each flag is written on or off on every call, because the pass context outlives the call and
    // would otherwise keep the settings of the previous record.
    rkPass.SetFlag(GFPASS_OUTPUTDEPTH, true);
    rkPass.SetFlag(GFPASS_SHADOW_MAPPING, _pkContext->m_bShadows != 0);
    rkPass.SetFlag(GFPASS_HWSHADOWMAP, _pkContext->m_bHardwareShadowMap != 0);
    rkPass.SetFlag(GFPASS_FPTEXTURE, _pkContext->m_bFPTexture != 0);
    rkPass.SetFlag(GFPASS_FPDEPTHTEXTURE, _pkContext->m_bFPDepthMap != 0);
    rkPass.SetFlag(GFPASS_OMNISHADOW, bPoint);
    rkPass.m_sName = "GFPassDepthMap";
    rkPass.m_sPSProfile = _pkContext->m_oPSProfile;
    rkPass.m_sVSProfile = _pkContext->m_oVSProfile;
    rkPass.m_iPackDepackMethod = _pkContext->m_iFPEncodingMethod;
    rkPass.m_iPCFSamples = _pkContext->m_iShadowPCFSample;

    NiRenderer *pkRenderer = m_spRenderer ? m_spRenderer.operator NiRenderer *() : NiRenderer::GetRenderer();
    SetRenderState(pkRenderer, D3DRS_CULLMODE, ui32x(GetCullModeTweak()->m_iValue));
    m_afBackgroundColor[0] = m_afBackgroundColor[1] = m_afBackgroundColor[2] = 1.0f;
    m_spDepthTarget = GFRTManager::GetDepthMapRT(_pkContext->m_bHardwareShadowMap != 0, _pkContext->m_bFPDepthMap != 0, bPoint,
                                                 i32x(_rkRecord.m_uiDepthMapSize), pcTarget);
    if (bPoint)
    {
        m_fShadowBias = _pkContext->m_fCubeShadowBias;
        RenderCubeShadow(_rkRecord, _pkContext);
    }
    else if (NiIsKindOf<NiDirectionalLight>(pkLight))
    {
        m_fShadowBias = _pkContext->m_fDirectionalShadowBias;
        // Without a view camera nothing is drawn, but the matrices still become the identity.
        if (_rkRecord.m_spViewCamera && DebugMode())
            UseDefaultTarget(pkRenderer);
        else if (_rkRecord.m_spViewCamera && m_spDepthTarget)
            m_spDepthTarget->IsUsable(0, 0);
        RenderDirectionalShadow(_rkRecord);
    }
    SetRenderState(pkRenderer, D3DRS_CULLMODE, D3DCULL_NONE);
    return true;
}

void GFPassDepthMap::SetCubeFace(i32x _iFace)
{
    NiMatrix3 kRotation;
    if (_iFace >= 0 && _iFace < 6)
    {
        const f32x *pf = g_aafCubeFaces[_iFace];
        // Face 2 as an example: its rows give the first column (0, 1, 0) and the second (0, 0,
        // -1), so the camera looks along +Y with -Z up.
        kRotation = NiMatrix3(pf[0], pf[1], pf[2], pf[3], pf[4], pf[5], pf[6], pf[7], pf[8]);
    }
    if (!m_spCamera)
        return;
    m_spCamera->SetRotate(kRotation);
    // The setters change only the local transform; Update carries it, and the position set by
    // RenderCubeShadow, into the world values BeginPass reads.
    m_spCamera->Update(0.0f);
}

void GFPassDepthMap::RenderCubeShadow(GFShadowRecord &_rkRecord, GFContext *)
{
    NiRenderer *pkRenderer = m_spRenderer ? m_spRenderer.operator NiRenderer *() : NiRenderer::GetRenderer();
    auto *pkD3D = NiDynamicCast<NiDX9Renderer>(pkRenderer);
    // The record's own target: "DepthMap_0" by name would not exist for the other indexes.
    GFRenderTarget *pkTarget = m_spDepthTarget;
    const NiPoint3 kLight = _rkRecord.m_spLight ? _rkRecord.m_spLight->GetWorldTranslate() : NiPoint3(0, 0, 0);
    const f32x afLight[4] = {kLight.x, kLight.y, kLight.z, 1.0f};
    SetGlobal("ShadowCasterPointLightPos", sizeof(afLight), afLight);
    if (!m_spCamera || !pkRenderer)
        return;
    m_spCamera->SetTranslate(kLight);
    pkRenderer->SetSorter(this);
    // Stays on for all the faces and has to be switched off after the loop, since it is renderer
    // state that later passes would inherit.
    if (pkD3D)
        pkD3D->SetLeftRightSwap(true);
    for (i32x i = 0; i < m_iFacesPerFrame; i++)
    {
        // m_iCurrentFace survives between calls, so the cube is refreshed in turns: with two faces
        // per call and face 3 done last, this call does 4 and 5 and the next starts at 0. Debug
        // mode stays on m_iActiveFace.
        m_iCurrentFace = DebugMode() ? m_iActiveFace : m_iCurrentFace + 1;
        if (m_iCurrentFace > 5 || m_iCurrentFace < 0)
            m_iCurrentFace = 0;
        SetCubeFace(m_iCurrentFace);
        if (pkTarget)
            pkTarget->IsUsable(0, ui32x(m_iCurrentFace));
        if (DebugMode())
            UseDefaultTarget(pkRenderer);
        m_afBackgroundColor[0] = m_afBackgroundColor[1] = m_afBackgroundColor[2] = 1.0f;
        // Set here as well as in BeginPass, because face 4 is cleared without calling BeginPass.
        if (pkD3D)
            pkD3D->SetBackgroundColor(NiColor(1.0f, 1.0f, 1.0f));
        // Face 4 looks along +Z, straight up from the light.
        if (m_iCurrentFace == 4)
        {
            // Not drawn, but a lookup may still read it: white is "nothing nearer".
            pkRenderer->ClearBuffer(&m_spCamera->GetPortRect(), 5);
            continue;
        }
        BeginPass(m_spCamera, pkRenderer, this);
        CullScene(m_spCamera);
        EndPass(pkRenderer);
    }
    UseDefaultTarget(pkRenderer);
    EndAccumulation();
    if (pkD3D)
        pkD3D->SetLeftRightSwap(false);
}

void GFPassDepthMap::RenderDirectionalShadow(GFShadowRecord &_rkRecord)
{
    // Straight down when the record has no light; otherwise the first column of the light's
    // rotation is its direction.
    NiPoint3 kL(0.0f, 0.0f, -1.0f);
    if (_rkRecord.m_spLight)
        _rkRecord.m_spLight->GetWorldRotate().GetCol(0, kL);
    f32x afLight[16], afTexture[16];
    bool bDraw = false;
    if (_rkRecord.m_spViewCamera)
    {
        // The fit takes -kL.z as a cosine, which holds only for a unit vector.
        kL.Unitize();
        bDraw = FitDirectionalCamera(afLight, _rkRecord, kL);
    }
    if (!bDraw)
        GFMatrixIdentity(afLight);
    SetGlobal("LightMatrix", 64, afLight);
    const f32x fSize = _rkRecord.m_uiDepthMapSize ? f32x(_rkRecord.m_uiDepthMapSize) : 1.0f;
    // Adds half a texel: for a 512 map fO is about 0.50098. With the scales of 0.5 and -0.5 below,
    // x from -1..1 lands on about 0.001..1.001 and y is turned upside down.
    const f32x fO = 0.5f / fSize + 0.5f;
    const f32x afT[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, fO, fO, 1, 1};
    std::memcpy(afTexture, afT, sizeof(afT));
    SetGlobal("LightTextureMatrix", 64, afTexture);
    // Floats 0-15 hold the light matrix, 16-31 the texture matrix. Both are stored before the
    // early return, so a record that draws nothing still gets defined values.
    std::memcpy(_rkRecord.m_afMatrices, afLight, 64);
    std::memcpy(_rkRecord.m_afMatrices + 16, afTexture, 64);
    std::memcpy(m_oShadowRecord.m_afMatrices, _rkRecord.m_afMatrices, 128);
    if (!bDraw)
        return;
    NiRenderer *pkRenderer = m_spRenderer ? m_spRenderer.operator NiRenderer *() : NiRenderer::GetRenderer();
    // The view camera drives culling and the renderer's camera data here, replacing what the fit
    // had set; the light's projection travels in the LightMatrix constant.
    BeginPass(_rkRecord.m_spViewCamera, pkRenderer, this);
    CullScene(_rkRecord.m_spViewCamera);
    EndPass(pkRenderer);
}

bool GFPassDepthMap::FitDirectionalCamera(f32x _afMatrix[16], GFShadowRecord &_rkRecord, const NiPoint3 &_rkL)
{
    NiCamera *pkView = _rkRecord.m_spViewCamera;
    if (!pkView || !m_spCamera)
        return false;
    NiPoint3 kR;
    // Only the height of this point is used, as the level of the ground plane.
    GFQueryReferencePoint(kR);
    // Cosine of the angle between the light and straight down, clamped because rounding could push
    // it past 1, where acos gives NaN.
    const f32x fCos = std::fmax(-1.0f, std::fmin(1.0f, -_rkL.z));
    // At or above the horizon the fit would divide by (nearly) zero.
    if (fCos <= 0.001f)
        return false;
    const f32x fTheta = std::acos(fCos);
    const f32x fK = 20.0f * std::sin(fTheta) / std::cos(fTheta);
    // A light 60 degrees from vertical gives fK = 20 * tan 60, about 34.6, and fD = 20 / cos 60 =
    // 40; straight overhead they are 0 and 20.
    const f32x fD = 20.0f / std::sin(f32x(M_PI) - f32x(M_PI) / 2.0f - fTheta);
    m_spCamera->SetViewPort(NiRendererRect{0.0f, 1.0f, 1.0f, 0.0f});

    // This horizontal axis shrinks as the light nears vertical. The cross product with +Y then
    // takes over, which cannot vanish there: light (0, 0, -1) gives (-1, 0, 0).
    NiPoint3 kM(-_rkL.y, _rkL.x, 0.0f);
    if (kM.SqrLength() < 0.5f)
        kM = NiPoint3(0.0f, 1.0f, 0.0f).UnitCross(_rkL);
    kM.Unitize();
    const NiPoint3 kQ = _rkL.UnitCross(kM);
    const NiMatrix3 kRotation(_rkL, kQ, kM);

    // The four corners of the screen, as pixels of an S x S screen.
    const f32x fS = m_pkContext && m_pkContext->m_iResolutionWidth > 0 ? f32x(m_pkContext->m_iResolutionWidth) : 1.0f;
    const f32x aafPixels[4][2] = {{0.0f, 0.0f}, {0.0f, fS}, {fS, 0.0f}, {fS, fS}};
    const NiFrustum &rkF = pkView->GetViewVolume();
    const NiRendererRect &rkPort = pkView->GetPortRect();
    const NiPoint3 &rkLoc = pkView->GetWorldLocation(), &rkDir = pkView->GetWorldDirection();
    const NiPoint3 &rkUp = pkView->GetWorldUpVector(), &rkRight = pkView->GetWorldRightVector();
    NiPoint3 akGround[4];
    NiPoint3 kMin(1e30f, 1e30f, 1e30f), kMax(-1e30f, -1e30f, -1e30f);
    for (ui32x ui = 0; ui < 4; ui++)
    {
        // Dividing by fS leaves 0 or 1 whatever the resolution, and y is turned around: pixel (0,
        // fS) becomes (0, 0), the lower left.
        f32x fX = aafPixels[ui][0] / fS, fY = 1.0f - aafPixels[ui][1] / fS;
        // A corner outside the view camera's viewport is clamped into it.
        fX = std::fmax(std::fmin(rkPort.m_fLeft, rkPort.m_fRight), std::fmin(std::fmax(rkPort.m_fLeft, rkPort.m_fRight), fX));
        fY = std::fmax(std::fmin(rkPort.m_fBottom, rkPort.m_fTop), std::fmin(std::fmax(rkPort.m_fBottom, rkPort.m_fTop), fY));
        const f32x fPortW = rkPort.m_fRight - rkPort.m_fLeft, fPortH = rkPort.m_fTop - rkPort.m_fBottom;
        const f32x fFx = rkF.m_fLeft + (fPortW != 0.0f ? (fX - rkPort.m_fLeft) / fPortW : 0.0f) * (rkF.m_fRight - rkF.m_fLeft);
        const f32x fFy = rkF.m_fBottom + (fPortH != 0.0f ? (fY - rkPort.m_fBottom) / fPortH : 0.0f) * (rkF.m_fTop - rkF.m_fBottom);
        NiPoint3 kOrigin = rkLoc, kRay;
        if (rkF.m_bOrtho)
        {
            kOrigin = rkLoc + rkRight * (fFx - (rkF.m_fLeft + rkF.m_fRight)) + rkUp * (fFy - (rkF.m_fTop + rkF.m_fBottom));
            kRay = rkDir;
        }
        else
            kRay = rkDir + rkRight * fFx + rkUp * fFy;
        kRay.Unitize();
        // The horizontal plane through the reference point.
        const NiPoint3 kN(0.0f, 0.0f, 1.0f);
        const f32x fNE = kN * kRay;
        NiPoint3 kHit = kOrigin;
        // A ray almost parallel to the ground keeps the corner at its origin instead of dividing
        // by nearly zero. From height 10 over a plane at 0, a ray z of -0.5 gives the factor -20,
        // so the hit lies 20 units along the ray.
        if (std::fabs(fNE) >= 1e-6f)
            kHit = kOrigin - kRay * ((kN * kOrigin - kR.z) / fNE);
        akGround[ui] = kHit;
        for (i32x i = 0; i < 3; i++)
        {
            kMin[i] = std::fmin(kMin[i], kHit[i]);
            kMax[i] = std::fmax(kMax[i], kHit[i]);
        }
    }
    const NiPoint3 kC = (kMin + kMax) * 0.5f;
    f32x afLo[3] = {1e30f, 1e30f, 1e30f}, afHi[3] = {-1e30f, -1e30f, -1e30f};
    for (const NiPoint3 &rk : akGround)
    {
        const f32x af[3] = {rk * _rkL, rk * kQ, rk * kM};
        for (ui32x i = 0; i < 3; i++)
        {
            afLo[i] = std::fmin(afLo[i], af[i]);
            afHi[i] = std::fmax(afHi[i], af[i]);
        }
    }
    const f32x fA = (afHi[2] - afLo[2]) * 0.5f;
    f32x fB = (afHi[1] - afLo[1]) * 0.5f;
    if (fB == 0.0f)
        fB = (afHi[0] - afLo[0]) * 0.5f;

    m_spCamera->SetViewVolume(NiFrustum(-(fB + fK), fB + fK, fK + fA, -(fK + fA), 1.0f, 50.0f, true));
    m_spCamera->SetRotate(kRotation);
    f32x fGx = -_rkL.x, fGy = -_rkL.y;
    const f32x fSq = fGx * fGx + fGy * fGy;
    // A near-vertical light has no horizontal direction to normalise, and FastInverseSqrt needs a
    // positive input.
    if (fSq > 0.0001f)
    {
        const f32x fInv = FastInverseSqrt(fSq);
        fGx *= fInv * fK;
        fGy *= fInv * fK;
    }
    else
        fGx = fGy = 0.0f;
    // The fD term lifts the camera 20 units above the centre, since fD is 20 over the cosine. At
    // 60 degrees both terms also move it 34.6 units towards the light, about 69.3 together.
    m_spCamera->SetTranslate(kC + NiPoint3(fGx, fGy, 0.0f) - _rkL * fD);
    m_spCamera->Update(0.0f);

    auto *pkD3D = GFD3D::GetRenderer();
    if (!pkD3D)
        return false;
    pkD3D->SetCameraData(m_spCamera->GetWorldTranslate(), m_spCamera->GetWorldDirection(), m_spCamera->GetWorldUpVector(),
                         m_spCamera->GetWorldRightVector(), m_spCamera->GetViewVolume(), m_spCamera->GetPortRect());
    NiPoint3 akCorners[9];
    GFD3D::ComputeFrustumCorners(akCorners, m_spCamera);
    GFD3D::DrawFrustum(akCorners, NiColorA(1.0f, 1.0f, 1.0f, 0.0f));
    f32x afView[16], afProjection[16];
    std::memcpy(afView, &pkD3D->GetViewMatrix(), 64);
    std::memcpy(afProjection, &pkD3D->GetProjectionMatrix(), 64);
    // View first, then projection, the order for row vectors; LightTextureMatrix keeps its offset
    // in the last row for the same reason.
    GFMatrixMultiply(_afMatrix, afView, afProjection);
    return true;
}

// True means the geometry needs no direct draw, being either rejected or queued for
// EndAccumulation; false means its depth shader is set and it is ready to be drawn now.
bool GFPassDepthMap::CollectObject(NiGeometry *_pkGeometry)
{
    if (!_pkGeometry)
        return true;
    if (NiIsKindOf<NiBillboardNode>(_pkGeometry->GetParent()))
        return true;
    GFGeometryContext *pkContext = nullptr;
    GetGeometryContext(_pkGeometry, pkContext);
    if (!pkContext || pkContext->GetFlag(GFGEOM_POSTEFFECTPERTURBATOR) || pkContext->GetFlag(GFGEOM_POSTPROCESS))
        return true;
    NiShader *pkShader = _pkGeometry->GetShader();
    // Geometry carrying a shader of another kind is left out, as ApplyShader would replace that
    // shader; having no shader at all is accepted.
    if ((pkShader && !dynamic_cast<NiBinaryShader *>(pkShader)) || !pkContext->GetFlag(GFGEOM_SMCASTER))
        return true;
    if (RegisterAlphaSorted(_pkGeometry))
        return true;
    // Emptied so that no shadow map from an earlier pass stays bound as input while a new one is
    // drawn.
    GFSetShaderMap(_pkGeometry, nullptr, GFGetShadowMapSlot(), 1);
    GFSetShaderMap(_pkGeometry, nullptr, GFGetShadowMapSlot2(), 1);
    ApplyShader(pkContext, _pkGeometry);
    return false;
}

void GFPassDepthMap::EndAccumulation()
{
    if (!m_pkCamera)
        return;
    NiRenderer *pkRenderer = m_pkCamera->GetRenderer() ? m_pkCamera->GetRenderer() : NiRenderer::GetRenderer();
    SetRenderState(pkRenderer, D3DRS_COLORWRITEENABLE, GF_COLOR_WRITE_RGB);
    Sort();
    for (ui32x ui = m_uiNumItems; ui > 0; ui--)
    {
        NiGeometry *pkItem = m_ppkItems[ui - 1];
        if (!pkItem)
            continue;
        // Geometry of this name is drawn twice: first with the shader it already has, then with
        // the depth shader.
        if (pkItem->GetName() && std::strcmp(pkItem->GetName(), "wheelbuffer") == 0)
            pkItem->DrawImmediate(pkRenderer);
        GFGeometryContext *pkContext = nullptr;
        GetGeometryContext(pkItem, pkContext);
        GFSetShaderMap(pkItem, nullptr, GFGetShadowMapSlot(), 1);
        GFSetShaderMap(pkItem, nullptr, GFGetShadowMapSlot2(), 1);
        // CollectObject returned before setting a shader on queued geometry, so the slots and the
        // shader are set here, just before the draw.
        ApplyShader(pkContext, pkItem);
        pkItem->DrawImmediate(pkRenderer);
    }
    m_kItems.RemoveAll();
    // Goes to NiAccumulator directly, past NiAlphaAccumulator's version, because the sorting and
    // drawing are already done.
    NiAccumulator::EndAccumulation();
    SetRenderState(pkRenderer, D3DRS_COLORWRITEENABLE, 0xF);
}
