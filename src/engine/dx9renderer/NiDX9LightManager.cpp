// The light manager's state choice, light updates and Direct3D light records.
#include "engine/dx9renderer/NiDX9LightManager.h"
#include <cfloat>
#include <cmath>
#include <cstring>

// Chooses the fixed-function lighting states for an object and keeps the Direct3D lights in step
// with its effect state. SetState picks the material colour sources and decides whether lighting
// runs, then calls UpdateLights when the effect state or the light switch differs from the last
// update. UpdateLights creates an entry per light on first use, refreshes it when the light's
// revision changes, and enables or disables device lights by comparing with the list already
// enabled. Entries live until their light is removed or the manager goes.
NiDX9LightManager::NiDX9LightManager(NiDX9RenderState *_pkRenderState, IDirect3DDevice9 *_pkDevice)
    : m_pkRenderState(_pkRenderState), m_pkDevice(_pkDevice)
{
    if (m_pkDevice)
        m_pkDevice->AddRef();
    // Writes through m_pkRenderState without a test, so the render-state cache has to exist before
    // this manager is made.
    ResetRenderStates();
}

NiDX9LightManager::~NiDX9LightManager()
{
    // Lights still listed are alive: a light that goes is removed first.
    for (auto &rkPair : m_kEntries)
    {
        // The light's renderer data points at the entry about to be deleted, so it is cleared
        // first.
        rkPair.first->SetRendererData(nullptr);
        delete rkPair.second;
    }
    m_kEntries.clear();
    m_kEnabled.clear();
    if (m_pkDevice)
        m_pkDevice->Release();
}

void NiDX9LightManager::ResetRenderStates()
{
    m_pkRenderState->SetRenderState(D3DRS_AMBIENT, 0);
    m_pkRenderState->SetRenderState(D3DRS_LIGHTING, 0);
    m_pkRenderState->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    m_pkRenderState->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    m_pkRenderState->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    // The fields below mirror the states just written: vertex colour mode 0 stands for the three
    // sources taken from the material. Changing one side without the other would make SetState
    // skip writes it needs.
    m_uiApplyMode = 0;
    m_bLightsEnabled = false;
    m_iVertexColorMode = 0;
    m_pkLastEffects = nullptr;
    m_bLastLightsEnabled = false;
}

// Ambient and diffuse share one source. The caller has to update m_iVertexColorMode to match.
void NiDX9LightManager::SetMaterialSources(ui32x _uiEmissive, ui32x _uiAmbientDiffuse)
{
    m_pkRenderState->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, _uiEmissive);
    m_pkRenderState->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, _uiAmbientDiffuse);
    m_pkRenderState->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, _uiAmbientDiffuse);
}

