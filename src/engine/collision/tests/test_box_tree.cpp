// The oriented-box tree: its shape and boxes on random shapes and strips, its splitting rule,
// stamps, picks against the triangle walk, and pair queries against brute force over every
// triangle pair, with the handlers' answers and the record they see.
#include "BoxTreeHelpers.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiInit.h"
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace
{
// A geometry with collision data and a tree of bin size 1.
struct TreeObject
{
    // Counted reference that keeps the geometry alive as long as this struct; the collision data
    // below is reached through it.
    NiPointer<NiTriBasedGeom> m_spGeometry;
    // Raw pointer without ownership. It is valid only while the geometry keeps its collision
    // object, so a copy of the struct must carry the geometry along.
    NiCollisionData *m_pkData = nullptr;

    // Asks the collision data on each call instead of caching the pointer, so the result follows
    // whatever tree the data holds at that moment.
    NiOrientedBoxTree *Tree() const { return m_pkData->GetBoxTree(); }
    // Moves the owner, brings the world points along and changes the tree's stamp.
    void Place(const NiMatrix3 &_rkRotate, const NiPoint3 &_rkTranslate, f32x _fScale)
    {
        m_spGeometry->SetRotate(_rkRotate);
        m_spGeometry->SetTranslate(_rkTranslate);
        m_spGeometry->SetScale(_fScale);
        // Update must come before UpdateWorldPoints: it turns the local rotation, translation and
        // scale into the world transform from which the points are computed.
        m_spGeometry->Update(0.0f);
        m_pkData->UpdateWorldPoints();
        // Nodes recompute their world box only when they are handed a stamp other than the one
        // they hold. Without this step a query after the move would still work with the old boxes.
        Tree()->m_uiUpdateStamp++;
    }
};

// Wraps a fresh geometry and builds its tree. The counted pointer takes the geometry before
// anything else touches it, and the transform is updated before the collision data and the tree
// are made.
TreeObject MakeTreeObject(NiTriBasedGeom *_pkGeometry)
{
    TreeObject k;
    k.m_spGeometry = _pkGeometry;
    _pkGeometry->Update(0.0f);
    k.m_pkData = new NiCollisionData;
    k.m_pkData->SetSceneObject(_pkGeometry);
    k.m_pkData->SetCollisionMode(NiCollisionData::USE_OBB);
    // Bin size 1 lets the tree split down to single triangles, which the leaf counts and the
    // splitting test rely on.
    k.m_pkData->CreateBoxTree(1);
    return k;
}

// Makes a grid strip with uneven heights: 4 cells give MakeTerrain(4, 3). Only the vertices are
// jittered, by up to 0.3 in x and y and 1.5 in z, so the strip's indices stay valid and
// neighbouring triangles still share their corners.
NiTriBasedGeom *RandomStrips(std::mt19937 &_rkRandom, ui32x _uiCells)
{
    Terrain kTerrain = MakeTerrain(_uiCells, _uiCells / 2 + 1);
    std::uniform_real_distribution<f32x> kJitter(-0.3f, 0.3f);
    for (NiPoint3 &rk : kTerrain.m_kMesh.m_kVertices)
        rk += NiPoint3(kJitter(_rkRandom), kJitter(_rkRandom), kJitter(_rkRandom) * 5.0f);
    return new TestStrips(new TestStripData(kTerrain.m_kMesh, kTerrain.m_kStrip));
}

// The triangles under a node, by their first world corner.
std::set<const NiPoint3 *> TrianglesUnder(NiOrientedBoxBranch *_pkNode)
{
    // The address of the first corner serves as the triangle's identity. That works for soups,
    // where each triangle has three vertices of its own; in a strip two triangles can start at the
    // same vertex and would merge into one entry.
    std::set<const NiPoint3 *> k;
    for (NiOrientedBoxLeaf *pkLeaf : Leaves(_pkNode))
        k.insert(pkLeaf->m_apkCorner[0]);
    return k;
}

// Gives the leaf count the tree should have. For strips it skips triangles that repeat an index,
// since those only join the rows; for a NiTriShape it counts each triangle, whatever its indices.
ui32x NonDegenerateTriangles(NiTriBasedGeom &_rkGeometry)
{
    NiTriBasedGeomData *pkData = static_cast<NiTriBasedGeomData *>(_rkGeometry.GetModelData());
    ui32x uiCount = 0;
    for (ui16x us = 0; us < pkData->GetTriangleCount(); us++)
    {
        ui16x a, b, c;
        pkData->GetTriangleIndices(us, a, b, c);
        // The condition adds 1 or 0. Indices 4, 4, 5 in a strip add nothing, while 4, 5, 6 add
        // one.
        uiCount += (a != b && b != c && a != c) || NiIsKindOf<NiTriShape>(&_rkGeometry);
    }
    return uiCount;
}

// The handlers' log.
struct HandlerCall
{
    // These pointers are only compared with the expected objects and never followed, so the log
    // needs no counted references.
    NiAVObject *m_pkObjectA, *m_pkObjectB, *m_pkOwnerA, *m_pkOwnerB;
    f32x m_fTime;
    NiPoint3 m_kPoint, m_kNormalA, m_kNormalB;
    // Address of the leaf's array of corner pointers, which identifies the leaf in the brute-force
    // map. It is null when the query stopped at boxes and no triangle was reached.
    NiPoint3 *const *m_ppkTriangleA;
    NiPoint3 *const *m_ppkTriangleB;
};
// File-level because a collision handler is a plain function pointer and cannot carry a log of its
// own. Tests clear it between queries.
std::vector<HandlerCall> s_kCalls;
// What LoggingHandler returns, chosen by the object it sees as A. An object without an entry
// answers 0.
std::map<NiAVObject *, i32x> s_kAnswers;

// Serves both sides with one function: handler B receives the contact with its own object as A, so
// looking up object A finds the answer meant for whichever side is being called.
i32x LoggingHandler(NiCollisionContact &_rk)
{
    s_kCalls.push_back({_rk.m_pkObjectA, _rk.m_pkObjectB, _rk.m_pkOwnerA, _rk.m_pkOwnerB, _rk.m_fTime, _rk.m_kPoint,
                        _rk.m_kNormalA, _rk.m_kNormalB, _rk.m_ppkTriangleA, _rk.m_ppkTriangleB});
    // operator[] inserts a zero for an unknown object, so the default answer is 0 and a query with
    // no prepared answers runs on through all its contacts.
    return s_kAnswers[_rk.m_pkObjectA];
}

// Starts and stops the engine around each test and empties the handler globals. The globals
// outlive a test and hold raw addresses, which a later allocation could reuse and so match a stale
// answer.
class BoxTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        s_kCalls.clear();
        s_kAnswers.clear();
    }
    // Runs after the test body has returned, so the counted pointers that are local to the test
    // have already let go of their objects.
    void TearDown() override { NiShutdown(); }
};

