// Sprite maps: areas from a kit's animation or a single material's rectangle, the index files
// that map characters to areas, on-demand textures, and pixel reads through the device.
#include "Draw_Menu/Menu_SpriteMap.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_3DGeom/3DDraw.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic2/StringTools.h"
#include "data/File.h"
#include "msh/Msh_Scene.h"
#include <cmath>
#include <cstring>
#include <vector>

// The extents keep their sign while width and height do not: a mirrored area from 1 to 0 has m_fDu
// -1 and width 1.
Menu_CSpriteArea::Menu_CSpriteArea(f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom)
    : m_fLeft(_fLeft), m_fTop(_fTop), m_fRight(_fRight), m_fBottom(_fBottom), m_fDu(_fRight - _fLeft),
      m_fDv(_fBottom - _fTop), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fWidth(fabsf(m_fDu)), m_fHeight(fabsf(m_fDv))
{
}

// Scale is the pixel size of the whole map, so the area's size is its share of it: an extent of
// 0.25 at scale 256 is 64 pixels wide.
void Menu_CSpriteArea::m_fn_vSetScale(f32x _fScaleX, f32x _fScaleY)
{
    m_fScaleX = _fScaleX;
    m_fScaleY = _fScaleY;
    m_fWidth = fabsf(m_fScaleX * m_fDu);
    m_fHeight = fabsf(m_fScaleY * m_fDv);
}

Menu_CSpriteMap::Menu_CSpriteMap(Menu_CEngine *_poEngine, Menu_CMaterialKit *_poKit, Menu_CSingleMaterial *_poSingle)
    : m_poEngine(_poEngine), m_poKit(_poKit), m_poSingle(_poSingle), m_szName(nullptr), m_bUsed(0), m_fMapWidth(1.0f),
      m_fMapHeight(1.0f), m_a256_ucCharTable{}, m_a3x256_ucIndexValues{}, m_a_p_oSpritesAreas(nullptr), m_ui8NbSpriteArea(0),
      m_iUseCount(0)
{
}

// The areas and the name live in the engine's memory block, so they are released here while the
// engine pointer is still at hand.
Menu_CSpriteMap::~Menu_CSpriteMap()
{
    Menu_fn_vReleaseHandle(this, Handle_eKind_MenuMap);
    m_fn_vFreeAreas();
    if (m_szName && m_poEngine)
        DLC_fn_vFree(m_poEngine->m_fn_poGetMemBlock(), m_szName);
}

// The map owns a copy of the name. A null argument or a failed allocation leaves it with no name
// at all.
void Menu_CSpriteMap::m_fn_vSetName(const char *_szName)
{
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    DLC_fn_vFree(poBlock, m_szName);
    m_szName = nullptr;
    if (!_szName)
        return;
    size_t ui = strlen(_szName);
    m_szName = (char *)DLC_fn_pAlloc(poBlock, ui + 1);
    if (m_szName)
        memcpy(m_szName, _szName, ui + 1);
}

// Relies on m_ui8NbSpriteArea counting only areas that were really created, so a partly filled
// array is released correctly. The character table is left alone.
void Menu_CSpriteMap::m_fn_vFreeAreas()
{
    if (!m_a_p_oSpritesAreas)
        return;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    for (i32x i = 0; i < m_ui8NbSpriteArea; ++i)
        DLC_fn_vDelete(poBlock, m_a_p_oSpritesAreas[i]);
    DLC_fn_vFree(poBlock, m_a_p_oSpritesAreas);
    m_a_p_oSpritesAreas = nullptr;
    m_ui8NbSpriteArea = 0;
}

