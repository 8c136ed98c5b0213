// Scene graph: children and slots, bounds and the update passes (the selective and rigid
// passes against the full one), culling, property and effect states, controllers started
// down the tree, and the billboard node's turning.
#include "TestScene.h"
#include <functional>
#include <string>

namespace
{
// Attaches the children in list order, so a child's slot equals its place in the list. Callers may
// pass temporary smart pointers: these live until the call's full expression ends, and by then the
// node holds its own references.
NiNodePtr fn_spNodeWith(std::initializer_list<NiAVObject *> _kChildren)
{
    NiNodePtr spNode = new NiNode;
    for (NiAVObject *pkChild : _kChildren)
        spNode->AttachChild(pkChild);
    return spNode;
}

// The sphere is centred on the leaf's own origin and the position is put in the local translation,
// so world position and world sphere are right only after an update.
NiPointer<TestLeaf> fn_spLeafAt(const NiPoint3 &_rkAt, f32x _fRadius = 1.0f)
{
    NiPointer<TestLeaf> spLeaf = new TestLeaf(NiBound(NiPoint3::ZERO, _fRadius));
    spLeaf->SetTranslate(_rkAt);
    return spLeaf;
}

// The inner sphere fits when centre distance plus inner radius stays within the outer radius. A
// sphere of radius 1 at distance 5 just fits in one of radius 6, and the small allowance absorbs
// rounding in such touching cases.
bool fn_bContains(const NiBound &_rkOuter, const NiBound &_rkInner)
{
    return (_rkOuter.GetCenter() - _rkInner.GetCenter()).Length() + _rkInner.GetRadius() <= _rkOuter.GetRadius() + 1e-4f;
}
} // namespace

// Fixes the starting state that the other tests build on.
TEST_F(SceneTest, NewObjectsStartWithIdentityAndOnlyTheRigidFlag)
{
    NiNodePtr spNode = new NiNode;
    // Compares the whole flag word, so any additional bit set by the constructor fails.
    EXPECT_EQ(spNode->GetFlags(), NiAVObject::SELECTIVE_RIGID_MASK);
    EXPECT_EQ(spNode->GetLocalTransform(), NiTransform());
    EXPECT_EQ(spNode->GetWorldTransform(), NiTransform());
    EXPECT_EQ(spNode->GetWorldBound(), NiBound());
    EXPECT_EQ(spNode->GetParent(), nullptr);
    NiPointer<NiBillboardNode> spBillboard = new NiBillboardNode;
    EXPECT_EQ(spBillboard->GetMode(), NiBillboardNode::ROTATE_ABOUT_UP);
    EXPECT_TRUE(NiIsKindOf<NiNode>(spBillboard));
}

// Updating one leaf has to refresh the spheres above it as well, and the parent's must again be
// merged from each child and not from the moved one alone.
TEST_F(SceneTest, UpdateOfOneLeafRecomputesTheParentSphereFromAllChildren)
{
    NiPointer<TestLeaf> spA = fn_spLeafAt(NiPoint3(-5, 0, 0));
    NiPointer<TestLeaf> spB = fn_spLeafAt(NiPoint3(5, 0, 0));
    NiPointer<TestLeaf> spC = fn_spLeafAt(NiPoint3(0, 0, 0));
    NiNodePtr spRoot = fn_spNodeWith({spA, spB, spC});
    // The outer leaves reach from -6 to 6 along x, hence a radius of 6.
    spRoot->Update(0.0f);
    EXPECT_FLOAT_EQ(spRoot->GetWorldBound().GetRadius(), 6.0f);

    spC->SetTranslate(NiPoint3(0, 20, 0));
    // Starts at the leaf on purpose; an update of the root would not show that the change travels
    // upwards.
    spC->Update(0.0f);
    for (TestLeaf *pkLeaf : {spA.GetRaw(), spB.GetRaw(), spC.GetRaw()})
        EXPECT_TRUE(fn_bContains(spRoot->GetWorldBound(), pkLeaf->GetWorldBound()));
    // The leaves at (-5, 0, 0) and (0, 20, 0) are about 20.6 apart; with their radii a covering
    // sphere needs at least about 11.3.
    EXPECT_GT(spRoot->GetWorldBound().GetRadius(), 10.0f);
}

TEST_F(SceneTest, EmptySpheresNeitherCountNorGetCulled)
{
    // The far centre makes a mistake visible: if this empty sphere were merged, the root's sphere
    // would stretch towards x = 100.
    NiPointer<TestLeaf> spEmpty = new TestLeaf(NiBound(NiPoint3(100, 0, 0), 0.0f));
    NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3(1.5f, 0, 0), 0.2f);
    NiNodePtr spRoot = fn_spNodeWith({spEmpty, spLeaf});
    spRoot->Update(0.0f);
    // Exact equality: with one sphere that counts, the merge hands it on unchanged.
    EXPECT_EQ(spRoot->GetWorldBound(), spLeaf->GetWorldBound());

    // A node whose children are all empty is empty and culls nothing below it.
    NiPointer<TestLeaf> spOther = new TestLeaf(NiBound(NiPoint3::ZERO, 0.0f));
    NiNodePtr spHollow = fn_spNodeWith({spOther});
    spHollow->SetTranslate(NiPoint3(1.5f, 0, 0));
    spHollow->Update(0.0f);
    EXPECT_EQ(spHollow->GetWorldBound().GetRadius(), 0.0f);
    NiCameraPtr spCamera = new NiCamera;
    // With no active planes nothing can be rejected for its position, so the missing visit below
    // is due to the empty sphere.
    spCamera->SetActivePlaneMask(0);
    spHollow->Cull(spCamera);
    EXPECT_EQ(spOther->m_uiVisits, 0u);
}