// A named check. std::function lets the lambdas capture the random generator and helpers of the
// test that lists them.
struct TreeCase
{
    const char *m_pcName;
    std::function<void()> m_fnCheck;
};
} // namespace

// Even rounds use soups of 2, 16, 30, 44, 58 and 72 triangles, odd rounds strips of 4 to 14 cells.
// Each tree is checked for its node counts, then for containment in model space and after three
// moves in world space.
TEST_F(BoxTreeTest, ShapesAndStripsGetOneLeafPerTriangleAndBoxesThatHoldThem)
{
    std::mt19937 kRandom(124);
    for (ui32x uiRound = 0; uiRound < 12; uiRound++)
    {
        SCOPED_TRACE(uiRound);
        NiTriBasedGeom *pkGeometry = uiRound % 2 ? RandomStrips(kRandom, 3 + uiRound)
                                                 : MakeShape(RandomSoup(kRandom, 2 + uiRound * 7, 4.0f, 1.5f));
        TreeObject kObject = MakeTreeObject(pkGeometry);
        ASSERT_NE(kObject.Tree(), nullptr);
        ui32x uiBranches = 0, uiLeaves = 0;
        ForEachNode(kObject.Tree()->m_pkTop, [&](NiOrientedBoxBranch *_pk) {
            if (_pk->IsLeaf())
                uiLeaves++;
            else
            {
                uiBranches++;
                EXPECT_TRUE(_pk->m_pkChildA && _pk->m_pkChildB);
            }
        });
        ui32x uiTriangles = NonDegenerateTriangles(*pkGeometry);
        EXPECT_EQ(uiLeaves, uiTriangles);
        // A binary tree whose inner nodes all have two children has one inner node fewer than
        // leaves: 16 triangles give 16 leaves and 15 branches.
        EXPECT_EQ(uiBranches, uiTriangles - 1);

        // Model boxes hold the model corners; world boxes the world corners, after moves.
        const NiPoint3 *pkModel = pkGeometry->GetModelData()->GetVertices();
        // Corners are pointers into the world point array, so a corner minus this base is its
        // vertex index.
        const NiPoint3 *pkWorldBase = kObject.m_pkData->GetWorldPoints();
        // Tests each node against the corners of all leaves below it, not just its children, so a
        // box that is too small at any level shows up.
        auto CheckBoxes = [&](bool _bWorld) {
            ForEachNode(kObject.Tree()->m_pkTop, [&](NiOrientedBoxBranch *_pkNode) {
                for (NiOrientedBoxLeaf *pkLeaf : Leaves(_pkNode))
                {
                    for (NiPoint3 *pkCorner : pkLeaf->m_apkCorner)
                    {
                        // A corner at pkWorldBase + 5 stands for vertex 5, so its model position
                        // is pkModel[5]. In world space the corner pointer is read directly and
                        // shows the points last written by UpdateWorldPoints.
                        const NiPoint3 &rkPoint = _bWorld ? *pkCorner : pkModel[pkCorner - pkWorldBase];
                        EXPECT_TRUE(BoxHolds(_bWorld ? _pkNode->m_kWorldBox : _pkNode->m_kModelBox, rkPoint, 1e-3));
                    }
                }
            });
        };
        CheckBoxes(false);
        for (ui32x uiMove = 0; uiMove < 3; uiMove++)
        {
            // The three moves use x offsets 0, 7 and 14 with scales 0.5, 1.5 and 2.5, so boxes are
            // checked both shrunk and enlarged.
            kObject.Place(RandomRotation(kRandom), NiPoint3(f32x(uiMove) * 7.0f, -3.0f, 2.0f), 0.5f + f32x(uiMove));
            ForEachNode(kObject.Tree()->m_pkTop, [&](NiOrientedBoxBranch *_pk) {
                // Place only raises the tree's stamp. No query runs here to visit the nodes, so
                // each one has to be refreshed by hand before its world box is read.
                _pk->Refresh(kObject.m_spGeometry, kObject.Tree()->m_uiUpdateStamp);
            });
            CheckBoxes(true);
        }
    }
}

