// The mesh emitter: start points on faces, edges and vertices (skinned or not), the three
// velocity types, degenerate triangles and geometry offering nothing, and its stream form.
#include "../../main/tests/TestNif.h"
#include "PSysForceFixture.h"
#include "engine/main/NiOptimize.h"
#include "engine/main/NiTriStrips.h"
#include "engine/main/NiMath.h"
#include "engine/particle/NiPSysColliders.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/particle/NiPSysMeshEmitter.h"
#include <algorithm>
#include <cmath>

namespace
{
// Copies the list into a new[] array and hands back the bare pointer. The tests never free it, so
// whatever geometry data receives it has to release it. Callers name T explicitly because a list
// such as {0, 1, 2} would otherwise deduce int rather than ui16x.
template <class T>
T *Array(std::initializer_list<T> _kValues)
{
    T *p = new T[_kValues.size()];
    std::copy(_kValues.begin(), _kValues.end(), p);
    return p;
}

// One triangle (0,0,0), (2,0,0), (0,2,0) with normals +Z.
NiTriShape *OneTriangle()
{
    // The expected values in the tests come from these corners: the face centre is their mean,
    // (2/3, 2/3, 0), and the edge centres are (1,0,0), (1,1,0) and (0,1,0).
    NiTriShapeData *pkData = new NiTriShapeData(3, Array<NiPoint3>({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}),
                                                Array<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), nullptr, nullptr, 0, 0, 1,
                                                Array<ui16x>({0, 1, 2}));
    NiTriShape *pkShape = new NiTriShape(pkData);
    pkShape->SetName("triangle");
    return pkShape;
}

