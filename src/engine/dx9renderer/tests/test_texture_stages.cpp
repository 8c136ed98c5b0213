// Texture stages: texture selectors, generation-mode matrices, the stage pool and stage
// configuration through the render-state cache on a device.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/main/NiTexturingProperty.h"
#include <cstring>

namespace
{

// Compares all sixteen entries with an absolute tolerance of 1e-5 and names a failing one by row
// and column, so m30 is the x translation.
void ExpectMatrix(const D3DMATRIX &_rkActual, const f32x _aafExpected[4][4])
{
    for (ui32x uiRow = 0; uiRow < 4; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 4; uiCol++)
            EXPECT_NEAR(_rkActual.m[uiRow][uiCol], _aafExpected[uiRow][uiCol], 1e-5f) << "m" << uiRow << uiCol;
    }
}

// The texture comes back as a plain pointer without a reference, so callers put it into a smart
// pointer at once.
NiSourceTexture *MakeTexture(ui8x _ucValue)
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    std::memset(pkData->GetPixels(0), _ucValue, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

} // namespace

// Needs no device: ComputeGenerationMatrix works on plain matrices. The camera matrix swaps x and
// z and the three scales differ, so a wrong order of multiplication changes the result.
TEST(TextureStage, GenerationModeMatrices)
{
    // Camera right z, up y, direction x, at (1, 2, 3).
    D3DMATRIX kCamera = {};
    kCamera.m[0][2] = 1, kCamera.m[1][1] = 1, kCamera.m[2][0] = 1;
    kCamera.m[3][0] = 1, kCamera.m[3][1] = 2, kCamera.m[3][2] = 3, kCamera.m[3][3] = 1;
    // Stage matrix: scale (2, 3, 4), translation (0.5, 0.25, 0.125).
    D3DMATRIX kStage = {};
    kStage.m[0][0] = 2, kStage.m[1][1] = 3, kStage.m[2][2] = 4;
    kStage.m[3][0] = 0.5f, kStage.m[3][1] = 0.25f, kStage.m[3][2] = 0.125f, kStage.m[3][3] = 1;
    // Camera times stage matrix, with the fourth column cleared. The first camera row (0, 0, 1)
    // becomes (0, 0, 4), and the position (1, 2, 3) becomes (1 * 2 + 0.5, 2 * 3 + 0.25, 3 * 4 +
    // 0.125) = (2.5, 6.25, 12.125).
    const f32x aafCameraSpace[4][4] = {{0, 0, 4, 0}, {0, 3, 0, 0}, {2, 0, 0, 0}, {2.5f, 6.25f, 12.125f, 0}};
    // The same rotation part, but the camera position is left out, so the last row is the stage's
    // own translation.
    const f32x aafKeepTranslation[4][4] = {{0, 0, 4, 0}, {0, 3, 0, 0}, {2, 0, 0, 0}, {0.5f, 0.25f, 0.125f, 0}};
    // The stage matrix plays no part here. The x and y columns of the camera rotation are halved
    // and 0.5 is added, which takes -1 to 1 into 0 to 1.
    const f32x aafSphere[4][4] = {{0, 0, 0, 0}, {0, 0.5f, 0, 0}, {0.5f, 0, 0, 0}, {0.5f, 0.5f, 0, 0}};
    struct Case
    {
        ui32x m_uiMode;
        const f32x (*m_paafExpected)[4];
    } akCases[] = {{1, aafCameraSpace}, {2, aafCameraSpace}, {3, aafKeepTranslation}, {4, aafSphere}, {5, aafKeepTranslation}, {6, aafKeepTranslation}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_uiMode);
        D3DMATRIX kResult;
        ASSERT_TRUE(NiD3DTextureStage::ComputeGenerationMatrix(rk.m_uiMode, kCamera, kStage, kResult));
        ExpectMatrix(kResult, rk.m_paafExpected);
    }
    D3DMATRIX kResult;
    // 0 and 7 lie just outside the modes 1 to 6; the result is false for both.
    EXPECT_FALSE(NiD3DTextureStage::ComputeGenerationMatrix(0, kCamera, kStage, kResult));
    EXPECT_FALSE(NiD3DTextureStage::ComputeGenerationMatrix(7, kCamera, kStage, kResult));
}

