// Material kit and light scene of the 3D drawing layer.
#include "Draw_3DGeom/3DMaterialKit.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Scene.h"
#include <cstring>

namespace
{
// Colour operation bit and alpha word per MSH shading mode.
struct ShadingOp
{
    // The same bit is looked up in the device's m_uibfTextureOpCaps, so the value serves both as
    // the operation to send and as the test for its support.
    ui32x m_uiColorOp;
    ui32x m_uiAlphaOp;
};
// Indexed by shading mode 0 to 11. Mode 9 needs a second write as well: on stage 1 it also changes
// the alpha word of stage 0.
const ShadingOp s_a12_oShading[12] = {
    {0x2000, 0x2005}, {0x10, 0x15}, {0x20, 0x15},  {0x40, 0x15},    {0x80, 0x15},       {0x100, 0x15},
    {0x200, 0x15},    {0x400, 0x85}, {0x800, 0x15}, {0x20000, 0x40000018}, {0x80, 0x85}, {0x4000, 0x10},
};
// Indexed by MSH blending mode 0 to 10. Modes 0, 1 and 2 share the opaque entry; mode 2 is told
// apart by the flag and alpha reference set in m_fn_vBuildMaterial.
const i32x s_a11_iBlend[11] = {DLC_BLEND_OPAQUE,     DLC_BLEND_OPAQUE,     DLC_BLEND_OPAQUE,   DLC_BLEND_ALPHA,
                               DLC_BLEND_ADD_ALPHA,  DLC_BLEND_MULTIPLY,   DLC_BLEND_ADD,      DLC_BLEND_MODULATE2X,
                               DLC_BLEND_INV_MULTIPLY, DLC_BLEND_INV_ADD, DLC_BLEND_ALPHA_SORTED};
} // namespace

// Textures are built before materials because each material stage stores a pointer into a texture
// descriptor. A null device or scene, or a failed allocation, leaves a kit with fewer records or
// none; the two counts tell how many entries of each pointer array are valid.
Draw3D_CMaterialKit::Draw3D_CMaterialKit(Mem_CBlock *_poBlock, DLC_CMultiAPIDevice *_poDevice, Msh_Scene *_poScene,
                                         i32x _iRequestKind, i32x _iTextureKind, Draw3D_CProgress *_poProgress,
                                         i32x _bMultiStage, i32x _bTextureFlag, ui32x _uiStageFlags, i32x _iLoadMode)
    : m_poBlock(_poBlock), m_dpoTextures(nullptr), m_iNbTextures(0), m_dpoMaterials(nullptr), m_iNbMaterials(0),
      m_poLoadList(nullptr), m_poReleaseList(nullptr)
{
    if (!_poDevice || !_poScene)
        return;
    m_fn_vBuildTextures(_poDevice, _poScene, _iRequestKind, _iTextureKind, _poProgress, _bTextureFlag, _iLoadMode);
    i32x iMaterials = _poScene->GetNumMaterials();
    if (iMaterials <= 0)
        return;
    m_dpoMaterials = (DLC_SMaterialStates **)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_SMaterialStates *) * (size_t)iMaterials);
    if (!m_dpoMaterials)
        return;
    for (i32x i = 0; i < iMaterials; ++i)
    {
        DLC_SMaterialStates *po = DLC_fn_poNew<DLC_SMaterialStates>(m_poBlock);
        if (!po)
            break;
        // The record is stored and counted before it is filled, so the destructor frees it
        // whatever m_fn_vBuildMaterial finds. Array entries past the count are not initialised.
        m_dpoMaterials[i] = po;
        m_iNbMaterials = i + 1;
        m_fn_vBuildMaterial(*po, _poDevice->m_oDeviceCaps, _poScene, i, _iRequestKind, _bMultiStage, _uiStageFlags);
    }
}

