// Scene fixtures for picking and the box tree: triangle shapes and a strip geometry built in
// code, random meshes, and a double-precision ray-triangle test to compare with.
#pragma once
#include "DoubleVector.h"
#include "engine/collision/NiCollision.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

// Builds triangle meshes in code and gives double-precision answers to compare engine queries
// with. RandomSoup and MakeTerrain fill a MeshArrays; MakeShape and TestStripData copy its vectors
// into new[] arrays for the geometry data, so one mesh can feed several shapes. WorldTriangles
// reads the triangles back through the geometry's own accessors and moves them to world space,
// where RayTriangleD can test a ray against each. Random builders draw from the caller's
// generator, so the order of calls shapes the result.
template <class T>
T *CopyArray(const std::vector<T> &_rkValues)
{
    // An absent attribute is passed on as a null pointer, not as a zero-length array.
    if (_rkValues.empty())
        return nullptr;
    T *p = new T[_rkValues.size()];
    std::copy(_rkValues.begin(), _rkValues.end(), p);
    return p;
}

// An empty vector means the attribute is absent; a filled one needs an entry per vertex, since one
// vertex count is passed for them all.
struct MeshArrays
{
    std::vector<NiPoint3> m_kVertices;
    std::vector<ui16x> m_kIndices;
    std::vector<NiPoint3> m_kNormals;
    std::vector<NiColorA> m_kColors;
    std::vector<NiPoint2> m_kUVs;
};

// The triangle count is a third of the index count, so 6 indices give 2 triangles. Both counts are
// narrowed to ui16x.
inline NiTriShapeData *MakeShapeData(const MeshArrays &_rk)
{
    return new NiTriShapeData(ui16x(_rk.m_kVertices.size()), CopyArray(_rk.m_kVertices), CopyArray(_rk.m_kNormals),
                              CopyArray(_rk.m_kColors), CopyArray(_rk.m_kUVs), _rk.m_kUVs.empty() ? 0 : 1, 0,
                              ui16x(_rk.m_kIndices.size() / 3), CopyArray(_rk.m_kIndices));
}

inline NiTriShape *MakeShape(const MeshArrays &_rk)
{
    return new NiTriShape(MakeShapeData(_rk));
}

// One strip: triangle t is (s[t], s[t+1], s[t+2]), every odd one turned to keep the winding.
class TestStripData : public NiTriBasedGeomData
{
    NiDeclareRTTI;

public:
    // The base is built before m_kStrip, so the strip's size is read before the vector is moved
    // from. A strip of n indices gives n - 2 triangles; below 3 the count is set to 0, since the
    // unsigned subtraction would wrap.
    TestStripData(const MeshArrays &_rk, std::vector<ui16x> _kStrip)
        : NiTriBasedGeomData(ui16x(_rk.m_kVertices.size()), CopyArray(_rk.m_kVertices), CopyArray(_rk.m_kNormals),
                             CopyArray(_rk.m_kColors), CopyArray(_rk.m_kUVs), _rk.m_kUVs.empty() ? 0 : 1, 0,
                             ui16x(_kStrip.size() >= 3 ? _kStrip.size() - 2 : 0)),
          m_kStrip(std::move(_kStrip))
    {
    }
    // Strip 0, 1, 2, 3 gives triangle 0 as (0, 1, 2) and triangle 1 as (1, 3, 2). The argument is
    // not checked and must be below the triangle count.
    void GetTriangleIndices(ui16x _usTriangle, ui16x &_rus0, ui16x &_rus1, ui16x &_rus2) const override
    {
        _rus0 = m_kStrip[_usTriangle];
        _rus1 = m_kStrip[_usTriangle + (_usTriangle & 1 ? 2 : 1)];
        _rus2 = m_kStrip[_usTriangle + (_usTriangle & 1 ? 1 : 2)];
    }
    void GetStripData(ui16x &_rusStrips, const ui16x *&_rpusStripLengths, const ui16x *&_rpusTriList,
                      ui32x &_ruiTriListLength) const override
    {
        // The caller receives a pointer to the length, so it lives in a member, mutable because
        // this method is const; a local would be gone on return.
        m_usLength = ui16x(m_kStrip.size());
        _rusStrips = 1;
        _rpusStripLengths = &m_usLength;
        _rpusTriList = m_kStrip.data();
        _ruiTriListLength = ui32x(m_kStrip.size());
    }

private:
    std::vector<ui16x> m_kStrip;
    mutable ui16x m_usLength = 0;
};

class TestStrips : public NiTriBasedGeom
{
    NiDeclareRTTI;

public:
    explicit TestStrips(TestStripData *_pkData) : NiTriBasedGeom(_pkData) {}
    // The pointers lead into the data's own vertex array, so the corners are in model space.
    void GetTriangle(ui16x _usTriangle, NiPoint3 *&_rpkP0, NiPoint3 *&_rpkP1, NiPoint3 *&_rpkP2) override
    {
        ui16x a, b, c;
        static_cast<NiTriBasedGeomData *>(GetModelData())->GetTriangleIndices(_usTriangle, a, b, c);
        NiPoint3 *pkVertex = GetModelData()->GetVertices();
        _rpkP0 = &pkVertex[a];
        _rpkP1 = &pkVertex[b];
        _rpkP2 = &pkVertex[c];
    }

protected:
    void RenderWith(NiRenderer *) override {}
};

