// Road cuts: the quads under the roads are marked removed, the edges of the holes go to the
// junction mesher, and the junction geometry is built (or read back from the cache) and
// textured like the terrain.
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "stagebuilder/TriangleWrapper.h"
#include <algorithm>
#include <cmath>
#include <vector>

// Cuts the roads out of the terrain grid and closes the holes with junction geometry. Segments
// first mark the quads they cross as removed; fnBuildJunction then reads its node from the cache,
// or turns the outline of the marked quads into segments for m_pTriangleWrapper and lets it build
// the node. The marks therefore have to be complete before fnBuildJunction runs. Retexturing is a
// separate step that rewrites the vertex data in place, for the junction or for a set of other
// nodes, with texture coordinates taken from position and colours computed from the normals.
void Landscape::fnRemoveQuadsAlongSegment(f32x _fStartX, f32x _fStartY, f32x _fEndX, f32x _fEndY)
{
    if (!m_pData || !std::isfinite(_fStartX) || !std::isfinite(_fStartY) || !std::isfinite(_fEndX) ||
        !std::isfinite(_fEndY))
    {
        ZV_ASSERT(false, "error");
        return;
    }
    NiPoint2 kStart = fnWorldToLocal(_fStartX, _fStartY);
    NiPoint2 kEnd = fnWorldToLocal(_fEndX, _fEndY);
    f32x dx = kEnd.x - kStart.x, dy = kEnd.y - kStart.y;
    f32x fLength = std::sqrt(dx * dx + dy * dy);
    // A segment of almost no length has no direction, so the division is skipped. When both ends
    // share a cell the walk below does not run and the marks on the ends are enough.
    if (fLength <= 1e-6f)
        dx = dy = 0.0f;
    else
        dx /= fLength, dy /= fLength;
    i32x sx = i32x(kStart.x), sy = i32x(kStart.y), ex = i32x(kEnd.x), ey = i32x(kEnd.y);
    // The walk may stand on any vertex index, while fn_vMark accepts tile indices only and ignores
    // the rest.
    auto fn_bInVerts = [this](i32x _iX, i32x _iY) {
        return _iX >= 0 && _iY >= 0 && _iX < m_iNumVertsX && _iY < m_iNumVertsY;
    };
    auto fn_vMark = [this](i32x _iX, i32x _iY) {
        if (_iX >= 0 && _iY >= 0 && _iX < m_iNumTileX && _iY < m_iNumTileY)
            fnGetQuad(_iX, _iY)->m_ucRemoved = 1;
    };
    // Both ends are checked before anything is marked, so a segment that starts or ends off the
    // grid leaves the quads untouched.
    if (!fn_bInVerts(sx, sy) || !fn_bInVerts(ex, ey))
    {
        ZV_ASSERT(false, "error");
        return;
    }
    fn_vMark(sx, sy);
    fn_vMark(ex, ey);

    NiPoint2 p = kStart;
    i32x cx = sx, cy = sy;
    // Each step enters a neighbouring cell: more steps than the cells between the ends
    // would mean a walk that does not converge.
    i32x iSteps = std::abs(ex - sx) + std::abs(ey - sy) + 2;
    while (fn_bInVerts(cx, cy) && (cx != ex || cy != ey) && iSteps-- > 0)
    {
        // fx and fy are the position inside the current cell, from 0 to 1. The step looks for the
        // point where the line leaves this cell, trying the horizontal edge ahead first and the
        // vertical edge only if that one is missed.
        f32x fx = p.x - f32x(cx), fy = p.y - f32x(cy);
        bool bMoved = false;
        if (dy != 0.0f)
        {
            if (dy < 0.0f)
            {
                // t is the x shift up to the lower edge, and o is where the line meets that edge.
                // From the middle of a cell with direction (0.6, -0.8), t is -0.375 and o is
                // 0.875, so the line leaves through this edge; an o outside 0 to 1 means it leaves
                // through a side.
                f32x t = fy * dx / dy, o = fx - t;
                if (o >= 0.0f && o <= 1.0f)
                    p = NiPoint2(p.x - t, f32x(cy)), bMoved = true;
            }
            else
            {
                f32x t = dx * (1.0f - fy) / dy, o = fx + t;
                if (o >= 0.0f && o <= 1.0f)
                    p = NiPoint2(p.x + t, f32x(cy + 1)), bMoved = true;
            }
        }
        if (!bMoved)
        {
            // A vertical line can only leave through a horizontal edge, and dividing by dx would
            // fail here. The quads marked so far stay marked.
            if (dx == 0.0f)
            {
                ZV_ASSERT(false, "Aucune solution à remove quad???");
                return;
            }
            if (dx < 0.0f)
            {
                f32x t = fx * dy / dx, o = fy - t;
                if (o >= 0.0f && o <= 1.0f)
                    p = NiPoint2(f32x(cx), p.y - t), bMoved = true;
            }
            else
            {
                f32x t = dy * (1.0f - fx) / dx, o = fy + t;
                if (o >= 0.0f && o <= 1.0f)
                    p = NiPoint2(f32x(cx + 1), p.y + t), bMoved = true;
            }
            if (!bMoved)
            {
                ZV_ASSERT(false, "Aucune solution à remove quad???");
                return;
            }
        }
        cx = i32x(p.x);
        cy = i32x(p.y);
        // A point exactly on a grid line truncates to the cell on its upper side. When moving
        // towards lower coordinates the cell being entered is the one before it: leaving cell 5
        // through x = 5.0 gives 5, corrected to 4. Without this the walk would stay in the same
        // cell.
        if (p.x == std::floor(p.x) && dx < 0.0f)
            --cx;
        if (p.y == std::floor(p.y) && dy < 0.0f)
            --cy;
        fn_vMark(cx, cy);
    }
}