// A quad strip of two segments skinned to three bones at rest (so skinned points equal the
// model's), every vertex weighted by two bones.
NiTriShape *SkinnedStrip(NiNode *_pkRoot, bool _bPartition)
{
    // Vertex i sits at x = i / 2, y = i % 2, so vertex 3 is (1,1,0). Every point of the strip
    // therefore has x in 0..2, y in 0..1 and z = 0.
    NiPoint3 *pkVertex = Array<NiPoint3>({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    // The four triangles are (0,2,1), (1,2,3), (2,4,3) and (3,4,5), all wound counter-clockwise
    // seen from +Z, which agrees with the normals.
    NiTriShapeData *pkData = new NiTriShapeData(6, pkVertex, Array<NiPoint3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                                                nullptr, nullptr, 0, 0, 4, Array<ui16x>({0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}));
    NiTriShape *pkShape = new NiTriShape(pkData);
    _pkRoot->AttachChild(pkShape);
    NiSkinData::BoneData *pkBones = new NiSkinData::BoneData[3];
    std::vector<NiAVObject *> kBoneObjects;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        NiNode *pkBone = new NiNode;
        pkBone->SetTranslate(NiPoint3(f32x(ui), 0, 0));
        _pkRoot->AttachChild(pkBone);
        // Object i in this list stands for entry i of pkBones, so both must be filled in the same
        // order.
        kBoneObjects.push_back(pkBone);
        // This offset cancels the bone's own translation. Vertex (1,0,0) on bone 2 goes to
        // (-1,0,0) in bone space and back to (1,0,0) once the bone's +2 is applied.
        pkBones[ui].m_kSkinToBone.m_Translate = NiPoint3(-f32x(ui), 0, 0);
        // Each bone occurs in two of the three pairs below and each pair covers two vertices, so
        // four entries fit exactly. Changing the pairs means resizing this.
        pkBones[ui].m_pkBoneVertData = new NiSkinData::BoneVertData[4];
    }
    // Vertices 0, 1 on bones 0 and 1; 2, 3 on 1 and 2; 4, 5 on 2 and 0.
    const ui32x aauiBones[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (ui16x us = 0; us < 6; us++)
    {
        for (ui32x uiBone : aauiBones[us / 2])
        {
            NiSkinData::BoneData &rkBone = pkBones[uiBone];
            // The bone's vertex count doubles as the write position, so it has to start at zero.
            // Two weights of 0.5 make each vertex's total 1.
            rkBone.m_pkBoneVertData[rkBone.m_usVerts++] = {us, 0.5f};
        }
    }
    NiSkinData *pkSkinData = new NiSkinData(3, pkBones, NiTransform(), pkVertex);
    NiSkinInstance *pkSkin = new NiSkinInstance(pkSkinData, _pkRoot, kBoneObjects.data());
    if (_bPartition)
    {
        NiSkinPartition *pkPartition = new NiSkinPartition;
        EXPECT_TRUE(pkPartition->MakePartitions(pkData, pkSkinData, 2, 2, true));
        pkSkin->SetSkinPartition(pkPartition);
    }
    pkShape->SetSkinInstance(pkSkin);
    // Skinning reads the bones' world transforms, so they are brought up to date before the shape
    // is handed out.
    _pkRoot->Update(0.0f);
    return pkShape;
}

// A system whose one emitter has fixed speed and life span, so a test can predict a velocity from
// the direction alone. The base is constructed first, which is why the constructor can already use
// m_spSystem.
struct MeshFixture : ForceFixture
{
    NiPSysMeshEmitter *m_pkEmitter = new NiPSysMeshEmitter;
    MeshFixture()
    {
        m_pkEmitter->SetName("mesh");
        m_pkEmitter->SetSpeed(5.0f);
        m_pkEmitter->SetLifeSpan(10.0f);
        m_spSystem->AddModifier(m_pkEmitter);
    }
    // Attaches the geometry under m_spObject, refreshes the world transforms and then registers
    // it, so the first emission sees the right placement. It returns its argument so that a newly
    // made shape can be passed in directly. Geometry that already has a parent is registered on
    // the emitter instead.
    NiGeometry *Add(NiGeometry *_pkGeometry)
    {
        m_spObject->AttachChild(_pkGeometry);
        m_spRoot->Update(0.0f);
        m_pkEmitter->AddGeometryEmitter(_pkGeometry);
        return _pkGeometry;
    }
    // Emits one particle (the slot holding a stale position first) and makes it live.
    ui16x Emit()
    {
        // New particles go in after the active ones, so the active count, read before emitting, is
        // the slot the new particle will take. There must be a free slot left.
        ui16x usSlot = Data()->GetActiveVertexCount();
        // No test expects a point near (99,99,99), so an emitter that leaves the position
        // unwritten fails the position check instead of passing on leftover data.
        Data()->GetVertices()[usSlot] = NiPoint3(99, 99, 99);
        const f32x fAge = 0.0f;
        m_pkEmitter->EmitParticles(1.0f, 1, &fAge);
        // Until the added particle is resolved it is not part of the active count, and the next
        // call would pick the same slot again.
        Data()->ResolveAddedParticles();
        return usSlot;
    }
};
} // namespace

// With a single triangle the geometry and triangle choices cannot vary, so the outcome depends on
// the emission type and, for edges, on one random draw.
TEST_F(PSysTest, MeshEmitterStartsOnFacesAndEdges)
{
    MeshFixture kF;
    NiGeometry *pkTriangle = kF.Add(OneTriangle());
    // Registering the geometry must leave all four bits of 0x33 set in its data's keep flags. The
    // mask ignores any other bits.
    EXPECT_EQ(pkTriangle->GetModelData()->GetKeepFlags() & 0x33, 0x33);
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_CENTER);
    for (ui32x ui = 0; ui < 3; ui++)
    {
        ui16x us = kF.Emit();
        ExpectPoint(kF.Position(us), NiPoint3(2.0f / 3.0f, 2.0f / 3.0f, 0));
        // The emitter's initial velocity type follows the normal, so +Z times the fixture's speed
        // of 5 is expected.
        ExpectPoint(kF.Info(us).m_kVelocity, NiPoint3(0, 0, 5));
    }
    // Edge centres by rand() mod 3: the seventh draw of an emission (life span, speed,
    // declination, planar angle, geometry, triangle, edge).
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_EDGE_CENTER);
    // Entry i is the middle of the edge from corner i to corner (i + 1) % 3, so the order matters:
    // entry 2 is the edge from (0,2,0) back to (0,0,0).
    const NiPoint3 akCentres[3] = {NiPoint3(1, 0, 0), NiPoint3(1, 1, 0), NiPoint3(0, 1, 0)};
    for (ui32x uiSeed = 1; uiSeed <= 6; uiSeed++)
    {
        // The emitter's generator and the test's copy start from the same seed, so kRand can
        // foretell the draws. Seeding happens right before the emission because a draw in between,
        // or an added draw inside the emitter, would shift the sequence.
        Plat_fn_vSrand(uiSeed);
        KnownRand kRand(uiSeed);
        for (ui32x ui = 0; ui < 6; ui++)
            kRand.Next();
        ui16x us = kF.Emit();
        ExpectPoint(kF.Position(us), akCentres[kRand.Next() % 3]);
    }
    // A face's random point stays inside the triangle.
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_SURFACE);
    // Nine particles are live by now, three from face centres and six from edges, so the limit of
    // 16 ends this loop after seven more.
    for (ui32x ui = 0; ui < 20 && kF.Data()->GetActiveVertexCount() < 16; ui++)
    {
        NiPoint3 kP = kF.Position(kF.Emit());
        EXPECT_GE(kP.x, 0.0f);
        EXPECT_GE(kP.y, 0.0f);
        // The slanted edge is the line x + y = 2; the small excess allows for rounding.
        EXPECT_LE(kP.x + kP.y, 2.0001f);
    }
}

