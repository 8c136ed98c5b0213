// The rendering process end to end on the picture scene: the lit, shadowed, glowing frame on
// "sm3" and the fixed-function fallback on "ff2", each against its reviewed picture, with the
// pixel rules that say what the picture shows.
#include "gfshader/GFRenderingProcess.h"
#include "gfshader/tests/GFBankTest.h"
#include "gfshader/tests/GFFrameScene.h"

namespace
{
constexpr ui32x WIDTH = 128, HEIGHT = 96;

class FramePictureTest : public GFBankTest
{
protected:
    // A renderer of the picture's size on the profile, the content's library, the context read
    // from a "GraphicConfig.xml".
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
        return true;
    }

    // One frame as the game world will drive it: the sun's record, its constants, the glare.
    D3D9_SImage Frame(GFRenderingProcess &_rkProcess, GFFrame::Scene &_rkScene)
    {
        _rkProcess.AddShadowRecord(_rkScene.SunRecord(512));
        GFSetLightConstants(_rkScene.m_spSun);
        GFSetGlareParams(0.5f, 6.0f, 1.0f);
        _rkProcess.Render(_rkScene.m_spCamera, &m_oContext);
        D3D9_SImage kImage;
        IDirect3DSurface9 *pkBack = nullptr;
        if (m_spRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack) == D3D_OK)
        {
            D3D9_fn_bReadSurface(pkBack, kImage);
            pkBack->Release();
        }
        return kImage;
    }

    // The frame of a fresh scene and process under the configuration.
    D3D9_SImage Draw(const char *_pcProfile, const std::string &_rsConfig, bool _bShaders)
    {
        D3D9_SImage kImage;
        if (!Start(_pcProfile, _rsConfig))
            return kImage;
        GFFrame::ReferencePoint kPlayer(NiPoint3(0, 0, 0));
        GFFrame::Scene kScene;
        kScene.Build(m_spRenderer, _bShaders);
        GFRenderingProcess kProcess;
        kProcess.Init(kScene.m_spRoot, &m_oContext);
        m_bHadPost = kProcess.GetPostPass() != nullptr;
        kImage = Frame(kProcess, kScene);
        kProcess.Shutdown();
        return kImage;
    }

    bool m_bHadPost = false;
};

i32x Channel(ui32x _ui, ui32x _uiShift)
{
    return i32x((_ui >> _uiShift) & 0xFF);
}

// Mean of the green channel over a rectangle.
f32x Mean(const D3D9_SImage &_rk, ui32x _uiX0, ui32x _uiY0, ui32x _uiX1, ui32x _uiY1)
{
    f32x f = 0.0f;
    ui32x uiCount = 0;
    for (ui32x y = _uiY0; y <= _uiY1; y++)
        for (ui32x x = _uiX0; x <= _uiX1; x++, uiCount++)
            f += f32x(Channel(_rk.m_fn_uiAt(x, y), 8));
    return uiCount ? f / f32x(uiCount) : 0.0f;
}
} // namespace

TEST_F(FramePictureTest, TheLitShadowedGlowingFrameMatchesItsPicture)
{
    const D3D9_SImage kGlow = Draw("sm3", GFFrame::ConfigText(true, true), true);
    ASSERT_EQ(kGlow.m_uiWidth, WIDTH);
    EXPECT_TRUE(m_bHadPost);
    std::string sReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kGlow, GFFrame::PictureDir() + "/frame_sm3.png", 4, 0.01f, sReport)) << sReport;

    // The ground in the large box's shadow is darker than the lit ground.
    EXPECT_LT(Mean(kGlow, 103, 54, 107, 58), Mean(kGlow, 18, 78, 22, 82) - 30.0f);

    // The glow brightens the ground next to the bright block, and only there.
    const D3D9_SImage kPlain = Draw("sm3", GFFrame::ConfigText(true, false), true);
    ASSERT_EQ(kPlain.m_uiWidth, WIDTH);
    EXPECT_GT(Mean(kGlow, 66, 22, 72, 27), Mean(kPlain, 66, 22, 72, 27) + 6.0f);
    EXPECT_NEAR(Mean(kGlow, 10, 85, 20, 92), Mean(kPlain, 10, 85, 20, 92), 1.0f);
}

TEST_F(FramePictureTest, WithoutTheShaderRendererTheFallbackDrawsItsOwnPicture)
{
    const D3D9_SImage kImage = Draw("ff2", GFFrame::ConfigText(false, true), false);
    ASSERT_EQ(kImage.m_uiWidth, WIDTH);
    // The profile refuses post-processing: no pixel shaders at all.
    EXPECT_FALSE(m_bHadPost);
    EXPECT_EQ(m_oContext.m_oPSProfile, "ps_0_0");
    std::string sReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, GFFrame::PictureDir() + "/frame_ff2.png", 4, 0.01f, sReport)) << sReport;
}
