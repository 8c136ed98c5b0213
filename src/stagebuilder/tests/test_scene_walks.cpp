// The stage build's scene walks: typed user properties, spectator and tree markers,
// advertising quads, the race-view reset, re-parenting, optimisation and the cached nodes.
#include "stagebuilder/StageSceneWalks.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiShader.h"
#include "gameframework/GFHardDriveCache.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace BlocFixture;

namespace
{

// Each test builds a small tree of nodes and quads in memory, runs one scene walk over it, either
// through fn_vWalkNodes or through a StageData method, and then checks the extra data, properties,
// transforms or recorded calls left behind. Problems are checked as numbers of assertion reports:
// a test reads the running total before the call and compares the difference afterwards. Recording
// subclasses of the road border and the landscape take the place of real planting, so positions
// and their order can be compared. The tests on saved nodes extend the same fixture with a disk
// cache in a temporary folder, which must be installed in BlocManager before the stage saves.
class WalkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // The site state is reset before each test, and again before each row of the property
        // table, so that earlier reports do not influence a later count.
        fn_vAssertResetSites();
    }
    // This is a running total, so a test has to subtract a reading taken before the call it
    // checks.
    static ui32x Reports() { return fn_uiAssertGetReportCount(); }
};

// ---- user properties ----

struct SPropCase
{
    // Raw text placed in the node's UserPropBuffer, with its separators and line ends as given.
    const char *m_szText;
    const char *m_szExpected; // "name:type:value" joined by ';' (type i, f, s or -)
    ui32x m_uiReports;
};

// Turns the user properties found on one object into a comparable string. It goes through the
// property table rather than the text, so the result has the table's order and spelling:
// "slope_min +7 slope_max -2" is described with slope_max first, and "ao_root" comes out as
// AO_Root. Properties the object lacks are skipped.
std::string fn_oDescribe(NiAVObject *_pkNode)
{
    std::string oResult;
    for (const CStageConstant_SUserProperty &roProperty : CStageConstant::m_a13_oUserProperty)
    {
        NiExtraData *pkExtra = _pkNode->GetExtraData(roProperty.m_szName);
        if (!pkExtra)
            continue;
        // The type letter comes from the class of the stored extra data, so a value stored with
        // the wrong type fails the comparison even if its digits are right.
        std::string oValue;
        if (auto *pkInt = NiDynamicCast<NiIntegerExtraData>(pkExtra))
            oValue = "i:" + std::to_string(pkInt->m_iValue);
        else if (auto *pkFloat = NiDynamicCast<NiFloatExtraData>(pkExtra))
        {
            // With %g a float has at most six significant digits plus sign and exponent, so 32
            // characters are enough.
            char a_cText[32];
            // %g drops trailing zeros, which lets the table say 2.5; std::to_string would give
            // 2.500000.
            std::snprintf(a_cText, sizeof(a_cText), "f:%g", pkFloat->m_fValue);
            oValue = a_cText;
        }
        else if (auto *pkString = NiDynamicCast<NiStringExtraData>(pkExtra))
            oValue = std::string("s:") + (pkString->GetValue() ? pkString->GetValue() : "");
        else
            oValue = "-";
        // The separator goes in front of each entry but the first, so the string has no trailing
        // semicolon.
        if (!oResult.empty())
            oResult.append(";");
        oResult.append(roProperty.m_szName).append(":").append(oValue);
    }
    return oResult;
}

