// Road bloc placement on banks read back from the scene writer: bloc counts by section length,
// straight and curved blocs and their edge rows, paved stretches, named sprint blocs and the
// border builders' set-up.
#include "stagebuilder/tests/RoadBuildFixture.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiCloningProcess.h"
#include <cfloat>
#include <cmath>

using namespace RoadBuildFixture;

namespace
{
// Fixture for the bloc tests. Members are built in declaration order, so the switches exist before
// the banks are made, and both outlive TearDown because googletest destroys the fixture after it.
// Keep that order when adding members.
class RoadBlocsTest : public testing::Test
{
protected:
    // Names copied by every clone, so that the placed sprint blocs tell which they are.
    void SetUp() override { NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT); }
    // The default copy type is a static setting shared by the whole process, so it is put back
    // here, otherwise later tests would clone with names.
    void TearDown() override { NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_NONE); }
    CSwitches m_oSwitches;
    CBanks m_oBanks;
    // Hands out a borrowed pointer: the banks keep ownership, and it is valid for as long as the
    // fixture lives.
    BlocManager *Blocs() { return m_oBanks.m_poBlocs.get(); }
};

// The extent along an axis of a placed piece's vertices, in its parent's frame.
std::pair<f32x, f32x> fn_oExtentX(NiAVObject *_pkObject, i32x _iAxis = 0)
{
    // The bounds start inverted so that the first vertex replaces both. An object without vertices
    // therefore returns a minimum above its maximum instead of a zero extent.
    f32x fMin = FLT_MAX, fMax = -FLT_MAX;
    auto fnShape = [&](NiAVObject *_pkShape, const NiTransform &_rkParent) {
        auto *pkGeometry = NiDynamicCast<NiGeometry>(_pkShape);
        if (!pkGeometry || !pkGeometry->GetModelData())
            return;
        // The shape's own transform is applied first and the parent's after it. The other order
        // would turn and scale the shape's offset wrongly.
        const NiTransform kTransform = _rkParent * _pkShape->GetLocalTransform();
        NiGeometryData *pkData = pkGeometry->GetModelData();
        for (ui16x i = 0; i < pkData->GetVertexCount(); ++i)
        {
            const NiPoint3 kPoint = kTransform * pkData->GetVertices()[i];
            fMin = std::min(fMin, kPoint[_iAxis]);
            fMax = std::max(fMax, kPoint[_iAxis]);
        }
    };
    if (auto *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        // Child slots of a node can be empty, hence the null test. The walk goes one level deep:
        // geometry below a nested node does not count towards the extent.
        for (ui32x i = 0; i < pkNode->GetSlotCount(); ++i)
            if (NiAVObject *pkChild = pkNode->GetAt(i))
                fnShape(pkChild, pkNode->GetLocalTransform());
    }
    else
        fnShape(_pkObject, NiTransform());
    return {fMin, fMax};
}
} // namespace

TEST_F(RoadBlocsTest, TheBlocCountIsTheLengthOverFortyRoundedHalfUp)
{
    struct SCase
    {
        f32x m_fLength;
        i32x m_iBlocs;
    };
    // Length / 40 gives 1.475, 1.525, 0.375 and 3.5, hence 1, 2, 1 and 4 blocs. The 15 unit
    // section would round to 0, so it shows that a short section still gets one bloc.
    for (const SCase &roCase : {SCase{59.0f, 1}, SCase{61.0f, 2}, SCase{15.0f, 1}, SCase{140.0f, 4}})
    {
        RoadBuilderPtr spBuilder = fn_spStraight(roCase.m_fLength);
        NiNodePtr spParent = BlocFixture::fn_pkNode("road");
        spBuilder->fnBuildRoadBlocs(spParent, nullptr, Blocs(), 0, false, false, 0);
        // The whole map is compared, so a stray piece of another name fails the test as well as a
        // wrong count.
        EXPECT_EQ(fn_mapChildren(spParent), (std::map<std::string, i32x>{{"loop#", roCase.m_iBlocs}})) << roCase.m_fLength;
        // 10 rows per straight bloc, one more on the last.
        EXPECT_EQ(spBuilder->m_vecRoadEdgeSamples.size(), size_t(10 * roCase.m_iBlocs + 1)) << roCase.m_fLength;
    }
}

