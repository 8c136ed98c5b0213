// Switch nodes (the active child, lazy updates by stamp, child management), LOD nodes (level
// selection, the old stream form) and the range and screen-size LOD data.
#include "engine/main/NiSwitchNode.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiStreamValues.h"
#include <algorithm>
#include <cmath>
#include <vector>

// Shows one child of a node at a time and puts off work on the hidden ones. In update-only-active
// mode each downward pass raises m_uiUpdateStamp and stamps just the active child, so the others
// count as out of date until culling or a bound computation brings them up with the stored time.
// LOD nodes build on this: ComputeWorldTransform refreshes the world values of their LOD data, and
// AddToVisibleSet turns the data's level into m_iIndex before the switch node culls. A downward
// pass therefore has to come before culling, or the level is chosen from old world values.
NiImplementRTTI(NiSwitchNode, NiNode);
NiImplementRTTI(NiLODData, NiObject);
NiImplementRTTI(NiLODNode, NiSwitchNode);
NiImplementRTTI(NiRangeLODData, NiLODData);
NiImplementRTTI(NiScreenLODData, NiLODData);

namespace
{
constexpr ui32x VERSION_OWN_SWITCH_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_LOD_DATA_LINK = NiStream::MakeVersion(10, 1, 0, 12);
} // namespace

// ---------------------------------------------------------------------------------------
// NiSwitchNode

NiSwitchNode::NiSwitchNode()
    : m_usSwitchFlags(UPDATE_ONLY_ACTIVE), m_iIndex(-1), m_fLastTime(0.0f), m_bLastUpdateControllers(1), m_uiUpdateStamp(1),
      m_kChildStamps(1, 1)
{
}

// A negative index means that no child is active; the test also keeps -1 from being cast to a huge
// slot number.
NiAVObject *NiSwitchNode::GetActiveChild() const
{
    return m_iIndex >= 0 ? GetAt(ui32x(m_iIndex)) : nullptr;
}

// Grows the stamp array to reach the index, since a slot can be set that has no stamp entry yet.
void NiSwitchNode::SetChildStamp(ui32x _uiIndex, ui32x _uiStamp)
{
    if (_uiIndex >= m_kChildStamps.GetCapacity())
        m_kChildStamps.SetSize(_uiIndex + 1);
    m_kChildStamps.SetAt(_uiIndex, _uiStamp);
}

void NiSwitchNode::ClearChildStamp(ui32x _uiIndex)
{
    if (_uiIndex < m_kChildStamps.GetSize())
        m_kChildStamps.RemoveAt(_uiIndex);
}

// Run after a child has been taken out: an index whose slot is now empty falls back to -1. It does
// not move on to another child.
void NiSwitchNode::CheckIndex()
{
    if (m_iIndex >= 0 && !GetAt(ui32x(m_iIndex)))
        m_iIndex = -1;
}

// Ends an update pass: marks the active child as current and takes over its world bound. The child
// must have been updated before this, or an old bound would be copied.
void NiSwitchNode::TakeActiveChild(NiAVObject *_pkChild)
{
    // Has to return before the stamp is set, because m_iIndex may be -1 here. Just the radius is
    // cleared, which marks the bound as empty; the centre keeps its old value.
    if (!_pkChild)
    {
        m_kWorldBound.SetRadius(0.0f);
        return;
    }
    SetChildStamp(ui32x(m_iIndex), m_uiUpdateStamp);
    m_kWorldBound = _pkChild->GetWorldBound();
}

// Catches up each child whose stamp differs from the node's. The time comes from the latest pass
// of any kind, the controller flag from the latest PropagateDown.
void NiSwitchNode::UpdateOutOfDateChildren()
{
    for (ui32x ui = 0; ui < GetSlotCount(); ui++)
    {
        NiAVObject *pkChild = GetAt(ui);
        if (pkChild && m_kChildStamps.GetAt(ui) != m_uiUpdateStamp)
        {
            SetChildStamp(ui, m_uiUpdateStamp);
            pkChild->PropagateDown(m_fLastTime, m_bLastUpdateControllers != 0);
        }
    }
}

