// Mesh particle systems: the meshes' pools and their moves with the particles, the system's
// update passes through its container, the mesh update modifier, and their stream forms.
#include "engine/particle/NiMeshParticleSystem.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTimeController.h"
#include "engine/particle/NiPSysControllers.h"
#include "engine/particle/NiPSysMeshEmitter.h"
#include <algorithm>
#include <cmath>

// Gives each particle of a system its own scene object, kept in a container node in the slot that
// matches the particle's index. The modifier takes a mesh from a pool or clones a template when a
// particle is initialised, the data reveals it once the particle is added, and each modifier
// update places it from the particle arrays. When a particle is removed, its mesh goes back to a
// pool and the last mesh moves into the gap, so slots and particle indices stay in step. The
// system passes transforms, bounds, render state and culling on to the container. Loading happens
// in stages: pool sizes and link IDs first, then the linked objects, and finally the pools' own
// meshes.
NiImplementRTTI(NiMeshPSysData, NiPSysData);
NiImplementRTTI(NiMeshParticleSystem, NiParticleSystem);
NiImplementRTTI(NiPSysMeshUpdateModifier, NiPSysModifier);

namespace
{
// Files up to and including this version carry no pool fields. Both LoadBinary methods compare
// against it and must agree on which side the version itself falls.
constexpr ui32x VERSION_POOLS = NiStream::MakeVersion(10, 1, 0, 0);
}

// ---------------------------------------------------------------------------------------
// NiMeshPSysData

NiMeshPSysData::NiMeshPSysData() : m_bFillPoolsOnLoad(false), m_uiDefaultPoolSize(0)
{
}

NiMeshPSysData::NiMeshPSysData(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                               NiParticleInfo *_pkInfo, ui32x _uiDefaultPoolSize, bool _bFillPoolsOnLoad)
    : NiPSysData(_usMaxNumParticles, _pkVertex, _pkColor, _pkRotations, _pkInfo), m_spParticleMeshes(new NiNode),
      m_bFillPoolsOnLoad(_bFillPoolsOnLoad), m_uiDefaultPoolSize(_uiDefaultPoolSize)
{
}

NiMeshPSysData::~NiMeshPSysData()
{
    while (!m_kPools.empty())
        m_kPools.pop_back();
    m_spParticleMeshes = nullptr;
}

// Shrinking drops pools from the end along with their spare meshes. Surviving pools keep their
// capacity, and only new ones take m_uiDefaultPoolSize, so that value must be set before the call.
void NiMeshPSysData::ResizePools(ui32x _uiCount)
{
    while (m_kPools.size() > _uiCount)
        m_kPools.pop_back();
    while (m_kPools.size() < _uiCount)
    {
        m_kPools.push_back(std::make_unique<Pool>());
        m_kPools.back()->m_uiCapacity = m_uiDefaultPoolSize;
    }
}

ui32x NiMeshPSysData::GetPoolCapacity(ui32x _uiGeneration) const
{
    // A slot can be null as well as out of range, because loading leaves a null entry for a
    // capacity of zero.
    return _uiGeneration < m_kPools.size() && m_kPools[_uiGeneration] ? m_kPools[_uiGeneration]->m_uiCapacity : 0;
}

ui32x NiMeshPSysData::GetPoolSize(ui32x _uiGeneration) const
{
    return _uiGeneration < m_kPools.size() && m_kPools[_uiGeneration] ? ui32x(m_kPools[_uiGeneration]->m_kMeshes.size()) : 0;
}

// Replaces the pool's contents with clones up to its full capacity; the mesh passed in is the
// template and does not itself enter the pool.
void NiMeshPSysData::FillPool(ui32x _uiGeneration, NiAVObject *_pkMesh)
{
    if (!_pkMesh || _uiGeneration >= m_kPools.size() || !m_kPools[_uiGeneration])
        return;
    Pool &rkPool = *m_kPools[_uiGeneration];
    rkPool.m_kMeshes.clear();
    for (ui32x ui = 0; ui < rkPool.m_uiCapacity; ui++)
        rkPool.m_kMeshes.push_back(static_cast<NiAVObject *>(_pkMesh->Clone()));
}

