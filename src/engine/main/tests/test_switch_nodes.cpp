// Switch and LOD nodes: the active child, lazy updates by stamp, child management, level
// selection by distance and by screen size, cloning and the stream forms old and new.
#include "TestGeometry.h"
#include "engine/main/NiSwitchNode.h"

namespace
{
// With the plane mask cleared no frustum plane is left to cull against, so whether a leaf is
// visited in these tests depends on the node's selection and not on where the leaf lies.
NiCameraPtr fn_spCamera()
{
    NiCameraPtr spCamera = new NiCamera;
    spCamera->Update(0.0f);
    spCamera->SetActivePlaneMask(0);
    return spCamera;
}

// The node holds the references; _rkLeaves gets raw pointers that stay good as long as the node
// keeps the leaf. Leaf ui stands at y = ui, so the leaves' spheres differ. The vector is appended
// to, not cleared, when one vector serves several nodes.
NiSwitchNodePtr fn_spSwitch(std::vector<TestLeaf *> &_rkLeaves, ui32x _uiChildren, bool _bLOD = false)
{
    NiSwitchNodePtr spNode = _bLOD ? new NiLODNode : new NiSwitchNode;
    for (ui32x ui = 0; ui < _uiChildren; ui++)
    {
        TestLeaf *pkLeaf = new TestLeaf;
        pkLeaf->SetTranslate(NiPoint3(0, f32x(ui), 0));
        spNode->AttachChild(pkLeaf);
        _rkLeaves.push_back(pkLeaf);
    }
    return spNode;
}
} // namespace

// Works through one node in order: no active child, child 1, a switch to child 0 without an
// update, a bound over all children, then the update-only flag off. Each step relies on the
// positions and visit counts left by the step before.
TEST_F(SceneTest, SwitchNodeShowsAndUpdatesOnlyItsActiveChild)
{
    std::vector<TestLeaf *> kLeaves;
    NiSwitchNodePtr spSwitch = fn_spSwitch(kLeaves, 3);
    EXPECT_EQ(spSwitch->GetIndex(), -1);
    EXPECT_TRUE(spSwitch->GetUpdateOnlyActiveChild());
    NiCameraPtr spCamera = fn_spCamera();

    // No active child: nothing drawn, no sphere.
    spSwitch->Update(1.0f);
    EXPECT_EQ(spSwitch->GetWorldBound().GetRadius(), 0.0f);
    spSwitch->AddToVisibleSet(spCamera);
    for (TestLeaf *pkLeaf : kLeaves)
        EXPECT_EQ(pkLeaf->m_uiVisits, 0u);

    // Child 1 active: only it is updated and drawn; the node's sphere is its sphere.
    NiPointer<TestSceneController> akMovers[3];
    // At time t the controller moves its leaf to (t, 2t, -t/2), so a leaf's position tells which
    // update time reached it: (2, 4, -1) after 2.0 and (3, 6, -1.5) after 3.0.
    for (ui32x ui = 0; ui < 3; ui++)
    {
        akMovers[ui] = new TestSceneController;
        akMovers[ui]->SetTarget(kLeaves[ui]);
    }
    spSwitch->SetIndex(1);
    spSwitch->Update(2.0f);
    EXPECT_EQ(kLeaves[1]->GetTranslate(), NiPoint3(2, 4, -1));
    EXPECT_EQ(kLeaves[0]->GetTranslate(), NiPoint3(0, 0, 0)) << "child 0 missed the update";
    EXPECT_EQ(spSwitch->GetWorldBound(), kLeaves[1]->GetWorldBound());
    spSwitch->AddToVisibleSet(spCamera);
    EXPECT_EQ(kLeaves[0]->m_uiVisits, 0u);
    EXPECT_EQ(kLeaves[1]->m_uiVisits, 1u);

    // Switching to child 0 brings it up to date with the last update's time when it is found visible.
    spSwitch->SetIndex(0);
    // No Update comes between SetIndex and this call. Child 0's stamp lags behind the node's, so
    // the visit first updates it with the stored time 2.0 and then draws it.
    spSwitch->AddToVisibleSet(spCamera);
    EXPECT_EQ(kLeaves[0]->GetTranslate(), NiPoint3(2, 4, -1));
    EXPECT_EQ(kLeaves[0]->m_uiVisits, 1u);
    EXPECT_EQ(spSwitch->GetChildStamp(0), spSwitch->GetUpdateStamp());
    // Child 2 has not been active since it got its controller, so neither the update nor the two
    // visits ran it.
    EXPECT_EQ(akMovers[2]->m_uiUpdates, 0u);
    // A bound over all children brings every child up to date.
    spSwitch->RecomputeNodeBound();
    EXPECT_EQ(kLeaves[2]->GetTranslate(), NiPoint3(2, 4, -1));

    // Without the update-only flag it behaves like a node for updates.
    spSwitch->SetUpdateOnlyActiveChild(false);
    spSwitch->Update(3.0f);
    for (TestLeaf *pkLeaf : kLeaves)
        EXPECT_EQ(pkLeaf->GetTranslate(), NiPoint3(3, 6, -1.5f));
}

