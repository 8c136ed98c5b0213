// Adapter and device descriptions built from the stand-in's profiles: modes and refresh rates,
// display-format entries and validity, depth/stencil and framebuffer searches, multisampling,
// and what injected failures of the enumeration leave out.
#include "TestDX9.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"

namespace
{
// The order matters: the tests expect modes and display-format entries to follow it, and compare
// entries with this list index by index.
const std::vector<D3DFORMAT> s_kFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};

// Works on its own copy of the preset, so the shared one stays as it was. A rule that has the
// depth use among its uses is dropped whole, then one depth-only rule is added for each format
// given.
D3D9_SProfile fn_kWithDepth(const char *_pcPreset, std::initializer_list<D3DFORMAT> _kDepth)
{
    D3D9_SProfile k = D3D9_fn_roPreset(_pcPreset);
    std::erase_if(k.m_oFormats, [](const D3D9_SFormatRule &_rk) { return (_rk.m_uiUses & D3D9_USE_DEPTH) != 0; });
    for (D3DFORMAT e : _kDepth)
        k.m_oFormats.push_back({e, D3D9_USE_DEPTH});
    return k;
}
} // namespace

TEST_F(DX9Test, AdapterModesGroupRefreshRatesPerFormatAndSize)
{
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    ASSERT_EQ(kSystem.GetAdapterCount(), 1u);
    EXPECT_EQ(kSystem.GetAdapter(1), nullptr);
    const NiDX9AdapterDesc *pkAdapter = kSystem.GetAdapter(0);
    ASSERT_NE(pkAdapter, nullptr);
    EXPECT_STREQ(pkAdapter->GetIdentifier().Description, "Zvm2005 Direct3D 9 over OpenGL (sm3)");
    // Three formats times four sizes make 12 modes. Refresh rates do not add modes but are
    // collected inside each one, so the second format starts at index 4.
    ASSERT_EQ(pkAdapter->GetModeCount(), 12u);
    const NiDX9AdapterDesc::ModeDesc *pkFirst = pkAdapter->GetMode(0);
    EXPECT_EQ(pkFirst->m_eFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pkFirst->m_uiWidth, 640u);
    EXPECT_EQ(pkFirst->m_iBitsPerPixel, 32);
    EXPECT_EQ(pkFirst->m_kRefreshRates, (std::vector<ui32x>{60, 70, 85}));
    EXPECT_EQ(pkAdapter->GetMode(4)->m_eFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(pkAdapter->GetMode(4)->m_iBitsPerPixel, 16);
    EXPECT_EQ(pkAdapter->GetMode(12), nullptr);
    // The software device type has no description, and asking for it gives null rather than an
    // invalid device.
    EXPECT_EQ(pkAdapter->GetDevice(D3DDEVTYPE_SW), nullptr);
}

TEST_F(DX9Test, AnInjectedFailingModeEnumerationSkipsThatMode)
{
    // The adapter enumerates first: its first call is 640 x 480 at 60 Hz.
    D3D9_fn_vFailNthCall("EnumAdapterModes", 1);
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    const NiDX9AdapterDesc *pkAdapter = kSystem.GetAdapter(0);
    // Only the 60 Hz entry is lost. The 70 and 85 Hz entries of the same size still create the
    // mode, so the count stays at 12.
    ASSERT_EQ(pkAdapter->GetModeCount(), 12u);
    EXPECT_EQ(pkAdapter->GetMode(0)->m_kRefreshRates, (std::vector<ui32x>{70, 85}));
    EXPECT_EQ(pkAdapter->GetMode(1)->m_kRefreshRates, (std::vector<ui32x>{60, 70, 85}));
    EXPECT_TRUE(pkAdapter->GetDevice(D3DDEVTYPE_HAL)->IsValid());
}

TEST_F(DX9Test, ModeSearchTakesTheNearestRefreshRate)
{
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    const NiDX9AdapterDesc *pkAdapter = kSystem.GetAdapter(0);
    const struct
    {
        ui32x m_uiRequested;
        // The offered rates are 60, 70 and 85. A request for 75 is 5 away from 70 and 10 from 85,
        // so it gets 70; 65 lies 5 from both 60 and 70, and the lower one wins. Zero is passed
        // through unchanged.
        ui32x m_uiExpected;
    } akCases[] = {{0, 0}, {75, 70}, {65, 60}, {60, 60}, {80, 85}, {1000, 85}, {1, 60}};
    for (const auto &rkCase : akCases)
    {
        // FindMode writes the chosen rate back through its last argument, so each case needs a
        // variable of its own.
        ui32x uiRate = rkCase.m_uiRequested;
        EXPECT_NE(pkAdapter->FindMode(D3DFMT_R5G6B5, 800, 600, uiRate), nullptr);
        EXPECT_EQ(uiRate, rkCase.m_uiExpected) << "requested " << rkCase.m_uiRequested;
    }
    ui32x uiRate = 75;
    // Only the rate is matched loosely. Size and format must be exact: one line more in height
    // fails, and so does A8R8G8B8, which is not among the enumerated formats. A failed search
    // leaves the rate at 75.
    EXPECT_EQ(pkAdapter->FindMode(D3DFMT_R5G6B5, 800, 601, uiRate), nullptr);
    EXPECT_EQ(pkAdapter->FindMode(D3DFMT_A8R8G8B8, 800, 600, uiRate), nullptr);
    EXPECT_EQ(uiRate, 75u);
}

TEST_F(DX9Test, DisplayFormatEntriesAndValidityPerProfile)
{
    const struct
    {
        const char *m_pcPreset;
        D3DFORMAT m_eWindowed;
        // These are the class's own framebuffer format numbers, not D3DFORMAT values; 0 means that
        // nothing was found.
        ui32x m_uiWindowedNumber;
        ui32x m_uiFull16;
        ui32x m_uiFull32;
    } akCases[] = {
        {"sm3", D3DFMT_X8R8G8B8, 3, 4, 3},
        {"sm2", D3DFMT_X8R8G8B8, 3, 4, 3},
        {"ff2", D3DFMT_R5G6B5, 4, 4, 3},
        {"swvp", D3DFMT_X8R8G8B8, 3, 4, 3},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcPreset);
        // The profile has to be in place before the description is built, because the description
        // is filled from it.
        UseProfile(D3D9_fn_roPreset(rkCase.m_pcPreset));
        NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
        for (D3DDEVTYPE eType : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF})
        {
            const NiDX9DeviceDesc *pkDevice = kSystem.GetAdapter(0)->GetDevice(eType);
            ASSERT_NE(pkDevice, nullptr);
            EXPECT_TRUE(pkDevice->IsValid());
            EXPECT_EQ(pkDevice->GetCaps().DeviceType, eType);
            ASSERT_EQ(pkDevice->GetDisplayFormatCount(), 3u);
            for (ui32x ui = 0; ui < 3; ui++)
            {
                const NiDX9DeviceDesc::DisplayFormatInfo *pkInfo = pkDevice->GetDisplayFormatAt(ui);
                EXPECT_EQ(pkInfo->GetFormat(), s_kFormats[ui]);
                EXPECT_TRUE(pkInfo->IsFullscreen());
                // Each profile allows exactly one of the three formats in a window, while all
                // three work full screen.
                EXPECT_EQ(pkInfo->IsWindowed(), s_kFormats[ui] == rkCase.m_eWindowed);
            }
            // A bit count of 0 sets no demand on depth, so the result follows the profile's
            // windowed format.
            EXPECT_EQ(pkDevice->FindFrameBufferFormat(true, 0), rkCase.m_uiWindowedNumber);
            EXPECT_EQ(pkDevice->FindFrameBufferFormat(false, 16), rkCase.m_uiFull16);
            EXPECT_EQ(pkDevice->FindFrameBufferFormat(false, 32), rkCase.m_uiFull32);
            // There is no fallback to a nearby depth: 24 bits finds nothing although 32 is
            // available.
            EXPECT_EQ(pkDevice->FindFrameBufferFormat(false, 24), 0u);
        }
    }
}

