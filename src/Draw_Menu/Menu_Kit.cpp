// Material kits, mesh kits and single materials: loading the MSH file through the drawing
// layer, the creation and release lists, use counts, and lookups by name.
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "Draw_3DGeom/3DDraw.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "basic2/StringTools.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_Scene.h"
#include <cstring>

namespace
{
// Builds the objects the menus draw from: sprite maps out of a material kit's animations, sprite
// meshes out of a mesh kit's instances, and a one-area map for a single texture. Loading creates
// these objects and chains of display commands, but leaves the chains to be executed later. The
// first counted use of a kit runs its creation list, except for a material kit loading on demand,
// and the last use given back runs its release list. A kit loads from the free state and is ready
// afterwards. Memory comes from the engine's block, and destructors end script handles before
// deleting what they refer to.
Draw3D_SAnimBufferOptions s_fn_oOptions(Menu_CEngine *_poEngine, i32x _iLoadMode)
{
    Draw3D_SAnimBufferOptions o;
    o.m_iRequestKind = _poEngine->m_iTextureDepth == 16 ? 16 : 1;
    o.m_bMultiStage = _poEngine->m_bMultiTexture;
    o.m_iKitLoadMode = _iLoadMode;
    // The kit runs the lists itself, on its first use.
    o.m_bExecute = 0;
    return o;
}

// Gives an empty string when the scene, the animation or its name is null, so the callers can pass
// the result on without a test. The text is the animation's own and is not copied here, so it must
// not be kept longer than the animation.
const char *s_fn_szAnimName(Draw3D_CAnimBuffer *_poBuffer, i32x _iAnim)
{
    Msh_CAnimation *po = _poBuffer->m_poScene ? _poBuffer->m_poScene->GetAnimation(_iAnim) : nullptr;
    return po && po->GetName() ? po->GetName() : "";
}
} // namespace

Menu_CKit::Menu_CKit(Menu_CEngine *_poEngine, i32x _iIndex)
    : m_poEngine(_poEngine), m_eState(Menu_EKit_Free), m_iIndex(_iIndex), m_iUseCount(0), m_poAnimBuffer(nullptr),
      m_poCreationList(nullptr), m_poReleaseList(nullptr)
{
}

Menu_CKit::~Menu_CKit()
{
    // Both derived destructors have already made this call and then set m_poAnimBuffer to null.
    // The repeat therefore stops at the kit's own handles and reads no texture of a deleted
    // buffer.
    m_fn_vReleaseHandles();
    ZV_ASSERT(m_eState != Menu_EKit_Loaded, "MaterialKit : Textures not released !");
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    DLC_fn_vFree(poBlock, m_poCreationList);
    DLC_fn_vFree(poBlock, m_poReleaseList);
}

void Menu_CKit::m_fn_vReleaseHandles()
{
    // The base does not know which kind of kit it is part of, so it tries both; a kind without a
    // handle is simply passed over.
    Menu_fn_vReleaseHandle(this, Handle_eKind_MenuMaterialKit);
    Menu_fn_vReleaseHandle(this, Handle_eKind_MenuMeshKit);
    // The texture addresses identify the handles, so this loop has to run while the animation
    // buffer still exists.
    if (m_poAnimBuffer && m_poAnimBuffer->m_poMaterialKit)
        for (i32x i = 0; i < m_poAnimBuffer->m_poMaterialKit->m_iNbTextures; ++i)
            Menu_fn_vReleaseHandle(m_poAnimBuffer->m_poMaterialKit->m_dpoTextures[i], Handle_eKind_MenuTexture);
}

// The asserts report the misuse, while the returned value is what makes a load stop. A kit that is
// already ready is refused here, so a second load cannot replace its buffer and leave the first
// one without an owner.
bool Menu_CKit::m_fn_bCheckLoad(const char *_szFileName)
{
    ZV_ASSERT(_szFileName, "MaterialKit : Bad parameter !");
    ZV_ASSERT(m_eState == Menu_EKit_Free, "MaterialKit : kit not free !");
    return _szFileName && m_eState == Menu_EKit_Free;
}

