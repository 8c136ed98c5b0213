// The emitter controller's emission by runs of the active keys, its two interpolator slots
// and the old key data's conversion; the old key data's stream form.
#include "engine/particle/NiPSysEmitterCtlr.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/particle/NiPSysEmitter.h"
#include "engine/particle/NiParticleSystem.h"
#include <algorithm>
#include <cmath>
#include <strings.h>

// Turns the time passed since the last update into particle births. Update picks the interpolators
// in charge of the birth rate and the on/off state, then goes to UpdatePosed when the state is
// constant or to UpdateKeyed when it has keys; both hand stretches of time to Emit, which works
// out the ages and calls the emitter. The last key time and on/off state are carried between
// updates, and an INVALID last time means that the next update may only record, not emit.
// NiPSysEmitterCtlrData holds the key arrays of older files until LinkObject moves them into
// interpolators.
NiImplementRTTI(NiPSysEmitterCtlrData, NiObject);
NiImplementRTTI(NiPSysEmitterCtlr, NiPSysModifierCtlr);

// A marker tested with == and !=, so it has to be stored unchanged and checked for before a time
// enters any arithmetic.
const f32x NiPSysEmitterCtlr::INVALID = NI_INVALID_FLOAT;

namespace
{
typedef NiKeyFunctionTables NT;
constexpr ui32x VERSION_INTERPOLATORS = NiStream::MakeVersion(10, 1, 0, 104);
// The smallest record of any key kind (a step boolean key), for the count check.
constexpr ui32x SMALLEST_KEY = 5;

NiKeyBasedInterpolator *fn_pkKeyed(NiInterpolator *_pkInterpolator)
{
    return NiDynamicCast<NiKeyBasedInterpolator>(_pkInterpolator);
}

// The interpolator of a blend's heaviest entry, or the interpolator itself when it is of the
// key class; null otherwise.
template <class KEYED, class BLEND>
NiInterpolator *fn_pkInCharge(NiInterpolator *_pkInterpolator)
{
    if (NiIsKindOf<KEYED>(_pkInterpolator))
        return _pkInterpolator;
    BLEND *pkBlend = NiDynamicCast<BLEND>(_pkInterpolator);
    if (!pkBlend)
        return nullptr;
    ui8x ucIndex = pkBlend->GetHighestWeightedIndex();
    return ucIndex == NiBlendInterpolator::INVALID_INDEX ? nullptr : pkBlend->GetInterpolator(ucIndex);
}

// The time of the blend's heaviest entry, INVALID when it is not a blend or has none.
f32x fn_fBlendTime(NiInterpolator *_pkInterpolator)
{
    NiBlendInterpolator *pkBlend = NiDynamicCast<NiBlendInterpolator>(_pkInterpolator);
    if (!pkBlend)
        return NiPSysEmitterCtlr::INVALID;
    pkBlend->ComputeNormalizedWeights();
    ui8x ucIndex = pkBlend->GetHighestWeightedIndex();
    return ucIndex == NiBlendInterpolator::INVALID_INDEX ? NiPSysEmitterCtlr::INVALID : pkBlend->GetTime(ucIndex);
}

// A float's integer part for a particle count, within the range the count arithmetic uses.
i64x fn_iWhole(f32x _f)
{
    // Written as a negated comparison so that NaN gives 0 along with zero and negative values.
    if (!(_f > 0.0f))
        return 0;
    // The cap comes before the cast because converting a float too large for the integer type is
    // undefined. 2.9 gives 2, and infinity gives 4000000000.
    return i64x(std::min(_f, 4.0e9f));
}

// A borrowed look at an interpolator's key array: it owns nothing and must not be kept once the
// keys are replaced or freed. Keys of different types differ in size, so access goes through the
// stride rather than plain indexing.
struct KeyView
{
    const NiAnimationKey *m_pkKeys = nullptr;
    ui32x m_uiCount = 0;
    ui32x m_eType = 0;
    ui8x m_ucStride = 0;
    f32x Time(ui32x _ui) const { return NiAnimationKey::GetKeyAt(m_pkKeys, _ui, m_ucStride)->m_fTime; }
    // Valid for boolean keys only, because of the unchecked cast. For birth rate keys, use Time
    // and nothing else.
    bool Value(ui32x _ui) const
    {
        return static_cast<const NiBoolKey *>(NiAnimationKey::GetKeyAt(m_pkKeys, _ui, m_ucStride))->m_ucValue != 0;
    }
};

KeyView fn_kKeys(NiKeyBasedInterpolator *_pkInterpolator)
{
    KeyView kView;
    kView.m_pkKeys = _pkInterpolator->GetKeyArray(0);
    kView.m_uiCount = kView.m_pkKeys ? _pkInterpolator->GetKeyCount(0) : 0;
    kView.m_eType = _pkInterpolator->GetKeyType(0);
    kView.m_ucStride = _pkInterpolator->GetKeyStride(0);
    // A stride of zero cannot step from one key to the next, so such a channel counts as empty.
    if (kView.m_ucStride == 0)
        kView.m_uiCount = 0;
    return kView;
}
} // namespace

