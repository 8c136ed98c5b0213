// Terrain heights: the gradient noise, alignment to the roads, the noise relief, mountains,
// main-road points, and every height and normal query of the grid.
#include "stagebuilder/Landscape.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "engine/collision/NiPick.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace
{
// Lattice size of the noise. It has to stay a power of two, since coordinates are wrapped with &
// (s_iB - 1).
const i32x s_iB = 256;
// Added to coordinates so that truncation acts as floor down to -4096: -0.25 becomes 4095.75,
// which is cell 4095 and fraction 0.75. As a multiple of s_iB it leaves the wrapped cell
// unchanged.
const i32x s_iN = 4096;
// Beyond this a lattice coordinate no longer fits an integer exactly.
const f32x s_fNoiseLimit = 1.0e9f;

// The second half repeats the first, so a sum such as i + by0, at most 255 + 255 = 510, is a valid
// index without wrapping.
i32x s_a_iPermutation[s_iB + s_iB + 2];
f32x s_a_fGradient1[s_iB + s_iB + 2];
f32x s_a2_fGradient2[s_iB + s_iB + 2][2];
f32x s_a3_fGradient3[s_iB + s_iB + 2][3];

// One of 512 even steps from -1 to 255 / 256: a raw value of 640 leaves 128, then -128, then -0.5.
f32x s_fn_fDraw(CRandomUnique &_roGenerator)
{
    return f32x(i32x(_roGenerator.m_fn_uiRandRaw() % 512) - 256) / 256.0f;
}

template <int N> void s_fn_vNormalize(f32x (&_a_fVector)[N])
{
    f32x fSum = 0.0f;
    for (f32x f : _a_fVector)
        fSum += f * f;
    f32x fLength = std::sqrt(fSum);
    if (fLength <= 0.0f)
        return;
    for (f32x &f : _a_fVector)
        f /= fLength;
}

// Vertex range [floor(c - r), min(ceil(c + r), tiles)] with the lower end 0 when below 1;
// empty (first > last) when the span misses the grid. No non-finite value reaches an integer.
bool s_fn_bRange(f32x _fCentre, f32x _fRadius, i32x _iTiles, i32x &_riFirst, i32x &_riLast)
{
    // Centre 10.3 and radius 2 on 12 tiles give floor(8.3) = 8 and ceil(12.3) = 13, cut to 12. The
    // upper end may equal the tile count because a row has one more vertex than tiles.
    f32x fLow = std::floor(_fCentre - _fRadius), fHigh = std::ceil(_fCentre + _fRadius);
    if (!std::isfinite(fLow) || !std::isfinite(fHigh))
        return false;
    fHigh = std::min(fHigh, f32x(_iTiles));
    if (fHigh < 0.0f || fLow > f32x(_iTiles))
        return false;
    _riFirst = fLow < 1.0f ? 0 : i32x(fLow);
    _riLast = i32x(fHigh);
    return _riFirst <= _riLast;
}

f32x s_fn_fSafeLength(const NiPoint3 &_rk)
{
    return std::sqrt(_rk.x * _rk.x + _rk.y * _rk.y + _rk.z * _rk.z);
}

// The negated test also catches a length that is not a number. Such vectors, and those up to 1e-6
// long, become zero and so add nothing to the sums in the normal code.
NiPoint3 s_fn_kUnitOrZero(const NiPoint3 &_rk)
{
    f32x fLength = s_fn_fSafeLength(_rk);
    if (!(fLength > 1e-6f))
        return NiPoint3(0.0f, 0.0f, 0.0f);
    return NiPoint3(_rk.x / fLength, _rk.y / fLength, _rk.z / fLength);
}

NiPoint3 s_fn_kCross(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    return NiPoint3(_rkA.y * _rkB.z - _rkA.z * _rkB.y, _rkA.z * _rkB.x - _rkA.x * _rkB.z, _rkA.x * _rkB.y - _rkA.y * _rkB.x);
}
}

// ---- Noise ----

