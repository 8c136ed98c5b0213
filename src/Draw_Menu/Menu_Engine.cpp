// The menu engine: its tables of sprites, kits and single materials, the two quad batches,
// the cursor and video commands, the viewport, camera and setup list.
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "Draw_3DGeom/3DCamera.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic2/Basic_BitArray.h"
#include "platform/win/Win.h"
#include <cmath>
#include <cstring>

// Hands out sprites, kits and single materials from fixed tables, each table paired with a bit
// array that marks the taken slots and a count that moves with it. m_fn_bInit builds the tables,
// camera and setup list once, from the engine's own memory block, and creation gives null until
// then. Deleting a kit or a single first makes the sprites and the cursor let go of its maps and
// meshes. Cursor and video calls fill a record the engine keeps and pass it to the device with a
// command. Per frame, the setup list runs before the menu's own list.
i32x Menu_fn_iGetFirstFree(CBitArray *_poArray)
{
    if (!_poArray)
        return -1;
    ui32x *p = _poArray->m_fn_p_uiGetWords();
    i32x iWords = _poArray->m_fn_iGetWordCount();
    for (i32x w = 0; p && w < iWords; ++w)
    {
        // A full word has to be skipped: its complement is 0, and __builtin_ctz is undefined for
        // 0.
        if (p[w] == 0xFFFFFFFFu)
            continue;
        ui32x ui = ~p[w];
        // With word 0 full and word 1 equal to 0x7, the complement is 0xFFFFFFF8, which has 3
        // trailing zeros, so the result is 32 + 3 = 35.
        return w * 32 + __builtin_ctz(ui);
    }
    return -1;
}

// Index 37 lands in word 1, bit 5, mask 0x20. A null array, a negative index or one past the last
// word is ignored without a report.
void Menu_fn_vSetBit(CBitArray *_poArray, i32x _iIndex, bool _bSet)
{
    if (!_poArray || _iIndex < 0 || _iIndex / 32 >= _poArray->m_fn_iGetWordCount())
        return;
    ui32x &ru = _poArray->m_fn_p_uiGetWords()[_iIndex / 32];
    if (_bSet)
        ru |= 1u << (_iIndex % 32);
    else
        ru &= ~(1u << (_iIndex % 32));
}

// Same bounds as Menu_fn_vSetBit. An index outside the array reads as clear, so false does not
// prove that the slot exists.
bool Menu_fn_bGetBit(CBitArray *_poArray, i32x _iIndex)
{
    if (!_poArray || _iIndex < 0 || _iIndex / 32 >= _poArray->m_fn_iGetWordCount())
        return false;
    return (_poArray->m_fn_p_uiGetWords()[_iIndex / 32] >> (_iIndex % 32)) & 1u;
}

// The handle is looked up from the object's address and kind. Zero means that no script ever
// received one, and then there is nothing to release.
void Menu_fn_vReleaseHandle(const void *_pObject, Handle_eKind _eKind)
{
    if (ui32x uiHandle = Handle_fn_uiFind(_pObject, _eKind))
        Handle_fn_bRelease(uiHandle);
}

// An object keeps one handle per kind: the existing one is returned if there is one, and a new one
// is made only on the first request. Null gives handle 0.
ui32x Menu_fn_uiGetHandle(void *_pObject, Handle_eKind _eKind)
{
    if (!_pObject)
        return 0;
    ui32x uiHandle = Handle_fn_uiFind(_pObject, _eKind);
    return uiHandle ? uiHandle : Handle_fn_uiCreate(_pObject, _eKind);
}

// Creates none of the tables, so the engine can exist before the renderer does. A null
// m_poSetupList marks it as not initialised, and m_iLastFreeSprite at -1 means an empty free list.
Menu_CEngine::Menu_CEngine()
    : m_poDevice(nullptr), m_uiTransformedVertexFormat(0), m_uiUntransformedVertexFormat(0), m_iDefaultColorShadingMode(17),
      m_iDefaultAlphaShadingMode(17), m_iDefaultBlendingMode(DLC_BLEND_OPAQUE), m_i32MaxSprites(0), m_i32NumSprites(0),
      m_poSpriteIndex(nullptr), m_apoSprite(nullptr), m_uiTransformedCapacity(0), m_uiUntransformedCapacity(0),
      m_fSpeedFactor(1.0f), m_poMouse(nullptr), m_poVideo(nullptr), m_iTextureDepth(32), m_bMultiTexture(1), m_i32MaxKits(0),
      m_i32NumKits(0), m_poKitIndex(nullptr), m_apKit(nullptr), m_i32MaxMaterials(0), m_i32NumMaterials(0),
      m_poMaterialIndex(nullptr), m_apSingle(nullptr), m_poCamera(nullptr), m_poCameraMan(nullptr), m_poViewport(nullptr),
      m_piSetupCull(nullptr), m_piSetupWord(nullptr),
      m_oMemBlock(MEM_eBlockMode_WithFree, 0x8000000, "Menu engine Memory Block"), m_poSetupList(nullptr),
      m_iLastFreeSprite(-1), m_apoFreeSprite(nullptr)
{
}