void NiDX9LightManager::SetState(const NiDynamicEffectState *_pkEffects, const NiTexturingProperty *_pkTexturing, const NiVertexColorProperty *_pkVertexColor)
{
    if (_pkTexturing)
    {
        m_uiApplyMode = _pkTexturing->GetApplyMode();
        if (_pkTexturing->GetBaseTexture() && m_uiApplyMode == NiTexturingProperty::APPLY_REPLACE)
        {
            // The texture replaces the lit colour.
            m_pkRenderState->SetRenderState(D3DRS_LIGHTING, 0);
            return;
        }
    }
    // An object without a vertex colour property is lit in full and ignores its vertex colours.
    i32x iLighting = _pkVertexColor ? _pkVertexColor->GetLightingMode() : NiVertexColorProperty::LIGHTING_E_A_D;
    i32x iSource = _pkVertexColor ? _pkVertexColor->GetSourceMode() : NiVertexColorProperty::SOURCE_IGNORE;
    if (iLighting == NiVertexColorProperty::LIGHTING_E_A_D)
    {
        // The sources are written only when the mode changes, with m_iVertexColorMode remembering
        // the last one.
        if (iSource != m_iVertexColorMode)
        {
            switch (iSource)
            {
            case NiVertexColorProperty::SOURCE_EMISSIVE: SetMaterialSources(D3DMCS_COLOR1, D3DMCS_MATERIAL); break;
            case NiVertexColorProperty::SOURCE_AMB_DIFF: SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_COLOR1); break;
            default: SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_MATERIAL); break;
            }
            m_iVertexColorMode = iSource;
        }
        m_bLightsEnabled = true;
    }
    else
    {
        if (iSource == NiVertexColorProperty::SOURCE_EMISSIVE)
        {
            // Emissive only, from the vertex colours: the colours are drawn unlit.
            m_pkRenderState->SetRenderState(D3DRS_LIGHTING, 0);
            return;
        }
        // Lighting stays switched on below, but with this flag off UpdateLights disables the
        // listed lights and sets a black ambient, which leaves the emissive part.
        m_bLightsEnabled = false;
        // Emissive taken from vertex colours would show in this mode, so that source goes back to
        // the material. Other modes stay as they are, and the field still records them.
        if (m_iVertexColorMode == NiVertexColorProperty::SOURCE_EMISSIVE)
        {
            SetMaterialSources(D3DMCS_MATERIAL, D3DMCS_MATERIAL);
            m_iVertexColorMode = 0;
        }
    }
    m_pkRenderState->SetRenderState(D3DRS_LIGHTING, 1);
    // Compares the pointer, not the contents: the same effect state with the same flag skips the
    // light update. DisableLights and ReleaseLights clear the pointer, so the next call with a
    // non-null effect state that gets this far updates again.
    if (_pkEffects == m_pkLastEffects && m_bLightsEnabled == m_bLastLightsEnabled)
        return;
    UpdateLights(_pkEffects);
    m_pkLastEffects = _pkEffects;
    m_bLastLightsEnabled = m_bLightsEnabled;
}

