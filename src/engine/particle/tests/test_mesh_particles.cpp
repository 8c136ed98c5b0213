// Mesh particle systems: meshes from templates and pools, hidden until live, following their
// particles, placed and scaled by the update; pools through the stream and old files.
#include "PSysForceFixture.h"
#include "engine/particle/NiMeshParticleSystem.h"
#include <cstring>

namespace
{
struct MeshSystem
{
    NiNodePtr m_spRoot = new NiNode;
    NiMeshParticleSystem *m_pkSystem;
    NiPSysMeshUpdateModifier *m_pkUpdate = new NiPSysMeshUpdateModifier;
    explicit MeshSystem(ui32x _uiTemplates, ui32x _uiPoolSize = 2, ui32x _uiPools = 0)
    {
        m_pkSystem = new NiMeshParticleSystem(8, new NiPoint3[8], nullptr, new NiQuaternion[8], new NiParticleInfo[8], true, _uiPoolSize);
        m_pkSystem->SetName("meshes");
        m_spRoot->AttachChild(m_pkSystem);
        m_pkUpdate->SetName("mesh update");
        for (ui32x ui = 0; ui < _uiTemplates; ui++)
        {
            NiNode *pkTemplate = new NiNode;
            pkTemplate->SetName(("template" + std::to_string(ui)).c_str());
            pkTemplate->SetTranslate(NiPoint3(10.0f * f32x(ui), 0, 0));
            m_pkUpdate->SetMeshAt(ui, pkTemplate);
        }
        m_pkSystem->AddModifier(m_pkUpdate);
        Data()->ResizePools(_uiPools);
        m_spRoot->Update(0.0f);
    }
    NiMeshPSysData *Data() const { return static_cast<NiMeshPSysData *>(m_pkSystem->GetModelData()); }
    NiNode *Container() const { return Data()->GetContainerNode(); }
    // Adds a particle of that generation (initialised by the system's modifiers); its slot.
    ui16x Birth(ui16x _usGeneration, bool _bResolve = true)
    {
        ui16x us = AddAt(Data(), NiPoint3(f32x(Data()->GetActiveVertexCount()), 0, 0), 2.0f, -0.5f);
        Data()->GetParticleInfo()[us].m_usGeneration = _usGeneration;
        m_pkSystem->InitializeNewParticle(us);
        if (_bResolve)
            Data()->ResolveAddedParticles();
        return us;
    }
};
} // namespace

TEST_F(PSysTest, MeshParticlesGetTheirGenerationsTemplate)
{
    MeshSystem kM(3);
    ui16x us = kM.Birth(7, false);
    NiAVObject *pkMesh = kM.Container()->GetAt(us);
    ASSERT_NE(pkMesh, nullptr);
    // A clone of the third template (placed at x = 20), not the template itself.
    EXPECT_EQ(pkMesh->GetTranslate(), NiPoint3(20, 0, 0));
    EXPECT_NE(pkMesh, kM.m_pkUpdate->GetMeshAt(2));
    // Hidden until the particle is live.
    EXPECT_TRUE(pkMesh->GetAppCulled());
    kM.Data()->ResolveAddedParticles();
    EXPECT_FALSE(pkMesh->GetAppCulled());
    // Placed by the update: translation, rotation, scale |radius x size|.
    kM.m_pkUpdate->Update(1.0f, kM.Data());
    EXPECT_EQ(pkMesh->GetTranslate(), kM.Data()->GetVertices()[us]);
    EXPECT_EQ(pkMesh->GetScale(), 1.0f);

    // A modifier without templates gives nothing; a live particle without a mesh is skipped.
    MeshSystem kEmpty(0);
    ui16x usBare = kEmpty.Birth(0);
    EXPECT_EQ(kEmpty.Container()->GetSlotCount() > usBare ? kEmpty.Container()->GetAt(usBare) : nullptr, nullptr);
    kEmpty.m_pkUpdate->Update(1.0f, kEmpty.Data());
}

