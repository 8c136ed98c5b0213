// The bloc deformer on small road splines: a straight level 100 m road, a slope, a bend and a
// road along X; points, vectors, geometry, instances, outlines, edge strips and timers.
#include "basic/Assert.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiNode.h"
#include "platform/Plat_Clock.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A road given by its centre points: the borders lie _fHalf to either side, across the
// heading in the ground plane.
struct SRoad
{
    // Each heading is taken from the neighbouring points on both sides, or from the one neighbour
    // at either end, so the road needs at least two points that differ in x or y. Turning heading
    // (hx, hy) into (hy, -hx) gives the right-hand side: +Y gives +X, and +X gives -Y. The three
    // splines get the same number of points, index for index.
    SRoad(const std::vector<NiPoint3> &_rvecCentre, f32x _fHalf)
    {
        std::vector<NiPoint3> vecLeft, vecRight;
        for (size_t i = 0; i < _rvecCentre.size(); ++i)
        {
            const NiPoint3 &rkA = _rvecCentre[i > 0 ? i - 1 : 0];
            const NiPoint3 &rkB = _rvecCentre[i + 1 < _rvecCentre.size() ? i + 1 : i];
            // The z difference is dropped so that on a slope the borders keep the full half-width
            // in the ground plane and the height of their centre point.
            NiPoint3 kHeading(rkB.x - rkA.x, rkB.y - rkA.y, 0.0f);
            kHeading.Unitize();
            const NiPoint3 kRight(kHeading.y, -kHeading.x, 0.0f);
            vecLeft.push_back(_rvecCentre[i] - kRight * _fHalf);
            vecRight.push_back(_rvecCentre[i] + kRight * _fHalf);
        }
        m_poCentre = std::make_unique<CRoadSpline>(3, 0.0f, _rvecCentre);
        m_poLeft = std::make_unique<CRoadSpline>(3, 0.0f, vecLeft);
        m_poRight = std::make_unique<CRoadSpline>(3, 0.0f, vecRight);
    }
    // The centre spline goes in twice: once as the line to follow and once as the spline that
    // measures the road's length. NoDivisorAtZeroIsReportedAndNothingIsBent passes a different
    // second one. The deformer gets raw pointers while the road keeps ownership, so a road should
    // stay alive as long as a deformer set up from it is in use.
    bool fnInitRoad(BlocDeformer &_roDeformer, f32x _fStart, f32x _fEnd, f32x _fLength, f32x _fWidth,
                    EDeformType _eType = EDeformType_ROAD)
    {
        return _roDeformer.fnInitRoad(_fStart, _fEnd, _fLength, m_poCentre.get(), m_poCentre.get(), m_poLeft.get(),
                                      m_poRight.get(), _fWidth, 0.0f, _eType);
    }
    bool fnInitObject(BlocDeformer &_roDeformer, f32x _fRatio, bool _bReverse, f32x _fWidth)
    {
        return _roDeformer.fnInitObject(_fRatio, _bReverse, m_poCentre.get(), m_poCentre.get(), m_poLeft.get(),
                                        m_poRight.get(), _fWidth, 0.0f, EDeformType_OBJECT);
    }
    std::unique_ptr<CRoadSpline> m_poCentre, m_poLeft, m_poRight;
};

// Both ends are included, so the step is 1 / (_iPoints - 1): 11 points over 100 m lie 10 m apart.
// At least two points are needed, since one would divide zero by zero.
std::vector<NiPoint3> fn_vecLine(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, i32x _iPoints)
{
    std::vector<NiPoint3> vec;
    for (i32x i = 0; i < _iPoints; ++i)
        vec.push_back(_rkFrom + (_rkTo - _rkFrom) * (f32x(i) / f32x(_iPoints - 1)));
    return vec;
}

// The spline's own ends are off by its weights' rounding: centimetres are close enough.
constexpr f32x s_fNear = 0.02f;

// EXPECT rather than ASSERT, so one bad axis does not hide the other two and a caller's loop goes
// on to its next case.
void fn_vExpectNear(const NiPoint3 &_rkGot, const NiPoint3 &_rkWant, f32x _fTolerance, const char *_szWhat)
{
    EXPECT_NEAR(_rkGot.x, _rkWant.x, _fTolerance) << _szWhat;
    EXPECT_NEAR(_rkGot.y, _rkWant.y, _fTolerance) << _szWhat;
    EXPECT_NEAR(_rkGot.z, _rkWant.z, _fTolerance) << _szWhat;
}

