// The intersection border builder: sign table and patterns, corner offsets, signs, barriers,
// corner and route paths, continuous objects and spectators.
#include "stagebuilder/RoadBorderIntersectionBuilder.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderObjectsField.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageSceneWalks.h"
#include <cmath>

// One generator shared by all intersection builders, present only between s_fn_vCreateRandom and
// s_fn_vDestroyRandom.
CRandom *RoadBorderIntersectionBuilder::m_poRandom = nullptr;

namespace
{
const f32x s_fPi = 3.14159265f;
const f32x s_fSqrt2 = 1.41421356f;

// fnSetTemplate indexes the road width table without a test of its own, so fnBuild checks both
// road types here first.
bool fn_bKnownRoadType(i32x _iType)
{
    return _iType >= 0 && _iType < CStageConstant_ERoadType_Count;
}

// The corners' heading reference: the signed angle between U and (0, -1).
f32x fn_fHeading(const NiPoint3 &_rkU)
{
    f32x h;
    // The clamp covers an x that rounding has pushed past 1. U = (1, 0) gives asin(-1), a quarter
    // turn to the negative side.
    if (std::fabs(_rkU.x) > 0.0001f)
        h = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -_rkU.x)));
    else
        h = _rkU.y > 0.0f ? s_fPi : 0.0f;
    if (_rkU.y > 0.0f)
        h = -(h + s_fPi);
    return h;
}
} // namespace

// Rows are the type of road 0, columns that of road 1. fnPlaceTemplate matches 0 to stop signs, 1
// to priority signs and 2 to plots; 5 matches none of them. Types 1 and 2 read row 1, column 2 and
// give 1, a priority sign.
const i32x RoadBorderIntersectionBuilder::ms_a4_a4_iSignKind[4][4] = {
    {0, 0, 1, 2}, {5, 0, 1, 2}, {5, 5, 2, 2}, {5, 5, 5, 2}};

