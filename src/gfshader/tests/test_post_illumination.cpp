// The post-processing and illumination passes: the chains each profile runs, the constants of a
// quarter target at the game's resolution, the live glare keys, and the illumination's per-light
// draws, ambient-only geometry, POSTPROCESS geometry and camera occlusion.
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/particle/NiParticleSystem.h"
#include "gfshader/tests/GFFrameTest.h"
#include <set>

namespace
{
// Adds a stand-by keyboard to the frame fixture: a test puts key codes in m_kHeld, and KeyState
// answers for them once the slot is bound and connected. Until a test does both, the set has no
// effect on rendering.
class PostTest : public GFFrameTest
{
public:
    // A held key answers 1 at every query until the set is replaced, so one assignment to m_kHeld
    // lasts over as many rendered frames as the test needs.
    i32x KeyState(i32x _iKey) { return m_kHeld.count(_iKey) ? 1 : 0; }
    std::set<i32x> m_kHeld;
    RegSlot(KeyState) m_oSlotKey;
};

// Drops the texture pointers and keeps the numbers in recorded order, repeats included, so that a
// whole chain can be compared with one expected vector.
std::vector<i32x> Indexes(const std::vector<std::pair<i32x, NiTexture *>> &_rk)
{
    std::vector<i32x> k;
    for (const auto &r : _rk)
        k.push_back(r.first);
    return k;
}
} // namespace

TEST_F(PostTest, AQuarterTargetAt1024x768GivesItsOwnExtraParams)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true), 1024, 768));
    ASSERT_TRUE(GFD3D::m_bNonPow2Textures);
    NiNodePtr spRoot = new NiNode;
    // The root stays empty because the test calls ProcessPostPass directly and needs no scene.
    NiPointer<GFPassPost> spPost = GFPassManager::CreatePostPass(&m_oContext, spRoot);
    GFRenderTargetPtr spQuarter, spQuarter2;
    // The two targets need different names: GetRT finds a target by its name, so a second request
    // for the first name would return the same object and the pass would read the target it
    // writes.
    ASSERT_TRUE(GFRTManager::GetRT(spQuarter, GFRenderTargetDesc(0.25f, "spBackBuffer_1_16e", GFRT_eStandard, false, false)));
    ASSERT_TRUE(GFRTManager::GetRT(spQuarter2, GFRenderTargetDesc(0.25f, "spBackBuffer_1_16e_2", GFRT_eStandard, false, false)));
    EXPECT_EQ(spQuarter->GetTexture()->GetWidth(), 256u);
    EXPECT_EQ(spQuarter->GetTexture()->GetHeight(), 192u);
    EXPECT_TRUE(spPost->ProcessPostPass(GFMakePostInputs(spQuarter, spQuarter), GFPostShaderDesc("ps_LumenKawaseFiltering", "vs_main"), spQuarter2,
                                        1, 3));
    // The constant is read back after the pass. Its first two values are the size of one texel,
    // 1/256 and 1/192, and the last two are the target's size in texels, 256 and 192.
    const f32x *pf = Global("ExtraParams0");
    ASSERT_NE(pf, nullptr);
    EXPECT_EQ(std::vector<f32x>(pf, pf + 4), (std::vector<f32x>{1.0f / 256.0f, 1.0f / 192.0f, 256.0f, 192.0f}));
    // A missing first input draws nothing.
    EXPECT_FALSE(spPost->ProcessPostPass(GFMakePostInputs(nullptr, spQuarter), GFPostShaderDesc("ps_LumenKawaseFiltering"), spQuarter2, 1, 3));
    // The name is the prefix "GFPassPost_", then the pixel entry, then the vertex entry with
    // nothing between them. When no vertex entry is given, nothing is added after the pixel entry.
    EXPECT_EQ(GFPostShaderDesc("ps_LumenKawaseFiltering").m_sName, "GFPassPost_ps_LumenKawaseFiltering");
    EXPECT_EQ(GFPostShaderDesc("PS_Blur7ps11", "VS_BlurH_ps11").m_sName, "GFPassPost_PS_Blur7ps11VS_BlurH_ps11");
}

