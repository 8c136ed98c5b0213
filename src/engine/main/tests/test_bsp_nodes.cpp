// BSP and sort-adjust nodes: the drawing order from the camera's side, the plane in world
// space and under baked transforms, the two-slot child array, the sorter swaps around a
// subtree, cloning and the stream forms.
#include "TestGeometry.h"
#include "engine/main/NiBSPNode.h"

namespace
{
// Notes which sorter the renderer held when culling reached it.
class SorterProbe : public TestLeaf
{
public:
    // The base call runs first so the visit happens as for a plain leaf, then the renderer's
    // sorter is copied. It has to be read here, during the traversal, because a sort-adjust node
    // puts the former sorter back before its own AddToVisibleSet returns, and a later look would
    // see nothing of the swap.
    void AddToVisibleSet(NiCamera *_pkCuller) override
    {
        TestLeaf::AddToVisibleSet(_pkCuller);
        m_pkSeen = _pkCuller->GetRenderer()->GetSorter();
    }
    // Starts at the address 1, which no case expects and which is never dereferenced. Null is a
    // real expected result (unsorted), so a probe that culling never reached must not look like
    // one that saw no sorter.
    NiAccumulator *m_pkSeen = reinterpret_cast<NiAccumulator *>(1);
};

// A camera at the point looking along the direction (its first world column), without planes.
NiCameraPtr fn_spCamera(RecordingRenderer *_pkRenderer, const NiPoint3 &_rkAt, const NiPoint3 &_rkLook)
{
    // Builds the rotation from the look direction: column 0 is the look, column 1 the up and
    // column 2 the right vector. For a look of (-1, 0, 0) the first up is z, right becomes (0, 1,
    // 0) and the second cross product gives up (0, 0, 1).
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetRenderer(_pkRenderer);
    spCamera->SetTranslate(_rkAt);
    NiPoint3 kLook = _rkLook;
    kLook.Unitize();
    // The helper vector must not be parallel to the look, or the cross product below has no
    // direction. A look within about 26 degrees of the z axis (|z| of 0.9 or more) therefore takes
    // x instead of z.
    NiPoint3 kUp = std::fabs(kLook.z) < 0.9f ? NiPoint3::UNIT_Z : NiPoint3::UNIT_X;
    NiPoint3 kRight = kLook.UnitCross(kUp);
    kUp = kRight.UnitCross(kLook);
    NiMatrix3 kRotate;
    kRotate.SetCol(0, kLook);
    kRotate.SetCol(1, kUp);
    kRotate.SetCol(2, kRight);
    spCamera->SetRotate(kRotate);
    // The nodes under test read the camera's world position and direction, so the local values set
    // above must be carried over before it is used.
    spCamera->Update(0.0f);
    // With mask 0 no frustum plane is tested, so the position and look of a case decide the
    // drawing order but not whether a shape is drawn. The camera at (0, 3, 0) looking along y, for
    // one, looks away from the node.
    spCamera->SetActivePlaneMask(0);
    return spCamera;
}

// Reduces the renderer's log to the shapes drawn, in call order. Other logged calls are dropped,
// so the expected lists need name nothing but the shapes.
std::vector<const void *> fn_kDrawn(RecordingRenderer *_pkRenderer)
{
    std::vector<const void *> kDrawn;
    for (const RecordingRenderer::Call &rk : _pkRenderer->m_kCalls)
    {
        if (rk.m_kName == "RenderShape")
            kDrawn.push_back(rk.m_pvObject);
    }
    return kDrawn;
}
} // namespace

