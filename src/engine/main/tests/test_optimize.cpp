// The scene optimiser: each pass on small generated scenes, and the stage builder's order of
// passes, with the objects a scene refers to kept.
#include "TestGeometry.h"
#include "TestTextures.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiSwitchNode.h"

namespace
{
// The stage builder's optimisation step.
void fn_vStagePasses(NiAVObject *_pkRoot)
{
    // This pass drops and renumbers maps inside the texturing properties. It runs first so that
    // the merge below compares them in their final form.
    NiOptimize::RemoveExtraUVSets(_pkRoot);
    NiOptimize::MergeDuplicateProperties(_pkRoot);
    NiOptimize::PropertySet kBad;
    // The bad properties are gathered first and removed in a second walk, which is skipped when
    // none were found.
    if (NiOptimize::CollectBadTexturingProperties(_pkRoot, kBad))
        NiOptimize::RemoveBadTexturingProperties(_pkRoot, kBad);
    // The remaining passes rearrange children. A scene that is a single shape has none, so it
    // stops after the property passes.
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (!pkRoot)
        return;
    // The keep set is collected afresh for each pass. It holds plain object pointers, and the pass
    // before may have removed or replaced some of those objects.
    auto fnWithKeep = [&](auto _fnPass) {
        NiOptimize::KeepSet kKeep;
        NiOptimize::CollectObjectsToKeep(pkRoot, kKeep);
        _fnPass(pkRoot, kKeep);
    };
    fnWithKeep(&NiOptimize::CollapseMultiMaterialNodes);
    // Childless nodes go before single-child nodes: a parent with one real child and one empty one
    // becomes a single-child parent only after this pass.
    fnWithKeep(&NiOptimize::RemoveChildlessNodes);
    fnWithKeep(&NiOptimize::RemoveSingleChildNodes);
    fnWithKeep(&NiOptimize::MergeSiblingNodes);
    // The passes have moved properties and changed parents, so the shapes' property states are
    // refreshed before sorting by texture reads them.
    pkRoot->RefreshProperties();
    NiOptimize::SortChildrenByTexture(pkRoot);
    pkRoot->Update(0.0f);
}

// With a parent, the scene owns the new node. Without one nobody does yet, so the caller must put
// the result in a smart pointer.
NiNode *fn_pkNode(const char *_pcName, NiNode *_pkParent = nullptr)
{
    NiNode *pkNode = new NiNode;
    pkNode->SetName(_pcName);
    if (_pkParent)
        _pkParent->AttachChild(pkNode);
    return pkNode;
}

// The returned pointer is not an owner; the shape lives as long as something in the scene holds
// it.
NiTriShape *fn_pkShape(const char *_pcName, NiNode *_pkParent)
{
    NiTriShape *pkShape = new NiTriShape(MakeQuadData());
    pkShape->SetName(_pcName);
    _pkParent->AttachChild(pkShape);
    return pkShape;
}

// Whether an object of the name is still in the scene.
bool fn_bHas(NiAVObject *_pkRoot, const char *_pcName)
{
    return _pkRoot->FindByName(_pcName) != nullptr;
}

// Each pair is a map slot and the texture set it reads. {{0, 2}, {1, 0}} gives a base map on set 2
// and a dark map on set 0. Slots from DECAL_BASE up become decals counted from 0, and other slots
// above 1 fall through to the detail map.
NiTexturingProperty *fn_pkTexturing(NiTexture *_pkTexture, std::initializer_list<std::pair<ui32x, ui32x>> _kSlotsAndSets)
{
    NiTexturingProperty *pkProperty = new NiTexturingProperty;
    for (const auto &rk : _kSlotsAndSets)
    {
        NiTexturingProperty::Map *pkMap = new NiTexturingProperty::Map(_pkTexture, rk.second);
        if (rk.first >= NiTexturingProperty::DECAL_BASE)
            pkProperty->AssignDecalMap(rk.first - NiTexturingProperty::DECAL_BASE, pkMap);
        else if (rk.first == NiTexturingProperty::BASE_INDEX)
            pkProperty->SetBaseMap(pkMap);
        else if (rk.first == 1)
            pkProperty->SetDarkMap(pkMap);
        else
            pkProperty->SetDetailMap(pkMap);
    }
    return pkProperty;
}

class OptimizeTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_spTexture = NiSourceTexture::Create(MakePixels(4, 4));
    }
    void TearDown() override
    {
        // The texture is released before the base fixture is torn down, the reverse of the order
        // in SetUp.
        m_spTexture = nullptr;
        SceneTest::TearDown();
    }
    NiSourceTexturePtr m_spTexture;
};
} // namespace