// Works once per engine. A failed allocation does not stop it on the spot: the steps that follow
// tolerate the null, and the result is judged once at the end.
bool Menu_CEngine::m_fn_bInit(DLC_CMultiAPIDevice *_poDevice, const DLC_SViewport *_poViewport, i32x _iMaxKits,
                              i32x _iMaxSprites, i32x _iTextureDepth, f32x _fNear, f32x _fFar, i32x _bMultiTexture)
{
    ZV_ASSERT(_poViewport, "MenuEngine : Bad parameters !");
    ZV_ASSERT(_iMaxKits > 0, "MenuEngine : Bad parameters !");
    ZV_ASSERT(_iMaxSprites > 0, "MenuEngine : Bad parameters !");
    ZV_ASSERT(!m_poSetupList, "MenuEngine : Already initialized !");
    // Repeats the asserted conditions so that a bad call is still refused when execution goes on
    // past an assert. The device is tested only here.
    if (!_poViewport || !_poDevice || _iMaxKits <= 0 || _iMaxSprites <= 0 || m_poSetupList)
        return false;
    Mem_CBlock *poBlock = &m_oMemBlock;
    m_poDevice = _poDevice;
    m_uiTransformedVertexFormat = (ui32x)_poDevice->m_fn_iGetVertexFormat(1, 0, 1, 0, 1);
    m_uiUntransformedVertexFormat = (ui32x)_poDevice->m_fn_iGetVertexFormat(0, 0, 1, 0, 1);

    m_poVideo = DLC_fn_poNew<Menu_SVideo>(poBlock);

    m_iTextureDepth = _iTextureDepth;
    m_bMultiTexture = _bMultiTexture;
    m_i32MaxKits = _iMaxKits;
    m_poKitIndex = DLC_fn_poNew<CBitArray>(poBlock, poBlock, m_i32MaxKits);
    // Later code reads a null entry as an empty slot, and nothing here clears the tables, so they
    // depend on DLC_fn_pAlloc returning zeroed memory.
    m_apKit = (Menu_CKit **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CKit *) * (size_t)m_i32MaxKits);
    // 128 kits give room for 128 * 32 = 4096 single materials. It is one common limit, not a quota
    // per kit.
    m_i32MaxMaterials = _iMaxKits * MENU_C_iSinglesPerKit;
    m_i32NumMaterials = 0;
    m_poMaterialIndex = DLC_fn_poNew<CBitArray>(poBlock, poBlock, m_i32MaxMaterials);
    m_apSingle = (Menu_CSingleMaterial **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSingleMaterial *) * (size_t)m_i32MaxMaterials);
    m_iLastFreeSprite = -1;
    m_i32MaxSprites = _iMaxSprites;
    m_poSpriteIndex = DLC_fn_poNew<CBitArray>(poBlock, poBlock, m_i32MaxSprites);
    m_apoSprite = (Menu_CSprite **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSprite *) * (size_t)m_i32MaxSprites);
    // The free list is as long as the sprite table, so there is room even if the whole table is
    // given back as 2D sprites.
    m_apoFreeSprite = (Menu_CSprite **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSprite *) * (size_t)m_i32MaxSprites);

    // These strides must equal the vertex sizes that the two reserve methods pass to
    // m_fn_vReserve, or the buffers would be sized for another layout.
    m_oTransformedBatch.m_uiStride = 28;
    m_oUntransformedBatch.m_uiStride = 24;
    // m_fn_vReserve rounds up: asking for 32 quads reserves 48, asking for 4 reserves 16.
    m_fn_vReserveTransformedQuads(32);
    m_fn_vReserveUntransformedQuads(4);

    m_poViewport = DLC_fn_poNew<DLC_SViewport>(poBlock);
    // Copied, because the setup list keeps pointing at the engine's viewport while the caller's
    // may be a local variable, as in Menu_fn_bInitForProgram.
    if (m_poViewport)
        *m_poViewport = *_poViewport;
    m_poMouse = DLC_fn_poNew<Menu_SMouse>(poBlock);
    // The cull mode and the menu word have their own allocations because setup commands refer to
    // their data by address; both must live as long as the list.
    m_piSetupCull = (i32x *)DLC_fn_pAlloc(poBlock, sizeof(i32x));
    m_piSetupWord = (i32x *)DLC_fn_pAlloc(poBlock, sizeof(i32x));
    if (m_piSetupCull)
        *m_piSetupCull = DLC_CULL_NONE;
    if (m_piSetupWord)
        *m_piSetupWord = 64;

    f32x fWidth = m_poViewport ? (f32x)m_poViewport->m_iWidth : 1.0f;
    f32x fHeight = m_poViewport ? (f32x)m_poViewport->m_iHeight : 1.0f;
    m_poCamera = DLC_fn_poNew<Draw3D_CCamera>(poBlock);
    m_poCameraMan = DLC_fn_poNew<Draw3D_CCameraMan>(poBlock);
    // A viewport of height 0 would divide by zero, so the aspect ratio falls back to 1.
    if (m_poCamera)
        m_poCamera->m_fn_vInitProjection(48.0f, fHeight != 0.0f ? fWidth / fHeight : 1.0f, _fNear, _fFar);
    if (m_poCameraMan && m_poCamera)
    {
        m_poCameraMan->m_oTarget = CVector{fWidth * 0.5f, fHeight * 0.5f, 0.0f};
        m_poCameraMan->m_oGlobalLookUpVector = CVector{0.0f, 1.0f, 0.0f};
        // 0.41887903 is 24 degrees in radians, half of the 48 given to the projection. For a
        // viewport 1024 wide the eye stands 512 / 0.4452, about 1150 units, in front of the plane
        // z = 0, where the full width then spans 48 degrees. The eye faces the viewport's centre,
        // so menu coordinates on that plane run from 0 to the width and height.
        m_poCameraMan->m_oEye = CVector{fWidth * 0.5f, fHeight * 0.5f, -(fWidth * 0.5f) / tanf(0.41887903f)};
        // The look-at is computed after target, up vector and eye are set, and the camera copies
        // the result last. A later change to the camera man needs both calls again to reach the
        // camera.
        m_poCameraMan->m_fn_vComputeLookAt();
        m_poCamera->m_fn_vCopyFromCameraMan(m_poCameraMan);
    }

    // Built after the viewport, the cull and word cells and the camera, since the commands store
    // their addresses. Each entry links to the next by pointer and the sixth ends the list; an
    // inserted command needs a larger allocation and new links.
    m_poSetupList = (DLC_SDisplayCommand *)DLC_fn_pAlloc(poBlock, sizeof(DLC_SDisplayCommand) * 6);
    if (m_poSetupList && m_poCamera)
    {
        DLC_SDisplayCommand *p = m_poSetupList;
        p[0] = DLC_SDisplayCommand{DLC_Cmd_SetViewport, m_poViewport, p + 1, 0};
        p[1] = DLC_SDisplayCommand{DLC_Cmd_SetCullMode, m_piSetupCull, p + 2, 0};
        p[2] = DLC_SDisplayCommand{DLC_Cmd_MenuWord, m_piSetupWord, p + 3, 0};
        p[3] = DLC_SDisplayCommand{DLC_Cmd_SetViewMatrix, &m_poCamera->m_oViewMatrix, p + 4, 0};
        p[4] = DLC_SDisplayCommand{DLC_Cmd_SetProjectionMatrix, &m_poCamera->m_oProjectionMatrix, p + 5, 0};
        p[5] = DLC_SDisplayCommand{DLC_Cmd_EndRootList, nullptr, nullptr, 0};
    }
    bool bAll = m_poVideo && m_poKitIndex && m_apKit && m_poMaterialIndex && m_apSingle && m_poSpriteIndex && m_apoSprite &&
                m_apoFreeSprite && m_poViewport && m_poMouse && m_piSetupCull && m_piSetupWord && m_poCamera && m_poCameraMan &&
                m_poSetupList;
    // With the limits at 0, the creation methods refuse each request, and the destructor can still
    // free whatever was allocated.
    if (!bAll)
    {
        // Nothing can be created without the tables.
        m_i32MaxKits = m_i32MaxMaterials = m_i32MaxSprites = 0;
        return false;
    }
    return true;
}

