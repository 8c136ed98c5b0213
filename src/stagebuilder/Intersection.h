// One place where a road meets another: created by the first road's geometry build, completed
// with both roads' cross sections by the network build, read by the intersection borders.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/EdgePair.h"
#include "stagebuilder/StageConstant.h"
#include <vector>

class NiNode;

class Intersection : public NiRefObject
{
public:
    static const i32x ms_iNbRoads = 2;
    // Not yet typed: no bloc name exists for these.
    static const i32x ms_iUntyped = 4;
    static const i32x ms_iNoDirection = 7;

    Intersection();
    ~Intersection() override;

    void fnSetType(i32x eType, i32x _iNodeID0, i32x _iNodeID1, i32x _iDirectionCode);
    // A road index outside 0..1 is reported; nothing is stored and 0 or an empty list is read.
    void fnSetRoadType(i32x road, i32x _iRoadType);
    i32x fnGetRoadType(i32x road) const;
    i32x fnGetNodeID(i32x road) const;
    void fnSetDirection(const NiPoint3 &_rkDirection) { m_kDirection = _rkDirection; }
    const NiPoint3 &fnGetDirection() const { return m_kDirection; }
    void fnSetPosition(const NiPoint3 &_rkPosition) { m_kPosition = _rkPosition; }
    void fnSetCornerFlags(bool _b0, bool _b1, bool _b2, bool _b3);
    void fnGetCornerFlags(bool *_pb0, bool *_pb1, bool *_pb2, bool *_pb3) const;
    void fnSetCrossSections(i32x road, const std::vector<EdgePair> &_rvecPairs);
    const std::vector<EdgePair> &fnGetCrossSections(i32x road) const;
    bool fnHasRouteArm() const;

    i32x m_eType;
    i32x m_a2_iNodeID[ms_iNbRoads];
    i32x m_a2_iRoadType[ms_iNbRoads];
    NiPoint3 m_kDirection;
    NiPoint3 m_kPosition;
    i32x m_iDirectionCode;
    ui8x m_a4_ucCornerFlags[4];
    NiNode *m_pkBorderNode; // owned by the scene
    i32x m_iEnvironmentKind;
    std::vector<EdgePair> m_a2_vecCrossSections[ms_iNbRoads];
    ui8x m_a4_ucRouteArms[4];
    f32x m_fRouteDistance;

private:
    static bool s_fn_bRoadIndex(i32x road);
};
typedef NiPointer<Intersection> IntersectionPtr;