// With every triangle degenerate, the emitter's search for a usable one must still end, and the
// triangle it stops at is predicted from the seed.
TEST_F(PSysTest, MeshEmitterPassesOverDegenerateTriangles)
{
    // Eight triangles, each repeating an index; vertex t sits at (t, 0, 0).
    std::vector<NiPoint3> kVertices;
    std::vector<ui16x> kIndices;
    for (ui16x us = 0; us < 9; us++)
        kVertices.push_back(NiPoint3(f32x(us), 0, 0));
    // Triangle t is (t, t, t + 1), which is why eight triangles need nine vertices. The cast is
    // required because us + 1 is an int and would narrow inside the braces.
    for (ui16x us = 0; us < 8; us++)
        kIndices.insert(kIndices.end(), {us, us, ui16x(us + 1)});
    NiPoint3 *pkVertex = new NiPoint3[9];
    std::copy(kVertices.begin(), kVertices.end(), pkVertex);
    ui16x *pusList = new ui16x[24];
    std::copy(kIndices.begin(), kIndices.end(), pusList);
    MeshFixture kF;
    kF.Add(new NiTriShape(new NiTriShapeData(9, pkVertex, nullptr, nullptr, nullptr, 0, 0, 8, pusList)));
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_CENTER);
    for (ui32x uiSeed = 10; uiSeed < 14; uiSeed++)
    {
        Plat_fn_vSrand(uiSeed);
        KnownRand kRand(uiSeed);
        // Five draws come before the triangle's: life span, speed, declination, planar angle and
        // geometry.
        for (ui32x ui = 0; ui < 5; ui++)
            kRand.Next();
        // Scales the draw to a triangle index. A draw of 16384 gives about 4.0001, so triangle 4;
        // a draw of 32767 gives about 8, which the minimum holds at the last index, 7.
        ui32x uiPicked = std::min<ui32x>(ui32x(f32x(kRand.Next()) * 8.0f * 3.0518509e-5f), 7);
        // Six reads: the picked triangle and the five after it; the last is used.
        f32x fT = f32x((uiPicked + 5) % 8);
        // The centre of triangle t is the mean of t, t and t + 1. If triangle 6 is picked, the
        // search wraps to (6 + 5) % 8 = 3 and x is 10/3.
        ExpectPoint(kF.Position(kF.Emit()), NiPoint3((3 * fT + 1) / 3.0f, 0, 0));
    }
}

