// Render targets on the stand-in's device: back buffer and texture targets, what binding
// sends to the device, compatibility of simultaneous targets, depth surfaces shared between
// cube faces or attached when they fit, and the back buffer after a device reset.
#include "TestDX9.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include <memory>

namespace
{
// Fixture for tests that bind targets and count what reaches the device. A test calls
// MakeBackBuffer for a device and its back buffer, makes further targets from textures or cube
// faces, binds them with SetRenderTarget and compares the call counts with what should have
// changed. The bound surfaces, the renderer's limits and the depth check are reached through
// static functions, so they outlive a single target and have to be put back around each test.
class RenderTargetTest : public DX9Test
{
protected:
    void SetUp() override
    {
        DX9Test::SetUp();
        // A binding left by an earlier test could match a new one and suppress the device call
        // that a test counts.
        NiDX9RenderTargetData::ResetBoundTargets();
    }
    void TearDown() override
    {
        // The target holds surfaces of the device, so it has to go before the base class takes the
        // device down.
        m_spBack.reset();
        NiDX9RenderTargetData::ResetBoundTargets();
        // The check may point into a NiDX9SystemDesc that was local to a test; clearing it keeps
        // later tests from following a dangling pointer.
        NiDX9TextureRenderTarget::SetDepthStencilCheck(nullptr, true);
        DX9Test::TearDown();
    }
    // A device of 16 x 16 and its back buffer, with the renderer's limits from the capabilities.
    void MakeBackBuffer()
    {
        CreateDevice();
        D3DCAPS9 kCaps = Caps();
        // The limits have to be in place before the back buffer is created, because its creation
        // sets the slot count from them. The capability bit tells whether simultaneous targets may
        // differ in bit depth.
        NiDX9RenderTargetData::SetRendererLimits(kCaps.NumSimultaneousRTs, (kCaps.PrimitiveMiscCaps & D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS) != 0);
        m_spBack.reset(NiDX9BackBufferTarget::Create(m_pkDevice, m_kParams));
        ASSERT_NE(m_spBack, nullptr);
        // Drops the calls made during creation, so the tests count from zero.
        D3D9_fn_vResetHooks();
    }
    // The caller owns the one reference returned. The tests end with Release() giving 0, which
    // shows that no target or binding still holds the texture.
    IDirect3DTexture9 *TargetTexture(ui32x _uiSize, D3DFORMAT _eFormat = D3DFMT_A8R8G8B8)
    {
        IDirect3DTexture9 *pkTexture = nullptr;
        EXPECT_EQ(m_pkDevice->CreateTexture(_uiSize, _uiSize, 1, D3DUSAGE_RENDERTARGET, _eFormat, D3DPOOL_DEFAULT, &pkTexture, nullptr), D3D_OK);
        return pkTexture;
    }
    // Made without multisampling, like the textures it is paired with, since both surfaces must
    // agree on that. The caller has to release it.
    IDirect3DSurface9 *DepthSurface(ui32x _uiWidth, ui32x _uiHeight, D3DFORMAT _eFormat = D3DFMT_D24S8)
    {
        IDirect3DSurface9 *pkSurface = nullptr;
        EXPECT_EQ(m_pkDevice->CreateDepthStencilSurface(_uiWidth, _uiHeight, _eFormat, D3DMULTISAMPLE_NONE, 0, TRUE, &pkSurface, nullptr), D3D_OK);
        return pkSurface;
    }
    std::unique_ptr<NiDX9BackBufferTarget> m_spBack;
};
} // namespace

TEST_F(RenderTargetTest, TheBackBufferDescribesItselfAndSetsTheSlotCount)
{
    NiDX9RenderTargetData::SetRendererLimits(4, true);
    MakeBackBuffer();
    EXPECT_EQ(m_spBack->GetWidth(), 16u);
    EXPECT_EQ(m_spBack->GetHeight(), 16u);
    EXPECT_EQ(m_spBack->GetPixelFormat()->GetD3DFormat(), D3DFMT_X8R8G8B8);
    EXPECT_NE(m_spBack->GetDepthStencilSurface(), nullptr);
    EXPECT_EQ(NiDX9RenderTargetData::GetSlotCount(), 4u);
    EXPECT_TRUE(m_spBack->DisplayFrame());
    EXPECT_EQ(Calls("Present"), 1u);
    // Later back buffers leave the slot count as it is.
    NiDX9RenderTargetData::SetRendererLimits(1, false);
    std::unique_ptr<NiDX9BackBufferTarget> spSecond(NiDX9BackBufferTarget::Create(m_pkDevice, m_kParams));
    EXPECT_EQ(NiDX9RenderTargetData::GetSlotCount(), 4u);
}

