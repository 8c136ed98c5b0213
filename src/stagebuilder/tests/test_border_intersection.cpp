// Intersection border builder: the sign table and patterns, corner offsets, signs and traffic
// lights, barriers on straight and turning routes, corner points, and what an intersection
// off the route or outside the tables gets.
#include "stagebuilder/tests/BorderFixture.h"
#include "stagebuilder/Intersection.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"

namespace
{
using namespace BorderFixture;

// Used for the expected corner offsets sqrt(2) * W + W0 and W0 - sqrt(2) * W. With both half
// widths 4.5 these are B = 10.864 and A = -1.864; the negative A puts that corner on the other
// side of the centre.
const f32x s_fSqrt2 = 1.41421356f;

// Sets up one intersection at (100, 100, 10) with a builder and an empty selection. Set and Arms
// choose its shape and route, Add puts templates into the selection, and Build runs the builder,
// whose objects end up under the border node where Placed finds them by name. Tests that call
// single builder steps use Begin instead of Build.
class IntersectionTest : public BorderTest
{
protected:
    void SetUp() override
    {
        BorderTest::SetUp();
        m_spStage = new StageData();
        m_spStage->m_vecProfileLength = {0.0f, 10000.0f};
        m_oData.m_poStage = m_spStage;
        m_spBorderNode = new NiNode;
        m_spIntersection = new Intersection;
        m_spIntersection->m_pkBorderNode = m_spBorderNode;
        m_spIntersection->fnSetDirection(NiPoint3(0, 1, 0)); // U; V is then (1, 0, 0)
        m_spIntersection->fnSetPosition(NiPoint3(100, 100, 10));
        Set(CStageConstant_EIntersection_X, 2, 0, 0);
        // 3000 m into a route of 10000 m, well away from both ends, where the route factor changes
        // the density.
        m_spIntersection->m_fRouteDistance = 3000.0f;
        m_spBuilder = new RoadBorderIntersectionBuilder;
    }
    void Set(i32x _iType, i32x _iCode, i32x _iRoad0, i32x _iRoad1)
    {
        m_spIntersection->m_eType = _iType;
        m_spIntersection->m_iDirectionCode = _iCode;
        m_spIntersection->fnSetRoadType(0, _iRoad0);
        m_spIntersection->fnSetRoadType(1, _iRoad1);
    }
    // Arms 0 and 2 lie on road 0, arms 1 and 3 on road 1. Two opposite arms make a straight route,
    // two neighbouring ones a turn, and none an intersection off the route.
    void Arms(bool _b0, bool _b1, bool _b2, bool _b3)
    {
        const bool a_b[4] = {_b0, _b1, _b2, _b3};
        for (i32x i = 0; i < 4; i++)
            m_spIntersection->m_a4_ucRouteArms[i] = a_b[i];
    }
    // Cross sections 20 m out on every arm, edges at ±4.5 m.
    void CrossSections()
    {
        const NiPoint3 P = m_spIntersection->m_kPosition, U(0, 1, 0), V(1, 0, 0);
        // Road 0 runs along U, so its sections lie at y = 80 and y = 120, with edges at x = 95.5
        // and 104.5.
        m_spIntersection->fnSetCrossSections(0, {{P - U * 20.0f - V * 4.5f, P - U * 20.0f + V * 4.5f},
                                                 {P + U * 20.0f - V * 4.5f, P + U * 20.0f + V * 4.5f}});
        // Road 1 runs along V. Its edges go from +U to -U, so the first section runs from (80,
        // 104.5) to (80, 95.5).
        m_spIntersection->fnSetCrossSections(1, {{P - V * 20.0f + U * 4.5f, P - V * 20.0f - U * 4.5f},
                                                 {P + V * 20.0f + U * 4.5f, P + V * 20.0f - U * 4.5f}});
    }
    // The returned pointer is the template held by the selection, so changes made after adding
    // still reach the builder. It owns nothing and relies on the selection staying alive. Row -1
    // means no row offset.
    RoadBorderObject *Add(const char *_szName, i32x _iPlacement, f32x _fLength = 0.0f, i32x _iRow = -1)
    {
        RoadBorderObjectPtr spTemplate = fn_spTemplate(_szName, _iPlacement, 1.0f, 0.0f, 0.0f, 0.0f, _fLength);
        spTemplate->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
        fn_vAdd(m_oSelection, spTemplate, _iRow, {""}, &m_oData);
        return spTemplate;
    }
    // Swaps in a fresh node; the intersection must be pointed at it too, or the builder would go
    // on filling the old one. Pointers from an earlier Placed should not be used after this.
    // Templates and audience records stay.
    void Clear()
    {
        m_spBorderNode = new NiNode;
        m_spIntersection->m_pkBorderNode = m_spBorderNode;
    }
    // True says that the build ran, not that anything was placed: intersections outside the tables
    // return true as well.
    bool Build() { return m_spBuilder->fnBuild(&m_oData, m_spIntersection, &m_oSelection); }
    std::vector<NiAVObject *> Placed(const char *_szName) { return fn_vecPlaced(m_spBorderNode, _szName); }
    // Fills in by hand the state that the single steps need when fnBuild is not called. U and V
    // must match the direction given in SetUp, or the expected points would be rotated.
    void Begin()
    {
        m_spBuilder->m_poIntersection = m_spIntersection;
        m_spBuilder->m_poBorderData = &m_oData;
        m_spBuilder->m_poSelection = &m_oSelection;
        m_spBuilder->m_kU = NiPoint3(0, 1, 0);
        m_spBuilder->m_kV = NiPoint3(1, 0, 0);
    }
    static void ExpectAt(const NiAVObject *_pkObject, f32x _fX, f32x _fY, const char *_szWhat)
    {
        EXPECT_NEAR(_pkObject->GetTranslate().x, _fX, 1e-3f) << _szWhat;
        EXPECT_NEAR(_pkObject->GetTranslate().y, _fY, 1e-3f) << _szWhat;
    }

