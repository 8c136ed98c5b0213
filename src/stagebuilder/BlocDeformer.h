// BlocDeformer: bends a bloc authored straight and flat (length along Y, width across X, Z up)
// onto a section of road given by four road splines: the length spline places it along the
// road, the two border splines span its width and the centre spline gives altitude and slope.
// Also the builders' per-type timing counters and the end record of a road section.
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"
#include <utility>
#include <vector>

class CRoadSpline;
class NiGeometry;
class NiNode;

enum EDeformType
{
    EDeformType_ROAD = 0,
    EDeformType_BUILDING = 1,
    EDeformType_OBJECT = 2
};

class BlocDeformer
{
public:
    typedef std::pair<NiPoint3, NiPoint3> tdPointPair; // {left edge, right edge}

    // The timers' selector for every type at once.
    static constexpr i32x ms_iAllTimers = 3;

    BlocDeformer();

    // A road piece or a building from arc-length fraction _fStart (Y = -length/2) to _fEnd
    // (Y = +length/2). False, with the deformer left unable to bend anything, when the type
    // is not one of these two, or the width, the length or the length spline's arc length is
    // not above 0 (each is a divisor of the mapping).
    bool fnInitRoad(f32x _fStart, f32x _fEnd, f32x _fLength, CRoadSpline *_poCentre, CRoadSpline *_poLength,
                    CRoadSpline *_poBorder0, CRoadSpline *_poBorder1, f32x _fWidth, f32x _fOffset,
                    EDeformType _eDeformType);
    // An object whose Y = 0 lands at _fRatio; Y runs backwards along the road when reversed.
    // False, likewise, for another type or a width or arc length not above 0.
    bool fnInitObject(f32x _fRatio, bool _bReverse, CRoadSpline *_poCentre, CRoadSpline *_poLength,
                      CRoadSpline *_poBorder0, CRoadSpline *_poBorder1, f32x _fWidth, f32x _fOffset,
                      EDeformType _eDeformType);
    bool fnIsValid() const { return m_bValid; }

    // Maps a point and, when given, its normal, binormal and tangent; an invalid deformer
    // leaves them as they are.
    void fnDeform(NiPoint3 &_rkPoint, NiPoint3 *_pkNormal = nullptr, NiPoint3 *_pkBinormal = nullptr,
                  NiPoint3 *_pkTangent = nullptr);
    // Bakes the geometry's local transform into its data, then bends every vertex. A geometry
    // carrying "building_min" and "building_max" is deformed as a building whose flat base
    // lies at the higher of the two ends' road heights.
    void fnDeformGeometry(NiGeometry *_pkGeometry);
    // Geometry children are bent; other children marked "instance" are moved and turned with
    // the road; the node's own transform becomes the identity.
    void fnDeformInstances(NiNode *_pkNode);
    // The deformed footprint corners (-W, -L/2), (0, -L/2), (0, L/2), (-W, L/2).
    void fnGetOutline(std::vector<NiPoint3> &_rvecOutline, f32x _fLength, f32x _fWidth);
    // _iSegments + 1 edge pairs along the bloc when _bLast, else _iSegments; with the city
    // switch on and a locality, the flagged sides are widened by the locality's margin except
    // at a first or last pair so flagged.
    void fnGetEdgeStrip(std::vector<tdPointPair> &_rvecPairs, i32x _iSegments, bool _bFirst, bool _bLast,
                        bool _bWidenLeft, bool _bWidenRight, i32x _iLocalitySize);

    // Timing counters by type (ms_iAllTimers for all): a start at depth 0 stores the engine's
    // tick count, the stop that brings the depth back to 0 replaces it by the elapsed ticks.
    static void s_fn_vResetTimer(i32x _iType);
    static void s_fn_vStartTimer(i32x _iType);
    static void s_fn_vStopTimer(i32x _iType);
    static ui32x s_fn_uiGetTimer(i32x _iType);
    static i32x s_fn_iGetTimerDepth(i32x _iType);

    f32x m_fWidth;
    f32x m_fLength;
    f32x m_fStartRatio;
    f32x m_fEndRatio;
    bool m_bReverse;
    CRoadSpline *m_poLengthSpline;
    CRoadSpline *m_poBorderSpline0;
    CRoadSpline *m_poBorderSpline1;
    CRoadSpline *m_poCenterSpline;
    f32x m_fOffset;
    EDeformType m_eDeformType;
    f32x m_fBuildingLevel;

private:
    bool m_bValid;
    f32x m_fArcLength;
};

// The two ends of a road section (start, end) as the road builder records them.
struct BlocDeformer_SRoadEnd
{
    bool m_bSet = false;
    i32x m_iValue = 0;
    i32x m_iSecondValue = 0;
    NiPoint3 m_kPoint = NiPoint3(0.0f, 0.0f, 0.0f);
    NiPoint3 m_kDirection = NiPoint3(0.0f, 0.0f, 0.0f);
    NiPoint3 m_kRemainingDirection = NiPoint3(0.0f, 0.0f, 0.0f);
    NiPoint3 m_kVector0 = NiPoint3(0.0f, 0.0f, 0.0f);
    NiPoint3 m_kVector1 = NiPoint3(0.0f, 0.0f, 0.0f);
};

class BlocDeformer_CRoadEnds
{
public:
    void fnSetStart(i32x _iValue, const NiPoint3 &_rkPoint, const NiPoint3 &_rkDirection);
    void fnSetEnd(i32x _iValue, const NiPoint3 &_rkPoint, const NiPoint3 &_rkDirection);
    void fnSetRemainingDirections(const NiPoint3 &_rkStart, const NiPoint3 &_rkEnd);
    void fnSetSecondValues(i32x _iStart, i32x _iEnd);

    BlocDeformer_SRoadEnd m_a2_oEnd[2];
};