inline constinit const NiRTTI TestStripData::ms_RTTI("TestStripData", &NiTriBasedGeomData::ms_RTTI);
inline constinit const NiRTTI TestStrips::ms_RTTI("TestStrips", &NiTriBasedGeom::ms_RTTI);

// Every triangle of a geometry through its data, in world space.
struct WorldTriangle
{
    D3 m_akCorner[3];
    ui16x m_usTriangle;
    ui16x m_ausVertex[3];
};

// Scales, then rotates, then translates; each rotated coordinate is the dot product of a matrix
// row with the scaled point.
inline D3 ToWorld(const NiTransform &_rkWorld, const NiPoint3 &_rkP)
{
    D3 kRotated;
    const NiMatrix3 &rkR = _rkWorld.m_Rotate;
    NiPoint3 kRow0, kRow1, kRow2;
    rkR.GetRow(0, kRow0);
    rkR.GetRow(1, kRow1);
    rkR.GetRow(2, kRow2);
    D3 kP = ToD(_rkP) * double(_rkWorld.m_fScale);
    kRotated = {Dot(ToD(kRow0), kP), Dot(ToD(kRow1), kP), Dot(ToD(kRow2), kP)};
    return kRotated + ToD(_rkWorld.m_Translate);
}

inline std::vector<WorldTriangle> WorldTriangles(NiTriBasedGeom &_rkGeometry)
{
    std::vector<WorldTriangle> kTriangles;
    NiTriBasedGeomData *pkData = static_cast<NiTriBasedGeomData *>(_rkGeometry.GetModelData());
    const NiPoint3 *pkVertex = pkData->GetVertices();
    // Degenerate strip triangles are kept, so a triangle's position in the result equals its
    // index.
    for (ui16x us = 0; us < pkData->GetActiveTriangleCount(); us++)
    {
        WorldTriangle k;
        k.m_usTriangle = us;
        pkData->GetTriangleIndices(us, k.m_ausVertex[0], k.m_ausVertex[1], k.m_ausVertex[2]);
        for (ui32x ui = 0; ui < 3; ui++)
            k.m_akCorner[ui] = ToWorld(_rkGeometry.GetWorldTransform(), pkVertex[k.m_ausVertex[ui]]);
        kTriangles.push_back(k);
    }
    return kTriangles;
}

