// The render-state cache on the stand-in's device: redundant values filtered, save and
// restore, default tables, property conversions, the material cache, shaders and formats,
// texture stages, the shader constant files and the error names.
#include "TestDX9.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Fixture that puts a render-state cache on top of a test device. Make builds both, the tests
// change state through the cache, and DeviceState and DeviceStage read the device itself, so a
// cache that is right while the device is wrong still fails.
class RenderStateTest : public DX9Test
{
protected:
    // Builds a new cache, and a device only if there is none yet. With a device already present
    // the behaviour flags reach only the cache, so they must match the ones that device was
    // created with.
    void Make(DWORD _dwBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING, bool _b16BitDepth = false)
    {
        if (!m_pkDevice)
            CreateDevice(_dwBehaviour);
        NiDX9RenderState::CreateParams kParams;
        kParams.m_pkDevice = m_pkDevice;
        kParams.m_kCaps = Caps();
        kParams.m_dwBehaviourFlags = _dwBehaviour;
        kParams.m_bDepth = true;
        kParams.m_bStencil = true;
        kParams.m_b16BitDepth = _b16BitDepth;
        // Four stages against six textures: stages 0 to 3 get default stage states, while texture
        // slots 4 and 5 exist without a stage of their own.
        kParams.m_uiMaxStages = 4;
        kParams.m_uiMaxTextures = 6;
        m_spState = NiDX9RenderState::Create(kParams);
        m_spState->InitRenderState();
        // Initialisation sends many states of its own. Resetting here lets each test count its
        // calls from zero.
        D3D9_fn_vResetHooks();
    }
    void TearDown() override
    {
        // The cache works on the device, so it goes before the base fixture tears down.
        m_spState = nullptr;
        DX9Test::TearDown();
    }
    // Asks the device and not the cache; GetRenderState on m_spState gives the cached value.
    DWORD DeviceState(D3DRENDERSTATETYPE _eState)
    {
        DWORD dw = 0;
        EXPECT_EQ(m_pkDevice->GetRenderState(_eState, &dw), D3D_OK);
        return dw;
    }
    DWORD DeviceStage(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState)
    {
        DWORD dw = 0;
        EXPECT_EQ(m_pkDevice->GetTextureStageState(_uiStage, _eState, &dw), D3D_OK);
        return dw;
    }
    NiDX9RenderStatePtr m_spState;
};

// Direct3D passes float render states as the raw bits of a DWORD. Copying the bytes gives the
// float back without a numeric conversion: 0x3F800000 becomes 1.0.
f32x fn_fBits(ui32x _ui)
{
    f32x f;
    std::memcpy(&f, &_ui, 4);
    return f;
}
} // namespace

TEST_F(RenderStateTest, AValueEqualToTheCurrentOneSendsNothing)
{
    Make();
    // These three values are what initialisation left behind, so the filter must stop them
    // although no test code has set them before.
    m_spState->SetRenderState(D3DRS_ALPHAREF, 0);
    m_spState->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_spState->SetSamplerState(0, 0, D3DTADDRESS_WRAP);
    EXPECT_EQ(Calls("SetRenderState") + Calls("SetTextureStageState") + Calls("SetSamplerState"), 0u);
    // Each state is set twice to a new value: the first call goes through, the second is filtered,
    // which leaves one call of each kind.
    m_spState->SetRenderState(D3DRS_ALPHAREF, 7);
    m_spState->SetRenderState(D3DRS_ALPHAREF, 7);
    m_spState->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    m_spState->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    // Sampler states are numbered compactly here and not with Direct3D's own numbers; 0 is the U
    // address mode, as the read from the device below shows.
    m_spState->SetSamplerState(0, 0, D3DTADDRESS_CLAMP);
    m_spState->SetSamplerState(0, 0, D3DTADDRESS_CLAMP);
    EXPECT_EQ(Calls("SetRenderState"), 1u);
    EXPECT_EQ(Calls("SetTextureStageState"), 1u);
    EXPECT_EQ(Calls("SetSamplerState"), 1u);
    EXPECT_EQ(DeviceState(D3DRS_ALPHAREF), 7u);
    DWORD dw = 0;
    m_pkDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &dw);
    EXPECT_EQ(dw, ui32x(D3DTADDRESS_CLAMP));
    // Compact sampler states 13..16 have no Direct3D state: stored, never sent.
    m_spState->SetSamplerState(1, 15, 3);
    EXPECT_EQ(m_spState->GetSamplerState(1, 15), 3u);
    EXPECT_EQ(Calls("SetSamplerState"), 1u);
}