// Indexed by pattern, then direction code 0 to 6. The first flag picks m_fB over m_fA along U, the
// second the negative side along V.
const ui8x RoadBorderIntersectionBuilder::ms_a2_a7_a2_ucPattern[2][7][2] = {
    {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
    {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

RoadBorderIntersectionBuilder::RoadBorderIntersectionBuilder()
    : m_poSelection(nullptr), m_kU(NiPoint3::ZERO), m_kV(NiPoint3::ZERO), m_fA(0.0f), m_fB(0.0f), m_fW0(0.0f),
      m_fW1(0.0f), m_poIntersection(nullptr)
{
}

RoadBorderIntersectionBuilder::~RoadBorderIntersectionBuilder() = default;

// An existing generator is reported and then deleted before the new one is made, so the old one is
// not leaked if the assertion lets the code go on.
void RoadBorderIntersectionBuilder::s_fn_vCreateRandom()
{
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    m_poRandom = new CRandomUnique(1);
}

// The pointer goes back to null so that a later creation passes its assertion and a second
// destruction does nothing.
void RoadBorderIntersectionBuilder::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

// Only forgets the data and the selection that fnBuild received; neither is deleted, since the
// builder does not own them.
i32x RoadBorderIntersectionBuilder::fnReset()
{
    m_poBorderData = nullptr;
    m_poSelection = nullptr;
    return 1;
}

NiNode *RoadBorderIntersectionBuilder::fnGetBorderNode() const
{
    return m_poIntersection ? m_poIntersection->m_pkBorderNode : nullptr;
}

// Arms 0 and 2 are the two ends of road 0, arms 1 and 3 those of road 1. An index outside 0 to 3,
// or no intersection, counts as an arm off the route.
bool RoadBorderIntersectionBuilder::fnArm(i32x _iArm) const
{
    return m_poIntersection && _iArm >= 0 && _iArm < 4 && m_poIntersection->m_a4_ucRouteArms[_iArm] != 0;
}

// Turns a position in the intersection's own axes into a world position: U runs along road 0, V is
// a quarter turn from it. It needs an intersection and the axes that fnBuild sets.
NiPoint3 RoadBorderIntersectionBuilder::fnPoint(f32x _fAlongU, f32x _fAlongV) const
{
    return m_poIntersection->m_kPosition + m_kU * _fAlongU + m_kV * _fAlongV;
}

// Stores the inputs, sets up the axes, then places the templates by priority. It returns false
// only when an input is missing; an intersection that the tables do not cover is reported, gets no
// borders and still returns true.
bool RoadBorderIntersectionBuilder::fnBuild(RoadBorderData *_poBorderData, Intersection *_poIntersection,
                                            RoadBorderObjSelection *_poSelection)
{
    m_poIntersection = _poIntersection;
    m_iEnvironmentKind = _poIntersection ? _poIntersection->m_iEnvironmentKind : RoadBorderBuilderBase_C_iNoEnvironment;
    m_bOnRoute = _poIntersection && _poIntersection->fnHasRouteArm() ? 1 : 0;
    m_poBorderData = _poBorderData;
    m_poSelection = _poSelection;
    if (!m_poBorderData || !m_poSelection || !_poIntersection)
        return false;
    // The timer starts after the early return, so every start here is matched by the stop at the
    // end.
    m_poBorderData->fnStartTimer();
    // Types, codes and road types outside the tables describe no corner: nothing is placed.
    const i32x iType = _poIntersection->m_eType;
    const i32x iCode = _poIntersection->m_iDirectionCode;
    // The code indexes the seven entries of the sign patterns and the road types index the width
    // table, so nothing may be placed before these ranges hold.
    const bool bKnown = iType >= CStageConstant_EIntersection_X && iType <= CStageConstant_EIntersection_T_Major &&
                        iCode >= 0 && iCode <= 6 && fn_bKnownRoadType(_poIntersection->fnGetRoadType(0)) &&
                        fn_bKnownRoadType(_poIntersection->fnGetRoadType(1));
    ZV_ASSERT(bKnown, fn_szFormat("Border objects error: intersection of type %d, code %d and road types %d, %d has no borders.",
                                  iType, iCode, _poIntersection->fnGetRoadType(0), _poIntersection->fnGetRoadType(1)));
    if (bKnown)
    {
        m_kU = _poIntersection->fnGetDirection();
        NiMatrix3 kQuarter;
        kQuarter.MakeZRotation(-s_fPi / 2.0f);
        m_kV = m_kU * kQuarter;
        // The step count ends the walk even if the priority order never reaches the end of the
        // map: with 5 templates, at most 6 are placed.
        ui32x uiSteps = 0;
        for (auto oIter = m_poSelection->fnFirstByPriority();
             oIter != m_poSelection->m_oTemplateMap.end() && uiSteps <= m_poSelection->m_oTemplateMap.size();
             oIter = m_poSelection->fnNextByPriority(oIter), uiSteps++)
            fnPlaceTemplate(oIter->second);
    }
    m_poBorderData->fnStopIntersectionTimer();
    return true;
}

// Types above 3 have no row or column in the table and give 5, so they get no stop, priority or
// plot sign. Traffic lights do not depend on this result.
i32x RoadBorderIntersectionBuilder::fnGetSignKind() const
{
    const i32x t0 = m_poIntersection->fnGetRoadType(0);
    const i32x t1 = m_poIntersection->fnGetRoadType(1);
    if (t0 < 0 || t0 > 3 || t1 < 0 || t1 > 3)
        return 5;
    return ms_a4_a4_iSignKind[t0][t1];
}

// The count is tested first because lower_bound on a missing name would return the next template's
// skin, or the end of the map.
RoadBorderObjectSkin *RoadBorderIntersectionBuilder::fnFirstSkin(const RoadBorderObject *_poTemplate) const
{
    const ui32x uiNumObject = m_poSelection->fnCountSkins(_poTemplate->m_szName);
    ZV_ASSERT(uiNumObject, "Border objects error: No object found in the selection.");
    if (uiNumObject == 0)
        return nullptr;
    return m_poSelection->m_oSkinMap.lower_bound(_poTemplate->m_szName)->second;
}

// Drops templates that the route or the weather rules out, sets the offsets for the rest and sends
// each to the method for its placement.
void RoadBorderIntersectionBuilder::fnPlaceTemplate(const RoadBorderObject *_poTemplate)
{
    if (!_poTemplate)
        return;
    const bool bGood = m_poBorderData->m_iGoodWeather != 0;
    if ((_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_OnWay) && !m_bOnRoute) ||
        (!bGood && _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_WeatherGood)) ||
        (bGood && _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_WeatherBad)))
        return;
    // This must come before the switch, since all placements read the offsets set here. It also
    // discards the corner points of the template before.
    fnSetTemplate(_poTemplate, m_poSelection->fnGetRang(_poTemplate->m_szName));
    const i32x iKind = fnGetSignKind();
    switch (_poTemplate->m_iPlacement)
    {
    case RoadBorderObject_EPlacement_Continuous:
        if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_AllowOnIntersection))
            fnPlaceContinuous(_poTemplate);
        break;
    case RoadBorderObject_EPlacement_IntersectionBarrier:
        fnPlaceBarrier(_poTemplate);
        break;
    case RoadBorderObject_EPlacement_Audience:
        if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience))
            fnPlaceAudience(_poTemplate);
        break;
    case RoadBorderObject_EPlacement_SignStop:
        if (iKind == 0)
            fnPlaceSign(_poTemplate, 0, 1);
        break;
    case RoadBorderObject_EPlacement_SignPriority:
        if (iKind == 1)
            fnPlaceSign(_poTemplate, 1, 1);
        break;
    // The two patterns mark different corners. A crossing gets two signs from each call, four in
    // all; other types get one from each.
    case RoadBorderObject_EPlacement_SignPlot:
        if (iKind == 2)
        {
            fnPlaceSign(_poTemplate, 2, 1);
            fnPlaceSign(_poTemplate, 2, 2);
        }
        break;
    // Placed whatever the sign kind is. A crossing gets two lights from each call; elsewhere kind
    // 3 places one and kind 4 two, which makes three.
    case RoadBorderObject_EPlacement_TrafficLight:
        fnPlaceSign(_poTemplate, 3, 1);
        fnPlaceSign(_poTemplate, 4, 2);
        break;
    default:
        break;
    }
}