NiAVObjectPtr NiMeshPSysData::TakeMeshFromPool(ui32x _uiGeneration)
{
    if (_uiGeneration >= m_kPools.size() || !m_kPools[_uiGeneration] || m_kPools[_uiGeneration]->m_kMeshes.empty())
        return nullptr;
    // The local smart pointer keeps the mesh alive when pop_back releases the pool's reference.
    NiAVObjectPtr spMesh = m_kPools[_uiGeneration]->m_kMeshes.back();
    m_kPools[_uiGeneration]->m_kMeshes.pop_back();
    return spMesh;
}

void NiMeshPSysData::ReturnMeshToPool(ui32x _uiGeneration, NiAVObject *_pkMesh)
{
    if (!_pkMesh || _uiGeneration >= m_kPools.size() || !m_kPools[_uiGeneration])
        return;
    Pool &rkPool = *m_kPools[_uiGeneration];
    // A full pool does not take the mesh, which then lives only as long as the caller's reference
    // to it.
    if (rkPool.m_kMeshes.size() < rkPool.m_uiCapacity)
        rkPool.m_kMeshes.push_back(_pkMesh);
}

void NiMeshPSysData::SetActiveVertexCount(ui16x _usActive)
{
    // Runs before the base call because it needs the old m_usActive as its upper end. Going from
    // 10 to 7 clears slots 7, 8 and 9; raising the count clears nothing.
    for (ui32x ui = _usActive; m_spParticleMeshes && ui < m_usActive; ui++)
        m_spParticleMeshes->RemoveChildAt(ui);
    NiPSysData::SetActiveVertexCount(_usActive);
}

void NiMeshPSysData::RemoveParticle(ui16x _usIndex)
{
    if (_usIndex >= m_usActive)
        return;
    // The generation and last index are read first, since the base call changes the particle
    // arrays and the active count they come from. Without particle info, the mesh counts as
    // generation 0.
    ui16x usGeneration = m_pkParticleInfo ? m_pkParticleInfo[_usIndex].m_usGeneration : 0;
    ui16x usLast = ui16x(m_usActive - 1);
    NiPSysData::RemoveParticle(_usIndex);
    if (!m_spParticleMeshes)
        return;
    NiAVObjectPtr spRemoved;
    // The last particle needs its own branch: the general path would take its mesh out as the last
    // one and then set it back into the same slot.
    if (_usIndex == usLast)
    {
        spRemoved = m_spParticleMeshes->RemoveChildAt(usLast);
    }
    else
    {
        // With 5 active particles and index 1 removed, mesh 4 leaves slot 4, mesh 1 leaves slot 1,
        // and mesh 4 is set into slot 1. This keeps the container matched to the particle arrays.
        NiAVObjectPtr spLast = m_spParticleMeshes->RemoveChildAt(usLast);
        spRemoved = m_spParticleMeshes->RemoveChildAt(_usIndex);
        m_spParticleMeshes->SetAt(_usIndex, spLast);
    }
    ReturnMeshToPool(usGeneration, spRemoved);
}

void NiMeshPSysData::ResolveAddedParticles()
{
    // Covers the slots from m_usAddedParticlesBase on, undoing the culling set by
    // InitializeNewParticle. The range is read before the base call, and slots without a mesh are
    // skipped.
    for (ui32x ui = m_usAddedParticlesBase; m_spParticleMeshes && ui < ui32x(m_usAddedParticlesBase) + m_usNumAddedParticles; ui++)
    {
        if (ui >= m_spParticleMeshes->GetSlotCount())
            break;
        if (NiAVObject *pkMesh = m_spParticleMeshes->GetAt(ui))
            pkMesh->SetAppCulled(false);
    }
    NiPSysData::ResolveAddedParticles();
}

// The container is cloned within the caller's cloning process, and ProcessClone later passes the
// second step on to the source container. The clone receives the pool settings but starts with no
// pools.
NiObject *NiMeshPSysData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMeshPSysData *pkClone = new NiMeshPSysData;
    CopyMembers(pkClone, _rkCloning);
    if (m_spParticleMeshes)
        pkClone->m_spParticleMeshes = static_cast<NiNode *>(m_spParticleMeshes->CreateClone(_rkCloning));
    pkClone->m_bFillPoolsOnLoad = m_bFillPoolsOnLoad;
    pkClone->m_uiDefaultPoolSize = m_uiDefaultPoolSize;
    return pkClone;
}

void NiMeshPSysData::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysData::ProcessClone(_rkCloning);
    if (m_spParticleMeshes)
        m_spParticleMeshes->ProcessClone(_rkCloning);
}