TEST_F(RenderStateTest, SavingToTheCurrentValueCopiesItForEveryKindOfState)
{
    Make();
    // Earlier saved values that a restore must not bring back.
    m_spState->SetRenderState(D3DRS_ALPHAREF, 9, true);
    m_spState->SetRenderState(D3DRS_ALPHAREF, 4);
    m_spState->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE, true);
    m_spState->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    m_spState->SetSamplerState(1, 4, D3DTEXF_LINEAR, true);
    m_spState->SetSamplerState(1, 4, D3DTEXF_ANISOTROPIC);
    // The calls above did reach the device; from here on the count has to stay at zero.
    D3D9_fn_vResetHooks();

    // The value is already current, so nothing goes to the device, yet the saved copy must still
    // become 4. A filter that returned before saving would leave the older value for the restore
    // to bring back.
    m_spState->SetRenderState(D3DRS_ALPHAREF, 4, true);
    m_spState->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR, true);
    m_spState->SetSamplerState(1, 4, D3DTEXF_ANISOTROPIC, true);
    EXPECT_EQ(m_spState->GetSavedRenderState(D3DRS_ALPHAREF), 4u);
    EXPECT_EQ(m_spState->GetSavedSamplerState(1, 4), ui32x(D3DTEXF_ANISOTROPIC));
    // Saved and current are equal now, so these restores are filtered as well.
    m_spState->RestoreRenderState(D3DRS_ALPHAREF);
    m_spState->RestoreTextureStageState(1, D3DTSS_COLORARG1);
    m_spState->RestoreSamplerState(1, 4);
    EXPECT_EQ(Calls("SetRenderState") + Calls("SetTextureStageState") + Calls("SetSamplerState"), 0u);
    EXPECT_EQ(m_spState->GetRenderState(D3DRS_ALPHAREF), 4u);
    EXPECT_EQ(m_spState->GetTextureStageState(1, D3DTSS_COLORARG1), ui32x(D3DTA_TFACTOR));
    EXPECT_EQ(m_spState->GetSamplerState(1, 4), ui32x(D3DTEXF_ANISOTROPIC));

    // A changed value comes back on restore, once.
    m_spState->SetSamplerState(1, 4, D3DTEXF_POINT, true);
    m_spState->RestoreAllTextureStageStates();
    EXPECT_EQ(m_spState->GetSamplerState(1, 4), ui32x(D3DTEXF_ANISOTROPIC));
    // One call for the change and one for the restore. The count covers all samplers, so it also
    // shows that restoring the whole set sends nothing for states that had not changed.
    EXPECT_EQ(Calls("SetSamplerState"), 2u);
    // Takes a copy of the whole render-state table, so the two changes below need no save flag of
    // their own.
    m_spState->SaveRenderStates();
    m_spState->SetRenderState(D3DRS_LIGHTING, 0);
    m_spState->SetRenderState(D3DRS_AMBIENT, 0x123);
    m_spState->RestoreAllRenderStates();
    // Lighting on and ambient 0 are the values from initialisation; one is checked in the cache
    // and the other on the device.
    EXPECT_EQ(m_spState->GetRenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(DeviceState(D3DRS_AMBIENT), 0u);
}

TEST_F(RenderStateTest, InitRenderStatePushesTheDefaultTables)
{
    // Make finds this device and keeps it, so only the cache is new.
    CreateDevice();
    D3D9_fn_vResetHooks();
    Make();
    // Float states are listed as bits: 0x42800000 is 64.0 and 0x3F800000 is 1.0. Each row is
    // checked in the cache and on the device.
    const struct
    {
        D3DRENDERSTATETYPE m_eState;
        ui32x m_uiValue;
    } akCases[] = {
        {D3DRS_LIGHTING, 1}, {D3DRS_POINTSIZE_MAX, 0x42800000u}, {D3DRS_FOGEND, 0x3F800000u},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_COLORWRITEENABLE3, 15}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        // Then InitRenderState's own values.
        {D3DRS_CULLMODE, D3DCULL_CW}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ZFUNC, D3DCMP_ALWAYS}, {D3DRS_ZWRITEENABLE, 0}, {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR},
        {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR}, {D3DRS_NORMALIZENORMALS, 1}, {D3DRS_ZENABLE, D3DZB_TRUE},
    };
    for (const auto &rkCase : akCases)
    {
        EXPECT_EQ(m_spState->GetRenderState(rkCase.m_eState), rkCase.m_uiValue) << rkCase.m_eState;
        EXPECT_EQ(DeviceState(rkCase.m_eState), rkCase.m_uiValue) << rkCase.m_eState;
    }
    // Initialisation's own cull mode changes only the current value. The saved copy still holds
    // the table's counter-clockwise entry, so the two differ right after start-up.
    EXPECT_EQ(m_spState->GetSavedRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_CCW));
    // The bound is the four stages given in Make. Each stage reads its own texture coordinate set,
    // and only stage 0 modulates; the later ones start disabled.
    for (ui32x uiStage = 0; uiStage < 4; uiStage++)
    {
        EXPECT_EQ(DeviceStage(uiStage, D3DTSS_TEXCOORDINDEX), uiStage);
        EXPECT_EQ(DeviceStage(uiStage, D3DTSS_COLOROP), ui32x(uiStage ? D3DTOP_DISABLE : D3DTOP_MODULATE));
        DWORD dw = 0;
        m_pkDevice->GetSamplerState(uiStage, D3DSAMP_DMAPOFFSET, &dw);
        EXPECT_EQ(dw, 256u);
    }
    // Only the engine's stages get defaults.
    EXPECT_EQ(m_spState->GetTextureStageState(4, D3DTSS_TEXCOORDINDEX), 0u);
}