TEST_F(PostTest, EachProfileRunsItsOwnChain)
{
    // Each row gives a profile, the two switches and the texture numbers expected in order. With
    // ps_2_0 and both switches on, heat haze gives 0, 1, 2 and the Kawase glare then adds 0, 1.
    // With ps_1_4 the glare takes the blur route, 0, 2. The ps_1_1, ps_3_0 and ps_0_0 rows expect
    // no textures even though a switch is on.
    const struct
    {
        const char *m_pcProfile;
        bool m_bHeat, m_bGlow;
        std::vector<i32x> m_kDebugTextures; // heat haze 0, 1, 2; Kawase glare 0, 1; blur glare 0, 2
        bool m_bHeatTarget;
    } akCases[] = {
        {"ps_2_0", true, false, {0, 1, 2}, true},     {"ps_2_0", true, true, {0, 1, 2, 0, 1}, true},
        {"ps_2_0", false, true, {0, 1}, false},       {"ps_1_4", false, true, {0, 2}, false},
        {"ps_1_1", true, false, {}, false},           {"ps_3_0", true, true, {}, false},
        {"ps_0_0", true, true, {}, false},
    };
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true)));
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<GFPassPost> spPost = GFPassManager::CreatePostPass(&m_oContext, kScene.m_spRoot);
    for (const auto &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << rk.m_pcProfile << " heat " << rk.m_bHeat << " glow " << rk.m_bGlow);
        // The same pass object serves all the cases and just the context changes, so the chain has
        // to be chosen at render time and not when the pass is created.
        m_oContext.m_oPSProfile = rk.m_pcProfile;
        m_oContext.m_bHeatHaze = rk.m_bHeat;
        m_oContext.m_bSceneGlow = rk.m_bGlow;
        // Targets are found by name and outlive a render. Without this, the heat target made by
        // the second case would still be found in the third, which expects none.
        GFRTManager::DeleteInstance();
        // The recorded list grows from render to render, so it is emptied to hold one case's
        // chain.
        m_kTextures.clear();
        EXPECT_TRUE(spPost->Render(kScene.m_spCamera, &m_oContext));
        EXPECT_EQ(Indexes(m_kTextures), rk.m_kDebugTextures);
        // Looks the target up without creating it, so a null result shows that the chain never
        // asked for one.
        GFRenderTarget *pkHeat = GFRTManager::GetInstance()->Find("RTHeatBackBuffer");
        EXPECT_EQ(pkHeat != nullptr, rk.m_bHeatTarget);
        if (!pkHeat)
            continue;
        // No perturbator in the scene: the heat target is the clear colour alone.
        D3D9_SImage kHeat;
        ASSERT_TRUE(D3D9_fn_bReadSurface(pkHeat->GetTarget(0)->GetColorSurface(), kHeat));
        // Takes the middle pixel and masks off the top byte, so alpha plays no part in the
        // comparison.
        const ui32x uiHeatPixel = kHeat.m_fn_uiAt(kHeat.m_uiWidth / 2, kHeat.m_uiHeight / 2) & 0xFFFFFF;
        // Both colours are accepted because 127 and 128 are the two ways to round 127.5, half of
        // 255.
        EXPECT_TRUE(uiHeatPixel == 0x7F7F00u || uiHeatPixel == 0x808000u) << std::hex << uiHeatPixel;
        // In the rows that expect a heat target, the second recorded entry is heat haze number 1,
        // and it must be the heat target's own texture rather than a copy.
        EXPECT_EQ(m_kTextures[1].second, pkHeat->GetTexture());
    }
}