// Computes where the borders of the two roads meet, as offsets along U. m_fW0 and m_fW1 are half
// widths plus the row offset, and m_fA and m_fB bound the mouth of road 1 on a border of road 0. A
// row outside the valid range falls back to the template's own border offset.
void RoadBorderIntersectionBuilder::fnSetTemplate(const RoadBorderObject *_poTemplate, i32x _iRow)
{
    m_vecCornerPoints.clear();
    const f32x e = _iRow >= 0 && _iRow < RoadBorderObject_C_iNumRang ? ms_a5_fRowOffset[_iRow] : _poTemplate->m_fBorderOffset;
    m_fW0 = CStageConstant::m_a7_fRoadBlocWidth[m_poIntersection->fnGetRoadType(0)] / 2.0f + e;
    m_fW1 = CStageConstant::m_a7_fRoadBlocWidth[m_poIntersection->fnGetRoadType(1)] / 2.0f + e;
    const i32x c = m_poIntersection->m_iDirectionCode;
    // For codes 1 and 5 the mouth is symmetric: a W1 of 3 gives A = -3 and B = 3.
    if (c == 1 || c == 5)
    {
        m_fB = m_fW1;
        m_fA = -m_fW1;
        return;
    }
    // The root of 2 is the stretch that an edge at 45 degrees cuts along U. W0 = 4 and W1 = 3 give
    // B = 8.243 and A = -0.243.
    m_fB = s_fSqrt2 * m_fW1 + m_fW0;
    m_fA = m_fW0 - s_fSqrt2 * m_fW1;
    if (c == 0 || c == 6)
    {
        // Codes 0 and 6 mirror the mouth along U: the values above become A = -8.243 and B =
        // 0.243. The temporary is needed because m_fB is overwritten before m_fA is set.
        const f32x fA = -m_fB;
        m_fB = -m_fA;
        m_fA = fA;
    }
}

