// Geometry morphing: the weighted blend of the targets before drawing (relative data, the
// weight threshold, when a blend is pending), target names, bounds and normals, streams of
// every form, and clones.
#include "AnimTest.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiControllerSequence.h"
#include "engine/animation/NiMorph.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiNode.h"

namespace
{
// Written wherever a stream link points at no object; an interpolator slot loaded from it comes
// back null.
const ui32x NONE = 0xFFFFFFFF;

// A triangle of the given vertex count (the first three form the face).
NiTriShape *fn_pkShape(ui16x _usVerts, bool _bNormals)
{
    // The empty parentheses ask for zeroed points. The normals test relies on this, expecting (0,
    // 0, 0) where nothing recomputes the normals.
    NiPoint3 *pkVerts = new NiPoint3[_usVerts]();
    NiPoint3 *pkNormals = _bNormals ? new NiPoint3[_usVerts]() : nullptr;
    ui16x *pusTriangles = new ui16x[3]{0, 1, 2};
    NiTriShapeData *pkData = new NiTriShapeData(_usVerts, pkVerts, pkNormals, nullptr, nullptr, 0, 0, 1, pusTriangles);
    NiTriShape *pkShape = new NiTriShape(pkData);
    // The sequence test passes this same name to AddFromController, so the two strings must stay
    // equal.
    pkShape->SetName("face");
    return pkShape;
}

// Targets of three vertices each, given as x offsets per target (y = vertex index).
NiMorphData *fn_pkData(const std::vector<std::vector<f32x>> &_kTargets, bool _bRelative, ui32x _uiVerts = 3)
{
    NiMorphData *pkData = new NiMorphData;
    // The targets and their vertex arrays must be sized first, as the loop below names and fills
    // them in place.
    pkData->SetTargets(ui32x(_kTargets.size()), _uiVerts);
    pkData->SetRelativeTargets(_bRelative);
    for (ui32x ui = 0; ui < _kTargets.size(); ui++)
    {
        char acName[16];
        std::snprintf(acName, sizeof(acName), "Target%u", ui);
        pkData->GetTarget(ui)->SetName(acName);
        NiPoint3 *pkVerts = pkData->GetTarget(ui)->GetTargetVerts();
        // A list shorter than the vertex count repeats: {2} with four vertices gives x = 2
        // throughout and y = 0, 1, 2, 3. An inner list must not be empty, since its size is the
        // divisor; with zero vertices the loop does not run.
        for (ui32x uiVert = 0; uiVert < _uiVerts; uiVert++)
            pkVerts[uiVert] = NiPoint3(_kTargets[ui][uiVert % _kTargets[ui].size()], f32x(uiVert), 0.0f);
    }
    return pkData;
}

// An interpolator without keys, so the weight is the same at whatever time the controller samples
// it.
NiFloatInterpolator *fn_pkWeight(f32x _fWeight)
{
    return new NiFloatInterpolator(_fWeight);
}
} // namespace

class Morph : public AnimTest
{
};

