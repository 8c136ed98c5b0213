// Render targets: sizes, kinds, the dictionary by whole name, device loss and the manager's life.
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/tests/GFShaderTest.h"

namespace
{
// Gives each test a 64 x 32 renderer, a script for the device's state and a count of the assertion
// reports raised since SetUp, so that tests can require a report as well as its absence.
class RenderTargetTest : public GFRendererTest
{
protected:
    void SetUp() override
    {
        GFRendererTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(Make(D3D9_fn_roPreset("sm3"), 64, 32), nullptr) << NiDX9Renderer::GetLastErrorString();
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
        // The report counter runs on across tests, so its value after setting up is kept and
        // NewReports subtracts it.
        m_uiReports = fn_uiAssertGetReportCount();
    }
    void TearDown() override
    {
        // The targets go while the renderer still exists. The current context is cleared too, as a
        // test may have pointed it at a local object of its own.
        GFRTManager::DeleteInstance();
        GFContext::SetCurrent(nullptr);
        GFRendererTest::TearDown();
    }
    // Returns an all-zero description when there is no texture or no device data, so that a format
    // check fails instead of crashing. Plain and cube textures are told apart by GetType before
    // the cast, because each has its own GetLevelDesc.
    static D3DSURFACE_DESC Level0(NiTexture *_pk)
    {
        auto *pkData = _pk ? dynamic_cast<NiDX9TextureData *>(_pk->GetRendererData()) : nullptr;
        D3DSURFACE_DESC k = {};
        IDirect3DBaseTexture9 *pkD3D = pkData ? pkData->GetD3DTexture() : nullptr;
        if (pkD3D && pkD3D->GetType() == D3DRTYPE_TEXTURE)
            static_cast<IDirect3DTexture9 *>(pkD3D)->GetLevelDesc(0, &k);
        else if (pkD3D && pkD3D->GetType() == D3DRTYPE_CUBETEXTURE)
            static_cast<IDirect3DCubeTexture9 *>(pkD3D)->GetLevelDesc(0, &k);
        return k;
    }
    // Appends to the script without emptying it, which is why the tests reset the hooks first.
    void Script(std::initializer_list<HRESULT> _kResults)
    {
        for (HRESULT h : _kResults)
            D3D9_fn_roHooks().m_oCooperativeScript.push_back(h);
    }
    ui32x NewReports() const { return fn_uiAssertGetReportCount() - m_uiReports; }
    ui32x m_uiReports = 0;
};
} // namespace

TEST(DictionaryHashTest, TheHashFoldsNamesTogether)
{
    // Both results fit a hash that shifts left by one and then combines the character by exclusive
    // or: 0x41 doubled is 0x82, with 0x43 it gives 0xC1; 0x40 doubled is 0x80, with 0x41 it gives
    // 0xC1 too.
    EXPECT_EQ(GFDictionary_fn_uiHash("AC"), 0xC1u);
    EXPECT_EQ(GFDictionary_fn_uiHash("@A"), 0xC1u);
    const std::string oTail(32, 'q');
    // With 32 more characters behind it, the first one no longer affects the 32-bit result, so
    // long names that differ just at the front collide.
    EXPECT_EQ(GFDictionary_fn_uiHash(("a" + oTail).c_str()), GFDictionary_fn_uiHash(("b" + oTail).c_str()));
    // Characters are signed bytes.
    EXPECT_EQ(GFDictionary_fn_uiHash("\xE9"), 0xFFFFFFE9u);
}

