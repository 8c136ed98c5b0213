// Menu sprites: command lists, maps and data of the 2D sprites; quads built from the map's
// areas, laid out as text or as a row, fitted into the container, tinted and clipped.
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/Pic_Tga.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Turns a sprite's bytes, each choosing an area of its map, into textured quads and draws them. An
// update lays the quads out in a batch of the engine, fits them to the container, tints them and
// passes the batch to the device. The screen version moves and clips the vertices themselves; the
// untransformed one leaves them at the origin and places them with a world matrix. Since sprites
// share the engine's batches, an update has to fill and draw without another sprite's update
// between. Each sprite keeps its own material copy and a command chain pointing into itself.
DLC_SDisplayCommand Cmd(i32x _iType, void *_pData, DLC_SDisplayCommand *_poNext = nullptr)
{
    return DLC_SDisplayCommand{_iType, _pData, _poNext, 0};
}

// Vertices of the untransformed batch.
struct SWorldVertex
{
    f32x m_fX, m_fY, m_fZ;
    ui32x m_uiColour;
    f32x m_fU, m_fV;
};
// Three coordinates, a colour and two texture coordinates of 4 bytes each make 24. The batch
// memory is written through a cast to this type, so padding would put every vertex after the first
// in the wrong place.
static_assert(sizeof(SWorldVertex) == 24, "untransformed vertices are 24 bytes");

inline bool s_fn_bLineBreak(ui8x _c)
{
    return _c == 10 || _c == 13;
}

// A character without an area counts as 0 by 0, so the callers can add up sizes without testing
// for null.
void s_fn_vAreaSize(const Menu_CSpriteArea *_poArea, f32x &_rfWidth, f32x &_rfHeight)
{
    _rfWidth = _poArea ? _poArea->m_fWidth : 0.0f;
    _rfHeight = _poArea ? _poArea->m_fHeight : 0.0f;
}

