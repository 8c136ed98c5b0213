// The default fixed-function shader: the pass and stage structures it builds from the
// texturing, alpha and fog properties on a device with eight textures ("sm3") and with two
// and no texture-alpha blending ("ff2").
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DDefaultShader.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/dx9renderer/NiGeometryBufferData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiProperty.h"
#include <cstring>
#include <filesystem>
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3DX9.h"
#include <string>
#include <vector>

namespace
{
NiSourceTexture *MakeTexture()
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    std::memset(pkData->GetPixels(0), 0x80, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

NiTriShape *MakeGeometry(ui16x _usSets)
{
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    NiColorA *pkColors = new NiColorA[3];
    NiPoint2 *pkTex = _usSets ? new NiPoint2[3 * _usSets] : nullptr;
    return new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, pkColors, pkTex, _usSets, 0, 1, new ui16x[3]{0, 1, 2}));
}

ui32x StageState(NiD3DPass *_pkPass, ui32x _uiStage, ui32x _uiState)
{
    NiD3DTextureStage *pkStage = _pkPass ? _pkPass->GetStage(_uiStage) : nullptr;
    ui32x uiValue = 0xFFFFFFFFu;
    bool bSave = false;
    if (pkStage)
        pkStage->GetGroup()->GetStageState(_uiState, uiValue, bSave);
    return uiValue;
}

ui32x GroupState(NiD3DPass *_pkPass, ui32x _uiState)
{
    ui32x uiValue = 0xFFFFFFFFu;
    bool bSave = false;
    if (_pkPass && _pkPass->GetRenderStateGroup())
        _pkPass->GetRenderStateGroup()->GetRenderState(_uiState, uiValue, bSave);
    return uiValue;
}

class DefaultShaderTest : public RendererTest
{
protected:
    void Start(const char *_pcProfile)
    {
        UseProfile(D3D9_fn_roPreset(_pcProfile));
        ASSERT_NE(Create(Params()), nullptr);
        m_pkShader = dynamic_cast<NiD3DDefaultShader *>(m_spRenderer->GetDefaultShader());
        ASSERT_NE(m_pkShader, nullptr);
        m_spTexturing = new NiTexturingProperty;
        m_spState = new NiPropertyState;
        m_spState->SetProperty(m_spTexturing);
        for (NiSourceTexturePtr &rsp : m_aspTextures)
            rsp = MakeTexture();
    }
    void TearDown() override
    {
        if (m_pkShader)
            m_pkShader->ResetPasses();
        m_spGeometry = nullptr;
        m_spState = nullptr;
        m_spTexturing = nullptr;
        for (NiSourceTexturePtr &rsp : m_aspTextures)
            rsp = nullptr;
        RendererTest::TearDown();
    }
    ui32x Build(ui16x _usSets = 1)
    {
        m_spGeometry = MakeGeometry(_usSets);
        NiTransform kWorld;
        NiBound kBound;
        return m_pkShader->UpdatePipeline(m_spGeometry, nullptr, &m_kBuffData, m_spState, nullptr, kWorld, kBound);
    }
    NiTexturingProperty::Map *Map(ui32x _uiTexture) { return new NiTexturingProperty::Map(m_aspTextures[_uiTexture], 0); }

    NiD3DDefaultShader *m_pkShader = nullptr;
    NiPointer<NiTexturingProperty> m_spTexturing;
    NiPropertyStatePtr m_spState;
    NiSourceTexturePtr m_aspTextures[6];
    NiTriShapePtr m_spGeometry;
    NiGeometryBufferData m_kBuffData;
};
} // namespace

