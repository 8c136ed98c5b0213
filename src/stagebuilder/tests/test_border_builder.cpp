// Road border builder and roadside audience: sampling and turn classes, the placement
// policies and their conditions, row conflicts, instantiation on the rows, the spectator
// density and the spectators themselves.
#include "stagebuilder/tests/BorderFixture.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <map>
#include <set>

namespace
{
using namespace BorderFixture;

// Shared by every test here: a flat ground, a selection of templates and a parent node for the
// placed objects. Make wires a builder to them, so a test may either call single steps on it or go
// through Run and then look at what hangs under the parent.
class BuilderTest : public BorderTest
{
protected:
    // The base fixture is set up first, then the ground at height 0, the level the flat test roads
    // lie on. Tests that need another ground replace m_poGround before they call Make.
    void SetUp() override
    {
        BorderTest::SetUp();
        m_poGround = fn_poFlatLandscape(0.0f);
    }
    // The builder gets the addresses of the section's profile, centre and edges, so the section
    // must outlive it. Side 1 is the left edge, side 2 the right. The 4.5 is the distance from the
    // centre line to which the row offsets are added in the tests of the rows.
    RoadBorderBuilderPtr Make(SSection &_roSection, i32x _iSide = 1, f32x _fStart = 0.0f, f32x _fEnd = 0.0f, i32x _iKind = 0,
                              bool _bOnRoute = false)
    {
        RoadBorderBuilderPtr spBuilder = new RoadBorderBuilder;
        spBuilder->fnSetup(_iKind, _iSide, _fStart, _fEnd, &_roSection.m_oProfile, &_roSection.m_oCentre, &_roSection.m_oLeft,
                           &_roSection.m_oRight, 4.5f, 0, _bOnRoute, m_spParent);
        // These are set by hand so that fnSampleSection, fnRejectPosition, fnPlaceAudience and the
        // like can be called without fnRunWithSelection. The landscape is a raw pointer into the
        // fixture: a builder made before m_poGround is replaced must not be used after it.
        spBuilder->m_poBorderData = &m_oData;
        spBuilder->m_poSelection = &m_oSelection;
        spBuilder->m_poLandscape = m_poGround.get();
        return spBuilder;
    }
    // True means that the builder could run, not that it placed something: a run whose templates
    // have no skin or no row also returns true. Tests therefore look at the parent node as well.
    bool Run(RoadBorderBuilder *_poBuilder)
    {
        return _poBuilder->fnRunWithSelection(&m_oData, &m_oSelection, m_poGround.get());
    }
    static std::vector<f32x> Positions(const RoadBorderBuilder *_poBuilder)
    {
        std::vector<f32x> vec;
        for (const RoadBorderSample &ro : _poBuilder->m_vecSamples)
            vec.push_back(ro.m_fPosition);
        return vec;
    }
    // A row entry is a pair whose first member is the distance along the section. Reading the rows
    // shows what a placement policy chose before any node's coordinates come into it.
    static std::vector<f32x> RowPositions(const tdBorderRowList &_roRow)
    {
        std::vector<f32x> vec;
        for (const auto &ro : _roRow)
            vec.push_back(ro.first);
        return vec;
    }
    // Make hands over the node held at that moment. Tests with several cases assign a new one
    // before each, otherwise the objects of earlier cases would be counted again.
    NiNodePtr m_spParent = new NiNode;
    // Templates pile up in the selection, so loops call fnClear before they add those of the next
    // case.
    RoadBorderObjSelection m_oSelection;
    // Owned here; builders see it through a raw pointer.
    std::unique_ptr<Landscape> m_poGround;
};

// ---- samples ----

TEST_F(BuilderTest, AStraightFlatSectionIsSampledEveryElevenMetres)
{
    SSection oSection(fn_vecRoad(25.0f));
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    EXPECT_NEAR(spBuilder->m_fSectionLength, 25.0f, 0.01f);
    ASSERT_TRUE(spBuilder->fnSampleSection());
    // The walk starts at 0 and adds 11 while it stays on the road: the next sample would lie at
    // 33, past the end at 25.
    EXPECT_EQ(Positions(spBuilder), (std::vector<f32x>{0.0f, 11.0f, 22.0f}));
    for (const RoadBorderSample &ro : spBuilder->m_vecSamples)
        EXPECT_EQ(ro.m_uiFlags, RoadBorderSample::s_fn_uiFlags(1, 1, 2)) << ro.m_fPosition;
    // Margins move the walk, side 2 reads the road from its far end.
    RoadBorderBuilderPtr spMargins = Make(oSection, 2, 3.0f, 2.0f);
    // 25 - 3 - 2 leaves 20 usable metres, from 3 to 23. The walk starts at the margin: 3, 14, and
    // 25 would be too far.
    EXPECT_NEAR(spMargins->m_fUsableLength, 20.0f, 0.01f);
    ASSERT_TRUE(spMargins->fnSampleSection());
    EXPECT_EQ(Positions(spMargins), (std::vector<f32x>{3.0f, 14.0f}));
}

TEST_F(BuilderTest, ClimbsDescentsAndBendsSetTheClasses)
{
    // The road takes its grade as rise per metre while fnGetSlope answers with an angle in
    // radians, hence the tangent here and the plain 8 degrees (about 0.14) below. That is above
    // the 6 degree limit of slope class 2.
    const f32x fGrade8 = std::tan(8.0f * s_fPi / 180.0f);
    SSection oClimb(fn_vecRoad(300.0f, 0.0f, 0.0f, 0.0f, fGrade8));
    RoadBorderBuilderPtr spClimb = Make(oClimb);
    bool bClimb = false;
    EXPECT_NEAR(spClimb->fnGetSlope(150.0f, &bClimb), 8.0f * s_fPi / 180.0f, 2e-3f);
    EXPECT_TRUE(bClimb);
    ASSERT_TRUE(spClimb->fnSampleSection());
    EXPECT_EQ(spClimb->m_vecSamples[5].fnSlopeClass(), 2u);
    EXPECT_EQ(spClimb->m_vecSamples[5].fnClimbClass(), 1u); // the race climbs here
    // Where the section runs against the race, the race descends it.
    RoadBorderBuilderPtr spDown = Make(oClimb, 2);
    // The same rising road is given to side 2 with route information whose last argument is 1. The
    // climb class has to follow the direction of the race, so it becomes 2 where the first builder
    // gave 1.
    spDown->fnSetRouteInfo(0.0f, 1000.0f, 1);
    ASSERT_TRUE(spDown->fnSampleSection());
    EXPECT_EQ(spDown->m_vecSamples[5].fnClimbClass(), 2u);

    // A 10 m radius bend is hard; its turn is positive to the left and the left side is inner.
    SSection oBend(fn_vecRoad(40.0f, 10.0f, s_fPi / 2.0f, 40.0f));
    // The arc is 10 * pi / 2 = 15.7 m long and runs from 40 to 55.7, so 48 lies about its middle
    // and 10 on the straight before it.
    RoadBorderBuilderPtr spBend = Make(oBend);
    EXPECT_GT(spBend->fnGetTurn(48.0f), RoadBorderBuilder::ms_fHardTurn);
    EXPECT_NEAR(spBend->fnGetTurn(10.0f), 0.0f, 1e-3f);
    EXPECT_TRUE(spBend->fnIsInnerSide(0.2f));
    ASSERT_TRUE(spBend->fnSampleSection());
    ui32x uiHard = 0;
    for (const RoadBorderSample &ro : spBend->m_vecSamples)
        uiHard += ro.fnTurnClass() == 4;
    // Steps of 11 m would put at most two samples inside the 15.7 m arc, so the walk has to be
    // finer there. The upper limit of 40 samples keeps the fine step from spreading over the whole
    // road.
    EXPECT_GT(uiHard, 2u);
    EXPECT_LT(spBend->m_vecSamples.size(), 40u);
}

TEST_F(BuilderTest, TurnClassesAtTheirBoundaries)
{
    SSection oSection(fn_vecRoad(25.0f));
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    // Pairs just below and at each limit: the limit itself belongs to the higher class, as
    // 0.0981748 is already 4. The last value, -0.2, shows that the class depends on the size of
    // the turn and not on its sign.
    const f32x a_fTurn[] = {0.09817477f, 0.0981748f, 0.032724924f, 0.03272493f, 0.012271847f, 0.01227185f, -0.2f};
    const ui32x a_uiClass[] = {3, 4, 2, 3, 1, 2, 4};
    // The turn class sits in the lowest byte of the flags and the slope class in the next, so each
    // is masked out before it is compared.
    for (size_t i = 0; i < 7; i++)
        EXPECT_EQ(spBuilder->fnMakeFlags(a_fTurn[i], 0.0f, false) & 0xFF, a_uiClass[i]) << a_fTurn[i];
    // The limit between the slope classes is 6 degrees in radians, and it too belongs to the
    // higher class.
    EXPECT_EQ((spBuilder->fnMakeFlags(0.0f, 0.10471975f, false) >> 8) & 0xFF, 1u);
    EXPECT_EQ((spBuilder->fnMakeFlags(0.0f, 0.10471976f, false) >> 8) & 0xFF, 2u);
}

TEST_F(BuilderTest, ShortTurningRunsAreLoweredByTheirLength)
{
    SSection oSection(fn_vecRoad(25.0f));
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    struct SCase
    {
        // Class of the second sample in the run, the length of the run, and the class both samples
        // must end with. Class 4 needs 10 m or falls to 1; class 3 needs 20 m, falls to 2 from 15
        // m and to 1 below that; class 2 needs 30 m. A lowered class is not measured again: 3 over
        // 15 m stays at 2 although a run of class 2 would need 30 m.
        ui32x m_uiClass;
        f32x m_fLength;
        ui32x m_uiExpected;
    } a_oCases[] = {{4, 8.0f, 1},   {4, 9.99f, 1}, {4, 10.0f, 4}, {4, 12.0f, 4}, {3, 14.9f, 1},
                    {3, 15.0f, 2},  {3, 19.0f, 2}, {3, 20.0f, 3}, {2, 29.0f, 1}, {2, 30.0f, 2}};
    for (const SCase &o : a_oCases)
    {
        const ui32x uiFlat = RoadBorderSample::s_fn_uiFlags(1, 1, 2);
        // The run starts at 10 and its length is taken up to the flat sample that closes it, at 10
        // + length. Its first sample has class 2 and the second the class of the case, so the
        // expected values also show that the whole run is judged by its highest class: {4, 12}
        // turns both into 4.
        spBuilder->m_vecSamples = {{0.0f, 0.0f, 0.0f, uiFlat},
                                   {10.0f, 0.2f, 0.0f, RoadBorderSample::s_fn_uiFlags(2, 1, 2)},
                                   {11.0f, 0.2f, 0.0f, RoadBorderSample::s_fn_uiFlags(o.m_uiClass, 1, 2)},
                                   {10.0f + o.m_fLength, 0.0f, 0.0f, uiFlat}};
        spBuilder->fnSmoothTurnClasses();
        EXPECT_EQ(spBuilder->m_vecSamples[1].fnTurnClass(), o.m_uiExpected) << o.m_uiClass << " " << o.m_fLength;
        EXPECT_EQ(spBuilder->m_vecSamples[2].fnTurnClass(), o.m_uiExpected);
        // Smoothing may rewrite the turn class alone; the other classes share the same flags word
        // and must come through unchanged.
        EXPECT_EQ(spBuilder->m_vecSamples[2].fnSlopeClass(), 1u);
    }
    // A run reaching the last sample keeps its highest class.
    spBuilder->m_vecSamples = {{0.0f, 0.0f, 0.0f, RoadBorderSample::s_fn_uiFlags(1, 1, 2)},
                               {10.0f, 0.2f, 0.0f, RoadBorderSample::s_fn_uiFlags(2, 1, 2)},
                               {11.0f, 0.2f, 0.0f, RoadBorderSample::s_fn_uiFlags(4, 1, 2)}};
    // No flat sample closes this run, so there is no length to lower it by. Its samples are just 1
    // m apart, yet the first is raised from 2 to 4.
    spBuilder->fnSmoothTurnClasses();
    EXPECT_EQ(spBuilder->m_vecSamples[1].fnTurnClass(), 4u);
}

// ---- placement ----

TEST_F(BuilderTest, UniformAndChaoticPlacementsAndWhatPlacesNothing)
{
    SSection oSection(fn_vecRoad(100.0f));
    struct SCase
    {
        // Uniform placement divides the usable length by the distance and drops the fraction: 100
        // / 10 gives 10 objects, 100 / 100.5 none. A distance of 0 places nothing and is not
        // divided by; a chaotic template with density 0 places nothing either.
        i32x m_iPlacement;
        f32x m_fDistance, m_fDensity;
        size_t m_uiCount;
    } a_oCases[] = {{RoadBorderObject_EPlacement_Uniform, 10.0f, 0.0f, 10},
                    {RoadBorderObject_EPlacement_Uniform, 0.0f, 0.0f, 0},
                    {RoadBorderObject_EPlacement_Uniform, 100.5f, 0.0f, 0},
                    {RoadBorderObject_EPlacement_Chaotic, 0.0f, 0.0f, 0},
                    {RoadBorderObject_EPlacement_Chaotic, 5.0f, 0.0f, 0}};
    for (const SCase &o : a_oCases)
    {
        m_oSelection.fnClear();
        m_spParent = new NiNode;
        RoadBorderObjectPtr spTemplate = fn_spTemplate("post", o.m_iPlacement, 0.5f, 0.5f, o.m_fDistance, o.m_fDensity);
        fn_vAdd(m_oSelection, spTemplate, 0);
        RoadBorderBuilderPtr spBuilder = Make(oSection);
        ASSERT_TRUE(Run(spBuilder));
        const std::vector<NiAVObject *> vec = fn_vecPlaced(m_spParent, "post");
        EXPECT_EQ(vec.size(), o.m_uiCount) << o.m_iPlacement << " " << o.m_fDistance;
        // Objects stand in the middle of their share of the road, so a distance of 10 gives 5, 15,
        // 25 and so on up to 95.
        for (size_t i = 0; i < vec.size(); i++)
            EXPECT_NEAR(vec[i]->GetTranslate().x, 5.0f + 10.0f * f32x(i), 0.05f);
    }
    // Chaotic steps: 2u / density, at least the distance once past the start.
    m_oSelection.fnClear();
    RoadBorderObjectPtr spChaotic = fn_spTemplate("tree", RoadBorderObject_EPlacement_Chaotic, 0.0f, 0.0f, 3.0f, 0.5f);
    // Without an intersection test no position is dropped for being close to its neighbour, so the
    // row shows the steps alone.
    spChaotic->m_iIntersection = RoadBorderObject_EIntersection_None;
    fn_vAdd(m_oSelection, spChaotic, 0);
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    // The script replaces the builder's random numbers. With density 0.5 the raw steps are 2 * 0.5
    // / 0.5 = 2, then 1, then 3.6, and the last value goes on being used.
    s_fn_poScript<RoadBorderBuilder>({0.5f, 0.25f, 0.9f});
    // The steps of a run are called one by one, in this order, so that the scattered positions can
    // be read from the row.
    ASSERT_TRUE(spBuilder->fnBeginPlacement());
    spBuilder->fnSampleSection();
    spBuilder->fnPlaceScattered(spChaotic, 0);
    // x0 = 1.5 (half the distance); steps 2 and 1 are raised to 3, then 3.6 from then on.
    const std::vector<f32x> vec = RowPositions(spBuilder->m_a5_oRows[0]);
    ASSERT_GE(vec.size(), 4u);
    EXPECT_NEAR(vec[0], 4.5f, 1e-4f);
    EXPECT_NEAR(vec[1], 7.5f, 1e-4f);
    EXPECT_NEAR(vec[2], 11.1f, 1e-4f);
    EXPECT_NEAR(vec[3], 14.7f, 1e-4f);
    EXPECT_LE(vec.back(), 100.0f);
}

TEST_F(BuilderTest, StepsThatCannotAdvanceEndTheTemplateWithAReport)
{
    SSection oSection(fn_vecRoad(100.0f));
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iPlacement;
        // The continuous cases advance by 0 and by 1 - 2 = -1. The chaotic one divides by a
        // density of 1e30, which leaves steps far too small to get along the road. The uniform one
        // would ask for 100 / 1e-5, ten million objects. Each would keep the placement loop going
        // without end or for far too long.
        f32x m_fSize, m_fSpace, m_fDistance, m_fDensity, m_fLength;
    } a_oCases[] = {
        {"continuous step 0", RoadBorderObject_EPlacement_Continuous, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"continuous step below 0", RoadBorderObject_EPlacement_Continuous, 1.0f, -2.0f, 0.0f, 0.0f, 1.0f},
        {"chaotic that does not move", RoadBorderObject_EPlacement_Chaotic, 0.0f, 0.0f, 0.0f, 1e30f, 0.0f},
        {"uniform count past the bound", RoadBorderObject_EPlacement_Uniform, 0.0f, 0.0f, 1e-5f, 0.0f, 0.0f},
    };
    for (const SCase &o : a_oCases)
    {
        m_oSelection.fnClear();
        m_spParent = new NiNode;
        RoadBorderObjectPtr spTemplate = fn_spTemplate("dust", o.m_iPlacement, o.m_fSize, o.m_fSpace, o.m_fDistance,
                                                       o.m_fDensity, o.m_fLength);
        // With the conflict test on, rejected positions could hide how often the loop went round.
        spTemplate->m_iIntersection = RoadBorderObject_EIntersection_None;
        spTemplate->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
        fn_vAdd(m_oSelection, spTemplate, 0);
        RoadBorderBuilderPtr spBuilder = Make(oSection);
        // One report for the template, not one for each step, and the run as a whole still
        // succeeds: a bad template must not cost the section its other objects.
        EXPECT_EQ(s_fn_uiReports([&] { EXPECT_TRUE(Run(spBuilder)); }), 1u) << o.m_szWhat;
        EXPECT_LE(fn_vecPlaced(m_spParent, "dust").size(), 1u) << o.m_szWhat;
    }
}