TEST_F(PSysTest, MeshPoolsTakeBackAsManyAsTheyHold)
{
    MeshSystem kM(1, 2, 1);
    std::vector<NiAVObject *> kMeshes;
    for (ui32x ui = 0; ui < 3; ui++)
        kMeshes.push_back(kM.Container()->GetAt(kM.Birth(0)));
    // The middle particle dies: the last particle's mesh follows it into its slot.
    kM.Data()->RemoveParticle(1);
    EXPECT_EQ(kM.Container()->GetAt(1), kMeshes[2]);
    EXPECT_EQ(kM.Container()->GetSlotCount() > 2 ? kM.Container()->GetAt(2) : nullptr, nullptr);
    EXPECT_EQ(kM.Data()->GetPoolSize(0), 1u);
    // The last slot: only that mesh goes.
    kM.Data()->RemoveParticle(1);
    EXPECT_EQ(kM.Container()->GetAt(0), kMeshes[0]);
    kM.Data()->RemoveParticle(0);
    // Three deaths, a pool of two: the third mesh is released.
    EXPECT_EQ(kM.Data()->GetPoolSize(0), 2u);
    // The next two births take pooled meshes, the third clones the template again.
    NiAVObject *pkFirst = kM.Container()->GetAt(kM.Birth(0));
    NiAVObject *pkSecond = kM.Container()->GetAt(kM.Birth(0));
    EXPECT_EQ(kM.Data()->GetPoolSize(0), 0u);
    for (NiAVObject *pk : {pkFirst, pkSecond})
        EXPECT_TRUE(pk == kMeshes[0] || pk == kMeshes[1] || pk == kMeshes[2]);
    NiAVObject *pkThird = kM.Container()->GetAt(kM.Birth(0));
    EXPECT_TRUE(pkThird != pkFirst && pkThird != pkSecond);

    // A reset drops every mesh without pooling it.
    kM.Data()->SetActiveVertexCount(0);
    EXPECT_EQ(kM.Container()->GetChildCount(), 0u);
    EXPECT_EQ(kM.Data()->GetPoolSize(0), 0u);
}

TEST_F(PSysTest, MeshSystemsDrawAndUpdateThroughTheirContainer)
{
    MeshSystem kM(1);
    // In local space the system's world transform carries the particles.
    kM.m_pkSystem->SetWorldSpace(false);
    kM.m_pkSystem->SetTranslate(NiPoint3(1, 2, 3));
    NiPSysUpdateCtlr *pkUpdate = new NiPSysUpdateCtlr;
    pkUpdate->SetTarget(kM.m_pkSystem);
    kM.Birth(0);
    kM.m_spRoot->Update(0.5f);
    EXPECT_EQ(kM.Container()->GetTranslate(), NiPoint3(1, 2, 3));
    NiAVObject *pkMesh = kM.Container()->GetAt(0);
    ASSERT_NE(pkMesh, nullptr);
    // The mesh follows its particle under the container.
    EXPECT_EQ(pkMesh->GetWorldTranslate(), NiPoint3(1, 2, 3) + kM.Data()->GetVertices()[0]);
    EXPECT_EQ(kM.m_pkSystem->GetWorldBound().GetCenter(), kM.Container()->GetWorldBound().GetCenter());
}

