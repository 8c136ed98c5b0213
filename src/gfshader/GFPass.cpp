// The pass base: the begin/cull/end sequence every pass draws with, the geometry context kept
// on each geometry and the technique shaders cached in it; the shader-map, alpha and global
// constant helpers of the shader layer.
#include "gfshader/GFPass.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/GFPassManager.h"
#include "gfshader/GFShaderBank.h"
#include <cstring>

namespace
{
// Drives a render pass through a fixed sequence and supplies the property and constant helpers
// that passes share. RenderScene prepares the frame, begins the pass with the pass itself as the
// renderer's sorter, culls the scene, then ends accumulation before the frame closes. Per-geometry
// state lives in extra data on the geometry: GetGeometryContext builds it once and ApplyShader
// caches one shader per technique in it, so the context has to be fetched before a shader is
// applied.
NiTexturingProperty *TexturingOf(NiGeometry *_pkGeometry)
{
    NiPropertyState *pkState = _pkGeometry ? _pkGeometry->GetPropertyState() : nullptr;
    NiProperty *pkProperty = pkState ? pkState->GetProperty(NiProperty::TEXTURING) : nullptr;
    if (!pkProperty && _pkGeometry)
        pkProperty = _pkGeometry->GetProperty(NiProperty::TEXTURING);
    return NiDynamicCast<NiTexturingProperty>(pkProperty);
}

// Looks only in the property state, without the fallback to the geometry's own list that
// TexturingOf has, so an attached property counts here only once the state holds it.
NiAlphaProperty *AlphaOf(NiGeometry *_pkGeometry)
{
    NiPropertyState *pkState = _pkGeometry ? _pkGeometry->GetPropertyState() : nullptr;
    NiProperty *pkProperty = pkState ? pkState->GetProperty(NiProperty::ALPHA) : nullptr;
    return NiDynamicCast<NiAlphaProperty>(pkProperty);
}

// The geometry's own alpha property, made (engine defaults) when it has none.
NiAlphaProperty *OwnAlpha(NiGeometry *_pkGeometry)
{
    // The geometry's own list is searched, not the property state, so a property inherited from a
    // parent node is left alone and other geometry sharing it keeps its settings.
    auto *pkAlpha = NiDynamicCast<NiAlphaProperty>(_pkGeometry->GetProperty(NiProperty::ALPHA));
    if (pkAlpha)
        return pkAlpha;
    pkAlpha = new NiAlphaProperty;
    _pkGeometry->AttachProperty(pkAlpha);
    _pkGeometry->RefreshProperties();
    return pkAlpha;
}

bool SetGlobal(const char *_pcName, ui32x _uiSize, const void *_pvData)
{
    return NiD3DShaderConstantMap::SetGlobalShaderConstant(_pcName, _uiSize, _pvData);
}

bool SetColour(const char *_pcName, const NiColor &_rk)
{
    const f32x af[3] = {_rk.r, _rk.g, _rk.b};
    return SetGlobal(_pcName, sizeof(af), af);
}

bool SetPoint(const char *_pcName, const NiPoint3 &_rk)
{
    const f32x af[3] = {_rk.x, _rk.y, _rk.z};
    return SetGlobal(_pcName, sizeof(af), af);
}

bool SetLightColours(NiLight *_pkLight)
{
    bool b = SetColour("vLightAmbient", _pkLight->GetAmbientColor());
    // The call stands left of "&& b" so that each colour is uploaded even after an earlier one
    // failed; the other order would short-circuit.
    b = SetColour("vLightDiffuse", _pkLight->GetDiffuseColor()) && b;
    return SetColour("vLightSpecular", _pkLight->GetSpecularColor()) && b;
}
} // namespace

GFPass::GFPass() = default;

GFPass::~GFPass()
{
    m_spRenderer = nullptr;
    m_spCamera = nullptr;
    m_spScene = nullptr;
}

bool GFPass::Render(NiCamera *_pkCamera, GFContext *_pkContext)
{
    return RenderScene(_pkCamera, _pkContext);
}