TEST_F(BuilderTest, RowConflictsKeepTheHalfSpaceAndSizeClearance)
{
    SSection oSection(fn_vecRoad(100.0f));
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    RoadBorderObjectPtr spTemplate = fn_spTemplate("fence", RoadBorderObject_EPlacement_Uniform, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f);
    // The row is filled directly, so the extent under test does not depend on a placement policy.
    spBuilder->fnAddToRow(1, 10.0f, fn_spSkin(*spTemplate)); // extent [10, 12]
    // Clearance (1 + 1) / 2 + (1 + 1) / 2 = 2 either side of the extents.
    const f32x a_fX[] = {14.0f, 13.99f, 11.0f, 6.0f, 6.01f};
    const bool a_bConflict[] = {false, true, true, false, true};
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(spBuilder->fnRowConflict(spTemplate, a_fX[i], 1), a_bConflict[i]) << a_fX[i];
    RoadBorderObjectPtr spPivot = fn_spTemplate("pole", RoadBorderObject_EPlacement_Uniform, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f);
    spPivot->m_iIntersection = RoadBorderObject_EIntersection_Pivot; // extent [x, x]
    // The pivot mode leaves out the candidate's own length: at 8.0 it is 2 away from the extent's
    // start at 10 and fits, whereas the full extent [8, 10] would touch it.
    EXPECT_FALSE(spBuilder->fnRowConflict(spPivot, 8.0f, 1));
    EXPECT_TRUE(spBuilder->fnRowConflict(spPivot, 8.01f, 1));
    spPivot->m_iIntersection = RoadBorderObject_EIntersection_None;
    // 11 lies inside the stored extent, so nothing but the mode can make this pass.
    EXPECT_FALSE(spBuilder->fnRowConflict(spPivot, 11.0f, 1));
    // Only that row counts; a long object far back still reaches the candidate.
    EXPECT_FALSE(spBuilder->fnRowConflict(spTemplate, 11.0f, 2));
    RoadBorderObjectPtr spLong = fn_spTemplate("wall", RoadBorderObject_EPlacement_Uniform, 1.0f, 1.0f, 0.0f, 0.0f, 300.0f);
    // The wall covers [-250, 50], and the same clearance of 2 moves the first free place to 52. A
    // search that stopped at entries starting a little way behind the candidate would miss it.
    spBuilder->fnAddToRow(2, -250.0f, fn_spSkin(*spLong));
    EXPECT_TRUE(spBuilder->fnRowConflict(spTemplate, 51.0f, 2));
    EXPECT_FALSE(spBuilder->fnRowConflict(spTemplate, 52.0f, 2));
}

