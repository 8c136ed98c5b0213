// Picking: the record array operations, the options' effect on the records, the walk's edge
// cases, and a scene of shapes and strips checked ray by ray against a double-precision test
// of every triangle.
#include "CollisionScene.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiTriStrips.h"
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
struct PickCase
{
    const char *m_pcName;
    std::function<void()> m_fnCheck;
};

// The trace puts the case's name into its failure messages. A failed ASSERT returns only from the
// case's own function, so the remaining cases still run.
void RunCases(const std::vector<PickCase> &_rkCases)
{
    for (const PickCase &rkCase : _rkCases)
    {
        SCOPED_TRACE(rkCase.m_pcName);
        rkCase.m_fnCheck();
    }
}

// Three parallel squares (two triangles each) facing +z at heights 0, 1 and 2, listed from
// the lowest: a ray straight down meets the highest first but finds it last.
MeshArrays Stack(ui32x _uiLayers = 3, bool _bExtras = true)
{
    MeshArrays k;
    for (ui32x ui = 0; ui < _uiLayers; ui++)
    {
        f32x fZ = f32x(ui);
        // Index of the layer's first corner. Layer 1 starts at 4 and gets the triangles 4, 5, 6
        // and 4, 6, 7, both counter-clockwise seen from +z. Their shared edge is the diagonal x =
        // y, so a ray down through a point with equal x and y meets both triangles of a square.
        ui16x usBase = ui16x(k.m_kVertices.size());
        k.m_kVertices.insert(k.m_kVertices.end(), {NiPoint3(-1, -1, fZ), NiPoint3(1, -1, fZ), NiPoint3(1, 1, fZ),
                                                   NiPoint3(-1, 1, fZ)});
        k.m_kIndices.insert(k.m_kIndices.end(), {usBase, ui16x(usBase + 1), ui16x(usBase + 2), usBase,
                                                 ui16x(usBase + 2), ui16x(usBase + 3)});
        if (_bExtras)
        {
            for (ui32x uj = 0; uj < 4; uj++)
            {
                k.m_kNormals.push_back(NiPoint3::UNIT_Z);
                // Red and the second texture coordinate change with the layer and the first
                // coordinate with the corner, so the extras differ between layers. Without extras
                // the three arrays stay empty.
                k.m_kColors.push_back(NiColorA(f32x(ui) * 0.25f, 0.5f, 1.0f, 1.0f));
                k.m_kUVs.push_back(NiPoint2(f32x(uj), f32x(ui)));
            }
        }
    }
    return k;
}

// Updates the shape before it is picked and hands back the same pointer, so a shape can be made,
// updated and put into a smart pointer in one expression.
NiTriShape *Updated(NiTriShape *_pkShape)
{
    _pkShape->Update(0.0f);
    return _pkShape;
}

// Unit length, so the ray parameter of a hit equals its distance from the origin of the ray.
const NiPoint3 DOWN(0.0f, 0.0f, -1.0f);
} // namespace

// Starts the engine before each test and shuts it down after. Scene objects are held by smart
// pointers local to the test bodies, so they are released before the shutdown.
class PickTest : public testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }
};

TEST(PickArrayTest, AddFirstEmptyAndRemoveAtKeepHolesBelowTheSize)
{
    int a = 1, b = 2, c = 3;
    // One operation and the state expected after it. The result is the returned index for an add,
    // and for a removal either the removed value or a 0/1 flag telling whether something came
    // back.
    struct Step
    {
        const char *m_pcName;
        std::function<ui32x(NiTArray<int *> &)> m_fnDo;
        ui32x m_uiResult;
        ui32x m_uiSize;
        ui32x m_uiUsed;
    };
    NiTArray<int *> kArray(0, 1);
    // The steps share one array and build on each other, so their order matters. After three adds,
    // removing slot 1 leaves size 3 with 2 used; the next add lands in slot 1, and removing slot 2
    // then brings the size down to 2.
    const Step akSteps[] = {
        {"a null element changes nothing", [](NiTArray<int *> &k) { return k.AddFirstEmpty(nullptr); }, ui32x(-1), 0, 0},
        {"first element at 0", [&](NiTArray<int *> &k) { return k.AddFirstEmpty(&a); }, 0, 1, 1},
        {"second appended", [&](NiTArray<int *> &k) { return k.AddFirstEmpty(&b); }, 1, 2, 2},
        {"third appended", [&](NiTArray<int *> &k) { return k.AddFirstEmpty(&c); }, 2, 3, 3},
        {"removing the middle keeps the size", [&](NiTArray<int *> &k) { return ui32x(*k.RemoveAt(1)); }, 2, 3, 2},
        {"removing an empty slot gives null", [](NiTArray<int *> &k) { return ui32x(k.RemoveAt(1) != nullptr); }, 0, 3, 2},
        {"removing beyond the size gives null", [](NiTArray<int *> &k) { return ui32x(k.RemoveAt(7) != nullptr); }, 0, 3,
         2},
        {"the hole is filled first", [&](NiTArray<int *> &k) { return k.AddFirstEmpty(&b); }, 1, 3, 3},
        {"removing the last slot shrinks the size", [&](NiTArray<int *> &k) { return ui32x(*k.RemoveAt(2)); }, 3, 2, 2},
        {"a null still changes nothing", [](NiTArray<int *> &k) { return k.AddFirstEmpty(nullptr); }, ui32x(-1), 2, 2},
    };
    for (const Step &rkStep : akSteps)
    {
        SCOPED_TRACE(rkStep.m_pcName);
        // The operation has to run before the two counts below are read, since they describe the
        // array after it.
        EXPECT_EQ(rkStep.m_fnDo(kArray), rkStep.m_uiResult);
        EXPECT_EQ(kArray.GetSize(), rkStep.m_uiSize);
        EXPECT_EQ(kArray.GetUsedCount(), rkStep.m_uiUsed);
    }
}

