// The graph sprite: its data arrays, and the ribbon built through them with mitred joints
// where the curve turns, written into vertex and index storage of its own.
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/Pic_Tga.h"
#include <cmath>
#include <cstring>

namespace
{
// 16-bit indices reach 65536 vertices, and the ribbon takes three per point.
constexpr i32x s_iMaxPoints = 21845;

// Serves both as a screen position and as a direction; the edge helpers below expect directions of
// length one.
struct SPoint
{
    f32x x, y;
};

// Moves the point by _fH along the perpendicular (-D.y, D.x). With D of length one the shift is
// exactly _fH: point (10, 10), direction (1, 0) and _fH 2 give (10, 12). s_fn_oRight is the mirror
// image and gives (10, 8).
SPoint s_fn_oLeft(SPoint _oP, SPoint _oD, f32x _fH)
{
    return SPoint{_oP.x - _oD.y * _fH, _oP.y + _oD.x * _fH};
}

SPoint s_fn_oRight(SPoint _oP, SPoint _oD, f32x _fH)
{
    return SPoint{_oP.x + _oD.y * _fH, _oP.y - _oD.x * _fH};
}

// Writes each line as D.y * x - D.x * y = r and solves the pair by determinants. Line (0, 2) along
// (1, 0) gives r1 = -2, line (3, 0) along (0, 1) gives r2 = 3, and they meet at (3, 2). The
// divisor is the cross product of the directions; m_fn_vUpdate calls this only when that is beyond
// 0.02 either way, so it stays clear of zero.
SPoint s_fn_oIntersect(SPoint _oP1, SPoint _oD1, SPoint _oP2, SPoint _oD2)
{
    if (fabsf(_oD1.x - _oD2.x) < 5e-6f && fabsf(_oD1.y - _oD2.y) < 5e-6f)
    {
        ZV_ASSERT(false, "segment presque paralleles!");
        return SPoint{(_oP1.x + _oP2.x) * 0.5f, (_oP1.y + _oP2.y) * 0.5f};
    }
    f32x r1 = _oD1.y * _oP1.x - _oD1.x * _oP1.y;
    f32x r2 = _oD2.y * _oP2.x - _oD2.x * _oP2.y;
    return SPoint{(_oD1.x * r2 - _oD2.x * r1) / (_oD1.x * _oD2.y - _oD2.x * _oD1.y),
                  (r1 * _oD2.y - _oD1.y * r2) / (_oD2.x * _oD1.y - _oD1.x * _oD2.y)};
}

// A segment of no length keeps a direction, so its edges stay finite.
SPoint s_fn_oDirection(SPoint _oA, SPoint _oB)
{
    f32x dx = _oB.x - _oA.x, dy = _oB.y - _oA.y;
    f32x l = sqrtf(dx * dx + dy * dy);
    // The negated comparison catches NaN as well as zero, and the second test catches a length
    // that has become infinite.
    if (!(l > 0.0f) || !std::isfinite(l))
        return SPoint{1.0f, 0.0f};
    return SPoint{dx / l, dy / l};
}
} // namespace

Menu_CSpriteGraph::Menu_CSpriteGraph(Menu_CEngine *_poEngine, i32x _iPoolIndex)
    : Menu_CSprite2DAbstract(_poEngine, _iPoolIndex), m_afX(nullptr), m_afY(nullptr), m_iNumData(0), m_iDataCapacity(0),
      m_fXMin(0.0f), m_fYMin(0.0f), m_fXMax(1.0f), m_fYMax(1.0f), m_fWidth(4.0f), m_iDrawCommand(DLC_Cmd_None)
{
    m_oVertexList.m_uiVertexFormat = _poEngine ? _poEngine->m_uiTransformedVertexFormat : 0;
    m_oList.m_uiStride = sizeof(DLC_SScreenVertex);
    // Entry 0 is the head and starts without a successor; m_fn_vLinkDisplayList joins it to entry
    // 1. From there the chain runs 1, 2, 3 and ends on the null link of the callback, so the fill
    // and cull modes come before the graph is built.
    m_a5_oDisplayList[0] = DLC_SDisplayCommand{DLC_Cmd_None, nullptr, nullptr, 0};
    m_a5_oDisplayList[1] = DLC_SDisplayCommand{DLC_Cmd_DrawSprite2D, &m_iFillMode, &m_a5_oDisplayList[2], 0};
    m_a5_oDisplayList[2] = DLC_SDisplayCommand{DLC_Cmd_SetCullMode, &m_iCullMode, &m_a5_oDisplayList[3], 0};
    // The graph rebuilds from its container when its list runs; the build draws at once.
    m_a5_oDisplayList[3] = DLC_SDisplayCommand{DLC_Cmd_Callback, (DLC_CCallback *)this, nullptr, 0};
    m_fn_vLinkDisplayList();
}