// Children keep their slot numbers when another one leaves: after leaf 0 goes, index 2 still names
// leaf 2. The index falls to -1 when the active slot is emptied, through DetachChild as well as
// through RemoveChildAt.
TEST_F(SceneTest, SwitchNodeChildManagementKeepsTheIndexValid)
{
    std::vector<TestLeaf *> kLeaves;
    NiSwitchNodePtr spSwitch = fn_spSwitch(kLeaves, 3);
    spSwitch->SetIndex(2);
    spSwitch->DetachChild(kLeaves[0]);
    EXPECT_EQ(spSwitch->GetIndex(), 2) << "another child left";
    spSwitch->DetachChild(kLeaves[2]);
    EXPECT_EQ(spSwitch->GetIndex(), -1) << "the active child left";
    spSwitch->SetIndex(1);
    spSwitch->RemoveChildAt(1);
    EXPECT_EQ(spSwitch->GetIndex(), -1);
    // The stamp starts at 1, and attaching, detaching or setting the index does not move it; no
    // Update has run so far.
    EXPECT_EQ(spSwitch->GetUpdateStamp(), 1u);

    // An index beyond the children (as a file may carry) counts as no active child.
    spSwitch->SetAt(0, new TestLeaf);
    // Slot 0 has just been filled, so the null active child below is due to the index 7 and not to
    // an empty node.
    spSwitch->SetIndex(7);
    spSwitch->Update(0.0f);
    EXPECT_EQ(spSwitch->GetActiveChild(), nullptr);
    EXPECT_EQ(spSwitch->GetWorldBound().GetRadius(), 0.0f);
    // The last two calls carry no expectation: they pass by returning, which needs the missing
    // active child to be noticed before it is used.
    spSwitch->AddToVisibleSet(fn_spCamera());
    spSwitch->RunControllers(1.0f);
}

