// The renderer's frame: the device calls of one frame, clears, the camera's matrices and
// viewport, background and clear values, render targets and screen shots.
#include "RendererTest.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiRenderedTexture.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

// A rendered texture whose renderer data owns a texture render target, as rendered textures'
// data will.
class TestRenderedTexture : public NiRenderedTexture
{
public:
    // One size serves for width and height, so the texture is square.
    TestRenderedTexture(ui32x _uiSize) : NiRenderedTexture(_uiSize, _uiSize) {}
};

// Joins the two roles the renderer needs on one object: it is the texture's renderer data, and
// through NiDX9RenderTargetOwner it hands out the render target. The constructor reads the size
// from the target before taking it over, so the target must not be null, and it is deleted
// together with this object.
class TestTargetData : public NiTexture::RendererData, public NiDX9RenderTargetOwner
{
public:
    TestTargetData(NiTexture *_pkTexture, NiDX9RenderTargetData *_pkTarget)
        : NiTexture::RendererData(_pkTexture, _pkTarget->GetWidth(), _pkTarget->GetHeight()), m_spTarget(_pkTarget)
    {
    }
    NiDX9RenderTargetData *GetRenderTarget() const override { return m_spTarget.get(); }
    std::unique_ptr<NiDX9RenderTargetData> m_spTarget;
};

// Compares element by element with a small tolerance, because the matrices come from float
// divisions such as 1 / 0.9. A failure names the element by row and column, so "m32" is row 3,
// column 2.
void ExpectMatrix(const D3DMATRIX &_rkActual, const f32x _aafExpected[4][4])
{
    for (ui32x uiRow = 0; uiRow < 4; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 4; uiCol++)
            EXPECT_NEAR(_rkActual.m[uiRow][uiCol], _aafExpected[uiRow][uiCol], 1e-5f) << "m" << uiRow << uiCol;
    }
}

// Gives each test a renderer with a 64 x 32 back buffer. Width and height differ on purpose for
// the checks, so swapped axes show up in viewport and image sizes.
class FrameTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here
        // before a renderer is created.
        if (IsSkipped())
            return;
        NiDX9Renderer::CreateParams k = Params(64, 32);
        // Read at this point, so a derived fixture must set the field before it calls this SetUp.
        k.m_uiMultiSample = m_uiMultiSample;
        // Not a pure device: tests read the transforms back.
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr) << NiDX9Renderer::GetLastErrorString();
        m_pkDevice = m_spRenderer->GetD3DDevice();
    }
    void TearDown() override
    {
        // The texture's data owns a target with device surfaces, so it is released before the base
        // class takes the renderer down.
        m_spTexture = nullptr;
        RendererTest::TearDown();
    }
    // A 16 x 16 texture target, no depth surface, made current through a rendered texture.
    TestRenderedTexture *MakeTextureTarget()
    {
        IDirect3DTexture9 *pkTexture = nullptr;
        EXPECT_EQ(m_pkDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pkTexture, nullptr), D3D_OK);
        NiDX9TextureRenderTarget *pkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, nullptr);
        // The target holds its own reference to what it needs, so the one from CreateTexture is
        // given back at once.
        pkTexture->Release();
        m_spTexture = new TestRenderedTexture(16);
        m_spTexture->SetRendererData(new TestTargetData(m_spTexture, pkTarget));
        // The pointer is borrowed from m_spTexture and lasts until TearDown or the next call of
        // this method. Tests still pass it to SetRenderTarget themselves.
        return m_spTexture;
    }
    // A failed read is reported but doesn't stop the test; the caller then gets the image as it
    // was left.
    static D3D9_SImage Read(IDirect3DSurface9 *_pkSurface)
    {
        D3D9_SImage k;
        EXPECT_TRUE(D3D9_fn_bReadSurface(_pkSurface, k));
        return k;
    }

    ui32x m_uiMultiSample = 0;
    IDirect3DDevice9 *m_pkDevice = nullptr;
    NiPointer<TestRenderedTexture> m_spTexture;
};

