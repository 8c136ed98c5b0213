// Controller sequences: the clock, activation with ease and synchronisation, blends and
// morphs, binding into a scene's controllers, and the NIF forms old and new.
#include "engine/animation/NiControllerSequence.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiTransformController.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <strings.h>

// Plays one animation by feeding interpolators into blend interpolators that sit in the
// controllers of a scene. Bind uses the ID tags to find the controller and blend for each item;
// Activate enters the items there, Update turns manager time into sequence time and pushes weight,
// ease factor and time, and Deactivate takes the items out. A state field steers Update through
// easing and morphing, and a partner pointer makes one sequence follow another's clock. Items and
// tags are parallel arrays and must keep the same size and order. Loading brings older file forms
// into this same layout.
NiImplementRTTI(NiControllerSequence, NiObject);

namespace
{
constexpr ui32x VERSION_INTERPOLATORS = NiStream::MakeVersion(10, 1, 0, 104);
constexpr ui32x VERSION_LAST_BLEND_LINKS = NiStream::MakeVersion(10, 1, 0, 110);
constexpr ui32x VERSION_NO_BYTE = NiStream::MakeVersion(10, 1, 0, 107);
constexpr ui32x VERSION_TAG_OFFSETS = NiStream::MakeVersion(10, 1, 0, 113);
constexpr ui32x PALETTE_BYTES_PER_SLOT = 320;
constexpr ui32x MORPH_PREFIX_LENGTH = 6;
const char *const MORPH_PREFIX = "morph:";
const char *const TRANSFORM_CONTROLLER = "NiTransformController";

char *CopyString(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    return pcCopy;
}

// Two nulls count as equal, but null and an empty string do not. Bind relies on this to match a
// controller without an ID to a tag without one.
bool SameString(const char *_pcA, const char *_pcB)
{
    if (!_pcA || !_pcB)
        return _pcA == _pcB;
    return std::strcmp(_pcA, _pcB) == 0;
}

bool IsMorphKey(const NiTextKey &_rkKey)
{
    return _rkKey.GetText() && std::strncmp(_rkKey.GetText(), MORPH_PREFIX, MORPH_PREFIX_LENGTH) == 0;
}

const NiTextKey *FindKey(const NiTextKeyExtraData *_pkKeys, const char *_pcName)
{
    if (!_pkKeys || !_pcName)
        return nullptr;
    for (ui32x ui = 0; ui < _pkKeys->GetNumKeys(); ui++)
    {
        if (SameString(_pkKeys->GetKeys()[ui].GetText(), _pcName))
            return &_pkKeys->GetKeys()[ui];
    }
    return nullptr;
}

// By the strings they hold: a saved palette keeps only its used bytes, so a loaded one is
// smaller than the one it was saved from.
bool SameStrings(NiStringPalette *_pkA, NiStringPalette *_pkB)
{
    if (!_pkA || !_pkB)
        return !_pkA && !_pkB;
    if (_pkA->GetUsed() != _pkB->GetUsed())
        return false;
    return _pkA->GetUsed() == 0 || std::memcmp(_pkA->GetString(0), _pkB->GetString(0), _pkA->GetUsed()) == 0;
}

NiStringPalette *NewPalette(ui32x _uiSlots)
{
    return new NiStringPalette(_uiSlots * PALETTE_BYTES_PER_SLOT);
}

// Puts a controller into an object's list (once) with the object as target.
void AttachTo(NiTimeController *_pkController, NiObjectNET *_pkObject)
{
    // The reference keeps the controller alive while it is off both lists, since the old target
    // may have held the last one.
    NiTimeControllerPtr spKeep = _pkController;
    _pkController->SetTarget(nullptr);
    _pkController->SetTarget(_pkObject);
}

// Puts a controller into its target's list directly after the manager.
void PlaceAfterManager(NiTimeController *_pkController, NiAVObject *_pkTarget, NiControllerManager *_pkManager)
{
    // Setting the target also links the controller into the list, so it is taken out again and
    // relinked behind the manager. The manager's old successor must be read before its link is
    // overwritten: M, A becomes M, C, A. Being behind the manager, the controller updates after
    // the sequences have set this frame's weights and times.
    NiTimeControllerPtr spKeep = _pkController;
    _pkController->SetTarget(_pkTarget);
    _pkTarget->RemoveController(_pkController);
    _pkController->SetNext(_pkManager->GetNext());
    _pkManager->SetNext(_pkController);
}
} // namespace

// ---------------------------------------------------------------------------------------
// ID tags

const char *NiControllerSequence::IDTag::Get(IDTagPart _ePart) const
{
    if (_ePart >= TAG_PARTS || m_aiOffset[_ePart] < 0 || !m_spPalette)
        return nullptr;
    return m_spPalette->GetString(ui32x(m_aiOffset[_ePart]));
}

// Stores each part in the palette and keeps its offset, or -1 for a null part. The array below
// must follow the order of IDTagPart, because Get uses the enum value as index. Without a palette
// the whole tag is absent.
void NiControllerSequence::IDTag::Set(NiStringPalette *_pkPalette, const char *_pcObject, const char *_pcProperty,
                                      const char *_pcCtlrType, const char *_pcCtlrID, const char *_pcInterpID)
{
    m_spPalette = _pkPalette;
    const char *apcParts[TAG_PARTS] = {_pcObject, _pcProperty, _pcCtlrType, _pcCtlrID, _pcInterpID};
    for (ui32x ui = 0; ui < TAG_PARTS; ui++)
        m_aiOffset[ui] = apcParts[ui] && _pkPalette ? i32x(_pkPalette->AddString(apcParts[ui])) : -1;
}

void NiControllerSequence::IDTag::Clear()
{
    for (i32x &riOffset : m_aiOffset)
        riOffset = -1;
}

// ---------------------------------------------------------------------------------------
// Construction

NiControllerSequence::NiControllerSequence(const char *_pcName, ui32x _uiArraySize, ui32x _uiArrayGrowBy,
                                           NiStringPalette *_pkPalette)
    : m_pcName(CopyString(_pcName)), m_uiArrayGrowBy(_uiArrayGrowBy), m_spStringPalette(_pkPalette)
{
    if (!m_spStringPalette && _uiArraySize > 0)
        m_spStringPalette = NewPalette(_uiArraySize);
    SetArraySize(_uiArraySize);
}

NiControllerSequence::~NiControllerSequence()
{
    delete[] m_pcName;
    delete[] m_pcAccumRootName;
}

// Resizes both parallel arrays together. Tags without a palette receive the sequence's own; a tag
// that came with another palette keeps the one its offsets belong to.
void NiControllerSequence::SetArraySize(ui32x _uiSize)
{
    m_kItems.resize(_uiSize);
    m_kTags.resize(_uiSize);
    for (IDTag &rkTag : m_kTags)
    {
        if (!rkTag.m_spPalette)
            rkTag.m_spPalette = m_spStringPalette;
    }
}

// Copies before freeing, so passing the current name or a part of it works. A manager that holds
// the sequence keeps its lookup entry under the former name.
void NiControllerSequence::SetName(const char *_pcName)
{
    char *pcCopy = CopyString(_pcName);
    delete[] m_pcName;
    m_pcName = pcCopy;
}

void NiControllerSequence::SetAccumRootName(const char *_pcName)
{
    char *pcCopy = CopyString(_pcName);
    delete[] m_pcAccumRootName;
    m_pcAccumRootName = pcCopy;
}

