// The post-processing pass: the full-screen quad and its camera, one full-screen draw between
// targets, the blur and Kawase filters, heat haze and the two glare variants.
#include "gfshader/GFPassPost.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiShader.h"
#include "gfshader/GFContext.h"
#include "gfshader/GFShaderBank.h"

namespace
{
// Filters the finished picture by drawing a full-screen quad from one render target into another.
// Render picks the effects from the pixel shader profile: heat haze and Kawase glare for ps_2_0,
// blurred glare for ps_1_1 and ps_1_4. Each effect copies the back buffer, chains ProcessPostPass
// calls through quarter-scale targets and ends with a draw to the back buffer. ProcessPostPass
// binds inputs and output, and DrawQuad selects the shader and draws; both rely on the quad and
// camera that Init has built. Quad, clear settings and named targets are shared by the effects, so
// the order of the steps matters.
void SetGlobal(const char *_pcName, ui32x _uiSize, const void *_pv)
{
    NiD3DShaderConstantMap::SetGlobalShaderConstant(_pcName, _uiSize, _pv);
}

// Returns a raw pointer whose local reference has ended; the effects put it into a smart pointer
// at once to hold it while they work.
GFRenderTarget *Target(f32x _fScale, const char *_pcName, bool _bSquare, bool _bZBuffer)
{
    GFRenderTargetPtr sp;
    GFRTManager::GetRT(sp, GFRenderTargetDesc(_fScale, _pcName, GFRT_eStandard, _bSquare, _bZBuffer));
    return sp;
}

// Square only where the device needs power-of-two textures.
bool WhenNeeded()
{
    return !GFD3D::m_bNonPow2Textures;
}
} // namespace

GFPostShaderDesc::GFPostShaderDesc(const char *_pcPixel, const char *_pcVertex)
    : m_sName(std::string("GFPassPost_") + _pcPixel + _pcVertex), m_sPixel(_pcPixel), m_sVertex(_pcVertex)
{
}

// The name leaves out the default vertex shader: "x" alone gives "GFPassPost_x", while "x" with
// "vs_main" spelled out gives "GFPassPost_xvs_main".
GFPostShaderDesc::GFPostShaderDesc(const char *_pcPixel) : m_sName(std::string("GFPassPost_") + _pcPixel), m_sPixel(_pcPixel), m_sVertex("vs_main")
{
}

GFPostInputs GFMakePostInputs(GFRenderTarget *_pk0, GFRenderTarget *_pk1, GFRenderTarget *_pk2, GFRenderTarget *_pk3)
{
    // Seven slots are made but only the first four are filled, and ProcessPostPass reads no more
    // than those. A null target gives a null texture.
    GFPostInputs k(7);
    GFRenderTarget *apk[4] = {_pk0, _pk1, _pk2, _pk3};
    for (ui32x ui = 0; ui < 4; ui++)
        k[ui] = apk[ui] ? apk[ui]->GetTexture() : nullptr;
    return k;
}

GFPassPost::GFPassPost() = default;

GFPassPost::~GFPassPost()
{
    m_spScreenCamera = nullptr;
    m_spQuad = nullptr;
    m_spQuadTexturing = nullptr;
}

bool GFPassPost::Init(GFContext *_pkContext)
{
    GFPass::Init(_pkContext);
    BuildQuad();
    m_oPassContext.m_uiTechnique = GFTECHNIQUE_POST;
    m_oPassContext.m_sName = "GFPassPost";
    if (_pkContext)
    {
        m_oPassContext.m_sPSProfile = _pkContext->m_oPSProfile;
        m_oPassContext.m_sVSProfile = _pkContext->m_oVSProfile;
        m_oPassContext.m_iPackDepackMethod = _pkContext->m_iFPEncodingMethod;
        m_oPassContext.m_iPCFSamples = _pkContext->m_iShadowPCFSample;
    }
    return true;
}

