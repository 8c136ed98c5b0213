// The forest controller: kinds from a kit, the live-tree count per switch, the light, the
// frame's choice of live trees, and that it never reaches a scene file.
#include "engine/main/NiRefObject.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/tests/ForestFixture.h"
#include <algorithm>
#include <cstring>
#include <vector>

using namespace ForestFixture;

namespace
{

// Builds a forest controller on a node, feeds it tree positions and reads the results back from
// the scene graph. Most tests about the frame go through fn_spMake, then fnCreateLiveTreeGroup,
// fnFinishForests, fnSetCamera and Update, in that order, and look at what hangs below the live
// trees node. Tests that need another number of live trees set the switch before they construct
// the controller. The remaining tests cover the light's numbers, failing kits, saving, equality
// and the static way to the current controller.
class ForestControllerTest : public ForestTest
{
protected:
    // A controller on a "Forests" node with the kinds of the kit "Plain".
    ForestControllerPtr fn_spMake()
    {
        // Held by the fixture, so the node outlives this helper and the tests can look at its
        // children and controllers.
        m_spForests = new NiNode;
        m_spForests->SetName("Forests");
        ForestControllerPtr spController = new ForestController(nullptr);
        spController->fnSetLight(s_fn_spSun());
        spController->SetTarget(m_spForests);
        ForestDesc oDesc;
        // EXPECT and not ASSERT: gtest's fatal macros return without a value, so they don't
        // compile in a function that returns one. After a failure here the test runs on with
        // whatever kinds there are.
        EXPECT_NE(spController->fnCreateForests(oDesc, "Plain"), nullptr);
        return spController;
    }
    // Positions along the x axis: fn_vecRow(300, 10.0f) runs from 10 to 309, fn_vecRow(50, 600.0f,
    // 2.0f) from 600 to 698. With y and z at 0, the distance from a camera at the origin is x
    // itself.
    static std::vector<NiPoint3> fn_vecRow(i32x _iCount, f32x _fFirst, f32x _fStep = 1.0f)
    {
        std::vector<NiPoint3> vecPositions;
        for (i32x i = 0; i < _iCount; i++)
            vecPositions.emplace_back(_fFirst + _fStep * f32x(i), 0.0f, 0.0f);
        return vecPositions;
    }
    // The x of every live tree shown, read from its branch node.
    static std::vector<f32x> fn_vecShownX(ForestController &_roController)
    {
        std::vector<f32x> vecX;
        NiNode *pkLive = _roController.fnGetLiveTreesNode();
        // Goes over slots and not the child count, because a node can keep empty slots after a
        // detach; the cast turns those into null and they drop out. Child 0 of a live tree must be
        // the branch node, the one that carries the position.
        for (ui32x ui = 0; ui < pkLive->GetSlotCount(); ui++)
            if (NiNode *pkTree = NiDynamicCast<NiNode>(pkLive->GetAt(ui)))
                vecX.push_back(NiDynamicCast<NiNode>(pkTree->GetAt(0))->GetTranslate().x);
        // Slots need not be in order of distance; once sorted, front() and back() are the smallest
        // and largest x shown.
        std::sort(vecX.begin(), vecX.end());
        return vecX;
    }

    NiNodePtr m_spForests;
};

TEST_F(ForestControllerTest, LiveTreeCountFollowsTheSwitch)
{
    // Both ends run past the useful values: -1 gives 0 just as 0 and 1 do, and 9 gives 200 just as
    // 3 does.
    const struct
    {
        i32x m_iSwitch, m_iLive;
    } a_oCases[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 75}, {3, 200}, {4, 200}, {9, 200}};
    for (const auto &roCase : a_oCases)
    {
        EXPECT_EQ(ForestController::s_fn_iLiveTreesForSwitch(roCase.m_iSwitch), roCase.m_iLive) << roCase.m_iSwitch;
        // Set before the constructor runs, so that the new controller's own count can be compared
        // with the static mapping for the same value.
        fn_vSwitch(roCase.m_iSwitch);
        ForestControllerPtr spController = new ForestController(nullptr);
        EXPECT_EQ(spController->fnGetNumLiveTrees(), roCase.m_iLive) << roCase.m_iSwitch;
    }
}

