// Particle data: slots handed out to emitters, made live at the next update without holes,
// deep copies for clones and the stream form with one info record per slot.
#include "engine/particle/NiPSysData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <algorithm>

// Stores the per-slot state of a particle system and manages which slots are in use. Live
// particles fill the slots from 0 up to the active count without gaps. AddParticle reserves slots
// in a run that starts at a base fixed by the first addition, and that run stays outside the live
// range until ResolveAddedParticles joins the two. Removals in between lower the active count but
// not the base, so the resolve step closes the gap.
NiImplementRTTI(NiPSysData, NiParticlesData);

// Nine floats and two 16-bit values make the 40 bytes of STREAM_SIZE. The order must match
// SaveBinary, and a new field changes the size too.
void NiParticleInfo::LoadBinary(NiStream &_rkStream)
{
    _rkStream.ReadFloat(m_kVelocity.x);
    _rkStream.ReadFloat(m_kVelocity.y);
    _rkStream.ReadFloat(m_kVelocity.z);
    _rkStream.ReadFloat(m_kRotationAxis.x);
    _rkStream.ReadFloat(m_kRotationAxis.y);
    _rkStream.ReadFloat(m_kRotationAxis.z);
    _rkStream.ReadFloat(m_fAge);
    _rkStream.ReadFloat(m_fLifeSpan);
    _rkStream.ReadFloat(m_fLastUpdate);
    _rkStream.ReadUInt16(m_usGeneration);
    _rkStream.ReadUInt16(m_usCode);
}

void NiParticleInfo::SaveBinary(NiStream &_rkStream) const
{
    _rkStream.WriteFloat(m_kVelocity.x);
    _rkStream.WriteFloat(m_kVelocity.y);
    _rkStream.WriteFloat(m_kVelocity.z);
    _rkStream.WriteFloat(m_kRotationAxis.x);
    _rkStream.WriteFloat(m_kRotationAxis.y);
    _rkStream.WriteFloat(m_kRotationAxis.z);
    _rkStream.WriteFloat(m_fAge);
    _rkStream.WriteFloat(m_fLifeSpan);
    _rkStream.WriteFloat(m_fLastUpdate);
    _rkStream.WriteUInt16(m_usGeneration);
    _rkStream.WriteUInt16(m_usCode);
}

bool NiParticleInfo::operator==(const NiParticleInfo &_rkOther) const
{
    return m_kVelocity == _rkOther.m_kVelocity && m_kRotationAxis == _rkOther.m_kRotationAxis && m_fAge == _rkOther.m_fAge &&
           m_fLifeSpan == _rkOther.m_fLifeSpan && m_fLastUpdate == _rkOther.m_fLastUpdate && m_usGeneration == _rkOther.m_usGeneration &&
           m_usCode == _rkOther.m_usCode;
}

NiPSysData::NiPSysData() : m_pkParticleInfo(nullptr), m_usNumAddedParticles(0), m_usAddedParticlesBase(0)
{
}

NiPSysData::NiPSysData(ui16x _usMaxNumParticles, NiPoint3 *_pkVertex, NiColorA *_pkColor, NiQuaternion *_pkRotations,
                       NiParticleInfo *_pkInfo)
    : NiParticlesData(_usMaxNumParticles, _pkVertex, nullptr, _pkColor, _pkRotations), m_pkParticleInfo(_pkInfo),
      m_usNumAddedParticles(0), m_usAddedParticlesBase(0)
{
    // The base constructor is given the capacity, so the live count is set back to 0 here.
    SetActiveVertexCount(0);
}

NiPSysData::~NiPSysData()
{
    // The array is owned and must come from new[], also when it is passed to the constructor.
    delete[] m_pkParticleInfo;
}

ui16x NiPSysData::AddParticle()
{
    // Data loaded without one of the per-slot arrays has nowhere to put a particle.
    if (!m_pkVertex || !m_pfRadii || !m_pfSizes || !m_pkParticleInfo)
        return INVALID_PARTICLE;
    if (m_usNumAddedParticles == 0)
    {
        // The base is fixed by the first addition and kept until the next resolve, so slots
        // already handed out stay valid when removals lower the active count.
        m_usAddedParticlesBase = m_usActive;
        if (m_usAddedParticlesBase >= m_usVertices)
            return INVALID_PARTICLE;
        m_usNumAddedParticles = 1;
        return m_usAddedParticlesBase;
    }
    // Summed in 32 bits so that a result above 65535 cannot wrap to a low slot.
    ui32x uiSlot = ui32x(m_usAddedParticlesBase) + m_usNumAddedParticles;
    if (uiSlot >= m_usVertices)
        return INVALID_PARTICLE;
    m_usNumAddedParticles++;
    return ui16x(uiSlot);
}