// The steps work on one node in sequence and each relies on the slots the previous one left, so
// they cannot be reordered or run alone.
TEST_F(SceneTest, ChildSlotsKeepTheirIndexes)
{
    NiPointer<TestLeaf> spA = new TestLeaf, spB = new TestLeaf, spC = new TestLeaf, spD = new TestLeaf;
    NiNodePtr spNode = fn_spNodeWith({spA, spB, spC});
    ASSERT_EQ(spNode->GetSlotCount(), 3u);

    struct Step
    {
        const char *m_pcWhat;
        // Captures the test's pointers by reference and runs in the loop below, not when the table
        // is built.
        std::function<void()> m_kDo;
        // Counts empty slots up to the last one in use, while the child count below leaves them
        // out.
        ui32x m_uiSlots;
        ui32x m_uiChildren;
    } akSteps[] = {
        {"detaching the last child shrinks the slots", [&] { EXPECT_EQ(spNode->DetachChild(spC).GetRaw(), spC.GetRaw()); }, 2, 2},
        {"detaching a middle child leaves a hole", [&] { EXPECT_EQ(spNode->DetachChild(spA).GetRaw(), spA.GetRaw()); }, 2, 1},
        {"attaching into the first empty slot fills the hole", [&] { spNode->AttachChild(spD, true); }, 2, 2},
        {"attaching without the flag appends", [&] { spNode->AttachChild(spA); }, 3, 3},
        {"removing beyond the slots gives nothing", [&] { EXPECT_EQ(spNode->RemoveChildAt(7), nullptr); }, 3, 3},
        {"setting beyond the slots grows the array", [&] { EXPECT_EQ(spNode->SetAt(5, spC), nullptr); }, 6, 4},
        {"setting over a child returns it", [&] { EXPECT_EQ(spNode->SetAt(5, nullptr).GetRaw(), spC.GetRaw()); }, 6, 3},
    };
    // From [A, B, C] the slots become [A, B], [-, B], [D, B], [D, B, A], the same again, [D, B, A,
    // -, -, C] and at last [D, B, A, -, -, -]. Detaching the last child shortens the array, but
    // setting a slot to null does not, so six slots remain.
    for (const Step &rkStep : akSteps)
    {
        rkStep.m_kDo();
        EXPECT_EQ(spNode->GetSlotCount(), rkStep.m_uiSlots) << rkStep.m_pcWhat;
        EXPECT_EQ(spNode->GetChildCount(), rkStep.m_uiChildren) << rkStep.m_pcWhat;
    }
    EXPECT_EQ(spNode->GetAt(0), spD.GetRaw());
    EXPECT_EQ(spNode->GetAt(1), spB.GetRaw());
    // Replacing a child through SetAt also clears its parent link.
    EXPECT_EQ(spC->GetParent(), nullptr);
    EXPECT_EQ(spD->GetParent(), spNode.GetRaw());
}

// Capacity is storage set aside and must not show in the slot count or disturb children already
// attached.
TEST_F(SceneTest, ReservedChildCapacityKeepsChildrenAndNeverShrinks)
{
    NiPointer<TestLeaf> spA = new TestLeaf, spB = new TestLeaf;
    NiNodePtr spNode = fn_spNodeWith({spA, spB});
    spNode->SetChildCapacity(40);
    EXPECT_GE(spNode->GetChildCapacity(), 40u);
    EXPECT_EQ(spNode->GetSlotCount(), 2u);
    EXPECT_EQ(spNode->GetAt(0), spA.GetRaw());
    EXPECT_EQ(spNode->GetAt(1), spB.GetRaw());
    spNode->SetChildCapacity(1);
    EXPECT_GE(spNode->GetChildCapacity(), 40u) << "a smaller capacity drops nothing";
    // Two children are there already, so 38 more fill the 40 reserved places exactly. One more
    // would need new storage and spoil the last check.
    for (i32x i = 0; i < 38; ++i)
        spNode->AttachChild(new TestLeaf);
    EXPECT_EQ(spNode->GetChildCount(), 40u);
    EXPECT_EQ(spNode->GetChildCapacity(), 40u) << "the reserved slots were used without regrowing";
}

TEST_F(SceneTest, AttachingAChildOfAnotherNodeMovesIt)
{
    NiNodePtr spOld = new NiNode, spNew = new NiNode;
    // The old parent holds the only reference while the child moves.
    spOld->AttachChild(new TestLeaf);
    // A raw pointer on purpose: a smart pointer here would keep the child alive and hide a move
    // that lets go of it too early.
    NiAVObject *pkChild = spOld->GetAt(0);
    // The new node has to hold its own reference before the old one gives up the last, or the
    // child would be destroyed halfway.
    spNew->AttachChild(pkChild);
    EXPECT_EQ(spOld->GetChildCount(), 0u);
    EXPECT_EQ(spNew->GetAt(0), pkChild);
    EXPECT_EQ(pkChild->GetParent(), spNew.GetRaw());
    // One reference is left, the new parent's.
    EXPECT_EQ(pkChild->GetRefCount(), 1u);
}

