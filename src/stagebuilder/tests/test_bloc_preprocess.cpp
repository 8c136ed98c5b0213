// Bank pre-processing: the node walk, flattening, advert zone names, corner variants and the
// building measure.
#include "stagebuilder/BlocPreProcess.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/tests/BlocFixture.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace BlocFixture;

namespace
{

class PreProcessTest : public testing::Test
{
protected:
    void SetUp() override { NiInit(); }
};

// Compares each axis within 1e-4, because chained rotations and scales in single precision do not
// give back exact values.
bool fn_bNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    return std::fabs(_rkA.x - _rkB.x) < 1e-4f && std::fabs(_rkA.y - _rkB.y) < 1e-4f && std::fabs(_rkA.z - _rkB.z) < 1e-4f;
}

// Every vertex of the subtree's geometry in world space, geometry by geometry in walk order.
std::vector<NiPoint3> fn_vecWorldVertices(NiAVObject *_pkRoot)
{
    // World transforms are worked out from the local ones by Update, so without this call a
    // subtree that was just moved would be measured in its old place.
    _pkRoot->Update(0.0f, false);
    std::vector<NiPoint3> vecPoints;
    fn_vWalkNodes(_pkRoot, [&vecPoints](NiAVObject *_pkObject) -> i32x {
        if (auto *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
        {
            const NiTransform &rkWorld = pkGeometry->GetWorldTransform();
            NiGeometryData *pkData = pkGeometry->GetModelData();
            // The order is scale, then rotation, then translation, as the engine composes a
            // transform. Changing it would move the vertices of any shape that is both turned and
            // shifted.
            for (ui32x i = 0; i < pkData->GetVertexCount(); i++)
                vecPoints.push_back(rkWorld.m_Rotate * (pkData->GetVertices()[i] * rkWorld.m_fScale) + rkWorld.m_Translate);
        }
        return 1;
    });
    return vecPoints;
}

NiMatrix3 fn_kTurn(f32x _fAngle, const NiPoint3 &_rkAxis)
{
    NiMatrix3 kTurn;
    kTurn.MakeRotation(_fAngle, _rkAxis);
    return kTurn;
}

TEST_F(PreProcessTest, WalkVisitsTheLastChildFirstAndStopsWhereTheVisitorSays)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiNode *pkA = fn_pkNode("a");
    pkA->AttachChild(fn_pkNode("a1"));
    pkA->AttachChild(fn_pkNode("a2"));
    spRoot->AttachChild(pkA);
    spRoot->AttachChild(fn_pkNode("b"));
    NiNode *pkC = fn_pkNode("c");
    pkC->AttachChild(fn_pkNode("c1"));
    spRoot->AttachChild(pkC);

    std::vector<std::string> vecOrder;
    // Returning 0 keeps the walk out of that node's children only; it does not end the walk. At
    // "c" the child "c1" is left out, but "b" and "a" are still visited.
    fn_vWalkNodes(spRoot, [&vecOrder](NiAVObject *_pkObject) -> i32x {
        vecOrder.push_back(_pkObject->GetName());
        return std::string(_pkObject->GetName()) != "c";
    });
    EXPECT_EQ(vecOrder, (std::vector<std::string>{"root", "c", "b", "a", "a2", "a1"}));
    fn_vWalkNodes(nullptr, [](NiAVObject *) -> i32x { return 1; });
}

