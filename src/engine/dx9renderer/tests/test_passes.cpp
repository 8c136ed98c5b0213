// Passes: the pass pool, stage bookkeeping, program set-up without programs and rendering-pass
// set-up through the render-state cache.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"

namespace
{
// Works on passes and stages alone, without a device. It creates the pools they come from and sets
// small static limits that the tests can cross with a few stages.
class PassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        NiD3DTextureStageGroup::CreatePool();
        NiD3DPass::InitializePools();
        NiD3DPass::SetMaxTextureStages(4);
        NiD3DPass::SetMaxTextures(4);
        // The array may grow to 8 although the stage limit is 4, so a stage index can lie beyond
        // the limit and still fit the array.
        NiD3DPass::SetMaxStageArraySize(8);
    }
    void TearDown() override
    {
        // Passes hold stages and stages hold groups, so the pools are taken down in that order.
        NiD3DPass::ShutdownPools();
        NiD3DTextureStage::DestroyPool();
        NiD3DTextureStageGroup::DestroyPool();
        NiD3DRenderStateGroup::ShutdownPools();
        // The limits are static and outlive the fixture, so without this later tests in the same
        // process would run with 4.
        NiD3DPass::SetMaxTextureStages(8);
        NiD3DPass::SetMaxTextures(8);
        NiD3DPass::SetMaxStageArraySize(8);
        NiShutdown();
    }
};
} // namespace

TEST_F(PassTest, ThePoolGrowsInDoublingBlocks)
{
    std::vector<NiD3DPass *> kPasses;
    // Blocks hold 8, 16 and 32 passes. The ninth pass adds a block of 16 and leaves 15 free, 24
    // uses up both blocks, and the 25th adds 32 and leaves 31.
    struct Step
    {
        ui32x m_uiTaken, m_uiBlocks, m_uiFree;
    } akSteps[] = {{8, 1, 0}, {9, 2, 15}, {24, 2, 0}, {25, 3, 31}};
    for (const Step &rk : akSteps)
    {
        while (kPasses.size() < rk.m_uiTaken)
            kPasses.push_back(NiD3DPass::CreateNewPass());
        EXPECT_EQ(NiD3DPass::GetBlockCount(), rk.m_uiBlocks) << rk.m_uiTaken;
        EXPECT_EQ(NiD3DPass::GetFreeCount(), rk.m_uiFree) << rk.m_uiTaken;
    }
    EXPECT_TRUE(kPasses[0]->IsPooled());
    EXPECT_EQ(kPasses[0]->GetRefCount(), 1);
    // Changes a setting so that the check after the release can tell whether a pass returns to the
    // pool with its defaults.
    kPasses[0]->SetSoftwareVertexProcessing(true);
    for (NiD3DPass *pk : kPasses)
        pk->DecRefCount();
    // Everything is free again: 8 + 16 + 32 = 56. Blocks are kept, so the first pass can still be
    // read after its last reference is gone.
    EXPECT_EQ(NiD3DPass::GetFreeCount(), 56u);
    EXPECT_FALSE(kPasses[0]->GetSoftwareVertexProcessing());
}

TEST_F(PassTest, StagesKeepTheirCountsAndHint)
{
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    NiSourceTexturePtr spTexture = NiSourceTexture::Create(new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1));
    NiD3DTextureStage *pkTextured = NiD3DTextureStage::CreateNewStage();
    pkTextured->SetTexture(spTexture);
    NiD3DTextureStage *pkPlain = NiD3DTextureStage::CreateNewStage();
    NiD3DTextureStage *pkSecond = NiD3DTextureStage::CreateNewStage();

    // SetStage returns 0 when the stage was taken and 1 when it was refused. It also writes the
    // index into the stage itself.
    EXPECT_EQ(pkPass->SetStage(0, pkTextured), 0u);
    EXPECT_EQ(pkPass->SetStage(1, pkSecond), 0u);
    EXPECT_EQ(pkTextured->GetStage(), 0u);
    EXPECT_EQ(pkSecond->GetStage(), 1u);
    EXPECT_EQ(pkPass->GetNextStageHint(), 2u);
    EXPECT_EQ(pkPass->GetStageCount(), 2u);
    EXPECT_EQ(pkPass->GetTexturedStageCount(), 1u);
    // One reference belongs to this test and one to the pass. Replacing the stage gives the pass's
    // reference back.
    EXPECT_EQ(pkTextured->GetRefCount(), 2);
    // A textured stage replaced by an untextured one: one textured fewer, as many stages.
    EXPECT_EQ(pkPass->SetStage(0, pkPlain), 0u);
    EXPECT_EQ(pkPass->GetStageCount(), 2u);
    EXPECT_EQ(pkPass->GetTexturedStageCount(), 0u);
    EXPECT_EQ(pkTextured->GetRefCount(), 1);
    // Clearing the highest stage lowers the hint by one.
    EXPECT_EQ(pkPass->SetStage(1, nullptr), 0u);
    EXPECT_EQ(pkPass->GetNextStageHint(), 1u);
    EXPECT_EQ(pkPass->GetStageCount(), 1u);
    // Beyond the stage limit the array grows up to its maximum size; past that, refused.
    EXPECT_EQ(pkPass->SetStage(5, pkSecond), 0u);
    // The array grows just far enough for the index: stage 5 needs 6 slots.
    EXPECT_EQ(pkPass->GetStageArraySize(), 6u);
    // Stage 8 would need 9 slots against a maximum of 8. The refusal changes nothing, so the count
    // stays at the stages in slots 0 and 5.
    EXPECT_EQ(pkPass->SetStage(8, pkSecond), 1u);
    EXPECT_EQ(pkPass->GetStageCount(), 2u);

    NiD3DPass *pkEmpty = NiD3DPass::CreateNewPass();
    // The two arguments are checked separately, each against its own limit of 4, and reaching the
    // limit exactly is allowed.
    EXPECT_TRUE(pkEmpty->CanAddStages(4, 4));
    EXPECT_FALSE(pkEmpty->CanAddStages(5, 0));
    EXPECT_FALSE(pkEmpty->CanAddStages(0, 5));
    pkEmpty->DecRefCount();
    pkTextured->DecRefCount();
    pkPlain->DecRefCount();
    pkSecond->DecRefCount();
    // The pass still holds the plain stage and the second one, so their last references go only
    // here. The count of zero below shows that slot 5 was released as well.
    pkPass->DecRefCount();
    EXPECT_EQ(pkSecond->GetRefCount(), 0);
}