// Same renderer with a multisample value of 1, which gives a lockable back buffer without samples.
// The value is set before FrameTest::SetUp because the renderer is created there.
class LockableFrameTest : public FrameTest
{
protected:
    void SetUp() override
    {
        m_uiMultiSample = 1;
        FrameTest::SetUp();
    }
};

} // namespace

TEST_F(FrameTest, AFrameMakesItsDeviceCallsAndShowsTheBackground)
{
    D3D9_fn_vResetHooks();
    // Logging starts after the fixture has created the renderer, so the calls of creation are not
    // in the list.
    D3D9_fn_roHooks().m_bLog = true;
    m_spRenderer->SetBackgroundColor(NiColor(1.0f, 0.5f, 0.25f));
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    m_spRenderer->BeginFrame();
    EXPECT_TRUE(m_spRenderer->GetInFrame());
    NiFrustum kFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f);
    // The port holds left, right, top and bottom as fractions with 1 at the top, so {0, 1, 1, 0}
    // is the whole target.
    m_spRenderer->SetCameraData(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum, {0.0f, 1.0f, 1.0f, 0.0f});
    m_spRenderer->EndFrame();
    EXPECT_FALSE(m_spRenderer->GetInFrame());
    // Taken after EndFrame to show that the vertex buffer manager's frame number moves on in
    // DisplayFrame.
    ui32x uiFrame = m_spRenderer->GetVBManager()->GetFrame();
    EXPECT_TRUE(m_spRenderer->DisplayFrame());
    EXPECT_EQ(m_spRenderer->GetVBManager()->GetFrame(), uiFrame + 1);

    std::vector<std::string> kCalls;
    for (const std::string &rk : D3D9_fn_roHooks().m_oLog)
    {
        // Other calls, such as state changes, are left out, so the comparison fixes the order and
        // number of these seven only. The two SetTransform calls carry the view and projection
        // matrices, and the SetViewport after them comes from the camera's port.
        if (rk == "SetRenderTarget" || rk == "Clear" || rk == "BeginScene" || rk == "SetTransform" || rk == "SetViewport" || rk == "EndScene" ||
            rk == "Present")
            kCalls.push_back(rk);
    }
    EXPECT_EQ(kCalls, (std::vector<std::string>{"SetRenderTarget", "SetViewport", "Clear", "BeginScene", "SetTransform", "SetTransform", "SetViewport",
                                                "EndScene", "Present"}));
    D3D9_SImage kImage;
    ASSERT_TRUE(D3D9_fn_bReadLastPresented(m_pkDevice, kImage));
    EXPECT_EQ(kImage.m_uiWidth, 64u);
    // Colour parts are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives
    // 0x3F. The mask leaves alpha out of the comparison, and the corner pixel below shows that the
    // whole buffer was cleared.
    EXPECT_EQ(kImage.m_fn_uiAt(10, 10) & 0xFFFFFF, 0xFF7F3Fu);
    EXPECT_EQ(kImage.m_fn_uiAt(63, 31) & 0xFFFFFF, 0xFF7F3Fu);
}

// EndScene must pair with a BeginScene that succeeded. The failed BeginScene leaves the renderer
// outside a frame, so the following EndFrame makes no device call, just like the one without any
// BeginFrame.
TEST_F(FrameTest, EndFrameWithoutAnOpenSceneClosesNothing)
{
    m_spRenderer->EndFrame();
    EXPECT_EQ(D3D9_fn_uiCalls("EndScene"), 0u);
    D3D9_fn_vFailNthCall("BeginScene", 1);
    m_spRenderer->BeginFrame();
    EXPECT_FALSE(m_spRenderer->GetInFrame());
    m_spRenderer->EndFrame();
    EXPECT_EQ(D3D9_fn_uiCalls("EndScene"), 0u);
}