TEST_F(PreProcessTest, WalkSurvivesAVisitorThatDetachesChildren)
{
    NiNodePtr spRoot = fn_pkNode("root");
    for (const char *szName : {"a", "b", "c", "d"})
        spRoot->AttachChild(fn_pkNode(szName));
    std::vector<std::string> vecOrder;
    fn_vWalkNodes(spRoot, [&](NiAVObject *_pkObject) -> i32x {
        vecOrder.push_back(_pkObject->GetName());
        // "b" leaves before the walk reaches root's children. The visit to "c" then removes slots
        // from the end until one is left, which takes out "d" and "c" itself. The walk must
        // therefore cope with a shrinking slot count and with a visited node that has left its
        // parent.
        if (_pkObject == spRoot)
            spRoot->DetachChild(spRoot->GetAt(1)); // "b"
        else if (std::string(_pkObject->GetName()) == "c")
            while (spRoot->GetSlotCount() > 1)
                spRoot->RemoveChildAt(spRoot->GetSlotCount() - 1), spRoot->CompactChildArray();
        return 1;
    });
    EXPECT_EQ(vecOrder.front(), "root");
    EXPECT_EQ(std::count(vecOrder.begin(), vecOrder.end(), "b"), 0);
    // "a" sits in the one slot that is left. It must be reached once, neither lost nor repeated as
    // the array is compacted.
    EXPECT_EQ(std::count(vecOrder.begin(), vecOrder.end(), "a"), 1);
}

TEST_F(PreProcessTest, FlatteningKeepsEachGeometryWhereTheBlocRotationPutsIt)
{
    NiNodePtr spBank = fn_pkNode("bank");
    NiNode *pkBloc = fn_pkNode("bloc");
    // The bloc's translation is to be dropped while its rotation is to be carried into the
    // geometry, so the test gives it both.
    pkBloc->SetTranslate(NiPoint3(100, 50, 3));
    pkBloc->SetRotate(fn_kTurn(0.3f, NiPoint3(0, 0, 1)));
    NiNode *pkOuter = fn_pkNode("outer");
    pkOuter->SetTranslate(NiPoint3(1, 2, 0));
    pkOuter->SetRotate(fn_kTurn(0.7f, NiPoint3(1, 0, 0)));
    // The two nested scales multiply: 2 * 1.5 = 3 for the shape. Together with turns about
    // different axes, this makes a wrong order of composition show up.
    pkOuter->SetScale(2.0f);
    NiNode *pkInner = fn_pkNode("inner");
    pkInner->SetTranslate(NiPoint3(0, 0, 4));
    pkInner->SetRotate(fn_kTurn(-1.1f, NiPoint3(0, 1, 0)));
    pkInner->SetScale(1.5f);
    NiTriShape *pkShape = fn_pkShape({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 2)});
    pkShape->SetTranslate(NiPoint3(0.5f, 0, 0));
    pkInner->AttachChild(pkShape);
    pkOuter->AttachChild(pkInner);
    NiNode *pkMarker = fn_pkNode("marker");
    // The "instance" string marks a node that has to outlive the optimiser. It has no geometry, so
    // without such a mark it would go the way of the emptied sub-nodes.
    fn_vSetString(pkMarker, "instance", "spectator");
    pkMarker->SetTranslate(NiPoint3(3, 3, 0));
    pkOuter->AttachChild(pkMarker);
    pkBloc->AttachChild(pkOuter);
    spBank->AttachChild(pkBloc);

    // Before: the bloc at the origin, with its rotation.
    pkBloc->SetTranslate(NiPoint3(0, 0, 0));
    // The expected positions are taken with the bloc at the origin, since that is where flattening
    // leaves it. The translation is then put back, so that the bank is processed with the bloc
    // away from the origin.
    std::vector<NiPoint3> vecBefore = fn_vecWorldVertices(pkBloc);
    pkBloc->SetTranslate(NiPoint3(100, 50, 3));

    fn_vPreProcessBank(spBank);
    EXPECT_EQ(pkBloc->GetTranslate(), NiPoint3(0, 0, 0));
    EXPECT_TRUE(fn_bNear(pkBloc->GetRotate() * NiPoint3(1, 2, 3), NiPoint3(1, 2, 3))) << "identity rotation";
    EXPECT_EQ(pkShape->GetParent(), pkBloc);
    EXPECT_EQ(pkMarker->GetParent(), pkBloc) << "an instance node survives directly below the bloc";
    EXPECT_TRUE(fn_szString(pkMarker, "NiOptimizeKeep"));
    // Unlike geometry, the marker does not take in the transform of "outer": it stays at (3, 3, 0)
    // though it now hangs from the bloc, and the parent's turn and scale of 2 are lost to it.
    EXPECT_EQ(pkMarker->GetTranslate(), NiPoint3(3, 3, 0)) << "keeps its old local transform";
    EXPECT_EQ(pkBloc->FindByName("outer"), nullptr) << "the emptied sub-nodes are optimised away";
    EXPECT_EQ(pkBloc->FindByName("inner"), nullptr);

    std::vector<NiPoint3> vecAfter = fn_vecWorldVertices(pkBloc);
    // Equal sizes are asserted first because the loop below reads both vectors with one index.
    ASSERT_EQ(vecAfter.size(), vecBefore.size());
    for (size_t i = 0; i < vecAfter.size(); i++)
        EXPECT_TRUE(fn_bNear(vecAfter[i], vecBefore[i])) << i;
}

