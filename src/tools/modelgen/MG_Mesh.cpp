// modelgen's mesh builder: the primitives, their tangent frames from the texture coordinates, and
// the engine shapes and skins made from them.
#include "tools/modelgen/MG_Mesh.h"
#include "engine/main/NiSkinInstance.h"
#include <algorithm>
#include <cmath>

namespace
{
// Collects simple solids into one triangle mesh and turns the result into engine geometry. The
// primitives append to four parallel arrays (position, normal, texture coordinate, bone weights)
// and to one index list, so several can share a mesh. Weight functions map the fraction along a
// tube or ellipsoid to bones. m_fn_vShift, where needed, follows the primitives it should move and
// precedes the build. The build methods are const and copy the arrays into newly allocated engine
// data, adding tangents and a skin on request. Indices are 16 bits wide, which limits the size of
// a mesh.
const f32x s_fPi = 3.14159265358979f;
}

// ---------------------------------------------------------------- helpers

NiPoint2 MG_fn_oAtlasUV(MG_EAtlas _eAtlas, f32x _fU, f32x _fV)
{
    // The atlas value indexes the table directly, so MG_ATLAS_COUNT must not reach this function;
    // m_fn_vDisc filters it out. For a rectangle at x = 300 that is 64 wide, _fU from 0 to 1 runs
    // from texel 300.5 to 363.5, which is then divided by the atlas size of 512.
    const MG_SRect &roRect = MG_g_a_oAtlas[_eAtlas];
    // Half a texel in from the edges, so that filtering never reads a neighbouring rectangle.
    const f32x fU = f32x(roRect.m_iX) + 0.5f + (f32x(roRect.m_iW) - 1.0f) * _fU;
    const f32x fV = f32x(roRect.m_iY) + 0.5f + (f32x(roRect.m_iH) - 1.0f) * _fV;
    return NiPoint2(fU / 512.0f, fV / 512.0f);
}

// Right-handed, so x cross y gives z. Swapping the arguments flips the result, and with it the
// normals and face directions derived from it.
NiPoint3 MG_fn_oCross(const NiPoint3 &_roA, const NiPoint3 &_roB)
{
    return NiPoint3(_roA.y * _roB.z - _roA.z * _roB.y, _roA.z * _roB.x - _roA.x * _roB.z, _roA.x * _roB.y - _roA.y * _roB.x);
}

f32x MG_fn_fLength(const NiPoint3 &_ro)
{
    return std::sqrt(_ro.x * _ro.x + _ro.y * _ro.y + _ro.z * _ro.z);
}

NiPoint3 MG_fn_oUnit(const NiPoint3 &_ro)
{
    const f32x fLength = MG_fn_fLength(_ro);
    // A vector too short to have a direction becomes +z, so callers get a unit vector and no
    // division by zero.
    return fLength > 1e-12f ? _ro * (1.0f / fLength) : NiPoint3(0, 0, 1);
}

// Builds the matrix for a turn about an axis of any length. A positive angle is counter-clockwise
// with the axis pointing at the viewer: a quarter turn about z takes x to y.
NiMatrix3 MG_fn_oRotation(const NiPoint3 &_roAxis, f32x _fAngle)
{
    const NiPoint3 oA = MG_fn_oUnit(_roAxis);
    const f32x c = std::cos(_fAngle), s = std::sin(_fAngle), t = 1.0f - c;
    return NiMatrix3(t * oA.x * oA.x + c, t * oA.x * oA.y - s * oA.z, t * oA.x * oA.z + s * oA.y, //
                     t * oA.x * oA.y + s * oA.z, t * oA.y * oA.y + c, t * oA.y * oA.z - s * oA.x, //
                     t * oA.x * oA.z - s * oA.y, t * oA.y * oA.z + s * oA.x, t * oA.z * oA.z + c);
}

NiMatrix3 MG_fn_oRotateX(f32x _fAngle)
{
    return MG_fn_oRotation(NiPoint3(1, 0, 0), _fAngle);
}

NiMatrix3 MG_fn_oRotateY(f32x _fAngle)
{
    return MG_fn_oRotation(NiPoint3(0, 1, 0), _fAngle);
}