void fn_vInitNoise(CRandomUnique &_roGenerator)
{
    // Has to run before fn_NoiseAt, which returns 0 while the gradients are still zero. All draws
    // share one generator: removing the one- or three-dimensional ones would change the
    // two-dimensional gradients and the permutation too.
    for (i32x i = 0; i < s_iB; ++i)
    {
        s_a_iPermutation[i] = i;
        s_a_fGradient1[i] = s_fn_fDraw(_roGenerator);
        for (f32x &f : s_a2_fGradient2[i])
            f = s_fn_fDraw(_roGenerator);
        s_fn_vNormalize(s_a2_fGradient2[i]);
        for (f32x &f : s_a3_fGradient3[i])
            f = s_fn_fDraw(_roGenerator);
        s_fn_vNormalize(s_a3_fGradient3[i]);
    }
    // Swapping only reorders the values, so each of 0 to 255 stays present exactly once.
    for (i32x k = s_iB - 1; k > 0; --k)
        std::swap(s_a_iPermutation[k], s_a_iPermutation[_roGenerator.m_fn_uiRandRaw() % s_iB]);
    for (i32x i = 0; i < s_iB + 2; ++i)
    {
        s_a_iPermutation[s_iB + i] = s_a_iPermutation[i];
        s_a_fGradient1[s_iB + i] = s_a_fGradient1[i];
        for (i32x j = 0; j < 2; ++j)
            s_a2_fGradient2[s_iB + i][j] = s_a2_fGradient2[i][j];
        for (i32x j = 0; j < 3; ++j)
            s_a3_fGradient3[s_iB + i][j] = s_a3_fGradient3[i][j];
    }
}

// Gradient noise: the four lattice corners around the point each pick a gradient through the
// permutation, which is multiplied with the offset from that corner, and the four results are
// blended. The value is 0 on lattice points and the pattern repeats every 256 units. Coordinates
// that are huge or not a number give 0.
f32x fn_NoiseAt(f32x _fX, f32x _fY)
{
    f32x fTX = _fX + f32x(s_iN), fTY = _fY + f32x(s_iN);
    if (!(std::fabs(fTX) < s_fNoiseLimit) || !(std::fabs(fTY) < s_fNoiseLimit))
        return 0.0f;
    i32x iTX = i32x(fTX), iTY = i32x(fTY);
    i32x bx0 = iTX & (s_iB - 1), bx1 = (bx0 + 1) & (s_iB - 1);
    i32x by0 = iTY & (s_iB - 1), by1 = (by0 + 1) & (s_iB - 1);
    f32x rx0 = fTX - f32x(iTX), rx1 = rx0 - 1.0f;
    f32x ry0 = fTY - f32x(iTY), ry1 = ry0 - 1.0f;
    i32x i = s_a_iPermutation[bx0], j = s_a_iPermutation[bx1];
    i32x b00 = s_a_iPermutation[i + by0], b10 = s_a_iPermutation[j + by0];
    i32x b01 = s_a_iPermutation[i + by1], b11 = s_a_iPermutation[j + by1];
    // Smooth blend weights: 0.25 gives 0.0625 * 2.5 = 0.15625. Their slope is 0 at both ends, so
    // neighbouring cells meet without a crease.
    f32x sx = rx0 * rx0 * (3.0f - 2.0f * rx0), sy = ry0 * ry0 * (3.0f - 2.0f * ry0);
    auto fn_fDot = [](const f32x *q, f32x rx, f32x ry) { return rx * q[0] + ry * q[1]; };
    f32x u = fn_fDot(s_a2_fGradient2[b00], rx0, ry0), v = fn_fDot(s_a2_fGradient2[b10], rx1, ry0);
    f32x a = u + sx * (v - u);
    u = fn_fDot(s_a2_fGradient2[b01], rx0, ry1);
    v = fn_fDot(s_a2_fGradient2[b11], rx1, ry1);
    f32x b = u + sx * (v - u);
    return a + sy * (b - a);
}

// Gives out the live table, not a copy: a later fn_vInitNoise changes what the caller sees.
const i32x *fn_piNoisePermutation()
{
    return s_a_iPermutation;
}

const f32x (*fn_paNoiseGradient2())[2]
{
    return s_a2_fGradient2;
}

// ---- Grid access ----

