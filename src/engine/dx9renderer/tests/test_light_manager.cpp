// The light manager on the stand-in's device: lighting and material sources by texturing and
// vertex-colour properties, the ambient sum, which lights count, the Direct3D records, and the
// device calls it saves.
#include "TestDX9.h"
#include "engine/dx9renderer/NiDX9LightManager.h"
#include "engine/main/NiSourceTexture.h"
#include <cmath>

namespace
{
// Runs the light manager against a render-state cache and a device, with one shared effect state,
// one texturing property and one vertex-colour property. A test adds lights with AddLight, calls
// Draw, then checks either what the device now holds or how many device calls were recorded.
class LightManagerTest : public DX9Test
{
protected:
    void SetUp() override
    {
        DX9Test::SetUp();
        CreateDevice();
        NiDX9RenderState::CreateParams kParams;
        kParams.m_pkDevice = m_pkDevice;
        kParams.m_kCaps = Caps();
        m_spState = NiDX9RenderState::Create(kParams);
        m_spState->InitRenderState();
        m_spLights = new NiDX9LightManager(m_spState, m_pkDevice);
        m_spEffects = new NiDynamicEffectState;
        m_spVertexColor = new NiVertexColorProperty;
        m_spTexturing = new NiTexturingProperty;
        // Set-up may have made device calls of its own, so the records are cleared here and Calls
        // counts from the start of the test body.
        D3D9_fn_vResetHooks();
    }
    void TearDown() override
    {
        // The manager goes first, while the lights, the render-state cache and the device it works
        // with still exist. The cache follows before the base class takes its part down.
        m_spLights = nullptr;
        m_spEffects = nullptr;
        m_kLights.clear();
        m_spState = nullptr;
        DX9Test::TearDown();
    }
    // The returned raw pointer stays valid for the whole test because m_kLights keeps a reference.
    // The default ambient colour is half grey, not black, so a point light that leaked into the
    // ambient sum would show.
    template <class T>
    T *AddLight(f32x _fDimmer = 1.0f, const NiColor &_rkAmbient = NiColor(0.5f, 0.5f, 0.5f))
    {
        T *pkLight = new T;
        pkLight->SetDimmer(_fDimmer);
        pkLight->SetAmbientColor(_rkAmbient);
        m_kLights.push_back(pkLight);
        m_spEffects->AddEffect(pkLight);
        return pkLight;
    }
    void Draw(const NiDynamicEffectState *_pkEffects = nullptr)
    {
        // The cast gives both arms of the conditional the same raw pointer type, since one is a
        // plain pointer and the other a smart pointer.
        m_spLights->SetState(_pkEffects ? _pkEffects : static_cast<const NiDynamicEffectState *>(m_spEffects), m_spTexturing, m_spVertexColor);
    }
    DWORD DeviceState(D3DRENDERSTATETYPE _eState)
    {
        DWORD dw = 0;
        EXPECT_EQ(m_pkDevice->GetRenderState(_eState, &dw), D3D_OK);
        return dw;
    }
    // b starts as FALSE, so a light whose index the device rejects without writing b counts as
    // off. That covers lights the manager skipped.
    bool DeviceLightOn(NiLight *_pkLight)
    {
        BOOL b = FALSE;
        m_pkDevice->GetLightEnable(ui32x(_pkLight->GetIndex()), &b);
        return b != FALSE;
    }

    NiDX9RenderStatePtr m_spState;
    NiDX9LightManagerPtr m_spLights;
    NiDynamicEffectStatePtr m_spEffects;
    NiPointer<NiVertexColorProperty> m_spVertexColor;
    NiPointer<NiTexturingProperty> m_spTexturing;
    // These references keep the lights alive while tests use raw pointers to them. A light made
    // without AddLight has to be held here or in a local list.
    std::vector<NiDynamicEffectPtr> m_kLights;
};
} // namespace

TEST_F(LightManagerTest, AReplaceModeBaseTextureTurnsLightingOffWhateverTheLights)
{
    AddLight<NiPointLight>();
    AddLight<NiAmbientLight>();
    NiSourceTexturePtr spTexture = NiSourceTexture::Create("textures\\base.dds");
    m_spTexturing->AssignBaseTexture(spTexture);
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_REPLACE);
    Draw();
    EXPECT_EQ(DeviceState(D3DRS_LIGHTING), 0u);
    // The texture replaces the lit colour, so no light is sent or enabled, neither the point light
    // nor the ambient light.
    EXPECT_EQ(Calls("SetLight") + Calls("LightEnable"), 0u);
    m_spTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    Draw();
    EXPECT_EQ(DeviceState(D3DRS_LIGHTING), 1u);
    // One call for two lights: the point light takes a device light, while an ambient light only
    // feeds the ambient render state. The count was not reset, but the first draw added nothing to
    // it.
    EXPECT_EQ(Calls("LightEnable"), 1u);
    // TearDown does not clear m_spTexturing, so a texture left on the property could live until
    // the fixture object is destroyed, after the base class has been taken down.
    m_spTexturing->AssignBaseTexture(nullptr);
}

