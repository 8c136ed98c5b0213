// The renderer's reference picture: a textured cylinder skinned to two bones bent 30 degrees, lit
// by a directional and an ambient light, a ring of alpha-blended particles and two lines of
// screen text from a GDI font, drawn through the camera. One reviewed picture holds for hardware
// blending ("sm3"), for software skinning on a 16-bit back buffer ("ff2") and after a reset.
#include "RendererTest.h"
#include "TestScenes.h"
#include "engine/main/NiFont.h"
#include <filesystem>

namespace
{

constexpr ui32x WIDTH = 160, HEIGHT = 120;

std::string PictureDir()
{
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

struct PictureScene
{
    NiNodePtr m_spRoot;
    NiPointer<NiTriShape> m_spCylinder;
    NiPointer<NiParticles> m_spParticles;
    NiPointer<NiCamera> m_spCamera;
    NiFontPtr m_spFont;
    NiScreenFontStringPtr m_spTitle;
    NiScreenFontStringPtr m_spCentred;

    explicit PictureScene(NiDX9Renderer *_pkRenderer)
    {
        m_spRoot = new NiNode;
        NiNode *pkUpper = nullptr;
        NiPointer<NiSourceTexture> spChecker = TestScene_fn_pkChecker();
        m_spCylinder = TestScene_fn_pkSkinnedCylinder(m_spRoot, pkUpper, true, spChecker);
        NiMatrix3 kBend;
        kBend.MakeZRotation(0.5235988f);
        pkUpper->SetRotate(kBend);
        m_spParticles = TestScene_fn_pkParticleRing(12, 0.8f, 0.6f, 0.18f);
        m_spRoot->AttachChild(m_spParticles);
        TestScene_fn_vLights(m_spRoot);
        m_spRoot->Update(0.0f);
        m_spRoot->RefreshProperties();
        m_spRoot->RefreshEffects();

        m_spCamera = TestScene_fn_pkCamera(NiPoint3(0.0f, 1.2f, 5.0f), NiPoint3(0.0f, 1.0f, 0.0f));
        m_spCamera->SetScene(m_spRoot);
        m_spCamera->SetRenderer(_pkRenderer);

        m_spFont = new NiFont(_pkRenderer, 12, true, false, 0, "DejaVu Sans", 0, nullptr, nullptr);
        m_spTitle = new NiScreenFontString(m_spFont, NiFontString::COLORED, 32, "Zvm2005", NiColorA(1, 1, 1, 1), 4, 4);
        m_spCentred = new NiScreenFontString(m_spFont, NiFontString::COLORED | NiFontString::CENTERED, 32, "renderer V",
                                             NiColorA(1.0f, 1.0f, 0.3f, 1.0f), i16x(WIDTH / 2), i16x(HEIGHT - 20));
        // Drawing outside a frame only fills the rectangles; the camera draws them after the scene.
        m_spTitle->Draw(_pkRenderer);
        m_spCentred->Draw(_pkRenderer);
        m_spCamera->AddScreenTexture(m_spTitle->GetScreenTexture());
        m_spCamera->AddScreenTexture(m_spCentred->GetScreenTexture());
    }
};

class RendererPictureTest : public RendererTest
{
protected:
    D3D9_SImage Draw(NiDX9Renderer *_pkRenderer, PictureScene &_rkScene)
    {
        _pkRenderer->SetBackgroundColor(NiColor(0.1f, 0.1f, 0.15f));
        EXPECT_TRUE(_pkRenderer->SetRenderTarget(nullptr));
        _pkRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        _rkScene.m_spCamera->Click();
        IDirect3DSurface9 *pkBack = nullptr;
        EXPECT_EQ(_pkRenderer->GetD3DDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pkBack), D3D_OK);
        D3D9_SImage kImage;
        EXPECT_TRUE(D3D9_fn_bReadSurface(pkBack, kImage));
        pkBack->Release();
        return kImage;
    }
};

} // namespace

TEST_F(RendererPictureTest, TheSceneMatchesTheReferenceOnEveryPathAndAfterAReset)
{
    const std::string kReference = PictureDir() + "/renderer_scene.png";
    struct Case
    {
        const char *m_pcProfile;
        ui32x m_uiUseFlags;
        // The 16-bit back buffer keeps 5 or 6 bits a channel.
        ui32x m_uiTolerance;
    };
    const Case akCases[] = {{"sm3", 0, 3}, {"ff2", NiDX9Renderer::USE_16BITBUFFERS, 12}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcProfile);
        m_spRenderer = nullptr;
        UseProfile(D3D9_fn_roPreset(rk.m_pcProfile));
        NiDX9Renderer::CreateParams kParams = Params(WIDTH, HEIGHT);
        kParams.m_uiUseFlags = rk.m_uiUseFlags;
        ASSERT_NE(Create(kParams), nullptr) << NiDX9Renderer::GetLastErrorString();
        {
            PictureScene kScene(m_spRenderer);
            D3D9_SImage kImage = Draw(m_spRenderer, kScene);
            std::string kReport;
            EXPECT_TRUE(D3D9_fn_bComparePicture(kImage, kReference, rk.m_uiTolerance, 0.01f, kReport)) << kReport;
            // Hardware blending draws the partitions; software skinning the data whole.
            NiSkinPartition *pkPartition = kScene.m_spCylinder->GetSkinInstance()->GetSkinPartition();
            EXPECT_EQ(pkPartition->GetPartitions()[0].m_pkBuffData != nullptr, std::string(rk.m_pcProfile) == "sm3");

            // Lost, then reset: the same picture again.
            D3D9_fn_roHooks().m_oCooperativeScript = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
            const ui32x uiResets = Calls("Reset");
            EXPECT_FALSE(m_spRenderer->CheckDeviceState());
            EXPECT_TRUE(m_spRenderer->CheckDeviceState());
            EXPECT_EQ(Calls("Reset") - uiResets, 1u);
            D3D9_SImage kAfter = Draw(m_spRenderer, kScene);
            EXPECT_TRUE(D3D9_fn_bComparePicture(kAfter, kReference, rk.m_uiTolerance, 0.01f, kReport)) << "after the reset: " << kReport;
        }
    }
}