class ContinuousTest : public BuilderTest
{
protected:
    // Samples accepted by a "field_only" template except the steep one at 20.
    std::vector<f32x> Place(i32x _iGapPolicy, f32x _fThreshold)
    {
        // The samples are written by hand and fnSampleSection is not called, so the section only
        // supplies its geometry and the runs are known exactly.
        SSection oSection(fn_vecRoad(50.0f));
        RoadBorderBuilderPtr spBuilder = Make(oSection);
        // The length is set to exactly 50 because the counts depend on it, and a length measured
        // along the road may be off by a rounding error.
        spBuilder->m_fUsableLength = 50.0f;
        RoadBorderObjectPtr spTemplate = fn_spTemplate("wall", RoadBorderObject_EPlacement_Continuous, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        spTemplate->m_uiConstraints = RoadBorderObject_EConstraint_FieldOnly;
        spTemplate->m_iOffsetMode = RoadBorderObject_EOffset_Numeric;
        spTemplate->m_iPivotPosition = RoadBorderObject_EPivot_Extremity;
        // The policy and its threshold are the only things that differ between the calls, so any
        // difference in the row comes from them.
        spTemplate->m_iSmallGapPolicy = _iGapPolicy;
        spTemplate->m_fSmallGapThreshold = _fThreshold;
        fn_vAdd(m_oSelection, spTemplate, 0);
        const ui32x uiFlat = RoadBorderSample::s_fn_uiFlags(1, 1, 2), uiSteep = RoadBorderSample::s_fn_uiFlags(1, 2, 2);
        // A run ends at the first sample rejected and the next begins at the first accepted after
        // it. The steep sample at 20 therefore gives [0, 20] and [23, 50] with a gap of 3 m,
        // although the last good sample before it lies at 10.
        spBuilder->m_vecSamples = {{0.0f, 0.0f, 0.0f, uiFlat},
                                   {10.0f, 0.0f, 0.0f, uiFlat},
                                   {20.0f, 0.0f, 0.2f, uiSteep},
                                   {23.0f, 0.0f, 0.0f, uiFlat},
                                   {33.0f, 0.0f, 0.0f, uiFlat}};
        spBuilder->fnPlaceContinuous(spTemplate, 0);
        return RowPositions(spBuilder->m_a5_oRows[0]);
    }
    // Both ends are excluded. The tests pass half metres, so that rounding of a whole metre
    // position cannot move a piece across the limit.
    static size_t Within(const std::vector<f32x> &_rvec, f32x _fFrom, f32x _fTo)
    {
        return size_t(std::count_if(_rvec.begin(), _rvec.end(), [&](f32x f) { return f > _fFrom && f < _fTo; }));
    }
};

TEST_F(ContinuousTest, SmallGapsAreKeptRemovedOrExtended)
{
    const std::vector<f32x> vecPlain = Place(RoadBorderObject_EGap_DoNothing, 5.0f);
    // With pieces of 1 m a run holds one piece fewer than its length in metres: 19 over 20 m and
    // 26 over 27 m.
    EXPECT_EQ(vecPlain.size(), 19u + 26u); // [0, 20] and [23, 50]
    EXPECT_EQ(Within(vecPlain, 19.5f, 22.5f), 0u);
    const std::vector<f32x> vecRemoved = Place(RoadBorderObject_EGap_Remove, 5.0f);
    EXPECT_EQ(vecRemoved.size(), 49u); // one run over [0, 50]
    // The gap of 3 m is below the threshold of 5, so the two runs are joined. The 49 pieces over
    // 50 m are four more than before, three of them around the former gap.
    EXPECT_EQ(Within(vecRemoved, 19.5f, 22.5f), 3u);
    const std::vector<f32x> vecNotRemoved = Place(RoadBorderObject_EGap_Remove, 3.0f);
    EXPECT_EQ(vecNotRemoved.size(), 45u); // a gap of 3 is not below 3
    // Extending widens the gap instead of closing it. The sample at 23 is too near the end at 20
    // to start a run, the one at 33 is 13 m away and does; [33, 50] is 17 m long and holds 16
    // pieces.
    const std::vector<f32x> vecExtended = Place(RoadBorderObject_EGap_Extend, 5.0f);
    EXPECT_EQ(Within(vecExtended, 19.5f, 32.5f), 0u); // 23 is within 5 m of the end at 20
    EXPECT_EQ(vecExtended.size(), 19u + 16u);
}

TEST_F(BuilderTest, HardTurnSignsFollowTheSideAndTheTurn)
{
    // A left bend (positive turn) with room for a sign after it on both sides.
    SSection oSection(fn_vecRoad(80.0f, 10.0f, s_fPi / 2.0f, 80.0f));
    // Both signs are offered to both sides, so the zeros count as much as the ones. Side 2 reads
    // the road from its far end, and seen from there a left bend goes to the right.
    for (i32x iSide : {1, 2})
    {
        m_oSelection.fnClear();
        m_spParent = new NiNode;
        RoadBorderObjectPtr spLeft = fn_spTemplate("left", RoadBorderObject_EPlacement_SignHardTurnLeft, 0.5f, 0.5f);
        RoadBorderObjectPtr spRight = fn_spTemplate("right", RoadBorderObject_EPlacement_SignHardTurnRight, 0.5f, 0.5f);
        fn_vAdd(m_oSelection, spLeft, 0);
        fn_vAdd(m_oSelection, spRight, 0);
        RoadBorderBuilderPtr spBuilder = Make(oSection, iSide);
        ASSERT_TRUE(Run(spBuilder));
        EXPECT_EQ(fn_vecPlaced(m_spParent, "left").size(), iSide == 1 ? 1u : 0u) << iSide;
        EXPECT_EQ(fn_vecPlaced(m_spParent, "right").size(), iSide == 2 ? 1u : 0u) << iSide;
    }
}

TEST_F(BuilderTest, CliffEdgeIsAcceptedAtAHardTurnOrAboveADrop)
{
    SSection oSection(fn_vecRoad(100.0f));
    RoadBorderObjectPtr spCliff = fn_spTemplate("rail", RoadBorderObject_EPlacement_Uniform, 1.0f);
    // The two conditions are set together: the cliff edge widens the hard turn condition rather
    // than adding a further demand to it.
    spCliff->m_uiConstraints = RoadBorderObject_EConstraint_CliffEdge | RoadBorderObject_EConstraint_HardTurn;
    const RoadBorderSample oHard{50.0f, 0.2f, 0.0f, RoadBorderSample::s_fn_uiFlags(4, 1, 2)};
    // A turn of class 3 on a slope of class 2 passes as a hard one. It is accepted over level
    // ground too, where no drop could be the reason.
    const RoadBorderSample oSteepMedium{50.0f, 0.05f, 0.2f, RoadBorderSample::s_fn_uiFlags(3, 2, 2)};
    const RoadBorderSample oStraight{50.0f, 0.0f, 0.0f, RoadBorderSample::s_fn_uiFlags(1, 1, 2)};
    // The road lies at height 0, so these values are the drop itself: 0.39 is not enough, 0.4 is.
    for (f32x fGround : {0.0f, -0.39f, -0.4f})
    {
        m_poGround = fn_poFlatLandscape(fGround);
        RoadBorderBuilderPtr spBuilder = Make(oSection);
        ASSERT_TRUE(spBuilder->fnBeginPlacement());
        const bool bDrop = fGround <= -0.4f;
        EXPECT_FALSE(spBuilder->fnRejectPosition(spCliff, 50.0f, oHard, 0)) << fGround;
        EXPECT_FALSE(spBuilder->fnRejectPosition(spCliff, 50.0f, oSteepMedium, 0)) << fGround;
        EXPECT_EQ(spBuilder->fnRejectPosition(spCliff, 50.0f, oStraight, 0), !bDrop) << fGround;
        // A plain hard-turn template is rejected on the straight whatever the ground.
        RoadBorderObjectPtr spHard = fn_spTemplate("sign", RoadBorderObject_EPlacement_Uniform, 1.0f);
        spHard->m_uiConstraints = RoadBorderObject_EConstraint_HardTurn;
        EXPECT_TRUE(spBuilder->fnRejectPosition(spHard, 50.0f, oStraight, 0));
        EXPECT_FALSE(spBuilder->fnRejectPosition(spHard, 50.0f, oHard, 0));
    }
}

TEST_F(BuilderTest, PositionConditionsTable)
{
    SSection oSection(fn_vecRoad(100.0f));
    // Slope value and slope class are kept in step, 0.2 with class 2 and 0 with class 1, so a
    // condition may read either one and find the same road.
    auto fn_oSample = [](ui32x _uiTurn, f32x _fTurn, ui32x _uiSlope) {
        return RoadBorderSample{50.0f, _fTurn, _uiSlope == 2 ? 0.2f : 0.0f, RoadBorderSample::s_fn_uiFlags(_uiTurn, _uiSlope, 2)};
    };
    struct SCase
    {
        // A positive turn makes side 1 the inner side and side 2 the outer. NoInternTurn rejects
        // the inner side at 0.2 but not at 0.15, although both are class 4. ExternTurn rejects the
        // inner side from a slight turn on, and leaves 0.005 of class 1 alone. OutsideRoad goes
        // the other way round and rejects the outer side: -0.05 on side 1, 0.2 on side 2.
        ui32x m_uiConstraint;
        i32x m_iSide;
        RoadBorderSample m_oSample;
        bool m_bRejected;
    } a_oCases[] = {
        {RoadBorderObject_EConstraint_MountainOnly, 1, fn_oSample(1, 0.0f, 1), true},
        {RoadBorderObject_EConstraint_MountainOnly, 1, fn_oSample(1, 0.0f, 2), false},
        {RoadBorderObject_EConstraint_FieldOnly, 1, fn_oSample(1, 0.0f, 2), true},
        {RoadBorderObject_EConstraint_StraightRoad, 1, fn_oSample(2, 0.02f, 1), false},
        {RoadBorderObject_EConstraint_StraightRoad, 1, fn_oSample(3, 0.05f, 1), true},
        {RoadBorderObject_EConstraint_NoInternTurn, 1, fn_oSample(4, 0.2f, 1), true},
        {RoadBorderObject_EConstraint_NoInternTurn, 2, fn_oSample(4, 0.2f, 1), false},
        {RoadBorderObject_EConstraint_NoInternTurn, 1, fn_oSample(4, 0.15f, 1), false},
        {RoadBorderObject_EConstraint_OutsideRoad, 1, fn_oSample(3, -0.05f, 1), true},
        {RoadBorderObject_EConstraint_OutsideRoad, 1, fn_oSample(3, 0.05f, 1), false},
        {RoadBorderObject_EConstraint_OutsideRoad, 2, fn_oSample(4, 0.2f, 1), true},
        {RoadBorderObject_EConstraint_ExternTurn, 1, fn_oSample(2, 0.02f, 1), true},
        {RoadBorderObject_EConstraint_ExternTurn, 2, fn_oSample(2, 0.02f, 1), false},
        {RoadBorderObject_EConstraint_ExternTurn, 1, fn_oSample(1, 0.005f, 1), false},
    };
    for (const SCase &o : a_oCases)
    {
        // Each case has a template of its own with a single condition, so a rejection can be put
        // down to that one.
        RoadBorderObjectPtr spTemplate = fn_spTemplate("post", RoadBorderObject_EPlacement_Uniform, 1.0f);
        spTemplate->m_uiConstraints = o.m_uiConstraint;
        RoadBorderBuilderPtr spBuilder = Make(oSection, o.m_iSide);
        EXPECT_EQ(spBuilder->fnRejectPosition(spTemplate, 50.0f, o.m_oSample, 0), o.m_bRejected)
            << o.m_uiConstraint << " side " << o.m_iSide << " class " << o.m_oSample.fnTurnClass();
    }
    // Slope limits.
    RoadBorderObjectPtr spTemplate = fn_spTemplate("post", RoadBorderObject_EPlacement_Uniform, 1.0f);
    // Only the lower limit is set: a slope of 0 falls below 0.1 and is rejected, 0.2 passes.
    spTemplate->m_fSlopeMin = 0.1f;
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    EXPECT_TRUE(spBuilder->fnRejectPosition(spTemplate, 50.0f, fn_oSample(1, 0.0f, 1), 0));
    EXPECT_FALSE(spBuilder->fnRejectPosition(spTemplate, 50.0f, fn_oSample(1, 0.0f, 2), 0));
}

TEST_F(BuilderTest, RowsLieAtTheirOffsetsAndCitiesRaiseThePavementRows)
{
    SSection oSection(fn_vecRoad(100.0f));
    for (bool bStreet : {false, true})
    {
        m_oSelection.fnClear();
        m_spParent = new NiNode;
        const char *a_szName[] = {"r0", "r1", "r2", "r3", "r4"};
        // One template for each row, named after it so that its object can be found again. A
        // distance of 100 on a road of 100 m gives exactly one, at 50.
        for (i32x r = 0; r < 5; r++)
            fn_vAdd(m_oSelection, fn_spTemplate(a_szName[r], RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 100.0f), r);
        RoadBorderBuilderPtr spBuilder = Make(oSection);
        spBuilder->m_bStreet = bStreet;
        ASSERT_TRUE(Run(spBuilder));
        for (i32x r = 0; r < 5; r++)
        {
            const std::vector<NiAVObject *> vec = fn_vecPlaced(m_spParent, a_szName[r]);
            ASSERT_EQ(vec.size(), 1u) << r;
            const NiPoint3 kAt = vec[0]->GetTranslate();
            EXPECT_NEAR(kAt.x, 50.0f, 0.05f);
            EXPECT_NEAR(kAt.y, 4.5f + RoadBorderBuilderBase::ms_a5_fRowOffset[r], 0.01f) << r;
            // In a street rows 1 to 4 stand 0.15 higher; row 0 stays at the height of the road in
            // both cases.
            EXPECT_NEAR(kAt.z, bStreet && r > 0 ? 0.15f : 0.0f, 1e-4f) << r;
        }
    }
    // Side 2 lies on the right edge, its distances from the far end.
    m_oSelection.fnClear();
    m_spParent = new NiNode;
    fn_vAdd(m_oSelection, fn_spTemplate("r2", RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 50.0f), 2);
    RoadBorderBuilderPtr spRight = Make(oSection, 2);
    ASSERT_TRUE(Run(spRight));
    const std::vector<NiAVObject *> vec = fn_vecPlaced(m_spParent, "r2");
    ASSERT_EQ(vec.size(), 2u);
    // A distance of 50 gives positions 25 and 75. They count from the far end on side 2, so the
    // first object stands at x = 100 - 25 = 75, and its y is -(4.5 + 1.0).
    EXPECT_NEAR(vec[0]->GetTranslate().x, 75.0f, 0.05f);
    EXPECT_NEAR(vec[0]->GetTranslate().y, -5.5f, 0.01f);
    // Ground above the incrustation or below the road rejects the outer rows; row 0 has no
    // ground test.
    for (f32x fGround : {0.11f, -0.06f})
    {
        m_poGround = fn_poFlatLandscape(fGround);
        m_oSelection.fnClear();
        m_spParent = new NiNode;
        const char *a_szName[] = {"r0", "r1", "r2", "r3", "r4"};
        for (i32x r = 0; r < 5; r++)
            fn_vAdd(m_oSelection, fn_spTemplate(a_szName[r], RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 100.0f), r);
        ASSERT_TRUE(Run(Make(oSection)));
        EXPECT_EQ(fn_vecPlaced(m_spParent, "r0").size(), 1u);
        for (i32x r = 1; r < 5; r++)
            EXPECT_TRUE(fn_vecPlaced(m_spParent, a_szName[r]).empty()) << fGround << " " << r;
    }
}

TEST_F(BuilderTest, NotReadyTemplatesWithoutSkinsOrRowsAndUnknownRoadTypes)
{
    SSection oSection(fn_vecRoad(100.0f));
    RoadBorderObjectPtr spTemplate = fn_spTemplate("post", RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 10.0f);
    m_oSelection.fnAddTemplate(spTemplate); // no skin
    RoadBorderObjectPtr spNoRow = fn_spTemplate("pole", RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 10.0f);
    // Row -1 means no row, which a uniform template cannot do without. The two unusable templates
    // cause one report between them, and the run still returns true.
    fn_vAdd(m_oSelection, spNoRow, -1);
    RoadBorderBuilderPtr spBuilder = Make(oSection);
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_TRUE(Run(spBuilder)); }), 1u);
    EXPECT_EQ(m_spParent->GetChildCount(), 0u);

    RoadBorderBuilderPtr spNoType = Make(oSection);
    // An unknown road type ends the run with a report and false, unlike the unusable templates
    // above, which are merely passed over.
    spNoType->m_iRoadType = 7;
    EXPECT_EQ(s_fn_uiReports([&] { EXPECT_FALSE(Run(spNoType)); }), 1u);
    RoadBorderBuilderPtr spSide = Make(oSection, 3);
    EXPECT_FALSE(Run(spSide));
    // The margins 60 + 40 use up the whole 100 m, so there is no length left to place on.
    RoadBorderBuilderPtr spShort = Make(oSection, 1, 60.0f, 40.0f);
    EXPECT_FALSE(Run(spShort));
    RoadBorderBuilderPtr spNoParent = Make(oSection);
    spNoParent->m_spParentNode = nullptr;
    EXPECT_FALSE(Run(spNoParent));
    // This builder has run before, so the missing data alone makes the call fail.
    EXPECT_FALSE(spBuilder->fnRunWithSelection(nullptr, &m_oSelection, nullptr));
}