// Each row gets a fresh shape and controller, so no blend starts from the result of another.
// Update takes the weights and marks a blend as pending; BeforeDisplay does the blend, writes the
// vertices into the geometry data and clears the mark.
TEST_F(Morph, BlendsTheWeightedTargets)
{
    struct Row
    {
        bool m_bRelative;
        f32x m_fWeight0;
        f32x m_fWeight1;
        f32x m_afExpectedX[3];
        // The y of vertex 1, which is 1 in both targets, so it equals the sum of the weights that
        // counted: 1 + 0.5 = 1.5, or 1 - 0.002 = 0.998.
        f32x m_fExpectedY1;
    };
    // Target 0 x = 1, 2, 3; target 1 x = 10, 20, 30; y = vertex index in both.
    const Row akRows[] = {
        // Relative: B + 0.5 O, target 0 weighs 1 whatever its interpolator says.
        {true, 0.0f, 0.5f, {6.0f, 12.0f, 18.0f}, 1.5f},
        // Absolute targets: both weigh in.
        {false, 1.0f, 0.5f, {6.0f, 12.0f, 18.0f}, 1.5f},
        // 0.0005 contributes nothing; -0.002 subtracts.
        {false, 1.0f, 0.0005f, {1.0f, 2.0f, 3.0f}, 1.0f},
        {false, 1.0f, -0.002f, {0.98f, 1.96f, 2.94f}, 0.998f},
        {false, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Row &rkRow : akRows)
    {
        NiPointer<NiTriShape> spShape = fn_pkShape(3, false);
        NiGeomMorpherController *pkCtlr = new NiGeomMorpherController(fn_pkData({{1, 2, 3}, {10, 20, 30}}, rkRow.m_bRelative));
        // Setting the target also puts the controller on the shape's controller list, which is
        // where the stream test later looks it up.
        pkCtlr->SetTarget(spShape);
        pkCtlr->SetInterpolator(fn_pkWeight(rkRow.m_fWeight0), 0);
        pkCtlr->SetInterpolator(fn_pkWeight(rkRow.m_fWeight1), 1);
        pkCtlr->Update(0.0f);
        EXPECT_TRUE(pkCtlr->GetUpdatePending());
        // Cleared between the two steps, so the vertex bits checked below must have been set by
        // BeforeDisplay and not by building the shape.
        spShape->GetModelData()->SetDirtyFlags(0);
        pkCtlr->BeforeDisplay();
        EXPECT_FALSE(pkCtlr->GetUpdatePending());
        const NiPoint3 *pkVerts = spShape->GetModelData()->GetVertices();
        for (ui32x ui = 0; ui < 3; ui++)
            EXPECT_NEAR(pkVerts[ui].x, rkRow.m_afExpectedX[ui], 1e-5f) << rkRow.m_fWeight1 << " vertex " << ui;
        EXPECT_NEAR(pkVerts[1].y, rkRow.m_fExpectedY1, 1e-5f);
        // The whole mask is compared, so a blend that sets just some of the vertex bits fails.
        EXPECT_EQ(spShape->GetModelData()->GetDirtyFlags() & NiGeometryData::VERTEX_MASK, NiGeometryData::VERTEX_MASK);
    }
}

// Writes a marker into a vertex between updates: if the marker survives BeforeDisplay, no blend
// ran; if the x returns to 1, one did. The target has x = 1 with weight 1, so a blend at any time
// gives the same value.
TEST_F(Morph, BlendsOnlyWhenTheTimeMovesOrAlways)
{
    NiPointer<NiTriShape> spShape = fn_pkShape(3, false);
    NiGeomMorpherController *pkCtlr = new NiGeomMorpherController(fn_pkData({{1}}, false));
    pkCtlr->SetTarget(spShape);
    // The key range spans the time 1 used below, so that time is not clamped to an end of the
    // range.
    pkCtlr->SetBeginKeyTime(0.0f);
    pkCtlr->SetEndKeyTime(10.0f);
    pkCtlr->SetInterpolator(fn_pkWeight(1.0f), 0);
    pkCtlr->Update(1.0f);
    pkCtlr->BeforeDisplay();
    EXPECT_EQ(spShape->GetModelData()->GetVertices()[0].x, 1.0f);
    // Same time, always-update clear: nothing pending, the vertices stay as someone left them.
    spShape->GetModelData()->GetVertices()[0].x = 7.0f;
    pkCtlr->Update(1.0f);
    EXPECT_FALSE(pkCtlr->GetUpdatePending());
    pkCtlr->BeforeDisplay();
    EXPECT_EQ(spShape->GetModelData()->GetVertices()[0].x, 7.0f);
    // The time still does not move here, so the pending blend comes from this flag alone, and it
    // overwrites the 7 left in the vertex.
    pkCtlr->SetAlwaysUpdate(true);
    pkCtlr->Update(1.0f);
    EXPECT_TRUE(pkCtlr->GetUpdatePending());
    pkCtlr->BeforeDisplay();
    EXPECT_EQ(spShape->GetModelData()->GetVertices()[0].x, 1.0f);
    // Driven by a manager: pending on every update, whatever the time.
    pkCtlr->SetAlwaysUpdate(false);
    pkCtlr->SetManagerControlled(true);
    // Repeated at one unchanged time: BeforeDisplay clears the pending mark on each pass, and the
    // next Update has to raise it again.
    for (int i = 0; i < 3; i++)
    {
        pkCtlr->Update(1.0f);
        EXPECT_TRUE(pkCtlr->GetUpdatePending());
        pkCtlr->BeforeDisplay();
    }
    // No data: no update at all.
    NiPointer<NiGeomMorpherController> spEmpty = new NiGeomMorpherController;
    // Manager control made the controller above pending at an unchanged time. It is set here too,
    // so that the absence of data has to win over it.
    spEmpty->SetManagerControlled(true);
    spEmpty->Update(0.0f);
    EXPECT_FALSE(spEmpty->GetUpdatePending());
}

// Covers both directions of mismatch. With 5 geometry and 3 data vertices, vertices 0 to 2 become
// 2 and the last two stay -1; with 2 and 4, the surplus data is ignored; with 3 and 0, nothing is
// written.
TEST_F(Morph, VertexCountsThatDifferBlendOnlyTheSharedVertices)
{
    struct Row
    {
        ui16x m_usGeometryVerts;
        ui32x m_uiDataVerts;
    };
    for (const Row &rkRow : {Row{5, 3}, Row{2, 4}, Row{3, 0}})
    {
        NiPointer<NiTriShape> spShape = fn_pkShape(rkRow.m_usGeometryVerts, false);
        // The pointer is taken before the blend and read after it, so the check depends on the
        // blend writing into this array rather than replacing it.
        NiPoint3 *pkVerts = spShape->GetModelData()->GetVertices();
        // -1 is a value the blend cannot give here, as the target's x is 2 and its weight 1, so an
        // untouched vertex can be told from a blended one.
        for (ui16x us = 0; us < rkRow.m_usGeometryVerts; us++)
            pkVerts[us] = NiPoint3(-1.0f, -1.0f, -1.0f);
        NiGeomMorpherController *pkCtlr =
            new NiGeomMorpherController(fn_pkData({{2}}, false, rkRow.m_uiDataVerts));
        pkCtlr->SetTarget(spShape);
        pkCtlr->SetInterpolator(fn_pkWeight(1.0f), 0);
        pkCtlr->Update(0.0f);
        pkCtlr->BeforeDisplay();
        // The type is named because the two counts have different widths and std::min could not
        // deduce one type from them.
        ui32x uiShared = std::min<ui32x>(rkRow.m_usGeometryVerts, rkRow.m_uiDataVerts);
        for (ui16x us = 0; us < rkRow.m_usGeometryVerts; us++)
        {
            f32x fExpected = us < uiShared ? 2.0f : -1.0f;
            EXPECT_EQ(pkVerts[us].x, fExpected) << rkRow.m_usGeometryVerts << "/" << rkRow.m_uiDataVerts << " " << us;
        }
    }
}

// Runs the same morph with the flag clear and set. The geometry has normals in both cases, so the
// difference in the result comes from the flag.
TEST_F(Morph, RecomputesNormalsWithFlagBitZero)
{
    for (ui16x usFlags : {ui16x(0), NiGeomMorpherController::UPDATE_NORMALS})
    {
        NiPointer<NiTriShape> spShape = fn_pkShape(3, true);
        NiMorphData *pkData = new NiMorphData;
        pkData->SetTargets(1, 3);
        NiPoint3 *pkTarget = pkData->GetTarget(0)->GetTargetVerts();
        // Edges (1, 0, 0) and (0, 1, 0) from the first corner have the cross product (0, 0, 1),
        // hence the expected normal z of 1. The shape's own vertices start at zero and have no
        // usable face normal until the blend has run.
        pkTarget[0] = NiPoint3(0, 0, 0);
        pkTarget[1] = NiPoint3(1, 0, 0);
        pkTarget[2] = NiPoint3(0, 1, 0);
        NiGeomMorpherController *pkCtlr = new NiGeomMorpherController(pkData);
        pkCtlr->SetMorphFlags(usFlags);
        pkCtlr->SetTarget(spShape);
        pkCtlr->SetInterpolator(fn_pkWeight(1.0f), 0);
        pkCtlr->Update(0.0f);
        pkCtlr->BeforeDisplay();
        const NiPoint3 &rkNormal = spShape->GetModelData()->GetNormals()[0];
        if (usFlags)
        {
            EXPECT_NEAR(rkNormal.z, 1.0f, 1e-5f);
        }
        else
        {
            // With the flag clear, the normals keep the zeros they were created with, although the
            // vertices have moved.
            EXPECT_EQ(rkNormal, NiPoint3(0, 0, 0));
        }
    }
}

// Follows one controller through its life: slots made from the data, lookup by name, pose and
// blend interpolators, the target and its bound, key times, then new and null data. The order
// matters, since later checks use the slots and the target set earlier.
TEST_F(Morph, TargetsInterpolatorsAndBounds)
{
    NiPointer<NiTriShape> spShape = fn_pkShape(3, false);
    NiPointer<NiGeomMorpherController> spCtlr = new NiGeomMorpherController(fn_pkData({{0}, {4}}, false));
    // The slots come from the data passed to the constructor, one per target, before any
    // interpolator is set.
    EXPECT_EQ(spCtlr->GetInterpolatorCount(), 2);
    struct Row
    {
        const char *m_pcID;
        ui16x m_usIndex;
    };
    // The ID is the target's name, compared without regard to case. An unknown name and a null
    // pointer both give 0xFFFF, so callers must test for that value before using the index.
    const Row akRows[] = {{"Target1", 1}, {"target1", 1}, {"TARGET0", 0}, {"Target2", 0xFFFF}, {nullptr, 0xFFFF}};
    for (const Row &rkRow : akRows)
        EXPECT_EQ(spCtlr->GetInterpolatorIndex(rkRow.m_pcID), rkRow.m_usIndex) << (rkRow.m_pcID ? rkRow.m_pcID : "null");
    EXPECT_STREQ(spCtlr->GetInterpolatorID(1), "Target1");
    EXPECT_EQ(spCtlr->GetInterpolatorID(2), nullptr);
    // A pose interpolator holds the target's weight.
    spCtlr->GetMorphData()->GetTarget(1)->SetWeight(0.25f);
    NiPointer<NiInterpolator> spPose = spCtlr->CreatePoseInterpolator(1);
    f32x fValue = 0.0f;
    ASSERT_TRUE(spPose->Update(0.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 0.25f);
    // An index past the last target still gives an interpolator, holding 0, and not null.
    NiPointer<NiInterpolator> spBeyond = spCtlr->CreatePoseInterpolator(5);
    ASSERT_TRUE(spBeyond->Update(0.0f, nullptr, fValue));
    EXPECT_EQ(fValue, 0.0f);
    NiPointer<NiBlendInterpolator> spBlend = spCtlr->CreateBlendInterpolator(0, true, false, 0.0f, 2);
    EXPECT_TRUE(NiIsKindOf<NiBlendFloatInterpolator>(spBlend));
    EXPECT_TRUE(spCtlr->InterpolatorIsCorrectType(spPose, 0));
    // The slot takes a float weight, so an interpolator of points has to be refused.
    NiPointer<NiInterpolator> spPoint = new NiPoint3Interpolator(NiPoint3(0, 0, 0));
    EXPECT_FALSE(spCtlr->InterpolatorIsCorrectType(spPoint, 0));

    // Only a geometry is a target; setting one fits its bound around every target.
    NiPointer<NiNode> spNode = new NiNode;
    // The node is refused without an error: the target stays null and the bound is not marked as
    // updated. Callers have to read the target back to learn of it.
    spCtlr->SetTarget(spNode);
    EXPECT_EQ(spCtlr->GetTarget(), nullptr);
    EXPECT_FALSE(spCtlr->GetBoundUpdated());
    spCtlr->SetTarget(spShape);
    EXPECT_EQ(spCtlr->GetTarget(), spShape);
    EXPECT_TRUE(spCtlr->GetBoundUpdated());
    const NiBound &rkBound = spShape->GetModelData()->GetBound();
    // Points (0,0..2) and (4,0..2): every one inside.
    for (f32x fX : {0.0f, 4.0f})
    {
        // Testing the four corners is enough: the points at y = 1 lie between two of them, and a
        // sphere holding two points holds the line between them. The small slack allows for
        // rounding in the radius.
        for (f32x fY : {0.0f, 2.0f})
            EXPECT_LE((NiPoint3(fX, fY, 0) - rkBound.GetCenter()).Length(), rkBound.GetRadius() + 1e-4f);
    }

    // Key times: the union of the interpolators' ranges.
    NiFloatData *pkKeys = new NiFloatData;
    pkKeys->ReplaceAnim(FloatKeys(NK::LINKEY, {{0.5f, 0.0f}, {3.0f, 1.0f}}), 2, NK::LINKEY);
    spCtlr->SetInterpolator(new NiFloatInterpolator(pkKeys), 0);
    // An empty slot adds nothing to the range, so the extrema are those of slot 0 alone: 0.5 to 3.
    spCtlr->SetInterpolator(nullptr, 1);
    spCtlr->ResetTimeExtrema();
    EXPECT_EQ(spCtlr->GetBeginKeyTime(), 0.5f);
    EXPECT_EQ(spCtlr->GetEndKeyTime(), 3.0f);
    // New data: one empty entry per target; none without targets.
    spCtlr->SetMorphData(fn_pkData({{1}, {2}, {3}}, false), false);
    EXPECT_EQ(spCtlr->GetInterpolatorCount(), 3);
    // Slot 0 held the keyed interpolator until now. Replacing the data drops the old
    // interpolators, so they must be set again afterwards.
    EXPECT_EQ(spCtlr->GetInterpolator(0), nullptr);
    spCtlr->SetMorphData(nullptr, false);
    // Null data leaves no slots at all, and asking for slot 0 then gives null instead of reading
    // past the end.
    EXPECT_EQ(spCtlr->GetInterpolatorCount(), 0);
    EXPECT_EQ(spCtlr->GetInterpolator(0), nullptr);
}

namespace
{
// A relative morph for the stream and clone test. Target 1 has keys running from 0 to 1 over two
// seconds, so its weight is t / 2. Slot 0 stays empty, because the first target of relative data
// weighs 1 regardless.
NiTriShape *fn_pkMorphedShape()
{
    NiTriShape *pkShape = fn_pkShape(3, true);
    NiMorphData *pkData = fn_pkData({{1, 2, 3}, {0.5f, -1.0f, 2.0f}}, true);
    // A weight kept in the target itself, apart from the keys, so the test can see that the stream
    // carries it.
    pkData->GetTarget(1)->SetWeight(0.75f);
    NiGeomMorpherController *pkCtlr = new NiGeomMorpherController(pkData);
    pkCtlr->SetMorphFlags(NiGeomMorpherController::UPDATE_NORMALS);
    pkCtlr->SetAlwaysUpdate(true);
    pkCtlr->SetTarget(pkShape);
    NiFloatData *pkKeys = new NiFloatData;
    pkKeys->ReplaceAnim(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {2.0f, 1.0f}}), 2, NK::LINKEY);
    pkCtlr->SetInterpolator(new NiFloatInterpolator(pkKeys), 1);
    pkCtlr->SetBeginKeyTime(0.0f);
    pkCtlr->SetEndKeyTime(2.0f);
    return pkShape;
}

// Looks at the head of the controller list and no further: a null object, an empty list or another
// kind of controller in front gives null.
NiGeomMorpherController *fn_pkMorpherOf(NiObjectNET *_pkObject)
{
    return _pkObject ? NiDynamicCast<NiGeomMorpherController>(_pkObject->GetControllerHead()) : nullptr;
}
} // namespace