TEST_F(WalkTest, UserPropertyTextBecomesTypedExtraData)
{
    // The rows pin down how parsing recovers. In "width abc length 3" the value abc is no number,
    // so width is dropped with one report and reading goes on at length. In "colour red priority
    // 2" neither colour nor red is a known name, which makes two reports. A number must use up its
    // whole word (5x fails) and fit a float (1e999 fails), a repeated name keeps its last value,
    // and names match in either case.
    const SPropCase a_oCases[] = {
        {"Priority = 5\nwidth=2.5\r\ninstance\ttree::oak", "priority:i:5;width:f:2.5;instance:s:tree::oak", 0},
        {"width abc length 3", "length:f:3", 1},
        {"priority x0y slope_max 4", "slope_max:i:4", 1},
        {"priority 5x", "", 1},
        {"slope_min +7 slope_max -2", "slope_max:i:-2;slope_min:i:7", 0},
        {"colour red priority 2", "priority:i:2", 2},
        {"NULL ao_root AO_BLOCKER building", "NULL:-;AO_Root:-;AO_Blocker:-;building:-", 0},
        {"building_min -1.5 building_max 12", "building_min:f:-1.5;building_max:f:12", 0},
        {"priority 1 priority 9", "priority:i:9", 0},
        {"priority", "", 1},
        {"width 1e999", "", 1},
        {"   \n\t ", "", 0},
        {"", "", 0},
    };
    for (const SPropCase &roCase : a_oCases)
    {
        // Several rows expect a report for the same kind of mistake, so each row starts from reset
        // sites.
        fn_vAssertResetSites();
        NiNodePtr spNode = fn_pkNode("bloc");
        fn_vSetString(spNode, "UserPropBuffer", roCase.m_szText);
        ui32x uiBefore = Reports();
        // A single node without children makes the walk equal to one parse, so the reports counted
        // belong to this row's text.
        fn_vWalkNodes(spNode, fn_bParseUserProperties);
        EXPECT_EQ(fn_oDescribe(spNode), roCase.m_szExpected) << roCase.m_szText;
        EXPECT_EQ(Reports() - uiBefore, roCase.m_uiReports) << roCase.m_szText;
    }
}

TEST_F(WalkTest, ABufferOfAnotherKindIsIgnored)
{
    NiNodePtr spNode = fn_pkNode("bloc");
    // An integer is stored under the key where the parser looks for text. Its class has to be
    // checked before it is read as a string.
    spNode->AddExtraDataByKey("UserPropBuffer", new NiIntegerExtraData(3));
    fn_vWalkNodes(spNode, fn_bParseUserProperties);
    EXPECT_EQ(fn_oDescribe(spNode), "");
}

// Deformation differs from the other properties in that it is passed down: a value parsed on a
// node replaces whatever its descendants held. The middle node and the leaf begin with different
// old values to show that both levels are overwritten.
TEST_F(WalkTest, DeformationIsStampedDownTheSubtreeOverOldValues)
{
    NiNodePtr spRoot = fn_pkNode("bloc");
    NiNode *pkMiddle = fn_pkNode("middle");
    NiTriShape *pkLeaf = fn_pkQuad();
    pkMiddle->AttachChild(pkLeaf);
    spRoot->AttachChild(pkMiddle);
    fn_vSetString(pkMiddle, "deformation", "old");
    fn_vSetString(pkLeaf, "deformation", "older");
    // The second property in the same text is there as a contrast, since width must stay on the
    // root.
    fn_vSetString(spRoot, "UserPropBuffer", "deformation road width 3");

    fn_vWalkNodes(spRoot, fn_bParseUserProperties);
    for (NiAVObject *pkObject : {(NiAVObject *)spRoot, (NiAVObject *)pkMiddle, (NiAVObject *)pkLeaf})
        EXPECT_STREQ(fn_szString(pkObject, "deformation"), "road") << pkObject->GetName();
    // The pointers are compared, not the text. As the subtree shares one object, changing its
    // value in place through one node changes it for the others.
    EXPECT_EQ(spRoot->GetExtraData("deformation"), pkLeaf->GetExtraData("deformation")) << "one shared object";
    EXPECT_TRUE(spRoot->GetExtraData("width"));
    EXPECT_FALSE(pkMiddle->GetExtraData("width")) << "other properties stay on the node";

    // A child's own text, parsed after its parent, wins below it.
    fn_vSetString(pkMiddle, "UserPropBuffer", "deformation object");
    // The root still has its text, so this walk first stamps "road" over the subtree again and
    // then, at the middle node, "object" over the middle and the leaf. Visiting children before
    // parents would leave the leaf with "road".
    fn_vWalkNodes(spRoot, fn_bParseUserProperties);
    // Stamping goes downwards, so the child's value does not reach its parent.
    EXPECT_STREQ(fn_szString(spRoot, "deformation"), "road");
    EXPECT_STREQ(fn_szString(pkLeaf, "deformation"), "object");
}