TEST_F(BuilderTest, TheNetworkBuildsEveryRoadsBuilders)
{
    RoadBorderBuilderNetwork oNetwork;
    SSection oSection(fn_vecRoad(100.0f));
    // Adding a builder before any road is reported, but the builder is kept: it sits in the first
    // of the two roads counted below and contributes its ten objects at the end.
    EXPECT_EQ(s_fn_uiReports([&] { oNetwork.fnAddBuilder(Make(oSection)); }), 1u); // before any road
    RoadBorderBuilder::fnAddRoad(&oNetwork);
    oNetwork.fnAddBuilder(Make(oSection));
    oNetwork.fnAddBuilder(Make(oSection, 2));
    ASSERT_EQ(oNetwork.m_vecRoads.size(), 2u);
    EXPECT_EQ(oNetwork.m_vecRoads[1].size(), 2u);

    // fnBuild takes containers and not a ready selection as Run does. Only the first of the six is
    // filled, which suits the builders' kind of 0.
    RoadBorderObjContainer a6_oContainers[6];
    RoadBorderObjContainer *a6_poContainers[6];
    for (i32x k = 0; k < 6; k++)
        a6_poContainers[k] = &a6_oContainers[k];
    RoadBorderObjectPtr spTemplate = fn_spTemplate("post", RoadBorderObject_EPlacement_Uniform, 1.0f, 0.0f, 10.0f);
    spTemplate->m_a5_fAffinity[0] = 1.0f;
    a6_oContainers[0].fnAddTemplate(spTemplate);
    a6_oContainers[0].fnAddSkin(fn_spSkin(*spTemplate));
    // The containers' shared generator is created before fnBuild and destroyed after it, so this
    // test leaves none behind for the next.
    RoadBorderObjContainer::s_fn_vCreateRandom();
    EXPECT_TRUE(RoadBorderBuilder::fnBuild(&oNetwork, &m_oData, a6_poContainers, m_poGround.get()));
    RoadBorderObjContainer::s_fn_vDestroyRandom();
    // Three builders with 100 / 10 objects each, the early one included; all of them hang their
    // objects under the same parent.
    EXPECT_EQ(fn_vecPlaced(m_spParent, "post").size(), 30u); // 10 a builder
}

