// Morph data and the geometry morpher: the weighted blend of the targets before drawing,
// their NIF forms (weight keys in the data in old files) and clones.
#include "engine/animation/NiMorph.h"
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Blends the shapes held in morph data into a geometry's vertices, each scaled by its weight, and
// reads, writes, compares and clones the objects involved. Update only marks the work as pending;
// BeforeDisplay then takes the weights from the interpolators, stores them in the targets and
// rewrites the vertices. The interpolator list runs parallel to the targets, and SetMorphData
// empties and resizes it, so the data has to be set before any interpolator. Loading takes two
// steps: LoadBinary reads values and link IDs, and LinkObject fetches the linked objects in the
// order the IDs were read.
NiImplementRTTI(NiMorphData, NiObject);
NiImplementRTTI(NiGeomMorpherController, NiInterpController);

namespace
{
constexpr ui32x VERSION_NAMED_TARGETS = NiStream::MakeVersion(10, 1, 0, 104);
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_ALWAYS_UPDATE = NiStream::MakeVersion(4, 0, 0, 2);
// This is the last version that still gets the treatment, so it is tested with <=, whereas the
// three above are first versions and are tested with >= or <.
constexpr ui32x VERSION_LAST_UNCOVERED = NiStream::MakeVersion(4, 1, 0, 12);
// Weights strictly between -0.001 and 0.001 are left out of the blend. A weight of 0.0005 is
// skipped, while -0.2 still counts.
constexpr f32x WEIGHT_EPSILON = 0.001f;

// Returns a new[] copy that the caller must release with delete[], or null for null. The extra
// byte takes the terminator, so "MT 3" needs five.
char *CopyString(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    return pcCopy;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiMorphData

NiMorphData::MorphTarget::~MorphTarget()
{
    delete[] m_pkTargetVerts;
    delete[] m_pcName;
}

// Takes ownership of the array, which must come from new[] because the destructor and the next
// replacement release it with delete[]. Passing the array already held changes nothing, where
// freeing it first would leave a dangling pointer.
void NiMorphData::MorphTarget::ReplaceTargetVerts(NiPoint3 *_pkVerts)
{
    if (m_pkTargetVerts != _pkVerts)
        delete[] m_pkTargetVerts;
    m_pkTargetVerts = _pkVerts;
}

// Stores its own copy, so the caller keeps its string; null clears the name. Passing the pointer
// already held returns early, since the text would otherwise be deleted before it was copied.
void NiMorphData::MorphTarget::SetName(const char *_pcName)
{
    if (_pcName == m_pcName)
        return;
    delete[] m_pcName;
    m_pcName = CopyString(_pcName);
}

NiMorphData::~NiMorphData()
{
    FreeTargets();
}

// Deleting the array runs each target's destructor, which releases its vertices and name. The
// pointer and count are reset together so that loops over the count find nothing.
void NiMorphData::FreeTargets()
{
    delete[] m_pkTargets;
    m_pkTargets = nullptr;
    m_uiNumTargets = 0;
}

// Discards the old targets with their names and weights and builds new ones, still unnamed. The
// vertex count is stored even when no targets are asked for, and a count of zero leaves each
// target with a null array.
void NiMorphData::SetTargets(ui32x _uiNumTargets, ui32x _uiNumVertsPerTarget)
{
    FreeTargets();
    m_uiNumVertsPerTarget = _uiNumVertsPerTarget;
    if (_uiNumTargets == 0)
        return;
    m_pkTargets = new MorphTarget[_uiNumTargets];
    m_uiNumTargets = _uiNumTargets;
    for (ui32x ui = 0; ui < _uiNumTargets; ui++)
        m_pkTargets[ui].ReplaceTargetVerts(_uiNumVertsPerTarget ? new NiPoint3[_uiNumVertsPerTarget]() : nullptr);
}

void NiMorphData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiTargets = 0;
    ui32x uiVerts = 0;
    ui8x ucRelative = 0;
    if (!_rkStream.ReadUInt32(uiTargets) || !_rkStream.ReadUInt32(uiVerts) || !_rkStream.ReadUInt8(ucRelative))
        return;
    bool bNamed = _rkStream.GetFileVersion() >= VERSION_NAMED_TARGETS;
    // Every target holds at least its vertices and a name length or a key count.
    unsigned long long ullNeeded = (unsigned long long)uiTargets * (12ull * uiVerts + 4ull);
    if (ullNeeded > _rkStream.GetBytesLeft())
    {
        _rkStream.SetDamaged("morph targets beyond the file");
        return;
    }
    m_bRelativeTargets = ucRelative != 0;
    m_uiNumVertsPerTarget = uiVerts;
    if (uiTargets)
    {
        m_pkTargets = new MorphTarget[uiTargets];
        m_uiNumTargets = uiTargets;
    }
    // A stream failure ends the loop while the full target count stays set. Targets not reached
    // then have a null vertex array, which SaveBinary, IsEqual and BeforeDisplay test for.
    for (ui32x ui = 0; ui < uiTargets && !_rkStream.HasFailed(); ui++)
    {
        MorphTarget &rkTarget = m_pkTargets[ui];
        if (bNamed)
        {
            char *pcName = _rkStream.LoadCString();
            rkTarget.SetName(pcName);
            // SetName made its own copy, so the buffer from the stream is released here.
            delete[] pcName;
            f32x fWeight = 0.0f;
            _rkStream.ReadFloat(fWeight);
            rkTarget.SetWeight(fWeight);
        }
        else
        {
            // In older files the weight is a run of float keys inside the target. They become an
            // interpolator parked on the target until the controller's LinkObject moves it into
            // its own list. With no keys the target gets no interpolator.
            ui32x uiKeys = 0;
            if (!_rkStream.ReadUInt32(uiKeys))
                return;
            if (uiKeys)
            {
                NiAnimationKey::KeyType eType;
                NiAnimationKey *pkKeys = NiLoadKeyChannel(_rkStream, NiAnimationKey::FLOATKEY, uiKeys, eType);
                if (_rkStream.HasFailed())
                    return;
                NiPointer<NiFloatInterpolator> spInterp = new NiFloatInterpolator;
                spInterp->ReplaceKeys(pkKeys, uiKeys, eType);
                spInterp->Collapse();
                rkTarget.SetLegacyInterpolator(spInterp);
            }
            // The old form has no names; sequences find the targets by these.
            char acName[16];
            // The index makes the name unique: the fourth target becomes "MT 3". Even ten digits
            // need only 14 bytes with the prefix and terminator, so the buffer suffices.
            std::snprintf(acName, sizeof(acName), "MT %u", ui);
            rkTarget.SetName(acName);
        }
        // Asked again for each target because names and keys vary in length and may have used up
        // the bytes counted above. It must come before the allocation.
        if (!_rkStream.CheckCount(uiVerts, 12))
            return;
        NiPoint3 *pkVerts = uiVerts ? new NiPoint3[uiVerts]() : nullptr;
        rkTarget.ReplaceTargetVerts(pkVerts);
        for (ui32x uiVert = 0; uiVert < uiVerts; uiVert++)
        {
            _rkStream.ReadFloat(pkVerts[uiVert].x);
            _rkStream.ReadFloat(pkVerts[uiVert].y);
            _rkStream.ReadFloat(pkVerts[uiVert].z);
        }
    }
}

// Writes the named layout, with a weight per target and no keys, whichever layout the data was
// loaded from. The field order has to match the named branch of LoadBinary.
void NiMorphData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiNumTargets);
    _rkStream.WriteUInt32(m_uiNumVertsPerTarget);
    _rkStream.WriteUInt8(m_bRelativeTargets ? 1 : 0);
    for (ui32x ui = 0; ui < m_uiNumTargets; ui++)
    {
        const MorphTarget &rkTarget = m_pkTargets[ui];
        _rkStream.SaveCString(rkTarget.GetName());
        _rkStream.WriteFloat(rkTarget.GetWeight());
        const NiPoint3 *pkVerts = rkTarget.GetTargetVerts();
        for (ui32x uiVert = 0; uiVert < m_uiNumVertsPerTarget; uiVert++)
        {
            // A target without vertices is written as zeros, because the reader expects the full
            // vertex count for every target.
            NiPoint3 kPoint = pkVerts ? pkVerts[uiVert] : NiPoint3(0.0f, 0.0f, 0.0f);
            _rkStream.WriteFloat(kPoint.x);
            _rkStream.WriteFloat(kPoint.y);
            _rkStream.WriteFloat(kPoint.z);
        }
    }
}