TEST_F(LightManagerTest, AmbientLightsSumPerChannelAndSaturate)
{
    // Each channel is the sum of dimmer times colour, clamped to 1, then scaled by 255 and
    // truncated. One half gives 127.5, so 7F; two halves reach 1.0 and give FF, where adding
    // converted bytes would give FE. "dimmed" has green 0.25, which is 63.75 and so 3F. A dimmer
    // of 0.005 would still give 01 if it counted, so the 00 shows that the light is skipped, while
    // 0.01 counts and gives 2.55, so 02.
    const struct
    {
        const char *m_pcWhat;
        std::vector<std::pair<f32x, NiColor>> m_kLights; // dimmer, ambient colour
        ui32x m_uiAmbient;
    } akCases[] = {
        {"none", {}, 0xFF000000u},
        {"one half grey", {{1.0f, NiColor(0.5f, 0.5f, 0.5f)}}, 0xFF7F7F7Fu},
        {"two half grey", {{1.0f, NiColor(0.5f, 0.5f, 0.5f)}, {1.0f, NiColor(0.5f, 0.5f, 0.5f)}}, 0xFFFFFFFFu},
        {"three half grey", {{1.0f, NiColor(0.5f, 0.5f, 0.5f)}, {1.0f, NiColor(0.5f, 0.5f, 0.5f)}, {1.0f, NiColor(0.5f, 0.5f, 0.5f)}}, 0xFFFFFFFFu},
        {"red saturates alone", {{2.0f, NiColor(1.0f, 0.0f, 0.25f)}}, 0xFFFF007Fu},
        {"dimmed", {{0.5f, NiColor(1.0f, 0.5f, 0.0f)}}, 0xFF7F3F00u},
        {"too dim", {{0.005f, NiColor(1.0f, 1.0f, 1.0f)}}, 0xFF000000u},
        {"just bright enough", {{0.01f, NiColor(1.0f, 1.0f, 1.0f)}}, 0xFF020202u},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(rkCase.m_pcWhat);
        NiDynamicEffectStatePtr spEffects = new NiDynamicEffectState;
        // Keeps a reference to each light of the case until the draw and the switch-off below are
        // done.
        std::vector<NiDynamicEffectPtr> kKeep;
        for (auto [fDimmer, kColor] : rkCase.m_kLights)
        {
            NiAmbientLight *pkLight = new NiAmbientLight;
            pkLight->SetDimmer(fDimmer);
            pkLight->SetAmbientColor(kColor);
            kKeep.push_back(pkLight);
            spEffects->AddEffect(pkLight);
        }
        Draw(spEffects);
        EXPECT_EQ(DeviceState(D3DRS_AMBIENT), rkCase.m_uiAmbient);
        // Ends the case like a frame, so that nothing carries over from an effect state about to
        // be destroyed to the next one, which may even get the same address.
        m_spLights->DisableLights();
    }
}