// Loads the saved shape, checks that names, weight and bound flag came through and that it still
// animates, then compares a clone with its original. The last part checks what equality of morph
// data takes into account.
TEST_F(Morph, StreamsAndClones)
{
    NiPointer<NiTriShape> spShape = fn_pkMorphedShape();
    std::string kBytes = RoundTrip(spShape, "morph_controller_10_2.nif");
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes));
    NiTriShape *pkLoaded = NiDynamicCast<NiTriShape>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    NiGeomMorpherController *pkCtlr = fn_pkMorpherOf(pkLoaded);
    ASSERT_TRUE(pkCtlr);
    EXPECT_TRUE(pkCtlr->GetBoundUpdated());
    EXPECT_STREQ(pkCtlr->GetMorphData()->GetTarget(1)->GetName(), "Target1");
    EXPECT_EQ(pkCtlr->GetMorphData()->GetTarget(1)->GetWeight(), 0.75f);
    pkCtlr->Update(1.0f);
    pkCtlr->BeforeDisplay();
    // B + 0.5 O at t = 1.
    EXPECT_NEAR(pkLoaded->GetModelData()->GetVertices()[2].x, 3.0f + 0.5f * 2.0f, 1e-5f);

    // The clone shares the data, owns its interpolators and animates the same.
    NiPointer<NiObject> spCloneObject = spShape->Clone();
    NiTriShape *pkClone = NiDynamicCast<NiTriShape>(spCloneObject);
    ASSERT_TRUE(pkClone);
    NiGeomMorpherController *pkCloneCtlr = fn_pkMorpherOf(pkClone);
    NiGeomMorpherController *pkOriginal = fn_pkMorpherOf(spShape);
    ASSERT_TRUE(pkCloneCtlr);
    // The clone's controller has to drive the clone; were it still bound to the original shape,
    // the copy would not move.
    EXPECT_EQ(pkCloneCtlr->GetTarget(), pkClone);
    EXPECT_EQ(pkCloneCtlr->GetMorphData(), pkOriginal->GetMorphData());
    EXPECT_NE(pkCloneCtlr->GetInterpolator(1), pkOriginal->GetInterpolator(1));
    EXPECT_TRUE(pkCloneCtlr->IsEqual(pkOriginal));
    // At t = 1.5 the weight is 0.75, giving x = 1.375, 1.25 and 4.5. Both controllers do the same
    // arithmetic on equal input, so the vertices are compared exactly, without a tolerance.
    pkCloneCtlr->Update(1.5f);
    pkCloneCtlr->BeforeDisplay();
    pkOriginal->Update(1.5f);
    pkOriginal->BeforeDisplay();
    for (ui32x ui = 0; ui < 3; ui++)
        EXPECT_EQ(pkClone->GetModelData()->GetVertices()[ui], spShape->GetModelData()->GetVertices()[ui]);

    // Names compare in any case; weights do not count.
    NiPointer<NiMorphData> spA = fn_pkData({{1}}, false);
    NiPointer<NiMorphData> spB = fn_pkData({{1}}, false);
    spB->GetTarget(0)->SetName("TARGET0");
    spB->GetTarget(0)->SetWeight(0.5f);
    EXPECT_TRUE(spA->IsEqual(spB));
    // One changed coordinate in a single vertex is enough to make the data unequal, unlike the
    // name's case and the weight above.
    spB->GetTarget(0)->GetTargetVerts()[2].z = 1.0f;
    EXPECT_FALSE(spA->IsEqual(spB));
}

