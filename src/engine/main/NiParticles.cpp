// Particles: the per-particle arrays and their stream forms since the oldest files, drawing
// as points, and particle meshes placed, updated and culled through their container node.
#include "engine/main/NiParticles.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include <cmath>

// Stores per-particle data in parallel arrays, where index i means the same particle in each, and
// feeds it to the renderer as points or as whole meshes. The first m_usActive entries are live;
// removal moves the last live entry into the gap, so arrays never shrink. Loading branches on the
// file version, while saving writes a single layout. For mesh particles, child i of a container
// node belongs to particle i, and the geometry forwards transforms, properties, effects, culling
// and renderer release to that container. Its update stores the time first, because the later
// world-transform step passes it on.
NiImplementRTTI(NiParticlesData, NiGeometryData);
NiImplementRTTI(NiParticles, NiGeometry);
NiImplementRTTI(NiParticleMeshesData, NiParticlesData);
NiImplementRTTI(NiParticleMeshes, NiParticles);

namespace
{
constexpr ui32x VERSION_ROTATIONS_BYTE = NiStream::MakeVersion(4, 1, 0, 0);
constexpr ui32x VERSION_SIZES_BYTE = NiStream::MakeVersion(4, 1, 0, 7);
constexpr ui32x VERSION_ROTATIONS_ALL = NiStream::MakeVersion(5, 0, 0, 8);
constexpr ui32x VERSION_RADII = NiStream::MakeVersion(10, 0, 1, 13);
constexpr ui32x VERSION_STORED_CONSISTENCY = NiStream::MakeVersion(10, 1, 0, 16);

// The caller owns the array and frees it with delete[]. A count of zero gives null, which the rest
// of the code reads as an absent array.
f32x *fn_pfFilled(ui16x _usCount, f32x _fValue)
{
    if (!_usCount)
        return nullptr;
    f32x *pf = new f32x[_usCount];
    for (ui16x us = 0; us < _usCount; us++)
        pf[us] = _fValue;
    return pf;
}

template <class T>
bool fn_bSame(ui32x _uiCount, const T *_pA, const T *_pB)
{
    // Negating both pointers compares only their presence: one null and one set differ, while two
    // nulls skip the loop and count as equal.
    if (!_pA != !_pB)
        return false;
    for (ui32x ui = 0; _pA && ui < _uiCount; ui++)
    {
        if (!(_pA[ui] == _pB[ui]))
            return false;
    }
    return true;
}

// A has-byte (or an old pointer word) then the floats when present.
f32x *fn_pfReadFloats(NiStream &_rkStream, ui16x _usCount, bool _bPresent)
{
    // An absent array, an empty one and a count that fails the check all give null, and nothing is
    // allocated for them.
    if (!_bPresent || !_usCount || !_rkStream.CheckCount(_usCount, 4))
        return nullptr;
    f32x *pf = new f32x[_usCount];
    // A failed read may leave the new array partly unset, so it is overwritten with zeros.
    if (!_rkStream.ReadBytes(pf, 4u * _usCount))
        std::fill(pf, pf + _usCount, 0.0f);
    return pf;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiParticlesData

NiParticlesData::NiParticlesData()
    : m_bRotationsClass(0), m_pfRadii(nullptr), m_usActive(0), m_pfSizes(nullptr), m_pkRotations(nullptr)
{
    SetConsistency(VOLATILE);
}

// Takes over the rotation array, which the destructor frees with delete[]. Radii and sizes start
// at 1, so their product leaves a particle at unit scale, and all vertices start active.
NiParticlesData::NiParticlesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor, NiQuaternion *_pkRotations)
    : NiGeometryData(_usVertices, _pkVertex, _pkNormal, _pkColor, nullptr, 0, 0), m_bRotationsClass(0),
      m_pfRadii(fn_pfFilled(_usVertices, 1.0f)), m_usActive(_usVertices), m_pfSizes(fn_pfFilled(_usVertices, 1.0f)),
      m_pkRotations(_pkRotations)
{
    SetConsistency(VOLATILE);
}

NiParticlesData::~NiParticlesData()
{
    delete[] m_pfRadii;
    delete[] m_pfSizes;
    delete[] m_pkRotations;
}

// The flag has to be set before LoadBinary runs, because it decides how the rotation field is read
// from older files.
NiObject *NiParticlesData::CreateRotatingObject()
{
    NiParticlesData *pkData = new NiParticlesData;
    pkData->m_bRotationsClass = 1;
    return pkData;
}

// Takes ownership of an array that must come from new[] and hold m_usVertices floats, since saving
// and comparing go through that full length. Passing the current array again is harmless, and null
// removes the radii.
void NiParticlesData::ReplaceRadii(f32x *_pfRadii)
{
    if (m_pfRadii != _pfRadii)
        delete[] m_pfRadii;
    m_pfRadii = _pfRadii;
}

void NiParticlesData::ReplaceSizes(f32x *_pfSizes)
{
    if (m_pfSizes != _pfSizes)
        delete[] m_pfSizes;
    m_pfSizes = _pfSizes;
}

void NiParticlesData::ReplaceRotations(NiQuaternion *_pkRotations)
{
    if (m_pkRotations != _pkRotations)
        delete[] m_pkRotations;
    m_pkRotations = _pkRotations;
}

// Clamps to the allocated length: asking for 50 with 40 vertices gives 40.
void NiParticlesData::SetActiveVertexCount(ui16x _usActive)
{
    m_usActive = _usActive < m_usVertices ? _usActive : m_usVertices;
}

// Fills the gap with the last live particle, so the order of particles is not kept. With 5 active,
// removing index 1 copies entry 4 to entry 1 and leaves 4 active. Code that holds particle indices
// must allow for the move.
void NiParticlesData::RemoveParticle(ui16x _usIndex)
{
    // With no active particles every index is turned away here, so the subtraction below cannot
    // wrap round.
    if (_usIndex >= m_usActive)
        return;
    ui16x usLast = ui16x(m_usActive - 1);
    if (_usIndex != usLast)
    {
        if (m_pkVertex)
            m_pkVertex[_usIndex] = m_pkVertex[usLast];
        if (m_pkColor)
            m_pkColor[_usIndex] = m_pkColor[usLast];
        if (m_pkNormal)
            m_pkNormal[_usIndex] = m_pkNormal[usLast];
        if (m_pfRadii)
            m_pfRadii[_usIndex] = m_pfRadii[usLast];
        if (m_pfSizes)
            m_pfSizes[_usIndex] = m_pfSizes[usLast];
        if (m_pkRotations)
            m_pkRotations[_usIndex] = m_pkRotations[usLast];
    }
    m_usActive = usLast;
}

void NiParticlesData::LoadBinary(NiStream &_rkStream)
{
    NiGeometryData::LoadBinary(_rkStream);
    if (_rkStream.HasFailed())
        return;
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion < VERSION_SIZES_BYTE)
        _rkStream.SkipBytes(2);
    if (uiVersion >= VERSION_RADII)
    {
        ui8x ucHas = 0;
        _rkStream.ReadUInt8(ucHas);
        m_pfRadii = fn_pfReadFloats(_rkStream, m_usVertices, ucHas != 0);
    }
    else
    {
        f32x fRadius = 1.0f;
        _rkStream.ReadFloat(fRadius);
        m_pfRadii = fn_pfFilled(m_usVertices, fRadius);
    }
    _rkStream.ReadUInt16(m_usActive);
    // Only vertices that exist can be drawn.
    if (m_usActive > m_usVertices)
        m_usActive = m_usVertices;
    bool bSizes;
    if (uiVersion >= VERSION_SIZES_BYTE)
    {
        ui8x ucHas = 0;
        _rkStream.ReadUInt8(ucHas);
        bSizes = ucHas != 0;
    }
    else
    {
        ui32x uiPointer = 0;
        _rkStream.ReadUInt32(uiPointer);
        bSizes = uiPointer != 0;
    }
    m_pfSizes = fn_pfReadFloats(_rkStream, m_usVertices, bSizes);
    bool bRotations = false;
    if (uiVersion >= (m_bRotationsClass ? VERSION_ROTATIONS_BYTE : VERSION_ROTATIONS_ALL))
    {
        ui8x ucHas = 0;
        _rkStream.ReadUInt8(ucHas);
        bRotations = ucHas != 0;
    }
    else if (m_bRotationsClass)
    {
        ui32x uiPointer = 0;
        _rkStream.ReadUInt32(uiPointer);
        bRotations = uiPointer != 0;
    }
    // Sixteen bytes are four floats. If the count check fails, the rotations stay null and
    // particles count as unrotated.
    if (bRotations && m_usVertices && _rkStream.CheckCount(m_usVertices, 16))
    {
        m_pkRotations = new NiQuaternion[m_usVertices];
        for (ui16x us = 0; us < m_usVertices; us++)
        {
            NiQuaternion &rkQ = m_pkRotations[us];
            // Components are read one by one with W first, the order SaveBinary writes, so the
            // file does not depend on the memory layout of NiQuaternion.
            _rkStream.ReadFloat(rkQ.m_fW);
            _rkStream.ReadFloat(rkQ.m_fX);
            _rkStream.ReadFloat(rkQ.m_fY);
            _rkStream.ReadFloat(rkQ.m_fZ);
        }
    }
    // This comes after the base load so that it overrides the consistency set there.
    if (uiVersion < VERSION_STORED_CONSISTENCY)
        SetConsistency(VOLATILE);
}