TEST_F(LightManagerTest, LightsThatCountAndTheirRecords)
{
    NiPointLight *pkTooDim = AddLight<NiPointLight>(0.005f);
    NiPointLight *pkDim = AddLight<NiPointLight>(0.01f);
    NiPointLight *pkOff = AddLight<NiPointLight>();
    pkOff->SetSwitch(false);
    NiSpotLight *pkSpot = AddLight<NiSpotLight>(0.5f);
    pkSpot->SetSpotAngle(45.0f);
    pkSpot->SetSpotExponent(3.0f);
    pkSpot->SetDiffuseColor(NiColor(1.0f, 0.5f, 0.0f));
    pkSpot->SetLinearAttenuation(0.25f);
    NiDirectionalLight *pkSun = AddLight<NiDirectionalLight>();
    Draw();
    EXPECT_FALSE(DeviceLightOn(pkTooDim));
    EXPECT_TRUE(DeviceLightOn(pkDim));
    EXPECT_FALSE(DeviceLightOn(pkOff));
    EXPECT_TRUE(DeviceLightOn(pkSpot));
    EXPECT_TRUE(DeviceLightOn(pkSun));
    // Of five lights, the one dimmed to 0.005 and the one switched off are left out. A dimmer of
    // exactly 0.01 is enough to count.
    EXPECT_EQ(m_spLights->GetEnabledCount(), 3u);
    EXPECT_EQ(Calls("SetLight"), 3u);
    // All these lights have a half-grey ambient colour, yet the global ambient stays black,
    // because only NiAmbientLight adds to that sum.
    EXPECT_EQ(DeviceState(D3DRS_AMBIENT), 0xFF000000u);

    D3DLIGHT9 kSpot;
    ASSERT_EQ(m_pkDevice->GetLight(ui32x(pkSpot->GetIndex()), &kSpot), D3D_OK);
    EXPECT_EQ(kSpot.Type, D3DLIGHT_SPOT);
    // The engine's spot angle runs from the axis to the edge of the cone, while Phi is the full
    // cone, so 45 degrees becomes 90 degrees, or pi/2.
    EXPECT_FLOAT_EQ(kSpot.Phi, 3.14159265f / 2.0f);
    EXPECT_EQ(kSpot.Theta, 0.0f);
    EXPECT_EQ(kSpot.Falloff, 3.0f);
    EXPECT_EQ(kSpot.Attenuation1, 0.25f);
    // The square root of the largest float is the greatest range Direct3D 9 allows; its square
    // still fits in a float.
    EXPECT_FLOAT_EQ(kSpot.Range, std::sqrt(3.402823466e38f));
    // The dimmer is multiplied into the colour: 1.0 * 0.5 = 0.5 for red and 0.5 * 0.5 = 0.25 for
    // green.
    EXPECT_EQ(kSpot.Diffuse.r, 0.5f);
    EXPECT_EQ(kSpot.Diffuse.g, 0.25f);
    EXPECT_EQ(kSpot.Diffuse.a, 0.0f);
    EXPECT_EQ(kSpot.Direction.x, 1.0f);
    D3DLIGHT9 kSun;
    ASSERT_EQ(m_pkDevice->GetLight(ui32x(pkSun->GetIndex()), &kSun), D3D_OK);
    EXPECT_EQ(kSun.Type, D3DLIGHT_DIRECTIONAL);
    D3DLIGHT9 kPoint;
    ASSERT_EQ(m_pkDevice->GetLight(ui32x(pkDim->GetIndex()), &kPoint), D3D_OK);
    EXPECT_EQ(kPoint.Type, D3DLIGHT_POINT);
    EXPECT_EQ(m_spLights->GetEntry(pkDim)->m_uiIndex, ui32x(pkDim->GetIndex()));
    // The link runs both ways: the manager finds the entry by light, and the light carries the
    // entry as its renderer data, with the same device index in both.
    EXPECT_EQ(pkDim->GetRendererData(), m_spLights->GetEntry(pkDim));
}

TEST_F(LightManagerTest, OnlyChangesReachTheDevice)
{
    NiPointLight *pkA = AddLight<NiPointLight>();
    NiPointLight *pkB = AddLight<NiPointLight>();
    Draw();
    EXPECT_EQ(Calls("SetLight"), 2u);
    EXPECT_EQ(Calls("LightEnable"), 2u);
    // The same effect state again: nothing at all.
    D3D9_fn_vResetHooks();
    Draw();
    EXPECT_EQ(Calls("SetLight") + Calls("LightEnable"), 0u);

    // Another state sharing one light: the other is switched off, the new one on.
    NiDynamicEffectStatePtr spOther = new NiDynamicEffectState;
    spOther->AddEffect(pkB);
    NiPointLight *pkC = new NiPointLight;
    m_kLights.push_back(pkC);
    spOther->AddEffect(pkC);
    Draw(spOther);
    // Counts since the last reset. pkB is already on the device and on, so only pkC's record is
    // sent, and the two enable calls are pkA off and pkC on.
    EXPECT_EQ(Calls("SetLight"), 1u);
    EXPECT_EQ(Calls("LightEnable"), 2u);
    EXPECT_FALSE(DeviceLightOn(pkA));
    EXPECT_TRUE(DeviceLightOn(pkB));
    EXPECT_TRUE(DeviceLightOn(pkC));

    // A new revision is sent once; a new frame turns everything off.
    pkB->IncRevisionID();
    Draw();
    // The count still includes pkC's record from the draw before, so just one was added, for pkB's
    // new revision. pkA is switched on again without being resent, since its record is unchanged.
    EXPECT_EQ(Calls("SetLight"), 2u);
    D3D9_fn_vResetHooks();
    m_spLights->DisableLights();
    // The last draw left pkA and pkB on and pkC off, and a light that is already off costs no
    // call.
    EXPECT_EQ(Calls("LightEnable"), 2u);
    EXPECT_EQ(m_spLights->GetEnabledCount(), 0u);
    Draw();
    // Two calls from switching off plus two from switching on again. The records stayed on the
    // device in between, so no SetLight is needed.
    EXPECT_EQ(Calls("LightEnable"), 4u);
    EXPECT_EQ(Calls("SetLight"), 0u);
}

