// The default fixed-function shader: building blocks (open and close a pass, map stages) and
// the pass building of one draw, with multipass fog.
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include <algorithm>

NiImplementRTTI(NiD3DDefaultShader, NiD3DShader);

namespace
{
const ui32x s_auiBlend[] = {D3DBLEND_ONE,         D3DBLEND_ZERO,        D3DBLEND_SRCCOLOR,  D3DBLEND_INVSRCCOLOR,
                            D3DBLEND_DESTCOLOR,   D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                            D3DBLEND_DESTALPHA,   D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};

void fn_vStage(NiD3DTextureStage *_pkStage, ui32x _uiState, ui32x _uiValue)
{
    _pkStage->GetGroup()->SetStageState(_uiState, _uiValue, false);
}

ui32x fn_uiGroupState(NiD3DPass *_pkPass, ui32x _uiState, ui32x _uiDefault)
{
    ui32x uiValue = _uiDefault;
    bool bSave = false;
    if (_pkPass && _pkPass->GetRenderStateGroup())
        _pkPass->GetRenderStateGroup()->GetRenderState(_uiState, uiValue, bSave);
    return uiValue;
}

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
} // namespace

NiD3DDefaultShader::NiD3DDefaultShader() : NiD3DShader("NiD3DDefaultShader") {}

bool NiD3DDefaultShader::Initialize(NiDX9Renderer *_pkRenderer)
{
    if (IsInitialized() && _pkRenderer && _pkRenderer == m_pkD3DRenderer)
        return true;
    if (!NiD3DShader::Initialize(_pkRenderer))
        return false;
    DWORD dwOps = _pkRenderer->GetDeviceCaps().TextureOpCaps;
    m_bTextureAlphaBlending = (dwOps & D3DTEXOPCAPS_BLENDTEXTUREALPHA) != 0;
    if (dwOps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE)
        m_uiBumpOp = D3DTOP_BUMPENVMAPLUMINANCE;
    else if (dwOps & D3DTEXOPCAPS_BUMPENVMAP)
        m_uiBumpOp = D3DTOP_BUMPENVMAP;
    return true;
}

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
    if (m_pkD3DRenderState)
        m_uiSavedLighting = m_pkD3DRenderState->GetRenderState(D3DRS_LIGHTING);
    return uiResult;
}