TEST_F(RenderTargetTest, SizesFollowTheCurrentTarget)
{
    // Replaces the fixture's small renderer so that the scales have a useful size to work on.
    ASSERT_NE(Make(D3D9_fn_roPreset("sm3"), 1024, 768), nullptr);
    struct Case
    {
        f32x m_fScale;
        bool m_bSquare;
        i32x m_bNonPow2;
        i32x m_iWidth, m_iHeight;
    };
    // Plain sizes are cut to whole numbers: 0.3 gives 307.2 and 230.4, so 307 x 230. Square ones
    // take the width for both sides and, without support for other sizes, go up to a power of two,
    // 307 to 512. The scale 0.001 gives 1.024 and comes out as 2.
    const Case akCases[] = {
        {0.25f, false, 0, 256, 192}, {0.25f, true, 0, 256, 256}, {0.3f, false, 0, 307, 230},
        {0.3f, true, 0, 512, 512},   {0.3f, true, 1, 307, 307},  {0.001f, true, 0, 2, 2},
    };
    for (const Case &rk : akCases)
    {
        // Must be set before the description is built, since the constructor works out the size.
        GFD3D::m_bNonPow2Textures = rk.m_bNonPow2;
        GFRenderTargetDesc kDesc(rk.m_fScale, "x", GFRT_eStandard, rk.m_bSquare, false);
        EXPECT_EQ(kDesc.m_iWidth, rk.m_iWidth) << rk.m_fScale << " " << rk.m_bSquare;
        EXPECT_EQ(kDesc.m_iHeight, rk.m_iHeight) << rk.m_fScale << " " << rk.m_bSquare;
    }
    // A whole number as first argument is a size in texels and not a scale. It is kept as given,
    // 100, with no rounding to a power of two.
    GFRenderTargetDesc kFixed(100, "y", GFRT_eStandard, true);
    EXPECT_EQ(kFixed.m_iWidth, 100);
    EXPECT_EQ(kFixed.m_iHeight, 100);
    EXPECT_EQ(kFixed.m_fScale, 0.0f);
}

TEST_F(RenderTargetTest, EachKindIsMadeDrawnIntoAndReadBack)
{
    struct Case
    {
        i32x m_iType;
        D3DFORMAT m_eTexture;
        ui32x m_uiTargets;
    };
    // Type 7 is expected to give the same format as the standard kind. The cube map has six
    // targets, one for each face, and the others have one.
    const Case akCases[] = {{GFRT_eStandard, D3DFMT_X8R8G8B8, 1}, {7, D3DFMT_X8R8G8B8, 1}, {GFRT_eFloatTexture, D3DFMT_R32F, 1},
                            {GFRT_eFloatCubeMap, D3DFMT_A16B16G16R16F, 6}, {GFRT_eHardwareShadowMap, D3DFMT_D24S8, 1}};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_iType);
        GFRenderTargetPtr spTarget;
        // The type goes into the name because a repeated name would return the first target
        // whatever kind is asked for.
        const std::string oName = "kind" + std::to_string(rk.m_iType);
        ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(16, oName.c_str(), rk.m_iType, true)));
        ASSERT_TRUE(spTarget->IsValid());
        EXPECT_EQ(Level0(spTarget->GetTexture()).Format, rk.m_eTexture);
        EXPECT_EQ(Level0(spTarget->GetTexture()).Width, 16u);
        for (ui32x ui = 0; ui < rk.m_uiTargets; ui++)
        {
            ASSERT_TRUE(spTarget->IsUsable(0, ui)) << "face " << ui;
            // IsUsable has the side effect of making the chosen face current, and callers rely on
            // that before drawing.
            EXPECT_EQ(m_spRenderer->GetCurrentRenderTarget(), spTarget->GetTarget(ui));
        }
        if (rk.m_iType == GFRT_eStandard)
        {
            // Drawn into: red above, green below; read back upright from the texture.
            IDirect3DDevice9 *pkDevice = m_spRenderer->GetD3DDevice();
            const RECT kTop = {0, 0, 16, 8}, kBottom = {0, 8, 16, 16};
            // Rows 0 to 7 become red and rows 8 to 15 green, so a picture read back upside down
            // would swap the two colours checked below.
            pkDevice->Clear(1, &kTop, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
            pkDevice->Clear(1, &kBottom, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
            EXPECT_NE(spTarget->GetTarget()->GetDepthStencilSurface(), nullptr);
            D3D9_SImage kImage;
            ASSERT_TRUE(D3D9_fn_bReadSurface(spTarget->GetTarget()->GetColorSurface(), kImage));
            EXPECT_EQ(kImage.m_fn_uiAt(3, 1) & 0xFFFFFF, 0xFF0000u);
            EXPECT_EQ(kImage.m_fn_uiAt(12, 14) & 0xFFFFFF, 0x00FF00u);
            EXPECT_EQ(spTarget->GetRenderedTexture(), spTarget->GetTexture());
        }
        m_spRenderer->SetRenderTargetGroup(nullptr);
    }
    // Only plain sets have a rendered texture.
    GFRenderTarget *pkCube = GFRTManager::FindRT("kind5");
    // The loop's own references are gone by now; the manager still holds the target under its
    // name.
    ASSERT_NE(pkCube, nullptr);
    EXPECT_EQ(pkCube->GetRenderedTexture(), nullptr);
    // Asking a cube map for its rendered texture returns null and raises one report.
    EXPECT_EQ(NewReports(), 1u);
}