// Selection happens in AddToVisibleSet, which measures the distance, picks a range and stores the
// result as the node's index. That is why each case goes through Update first and reads GetIndex
// last.
TEST_F(SceneTest, RangeLODPicksTheChildOfTheCamerasDistance)
{
    std::vector<TestLeaf *> kLeaves;
    // spLOD takes its reference before the temporary switch pointer dies at the end of the
    // statement, so the node lives on.
    NiLODNodePtr spLOD = NiDynamicCast<NiLODNode>(fn_spSwitch(kLeaves, 2, true));
    ASSERT_TRUE(spLOD);
    // An LOD node starts at index 0, where a plain switch node starts at -1.
    EXPECT_EQ(spLOD->GetIndex(), 0);
    NiRangeLODDataPtr spRanges = new NiRangeLODData;
    const f32x afNear[] = {0, 10}, afFar[] = {10, 100};
    spRanges->SetRanges(2, afNear, afFar);
    spLOD->SetLODData(spRanges);
    NiCameraPtr spCamera = fn_spCamera();
    // The distance is depth along X: with the y of 3 counted in, 9.99 would come to about 10.43
    // and pick child 1. The near value belongs to a range and the far value does not, so 10 gives
    // child 1 and 100 gives none. A depth of -20 counts as 20, and an adjust of 2 turns 8 into 16.
    struct Case
    {
        f32x m_fDistance;
        f32x m_fAdjust;
        i32x m_iIndex;
    } akCases[] = {{5, 1, 0}, {9.99f, 1, 0}, {10, 1, 1}, {99, 1, 1}, {100, 1, -1}, {500, 1, -1}, {-20, 1, 1}, {8, 2, 1}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_fDistance);
        spLOD->SetTranslate(NiPoint3(rk.m_fDistance, 3, 0));
        spLOD->Update(0.0f);
        spCamera->SetLODAdjust(rk.m_fAdjust);
        spLOD->AddToVisibleSet(spCamera);
        EXPECT_EQ(spLOD->GetIndex(), rk.m_iIndex);
    }
    // The node's scale scales the ranges.
    spCamera->SetLODAdjust(1.0f);
    // Half the scale turns the ranges into 0 to 5 and 5 to 50, so a distance of 6, which would
    // pick child 0 at full scale, now picks child 1.
    spLOD->SetScale(0.5f);
    spLOD->SetTranslate(NiPoint3(6, 0, 0));
    spLOD->Update(0.0f);
    EXPECT_EQ(spRanges->GetRange(0).m_fWorldFar, 5.0f);
    spLOD->AddToVisibleSet(spCamera);
    EXPECT_EQ(spLOD->GetIndex(), 1);

    // A chosen level without a child steps down; with none below nothing is drawn.
    spLOD->SetScale(1.0f);
    spLOD->SetTranslate(NiPoint3(50, 0, 0));
    spLOD->Update(0.0f);
    // Depth 50 lies in the range of level 1, whose slot is now empty, so the choice drops to level
    // 0.
    spLOD->DetachChild(kLeaves[1]);
    kLeaves[0]->m_uiVisits = 0;
    spLOD->AddToVisibleSet(spCamera);
    EXPECT_EQ(spLOD->GetIndex(), 0);
    EXPECT_EQ(kLeaves[0]->m_uiVisits, 1u);
    spLOD->SetAt(1, new TestLeaf);
    // Now slot 1 is filled and slot 0 is empty. Depth 5 picks level 0, and the search goes down
    // but not up, so the leaf in slot 1 is not used.
    spLOD->DetachChild(kLeaves[0]);
    spLOD->SetTranslate(NiPoint3(5, 0, 0));
    spLOD->Update(0.0f);
    spLOD->AddToVisibleSet(spCamera);
    EXPECT_EQ(spLOD->GetIndex(), -1);

    // Selection off: a plain switch node.
    spLOD->SetSelectionEnabled(false);
    // With selection on, this position gave -1; the index set by hand has to survive the visit.
    spLOD->SetIndex(1);
    spLOD->AddToVisibleSet(spCamera);
    EXPECT_EQ(spLOD->GetIndex(), 1);
}

TEST_F(SceneTest, LODIndexesOfTheLevels)
{
    NiRangeLODDataPtr spRanges = new NiRangeLODData;
    // Levels count from the nearest range outwards, whatever order the ranges are stored in. By
    // near value that is range 1 (0), range 3 (5), then ranges 0 and 2, both at 20.
    const f32x afNear[] = {20, 0, 20, 5}, afFar[] = {30, 5, 30, 20};
    spRanges->SetRanges(4, afNear, afFar);
    // A level below 0 counts as the first and one past the end as the last. With two ranges at 20,
    // levels 2 and 3 both give index 0.
    struct Case
    {
        i32x m_iLevel;
        i32x m_iRange;
        i32x m_iScreen;
    } akCases[] = {{-3, 1, 0}, {0, 1, 0}, {1, 3, 1}, {2, 0, 2}, {3, 0, 2}, {9, 0, 2}};
    NiScreenLODDataPtr spScreen = new NiScreenLODData;
    // Two proportions separate three levels, so the highest index is 2.
    const f32x afProportions[] = {0.5f, 0.1f};
    spScreen->SetProportions(2, afProportions);
    for (const Case &rk : akCases)
    {
        EXPECT_EQ(spRanges->GetLODIndex(rk.m_iLevel), rk.m_iRange) << rk.m_iLevel;
        EXPECT_EQ(spScreen->GetLODIndex(rk.m_iLevel), rk.m_iScreen) << rk.m_iLevel;
    }
    EXPECT_EQ(NiRangeLODDataPtr(new NiRangeLODData)->GetLODIndex(0), -1);
}