// The edge cases of the pick's options.
TEST_F(PickTest, OptionsShapeTheRecords)
{
    NiTriShapePtr spStack = Updated(MakeShape(Stack()));
    // Off the diagonal x = y, so the ray meets one triangle per square. From z = 10 the layers at
    // heights 0, 1 and 2 lie at distances 10, 9 and 8.
    NiPoint3 kAbove(0.3f, 0.2f, 10.0f);
    RunCases({
        {"a default pick of a ray through two triangles gives two records, the nearer first",
         [&] {
             NiTriShapePtr spTwo = Updated(MakeShape(Stack(2)));
             NiPick kPick;
             kPick.m_spSceneRoot = spTwo.GetRaw();
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             ASSERT_EQ(kPick.m_kRecords.GetUsedCount(), 2u);
             // The layer at height 1 is listed second but comes first here, so the default options
             // must sort by distance.
             EXPECT_FLOAT_EQ(kPick.m_kRecords.GetAt(0)->m_fDistance, 9.0f);
             EXPECT_FLOAT_EQ(kPick.m_kRecords.GetAt(1)->m_fDistance, 10.0f);
         }},
        {"nearest-hit with sorting keeps only the nearest, in slot 0",
         [&] {
             NiPick kPick;
             kPick.m_spSceneRoot = spStack.GetRaw();
             kPick.m_eHitMode = NiPick::NEAREST_HIT;
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 1u);
             ASSERT_NE(kPick.m_kRecords.GetAt(0), nullptr);
             EXPECT_FLOAT_EQ(kPick.m_kRecords.GetAt(0)->m_fDistance, 8.0f);
             EXPECT_EQ(kPick.m_pkLastRecord, kPick.m_kRecords.GetAt(0));
         }},
        {"nearest-hit without sorting returns the first triangle found",
         [&] {
             NiPick kPick;
             kPick.m_spSceneRoot = spStack.GetRaw();
             kPick.m_eHitMode = NiPick::NEAREST_HIT;
             // Without sorting the walk stops at its first hit, which is the lowest layer because
             // it is listed first: distance 10, though 8 is the nearest.
             kPick.m_eOrder = NiPick::UNSORTED;
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             ASSERT_EQ(kPick.m_kRecords.GetUsedCount(), 1u);
             EXPECT_FLOAT_EQ(kPick.m_kRecords.GetAt(0)->m_fDistance, 10.0f);
         }},
        {"a bounds-only pick keeps the walk's order even when sorting is asked for",
         [&] {
             NiNodePtr spRoot = new NiNode;
             NiTriShape *pkFar = MakeShape(Stack(1));
             NiTriShape *pkNear = MakeShape(Stack(1));
             // Raised towards the origin of the ray but attached second, so the order by distance
             // and the order of the walk differ and the records show which one was kept.
             pkNear->SetTranslate(NiPoint3(0, 0, 5));
             spRoot->AttachChild(pkFar);
             spRoot->AttachChild(pkNear);
             spRoot->Update(0.0f);
             NiPick kPick;
             kPick.m_spSceneRoot = spRoot.GetRaw();
             kPick.m_eTestLevel = NiPick::BOUNDS;
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             ASSERT_EQ(kPick.m_kRecords.GetUsedCount(), 2u);
             EXPECT_EQ(kPick.m_kRecords.GetAt(0)->m_spHitObject, pkFar);
             EXPECT_EQ(kPick.m_kRecords.GetAt(1)->m_spHitObject, pkNear);
         }},
        {"a downward ray over a terrain gives its height and unit face normal",
         [&] {
             Terrain kTerrain = MakeTerrain(8, 8);
             NiTriShapePtr spGround = Updated(MakeShape(kTerrain.m_kMesh));
             NiPick kPick;
             kPick.m_spSceneRoot = spGround.GetRaw();
             kPick.m_eHitMode = NiPick::NEAREST_HIT;
             kPick.m_bWantNormal = true;
             for (NiPoint3 kXY : {NiPoint3(2.25f, 3.5f, 0), NiPoint3(5.75f, 0.2f, 0), NiPoint3(7.1f, 7.9f, 0)})
             {
                 // Each pick without append replaces the records of the one before, so the same
                 // pick object serves all three points and slot 0 belongs to the current ray.
                 ASSERT_TRUE(kPick.PickObjects(kXY + NiPoint3(0, 0, 50), DOWN));
                 const NiPick::HitRecord *pkRecord = kPick.m_kRecords.GetAt(0);
                 // Inside one cell the surface is the plane of the triangle under the point.
                 NiTriShapeData *pkData = static_cast<NiTriShapeData *>(spGround->GetModelData());
                 const ui16x *pus = pkRecord->m_ausVertex;
                 const NiPoint3 *pkV = pkData->GetVertices();
                 // The reference normal comes from the record's own vertex indices. The shape has
                 // no transform of its own, so model and world coordinates coincide and the
                 // vertices can be used directly.
                 NiPoint3 kN = (pkV[pus[1]] - pkV[pus[0]]).Cross(pkV[pus[2]] - pkV[pus[0]]);
                 kN.Unitize();
                 // Solves the plane equation N . (P - V0) = 0 for z. On a face rising by 0.5 per
                 // unit of x, N is proportional to (-1, 0, 2), so one unit from V0 the height is
                 // z0 - (1 x -1) / 2 = z0 + 0.5.
                 f32x fZ = pkV[pus[0]].z - ((kXY.x - pkV[pus[0]].x) * kN.x + (kXY.y - pkV[pus[0]].y) * kN.y) / kN.z;
                 EXPECT_NEAR(pkRecord->m_kPoint.z, fZ, 1e-4f);
                 EXPECT_NEAR(pkRecord->m_kNormal.Length(), 1.0f, 1e-5f);
                 EXPECT_NEAR((pkRecord->m_kNormal - kN).Length(), 0.0f, 1e-5f);
                 EXPECT_GT(pkRecord->m_kNormal.z, 0.0f);
             }
         }},
        {"clearing leaves empty slots below the size; the next pick fills from slot 0",
         [&] {
             NiPick kPick;
             kPick.m_spSceneRoot = spStack.GetRaw();
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             ASSERT_EQ(kPick.m_kRecords.GetSize(), 3u);
             kPick.ClearResults();
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 0u);
             // Three records leave a size of 2 with no slot in use, so the size does not tell
             // whether there are results. Ask GetUsedCount for that, and check slots for null when
             // walking them.
             EXPECT_EQ(kPick.m_kRecords.GetSize(), 2u);
             EXPECT_EQ(kPick.m_pkLastRecord, nullptr);
             kPick.m_eHitMode = NiPick::NEAREST_HIT;
             // The new record must go into the hole at slot 0 and not behind the two empty slots,
             // otherwise code that reads slot 0 for the nearest hit would find null.
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             ASSERT_NE(kPick.m_kRecords.GetAt(0), nullptr);
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 1u);
             EXPECT_FLOAT_EQ(kPick.m_kRecords.GetAt(0)->m_fDistance, 8.0f);
         }},
        {"colour and texture coordinate asked of geometry without them: white and zero",
         [&] {
             NiTriShapePtr spBare = Updated(MakeShape(Stack(1, false)));
             NiPick kPick;
             kPick.m_spSceneRoot = spBare.GetRaw();
             // Asking for data the geometry lacks must not fail the pick; the record then carries
             // neutral values that callers can use without a check.
             kPick.m_bWantColor = kPick.m_bWantUV = true;
             ASSERT_TRUE(kPick.PickObjects(kAbove, DOWN));
             const NiPick::HitRecord *pkRecord = kPick.m_kRecords.GetAt(0);
             EXPECT_EQ(pkRecord->m_kColor, NiColorA(1, 1, 1, 1));
             EXPECT_EQ(pkRecord->m_kUV, NiPoint2(0, 0));
         }},
    });
}