// ---------------------------------------------------------------------------------------
// NiPSysEmitterCtlrData

NiPSysEmitterCtlrData::NiPSysEmitterCtlrData()
    : m_uiNumBirthRateKeys(0), m_pkBirthRateKeys(nullptr), m_eBirthRateKeyType(NiAnimationKey::NOINTERP), m_ucBirthRateKeySize(0),
      m_uiNumActiveKeys(0), m_pkActiveKeys(nullptr), m_eActiveKeyType(NiAnimationKey::NOINTERP), m_ucActiveKeySize(0)
{
}

// The key type has to go with each array, since DeleteKeys needs it to know what was allocated.
// Arrays handed out by the Detach methods are no longer referenced here and so are not freed
// twice.
NiPSysEmitterCtlrData::~NiPSysEmitterCtlrData()
{
    NT::DeleteKeys(NiAnimationKey::FLOATKEY, m_eBirthRateKeyType, m_pkBirthRateKeys);
    NT::DeleteKeys(NiAnimationKey::BOOLKEY, m_eActiveKeyType, m_pkActiveKeys);
}

// Takes ownership of the array, which must not be the one already held, as that is freed first. A
// null array forces the count to 0 whatever was passed.
void NiPSysEmitterCtlrData::SetBirthRateKeys(NiAnimationKey *_pkKeys, ui32x _uiCount, NiAnimationKey::KeyType _eType)
{
    // Must run before the type is overwritten: the old keys have to be deleted under their old
    // type.
    NT::DeleteKeys(NiAnimationKey::FLOATKEY, m_eBirthRateKeyType, m_pkBirthRateKeys);
    m_pkBirthRateKeys = _pkKeys;
    m_uiNumBirthRateKeys = _pkKeys ? _uiCount : 0;
    m_eBirthRateKeyType = _eType;
    m_ucBirthRateKeySize = NT::KeySize(NiAnimationKey::FLOATKEY, _eType);
}

// The boolean counterpart of SetBirthRateKeys, with the same ownership rule and the same need to
// delete before the type changes.
void NiPSysEmitterCtlrData::SetActiveKeys(NiAnimationKey *_pkKeys, ui32x _uiCount, NiAnimationKey::KeyType _eType)
{
    NT::DeleteKeys(NiAnimationKey::BOOLKEY, m_eActiveKeyType, m_pkActiveKeys);
    m_pkActiveKeys = _pkKeys;
    m_uiNumActiveKeys = _pkKeys ? _uiCount : 0;
    m_eActiveKeyType = _eType;
    m_ucActiveKeySize = NT::KeySize(NiAnimationKey::BOOLKEY, _eType);
}

// Passes ownership to the caller, who needs the returned type to free the keys. A second call
// gives null and a count of 0; the type stays as it was.
NiAnimationKey *NiPSysEmitterCtlrData::DetachBirthRateKeys(ui32x &_ruiCount, NiAnimationKey::KeyType &_reType)
{
    NiAnimationKey *pkKeys = m_pkBirthRateKeys;
    _ruiCount = m_uiNumBirthRateKeys;
    _reType = m_eBirthRateKeyType;
    m_pkBirthRateKeys = nullptr;
    m_uiNumBirthRateKeys = 0;
    return pkKeys;
}

NiAnimationKey *NiPSysEmitterCtlrData::DetachActiveKeys(ui32x &_ruiCount, NiAnimationKey::KeyType &_reType)
{
    NiAnimationKey *pkKeys = m_pkActiveKeys;
    _ruiCount = m_uiNumActiveKeys;
    _reType = m_eActiveKeyType;
    m_pkActiveKeys = nullptr;
    m_uiNumActiveKeys = 0;
    return pkKeys;
}