// Node and shape receive the same text and are parsed alike, so a difference after the strip can
// come from nothing but the kind of object.
TEST_F(WalkTest, StripRemovesUserPropertiesFromGeometryOnly)
{
    NiNodePtr spRoot = fn_pkNode("bloc");
    NiTriShape *pkShape = fn_pkQuad();
    spRoot->AttachChild(pkShape);
    for (NiAVObject *pkObject : {(NiAVObject *)spRoot, (NiAVObject *)pkShape})
    {
        fn_vSetString(pkObject, "UserPropBuffer", "priority 3 width 2 building instance spectator");
        // The parser is called on each object directly, without a walk, as the test needs
        // properties on the shape as well as on the node.
        fn_bParseUserProperties(pkObject);
    }
    fn_vWalkNodes(spRoot, fn_bStripUserProperties);
    EXPECT_EQ(fn_oDescribe(pkShape), "");
    // The strip removes the parsed properties but leaves the raw text they came from.
    EXPECT_TRUE(pkShape->GetExtraData("UserPropBuffer"));
    EXPECT_EQ(fn_oDescribe(spRoot), "priority:i:3;width:f:2;building:-;instance:s:spectator");
}

// ---- spectators and trees ----

class RecordingBorder : public RoadBorderData
{
public:
    // Positions are kept in the order of the calls, because the thinning depends on a marker's
    // place in the walk. The rotation is ignored.
    void fnAddRandomSpectator(const NiPoint3 &_rkPosition, const NiMatrix3 &) override { m_vecSpectators.push_back(_rkPosition); }
    ui32x fnGetAudienceModelCount() const override { return 3; }
    std::vector<NiPoint3> m_vecSpectators;
};

class RecordingLandscape : public Landscape
{
public:
    // The base class gets no data to work on, as the one method these tests rely on is overridden
    // below.
    RecordingLandscape() : Landscape(nullptr, 0) {}
    void fnAddTreeInstance(const char *_szKind, const NiPoint3 &_rkPosition) override
    {
        // The kind is copied into a std::string, so the record does not depend on how long the
        // passed text lives.
        m_vecTrees.push_back({_szKind, _rkPosition});
    }
    std::vector<std::pair<std::string, NiPoint3>> m_vecTrees;
};

// The expected ranges follow a cycle of 40 markers: marker n, counted from 1, is retained when n
// mod 40 is below 10 times the audience level. At level 2 marker 59 stays (59 mod 40 = 19) while
// marker 100 goes (100 mod 40 = 20). At level 5 the limit of 50 is above any remainder, so the
// whole hundred stays.
TEST_F(WalkTest, SpectatorMarkersAreThinnedByTheAudienceLevel)
{
    struct SCase
    {
        i32x m_iAudience;
        // The first range begins at 1 and not 0, which is why it is one marker shorter than the
        // others at levels 1 and 2.
        std::vector<std::pair<i32x, i32x>> m_vecRetained; // inclusive marker number ranges among 1..100
    };
    const SCase a_oCases[] = {
        {1, {{1, 9}, {40, 49}, {80, 89}}},
        {2, {{1, 19}, {40, 59}, {80, 99}}},
        {5, {{1, 100}}},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Markers in walk order: the walk visits the last child first.
        NiNodePtr spRoot = fn_pkNode("borders");
        std::vector<NiNode *> vecMarkers;
        for (i32x i = 0; i < 100; i++)
        {
            NiNode *pkMarker = fn_pkNode("marker");
            // Child i is placed at x = 100 - i, so the last one attached, i = 99, sits at x = 1
            // and is marker 1 of the walk.
            pkMarker->SetTranslate(NiPoint3(f32x(100 - i), 0, 0));
            fn_vSetString(pkMarker, "instance", "spectator");
            fn_vSetString(pkMarker, "NiOptimizeKeep", "NiOptimizeKeep");
            spRoot->AttachChild(pkMarker);
            vecMarkers.push_back(pkMarker);
        }
        NiNode *pkOther = fn_pkNode("tree");
        // The plural shares its beginning with the real marker text, which shows that the whole
        // word has to match.
        fn_vSetString(pkOther, "instance", "spectators");
        fn_vSetString(pkOther, "NiOptimizeKeep", "NiOptimizeKeep");
        spRoot->AttachChild(pkOther, true);
        // World transforms are worked out here, before the walk. The root has no placement of its
        // own, so world and local positions agree.
        spRoot->Update(0.0f, false);

        RecordingBorder oBorder;
        CSpectatorCollector oCollector(&oBorder, roCase.m_iAudience);
        // The collector goes in by reference because its count is read after the walk; a copy
        // would keep the count to itself.
        fn_vWalkNodes(spRoot, std::ref(oCollector));
        // The count covers the markers met, not those retained: at level 1 it is 100 although 29
        // spectators are recorded.
        EXPECT_EQ(oCollector.fnGetCount(), 100);

        std::vector<NiPoint3> vecExpected;
        for (const auto &roRange : roCase.m_vecRetained)
            for (i32x n = roRange.first; n <= roRange.second; n++)
                vecExpected.push_back(NiPoint3(f32x(n), 0, 0)); // marker n sits at x = n
        EXPECT_EQ(oBorder.m_vecSpectators, vecExpected) << "audience " << roCase.m_iAudience;
        // Markers thinned out lose their keep tag too, so no spectator marker is held back from a
        // later optimisation.
        for (NiNode *pkMarker : vecMarkers)
            EXPECT_FALSE(pkMarker->GetExtraData("NiOptimizeKeep"));
        EXPECT_TRUE(pkOther->GetExtraData("NiOptimizeKeep")) << "not a spectator marker";
    }
}