TEST_F(SceneTest, ScreenLODPicksByProjectedSize)
{
    std::vector<TestLeaf *> kLeaves;
    NiLODNodePtr spLOD = NiDynamicCast<NiLODNode>(fn_spSwitch(kLeaves, 3, true));
    NiScreenLODDataPtr spScreen = new NiScreenLODData;
    const f32x afProportions[] = {0.5f, 0.1f};
    spScreen->SetProportions(2, afProportions);
    // A model sphere of radius 1 set by hand keeps the sizes independent of the leaves' own
    // spheres.
    spScreen->SetBound(NiBound(NiPoint3::ZERO, 1.0f));
    spLOD->SetLODData(spScreen);
    NiCameraPtr spCamera = fn_spCamera();
    // Frustum 1 wide: size = radius / distance x 2.
    struct Case
    {
        f32x m_fDistance;
        i32x m_iIndex;
    } akCases[] = {{0.5f, 0}, {2, 0}, {3.9f, 0}, {10, 1}, {19, 1}, {40, 2}};
    // Distance 3.9 gives 2 / 3.9, about 0.51, still above 0.5 and so child 0; 19 gives about 0.105
    // and child 1; 40 gives 0.05, under both proportions, and child 2. At 0.5 the camera is inside
    // the sphere and gets child 0.
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_fDistance);
        spLOD->SetTranslate(NiPoint3(rk.m_fDistance, 0, 0));
        spLOD->Update(0.0f);
        spLOD->AddToVisibleSet(spCamera);
        EXPECT_EQ(spLOD->GetIndex(), rk.m_iIndex);
    }
    // Without a model sphere the world sphere is made from every child's.
    NiScreenLODDataPtr spFromChildren = new NiScreenLODData;
    spFromChildren->SetProportions(2, afProportions);
    spLOD->SetLODData(spFromChildren);
    spLOD->SetTranslate(NiPoint3(10, 0, 0));
    spLOD->Update(0.0f);
    // The leaves' centres run from y = 0 to y = 2, so a sphere around them has a radius of 1 plus
    // that of a leaf.
    EXPECT_GT(spFromChildren->GetWorldBound().GetRadius(), 1.0f);
    EXPECT_GT(spFromChildren->GetBound().GetRadius(), 1.0f);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(SceneTest, SwitchAndLODNodesRoundTripAndClone)
{
    std::vector<TestLeaf *> kLeaves;
    NiNodePtr spRoot = new NiNode;
    NiSwitchNodePtr spSwitch = fn_spSwitch(kLeaves, 2);
    // Index 1 and the cleared flag differ from a new node's -1 and true, so a field lost on the
    // way through the file would show.
    spSwitch->SetIndex(1);
    spSwitch->SetUpdateOnlyActiveChild(false);
    NiLODNodePtr spRange = NiDynamicCast<NiLODNode>(fn_spSwitch(kLeaves, 2, true));
    NiRangeLODDataPtr spRanges = new NiRangeLODData;
    const f32x afNear[] = {0, 10}, afFar[] = {10, 100};
    spRanges->SetRanges(2, afNear, afFar);
    spRanges->SetCenter(NiPoint3(1, 2, 3));
    spRange->SetLODData(spRanges);
    NiLODNodePtr spScreen = NiDynamicCast<NiLODNode>(fn_spSwitch(kLeaves, 1, true));
    NiScreenLODDataPtr spProportions = new NiScreenLODData;
    const f32x afProportions[] = {0.5f, 0.25f, 0.1f};
    spProportions->SetProportions(3, afProportions);
    spProportions->SetBound(NiBound(NiPoint3(1, 1, 1), 2.0f));
    spScreen->SetLODData(spProportions);
    NiLODNodePtr spEmpty = new NiLODNode;
    for (NiAVObject *pk : {static_cast<NiAVObject *>(spSwitch), static_cast<NiAVObject *>(spRange), static_cast<NiAVObject *>(spScreen),
                           static_cast<NiAVObject *>(spEmpty)})
        spRoot->AttachChild(pk);
    spRoot->Update(0.0f);

    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("switch_lod.nif", kBytes);
    // The loaded pointers below are raw, so the stream stays in scope to the end of the test.
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    EXPECT_EQ(SaveBytes({pkLoaded}), kBytes);
    NiSwitchNode *pkSwitch = NiDynamicCast<NiSwitchNode>(pkLoaded->GetAt(0));
    ASSERT_TRUE(pkSwitch);
    EXPECT_EQ(pkSwitch->GetIndex(), 1);
    EXPECT_FALSE(pkSwitch->GetUpdateOnlyActiveChild());
    NiLODNode *pkRange = NiDynamicCast<NiLODNode>(pkLoaded->GetAt(1));
    // The class is checked here because the static_cast below does not check it.
    ASSERT_TRUE(pkRange && NiIsKindOf<NiRangeLODData>(pkRange->GetLODData()));
    EXPECT_EQ(static_cast<NiRangeLODData *>(pkRange->GetLODData())->GetCenter(), NiPoint3(1, 2, 3));

    // Unequal: another far value, another class of data, another index.
    spRanges->SetRanges(2, afNear, afProportions);
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
    // Each change is undone before the next, so that one difference at a time makes the trees
    // unequal.
    spRanges->SetRanges(2, afNear, afFar);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    spSwitch->SetIndex(0);
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
    spSwitch->SetIndex(1);

    // A clone copies index and flags and gets its own copy of the LOD data.
    NiNodePtr spClone = NiDynamicCast<NiNode>(spRoot->Clone());
    ASSERT_TRUE(spClone);
    spClone->Update(0.0f);
    EXPECT_TRUE(spRoot->IsEqual(spClone));
    NiLODNode *pkRangeClone = NiDynamicCast<NiLODNode>(spClone->GetAt(1));
    ASSERT_TRUE(pkRangeClone);
    // The copied data compares equal but is another object, so changing the clone's ranges leaves
    // the original's alone.
    EXPECT_NE(pkRangeClone->GetLODData(), spRanges.GetRaw());
}