// Makes one descriptor per scene texture, then threads the load and release lists through them.
// Both lists hold pointers to the descriptors, so they are usable only while the kit lives.
void Draw3D_CMaterialKit::m_fn_vBuildTextures(DLC_CMultiAPIDevice *_poDevice, Msh_Scene *_poScene, i32x _iRequestKind,
                                              i32x _iTextureKind, Draw3D_CProgress *_poProgress, i32x _bTextureFlag,
                                              i32x _iLoadMode)
{
    i32x iTextures = _poScene->GetNumTextures();
    if (iTextures <= 0)
        return;
    m_dpoTextures = (DLC_STextureDesc **)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_STextureDesc *) * (size_t)iTextures);
    // Three records per texture plus the begin and end records: two textures need 3 * 2 + 2 = 8.
    m_poLoadList = (DLC_SDisplayCommand *)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_SDisplayCommand) * (3 * (size_t)iTextures + 2));
    m_poReleaseList = (DLC_SDisplayCommand *)DLC_fn_pAlloc(m_poBlock, sizeof(DLC_SDisplayCommand) * 3 * (size_t)iTextures);
    // The three arrays are kept together or not at all. The count is still 0 here, so later
    // lookups find no texture and the materials get null texture pointers.
    if (!m_dpoTextures || !m_poLoadList || !m_poReleaseList)
    {
        DLC_fn_vFree(m_poBlock, m_dpoTextures);
        DLC_fn_vFree(m_poBlock, m_poLoadList);
        DLC_fn_vFree(m_poBlock, m_poReleaseList);
        m_dpoTextures = nullptr, m_poLoadList = nullptr, m_poReleaseList = nullptr;
        return;
    }
    static const ui32x s_a3_uiKindFlags[3] = {0x30000, 0x20000, 0x10000};
    Draw3D_CProgress *poCompanion = _poProgress ? _poProgress->m_fn_poGetCompanion() : nullptr;
    for (i32x i = 0; i < iTextures; ++i)
    {
        DLC_STextureDesc *po = DLC_fn_poNew<DLC_STextureDesc>(m_poBlock);
        if (!po)
            break;
        m_dpoTextures[i] = po;
        // If a later allocation fails the loop stops, and this count limits both lists to the
        // descriptors that exist.
        m_iNbTextures = i + 1;
        Msh_Texture *poTexture = _poScene->GetTexture(i);
        if (poTexture)
        {
            poTexture->GetFile(0); // a texture without files names "Null.tga"
            // The descriptor points into the scene's own name table and copies no text, so the
            // scene must outlive the descriptors.
            po->m_p_szName = poTexture->m_dszStoredNames ? (const char *const *)&poTexture->m_dszStoredNames[0] : nullptr;
            po->m_iMshFlags = (i32x)poTexture->m_uiUserWord;
        }
        po->m_uiFlags = 0x2000000;
        // Needs both a device with cube maps and a texture marked special; otherwise the texture
        // is treated as an ordinary one.
        if ((_poDevice->m_oDeviceCaps.m_i32bfTextureCaps & DLC_TexCap_CubeMap) && poTexture && poTexture->m_bSpecial)
            po->m_uiFlags |= 0x200;
        if (_bTextureFlag)
            po->m_uiFlags |= 1;
        // A kind outside 0 to 2 adds no flag. Kind 0 sets both of the bits that kinds 1 and 2 set
        // singly: 0x30000 = 0x20000 | 0x10000.
        if (_iTextureKind >= 0 && _iTextureKind <= 2)
            po->m_uiFlags |= s_a3_uiKindFlags[_iTextureKind];
        // A starting value; for request kind 16, m_fn_vBuildMaterial replaces it on each texture
        // that a material stage uses.
        po->m_iRequestKind = _iRequestKind == 16 ? 16 : 1;
        // One step here answers to the one callback record per texture in the load list, and the
        // companion's step to the one in the release list. If the companion is the same object, it
        // counts both.
        if (_poProgress)
            _poProgress->m_fn_vAddSteps(1);
        if (poCompanion)
            poCompanion->m_fn_vAddSteps(1);
    }
    // Load list: begin, three records per texture, end; release list: three per texture.
    DLC_SDisplayCommand *poLoad = m_poLoadList;
    *poLoad = DLC_SDisplayCommand{DLC_Cmd_BeginTextureLoading, nullptr, poLoad + 1, 0};
    // Records that do not apply become DLC_Cmd_None instead of being left out, which keeps the
    // fixed spacing of three. With two textures they fill slots 1 to 3 and 4 to 6, and the last
    // one links on to slot 7, the end record.
    for (i32x i = 0; i < m_iNbTextures; ++i)
    {
        DLC_SDisplayCommand *p = m_poLoadList + 1 + 3 * i;
        // The cast to the callback base is made here, while the type is still known, because the
        // record carries a plain pointer.
        p[0] = DLC_SDisplayCommand{_poProgress ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)_poProgress, p + 1, 0};
        p[1] = DLC_SDisplayCommand{(_iLoadMode & DLC_Tex_Load_InTexture) ? DLC_Cmd_LoadTexture : DLC_Cmd_None, m_dpoTextures[i], p + 2, 0};
        p[2] = DLC_SDisplayCommand{(_iLoadMode & DLC_Tex_Load_InImage) ? DLC_Cmd_LoadImage : DLC_Cmd_None, m_dpoTextures[i], p + 3, 0};
        DLC_SDisplayCommand *r = m_poReleaseList + 3 * i;
        r[0] = DLC_SDisplayCommand{poCompanion ? DLC_Cmd_Callback : DLC_Cmd_None, (DLC_CCallback *)poCompanion, r + 1, 0};
        r[1] = DLC_SDisplayCommand{(_iLoadMode & DLC_Tex_Load_InTexture) ? DLC_Cmd_ReleaseTexture : DLC_Cmd_None, m_dpoTextures[i], r + 2, 0};
        // The release list has no closing record, so the last texture's third record ends the
        // chain with null.
        r[2] = DLC_SDisplayCommand{(_iLoadMode & DLC_Tex_Load_InImage) ? DLC_Cmd_DeleteImage : DLC_Cmd_None, m_dpoTextures[i],
                                   i + 1 < m_iNbTextures ? r + 3 : nullptr, 0};
    }
    DLC_SDisplayCommand *poEnd = m_poLoadList + 1 + 3 * m_iNbTextures;
    *poEnd = DLC_SDisplayCommand{DLC_Cmd_EndTextureLoading, nullptr, nullptr, 0};
    // Reached with no textures when the first descriptor could not be allocated. The release list
    // would then hold no written record at all, so both lists are dropped and their getters return
    // null.
    if (m_iNbTextures == 0)
    {
        DLC_fn_vFree(m_poBlock, m_poLoadList);
        DLC_fn_vFree(m_poBlock, m_poReleaseList);
        m_poLoadList = m_poReleaseList = nullptr;
    }
}

