// The colour modifier's keyed colours and its link to the shared colour data.
#include "engine/particle/NiPSysColorModifier.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/main/NiStream.h"
#include "engine/particle/NiPSysData.h"

// Colours live particles by sampling a shared set of colour keys at each particle's relative age,
// its age divided by its life span. SetColorData is the one place where the first and last key
// times are cached, so cloning and linking both go through it. Update then clamps each relative
// age to those cached times before sampling. On load, the link ID is read first and turned into
// the colour data only in LinkObject, so the cached times are set there.
NiImplementRTTI(NiPSysColorModifier, NiPSysModifier);

NiPSysColorModifier::NiPSysColorModifier() : m_fFirstKeyTime(0.0f), m_fLastKeyTime(0.0f)
{
}

NiPSysColorModifier::~NiPSysColorModifier() = default;

void NiPSysColorModifier::SetColorData(NiColorData *_pkColorData)
{
    m_spColorData = _pkColorData;
    // The count is tested before GetNumKeys() - 1 is used below, since with no keys that index
    // would wrap.
    if (m_spColorData && m_spColorData->GetNumKeys() && m_spColorData->GetKeys())
    {
        ui8x ucSize = m_spColorData->GetKeySize();
        // Keys are reached by byte stride, because their size depends on the key type.
        m_fFirstKeyTime = NiAnimationKey::GetKeyAt(m_spColorData->GetKeys(), 0, ucSize)->m_fTime;
        m_fLastKeyTime = NiAnimationKey::GetKeyAt(m_spColorData->GetKeys(), m_spColorData->GetNumKeys() - 1, ucSize)->m_fTime;
    }
    else
    {
        m_fFirstKeyTime = 0.0f;
        m_fLastKeyTime = 0.0f;
    }
}

bool NiPSysColorModifier::Update(f32x, NiPSysData *_pkData)
{
    NiColorA *pkColors = _pkData->GetColors();
    NiParticleInfo *pkInfo = _pkData->GetParticleInfo();
    if (!pkColors || !pkInfo || !m_spColorData || !m_spColorData->GetNumKeys() || !m_spColorData->GetKeys())
        return true;
    ui32x uiKeys;
    NiAnimationKey::KeyType eType;
    ui8x ucSize;
    NiAnimationKey *pkKeys = m_spColorData->GetAnim(uiKeys, eType, ucSize);
    for (ui32x ui = 0; ui < _pkData->GetActiveVertexCount(); ui++)
    {
        f32x fT = pkInfo[ui].m_fAge / pkInfo[ui].m_fLifeSpan;
        // Written as a negated test so that a NaN also lands on the first key: age 0 over life
        // span 0 is NaN, and every comparison with it is false. Otherwise 1.5 over 3 samples at
        // 0.5.
        if (!(fT > m_fFirstKeyTime))
            fT = m_fFirstKeyTime;
        else if (fT > m_fLastKeyTime)
            fT = m_fLastKeyTime;
        // Starts again at 0 for each particle, as neighbouring slots hold unrelated ages.
        ui32x uiLast = 0;
        pkColors[ui] = SampleColorKeys(fT, pkKeys, eType, uiKeys, uiLast, ucSize);
    }
    return true;
}

NiObject *NiPSysColorModifier::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysColorModifier *pkClone = new NiPSysColorModifier;
    CopyMembers(pkClone, _rkCloning);
    // The clone shares the keys, and the setter fills its cached times.
    pkClone->SetColorData(m_spColorData);
    return pkClone;
}

void NiPSysColorModifier::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifier::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
}

void NiPSysColorModifier::LinkObject(NiStream &_rkStream)
{
    NiPSysModifier::LinkObject(_rkStream);
    SetColorData(_rkStream.GetObjectFromLinkIDAs<NiColorData>());
}

bool NiPSysColorModifier::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiPSysModifier::RegisterStreamables(_rkStream))
        return false;
    if (m_spColorData)
        m_spColorData->RegisterStreamables(_rkStream);
    return true;
}

void NiPSysColorModifier::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifier::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spColorData);
}

bool NiPSysColorModifier::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifier::IsEqual(_pkObject))
        return false;
    NiPSysColorModifier *pkOther = static_cast<NiPSysColorModifier *>(_pkObject);
    // Two modifiers without colour data are equal; one with and one without are not.
    if (!m_spColorData || !pkOther->m_spColorData)
        return !m_spColorData && !pkOther->m_spColorData;
    return m_spColorData->IsEqual(pkOther->m_spColorData);
}

void NiPSysColorModifier::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifier::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysColorModifier::ms_RTTI.GetName()));
    if (m_spColorData)
        m_spColorData->GetViewerStrings(_pkStrings);
}