// The edge cases of the walk and the two ray tests.
TEST_F(PickTest, WalkAndRayTests)
{
    RunCases({
        {"a ray starting inside a bounding sphere always meets it",
         [] {
             NiTriShapePtr spShape = Updated(MakeShape(Stack(1)));
             // The start is about 0.17 from the middle of the square, whose corners are 1.41 away.
             // The zero vector is in the list because it has no length to divide by, yet a start
             // inside must still count.
             for (NiPoint3 kDir : {NiPoint3::UNIT_X, -NiPoint3::UNIT_Y, NiPoint3(0.1f, 0.2f, -3.0f), NiPoint3::ZERO})
                 EXPECT_TRUE(NiPick::RayHitsBound(spShape, NiPoint3(0.1f, 0.1f, 0.1f), kDir));
         }},
        {"a ray pointing away from a sphere it starts outside never meets it",
         [] {
             NiTriShapePtr spShape = Updated(MakeShape(Stack(1)));
             EXPECT_FALSE(NiPick::RayHitsBound(spShape, NiPoint3(0, 0, 10), NiPoint3::UNIT_Z));
             // Sideways motion is at right angles to the line to the centre, so the ray never gets
             // closer than its starting point and must miss.
             EXPECT_FALSE(NiPick::RayHitsBound(spShape, NiPoint3(0, 0, 10), NiPoint3(0.0f, 5.0f, 0.0f)));
             EXPECT_TRUE(NiPick::RayHitsBound(spShape, NiPoint3(0, 0, 10), DOWN));
         }},
        {"a back face hits with the same weights and t when back faces count, not otherwise",
         [] {
             NiPoint3 kA(0, 0, 0), kB(2, 0, 0), kC(0, 2, 0), kO(0.5f, 0.25f, 3.0f);
             NiPoint3 kFrontPoint, kBackPoint;
             f32x fT1, fS1, fS2, fT2, fU1, fU2;
             ASSERT_TRUE(NiIntersectRayTriangle(kO, DOWN, kA, kB, kC, true, kFrontPoint, fT1, fS1, fS2));
             // Swapping the last two corners reverses the winding, so the same triangle now shows
             // its back to the ray and is refused while only front faces count.
             EXPECT_FALSE(NiIntersectRayTriangle(kO, DOWN, kA, kC, kB, true, kBackPoint, fT2, fU1, fU2));
             ASSERT_TRUE(NiIntersectRayTriangle(kO, DOWN, kA, kC, kB, false, kBackPoint, fT2, fU1, fU2));
             EXPECT_FLOAT_EQ(fT1, 3.0f);
             EXPECT_FLOAT_EQ(fT2, fT1);
             // The weights change places along with the corners. The point (0.5, 0.25) is 0.25 of
             // the way along the side to kB and 0.125 along the side to kC, and these two numbers
             // trade slots when kB and kC do.
             EXPECT_FLOAT_EQ(fU1, fS2);
             EXPECT_FLOAT_EQ(fU2, fS1);
             EXPECT_EQ(kBackPoint, kFrontPoint);
         }},
        {"a ray through the shared edge of two triangles records both",
         [] {
             NiTriShapePtr spShape = Updated(MakeShape(Stack(1)));
             NiPick kPick;
             kPick.m_spSceneRoot = spShape.GetRaw();
             // The point lies on the diagonal x = y that both triangles share. Neither may drop
             // it, so two records with different triangle numbers are expected.
             ASSERT_TRUE(kPick.PickObjects(NiPoint3(0.5f, 0.5f, 4.0f), DOWN));
             ASSERT_EQ(kPick.m_kRecords.GetUsedCount(), 2u);
             EXPECT_NE(kPick.m_kRecords.GetAt(0)->m_usTriangle, kPick.m_kRecords.GetAt(1)->m_usTriangle);
         }},
        {"a switch node whose active child is -1 adds nothing; an active child is picked",
         [] {
             NiNodePtr spSwitch = new NiNode;
             spSwitch->AttachChild(MakeShape(Stack(1)));
             spSwitch->Update(0.0f);
             NiPick kPick;
             // The same ray would hit the child's square, so the refusals for -1 and for 1, which
             // is beyond the single child, come from the index and not from a miss.
             EXPECT_FALSE(NiPick::PickSwitchNode(NiPoint3(0, 0, 5), DOWN, kPick, spSwitch, -1));
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 0u);
             EXPECT_FALSE(NiPick::PickSwitchNode(NiPoint3(0, 0, 5), DOWN, kPick, spSwitch, 1));
             // Moved off the diagonal so that one triangle, and thus one record, answers.
             EXPECT_TRUE(NiPick::PickSwitchNode(NiPoint3(0.2f, 0.1f, 5), DOWN, kPick, spSwitch, 0));
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 1u);
         }},
        {"a switch node in a scene is picked through its active child only",
         [] {
             NiPointer<NiSwitchNode> spSwitch = new NiSwitchNode;
             spSwitch->AttachChild(MakeShape(Stack(1)));
             NiTriShapePtr spHigher = MakeShape(Stack(1));
             spHigher->SetTranslate(NiPoint3(0, 0, 2));
             spSwitch->AttachChild(spHigher);
             NiNodePtr spRoot = new NiNode;
             spRoot->AttachChild(spSwitch);
             spRoot->Update(0.0f);
             NiPick kPick;
             kPick.m_spSceneRoot = spRoot.GetRaw();
             kPick.m_bFrontFacesOnly = false;
             const NiPoint3 kOrigin(0.2f, 0.1f, 10.0f);
             // Covers no child, both children and an index beyond them. The ray passes through
             // both squares, so a walk that ignored the index would also record the inactive one.
             for (i32x iIndex : {-1, 0, 1, 7})
             {
                 SCOPED_TRACE(iIndex);
                 spSwitch->SetIndex(iIndex);
                 spRoot->Update(0.0f);
                 const bool bHit = kPick.PickObjects(kOrigin, DOWN);
                 EXPECT_EQ(bHit, iIndex == 0 || iIndex == 1);
                 // Empty slots can remain below the size, so the null check is needed. With index
                 // -1 or 7 no record is expected, and then GetAt is not asked for a child that
                 // does not exist.
                 for (ui32x ui = 0; ui < kPick.m_kRecords.GetSize(); ui++)
                     if (const NiPick::HitRecord *pk = kPick.m_kRecords.GetAt(ui))
                         EXPECT_EQ(pk->m_spHitObject, spSwitch->GetAt(ui32x(iIndex)));
             }
         }},
        {"engine strips answer the same picks as the same triangles listed one by one",
         [] {
             Terrain kTerrain = MakeTerrain(4, 3);
             const MeshArrays &rkMesh = kTerrain.m_kMesh;
             ui16x *pusLengths = new ui16x[1]{ui16x(kTerrain.m_kStrip.size())};
             ui16x *pusLists = new ui16x[kTerrain.m_kStrip.size()];
             std::copy(kTerrain.m_kStrip.begin(), kTerrain.m_kStrip.end(), pusLists);
             // A strip of n indices describes n - 2 triangles, counting the degenerate ones at the
             // joins: 6 indices give 4. The new arrays passed in are not deleted here.
             NiPointer<NiTriStripsData> spData = new NiTriStripsData(
                 ui16x(rkMesh.m_kVertices.size()), CopyArray(rkMesh.m_kVertices), CopyArray(rkMesh.m_kNormals),
                 CopyArray(rkMesh.m_kColors), CopyArray(rkMesh.m_kUVs), 1, 0, ui16x(kTerrain.m_kStrip.size() - 2), 1,
                 pusLengths, pusLists);
             NiPointer<NiTriStrips> spReal = new NiTriStrips(spData);
             NiPointer<TestStrips> spListed = new TestStrips(new TestStripData(rkMesh, kTerrain.m_kStrip));
             spReal->Update(0.0f);
             spListed->Update(0.0f);
             NiPick kReal, kListed;
             kReal.m_spSceneRoot = spReal.GetRaw();
             kListed.m_spSceneRoot = spListed.GetRaw();
             kReal.m_bFrontFacesOnly = kListed.m_bFrontFacesOnly = false;
             // Off every cell's edges and diagonals, so each ray meets one triangle.
             for (f32x fX = 0.2f; fX < 4.0f; fX += 0.5f)
                 for (f32x fY = 0.35f; fY < 3.0f; fY += 0.5f)
                 {
                     ASSERT_TRUE(kReal.PickObjects(NiPoint3(fX, fY, 20.0f), DOWN));
                     ASSERT_TRUE(kListed.PickObjects(NiPoint3(fX, fY, 20.0f), DOWN));
                     ASSERT_EQ(kReal.m_kRecords.GetUsedCount(), kListed.m_kRecords.GetUsedCount());
                     const NiPick::HitRecord *pkA = kReal.m_kRecords.GetAt(0);
                     const NiPick::HitRecord *pkB = kListed.m_kRecords.GetAt(0);
                     ASSERT_TRUE(pkA && pkB);
                     // Both geometries must also number their triangles alike, so degenerate
                     // triangles have to take up a number in each of them even though they are
                     // never hit.
                     EXPECT_EQ(pkA->m_usTriangle, pkB->m_usTriangle);
                     EXPECT_NEAR(pkA->m_kPoint.z, pkB->m_kPoint.z, 1e-4f);
                 }
         }},
        {"strips are picked triangle by triangle; degenerate joins never hit",
         [] {
             Terrain kTerrain = MakeTerrain(4, 3);
             NiPointer<TestStrips> spStrips = new TestStrips(new TestStripData(kTerrain.m_kMesh, kTerrain.m_kStrip));
             spStrips->Update(0.0f);
             NiPick kPick;
             kPick.m_spSceneRoot = spStrips.GetRaw();
             kPick.m_bFrontFacesOnly = false;
             // Down every column boundary of a row join: only real triangles answer.
             for (f32x fX = 0.0f; fX <= 4.0f; fX += 0.5f)
             {
                 for (f32x fY : {1.0f, 2.0f, 0.5f})
                 {
                     // The result is not used because these rays run along edges and through
                     // vertices, where several triangles may answer. What matters is that each
                     // record is sound and that at least one exists.
                     kPick.PickObjects(NiPoint3(fX, fY, 20.0f), DOWN);
                     for (ui32x ui = 0; ui < kPick.m_kRecords.GetSize(); ui++)
                     {
                         const NiPick::HitRecord *pk = kPick.m_kRecords.GetAt(ui);
                         if (!pk)
                             continue;
                         const ui16x *pus = pk->m_ausVertex;
                         // Joins repeat an index to move to the next row, so a record with two
                         // equal indices would come from a triangle without area.
                         EXPECT_TRUE(pus[0] != pus[1] && pus[1] != pus[2] && pus[0] != pus[2]);
                         // Between vertices the flat triangles may leave the height function,
                         // hence the wide tolerance.
                         EXPECT_NEAR(pk->m_kPoint.z, TerrainHeight(fX, fY), 0.5f);
                     }
                     EXPECT_GE(kPick.m_kRecords.GetUsedCount(), 1u);
                 }
             }
         }},
        {"a null child is skipped",
         [] {
             NiNodePtr spRoot = new NiNode;
             NiTriShape *pkFirst = MakeShape(Stack(1));
             NiTriShape *pkLast = MakeShape(Stack(1));
             spRoot->AttachChild(pkFirst);
             spRoot->AttachChild(MakeShape(Stack(1)));
             spRoot->AttachChild(pkLast);
             // Detaching the middle child leaves its slot in place holding null, which the next
             // line confirms. The walk then has to step over it to reach the last shape.
             spRoot->DetachChild(spRoot->GetAt(1));
             ASSERT_EQ(spRoot->GetAt(1), nullptr);
             spRoot->Update(0.0f);
             NiPick kPick;
             kPick.m_spSceneRoot = spRoot.GetRaw();
             kPick.m_eTestLevel = NiPick::BOUNDS;
             ASSERT_TRUE(kPick.PickObjects(NiPoint3(0, 0, 5), DOWN));
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 2u);
         }},
        {"a scaled object returns the world t: the point is origin + t x direction",
         [] {
             NiTriShapePtr spShape = MakeShape(Stack(1));
             spShape->SetScale(2.0f);
             spShape->SetTranslate(NiPoint3(0, 0, 1));
             spShape->Update(0.0f);
             NiPick kPick;
             kPick.m_spSceneRoot = spShape.GetRaw();
             // The square has been doubled to reach x = 2, so a ray at x = 1.5 hits only if the
             // scale is applied. The direction has length 2, which keeps t and distance apart.
             NiPoint3 kOrigin(1.5f, 0.25f, 9.0f), kDirection(0, 0, -2.0f);
             ASSERT_TRUE(kPick.PickObjects(kOrigin, kDirection));
             const NiPick::HitRecord *pk = kPick.m_kRecords.GetAt(0);
             // The ray drops from z = 9 to the square at z = 1 at 2 per unit of t, so t is 4 while
             // the length travelled is 8. m_fDistance holds t.
             EXPECT_FLOAT_EQ(pk->m_fDistance, 4.0f);
             EXPECT_LT((pk->m_kPoint - (kOrigin + kDirection * pk->m_fDistance)).Length(), 1e-5f);
         }},
    });
}