void NiSwitchNode::AttachChild(NiAVObject *_pkChild, bool _bFirstEmpty)
{
    m_uiUpdateStamp = 1;
    NiNode::AttachChild(_pkChild, _bFirstEmpty);
    m_kChildStamps.Add(0);
}

// The slot is looked up first, because once the base class has detached the child it can no longer
// be found by pointer. CheckIndex comes last, when the slot is already empty.
NiAVObjectPtr NiSwitchNode::DetachChild(NiAVObject *_pkChild)
{
    m_uiUpdateStamp = 1;
    for (ui32x ui = 0; _pkChild && ui < GetSlotCount(); ui++)
    {
        if (GetAt(ui) == _pkChild)
        {
            ClearChildStamp(ui);
            break;
        }
    }
    NiAVObjectPtr spChild = NiNode::DetachChild(_pkChild);
    CheckIndex();
    return spChild;
}

NiAVObjectPtr NiSwitchNode::RemoveChildAt(ui32x _uiIndex)
{
    m_uiUpdateStamp = 1;
    ClearChildStamp(_uiIndex);
    NiAVObjectPtr spChild = NiNode::RemoveChildAt(_uiIndex);
    CheckIndex();
    return spChild;
}

NiAVObjectPtr NiSwitchNode::SetAt(ui32x _uiIndex, NiAVObject *_pkChild)
{
    m_uiUpdateStamp = 1;
    // Stamp 0 differs from the node's stamp of 1, so the new child counts as out of date and is
    // updated before it is first culled.
    SetChildStamp(_uiIndex, 0);
    return NiNode::SetAt(_uiIndex, _pkChild);
}

void NiSwitchNode::RunControllers(f32x _fTime)
{
    if (!GetUpdateOnlyActiveChild())
    {
        NiNode::RunControllers(_fTime);
        return;
    }
    // With no active child this returns before the node's own controllers too, whereas the
    // downward passes below run those whatever the index is.
    if (m_iIndex < 0)
        return;
    RunOwnControllers(_fTime, true);
    if (NiAVObject *pkChild = GetActiveChild())
        pkChild->RunControllers(_fTime);
}

// Hidden children may still have world bounds from an earlier pass, so they are brought up to date
// before the base class works out the node's bound.
void NiSwitchNode::RecomputeNodeBound()
{
    // With every child updated by every pass, none is out of date.
    if (GetUpdateOnlyActiveChild())
        UpdateOutOfDateChildren();
    NiNode::RecomputeNodeBound();
}

// The order matters: the time and flag are stored for later catch-ups, the stamp is raised so that
// hidden children become out of date, and the world transform is computed before the child, which
// depends on it, is updated.
void NiSwitchNode::PropagateDown(f32x _fTime, bool _bUpdateControllers)
{
    m_fLastTime = _fTime;
    m_bLastUpdateControllers = _bUpdateControllers ? 1 : 0;
    if (!GetUpdateOnlyActiveChild())
    {
        NiNode::PropagateDown(_fTime, _bUpdateControllers);
        return;
    }
    m_uiUpdateStamp++;
    if (_bUpdateControllers)
        RunOwnControllers(_fTime, true);
    ComputeWorldTransform();
    NiAVObject *pkChild = GetActiveChild();
    if (pkChild)
        pkChild->PropagateDown(_fTime, _bUpdateControllers);
    TakeActiveChild(pkChild);
}