// Recomputes the split of each branch from its model box and the triangle centroids and compares
// it with the triangles found under child A. The branch's own box supplies the centre and the
// axes, so the check needs no knowledge of how the box was fitted.
TEST_F(BoxTreeTest, BranchesSplitByTheFirstAxisThatSeparatesCentroidsElseInTheMiddle)
{
    std::mt19937 kRandom(3);
    // Counts branches by the axis that split them: 0, 1 or 2, with -1 for a cut in the middle. The
    // end of the test uses it to prove that the random input reached these paths.
    std::map<i32x, ui32x> kOutcomes;
    auto CheckTree = [&](TreeObject &_rkObject) {
        const NiPoint3 *pkModel = _rkObject.m_spGeometry->GetModelData()->GetVertices();
        const NiPoint3 *pkBase = _rkObject.m_pkData->GetWorldPoints();
        auto Centroid = [&](const NiPoint3 *_pkCorner) {
            // Reads three consecutive vertices, which is right only because both meshes used here
            // store each triangle's corners side by side and in order.
            const NiPoint3 *pk = &pkModel[_pkCorner - pkBase];
            return (pk[0] + pk[1] + pk[2]) * 0.33333334f;
        };
        ForEachNode(_rkObject.Tree()->m_pkTop, [&](NiOrientedBoxBranch *_pk) {
            if (_pk->IsLeaf())
                return;
            std::set<const NiPoint3 *> kAll = TrianglesUnder(_pk), kA = TrianglesUnder(_pk->m_pkChildA);
            i32x iAxis = -1;
            // Axes are tried in order and the loop ends at the first that separates, so a later
            // axis that would also separate must not be the one used.
            for (i32x i = 0; i < 3 && iAxis < 0; i++)
            {
                std::set<const NiPoint3 *> kLeft;
                bool bTie = false;
                for (const NiPoint3 *pk : kAll)
                {
                    // Signed distance of the centroid from the box centre along the axis. Strictly
                    // positive belongs to child A, negative to the other child.
                    f32x fD = (Centroid(pk) - _pk->m_kModelBox.m_kCenter) * _pk->m_kModelBox.m_akAxis[i];
                    bTie = bTie || fD == 0.0f;
                    if (fD > 0.0f)
                        kLeft.insert(pk);
                }
                // A centroid exactly on the dividing plane leaves the side to rounding, so the
                // branch is left out altogether and is not counted as an outcome.
                if (bTie)
                    return;
                // An axis separates only if both sides get something. With 5 triangles, 5 or 0 on
                // the positive side sends the search on to the next axis.
                if (!kLeft.empty() && kLeft.size() < kAll.size())
                {
                    iAxis = i;
                    EXPECT_EQ(kA, kLeft) << "axis " << i;
                }
            }
            if (iAxis < 0)
            {
                // Child A gets the larger half when the count is odd: 5 triangles give 4 / 2 + 1 =
                // 3, and 6 give 5 / 2 + 1 = 3 in integer arithmetic.
                EXPECT_EQ(kA.size(), (kAll.size() - 1) / 2 + 1);
            }
            kOutcomes[iAxis]++;
        });
    };
    for (ui32x uiRound = 0; uiRound < 40; uiRound++)
    {
        TreeObject kObject = MakeTreeObject(MakeShape(RandomSoup(kRandom, 3 + uiRound % 9, 2.0f, 2.5f)));
        CheckTree(kObject);
    }
    // Triangles around one centroid, one of them long: every axis leaves the centroids on one
    // side of the box centre, so the range is cut in the middle.
    for (ui32x uiRound = 0; uiRound < 10; uiRound++)
    {
        MeshArrays kMesh;
        std::uniform_real_distribution<f32x> kCoord(-1.0f, 1.0f);
        for (ui32x ui = 0; ui < 6; ui++)
        {
            NiPoint3 kA(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom));
            NiPoint3 kB(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom));
            if (ui == 0)
                kA = NiPoint3(6.0f, 5.0f, 4.0f);
            // The third corner makes the three sum to zero, so the centroid lies at the origin up
            // to rounding: (6, 5, 4) and (0.5, 0, 0) give (-6.5, -5, -4).
            NiPoint3 kC = -(kA + kB);
            for (const NiPoint3 &rk : {kA, kB, kC})
            {
                // The index is the vertex count before the push, so the order of these two lines
                // matters. The result is the plain sequence 0 to 17.
                kMesh.m_kIndices.push_back(ui16x(kMesh.m_kVertices.size()));
                kMesh.m_kVertices.push_back(rk);
            }
        }
        TreeObject kObject = MakeTreeObject(MakeShape(kMesh));
        CheckTree(kObject);
    }
    // Guards the test itself: if the shapes stopped producing one of these outcomes, the
    // comparisons above would pass without having tested it. Axes 1 and 2 are counted together.
    EXPECT_GT(kOutcomes[0], 0u);
    EXPECT_GT(kOutcomes[-1], 0u);
    EXPECT_GT(kOutcomes[1] + kOutcomes[2], 0u);
}

