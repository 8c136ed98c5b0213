// The rendering process: the order of a frame on "sm3" read off the device log, the glare
// chain's constants at the game's resolution, and the process's edge cases.
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/main/NiExtraData.h"
#include <cstring>
#include "gfshader/tests/GFFrameTest.h"

namespace
{
class ProcessTest : public GFFrameTest
{
protected:
    // The picture scene with one sorted (alpha-blended) box and one POSTPROCESS quad added.
    void BuildScene(GFFrame::Scene &m_kScene, bool _bExtras = true)
    {
        m_kScene.Build(m_spRenderer, true);
        if (!_bExtras)
            return;
        NiTriShape *pkGlass = GFFrame::Box("Glass", NiPoint3(-6, 2, 0), NiPoint3(-5, 3, 1));
        NiAlphaProperty *pkAlpha = new NiAlphaProperty;
        pkAlpha->SetAlphaBlending(true);
        pkGlass->AttachProperty(pkAlpha);
        m_kScene.Attach(pkGlass, GFFrame::Plain(0x90), true);
        NiNode *pkHolder = new NiNode;
        NiTriShape *pkHaze = GFFrame::Box("Haze", NiPoint3(-3, 5, 0.5f), NiPoint3(-2, 6, 0.5f));
        NiTexturingProperty *pkTexturing = new NiTexturingProperty;
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(GFFrame::Plain(0xC0), 0));
        pkHaze->AttachProperty(pkTexturing);
        NiShaderFactory::StaticApplyShader(pkHaze, "HLSL_Dot3BumpMap", 0);
        pkHolder->AttachChild(pkHaze);
        m_kScene.m_spRoot->AttachChild(pkHolder);
        m_kScene.m_spRoot->Update(0.0f);
        m_kScene.m_spRoot->RefreshProperties();
        m_kScene.m_spRoot->RefreshEffects();
        // Nothing in the scene files sets POSTPROCESS: the context is built and marked here.
        GFPassPtr spPass = new GFPass;
        GFGeometryContext *pkContext = nullptr;
        spPass->GetGeometryContext(pkHaze, pkContext);
        if (pkContext)
            pkContext->SetPostProcess(true);
    }
};

} // namespace

// The reference point's slot, asked while the shadow map is fitted, sees the frame's constants.
class ConstantsAtFit : public GFFrame::ReferencePoint
{
public:
    ConstantsAtFit() : GFFrame::ReferencePoint(NiPoint3(0, 0, 0))
    {
        m_oSlot.Bind1(this, &ConstantsAtFit::Answer, "GetReferencePoint");
    }
    i32x Answer(f32x *_pf)
    {
        GFFrameTest::Mark("ReferencePoint");
        NiD3DGlobalConstant *pkBias = NiD3DShaderFactory::GetGlobalShaderConstant("gShadowBias");
        NiD3DGlobalConstant *pkExtra = NiD3DShaderFactory::GetGlobalShaderConstant("ExtraParams0");
        if (pkBias && pkExtra)
        {
            m_fBias = *static_cast<const f32x *>(pkBias->GetData());
            std::memcpy(m_afExtra, pkExtra->GetData(), sizeof(m_afExtra));
        }
        return GFFrame::ReferencePoint::Answer(_pf);
    }
    f32x m_fBias = 0.0f;
    f32x m_afExtra[4] = {};
};

