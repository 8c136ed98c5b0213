// Renderer creation: the device loop, failure texts, presentation parameters, renderer flags,
// stage limits, texture format tables with their defaults, and what a failure leaves behind.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DPass.h"
#include <string>

// Checks what creating a renderer yields on a Direct3D 9 whose abilities come from a profile and
// whose calls can be counted or made to fail. Most tests walk a table of cases in the same order:
// choose or edit a profile, hand it to UseProfile, fill the creation parameters, call Create, then
// compare the renderer's getters with the row. The fixture holds the created renderer in
// m_spRenderer, so a test that looks for leftovers must clear that pointer first. The Direct3D
// interface and some results, such as the last error text and the 16-bit depth flag, are static
// and outlive a single renderer, which is why several tests create more than once.
TEST_F(RendererTest, EveryPresetCreatesADevice)
{
    struct Case
    {
        const char *m_pcPreset;
        ui32x m_uiFlags;
        const char *m_pcBehaviour;
        ui32x m_uiStages;
        ui32x m_uiStageArray;
        ui32x m_uiBlendMatrices;
        D3DFORMAT m_ePlainDefault;
    } akCases[] = {
        {"sm3", 0x36D, "PURE HWVP", 8, 16, 4, D3DFMT_R5G6B5},
        {"sm2", 0x36D, "PURE HWVP", 8, 16, 4, D3DFMT_R5G6B5},
        {"ff2", 0x06D, "PURE HWVP", 2, 2, 2, D3DFMT_R5G6B5},
        // Only software vertex processing works: kind 0 falls back to it on the HAL device.
        {"swvp", 0x36D, " SWVP", 8, 16, 4, D3DFMT_R5G6B5},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcPreset);
        // The profile has to be in place before Create, since the expected flags, stage counts and
        // formats of the row follow from it.
        UseProfile(D3D9_fn_roPreset(rk.m_pcPreset));
        NiDX9Renderer *pkRenderer = Create(Params());
        // A fatal assertion returns from the whole test, so the later rows don't run; the trace
        // set above tells which preset stopped it.
        ASSERT_NE(pkRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
        EXPECT_STREQ(NiDX9Renderer::GetLastErrorString(), "");
        EXPECT_EQ(NiRenderer::GetRenderer(), pkRenderer);
        EXPECT_EQ(pkRenderer->GetFlags(), rk.m_uiFlags);
        // Without the pure device bit the behaviour text starts with a space, so the swvp row
        // expects "(HAL- SWVP)" while the others expect "(HAL-PURE HWVP)".
        std::string kInfo = std::string(D3D9_fn_roCurrentProfile().m_oIdentifier.Description) + " (HAL-" + rk.m_pcBehaviour + ")";
        EXPECT_EQ(pkRenderer->GetDriverInfo(), kInfo);
        EXPECT_EQ(NiD3DPass::GetMaxTextureStages(), rk.m_uiStages);
        EXPECT_EQ(NiD3DPass::GetMaxTextures(), rk.m_uiStages);
        EXPECT_EQ(NiD3DPass::GetMaxStageArraySize(), rk.m_uiStageArray);
        EXPECT_EQ(pkRenderer->GetMaxVertexBlendMatrices(), rk.m_uiBlendMatrices);
        // Bit 0x200 of the renderer flags must agree with the geometry packer: 0x36D contains it,
        // 0x06D of the ff2 row does not.
        EXPECT_EQ(pkRenderer->GetGeometryPacker()->GetHardwareSkinning(), (rk.m_uiFlags & 0x200) != 0);
        EXPECT_EQ(pkRenderer->GetSWVertexProcessing(), std::string(rk.m_pcPreset) == "swvp");

        // Every table entry is exactly what the device accepts for its usage.
        const DWORD adwUsage[4] = {0, D3DUSAGE_RENDERTARGET, 0, D3DUSAGE_RENDERTARGET};
        // Read together with adwUsage, the index gives four usages: 0 plain texture, 1 rendered
        // texture, 2 cube texture, 3 rendered cube texture. The same index selects the renderer's
        // format table below, so both arrays must keep that order.
        const D3DRESOURCETYPE aeType[4] = {D3DRTYPE_TEXTURE, D3DRTYPE_TEXTURE, D3DRTYPE_CUBETEXTURE, D3DRTYPE_CUBETEXTURE};
        D3DFORMAT eBack = pkRenderer->GetPresentParams().BackBufferFormat;
        for (ui32x uiUsage = 0; uiUsage < 4; uiUsage++)
        {
            for (ui32x uiKind = 0; uiKind < NiDX9PixelFormat::TEX_KIND_COUNT; uiKind++)
            {
                D3DFORMAT eFormat = NiDX9PixelFormat::GetKindFormat(uiKind);
                // A kind without a Direct3D format is settled by the first operand, so
                // D3DFMT_UNKNOWN is not passed to the device check. The check uses the renderer's
                // own back buffer format, because acceptance may depend on it.
                bool bAccepted = eFormat != D3DFMT_UNKNOWN &&
                                 SUCCEEDED(NiDX9Renderer::GetDirect3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, eBack, adwUsage[uiUsage], aeType[uiUsage], eFormat));
                // A null entry is the table's way of saying that the device refused the kind for
                // this usage; the comparison below therefore catches both a missing and a surplus
                // entry.
                const NiDX9PixelFormat *pkEntry = pkRenderer->GetTextureFormat(uiUsage, uiKind);
                EXPECT_EQ(pkEntry != nullptr, bAccepted) << "usage " << uiUsage << " kind " << uiKind;
                if (pkEntry)
                {
                    EXPECT_EQ(pkEntry->GetD3DFormat(), eFormat);
                    EXPECT_EQ(pkEntry->GetTextureFormatKind(), uiKind);
                }
            }
            // Each usage needs a default here because the presets accept at least one candidate
            // format; a later test covers a usage that has none. The assertion also guards the
            // dereference of the plain default after the loop.
            ASSERT_NE(pkRenderer->GetDefaultTextureFormat(uiUsage), nullptr);
            NiPixelData *pkReplacement = pkRenderer->GetReplacementData(uiUsage);
            ASSERT_NE(pkReplacement, nullptr);
            EXPECT_EQ(pkReplacement->GetWidth(), 4u);
            // Only the first byte of the 4 texel wide replacement image is compared, which is
            // enough to tell a filled image from a zeroed one.
            EXPECT_EQ(pkReplacement->GetPixels(0)[0], 0xFF);
        }
        EXPECT_EQ(pkRenderer->GetDefaultTextureFormat(0)->GetD3DFormat(), rk.m_ePlainDefault);
        ASSERT_NE(pkRenderer->GetTwoTexelTexture(), nullptr);
        NiPixelData *pkTwo = pkRenderer->GetTwoTexelTexture()->GetPixelData();
        ASSERT_NE(pkTwo, nullptr);
        // Bytes 0 and 3 of the pixel data differ, 0x00 against 0xFF, so an image filled with one
        // repeated byte would fail one of the two checks.
        EXPECT_EQ(pkTwo->GetPixels(0)[0], 0x00);
        EXPECT_EQ(pkTwo->GetPixels(0)[3], 0xFF);
        EXPECT_LT(pkRenderer->GetPreferredRenderedTextureFormat(), ui32x(NiDX9PixelFormat::TEX_KIND_COUNT));
        // The preferred rendered format is an index into the kinds, not a D3DFORMAT; it must be
        // below TEX_KIND_COUNT before it is used to look up a depth format that goes with it.
        EXPECT_NE(pkRenderer->GetRenderTargetDepthFormat(pkRenderer->GetPreferredRenderedTextureFormat()), D3DFMT_UNKNOWN);
        // Dropping the fixture's reference has to come before the check for live objects, or the
        // renderer's own device, textures and buffers would be counted as leftovers. pkRenderer
        // must not be used after this line.
        m_spRenderer = nullptr;
        ExpectNothingLive();
    }
}