// Compares sizes, the relative flag, vertices and names, the latter without regard to case.
// Weights are left out, so two sets that differ only in their current weights are equal.
bool NiMorphData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiMorphData *pkOther = static_cast<NiMorphData *>(_pkObject);
    if (m_uiNumTargets != pkOther->m_uiNumTargets || m_uiNumVertsPerTarget != pkOther->m_uiNumVertsPerTarget ||
        m_bRelativeTargets != pkOther->m_bRelativeTargets)
        return false;
    for (ui32x ui = 0; ui < m_uiNumTargets; ui++)
    {
        const MorphTarget &rkA = m_pkTargets[ui];
        const MorphTarget &rkB = pkOther->m_pkTargets[ui];
        const NiPoint3 *pkA = rkA.GetTargetVerts();
        const NiPoint3 *pkB = rkB.GetTargetVerts();
        // When either array is missing, the pointers match only if both are null. The names below
        // are handled the same way.
        if (!pkA || !pkB)
        {
            if (pkA != pkB)
                return false;
        }
        else
        {
            for (ui32x uiVert = 0; uiVert < m_uiNumVertsPerTarget; uiVert++)
            {
                if (pkA[uiVert] != pkB[uiVert])
                    return false;
            }
        }
        if (!rkA.GetName() || !rkB.GetName())
        {
            if (rkA.GetName() != rkB.GetName())
                return false;
        }
        else if (strcasecmp(rkA.GetName(), rkB.GetName()) != 0)
            return false;
    }
    return true;
}