// Sends the same rays through the ordinary scene pick and through the tree and compares the hits.
// The walk is the reference, so no expected numbers are needed.
TEST_F(BoxTreeTest, PicksThroughTheTreeFindWhatTheTriangleWalkFinds)
{
    std::mt19937 kRandom(9);
    std::uniform_real_distribution<f32x> kCoord(-8.0f, 8.0f);
    for (ui32x uiRound = 0; uiRound < 6; uiRound++)
    {
        SCOPED_TRACE(uiRound);
        NiTriBasedGeom *pkGeometry = uiRound % 2 ? RandomStrips(kRandom, 6) : MakeShape(RandomSoup(kRandom, 60, 4.0f, 2.0f));
        TreeObject kObject = MakeTreeObject(pkGeometry);
        kObject.Place(RandomRotation(kRandom), NiPoint3(1, 2, 3), 1.25f);
        for (ui32x uiRay = 0; uiRay < 150; uiRay++)
        {
            NiPoint3 kOrigin(kCoord(kRandom), kCoord(kRandom), 20.0f);
            // Aims from z = 20 at a random point of the cube from -8 to 8. The direction is not
            // normalised, so distances come out as multiples of its length.
            NiPoint3 kDirection = NiPoint3(kCoord(kRandom), kCoord(kRandom), kCoord(kRandom)) - kOrigin;
            NiPick kWalk, kTree;
            kWalk.m_spSceneRoot = kObject.m_spGeometry.GetRaw();
            // Even rays accept front faces only, odd rays both sides. Both picks must get the same
            // setting or their hit counts could not agree.
            kWalk.m_bFrontFacesOnly = kTree.m_bFrontFacesOnly = uiRay % 2 == 0;
            // Set on the tree's pick alone. The comparison with the walk holds only because the
            // tree records in world space regardless of this option.
            kTree.m_eSpace = NiPick::MODEL_SPACE;
            kTree.m_bWantNormal = true;
            kWalk.PickObjects(kOrigin, kDirection);
            bool bHit = false;
            EXPECT_EQ(kObject.Tree()->Pick(kOrigin, kDirection, kTree, bHit, kObject.m_spGeometry,
                                           kObject.Tree()->m_uiUpdateStamp),
                      0);
            // Fatal on a mismatch, because the loops below read both record lists with one index.
            ASSERT_EQ(kTree.m_kRecords.GetUsedCount(), kWalk.m_kRecords.GetUsedCount());
            EXPECT_EQ(bHit, kWalk.m_kRecords.GetUsedCount() > 0);
            std::vector<std::pair<f32x, NiPoint3>> kA, kB;
            for (ui32x ui = 0; ui < kTree.m_kRecords.GetSize(); ui++)
            {
                const NiPick::HitRecord *pk = kTree.m_kRecords.GetAt(ui);
                kA.push_back({pk->m_fDistance, pk->m_kPoint});
                EXPECT_EQ(pk->m_spHitObject.GetRaw(), kObject.m_spGeometry.GetRaw());
                EXPECT_NEAR(pk->m_kNormal.Length(), 1.0f, 1e-4f);
                kB.push_back({kWalk.m_kRecords.GetAt(ui)->m_fDistance, kWalk.m_kRecords.GetAt(ui)->m_kPoint});
            }
            // The two picks may find the triangles in different orders, so both lists are sorted
            // by distance before they are compared entry by entry.
            auto Less = [](const auto &a, const auto &b) { return a.first < b.first; };
            std::sort(kA.begin(), kA.end(), Less);
            std::sort(kB.begin(), kB.end(), Less);
            for (ui32x ui = 0; ui < kA.size(); ui++)
            {
                // The allowance grows with the distance: 0.002 at distance 1 and 0.003 at distance
                // 2.
                EXPECT_NEAR(kA[ui].first, kB[ui].first, 1e-3f * (1.0f + kB[ui].first));
                // The point is origin plus direction times distance, so an error in the distance
                // is magnified by the direction's length. The tolerance scales with it.
                EXPECT_LT((kA[ui].second - kB[ui].second).Length(), 2e-3f * kDirection.Length());
            }
        }
    }
}