TEST_F(RoadBlocsTest, ABendOverFortyFiveDegreesTakesTheHighBlocAndFortyRows)
{
    // The middle point turns the plan by 90 degrees, twice the limit for the high bloc. The 41
    // samples below are its 40 rows and the closing row.
    RoadBuilderPtr spBuilder = fn_spBuilder({NiPoint3(0, 0, 0), NiPoint3(20, 0, 0), NiPoint3(20, 20, 0)});
    NiNodePtr spParent = BlocFixture::fn_pkNode("road");
    spBuilder->fnBuildRoadBlocs(spParent, nullptr, Blocs(), 0, false, false, 0);
    EXPECT_EQ(fn_mapChildren(spParent), (std::map<std::string, i32x>{{"loop_High#", 1}}));
    EXPECT_EQ(spBuilder->m_vecRoadEdgeSamples.size(), 41u);
}

TEST_F(RoadBlocsTest, EdgeSamplesComeWithoutAParentNode)
{
    // 100 / 40 = 2.5 rounds up to 3 blocs, so plain straight ones give 3 x 10 + 1 = 31 rows. The
    // range below paves the whole section, and paved blocs would raise that count.
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 3);
    spBuilder->fnSetPavedRanges({{0.0f, 1.0f}});
    spBuilder->fnBuildRoadBlocs(nullptr, nullptr, Blocs(), 3, false, false, 0);
    EXPECT_EQ(spBuilder->m_vecRoadEdgeSamples.size(), 31u) << "every bloc plain and straight";
    for (const EdgePair &roPair : spBuilder->m_vecRoadEdgeSamples)
        EXPECT_NEAR((roPair.m_kLeft - roPair.m_kRight).Length(), 5.0f, 1e-3f);
}

TEST_F(RoadBlocsTest, APavedStretchGoesBeginLoopsEndAndReviewKeepsPlainBlocs)
{
    for (bool bReview : {false, true})
    {
        CSwitches oSwitches("city='1' border='1'", bReview ? "debug_review='1'" : "");
        RoadBuilderPtr spBuilder = fn_spStraight(200.0f, 3);
        // Five blocs take a fifth of the section each. 0.25 falls in the second (0.2 to 0.4) and
        // 0.65 in the fourth (0.6 to 0.8), so those become the begin and end pieces and the third
        // the loop between them.
        spBuilder->fnSetPavedRanges({{0.25f, 0.65f}});
        NiNodePtr spParent = BlocFixture::fn_pkNode("road");
        spBuilder->fnBuildRoadBlocs(spParent, nullptr, Blocs(), 3, false, false, 0);
        const std::vector<std::string> vecExpected =
            bReview ? std::vector<std::string>{"loop#", "loop#", "loop#", "loop#", "loop#"}
                    : std::vector<std::string>{"loop#", "pave_begin#", "pave_loop#", "pave_end#", "loop#"};
        // Names are compared in child order, which is the order along the road. For the paved case
        // the rows below add up to 111: the begin piece has 10, the loop and end pieces 40 each,
        // and the plain bloc after the end piece is back to 10 plus the closing row.
        EXPECT_EQ(fn_vecChildNames(spParent), vecExpected) << bReview;
        // After a paved bloc the next counts as curved: 40 rows.
        EXPECT_EQ(spBuilder->m_vecRoadEdgeSamples.size(), bReview ? 51u : 10u + 10u + 40u + 40u + 11u);
    }
    // A paved range on another road type changes nothing.
    RoadBuilderPtr spBuilder = fn_spStraight(200.0f, 0);
    spBuilder->fnSetPavedRanges({{0.0f, 1.0f}});
    NiNodePtr spParent = BlocFixture::fn_pkNode("road");
    spBuilder->fnBuildRoadBlocs(spParent, nullptr, Blocs(), 0, false, false, 0);
    EXPECT_EQ(fn_mapChildren(spParent), (std::map<std::string, i32x>{{"loop#", 5}}));
}