void NiMorphData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMorphData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_uiNumTargets", m_uiNumTargets));
    _pkStrings->Add(NiGetViewerString("m_uiNumVertsPerTarget", m_uiNumVertsPerTarget));
    _pkStrings->Add(NiGetViewerStringHeader("MorphTargets"));
    for (ui32x ui = 0; ui < m_uiNumTargets; ui++)
        _pkStrings->Add(NiGetViewerString("m_pcName", m_pkTargets[ui].GetName()));
}

// ---------------------------------------------------------------------------------------
// NiGeomMorpherController

NiGeomMorpherController::NiGeomMorpherController(NiMorphData *_pkData)
{
    SetMorphData(_pkData, false);
}

NiGeomMorpherController::~NiGeomMorpherController() = default;

NiGeometry *NiGeomMorpherController::GetGeometry() const
{
    return NiDynamicCast<NiGeometry>(m_pTarget);
}

NiPoint3 *NiGeomMorpherController::GetTargetVertices() const
{
    NiGeometry *pkGeometry = GetGeometry();
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    return pkData ? pkData->GetVertices() : nullptr;
}

// Each target gets an empty interpolator slot and the previous interpolators are dropped. Without
// data the list stays empty, so a non-empty list implies that morph data is present.
void NiGeomMorpherController::SetMorphData(NiMorphData *_pkData, bool _bUpdateBound)
{
    m_spMorphData = _pkData;
    m_kInterps.clear();
    if (_pkData && _pkData->GetNumTargets())
        m_kInterps.resize(_pkData->GetNumTargets());
    if (_bUpdateBound)
        UpdateBound();
}

