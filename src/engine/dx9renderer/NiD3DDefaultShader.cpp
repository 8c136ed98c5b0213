// The default fixed-function shader: building blocks (open and close a pass, map, bump, effect
// and clipping stages), the effect lists and their coordinate generation, and the pass building
// of one draw, with multipass fog.
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include <algorithm>
#include <cstring>

// Turns one draw's properties and dynamic effects into a list of fixed-function passes made of
// texture stages. The pre-process step updates render and light state, the update step resets and
// rebuilds the passes, and the post-process step puts the lighting state back. Pass building is a
// small state machine: a pass is opened, stages are added while the stage and texture budgets
// last, and closing it counts it and may add a held-back base map stage. Lights and maps come
// first, then decals, shadows, environment, glow and fog maps, since later layers act on what is
// already drawn. Fog over several passes is settled last, once their blend modes are known.
NiImplementRTTI(NiD3DDefaultShader, NiD3DShader);

namespace
{
// Indexed by the alpha property's blend mode, so the entries must keep the order of that
// enumeration.
const ui32x s_auiBlend[] = {D3DBLEND_ONE,         D3DBLEND_ZERO,        D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
                            D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                            D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};

// The stage builders write a full set of defaults through this, and the callers then write over
// single states on the stage they get back.
void fn_vStage(NiD3DTextureStage *_pkStage, ui32x _uiState, ui32x _uiValue)
{
    _pkStage->GetGroup()->SetStageState(_uiState, _uiValue, false);
}

// The default is loaded first, so a pass without a state group reads as having the default value.
ui32x fn_uiGroupState(NiD3DPass *_pkPass, ui32x _uiState, ui32x _uiDefault)
{
    ui32x uiValue = _uiDefault;
    bool bSave = false;
    if (_pkPass && _pkPass->GetRenderStateGroup())
        _pkPass->GetRenderStateGroup()->GetRenderState(_uiState, uiValue, bSave);
    return uiValue;
}

// Creates the group on first use. The first pass is opened without one, so code that adds states
// to it later must come through here.
NiD3DRenderStateGroup *fn_pkGroup(NiD3DPass *_pkPass)
{
    if (!_pkPass->GetRenderStateGroup())
        _pkPass->SetRenderStateGroup(NiD3DRenderStateGroup::CreateNewGroup());
    return _pkPass->GetRenderStateGroup();
}

bool fn_bHasTexture(const NiTexturingProperty::Map *_pkMap)
{
    return _pkMap && _pkMap->GetTexture();
}

// Stage states are 32-bit integers even where Direct3D reads them as floats, so the bits are
// passed unchanged: 1.0f becomes 0x3F800000.
ui32x fn_uiFloatBits(f32x _f)
{
    ui32x ui;
    std::memcpy(&ui, &_f, 4);
    return ui;
}

// Coordinate generation by the effect's coordinate mode: the camera-space source of the
// coordinates, the transform flags (PROJECTED_FLAGS: the renderer's projected-texture flags) and
// whether the translation carries the camera position into the projection.
constexpr ui32x PROJECTED_FLAGS = 0xFFFFFFFFu;
struct CoordGen
{
    ui32x m_uiSource;
    ui32x m_uiFlags;
    bool m_bWorldTranslation;
};
// Indexed by the effect's coordinate mode. Reflection vectors and normals are directions, which do
// not depend on where the camera stands, so their rows leave the camera position out.
const CoordGen s_akCoordGen[] = {
    {D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, true},            // WORLD_PARALLEL
    {D3DTSS_TCI_CAMERASPACEPOSITION, PROJECTED_FLAGS, true},           // WORLD_PERSPECTIVE
    {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT2, false},   // SPHERE_MAP
    {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT3, false},   // SPECULAR_CUBE_MAP
    {D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT3, false},             // DIFFUSE_CUBE_MAP
};

// A mode read from a file may lie outside the table: it projects as WORLD_PARALLEL, as the
// effect's own world projection treats it.
const CoordGen &fn_rkCoordGen(const NiTextureEffect *_pkEffect)
{
    // The unsigned cast turns a negative mode into a huge number, so the one comparison below
    // catches both ends.
    ui32x uiMode = ui32x(_pkEffect->GetTextureCoordGen());
    return s_akCoordGen[uiMode < sizeof(s_akCoordGen) / sizeof(s_akCoordGen[0]) ? uiMode : 0];
}

// With the camera-to-world matrix, rows 0 to 2 are the camera's axes in world space, so the result
// is the part of a world vector along one camera axis.
f32x fn_fDotRow(const D3DMATRIX &_rk, ui32x _uiRow, const NiPoint3 &_rkVector)
{
    return _rk.m[_uiRow][0] * _rkVector.x + _rk.m[_uiRow][1] * _rkVector.y + _rk.m[_uiRow][2] * _rkVector.z;
}
} // namespace

NiD3DDefaultShader::NiD3DDefaultShader() : NiD3DShader("NiD3DDefaultShader") {}

// Repeating the call with the same renderer is cheap and succeeds. The device caps read here steer
// the pass building: blending by texture alpha decides whether decals and fog maps may share the
// first pass, and the bump operation whether the environment map can be perturbed.
bool NiD3DDefaultShader::Initialize(NiDX9Renderer *_pkRenderer)
{
    if (IsInitialized() && _pkRenderer && _pkRenderer == m_pkD3DRenderer)
        return true;
    if (!NiD3DShader::Initialize(_pkRenderer))
        return false;
    DWORD dwOps = _pkRenderer->GetDeviceCaps().TextureOpCaps;
    m_bTextureAlphaBlending = (dwOps & D3DTEXOPCAPS_BLENDTEXTUREALPHA) != 0;
    // The variant with luminance wins when the device offers both.
    if (dwOps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE)
        m_uiBumpOp = D3DTOP_BUMPENVMAPLUMINANCE;
    else if (dwOps & D3DTEXOPCAPS_BUMPENVMAP)
        m_uiBumpOp = D3DTOP_BUMPENVMAP;
    return true;
}

