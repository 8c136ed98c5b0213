// Small bloc scenes built in code for the stream, walk and pre-processing tests.
#pragma once
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiNode.h"
#include <vector>

namespace BlocFixture
{
// A triangle strip shape through the given points (at least three for any triangle).
inline NiTriShape *fn_pkShape(const std::vector<NiPoint3> &_rvecPoints)
{
    // The count is held in 16 bits, so at most 65535 points can be passed.
    ui16x usV = ui16x(_rvecPoints.size());
    // Neither this array nor the index list is freed here; the shape takes both over.
    auto *pkVertex = new NiPoint3[usV];
    for (ui16x us = 0; us < usV; us++)
        pkVertex[us] = _rvecPoints[us];
    // Testing for three points first keeps the subtraction from wrapping: two points give 0
    // triangles, not 65535.
    ui16x usTriangles = usV >= 3 ? ui16x(usV - 2) : 0;
    // Room for at least one zeroed triangle, so the list is a real array even with no triangles.
    auto *pusList = new ui16x[3 * (usTriangles ? usTriangles : 1)]();
    for (ui16x us = 0; us < usTriangles; us++)
    {
        // Each triangle starts one point further on: five points give (0,1,2), (1,2,3) and
        // (2,3,4).
        pusList[3 * us] = us;
        pusList[3 * us + 1] = ui16x(us + 1);
        pusList[3 * us + 2] = ui16x(us + 2);
    }
    return new NiTriShape(usV, pkVertex, nullptr, nullptr, nullptr, 0, 0, usTriangles, pusList);
}

inline NiTriShape *fn_pkQuad(f32x _fSize = 1.0f)
{
    return fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(_fSize, 0, 0), NiPoint3(_fSize, _fSize, 0), NiPoint3(0, _fSize, 0)});
}

inline NiNode *fn_pkNode(const char *_szName)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_szName);
    return pkNode;
}

inline void fn_vSetString(NiAVObject *_pkObject, const char *_szName, const char *_szValue)
{
    // Removing the old entry first makes a repeated call replace the value.
    _pkObject->RemoveExtraData(_szName);
    _pkObject->AddExtraDataByKey(_szName, new NiStringExtraData(_szValue));
}

inline const char *fn_szString(NiAVObject *_pkObject, const char *_szName)
{
    // A missing entry and one of another type both give null. The text belongs to the entry, so
    // don't keep it past a fn_vSetString of the same name.
    auto *pkExtra = NiDynamicCast<NiStringExtraData>(_pkObject->GetExtraData(_szName));
    return pkExtra ? pkExtra->GetValue() : nullptr;
}
} // namespace BlocFixture