// Sets the geometry's bound from the bounds of all targets, merged. It needs the controller's
// target to be set already and does nothing without geometry data.
void NiGeomMorpherController::UpdateBound()
{
    NiGeometry *pkGeometry = GetGeometry();
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    if (!pkData)
        return;
    NiBound kBound;
    ui32x uiTargets = m_spMorphData ? m_spMorphData->GetNumTargets() : 0;
    for (ui32x ui = 0; ui < uiTargets; ui++)
    {
        NiBound kTarget;
        kTarget.ComputeFromData(m_spMorphData->GetNumVertsPerTarget(), m_spMorphData->GetTarget(ui)->GetTargetVerts());
        // The first bound is assigned rather than merged, so that the default-constructed one does
        // not count as a shape of its own.
        if (ui == 0)
            kBound = kTarget;
        else
            kBound.Merge(&kTarget);
    }
    pkData->SetBound(kBound);
}

// A target that is not a geometry is passed on as null. The base class has to store it first,
// because UpdateBound finds the geometry through m_pTarget.
void NiGeomMorpherController::SetTarget(NiObjectNET *_pkTarget)
{
    NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkTarget);
    NiTimeController::SetTarget(pkGeometry);
    if (pkGeometry && m_spMorphData)
    {
        UpdateBound();
        m_bBoundUpdated = true;
    }
}

void NiGeomMorpherController::Update(f32x _fTime)
{
    if (!m_spMorphData)
        return;
    if (GetManagerControlled())
    {
        // Under a manager this controller has no time of its own, so BeforeDisplay passes the
        // invalid value on to the interpolators. Every such update asks for a new blend.
        m_fControllerTime = NI_INVALID_FLOAT;
        m_bUpdatePending = true;
        return;
    }
    // SkipUpdate stands first so that it is called even when m_bAlwaysUpdate is set. With the
    // operands swapped, the short circuit would leave the call out.
    if (!SkipUpdate(_fTime) || m_bAlwaysUpdate)
        m_bUpdatePending = true;
}

// Does the blend that Update asked for, in two passes: weights first, then vertices. Without a
// pending request it returns at once, so several updates before one drawing cost a single blend.
void NiGeomMorpherController::BeforeDisplay()
{
    if (!m_bUpdatePending || !m_spMorphData)
        return;
    NiGeometry *pkGeometry = GetGeometry();
    NiGeometryData *pkData = pkGeometry ? pkGeometry->GetModelData() : nullptr;
    ui32x uiTargets = m_spMorphData->GetNumTargets();
    bool bRelative = m_spMorphData->GetRelativeTargets();
    for (ui32x ui = 0; ui < uiTargets; ui++)
    {
        NiMorphData::MorphTarget *pkTarget = m_spMorphData->GetTarget(ui);
        // With relative targets the first is the base shape and the others are offsets from it.
        // Its weight is therefore fixed at 1 and its interpolator is not asked.
        if (ui == 0 && bRelative)
        {
            pkTarget->SetWeight(1.0f);
            continue;
        }
        // A target without an interpolator keeps the weight it has, such as one loaded from the
        // file. An interpolator that gives no value sets the weight to 0 instead.
        NiInterpolator *pkInterp = ui < m_kInterps.size() ? m_kInterps[ui] : nullptr;
        if (!pkInterp)
            continue;
        f32x fWeight = 0.0f;
        if (!pkInterp->Update(m_fControllerTime, m_pTarget, fWeight))
            fWeight = 0.0f;
        pkTarget->SetWeight(fWeight);
    }
    NiPoint3 *pkVerts = pkData ? pkData->GetVertices() : nullptr;
    if (pkVerts)
    {
        // A geometry and data of different sizes blend only the vertices both have.
        ui32x uiCount = pkData->GetVertexCount();
        if (uiCount > m_spMorphData->GetNumVertsPerTarget())
            uiCount = m_spMorphData->GetNumVertsPerTarget();
        // The sum below uses +=, so the last result must be cleared first. With a relative base x
        // of 2 and an offset of 1 at weight 0.5, the vertex ends at 2.5. Vertices past uiCount are
        // not touched.
        for (ui32x uiVert = 0; uiVert < uiCount; uiVert++)
            pkVerts[uiVert] = NiPoint3(0.0f, 0.0f, 0.0f);
        for (ui32x ui = 0; ui < uiTargets; ui++)
        {
            NiMorphData::MorphTarget *pkTarget = m_spMorphData->GetTarget(ui);
            f32x fWeight = pkTarget->GetWeight();
            const NiPoint3 *pkTargetVerts = pkTarget->GetTargetVerts();
            if (!pkTargetVerts || (fWeight < WEIGHT_EPSILON && fWeight > -WEIGHT_EPSILON))
                continue;
            for (ui32x uiVert = 0; uiVert < uiCount; uiVert++)
            {
                pkVerts[uiVert].x += fWeight * pkTargetVerts[uiVert].x;
                pkVerts[uiVert].y += fWeight * pkTargetVerts[uiVert].y;
                pkVerts[uiVert].z += fWeight * pkTargetVerts[uiVert].z;
            }
        }
        pkData->MarkAsChanged(NiGeometryData::VERTEX_MASK);
        // Normals are computed from the positions just blended, so this has to follow the loop. It
        // happens only when the flag asks for it and the geometry has normals.
        if ((m_usMorphFlags & UPDATE_NORMALS) && pkData->GetNormals())
            pkData->ComputeNormals();
    }
    m_bUpdatePending = false;
}