// Two leaves share the name "x". The one inside the branch is found, although the other sits
// nearer the root, because a child's whole subtree is searched before the next sibling. "X" finds
// nothing, so case matters, and a null name gives null.
TEST_F(SceneTest, FindByNameIsDepthFirstNodeBeforeChildren)
{
    NiNodePtr spRoot = new NiNode, spFirst = new NiNode;
    NiPointer<TestLeaf> spDeep = new TestLeaf, spLater = new TestLeaf;
    spRoot->SetName("root");
    spFirst->SetName("branch");
    spDeep->SetName("x");
    spLater->SetName("x");
    spFirst->AttachChild(spDeep);
    spRoot->AttachChild(spFirst);
    spRoot->AttachChild(spLater);
    struct Case
    {
        const char *m_pcName;
        NiAVObject *m_pkExpected;
    } akCases[] = {{"root", spRoot}, {"branch", spFirst}, {"x", spDeep}, {"X", nullptr}, {nullptr, nullptr}};
    // A null string must not be sent to the message stream, hence the substitute text.
    for (const Case &rk : akCases)
        EXPECT_EQ(spRoot->FindByName(rk.m_pcName), rk.m_pkExpected) << (rk.m_pcName ? rk.m_pcName : "(null)");
}

// Offers one leaf under two nodes to the camera and records how often it was visited and which
// planes were still active then.
TEST_F(SceneTest, CullingSkipsAppCulledSubtreesAndRestoresThePlaneMask)
{
    NiCameraPtr spCamera = new NiCamera;
    // The camera's planes are used in world space, so they have to be worked out before the first
    // cull. As the cases show, it looks along +x.
    spCamera->Update(0.0f);
    struct Case
    {
        const char *m_pcWhat;
        NiPoint3 m_kAt;
        f32x m_fRadius;
        bool m_bAppCulled;
        ui32x m_uiVisits;
        // The planes still to be tested when the leaf is reached; a plane the sphere lies fully
        // inside is switched off for the subtree. At x = 1 with radius 0.2 the sphere straddles
        // the near plane, so that bit stays. In the rows without a visit, 0 is just the leaf's
        // untouched value.
        ui32x m_uiMask;
    } akCases[] = {
        {"inside every plane: all planes off below", NiPoint3(1.5f, 0, 0), 0.1f, false, 1, 0},
        {"across the near plane: only it stays on", NiPoint3(1.0f, 0, 0), 0.2f, false, 1, 1u << NiCamera::NEAR_PLANE},
        {"behind the camera: culled", NiPoint3(-5.0f, 0, 0), 0.5f, false, 0, 0},
        {"application-culled: never offered", NiPoint3(1.5f, 0, 0), 0.1f, true, 0, 0},
    };
    for (const Case &rk : akCases)
    {
        // A new tree for each case, so visits and masks do not carry over.
        NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3::ZERO, rk.m_fRadius);
        NiNodePtr spInner = fn_spNodeWith({spLeaf});
        NiNodePtr spRoot = fn_spNodeWith({spInner});
        // The position goes on the inner node, so the flag and the sphere are tried on a node and
        // their effect is read from the leaf beneath it.
        spInner->SetTranslate(rk.m_kAt);
        spInner->SetAppCulled(rk.m_bAppCulled);
        spRoot->Update(0.0f);
        spRoot->Cull(spCamera);
        EXPECT_EQ(spLeaf->m_uiVisits, rk.m_uiVisits) << rk.m_pcWhat;
        EXPECT_EQ(spLeaf->m_uiMaskSeen, rk.m_uiMask) << rk.m_pcWhat;
        // The camera is shared by the cases. If a pass left planes switched off, even one that
        // ended early, the next case would start from the wrong mask.
        EXPECT_EQ(spCamera->GetActivePlaneMask(), NiCamera::ALL_PLANES) << rk.m_pcWhat;
    }
}

TEST_F(SceneTest, WorldDataComposesParentAndLocal)
{
    NiNodePtr spParent = new NiNode;
    NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3(1, 0, 0));
    spParent->AttachChild(spLeaf);
    NiMatrix3 kTurn;
    // With this matrix convention the negative quarter turn takes +x to +y. The leaf at (1, 0, 0)
    // is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0); another order would end
    // elsewhere.
    kTurn.MakeZRotation(-1.5707964f);
    spParent->SetRotate(kTurn);
    spParent->SetTranslate(NiPoint3(10, 0, 0));
    spParent->SetScale(2.0f);
    spParent->Update(0.0f);
    // The parent's rotation takes x to y; the translation is scaled and rotated.
    EXPECT_TRUE(NearlyEqual(spLeaf->GetWorldTranslate(), NiPoint3(10, 2, 0)));
    EXPECT_FLOAT_EQ(spLeaf->GetWorldScale(), 2.0f);
    // The sphere scales with its object: radius 1 times the parent's scale of 2.
    EXPECT_FLOAT_EQ(spLeaf->GetWorldBound().GetRadius(), 2.0f);
}

// ---------------------------------------------------------------------------------------
// Selective update against the full update

