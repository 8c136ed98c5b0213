// The rain controller: created for rainy weathers only, its 400 quads with their active count
// following the density, positions drawn again only when the camera's frustum changes, and
// depths sampled from 1 m at least.
#include "IRC_ShapeSupport.h"
#include "IRC_TestSupport.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiProperty.h"
#include "inraceclient/IRC2_World.h"
#include "inraceclient/RainController.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// The camera hook takes nothing but a viewport number, so the camera it answers with has to live
// at namespace scope. A test sets it before making a world, and TearDown clears it.
NiCameraPtr g_spCamera;
NiCamera *fn_poGetCamera(i32x _iViewport)
{
    // Any viewport but 0 gets null, so a rain that asked for another viewport would not be created
    // and the weather test would fail.
    return _iViewport == 0 ? g_spCamera.GetRaw() : nullptr;
}

// A camera at the origin looking along +y, 90 degrees wide.
NiCamera *fn_poMakeCamera(f32x _fNear = 1.0f, f32x _fFar = 1000.0f)
{
    NiCamera *poCamera = new NiCamera;
    // Half-widths of 1 at unit distance give atan(1) = 45 degrees to either side, and 0.75 against
    // 1 makes the view 4:3.
    poCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, _fNear, _fFar));
    poCamera->Update(0.0f);
    poCamera->AimAtWorldPoint(NiPoint3(0, 10, 0), NiPoint3(0, 0, 1));
    poCamera->Update(0.0f);
    return poCamera;
}

// Runs each rain test between NiInit and NiShutdown with a fixed random seed, and clears the
// camera and the hook that a test may have set.
class Rain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // Positions are drawn at random, and the depth test wants a drop within 1 m of the near
        // end, so the seed is fixed to give the same drops on each run.
        fn_poGetRandom()->m_fn_vSetSeed(3);
    }
    void TearDown() override
    {
        // The global pointer outlives the test body. It has to let go of its camera before
        // NiShutdown, and the hook must not carry over into the next test.
        g_spCamera = nullptr;
        IRC2_CWorld::s_pfnGetCamera = nullptr;
        NiShutdown();
    }
    static NiTriShapeDynamicData *Data(RainController &_roRain)
    {
        // The cast gives null when the shape's data is not of the dynamic kind, the one that has
        // the active counts read below.
        return NiDynamicCast<NiTriShapeDynamicData>(_roRain.m_fn_poGetShape()->GetModelData());
    }
};
} // namespace

TEST_F(Rain, OnlyRainyWeathersGetRainAroundTheFirstViewportsCamera)
{
    CClientSignals oSignals(nullptr);
    IRC2_CWorld::s_pfnGetCamera = fn_poGetCamera;
    g_spCamera = fn_poMakeCamera();
    for (i32x iWeather = 0; iWeather <= 5; ++iWeather)
    {
        // A fresh world for each weather, released at the end of the pass, so a controller left
        // from one weather cannot be taken for the next one's.
        IRC2_CWorld oWorld(1);
        oWorld.m_fn_vInit(nullptr, nullptr, 0, 1, iWeather, 0);
        RainController *poRain = oWorld.m_fn_poGetRainController();
        EXPECT_EQ(poRain != nullptr, iWeather == 3 || iWeather == 4) << iWeather;
        if (poRain)
        {
            NiTriShape *poShape = poRain->m_fn_poGetShape();
            // ASSERT leaves the test here on null, because the next lines read through the
            // pointer.
            ASSERT_NE(poShape, nullptr);
            EXPECT_STREQ(poShape->GetName(), "Rain FX");
            EXPECT_EQ(poShape->GetParent(), oWorld.m_fn_spGetWorldRootNode());
            // The controller targets its own shape, so updating the scene that holds the shape
            // also runs the rain.
            EXPECT_EQ(poRain->GetTarget(), poShape);
            EXPECT_EQ(poRain->m_fn_poGetCamera(), g_spCamera);
        }
        oWorld.m_fn_vRelease();
    }
    // Without a camera for viewport 0 there is no rain.
    g_spCamera = nullptr;
    // Weather 4 gave rain in the loop above, so a null controller here can come from the missing
    // camera alone.
    IRC2_CWorld oWorld(1);
    oWorld.m_fn_vInit(nullptr, nullptr, 0, 1, 4, 0);
    EXPECT_EQ(oWorld.m_fn_poGetRainController(), nullptr);
    oWorld.m_fn_vRelease();
}