void NiDX9LightManager::UpdateLights(const NiDynamicEffectState *_pkEffects)
{
    // Each enabled light is first marked as unwanted, the walk below marks those still in use, and
    // the final loop disables the rest. Lights common to two successive objects thus need no
    // device call to stay enabled.
    for (LightEntry *pkEntry : m_kEnabled)
        pkEntry->m_bKeep = false;
    f32x afAmbient[3] = {0.0f, 0.0f, 0.0f};
    if (m_bLightsEnabled && _pkEffects)
    {
        const NiTPointerList<NiDynamicEffect *> &rkLights = _pkEffects->GetLightList();
        for (NiTListIterator kPos = rkLights.GetHeadPos(); kPos;)
        {
            NiLight *pkLight = static_cast<NiLight *>(rkLights.GetNext(kPos));
            // Lights that are off or dimmed below 0.01 are passed over, and so get disabled at the
            // end if they were enabled.
            if (!pkLight || !pkLight->GetSwitch() || pkLight->GetDimmer() < 0.01f)
                continue;
            if (pkLight->GetEffectType() == NiDynamicEffect::AMBIENT_LIGHT)
            {
                const NiColor &rkColor = pkLight->GetAmbientColor();
                // Ambient lights take no device light; they add up into the single ambient render
                // state. A dimmer of 0.5 and a red of 0.4 add 0.2.
                afAmbient[0] += pkLight->GetDimmer() * rkColor.r;
                afAmbient[1] += pkLight->GetDimmer() * rkColor.g;
                afAmbient[2] += pkLight->GetDimmer() * rkColor.b;
                continue;
            }
            // The lookup inserts a null entry for an unknown light, and the reference lets the new
            // entry be stored straight into the map.
            LightEntry *&rpkEntry = m_kEntries[pkLight];
            if (!rpkEntry)
            {
                rpkEntry = new LightEntry;
                rpkEntry->m_uiIndex = ui32x(pkLight->GetIndex());
                pkLight->SetRendererData(rpkEntry);
            }
            LightEntry *pkEntry = rpkEntry;
            // Position, colour and dimmer reach the device only when the light's revision number
            // differs from the one stored here.
            if (pkEntry->m_uiRevision != pkLight->GetRevisionID())
            {
                FillLight(pkEntry->m_kLight, pkLight);
                pkEntry->m_uiRevision = pkLight->GetRevisionID();
                if (m_pkDevice)
                    m_pkDevice->SetLight(pkEntry->m_uiIndex, &pkEntry->m_kLight);
            }
            // The flag must agree with membership in m_kEnabled: it prevents a light from being
            // listed twice, and Forget relies on it to know whether to unlink the entry.
            if (!pkEntry->m_bEnabled)
            {
                if (m_pkDevice)
                    m_pkDevice->LightEnable(pkEntry->m_uiIndex, TRUE);
                pkEntry->m_bEnabled = true;
                m_kEnabled.push_front(pkEntry);
            }
            pkEntry->m_bKeep = true;
        }
    }
    for (auto it = m_kEnabled.begin(); it != m_kEnabled.end();)
    {
        LightEntry *pkEntry = *it;
        if (pkEntry->m_bKeep)
        {
            ++it;
            continue;
        }
        if (m_pkDevice)
            m_pkDevice->LightEnable(pkEntry->m_uiIndex, FALSE);
        pkEntry->m_bEnabled = false;
        // Erasing hands back the next position, so the loop goes on without touching the removed
        // node.
        it = m_kEnabled.erase(it);
    }
    // Each channel saturates at 255 rather than carrying into the next.
    ui32x auiChannels[3];
    for (ui32x ui = 0; ui < 3; ui++)
    {
        // The fraction is cut off: 0.5 gives 127.5 and becomes 127, while 1.2 gives 306 and
        // becomes 255. Negative sums become 0.
        f32x fValue = afAmbient[ui] * 255.0f;
        auiChannels[ui] = fValue >= 255.0f ? 255u : fValue > 0.0f ? ui32x(fValue) : 0u;
    }
    // Opaque alpha, then red, green and blue: channels 255, 127 and 0 give 0xFFFF7F00.
    m_pkRenderState->SetRenderState(D3DRS_AMBIENT, 0xFF000000u + auiChannels[0] * 0x10000u + auiChannels[1] * 0x100u + auiChannels[2]);
}