void NiPSysEmitterCtlrData::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    _rkStream.ReadUInt32(uiCount);
    // The count comes from the file, so it is checked before any key is loaded. A count of 0 has
    // no keys after it to read, and the held channel is left alone.
    if (uiCount != 0 && _rkStream.CheckCount(uiCount, SMALLEST_KEY))
    {
        NiAnimationKey::KeyType eType;
        NiAnimationKey *pkKeys = NiLoadKeyChannel(_rkStream, NiAnimationKey::FLOATKEY, uiCount, eType);
        if (pkKeys)
            SetBirthRateKeys(pkKeys, uiCount, eType);
    }
    uiCount = 0;
    _rkStream.ReadUInt32(uiCount);
    // HasFailed is asked as well because the birth rate read above may have broken the stream, and
    // a count read after that means nothing.
    if (uiCount == 0 || _rkStream.HasFailed() || !_rkStream.CheckCount(uiCount, SMALLEST_KEY))
        return;
    // From this version on the active keys are loaded as a channel that reports its own key type.
    // Older files go on to the code below, where the type is taken to be STEPKEY.
    if (_rkStream.GetFileVersion() >= VERSION_INTERPOLATORS)
    {
        NiAnimationKey::KeyType eType;
        NiAnimationKey *pkKeys = NiLoadKeyChannel(_rkStream, NiAnimationKey::BOOLKEY, uiCount, eType);
        if (pkKeys)
            SetActiveKeys(pkKeys, uiCount, eType);
        return;
    }
    NiAnimationKey *pkKeys = NT::Entry(NT::ms_apfnLoadKeys, NiAnimationKey::BOOLKEY, NiAnimationKey::STEPKEY)(_rkStream, uiCount);
    // After a failed read the array is freed here and never stored, so the object does not end up
    // with half-read keys.
    if (_rkStream.HasFailed())
        NT::DeleteKeys(NiAnimationKey::BOOLKEY, NiAnimationKey::STEPKEY, pkKeys);
    else
        SetActiveKeys(pkKeys, uiCount, NiAnimationKey::STEPKEY);
}

void NiPSysEmitterCtlrData::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    // Birth rate first, active keys second: LoadBinary reads them in this order.
    NiSaveKeyChannel(_rkStream, NiAnimationKey::FLOATKEY, m_pkBirthRateKeys, m_uiNumBirthRateKeys, m_eBirthRateKeyType);
    NiSaveKeyChannel(_rkStream, NiAnimationKey::BOOLKEY, m_pkActiveKeys, m_uiNumActiveKeys, m_eActiveKeyType);
}

bool NiPSysEmitterCtlrData::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    // The unchecked cast relies on the base comparison having turned away objects of another
    // class.
    NiPSysEmitterCtlrData *pkOther = static_cast<NiPSysEmitterCtlrData *>(_pkObject);
    return NiKeyChannelsEqual(NiAnimationKey::FLOATKEY, m_pkBirthRateKeys, m_uiNumBirthRateKeys, m_eBirthRateKeyType, m_ucBirthRateKeySize,
                              pkOther->m_pkBirthRateKeys, pkOther->m_uiNumBirthRateKeys, pkOther->m_eBirthRateKeyType,
                              pkOther->m_ucBirthRateKeySize) &&
           NiKeyChannelsEqual(NiAnimationKey::BOOLKEY, m_pkActiveKeys, m_uiNumActiveKeys, m_eActiveKeyType, m_ucActiveKeySize,
                              pkOther->m_pkActiveKeys, pkOther->m_uiNumActiveKeys, pkOther->m_eActiveKeyType, pkOther->m_ucActiveKeySize);
}

void NiPSysEmitterCtlrData::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysEmitterCtlrData::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Num Birth Rate Keys", m_uiNumBirthRateKeys));
    // Types other than these three print as Unknown, including STEPKEY and the NOINTERP that a new
    // object starts with.
    const char *pcType = m_eBirthRateKeyType == NiAnimationKey::LINKEY   ? "LINKEY"
                         : m_eBirthRateKeyType == NiAnimationKey::BEZKEY ? "BEZKEY"
                         : m_eBirthRateKeyType == NiAnimationKey::TCBKEY ? "TCBKEY"
                                                                         : "Unknown";
    _pkStrings->Add(NiGetViewerString("Birth Rate Key Type", pcType));
    _pkStrings->Add(NiGetViewerString("Num Emitter Active Keys", m_uiNumActiveKeys));
}

// ---------------------------------------------------------------------------------------
// NiPSysEmitterCtlr

NiPSysEmitterCtlr::NiPSysEmitterCtlr() : m_pkLastBirthRateInterp(nullptr), m_fLastScaledTime(INVALID), m_bLastActive(false)
{
}

NiPSysEmitterCtlr::~NiPSysEmitterCtlr() = default;

bool NiPSysEmitterCtlr::ModifierIsCorrectType(NiPSysModifier *_pkModifier) const
{
    return NiIsKindOf<NiPSysEmitter>(_pkModifier);
}

// These names are the ones GetInterpolatorIndex accepts, so a name changed here must change there
// too. An index outside the two slots gives null.
const char *NiPSysEmitterCtlr::GetInterpolatorID(ui16x _usIndex)
{
    return _usIndex == BIRTHRATE_INDEX ? "BirthRate" : _usIndex == EMITTERACTIVE_INDEX ? "EmitterActive" : nullptr;
}

// Letter case is ignored, so "birthrate" finds the birth rate slot. A null or unknown name gives
// INVALID_INDEX.
ui16x NiPSysEmitterCtlr::GetInterpolatorIndex(const char *_pcID) const
{
    if (_pcID && strcasecmp(_pcID, "BirthRate") == 0)
        return BIRTHRATE_INDEX;
    if (_pcID && strcasecmp(_pcID, "EmitterActive") == 0)
        return EMITTERACTIVE_INDEX;
    return INVALID_INDEX;
}