// Render and light state must be brought up to date before the base class runs. Without a property
// state the light manager is still told, with null properties, so it does not keep those of an
// earlier draw.
ui32x NiD3DDefaultShader::PreProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects,
                                             const NiTransform &_rkWorld, const NiBound &_rkBound)
{
    if (m_pkD3DRenderState && _pkState)
        m_pkD3DRenderState->UpdateRenderState(_pkState);
    if (m_pkD3DRenderer && m_pkD3DRenderer->GetLightManager())
    {
        const NiTexturingProperty *pkTexturing =
            _pkState ? static_cast<const NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
        const NiVertexColorProperty *pkVertexColor =
            _pkState ? static_cast<const NiVertexColorProperty *>(_pkState->GetProperty(NiProperty::VERTEX_COLOR)) : nullptr;
        m_pkD3DRenderer->GetLightManager()->SetState(_pkEffects, pkTexturing, pkVertexColor);
    }
    ui32x uiResult = NiD3DShader::PreProcessPipeline(_pkGeometry, _pkSkin, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
    // Read after the steps above so that it holds the lighting value they settled on;
    // PostProcessPipeline writes it back once the passes are drawn.
    if (m_pkD3DRenderState)
        m_uiSavedLighting = m_pkD3DRenderState->GetRenderState(D3DRS_LIGHTING);
    return uiResult;
}

ui32x NiD3DDefaultShader::UpdatePipeline(NiGeometry *_pkGeometry, const NiSkinInstance *, NiGeometryBufferData *_pkBuffData,
                                         const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &,
                                         const NiBound &)
{
    // BuildPasses takes a pass count of zero to mean that the first pass is still to be finished,
    // so the previous draw's passes must go first.
    ResetPasses();
    return BuildPasses(_pkGeometry, _pkBuffData, _pkState, _pkEffects);
}

ui32x NiD3DDefaultShader::PostProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                              const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects,
                                              const NiTransform &_rkWorld, const NiBound &_rkBound)
{
    if (m_pkD3DRenderState)
        m_pkD3DRenderState->SetRenderState(D3DRS_LIGHTING, m_uiSavedLighting);
    return NiD3DShader::PostProcessPipeline(_pkGeometry, _pkSkin, _pkBuffData, _pkState, _pkEffects, _rkWorld, _rkBound);
}

// ---- building blocks ----

void NiD3DDefaultShader::OpenPass(ui32x _uiSource, ui32x _uiDest, bool _bReserve, bool _bOneShot)
{
    // A pass that is already open is kept and the arguments are ignored. A caller that needs
    // another blend mode or fresh budgets must call ClosePass first.
    if (m_pkOpenPass)
        return;
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    m_kPasses.push_back(pkPass); // the pool's reference becomes the shader's
    // The first pass gets no blend states here and draws with those already set for the object.
    // Later passes have to state how they combine with the frame.
    if (m_kPasses.size() > 1)
    {
        NiD3DRenderStateGroup *pkGroup = fn_pkGroup(pkPass);
        // One and zero simply overwrite the frame, so blending is switched off instead of being
        // set to those factors.
        if (_uiSource == D3DBLEND_ONE && _uiDest == D3DBLEND_ZERO)
        {
            pkGroup->SetRenderState(D3DRS_ALPHABLENDENABLE, 0, true);
        }
        else
        {
            pkGroup->SetRenderState(D3DRS_SRCBLEND, _uiSource, false);
            pkGroup->SetRenderState(D3DRS_DESTBLEND, _uiDest, false);
            pkGroup->SetRenderState(D3DRS_ALPHABLENDENABLE, 1, true);
        }
    }
    m_pkOpenPass = pkPass;
    m_bReserveBaseAlpha = _bReserve;
    m_bOneShotDiffuseAlpha = _bOneShot;
    // A reserved pass hides one stage and one texture from the callers, so ClosePass is sure to
    // have budget for the base map. With eight of each, seven are left to fill.
    m_uiStagesLeft = NiD3DPass::GetMaxTextureStages() - (_bReserve ? 1 : 0);
    m_uiTexturesLeft = NiD3DPass::GetMaxTextures() - (_bReserve ? 1 : 0);
}