// Replaces all areas, reading four floats for each: left, top, right, bottom. Character i is
// mapped to area i and the rest to area 0, so an index file has to be read after this call or its
// mapping is lost. With no rectangles the old areas go but the table stays.
void Menu_CSpriteMap::m_fn_vSetAreas(const f32x *_pfRects, i32x _iCount)
{
    m_fn_vFreeAreas();
    if (_iCount <= 0 || !_pfRects)
        return;
    // The count is kept in one byte, where 256 would become 0.
    if (_iCount > 255)
        _iCount = 255;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    m_a_p_oSpritesAreas = (Menu_CSpriteArea **)DLC_fn_pAlloc(poBlock, sizeof(Menu_CSpriteArea *) * (size_t)_iCount);
    if (!m_a_p_oSpritesAreas)
        return;
    for (i32x i = 0; i < _iCount; ++i)
    {
        const f32x *p = _pfRects + 4 * i;
        Menu_CSpriteArea *po = DLC_fn_poNew<Menu_CSpriteArea>(poBlock, p[0], p[1], p[2], p[3]);
        if (!po)
            break;
        m_a_p_oSpritesAreas[i] = po;
        // Raised one area at a time so that a failed allocation leaves an exact count of what
        // exists.
        m_ui8NbSpriteArea = (ui8x)(i + 1);
        m_a256_ucCharTable[i] = (ui8x)i;
    }
    for (i32x i = m_ui8NbSpriteArea; i < 256; ++i)
        m_a256_ucCharTable[i] = 0;
    m_fn_vRefreshAreas();
}

// Takes the material and the areas from the first element of the animation's first level of
// detail. Each pair of vertices describes one area by two opposite corners: their texture
// coordinates give the rectangle and their positions its size. An early return leaves the map with
// its name set but its areas unchanged.
void Menu_CSpriteMap::m_fn_vBuildFromAnim(Draw3D_CAnim *_poAnim, const char *_szName)
{
    m_fn_vSetName(_szName);
    ZV_ASSERT(_poAnim && _poAnim->m_fn_iGetNumLOD() == 1, "MenuEngine : Bad parameters !");
    Draw3D_CLod *poLod = _poAnim ? _poAnim->m_fn_poGetLOD(0) : nullptr;
    if (!poLod)
        return;
    ZV_ASSERT(poLod->m_iNumModule == 1, "MenuEngine : Bad parameters !");
    Draw3D_CModule *poModule = poLod->m_iNumModule > 0 ? poLod->m_dpoModules[0] : nullptr;
    i32x iNumElements = poModule ? poModule->m_iNumElements * poModule->m_iNumMesh : 0;
    ZV_ASSERT(iNumElements == 1, "MenuEngine : Bad parameters !");
    ZV_ASSERT(iNumElements > 0, "MenuEngine : Bad parameters !");
    Draw3D_CElement *poElement = iNumElements > 0 ? poModule->m_fn_poGetElement(0, 0) : nullptr;
    if (!poElement)
        return;
    // The states are copied, but the texture pointer inside still refers to the kit's own index,
    // which is how m_fn_poGetTextureDesc finds the texture later.
    if (const DLC_SMaterialStates *poMaterial = (const DLC_SMaterialStates *)poElement->m_a2_oDrawList[0].m_p_vData)
        m_oMaterial = *poMaterial;
    m_fn_vFreeAreas();
    const ui8x *pVertices = (const ui8x *)poElement->m_oList.m_lpvVertices;
    ui32x uiStride = poElement->m_oList.m_uiStride;
    bool bUV = (poElement->m_uiWedgeFormat & MSH_WEDGE_UV) != 0;
    // Two wedges make one area, so 8 wedges give 4.
    i32x iNumAreas = (ui8x)(poElement->m_iNumWedges / 2);
    // Without positions and texture coordinates the map has no areas.
    if (!pVertices || !bUV || uiStride < 20)
        iNumAreas = 0;
    ZV_ASSERT(iNumAreas > 0, fn_szFormat("Error: Invalid Sprite map number in map %s.tga !", m_fn_szGetName()));
    for (i32x i = 0; i < 256; ++i)
        m_a256_ucCharTable[i] = 0;
    if (iNumAreas <= 0)
        return;
    i32x iUV = Msh_Scene::GetWedgeComponentOffset(poElement->m_uiWedgeFormat, MSH_WEDGE_UV);
    std::vector<f32x> oRects((size_t)iNumAreas * 4);
    f32x fWidth = m_fMapWidth, fHeight = m_fMapHeight;
    for (i32x i = 0; i < iNumAreas; ++i)
    {
        f32x a2_fA[2], a2_fB[2], a2_fUVA[2], a2_fUVB[2];
        const ui8x *pA = pVertices + (size_t)(2 * i) * uiStride;
        const ui8x *pB = pA + uiStride;
        // Copies two floats at a time, so the vertex data needs no particular alignment or struct
        // layout.
        memcpy(a2_fA, pA, 8);
        memcpy(a2_fB, pB, 8);
        memcpy(a2_fUVA, pA + iUV, 8);
        memcpy(a2_fUVB, pB + iUV, 8);
        f32x *p = &oRects[(size_t)i * 4];
        p[0] = a2_fUVA[0], p[1] = a2_fUVA[1], p[2] = a2_fUVB[0], p[3] = a2_fUVB[1];
        fWidth = a2_fB[0] - a2_fA[0];
        fHeight = a2_fB[1] - a2_fA[1];
    }
    // This scales every area by the map size still in force; the loop below then replaces that
    // with each area's own size.
    m_fn_vSetAreas(oRects.data(), iNumAreas);
    // Each area's pixel size comes from its own pair of vertices; the map keeps the last size.
    f32x fW = (f32x)m_poEngine->m_fn_iGetViewportWidth(), fH = (f32x)m_poEngine->m_fn_iGetViewportHeight();
    for (i32x i = 0; i < m_ui8NbSpriteArea; ++i)
    {
        const ui8x *pA = pVertices + (size_t)(2 * i) * uiStride;
        f32x a2_fA[2], a2_fB[2];
        memcpy(a2_fA, pA, 8);
        memcpy(a2_fB, pA + uiStride, 8);
        f32x fSx = a2_fB[0] - a2_fA[0], fSy = a2_fB[1] - a2_fA[1];
        // Positions are laid out for a 1024 by 768 screen and scaled to the viewport: 64 units on
        // a viewport 1280 wide become 80 pixels.
        m_a_p_oSpritesAreas[i]->m_fn_vSetScale(fSx * fW / 1024.0f, fSy * fH / 768.0f);
    }
    // Assigned directly rather than through m_fn_vSetMapSize, which would refresh the areas and
    // overwrite the scales just set one by one.
    m_fMapWidth = fWidth;
    m_fMapHeight = fHeight;
}