TEST_F(OptimizeTest, KeepRulesProtectMarkedAndReferredObjects)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiNode *pkBody = fn_pkNode("Body", spRoot);
    // Held by a smart pointer, so the test can still walk up from this node after the passes even
    // if they had taken it out of the scene.
    NiNodePtr spFootsteps = fn_pkNode("Body Footsteps", pkBody);
    NiNode *pkFootsteps = spFootsteps;
    // The trailing space matters: this name matches only as a prefix, and the node is not kept.
    NiNode *pkOther = fn_pkNode("Body Footsteps ", pkBody);
    NiNode *pkTagged = fn_pkNode("tagged", spRoot);
    NiStringExtraData *pkTag = new NiStringExtraData;
    // The tag stands in the middle of a longer text, so HasKeepTag must find it as a substring.
    pkTag->SetValue("this node is marked NiOptimizeKeep by the artist");
    pkTagged->AddExtraData(pkTag);
    NiNode *pkRamp = fn_pkNode("x NDLRM 3", spRoot);
    NiNode *pkCD = fn_pkNode("NDLCD door", spRoot);
    // Without the space after the marker the name does not count: "NDLCD door" is kept and
    // "NDLCDdoor" is not.
    NiNode *pkNoCD = fn_pkNode("NDLCDdoor", spRoot);
    NiNode *pkLit = fn_pkNode("lit", spRoot);
    NiNode *pkUnlit = fn_pkNode("unlit", spRoot);
    NiPointer<NiPointLight> spLight = new NiPointLight;
    spRoot->AttachChild(spLight);
    // The light refers to nodes in both of its lists, so the affected and the unaffected node are
    // both kept.
    spLight->AddAffectedNode(pkLit);
    spLight->AddUnaffectedNode(pkUnlit);
    NiNode *pkCollides = fn_pkNode("collides", spRoot);
    pkCollides->SetCollisionObject(new TestCollisionObject(pkCollides));
    // The skin refers to its root and its bones by pointer. All three must stay, although no rule
    // about names applies to them.
    SkinnedMesh kMesh = MakeSkinnedMesh(2, 2);
    spRoot->AttachChild(kMesh.m_spRoot);

    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    struct Case
    {
        NiAVObject *m_pkObject;
        bool m_bKept;
    } akCases[] = {{pkFootsteps, true}, {pkOther, false}, {pkBody, false}, {pkTagged, false}, {pkRamp, true}, {pkCD, true},
                   {pkNoCD, false},     {pkLit, true},    {pkUnlit, true}, {pkCollides, true}, {kMesh.m_spRoot, true},
                   {kMesh.m_kBones[0], true}, {kMesh.m_kBones[1], true}, {spRoot, false}};
    for (const Case &rk : akCases)
    {
        // The value starts as false, so a lookup that finds nothing can't leave an old result in
        // it.
        bool b = false;
        EXPECT_EQ(kKeep.GetAt(rk.m_pkObject, b), rk.m_bKept) << rk.m_pkObject->GetName();
    }
    // The tagged node is not in the keep set above, yet it carries the tag. The two are separate
    // tests, and a pass that removes nodes has to ask both.
    EXPECT_TRUE(NiOptimize::HasKeepTag(pkTagged));
    EXPECT_FALSE(NiOptimize::HasKeepTag(pkBody));

    // Through every node pass the footsteps node and the tagged node survive, empty as they
    // are (the footsteps node takes the name of the single-child parent it replaces).
    fn_vStagePasses(spRoot);
    bool bInScene = false;
    // Walks up the parents and looks for the root, because a search by name would miss the node
    // once it has been renamed.
    for (NiAVObject *pk = spFootsteps; pk; pk = pk->GetParent())
        bInScene = bInScene || pk == spRoot;
    EXPECT_TRUE(bInScene);
    EXPECT_TRUE(fn_bHas(spRoot, "tagged"));
    // This node is empty and unmarked, so it goes, while the one with the space in its name stays.
    EXPECT_FALSE(fn_bHas(spRoot, "NDLCDdoor"));
    EXPECT_TRUE(fn_bHas(spRoot, "NDLCD door"));
}

