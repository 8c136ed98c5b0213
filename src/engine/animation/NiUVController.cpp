// The texture-coordinate controller: keys sampled at update, coordinates written before
// drawing from a copy of the untouched ones, its stream form and the geometry accessor.
#include "engine/animation/NiUVController.h"
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cfloat>

// Animates one texture-coordinate set by sampling up to four float channels and rewriting the set
// from a saved copy. Update just raises m_bPending; BeforeDisplay samples at m_fControllerTime,
// writes the vertices, notifies the accessor and lowers the flag. The geometry is reached through
// the installed accessor, so that must be set before AcceptsTarget or BeforeDisplay can succeed.
// The saved copy belongs to one data object and one set, and the setters for data, set and target
// drop it.
NiImplementRTTI(NiUVController, NiTimeController);

namespace
{
// Shared by all controllers and null until SetGeometryAccess is called. It is a plain pointer, so
// the accessor must stay alive while installed.
const NiUVGeometryAccess *s_pkGeometryAccess;
} // namespace

void NiUVController::SetGeometryAccess(const NiUVGeometryAccess *_pkAccess)
{
    s_pkGeometryAccess = _pkAccess;
}

const NiUVGeometryAccess *NiUVController::GetGeometryAccess()
{
    return s_pkGeometryAccess;
}

NiUVController::~NiUVController()
{
    m_spUVData = nullptr;
}

void NiUVController::SetUVData(NiUVData *_pkData)
{
    m_spUVData = _pkData;
    // The old indices refer to the old keys, so each channel's search starts again at key 0.
    for (ui32x &ruiIdx : m_auiLastIdx)
        ruiIdx = 0;
    m_kUntouched.clear();
    m_spUntouchedData = nullptr;
    ComputeKeyRange();
}

void NiUVController::SetTextureSet(ui16x _usSet)
{
    // Keeps the saved copy when nothing changes. Dropping it here would make the next write take
    // already moved coordinates as the untouched ones.
    if (_usSet == m_usTextureSet)
        return;
    m_usTextureSet = _usSet;
    m_kUntouched.clear();
    m_spUntouchedData = nullptr;
}

void NiUVController::ComputeKeyRange()
{
    // Starts with an inverted range so that the first key found replaces both ends. Without any
    // keys the range stays inverted, low above high.
    m_fLoKeyTime = FLT_MAX;
    m_fHiKeyTime = -FLT_MAX;
    if (!m_spUVData)
        return;
    for (ui32x uiChannel = 0; uiChannel < NiUVData::CHANNELS; uiChannel++)
    {
        ui32x uiCount = 0;
        NiAnimationKey::KeyType eType;
        ui8x ucSize = 0;
        NiAnimationKey *pkKeys = m_spUVData->GetAnim(uiCount, eType, ucSize, uiChannel);
        if (!pkKeys || uiCount == 0)
            continue;
        // Reads just the first and last key, which relies on keys being in time order. Channels
        // running from 0 to 2 and from 1 to 5 give a range of 0 to 5.
        f32x fFirst = NiAnimationKey::GetKeyAt(pkKeys, 0, ucSize)->m_fTime;
        f32x fLast = NiAnimationKey::GetKeyAt(pkKeys, uiCount - 1, ucSize)->m_fTime;
        if (fFirst < m_fLoKeyTime)
            m_fLoKeyTime = fFirst;
        if (fLast > m_fHiKeyTime)
            m_fHiKeyTime = fLast;
    }
}

bool NiUVController::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return s_pkGeometryAccess && _pkTarget && s_pkGeometryAccess->IsGeometry(_pkTarget);
}

void NiUVController::SetTarget(NiObjectNET *_pkTarget)
{
    // The new target's coordinates count as untouched.
    if (m_spUVData)
    {
        // The last values live in the UV data, so other controllers sharing it see this reset too.
        // Offset 0 and tiling 1 are the values that leave coordinates as they are.
        m_spUVData->m_afLastValue[NiUVData::U_OFFSET] = 0.0f;
        m_spUVData->m_afLastValue[NiUVData::V_OFFSET] = 0.0f;
        m_spUVData->m_afLastValue[NiUVData::U_TILING] = 1.0f;
        m_spUVData->m_afLastValue[NiUVData::V_TILING] = 1.0f;
    }
    m_kUntouched.clear();
    m_spUntouchedData = nullptr;
    NiTimeController::SetTarget(_pkTarget);
}

void NiUVController::Update(f32x _fTime)
{
    // No sampling happens here, so several updates before one draw cost a single rewrite of the
    // vertices.
    if (!SkipUpdate(_fTime))
        m_bPending = true;
}