// A camera on the positive side of the plane gets child 0 first and child 1 last; on the negative
// side the order is reversed. When the camera lies on the plane its look direction decides
// instead.
TEST_F(SceneTest, BSPNodeDrawsTheCamerasSideLast)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiTriShapePtr spFront = new NiTriShape(MakeQuadData());
    NiTriShapePtr spBack = new NiTriShape(MakeQuadData());
    // The side is the sign of normal * position - constant. For the plane x = 2, a camera at x = 5
    // gives 3 and draws child 0 first; at x = -5 it gives -7 and draws child 1 first. At 0 the
    // look takes the position's place: (1, 0, 0) against constant 0 gives 1, child 0 first, while
    // against constant 2 it gives -1, child 1 first. A look along the plane x = 0 gives 0 again,
    // which counts as positive.
    struct Case
    {
        const char *m_pcWhat;
        // The plane's x in world space; the loop subtracts the node's translation to get the model
        // plane.
        f32x m_fPlaneX;
        NiPoint3 m_kAt, m_kLook;
        bool m_bChild0, m_bChild1;
        // The shapes expected in the log, first drawn first. An absent child simply leaves no
        // entry.
        std::vector<const void *> m_kOrder;
    } akCases[] = {
        {"positive side", 2, {5, 0, 0}, {-1, 0, 0}, true, true, {spFront, spBack}},
        {"negative side", 2, {-5, 0, 0}, {1, 0, 0}, true, true, {spBack, spFront}},
        {"on the plane looking along the normal", 0, {0, 3, 0}, {1, 0, 0}, true, true, {spFront, spBack}},
        {"on the plane looking against the normal", 0, {0, 3, 0}, {-1, 0, 0}, true, true, {spBack, spFront}},
        {"on the plane looking along it", 0, {0, 3, 0}, {0, 1, 0}, true, true, {spFront, spBack}},
        // The direction test subtracts the plane's constant too.
        {"on the plane x = 2 looking along the normal", 2, {2, 3, 0}, {1, 0, 0}, true, true, {spBack, spFront}},
        {"only child 1, positive side", 2, {5, 0, 0}, {-1, 0, 0}, false, true, {spBack}},
        {"only child 1, negative side", 2, {-5, 0, 0}, {1, 0, 0}, false, true, {spBack}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiBSPNodePtr spBSP = new NiBSPNode;
        // The plane x = X in world space: model plane x = X - 1 under a translation of (1, 0, 0).
        spBSP->SetModelPlane(NiPlane(NiPoint3::UNIT_X, rk.m_fPlaneX - 1.0f));
        spBSP->SetTranslate(NiPoint3(1, 0, 0));
        // SetAt names the slot, so the cases with child 1 alone leave slot 0 null. The index
        // decides the drawing order, so the traversal has to cope with a hole in front.
        if (rk.m_bChild0)
            spBSP->SetAt(0, spFront);
        if (rk.m_bChild1)
            spBSP->SetAt(1, spBack);
        // The world plane is derived in Update; without it the node would be drawn by a plane that
        // ignores the translation.
        spBSP->Update(0.0f);
        // Exact comparison works because the numbers are small integers: model constant 1 plus the
        // translation's 1 along the normal gives 2, and -1 plus 1 gives 0. The cases on the plane
        // depend on this exact 0.
        EXPECT_EQ(spBSP->GetWorldPlane().m_fConstant, rk.m_fPlaneX);
        spRenderer->m_kCalls.clear();
        NiCameraPtr spCamera = fn_spCamera(spRenderer, rk.m_kAt, rk.m_kLook);
        spBSP->AddToVisibleSet(spCamera);
        EXPECT_EQ(fn_kDrawn(spRenderer), rk.m_kOrder);
    }
}