// An unchanged size returns early and leaves the areas' scales alone. A new size gives every area
// the same scale, replacing any individual ones from m_fn_vBuildFromAnim.
void Menu_CSpriteMap::m_fn_vSetMapSize(f32x _fWidth, f32x _fHeight)
{
    if (_fWidth == m_fMapWidth && _fHeight == m_fMapHeight)
        return;
    m_fMapWidth = _fWidth;
    m_fMapHeight = _fHeight;
    m_fn_vRefreshAreas();
}

// Has to run again when the viewport changes, as pixel sizes are stored and not worked out on
// demand. A map 256 wide on a viewport 2048 wide gets scale 512, and an area with extent 0.25 is
// then 128 pixels wide.
void Menu_CSpriteMap::m_fn_vRefreshAreas()
{
    f32x fW = (f32x)m_poEngine->m_fn_iGetViewportWidth(), fH = (f32x)m_poEngine->m_fn_iGetViewportHeight();
    for (i32x i = 0; i < m_ui8NbSpriteArea; ++i)
        m_a_p_oSpritesAreas[i]->m_fn_vSetScale(m_fMapWidth * fW / 1024.0f, m_fMapHeight * fH / 768.0f);
}

// ---------------------------------------------------------------------------------------
// Index files

namespace
{
bool s_fn_bIsSpace(ui8x _c)
{
    return _c == ' ' || _c == '\t' || _c == '\n' || _c == '\v' || _c == '\f' || _c == '\r';
}

// Accepts a digit only if it is below the base, so '8' is refused in base 8. The result is written
// on success only.
bool s_fn_bDigit(ui8x _c, ui32x _uiBase, ui32x &_ruiValue)
{
    ui32x ui;
    if (_c >= '0' && _c <= '9')
        ui = (ui32x)(_c - '0');
    else if (_c >= 'a' && _c <= 'f')
        ui = (ui32x)(_c - 'a' + 10);
    else if (_c >= 'A' && _c <= 'F')
        ui = (ui32x)(_c - 'A' + 10);
    else
        return false;
    if (ui >= _uiBase)
        return false;
    _ruiValue = ui;
    return true;
}

// One integer as the C conversion %i reads it, after white space; false when none is there.
bool s_fn_bReadInteger(const ui8x *&_rp, const ui8x *_pEnd, ui32x &_ruiValue)
{
    // Works on a local cursor, so a failed read moves neither the caller's position nor its value.
    const ui8x *p = _rp;
    while (p < _pEnd && s_fn_bIsSpace(*p))
        ++p;
    bool bNegative = false;
    if (p < _pEnd && (*p == '+' || *p == '-'))
        bNegative = *p++ == '-';
    ui32x uiBase = 10, uiDigit = 0;
    if (p < _pEnd && *p == '0')
    {
        // A leading 0 means octal and 0x means hexadecimal: 010 reads as 8 and 0x1F as 31. Without
        // a hexadecimal digit after the x, only the 0 is read and the cursor stops on the x.
        uiBase = 8;
        if (p + 2 < _pEnd && (p[1] == 'x' || p[1] == 'X') && s_fn_bDigit(p[2], 16, uiDigit))
        {
            uiBase = 16;
            p += 2;
        }
    }
    if (p >= _pEnd || !s_fn_bDigit(*p, uiBase, uiDigit))
        return false;
    ui32x uiValue = 0;
    while (p < _pEnd && s_fn_bDigit(*p, uiBase, uiDigit))
    {
        uiValue = uiValue * uiBase + uiDigit;
        ++p;
    }
    // Negation is done on the unsigned value, so -1 becomes 0xFFFFFFFF, and 255 once the index
    // reader cuts it to a byte.
    _ruiValue = bNegative ? 0u - uiValue : uiValue;
    _rp = p;
    return true;
}
} // namespace