namespace
{
// One geometry of the end-to-end scene in walk order, with its reference triangles.
struct Visited
{
    // Not owned: the scene must stay alive for as long as the list is used.
    NiTriBasedGeom *m_pkGeometry;
    // True when the geometry or any node above it is application-culled.
    bool m_bCulled;
};

// Walks depth first in slot order and steps over null slots. A geometry's position in the output
// serves as its walk position in the expected hits, so this order has to match the order in which
// the pick visits the scene.
void Collect(NiAVObject *_pkObject, bool _bCulled, std::vector<Visited> &_rkOut)
{
    if (!_pkObject)
        return;
    // Passed down the recursion, so a culled node marks all the geometry below it.
    bool bCulled = _bCulled || _pkObject->GetAppCulled();
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            Collect(pkNode->GetAt(ui), bCulled, _rkOut);
    }
    else if (NiTriBasedGeom *pkGeometry = NiDynamicCast<NiTriBasedGeom>(_pkObject))
    {
        _rkOut.push_back({pkGeometry, bCulled});
    }
}

// One hit found by the reference calculation in double precision. It keeps the weights of the
// three corners, so texture coordinates, colours, normals and model points can be mixed later
// without finding the hit again.
struct Expected
{
    const NiAVObject *m_pkObject;
    ui32x m_uiWalk; // position of the geometry in the walk
    ui16x m_usTriangle;
    double m_dT;
    // Set when the reference hit lies close to an edge, where float and double arithmetic may
    // disagree on whether the ray hits.
    bool m_bNearEdge;
    D3 m_kWorldPoint;
    double m_adWeight[3];
};