NiMatrix3 MG_fn_oRotateZ(f32x _fAngle)
{
    return MG_fn_oRotation(NiPoint3(0, 0, 1), _fAngle);
}

// For a pure rotation the transpose is also the inverse.
NiMatrix3 MG_fn_oTranspose(const NiMatrix3 &_roM)
{
    NiMatrix3 oT;
    for (ui32x r = 0; r < 3; ++r)
        for (ui32x c = 0; c < 3; ++c)
            oT.SetEntry(r, c, _roM.GetEntry(c, r));
    return oT;
}

// Gives the shortest turn from one direction to the other; the lengths of the arguments don't
// matter. For unit vectors the cross product's length is the sine of the angle and the dot product
// its cosine.
NiMatrix3 MG_fn_oRotationBetween(const NiPoint3 &_roFrom, const NiPoint3 &_roTo)
{
    const NiPoint3 oFrom = MG_fn_oUnit(_roFrom), oTo = MG_fn_oUnit(_roTo);
    const NiPoint3 oAxis = MG_fn_oCross(oFrom, oTo);
    const f32x fSin = MG_fn_fLength(oAxis);
    const f32x fCos = std::clamp(oFrom * oTo, -1.0f, 1.0f);
    // Directions along one line leave no axis to turn about, so the identity is returned.
    if (fSin < 1e-7f)
        return NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return MG_fn_oRotation(oAxis, std::atan2(fSin, fCos));
}

// Finds the middle joint of a two-part limb by the law of cosines, bending it towards _roPole.
// With lengths 0.45 and 0.42 and a target 0.6 away, the cosine at the root is 0.3861 / 0.54 =
// 0.715, which puts the joint about 0.322 along the line and 0.315 to the side.
NiPoint3 MG_fn_oReach(const NiPoint3 &_roRoot, const NiPoint3 &_roTarget, f32x _fUpper, f32x _fLower, const NiPoint3 &_roPole)
{
    const NiPoint3 oToTarget = _roTarget - _roRoot;
    const NiPoint3 oDir = MG_fn_oUnit(oToTarget);
    // Keeps the triangle from collapsing: lengths 0.45 and 0.42 limit the distance to
    // 0.031..0.869. A target beyond that leaves the limb almost straight, pointing at it, and the
    // distance stays above zero for the division below.
    const f32x fDistance = std::clamp(MG_fn_fLength(oToTarget), std::fabs(_fUpper - _fLower) + 0.001f, _fUpper + _fLower - 0.001f);
    // The clamp absorbs rounding, so the square root below gets no negative number.
    const f32x fCos = std::clamp((_fUpper * _fUpper + fDistance * fDistance - _fLower * _fLower) / (2.0f * _fUpper * fDistance), -1.0f, 1.0f);
    const f32x fSin = std::sqrt(1.0f - fCos * fCos);
    // Only the part of the pole at right angles to the line counts, so the pole must not lie along
    // the line from root to target.
    const NiPoint3 oSide = MG_fn_oUnit(_roPole - oDir * (_roPole * oDir));
    return _roRoot + oDir * (_fUpper * fCos) + oSide * (_fUpper * fSin);
}

MG_TWeightsAlong MG_fn_fnBone(i32x _iBone)
{
    return [_iBone](f32x) { return MG_TWeights{{_iBone, 1.0f}}; };
}

// All bone A up to _fFrom, all bone B from _fTo, and linear between, so the two limits must
// differ. From 0.25 to 0.75, a point at 0.375 gets 0.75 of A and 0.25 of B.
MG_TWeightsAlong MG_fn_fnBlend(i32x _iBoneA, i32x _iBoneB, f32x _fFrom, f32x _fTo)
{
    return [=](f32x _fAlong) {
        const f32x fB = std::clamp((_fAlong - _fFrom) / (_fTo - _fFrom), 0.0f, 1.0f);
        // Outside the blend a single entry is returned, since an entry of zero weight would still
        // pull its bone into the skin in m_fn_poBuildSkinned.
        if (fB <= 0.0f)
            return MG_TWeights{{_iBoneA, 1.0f}};
        if (fB >= 1.0f)
            return MG_TWeights{{_iBoneB, 1.0f}};
        return MG_TWeights{{_iBoneA, 1.0f - fB}, {_iBoneB, fB}};
    };
}