NiInterpolator *NiPSysEmitterCtlr::GetInterpolator(ui16x _usIndex) const
{
    return _usIndex == BIRTHRATE_INDEX ? static_cast<NiInterpolator *>(m_spInterpolator)
           : _usIndex == EMITTERACTIVE_INDEX ? static_cast<NiInterpolator *>(m_spVisibilityInterpolator)
                                             : nullptr;
}

// Stores without a type check, for which InterpolatorIsCorrectType exists. Null empties the slot,
// and an index outside the two slots changes nothing.
void NiPSysEmitterCtlr::SetInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex)
{
    if (_usIndex == BIRTHRATE_INDEX)
        m_spInterpolator = _pkInterpolator;
    else if (_usIndex == EMITTERACTIVE_INDEX)
        m_spVisibilityInterpolator = _pkInterpolator;
}

// Sets the key time range to the union of both interpolators' ranges: 0 to 2 for the birth rate
// and 0.5 to 3 for the active state give 0 to 3. UpdateKeyed uses the length of this range as the
// length of one loop. With both slots empty the old range stays.
void NiPSysEmitterCtlr::ResetTimeExtrema()
{
    bool bAny = false;
    for (NiInterpolator *pk : {static_cast<NiInterpolator *>(m_spInterpolator), static_cast<NiInterpolator *>(m_spVisibilityInterpolator)})
    {
        if (!pk)
            continue;
        f32x fLo = 0.0f, fHi = 0.0f;
        pk->GetActiveTimeRange(fLo, fHi);
        // The first interpolator found replaces the stored range instead of widening it; otherwise
        // a longer range from earlier keys could never shrink.
        m_fLoKeyTime = bAny ? std::min(m_fLoKeyTime, fLo) : fLo;
        m_fHiKeyTime = bAny ? std::max(m_fHiKeyTime, fHi) : fHi;
        bAny = true;
    }
}

// The starting pose is a rate of zero and switched off, so a fresh pose emits nothing until
// someone sets it. The caller receives a new object, or null for an unknown index.
NiInterpolator *NiPSysEmitterCtlr::CreatePoseInterpolator(ui16x _usIndex)
{
    if (_usIndex == BIRTHRATE_INDEX)
        return new NiFloatInterpolator(0.0f);
    if (_usIndex == EMITTERACTIVE_INDEX)
        return new NiBoolInterpolator(false);
    return nullptr;
}

// Left empty, so this call copies no value from the emitter into the pose.
void NiPSysEmitterCtlr::SynchronizePoseInterpolator(NiInterpolator *, ui16x)
{
}

// The unnamed bool argument has no effect here. Each slot needs the blend class that matches its
// value type, since fn_pkInCharge looks for exactly that class.
NiBlendInterpolator *NiPSysEmitterCtlr::CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool, f32x _fWeightThreshold,
                                                                ui8x _ucArraySize)
{
    if (_usIndex == BIRTHRATE_INDEX)
        return new NiBlendFloatInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
    if (_usIndex == EMITTERACTIVE_INDEX)
        return new NiBlendBoolInterpolator(_bManagerControlled, _fWeightThreshold, _ucArraySize);
    return nullptr;
}

void NiPSysEmitterCtlr::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    if (m_spInterpolator)
        m_spInterpolator->GuaranteeTimeRange(_fStartTime, _fEndTime);
    if (m_spVisibilityInterpolator)
        m_spVisibilityInterpolator->GuaranteeTimeRange(_fStartTime, _fEndTime);
}

// Accepts the same two classes per slot that GetBirthRateInterpolator and
// GetVisibilityInterpolator can resolve. Another class let in here would make those return null,
// and Update would then emit nothing.
bool NiPSysEmitterCtlr::InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const
{
    if (_usIndex == BIRTHRATE_INDEX)
        return NiIsKindOf<NiFloatInterpolator>(_pkInterpolator) || NiIsKindOf<NiBlendFloatInterpolator>(_pkInterpolator);
    if (_usIndex == EMITTERACTIVE_INDEX)
        return NiIsKindOf<NiBoolInterpolator>(_pkInterpolator) || NiIsKindOf<NiBlendBoolInterpolator>(_pkInterpolator);
    return false;
}

NiInterpolator *NiPSysEmitterCtlr::GetBirthRateInterpolator() const
{
    return fn_pkInCharge<NiFloatInterpolator, NiBlendFloatInterpolator>(m_spInterpolator);
}

NiInterpolator *NiPSysEmitterCtlr::GetVisibilityInterpolator() const
{
    return fn_pkInCharge<NiBoolInterpolator, NiBlendBoolInterpolator>(m_spVisibilityInterpolator);
}