// Writes has-bytes throughout, whatever version the data was loaded from. The arrays go out at
// full vertex length, including entries past the active count, because the loader sizes its reads
// by m_usVertices.
void NiParticlesData::SaveBinary(NiStream &_rkStream)
{
    NiGeometryData::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_pfRadii ? 1 : 0);
    if (m_pfRadii)
        _rkStream.WriteBytes(m_pfRadii, 4u * m_usVertices);
    _rkStream.WriteUInt16(m_usActive);
    _rkStream.WriteUInt8(m_pfSizes ? 1 : 0);
    if (m_pfSizes)
        _rkStream.WriteBytes(m_pfSizes, 4u * m_usVertices);
    _rkStream.WriteUInt8(m_pkRotations ? 1 : 0);
    for (ui16x us = 0; m_pkRotations && us < m_usVertices; us++)
    {
        NiQuaternion &rkQ = m_pkRotations[us];
        // Works on the stored quaternion through the reference, so saving can change the live
        // rotations.
        rkQ.Snap();
        _rkStream.WriteFloat(rkQ.m_fW);
        _rkStream.WriteFloat(rkQ.m_fX);
        _rkStream.WriteFloat(rkQ.m_fY);
        _rkStream.WriteFloat(rkQ.m_fZ);
    }
}