TEST_F(RenderTargetTest, BindingTheSameBufferTwiceCallsTheDeviceOnlyForWhatChanged)
{
    MakeBackBuffer();
    EXPECT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
    EXPECT_EQ(Calls("SetRenderTarget"), 1u);
    EXPECT_EQ(Calls("SetDepthStencilSurface"), 1u);
    // Both surfaces equal the recorded bindings, so the counts stay at 1.
    EXPECT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
    EXPECT_EQ(Calls("SetRenderTarget"), 1u);
    EXPECT_EQ(Calls("SetDepthStencilSurface"), 1u);

    // A texture target without depth surface changes both; back again, both once more.
    IDirect3DTexture9 *pkTexture = TargetTexture(16);
    std::unique_ptr<NiDX9TextureRenderTarget> spTarget(NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, nullptr));
    ASSERT_NE(spTarget, nullptr);
    EXPECT_EQ(spTarget->GetDepthStencilSurface(), nullptr);
    // This target has no depth surface, so the back buffer's depth surface is replaced by null,
    // which is a change of its own and costs a second depth call.
    EXPECT_TRUE(spTarget->SetRenderTarget(m_pkDevice, 0));
    EXPECT_EQ(NiDX9RenderTargetData::GetBoundDepthStencil(), nullptr);
    EXPECT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
    // One call each for the first binding, the texture target and the return to the back buffer;
    // the repeated binding added none.
    EXPECT_EQ(Calls("SetRenderTarget"), 3u);
    EXPECT_EQ(Calls("SetDepthStencilSurface"), 3u);
    // The back buffer has already taken the texture's place on the device. Once the target is gone
    // as well, the test's own reference is the last one.
    spTarget.reset();
    EXPECT_EQ(pkTexture->Release(), 0u);
}

TEST_F(RenderTargetTest, SimultaneousTargetsMustMatchTheFirstOne)
{
    // Slot 0 holds a 16 x 16 back buffer of 32 bits per pixel. A8R8G8B8 is another format of the
    // same depth and fits; R5G6B5 has 16 bits and fits only with independent depths. A different
    // size is refused even when depths may differ.
    const struct
    {
        const char *m_pcWhat;
        ui32x m_uiSize;
        D3DFORMAT m_eFormat;
        bool m_bIndependent;
        bool m_bBinds;
    } akCases[] = {
        {"same size and depth", 16, D3DFMT_A8R8G8B8, false, true},
        {"another size", 8, D3DFMT_A8R8G8B8, true, false},
        {"another bit depth", 16, D3DFMT_R5G6B5, false, false},
        {"another bit depth, allowed", 16, D3DFMT_R5G6B5, true, true},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // Each case starts on a new device: the back buffer goes before the old device, and the
        // recorded bindings are cleared so that nothing is compared with surfaces of that device.
        m_spBack.reset();
        ReleaseDevice();
        NiDX9RenderTargetData::ResetBoundTargets();
        CreateDevice();
        NiDX9RenderTargetData::SetRendererLimits(4, rkCase.m_bIndependent);
        m_spBack.reset(NiDX9BackBufferTarget::Create(m_pkDevice, m_kParams));
        ASSERT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
        IDirect3DTexture9 *pkTexture = TargetTexture(rkCase.m_uiSize, rkCase.m_eFormat);
        std::unique_ptr<NiDX9TextureRenderTarget> spTarget(NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, nullptr));
        // Leaves the binding of slot 0 out of the count, so that only slot 1 is measured.
        D3D9_fn_vResetHooks();
        EXPECT_EQ(spTarget->SetRenderTarget(m_pkDevice, 1), rkCase.m_bBinds);
        // A refused target is turned down before the device is called, and the slot stays empty.
        EXPECT_EQ(Calls("SetRenderTarget"), rkCase.m_bBinds ? 1u : 0u);
        EXPECT_EQ(NiDX9RenderTargetData::GetBoundColor(1), rkCase.m_bBinds ? spTarget->GetColorSurface() : nullptr);
        // Slot 0 is checked against what slot 1 holds.
        if (rkCase.m_bBinds)
        {
            // The first clear empties slot 1 and brings the count from 1 to 2; the second finds it
            // empty and makes no call. Clearing slot 0 leaves the back buffer bound, as Direct3D 9
            // does not accept a null target there.
            NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, 1);
            NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, 1);
            NiDX9RenderTargetData::ClearRenderTarget(m_pkDevice, 0);
            EXPECT_EQ(Calls("SetRenderTarget"), 2u);
            EXPECT_EQ(NiDX9RenderTargetData::GetBoundColor(1), nullptr);
            EXPECT_EQ(NiDX9RenderTargetData::GetBoundColor(0), m_spBack->GetColorSurface());
        }
        spTarget.reset();
        ASSERT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
        EXPECT_EQ(pkTexture->Release(), 0u);
    }
}