// Sprites go before the kits whose maps and meshes they may show, and the memory block is a
// member, so it outlives this body. After a failed or skipped m_fn_bInit many members are null, so
// the delete and free helpers have to accept null.
Menu_CEngine::~Menu_CEngine()
{
    Mem_CBlock *poBlock = &m_oMemBlock;
    DLC_fn_vDelete(poBlock, m_poMouse);
    DLC_fn_vDelete(poBlock, m_poVideo);
    m_poMouse = nullptr;
    m_poVideo = nullptr;
    // The single materials are their owners' to release.
    DLC_fn_vFree(poBlock, m_apSingle);
    // With this pointer null, m_fn_poCreateSingle and m_fn_vReleaseSingle return early should a
    // destructor further down reach them.
    m_apSingle = nullptr;
    for (i32x i = 0; m_apoSprite && i < m_i32MaxSprites; ++i)
        if (m_apoSprite[i])
        {
            // Sprites still in the table here are expected to be of the pooled kind; the others
            // should have been released through m_fn_vReleaseSprite by then.
            ZV_ASSERT(m_apoSprite[i]->m_fn_bIsInPool(), "Ca devrait pas arriver");
            // The handle goes first, so that no script handle is left naming freed memory.
            Menu_fn_vReleaseHandle(m_apoSprite[i], Handle_eKind_MenuSprite);
            DLC_fn_vDelete<Menu_CSprite>(poBlock, m_apoSprite[i]);
        }
    // Entries 0 to m_iLastFreeSprite hold waiting sprites and those above are null, because taking
    // one out clears its entry. A sprite sits either in this list or in the sprite table, never in
    // both, so none is deleted twice.
    for (i32x i = 0; m_apoFreeSprite && i < m_i32MaxSprites; ++i)
    {
        if (i <= m_iLastFreeSprite)
            DLC_fn_vDelete<Menu_CSprite>(poBlock, m_apoFreeSprite[i]);
        else
            ZV_ASSERT(NULL == m_apoFreeSprite[i], "Invalid Free-list ?");
    }
    DLC_fn_vFree(poBlock, m_apoSprite);
    DLC_fn_vFree(poBlock, m_apoFreeSprite);
    DLC_fn_vDelete(poBlock, m_poSpriteIndex);
    // Kits are deleted directly rather than with m_fn_vDeleteKit: the sprites and the cursor
    // record are already gone, so nobody has to let go of them.
    for (i32x i = 0; m_apKit && i < m_i32MaxKits; ++i)
        DLC_fn_vDelete<Menu_CKit>(poBlock, m_apKit[i]);
    DLC_fn_vFree(poBlock, m_apKit);
    DLC_fn_vFree(poBlock, m_oTransformedBatch.m_lpvVertices);
    DLC_fn_vFree(poBlock, m_oTransformedBatch.m_lpi16Indices);
    DLC_fn_vFree(poBlock, m_oUntransformedBatch.m_lpvVertices);
    DLC_fn_vFree(poBlock, m_oUntransformedBatch.m_lpi16Indices);
    m_oTransformedBatch.m_lpvVertices = m_oUntransformedBatch.m_lpvVertices = nullptr;
    m_oTransformedBatch.m_lpi16Indices = m_oUntransformedBatch.m_lpi16Indices = nullptr;
    DLC_fn_vDelete(poBlock, m_poKitIndex);
    DLC_fn_vDelete(poBlock, m_poMaterialIndex);
    DLC_fn_vDelete(poBlock, m_poViewport);
    DLC_fn_vFree(poBlock, m_piSetupCull);
    DLC_fn_vFree(poBlock, m_piSetupWord);
    DLC_fn_vDelete(poBlock, m_poCamera);
    DLC_fn_vDelete(poBlock, m_poCameraMan);
    DLC_fn_vFree(poBlock, m_poSetupList);
}