inline D3 CrossD(D3 a, D3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Ray O + tD against a triangle in doubles: t, or nothing. A triangle seen from its back
// counts only when back faces do; hits within the margin of an edge are reported as unsure.
struct RayHit
{
    double m_dT;
    bool m_bNearEdge;
    bool m_bFront;
};
// For corners (0, 0, 0), (1, 0, 0), (0, 1, 0) and a ray from (0.25, 0.25, 2) along -z, dDen is -1
// and dT is 2; dU and dV are 0.25 and dW is 0.5, a front hit clear of the edges. Back hits are
// returned too, with m_bFront false, for the caller to filter.
inline std::optional<RayHit> RayTriangleD(D3 _kO, D3 _kD, const D3 _akC[3], double _dMargin = 1e-4)
{
    D3 kE1 = _akC[1] - _akC[0], kE2 = _akC[2] - _akC[0];
    D3 kN = CrossD(kE1, kE2);
    double dDen = Dot(kN, _kD);
    // A ray parallel to the plane or a triangle without area must leave before the division.
    if (std::fabs(dDen) < 1e-12)
        return std::nullopt;
    double dT = Dot(kN, _akC[0] - _kO) / dDen;
    if (dT < 0)
        return std::nullopt;
    D3 kP = _kO + _kD * dT;
    // Barycentric weights through the sub-triangle areas, relative to the whole.
    double dArea = Dot(kN, kN);
    double dU = Dot(CrossD(_akC[2] - kP, _akC[0] - kP), kN) / dArea;
    double dV = Dot(CrossD(_akC[0] - kP, _akC[1] - kP), kN) / dArea;
    double dW = 1 - dU - dV;
    double dMin = std::min({dU, dV, dW});
    if (dMin < -_dMargin)
        return std::nullopt;
    return RayHit{dT, dMin < _dMargin, dDen < 0};
}

inline NiMatrix3 RandomRotation(std::mt19937 &_rkRandom)
{
    std::uniform_real_distribution<f32x> kAngle(-3.1f, 3.1f);
    NiMatrix3 kX, kY, kZ;
    kX.MakeXRotation(kAngle(_rkRandom));
    kY.MakeYRotation(kAngle(_rkRandom));
    kZ.MakeZRotation(kAngle(_rkRandom));
    return kX * kY * kZ;
}

// A soup of n random triangles inside a cube of the given half size, with normals, colours
// and texture coordinates on every vertex.
inline MeshArrays RandomSoup(std::mt19937 &_rkRandom, ui32x _uiTriangles, f32x _fSize, f32x _fTriangleSize)
{
    std::uniform_real_distribution<f32x> kPos(-_fSize, _fSize);
    std::uniform_real_distribution<f32x> kOff(-_fTriangleSize, _fTriangleSize);
    std::uniform_real_distribution<f32x> kUnit(0.0f, 1.0f);
    MeshArrays k;
    for (ui32x ui = 0; ui < _uiTriangles; ui++)
    {
        NiPoint3 kCenter(kPos(_rkRandom), kPos(_rkRandom), kPos(_rkRandom));
        for (ui32x uj = 0; uj < 3; uj++)
        {
            // No vertex is shared between triangles, so 16-bit indices limit a soup to 21845
            // triangles.
            k.m_kIndices.push_back(ui16x(k.m_kVertices.size()));
            k.m_kVertices.push_back(kCenter + NiPoint3(kOff(_rkRandom), kOff(_rkRandom), kOff(_rkRandom)));
            // With z at 1 the vector cannot have zero length; it is unrelated to the triangle's
            // plane.
            NiPoint3 kNormal(kOff(_rkRandom), kOff(_rkRandom), 1.0f);
            kNormal.Unitize();
            k.m_kNormals.push_back(kNormal);
            k.m_kColors.push_back(NiColorA(kUnit(_rkRandom), kUnit(_rkRandom), kUnit(_rkRandom), kUnit(_rkRandom)));
            k.m_kUVs.push_back(NiPoint2(kUnit(_rkRandom), kUnit(_rkRandom)));
        }
    }
    return k;
}

// A height field of (x + 1)(y + 1) vertices and 2xy triangles facing +z, cell size 1, from
// the offset; its strip runs row by row, joined by repeated indices (degenerate triangles).
struct Terrain
{
    MeshArrays m_kMesh;
    std::vector<ui16x> m_kStrip;
};
inline f32x TerrainHeight(f32x _fX, f32x _fY)
{
    return std::sin(_fX * 0.7f) * 1.5f + std::cos(_fY * 0.45f) * 2.0f;
}
inline Terrain MakeTerrain(ui32x _uiCellsX, ui32x _uiCellsY, NiPoint3 _kOffset = NiPoint3::ZERO)
{
    Terrain k;
    ui32x uiRow = _uiCellsX + 1;
    for (ui32x y = 0; y <= _uiCellsY; y++)
    {
        for (ui32x x = 0; x <= _uiCellsX; x++)
        {
            NiPoint3 kP(f32x(x) + _kOffset.x, f32x(y) + _kOffset.y, 0.0f);
            // The height is taken at the shifted x and y, so terrains with different x and y
            // offsets are pieces of one surface.
            kP.z = TerrainHeight(kP.x, kP.y) + _kOffset.z;
            k.m_kMesh.m_kVertices.push_back(kP);
            NiPoint3 kNormal(-0.3f * f32x(x % 3), 0.2f * f32x(y % 2), 1.0f);
            kNormal.Unitize();
            k.m_kMesh.m_kNormals.push_back(kNormal);
            k.m_kMesh.m_kColors.push_back(
                NiColorA(f32x(x) / f32x(_uiCellsX), f32x(y) / f32x(_uiCellsY), 0.5f, 1.0f - 0.5f * f32x(x % 2)));
            k.m_kMesh.m_kUVs.push_back(NiPoint2(f32x(x), f32x(y)));
        }
    }
    for (ui32x y = 0; y < _uiCellsY; y++)
    {
        for (ui32x x = 0; x < _uiCellsX; x++)
        {
            // a and b lie on row y, c and d on the next; both triangles run counterclockwise seen
            // from +z.
            ui16x a = ui16x(y * uiRow + x), b = ui16x(a + 1), c = ui16x(a + uiRow), d = ui16x(c + 1);
            k.m_kMesh.m_kIndices.insert(k.m_kMesh.m_kIndices.end(), {a, b, d, a, d, c});
        }
    }
    for (ui32x y = 0; y < _uiCellsY; y++)
    {
        ui16x usFirst = ui16x((y + 1) * uiRow);
        if (y > 0)
        {
            // With 1 by 2 cells the strip is 2, 0, 3, 1, then the join 1, 4, then 4, 2, 5, 3. The
            // join yields four triangles with a repeated index, and the second row's first real
            // triangle (4, 2, 5) sits at even position 6.
            k.m_kStrip.push_back(k.m_kStrip.back());
            k.m_kStrip.push_back(usFirst);
            // Every row starts on an even triangle, so that its winding stays.
            if (k.m_kStrip.size() % 2)
                k.m_kStrip.push_back(usFirst);
        }
        for (ui32x x = 0; x <= _uiCellsX; x++)
        {
            k.m_kStrip.push_back(ui16x((y + 1) * uiRow + x));
            k.m_kStrip.push_back(ui16x(y * uiRow + x));
        }
    }
    return k;
}