// A device reset throws away the device's states but not the cache's. Initialisation has to bring
// both back to the same values, or the filter would later compare against states the device no
// longer has.
TEST_F(RenderStateTest, AfterADeviceResetStageZeroModulatesTextureAndCurrentAgain)
{
    Make();
    // Leaves the cache with values that differ from the defaults, so a cache that kept them over
    // the reset would be noticed.
    m_spState->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_spState->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Reset takes its parameters through a pointer it may write to, so it gets a copy and the
    // fixture's set stays as it was.
    D3DPRESENT_PARAMETERS kParams = m_kParams;
    ASSERT_EQ(m_pkDevice->Reset(&kParams), D3D_OK);
    m_spState->InitRenderState();
    EXPECT_EQ(DeviceStage(0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
    EXPECT_EQ(DeviceStage(0, D3DTSS_COLORARG1), ui32x(D3DTA_TEXTURE));
    EXPECT_EQ(DeviceStage(0, D3DTSS_COLORARG2), ui32x(D3DTA_CURRENT));
    EXPECT_EQ(DeviceStage(0, D3DTSS_ALPHAOP), ui32x(D3DTOP_SELECTARG1));
    // The device was checked above; this checks that the cache agrees with it.
    EXPECT_EQ(m_spState->GetTextureStageState(0, D3DTSS_COLOROP), ui32x(D3DTOP_MODULATE));
}

TEST_F(RenderStateTest, ZEnableAfterInitialisationFollowsDepthAndWBuffer)
{
    const struct
    {
        const char *m_pcPreset;
        bool m_b16Bit;
        // A W-buffer is chosen only when depth is 16 bits and the device supports one. The ff2
        // profile has none, so it gets an ordinary Z-buffer even at 16 bits.
        ui32x m_uiExpected;
    } akCases[] = {{"sm3", false, D3DZB_TRUE}, {"sm3", true, D3DZB_USEW}, {"ff2", true, D3DZB_TRUE}};
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(std::string(rkCase.m_pcPreset) + (rkCase.m_b16Bit ? " 16-bit depth" : ""));
        // The old cache is dropped before the profile under it changes; Make then builds one for
        // the new profile.
        m_spState = nullptr;
        UseProfile(D3D9_fn_roPreset(rkCase.m_pcPreset));
        Make(D3DCREATE_HARDWARE_VERTEXPROCESSING, rkCase.m_b16Bit);
        EXPECT_EQ(DeviceState(D3DRS_ZENABLE), rkCase.m_uiExpected);
    }
}

TEST_F(RenderStateTest, PropertiesBecomeRenderStates)
{
    Make();
    // A case holds a function that makes the property, so it is created when its turn comes, and
    // the list of states it must produce. States that are not listed are not checked.
    struct SCase
    {
        const char *m_pcWhat;
        std::function<NiPropertyPtr()> m_fnMake;
        std::vector<std::pair<D3DRENDERSTATETYPE, ui32x>> m_kExpected;
    };
    auto fnAlpha = [](ui16x _usFlags, ui8x _ucRef) {
        // The inner function runs long after fnAlpha has returned, so it must capture the flags
        // and the reference by value; references would dangle.
        return [=]() -> NiPropertyPtr {
            NiAlphaProperty *pk = new NiAlphaProperty;
            pk->SetFlags(_usFlags);
            pk->SetTestRef(_ucRef);
            return pk;
        };
    };
    // The depth comparison is given in the alpha property's enumeration, which the Z-buffer
    // property shares.
    auto fnZ = [](bool _bTest, bool _bWrite, NiAlphaProperty::TestFunction _e) {
        return [=]() -> NiPropertyPtr {
            NiZBufferProperty *pk = new NiZBufferProperty;
            pk->SetZBufferTest(_bTest);
            pk->SetZBufferWrite(_bWrite);
            pk->SetTestFunction(_e);
            return pk;
        };
    };
    // The three actions, the reference and the mask all differ from one another, so a value sent
    // to the wrong stencil state shows up.
    auto fnStencil = [](bool _bOn, NiStencilProperty::DrawMode _eMode) {
        return [=]() -> NiPropertyPtr {
            NiStencilProperty *pk = new NiStencilProperty;
            pk->SetStencilOn(_bOn);
            pk->SetStencilFunction(NiStencilProperty::TEST_LESSEQUAL);
            pk->SetStencilReference(3);
            pk->SetStencilMask(0xF0);
            pk->SetStencilFailAction(NiStencilProperty::ACTION_ZERO);
            pk->SetStencilPassZFailAction(NiStencilProperty::ACTION_INVERT);
            pk->SetStencilPassAction(NiStencilProperty::ACTION_REPLACE);
            pk->SetDrawMode(_eMode);
            return pk;
        };
    };
    // The flag word packs, from the lowest bit: blending on (bit 0), source factor (bits 1 to 4),
    // destination factor (bits 5 to 8), testing on (bit 9) and test function (bits 10 to 12).
    // 0x1201 thus has bit 0 set, both factors 0, bit 9 set and function 4. The stencil cases show
    // that the cull mode follows the draw mode even with the stencil test off: drawing clockwise
    // faces culls the counter-clockwise ones.
    const SCase akCases[] = {
        // Blending on, source 6 (source alpha), destination 7 (inverse source alpha).
        {"alpha 0x00ED", fnAlpha(0x00ED, 0), {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHATESTENABLE, 0}}},
        // Blending on, one and one; testing on with greater (4) against 128.
        {"alpha 0x1201", fnAlpha(0x1201, 128), {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 128}}},
        // Destination colour (4) into source alpha saturated (10); test never (7).
        {"alpha 0x1F49", fnAlpha(0x1F49, 5), {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR}, {D3DRS_DESTBLEND, D3DBLEND_SRCALPHASAT}, {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_NEVER}, {D3DRS_ALPHAREF, 5}}},
        // Function numbers past the table (15) fall back to the first entry.
        {"alpha 0x01FF", fnAlpha(0x01FF, 0), {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}}},
        {"alpha off", fnAlpha(0x00EC, 0), {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_ALPHATESTENABLE, 0}}},
        {"z test and write", fnZ(true, true, NiAlphaProperty::TEST_LESS), {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZFUNC, D3DCMP_LESS}, {D3DRS_ZWRITEENABLE, 1}}},
        {"z test only", fnZ(true, false, NiAlphaProperty::TEST_ALWAYS), {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZFUNC, D3DCMP_ALWAYS}, {D3DRS_ZWRITEENABLE, 0}}},
        {"z write only", fnZ(false, true, NiAlphaProperty::TEST_LESS), {{D3DRS_ZENABLE, D3DZB_FALSE}, {D3DRS_ZWRITEENABLE, 1}}},
        {"stencil on", fnStencil(true, NiStencilProperty::DRAW_CW), {{D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL}, {D3DRS_STENCILREF, 3}, {D3DRS_STENCILMASK, 0xF0}, {D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO}, {D3DRS_STENCILZFAIL, D3DSTENCILOP_INVERT}, {D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE}, {D3DRS_CULLMODE, D3DCULL_CCW}}},
        {"stencil off, both faces", fnStencil(false, NiStencilProperty::DRAW_BOTH), {{D3DRS_STENCILENABLE, 0}, {D3DRS_CULLMODE, D3DCULL_NONE}}},
        {"stencil off, counter-clockwise", fnStencil(false, NiStencilProperty::DRAW_CCW), {{D3DRS_CULLMODE, D3DCULL_CW}}},
        {"wireframe", []() -> NiPropertyPtr { NiWireframeProperty *pk = new NiWireframeProperty; pk->SetWireframe(true); return pk; }, {{D3DRS_FILLMODE, D3DFILL_WIREFRAME}}},
        {"flat shading", []() -> NiPropertyPtr { NiShadeProperty *pk = new NiShadeProperty; pk->SetSmooth(false); return pk; }, {{D3DRS_SHADEMODE, D3DSHADE_FLAT}}},
        {"dither", []() -> NiPropertyPtr { NiDitherProperty *pk = new NiDitherProperty; pk->SetDithering(true); return pk; }, {{D3DRS_DITHERENABLE, 1}}},
        {"specular", []() -> NiPropertyPtr { NiSpecularProperty *pk = new NiSpecularProperty; pk->SetSpecular(true); return pk; }, {{D3DRS_SPECULARENABLE, 1}}},
    };
    for (const SCase &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        // Puts the defaults back first, so a state left over from the previous case cannot make
        // this one pass.
        m_spState->InitRenderState();
        NiPropertyPtr spProperty = rkCase.m_fnMake();
        NiPropertyStatePtr spState = new NiPropertyState;
        // Only the property under test is set here; a new property state supplies the rest.
        spState->SetProperty(spProperty);
        m_spState->UpdateRenderState(spState);
        for (auto [eState, uiValue] : rkCase.m_kExpected)
        {
            EXPECT_EQ(m_spState->GetRenderState(eState), uiValue) << eState;
            EXPECT_EQ(DeviceState(eState), uiValue) << eState;
        }
    }
    // The default material is shared beyond this test, so renderer data attached to it during the
    // updates is dropped while the cache still exists.
    m_spState->PurgeMaterial(NiGetDefaultMaterialProperty());
}