void NiD3DDefaultShader::ClosePass(const NiTexturingProperty::Map *_pkBase)
{
    // Closing with nothing open does nothing, which lets the callers close without checking.
    if (!m_pkOpenPass)
        return;
    if (m_bReserveBaseAlpha && fn_bHasTexture(_pkBase))
    {
        // The reserved stage: reopened for it.
        m_uiStagesLeft++;
        m_uiTexturesLeft++;
        if (NiD3DTextureStage *pkStage = AddMapStage(_pkBase, MapSet(_pkBase)))
        {
            // The colour passes through unchanged, while alpha becomes the base map's alpha times
            // the diffuse alpha. A pass that does not draw the base map thus still blends or
            // alpha-tests with the right alpha.
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
    }
    // The count covers closed passes only: it stays zero while the first pass is open, and the
    // pass building tests for exactly that.
    m_pkOpenPass = nullptr;
    m_uiPassCount++;
    m_uiStagesLeft = m_uiTexturesLeft = 0;
}

// Tells whether more layers with this blend may go into the current pass. With no pass open, or
// still in the first one, the answer is yes. Otherwise both factors must have been recorded, so a
// later pass opened as one and zero, which records neither, answers no.
bool NiD3DDefaultShader::OpenPassBlendsAs(ui32x _uiSource, ui32x _uiDest) const
{
    if (m_uiPassCount == 0 || !m_pkOpenPass)
        return true;
    NiD3DRenderStateGroup *pkGroup = m_pkOpenPass->GetRenderStateGroup();
    ui32x uiSource = 0, uiDest = 0;
    bool bSave = false;
    return pkGroup && pkGroup->GetRenderState(D3DRS_SRCBLEND, uiSource, bSave) && pkGroup->GetRenderState(D3DRS_DESTBLEND, uiDest, bSave) &&
           uiSource == _uiSource && uiDest == _uiDest;
}

ui32x NiD3DDefaultShader::MapSet(const NiTexturingProperty::Map *_pkMap) const
{
    // Clamps to the last set the object has: with two sets the highest index is 1, so a map asking
    // for set 3 uses set 1. A null map gives 0.
    return _pkMap ? std::min(_pkMap->GetTextureIndex(), m_uiMaxTexCoordIndex) : 0;
}

// Appends one stage to the open pass. A map with a texture gives a texture stage; a null or
// textureless one gives a stage that feeds in the diffuse colour. Returns null when no pass is
// open or the budget is spent, which callers take as a sign to go on in another pass. The returned
// stage is held by the pass, and callers use it only to change its operations.
NiD3DTextureStage *NiD3DDefaultShader::AddMapStage(const NiTexturingProperty::Map *_pkMap, ui32x _uiSet)
{
    bool bTextured = fn_bHasTexture(_pkMap);
    if (!m_pkOpenPass || !m_uiStagesLeft || (bTextured && !m_uiTexturesLeft) || !m_pkOpenPass->CanAddStages(1, bTextured ? 1 : 0))
        return nullptr;
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    fn_vStage(pkStage, D3DTSS_RESULTARG, D3DTA_CURRENT);
    if (bTextured)
    {
        pkStage->SetTexture(_pkMap->GetTexture());
        pkStage->SetTexCoordIndex(_uiSet);
        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        fn_vStage(pkStage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        // The first stage added after opening takes alpha from the diffuse colour when asked to;
        // the later ones hand on the current alpha.
        fn_vStage(pkStage, D3DTSS_ALPHAARG2, m_bOneShotDiffuseAlpha ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        m_bOneShotDiffuseAlpha = false;
        pkStage->SetFilterMode(_pkMap->GetFilterMode());
        pkStage->SetClampMode(_pkMap->GetClampMode());
        if (NiTextureTransform *pkTransform = _pkMap->GetTextureTransform())
        {
            const f32x *pf = pkTransform->GetMatrix();
            D3DMATRIX kMatrix = {};
            // The 3x3 transform is transposed for Direct3D's row vectors, and its offsets go into
            // the third row, because two-component coordinates are extended with a 1 in third
            // place. So u becomes pf[0] * u + pf[1] * v + pf[2], and a pf[2] of 0.5 shifts u by
            // half the texture.
            kMatrix.m[0][0] = pf[0], kMatrix.m[0][1] = pf[3];
            kMatrix.m[1][0] = pf[1], kMatrix.m[1][1] = pf[4];
            kMatrix.m[2][0] = pf[2], kMatrix.m[2][1] = pf[5];
            pkStage->SetTextureTransform(kMatrix);
            pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_OWN);
            fn_vStage(pkStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        }
        else
        {
            fn_vStage(pkStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
        m_uiTexturesLeft--;
    }
    else
    {
        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        fn_vStage(pkStage, D3DTSS_ALPHAOP, m_bOneShotDiffuseAlpha ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
        fn_vStage(pkStage, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        m_bOneShotDiffuseAlpha = false;
        // A diffuse stage also uses up a texture from the budget; the check keeps the unsigned
        // count from wrapping below zero.
        if (m_uiTexturesLeft)
            m_uiTexturesLeft--;
    }
    m_uiStagesLeft--;
    // The hint is the next free slot. Stages go in order, and BuildPasses reads a hint of 0 as an
    // empty pass.
    m_pkOpenPass->SetStage(m_pkOpenPass->GetNextStageHint(), pkStage);
    pkStage->DecRefCount(); // the pass holds it
    return pkStage;
}

// Starts from an ordinary map stage and replaces the colour operation. Direct3D applies the bump
// offset to the coordinates of the following stage, so the stage to be perturbed must be added
// directly after this one.
NiD3DTextureStage *NiD3DDefaultShader::AddBumpStage(const NiTexturingProperty::BumpMap *_pkMap, ui32x _uiSet)
{
    if (!fn_bHasTexture(_pkMap))
        return nullptr;
    NiD3DTextureStage *pkStage = AddMapStage(_pkMap, _uiSet);
    if (!pkStage)
        return nullptr;
    fn_vStage(pkStage, D3DTSS_COLOROP, m_uiBumpOp);
    fn_vStage(pkStage, D3DTSS_BUMPENVMAT00, fn_uiFloatBits(_pkMap->GetBumpMat00()));
    fn_vStage(pkStage, D3DTSS_BUMPENVMAT01, fn_uiFloatBits(_pkMap->GetBumpMat01()));
    fn_vStage(pkStage, D3DTSS_BUMPENVMAT10, fn_uiFloatBits(_pkMap->GetBumpMat10()));
    fn_vStage(pkStage, D3DTSS_BUMPENVMAT11, fn_uiFloatBits(_pkMap->GetBumpMat11()));
    fn_vStage(pkStage, D3DTSS_BUMPENVLSCALE, fn_uiFloatBits(_pkMap->GetLumaScale()));
    fn_vStage(pkStage, D3DTSS_BUMPENVLOFFSET, fn_uiFloatBits(_pkMap->GetLumaOffset()));
    return pkStage;
}

// Joins camera-to-world with the effect's world projection, because the generated coordinates are
// in camera space. Each column yields one texture coordinate. Example: an unrotated camera at x =
// 10, projection row (0.1, 0, 0) and translation 0.5 give an offset of 1.5. A point at camera x =
// 5 maps to 0.5 + 1.5 = 2, the same as its world x of 15 times 0.1 plus 0.5.
D3DMATRIX NiD3DDefaultShader::ComputeEffectMatrix(const NiTextureEffect *_pkEffect, const D3DMATRIX &_rkCameraToWorld)
{
    D3DMATRIX kMatrix = {};
    const NiMatrix3 &rkProj = _pkEffect->GetWorldProjectionMatrix();
    const NiPoint3 &rkTrans = _pkEffect->GetWorldProjectionTranslation();
    bool bWorld = fn_rkCoordGen(_pkEffect).m_bWorldTranslation;
    NiPoint3 kCamera(_rkCameraToWorld.m[3][0], _rkCameraToWorld.m[3][1], _rkCameraToWorld.m[3][2]);
    for (ui32x uiCol = 0; uiCol < 3; uiCol++)
    {
        NiPoint3 kProjRow(rkProj.GetEntry(uiCol, 0), rkProj.GetEntry(uiCol, 1), rkProj.GetEntry(uiCol, 2));
        for (ui32x uiRow = 0; uiRow < 3; uiRow++)
            kMatrix.m[uiRow][uiCol] = fn_fDotRow(_rkCameraToWorld, uiRow, kProjRow);
        f32x fTrans = uiCol == 0 ? rkTrans.x : uiCol == 1 ? rkTrans.y : rkTrans.z;
        kMatrix.m[3][uiCol] = bWorld ? kProjRow * kCamera + fTrans : fTrans;
    }
    return kMatrix;
}

// Maps signed distance from the clipping plane to u, with 0.5, the middle of the two-texel
// texture, on the plane itself. Shadows flip the plane, which swaps the two sides. Example: for
// normal (1, 0, 0) and constant 3, a point at x = 5 gets u = 2.5 for a light and -1.5 for a
// shadow.
D3DMATRIX NiD3DDefaultShader::ComputeClipMatrix(const NiTextureEffect *_pkEffect, const D3DMATRIX &_rkCameraToWorld)
{
    D3DMATRIX kMatrix = {};
    const NiPlane &rkPlane = _pkEffect->GetWorldClippingPlane();
    f32x fSign = _pkEffect->GetTextureType() == NiTextureEffect::PROJECTED_SHADOW ? -1.0f : 1.0f;
    NiPoint3 kNormal = rkPlane.GetNormal() * fSign;
    f32x fConstant = rkPlane.GetConstant() * fSign;
    NiPoint3 kCamera(_rkCameraToWorld.m[3][0], _rkCameraToWorld.m[3][1], _rkCameraToWorld.m[3][2]);
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        kMatrix.m[uiRow][0] = fn_fDotRow(_rkCameraToWorld, uiRow, kNormal);
    kMatrix.m[3][0] = kNormal * kCamera + 0.5f - fConstant;
    return kMatrix;
}

// The counterpart of AddMapStage for an effect's texture, with the same budget rules and defaults.
// The coordinates are generated from camera space instead of being read from the vertices.
NiD3DTextureStage *NiD3DDefaultShader::AddEffectStage(NiTextureEffect *_pkEffect)
{
    if (!_pkEffect || !m_pkOpenPass || !m_uiStagesLeft || !m_uiTexturesLeft || !m_pkOpenPass->CanAddStages(1, 1))
        return nullptr;
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    fn_vStage(pkStage, D3DTSS_RESULTARG, D3DTA_CURRENT);
    pkStage->SetTexture(_pkEffect->GetEffectTexture());
    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    fn_vStage(pkStage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    fn_vStage(pkStage, D3DTSS_ALPHAARG2, m_bOneShotDiffuseAlpha ? D3DTA_DIFFUSE : D3DTA_CURRENT);
    m_bOneShotDiffuseAlpha = false;
    pkStage->SetFilterMode(ui32x(_pkEffect->GetTextureFilter()));
    pkStage->SetClampMode(ui32x(_pkEffect->GetTextureClamp()));
    const CoordGen &rkGen = fn_rkCoordGen(_pkEffect);
    // The marker value from the table is swapped for the renderer's actual flags here, so it never
    // reaches the device.
    ui32x uiFlags = rkGen.m_uiFlags == PROJECTED_FLAGS ? NiDX9Renderer::GetProjectedTextureFlags() : rkGen.m_uiFlags;
    pkStage->SetTexCoordIndex(rkGen.m_uiSource);
    fn_vStage(pkStage, D3DTSS_TEXTURETRANSFORMFLAGS, uiFlags);
    if (uiFlags != D3DTTFF_DISABLE && uiFlags != D3DTTFF_PROJECTED && m_pkD3DRenderer)
    {
        // The view changes from frame to frame, so the matrix is worked out from the current
        // inverse view matrix each time the stage is built.
        pkStage->SetTextureTransform(ComputeEffectMatrix(_pkEffect, m_pkD3DRenderer->GetInverseViewMatrix()));
        pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_OWN);
    }
    m_uiTexturesLeft--;
    m_uiStagesLeft--;
    m_pkOpenPass->SetStage(m_pkOpenPass->GetNextStageHint(), pkStage);
    pkStage->DecRefCount(); // the pass holds it
    return pkStage;
}

// Must directly follow the stage it clips, since it combines the texel for the pixel's side of the
// plane with the current colour. Alpha is passed on. Modulate suits lights, where a black texel
// removes the light; shadow callers change the operation afterwards.
NiD3DTextureStage *NiD3DDefaultShader::AddClipStage(NiTextureEffect *_pkEffect)
{
    NiTexture *pkTwoTexel = m_pkD3DRenderer ? m_pkD3DRenderer->GetTwoTexelTexture() : nullptr;
    if (!_pkEffect || !pkTwoTexel || !m_pkOpenPass || !m_uiStagesLeft || !m_uiTexturesLeft || !m_pkOpenPass->CanAddStages(1, 1))
        return nullptr;
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    fn_vStage(pkStage, D3DTSS_RESULTARG, D3DTA_CURRENT);
    pkStage->SetTexture(pkTwoTexel);
    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    fn_vStage(pkStage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    fn_vStage(pkStage, D3DTSS_ALPHAARG2, m_bOneShotDiffuseAlpha ? D3DTA_DIFFUSE : D3DTA_CURRENT);
    m_bOneShotDiffuseAlpha = false;
    pkStage->SetFilterMode(0);
    pkStage->SetClampMode(0);
    pkStage->SetTexCoordIndex(D3DTSS_TCI_CAMERASPACEPOSITION);
    fn_vStage(pkStage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    pkStage->SetTextureTransform(ComputeClipMatrix(_pkEffect, m_pkD3DRenderer->GetInverseViewMatrix()));
    pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_OWN);
    m_uiTexturesLeft--;
    m_uiStagesLeft--;
    m_pkOpenPass->SetStage(m_pkOpenPass->GetNextStageHint(), pkStage);
    pkStage->DecRefCount(); // the pass holds it
    return pkStage;
}

// Sorts the usable effects into lists by the way they are drawn. The lists are kept while the same
// effect state object comes in, and a null state leaves them empty. They hold plain pointers and
// take no ownership.
void NiD3DDefaultShader::CollectEffects(const NiDynamicEffectState *_pkEffects)
{
    if (_pkEffects == m_spCachedEffects)
        return;
    m_spCachedEffects = const_cast<NiDynamicEffectState *>(_pkEffects);
    for (std::vector<NiTextureEffect *> &rk : m_akEffects)
        rk.clear();
    if (!_pkEffects)
        return;
    NiDX9TextureManager *pkManager = m_pkD3DRenderer ? m_pkD3DRenderer->GetTextureManager() : nullptr;
    // An effect counts when it is switched on and its texture has a format the texture manager
    // knows. Without a renderer there is no manager, so nothing qualifies.
    auto fnUsable = [pkManager](NiTextureEffect *_pkEffect) {
        return _pkEffect && _pkEffect->GetSwitch() && _pkEffect->GetEffectTexture() && pkManager &&
               pkManager->GetFormatKind(_pkEffect->GetEffectTexture()) != NiDX9PixelFormat::TEX_KIND_NONE;
    };
    for (const NiTPointerList<NiDynamicEffect *> *pkList : {&_pkEffects->GetProjLightList(), &_pkEffects->GetProjShadowList()})
    {
        for (NiTListIterator kPos = pkList->GetHeadPos(); kPos;)
        {
            // Effects of another class cast to null and are dropped by the test below.
            NiTextureEffect *pkEffect = NiDynamicCast<NiTextureEffect>(pkList->GetNext(kPos));
            if (!fnUsable(pkEffect))
                continue;
            bool bShadow = pkEffect->GetTextureType() == NiTextureEffect::PROJECTED_SHADOW;
            bool bClipped = pkEffect->GetClippingPlaneEnable();
            // Filed by the effect's own type, not by the list it came from. Those with a clipping
            // plane are kept apart because they need two stages.
            m_akEffects[bShadow ? (bClipped ? SHADOWS_CLIPPED : SHADOWS) : (bClipped ? LIGHTS_CLIPPED : LIGHTS)].push_back(pkEffect);
        }
    }
    if (fnUsable(_pkEffects->GetEnvironmentMap()))
        m_akEffects[ENVIRONMENT_MAPS].push_back(_pkEffects->GetEnvironmentMap());
    if (fnUsable(_pkEffects->GetFogMap()))
        m_akEffects[FOG_MAPS].push_back(_pkEffects->GetFogMap());
}

// ---- building the passes ----

ui32x NiD3DDefaultShader::BuildPasses(NiGeometry *_pkGeometry, NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                       const NiDynamicEffectState *_pkEffects)
{
    // Lays down the layers in drawing order, keeping a pass open across layers for as long as
    // blend mode and budgets allow. Returns 0, or -1 cast to unsigned when the inputs cannot be
    // drawn: geometry needs buffer data, and a call without geometry needs valid buffer data and a
    // property state.
    m_pkOpenPass = nullptr;
    if (_pkGeometry ? !_pkBuffData : (!_pkBuffData || !_pkBuffData->IsValid() || !_pkState))
        return ui32x(-1);
    CollectEffects(_pkEffects);
    const std::vector<NiTextureEffect *> &rkClippedLights = m_akEffects[LIGHTS_CLIPPED];
    const std::vector<NiTextureEffect *> &rkLights = m_akEffects[LIGHTS];

    // Texture coordinate sets and maps.
    ui32x uiSets = 0;
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    // Geometry that may change takes its set count from the model data, static geometry from the
    // buffer.
    if (pkData && pkData->GetConsistency() != NiGeometryData::STATIC)
        uiSets = pkData->GetTextureSets() & 0x3F;
    else
        uiSets = _pkBuffData->GetTextureSets();
    uiSets = std::min(uiSets, 8u);
    const NiTexturingProperty *pkTexturing =
        _pkState ? static_cast<const NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
    const NiTexturingProperty::Map *pkBase = nullptr, *pkDark = nullptr, *pkDetail = nullptr, *pkGlow = nullptr, *pkGloss = nullptr;
    const NiTexturingProperty::BumpMap *pkBump = nullptr;
    std::vector<const NiTexturingProperty::Map *> kDecals;
    NiTexturingProperty::ApplyMode eApply = NiTexturingProperty::APPLY_MODULATE;
    if (pkTexturing)
        eApply = pkTexturing->GetApplyMode();
    // Without texture coordinates no map can be placed, so the map pointers stay null. The apply
    // mode still counts, as it also governs the diffuse colour.
    if (uiSets && pkTexturing)
    {
        m_uiMaxTexCoordIndex = uiSets - 1;
        auto fnPresent = [](const NiTexturingProperty::Map *_pk) { return fn_bHasTexture(_pk) ? _pk : nullptr; };
        pkBase = fnPresent(pkTexturing->GetBaseMap());
        pkDark = fnPresent(pkTexturing->GetDarkMap());
        pkDetail = fnPresent(pkTexturing->GetDetailMap());
        pkGlow = fnPresent(pkTexturing->GetGlowMap());
        pkGloss = fnPresent(pkTexturing->GetGlossMap());
        pkBump = fn_bHasTexture(pkTexturing->GetBumpMap()) ? pkTexturing->GetBumpMap() : nullptr;
        for (ui32x ui = 0; ui < pkTexturing->GetDecalMapCount(); ui++)
        {
            if (const NiTexturingProperty::Map *pkDecal = fnPresent(pkTexturing->GetDecalMap(ui)))
                kDecals.push_back(pkDecal);
        }
    }
    else
    {
        m_uiMaxTexCoordIndex = 0;
    }

    // Alpha.
    const NiAlphaProperty *pkAlpha = _pkState ? static_cast<const NiAlphaProperty *>(_pkState->GetProperty(NiProperty::ALPHA)) : nullptr;
    auto fnAlphaMode = [](ui32x _ui) { return _ui >= NiAlphaProperty::ALPHA_SRCALPHA && _ui <= NiAlphaProperty::ALPHA_SRCALPHASAT; };
    // Blending matters here only if a factor reads alpha; a purely additive one and one blend
    // needs no alpha carried through the passes.
    bool bBlendWithAlpha = pkAlpha && pkAlpha->GetAlphaBlending() &&
                           (fnAlphaMode(pkAlpha->GetSrcBlendMode()) || fnAlphaMode(pkAlpha->GetDestBlendMode()));
    bool bAlphaTest = pkAlpha && pkAlpha->GetAlphaTesting();
    bool bNeedBaseAlpha = false, bCarryDiffuseAlpha = false;
    if (bBlendWithAlpha || bAlphaTest)
    {
        // Decal mode does not take its alpha from the base map, and replace mode ignores the
        // diffuse alpha.
        bNeedBaseAlpha = pkBase && eApply != NiTexturingProperty::APPLY_DECAL;
        bCarryDiffuseAlpha = eApply != NiTexturingProperty::APPLY_REPLACE;
    }
    // Later additive passes use the object's own source factor, so a half-transparent object with
    // source alpha adds half of its light. An out-of-range mode falls back to one.
    ui32x uiAlphaSource = bBlendWithAlpha && pkAlpha->GetSrcBlendMode() < NiAlphaProperty::ALPHA_MAX_MODES
                              ? s_auiBlend[pkAlpha->GetSrcBlendMode()]
                              : D3DBLEND_ONE;
    bool bReplace = eApply == NiTexturingProperty::APPLY_REPLACE;
    ui32x uiMaxTextures = NiD3DPass::GetMaxTextures();

    // Counts: modulating stages (projected lights, two stages for one with a clipping plane,
    // and the dark map), base stages, and the pending diffuse.
    ui32x uiQ = ui32x(rkLights.size() + 2 * rkClippedLights.size()) + (pkDark ? 1 : 0);
    ui32x uiR = (pkBase ? 1 : 0) + (pkDetail ? 1 : 0);
    bool bS = !bReplace;
    bool bDarkDone = false, bBaseDone = false, bDetailDone = false;
    size_t uNextClipped = 0, uNextLight = 0;

    while (bS || uiR + uiQ > 0)
    {
        // Kept to detect a round that placed nothing.
        ui32x uiBefore = uiQ + uiR + (bS ? 1 : 0);
        bool bClippedLeft = uNextClipped < rkClippedLights.size();
        // The diffuse colour needs a stage of its own when several lights must be summed before it
        // multiplies them, or when no base or detail map is there to take it in.
        ui32x uiBaseNeeded = uiR + ((bS && (bClippedLeft || uiQ > 1 || uiR == 0)) ? 1 : 0);
        // Everything goes into one pass if it fits. Later passes may finish the job only once the
        // lights are done, since lights add to the frame and the maps multiply it. Example with
        // four textures and stages: three lights, a dark map, base and detail need 4 + 3 = 7. The
        // first pass sums the four modulating stages, and the second multiplies by base times
        // diffuse and by detail.
        bool bAllInOne = m_uiPassCount == 0 ? rkClippedLights.size() <= 1 && uiQ + uiBaseNeeded <= uiMaxTextures
                                            : uiQ == 0 && uiBaseNeeded <= uiMaxTextures;
        // Only a pass that leaves work for later holds back the base alpha stage; the finishing
        // pass draws the base map itself.
        bool bReserve = !bAllInOne && bNeedBaseAlpha;
        bool bOneShot = !bAllInOne && bCarryDiffuseAlpha;
        if (uiQ > 0)
            OpenPass(bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE, D3DBLEND_ONE, bReserve, bOneShot);
        else
            OpenPass(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, bReserve, bOneShot);

        // One projected light with a clipping plane: its stage and the clipping stage together.
        if (bClippedLeft && m_uiStagesLeft >= 2 && m_uiTexturesLeft >= 2)
        {
            // Placed before anything else in the pass: the clipping stage multiplies the whole
            // current colour, so lights summed earlier would be cut off along with this one. For
            // the same reason a pass takes just one.
            NiTextureEffect *pkLight = rkClippedLights[uNextClipped];
            if (AddEffectStage(pkLight))
            {
                if (NiD3DTextureStage *pkClip = AddClipStage(pkLight))
                {
                    fn_vStage(pkClip, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    fn_vStage(pkClip, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                }
                uNextClipped++;
                uiQ -= 2;
            }
        }

        // The dark map, then the projected lights without a plane: summed after the first stage;
        // as the first stage of the pass they take the diffuse colour when little else modulates.
        auto fnModulating = [&](NiD3DTextureStage *_pkStage, bool _bFirst) {
            // Light contributions add up, so stages after the first are summed.
            if (!_bFirst)
            {
                fn_vStage(_pkStage, D3DTSS_COLOROP, D3DTOP_ADD);
            }
            else if (bS && (rkClippedLights.size() - uNextClipped) + (rkLights.size() - uNextLight) + (pkDark && !bDarkDone ? 1 : 0) < 2)
            {
                // The counts still include the stage being placed, so a total below two means it
                // is the last modulating one. It can then multiply by the diffuse colour directly,
                // which saves a stage and settles the pending diffuse.
                fn_vStage(_pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                fn_vStage(_pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                fn_vStage(_pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                fn_vStage(_pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                bS = false;
            }
        };
        if (pkDark && !bDarkDone && m_uiStagesLeft && m_uiTexturesLeft)
        {
            // Has to be read before the stage is added, because adding moves the hint.
            bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
            if (NiD3DTextureStage *pkStage = AddMapStage(pkDark, MapSet(pkDark)))
            {
                fnModulating(pkStage, bFirst);
                bDarkDone = true;
                uiQ--;
            }
        }
        while (uNextLight < rkLights.size() && m_uiStagesLeft && m_uiTexturesLeft)
        {
            bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
            NiD3DTextureStage *pkStage = AddEffectStage(rkLights[uNextLight]);
            // A stage that does not fit leaves the light uncounted, so the next pass picks it up.
            if (!pkStage)
                break;
            fnModulating(pkStage, bFirst);
            uNextLight++;
            uiQ--;
        }

        if (bAllInOne)
        {
            if (pkBase && !bBaseDone)
            {
                bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
                if (NiD3DTextureStage *pkStage = AddMapStage(pkBase, MapSet(pkBase)))
                {
                    if (!bFirst)
                    {
                        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                        // The diffuse alpha is multiplied in here if the diffuse colour has
                        // already been used. If it is still pending, the texture's alpha is taken
                        // as it is and the diffuse stage below deals with the rest.
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, bCarryDiffuseAlpha && !bS ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    }
                    else if (bS)
                    {
                        // An empty pass lets one stage do both jobs, texture times diffuse, and
                        // the pending diffuse is settled.
                        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                        fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                        fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                        bS = false;
                    }
                    else
                    {
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                    }
                    bBaseDone = true;
                    uiR--;
                }
            }
            if (pkDetail && !bDetailDone)
            {
                bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
                if (NiD3DTextureStage *pkStage = AddMapStage(pkDetail, MapSet(pkDetail)))
                {
                    // Doubling makes mid grey neutral: a detail value of 0.5 leaves the colour as
                    // it is, brighter values lighten and darker ones darken.
                    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
                    if (bFirst)
                    {
                        fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                        fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
                        // With no stage before it, the detail map has multiplied the diffuse
                        // colour itself.
                        bS = false;
                    }
                    bDetailDone = true;
                    uiR--;
                }
            }
            if (bS)
            {
                bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
                if (NiD3DTextureStage *pkStage = AddMapStage(nullptr, 0))
                {
                    // As the first stage there is nothing to multiply with, so the diffuse colour
                    // is taken alone.
                    bool bModulate = !bFirst && eApply == NiTexturingProperty::APPLY_MODULATE;
                    fn_vStage(pkStage, D3DTSS_COLOROP, bModulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    fn_vStage(pkStage, D3DTSS_ALPHAOP, bModulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    bS = false;
                }
            }
        }
        else
        {
            // Closing adds the reserved base alpha stage and makes the next round open a new pass.
            // The finishing pass stays open so that later layers can join it.
            ClosePass(pkBase);
        }
        // A device that cannot take what is left would loop for ever: stop.
        if (uiQ + uiR + (bS ? 1 : 0) == uiBefore)
            break;
    }

    // Decals.
    size_t uNextDecal = 0;
    // Decals can blend inside the first pass only if that pass is still open and its alpha is not
    // needed for blending or testing.
    if (!kDecals.empty() && m_bTextureAlphaBlending && m_uiPassCount == 0 && !bBlendWithAlpha && !bAlphaTest && bReplace)
    {
        while (uNextDecal < kDecals.size() && m_uiStagesLeft && m_uiTexturesLeft)
        {
            NiD3DTextureStage *pkStage = AddMapStage(kDecals[uNextDecal], MapSet(kDecals[uNextDecal]));
            if (!pkStage)
                break;
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
            uNextDecal++;
        }
    }
    // The remaining decals are blended over the frame by alpha, in passes of their own.
    while (uNextDecal < kDecals.size())
    {
        ClosePass(pkBase);
        OpenPass(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, false);
        NiD3DTextureStage *pkStage = AddMapStage(kDecals[uNextDecal], MapSet(kDecals[uNextDecal]));
        // Advanced before the check so that a decal the device refuses is skipped instead of being
        // tried for ever.
        uNextDecal++;
        if (!pkStage)
            continue;
        if (m_bTextureAlphaBlending && bReplace)
        {
            // Weights the first decal's colour by its own alpha. The decals after it blend over
            // that by their alpha and add it to the total, so several can share the pass.
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            while (uNextDecal < kDecals.size() && m_uiStagesLeft && m_uiTexturesLeft)
            {
                NiD3DTextureStage *pkMore = AddMapStage(kDecals[uNextDecal], MapSet(kDecals[uNextDecal]));
                if (!pkMore)
                    break;
                fn_vStage(pkMore, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
                fn_vStage(pkMore, D3DTSS_ALPHAOP, D3DTOP_ADD);
                uNextDecal++;
            }
        }
        else if (!bReplace)
        {
            // A lit decal multiplies with the diffuse colour and alpha, which takes the pass for
            // itself.
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
        else
        {
            // The stage passes on the current alpha by default, but the frame blend needs the
            // decal's own.
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }
        ClosePass(pkBase);
    }

    // Projected shadows multiply what is drawn: one with a clipping plane opens each new pass.
    const std::vector<NiTextureEffect *> &rkClippedShadows = m_akEffects[SHADOWS_CLIPPED];
    const std::vector<NiTextureEffect *> &rkShadows = m_akEffects[SHADOWS];
    if (!rkClippedShadows.empty() || !rkShadows.empty())
    {
        // Shadows may join the open pass only if it multiplies the frame or is the first one. A
        // clipped shadow needs an empty pass, so the current one is closed in that case.
        if (!rkClippedShadows.empty() || !OpenPassBlendsAs(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR))
            ClosePass(pkBase);
        size_t uClipped = 0, uShadow = 0;
        while (uClipped < rkClippedShadows.size() || uShadow < rkShadows.size())
        {
            bool bNew = !m_pkOpenPass;
            OpenPass(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, false, false);
            bool bPlaced = false;
            if (bNew && uClipped < rkClippedShadows.size() && m_uiStagesLeft >= 2 && m_uiTexturesLeft >= 2 &&
                AddEffectStage(rkClippedShadows[uClipped]))
            {
                // Adding suits a multiplying pass: where the clipping texel is white the sum is
                // white, and the frame stays unchanged on that side of the plane.
                if (NiD3DTextureStage *pkClip = AddClipStage(rkClippedShadows[uClipped]))
                    fn_vStage(pkClip, D3DTSS_COLOROP, D3DTOP_ADD);
                uClipped++;
                bPlaced = true;
            }
            while (uShadow < rkShadows.size() && m_uiStagesLeft && m_uiTexturesLeft)
            {
                bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
                NiD3DTextureStage *pkStage = AddEffectStage(rkShadows[uShadow]);
                if (!pkStage)
                    break;
                // The first shadow in an empty pass stands alone; the others multiply with what is
                // already there.
                if (!bFirst)
                    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                uShadow++;
                bPlaced = true;
            }
            if (uClipped < rkClippedShadows.size() || uShadow < rkShadows.size())
            {
                ClosePass(pkBase);
                // Nothing fitted into a pass that was open before, so the same shadows are tried
                // again in a new one.
                if (!bPlaced && !bNew)
                    continue;
                if (!bPlaced)
                    break; // a device that cannot take a shadow even in a new pass
            }
        }
    }

    // The environment map (the first only), with the gloss map to weight it and the bump map
    // to perturb it when the device can.
    if (!m_akEffects[ENVIRONMENT_MAPS].empty())
    {
        NiTextureEffect *pkEnvironment = m_akEffects[ENVIRONMENT_MAPS].front();
        bool bGloss = pkGloss != nullptr;
        bool bBump = pkBump && m_uiBumpOp != D3DTOP_DISABLE;
        // Captures by reference, so dropping a map lowers the result at once. Gloss, bump and base
        // alpha together need 1 + 1 + 1 + 1 = 4.
        auto fnNeeded = [&] { return 1 + (bGloss ? 1u : 0u) + (bBump ? 1u : 0u) + (bNeedBaseAlpha ? 1u : 0u); };
        while (fnNeeded() > NiD3DPass::GetMaxTextureStages() && fnNeeded() > uiMaxTextures && (bGloss || bBump))
        {
            // Gloss is given up before bump, and the loop ends at the latest when neither is left.
            if (bGloss)
                bGloss = false;
            else
                bBump = false;
        }
        // The gloss map multiplies the whole current colour, so with it the environment map needs
        // a pass of its own; otherwise the layers before it would be dimmed too.
        if (bGloss || !OpenPassBlendsAs(D3DBLEND_ONE, D3DBLEND_ONE) || m_uiStagesLeft < fnNeeded() || m_uiTexturesLeft < fnNeeded())
            ClosePass(pkBase);
        OpenPass(bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE, D3DBLEND_ONE, false, false);
        // Comes before the environment stage, whose coordinates it perturbs.
        if (bBump && m_uiStagesLeft >= 2 && m_uiTexturesLeft >= 2)
            AddBumpStage(pkBump, MapSet(pkBump));
        bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
        if (NiD3DTextureStage *pkStage = AddEffectStage(pkEnvironment))
        {
            if (!bFirst)
                fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_ADD);
        }
        if (bGloss)
        {
            if (NiD3DTextureStage *pkStage = AddMapStage(pkGloss, MapSet(pkGloss)))
                fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        }
    }

    // Glow.
    if (pkGlow)
    {
        // The open pass is checked separately because OpenPassBlendsAs also says yes when none is
        // open.
        if (!(OpenPassBlendsAs(D3DBLEND_ONE, D3DBLEND_ONE) && m_pkOpenPass && m_uiStagesLeft && m_uiTexturesLeft))
            ClosePass(pkBase);
        bool bNew = !m_pkOpenPass;
        OpenPass(bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE, D3DBLEND_ONE, false, false);
        // In an empty pass the glow is taken alone; otherwise it is added to the current colour.
        bNew = bNew || m_pkOpenPass->GetNextStageHint() == 0;
        if (NiD3DTextureStage *pkStage = AddMapStage(pkGlow, MapSet(pkGlow)))
            fn_vStage(pkStage, D3DTSS_COLOROP, bNew ? D3DTOP_SELECTARG1 : D3DTOP_ADD);
    }

    // Fog maps blend over what is drawn by their texture's alpha: inside the first pass when the
    // device blends by texture alpha, otherwise each in a pass of its own.
    const std::vector<NiTextureEffect *> &rkFogMaps = m_akEffects[FOG_MAPS];
    size_t uNextFog = 0;
    if (m_bTextureAlphaBlending && m_uiPassCount == 0 && m_pkOpenPass)
    {
        while (uNextFog < rkFogMaps.size() && m_uiStagesLeft && m_uiTexturesLeft)
        {
            NiD3DTextureStage *pkStage = AddEffectStage(rkFogMaps[uNextFog]);
            if (!pkStage)
                break;
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
            uNextFog++;
        }
    }
    for (; uNextFog < rkFogMaps.size(); uNextFog++)
    {
        ClosePass(pkBase);
        OpenPass(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, false);
        // The frame blend weights by the stage's alpha, so the fog texture's alpha has to replace
        // the current one that the stage passes on by default.
        if (NiD3DTextureStage *pkStage = AddEffectStage(rkFogMaps[uNextFog]))
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }

    // The fog step looks at the finished passes and their count, so the last one must be closed
    // first.
    ClosePass(pkBase);
    ApplyMultipassFog(_pkState, pkBase, bNeedBaseAlpha, bReplace, bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE);
    return 0;
}

void NiD3DDefaultShader::ApplyMultipassFog(const NiPropertyState *_pkState, const NiTexturingProperty::Map *_pkBase, bool _bNeedBaseAlpha,
                                           bool _bReplace, ui32x _uiAlphaSource)
{
    // Fogging every additive pass with the real colour would add that colour several times.
    // Instead, passes fade to black and a last pass adds the fog colour once. Example: with a fog
    // factor of 0.25, passes of 0.4 and 0.2 leave 0.1 + 0.05, and the last pass adds 0.75 of the
    // fog colour, the same as fogging their sum. A single pass needs none of this.
    const NiFogProperty *pkFog = _pkState ? static_cast<const NiFogProperty *>(_pkState->GetProperty(NiProperty::FOG)) : nullptr;
    if (m_uiPassCount < 2 || !pkFog || !pkFog->GetFog())
        return;
    if (m_kFogFlags.size() < m_uiPassCount)
        m_kFogFlags.resize(m_uiPassCount);
    std::fill(m_kFogFlags.begin(), m_kFogFlags.end(), ui32x(FOG_UNSET));
    m_kFogFlags[0] = FOG_BLACK;
    for (ui32x ui = 1; ui < m_uiPassCount; ui++)
    {
        // The defaults describe an opaque pass: a pass that recorded no blend factors overwrites
        // the frame.
        ui32x uiSource = fn_uiGroupState(m_kPasses[ui], D3DRS_SRCBLEND, D3DBLEND_ONE);
        ui32x uiDest = fn_uiGroupState(m_kPasses[ui], D3DRS_DESTBLEND, D3DBLEND_ZERO);
        m_kFogFlags[ui] = FOG_BLACK;
        if (uiSource != D3DBLEND_SRCCOLOR && uiSource != D3DBLEND_INVSRCCOLOR && uiDest != D3DBLEND_INVSRCCOLOR && uiDest != D3DBLEND_DESTCOLOR)
        {
            if (uiSource == D3DBLEND_ZERO || uiSource == D3DBLEND_DESTCOLOR)
            {
                // A pass that multiplies the frame gets no fog: the frame has already faded, and
                // fading the factor as well would darken it twice.
                m_kFogFlags[ui] = FOG_NONE;
            }
            else if (uiDest == D3DBLEND_ZERO || uiDest == D3DBLEND_SRCCOLOR)
            {
                // This pass replaces or scales what came before, so the earlier passes lose their
                // own fog. Example: after passes 0 and 1, a pass 2 with source one and destination
                // zero clears the flags of both and keeps black for itself.
                for (ui32x uj = 0; uj < ui; uj++)
                    m_kFogFlags[uj] = FOG_NONE;
            }
        }
    }
    for (ui32x ui = 0; ui < m_uiPassCount; ui++)
    {
        NiD3DRenderStateGroup *pkGroup = fn_pkGroup(m_kPasses[ui]);
        if (m_kFogFlags[ui] == FOG_BLACK)
        {
            pkGroup->SetRenderState(D3DRS_FOGENABLE, 1, false);
            pkGroup->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000u, false);
        }
        else
        {
            pkGroup->SetRenderState(D3DRS_FOGENABLE, 0, false);
        }
    }
    // Taken from the renderer's state, since the groups of the passes now carry black.
    ui32x uiFogColour = m_pkD3DRenderState ? m_pkD3DRenderState->GetRenderState(D3DRS_FOGCOLOR) : 0;
    OpenPass(_uiAlphaSource, D3DBLEND_ONE, false, false);
    NiD3DRenderStateGroup *pkGroup = fn_pkGroup(m_pkOpenPass);
    // An opaque black texture factor: the extra pass has no colour of its own, so what reaches the
    // frame is the fog share of the fog colour.
    pkGroup->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u, false);
    // The base map takes part for its alpha alone, so transparent parts of the object receive no
    // more fog than their alpha allows. Without that need a plain diffuse stage is used, and
    // MapSet copes with a null map.
    if (NiD3DTextureStage *pkStage = AddMapStage(_bNeedBaseAlpha ? _pkBase : nullptr, MapSet(_pkBase)))
    {
        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        if (!_bReplace)
        {
            // Alpha follows the same sources as the passes before: base times diffuse, or diffuse
            // alone when the base alpha is not needed.
            fn_vStage(pkStage, D3DTSS_ALPHAOP, _bNeedBaseAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
            fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
        else
        {
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }
    }
    pkGroup->SetRenderState(D3DRS_FOGENABLE, 1, false);
    pkGroup->SetRenderState(D3DRS_FOGCOLOR, uiFogColour, false);
    ClosePass(_pkBase);
}