TEST_F(RenderTargetTest, TheConfiguredFloatFormatIsUsed)
{
    GFContext kContext;
    kContext.m_iDefaultDepthFPFormat = D3DFMT_G16R16F;
    GFContext::SetCurrent(&kContext);
    GFRenderTargetPtr spTarget;
    ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(8, "fp", GFRT_eFloatTexture, true)));
    EXPECT_EQ(Level0(spTarget->GetTexture()).Format, D3DFMT_G16R16F);
    kContext.m_iDefaultDepthFPFormat = D3DFMT_DXT1; // not a target format: half-float RGBA
    // The new name is needed: asking for "fp" again would return the first target with its old
    // format.
    ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(8, "fp2", GFRT_eFloatTexture, true)));
    EXPECT_EQ(Level0(spTarget->GetTexture()).Format, D3DFMT_A16B16G16R16F);
}

TEST_F(RenderTargetTest, TargetsAreFoundByTheirWholeName)
{
    GFRenderTargetPtr spFirst, spAgain;
    ASSERT_TRUE(GFRTManager::GetRT(spFirst, GFRenderTargetDesc(16, "scene", GFRT_eStandard, false)));
    // The name alone decides. The other size, kind and depth setting of the second request are
    // ignored, so users of one name must agree on its description.
    ASSERT_TRUE(GFRTManager::GetRT(spAgain, GFRenderTargetDesc(32, "scene", GFRT_eFloatTexture, true)));
    EXPECT_EQ(spFirst, spAgain);
    EXPECT_EQ(spAgain->GetDesc().m_iWidth, 16);
    const std::string oTail(32, 'p');
    // Both pairs collide in the hash, as the test above shows, so telling them apart takes a
    // comparison of the full names.
    const std::pair<std::string, std::string> akPairs[] = {{"AC", "@A"}, {"a" + oTail, "b" + oTail}};
    for (const auto &rk : akPairs)
    {
        GFRenderTargetPtr spA, spB;
        ASSERT_TRUE(GFRTManager::GetRT(spA, GFRenderTargetDesc(8, rk.first.c_str(), GFRT_eStandard, false)));
        ASSERT_TRUE(GFRTManager::GetRT(spB, GFRenderTargetDesc(4, rk.second.c_str(), GFRT_eStandard, false)));
        EXPECT_NE(spA, spB) << rk.first;
        EXPECT_EQ(spB->GetDesc().m_oName, rk.second);
        EXPECT_EQ(spB->GetDesc().m_iWidth, 4);
        EXPECT_EQ(GFRTManager::FindRT(rk.first.c_str()), spA);
        EXPECT_EQ(GFRTManager::FindRT(rk.second.c_str()), spB);
    }
    EXPECT_EQ(NewReports(), 0u);
    EXPECT_EQ(GFRTManager::FindRT("nothing"), nullptr);
    // Looking up an unknown name returns null and raises a report, while the lookups that
    // succeeded above raised none.
    EXPECT_EQ(NewReports(), 1u);
}