// A slot counts as free while its interpolator is null, so an item added with a null interpolator
// is overwritten by the next call. When all are taken the arrays grow: 3 full slots and a growth
// of 12 give 15, and the item lands in slot 3. With a growth of zero the result is -1 and nothing
// changes.
i32x NiControllerSequence::AddInterpolator(NiInterpolator *_pkInterpolator, const IDTag &_rkTag)
{
    ui32x uiSlot = 0;
    while (uiSlot < m_kItems.size() && m_kItems[uiSlot].m_spInterpolator)
        uiSlot++;
    if (uiSlot == m_kItems.size())
    {
        if (m_uiArrayGrowBy == 0)
            return -1;
        SetArraySize(ui32x(m_kItems.size()) + m_uiArrayGrowBy);
    }
    m_kItems[uiSlot] = InterpArrayItem();
    m_kItems[uiSlot].m_spInterpolator = _pkInterpolator;
    m_kTags[uiSlot] = _rkTag;
    return i32x(uiSlot);
}

// Makes one item for each interpolator of the controller, so a single controller can fill several
// slots. The sequence's clock is copied into the controller, which is why callers set cycle type,
// frequency and phase first. A failure part way leaves the items already added in place.
bool NiControllerSequence::AddFromController(const char *_pcName, NiTimeController *_pkController)
{
    NiInterpController *pkCtlr = NiDynamicCast<NiInterpController>(_pkController);
    if (!pkCtlr)
        return false;
    pkCtlr->SetCycleType(m_eCycleType);
    pkCtlr->SetFrequency(m_fFrequency);
    pkCtlr->SetPhase(m_fPhase);
    pkCtlr->SetFlags(ui16x(pkCtlr->GetFlags() & ~NiTimeController::DIRECTION_MASK));

    // "object\ntag\nproperty": the property counts only for the tag "PROP".
    std::string kName = _pcName ? _pcName : "";
    // Example: "Hand\nPROP\nNiMaterialProperty" gives object "Hand", tag "PROP" and property
    // "NiMaterialProperty"; a name without a line break is the object alone.
    std::string kObject = kName, kTag, kProperty;
    size_t uiFirst = kName.find('\n');
    if (uiFirst != std::string::npos)
    {
        kObject = kName.substr(0, uiFirst);
        size_t uiSecond = kName.find('\n', uiFirst + 1);
        kTag = kName.substr(uiFirst + 1, uiSecond == std::string::npos ? std::string::npos : uiSecond - uiFirst - 1);
        if (uiSecond != std::string::npos)
            kProperty = kName.substr(uiSecond + 1);
    }
    bool bProperty = kTag == "PROP";
    if (!m_spStringPalette)
        m_spStringPalette = NewPalette(1);
    for (ui16x us = 0; us < pkCtlr->GetInterpolatorCount(); us++)
    {
        IDTag kIDTag;
        kIDTag.Set(m_spStringPalette, _pcName ? kObject.c_str() : nullptr, bProperty ? kProperty.c_str() : nullptr,
                   pkCtlr->GetRTTI()->GetName(), pkCtlr->GetCtlrID(), pkCtlr->GetInterpolatorID(us));
        i32x iSlot = AddInterpolator(pkCtlr->GetInterpolator(us), kIDTag);
        if (iSlot < 0)
            return false;
        m_kItems[ui32x(iSlot)].m_spInterpCtlr = pkCtlr;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Clock

f32x NiControllerSequence::ComputeScaledTime(f32x _fTime, bool _bStoreResult)
{
    // Scales the time passed since the last stored call and adds it to the running total, so a
    // change of frequency affects later time and not what has already played. With frequency 2,
    // begin 0, end 3 and no phase, a total of 2 stored at time 1 becomes 5 at time 2.5, which
    // wraps to 2.
    f32x fElapsed, fBase;
    if (m_fLastTime == -FLT_MAX)
    {
        fElapsed = _fTime;
        fBase = 0.0f;
    }
    else
    {
        fElapsed = _fTime - m_fLastTime;
        fBase = m_fScaledElapsed;
    }
    f32x fScaled = fBase + fElapsed * m_fFrequency;
    f32x fT = fScaled + m_fPhase;
    if (m_eCycleType == NiTimeController::LOOP || m_eCycleType == NiTimeController::REVERSE)
    {
        f32x fSpan = m_fEndKeyTime - m_fBeginKeyTime;
        if (fSpan == 0.0f)
        {
            fT = m_fBeginKeyTime;
        }
        else if (fT != m_fEndKeyTime)
        {
            // The end time itself is kept out of this, otherwise it would wrap to the begin time
            // and the last key would be missed. fmod keeps the sign of its first argument, so
            // times before the range need one span added: with range 1 to 4, time 0 gives 1 - 1 =
            // 0, then 3.
            fT = m_fBeginKeyTime + std::fmod(fT - m_fBeginKeyTime, fSpan);
            if (fT < m_fBeginKeyTime)
                fT += fSpan;
        }
    }
    if (fT > m_fEndKeyTime)
        fT = m_fEndKeyTime;
    else if (fT < m_fBeginKeyTime)
        fT = m_fBeginKeyTime;
    if (_bStoreResult)
    {
        m_fLastScaledTime = fT;
        m_fScaledElapsed = fScaled;
        m_fLastTime = _fTime;
    }
    return fT;
}

// Finds the caller's time at which the key comes up next, or -FLT_MAX if there is no such key. In
// a loop, a key that has gone by is taken one span later: range 0 to 3, now at 2, key at 0.5,
// frequency 1 and no phase give 3.5, which is 1.5 after the given time.
f32x NiControllerSequence::TimeOfTextKey(const char *_pcKey, f32x _fTime)
{
    if (!m_spTextKeys || !_pcKey)
        return -FLT_MAX;
    f32x fNow = ComputeScaledTime(_fTime + m_fOffset, false);
    bool bLoop = m_eCycleType == NiTimeController::LOOP;
    const NiTextKey *pkPassed = nullptr;
    bool bAny = false;
    f32x fKey = 0.0f;
    bool bFound = false;
    for (ui32x ui = 0; ui < m_spTextKeys->GetNumKeys(); ui++)
    {
        const NiTextKey &rkKey = m_spTextKeys->GetKeys()[ui];
        if (!SameString(rkKey.GetText(), _pcKey))
            continue;
        bAny = true;
        if (rkKey.GetTime() >= fNow)
        {
            fKey = rkKey.GetTime();
            bFound = true;
            break;
        }
        if (bLoop && !pkPassed)
            pkPassed = &rkKey;
    }
    if (!bAny)
        return -FLT_MAX;
    if (!bFound)
        fKey = bLoop && pkPassed ? pkPassed->GetTime() + (m_fEndKeyTime - m_fBeginKeyTime) : m_fBeginKeyTime;
    return (fKey - fNow - m_fPhase) / m_fFrequency + _fTime;
}

f32x NiControllerSequence::GetKeyTime(const char *_pcKey) const
{
    const NiTextKey *pkKey = FindKey(m_spTextKeys, _pcKey);
    return pkKey ? pkKey->GetTime() : -FLT_MAX;
}

// ---------------------------------------------------------------------------------------
// Playing

bool NiControllerSequence::MorphKeysMatch(NiControllerSequence *_pkOther) const
{
    // Requires each side to have at least one morph key and each side's morph keys to exist on the
    // other, because MorphTime looks up the same texts in both sequences. Other text keys do not
    // count. If one has "morph:L" and "morph:R" and the other just "morph:L", the answer is false.
    if (!m_spTextKeys || !_pkOther->m_spTextKeys)
        return false;
    auto kCovered = [](const NiTextKeyExtraData *_pkFrom, const NiTextKeyExtraData *_pkIn, bool &_rbAny) {
        for (ui32x ui = 0; ui < _pkFrom->GetNumKeys(); ui++)
        {
            const NiTextKey &rkKey = _pkFrom->GetKeys()[ui];
            if (!IsMorphKey(rkKey))
                continue;
            _rbAny = true;
            if (!FindKey(_pkIn, rkKey.GetText()))
                return false;
        }
        return true;
    };
    bool bAnyOther = false, bAnyThis = false;
    return kCovered(_pkOther->m_spTextKeys, m_spTextKeys, bAnyOther) &&
           kCovered(m_spTextKeys, _pkOther->m_spTextKeys, bAnyThis) && bAnyOther && bAnyThis;
}

// Enters each bound item with weight 0 as a placeholder until Update pushes the real weight; the
// index returned is the handle for later calls on that blend. Unbound items are left out. The
// priority is narrowed to 8 bits.
void NiControllerSequence::EnterItems(i32x _iPriority)
{
    for (InterpArrayItem &rkItem : m_kItems)
    {
        // A blend among its own inputs would ask itself for ever.
        if (rkItem.m_spInterpolator && rkItem.m_pkBlendInterp &&
            !NiInterpolatorReaches(rkItem.m_spInterpolator, rkItem.m_pkBlendInterp))
            rkItem.m_ucBlendIdx =
                rkItem.m_pkBlendInterp->AddInterpInfo(rkItem.m_spInterpolator, 0.0f, i8x(_iPriority), 1.0f);
    }
}

void NiControllerSequence::RemoveItems()
{
    for (InterpArrayItem &rkItem : m_kItems)
    {
        if (rkItem.m_pkBlendInterp && rkItem.m_ucBlendIdx != NiBlendInterpolator::INVALID_INDEX)
            rkItem.m_pkBlendInterp->RemoveInterpInfo(rkItem.m_ucBlendIdx);
        rkItem.m_ucBlendIdx = NiBlendInterpolator::INVALID_INDEX;
    }
}

// Starts an idle sequence; one that is playing, easing or morphing is refused. No clock is
// available here, so the ease-in length is parked in m_fEndTime and m_fStartTime is set to
// -FLT_MAX; the first Update turns them into real times. All sync checks come before EnterItems,
// so a refusal leaves no entries in the blends.
bool NiControllerSequence::Activate(i32x _iPriority, bool _bStartOver, f32x _fWeight, f32x _fEaseInTime,
                                    NiControllerSequence *_pkTimeSyncSeq)
{
    if (m_eState != INACTIVE)
        return false;
    m_pkPartnerSequence = nullptr;
    if (_pkTimeSyncSeq)
    {
        if (_pkTimeSyncSeq == this || _pkTimeSyncSeq->m_pkPartnerSequence == this)
            return false;
        // A chain of partners that comes back here would follow itself for ever.
        ui32x uiSteps = 0;
        for (NiControllerSequence *pk = _pkTimeSyncSeq->m_pkPartnerSequence; pk; pk = pk->m_pkPartnerSequence)
        {
            if (pk == this || ++uiSteps > 1024)
                return false;
        }
        if (!MorphKeysMatch(_pkTimeSyncSeq))
            return false;
        m_pkPartnerSequence = _pkTimeSyncSeq;
    }
    EnterItems(_iPriority);
    m_fWeight = _fWeight;
    if (_fEaseInTime > 0.0f)
    {
        m_eState = EASEIN;
        m_fEndTime = _fEaseInTime;
        m_fStartTime = -FLT_MAX;
    }
    else
    {
        m_eState = ANIMATING;
    }
    // The first Update then picks the offset so that the clock starts at zero; otherwise the
    // sequence resumes with the offset it had.
    if (_bStartOver)
        m_fOffset = -FLT_MAX;
    return true;
}

// With an ease-out the sequence stays entered in its blends and goes on until Update passes the
// end time and calls back here with zero. With zero it stops now and drops its entries, partner
// and held frame.
bool NiControllerSequence::Deactivate(f32x _fEaseOutTime, bool)
{
    if (m_eState == INACTIVE)
        return false;
    if (_fEaseOutTime > 0.0f)
    {
        m_eState = EASEOUT;
        m_fEndTime = _fEaseOutTime;
        m_fStartTime = -FLT_MAX;
        return true;
    }
    // Rebuilds the offset from the scaled time played instead of the raw clock; a clock that has
    // not run has nothing to carry over. At a constant frequency the offset does not change: total
    // 6, frequency 2, last time 3 and offset -10 give 3 - 3 - 10 = -10.
    if (m_fLastTime != -FLT_MAX)
        m_fOffset = m_fScaledElapsed / m_fFrequency - m_fLastTime + m_fOffset;
    m_eState = INACTIVE;
    m_pkPartnerSequence = nullptr;
    m_fDestFrame = -FLT_MAX;
    RemoveItems();
    return true;
}

// Works in stages: resolve times left open by Activate, hand a morph over to its destination,
// compute the ease factor, then compute the sequence time and push the values into the blends.
// MORPHDEST is skipped because its offset is not known until the source's Update sets it.
// m_bUpdating stops a second entry when partners update each other.
void NiControllerSequence::Update(f32x _fTime, bool _bUpdateInterpolators)
{
    if (m_eState == INACTIVE || m_eState == MORPHDEST || m_bUpdating)
        return;
    m_bUpdating = true;
    if (m_fOffset == -FLT_MAX)
        m_fOffset = -_fTime;
    // Until now m_fEndTime held a duration. An ease of 0.5 first updated at time 10 runs from 10
    // to 10.5, so at 10.2 the ease-in factor is 0.4.
    if (m_fStartTime == -FLT_MAX)
    {
        m_fStartTime = _fTime;
        m_fEndTime = _fTime + m_fEndTime;
    }
    if (m_eState == MORPHSOURCE && m_pkPartnerSequence)
    {
        NiControllerSequence *pkDest = m_pkPartnerSequence;
        // Chooses the destination's offset so that its clock lands on the point matching this
        // sequence. A match at 1.5 with frequency 1 and no phase at time 10 gives offset -8.5.
        // From here on the source eases out while the destination eases in.
        f32x fMorph = pkDest->MorphTime(this, _fTime + m_fOffset);
        pkDest->m_fOffset = (fMorph - pkDest->m_fPhase) / pkDest->m_fFrequency - _fTime;
        m_eState = EASEOUT;
        pkDest->m_eState = EASEIN;
    }
    else if (m_eState == MORPHSOURCE)
    {
        m_eState = EASEOUT;
    }
    switch (m_eState)
    {
    case EASEIN:
        if (_fTime < m_fEndTime)
        {
            m_fEaseFactor = (_fTime - m_fStartTime) / (m_fEndTime - m_fStartTime);
        }
        else
        {
            // While easing in, a blended sequence was held on m_fDestFrame. The offset is now set
            // so that play goes on from that clock value: 2 at time 10.5 gives -8.5, and time 10.6
            // then reads 2.1.
            if (m_fDestFrame != -FLT_MAX)
            {
                m_fOffset = m_fDestFrame - _fTime;
                m_fDestFrame = -FLT_MAX;
            }
            m_eState = ANIMATING;
            m_fEaseFactor = 1.0f;
        }
        break;
    case EASEOUT:
        if (_fTime >= m_fEndTime)
        {
            // Stops before any values are pushed, since the entries in the blends are gone. The
            // guard flag has to be cleared on this early return as well, or the sequence would not
            // update again.
            Deactivate(0.0f);
            m_bUpdating = false;
            return;
        }
        m_fEaseFactor = (m_fEndTime - _fTime) / (m_fEndTime - m_fStartTime);
        break;
    default:
        m_fEaseFactor = 1.0f;
        break;
    }
    if (_bUpdateInterpolators)
    {
        f32x fClock;
        if (m_fDestFrame != -FLT_MAX)
        {
            fClock = m_fDestFrame;
        }
        else if (NiControllerSequence *pkPartner = m_pkPartnerSequence)
        {
            // The partner may sit in a later slot of the manager, so it is updated first if it has
            // not yet reached this time.
            if (pkPartner->m_fLastTime != _fTime + pkPartner->m_fOffset)
                pkPartner->Update(_fTime, true);
            fClock = (MorphTime(pkPartner, _fTime + pkPartner->m_fOffset) - m_fPhase) / m_fFrequency;
        }
        else
        {
            fClock = _fTime + m_fOffset;
        }
        f32x fSequenceTime = ComputeScaledTime(fClock, true);
        for (InterpArrayItem &rkItem : m_kItems)
        {
            if (!rkItem.m_pkBlendInterp || rkItem.m_ucBlendIdx == NiBlendInterpolator::INVALID_INDEX)
                continue;
            rkItem.m_pkBlendInterp->SetWeight(m_fWeight, rkItem.m_ucBlendIdx);
            rkItem.m_pkBlendInterp->SetEaseFactor(m_fEaseFactor, rkItem.m_ucBlendIdx);
            rkItem.m_pkBlendInterp->SetTime(fSequenceTime, rkItem.m_ucBlendIdx);
        }
    }
    m_bUpdating = false;
}

// Fades from this sequence to a chosen frame of the destination. This one is stopped and entered
// again with the given priority and weight, then eased out while the destination eases in. Both
// clocks are held during the fade through m_fDestFrame, and the destination runs on once its
// ease-in ends.
bool NiControllerSequence::BlendInto(NiControllerSequence *_pkDest, f32x _fDuration, f32x _fDestFrame,
                                     i32x _iPriority, f32x _fSourceWeight, f32x _fDestWeight,
                                     NiControllerSequence *_pkTimeSyncSeq)
{
    if (!_pkDest)
        return false;
    Deactivate(0.0f);
    // A real ease-in phase is needed, because Update releases the held destination frame at the
    // end of it.
    if (_fDuration <= 0.0f)
        _fDuration = MIN_BLEND_DURATION;
    if (m_eState != INACTIVE)
        return false;
    m_pkPartnerSequence = nullptr;
    EnterItems(_iPriority);
    m_fWeight = _fSourceWeight;
    m_eState = ANIMATING;
    if (!_pkDest->Activate(_iPriority, false, _fDestWeight, _fDuration, _pkTimeSyncSeq))
        return false;
    Deactivate(_fDuration);
    m_fDestFrame = m_fLastScaledTime;
    // m_fDestFrame is a clock value, so the key time is converted back: frame 3 with phase 1 and
    // frequency 2 gives 1, and 1 * 2 + 1 is 3 again.
    _pkDest->m_fDestFrame = (_fDestFrame - _pkDest->m_fPhase) / _pkDest->m_fFrequency;
    return true;
}

bool NiControllerSequence::BlendIntoKey(NiControllerSequence *_pkDest, f32x _fDuration, const char *_pcDestKey,
                                        i32x _iPriority, f32x _fSourceWeight, f32x _fDestWeight,
                                        NiControllerSequence *_pkTimeSyncSeq)
{
    if (!_pkDest)
        return false;
    f32x fFrame = _pcDestKey ? _pkDest->GetKeyTime(_pcDestKey) : -FLT_MAX;
    if (fFrame == -FLT_MAX)
        fFrame = 0.0f;
    return BlendInto(_pkDest, _fDuration, fFrame, _iPriority, _fSourceWeight, _fDestWeight, _pkTimeSyncSeq);
}

// Activate is used for its checks: it demands matching morph keys and makes the destination the
// partner of this sequence. Both states are then replaced by MORPHSOURCE and MORPHDEST, while the
// fade times remain. The source's next Update aligns the two and turns the states into EASEOUT and
// EASEIN.
bool NiControllerSequence::StartMorph(NiControllerSequence *_pkDest, f32x _fDuration, i32x _iPriority,
                                      f32x _fSourceWeight, f32x _fDestWeight)
{
    if (!_pkDest || _pkDest == this)
        return false;
    Deactivate(0.0f);
    if (!Activate(_iPriority, false, _fSourceWeight, _fDuration, _pkDest))
        return false;
    if (_pkDest->m_eState != INACTIVE)
        return false;
    _pkDest->m_pkPartnerSequence = nullptr;
    _pkDest->EnterItems(_iPriority);
    _pkDest->m_fWeight = _fDestWeight;
    if (_fDuration > 0.0f)
    {
        _pkDest->m_eState = EASEIN;
        _pkDest->m_fEndTime = _fDuration;
        _pkDest->m_fStartTime = -FLT_MAX;
    }
    _pkDest->m_fOffset = -FLT_MAX;
    m_eState = MORPHSOURCE;
    _pkDest->m_eState = MORPHDEST;
    return true;
}

// Maps a time of the other sequence to the same relative place between morph keys of this one. Say
// the other runs 0 to 2 with L at 0.5 and R at 1.5, and this one 0 to 4 with L at 1 and R at 3.
// Time 1 is halfway from L to R, so the result is 1 + 0.5 * 2 = 2. Neither clock is moved.
f32x NiControllerSequence::MorphTime(NiControllerSequence *_pkOther, f32x _fOtherTime)
{
    f32x fT = _pkOther->ComputeScaledTime(_fOtherTime, false);
    const NiTextKeyExtraData *pkKeys = _pkOther->m_spTextKeys;
    const NiTextKey *pkFirst = nullptr, *pkLast = nullptr, *pkPrev = nullptr, *pkNext = nullptr;
    for (ui32x ui = 0; pkKeys && ui < pkKeys->GetNumKeys(); ui++)
    {
        const NiTextKey &rkKey = pkKeys->GetKeys()[ui];
        if (!IsMorphKey(rkKey))
            continue;
        if (!pkFirst)
            pkFirst = &rkKey;
        pkLast = &rkKey;
        // Keys are expected in rising time order. A key exactly at fT counts as the next one, not
        // the previous.
        if (rkKey.GetTime() < fT)
            pkPrev = &rkKey;
        else if (!pkNext)
            pkNext = &rkKey;
    }
    if (!pkFirst)
        return fT;
    f32x fOtherRange = _pkOther->m_fEndKeyTime - _pkOther->m_fBeginKeyTime;
    f32x fE, fF;
    if (pkNext)
    {
        if (pkPrev)
        {
            fE = pkPrev->GetTime();
        }
        else
        {
            // Before the first key, the interval starts at the last key of the round before. In
            // the example, time 0.25 lies between 1.5 - 2 = -0.5 and 0.5.
            fE = pkLast->GetTime() - fOtherRange;
            pkPrev = pkLast;
        }
        fF = pkNext->GetTime();
    }
    else
    {
        // Past the last key, the interval runs to the first key of the next round: time 1.75 lies
        // between 1.5 and 0.5 + 2 = 2.5. pkPrev is set here, because a morph key exists and none
        // is at or after fT.
        fE = pkPrev->GetTime();
        fF = pkFirst->GetTime() + fOtherRange;
        pkNext = pkFirst;
    }
    f32x fD = fT - fE;
    const NiTextKey *pkA = FindKey(m_spTextKeys, pkPrev->GetText());
    const NiTextKey *pkB = FindKey(m_spTextKeys, pkNext->GetText());
    f32x fA = pkA ? pkA->GetTime() : 0.0f;
    f32x fB = pkB ? pkB->GetTime() : 0.0f;
    f32x fRange = m_fEndKeyTime - m_fBeginKeyTime;
    // The interval crosses the end of this sequence, as from R at 3 to L at 1, so the second key
    // is moved one round on, to 5.
    if (fB < fA)
        fB += fRange;
    // An interval of no length would divide by zero. For time 0.25 the result is 3 + 0.75 * 2 =
    // 4.5, which the lines below bring back to 0.5.
    f32x fR = fF != fE ? fA + fD / (fF - fE) * (fB - fA) : fA;
    if (fR < m_fBeginKeyTime)
        fR += fRange;
    else if (fR > m_fEndKeyTime)
        fR -= fRange;
    return fR;
}

// ---------------------------------------------------------------------------------------
// Binding

bool NiControllerSequence::Bind(NiControllerManager *_pkManager)
{
    // Connects items to blend interpolators in the scene of the manager's target. Transform items
    // are gathered first into one shared controller; a second pass handles the rest through the
    // controllers on their objects. An item whose object, property or controller is not found
    // stays unbound and the call still succeeds. It fails for a missing manager, target or
    // palette.
    NiAVObject *pkTarget = _pkManager ? NiDynamicCast<NiAVObject>(_pkManager->GetTarget()) : nullptr;
    NiDefaultAVObjectPalette *pkPalette = _pkManager ? _pkManager->GetObjectPalette() : nullptr;
    if (!pkTarget || !pkPalette)
        return false;
    bool bCumulative = _pkManager->GetCumulativeAnimations();
    m_pkAccumRoot = m_pcAccumRootName ? pkPalette->GetAVObject(m_pcAccumRootName) : nullptr;
    bool bNewTargets = false;
    // The order in which items got their blend interpolators in this bind, unbound items
    // last: the items are sorted by it so that saved files do not depend on where objects
    // happen to live.
    std::vector<ui32x> kOrder(m_kItems.size(), UINT32_MAX);
    std::vector<NiBlendInterpolator *> kSeen;
    auto kOrderOf = [&](NiBlendInterpolator *_pkBlend) {
        auto kIt = std::find(kSeen.begin(), kSeen.end(), _pkBlend);
        if (kIt != kSeen.end())
            return ui32x(kIt - kSeen.begin()) + 1;
        kSeen.push_back(_pkBlend);
        return ui32x(kSeen.size());
    };

    // Transform items: one multi-target controller for the whole character.
    NiMultiTargetTransformController *pkMulti = static_cast<NiMultiTargetTransformController *>(
        pkTarget->GetController(&NiMultiTargetTransformController::ms_RTTI));
    // An existing controller is used with the slots it has. A new one gets a slot for each
    // transform tag, capped so that the count fits 16 bits.
    if (!pkMulti)
    {
        ui32x uiCount = 0;
        for (const IDTag &rkTag : m_kTags)
        {
            const char *pcType = rkTag.Get(CTLR_TYPE);
            if (pcType && strcasecmp(pcType, TRANSFORM_CONTROLLER) == 0)
                uiCount++;
        }
        if (uiCount)
        {
            pkMulti = new NiMultiTargetTransformController;
            pkMulti->SetNumInterpolators(ui16x(std::min<ui32x>(uiCount, 0xFFFE)));
            pkMulti->SetManagerControlled(true);
            PlaceAfterManager(pkMulti, pkTarget, _pkManager);
        }
    }
    for (ui32x ui = 0; ui < m_kItems.size() && pkMulti; ui++)
    {
        InterpArrayItem &rkItem = m_kItems[ui];
        const IDTag &rkTag = m_kTags[ui];
        if (!rkItem.m_spInterpolator || !SameString(rkTag.Get(CTLR_TYPE), TRANSFORM_CONTROLLER))
            continue;
        NiAVObject *pkObject = pkPalette->GetAVObject(rkTag.Get(OBJECT_NAME));
        // In cumulative mode the accumulation root is left to the second pass, which passes a flag
        // for it when it creates the blend.
        if (!pkObject || (bCumulative && pkObject == m_pkAccumRoot))
            continue;
        ui16x usSlot = NiInterpController::INVALID_INDEX;
        // A slot that already has this object wins over a free one, so the search goes on after
        // the first free slot is noted. Sequences animating the same object thereby share one
        // blend.
        for (ui16x us = 0; us < pkMulti->GetInterpolatorCount(); us++)
        {
            if (pkMulti->GetInterpolatorTarget(us) == pkObject)
            {
                usSlot = us;
                break;
            }
            if (usSlot == NiInterpController::INVALID_INDEX && !pkMulti->GetInterpolatorTarget(us))
                usSlot = us;
        }
        if (usSlot == NiInterpController::INVALID_INDEX)
            continue;
        if (NiTimeController *pkOwn = pkObject->GetController(&NiTransformController::ms_RTTI))
            pkObject->RemoveController(pkOwn);
        pkMulti->SetInterpolatorTarget(usSlot, pkObject);
        NiBlendInterpolator *pkBlend = pkMulti->GetBlendInterpolator(usSlot);
        pkBlend->SetManagerControlled(true);
        rkItem.m_spInterpCtlr = pkMulti;
        rkItem.m_pkBlendInterp = pkBlend;
        kOrder[ui] = kOrderOf(pkBlend);
        bNewTargets = true;
    }

    // Every other value: the object's controller of the tagged class and ID.
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        InterpArrayItem &rkItem = m_kItems[ui];
        const IDTag &rkTag = m_kTags[ui];
        // Transform items not gathered above (the accumulation root, a full multi-target
        // controller) go through their object's own controller.
        if (!rkItem.m_spInterpolator || rkItem.m_pkBlendInterp)
            continue;
        if (!rkItem.m_spInterpolator->ResolveDependencies(pkPalette))
            continue;
        NiAVObject *pkObject = pkPalette->GetAVObject(rkTag.Get(OBJECT_NAME));
        if (!pkObject)
            continue;
        NiObjectNET *pkHolder = pkObject;
        if (const char *pcProperty = rkTag.Get(PROPERTY_TYPE))
        {
            pkHolder = nullptr;
            NiPropertyList &rkList = pkObject->GetPropertyList();
            for (NiTListIterator kPos = rkList.GetHeadPos(); kPos; kPos = rkList.GetNextPos(kPos))
            {
                NiProperty *pkProperty = rkList.Get(kPos);
                if (pkProperty && SameString(pkProperty->GetRTTI()->GetName(), pcProperty))
                {
                    pkHolder = pkProperty;
                    break;
                }
            }
            if (!pkHolder)
                continue;
        }
        NiInterpController *pkCtlr = nullptr;
        for (NiTimeController *pk = pkHolder->GetControllerHead(); pk; pk = pk->GetNext())
        {
            NiInterpController *pkCandidate = NiDynamicCast<NiInterpController>(pk);
            if (pkCandidate && SameString(pk->GetRTTI()->GetName(), rkTag.Get(CTLR_TYPE)) &&
                SameString(pkCandidate->GetCtlrID(), rkTag.Get(CTLR_ID)))
            {
                pkCtlr = pkCandidate;
                break;
            }
        }
        // With no matching controller on the object, the one that came with the item is attached,
        // if it accepts the holder. On the target itself it has to go behind the manager.
        if (!pkCtlr && rkItem.m_spInterpCtlr && rkItem.m_spInterpCtlr->AcceptsTarget(pkHolder))
        {
            pkCtlr = rkItem.m_spInterpCtlr;
            if (pkHolder == pkTarget)
                PlaceAfterManager(pkCtlr, pkTarget, _pkManager);
            else
                AttachTo(pkCtlr, pkHolder);
            bNewTargets = true;
        }
        if (!pkCtlr)
            continue;
        ui16x usIndex = pkCtlr->GetInterpolatorIndex(rkTag.Get(INTERP_ID));
        if (usIndex == NiInterpController::INVALID_INDEX)
            continue;
        NiBlendInterpolator *pkBlend = NiDynamicCast<NiBlendInterpolator>(pkCtlr->GetInterpolator(usIndex));
        // The first sequence to bind a value replaces the controller's interpolator by a blend;
        // later ones find that blend and share it. The item keeps its own interpolator, which
        // EnterItems feeds in on activation.
        if (!pkBlend)
        {
            NiBlendInterpolatorPtr spBlend = pkCtlr->CreateBlendInterpolator(
                usIndex, true, bCumulative && pkObject == m_pkAccumRoot, 0.0f, 2);
            if (!spBlend)
                continue;
            pkCtlr->SetInterpolator(spBlend, usIndex);
            pkBlend = spBlend;
        }
        pkCtlr->SetManagerControlled(true);
        rkItem.m_spInterpCtlr = pkCtlr;
        rkItem.m_pkBlendInterp = pkBlend;
        kOrder[ui] = kOrderOf(pkBlend);
    }
    if (bNewTargets)
        pkTarget->SetSelectiveUpdateFlags();

    // Sorts an index list and rebuilds both arrays from it, keeping item and tag together. Orders
    // 2, unbound, 1 give slots 2, 0, 1; the stable sort keeps items of equal order as they were.
    // Slot numbers held from before a Bind may therefore be out of date.
    std::vector<ui32x> kSlots(m_kItems.size());
    std::iota(kSlots.begin(), kSlots.end(), 0u);
    std::stable_sort(kSlots.begin(), kSlots.end(), [&](ui32x _uiA, ui32x _uiB) { return kOrder[_uiA] < kOrder[_uiB]; });
    std::vector<InterpArrayItem> kItems;
    std::vector<IDTag> kTags;
    kItems.reserve(m_kItems.size());
    kTags.reserve(m_kTags.size());
    for (ui32x uiSlot : kSlots)
    {
        kItems.push_back(m_kItems[uiSlot]);
        kTags.push_back(m_kTags[uiSlot]);
    }
    m_kItems.swap(kItems);
    m_kTags.swap(kTags);
    return true;
}

// Follows the next links. A chain of more than 100000 steps is taken for a loop and reported as
// reaching, so DropControllersReaching cuts it too.
bool NiControllerChainReaches(const NiTimeController *_pkFrom, const NiTimeController *_pkTarget)
{
    ui32x uiSteps = 0;
    for (const NiTimeController *pk = _pkFrom; pk; pk = pk->GetNext())
    {
        if (pk == _pkTarget || ++uiSteps > 100000)
            return true;
    }
    return false;
}

// A controller that leads to the manager would close a ring from manager to sequence to controller
// and back. Such an item loses its blend as well, so EnterItems passes it over until a later Bind
// connects it.
void NiControllerSequence::DropControllersReaching(const NiTimeController *_pkController)
{
    for (InterpArrayItem &rkItem : m_kItems)
    {
        if (rkItem.m_spInterpCtlr && NiControllerChainReaches(rkItem.m_spInterpCtlr, _pkController))
        {
            rkItem.m_spInterpCtlr = nullptr;
            rkItem.m_pkBlendInterp = nullptr;
        }
    }
}

void NiControllerSequence::Unbind()
{
    for (InterpArrayItem &rkItem : m_kItems)
    {
        rkItem.m_spInterpCtlr = nullptr;
        rkItem.m_pkBlendInterp = nullptr;
    }
    m_pkAccumRoot = nullptr;
}

// ---------------------------------------------------------------------------------------
// Old sequence objects

NiControllerSequence *NiControllerSequence::CreateFromSequence(NiSequence *_pkSequence)
{
    if (!_pkSequence)
        return nullptr;
    ui32x uiCount = _pkSequence->GetCount();
    NiControllerSequence *pkNew = new NiControllerSequence(_pkSequence->GetName(), uiCount, 1);
    // The first controller present sets the clock for the whole sequence; REVERSE becomes LOOP.
    // This has to happen before AddFromController, which writes the clock into each controller.
    // The growth of 1 given above makes room for controllers with several interpolators.
    NiTimeController *pkFirst = nullptr;
    for (ui32x ui = 0; ui < uiCount && !pkFirst; ui++)
        pkFirst = _pkSequence->GetControllerAt(ui);
    if (pkFirst)
    {
        pkNew->m_eCycleType =
            pkFirst->GetCycleType() == NiTimeController::CLAMP ? NiTimeController::CLAMP : NiTimeController::LOOP;
        pkNew->m_fFrequency = pkFirst->GetFrequency();
        pkNew->m_fPhase = pkFirst->GetPhase();
        pkNew->m_fBeginKeyTime = pkFirst->GetBeginKeyTime();
        pkNew->m_fEndKeyTime = pkFirst->GetEndKeyTime();
    }
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        if (NiTimeController *pkCtlr = _pkSequence->GetControllerAt(ui))
            pkNew->AddFromController(_pkSequence->GetNameAt(ui), pkCtlr);
    }
    pkNew->m_spTextKeys = _pkSequence->GetTextKeys();
    return pkNew;
}