namespace
{
// The old morph controller and data of one version: a geometry-less controller (morph flags
// 1 in the time controller's flags before 10.0.1.2) and two targets of two vertices, target 1
// with weight keys 0 -> 1 over 0..2.
std::string OldMorphFile(ui32x _uiVersion)
{
    AnimNif kNif(_uiVersion);
    const bool bClassTable = _uiVersion >= NiStream::MakeVersion(5, 0, 0, 1);
    if (bClassTable)
        kNif.Objects({"NiGeomMorpherController", "NiMorphData"});
    else
    {
        // The header text is the same for all versions; the number written after it is what tells
        // them apart. The text is written byte by byte so that its terminating zero stays out of
        // the file.
        for (const char *pc = "Tolvanek File Format, Version 10.2.0.0\n"; *pc; pc++)
            kNif.U8(ui8x(*pc));
        kNif.U32(_uiVersion).U32(2).Str("NiGeomMorpherController");
    }
    // Without a field of their own, the morph flags share the time controller's flags. 0x0028 is
    // bits 5 and 3; where the bits above 3 sit one lower, bit 5 becomes bit 4, which gives 0x0018.
    const bool bOwnFlags = _uiVersion >= NiStream::MakeVersion(10, 0, 1, 2);
    // Before 10.0.1.1 the file's flag bits above 3 sit one lower.
    ui16x usFlags = bOwnFlags ? 0x0008 : (_uiVersion < NiStream::MakeVersion(10, 0, 1, 1) ? 0x0018 : 0x0028);
    // Both links are NONE, so the controller is tied to no geometry and the test can reach it as a
    // root. The floats 0 and 2 at the end match the key range of target 1.
    kNif.ObjectStart().U32(NONE).U16(usFlags).F32(1.0f).F32(0.0f).F32(0.0f).F32(2.0f).U32(NONE);
    if (_uiVersion >= NiStream::MakeVersion(10, 1, 0, 104) && _uiVersion <= NiStream::MakeVersion(10, 1, 0, 108))
        kNif.U8(0);
    if (bOwnFlags)
        kNif.U16(1);
    // Link to object 1, the morph data, which therefore has to be the second object written.
    kNif.U32(1);
    if (_uiVersion >= NiStream::MakeVersion(4, 0, 0, 2))
        kNif.U8(1);
    // With no class table in the header, each object is preceded by its class name.
    if (!bClassTable)
        kNif.Str("NiMorphData");
    // Two targets, two vertices, relative. A target without keys has no key type either: its count
    // of 0 is followed directly by its six floats.
    kNif.ObjectStart().U32(2).U32(2).U8(1);
    // Target 0: no keys; target 1: two linear keys.
    kNif.U32(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    // The count and the key type, then time and value pairs: (0, 0) and (2, 1).
    kNif.U32(2).U32(NK::LINKEY).F32(0.0f).F32(0.0f).F32(2.0f).F32(1.0f);
    kNif.F32(10).F32(0).F32(0).F32(0).F32(10).F32(0);
    kNif.Root();
    return kNif.Bytes();
}
} // namespace

// The same checks run on each version, because loading must bring all the forms to one result:
// flags in the controller, and weight keys moved out of the data into float interpolators in the
// controller's slots.
TEST_F(Morph, OldFormsLoad)
{
    const ui32x auiVersions[] = {NiStream::MakeVersion(10, 0, 1, 0), NiStream::MakeVersion(10, 1, 0, 0),
                                 NiStream::MakeVersion(4, 0, 0, 2), NiStream::MakeVersion(4, 0, 0, 0),
                                 NiStream::MakeVersion(4, 1, 0, 12)};
    for (ui32x uiVersion : auiVersions)
    {
        std::string kBytes = OldMorphFile(uiVersion);
        char acSeed[48];
        std::snprintf(acSeed, sizeof(acSeed), "morph_old_%08x.nif", uiVersion);
        AnimDumpSeed(acSeed, kBytes);
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes)) << std::hex << uiVersion << " " << kStream.GetLastErrorMessage();
        NiGeomMorpherController *pkCtlr = NiDynamicCast<NiGeomMorpherController>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkCtlr) << std::hex << uiVersion;
        EXPECT_EQ(pkCtlr->GetMorphFlags(), 1) << std::hex << uiVersion;
        EXPECT_EQ(pkCtlr->GetAlwaysUpdate(), uiVersion >= NiStream::MakeVersion(4, 0, 0, 2)) << std::hex << uiVersion;
        NiMorphData *pkData = pkCtlr->GetMorphData();
        ASSERT_TRUE(pkData);
        EXPECT_TRUE(pkData->GetRelativeTargets());
        // These files hold no target names, so loading makes them from the index. The made names
        // work for lookup by ID as well, again in any case.
        EXPECT_STREQ(pkData->GetTarget(0)->GetName(), "MT 0");
        EXPECT_STREQ(pkData->GetTarget(1)->GetName(), "MT 1");
        EXPECT_EQ(pkData->GetTarget(1)->GetTargetVerts()[1], NiPoint3(0, 10, 0));
        EXPECT_EQ(pkCtlr->GetInterpolatorIndex("mt 1"), 1);
        // Target 0 has no keys, so its slot stays empty rather than getting a constant
        // interpolator.
        EXPECT_EQ(pkCtlr->GetInterpolator(0), nullptr);
        NiInterpolator *pkWeight = pkCtlr->GetInterpolator(1);
        ASSERT_TRUE(NiIsKindOf<NiFloatInterpolator>(pkWeight));
        f32x fValue = 0.0f;
        // Halfway between the keys (0, 0) and (2, 1), the linear weight is 0.5.
        ASSERT_TRUE(pkWeight->Update(1.0f, nullptr, fValue));
        EXPECT_NEAR(fValue, 0.5f, 1e-5f);
        // Saved again in the current form, it loads as it is.
        RoundTrip(pkCtlr);
    }
}