bool GFPass::Init(GFContext *)
{
    m_spRenderer = NiRenderer::GetRenderer();
    return true;
}

bool GFPass::BeginPass(NiCamera *_pkCamera, NiRenderer *_pkRenderer, NiAccumulator *_pkAccumulator)
{
    if (!_pkCamera || !_pkRenderer)
        return false;
    if (_pkAccumulator)
        _pkAccumulator->BeginAccumulation(_pkCamera);
    _pkRenderer->SetSorter(_pkAccumulator);
    auto *pkD3D = NiDynamicCast<NiDX9Renderer>(_pkRenderer);
    // Zero flags keep what the target already holds. Only a NiDX9Renderer takes the pass's
    // background colour before the clear.
    if (m_uiClearFlags)
    {
        if (pkD3D)
            pkD3D->SetBackgroundColor(NiColor(m_afBackgroundColor[0], m_afBackgroundColor[1], m_afBackgroundColor[2]));
        _pkRenderer->ClearBuffer(&_pkCamera->GetPortRect(), m_uiClearFlags);
    }
    _pkRenderer->SetCameraData(_pkCamera->GetWorldTranslate(), _pkCamera->GetWorldDirection(), _pkCamera->GetWorldUpVector(),
                               _pkCamera->GetWorldRightVector(), _pkCamera->GetViewVolume(), _pkCamera->GetPortRect());
    _pkRenderer->BeginFrame();
    return !pkD3D || pkD3D->GetInFrame();
}

void GFPass::EndPass(NiRenderer *_pkRenderer)
{
    if (!_pkRenderer)
        return;
    // A pass draws its queued geometry in EndAccumulation, so this must run while the sorter is
    // still set and the frame still open.
    if (NiAccumulator *pkSorter = _pkRenderer->GetSorter())
        pkSorter->EndAccumulation();
    _pkRenderer->SetSorter(nullptr);
    _pkRenderer->EndFrame();
}

void GFPass::CullScene(NiCamera *_pkCamera)
{
    if (m_spScene && _pkCamera)
        m_spScene->Cull(_pkCamera);
}

bool GFPass::RenderScene(NiCamera *_pkCamera, GFContext *_pkContext)
{
    // Runs first so that an override can still change the clear flags or background colour that
    // BeginPass reads.
    PrepareFrame(_pkContext);
    BeginPass(_pkCamera, NiRenderer::GetRenderer(), this);
    CullScene(_pkCamera);
    EndPass(NiRenderer::GetRenderer());
    return true;
}

bool GFPass::RegisterAlphaSorted(NiGeometry *_pkGeometry)
{
    // The qualified call skips overrides of CollectObject, which lets an override such as
    // GFPassDepthMap's use this without calling itself.
    return NiAlphaAccumulator::CollectObject(_pkGeometry);
}

bool GFPass::HasStringExtraData(NiObjectNET *_pkObject, const char *_pcName)
{
    if (!_pkObject || !_pcName)
        return false;
    auto *pkString = NiDynamicCast<NiStringExtraData>(_pkObject->GetExtraData(_pcName));
    // The value must contain the name as a substring, case included: extra data "Glow" holding
    // "Glow=1" passes, one holding "1" fails.
    return pkString && pkString->GetValue() && std::strstr(pkString->GetValue(), _pcName);
}

void GFRegisterPass(NiGeometry *_pkGeometry)
{
    auto *pkPasses = NiDynamicCast<GFContextExtraData>(_pkGeometry->GetExtraData("RegisteredPasses"));
    if (!pkPasses)
    {
        pkPasses = new GFContextExtraData;
        _pkGeometry->AddExtraDataByKey("RegisteredPasses", pkPasses);
    }
    pkPasses->m_kSet[GFPassManager::GetPassCount()] = 1;
}