ui32x NiD3DDefaultShader::UpdatePipeline(NiGeometry *_pkGeometry, const NiSkinInstance *, NiGeometryBufferData *_pkBuffData,
                                         const NiPropertyState *_pkState, const NiDynamicEffectState *, const NiTransform &, const NiBound &)
{
    ResetPasses();
    return BuildPasses(_pkGeometry, _pkBuffData, _pkState);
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
    if (m_pkOpenPass)
        return;
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    m_kPasses.push_back(pkPass); // the pool's reference becomes the shader's
    if (m_kPasses.size() > 1)
    {
        NiD3DRenderStateGroup *pkGroup = fn_pkGroup(pkPass);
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
    m_uiStagesLeft = NiD3DPass::GetMaxTextureStages() - (_bReserve ? 1 : 0);
    m_uiTexturesLeft = NiD3DPass::GetMaxTextures() - (_bReserve ? 1 : 0);
}

void NiD3DDefaultShader::ClosePass(const NiTexturingProperty::Map *_pkBase)
{
    if (!m_pkOpenPass)
        return;
    if (m_bReserveBaseAlpha && fn_bHasTexture(_pkBase))
    {
        // The reserved stage: reopened for it.
        m_uiStagesLeft++;
        m_uiTexturesLeft++;
        if (NiD3DTextureStage *pkStage = AddMapStage(_pkBase, MapSet(_pkBase)))
        {
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
    }
    m_pkOpenPass = nullptr;
    m_uiPassCount++;
    m_uiStagesLeft = m_uiTexturesLeft = 0;
}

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
    return _pkMap ? std::min(_pkMap->GetTextureIndex(), m_uiMaxTexCoordIndex) : 0;
}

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
        fn_vStage(pkStage, D3DTSS_ALPHAARG2, m_bOneShotDiffuseAlpha ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        m_bOneShotDiffuseAlpha = false;
        pkStage->SetFilterMode(_pkMap->GetFilterMode());
        pkStage->SetClampMode(_pkMap->GetClampMode());
        if (NiTextureTransform *pkTransform = _pkMap->GetTextureTransform())
        {
            const f32x *pf = pkTransform->GetMatrix();
            D3DMATRIX kMatrix = {};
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
        if (m_uiTexturesLeft)
            m_uiTexturesLeft--;
    }
    m_uiStagesLeft--;
    m_pkOpenPass->SetStage(m_pkOpenPass->GetNextStageHint(), pkStage);
    pkStage->DecRefCount(); // the pass holds it
    return pkStage;
}

// ---- building the passes ----

ui32x NiD3DDefaultShader::BuildPasses(NiGeometry *_pkGeometry, NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState)
{
    m_pkOpenPass = nullptr;
    if (_pkGeometry ? !_pkBuffData : (!_pkBuffData || !_pkBuffData->IsValid() || !_pkState))
        return ui32x(-1);

    // Texture coordinate sets and maps.
    ui32x uiSets = 0;
    NiGeometryData *pkData = _pkGeometry ? _pkGeometry->GetModelData() : nullptr;
    if (pkData && pkData->GetConsistency() != NiGeometryData::STATIC)
        uiSets = pkData->GetTextureSets() & 0x3F;
    else
        uiSets = _pkBuffData->GetTextureSets();
    uiSets = std::min(uiSets, 8u);
    const NiTexturingProperty *pkTexturing =
        _pkState ? static_cast<const NiTexturingProperty *>(_pkState->GetProperty(NiProperty::TEXTURING)) : nullptr;
    const NiTexturingProperty::Map *pkBase = nullptr, *pkDark = nullptr, *pkDetail = nullptr, *pkGlow = nullptr;
    std::vector<const NiTexturingProperty::Map *> kDecals;
    NiTexturingProperty::ApplyMode eApply = NiTexturingProperty::APPLY_MODULATE;
    if (pkTexturing)
        eApply = pkTexturing->GetApplyMode();
    if (uiSets && pkTexturing)
    {
        m_uiMaxTexCoordIndex = uiSets - 1;
        auto fnPresent = [](const NiTexturingProperty::Map *_pk) { return fn_bHasTexture(_pk) ? _pk : nullptr; };
        pkBase = fnPresent(pkTexturing->GetBaseMap());
        pkDark = fnPresent(pkTexturing->GetDarkMap());
        pkDetail = fnPresent(pkTexturing->GetDetailMap());
        pkGlow = fnPresent(pkTexturing->GetGlowMap());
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
    bool bBlendWithAlpha = pkAlpha && pkAlpha->GetAlphaBlending() &&
                           (fnAlphaMode(pkAlpha->GetSrcBlendMode()) || fnAlphaMode(pkAlpha->GetDestBlendMode()));
    bool bAlphaTest = pkAlpha && pkAlpha->GetAlphaTesting();
    bool bNeedBaseAlpha = false, bCarryDiffuseAlpha = false;
    if (bBlendWithAlpha || bAlphaTest)
    {
        bNeedBaseAlpha = pkBase && eApply != NiTexturingProperty::APPLY_DECAL;
        bCarryDiffuseAlpha = eApply != NiTexturingProperty::APPLY_REPLACE;
    }
    ui32x uiAlphaSource = bBlendWithAlpha && pkAlpha->GetSrcBlendMode() < NiAlphaProperty::ALPHA_MAX_MODES
                              ? s_auiBlend[pkAlpha->GetSrcBlendMode()]
                              : D3DBLEND_ONE;
    bool bReplace = eApply == NiTexturingProperty::APPLY_REPLACE;
    ui32x uiMaxTextures = NiD3DPass::GetMaxTextures();

    // Counts: modulating stages (the dark map; projected lights come with the effects),
    // base stages, and the pending diffuse.
    ui32x uiQ = pkDark ? 1 : 0;
    ui32x uiR = (pkBase ? 1 : 0) + (pkDetail ? 1 : 0);
    bool bS = !bReplace;
    bool bDarkDone = false, bBaseDone = false, bDetailDone = false;

    while (bS || uiR + uiQ > 0)
    {
        ui32x uiBefore = uiQ + uiR + (bS ? 1 : 0);
        ui32x uiBaseNeeded = uiR + ((bS && (uiQ > 1 || uiR == 0)) ? 1 : 0);
        bool bAllInOne = m_uiPassCount == 0 ? uiQ + uiBaseNeeded <= uiMaxTextures : uiQ == 0 && uiBaseNeeded <= uiMaxTextures;
        bool bReserve = !bAllInOne && bNeedBaseAlpha;
        bool bOneShot = !bAllInOne && bCarryDiffuseAlpha;
        if (uiQ > 0)
            OpenPass(bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE, D3DBLEND_ONE, bReserve, bOneShot);
        else
            OpenPass(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, bReserve, bOneShot);

        if (pkDark && !bDarkDone && m_uiStagesLeft && m_uiTexturesLeft)
        {
            bool bFirst = m_pkOpenPass->GetNextStageHint() == 0;
            if (NiD3DTextureStage *pkStage = AddMapStage(pkDark, MapSet(pkDark)))
            {
                if (!bFirst)
                {
                    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_ADD);
                }
                else if (bS && uiQ < 2)
                {
                    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
                    fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                    fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                    fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                    bS = false;
                }
                bDarkDone = true;
                uiQ--;
            }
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
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, bCarryDiffuseAlpha && !bS ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    }
                    else if (bS)
                    {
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
                    fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
                    if (bFirst)
                    {
                        fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                        fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                        fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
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
                    bool bModulate = !bFirst && eApply == NiTexturingProperty::APPLY_MODULATE;
                    fn_vStage(pkStage, D3DTSS_COLOROP, bModulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    fn_vStage(pkStage, D3DTSS_ALPHAOP, bModulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
                    bS = false;
                }
            }
        }
        else
        {
            ClosePass(pkBase);
        }
        // A device that cannot take what is left would loop for ever: stop.
        if (uiQ + uiR + (bS ? 1 : 0) == uiBefore)
            break;
    }

    // Decals.
    size_t uNextDecal = 0;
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
    while (uNextDecal < kDecals.size())
    {
        ClosePass(pkBase);
        OpenPass(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, false);
        NiD3DTextureStage *pkStage = AddMapStage(kDecals[uNextDecal], MapSet(kDecals[uNextDecal]));
        uNextDecal++;
        if (!pkStage)
            continue;
        if (m_bTextureAlphaBlending && bReplace)
        {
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
            fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            fn_vStage(pkStage, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
        else
        {
            fn_vStage(pkStage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        }
        ClosePass(pkBase);
    }

    // Glow.
    if (pkGlow)
    {
        if (!(OpenPassBlendsAs(D3DBLEND_ONE, D3DBLEND_ONE) && m_pkOpenPass && m_uiStagesLeft && m_uiTexturesLeft))
            ClosePass(pkBase);
        bool bNew = !m_pkOpenPass;
        OpenPass(bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE, D3DBLEND_ONE, false, false);
        bNew = bNew || m_pkOpenPass->GetNextStageHint() == 0;
        if (NiD3DTextureStage *pkStage = AddMapStage(pkGlow, MapSet(pkGlow)))
            fn_vStage(pkStage, D3DTSS_COLOROP, bNew ? D3DTOP_SELECTARG1 : D3DTOP_ADD);
    }

    ClosePass(pkBase);
    ApplyMultipassFog(_pkState, pkBase, bNeedBaseAlpha, bReplace, bBlendWithAlpha ? uiAlphaSource : D3DBLEND_ONE);
    return 0;
}

void NiD3DDefaultShader::ApplyMultipassFog(const NiPropertyState *_pkState, const NiTexturingProperty::Map *_pkBase, bool _bNeedBaseAlpha,
                                           bool _bReplace, ui32x _uiAlphaSource)
{
    const NiFogProperty *pkFog = _pkState ? static_cast<const NiFogProperty *>(_pkState->GetProperty(NiProperty::FOG)) : nullptr;
    if (m_uiPassCount < 2 || !pkFog || !pkFog->GetFog())
        return;
    if (m_kFogFlags.size() < m_uiPassCount)
        m_kFogFlags.resize(m_uiPassCount);
    std::fill(m_kFogFlags.begin(), m_kFogFlags.end(), ui32x(FOG_UNSET));
    m_kFogFlags[0] = FOG_BLACK;
    for (ui32x ui = 1; ui < m_uiPassCount; ui++)
    {
        ui32x uiSource = fn_uiGroupState(m_kPasses[ui], D3DRS_SRCBLEND, D3DBLEND_ONE);
        ui32x uiDest = fn_uiGroupState(m_kPasses[ui], D3DRS_DESTBLEND, D3DBLEND_ZERO);
        m_kFogFlags[ui] = FOG_BLACK;
        if (uiSource != D3DBLEND_SRCCOLOR && uiSource != D3DBLEND_INVSRCCOLOR && uiDest != D3DBLEND_INVSRCCOLOR && uiDest != D3DBLEND_DESTCOLOR)
        {
            if (uiSource == D3DBLEND_ZERO || uiSource == D3DBLEND_DESTCOLOR)
            {
                m_kFogFlags[ui] = FOG_NONE;
            }
            else if (uiDest == D3DBLEND_ZERO || uiDest == D3DBLEND_SRCCOLOR)
            {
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
    ui32x uiFogColour = m_pkD3DRenderState ? m_pkD3DRenderState->GetRenderState(D3DRS_FOGCOLOR) : 0;
    OpenPass(_uiAlphaSource, D3DBLEND_ONE, false, false);
    NiD3DRenderStateGroup *pkGroup = fn_pkGroup(m_pkOpenPass);
    pkGroup->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u, false);
    if (NiD3DTextureStage *pkStage = AddMapStage(_bNeedBaseAlpha ? _pkBase : nullptr, MapSet(_pkBase)))
    {
        fn_vStage(pkStage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        fn_vStage(pkStage, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        if (!_bReplace)
        {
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
