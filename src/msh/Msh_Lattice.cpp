// Lattice sizing, axis frames, trilinear mapping and the deformation of rigid LODs.
#include "msh/Msh_Lattice.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Scene.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cmath>
#include <cstring>

namespace
{
// A lattice without a scene passes a null block to the allocation and free helpers. Size and
// m_fn_vRelease both ask here, so m_poScene must not change between them, or memory would go back
// to a different block.
Mem_CBlock *s_fn_poBlock(const Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}

// A zero vector comes back as zero, which avoids a division by zero. A NaN length fails the
// comparison too and also gives zero.
CVector s_fn_oNormalised(f32x _fX, f32x _fY, f32x _fZ)
{
    f32x fLength = std::sqrt(_fX * _fX + _fY * _fY + _fZ * _fZ);
    if (fLength > 0.0f)
        return CVector{_fX / fLength, _fY / fLength, _fZ / fLength};
    return CVector{0.0f, 0.0f, 0.0f};
}

// Cell and fraction along one axis of n points; the border cells extrapolate.
void s_fn_vCell(f32x _fUnits, i32x _iNumPoints, i32x &_riCell, f32x &_rfFraction)
{
    // n points make n - 1 cells. With 5 points, 0.3 gives u = 1.2, so cell 1 and fraction 0.2.
    f32x u = _fUnits * (f32x)(_iNumPoints - 1);
    // Far outside (or NaN) the cell stays at the border; the fraction extrapolates.
    i32x i = u >= 1.0f ? (u < 2.0e9f ? (i32x)u : INT32_MAX) : 0;
    // The last cell starts at point n - 2, so that its upper neighbour exists. With 5 points, 1.0
    // gives u = 4, which is pulled back to cell 3. Two points leave cell 0 as the sole choice.
    if (i < 1 || _iNumPoints - 2 < 1)
        i = 0;
    else if (i > _iNumPoints - 2)
        i = _iNumPoints - 2;
    _riCell = i;
    // Taken from the clamped cell, so it may leave the range 0 to 1. With 5 points, -0.5 gives u =
    // -2, hence cell 0 and fraction -2.
    _rfFraction = u - (f32x)i;
}
} // namespace

Msh_CLattice::Msh_CLattice(Msh_Scene *_poScene)
    : m_iNumDivisionX(0), m_iNumDivisionY(0), m_iNumDivisionZ(0), m_doPoints(nullptr), m_doFramesX(nullptr),
      m_doFramesY(nullptr), m_doFramesZ(nullptr), m_a2_oBox{}, m_poScene(_poScene)
{
}

Msh_CLattice::~Msh_CLattice()
{
    m_fn_vRelease();
}

// Sets the four pointers back to null, so it can run after a partial allocation and again from the
// destructor. The division counts are left as they are.
void Msh_CLattice::m_fn_vRelease()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    for (CVector **pdo : {&m_doPoints, &m_doFramesX, &m_doFramesY, &m_doFramesZ})
    {
        Msh_fn_vFree(poBlock, *pdo);
        *pdo = nullptr;
    }
}

// Works once per lattice: existing points make it fail. It reserves the tables but does not fill
// them, so the caller still has to write the points and the source box, then call
// ComputeAxisFrames.
bool Msh_CLattice::Size(i32x _iNumDivisionX, i32x _iNumDivisionY, i32x _iNumDivisionZ)
{
    ZV_ASSERT(m_doPoints == NULL, "lattice not null");
    ZV_ASSERT(_iNumDivisionX >= 0, "incorrect division");
    ZV_ASSERT(_iNumDivisionY >= 0, "incorrect division");
    ZV_ASSERT(_iNumDivisionZ >= 0, "incorrect division");
    if (m_doPoints || _iNumDivisionX < 0 || _iNumDivisionY < 0 || _iNumDivisionZ < 0)
        return false;
    i64x llPoints = (i64x)_iNumDivisionX * _iNumDivisionY * _iNumDivisionZ;
    // A division of zero passes the checks above, but it makes the product zero and is refused
    // here.
    if (llPoints <= 0 || llPoints > INT32_MAX / (i64x)sizeof(CVector))
        return false;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    // The four tables have the same size because one index addresses a point and its three frames.
    // If one allocation fails, the earlier ones are freed, and the later pointers are still null
    // from the constructor.
    for (CVector **pdo : {&m_doPoints, &m_doFramesX, &m_doFramesY, &m_doFramesZ})
        if (!(*pdo = (CVector *)Msh_fn_pAlloc(poBlock, (size_t)llPoints * sizeof(CVector))))
        {
            m_fn_vRelease();
            return false;
        }
    // Stored after the last allocation has succeeded, so a failed Size leaves the counts at their
    // old values.
    m_iNumDivisionX = _iNumDivisionX;
    m_iNumDivisionY = _iNumDivisionY;
    m_iNumDivisionZ = _iNumDivisionZ;
    return true;
}

CVector *Msh_CLattice::GetPoints()
{
    ZV_ASSERT(m_doPoints != NULL, "lattice null");
    return m_doPoints;
}