// Counts the CreateDevice calls to see how far the fallback goes. With pure, hardware, mixed and
// software processing all switched off, the default kind makes four attempts and then gives up
// with the hardware text; a fifth call would mean that the reference device had been tried.
TEST_F(RendererTest, WhenAllFourHalKindsFailTheReferenceDeviceIsNeverTried)
{
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    kProfile.m_bPureHardware = kProfile.m_bHardware = kProfile.m_bMixed = kProfile.m_bSoftware = false;
    UseProfile(kProfile);
    EXPECT_EQ(Create(Params()), nullptr);
    EXPECT_EQ(Calls("CreateDevice"), 4u);
    EXPECT_STREQ(NiDX9Renderer::GetLastErrorString(), "Creation failed: Could not create hardware device");
    EXPECT_EQ(NiRenderer::GetRenderer(), nullptr);

    // Kind 2 tries mixed and software processing only.
    D3D9_fn_vResetHooks();
    NiDX9Renderer::CreateParams k = Params();
    k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_MIXEDVERTEX;
    EXPECT_EQ(Create(k), nullptr);
    EXPECT_EQ(Calls("CreateDevice"), 2u);

    // The reference kind is tried alone.
    D3D9_fn_vResetHooks();
    // The working preset returns because the edited profile still refuses the four processing
    // modes. Only the device kind of k changes, so the single call counted below belongs to the
    // reference kind.
    UseProfile(D3D9_fn_roPreset("sm3"));
    k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_REF;
    NiDX9Renderer *pkRenderer = Create(k);
    ASSERT_NE(pkRenderer, nullptr);
    EXPECT_EQ(pkRenderer->GetDevType(), D3DDEVTYPE_REF);
    EXPECT_EQ(Calls("CreateDevice"), 1u);
    EXPECT_NE(std::string(pkRenderer->GetDriverInfo()).find("(REF- SWVP)"), std::string::npos);
}

