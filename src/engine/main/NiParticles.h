// Point-sprite geometry: NiParticlesData (one particle per vertex with a radius, a size and
// optionally a rotation; only the first active ones are drawn) and NiParticles; particle
// meshes, which show a scene-graph subtree per particle instead of a sprite. The particle
// systems derive from these classes, so the virtual operations keep their order.
#pragma once
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiQuaternion.h"

class NiParticlesData : public NiGeometryData
{
    NiDeclareRTTI;

public:
    NiParticlesData();
    // Radii and sizes all 1; every particle active; the rotations are taken over.
    NiParticlesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiQuaternion *_pkRotations);
    ~NiParticlesData() override;

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiParticlesData; }
    // The old rotating-particle data: the same class with per-particle rotations.
    static NiObject *CreateRotatingObject();

    void SetActiveVertexCount(ui16x _usActive) override;
    ui16x GetActiveVertexCount() const override { return m_usActive; }
    // Sprites have no normals of their own to compute.
    void ComputeNormals() override {}
    // The last active particle moves into the slot; one particle fewer is active.
    virtual void RemoveParticle(ui16x _usIndex);

    // Free the old array and take the new one over.
    void ReplaceRadii(f32x *_pfRadii);
    void ReplaceSizes(f32x *_pfSizes);
    void ReplaceRotations(NiQuaternion *_pkRotations);

    f32x *GetRadii() const { return m_pfRadii; }
    f32x *GetSizes() const { return m_pfSizes; }
    NiQuaternion *GetRotations() const { return m_pkRotations; }
    ui16x GetActiveCount() const { return m_usActive; }
    bool HasRotationsClass() const { return m_bRotationsClass != 0; }

protected:
    // Particle meshes and rotating-particle data carry rotations in every file version.
    ui8x m_bRotationsClass;
    f32x *m_pfRadii;
    ui16x m_usActive;
    f32x *m_pfSizes;
    NiQuaternion *m_pkRotations;
};

typedef NiPointer<NiParticlesData> NiParticlesDataPtr;

class NiParticles : public NiGeometry
{
    NiDeclareRTTI;

public:
    NiParticles() = default;
    explicit NiParticles(NiParticlesData *_pkModelData) : NiGeometry(_pkModelData) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void LinkObject(NiStream &_rkStream) override;
    // Particles are lit but take no texture effects.
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    // Particles change every frame.
    void ComputeConsistency(bool _bAssumeHardwareSkinning) override;
    static NiObject *CreateObject() { return new NiParticles; }

protected:
    void RenderWith(NiRenderer *_pkRenderer) override;
};

typedef NiPointer<NiParticles> NiParticlesPtr;

class NiParticleMeshesData : public NiParticlesData
{
    NiDeclareRTTI;

public:
    NiParticleMeshesData();
    NiParticleMeshesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiQuaternion *_pkRotations);

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiParticleMeshesData; }

    // Meshes of particles that stop being active are detached and released first.
    void SetActiveVertexCount(ui16x _usActive) override;
    // The last active particle's mesh moves into the slot first.
    void RemoveParticle(ui16x _usIndex) override;

    // Child i is particle i's mesh.
    NiNode *GetContainerNode() const { return m_spContainer; }
    void SetContainerNode(NiNode *_pkNode) { m_spContainer = _pkNode; }
    bool GetMeshesChanged() const { return m_bMeshesChanged != 0; }
    // The next world update then recomputes the particle object's property and effect states.
    void SetMeshesChanged(bool _b) { m_bMeshesChanged = _b ? 1 : 0; }

protected:
    NiNodePtr m_spContainer;
    ui8x m_bMeshesChanged;
};

typedef NiPointer<NiParticleMeshesData> NiParticleMeshesDataPtr;

class NiParticleMeshes : public NiParticles
{
    NiDeclareRTTI;

public:
    NiParticleMeshes();
    explicit NiParticleMeshes(NiParticleMeshesData *_pkModelData);

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid) override;
    void PropagateDown(f32x _fTime, bool _bUpdateControllers) override;
    void PropagateDownFlagged(f32x _fTime) override;
    void PropagateDownRigid(f32x _fTime) override;
    void PropagateProperties(NiPropertyState *_pkState) override;
    void PropagateEffects(NiDynamicEffectState *_pkState) override;
    // Places every active particle's mesh, then the container at this object's world transform.
    void ComputeWorldTransform() override;
    // The meshes are drawn, not the particle geometry itself.
    void AddToVisibleSet(NiCamera *_pkCuller) override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;
    static NiObject *CreateObject() { return new NiParticleMeshes; }

    NiNode *GetContainerNode() const;

protected:
    f32x m_fLastTime;
    ui8x m_bLastUpdateControllers;
};

typedef NiPointer<NiParticleMeshes> NiParticleMeshesPtr;