ui16x NiGeomMorpherController::GetInterpolatorCount() const
{
    return m_spMorphData ? ui16x(m_spMorphData->GetNumTargets()) : 0;
}

const char *NiGeomMorpherController::GetInterpolatorID(ui16x _usIndex)
{
    NiMorphData::MorphTarget *pkTarget = m_spMorphData ? m_spMorphData->GetTarget(_usIndex) : nullptr;
    return pkTarget ? pkTarget->GetName() : nullptr;
}

// Finds a target by name without regard to case; the first of several equal names wins. Unnamed
// targets are passed over, and the search stops before INVALID_INDEX so that a real index cannot
// be mistaken for a miss.
ui16x NiGeomMorpherController::GetInterpolatorIndex(const char *_pcID) const
{
    if (!_pcID || !m_spMorphData)
        return INVALID_INDEX;
    ui32x uiTargets = m_spMorphData->GetNumTargets();
    for (ui32x ui = 0; ui < uiTargets && ui < INVALID_INDEX; ui++)
    {
        const char *pcName = m_spMorphData->GetTarget(ui)->GetName();
        if (pcName && strcasecmp(pcName, _pcID) == 0)
            return ui16x(ui);
    }
    return INVALID_INDEX;
}

NiInterpolator *NiGeomMorpherController::GetInterpolator(ui16x _usIndex) const
{
    return _usIndex < m_kInterps.size() ? m_kInterps[_usIndex] : nullptr;
}

// An index beyond the targets is ignored, so the list keeps the size SetMorphData gave it.
void NiGeomMorpherController::SetInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex)
{
    if (_usIndex < m_kInterps.size())
        m_kInterps[_usIndex] = _pkInterpolator;
}

void NiGeomMorpherController::ResetTimeExtrema()
{
    // The range starts inverted so that the first real one replaces both ends. Interpolators
    // covering 0 to 2 and 1 to 5 give 0 to 5; with none, the inverted values remain.
    m_fLoKeyTime = FLT_MAX;
    m_fHiKeyTime = -FLT_MAX;
    for (NiInterpolator *pkInterp : m_kInterps)
    {
        if (!pkInterp)
            continue;
        f32x fBegin = FLT_MAX;
        f32x fEnd = -FLT_MAX;
        pkInterp->GetActiveTimeRange(fBegin, fEnd);
        if (fBegin < m_fLoKeyTime)
            m_fLoKeyTime = fBegin;
        if (fEnd > m_fHiKeyTime)
            m_fHiKeyTime = fEnd;
    }
}