TEST_F(PSysTest, MeshSystemsRoundTripWithTheirPools)
{
    MeshSystem kM(2, 3, 0);
    kM.Data()->SetFillPoolsOnLoad(true);
    kM.Data()->SetDefaultPoolSize(2);
    kM.Data()->ResizePools(3);
    kM.Birth(1);
    NiObjectPtr spLoaded = RoundTrip(kM.m_pkSystem, "psys_mesh_system.nif");
    NiMeshParticleSystem *pkLoaded = NiDynamicCast<NiMeshParticleSystem>(spLoaded);
    ASSERT_NE(pkLoaded, nullptr);
    NiMeshPSysData *pkData = NiDynamicCast<NiMeshPSysData>(pkLoaded->GetModelData());
    ASSERT_NE(pkData, nullptr);
    // Capacities kept; filled with clones of the matching templates after linking.
    ASSERT_EQ(pkData->GetPoolCount(), 3u);
    EXPECT_EQ(pkData->GetPoolCapacity(0), 2u);
    EXPECT_EQ(pkData->GetPoolSize(0), 2u);
    EXPECT_EQ(pkData->GetPoolSize(1), 2u);
    EXPECT_EQ(pkData->GetPoolSize(2), 0u);
    EXPECT_EQ(NiDynamicCast<NiPSysMeshUpdateModifier>(pkLoaded->GetModifierByName("mesh update"))->GetOrder(), 6500u);

    // Cloned: the container is cloned, the pools are not.
    NiMeshParticleSystemPtr spClone = ExactClone<NiMeshParticleSystem>(kM.m_pkSystem);
    EXPECT_TRUE(spClone->IsEqual(kM.m_pkSystem));
    NiMeshPSysData *pkCloneData = static_cast<NiMeshPSysData *>(spClone->GetModelData());
    EXPECT_NE(pkCloneData->GetContainerNode(), kM.Container());
    EXPECT_EQ(pkCloneData->GetPoolCount(), 0u);
}

TEST_F(PSysTest, MeshDataLoadsOldFilesAndCutsPoolCapacities)
{
    // A data object and its container saved at 10.2.0.0, the pool fields found by a marker.
    NiPointer<NiMeshPSysData> spData = new NiMeshPSysData(4, new NiPoint3[4], nullptr, nullptr, new NiParticleInfo[4], 0xA1B2C3D4u, false);
    spData->GetContainerNode()->SetName("container");
    std::string kBytes = Save({spData});
    const ui32x uiMarker = 0xA1B2C3D4u;
    size_t uiAt = kBytes.find(std::string(reinterpret_cast<const char *>(&uiMarker), 4));
    ASSERT_NE(uiAt, std::string::npos);

    // 10.1.0.0: no pool fields, and every object but the data (whose own group field takes the
    // place) starts with its group index.
    std::string kOld = kBytes;
    kOld.erase(uiAt, 9);
    kOld.insert(uiAt + 4, std::string(4, '\0'));
    ui32x uiOldVersion = NiStream::MakeVersion(10, 1, 0, 0);
    std::memcpy(&kOld[kOld.find('\n') + 1], &uiOldVersion, 4);
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kOld)) << kStream.GetLastErrorMessage();
    NiMeshPSysData *pkOld = NiDynamicCast<NiMeshPSysData>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkOld, nullptr);
    ASSERT_EQ(pkOld->GetPoolCount(), 1u);
    EXPECT_EQ(pkOld->GetPoolCapacity(0), 4u);
    ASSERT_NE(pkOld->GetContainerNode(), nullptr);
    EXPECT_STREQ(pkOld->GetContainerNode()->GetName(), "container");
    DumpSeed("psys_mesh_data_old.nif", kOld);

    // A pool capacity above the data's capacity is cut to it; a count beyond the bytes fails.
    std::string kBig = kBytes;
    const ui32x auiPools[2] = {1, 1000};
    kBig.insert(uiAt + 5, std::string(reinterpret_cast<const char *>(auiPools), 8));
    kBig.erase(uiAt + 13, 4);
    NiStream kBigStream;
    ASSERT_TRUE(Load(kBigStream, kBig)) << kBigStream.GetLastErrorMessage();
    EXPECT_EQ(static_cast<NiMeshPSysData *>(kBigStream.GetRootObjectAt(0))->GetPoolCapacity(0), 4u);
    std::string kHuge = kBytes;
    const ui32x uiHuge = 0x20000000;
    std::memcpy(&kHuge[uiAt + 5], &uiHuge, 4);
    NiStream kHugeStream;
    EXPECT_FALSE(Load(kHugeStream, kHuge));
    DumpSeed("psys_mesh_data_pools.nif", kHuge);

    // A container that is not a node fails the load.
    std::string kWrong = kBytes;
    ui32x uiSelf = 0;
    std::memcpy(&kWrong[uiAt + 9], &uiSelf, 4);
    NiStream kWrongStream;
    EXPECT_FALSE(Load(kWrongStream, kWrong));
}