// Turns one MSH material into device states, replacing what the device cannot do with a plainer
// choice. The blend mode and flags are settled first, since the texture request kinds, depth mode
// and culling below all depend on them. A null material keeps the reset states.
void Draw3D_CMaterialKit::m_fn_vBuildMaterial(DLC_SMaterialStates &_roStates, const DLC_SDeviceCaps &_roCaps,
                                              Msh_Scene *_poScene, i32x _iMaterial, i32x _iRequestKind, i32x _bMultiStage,
                                              ui32x _uiStageFlags)
{
    _roStates.Reset();
    const Msh_Material *poMaterial = _poScene->GetMaterial(_iMaterial);
    if (!poMaterial)
        return;
    i32x iMode = poMaterial->GetBlendingMode();
    // A mode outside the table keeps the blend mode that Reset left.
    if (iMode >= 0 && iMode <= 10)
        _roStates.m_iBlendMode = s_a11_iBlend[iMode];
    if (iMode == 2 || iMode == 3 || iMode == 4 || iMode == 10)
    {
        // Flag 0x20 is read again below: it turns culling off and can select request kind 8. The
        // alpha reference is 80 for mode 2 and 1 for modes 3, 4 and 10.
        _roStates.m_uiFlags = 0x20;
        _roStates.m_ucAlphaRef = iMode == 2 ? 80 : 1;
    }
    // Blend modes are tested as bits of the capability mask. An unsupported one becomes alpha
    // blending, which also changes the depth mode below, while flag 0x20 stays as the MSH mode
    // chose it.
    if ((_roCaps.m_uibfBlendCaps & (ui32x)_roStates.m_iBlendMode) == 0)
    {
        ZV_ASSERT(false, fn_szFormat("Blending mode n° %i non supporté", _roStates.m_iBlendMode));
        _roStates.m_iBlendMode = DLC_BLEND_ALPHA;
    }

    // The smaller of what the device and the material offer. Without multi-staging the count is
    // forced to 1, even for a material that reports no stages.
    i32x iNumStages = _roCaps.m_iNumTextureStages < poMaterial->GetNumStages() ? _roCaps.m_iNumTextureStages
                                                                                : poMaterial->GetNumStages();
    if (!_bMultiStage)
        iNumStages = 1;
    ZV_ASSERT(iNumStages <= DLC_TEX_MAX_STAGE, "3DEngine : Too many textures stages !");
    if (iNumStages > DLC_TEX_MAX_STAGE)
        iNumStages = DLC_TEX_MAX_STAGE;
    // The loop dereferences GetStage(j) unchecked and writes m_a4_oStages[j], so the count has to
    // respect the limits of both sides.
    if (iNumStages > MSH_NUM_MATERIAL_STAGES)
        iNumStages = MSH_NUM_MATERIAL_STAGES;
    if (iNumStages < 0)
        iNumStages = 0;
    _roStates.m_iNumStages = iNumStages;

    for (i32x j = 0; j < iNumStages; ++j)
    {
        const Msh_SMaterialStage &roMsh = *poMaterial->GetStage(j);
        DLC_STextureStage &s = _roStates.m_a4_oStages[j];
        s.m_iStage = j;
        s.m_iTexCoordSet = j;
        s.m_uiColorOp = 0;
        s.m_fLODBias = -0.5f;
        s.m_uiFlags = 0;
        // The third flag moves the level-of-detail bias from -0.5 to -2, which favours larger,
        // sharper mip levels.
        if (roMsh.m_a3_iFlag[2] == 1)
        {
            s.m_uiFlags |= 0x10;
            s.m_fLODBias = -2.0f;
        }
        // Bit 0x40 takes precedence: when both bits are requested, 0x400000 is not set.
        if (_uiStageFlags & 0x40)
            s.m_uiFlags |= 0x40 | 0x8;
        else if (_uiStageFlags & 0x400000)
            s.m_uiFlags |= 0x400000;

        ui32x uiArguments = 0;
        // The contributions of the two address modes are added: modes 1 and 3 give 1 + 4 = 5. A
        // mode above 5 adds nothing.
        for (i32x iAddress : {roMsh.m_iAddressMode1, roMsh.m_iAddressMode2})
            if (iAddress <= 5)
                uiArguments += iAddress == 1 ? 1 : iAddress == 3 ? 4 : iAddress == 4 ? 8 : 2;

        // Shading modes past the table draw as modulation, the fallback of any unsupported one.
        i32x iShading = roMsh.m_iShadingMode;
        ShadingOp oOp = iShading >= 0 && iShading < 12 ? s_a12_oShading[iShading] : ShadingOp{0, 0x15};
        // Stages are filled in ascending order, so stage 0 is complete by now and this replaces
        // the alpha word it was given.
        if (iShading == 9 && j == 1)
            _roStates.m_a4_oStages[0].m_uiAlphaOp = 0x40000011;
        // The fallback changes both words: a mode outside the table arrives with colour operation
        // 0 and leaves with 0x80 and 0x11. On a device lacking bit 0x20, mode 2 ends the same way.
        if (oOp.m_uiColorOp == 0 || (_roCaps.m_uibfTextureOpCaps & oOp.m_uiColorOp) == 0)
        {
            ZV_ASSERT(false, fn_szFormat("Gouraud mode n° %i non supporté", (i32x)oOp.m_uiColorOp));
            oOp = ShadingOp{0x80, 0x11};
        }
        s.m_uiColorOp = uiArguments | oOp.m_uiColorOp;
        s.m_uiAlphaOp = oOp.m_uiAlphaOp;

        bool bBorder = (_roCaps.m_i32bfTextureCaps & DLC_TexCap_BorderAddress) != 0;
        if (roMsh.m_a3_iFlag[0])
            s.m_uiFlags |= 0x400;
        if (roMsh.m_a3_iFlag[1])
            s.m_uiFlags |= 0x800;
        // Without border addressing, one flag is enough to set both bits: flag 0 alone gives 0xC00
        // instead of 0x400.
        if ((roMsh.m_a3_iFlag[0] || roMsh.m_a3_iFlag[1]) && !bBorder)
            s.m_uiFlags |= 0xC00;

        i32x iGen = roMsh.m_iTexCoordGen;
        // Generated coordinates are refused on stage 0, which then keeps its ordinary coordinate
        // set. On later stages, a device without cube maps also gets both 0xC00 bits.
        if (iGen >= 1 && iGen <= 3)
        {
            ZV_ASSERT(j != 0, "Environment should not be in stage 0.");
            if (j != 0)
            {
                s.m_uiFlags |= iGen == 1 ? 0x2000 : iGen == 2 ? 0x1000 : 0x4000;
                if ((_roCaps.m_i32bfTextureCaps & DLC_TexCap_CubeMap) == 0)
                    s.m_uiFlags |= 0xC00;
            }
            ZV_ASSERT((_roCaps.m_i32bfTextureCaps & DLC_TexCap_TexGenReflection) != 0, "Cette carte n'as pas le texgen???");
        }

        // A stage whose index names no descriptor has no texture.
        i32x k = roMsh.m_iTextureIndex;
        s.m_iTextureIndex = k;
        DLC_STextureDesc *poTexture = k >= 0 && k < m_iNbTextures ? m_dpoTextures[k] : nullptr;
        // A pointer to the descriptor's index, not a copy, so a value stored there after this
        // material is built is still seen.
        s.m_piTexture = poTexture ? &poTexture->m_iIndex : nullptr;
        // The request kind belongs to the texture, not to the stage: a texture shared by several
        // materials keeps the value from the last stage built.
        if (poTexture && _iRequestKind == 16)
        {
            // MSH mode 3 gives 16 through its alpha blending. With a single stage on a device that
            // supports the blend modes, mode 2 gives 8 through flag 0x20 and mode 0 gives 4.
            if (_roStates.m_iBlendMode == DLC_BLEND_ALPHA || (j == 0 && iNumStages > 1))
                poTexture->m_iRequestKind = 16;
            else if (_roStates.m_uiFlags & 0x20)
                poTexture->m_iRequestKind = 8;
            else
                poTexture->m_iRequestKind = 4;
        }
    }
    _roStates.m_oDepth.m_uiApply = 3;
    _roStates.m_oDepth.m_iMode = _roStates.m_iBlendMode == DLC_BLEND_ALPHA ? 2 : 1;
    _roStates.m_oDepth.m_iCompare = 2;
    // Materials with flag 0x20 are drawn from both sides.
    _roStates.m_iCullMode = (_roStates.m_uiFlags & 0x20) ? DLC_CULL_NONE : DLC_CULL_CW;
}