namespace
{
// A named recipe for a tree. The same tree is needed twice, so the case stores a function and not
// a finished root.
struct TreeCase
{
    const char *m_pcName;
    // Builds the same tree twice; returns the root.
    std::function<NiNodePtr()> m_kBuild;
};

// Creates a controller and hands it to its target. No pointer is kept here, so from then on the
// controller is reached through the target.
void fn_vController(NiObjectNET *_pkTarget, TestSceneController::Kind _eKind)
{
    TestSceneController *pkController = new TestSceneController(_eKind);
    pkController->SetTarget(_pkTarget);
}

// Walks both trees side by side and compares what an update produces: world transform, sphere,
// vertex phase and material alpha. The first tree is the reference and steers the walk, so the
// trees must have the same shape.
void fn_vCompareTrees(NiAVObject *_pkFull, NiAVObject *_pkFlagged, const char *_pcCase, f32x _fTime)
{
    // Each level of the recursion adds its own trace, so the number of lines shows how deep a
    // mismatch lies.
    SCOPED_TRACE(std::string(_pcCase) + " at time " + std::to_string(_fTime));
    // The unchecked casts of the flagged object further down depend on this match. A failed
    // assertion leaves this call alone; the callers go on with the next child.
    ASSERT_EQ(_pkFull->GetClassName(), _pkFlagged->GetClassName());
    EXPECT_TRUE(NearlyEqual(_pkFull->GetWorldTranslate(), _pkFlagged->GetWorldTranslate()));
    EXPECT_TRUE(NearlyEqual(_pkFull->GetWorldRotate(), _pkFlagged->GetWorldRotate()));
    EXPECT_NEAR(_pkFull->GetWorldScale(), _pkFlagged->GetWorldScale(), 1e-4f);
    EXPECT_TRUE(NearlyEqual(_pkFull->GetWorldBound().GetCenter(), _pkFlagged->GetWorldBound().GetCenter(), 1e-3f));
    EXPECT_NEAR(_pkFull->GetWorldBound().GetRadius(), _pkFlagged->GetWorldBound().GetRadius(), 1e-3f);
    // The phase is compared exactly, as both leaves receive the very same time and no sums along
    // different paths are involved.
    if (TestLeaf *pkLeaf = NiDynamicCast<TestLeaf>(_pkFull))
    {
        EXPECT_EQ(pkLeaf->m_fVertexPhase, static_cast<TestLeaf *>(_pkFlagged)->m_fVertexPhase);
    }
    if (NiMaterialProperty *pkMaterial = static_cast<NiMaterialProperty *>(_pkFull->GetProperty(NiProperty::MATERIAL)))
    {
        EXPECT_EQ(pkMaterial->GetAlpha(), static_cast<NiMaterialProperty *>(_pkFlagged->GetProperty(NiProperty::MATERIAL))->GetAlpha());
    }
    NiNode *pkFull = NiDynamicCast<NiNode>(_pkFull);
    // A leaf ends the recursion.
    if (!pkFull)
        return;
    NiNode *pkFlagged = static_cast<NiNode *>(_pkFlagged);
    // Must hold before the loop, which indexes both nodes with the reference tree's slot count.
    ASSERT_EQ(pkFull->GetSlotCount(), pkFlagged->GetSlotCount());
    for (ui32x ui = 0; ui < pkFull->GetSlotCount(); ui++)
    {
        // Empty slots are skipped; one of the trees below has them on purpose.
        if (pkFull->GetAt(ui))
            fn_vCompareTrees(pkFull->GetAt(ui), pkFlagged->GetAt(ui), _pcCase, _fTime);
    }
}
} // namespace