void NiSwitchNode::PropagateDownFlagged(f32x _fTime)
{
    m_fLastTime = _fTime;
    if (!GetUpdateOnlyActiveChild())
    {
        NiNode::PropagateDownFlagged(_fTime);
        return;
    }
    m_uiUpdateStamp++;
    RunOwnControllers(_fTime, GetSelectiveUpdatePropertyControllers());
    ComputeWorldTransform();
    NiAVObject *pkChild = GetActiveChild();
    // A child without the selective update flag is not visited, yet TakeActiveChild still stamps
    // it as current, so culling will not run a full update on it afterwards.
    if (pkChild && pkChild->GetSelectiveUpdate())
    {
        if (pkChild->GetSelectiveUpdateRigid())
            pkChild->PropagateDownRigid(_fTime);
        else
            pkChild->PropagateDownFlagged(_fTime);
    }
    TakeActiveChild(pkChild);
}

void NiSwitchNode::PropagateDownRigid(f32x _fTime)
{
    m_fLastTime = _fTime;
    if (!GetUpdateOnlyActiveChild())
    {
        NiNode::PropagateDownRigid(_fTime);
        return;
    }
    m_uiUpdateStamp++;
    RunOwnControllers(_fTime, GetSelectiveUpdatePropertyControllers());
    ComputeWorldTransform();
    NiAVObject *pkChild = GetActiveChild();
    if (pkChild && pkChild->GetSelectiveUpdate())
        pkChild->PropagateDownRigid(_fTime);
    TakeActiveChild(pkChild);
}

// In update-only-active mode the bound is that of the active child alone, so it changes with the
// index and does not cover the hidden children.
void NiSwitchNode::ComputeWorldBound()
{
    if (!GetUpdateOnlyActiveChild())
    {
        NiNode::ComputeWorldBound();
        return;
    }
    if (NiAVObject *pkChild = GetActiveChild())
        m_kWorldBound = pkChild->GetWorldBound();
    else
        m_kWorldBound.SetRadius(0.0f);
}

void NiSwitchNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    NiAVObject *pkChild = GetActiveChild();
    if (!pkChild)
        return;
    // Catches a child that became active after the last pass. For example, with the node at stamp
    // 5 and child 1 last stamped 3, switching to child 1 makes 3 differ from 5, so it gets stamp 5
    // and a full update before it is culled.
    if (GetUpdateOnlyActiveChild() && m_kChildStamps.GetAt(ui32x(m_iIndex)) != m_uiUpdateStamp)
    {
        SetChildStamp(ui32x(m_iIndex), m_uiUpdateStamp);
        pkChild->PropagateDown(m_fLastTime, m_bLastUpdateControllers != 0);
    }
    pkChild->Cull(_pkCuller);
}

// The stamp counter, last time and controller flag are not copied; they belong to the update
// history of this node, and the clone begins its own.
void NiSwitchNode::CopyMembers(NiSwitchNode *_pkClone, NiCloningProcess &_rkCloning)
{
    NiNode::CopyMembers(_pkClone, _rkCloning);
    _pkClone->m_usSwitchFlags = m_usSwitchFlags;
    _pkClone->m_iIndex = m_iIndex;
}

NiObject *NiSwitchNode::CreateClone(NiCloningProcess &_rkCloning)
{
    NiSwitchNode *pkClone = new NiSwitchNode;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Older files have no separate field for the switch flags: they sit in the high byte of the node's
// raw flags, so 0x0103 gives switch flags 0x01. The base class must load first because it reads
// the fields that come before these.
void NiSwitchNode::LoadBinary(NiStream &_rkStream)
{
    NiNode::LoadBinary(_rkStream);
    if (_rkStream.GetFileVersion() >= VERSION_OWN_SWITCH_FLAGS)
        _rkStream.ReadUInt16(m_usSwitchFlags);
    else
        m_usSwitchFlags = ui16x(m_usStreamedRawFlags >> 8);
    _rkStream.ReadInt32(m_iIndex);
}

void NiSwitchNode::SaveBinary(NiStream &_rkStream)
{
    NiNode::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usSwitchFlags);
    _rkStream.WriteInt32(m_iIndex);
}