void NiDX9LightManager::FillLight(D3DLIGHT9 &_rkLight, const NiLight *_pkLight)
{
    // Fields that do not apply to a light type, such as the range of a directional light, stay
    // zero.
    std::memset(&_rkLight, 0, sizeof(_rkLight));
    switch (_pkLight->GetEffectType())
    {
    case NiDynamicEffect::DIR_LIGHT:
    {
        const NiPoint3 &rkDir = static_cast<const NiDirectionalLight *>(_pkLight)->GetWorldDirection();
        _rkLight.Type = D3DLIGHT_DIRECTIONAL;
        _rkLight.Direction = {rkDir.x, rkDir.y, rkDir.z};
        break;
    }
    case NiDynamicEffect::POINT_LIGHT:
    case NiDynamicEffect::SPOT_LIGHT:
    {
        // Spot lights share this path for position and attenuation; the type is then overwritten
        // and the cone added.
        const NiPointLight *pkPoint = static_cast<const NiPointLight *>(_pkLight);
        const NiPoint3 &rkPos = pkPoint->GetWorldTranslate();
        _rkLight.Type = D3DLIGHT_POINT;
        _rkLight.Position = {rkPos.x, rkPos.y, rkPos.z};
        _rkLight.Attenuation0 = pkPoint->GetConstantAttenuation();
        _rkLight.Attenuation1 = pkPoint->GetLinearAttenuation();
        _rkLight.Attenuation2 = pkPoint->GetQuadraticAttenuation();
        // The largest range Direct3D 9 accepts, so the attenuation factors alone decide how the
        // light fades with distance.
        _rkLight.Range = std::sqrt(FLT_MAX);
        if (_pkLight->GetEffectType() == NiDynamicEffect::SPOT_LIGHT)
        {
            const NiSpotLight *pkSpot = static_cast<const NiSpotLight *>(_pkLight);
            const NiPoint3 &rkDir = pkSpot->GetWorldDirection();
            _rkLight.Type = D3DLIGHT_SPOT;
            _rkLight.Direction = {rkDir.x, rkDir.y, rkDir.z};
            // A zero inner cone makes the light fall off from the axis outwards. For the outer
            // cone, an engine angle of 45 gives 45 * pi / 90, about 1.571 radians, which is a full
            // cone of 90 degrees.
            _rkLight.Theta = 0.0f;
            // The engine's angle is the half angle in degrees; Direct3D wants the full cone in radians.
            _rkLight.Phi = pkSpot->GetSpotAngle() * 3.14159265f / 90.0f;
            _rkLight.Falloff = pkSpot->GetSpotExponent();
        }
        break;
    }
    default:
        break;
    }
    f32x fDimmer = _pkLight->GetDimmer();
    // D3DLIGHT9 has no intensity field, so the dimmer is multiplied into each colour: 0.8 at a
    // dimmer of 0.5 becomes 0.4.
    auto fnScaled = [fDimmer](const NiColor &_rk) { return D3DCOLORVALUE{_rk.r * fDimmer, _rk.g * fDimmer, _rk.b * fDimmer, 0.0f}; };
    _rkLight.Ambient = fnScaled(_pkLight->GetAmbientColor());
    _rkLight.Diffuse = fnScaled(_pkLight->GetDiffuseColor());
    _rkLight.Specular = fnScaled(_pkLight->GetSpecularColor());
}

// Switches the lights off but keeps their entries, so an unchanged light later needs just
// LightEnable and not a new SetLight.
void NiDX9LightManager::DisableLights()
{
    for (LightEntry *pkEntry : m_kEnabled)
    {
        if (m_pkDevice)
            m_pkDevice->LightEnable(pkEntry->m_uiIndex, FALSE);
        pkEntry->m_bEnabled = false;
    }
    m_kEnabled.clear();
    m_pkLastEffects = nullptr;
}

void NiDX9LightManager::Forget(std::map<NiLight *, LightEntry *>::iterator _kIt)
{
    LightEntry *pkEntry = _kIt->second;
    // The entry has to leave the enabled list before it is deleted, or the next UpdateLights would
    // walk over a dangling pointer.
    if (pkEntry->m_bEnabled)
    {
        if (m_pkDevice)
            m_pkDevice->LightEnable(pkEntry->m_uiIndex, FALSE);
        m_kEnabled.remove(pkEntry);
    }
    // Writes to the light, so the light must still be alive here. The map node is erased last
    // because its key and value are needed until then.
    _kIt->first->SetRendererData(nullptr);
    delete pkEntry;
    m_kEntries.erase(_kIt);
}

void NiDX9LightManager::RemoveLight(NiLight *_pkLight)
{
    // A light that never got an entry is ignored.
    auto it = m_kEntries.find(_pkLight);
    if (it != m_kEntries.end())
        Forget(it);
}

void NiDX9LightManager::ReleaseLights()
{
    // Forget erases the node it is given, so each round starts again from the beginning of the
    // map.
    while (!m_kEntries.empty())
        Forget(m_kEntries.begin());
    m_pkLastEffects = nullptr;
}

const NiDX9LightManager::LightEntry *NiDX9LightManager::GetEntry(const NiLight *_pkLight) const
{
    // The map is keyed by non-const pointers, hence the cast. Using find keeps a query from
    // inserting an empty entry; a light that UpdateLights has not registered gives null.
    auto it = m_kEntries.find(const_cast<NiLight *>(_pkLight));
    return it == m_kEntries.end() ? nullptr : it->second;
}