TEST_F(PSysTest, MeshEmitterVelocityTypes)
{
    struct Case
    {
        ui32x m_eType;
        NiPoint3 m_kAxis;
        f32x m_fSpeed;
    };
    // The second axis has length 2 while the speed is 1 and the expected velocity is (0,0,1), so
    // the axis must be normalised before the speed is applied.
    const Case akCases[] = {
        {NiPSysMeshEmitter::NI_VELOCITY_USE_RANDOM, NiPoint3(1, 0, 0), 3.0f},
        {NiPSysMeshEmitter::NI_VELOCITY_USE_DIRECTION, NiPoint3(0, 0, 2), 1.0f},
    };
    for (const Case &rkCase : akCases)
    {
        MeshFixture kF;
        kF.Add(OneTriangle());
        kF.m_pkEmitter->SetInitVelocityType(rkCase.m_eType);
        kF.m_pkEmitter->SetEmissionAxis(rkCase.m_kAxis);
        kF.m_pkEmitter->SetSpeed(rkCase.m_fSpeed);
        for (ui32x ui = 0; ui < 8; ui++)
        {
            ui16x us = kF.Emit();
            // A random direction cannot be foretold here, but its length must still equal the
            // speed.
            EXPECT_NEAR(kF.Info(us).m_kVelocity.Length(), rkCase.m_fSpeed, 1e-5f);
            if (rkCase.m_eType == NiPSysMeshEmitter::NI_VELOCITY_USE_DIRECTION)
                ExpectPoint(kF.Info(us).m_kVelocity, NiPoint3(0, 0, 1));
        }
    }
    // Normals turned by the geometry's rotation into the system's frame, positions moved.
    MeshFixture kF;
    NiMatrix3 kQuarter;
    kQuarter.MakeXRotation(NI_HALF_PI);
    // Placed before Add, whose update then carries the turn and the offset into the triangle's
    // world transform.
    kF.Place(NiPoint3(0, 0, 10), kQuarter);
    kF.Add(OneTriangle());
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_CENTER);
    ui16x us = kF.Emit();
    ExpectPoint(kF.Position(us), kQuarter * NiPoint3(2.0f / 3.0f, 2.0f / 3.0f, 0) + NiPoint3(0, 0, 10));
    // The velocity is a direction, so it takes the rotation without the offset of 10 that the
    // position gets.
    ExpectPoint(kF.Info(us).m_kVelocity, kQuarter * NiPoint3(0, 0, 5));
}

TEST_F(PSysTest, MeshEmitterWithNothingToSampleStartsAtTheGeometrysOrigin)
{
    MeshFixture kF;
    // No geometry: the system's origin.
    ExpectPoint(kF.Position(kF.Emit()), NiPoint3(0, 0, 0));
    // Moving the object separates the possible answers: the system's origin stays at (0,0,0), the
    // geometry's is (5,0,0), and the lone vertex would land at (6,1,1).
    kF.Place(NiPoint3(5, 0, 0));
    // Triangle data without triangles, and lines with one vertex.
    kF.Add(new NiTriShape(new NiTriShapeData(1, Array<NiPoint3>({{1, 1, 1}}), nullptr, nullptr, nullptr, 0, 0, 0, nullptr)));
    kF.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_CENTER);
    ExpectPoint(kF.Position(kF.Emit()), NiPoint3(5, 0, 0));
    // Lines: the face types fall back to edges.
    MeshFixture kG;
    // A flag of 1 joins a vertex to the next one, so {1, 1, 0} gives two segments with centres
    // (1,0,0) and (2,1,0).
    kG.Add(new NiLines(3, Array<NiPoint3>({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}), nullptr, nullptr, 0, 0, Array<ui8x>({1, 1, 0})));
    kG.m_pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_CENTER);
    for (ui32x ui = 0; ui < 6; ui++)
    {
        NiPoint3 kP = kG.Position(kG.Emit());
        // Which segment is drawn is left to chance, so either centre passes. Both are exactly
        // representable, which allows the exact comparison.
        EXPECT_TRUE(kP == NiPoint3(1, 0, 0) || kP == NiPoint3(2, 1, 0)) << kP.x << " " << kP.y;
    }
}