// The first block holds 8 stages and the second 16, so the ninth stage forces the second block and
// leaves 24 - 9 = 15 free.
TEST(TextureStage, ThePoolGrowsInDoublingBlocksAndTakesStagesBackEmptied)
{
    // Stages keep their states in groups, so the group pool has to be there before the first stage
    // is made.
    NiD3DTextureStageGroup::CreatePool();
    std::vector<NiD3DTextureStage *> kStages;
    for (ui32x ui = 0; ui < 9; ui++)
        kStages.push_back(NiD3DTextureStage::CreateNewStage());
    EXPECT_EQ(NiD3DTextureStage::GetBlockCount(), 2u);
    EXPECT_EQ(NiD3DTextureStage::GetFreeCount(), 15u);
    NiD3DTextureStage *pkStage = kStages[0];
    // A new stage already carries the caller's reference, so a single DecRefCount sends it back to
    // the pool.
    EXPECT_EQ(pkStage->GetRefCount(), 1);
    pkStage->SetStage(3);
    pkStage->SetClampMode(1);
    pkStage->SetFilterMode(2);
    ui32x uiValue;
    bool bSave;
    // Sampler states are numbered from 0 here while D3D9 starts at 1, hence the - 1:
    // D3DSAMP_ADDRESSV is 2 and is stored under 1.
    ASSERT_TRUE(pkStage->GetGroup()->GetSamplerState(D3DSAMP_ADDRESSV - 1, uiValue, bSave));
    EXPECT_EQ(uiValue, ui32x(D3DTADDRESS_WRAP));
    ASSERT_TRUE(pkStage->GetGroup()->GetSamplerState(D3DSAMP_MIPFILTER - 1, uiValue, bSave));
    EXPECT_EQ(uiValue, ui32x(D3DTEXF_LINEAR));
    pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_OWN | 3);
    EXPECT_TRUE(pkStage->GetUseTransform());
    for (NiD3DTextureStage *pk : kStages)
        pk->DecRefCount();
    EXPECT_EQ(NiD3DTextureStage::GetFreeCount(), 24u);
    // pkStage has been given back, but its memory still belongs to a block of the pool. It can be
    // read until DestroyPool to see that it was emptied.
    EXPECT_EQ(pkStage->GetStage(), 0u);
    EXPECT_FALSE(pkStage->GetUseTransform());
    EXPECT_EQ(pkStage->GetGroup()->GetSamplerStateCount(false), 0u);
    // Stages go before groups, the reverse of the order they came in.
    NiD3DTextureStage::DestroyPool();
    NiD3DTextureStageGroup::DestroyPool();
}

// Fixture for tests that need a device as well as the two pools.
class StageDeviceTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        NiD3DTextureStageGroup::CreatePool();
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr);
    }
    void TearDown() override
    {
        // The base takes its part down first, then the stages go and then their groups. All of it
        // also runs after a skipped SetUp, when no group pool was made.
        RendererTest::TearDown();
        NiD3DTextureStage::DestroyPool();
        NiD3DTextureStageGroup::DestroyPool();
    }
};

// Texture i is attached with coordinate set i, so one wrong pick shows in both the texture and the
// index.
TEST_F(StageDeviceTest, SelectorsPickTheirTextureAndCoordinateSet)
{
    NiTexturingPropertyPtr spTexturing = new NiTexturingProperty;
    NiSourceTexturePtr aspTextures[7];
    for (ui32x ui = 0; ui < 7; ui++)
        aspTextures[ui] = MakeTexture(ui8x(0x10 * ui));
    spTexturing->SetBaseMap(new NiTexturingProperty::Map(aspTextures[0], 0));
    spTexturing->SetDarkMap(new NiTexturingProperty::Map(aspTextures[1], 1));
    spTexturing->SetDetailMap(new NiTexturingProperty::Map(aspTextures[2], 2));
    spTexturing->SetGlossMap(new NiTexturingProperty::Map(aspTextures[3], 3));
    spTexturing->SetGlowMap(new NiTexturingProperty::Map(aspTextures[4], 4));
    NiTexturingProperty::BumpMap *pkBump = new NiTexturingProperty::BumpMap;
    pkBump->SetTexture(aspTextures[5]);
    spTexturing->SetBumpMap(pkBump);
    // Put into slot 1, which leaves slot 0 empty for one of the cases that must find nothing.
    spTexturing->AssignShaderMap(1, new NiTexturingProperty::ShaderTextureMap(aspTextures[6], 6, 0));
    NiPropertyStatePtr spState = new NiPropertyState;
    spState->SetProperty(spTexturing);
    NiSourceTexturePtr spOwn = MakeTexture(0xF0);

    // Selectors with 0x10000000 also set the coordinate index: the low half comes from the map and
    // the high half stays that of the stage. So 0x10300000 picks the dark map with set 1 and turns
    // 0x00070002 into 0x00070001. Without that bit the index is left alone, except that SELECT_OWN
    // hands out the stage's own.
    struct Case
    {
        ui32x m_uiSelector;
        NiTexture *m_pkExpected;
        bool m_bSetsIndex;
        ui32x m_uiIndex;
    } akCases[] = {
        {NiD3DTextureStage::SELECT_OWN, spOwn, true, 0x00070002},
        {0x00200000, aspTextures[0], false, 0},
        {0x10200000, aspTextures[0], true, 0x00070000},
        {0x10300000, aspTextures[1], true, 0x00070001},
        {0x10400000, aspTextures[2], true, 0x00070002},
        {0x10500000, aspTextures[3], true, 0x00070003},
        {0x10600000, aspTextures[4], true, 0x00070004},
        {0x00700000, aspTextures[5], false, 0},
        {0x11000001, aspTextures[6], true, 0x00070006},
        {0x01000000, nullptr, false, 0},  // shader map 0 is not there
        {0x02000000, nullptr, false, 0},  // no extra textures
        {0x00800000, nullptr, false, 0},  // no map 6
    };
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    pkStage->SetTexture(spOwn);
    pkStage->SetTexCoordIndex(0x00070002);
    for (const Case &rk : akCases)
    {
        pkStage->SetTextureSelector(rk.m_uiSelector);
        ui32x uiIndex = 0;
        // Starts as true, so the cases that expect false show that the call writes it.
        bool bSetIndex = true;
        EXPECT_EQ(pkStage->SelectTexture(spState, uiIndex, bSetIndex), rk.m_pkExpected) << std::hex << rk.m_uiSelector;
        EXPECT_EQ(bSetIndex, rk.m_bSetsIndex) << std::hex << rk.m_uiSelector;
        if (rk.m_bSetsIndex)
        {
            EXPECT_EQ(uiIndex, rk.m_uiIndex) << std::hex << rk.m_uiSelector;
        }
    }
    pkStage->DecRefCount();
}

