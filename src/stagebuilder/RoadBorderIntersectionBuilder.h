// The intersection border builder: the signs and traffic lights at the corners of one
// intersection, the barriers that close the arms the race does not take, continuous objects
// and spectators along the race route through it. One builder serves every intersection of a
// stage, reset between them.
#pragma once
#include "stagebuilder/RoadBorderBuilderBase.h"
#include <vector>

class CRandom;
class CRoadSpline;
class Intersection;
class RoadBorderObjSelection;

class RoadBorderIntersectionBuilder : public RoadBorderBuilderBase
{
public:
    // Which signs two road types call for: 0 stop, 1 priority, 2 plot, 5 none.
    static const i32x ms_a4_a4_iSignKind[4][4];
    // Per corner configuration code 0 to 6: use-B and negative-side flags of the two patterns.
    static const ui8x ms_a2_a7_a2_ucPattern[2][7][2];

    RoadBorderIntersectionBuilder();
    ~RoadBorderIntersectionBuilder() override;

    bool fnBuild(RoadBorderData *_poBorderData, Intersection *_poIntersection, RoadBorderObjSelection *_poSelection);
    i32x fnReset();

    // Sign kind for the intersection's two road types (5 for a river or an unknown type).
    i32x fnGetSignKind() const;
    void fnPlaceTemplate(const RoadBorderObject *_poTemplate);
    void fnSetTemplate(const RoadBorderObject *_poTemplate, i32x _iRow);
    void fnPlaceSign(const RoadBorderObject *_poTemplate, i32x _iKind, i32x _iPattern);
    bool fnPlaceBarrier(const RoadBorderObject *_poTemplate);
    void fnPlaceStraightBarriers(const RoadBorderObject *_poTemplate);
    void fnBuildCornerPoints();
    bool fnBuildInnerCorner(NiPoint3 *_pkPoint) const;
    bool fnGetArmEnds(i32x _iArm, f32x _fOffset, NiPoint3 *_pkE1, NiPoint3 *_pkE2) const;
    bool fnBuildRoutePaths(const RoadBorderObject *_poTemplate, std::vector<NiPoint3> &_rvecSide1,
                           std::vector<NiPoint3> &_rvecSide2);
    bool fnPlaceContinuous(const RoadBorderObject *_poTemplate);
    void fnPlaceAudience(const RoadBorderObject *_poTemplate);
    void fnPlaceAudienceAlong(const RoadBorderObject *_poTemplate, CRoadSpline *_poSpline, bool _bNarrow);
    bool fnUseNarrowAudience() const;

    // The first skin of the template in the selection; null after the report when none.
    RoadBorderObjectSkin *fnFirstSkin(const RoadBorderObject *_poTemplate) const;
    NiPoint3 fnPoint(f32x _fAlongU, f32x _fAlongV) const;
    bool fnArm(i32x _iArm) const;
    // The first set route arm and the next set one after it; false unless two are set.
    bool fnRouteArms(i32x *_piFirst, i32x *_piNext) const;
    NiNode *fnGetBorderNode() const;

    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandom *m_poRandom;

    RoadBorderObjSelection *m_poSelection;
    std::vector<NiPoint3> m_vecCornerPoints;
    NiPoint3 m_kU;
    NiPoint3 m_kV;
    f32x m_fA;
    f32x m_fB;
    f32x m_fW0;
    f32x m_fW1;
    Intersection *m_poIntersection;
};
typedef NiPointer<RoadBorderIntersectionBuilder> RoadBorderIntersectionBuilderPtr;