// The text must begin with "tree::" in exactly this case, and the rest is the kind. An empty rest
// still plants a tree with an empty kind, whereas plain "tree" is no marker and keeps its tag.
TEST_F(WalkTest, TreeMarkersPlantTheirKindAndLoseTheirKeepTag)
{
    struct SCase
    {
        const char *m_szInstance;
        const char *m_szKind; // null: nothing planted
        bool m_bKeepRemoved;
    };
    const SCase a_oCases[] = {
        {"tree::oak", "oak", true},
        {"tree::", "", true},
        {"tree", nullptr, false},
        {"Tree::oak", nullptr, false},
        {"spectator", nullptr, false},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiNodePtr spRoot = fn_pkNode("stage");
        // The root is moved so that local and world positions differ: (1, 2, 3) + (10, 0, 0) =
        // (11, 2, 3).
        spRoot->SetTranslate(NiPoint3(1, 2, 3));
        NiNode *pkMarker = fn_pkNode("marker");
        pkMarker->SetTranslate(NiPoint3(10, 0, 0));
        fn_vSetString(pkMarker, "instance", roCase.m_szInstance);
        fn_vSetString(pkMarker, "NiOptimizeKeep", "NiOptimizeKeep");
        spRoot->AttachChild(pkMarker);
        spRoot->Update(0.0f, false);

        RecordingLandscape oLandscape;
        // A temporary collector is enough here, since what it finds ends up in oLandscape.
        fn_vWalkNodes(spRoot, CTreeCollector(&oLandscape));
        if (roCase.m_szKind)
        {
            // Fatal on failure, because the next lines read element 0.
            ASSERT_EQ(oLandscape.m_vecTrees.size(), 1u) << roCase.m_szInstance;
            EXPECT_EQ(oLandscape.m_vecTrees[0].first, roCase.m_szKind);
            EXPECT_EQ(oLandscape.m_vecTrees[0].second, NiPoint3(11, 2, 3)) << "world translation";
        }
        else
            EXPECT_TRUE(oLandscape.m_vecTrees.empty()) << roCase.m_szInstance;
        EXPECT_EQ(pkMarker->GetExtraData("NiOptimizeKeep") == nullptr, roCase.m_bKeepRemoved) << roCase.m_szInstance;
    }
}

// ---- advertising quads ----

bool fn_bNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    // Each axis may differ by less than 1e-4, which absorbs the rounding of a rotation by a float
    // half pi. A NaN coordinate makes its comparison false and so counts as not near.
    return std::fabs(_rkA.x - _rkB.x) < 1e-4f && std::fabs(_rkA.y - _rkB.y) < 1e-4f && std::fabs(_rkA.z - _rkB.z) < 1e-4f;
}