// Turns loaded pairs of name and controller into one item for each interpolator. The flag makes
// the conversion run once, even if PostLinkObject is called again.
void NiControllerSequence::ConvertOldForm()
{
    if (!m_bOldForm)
        return;
    m_bOldForm = false;
    std::vector<std::pair<std::string, NiInterpControllerPtr>> kControllers;
    f32x fLo = FLT_MAX, fHi = -FLT_MAX;
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        NiInterpController *pkCtlr = m_kItems[ui].m_spInterpCtlr;
        const char *pcName = m_kTags[ui].Get(OBJECT_NAME);
        if (!pkCtlr)
            continue;
        // Collected with counted pointers, because the items that hold these controllers are
        // cleared below before being filled again.
        kControllers.emplace_back(pcName ? pcName : "", pkCtlr);
        fLo = std::min(fLo, pkCtlr->GetBeginKeyTime());
        fHi = std::max(fHi, pkCtlr->GetEndKeyTime());
    }
    if (kControllers.empty())
    {
        fLo = 0.0f;
        fHi = 0.0f;
    }
    m_fBeginKeyTime = fLo;
    m_fEndKeyTime = fHi;
    for (InterpArrayItem &rkItem : m_kItems)
        rkItem = InterpArrayItem();
    for (IDTag &rkTag : m_kTags)
        rkTag.Clear();
    if (!kControllers.empty())
    {
        NiInterpController *pkFirst = kControllers[0].second;
        m_eCycleType = pkFirst->GetCycleType() == NiTimeController::REVERSE ? NiTimeController::LOOP
                                                                             : pkFirst->GetCycleType();
        m_fFrequency = pkFirst->GetFrequency();
        m_fPhase = pkFirst->GetPhase();
    }
    for (const auto &rkPair : kControllers)
        AddFromController(rkPair.first.c_str(), rkPair.second);
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiControllerSequence::LoadBinary(NiStream &_rkStream)
{
    // Links are read here and taken up in LinkObject, so both must keep the same order for each
    // file version. The oldest form has names and controllers and is converted after linking; the
    // middle one stores tag parts as strings, the newest as offsets into a palette.
    NiObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    delete[] m_pcName;
    m_pcName = _rkStream.LoadCString();
    if (uiVersion < VERSION_INTERPOLATORS)
    {
        m_bOldForm = true;
        delete[] m_pcAccumRootName;
        m_pcAccumRootName = _rkStream.LoadCString();
        _rkStream.ReadLinkID();
        ui32x uiCount = 0;
        if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 8))
            return;
        m_uiArrayGrowBy = 12;
        m_spStringPalette = NewPalette(uiCount);
        SetArraySize(uiCount);
        for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
        {
            char *pcObject = _rkStream.LoadCString();
            m_kTags[ui].Set(m_spStringPalette, pcObject, nullptr, nullptr, nullptr, nullptr);
            delete[] pcObject;
            _rkStream.ReadLinkID();
        }
        return;
    }
    ui32x uiSize = 0;
    _rkStream.ReadUInt32(uiSize);
    _rkStream.ReadUInt32(m_uiArrayGrowBy);
    // Each slot holds two links and at least five offsets or five string lengths.
    if (!_rkStream.CheckCount(uiSize, 28))
        return;
    bool bOffsets = uiVersion >= VERSION_TAG_OFFSETS;
    NiStringPalettePtr spOldPalette = bOffsets ? nullptr : NewPalette(uiSize);
    SetArraySize(uiSize);
    for (ui32x ui = 0; ui < uiSize && !_rkStream.HasFailed(); ui++)
    {
        _rkStream.ReadLinkID();
        _rkStream.ReadLinkID();
        // Older records hold a number and a byte that are not used, but they must be read to keep
        // the position in the file.
        if (uiVersion <= VERSION_LAST_BLEND_LINKS)
        {
            ui32x uiDiscarded = 0;
            ui8x ucDiscarded = 0;
            _rkStream.ReadUInt32(uiDiscarded);
            _rkStream.ReadUInt8(ucDiscarded);
        }
        IDTag &rkTag = m_kTags[ui];
        if (bOffsets)
        {
            _rkStream.ReadLinkID();
            for (i32x &riOffset : rkTag.m_aiOffset)
                _rkStream.ReadInt32(riOffset);
        }
        else
        {
            char *apcParts[TAG_PARTS];
            for (char *&rpcPart : apcParts)
                rpcPart = _rkStream.LoadCString();
            rkTag.Set(spOldPalette, apcParts[0], apcParts[1], apcParts[2], apcParts[3], apcParts[4]);
            for (char *pcPart : apcParts)
                delete[] pcPart;
        }
    }
    _rkStream.ReadFloat(m_fWeight);
    _rkStream.ReadLinkID();
    ui32x uiCycle = 0;
    _rkStream.ReadUInt32(uiCycle);
    m_eCycleType = uiCycle == NiTimeController::CLAMP
                       ? NiTimeController::CLAMP
                       : (uiCycle == NiTimeController::REVERSE ? NiTimeController::REVERSE : NiTimeController::LOOP);
    _rkStream.ReadFloat(m_fFrequency);
    _rkStream.ReadFloat(m_fPhase);
    _rkStream.ReadFloat(m_fBeginKeyTime);
    _rkStream.ReadFloat(m_fEndKeyTime);
    if (uiVersion < VERSION_NO_BYTE)
    {
        ui8x ucDiscarded = 0;
        _rkStream.ReadUInt8(ucDiscarded);
    }
    _rkStream.ReadLinkID();
    delete[] m_pcAccumRootName;
    m_pcAccumRootName = _rkStream.LoadCString();
    if (bOffsets)
        _rkStream.ReadLinkID();
    else
        m_spStringPalette = spOldPalette;
    // A clock that cannot run would divide by zero.
    if (m_fFrequency == 0.0f || !std::isfinite(m_fFrequency))
        m_fFrequency = 1.0f;
}