class BlocDeformerTest : public ::testing::Test
{
protected:
    // The configuration is global state that EdgeStripsWithAndWithoutTheCitySwitch changes. It is
    // emptied before and after each test so that the city switch cannot leak into another one.
    void SetUp() override
    {
        NiInit();
        fn_vAssertResetSites();
        fn_vReadStageBuilderConfigText("", 0);
    }
    void TearDown() override { fn_vReadStageBuilderConfigText("", 0); }

    // Both roads are built with the fixture object, before SetUp runs, so building them must not
    // depend on anything SetUp prepares.
    SRoad m_oStraight{fn_vecLine(NiPoint3(0, 0, 0), NiPoint3(0, 100, 0), 11), 5.0f};
    // Rises 10 m over 100 m, so the height at any point is y / 10.
    SRoad m_oSlope{fn_vecLine(NiPoint3(0, 0, 0), NiPoint3(0, 100, 10), 11), 5.0f};
};

TEST_F(BlocDeformerTest, RoadBlocFromTenToTwentyMetres)
{
    BlocDeformer oDeformer;
    // Fractions 0.1 to 0.2 of the 100 m road are 10 m to 20 m. The bloc is 10 m long and centred
    // on its origin, so y maps to (y / 10 + 0.5) of that stretch: y = 0 gives 0.5, hence 15 m,
    // while y = 7 gives 1.2, clamped to 1, hence 20 m. Across the road, x = -5 and x = 5 fall on
    // the borders of the 10 m width.
    ASSERT_TRUE(m_oStraight.fnInitRoad(oDeformer, 0.1f, 0.2f, 10.0f, 10.0f));
    EXPECT_FALSE(oDeformer.m_bReverse);
    struct SCase
    {
        NiPoint3 m_kIn, m_kOut;
        const char *m_szWhat;
    } a_oCases[] = {
        {NiPoint3(0, -5, 0), NiPoint3(0, 10, 0), "start"},
        {NiPoint3(0, 5, 0), NiPoint3(0, 20, 0), "end"},
        {NiPoint3(0, 7, 0), NiPoint3(0, 20, 0), "past the end: clamped"},
        {NiPoint3(0, -9, 0), NiPoint3(0, 10, 0), "before the start: clamped"},
        {NiPoint3(-5, 0, 1.5f), NiPoint3(-5, 15, 1.5f), "left border, height kept"},
        {NiPoint3(5, 0, 0), NiPoint3(5, 15, 0), "right border"},
        {NiPoint3(10, 0, 0), NiPoint3(10, 15, 0), "beyond the right border: not clamped"},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiPoint3 kPoint = roCase.m_kIn;
        oDeformer.fnDeform(kPoint);
        fn_vExpectNear(kPoint, roCase.m_kOut, s_fNear, roCase.m_szWhat);
    }
    // Reversed: from 0.2 to 0.1.
    ASSERT_TRUE(m_oStraight.fnInitRoad(oDeformer, 0.2f, 0.1f, 10.0f, 10.0f));
    // The direction comes from the order of the two fractions; no separate flag is passed. The
    // bloc's y = -5 belongs to the first fraction given, 0.2, so it now lands at 20 m instead of
    // 10 m.
    EXPECT_TRUE(oDeformer.m_bReverse);
    NiPoint3 kPoint(0, -5, 0);
    oDeformer.fnDeform(kPoint);
    fn_vExpectNear(kPoint, NiPoint3(0, 20, 0), s_fNear, "reversed start");
}

TEST_F(BlocDeformerTest, ObjectPastTheEndFollowsTheEndTangent)
{
    BlocDeformer oDeformer;
    // An object is placed by one fraction and has no bloc length to be clamped to. Fraction 1.02
    // of 100 m is 102 m, carried on in a straight line beyond the last point.
    ASSERT_TRUE(m_oStraight.fnInitObject(oDeformer, 1.02f, false, 10.0f));
    NiPoint3 kPoint(0, 0, 0);
    oDeformer.fnDeform(kPoint);
    fn_vExpectNear(kPoint, NiPoint3(0, 102, 0), s_fNear, "2 m past the end");
    // Y runs along the road, backwards when reversed.
    ASSERT_TRUE(m_oStraight.fnInitObject(oDeformer, 0.5f, false, 10.0f));
    // For an object, y is in metres along the road from its own place and is not scaled by a bloc
    // length: 50 + 3 = 53 forwards, 50 - 3 = 47 reversed.
    kPoint = NiPoint3(0, 3, 0);
    oDeformer.fnDeform(kPoint);
    fn_vExpectNear(kPoint, NiPoint3(0, 53, 0), s_fNear, "forwards");
    ASSERT_TRUE(m_oStraight.fnInitObject(oDeformer, 0.5f, true, 10.0f));
    kPoint = NiPoint3(0, 3, 0);
    oDeformer.fnDeform(kPoint);
    fn_vExpectNear(kPoint, NiPoint3(0, 47, 0), s_fNear, "reversed");
    // Before the start, back along the start tangent.
    ASSERT_TRUE(m_oStraight.fnInitObject(oDeformer, -0.05f, false, 10.0f));
    kPoint = NiPoint3(0, 0, 0);
    oDeformer.fnDeform(kPoint);
    fn_vExpectNear(kPoint, NiPoint3(0, -5, 0), s_fNear, "5 m before the start");
}