// Places one sign at a corner chosen by the pattern table and, on a crossing or for kind 4, a
// second one across the intersection. With code 1 and pattern 1 the flags are 0 and 1, so the
// first sign stands at A along U and -W0 along V.
void RoadBorderIntersectionBuilder::fnPlaceSign(const RoadBorderObject *_poTemplate, i32x _iKind, i32x _iPattern)
{
    const RoadBorderObjectSkin *poSkin = fnFirstSkin(_poTemplate);
    NiNode *pkBorderNode = fnGetBorderNode();
    if (!poSkin || !pkBorderNode)
        return;
    const i32x c = m_poIntersection->m_iDirectionCode;
    const ui8x *pucFlags = ms_a2_a7_a2_ucPattern[_iPattern == 2 ? 1 : 0][c];
    const bool bUseB = pucFlags[0] != 0;
    const bool bNegative = pucFlags[1] != 0;
    const f32x L = bNegative ? -m_fW0 : m_fW0;
    const f32x M = bUseB ? m_fB : m_fA;
    const f32x fSideTurn = L > 0.0f ? s_fPi / 2.0f : -s_fPi / 2.0f;
    // Kind 4, the second traffic light call, turns its lights a further quarter so that they do
    // not stand like those of kind 3.
    const f32x fKindTurn = _iKind == 4 ? s_fPi / 2.0f : 0.0f;

    auto fn_vPlace = [&](const NiPoint3 &_rkPosition, f32x _fHeading) {
        NiAVObjectPtr spClone = s_fn_spClone(poSkin->m_spNode);
        if (!spClone)
            return;
        NiMatrix3 kRotation;
        kRotation.MakeZRotation(_fHeading);
        spClone->SetTranslate(_rkPosition);
        spClone->SetRotate(kRotation);
        fn_vReparentChildren(pkBorderNode, spClone);
    };
    fn_vPlace(fnPoint(M, L), fn_fHeading(m_kU) + fSideTurn + s_fPi + fKindTurn);

    const bool bX = m_poIntersection->m_eType == CStageConstant_EIntersection_X;
    if (!bX && _iKind != 4)
        return;
    NiPoint3 kSecond;
    // Without a fourth arm, the second light takes the other end of the mouth on the opposite
    // border. A crossing instead mirrors the first position through the centre. The two differ
    // only when A is not -B, as on slanted roads.
    if (!bX && _iKind == 4)
        kSecond = fnPoint(bUseB ? m_fA : m_fB, bNegative ? m_fW0 : -m_fW0);
    else
        kSecond = m_poIntersection->m_kPosition - (m_kU * M + m_kV * L);
    // The half turn of the first sign is left out here, so the two signs stand in opposite
    // directions.
    fn_vPlace(kSecond, fn_fHeading(m_kU) + fSideTurn + fKindTurn);
}

// A route that goes straight on gets barriers across the side mouths; one that turns gets a single
// barrier round the outer corner. False means only that the template has no skin in the selection.
bool RoadBorderIntersectionBuilder::fnPlaceBarrier(const RoadBorderObject *_poTemplate)
{
    if (!m_poIntersection->fnHasRouteArm())
        return true;
    if ((fnArm(0) && fnArm(2)) || (fnArm(1) && fnArm(3)))
    {
        fnPlaceStraightBarriers(_poTemplate);
        return true;
    }
    const RoadBorderObjectSkin *poSkin = fnFirstSkin(_poTemplate);
    if (!poSkin)
        return false;
    // The points are built on first use and kept until fnSetTemplate clears them for the next
    // template.
    if (m_vecCornerPoints.empty())
        fnBuildCornerPoints();
    CRoadSpline oSpline(i32x(m_vecCornerPoints.size()), 0.5f, m_vecCornerPoints);
    return fnPlaceAlongSpline(&oSpline, poSkin, fnGetBorderNode());
}