// ---- audience ----

class RoadsideAudienceTest : public BuilderTest
{
protected:
    // Adds a stage to the plain fixture and hands it to the builders through m_oData. Its profile
    // is 10000 m long, the same length MakeOnRoute gives as the route's.
    void SetUp() override
    {
        BuilderTest::SetUp();
        m_spStage = new StageData();
        m_spStage->m_vecProfileLength = {0.0f, 10000.0f};
        m_oData.m_poStage = m_spStage;
    }
    // The section is marked as lying on the route and starts 3000 m into it. A last argument of 0
    // lets it run with the race, so a rising road is a climb for the riders.
    RoadBorderBuilderPtr MakeOnRoute(SSection &_roSection, i32x _iSide = 1)
    {
        RoadBorderBuilderPtr spBuilder = Make(_roSection, _iSide, 0.0f, 0.0f, 0, true);
        spBuilder->fnSetRouteInfo(3000.0f, 10000.0f, 0);
        return spBuilder;
    }
    // The audience template goes in with row -1, since spectators are spread beside the road and
    // not in a row. m_oData is passed along here, and the two skins come back as models 0 and 1 in
    // the spectator records.
    RoadBorderObjectPtr Crowd()
    {
        RoadBorderObjectPtr spTemplate = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 0.5f, 5.0f, 1.0f);
        spTemplate->m_iIntersection = RoadBorderObject_EIntersection_None;
        fn_vAdd(m_oSelection, spTemplate, -1, {"_a", "_b"}, &m_oData);
        return spTemplate;
    }
    // Keeps the stage alive for as long as m_oData points to it.
    StageDataPtr m_spStage;
};