void NiPSysData::RemoveParticle(ui16x _usIndex)
{
    // Added particles that are not yet live lie beyond the active count and cannot be removed
    // here.
    if (_usIndex >= m_usActive)
        return;
    // Taken before the base call, which lowers the active count. The info record must make the
    // same move as the other arrays: last slot into the freed one.
    ui16x usLast = ui16x(m_usActive - 1);
    NiParticlesData::RemoveParticle(_usIndex);
    if (m_pkParticleInfo && _usIndex != usLast)
        m_pkParticleInfo[_usIndex] = m_pkParticleInfo[usLast];
}

// Example: 10 live, 3 added in slots 10 to 12, then 4 removed, leaving 6 live and base 10. The
// count is raised to 13; slots 6, 7 and 8 take the particles from 12, 11 and 10; at slot 9 the
// count is down to 10, the base, so the loop stops and 9 particles are live.
void NiPSysData::ResolveAddedParticles()
{
    ui16x usA = m_usActive;
    ui16x usB = m_usAddedParticlesBase;
    ui16x usN = m_usNumAddedParticles;
    if (usA >= usB)
    {
        // No gap lies below the base, so the added run directly continues the live one: 10 live
        // and 3 added give 13.
        SetActiveVertexCount(ui16x(usA + usN));
    }
    else
    {
        // The count must cover the added run first, because RemoveParticle ignores slots beyond it
        // and fills a hole from its end.
        SetActiveVertexCount(ui16x(usB + usN));
        ui32x uiSlot = usA;
        bool bStopped = false;
        for (; uiSlot < usB; uiSlot++)
        {
            // The count has shrunk to the base, so no added particle is left to move and the slots
            // from here up are still holes.
            if (usB >= m_usActive)
            {
                bStopped = true;
                break;
            }
            RemoveParticle(ui16x(uiSlot));
        }
        // Cuts off the remaining holes. When the loop ran to the base instead, the gap is full and
        // the count is already right.
        if (bStopped)
            SetActiveVertexCount(ui16x(uiSlot));
    }
    m_usNumAddedParticles = 0;
    m_usAddedParticlesBase = m_usActive;
}

void NiPSysData::CopyMembers(NiPSysData *_pkClone, NiCloningProcess &_rkCloning)
{
    // Calls NiObject's copy, not that of the classes between, so the inherited geometry fields are
    // copied by hand below. A field added to those classes has to be added here as well.
    NiObject::CopyMembers(_pkClone, _rkCloning);
    ui16x usCount = m_usVertices;
    // Copies a whole array at full capacity, not just the live part, so added but unresolved
    // particles survive. A null source or a capacity of 0 gives null.
    auto fnCopy = [usCount](const auto *_pSource) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(_pSource)>>;
        if (!_pSource || !usCount)
            return static_cast<T *>(nullptr);
        T *pCopy = new T[usCount];
        std::copy(_pSource, _pSource + usCount, pCopy);
        return pCopy;
    };
    NiPoint3 *pkVertex = fnCopy(m_pkVertex);
    if (!pkVertex && usCount)
        pkVertex = new NiPoint3[usCount];
    NiPoint3 *pkNormal = nullptr;
    if (m_pkNormal && usCount)
    {
        // The normal array has its own length, which may differ from the vertex count.
        ui32x uiNormals = GetNormalCount();
        pkNormal = new NiPoint3[uiNormals];
        std::copy(m_pkNormal, m_pkNormal + uiNormals, pkNormal);
    }
    NiPoint2 *pkTexture = nullptr;
    if (m_pkTexture && usCount && GetTextureSets())
    {
        // Each texture set holds one entry per slot, so 2 sets of 100 slots need 200.
        ui32x uiTexels = ui32x(GetTextureSets()) * usCount;
        pkTexture = new NiPoint2[uiTexels];
        std::copy(m_pkTexture, m_pkTexture + uiTexels, pkTexture);
    }
    _pkClone->Replace(usCount, pkVertex, pkNormal, fnCopy(m_pkColor), pkTexture, GetTextureSets(), GetNormalBinormalTangentMethod());
    // Set after Replace, so the source's flags stand whatever that call did to them. The same goes
    // for the dirty flags and active count after the array replacements below.
    _pkClone->m_usDataFlags = m_usDataFlags;
    _pkClone->ReplaceRotations(fnCopy(m_pkRotations));
    _pkClone->ReplaceSizes(fnCopy(m_pfSizes));
    _pkClone->ReplaceRadii(fnCopy(m_pfRadii));
    _pkClone->m_kBound = m_kBound;
    _pkClone->m_usDirtyFlags = m_usDirtyFlags;
    _pkClone->m_ucKeepFlags = m_ucKeepFlags;
    _pkClone->m_ucCompressFlags = m_ucCompressFlags;
    _pkClone->m_bRotationsClass = m_bRotationsClass;
    _pkClone->m_usActive = m_usActive;
    delete[] _pkClone->m_pkParticleInfo;
    _pkClone->m_pkParticleInfo = fnCopy(m_pkParticleInfo);
    _pkClone->m_usNumAddedParticles = m_usNumAddedParticles;
    _pkClone->m_usAddedParticlesBase = m_usAddedParticlesBase;
}

