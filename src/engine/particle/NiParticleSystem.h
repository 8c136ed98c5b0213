// The particle system: a sprite object whose data is an NiPSysData, advanced once per
// update by its ordered modifiers; in world space its particles carry world coordinates.
#pragma once
#include "engine/main/NiParticles.h"
#include "engine/particle/NiPSysData.h"
#include "engine/particle/NiPSysModifier.h"
#include <map>
#include <string>
#include <vector>

class NiParticleSystem : public NiParticles
{
    NiDeclareRTTI;

public:
    NiParticleSystem();
    // Makes an NiPSysData of the arrays (taken over) its model data.
    NiParticleSystem(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                     NiParticleInfo *_pkInfo, bool _bWorldSpace);
    ~NiParticleSystem() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiParticleSystem; }

    // Always selective with transforms, never rigid, whatever the controllers.
    void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid) override;
    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateDownFlagged(f32x _fTime) override;
    void PropagateDownRigid(f32x _fTime) override;
    // In world space the particles already hold world positions: translation and rotation drop.
    void ComputeWorldTransform() override;
    void ComputeWorldBound() override;
    void SetModelData(NiGeometryData *_pkModelData) override;

    // One update step at this time (the update controller's scaled time).
    virtual void UpdateSystem(f32x _fTime);

    // In order; equal orders keep the order of adding. The name map takes the last of a name.
    void AddModifier(NiPSysModifier *_pkModifier);
    // Takes the modifier of that name out of the list and the map; false when there is none.
    bool RemoveModifierByName(const char *_pcName);
    NiPSysModifier *GetModifierByName(const char *_pcName) const;
    ui32x GetModifierCount() const { return ui32x(m_kModifierList.size()); }
    NiPSysModifier *GetModifierAt(ui32x _uiIndex) const { return m_kModifierList[_uiIndex]; }

    // Every modifier prepares a particle an emitter has just filled.
    void InitializeNewParticle(ui16x _usNewParticle);

    NiPSysData *GetPSysData() const;
    bool GetWorldSpace() const { return m_bWorldSpace; }
    void SetWorldSpace(bool _bWorldSpace) { m_bWorldSpace = _bWorldSpace; }
    f32x GetLastTime() const { return m_fLastTime; }
    bool GetResetSystem() const { return m_bResetSystem; }
    void SetResetSystem(bool _bReset) { m_bResetSystem = _bReset; }

protected:
    void ResetParticleSystem();
    void CopyMembers(NiParticleSystem *_pkClone, NiCloningProcess &_rkCloning);
    void InsertModifier(NiPSysModifier *_pkModifier);

    bool m_bWorldSpace;
    std::vector<NiPSysModifierPtr> m_kModifierList;
    // Not counted: the list keeps the modifiers alive.
    std::map<std::string, NiPSysModifier *> m_kModifierMap;
    f32x m_fLastTime;
    bool m_bResetSystem;
};

typedef NiPointer<NiParticleSystem> NiParticleSystemPtr;