// One coordinate close to a whole number is enough, since a point on a vertical or a horizontal
// line counts. Using floor keeps the fraction between 0 and 1 for negative values too: -0.25 gives
// 0.75.
bool Landscape::fnIsOnGridLine(f32x _fX, f32x _fY) const
{
    NiPoint2 kLocal = fnWorldToLocal(_fX, _fY);
    return kLocal.x - std::floor(kLocal.x) < 0.001f || kLocal.y - std::floor(kLocal.y) < 0.001f;
}

bool Landscape::fnIsQuadRemovedAt(f32x _fX, f32x _fY) const
{
    // floor, not a cast, picks the cell: local -0.5 falls in column -1, where truncation would
    // turn it into column 0.
    NiPoint2 kLocal = fnWorldToLocal(_fX, _fY);
    return fnIsQuadRemoved(i32x(std::floor(kLocal.x)), i32x(std::floor(kLocal.y)));
}

// Describes the outline of the removed quads as unit edges with the terrain's positions and
// normals at both ends. Only the edges where a run of removed quads begins or ends are sent, so
// edges between two removed quads are left out.
void Landscape::fnBuildJunctionInput()
{
    if (!m_pData || !m_pTriangleWrapper)
        return;
    std::vector<tdTile> vecRemoved;
    for (i32x x = 0; x < m_iNumVertsX; ++x)
        for (i32x y = 0; y < m_iNumVertsY; ++y)
            if (fnGetQuad(x, y)->m_ucRemoved)
                vecRemoved.emplace_back(x, y);
    std::sort(vecRemoved.begin(), vecRemoved.end());

    auto fn_vSegment = [this](i32x _iAX, i32x _iAY, i32x _iBX, i32x _iBY) {
        m_pTriangleWrapper->fnAddSegment(fnGetVertexPosition(_iAX, _iAY), fnGetVertexPosition(_iBX, _iBY),
                                         fnGetVertexNormal(_iAX, _iAY), fnGetVertexNormal(_iBX, _iBY));
    };
    // Runs of consecutive second coordinates under one first coordinate; _bRows swaps the
    // roles back to (x, y) when the list holds (y, x).
    auto fn_vRuns = [&](bool _bRows) {
        for (size_t s = 0; s < vecRemoved.size();)
        {
            size_t e = s;
            while (e + 1 < vecRemoved.size() && vecRemoved[e + 1].first == vecRemoved[s].first &&
                   vecRemoved[e + 1].second <= vecRemoved[e].second + 1)
                ++e;
            // With removed quads at x = 4 and y = 2, 3, 4 and 7, the runs are 2 to 4 and 7 to 7,
            // which gives edges at y = 2 and 5, then at y = 7 and 8.
            i32x a = vecRemoved[s].first, b0 = vecRemoved[s].second, b1 = vecRemoved[e].second;
            if (!_bRows)
            {
                fn_vSegment(a, b0, a + 1, b0);
                fn_vSegment(a, b1 + 1, a + 1, b1 + 1);
            }
            else
            {
                fn_vSegment(b0, a, b0, a + 1);
                fn_vSegment(b1 + 1, a, b1 + 1, a + 1);
            }
            s = e + 1;
        }
    };
    fn_vRuns(false);
    // The first pass found the edges along x. Swapping the pairs and sorting again groups the
    // quads by row, so the same run search yields the edges along y; without the second sort the
    // runs would be broken up.
    for (tdTile &roTile : vecRemoved)
        std::swap(roTile.first, roTile.second);
    std::sort(vecRemoved.begin(), vecRemoved.end());
    fn_vRuns(true);
}