// Shares the two end rings half and half with the neighbouring bones and leaves the rest to the
// bone itself. Where one limb ends and its child begins, both rings get the same two bones and
// weights, so they move together. A negative parent or child index means there is no neighbour at
// that end.
MG_TWeightsAlong MG_fn_fnLimb(i32x _iParent, i32x _iBone, i32x _iChild)
{
    return [=](f32x _fAlong) {
        if (_fAlong <= 0.0f && _iParent >= 0)
            return MG_TWeights{{_iParent, 0.5f}, {_iBone, 0.5f}};
        if (_fAlong >= 1.0f && _iChild >= 0)
            return MG_TWeights{{_iBone, 0.5f}, {_iChild, 0.5f}};
        return MG_TWeights{{_iBone, 1.0f}};
    };
}

// ---------------------------------------------------------------- primitives

i32x MG_CMesh::m_fn_iAdd(const NiPoint3 &_roPosition, const NiPoint3 &_roNormal, const NiPoint2 &_roUV, const MG_TWeights &_roWeights)
{
    // The four arrays grow together, because one index addresses the same vertex in each of them.
    m_vecPositions.push_back(_roPosition);
    // Normals are brought to unit length here, so the primitives may pass unscaled ones.
    m_vecNormals.push_back(MG_fn_oUnit(_roNormal));
    m_vecUVs.push_back(_roUV);
    m_vecWeights.push_back(_roWeights);
    return i32x(m_vecPositions.size()) - 1;
}

// Counter-clockwise quads seen from outside: columns run with the texture's u, rows with its v.
void MG_CMesh::m_fn_vGrid(i32x _iFirst, i32x _iColumns, i32x _iRows)
{
    for (i32x r = 0; r + 1 < _iRows; ++r)
        for (i32x c = 0; c + 1 < _iColumns; ++c)
        {
            // Expects the vertices row by row from _iFirst. With three columns the first cell is a
            // = 0, b = 1, d = 3, e = 4 and gives the triangles 0 1 4 and 0 4 3.
            const i32x a = _iFirst + r * _iColumns + c, b = a + 1, d = a + _iColumns, e = d + 1;
            // The cast keeps 16 bits, so vertex indices must stay below 65536.
            for (i32x i : {a, b, e, a, e, d})
                m_vecIndices.push_back(ui16x(i));
        }
}

// Makes an open tube without end caps, its radius changing evenly from A to B. Both _iSides and
// _iRings are divisors and must be at least 1.
void MG_CMesh::m_fn_vTube(const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fRadiusA, f32x _fRadiusB, i32x _iSides, i32x _iRings,
                          MG_EAtlas _eAtlas, const MG_TWeightsAlong &_rfWeights, f32x _fFlatten)
{
    const NiPoint3 oAxis = MG_fn_oUnit(_roB - _roA);
    // The helper direction must not be nearly parallel to the axis, or the cross product below
    // would vanish; z takes over when the axis runs close to x.
    const NiPoint3 oHint = std::fabs(oAxis.x) < 0.9f ? NiPoint3(1, 0, 0) : NiPoint3(0, 0, 1);
    const NiPoint3 oU = MG_fn_oUnit(MG_fn_oCross(oHint, oAxis));
    // U, V and the axis form a right-handed set, so growing angles run counter-clockwise about the
    // axis and m_fn_vGrid's faces point outwards.
    const NiPoint3 oV = MG_fn_oCross(oAxis, oU);
    const i32x iFirst = m_fn_iGetNumVertices();
    for (i32x r = 0; r <= _iRings; ++r)
    {
        const f32x fAlong = f32x(r) / f32x(_iRings);
        const f32x fRadius = _fRadiusA + (_fRadiusB - _fRadiusA) * fAlong;
        const NiPoint3 oCentre = _roA + (_roB - _roA) * fAlong;
        const MG_TWeights oWeights = _rfWeights(fAlong);
        for (i32x k = 0; k <= _iSides; ++k)
        {
            // The remainder puts the last column exactly on the first and closes the seam. That
            // column is still a separate vertex because its u is 1 where the first has 0.
            const f32x fAngle = 2.0f * s_fPi * f32x(k % _iSides) / f32x(_iSides);
            const f32x c = std::cos(fAngle), s = std::sin(fAngle);
            const NiPoint3 oOut = oU * (c * _fFlatten) + oV * s;
            // The position is scaled by _fFlatten along U but the normal is divided by it, as the
            // normal of an ellipse needs; the factor must therefore not be zero. The texture runs
            // from v = 1 at A to v = 0 at B.
            m_fn_iAdd(oCentre + oOut * fRadius, oU * (c / _fFlatten) + oV * s, MG_fn_oAtlasUV(_eAtlas, f32x(k) / f32x(_iSides), 1.0f - fAlong),
                      oWeights);
        }
    }
    m_fn_vGrid(iFirst, _iSides + 1, _iRings + 1);
}