bool NiParticlesData::IsEqual(NiObject *_pkObject)
{
    if (!NiGeometryData::IsEqual(_pkObject))
        return false;
    NiParticlesData *pkOther = static_cast<NiParticlesData *>(_pkObject);
    // One count serves both objects, which relies on the base comparison having passed. Entries
    // beyond the active count are compared too.
    return fn_bSame(m_usVertices, m_pfRadii, pkOther->m_pfRadii) && fn_bSame(m_usVertices, m_pfSizes, pkOther->m_pfSizes) &&
           fn_bSame(m_usVertices, m_pkRotations, pkOther->m_pkRotations) && m_usActive == pkOther->m_usActive;
}

void NiParticlesData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometryData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiParticlesData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pfRadii", static_cast<const void *>(m_pfRadii)));
    _pkStrings->Add(NiGetViewerString("m_usActive", m_usActive));
    _pkStrings->Add(NiGetViewerString("m_pfSizes", static_cast<const void *>(m_pfSizes)));
}

// ---------------------------------------------------------------------------------------
// NiParticles

NiObject *NiParticles::CreateClone(NiCloningProcess &_rkCloning)
{
    NiParticles *pkClone = new NiParticles;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiParticles::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiGeometry::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiParticles::ms_RTTI.GetName()));
}