// Builds the quad once at the back buffer's size and hangs it under the screen camera's root, so
// that a Click of that camera draws it. Without a renderer the size is zero.
void GFPassPost::BuildQuad()
{
    NiRenderer *pkRenderer = m_spRenderer;
    const f32x fW = pkRenderer ? f32x(pkRenderer->GetBackBufferWidth()) : 0.0f;
    const f32x fH = pkRenderer ? f32x(pkRenderer->GetBackBufferHeight()) : 0.0f;
    // One corner per entry: top left, bottom left, bottom right, top right, with v growing
    // downwards.
    auto *pkUV = new NiPoint2[4]{NiPoint2(0.0f, 0.0f), NiPoint2(0.0f, 1.0f), NiPoint2(1.0f, 1.0f), NiPoint2(1.0f, 0.0f)};
    NiScreenGeometryData *pkData = new NiScreenGeometryData;
    // The element is given in pixels: as fractions of the back buffer it would be the buffer's
    // size times too large, and the visible part would read only the first texels.
    pkData->SetPixelAccurate(true);
    pkData->Insert(0.0f, 0.0f, fW, fH, nullptr, pkUV, 1);
    pkData->RebuildFromElements();
    m_spQuad = new NiScreenGeometry(pkData);
    // If the factory cannot apply the shader, a plain NiShader of the same name stands in, so the
    // quad is not left without one.
    if (!NiShaderFactory::StaticApplyShader(m_spQuad, "HLSL_FullScreenQuad", 0))
        m_spQuad->SetShader(new NiShader("HLSL_FullScreenQuad"));
    m_spQuad->SetName("FullScreenAlignedQuad");
    m_spQuadTexturing = new NiTexturingProperty;
    m_spQuadTexturing->SetBaseFilterMode(NiTexturingProperty::FILTER_BILERP);
    m_spQuadTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    m_spQuad->AttachProperty(m_spQuadTexturing);
    m_spScreenCamera = new NiScreenSpaceCamera;
    m_spScreenCamera->SetRenderer(pkRenderer);
    m_spScreenCamera->SetFrustumToBackBuffer();
    if (auto *pkD3D = NiDynamicCast<NiDX9Renderer>(pkRenderer))
        pkD3D->SetRenderTargetGroup(nullptr);
    m_spScreenCamera->Update(0.0f);
    if (NiNode *pkRoot = m_spScreenCamera->GetSceneRoot())
    {
        pkRoot->AttachChild(m_spQuad);
        // The texturing property was attached earlier, and the refresh makes the quad take it up
        // before the first draw.
        m_spQuad->RefreshProperties();
        m_spQuad->RefreshEffects();
        pkRoot->Update(0.0f);
        pkRoot->RefreshProperties();
    }
}

void GFPassPost::PrepareFrame(GFContext *_pkContext)
{
    if (_pkContext)
        m_oPassContext.m_iGlowMethod = _pkContext->m_iGlowMethod;
    SetGlobal("HDRParams", sizeof(m_afHDRParams), m_afHDRParams);
}

// False for a POSTEFFECTPERTURBATOR geometry leaves it to the caller; true swallows the rest
// undrawn. This is the reverse of the illumination pass, which swallows the perturbators, and it
// lets RenderHeatHaze single them out.
bool GFPassPost::CollectObject(NiGeometry *_pkGeometry)
{
    GFGeometryContext *pkContext = nullptr;
    GetGeometryContext(_pkGeometry, pkContext);
    return !(pkContext && pkContext->GetFlag(GFGEOM_POSTEFFECTPERTURBATOR));
}

void GFPassPost::DrawQuad(const GFPostShaderDesc &_rkDesc)
{
    if (!m_spQuad || !m_spScreenCamera)
        return;
    m_spQuad->SetAppCulled(false);
    GFGeometryContext *pkContext = nullptr;
    GetGeometryContext(m_spQuad, pkContext);
    if (pkContext)
    {
        // One quad serves every filter, so the shader names are written into its context before
        // each draw. If the bank has no shader for them, the quad keeps the one it had.
        pkContext->m_sVertexShader = _rkDesc.m_sVertex;
        pkContext->m_sPixelShader = _rkDesc.m_sPixel;
        if (NiShader *pkShader = GFShaderBank::GetInstance()->GetShader(m_spQuad, *pkContext, m_oPassContext))
            NiShaderFactory::StaticApplyShaderObject(m_spQuad, pkShader);
    }
    NiRenderer *pkRenderer = m_spRenderer ? m_spRenderer.operator NiRenderer *() : NiRenderer::GetRenderer();
    // The colour has to be set before ClearBuffer, which fills with it.
    if (auto *pkD3D = NiDynamicCast<NiDX9Renderer>(pkRenderer))
        pkD3D->SetBackgroundColor(NiColor(m_afBackgroundColor[0], m_afBackgroundColor[1], m_afBackgroundColor[2]));
    if (m_uiClearFlags && pkRenderer)
        pkRenderer->ClearBuffer(&m_spScreenCamera->GetPortRect(), m_uiClearFlags);
    m_spScreenCamera->Click();
}