// Each row breaks one thing and expects the matching text, no current renderer and no device
// objects left. The row's name is also its switch: the conditions in the loop compare it as a
// string, so renaming a row without its condition turns it into an ordinary creation that
// succeeds, and the test fails.
TEST_F(RendererTest, EachFailureLeavesItsTextAndNothingOnTheDevice)
{
    struct Case
    {
        const char *m_pcWhat;
        const char *m_pcText;
    } akCases[] = {
        {"no library", "Creation failed: Could not initialize DirectX9"},
        {"no export", "Creation failed: Could not initialize DirectX9"},
        {"bad kind", "Creation failed: Invalid 3D device type"},
        {"bad adapter", "Creation failed: Invalid Adapter"},
        {"no reference device", "Creation failed: Invalid 3D device type"},
        {"reference device fails", "Creation failed: Could not create reference device"},
        {"no framebuffer format", "Creation failed: Could not find desired framebuffer format"},
        {"no depth format", "Creation failed: Could not find desired depth/stencil format"},
        {"mode not matched", "Creation failed: Could not match desired fullscreen mode"},
        {"caps not read", "Creation failed: Could not query device caps"},
        {"a single stage", "Creation failed: Device does not support single-pass multi-texture"},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        std::string kWhat = rk.m_pcWhat;
        D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
        NiDX9Renderer::CreateParams k = Params();
        // Lacking a reference device and failing to create one are different cases. The first is
        // seen from the profile and reported as an invalid device type; the second leaves
        // m_bHasRef alone and fails the CreateDevice call instead.
        if (kWhat == "no reference device")
            kProfile.m_bHasRef = false;
        // Removing the rules that allow depth use leaves the colour formats untouched, so creation
        // gets past the framebuffer format and stops at the depth format.
        if (kWhat == "no depth format")
            std::erase_if(kProfile.m_oFormats, [](const D3D9_SFormatRule &_rk) { return (_rk.m_uiUses & D3D9_USE_DEPTH) != 0; });
        if (kWhat == "no framebuffer format")
            kProfile.m_oFullscreenDisplayFormats.clear();
        // One blend stage is the value just below what creation accepts: the ff2 preset of the
        // first test is created with 2 stages.
        if (kWhat == "a single stage")
            kProfile.m_oCaps.MaxTextureBlendStages = 1;
        // Changes to the profile belong above this call, which hands it over; the hooks and
        // creation parameters are set below it.
        UseProfile(kProfile);
        if (kWhat == "no library")
            D3D9_fn_vSetModuleMissing("D3D9.DLL", true);
        if (kWhat == "no export")
            D3D9_fn_vSetModuleMissing("Direct3DCreate9", true);
        if (kWhat == "bad kind")
            k.m_uiDeviceKind = 7;
        if (kWhat == "bad adapter")
            k.m_uiAdapter = 3;
        if (kWhat == "no reference device" || kWhat == "reference device fails")
            k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_REF;
        // Both cases fail in steps that concern full screen. The emptied display format list
        // leaves nothing to choose from, while a width of 123 keeps the formats but matches no
        // display mode.
        if (kWhat == "no framebuffer format" || kWhat == "mode not matched")
            k.m_uiUseFlags = NiDX9Renderer::USE_FULLSCREEN;
        if (kWhat == "mode not matched")
            k.m_uiWidth = 123;
        if (kWhat == "reference device fails" || kWhat == "caps not read")
        {
            // The descriptions are read first; only the device's own calls fail.
            ASSERT_NE(NiDX9Renderer::GetSystemDesc(), nullptr);
            // The count starts here, so 1 means the next call. Had the descriptions not been
            // loaded already, their own reading of the caps could use up the failure and creation
            // would go on.
            D3D9_fn_vFailNthCall(kWhat == "caps not read" ? "GetDeviceCaps" : "CreateDevice", 1);
        }
        EXPECT_EQ(Create(k), nullptr);
        EXPECT_STREQ(NiDX9Renderer::GetLastErrorString(), rk.m_pcText);
        EXPECT_EQ(NiRenderer::GetRenderer(), nullptr);
        // No pointer needs clearing first, as Create returned null; whatever is still alive here
        // was left behind by the failed attempt.
        ExpectNothingLive();
        // The missing modules and the failure list are put back by hand, otherwise they would
        // carry over and make the next row fail for the wrong reason.
        D3D9_fn_vSetModuleMissing("D3D9.DLL", false);
        D3D9_fn_vSetModuleMissing("Direct3DCreate9", false);
        D3D9_fn_roHooks().m_oFail.clear();
    }
    // The interface and the descriptions stay loaded after a failure and serve the next try.
    UseProfile(D3D9_fn_roPreset("sm3"));
    NiDX9Renderer::CreateParams kBad = Params();
    kBad.m_uiDeviceKind = 9;
    EXPECT_EQ(Create(kBad), nullptr);
    IDirect3D9 *pkD3D = NiDX9Renderer::GetDirect3D();
    ASSERT_NE(pkD3D, nullptr);
    // A creation with good parameters must work straight after the failed one and keep the same
    // interface pointer, which shows that the interface was reused and not loaded again.
    EXPECT_NE(Create(Params()), nullptr);
    EXPECT_EQ(NiDX9Renderer::GetDirect3D(), pkD3D);
}