f32x Landscape::fnGetHeight(i32x _iX, i32x _iY) const
{
    ZV_ASSERT(_iX >= 0 && _iX < m_iNumVertsX, "x_>=0 && x_<m_iNumVertsX");
    ZV_ASSERT(_iY >= 0 && _iY < m_iNumVertsY, "y_>=0 && y_<m_iNumVertsY");
    // Heights lie x by x: with 129 vertices in y, (2, 3) is entry 2 * 129 + 3 = 261. An index
    // outside the grid, or no heights, yields -FLT_MAX, which callers must keep out of their sums.
    if (!m_pfHeights || _iX < 0 || _iY < 0 || _iX >= m_iNumVertsX || _iY >= m_iNumVertsY)
        return -FLT_MAX;
    return m_pfHeights[size_t(_iX) * size_t(m_iNumVertsY) + size_t(_iY)];
}

void Landscape::fnSetHeight(i32x _iX, i32x _iY, f32x _fHeight)
{
    ZV_ASSERT(_iX >= 0 && _iX <= m_iNumVertsX, "x_>=0 && x_<=m_iNumVertsX");
    ZV_ASSERT(_iY >= 0 && _iY <= m_iNumVertsY, "y_>=0 && y_<=m_iNumVertsY");
    if (!m_pfHeights || _iX < 0 || _iY < 0 || _iX >= m_iNumVertsX || _iY >= m_iNumVertsY)
        return;
    m_pfHeights[size_t(_iX) * size_t(m_iNumVertsY) + size_t(_iY)] = _fHeight;
}

NiPoint2 Landscape::fnWorldToLocal(f32x _fX, f32x _fY) const
{
    // World units to tile units: on a terrain from 0 to 1000 with 10 tiles, 250 becomes 2.5. A
    // point outside trips the assert and is pulled to the nearest border, so callers cannot tell
    // it from a border point.
    f32x fLX = (_fX - m_fMinX) / (m_fMaxX - m_fMinX) * f32x(m_iNumTileX);
    f32x fLY = (_fY - m_fMinY) / (m_fMaxY - m_fMinY) * f32x(m_iNumTileY);
    // A point that is not a number, or a grid of no extent, has no place: it maps to the origin.
    if (!std::isfinite(fLX))
        fLX = 0.0f;
    if (!std::isfinite(fLY))
        fLY = 0.0f;
    ZV_ASSERT(fLX >= 0 && fLX <= m_iNumTileX && fLY >= 0 && fLY <= m_iNumTileY,
              "localCoords_.x >= 0 && localCoords_.x <= m_iNumTileX && localCoords_.y >= 0 && localCoords_.y <= m_iNumTileY");
    return NiPoint2(std::clamp(fLX, 0.0f, f32x(m_iNumTileX)), std::clamp(fLY, 0.0f, f32x(m_iNumTileY)));
}

NiPoint3 Landscape::fnGetVertexPosition(i32x _iX, i32x _iY) const
{
    ZV_ASSERT(_iX >= 0 && _iX <= m_iNumTileX && _iY >= 0 && _iY <= m_iNumTileY,
              "localCoords_.x >= 0 && localCoords_.x <= m_iNumTileX && localCoords_.y >= 0 && localCoords_.y <= m_iNumTileY");
    i32x iX = std::clamp(_iX, 0, m_iNumTileX), iY = std::clamp(_iY, 0, m_iNumTileY);
    return NiPoint3(m_fMinX + f32x(iX) / f32x(m_iNumTileX) * (m_fMaxX - m_fMinX),
                    m_fMinY + f32x(iY) / f32x(m_iNumTileY) * (m_fMaxY - m_fMinY), fnGetHeight(iX, iY));
}

// Answers only for a point exactly on a vertex: with tiles of 10 starting at 0, x = 20 matches
// index 2, while 25 gives 2.5 and so FLT_MAX. Unlike fnWorldToLocal it does not clamp, so points
// outside get FLT_MAX as well.
f32x Landscape::fnGetVertexHeightAt(f32x _fX, f32x _fY) const
{
    f32x fLX = (_fX - m_fMinX) / (m_fMaxX - m_fMinX) * f32x(m_iNumTileX);
    f32x fLY = (_fY - m_fMinY) / (m_fMaxY - m_fMinY) * f32x(m_iNumTileY);
    if (!(fLX >= 0.0f && fLX <= f32x(m_iNumTileX) && fLY >= 0.0f && fLY <= f32x(m_iNumTileY)))
        return FLT_MAX;
    if (fLX != std::floor(fLX) || fLY != std::floor(fLY))
        return FLT_MAX;
    return fnGetHeight(i32x(fLX), i32x(fLY));
}