TEST_F(SceneTest, BSPPlaneFollowsTheWorldAndBakedTransforms)
{
    NiBSPNodePtr spBSP = new NiBSPNode;
    spBSP->SetModelPlane(NiPlane(NiPoint3::UNIT_X, 1.0f));
    NiMatrix3 kQuarter;
    kQuarter.MakeZRotation(1.5707964f);
    spBSP->SetRotate(kQuarter);
    spBSP->SetTranslate(NiPoint3(0, 3, 0));
    spBSP->SetScale(2.0f);
    spBSP->Update(0.0f);
    // Normal turned by the rotation only; constant scaled, then moved by the translation.
    const NiPlane &rkWorld = spBSP->GetWorldPlane();
    // The expected normal is taken through the same matrix, so the checks hold whichever way
    // MakeZRotation turns. It ends up along the y axis, positive or negative.
    NiPoint3 kTurned = kQuarter * NiPoint3::UNIT_X;
    EXPECT_TRUE(NearlyEqual(rkWorld.m_kNormal, kTurned));
    // Model constant 1 times scale 2 gives 2, and the translation adds its component along the
    // turned normal, 3 or -3. The product of two points is their dot product here.
    EXPECT_NEAR(rkWorld.m_fConstant, 2.0f + kTurned * NiPoint3(0, 3, 0), 1e-5f);

    // Baking a rotation and translation into the node's children moves the model plane too.
    NiBSPNodePtr spBaked = new NiBSPNode;
    spBaked->SetModelPlane(NiPlane(NiPoint3::UNIT_X, 1.0f));
    // The translation (0, 0, 4) is at right angles to the turned normal, so this call shows the
    // rotation alone: the normal turns and the constant stays 1.
    spBaked->ApplyTransform(kQuarter, NiPoint3(0, 0, 4), false);
    EXPECT_TRUE(NearlyEqual(spBaked->GetModelPlane().m_kNormal, kTurned));
    EXPECT_NEAR(spBaked->GetModelPlane().m_fConstant, 1.0f, 1e-5f);
    // The second bake works on the result of the first. Without a rotation, and with the shift
    // along y, it changes the constant alone, by 5 or -5 depending on the sense of the turn.
    spBaked->ApplyTransform(NiMatrix3::IDENTITY, NiPoint3(0, 5, 0), false);
    EXPECT_NEAR(spBaked->GetModelPlane().m_fConstant, 1.0f + kTurned * NiPoint3(0, 5, 0), 1e-5f);
}

// A full node must refuse a child before it touches the child's old parent. If it detached first
// and then found no slot, the child would belong to neither node.
TEST_F(SceneTest, ANodeThatCannotStoreAChildDoesNotAttachIt)
{
    NiBSPNodePtr spBSP = new NiBSPNode;
    NiNodePtr spOld = new NiNode;
    NiAVObjectPtr akChildren[3] = {new TestLeaf, new TestLeaf, new TestLeaf};
    spBSP->AttachChild(akChildren[0]);
    spBSP->AttachChild(akChildren[1]);
    spOld->AttachChild(akChildren[2]);
    // Both slots are taken by now and this child already has a parent, so the refusal has
    // something to lose: spOld must still hold it afterwards.
    spBSP->AttachChild(akChildren[2]);
    EXPECT_EQ(spBSP->GetChildCapacity(), 2u);
    EXPECT_EQ(spBSP->GetChildCount(), 2u);
    EXPECT_EQ(akChildren[2]->GetParent(), spOld.GetRaw()) << "the child stays where it was";
    // The valid slots are 0 and 1, so index 2 is out of range. The call returns null and, like the
    // refused attach, leaves the child's parent alone.
    EXPECT_EQ(spBSP->SetAt(2, akChildren[2]), nullptr);
    EXPECT_EQ(akChildren[2]->GetParent(), spOld.GetRaw());
    // With a free slot it goes in there.
    spBSP->DetachChild(akChildren[0]);
    // Detaching child 0 left slot 0 empty, and the new child must land there, since the array
    // cannot grow to a third slot. This time the move succeeds, so the old parent loses the child
    // as well.
    spBSP->AttachChild(akChildren[2], true);
    EXPECT_EQ(spBSP->GetAt(0), akChildren[2].GetRaw());
    EXPECT_EQ(akChildren[2]->GetParent(), spBSP.GetRaw());
    EXPECT_EQ(spOld->GetChildCount(), 0u);
    // The rule behind all of the above: a child found in a slot points back to this node as its
    // parent. Empty slots are skipped.
    for (ui32x ui = 0; ui < spBSP->GetSlotCount(); ui++)
    {
        if (NiAVObject *pkChild = spBSP->GetAt(ui))
        {
            EXPECT_EQ(pkChild->GetParent(), spBSP.GetRaw());
        }
    }
}