TEST_F(RenderStateTest, CullModeByDrawModeAndSwapFlag)
{
    Make();
    // Rows are draw modes 0 to 3, columns are the swap flag off and on. A mirrored view turns the
    // winding round, so the flag exchanges the two cull modes; mode 3 draws both faces and has
    // nothing to exchange.
    const ui32x aauiExpected[4][2] = {{D3DCULL_CW, D3DCULL_CCW}, {D3DCULL_CW, D3DCULL_CCW}, {D3DCULL_CCW, D3DCULL_CW}, {D3DCULL_NONE, D3DCULL_NONE}};
    NiPointer<NiStencilProperty> spStencil = new NiStencilProperty;
    for (i32x iMode = 0; iMode < 4; iMode++)
        for (bool bSwap : {false, true})
        {
            spStencil->SetDrawMode(NiStencilProperty::DrawMode(iMode));
            // The flag is set before SetStencil, which is the call that works out the cull mode
            // from the draw mode and the flag.
            m_spState->SetLeftRightSwap(bSwap);
            m_spState->SetStencil(spStencil);
            EXPECT_EQ(DeviceState(D3DRS_CULLMODE), aauiExpected[iMode][bSwap]) << "mode " << iMode << " swap " << bSwap;
        }
}

TEST_F(RenderStateTest, FogFromDepthRangeAndFactor)
{
    Make();
    m_spState->SetCameraNearAndFar(10.0f, 110.0f);
    EXPECT_EQ(m_spState->GetCameraDepthRange(), 100.0f);
    // The factor is 1 / value - 1, so 0.5 gives 1.
    m_spState->SetMaxFogValue(0.5f);
    EXPECT_EQ(m_spState->GetMaxFogFactor(), 1.0f);
    NiPointer<NiFogProperty> spFog = new NiFogProperty;
    spFog->SetFog(true);
    // A fraction of the camera's depth range: 0.25 * 100 makes the fog 25 units deep.
    spFog->SetDepth(0.25f);
    spFog->SetFogColor(NiColor(1.0f, 0.5f, 0.0f));
    const struct
    {
        NiFogProperty::FogFunction m_eFunction;
        ui32x m_uiEnable;
        ui32x m_uiTable;
        ui32x m_uiVertex;
        ui32x m_uiRange;
    } akCases[] = {
        {NiFogProperty::FOG_Z_LINEAR, 1, D3DFOG_LINEAR, D3DFOG_NONE, 0},
        {NiFogProperty::FOG_RANGE_SQ, 1, D3DFOG_NONE, D3DFOG_LINEAR, 1},
        {NiFogProperty::FOG_VERTEX_ALPHA, 0, D3DFOG_NONE, D3DFOG_LINEAR, 1},
    };
    // The function decides only the four mode states. Vertex-alpha fog keeps the device's fog
    // switched off but sets the other modes like range fog.
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_eFunction);
        spFog->SetFogFunction(rkCase.m_eFunction);
        m_spState->SetFog(spFog);
        EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), rkCase.m_uiEnable);
        EXPECT_EQ(DeviceState(D3DRS_FOGTABLEMODE), rkCase.m_uiTable);
        EXPECT_EQ(DeviceState(D3DRS_FOGVERTEXMODE), rkCase.m_uiVertex);
        EXPECT_EQ(DeviceState(D3DRS_RANGEFOGENABLE), rkCase.m_uiRange);
        // With fog 25 deep, density is 1 / 25, start is far minus depth, 110 - 25 = 85, and end is
        // far plus depth times the factor, 110 + 25 * 1 = 135.
        EXPECT_FLOAT_EQ(fn_fBits(DeviceState(D3DRS_FOGDENSITY)), 1.0f / 25.0f);
        EXPECT_FLOAT_EQ(fn_fBits(DeviceState(D3DRS_FOGSTART)), 85.0f);
        EXPECT_FLOAT_EQ(fn_fBits(DeviceState(D3DRS_FOGEND)), 135.0f);
        // The green half is 0.5 * 255 = 127.5, cut off to 127 (0x7F) and not rounded up; alpha is
        // filled with 0xFF.
        EXPECT_EQ(DeviceState(D3DRS_FOGCOLOR), 0xFFFF7F00u);
    }
    // Without table fog only the range flag follows the function.
    m_spState = nullptr;
    UseProfile(D3D9_fn_roPreset("ff2"));
    Make();
    // The cache is a new one, so the camera range has to be given again.
    m_spState->SetCameraNearAndFar(10.0f, 110.0f);
    spFog->SetFogFunction(NiFogProperty::FOG_RANGE_SQ);
    m_spState->SetFog(spFog);
    EXPECT_EQ(DeviceState(D3DRS_FOGTABLEMODE), ui32x(D3DFOG_NONE));
    EXPECT_EQ(DeviceState(D3DRS_RANGEFOGENABLE), 1u);
    spFog->SetFog(false);
    D3D9_fn_vResetHooks();
    m_spState->SetFog(spFog);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), 0u);
    // With fog off only the enable flag is sent; the remaining fog states keep their old values on
    // the device.
    EXPECT_EQ(Calls("SetRenderState"), 1u);
}