void MG_CMesh::m_fn_vEllipsoid(const NiPoint3 &_roCentre, const NiPoint3 &_roRadii, const NiMatrix3 &_roRotation, i32x _iSides, i32x _iRings,
                               MG_EAtlas _eAtlas, const MG_TWeightsAlong &_rfWeights, f32x _fFrom, f32x _fTo)
{
    const i32x iFirst = m_fn_iGetNumVertices();
    // The limits are heights as fractions of the z radius, turned into latitudes: -1 to 1 is the
    // whole body, 0 to 1 the upper half. _fFrom must be the smaller, or the faces turn inwards; a
    // cut end stays open.
    const f32x fFrom = std::asin(std::clamp(_fFrom, -1.0f, 1.0f)), fTo = std::asin(std::clamp(_fTo, -1.0f, 1.0f));
    for (i32x r = 0; r <= _iRings; ++r)
    {
        const f32x fAlong = f32x(r) / f32x(_iRings);
        const f32x fLatitude = fFrom + (fTo - fFrom) * fAlong;
        const f32x cl = std::cos(fLatitude), sl = std::sin(fLatitude);
        // The weight function sees the fraction of the latitude range, not of the height.
        const MG_TWeights oWeights = _rfWeights(fAlong);
        for (i32x k = 0; k <= _iSides; ++k)
        {
            const f32x fAngle = 2.0f * s_fPi * f32x(k % _iSides) / f32x(_iSides);
            const f32x c = std::cos(fAngle), s = std::sin(fAngle);
            const NiPoint3 oLocal(_roRadii.x * cl * c, _roRadii.y * cl * s, _roRadii.z * sl);
            // Dividing by the radii instead of multiplying keeps the normal at right angles to a
            // stretched surface. None of the radii may be zero.
            const NiPoint3 oNormal(cl * c / _roRadii.x, cl * s / _roRadii.y, sl / _roRadii.z);
            m_fn_iAdd(_roCentre + _roRotation * oLocal, _roRotation * oNormal, MG_fn_oAtlasUV(_eAtlas, f32x(k) / f32x(_iSides), 1.0f - fAlong),
                      oWeights);
        }
    }
    m_fn_vGrid(iFirst, _iSides + 1, _iRings + 1);
}