TEST_F(FrameTest, ClearsOnlyWhatTheTargetHasAndLeavesTheViewportOnTheWholeTarget)
{
    TestRenderedTexture *pkTexture = MakeTextureTarget();
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(pkTexture));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTargetWidth(), 16u);
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTargetBitDepth(), 32u);
    IDirect3DSurface9 *pkColor = m_spRenderer->GetCurrentRenderTarget()->GetColorSurface();
    // Flags 7 on a target without depth/stencil: the colour alone (a depth clear would fail).
    m_spRenderer->SetBackgroundColor(NiColorA(0.0f, 0.0f, 1.0f, 1.0f));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    EXPECT_EQ(Read(pkColor).m_fn_uiAt(3, 3), 0xFF0000FFu);

    // A camera port on the left half, then a clear of the upper right quarter.
    NiFrustum kFrustum;
    // Direct3D limits a clear to the current viewport. With the port on columns 0 to 7, the clear
    // below would miss its area on the right unless the renderer moved the viewport first.
    m_spRenderer->SetCameraData(NiPoint3(0, 0, 0), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0), kFrustum, {0.0f, 0.5f, 1.0f, 0.0f});
    EXPECT_EQ(m_spRenderer->GetViewport().Width, 8u);
    m_spRenderer->SetBackgroundColor(NiColorA(1.0f, 0.0f, 0.0f, 1.0f));
    // On the 16 x 16 target this is columns 8 to 15 and rows 0 to 7. Pixel (12, 3) lies inside and
    // turns red; (3, 3) and (12, 12) lie outside and keep the blue of the first clear.
    NiRendererRect kRect = {0.5f, 1.0f, 1.0f, 0.5f};
    m_spRenderer->ClearBuffer(&kRect, NiRenderer::CLEAR_BACKBUFFER);
    D3D9_SImage kImage = Read(pkColor);
    EXPECT_EQ(kImage.m_fn_uiAt(12, 3), 0xFFFF0000u);
    EXPECT_EQ(kImage.m_fn_uiAt(3, 3), 0xFF0000FFu);
    EXPECT_EQ(kImage.m_fn_uiAt(12, 12), 0xFF0000FFu);
    const D3DVIEWPORT9 &rkViewport = m_spRenderer->GetViewport();
    EXPECT_EQ(rkViewport.X, 0u);
    EXPECT_EQ(rkViewport.Width, 16u);
    EXPECT_EQ(rkViewport.Height, 16u);
    D3DVIEWPORT9 kDevice;
    // The device is asked as well, so the renderer's stored viewport and the real one can't drift
    // apart unnoticed.
    ASSERT_EQ(m_pkDevice->GetViewport(&kDevice), D3D_OK);
    EXPECT_EQ(kDevice.Width, 16u);

    // The default target has its depth buffer: depth and stencil bits reach the device only
    // when it has them.
    ASSERT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    D3D9_fn_vResetHooks();
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
    EXPECT_EQ(D3D9_fn_uiCalls("Clear"), 1u);
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTargetWidth(), 64u);
}