TEST_F(PreProcessTest, FlatteningAFlatBlocOnlyMovesItToTheOrigin)
{
    NiNodePtr spBloc = fn_pkNode("bloc");
    spBloc->SetTranslate(NiPoint3(7, 8, 9));
    NiTriShape *pkShape = fn_pkQuad();
    pkShape->SetTranslate(NiPoint3(1, 0, 0));
    spBloc->AttachChild(pkShape);
    fn_vFlattenNode(spBloc);
    EXPECT_EQ(spBloc->GetTranslate(), NiPoint3(0, 0, 0));
    EXPECT_EQ(pkShape->GetParent(), spBloc.GetRaw());
    // The bloc has no rotation and the shape is already its direct child, so the shape's local
    // transform must come through untouched.
    EXPECT_EQ(pkShape->GetTranslate(), NiPoint3(1, 0, 0));
    EXPECT_EQ(spBloc->GetChildCount(), 1u);

    NiTriShapePtr spLone = fn_pkQuad();
    spLone->SetTranslate(NiPoint3(1, 1, 1));
    fn_vFlattenNode(spLone);
    EXPECT_EQ(spLone->GetTranslate(), NiPoint3(1, 1, 1)) << "only nodes are flattened";
    // A null bank and a bank that is not a node must both be accepted without effect.
    fn_vPreProcessBank(nullptr);
    fn_vPreProcessBank(spLone);
}

TEST_F(PreProcessTest, AdvertZoneNodesNameTheirChildren)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bPasses;
        i32x m_iIndex;
    };
    // The index is the number in the name minus 1, so "12" gives 11. Names must match whole and in
    // exact case, and the ending belongs to the number: 12 goes with "Banner" and fails with
    // "Logo". A trailing space fails too.
    const SCase a_oCases[] = {
        {"Ruvuroz_Ad_01_Logo", true, 0},      {"Ruvuroz_Ad_12_Banner", true, 11},
        {"Ruvuroz_Ad_17_Board", true, 16},    {"Ruvuroz_Ad_27_Panel", true, 26},
        {"Ruvuroz_Ad_28_Panel", false, -1},   {"ruvuroz_ad_12_banner", false, -1},
        {"Ruvuroz_Ad_12_Logo", false, -1},    {"Ruvuroz_Ad_12_Banner ", false, -1},
    };
    for (const SCase &roCase : a_oCases)
    {
        // A refused name leaves the index as it was, so -1 is still there afterwards. The null
        // name at the end of the test shows the same with 5.
        i32x iIndex = -1;
        EXPECT_EQ(fn_bIsAdvertZoneName(roCase.m_szName, iIndex), roCase.m_bPasses) << roCase.m_szName;
        EXPECT_EQ(iIndex, roCase.m_iIndex) << roCase.m_szName;

        NiNodePtr spBank = fn_pkNode("bank");
        NiNode *pkZone = fn_pkNode(roCase.m_szName);
        NiTriShape *pkA = fn_pkQuad();
        pkA->SetName("mesh");
        pkZone->AttachChild(pkA);
        // A child without a name, so that the visitor also meets one with nothing to replace.
        pkZone->AttachChild(fn_pkQuad());
        spBank->AttachChild(pkZone);
        fn_vWalkNodes(spBank, fn_iNameAdvertChildren);
        EXPECT_STREQ(pkA->GetName(), roCase.m_bPasses ? roCase.m_szName : "mesh") << roCase.m_szName;
    }
    i32x iIndex = 5;
    EXPECT_FALSE(fn_bIsAdvertZoneName(nullptr, iIndex));
    EXPECT_EQ(iIndex, 5);
}