// Each face gets four vertices of its own, 24 in all, because the corners need a different normal
// per face for sharp edges. The half sizes run along the columns of the rotation.
void MG_CMesh::m_fn_vBox(const NiPoint3 &_roCentre, const NiPoint3 &_roHalf, const NiMatrix3 &_roRotation, MG_EAtlas _eAtlas,
                         const MG_TWeights &_roWeights)
{
    NiPoint3 a3_oAxes[3];
    for (ui32x ui = 0; ui < 3; ++ui)
        _roRotation.GetCol(ui, a3_oAxes[ui]);
    const f32x a3_fHalf[3] = {_roHalf.x, _roHalf.y, _roHalf.z};
    for (i32x iFace = 0; iFace < 6; ++iFace)
    {
        // Faces come in pairs, positive side first, and s and t follow n cyclically: for n = 1
        // they are 2 and 0, and z cross x is y.
        const i32x n = iFace / 2, s = (n + 1) % 3, t = (n + 2) % 3;
        const f32x fSign = iFace % 2 ? -1.0f : 1.0f;
        const NiPoint3 oNormal = a3_oAxes[n] * fSign;
        // s x t = n: flip s on the negative face to keep the quads counter-clockwise outside.
        const NiPoint3 oS = a3_oAxes[s] * (a3_fHalf[s] * fSign), oT = a3_oAxes[t] * a3_fHalf[t];
        const NiPoint3 oCentre = _roCentre + oNormal * a3_fHalf[n];
        const i32x iFirst = m_fn_iGetNumVertices();
        // The vertex order is the one m_fn_vGrid expects for two columns along s and two rows
        // along t; each face shows the whole atlas rectangle.
        m_fn_iAdd(oCentre - oS - oT, oNormal, MG_fn_oAtlasUV(_eAtlas, 0, 1), _roWeights);
        m_fn_iAdd(oCentre + oS - oT, oNormal, MG_fn_oAtlasUV(_eAtlas, 1, 1), _roWeights);
        m_fn_iAdd(oCentre - oS + oT, oNormal, MG_fn_oAtlasUV(_eAtlas, 0, 0), _roWeights);
        m_fn_iAdd(oCentre + oS + oT, oNormal, MG_fn_oAtlasUV(_eAtlas, 1, 0), _roWeights);
        m_fn_vGrid(iFirst, 2, 2);
    }
}

// Lays a box from A to B, its length on the local y axis. For a bar running along y, the local
// axes equal the model's, so _fWidth goes sideways and _fHeight up.
void MG_CMesh::m_fn_vBar(const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fWidth, f32x _fHeight, MG_EAtlas _eAtlas, const MG_TWeights &_roWeights)
{
    const NiPoint3 oAlong = _roB - _roA;
    const NiPoint3 oY = MG_fn_oUnit(oAlong);
    const NiPoint3 oHint = std::fabs(oY.x) < 0.9f ? NiPoint3(1, 0, 0) : NiPoint3(0, 1, 0);
    const NiPoint3 oZ = MG_fn_oUnit(MG_fn_oCross(oHint, oY));
    // Taking Y cross Z in this order makes a true rotation and not a mirror image, which would
    // turn the box inside out.
    const NiPoint3 oX = MG_fn_oCross(oY, oZ);
    m_fn_vBox((_roA + _roB) * 0.5f, NiPoint3(_fWidth / 2, MG_fn_fLength(oAlong) / 2, _fHeight / 2), NiMatrix3(oX, oY, oZ), _eAtlas, _roWeights);
}

// Makes a fan round a centre vertex. _roU and _roV are radius vectors whose cross product gives
// the front side, so they must not be parallel.
void MG_CMesh::m_fn_vDisc(const NiPoint3 &_roCentre, const NiPoint3 &_roU, const NiPoint3 &_roV, i32x _iSides, bool _bTwoSided,
                          MG_EAtlas _eAtlas, const MG_TWeights &_roWeights)
{
    // MG_ATLAS_COUNT stands for a texture of its own: the coordinates are used as they are,
    // without a look-up in the atlas.
    auto fn_oUV = [&](f32x _fU, f32x _fV) { return _eAtlas == MG_ATLAS_COUNT ? NiPoint2(_fU, _fV) : MG_fn_oAtlasUV(_eAtlas, _fU, _fV); };
    // The back repeats the vertices, since it needs the opposite normal, and swaps two indices to
    // reverse the winding.
    for (i32x iSide = 0; iSide < (_bTwoSided ? 2 : 1); ++iSide)
    {
        const NiPoint3 oNormal = MG_fn_oUnit(MG_fn_oCross(_roU, _roV)) * (iSide ? -1.0f : 1.0f);
        const i32x iCentre = m_fn_iAdd(_roCentre, oNormal, fn_oUV(0.5f, 0.5f), _roWeights);
        for (i32x k = 0; k < _iSides; ++k)
        {
            // The half step turns the polygon's flat sides towards the texture's edges. Four sides
            // put the corners at 45 degrees with a reach of 1.414, so they land on (1, 1), (-1, 1)
            // and so on: exactly the texture's square.
            const f32x fAngle = 2.0f * s_fPi * (f32x(k) + 0.5f) / f32x(_iSides);
            const f32x c = std::cos(fAngle), s = std::sin(fAngle);
            // The corners of the polygon reach the texture's edges: the texture holds the round.
            const f32x fReach = 1.0f / std::cos(s_fPi / f32x(_iSides));
            m_fn_iAdd(_roCentre + (_roU * c + _roV * s) * fReach, oNormal,
                      fn_oUV(std::clamp(0.5f + 0.5f * c * fReach, 0.0f, 1.0f), std::clamp(0.5f - 0.5f * s * fReach, 0.0f, 1.0f)), _roWeights);
        }
        for (i32x k = 0; k < _iSides; ++k)
        {
            // The last triangle wraps back to the first rim vertex; no seam column is needed
            // because the texture lies flat across the disc.
            const i32x a = iCentre + 1 + k, b = iCentre + 1 + (k + 1) % _iSides;
            m_vecIndices.push_back(ui16x(iCentre));
            m_vecIndices.push_back(ui16x(iSide ? b : a));
            m_vecIndices.push_back(ui16x(iSide ? a : b));
        }
    }
}