// Frees memory without running the release list. That list points at these descriptors, so it has
// to be executed before the kit is destroyed.
Draw3D_CMaterialKit::~Draw3D_CMaterialKit()
{
    for (i32x i = 0; i < m_iNbTextures; ++i)
        DLC_fn_vDelete(m_poBlock, m_dpoTextures[i]);
    for (i32x i = 0; i < m_iNbMaterials; ++i)
        DLC_fn_vDelete(m_poBlock, m_dpoMaterials[i]);
    DLC_fn_vFree(m_poBlock, m_dpoTextures);
    DLC_fn_vFree(m_poBlock, m_dpoMaterials);
    DLC_fn_vFree(m_poBlock, m_poLoadList);
    DLC_fn_vFree(m_poBlock, m_poReleaseList);
}

DLC_STextureDesc *Draw3D_CMaterialKit::m_fn_poGetTexture(i32x _iTexture)
{
    // An index out of range asserts and returns null; m_fn_poGetMaterial returns null without
    // asserting.
    ZV_ASSERT(_iTexture >= 0 && _iTexture < m_iNbTextures, "Bad parameter.");
    return _iTexture >= 0 && _iTexture < m_iNbTextures ? m_dpoTextures[_iTexture] : nullptr;
}

DLC_SMaterialStates *Draw3D_CMaterialKit::m_fn_poGetMaterial(i32x _iMaterial)
{
    return _iMaterial >= 0 && _iMaterial < m_iNbMaterials ? m_dpoMaterials[_iMaterial] : nullptr;
}