// Compares just the update-only-active setting, so a difference in other bits of m_usSwitchFlags
// does not make two nodes unequal. The cast relies on the base comparison having refused objects
// of another class.
bool NiSwitchNode::IsEqual(NiObject *_pkObject)
{
    if (!NiNode::IsEqual(_pkObject))
        return false;
    NiSwitchNode *pkOther = static_cast<NiSwitchNode *>(_pkObject);
    return m_iIndex == pkOther->m_iIndex && GetUpdateOnlyActiveChild() == pkOther->GetUpdateOnlyActiveChild();
}

void NiSwitchNode::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiNode::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiSwitchNode::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_iIndex", m_iIndex));
    _pkStrings->Add(NiGetViewerString("m_bUpdateOnlyActive", GetUpdateOnlyActiveChild()));
}

// ---------------------------------------------------------------------------------------
// NiLODNode

NiLODNode::NiLODNode() : m_bSelectionEnabled(1)
{
    // Unlike a plain switch node, which starts at -1, an LOD node starts on its first slot and so
    // has an active child before any level has been selected.
    m_iIndex = 0;
}

// The base class goes first, since the LOD data reads the node's new world transform through the
// pointer passed to it.
void NiLODNode::ComputeWorldTransform()
{
    NiSwitchNode::ComputeWorldTransform();
    if (m_spLODData)
        m_spLODData->UpdateWorldData(this);
}

void NiLODNode::AddToVisibleSet(NiCamera *_pkCuller)
{
    if (m_bSelectionEnabled && m_spLODData)
    {
        i32x iLevel = m_spLODData->GetLODLevel(_pkCuller, this);
        // Steps down to the nearest lower slot that holds a child: level 3 with slots 3 and 2
        // empty gives 1. If nothing is found, or the level was -1 already, the index becomes -1
        // and nothing is drawn.
        while (iLevel >= 0 && !GetAt(ui32x(iLevel)))
            iLevel--;
        m_iIndex = iLevel;
    }
    NiSwitchNode::AddToVisibleSet(_pkCuller);
}

NiObject *NiLODNode::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLODNode *pkClone = new NiLODNode;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bSelectionEnabled = m_bSelectionEnabled;
    // The clone needs its own LOD data, because the data holds world values worked out from one
    // node's transform; two nodes sharing it would overwrite each other's.
    pkClone->m_spLODData = m_spLODData ? m_spLODData->Duplicate() : nullptr;
    return pkClone;
}

void NiLODNode::LoadBinary(NiStream &_rkStream)
{
    NiSwitchNode::LoadBinary(_rkStream);
    // Newer files queue a link that LinkObject resolves later. Older ones hold the range data
    // inline at this position, so it is built at once, and stays null if reading it fails.
    if (_rkStream.GetFileVersion() >= VERSION_LOD_DATA_LINK)
        _rkStream.ReadLinkID();
    else
        m_spLODData = NiRangeLODData::LoadOldForm(_rkStream);
}

void NiLODNode::LinkObject(NiStream &_rkStream)
{
    NiSwitchNode::LinkObject(_rkStream);
    // Older files queued no link here. Taking one anyway would use up an id that belongs to
    // another object, because ids are consumed in the order they were read.
    if (_rkStream.HasFailed() || _rkStream.GetFileVersion() < VERSION_LOD_DATA_LINK)
        return;
    m_spLODData = _rkStream.GetObjectFromLinkIDAs<NiLODData>();
}

bool NiLODNode::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiSwitchNode::RegisterStreamables(_rkStream))
        return false;
    // The result is ignored on purpose: false just means that the data is registered already,
    // which is fine when nodes share it.
    if (m_spLODData)
        m_spLODData->RegisterStreamables(_rkStream);
    return true;
}

void NiLODNode::SaveBinary(NiStream &_rkStream)
{
    NiSwitchNode::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spLODData);
}

