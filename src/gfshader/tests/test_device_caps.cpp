// The device classification and the shader model choice on the stand-in's machine profiles.
#include "gfshader/tests/GFShaderTest.h"

namespace
{
// Starts from a named preset and replaces the name, the two shader versions and the target count,
// so whatever else the preset holds carries over. The versions are the packed words built by
// D3DPS_VERSION and D3DVS_VERSION, not plain numbers.
D3D9_SProfile Edited(const char *_pcBase, DWORD _dwPS, DWORD _dwVS, DWORD _dwTargets, bool _bPow2Only = false)
{
    D3D9_SProfile k = D3D9_fn_roPreset(_pcBase);
    k.m_oName = "edited";
    k.m_oCaps.PixelShaderVersion = _dwPS;
    k.m_oCaps.VertexShaderVersion = _dwVS;
    k.m_oCaps.NumSimultaneousRTs = _dwTargets;
    if (_bPow2Only)
    {
        // Direct3D 9 reads POW2 together with NONPOW2CONDITIONAL as limited support for other
        // sizes. The second bit therefore has to be cleared as well, or the profile would not
        // stand for a strictly power-of-two device.
        k.m_oCaps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        k.m_oCaps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    }
    return k;
}

class DeviceCapsTest : public GFRendererTest
{
};
} // namespace

// Make is not called here, so the classification has no renderer to ask. It has to return 0, log
// both failures and leave the pixel shader flag at 0.
TEST_F(DeviceCapsTest, WithoutARendererNothingIsClassified)
{
    EXPECT_EQ(GFD3D::InitDeviceCaps(), 0);
    EXPECT_TRUE(m_kLog.Has("NiRenderer::GetRenderer failed!"));
    EXPECT_TRUE(m_kLog.Has("GEtting device Not OK"));
    EXPECT_EQ(GFD3D::m_bSupportPS11, 0);
}