TEST_F(DefaultShaderTest, ABaseMapModulatedWithDiffuseIsOnePass)
{
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        Start(pcProfile);
        m_spTexturing->SetBaseMap(Map(0));
        m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        ASSERT_EQ(Build(), 0u);
        ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
        NiD3DPass *pkPass = m_pkShader->GetPass(0);
        EXPECT_EQ(pkPass->GetStageCount(), 1u);
        EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), m_aspTextures[0]);
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_TEXTURE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_ALPHAOP), ui32x(D3DTOP_MODULATE));
        EXPECT_EQ(StageState(pkPass, 0, D3DTSS_ALPHAARG2), ui32x(D3DTA_DIFFUSE));
        EXPECT_EQ(pkPass->GetRenderStateGroup(), nullptr); // the first pass blends as the properties say
        m_pkShader->ResetPasses();
        m_pkShader = nullptr;
        TearDown();
        SetUp();
    }
}

TEST_F(DefaultShaderTest, FourMapsOnTwoTexturesSplitIntoBlendedPasses)
{
    Start("ff2");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(), 0u);
    ASSERT_GE(m_pkShader->GetPassCount(), 2u);
    // Every pass holds at most two textures; later passes blend (ZERO, SRCCOLOR) or (ONE, ONE).
    std::vector<NiTexture *> kTextures;
    for (ui32x ui = 0; ui < m_pkShader->GetPassCount(); ui++)
    {
        NiD3DPass *pkPass = m_pkShader->GetPass(ui);
        EXPECT_LE(pkPass->GetTexturedStageCount(), 2u) << ui;
        for (ui32x uj = 0; uj < pkPass->GetStageArraySize(); uj++)
        {
            if (pkPass->GetStage(uj) && pkPass->GetStage(uj)->GetTexture())
                kTextures.push_back(pkPass->GetStage(uj)->GetTexture());
        }
        if (ui == 0)
            continue;
        ui32x uiSource = GroupState(pkPass, D3DRS_SRCBLEND), uiDest = GroupState(pkPass, D3DRS_DESTBLEND);
        bool bModulate = uiSource == D3DBLEND_ZERO && uiDest == D3DBLEND_SRCCOLOR;
        bool bAdd = uiSource == D3DBLEND_ONE && uiDest == D3DBLEND_ONE;
        EXPECT_TRUE(bModulate || bAdd) << ui << ": " << uiSource << ", " << uiDest;
        EXPECT_EQ(GroupState(pkPass, D3DRS_ALPHABLENDENABLE), 1u) << ui;
    }
    // Each map is drawn once.
    for (ui32x ui = 0; ui < 4; ui++)
        EXPECT_EQ(std::count(kTextures.begin(), kTextures.end(), m_aspTextures[ui]), 1) << ui;
    // The glow map adds in the last pass.
    NiD3DPass *pkLast = m_pkShader->GetPass(m_pkShader->GetPassCount() - 1);
    EXPECT_EQ(GroupState(pkLast, D3DRS_SRCBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(GroupState(pkLast, D3DRS_DESTBLEND), ui32x(D3DBLEND_ONE));

    // On eight textures the same maps need two passes: all but the glow in the first.
    m_pkShader->ResetPasses();
    m_pkShader = nullptr;
    TearDown();
    SetUp();
    Start("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u); // the glow joins the open pass when it adds
    EXPECT_EQ(m_pkShader->GetPass(0)->GetStageCount(), 4u);
    EXPECT_EQ(StageState(m_pkShader->GetPass(0), 3, D3DTSS_COLOROP), ui32x(D3DTOP_ADD));
}

TEST_F(DefaultShaderTest, DecalsOfAReplacedBaseBlendByTextureAlphaOrTakeTheirOwnPasses)
{
    Start("sm3");
    ASSERT_TRUE(m_pkShader->GetTextureAlphaBlending());
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->AssignDecalMap(0, Map(1));
    m_spTexturing->AssignDecalMap(1, Map(2));
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    ASSERT_EQ(Build(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    EXPECT_EQ(pkPass->GetStageCount(), 3u);
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(pkPass, 1, D3DTSS_COLOROP), ui32x(D3DTOP_BLENDTEXTUREALPHA));
    EXPECT_EQ(StageState(pkPass, 2, D3DTSS_COLOROP), ui32x(D3DTOP_BLENDTEXTUREALPHA));

    m_pkShader->ResetPasses();
    m_pkShader = nullptr;
    TearDown();
    SetUp();
    Start("ff2");
    ASSERT_FALSE(m_pkShader->GetTextureAlphaBlending());
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->AssignDecalMap(0, Map(1));
    m_spTexturing->AssignDecalMap(1, Map(2));
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    ASSERT_EQ(Build(), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 3u);
    for (ui32x ui = 1; ui < 3; ui++)
    {
        NiD3DPass *pkDecal = m_pkShader->GetPass(ui);
        EXPECT_EQ(GroupState(pkDecal, D3DRS_SRCBLEND), ui32x(D3DBLEND_SRCALPHA)) << ui;
        EXPECT_EQ(GroupState(pkDecal, D3DRS_DESTBLEND), ui32x(D3DBLEND_INVSRCALPHA)) << ui;
        EXPECT_EQ(pkDecal->GetStage(0)->GetTexture(), m_aspTextures[ui]) << ui;
        EXPECT_EQ(StageState(pkDecal, 0, D3DTSS_ALPHAOP), ui32x(D3DTOP_SELECTARG1)) << ui;
    }
}

TEST_F(DefaultShaderTest, FogOverSeveralPassesAddsAFogColourPass)
{
    Start("ff2");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetDarkMap(Map(1));
    m_spTexturing->SetDetailMap(Map(2));
    NiPointer<NiFogProperty> spFog = new NiFogProperty;
    spFog->SetFog(true);
    m_spState->SetProperty(spFog);
    m_spRenderer->GetRenderState()->SetRenderState(D3DRS_FOGCOLOR, 0xFF336699u);
    ASSERT_EQ(Build(), 0u);
    ui32x uiPasses = m_pkShader->GetPassCount();
    ASSERT_GE(uiPasses, 3u);
    // The last pass adds the fog colour over a black texture factor.
    NiD3DPass *pkFogPass = m_pkShader->GetPass(uiPasses - 1);
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_DESTBLEND), ui32x(D3DBLEND_ONE));
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_TEXTUREFACTOR), 0xFF000000u);
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(GroupState(pkFogPass, D3DRS_FOGCOLOR), 0xFF336699u);
    EXPECT_EQ(StageState(pkFogPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    EXPECT_EQ(StageState(pkFogPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_TFACTOR));
    // The earlier passes: black fog, or none for a modulating pass.
    const std::vector<ui32x> &rkFlags = m_pkShader->GetFogFlags();
    for (ui32x ui = 0; ui + 1 < uiPasses; ui++)
    {
        NiD3DPass *pkPass = m_pkShader->GetPass(ui);
        ui32x uiEnable = GroupState(pkPass, D3DRS_FOGENABLE);
        if (ui > 0 && GroupState(pkPass, D3DRS_SRCBLEND) == D3DBLEND_ZERO)
        {
            EXPECT_EQ(uiEnable, 0u) << ui;
        }
        if (rkFlags[ui] == 1)
        {
            EXPECT_EQ(uiEnable, 1u) << ui;
            EXPECT_EQ(GroupState(pkPass, D3DRS_FOGCOLOR), 0xFF000000u) << ui;
        }
        else
        {
            EXPECT_EQ(uiEnable, 0u) << ui;
        }
    }
}

TEST_F(DefaultShaderTest, WithoutCoordinateSetsOnlyDiffuseStagesAreBuilt)
{
    Start("sm3");
    m_spTexturing->SetBaseMap(Map(0));
    m_spTexturing->SetGlowMap(Map(3));
    ASSERT_EQ(Build(0), 0u);
    ASSERT_EQ(m_pkShader->GetPassCount(), 1u);
    NiD3DPass *pkPass = m_pkShader->GetPass(0);
    ASSERT_EQ(pkPass->GetStageCount(), 1u);
    EXPECT_EQ(pkPass->GetStage(0)->GetTexture(), nullptr);
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLORARG1), ui32x(D3DTA_DIFFUSE));
    EXPECT_EQ(StageState(pkPass, 0, D3DTSS_COLOROP), ui32x(D3DTOP_SELECTARG1));
    // Missing inputs: nothing is built.
    NiTransform kWorld;
    NiBound kBound;
    EXPECT_EQ(m_pkShader->UpdatePipeline(m_spGeometry, nullptr, nullptr, m_spState, nullptr, kWorld, kBound), ui32x(-1));
    EXPECT_EQ(m_pkShader->GetPassCount(), 0u);
}