// Runs once with a partition on the skin instance and once without, where the emitter has to make
// its own.
TEST_F(PSysTest, MeshEmitterSamplesSkinThroughPartitions)
{
    for (bool bOwn : {true, false})
    {
        MeshFixture kF;
        // The strip attaches itself to the object and updates it, so it is registered directly
        // rather than through Add.
        NiGeometry *pkSkinned = SkinnedStrip(kF.m_spObject, bOwn);
        kF.m_pkEmitter->AddGeometryEmitter(pkSkinned);
        NiSkinPartition *pkInstancePartition = pkSkinned->GetSkinInstance()->GetSkinPartition();
        // Holds in both runs: without a partition on the instance both sides are null here, since
        // the emitter builds one later, when it emits.
        EXPECT_EQ(kF.m_pkEmitter->GetSkinPartition(0), pkInstancePartition);
        for (ui32x eType = 0; eType <= 4; eType++)
        {
            kF.m_pkEmitter->SetEmissionType(eType);
            NiPoint3 kP = kF.Position(kF.Emit());
            // Bones at rest: the skinned strip is the model's strip.
            EXPECT_GE(kP.x, -1e-5f);
            EXPECT_LE(kP.x, 2.0f + 1e-5f);
            EXPECT_GE(kP.y, -1e-5f);
            EXPECT_LE(kP.y, 1.0f + 1e-5f);
            EXPECT_NEAR(kP.z, 0.0f, 1e-5f);
            if (eType == 0)
            {
                // Type 0 starts on vertices, which have whole coordinates. Whole bone offsets and
                // weights of 0.5 keep the skinned result exact, for example 0.5 * 2 + 0.5 * 2 = 2,
                // so no tolerance is needed.
                EXPECT_TRUE(kP.x == std::round(kP.x) && kP.y == std::round(kP.y)) << kP.x << " " << kP.y;
            }
        }
        // Read again after the emissions, because by now the emitter must hold a partition in
        // either run.
        NiSkinPartition *pkUsed = kF.m_pkEmitter->GetSkinPartition(0);
        ASSERT_NE(pkUsed, nullptr);
        if (bOwn)
        {
            EXPECT_EQ(pkUsed, pkInstancePartition);
        }
        else
        {
            // Built by the emitter with 4 bones per vertex; the skin instance is left alone.
            EXPECT_EQ(pkSkinned->GetSkinInstance()->GetSkinPartition(), nullptr);
            EXPECT_EQ(pkUsed->GetPartitions()[0].m_usBonesPerVertex, 4);
        }
    }
}