// Four shapes cover the outcomes: eight vertices give two quads, six give a report and no quad, a
// shape without an ad name of its own takes the one of its parent node, and the "Panel" shape adds
// neither quad nor report. The slot is the number in the name less one, so 17 becomes 16 and 12
// becomes 11.
TEST_F(WalkTest, AdvertisingQuadsAreWorkedInWorldSpace)
{
    StageDataPtr spStage = new StageData();
    NiNodePtr spRoot = fn_pkNode("stage");
    spRoot->SetTranslate(NiPoint3(10, 0, 0));
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(NI_HALF_PI);
    spRoot->SetRotate(kTurn);
    // Rotation, scale and translation are all in play, so leaving one out or applying them in the
    // wrong order moves the corners.
    spRoot->SetScale(2.0f);

    // Two quads in the xy plane of the shape, the second raised by 1.
    NiTriShape *pkBoard = fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0, 1, 0),
                                      NiPoint3(0, 0, 1), NiPoint3(1, 0, 1), NiPoint3(1, 1, 1), NiPoint3(0, 1, 1)});
    pkBoard->SetName("Ruvuroz_Ad_17_Board");
    spRoot->AttachChild(pkBoard);
    NiTriShape *pkSix = fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0, 1, 0),
                                    NiPoint3(0, 0, 1), NiPoint3(1, 0, 1)});
    pkSix->SetName("Ruvuroz_Ad_01_Logo");
    spRoot->AttachChild(pkSix);
    // A zone node passes its name to its shapes.
    NiNode *pkZone = fn_pkNode("Ruvuroz_Ad_12_Banner");
    pkZone->AttachChild(fn_pkQuad());
    spRoot->AttachChild(pkZone);
    NiTriShape *pkPlain = fn_pkQuad();
    pkPlain->SetName("Ruvuroz_Ad_28_Panel");
    spRoot->AttachChild(pkPlain);

    // The mode is remembered because it is global and would otherwise stay changed for the tests
    // that follow.
    i32x iWarningMode = g_a2_iAssertMode[ASSERT_C_iKindWarning];
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog);
    ui32x uiBefore = Reports();
    // The test calls no Update on the tree beforehand, so the world placement has to be brought up
    // to date within this call.
    spStage->fnBuildMassiveAdRoot(spRoot);
    EXPECT_EQ(Reports() - uiBefore, 1u) << "the six-vertex shape is not a quad";
    // Put back before the first ASSERT below, which on failure would leave the test with the mode
    // still changed.
    fn_vAssertSetMode(ASSERT_C_iKindWarning, iWarningMode);

    // The engine's rotation by 90 degrees about z takes (x, y) to (y, -x), so the world
    // placement w(p) = R * 2p + (10, 0, 0) takes (x, y, z) to (10 + 2y, -2x, 2z).
    ASSERT_EQ(spStage->m_vecMassiveAd.size(), 3u);
    std::vector<CMassiveAdQuad> vecBoard, vecBanner;
    // Whatever is not slot 16 lands in the banner list, so that list's size and slot are checked
    // separately below.
    for (const CMassiveAdQuad &roQuad : spStage->m_vecMassiveAd)
        (roQuad.m_iSlot == 16 ? vecBoard : vecBanner).push_back(roQuad);
    ASSERT_EQ(vecBoard.size(), 2u);
    ASSERT_EQ(vecBanner.size(), 1u);
    EXPECT_EQ(vecBanner[0].m_iSlot, 11);
    // Corner 0 comes from (0, 0, z) with z = 0 and 1, which the placement takes to (10, 0, 2z).
    const NiPoint3 a2_kCorner0[2] = {NiPoint3(10, 0, 0), NiPoint3(10, 0, 2)};
    // Corner 2 comes from (1, 1, z), which becomes (10 + 2, -2, 2z).
    const NiPoint3 a2_kCorner2[2] = {NiPoint3(12, -2, 0), NiPoint3(12, -2, 2)};
    for (i32x i = 0; i < 2; i++)
    {
        // The walk reaches quads in vertex order within one shape.
        EXPECT_TRUE(fn_bNear(vecBoard[size_t(i)].m_kCorner0, a2_kCorner0[i])) << i;
        EXPECT_TRUE(fn_bNear(vecBoard[size_t(i)].m_kCorner2, a2_kCorner2[i])) << i;
        // The centre is halfway between the two opposite corners: (11, -1, 0) for the lower quad
        // and (11, -1, 2) for the raised one.
        EXPECT_TRUE(fn_bNear(vecBoard[size_t(i)].m_kCenter, (a2_kCorner0[i] + a2_kCorner2[i]) * 0.5f)) << i;
        // (w(p1) - w(p0)) x (w(p2) - w(p0)) = (0, -2, 0) x (2, -2, 0) = (0, 0, 4).
        EXPECT_TRUE(fn_bNear(vecBoard[size_t(i)].m_kNormal, NiPoint3(0, 0, 1))) << i;
    }
}