// Forgetting the last time keeps the pause between stop and restart from being filled with
// particles: the next update has no start for its interval and only records one.
void NiPSysEmitterCtlr::Stop()
{
    m_fLastScaledTime = INVALID;
    NiPSysModifierCtlr::Stop();
}

// _fEmitTime is on the particle system's clock; the four times after it are on the key clock. The
// births of a run lie at fixed multiples of 1 / rate from the run's start, and this call produces
// those falling after _fFrom and up to the earlier of _fWindowEnd and _fRunEnd.
void NiPSysEmitterCtlr::Emit(f32x _fEmitTime, f32x _fWindowEnd, f32x _fFrom, f32x _fRunStart, f32x _fRunEnd, f32x _fRate)
{
    NiPSysEmitter *pkEmitter = NiDynamicCast<NiPSysEmitter>(m_pkModifier);
    // The negated comparisons also turn away NaN. Past this point the rate is positive, so the
    // division below is sound, and the window overlaps the run.
    if (!pkEmitter || !(_fRate > 0.0f) || !(_fRunStart < _fRunEnd) || !(_fWindowEnd > _fRunStart) || !(_fFrom < _fRunEnd))
        return;
    f32x fD1 = std::min(_fWindowEnd, _fRunEnd) - _fRunStart;
    f32x fD0 = std::max(0.0f, _fFrom - _fRunStart);
    // Counting whole births from the run's start, not the frame's, carries fractions over between
    // frames. With rate 8, run start 1, from 1.25 and window end 1.5, iFirst is 2 and iLast is 4,
    // so births 3 and 4 are due. A next call starting at 1.5 begins after birth 4, so none is
    // repeated or lost.
    i64x iFirst = fn_iWhole(fD0 * _fRate);
    i64x iLast = fn_iWhole(fD1 * _fRate);
    ui16x usCount = ui16x(iLast - iFirst);
    f32x fInterval = 1.0f / _fRate;
    m_kParticleAges.clear();
    // Ages run from oldest to youngest. In the same example fD1 is 0.5 and the interval 0.125, so
    // birth 3 gets age 0.125 and birth 4 gets age 0.
    for (i64x i = iFirst + 1; i <= iFirst + usCount; i++)
        m_kParticleAges.push_back(fD1 - f32x(i) * fInterval);
    // The call is made even when the count is 0. The ages live in a member that the next Emit
    // clears, so the emitter must not keep the pointer.
    pkEmitter->EmitParticles(_fEmitTime, usCount, m_kParticleAges.data());
}

// Works through guards in a fixed order: the target and emitter types, the clock, both slots, and
// then a usable emission time. The helpers called at the end rely on these checks and cast or
// index without repeating them.
void NiPSysEmitterCtlr::Update(f32x _fTime)
{
    // Time has moved backwards, so the stored key time no longer starts a meaningful interval.
    // This stands ahead of the early returns so that the reset happens even if this update goes no
    // further.
    if (GetLastTime() > _fTime)
        m_fLastScaledTime = INVALID;
    NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(m_pTarget);
    if (!pkSystem || !NiIsKindOf<NiPSysEmitter>(m_pkModifier))
        return;
    // A sequence times a manager-controlled controller through its blends; as for the other
    // interpolator controllers only the active flag can skip it (its own clock is not kept).
    if (GetManagerControlled())
    {
        m_fControllerTime = INVALID;
        if (!GetActive())
            return;
    }
    else if (SkipUpdate(_fTime))
    {
        return;
    }
    if (!m_spVisibilityInterpolator || !m_spInterpolator)
        return;
    f32x fVT = fn_fBlendTime(m_spVisibilityInterpolator);
    f32x fBT = fn_fBlendTime(m_spInterpolator);
    NiInterpolator *pkV = GetVisibilityInterpolator();
    NiInterpolator *pkB = GetBirthRateInterpolator();
    if (!pkV || !pkB)
        return;
    f32x fT = m_fControllerTime;
    // When either slot has a timed blend, the birth rate's blend time is used for both. Two plain
    // interpolators use the controller's time.
    if (fVT != INVALID || fBT != INVALID)
        fT = fBT;
    // A blend whose birth rate has no timed entry gives no emission time.
    if (fT == INVALID)
        return;
    // The stored time belongs to the former sequence's clock. Going from 3.2 there to 0.1 in the
    // new one would look like a loop and emit a burst, so this update records the new time and
    // state and emits nothing. The old pointer is only compared, never followed.
    if (GetManagerControlled() && pkB != m_pkLastBirthRateInterp)
    {
        // Another sequence took over: only re-synchronise.
        m_fLastScaledTime = fT;
        // Starts as false so that an interpolator giving no value counts as switched off.
        bool bActive = false;
        pkV->Update(fT, pkSystem, bActive);
        m_bLastActive = bActive;
        m_pkLastBirthRateInterp = pkB;
        return;
    }
    m_pkLastBirthRateInterp = pkB;
    NiKeyBasedInterpolator *pkKeyedV = fn_pkKeyed(pkV);
    if (!pkKeyedV || !fn_pkKeyed(pkB))
        return;
    f32x fL = pkSystem->GetLastTime();
    // A posed channel holds one value for all times, so there are no runs to search for and any
    // time, here 0, can be used to read it.
    if (pkKeyedV->GetChannelPosed(0))
    {
        bool bOn = false;
        if (!pkV->Update(0.0f, pkSystem, bOn) || !bOn)
            return;
        f32x fP = m_fLastScaledTime;
        // The old time is taken out first and the new one stored before emitting; with no old
        // time, this update just sets the starting point.
        m_fLastScaledTime = fT;
        if (fP != INVALID)
            UpdatePosed(fT, fP, pkB);
        return;
    }
    // UpdateKeyed reads the key at uiCount - 1, which would wrap around for an empty array.
    if (fn_kKeys(pkKeyedV).m_uiCount == 0)
        return;
    UpdateKeyed(fT, fL, pkV, pkB);
}