TEST_F(DeviceCapsTest, FlagsFollowTheDevice)
{
    struct Case
    {
        const char *m_pcName;
        D3D9_SProfile m_kProfile;
        // The positions must match aiGot below. The first eight also pair with apcNames, and
        // indices 9 and 10 are read directly for the two card flags in the log.
        i32x m_aiFlags[11]; // PS20 PS14 PS13 PS12 PS11 VS11 VS20 VS30 MRT FX R14
        i32x m_iNonPow2;
    };
    // Neighbouring rows isolate one rule each. The sm2 preset counts as GeForce FX, but a 2.0
    // device with four targets loses that flag and gains the multiple-target one. Pixel 1.4 also
    // sets 1.3, 1.2 and 1.1, and marks the Radeon flag. Vertex 1.0 is below the 1.1 threshold, and
    // the power-of-two row changes nothing but the texture flag.
    const Case akCases[] = {
        {"sm3", D3D9_fn_roPreset("sm3"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, 1},
        {"sm2", D3D9_fn_roPreset("sm2"), {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0}, 1},
        {"ps 2.0 with four targets", Edited("sm2", D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0), 4), {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0}, 1},
        {"ps 1.4 only", Edited("sm2", D3DPS_VERSION(1, 4), D3DVS_VERSION(1, 1), 1), {0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1}, 1},
        {"ps 1.1 only", Edited("sm2", D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 1), 1), {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0}, 1},
        {"vs exactly 1.0", Edited("sm2", D3DPS_VERSION(1, 3), D3DVS_VERSION(1, 0), 1), {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 1},
        {"power of two only", Edited("sm3", D3DPS_VERSION(3, 0), D3DVS_VERSION(3, 0), 4, true), {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, 0},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        ASSERT_NE(Make(rk.m_kProfile), nullptr) << NiDX9Renderer::GetLastErrorString();
        // The whole log is compared at the end of the loop, so lines from creating this renderer
        // or from the case before have to go first.
        m_kLog.m_kLines.clear();
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
        const i32x aiGot[11] = {GFD3D::m_bSupportPS20, GFD3D::m_bSupportPS14, GFD3D::m_bSupportPS13, GFD3D::m_bSupportPS12,
                                GFD3D::m_bSupportPS11, GFD3D::m_bSupportVS11, GFD3D::m_bSupportVS20, GFD3D::m_bSupportVS30,
                                GFD3D::m_bMultipleRenderTargets, GFD3D::m_bGeforceFX, GFD3D::m_bRadeon_14};
        for (ui32x ui = 0; ui < 11; ui++)
            EXPECT_EQ(aiGot[ui], rk.m_aiFlags[ui]) << "flag " << ui;
        EXPECT_EQ(GFD3D::m_bNonPow2Textures, rk.m_iNonPow2);
        // The log names each flag with a tab and its value, in order.
        const char *apcNames[8] = {"m_bSupportPS20", "m_bSupportPS14", "m_bSupportPS13", "m_bSupportPS12",
                                   "m_bSupportPS11", "m_bSupportVS11", "m_bSupportVS20", "m_bSupportVS30"};
        std::vector<std::string> kExpected = {"GEtting device", "GEtting device OK", "GEtting device caps", "GEtting device caps OK"};
        for (ui32x ui = 0; ui < 8; ui++)
            kExpected.push_back(std::string(apcNames[ui]) + "\t" + std::to_string(rk.m_aiFlags[ui]));
        // The log carries the raw target count, not the multiple-target flag. For "ps 1.4 only"
        // the tail is NumSimultaneousRTs 1, m_bGeforceFX 0, m_bRadeon_14 1.
        kExpected.push_back("NumSimultaneousRTs\t" + std::to_string(rk.m_kProfile.m_oCaps.NumSimultaneousRTs));
        kExpected.push_back("m_bGeforceFX\t" + std::to_string(rk.m_aiFlags[9]));
        kExpected.push_back("m_bRadeon_14\t" + std::to_string(rk.m_aiFlags[10]));
        EXPECT_EQ(m_kLog.m_kLines, kExpected);
    }
}

TEST_F(DeviceCapsTest, ShaderModelsAreTheSmallerOfRequestAndDevice)
{
    struct Case
    {
        const char *m_pcName;
        D3D9_SProfile m_kProfile;
        const char *m_pcPS;
        const char *m_pcVS;
        i32x m_bForce14;
        const char *m_pcPSOut;
        const char *m_pcVSOut;
        ui32x m_uiPSVersion;
        ui32x m_uiVSVersion;
    };
    // Pixel requests stop at 2.0 even on sm3, while vertex requests can reach 3.0. Forcing 1.4
    // lowers the result only on a device flagged as GeForce FX: sm2 drops from ps_2_0 to ps_1_4,
    // but sm3 and the four-target device keep ps_2_0. A profile name that is not recognised
    // becomes 0_0 instead of the device's best.
    const Case akCases[] = {
        {"sm3 asks 3.0", D3D9_fn_roPreset("sm3"), "ps_3_0", "vs_3_0", 0, "ps_2_0", "vs_3_0", D3DPS_VERSION(2, 0), D3DVS_VERSION(3, 0)},
        {"sm3 forced 1.4 is no GeForce FX", D3D9_fn_roPreset("sm3"), "ps_3_0", "vs_1_1", 1, "ps_2_0", "vs_1_1", D3DPS_VERSION(2, 0), D3DVS_VERSION(1, 1)},
        {"sm2 is a GeForce FX", D3D9_fn_roPreset("sm2"), "ps_3_0", "vs_3_0", 0, "ps_2_0", "vs_2_0", D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0)},
        {"sm2 forced to 1.4", D3D9_fn_roPreset("sm2"), "ps_2_0", "vs_2_0", 1, "ps_1_4", "vs_2_0", D3DPS_VERSION(1, 4), D3DVS_VERSION(2, 0)},
        {"unknown vertex profile", D3D9_fn_roPreset("sm2"), "ps_1_1", "vs_2_x", 0, "ps_1_1", "vs_0_0", D3DPS_VERSION(1, 1), D3DVS_VERSION(0, 0)},
        {"unknown pixel profile", D3D9_fn_roPreset("sm3"), "ps_2_b", "vs_0_0", 0, "ps_0_0", "vs_0_0", D3DPS_VERSION(0, 0), D3DVS_VERSION(0, 0)},
        {"ps 1.4 only", Edited("sm2", D3DPS_VERSION(1, 4), D3DVS_VERSION(1, 1), 1), "ps_2_0", "vs_2_0", 0, "ps_1_4", "vs_1_1", D3DPS_VERSION(1, 4),
         D3DVS_VERSION(1, 1)},
        {"vs exactly 1.0", Edited("sm2", D3DPS_VERSION(1, 1), D3DVS_VERSION(1, 0), 1), "ps_1_4", "vs_1_1", 0, "ps_1_1", "vs_0_0", D3DPS_VERSION(1, 1),
         D3DVS_VERSION(0, 0)},
        {"ps 2.0 with four targets", Edited("sm2", D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0), 4), "ps_2_0", "vs_1_1", 1, "ps_2_0", "vs_1_1",
         D3DPS_VERSION(2, 0), D3DVS_VERSION(1, 1)},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcName);
        ASSERT_NE(Make(rk.m_kProfile), nullptr);
        // The classification flags are static, so they must be refreshed after each Make.
        // Otherwise they would still describe the device of the previous case.
        ASSERT_EQ(GFD3D::InitDeviceCaps(), 1);
        GFContext kContext;
        // The two profile strings are input and output at once: ChooseShaderModels reads the
        // request from them and writes the chosen model back.
        kContext.m_oPSProfile = rk.m_pcPS;
        kContext.m_oVSProfile = rk.m_pcVS;
        kContext.m_bForceGeforceFxPS14 = rk.m_bForce14;
        m_kLog.m_kLines.clear();
        EXPECT_EQ(kContext.ChooseShaderModels(), 1);
        EXPECT_EQ(kContext.m_oPSProfile, rk.m_pcPSOut);
        EXPECT_EQ(kContext.m_oVSProfile, rk.m_pcVSOut);
        // The renderer's limits follow the choice, not the hardware: sm2 forced to 1.4 reports a
        // pixel maximum of 1.4 although the device can do 2.0.
        EXPECT_EQ(m_spRenderer->GetMaxPixelShaderVersion(), rk.m_uiPSVersion);
        EXPECT_EQ(m_spRenderer->GetMaxVertexShaderVersion(), rk.m_uiVSVersion);
        EXPECT_TRUE(m_kLog.Has(std::string("Pixel Shader Model ") + rk.m_pcPSOut + " Vertex Shader Model " + rk.m_pcVSOut));
    }
}