// Fills the character table from either format. It is cleared first, so characters the data
// doesn't mention lead to area 0, and null data leaves it all zero. If a character occurs twice,
// the later area wins.
void Menu_CSpriteMap::m_fn_vReadIndexFromMemory(const ui8x *_pData, size_t _uiSize, bool _bDefFile)
{
    for (ui8x &uc : m_a256_ucCharTable)
        uc = 0;
    if (!_pData)
        return;
    if (!_bDefFile)
    {
        for (size_t n = 0; n < _uiSize; ++n)
        {
            // In the plain format the position of a byte is its area: the data AB maps 'A' to 0
            // and 'B' to 1. Every byte counts, line ends included, and the three values get fixed
            // defaults.
            ui8x ucArea = (ui8x)n;
            m_a256_ucCharTable[_pData[n]] = ucArea;
            m_a3x256_ucIndexValues[0][ucArea] = 0;
            m_a3x256_ucIndexValues[1][ucArea] = 10;
            m_a3x256_ucIndexValues[2][ucArea] = 0;
        }
        return;
    }
    // In the .def format the line number is the area. A first line "A 1 12 2" maps 'A' to area 0
    // with the values 1, 12 and 2.
    ui8x ucLine = 0;
    const ui8x *p = _pData, *pEnd = _pData + _uiSize;
    while (p < pEnd)
    {
        const ui8x *pLineEnd = (const ui8x *)memchr(p, '\n', (size_t)(pEnd - p));
        const ui8x *pNext = pLineEnd ? pLineEnd + 1 : pEnd;
        if (!pLineEnd)
            pLineEnd = pEnd;
        // Drops the carriage return of a Windows line end, so that a line holding nothing else
        // counts as empty.
        if (pLineEnd > p && pLineEnd[-1] == '\r')
            --pLineEnd;
        if (pLineEnd > p)
        {
            ui8x ucCharacter = *p;
            // The first byte is taken as it is, before any number is parsed, so a space or a digit
            // can be mapped too.
            const ui8x *q = p + 1;
            ui32x a3_uiValues[3] = {0, 0, 0};
            // Stops at the first number that can't be read; the values after it stay 0.
            for (i32x k = 0; k < 3 && s_fn_bReadInteger(q, pLineEnd, a3_uiValues[k]); ++k)
            {
            }
            m_a256_ucCharTable[ucCharacter] = ucLine;
            for (i32x k = 0; k < 3; ++k)
                m_a3x256_ucIndexValues[k][ucLine] = (ui8x)a3_uiValues[k];
        }
        // Empty lines count as well, so a blank line uses up an area number and keeps the
        // following lines in step with their areas.
        ++ucLine;
        p = pNext;
    }
}

