// Machine profiles: enumeration and Check* answers per preset, device creation per behaviour
// flags, and the module layer that finds "Direct3DCreate9" in "D3D9.DLL".
#include "D3D9_TestSupport.h"
#include <vector>

namespace {

// The profile goes in before Direct3DCreate9, so the object is made under the preset the caller
// names. Each call replaces the profile for whatever is created next. The caller owns the one
// reference returned and has to release it; the tests release theirs before asking for the next
// preset.
IDirect3D9 *s_fn_poCreate(const char *_szPreset)
{
    D3D9_fn_vSetProfile(D3D9_fn_roPreset(_szPreset));
    return Direct3DCreate9(D3D_SDK_VERSION);
}

} // namespace

// Walks the path a program takes when it binds Direct3D at run time: load the module, look up the
// export, call it through the pointer. The missing marks are then set and cleared under different
// spellings, so the matching of names is exercised both in the lookups and in the marks.
TEST_F(D3D9Test, ModuleLayerFindsTheExportByNameInAnyCaseUnlessMarkedMissing)
{
    HMODULE hModule = Plat_fn_hLoadLibrary("d3d9.DLL");
    ASSERT_NE(hModule, nullptr);
    auto pfnCreate = reinterpret_cast<D3D9_PFN_Direct3DCreate9>(Plat_fn_pGetProcAddress(hModule, "direct3dcreate9"));
    ASSERT_NE(pfnCreate, nullptr);
    // The export checks the SDK version: 31 gives a null object, while 32, the value of
    // D3D_SDK_VERSION in Direct3D 9, gives a real one.
    EXPECT_EQ(pfnCreate(31), nullptr);
    IDirect3D9 *poD3D = pfnCreate(32);
    ASSERT_NE(poD3D, nullptr);
    // Release returns the references left, so 0 shows that creation handed out exactly one.
    EXPECT_EQ(poD3D->Release(), 0u);
    // Only the Direct3D 9 module and its one entry point are expected here: another module name
    // and the longer "Ex" export both have to come back as null. The second line also shows that a
    // name has to match as a whole, since "Direct3DCreate9" is a prefix of it.
    EXPECT_EQ(Plat_fn_hLoadLibrary("d3d8.dll"), nullptr);
    EXPECT_EQ(Plat_fn_pGetProcAddress(hModule, "Direct3DCreate9Ex"), nullptr);

    // The mark works on a handle that is already loaded: hModule stays the same, and only the
    // lookup of the export starts to fail.
    D3D9_fn_vSetModuleMissing("Direct3DCreate9", true);
    EXPECT_EQ(Plat_fn_pGetProcAddress(hModule, "Direct3DCreate9"), nullptr);
    D3D9_fn_vSetModuleMissing("DIRECT3DCREATE9", false);
    // Set as "D3D9.dll", asked for as "D3D9.DLL" and cleared as "d3d9.dll": the load fails and
    // then works again only if all three spellings mean the same module. Both marks are cleared
    // before the test ends, so the final load finds the module.
    D3D9_fn_vSetModuleMissing("D3D9.dll", true);
    EXPECT_EQ(Plat_fn_hLoadLibrary("D3D9.DLL"), nullptr);
    D3D9_fn_vSetModuleMissing("d3d9.dll", false);
    EXPECT_NE(Plat_fn_hLoadLibrary("D3D9.DLL"), nullptr);
    EXPECT_TRUE(Plat_fn_bFreeLibrary(hModule));
}