TEST_F(BlocDeformerTest, BuildingOnASlopeKeepsAFlatBaseAtTheHigherEnd)
{
    BlocDeformer oRoad, oBuilding;
    ASSERT_TRUE(m_oSlope.fnInitRoad(oRoad, 0.2f, 0.4f, 10.0f, 10.0f));
    ASSERT_TRUE(m_oSlope.fnInitRoad(oBuilding, 0.2f, 0.4f, 10.0f, 10.0f, EDeformType_BUILDING));
    // The stretch runs from 20 m to 40 m, where the slope is 2 m and 4 m high; the building level
    // is the higher of the two.
    EXPECT_NEAR(oBuilding.m_fBuildingLevel, 4.0f, s_fNear);
    for (f32x y : {-5.0f, 0.0f, 5.0f})
    {
        NiPoint3 kOnRoad(0, y, 1.0f), kBuilt(0, y, 1.0f);
        oRoad.fnDeform(kOnRoad);
        oBuilding.fnDeform(kBuilt);
        // The 10 m bloc is stretched over 20 m of road that climbs from 2 m to 4 m, so the road
        // height is 3 + y / 5: 2 at y = -5 and 4 at y = 5. The vertex's own height of 1 is added
        // on top.
        EXPECT_NEAR(kOnRoad.z, 1.0f + 3.0f + y / 5.0f, s_fNear) << y;
        EXPECT_NEAR(kBuilt.z, 1.0f + 4.0f, s_fNear) << y;
        // Building mode replaces the height alone; the place along the road must match the road
        // bloc's.
        EXPECT_NEAR(kBuilt.y, kOnRoad.y, 1e-4f) << y;
    }
    // Reversed, the higher end is still the one taken.
    ASSERT_TRUE(m_oSlope.fnInitRoad(oBuilding, 0.4f, 0.2f, 10.0f, 10.0f, EDeformType_BUILDING));
    EXPECT_NEAR(oBuilding.m_fBuildingLevel, 4.0f, s_fNear);
}