// Reads the whole file before parsing, and the file extension picks the format. If the file can't
// be opened, the current table is kept.
void Menu_CSpriteMap::m_fn_vReadIndex(const char *_szFile)
{
    ZV_ASSERT(_szFile != NULL, "Null file passed as argument");
    if (!_szFile)
        return;
    C_File oFile;
    if (oFile.m_fn_iOpen(_szFile, C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN) != C_File_eError_OK)
        return;
    std::vector<ui8x> oBytes;
    ui8x a4096_uc[4096];
    for (;;)
    {
        // A count of zero or less ends the loop, so a read error is treated like the end of the
        // file.
        i32x n = oFile.m_fn_iRead(a4096_uc, 1, (i32x)sizeof(a4096_uc));
        if (n <= 0)
            break;
        oBytes.insert(oBytes.end(), a4096_uc, a4096_uc + n);
    }
    oFile.m_fn_iClose();
    m_fn_vReadIndexFromMemory(oBytes.data(), oBytes.size(), fn_bEndsWithNoCase(_szFile, ".def"));
}

// ---------------------------------------------------------------------------------------
// Use counts and textures

void Menu_CSpriteMap::m_fn_vUse()
{
    ++m_iUseCount;
    // Only the first user triggers a load, and only for kits that load on demand. The count has
    // already gone up by then, so it stays right even when there is no device or texture.
    if (m_iUseCount != 1 || !m_poKit || !m_poKit->m_bOnDemand)
        return;
    DLC_CMultiAPIDevice *poDevice = m_poEngine->m_poDevice;
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    if (!poDevice || !poTexture)
        return;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_BeginTextureLoading, poTexture, nullptr);
    // An index of -1 means nothing is loaded yet. Texture and image have separate flags and
    // indices, and a kit may ask for both.
    if ((m_poKit->m_iLoadMode & DLC_Tex_Load_InTexture) && poTexture->m_iIndex == -1)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_LoadTexture, poTexture, nullptr);
    if ((m_poKit->m_iLoadMode & DLC_Tex_Load_InImage) && poTexture->m_iImageIndex == -1)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_LoadImage, poTexture, nullptr);
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_EndTextureLoading, poTexture, nullptr);
}

// Counterpart of m_fn_vUse: the last user releases what the first one loaded. Calls beyond the
// last use are ignored, so the count never drops below zero.
void Menu_CSpriteMap::m_fn_vUnuse()
{
    if (m_iUseCount <= 0)
        return;
    --m_iUseCount;
    if (m_iUseCount != 0 || !m_poKit || !m_poKit->m_bOnDemand)
        return;
    DLC_CMultiAPIDevice *poDevice = m_poEngine->m_poDevice;
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    if (!poDevice || !poTexture)
        return;
    if ((m_poKit->m_iLoadMode & DLC_Tex_Load_InTexture) && poTexture->m_iIndex >= 0)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_ReleaseTexture, poTexture, nullptr);
    if ((m_poKit->m_iLoadMode & DLC_Tex_Load_InImage) && poTexture->m_iImageIndex >= 0)
        poDevice->m_fn_vExecuteCommand(DLC_Cmd_DeleteImage, poTexture, nullptr);
}