// The emitter points at a triangle in another branch of the scene. Loading and cloning must both
// redirect that pointer to the new tree's triangle, and the optimiser must treat it as a use.
TEST_F(PSysTest, MeshEmittersRoundTripAndTheOptimiserKeepsWhatSystemsName)
{
    NiNodePtr spRoot = new NiNode;
    spRoot->SetName("root");
    NiNode *pkHolder = new NiNode;
    pkHolder->SetName("holder");
    spRoot->AttachChild(pkHolder);
    NiTriShape *pkTriangle = OneTriangle();
    pkHolder->AttachChild(pkTriangle);
    NiParticleSystem *pkSystem = NewSystem(4);
    pkSystem->SetName("system");
    // The holder is child 0 and the system child 1; the lookups by index after loading and cloning
    // rely on this order.
    spRoot->AttachChild(pkSystem);
    NiPSysMeshEmitter *pkEmitter = new NiPSysMeshEmitter;
    pkEmitter->SetName("mesh");
    pkEmitter->AddGeometryEmitter(pkTriangle);
    pkEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_EDGE_SURFACE);
    pkEmitter->SetInitVelocityType(NiPSysMeshEmitter::NI_VELOCITY_USE_DIRECTION);
    pkEmitter->SetEmissionAxis(NiPoint3(0, 1, 0));
    pkSystem->AddModifier(pkEmitter);
    NiObjectPtr spLoaded = RoundTrip(spRoot, "psys_mesh_emitter.nif");
    NiNode *pkLoadedRoot = NiDynamicCast<NiNode>(spLoaded);
    ASSERT_NE(pkLoadedRoot, nullptr);
    NiParticleSystem *pkLoadedSystem = static_cast<NiParticleSystem *>(pkLoadedRoot->GetAt(1));
    NiPSysMeshEmitter *pkLoadedEmitter = NiDynamicCast<NiPSysMeshEmitter>(pkLoadedSystem->GetModifierByName("mesh"));
    ASSERT_NE(pkLoadedEmitter, nullptr);
    // Compares addresses, so a separate but equal copy of the triangle would fail.
    EXPECT_EQ(pkLoadedEmitter->GetGeometryEmitter(0), static_cast<NiNode *>(pkLoadedRoot->GetAt(0))->GetAt(0));
    NiNodePtr spClone = ExactClone<NiNode>(spRoot);
    EXPECT_TRUE(spClone->IsEqual(spRoot));
    NiPSysMeshEmitter *pkClonedEmitter =
        static_cast<NiPSysMeshEmitter *>(static_cast<NiParticleSystem *>(spClone->GetAt(1))->GetModifierByName("mesh"));
    // A clone still pointing at the source's triangle would fail here.
    EXPECT_EQ(pkClonedEmitter->GetGeometryEmitter(0), static_cast<NiNode *>(spClone->GetAt(0))->GetAt(0));

    // The optimiser keeps every object a system names; an emitter node without children stays.
    NiNode *pkEmitterNode = new NiNode;
    NiNode *pkGravityNode = new NiNode;
    NiNode *pkFieldNode = new NiNode;
    NiNode *pkBombNode = new NiNode;
    NiNode *pkColliderNode = new NiNode;
    // The control: childless like the five nodes before it, but named by no modifier, so it is the
    // one that must go.
    NiNode *pkLoose = new NiNode;
    for (NiNode *pk : {pkEmitterNode, pkGravityNode, pkFieldNode, pkBombNode, pkColliderNode, pkLoose})
        spRoot->AttachChild(pk);
    NiPSysBoxEmitter *pkBox = new NiPSysBoxEmitter;
    pkBox->SetName("box");
    pkBox->SetEmitterObj(pkEmitterNode);
    NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
    pkGravity->SetName("gravity");
    pkGravity->SetGravityObj(pkGravityNode);
    NiPSysVortexFieldModifier *pkVortex = new NiPSysVortexFieldModifier;
    pkVortex->SetName("vortex");
    pkVortex->SetFieldObj(pkFieldNode);
    NiPSysBombModifier *pkBomb = new NiPSysBombModifier;
    pkBomb->SetName("bomb");
    pkBomb->SetBombObj(pkBombNode);
    NiPSysColliderManager *pkManager = new NiPSysColliderManager;
    pkManager->SetName("colliders");
    pkManager->AddCollider(new NiPSysPlanarCollider(1.0f, false, false, nullptr, pkColliderNode));
    pkManager->AddCollider(new NiPSysSphericalCollider(1.0f, false, false, nullptr, pkHolder));
    // The vector's type is spelled out because a braced list of different derived pointers has no
    // common type to deduce.
    for (NiPSysModifier *pk : std::vector<NiPSysModifier *>{pkBox, pkGravity, pkVortex, pkBomb, pkManager})
        pkSystem->AddModifier(pk);
    NiOptimize::KeepSet kKeep;
    NiOptimize::CollectObjectsToKeep(spRoot, kKeep);
    // GetAt's return value tells whether the object is in the set; b just receives the stored
    // value and is not read.
    bool b = false;
    for (NiAVObject *pk : std::vector<NiAVObject *>{pkEmitterNode, pkGravityNode, pkFieldNode, pkBombNode, pkColliderNode, pkHolder, pkTriangle})
        EXPECT_TRUE(kKeep.GetAt(pk, b));
    EXPECT_FALSE(kKeep.GetAt(pkLoose, b));
    NiOptimize::RemoveChildlessNodes(spRoot, kKeep);
    EXPECT_EQ(pkEmitterNode->GetParent(), spRoot);
    EXPECT_EQ(pkColliderNode->GetParent(), spRoot);
    // The loose node may already have been destroyed, so its pointer is compared but never
    // followed. All slots are searched, not just its former one.
    for (ui32x ui = 0; ui < spRoot->GetSlotCount(); ui++)
        EXPECT_NE(spRoot->GetAt(ui), pkLoose);
}