// Uses an off-centre frustum and a port that is not the full target, so each term of the matrices
// has a value of its own. Vectors are rows: the view matrix has right, up and direction as
// columns, and its last row is the negated location along them, here -3, -2, -1.
TEST_F(FrameTest, ViewAndProjectionMatrices)
{
    NiPoint3 kLoc(1.0f, 2.0f, 3.0f), kDir(1, 0, 0), kUp(0, 1, 0), kRight(0, 0, 1);
    NiRendererRect kPort = {0.25f, 0.75f, 1.0f, 0.5f};
    m_spRenderer->SetCameraData(kLoc, kDir, kUp, kRight, NiFrustum(-0.2f, 0.6f, 0.5f, -0.3f, 1.0f, 11.0f), kPort);
    const f32x aafView[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {-3, -2, -1, 1}};
    ExpectMatrix(m_spRenderer->GetViewMatrix(), aafView);
    D3DMATRIX kDevice;
    ASSERT_EQ(m_pkDevice->GetTransform(D3DTS_VIEW, &kDevice), D3D_OK);
    ExpectMatrix(kDevice, aafView);
    // The inverse holds right, up, direction and location as its rows, so the camera position can
    // be read from row 3.
    const f32x aafInverse[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 3, 1}};
    ExpectMatrix(m_spRenderer->GetInverseViewMatrix(), aafInverse);
    // w = h = 0.8, d = 10: 2.5 on the diagonal, offsets -(0.6 - 0.2) / 0.8 and -(0.5 - 0.3) / 0.8.
    const f32x aafPerspective[4][4] = {{2.5f, 0, 0, 0}, {0, 2.5f, 0, 0}, {-0.5f, -0.25f, 1.1f, 1}, {0, 0, -1.1f, 0}};
    ExpectMatrix(m_spRenderer->GetProjectionMatrix(), aafPerspective);
    ASSERT_EQ(m_pkDevice->GetTransform(D3DTS_PROJECTION, &kDevice), D3D_OK);
    ExpectMatrix(kDevice, aafPerspective);
    // The depth terms come from near 1 and far 11: 11 / 10 = 1.1, and -1 * 1.1 = -1.1. The screen
    // projection shares them with the camera's projection.
    EXPECT_FLOAT_EQ(m_spRenderer->GetScreenProjection().m[2][2], 1.1f);
    EXPECT_FLOAT_EQ(m_spRenderer->GetScreenProjection().m[3][2], -1.1f);
    EXPECT_FLOAT_EQ(m_spRenderer->GetNearPlane(), 1.0f);
    EXPECT_FLOAT_EQ(m_spRenderer->GetDepthRange(), 10.0f);
    EXPECT_FLOAT_EQ(m_spRenderer->GetRenderState()->GetCameraFar(), 11.0f);
    // The port on a 64 x 32 back buffer.
    const D3DVIEWPORT9 &rkViewport = m_spRenderer->GetViewport();
    // Left 0.25 * 64 = 16 and width 0.5 * 64 = 32; the top at 1.0 gives row 0, and the height is
    // (1.0 - 0.5) * 32 = 16.
    EXPECT_EQ(rkViewport.X, 16u);
    EXPECT_EQ(rkViewport.Y, 0u);
    EXPECT_EQ(rkViewport.Width, 32u);
    EXPECT_EQ(rkViewport.Height, 16u);

    m_spRenderer->SetCameraData(kLoc, kDir, kUp, kRight, NiFrustum(-0.2f, 0.6f, 0.5f, -0.3f, 1.0f, 11.0f, true), kPort);
    // The orthographic offsets stand in the last row, as there is no division by depth. The depth
    // terms are 1 / 10 = 0.1 and -1 / 10 = -0.1.
    const f32x aafOrtho[4][4] = {{2.5f, 0, 0, 0}, {0, 2.5f, 0, 0}, {0, 0, 0.1f, 0}, {-0.5f, -0.25f, -0.1f, 1}};
    ExpectMatrix(m_spRenderer->GetProjectionMatrix(), aafOrtho);

    // The left-right swap mirrors x.
    EXPECT_TRUE(m_spRenderer->SetLeftRightSwap(true));
    EXPECT_TRUE(m_spRenderer->GetLeftRightSwap());
    // The camera is set again so that the projection is built with the swap on. Only the x column
    // changes sign: 2.5 becomes -2.5 and the offset -0.5 becomes 0.5.
    m_spRenderer->SetCameraData(kLoc, kDir, kUp, kRight, NiFrustum(-0.2f, 0.6f, 0.5f, -0.3f, 1.0f, 11.0f), kPort);
    const f32x aafSwapped[4][4] = {{-2.5f, 0, 0, 0}, {0, 2.5f, 0, 0}, {0.5f, -0.25f, 1.1f, 1}, {0, 0, -1.1f, 0}};
    ExpectMatrix(m_spRenderer->GetProjectionMatrix(), aafSwapped);
    m_spRenderer->SetLeftRightSwap(false);
}