// The order of the two ends matters, because fnPlaceAlongSegment takes the objects' heading from
// it. The barriers on opposite borders run in opposite directions and so face opposite ways.
void RoadBorderIntersectionBuilder::fnPlaceStraightBarriers(const RoadBorderObject *_poTemplate)
{
    const RoadBorderObjectSkin *poSkin = fnFirstSkin(_poTemplate);
    NiNode *pkNode = fnGetBorderNode();
    if (!poSkin || !pkNode)
        return;
    const f32x A = m_fA, B = m_fB, W0 = m_fW0;
    const i32x c = m_poIntersection->m_iDirectionCode;
    const bool bX = m_poIntersection->m_eType == CStageConstant_EIntersection_X;
    // The route follows road 0, so the mouths of road 1 are closed. A crossing has one on each
    // side; other types have one at -W0 for codes up to 2 or at W0 for codes from 4, and none for
    // code 3.
    if (fnArm(0))
    {
        if (bX || c <= 2)
            fnPlaceAlongSegment(fnPoint(B, -W0), fnPoint(A, -W0), poSkin, pkNode);
        if (!bX && c >= 4)
            fnPlaceAlongSegment(fnPoint(A, W0), fnPoint(B, W0), poSkin, pkNode);
        else if (bX)
            fnPlaceAlongSegment(fnPoint(-B, W0), fnPoint(-A, W0), poSkin, pkNode);
        return;
    }
    // The route follows road 1, so both ends of road 0 are closed. With A = -3, B = 3 and W0 = 4,
    // the first barrier runs from (3, 4) to (3, -4) and the second from (-3, -4) to (-3, 4).
    fnPlaceAlongSegment(fnPoint(-A, W0), fnPoint(B, -W0), poSkin, pkNode);
    fnPlaceAlongSegment(fnPoint(A, -W0), fnPoint(-B, W0), poSkin, pkNode);
}

// Builds the outer side of a turn as three points. With arms 1 and 2, code 1, A = -3, B = 3 and W0
// = 4, r is -3 and d is 3, so the points are (-3, 4), (3, 4) and (3, -4), stored in reverse.
void RoadBorderIntersectionBuilder::fnBuildCornerPoints()
{
    m_vecCornerPoints.clear();
    f32x x = m_fA, y = m_fB;
    i32x c = m_poIntersection->m_iDirectionCode;
    // On a crossing, a turn that uses arm 3 lies across the centre from the mouth that A and B
    // describe. The offsets are therefore mirrored, and the code is changed with them to keep the
    // comparison below valid.
    if (m_poIntersection->m_eType == CStageConstant_EIntersection_X && fnArm(3))
    {
        x = -m_fB;
        y = -m_fA;
        c = c == 2 ? 6 : c == 0 ? 4 : c == 1 ? 5 : c;
    }
    f32x r, d;
    bool bReversed;
    if (fnArm(2))
    {
        r = x;
        d = y;
        bReversed = fnArm(1);
    }
    else
    {
        r = y;
        d = x;
        bReversed = !fnArm(1);
    }
    const f32x s = fnArm(3) ? -1.0f : 1.0f;
    // The code a turn must have for the first set of points: 0 for arms 0 and 1, 2 for arms 1 and
    // 2, 6 for arms 0 and 3, 4 for arms 2 and 3.
    const i32x iExpected = fnArm(1) ? (fnArm(0) ? 0 : 2) : (fnArm(0) ? 6 : 4);
    const f32x W0 = m_fW0;
    NiPoint3 Q[3];
    if (c == iExpected)
    {
        Q[0] = fnPoint(-d, W0 * s);
        Q[1] = fnPoint(-r, (W0 + 0.2f) * s);
        Q[2] = fnPoint(d, -W0 * s);
    }
    else
    {
        Q[0] = fnPoint(r, W0 * s);
        Q[1] = fnPoint(0.7f * d - 0.3f * r, W0 * s);
        Q[2] = fnPoint(d, -W0 * s);
    }
    // The points must run from the first arm to the next one in the order of fnRouteArms, because
    // fnBuildRoutePaths joins its ends to the front and the back.
    if (bReversed)
        m_vecCornerPoints = {Q[2], Q[1], Q[0]};
    else
        m_vecCornerPoints = {Q[0], Q[1], Q[2]};
}

