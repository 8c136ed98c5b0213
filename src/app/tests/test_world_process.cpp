// The game world drives the framework's rendering process: a small lit scene under
// "RuvurozRoot", drawn headless on the render tick through the world with the game's program set
// "da5", the sun's shadow record of the frame, the reference point of a running race, and the
// fallback without the shader renderer; each picture reviewed by eye.
#define ZV_CONTENT_DIR ZV_APP_CONTENT_DIR
#include "app/GameWorld.h"
#include "app/tests/GuiDeviceFixture.h"
#include "gameframework/GFRenderer.h"
#include "gfshader/GFShaderBank.h"
#include "gfshader/tests/GFBankTest.h"
#include "gfshader/tests/GFFrameScene.h"
#include "inraceclient/IRC2_Camera.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"

namespace
{
constexpr ui32x WIDTH = 128, HEIGHT = 96;

class WorldProcessTest : public GFBankTest
{
protected:
    void TearDown() override
    {
        if (!IsSkipped())
        {
            m_poWorld.reset();
            m_kSeen.clear();
            m_pkScene.reset();
            m_oSlotContext.DisconnectAll();
            m_oSlotShadows.DisconnectAll();
        }
        GFBankTest::TearDown();
    }

    // The renderer of the picture's size, the content's library, the context read from a
    // "GraphicConfig.xml" and answered as the game object answers it.
    bool Start(const char *_pcProfile, const std::string &_rsConfig)
    {
        if (!Make(D3D9_fn_roPreset(_pcProfile), WIDTH, HEIGHT))
            return false;
        GFD3D::ResetDeviceCaps();
        GFD3D::InitDeviceCaps();
        UseContent();
        const std::string sConfig = m_oFolder.m_fn_oPath("GraphicConfig.xml");
        if (!GFFrame::WriteText(sConfig, _rsConfig))
            return false;
        m_oContext.Load(sConfig.c_str());
        m_oContext.ChooseShaderModels();
        GFContext::SetCurrent(&m_oContext);
        m_oSlotContext.Bind0(this, &WorldProcessTest::AnswerContext, "GetRenderingContext");
        GFSignal_GetRenderingContext()->Connect(&m_oSlotContext, true);
        return true;
    }
    GFContext *AnswerContext() { return &m_oContext; }
    // After the process's own answer: what the passes are handed this frame.
    i32x SeeShadows(GFShadowRecordArray *_pkRecords)
    {
        if (_pkRecords)
            m_kSeen = *_pkRecords;
        return 0;
    }

    // The world with the framework's picture scene under its root: the sun and the ambient light
    // lit from the root, the main camera where the scene's camera stands, a race running with
    // its player at the origin.
    void MakeWorld(bool _bShaders)
    {
        m_poWorld = std::make_unique<CGameWorld>();
        ASSERT_TRUE(m_poWorld->m_fn_bInit(true));
        m_poWorld->m_fn_vInitRendering(nullptr);
        // After the process's own slot, made with the world.
        m_oSlotShadows.Bind1(this, &WorldProcessTest::SeeShadows, "RetrieveShadows");
        GFSignal_RetrieveShadows()->Connect(&m_oSlotShadows, true);
        m_pkScene = std::make_unique<GFFrame::Scene>();
        GFFrame::Scene &m_kScene = *m_pkScene;
        m_kScene.Build(m_spRenderer, _bShaders);
        NiNode *pkRoot = m_poWorld->m_fn_spGetRoot();
        m_kScene.m_spRoot->DetachEffect(m_kScene.m_spSun);
        m_kScene.m_spRoot->DetachEffect(m_kScene.m_spAmbient);
        pkRoot->AttachChild(m_kScene.m_spRoot);
        pkRoot->AttachEffect(m_kScene.m_spSun);
        pkRoot->AttachEffect(m_kScene.m_spAmbient);
        pkRoot->Update(0.0f);
        pkRoot->RefreshProperties();
        pkRoot->RefreshEffects();
        NiCamera *pkCamera = m_poWorld->m_fn_poGetCamera();
        pkCamera->SetTranslate(m_kScene.m_spCamera->GetTranslate());
        pkCamera->SetRotate(m_kScene.m_spCamera->GetRotate());
        pkCamera->Update(0.0f);
        m_kRaceCamera.m_poCamera = pkCamera;
        m_poWorld->m_poRaceCamera = &m_kRaceCamera;
        m_poWorld->m_oPointOfInterest = NiPoint3(0.0f, 0.0f, 0.0f);
        // What a stage's sky sets for the frame.
        GFSetLightConstants(m_kScene.m_spSun);
        GFSetGlareParams(0.5f, 6.0f, 1.0f);
    }