namespace
{
std::string PictureDir()
{
    // The build runs tests in its own tree: look upwards for the source folder.
    std::filesystem::path kDir = std::filesystem::current_path();
    for (ui32x ui = 0; ui < 8; ui++)
    {
        std::filesystem::path kCandidate = kDir / "src/engine/dx9renderer/tests/pictures";
        if (std::filesystem::is_directory(kCandidate))
            return kCandidate.string();
        if (!kDir.has_parent_path() || kDir.parent_path() == kDir)
            break;
        kDir = kDir.parent_path();
    }
    return (std::filesystem::path(__FILE__).parent_path() / "pictures").string();
}

// Four quadrant colours, each channel at most 0.5 so no stage clamps.
NiSourceTexture *MakeQuadrants()
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    ui8x *puc = pkData->GetPixels(0);
    const ui8x aaucColours[4][4] = {{0x80, 0x20, 0x20, 0xFF}, {0x20, 0x80, 0x20, 0xFF}, {0x20, 0x20, 0x80, 0xFF}, {0x80, 0x80, 0x80, 0xFF}};
    for (ui32x uiY = 0; uiY < 4; uiY++)
    {
        for (ui32x uiX = 0; uiX < 4; uiX++)
            std::memcpy(puc + (uiY * 4 + uiX) * 4, aaucColours[(uiY / 2) * 2 + uiX / 2], 4);
    }
    return NiSourceTexture::Create(pkData);
}