// Takes the links in the order LoadBinary read them; leaving one out would hand the later fields
// the wrong objects.
void NiControllerSequence::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion < VERSION_INTERPOLATORS)
    {
        m_spTextKeys = _rkStream.GetObjectFromLinkIDAs<NiTextKeyExtraData>();
        // Only interpolator controllers can be converted; others are dropped.
        for (ui32x ui = 0; ui < m_kItems.size() && !_rkStream.HasFailed(); ui++)
            m_kItems[ui].m_spInterpCtlr = NiDynamicCast<NiInterpController>(_rkStream.GetObjectFromLinkIDAs<NiTimeController>());
        return;
    }
    bool bOffsets = uiVersion >= VERSION_TAG_OFFSETS;
    for (ui32x ui = 0; ui < m_kItems.size() && !_rkStream.HasFailed(); ui++)
    {
        m_kItems[ui].m_spInterpolator = _rkStream.GetObjectFromLinkIDAs<NiInterpolator>();
        m_kItems[ui].m_spInterpCtlr = _rkStream.GetObjectFromLinkIDAs<NiInterpController>();
        if (bOffsets)
            m_kTags[ui].m_spPalette = _rkStream.GetObjectFromLinkIDAs<NiStringPalette>();
    }
    m_spTextKeys = _rkStream.GetObjectFromLinkIDAs<NiTextKeyExtraData>();
    NiObject *pkOwner = _rkStream.GetObjectFromLinkID();
    if (pkOwner && !NiIsKindOf<NiControllerManager>(pkOwner))
    {
        _rkStream.SetLinkError(pkOwner);
        return;
    }
    NiControllerManager *pkManager = static_cast<NiControllerManager *>(pkOwner);
    // The owner may have been set already by the manager's own linking. It must then be the same
    // one, and a null link in the file does not clear it.
    if (pkManager && m_pkOwner && m_pkOwner != pkManager)
    {
        _rkStream.SetDamaged("a sequence claimed by two controller managers");
        return;
    }
    if (pkManager)
        m_pkOwner = pkManager;
    if (bOffsets)
        m_spStringPalette = _rkStream.GetObjectFromLinkIDAs<NiStringPalette>();
}