TEST_F(DX9Test, ADesktopFormatUsableOnlyFullScreenLeavesTheDeviceInvalid)
{
    // The device's first mode is the desktop format's: its full-screen check comes first, then
    // the windowed one, which fails here.
    D3D9_fn_vFailNthCall("CheckDeviceType", 2, D3DERR_NOTAVAILABLE);
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    const NiDX9DeviceDesc *pkHal = kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL);
    const NiDX9DeviceDesc::DisplayFormatInfo *pkDesktop = pkHal->GetDisplayFormatInfo(D3DFMT_X8R8G8B8);
    ASSERT_NE(pkDesktop, nullptr);
    EXPECT_TRUE(pkDesktop->IsFullscreen());
    EXPECT_FALSE(pkDesktop->IsWindowed());
    // Full-screen use alone is not enough for a valid device; the missing windowed entry also
    // makes the windowed search below return 0.
    EXPECT_FALSE(pkHal->IsValid());
    EXPECT_EQ(pkHal->FindFrameBufferFormat(true, 32), 0u);
    // The failure hits a single call, so the reference device, checked after the hardware one, is
    // unaffected.
    EXPECT_TRUE(kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_REF)->IsValid());
}

TEST_F(DX9Test, UnreadableCapabilitiesOrAMissingReferenceDeviceLeaveItInvalid)
{
    // The hardware device reads its capabilities first, so it takes the failure, and the reference
    // device's later call succeeds.
    D3D9_fn_vFailNthCall("GetDeviceCaps", 1);
    {
        NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
        const NiDX9DeviceDesc *pkHal = kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL);
        EXPECT_FALSE(pkHal->IsValid());
        // Zero is not a D3DDEVTYPE value, as D3DDEVTYPE_HAL is 1, so cleared capabilities cannot
        // pass for those of a real device.
        EXPECT_EQ(pkHal->GetCaps().DeviceType, 0u);
        EXPECT_EQ(pkHal->GetCaps().MaxTextureWidth, 0u);
        EXPECT_EQ(pkHal->GetDisplayFormatCount(), 0u);
        EXPECT_TRUE(kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_REF)->IsValid());
    }
    D3D9_SProfile kNoRef = D3D9_fn_roPreset("sm3");
    kNoRef.m_bHasRef = false;
    UseProfile(kNoRef);
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    EXPECT_TRUE(kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL)->IsValid());
    // A missing reference device still has a description object; callers must test IsValid, not
    // just the pointer.
    EXPECT_FALSE(kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_REF)->IsValid());
}