TEST_F(RoadBlocsTest, BlocsAreBentOntoTheirShareOfTheSection)
{
    // 90 / 40 = 2.25 gives 2 blocs, so each has to cover 45 units rather than 40. The end of the
    // first must meet the start of the second at x = 45, or a gap or overlap would show.
    RoadBuilderPtr spBuilder = fn_spStraight(90.0f);
    NiNodePtr spParent = BlocFixture::fn_pkNode("road");
    spBuilder->fnBuildRoadBlocs(spParent, nullptr, Blocs(), 0, false, false, 0);
    // Fatal on purpose: the lines below dereference children 0 and 1.
    ASSERT_EQ(spParent->GetChildCount(), 2u);
    const auto oFirst = fn_oExtentX(spParent->GetAt(0)), oSecond = fn_oExtentX(spParent->GetAt(1));
    EXPECT_NEAR(oFirst.first, 0.0f, 0.05f);
    EXPECT_NEAR(oFirst.second, 45.0f, 0.05f);
    EXPECT_NEAR(oSecond.first, 45.0f, 0.05f);
    EXPECT_NEAR(oSecond.second, 90.0f, 0.05f);
}

TEST_F(RoadBlocsTest, MountainAndFinishMountainBlocsAreScaledAcrossTheRoad)
{
    StageDataPtr spStage = new StageData();
    struct SCase
    {
        const char *m_szKind;
        const char *m_szBloc;
        f32x m_fWidth;
    };
    // The two mountain kinds come out 9 wide, which is the corridor width of road type 0, while
    // the others measure 10. Arrivee_1 appears with both widths, so the scaling depends on the
    // kind asked for and not on the bloc.
    const SCase a_oCases[] = {{"finish_mountain_1", "Arrivee_1", 9.0f},
                              {"mountain_hc", "Ban_1", 9.0f},
                              {"start", "Depart_1", 10.0f},
                              {"finish_classic", "Arrivee_1", 10.0f}};
    for (const SCase &roCase : a_oCases)
    {
        RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 0);
        NiNodePtr spLayer = BlocFixture::fn_pkNode("sprint");
        // Ratio 0.5 of a 100 unit straight road puts the bloc's origin at x = 50, on the centre
        // line.
        spBuilder->fnPlaceNamedBloc(spStage, Blocs(), spLayer, 0.5f, roCase.m_szKind);
        ASSERT_EQ(spLayer->GetChildCount(), 1u) << roCase.m_szKind;
        NiAVObject *pkBloc = spLayer->GetAt(0);
        EXPECT_STREQ(pkBloc->GetName(), roCase.m_szBloc);
        EXPECT_NEAR(pkBloc->GetTranslate().x, 50.0f, 0.05f);
        EXPECT_NEAR(pkBloc->GetTranslate().y, 0.0f, 1e-3f);
        // The road runs along x: the bloc is turned by atan2(1, 0) about z, so its own x
        // (across the road) lies along world y.
        auto oExtent = fn_oExtentX(pkBloc, 1);
        EXPECT_NEAR(oExtent.second - oExtent.first, roCase.m_fWidth, 1e-3f) << roCase.m_szKind;
    }
}

TEST_F(RoadBlocsTest, FinishBlocsAreSkippedOnAMonumentFinish)
{
    StageDataPtr spStage = new StageData();
    // With this finish kind both "finish_" names are skipped, while the mountain and start blocs
    // are still placed. The unknown name adds nothing either.
    spStage->m_iFinishKind = 2;
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 0);
    NiNodePtr spLayer = BlocFixture::fn_pkNode("sprint");
    for (const char *szKind : {"finish_mountain_1", "finish_classic", "mountain_1", "start", "no_such_kind"})
        spBuilder->fnPlaceNamedBloc(spStage, Blocs(), spLayer, 0.5f, szKind);
    EXPECT_EQ(fn_vecChildNames(spLayer), (std::vector<std::string>{"Ban_1", "Depart_1"}));
}

TEST_F(RoadBlocsTest, MarkersAndSprintsGoToTheSprintGroupWhenItIsEnabled)
{
    StageDataPtr spStage = new StageData();
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 0);
    // Kinds 0 and 2 add the "start" and "last_km" markers, which turn up below as Depart_1 and
    // DKM_1.
    spBuilder->fnAddMarker(0, 0.1f, false);
    spBuilder->fnAddMarker(2, 0.9f, false);
    CStageSprintPtr spSprint = new CStageSprint();
    spSprint->fnSetType("sprint_bonif");
    spSprint->m_fFirstValue = 0.5f;
    spBuilder->fnSetSprints({spSprint});
    {
        // The inner block ends this site before the next one is made, so the second run is checked
        // on a site of its own.
        CSite oSite;
        oSite.m_a8_bEnabled[7] = false;
        spBuilder->fnPlaceMarkers(spStage, Blocs());
        EXPECT_EQ(oSite.m_a8_spGroups[7]->GetChildCount(), 0u);
    }
    CSite oSite;
    // The same builder is run again: the run with the group disabled left its markers and sprints
    // in place. The sprint comes first among the children although it was added last, as the bloc
    // at x = 50 shows.
    spBuilder->fnPlaceMarkers(spStage, Blocs());
    EXPECT_EQ(fn_vecChildNames(oSite.m_a8_spGroups[7]), (std::vector<std::string>{"Ban_1", "Depart_1", "DKM_1"}));
    EXPECT_NEAR(oSite.m_a8_spGroups[7]->GetAt(0)->GetTranslate().x, 50.0f, 0.05f);
}