// Takes tile units and follows the flat triangles of the drawn mesh, whose quads are split from (b
// + 1, c) to (b, c + 1). Changing the split here or in fnCreateGeometry alone would put the result
// off the visible surface.
f32x Landscape::fnGetHeightInterpolated(f32x _fLX, f32x _fLY) const
{
    if (!(std::fabs(_fLX) < s_fNoiseLimit) || !(std::fabs(_fLY) < s_fNoiseLimit))
        return FLT_MAX;
    i32x b = i32x(_fLX), c = i32x(_fLY);
    f32x fx = _fLX - f32x(b), fy = _fLY - f32x(c);
    // A corner of weight 0 may lie beyond the grid: its -FLT_MAX is not read.
    auto fn_fTerm = [this](f32x _fWeight, i32x _iX, i32x _iY, f32x _fBase) {
        return _fWeight == 0.0f ? 0.0f : (fnGetHeight(_iX, _iY) - _fBase) * _fWeight;
    };
    // Beyond the diagonal the far corner is the base. With fx = 0.75, fy = 0.5, d = 10, and 14 at
    // (b, c + 1) and 12 at (b + 1, c): 10 + 0.25 * 4 + 0.5 * 2 = 12.
    if (fx + fy > 1.0f)
    {
        f32x d = fnGetHeight(b + 1, c + 1);
        return d + fn_fTerm(1.0f - fx, b, c + 1, d) + fn_fTerm(1.0f - fy, b + 1, c, d);
    }
    f32x d = fnGetHeight(b, c);
    return d + fn_fTerm(fx, b + 1, c, d) + fn_fTerm(fy, b, c + 1, d);
}

// Tries the junction model first and falls back to the height grid, so the junction wins where
// both exist. The z of the point is ignored. FLT_MAX from a removed quad means no ground, and
// *_pkNormal is then not written.
f32x Landscape::fnGetHeightByPick(const NiPoint3 &_rkPoint, NiPoint3 *_pkNormal) const
{
    static const NiPoint3 s_kDown(0.0f, 0.0f, -1.0f);
    if (m_spJunctionNode)
    {
        NiPick kPick;
        kPick.m_eHitMode = NiPick::NEAREST_HIT;
        kPick.m_eOrder = NiPick::SORTED;
        kPick.m_eTestLevel = NiPick::TRIANGLES;
        kPick.m_eSpace = NiPick::WORLD_SPACE;
        kPick.m_bFrontFacesOnly = true;
        kPick.m_bWantNormal = _pkNormal != nullptr;
        kPick.m_spSceneRoot = m_spJunctionNode.GetRaw();
        // The ray starts at m_fMaxZ, so junction faces above that height are not found.
        if (kPick.PickObjects(NiPoint3(_rkPoint.x, _rkPoint.y, m_fMaxZ), s_kDown) && kPick.m_kRecords.GetSize() &&
            kPick.m_kRecords.GetAt(0))
        {
            const NiPick::HitRecord *pkHit = kPick.m_kRecords.GetAt(0);
            if (_pkNormal)
                *_pkNormal = pkHit->m_kNormal;
            return pkHit->m_kPoint.z;
        }
    }
    NiPoint2 kLocal = fnWorldToLocal(_rkPoint.x, _rkPoint.y);
    f32x fX = std::floor(kLocal.x), fY = std::floor(kLocal.y);
    if (fX < 0.0f || fY < 0.0f || fX >= f32x(m_iNumVertsX) || fY >= f32x(m_iNumVertsY))
        return FLT_MAX;
    i32x iX = i32x(fX), iY = i32x(fY);
    if (fnIsQuadRemoved(iX, iY))
        return FLT_MAX;
    // The normal belongs to the quad's lowest-index vertex and is not interpolated, unlike the
    // height.
    if (_pkNormal)
        *_pkNormal = fnGetVertexNormal(iX, iY);
    return fnGetHeightInterpolated(kLocal.x, kLocal.y);
}