NiObject *NiPSysData::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysData *pkClone = new NiPSysData;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiPSysData::LoadBinary(NiStream &_rkStream)
{
    NiParticlesData::LoadBinary(_rkStream);
    if (_rkStream.HasFailed())
        return;
    if (m_usVertices)
    {
        // The count comes from the stream, so it is checked against the record size before memory
        // is allocated for it.
        if (!_rkStream.CheckCount(m_usVertices, NiParticleInfo::STREAM_SIZE))
            return;
        m_pkParticleInfo = new NiParticleInfo[m_usVertices];
        for (ui16x us = 0; us < m_usVertices; us++)
            m_pkParticleInfo[us].LoadBinary(_rkStream);
    }
    _rkStream.ReadUInt16(m_usNumAddedParticles);
    _rkStream.ReadUInt16(m_usAddedParticlesBase);
    // The added run must end within the capacity, as the resolve step raises the active count to
    // its end.
    if (ui32x(m_usAddedParticlesBase) + m_usNumAddedParticles > m_usVertices)
    {
        _rkStream.SetDamaged("particle data: added particles beyond the capacity");
        return;
    }
    // Without the per-slot arrays no particle can live here.
    if (m_usVertices && (!m_pkVertex || !m_pfRadii || !m_pfSizes))
    {
        m_usActive = 0;
        ClearAddedParticles();
    }
}

void NiPSysData::SaveBinary(NiStream &_rkStream)
{
    NiParticlesData::SaveBinary(_rkStream);
    for (ui16x us = 0; us < m_usVertices; us++)
    {
        if (m_pkParticleInfo)
            m_pkParticleInfo[us].SaveBinary(_rkStream);
        else
            NiParticleInfo().SaveBinary(_rkStream);
    }
    _rkStream.WriteUInt16(m_usNumAddedParticles);
    _rkStream.WriteUInt16(m_usAddedParticlesBase);
}

// Info records are compared for live slots only; stale records beyond them do not matter. The
// added run is compared by its size and base, not by its contents.
bool NiPSysData::IsEqual(NiObject *_pkObject)
{
    if (!NiParticlesData::IsEqual(_pkObject))
        return false;
    NiPSysData *pkOther = static_cast<NiPSysData *>(_pkObject);
    if (!m_pkParticleInfo != !pkOther->m_pkParticleInfo)
        return false;
    for (ui16x us = 0; m_pkParticleInfo && us < m_usActive; us++)
    {
        if (!(m_pkParticleInfo[us] == pkOther->m_pkParticleInfo[us]))
            return false;
    }
    return m_usNumAddedParticles == pkOther->m_usNumAddedParticles && m_usAddedParticlesBase == pkOther->m_usAddedParticlesBase;
}

void NiPSysData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiParticlesData::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("NumAddedParticles", m_usNumAddedParticles));
    _pkStrings->Add(NiGetViewerString("AddedParticlesBase", m_usAddedParticlesBase));
}