// Needs m_poAnimBuffer to be set, since all four inner lists are fetched from it. They are called
// by address and not copied, so the buffer must still be alive whenever one of the two outer lists
// is executed.
void Menu_CKit::m_fn_vMakeLists()
{
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    m_poCreationList = (DLC_SDisplayCommand *)DLC_fn_pAlloc(poBlock, sizeof(DLC_SDisplayCommand) * 2);
    m_poReleaseList = (DLC_SDisplayCommand *)DLC_fn_pAlloc(poBlock, sizeof(DLC_SDisplayCommand) * 2);
    if (!m_poCreationList || !m_poReleaseList || !m_poAnimBuffer)
        return;
    Draw3D_CMaterialKit *poKit = m_poAnimBuffer->m_poMaterialKit;
    DLC_SDisplayCommand *poPrepare = m_poAnimBuffer->m_fn_poGetPrepareList();
    DLC_SDisplayCommand *poRelease = m_poAnimBuffer->m_fn_poGetReleaseList();
    DLC_SDisplayCommand *poLoad = poKit ? poKit->m_fn_poGetLoadList() : nullptr;
    DLC_SDisplayCommand *poUnload = poKit ? poKit->m_fn_poGetReleaseList() : nullptr;
    // A missing inner list becomes DLC_Cmd_None instead of being left out. Each outer list thus
    // keeps its two entries, and the second is still reached when the first has nothing to call.
    m_poCreationList[0] = DLC_SDisplayCommand{poPrepare ? DLC_Cmd_CallList : DLC_Cmd_None, poPrepare, m_poCreationList + 1, 0};
    m_poCreationList[1] = DLC_SDisplayCommand{poLoad ? DLC_Cmd_CallList : DLC_Cmd_None, poLoad, nullptr, 0};
    m_poReleaseList[0] = DLC_SDisplayCommand{poRelease ? DLC_Cmd_CallList : DLC_Cmd_None, poRelease, m_poReleaseList + 1, 0};
    m_poReleaseList[1] = DLC_SDisplayCommand{poUnload ? DLC_Cmd_CallList : DLC_Cmd_None, poUnload, nullptr, 0};
}