TEST_F(SceneTest, SortAdjustNodesSwapTheSorterForTheirSubtreeOnly)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiPointer<TestLoggingAccumulator> spHeld = new TestLoggingAccumulator(spRenderer);
    NiPointer<TestLoggingAccumulator> spOwn = new TestLoggingAccumulator(spRenderer);
    NiPointer<TestLoggingAccumulator> spBusy = new TestLoggingAccumulator(spRenderer);
    NiCameraPtr spCamera = fn_spCamera(spRenderer, NiPoint3::ZERO, NiPoint3::UNIT_X);
    // Starting this sorter here and leaving it running makes it refuse the BeginAccumulation that
    // the sort-adjust node tries in its case below.
    spBusy->BeginAccumulation(spCamera);
    NiAccumulator *const pkNone = nullptr;
    // Mode 0 and the unknown 7 leave the held sorter in place, even though a sub-sorter is set.
    // Mode 1 removes it for the subtree. Mode 2 installs the node's own sorter, and falls back to
    // none, not to the held one, if that is missing or will not start.
    struct Case
    {
        const char *m_pcWhat;
        i32x m_iMode;
        NiAccumulator *m_pkSub;
        // What the renderer must hold while the child is visited; after the traversal it must be
        // the held sorter again in every case.
        NiAccumulator *m_pkSeen;
    } akCases[] = {
        {"inherit", 0, spOwn, spHeld},
        {"no sorting", 1, spOwn, pkNone},
        {"its own sorter", 2, spOwn, spOwn},
        {"its own sorter missing: unsorted", 2, nullptr, pkNone},
        {"its own sorter refusing to start: unsorted", 2, spBusy, pkNone},
        {"an unknown mode inherits", 7, spOwn, spHeld},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        // Set anew for each case, so that a sorter left behind by a failing case cannot change the
        // next one.
        spRenderer->SetSorter(spHeld);
        spRenderer->m_kCalls.clear();
        NiSortAdjustNodePtr spNode = new NiSortAdjustNode;
        spNode->SetSortingMode(rk.m_iMode);
        spNode->SetAccumulator(rk.m_pkSub);
        // A raw pointer is enough: the node owns the probe once it is attached, and spNode lives
        // until the end of the round.
        SorterProbe *pkProbe = new SorterProbe;
        spNode->AttachChild(pkProbe);
        spNode->Update(0.0f);
        spNode->AddToVisibleSet(spCamera);
        EXPECT_EQ(pkProbe->m_pkSeen, rk.m_pkSeen);
        EXPECT_EQ(spRenderer->GetSorter(), spHeld.GetRaw());
        // The node's own sorter must be begun before the subtree and ended after it. The log holds
        // exactly these two calls, which also shows that the held sorter was neither begun nor
        // ended by the swap.
        if (rk.m_pkSeen == spOwn)
        {
            ASSERT_EQ(spRenderer->m_kCalls.size(), 2u);
            EXPECT_EQ(spRenderer->m_kCalls[0].m_kName, "BeginAccumulation");
            EXPECT_EQ(spRenderer->m_kCalls[1].m_kName, "EndAccumulation");
        }
    }
}

