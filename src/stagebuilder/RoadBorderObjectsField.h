// The border objects field: cells of a hexagonal lattice laid in rows beside a road or around
// an intersection, each kept at random with a density that falls off away from the road and
// varies with Perlin noise, jittered and turned at random. The builders walk it one object at
// a time.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <memory>
#include <vector>

class CRandom;
class CRoadSpline;
class GFPerlinNoise;
class RoadBorderData;
class RoadBorderObject;

class RoadBorderObjectsField
{
public:
    // A spacing at or below this cannot walk a road; a row or section asking for more cells
    // than these bounds is refused, since no template file means that many.
    static constexpr f32x ms_fMinSpacing = 0.01f;
    static const ui32x ms_uiMaxRows = 4096;
    static const ui32x ms_uiMaxCells = 1u << 16;

    RoadBorderObjectsField();
    ~RoadBorderObjectsField();
    RoadBorderObjectsField(const RoadBorderObjectsField &) = delete;
    RoadBorderObjectsField &operator=(const RoadBorderObjectsField &) = delete;

    bool fnInitOnSplines(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate, f32x _fRoadLength,
                         CRoadSpline *_poDistanceSpline, CRoadSpline *_poPositionSpline, CRoadSpline *_poHeightSpline,
                         i32x _iSide);
    bool fnInitConstantZ(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate, f32x _fLength,
                         CRoadSpline *_poPositionSpline, f32x _fZ, i32x _iSide);
    void fnUpdateRows();
    bool fnSetSection(f32x fOffsetBegin, f32x fOffsetEnd);
    void PreCompute();
    i32x fnPreCompute();
    bool GetNextCoord(NiPoint3 *_pkPosition, NiMatrix3 *_pkRotation, f32x *_pfParameter, f32x *_pfLateral);

    bool fnAdvance();
    f32x fnGetDensity() const;

    // The module's generator, seeded with the tick count so that fields differ between builds.
    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandom *m_poRandom;

    RoadBorderData *m_poOwner;
    f32x m_fSpacing;
    f32x m_fJitterRadius;
    f32x m_fDepth;
    f32x m_fDensity;
    f32x m_fNoiseStrength;
    f32x m_fBorderOffset;
    f32x m_fOffsetBegin;
    f32x m_fOffsetEnd;
    f32x m_fSplineLength;
    f32x m_fRoadLength;
    CRoadSpline *m_poDistanceSpline;
    CRoadSpline *m_poPositionSpline;
    CRoadSpline *m_poHeightSpline;
    i32x m_iSide;
    f32x m_fDensityScale;
    bool m_bConstantZ;
    f32x m_fConstantZ;
    f32x m_fRowSpacing;
    ui32x m_uiNumRows;
    ui32x m_uiRow;
    ui32x m_uiIndex;
    f32x m_fCurrentOffset;
    std::vector<f32x> m_aParamsXYFirstRow;
    std::vector<f32x> m_aParamsXYSecondRow;
    std::vector<f32x> m_aZFirstRow;
    std::vector<f32x> m_aZSecondRow;
    std::unique_ptr<GFPerlinNoise> m_poNoise;

private:
    void fnCopyTemplate(RoadBorderData *_poOwner, const RoadBorderObject *_poTemplate);
    f32x fnGetHeight(f32x _fParameter, f32x &_rfAccumulated, f32x &_rfPrevious) const;
    f32x fnDraw01() const;
    f32x fnDrawRange(f32x _fMin, f32x _fMax) const;
    i32x fnDrawRange(i32x _iMin, i32x _iMax) const;
};