// Compares TestCollision and FindCollisions on moving trees with a loop over all leaf pairs.
// Sampling gives an independent check of whether anything meets, FindFirstContact the exact
// contacts the handlers should see.
TEST_F(BoxTreeTest, PairQueriesAgreeWithBruteForceOverEveryTrianglePair)
{
    std::mt19937 kRandom(125);
    std::uniform_real_distribution<f32x> kSpeed(-6.0f, 6.0f);
    ui32x uiMeetings = 0, uiContacts = 0;
    for (ui32x uiRound = 0; uiRound < 24; uiRound++)
    {
        SCOPED_TRACE(uiRound);
        TreeObject kA = MakeTreeObject(uiRound % 3 == 2 ? RandomStrips(kRandom, 4)
                                                        : MakeShape(RandomSoup(kRandom, 14, 2.5f, 1.2f)));
        TreeObject kB = MakeTreeObject(MakeShape(RandomSoup(kRandom, 12, 2.5f, 1.2f)));
        kA.Place(RandomRotation(kRandom), NiPoint3(0, 0, 0), 1.0f);
        kB.Place(RandomRotation(kRandom), NiPoint3(kSpeed(kRandom), kSpeed(kRandom), 1.0f), 0.8f);
        NiOrientedBoxTree *pkTreeA = kA.Tree(), *pkTreeB = kB.Tree();
        // The step is set on tree A only, the tree on which both queries below are called. Each
        // tree has its own velocity.
        pkTreeA->m_fTimeStep = 0.5f;
        pkTreeA->m_kVelocity = NiPoint3(kSpeed(kRandom), kSpeed(kRandom), kSpeed(kRandom));
        pkTreeB->m_kVelocity = NiPoint3(kSpeed(kRandom), kSpeed(kRandom), kSpeed(kRandom));
        kA.m_pkData->m_pfnCollisionHandler = &LoggingHandler;
        kB.m_pkData->m_pfnCollisionHandler = &LoggingHandler;

        // Brute force: every pair of leaves, sampled over the step and through FindFirstContact.
        bool bSampledMeeting = false;
        // Keyed by the addresses of the two corner arrays, the same addresses a handler receives,
        // so a logged call can be looked up directly.
        std::map<std::pair<const void *, const void *>, std::pair<f32x, NiPoint3>> kExpected;
        for (NiOrientedBoxLeaf *pkLeafA : Leaves(pkTreeA->m_pkTop))
        {
            for (NiOrientedBoxLeaf *pkLeafB : Leaves(pkTreeB->m_pkTop))
            {
                NiPoint3 akA[3], akB[3];
                for (ui32x ui = 0; ui < 3; ui++)
                {
                    akA[ui] = *pkLeafA->m_apkCorner[ui];
                    akB[ui] = *pkLeafB->m_apkCorner[ui];
                }
                // A negative result means that none of the sampled times showed a meeting.
                if (FirstSampledTriangleContact(akA, pkTreeA->m_kVelocity, akB, pkTreeB->m_kVelocity, 0.5, 64) >= 0)
                    bSampledMeeting = true;
                f32x fTime;
                NiPoint3 kPoint;
                if (NiOrientedBoxLeaf::FindFirstContact(*pkLeafA, pkTreeA->m_kVelocity, *pkLeafB, pkTreeB->m_kVelocity,
                                                        0.5f, fTime, kPoint))
                    kExpected[{pkLeafA->m_apkCorner, pkLeafB->m_apkCorner}] = {fTime, kPoint};
            }
        }
        bool bTest = pkTreeA->TestCollision(pkTreeB, kA.m_spGeometry, kB.m_spGeometry, -1, -1);
        // One direction only. Sampling can step over a brief touch, so the tree may rightly answer
        // true when no sample met.
        if (bSampledMeeting)
        {
            EXPECT_TRUE(bTest);
        }
        uiMeetings += bSampledMeeting;

        ui8x ucFound = 0;
        // The answer map is empty, so both handlers answer 0. The query therefore returns 0 and
        // goes through every contact instead of stopping early.
        EXPECT_EQ(pkTreeA->FindCollisions(pkTreeB, kA.m_spGeometry, kB.m_spGeometry, kA.m_spGeometry, kB.m_spGeometry,
                                          -1, -1, ucFound),
                  0);
        EXPECT_EQ(ucFound != 0, !kExpected.empty());
        // Each pair reaches both handlers once; the first call of each is handler A's.
        ASSERT_EQ(s_kCalls.size(), 2 * kExpected.size());
        std::set<std::pair<const void *, const void *>> kSeen;
        for (ui32x ui = 0; ui < s_kCalls.size(); ui += 2)
        {
            const HandlerCall &rkA = s_kCalls[ui];
            const HandlerCall &rkB = s_kCalls[ui + 1];
            EXPECT_EQ(rkA.m_pkObjectA, kA.m_spGeometry);
            EXPECT_EQ(rkB.m_pkObjectA, kB.m_spGeometry);
            // Only the objects and normals change places for handler B. The triangles keep their
            // order, so one key fits both calls of a pair.
            EXPECT_EQ(rkB.m_ppkTriangleA, rkA.m_ppkTriangleA);
            std::pair<const void *, const void *> kKey{rkA.m_ppkTriangleA, rkA.m_ppkTriangleB};
            // The insert fails if the same pair was reported before, which catches a pair visited
            // twice during the descent.
            EXPECT_TRUE(kSeen.insert(kKey).second);
            auto kFound = kExpected.find(kKey);
            ASSERT_NE(kFound, kExpected.end());
            // Compared without a tolerance: the query must report the very time and point that
            // FindFirstContact gave for the same leaves, velocities and step.
            EXPECT_EQ(rkA.m_fTime, kFound->second.first);
            EXPECT_EQ(rkA.m_kPoint, kFound->second.second);
        }
        uiContacts += ui32x(kExpected.size());
        s_kCalls.clear();
    }
    // Makes sure the random placements produced enough meetings and contacts for the comparisons
    // to mean something.
    EXPECT_GT(uiMeetings, 4u);
    EXPECT_GT(uiContacts, 10u);
}