// ---------------------------------------------------------------------------------------
// Sprites

template <class T> T *Menu_CEngine::m_fn_poNewSprite(bool _bPoolable, bool _bCreationList)
{
    ZV_ASSERT(m_i32NumSprites < m_i32MaxSprites, "MenuEngine : Sprite buffer full !");
    // Before m_fn_bInit both numbers are 0, so this test also refuses sprites on an engine that is
    // not initialised.
    if (m_i32NumSprites >= m_i32MaxSprites || !m_apoSprite)
        return nullptr;
    i32x iIndex = Menu_fn_iGetFirstFree(m_poSpriteIndex);
    // The bit array is scanned in whole words and knows nothing of the table's size, so a bit past
    // the last slot can come back as free. With 40 slots in two words, index 40 would be such a
    // bit.
    if (iIndex < 0 || iIndex >= m_i32MaxSprites)
        return nullptr;
    T *poSprite = nullptr;
    // Takes the sprite given back last. With two waiting, m_iLastFreeSprite is 1: entry 1 is
    // handed out and cleared, and the index drops to 0.
    if (_bPoolable && m_iLastFreeSprite >= 0)
    {
        // The cast holds only while a single class both asks for pooling and answers true to
        // m_fn_bIsInPool. Pooling a second class would need a free list of its own.
        poSprite = static_cast<T *>(m_apoFreeSprite[m_iLastFreeSprite]);
        m_apoFreeSprite[m_iLastFreeSprite] = nullptr;
        --m_iLastFreeSprite;
        // A reused sprite is not constructed again, so it must be told its new slot; the old one
        // may belong to another sprite by now.
        poSprite->m_fn_vSetPoolIndex(iIndex);
    }
    else
        poSprite = DLC_fn_poNew<T>(&m_oMemBlock, this, iIndex);
    if (!poSprite)
        return nullptr;
    // Table entry, bit and count change together, and only once the sprite exists, so a failed
    // allocation leaves the slot free.
    m_apoSprite[iIndex] = poSprite;
    Menu_fn_vSetBit(m_poSpriteIndex, iIndex, true);
    ++m_i32NumSprites;
    // Runs the sprite's creation commands at once, for a reused sprite as well as for a new one.
    if (_bCreationList && m_poDevice)
        m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_CallList, poSprite->m_fn_poGetCreationList(), nullptr);
    return poSprite;
}

// The one sprite type taken from the free list; the other creation methods construct a new object
// each time.
Menu_CSprite2D *Menu_CEngine::m_fn_poNewSprite2D()
{
    return m_fn_poNewSprite<Menu_CSprite2D>(true, true);
}

Menu_CSprite2DUT *Menu_CEngine::m_fn_poNewSprite2DUT()
{
    return m_fn_poNewSprite<Menu_CSprite2DUT>(false, true);
}

Menu_CSpriteGraph *Menu_CEngine::m_fn_poNewSpriteGraph()
{
    return m_fn_poNewSprite<Menu_CSpriteGraph>(false, true);
}

// No creation list is run for this type, nor for viewport sprites.
Menu_CSprite3D *Menu_CEngine::m_fn_poNewSprite3D()
{
    return m_fn_poNewSprite<Menu_CSprite3D>(false, false);
}

Menu_CSpriteViewport *Menu_CEngine::m_fn_poNewSpriteViewport()
{
    return m_fn_poNewSprite<Menu_CSpriteViewport>(false, false);
}

void Menu_CEngine::m_fn_vReleaseSprite(Menu_CSprite *_poSprite)
{
    if (!_poSprite)
        return;
    // A sprite given back loses its script handle; handed out again, it gets a new one.
    Menu_fn_vReleaseHandle(_poSprite, Handle_eKind_MenuSprite);
    // The reset happens before the slot is checked, so it also applies to a sprite the table no
    // longer lists.
    _poSprite->m_fn_vReset();
    i32x iIndex = _poSprite->m_fn_iGetPoolIndex();
    // The slot must hold this very sprite. After a release it is null or belongs to a sprite
    // created since, and clearing it then would lose that other sprite.
    bool bListed = iIndex >= 0 && iIndex < m_i32MaxSprites && m_apoSprite && m_apoSprite[iIndex] == _poSprite;
    // A 2D sprite given back twice would wait twice in the free list and be handed out twice.
    if (!bListed)
        return;
    Menu_fn_vSetBit(m_poSpriteIndex, iIndex, false);
    --m_i32NumSprites;
    // A pooled sprite stays allocated and waits for the next m_fn_poNewSprite2D; any other kind is
    // destroyed.
    if (_poSprite->m_fn_bIsInPool())
    {
        ZV_ASSERT(m_iLastFreeSprite + 1 < m_i32MaxSprites, "Problem with pool");
        if (m_iLastFreeSprite + 1 < m_i32MaxSprites)
            m_apoFreeSprite[++m_iLastFreeSprite] = _poSprite;
        else
            DLC_fn_vDelete(&m_oMemBlock, _poSprite);
    }
    else
        DLC_fn_vDelete(&m_oMemBlock, _poSprite);
    // Uses the saved index, since the sprite may already be deleted at this point.
    m_apoSprite[iIndex] = nullptr;
}