TEST_F(D3D9Test, AdapterModesAndDisplayFormatsPerPreset)
{
    for (const char *szPreset : {"sm3", "sm2", "ff2", "swvp"}) {
        SCOPED_TRACE(szPreset);
        IDirect3D9 *poD3D = s_fn_poCreate(szPreset);
        EXPECT_EQ(poD3D->GetAdapterCount(), 1u);
        // These three are the display formats the presets list. The mode list has to be the same
        // length for each, and the last mode has to carry the format that was asked for.
        for (D3DFORMAT eFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
            // Twelve modes mean indices 0 to 11, so index 11 is the last valid one and index 12
            // the first that has to be refused. The count is asserted, not just expected, because
            // the structures read below are filled only if the enumeration succeeds.
            ASSERT_EQ(poD3D->GetAdapterModeCount(0, eFormat), 12u);
            D3DDISPLAYMODE oFirst, oLast, oBeyond;
            ASSERT_EQ(poD3D->EnumAdapterModes(0, eFormat, 0, &oFirst), D3D_OK);
            ASSERT_EQ(poD3D->EnumAdapterModes(0, eFormat, 11, &oLast), D3D_OK);
            EXPECT_EQ(poD3D->EnumAdapterModes(0, eFormat, 12, &oBeyond), D3DERR_INVALIDCALL);
            EXPECT_EQ(oFirst.Width, 640u);
            EXPECT_EQ(oFirst.RefreshRate, 60u);
            EXPECT_EQ(oLast.Width, 1280u);
            EXPECT_EQ(oLast.Height, 1024u);
            EXPECT_EQ(oLast.RefreshRate, 85u);
            EXPECT_EQ(oLast.Format, eFormat);
        }
        // A format with alpha can be a back buffer but not a display mode, so its list is empty.
        // Adapter 1 has an empty list too, because GetAdapterCount reported one adapter and the
        // only valid index is 0.
        EXPECT_EQ(poD3D->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
        EXPECT_EQ(poD3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
        D3DDISPLAYMODE oDesktop;
        ASSERT_EQ(poD3D->GetAdapterDisplayMode(0, &oDesktop), D3D_OK);
        // Of the four presets only ff2 has a 16-bit desktop, which is why its windowed checks in
        // the next test use R5G6B5.
        EXPECT_EQ(oDesktop.Format, std::string(szPreset) == "ff2" ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
        D3DADAPTER_IDENTIFIER9 oIdentifier;
        ASSERT_EQ(poD3D->GetAdapterIdentifier(0, 0, &oIdentifier), D3D_OK);
        // The description has to contain the preset name, which ties the object to the profile set
        // in s_fn_poCreate and not to one left over from the previous pass.
        EXPECT_NE(std::string(oIdentifier.Description).find(szPreset), std::string::npos);
        poD3D->Release();
    }
}

TEST_F(D3D9Test, CheckAnswersPerPreset)
{
    // One question to one preset. The check is a plain function pointer, so the lambdas in the
    // table cannot capture anything and get the object only through their parameter.
    struct SCase {
        const char *m_szPreset;
        const char *m_szWhat;
        HRESULT (*m_pfnCheck)(IDirect3D9 *);
        bool m_bOk;
    };
// The parameter p is the name the expressions in the table use. #expr keeps the source text for
// the failure message, and since an argument of # is not expanded, a row written with FORMAT is
// reported in its short form.
#define CASE(preset, ok, expr) {preset, #expr, [](IDirect3D9 *p) -> HRESULT { return expr; }, ok}
// Fixes adapter 0, the HAL device and an X8R8G8B8 display. Rows that need another display format
// call CheckDeviceFormat directly, because the answer depends on that format as well.
#define FORMAT(usage, type, format) p->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, format)
    // The last argument of CheckDeviceType is the windowed flag. On sm3 an R5G6B5 display is
    // refused windowed (TRUE) but accepted full-screen (FALSE), and on ff2 the windowed answers
    // turn round. Full-screen, the back buffer may differ from the display only by alpha: X1R5G5B5
    // with A1R5G5B5 passes, R5G6B5 with X8R8G8B8 does not.
    const SCase aCases[] = {
        CASE("sm3", true, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE)),
        CASE("sm3", true, p->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE)),
        CASE("sm3", false, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE)),
        CASE("sm3", true, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE)),
        CASE("sm3", false, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, FALSE)),
        CASE("sm3", true, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, FALSE)),
        CASE("ff2", true, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE)),
        CASE("ff2", false, p->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE)),
        CASE("sm3", true, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5)),
        CASE("sm3", true, FORMAT(0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT3)),
        CASE("sm3", true, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_V8U8)),
        CASE("sm3", true, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_L6V5U5)),
        CASE("sm3", true, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_X8L8V8U8)),
        CASE("sm3", true, FORMAT(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4)),
        CASE("sm3", true, FORMAT(D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8)),
        CASE("sm3", true, FORMAT(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F)),
        CASE("sm3", false, FORMAT(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1)),
        CASE("sm3", false, FORMAT(D3DUSAGE_RENDERTARGET, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8)),
        CASE("sm3", true, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X4S4)),
        CASE("sm3", true, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24S8)),
        CASE("sm3", false, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16_LOCKABLE)),
        CASE("sm3", false, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32)),
        CASE("sm3", false, p->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)),
        CASE("ff2", false, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_DXT3)),
        CASE("ff2", false, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_DXT5)),
        CASE("ff2", true, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_DXT1)),
        CASE("ff2", false, FORMAT(0, D3DRTYPE_TEXTURE, D3DFMT_V8U8)),
        CASE("ff2", true, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16)),
        CASE("ff2", false, FORMAT(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8)),
        CASE("sm3", true, p->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8)),
        CASE("ff2", false, p->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8)),
        CASE("sm3", true, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_2_SAMPLES, nullptr)),
        CASE("sm3", true, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, FALSE, D3DMULTISAMPLE_4_SAMPLES, nullptr)),
        CASE("sm3", false, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, (D3DMULTISAMPLE_TYPE)3, nullptr)),
        CASE("sm3", false, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_16_SAMPLES, nullptr)),
        CASE("ff2", false, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, TRUE, D3DMULTISAMPLE_2_SAMPLES, nullptr)),
        CASE("ff2", true, p->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, TRUE, D3DMULTISAMPLE_NONE, nullptr)),
        CASE("sm3", false, p->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE)),
        // The engine draw device asks about the 16-bit desktop whatever the real one is.
        CASE("sm3", true, p->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5)),
        CASE("ff2", true, p->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4)),
        CASE("ff2", false, p->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3)),
    };
