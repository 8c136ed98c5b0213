// The particle system's update step and reset, its modifier list and name map, world-space
// transforms and bounds, clones with particles of their own, and its stream form.
#include "engine/particle/NiParticleSystem.h"
#include "engine/particle/NiPSysModifierCtlr.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <algorithm>
#include <cfloat>

// Runs a particle system as a list of modifiers, sorted by their order value, that work in turn on
// one block of particle data. The list owns the modifiers, and the map beside it finds them by
// name through plain pointers, so the two must change together. Each update first resets the
// system if asked to or if time ran backwards, then runs the active modifiers and stores the time.
// Loading and cloning work in stages: links or list entries come first, and name lookup works only
// after the later stage.
NiImplementRTTI(NiParticleSystem, NiParticles);

// Starting state for objects that CreateClone or a stream fills in afterwards. A last time of
// -FLT_MAX means that no update has run yet.
NiParticleSystem::NiParticleSystem() : m_bWorldSpace(true), m_fLastTime(-FLT_MAX), m_bResetSystem(false)
{
}

// Wraps the arrays in an NiPSysData, the class that GetPSysData casts to and without which
// UpdateSystem does nothing.
NiParticleSystem::NiParticleSystem(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                                   NiParticleInfo *_pkInfo, bool _bWorldSpace)
    : NiParticles(new NiPSysData(_usMaxNumParticles, _pkVertex, _pkColor, _pkRotations, _pkInfo)), m_bWorldSpace(_bWorldSpace),
      m_fLastTime(-FLT_MAX), m_bResetSystem(false)
{
}

// The map goes first because its plain pointers would dangle once the list releases the modifiers.
NiParticleSystem::~NiParticleSystem()
{
    m_kModifierMap.clear();
    m_kModifierList.clear();
}

// Gives null when there is no data or when it is of another class, which can be the case during a
// load until LinkObject has checked it.
NiPSysData *NiParticleSystem::GetPSysData() const
{
    return NiDynamicCast<NiPSysData>(static_cast<NiGeometryData *>(m_spModelData));
}

void NiParticleSystem::SetModelData(NiGeometryData *_pkModelData)
{
    NiParticles::SetModelData(_pkModelData);
}

// Places the modifier before the first one with a greater order, so equal orders run in the order
// they were added. With 1000, 3000 and 3000 in the list, a new 2000 goes second and a new 3000
// goes last. The place is chosen once: changing a modifier's order later does not move it.
void NiParticleSystem::InsertModifier(NiPSysModifier *_pkModifier)
{
    auto kAt = std::find_if(m_kModifierList.begin(), m_kModifierList.end(),
                            [_pkModifier](const NiPSysModifierPtr &_rspOther) { return _rspOther->GetOrder() > _pkModifier->GetOrder(); });
    m_kModifierList.insert(kAt, NiPSysModifierPtr(_pkModifier));
}

// Null is ignored. If the name is already taken, the map entry passes to the new modifier, while
// the earlier one stays in the list and still runs.
void NiParticleSystem::AddModifier(NiPSysModifier *_pkModifier)
{
    if (!_pkModifier)
        return;
    InsertModifier(_pkModifier);
    // A nameless modifier runs, but nothing can find it by name.
    if (_pkModifier->GetName())
        m_kModifierMap[_pkModifier->GetName()] = _pkModifier;
    _pkModifier->SetSystemPointer(this);
}

bool NiParticleSystem::RemoveModifierByName(const char *_pcName)
{
    if (!_pcName)
        return false;
    auto kEntry = m_kModifierMap.find(_pcName);
    if (kEntry == m_kModifierMap.end())
        return false;
    // This reference keeps the modifier alive after both containers let go of it, so that its
    // system pointer can still be cleared below. It also has to be taken before the erase, which
    // invalidates kEntry.
    NiPSysModifierPtr spModifier = kEntry->second;
    m_kModifierMap.erase(kEntry);
    auto kAt = std::find(m_kModifierList.begin(), m_kModifierList.end(), spModifier);
    if (kAt != m_kModifierList.end())
        m_kModifierList.erase(kAt);
    // The modifier may have been added to another system since, and that system's pointer must
    // stay.
    if (spModifier->GetSystemPointer() == this)
        spModifier->SetSystemPointer(nullptr);
    return true;
}

NiPSysModifier *NiParticleSystem::GetModifierByName(const char *_pcName) const
{
    if (!_pcName)
        return nullptr;
    auto kEntry = m_kModifierMap.find(_pcName);
    return kEntry == m_kModifierMap.end() ? nullptr : kEntry->second;
}

// Goes to inactive modifiers as well, so a modifier switched on later finds its part of the
// particle already set up.
void NiParticleSystem::InitializeNewParticle(ui16x _usNewParticle)
{
    NiPSysData *pkData = GetPSysData();
    for (ui32x ui = 0; ui < m_kModifierList.size(); ui++)
        m_kModifierList[ui]->InitializeNewParticle(pkData, _usNewParticle);
}