    D3D9_SImage Frame()
    {
        m_kSeen.clear();
        RegSignal_RenderTick()->Fire1(0.0f);
        D3D9_SImage kImage;
        IDirect3DSurface9 *pkBack = nullptr;
        if (m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack) == D3D_OK)
        {
            D3D9_fn_bReadSurface(pkBack, kImage);
            pkBack->Release();
        }
        return kImage;
    }

    std::string Picture(const char *_pcName) const { return GuiTest_fn_oPictureDir(m_sSavedDirectory) + "/" + _pcName; }

    std::unique_ptr<CGameWorld> m_poWorld;
    std::unique_ptr<GFFrame::Scene> m_pkScene;
    IRC2_CCamera m_kRaceCamera;
    Slot<GFContext *> m_oSlotContext;
    Slot<i32x, GFShadowRecordArray *> m_oSlotShadows;
    GFShadowRecordArray m_kSeen;
};

// Mean of the green channel over a rectangle.
f32x Mean(const D3D9_SImage &_rk, ui32x _uiX0, ui32x _uiY0, ui32x _uiX1, ui32x _uiY1)
{
    f32x f = 0.0f;
    ui32x uiCount = 0;
    for (ui32x y = _uiY0; y <= _uiY1; y++)
        for (ui32x x = _uiX0; x <= _uiX1; x++, uiCount++)
            f += f32x((_rk.m_fn_uiAt(x, y) >> 8) & 0xFF);
    return uiCount ? f / f32x(uiCount) : 0.0f;
}
} // namespace

TEST_F(WorldProcessTest, TheRenderTickDrawsTheLitShadowedRootThroughTheRenderingProcess)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true)));
    MakeWorld(true);
    EXPECT_EQ(GFShaderBank::GetProgramsRoot(), "./Shaders/Data/DX9/");
    EXPECT_EQ(GFShaderBank::GetProgramsPrefix(), "da5");
    GFRenderingProcess &rkProcess = m_poWorld->m_fn_roGetRenderingProcess();
    ASSERT_TRUE(rkProcess.IsInitialized());
    EXPECT_NE(rkProcess.GetDepthMapPass(), nullptr);
    EXPECT_NE(rkProcess.GetIlluminationPass(), nullptr);
    EXPECT_NE(rkProcess.GetPostPass(), nullptr);

    const D3D9_SImage kImage = Frame();
    ASSERT_EQ(kImage.m_uiWidth, WIDTH);
    // The passes were handed one record: the root's sun seen from the world's camera, into the
    // first depth map of the configured size; the list is empty again after the frame.
    ASSERT_EQ(m_kSeen.size(), 1u);
    EXPECT_EQ(m_kSeen[0].m_spLight.GetRaw(), static_cast<NiDynamicEffect *>(m_pkScene->m_spSun.GetRaw()));
    EXPECT_EQ(m_kSeen[0].m_spViewCamera.GetRaw(), m_poWorld->m_fn_poGetCamera());
    EXPECT_EQ(m_kSeen[0].m_uiDepthMapSize, 512u);
    EXPECT_EQ(m_kSeen[0].m_uiTargetIndex, 0u);
    EXPECT_TRUE(rkProcess.GetShadowRecords().empty());
    // The lit programs came from the "da5" set, which holds the framework's programs.
    ASSERT_TRUE(GFShaderBank::HasInstance());
    GFShaderBank *pkBank = GFShaderBank::GetInstance();
    EXPECT_EQ(pkBank->m_spGenericPixel->m_sPath, "./Shaders/Data/DX9/Programs/da5genericpixel.cfx");
    EXPECT_NE(pkBank->m_spGenericPixel->m_sText.find("GFShadowed"), std::string::npos);
    EXPECT_NE(pkBank->m_spUnskinnedVertex->m_sText.find("vs_main"), std::string::npos);

    std::string sReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, Picture("world_process_sm3.png"), 4, 0.01f, sReport)) << sReport;
    // The large box's shadow darkens the ground beside it; the far ground stays lit.
    EXPECT_LT(Mean(kImage, 107, 55, 111, 59), Mean(kImage, 14, 80, 18, 84) - 30.0f);

    // A second frame is the same picture: nothing piles up from frame to frame.
    const D3D9_SImage kAgain = Frame();
    EXPECT_EQ(m_kSeen.size(), 1u);
    EXPECT_TRUE(D3D9_fn_bComparePicture(kAgain, Picture("world_process_sm3.png"), 4, 0.01f, sReport)) << sReport;
}