// Only the step from 0 to 1 reaches the device. After three uses the creation list has run once,
// and three calls of m_fn_vUnuse are needed before the release list runs. The count rises even
// without a device or a list.
void Menu_CKit::m_fn_vUse()
{
    if (m_iUseCount == 0 && m_poCreationList && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(m_poCreationList);
    ++m_iUseCount;
}

void Menu_CKit::m_fn_vUnuse()
{
    // A release without a use has nothing to give back.
    if (m_iUseCount <= 0)
        return;
    --m_iUseCount;
    // Tested after the decrement, so the list runs on the step from 1 to 0 and not while another
    // user remains.
    if (m_iUseCount == 0 && m_poReleaseList && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(m_poReleaseList);
}

// ---------------------------------------------------------------------------------------
// Material kits

i32x Menu_CMaterialKit::s_bReportUnusedMaps = 0;

Menu_CMaterialKit::Menu_CMaterialKit(Menu_CEngine *_poEngine, i32x _iIndex, i32x _iLoadMode, i32x _bOnDemand)
    : Menu_CKit(_poEngine, _iIndex), m_iLoadMode(_iLoadMode), m_bOnDemand(_bOnDemand), m_bDithering(0),
      m_a_p_oSpriteMaps(nullptr), m_iNumSpriteMaps(0)
{
}

Menu_CMaterialKit::~Menu_CMaterialKit()
{
    // The textures belong to the animation buffer deleted below, so their handles have to end
    // first.
    m_fn_vReleaseHandles();
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    for (i32x i = 0; i < m_iNumSpriteMaps; ++i)
    {
        Menu_CSpriteMap *po = m_a_p_oSpriteMaps[i];
        // m_bUsed is set when a sprite attaches the map in m_fn_vSetSpriteMap. The check has to
        // come before the delete because it reads the map's name and texture.
        if (s_bReportUnusedMaps)
        {
            DLC_STextureDesc *poTexture = po->m_fn_poGetTextureDesc();
            ZV_ASSERT(po->m_bUsed, fn_szFormat("Map not used : %s taille:%i,%i", po->m_fn_szGetName(),
                                               poTexture ? poTexture->m_iHeight : 0, poTexture ? poTexture->m_iWidth : 0));
        }
        DLC_fn_vDelete(poBlock, po);
    }
    DLC_fn_vFree(poBlock, m_a_p_oSpriteMaps);
    DLC_fn_vDelete(poBlock, m_poAnimBuffer);
    // Cleared for the base destructor, which would otherwise walk the textures of the deleted
    // buffer.
    m_poAnimBuffer = nullptr;
}

// Returns the number of sprite maps made, one for each animation in file order. A result of 0 does
// not always mean failure: a file without animations also gives 0, but leaves the kit ready, while
// a refused name or a failed buffer leaves it free.
i32x Menu_CMaterialKit::m_fn_iLoad(const char *_szFileName)
{
    if (!m_fn_bCheckLoad(_szFileName))
        return 0;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    m_poAnimBuffer = DLC_fn_poNew<Draw3D_CAnimBuffer>(poBlock, poBlock, m_poEngine->m_poDevice, _szFileName,
                                                      s_fn_oOptions(m_poEngine, m_iLoadMode));
    if (!m_poAnimBuffer)
        return 0;
    if (Draw3D_CMaterialKit *poKit = m_poAnimBuffer->m_poMaterialKit)
    {
        for (i32x i = 0; i < poKit->m_iNbTextures; ++i)
        {
            DLC_STextureDesc *po = poKit->m_dpoTextures[i];
            po->m_uiFlags &= ~0xC09u;
            // The flag is read here, during the load, so it has to be set between construction and
            // this call. The constructor leaves it 0, which clears the bit even on a texture that
            // came with it set.
            if (m_bDithering)
                po->m_uiFlags |= 0x2000000u;
            else
                po->m_uiFlags &= ~0x2000000u;
        }
        for (i32x i = 0; i < poKit->m_iNbMaterials; ++i)
        {
            DLC_SMaterialStates *po = poKit->m_dpoMaterials[i];
            // This is the mode m_fn_vDisableZBuffer sets, so a freshly loaded kit starts with the
            // Z buffer off until m_fn_vEnableZBuffer is called.
            po->m_oDepth.m_iMode = 8;
            po->m_oDepth.m_uiApply = 1;
            po->m_ucAlphaRef = 1;
        }
    }
    m_fn_vMakeLists();
    i32x iAnims = m_poAnimBuffer->m_fn_iGetNumAnim();
    if (iAnims > 0)
        m_a_p_oSpriteMaps = (Menu_CSpriteMap **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSpriteMap *) * (size_t)iAnims);
    for (i32x i = 0; m_a_p_oSpriteMaps && i < iAnims; ++i)
    {
        Menu_CSpriteMap *po = DLC_fn_poNew<Menu_CSpriteMap>(poBlock, m_poEngine, this, nullptr);
        if (!po)
            break;
        m_a_p_oSpriteMaps[i] = po;
        // The count follows each stored pointer. If the fourth of five maps cannot be created, it
        // stays at 3, and the destructor and the lookups never touch the unfilled slots.
        m_iNumSpriteMaps = i + 1;
        po->m_fn_vBuildFromAnim(m_poAnimBuffer->m_dpoAnims[i], s_fn_szAnimName(m_poAnimBuffer, i));
    }
    m_eState = Menu_EKit_Ready;
    return m_iNumSpriteMaps;
}

// Counts as the base does. Only this half is overridden: the last m_fn_vUnuse runs the whole
// release list, even for a kit that loads on demand.
void Menu_CMaterialKit::m_fn_vUse()
{
    // A kit loading on demand loads map by map, when a map is first used.
    if (!m_bOnDemand && m_iUseCount == 0 && m_poCreationList && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(m_poCreationList);
    ++m_iUseCount;
}

void Menu_CMaterialKit::m_fn_vRefreshAreas()
{
    for (i32x i = 0; i < m_iNumSpriteMaps; ++i)
        m_a_p_oSpriteMaps[i]->m_fn_vRefreshAreas();
}

// Case is ignored, so "font" finds "FONT", unlike the exact comparison for meshes. When several
// names match, the lowest index wins. A null name skips the loop and ends in the assert and a null
// result.
Menu_CSpriteMap *Menu_CMaterialKit::m_fn_poFindMap(const char *_szName)
{
    for (i32x i = 0; _szName && i < m_iNumSpriteMaps; ++i)
        if (fn_iCompareNoCase(m_a_p_oSpriteMaps[i]->m_fn_szGetName(), _szName) == 0)
            return m_a_p_oSpriteMaps[i];
    ZV_ASSERT(false, fn_szFormat("Map %s not found !", _szName ? _szName : "(null)"));
    return nullptr;
}

// Writes to the kit's own materials. A sprite works on the copy it took when its map was attached,
// so sprites that already have a map keep the depth mode they had.
void Menu_CMaterialKit::m_fn_vSetDepth(i32x _iMode)
{
    ZV_ASSERT(m_poAnimBuffer, "MaterialKit : Bad parameter !");
    Draw3D_CMaterialKit *poKit = m_poAnimBuffer ? m_poAnimBuffer->m_poMaterialKit : nullptr;
    for (i32x i = 0; poKit && i < poKit->m_iNbMaterials; ++i)
    {
        poKit->m_dpoMaterials[i]->m_oDepth.m_iMode = _iMode;
        poKit->m_dpoMaterials[i]->m_oDepth.m_uiApply = 1;
    }
}

void Menu_CMaterialKit::m_fn_vDisableZBuffer()
{
    m_fn_vSetDepth(8);
}

void Menu_CMaterialKit::m_fn_vEnableZBuffer()
{
    m_fn_vSetDepth(1);
}

// ---------------------------------------------------------------------------------------
// Mesh kits

Menu_CSpriteMesh::Menu_CSpriteMesh(Menu_CEngine *_poEngine, Menu_CMeshKit *_poKit, Draw3D_CInstance *_poInstance,
                                   const char *_szName)
    : m_poEngine(_poEngine), m_poKit(_poKit), m_poInstance(_poInstance), m_poAnim(nullptr), m_szName(_szName ? _szName : ""),
      m_bCreated(0), m_iNumLod(0), m_iLod(0), m_a3_fMin{}, m_a3_fMax{}, m_a3_fCentre{}, m_fRadius(0.0f), m_iFillValue(1),
      m_oCreationList{}, m_oReleaseList{}, m_a2_oDrawList{}
{
    ZV_ASSERT(_poInstance, "MenuEngine : Bad parameters");
    if (!_poInstance)
        return;
    Draw3D_CAnimBuffer *poBuffer = _poInstance->m_poAnimBuffer;
    i32x iAnim = _poInstance->m_iAnim;
    // An instance may carry an animation number outside the buffer's range. The mesh then has no
    // animation and no levels, and the other methods test for that.
    m_poAnim = poBuffer && iAnim >= 0 && iAnim < poBuffer->m_fn_iGetNumAnim() ? poBuffer->m_dpoAnims[iAnim] : nullptr;
    m_iNumLod = m_poAnim ? m_poAnim->m_fn_iGetNumLOD() : 0;
    ZV_ASSERT(m_iNumLod > 0, "MenuEngine : Bad parameters");
    if (m_poAnim && m_poAnim->m_poPrepareLists)
    {
        m_oCreationList = DLC_SDisplayCommand{DLC_Cmd_CallList, m_poAnim->m_poPrepareLists, nullptr, 0};
        m_oReleaseList = DLC_SDisplayCommand{DLC_Cmd_CallList, m_poAnim->m_poReleaseLists, nullptr, 0};
    }
    // The chain points into this very object, at m_iFillValue and at its own second entry, so a
    // mesh must stay at its address. The header deletes copying for the same reason.
    m_a2_oDrawList[0] = DLC_SDisplayCommand{DLC_Cmd_DrawSprite2D, &m_iFillValue, &m_a2_oDrawList[1], 0};
    m_a2_oDrawList[1] = DLC_SDisplayCommand{DLC_Cmd_CallList, _poInstance->m_fn_poGetList(), nullptr, 0};
    if (m_iNumLod <= 0)
        return;
    m_fn_vReadBounds();
    // Brings the instance to the start of its animation and to the level held in m_iLod, so both
    // agree from the beginning.
    _poInstance->m_fn_vSetAnim(iAnim, 0.0f);
    _poInstance->m_fn_vSetLOD(m_iLod);
    Draw3D_CLod *poLod = m_poAnim->m_fn_poGetLOD(m_iLod);
    ZV_ASSERT(poLod && poLod->m_iNumModule > 0 && poLod->m_dpoModules[0], "MenuEngine: no mesh dl");
}

Menu_CSpriteMesh::~Menu_CSpriteMesh()
{
    Menu_fn_vReleaseHandle(this, Handle_eKind_MenuMesh);
}

void Menu_CSpriteMesh::m_fn_vReadBounds()
{
    if (!m_poAnim || m_iNumLod <= 0)
        return;
    // Only the level read is clamped, not m_iLod. With three levels, 5 reads level 2 and -1 reads
    // level 0.
    i32x iLod = m_iLod < 0 ? 0 : (m_iLod >= m_iNumLod ? m_iNumLod - 1 : m_iLod);
    Draw3D_CLod *poLod = m_poAnim->m_fn_poGetLOD(iLod);
    if (!poLod)
        return;
    for (i32x k = 0; k < 3; ++k)
    {
        // The box holds the three minima first and the three maxima after them, hence the offset
        // of 3.
        m_a3_fMin[k] = poLod->m_a6_fBox[k];
        m_a3_fMax[k] = poLod->m_a6_fBox[3 + k];
        m_a3_fCentre[k] = poLod->m_a3_fCentre[k];
    }
    m_fRadius = poLod->m_fRadius;
}

void Menu_CSpriteMesh::m_fn_vSetLod(i32x _iLod)
{
    ZV_ASSERT(m_poAnim, "ME : Bad parameter !");
    if (!m_poAnim)
        return;
    ZV_ASSERT(_iLod < m_iNumLod, fn_szFormat("ME : Mesh[%s] Bad LOD:%i Max Lod:%i !", m_szName, _iLod, m_iNumLod));
    m_iLod = _iLod;
    // The instance clamps the level to those it has.
    if (m_poInstance)
        m_poInstance->m_fn_vSetLOD(_iLod);
}

void Menu_CSpriteMesh::m_fn_vCreateOnce()
{
    if (m_bCreated)
        return;
    // Raised whether or not there is a device to run the list on, so the mesh gets one attempt.
    m_bCreated = 1;
    if (m_poEngine && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(&m_oCreationList);
}

DLC_SDisplayCommand *Menu_CSpriteMesh::m_fn_poGetDrawList()
{
    if (!m_poAnim || m_iNumLod <= 0)
        return nullptr;
    Draw3D_CLod *poLod = m_poAnim->m_fn_poGetLOD(0);
    return poLod ? poLod->m_a2_oFirstList : nullptr;
}

Menu_CMeshKit::Menu_CMeshKit(Menu_CEngine *_poEngine, i32x _iIndex)
    : Menu_CKit(_poEngine, _iIndex), m_poWorld(nullptr), m_a_p_oSpriteMeshes(nullptr), m_iNumSpriteMeshes(0)
{
}

Menu_CMeshKit::~Menu_CMeshKit()
{
    m_fn_vReleaseHandles();
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    for (i32x i = 0; i < m_iNumSpriteMeshes; ++i)
    {
        // The release list is a member of the mesh, so it must be executed before the mesh is
        // deleted.
        if (m_poEngine->m_poDevice)
            m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(&m_a_p_oSpriteMeshes[i]->m_oReleaseList);
        DLC_fn_vDelete(poBlock, m_a_p_oSpriteMeshes[i]);
    }
    DLC_fn_vFree(poBlock, m_a_p_oSpriteMeshes);
    // The world owns the animation buffer.
    m_poAnimBuffer = nullptr;
    // Deleted last, because the instances, names and animation lists used by the meshes above all
    // lie in the world.
    DLC_fn_vDelete(poBlock, m_poWorld);
}

// Makes one mesh for each instance of the world, named after the instance's animation. Two
// instances of one animation thus give two meshes with the same name, and m_fn_poFindMesh returns
// the one with the lower index. The animation buffer is only borrowed from the world.
i32x Menu_CMeshKit::m_fn_iLoad(const char *_szFileName)
{
    if (!m_fn_bCheckLoad(_szFileName))
        return 0;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    m_poWorld = DLC_fn_poNew<Draw3D_CScene>(poBlock, _szFileName, m_poEngine->m_poDevice, 0x4000000,
                                             s_fn_oOptions(m_poEngine, DLC_Tex_Load_InTexture));
    if (!m_poWorld)
        return 0;
    m_poAnimBuffer = m_poWorld->m_poAnimBuffer;
    m_fn_vMakeLists();
    i32x iInstances = m_poWorld->m_fn_iGetNumInstance();
    if (iInstances > 0)
        m_a_p_oSpriteMeshes = (Menu_CSpriteMesh **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSpriteMesh *) * (size_t)iInstances);
    for (i32x i = 0; m_a_p_oSpriteMeshes && i < iInstances; ++i)
    {
        Draw3D_CInstance *poInstance = m_poWorld->m_dpoInstances[i];
        Menu_CSpriteMesh *po = DLC_fn_poNew<Menu_CSpriteMesh>(poBlock, m_poEngine, this, poInstance,
                                                              s_fn_szAnimName(m_poAnimBuffer, poInstance->m_iAnim));
        if (!po)
            break;
        m_a_p_oSpriteMeshes[i] = po;
        m_iNumSpriteMeshes = i + 1;
    }
    m_eState = Menu_EKit_Ready;
    return m_iNumSpriteMeshes;
}

Menu_CSpriteMesh *Menu_CMeshKit::m_fn_poFindMesh(const char *_szName)
{
    Menu_CSpriteMesh *poMesh = nullptr;
    for (i32x i = 0; _szName && !poMesh && i < m_iNumSpriteMeshes; ++i)
        if (strcmp(m_a_p_oSpriteMeshes[i]->m_fn_szGetName(), _szName) == 0)
            poMesh = m_a_p_oSpriteMeshes[i];
    ZV_ASSERT(poMesh != NULL, fn_szFormat("Mesh not found:%s", _szName ? _szName : "(null)"));
    return poMesh;
}

Menu_CSpriteMesh *Menu_CMeshKit::m_fn_poGetMesh(i32x _iIndex)
{
    ZV_ASSERT(_iIndex >= 0, "MaterialKit : Bad parameters !");
    ZV_ASSERT(_iIndex < m_iNumSpriteMeshes, "MaterialKit : Bad parameters !");
    return _iIndex >= 0 && _iIndex < m_iNumSpriteMeshes ? m_a_p_oSpriteMeshes[_iIndex] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Single materials

Menu_CSingleMaterial::Menu_CSingleMaterial(const char *_szTgaName, i32x _iWidth, i32x _iHeight, Menu_CEngine *_poEngine,
                                           i32x _iIndex, f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom, i32x _iFlags)
    : m_poEngine(_poEngine), m_iIndex(_iIndex), m_szName(nullptr), m_a4_oCreationList{}, m_oReleaseList{}, m_poMap(nullptr)
{
    ZV_ASSERT(_szTgaName, "Bad parameters");
    Mem_CBlock *poBlock = _poEngine->m_fn_poGetMemBlock();
    if (_szTgaName)
    {
        size_t ui = strlen(_szTgaName);
        m_szName = (char *)DLC_fn_pAlloc(poBlock, ui + 1);
        if (m_szName)
            memcpy(m_szName, _szTgaName, ui + 1);
    }
    m_oTexture.m_iWidth = _iWidth;
    m_oTexture.m_iHeight = _iHeight;
    // The descriptor stores the address of the m_szName member, not that of the text. The object
    // therefore has to stay in place, and the name must live as long as the texture is used.
    m_oTexture.m_p_szName = (const char *const *)&m_szName;
    DLC_SDisplayCommand *p = m_a4_oCreationList;
    // The chain always has four entries, and the flags only switch the middle ones on. Flags of 1
    // give begin, load texture, nothing, end; flags of 3 run both loads.
    p[0] = DLC_SDisplayCommand{DLC_Cmd_BeginTextureLoading, &m_oTexture, p + 1, 0};
    p[1] = DLC_SDisplayCommand{(_iFlags & 1) ? DLC_Cmd_LoadTexture : DLC_Cmd_None, &m_oTexture, p + 2, 0};
    p[2] = DLC_SDisplayCommand{(_iFlags & 2) ? DLC_Cmd_LoadImage : DLC_Cmd_None, &m_oTexture, p + 3, 0};
    p[3] = DLC_SDisplayCommand{DLC_Cmd_EndTextureLoading, &m_oTexture, nullptr, 0};
    m_oReleaseList = DLC_SDisplayCommand{DLC_Cmd_ReleaseTexture, &m_oTexture, nullptr, 0};
    // Created with a null kit, so a sprite attaching this map takes no use and never runs a kit's
    // lists.
    m_poMap = DLC_fn_poNew<Menu_CSpriteMap>(poBlock, _poEngine, nullptr, this);
    if (m_poMap)
    {
        m_poMap->m_fn_vSetName(_szTgaName);
        const f32x a4_f[4] = {_fLeft, _fTop, _fRight, _fBottom};
        m_poMap->m_fn_vSetAreas(a4_f, 1);
    }
}

// Runs no list itself. Only m_fn_vRelease executes m_oReleaseList, and it needs the object alive,
// so it has to be called earlier.
Menu_CSingleMaterial::~Menu_CSingleMaterial()
{
    Menu_fn_vReleaseHandle(this, Handle_eKind_MenuSingle);
    Menu_fn_vReleaseHandle(&m_oTexture, Handle_eKind_MenuTexture);
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    DLC_fn_vDelete(poBlock, m_poMap);
    DLC_fn_vFree(poBlock, m_szName);
}

void Menu_CSingleMaterial::m_fn_vCreate()
{
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(m_a4_oCreationList);
    if (!m_poMap)
        return;
    DLC_SMaterialStates &ro = m_poMap->m_oMaterial;
    ro.Reset();
    // The material keeps the address of the texture's index, so it sees whatever index the
    // descriptor holds at the time of drawing.
    ro.m_a4_oStages[0].m_piTexture = &m_oTexture.m_iIndex;
    ro.m_a4_oStages[0].m_uiFlags = 3136;
    ro.m_iNumStages = 1;
    m_poMap->m_fn_vSetMapSize((f32x)m_oTexture.m_iWidth, (f32x)m_oTexture.m_iHeight);
}

void Menu_CSingleMaterial::m_fn_vRelease()
{
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteDisplayList(&m_oReleaseList);
}