NiStaticString Landscape::fnGetJunctionCacheName() const
{
    std::string oName = std::string(fn_GetCacheSignature().c_str()) + fn_oGetCurrentStageName().c_str() + ".boolean.nif";
    return NiStaticString(oName.c_str());
}

// Leaves m_spJunctionNode null when there is neither a usable cache entry nor a built result, so
// callers must test it. A node read from the cache is attached to the scene here, while a built
// one is not attached by this method.
void Landscape::fnBuildJunction()
{
    RegFire5(TaskProgress, 7, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Boolean_junction");
    NiStaticString oName = fnGetJunctionCacheName();
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    const char *szStageFile = m_poStage && m_poStage->m_szFileName.Length() ? m_poStage->m_szFileName.c_str() : nullptr;
    m_spJunctionNode = nullptr;
    // Values 0 and 1 allow the cached node; any higher bit forces a build.
    if (m_uiCacheFlags <= 1)
    {
        ZV_ASSERT(poCache, "The cache manager is not yet instantiated");
        NiPointer<NiObject> spLoaded;
        // The cut follows the roads, which are made of the banks' blocs.
        if (poCache && !BlocManager::s_fn_bIsOlderThanBanks(oName.c_str()) &&
            poCache->LoadScene(oName.c_str(), spLoaded, nullptr, nullptr, szStageFile))
        {
            // A cached entry that holds no node is treated as missing: built and saved again.
            if (NiNode *pkNode = NiDynamicCast<NiNode>(spLoaded.GetRaw()))
            {
                Log::m_fn_poPrintLine("* using landscape nif cache");
                m_spJunctionNode = pkNode;
                m_spJunctionNode->Update(0.0f, true);
                if (m_pScene)
                    m_pScene->AttachChild(m_spJunctionNode);
                return;
            }
        }
    }
    if (!m_pTriangleWrapper)
        return;
    fnBuildJunctionInput();
    m_spJunctionNode = m_pTriangleWrapper->fnBuild();
    if (!m_spJunctionNode)
        return;
    m_spJunctionNode->Update(0.0f, true);
    // The node is stored as the wrapper built it, before fnRetextureJunction changes its vertex
    // data.
    if (poCache)
        poCache->SaveScene(oName.c_str(), m_spJunctionNode);
    // The rebuild request is used up only after a successful build: 3 becomes 1, and the next call
    // may read the cache again.
    m_uiCacheFlags &= ~2u;
}

namespace
{
// Room for two texture sets and colours, filled from world positions; normals become
// colours lit by the sun, then are dropped.
void s_fn_vRetexture(Landscape &_roLandscape, NiGeometry *_pkGeometry, bool _bWorld)
{
    NiGeometryData *pkData = _pkGeometry->GetModelData();
    if (!pkData || !pkData->GetVertices())
        return;
    const ui16x usCount = pkData->GetVertexCount();
    // The two texture sets lie one after the other: with 100 vertices, vertex 5 has its first pair
    // at index 5 and its second at 105.
    NiPoint2 *pkTexture = new NiPoint2[size_t(usCount) * 2];
    NiColorA *pkColor = new NiColorA[usCount];
    const NiPoint3 kMin = _roLandscape.GetBoundMin(), kMax = _roLandscape.GetBoundMax();
    const f32x fSpanX = kMax.x - kMin.x, fSpanY = kMax.y - kMin.y;
    const NiMatrix3 &rkRotate = _pkGeometry->GetRotate();
    const NiPoint3 &rkTranslate = _pkGeometry->GetTranslate();
    for (ui16x v = 0; v < usCount; ++v)
    {
        NiPoint3 kPoint = pkData->GetVertices()[v];
        if (_bWorld)
            kPoint = rkRotate * kPoint + rkTranslate;
        // The first set spans the landscape bounds from 0 to 1, and a flat span gives 0 instead of
        // a division by zero. The second set advances by 1 every 25 units.
        pkTexture[v] = NiPoint2(fSpanX != 0.0f ? (kPoint.x - kMin.x) / fSpanX : 0.0f,
                                fSpanY != 0.0f ? (kPoint.y - kMin.y) / fSpanY : 0.0f);
        pkTexture[usCount + v] = NiPoint2(kPoint.x * 0.04f, kPoint.y * 0.04f);
        pkColor[v] = NiColorA(0.0f, 0.0f, 0.0f, 0.0f);
        if (pkData->GetNormals())
            _roLandscape.fnComputeSunColor(pkData->GetNormals()[v], pkColor[v]);
    }
    // The null normals drop the old ones, so the colours must be computed before this call.
    // Junction geometry always takes this path, and without normals its colours stay zero.
    if (pkData->GetNormals() || !_bWorld)
        pkData->Replace(usCount, pkData->GetVertices(), nullptr, pkColor, pkTexture, 2,
                        pkData->GetNormalBinormalTangentMethod());
    else
    {
        // World geometry without normals keeps the colours it already has, so the new array is not
        // handed over and must be freed here.
        delete[] pkColor;
        pkData->ReplaceTextures(pkTexture, 2);
    }
    pkData->MarkAsChanged(NiGeometryData::DIRTY_MASK);
    _roLandscape.fnApplyTerrainProperties(_pkGeometry);
}
}

void Landscape::fnRetextureJunction(NiAVObject *_pkObject)
{
    // Junction vertices are used as they stand, without the geometry's own rotation and
    // translation.
    if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
        s_fn_vRetexture(*this, pkGeometry, false);
    else if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
        for (ui32x i = 0; i < pkNode->GetSlotCount(); ++i)
            if (NiAVObject *pkChild = pkNode->GetAt(i))
                fnRetextureJunction(pkChild);
}

void Landscape::fnRetextureNodes(const std::set<NiAVObject *> &_rsetNodes)
{
    // A lambda cannot name itself, so it receives itself as an argument to recurse through the
    // nodes.
    auto fn_vWalk = [this](auto &&_rfnSelf, NiAVObject *_pkObject) -> void {
        if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
        {
            // Counts down from the last slot; the test before the decrement ends the unsigned loop
            // at 0 and skips a node with no slots.
            for (ui32x i = pkNode->GetSlotCount(); i-- > 0;)
                if (NiAVObject *pkChild = pkNode->GetAt(i))
                    _rfnSelf(_rfnSelf, pkChild);
        }
        else if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
        {
            pkGeometry->Update(0.0f, true);
            s_fn_vRetexture(*this, pkGeometry, true);
        }
    };
    for (NiAVObject *pkNode : _rsetNodes)
        if (pkNode)
            fn_vWalk(fn_vWalk, pkNode);
}