// ---------------------------------------------------------------------------------------
// Kits and single materials

Menu_CMaterialKit *Menu_CEngine::m_fn_poLoadMaterialKit(const char *_sFileName, i32x _iLoadMode, i32x _bOnDemand)
{
    ZV_ASSERT(_sFileName, "MenuEngine : Bad parameter !");
    ZV_ASSERT(m_i32NumKits < m_i32MaxKits, "MenuEngine : Kit buffer full !");
    if (!_sFileName || m_i32NumKits >= m_i32MaxKits)
        return nullptr;
    i32x iIndex = Menu_fn_iGetFirstFree(m_poKitIndex);
    if (iIndex < 0 || iIndex >= m_i32MaxKits)
        return nullptr;
    Menu_CMaterialKit *poKit = DLC_fn_poNew<Menu_CMaterialKit>(&m_oMemBlock, this, iIndex, _iLoadMode, _bOnDemand);
    if (!poKit)
        return nullptr;
    m_apKit[iIndex] = poKit;
    // The slot's bit is still clear during the load, so m_fn_iLoad must not create another kit: it
    // would be given the same index. The load's result is not examined here, so a non-null return
    // tells that the kit exists, not that its file was read.
    poKit->m_fn_iLoad(_sFileName);
    Menu_fn_vSetBit(m_poKitIndex, iIndex, true);
    ++m_i32NumKits;
    return poKit;
}

Menu_CMeshKit *Menu_CEngine::m_fn_poLoadMeshKit(const char *_sFileName)
{
    ZV_ASSERT(_sFileName, "MenuEngine : Bad parameter !");
    ZV_ASSERT(m_i32NumKits < m_i32MaxKits, "MenuEngine : Kit buffer full !");
    if (!_sFileName || m_i32NumKits >= m_i32MaxKits)
        return nullptr;
    i32x iIndex = Menu_fn_iGetFirstFree(m_poKitIndex);
    if (iIndex < 0 || iIndex >= m_i32MaxKits)
        return nullptr;
    // Mesh kits share the table, the bit array and the limit with material kits: with a limit of
    // 128, 100 material kits leave room for 28 mesh kits.
    Menu_CMeshKit *poKit = DLC_fn_poNew<Menu_CMeshKit>(&m_oMemBlock, this, iIndex);
    if (!poKit)
        return nullptr;
    m_apKit[iIndex] = poKit;
    poKit->m_fn_iLoad(_sFileName);
    Menu_fn_vSetBit(m_poKitIndex, iIndex, true);
    ++m_i32NumKits;
    return poKit;
}

void Menu_CEngine::m_fn_vDeleteKit(Menu_CKit *_poKit)
{
    ZV_ASSERT(_poKit, "MenuEngine : Bad parameter !");
    if (!_poKit)
        return;
    // The index is read now because the kit is gone by the time its slot and bit are cleared.
    i32x iKitId = _poKit->m_fn_iGetIndex();
    ZV_ASSERT(iKitId < m_i32MaxKits, "MenuEngine : Bad parameter !");
    if (iKitId < 0 || iKitId >= m_i32MaxKits)
        return;
    ZV_ASSERT(_poKit == m_apKit[iKitId], "MenuEngine : Bad parameter !");
    // A pointer that is not the one in its slot is refused, which keeps the table, bit and count
    // in step.
    if (_poKit != m_apKit[iKitId])
        return;
    // Must come before the delete: letting go of a map or mesh still calls into objects of the
    // kit.
    m_fn_vDetachUsers(_poKit, nullptr);
    DLC_fn_vDelete(&m_oMemBlock, _poKit);
    m_apKit[iKitId] = nullptr;
    Menu_fn_vSetBit(m_poKitIndex, iKitId, false);
    --m_i32NumKits;
}

Menu_CSingleMaterial *Menu_CEngine::m_fn_poCreateSingle(const char *_szName, i32x _iWidth, i32x _iHeight, f32x _fLeft,
                                                        f32x _fTop, f32x _fRight, f32x _fBottom, i32x _iLoadMode)
{
    i32x iId = Menu_fn_iGetFirstFree(m_poMaterialIndex);
    ZV_ASSERT(iId < m_i32MaxMaterials, "bad index");
    // Covers a full table (-1), an index past the last slot and an engine without tables.
    if (iId < 0 || iId >= m_i32MaxMaterials || !m_apSingle)
        return nullptr;
    ZV_ASSERT(m_apSingle[iId] == NULL, "bad index");
    // A clear bit and an occupied slot contradict each other; creation stops rather than overwrite
    // the pointer to a living material.
    if (m_apSingle[iId])
        return nullptr;
    if (!_szName)
    {
        ZV_ASSERT(_szName, "Bad parameters");
        return nullptr;
    }
    Menu_CSingleMaterial *po = DLC_fn_poNew<Menu_CSingleMaterial>(&m_oMemBlock, _szName, _iWidth, _iHeight, this, iId, _fLeft,
                                                                   _fTop, _fRight, _fBottom, _iLoadMode);
    if (!po)
        return nullptr;
    // Registered after construction, so the constructor runs with its index still marked free and
    // must not create another single.
    m_apSingle[iId] = po;
    Menu_fn_vSetBit(m_poMaterialIndex, iId, true);
    ++m_i32NumMaterials;
    return po;
}