TEST_F(PSysTest, DamagedMeshEmittersFailTheLoad)
{
    // Emitter part: modifier (name, order, target, active), the emitter's floats and colour.
    auto fnEmitter = [](NifBytes &_rk, ui32x _uiCount, const std::vector<ui32x> &_kLinks) {
        _rk.Str("mesh").U32(1000).U32(NiStream::NULL_LINK).U8(1);
        for (ui32x ui = 0; ui < 6; ui++)
            _rk.F32(0.0f);
        _rk.F32(1).F32(1).F32(1).F32(1).F32(1).F32(1).F32(0);
        _rk.U32(_uiCount);
        for (ui32x uiLink : _kLinks)
            _rk.U32(uiLink);
        _rk.U32(0).U32(0).F32(1).F32(0).F32(0);
    };
    {
        // The undamaged form has to load, otherwise the failures below would prove nothing about
        // the damage.
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(1).Tables({"NiPSysMeshEmitter"}, {0}).Object("NiPSysMeshEmitter");
        fnEmitter(kBytes, 0, {});
        kBytes.Roots({0});
        NiStream kStream;
        EXPECT_TRUE(Load(kStream, kBytes.Bytes())) << kStream.GetLastErrorMessage();
    }
    {
        // A geometry count beyond the bytes left.
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(1).Tables({"NiPSysMeshEmitter"}, {0}).Object("NiPSysMeshEmitter");
        // This claims 268,435,456 links, which at four bytes each would be 1 GiB, while none
        // follow.
        fnEmitter(kBytes, 0x10000000, {});
        kBytes.Roots({0});
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, kBytes.Bytes()));
        DumpSeed("psys_mesh_emitter_count.nif", kBytes.Bytes());
    }
    {
        // Emitter geometry that is a spawn modifier.
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(2).Tables({"NiPSysMeshEmitter", "NiPSysSpawnModifier"}, {0, 1}).Object("NiPSysMeshEmitter");
        // Link 1 is a valid object index, so reading succeeds and the failure has to come from the
        // linked object's type.
        fnEmitter(kBytes, 1, {1});
        kBytes.Object("NiPSysSpawnModifier").Str("s").U32(0).U32(NiStream::NULL_LINK).U8(1);
        kBytes.U16(1).F32(1).U16(1).U16(1).F32(0).F32(0).F32(0).F32(0);
        kBytes.Roots({0});
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, kBytes.Bytes()));
    }
    // Both passes share the modifier's bytes and differ in the linked object, so the node pass
    // shows that the modifier itself is well formed.
    for (bool bScene : {true, false})
    {
        // A mesh update modifier's template that is not a scene object fails the load.
        NifBytes kBytes(NifVersion(10, 2, 0, 0));
        kBytes.Header(2).Tables({"NiPSysMeshUpdateModifier", bScene ? "NiNode" : "NiPSysSpawnModifier"}, {0, 1});
        kBytes.Object("NiPSysMeshUpdateModifier").Str("update").U32(6500).U32(NiStream::NULL_LINK).U8(1).U32(1).U32(1);
        if (bScene)
        {
            kBytes.Object("NiNode").Named("template", {}).U16(0);
            // Translation (0,0,0), the nine entries of an identity rotation, then a scale of 1.
            for (f32x f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f})
                kBytes.F32(f);
            kBytes.U32(0).U32(NiStream::NULL_LINK).U32(0).U32(0);
        }
        else
        {
            kBytes.Object("NiPSysSpawnModifier").Str("s").U32(0).U32(NiStream::NULL_LINK).U8(1);
            kBytes.U16(1).F32(1).U16(1).U16(1).F32(0).F32(0).F32(0).F32(0);
        }
        kBytes.Roots({0});
        NiStream kStream;
        EXPECT_EQ(Load(kStream, kBytes.Bytes()), bScene) << kStream.GetLastErrorMessage();
    }
}