// Small named cases that share one generator. Adding, removing or reordering cases changes the
// random shapes that later ones receive.
TEST_F(BoxTreeTest, EdgeCases)
{
    std::mt19937 kRandom(1240);
    auto TwoSoups = [&](NiPoint3 _kOffsetB) {
        // Braced initialisation evaluates its elements from left to right, so the first tree
        // always gets the first soup from the generator.
        std::pair<TreeObject, TreeObject> k{MakeTreeObject(MakeShape(RandomSoup(kRandom, 10, 1.0f, 1.0f))),
                                            MakeTreeObject(MakeShape(RandomSoup(kRandom, 10, 1.0f, 1.0f)))};
        k.second.Place(NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), _kOffsetB, 1.0f);
        k.first.Place(NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), NiPoint3::ZERO, 1.0f);
        return k;
    };
    // Collects the stamps below the top. New nodes hold 0, so a remaining 0 proves that a query
    // did not refresh that node. The top is left out because a query refreshes it to compare the
    // outer boxes.
    auto ChildrenStamps = [](NiOrientedBoxTree *_pkTree) {
        std::vector<ui32x> k;
        ForEachNode(_pkTree->m_pkTop, [&](NiOrientedBoxBranch *_pk) {
            if (_pk != _pkTree->m_pkTop)
                k.push_back(_pk->m_uiStamp);
        });
        return k;
    };
    std::vector<TreeCase> kCases = {
        {"one triangle gives a tree whose top is a leaf",
         [&] {
             TreeObject k = MakeTreeObject(MakeShape(RandomSoup(kRandom, 1, 1.0f, 1.0f)));
             ASSERT_NE(k.Tree(), nullptr);
             EXPECT_TRUE(k.Tree()->m_pkTop->IsLeaf());
         }},
        {"top boxes apart: false without visiting the children",
         [&] {
             auto [kA, kB] = TwoSoups(NiPoint3(50, 0, 0));
             EXPECT_FALSE(kA.Tree()->TestCollision(kB.Tree(), kA.m_spGeometry, kB.m_spGeometry, -1, -1));
             for (ui32x uiStamp : ChildrenStamps(kA.Tree()))
                 EXPECT_EQ(uiStamp, 0u);
             for (ui32x uiStamp : ChildrenStamps(kB.Tree()))
                 EXPECT_EQ(uiStamp, 0u);
             // A tree tested against itself answers false, even though its boxes coincide.
             EXPECT_FALSE(kA.Tree()->TestCollision(kA.Tree(), kA.m_spGeometry, kA.m_spGeometry, -1, -1));
         }},
        {"depth 0 answers true as soon as the top boxes overlap",
         [&] {
             auto [kA, kB] = TwoSoups(NiPoint3(0.2f, 0, 0));
             // The limit of 0 on A is enough to stop the descent, although B is given -1, which
             // sets no such limit.
             EXPECT_TRUE(kA.Tree()->TestCollision(kB.Tree(), kA.m_spGeometry, kB.m_spGeometry, 0, -1));
             for (ui32x uiStamp : ChildrenStamps(kA.Tree()))
                 EXPECT_EQ(uiStamp, 0u);
         }},
        {"handlers answering 1 and 0 give 1, a 2 gives 2, none gives 0 with the found byte set",
         [&] {
             auto [kA, kB] = TwoSoups(NiPoint3(0.2f, 0, 0));
             NiAVObject *pkA = kA.m_spGeometry, *pkB = kB.m_spGeometry;
             struct Row
             {
                 bool m_bHandlerA, m_bHandlerB;
                 i32x m_iA, m_iB, m_iResult;
             };
             // In these rows the result is the larger of the two answers: 0 and 2 give 2, 2 and 1
             // also give 2. A missing handler contributes nothing.
             for (const Row &rk : {Row{true, true, 1, 0, 1}, Row{true, true, 0, 2, 2}, Row{true, true, 2, 1, 2},
                                   Row{true, true, 0, 0, 0}, Row{false, false, 0, 0, 0}, Row{false, true, 0, 1, 1}})
             {
                 kA.m_pkData->m_pfnCollisionHandler = rk.m_bHandlerA ? &LoggingHandler : nullptr;
                 kB.m_pkData->m_pfnCollisionHandler = rk.m_bHandlerB ? &LoggingHandler : nullptr;
                 s_kAnswers[pkA] = rk.m_iA;
                 s_kAnswers[pkB] = rk.m_iB;
                 s_kCalls.clear();
                 ui8x ucFound = 0;
                 EXPECT_EQ(kA.Tree()->FindCollisions(kB.Tree(), pkA, pkB, pkA, pkB, 0, 0, ucFound), rk.m_iResult);
                 EXPECT_EQ(ucFound, 1);
                 // With depth 0 the overlap of the top boxes is a single contact, so each
                 // installed handler is called once. In the row where A answers 2, B must still be
                 // called.
                 EXPECT_EQ(s_kCalls.size(), ui32x(rk.m_bHandlerA) + ui32x(rk.m_bHandlerB));
             }
         }},
        {"handler B sees its own object and normal first; owners and triangles stay",
         [&] {
             auto [kA, kB] = TwoSoups(NiPoint3(0.2f, 0, 0));
             s_kCalls.clear();
             s_kAnswers.clear();
             kA.m_pkData->m_pfnCollisionHandler = &LoggingHandler;
             kB.m_pkData->m_pfnCollisionHandler = &LoggingHandler;
             NiNodePtr spOwnerA = new NiNode, spOwnerB = new NiNode;
             ui8x ucFound = 0;
             kA.Tree()->FindCollisions(kB.Tree(), kA.m_spGeometry, kB.m_spGeometry, kA.m_spGeometry, kB.m_spGeometry,
                                       -1, -1, ucFound);
             ASSERT_GE(s_kCalls.size(), 2u);
             // References into the log. They die when it is cleared below, so all checks on them
             // have to come first.
             const HandlerCall &rkFirst = s_kCalls[0], &rkSecond = s_kCalls[1];
             EXPECT_EQ(rkFirst.m_pkObjectA, kA.m_spGeometry);
             EXPECT_EQ(rkFirst.m_pkObjectB, kB.m_spGeometry);
             EXPECT_EQ(rkSecond.m_pkObjectA, kB.m_spGeometry);
             EXPECT_EQ(rkSecond.m_pkObjectB, kA.m_spGeometry);
             EXPECT_EQ(rkSecond.m_pkOwnerA, kA.m_spGeometry);
             EXPECT_EQ(rkSecond.m_kNormalA, rkFirst.m_kNormalB);
             EXPECT_EQ(rkSecond.m_kNormalB, rkFirst.m_kNormalA);
             EXPECT_EQ(rkSecond.m_ppkTriangleA, rkFirst.m_ppkTriangleA);
             EXPECT_NE(rkFirst.m_ppkTriangleA, nullptr);
             // A handler is found through the owner when the object has no collision data.
             s_kCalls.clear();
             // A bare node stands in as object A while the geometry remains the owner. The node
             // has no collision data, so the handler must come from the owner.
             kA.Tree()->FindCollisions(kB.Tree(), spOwnerA, kB.m_spGeometry, kA.m_spGeometry, kB.m_spGeometry, 0, 0,
                                       ucFound);
             ASSERT_EQ(s_kCalls.size(), 2u);
             EXPECT_EQ(s_kCalls[0].m_pkObjectA, spOwnerA.GetRaw());
             // Depth 0 ends the query at the boxes, so there is no triangle to report.
             EXPECT_EQ(s_kCalls[0].m_ppkTriangleA, nullptr);
         }},
        {"a pick through a tree records every triangle hit in world space whatever the space option",
         [&] {
             TreeObject k = MakeTreeObject(MakeShape(RandomSoup(kRandom, 30, 1.0f, 2.0f)));
             k.Place(RandomRotation(kRandom), NiPoint3(10, 0, 0), 3.0f);
             NiPick kPick;
             kPick.m_eSpace = NiPick::MODEL_SPACE;
             kPick.m_bFrontFacesOnly = false;
             NiPoint3 kOrigin(10, 0, 30), kDirection(0.01f, 0.02f, -1.0f);
             bool bHit = false;
             k.Tree()->Pick(kOrigin, kDirection, kPick, bHit, k.m_spGeometry, k.Tree()->m_uiUpdateStamp);
             ASSERT_TRUE(bHit);
             ui32x uiExpected = 0;
             for (const WorldTriangle &rk : WorldTriangles(*k.m_spGeometry))
                 uiExpected += RayTriangleD(ToD(kOrigin), ToD(kDirection), rk.m_akCorner).has_value();
             EXPECT_EQ(kPick.m_kRecords.GetUsedCount(), uiExpected);
             for (ui32x ui = 0; ui < kPick.m_kRecords.GetSize(); ui++)
             {
                 const NiPick::HitRecord *pk = kPick.m_kRecords.GetAt(ui);
                 EXPECT_LT((pk->m_kPoint - (kOrigin + kDirection * pk->m_fDistance)).Length(), 1e-3f);
                 // No normal was requested, so the record's normal stays zero.
                 EXPECT_EQ(pk->m_kNormal, NiPoint3::ZERO);
             }
         }},
        {"moving the owner without changing the stamp keeps the old world boxes",
         [&] {
             TreeObject k = MakeTreeObject(MakeShape(RandomSoup(kRandom, 8, 1.0f, 1.0f)));
             k.Place(NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), NiPoint3(0, 0, 0), 1.0f);
             NiPick kPick;
             bool bHit = false;
             // The literal stamp 5 differs from what the nodes hold, so the pick computes world
             // boxes for the present position.
             k.Tree()->Pick(NiPoint3(0, 0, 50), NiPoint3(0, 0, -1), kPick, bHit, k.m_spGeometry, 5);
             // A copy, not a reference: the later Refresh overwrites the box and the comparison
             // needs the old centre.
             NiPoint3 kCenter = k.Tree()->m_pkTop->m_kWorldBox.m_kCenter;
             k.m_spGeometry->SetTranslate(NiPoint3(100, 0, 0));
             k.m_spGeometry->Update(0.0f);
             // Stamp 5 again, so the node takes its box as current and the move by 100 does not
             // show.
             k.Tree()->m_pkTop->Refresh(k.m_spGeometry, 5);
             EXPECT_EQ(k.Tree()->m_pkTop->m_kWorldBox.m_kCenter, kCenter);
             // A new stamp forces the work. UpdateWorldPoints was not called, so the box must
             // follow from the owner's transform and not from the world points.
             k.Tree()->m_pkTop->Refresh(k.m_spGeometry, 6);
             EXPECT_NEAR(k.Tree()->m_pkTop->m_kWorldBox.m_kCenter.x, kCenter.x + 100.0f, 1e-3f);
         }},
    };
    for (const TreeCase &rkCase : kCases)
    {
        SCOPED_TRACE(rkCase.m_pcName);
        // A fatal assertion leaves only the lambda it stands in, so the remaining cases still run,
        // and the trace names the one that failed.
        rkCase.m_fnCheck();
    }
}