// Runs each tree twice, once with full updates and once with updates limited to flagged parts, and
// asks for the same result at each time. The tree shapes cover controllers at different depths and
// of different kinds.
TEST_F(SceneTest, SelectiveUpdateMatchesTheFullUpdateWhenOnlyControllersChange)
{
    const TreeCase akCases[] = {
        {"no controllers",
         [] { return fn_spNodeWith({fn_spLeafAt(NiPoint3(1, 0, 0)), fn_spLeafAt(NiPoint3(-3, 2, 0))}); }},
        {"transform controller on a leaf",
         [] {
             // The local pointer ends with the lambda; the leaf lives on because the returned node
             // holds it.
             NiPointer<TestLeaf> spMoving = fn_spLeafAt(NiPoint3(1, 0, 0));
             fn_vController(spMoving, TestSceneController::TRANSFORM);
             return fn_spNodeWith({spMoving, fn_spLeafAt(NiPoint3(-3, 2, 0))});
         }},
        {"transform controller on an inner node",
         [] {
             // Children of different size and place make the inner sphere lopsided, so a sphere
             // that is moved wrongly does not match by chance.
             NiNodePtr spInner = fn_spNodeWith({fn_spLeafAt(NiPoint3(2, 0, 0)), fn_spLeafAt(NiPoint3(0, 3, 1), 0.5f)});
             fn_vController(spInner, TestSceneController::TRANSFORM);
             NiNodePtr spRoot = fn_spNodeWith({spInner, fn_spLeafAt(NiPoint3(-6, 0, 0))});
             return spRoot;
         }},
        {"rigid subtree under a moving root",
         [] {
             // Nothing inside this subtree moves by itself, yet it has to follow the root, both
             // its transforms and its spheres.
             NiNodePtr spRigid = fn_spNodeWith({fn_spLeafAt(NiPoint3(2, 0, 0)), fn_spLeafAt(NiPoint3(-1, 4, 0), 2.0f)});
             spRigid->SetTranslate(NiPoint3(0, 0, 5));
             NiNodePtr spRoot = fn_spNodeWith({spRigid, fn_spLeafAt(NiPoint3(3, 3, 3))});
             fn_vController(spRoot, TestSceneController::TRANSFORM);
             return spRoot;
         }},
        {"moving node inside a moving node",
         [] {
             // Two movements are stacked, with a node between them that has no controller of its
             // own, so the flags must reach down through it.
             NiNodePtr spDeep = fn_spNodeWith({fn_spLeafAt(NiPoint3(1, 1, 0))});
             fn_vController(spDeep, TestSceneController::TRANSFORM);
             NiNodePtr spMiddle = fn_spNodeWith({spDeep, fn_spLeafAt(NiPoint3(0, -2, 0))});
             NiNodePtr spRoot = fn_spNodeWith({spMiddle});
             fn_vController(spRoot, TestSceneController::TRANSFORM);
             return spRoot;
         }},
        {"vertex controller on a leaf",
         [] {
             // Changes the vertex phase and not the position. The leaf lies two levels down, so
             // the nodes above must still lead the selective pass to it.
             NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3(1, 0, 0));
             fn_vController(spLeaf, TestSceneController::VERTEX);
             return fn_spNodeWith({fn_spNodeWith({spLeaf}), fn_spLeafAt(NiPoint3(4, 0, 0))});
         }},
        {"property controller on a node's material",
         [] {
             // The controller belongs to the material, not to a scene object, so the node carrying
             // the property is the one that has to be visited.
             NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
             fn_vController(spMaterial, TestSceneController::PROPERTY);
             NiNodePtr spInner = fn_spNodeWith({fn_spLeafAt(NiPoint3(1, 0, 0))});
             spInner->AttachProperty(spMaterial);
             return fn_spNodeWith({spInner});
         }},
        {"everything at once, with an empty slot and a billboard",
         [] {
             NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3(1, 0, 0));
             fn_vController(spLeaf, TestSceneController::VERTEX);
             NiPointer<NiBillboardNode> spBillboard = new NiBillboardNode;
             spBillboard->AttachChild(fn_spLeafAt(NiPoint3(0, 1, 0)));
             fn_vController(spBillboard, TestSceneController::TRANSFORM);
             NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
             fn_vController(spMaterial, TestSceneController::PROPERTY);
             NiNodePtr spRoot = fn_spNodeWith({spLeaf, spBillboard, fn_spLeafAt(NiPoint3(0, 0, 9))});
             spRoot->AttachProperty(spMaterial);
             // The root's children occupy slots 0 to 2, so writing slot 5 leaves 3 and 4 empty and
             // sends null slots through both kinds of update.
             spRoot->SetAt(5, fn_spLeafAt(NiPoint3(-2, 0, 0)));
             return spRoot;
         }},
    };
    for (const TreeCase &rk : akCases)
    {
        NiNodePtr spFull = rk.m_kBuild();
        // Built separately and not shared, as an update of one tree would otherwise change the
        // other and hide a difference.
        NiNodePtr spFlagged = rk.m_kBuild();
        spFull->Update(0.0f);
        // The flags have to be set before any selective pass, since they decide which objects it
        // visits.
        spFlagged->SetSelectiveUpdateFlags();
        // One full pass comes first. The selective pass leaves unflagged objects alone, so world
        // data missing here would never be filled in later.
        spFlagged->Update(0.0f);
        spFlagged->RecomputeNodeBound();
        // Compared after each step, so the trace gives the first time at which the trees part.
        for (f32x fTime : {0.5f, 1.25f, 3.0f})
        {
            spFull->Update(fTime);
            spFlagged->UpdateFlaggedOnly(fTime);
            fn_vCompareTrees(spFull, spFlagged, rk.m_pcName, fTime);
        }
    }
}

// Sets up one quiet branch and one busy branch under a root to show how a controller's flags
// spread upwards and where they stop.
TEST_F(SceneTest, SelectiveFlagsFollowTheControllers)
{
    NiPointer<TestLeaf> spStill = fn_spLeafAt(NiPoint3::ZERO);
    NiPointer<TestLeaf> spMoving = fn_spLeafAt(NiPoint3::ZERO);
    fn_vController(spMoving, TestSceneController::TRANSFORM);
    NiPointer<TestLeaf> spColoured = fn_spLeafAt(NiPoint3::ZERO);
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    fn_vController(spMaterial, TestSceneController::PROPERTY);
    spColoured->AttachProperty(spMaterial);
    NiNodePtr spQuiet = fn_spNodeWith({spStill});
    NiNodePtr spBusy = fn_spNodeWith({spMoving, spColoured});
    NiNodePtr spRoot = fn_spNodeWith({spQuiet, spBusy});
    // Called once the controllers and properties are attached; the flags reflect the tree as it is
    // at this call.
    spRoot->SetSelectiveUpdateFlags();

    // 0x1E keeps bits 1 to 4, where the selective masks compared here lie, so other flags cannot
    // upset the comparison.
    auto fn_uiSel = [](NiAVObject *_pk) { return ui32x(_pk->GetFlags() & 0x1E); };
    const ui32x SEL = NiAVObject::SELECTIVE_UPDATE_MASK, XF = NiAVObject::SELECTIVE_XFORMS_MASK,
                PROP = NiAVObject::SELECTIVE_PROP_CONTROLLER_MASK, RIGID = NiAVObject::SELECTIVE_RIGID_MASK;
    struct Case
    {
        const char *m_pcWhat;
        NiAVObject *m_pkObject;
        // The busy node carries neither the transform bit nor the rigid bit: it does not move
        // itself, but the leaf inside it does, so its content changes shape. The colour leaf stays
        // rigid, as a property controller moves nothing.
        ui32x m_uiFlags;
    } akCases[] = {
        {"a leaf without controllers is left out", spStill, RIGID},
        {"a quiet node is left out", spQuiet, RIGID},
        {"a moving leaf updates its transforms", spMoving, SEL | XF | RIGID},
        {"a leaf with a property controller", spColoured, SEL | PROP | RIGID},
        {"a node above a moving leaf is selective but not rigid", spBusy, SEL},
        {"the root", spRoot, SEL},
    };
    for (const Case &rk : akCases)
        EXPECT_EQ(fn_uiSel(rk.m_pkObject), rk.m_uiFlags) << rk.m_pcWhat;
}