TEST_F(DX9Test, DepthStencilSearchWeighsDepthAndStencilDistances)
{
    // D16_LOCKABLE and D16 both have 16 depth bits and no stencil, which sets up the tie, while
    // D24S8 and D24X4S4 differ only in having 8 or 4 stencil bits.
    const D3D9_SProfile kLockable = fn_kWithDepth("sm3", {D3DFMT_D16_LOCKABLE, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X4S4});
    // For 32 depth bits and no stencil, D24S8 is 8 bits off in depth and 8 in stencil; D16 is 16
    // off in depth and exact in stencil. D16 is expected.
    const D3D9_SProfile kTwo = fn_kWithDepth("sm3", {D3DFMT_D24S8, D3DFMT_D16});
    // For 24 depth bits and 1 stencil bit, D15S1 misses depth by 9 and D24S8 misses stencil by 7.
    // D15S1 is still expected, so the search is not a plain sum of both distances; a stencil
    // mismatch counts for more.
    const D3D9_SProfile kOneBit = fn_kWithDepth("sm3", {D3DFMT_D15S1, D3DFMT_D16, D3DFMT_D24S8});
    const struct
    {
        const char *m_pcWhat;
        // Only the address is kept, so the profiles must outlive the loop: the three above are
        // locals of this test, and the presets are returned by reference.
        const D3D9_SProfile *m_pkProfile;
        D3DFORMAT m_eAdapter;
        D3DFORMAT m_eTarget;
        ui32x m_uiDepth;
        ui32x m_uiStencil;
        // The search returns the closest format, even one that falls short: ff2 answers a request
        // for 24 and 8 with D16. D3DFMT_UNKNOWN is expected only where the display format or the
        // render target cannot be used.
        D3DFORMAT m_eExpected;
    } akCases[] = {
        {"16 bits: the later slot wins the tie", &kLockable, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 16, 0, D3DFMT_D16},
        {"8 stencil bits: D24S8 over D24X4S4", &kLockable, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 24, 8, D3DFMT_D24S8},
        {"32 bits without stencil", &kTwo, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 32, 0, D3DFMT_D16},
        {"one stencil bit", &kOneBit, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 16, 1, D3DFMT_D15S1},
        {"one stencil bit, deep: D24S8 has more stencil", &kOneBit, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 24, 1, D3DFMT_D15S1},
        {"sm3: 24 bits", &D3D9_fn_roPreset("sm3"), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 24, 0, D3DFMT_D24X8},
        {"sm3: 16-bit display", &D3D9_fn_roPreset("sm3"), D3DFMT_R5G6B5, D3DFMT_R5G6B5, 16, 0, D3DFMT_D16},
        {"ff2: stencil asked, none offered", &D3D9_fn_roPreset("ff2"), D3DFMT_R5G6B5, D3DFMT_R5G6B5, 24, 8, D3DFMT_D16},
        {"unknown display format", &D3D9_fn_roPreset("sm3"), D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 24, 8, D3DFMT_UNKNOWN},
        {"render target not usable", &D3D9_fn_roPreset("sm3"), D3DFMT_X8R8G8B8, D3DFMT_A8, 24, 8, D3DFMT_UNKNOWN},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        UseProfile(*rkCase.m_pkProfile);
        NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
        const NiDX9DeviceDesc *pkHal = kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL);
        EXPECT_EQ(pkHal->FindDepthStencilFormat(rkCase.m_eAdapter, rkCase.m_eTarget, rkCase.m_uiDepth, rkCase.m_uiStencil), rkCase.m_eExpected);
    }
}