TEST_F(FrameTest, TheInitialCameraLooksDownX)
{
    // Location 0, direction x, up y, right z; frustum (-1, 1, 1, -1, 0.1, 1).
    const f32x aafView[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    ExpectMatrix(m_spRenderer->GetViewMatrix(), aafView);
    // No camera has been set, so the value comes from creation: far / (far - near) = 1 / (1 -
    // 0.1).
    EXPECT_NEAR(m_spRenderer->GetProjectionMatrix().m[2][2], 1.0f / 0.9f, 1e-5f);
    EXPECT_EQ(m_spRenderer->GetViewport().Width, 64u);
    EXPECT_EQ(m_spRenderer->GetViewport().Height, 32u);
}

TEST_F(FrameTest, RenderTargetsChangeOnlyOutsideAFrame)
{
    TestRenderedTexture *pkTexture = MakeTextureTarget();
    m_spRenderer->BeginFrame();
    ASSERT_TRUE(m_spRenderer->GetInFrame());
    // Inside a frame both calls must refuse and leave the default target current; the same call
    // succeeds once EndFrame has closed the scene.
    EXPECT_FALSE(m_spRenderer->SetRenderTarget(pkTexture));
    EXPECT_FALSE(m_spRenderer->SetRenderTargetAt(1, pkTexture));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    m_spRenderer->EndFrame();
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(pkTexture));
    EXPECT_NE(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    EXPECT_TRUE(m_spRenderer->SetRenderTarget(nullptr));
    EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), m_spRenderer->GetDefaultRenderTarget());
    // A texture without renderer data has no target.
    NiPointer<TestRenderedTexture> spBare = new TestRenderedTexture(16);
    EXPECT_FALSE(m_spRenderer->SetRenderTarget(spBare));
    EXPECT_FALSE(m_spRenderer->SetRenderTargetAt(2, spBare));
    // A second slot binds without changing the current target; null unbinds it.
    EXPECT_TRUE(m_spRenderer->UseRenderTargetGroup(0, m_spRenderer->GetDefaultRenderTarget()));
    // Slot 0 can't be emptied, as Direct3D 9 needs a colour target there, while the last line
    // shows that slot 1 accepts null.
    EXPECT_FALSE(m_spRenderer->UseRenderTargetGroup(0, nullptr));
    EXPECT_TRUE(m_spRenderer->SetRenderTargetGroup(nullptr));
    EXPECT_TRUE(m_spRenderer->UseRenderTargetGroup(1, nullptr));
}