void NiMeshPSysData::LoadBinary(NiStream &_rkStream)
{
    NiPSysData::LoadBinary(_rkStream);
    if (_rkStream.HasFailed())
        return;
    // The fields are read in the order SaveBinary writes them: default size, fill flag, pool
    // count, capacities, then the container's link ID.
    if (_rkStream.GetFileVersion() > VERSION_POOLS)
    {
        _rkStream.ReadUInt32(m_uiDefaultPoolSize);
        ui8x ucFill = 0;
        _rkStream.ReadUInt8(ucFill);
        m_bFillPoolsOnLoad = ucFill != 0;
        ui32x uiPools = 0;
        _rkStream.ReadUInt32(uiPools);
        // The count is checked before it sizes the vector, so a count the stream rejects ends the
        // load without that allocation.
        if (!_rkStream.CheckCount(uiPools, 4))
            return;
        m_kPools.resize(uiPools);
        for (ui32x ui = 0; ui < uiPools; ui++)
        {
            ui32x uiCapacity = 0;
            _rkStream.ReadUInt32(uiCapacity);
            if (uiCapacity == 0)
                continue;
            m_kPools[ui] = std::make_unique<Pool>();
            // A pool never needs more meshes than the data has particles.
            m_kPools[ui]->m_uiCapacity = std::min<ui32x>(uiCapacity, m_usVertices);
        }
    }
    else
    {
        // Older data gets a single pool sized for every particle. The modifier's PostLinkObject
        // later extends this to one pool per template, and the new pools take the same default
        // size.
        m_uiDefaultPoolSize = m_usVertices;
        ResizePools(1);
    }
    // Queues the container's link ID, which LinkObject collects after the base class has collected
    // its own; the two orders must match.
    _rkStream.ReadLinkID();
}

void NiMeshPSysData::LinkObject(NiStream &_rkStream)
{
    NiPSysData::LinkObject(_rkStream);
    m_spParticleMeshes = _rkStream.GetObjectFromLinkIDAs<NiNode>();
}

bool NiMeshPSysData::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiPSysData::RegisterStreamables(_rkStream))
        return false;
    if (m_spParticleMeshes)
        m_spParticleMeshes->RegisterStreamables(_rkStream);
    return true;
}

void NiMeshPSysData::SaveBinary(NiStream &_rkStream)
{
    NiPSysData::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiDefaultPoolSize);
    _rkStream.WriteUInt8(m_bFillPoolsOnLoad ? 1 : 0);
    _rkStream.WriteUInt32(ui32x(m_kPools.size()));
    // Only capacities are written, not the spare meshes. A null pool is written as 0, which
    // loading turns back into a null entry.
    for (const std::unique_ptr<Pool> &rspPool : m_kPools)
        _rkStream.WriteUInt32(rspPool ? rspPool->m_uiCapacity : 0);
    _rkStream.SaveLinkID(m_spParticleMeshes);
}

bool NiMeshPSysData::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysData::IsEqual(_pkObject))
        return false;
    NiMeshPSysData *pkOther = static_cast<NiMeshPSysData *>(_pkObject);
    // The negations compare only whether each side has a container, so one present and one missing
    // counts as unequal before either is dereferenced.
    if (!m_spParticleMeshes != !pkOther->m_spParticleMeshes)
        return false;
    return !m_spParticleMeshes || m_spParticleMeshes->IsEqual(pkOther->m_spParticleMeshes);
}

void NiMeshPSysData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMeshPSysData::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// NiMeshParticleSystem

NiMeshParticleSystem::NiMeshParticleSystem(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                                           NiParticleInfo *_pkInfo, bool _bWorldSpace, ui32x _uiDefaultPoolSize)
{
    SetModelData(new NiMeshPSysData(_usMaxNumParticles, _pkVertex, _pkColor, _pkRotations, _pkInfo, _uiDefaultPoolSize, false));
    SetWorldSpace(_bWorldSpace);
}

// Returns null when the model data is not mesh particle data or has no container, so callers in
// this class test the result before using it.
NiNode *NiMeshParticleSystem::GetContainerNode() const
{
    NiMeshPSysData *pkData = NiDynamicCast<NiMeshPSysData>(GetModelData());
    return pkData ? pkData->GetContainerNode() : nullptr;
}

NiObject *NiMeshParticleSystem::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMeshParticleSystem *pkClone = new NiMeshParticleSystem;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiMeshParticleSystem::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiParticleSystem::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMeshParticleSystem::ms_RTTI.GetName()));
}

