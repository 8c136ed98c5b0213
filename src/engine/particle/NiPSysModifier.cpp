// The modifier base's name, order and target, and the bound update modifier's subsets.
#include "engine/particle/NiPSysModifier.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiParticleSystem.h"
#include "engine/particle/NiPSysData.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Gives particle modifiers their shared identity (a name, a sort order, an active flag and a
// target system) with its cloning, stream form and comparison, and measures the bound of the live
// particles. Derived classes call the base version first, so the base fields lead in the stream.
// The bound step spreads its work: an update measures one interleaved subset, stores its sphere in
// an array, merges it with the spheres kept from earlier updates and hands the result to the
// particle data. The skip value sets the array's size, so the two change together in
// SetUpdateSkip.
NiImplementRTTI(NiPSysModifier, NiObject);
NiImplementRTTI(NiPSysBoundUpdateModifier, NiPSysModifier);

namespace
{
// The copy comes from new[] and belongs to the caller, which releases it with delete[]; null stays
// null.
char *fn_pcCopy(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText) + 1;
    char *pc = new char[uiLength];
    std::memcpy(pc, _pcText, uiLength);
    return pc;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysModifier

NiPSysModifier::NiPSysModifier() : m_pcName(nullptr), m_uiOrder(0), m_pkTarget(nullptr), m_bActive(true)
{
}

NiPSysModifier::NiPSysModifier(const char *_pcName, ui32x _uiOrder)
    : m_pcName(fn_pcCopy(_pcName)), m_uiOrder(_uiOrder), m_pkTarget(nullptr), m_bActive(true)
{
}

NiPSysModifier::~NiPSysModifier()
{
    delete[] m_pcName;
}

void NiPSysModifier::SetName(const char *_pcName)
{
    // The copy is made before the old buffer goes, because the argument may be this object's own
    // GetName().
    char *pcNew = fn_pcCopy(_pcName);
    delete[] m_pcName;
    m_pcName = pcNew;
}

void NiPSysModifier::InitializeNewParticle(NiPSysData *, ui16x)
{
}

void NiPSysModifier::ResetModifier()
{
}

void NiPSysModifier::SetActive(bool _bActive)
{
    m_bActive = _bActive;
}

bool NiPSysModifier::LinkedObjectsEqual(NiObject *_pkMine, NiObject *_pkTheirs, bool &_rbBusy)
{
    // True when exactly one of the two is null; a pair of nulls passes on and counts as equal
    // below.
    if (!_pkMine != !_pkTheirs)
        return false;
    if (!_pkMine || _rbBusy)
        return true;
    // The flag is up only during the nested comparison, so a cycle that comes back with the same
    // flag ends at the test above.
    _rbBusy = true;
    bool bEqual = _pkMine->IsEqual(_pkTheirs);
    _rbBusy = false;
    return bEqual;
}

NiTransform NiPSysModifier::ObjectToSystem(const NiParticleSystem *_pkSystem, const NiAVObject *_pkObject)
{
    if (!_pkSystem)
        return _pkObject->GetWorldTransform();
    // Read from the right: object space to world, then world to system space. With no rotation or
    // scale, a system at x = 10 and an object at x = 12 give x = 2.
    return _pkSystem->GetWorldTransform().Invert() * _pkObject->GetWorldTransform();
}

void NiPSysModifier::CopyMembers(NiPSysModifier *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    // The clone needs its own buffer, since both destructors delete their name. The target is not
    // copied here; ProcessClone sets it.
    _pkClone->SetName(m_pcName);
    _pkClone->m_uiOrder = m_uiOrder;
    _pkClone->m_bActive = m_bActive;
}

void NiPSysModifier::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObject::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    if (!_rkCloning.GetClone(this, pkClone) || pkClone == this)
        return;
    NiObject *pkTargetClone = nullptr;
    // The clone is pointed at the cloned system only if this pass cloned the system; otherwise its
    // target is left alone, not set to the original's system.
    if (m_pkTarget && _rkCloning.GetClone(m_pkTarget, pkTargetClone))
        static_cast<NiPSysModifier *>(pkClone)->m_pkTarget = static_cast<NiParticleSystem *>(pkTargetClone);
}