#undef FORMAT
#undef CASE
    for (const SCase &roCase : aCases) {
        IDirect3D9 *poD3D = s_fn_poCreate(roCase.m_szPreset);
        // Only success or failure is compared, so a row does not pin down which error code a
        // refusal uses. The preset and the expression text are added because all rows share this
        // line.
        EXPECT_EQ(SUCCEEDED(roCase.m_pfnCheck(poD3D)), roCase.m_bOk) << roCase.m_szPreset << ": " << roCase.m_szWhat;
        poD3D->Release();
    }
    IDirect3D9 *poD3D = s_fn_poCreate("sm3");
    // For the non-maskable type the call also reports how many quality levels exist. Two levels
    // mean that 0 and 1 are valid qualities, and the presentation test below relies on this when
    // it expects quality 2 to be refused.
    DWORD dwQualities = 0;
    ASSERT_EQ(poD3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                                &dwQualities), D3D_OK);
    EXPECT_EQ(dwQualities, 2u);
    poD3D->Release();
}

TEST_F(D3D9Test, CapabilitiesPerPreset)
{
    struct SCase {
        const char *m_szPreset;
        DWORD m_dwVs, m_dwPs, m_dwStages, m_dwTextures, m_dwBlend, m_dwTargets;
        bool m_bWBuffer, m_bBlendTextureAlpha, m_bBump, m_bMipCube;
    };
    // The columns follow the field order of SCase. In the swvp row the vertex side is empty, with
    // vertex shader 0.0 and no blend matrices, while the pixel side is that of sm2; this is the
    // pairing that makes hardware vertex processing unavailable in the device creation test.
    const SCase aCases[] = {
        {"sm3", D3DVS_VERSION(3, 0), D3DPS_VERSION(3, 0), 8, 8, 4, 4, true, true, true, true},
        {"sm2", D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 8, 8, 4, 1, true, true, true, true},
        {"ff2", D3DVS_VERSION(0, 0), D3DPS_VERSION(0, 0), 2, 2, 2, 1, false, false, false, false},
        {"swvp", D3DVS_VERSION(0, 0), D3DPS_VERSION(2, 0), 8, 8, 0, 1, true, true, true, true},
    };
    for (const SCase &c : aCases) {
        SCOPED_TRACE(c.m_szPreset);
        IDirect3D9 *poD3D = s_fn_poCreate(c.m_szPreset);
        D3DCAPS9 oCaps;
        ASSERT_EQ(poD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &oCaps), D3D_OK);
        EXPECT_EQ(oCaps.DeviceType, D3DDEVTYPE_HAL);
        EXPECT_EQ(oCaps.VertexShaderVersion, c.m_dwVs);
        EXPECT_EQ(oCaps.PixelShaderVersion, c.m_dwPs);
        EXPECT_EQ(oCaps.MaxTextureBlendStages, c.m_dwStages);
        EXPECT_EQ(oCaps.MaxSimultaneousTextures, c.m_dwTextures);
        EXPECT_EQ(oCaps.MaxVertexBlendMatrices, c.m_dwBlend);
        EXPECT_EQ(oCaps.NumSimultaneousRTs, c.m_dwTargets);
        // The masked bit is turned into a bool before the comparison, because the raw value is the
        // bit itself and would not equal true.
        EXPECT_EQ((oCaps.RasterCaps & D3DPRASTERCAPS_WBUFFER) != 0, c.m_bWBuffer);
        EXPECT_EQ((oCaps.TextureOpCaps & D3DTEXOPCAPS_BLENDTEXTUREALPHA) != 0, c.m_bBlendTextureAlpha);
        EXPECT_EQ((oCaps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) != 0, c.m_bBump);
        EXPECT_EQ((oCaps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0, c.m_bMipCube);
        EXPECT_NE(oCaps.TextureCaps & D3DPTEXTURECAPS_PROJECTED, 0u);
        // The same structure is used again on purpose: it still says HAL from the first query, so
        // REF can only come from the second one.
        ASSERT_EQ(poD3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &oCaps), D3D_OK);
        EXPECT_EQ(oCaps.DeviceType, D3DDEVTYPE_REF);
        poD3D->Release();
    }
}