bool NiLODNode::IsEqual(NiObject *_pkObject)
{
    if (!NiSwitchNode::IsEqual(_pkObject))
        return false;
    NiLODData *pkOther = static_cast<NiLODNode *>(_pkObject)->m_spLODData;
    // The negations turn both pointers into booleans, so this is true when exactly one of them is
    // null.
    if (!m_spLODData != !pkOther)
        return false;
    // The classes are compared first, because the IsEqual of the data casts the other object to
    // its own type.
    return !m_spLODData || (m_spLODData->GetRTTI() == pkOther->GetRTTI() && m_spLODData->IsEqual(pkOther));
}

void NiLODNode::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiSwitchNode::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLODNode::ms_RTTI.GetName()));
    if (m_spLODData)
        m_spLODData->GetViewerStrings(_pkStrings);
    else
        _pkStrings->Add(NiViewerStringFormat("NULL LOD Data"));
}

// ---------------------------------------------------------------------------------------
// NiRangeLODData

NiRangeLODData::NiRangeLODData() : m_uiNumRanges(0), m_pkRanges(nullptr)
{
}

NiRangeLODData::~NiRangeLODData()
{
    delete[] m_pkRanges;
}

// Replaces the old ranges. World distances start out equal to the model ones, as for a scale of 1,
// until UpdateWorldData runs.
void NiRangeLODData::SetRanges(ui32x _uiCount, const f32x *_pfNear, const f32x *_pfFar)
{
    delete[] m_pkRanges;
    m_uiNumRanges = _uiCount;
    m_pkRanges = _uiCount ? new Range[_uiCount] : nullptr;
    for (ui32x ui = 0; ui < _uiCount; ui++)
        m_pkRanges[ui] = {_pfNear[ui], _pfFar[ui], _pfNear[ui], _pfFar[ui]};
}

// Brings the centre and the distances into world space. With a world scale of 2, a far distance of
// 100 becomes 200, so a node that is twice as large switches twice as far away.
void NiRangeLODData::UpdateWorldData(NiLODNode *_pkNode)
{
    const NiTransform &rkWorld = _pkNode->GetWorldTransform();
    m_kWorldCenter = rkWorld.m_Rotate * (m_kCenter * rkWorld.m_fScale) + rkWorld.m_Translate;
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
    {
        m_pkRanges[ui].m_fWorldNear = m_pkRanges[ui].m_fNear * rkWorld.m_fScale;
        m_pkRanges[ui].m_fWorldFar = m_pkRanges[ui].m_fFar * rkWorld.m_fScale;
    }
}

i32x NiRangeLODData::GetLODLevel(const NiCamera *_pkCamera, NiLODNode *)
{
    if (!m_uiNumRanges || !_pkCamera)
        return -1;
    // Measures depth along the view direction, not straight-line distance: a centre 30 ahead and
    // 40 to the side counts as 30, and an LOD adjust of 0.5 makes that 15. The absolute value
    // treats a centre behind the camera like one in front.
    f32x fDistance = std::fabs(((m_kWorldCenter - _pkCamera->GetWorldLocation()) * _pkCamera->GetWorldDirection()) * _pkCamera->GetLODAdjust());
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
    {
        // Near is inclusive and far exclusive, so with ranges 0 to 10 and 10 to 20 a distance of
        // 10 picks index 1. A distance in none of the ranges gives -1, which hides the node's
        // children.
        if (m_pkRanges[ui].m_fWorldNear <= fDistance && fDistance < m_pkRanges[ui].m_fWorldFar)
            return i32x(ui);
    }
    return -1;
}