TEST_F(WalkTest, AdvertisingWalkRefusesMissingRootOrStage)
{
    StageDataPtr spStage = new StageData();
    ui32x uiBefore = Reports();
    spStage->fnBuildMassiveAdRoot(nullptr);
    EXPECT_EQ(Reports() - uiBefore, 1u);

    // No parent holds this quad, so the smart pointer has to keep it alive during the call.
    NiTriShapePtr spQuad = fn_pkQuad();
    spQuad->SetName("Ruvuroz_Ad_02_Logo");
    CMassiveAdCollector oCollector(nullptr);
    uiBefore = Reports();
    // A missing stage is reported, yet the collector returns true just the same.
    EXPECT_TRUE(oCollector(spQuad));
    EXPECT_EQ(Reports() - uiBefore, 1u);
}

// ---- race view and re-parenting ----

TEST_F(WalkTest, RaceResetGivesGeometryAPlainWhiteMaterialAndNoShader)
{
    NiNodePtr spRoot = fn_pkNode("bloc");
    NiTriShape *pkShape = fn_pkQuad();
    pkShape->SetShader(new NiShader("S"));
    auto *pkColors = new NiVertexColorProperty;
    // The properties begin with values other than the expected ones, so the checks fail if the
    // walk leaves them alone.
    pkColors->SetSourceMode(NiVertexColorProperty::SOURCE_AMB_DIFF);
    pkColors->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    pkShape->AttachProperty(pkColors);
    auto *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetAmbientColor(NiColor(0.2f, 0.3f, 0.4f));
    pkMaterial->SetEmittance(NiColor(0.5f, 0.5f, 0.5f));
    pkShape->AttachProperty(pkMaterial);
    spRoot->AttachChild(pkShape);
    // This second quad is given neither shader nor properties here, so the walk also has to cope
    // with geometry that may lack them.
    spRoot->AttachChild(fn_pkQuad());

    fn_vWalkNodes(spRoot, fn_iResetBlocNodeForRace);
    EXPECT_EQ(pkShape->GetShader(), nullptr);
    EXPECT_EQ(pkColors->GetSourceMode(), NiVertexColorProperty::SOURCE_IGNORE);
    EXPECT_EQ(pkColors->GetLightingMode(), NiVertexColorProperty::LIGHTING_E_A_D);
    EXPECT_EQ(pkMaterial->GetAmbientColor(), NiColor(1, 1, 1));
    EXPECT_EQ(pkMaterial->GetDiffuseColor(), NiColor(1, 1, 1));
    EXPECT_EQ(pkMaterial->GetSpecularColor(), NiColor(1, 1, 1));
    EXPECT_EQ(pkMaterial->GetEmittance(), NiColor(0, 0, 0));
}