TEST_F(StageDeviceTest, ConfiguringAStageBindsItsTextureStatesAndTransform)
{
    NiSourceTexturePtr spOwn = MakeTexture(0x80);
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    pkStage->SetStage(1);
    pkStage->SetTexture(spOwn);
    pkStage->SetTexCoordIndex(0);
    pkStage->GetGroup()->SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE2X, false);
    pkStage->SetFilterMode(2); // trilinear; a texture without mipmaps drops the mip filter
    // No property state is needed, because the stage uses its own texture.
    ASSERT_TRUE(pkStage->ConfigureStage(nullptr));
    NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
    auto *pkData = dynamic_cast<NiDX9TextureData *>(spOwn->GetRendererData());
    ASSERT_NE(pkData, nullptr);
    EXPECT_EQ(pkCache->GetTexture(1), pkData->GetD3DTexture());
    EXPECT_EQ(pkCache->GetTextureStageState(1, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE2X));
    EXPECT_EQ(pkCache->GetSamplerState(1, D3DSAMP_MIPFILTER - 1), ui32x(D3DTEXF_NONE));
    // Without transform flags the stage switches the texture transform off, and it must do so
    // explicitly.
    EXPECT_EQ(pkCache->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), 0u);

    // The stage's own matrix in generation mode 3 keeps its translation.
    D3DMATRIX kMatrix = {};
    kMatrix.m[0][0] = kMatrix.m[1][1] = kMatrix.m[2][2] = kMatrix.m[3][3] = 1;
    kMatrix.m[3][0] = 0.25f;
    pkStage->SetTextureTransform(kMatrix);
    pkStage->SetTextureTransformFlags(NiD3DTextureStage::TRANSFORM_OWN | 3);
    ASSERT_TRUE(pkStage->ConfigureStage(nullptr));
    D3DMATRIX kExpected;
    // The expected matrix comes from the same function with the same inverse view matrix, which is
    // why the bytes can be compared exactly below.
    ASSERT_TRUE(NiD3DTextureStage::ComputeGenerationMatrix(3, m_spRenderer->GetInverseViewMatrix(), kMatrix, kExpected));
    D3DMATRIX kDevice;
    // The transform states of the stages follow one another, so stage 1 uses D3DTS_TEXTURE0 + 1.
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 1), &kDevice), D3D_OK);
    EXPECT_EQ(std::memcmp(&kDevice, &kExpected, sizeof(D3DMATRIX)), 0);
    EXPECT_FLOAT_EQ(kDevice.m[3][0], 0.25f);

    // Without a texture the stage binds none.
    pkStage->SetTexture(nullptr);
    ASSERT_TRUE(pkStage->ConfigureStage(nullptr));
    // The texture bound by the earlier calls must be gone from the cache too, not just be left
    // unused.
    EXPECT_EQ(pkCache->GetTexture(1), nullptr);
    pkStage->DecRefCount();
}