// Compares the requested values with the D3DPRESENT_PARAMETERS that result. The back buffer count
// is held between 1 and 3, so 0 becomes 1 and 5 becomes 3. Interval and refresh rate count only in
// full screen. A multisample value of 1 asks for a lockable back buffer and no samples, while 2
// gives two samples and replaces the wanted COPY with DISCARD; the unsupported 16 falls back to no
// samples but still ends up with DISCARD.
TEST_F(RendererTest, PresentationParameters)
{
    D3D9_SProfile kNoImmediate = D3D9_fn_roPreset("sm3");
    // With only INTERVAL_ONE offered, a full screen request for interval 0 can't become IMMEDIATE
    // and must fall back to ONE.
    kNoImmediate.m_oCaps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
    struct Case
    {
        const char *m_pcWhat;
        bool m_bNoImmediate;
        ui32x m_uiUseFlags, m_uiInterval, m_uiSwap, m_uiMultiSample, m_uiBackBuffers, m_uiRefresh;
        ui32x m_uiExpectInterval;
        D3DSWAPEFFECT m_eExpectSwap;
        D3DMULTISAMPLE_TYPE m_eExpectSamples;
        ui32x m_uiExpectFlags, m_uiExpectBackBuffers, m_uiExpectRefresh;
    } akCases[] = {
        {"no back buffers", false, 0, 0, 0, 0, 0, 0, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_NONE, 0, 1, 0},
        {"five back buffers", false, 0, 0, 0, 0, 5, 0, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_NONE, 0, 3, 0},
        {"windowed ignores interval and rate", false, 0, 2, 2, 0, 1, 85, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_FLIP, D3DMULTISAMPLE_NONE, 0, 1, 0},
        {"full screen immediate", false, NiDX9Renderer::USE_FULLSCREEN, 0, 0, 0, 1, 85, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD,
         D3DMULTISAMPLE_NONE, 0, 1, 85},
        {"full screen without immediate", true, NiDX9Renderer::USE_FULLSCREEN, 0, 0, 0, 1, 60, D3DPRESENT_INTERVAL_ONE, D3DSWAPEFFECT_DISCARD,
         D3DMULTISAMPLE_NONE, 0, 1, 60},
        {"full screen every second retrace", false, NiDX9Renderer::USE_FULLSCREEN, 2, 0, 0, 1, 0, D3DPRESENT_INTERVAL_TWO, D3DSWAPEFFECT_DISCARD,
         D3DMULTISAMPLE_NONE, 0, 1, 0},
        {"lockable back buffer", false, 0, 0, 3, 1, 1, 0, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_COPY, D3DMULTISAMPLE_NONE,
         D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, 1, 0},
        {"multisampling discards", false, 0, 0, 3, 2, 1, 0, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_2_SAMPLES, 0, 1, 0},
        {"unsupported samples", false, 0, 0, 3, 16, 1, 0, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, D3DMULTISAMPLE_NONE, 0, 1, 0},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        UseProfile(rk.m_bNoImmediate ? kNoImmediate : D3D9_fn_roPreset("sm3"));
        // The size matters for the full screen rows, which need a display mode that exists in the
        // profile.
        NiDX9Renderer::CreateParams k = Params(640, 480);
        k.m_uiUseFlags = rk.m_uiUseFlags;
        k.m_uiPresentationInterval = rk.m_uiInterval;
        k.m_uiSwapEffect = rk.m_uiSwap;
        k.m_uiMultiSample = rk.m_uiMultiSample;
        k.m_uiBackBuffers = rk.m_uiBackBuffers;
        k.m_uiRefreshRate = rk.m_uiRefresh;
        NiDX9Renderer *pkRenderer = Create(k);
        ASSERT_NE(pkRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
        const D3DPRESENT_PARAMETERS &rkP = pkRenderer->GetPresentParams();
        EXPECT_EQ(rkP.PresentationInterval, rk.m_uiExpectInterval);
        EXPECT_EQ(rkP.SwapEffect, rk.m_eExpectSwap);
        EXPECT_EQ(rkP.MultiSampleType, rk.m_eExpectSamples);
        EXPECT_EQ(rkP.Flags, rk.m_uiExpectFlags);
        EXPECT_EQ(rkP.BackBufferCount, rk.m_uiExpectBackBuffers);
        EXPECT_EQ(rkP.FullScreen_RefreshRateInHz, rk.m_uiExpectRefresh);
        // Windowed is a BOOL, so it is turned into a bool before the comparison with the negated
        // full screen flag.
        EXPECT_EQ(rkP.Windowed != FALSE, !(rk.m_uiUseFlags & NiDX9Renderer::USE_FULLSCREEN));
        // Multisampling limits the renderer to one render target; without it sm3 offers four. The
        // row with 16 unsupported samples therefore expects 4, as it ends without multisampling.
        EXPECT_EQ(pkRenderer->GetNumSimultaneousRenderTargets(), rk.m_eExpectSamples != D3DMULTISAMPLE_NONE ? 1u : 4u);
    }
}

// Looks at single bits of the renderer flags. 0x3ED is 0x36D plus 0x80, the stencil bit, which
// appears when stencil is wanted or D24S8 is chosen, but not when the automatic depth buffer is
// turned off. 0x06F is the ff2 value 0x06D plus 0x02 for square textures.
TEST_F(RendererTest, RendererFlagsFollowDepthStencilAndCaps)
{
    D3D9_SProfile kSquare = D3D9_fn_roPreset("ff2");
    kSquare.m_oCaps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    struct Case
    {
        const char *m_pcWhat;
        // The rows keep addresses, so kSquare is finished before the table is built and has to
        // live until the loop ends.
        const D3D9_SProfile *m_pkProfile;
        ui32x m_uiUseFlags, m_uiDepth;
        ui32x m_uiFlags;
    } akCases[] = {
        {"stencil wanted", &D3D9_fn_roPreset("sm3"), NiDX9Renderer::USE_STENCIL, 0, 0x3ED},
        {"D24S8 asked for", &D3D9_fn_roPreset("sm3"), 0, D3DFMT_D24S8, 0x3ED},
        {"D24S8 without an automatic buffer", &D3D9_fn_roPreset("sm3"), NiDX9Renderer::USE_NOAUTODEPTHSTENCIL, D3DFMT_D24S8, 0x36D},
        {"D16", &D3D9_fn_roPreset("sm3"), 0, D3DFMT_D16, 0x36D},
        {"square textures, two blend matrices, no W-buffer", &kSquare, 0, 0, 0x06F},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        UseProfile(*rk.m_pkProfile);
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiUseFlags = rk.m_uiUseFlags;
        k.m_uiDepthStencilFormat = rk.m_uiDepth;
        NiDX9Renderer *pkRenderer = Create(k);
        ASSERT_NE(pkRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
        EXPECT_EQ(pkRenderer->GetFlags(), rk.m_uiFlags);
        // The render state keeps its own stencil flag, which must agree with bit 0x80 of the
        // renderer flags in each row.
        EXPECT_EQ((pkRenderer->GetRenderState()->GetFlags() & NiDX9RenderState::HAS_STENCIL) != 0, (rk.m_uiFlags & 0x80) != 0);
    }
}

// The order of the rows is part of the test. The 16-bit depth flag is static, so a creation that
// read it too early would see the value of the one before: the first row has no earlier row to
// help it, and the last returns to D16 after rows that expect D3DZB_TRUE.
TEST_F(RendererTest, TheFirstCreationOnA16BitDepthBufferAlreadyUsesTheWBuffer)
{
    struct Case
    {
        const char *m_pcPreset;
        ui32x m_uiDepth;
        ui32x m_uiZEnable;
    } akCases[] = {
        {"sm3", D3DFMT_D16, D3DZB_USEW},
        {"sm3", D3DFMT_D24S8, D3DZB_TRUE},
        {"ff2", D3DFMT_D16, D3DZB_TRUE}, // no W-buffer on this device
        {"sm3", D3DFMT_D16, D3DZB_USEW},
    };
    for (const Case &rk : akCases)
    {
        UseProfile(D3D9_fn_roPreset(rk.m_pcPreset));
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiDepthStencilFormat = rk.m_uiDepth;
        NiDX9Renderer *pkRenderer = Create(k);
        ASSERT_NE(pkRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
        // The flag describes the depth format alone. In the ff2 row it is true although the
        // W-buffer is not used, because that also needs support from the device.
        EXPECT_EQ(NiDX9Renderer::GetDepthIs16Bit(), rk.m_uiDepth == D3DFMT_D16);
        EXPECT_EQ(pkRenderer->GetRenderState()->GetRenderState(D3DRS_ZENABLE), rk.m_uiZEnable) << rk.m_pcPreset << " " << rk.m_uiDepth;
    }
}

TEST_F(RendererTest, AUsageWithoutAnyOfTheFirstSixKindsHasNoDefaultAndNoReplacement)
{
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    const D3DFORMAT aeKinds[] = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8};
    for (D3D9_SFormatRule &rkRule : kProfile.m_oFormats)
    {
        for (D3DFORMAT e : aeKinds)
        {
            // Only the cube bit is cleared, and in each rule that names the format. Its other uses
            // stay, which is why plain textures and the rendered cubes checked below still find a
            // default.
            if (rkRule.m_eFormat == e)
                rkRule.m_uiUses &= ~ui32x(D3D9_USE_CUBE);
        }
    }
    UseProfile(kProfile);
    NiDX9Renderer *pkRenderer = Create(Params());
    ASSERT_NE(pkRenderer, nullptr) << NiDX9Renderer::GetLastErrorString();
    EXPECT_EQ(pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_CUBE), nullptr);
    // Without a default format there is nothing to build a replacement image in, so null is the
    // expected result and creation itself still succeeds. Code that asks for a cube replacement
    // must be ready for null.
    EXPECT_EQ(pkRenderer->GetReplacementData(NiDX9Renderer::TEXUSE_CUBE), nullptr);
    EXPECT_NE(pkRenderer->GetDefaultTextureFormat(NiDX9Renderer::TEXUSE_RENDERED_CUBE), nullptr);
    EXPECT_NE(pkRenderer->GetTextureFormat(NiDX9Renderer::TEXUSE_CUBE, 8), nullptr); // DXT1 cubes stay
}

// A refused depth surface does not make the target fail: it is created without one. For the 16 x
// 16 texture a depth surface of 16 fits, one of 32 in another format fits as well because it may
// be larger, and one of 8 is left out because it can't cover the texture.
TEST_F(RendererTest, TextureTargetsTakeADepthSurfaceThatTheDeviceAcceptsAndThatCoversThem)
{
    NiDX9Renderer *pkRenderer = Create(Params());
    ASSERT_NE(pkRenderer, nullptr);
    IDirect3DDevice9 *pkDevice = pkRenderer->GetD3DDevice();
    IDirect3DTexture9 *pkTexture = nullptr;
    ASSERT_EQ(pkDevice->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pkTexture, nullptr), D3D_OK);
    struct Case
    {
        ui32x m_uiSize;
        D3DFORMAT m_eDepth;
        bool m_bAttached;
    } akCases[] = {
        {16, D3DFMT_D24S8, true},
        {32, D3DFMT_D16, true},
        {8, D3DFMT_D24S8, false},
    };
    for (const Case &rk : akCases)
    {
        IDirect3DSurface9 *pkDepth = nullptr;
        ASSERT_EQ(pkDevice->CreateDepthStencilSurface(rk.m_uiSize, rk.m_uiSize, rk.m_eDepth, D3DMULTISAMPLE_NONE, 0, FALSE, &pkDepth, nullptr), D3D_OK);
        NiDX9TextureRenderTarget *pkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, pkDepth);
        ASSERT_NE(pkTarget, nullptr);
        EXPECT_EQ(pkTarget->GetDepthStencilSurface() == pkDepth, rk.m_bAttached) << rk.m_uiSize << " " << rk.m_eDepth;
        delete pkTarget;
        // Gives up only the reference the test got from the creation call; the target has been
        // deleted before, so the surface is gone when the next row starts.
        pkDepth->Release();
    }
    // Without a renderer nothing decides compatibility: no depth surface is attached.
    IDirect3DSurface9 *pkDepth = nullptr;
    ASSERT_EQ(pkDevice->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &pkDepth, nullptr), D3D_OK);
    // The extra reference keeps the device alive when the renderer is destroyed on the next line,
    // since the texture and depth surface are still needed.
    pkDevice->AddRef();
    m_spRenderer = nullptr;
    NiDX9TextureRenderTarget *pkTarget = NiDX9TextureRenderTarget::CreateFromTexture(pkTexture, pkDepth);
    ASSERT_NE(pkTarget, nullptr);
    EXPECT_EQ(pkTarget->GetDepthStencilSurface(), nullptr);
    delete pkTarget;
    pkDepth->Release();
    pkTexture->Release();
    // The target, surface and texture have been released by now, so this is the last reference. A
    // count other than 0 would mean that the renderer or a target kept one.
    EXPECT_EQ(pkDevice->Release(), 0u);
}