void NiParticles::LinkObject(NiStream &_rkStream)
{
    NiGeometry::LinkObject(_rkStream);
    // The check waits until links are resolved, when the object's type can be seen. The error is
    // reported before the pointer is cleared, since clearing it may release the object.
    if (m_spModelData && !NiIsKindOf<NiParticlesData>(m_spModelData))
    {
        _rkStream.SetLinkError(m_spModelData);
        m_spModelData = nullptr;
    }
}

void NiParticles::PropagateEffects(NiDynamicEffectState *_pkState)
{
    PropagateLightsOnly(_pkState);
}

// The argument is ignored: particle data stays volatile whatever the caller asks for.
void NiParticles::ComputeConsistency(bool)
{
    if (m_spModelData)
        m_spModelData->SetConsistency(NiGeometryData::VOLATILE);
}

void NiParticles::RenderWith(NiRenderer *_pkRenderer)
{
    _pkRenderer->RenderPoints(this);
}

// ---------------------------------------------------------------------------------------
// NiParticleMeshesData

NiParticleMeshesData::NiParticleMeshesData() : m_spContainer(new NiNode), m_bMeshesChanged(0)
{
    // Assigned in the body because the base constructor has already set the flag to 0.
    m_bRotationsClass = 1;
}

// The container is created with the vertex count so that each particle can have a child slot at
// its own index.
NiParticleMeshesData::NiParticleMeshesData(ui16x _usVertices, NiPoint3 *_pkVertex, NiPoint3 *_pkNormal, NiColorA *_pkColor,
                                           NiQuaternion *_pkRotations)
    : NiParticlesData(_usVertices, _pkVertex, _pkNormal, _pkColor, _pkRotations), m_spContainer(new NiNode(_usVertices)), m_bMeshesChanged(0)
{
    m_bRotationsClass = 1;
}

// Detaches the meshes of particles that stop being active. Going from 10 to 7 removes children 7,
// 8 and 9; raising the count removes nothing. The loop needs the old m_usActive, so the base call
// must come last.
void NiParticleMeshesData::SetActiveVertexCount(ui16x _usActive)
{
    for (ui32x ui = _usActive; m_spContainer && ui < m_usActive; ui++)
        m_spContainer->RemoveChildAt(ui);
    NiParticlesData::SetActiveVertexCount(_usActive);
}

// Repeats the base class's swap on the container, so mesh and particle keep the same index. With 5
// active, removing index 1 moves child 4 into slot 1. The base call comes last because it lowers
// the count used to find the last child.
void NiParticleMeshesData::RemoveParticle(ui16x _usIndex)
{
    if (_usIndex >= m_usActive)
        return;
    if (m_spContainer)
    {
        ui16x usLast = ui16x(m_usActive - 1);
        NiAVObjectPtr spRemoved = m_spContainer->RemoveChildAt(_usIndex);
        if (_usIndex != usLast)
        {
            // The smart pointer keeps the mesh alive between leaving its old slot and entering the
            // new one.
            NiAVObjectPtr spLast = m_spContainer->RemoveChildAt(usLast);
            m_spContainer->SetAt(_usIndex, spLast);
        }
    }
    NiParticlesData::RemoveParticle(_usIndex);
}

void NiParticleMeshesData::LoadBinary(NiStream &_rkStream)
{
    NiParticlesData::LoadBinary(_rkStream);
    // The link ID follows all the base data, as in SaveBinary, and becomes a pointer in LinkObject
    // once the objects can be looked up.
    _rkStream.ReadLinkID();
}