CVector *Msh_CLattice::GetPoint(i32x x, i32x y, i32x z)
{
    ZV_ASSERT(m_doPoints != NULL, "lattice null");
    ZV_ASSERT((x >= 0) && (x < m_iNumDivisionX) && (y >= 0) && (y < m_iNumDivisionY) && (z >= 0) && (z < m_iNumDivisionZ),
              "internal lattice error");
    if (!m_doPoints || x < 0 || x >= m_iNumDivisionX || y < 0 || y >= m_iNumDivisionY || z < 0 || z >= m_iNumDivisionZ)
        return nullptr;
    // x runs fastest, then y, then z. In a lattice of 3 by 4 by 5, point (2, 1, 3) has index 2 +
    // (1 + 3 * 4) * 3 = 41.
    return &m_doPoints[m_fn_iIndex(x, y, z)];
}

bool Msh_CLattice::IsUsable() const
{
    if (!m_doPoints || m_iNumDivisionX < 2 || m_iNumDivisionY < 2 || m_iNumDivisionZ < 2)
        return false;
    // These extents become divisors in DeformLod, so zero, infinite and NaN are refused. A
    // negative extent passes: from 10 to 0, position 10 still maps to 0 and position 0 to 1.
    const f32x a3_fExtent[3] = {m_a2_oBox[1].m_fX - m_a2_oBox[0].m_fX, m_a2_oBox[1].m_fY - m_a2_oBox[0].m_fY,
                                m_a2_oBox[1].m_fZ - m_a2_oBox[0].m_fZ};
    for (f32x f : a3_fExtent)
        if (!(f != 0.0f) || !std::isfinite(f))
            return false;
    return true;
}

// Gives each point the direction of the lattice edge along x, y and z. Run it once the points are
// filled and again after they move, because MapPoint bends normals with these stored directions.
void Msh_CLattice::ComputeAxisFrames()
{
    if (!m_doPoints || m_iNumDivisionX < 2 || m_iNumDivisionY < 2 || m_iNumDivisionZ < 2)
        return;
    const i32x a3_iCount[3] = {m_iNumDivisionX, m_iNumDivisionY, m_iNumDivisionZ};
    CVector *a3_doFrames[3] = {m_doFramesX, m_doFramesY, m_doFramesZ};
    for (i32x z = 0; z < m_iNumDivisionZ; ++z)
        for (i32x y = 0; y < m_iNumDivisionY; ++y)
            for (i32x x = 0; x < m_iNumDivisionX; ++x)
            {
                const i32x a3_i[3] = {x, y, z};
                for (i32x k = 0; k < 3; ++k)
                {
                    i32x a3_iFrom[3] = {x, y, z}, a3_iTo[3] = {x, y, z};
                    // The last point on an axis has no next neighbour, so it uses the edge that
                    // arrives at it. With 4 points, point 3 takes the edge from 2 to 3, the same
                    // as point 2. This is why an axis needs two points.
                    if (a3_i[k] == a3_iCount[k] - 1)
                        --a3_iFrom[k];
                    else
                        ++a3_iTo[k];
                    const CVector &roFrom = m_doPoints[m_fn_iIndex(a3_iFrom[0], a3_iFrom[1], a3_iFrom[2])];
                    const CVector &roTo = m_doPoints[m_fn_iIndex(a3_iTo[0], a3_iTo[1], a3_iTo[2])];
                    a3_doFrames[k][m_fn_iIndex(x, y, z)] =
                        s_fn_oNormalised(roTo.m_fX - roFrom.m_fX, roTo.m_fY - roFrom.m_fY, roTo.m_fZ - roFrom.m_fZ);
                }
            }
}

