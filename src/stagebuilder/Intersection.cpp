// Intersections: the record of one road meeting another.
#include "stagebuilder/Intersection.h"
#include "basic/Assert.h"

// Keeps what is known about two roads meeting, filled in piece by piece through the setters. Until
// fnSetType is called, the type and direction code hold the marker values 4 and 7. Per-road data
// sits in arrays of two, and the road accessors share one index check.
Intersection::Intersection()
    : m_eType(ms_iUntyped), m_a2_iNodeID{0, 0}, m_a2_iRoadType{0, 0}, m_kDirection(NiPoint3::ZERO),
      m_kPosition(NiPoint3::ZERO), m_iDirectionCode(ms_iNoDirection), m_a4_ucCornerFlags{0, 0, 0, 0},
      m_pkBorderNode(nullptr), m_iEnvironmentKind(0), m_a4_ucRouteArms{0, 0, 0, 0}, m_fRouteDistance(0.0f)
{
}

Intersection::~Intersection() = default;

// The assertions only report; the returned value is what keeps callers from touching the arrays
// with a bad index.
bool Intersection::s_fn_bRoadIndex(i32x road)
{
    ZV_ASSERT(road<2, "intersection can not have more than 2 roads");
    // A negative index would index before the arrays just as a large one past them.
    ZV_ASSERT(road>=0, "intersection road index is negative");
    return road >= 0 && road < ms_iNbRoads;
}

// An unexpected type is reported but still stored. The two node IDs go in road order, 0 then 1.
void Intersection::fnSetType(i32x eType, i32x _iNodeID0, i32x _iNodeID1, i32x _iDirectionCode)
{
    ZV_ASSERT(eType==CStageConstant_EIntersection_X ||eType==CStageConstant_EIntersection_T_Minor||eType==CStageConstant_EIntersection_T_Major,
              "wrong intersection type");
    m_eType = eType;
    m_a2_iNodeID[0] = _iNodeID0;
    m_a2_iNodeID[1] = _iNodeID1;
    m_iDirectionCode = _iDirectionCode;
}

void Intersection::fnSetRoadType(i32x road, i32x _iRoadType)
{
    if (s_fn_bRoadIndex(road))
        m_a2_iRoadType[road] = _iRoadType;
}

// A result of 0 is also the initial value, so it does not tell a bad index from a type not yet
// set.
i32x Intersection::fnGetRoadType(i32x road) const
{
    return s_fn_bRoadIndex(road) ? m_a2_iRoadType[road] : 0;
}

i32x Intersection::fnGetNodeID(i32x road) const
{
    return s_fn_bRoadIndex(road) ? m_a2_iNodeID[road] : 0;
}

void Intersection::fnSetCornerFlags(bool _b0, bool _b1, bool _b2, bool _b3)
{
    m_a4_ucCornerFlags[0] = _b0;
    m_a4_ucCornerFlags[1] = _b1;
    m_a4_ucCornerFlags[2] = _b2;
    m_a4_ucCornerFlags[3] = _b3;
}

void Intersection::fnGetCornerFlags(bool *_pb0, bool *_pb1, bool *_pb2, bool *_pb3) const
{
    *_pb0 = m_a4_ucCornerFlags[0] != 0;
    *_pb1 = m_a4_ucCornerFlags[1] != 0;
    *_pb2 = m_a4_ucCornerFlags[2] != 0;
    *_pb3 = m_a4_ucCornerFlags[3] != 0;
}

void Intersection::fnSetCrossSections(i32x road, const std::vector<EdgePair> &_rvecPairs)
{
    if (s_fn_bRoadIndex(road))
        m_a2_vecCrossSections[road] = _rvecPairs;
}

const std::vector<EdgePair> &Intersection::fnGetCrossSections(i32x road) const
{
    // Static so that the reference returned for a bad index stays valid after the call.
    static const std::vector<EdgePair> s_vecNone;
    return s_fn_bRoadIndex(road) ? m_a2_vecCrossSections[road] : s_vecNone;
}

// False on a new intersection, since the constructor clears all four arms.
bool Intersection::fnHasRouteArm() const
{
    return m_a4_ucRouteArms[0] || m_a4_ucRouteArms[1] || m_a4_ucRouteArms[2] || m_a4_ucRouteArms[3];
}