void NiParticleSystem::UpdateSystem(f32x _fTime)
{
    NiPSysData *pkData = GetPSysData();
    if (!pkData)
        return;
    pkData->ResolveAddedParticles();
    // Time running backwards, as when an animation loops, restarts the system: a last time of 4.0
    // and a new time of 0.5 resets, an equal time does not. On the first update the last time is
    // -FLT_MAX, which is greater than no finite time, so this test alone causes no reset.
    if (m_bResetSystem || m_fLastTime > _fTime)
    {
        ResetParticleSystem();
        m_bResetSystem = false;
    }
    // After a reset or on the first update, the last time is set to the current one. Whatever
    // measures from it then sees a step of zero and not one of nearly FLT_MAX.
    if (m_fLastTime == -FLT_MAX)
        m_fLastTime = _fTime;
    // By index: a modifier may not change the list, but the list holds the only references.
    for (ui32x ui = 0; ui < m_kModifierList.size(); ui++)
    {
        NiPSysModifierPtr spModifier = m_kModifierList[ui];
        if (spModifier->GetActive())
            spModifier->Update(_fTime, pkData);
    }
    pkData->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::NORMAL_MASK | NiGeometryData::COLOR_MASK);
    // Stored only after the loop, so that during it the previous time is still there. With 1.00
    // stored and 1.03 passed in, the step is 0.03.
    m_fLastTime = _fTime;
}

// Needs particle data to be present, which UpdateSystem checks before calling. It empties the data
// first, then resets the modifiers and lastly tells the modifier controllers, so those see a
// system that is already empty.
void NiParticleSystem::ResetParticleSystem()
{
    NiPSysData *pkData = GetPSysData();
    pkData->SetActiveVertexCount(0);
    pkData->ClearAddedParticles();
    m_fLastTime = -FLT_MAX;
    for (ui32x ui = 0; ui < m_kModifierList.size(); ui++)
        m_kModifierList[ui]->ResetModifier();
    for (NiTimeController *pkController = GetControllerHead(); pkController; pkController = pkController->GetNext())
    {
        if (NiPSysModifierCtlr *pkModifierCtlr = NiDynamicCast<NiPSysModifierCtlr>(pkController))
            pkModifierCtlr->OnSystemReset();
    }
}

// Asks for selective updates whatever the second argument says, and never reports the system as
// rigid: its particles and bound change even when the node itself stands still.
void NiParticleSystem::SetPartialUpdateFlags(bool &_rbSelective, bool, bool &_rbRigid)
{
    SetSelectiveUpdate(true);
    SetSelectiveUpdateTransforms(true);
    SetSelectiveUpdatePropertyControllers(true);
    SetSelectiveUpdateRigid(false);
    _rbSelective = true;
    _rbRigid = false;
}

void NiParticleSystem::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    // The emitters need the world transform before the update controller runs them.
    ComputeWorldTransform();
    NiParticles::PropagateDown(_fTime, _bUpdateControllers);
}

void NiParticleSystem::PropagateDownFlagged(f32x _fTime)
{
    if (GetSelectiveUpdateTransforms())
        ComputeWorldTransform();
    NiParticles::PropagateDownFlagged(_fTime);
}

// Takes the flagged path, because a particle system is not treated as rigid. The qualified name
// bypasses virtual dispatch, so a subclass's PropagateDownFlagged is not called from here.
void NiParticleSystem::PropagateDownRigid(f32x _fTime)
{
    NiParticleSystem::PropagateDownFlagged(_fTime);
}

void NiParticleSystem::ComputeWorldTransform()
{
    NiParticles::ComputeWorldTransform();
    // World-space particles already have world positions, so only the scale is kept. With the node
    // at (10, 0, 0) and a scale of 2, a particle at (3, 0, 0) ends up at (6, 0, 0), not at (16, 0,
    // 0).
    if (m_bWorldSpace)
    {
        m_kWorld.m_Translate = NiPoint3(0.0f, 0.0f, 0.0f);
        m_kWorld.m_Rotate = NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    }
}