// The factor divides by the fog value, so zero would divide by zero and a negative value would
// turn the sign. Both are raised to 0.00001, which gives a factor of about 99,999.
TEST_F(RenderStateTest, MaxFogValueAtOrBelowZeroBecomesATinyPositiveValue)
{
    Make();
    for (f32x f : {0.0f, -3.0f})
    {
        m_spState->SetMaxFogValue(f);
        EXPECT_EQ(m_spState->GetMaxFogValue(), 0.00001f);
        EXPECT_FLOAT_EQ(m_spState->GetMaxFogFactor(), 1.0f / 0.00001f - 1.0f);
    }
}

TEST_F(RenderStateTest, AWBufferRequestWithoutWBufferIsIgnored)
{
    for (const char *pcPreset : {"sm3", "ff2"})
    {
        SCOPED_TRACE(pcPreset);
        m_spState = nullptr;
        UseProfile(D3D9_fn_roPreset(pcPreset));
        Make();
        bool bHasW = std::string(pcPreset) == "sm3";
        // The request is checked against the device: sm3 accepts it, ff2 leaves the setting at 0.
        m_spState->SetUseWBuffer(true);
        EXPECT_EQ(m_spState->GetUseWBuffer(), bHasW ? 1u : 0u);
        NiPointer<NiZBufferProperty> spZ = new NiZBufferProperty;
        // The depth mode reaches the device through the Z-buffer property, which is where a
        // refused request must fall back to the ordinary Z-buffer.
        m_spState->SetZBuffer(spZ);
        EXPECT_EQ(DeviceState(D3DRS_ZENABLE), ui32x(bHasW ? D3DZB_USEW : D3DZB_TRUE));
    }
}

TEST_F(RenderStateTest, MaterialIsSentOncePerRevision)
{
    Make();
    NiPointer<NiMaterialProperty> spA = new NiMaterialProperty;
    NiPointer<NiMaterialProperty> spB = new NiMaterialProperty;
    spA->SetDiffuseColor(NiColor(1.0f, 0.5f, 0.25f));
    spA->SetAlpha(0.5f);
    spA->SetShineness(12.0f);
    // The call counts are running totals. Repeating spA sends nothing and a new revision sends it
    // again. Going to spB and back costs two calls even though spA's revision did not change,
    // because the device holds only one material at a time.
    const struct
    {
        NiMaterialProperty *m_pkMaterial;
        ui32x m_uiNewRevision; // 0: unchanged
        ui32x m_uiCalls;
    } akSteps[] = {
        {spA, 0, 1}, {spA, 0, 1}, {spA, 2, 2}, {spA, 0, 2}, {spB, 0, 3}, {spA, 0, 4}, {spA, 0, 4}, {spA, 3, 5},
    };
    for (const auto &rkStep : akSteps)
    {
        if (rkStep.m_uiNewRevision)
            rkStep.m_pkMaterial->SetRevisionID(rkStep.m_uiNewRevision);
        m_spState->SetMaterial(rkStep.m_pkMaterial);
        EXPECT_EQ(Calls("SetMaterial"), rkStep.m_uiCalls);
    }
    // The last step sent spA. Its alpha goes into both the diffuse and the ambient colour, and its
    // shininess becomes the power.
    D3DMATERIAL9 kSent;
    ASSERT_EQ(m_pkDevice->GetMaterial(&kSent), D3D_OK);
    EXPECT_EQ(kSent.Diffuse.r, 1.0f);
    EXPECT_EQ(kSent.Diffuse.g, 0.5f);
    EXPECT_EQ(kSent.Diffuse.a, 0.5f);
    EXPECT_EQ(kSent.Ambient.a, 0.5f);
    EXPECT_EQ(kSent.Power, 12.0f);
    // A purged material is rebuilt and sent again.
    m_spState->PurgeMaterial(spA);
    EXPECT_EQ(spA->GetRendererData(), nullptr);
    EXPECT_EQ(m_spState->GetLastMaterial(), nullptr);
    m_spState->SetMaterial(spA);
    EXPECT_EQ(Calls("SetMaterial"), 6u);
    // After initialisation the default material counts as current but is sent with the next one.
    m_spState->InitRenderState();
    m_spState->SetMaterial(NiGetDefaultMaterialProperty());
    // The repeat is filtered, so initialisation and both calls together add one to the six counted
    // so far.
    m_spState->SetMaterial(NiGetDefaultMaterialProperty());
    EXPECT_EQ(Calls("SetMaterial"), 7u);
    // The cache frees what it still holds (spB, the default) when it goes.
    m_spState = nullptr;
    EXPECT_EQ(spB->GetRendererData(), nullptr);
    EXPECT_EQ(NiGetDefaultMaterialProperty()->GetRendererData(), nullptr);
}