void NiPSysModifier::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    // The loaded string replaces the pointer, so the old name must be freed first. The reads below
    // follow the order of SaveBinary: name, order, target link, active byte.
    delete[] m_pcName;
    m_pcName = _rkStream.LoadCString();
    _rkStream.ReadUInt32(m_uiOrder);
    _rkStream.ReadLinkID();
    ui8x ucActive = 1;
    _rkStream.ReadUInt8(ucActive);
    m_bActive = ucActive != 0;
}

void NiPSysModifier::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    // The system sets the target when it adds the modifier.
    _rkStream.GetObjectFromLinkID();
}

void NiPSysModifier::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcName);
    _rkStream.WriteUInt32(m_uiOrder);
    _rkStream.SaveLinkID(m_pkTarget);
    _rkStream.WriteUInt8(m_bActive ? 1 : 0);
}

bool NiPSysModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiPSysModifier *pkOther = static_cast<NiPSysModifier *>(_pkObject);
    // A missing name on either side makes the two unequal, so strcmp only gets real strings.
    if (!m_pcName || !pkOther->m_pcName || std::strcmp(m_pcName, pkOther->m_pcName) != 0)
        return false;
    return m_uiOrder == pkOther->m_uiOrder && m_bActive == pkOther->m_bActive;
}

void NiPSysModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Name", m_pcName));
    _pkStrings->Add(NiGetViewerString("Order", m_uiOrder));
    _pkStrings->Add(NiGetViewerString("Active", m_bActive));
}

// ---------------------------------------------------------------------------------------
// NiPSysBoundUpdateModifier

NiPSysBoundUpdateModifier::NiPSysBoundUpdateModifier() : m_sUpdateSkip(0), m_usUpdateIndex(0), m_pkBounds(new NiBound[1])
{
}

NiPSysBoundUpdateModifier::NiPSysBoundUpdateModifier(const char *_pcName, i16x _sUpdateSkip)
    : NiPSysModifier(_pcName, ORDER), m_sUpdateSkip(0), m_usUpdateIndex(0), m_pkBounds(nullptr)
{
    // The array pointer must already be null here, because SetUpdateSkip deletes the old array
    // before it allocates.
    SetUpdateSkip(_sUpdateSkip);
}

NiPSysBoundUpdateModifier::~NiPSysBoundUpdateModifier()
{
    delete[] m_pkBounds;
}

void NiPSysBoundUpdateModifier::SetUpdateSkip(i16x _sUpdateSkip)
{
    // The skip is stored first because GetSubsetBoundCount reads it: 5 gives five entries, while
    // -1, 0 and 1 give one. Spheres measured so far are dropped.
    m_sUpdateSkip = _sUpdateSkip;
    delete[] m_pkBounds;
    m_pkBounds = new NiBound[GetSubsetBoundCount()];
}