// Uses only static functions and needs no renderer, hence a plain TEST without the fixture. Most
// checks sit on the edges of a table: format index 11 is the last valid one and 12 gives
// D3DFMT_UNKNOWN, and 17 samples is one past the Direct3D maximum of 16 and gives none.
TEST(RendererTables, TranslationsAndFormatDepths)
{
    EXPECT_EQ(NiDX9Renderer::GetD3DFormat(0), D3DFMT_UNKNOWN);
    EXPECT_EQ(NiDX9Renderer::GetD3DFormat(1), D3DFMT_R8G8B8);
    EXPECT_EQ(NiDX9Renderer::GetD3DFormat(11), D3DFMT_X4R4G4B4);
    EXPECT_EQ(NiDX9Renderer::GetD3DFormat(12), D3DFMT_UNKNOWN);
    EXPECT_EQ(NiDX9Renderer::GetMultiSampleType(0), D3DMULTISAMPLE_NONE);
    // A value of 1 is no sample count; the presentation test shows it asking for a lockable back
    // buffer.
    EXPECT_EQ(NiDX9Renderer::GetMultiSampleType(1), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(NiDX9Renderer::GetMultiSampleType(4), D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(NiDX9Renderer::GetMultiSampleType(17), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(NiDX9Renderer::GetMultiSampleType(0x80000003u), D3DMULTISAMPLE_NONMASKABLE);
    // Pairs of requested interval and Direct3D value. From 1 to 4 the result is a single bit, 1 <<
    // (n - 1), so 3 gives 4 and 4 gives 8; 0 gives D3DPRESENT_INTERVAL_IMMEDIATE, and 5 is out of
    // range and gives 0.
    const ui32x auiIntervals[6][2] = {{0, 0x80000000u}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 0}};
    for (const auto &rk : auiIntervals)
        EXPECT_EQ(NiDX9Renderer::GetPresentInterval(rk[0]), rk[1]);
    // D15S1 counts as 16 bits because depth and stencil bits are added together.
    EXPECT_TRUE(NiDX9Renderer::IsDepthFormat16Bit(D3DFMT_D15S1));
    EXPECT_FALSE(NiDX9Renderer::IsDepthFormat16Bit(D3DFMT_D24S8));
    const struct
    {
        DWORD m_dw;
        const char *m_pc;
    } akBehaviours[] = {
        {D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING, "PURE HWVP"},
        {D3DCREATE_HARDWARE_VERTEXPROCESSING, " HWVP"},
        {D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, " MT MIXVP"},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING, " SWVP"},
    };
    char ac[64];
    for (const auto &rk : akBehaviours)
    {
        // Each part except PURE brings its own leading space, so a text without PURE begins with a
        // space.
        NiDX9Renderer::GetDeviceBehaviorText(rk.m_dw, ac, sizeof(ac));
        EXPECT_STREQ(ac, rk.m_pc);
    }
    const struct
    {
        D3DFORMAT m_e;
        ui32x m_ui;
    } akDepths[] = {{D3DFMT_R8G8B8, 24}, {D3DFMT_A8R8G8B8, 32}, {D3DFMT_R5G6B5, 16}, {D3DFMT_P8, 8}, {D3DFMT_D24S8, 32},
                    {D3DFMT_A32B32G32R32F, 128}, {D3DFMT_CxV8U8, 16}, {D3DFMT_DXT1, 0}, {D3DFORMAT(118), 0}, {D3DFORMAT(5000), 0}};
    for (const auto &rk : akDepths)
        EXPECT_EQ(NiDX9Renderer::GetFormatPixelDepth(rk.m_e), rk.m_ui) << rk.m_e;
    D3DTEXTUREADDRESS eU, eV;
    // Clamp mode 1 treats the two directions differently, clamping U and wrapping V, so swapped
    // output arguments would show here.
    NiDX9Renderer::GetClampModeAddressing(1, eU, eV);
    EXPECT_EQ(eU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(eV, D3DTADDRESS_WRAP);
    D3DTEXTUREFILTERTYPE eMag, eMin, eMip;
    // Mode 4 mixes point sampling within a level with linear blending between levels, so a mix-up
    // of the magnification and mip results would be noticed.
    NiDX9Renderer::GetFilterModeStates(4, eMag, eMin, eMip);
    EXPECT_EQ(eMag, D3DTEXF_POINT);
    EXPECT_EQ(eMip, D3DTEXF_LINEAR);
}