TEST_F(RoadBlocsTest, BorderBuildersAreSetUpPerSideAndDroppedWithoutARoadEntry)
{
    StageDataPtr spStage = StageFixture::fn_spLoad(StageFixture::fn_oStage("<section length=\"10\" slope=\"0\"/>"));
    RoadBuilderPtr spBuilder = fn_spStraight(100.0f, 1);
    // The route values differ from what a builder would plausibly start with, so that the checks
    // below show them being copied into the set-up.
    spBuilder->m_bOnRoute = true;
    spBuilder->m_fRouteDistance = 250.0f;
    spBuilder->m_bReversed = true;
    NiNodePtr spBorders = BlocFixture::fn_pkNode("border");
    CSite oSite;
    EXPECT_EQ(fn_uiReportsOf([&] { spBuilder->fnCreateBorderBuilder(spStage, spBorders, 0, 3.75f, 5, 7, false, false); }),
              1u) << "no road entry yet";
    EXPECT_TRUE(oSite.m_vecBorders.empty());
    // A border is stored under a road entry, so this call has to come before the border builders
    // are created. Without it the call above reports once and stores nothing.
    oSite.fnPrepareNewRoad();
    spBuilder->fnCreateBorderBuilder(spStage, spBorders, 0, 3.75f, 5, 7, false, false);
    spBuilder->fnCreateBorderBuilder(spStage, spBorders, 2, 3.75f, 5, 7, true, true);
    // A null border node adds no entry, which is why the count below is two after three calls.
    spBuilder->fnCreateBorderBuilder(spStage, nullptr, 2, 3.75f, 5, 7, true, true);
    ASSERT_EQ(oSite.m_vecBorders.size(), 2u);
    // References into the vector hold only until it grows, so they are read before the builder is
    // called again.
    const RoadBuilder_SBorderSetup &roLeft = oSite.m_vecBorders[0], &roRight = oSite.m_vecBorders[1];
    EXPECT_EQ(roLeft.m_iSide, 1);
    EXPECT_EQ(roLeft.m_fStartMargin, 5.0f);
    EXPECT_EQ(roLeft.m_fEndMargin, 7.0f);
    EXPECT_EQ(roLeft.m_poEdgeSpline0, spBuilder->m_poLeftSpline);
    // The usable length is the road less both margins: 100 - 5 - 7 = 88.
    EXPECT_NEAR(roLeft.m_fUsableLength, 88.0f, 0.01f);
    EXPECT_EQ(roLeft.m_iStreet, 0);
    EXPECT_TRUE(roLeft.m_bRouteInfo);
    EXPECT_EQ(roLeft.m_fRouteDistance, 250.0f);
    EXPECT_TRUE(roLeft.m_bReversed);
    EXPECT_EQ(roRight.m_iSide, 2);
    EXPECT_EQ(roRight.m_fStartMargin, 7.0f) << "the margins are exchanged for the flagged side";
    EXPECT_EQ(roRight.m_fEndMargin, 5.0f);
    EXPECT_EQ(roRight.m_poEdgeSpline0, spBuilder->m_poRightSpline);
    EXPECT_EQ(roRight.m_iEnvironmentKind, 2);
    EXPECT_EQ(roRight.m_iStreet, 1);

    // The "border" switch off: nothing.
    CSwitches oOff("city='1' border='0'");
    spBuilder->fnCreateBorderBuilder(spStage, spBorders, 0, 3.75f, 5, 7, false, false);
    EXPECT_EQ(oSite.m_vecBorders.size(), 2u);
}