TEST_F(D3D9Test, CreateDeviceFollowsTheProfilesBehaviourFlags)
{
    // A pure device is valid only together with hardware vertex processing; the table has a row
    // that joins it with software processing and expects a refusal.
    const DWORD PURE = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    struct SCase {
        const char *m_szPreset;
        D3DDEVTYPE m_eType;
        DWORD m_dwFlags;
        HRESULT m_hExpected;
    };
    // Exactly one vertex processing flag has to be given: none, or hardware and software together,
    // is an invalid call. On swvp a well-formed request for hardware or mixed processing on the
    // HAL device is answered with not available instead, while the reference device accepts the
    // hardware flag there.
    const SCase aCases[] = {
        {"sm3", D3DDEVTYPE_HAL, PURE, D3D_OK},
        {"sm3", D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, D3D_OK},
        {"sm3", D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"sm3", D3DDEVTYPE_HAL, 0, D3DERR_INVALIDCALL},
        {"sm3", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"sm3", D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DERR_INVALIDCALL},
        {"swvp", D3DDEVTYPE_HAL, PURE, D3DERR_NOTAVAILABLE},
        {"swvp", D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
        {"swvp", D3DDEVTYPE_HAL, D3DCREATE_MIXED_VERTEXPROCESSING, D3DERR_NOTAVAILABLE},
        {"swvp", D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"swvp", D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
    };
    for (const SCase &c : aCases) {
        IDirect3D9 *poD3D = s_fn_poCreate(c.m_szPreset);
        D3DPRESENT_PARAMETERS oParams = m_fn_oParams();
        IDirect3DDevice9 *poDevice = nullptr;
        EXPECT_EQ(poD3D->CreateDevice(0, c.m_eType, nullptr, c.m_dwFlags, &oParams, &poDevice), c.m_hExpected)
            << c.m_szPreset << " flags 0x" << std::hex << c.m_dwFlags;
        // The pointer starts as null for every row, so it may be set only when creation succeeded.
        EXPECT_EQ(poDevice != nullptr, c.m_hExpected == D3D_OK);
        if (poDevice) {
            D3DDEVICE_CREATION_PARAMETERS oCreation;
            ASSERT_EQ(poDevice->GetCreationParameters(&oCreation), D3D_OK);
            EXPECT_EQ(oCreation.BehaviorFlags, c.m_dwFlags);
            EXPECT_EQ(oCreation.DeviceType, c.m_eType);
            EXPECT_EQ(poDevice->Release(), 0u);
        }
        // The device is released before the object that made it. A count of 0 here shows that
        // neither a refused creation nor a finished device left a reference on the object.
        EXPECT_EQ(poD3D->Release(), 0u);
    }
}

TEST_F(D3D9Test, PresentationParametersAreCheckedAndCorrectedAsDirect3DDoes)
{
    IDirect3D9 *poD3D = s_fn_poCreate("sm3");
    IDirect3DDevice9 *poDevice = nullptr;
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams();
    // Five back buffers are over the limit. The call fails, but it also writes the highest count
    // it accepts, 3, into the caller's structure, so a program can try again with the corrected
    // value.
    oParams.BackBufferCount = 5;
    EXPECT_EQ(poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &poDevice),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(oParams.BackBufferCount, 3u);
    // Each row edits a fresh copy of the fixture's parameters, so a row names only what differs
    // from a valid windowed setup.
    struct SCase {
        const char *m_szWhat;
        void (*m_pfnEdit)(D3DPRESENT_PARAMETERS &);
        HRESULT m_hExpected;
    };
    // Full-screen, size and refresh rate have to match a listed mode: 800 by 600 is there at 85 Hz
    // but not at 75. Windowed, a rate other than 0 is refused. Quality is counted from 0, so with
    // two levels the value 2 is one too high.
    const SCase aCases[] = {
        {"full-screen mode of the list", [](D3DPRESENT_PARAMETERS &p) { p.Windowed = FALSE; p.BackBufferWidth = 800; p.BackBufferHeight = 600; p.BackBufferFormat = D3DFMT_X8R8G8B8; p.FullScreen_RefreshRateInHz = 85; }, D3D_OK},
        {"full-screen mode not listed", [](D3DPRESENT_PARAMETERS &p) { p.Windowed = FALSE; p.BackBufferWidth = 800; p.BackBufferHeight = 600; p.BackBufferFormat = D3DFMT_X8R8G8B8; p.FullScreen_RefreshRateInHz = 75; }, D3DERR_INVALIDCALL},
        {"windowed refresh rate", [](D3DPRESENT_PARAMETERS &p) { p.FullScreen_RefreshRateInHz = 60; }, D3DERR_INVALIDCALL},
        {"multisampling 4", [](D3DPRESENT_PARAMETERS &p) { p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES; }, D3D_OK},
        {"multisampling with flip", [](D3DPRESENT_PARAMETERS &p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; p.SwapEffect = D3DSWAPEFFECT_FLIP; }, D3DERR_INVALIDCALL},
        {"multisampling lockable", [](D3DPRESENT_PARAMETERS &p) { p.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES; p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER; }, D3DERR_INVALIDCALL},
        {"non-maskable quality 2 of 2", [](D3DPRESENT_PARAMETERS &p) { p.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE; p.MultiSampleQuality = 2; }, D3DERR_INVALIDCALL},
        {"unsupported depth format", [](D3DPRESENT_PARAMETERS &p) { p.AutoDepthStencilFormat = D3DFMT_D32; }, D3DERR_INVALIDCALL},
        {"unknown windowed format", [](D3DPRESENT_PARAMETERS &p) { p.BackBufferFormat = D3DFMT_UNKNOWN; }, D3D_OK},
    };
    for (const SCase &c : aCases) {
        // Starting over is needed because both the last edit and the corrections made by
        // CreateDevice stay in the structure.
        oParams = m_fn_oParams();
        c.m_pfnEdit(oParams);
        EXPECT_EQ(poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &poDevice),
                  c.m_hExpected) << c.m_szWhat;
        if (poDevice) {
            EXPECT_EQ(poDevice->Release(), 0u);
            // Cleared after the release so that a later row that is refused does not release the
            // same device again.
            poDevice = nullptr;
        }
    }
    poD3D->Release();
}

TEST_F(D3D9Test, InjectedFailuresOfDeviceCapsAndCreation)
{
    IDirect3D9 *poD3D = s_fn_poCreate("sm3");
    D3DCAPS9 oCaps;
    // The failure hits one call only: the first succeeds, the second returns E_FAIL and the third
    // succeeds again. The count checked at the end is 3, so a call that was made to fail is still
    // counted.
    D3D9_fn_vFailNthCall("GetDeviceCaps", 2, E_FAIL);
    EXPECT_EQ(poD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &oCaps), D3D_OK);
    EXPECT_EQ(poD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &oCaps), E_FAIL);
    EXPECT_EQ(poD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &oCaps), D3D_OK);
    D3D9_fn_vFailNthCall("CreateDevice", 1, D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS oParams = m_fn_oParams();
    IDirect3DDevice9 *poDevice = nullptr;
    EXPECT_EQ(poD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &oParams, &poDevice),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(poDevice, nullptr);
    EXPECT_EQ(D3D9_fn_uiCalls("GetDeviceCaps"), 3u);
    poD3D->Release();
}