// Averages the unit normals of the triangles spanned by neighbouring pairs of the four adjacent
// vertices: four pairs inside, two on a border, one in a corner. Outside the grid the answer is
// straight up.
NiPoint3 Landscape::fnGetVertexNormal(i32x _iX, i32x _iY) const
{
    if (!m_pfHeights || _iX < 0 || _iY < 0 || _iX >= m_iNumVertsX || _iY >= m_iNumVertsY)
        return NiPoint3(0.0f, 0.0f, 1.0f);
    f32x sx = (m_fMaxX - m_fMinX) / f32x(m_iNumTileX), sy = (m_fMaxY - m_fMinY) / f32x(m_iNumTileY);
    // Every index read here is inside the grid: the heights are read directly.
    const size_t uiRow = size_t(m_iNumVertsY);
    f32x h0 = m_pfHeights[size_t(_iX) * uiRow + size_t(_iY)];
    // Clockwise seen from above. Crossing the next vector with the current one then makes the
    // normals point up; changing either order alone turns them over.
    static const i32x s_a2_iOffset[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    NiPoint3 a_kVector[4];
    bool a_bExists[4];
    for (i32x k = 0; k < 4; ++k)
    {
        i32x iX = _iX + s_a2_iOffset[k][0], iY = _iY + s_a2_iOffset[k][1];
        a_bExists[k] = iX >= 0 && iY >= 0 && iX < m_iNumVertsX && iY < m_iNumVertsY;
        if (a_bExists[k])
            a_kVector[k] = NiPoint3(f32x(s_a2_iOffset[k][0]) * sx, f32x(s_a2_iOffset[k][1]) * sy,
                                    m_pfHeights[size_t(iX) * uiRow + size_t(iY)] - h0);
    }
    NiPoint3 kSum(0.0f, 0.0f, 0.0f);
    i32x iCount = 0;
    for (i32x k = 0; k < 4; ++k)
    {
        i32x l = (k + 1) % 4;
        if (!a_bExists[k] || !a_bExists[l])
            continue;
        kSum = kSum + s_fn_kUnitOrZero(s_fn_kCross(a_kVector[l], a_kVector[k]));
        ++iCount;
    }
    if (iCount == 0)
        return NiPoint3(0.0f, 0.0f, 0.0f);
    return s_fn_kUnitOrZero(NiPoint3(kSum.x / f32x(iCount), kSum.y / f32x(iCount), kSum.z / f32x(iCount)));
}

// Stores three floats a tile, x by x. The former array is freed first, so this can be called again
// once heights change. Without heights or tiles m_pTileNormals ends up null.
void Landscape::fnComputeTileNormals()
{
    delete[] m_pTileNormals;
    m_pTileNormals = nullptr;
    if (!m_pfHeights || m_iNumTileX <= 0 || m_iNumTileY <= 0)
        return;
    m_pTileNormals = new f32x[size_t(m_iNumTileX) * size_t(m_iNumTileY) * 3];
    f32x sx = (m_fMaxX - m_fMinX) / f32x(m_iNumTileX), sy = (m_fMaxY - m_fMinY) / f32x(m_iNumTileY);
    for (i32x i = 0; i < m_iNumTileX; ++i)
        for (i32x j = 0; j < m_iNumTileY; ++j)
        {
            f32x h00 = fnGetHeight(i, j), h10 = fnGetHeight(i + 1, j), h01 = fnGetHeight(i, j + 1),
                 h11 = fnGetHeight(i + 1, j + 1);
            // Cross products of the two triangles' edges, written out. Tiles of 10 x 10 rising by
            // 10 along x give (-100, 0, 100) for both. Each is made a unit before the sum, so both
            // halves count alike.
            NiPoint3 kLower = s_fn_kUnitOrZero(NiPoint3(-sy * (h10 - h00), -sx * (h01 - h00), sx * sy));
            NiPoint3 kUpper = s_fn_kUnitOrZero(NiPoint3(sy * (h01 - h11), sx * (h10 - h11), sx * sy));
            NiPoint3 kTile = s_fn_kUnitOrZero(kLower + kUpper);
            f32x *pf = m_pTileNormals + (size_t(i) * size_t(m_iNumTileY) + size_t(j)) * 3;
            pf[0] = kTile.x;
            pf[1] = kTile.y;
            pf[2] = kTile.z;
        }
}

// ---- Build steps ----

void Landscape::StoreMainRoadPoints(const std::vector<tdPointPair> &_rvecSamples)
{
    // Hands each road point to the vertices around it in two passes over the same ranges: the
    // first counts, the second fills.
    ZV_ASSERT(m_pData, "StoreMainRoadPoints :: Appel trop tôt");
    if (!m_pData)
        return;
    // A circuit's route passes the same samples once a lap: a point already stored adds nothing
    // to a nearest-distance query, so each goes in once, in the order first met.
    std::vector<NiPoint3> vecPoints;
    vecPoints.reserve(_rvecSamples.size() * 2);
    std::unordered_set<ui64x> setSeen;
    setSeen.reserve(_rvecSamples.size() * 2);
    // The key is the exact bits of x and y. z is left out because the records take only x and y.
    auto fn_vAdd = [&](const NiPoint3 &_rkPoint) {
        ui32x uiX = 0, uiY = 0;
        std::memcpy(&uiX, &_rkPoint.x, sizeof(uiX));
        std::memcpy(&uiY, &_rkPoint.y, sizeof(uiY));
        if (setSeen.insert(ui64x(uiX) << 32 | uiY).second)
            vecPoints.push_back(_rkPoint);
    };
    for (const tdPointPair &roSample : _rvecSamples)
    {
        fn_vAdd(roSample.first);
        fn_vAdd(roSample.second);
    }
    f32x fWidth = (m_fMaxX - m_fMinX) / f32x(m_iNumTileX), fDepth = (m_fMaxY - m_fMinY) / f32x(m_iNumTileY);
    // Reach of a point: a tile's diagonal plus 15 units. Tiles of 10 x 10 give 14.1 + 15 = 29.1,
    // or 2.9 tiles once converted. The area is a rectangle of vertices, not a circle.
    f32x fMargin = std::sqrt(fWidth * fWidth + fDepth * fDepth) + 15.0f;
    f32x fRX = fMargin * f32x(m_iNumTileX) / (m_fMaxX - m_fMinX), fRY = fMargin * f32x(m_iNumTileY) / (m_fMaxY - m_fMinY);
    // The ranges first, so that every record's list is allocated once at its final size.
    struct SRange
    {
        i32x x0, x1, y0, y1;
    };
    // Last below first marks an empty range, so a skipped point does nothing in the filling loop.
    std::vector<SRange> vecRanges(vecPoints.size(), SRange{0, -1, 0, -1});
    std::vector<ui32x> vecCounts(size_t(m_iNumVertsX) * size_t(m_iNumVertsY), 0u);
    for (size_t p = 0; p < vecPoints.size(); ++p)
    {
        const NiPoint3 &rkPoint = vecPoints[p];
        if (!std::isfinite(rkPoint.x) || !std::isfinite(rkPoint.y))
            continue;
        NiPoint2 kLocal = fnWorldToLocal(rkPoint.x, rkPoint.y);
        SRange &roRange = vecRanges[p];
        if (!s_fn_bRange(kLocal.x, fRX, m_iNumTileX, roRange.x0, roRange.x1) ||
            !s_fn_bRange(kLocal.y, fRY, m_iNumTileY, roRange.y0, roRange.y1))
        {
            roRange = SRange{0, -1, 0, -1};
            continue;
        }
        for (i32x x = roRange.x0; x <= roRange.x1; ++x)
            for (i32x y = roRange.y0; y <= roRange.y1; ++y)
                ++vecCounts[size_t(x) * size_t(m_iNumVertsY) + size_t(y)];
    }
    // Adds to the present size, since the lists may already hold points.
    for (size_t v = 0; v < vecCounts.size(); ++v)
        if (vecCounts[v])
            m_pData[v].m_vecMainRoadPoints.reserve(m_pData[v].m_vecMainRoadPoints.size() + vecCounts[v]);
    for (size_t p = 0; p < vecPoints.size(); ++p)
    {
        const SRange &roRange = vecRanges[p];
        for (i32x x = roRange.x0; x <= roRange.x1; ++x)
            for (i32x y = roRange.y0; y <= roRange.y1; ++y)
                m_pData[size_t(x) * size_t(m_iNumVertsY) + size_t(y)].m_vecMainRoadPoints.emplace_back(vecPoints[p].x,
                                                                                                         vecPoints[p].y);
    }
}

void Landscape::AlignTerrain(const std::vector<NiPoint3> &_rvecPoints)
{
    RegFire5(TaskProgress, 2, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::AlignTerrain");
    ZV_ASSERT(m_pData, "m_pData");
    if (!m_pData || _rvecPoints.empty())
        return;
    f32x fBase = m_fStageAvgHeight * 0.1f * 2.0f;
    f32x fExtentX = m_fMaxX - m_fMinX, fExtentY = m_fMaxY - m_fMinY;
    f32x fDX = f32x(m_iNumTileX) / fExtentX * 325.0f, fDY = f32x(m_iNumTileY) / fExtentY * 325.0f;
    // Vertices within 25 units of a road point take the height of the nearest one; those up to 325
    // units away collect weighted sums, which the second loop turns into heights once all points
    // are in.
    for (const NiPoint3 &rkPoint : _rvecPoints)
    {
        if (!std::isfinite(rkPoint.x) || !std::isfinite(rkPoint.y) || !std::isfinite(rkPoint.z))
            continue;
        NiPoint2 kLocal = fnWorldToLocal(rkPoint.x, rkPoint.y);
        i32x x0, x1, y0, y1;
        if (!s_fn_bRange(kLocal.x, fDX, m_iNumTileX, x0, x1) || !s_fn_bRange(kLocal.y, fDY, m_iNumTileY, y0, y1))
            continue;
        for (i32x i = x0; i <= x1; ++i)
            for (i32x j = y0; j <= y1; ++j)
            {
                QuadRecord *poQuad = fnGetQuad(i, j);
                f32x ey = (kLocal.y - f32x(j)) * fExtentY / f32x(m_iNumTileY);
                f32x ex = fExtentX * (kLocal.x - f32x(i)) / f32x(m_iNumTileX);
                f32x c = ey * ey + ex * ex;
                f32x d = std::sqrt(c);
                // 625 is 25 squared. The second test keeps later, more distant points from adding
                // to a vertex that already has its road height.
                if (c < 625.0f || poQuad->m_fRoadDistance < 25.0f)
                {
                    if (poQuad->m_fRoadDistance > d)
                    {
                        poQuad->m_fRoadDistance = d;
                        fnSetHeight(i, j, rkPoint.z);
                        // So large that exp(-2 * weight) is 0, which makes Deformation leave the
                        // road height untouched.
                        poQuad->m_fRoadWeight = 1000000.0f;
                    }
                }
                else if (c < 105625.0f)
                {
                    // Falls from 1 at 25 units to 0 at 325; at 125 it is 200 / 101 / 300, about
                    // 0.0066. The + 1 avoids a division by zero at 25.
                    f32x w = (325.0f - d) / (d - 25.0f + 1.0f) * 0.0033333334f;
                    ZV_ASSERT(w >= 0 && w <= 1, "weight>=0 && weight<=1");
                    poQuad->m_fRoadWeight += w;
                    poQuad->m_fWeightedRoadHeight += w * rkPoint.z;
                }
                if (c < poQuad->m_fRoadDistance * poQuad->m_fRoadDistance)
                    poQuad->m_fRoadDistance = d;
            }
    }
    for (i32x i = 0; i < m_iNumVertsX; ++i)
        for (i32x j = 0; j < m_iNumVertsY; ++j)
        {
            const QuadRecord *poQuad = fnGetQuad(i, j);
            if (poQuad->m_fRoadDistance < 25.0f)
                continue;
            f32x fWeight = poQuad->m_fRoadWeight;
            if (fWeight > 0.0f)
            {
                // More weight moves the height towards the weighted mean of the road heights, less
                // towards fBase. With weight 0.5, mean 40 and base 20, e is 0.368 and the height
                // 0.632 * 40 + 0.368 * 20 = 32.6.
                f32x e = std::exp(-2.0f * fWeight);
                fnSetHeight(i, j, (1.0f - e) / fWeight * poQuad->m_fWeightedRoadHeight + e * fBase);
            }
            else
                fnSetHeight(i, j, fBase);
        }
}

void Landscape::Deformation()
{
    RegFire5(TaskProgress, 3, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Deformation");
    ZV_ASSERT(m_pData, "m_pData");
    if (!m_pData)
        return;
    CRandomUnique oGenerator;
    fn_vInitNoise(oGenerator);
    f32x fExtentX = m_fMaxX - m_fMinX, fExtentY = m_fMaxY - m_fMinY;
    for (i32x i = 0; i < m_iNumVertsX; ++i)
        for (i32x j = 0; j < m_iNumVertsY; ++j)
        {
            f32x wx = m_fMinX + fExtentX * f32x(i) / f32x(m_iNumVertsX);
            f32x wy = m_fMinY + fExtentY * f32x(j) / f32x(m_iNumVertsY);
            // The first octave has a lattice of 1000 world units; each further one doubles the
            // frequency and scales the amplitude by m_fNoisePersistance. At 0.5, three octaves
            // count 1, 0.5 and 0.25.
            f32x s = 0.0f, f = 0.001f, a = 1.0f;
            for (i32x k = 0; k < m_iNoiseOctaves; ++k)
            {
                s += fn_NoiseAt(f * wx, f * wy) * a;
                f *= 2.0f;
                a *= m_fNoisePersistance;
            }
            // Uses the weights left by AlignTerrain, which therefore has to come first. Weight 0
            // gives 1, pure noise relief; the road's 1000000 gives 0 and the aligned height stays.
            f32x fBlend = std::exp(-2.0f * fnGetQuad(i, j)->m_fRoadWeight);
            f32x fHeight = fnGetHeight(i, j);
            fnSetHeight(i, j, ((s * m_fNoiseScale * 0.55f + m_fStageAvgHeight) * 0.1f * 2.0f) * fBlend + (1.0f - fBlend) * fHeight);
        }
}

// Shifts the ground so that it meets _rkCentre.z near the centre, fading to nothing at the radius.
// The shift is added to the existing relief, which stays visible; a target below the ground makes
// a hollow.
void Landscape::fnAddMountain(const NiPoint3 &_rkCentre, f32x _fRadius)
{
    if (!(_fRadius > 0.0f) || !std::isfinite(_fRadius) || !m_pfHeights)
        return;
    f32x fExtentX = m_fMaxX - m_fMinX, fExtentY = m_fMaxY - m_fMinY;
    f32x fLX = (_rkCentre.x - m_fMinX) / fExtentX * f32x(m_iNumTileX);
    f32x fLY = (_rkCentre.y - m_fMinY) / fExtentY * f32x(m_iNumTileY);
    if (!std::isfinite(fLX) || !std::isfinite(fLY) || !std::isfinite(_rkCentre.z))
        return;
    // A centre off the grid takes the height of the nearest vertex.
    i32x iCX = i32x(std::clamp(std::trunc(fLX), 0.0f, f32x(m_iNumTileX)));
    i32x iCY = i32x(std::clamp(std::trunc(fLY), 0.0f, f32x(m_iNumTileY)));
    // Taken before the loop, which changes this very vertex.
    f32x fRise = _rkCentre.z - fnGetHeight(iCX, iCY);
    f32x fRX = _fRadius * f32x(m_iNumTileX) / fExtentX, fRY = _fRadius * f32x(m_iNumTileY) / fExtentY;
    i32x x0, x1, y0, y1;
    if (!s_fn_bRange(fLX, fRX, m_iNumTileX, x0, x1) || !s_fn_bRange(fLY, fRY, m_iNumTileY, y0, y1))
        return;
    for (i32x i = x0; i <= x1; ++i)
        for (i32x j = y0; j <= y1; ++j)
        {
            f32x ey = (fLY - f32x(j)) * fExtentY / f32x(m_iNumTileY);
            f32x ex = fExtentX * (fLX - f32x(i)) / f32x(m_iNumTileX);
            // The range is a rectangle, so its corners lie beyond the radius; clamped to 1, they
            // get weight 0.
            f32x t = std::clamp(std::sqrt(ey * ey + ex * ex) / _fRadius, 0.0f, 1.0f);
            // 1 at the centre, 0.5 at half the radius and 0 at the rim, level at both ends so that
            // no edge shows.
            f32x fWeight = (std::cos(t * 3.14159265f) + 1.0f) * 0.5f;
            fnSetHeight(i, j, fnGetHeight(i, j) + fWeight * fRise);
        }
}