// Handles an emitter that is on for the whole interval from _fP to _fT. The rate is either one
// constant or sampled from keys, and each stretch is emitted as a run of its own.
void NiPSysEmitterCtlr::UpdatePosed(f32x _fT, f32x _fP, NiInterpolator *_pkB)
{
    // Cast without a check because Update has already confirmed the target's type.
    NiParticleSystem *pkSystem = static_cast<NiParticleSystem *>(m_pTarget);
    f32x fL = pkSystem->GetLastTime();
    f32x fRate = 0.0f;
    NiKeyBasedInterpolator *pkKeyedB = fn_pkKeyed(_pkB);
    if (pkKeyedB->GetChannelPosed(0))
    {
        f32x fDt = _fT - _fP;
        // The time has looped, and a constant rate has no keys to tell where the loop ended, so
        // just the part since 0 is used: from 2.9 to 0.2 becomes 0 to 0.2, emitted 0.2 after the
        // system's last time.
        if (_fP > _fT)
        {
            _fP = 0.0f;
            fDt = _fT;
        }
        if (_pkB->Update(0.0f, pkSystem, fRate))
            Emit(fL + fDt, _fT, _fP, _fP, _fT, fRate);
        return;
    }
    f32x fOffset = 0.0f;
    // With keys the loop's end is known, so the interval is split there. Going from 2.5 to 0.5
    // with keys spanning 0 to 3, this part covers 2.5 to 3 at the rate found at 2.75, and the code
    // below covers 0 to 0.5 at the rate found at 0.25.
    if (_fP > _fT)
    {
        KeyView kKeys = fn_kKeys(pkKeyedB);
        if (kKeys.m_uiCount == 0)
            return;
        f32x fLastKey = kKeys.Time(kKeys.m_uiCount - 1);
        f32x fR = fLastKey - _fP;
        if (_pkB->Update(_fP + fR / 2.0f, pkSystem, fRate))
            Emit(fL + fR, fLastKey, _fP, _fP, fLastKey, fRate);
        // Moves the second part later on the system's clock. In that example the first part is
        // emitted at fL + 0.5 and the second at fL + 0.5 + 0.5.
        fOffset = fR;
        _fP = kKeys.Time(0);
    }
    f32x fD = _fT - _fP;
    // One sample from the middle of the stretch stands for the whole of it, so rate changes within
    // a single frame are averaged only roughly.
    if (_pkB->Update(_fP + fD / 2.0f, pkSystem, fRate))
        Emit(fL + fOffset + fD, _fT, _fP, _fP, _fT, fRate);
}