// A child's new placement is the source's placement applied to its old one. For the first child
// the turn takes (1, 0, 0) to (0, -1, 0), and adding (5, 0, 0) gives (5, -1, 0). Its scale stays 3
// because the source has none of its own.
TEST_F(WalkTest, ReparentingFoldsTheSourcePlacementIntoEachChild)
{
    NiNodePtr spTarget = fn_pkNode("target");
    NiNodePtr spSource = fn_pkNode("source");
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(NI_HALF_PI);
    spSource->SetRotate(kTurn);
    spSource->SetTranslate(NiPoint3(5, 0, 0));
    NiTriShape *pkA = fn_pkQuad();
    pkA->SetTranslate(NiPoint3(1, 0, 0));
    pkA->SetScale(3.0f);
    NiNode *pkB = fn_pkNode("b");
    spSource->AttachChild(pkA);
    spSource->AttachChild(pkB);
    spTarget->Update(0.0f, false);

    fn_vReparentChildren(spTarget, spSource);
    EXPECT_EQ(spSource->GetChildCount(), 0u);
    ASSERT_EQ(spTarget->GetChildCount(), 2u);
    EXPECT_EQ(pkA->GetParent(), spTarget.GetRaw());
    EXPECT_TRUE(fn_bNear(pkA->GetTranslate(), kTurn * NiPoint3(1, 0, 0) + NiPoint3(5, 0, 0)));
    EXPECT_EQ(pkA->GetScale(), 3.0f);
    // The rotation is compared by its effect on the x axis, with a tolerance, instead of comparing
    // matrices exactly.
    EXPECT_TRUE(fn_bNear(pkB->GetRotate() * NiPoint3(1, 0, 0), kTurn * NiPoint3(1, 0, 0)));
    EXPECT_TRUE(fn_bNear(pkB->GetTranslate(), NiPoint3(5, 0, 0)));
    // The children move over while the source node itself stays outside the target's tree.
    EXPECT_EQ(spSource->GetParent(), nullptr);

    NiNodePtr spEmpty = fn_pkNode("empty");
    fn_vReparentChildren(spTarget, spEmpty);
    EXPECT_EQ(spTarget->GetChildCount(), 2u) << "a childless node adds nothing";

    NiTriShapePtr spGeometry = fn_pkQuad();
    spGeometry->SetTranslate(NiPoint3(7, 8, 9));
    // Geometry has no children to hand over, so the source itself becomes the child and there is
    // no placement to fold in.
    fn_vReparentChildren(spTarget, spGeometry);
    EXPECT_EQ(spGeometry->GetParent(), spTarget.GetRaw());
    EXPECT_EQ(spGeometry->GetTranslate(), NiPoint3(7, 8, 9)) << "a geometry source is attached unchanged";
}

// ---- optimisation and cached nodes ----

struct ProgressRecorder
{
    i32x m_fn_iProgress(i32x _iStep, i32x _iCount, f32x _fFrom, f32x _fTo, const char *_szName)
    {
        // std::to_string writes floats with six decimals, which is why the expected lines read
        // 0.000000-1.000000.
        m_vecCalls.push_back(std::to_string(_iStep) + "/" + std::to_string(_iCount) + " " + std::to_string(_fFrom) + "-" +
                             std::to_string(_fTo) + " " + _szName);
        return 0;
    }
    std::vector<std::string> m_vecCalls;
    RegSlot(TaskProgress) m_oSlot;
};

// Two childless nodes differ in nothing but the keep tag and the name: "kept" must survive and
// "empty" must go. Progress is reported once per queued node, with steps counted from 0.
TEST_F(WalkTest, OptimisingReportsEachNodeAndKeepsTaggedNodes)
{
    ProgressRecorder oRecorder;
    // The slot holds the address of a local recorder, so it has to be disconnected before the test
    // returns.
    oRecorder.m_oSlot.Bind5(&oRecorder, &ProgressRecorder::m_fn_iProgress, "TaskProgress");
    RegSignal_TaskProgress()->Connect(&oRecorder.m_oSlot, true);

    StageDataPtr spStage = new StageData();
    NiNodePtr spFirst = fn_pkNode("first");
    NiNode *pkKept = fn_pkNode("kept");
    fn_vSetString(pkKept, "NiOptimizeKeep", "NiOptimizeKeep");
    NiNode *pkEmpty = fn_pkNode("empty");
    NiNode *pkHolder = fn_pkNode("holder");
    pkHolder->AttachChild(fn_pkQuad());
    pkHolder->AttachChild(fn_pkQuad(2.0f));
    spFirst->AttachChild(pkKept);
    spFirst->AttachChild(pkEmpty);
    spFirst->AttachChild(pkHolder);
    NiNodePtr spSecond = fn_pkNode("second");
    spStage->fnAddNodeToOptimize(spFirst);
    spStage->fnAddNodeToOptimize(spSecond);

    spStage->fnOptimizeNodes();
    EXPECT_EQ(oRecorder.m_vecCalls, (std::vector<std::string>{"0/2 0.000000-1.000000 optimize",
                                                             "1/2 0.000000-1.000000 optimize"}));
    // The queue is emptied by the pass, so a second call would not work on the same nodes again.
    EXPECT_TRUE(spStage->m_vecNodeToOptimize.empty());
    EXPECT_EQ(spFirst->FindByName("kept"), pkKept);
    EXPECT_EQ(spFirst->FindByName("empty"), nullptr);
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one of them fails.
    RegSignal_TaskProgress()->Disconnect(&oRecorder.m_oSlot);
}