TEST_F(PreProcessTest, CornersSplitIntoTwoOrientations)
{
    NiNodePtr spRoot = fn_pkNode("streets");
    NiNode *pkCorner = fn_pkNode("corner90_primaire");
    pkCorner->AttachChild(fn_pkQuad());
    spRoot->AttachChild(pkCorner);
    NiNode *pkOther = fn_pkNode("corner45_secondaire");
    spRoot->AttachChild(pkOther);
    tdBlocIndex oIndex;
    oIndex.emplace("corner90_primaire", pkCorner);
    oIndex.emplace("corner45_secondaire", pkOther);

    // The letter goes in before the suffix: "corner90" + "N" + "_primaire". The old key is
    // removed, the original takes the N name and a clone takes the S name, so code that looks up
    // corners must ask for one of the two.
    fn_vMakeCornerVariants(oIndex, spRoot, "_primaire");
    EXPECT_EQ(oIndex.count("corner90_primaire"), 0u);
    EXPECT_EQ(oIndex.count("corner45_secondaire"), 1u) << "other suffixes stay";
    ASSERT_EQ(oIndex.count("corner90N_primaire"), 1u);
    ASSERT_EQ(oIndex.count("corner90S_primaire"), 1u);
    EXPECT_EQ(oIndex.find("corner90N_primaire")->second, pkCorner);
    EXPECT_STREQ(pkCorner->GetName(), "corner90N_primaire");

    NiAVObject *pkClone = oIndex.find("corner90S_primaire")->second;
    EXPECT_NE(pkClone, pkCorner);
    EXPECT_STREQ(pkClone->GetName(), "corner90S_primaire");
    EXPECT_EQ(pkClone->GetParent(), spRoot.GetRaw());
    NiMatrix3 kExpected;
    kExpected.MakeZRotation(NI_PI / 2.0f);
    // The original has no rotation, so the clone's must equal a plain quarter turn about Z.
    EXPECT_TRUE(fn_bNear(pkClone->GetRotate() * NiPoint3(1, 0, 0), kExpected * NiPoint3(1, 0, 0)));
    // The clone's geometry data is its own.
    auto *pkOriginalShape = NiDynamicCast<NiGeometry>(pkCorner->GetAt(0));
    auto *pkCloneShape = NiDynamicCast<NiGeometry>(NiDynamicCast<NiNode>(pkClone)->GetAt(0));
    ASSERT_TRUE(pkOriginalShape && pkCloneShape);
    // With separate data, a change to the vertices of one variant cannot reach the other.
    EXPECT_NE(pkOriginalShape->GetModelData(), pkCloneShape->GetModelData());
    // The renamed original, the corner with the other suffix and the new clone.
    EXPECT_EQ(spRoot->GetChildCount(), 3u);
}