TEST_F(OptimizeTest, MultiMaterialNodesDissolveUnlessAnimated)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiNode *pkPlain = fn_pkNode("__NDL_MultiMtl_Node", spRoot);
    // The flag must reach the children when the node dissolves; otherwise hidden shapes would
    // appear.
    pkPlain->SetAppCulled(true);
    fn_pkShape("a", pkPlain);
    fn_pkShape("b", pkPlain);
    NiNode *pkAnimated = fn_pkNode("__NDL_MultiMtl_Node", spRoot);
    fn_pkShape("c", pkAnimated);
    NiPointer<TestSceneController> spController = new TestSceneController;
    // A controller on the node protects it, although its name is the same as that of the node that
    // dissolves.
    spController->SetTarget(pkAnimated);
    NiOptimize::KeepSet kKeep;
    EXPECT_FALSE(NiOptimize::CollapseMultiMaterialNodes(spRoot, kKeep));
    // Two shapes from the first node plus the animated node make three. The shapes take the place
    // of their old parent, ahead of the sibling that followed it.
    ASSERT_EQ(spRoot->GetChildCount(), 3u);
    EXPECT_STREQ(spRoot->GetAt(0)->GetName(), "a");
    EXPECT_TRUE(spRoot->GetAt(0)->GetAppCulled()) << "culled with the dissolved node";
    EXPECT_STREQ(spRoot->GetAt(1)->GetName(), "b");
    EXPECT_EQ(spRoot->GetAt(2), pkAnimated);
}

TEST_F(OptimizeTest, ChildlessNodesGoUnlessKeptAndLODLevelsFollow)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiLODNode *pkEmptyLOD = new NiLODNode;
    spRoot->AttachChild(pkEmptyLOD);
    NiLODNode *pkKeptLOD = new NiLODNode;
    // The marker at the end of the name puts this node in the keep set, so it stays although it is
    // as empty as the one before it.
    pkKeptLOD->SetName("kept NDLPR");
    spRoot->AttachChild(pkKeptLOD);
    NiNode *pkChain = fn_pkNode("chain", spRoot);
    // The chain has a child at first but loses it in the same pass. Children must be handled
    // before their parent for both to go in one call.
    fn_pkNode("leafless", pkChain);
    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    EXPECT_FALSE(NiOptimize::RemoveChildlessNodes(spRoot, kKeep));
    ASSERT_EQ(spRoot->GetChildCount(), 1u);
    EXPECT_EQ(spRoot->GetAt(0), pkKeptLOD);

    // An LOD node whose second child goes keeps its level only while it is below the count.
    struct Case
    {
        // Three children become two. Index 2 then equals the count and turns into -1, no level.
        // Index 1 stays 1, but that slot now holds "far", which moved up into the place of
        // "empty".
        i32x m_iIndex;
        i32x m_iAfter;
    } akCases[] = {{0, 0}, {1, 1}, {2, -1}};
    for (const Case &rk : akCases)
    {
        NiLODNodePtr spLOD = new NiLODNode;
        fn_pkShape("near", spLOD);
        fn_pkNode("empty", spLOD);
        fn_pkShape("far", spLOD);
        spLOD->SetIndex(rk.m_iIndex);
        NiOptimize::KeepSet kNone;
        // With an empty keep set nothing but the node's own content decides what goes.
        NiOptimize::RemoveChildlessNodes(spLOD, kNone);
        ASSERT_EQ(spLOD->GetChildCount(), 2u);
        EXPECT_STREQ(spLOD->GetAt(1)->GetName(), "far");
        EXPECT_EQ(spLOD->GetIndex(), rk.m_iAfter) << rk.m_iIndex;
    }
}