// ---------------------------------------------------------------------------------------
// Property and effect states

TEST_F(SceneTest, PropertyStatesAreCopiedOnlyWhereANodeChangesThem)
{
    // Two alpha properties: one for the root and one lower down that must override it.
    NiPointer<NiAlphaProperty> spAlpha = new NiAlphaProperty, spOtherAlpha = new NiAlphaProperty;
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    NiPointer<TestLeaf> spPlain = new TestLeaf, spUnder = new TestLeaf, spSibling = new TestLeaf;
    NiNodePtr spBare = fn_spNodeWith({spPlain, spSibling});
    NiNodePtr spDressed = fn_spNodeWith({spUnder});
    spDressed->AttachProperty(spOtherAlpha);
    spDressed->AttachProperty(spMaterial);
    NiNodePtr spRoot = fn_spNodeWith({spBare, spDressed});
    spRoot->AttachProperty(spAlpha);
    // Works from the root downwards and leaves in each leaf the property state valid there.
    spRoot->RefreshProperties();

    ASSERT_TRUE(spPlain->m_spProperties && spUnder->m_spProperties);
    // A node without properties hands on the state it received.
    EXPECT_EQ(spPlain->m_spProperties, spSibling->m_spProperties);
    // The dressed node adds properties, so the leaf below it gets a state of its own.
    EXPECT_NE(spPlain->m_spProperties, spUnder->m_spProperties);
    EXPECT_EQ(spPlain->m_spProperties->GetProperty(NiProperty::ALPHA), spAlpha.GetRaw());
    // No node above this leaf has a material, so the default one fills the gap.
    EXPECT_EQ(spPlain->m_spProperties->GetProperty(NiProperty::MATERIAL), NiGetDefaultMaterialProperty());
    EXPECT_EQ(spUnder->m_spProperties->GetProperty(NiProperty::ALPHA), spOtherAlpha.GetRaw());
    EXPECT_EQ(spUnder->m_spProperties->GetProperty(NiProperty::MATERIAL), spMaterial.GetRaw());

    // Refreshing from a leaf builds the chain above it.
    spUnder->m_spProperties = nullptr;
    // With its state cleared, the leaf has to gather the properties of its ancestors again. The
    // nearer alpha property must still win over the root's.
    spUnder->RefreshProperties();
    ASSERT_TRUE(spUnder->m_spProperties);
    EXPECT_EQ(spUnder->m_spProperties->GetProperty(NiProperty::ALPHA), spOtherAlpha.GetRaw());
}

// A light reaches the subtree of the node it is attached to, except below nodes it is told to
// leave out.
TEST_F(SceneTest, EffectStatesHonourUnaffectedNodes)
{
    NiPointer<NiPointLight> spLamp = new NiPointLight;
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    NiPointer<TestLeaf> spLit = new TestLeaf, spShaded = new TestLeaf, spSunOnly = new TestLeaf, spNone = new TestLeaf;
    NiNodePtr spShade = fn_spNodeWith({spShaded});
    NiNodePtr spSunny = fn_spNodeWith({spSunOnly});
    NiNodePtr spRoot = fn_spNodeWith({spLit, spShade, spSunny});
    spRoot->AttachEffect(spLamp);
    spSunny->AttachEffect(spSun);
    // The exclusion is stored in the light and not in the node, so it is checked while the states
    // are handed down.
    spLamp->AddUnaffectedNode(spShade);
    NiNodePtr spDark = fn_spNodeWith({spNone});
    // Without any effect on the way down, the leaf gets no state at all. The shaded leaf below
    // differs: it gets a state whose light list is empty.
    spDark->RefreshEffects();
    EXPECT_FALSE(spNone->m_spEffects);

    spRoot->RefreshEffects();
    ASSERT_TRUE(spLit->m_spEffects && spShaded->m_spEffects && spSunOnly->m_spEffects);
    EXPECT_EQ(spLit->m_spEffects->GetLightList().GetSize(), 1u);
    EXPECT_EQ(spShaded->m_spEffects->GetLightList().GetSize(), 0u) << "the lamp leaves out the shaded node";
    // The lamp comes from the root and the sun from the leaf's own parent; states add up on the
    // way down.
    EXPECT_EQ(spSunOnly->m_spEffects->GetLightList().GetSize(), 2u);
    EXPECT_NE(spLit->m_spEffects, spShaded->m_spEffects);
    // Nodes that change nothing share what they received.
    NiNodePtr spPlainBranch = fn_spNodeWith({});
    NiPointer<TestLeaf> spDeep = new TestLeaf;
    spPlainBranch->AttachChild(spDeep);
    spRoot->AttachChild(spPlainBranch);
    // The branch was attached after the first refresh, so its leaf has no state until this second
    // one. Both pointers are compared after it.
    spRoot->RefreshEffects();
    EXPECT_EQ(spDeep->m_spEffects, spLit->m_spEffects);
}