TEST_F(PostTest, HoldingCLowersTheBrightLimitUntilItIsNegative)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true, "<LiveSetupGlow>1</LiveSetupGlow>")));
    // The slot is bound to this object's method before it is connected, so that the signal has
    // something to call from its first query on.
    m_oSlotKey.Bind1(this, &PostTest::KeyState, "KeyState");
    RegSignal_KeyState()->Connect(&m_oSlotKey, true);
    GFFrame::Scene kScene;
    kScene.Build(m_spRenderer, true);
    NiPointer<GFPassPost> spPost = GFPassManager::CreatePostPass(&m_oContext, kScene.m_spRoot);
    // The tuning is reached without a pass object and by reference, so it is shared state that
    // outlives spPost. It is set to its defaults first, to make the frame count below independent
    // of what ran before.
    GFPassPost::GlareTuning &rkTuning = GFPassPost::KawaseTuning();
    rkTuning = GFPassPost::GlareTuning();
    // 67 is the character code of C.
    m_kHeld = {67};
    ui32x uiFrames = 0;
    // The cap of 200 frames ends the loop if the key has no effect; the count checked below would
    // then be wrong and the test would fail instead of hanging.
    while (rkTuning.m_fBrightLimit >= 0.0f && uiFrames < 200)
    {
        spPost->Render(kScene.m_spCamera, &m_oContext);
        uiFrames++;
    }
    // Eighty steps of 0.005 bring 0.4 to about zero. A count of 81 means that rounding leaves the
    // limit not below zero after the eightieth frame, so one more step is taken and it ends near
    // -0.005.
    EXPECT_EQ(uiFrames, 81u); // 0.4 in steps of 0.005, the last one past zero
    const f32x fLow = rkTuning.m_fBrightLimit;
    EXPECT_LT(fLow, 0.0f);
    // C is still held here. The limit must not move, which shows that a negative value stops the
    // lowering and is not clamped back to zero. The comparison can be exact because no arithmetic
    // should take place.
    spPost->Render(kScene.m_spCamera, &m_oContext);
    EXPECT_EQ(rkTuning.m_fBrightLimit, fLow);
    EXPECT_EQ(Global("vGlareParams")[0], fLow);
    // 86 is the character code of V, which raises the limit by one step, even from a negative
    // value.
    m_kHeld = {86};
    spPost->Render(kScene.m_spCamera, &m_oContext);
    EXPECT_FLOAT_EQ(rkTuning.m_fBrightLimit, fLow + 0.005f);
    m_oSlotKey.DisconnectAll();
    // Puts the shared tuning back, since the changed limit would otherwise be seen by later tests
    // in the same process.
    rkTuning = GFPassPost::GlareTuning();
}

namespace
{
// Supplies a wall and a camera that fit together: the camera stays at the origin looking along x,
// and the wall stands across its view between x = 5 and x = 6.
class IlluminationTest : public GFFrameTest
{
protected:
    // A wall lit by the given lights, with the library's lit template.
    NiTriShape *Wall(NiNode *_pkRoot, const char *_pcName = "Wall")
    {
        // The view widens by 0.5 to each side per unit of distance, so at x = 5 it reaches 2.5
        // from the axis. The box reaches 3 and therefore fills the view.
        NiTriShape *pk = GFFrame::Box(_pcName, NiPoint3(5, -3, -3), NiPoint3(6, 3, 3));
        NiTexturingProperty *pkTexturing = new NiTexturingProperty;
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(GFFrame::Plain(0xFF), 0));
        pk->AttachProperty(pkTexturing);
        NiShaderFactory::StaticApplyShader(pk, "HLSL_Dot3BumpMap", 0);
        // The root's reference keeps the wall alive, so the returned raw pointer is good for as
        // long as the wall stays attached.
        _pkRoot->AttachChild(pk);
        return pk;
    }
    NiCameraPtr Camera()
    {
        NiCameraPtr sp = new NiCamera;
        sp->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f));
        sp->SetRenderer(m_spRenderer);
        // Computes the world transform, which the camera needs before its first render.
        sp->Update(0.0f);
        return sp;
    }
};
} // namespace