TEST_F(RenderTargetTest, SlotsPastTheRendererCountAreRefused)
{
    // The profile has to be chosen before MakeBackBuffer creates the device, whose capabilities
    // then limit the renderer to one target. Slot 1 is the first one past that count.
    UseProfile(D3D9_fn_roPreset("sm2"));
    MakeBackBuffer();
    EXPECT_EQ(NiDX9RenderTargetData::GetSlotCount(), 1u);
    EXPECT_FALSE(m_spBack->SetRenderTarget(m_pkDevice, 1));
    EXPECT_FALSE(m_spBack->SetRenderTarget(m_pkDevice, 7));
    EXPECT_EQ(Calls("SetRenderTarget"), 0u);
}

TEST_F(RenderTargetTest, ADepthSurfaceIsAttachedOnlyWhenItFitsAndTheDeviceAcceptsIt)
{
    MakeBackBuffer();
    NiDX9SystemDesc kSystem(m_pkD3D, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5});
    const NiDX9DeviceDesc *pkHal = kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL);
    // The format info belongs to kSystem, which must live as long as targets are created with this
    // check. The flag asks for windowed use.
    NiDX9TextureRenderTarget::SetDepthStencilCheck(pkHal->GetDisplayFormatInfo(D3DFMT_X8R8G8B8), true);
    IDirect3DTexture9 *pkTexture = TargetTexture(16);
    // The depth surface must be at least as wide and as high as the 16 x 16 target. 32 x 32 fits,
    // while 8 x 16 and 16 x 8 each fail on one side. A surface that does not fit is left out, but
    // the target is still made.
    const struct
    {
        const char *m_pcWhat;
        ui32x m_uiWidth;
        ui32x m_uiHeight;
        D3DFORMAT m_eFormat;
        bool m_bAttached;
    } akCases[] = {
        {"same size", 16, 16, D3DFMT_D24S8, true},
        {"larger", 32, 32, D3DFMT_D16, true},
        {"narrower", 8, 16, D3DFMT_D24S8, false},
        {"lower", 16, 8, D3DFMT_D24S8, false},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        IDirect3DSurface9 *pkDepth = DepthSurface(rkCase.m_uiWidth, rkCase.m_uiHeight, rkCase.m_eFormat);
        std::unique_ptr<NiDX9TextureRenderTarget> spTarget(NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, pkDepth));
        ASSERT_NE(spTarget, nullptr);
        EXPECT_EQ(spTarget->GetWidth(), 16u);
        EXPECT_EQ(spTarget->GetDepthStencilSurface(), rkCase.m_bAttached ? pkDepth : nullptr);
        spTarget.reset();
        // Reaches 0 in both outcomes: an attached surface is given up with its target, a refused
        // one was never kept.
        EXPECT_EQ(pkDepth->Release(), 0u);
    }
    // A full-screen-only display format accepts nothing windowed.
    NiDX9TextureRenderTarget::SetDepthStencilCheck(pkHal->GetDisplayFormatInfo(D3DFMT_R5G6B5), true);
    // The same size and format as the first case above, so only the display format can be the
    // reason for the refusal.
    IDirect3DSurface9 *pkDepth = DepthSurface(16, 16);
    std::unique_ptr<NiDX9TextureRenderTarget> spTarget(NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, pkDepth));
    EXPECT_EQ(spTarget->GetDepthStencilSurface(), nullptr);
    spTarget.reset();
    EXPECT_EQ(pkDepth->Release(), 0u);
    EXPECT_EQ(pkTexture->Release(), 0u);
}