namespace
{
// An LOD node with one leaf child, in the version's form: before 10.1.0.12 its own centre and
// ranges, from it a link to the range data (object 2).
std::string fn_kLODFile(ui32x _uiVersion, ui32x _uiRanges = 2, i32x _iIndex = 0, ui32x _uiDataLink = 2)
{
    // Decides whether there is a third object, whether the node ends in a link, and in which block
    // the ranges are written.
    bool bLink = _uiVersion >= NifVersion(10, 1, 0, 12);
    SceneBytes kBytes(_uiVersion);
    std::vector<std::string> kNames = {"NiLODNode", "TestLeaf"};
    std::vector<ui16x> kIndexes = {0, 1};
    if (bLink)
    {
        kNames.push_back("NiRangeLODData");
        kIndexes.push_back(2);
    }
    kBytes.Header(bLink ? 3 : 2).Tables(kNames, kIndexes).Object("NiLODNode");
    // Old files: update-only in the high byte, propagation mode 2 (no collision) in bits 1-3.
    kBytes.Named("lod", {}).AV(0x0104).NodeLinks({1});
    // From this version on the switch flags have a field of their own, with 1 for update-only;
    // earlier the flag comes from the high byte 0x01 of the 0x0104 above.
    if (_uiVersion >= NifVersion(10, 0, 1, 2))
        kBytes.U16(1);
    kBytes.U32(ui32x(_iIndex));
    // Centre, count and pairs are the same bytes in both places. At most two pairs are written, 0
    // to 10 and 10 to 20, so a count of 1000 promises more than the file holds.
    auto fnRanges = [&] {
        kBytes.Floats({1, 2, 3}).U32(_uiRanges);
        for (ui32x ui = 0; ui < std::min<ui32x>(_uiRanges, 2); ui++)
            kBytes.Floats({f32x(10 * ui), f32x(10 * ui + 10)});
    };
    // Object 2 is the range data; a link of 1 hits the leaf, which is of the wrong class.
    if (bLink)
        kBytes.U32(_uiDataLink);
    else
        fnRanges();
    kBytes.Object("TestLeaf").Named("leaf", {}).AV(0x0004);
    if (bLink)
    {
        kBytes.Object("NiRangeLODData");
        fnRanges();
    }
    kBytes.Roots({0});
    return kBytes.Bytes();
}
} // namespace