// Maps a level, counted from the nearest, to a range index when the ranges are not stored in
// order. With near values 50, 0, 50, 20 the distinct sorted ones are 0, 20, 50: level 1 finds 20
// at index 3, and level 3 is held to the last value, 50, first found at index 0.
i32x NiRangeLODData::GetLODIndex(i32x _iLevel) const
{
    if (!m_uiNumRanges)
        return -1;
    i32x iLevel = std::clamp(_iLevel, 0, i32x(m_uiNumRanges) - 1);
    std::vector<f32x> kNears;
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
        kNears.push_back(m_pkRanges[ui].m_fNear);
    std::sort(kNears.begin(), kNears.end());
    kNears.erase(std::unique(kNears.begin(), kNears.end()), kNears.end());
    f32x fNear = kNears[std::min<size_t>(size_t(iLevel), kNears.size() - 1)];
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
    {
        if (m_pkRanges[ui].m_fNear == fNear)
            return i32x(ui);
    }
    return -1;
}

// Copies the model values and gives the copy its own array. The world centre is left out, so the
// copy needs an UpdateWorldData call before its levels mean anything.
NiLODData *NiRangeLODData::Duplicate()
{
    NiRangeLODData *pkCopy = new NiRangeLODData;
    pkCopy->m_kCenter = m_kCenter;
    pkCopy->m_uiNumRanges = m_uiNumRanges;
    pkCopy->m_pkRanges = m_uiNumRanges ? new Range[m_uiNumRanges] : nullptr;
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
        pkCopy->m_pkRanges[ui] = {m_pkRanges[ui].m_fNear, m_pkRanges[ui].m_fFar, m_pkRanges[ui].m_fNear, m_pkRanges[ui].m_fFar};
    return pkCopy;
}

NiObject *NiRangeLODData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLODData *pkClone = Duplicate();
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Shared by the inline form and the object form. It expects a newly made object, since m_pkRanges
// is assigned without freeing an earlier array.
bool NiRangeLODData::ReadRanges(NiStream &_rkStream)
{
    NiReadPoint3(_rkStream, m_kCenter);
    ui32x uiCount = 0;
    // Each range takes 8 bytes, two floats, so a count that exceeds the bytes left is refused
    // before memory is allocated for it.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 8))
        return false;
    m_uiNumRanges = uiCount;
    m_pkRanges = uiCount ? new Range[uiCount] : nullptr;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        Range &rk = m_pkRanges[ui];
        _rkStream.ReadFloat(rk.m_fNear);
        _rkStream.ReadFloat(rk.m_fFar);
        rk.m_fWorldNear = rk.m_fNear;
        rk.m_fWorldFar = rk.m_fFar;
    }
    return !_rkStream.HasFailed();
}

NiRangeLODData *NiRangeLODData::LoadOldForm(NiStream &_rkStream)
{
    NiRangeLODData *pkData = new NiRangeLODData;
    if (!pkData->ReadRanges(_rkStream))
    {
        delete pkData;
        return nullptr;
    }
    return pkData;
}

void NiRangeLODData::LoadBinary(NiStream &_rkStream)
{
    NiLODData::LoadBinary(_rkStream);
    // The result can be dropped because a failed read is already recorded in the stream.
    ReadRanges(_rkStream);
}

// World distances are not written; they follow from the node's transform and are worked out again
// after loading.
void NiRangeLODData::SaveBinary(NiStream &_rkStream)
{
    NiLODData::SaveBinary(_rkStream);
    NiWritePoint3(_rkStream, m_kCenter);
    _rkStream.WriteUInt32(m_uiNumRanges);
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
    {
        _rkStream.WriteFloat(m_pkRanges[ui].m_fNear);
        _rkStream.WriteFloat(m_pkRanges[ui].m_fFar);
    }
}

bool NiRangeLODData::IsEqual(NiObject *_pkObject)
{
    if (!NiLODData::IsEqual(_pkObject))
        return false;
    NiRangeLODData *pkOther = static_cast<NiRangeLODData *>(_pkObject);
    if (m_uiNumRanges != pkOther->m_uiNumRanges)
        return false;
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
    {
        if (m_pkRanges[ui].m_fNear != pkOther->m_pkRanges[ui].m_fNear || m_pkRanges[ui].m_fFar != pkOther->m_pkRanges[ui].m_fFar)
            return false;
    }
    return true;
}