TEST_F(Morph, FormsWithInterpolatorLinksLoad)
{
    // 10.1.0.104 to 10.1.0.108 carry the manager byte; the link list may name fewer or more
    // interpolators than the data has targets.
    for (ui32x uiVersion : {NiStream::MakeVersion(10, 1, 0, 104), NiStream::MakeVersion(10, 1, 0, 108),
                            NiStream::MakeVersion(10, 1, 0, 110)})
    {
        for (ui32x uiLinks : {1u, 2u, 3u})
        {
            AnimNif kNif(uiVersion);
            // This order fixes the link numbers used below: 0 is the controller, 1 the data and 2
            // the interpolator.
            kNif.Objects({"NiGeomMorpherController", "NiMorphData", "NiFloatInterpolator"});
            kNif.ObjectStart().U32(NONE).U16(0x0008).F32(1.0f).F32(0.0f).F32(0.0f).F32(2.0f).U32(NONE);
            if (uiVersion <= NiStream::MakeVersion(10, 1, 0, 108))
                kNif.U8(0);
            kNif.U16(1).U32(1).U8(0).U32(uiLinks);
            // Link 2 goes into slot 1 and the rest are empty. With one link, slot 1 is not named
            // and must load as null; with three, the third has no target and is dropped.
            for (ui32x ui = 0; ui < uiLinks; ui++)
                kNif.U32(ui == 1 ? 2 : NONE);
            kNif.ObjectStart().U32(2).U32(1).U8(0);
            // In this form a target is its name, one float and its vertices, with no keys.
            kNif.Str("Base").F32(1.0f).F32(1).F32(2).F32(3);
            kNif.Str("Smile").F32(0.0f).F32(4).F32(5).F32(6);
            kNif.ObjectStart().F32(0.75f).U32(NONE);
            // The interpolator is a root as well, so the test can compare slot 1 with the loaded
            // object itself.
            kNif.Roots({0, 2});
            NiStream kStream;
            ASSERT_TRUE(Load(kStream, kNif.Bytes())) << std::hex << uiVersion << " " << kStream.GetLastErrorMessage();
            AnimDumpSeed("morph_links_" + std::to_string(uiLinks) + "_" + std::to_string(uiVersion & 0xFF) + ".nif",
                         kNif.Bytes());
            NiGeomMorpherController *pkCtlr = NiDynamicCast<NiGeomMorpherController>(kStream.GetRootObjectAt(0));
            ASSERT_TRUE(pkCtlr);
            EXPECT_EQ(pkCtlr->GetMorphFlags(), 1);
            EXPECT_FALSE(pkCtlr->GetAlwaysUpdate());
            // The number of slots follows the data's two targets, whatever the length of the link
            // list.
            EXPECT_EQ(pkCtlr->GetInterpolatorCount(), 2);
            EXPECT_EQ(pkCtlr->GetInterpolator(0), nullptr);
            EXPECT_EQ(pkCtlr->GetInterpolator(1), uiLinks >= 2 ? kStream.GetRootObjectAt(1) : nullptr);
            EXPECT_STREQ(pkCtlr->GetInterpolatorID(1), "Smile");
        }
    }
}