TEST_F(OptimizeTest, SingleChildNodesHandTheirStateToTheChild)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiNode *pkWrapper = fn_pkNode("wrapper", spRoot);
    pkWrapper->SetTranslate(NiPoint3(1, 0, 0));
    // The child's scale of 0.5 combines with this one to a size of 1. The minus sign does not show
    // in the scale checked below.
    pkWrapper->SetScale(-2.0f);
    NiMatrix3 kQuarter;
    kQuarter.MakeZRotation(1.5707964f);
    pkWrapper->SetRotate(kQuarter);
    NiPointer<NiWireframeProperty> spWire = new NiWireframeProperty;
    pkWrapper->AttachProperty(spWire);
    NiFloatExtraData *pkExtra = new NiFloatExtraData;
    pkExtra->SetName("weight");
    pkWrapper->AddExtraData(pkExtra);
    NiTriShape *pkShape = fn_pkShape("shape", pkWrapper);
    pkShape->SetTranslate(NiPoint3(0, 3, 0));
    pkShape->SetScale(0.5f);
    spRoot->Update(0.0f);
    // Taken after Update, since world positions are computed there. It is the value that the pass
    // must preserve.
    NiPoint3 kWorldBefore = pkShape->GetWorldTranslate();

    // A wrapper of an animated child stays.
    NiNode *pkAnimatedWrapper = fn_pkNode("animated wrapper", spRoot);
    NiTriShape *pkAnimated = fn_pkShape("animated", pkAnimatedWrapper);
    NiPointer<TestSceneController> spController = new TestSceneController;
    // The controller targets the child and not the wrapper, and that is enough to keep the wrapper
    // in place.
    spController->SetTarget(pkAnimated);

    NiOptimize::KeepSet kKeep;
    NiOptimize::RemoveSingleChildNodes(spRoot, kKeep);
    ASSERT_EQ(spRoot->GetChildCount(), 2u);
    EXPECT_EQ(spRoot->GetAt(0), pkShape);
    EXPECT_EQ(spRoot->GetAt(1), pkAnimatedWrapper);
    // The child takes the wrapper's name, so a lookup by the old node name now finds the shape.
    EXPECT_STREQ(pkShape->GetName(), "wrapper");
    // The very same property object moves down, not a copy, and the extra data comes with it.
    EXPECT_EQ(pkShape->GetProperty(NiProperty::WIREFRAME), spWire.GetRaw());
    EXPECT_TRUE(pkShape->GetExtraData("weight"));
    EXPECT_EQ(pkShape->GetScale(), 1.0f);
    // The pass changes local transforms, so the world position must be recomputed before it is
    // compared.
    spRoot->Update(0.0f);
    EXPECT_TRUE(NearlyEqual(pkShape->GetWorldTranslate(), kWorldBefore));
}