void NiUVController::BeforeDisplay()
{
    // This and the early returns below leave m_bPending set, so the write is tried again at the
    // next display.
    if (!m_bPending || !s_pkGeometryAccess || !m_pTarget || !s_pkGeometryAccess->IsGeometry(m_pTarget))
        return;
    NiObject *pkData = s_pkGeometryAccess->GetData(m_pTarget);
    if (!pkData || m_usTextureSet >= s_pkGeometryAccess->GetTextureSetCount(pkData))
        return;
    NiPoint2 *pkSet = s_pkGeometryAccess->GetTextureSet(pkData, m_usTextureSet);
    ui32x uiVertices = s_pkGeometryAccess->GetVertexCount(pkData);
    if (!pkSet)
        return;

    // Indexed by channel; a channel without keys keeps its entry, so UV data with no keys at all
    // writes the untouched coordinates back.
    static const f32x s_afDefault[NiUVData::CHANNELS] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32x afValue[NiUVData::CHANNELS];
    for (ui32x uiChannel = 0; uiChannel < NiUVData::CHANNELS; uiChannel++)
    {
        afValue[uiChannel] = s_afDefault[uiChannel];
        if (!m_spUVData)
            continue;
        ui32x uiCount = 0;
        NiAnimationKey::KeyType eType;
        ui8x ucSize = 0;
        NiAnimationKey *pkKeys = m_spUVData->GetAnim(uiCount, eType, ucSize, uiChannel);
        if (pkKeys && uiCount > 0)
            afValue[uiChannel] =
                SampleFloatKeys(m_fControllerTime, pkKeys, eType, uiCount, m_auiLastIdx[uiChannel], ucSize);
    }

    // Every write starts from the untouched coordinates: dividing by the previous tiling
    // would drift, and lose the coordinates for good after a tiling of 0.
    if (m_spUntouchedData != pkData || m_kUntouched.size() != uiVertices)
    {
        m_kUntouched.assign(pkSet, pkSet + uiVertices);
        // Holding a reference keeps the data object alive, so a later object cannot appear at the
        // same address and pass for this one in the test above.
        m_spUntouchedData = pkData;
    }
    f32x fUTiling = afValue[NiUVData::U_TILING];
    f32x fVTiling = afValue[NiUVData::V_TILING];
    // Tiling scales about the centre 0.5; the offset is subtracted from u but added to v. With
    // tiling 2 and offset 0.1, a coordinate of 0.75 becomes 2 * 0.25 + 0.4 = 0.9 in u and 2 * 0.25
    // + 0.6 = 1.1 in v.
    f32x fU = 0.5f - afValue[NiUVData::U_OFFSET];
    f32x fV = 0.5f + afValue[NiUVData::V_OFFSET];
    for (ui32x ui = 0; ui < uiVertices; ui++)
    {
        pkSet[ui].x = fUTiling * (m_kUntouched[ui].x - 0.5f) + fU;
        pkSet[ui].y = fVTiling * (m_kUntouched[ui].y - 0.5f) + fV;
    }
    if (m_spUVData)
    {
        for (ui32x uiChannel = 0; uiChannel < NiUVData::CHANNELS; uiChannel++)
            m_spUVData->m_afLastValue[uiChannel] = afValue[uiChannel];
    }
    s_pkGeometryAccess->MarkTexturesChanged(pkData);
    m_bPending = false;
}

NiObject *NiUVController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiUVController *pkClone = new NiUVController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usTextureSet = m_usTextureSet;
    // The clone shares the UV data but starts with its own zeroed indices and no saved
    // coordinates.
    pkClone->SetUVData(m_spUVData);
    // SetUVData recomputed the range from the keys; the clone keeps the source's.
    pkClone->m_fLoKeyTime = m_fLoKeyTime;
    pkClone->m_fHiKeyTime = m_fHiKeyTime;
    return pkClone;
}

void NiUVController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    _rkStream.ReadUInt16(m_usTextureSet);
    // Queues the UV data's link; LinkObject must fetch links in the order they were read, base
    // class first.
    _rkStream.ReadLinkID();
}

void NiUVController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    NiCutLoopingControllerChain(this, _rkStream);
    // Assigns the pointer directly, so ComputeKeyRange does not run on loading.
    m_spUVData = _rkStream.GetObjectFromLinkIDAs<NiUVData>();
}

bool NiUVController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    if (m_spUVData)
        m_spUVData->RegisterStreamables(_rkStream);
    return true;
}

void NiUVController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    // Set number, then link: the order LoadBinary reads them in.
    _rkStream.WriteUInt16(m_usTextureSet);
    _rkStream.SaveLinkID(m_spUVData);
}

bool NiUVController::IsEqual(NiObject *_pkObject)
{
    if (!NiTimeController::IsEqual(_pkObject))
        return false;
    NiUVController *pkOther = static_cast<NiUVController *>(_pkObject);
    if (m_usTextureSet != pkOther->m_usTextureSet)
        return false;
    // Two controllers without data are equal; one with and one without are not.
    if (!m_spUVData || !pkOther->m_spUVData)
        return !m_spUVData && !pkOther->m_spUVData;
    return m_spUVData->IsEqual(pkOther->m_spUVData);
}

void NiUVController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiUVController::ms_RTTI.GetName()));
}