// The new interpolator holds the target's present weight as its pose, or 0 when there is no such
// target. SynchronizePoseInterpolator later copies a changed weight into it.
NiInterpolator *NiGeomMorpherController::CreatePoseInterpolator(ui16x _usIndex)
{
    NiMorphData::MorphTarget *pkTarget = m_spMorphData ? m_spMorphData->GetTarget(_usIndex) : nullptr;
    return new NiFloatInterpolator(pkTarget ? pkTarget->GetWeight() : 0.0f);
}

void NiGeomMorpherController::SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex)
{
    NiMorphData::MorphTarget *pkTarget = m_spMorphData ? m_spMorphData->GetTarget(_usIndex) : nullptr;
    if (pkTarget && NiIsKindOf<NiFloatInterpolator>(_pkInterpolator))
        static_cast<NiFloatInterpolator *>(_pkInterpolator)->SetPoseValue(pkTarget->GetWeight());
}

NiBlendInterpolator *NiGeomMorpherController::CreateBlendInterpolator(ui16x, bool _bManagerControlled, bool,
                                                                      f32x _fWeightThreshold, ui8x _ucArraySize)
{
    return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
}

void NiGeomMorpherController::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    for (NiInterpolator *pkInterp : m_kInterps)
    {
        if (pkInterp)
            pkInterp->GuaranteeTimeRange(_fStartTime, _fEndTime);
    }
}

bool NiGeomMorpherController::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x) const
{
    return _pkInterpolator && _pkInterpolator->IsFloatValueSupported();
}

void NiGeomMorpherController::LoadBinary(NiStream &_rkStream)
{
    NiInterpController::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usMorphFlags);
    else
        m_usMorphFlags = ui16x((GetStreamedFlags() >> 5) & 0x3F);
    _rkStream.ReadLinkID();
    if (uiVersion >= VERSION_ALWAYS_UPDATE)
    {
        ui8x ucAlways = 0;
        _rkStream.ReadUInt8(ucAlways);
        m_bAlwaysUpdate = ucAlways != 0;
    }
    // Set to zero before the count is read, so that after a failed count LinkObject takes no
    // interpolator links.
    m_uiStreamedInterps = 0;
    if (uiVersion >= VERSION_NAMED_TARGETS)
    {
        ui32x uiCount = 0;
        if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 4))
            return;
        m_uiStreamedInterps = uiCount;
        for (ui32x ui = 0; ui < uiCount; ui++)
            _rkStream.ReadLinkID();
    }
}

void NiGeomMorpherController::LinkObject(NiStream &_rkStream)
{
    NiInterpController::LinkObject(_rkStream);
    // The morph data's link was read before those of the interpolators and must be taken first.
    // This call also makes the slots that are filled below.
    SetMorphData(_rkStream.GetObjectFromLinkIDAs<NiMorphData>(), false);
    if (m_pTarget && m_spMorphData)
    {
        UpdateBound();
        m_bBoundUpdated = true;
    }
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion < VERSION_NAMED_TARGETS)
    {
        // The old layout has no interpolator links, so the ones built from the keys in the morph
        // data are used. A slot exists only if there is morph data, which is why the pointer is
        // not tested here.
        for (ui32x ui = 0; ui < m_kInterps.size(); ui++)
            m_kInterps[ui] = m_spMorphData->GetTarget(ui)->GetLegacyInterpolator();
    }
    else
    {
        // Every listed link is taken, so that the links of later objects stay in step.
        for (ui32x ui = 0; ui < m_uiStreamedInterps; ui++)
        {
            NiInterpolator *pkInterp = _rkStream.GetObjectFromLinkIDAs<NiInterpolator>();
            if (ui < m_kInterps.size())
                m_kInterps[ui] = pkInterp;
        }
    }
    m_uiStreamedInterps = 0;
    // For files up to this version the interpolators are made to cover the controller's own key
    // time range. This has to wait until the list is filled.
    if (uiVersion <= VERSION_LAST_UNCOVERED && m_spMorphData)
        GuaranteeTimeRange(m_fLoKeyTime, m_fHiKeyTime);
}