TEST_F(RenderStateTest, BoneCountsAndModelScales)
{
    Make();
    // Direct3D blending leaves the last weight out because it follows from the others, so 2, 3 and
    // 4 bones need 1, 2 and 3 weights. A single bone also uses one weight; none, or more than
    // four, switches blending off. The second row for 4 checks that blending comes back after it
    // was off.
    const struct
    {
        ui16x m_usBones;
        ui32x m_uiBlend;
    } akBones[] = {{0, D3DVBF_DISABLE}, {1, D3DVBF_1WEIGHTS}, {2, D3DVBF_1WEIGHTS}, {3, D3DVBF_2WEIGHTS}, {4, D3DVBF_3WEIGHTS}, {5, D3DVBF_DISABLE}, {4, D3DVBF_3WEIGHTS}, {200, D3DVBF_DISABLE}};
    for (const auto &rkCase : akBones)
    {
        m_spState->SetBoneCount(rkCase.m_usBones);
        EXPECT_EQ(DeviceState(D3DRS_VERTEXBLEND), rkCase.m_uiBlend) << rkCase.m_usBones << " bones";
    }
    // Normals need normalising again once the model scale is not 1. Differences up to 0.01 are
    // tolerated, so 0.99 and 1.01 leave it off and 1.02 turns it on. The forced flag or the bone
    // flag turns it on even at scale 1.
    const struct
    {
        f32x m_fScale;
        bool m_bForce;
        bool m_bBones;
        ui32x m_uiNormalize;
    } akScales[] = {{1.0f, false, false, 0}, {0.99f, false, false, 0}, {1.01f, false, false, 0}, {1.02f, false, false, 1},
                    {0.5f, false, false, 1}, {1.0f, true, false, 1}, {1.0f, false, true, 1}};
    for (const auto &rkCase : akScales)
    {
        // Both flags are set on each pass, so one left from the previous row cannot leak in, and
        // they come before the transform, after which the state is read.
        m_spState->SetForceNormalizeNormals(rkCase.m_bForce);
        m_spState->SetInternalNormalizeNormals(rkCase.m_bBones);
        NiTransform kTransform;
        kTransform.m_fScale = rkCase.m_fScale;
        m_spState->SetModelTransform(kTransform);
        EXPECT_EQ(DeviceState(D3DRS_NORMALIZENORMALS), rkCase.m_uiNormalize) << rkCase.m_fScale;
    }
    m_spState->SetDepthBias(Test_fn_dwF(0.5f));
    EXPECT_EQ(m_spState->GetDepthBias(), Test_fn_dwF(0.5f));
    m_spState->DisableAlpha();
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(DeviceState(D3DRS_ALPHATESTENABLE), 0u);
}

TEST_F(RenderStateTest, VertexFormatsAndDeclarations)
{
    Make();
    const D3DVERTEXELEMENT9 akElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *pkDeclaration = nullptr;
    ASSERT_EQ(m_pkDevice->CreateVertexDeclaration(akElements, &pkDeclaration), D3D_OK);
    D3D9_fn_vResetHooks();

    // A format of 0 stands for none and is not sent.
    m_spState->SetFVF(0);
    EXPECT_EQ(Calls("SetFVF"), 0u);
    m_spState->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    m_spState->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(Calls("SetFVF"), 1u);
    m_spState->SaveShaderState();
    // A format and a declaration exclude each other: setting the declaration makes the cached
    // format 0, and setting a format further down makes the declaration null.
    m_spState->SetDeclaration(pkDeclaration, true);
    EXPECT_EQ(m_spState->GetFVF(), 0u);
    EXPECT_EQ(m_spState->GetDeclaration(), pkDeclaration);
    // While a declaration is in use, clearing a format does nothing; the same format is sent again.
    m_spState->ClearFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The same format as before, but the declaration has replaced it, so the filter must not treat
    // this as a repeat.
    m_spState->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(Calls("SetFVF"), 2u);
    EXPECT_EQ(m_spState->GetDeclaration(), nullptr);
    // Clearing the current format leaves position only, not none.
    m_spState->ClearFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(m_spState->GetFVF(), ui32x(D3DFVF_XYZ));
    DWORD dwFVF = 0;
    m_pkDevice->GetFVF(&dwFVF);
    EXPECT_EQ(dwFVF, ui32x(D3DFVF_XYZ));
    m_spState->SetDeclaration(pkDeclaration);
    // Clearing the declaration in use must remove it from the cache and from the device, since the
    // object is released at the end of the test.
    m_spState->ClearDeclaration(pkDeclaration);
    EXPECT_EQ(m_spState->GetDeclaration(), nullptr);
    IDirect3DVertexDeclaration9 *pkOnDevice = nullptr;
    m_pkDevice->GetVertexDeclaration(&pkOnDevice);
    EXPECT_EQ(pkOnDevice, nullptr);
    // Shaders never saved restore to none without a device call.
    m_spState->InitShaderState();
    D3D9_fn_vResetHooks();
    m_spState->RestoreVertexShader();
    m_spState->RestorePixelShader();
    m_spState->RestoreShaderState();
    EXPECT_EQ(Calls("SetVertexShader") + Calls("SetPixelShader") + Calls("SetVertexDeclaration"), 0u);
    // The three restores together send one vertex format and no shader or declaration.
    EXPECT_EQ(Calls("SetFVF"), 1u);
    // A count of 0 shows that neither the cache nor the device still holds a reference.
    EXPECT_EQ(pkDeclaration->Release(), 0u);
}

