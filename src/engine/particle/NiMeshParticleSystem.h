// Mesh particle systems: a scene object drawn per particle. The data keeps a container node
// whose child i is particle i's mesh and pools of spare meshes per generation; the mesh
// update modifier hands out meshes from templates and places them every update.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/particle/NiParticleSystem.h"
#include <memory>
#include <vector>

class NiMeshPSysData : public NiPSysData
{
    NiDeclareRTTI;

public:
    NiMeshPSysData();
    // Takes the arrays over, as NiPSysData does; the container starts empty.
    NiMeshPSysData(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations, NiParticleInfo *_pkInfo,
                   ui32x _uiDefaultPoolSize, bool _bFillPoolsOnLoad);
    ~NiMeshPSysData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    static NiObject *CreateObject() { return new NiMeshPSysData; }

    // Meshes of slots that stop being live are dropped (not pooled).
    void SetActiveVertexCount(ui16x _usActive) override;
    // The dead particle's mesh goes back to its generation's pool; the last one's follows it.
    void RemoveParticle(ui16x _usIndex) override;
    // The added particles' meshes become visible.
    void ResolveAddedParticles() override;

    void ResizePools(ui32x _uiCount);
    void FillPool(ui32x _uiGeneration, NiAVObject *_pkMesh);
    NiAVObjectPtr TakeMeshFromPool(ui32x _uiGeneration);
    void ReturnMeshToPool(ui32x _uiGeneration, NiAVObject *_pkMesh);
    ui32x GetPoolCount() const { return ui32x(m_kPools.size()); }
    // 0 for an empty pool slot.
    ui32x GetPoolCapacity(ui32x _uiGeneration) const;
    ui32x GetPoolSize(ui32x _uiGeneration) const;

    NiNode *GetContainerNode() const { return m_spParticleMeshes; }
    void SetContainerNode(NiNode *_pkNode) { m_spParticleMeshes = _pkNode; }
    bool GetFillPoolsOnLoad() const { return m_bFillPoolsOnLoad; }
    void SetFillPoolsOnLoad(bool _b) { m_bFillPoolsOnLoad = _b; }
    ui32x GetDefaultPoolSize() const { return m_uiDefaultPoolSize; }
    void SetDefaultPoolSize(ui32x _ui) { m_uiDefaultPoolSize = _ui; }

protected:
    struct Pool
    {
        ui32x m_uiCapacity = 0;
        std::vector<NiAVObjectPtr> m_kMeshes;
    };

    NiNodePtr m_spParticleMeshes;
    bool m_bFillPoolsOnLoad;
    ui32x m_uiDefaultPoolSize;
    std::vector<std::unique_ptr<Pool>> m_kPools;
};

typedef NiPointer<NiMeshPSysData> NiMeshPSysDataPtr;

class NiMeshParticleSystem : public NiParticleSystem
{
    NiDeclareRTTI;

public:
    NiMeshParticleSystem() = default;
    // With an NiMeshPSysData of those arrays and a container node.
    NiMeshParticleSystem(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                         NiParticleInfo *_pkInfo, bool _bWorldSpace, ui32x _uiDefaultPoolSize);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiMeshParticleSystem; }

    void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid) override;
    // The update controller runs last, after the container is placed.
    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateProperties(NiPropertyState *_pkState) override;
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    // Places the container at the system's world transform.
    void ComputeWorldTransform() override;
    // The container's bound.
    void ComputeWorldBound() override;
    // The meshes are drawn, not sprites.
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;

    NiNode *GetContainerNode() const;
};

typedef NiPointer<NiMeshParticleSystem> NiMeshParticleSystemPtr;

class NiPSysMeshUpdateModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    static constexpr ui32x ORDER = 6500;

    NiPSysMeshUpdateModifier();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    // Old files get one pool per template; newer ones may fill their pools now.
    void PostLinkObject(NiStream &_rkStream) override;
    static NiObject *CreateObject() { return new NiPSysMeshUpdateModifier; }

    // Places every live particle's mesh and animates it by the particle's age.
    bool Update(f32x _fTime, NiPSysData *_pkData) override;
    // A pooled mesh or a clone of the generation's template, hidden until the particle is live.
    void InitializeNewParticle(NiPSysData *_pkData, ui16x _usNewParticle) override;

    ui32x GetMeshCount() const { return ui32x(m_kMeshes.size()); }
    NiAVObject *GetMeshAt(ui32x _uiIndex) const { return _uiIndex < m_kMeshes.size() ? m_kMeshes[_uiIndex] : nullptr; }
    void SetMeshAt(ui32x _uiIndex, NiAVObject *_pkMesh);

protected:
    std::vector<NiAVObjectPtr> m_kMeshes;
    bool m_bOldPools = false;
};