namespace
{
// Runs passes against a real renderer and its render-state cache, and skips where no device is
// available.
class PassDeviceTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base class only leaves the base class's own function, so this one has to
        // return by itself before it creates pools.
        if (IsSkipped())
            return;
        NiD3DTextureStageGroup::CreatePool();
        NiD3DPass::InitializePools();
        ASSERT_NE(Create(Params()), nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skip too, and then SetUp has created no pools to take
        // down.
        if (!Test_fn_bHaveDevice())
            return;
        NiD3DPass::ShutdownPools();
        NiD3DTextureStage::DestroyPool();
        RendererTest::TearDown();
        // The group pools outlast the renderer, so any group it still holds has a pool to go back
        // to.
        NiD3DTextureStageGroup::DestroyPool();
        NiD3DRenderStateGroup::ShutdownPools();
    }
};
} // namespace

TEST_F(PassDeviceTest, APassWithoutProgramsUsesTheRecordsDeclarationOrVertexFormat)
{
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    NiGeometryBufferData kRecord;
    kRecord.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    EXPECT_EQ(pkPass->SetupShaderPrograms(nullptr, nullptr, &kRecord), 0u);
    EXPECT_EQ(pkCache->GetFVF(), ui32x(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    // Without programs both shaders are set to null, which selects the fixed-function pipeline.
    EXPECT_EQ(pkCache->GetVertexShader(), nullptr);
    EXPECT_EQ(pkCache->GetPixelShader(), nullptr);

    const D3DVERTEXELEMENT9 akElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->CreateVertexDeclaration(akElements, &pkDeclaration), D3D_OK);
    // The partition's record when none is given.
    NiGeometryBufferData kPartitionRecord;
    kPartitionRecord.SetVertexDeclaration(pkDeclaration);
    NiSkinPartition::Partition kPartition;
    kPartition.m_pkBuffData = &kPartitionRecord;
    pkPass->SetupShaderPrograms(nullptr, &kPartition, nullptr);
    EXPECT_EQ(pkCache->GetDeclaration(), pkDeclaration);
    // The record is a local variable, so it is detached before the partition is destroyed and the
    // partition's destructor has nothing to act on.
    kPartition.m_pkBuffData = nullptr;
    // Setting a vertex format replaces the declaration in the cache, so the cache no longer refers
    // to it when it is released.
    pkCache->SetFVF(D3DFVF_XYZ);
    pkDeclaration->Release();
    pkPass->DecRefCount();
}

TEST_F(PassDeviceTest, SetupConfiguresTheStagesInOrderAndDisablesTheRest)
{
    NiD3DPass *pkPass = NiD3DPass::CreateNewPass();
    NiD3DTextureStage *pkFirst = NiD3DTextureStage::CreateNewStage();
    pkFirst->GetGroup()->SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE2X, false);
    NiD3DTextureStage *pkSecond = NiD3DTextureStage::CreateNewStage();
    pkSecond->GetGroup()->SetStageState(D3DTSS_COLOROP, D3DTOP_ADD, false);
    pkPass->SetStage(0, pkFirst);
    pkPass->SetStage(1, pkSecond);
    // The pass took its own references in SetStage, so the test can give up its own here and the
    // stages live as long as the pass needs them.
    pkFirst->DecRefCount();
    pkSecond->DecRefCount();
    NiD3DRenderStateGroup *pkStates = NiD3DRenderStateGroup::CreateNewGroup();
    pkStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, true);
    pkPass->SetRenderStateGroup(pkStates);
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    // Stage 2 gets a working operation although the pass has only two stages, so the
    // D3DTOP_DISABLE expected later can only come from the set-up.
    pkCache->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Read before the set-up, to check that post-processing puts the earlier cull mode back.
    ui32x uiCull = pkCache->GetRenderState(D3DRS_CULLMODE);

    EXPECT_TRUE(pkPass->SetupRenderingPass(nullptr));
    EXPECT_EQ(pkCache->GetTextureStageState(0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE2X));
    EXPECT_EQ(pkCache->GetTextureStageState(1, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
    EXPECT_EQ(pkCache->GetTextureStageState(2, D3DTSS_COLOROP), ui32x(D3DTOP_DISABLE));
    EXPECT_EQ(pkCache->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_NONE));
    pkPass->PostProcessRenderingPass();
    EXPECT_EQ(pkCache->GetRenderState(D3DRS_CULLMODE), uiCull);
    pkPass->DecRefCount();
}