void NiParticleSystem::ComputeWorldBound()
{
    NiParticles::ComputeWorldBound();
    // The bound follows the same rule as the transform, scale only: centre (1, 2, 0) and radius 3
    // at scale 2 become (2, 4, 0) and 6. Without model data the base's result stands.
    if (m_bWorldSpace && m_spModelData)
    {
        const NiBound &rkModel = m_spModelData->GetBound();
        f32x fScale = m_kWorld.m_fScale;
        m_kWorldBound = NiBound(rkModel.GetCenter() * fScale, rkModel.GetRadius() * fScale);
    }
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, strings and streaming

void NiParticleSystem::CopyMembers(NiParticleSystem *_pkClone, NiCloningProcess &_rkCloning)
{
    NiParticles::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_bWorldSpace = m_bWorldSpace;
    // The source list is already sorted, so appending keeps the order. The names are left out here
    // and are entered in ProcessClone.
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
        _pkClone->m_kModifierList.push_back(NiPSysModifierPtr(static_cast<NiPSysModifier *>(spModifier->CreateClone(_rkCloning))));
    _pkClone->m_fLastTime = m_fLastTime;
    if (m_spModelData)
        _pkClone->SetModelData(static_cast<NiGeometryData *>(m_spModelData->CreateClone(_rkCloning)));
}

NiObject *NiParticleSystem::CreateClone(NiCloningProcess &_rkCloning)
{
    NiParticleSystem *pkClone = new NiParticleSystem;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Runs on the source, not on the clone, and looks up the partner of each object in the cloning
// process. Map entries whose modifier has no clone are left out of the clone's map.
void NiParticleSystem::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiParticles::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (_rkCloning.GetClone(this, pkCloneObject) && pkCloneObject != this)
    {
        NiParticleSystem *pkClone = static_cast<NiParticleSystem *>(pkCloneObject);
        for (const auto &rkEntry : m_kModifierMap)
        {
            NiObject *pkModifierClone = nullptr;
            if (_rkCloning.GetClone(rkEntry.second, pkModifierClone))
                pkClone->m_kModifierMap[rkEntry.first] = static_cast<NiPSysModifier *>(pkModifierClone);
        }
    }
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
        spModifier->ProcessClone(_rkCloning);
    if (m_spModelData)
        m_spModelData->ProcessClone(_rkCloning);
}

bool NiParticleSystem::IsEqual(NiObject *_pkObject)
{
    if (!NiParticles::IsEqual(_pkObject))
        return false;
    NiParticleSystem *pkOther = static_cast<NiParticleSystem *>(_pkObject);
    if (m_bWorldSpace != pkOther->m_bWorldSpace)
        return false;
    // Modifiers are paired by name and not by position, so a different list order alone does not
    // make two systems unequal.
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
    {
        NiPSysModifier *pkMatch = pkOther->GetModifierByName(spModifier->GetName());
        if (!spModifier->IsEqual(pkMatch))
            return false;
    }
    for (const auto &rkEntry : m_kModifierMap)
    {
        NiPSysModifier *pkMatch = pkOther->GetModifierByName(rkEntry.first.c_str());
        if (!rkEntry.second->IsEqual(pkMatch))
            return false;
    }
    return true;
}

void NiParticleSystem::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiParticles::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiParticleSystem::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("World Space", m_bWorldSpace));
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
        spModifier->GetViewerStrings(_pkStrings);
}

void NiParticleSystem::LoadBinary(NiStream &_rkStream)
{
    NiParticles::LoadBinary(_rkStream);
    if (_rkStream.HasFailed())
        return;
    // Starts at 1, so a read that delivers nothing leaves the system in world space, as the
    // default constructor does.
    ui8x ucWorld = 1;
    _rkStream.ReadUInt8(ucWorld);
    m_bWorldSpace = ucWorld != 0;
    _rkStream.ReadMultipleLinkIDs();
}

void NiParticleSystem::LinkObject(NiStream &_rkStream)
{
    NiParticles::LinkObject(_rkStream);
    // GetPSysData would give null for data of another class, so such data is reported as a link
    // error and dropped here.
    if (m_spModelData && !NiIsKindOf<NiPSysData>(m_spModelData))
    {
        _rkStream.SetLinkError(m_spModelData);
        m_spModelData = nullptr;
    }
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    // AddModifier sorts each modifier by its order and enters its name, so both must have been
    // read before linking starts.
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        // A link that names nothing is skipped; another class fails the load.
        NiPSysModifier *pkModifier = _rkStream.GetObjectFromLinkIDAs<NiPSysModifier>();
        if (pkModifier)
            AddModifier(pkModifier);
    }
}

// When the base returns false the modifiers are not visited. Otherwise each of them is registered,
// so that SaveBinary can write links to them.
bool NiParticleSystem::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiParticles::RegisterStreamables(_rkStream))
        return false;
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
        spModifier->RegisterStreamables(_rkStream);
    return true;
}

// LoadBinary reads back in this same order: the world-space byte, then a 32-bit count and the
// links, which ReadMultipleLinkIDs takes together. Three modifiers give the byte, the number 3 and
// three links, in running order.
void NiParticleSystem::SaveBinary(NiStream &_rkStream)
{
    NiParticles::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bWorldSpace ? 1 : 0);
    _rkStream.WriteUInt32(ui32x(m_kModifierList.size()));
    for (const NiPSysModifierPtr &spModifier : m_kModifierList)
        _rkStream.SaveLinkID(spModifier);
}