// A single material holds its descriptor directly. For a kit, the right one is found by address:
// the descriptor whose m_iIndex is the very variable that stage 0 of the material points to.
// Comparing values would not do, since all unloaded textures share -1. The result can be null, so
// callers check it.
DLC_STextureDesc *Menu_CSpriteMap::m_fn_poGetTextureDesc()
{
    if (m_poSingle)
        return &m_poSingle->m_oTexture;
    if (m_poKit)
    {
        const i32x *piTexture = m_oMaterial.m_a4_oStages[0].m_piTexture;
        Draw3D_CMaterialKit *poKit = m_poKit->m_poAnimBuffer ? m_poKit->m_poAnimBuffer->m_poMaterialKit : nullptr;
        for (i32x i = 0; poKit && piTexture && i < poKit->m_iNbTextures; ++i)
            if (&poKit->m_dpoTextures[i]->m_iIndex == piTexture)
                return poKit->m_dpoTextures[i];
        return nullptr;
    }
    ZV_ASSERT(false, "neither a 'material kit' nor a 'single material' sprite map");
    return nullptr;
}

void Menu_CSpriteMap::m_fn_vLoadIntoDescriptor(i32x _iCommand, const char *_szTgaName)
{
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    DLC_CMultiAPIDevice *poDevice = m_poEngine->m_poDevice;
    if (!poTexture || !poDevice || !_szTgaName)
        return;
    // The command runs on a copy so that the file name can be swapped for this call alone.
    // Afterwards all other results go back into the shared descriptor.
    DLC_STextureDesc oCopy = *poTexture;
    const char *szName = _szTgaName;
    oCopy.m_p_szName = &szName;
    poDevice->m_fn_vExecuteCommand(_iCommand, &oCopy, nullptr);
    // The copy's name slot points at this frame: the descriptor keeps its own.
    oCopy.m_p_szName = poTexture->m_p_szName;
    *poTexture = oCopy;
}

// Unlike m_fn_vLoadIntoDescriptor, this takes over only the new index from the copy; the other
// descriptor fields keep their old values.
void Menu_CSpriteMap::m_fn_vLoadTexture(const char *_szTgaName)
{
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    if (!poTexture)
        return;
    ZV_ASSERT(poTexture->m_iIndex == -1, "already loaded");
    DLC_CMultiAPIDevice *poDevice = m_poEngine->m_poDevice;
    if (!poDevice || !_szTgaName)
        return;
    DLC_STextureDesc oCopy = *poTexture;
    const char *szName = _szTgaName;
    oCopy.m_p_szName = &szName;
    poDevice->m_fn_vExecuteCommand(DLC_Cmd_LoadTexture, &oCopy, nullptr);
    poTexture->m_iIndex = oCopy.m_iIndex;
    // Points at the descriptor's index instead of copying it, so the material follows when the
    // texture is released or loaded again.
    m_oMaterial.m_a4_oStages[0].m_piTexture = &poTexture->m_iIndex;
}

void Menu_CSpriteMap::m_fn_vLoadTextureTemp(const char *_szTgaName)
{
    m_fn_vLoadIntoDescriptor(DLC_Cmd_LoadTextureTemp, _szTgaName);
}

void Menu_CSpriteMap::m_fn_vLoadImage(const char *_szTgaName)
{
    m_fn_vLoadIntoDescriptor(DLC_Cmd_LoadImage, _szTgaName);
}