TEST_F(RenderStateTest, TexturesAndDisabledStages)
{
    Make();
    IDirect3DTexture9 *pkTexture = nullptr;
    ASSERT_EQ(m_pkDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pkTexture, nullptr), D3D_OK);
    D3D9_fn_vResetHooks();
    // The filter works per slot: the repeat on slot 0 is dropped, while the same texture on slot 2
    // is a separate call.
    m_spState->SetTexture(0, pkTexture);
    m_spState->SetTexture(0, pkTexture);
    m_spState->SetTexture(2, pkTexture);
    EXPECT_EQ(Calls("SetTexture"), 2u);
    // Takes the texture out of both slots that hold it, one device call each, which brings the
    // total from 2 to 4.
    m_spState->ClearTexture(pkTexture);
    EXPECT_EQ(m_spState->GetTexture(0), nullptr);
    EXPECT_EQ(m_spState->GetTexture(2), nullptr);
    EXPECT_EQ(Calls("SetTexture"), 4u);
    // Slot 5 is the last of the six textures and lies past the four stages, so it shows whether
    // disabling stages also empties the slots beyond them.
    m_spState->SetTexture(5, pkTexture);
    m_spState->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // Stage 1 was switched on just before, so its disabled operation must come from this call.
    m_spState->DisableTextureStagesFrom(1);
    EXPECT_EQ(m_spState->GetTextureStageState(1, D3DTSS_COLOROP), ui32x(D3DTOP_DISABLE));
    EXPECT_EQ(m_spState->GetTexture(5), nullptr);
    m_spState->ClearTextureList();
    IDirect3DBaseTexture9 *pkBound = nullptr;
    m_pkDevice->GetTexture(0, &pkBound);
    EXPECT_EQ(pkBound, nullptr);
    // The caller's reference is the only one left once the slots are empty; a forgotten binding
    // would keep the count above 0.
    EXPECT_EQ(pkTexture->Release(), 0u);
}