// Walks the runs of on keys between the last update and _fT. Each pass finds one run, emits its
// share and moves on to the run's end. Needs at least one key, which Update checks.
void NiPSysEmitterCtlr::UpdateKeyed(f32x _fT, f32x _fL, NiInterpolator *_pkV, NiInterpolator *_pkB)
{
    NiParticleSystem *pkSystem = static_cast<NiParticleSystem *>(m_pTarget);
    KeyView kKeys = fn_kKeys(fn_pkKeyed(_pkV));
    ui32x uiCache = 0;
    // Captures by reference, so the samples share one cache index that SampleBoolKeys can carry
    // from call to call.
    auto fnValueAt = [&kKeys, &uiCache](f32x _fTime) {
        return SampleBoolKeys(_fTime, kKeys.m_pkKeys, kKeys.m_eType, kKeys.m_uiCount, uiCache, kKeys.m_ucStride);
    };
    bool bActive = fnValueAt(_fT);
    // No earlier time is known, so there is no interval to fill; time and state are recorded for
    // the next update.
    if (m_fLastScaledTime == INVALID)
    {
        m_fLastScaledTime = _fT;
        m_bLastActive = bActive;
        return;
    }
    f32x fCur = m_fLastScaledTime;
    bool bOn = m_bLastActive;
    // Stored before the walk begins because the walk has several early returns, and each must
    // leave the state ready for the next update.
    m_fLastScaledTime = _fT;
    m_bLastActive = bActive;
    const ui32x uiCount = kKeys.m_uiCount;
    // Each pass ends at a run's end or at the emission time, so the runs are bounded by the keys.
    for (ui32x uiPass = 0; uiPass <= uiCount + 1; uiPass++)
    {
        // Worked out again in each pass because fCur moves. A current time beyond _fT means that
        // the keys have looped since.
        bool bWrapped = fCur > _fT;
        ui32x uiStart = uiCount;
        if (bOn)
        {
            // Already on: the run began at the key after the last off key at or before fCur. With
            // keys on at 0, off at 1 and on at 2, a current time of 2.5 gives index 2. Emit needs
            // this true start to keep its birth count steady from frame to frame.
            uiStart = 0;
            for (ui32x ui = 0; ui < uiCount && kKeys.Time(ui) <= fCur; ui++)
            {
                if (!kKeys.Value(ui))
                    uiStart = ui + 1;
            }
        }
        else
        {
            // Currently off: look for the first on key after fCur. Without a loop it must not lie
            // beyond _fT; with one, everything up to the last key has been passed, so the limit is
            // dropped.
            for (ui32x ui = 0; ui < uiCount && uiStart == uiCount; ui++)
            {
                if (kKeys.Time(ui) > fCur && kKeys.Value(ui) && (bWrapped || kKeys.Time(ui) <= _fT))
                    uiStart = ui;
            }
            if (uiStart == uiCount)
            {
                if (!bWrapped)
                    return;
                // Nothing switched on before the loop point, so the search starts over at the
                // first key and covers the part of the new loop before _fT.
                for (ui32x ui = 0; ui < uiCount && uiStart == uiCount; ui++)
                {
                    if (kKeys.Time(ui) < _fT && kKeys.Value(ui))
                        uiStart = ui;
                }
            }
        }
        // Reached with no run found, or when the last off key is also the final key, so that no
        // key follows it to start a run.
        if (uiStart >= uiCount)
            return;
        // The run ends at the next off key. If there is none it ends at the final key, and bClosed
        // stays false to tell the two cases apart.
        ui32x uiEnd = uiCount - 1;
        bool bClosed = false;
        for (ui32x ui = uiStart; ui < uiCount; ui++)
        {
            if (!kKeys.Value(ui))
            {
                uiEnd = ui;
                bClosed = true;
                break;
            }
        }
        f32x fS = kKeys.Time(uiStart);
        f32x fK = kKeys.Time(uiEnd);
        // Still on at a last key before the emission time: the run lasts until then, and the
        // walk ends (it would find the same run again).
        if (!bClosed && !bWrapped && fK < _fT)
            fK = _fT;
        f32x fE, fFrom, fRunEnd, fRateTime;
        // The run continues past the current time in the old loop, so this stretch is bounded by
        // the keys and not by _fT, which belongs to the new loop.
        if (bWrapped && fK > fCur)
        {
            fE = kKeys.Time(uiCount - 1);
            fFrom = fCur;
            fRunEnd = fK;
            fRateTime = fS + (fK - fS) / 2.0f;
        }
        else if (bWrapped)
        {
            // The run lies in the new loop, so counting starts from the first key and stops at the
            // run's end or at _fT, whichever comes first.
            fE = _fT;
            fFrom = kKeys.Time(0);
            fRunEnd = std::min(fK, _fT);
            fRateTime = fS + (fRunEnd - fS) / 2.0f;
        }
        else if (fK < _fT)
        {
            // The run is over before _fT: emit what is left of it, at the rate found in its
            // middle, and let the next pass search on from its end.
            fE = fK;
            fFrom = fCur;
            fRunEnd = fK;
            fRateTime = fS + (fK - fS) / 2.0f;
        }
        else
        {
            // The run is still going at _fT, so the rate is read at that very moment. With a run
            // from 1 to 4 and times 1.4 and 1.5, the window is 1.4 to 1.5 at the rate for 1.5.
            fE = _fT;
            fFrom = fCur;
            fRunEnd = fK;
            fRateTime = _fT;
        }
        f32x fRate = 0.0f;
        // A loop makes _fT - fCur negative, and adding the key range's length corrects it: going
        // from 2.5 to 0.5 over a range of 3 gives 3 + 0.5 - 2.5 = 1 unit of elapsed time. If the
        // rate interpolator gives no value, the run is skipped but the walk goes on.
        if (_pkB->Update(fRateTime, pkSystem, fRate))
            Emit(_fL + (bWrapped ? m_fHiKeyTime - m_fLoKeyTime : 0.0f) + _fT - fCur, fE, fFrom, fS, fRunEnd, fRate);
        if (fK >= _fT)
            return;
        // The next pass starts at the end of this stretch. The state is sampled again there
        // because a run that ended at an off key must be followed by a search for the next on key.
        fCur = fE;
        bOn = fnValueAt(fE);
    }
}