// Row-vector products: a point is moved by _roA first, then by _roB.
CMatrix s_fn_oProduct(const CMatrix &_roA, const CMatrix &_roB)
{
    // The product is built in a matrix of its own, so a caller may assign it to one of the
    // matrices it passed in.
    CMatrix o;
    for (i32x r = 0; r < 4; ++r)
        for (i32x c = 0; c < 4; ++c)
        {
            f32x f = 0.0f;
            for (i32x k = 0; k < 4; ++k)
                f += _roA(r, k) * _roB(k, c);
            o(r, c) = f;
        }
    return o;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Base

Menu_CSprite::Menu_CSprite(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : m_bInPool(0), m_iPoolIndex(_iPoolIndex), m_poEngine(_poEngine), m_poContainer(nullptr), m_a3_oCreationList{},
      m_a3_oReleaseList{}, m_a5_oDisplayList{}
{
    ZV_ASSERT(_poEngine, "MenuEngine : Unvalid Menu_CEngine pointer !");
}

Menu_CSprite::~Menu_CSprite() = default;

void Menu_CSprite::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString("no infos...\n");
}

// ---------------------------------------------------------------------------------------
// 2D base

Menu_CSprite2DAbstract::Menu_CSprite2DAbstract(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite(_poEngine, _iPoolIndex), m_poMap(nullptr), m_bHoldsMap(0), m_bTextMode(0), m_pData(nullptr),
      m_iCapacity(0), m_iLength(0), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fZValue(0.0f), m_iFillMode(1),
      m_iCullMode(DLC_CULL_NONE)
{
    m_a3_oCreationList[0] = Cmd(DLC_Cmd_SetScreenVertexFormat, &m_oVertexList);
    m_a3_oReleaseList[0] = Cmd(DLC_Cmd_ReleaseVertexList, &m_oVertexList);
}

Menu_CSprite2DAbstract::~Menu_CSprite2DAbstract()
{
    if (m_poEngine)
        DLC_fn_vFree(m_poEngine->m_fn_poGetMemBlock(), m_pData);
}

// Attaches a map, or detaches it when given null. The use on the old map is given back before one
// is taken on the new, and m_bHoldsMap records whether a use was taken, so the two calls stay
// paired. Attaching the same map again takes no second use and keeps changes made to the sprite's
// material.
void Menu_CSprite2DAbstract::m_fn_vSetSpriteMap(Menu_CSpriteMap *_poMap)
{
    if (_poMap == m_poMap)
    {
        if (!_poMap)
            return;
        _poMap->m_bUsed = 1;
    }
    else
    {
        if (m_bHoldsMap && m_poMap)
            m_poMap->m_fn_vUnuse();
        m_bHoldsMap = 0;
        m_poMap = _poMap;
        if (!_poMap)
        {
            m_a5_oDisplayList[0] = Cmd(DLC_Cmd_None, nullptr);
            return;
        }
        _poMap->m_bUsed = 1;
        // Maps of single materials have no kit and are not counted, so there will be nothing to
        // give back for them.
        if (_poMap->m_poKit)
        {
            _poMap->m_fn_vUse();
            m_bHoldsMap = 1;
        }
        // A copy, so that the setters below change this sprite and not the others showing the same
        // map.
        m_oMaterial = _poMap->m_oMaterial;
    }
    // Cmd leaves the next pointer null, which cuts entry 0 off from the rest of the chain. The
    // link call has to follow to join them again.
    m_a5_oDisplayList[0] = Cmd(DLC_Cmd_SetMaterialStates, &m_oMaterial);
    m_fn_vLinkDisplayList();
}

// Like the blending and Z buffer setters below, this acts on the sprite's own copy of the
// material, and attaching a different map later overwrites the change.
void Menu_CSprite2DAbstract::m_fn_vSetShadingMode(i32x _iColorOp, i32x _iAlphaOp, i32x _iStage)
{
    ZV_ASSERT(_iStage < DLC_TEX_MAX_STAGE, "MenuEngine : Bad parameters");
    if (_iStage < 0 || _iStage >= DLC_TEX_MAX_STAGE)
        return;
    m_oMaterial.m_a4_oStages[_iStage].m_uiColorOp = (ui32x)_iColorOp;
    m_oMaterial.m_a4_oStages[_iStage].m_uiAlphaOp = (ui32x)_iAlphaOp;
}

void Menu_CSprite2DAbstract::m_fn_vSetBlendingMode(i32x _iMode)
{
    m_oMaterial.m_iBlendMode = _iMode;
}

void Menu_CSprite2DAbstract::m_fn_vSetZBufferMode(i32x _iMode, i32x _iFunction)
{
    m_oMaterial.m_oDepth.m_iMode = _iMode;
    m_oMaterial.m_oDepth.m_iCompare = _iFunction;
    m_oMaterial.m_oDepth.m_uiApply = 3;
}

// Only ever grows the buffer, and keeps the old bytes. Nothing is returned: when the allocation
// fails, the old buffer and capacity remain, so a caller has to compare m_iCapacity with what it
// asked for.
void Menu_CSprite2DAbstract::m_fn_vReserve(i32x _iSize)
{
    if (m_iCapacity >= _iSize || _iSize <= 0)
        return;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    ui8x *p = (ui8x *)DLC_fn_pAlloc(poBlock, (size_t)_iSize);
    if (!p)
        return;
    if (m_pData && m_iCapacity > 0)
        memcpy(p, m_pData, (size_t)m_iCapacity);
    DLC_fn_vFree(poBlock, m_pData);
    m_pData = p;
    m_iCapacity = _iSize;
}

// Common end of m_fn_vSetText and m_fn_vSetArea. m_bTextMode must be set before the call, as it
// decides whether a closing zero is stored. Null bytes with a positive length give zeros.
void Menu_CSprite2DAbstract::m_fn_vSetBytes(const ui8x *_pBytes, i32x _iLength)
{
    if (_iLength < 1)
    {
        // Emptying keeps the buffer for later use; the zero in front makes m_fn_szGetText return
        // an empty text.
        if (m_pData)
            m_pData[0] = 0;
        m_iLength = 0;
        m_fn_vDataChanged();
        return;
    }
    // Text needs one byte more than its length: "abc" reserves 4 and stores a length of 3.
    m_fn_vReserve(m_bTextMode ? _iLength + 1 : _iLength);
    // The reserve failed. A length of 0 makes the layout build nothing instead of reading past the
    // old buffer.
    if (m_iCapacity < (m_bTextMode ? _iLength + 1 : _iLength))
    {
        m_iLength = 0;
        return;
    }
    if (_pBytes)
        memmove(m_pData, _pBytes, (size_t)_iLength);
    else
        memset(m_pData, 0, (size_t)_iLength);
    if (m_bTextMode)
        m_pData[_iLength] = 0;
    m_iLength = _iLength;
    // The longer data is still stored in full; the limit is applied by the layout.
    if (_iLength > MENU_C_iMaxBatchQuads)
        LOG_LINE("MenuEngine : sprite of %i characters, only the first %i are drawn", _iLength, (i32x)MENU_C_iMaxBatchQuads);
    m_fn_vDataChanged();
}

void Menu_CSprite2DAbstract::m_fn_vSetArea(i32x _iArea)
{
    ZV_ASSERT(m_poMap, "MenuEngine : Bad parameters");
    if (!m_poMap)
        return;
    m_bTextMode = 0;
    // Only the low 8 bits of the number survive, so 300 would select area 44.
    ui8x uc = (ui8x)_iArea;
    m_fn_vSetBytes(&uc, 1);
}

void Menu_CSprite2DAbstract::m_fn_vSetText(const char *_szText)
{
    ZV_ASSERT(m_poMap, "MenuEngine : Bad parameters");
    ZV_ASSERT(_szText, "MenuEngine : Bad parameters");
    if (!m_poMap || !_szText)
        return;
    m_bTextMode = 1;
    size_t ui = strlen(_szText);
    // The cap stays below the largest signed 32-bit value, so that adding 1 for the closing zero
    // cannot overflow.
    m_fn_vSetBytes((const ui8x *)_szText, ui > 0x7FFFFFF0u ? 0x7FFFFFF0 : (i32x)ui);
}

const char *Menu_CSprite2DAbstract::m_fn_szGetText()
{
    ZV_ASSERT(m_bTextMode, "MenuEngine : Bad parameters");
    if (!m_bTextMode)
        return nullptr;
    return m_pData ? (const char *)m_pData : "";
}

ui32x Menu_CSprite2DAbstract::m_fn_uiGetArea()
{
    // After a reset the old buffer is still there with a capacity of 0, so the pointer alone does
    // not show that there is data.
    return m_pData && m_iCapacity > 0 ? m_pData[0] : 0;
}

// Measures the text after the last line break, not the widest line. With letters 10 wide, "abc", a
// break and "de" give 20. The container's spacing is not included.
f32x Menu_CSprite2DAbstract::m_fn_fPrecalcTextWidth(const char *_szText)
{
    ZV_ASSERT(m_poMap && _szText, "MenuEngine : Bad parameters");
    if (!m_poMap || !_szText)
        return 0.0f;
    const char *p = _szText;
    for (const char *q = _szText; *q; ++q)
        if (s_fn_bLineBreak((ui8x)*q))
            p = q + 1;
    f32x f = 0.0f;
    for (; *p; ++p)
    {
        f32x w, h;
        s_fn_vAreaSize(m_poMap->m_fn_poGetArea((ui8x)*p), w, h);
        f += w;
    }
    return f;
}

// Walks backwards, so a break is added to the line that follows it before that line is closed.
// With letters 10 wide and a break area 4 wide, "ab", a break and "abc" give 34 for the second
// line and 20 for the first, so the result is 34.
f32x Menu_CSprite2DAbstract::m_fn_fPrecalcMaxTextWidth(const char *_szText)
{
    ZV_ASSERT(m_poMap && _szText, "MenuEngine : Bad parameters");
    if (!m_poMap || !_szText)
        return 0.0f;
    f32x fMax = 0.0f, fLine = 0.0f;
    for (size_t i = strlen(_szText); i-- > 0;)
    {
        ui8x c = (ui8x)_szText[i];
        f32x w, h;
        s_fn_vAreaSize(m_poMap->m_fn_poGetArea(c), w, h);
        fLine += w;
        if (s_fn_bLineBreak(c))
        {
            fMax = std::max(fMax, fLine);
            fLine = 0.0f;
        }
    }
    return std::max(fMax, fLine);
}

// Takes the height of area 13 for every line, whatever characters it holds. At 16 per line, a text
// with one break gives 32. A carriage return followed by a line feed counts as two breaks.
f32x Menu_CSprite2DAbstract::m_fn_fPrecalcTextHeight(const char *_szText)
{
    ZV_ASSERT(m_poMap && _szText, "MenuEngine : Bad parameters");
    if (!m_poMap || !_szText || !*_szText)
        return 0.0f;
    i32x iBreaks = 0;
    for (const char *p = _szText; *p; ++p)
        iBreaks += s_fn_bLineBreak((ui8x)*p);
    f32x w, h;
    s_fn_vAreaSize(m_poMap->m_fn_poGetArea(13), w, h);
    return h * (f32x)(1 + iBreaks);
}

// Writes one quad per byte into the engine's batch and returns how many, with the unscaled size of
// the block in the two references. A result of 0 means there is nothing to draw. The block starts
// at the origin: m_fn_vFitInContainer or the world matrix moves it from there.
i32x Menu_CSprite2DAbstract::m_fn_iBuildAndLayOut(bool _bTransformed, f32x &_rfWidth, f32x &_rfHeight)
{
    _rfWidth = _rfHeight = 0.0f;
    if (!m_poMap || !m_pData || m_iLength <= 0 || m_poMap->m_fn_iGetNumAreas() == 0)
        return 0;
    ui32x uiQuads = (ui32x)std::min<i32x>(m_iLength, MENU_C_iMaxBatchQuads);
    DLC_CIndexedTriangleList *poBatch;
    if (_bTransformed)
    {
        m_poEngine->m_fn_vReserveTransformedQuads(uiQuads);
        poBatch = &m_poEngine->m_oTransformedBatch;
        // The reserve may leave less room than was asked for. Drawing fewer quads then keeps the
        // writes inside the batch.
        uiQuads = std::min(uiQuads, m_poEngine->m_uiTransformedCapacity);
    }
    else
    {
        m_poEngine->m_fn_vReserveUntransformedQuads(uiQuads);
        poBatch = &m_poEngine->m_oUntransformedBatch;
        uiQuads = std::min(uiQuads, m_poEngine->m_uiUntransformedCapacity);
    }
    if (uiQuads == 0 || !poBatch->m_lpvVertices)
        return 0;
    // Two views of the same memory; only the one that matches _bTransformed is used, as the vertex
    // sizes need not agree.
    DLC_SScreenVertex *pScreen = (DLC_SScreenVertex *)poBatch->m_lpvVertices;
    SWorldVertex *pWorld = (SWorldVertex *)poBatch->m_lpvVertices;
    f32x fSpacing = m_poContainer ? m_poContainer->m_fn_fGetOffsetX() : 0.0f;
    f32x fLineSpacing = m_poContainer ? m_poContainer->m_fn_fGetOffsetY() : 0.0f;
    f32x fW13, fH13;
    s_fn_vAreaSize(m_poMap->m_fn_poGetArea(13), fW13, fH13);
    // The least height of a text line: area 13 plus the container's line spacing. A taller
    // character raises the current line, and the next one starts from this value again.
    f32x fBase = fLineSpacing + fH13;
    f32x fX = 0.0f, fLineHeight = fBase, fY = 0.0f, fBlockWidth = 0.0f, fRowHeight = 0.0f;
    for (ui32x i = 0; i < uiQuads; ++i)
    {
        ui8x c = m_pData[i];
        const Menu_CSpriteArea *poArea = m_poMap->m_fn_poGetArea(c);
        f32x w, h;
        s_fn_vAreaSize(poArea, w, h);
        f32x l = poArea ? poArea->m_fLeft : 0.0f, t = poArea ? poArea->m_fTop : 0.0f;
        f32x r = poArea ? poArea->m_fRight : 0.0f, b = poArea ? poArea->m_fBottom : 0.0f;
        f32x fQuadX, fQuadY, fAdvance = 0.0f, fNextY = fY;
        if (m_bTextMode)
        {
            // A break in last place opens no new line. With a base height of 16, "a", a break and
            // "b" put b at 0,16 and give a height of 32, while "a" and a break stay at 16.
            bool bLast = i + 1 == uiQuads;
            // A tab moves on by a fixed 10 units, whatever its area or the spacing.
            if (c == 9)
                fAdvance = 10.0f;
            else if (s_fn_bLineBreak(c) && !bLast)
            {
                // Stepping back by the whole of fX returns to the left edge for the next
                // character.
                fAdvance = -fX;
                fBlockWidth = fW13;
                fNextY = fY + fLineHeight;
            }
            else if (s_fn_bLineBreak(c) || c == 0 || c == 4 || c == 26)
                fAdvance = 0.0f;
            else
            {
                fAdvance = fSpacing + w;
                fLineHeight = std::max(fLineHeight, h);
            }
            // The place is taken before the advance, so a break's own quad lies at the end of the
            // line it closes.
            fQuadX = fX;
            fQuadY = fY;
            fX += fAdvance;
            fBlockWidth = std::max(fBlockWidth, fX);
            if (fNextY != fY)
            {
                fY = fNextY;
                fLineHeight = fBase;
            }
        }
        else
        {
            fQuadX = fX;
            fQuadY = 0.0f;
            fAdvance = w + fSpacing;
            if (i == 0)
                ZV_ASSERT(fAdvance <= 2048.0f, "Bad sprite area width");
            fX += fAdvance;
            // The spacing after the last area is not counted. Three areas 10 wide with a spacing
            // of 2 start at 0, 12 and 24 and give a width of 34.
            fBlockWidth = fQuadX + w;
            fRowHeight = std::max(fRowHeight, h);
        }
        // A character without an area gives an empty quad.
        if (_bTransformed)
        {
            DLC_SScreenVertex *v = pScreen + 4 * i;
            // The corners run top left, top right, bottom left, bottom right, an order the
            // clipping depends on. They are shifted by half a pixel, which the scaling has to undo
            // first and the clip rectangle has to share.
            f32x a4_fX[4] = {-0.5f, w - 0.5f, -0.5f, w - 0.5f};
            f32x a4_fY[4] = {-0.5f, -0.5f, h - 0.5f, h - 0.5f};
            f32x a4_fU[4] = {l, r, l, r};
            f32x a4_fV[4] = {t, t, b, b};
            for (i32x k = 0; k < 4; ++k)
                v[k] = DLC_SScreenVertex{a4_fX[k] + fQuadX, a4_fY[k] + fQuadY, 0.01f, 1.0f, 0xFFFFFFFFu, a4_fU[k], a4_fV[k]};
        }
        else
        {
            SWorldVertex *v = pWorld + 4 * i;
            f32x a4_fX[4] = {0.0f, w, 0.0f, w};
            // Here Y points up, so quads hang below the origin and each further line is
            // subtracted.
            f32x a4_fY[4] = {0.0f, 0.0f, -h, -h};
            f32x a4_fU[4] = {l, r, l, r};
            f32x a4_fV[4] = {t, t, b, b};
            for (i32x k = 0; k < 4; ++k)
                v[k] = SWorldVertex{a4_fX[k] + fQuadX, a4_fY[k] - fQuadY, 0.0f, 0xFFFFFFFFu, a4_fU[k], a4_fV[k]};
        }
    }
    if (m_bTextMode)
    {
        _rfWidth = fBlockWidth;
        f32x f = fLineHeight + fY;
        _rfHeight = f > 0.0f ? f : 0.0f;
    }
    else
    {
        _rfWidth = fBlockWidth + (_bTransformed ? 0.0f : 0.0f);
        _rfHeight = fRowHeight;
    }
    // Each quad has 4 vertices and 2 triangles with 6 indices, so 3 quads give 12, 6 and 18.
    poBatch->m_uiNumVertices = 4 * uiQuads;
    poBatch->m_uiFirstIndex = 0;
    poBatch->m_fn_vSetNumTriangles(2 * uiQuads);
    poBatch->m_uiNumIndicesToDraw = 6 * uiQuads;
    return (i32x)uiQuads;
}

void Menu_CSprite2DAbstract::m_fn_vDetachForReset()
{
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_CallList, m_a3_oReleaseList, nullptr);
    // This call gives back the use on the map and looks at m_bHoldsMap to do so. Clearing that
    // flag before it would leave the kit's count one too high.
    m_fn_vSetSpriteMap(nullptr);
    // The buffer itself is kept. With a capacity of 0 the next reserve frees it without copying
    // the old bytes.
    m_iCapacity = 0;
    m_iLength = 0;
    m_bTextMode = 0;
    m_bHoldsMap = 0;
    m_fZValue = 0.0f;
    m_fScaleX = m_fScaleY = 1.0f;
}

// ---------------------------------------------------------------------------------------
// Transformed 2D sprite

Menu_CSprite2D::Menu_CSprite2D(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite2DAbstract(_poEngine, _iPoolIndex), m_uiDrawnQuads(0), m_uiQuads(0)
{
    m_bInPool = 1;
    m_oVertexList.m_uiVertexFormat = _poEngine ? _poEngine->m_uiTransformedVertexFormat : 0;
    // Entry 0 does nothing and leads nowhere until a map is attached; the entries after it are
    // already joined and stay so.
    m_a5_oDisplayList[0] = Cmd(DLC_Cmd_None, nullptr);
    m_a5_oDisplayList[1] = Cmd(DLC_Cmd_DrawSprite2D, &m_iFillMode, &m_a5_oDisplayList[2]);
    m_a5_oDisplayList[2] = Cmd(DLC_Cmd_SetCullMode, &m_iCullMode, &m_a5_oDisplayList[3]);
    m_a5_oDisplayList[3] = Cmd(DLC_Cmd_Callback, (DLC_CCallback *)this);
}

void Menu_CSprite2D::m_fn_vLinkDisplayList()
{
    m_a5_oDisplayList[0].m_poNext = &m_a5_oDisplayList[1];
}

void Menu_CSprite2D::m_fn_vSetZValue(f32x _fZValue)
{
    ZV_ASSERT((_fZValue >= 0.0f) && (_fZValue <= 1.0f), fn_szFormat("Sprite2D : Bad ZBuffer value %f", (f64x)_fZValue));
    m_fZValue = _fZValue;
}

void Menu_CSprite2D::m_fn_vReset()
{
    m_fn_vDetachForReset();
    m_uiDrawnQuads = 0;
}

// Chooses a position and a scale for each axis from the alignment modes, then moves the vertices
// already in the batch. m_fScaleX and m_fScaleY are kept because m_fn_uiClip needs them, so
// fitting has to come before clipping.
void Menu_CSprite2D::m_fn_vFitInContainer(f32x _fWidth, f32x _fHeight)
{
    if (!m_poContainer)
        return;
    const Menu_CContainerView &ro = *m_poContainer;
    f32x k = ro.m_fn_fGetScale();
    f32x a2_fPos[2], a2_fScale[2];
    const f32x a2_fP[2] = {ro.m_fn_fGetPosX(), ro.m_fn_fGetPosY()};
    const f32x a2_fS[2] = {ro.m_fn_fGetSizeX(), ro.m_fn_fGetSizeY()};
    const f32x a2_fH[2] = {ro.m_fn_fGetHotspotX(), ro.m_fn_fGetHotspotY()};
    const i32x a2_iMode[2] = {ro.m_fn_iGetHAlign(), ro.m_fn_iGetVAlign()};
    const f32x a2_fSize[2] = {_fWidth, _fHeight};
    for (i32x a = 0; a < 2; ++a)
    {
        f32x fBase = a2_fH[a] + a2_fP[a], S = a2_fS[a], w = a2_fSize[a];
        a2_fPos[a] = fBase;
        a2_fScale[a] = k;
        // Modes 1 and 2 move the block and modes 3 and 4 scale it. With a base of 10, a size of
        // 200, a block of 100 and scale 1, mode 1 gives position 60, mode 2 gives 110 and mode 3
        // gives scale 2.
        switch (a2_iMode[a])
        {
        case 1:
            a2_fPos[a] = fBase + (S - k * w) * 0.5f;
            break;
        case 2:
            a2_fPos[a] = fBase + S - k * w;
            break;
        case 3:
        case 4:
            // An empty block keeps the container's scale.
            if (w > 0.0f)
                a2_fScale[a] = S / w;
            break;
        case 5:
            if (S < k * w && k * w > 0.0f)
                a2_fScale[a] = S / (k * w);
            break;
        default:
            break;
        }
    }
    // Mode 4 on either axis forces one scale on both, so proportions are kept. A block of 100 by
    // 100 in 200 by 100 gets scales 2 and 1, and ends with 1 on both.
    if (a2_iMode[0] == 4 || a2_iMode[1] == 4)
        a2_fScale[0] = a2_fScale[1] = std::min(a2_fScale[0], a2_fScale[1]);
    m_fScaleX = a2_fScale[0];
    m_fScaleY = a2_fScale[1];
    f32x X = a2_fPos[0], Y = a2_fPos[1];
    if (m_bTextMode)
    {
        // Text is put on whole pixels: 10.6 becomes 11.1 and is cut to 11. Sprites in area mode
        // keep their fraction.
        X = (f32x)(i32x)(X + 0.5f);
        Y = (f32x)(i32x)(Y + 0.5f);
    }
    DLC_SScreenVertex *v = (DLC_SScreenVertex *)m_poEngine->m_oTransformedBatch.m_lpvVertices;
    ui32x n = 4 * m_uiQuads;
    if (m_fScaleX != 1.0f || m_fScaleY != 1.0f)
        for (ui32x i = 0; i < n; ++i)
        {
            // The half pixel is taken out before scaling and put back after, or it would be scaled
            // as well. A quad from -0.5 to 9.5 at scale 2 and X 100 becomes 99.5 to 119.5, exactly
            // 20 wide.
            v[i].m_fX = (v[i].m_fX + 0.5f) * m_fScaleX + (X - 0.5f);
            v[i].m_fY = (v[i].m_fY + 0.5f) * m_fScaleY + (Y - 0.5f);
        }
    else
        for (ui32x i = 0; i < n; ++i)
        {
            v[i].m_fX += X;
            v[i].m_fY += Y;
        }
}

// Cuts the quads to the container's rectangle and returns how many are left, packed at the front
// of the batch. The container must not be null. Texture coordinates move with the cut edges, so
// the picture is cropped and not squeezed.
ui32x Menu_CSprite2D::m_fn_uiClip(ui32x _uiQuads)
{
    const Menu_SRect *poRect = m_poContainer->m_fn_poGetClipRect();
    if (!poRect || _uiQuads == 0)
        return _uiQuads;
    DLC_SScreenVertex *v = (DLC_SScreenVertex *)m_poEngine->m_oTransformedBatch.m_lpvVertices;
    // The rectangle gets the same half pixel shift as the vertices, so edges can be compared
    // directly.
    f32x x0 = poRect->m_fLeft - 0.5f, y0 = poRect->m_fTop - 0.5f, x1 = poRect->m_fRight - 0.5f, y1 = poRect->m_fBottom - 0.5f;
    const DLC_SScreenVertex *pFirst = v, *pLast = v + 4 * (_uiQuads - 1);
    // Quick exit on the top left corner of the first quad and the right and bottom edges of the
    // last.
    if (pFirst[0].m_fX > x1 || pFirst[0].m_fY > y1 || pLast[1].m_fX < x0 || pLast[2].m_fY < y0)
        return 0;
    f32x fFactorX = m_poEngine->m_fn_fGetViewportFactorX() * m_poMap->m_fMapWidth * m_fScaleX;
    f32x fFactorY = m_poEngine->m_fn_fGetViewportFactorY() * m_poMap->m_fMapHeight * m_fScaleY;
    // Texture units per screen pixel. With a map 256 wide, a viewport factor of 1 and a scale of 2
    // this is 1/512, so cutting 8 pixels shifts U by 1/64. A factor of zero gives a step of 0
    // instead of a division by zero.
    f32x fDu = fFactorX != 0.0f ? 1.0f / fFactorX : 0.0f;
    f32x fDv = fFactorY != 0.0f ? 1.0f / fFactorY : 0.0f;
    ui32x k = 0;
    // Here k counts the leading quads that lie wholly left of the rectangle, and j below counts
    // those kept after them, up to the first that starts beyond the right edge.
    while (k < _uiQuads && v[4 * k + 1].m_fX < x0)
        ++k;
    ui32x j = 0;
    for (ui32x q = k; q < _uiQuads; ++q, ++j)
    {
        DLC_SScreenVertex *p = v + 4 * q;
        if (p[0].m_fX > x1)
            break;
        if (p[0].m_fX < x0)
        {
            f32x d = (x0 - p[0].m_fX) * fDu;
            p[0].m_fU += d, p[2].m_fU += d;
            p[0].m_fX = p[2].m_fX = x0;
        }
        if (p[1].m_fX > x1)
        {
            f32x d = (p[1].m_fX - x1) * fDu;
            p[1].m_fU -= d, p[3].m_fU -= d;
            p[1].m_fX = p[3].m_fX = x1;
        }
    }
    if (j == 0)
        return 0;
    DLC_SScreenVertex *pVisible = v + 4 * k;
    // The first kept quad decides whether the top edge needs any work; the loop then tests each
    // quad for itself.
    if (pVisible[0].m_fY < y0)
        for (ui32x q = 0; q < j; ++q)
        {
            DLC_SScreenVertex *p = pVisible + 4 * q;
            if (p[0].m_fY >= y0)
                continue;
            f32x d = (y0 - p[0].m_fY) * fDv;
            p[0].m_fV += d, p[1].m_fV += d;
            p[0].m_fY = p[1].m_fY = y0;
        }
    if (pVisible[2].m_fY > y1)
        for (ui32x q = 0; q < j; ++q)
        {
            DLC_SScreenVertex *p = pVisible + 4 * q;
            if (p[2].m_fY <= y1)
                continue;
            f32x d = (p[2].m_fY - y1) * fDv;
            p[2].m_fV -= d, p[3].m_fV -= d;
            p[2].m_fY = p[3].m_fY = y1;
        }
    // The visible quads move to the front so that the draw starts at the first index.
    if (k > 0)
        memmove(v, pVisible, sizeof(DLC_SScreenVertex) * 4 * j);
    return j;
}

// The order matters: the layout fills the batch, fitting sets the scales, clipping uses them and
// drawing comes last. The drawn count is cleared first, so each early return leaves it at 0.
void Menu_CSprite2D::m_fn_vUpdate(i32x)
{
    m_uiDrawnQuads = 0;
    f32x fWidth, fHeight;
    m_uiQuads = (ui32x)m_fn_iBuildAndLayOut(true, fWidth, fHeight);
    if (m_uiQuads == 0)
        return;
    if (m_poContainer)
        m_fn_vFitInContainer(fWidth, fHeight);
    DLC_CIndexedTriangleList &roBatch = m_poEngine->m_oTransformedBatch;
    DLC_SScreenVertex *v = (DLC_SScreenVertex *)roBatch.m_lpvVertices;
    ui32x n = 4 * m_uiQuads;
    if (m_poContainer)
    {
        ui32x uiColor = m_poContainer->m_fn_uiGetColor(), uiEffective = m_poContainer->m_fn_uiGetEffectiveColor();
        // The layout has already made every vertex white, so two white colours need no pass over
        // the vertices.
        if (uiColor != 0xFFFFFFFFu || uiEffective != 0xFFFFFFFFu)
        {
            ui32x ui = Pic_fn_uiModulateColor(uiColor, uiEffective);
            for (ui32x i = 0; i < n; ++i)
                v[i].m_uiColour = ui;
        }
    }
    // In mode 8, the one that turns the Z buffer off, the vertices keep the depth of 0.01 from the
    // layout.
    if (m_oMaterial.m_oDepth.m_iMode != 8)
        for (ui32x i = 0; i < n; ++i)
            v[i].m_fZ = m_fZValue;
    ui32x uiVisible = m_uiQuads;
    if (m_poContainer && m_poContainer->m_fn_bGetClip())
        uiVisible = m_fn_uiClip(m_uiQuads);
    if (uiVisible == 0)
        return;
    // The layout set these counts for all quads, so they have to be set again for those left after
    // clipping.
    roBatch.m_uiNumVertices = 4 * uiVisible;
    roBatch.m_fn_vSetNumTriangles(2 * uiVisible);
    roBatch.m_uiNumIndicesToDraw = 6 * uiVisible;
    m_uiDrawnQuads = uiVisible;
    m_fn_vDraw();
}

void Menu_CSprite2D::m_fn_vDraw()
{
    // The batch belongs to the engine and may still point at the vertex list of the sprite drawn
    // before.
    m_poEngine->m_oTransformedBatch.m_poVertexList = &m_oVertexList;
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_DrawIndexedTriangleList, &m_poEngine->m_oTransformedBatch, nullptr);
}

void Menu_CSprite2D::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString(fn_szFormat("sprite 2D (%s,  %i sprites)\n", m_bTextMode ? "text mode" : "sprite mode", m_iCapacity));
}