TEST_F(FrameTest, BackgroundAndClearValues)
{
    struct Case
    {
        NiColorA m_kColor;
        bool m_bAlpha;
        ui32x m_uiARGB;
    } akCases[] = {
        {NiColorA(1.0f, 0.5f, 0.0f, 0.0f), false, 0xFFFF7F00u},
        {NiColorA(1.5f, -0.5f, 0.999f, 0.0f), false, 0xFFFF00FEu},
        {NiColorA(0.2f, 0.4f, 0.6f, 0.5f), true, 0x7F336699u},
    };
    for (const Case &rk : akCases)
    {
        if (rk.m_bAlpha)
            m_spRenderer->SetBackgroundColor(rk.m_kColor);
        else
            m_spRenderer->SetBackgroundColor(NiColor(rk.m_kColor.r, rk.m_kColor.g, rk.m_kColor.b));
        EXPECT_EQ(m_spRenderer->GetBackgroundColorARGB(), rk.m_uiARGB);
    }
    NiColorA kBack;
    m_spRenderer->GetBackgroundColor(kBack);
    // The colour is read back from its stored bytes, so the last row's alpha of 0.5 returns as 127
    // / 255, while 0.6 survives because 153 / 255 is exactly that.
    EXPECT_FLOAT_EQ(kBack.a, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(kBack.b, 0.6f);
    m_spRenderer->SetDepthClear(0.5f);
    m_spRenderer->SetStencilClear(3);
    EXPECT_FLOAT_EQ(m_spRenderer->GetDepthClear(), 0.5f);
    EXPECT_EQ(m_spRenderer->GetStencilClear(), 3u);
    EXPECT_TRUE(m_spRenderer->SetUseWBuffer(true)); // sm3 has a W-buffer
    EXPECT_TRUE(m_spRenderer->SetUseWBuffer(false));
    m_spRenderer->SetMaxFogValue(0.75f);
    EXPECT_FLOAT_EQ(m_spRenderer->GetMaxFogValue(), 0.75f);
    EXPECT_TRUE(NiDX9Renderer::SetMipmapSkipLevel(2));
    EXPECT_EQ(NiDX9Renderer::GetMipmapSkipLevel(), 2u);
    // The skip level is static and would otherwise carry over to renderers of later tests.
    NiDX9Renderer::SetMipmapSkipLevel(0);
}

TEST_F(FrameTest, ScreenShotsNeedALockableBackBuffer)
{
    // This fixture asks for no lockable back buffer, so the shot is refused with null.
    EXPECT_EQ(m_spRenderer->TakeScreenShot(nullptr), nullptr);
}

TEST_F(LockableFrameTest, ScreenShotsReadTheBackBufferInItsFormat)
{
    m_spRenderer->SetBackgroundColor(NiColor(0.0f, 1.0f, 0.0f));
    m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_BACKBUFFER);
    m_spRenderer->SetBackgroundColor(NiColor(1.0f, 0.0f, 0.0f));
    // The left half of the upper half, columns 0 to 31 and rows 0 to 15, becomes red over green,
    // so a shot's first pixel tells where it was taken.
    NiRendererRect kQuarter = {0.0f, 0.5f, 1.0f, 0.5f};
    m_spRenderer->ClearBuffer(&kQuarter, NiRenderer::CLEAR_BACKBUFFER);
    struct Case
    {
        bool m_bRect;
        // Unlike the rectangle for clears, this one is in pixels with rows counted downwards,
        // still in the order left, right, top, bottom. Right and bottom belong to the shot: {40,
        // 50, 10, 20} is 11 x 11, {3, 3, 2, 2} is one pixel, and {60, 100, 30, 50} keeps columns
        // 60 to 63 and rows 30 and 31.
        NiRendererRect m_kRect;
        ui32x m_uiWidth, m_uiHeight; // 0: refused
        ui32x m_uiFirst;             // first pixel's colour
    } akCases[] = {
        {false, {}, 64, 32, 0xFF0000},
        {true, {40, 50, 10, 20}, 11, 11, 0x00FF00},
        {true, {60, 100, 30, 50}, 4, 2, 0x00FF00},   // cut to the target
        {true, {64, 70, 0, 5}, 0, 0, 0},            // starts beyond the width
        {true, {0, 5, 32, 40}, 0, 0, 0},            // starts beyond the height
        {true, {10, 5, 0, 5}, 0, 0, 0},             // right < left
        {true, {0, 5, 8, 4}, 0, 0, 0},              // bottom < top
        {true, {3, 3, 2, 2}, 1, 1, 0xFF0000},
    };
    for (const Case &rk : akCases)
    {
        NiPixelDataPtr spShot = m_spRenderer->TakeScreenShot(rk.m_bRect ? &rk.m_kRect : nullptr);
        if (!rk.m_uiWidth)
        {
            EXPECT_EQ(spShot, nullptr) << rk.m_kRect.m_fLeft;
            continue;
        }
        ASSERT_NE(spShot, nullptr) << rk.m_kRect.m_fLeft;
        EXPECT_EQ(spShot->GetWidth(), rk.m_uiWidth);
        EXPECT_EQ(spShot->GetHeight(), rk.m_uiHeight);
        EXPECT_EQ(spShot->GetPixelFormat().GetBitsPerPixel(), 32u);
        ui32x uiFirst;
        // Copies the four bytes instead of casting the pointer, which avoids any question of
        // alignment.
        std::memcpy(&uiFirst, spShot->GetPixels(0), 4);
        EXPECT_EQ(uiFirst & 0xFFFFFF, rk.m_uiFirst);
    }
}