Menu_CSpriteGraph::~Menu_CSpriteGraph()
{
    // Everything freed below was allocated from the engine's memory block, so without an engine
    // there is no block to return it to.
    if (!m_poEngine)
        return;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    DLC_fn_vFree(poBlock, m_afX);
    DLC_fn_vFree(poBlock, m_afY);
    DLC_fn_vFree(poBlock, m_oList.m_lpvVertices);
    DLC_fn_vFree(poBlock, m_oList.m_lpi16Indices);
}

// Kept apart from the constructor because the link is made again after each change of sprite map,
// so that the head leads to entry 1 whatever the base setter left there.
void Menu_CSpriteGraph::m_fn_vLinkDisplayList()
{
    m_a5_oDisplayList[0].m_poNext = &m_a5_oDisplayList[1];
}

void Menu_CSpriteGraph::m_fn_vSetSpriteMap(Menu_CSpriteMap *_poMap)
{
    Menu_CSprite2DAbstract::m_fn_vSetSpriteMap(_poMap);
    m_fn_vLinkDisplayList();
}

void Menu_CSpriteGraph::m_fn_vReset()
{
    m_fn_vDetachForReset();
    m_fn_vClear();
}

void Menu_CSpriteGraph::m_fn_vPrintInfo()
{
    Log::m_fn_poPrintString("graph\n");
}

// Forgets the points but keeps the arrays and their capacity for the next filling. Dropping the
// draw command makes m_fn_vDraw do nothing until an update has built a new ribbon.
void Menu_CSpriteGraph::m_fn_vClear()
{
    m_iNumData = 0;
    m_iDrawCommand = DLC_Cmd_None;
}

// Appends one point, growing both arrays together so that index k always names the same point in
// each. When memory runs out the new point is dropped and the earlier ones stay as they were.
void Menu_CSpriteGraph::m_fn_vAddData(f32x _fX, f32x _fY)
{
    ZV_ASSERT((m_afX == NULL && m_afY == NULL) || (m_afX != NULL && m_afY != NULL), "graph data arrays are incorrect!");
    // At the limit the ribbon has 3 * 21845 - 2 = 65533 vertices, so its highest index, 65532,
    // still fits 16 bits.
    if (m_iNumData >= s_iMaxPoints)
    {
        LOG_LINE("MenuEngine : graph of %i points, no more can be drawn", m_iNumData);
        return;
    }
    if (m_iNumData >= m_iDataCapacity || !m_afX || !m_afY)
    {
        // Capacity goes 0, 2, 6, 14, 30 and so on; the added 2 gets it started from zero.
        i32x iCapacity = m_iDataCapacity * 2 + 2;
        Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
        f32x *pX = (f32x *)DLC_fn_pAlloc(poBlock, sizeof(f32x) * (size_t)iCapacity);
        f32x *pY = (f32x *)DLC_fn_pAlloc(poBlock, sizeof(f32x) * (size_t)iCapacity);
        if (!pX || !pY)
        {
            // One of the two allocations may have succeeded, so both are handed back. The old
            // arrays have not been touched yet.
            DLC_fn_vFree(poBlock, pX);
            DLC_fn_vFree(poBlock, pY);
            return;
        }
        memset(pX, 0, sizeof(f32x) * (size_t)iCapacity);
        memset(pY, 0, sizeof(f32x) * (size_t)iCapacity);
        if (m_afX && m_afY && m_iNumData > 0)
        {
            memcpy(pX, m_afX, sizeof(f32x) * (size_t)m_iNumData);
            memcpy(pY, m_afY, sizeof(f32x) * (size_t)m_iNumData);
        }
        DLC_fn_vFree(poBlock, m_afX);
        DLC_fn_vFree(poBlock, m_afY);
        m_afX = pX;
        m_afY = pY;
        m_iDataCapacity = iCapacity;
    }
    m_afX[m_iNumData] = _fX;
    m_afY[m_iNumData] = _fY;
    ++m_iNumData;
}

// The limits are taken as given and first matter at the next update. A minimum above its maximum
// mirrors that axis, since the range then becomes negative.
void Menu_CSpriteGraph::m_fn_vSetRange(f32x _fXMin, f32x _fYMin, f32x _fXMax, f32x _fYMax)
{
    m_fXMin = _fXMin;
    m_fYMin = _fYMin;
    m_fXMax = _fXMax;
    m_fYMax = _fYMax;
}

