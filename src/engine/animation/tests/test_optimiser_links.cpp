// What the scene optimiser must know of animation: look-at targets are kept, and UV
// controllers follow their coordinate set when the sets are renumbered.
#include "AnimTest.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiUVController.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiSourceTexture.h"

namespace
{
// Being in the set is what counts: the result of GetAt tells whether the key was found, and the
// value stored with it is ignored.
bool fn_bKept(NiOptimize::KeepSet &_rkKeep, const NiAVObject *_pkObject)
{
    bool b = false;
    return _rkKeep.GetAt(_pkObject, b);
}

NiTriShape *fn_pkQuad(ui16x _usSets)
{
    NiPoint3 *pkVertex = new NiPoint3[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ui16x *pusTriangles = new ui16x[6]{0, 1, 2, 0, 2, 3};
    NiTriShapeData *pkData = new NiTriShapeData(4, pkVertex, nullptr, nullptr, nullptr, 0, 0, 2, pusTriangles);
    // The sets must exist before the loop below can fill them. Each gets its own number as u, so
    // no two sets have equal contents.
    pkData->CreateTextures(false, _usSets);
    for (ui16x usSet = 0; usSet < _usSets; usSet++)
        for (ui16x us = 0; us < 4; us++)
            pkData->GetTextureSet(usSet)[us] = NiPoint2(f32x(usSet), f32x(us));
    return new NiTriShape(pkData);
}
} // namespace

class OptimiserLinks : public AnimTest
{
};

// One look-at is held by a controller of its own, the other by an interpolator inside a transform
// controller. Both targets are childless nodes, which the pass below would otherwise remove.
TEST_F(OptimiserLinks, LookAtTargetsAreKeptByBothControllerForms)
{
    NiNodePtr spRoot = new NiNode;
    NiNode *pkAimer = new NiNode;
    NiNode *pkTarget = new NiNode;
    NiNode *pkInterpAimer = new NiNode;
    NiNode *pkInterpTarget = new NiNode;
    NiNode *pkBystander = new NiNode;
    for (NiNode *pk : {pkAimer, pkTarget, pkInterpAimer, pkInterpTarget, pkBystander})
        spRoot->AttachChild(pk);

    NiPointer<NiLookAtController> spLookAt = new NiLookAtController;
    spLookAt->SetLookAt(pkTarget);
    // This puts the controller on the aimer, so a walk down from the root can come across it and,
    // through it, the node it looks at.
    spLookAt->SetTarget(pkAimer);
    NiPointer<NiTransformController> spTransform = new NiTransformController;
    spTransform->SetInterpolator(new NiLookAtInterpolator(pkInterpTarget, NiLookAtFlags::X, false));
    spTransform->SetTarget(pkInterpAimer);

    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    EXPECT_TRUE(fn_bKept(kKeep, pkTarget));
    EXPECT_TRUE(fn_bKept(kKeep, pkInterpTarget));
    EXPECT_FALSE(fn_bKept(kKeep, pkBystander));
    // Having a controller does not put a node in the set; being looked at does.
    EXPECT_FALSE(fn_bKept(kKeep, pkAimer));

    // The childless-node pass keeps the targets and drops the bystander.
    NiOptimize::RemoveChildlessNodes(spRoot, kKeep);
    EXPECT_EQ(pkTarget->GetParent(), spRoot);
    EXPECT_EQ(pkInterpTarget->GetParent(), spRoot);
    // The bystander is compared by address and not read, as nothing in the test holds it once it
    // is detached. Slots are walked instead of children, since a removed child may leave an empty
    // slot.
    for (ui32x ui = 0; ui < spRoot->GetSlotCount(); ui++)
        EXPECT_NE(spRoot->GetAt(ui), static_cast<NiAVObject *>(pkBystander));
}

// All three nodes have one child, which makes them candidates for being dissolved. The target must
// come through both passes, while the plain node shows that the first pass really does its work.
TEST_F(OptimiserLinks, ALookAtTargetWithASingleChildSurvivesTheNodePasses)
{
    NiNodePtr spRoot = new NiNode;
    NiNode *pkAimer = new NiNode;
    NiNode *pkTarget = new NiNode;
    NiNode *pkPlain = new NiNode;
    spRoot->AttachChild(pkAimer);
    spRoot->AttachChild(pkTarget);
    spRoot->AttachChild(pkPlain);
    pkAimer->AttachChild(fn_pkQuad(1));
    pkTarget->AttachChild(fn_pkQuad(1));
    pkPlain->AttachChild(fn_pkQuad(1));
    NiPointer<NiTransformController> spTransform = new NiTransformController;
    spTransform->SetInterpolator(new NiLookAtInterpolator(pkTarget, NiLookAtFlags::Y, true));
    spTransform->SetTarget(pkAimer);

    // The stage builder's order: each pass with a fresh keep set.
    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    NiOptimize::RemoveSingleChildNodes(spRoot, kKeep);
    NiOptimize::KeepSet kKeepAgain;
    // Collected anew because the set is keyed by object address and the pass before may have
    // removed nodes from the scene.
    NiOptimize::CollectObjectsToKeep(spRoot, kKeepAgain);
    NiOptimize::MergeSiblingNodes(spRoot, kKeepAgain);
    EXPECT_EQ(pkTarget->GetParent(), spRoot);
    // The target must keep its shape too, and the interpolator must still point at this same node,
    // not at a replacement.
    EXPECT_EQ(pkTarget->GetChildCount(), 1u);
    EXPECT_EQ(static_cast<NiLookAtInterpolator *>(spTransform->GetInterpolator(0))->GetLookAt(), pkTarget);
    // The plain single-child node is dissolved into its shape.
    for (ui32x ui = 0; ui < spRoot->GetSlotCount(); ui++)
        EXPECT_NE(spRoot->GetAt(ui), static_cast<NiAVObject *>(pkPlain));
}

// Sets still in use are packed in their old order, and both the maps and the UV controller have to
// follow. Each row builds a new scene, since the pass changes the shape.
TEST_F(OptimiserLinks, UVControllersFollowTheirRenumberedSet)
{
    struct Row
    {
        ui16x m_usControllerSet;
        ui16x m_usExpected;
    };
    // Maps on sets 2 and 0 of four: 0 stays 0, 2 becomes 1; unused sets and a set at or
    // beyond the old count keep their number.
    const Row akRows[] = {{0, 0}, {2, 1}, {1, 1}, {3, 3}, {4, 4}};
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(new NiPixelData(2, 2, NiPixelLayout::RGBA32));
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_usControllerSet);
        NiNodePtr spRoot = new NiNode;
        // Four sets with maps on 2 and 0 leave 1 and 3 unused, so two sets remain afterwards.
        NiTriShape *pkShape = fn_pkQuad(4);
        spRoot->AttachChild(pkShape);
        NiTexturingProperty *pkProperty = new NiTexturingProperty;
        pkProperty->SetBaseMap(new NiTexturingProperty::Map(spTexture, 2));
        pkProperty->SetDarkMap(new NiTexturingProperty::Map(spTexture, 0));
        pkShape->AttachProperty(pkProperty);
        NiPointer<NiUVController> spUV = new NiUVController;
        // A controller on unused set 1 keeps the number 1, even though that number now belongs to
        // the old set 2. Number 4 lies just past the last set and checks that it is left alone.
        spUV->SetTextureSet(rkRow.m_usControllerSet);
        spUV->SetTarget(pkShape);
        // The pass is given just the root, so the controller has to be on the shape's list to be
        // found.
        ASSERT_EQ(pkShape->GetControllerHead(), spUV);

        NiOptimize::RemoveExtraUVSets(spRoot);
        ASSERT_EQ(pkShape->GetModelData()->GetTextureSets(), 2);
        // The base map was on set 2, which became 1; the controller in the second row has to make
        // the same move.
        EXPECT_EQ(pkProperty->GetBaseMap()->GetTextureIndex(), 1u);
        EXPECT_EQ(spUV->GetTextureSet(), rkRow.m_usExpected);
    }
}