// First each form must load or fail as a whole; then the old and the new form are compared, as
// both must end in the same node.
TEST_F(SceneTest, LODFilesOfEveryFormLoadOrFail)
{
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        bool m_bLoads;
    } akCases[] = {
        {"10.2.0.0: a link to the data", fn_kLODFile(NifVersion(10, 2, 0, 0)), true},
        {"10.1.0.12: a link to the data", fn_kLODFile(NifVersion(10, 1, 0, 12)), true},
        {"10.1.0.0: the node's own ranges", fn_kLODFile(NifVersion(10, 1, 0, 0)), true},
        {"4.2.2.0: switch flags from the object flags", fn_kLODFile(NifVersion(4, 2, 2, 0)), true},
        {"old ranges beyond the bytes", fn_kLODFile(NifVersion(10, 1, 0, 0), 1000), false},
        {"data ranges beyond the bytes", fn_kLODFile(NifVersion(10, 2, 0, 0), 1000), false},
        {"a data link to the leaf", fn_kLODFile(NifVersion(10, 2, 0, 0), 2, 0, 1), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiStream kStream;
        EXPECT_EQ(LoadBytes(kStream, rk.m_kBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
    }
    NifDumpSeed("lod_old_10_1_0_0.nif", fn_kLODFile(NifVersion(10, 1, 0, 0)));
    NiLODNodePtr spOld = LoadRoot<NiLODNode>(fn_kLODFile(NifVersion(10, 1, 0, 0)));
    NiLODNodePtr spNew = LoadRoot<NiLODNode>(fn_kLODFile(NifVersion(10, 2, 0, 0)));
    ASSERT_TRUE(spOld && spNew);
    // The ranges read from the old node end up in a NiRangeLODData object, equal to the one the
    // new form links to.
    EXPECT_TRUE(spOld->IsEqual(spNew));
    NiRangeLODData *pkRanges = NiDynamicCast<NiRangeLODData>(spOld->GetLODData());
    ASSERT_TRUE(pkRanges);
    EXPECT_EQ(pkRanges->GetCenter(), NiPoint3(1, 2, 3));
    EXPECT_EQ(pkRanges->GetRange(1).m_fFar, 20.0f);
    // Saved again it writes the link form.
    EXPECT_EQ(SaveBytes({spOld}), SaveBytes({spNew}));
    NiLODNodePtr spFlags = LoadRoot<NiLODNode>(fn_kLODFile(NifVersion(4, 2, 2, 0)));
    ASSERT_TRUE(spFlags);
    EXPECT_TRUE(spFlags->GetUpdateOnlyActiveChild());

    // A loaded index beyond the children: no active child.
    NiLODNodePtr spBeyond = LoadRoot<NiLODNode>(fn_kLODFile(NifVersion(10, 2, 0, 0), 2, 5));
    ASSERT_TRUE(spBeyond);
    // With selection on, the visit would put a level chosen by distance in place of the loaded
    // index 5.
    spBeyond->SetSelectionEnabled(false);
    spBeyond->Update(0.0f);
    EXPECT_EQ(spBeyond->GetActiveChild(), nullptr);
    spBeyond->AddToVisibleSet(NiCameraPtr(new NiCamera));
}