// Finds the first two route arms in rising order and fails with fewer than two. Arms 0 and 3 are
// neighbours round the circle and come back as 3 and 0. A difference of 2 thus always means
// straight on, and any other a turn.
bool RoadBorderIntersectionBuilder::fnRouteArms(i32x *_piFirst, i32x *_piNext) const
{
    i32x i = 0;
    while (i < 4 && !fnArm(i))
        i++;
    if (i >= 4)
        return false;
    i32x j = i + 1;
    while (j < 4 && !fnArm(j))
        j++;
    if (j >= 4)
        return false;
    if (i == 0 && j == 3)
    {
        i = 3;
        j = 0;
    }
    *_piFirst = i;
    *_piNext = j;
    return true;
}

// The inner corner depends only on the first arm, since the next one is its neighbour. A straight
// route has no inner corner and returns false.
bool RoadBorderIntersectionBuilder::fnBuildInnerCorner(NiPoint3 *_pkPoint) const
{
    i32x i = 0, j = 0;
    if (!fnRouteArms(&i, &j) || j - i == 2)
        return false;
    const bool bX = m_poIntersection->m_eType == CStageConstant_EIntersection_X;
    const f32x A = m_fA, B = m_fB, W0 = m_fW0;
    switch (i)
    {
    case 0:
        *_pkPoint = fnPoint(B, -W0);
        break;
    case 1:
        *_pkPoint = fnPoint(A, -W0);
        break;
    // A crossing mirrors the corner through the centre; other types use the opposite end of the
    // same mouth. When A = -B both give the same point.
    case 2:
        *_pkPoint = bX ? fnPoint(-B, W0) : fnPoint(A, W0);
        break;
    default:
        *_pkPoint = bX ? fnPoint(-A, W0) : fnPoint(B, W0);
        break;
    }
    return true;
}

bool RoadBorderIntersectionBuilder::fnGetArmEnds(i32x _iArm, f32x _fOffset, NiPoint3 *_pkE1, NiPoint3 *_pkE2) const
{
    const bool bX = m_poIntersection->m_eType == CStageConstant_EIntersection_X;
    const i32x iRoad = _iArm == 0 || _iArm == 2 ? 0 : 1;
    const std::vector<EdgePair> &rvecPairs = m_poIntersection->fnGetCrossSections(iRoad);
    // An arm without cross sections has no end to start a path from.
    if (rvecPairs.empty())
        return false;
    // Arms 0 and 1 end at the last cross section of their road and arm 2 at the first. Arm 3 uses
    // the first only on a crossing; on other types it shares the last one with arm 1. Left and
    // right swap with the end, so that both points keep their sides as seen along the arm.
    if (_iArm == 0 || _iArm == 1 || (_iArm == 3 && !bX))
    {
        *_pkE1 = rvecPairs.back().m_kRight;
        *_pkE2 = rvecPairs.back().m_kLeft;
    }
    else
    {
        *_pkE1 = rvecPairs.front().m_kLeft;
        *_pkE2 = rvecPairs.front().m_kRight;
    }
    // The direction is taken before either point moves. An offset of 1 widens ends that are 8
    // apart to 10.
    NiPoint3 t = *_pkE1 - *_pkE2;
    t.Unitize();
    *_pkE1 += t * _fOffset;
    *_pkE2 -= t * _fOffset;
    return true;
}