// The node's effect list and the light's node list mirror each other, and a change made from
// either side has to appear in both.
TEST_F(SceneTest, EffectsAndNodesKeepEachOtherInTheirLists)
{
    NiPointer<NiPointLight> spLight = new NiPointLight;
    NiNodePtr spNode = new NiNode;
    spNode->AttachEffect(spLight);
    spLight->AddAffectedNode(spNode);
    // The link exists already, so this call and the one before it must not add a second entry to
    // either list.
    spNode->AttachEffect(spLight);
    EXPECT_EQ(spNode->GetEffectList().GetSize(), 1u);
    EXPECT_EQ(spLight->GetAffectedNodeList().GetSize(), 1u);
    // Removed from the light's side, checked on the node's.
    spLight->RemoveAffectedNode(spNode);
    EXPECT_EQ(spNode->GetEffectList().GetSize(), 0u);
    spLight->AddAffectedNode(spNode);
    EXPECT_EQ(spNode->GetEffectList().GetSize(), 1u);
    // A dying effect leaves every node it lit.
    spLight = nullptr;
    // The list can empty itself only because it does not keep the light alive: dropping the test's
    // pointer destroys the light, which then takes itself off the node.
    EXPECT_EQ(spNode->GetEffectList().GetSize(), 0u);
}

// ---------------------------------------------------------------------------------------
// Controllers started down the tree

TEST_F(SceneTest, StartAnimationsReachesPropertiesAndChildren)
{
    // One controller each for the node, for a property of the node and for a child, the three ways
    // the start call has to follow.
    NiPointer<TestSceneController> spOwn = new TestSceneController, spProperty = new TestSceneController(TestSceneController::PROPERTY),
                                   spChild = new TestSceneController;
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    NiPointer<TestLeaf> spLeaf = new TestLeaf;
    NiNodePtr spRoot = fn_spNodeWith({spLeaf});
    spOwn->SetTarget(spRoot);
    spProperty->SetTarget(spMaterial);
    spRoot->AttachProperty(spMaterial);
    spChild->SetTarget(spLeaf);
    // Called on the root alone; the other two controllers are reached through it. 2.5 is exact in
    // binary, so plain equality is fine below.
    NiTimeController::StartAnimations(spRoot, 2.5f);
    EXPECT_EQ(spOwn->m_fStarted, 2.5f);
    EXPECT_EQ(spProperty->m_fStarted, 2.5f);
    EXPECT_EQ(spChild->m_fStarted, 2.5f);
}

// ---------------------------------------------------------------------------------------
// Billboards

namespace
{
// The columns of a rotation are where it sends the x, y and z axes, so an expected rotation can be
// written as three directions.
NiMatrix3 fn_kColumns(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC)
{
    return NiMatrix3(_rkA, _rkB, _rkC);
}
} // namespace

TEST_F(SceneTest, BillboardModesTurnTheNodeTowardsTheCamera)
{
    // A camera rolled about its view direction, looking at the origin from (5, 2, -3).
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetViewVolume(NiFrustum(-1, 1, 1, -1, 1, 100));
    spCamera->SetTranslate(NiPoint3(5, 2, -3));
    // The aim is worked out from the camera's world position, so the translation has to be carried
    // into the world data first.
    spCamera->Update(0.0f);
    // Aiming at (0.5, 0, 0) keeps the view direction apart from the line to the billboard at the
    // origin. That difference separates the modes that face against the view from those that face
    // the camera's position. The slanted up vector gives the roll.
    ASSERT_TRUE(spCamera->AimAtWorldPoint(NiPoint3(0.5f, 0, 0), NiPoint3(0.3f, 1, 0.2f)));
    // The direction is negated because a billboard's z axis points out of the scene, towards the
    // viewer.
    const NiPoint3 kR = spCamera->GetWorldRightVector(), kU = spCamera->GetWorldUpVector(), kBack = -spCamera->GetWorldDirection();

    // Makes a billboard at the origin with a leaf one unit along its z axis. The update must come
    // before the cull, which turns the node starting from its world data.
    auto fn_spBillboard = [](NiBillboardNode::FaceMode _eMode) {
        NiPointer<NiBillboardNode> spNode = new NiBillboardNode;
        spNode->SetMode(_eMode);
        spNode->AttachChild(fn_spLeafAt(NiPoint3(0, 0, 1), 0.25f));
        spNode->Update(0.0f);
        return spNode;
    };

    // Rigid: the node's axes land on the camera's right, up and backwards view.
    NiPointer<NiBillboardNode> spRigid = fn_spBillboard(NiBillboardNode::RIGID_FACE_CAMERA);
    // Culling is what turns the node, so the rotation is read only after this call.
    spRigid->Cull(spCamera);
    EXPECT_TRUE(NearlyEqual(spRigid->GetWorldRotate(), fn_kColumns(kR, kU, kBack)));
    // Its child follows: the leaf one unit along the node's z axis sits towards the camera.
    EXPECT_TRUE(NearlyEqual(spRigid->GetAt(0)->GetWorldTranslate(), kBack));

    // Always-face: z towards the camera as well, y kept as upright as it can be.
    NiPointer<NiBillboardNode> spAlways = fn_spBillboard(NiBillboardNode::ALWAYS_FACE_CAMERA);
    spAlways->Cull(spCamera);
    NiPoint3 kX, kY, kZ;
    spAlways->GetWorldRotate().GetCol(0, kX);
    spAlways->GetWorldRotate().GetCol(1, kY);
    spAlways->GetWorldRotate().GetCol(2, kZ);
    EXPECT_TRUE(NearlyEqual(kZ, kBack));
    // The product of two points is their dot product; zero means a right angle.
    EXPECT_NEAR(kY * kBack, 0.0f, 1e-5f);
    EXPECT_NEAR(kY.Length(), 1.0f, 1e-5f);
    // Among unit vectors at right angles to the view, the most upright has this y component: the
    // length of the world up axis projected onto the plane of the camera's right and up vectors.
    EXPECT_NEAR(kY.y, std::sqrt(kU.y * kU.y + kR.y * kR.y), 1e-5f);
    EXPECT_NEAR(kX * kY, 0.0f, 1e-5f);

    // About the up axis: z turns towards the camera in the node's xz plane.
    NiPointer<NiBillboardNode> spUp = fn_spBillboard(NiBillboardNode::ROTATE_ABOUT_UP);
    spUp->Cull(spCamera);
    spUp->GetWorldRotate().GetCol(2, kZ);
    // The camera offset (5, 2, -3) loses its y part, leaving (5, 0, -3) with length sqrt(25 + 9).
    EXPECT_TRUE(NearlyEqual(kZ, NiPoint3(5, 0, -3) / std::sqrt(34.0f)));
    spUp->GetWorldRotate().GetCol(1, kY);
    // The y axis must not tilt in this mode, however high the camera stands.
    EXPECT_TRUE(NearlyEqual(kY, NiPoint3::UNIT_Y));

    // Facing the centre: z points at the camera's position, not along its view.
    for (NiBillboardNode::FaceMode eMode : {NiBillboardNode::ALWAYS_FACE_CENTER, NiBillboardNode::RIGID_FACE_CENTER})
    {
        NiPointer<NiBillboardNode> spCentre = fn_spBillboard(eMode);
        spCentre->Cull(spCamera);
        spCentre->GetWorldRotate().GetCol(0, kX);
        spCentre->GetWorldRotate().GetCol(1, kY);
        spCentre->GetWorldRotate().GetCol(2, kZ);
        // The full offset counts here, with length sqrt(25 + 4 + 9).
        NiPoint3 kToCamera = NiPoint3(5, 2, -3) / std::sqrt(38.0f);
        EXPECT_TRUE(NearlyEqual(kZ, kToCamera)) << eMode;
        // The checks stop at z and the right angles, which hold for both modes whatever turn about
        // z each one picks.
        EXPECT_NEAR(kX * kY, 0.0f, 1e-5f) << eMode;
        EXPECT_NEAR(kY * kZ, 0.0f, 1e-5f) << eMode;
    }
}