void Menu_CEngine::m_fn_vReleaseSingle(Menu_CSingleMaterial *_poSingle)
{
    ZV_ASSERT(_poSingle != NULL, "null material");
    if (!_poSingle)
        return;
    i32x iId = _poSingle->m_fn_iGetIndex();
    ZV_ASSERT(iId < m_i32MaxMaterials, "bad index");
    if (iId < 0 || iId >= m_i32MaxMaterials || !m_apSingle)
        return;
    ZV_ASSERT(m_apSingle[iId] == _poSingle, "bad index");
    if (m_apSingle[iId] != _poSingle)
        return;
    // Only the single's own map is given, with no kit, so sprites showing other maps are left
    // alone.
    m_fn_vDetachUsers(nullptr, _poSingle->m_fn_poGetMap());
    DLC_fn_vDelete(&m_oMemBlock, _poSingle);
    m_apSingle[iId] = nullptr;
    Menu_fn_vSetBit(m_poMaterialIndex, iId, false);
    --m_i32NumMaterials;
}

// A script may delete a kit or a single while sprites or the cursor still show one of its
// maps or meshes: they let go of it first rather than keep a pointer into freed memory.
void Menu_CEngine::m_fn_vDetachUsers(Menu_CKit *_poKit, Menu_CSpriteMap *_poMap)
{
    // The kit is tested for null first because a map may have a null m_poKit; without that test,
    // releasing a single would match such maps against the null kit.
    auto bGoes = [&](Menu_CSpriteMap *_po) { return _po && (_po == _poMap || (_poKit && (Menu_CKit *)_po->m_poKit == _poKit)); };
    for (i32x i = 0; m_apoSprite && i < m_i32MaxSprites; ++i)
    {
        Menu_CSprite *poSprite = m_apoSprite[i];
        // Empty slots need no test of their own: dynamic_cast of null gives null, so they match
        // neither branch. Sprites in the free list are not visited, having been reset on release.
        if (auto *po2D = dynamic_cast<Menu_CSprite2DAbstract *>(poSprite))
        {
            if (bGoes(po2D->m_fn_poGetSpriteMap()))
                po2D->m_fn_vSetSpriteMap(nullptr);
        }
        else if (auto *po3D = dynamic_cast<Menu_CSprite3D *>(poSprite))
        {
            // Meshes matter only when a kit goes; releasing a single never changes a 3D sprite.
            if (_poKit && po3D->m_poMesh && (Menu_CKit *)po3D->m_poMesh->m_poKit == _poKit)
                po3D->m_fn_vSetMesh(nullptr);
        }
    }
    // m_fn_vSetMouseMaterial may still call m_fn_vUnuse on the old map, another reason why this
    // runs while the map is alive.
    if (m_poMouse && m_poDevice && bGoes(m_poMouse->m_poMap))
        m_fn_vSetMouseMaterial(nullptr);
}

// ---------------------------------------------------------------------------------------
// Cursor

void Menu_CEngine::m_fn_vSetMouseMaterial(Menu_CSpriteMap *_poMap)
{
    ZV_ASSERT(m_poMouse, "MenuEngine : Bad parameters");
    ZV_ASSERT(m_poDevice, "MenuEngine : Bad parameters");
    // Setting the same map again does nothing, which also keeps the use taken by the engine from
    // being dropped and taken anew.
    if (!m_poMouse || !m_poDevice || _poMap == m_poMouse->m_poMap)
        return;
    // The engine gives back only a use it took itself; a map that was already in use when it
    // became the cursor is left as it is.
    if (m_poMouse->m_bEngineUse && m_poMouse->m_poMap)
        m_poMouse->m_poMap->m_fn_vUnuse();
    m_poMouse->m_bEngineUse = 0;
    m_poMouse->m_poMap = _poMap;
    // Taking the map away only clears the record. No command is sent, so hiding the cursor remains
    // a separate call.
    if (!_poMap)
    {
        m_poMouse->m_poMaterial = nullptr;
        return;
    }
    // A map nobody uses yet is made usable by the engine, and m_bEngineUse records the debt. A map
    // with a count above 0 gets no further use from here.
    if (_poMap->m_fn_iGetUseCount() == 0)
    {
        _poMap->m_fn_vUse();
        m_poMouse->m_bEngineUse = 1;
    }
    // This points into the map itself, so the operations and blend mode set below change the
    // material for whoever else draws with that map, and they are not put back when the cursor
    // moves on.
    m_poMouse->m_poMaterial = &_poMap->m_oMaterial;
    m_poMouse->m_poMaterial->m_a4_oStages[0].m_uiColorOp = 17;
    m_poMouse->m_poMaterial->m_a4_oStages[0].m_uiAlphaOp = 17;
    m_poMouse->m_poMaterial->m_iBlendMode = DLC_BLEND_ALPHA;
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetMouseMaterial, m_poMouse, nullptr);
}

void Menu_CEngine::m_fn_vSetMouseArea(Menu_CSpriteMap *_poMap, i32x _iArea)
{
    ZV_ASSERT(_poMap, "MenuEngine : Bad parameters");
    ZV_ASSERT(m_poMouse, "MenuEngine : Bad parameters");
    ZV_ASSERT(m_poDevice, "MenuEngine : Bad parameters");
    if (!_poMap || !m_poMouse || !m_poDevice)
        return;
    // The map is set before the area is checked, so a bad area number still changes the cursor's
    // map and leaves the texture coordinates as they were.
    m_fn_vSetMouseMaterial(_poMap);
    // Checked before the cast to ui8x, which would turn -1 into 255.
    if (_iArea < 0 || _iArea >= _poMap->m_fn_iGetNumAreas())
        return;
    const Menu_CSpriteArea *po = _poMap->m_fn_poGetArea((ui8x)_iArea);
    if (po)
        m_poDevice->m_fn_vSetQuadUV(po->m_fLeft, po->m_fTop, po->m_fRight, po->m_fBottom);
}