// Side 1 runs from the first arm to the next round the outside, side 2 back from the next arm to
// the first. A straight route gives two points for each side; a turn gives seven for side 1 and,
// with its inner corner, five for side 2.
bool RoadBorderIntersectionBuilder::fnBuildRoutePaths(const RoadBorderObject *_poTemplate, std::vector<NiPoint3> &_rvecSide1,
                                                      std::vector<NiPoint3> &_rvecSide2)
{
    _rvecSide1.clear();
    _rvecSide2.clear();
    i32x i = 0, j = 0;
    if (!fnRouteArms(&i, &j))
        return false;
    NiPoint3 S1, S2, T1, T2;
    if (!fnGetArmEnds(i, _poTemplate->m_fBorderOffset, &S1, &S2) ||
        !fnGetArmEnds(j, _poTemplate->m_fBorderOffset, &T1, &T2))
        return false;
    const bool bTurning = j - i != 2;
    _rvecSide1.push_back(S1);
    if (bTurning)
    {
        if (m_vecCornerPoints.empty())
            fnBuildCornerPoints();
        // The extra point lies a tenth of the way from the corner to the arm's end, which holds
        // the spline near the straight border until just before the bend. With 20 between them it
        // is 2 from the corner.
        _rvecSide1.push_back((m_vecCornerPoints.front() * 9.0f + S1) / 10.0f);
        _rvecSide1.insert(_rvecSide1.end(), m_vecCornerPoints.begin(), m_vecCornerPoints.end());
        _rvecSide1.push_back((m_vecCornerPoints.back() * 9.0f + T2) / 10.0f);
    }
    _rvecSide1.push_back(T2);
    _rvecSide2.push_back(T1);
    NiPoint3 K;
    if (bTurning && fnBuildInnerCorner(&K))
    {
        _rvecSide2.push_back((K * 7.5f + T1 * 2.5f) / 10.0f);
        _rvecSide2.push_back(K);
        _rvecSide2.push_back((K * 7.5f + S2 * 2.5f) / 10.0f);
    }
    _rvecSide2.push_back(S2);
    return true;
}

// No route arm, no skin or no path counts as success with nothing placed.
bool RoadBorderIntersectionBuilder::fnPlaceContinuous(const RoadBorderObject *_poTemplate)
{
    if (!m_poIntersection->fnHasRouteArm())
        return true;
    const RoadBorderObjectSkin *poSkin = fnFirstSkin(_poTemplate);
    std::vector<NiPoint3> vecSide1, vecSide2;
    if (!poSkin || !fnBuildRoutePaths(_poTemplate, vecSide1, vecSide2))
        return true;
    CRoadSpline oSide1(i32x(vecSide1.size()), 0.5f, vecSide1);
    CRoadSpline oSide2(i32x(vecSide2.size()), 0.5f, vecSide2);
    return fnPlaceAlongSpline(&oSide1, poSkin, fnGetBorderNode()) && fnPlaceAlongSpline(&oSide2, poSkin, fnGetBorderNode());
}

void RoadBorderIntersectionBuilder::fnPlaceAudience(const RoadBorderObject *_poTemplate)
{
    std::vector<NiPoint3> vecSide1, vecSide2;
    if (!m_poIntersection->fnHasRouteArm() || !fnBuildRoutePaths(_poTemplate, vecSide1, vecSide2))
        return;
    CRoadSpline oSide1(i32x(vecSide1.size()), 0.5f, vecSide1);
    fnPlaceAudienceAlong(_poTemplate, &oSide1, false);
    CRoadSpline oSide2(i32x(vecSide2.size()), 0.5f, vecSide2);
    // Equal flags on arms 0 and 2 mean that the route goes straight on along one road, so both
    // sides are alike. Otherwise side 2 is the inside of the turn: it is handled as narrow, and
    // left empty for templates bound to the outside.
    if (fnArm(0) == fnArm(2))
        fnPlaceAudienceAlong(_poTemplate, &oSide2, false);
    else if (!_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_ExternTurn))
        fnPlaceAudienceAlong(_poTemplate, &oSide2, true);
}