TEST_F(DX9Test, DepthStencilCompatibilityPerHalfAndMultisampling)
{
    NiDX9SystemDesc kSystem(m_pkD3D, s_kFormats);
    const NiDX9DeviceDesc *pkHal = kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL);
    const NiDX9DeviceDesc::DisplayFormatInfo *pkDesktop = pkHal->GetDisplayFormatInfo(D3DFMT_X8R8G8B8);
    const NiDX9DeviceDesc::DisplayFormatInfo *pk565 = pkHal->GetDisplayFormatInfo(D3DFMT_R5G6B5);
    // The case table below calls through both pointers, so a missing entry has to stop the test
    // here.
    ASSERT_TRUE(pkDesktop && pk565);
    const struct
    {
        const NiDX9DeviceDesc::DisplayFormatInfo *m_pkInfo;
        // Windowed and full-screen use are recorded separately: R5G6B5 with D16 fails in a window
        // but passes full screen.
        bool m_bWindowed;
        D3DFORMAT m_eTarget;
        // The false cases include a depth format that sm3 does not offer, D32, and a color format
        // put in the depth position, A8R8G8B8.
        D3DFORMAT m_eDepth;
        bool m_bExpected;
    } akCases[] = {
        {pkDesktop, true, D3DFMT_A8R8G8B8, D3DFMT_D24S8, true},
        {pkDesktop, false, D3DFMT_A8R8G8B8, D3DFMT_D24S8, true},
        {pkDesktop, true, D3DFMT_X8R8G8B8, D3DFMT_D16, true},
        {pkDesktop, true, D3DFMT_A8R8G8B8, D3DFMT_D32, false},
        {pkDesktop, true, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, false},
        {pkDesktop, true, D3DFMT_A8, D3DFMT_D16, false},
        {pk565, true, D3DFMT_R5G6B5, D3DFMT_D16, false},
        {pk565, false, D3DFMT_R5G6B5, D3DFMT_D16, true},
    };
    for (const auto &rkCase : akCases)
        EXPECT_EQ(rkCase.m_pkInfo->IsDepthStencilCompatible(rkCase.m_bWindowed, rkCase.m_eTarget, rkCase.m_eDepth), rkCase.m_bExpected)
            << NiDX9PixelFormat::GetFormatName(rkCase.m_pkInfo->GetFormat()) << (rkCase.m_bWindowed ? " windowed " : " full screen ")
            << NiDX9PixelFormat::GetFormatName(rkCase.m_eTarget) << " " << NiDX9PixelFormat::GetFormatName(rkCase.m_eDepth);

    // sm3 offers types 1, 2 and 4, with two quality levels for type 1.
    const NiDX9DeviceDesc::TargetTable *pkTable = pkDesktop->GetTargetTable(D3DFMT_A8R8G8B8);
    ASSERT_NE(pkTable, nullptr);
    const NiDX9DeviceDesc::DepthStencilSlot &rkSlot = pkTable->m_akSlots[0][NiDX9DeviceDesc::GetDepthStencilSlot(D3DFMT_D24S8)];
    // Type n sets bit n - 1, so types 1, 2 and 4 give 1 + 2 + 8 = 0xB.
    EXPECT_EQ(rkSlot.m_usMultiSamples, 0xB);
    EXPECT_EQ(rkSlot.m_ucQualityLevels, 2);
    EXPECT_EQ(pk565->GetTargetTable(D3DFMT_R5G6B5)->m_akSlots[0][NiDX9DeviceDesc::GetDepthStencilSlot(D3DFMT_D16)].m_usMultiSamples, 0);

    UseProfile(D3D9_fn_roPreset("ff2"));
    // kSystem still describes the sm3 profile, so the ff2 checks need a description of their own.
    NiDX9SystemDesc kFf2(m_pkD3D, s_kFormats);
    const NiDX9DeviceDesc::TargetTable *pkFf2 =
        kFf2.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL)->GetDisplayFormatInfo(D3DFMT_R5G6B5)->GetTargetTable(D3DFMT_R5G6B5);
    ASSERT_NE(pkFf2, nullptr);
    EXPECT_EQ(pkFf2->m_akSlots[0][NiDX9DeviceDesc::GetDepthStencilSlot(D3DFMT_D16)].m_usMultiSamples, 0);
    // A depth format that the profile does not offer still has its slot, marked as unusable, so
    // the table can be indexed without a search.
    EXPECT_EQ(pkFf2->m_akSlots[0][NiDX9DeviceDesc::GetDepthStencilSlot(D3DFMT_D24S8)].m_ucUsable, 0);
}