NiSourceTexture *MakeUniform(ui8x _ucValue)
{
    NiPixelData *pkData = new NiPixelData(4, 4, NiPixelLayout::RGBA32, 1);
    std::memset(pkData->GetPixels(0), _ucValue, pkData->GetSizeInBytes(0));
    return NiSourceTexture::Create(pkData);
}

struct QuadVertex
{
    f32x x, y, z;
    D3DCOLOR c;
    f32x u, v;
};
} // namespace

// Base, dark and detail maps with vertex colours: one pass on "sm3", two multiplied passes on
// "ff2"; both pictures equal the reviewed reference.
TEST_F(DefaultShaderTest, TheMultiPassSplitDrawsTheSinglePassPicture)
{
    D3D9_fn_vSetShaderLinker(D3DX_fn_poShaderLinker());
    std::vector<D3D9_SImage> kImages;
    for (const char *pcProfile : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcProfile);
        Start(pcProfile);
        NiSourceTexturePtr spBase = MakeQuadrants(), spDark = MakeUniform(0xC0), spDetail = MakeUniform(0x60);
        m_spTexturing->SetBaseMap(new NiTexturingProperty::Map(spBase, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetDarkMap(new NiTexturingProperty::Map(spDark, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetDetailMap(
            new NiTexturingProperty::Map(spDetail, 0, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_NEAREST));
        m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        m_spGeometry = MakeGeometry(1);

        IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
        // The quad faces the camera (looking along +x, right +z, up +y) and fills the view.
        const QuadVertex akQuad[4] = {{0.5f, 0.5f, -0.5f, 0xFFFFFFFF, 0, 0},
                                      {0.5f, 0.5f, 0.5f, 0xFFFF8080, 1, 0},
                                      {0.5f, -0.5f, -0.5f, 0xFF80FF80, 0, 1},
                                      {0.5f, -0.5f, 0.5f, 0xFF8080FF, 1, 1}};
        const ui16x ausIndices[6] = {0, 1, 2, 2, 1, 3};
        IDirect3DVertexBuffer9 *pkVB = nullptr;
        IDirect3DIndexBuffer9 *pkIB = nullptr;
        ASSERT_EQ(pkDevice->CreateVertexBuffer(sizeof(akQuad), 0, 0, D3DPOOL_MANAGED, &pkVB, nullptr), D3D_OK);
        ASSERT_EQ(pkDevice->CreateIndexBuffer(sizeof(ausIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pkIB, nullptr), D3D_OK);
        void *pv = nullptr;
        ASSERT_EQ(pkVB->Lock(0, 0, &pv, 0), D3D_OK);
        std::memcpy(pv, akQuad, sizeof(akQuad));
        pkVB->Unlock();
        ASSERT_EQ(pkIB->Lock(0, 0, &pv, 0), D3D_OK);
        std::memcpy(pv, ausIndices, sizeof(ausIndices));
        pkIB->Unlock();
        NiDX9BufferChip kChip;
        kChip.m_pkVB = pkVB;
        NiGeometryBufferData *pkBuffData = new NiGeometryBufferData;
        pkBuffData->SetStreamCount(1);
        pkBuffData->SetStride(0, sizeof(QuadVertex));
        pkBuffData->SetChip(0, &kChip);
        pkBuffData->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        pkBuffData->SetIB(pkIB); // the record releases it

        NiTransform kWorld;
        NiBound kBound;
        NiDX9RenderState *pkCache = m_spRenderer->GetRenderState();
        pkDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pkDevice->BeginScene();
        ASSERT_EQ(m_pkShader->PreProcessPipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound), 0u);
        pkCache->SetRenderState(D3DRS_LIGHTING, 0);
        pkCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(m_pkShader->UpdatePipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound), 0u);
        EXPECT_EQ(m_pkShader->GetPassCount(), std::string(pcProfile) == "sm3" ? 1u : 2u);
        for (ui32x uiLeft = m_pkShader->FirstPass(); uiLeft; uiLeft = m_pkShader->NextPass())
        {
            m_pkShader->SetupRenderingPass(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            m_pkShader->SetupTransformations(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            NiGeometryBufferData *pkDraw = m_pkShader->PrepareGeometryForRendering(m_spGeometry, nullptr, pkBuffData, m_spState);
            ASSERT_EQ(pkDraw, pkBuffData);
            m_pkShader->SetupShaderPrograms(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
            pkCache->CommitShaderConstants();
            EXPECT_EQ(pkDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
            m_pkShader->PostRender(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
        }
        m_pkShader->PostProcessPipeline(m_spGeometry, nullptr, pkBuffData, m_spState, nullptr, kWorld, kBound);
        pkDevice->EndScene();
        IDirect3DSurface9 *pkBack = nullptr;
        ASSERT_EQ(pkDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        kImages.push_back(kImage);

        m_pkShader->ResetPasses();
        pkDevice->SetStreamSource(0, nullptr, 0, 0);
        pkDevice->SetIndices(nullptr);
        for (ui32x ui = 0; ui < 8; ui++)
            pkCache->SetTexture(ui, nullptr);
        delete pkBuffData;
        pkVB->Release();
        spBase = spDark = spDetail = nullptr;
        m_pkShader = nullptr;
        TearDown();
        SetUp();
    }
    ASSERT_EQ(kImages.size(), 2u);
    ASSERT_EQ(kImages[0].m_oPixels.size(), kImages[1].m_oPixels.size());
    // The single pass against the reference (a few pixels on texel edges may round either way);
    // the split within the rounding of the frame buffer between its passes.
    std::string kReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kImages[0], PictureDir() + "/default_shader_maps.png", 3, 0.04f, kReport)) << kReport;
    ui32x uiWorst = 0;
    for (size_t u = 0; u < kImages[0].m_oPixels.size(); u++)
    {
        for (ui32x uiShift = 0; uiShift < 32; uiShift += 8)
        {
            i32x iA = i32x((kImages[0].m_oPixels[u] >> uiShift) & 0xFF), iB = i32x((kImages[1].m_oPixels[u] >> uiShift) & 0xFF);
            uiWorst = std::max(uiWorst, ui32x(std::abs(iA - iB)));
        }
    }
    EXPECT_LE(uiWorst, 8u);
}