// The counts in the file promise more than its bytes hold. The load has to report failure instead
// of reading on or trying to allocate what was promised.
TEST_F(Morph, DamagedDataFailsTheLoad)
{
    struct Row
    {
        const char *m_pcWhat;
        ui32x m_uiTargets;
        ui32x m_uiVerts;
        ui32x m_uiVertsWritten;
    };
    // In the first row 2^30 times 2^30 is 2^60, which wraps to 0 in 32 bits, so a size check
    // multiplied in that width would let it through. The last row declares two targets but only
    // one is written.
    const Row akRows[] = {
        {"targets times vertices beyond the file", 0x40000000, 0x40000000, 1},
        {"vertices beyond the file", 1, 1000, 1},
        {"targets beyond the file", 100000, 1, 1},
        {"cut short", 2, 1, 1},
    };
    for (const Row &rkRow : akRows)
    {
        AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
        kNif.OneObject("NiMorphData").U32(rkRow.m_uiTargets).U32(rkRow.m_uiVerts).U8(0);
        kNif.Str("a").F32(1.0f);
        for (ui32x ui = 0; ui < rkRow.m_uiVertsWritten; ui++)
            kNif.F32(1).F32(2).F32(3);
        kNif.Root();
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, kNif.Bytes())) << rkRow.m_pcWhat;
    }
}