void NiControllerSequence::PostLinkObject(NiStream &_rkStream)
{
    NiObject::PostLinkObject(_rkStream);
    ConvertOldForm();
}

bool NiControllerSequence::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        if (m_kItems[ui].m_spInterpolator)
            m_kItems[ui].m_spInterpolator->RegisterStreamables(_rkStream);
        if (m_kItems[ui].m_spInterpCtlr)
            m_kItems[ui].m_spInterpCtlr->RegisterStreamables(_rkStream);
        if (m_kTags[ui].m_spPalette)
            m_kTags[ui].m_spPalette->RegisterStreamables(_rkStream);
    }
    if (m_spTextKeys)
        m_spTextKeys->RegisterStreamables(_rkStream);
    if (m_spStringPalette)
        m_spStringPalette->RegisterStreamables(_rkStream);
    return true;
}

// Writes the newest layout alone: tags as palette links and offsets, without the extra bytes older
// versions carry. Field order must match what LoadBinary reads for that form.
void NiControllerSequence::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcName);
    _rkStream.WriteUInt32(ui32x(m_kItems.size()));
    _rkStream.WriteUInt32(m_uiArrayGrowBy);
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        _rkStream.SaveLinkID(m_kItems[ui].m_spInterpolator);
        _rkStream.SaveLinkID(m_kItems[ui].m_spInterpCtlr);
        _rkStream.SaveLinkID(m_kTags[ui].m_spPalette);
        for (i32x iOffset : m_kTags[ui].m_aiOffset)
            _rkStream.WriteInt32(iOffset);
    }
    _rkStream.WriteFloat(m_fWeight);
    _rkStream.SaveLinkID(m_spTextKeys);
    _rkStream.WriteUInt32(ui32x(m_eCycleType));
    _rkStream.WriteFloat(m_fFrequency);
    _rkStream.WriteFloat(m_fPhase);
    _rkStream.WriteFloat(m_fBeginKeyTime);
    _rkStream.WriteFloat(m_fEndKeyTime);
    _rkStream.SaveLinkID(m_pkOwner);
    _rkStream.SaveCString(m_pcAccumRootName);
    _rkStream.SaveLinkID(m_spStringPalette);
}