TEST_F(IlluminationTest, OnePassPerLightDrawsEachLightAddingTheLaterOnes)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    m_oContext.m_bOnePassPerLight = 1;
    NiNodePtr spRoot = new NiNode;
    Wall(spRoot);
    NiPointer<NiPointLight> spLamp = new NiPointLight;
    spLamp->SetTranslate(NiPoint3(2, 0, 0));
    NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
    // The casts give both smart pointers one common type, which the initializer list requires.
    for (NiLight *pk : {static_cast<NiLight *>(spLamp), static_cast<NiLight *>(spSun)})
    {
        // A light needs both calls: as a child it takes part in the transform update, and as an
        // effect it lights the geometry below the root.
        spRoot->AttachChild(pk);
        spRoot->AttachEffect(pk);
    }
    spRoot->Update(0.0f);
    spRoot->RefreshProperties();
    // Hands the attached lights down to the wall. It has to come after AttachEffect, or the wall
    // would have no lights to draw with.
    spRoot->RefreshEffects();
    NiPointer<GFPassIllumination> spPass = GFPassManager::CreateIlluminationPass(&m_oContext, spRoot);
    NiCameraPtr spCamera = Camera();
    // Clears the call counts so that the two draws expected below are those of Render alone.
    D3D9_fn_vResetHooks();
    EXPECT_TRUE(spPass->Render(spCamera, &m_oContext));
    // Twice: the point light first (its position circled), then the sun.
    EXPECT_EQ(D3D9_fn_uiCalls("DrawIndexedPrimitive"), 2u);
    ASSERT_EQ(m_kCircles.size(), 2u);
    EXPECT_EQ(m_kCircles[0], NiPoint3(2, 0, 0));
    EXPECT_EQ(m_fCircleRadius, 5.0f);
    GFGeometryContext *pkContext = nullptr;
    spPass->GetGeometryContext(NiDynamicCast<NiGeometry>(spRoot->FindByName("Wall")), pkContext);
    ASSERT_NE(pkContext->m_aspTechniqueShader[GFTECHNIQUE_POINTLIGHT], nullptr);
    ASSERT_NE(pkContext->m_aspTechniqueShader[GFTECHNIQUE_ILLUMINATION], nullptr);
    // The sun's draw has neither shadows nor ambient; both come back for the next geometry.
    EXPECT_EQ(std::string(pkContext->m_aspTechniqueShader[GFTECHNIQUE_POINTLIGHT]->GetName()).find("GFPassIllumination"), 0u);
    // These are the pass's own flags, not the wall's. The draws for the separate lights change
    // them, so they must stand at their frame values again afterwards, or the next geometry would
    // lose its ambient or shadows.
    EXPECT_TRUE(spPass->m_oPassContext.GetFlag(GFPASS_AMBIENT));
    EXPECT_TRUE(spPass->m_oPassContext.GetFlag(GFPASS_SHADOW_MAPPING));
    EXPECT_TRUE(spPass->m_oPassContext.GetFlag(GFPASS_DIRECTLIGHT));
    EXPECT_FALSE(spPass->m_oPassContext.GetFlag(GFPASS_OMNILIGHT));
}

TEST_F(IlluminationTest, AmbientOnlyAndLightlessGeometryIsDrawnOnce)
{
    const struct
    {
        bool m_bDiffuse;
        bool m_bEffects;
        bool m_bAmbientOnlySet;
    } akCases[] = {
        {false, true, false}, // "Ambient" alone: once, even with one pass per light
        {true, false, true},  // no dynamic-effect state: the ambient-only light, once
    };
    for (const auto &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << "diffuse " << rk.m_bDiffuse << " effects " << rk.m_bEffects);
        ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
        m_oContext.m_bOnePassPerLight = 1;
        m_oContext.m_bDiffuse = rk.m_bDiffuse;
        NiNodePtr spRoot = new NiNode;
        NiTriShape *pkWall = Wall(spRoot);
        NiPointer<NiDirectionalLight> spSun = new NiDirectionalLight;
        spRoot->AttachChild(spSun);
        spRoot->AttachEffect(spSun);
        spRoot->Update(0.0f);
        spRoot->RefreshProperties();
        spRoot->RefreshEffects();
        // This has to follow RefreshEffects, which would give the wall an effect state again.
        if (!rk.m_bEffects)
            pkWall->SetEffectState(nullptr);
        NiPointer<GFPassIllumination> spPass = GFPassManager::CreateIlluminationPass(&m_oContext, spRoot);
        // Loads the sun's values before rendering. The first case still ends with something other
        // than 0.2, so the 0.2 found in the second must have been written by the render itself.
        GFSetLightConstants(spSun);
        NiCameraPtr spCamera = Camera();
        D3D9_fn_vResetHooks();
        spPass->Render(spCamera, &m_oContext);
        EXPECT_EQ(D3D9_fn_uiCalls("DrawIndexedPrimitive"), 1u);
        EXPECT_TRUE(m_kCircles.empty());
        const f32x *pf = Global("vLightAmbient");
        EXPECT_EQ(pf[0] == 0.2f && pf[1] == 0.2f && pf[2] == 0.2f, rk.m_bAmbientOnlySet);
        // The test's reference goes first and the two managers after it, so that the next case's
        // Start does not meet this case's pass and targets.
        spPass = nullptr;
        GFPassManager::DeleteInstance();
        GFRTManager::DeleteInstance();
    }
}