TEST_F(RenderTargetTest, DepthMapRequestsChooseTheirKind)
{
    struct Case
    {
        bool m_bHardware, m_bFloat, m_bCube;
        i32x m_iType;
    };
    // A cube request is decided first: with float it gives the cube map, without it the float
    // texture, whatever the hardware flag says. Otherwise hardware wins over float, float gives
    // the float texture, and no flag at all gives a standard target.
    const Case akCases[] = {
        {true, false, false, GFRT_eHardwareShadowMap}, {true, true, false, GFRT_eHardwareShadowMap}, {true, false, true, GFRT_eFloatTexture},
        {true, true, true, GFRT_eFloatCubeMap},       {false, true, false, GFRT_eFloatTexture},     {false, true, true, GFRT_eFloatCubeMap},
        {false, false, true, GFRT_eFloatTexture},     {false, false, false, GFRT_eStandard},
    };
    ui32x uiIndex = 0;
    for (const Case &rk : akCases)
    {
        const std::string oName = "depth" + std::to_string(uiIndex++);
        GFRenderTarget *pkTarget = GFRTManager::GetDepthMapRT(rk.m_bHardware, rk.m_bFloat, rk.m_bCube, 16, oName.c_str());
        ASSERT_NE(pkTarget, nullptr) << oName;
        EXPECT_EQ(pkTarget->GetType(), rk.m_iType) << oName;
        EXPECT_EQ(pkTarget->GetDesc().m_bZBuffer, 1);
        EXPECT_EQ(pkTarget->GetDesc().m_iHeight, 16);
    }
}

TEST_F(RenderTargetTest, ATargetWithoutTextureStaysUntilTheNextDrop)
{
    // Makes the first texture creation fail while the rest of the device goes on working.
    D3D9_fn_vFailNthCall("CreateTexture", 1);
    GFRenderTargetPtr spTarget;
    // True here means that the manager has an entry, not that the target can be used. Callers find
    // that out from IsValid or IsUsable.
    ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(16, "broken", GFRT_eStandard, false)));
    EXPECT_EQ(spTarget->GetTexture(), nullptr);
    EXPECT_EQ(NewReports(), 1u);
    EXPECT_FALSE(spTarget->IsValid());
    EXPECT_TRUE(m_kLog.Has("GFRenderTarget::IsValid() La rendertarget n'a pas de texture valide, retourne false"));
    // The literal is split after the escape because the following "a" would be read as one more
    // hexadecimal digit.
    EXPECT_TRUE(m_kLog.Has("Echec cr\xE9" "ation texture de  RenderTarget 16 16"));
    EXPECT_TRUE(m_kLog.Has("Cr\xE9" "ation d'une RenderTarget sans Zbuffer"));
    EXPECT_FALSE(spTarget->IsUsable(0));
    // The broken target keeps its place, so later requests for the name would get it again until
    // the manager drops its targets.
    EXPECT_EQ(GFRTManager::FindRT("broken"), spTarget);
    GFRTManager::ResetNotifyRT(true, nullptr);
    EXPECT_EQ(GFRTManager::GetInstance()->GetCount(), 0u);
}