TEST_F(RoadsideAudienceTest, ClimbsDrawTheCrowdAndDescentsThinIt)
{
    const f32x fGrade8 = std::tan(8.0f * s_fPi / 180.0f);
    SSection oClimb(fn_vecRoad(400.0f, 0.0f, 0.0f, 0.0f, fGrade8));
    RoadBorderBuilderPtr spBuilder = MakeOnRoute(oClimb);
    ASSERT_TRUE(spBuilder->fnSampleSection());
    // A new builder has no earlier density to blend with, so the first call returns the plain
    // value. It also stores it, and the next call depends on that.
    EXPECT_NEAR(spBuilder->fnGetAudienceDensity(200.0f), 3.25f, 0.02f);
    EXPECT_NEAR(spBuilder->m_fLastSpectatorDensity, 3.25f, 0.02f);
    // With an earlier density in place the answer is 0.7 of the old and 0.3 of the new: 0.7 +
    // 0.975 = 1.675. Crowds thus grow and shrink gradually along the road.
    spBuilder->m_fLastSpectatorDensity = 1.0f;
    EXPECT_NEAR(spBuilder->fnGetAudienceDensity(210.0f), 0.7f + 0.3f * 3.25f, 0.01f);

    SSection oDescent(fn_vecRoad(400.0f, 0.0f, 0.0f, 0.0f, -std::tan(7.0f * s_fPi / 180.0f)));
    RoadBorderBuilderPtr spDown = MakeOnRoute(oDescent);
    ASSERT_TRUE(spDown->fnSampleSection());
    // Descent and flat road each get a builder of their own; with the first one the density of the
    // climb would be blended in.
    EXPECT_NEAR(spDown->fnGetAudienceDensity(200.0f), 0.1f, 1e-5f);

    SSection oFlat(fn_vecRoad(400.0f));
    RoadBorderBuilderPtr spFlat = MakeOnRoute(oFlat);
    ASSERT_TRUE(spFlat->fnSampleSection());
    EXPECT_NEAR(spFlat->fnGetAudienceDensity(200.0f), 0.5f, 1e-5f);
}