// Makes room for at least the given counts and returns false, with the old storage intact, if
// allocation fails. Old contents are not carried over, because m_fn_vUpdate rewrites the whole
// ribbon after each call.
bool Menu_CSpriteGraph::m_fn_bReserveGeometry(ui32x _uiVertices, ui32x _uiIndices)
{
    if (m_oList.m_uiReservedVertices >= _uiVertices && m_oList.m_uiReservedIndices >= _uiIndices && m_oList.m_lpvVertices &&
        m_oList.m_lpi16Indices)
        return true;
    Mem_CBlock *poBlock = m_poEngine->m_fn_poGetMemBlock();
    // Room for quads of 4 vertices and 6 indices, as the batches count it.
    ui32x uiQuads = (_uiVertices + 3) / 4;
    if (uiQuads * 6 < _uiIndices)
        uiQuads = (_uiIndices + 5) / 6;
    // Rounds up to a higher multiple of 16 so that small growth does not reallocate. Three points
    // need 7 vertices and 15 indices: 2 quads for the vertices, 3 for the indices, 16 after
    // rounding, hence room for 64 vertices and 96 indices.
    uiQuads = (uiQuads & ~15u) + 16;
    void *pVertices = DLC_fn_pAlloc(poBlock, (size_t)uiQuads * 4 * sizeof(DLC_SScreenVertex));
    ui16x *pIndices = (ui16x *)DLC_fn_pAlloc(poBlock, (size_t)uiQuads * 6 * sizeof(ui16x));
    if (!pVertices || !pIndices)
    {
        DLC_fn_vFree(poBlock, pVertices);
        DLC_fn_vFree(poBlock, pIndices);
        return false;
    }
    DLC_fn_vFree(poBlock, m_oList.m_lpvVertices);
    DLC_fn_vFree(poBlock, m_oList.m_lpi16Indices);
    m_oList.m_lpvVertices = pVertices;
    m_oList.m_lpi16Indices = pIndices;
    m_oList.m_uiReservedVertices = uiQuads * 4;
    m_oList.m_uiReservedIndices = uiQuads * 6;
    return true;
}