// Hands back a borrowed pointer, or null for a null geometry. The scratch case returns one static
// object shared by all passes, so that pointer holds its content only until the next such
// geometry.
void GFPass::GetGeometryContext(NiGeometry *_pkGeometry, GFGeometryContext *&_rpkContext)
{
    _rpkContext = nullptr;
    if (!_pkGeometry)
        return;
    auto *pkExtra = NiDynamicCast<GFGeomContextExtraData>(_pkGeometry->GetExtraData("GFGeometryContext"));
    if (!pkExtra)
    {
        pkExtra = new GFGeomContextExtraData;
        if (!_pkGeometry->AddExtraDataByKey("GFGeometryContext", pkExtra))
        {
            // Another kind of extra data holds the name: the geometry keeps it, the pass a
            // context of its own for this use only.
            static GFGeometryContext s_kScratch;
            delete pkExtra;
            // Reset first, because the static object still carries the flags and cached shaders of
            // the geometry that used it last.
            s_kScratch = GFGeometryContext();
            _rpkContext = &s_kScratch;
            GFGeometryContext::Build(_pkGeometry, s_kScratch);
            GFShaderBank::GetInstance()->SelectPrograms(_pkGeometry, s_kScratch);
            return;
        }
    }
    _rpkContext = &pkExtra->m_kContext;
    if (_rpkContext->m_bBuilt)
        return;
    GFRegisterPass(_pkGeometry);
    GFGeometryContext::Build(_pkGeometry, *_rpkContext);
    GFShaderBank::GetInstance()->SelectPrograms(_pkGeometry, *_rpkContext);
    // Set only after both steps are done; later calls return the stored context as it is, without
    // looking at the geometry again.
    _rpkContext->m_bBuilt = 1;
}

void GFPass::ApplyShader(GFGeometryContext *_pkContext, NiGeometry *_pkGeometry)
{
    if (!_pkContext || !_pkGeometry)
        return;
    // The modulo keeps the index inside the per-technique arrays: a technique equal to
    // GFTECHNIQUE_COUNT wraps to 0.
    const ui32x uiTechnique = m_oPassContext.m_uiTechnique % GFTECHNIQUE_COUNT;
    // The separate resolved flag lets even a null shader be remembered, so that lookup is not
    // repeated on each draw. A context not marked built is resolved on every call.
    if (!_pkContext->m_abTechniqueResolved[uiTechnique] || !_pkContext->m_bBuilt)
    {
        _pkContext->m_aspTechniqueShader[uiTechnique] = GFShaderBank::GetInstance()->GetShader(_pkGeometry, *_pkContext, m_oPassContext);
        _pkContext->m_abTechniqueResolved[uiTechnique] = 1;
    }
    _pkGeometry->SetShader(_pkContext->m_aspTechniqueShader[uiTechnique]);
}

// ---------------------------------------------------------------------------------------

bool GFSetShaderMap(NiGeometry *_pkGeometry, NiTexture *_pkTexture, ui32x _uiSlot, ui32x _uiMapID)
{
    NiTexturingProperty *pkTexturing = TexturingOf(_pkGeometry);
    if (!pkTexturing)
        return false;
    NiTexturingProperty::ShaderTextureMap *pkMap = pkTexturing->FindShaderMap(_uiSlot);
    if (!pkMap)
    {
        pkMap = new NiTexturingProperty::ShaderTextureMap(_pkTexture, 0, 0);
        pkTexturing->AssignShaderMap(_uiSlot, pkMap);
    }
    // Done for new and existing maps alike. A null texture empties the slot but keeps the map
    // object, which is how the depth pass clears its shadow slots.
    pkMap->SetTexture(_pkTexture);
    pkMap->SetID(_uiMapID);
    return true;
}

bool GFHasShaderMap(NiGeometry *_pkGeometry, ui32x _uiSlot)
{
    NiTexturingProperty *pkTexturing = TexturingOf(_pkGeometry);
    // Tests for the map object, not its texture: a slot emptied by GFSetShaderMap with a null
    // texture still counts.
    return pkTexturing && pkTexturing->FindShaderMap(_uiSlot);
}

bool GFHasGlowMap(NiGeometry *_pkGeometry)
{
    NiTexturingProperty *pkTexturing = TexturingOf(_pkGeometry);
    return pkTexturing && pkTexturing->GetGlowMap();
}