TEST_F(RenderTargetTest, ATextureTargetMakesItsOwnDepthSurfaceUnlessThatFails)
{
    MakeBackBuffer();
    IDirect3DTexture9 *pkTexture = TargetTexture(8);
    // The depth surface takes the texture's size of 8, not the 16 of the back buffer.
    std::unique_ptr<NiDX9TextureRenderTarget> spTarget(NiDX9TextureRenderTarget::Create(pkTexture, D3DFMT_D24S8, m_pkDevice));
    ASSERT_NE(spTarget, nullptr);
    ASSERT_NE(spTarget->GetDepthStencilSurface(), nullptr);
    D3DSURFACE_DESC kDesc;
    spTarget->GetDepthStencilSurface()->GetDesc(&kDesc);
    EXPECT_EQ(kDesc.Width, 8u);
    EXPECT_EQ(kDesc.Format, D3DFMT_D24S8);
    EXPECT_TRUE(spTarget->DisplayFrame());
    // The failure is counted from here: one depth surface has already been made, yet 1 means the
    // next call. The target then comes back with its colour surface alone.
    D3D9_fn_vFailNthCall("CreateDepthStencilSurface", 1, D3DERR_OUTOFVIDEOMEMORY);
    std::unique_ptr<NiDX9TextureRenderTarget> spBare(NiDX9TextureRenderTarget::Create(pkTexture, D3DFMT_D24S8, m_pkDevice));
    ASSERT_NE(spBare, nullptr);
    EXPECT_EQ(spBare->GetDepthStencilSurface(), nullptr);
    EXPECT_EQ(spBare->GetPixelFormat()->GetD3DFormat(), D3DFMT_A8R8G8B8);
    spTarget.reset();
    spBare.reset();
    EXPECT_EQ(pkTexture->Release(), 0u);
}

TEST_F(RenderTargetTest, SixCubeFacesShareOneDepthSurface)
{
    MakeBackBuffer();
    IDirect3DCubeTexture9 *pkCube = nullptr;
    ASSERT_EQ(m_pkDevice->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pkCube, nullptr), D3D_OK);
    // Taken after the cube is created, so the difference below measures only what the faces add.
    ui32x uiLiveBefore = D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT];
    std::unique_ptr<NiDX9TextureRenderTarget> aspFaces[6];
    for (ui32x uiFace = 0; uiFace < 6; uiFace++)
    {
        // Face 0 gets no target to share with and makes the depth surface; the other five are
        // handed face 0 and take over its surface.
        aspFaces[uiFace].reset(NiDX9TextureRenderTarget::CreateFromLevel(pkCube, D3DCUBEMAP_FACES(uiFace), uiFace ? aspFaces[0].get() : nullptr, m_pkDevice));
        ASSERT_NE(aspFaces[uiFace], nullptr);
        EXPECT_EQ(aspFaces[uiFace]->GetDepthStencilSurface(), aspFaces[0]->GetDepthStencilSurface());
        EXPECT_EQ(aspFaces[uiFace]->GetWidth(), 8u);
    }
    EXPECT_EQ(Calls("CreateDepthStencilSurface"), 1u);
    // The colour surfaces are part of the cube texture, so the six faces add only the one depth
    // surface.
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], uiLiveBefore + 1);
    D3DSURFACE_DESC kDesc;
    aspFaces[0]->GetDepthStencilSurface()->GetDesc(&kDesc);
    EXPECT_EQ(kDesc.Format, D3DFMT_D16);
    // Face 0 goes first although the others share its depth surface; after the last face the live
    // count must be back where it started.
    for (auto &rspFace : aspFaces)
        rspFace.reset();
    EXPECT_EQ(D3D9_fn_roHooks().m_aLive[D3DPOOL_DEFAULT], uiLiveBefore);
    EXPECT_EQ(pkCube->Release(), 0u);
}

TEST_F(RenderTargetTest, AfterRecreateTheNextBindingCallsTheDeviceAgain)
{
    MakeBackBuffer();
    ASSERT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
    // The renderer lets go of the surfaces before the reset.
    m_spBack->Shutdown();
    D3DPRESENT_PARAMETERS kParams = Params(32, 24);
    // Direct3D 9 refuses a reset while surfaces of the back buffer or the default pool are still
    // held, hence the Shutdown before it. The new size of 32 x 24 makes a description left from
    // the old buffer show up.
    ASSERT_EQ(m_pkDevice->Reset(&kParams), D3D_OK);
    ASSERT_TRUE(m_spBack->Recreate(m_pkDevice));
    EXPECT_EQ(NiDX9RenderTargetData::GetBoundColor(0), nullptr);
    EXPECT_EQ(NiDX9RenderTargetData::GetBoundDepthStencil(), nullptr);
    EXPECT_EQ(m_spBack->GetWidth(), 32u);
    EXPECT_EQ(m_spBack->GetHeight(), 24u);
    D3D9_fn_vResetHooks();
    // The same target was bound before the reset, but Recreate emptied the recorded bindings, so
    // both calls are made again.
    EXPECT_TRUE(m_spBack->SetRenderTarget(m_pkDevice, 0));
    EXPECT_EQ(Calls("SetRenderTarget"), 1u);
    EXPECT_EQ(Calls("SetDepthStencilSurface"), 1u);
    // Recreating while still holding the surfaces lets go of the old ones first.
    ASSERT_TRUE(m_spBack->Recreate(m_pkDevice));
    EXPECT_NE(m_spBack->GetColorSurface(), nullptr);
}
