// The tree group's shape: one quad per tree, each from the library's billboard seen from a
// random side, turned and scaled at random, all with the far trees' colour.
#include "stagebuilder/ForestTreeGroup.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "platform/speedtree/SpeedTreeRT.h"
#include <algorithm>
#include <cmath>

// Turns a list of positions into one triangle shape with four vertices and two triangles per tree.
// For each tree it points the library's camera in a random direction, fetches the billboard, then
// scales, turns and moves its corners into shared arrays that the shape data takes over. The bound
// is computed only while the stored radius is negative, so a later build on the same group reuses
// the earlier one.
NiTriShape *ForestTreeGroup::fnBuild(CSpeedTreeRT *_poTree, const std::vector<NiPoint3> &_rvecPositions,
                                     const NiColorA &_rkColor)
{
    ZV_ASSERT(_rvecPositions.size() <= ms_uiMaxTrees, "too many trees for one tree group");
    // The limit works out at 16383 trees, so at most 65532 vertices, which fits the 16-bit count
    // and indices.
    const size_t uiTrees = std::min<size_t>(_rvecPositions.size(), ms_uiMaxTrees);
    m_vecPositions.assign(_rvecPositions.begin(), _rvecPositions.begin() + ptrdiff_t(uiTrees));
    const ui16x usVertices = ui16x(4 * uiTrees);
    NiPoint3 *pkVertex = new NiPoint3[usVertices]();
    NiColorA *pkColor = new NiColorA[usVertices]();
    NiPoint2 *pkTexture = new NiPoint2[usVertices]();
    // Zeroed so that a tree skipped in the loop leaves six equal indices, which form triangles
    // without area.
    ui16x *pusIndex = new ui16x[6 * uiTrees]();

    CRandomUnique oRandom;
    if (_poTree)
        _poTree->SetLodLevel(0.0f);
    CSpeedTreeRT::SGeometry sGeometry;
    const f32x a3_fOrigin[3] = {0.0f, 0.0f, 0.0f};
    for (size_t t = 0; t < uiTrees; t++)
    {
        // The order of the random draws is part of the result: direction, turn, then scale. A tree
        // without billboard data uses up only the first, and reordering them would change every
        // shape.
        const f32x a = oRandom.m_fn_fRandRange(0.0f, 6.2831853f);
        const f32x a3_fDirection[3] = {std::cos(a), -std::sin(a), 0.0f};
        // The camera is static in the library, and has to be set before GetGeometry for the
        // billboard to face this direction.
        CSpeedTreeRT::SetCamera(a3_fOrigin, a3_fDirection);
        const f32x *pfCoords = nullptr, *pfTexCoords = nullptr;
        if (_poTree)
        {
            _poTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
            pfCoords = sGeometry.m_pBillboardCoords;
            pfTexCoords = sGeometry.m_asBillboards[0].m_pTexCoords;
        }
        ZV_ASSERT(pfCoords && pfTexCoords, "One or more trees has not been exported for real-time use; the billboard "
                                           "coordinated are null.");
        if (!pfCoords || !pfTexCoords)
            continue;
        const f32x b = oRandom.m_fn_fRandRange(0.0f, 6.2831853f);
        const f32x s = oRandom.m_fn_fRandRange(0.8f, 1.2f);
        const f32x fCos = std::cos(b), fSin = std::sin(b);
        const NiPoint3 &rkAt = m_vecPositions[t];
        for (size_t j = 0; j < 4; j++)
        {
            // Scale and turn act about the tree's own origin before its position is added, so they
            // do not shift where it stands.
            const f32x x = pfCoords[3 * j] * s, y = pfCoords[3 * j + 1] * s, z = pfCoords[3 * j + 2] * s;
            pkVertex[4 * t + j] = NiPoint3(x * fCos - y * fSin, x * fSin + y * fCos, z) + rkAt;
            // The first two pairs drawn in by a texel of a 1024 map so the image's top edge
            // does not pick up its neighbour.
            pkTexture[4 * t + j] = NiPoint2(pfTexCoords[2 * j], pfTexCoords[2 * j + 1] + (j < 2 ? 0.0009765625f : 0.0f));
            pkColor[4 * t + j] = _rkColor;
        }
        // Splits the quad along its first and third corners. Tree 2 starts at vertex 8 and gives
        // 8, 9, 10 and 8, 10, 11.
        const ui16x us = ui16x(4 * t);
        const ui16x a6_us[6] = {us, ui16x(us + 1), ui16x(us + 2), us, ui16x(us + 2), ui16x(us + 3)};
        for (size_t i = 0; i < 6; i++)
            pusIndex[6 * t + i] = a6_us[i];
    }
    if (m_fBoundRadius < 0.0f)
    {
        NiBound kBound;
        kBound.ComputeFromData(usVertices, pkVertex);
        m_kBoundCenter = kBound.GetCenter();
        m_fBoundRadius = kBound.GetRadius();
    }
    NiTriShapeData *pkData =
        new NiTriShapeData(usVertices, pkVertex, nullptr, pkColor, pkTexture, 1, 0, ui16x(2 * uiTrees), pusIndex);
    pkData->SetBound(NiBound(m_kBoundCenter, m_fBoundRadius));
    pkData->SetConsistency(NiGeometryData::STATIC);
    // The group's smart pointer holds the shape; the raw pointer returned adds no reference of its
    // own.
    m_spShape = new NiTriShape(pkData);
    return m_spShape;
}