// Subtracts the offset, making that point the new origin. Only the vertices added so far move;
// normals are unaffected.
void MG_CMesh::m_fn_vShift(const NiPoint3 &_roOffset)
{
    for (NiPoint3 &roPosition : m_vecPositions)
        roPosition = roPosition - _roOffset;
}

// ---------------------------------------------------------------- engine data

NiTriShapeData *MG_CMesh::m_fn_poBuildData(bool _bTangents) const
{
    const i32x iNum = m_fn_iGetNumVertices();
    NiPoint3 *poVertices = new NiPoint3[iNum];
    // With tangents the array is three blocks of iNum: normals, then the normal-tangent cross
    // products, then the tangents. The writes below and the flag given to NiTriShapeData depend on
    // this layout.
    NiPoint3 *poNormals = new NiPoint3[_bTangents ? 3 * iNum : iNum];
    NiPoint2 *poUVs = new NiPoint2[iNum];
    std::copy(m_vecPositions.begin(), m_vecPositions.end(), poVertices);
    std::copy(m_vecNormals.begin(), m_vecNormals.end(), poNormals);
    std::copy(m_vecUVs.begin(), m_vecUVs.end(), poUVs);
    if (_bTangents)
    {
        // Tangents follow the texture's u across each triangle, averaged at the vertices.
        std::vector<NiPoint3> vecTangents(size_t(iNum), NiPoint3(0, 0, 0));
        for (size_t i = 0; i + 2 < m_vecIndices.size(); i += 3)
        {
            const i32x a = m_vecIndices[i], b = m_vecIndices[i + 1], c = m_vecIndices[i + 2];
            const NiPoint3 oE1 = m_vecPositions[size_t(b)] - m_vecPositions[size_t(a)];
            const NiPoint3 oE2 = m_vecPositions[size_t(c)] - m_vecPositions[size_t(a)];
            const f32x fU1 = m_vecUVs[size_t(b)].x - m_vecUVs[size_t(a)].x, fV1 = m_vecUVs[size_t(b)].y - m_vecUVs[size_t(a)].y;
            const f32x fU2 = m_vecUVs[size_t(c)].x - m_vecUVs[size_t(a)].x, fV2 = m_vecUVs[size_t(c)].y - m_vecUVs[size_t(a)].y;
            const f32x fDet = fU1 * fV2 - fU2 * fV1;
            // A triangle without area in the texture has no u direction, and skipping it avoids
            // the division by zero.
            if (std::fabs(fDet) < 1e-12f)
                continue;
            // Solves the two edges for the change of position per unit of u. It is left unscaled,
            // so triangles over which the texture is stretched further weigh more in the sum.
            const NiPoint3 oTangent = (oE1 * fV2 - oE2 * fV1) * (1.0f / fDet);
            for (i32x v : {a, b, c})
                vecTangents[size_t(v)] += oTangent;
        }
        for (i32x i = 0; i < iNum; ++i)
        {
            const NiPoint3 &roNormal = m_vecNormals[size_t(i)];
            // Removes the part along the normal, so that the tangent lies in the surface.
            NiPoint3 oTangent = vecTangents[size_t(i)] - roNormal * (roNormal * vecTangents[size_t(i)]);
            // Where nothing was added or the sum cancels out, a direction at right angles to the
            // normal stands in; the helper axis is picked so as not to be parallel to it.
            if (MG_fn_fLength(oTangent) < 1e-6f)
                oTangent = MG_fn_oCross(std::fabs(roNormal.z) < 0.9f ? NiPoint3(0, 0, 1) : NiPoint3(1, 0, 0), roNormal);
            oTangent = MG_fn_oUnit(oTangent);
            poNormals[iNum + i] = MG_fn_oCross(roNormal, oTangent);
            poNormals[2 * iNum + i] = oTangent;
        }
    }
    const ui32x uiIndices = ui32x(m_vecIndices.size());
    ui16x *pusIndices = new ui16x[uiIndices];
    std::copy(m_vecIndices.begin(), m_vecIndices.end(), pusIndices);
    // The arrays are handed over to the shape data and not freed here. Vertex and triangle counts
    // are both cut to 16 bits, so each must stay within 65535.
    return new NiTriShapeData(ui16x(iNum), poVertices, poNormals, nullptr, poUVs, 1, _bTangents ? 0x1000 : 0, ui16x(uiIndices / 3),
                              pusIndices);
}