// Draws one filter step. Input 0 is required and becomes the base texture; a null output means the
// back buffer. False means nothing was drawn, because the input was missing or the target could
// not be bound.
bool GFPassPost::ProcessPostPass(const GFPostInputs &_rkInputs, const GFPostShaderDesc &_rkDesc, GFRenderTarget *_pkOutput, ui32x _uiFilter,
                                 ui32x _uiClamp)
{
    NiTexture *pkInput = _rkInputs.empty() ? nullptr : _rkInputs[0].operator NiTexture *();
    if (!pkInput || !m_spQuadTexturing)
        return false;
    m_spQuadTexturing->AssignBaseTexture(pkInput);
    m_spQuadTexturing->SetBaseFilterMode(NiTexturingProperty::FilterMode(_uiFilter));
    m_spQuadTexturing->SetBaseClampMode(NiTexturingProperty::ClampMode(_uiClamp));
    // Inputs 1 to 3 go to shader maps 0 to 2. Missing ones are set to null, or the textures of the
    // previous step would still be bound.
    for (ui32x ui = 1; ui < 4; ui++)
        GFSetShaderMap(m_spQuad, ui < _rkInputs.size() ? _rkInputs[ui].operator NiTexture *() : nullptr, ui - 1, _uiFilter);
    const f32x fW = f32x(pkInput->GetWidth()), fH = f32x(pkInput->GetHeight());
    // Gives the shader the texel size and the dimensions of input 0. A 256 x 128 texture yields
    // 0.00390625, 0.0078125, 256 and 128; a zero dimension gives 0 instead of a division by zero.
    GFSetExtraParams0(fW > 0.0f ? 1.0f / fW : 0.0f, fH > 0.0f ? 1.0f / fH : 0.0f, fW, fH);
    bool bBound = false;
    if (_pkOutput)
        bBound = _pkOutput->IsUsable(0, 0);
    else if (NiDX9Renderer *pkD3D = GFD3D::GetRenderer())
        bBound = pkD3D->SetRenderTargetGroup(nullptr);
    if (!bBound)
    {
        Log::m_fn_poSetLocation(610, "GFShader/GFPassPost")
            ->m_fn_poPrintLine("ProcessPostPass probleme au moment du setrendertarget, retourne false");
        return false;
    }
    m_oPassContext.m_sName = _rkDesc.m_sName;
    DrawQuad(_rkDesc);
    return true;
}

// Two rounds of a horizontal and then a vertical blur, going A to B to A each time. The number of
// steps has to stay even: the callers read the result from A, and B is only scratch space.
bool GFPassPost::Blur(GFRenderTarget *_pkA, GFRenderTarget *_pkB)
{
    const GFPostShaderDesc kH("PS_Blur7ps11", "VS_BlurH_ps11"), kV("PS_Blur7ps11", "VS_BlurV_ps11");
    // A ps_1_1 shader can read each texture stage only once, so binding the source to all four
    // slots allows four samples of it.
    ProcessPostPass(GFMakePostInputs(_pkA, _pkA, _pkA, _pkA), kH, _pkB, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkB, _pkB, _pkB, _pkB), kV, _pkA, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkA, _pkA, _pkA, _pkA), kH, _pkB, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkB, _pkB, _pkB, _pkB), kV, _pkA, 1, 3);
    return true;
}

// Runs the same shader four times, each step filtering the result of the last. As in Blur, the
// even count brings the result back to A and overwrites B.
bool GFPassPost::KawaseFilter(GFRenderTarget *_pkA, GFRenderTarget *_pkB)
{
    const GFPostShaderDesc kKawase("ps_LumenKawaseFiltering", "vs_main");
    ProcessPostPass(GFMakePostInputs(_pkA, _pkA), kKawase, _pkB, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkB, _pkB), kKawase, _pkA, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkA, _pkA), kKawase, _pkB, 1, 3);
    ProcessPostPass(GFMakePostInputs(_pkB, _pkB), kKawase, _pkA, 1, 3);
    return true;
}