TEST_F(Rain, FourHundredQuadsWhoseActiveCountFollowsTheDensity)
{
    NiCameraPtr spCamera = fn_poMakeCamera();
    RainControllerPtr spRain = new RainController;
    spRain->m_fn_vSetCamera(spCamera);
    NiTriShapeDynamicData *poData = Data(*spRain);
    ASSERT_NE(poData, nullptr);
    // 400 quads of 4 vertices and 2 triangles: 1600 and 800. These are the allocated sizes;
    // density moves the active counts further down.
    EXPECT_EQ(poData->GetVertexCount(), 1600);
    EXPECT_EQ(poData->GetTriangleCount(), 800);
    const ui16x *pus = poData->GetTriList();
    // Quad 7 owns indices 42 to 47 and its vertices start at 7 x 4 = 28. The two triangles share
    // the edge between 29 and 30.
    EXPECT_EQ(std::vector<ui16x>(pus + 6 * 7, pus + 6 * 8), (std::vector<ui16x>{28, 30, 29, 29, 30, 31}));
    // Corner 1 of quad 5 is at (0, 1) and corner 2 at (1, 0): the step from corner 0 to 1 runs
    // along the streak, and from 0 to 2 across it, as the lengths checked below confirm.
    EXPECT_EQ(poData->GetTextures()[4 * 5 + 1].x, 0.0f);
    EXPECT_EQ(poData->GetTextures()[4 * 5 + 1].y, 1.0f);
    EXPECT_EQ(poData->GetTextures()[4 * 5 + 2].x, 1.0f);
    EXPECT_FLOAT_EQ(poData->GetColors()[17].a, 0.8f);
    NiZBufferProperty *poDepth = static_cast<NiZBufferProperty *>(spRain->m_fn_poGetShape()->GetProperty(NiProperty::ZBUFFER));
    ASSERT_NE(poDepth, nullptr);
    // Tested but not written: scenery in front hides the drops, while the blended quads do not cut
    // holes into one another.
    EXPECT_TRUE(poDepth->GetZBufferTest());
    EXPECT_FALSE(poDepth->GetZBufferWrite());

    // Density is held to 0..1 and the product with 400 is cut, not rounded: 0.9999 x 400 = 399.96
    // gives 399, 2.0 gives 400, and -1 and NaN give 0.
    const struct
    {
        f32x m_fDensity;
        i32x m_iDrops;
    } a_oCases[] = {{0.0f, 0}, {2.0f, 400}, {-1.0f, 0}, {0.5f, 200}, {0.9999f, 399}, {1.0f, 400}, {std::nanf(""), 0}};
    for (const auto &roCase : a_oCases)
    {
        spRain->m_fn_vSetParameters(0.02f, 15.0f, roCase.m_fDensity);
        // The counts are read after an update. Its time is the same for all rows, so they have to
        // follow the density without time moving on.
        spRain->Update(1.0f);
        EXPECT_EQ(spRain->m_fn_iGetNumDrops(), roCase.m_iDrops) << roCase.m_fDensity;
        EXPECT_EQ(poData->GetActiveVertexCount(), 4 * roCase.m_iDrops) << roCase.m_fDensity;
        EXPECT_EQ(poData->GetActiveTriangleCount(), 2 * roCase.m_iDrops) << roCase.m_fDensity;
    }
    // Each streak is 2 cm wide and 15 / 60 m high on each side of its point.
    spRain->m_fn_vSetParameters(0.02f, 15.0f, 1.0f);
    spRain->Update(2.0f);
    const NiPoint3 *poVertices = poData->GetVertices();
    // The two ends of a streak lie 2 x 15 / 60 = 0.5 apart.
    EXPECT_NEAR(std::sqrt((poVertices[1] - poVertices[0]).SqrLength()), 0.5f, 1e-4f);
    EXPECT_NEAR(std::sqrt((poVertices[2] - poVertices[0]).SqrLength()), 0.02f, 1e-4f);
    // Released, the rain and its shape go with their last references.
    NiPointer<NiTriShape> spShape = spRain->m_fn_poGetShape();
    // The controller itself lives on through spRain, so it can still be asked for its shape, and
    // spShape keeps the shape alive to show that its controller list is empty.
    spRain->m_fn_vRelease();
    EXPECT_EQ(spShape->GetControllerHead(), nullptr);
    EXPECT_EQ(spRain->m_fn_poGetShape(), nullptr);
}