TEST_F(BlocDeformerTest, VectorsTurnByTheHeadingThenByTheSlope)
{
    // Along X and level: the heading turns the bloc's Y onto X; the slope turn is the identity.
    SRoad oAlongX(fn_vecLine(NiPoint3(0, 0, 0), NiPoint3(100, 0, 0), 11), 5.0f);
    BlocDeformer oDeformer;
    ASSERT_TRUE(oAlongX.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    // The three vectors are unit axes, so each result shows directly where one axis of the bloc
    // ends up. They are passed by pointer and turned in place, and the later calls pass the normal
    // alone.
    NiPoint3 kPoint(0, 0, 0), kNormal(0, 1, 0), kBinormal(1, 0, 0), kTangent(0, 0, 1);
    oDeformer.fnDeform(kPoint, &kNormal, &kBinormal, &kTangent);
    fn_vExpectNear(kNormal, NiPoint3(1, 0, 0), 1e-4f, "Y onto the heading");
    fn_vExpectNear(kBinormal, NiPoint3(0, -1, 0), 1e-4f, "X across");
    fn_vExpectNear(kTangent, NiPoint3(0, 0, 1), 1e-4f, "up stays");
    // Reversed: the heading is negated.
    ASSERT_TRUE(oAlongX.fnInitRoad(oDeformer, 0.6f, 0.4f, 20.0f, 10.0f));
    kNormal = NiPoint3(0, 1, 0);
    // kPoint still holds the previous result and is not reset. That does no harm here, because the
    // road is straight and its heading is the same at every point; the normal is what gets
    // checked.
    oDeformer.fnDeform(kPoint, &kNormal);
    fn_vExpectNear(kNormal, NiPoint3(-1, 0, 0), 1e-4f, "reversed heading");

    // Rising along X: the centre's tangent has no y, so the slope turn about Y is a quarter
    // turn; applied after the heading turn, it takes the bloc's Y up to Z.
    SRoad oRising(fn_vecLine(NiPoint3(0, 0, 0), NiPoint3(100, 0, 10), 11), 5.0f);
    ASSERT_TRUE(oRising.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    kNormal = NiPoint3(0, 1, 0);
    oDeformer.fnDeform(kPoint, &kNormal);
    // Step by step: the heading turn takes (0, 1, 0) to (1, 0, 0), then the quarter turn about Y
    // takes that to (0, 0, 1). In the opposite order the turn about Y would leave (0, 1, 0) alone
    // and the result would be (1, 0, 0).
    fn_vExpectNear(kNormal, NiPoint3(0, 0, 1), 1e-3f, "heading, then slope");

    // Up the slope along Y: Ry by the slope angle takes up to (-sin a, 0, cos a).
    ASSERT_TRUE(m_oSlope.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    kNormal = NiPoint3(0, 0, 1);
    oDeformer.fnDeform(kPoint, &kNormal);
    // About 0.0997 radians, so the expected normal is close to (-0.0995, 0, 0.9950). The road
    // heads along +Y, which makes the heading turn the identity and leaves the slope turn to be
    // seen by itself.
    const f32x a = std::atan2(10.0f, 100.0f);
    fn_vExpectNear(kNormal, NiPoint3(-std::sin(a), 0, std::cos(a)), 1e-3f, "slope");
}

TEST_F(BlocDeformerTest, ABendCarriesTheBlocAcrossItsBorders)
{
    // A quarter circle of radius 50 around (50, 0), from (0, 0) heading +Y to (50, 50) heading +X.
    std::vector<NiPoint3> vecArc;
    // Thirteen points 7.5 degrees apart: i = 0 gives (0, 0) and i = 12 gives a quarter turn, (50,
    // 50).
    for (i32x i = 0; i <= 12; ++i)
    {
        const f32x fAngle = NI_PI * f32x(i) / 24.0f;
        vecArc.push_back(NiPoint3(50.0f - 50.0f * std::cos(fAngle), 50.0f * std::sin(fAngle), 0.0f));
    }
    SRoad oBend(vecArc, 5.0f);
    BlocDeformer oDeformer;
    // The stretch is centred on fraction 0.5, so the points below, all at y = 0, land half-way
    // round, at 45 degrees.
    ASSERT_TRUE(oBend.fnInitRoad(oDeformer, 0.45f, 0.55f, 10.0f, 10.0f));
    NiPoint3 kLeft(-5, 0, 0), kRight(5, 0, 0), kMiddle(0, 0, 0), kNormal(0, 1, 0);
    oDeformer.fnDeform(kLeft);
    oDeformer.fnDeform(kRight);
    oDeformer.fnDeform(kMiddle, &kNormal);
    // Half-way round the right-hand bend the outer (left) border lies 55 m from the centre
    // of the turn and the inner one 45 m.
    const NiPoint3 kTurn(50, 0, 0);
    // The tolerance is wider than s_fNear because the spline is shaped by a handful of points and
    // is not a true circle. Distances from the centre of the turn are compared, so a small shift
    // along the road does not matter.
    EXPECT_NEAR((kLeft - kTurn).Length(), 55.0f, 0.3f);
    EXPECT_NEAR((kRight - kTurn).Length(), 45.0f, 0.3f);
    EXPECT_NEAR((kMiddle - kTurn).Length(), 50.0f, 0.3f);
    // The bloc's Y follows the heading there, (1, 1) / sqrt 2.
    fn_vExpectNear(kNormal, NiPoint3(0.70710678f, 0.70710678f, 0), 0.02f, "heading in the bend");
}

TEST_F(BlocDeformerTest, GeometryIsBakedThenBentWithItsBinormalsAndTangents)
{
    SRoad oAlongX(fn_vecLine(NiPoint3(0, 0, 0), NiPoint3(100, 0, 0), 11), 5.0f);
    BlocDeformer oDeformer;
    ASSERT_TRUE(oAlongX.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    auto *pkVertex = new NiPoint3[3]{NiPoint3(0, -10, 0), NiPoint3(0, 0, 0), NiPoint3(2, 10, 0)};
    // One array holds three blocks of three, one entry per vertex in each: normals first, then
    // binormals, then tangents. Each block gets a different axis so that a mix-up between them
    // would show in the results. The shape takes over the arrays, which is why nothing here
    // deletes them.
    auto *pkNormal = new NiPoint3[9];
    for (i32x i = 0; i < 3; ++i)
    {
        pkNormal[i] = NiPoint3(0, 0, 1);
        pkNormal[3 + i] = NiPoint3(0, 1, 0);
        pkNormal[6 + i] = NiPoint3(1, 0, 0);
    }
    auto *pusList = new ui16x[3]{0, 1, 2};
    NiPointer<NiTriShape> spShape = new NiTriShape(3, pkVertex, pkNormal, nullptr, nullptr, 0, 0x1000, 1, pusList);
    // Moved 2 m along the bloc: (2, 10) becomes (2, 12).
    spShape->SetTranslate(NiPoint3(0, 2, 0));
    oDeformer.fnDeformGeometry(spShape);

    // The translation is now part of the vertices. Left on the shape, it would be applied a second
    // time when the shape is drawn.
    EXPECT_EQ(spShape->GetTranslate(), NiPoint3(0, 0, 0));
    NiGeometryData *pkData = spShape->GetModelData();
    // Road fraction 0.4 + 0.2 x (y / 20 + 0.5) after the 2 m move; x = 2 lies 2 m right of
    // the heading +X.
    fn_vExpectNear(pkData->GetVertices()[0], NiPoint3(42, 0, 0), s_fNear, "translated");
    fn_vExpectNear(pkData->GetVertices()[1], NiPoint3(52, 0, 0), s_fNear, "translated to the middle");
    fn_vExpectNear(pkData->GetVertices()[2], NiPoint3(60, -2, 0), s_fNear, "clamped to the end");
    fn_vExpectNear(pkData->GetNormals()[0], NiPoint3(0, 0, 1), 1e-4f, "normal");
    fn_vExpectNear(pkData->GetNormals()[3], NiPoint3(1, 0, 0), 1e-4f, "binormal");
    fn_vExpectNear(pkData->GetNormals()[6], NiPoint3(0, -1, 0), 1e-4f, "tangent");
    // The bound must be worked out again from the bent vertices: they span x = 42 to 60, whose
    // middle is 51, while the original ones lay around x = 1.
    EXPECT_NEAR(pkData->GetBound().GetCenter().x, 51.0f, 0.1f);
}

TEST_F(BlocDeformerTest, BuildingExtentsSetTheGeometrysBuildingLevel)
{
    BlocDeformer oDeformer;
    ASSERT_TRUE(m_oSlope.fnInitRoad(oDeformer, 0.2f, 0.4f, 10.0f, 10.0f));
    // All three vertices share one y, so the whole triangle sits at one place on the road, and a
    // height other than the road's there can come only from the building level.
    auto fn_pkShape = [](f32x _fY) {
        auto *pkVertex = new NiPoint3[3]{NiPoint3(0, _fY, 0), NiPoint3(1, _fY, 0), NiPoint3(0, _fY, 3)};
        return new NiTriShape(3, pkVertex, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2});
    };
    NiPointer<NiTriShape> spHouse = fn_pkShape(-5.0f), spRoad = fn_pkShape(-5.0f);
    spHouse->AddExtraDataByKey("building_min", new NiFloatExtraData(-5.0f));
    spHouse->AddExtraDataByKey("building_max", new NiFloatExtraData(5.0f));
    // The extents -5 and 5 cover the whole bloc, so they map to 20 m and 40 m, with heights 2 and
    // 4. The base goes to the higher one and the vertex at z = 3 to 7, although the triangle
    // itself stands at the 20 m end.
    oDeformer.fnDeformGeometry(spHouse);
    EXPECT_NEAR(spHouse->GetModelData()->GetVertices()[0].z, 4.0f, s_fNear);
    EXPECT_NEAR(spHouse->GetModelData()->GetVertices()[2].z, 7.0f, s_fNear);
    // The building mode holds for one geometry. If it stayed on, the road shape deformed next
    // would be flattened as well.
    EXPECT_EQ(oDeformer.m_eDeformType, EDeformType_ROAD);
    // The next geometry follows the road again.
    oDeformer.fnDeformGeometry(spRoad);
    EXPECT_NEAR(spRoad->GetModelData()->GetVertices()[0].z, 2.0f, s_fNear);
    // One of the two alone does nothing.
    NiPointer<NiTriShape> spHalf = fn_pkShape(-5.0f);
    spHalf->AddExtraDataByKey("building_max", new NiFloatExtraData(5.0f));
    oDeformer.fnDeformGeometry(spHalf);
    EXPECT_NEAR(spHalf->GetModelData()->GetVertices()[0].z, 2.0f, s_fNear);
}

TEST_F(BlocDeformerTest, InstanceChildTurnsWithTheRoadAndTheNodeIsReset)
{
    BlocDeformer oDeformer;
    ASSERT_TRUE(m_oStraight.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    NiNodePtr spBloc = new NiNode;
    // The bloc's own translation and tilt are there to be ignored: the lamp must end up at (2, 50,
    // 1), with nothing of (7, 8, 9) in it.
    spBloc->SetTranslate(NiPoint3(7, 8, 9));
    NiMatrix3 kTilt;
    kTilt.MakeXRotation(0.3f);
    spBloc->SetRotate(kTilt);
    NiNode *pkLamp = new NiNode;
    pkLamp->SetTranslate(NiPoint3(2, 0, 1));
    // The "instance" key makes a child be moved and turned as a whole. pkPlain has the same
    // translation without the key and must stay where it is.
    pkLamp->AddExtraDataByKey("instance", new NiStringExtraData(""));
    NiNode *pkPlain = new NiNode;
    pkPlain->SetTranslate(NiPoint3(2, 0, 1));
    // The parent's references keep both children alive, so the raw pointers stay good for as long
    // as spBloc holds them.
    spBloc->AttachChild(pkLamp);
    spBloc->AttachChild(pkPlain);

    oDeformer.fnDeformInstances(spBloc);
    fn_vExpectNear(pkLamp->GetTranslate(), NiPoint3(2, 50, 1), s_fNear, "instance moved");
    // The road heads along +Y, 90 degrees from the X axis, and an instance takes that angle as its
    // turn about Z.
    NiMatrix3 kQuarter;
    kQuarter.MakeZRotation(NI_PI / 2.0f);
    for (i32x r = 0; r < 3; ++r)
        for (i32x c = 0; c < 3; ++c)
            EXPECT_NEAR(pkLamp->GetRotate().GetEntry(r, c), kQuarter.GetEntry(r, c), 1e-4f) << r << c;
    // These comparisons are exact because the plain child is not touched and the node's transform
    // is set outright, not computed.
    EXPECT_EQ(pkPlain->GetTranslate(), NiPoint3(2, 0, 1));
    EXPECT_EQ(spBloc->GetTranslate(), NiPoint3(0, 0, 0));
    EXPECT_EQ(spBloc->GetRotate(), NiMatrix3::IDENTITY);
}

TEST_F(BlocDeformerTest, OutlineCorners)
{
    BlocDeformer oDeformer;
    ASSERT_TRUE(m_oStraight.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    // Starts with one point in it to show that the four corners are appended and the existing
    // contents kept.
    std::vector<NiPoint3> vecOutline{NiPoint3(1, 1, 1)};
    oDeformer.fnGetOutline(vecOutline, 20.0f, 4.0f);
    ASSERT_EQ(vecOutline.size(), 5u);
    // The corners in bloc space are (-4, -10), (0, -10), (0, 10) and (-4, 10): the 4 m width
    // reaches left from the centre line and the 20 m length is centred on the origin. The order
    // runs round the outline, from the start of the stretch at 40 m to its end at 60 m and back to
    // the left side.
    fn_vExpectNear(vecOutline[1], NiPoint3(-4, 40, 0), s_fNear, "corner 0");
    fn_vExpectNear(vecOutline[2], NiPoint3(0, 40, 0), s_fNear, "corner 1");
    fn_vExpectNear(vecOutline[3], NiPoint3(0, 60, 0), s_fNear, "corner 2");
    fn_vExpectNear(vecOutline[4], NiPoint3(-4, 60, 0), s_fNear, "corner 3");
}

TEST_F(BlocDeformerTest, EdgeStripsWithAndWithoutTheCitySwitch)
{
    BlocDeformer oDeformer;
    ASSERT_TRUE(m_oStraight.fnInitRoad(oDeformer, 0.4f, 0.6f, 20.0f, 10.0f));
    struct SCase
    {
        bool m_bCity;
        i32x m_iSegments;
        bool m_bFirst, m_bLast, m_bLeft, m_bRight;
        i32x m_iLocality;
        // The expected x of each row, and so the expected number of rows. N segments give N + 1
        // rows when m_bLast is set and N otherwise. With the city switch on, an enabled side moves
        // outwards by an amount that depends on the locality: 5 m for 3, 1.5 m for 1 and nothing
        // for 0. The first row of a first bloc and the closing row of a last bloc stay on the
        // border.
        std::vector<f32x> m_vecLeftX, m_vecRightX;
    } a_oCases[] = {
        {false, 4, false, true, true, true, 3, {-5, -5, -5, -5, -5}, {5, 5, 5, 5, 5}},
        {true, 4, false, true, true, true, 3, {-10, -10, -10, -10, -5}, {10, 10, 10, 10, 5}},
        {true, 4, true, false, true, false, 3, {-5, -10, -10, -10}, {5, 5, 5, 5}},
        {true, 2, false, false, false, true, 1, {-5, -5}, {6.5f, 6.5f}},
        {true, 2, false, true, true, true, 0, {-5, -5, -5}, {5, 5, 5}},
        {true, 0, false, true, true, true, 3, {}, {}},
    };
    for (const SCase &roCase : a_oCases)
    {
        // 27 is the length of the text, counted by hand, so it has to change along with the text.
        fn_vReadStageBuilderConfigText(roCase.m_bCity ? "<c><generate city='1'/></c>" : "", roCase.m_bCity ? 27 : 0);
        std::vector<BlocDeformer::tdPointPair> vecPairs;
        oDeformer.fnGetEdgeStrip(vecPairs, roCase.m_iSegments, roCase.m_bFirst, roCase.m_bLast, roCase.m_bLeft,
                                 roCase.m_bRight, roCase.m_iLocality);
        // ASSERT, because the loop below indexes the expected lists by row. Only the left list's
        // size is checked, so both lists of a case must have the same length.
        ASSERT_EQ(vecPairs.size(), roCase.m_vecLeftX.size()) << roCase.m_iSegments;
        for (size_t i = 0; i < vecPairs.size(); ++i)
        {
            // With zero segments there are no rows, so this division is not reached.
            const f32x y = 40.0f + 20.0f * f32x(i) / f32x(roCase.m_iSegments);
            fn_vExpectNear(vecPairs[i].first, NiPoint3(roCase.m_vecLeftX[i], y, 0), s_fNear, "left");
            fn_vExpectNear(vecPairs[i].second, NiPoint3(roCase.m_vecRightX[i], y, 0), s_fNear, "right");
        }
    }
}

TEST_F(BlocDeformerTest, NoDivisorAtZeroIsReportedAndNothingIsBent)
{
    // A spline of a single point has no length, which makes it a zero divisor when used to measure
    // the road.
    CRoadSpline oPoint(3, 0.0f, {NiPoint3(3, 3, 3)});
    struct SCase
    {
        f32x m_fLength, m_fWidth;
        bool m_bPointRoad;
        EDeformType m_eType;
    } a_oCases[] = {
        {10.0f, 0.0f, false, EDeformType_ROAD},    {0.0f, 10.0f, false, EDeformType_ROAD},
        {-1.0f, 10.0f, false, EDeformType_BUILDING}, {10.0f, 10.0f, true, EDeformType_ROAD},
        {10.0f, 10.0f, false, EDeformType_OBJECT},
    };
    for (const SCase &roCase : a_oCases)
    {
        BlocDeformer oDeformer;
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        // Done for every case so that a report made in an earlier one cannot keep this one from
        // being counted.
        fn_vAssertResetSites();
        CRoadSpline *poLength = roCase.m_bPointRoad ? &oPoint : m_oStraight.m_poCentre.get();
        EXPECT_FALSE(oDeformer.fnInitRoad(0.1f, 0.2f, roCase.m_fLength, m_oStraight.m_poCentre.get(), poLength,
                                          m_oStraight.m_poLeft.get(), m_oStraight.m_poRight.get(), roCase.m_fWidth, 0.0f,
                                          roCase.m_eType));
        EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
        EXPECT_FALSE(oDeformer.fnIsValid());
        NiPoint3 kPoint(1, 2, 3), kNormal(0, 0, 1);
        oDeformer.fnDeform(kPoint, &kNormal);
        // Compared exactly: a deformer that was refused must leave its input untouched, not merely
        // close to it.
        EXPECT_EQ(kPoint, NiPoint3(1, 2, 3));
        EXPECT_EQ(kNormal, NiPoint3(0, 0, 1));
        auto *pkVertex = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
        NiPointer<NiTriShape> spShape = new NiTriShape(3, pkVertex, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2});
        spShape->SetTranslate(NiPoint3(5, 5, 5));
        oDeformer.fnDeformGeometry(spShape);
        // The translation must not be baked in either: had it been, this vertex would be (6, 5,
        // 5). The checks after fnDeformInstances confirm that the shape and the node both keep
        // their (5, 5, 5).
        EXPECT_EQ(spShape->GetModelData()->GetVertices()[1], NiPoint3(1, 0, 0));
        NiNodePtr spBloc = new NiNode;
        spBloc->SetTranslate(NiPoint3(5, 5, 5));
        spBloc->AttachChild(spShape);
        oDeformer.fnDeformInstances(spBloc);
        EXPECT_EQ(spBloc->GetTranslate(), NiPoint3(5, 5, 5));
        EXPECT_EQ(spShape->GetTranslate(), NiPoint3(5, 5, 5));
        EXPECT_TRUE(std::isfinite(spShape->GetModelData()->GetVertices()[1].x));
    }
    BlocDeformer oObject;
    // An object takes no bloc length, which leaves the road's length and the width as the divisors
    // to test.
    EXPECT_FALSE(oObject.fnInitObject(0.5f, false, m_oStraight.m_poCentre.get(), &oPoint, m_oStraight.m_poLeft.get(),
                                      m_oStraight.m_poRight.get(), 10.0f, 0.0f, EDeformType_OBJECT));
    EXPECT_FALSE(m_oStraight.fnInitObject(oObject, 0.5f, false, 0.0f));
    // The same deformer was refused twice just before; a failed setup does not stop a later valid
    // one.
    EXPECT_TRUE(m_oStraight.fnInitObject(oObject, 0.5f, false, 1.0f));
}

TEST_F(BlocDeformerTest, TimersNest)
{
    // Each clock read uses up one entry, so the values also show how many reads were made. If the
    // nested start and stop read the clock too, they would take 350 and 1000, and the outer stop
    // would get 1600 instead of 350.
    const i64x a_llReadings[] = {100, 350, 1000, 1600, 2000};
    Plat_fn_vScriptPerformanceCounter(a_llReadings, 5, 1000);
    // The timers are static and outlive a test, so they are cleared here and again at the end.
    BlocDeformer::s_fn_vResetTimer(BlocDeformer::ms_iAllTimers);
    BlocDeformer::s_fn_vStartTimer(EDeformType_ROAD);  // reads 100
    BlocDeformer::s_fn_vStartTimer(EDeformType_ROAD);  // nested: no reading
    BlocDeformer::s_fn_vStopTimer(EDeformType_ROAD);
    EXPECT_EQ(BlocDeformer::s_fn_iGetTimerDepth(EDeformType_ROAD), 1);
    BlocDeformer::s_fn_vStopTimer(EDeformType_ROAD);   // reads 350
    // 350 - 100: the time between the outermost start and stop.
    EXPECT_EQ(BlocDeformer::s_fn_uiGetTimer(EDeformType_ROAD), 250u);
    EXPECT_EQ(BlocDeformer::s_fn_iGetTimerDepth(EDeformType_ROAD), 0);
    // A stop without a start changes nothing.
    BlocDeformer::s_fn_vStopTimer(EDeformType_ROAD);
    EXPECT_EQ(BlocDeformer::s_fn_uiGetTimer(EDeformType_ROAD), 250u);
    // All three at once: each reads the counter.
    BlocDeformer::s_fn_vStartTimer(BlocDeformer::ms_iAllTimers); // 1000, 1600, 2000
    EXPECT_EQ(BlocDeformer::s_fn_iGetTimerDepth(EDeformType_OBJECT), 1);
    BlocDeformer::s_fn_vResetTimer(EDeformType_BUILDING);
    EXPECT_EQ(BlocDeformer::s_fn_iGetTimerDepth(EDeformType_BUILDING), 0);
    // OBJECT started from zero and is still running, so its value is its start reading and not an
    // elapsed time. It is 2000 because this timer is the last of the three to read the clock.
    // Resetting BUILDING has left it alone.
    EXPECT_EQ(BlocDeformer::s_fn_uiGetTimer(EDeformType_OBJECT), 2000u);
    BlocDeformer::s_fn_vResetTimer(BlocDeformer::ms_iAllTimers);
    EXPECT_EQ(BlocDeformer::s_fn_iGetTimerDepth(EDeformType_OBJECT), 0);
    // Ends the scripted readings, so that code timed after this test does not go on using them.
    Plat_fn_vEndPerformanceCounterScript();
}

// A plain TEST without the fixture: the road ends need neither the engine's start-up nor a spline.
TEST(BlocDeformerRoadEnds, ZeroAtConstructionThenSetEndByEnd)
{
    BlocDeformer_CRoadEnds oEnds;
    for (const BlocDeformer_SRoadEnd &roEnd : oEnds.m_a2_oEnd)
    {
        EXPECT_FALSE(roEnd.m_bSet);
        EXPECT_EQ(roEnd.m_iValue, 0);
        EXPECT_EQ(roEnd.m_kVector1, NiPoint3(0, 0, 0));
    }
    // The start is kept in element 0 and the end in element 1. The two setters after these fill
    // both ends in one call, start first: 7 goes to element 0 and 8 to element 1.
    oEnds.fnSetStart(4, NiPoint3(1, 2, 3), NiPoint3(0, 1, 0));
    oEnds.fnSetEnd(5, NiPoint3(4, 5, 6), NiPoint3(1, 0, 0));
    oEnds.fnSetRemainingDirections(NiPoint3(0, -1, 0), NiPoint3(-1, 0, 0));
    oEnds.fnSetSecondValues(7, 8);
    EXPECT_TRUE(oEnds.m_a2_oEnd[0].m_bSet);
    EXPECT_EQ(oEnds.m_a2_oEnd[1].m_iValue, 5);
    EXPECT_EQ(oEnds.m_a2_oEnd[1].m_kPoint, NiPoint3(4, 5, 6));
    EXPECT_EQ(oEnds.m_a2_oEnd[0].m_kRemainingDirection, NiPoint3(0, -1, 0));
    EXPECT_EQ(oEnds.m_a2_oEnd[1].m_iSecondValue, 8);
}

} // namespace