// A scene of nodes, shapes and strips, some rotated and scaled, with a null child and an
// application-culled shape.
NiNodePtr MakePickScene(std::mt19937 &_rkRandom)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetRotate(RandomRotation(_rkRandom));
    spRoot->SetScale(1.5f);
    spRoot->SetTranslate(NiPoint3(3, -2, 1));
    NiTriShape *pkSoup = MakeShape(RandomSoup(_rkRandom, 40, 4.0f, 1.5f));
    pkSoup->SetTranslate(NiPoint3(-2, 0, 0));
    spRoot->AttachChild(pkSoup);
    // Attached only so that it can be detached below, which leaves a null slot between the first
    // shape and the inner node.
    spRoot->AttachChild(MakeShape(RandomSoup(_rkRandom, 3, 1.0f, 1.0f)));
    NiNode *pkInner = new NiNode;
    pkInner->SetRotate(RandomRotation(_rkRandom));
    pkInner->SetScale(0.5f);
    pkInner->SetTranslate(NiPoint3(1, 2, -1));
    spRoot->AttachChild(pkInner);
    Terrain kTerrain = MakeTerrain(6, 5, NiPoint3(-3, -3, 0));
    pkInner->AttachChild(new TestStrips(new TestStripData(kTerrain.m_kMesh, kTerrain.m_kStrip)));
    MeshArrays kBare = RandomSoup(_rkRandom, 20, 3.0f, 2.0f);
    // Without colours, texture coordinates and normals this shape exercises the default values and
    // the fallback to the face normal. Its scale of 2 inside 0.5 inside 1.5 gives a world scale of
    // 1.5.
    kBare.m_kColors.clear();
    kBare.m_kUVs.clear();
    kBare.m_kNormals.clear();
    NiTriShape *pkBare = MakeShape(kBare);
    pkBare->SetScale(2.0f);
    pkInner->AttachChild(pkBare);
    NiTriShape *pkCulled = MakeShape(RandomSoup(_rkRandom, 20, 3.0f, 1.5f));
    // Stays attached, so it is hit like the others unless the pick is told to skip culled objects.
    pkCulled->SetAppCulled(true);
    spRoot->AttachChild(pkCulled);
    spRoot->DetachChild(spRoot->GetAt(1));
    // Comes after all attaching, detaching and transform changes, so the update covers the final
    // state of the tree.
    spRoot->Update(0.0f);
    return spRoot;
}