TEST_F(ProcessTest, AFrameOnSm3RunsShadowsSceneAndGlareInTheirOrder)
{
    ASSERT_TRUE(Start("sm3", GFFrame::ConfigText(true, true)));
    ConstantsAtFit kPlayer;
    GFFrame::Scene kScene;
    BuildScene(kScene);
    GFRenderingProcess kProcess;
    kProcess.Init(kScene.m_spRoot, &m_oContext);
    ASSERT_NE(kProcess.GetPostPass(), nullptr);
    ASSERT_NE(kProcess.GetDepthMapPass(), nullptr);
    D3D9_fn_vResetHooks();
    D3D9_fn_roHooks().m_bLog = true;
    kProcess.AddShadowRecord(kScene.SunRecord(512));
    GFSetLightConstants(kScene.m_spSun);
    Mark("Render");
    EXPECT_TRUE(kProcess.Render(kScene.m_spCamera, &m_oContext));
    D3D9_fn_roHooks().m_bLog = false;

    // 1. The constants are set before the shadow map is fitted.
    EXPECT_FLOAT_EQ(kPlayer.m_fBias, 0.003f);
    EXPECT_FLOAT_EQ(kPlayer.m_afExtra[0], 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(kPlayer.m_afExtra[1], 1.0f);
    const std::vector<std::string> kDraw = {"DrawIndexedPrimitive"};
    std::vector<std::string> kExpected = {"MARK Render",
                                          // 2. the depth target, the fit to the ground round the
                                          // player, the clear, the five casters (the sorted glass
                                          // last); the POSTPROCESS quad casts nothing
                                          "SetRenderTarget", "MARK ReferencePoint", "Clear"};
    for (ui32x ui = 0; ui < 5; ui++)
        kExpected.push_back("DrawIndexedPrimitive");
    // 3. the back buffer: the shadow map handed to the debug display, four opaque draws and the
    // sorted glass, the scene-map copy, the POSTPROCESS quad over it
    for (const char *pc : {"SetRenderTarget", "MARK ReferencePoint", "MARK AddDebugTexture 0", "Clear"})
        kExpected.push_back(pc);
    for (ui32x ui = 0; ui < 5; ui++)
        kExpected.push_back("DrawIndexedPrimitive");
    kExpected.push_back("StretchRect");
    kExpected.push_back("DrawIndexedPrimitive");
    // 4. the glare: the scene copy, the bright pass, four Kawase draws, the composite
    kExpected.push_back("StretchRect");
    for (ui32x ui = 0; ui < 6; ui++)
        for (const char *pc : {"SetRenderTarget", "Clear", "DrawIndexedPrimitive"})
            kExpected.push_back(pc);
    kExpected.push_back("MARK AddDebugTexture 0");
    kExpected.push_back("MARK AddDebugTexture 1");
    EXPECT_EQ(Drawing(), kExpected);

    // The depth target was cleared to white: its corner, far from every caster, is 1.0.
    GFRenderTarget *pkMap = GFRTManager::FindRT("DepthMap_0");
    ASSERT_NE(pkMap, nullptr);
    D3D9_SImage kMap;
    ASSERT_TRUE(D3D9_fn_bReadSurface(pkMap->GetTarget(0)->GetColorSurface(), kMap));
    EXPECT_EQ(kMap.m_fn_uiAt(2, 2) & 0xFF0000, 0xFF0000u);
    // Where the light's matrices put the player's ground, the map holds the ground's depth.
    const f32x *pfLight = kProcess.GetDepthMapPass()->m_oShadowRecord.GetLightMatrix();
    const f32x fU = pfLight[12] * 0.5f + 0.5f, fV = 0.5f - pfLight[13] * 0.5f;
    ASSERT_TRUE(fU > 0.0f && fU < 1.0f && fV > 0.0f && fV < 1.0f);
    const ui32x uiGround = kMap.m_fn_uiAt(ui32x(fU * 512.0f), ui32x(fV * 512.0f));
    EXPECT_NEAR(f32x((uiGround >> 16) & 0xFF) / 255.0f, pfLight[14], 0.02f);
    // The records went with the frame; the debug display got the glare chain's targets.
    EXPECT_TRUE(kProcess.GetShadowRecords().empty());
    ASSERT_EQ(m_kTextures.size(), 3u);
    EXPECT_EQ(m_kTextures[2].second, GFRTManager::FindRT("spBackBuffer_1_16e")->GetTexture());
    kProcess.Shutdown();
}