// Fills the spline in three portions, the middle half and a quarter at each end, so that the depth
// of the crowd can shrink at an inner corner.
void RoadBorderIntersectionBuilder::fnPlaceAudienceAlong(const RoadBorderObject *_poTemplate, CRoadSpline *_poSpline,
                                                         bool _bNarrow)
{
    const ui32x uiNumObject = m_poSelection->fnCountSkins(_poTemplate->m_szName);
    ZV_ASSERT(uiNumObject, "Border objects error: No object found in the selection.");
    if (uiNumObject == 0)
        return;
    const f32x Z = _poSpline->fnGetLength(0.0f, 1.0f);
    RoadBorderObjectsField oField;
    if (!oField.fnInitConstantZ(m_poBorderData, _poTemplate, Z, _poSpline, m_poIntersection->m_kPosition.z, 1))
        return;
    const f32x m = m_poIntersection->m_iEnvironmentKind == 0 && !_bNarrow ? 0.6f : 0.0f;
    oField.m_fBorderOffset = m;
    // One value serves the whole spline: a density of 2 corrected at the intersection's place on
    // the route, which stays 2 where neither the start nor the finish has an effect.
    oField.m_fDensityScale = fnGetRouteFactor(2.0f, m_poIntersection->m_fRouteDistance);
    const i32x c = m_poIntersection->m_iDirectionCode;
    const bool bWideCorner = _bNarrow && (c == 1 || c == 5);
    const bool bNarrowCorner = _bNarrow && !bWideCorner && fnUseNarrowAudience();
    static const f32x s_a3_fPortion[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    static const f32x s_a3_fWideLimit[3] = {8.0f, 5.0f, 8.0f};
    static const f32x s_a3_fNarrowLimit[3] = {4.0f, 1.5f, 4.0f};
    // The counter runs on across portions, so the skins keep taking turns. With 3 skins and 4
    // spectators in the first portion, the second starts with skin 1.
    ui32x uiCounter = 0;
    auto oFirst = m_poSelection->m_oSkinMap.lower_bound(_poTemplate->m_szName);
    for (i32x iPortion = 0; iPortion < 3; iPortion++)
    {
        if (bWideCorner || bNarrowCorner)
        {
            // The template's own distance caps the limit: at a distance of 6, a wide corner gets
            // depths of 6, 5 and 6. The rows must be updated after each change of depth.
            const f32x fLimit = std::fmin((bWideCorner ? s_a3_fWideLimit : s_a3_fNarrowLimit)[iPortion], _poTemplate->m_fDistance);
            oField.m_fDepth = fLimit - m;
            oField.fnUpdateRows();
        }
        else if (_bNarrow)
        {
            oField.m_fDepth = _poTemplate->m_fDistance;
            oField.fnUpdateRows();
        }
        if (!oField.fnSetSection(s_a3_fPortion[iPortion] * Z, s_a3_fPortion[iPortion + 1] * Z))
            continue;
        oField.PreCompute();
        NiPoint3 P;
        NiMatrix3 kRotation;
        f32x t = 0.0f, w = 0.0f;
        while (oField.GetNextCoord(&P, &kRotation, &t, &w))
        {
            auto oSkin = oFirst;
            std::advance(oSkin, uiCounter++ % uiNumObject);
            // The height is corrected before the spectator is added, because the record stores the
            // position as it is at that moment.
            fnRaiseOnSidewalk(P, w);
            m_poBorderData->fnAddSpectator(oSkin->second->m_iAudienceID, P, kRotation);
        }
    }
}

// Tells whether an inner corner is tight enough for the small depth limits. Opposite arms mean no
// turn and give false. Arms 0 and 1 need code 2, arms 1 and 2 code 0.
bool RoadBorderIntersectionBuilder::fnUseNarrowAudience() const
{
    const bool a0 = fnArm(0), a1 = fnArm(1), a2 = fnArm(2), a3 = fnArm(3);
    const i32x c = m_poIntersection->m_iDirectionCode;
    if ((a0 && a2) || (a1 && a3))
        return false;
    i32x b;
    if (a0)
    {
        if (a1 && c == 2)
            return true;
        b = 0;
    }
    else
    {
        if (!a2)
            return false;
        if (a1 && c == 0)
            return true;
        b = 2;
    }
    // For turns with arm 3, any crossing qualifies. Otherwise arms 0 and 3 need code 0 or 4, and
    // arms 2 and 3 code 2 or 6.
    return a3 && (c == b + 4 || m_poIntersection->m_eType == CStageConstant_EIntersection_X || c == b);
}