bool NiControllerSequence::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiControllerSequence *pkOther = static_cast<NiControllerSequence *>(_pkObject);
    auto kEqual = [](NiObject *_pkA, NiObject *_pkB) {
        if (!_pkA || !_pkB)
            return !_pkA && !_pkB;
        return _pkA->IsEqual(_pkB);
    };
    if (!SameString(m_pcName, pkOther->m_pcName) || m_kItems.size() != pkOther->m_kItems.size() ||
        m_uiArrayGrowBy != pkOther->m_uiArrayGrowBy)
        return false;
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        if (!kEqual(m_kItems[ui].m_spInterpolator, pkOther->m_kItems[ui].m_spInterpolator) ||
            !kEqual(m_kItems[ui].m_spInterpCtlr, pkOther->m_kItems[ui].m_spInterpCtlr) ||
            !SameStrings(m_kTags[ui].m_spPalette, pkOther->m_kTags[ui].m_spPalette))
            return false;
        if (std::memcmp(m_kTags[ui].m_aiOffset, pkOther->m_kTags[ui].m_aiOffset, sizeof(m_kTags[ui].m_aiOffset)) != 0)
            return false;
    }
    // Owners by presence: comparing managers would come back here.
    return m_fWeight == pkOther->m_fWeight && kEqual(m_spTextKeys, pkOther->m_spTextKeys) &&
           m_eCycleType == pkOther->m_eCycleType && m_fFrequency == pkOther->m_fFrequency &&
           m_fPhase == pkOther->m_fPhase && m_fBeginKeyTime == pkOther->m_fBeginKeyTime &&
           m_fEndKeyTime == pkOther->m_fEndKeyTime && !m_pkOwner == !pkOther->m_pkOwner &&
           SameString(m_pcAccumRootName, pkOther->m_pcAccumRootName) &&
           SameStrings(m_spStringPalette, pkOther->m_spStringPalette);
}