// ---------------------------------------------------------------------------------------
// Untransformed 2D sprite

Menu_CSprite2DUT::Menu_CSprite2DUT(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite2DAbstract(_poEngine, _iPoolIndex), m_fAlignOffsetX(0.0f), m_fAlignOffsetY(0.0f), m_fPivotX(0.0f),
      m_fPivotY(0.0f), m_uiQuads(0)
{
    m_oVertexList.m_uiVertexFormat = _poEngine ? _poEngine->m_uiUntransformedVertexFormat : 0;
    for (CMatrix *po : {&m_oPivotMatrix, &m_oPlacementMatrix, &m_oRotationMatrix, &m_oScaleMatrix, &m_oWorldMatrix, &m_oSpareMatrix})
        po->m_fn_vSetIdentity();
    m_a5_oDisplayList[0] = Cmd(DLC_Cmd_None, nullptr);
    m_a5_oDisplayList[1] = Cmd(DLC_Cmd_DrawSprite2D, &m_iFillMode, &m_a5_oDisplayList[2]);
    m_a5_oDisplayList[2] = Cmd(DLC_Cmd_SetCullMode, &m_iCullMode, nullptr);
    m_a5_oDisplayList[3] = Cmd(DLC_Cmd_SetWorldMatrix, &m_oWorldMatrix, &m_a5_oDisplayList[4]);
    m_a5_oDisplayList[4] = Cmd(DLC_Cmd_Callback, (DLC_CCallback *)this);
}

void Menu_CSprite2DUT::m_fn_vLinkDisplayList()
{
    if (m_a5_oDisplayList[0].m_iType != DLC_Cmd_None)
        m_a5_oDisplayList[0].m_poNext = &m_a5_oDisplayList[1];
    // Without data the world matrix and the callback stay out of the list.
    m_a5_oDisplayList[2].m_poNext = m_iLength > 0 ? &m_a5_oDisplayList[3] : nullptr;
}

// Angles are in radians and replace the earlier rotation instead of adding to it. The turn about Z
// comes first, then Y, then X. The matrix takes effect at the next m_fn_vUpdate.
void Menu_CSprite2DUT::m_fn_vRotate(f32x _fX, f32x _fY, f32x _fZ)
{
    CMatrix oX, oY, oZ;
    oX.m_fn_vSetIdentity();
    oY.m_fn_vSetIdentity();
    oZ.m_fn_vSetIdentity();
    f32x c = cosf(_fZ), s = sinf(_fZ);
    // With row vectors the first row is where the X axis goes: a quarter turn gives 0, 1 and lays
    // it along Y.
    oZ(0, 0) = c, oZ(0, 1) = s, oZ(1, 0) = -s, oZ(1, 1) = c;
    c = cosf(_fY), s = sinf(_fY);
    oY(0, 0) = c, oY(0, 2) = -s, oY(2, 0) = s, oY(2, 2) = c;
    c = cosf(_fX), s = sinf(_fX);
    oX(1, 1) = c, oX(1, 2) = s, oX(2, 1) = -s, oX(2, 2) = c;
    m_oRotationMatrix = s_fn_oProduct(s_fn_oProduct(oZ, oY), oX);
}

void Menu_CSprite2DUT::m_fn_vReset()
{
    m_fn_vDetachForReset();
    // The map and the length are gone by now, so this cuts the world matrix and the callback out
    // of the chain.
    m_fn_vLinkDisplayList();
}

// Leaves the vertices alone, unlike the screen version. It splits the placement into the shift
// caused by the alignment and the point to turn about, for m_fn_vUpdate to build its matrices
// from.
void Menu_CSprite2DUT::m_fn_vFitInContainer(f32x _fWidth, f32x _fHeight)
{
    if (!m_poContainer)
        return;
    const Menu_CContainerView &ro = *m_poContainer;
    f32x k = ro.m_fn_fGetScale();
    const f32x a2_fBase[2] = {ro.m_fn_fGetHotspotX() + ro.m_fn_fGetPosX(), ro.m_fn_fGetHotspotY() + ro.m_fn_fGetPosY()};
    const f32x a2_fS[2] = {ro.m_fn_fGetSizeX(), ro.m_fn_fGetSizeY()};
    const i32x a2_iMode[2] = {ro.m_fn_iGetHAlign(), ro.m_fn_iGetVAlign()};
    const f32x a2_fSize[2] = {_fWidth - 0.5f, _fHeight};
    f32x a2_fPos[2], a2_fScale[2];
    for (i32x a = 0; a < 2; ++a)
    {
        f32x S = a2_fS[a], w = a2_fSize[a];
        a2_fPos[a] = a2_fBase[a];
        a2_fScale[a] = k;
        switch (a2_iMode[a])
        {
        case 1:
            a2_fPos[a] += (S - k * w) * 0.5f;
            break;
        case 2:
            a2_fPos[a] += S - k * w;
            break;
        case 3:
        case 4:
            if (w > 0.0f)
                a2_fScale[a] = S / w;
            break;
        case 5:
            if (S < k * w && k * w > 0.0f)
                a2_fScale[a] = S / (k * w);
            break;
        default:
            break;
        }
    }
    if (a2_iMode[0] == 4 || a2_iMode[1] == 4)
        a2_fScale[0] = a2_fScale[1] = std::min(a2_fScale[0], a2_fScale[1]);
    m_fScaleX = a2_fScale[0];
    m_fScaleY = a2_fScale[1];
    m_fAlignOffsetX = a2_fPos[0] - a2_fBase[0];
    m_fAlignOffsetY = a2_fPos[1] - a2_fBase[1];
    m_fPivotX = a2_fBase[0];
    // Container coordinates count down from the top and the world counts up, so a base of 100 in a
    // viewport 600 high becomes 500.
    m_fPivotY = (f32x)m_poEngine->m_fn_iGetViewportHeight() - a2_fBase[1];
}

void Menu_CSprite2DUT::m_fn_vUpdate(i32x)
{
    if (!m_poMap)
        return;
    f32x fWidth, fHeight;
    m_uiQuads = (ui32x)m_fn_iBuildAndLayOut(false, fWidth, fHeight);
    if (m_uiQuads == 0)
        return;
    SWorldVertex *v = (SWorldVertex *)m_poEngine->m_oUntransformedBatch.m_lpvVertices;
    ui32x n = 4 * m_uiQuads;
    if (m_poContainer)
    {
        ui32x uiColor = m_poContainer->m_fn_uiGetColor(), uiEffective = m_poContainer->m_fn_uiGetEffectiveColor();
        if (uiColor != 0xFFFFFFFFu || uiEffective != 0xFFFFFFFFu)
        {
            ui32x ui = Pic_fn_uiModulateColor(uiColor, uiEffective);
            for (ui32x i = 0; i < n; ++i)
                v[i].m_uiColour = ui;
        }
        m_fn_vFitInContainer(fWidth, fHeight);
        m_oScaleMatrix.m_fn_vSetIdentity();
        m_oScaleMatrix(0, 0) = m_fScaleX;
        m_oScaleMatrix(1, 1) = m_fScaleY;
        m_oPivotMatrix.m_fn_vSetIdentity();
        // Moves the hotspot to the origin so that the rotation turns about it. With hotspot 10,
        // position 100 and no alignment shift, the left edge goes to -10, and the placement by 110
        // brings it to 100.
        m_oPivotMatrix(3, 0) = m_fAlignOffsetX - m_poContainer->m_fn_fGetHotspotX();
        m_oPivotMatrix(3, 1) = m_poContainer->m_fn_fGetHotspotY() - m_fAlignOffsetY;
        m_oPlacementMatrix.m_fn_vSetIdentity();
        m_oPlacementMatrix(3, 0) = m_fPivotX;
        m_oPlacementMatrix(3, 1) = m_fPivotY;
        // Points pass through the matrices from left to right: scale, shift to the hotspot, turn,
        // place. Rotating after the placement would swing the sprite around the world origin
        // instead.
        m_oWorldMatrix = s_fn_oProduct(s_fn_oProduct(s_fn_oProduct(m_oScaleMatrix, m_oPivotMatrix), m_oRotationMatrix),
                                       m_oPlacementMatrix);
    }
    else
    {
        // Without a container there is no position to apply, so the block is drawn where the
        // layout put it, at the origin.
        m_oWorldMatrix.m_fn_vSetIdentity();
        Log::m_fn_poPrintString("dommage, il n'y a pas de container\n");
    }
    m_fn_vDraw();
}

void Menu_CSprite2DUT::m_fn_vDraw()
{
    // Set before every draw, since all untransformed sprites of the engine go through this one
    // batch.
    m_poEngine->m_oUntransformedBatch.m_poVertexList = &m_oVertexList;
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_DrawIndexedTriangleList, &m_poEngine->m_oUntransformedBatch,
                                                     nullptr);
}

void Menu_CSprite2DUT::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString(
        fn_szFormat("sprite 2D untransformed (%s,  %i sprites)\n", m_bTextMode ? "text mode" : "sprite mode", m_iCapacity));
}