NiObject *NiPSysEmitterCtlr::CreateClone(NiCloningProcess &_rkCloning)
{
    NiPSysEmitterCtlr *pkClone = new NiPSysEmitterCtlr;
    CopyMembers(pkClone, _rkCloning);
    // The clone gets its own copy of the active interpolator, so changes to one controller's keys
    // do not reach the other.
    if (m_spVisibilityInterpolator)
        pkClone->m_spVisibilityInterpolator = static_cast<NiInterpolator *>(m_spVisibilityInterpolator->CreateClone(_rkCloning));
    return pkClone;
}

void NiPSysEmitterCtlr::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiPSysModifierCtlr::ProcessClone(_rkCloning);
    if (m_spVisibilityInterpolator)
        m_spVisibilityInterpolator->ProcessClone(_rkCloning);
}

void NiPSysEmitterCtlr::LoadBinary(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LoadBinary(_rkStream);
    // One link is read whatever the file's age. Which kind of object it names is decided in
    // LinkObject, once the objects can be looked up.
    _rkStream.ReadLinkID();
}

void NiPSysEmitterCtlr::LinkObject(NiStream &_rkStream)
{
    NiPSysModifierCtlr::LinkObject(_rkStream);
    // Links are taken in the order they were read, so the base class goes first. In newer files
    // this link is the active interpolator itself.
    if (!HasOldKeyDataLink(_rkStream))
    {
        m_spVisibilityInterpolator = _rkStream.GetObjectFromLinkIDAs<NiInterpolator>();
        return;
    }
    NiPSysEmitterCtlrData *pkData = _rkStream.GetObjectFromLinkIDAs<NiPSysEmitterCtlrData>();
    if (!pkData)
        return;
    ui32x uiCount = 0;
    NiAnimationKey::KeyType eType = NiAnimationKey::NOINTERP;
    // The arrays are detached, not just read, because the interpolators become their owners and
    // the data object would otherwise free them in its destructor.
    NiAnimationKey *pkKeys = pkData->DetachBirthRateKeys(uiCount, eType);
    NiFloatInterpolator *pkBirthRate = new NiFloatInterpolator;
    pkBirthRate->ReplaceKeys(pkKeys, uiCount, eType);
    m_spInterpolator = pkBirthRate;
    pkKeys = pkData->DetachActiveKeys(uiCount, eType);
    NiBoolInterpolator *pkActive = new NiBoolInterpolator;
    // Without active keys the slot still gets an interpolator, though one with no key data.
    if (pkKeys && uiCount > 0)
    {
        NiBoolData *pkBoolData = new NiBoolData;
        pkBoolData->ReplaceAnim(pkKeys, uiCount, eType);
        pkActive->SetData(pkBoolData);
    }
    m_spVisibilityInterpolator = pkActive;
}

bool NiPSysEmitterCtlr::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiPSysModifierCtlr::RegisterStreamables(_rkStream))
        return false;
    // The interpolator must be registered along with the controller, so that the link written by
    // SaveBinary refers to an object in the stream. A false result from the base class ends the
    // work early.
    if (m_spVisibilityInterpolator)
        m_spVisibilityInterpolator->RegisterStreamables(_rkStream);
    return true;
}

void NiPSysEmitterCtlr::SaveBinary(NiStream &_rkStream)
{
    NiPSysModifierCtlr::SaveBinary(_rkStream);
    // Stands in the same place as the link read in LoadBinary. The old key data form is not
    // written any more, since LinkObject has already converted it.
    _rkStream.SaveLinkID(m_spVisibilityInterpolator);
}

bool NiPSysEmitterCtlr::IsEqual(NiObject *_pkObject)
{
    if (!NiPSysModifierCtlr::IsEqual(_pkObject))
        return false;
    NiPSysEmitterCtlr *pkOther = static_cast<NiPSysEmitterCtlr *>(_pkObject);
    // The two negations turn the pointers into flags, so this catches the case where just one side
    // has an interpolator. After it, both are null and equal, or both can be compared.
    if (!m_spVisibilityInterpolator != !pkOther->m_spVisibilityInterpolator)
        return false;
    return !m_spVisibilityInterpolator || m_spVisibilityInterpolator->IsEqual(pkOther->m_spVisibilityInterpolator);
}

void NiPSysEmitterCtlr::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiPSysModifierCtlr::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiPSysEmitterCtlr::ms_RTTI.GetName()));
    if (m_spVisibilityInterpolator)
        m_spVisibilityInterpolator->GetViewerStrings(_pkStrings);
}