bool GFIsAlphaBlended(NiGeometry *_pkGeometry)
{
    NiAlphaProperty *pkAlpha = AlphaOf(_pkGeometry);
    return pkAlpha && pkAlpha->GetAlphaBlending();
}

void GFSetAlphaBlending(NiGeometry *_pkGeometry, bool _bOn, ui32x _uiSource, ui32x _uiDestination)
{
    if (!_pkGeometry)
        return;
    NiAlphaProperty *pkAlpha = OwnAlpha(_pkGeometry);
    pkAlpha->SetAlphaBlending(_bOn);
    // The blend modes are stored even when blending is switched off. The mask keeps the low four
    // bits, so 0x16 becomes 6.
    pkAlpha->SetSrcBlendMode(NiAlphaProperty::AlphaFunction(_uiSource & 0xF));
    pkAlpha->SetDestBlendMode(NiAlphaProperty::AlphaFunction(_uiDestination & 0xF));
}

void GFSetAlphaTest(NiGeometry *_pkGeometry, bool _bOn, ui32x _uiFunction, ui8x _ucReference)
{
    if (!_pkGeometry)
        return;
    NiAlphaProperty *pkAlpha = OwnAlpha(_pkGeometry);
    pkAlpha->SetAlphaTesting(_bOn);
    pkAlpha->SetTestMode(NiAlphaProperty::TestFunction(_uiFunction & 0x7));
    pkAlpha->SetTestRef(_ucReference);
}

bool GFSetLightConstants(NiDynamicEffect *_pkLight)
{
    if (auto *pkPoint = NiDynamicCast<NiPointLight>(_pkLight))
        return GFSetPointLightConstants(pkPoint);
    if (auto *pkDirectional = NiDynamicCast<NiDirectionalLight>(_pkLight))
        return GFSetDirectionalLightConstants(pkDirectional);
    return false;
}

bool GFSetPointLightConstants(NiPointLight *_pkLight)
{
    if (!_pkLight)
        return false;
    bool b = SetLightColours(_pkLight);
    const f32x afAttenuation[3] = {_pkLight->GetConstantAttenuation(), _pkLight->GetLinearAttenuation(),
                                   _pkLight->GetQuadraticAttenuation()};
    b = SetGlobal("vLightAttenuation", sizeof(afAttenuation), afAttenuation) && b;
    // WorldLight carries a position here but a direction in GFSetDirectionalLightConstants, so the
    // shader in use has to match the light set last.
    return SetPoint("WorldLight", _pkLight->GetWorldTranslate()) && b;
}

bool GFSetDirectionalLightConstants(NiDirectionalLight *_pkLight)
{
    if (!_pkLight)
        return false;
    bool b = SetLightColours(_pkLight);
    return SetPoint("WorldLight", _pkLight->GetWorldDirection()) && b;
}

bool GFSetAmbientOnly(const NiColor &_rkColour)
{
    bool b = SetColour("vLightAmbient", _rkColour);
    // Black overwrites the diffuse and specular colours of the light set before, which would
    // otherwise stay in the global constants.
    b = SetColour("vLightDiffuse", NiColor(0, 0, 0)) && b;
    return SetColour("vLightSpecular", NiColor(0, 0, 0)) && b;
}

bool GFSetGlareParams(f32x _fA, f32x _fB, f32x _fC)
{
    // With 2, 0.5 and 3 the uploads are vGlareParams (2, 2, 2, 0.5) and BlurWidth (3, 3, 3, 3).
    const f32x afGlare[4] = {_fA, _fA, _fA, _fB}, afWidth[4] = {_fC, _fC, _fC, _fC};
    SetGlobal("vGlareParams", sizeof(afGlare), afGlare);
    SetGlobal("BlurWidth", sizeof(afWidth), afWidth);
    return true;
}

bool GFSetExtraParams0(f32x _f0, f32x _f1, f32x _f2, f32x _f3)
{
    const f32x af[4] = {_f0, _f1, _f2, _f3};
    SetGlobal("ExtraParams0", sizeof(af), af);
    return true;
}