TEST_F(LightManagerTest, RemovedAndReleasedLightsAreForgotten)
{
    NiPointLight *pkA = AddLight<NiPointLight>();
    NiPointLight *pkB = AddLight<NiPointLight>();
    Draw();
    // The light is still in the effect state; only the manager's entry, the light's renderer data
    // and the device's enable flag are cleared.
    m_spLights->RemoveLight(pkA);
    EXPECT_FALSE(DeviceLightOn(pkA));
    EXPECT_EQ(pkA->GetRendererData(), nullptr);
    EXPECT_EQ(m_spLights->GetEntry(pkA), nullptr);
    EXPECT_EQ(m_spLights->GetEntryCount(), 1u);
    m_spLights->ReleaseLights();
    EXPECT_FALSE(DeviceLightOn(pkB));
    EXPECT_EQ(pkB->GetRendererData(), nullptr);
    EXPECT_EQ(m_spLights->GetEntryCount(), 0u);
    // Drawn again, the lights come back with fresh records.
    D3D9_fn_vResetHooks();
    Draw();
    // Unlike DisableLights, which keeps the records, releasing drops them, so both lights have to
    // be sent again.
    EXPECT_EQ(Calls("SetLight"), 2u);
    EXPECT_TRUE(DeviceLightOn(pkA));
}

TEST_F(LightManagerTest, VertexColourModesChooseLightingAndMaterialSources)
{
    AddLight<NiPointLight>();
    // The rows run in order on one manager, and the last one depends on the row before it.
    // Emissive-only lighting with vertex colours as the emissive source turns lighting off and
    // leaves the material sources as they were: emissive from the material, ambient and diffuse
    // from COLOR1. LIGHTING_E enables no lights in any row, LIGHTING_E_A_D enables the one point
    // light.
    const struct
    {
        NiVertexColorProperty::LightingMode m_eLighting;
        NiVertexColorProperty::SourceVertexMode m_eSource;
        ui32x m_uiLighting;
        ui32x m_uiEmissive;
        ui32x m_uiAmbientDiffuse;
        ui32x m_uiEnabled;
    } akCases[] = {
        {NiVertexColorProperty::LIGHTING_E_A_D, NiVertexColorProperty::SOURCE_IGNORE, 1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 1},
        {NiVertexColorProperty::LIGHTING_E_A_D, NiVertexColorProperty::SOURCE_EMISSIVE, 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, 1},
        {NiVertexColorProperty::LIGHTING_E, NiVertexColorProperty::SOURCE_IGNORE, 1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 0},
        {NiVertexColorProperty::LIGHTING_E_A_D, NiVertexColorProperty::SOURCE_AMB_DIFF, 1, D3DMCS_MATERIAL, D3DMCS_COLOR1, 1},
        {NiVertexColorProperty::LIGHTING_E, NiVertexColorProperty::SOURCE_AMB_DIFF, 1, D3DMCS_MATERIAL, D3DMCS_COLOR1, 0},
        {NiVertexColorProperty::LIGHTING_E, NiVertexColorProperty::SOURCE_EMISSIVE, 0, D3DMCS_MATERIAL, D3DMCS_COLOR1, 0},
    };
    for (const auto &rkCase : akCases)
    {
        SCOPED_TRACE(std::to_string(rkCase.m_eLighting) + " " + std::to_string(rkCase.m_eSource));
        m_spVertexColor->SetLightingMode(rkCase.m_eLighting);
        m_spVertexColor->SetSourceMode(rkCase.m_eSource);
        Draw();
        EXPECT_EQ(DeviceState(D3DRS_LIGHTING), rkCase.m_uiLighting);
        EXPECT_EQ(DeviceState(D3DRS_EMISSIVEMATERIALSOURCE), rkCase.m_uiEmissive);
        EXPECT_EQ(DeviceState(D3DRS_AMBIENTMATERIALSOURCE), rkCase.m_uiAmbientDiffuse);
        EXPECT_EQ(DeviceState(D3DRS_DIFFUSEMATERIALSOURCE), rkCase.m_uiAmbientDiffuse);
        EXPECT_EQ(m_spLights->GetEnabledCount(), rkCase.m_uiEnabled);
    }
    m_spLights->ResetRenderStates();
    EXPECT_EQ(DeviceState(D3DRS_LIGHTING), 0u);
    // The last row left this source at COLOR1, so reading the material here proves that the reset
    // wrote it.
    EXPECT_EQ(DeviceState(D3DRS_AMBIENTMATERIALSOURCE), ui32x(D3DMCS_MATERIAL));
}