TEST_F(DX9Test, RegisteredAdapterFormatsKeepOrderWithoutDuplicates)
{
    // The registered list is static and shared, so it is emptied first to drop earlier entries and
    // again below to leave none behind.
    NiDX9SystemDesc::ClearAdapterFormats();
    for (D3DFORMAT e : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5})
        NiDX9SystemDesc::RegisterAdapterFormat(e);
    // Five registrations leave three entries, each at the place where it was first seen.
    EXPECT_EQ(NiDX9SystemDesc::GetAdapterFormats(), s_kFormats);
    NiDX9SystemDesc::ClearAdapterFormats();
    EXPECT_TRUE(NiDX9SystemDesc::GetAdapterFormats().empty());
    // Only registered formats are enumerated.
    NiDX9SystemDesc kSystem(m_pkD3D, {D3DFMT_R5G6B5});
    EXPECT_EQ(kSystem.GetAdapter(0)->GetModeCount(), 4u);
    // X8R8G8B8, the desktop format, is not in the list, so no entry can be used in a window and
    // the device is invalid.
    EXPECT_FALSE(kSystem.GetAdapter(0)->GetDevice(D3DDEVTYPE_HAL)->IsValid());
}

TEST_F(DX9Test, FrameBufferFormatNumbers)
{
    // Numbers start at 1 because 0 stands for no format. The round trip also proves that no two
    // numbers share a D3DFORMAT.
    for (ui32x ui = 1; ui <= NiDX9DeviceDesc::FRAMEBUFFER_FORMATS; ui++)
        EXPECT_EQ(NiDX9DeviceDesc::GetFrameBufferFormatNumber(NiDX9DeviceDesc::GetFrameBufferD3DFormat(ui)), ui);
    EXPECT_EQ(NiDX9DeviceDesc::GetFrameBufferD3DFormat(1), D3DFMT_R8G8B8);
    EXPECT_EQ(NiDX9DeviceDesc::GetFrameBufferD3DFormat(11), D3DFMT_X4R4G4B4);
    EXPECT_EQ(NiDX9DeviceDesc::GetFrameBufferD3DFormat(0), D3DFMT_UNKNOWN);
    // A genuine D3DFORMAT outside the class's list gives 0, just as number 0 gives D3DFMT_UNKNOWN
    // the other way.
    EXPECT_EQ(NiDX9DeviceDesc::GetFrameBufferFormatNumber(D3DFMT_A2R10G10B10), 0u);
}