TEST_F(IlluminationTest, PostProcessGeometryComesAfterTheSceneCopyAndParticlesNever)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false)));
    NiNodePtr spRoot = new NiNode;
    NiTriShape *pkWall = Wall(spRoot);
    NiTriShape *pkHaze = Wall(spRoot, "Haze");
    NiPointer<NiParticleSystem> spSparks = new NiParticleSystem;
    spRoot->Update(0.0f);
    spRoot->RefreshProperties();
    NiPointer<GFPassIllumination> spPass = GFPassManager::CreateIlluminationPass(&m_oContext, spRoot);
    for (NiGeometry *pk : {static_cast<NiGeometry *>(pkHaze), static_cast<NiGeometry *>(spSparks)})
    {
        GFGeometryContext *pkContext = nullptr;
        spPass->GetGeometryContext(pk, pkContext);
        pkContext->SetPostProcess(true);
    }
    // CollectObject returns true for both objects, so the return value does not tell whether one
    // was kept. The accumulator's size does: 0 after the particles, 1 after the haze.
    EXPECT_TRUE(spPass->CollectObject(spSparks));
    EXPECT_EQ(spPass->m_spTranslucentAccumulator->GetListSize(), 0u);
    EXPECT_TRUE(spPass->CollectObject(pkHaze));
    EXPECT_EQ(spPass->m_spTranslucentAccumulator->GetListSize(), 1u);
    NiCameraPtr spCamera = Camera();
    // Flushes the entry collected by hand before the log is switched on, so that it cannot add to
    // the sequence checked below.
    spPass->m_spTranslucentAccumulator->BeginAccumulation(spCamera);
    spPass->m_spTranslucentAccumulator->EndAccumulation();

    D3D9_fn_vResetHooks();
    D3D9_fn_roHooks().m_bLog = true;
    spPass->Render(spCamera, &m_oContext);
    D3D9_fn_roHooks().m_bLog = false;
    std::vector<std::string> kDraw;
    for (const std::string &rs : Drawing())
        if (rs != "SetRenderTarget" && rs != "Clear")
            kDraw.push_back(rs);
    // The first draw is the wall, then the scene is copied, then the haze is drawn. The copy must
    // lie between them because the haze works on a picture that already contains the wall.
    EXPECT_EQ(kDraw, (std::vector<std::string>{"DrawIndexedPrimitive", "StretchRect", "DrawIndexedPrimitive"}));
    (void)pkWall;
}