TEST_F(ForestControllerTest, NodesNamesAndTheBuildCamera)
{
    NiCameraPtr spCamera = new NiCamera;
    // Static state that the constructor picks up: the controller below has this camera without a
    // call to fnSetCamera.
    ForestController::s_fn_vSetBuildCamera(spCamera);
    ForestControllerPtr spController = new ForestController(nullptr);
    EXPECT_EQ(spController->fnGetCamera(), spCamera.GetRaw());
    EXPECT_STREQ(spController->fnGetLiveTreesNode()->GetName(), "Live trees display node");
    EXPECT_STREQ(spController->fnGetStripsNode()->GetName(), "Forests strips node");
    EXPECT_STREQ(spController->fnGetLiveTreesQuadTree()->m_poRoot->m_spNode->GetName(), "QT Live trees");
    // No light has been set yet, so the colour is still all zero, alpha included; after fnSetLight
    // alpha is 1.
    EXPECT_EQ(spController->fnGetTreeColor(), NiColorA(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_STREQ(spController->GetRTTI()->GetName(), "ForestController");
}

TEST_F(ForestControllerTest, LightAttributesAndTreeColour)
{
    NiPointer<NiDirectionalLight> spSun = s_fn_spSun();
    spSun->SetDiffuseColor(NiColor(0.9f, 0.5f, 0.1f));
    spSun->SetAmbientColor(NiColor(0.5f, 0.2f, 0.0f));
    f32x a16_f[16];
    ForestController::s_fn_vLightAttributes(*spSun, a16_f);
    const NiPoint3 &rkDirection = spSun->GetWorldDirection();
    // The layout is the direction negated, so it points towards the light, then diffuse and
    // ambient as three floats each. Of the seven that follow only index 13 is 1, the others are 0.
    const f32x a16_fExpected[16] = {-rkDirection.x, -rkDirection.y, -rkDirection.z, 0.9f, 0.5f, 0.1f, 0.5f, 0.2f, 0.0f,
                                    0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    for (i32x i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(a16_f[i], a16_fExpected[i]) << i;
    // 0.7 x diffuse + ambient, the red clamped to 1.
    ForestControllerPtr spController = new ForestController(nullptr);
    spController->fnSetLight(spSun);
    const NiColorA &rkColor = spController->fnGetTreeColor();
    // Red is 0.7 x 0.9 + 0.5 = 1.13, cut to 1. Green is 0.7 x 0.5 + 0.2 = 0.55 and blue 0.7 x 0.1
    // + 0 = 0.07, both left as they are.
    EXPECT_FLOAT_EQ(rkColor.r, 1.0f);
    EXPECT_FLOAT_EQ(rkColor.g, 0.55f);
    EXPECT_FLOAT_EQ(rkColor.b, 0.07f);
    EXPECT_FLOAT_EQ(rkColor.a, 1.0f);
}

TEST_F(ForestControllerTest, KindsOfTheKitWithInstancesNodesAndProperties)
{
    ForestControllerPtr spController = fn_spMake();
    ASSERT_EQ(spController->fnGetKindCount(), 2u);
    TreeKind *poOak = spController->fnGetKind(0);
    EXPECT_EQ(poOak->m_szName, "oak");
    EXPECT_FLOAT_EQ(poOak->m_fRadius, 4.0f);
    EXPECT_FLOAT_EQ(spController->fnGetKind(1)->m_fRadius, 2.0f);
    // One entry for each live tree of the count 75. Entry 0 is the tree itself and not an
    // instance, which the next two checks tell apart.
    ASSERT_EQ(poOak->m_vecInstances.size(), 75u);
    EXPECT_FALSE(poOak->m_vecInstances[0]->fnIsInstance());
    EXPECT_TRUE(poOak->m_vecInstances[74]->fnIsInstance());
    ASSERT_EQ(poOak->m_vecLiveNodes.size(), 75u);
    // The names count from 1 while the vector counts from 0, so index 74 is n°75.
    EXPECT_STREQ(poOak->m_vecLiveNodes[0]->GetName(), "Live tree n°1");
    EXPECT_STREQ(poOak->m_vecLiveNodes[74]->GetName(), "Live tree n°75");
    // Branches, leaves, fronds and billboard in that order.
    NiNode *pkLive = poOak->m_vecLiveNodes[3];
    // The order is a rule others lean on: fn_vecShownX takes child 0 for the branch node. Fatal on
    // a mismatch, since the lines below index up to 3.
    ASSERT_EQ(pkLive->GetChildCount(), 4u);
    EXPECT_STREQ(pkLive->GetAt(0)->GetName(), "Tree branch");
    EXPECT_STREQ(pkLive->GetAt(1)->GetName(), "Tree leaves");
    EXPECT_STREQ(pkLive->GetAt(2)->GetName(), "Tree frond");
    EXPECT_STREQ(pkLive->GetAt(3)->GetName(), "Tree billboard");
    EXPECT_NE(pkLive->GetAt(0)->GetProperty(NiProperty::MATERIAL), nullptr);
    EXPECT_NE(pkLive->GetAt(1)->GetProperty(NiProperty::TEXTURING), nullptr);
    EXPECT_EQ(poOak->m_vecLeafProperties.size(), 2u);
    EXPECT_EQ(poOak->m_vecBillboardProperties.size(), 2u);
    ASSERT_EQ(poOak->m_vecStripProperties.size(), 2u);
    // The alpha property is expected at index 1 of the strip properties; a change of order makes
    // the cast give null and stops the test here.
    const NiAlphaProperty *pkAlpha = NiDynamicCast<NiAlphaProperty>(poOak->m_vecStripProperties[1].GetRaw());
    ASSERT_NE(pkAlpha, nullptr);
    EXPECT_TRUE(pkAlpha->GetAlphaTesting());
    EXPECT_EQ(pkAlpha->GetTestRef(), 84);
}

TEST_F(ForestControllerTest, SwitchOneMakesNoInstanceAndUpdateDoesNothing)
{
    fn_vSwitch(1);
    ForestControllerPtr spController = fn_spMake();
    ASSERT_EQ(spController->fnGetKindCount(), 2u);
    // One tree per kind is still loaded with no live trees wanted, because the far geometry takes
    // its size and images from entry 0.
    EXPECT_EQ(spController->fnGetKind(0)->m_vecInstances.size(), 1u);
    EXPECT_TRUE(spController->fnGetKind(0)->m_vecLiveNodes.empty());
    // Both calls get trees at 10 to 14, straight ahead of the camera and near, so an empty live
    // node below comes from the switch and not from distance or view.
    spController->fnCreateTreeGroups(fn_vecRow(5, 10.0f), 0);
    spController->fnCreateLiveTreeGroup(fn_vecRow(5, 10.0f), 0);
    spController->fnFinishForests();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    spController->Update(0.0f);
    EXPECT_EQ(spController->fnGetLiveTreesNode()->GetChildCount(), 0u);
    // The far trees are there all the same.
    EXPECT_EQ(spController->fnGetTreeGroups().size(), 1u);
}

TEST_F(ForestControllerTest, KitWhoseSecondTreeIsMissing)
{
    std::filesystem::remove(m_oBase / "Blocs" / "Trees" / "birch" / "birch.spt");
    const ui32x uiReports = fn_uiAssertGetReportCount();
    ForestControllerPtr spController = new ForestController(nullptr);
    ForestDesc oDesc;
    // The call returns null as a whole, yet nothing is rolled back: the oak, read before the
    // missing birch, stays as a kind of the controller.
    EXPECT_EQ(spController->fnCreateForests(oDesc, "Plain"), nullptr);
    EXPECT_EQ(spController->fnGetKindCount(), 1u);
    EXPECT_EQ(spController->fnGetKind(0)->m_szName, "oak");
    // Only more reports than before are asked for, not an exact number.
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // An unknown kit gives none and no kind.
    ForestControllerPtr spOther = new ForestController(nullptr);
    EXPECT_EQ(spOther->fnCreateForests(oDesc, "Nowhere"), nullptr);
    EXPECT_EQ(spOther->fnGetKindCount(), 0u);
}

TEST_F(ForestControllerTest, NearestSeventyFiveOfThreeHundredWithoutNewObjects)
{
    ForestControllerPtr spController = fn_spMake();
    // 300 trees ahead of the camera, one unit apart, the nearest at 10.
    spController->fnCreateLiveTreeGroup(fn_vecRow(300, 10.0f), 0);
    spController->fnFinishForests();
    // Finishing the forests puts the live trees node last among the children of the target.
    EXPECT_EQ(m_spForests->GetAt(m_spForests->GetChildCount() - 1), spController->fnGetLiveTreesNode());
    NiCameraPtr spCamera = s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0));
    spController->fnSetCamera(spCamera);
    spController->Update(0.0f);
    std::vector<f32x> vecShown = fn_vecShownX(*spController);
    // The trees stand at 10 to 309 and one kind has 75 instances, so the nearest 75 are those from
    // 10 to 10 + 74 = 84.
    ASSERT_EQ(vecShown.size(), 75u);
    EXPECT_FLOAT_EQ(vecShown.front(), 10.0f);
    EXPECT_FLOAT_EQ(vecShown.back(), 84.0f);
    // The far plane is back where it was.
    EXPECT_FLOAT_EQ(spCamera->GetViewVolume().m_fFar, 5000.0f);

    // The next frame, from further along, shows the next ones by moving the same objects
    // (the tree at 99 is nearer than the near plane).
    spCamera->SetTranslate(NiPoint3(98.5f, 0.0f, 0.0f));
    // Brings the camera's world transform up to date; setting the translation alone changes only
    // the local one.
    spCamera->Update(0.0f, true);
    // Counted after the camera has moved and just before the controller's Update, so a difference
    // can only come from objects that Update makes or frees.
    const ui32x uiObjects = NiRefObject::GetTotalObjectCount();
    spController->Update(0.0f);
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiObjects);
    vecShown = fn_vecShownX(*spController);
    ASSERT_EQ(vecShown.size(), 75u);
    // From 98.5 the tree at 99 is only 0.5 away and falls out, so the 75 shown start at 100 and
    // end at 100 + 74 = 174.
    EXPECT_FLOAT_EQ(vecShown.front(), 100.0f);
    EXPECT_FLOAT_EQ(vecShown.back(), 174.0f);
}

TEST_F(ForestControllerTest, NothingNearerThanFiveHundred)
{
    ForestControllerPtr spController = fn_spMake();
    // Trees from 600 to 698, well inside the camera's own far plane of 5000, so it is the
    // controller's shorter reach that leaves them out.
    spController->fnCreateLiveTreeGroup(fn_vecRow(50, 600.0f, 2.0f), 0);
    spController->fnFinishForests();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    spController->Update(0.0f);
    EXPECT_EQ(spController->fnGetLiveTreesNode()->GetChildCount(), 0u);
    // Without a camera nothing runs either.
    spController->fnSetCamera(nullptr);
    spController->Update(0.0f);
    EXPECT_EQ(spController->fnGetLiveTreesNode()->GetChildCount(), 0u);
}

TEST_F(ForestControllerTest, TwoTreesOfOneKindUseInstancesZeroAndOne)
{
    ForestControllerPtr spController = fn_spMake();
    // The farther tree is given first, so instance 0 can only go to the tree at 20 if Update
    // orders them by distance.
    spController->fnCreateLiveTreeGroup({NiPoint3(30, 0, 0), NiPoint3(20, 0, 0)}, 0);
    spController->fnCreateLiveTreeGroup({NiPoint3(25, 0, 0)}, 1);
    spController->fnFinishForests();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    spController->Update(0.0f);
    TreeKind *poOak = spController->fnGetKind(0);
    // The counter shows how many instances the frame handed out. Each kind has its own, so the
    // birch at 25, between the two oaks in distance, doesn't use up an oak.
    EXPECT_EQ(poOak->m_iNextFreeInstance, 2);
    EXPECT_EQ(spController->fnGetKind(1)->m_iNextFreeInstance, 1);
    EXPECT_EQ(poOak->m_vecLiveNodes[0]->GetParent(), spController->fnGetLiveTreesNode());
    EXPECT_EQ(poOak->m_vecLiveNodes[1]->GetParent(), spController->fnGetLiveTreesNode());
    // An instance that was not handed out has its node detached, not merely hidden.
    EXPECT_EQ(poOak->m_vecLiveNodes[2]->GetParent(), nullptr);
    // Nearest first: the tree at 20 takes instance 0, with its scale from the live record.
    EXPECT_FLOAT_EQ(poOak->m_vecInstances[0]->fnGetBranchNode()->GetTranslate().x, 20.0f);
    EXPECT_FLOAT_EQ(poOak->m_vecInstances[1]->fnGetBranchNode()->GetTranslate().x, 30.0f);
    // The records keep the order of creation, 30, 20, 25, and are not sorted by Update; that is
    // why index 1 below is the tree at 20.
    const std::vector<LiveTree> &rvecTrees = spController->fnGetLiveTrees();
    ASSERT_EQ(rvecTrees.size(), 3u);
    EXPECT_FLOAT_EQ(poOak->m_vecInstances[0]->fnGetBranchNode()->GetScale(), rvecTrees[1].m_fScale);
    for (const LiveTree &roTree : rvecTrees)
        EXPECT_TRUE(roTree.m_fScale >= 0.8f && roTree.m_fScale <= 1.2f);
}

TEST_F(ForestControllerTest, AFailedInstanceIsPassedOver)
{
    ForestControllerPtr spController = fn_spMake();
    // Instance 1 as the library gives it when it cannot make one: no library tree.
    SpeedTreeWrapper oUnloaded;
    TreeKind *poOak = spController->fnGetKind(0);
    poOak->m_vecInstances[1] = oUnloaded.fnMakeInstance();
    ASSERT_FALSE(poOak->m_vecInstances[1]->fnHasTree());
    // And only three instances left in all.
    poOak->m_vecInstances.resize(3);
    spController->fnCreateLiveTreeGroup(fn_vecRow(5, 10.0f), 0);
    spController->fnFinishForests();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    spController->Update(0.0f);
    // Five trees ask for three entries. The tree at 10 takes 0, entry 1 is passed over, the tree
    // at 11 takes 2, and those at 12, 13 and 14 find none left.
    EXPECT_EQ(spController->fnGetLiveTreesNode()->GetChildCount(), 2u);
    EXPECT_EQ(poOak->m_vecLiveNodes[0]->GetParent(), spController->fnGetLiveTreesNode());
    EXPECT_EQ(poOak->m_vecLiveNodes[1]->GetParent(), nullptr);
    EXPECT_EQ(poOak->m_vecLiveNodes[2]->GetParent(), spController->fnGetLiveTreesNode());
    // The tree that met the failed entry is not lost: it goes on to the next instance that works.
    EXPECT_FLOAT_EQ(poOak->m_vecInstances[2]->fnGetBranchNode()->GetTranslate().x, 11.0f);
}

TEST_F(ForestControllerTest, TwoTreesAtOnePlace)
{
    ForestControllerPtr spController = fn_spMake();
    // Two equal distances on purpose: a choice keyed by distance alone would drop one of them and
    // show two trees.
    spController->fnCreateLiveTreeGroup({NiPoint3(20, 0, 0), NiPoint3(20, 0, 0), NiPoint3(40, 5, 0)}, 0);
    spController->fnFinishForests();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    spController->Update(0.0f);
    EXPECT_EQ(spController->fnGetLiveTreesNode()->GetChildCount(), 3u);
}

TEST_F(ForestControllerTest, NeverWrittenToASceneFile)
{
    ForestControllerPtr spController = fn_spMake();
    spController->fnSetCamera(s_fn_spCamera(NiPoint3(0, 0, 0), NiPoint3(1, 0, 0)));
    // Gives the node one child to save. fnFinishForests is not called, so the live trees node is
    // not attached, and the loaded node is expected to have just this one child.
    spController->fnCreateTreeGroups(fn_vecRow(4, 10.0f), 0);
    // Makes sure the controller really is on the node, or its absence from the bytes would prove
    // nothing.
    ASSERT_EQ(m_spForests->GetController(&ForestController::ms_RTTI), spController.GetRaw());
    NiStream kStream;
    kStream.InsertObject(m_spForests);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    ASSERT_TRUE(kStream.Save(pcBuffer, uiSize));
    // Copied with an explicit length, as the binary data can hold zero bytes. The buffer then
    // belongs to this test, which frees it with delete[].
    const std::string oBytes(pcBuffer, uiSize);
    delete[] pcBuffer;
    EXPECT_EQ(oBytes.find("ForestController"), std::string::npos);
    NiStream kLoad;
    ASSERT_TRUE(kLoad.Load(oBytes.data(), ui32x(oBytes.size())));
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kLoad.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    EXPECT_STREQ(pkLoaded->GetName(), "Forests");
    // The loaded node must have no controller at all, not just one under another name.
    EXPECT_EQ(pkLoaded->GetControllerHead(), nullptr);
    EXPECT_EQ(pkLoaded->GetChildCount(), 1u);
}

TEST_F(ForestControllerTest, EqualityAsksForTheSameCamera)
{
    ForestControllerPtr spA = new ForestController(nullptr), spB = new ForestController(nullptr);
    EXPECT_TRUE(spA->IsEqual(spB));
    spA->fnSetCamera(new NiCamera);
    EXPECT_FALSE(spA->IsEqual(spB));
    // Equality returns once B holds the very same camera as A; without one on either side they
    // were equal too.
    spB->fnSetCamera(spA->fnGetCamera());
    EXPECT_TRUE(spA->IsEqual(spB));
}

TEST_F(ForestControllerTest, TheRaceClientReachesTheControllerThroughTheForestsNode)
{
    ForestControllerPtr spController = fn_spMake();
    NiCameraPtr spCamera = new NiCamera;
    ForestController::s_fn_vSetCameraOfForests(spCamera); // no node yet: nothing
    EXPECT_EQ(spController->fnGetCamera(), nullptr);
    // With the node set, the static calls find the controller through it, so a caller needs no
    // pointer to the controller. The camera has to be handed over after this call.
    ForestController::s_fn_vSetForestsNode(m_spForests);
    EXPECT_EQ(ForestController::s_fn_poGetCurrent(), spController.GetRaw());
    ForestController::s_fn_vSetCameraOfForests(spCamera);
    EXPECT_EQ(spController->fnGetCamera(), spCamera.GetRaw());
}

} // namespace