void Menu_CSpriteGraph::m_fn_vUpdate(i32x)
{
    ui32x uiColour = 0xFFFFFFFFu;
    if (m_poContainer)
    {
        ui32x uiColor = m_poContainer->m_fn_uiGetColor(), uiEffective = m_poContainer->m_fn_uiGetEffectiveColor();
        if (uiColor != 0xFFFFFFFFu || uiEffective != 0xFFFFFFFFu)
            uiColour = Pic_fn_uiModulateColor(uiColor, uiEffective);
    }
    const i32x N = m_iNumData;
    if (N < 2 || !m_afX || !m_afY)
    {
        m_iDrawCommand = DLC_Cmd_None;
        return;
    }
    // Two vertices at the start, three per inner point and two at the end make 3N - 2. Three
    // triangles per inner point and two at the end make 3N - 4, or 9N - 12 indices. Two points
    // give 4 vertices and 6 indices.
    const ui32x uiVertices = 3 * (ui32x)N - 2, uiIndices = 9 * (ui32x)N - 12;
    if (!m_fn_bReserveGeometry(uiVertices, uiIndices))
    {
        m_iDrawCommand = DLC_Cmd_None;
        return;
    }
    f32x Px = 0.0f, Py = 0.0f, Sx = 0.0f, Sy = 0.0f;
    if (m_poContainer)
    {
        Px = m_poContainer->m_fn_fGetPosX();
        Py = m_poContainer->m_fn_fGetPosY();
        Sx = m_poContainer->m_fn_fGetSizeX();
        Sy = m_poContainer->m_fn_fGetSizeY();
    }
    const f32x fRangeX = m_fXMax - m_fXMin, fRangeY = m_fYMax - m_fYMin;
    // An empty range puts every point on its minimum edge instead of dividing by zero.
    if (fRangeX == 0.0f || fRangeY == 0.0f)
        LOG_LINE("MenuEngine : graph range of no extent (x %f to %f, y %f to %f)", (f64x)m_fXMin, (f64x)m_fXMax,
                 (f64x)m_fYMin, (f64x)m_fYMax);
    // Maps a data point into the container's rectangle, with y turned over so that m_fYMin lies on
    // the edge at Py + Sy. With Px 100, Sx 200 and an x range of 0 to 10, a value of 5 lands at
    // 200. Values outside the range are not clamped and fall outside the rectangle.
    auto fnPoint = [&](i32x k) {
        f32x fx = fRangeX != 0.0f ? (m_afX[k] - m_fXMin) / fRangeX : 0.0f;
        f32x fy = fRangeY != 0.0f ? (m_afY[k] - m_fYMin) / fRangeY : 0.0f;
        return SPoint{Px + Sx * fx, Py + Sy * (1.0f - fy)};
    };
    const f32x h = m_fWidth * 0.5f;
    DLC_SScreenVertex *pV = (DLC_SScreenVertex *)m_oList.m_lpvVertices;
    ui16x *pI = m_oList.m_lpi16Indices;
    ui32x uiVertex = 0, uiIndex = 0;
    // Texture u runs from 0 to 1 along the curve by point number, and v is 0 on the left edge and
    // 1 on the right.
    auto fnVertex = [&](SPoint o, f32x u, f32x v) {
        pV[uiVertex] = DLC_SScreenVertex{o.x - 0.5f, o.y - 0.5f, 0.1f, 1.0f, uiColour, u, v};
        return (ui16x)uiVertex++;
    };
    auto fnTriangle = [&](ui16x a, ui16x b, ui16x c) {
        pI[uiIndex++] = a;
        pI[uiIndex++] = b;
        pI[uiIndex++] = c;
    };
    const f32x fStep = 1.0f / (f32x)(N - 1);
    SPoint oPrev = fnPoint(0), oCur = fnPoint(1);
    SPoint d = s_fn_oDirection(oPrev, oCur);
    ui16x L = fnVertex(s_fn_oLeft(oPrev, d, h), 0.0f, 0.0f);
    ui16x R = fnVertex(s_fn_oRight(oPrev, d, h), 0.0f, 1.0f);
    for (i32x k = 1; k <= N - 2; ++k)
    {
        SPoint oNext = fnPoint(k + 1);
        SPoint n = s_fn_oDirection(oCur, oNext);
        f32x u = (f32x)k * fStep;
        // Cross product of two unit directions, so the sine of the turn: positive towards the left
        // edge, negative towards the right. Within 0.02, about one degree, the edges are too close
        // to parallel for a useful intersection.
        f32x c = n.y * d.x - n.x * d.y;
        ui16x A, B, C;
        if (c > 0.02f)
        {
            // Turning left, the left edges cross on the inside and share the joint B. The outer
            // right edge gets one vertex per segment, and the triangle B, A, C fills the wedge
            // between them.
            A = fnVertex(s_fn_oRight(oCur, d, h), u, 1.0f);
            B = fnVertex(s_fn_oIntersect(s_fn_oLeft(oCur, d, h), d, s_fn_oLeft(oCur, n, h), n), u, 0.0f);
            C = fnVertex(s_fn_oRight(oCur, n, h), u, 1.0f);
            fnTriangle(L, R, B);
            fnTriangle(B, R, A);
            fnTriangle(B, A, C);
        }
        else
        {
            // Turning right mirrors the case above, with the shared joint on the right. An almost
            // straight run also comes here and takes the plain right offset in place of an
            // intersection.
            A = fnVertex(s_fn_oLeft(oCur, d, h), u, 0.0f);
            B = fnVertex(s_fn_oLeft(oCur, n, h), u, 0.0f);
            SPoint oThird = c < -0.02f ? s_fn_oIntersect(s_fn_oRight(oCur, d, h), d, s_fn_oRight(oCur, n, h), n)
                                       : s_fn_oRight(oCur, n, h);
            C = fnVertex(oThird, u, 1.0f);
            fnTriangle(L, R, A);
            fnTriangle(A, R, C);
            fnTriangle(A, C, B);
        }
        // In both branches B is the left and C the right start of the next segment.
        L = B;
        R = C;
        oCur = oNext;
        d = n;
    }
    // Closes the last segment. With two points the loop never ran, and this alone completes the
    // single quad.
    ui16x E1 = fnVertex(s_fn_oLeft(oCur, d, h), 1.0f, 0.0f);
    ui16x E2 = fnVertex(s_fn_oRight(oCur, d, h), 1.0f, 1.0f);
    fnTriangle(L, R, E1);
    fnTriangle(E1, R, E2);
    ZV_ASSERT(m_iNumData * 3 - 2 == (i32x)uiVertex, "zone dans les vertices");
    ZV_ASSERT(((m_iNumData - 1) * 3 - 1) * 3 == (i32x)uiIndex, "zone dans les faces");
    m_oList.m_uiNumVertices = uiVertices;
    m_oList.m_uiFirstIndex = 0;
    m_oList.m_fn_vSetNumTriangles(3 * (ui32x)N - 4);
    m_oList.m_uiNumIndicesToDraw = uiIndices;
    // Set only once the geometry is complete, because m_fn_vDraw takes this value as its
    // permission to draw.
    m_iDrawCommand = DLC_Cmd_DrawIndexedTriangleList;
    m_fn_vDraw();
}

void Menu_CSpriteGraph::m_fn_vDraw()
{
    if (m_iDrawCommand != DLC_Cmd_DrawIndexedTriangleList)
        return;
    m_oList.m_poVertexList = &m_oVertexList;
    if (m_poEngine->m_poDevice)
        m_poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_DrawIndexedTriangleList, &m_oList, nullptr);
}