TEST_F(OptimizeTest, SiblingNodesMergeOnlyWhenAlike)
{
    NiPointer<NiMaterialProperty> spMaterialA = new NiMaterialProperty, spMaterialB = new NiMaterialProperty;
    struct Case
    {
        const char *m_pcWhat;
        bool m_bCulledB;
        f32x m_fAlphaB;
        bool m_bMerged;
    } akCases[] = {
        {"equal properties and flags", false, 1.0f, true},
        {"different app-culled flags", true, 1.0f, false},
        {"different materials", false, 0.5f, false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiNodePtr spRoot = fn_pkNode("root");
        NiNode *pkA = fn_pkNode("a", spRoot);
        NiNode *pkB = fn_pkNode("b", spRoot);
        // The two materials are separate objects with equal values. Merging goes by value, so in
        // the first case they don't stand in the way.
        NiMaterialProperty *pkMaterialA = new NiMaterialProperty;
        NiMaterialProperty *pkMaterialB = new NiMaterialProperty;
        pkMaterialB->SetAlpha(rk.m_fAlphaB);
        pkA->AttachProperty(pkMaterialA);
        pkB->AttachProperty(pkMaterialB);
        pkA->AttachProperty(fn_pkTexturing(m_spTexture, {{0, 0}}));
        pkB->AttachProperty(fn_pkTexturing(m_spTexture, {{0, 0}}));
        pkB->SetAppCulled(rk.m_bCulledB);
        // Different translations do not prevent a merge, because each node's transform can be
        // moved down into its own shapes first.
        pkA->SetTranslate(NiPoint3(1, 0, 0));
        pkB->SetTranslate(NiPoint3(0, 5, 0));
        NiTriShape *pkShapeA = fn_pkShape("sa", pkA);
        NiTriShape *pkShapeB = fn_pkShape("sb", pkB);
        NiOptimize::KeepSet kKeep;
        NiOptimize::MergeSiblingNodes(spRoot, kKeep);
        EXPECT_EQ(spRoot->GetChildCount(), rk.m_bMerged ? 1u : 2u);
        // A merged node leaves no empty slot behind in the root.
        EXPECT_EQ(spRoot->GetSlotCount(), spRoot->GetChildCount());
        if (rk.m_bMerged)
        {
            EXPECT_EQ(pkShapeB->GetParent(), pkA);
            EXPECT_EQ(pkShapeA->GetTranslate(), NiPoint3(1, 0, 0));
            EXPECT_EQ(pkShapeB->GetTranslate(), NiPoint3(0, 5, 0));
            // The surviving node ends with no offset of its own. If it kept (1,0,0), both shapes
            // would be shifted by it a second time.
            EXPECT_EQ(pkA->GetTranslate(), NiPoint3::ZERO);
        }
    }
}

TEST_F(OptimizeTest, UnusedTextureSetsGoAndUsedOnesAreRenumbered)
{
    NiNodePtr spRoot = fn_pkNode("root");
    // No texturing property anywhere above: every coordinate goes.
    NiTriShape *pkBare = fn_pkShape("bare", spRoot);
    // Maps on sets 2 and 0 of three: set 1 goes, 2 becomes 1.
    NiNode *pkTextured = fn_pkNode("textured", spRoot);
    NiTexturingProperty *pkProperty = fn_pkTexturing(m_spTexture, {{0, 2}, {1, 0}});
    pkTextured->AttachProperty(pkProperty);
    NiTriShape *pkThree = fn_pkShape("three", pkTextured);
    NiGeometryData *pkData = pkThree->GetModelData();
    pkData->CreateTextures(false, 3);
    // Each coordinate holds its set number and vertex number, so after the pass a value tells
    // which set it came from.
    for (ui16x usSet = 0; usSet < 3; usSet++)
    {
        for (ui16x us = 0; us < 4; us++)
            pkData->GetTextureSet(usSet)[us] = NiPoint2(f32x(usSet), f32x(us));
    }
    // A map naming the set count (one past the last set) is dropped.
    NiTriShape *pkBeyond = new NiTriShape(MakeQuadData());
    pkBeyond->SetName("beyond");
    // The quad has one texture set, so set 1 is the first index past the end. The base map on set
    // 0 keeps that set in use.
    pkBeyond->AttachProperty(fn_pkTexturing(m_spTexture, {{0, 0}, {NiTexturingProperty::DECAL_BASE, 1}}));
    spRoot->AttachChild(pkBeyond);

    NiOptimize::RemoveExtraUVSets(spRoot);
    EXPECT_EQ(pkBare->GetModelData()->GetTextureSets(), 0);
    EXPECT_EQ(pkBare->GetModelData()->GetTextures(), nullptr);
    ASSERT_EQ(pkData->GetTextureSets(), 2);
    EXPECT_EQ(pkData->GetTextureSet(0)[3], NiPoint2(0, 3));
    // The value (2,3) shows that old set 2 now lies in place 1; the data moved together with the
    // index in the map.
    EXPECT_EQ(pkData->GetTextureSet(1)[3], NiPoint2(2, 3));
    // The base map follows its set from 2 to 1, while the dark map stays on 0. Without the
    // renumbering the base map would name a set that no longer exists.
    EXPECT_EQ(pkProperty->GetBaseMap()->GetTextureIndex(), 1u);
    EXPECT_EQ(pkProperty->GetDarkMap()->GetTextureIndex(), 0u);
    NiTexturingProperty *pkBeyondProperty = static_cast<NiTexturingProperty *>(pkBeyond->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(pkBeyondProperty->GetDecalMap(0), nullptr);
    EXPECT_TRUE(pkBeyondProperty->GetBaseMap());
    EXPECT_EQ(pkBeyond->GetModelData()->GetTextureSets(), 1);
}

TEST_F(OptimizeTest, ADecalOnAMissingSetKeepsTheBaseMapThroughTheStagePasses)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiNode *pkGroup = fn_pkNode("group", spRoot);
    NiTriShape *pkShape = fn_pkShape("shape", pkGroup);
    // A second child keeps the group from being dissolved as a single-child node, so the shape
    // stays where it is.
    fn_pkShape("sibling", pkGroup);
    // The decal names a set that the quad doesn't have. The texture set pass drops that map first,
    // so the later check for bad properties finds a usable one and leaves the base map alone.
    pkShape->AttachProperty(fn_pkTexturing(m_spTexture, {{0, 0}, {NiTexturingProperty::DECAL_BASE, 1}}));
    // A property whose map has no texture is dropped.
    NiTriShape *pkBroken = fn_pkShape("broken", spRoot);
    pkBroken->AttachProperty(fn_pkTexturing(nullptr, {{0, 0}}));
    // The whole sequence is run, because the result depends on the order of the passes and not on
    // one of them alone.
    fn_vStagePasses(spRoot);
    NiTexturingProperty *pkProperty = static_cast<NiTexturingProperty *>(pkShape->GetProperty(NiProperty::TEXTURING));
    ASSERT_TRUE(pkProperty);
    ASSERT_TRUE(pkProperty->GetBaseMap());
    EXPECT_EQ(pkProperty->GetBaseTexture(), m_spTexture.GetRaw());
    // Here the property had no usable map at all, so the shape loses all of it.
    EXPECT_EQ(pkBroken->GetProperty(NiProperty::TEXTURING), nullptr);
}

TEST_F(OptimizeTest, EqualPropertiesAreSharedAndChildrenSortByTexture)
{
    NiNodePtr spRoot = fn_pkNode("root");
    NiSourceTexturePtr spOther = NiSourceTexture::Create(MakePixels(2, 2, 9));
    std::vector<NiTriShape *> kShapes;
    // Textures A, B, A, none, B in child order.
    NiSourceTexture *apTextures[] = {m_spTexture, spOther, m_spTexture, nullptr, spOther};
    for (ui32x ui = 0; ui < 5; ui++)
    {
        char acName[8];
        std::snprintf(acName, sizeof(acName), "s%u", ui);
        NiTriShape *pkShape = fn_pkShape(acName, spRoot);
        if (apTextures[ui])
            pkShape->AttachProperty(fn_pkTexturing(apTextures[ui], {{0, 0}}));
        // Each shape gets its own material with default values, so that there are equal duplicates
        // to merge.
        pkShape->AttachProperty(new NiMaterialProperty);
        kShapes.push_back(pkShape);
    }
    NiOptimize::MergeDuplicateProperties(spRoot);
    // Children 0 and 2 use one texture, 1 and 4 the other. Each pair had two property objects and
    // now shares one.
    EXPECT_EQ(kShapes[0]->GetProperty(NiProperty::TEXTURING), kShapes[2]->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(kShapes[1]->GetProperty(NiProperty::TEXTURING), kShapes[4]->GetProperty(NiProperty::TEXTURING));
    EXPECT_NE(kShapes[0]->GetProperty(NiProperty::TEXTURING), kShapes[1]->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(kShapes[0]->GetProperty(NiProperty::MATERIAL), kShapes[3]->GetProperty(NiProperty::MATERIAL));

    spRoot->RefreshProperties();
    // The result is a pair: the texturing property of the first child and that of the last child
    // after sorting.
    auto kRange = NiOptimize::SortChildrenByTexture(spRoot);
    ASSERT_EQ(spRoot->GetChildCount(), 5u);
    // Siblings sharing a texturing property lie next to each other.
    std::vector<NiProperty *> kOrder;
    for (ui32x ui = 0; ui < 5; ui++)
        kOrder.push_back(spRoot->GetAt(ui)->GetProperty(NiProperty::TEXTURING));
    for (ui32x ui = 0; ui < 5; ui++)
    {
        // Two equal entries at least two apart must have an equal one right after the first. An
        // order A, B, A fails at ui = 0 and uj = 2, because entry 1 is B. Which group comes first
        // is left open.
        for (ui32x uj = ui + 2; uj < 5; uj++)
        {
            if (kOrder[ui] == kOrder[uj])
            {
                EXPECT_EQ(kOrder[ui + 1], kOrder[ui]) << ui << " " << uj;
            }
        }
    }
    EXPECT_EQ(kRange.first, static_cast<NiTexturingProperty *>(kOrder.front()));
    EXPECT_EQ(kRange.second, static_cast<NiTexturingProperty *>(kOrder.back()));
}

TEST_F(OptimizeTest, AGeneratedSceneShrinksAndKeepsItsLook)
{
    // Layers of wrapper nodes around quads: the passes leave the quads with the same world positions.
    NiNodePtr spRoot = fn_pkNode("root");
    std::vector<NiTriShape *> kShapes;
    for (ui32x ui = 0; ui < 6; ui++)
    {
        NiNode *pkOuter = fn_pkNode(("outer" + std::to_string(ui)).c_str(), spRoot);
        // Every quad gets its own offset and scale; number 2 sits at x = 2 with scale 3. A
        // transform lost or applied twice therefore shows in the comparison below.
        pkOuter->SetTranslate(NiPoint3(f32x(ui), 0, 0));
        NiNode *pkInner = fn_pkNode(("inner" + std::to_string(ui)).c_str(), pkOuter);
        pkInner->SetScale(1.0f + f32x(ui));
        kShapes.push_back(fn_pkShape(("quad" + std::to_string(ui)).c_str(), pkInner));
        // The empty sibling gives the outer node two children, so it can't dissolve until the
        // childless pass has taken this one away.
        fn_pkNode(("empty" + std::to_string(ui)).c_str(), pkOuter);
    }
    spRoot->Update(0.0f);
    std::vector<NiPoint3> kBefore;
    for (NiTriShape *pk : kShapes)
        kBefore.push_back(pk->GetWorldBound().GetCenter());
    fn_vStagePasses(spRoot);
    // Both wrapper levels went: the quads hang from the root, carrying the transforms.
    ASSERT_EQ(spRoot->GetChildCount(), 6u);
    for (ui32x ui = 0; ui < 6; ui++)
        EXPECT_TRUE(NiIsKindOf<NiTriShape>(spRoot->GetAt(ui))) << ui;
    // The shapes are reached through the saved pointers and not by child index, since sorting by
    // texture may reorder the root's children.
    for (ui32x ui = 0; ui < kShapes.size(); ui++)
        EXPECT_TRUE(NearlyEqual(kShapes[ui]->GetWorldBound().GetCenter(), kBefore[ui])) << ui;
    EXPECT_FALSE(fn_bHas(spRoot, "empty0"));
}