TEST_F(IlluminationTest, GeometryBetweenCameraAndPlayerIsRebuiltOnceEachWay)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, false, "<OcclusionCamera>1</OcclusionCamera>")));
    NiNodePtr spRoot = new NiNode;
    NiTriShape *pkWall = Wall(spRoot);
    spRoot->Update(0.0f);
    spRoot->RefreshProperties();
    spRoot->RefreshEffects();
    NiPointer<GFPassIllumination> spPass = GFPassManager::CreateIlluminationPass(&m_oContext, spRoot);
    ASSERT_NE(spPass->m_spOcclusionTexture, nullptr) << "the content's cameraocclusion.tga";
    NiCameraPtr spCamera = Camera();
    GFFrame::ReferencePoint kPlayer(NiPoint3(20, 0, 0)); // behind the wall at x = 5..6
    spPass->Render(spCamera, &m_oContext);
    GFGeometryContext *pkContext = nullptr;
    spPass->GetGeometryContext(pkWall, pkContext);
    EXPECT_TRUE(pkContext->GetFlag(GFGEOM_BETWEENCAMERAPLAYER));
    EXPECT_TRUE(GFIsAlphaBlended(pkWall));
    const f32x *pf = Global("CameraPlayerVecDistance");
    // The first three values are camera minus player, 0 - 20 = -20 along x. The fourth is 18, two
    // less than the distance of 20.
    EXPECT_EQ(std::vector<f32x>(pf, pf + 4), (std::vector<f32x>{-20, 0, 0, 18}));
    // Holding a reference keeps this shader alive, so a new one cannot be given the same address
    // and the pointer comparisons below stay meaningful.
    NiShaderPtr spInside = pkWall->GetShader();
    spPass->Render(spCamera, &m_oContext);
    EXPECT_EQ(pkWall->GetShader(), spInside); // no rebuild while it stays inside

    kPlayer.m_kPoint = NiPoint3(3, 0, 0); // now in front of the wall
    spPass->Render(spCamera, &m_oContext);
    EXPECT_FALSE(pkContext->GetFlag(GFGEOM_BETWEENCAMERAPLAYER));
    EXPECT_NE(pkWall->GetShader(), spInside);

    // Nobody answering: no occlusion at all for the frame.
    kPlayer.m_kPoint = NiPoint3(20, 0, 0);
    // The point was put back behind the wall first, so its position alone would mark the wall
    // again; the missing answer is the one reason left for the flag to be off.
    kPlayer.m_oSlot.DisconnectAll();
    spPass->Render(spCamera, &m_oContext);
    EXPECT_FALSE(pkContext->GetFlag(GFGEOM_BETWEENCAMERAPLAYER));
    EXPECT_FALSE(spPass->m_bOcclusionValid);
}

TEST_F(PostTest, TheQuadsOwnTextureCoordinatesCoverTheInputOnce)
{
    // An input of four quarters drawn through "vs_quad", which passes the quad's texture coordinates on:
    // each quarter of the back buffer shows its own quarter (away from the middle, where the
    // bilinear filter blends them).
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true), 128, 96));
    NiNodePtr spRoot = new NiNode;
    NiPointer<GFPassPost> spPost = GFPassManager::CreatePostPass(&m_oContext, spRoot);
    ASSERT_NE(spPost, nullptr);
    // Quarters of 4 x 4 texels: red, green (top), blue, white (bottom).
    NiPixelData *pkPixels = new NiPixelData(8, 8, NiPixelLayout::RGBA32, 1);
    // The texel loop picks a row with 2 * (y / 4) + x / 4: x = 5, y = 2 gives 1, green, and x = 1,
    // y = 6 gives 2, blue.
    const ui8x aaucQuarters[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (ui32x uiY = 0; uiY < 8; uiY++)
        for (ui32x uiX = 0; uiX < 8; uiX++)
            std::memcpy(pkPixels->GetPixels(0) + 4 * (8 * uiY + uiX), aaucQuarters[2 * (uiY / 4) + uiX / 4], 4);
    GFPostInputs kInputs(7);
    kInputs[0] = NiSourceTexture::Create(pkPixels);
    // A null target sends the pass to the back buffer, which is where the result is read from.
    ASSERT_TRUE(spPost->ProcessPostPass(kInputs, GFPostShaderDesc("ps_main_1_1", "vs_quad"), nullptr, 0, 0));

    IDirect3DSurface9 *pkBack = nullptr;
    ASSERT_EQ(m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
    D3D9_SImage kImage;
    EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
    // GetBackBuffer added a reference, which is given back once the pixels are copied.
    pkBack->Release();
    const struct
    {
        // One texel covers 16 x 12 pixels here. The filter blends the quarters between the centres
        // of texels 3 and 4, x = 56 to 72 and y = 42 to 54, so these four points lie well outside
        // it.
        ui32x m_uiX, m_uiY, m_uiColour;
    } akAt[] = {{20, 20, 0xFF0000}, {108, 20, 0x00FF00}, {20, 76, 0x0000FF}, {108, 76, 0xFFFFFF}};
    for (const auto &rk : akAt)
        EXPECT_EQ(kImage.m_fn_uiAt(rk.m_uiX, rk.m_uiY) & 0xFFFFFF, rk.m_uiColour) << std::hex << kImage.m_fn_uiAt(rk.m_uiX, rk.m_uiY) << std::dec
                                                                               << " at " << rk.m_uiX << ", " << rk.m_uiY;
}