// Tests the ray against every triangle with no bounds to prune by. Hits come out in walk order and
// then in the order WorldTriangles lists them, and the caller relies on that when it takes the
// first entry as the first hit of an unsorted pick.
std::vector<Expected> ExpectedHits(const std::vector<Visited> &_rkVisited, NiPoint3 _kOrigin, NiPoint3 _kDirection,
                                   bool _bFrontOnly, bool _bSkipCulled)
{
    std::vector<Expected> kHits;
    for (ui32x ui = 0; ui < _rkVisited.size(); ui++)
    {
        if (_bSkipCulled && _rkVisited[ui].m_bCulled)
            continue;
        for (const WorldTriangle &rk : WorldTriangles(*_rkVisited[ui].m_pkGeometry))
        {
            std::optional<RayHit> kHit = RayTriangleD(ToD(_kOrigin), ToD(_kDirection), rk.m_akCorner);
            if (!kHit || (_bFrontOnly && !kHit->m_bFront))
                continue;
            Expected k{_rkVisited[ui].m_pkGeometry, ui, rk.m_usTriangle, kHit->m_dT, kHit->m_bNearEdge, {}, {}};
            k.m_kWorldPoint = ToD(_kOrigin) + ToD(_kDirection) * kHit->m_dT;
            D3 kN = CrossD(rk.m_akCorner[1] - rk.m_akCorner[0], rk.m_akCorner[2] - rk.m_akCorner[0]);
            double dArea = Dot(kN, kN);
            D3 kP = k.m_kWorldPoint;
            k.m_adWeight[1] = Dot(CrossD(rk.m_akCorner[2] - kP, rk.m_akCorner[0] - kP), kN) / dArea;
            k.m_adWeight[2] = Dot(CrossD(rk.m_akCorner[0] - kP, rk.m_akCorner[1] - kP), kN) / dArea;
            k.m_adWeight[0] = 1 - k.m_adWeight[1] - k.m_adWeight[2];
            kHits.push_back(k);
        }
    }
    return kHits;
}

// Drops the empty slots but keeps the order, so an index into the result need not equal the slot
// number. The pointers still belong to the pick and must not be used after its records are
// replaced.
std::vector<const NiPick::HitRecord *> Records(const NiPick &_rkPick)
{
    std::vector<const NiPick::HitRecord *> k;
    for (ui32x ui = 0; ui < _rkPick.m_kRecords.GetSize(); ui++)
    {
        if (_rkPick.m_kRecords.GetAt(ui))
            k.push_back(_rkPick.m_kRecords.GetAt(ui));
    }
    return k;
}

// Identifies a hit by object and triangle number. A triangle recorded twice by an appended pick
// finds the same entry both times, and null means the pick reported a triangle the reference did
// not hit.
const Expected *Find(const std::vector<Expected> &_rkHits, const NiPick::HitRecord *_pkRecord)
{
    for (const Expected &rk : _rkHits)
    {
        if (rk.m_pkObject == _pkRecord->m_spHitObject && rk.m_usTriangle == _pkRecord->m_usTriangle)
            return &rk;
    }
    return nullptr;
}

// The record's interpolated data against the reference weights.
void CheckRecord(const NiPick &_rkPick, const NiPick::HitRecord &_rkRecord, const Expected &_rkExpected)
{
    // The cast holds because callers first match the record to an expected hit, and those name
    // only triangle geometry. A record from a bounds-level pick may name a node and must not be
    // passed here.
    NiTriBasedGeom *pkGeometry = static_cast<NiTriBasedGeom *>(_rkRecord.m_spHitObject.GetRaw());
    NiGeometryData *pkData = pkGeometry->GetModelData();
    const NiTransform &rkWorld = pkGeometry->GetWorldTransform();
    // The tolerance grows with t, because the error of a float grows with its size.
    EXPECT_NEAR(_rkRecord.m_fDistance, _rkExpected.m_dT, 1e-3 * (1 + _rkExpected.m_dT));
    ui16x ausV[3];
    static_cast<NiTriBasedGeomData *>(pkData)->GetTriangleIndices(_rkRecord.m_usTriangle, ausV[0], ausV[1], ausV[2]);
    for (ui32x ui = 0; ui < 3; ui++)
        EXPECT_EQ(_rkRecord.m_ausVertex[ui], ausV[ui]);
    const double *pdW = _rkExpected.m_adWeight;
    D3 kPoint = _rkExpected.m_kWorldPoint;
    if (_rkPick.m_eSpace == NiPick::MODEL_SPACE)
    {
        const NiPoint3 *pkV = pkData->GetVertices();
        // Weights inside a triangle are unchanged by moving, rotating or scaling it, so the ones
        // found in world space can mix the model-space corners directly.
        kPoint = ToD(pkV[ausV[0]]) * pdW[0] + ToD(pkV[ausV[1]]) * pdW[1] + ToD(pkV[ausV[2]]) * pdW[2];
    }
    EXPECT_LT(std::sqrt(Sqr(ToD(_rkRecord.m_kPoint) - kPoint)), 2e-3);

    // Stays at zero both when texture coordinates were not asked for and when the geometry has
    // none, so the record must hold the default in either case.
    NiPoint2 kUV(0, 0);
    if (_rkPick.m_bWantUV && pkData->GetTextures())
    {
        const NiPoint2 *pk = pkData->GetTextures();
        kUV = NiPoint2(f32x(pk[ausV[0]].x * pdW[0] + pk[ausV[1]].x * pdW[1] + pk[ausV[2]].x * pdW[2]),
                       f32x(pk[ausV[0]].y * pdW[0] + pk[ausV[1]].y * pdW[1] + pk[ausV[2]].y * pdW[2]));
    }
    EXPECT_NEAR(_rkRecord.m_kUV.x, kUV.x, 2e-3f);
    EXPECT_NEAR(_rkRecord.m_kUV.y, kUV.y, 2e-3f);

    NiColorA kColor(1, 1, 1, 1);
    if (_rkPick.m_bWantColor && pkData->GetColors())
    {
        const NiColorA *pk = pkData->GetColors();
        // Taking the channel as a pointer to member lets one formula serve all four channels.
        auto Mix = [&](f32x NiColorA::*_pf) {
            return f32x(pk[ausV[0]].*_pf * pdW[0] + pk[ausV[1]].*_pf * pdW[1] + pk[ausV[2]].*_pf * pdW[2]);
        };
        kColor = NiColorA(Mix(&NiColorA::r), Mix(&NiColorA::g), Mix(&NiColorA::b), Mix(&NiColorA::a));
    }
    EXPECT_NEAR(_rkRecord.m_kColor.r, kColor.r, 2e-3f);
    EXPECT_NEAR(_rkRecord.m_kColor.a, kColor.a, 2e-3f);

    NiPoint3 kNormal;
    if (_rkPick.m_bWantNormal)
    {
        const NiPoint3 *pkV = pkData->GetVertices();
        const NiPoint3 *pkN = pkData->GetNormals();
        // Vertex normals are used only if they were asked for and exist; otherwise the normal of
        // the face is expected, following the winding of the corners.
        if (_rkPick.m_bWantVertexNormal && pkN)
            kNormal = pkN[ausV[0]] * f32x(pdW[0]) + pkN[ausV[1]] * f32x(pdW[1]) + pkN[ausV[2]] * f32x(pdW[2]);
        else
            kNormal = (pkV[ausV[1]] - pkV[ausV[0]]).Cross(pkV[ausV[2]] - pkV[ausV[0]]);
        // A mix of unit normals is shorter than 1, for example 0.71 halfway between two at right
        // angles, so it has to be brought back to unit length.
        kNormal.Unitize();
        if (_rkPick.m_eSpace == NiPick::WORLD_SPACE)
            kNormal = rkWorld.m_Rotate * kNormal;
    }
    EXPECT_LT((_rkRecord.m_kNormal - kNormal).Length(), 2e-3f);
}
} // namespace