// Moves a keyed interpolator into a sequence and checks that its weight comes back to the morph
// through the manager.
TEST_F(Morph, ASequenceDrivesTheWeightsThroughTheManager)
{
    NiPointer<NiNode> spRoot = new NiNode;
    spRoot->SetName("root");
    NiTriShape *pkShape = fn_pkShape(3, false);
    spRoot->AttachChild(pkShape);
    NiGeomMorpherController *pkCtlr = new NiGeomMorpherController(fn_pkData({{1}, {10}}, false));
    pkCtlr->SetTarget(pkShape);
    NiFloatData *pkKeys = new NiFloatData;
    pkKeys->ReplaceAnim(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {2.0f, 1.0f}}), 2, NK::LINKEY);
    pkCtlr->SetInterpolator(new NiFloatInterpolator(pkKeys), 1);
    pkCtlr->ResetTimeExtrema();
    NiPointer<NiControllerManager> spManager = new NiControllerManager(spRoot, false);
    NiPointer<NiControllerSequence> spSeq = new NiControllerSequence("smile", 1);
    ASSERT_TRUE(spSeq->AddFromController("face", pkCtlr));
    spSeq->SetKeyRange(0.0f, 2.0f);
    ASSERT_TRUE(spManager->AddSequence(spSeq));
    // Once the sequence is added, the manager feeds the controller, and slot 1 holds a blend
    // interpolator in place of the keyed one, as checked below.
    EXPECT_TRUE(pkCtlr->GetManagerControlled());
    ASSERT_TRUE(spSeq->Activate(0, true, 1.0f, 0.0f, nullptr));
    // The first update starts the sequence's clock.
    for (f32x fTime : {0.0f, 0.5f})
    {
        // The manager goes first: it works out the sequence's value that the controller's own
        // Update then reads. The other order would blend with the weight of the previous step.
        spManager->Update(fTime);
        pkCtlr->Update(fTime);
        pkCtlr->BeforeDisplay();
    }
    // At 0.5 the keys give 0.5 / 2 = 0.25, and target 1 has x = 10, which makes the 2.5 expected
    // below.
    EXPECT_TRUE(NiIsKindOf<NiBlendFloatInterpolator>(pkCtlr->GetInterpolator(1)));
    AnimDumpSeed("morph_sequence.kf", Save({spSeq}));
    // Target 1 at 0.25; target 0, without an item, keeps weight 0.
    EXPECT_NEAR(pkShape->GetModelData()->GetVertices()[0].x, 2.5f, 1e-5f);
}