TEST_F(PreProcessTest, BuildingMeasureTagsEachBuildingAndKeepsTheDeepest)
{
    NiNodePtr spVillage = fn_pkNode("village_a");
    // Makes a node tagged "building" whose single triangle spans _fY0 to _fY1 in y, the axis along
    // which depth is measured.
    auto fn_pkBuilding = [](const char *_szName, f32x _fY0, f32x _fY1) {
        NiNode *pkBuilding = fn_pkNode(_szName);
        pkBuilding->AddExtraDataByKey("building", new NiExtraData("building"));
        pkBuilding->AttachChild(fn_pkShape({NiPoint3(0, _fY0, 0), NiPoint3(1, _fY0, 0), NiPoint3(0, _fY1, 1)}));
        return pkBuilding;
    };
    NiNode *pkSmall = fn_pkBuilding("small", 1.0f, 4.0f);
    NiNode *pkLarge = fn_pkBuilding("large", -2.0f, 3.0f);
    NiNode *pkNested = fn_pkBuilding("nested", 10.0f, 30.0f);
    pkLarge->AttachChild(pkNested);
    pkLarge->SetTranslate(NiPoint3(0, 0, 0));
    spVillage->AttachChild(pkSmall);
    spVillage->AttachChild(pkLarge);
    // The building measure needs up-to-date world positions, so the tree is updated before the
    // walk.
    spVillage->Update(0.0f, false);

    CBuildingMeasure oMeasure;
    // std::ref makes the walk call this very object. Passed by value, a copy could collect the
    // results and leave oMeasure empty.
    fn_vWalkNodes(spVillage, std::ref(oMeasure));
    EXPECT_TRUE(oMeasure.m_bFound);
    // The nested building counts inside the large one: -2 .. 30.
    EXPECT_FLOAT_EQ(oMeasure.m_fMaxDepth, 32.0f);
    auto fn_fValue = [](NiAVObject *_pkObject, const char *_szName) {
        auto *pkExtra = NiDynamicCast<NiFloatExtraData>(_pkObject->GetExtraData(_szName));
        return pkExtra ? pkExtra->m_fValue : -999.0f;
    };
    // The limits are stamped on the building node and on everything below it, so a shape can be
    // asked directly without searching upwards for its building.
    EXPECT_EQ(fn_fValue(pkSmall, "building_min"), 1.0f);
    EXPECT_EQ(fn_fValue(pkSmall->GetAt(0), "building_max"), 4.0f);
    EXPECT_EQ(fn_fValue(pkNested, "building_min"), -2.0f) << "stamped by the outer building, not measured alone";
    EXPECT_EQ(fn_fValue(pkNested->GetAt(0), "building_max"), 30.0f);
    // The nodes of one building point to the same extra data object, so changing the value through
    // one node changes it for all of them.
    EXPECT_EQ(pkNested->GetExtraData("building_min"), pkLarge->GetExtraData("building_min")) << "one shared object";

    NiNodePtr spPlain = fn_pkNode("village_b");
    spPlain->AttachChild(fn_pkBuilding("three", 0.0f, 3.0f));
    spPlain->AttachChild(fn_pkBuilding("five", 0.0f, 5.0f));
    spPlain->Update(0.0f, false);
    CBuildingMeasure oPlain;
    fn_vWalkNodes(spPlain, std::ref(oPlain));
    // The result is the depth of the deepest single building, 5, not the sum of 3 and 5.
    EXPECT_FLOAT_EQ(oPlain.m_fMaxDepth, 5.0f);

    CBuildingMeasure oNone;
    fn_vWalkNodes(fn_pkNode("empty"), std::ref(oNone));
    EXPECT_FALSE(oNone.m_bFound);
    EXPECT_EQ(oNone.m_fMaxDepth, 0.0f);
}

TEST_F(PreProcessTest, SmallVisitorsShowSetAlphaAndKeepData)
{
    NiNodePtr spRoot = fn_pkNode("root");
    spRoot->SetAppCulled(true);
    NiTriShape *pkShape = fn_pkQuad();
    pkShape->SetAppCulled(true);
    auto *pkAlpha = new NiAlphaProperty;
    pkShape->AttachProperty(pkAlpha);
    spRoot->AttachChild(pkShape);

    // Both the parent and its child start hidden, so the walk must go on below a culled node to
    // show everything.
    fn_vWalkNodes(spRoot, fn_iShowNode);
    EXPECT_FALSE(spRoot->GetAppCulled());
    EXPECT_FALSE(pkShape->GetAppCulled());
    fn_vWalkNodes(spRoot, fn_oAlphaReference(127));
    EXPECT_EQ(pkAlpha->GetTestRef(), 127);
    fn_vWalkNodes(spRoot, fn_iKeepEverything);
    EXPECT_EQ(pkShape->GetModelData()->GetKeepFlags(), 63);

    CVertexBounds oBounds;
    // The bounds start inside out, minimum at the largest float and maximum at the lowest, so the
    // first vertex added replaces both. Until then they do not describe a box.
    EXPECT_EQ(oBounds.m_kMin.x, 3.4028235e38f);
    EXPECT_EQ(oBounds.m_kMax.z, -3.4028235e38f);
}

} // namespace