void NiRangeLODData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(NiRangeLODData::ms_RTTI.GetName()));
    _pkStrings->Add(m_kCenter.GetViewerString("m_kCenter"));
    _pkStrings->Add(m_kWorldCenter.GetViewerString("m_kWorldCenter"));
    for (ui32x ui = 0; ui < m_uiNumRanges; ui++)
        _pkStrings->Add(NiViewerStringFormat("range[%d] = %g   %g", i32x(ui), double(m_pkRanges[ui].m_fNear), double(m_pkRanges[ui].m_fFar)));
}

// ---------------------------------------------------------------------------------------
// NiScreenLODData

NiScreenLODData::NiScreenLODData() : m_uiNumProportions(0), m_pfProportions(nullptr)
{
}

NiScreenLODData::~NiScreenLODData()
{
    delete[] m_pfProportions;
}

// The old array is freed before the copy, so _pfProportions must not point into it.
void NiScreenLODData::SetProportions(ui32x _uiCount, const f32x *_pfProportions)
{
    delete[] m_pfProportions;
    m_uiNumProportions = _uiCount;
    m_pfProportions = _uiCount ? new f32x[_uiCount] : nullptr;
    std::copy(_pfProportions, _pfProportions + _uiCount, m_pfProportions);
}

// With a model bound set, this just transforms it. With a radius of 0, the bound is gathered from
// the children and stored back in model space, so later calls take the short path. While all
// children are empty the radius stays 0 and the gathering is repeated.
void NiScreenLODData::UpdateWorldData(NiLODNode *_pkNode)
{
    const NiTransform &rkWorld = _pkNode->GetWorldTransform();
    if (m_kBound.GetRadius() != 0.0f)
    {
        m_kWorldBound.Update(m_kBound, rkWorld);
        return;
    }
    // Hidden children may still have old world bounds, which would spoil the merged result.
    _pkNode->UpdateOutOfDateChildren();
    m_kWorldBound.SetCenterAndRadius(NiPoint3::ZERO, 0.0f);
    for (ui32x ui = 0; ui < _pkNode->GetSlotCount(); ui++)
    {
        NiAVObject *pkChild = _pkNode->GetAt(ui);
        if (!pkChild || pkChild->GetWorldBound().GetRadius() == 0.0f)
            continue;
        // A radius of 0 means nothing has been gathered yet; the first bound is copied, not
        // merged, so that the zero point at the origin does not stretch the result.
        if (m_kWorldBound.GetRadius() == 0.0f)
            m_kWorldBound = pkChild->GetWorldBound();
        else
            m_kWorldBound.Merge(&pkChild->GetWorldBound());
    }
    m_kBound.Update(m_kWorldBound, rkWorld.Invert());
}

// Compares the bound's size on screen with the proportions, which need to run from large to small
// because the first one not above the size wins. A missing camera gives level 0, where the range
// data gives -1.
i32x NiScreenLODData::GetLODLevel(const NiCamera *_pkCamera, NiLODNode *)
{
    if (!_pkCamera)
        return 0;
    f32x fRadius = m_kWorldBound.GetRadius();
    f32x fDistance = (m_kWorldBound.GetCenter() - _pkCamera->GetWorldLocation()).Length();
    // A camera inside the bound gets level 0. The distance test also keeps the division below from
    // dividing by zero when the radius is 0.
    if (fDistance < fRadius || fDistance <= 1e-6f || !m_uiNumProportions)
        return 0;
    const NiFrustum &rkF = _pkCamera->GetViewVolume();
    f32x fScale = std::max(2.0f / (rkF.m_fRight - rkF.m_fLeft), 2.0f / (rkF.m_fTop - rkF.m_fBottom));
    // Example: a frustum from -0.5 to 0.5 both ways gives a scale of 2, so radius 5 at distance 50
    // with LOD adjust 1 has size 0.2. Proportions 0.5 and 0.1 then give level 1. An orthographic
    // view leaves distance out.
    f32x fSize = (rkF.m_bOrtho ? fRadius : fRadius / fDistance) * (_pkCamera->GetLODAdjust() * fScale);
    for (ui32x ui = 0; ui < m_uiNumProportions; ui++)
    {
        if (m_pfProportions[ui] <= fSize)
            return i32x(ui);
    }
    // Smaller than all proportions: n proportions separate n + 1 levels, so the count itself is a
    // valid level.
    return i32x(m_uiNumProportions);
}