TEST_F(Rain, OnlyAFrustumChangeDrawsNewPositions)
{
    NiCameraPtr spCamera = fn_poMakeCamera();
    RainControllerPtr spRain = new RainController;
    spRain->m_fn_vSetCamera(spCamera);
    // The first draw happens when the camera is set, before any update, so the totals below start
    // from 1.
    EXPECT_EQ(spRain->m_fn_iGetNumDraws(), 1);
    const NiPoint3 oFirst = spRain->m_fn_roGetPosition(17);
    // Moving the camera moves the streaks with it.
    spCamera->SetTranslate(NiPoint3(40.0f, -3.0f, 2.0f));
    spCamera->Update(0.0f);
    spRain->Update(1.0f);
    EXPECT_EQ(spRain->m_fn_iGetNumDraws(), 1);
    // Equality is exact because positions are kept relative to the camera, with the depth in x.
    // Moving the camera changes the vertices built from them, not the positions.
    EXPECT_EQ(spRain->m_fn_roGetPosition(17), oFirst);
    NiTriShapeDynamicData *poData = Data(*spRain);
    fn_vExpectNear(poData->GetBound().GetCenter(), NiPoint3(40.0f, -3.0f, 2.0f));
    NiPoint3 oMean(0, 0, 0);
    for (i32x i = 0; i < 1600; ++i)
        oMean = oMean + poData->GetVertices()[i] * (1.0f / 1600.0f);
    // Drops spread to both sides of the view, so their mean stays near the camera's x of 40.
    EXPECT_NEAR(oMean.x, 40.0f, 2.0f);
    EXPECT_GT(oMean.y, -3.0f + 3.0f); // ahead of the camera, which looks along +y
    // Small changes of the frustum keep the positions; far by more than 1 draws new ones.
    const struct
    {
        NiFrustum m_oFrustum;
        i32x m_iDraws;
    } a_oCases[] = {
        {NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.05f, 1000.5f), 1}, {NiFrustum(-1.05f, 1.0f, 0.8f, -0.75f, 1.0f, 1000.0f), 1},
        {NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1001.5f), 2},  {NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.2f, 1001.5f), 3},
        {NiFrustum(-1.2f, 1.0f, 0.75f, -0.75f, 1.2f, 1001.5f), 4},  {NiFrustum(-1.2f, 1.0f, 0.9f, -0.75f, 1.2f, 1001.5f), 5},
    };
    for (const auto &roCase : a_oCases)
    {
        spCamera->SetViewVolume(roCase.m_oFrustum);
        spCamera->Update(0.0f);
        spRain->Update(1.0f);
        EXPECT_EQ(spRain->m_fn_iGetNumDraws(), roCase.m_iDraws) << roCase.m_oFrustum.m_fFar;
    }
    spRain->m_fn_vRelease();
}

TEST_F(Rain, DepthsAreSampledFromOneMetreAndFifteenMetresDeep)
{
    // The rows fit a start of max(near, 1) and an end of start + min(15, far). Near 0.5 gives 1 to
    // 16, near 2 gives 2 to 17, and a far plane of 12 gives 1 + 12 = 13.
    const struct
    {
        f32x m_fNear, m_fFar;
        f32x m_fFrom, m_fTo;
    } a_oCases[] = {{0.5f, 1000.0f, 1.0f, 16.0f}, {2.0f, 1000.0f, 2.0f, 17.0f}, {1.0f, 12.0f, 1.0f, 13.0f}};
    for (const auto &roCase : a_oCases)
    {
        NiCameraPtr spCamera = fn_poMakeCamera(roCase.m_fNear, roCase.m_fFar);
        RainControllerPtr spRain = new RainController;
        spRain->m_fn_vSetCamera(spCamera);
        EXPECT_EQ(spRain->m_fn_fGetNearDepth(), roCase.m_fFrom);
        EXPECT_EQ(spRain->m_fn_fGetFarDepth(), roCase.m_fTo);
        f32x fMin = 1e9f, fMax = -1e9f;
        for (i32x i = 0; i < RainController::NUM_POSITIONS; ++i)
            fMin = std::min(fMin, spRain->m_fn_roGetPosition(i).x), fMax = std::max(fMax, spRain->m_fn_roGetPosition(i).x);
        EXPECT_GE(fMin, roCase.m_fFrom);
        EXPECT_LE(fMax, roCase.m_fTo);
        // Shows that the samples reach down to the near end of the range instead of merely lying
        // somewhere inside it.
        EXPECT_LT(fMin, roCase.m_fFrom + 1.0f);
        // Points past the far plane are outside the frustum.
        EXPECT_GT(fMax, std::min(roCase.m_fTo, roCase.m_fFar) - 1.0f);
        spRain->m_fn_vRelease();
    }
}