void NiMeshParticleSystem::SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid)
{
    // Transforms are always requested, whatever the caller passed, because the container must be
    // placed on each pass.
    NiParticleSystem::SetPartialUpdateFlags(_rbSelective, true, _rbRigid);
    if (NiNode *pkContainer = GetContainerNode())
    {
        // The container's results land in locals, so they don't alter the caller's flags.
        bool bSelective = false, bRigid = true;
        pkContainer->SetPartialUpdateFlags(bSelective, true, bRigid);
        pkContainer->SetSelectiveUpdateRigid(false);
    }
    (void)_bTransforms;
    // Set after the base call so that it overrides any rigid result from there: the meshes move
    // relative to the system.
    _rbRigid = false;
}

void NiMeshParticleSystem::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // Without controllers only the placement and bound are refreshed; no particle update is
    // started from here.
    if (!_bUpdateControllers)
    {
        ComputeWorldTransform();
        ComputeWorldBound();
        return;
    }
    for (NiTListIterator kPos = m_kProperties.GetHeadPos(); kPos; kPos = m_kProperties.GetNextPos(kPos))
    {
        for (NiTimeController *pk = m_kProperties.Get(kPos)->GetControllerHead(); pk; pk = pk->GetNext())
            pk->Update(_fTime);
    }
    // The update controller is held back while the others run, because they may change the
    // system's transform. It runs once the container has its new world transform, from which the
    // meshes' own world transforms follow, and the bound comes last so that it covers the moved
    // meshes.
    NiTimeController *pkUpdate = nullptr;
    for (NiTimeController *pk = GetControllerHead(); pk; pk = pk->GetNext())
    {
        if (NiIsKindOf<NiPSysUpdateCtlr>(pk))
            pkUpdate = pk;
        else
            pk->Update(_fTime);
    }
    ComputeWorldTransform();
    if (pkUpdate)
        pkUpdate->Update(_fTime);
    ComputeWorldBound();
}

void NiMeshParticleSystem::ComputeWorldTransform()
{
    NiParticleSystem::ComputeWorldTransform();
    NiNode *pkContainer = GetContainerNode();
    if (!pkContainer)
        return;
    // The system's world transform becomes the container's local one. The scale loses its sign, so
    // -2 is passed on as 2.
    pkContainer->SetRotate(m_kWorld.m_Rotate);
    pkContainer->SetTranslate(m_kWorld.m_Translate);
    pkContainer->SetScale(std::fabs(m_kWorld.m_fScale));
    pkContainer->ComputeWorldTransform();
}

void NiMeshParticleSystem::ComputeWorldBound()
{
    // The base result stands only when there is no container; otherwise the container's bound
    // replaces it.
    NiParticleSystem::ComputeWorldBound();
    if (NiNode *pkContainer = GetContainerNode())
    {
        pkContainer->ComputeWorldBound();
        m_kWorldBound = pkContainer->GetWorldBound();
    }
}

void NiMeshParticleSystem::PropagateProperties(NiPropertyState *_pkState)
{
    NiGeometry::PropagateProperties(_pkState);
    // The container receives the system's own state as left by the base call, not the incoming
    // one, so the base call has to come first.
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->PropagateProperties(m_spPropertyState);
}

void NiMeshParticleSystem::PropagateEffects(NiDynamicEffectState *_pkState)
{
    NiGeometry::PropagateEffects(_pkState);
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->PropagateEffects(m_spEffectState);
}

void NiMeshParticleSystem::AddToVisibleSet(NiCamera *_pkCuller)
{
    // The system adds nothing of its own, so without a container nothing is drawn.
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->AddToVisibleSet(_pkCuller);
}