TEST_F(RoadsideAudienceTest, BendsCrowdTheOuterSideAndThinTheInner)
{
    SSection oSection(fn_vecRoad(100.0f));
    // The density uses the turn times 40.743664 as its bend measure, so this turn gives a measure
    // of exactly 1.5.
    const f32x fTurn = 1.5f / 40.743664f;
    for (i32x iSide : {1, 2})
        for (f32x fSign : {1.0f, -1.0f})
        {
            RoadBorderBuilderPtr spBuilder = MakeOnRoute(oSection, iSide);
            // A single sample at 0 answers for the position 40 as well, so the turn is known
            // without sampling the road.
            spBuilder->m_vecSamples = {{0.0f, fSign * fTurn, 0.0f, RoadBorderSample::s_fn_uiFlags(2, 1, 2)}};
            // The flat road's 0.5 is divided by the measure on the inner side, giving 0.333, and
            // multiplied by it on the outer side, giving 0.75. All four pairs of side and sign are
            // tried, as neither decides alone.
            const bool bInner = (fSign > 0.0f) == (iSide == 1);
            EXPECT_NEAR(spBuilder->fnGetAudienceDensity(40.0f), bInner ? 0.5f / 1.5f : 0.5f * 1.5f, 1e-4f) << iSide << fSign;
        }
    // At most a factor 2; a bend measure of 1 leaves the density alone.
    RoadBorderBuilderPtr spBuilder = MakeOnRoute(oSection);
    spBuilder->m_vecSamples = {{0.0f, -0.3f, 0.0f, RoadBorderSample::s_fn_uiFlags(4, 1, 2)}};
    // 0.3 * 40.74 is about 12.2, which is held to 2: 0.5 * 2 = 1. The negative turn makes side 1
    // the outer one.
    EXPECT_NEAR(spBuilder->fnGetAudienceDensity(40.0f), 1.0f, 1e-4f);
    // A negative value stands for no earlier density. Without this reset the 1.0 from above would
    // be blended in and the answer would be 0.7 + 0.15 = 0.85.
    spBuilder->m_fLastSpectatorDensity = -1.0f;
    spBuilder->m_vecSamples[0].m_fTurn = -1.0f / 40.743664f;
    EXPECT_NEAR(spBuilder->fnGetAudienceDensity(40.0f), 0.5f, 1e-4f);
}

TEST_F(RoadsideAudienceTest, StreetsKeepTheFieldHeightsAndFieldsStandOnTheGround)
{
    SSection oSection(fn_vecRoad(100.0f));
    m_poGround = fn_poFlatLandscape(5.0f); // far above the road
    RoadBorderObjectPtr spCrowd = Crowd();
    RoadBorderBuilderPtr spField = MakeOnRoute(oSection);
    ASSERT_TRUE(spField->fnSampleSection());
    // Finding no place for a single spectator is not a failure; the call still returns true.
    EXPECT_TRUE(spField->fnPlaceAudience(spCrowd));
    EXPECT_TRUE(m_oData.m_vecAudience.empty());

    RoadBorderBuilderPtr spStreet = MakeOnRoute(oSection);
    // The ground is still 5 m up, but a street does not look at it and puts the spectators at the
    // pavement height of 0.15.
    spStreet->m_bStreet = 1;
    ASSERT_TRUE(spStreet->fnSampleSection());
    EXPECT_TRUE(spStreet->fnPlaceAudience(spCrowd));
    // The number is checked before the loop, which would pass without testing anything on an empty
    // list.
    ASSERT_GT(m_oData.m_vecAudience.size(), 20u);
    for (const SAudienceRecord &ro : m_oData.m_vecAudience)
        EXPECT_NEAR(ro.fnGetPosition().z, 0.15f, 1e-4f);

    // Ground within 0.4 w of the field height: the spectator stands on it.
    m_oData.m_vecAudience.clear();
    m_poGround = fn_poFlatLandscape(0.02f);
    spCrowd->m_fBorderOffset = 1.0f;
    RoadBorderBuilderPtr spGround = MakeOnRoute(oSection);
    ASSERT_TRUE(spGround->fnSampleSection());
    spGround->fnPlaceAudience(spCrowd);
    ASSERT_GT(m_oData.m_vecAudience.size(), 20u);
    // Gathers the models in use: both skins must turn up in the crowd, and no model beyond them.
    std::set<ui32x> oSpecies;
    for (const SAudienceRecord &ro : m_oData.m_vecAudience)
    {
        EXPECT_NEAR(ro.fnGetPosition().z, 0.02f, 1e-4f);
        oSpecies.insert(ro.m_uiModel);
    }
    EXPECT_EQ(oSpecies, (std::set<ui32x>{0, 1}));
}