void NiParticleMeshesData::LinkObject(NiStream &_rkStream)
{
    NiParticlesData::LinkObject(_rkStream);
    // Replaces the empty node made by the constructor.
    m_spContainer = _rkStream.GetObjectFromLinkIDAs<NiNode>();
}

bool NiParticleMeshesData::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiParticlesData::RegisterStreamables(_rkStream))
        return false;
    // The container is reached only through this data object, so it is registered here to be
    // written along with it. When the base answers false, it is not visited.
    if (m_spContainer)
        m_spContainer->RegisterStreamables(_rkStream);
    return true;
}

void NiParticleMeshesData::SaveBinary(NiStream &_rkStream)
{
    NiParticlesData::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spContainer);
}

bool NiParticleMeshesData::IsEqual(NiObject *_pkObject)
{
    if (!NiParticlesData::IsEqual(_pkObject))
        return false;
    NiParticleMeshesData *pkOther = static_cast<NiParticleMeshesData *>(_pkObject);
    // Containers must both be present or both be missing; the return below then compares them only
    // when there is something to compare.
    if (!m_spContainer != !pkOther->m_spContainer)
        return false;
    return !m_spContainer || m_spContainer->IsEqual(pkOther->m_spContainer);
}

void NiParticleMeshesData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiParticlesData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiParticleMeshesData::ms_RTTI.GetName()));
}

// ---------------------------------------------------------------------------------------
// NiParticleMeshes

NiParticleMeshes::NiParticleMeshes() : m_fLastTime(0.0f), m_bLastUpdateControllers(1)
{
}

NiParticleMeshes::NiParticleMeshes(NiParticleMeshesData *_pkModelData)
    : NiParticles(_pkModelData), m_fLastTime(0.0f), m_bLastUpdateControllers(1)
{
}

// Linking only guarantees NiParticlesData, so the cast may fail. Callers get null for missing
// data, for another kind of data or for a missing container, and must test for it.
NiNode *NiParticleMeshes::GetContainerNode() const
{
    NiParticleMeshesData *pkData = NiDynamicCast<NiParticleMeshesData>(GetModelData());
    return pkData ? pkData->GetContainerNode() : nullptr;
}

NiObject *NiParticleMeshes::CreateClone(NiCloningProcess &_rkCloning)
{
    NiParticleMeshes *pkClone = new NiParticleMeshes;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiParticleMeshes::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiParticles::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiParticleMeshes::ms_RTTI.GetName()));
}

// Forces a selective, non-rigid update whatever the base decides, because the meshes are placed
// anew from the particle arrays in ComputeWorldTransform. The results returned through the
// references tell the parent the same.
void NiParticleMeshes::SetPartialUpdateFlags(bool &_rbSelective, bool _bTransforms, bool &_rbRigid)
{
    NiParticles::SetPartialUpdateFlags(_rbSelective, _bTransforms, _rbRigid);
    SetSelectiveUpdate(true);
    SetSelectiveUpdateRigid(false);
    _rbSelective = true;
    _rbRigid = false;
    if (NiNode *pkContainer = GetContainerNode())
    {
        // The container gets its own locals, so its answers do not overwrite those already given
        // to the parent.
        bool bSelective = false, bRigid = true;
        pkContainer->SetPartialUpdateFlags(bSelective, _bTransforms, bRigid);
        pkContainer->SetSelectiveUpdate(true);
        pkContainer->SetSelectiveUpdateRigid(false);
    }
}

void NiParticleMeshes::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // Stored before the base call because ComputeWorldTransform takes no time argument and reads
    // this field when it updates the container.
    m_fLastTime = _fTime;
    m_bLastUpdateControllers = _bUpdateControllers ? 1 : 0;
    NiParticles::PropagateDown(_fTime, _bUpdateControllers);
}

void NiParticleMeshes::PropagateDownFlagged(f32x _fTime)
{
    m_fLastTime = _fTime;
    NiParticles::PropagateDownFlagged(_fTime);
}

