// Small meshes the race client's geometry tests build in code: a triangle-shape quad with
// normals, binormals and tangents, and helpers to compare points.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include <gtest/gtest.h>
#include <string>

namespace IRC_Test
{
// A quad in the xy plane from (0,0) to (_fSize,_fSize): four vertices, two triangles, UVs in
// the corners shifted by _fUVShift, normals +z, binormals +y and tangents +x.
inline NiTriShape *fn_poMakeQuad(f32x _fSize = 1.0f, f32x _fUVShift = 0.0f, bool _bTangents = true)
{
    NiPoint3 *poVertices = new NiPoint3[4]{{0, 0, 0}, {_fSize, 0, 0}, {_fSize, _fSize, 0}, {0, _fSize, 0}};
    NiPoint3 *poNormals = new NiPoint3[_bTangents ? 12 : 4];
    for (i32x i = 0; i < 4; ++i)
    {
        poNormals[i] = NiPoint3(0, 0, 1);
        if (_bTangents)
        {
            poNormals[4 + i] = NiPoint3(0, 1, 0);
            poNormals[8 + i] = NiPoint3(1, 0, 0);
        }
    }
    NiPoint2 *poUVs = new NiPoint2[4]{{0 + _fUVShift, 0}, {1 + _fUVShift, 0}, {1 + _fUVShift, 1}, {0 + _fUVShift, 1}};
    ui16x *pusTriangles = new ui16x[6]{0, 1, 2, 0, 2, 3};
    return new NiTriShape(new NiTriShapeData(4, poVertices, poNormals, nullptr, poUVs, 1, _bTangents ? 0x1000 : 0, 2, pusTriangles));
}

// A folder of the running test's own.
inline std::string fn_oTestDir(const char *_szWhat)
{
    return ::testing::TempDir() + "irc_" + _szWhat + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

inline void fn_vExpectNear(const NiPoint3 &_roA, const NiPoint3 &_roB, f32x _fTolerance = 1e-4f)
{
    EXPECT_NEAR(_roA.x, _roB.x, _fTolerance);
    EXPECT_NEAR(_roA.y, _roB.y, _fTolerance);
    EXPECT_NEAR(_roA.z, _roB.z, _fTolerance);
}
} // namespace IRC_Test