// ---------------------------------------------------------------------------------------
// Cloning

NiObject *NiControllerSequence::CreateClone(NiCloningProcess &_rkCloning)
{
    // Makes a copy that may still point into the source scene; ProcessClone swaps those pointers
    // once the clones exist. Text keys and string palettes are shared, while the two names are
    // copied because each sequence frees its own.
    NiControllerSequence *pkClone = new NiControllerSequence;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_pcName = CopyString(m_pcName);
    pkClone->m_uiArrayGrowBy = m_uiArrayGrowBy;
    pkClone->m_fWeight = m_fWeight;
    pkClone->m_eCycleType = m_eCycleType;
    pkClone->m_fFrequency = m_fFrequency;
    pkClone->m_fPhase = m_fPhase;
    pkClone->m_fBeginKeyTime = m_fBeginKeyTime;
    pkClone->m_fEndKeyTime = m_fEndKeyTime;
    pkClone->m_pcAccumRootName = CopyString(m_pcAccumRootName);
    pkClone->m_spTextKeys = m_spTextKeys;
    pkClone->m_spStringPalette = m_spStringPalette;
    pkClone->m_kTags = m_kTags;
    pkClone->m_kItems.resize(m_kItems.size());
    // A playing sequence with an owner shares its interpolators for now; if they are cloned
    // elsewhere in the process, ProcessClone picks up those clones.
    bool bCloneInterps = !m_pkOwner || m_eState == INACTIVE;
    for (ui32x ui = 0; ui < m_kItems.size(); ui++)
    {
        const InterpArrayItem &rkItem = m_kItems[ui];
        InterpArrayItem &rkClone = pkClone->m_kItems[ui];
        if (rkItem.m_spInterpolator)
            rkClone.m_spInterpolator = bCloneInterps ? static_cast<NiInterpolator *>(
                                                           rkItem.m_spInterpolator->CreateClone(_rkCloning))
                                                     : static_cast<NiInterpolator *>(rkItem.m_spInterpolator);
        rkClone.m_ucBlendIdx = NiBlendInterpolator::INVALID_INDEX;
        // Without an owner the sequence clones its controllers itself; with one, they are left for
        // ProcessClone to look up among the clones made with the scene.
        if (!m_pkOwner && rkItem.m_spInterpCtlr)
            rkClone.m_spInterpCtlr = static_cast<NiInterpController *>(rkItem.m_spInterpCtlr->CreateClone(_rkCloning));
        else
            rkClone.m_spInterpCtlr = rkItem.m_spInterpCtlr;
        rkClone.m_pkBlendInterp = rkItem.m_pkBlendInterp;
    }
    return pkClone;
}