void NiParticleMeshes::PropagateDownRigid(f32x _fTime)
{
    m_fLastTime = _fTime;
    NiParticles::PropagateDownRigid(_fTime);
}

// Turns the particle arrays into mesh transforms. The base call comes first because it supplies
// m_kWorld; the local transforms of the meshes follow, then that of the container, and one
// downward pass combines them.
void NiParticleMeshes::ComputeWorldTransform()
{
    NiParticles::ComputeWorldTransform();
    NiParticleMeshesData *pkData = NiDynamicCast<NiParticleMeshesData>(GetModelData());
    NiNode *pkContainer = pkData ? pkData->GetContainerNode() : nullptr;
    if (!pkContainer)
        return;
    const NiPoint3 *pkVertex = pkData->GetVertices();
    const f32x *pfRadii = pkData->GetRadii();
    const f32x *pfSizes = pkData->GetSizes();
    const NiQuaternion *pkRotations = pkData->GetRotations();
    ui16x usActive = pkData->GetActiveVertexCount();
    for (ui16x us = 0; us < usActive; us++)
    {
        NiAVObject *pkMesh = pkContainer->GetAt(us);
        // A particle may have no mesh in its slot; the rest still keep their own indices.
        if (!pkMesh)
            continue;
        if (pkVertex)
            pkMesh->SetTranslate(pkVertex[us]);
        if (pkRotations)
        {
            NiMatrix3 kRotate;
            pkRotations[us].ToRotation(kRotate);
            pkMesh->SetRotate(kRotate);
        }
        // A missing array counts as 1, and the sign is dropped: radius 2 with size -0.5 gives a
        // scale of 1.
        pkMesh->SetScale(std::fabs((pfRadii ? pfRadii[us] : 1.0f) * (pfSizes ? pfSizes[us] : 1.0f)));
    }
    // This object's world transform becomes the container's local one, so the container acts as
    // the root of its own small tree and particle positions are read in this object's space.
    pkContainer->SetRotate(m_kWorld.m_Rotate);
    pkContainer->SetTranslate(m_kWorld.m_Translate);
    pkContainer->SetScale(std::fabs(m_kWorld.m_fScale));
    // The pass has to follow the loop, or the meshes would show the placement of the previous
    // update. It hands down the stored time with controller updates turned off.
    pkContainer->PropagateDown(m_fLastTime, false);
    // Meshes put in since the last update lack this object's property and effect state. Clearing
    // the flag afterwards limits the refresh to once per change.
    if (pkData->GetMeshesChanged())
    {
        RefreshProperties();
        RefreshEffects();
        pkData->SetMeshesChanged(false);
    }
}

// The container receives m_spPropertyState, not the parent's state, so the base call must bring
// that member up to date first.
void NiParticleMeshes::PropagateProperties(NiPropertyState *_pkState)
{
    NiParticles::PropagateProperties(_pkState);
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->PropagateProperties(m_spPropertyState);
}

// Same order as for properties: the base call passes lights only, and the meshes are then given
// the resulting m_spEffectState.
void NiParticleMeshes::PropagateEffects(NiDynamicEffectState *_pkState)
{
    NiParticles::PropagateEffects(_pkState);
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->PropagateEffects(m_spEffectState);
}

// The base version is not called, so this object does not add itself to be drawn as points; its
// meshes are culled and added one level down.
void NiParticleMeshes::AddToVisibleSet(NiCamera *_pkCuller)
{
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->AddToVisibleSet(_pkCuller);
}

// Both levels are released, since the meshes may hold renderer data of their own.
void NiParticleMeshes::ReleaseRendererData(NiRenderer *_pkRenderer)
{
    NiParticles::ReleaseRendererData(_pkRenderer);
    if (NiNode *pkContainer = GetContainerNode())
        pkContainer->ReleaseRendererData(_pkRenderer);
}