bool NiPSysBoundUpdateModifier::Update(f32x, NiPSysData *_pkData)
{
    ui16x usActive = _pkData->GetActiveVertexCount();
    const NiPoint3 *pkPositions = _pkData->GetVertices();
    if (usActive == 0 || !pkPositions)
    {
        _pkData->SetBound(NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 0.0f));
        m_usUpdateIndex = 0;
        return true;
    }
    // A capacity of 1000 gives 1000 / 50 + 1 = 21. The result overwrites the -1, so this happens
    // once and a later save writes the derived value.
    if (m_sUpdateSkip == -1)
        SetUpdateSkip(i16x(_pkData->GetVertexCount() / 50 + 1));

    // Few particles need fewer subsets: a skip of 21 with 120 active gives min(21, 3) = 3. The
    // count never exceeds the array's entries or the active particles, so the index below is valid
    // for both.
    i32x iSubsets = std::min<i32x>(m_sUpdateSkip, usActive / 50 + 1);
    if (iSubsets < 1)
        iSubsets = 1;
    ui32x uiSubsets = ui32x(iSubsets);
    // A skip made smaller since the last update leaves the index beyond the subsets.
    if (m_usUpdateIndex >= uiSubsets)
        m_usUpdateIndex = 0;

    const f32x *pfRadii = _pkData->GetRadii();
    const f32x *pfSizes = _pkData->GetSizes();
    // An absent radius or size array counts as 1 for every particle.
    auto fnExtent = [pfRadii, pfSizes](ui32x _ui) {
        return (pfRadii ? pfRadii[_ui] : 1.0f) * (pfSizes ? pfSizes[_ui] : 1.0f);
    };

    // The box starts at particle 0's centre, so it contains that point even when the stride passes
    // over particle 0.
    NiPoint3 kMin = pkPositions[0];
    NiPoint3 kMax = pkPositions[0];
    // With three subsets, index 1 visits particles 1, 4, 7 and so on.
    for (ui32x ui = m_usUpdateIndex; ui < usActive; ui += uiSubsets)
    {
        f32x fR = fnExtent(ui);
        const NiPoint3 &rkP = pkPositions[ui];
        kMin.x = std::min(kMin.x, rkP.x - fR);
        kMin.y = std::min(kMin.y, rkP.y - fR);
        kMin.z = std::min(kMin.z, rkP.z - fR);
        kMax.x = std::max(kMax.x, rkP.x + fR);
        kMax.y = std::max(kMax.y, rkP.y + fR);
        kMax.z = std::max(kMax.z, rkP.z + fR);
    }
    // The sphere encloses the box: its radius is half the diagonal, about 1.73 for a box from -1
    // to 1 on each axis.
    NiBound kSubset((kMin + kMax) * 0.5f, (kMax - kMin).Length() * 0.5f);
    m_pkBounds[m_usUpdateIndex] = kSubset;

    ui32x uiEntries = GetSubsetBoundCount();
    // Entries beyond the current subsets are emptied; otherwise old spheres would join the merge
    // again once the particle count grows.
    for (ui32x ui = uiSubsets; ui < uiEntries; ui++)
        m_pkBounds[ui] = NiBound(NiPoint3(0.0f, 0.0f, 0.0f), 0.0f);

    NiBound kWhole = kSubset;
    for (ui32x ui = 0; ui < uiSubsets; ui++)
    {
        // A zero radius marks an entry with nothing measured, which would otherwise pull the bound
        // towards the origin.
        if (m_pkBounds[ui].GetRadius() != 0.0f)
            kWhole.Merge(&m_pkBounds[ui]);
    }
    // This happens when the measured particles have no extent and sit on particle 0; that
    // particle's own extent then serves as the radius.
    if (kWhole.GetRadius() == 0.0f)
        kWhole.SetRadius(fnExtent(0));
    _pkData->SetBound(kWhole);

    m_usUpdateIndex++;
    if (m_usUpdateIndex >= uiSubsets)
        m_usUpdateIndex = 0;
    return true;
}

NiObject *NiPSysBoundUpdateModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysBoundUpdateModifier *pkClone = new NiPSysBoundUpdateModifier;
    CopyMembers(pkClone, _rkCloning);
    // Gives the clone an array of its own; its measured spheres start afresh.
    pkClone->SetUpdateSkip(m_sUpdateSkip);
    return pkClone;
}

void NiPSysBoundUpdateModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    ui16x usSkip = 0;
    _rkStream.ReadUInt16(usSkip);
    SetUpdateSkip(i16x(usSkip));
}

void NiPSysBoundUpdateModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    // The signed skip travels as 16 unsigned bits: -1 is written as 65535 and LoadBinary's cast
    // turns it back into -1.
    _rkStream.WriteUInt16(ui16x(m_sUpdateSkip));
}

bool NiPSysBoundUpdateModifier::IsEqual(NiObject *_pkObject)
{
    // The base comparison comes first, so the cast is reached only after it succeeds. Index and
    // spheres are passing state and are not compared.
    return NiPSysModifier::IsEqual(_pkObject) && m_sUpdateSkip == static_cast<NiPSysBoundUpdateModifier *>(_pkObject)->m_sUpdateSkip;
}

void NiPSysBoundUpdateModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysBoundUpdateModifier::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Update Skip", m_sUpdateSkip));
}