bool GFPassPost::Render(NiCamera *_pkCamera, GFContext *_pkContext)
{
    PrepareFrame(_pkContext);
    m_oPassContext.m_sName = "GFPassPost";
    if (!_pkContext)
        return true;
    m_oPassContext.m_sPSProfile = _pkContext->m_oPSProfile;
    m_oPassContext.m_sVSProfile = _pkContext->m_oVSProfile;
    const std::string &rsProfile = _pkContext->m_oPSProfile;
    if (rsProfile == "ps_2_0")
    {
        bool bResult = true;
        // Haze comes before glare, because Glare starts by copying the back buffer and so picks up
        // the distorted picture. With both on, only the glare result is returned.
        if (_pkContext->m_bHeatHaze)
            bResult = RenderHeatHaze(_pkCamera, _pkContext);
        if (_pkContext->m_bSceneGlow)
            return RenderGlareKawase(_pkCamera, _pkContext);
        return bResult;
    }
    if (rsProfile == "ps_1_1" || rsProfile == "ps_1_4")
        return _pkContext->m_bSceneGlow ? RenderGlareBlur(_pkCamera, _pkContext) : true;
    // Other profiles get no post effect and still count as success.
    return true;
}

// Draws the perturbators into their own target, then combines the sharp scene, that target and a
// blurred small copy on the back buffer. Both copies are taken first, while the back buffer still
// holds the untouched scene.
bool GFPassPost::RenderHeatHaze(NiCamera *_pkCamera, GFContext *_pkContext)
{
    GFRenderTargetPtr spScene = Target(1.0f, "spSceneMap_32BIT", true, true);
    GFRenderTargetPtr spHeat = Target(1.0f, "RTHeatBackBuffer", true, true);
    if (spScene)
        spScene->CopyBackBuffer();
    GFRenderTargetPtr spQuarter = Target(0.25f, "spBackBuffer_1_16e", WhenNeeded(), false);
    GFRenderTargetPtr spQuarter2 = Target(0.25f, "spBackBuffer_1_16e_2", WhenNeeded(), false);
    if (spQuarter)
        spQuarter->CopyBackBuffer();
    KawaseFilter(spQuarter, spQuarter2);
    // IsUsable also serves to bind the target. It has to follow KawaseFilter, whose steps bind
    // targets of their own, and precede RenderScene.
    if (spHeat)
        spHeat->IsUsable(0, 0);
    // This colour fills the heat target wherever no perturbator is drawn, so it is what the final
    // shader reads there.
    m_afBackgroundColor[0] = 0.5f;
    m_afBackgroundColor[1] = 0.5f;
    m_afBackgroundColor[2] = 0.0f;
    m_uiClearFlags = 5;
    RenderScene(_pkCamera, _pkContext);
    ProcessPostPass(GFMakePostInputs(spScene, spHeat, spQuarter), GFPostShaderDesc("ps_main", "vs_quad"), nullptr, 1, 3);
    GFD3D::AddDebugTexture(0, 0, spScene ? spScene->GetTexture() : nullptr);
    GFD3D::AddDebugTexture(0, 1, spHeat ? spHeat->GetTexture() : nullptr);
    GFD3D::AddDebugTexture(0, 2, spQuarter ? spQuarter->GetTexture() : nullptr);
    return true;
}

// The function static makes these values common to all post passes of the process. The Kawase
// variant has a set of its own, so tuning one glare does not alter the other.
GFPassPost::GlareTuning &GFPassPost::BlurTuning()
{
    static GlareTuning s_k;
    return s_k;
}

GFPassPost::GlareTuning &GFPassPost::KawaseTuning()
{
    static GlareTuning s_k;
    return s_k;
}

f32x &GFPassPost::BlurWidth()
{
    static f32x s_f = 1.0f;
    return s_f;
}