bool NiGeomMorpherController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiInterpController::RegisterStreamables(_rkStream))
        return false;
    if (m_spMorphData)
        m_spMorphData->RegisterStreamables(_rkStream);
    for (NiInterpolator *pkInterp : m_kInterps)
    {
        if (pkInterp)
            pkInterp->RegisterStreamables(_rkStream);
    }
    return true;
}

// The fields and links go out in the order in which LoadBinary reads them for the newest layout,
// with a null link for each empty slot.
void NiGeomMorpherController::SaveBinary(NiStream &_rkStream)
{
    NiInterpController::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usMorphFlags);
    _rkStream.SaveLinkID(m_spMorphData);
    _rkStream.WriteUInt8(m_bAlwaysUpdate ? 1 : 0);
    _rkStream.WriteUInt32(ui32x(m_kInterps.size()));
    for (NiInterpolator *pkInterp : m_kInterps)
        _rkStream.SaveLinkID(pkInterp);
}

bool NiGeomMorpherController::IsEqual(NiObject *_pkObject)
{
    if (!NiInterpController::IsEqual(_pkObject))
        return false;
    NiGeomMorpherController *pkOther = static_cast<NiGeomMorpherController *>(_pkObject);
    if (m_usMorphFlags != pkOther->m_usMorphFlags || m_bAlwaysUpdate != pkOther->m_bAlwaysUpdate)
        return false;
    // Morph data is compared by content, so two controllers with separate but equal data still
    // match.
    if (!m_spMorphData || !pkOther->m_spMorphData)
    {
        if (m_spMorphData || pkOther->m_spMorphData)
            return false;
    }
    else if (!m_spMorphData->IsEqual(pkOther->m_spMorphData))
        return false;
    if (m_kInterps.size() != pkOther->m_kInterps.size())
        return false;
    for (size_t ui = 0; ui < m_kInterps.size(); ui++)
    {
        NiInterpolator *pkA = m_kInterps[ui];
        NiInterpolator *pkB = pkOther->m_kInterps[ui];
        if (!pkA || !pkB)
        {
            if (pkA != pkB)
                return false;
        }
        else if (!pkA->IsEqual(pkB))
            return false;
    }
    return true;
}

void NiGeomMorpherController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiGeomMorpherController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_usFlags", m_usMorphFlags));
    _pkStrings->Add(NiGetViewerString("m_bAlwaysUpdate", m_bAlwaysUpdate));
    if (m_spMorphData)
        m_spMorphData->GetViewerStrings(_pkStrings);
}

NiObject *NiGeomMorpherController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiGeomMorpherController *pkClone = new NiGeomMorpherController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usMorphFlags = m_usMorphFlags;
    pkClone->m_bAlwaysUpdate = m_bAlwaysUpdate;
    // The clone shares the morph data, weights included, while interpolators are cloned one by
    // one. This call must precede the loop because it empties the clone's list. The bound is
    // updated only if CopyMembers left the clone with a target.
    pkClone->SetMorphData(m_spMorphData, pkClone->m_pTarget != nullptr);
    for (size_t ui = 0; ui < m_kInterps.size() && ui < pkClone->m_kInterps.size(); ui++)
    {
        if (m_kInterps[ui])
            pkClone->m_kInterps[ui] = static_cast<NiInterpolator *>(m_kInterps[ui]->CreateClone(_rkCloning));
    }
    return pkClone;
}

void NiGeomMorpherController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiInterpController::ProcessClone(_rkCloning);
    for (NiInterpolator *pkInterp : m_kInterps)
    {
        if (pkInterp)
            pkInterp->ProcessClone(_rkCloning);
    }
}