void Msh_CLattice::MapPoint(const CVector &_roPoint, CVector &_roResult, CVector *_poNormal) const
{
    // Too small a lattice acts as the identity: the point is copied and the normal stays
    // untouched.
    if (!m_doPoints || m_iNumDivisionX < 2 || m_iNumDivisionY < 2 || m_iNumDivisionZ < 2)
    {
        _roResult = _roPoint;
        return;
    }
    i32x i, j, k;
    f32x fx, fy, fz;
    s_fn_vCell(_roPoint.m_fX, m_iNumDivisionX, i, fx);
    s_fn_vCell(_roPoint.m_fY, m_iNumDivisionY, j, fy);
    s_fn_vCell(_roPoint.m_fZ, m_iNumDivisionZ, k, fz);
    CVector a4_oSum[4] = {}; // point, x, y and z frames
    const CVector *a4_doSource[4] = {m_doPoints, m_doFramesX, m_doFramesY, m_doFramesZ};
    // Without a normal the frame tables are not read, so positions can be mapped before
    // ComputeAxisFrames has run.
    i32x iTables = _poNormal ? 4 : 1;
    for (i32x c = 0; c < 8; ++c)
    {
        // The three bits of c pick a corner of the cell: c = 5 is dx 1, dy 0, dz 1.
        i32x dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        // The eight weights sum to 1, also when a fraction lies outside 0 to 1 and some turn
        // negative, which is how points beyond the box are extrapolated. With fractions 0.25, 0.5
        // and 0, corner c = 1 weighs 0.25 * 0.5 * 1 = 0.125.
        f32x w = (dx ? fx : 1.0f - fx) * (dy ? fy : 1.0f - fy) * (dz ? fz : 1.0f - fz);
        i32x iIndex = m_fn_iIndex(i + dx, j + dy, k + dz);
        for (i32x t = 0; t < iTables; ++t)
        {
            a4_oSum[t].m_fX += w * a4_doSource[t][iIndex].m_fX;
            a4_oSum[t].m_fY += w * a4_doSource[t][iIndex].m_fY;
            a4_oSum[t].m_fZ += w * a4_doSource[t][iIndex].m_fZ;
        }
    }
    // The input point is no longer needed here, so the caller may pass the same vector as point
    // and result.
    _roResult = a4_oSum[0];
    if (_poNormal)
    {
        // The normal's components weigh the blended x, y and z directions: (0, 0, 1) becomes the
        // blended z direction, scaled to length 1. Directions that cancel out give a zero normal.
        const CVector n = *_poNormal;
        *_poNormal = s_fn_oNormalised(n.m_fX * a4_oSum[1].m_fX + n.m_fY * a4_oSum[2].m_fX + n.m_fZ * a4_oSum[3].m_fX,
                                      n.m_fX * a4_oSum[1].m_fY + n.m_fY * a4_oSum[2].m_fY + n.m_fZ * a4_oSum[3].m_fY,
                                      n.m_fX * a4_oSum[1].m_fZ + n.m_fY * a4_oSum[2].m_fZ + n.m_fZ * a4_oSum[3].m_fZ);
    }
}

// Rewrites the wedges in place, so a second call would bend the already bent model. It also
// answers false when the lattice is not usable, and then nothing has been changed.
bool Msh_CLattice::DeformLod(Msh_CAnimationLod *_poAnimationLod, const CMatrix &_roTransform) const
{
    ZV_ASSERT(_poAnimationLod->GetNumFrames() == 1, "not a rigid body");
    if (_poAnimationLod->GetNumFrames() != 1 || !IsUsable())
        return false;
    const CVector &roMin = m_a2_oBox[0], &roMax = m_a2_oBox[1];
    for (i32x m = 0; m < _poAnimationLod->GetNumModules(); ++m)
    {
        Msh_CModule *poModule = _poAnimationLod->GetModule(m);
        // Compressed modules and those without wedges are passed over, and the LOD still counts as
        // deformed.
        if (poModule->m_bCompression || !poModule->m_doWedges)
            continue;
        for (i32x f = 0; f < poModule->GetNumMesh() && f < poModule->GetNumFrames(); ++f)
        {
            Msh_CFrame *poFrame = poModule->GetFrame(f);
            for (i32x e = 0; poFrame && e < poFrame->GetNumElements(); ++e)
            {
                ui8x *pWedges = const_cast<ui8x *>(poFrame->GetWedges(e));
                ui32x uiFormat = poModule->GetWedgeFormat(e);
                // The stride comes from the element's own format, so it is worked out per element.
                // The position takes the first 12 bytes of a wedge, and a normal, if present, the
                // next 12.
                i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
                bool bNormals = (uiFormat & MSH_WEDGE_NORMAL) != 0;
                for (i32x w = 0; pWedges && w < poFrame->GetNumWedges(e); ++w)
                {
                    ui8x *p = pWedges + (size_t)w * iSize;
                    CVertex oPosition, oMoved;
                    memcpy(&oPosition, p, 12);
                    CVector oNormal{}, oTurned{};
                    if (bNormals)
                    {
                        memcpy(&oNormal, p + 12, 12);
                        CVector::MultiplyMatrix(oTurned, _roTransform, oNormal);
                    }
                    CVertex::MultiplyMatrix(oMoved, _roTransform, oPosition);
                    // The transform comes first, so the box is in the space after the transform.
                    // With a box from -2 to 6, a moved x of 0 becomes 2 / 8 = 0.25.
                    CVector oUnits{(oMoved.m_fX - roMin.m_fX) / (roMax.m_fX - roMin.m_fX),
                                   (oMoved.m_fY - roMin.m_fY) / (roMax.m_fY - roMin.m_fY),
                                   (oMoved.m_fZ - roMin.m_fZ) / (roMax.m_fZ - roMin.m_fZ)};
                    CVector oMapped;
                    MapPoint(oUnits, oMapped, bNormals ? &oTurned : nullptr);
                    // The stored position is now in the space of the control points, with the
                    // transform already worked in. Bytes after the position and normal keep their
                    // values.
                    memcpy(p, &oMapped, 12);
                    if (bNormals)
                        memcpy(p + 12, &oTurned, 12);
                }
            }
        }
    }
    return true;
}

void Msh_CLattice::DeformAnimation(Msh_CAnimation *_poAnimation) const
{
    // The answer of DeformLod is not looked at, so a LOD with several frames is passed over while
    // the others are bent. The animation's transform is read but not reset, though it is now part
    // of the bent positions.
    for (i32x i = 0; i < _poAnimation->GetNumLods(); ++i)
        DeformLod(_poAnimation->GetLod(i), _poAnimation->GetTransform());
}
