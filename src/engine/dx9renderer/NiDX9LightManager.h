// NiDX9LightManager: turns the engine lights that reach a geometry into the device's lights,
// one D3DLIGHT9 per light kept until the light goes, enabling exactly the current geometry's
// lights, summing the ambient lights into the ambient render state and setting lighting and the
// material sources from the texturing and vertex-colour properties.
#pragma once
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiTexturingProperty.h"
#include <list>
#include <map>

class NiDX9LightManager : public NiRefObject
{
public:
    // One per engine light seen; the light keeps a pointer to it as its renderer data.
    struct LightEntry
    {
        D3DLIGHT9 m_kLight;
        ui32x m_uiRevision = 0;
        ui32x m_uiIndex = 0;
        bool m_bKeep = false;
        bool m_bEnabled = false;
    };

    // Holds a reference on the device; the cache outlives the manager.
    NiDX9LightManager(NiDX9RenderState *_pkRenderState, IDirect3DDevice9 *_pkDevice);
    ~NiDX9LightManager() override;

    // After a device reset: lighting off, material sources from the material, nothing cached.
    void ResetRenderStates();
    void SetState(const NiDynamicEffectState *_pkEffects, const NiTexturingProperty *_pkTexturing, const NiVertexColorProperty *_pkVertexColor);
    // At the start of a frame: every light off.
    void DisableLights();
    void RemoveLight(NiLight *_pkLight);
    // On device loss: every entry goes.
    void ReleaseLights();

    const LightEntry *GetEntry(const NiLight *_pkLight) const;
    ui32x GetEnabledCount() const { return ui32x(m_kEnabled.size()); }
    ui32x GetEntryCount() const { return ui32x(m_kEntries.size()); }

private:
    void UpdateLights(const NiDynamicEffectState *_pkEffects);
    void SetMaterialSources(ui32x _uiEmissive, ui32x _uiAmbientDiffuse);
    static void FillLight(D3DLIGHT9 &_rkLight, const NiLight *_pkLight);
    void Forget(std::map<NiLight *, LightEntry *>::iterator _kIt);

    NiDX9RenderState *m_pkRenderState;
    IDirect3DDevice9 *m_pkDevice;
    std::map<NiLight *, LightEntry *> m_kEntries;
    std::list<LightEntry *> m_kEnabled;
    const NiDynamicEffectState *m_pkLastEffects = nullptr;
    bool m_bLastLightsEnabled = false;
    ui32x m_uiApplyMode = 0;
    bool m_bLightsEnabled = false;
    i32x m_iVertexColorMode = 0;
};

typedef NiPointer<NiDX9LightManager> NiDX9LightManagerPtr;