Draw3D_CLightScene::Draw3D_CLightScene(Msh_Scene *_poScene, void *_poOwner)
{
    // Whatever is not filled below stays zero: the second light set, the unused records and the
    // fields a light type does not use. The owner is set even without a scene.
    memset(&m_oLightScene, 0, sizeof(m_oLightScene));
    m_oLightScene.m_poOwner = _poOwner;
    if (!_poScene)
        return;
    DLC_SLightSet &roSet = m_oLightScene.m_a2_oSets[0];
    roSet.m_iNumLights = _poScene->GetNumLights();
    ZV_ASSERT(roSet.m_iNumLights < DLC_LIGHTS_MAX, "MaterialKit : Bad parameter ! !");
    // The device takes at most three lights: the first ones.
    if (roSet.m_iNumLights >= DLC_LIGHTS_MAX)
        roSet.m_iNumLights = DLC_LIGHTS_MAX - 1;
    if (roSet.m_iNumLights < 0)
        roSet.m_iNumLights = 0;
    for (i32x i = 0; i < roSet.m_iNumLights; ++i)
    {
        Msh_CLight *poLight = _poScene->GetLight(i);
        // A missing light leaves a zeroed record that still counts, so record i keeps matching
        // scene light i, the index by which modules select their lights.
        if (!poLight)
            continue;
        DLC_SLight &l = roSet.m_a4_oLights[i];
        memcpy(l.m_a3_fDiffuse, poLight->GetDiffuse(), sizeof(l.m_a3_fDiffuse));
        memcpy(l.m_a3_fAmbient, poLight->GetAmbient(), sizeof(l.m_a3_fAmbient));
        memcpy(l.m_a3_fExtra, poLight->GetExtraColour(), sizeof(l.m_a3_fExtra));
        l.m_fRange = 100.0f;
        l.m_a4_fAttenuation[0] = 1.0f;
        l.m_a4_fAttenuation[1] = 1.0f;
        l.m_a4_fAttenuation[2] = 0.0f;
        l.m_a4_fAttenuation[3] = 0.0f;
        // MSH types 1, 2 and 3 become device types 1, 2 and 4. Position is copied for the first
        // two and direction for the last two; any other type keeps type 0 with its colours filled
        // in.
        switch (poLight->GetType())
        {
        case 1:
            l.m_iType = 1;
            memcpy(l.m_a3_fPosition, poLight->GetPosition(), sizeof(l.m_a3_fPosition));
            break;
        case 2:
            l.m_iType = 2;
            memcpy(l.m_a3_fPosition, poLight->GetPosition(), sizeof(l.m_a3_fPosition));
            memcpy(l.m_a3_fDirection, poLight->GetDirection(), sizeof(l.m_a3_fDirection));
            break;
        case 3:
            l.m_iType = 4;
            memcpy(l.m_a3_fDirection, poLight->GetDirection(), sizeof(l.m_a3_fDirection));
            break;
        default: break;
        }
    }
}