// Replaces pointers to source objects by their clones. An interpolator, controller, blend, partner
// or root that was not cloned is kept, so both sequences share it.
void NiControllerSequence::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObject::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || !pkCloneObject)
        return;
    NiControllerSequence *pkClone = static_cast<NiControllerSequence *>(pkCloneObject);
    auto kCloneOf = [&](NiObject *_pkObject) -> NiObject * {
        NiObject *pkFound = nullptr;
        if (_pkObject && _rkCloning.GetClone(_pkObject, pkFound) && pkFound)
            return pkFound;
        return _pkObject;
    };
    for (ui32x ui = 0; ui < m_kItems.size() && ui < pkClone->m_kItems.size(); ui++)
    {
        const InterpArrayItem &rkItem = m_kItems[ui];
        InterpArrayItem &rkClone = pkClone->m_kItems[ui];
        if (rkItem.m_spInterpolator && rkClone.m_spInterpolator != rkItem.m_spInterpolator)
            rkItem.m_spInterpolator->ProcessClone(_rkCloning);
        rkClone.m_spInterpolator = static_cast<NiInterpolator *>(kCloneOf(rkClone.m_spInterpolator));
        rkClone.m_spInterpCtlr = static_cast<NiInterpController *>(kCloneOf(rkItem.m_spInterpCtlr));
        rkClone.m_pkBlendInterp = static_cast<NiBlendInterpolator *>(kCloneOf(rkItem.m_pkBlendInterp));
    }
    pkClone->m_pkPartnerSequence = static_cast<NiControllerSequence *>(kCloneOf(m_pkPartnerSequence));
    pkClone->m_pkAccumRoot = static_cast<NiAVObject *>(kCloneOf(m_pkAccumRoot));
    // There is no fallback to the source's owner: that manager does not list the clone.
    NiObject *pkOwnerClone = nullptr;
    if (m_pkOwner && _rkCloning.GetClone(m_pkOwner, pkOwnerClone))
        pkClone->m_pkOwner = static_cast<NiControllerManager *>(pkOwnerClone);
}