TEST_F(PickTest, SceneRaysMatchADoublePrecisionTestOfEveryTriangle)
{
    std::mt19937 kRandom(60);
    NiNodePtr spRoot = MakePickScene(kRandom);
    std::vector<Visited> kVisited;
    Collect(spRoot, false, kVisited);
    // The soup, the strips, the bare shape and the culled one. The detached shape must not appear.
    ASSERT_EQ(kVisited.size(), 4u);

    // Rays from outside towards points on random triangles, and a few at random.
    std::vector<std::pair<NiPoint3, NiPoint3>> kRays;
    std::uniform_real_distribution<f32x> kCoord(-20.0f, 20.0f), kUnit(0.0f, 1.0f);
    for (ui32x ui = 0; ui < 60; ui++)
    {
        // Goes round the four geometries in turn, so each is the target of 15 rays, the culled one
        // included.
        const Visited &rkTarget = kVisited[ui % kVisited.size()];
        std::vector<WorldTriangle> kTriangles = WorldTriangles(*rkTarget.m_pkGeometry);
        const WorldTriangle &rk = kTriangles[kRandom() % kTriangles.size()];
        // Limiting fV to what fU leaves keeps their sum at most 1, so the aimed point stays inside
        // the triangle: with fU = 0.6, fV is at most 0.4.
        f32x fU = kUnit(kRandom), fV = kUnit(kRandom) * (1 - fU);
        D3 kAim = rk.m_akCorner[0] * (1 - fU - fV) + rk.m_akCorner[1] * fU + rk.m_akCorner[2] * fV;
        NiPoint3 kOrigin(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom));
        NiPoint3 kDirection = NiPoint3(f32x(kAim.x), f32x(kAim.y), f32x(kAim.z)) - kOrigin;
        // Two rays in three get a shortened direction and reach their target at t = 1 / 0.3, about
        // 3.33, instead of 1. Hits beyond t = 1 therefore have to count, and distances must be in
        // units of the direction.
        kDirection = kDirection * (ui % 3 == 0 ? 1.0f : 0.3f);
        kRays.push_back({kOrigin, kDirection});
    }
    for (ui32x ui = 0; ui < 10; ui++)
        kRays.push_back({NiPoint3(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom)),
                         NiPoint3(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom))});

    struct Options
    {
        NiPick::HitMode m_eHitMode;
        NiPick::Order m_eOrder;
        NiPick::TestLevel m_eTestLevel;
        NiPick::Space m_eSpace;
        bool m_bFrontOnly, m_bSkipCulled, m_bUV, m_bNormal, m_bVertexNormal, m_bColor, m_bAppend;
    };
    std::vector<Options> kTable;
    ui32x uiRow = 0;
    for (NiPick::HitMode eHit : {NiPick::ALL_HITS, NiPick::NEAREST_HIT})
        for (NiPick::Order eOrder : {NiPick::SORTED, NiPick::UNSORTED})
            for (NiPick::TestLevel eLevel : {NiPick::BOUNDS, NiPick::TRIANGLES})
                for (NiPick::Space eSpace : {NiPick::MODEL_SPACE, NiPick::WORLD_SPACE})
                    for (bool bFront : {false, true})
                    {
                        uiRow++;
                        // The five loops give 32 rows. The other flags are spread by remainders of
                        // the row number instead of being multiplied out. Row 3, for example,
                        // keeps culled objects, wants a normal and a colour but no texture
                        // coordinate, and appends.
                        kTable.push_back({eHit, eOrder, eLevel, eSpace, bFront, uiRow % 2 == 0, uiRow % 3 != 0,
                                          uiRow % 4 != 1, uiRow % 5 < 2, uiRow % 3 != 1, uiRow % 7 == 3});
                    }

    ui32x uiCheckedHits = 0;
    for (const Options &rkOptions : kTable)
    {
        SCOPED_TRACE(testing::Message() << "hit " << rkOptions.m_eHitMode << " order " << rkOptions.m_eOrder
                                        << " level " << rkOptions.m_eTestLevel << " space " << rkOptions.m_eSpace
                                        << " front " << rkOptions.m_bFrontOnly << " skip " << rkOptions.m_bSkipCulled
                                        << " append " << rkOptions.m_bAppend);
        // One pick object serves all the rays of a row, so results left over from an earlier ray
        // would show up as wrong counts.
        NiPick kPick;
        kPick.m_spSceneRoot = spRoot.GetRaw();
        kPick.m_eHitMode = rkOptions.m_eHitMode;
        kPick.m_eOrder = rkOptions.m_eOrder;
        kPick.m_eTestLevel = rkOptions.m_eTestLevel;
        kPick.m_eSpace = rkOptions.m_eSpace;
        kPick.m_bFrontFacesOnly = rkOptions.m_bFrontOnly;
        kPick.m_bSkipAppCulled = rkOptions.m_bSkipCulled;
        kPick.m_bWantUV = rkOptions.m_bUV;
        kPick.m_bWantNormal = rkOptions.m_bNormal;
        kPick.m_bWantVertexNormal = rkOptions.m_bVertexNormal;
        kPick.m_bWantColor = rkOptions.m_bColor;
        for (const auto &[kOrigin, kDirection] : kRays)
        {
            std::vector<Expected> kHits =
                ExpectedHits(kVisited, kOrigin, kDirection, rkOptions.m_bFrontOnly, rkOptions.m_bSkipCulled);
            // One hit close to an edge makes the whole ray doubtful, because the count, the order
            // and the nearest hit could each change with it.
            bool bUnsure = std::any_of(kHits.begin(), kHits.end(), [](const Expected &k) { return k.m_bNearEdge; });
            // For an appending row the same ray is picked twice, first replacing the old records
            // and then adding to them, so what must be kept is known exactly.
            if (rkOptions.m_bAppend)
                kPick.PickObjects(kOrigin, kDirection);
            ui32x uiBefore = rkOptions.m_bAppend ? kPick.m_kRecords.GetUsedCount() : 0;
            bool bResult = kPick.PickObjects(kOrigin, kDirection, rkOptions.m_bAppend);
            std::vector<const NiPick::HitRecord *> kRecords = Records(kPick);

            if (rkOptions.m_eTestLevel == NiPick::BOUNDS)
            {
                // Bound pruning alone: every geometry (or the root for nearest-hit) whose
                // sphere chain the ray meets, in walk order.
                std::vector<const NiAVObject *> kExpected;
                if (NiPick::RayHitsBound(spRoot, kOrigin, kDirection))
                {
                    // The nearest-hit walk ends at the first bound it meets, and that is the
                    // root's, so no geometry is expected in this mode.
                    if (rkOptions.m_eHitMode == NiPick::NEAREST_HIT)
                        kExpected.push_back(spRoot);
                    for (const Visited &rk : kVisited)
                    {
                        if (rkOptions.m_eHitMode == NiPick::NEAREST_HIT ||
                            (rkOptions.m_bSkipCulled && rk.m_bCulled))
                            continue;
                        bool bMet = true;
                        // A miss at any node hides everything below it, so the spheres of all the
                        // parents have to be met as well as the geometry's own.
                        for (NiAVObject *pk = rk.m_pkGeometry; pk; pk = pk->GetParent())
                            bMet = bMet && NiPick::RayHitsBound(pk, kOrigin, kDirection);
                        if (bMet)
                            kExpected.push_back(rk.m_pkGeometry);
                    }
                }
                ASSERT_EQ(kRecords.size(), kExpected.size() + uiBefore);
                // Earlier records keep their places at the front and the new ones follow, hence
                // the offset.
                for (ui32x ui = 0; ui < kExpected.size(); ui++)
                    EXPECT_EQ(kRecords[uiBefore + ui]->m_spHitObject, kExpected[ui]);
                EXPECT_EQ(bResult, !kExpected.empty());
                continue;
            }
            // Comes after the bounds branch on purpose: closeness to a triangle's edge has no
            // bearing on a test of spheres.
            if (bUnsure)
                continue;
            EXPECT_EQ(bResult, !kHits.empty());
            if (kHits.empty())
            {
                EXPECT_EQ(kRecords.size(), uiBefore);
                continue;
            }
            uiCheckedHits++;
            std::vector<Expected> kAll = kHits;
            // The same ray was recorded twice, so the reference hits are doubled to match.
            if (rkOptions.m_bAppend)
                kAll.insert(kAll.end(), kHits.begin(), kHits.end());
            auto kNearest = std::min_element(kAll.begin(), kAll.end(),
                                             [](const Expected &a, const Expected &b) { return a.m_dT < b.m_dT; });
            if (rkOptions.m_eHitMode == NiPick::NEAREST_HIT)
            {
                // One record even for an appending row: at triangle level a nearest-hit pick keeps
                // a single result, whereas the bounds branch above expects the earlier record and
                // the new one.
                ASSERT_EQ(kRecords.size(), 1u);
                ASSERT_EQ(kPick.m_kRecords.GetAt(0), kRecords[0]);
                const Expected *pk = Find(kHits, kRecords[0]);
                ASSERT_NE(pk, nullptr);
                if (rkOptions.m_eOrder == NiPick::SORTED)
                {
                    // Compares t and not the identity of the triangle, because two triangles can
                    // be equally near within float precision and either one is then a correct
                    // answer.
                    EXPECT_NEAR(pk->m_dT, kNearest->m_dT, 1e-4 * (1 + kNearest->m_dT));
                }
                else if (!rkOptions.m_bAppend)
                {
                    // The reference list is in walk order, so its first entry is the hit an
                    // unsorted walk has to stop at. Appended picks are left out of this check.
                    EXPECT_TRUE(pk->m_pkObject == kHits[0].m_pkObject && pk->m_usTriangle == kHits[0].m_usTriangle);
                }
                CheckRecord(kPick, *kRecords[0], *pk);
                continue;
            }
            ASSERT_EQ(kRecords.size(), kAll.size());
            for (ui32x ui = 0; ui < kRecords.size(); ui++)
            {
                const Expected *pk = Find(kHits, kRecords[ui]);
                ASSERT_NE(pk, nullptr);
                CheckRecord(kPick, *kRecords[ui], *pk);
                if (ui == 0)
                    continue;
                if (rkOptions.m_eOrder == NiPick::SORTED)
                {
                    // Equal distances are allowed, since triangles may meet the ray at the same
                    // point.
                    EXPECT_LE(kRecords[ui - 1]->m_fDistance, kRecords[ui]->m_fDistance);
                }
                else if (!rkOptions.m_bAppend)
                {
                    // Compares walk position first and triangle number second, so (0, 7) comes
                    // before (2, 1). The strict comparison also rules out a triangle recorded
                    // twice.
                    EXPECT_LT(std::make_pair(Find(kHits, kRecords[ui - 1])->m_uiWalk,
                                             Find(kHits, kRecords[ui - 1])->m_usTriangle),
                              std::make_pair(pk->m_uiWalk, pk->m_usTriangle));
                }
            }
        }
    }
    // Most aimed rays must have been compared, not skipped as too close to an edge.
    EXPECT_GT(uiCheckedHits, 16u * 40u);
}

TEST_F(PickTest, RecordsOfEarlierPicksStayWhenAnAppendedPickMisses)
{
    NiTriShapePtr spStack = Updated(MakeShape(Stack()));
    NiPick kPick;
    kPick.m_spSceneRoot = spStack.GetRaw();
    ASSERT_TRUE(kPick.PickObjects(NiPoint3(0, 0, 10), DOWN));
    EXPECT_FALSE(kPick.PickObjects(NiPoint3(50, 0, 10), DOWN, true));
    // The first ray runs down the diagonal shared by the two triangles of each square, so the
    // three layers give 6 records. The appended miss returns false because it found nothing
    // itself, though records are still held.
    EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 6u);
    EXPECT_FALSE(kPick.PickObjects(NiPoint3(50, 0, 10), DOWN));
    // Without append the old records go even when the new ray misses, so a caller cannot mistake
    // them for its own result.
    EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), 0u);
    kPick.m_spSceneRoot = nullptr;
    // A pick without a scene root reports no hit instead of failing.
    EXPECT_FALSE(kPick.PickObjects(NiPoint3(0, 0, 10), DOWN));
}