void Menu_CEngine::m_fn_vSetMousePosition(i32x _iX, i32x _iY)
{
    if (!m_poMouse || !m_poDevice)
        return;
    // Position and material share one record, so a new position leaves the material fields
    // untouched.
    m_poMouse->m_iX = _iX;
    m_poMouse->m_iY = _iY;
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_SetMousePosition, m_poMouse, nullptr);
}

// With the client area's corner at (100, 50) on screen, the point (300, 200) becomes (200, 150).
void Menu_CEngine::m_fn_vSetMouseScreenPosition(HWND _hWnd, i32x _iX, i32x _iY)
{
    POINT o{_iX, _iY};
    ScreenToClient(_hWnd, &o);
    m_fn_vSetMousePosition((i32x)o.x, (i32x)o.y);
}

void Menu_CEngine::m_fn_vShowMouse()
{
    if (m_poDevice)
        m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_ShowMouse, nullptr, nullptr);
}

void Menu_CEngine::m_fn_vHideMouse()
{
    if (m_poDevice)
        m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_HideMouse, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------
// Video

void Menu_CEngine::m_fn_vInitVideo(DLC_STextureDesc *_poTexture, const char *_szVideoFile)
{
    ZV_ASSERT(m_poVideo, "MenuEngine : Bad parameters !");
    if (!m_poVideo)
        return;
    // A non-null texture is what marks the video as initialised. This is only asserted; execution
    // that continues replaces the record.
    ZV_ASSERT(!m_poVideo->m_poTexture, "MenuEngine : Video already initialized !");
    ZV_ASSERT(_szVideoFile, "MenuEngine : Bad parameters !");
    if (!_szVideoFile || !m_poDevice)
        return;
    m_poVideo->m_dTime = 0.0;
    m_poVideo->m_poTexture = _poTexture;
    // A longer name is cut to the record's buffer.
    strncpy(m_poVideo->m_a1024_cFileName, _szVideoFile, sizeof(m_poVideo->m_a1024_cFileName) - 1);
    // strncpy adds no terminator when the name has 1023 characters or more, so the last byte is
    // set by hand.
    m_poVideo->m_a1024_cFileName[sizeof(m_poVideo->m_a1024_cFileName) - 1] = 0;
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_InitVideo, m_poVideo, nullptr);
}

void Menu_CEngine::m_fn_vUninitVideo()
{
    ZV_ASSERT(m_poVideo, "MenuEngine : Bad parameters !");
    if (!m_poVideo || !m_poDevice)
        return;
    ZV_ASSERT(m_poVideo->m_poTexture, "MenuEngine : Video not initialized !");
    // Sent while the record still holds its texture; the fields are cleared only afterwards.
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_UninitVideo, m_poVideo, nullptr);
    m_poVideo->m_dTime = 0.0;
    m_poVideo->m_poTexture = nullptr;
}

// Does not touch m_dTime, which the engine sets to 0 only when a video is initialised or
// uninitialised.
void Menu_CEngine::m_fn_vPlayVideo()
{
    ZV_ASSERT(m_poVideo, "MenuEngine : Bad parameters !");
    if (!m_poVideo || !m_poDevice)
        return;
    ZV_ASSERT(m_poVideo->m_poTexture, "MenuEngine : Video not initialized !");
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_PlayVideo, m_poVideo, nullptr);
}

void Menu_CEngine::m_fn_vStopVideo()
{
    ZV_ASSERT(m_poVideo, "MenuEngine : Bad parameters !");
    if (!m_poVideo || !m_poDevice)
        return;
    ZV_ASSERT(m_poVideo->m_poTexture, "MenuEngine : Video not initialized !");
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_StopVideo, m_poVideo, nullptr);
}

i32x Menu_CEngine::m_fn_bIsVideoEnded()
{
    ZV_ASSERT(m_poVideo, "MenuEngine : Bad parameters !");
    // Without a record or a device the answer is 0, not ended, so a caller that waits for the end
    // needs another way out.
    if (!m_poVideo || !m_poDevice)
        return 0;
    ZV_ASSERT(m_poVideo->m_poTexture, "MenuEngine : Video not initialized !");
    m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_IsVideoEnded, m_poVideo, nullptr);
    // The device writes the flag into the record while it executes the command, so it is read only
    // after that call.
    return m_poVideo->m_bEnded;
}

// ---------------------------------------------------------------------------------------
// Viewport and batches

i32x Menu_CEngine::m_fn_iGetViewportWidth()
{
    ZV_ASSERT(m_poViewport, "MenuEngine : Bad parameters");
    // Gives 0 before m_fn_bInit, and the viewport factors are then 0 too.
    return m_poViewport ? m_poViewport->m_iWidth : 0;
}

i32x Menu_CEngine::m_fn_iGetViewportHeight()
{
    ZV_ASSERT(m_poViewport, "MenuEngine : Bad parameters");
    return m_poViewport ? m_poViewport->m_iHeight : 0;
}

// Scales from a layout 1024 wide to the real viewport: a width of 1280 gives 1.25.
f32x Menu_CEngine::m_fn_fGetViewportFactorX()
{
    return (f32x)m_fn_iGetViewportWidth() * (1.0f / 1024.0f);
}