class CachedNodeTest : public WalkTest
{
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        // The folder member is declared before the cache and so is destroyed after it, which keeps
        // the directory in place for as long as the cache exists.
        m_poCache = std::make_unique<GFHardDriveCache>(m_oFolder.m_fn_oPath("Cache").c_str(), m_oFolder.m_fn_roGet().c_str(),
                                                       1u << 20);
        ASSERT_TRUE(m_poCache->Initialize());
        // BlocManager gets a plain pointer and the fixture remains the owner. TearDown clears it
        // before the cache is destroyed with the fixture.
        BlocManager::m_poHDCache = m_poCache.get();
    }
    void TearDown() override { BlocManager::m_poHDCache = nullptr; }
    Test_CTempFolder m_oFolder;
    std::unique_ptr<GFHardDriveCache> m_poCache;
};

TEST_F(CachedNodeTest, EachNodeIsSavedUnderItsNameAndTheBorderObjectsWithTheirAudience)
{
    StageDataPtr spStage = new StageData();
    spStage->m_szFileName = "Stages/alpha.xml";
    // The signature begins the audience key, which is then built as "SIG" + "Stages/alpha.xml" +
    // ".audience".
    fn_roCacheSignature() = "SIG";
    RecordingBorder oBorder;
    oBorder.m_spBorderObjNode = fn_pkNode("borders");
    // The braces zero the record, so the bytes written for it are defined.
    SAudienceRecord oRecord{};
    oRecord.m_uiModel = 2;
    oBorder.m_vecAudience = {oRecord, oRecord};
    spStage->m_poRoadBorderData = &oBorder;

    NiNodePtr spRoads = fn_pkNode("roads");
    spStage->fnAddCachedNode("SIGroads.nif", spRoads);
    // Queuing the border's own object node is what makes the save write the audience records as
    // well.
    spStage->fnAddCachedNode("SIGborders.nif", oBorder.m_spBorderObjNode);
    spStage->fnSaveCachedNodes();
    EXPECT_TRUE(spStage->m_vecCachedNode.empty());

    NiPointer<NiObject> spLoaded;
    ASSERT_TRUE(m_poCache->LoadScene("SIGroads.nif", spLoaded));
    ASSERT_TRUE(NiDynamicCast<NiNode>(spLoaded));
    EXPECT_STREQ(NiDynamicCast<NiNode>(spLoaded)->GetName(), "roads");
    EXPECT_TRUE(m_poCache->IsCached("SIGborders.nif"));
    ui32x uiSize = 0;
    std::unique_ptr<ui8x[]> a_ucAudience(m_poCache->Read("SIGStages/alpha.xml.audience", uiSize));
    ASSERT_TRUE(a_ucAudience);
    // Two records of 56 bytes make 112, so the entry holds the records and no header.
    EXPECT_EQ(uiSize, 2u * 56u);
    // The border is a local declared after the stage and is destroyed first, so the stage must let
    // go of it here.
    spStage->m_poRoadBorderData = nullptr;
}

TEST_F(CachedNodeTest, WithoutACacheOneReportAndNothingSaved)
{
    // Only the global pointer is cleared. The fixture still owns the cache, which lets the test
    // ask it below whether anything was written.
    BlocManager::m_poHDCache = nullptr;
    StageDataPtr spStage = new StageData();
    spStage->fnAddCachedNode("a.nif", fn_pkNode("a"));
    spStage->fnAddCachedNode("b.nif", fn_pkNode("b"));
    ui32x uiBefore = Reports();
    spStage->fnSaveCachedNodes();
    // Two nodes are queued but one report is expected, so the missing cache is noticed once per
    // save and not once per node. The queue is emptied even so.
    EXPECT_EQ(Reports() - uiBefore, 1u);
    EXPECT_TRUE(spStage->m_vecCachedNode.empty());
    EXPECT_FALSE(m_poCache->IsCached("a.nif"));
}

} // namespace