TEST_F(SceneTest, NestedSortAdjustNodesRestoreEachSorterInReverseOrder)
{
    // Each node has to remember the sorter it found and put that one back. A node that restored a
    // fixed value, such as null or the outermost sorter, would fail at probe D or E.
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiPointer<TestLoggingAccumulator> spHeld = new TestLoggingAccumulator(spRenderer);
    NiPointer<TestLoggingAccumulator> spOuter = new TestLoggingAccumulator(spRenderer);
    NiPointer<TestLoggingAccumulator> spInner = new TestLoggingAccumulator(spRenderer);
    spRenderer->SetSorter(spHeld);
    NiCameraPtr spCamera = fn_spCamera(spRenderer, NiPoint3::ZERO, NiPoint3::UNIT_X);

    // outer (own sorter) > [probe A, middle (off) > [probe B, inner (own) > [probe C], probe D], probe E]
    NiSortAdjustNodePtr spOuterNode = new NiSortAdjustNode;
    spOuterNode->SetSortingMode(NiSortAdjustNode::SORTING_SUBSORT);
    spOuterNode->SetAccumulator(spOuter);
    NiSortAdjustNode *pkMiddle = new NiSortAdjustNode;
    pkMiddle->SetSortingMode(NiSortAdjustNode::SORTING_OFF);
    NiSortAdjustNode *pkInner = new NiSortAdjustNode;
    pkInner->SetSortingMode(NiSortAdjustNode::SORTING_SUBSORT);
    pkInner->SetAccumulator(spInner);
    SorterProbe *akProbes[5];
    for (SorterProbe *&rpk : akProbes)
        rpk = new SorterProbe;
    // The attach order is the visiting order. Probes stand before and after each nested node, so
    // both the swap on entry and the return on exit are seen.
    spOuterNode->AttachChild(akProbes[0]);
    spOuterNode->AttachChild(pkMiddle);
    pkMiddle->AttachChild(akProbes[1]);
    pkMiddle->AttachChild(pkInner);
    pkInner->AttachChild(akProbes[2]);
    pkMiddle->AttachChild(akProbes[3]);
    spOuterNode->AttachChild(akProbes[4]);
    spOuterNode->Update(0.0f);
    spOuterNode->AddToVisibleSet(spCamera);

    // Traced in visiting order: A sees the outer sorter, B none, C the inner one, D none again
    // once the inner node has left, and E the outer one once the middle node has left.
    NiAccumulator *akSeen[5] = {spOuter, nullptr, spInner, nullptr, spOuter};
    for (ui32x ui = 0; ui < 5; ui++)
        EXPECT_EQ(akProbes[ui]->m_pkSeen, akSeen[ui]) << ui;
    EXPECT_EQ(spRenderer->GetSorter(), spHeld.GetRaw());
    // The two references are spHeld and the renderer's own. A node that kept the sorter it had set
    // aside would leave 3.
    EXPECT_EQ(spHeld->GetRefCount(), 2u) << "the node's kept reference was dropped";
}

// ---------------------------------------------------------------------------------------
// Cloning and stream forms