#include "IRC_JerseyFixture.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/dx9renderer/tests/TestScenes.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "IRC_Pictures.h"
#include <filesystem>

namespace
{

class RainPicture : public RendererTest
{
};
} // namespace

TEST_F(RainPicture, HeavyRainInFrontOfTheCameraMatchesItsPicture)
{
    ASSERT_NE(Create(Params(320, 240)), nullptr);
    // The drop texture under the stage builder's base path: a white streak fading at its ends.
    Test_CTempFolder oFolder;
    // The outer folder is made first, as the inner one needs its parent.
    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("ZV_Textures").c_str());
    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("ZV_Textures/FX").c_str());
    {
        // An 18-byte TGA header, then 8 x 32 pixels of 4 bytes.
        std::vector<ui8x> vecBytes(18 + 4 * 8 * 32);
        // Uncompressed true colour, 8 by 32 pixels at 32 bits. The last byte declares 8 alpha bits
        // and rows stored from the top.
        vecBytes[2] = 2, vecBytes[12] = 8, vecBytes[14] = 32, vecBytes[16] = 32, vecBytes[17] = 0x28;
        for (ui32x y = 0; y < 32; ++y)
            for (ui32x x = 0; x < 8; ++x)
            {
                ui8x *puc = &vecBytes[18 + 4 * (y * 8 + x)];
                puc[0] = puc[1] = puc[2] = 0xFF;
                // Alpha climbs from 0 at row 0 to 240 at row 15, stays at 240 in row 16 and falls
                // back to 0 at row 31, so both ends fade alike.
                puc[3] = ui8x(y < 16 ? 16 * y : 16 * (31 - y));
            }
        FILE *pf = Plat_fn_pfOpen(oFolder.m_fn_oPath("ZV_Textures/FX/Goutte.tga").c_str(), "wb");
        ASSERT_NE(pf, nullptr);
        fwrite(vecBytes.data(), 1, vecBytes.size(), pf);
        fclose(pf);
    }
    fn_SetBasePath(oFolder.m_fn_roGet().c_str());
    {
        // Camera, rain and scene live in this block, so their references are gone before the
        // fixture tears the renderer down.
        NiPointer<NiCamera> spCamera = TestScene_fn_pkCamera(NiPoint3(0.0f, 0.0f, 1.7f), NiPoint3(0.0f, 20.0f, 1.7f));
        RainControllerPtr spRain = new RainController;
        spRain->m_fn_vSetCamera(spCamera);
        spRain->m_fn_vSetParameters(0.02f, 15.0f, 1.0f);
        spRain->Update(0.5f);
        NiNodePtr spScene = new NiNode;
        spScene->AttachChild(spRain->m_fn_poGetShape());
        // World transforms and bounds come first, because drawing culls by them. The two refreshes
        // then hand properties and effects down to the shapes.
        spScene->Update(0.0f);
        spScene->RefreshProperties();
        spScene->RefreshEffects();
        spCamera->SetScene(spScene);
        spCamera->SetRenderer(m_spRenderer);
        m_spRenderer->SetBackgroundColor(NiColor(0.2f, 0.25f, 0.3f));
        ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        spCamera->Click();
        IDirect3DSurface9 *poBack = nullptr;
        // GetBackBuffer adds a reference to the surface, which is given back once the pixels are
        // copied into oImage.
        ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &poBack), D3D_OK);
        D3D9_SImage oImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(poBack, oImage));
        poBack->Release();
        std::string oReport;
        EXPECT_TRUE(D3D9_fn_bComparePicture(oImage, IRC_Test::fn_oPictureDir() + "/rain.png", 3, 0.01f, oReport)) << oReport;
        spCamera->SetScene(nullptr);
        spRain->m_fn_vRelease();
    }
    // The temporary folder goes away at the end of the test, so the base path must not stay
    // pointed at it.
    fn_SetBasePath("");
}