TEST_F(RenderTargetTest, ADeviceLossDropsEveryTargetAndTheNextRequestBuildsANewOne)
{
    GFRenderTargetPtr spOld, spCube;
    ASSERT_TRUE(GFRTManager::GetRT(spOld, GFRenderTargetDesc(16, "scene", GFRT_eStandard, true)));
    ASSERT_TRUE(GFRTManager::GetRT(spCube, GFRenderTargetDesc(8, "cube", GFRT_eFloatCubeMap, true)));
    ASSERT_TRUE(spOld->IsUsable(0));
    // Leaves the manager as the cube's holder, while spOld keeps the other target alive through
    // the loss.
    spCube = nullptr;
    D3D9_fn_vResetHooks();
    // The first check meets the lost device, drops the targets and returns false. The second finds
    // it ready for a reset, resets it once and returns true.
    Script({D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    EXPECT_TRUE(m_kLog.Has("GFRTManager::LostDeviceNotifyRT "));
    EXPECT_EQ(GFRTManager::GetInstance()->GetCount(), 0u);
    EXPECT_TRUE(m_spRenderer->CheckDeviceState());
    EXPECT_EQ(Calls("Reset"), 1u);
    EXPECT_FALSE(m_spRenderer->GetDeviceLost());
    EXPECT_TRUE(m_kLog.Has("GFRTManager::ResetNotifyRT BeforeResert 1"));
    EXPECT_TRUE(m_kLog.Has("GFRTManager::ResetNotifyRT BeforeResert 0"));
    // The caller's reference still names the old object, now without device resources.
    EXPECT_EQ(spOld->GetDesc().m_oName, "scene");
    EXPECT_EQ(spOld->GetTexture(), nullptr);
    GFRenderTargetPtr spNew;
    ASSERT_TRUE(GFRTManager::GetRT(spNew, GFRenderTargetDesc(16, "scene", GFRT_eStandard, true)));
    // The old object is still held, so the new one cannot reuse its address and the comparison is
    // reliable.
    EXPECT_NE(spNew, spOld);
    EXPECT_TRUE(spNew->IsValid());
    EXPECT_TRUE(spNew->IsUsable(0));
    const i32x iLive = GFRenderTarget::GetLiveCount();
    spOld = nullptr;
    // The count falls by one at once, which shows that the test held the last reference and the
    // manager kept none.
    EXPECT_EQ(GFRenderTarget::GetLiveCount(), iLive - 1);
}

TEST_F(RenderTargetTest, ADeletedManagerIsRecreatedEmptyAndTheListsGrow)
{
    auto Nothing = [](bool, void *) { return true; };
    // The returned index marks where the list stands before the manager exists.
    const ui32x uiFirst = m_spRenderer->AddResetNotificationFunc(Nothing, nullptr);
    GFRenderTargetPtr spTarget;
    ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(16, "a", GFRT_eStandard, false)));
    // The manager's pair went in at the next index of each list.
    EXPECT_EQ(m_spRenderer->AddResetNotificationFunc(Nothing, nullptr), uiFirst + 2);
    GFRTManager::DeleteInstance();
    EXPECT_FALSE(GFRTManager::HasInstance());
    // The target outlives its manager and is released separately, after it.
    spTarget = nullptr;
    D3D9_fn_vResetHooks();
    Script({D3DERR_DEVICELOST});
    EXPECT_FALSE(m_spRenderer->CheckDeviceState());
    // The callback registered earlier is still called on a loss, and a manager exists again
    // afterwards without anyone having requested a target.
    ASSERT_TRUE(GFRTManager::HasInstance());
    EXPECT_EQ(GFRTManager::GetInstance()->GetCount(), 0u);
    // The new manager registered once more.
    EXPECT_EQ(m_spRenderer->AddResetNotificationFunc(Nothing, nullptr), uiFirst + 4);
}

TEST_F(RenderTargetTest, ADepthBufferIsNeverSmallerThanItsTarget)
{
    // The back buffer is 64 x 32: a target of 128 with a Z buffer gets a depth surface of its own
    // size (the device would refuse to draw into it otherwise); a smaller one keeps the device's.
    for (const auto &rk : {std::pair<i32x, ui32x>{128, 128}, std::pair<i32x, ui32x>{16, 64}})
    {
        GFRenderTargetPtr spTarget;
        std::string oName = std::to_string(rk.first);
        // Gives the names "z128" and "z16", so the second round does not find the first round's
        // target.
        oName.insert(0, "z");
        ASSERT_TRUE(GFRTManager::GetRT(spTarget, GFRenderTargetDesc(rk.first, oName.c_str(), GFRT_eStandard, true)));
        ASSERT_NE(spTarget->GetTarget(), nullptr);
        IDirect3DSurface9 *pkDepth = spTarget->GetTarget()->GetDepthStencilSurface();
        ASSERT_NE(pkDepth, nullptr);
        D3DSURFACE_DESC kDesc = {};
        pkDepth->GetDesc(&kDesc);
        // The target of 128 has a depth surface 128 wide. The one of 16 fits within the device's
        // 64 x 32 surface and shares it, hence the expected width of 64.
        EXPECT_EQ(kDesc.Width, rk.second) << rk.first;
        EXPECT_GE(kDesc.Height, ui32x(rk.first));
        ASSERT_TRUE(spTarget->IsUsable(0));
        // Clearing everything uses the target together with its depth surface on the device, which
        // goes beyond comparing their sizes.
        m_spRenderer->ClearBuffer(nullptr, NiRenderer::CLEAR_ALL);
        // Takes the target off the device before spTarget goes out of scope and the next round
        // begins.
        EXPECT_TRUE(m_spRenderer->SetRenderTargetGroup(nullptr));
    }
}