TEST_F(RoadsideAudienceTest, SpectatorsKeepClearOfPlacedObjects)
{
    SSection oSection(fn_vecRoad(100.0f));
    RoadBorderBuilderPtr spBuilder = MakeOnRoute(oSection);
    // Size 1 and space 0 give the crowd a clearance of 1, the wall has 1 + 1 = 2, and half their
    // sum is the 1.5 tested below.
    RoadBorderObjectPtr spCrowd = fn_spTemplate("crowd", RoadBorderObject_EPlacement_Audience, 1.0f, 0.0f, 5.0f, 1.0f);
    spCrowd->m_iIntersection = RoadBorderObject_EIntersection_Pivot;
    RoadBorderObjectPtr spWall = fn_spTemplate("wall", RoadBorderObject_EPlacement_Continuous, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f);
    spBuilder->fnAddToRow(2, 10.0f, fn_spSkin(*spWall)); // row offset 1.0, extent [10, 12]
    // c1 = 1, c2 = 2: a conflict closer than 1.5.
    EXPECT_TRUE(spBuilder->fnAudienceConflict(spCrowd, 11.0f, 2.4f));
    EXPECT_FALSE(spBuilder->fnAudienceConflict(spCrowd, 11.0f, 2.5f));
    EXPECT_TRUE(spBuilder->fnAudienceConflict(spCrowd, 13.0f, 1.0f));
    EXPECT_FALSE(spBuilder->fnAudienceConflict(spCrowd, 13.6f, 1.0f));
    EXPECT_TRUE(spBuilder->fnAudienceConflict(spCrowd, 9.0f, 1.0f));
    spCrowd->m_iIntersection = RoadBorderObject_EIntersection_None;
    EXPECT_FALSE(spBuilder->fnAudienceConflict(spCrowd, 11.0f, 1.0f));
}

TEST_F(RoadsideAudienceTest, TheAudienceSwitchDecides)
{
    SSection oSection(fn_vecRoad(100.0f));
    Crowd();
    for (bool bOn : {false, true})
    {
        // The switch is looked at when the builder runs. Turned off, it leaves out the spectators
        // while the run itself still succeeds.
        s_fn_vAudience(bOn);
        m_oData.m_vecAudience.clear();
        RoadBorderBuilderPtr spBuilder = MakeOnRoute(oSection);
        ASSERT_TRUE(Run(spBuilder));
        EXPECT_EQ(m_oData.m_vecAudience.empty(), !bOn);
    }
}

TEST_F(RoadsideAudienceTest, TheSameGeneratorsAndTickRebuildTheSameRoadside)
{
    // The bend makes the turn vary along the road, so the comparison covers changing densities as
    // well as the plain straight.
    SSection oSection(fn_vecRoad(60.0f, 12.0f, 1.2f, 80.0f));
    s_fn_vAudience(true);
    Crowd();
    RoadBorderObjectPtr spTrees = fn_spTemplate("tree", RoadBorderObject_EPlacement_Chaotic, 1.0f, 1.0f, 2.0f, 0.4f);
    spTrees->m_iSkinAlternance = RoadBorderObject_ESkin_Random;
    fn_vAdd(m_oSelection, spTrees, 0, {"_a", "_b", "_c"});
    struct SResult
    {
        std::vector<f32x> m_vecObjects, m_vecSpectators;
    };
    // Rebuilds the whole roadside from a known state of the generators and returns it as plain
    // numbers. Both generators are destroyed first, so that creating them starts their sequences
    // afresh.
    auto fn_oBuild = [&](ui32x _uiTick) {
        RoadBorderBuilder::s_fn_vDestroyRandom();
        RoadBorderObjectsField::s_fn_vDestroyRandom();
        RoadBorderBuilder::s_fn_vCreateRandom();
        // The tick has to be set before the field's generator is created, because its seed is
        // taken from the time at that moment.
        Plat_fn_vSetTimeGetTime(_uiTick);
        RoadBorderObjectsField::s_fn_vCreateRandom();
        Plat_fn_vSrand(1);
        m_spParent = new NiNode;
        m_oData.m_vecAudience.clear();
        RoadBorderBuilderPtr spBuilder = MakeOnRoute(oSection);
        EXPECT_TRUE(Run(spBuilder));
        SResult o;
        // A node's slots may be empty, hence the test of the pointer. The sixth letter of the name
        // is the skin, as in "tree_a", so the comparison covers the random choice of skin along
        // with the position.
        for (ui32x ui = 0; ui < m_spParent->GetSlotCount(); ui++)
            if (NiAVObject *pk = m_spParent->GetAt(ui))
                o.m_vecObjects.insert(o.m_vecObjects.end(), {pk->GetTranslate().x, pk->GetTranslate().y, f32x(pk->GetName()[5])});
        // Spectators are records in m_oData and not nodes under the parent, so they are collected
        // separately.
        for (const SAudienceRecord &ro : m_oData.m_vecAudience)
            o.m_vecSpectators.insert(o.m_vecSpectators.end(), {ro.fnGetPosition().x, ro.fnGetPosition().y, f32x(ro.m_uiModel)});
        return o;
    };
    const SResult oFirst = fn_oBuild(500);
    // Three numbers are stored for each object or spectator, so this asks for more than ten of
    // each.
    EXPECT_GT(oFirst.m_vecObjects.size(), 30u);
    EXPECT_GT(oFirst.m_vecSpectators.size(), 30u);
    const SResult oAgain = fn_oBuild(500);
    EXPECT_EQ(oAgain.m_vecObjects, oFirst.m_vecObjects);
    EXPECT_EQ(oAgain.m_vecSpectators, oFirst.m_vecSpectators);
    const SResult oOther = fn_oBuild(2000); // 501 would seed as 500 does (seed | 1)
    // Another tick leaves the trees as they were and moves the spectators: the builder's generator
    // does not depend on the time, the field's does. Drawing a tree from the field's generator
    // would break the first of these checks.
    EXPECT_EQ(oOther.m_vecObjects, oFirst.m_vecObjects);
    EXPECT_NE(oOther.m_vecSpectators, oFirst.m_vecSpectators);
}
} // namespace