void NiMeshParticleSystem::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiGeometry::ReleaseRendererData(_pkRenderer);
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->ReleaseRendererData(_pkRenderer);
    // Emitter geometry and mesh templates are held by the modifiers rather than the container, so
    // the call above does not reach them. Either list may contain null slots.
    for (ui32x ui = 0; ui < GetModifierCount(); ui++)
    {
        NiPSysModifier *pkModifier = GetModifierAt(ui);
        if (NiPSysMeshEmitter *pkEmitter = NiDynamicCast<NiPSysMeshEmitter>(pkModifier))
        {
            for (ui32x uiGeometry = 0; uiGeometry < pkEmitter->GetGeometryEmitterSlotCount(); uiGeometry++)
            {
                if (NiGeometry *pkGeometry = pkEmitter->GetGeometryEmitter(uiGeometry))
                    pkGeometry->ReleaseRendererData(_pkRenderer);
            }
        }
        else if (NiPSysMeshUpdateModifier *pkUpdate = NiDynamicCast<NiPSysMeshUpdateModifier>(pkModifier))
        {
            for (ui32x uiMesh = 0; uiMesh < pkUpdate->GetMeshCount(); uiMesh++)
            {
                if (NiAVObject *pkMesh = pkUpdate->GetMeshAt(uiMesh))
                    pkMesh->ReleaseRendererData(_pkRenderer);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// NiPSysMeshUpdateModifier

NiPSysMeshUpdateModifier::NiPSysMeshUpdateModifier()
{
    m_uiOrder = ORDER;
}

// Grows the list when needed and leaves null entries in the gap: with 2 meshes, setting index 4
// gives 5 entries, of which 2 and 3 are null.
void NiPSysMeshUpdateModifier::SetMeshAt(ui32x _uiIndex, NiAVObject *_pkMesh)
{
    if (_uiIndex >= m_kMeshes.size())
        m_kMeshes.resize(_uiIndex + 1);
    m_kMeshes[_uiIndex] = _pkMesh;
}

void NiPSysMeshUpdateModifier::InitializeNewParticle(NiPSysData *_pkData, ui16x _usNewParticle)
{
    NiMeshPSysData *pkData = NiDynamicCast<NiMeshPSysData>(_pkData);
    NiNode *pkContainer = pkData ? pkData->GetContainerNode() : nullptr;
    // Without templates there is nothing to give the particle.
    if (!pkContainer || m_kMeshes.empty() || !pkData->GetParticleInfo())
        return;
    // Generations past the last template share it: with 3 templates, generation 5 uses index 2.
    // The same clamped index selects the pool and the template.
    ui32x uiGeneration = std::min<ui32x>(pkData->GetParticleInfo()[_usNewParticle].m_usGeneration, ui32x(m_kMeshes.size() - 1));
    NiAVObjectPtr spMesh = pkData->TakeMeshFromPool(uiGeneration);
    if (!spMesh && m_kMeshes[uiGeneration])
        spMesh = static_cast<NiAVObject *>(m_kMeshes[uiGeneration]->Clone());
    // With an empty pool and a null template, the slot is left as it is and the particle has no
    // new mesh.
    if (!spMesh)
        return;
    // The mesh stays hidden until ResolveAddedParticles, so it is not drawn before it has been
    // placed.
    spMesh->SetAppCulled(true);
    // Animation starts at time 0 because Update drives the mesh by the particle's age rather than
    // by scene time.
    NiTimeController::StartAnimations(spMesh, 0.0f);
    pkContainer->SetAt(_usNewParticle, spMesh);
    // The mesh joins the container outside the system's own propagation passes, so it is given the
    // target's current property and effect state here.
    if (m_pkTarget)
    {
        spMesh->PropagateProperties(m_pkTarget->GetPropertyState());
        spMesh->PropagateEffects(m_pkTarget->GetEffectState());
    }
}

bool NiPSysMeshUpdateModifier::Update(f32x, NiPSysData *_pkData)
{
    NiMeshPSysData *pkData = NiDynamicCast<NiMeshPSysData>(_pkData);
    NiNode *pkContainer = pkData ? pkData->GetContainerNode() : nullptr;
    if (!pkContainer || !pkData->GetParticleInfo() || !pkData->GetVertices())
        return true;
    const NiQuaternion *pkRotations = pkData->GetRotations();
    // Stops at the shorter of the active particles and the container's slots, since the container
    // can have fewer slots than there are particles.
    for (ui32x ui = 0; ui < pkData->GetActiveVertexCount() && ui < pkContainer->GetSlotCount(); ui++)
    {
        NiAVObject *pkMesh = pkContainer->GetAt(ui);
        if (!pkMesh)
            continue;
        pkMesh->SetTranslate(pkData->GetVertices()[ui]);
        // Without a rotation array, each mesh keeps the rotation it already has.
        if (pkRotations)
        {
            NiMatrix3 kRotate;
            pkRotations[ui].ToRotation(kRotate);
            pkMesh->SetRotate(kRotate);
        }
        // A missing radius or size array counts as 1, and the product's sign is dropped: radius 2
        // with size 0.5 gives scale 1.
        f32x fRadius = pkData->GetRadii() ? pkData->GetRadii()[ui] : 1.0f;
        f32x fSize = pkData->GetSizes() ? pkData->GetSizes()[ui] : 1.0f;
        pkMesh->SetScale(std::fabs(fRadius * fSize));
        // Runs after translation, rotation and scale are set, so the world transforms below the
        // mesh use this update's values.
        pkMesh->PropagateDown(pkData->GetParticleInfo()[ui].m_fAge, true);
    }
    return true;
}

NiObject *NiPSysMeshUpdateModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysMeshUpdateModifier *pkClone = new NiPSysMeshUpdateModifier;
    CopyMembers(pkClone, _rkCloning);
    // Null templates are copied as null so that each index still stands for the same generation.
    for (const NiAVObjectPtr &rspMesh : m_kMeshes)
        pkClone->m_kMeshes.push_back(rspMesh ? static_cast<NiAVObject *>(rspMesh->CreateClone(_rkCloning)) : nullptr);
    return pkClone;
}

void NiPSysMeshUpdateModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifier::ProcessClone(_rkCloning);
    for (const NiAVObjectPtr &rspMesh : m_kMeshes)
    {
        if (rspMesh)
            rspMesh->ProcessClone(_rkCloning);
    }
}

void NiPSysMeshUpdateModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    // Overrides whatever order the base load leaves, so a loaded modifier runs at the same place
    // as a newly built one.
    m_uiOrder = ORDER;
    m_bOldPools = _rkStream.GetFileVersion() <= VERSION_POOLS;
    ui32x uiCount = 0;
    _rkStream.ReadUInt32(uiCount);
    if (!_rkStream.CheckCount(uiCount, 4))
        return;
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadLinkID();
    // The list is sized now with null entries so that LinkObject knows how many links to collect.
    m_kMeshes.resize(uiCount);
}

void NiPSysMeshUpdateModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    // Stops at the first stream failure, leaving the remaining templates null.
    for (size_t ui = 0; ui < m_kMeshes.size() && !_rkStream.HasFailed(); ui++)
        m_kMeshes[ui] = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

// Needs the target and templates already linked, which is why the pools are handled here and not
// in LoadBinary.
void NiPSysMeshUpdateModifier::PostLinkObject(NiStream &_rkStream)
{
    NiPSysModifier::PostLinkObject(_rkStream);
    NiMeshPSysData *pkData = m_pkTarget ? NiDynamicCast<NiMeshPSysData>(m_pkTarget->GetModelData()) : nullptr;
    if (!pkData)
        return;
    if (m_bOldPools)
    {
        // For 3 templates, the single pool made by the data's load becomes 3. They start without
        // meshes, so the first particles get clones and the pools fill as particles are removed.
        pkData->ResizePools(ui32x(m_kMeshes.size()));
        return;
    }
    if (!pkData->GetFillPoolsOnLoad())
        return;
    // Pool i is filled from template i, up to the shorter of the two lists; FillPool skips null
    // pools and null templates.
    for (ui32x ui = 0; ui < pkData->GetPoolCount() && ui < m_kMeshes.size(); ui++)
        pkData->FillPool(ui, m_kMeshes[ui]);
}

bool NiPSysMeshUpdateModifier::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiPSysModifier::RegisterStreamables(_rkStream))
        return false;
    for (const NiAVObjectPtr &rspMesh : m_kMeshes)
    {
        if (rspMesh)
            rspMesh->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiPSysMeshUpdateModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(ui32x(m_kMeshes.size()));
    // Null templates still write a link, keeping the number of links equal to the stored count.
    for (const NiAVObjectPtr &rspMesh : m_kMeshes)
        _rkStream.SaveLinkID(rspMesh);
}

bool NiPSysMeshUpdateModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysMeshUpdateModifier *pkOther = static_cast<NiPSysMeshUpdateModifier *>(_pkObject);
    if (m_kMeshes.size() != pkOther->m_kMeshes.size())
        return false;
    for (size_t ui = 0; ui < m_kMeshes.size(); ui++)
    {
        // Templates are compared by position, so the same meshes in a different order are unequal.
        // Two null entries match.
        if (!m_kMeshes[ui] != !pkOther->m_kMeshes[ui] || (m_kMeshes[ui] && !m_kMeshes[ui]->IsEqual(pkOther->m_kMeshes[ui])))
            return false;
    }
    return true;
}

void NiPSysMeshUpdateModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysMeshUpdateModifier::ms_RTTI.GetName()));
}