void Menu_CSpriteMap::m_fn_vDeleteImage()
{
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    if (poTexture && m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_DeleteImage, poTexture, nullptr);
}

// The device writes its answer into the query, whose colour starts at 0. Without a texture or
// device the result is 0 too, which callers can't tell from a pixel of that value.
ui32x Menu_CSpriteMap::m_fn_uiReadPixel(i32x _iCommand, i32x _iX, i32x _iY)
{
    DLC_STexelQuery oQuery{m_fn_poGetTextureDesc(), _iX, _iY, 0};
    if (!oQuery.m_poTexture || !m_poEngine->m_poDevice)
        return 0;
    m_poEngine->m_poDevice->m_fn_vExecuteCommand(_iCommand, &oQuery, nullptr);
    return oQuery.m_uiColour;
}

ui32x Menu_CSpriteMap::m_fn_uiGetTexturePixel(i32x _iX, i32x _iY)
{
    return m_fn_uiReadPixel(DLC_Cmd_GetTexturePixel, _iX, _iY);
}

ui32x Menu_CSpriteMap::m_fn_uiGetImagePixel(i32x _iX, i32x _iY)
{
    return m_fn_uiReadPixel(DLC_Cmd_GetImagePixel, _iX, _iY);
}

// Turns a position inside an area, 0 to 1 each way, into a texel of the image. With left 0.5,
// extent 0.25, a texture 256 wide and u 0.5, the sum is 0.625 and the column 160.
ui32x Menu_CSpriteMap::m_fn_uiGetAreaPixel(ui32x _uiArea, f32x _fU, f32x _fV)
{
    ZV_ASSERT(255 > _uiArea, "bad type somewhere or m_fn_poGetArea proto has changed");
    // A map holds at most 255 areas, numbered 0 to 254, so 255 can't name one.
    if (_uiArea >= 255)
        return 0;
    const Menu_CSpriteArea *poArea = m_fn_poGetArea((ui8x)_uiArea);
    ZV_ASSERT(poArea, "Invalid area.");
    DLC_STextureDesc *poTexture = m_fn_poGetTextureDesc();
    if (!poArea || !poTexture)
        return 0;
    // Written as a negated comparison so that NaN becomes 0 along with negative values.
    if (!(_fU >= 0.0f))
        _fU = 0.0f;
    if (!(_fV >= 0.0f))
        _fV = 0.0f;
    _fU = fminf(_fU, 1.0f);
    _fV = fminf(_fV, 1.0f);
    f32x fU = poArea->m_fLeft + _fU * poArea->m_fDu;
    f32x fV = poArea->m_fTop + _fV * poArea->m_fDv;
    // The right and bottom edges (u or v of 1) are the last column and row, not one past them.
    f64x dX = (f64x)poTexture->m_iWidth * fU, dY = (f64x)poTexture->m_iHeight * fV;
    // The range is checked before the cast because converting a value that doesn't fit an integer
    // is undefined in C++. NaN fails the comparisons and gives 0.
    i32x iX = dX >= 0.0 && dX < 2147483647.0 ? (i32x)dX : 0;
    i32x iY = dY >= 0.0 && dY < 2147483647.0 ? (i32x)dY : 0;
    if (iX >= poTexture->m_iWidth)
        iX = poTexture->m_iWidth - 1;
    if (iY >= poTexture->m_iHeight)
        iY = poTexture->m_iHeight - 1;
    // Comes after the upper limit because a texture of width 0 would have just set the column to
    // -1.
    if (iX < 0)
        iX = 0;
    if (iY < 0)
        iY = 0;
    return m_fn_uiReadPixel(DLC_Cmd_GetImagePixel, iX, iY);
}

void Menu_CSpriteMap::m_fn_vInitVideo(const char *_szVideoFile)
{
    ZV_ASSERT(_szVideoFile, "MenuEngine : Bad parameters !");
    if (_szVideoFile)
        m_poEngine->m_fn_vInitVideo(m_fn_poGetTextureDesc(), _szVideoFile);
}