// The new shape has no owner yet; the caller must attach it or hold it in a smart pointer.
NiTriShape *MG_CMesh::m_fn_poBuildShape(const char *_szName, bool _bTangents) const
{
    NiTriShape *poShape = new NiTriShape(m_fn_poBuildData(_bTangents));
    poShape->SetName(_szName);
    return poShape;
}

// _rvecBones and _rvecBonePositions run in parallel, and the m_iBone of each weight indexes both.
// The positions must be in the same space as the vertices.
NiTriShape *MG_CMesh::m_fn_poBuildSkinned(const char *_szName, NiAVObject *_poRootParent, const std::vector<NiAVObject *> &_rvecBones,
                                          const std::vector<NiPoint3> &_rvecBonePositions) const
{
    NiTriShape *poShape = m_fn_poBuildShape(_szName, true);
    // Only the bones that weigh something join the skin, in the skeleton's order.
    std::vector<std::vector<NiSkinData::BoneVertData>> vecPerBone(_rvecBones.size());
    // Turns the weights round, from a bone list per vertex to the vertex list per bone that the
    // skin data takes.
    for (size_t v = 0; v < m_vecWeights.size(); ++v)
        for (const MG_SWeight &roWeight : m_vecWeights[v])
            vecPerBone[size_t(roWeight.m_iBone)].push_back({ui16x(v), roWeight.m_fWeight});
    std::vector<NiAVObject *> vecUsed;
    std::vector<size_t> vecUsedIndex;
    // With weights on bones 1 and 3 only, vecUsed holds two bones and vecUsedIndex holds 1 and 3,
    // which lead back to the weights and positions.
    for (size_t b = 0; b < _rvecBones.size(); ++b)
        if (!vecPerBone[b].empty())
        {
            vecUsed.push_back(_rvecBones[b]);
            vecUsedIndex.push_back(b);
        }
    NiSkinData::BoneData *poBones = new NiSkinData::BoneData[vecUsed.size()];
    for (size_t i = 0; i < vecUsed.size(); ++i)
    {
        const std::vector<NiSkinData::BoneVertData> &roWeights = vecPerBone[vecUsedIndex[i]];
        // Only a translation is set, so the binding assumes bones that have no rotation in the
        // pose the mesh was modelled in.
        poBones[i].m_kSkinToBone.m_Translate = -_rvecBonePositions[vecUsedIndex[i]];
        poBones[i].m_usVerts = ui16x(roWeights.size());
        poBones[i].m_pkBoneVertData = new NiSkinData::BoneVertData[roWeights.size()];
        std::copy(roWeights.begin(), roWeights.end(), poBones[i].m_pkBoneVertData);
    }
    NiSkinData *poSkinData = new NiSkinData(ui32x(vecUsed.size()), poBones, NiTransform(), poShape->GetModelData()->GetVertices());
    // The bones must be in the same order as poBones, as the two are matched by position.
    poShape->SetSkinInstance(new NiSkinInstance(poSkinData, _poRootParent, vecUsed.data()));
    return poShape;
}