TEST_F(SceneTest, BSPAndSortAdjustNodesRoundTripAndClone)
{
    NiNodePtr spRoot = new NiNode;
    NiBSPNodePtr spBSP = new NiBSPNode;
    // The normal has unit length (0.36 + 0.64 = 1), and the constant is one that a float holds
    // exactly, so it can be compared with == after cloning.
    spBSP->SetModelPlane(NiPlane(NiPoint3(0, 0.6f, 0.8f), -2.5f));
    // Slot 1 is filled and slot 0 left empty on purpose: saving and loading must keep the
    // position, since a child moved to slot 0 would be drawn on the other side of the plane.
    spBSP->SetAt(1, new NiTriShape(MakeQuadData()));
    NiSortAdjustNodePtr spSort = new NiSortAdjustNode;
    spSort->SetSortingMode(NiSortAdjustNode::SORTING_SUBSORT);
    NiAlphaAccumulatorPtr spAlpha = new NiAlphaAccumulator;
    spSort->SetAccumulator(spAlpha);
    spSort->AttachChild(spBSP);
    NiSortAdjustNodePtr spPlain = new NiSortAdjustNode;
    spPlain->SetSortingMode(NiSortAdjustNode::SORTING_OFF);
    spRoot->AttachChild(spSort);
    spRoot->AttachChild(spPlain);
    spRoot->Update(0.0f);

    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("bsp_sort_adjust.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    // Saving the loaded tree must give the same bytes. This also covers written values that
    // IsEqual might not compare.
    EXPECT_EQ(SaveBytes({pkLoaded}), kBytes);
    NiSortAdjustNode *pkSort = NiDynamicCast<NiSortAdjustNode>(pkLoaded->GetAt(0));
    ASSERT_TRUE(pkSort);
    EXPECT_TRUE(NiIsKindOf<NiAlphaAccumulator>(pkSort->GetAccumulator()));
    NiBSPNode *pkBSP = NiDynamicCast<NiBSPNode>(pkSort->GetAt(0));
    ASSERT_TRUE(pkBSP);
    // The capacity must still be 2 after loading, with the empty slot 0 as null and the shape in
    // slot 1.
    EXPECT_EQ(pkBSP->GetChildCapacity(), 2u);
    EXPECT_EQ(pkBSP->GetAt(0), nullptr);
    EXPECT_TRUE(pkBSP->GetAt(1));

    // Another plane or mode makes them unequal.
    spBSP->SetModelPlane(NiPlane(NiPoint3(0, 0.6f, 0.8f), -2.0f));
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
    // The plane is put back before the mode is changed, so each inequality has a single cause.
    spBSP->SetModelPlane(NiPlane(NiPoint3(0, 0.6f, 0.8f), -2.5f));
    spPlain->SetSortingMode(0);
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
    spPlain->SetSortingMode(NiSortAdjustNode::SORTING_OFF);

    // A clone has its own sub-sorter and its own two-slot BSP node.
    NiNodePtr spClone = NiDynamicCast<NiNode>(spRoot->Clone());
    ASSERT_TRUE(spClone);
    EXPECT_TRUE(spRoot->IsEqual(spClone));
    NiSortAdjustNode *pkSortClone = NiDynamicCast<NiSortAdjustNode>(spClone->GetAt(0));
    ASSERT_TRUE(pkSortClone && pkSortClone->GetAccumulator());
    // The sub-sorter is copied, not shared. A sorter that is already running refuses to start
    // again, so two nodes sharing one could get in each other's way.
    EXPECT_NE(pkSortClone->GetAccumulator(), spAlpha.GetRaw());
    NiBSPNode *pkBSPClone = NiDynamicCast<NiBSPNode>(pkSortClone->GetAt(0));
    ASSERT_TRUE(pkBSPClone);
    EXPECT_EQ(pkBSPClone->GetModelPlane().m_fConstant, -2.5f);
    EXPECT_EQ(pkBSPClone->GetChildCapacity(), 2u);
}

TEST_F(SceneTest, SortAdjustAndBSPFilesWithBadLinksFail)
{
    // Builds a file of two objects: a sort-adjust node in mode 2 whose sorter link is the
    // argument, and a plain node as object 1. The link is the one value that differs between the
    // two loads.
    auto fnSortFile = [](ui32x _uiLink) {
        SceneBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(2).Tables({"NiSortAdjustNode", "NiNode"}, {0, 1}).Object("NiSortAdjustNode");
        kBytes.Named("sort", {}).AV(0).NodeLinks({}).U32(2).U32(_uiLink);
        kBytes.Object("NiNode").Named("other", {}).AV(0).NodeLinks({});
        kBytes.Roots({0});
        return kBytes.Bytes();
    };
    NiStream kStream;
    // A null link is valid: mode 2 without a sorter is a state the node handles by drawing
    // unsorted. Link 1 exists but leads to an object of the wrong type, so that load must fail as
    // a whole.
    EXPECT_TRUE(LoadBytes(kStream, fnSortFile(NiStream::NULL_LINK))) << kStream.GetLastErrorMessage();
    EXPECT_FALSE(LoadBytes(kStream, fnSortFile(1))) << "a node is no sorter";

    // A BSP node listing three children keeps the first two; the third is not attached.
    SceneBytes kBytes(NifVersion(10, 2, 0, 0));
    // Object 0 is the BSP node and objects 1 to 3 are leaves; the second list gives each object's
    // index into the type names. The child links 1, 2, 3 are object indices, one more than the
    // node has slots.
    kBytes.Header(4).Tables({"NiBSPNode", "TestLeaf"}, {0, 1, 1, 1}).Object("NiBSPNode");
    kBytes.Named("bsp", {}).AV(0).NodeLinks({1, 2, 3}).Floats({1, 0, 0, 0});
    for (const char *pcName : {"a", "b", "c"})
        kBytes.Object("TestLeaf").Named(pcName, {}).AV(0);
    // Object 3 is listed as a root too, so the stream still holds the leaf that the node turns
    // away and its parent can be checked.
    kBytes.Roots({0, 3});
    ASSERT_TRUE(LoadBytes(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
    NiBSPNode *pkBSP = NiDynamicCast<NiBSPNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkBSP);
    EXPECT_EQ(pkBSP->GetChildCount(), 2u);
    NiAVObject *pkThird = NiDynamicCast<NiAVObject>(kStream.GetRootObjectAt(1));
    ASSERT_TRUE(pkThird);
    EXPECT_EQ(pkThird->GetParent(), nullptr);
}