i32x NiScreenLODData::GetLODIndex(i32x _iLevel) const
{
    return _iLevel < 0 ? 0 : std::min(_iLevel, i32x(m_uiNumProportions));
}

NiLODData *NiScreenLODData::Duplicate()
{
    NiScreenLODData *pkCopy = new NiScreenLODData;
    pkCopy->m_kBound = m_kBound;
    pkCopy->SetProportions(m_uiNumProportions, m_pfProportions);
    return pkCopy;
}

NiObject *NiScreenLODData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLODData *pkClone = Duplicate();
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

// Unlike the range data, this form stores the world bound as well as the model bound. The count is
// checked at 4 bytes a float, and if that fails the object keeps zero proportions and a null
// array.
void NiScreenLODData::LoadBinary(NiStream &_rkStream)
{
    NiLODData::LoadBinary(_rkStream);
    NiPoint3 kCenter;
    f32x fRadius = 0.0f;
    NiReadPoint3(_rkStream, kCenter);
    _rkStream.ReadFloat(fRadius);
    m_kBound.SetCenterAndRadius(kCenter, fRadius);
    NiReadPoint3(_rkStream, kCenter);
    _rkStream.ReadFloat(fRadius);
    m_kWorldBound.SetCenterAndRadius(kCenter, fRadius);
    ui32x uiCount = 0;
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 4))
        return;
    m_uiNumProportions = uiCount;
    m_pfProportions = uiCount ? new f32x[uiCount] : nullptr;
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadFloat(m_pfProportions[ui]);
}

void NiScreenLODData::SaveBinary(NiStream &_rkStream)
{
    NiLODData::SaveBinary(_rkStream);
    NiWritePoint3(_rkStream, m_kBound.GetCenter());
    _rkStream.WriteFloat(m_kBound.GetRadius());
    NiWritePoint3(_rkStream, m_kWorldBound.GetCenter());
    _rkStream.WriteFloat(m_kWorldBound.GetRadius());
    _rkStream.WriteUInt32(m_uiNumProportions);
    for (ui32x ui = 0; ui < m_uiNumProportions; ui++)
        _rkStream.WriteFloat(m_pfProportions[ui]);
}

bool NiScreenLODData::IsEqual(NiObject *_pkObject)
{
    if (!NiLODData::IsEqual(_pkObject))
        return false;
    NiScreenLODData *pkOther = static_cast<NiScreenLODData *>(_pkObject);
    // The counts must match before the arrays are compared, since std::equal reads this object's
    // count of elements from both.
    if (m_kBound != pkOther->m_kBound || m_kWorldBound != pkOther->m_kWorldBound || m_uiNumProportions != pkOther->m_uiNumProportions)
        return false;
    return std::equal(m_pfProportions, m_pfProportions + m_uiNumProportions, pkOther->m_pfProportions);
}

void NiScreenLODData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    _pkStrings->Add(NiGetViewerStringHeader(NiScreenLODData::ms_RTTI.GetName()));
    _pkStrings->Add(m_kBound.GetViewerString("Bound"));
    _pkStrings->Add(m_kWorldBound.GetViewerString("World Bound"));
    for (ui32x ui = 0; ui < m_uiNumProportions; ui++)
        _pkStrings->Add(NiViewerStringFormat("Proportion[%d] = %g", i32x(ui), double(m_pfProportions[ui])));
}