    StageDataPtr m_spStage;
    NiNodePtr m_spBorderNode;
    IntersectionPtr m_spIntersection;
    RoadBorderIntersectionBuilderPtr m_spBuilder;
    RoadBorderObjSelection m_oSelection;
};

TEST_F(IntersectionTest, TheSignKindTable)
{
    Begin();
    // Indexed by the type of road 0, then of road 1, and not symmetric: (0, 1) gives 0 but (1, 0)
    // gives 5. Kind 0 places stop signs, 1 priority signs, 2 plot signs, and 5 none of them.
    const i32x a_a7_iExpected[7][7] = {{0, 0, 1, 2, 5, 5, 5}, {5, 0, 1, 2, 5, 5, 5}, {5, 5, 2, 2, 5, 5, 5},
                                       {5, 5, 5, 2, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5, 5},
                                       {5, 5, 5, 5, 5, 5, 5}};
    for (i32x t0 = 0; t0 < 7; t0++)
        for (i32x t1 = 0; t1 < 7; t1++)
        {
            Set(CStageConstant_EIntersection_X, 2, t0, t1);
            EXPECT_EQ(m_spBuilder->fnGetSignKind(), a_a7_iExpected[t0][t1]) << t0 << " " << t1;
        }
    // Each sign template is placed only for its kind; an X gets two, plot signs four.
    struct SCase
    {
        i32x m_iRoad0, m_iRoad1;
        size_t m_uiStop, m_uiPriority, m_uiPlot;
    } a_oCases[] = {{0, 0, 2, 0, 0}, {0, 2, 0, 2, 0}, {1, 0, 0, 0, 0}, {2, 3, 0, 0, 4}, {4, 0, 0, 0, 0}};
    Add("stop", RoadBorderObject_EPlacement_SignStop);
    Add("prio", RoadBorderObject_EPlacement_SignPriority);
    Add("plot", RoadBorderObject_EPlacement_SignPlot);
    for (const SCase &o : a_oCases)
    {
        // The templates stay in the selection over the cases, so the node is renewed to keep the
        // counts from adding up.
        Clear();
        Set(CStageConstant_EIntersection_X, 2, o.m_iRoad0, o.m_iRoad1);
        ASSERT_TRUE(Build());
        EXPECT_EQ(Placed("stop").size(), o.m_uiStop) << o.m_iRoad0 << " " << o.m_iRoad1;
        EXPECT_EQ(Placed("prio").size(), o.m_uiPriority) << o.m_iRoad0 << " " << o.m_iRoad1;
        EXPECT_EQ(Placed("plot").size(), o.m_uiPlot) << o.m_iRoad0 << " " << o.m_iRoad1;
    }
}

TEST_F(IntersectionTest, CornerOffsetsByCode)
{
    Begin();
    Set(CStageConstant_EIntersection_X, 2, 0, 2); // W0 = 4.5, W1 = 3.25 on the template's border offset 0
    RoadBorderObject *poTemplate = Add("post", RoadBorderObject_EPlacement_SignStop);
    // With W1 = 3.25 the diagonal part is 4.596, so fFar is 9.096 and fNear is -0.096. Codes 0 and
    // 6 use the same pair negated and swapped, which keeps A below B; codes 1 and 5 use plain -W1
    // and W1.
    const f32x fFar = s_fSqrt2 * 3.25f + 4.5f, fNear = 4.5f - s_fSqrt2 * 3.25f;
    struct SCase
    {
        i32x m_iCode;
        f32x m_fA, m_fB;
    } a_oCases[] = {{1, -3.25f, 3.25f}, {5, -3.25f, 3.25f}, {2, fNear, fFar}, {4, fNear, fFar}, {0, -fFar, -fNear}, {6, -fFar, -fNear}};
    for (const SCase &o : a_oCases)
    {
        m_spIntersection->m_iDirectionCode = o.m_iCode;
        // The offsets are worked out here from the current code, so this has to be called again
        // after a change of code.
        m_spBuilder->fnSetTemplate(poTemplate, -1);
        EXPECT_NEAR(m_spBuilder->m_fA, o.m_fA, 1e-5f) << o.m_iCode;
        EXPECT_NEAR(m_spBuilder->m_fB, o.m_fB, 1e-5f) << o.m_iCode;
        EXPECT_FLOAT_EQ(m_spBuilder->m_fW0, 4.5f);
    }
    // A row's lateral offset widens both roads.
    m_spBuilder->fnSetTemplate(poTemplate, 3);
    // Row 3 adds 2 m to each half width: 4.5 + 2 = 6.5 and 3.25 + 2 = 5.25.
    EXPECT_FLOAT_EQ(m_spBuilder->m_fW0, 6.5f);
    EXPECT_FLOAT_EQ(m_spBuilder->m_fW1, 5.25f);
}

TEST_F(IntersectionTest, TrafficLightsPlaceBothPatterns)
{
    Add("light", RoadBorderObject_EPlacement_TrafficLight);
    ASSERT_TRUE(Build()); // an X: two of each kind
    EXPECT_EQ(Placed("light").size(), 4u);

    Clear();
    Set(CStageConstant_EIntersection_T_Minor, 4, 0, 0);
    ASSERT_TRUE(Build());
    const std::vector<NiAVObject *> vec = Placed("light");
    // The order is part of the check: the first pattern's light comes before the second's pair.
    // The assert also protects the indexing below.
    ASSERT_EQ(vec.size(), 3u);
    const f32x B = s_fSqrt2 * 4.5f + 4.5f, A = 4.5f - s_fSqrt2 * 4.5f;
    // Kind 3, pattern 1 at code 4 (use B): P + B U + W0 V, once for a T.
    ExpectAt(vec[0], 104.5f, 100.0f + B, "first light");
    // Kind 4, pattern 2 at code 4: P + A U + W0 V, then opposite at P + B U - W0 V.
    ExpectAt(vec[1], 104.5f, 100.0f + A, "second light");
    ExpectAt(vec[2], 95.5f, 100.0f + B, "second light's twin");
    EXPECT_NEAR(fn_fWrap(fn_fAngle(vec[0]->GetRotate())), -s_fPi / 2.0f, 1e-4f);
    // A heading of half a turn may wrap to either sign, so its absolute value is compared.
    EXPECT_NEAR(std::fabs(fn_fWrap(fn_fAngle(vec[2]->GetRotate()))), s_fPi, 1e-4f);
    EXPECT_NEAR(vec[1]->GetTranslate().z, 10.0f, 1e-5f);
}

TEST_F(IntersectionTest, AnIntersectionOffTheRouteGetsNoBarriersOrSpectators)
{
    s_fn_vAudience(true);
    // The cross sections are present from the start, so what is missing in the first build is due
    // to the arms and not to a lack of a route path.
    CrossSections();
    Add("barrier", RoadBorderObject_EPlacement_IntersectionBarrier, 2.0f);
    Add("crowd", RoadBorderObject_EPlacement_Audience)->m_fDistance = 4.0f;
    RoadBorderObject *poRail = Add("rail", RoadBorderObject_EPlacement_Continuous, 2.0f);
    // Continuous objects need this flag to be considered at an intersection. The rail is then
    // absent in the first build because of the route alone.
    poRail->m_uiConstraints = RoadBorderObject_EConstraint_AllowOnIntersection;
    // The OnWay constraint ties the sign to the route. The lamp has no such constraint and appears
    // in both builds.
    Add("stop", RoadBorderObject_EPlacement_SignStop)->m_uiConstraints = RoadBorderObject_EConstraint_OnWay;
    Add("lamp", RoadBorderObject_EPlacement_TrafficLight);
    m_oSelection.m_oTemplateMap["crowd"]->m_fDensity = 5.0f;
    ASSERT_TRUE(Build());
    // No arm has been set, so the builder finds the intersection off the route and still returns
    // true.
    EXPECT_EQ(m_spBuilder->m_bOnRoute, 0);
    EXPECT_TRUE(Placed("barrier").empty());
    EXPECT_TRUE(Placed("rail").empty());
    EXPECT_TRUE(Placed("stop").empty());
    EXPECT_EQ(Placed("lamp").size(), 4u);
    EXPECT_TRUE(m_oData.m_vecAudience.empty());

    // On a turning route all of them are there.
    Arms(true, true, false, false);
    Clear();
    ASSERT_TRUE(Build());
    EXPECT_EQ(m_spBuilder->m_bOnRoute, 1);
    EXPECT_FALSE(Placed("barrier").empty());
    EXPECT_FALSE(Placed("rail").empty());
    EXPECT_EQ(Placed("stop").size(), 2u);
    EXPECT_GT(m_oData.m_vecAudience.size(), 5u);
    // Spectators stand at the height of the intersection, without a sidewalk raise.
    for (const SAudienceRecord &ro : m_oData.m_vecAudience)
        EXPECT_NEAR(ro.fnGetPosition().z, 10.0f, 1e-5f);
}

TEST_F(IntersectionTest, AStraightRouteAlongRoadOneClosesRoadZeroWithTwoSegments)
{
    Arms(false, true, false, true);
    Add("barrier", RoadBorderObject_EPlacement_IntersectionBarrier, 8.0f);
    ASSERT_TRUE(Build());
    const std::vector<NiAVObject *> vec = Placed("barrier");
    // Segments P - A U + W0 V -> P + B U - W0 V and P + A U - W0 V -> P - B U + W0 V, 12.7 m
    // long: one 8 m barrier each, centred 4 m from the start.
    ASSERT_EQ(vec.size(), 2u);
    const f32x B = s_fSqrt2 * 4.5f + 4.5f, A = 4.5f - s_fSqrt2 * 4.5f;
    // A is negative, so 100 - A = 101.864 lies on the +U side. The segment to (95.5, 110.864)
    // covers 9 m on both axes, 12.73 m in all: room for one barrier of 8 m, not for two.
    const NiPoint3 kStart1(104.5f, 100.0f - A, 10.0f), kEnd1(95.5f, 100.0f + B, 10.0f);
    const NiPoint3 kStart2(95.5f, 100.0f + A, 10.0f), kEnd2(104.5f, 100.0f - B, 10.0f);
    NiPoint3 d1 = kEnd1 - kStart1, d2 = kEnd2 - kStart2;
    d1.Unitize();
    d2.Unitize();
    // Half a barrier along the diagonal is 4 / sqrt(2) = 2.828 m on each axis, so the first centre
    // is at (101.672, 104.692).
    ExpectAt(vec[0], (kStart1 + d1 * 4.0f).x, (kStart1 + d1 * 4.0f).y, "first segment");
    ExpectAt(vec[1], (kStart2 + d2 * 4.0f).x, (kStart2 + d2 * 4.0f).y, "second segment");

    // Along road 0 an X is closed on both sides of road 1, a T with code 4 on one.
    Arms(true, false, true, false);
    Clear();
    ASSERT_TRUE(Build());
    EXPECT_EQ(Placed("barrier").size(), 2u);
    Set(CStageConstant_EIntersection_T_Major, 4, 0, 0);
    Clear();
    ASSERT_TRUE(Build());
    ASSERT_EQ(Placed("barrier").size(), 1u);
    EXPECT_NEAR(Placed("barrier")[0]->GetTranslate().x, 104.5f, 1e-3f); // the + W0 V side
}

TEST_F(IntersectionTest, CornerPointsOverArmsAndCodes)
{
    Begin();
    // With the centre at the origin, the corner points can be compared directly as offsets along V
    // and U.
    m_spIntersection->fnSetPosition(NiPoint3(0, 0, 0));
    RoadBorderObject *poTemplate = Add("barrier", RoadBorderObject_EPlacement_IntersectionBarrier, 2.0f);
    const f32x B = s_fSqrt2 * 4.5f + 4.5f, A = 4.5f - s_fSqrt2 * 4.5f;
    // r and d are the offsets B = 10.864 and A = -1.864. In the first case the middle point is 0.7
    // * -1.864 - 0.3 * 10.864 = -4.564 along U. In the other two it lies 0.2 m outside the half
    // width, at 4.7, and the order of the points follows from the arms and the code.
    struct SCase
    {
        i32x m_iType, m_iCode;
        bool m_a4_bArm[4];
        // (x, y) of the three points: x = along V, y = along U.
        f32x m_a6_fPoints[6];
    } a_oCases[] = {
        // T, code 2, arms 0 and 1: not the expected code 0, so (r, W0), (0.7d - 0.3r, W0), (d, -W0).
        {CStageConstant_EIntersection_T_Minor, 2, {true, true, false, false}, {4.5f, B, 4.5f, 0.7f * A - 0.3f * B, -4.5f, A}},
        // T, code 2, arms 1 and 2: the expected code, reversed.
        {CStageConstant_EIntersection_T_Minor, 2, {false, true, true, false}, {-4.5f, B, 4.7f, -A, 4.5f, -B}},
        // X, code 0, arms 2 and 3: offsets swapped by code 0, then by arm 3 (code read as 4).
        {CStageConstant_EIntersection_X, 0, {false, false, true, true}, {-4.5f, -B, -4.7f, -A, 4.5f, B}},
    };
    for (const SCase &o : a_oCases)
    {
        Set(o.m_iType, o.m_iCode, 0, 0);
        Arms(o.m_a4_bArm[0], o.m_a4_bArm[1], o.m_a4_bArm[2], o.m_a4_bArm[3]);
        // Must come after Set, because it derives A and B from the code, and before
        // fnBuildCornerPoints, which uses them.
        m_spBuilder->fnSetTemplate(poTemplate, -1);
        m_spBuilder->fnBuildCornerPoints();
        ASSERT_EQ(m_spBuilder->m_vecCornerPoints.size(), 3u);
        for (i32x i = 0; i < 3; i++)
        {
            EXPECT_NEAR(m_spBuilder->m_vecCornerPoints[i].x, o.m_a6_fPoints[2 * i], 1e-4f) << o.m_iCode << " point " << i;
            EXPECT_NEAR(m_spBuilder->m_vecCornerPoints[i].y, o.m_a6_fPoints[2 * i + 1], 1e-4f) << o.m_iCode << " point " << i;
        }
    }
}

TEST_F(IntersectionTest, NarrowAudienceRule)
{
    Begin();
    // The answer depends on which two neighbouring arms the route uses, on the code and on the
    // type. Arms 3 and 0 are narrow on a T with code 0 or 4 but not with 5, whereas an X is narrow
    // with 5 too. A straight route or a single arm is not.
    struct SCase
    {
        i32x m_iType, m_iCode;
        bool m_a4_bArm[4];
        bool m_bNarrow;
    } a_oCases[] = {
        {CStageConstant_EIntersection_X, 2, {true, false, true, false}, false},
        {CStageConstant_EIntersection_T_Minor, 2, {true, true, false, false}, true},
        {CStageConstant_EIntersection_T_Minor, 4, {true, true, false, false}, false},
        {CStageConstant_EIntersection_T_Minor, 4, {true, false, false, true}, true},
        {CStageConstant_EIntersection_T_Minor, 0, {true, false, false, true}, true},
        {CStageConstant_EIntersection_T_Minor, 5, {true, false, false, true}, false},
        {CStageConstant_EIntersection_X, 5, {true, false, false, true}, true},
        {CStageConstant_EIntersection_T_Minor, 0, {false, true, true, false}, true},
        {CStageConstant_EIntersection_T_Minor, 6, {false, false, true, true}, true},
        {CStageConstant_EIntersection_T_Minor, 1, {false, false, true, true}, false},
        {CStageConstant_EIntersection_T_Minor, 2, {false, true, false, false}, false},
    };
    for (const SCase &o : a_oCases)
    {
        Set(o.m_iType, o.m_iCode, 0, 0);
        Arms(o.m_a4_bArm[0], o.m_a4_bArm[1], o.m_a4_bArm[2], o.m_a4_bArm[3]);
        EXPECT_EQ(m_spBuilder->fnUseNarrowAudience(), o.m_bNarrow)
            << o.m_iType << " code " << o.m_iCode << " arms " << o.m_a4_bArm[0] << o.m_a4_bArm[1] << o.m_a4_bArm[2] << o.m_a4_bArm[3];
    }
}

TEST_F(IntersectionTest, OutsideTheTablesNothingIsPlaced)
{
    CrossSections();
    Arms(true, true, false, false);
    s_fn_vAudience(true);
    Add("lamp", RoadBorderObject_EPlacement_TrafficLight);
    Add("barrier", RoadBorderObject_EPlacement_IntersectionBarrier, 2.0f);
    struct SCase
    {
        i32x m_iType, m_iCode, m_iRoad0, m_iRoad1;
    } a_oCases[] = {{3, 2, 0, 0}, {-1, 2, 0, 0}, {0, 7, 0, 0}, {0, -1, 0, 0}, {0, 2, 7, 0}, {0, 2, 0, -2}};
    for (const SCase &o : a_oCases)
    {
        // The values are written straight into the fields, road types included, so that they reach
        // the builder whatever the setter would do with them.
        m_spIntersection->m_eType = o.m_iType;
        m_spIntersection->m_iDirectionCode = o.m_iCode;
        m_spIntersection->m_a2_iRoadType[0] = o.m_iRoad0;
        m_spIntersection->m_a2_iRoadType[1] = o.m_iRoad1;
        // Being outside the tables is reported once but is not a failure: Build still returns true
        // and leaves the node empty.
        EXPECT_EQ(s_fn_uiReports([&] { EXPECT_TRUE(Build()); }), 1u) << o.m_iType << " " << o.m_iCode;
        EXPECT_EQ(m_spBorderNode->GetChildCount(), 0u);
    }
    // A river crossing places no signs but its lights and barriers.
    Set(CStageConstant_EIntersection_X, 2, 5, 0);
    Add("stop", RoadBorderObject_EPlacement_SignStop);
    ASSERT_TRUE(Build());
    EXPECT_TRUE(Placed("stop").empty());
    // The refused cases left nothing behind, so the four lamps come from this build alone, without
    // a call to Clear.
    EXPECT_EQ(Placed("lamp").size(), 4u);
    // Arms without cross sections give no route path: no spectators, no continuous objects.
    Add("crowd", RoadBorderObject_EPlacement_Audience)->m_fDistance = 4.0f;
    m_oSelection.m_oTemplateMap["crowd"]->m_fDensity = 5.0f;
    // Road 0 keeps its sections. The route turns from arm 0 to arm 1, so losing one end is enough
    // to leave it without a path.
    m_spIntersection->fnSetCrossSections(1, {});
    ASSERT_TRUE(Build());
    EXPECT_TRUE(m_oData.m_vecAudience.empty());
    // Missing border data or selection.
    EXPECT_FALSE(m_spBuilder->fnBuild(nullptr, m_spIntersection, &m_oSelection));
    EXPECT_FALSE(m_spBuilder->fnBuild(&m_oData, m_spIntersection, nullptr));
    // Reset returns 1 and lets go of the selection, so the builder no longer points at it.
    EXPECT_EQ(m_spBuilder->fnReset(), 1);
    EXPECT_EQ(m_spBuilder->m_poSelection, nullptr);
}

TEST_F(IntersectionTest, TheSameGeneratorsAndTickGiveTheSameSpectators)
{
    s_fn_vAudience(true);
    CrossSections();
    Arms(true, true, false, false);
    Add("crowd", RoadBorderObject_EPlacement_Audience)->m_fDistance = 6.0f;
    m_oSelection.m_oTemplateMap["crowd"]->m_fDensity = 5.0f;
    m_oSelection.m_oTemplateMap["crowd"]->m_fNoiseStrength = 1.0f;
    auto fn_vecBuild = [&](ui32x _uiTick) {
        // The generators are seeded when created, so they are destroyed first and made again after
        // the tick is set; otherwise the run would carry on from the previous state.
        RoadBorderObjectsField::s_fn_vDestroyRandom();
        Plat_fn_vSetTimeGetTime(_uiTick);
        RoadBorderObjectsField::s_fn_vCreateRandom();
        Plat_fn_vSrand(1);
        // The records collect in the border data, which outlives the build. They are cleared so
        // that a run is compared by its own spectators.
        m_oData.m_vecAudience.clear();
        EXPECT_TRUE(Build());
        std::vector<f32x> vec;
        for (const SAudienceRecord &ro : m_oData.m_vecAudience)
            vec.insert(vec.end(), {ro.fnGetPosition().x, ro.fnGetPosition().y});
        return vec;
    };
    const std::vector<f32x> vecFirst = fn_vecBuild(4000);
    // Two numbers per spectator, so at least six of them; an empty result would make the equality
    // below meaningless.
    EXPECT_GT(vecFirst.size(), 10u);
    EXPECT_EQ(fn_vecBuild(4000), vecFirst);
    EXPECT_NE(fn_vecBuild(8000), vecFirst);
}
} // namespace