// The same for a layout 768 high: a height of 960 gives 1.25. The two factors differ when the
// viewport is not 4:3.
f32x Menu_CEngine::m_fn_fGetViewportFactorY()
{
    return (f32x)m_fn_iGetViewportHeight() * (1.0f / 768.0f);
}

// Makes a batch hold at least the wanted quads, up to the maximum, and never shrinks it. The old
// vertices are not copied, so a caller must reserve before writing them, and must fetch the buffer
// pointers again afterwards.
void Menu_CEngine::m_fn_vReserve(DLC_CIndexedTriangleList &_roBatch, ui32x &_ruiCapacity, ui32x _uiQuads, ui32x _uiVertexBytes)
{
    if (_uiQuads > MENU_C_iMaxBatchQuads)
        _uiQuads = MENU_C_iMaxBatchQuads;
    if (_ruiCapacity >= _uiQuads)
        return;
    // Beyond 16384 quads the 16-bit indices could not reach the vertices.
    ui32x uiCapacity = (_uiQuads & ~15u) + 16;
    if (uiCapacity > MENU_C_iMaxBatchQuads)
        uiCapacity = MENU_C_iMaxBatchQuads;
    // A quad takes 4 vertices and 6 indices. For 48 quads of 28 bytes per vertex that is 5376
    // bytes of vertices and 288 indices.
    void *pVertices = DLC_fn_pAlloc(&m_oMemBlock, (size_t)uiCapacity * 4 * _uiVertexBytes);
    ui16x *pIndices = (ui16x *)DLC_fn_pAlloc(&m_oMemBlock, (size_t)uiCapacity * 6 * sizeof(ui16x));
    // Both new buffers must exist before the old ones are freed, so a failure leaves the batch and
    // its capacity as they were.
    if (!pVertices || !pIndices)
    {
        DLC_fn_vFree(&m_oMemBlock, pVertices);
        DLC_fn_vFree(&m_oMemBlock, pIndices);
        return;
    }
    DLC_fn_vFree(&m_oMemBlock, _roBatch.m_lpvVertices);
    DLC_fn_vFree(&m_oMemBlock, _roBatch.m_lpi16Indices);
    _roBatch.m_lpvVertices = pVertices;
    _roBatch.m_lpi16Indices = pIndices;
    _roBatch.m_uiReservedVertices = 4 * uiCapacity;
    _roBatch.m_uiReservedIndices = 6 * uiCapacity;
    // The indices depend only on the quad's number, so they are written once for the whole
    // capacity. Quad 2 gets 8, 9, 10 and 9, 11, 10: two triangles sharing the edge 9-10. The last
    // possible quad, 16383, starts at 65532 and reaches 65535, the largest 16-bit value.
    for (ui32x k = 0; k < uiCapacity; ++k)
    {
        ui16x *p = pIndices + 6 * k;
        ui16x b = (ui16x)(4 * k);
        p[0] = b, p[1] = (ui16x)(b + 1), p[2] = (ui16x)(b + 2);
        p[3] = (ui16x)(b + 1), p[4] = (ui16x)(b + 3), p[5] = (ui16x)(b + 2);
    }
    // Counted in quads, unlike the reserved vertices and indices in the batch.
    _ruiCapacity = uiCapacity;
}

void Menu_CEngine::m_fn_vReserveTransformedQuads(ui32x _uiQuads)
{
    m_fn_vReserve(m_oTransformedBatch, m_uiTransformedCapacity, _uiQuads, 28);
}

void Menu_CEngine::m_fn_vReserveUntransformedQuads(ui32x _uiQuads)
{
    m_fn_vReserve(m_oUntransformedBatch, m_uiUntransformedCapacity, _uiQuads, 24);
}

// Stores the pair only; nothing here changes sprites that already exist.
void Menu_CEngine::m_fn_vSetDefaultShadingMode(i32x _iColor, i32x _iAlpha)
{
    m_iDefaultColorShadingMode = _iColor;
    m_iDefaultAlphaShadingMode = _iAlpha;
}

// ---------------------------------------------------------------------------------------
// The program's seams

bool Menu_fn_bInitForProgram(Menu_CEngine *_poEngine, DLC_CMultiAPIDevice *_poDevice, i32x _iWidth, i32x _iHeight)
{
    if (!_poEngine)
        return false;
    DLC_SViewport oViewport;
    oViewport.m_iX = 0;
    oViewport.m_iY = 0;
    oViewport.m_iWidth = _iWidth;
    oViewport.m_iHeight = _iHeight;
    oViewport.m_fMinZ = 0.0f;
    oViewport.m_fMaxZ = 1.0f;
    // The local viewport may be passed because m_fn_bInit copies it. A null device or a second
    // call gives false.
    return _poEngine->m_fn_bInit(_poDevice, &oViewport, 128, 0xFFFF, 32, 1.0f, 3000.0f, 1);
}

// The setup list goes first, since it sets the viewport, cull mode and matrices that the root
// node's commands then draw with. Before m_fn_bInit the device is null and nothing runs.
void Menu_fn_vRunFrameLists(Menu_CEngine *_poEngine, DLC_SDisplayCommand *_poRootNode)
{
    if (!_poEngine || !_poEngine->m_poDevice)
        return;
    if (_poEngine->m_fn_poGetSetupList())
        _poEngine->m_poDevice->m_fn_vExecuteDisplayList(_poEngine->m_fn_poGetSetupList());
    if (_poRootNode)
        _poEngine->m_poDevice->m_fn_vExecuteDisplayList(_poRootNode);
}