TEST_F(SceneTest, BillboardWithTheCameraStraightAboveKeepsItsOrientation)
{
    NiCameraPtr spCamera = new NiCamera;
    // Straight above, the offset (0, 10, 0) has no part in the xz plane, so there is no direction
    // to turn to.
    spCamera->SetTranslate(NiPoint3(0, 10, 0));
    spCamera->Update(0.0f);
    // With the planes off, the node cannot be rejected before it gets to the turning.
    spCamera->SetActivePlaneMask(0);
    NiPointer<NiBillboardNode> spNode = new NiBillboardNode;
    NiMatrix3 kTilt;
    // A rotation other than the identity, so that a reset would be told apart from leaving the
    // node alone.
    kTilt.MakeYRotation(0.4f);
    spNode->SetRotate(kTilt);
    spNode->AttachChild(fn_spLeafAt(NiPoint3::ZERO));
    spNode->Update(0.0f);
    spNode->Cull(spCamera);
    EXPECT_TRUE(NearlyEqual(spNode->GetWorldRotate(), kTilt));

    // A centre-facing billboard at the camera's own position does not turn either.
    NiPointer<NiBillboardNode> spCentre = new NiBillboardNode;
    spCentre->SetMode(NiBillboardNode::RIGID_FACE_CENTER);
    // At a distance of 0.01 the camera counts as being at the centre, where a facing direction
    // would mean little.
    spCentre->SetTranslate(NiPoint3(0, 10, 0.01f));
    spCentre->AttachChild(fn_spLeafAt(NiPoint3::ZERO));
    spCentre->Update(0.0f);
    spCentre->Cull(spCamera);
    // No rotation was set on this one, so staying as it was means the identity.
    EXPECT_TRUE(NearlyEqual(spCentre->GetWorldRotate(), NiMatrix3::IDENTITY));
}

// The node's sphere has to hold its children for any turn that culling may give it, so it is
// centred on the node's origin and not on the children.
TEST_F(SceneTest, BillboardSphereCoversEveryTurnAndDoesNotGrowOnRepeatedUpdates)
{
    NiPointer<NiBillboardNode> spNode = new NiBillboardNode;
    NiPointer<TestLeaf> spLeaf = fn_spLeafAt(NiPoint3(3, 0, 0), 1.0f);
    spNode->AttachChild(spLeaf);
    NiNodePtr spRoot = fn_spNodeWith({spNode});
    spRoot->Update(0.0f);
    EXPECT_TRUE(NearlyEqual(spNode->GetWorldBound().GetCenter(), NiPoint3::ZERO));
    // The leaf's far side is 3 + 1 = 4 from the origin, and turning the node does not change that
    // distance.
    EXPECT_FLOAT_EQ(spNode->GetWorldBound().GetRadius(), 4.0f);
    spLeaf->Update(0.0f);
    // Each leaf update works out the billboard's sphere again. Were it built on the widened sphere
    // and not on the children, the radius would creep past 4.
    spLeaf->Update(0.0f);
    EXPECT_FLOAT_EQ(spNode->GetWorldBound().GetRadius(), 4.0f);
}
