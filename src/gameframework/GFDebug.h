// The debug display's line queue: coloured 3D segments, arrows, triangles, circles and spheres
// that any part of the program requests during a simulation step, kept as the vertices, colours
// and connection bytes of one line set of fixed size, and the grid cell of a debug texture.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <vector>

class GFDebugLineQueue
{
public:
    static constexpr ui32x MAX_VERTICES = 8096;
    static constexpr ui32x MIN_CIRCLE_POINTS = 8;

    enum CirclePlane
    {
        PLANE_XY = 0, // horizontal: x = cos, y = sin
        PLANE_XZ = 1, // x = cos, z = sin
        PLANE_YZ = 2, // y = sin, z = cos
    };

    GFDebugLineQueue();

    // Each request is queued whole or dropped whole; false when dropped.
    bool AddLine(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour);
    // The outline a-b-c-a.
    bool AddTriangle(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC, const NiColorA &_rkColour);
    // The shaft, then (for a shaft longer than 0.0001) a head of two triangles in perpendicular
    // planes, 8 % of the shaft long and 16 % wide.
    bool AddArrow(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour);
    bool AddCircle(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour, CirclePlane _ePlane);
    // Three circles, in the planes x-y, x-z and y-z through the centre.
    void AddSphere(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour);
    // Every connection byte cleared and the count back to 0: each simulation step starts empty.
    void Clear();

    // Points of a circle: the whole part of |radius| x 1.5, at least 8; 0 for a radius that is
    // not a number or whose circle could never fit the queue.
    static ui32x GetCirclePointCount(f32x _fRadius);

    ui16x GetCount() const { return m_usCount; }
    const std::vector<NiPoint3> &GetPositions() const { return m_kPositions; }
    const std::vector<NiColorA> &GetColours() const { return m_kColours; }
    const std::vector<ui8x> &GetConnections() const { return m_kConnections; }

private:
    void Put(const NiPoint3 &_rkPoint, const NiColorA &_rkColour, bool _bConnected);

    std::vector<NiPoint3> m_kPositions;
    std::vector<NiColorA> m_kColours;
    std::vector<ui8x> m_kConnections;
    ui16x m_usCount;
};

enum : i32x
{
    GFDEBUG_C_iGridSide = 5
};
// The cell of a debug texture (row x 5 + column), -1 outside rows and columns 0-4: a cell index
// past the grid would name another cell or none.
i32x GFDebug_fn_iTextureCell(i32x _iRow, i32x _iColumn);