TEST_F(RenderStateTest, SoftwareVertexProcessingSwitchesOnlyOnAMixedDevice)
{
    Make(D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // A hardware device cannot switch, so the request changes neither the cache nor the device.
    m_spState->SetSoftwareVertexProcessing(true);
    EXPECT_FALSE(m_spState->GetSoftwareVertexProcessing());
    EXPECT_EQ(Calls("SetSoftwareVertexProcessing"), 0u);
    // The cache goes first and then the device. With none left, Make creates one with the new
    // behaviour flags and does not reuse the old.
    m_spState = nullptr;
    ReleaseDevice();
    Make(D3DCREATE_MIXED_VERTEXPROCESSING);
    // A mixed device starts out in hardware mode.
    EXPECT_FALSE(m_spState->GetSoftwareVertexProcessing());
    m_spState->SetSoftwareVertexProcessing(true);
    m_spState->SetSoftwareVertexProcessing(true);
    EXPECT_TRUE(m_spState->GetSoftwareVertexProcessing());
    EXPECT_EQ(Calls("SetSoftwareVertexProcessing"), 1u);
    EXPECT_TRUE(m_pkDevice->GetSoftwareVertexProcessing());
    m_spState = nullptr;
    ReleaseDevice();
    UseProfile(D3D9_fn_roPreset("swvp"));
    Make(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    // A software device is in software mode from the start, without a call to switch it.
    EXPECT_TRUE(m_spState->GetSoftwareVertexProcessing());
}

TEST_F(RenderStateTest, ConstantFilesAreSizedPerShaderVersion)
{
    D3D9_SProfile kSoftwareFloats = D3D9_fn_roPreset("sm3");
    // A limit of 0 says the hardware offers no float vertex constants. On a mixed device software
    // processing still does, so the file is expected to have 8,192 registers.
    kSoftwareFloats.m_oCaps.MaxVertexShaderConst = 0;
    const struct
    {
        const char *m_pcWhat;
        D3D9_SProfile m_kProfile;
        DWORD m_dwBehaviour;
        ui32x m_auiCounts[NiD3DShaderConstantManager::FILE_COUNT]; // vf, pf, vi, pi, vb, pb
    } akCases[] = {
        {"sm3", D3D9_fn_roPreset("sm3"), D3DCREATE_HARDWARE_VERTEXPROCESSING, {256, 224, 16, 16, 16, 16}},
        {"sm2", D3D9_fn_roPreset("sm2"), D3DCREATE_HARDWARE_VERTEXPROCESSING, {256, 32, 16, 16, 0, 0}},
        {"ff2", D3D9_fn_roPreset("ff2"), D3DCREATE_HARDWARE_VERTEXPROCESSING, {0, 0, 0, 0, 0, 0}},
        {"swvp", D3D9_fn_roPreset("swvp"), D3DCREATE_SOFTWARE_VERTEXPROCESSING, {8192, 32, 0, 16, 0, 0}},
        {"no vertex constants, mixed", kSoftwareFloats, D3DCREATE_MIXED_VERTEXPROCESSING, {8192, 224, 16, 16, 16, 16}},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        m_spState = nullptr;
        UseProfile(rkCase.m_kProfile);
        Make(rkCase.m_dwBehaviour);
        // The loop turns the column number into a File value, so the columns of m_auiCounts must
        // stay in the order of that enumeration.
        for (ui32x ui = 0; ui < NiD3DShaderConstantManager::FILE_COUNT; ui++)
            EXPECT_EQ(m_spState->GetConstantManager()->GetCount(NiD3DShaderConstantManager::File(ui)), rkCase.m_auiCounts[ui]) << "file " << ui;
    }
}

TEST_F(RenderStateTest, ConstantsAreCommittedInRangesAndOrder)
{
    Make();
    NiD3DShaderConstantManager *pkConstants = m_spState->GetConstantManager();
    // Eight floats are two registers of four, so the counts passed below are in registers and not
    // in floats.
    const f32x afA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const i32x aiB[4] = {9, 10, 11, 12};
    const BOOL abC[3] = {TRUE, FALSE, TRUE};
    // This marks registers 10 and 11, the next call register 4. The commit sends one range per
    // file from the lowest to the highest: 4 to 11, hence "4 8" in the expected log, with the
    // untouched registers 5 to 9 going along at their current values.
    EXPECT_TRUE(pkConstants->SetVertexShaderConstantF(10, afA, 2));
    EXPECT_TRUE(pkConstants->SetVertexShaderConstantF(4, afA, 1));
    // Registers 223 here and 15 below are the last of their files, the highest that may be
    // accepted.
    EXPECT_TRUE(pkConstants->SetPixelShaderConstantF(223, afA, 1));
    EXPECT_TRUE(pkConstants->SetVertexShaderConstantI(15, aiB, 1));
    EXPECT_TRUE(pkConstants->SetPixelShaderConstantB(1, abC, 3));
    EXPECT_TRUE(pkConstants->SetVertexShaderConstantB(0, abC, 1));
    EXPECT_TRUE(pkConstants->SetPixelShaderConstantI(0, aiB, 1));
    // Past the end of a file.
    EXPECT_FALSE(pkConstants->SetVertexShaderConstantF(255, afA, 2));
    EXPECT_FALSE(pkConstants->SetPixelShaderConstantF(224, afA, 1));
    EXPECT_FALSE(pkConstants->SetVertexShaderConstantI(16, aiB, 1));
    EXPECT_FALSE(pkConstants->SetPixelShaderConstantB(14, abC, 3));
    // In 32 bits this start plus 2 wraps round to 1, so a plain check of the sum would let it
    // through. It must be refused all the same.
    EXPECT_FALSE(pkConstants->SetVertexShaderConstantF(0xFFFFFFFFu, afA, 2));

    D3D9_fn_roHooks().m_bLog = true;
    m_spState->CommitShaderConstants();
    // The first commit clears the ranges, so the second sends nothing and the log holds each range
    // once.
    m_spState->CommitShaderConstants();
    D3D9_fn_roHooks().m_bLog = false;
    // Floats go first, then booleans, then integers, and within each kind the vertex file before
    // the pixel file. This order does not depend on the order in which the constants were set.
    const std::vector<std::string> kExpected = {
        "SetVertexShaderConstantF 4 8", "SetPixelShaderConstantF 223 1", "SetVertexShaderConstantB 0 1",
        "SetPixelShaderConstantB 1 3", "SetVertexShaderConstantI 15 1", "SetPixelShaderConstantI 0 1",
    };
    // The log holds each call's name, then its range.
    std::vector<std::string> kRanges;
    // Lines without a space are the bare call names; only the ranges are compared.
    for (const std::string &rkLine : D3D9_fn_roHooks().m_oLog)
        if (rkLine.find(' ') != std::string::npos)
            kRanges.push_back(rkLine);
    EXPECT_EQ(kRanges, kExpected);
    f32x afOnDevice[8] = {};
    ASSERT_EQ(m_pkDevice->GetVertexShaderConstantF(10, afOnDevice, 2), D3D_OK);
    EXPECT_EQ(afOnDevice[7], 8.0f);
    ASSERT_EQ(m_pkDevice->GetVertexShaderConstantF(4, afOnDevice, 1), D3D_OK);
    EXPECT_EQ(afOnDevice[0], 1.0f);

    // With save the range's old values go to the second array.
    const f32x afNew[4] = {-1, -2, -3, -4};
    EXPECT_TRUE(pkConstants->SetVertexShaderConstantF(10, afNew, 1, true));
    // The files store raw 32-bit words, so floats are read back through fn_fBits. The saved
    // register holds the 1.0 set earlier, the current one the new -1.0.
    const ui32x *puiSaved = pkConstants->GetSaved(NiD3DShaderConstantManager::VERTEX_FLOAT, 10);
    EXPECT_EQ(fn_fBits(puiSaved[0]), 1.0f);
    EXPECT_EQ(fn_fBits(pkConstants->GetCurrent(NiD3DShaderConstantManager::VERTEX_FLOAT, 10)[0]), -1.0f);
}

// On a mixed device register 8000 can be stored, but it can be sent only while software processing
// is on.
TEST_F(RenderStateTest, SoftwareOnlyVertexConstantsWaitForSoftwareProcessing)
{
    D3D9_SProfile kProfile = D3D9_fn_roPreset("sm3");
    kProfile.m_oCaps.MaxVertexShaderConst = 0;
    UseProfile(kProfile);
    Make(D3DCREATE_MIXED_VERTEXPROCESSING);
    const f32x af[4] = {1, 2, 3, 4};
    EXPECT_TRUE(m_spState->GetConstantManager()->SetVertexShaderConstantF(8000, af, 1));
    m_spState->CommitShaderConstants();
    EXPECT_EQ(Calls("SetVertexShaderConstantF"), 0u);
    // The commit clears the range although nothing was sent. Switching to software later does not
    // send it by itself, so the caller has to set the constant again.
    EXPECT_FALSE(m_spState->GetConstantManager()->IsDirty(NiD3DShaderConstantManager::VERTEX_FLOAT));
    m_spState->SetSoftwareVertexProcessing(true);
    // The same values as before still mark the range as changed; constants are not filtered by
    // comparing them with the current ones.
    EXPECT_TRUE(m_spState->GetConstantManager()->SetVertexShaderConstantF(8000, af, 1));
    m_spState->CommitShaderConstants();
    EXPECT_EQ(Calls("SetVertexShaderConstantF"), 1u);
}

TEST_F(RenderStateTest, ErrorNames)
{
    // The last three rows are results without a name of their own. Success is among them, so the
    // text "UNKNOWN!" does not by itself mean that a call failed.
    const struct
    {
        HRESULT m_hResult;
        const char *m_pcName;
    } akCases[] = {
        {E_FAIL, "E_FAIL"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"}, {E_INVALIDARG, "E_INVALIDARG"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"}, {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
        {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"}, {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
        {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"}, {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
        {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"}, {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
        {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"}, {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
        {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"}, {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
        {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"}, {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"}, {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"}, {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"}, {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"}, {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3D_OK, "UNKNOWN!"}, {D3DERR_DRIVERINVALIDCALL, "UNKNOWN!"}, {E_NOINTERFACE, "UNKNOWN!"},
    };
    for (const auto &rkCase : akCases)
        EXPECT_STREQ(NiDX9RenderState::GetErrorString(rkCase.m_hResult), rkCase.m_pcName);
}