// Changes the glare values by one step per call while a key is reported, shows them and publishes
// them as shader constants. Glare calls it only with live setup on; otherwise the constants are
// not touched here.
void GFPassPost::TuneGlare(bool _bKawase)
{
    GlareTuning &rk = _bKawase ? KawaseTuning() : BlurTuning();
    const f32x fStep = _bKawase ? 0.005f : 0.1f;
    // The test precedes the step, so a value can end just below zero: with a step of 0.1, 0.05
    // becomes -0.05 and further lowering is refused.
    if (RegSignal_KeyState()->Fire1(67) && rk.m_fBrightLimit >= 0.0f)
        rk.m_fBrightLimit -= fStep;
    if (RegSignal_KeyState()->Fire1(86))
        rk.m_fBrightLimit += fStep;
    if (RegSignal_KeyState()->Fire1(66) && rk.m_fGlareAmount >= 0.0f)
        rk.m_fGlareAmount -= fStep;
    if (RegSignal_KeyState()->Fire1(78))
        rk.m_fGlareAmount += fStep;
    if (_bKawase)
    {
        if (RegSignal_KeyState()->Fire1(81) && BlurWidth() >= 0.0f)
            BlurWidth() -= 0.01f;
        if (RegSignal_KeyState()->Fire1(83))
            BlurWidth() += 0.01f;
    }
    RegSignal_DebugDisplay()->Fire2(2, GFD3D::FormatText("GlareAmount :%f", double(rk.m_fGlareAmount)).c_str());
    RegSignal_DebugDisplay()->Fire2(_bKawase ? 3 : 0, GFD3D::FormatText("BrightLimit :%f", double(rk.m_fBrightLimit)).c_str());
    // The bright limit fills the first three components and the glare amount the fourth.
    const f32x afGlare[4] = {rk.m_fBrightLimit, rk.m_fBrightLimit, rk.m_fBrightLimit, rk.m_fGlareAmount};
    SetGlobal("vGlareParams", sizeof(afGlare), afGlare);
    if (_bKawase)
        SetGlobal("BlurWidth", 4, &BlurWidth());
}

// Filters the scene into the quarter-scale target, spreads the result there and combines it with
// the full scene on the back buffer. Only that last step draws to the back buffer, so an earlier
// failure leaves the picture as it was.
bool GFPassPost::Glare(NiCamera *, GFContext *_pkContext, bool _bKawase)
{
    if (_pkContext && _pkContext->m_bLiveSetupGlow)
        TuneGlare(_bKawase);
    GFRenderTargetPtr spScene = Target(1.0f, "spSceneMap_32BIT", WhenNeeded(), false);
    GFRenderTargetPtr spQuarter = Target(0.25f, "spBackBuffer_1_16e", WhenNeeded(), false);
    GFRenderTargetPtr spQuarter2 = Target(0.25f, "spBackBuffer_1_16e_2", WhenNeeded(), false);
    // All three targets are checked before any work, since Blur and KawaseFilter return true
    // whatever happens in their steps.
    if (!spScene || !spScene->IsValid() || !spQuarter || !spQuarter->IsValid() || !spQuarter2 || !spQuarter2->IsValid())
        return false;
    // The copy is needed because the final step reads the scene while writing to the back buffer.
    if (!spScene->CopyBackBuffer())
    {
        if (_bKawase)
            Log::m_fn_poSetLocation(399, "GFShader/GFPassPost")
                ->m_fn_poPrintLine("Echec de spBackBuffer_32BIT->BackBufferCopy(), retourne false");
        return false;
    }
    if (!ProcessPostPass(GFMakePostInputs(spScene, spScene), GFPostShaderDesc("SuppressLDR_x_Lum", "vs_main"), spQuarter, 1, 3))
        return false;
    if (!(_bKawase ? KawaseFilter(spQuarter, spQuarter2) : Blur(spQuarter, spQuarter2)))
        return false;
    if (!ProcessPostPass(GFMakePostInputs(spScene, spQuarter), GFPostShaderDesc("ps_FinalPass_sScreen_sGlare", "vs_main"), nullptr, 1, 3))
        return false;
    if (_bKawase)
    {
        // Lets go of the render targets, so the quad neither keeps them referenced nor still has
        // them as inputs when they are next drawn into.
        m_spQuadTexturing->AssignBaseTexture(nullptr);
        m_spQuadTexturing->SetBaseFilterMode(NiTexturingProperty::FILTER_NEAREST);
        m_spQuadTexturing->SetBaseClampMode(NiTexturingProperty::WRAP_S_WRAP_T);
        for (ui32x ui = 0; ui < 3; ui++)
            GFSetShaderMap(m_spQuad, nullptr, ui, 1);
    }
    GFD3D::AddDebugTexture(0, 0, spScene->GetTexture());
    GFD3D::AddDebugTexture(0, _bKawase ? 1 : 2, spQuarter->GetTexture());
    return true;
}

bool GFPassPost::RenderGlareBlur(NiCamera *_pkCamera, GFContext *_pkContext)
{
    return Glare(_pkCamera, _pkContext, false);
}

bool GFPassPost::RenderGlareKawase(NiCamera *_pkCamera, GFContext *_pkContext)
{
    return Glare(_pkCamera, _pkContext, true);
}