TEST_F(WorldProcessTest, WithShadowsOffTheProcessHasNoDepthPassAndTheGroundBesideTheBoxIsLit)
{
    std::string sConfig = GFFrame::ConfigText(true, true);
    sConfig.replace(sConfig.find("<Shadows>1</Shadows>"), 20, "<Shadows>0</Shadows>");
    ASSERT_TRUE(Start("sm3", sConfig));
    MakeWorld(true);
    EXPECT_EQ(m_poWorld->m_fn_roGetRenderingProcess().GetDepthMapPass(), nullptr);
    const D3D9_SImage kImage = Frame();
    ASSERT_EQ(kImage.m_uiWidth, WIDTH);
    EXPECT_NEAR(Mean(kImage, 107, 55, 111, 59), Mean(kImage, 14, 80, 18, 84), 10.0f);
}

TEST_F(WorldProcessTest, TheStagesSunCastsBeforeTheRootsLightAndNoSunCastsNothing)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    MakeWorld(true);
    StageData *poStage = fn_poGetStageData("sunny_stage.xml");
    ASSERT_NE(poStage, nullptr);
    CSkyLight oSky;
    oSky.m_spSun->SetRotate(GFFrame::Facing(NiPoint3(0.2f, 0.1f, -1.0f)));
    oSky.m_spSun->Update(0.0f);
    poStage->m_poSkyLight = &oSky;
    Frame();
    ASSERT_EQ(m_kSeen.size(), 1u);
    EXPECT_EQ(m_kSeen[0].m_spLight.GetRaw(), static_cast<NiDynamicEffect *>(oSky.m_spSun.GetRaw()));
    poStage->m_poSkyLight = nullptr;
    fn_vDeleteStageData();
    m_kSeen.clear();

    // Only an ambient light: no shadow record.
    m_poWorld->m_fn_spGetRoot()->DetachEffect(m_pkScene->m_spSun);
    m_poWorld->m_fn_spGetRoot()->RefreshEffects();
    Frame();
    EXPECT_TRUE(m_kSeen.empty());
}

TEST_F(WorldProcessTest, WithoutTheShaderRendererTheProcessFallsBackToThePlainDraw)
{
    ASSERT_TRUE(Start("ff2", GFFrame::ConfigText(false, true)));
    MakeWorld(false);
    const D3D9_SImage kImage = Frame();
    ASSERT_EQ(kImage.m_uiWidth, WIDTH);
    EXPECT_EQ(m_poWorld->m_fn_roGetRenderingProcess().GetPostPass(), nullptr);
    std::string sReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, Picture("world_process_ff2.png"), 4, 0.01f, sReport)) << sReport;
}
