// The controller base: time scaling through the shared one-entry cache, the target and
// list links, and the common fields' streaming, cloning and comparison.
#include "engine/main/NiTimeController.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiStream.h"
#include <cmath>

// Turns application time into a controller's own time and keeps the controller tied to its
// target's list. An update passes through SkipUpdate, which calls ToControllerTime to accumulate
// frequency-scaled elapsed time and ComputeScaledTime to fold it into the key range; the last fold
// is shared by all controllers behind a lock. In the time fields -FLT_MAX means not set, and Start
// and Stop put the last time back to it so that the clock begins afresh. Loading runs in stages,
// and link IDs must be read, resolved and saved in one order: next controller, then target.
NiImplementRTTI(NiTimeController, NiObject);

namespace
{
constexpr ui32x VERSION_BACKWARDS_BYTE = NiStream::MakeVersion(10, 0, 1, 1);
constexpr ui32x VERSION_FULL_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_DERIVED_BIT = NiStream::MakeVersion(10, 1, 0, 109);

// The last computation of any controller: consecutive controllers of one animation often
// ask the same question.
struct ScaledTimeCache
{
    bool m_bValid = false;
    NiTimeController::CycleType m_eCycle = NiTimeController::CLAMP;
    bool m_bBackwards = false;
    f32x m_fLo = 0.0f;
    f32x m_fHi = 0.0f;
    f32x m_fScaled = 0.0f;
    f32x m_fResult = 0.0f;
};

// Function-local statics are built on first use, so a controller evaluated during another file's
// static initialisation still finds a constructed lock and cache.
NiCriticalSection &fn_rkCacheLock()
{
    static NiCriticalSection s_kLock;
    return s_kLock;
}

ScaledTimeCache &fn_rkCache()
{
    static ScaledTimeCache s_kCache;
    return s_kCache;
}
} // namespace

// The flags start as 0x000C: active, CLAMP, APP_TIME, forwards. The key range starts inverted (low
// above high), so it holds no time until a real range is set or loaded.
NiTimeController::NiTimeController()
    : m_usFlags(ACTIVE_MASK | (ui16x(CLAMP) << CYCLETYPE_POS)), m_usStreamedFlags(0), m_fFrequency(1.0f),
      m_fPhase(0.0f), m_fLoKeyTime(FLT_MAX), m_fHiKeyTime(-FLT_MAX), m_fStartTime(-FLT_MAX),
      m_fLastTime(-FLT_MAX), m_fScaledTime(0.0f), m_fControllerTime(-FLT_MAX), m_fWeightedLastTime(-FLT_MAX), m_bForceUpdate(true),
      m_bManagerControlled(false), m_pTarget(nullptr)
{
}

NiTimeController::~NiTimeController() = default;

// ---------------------------------------------------------------------------------------
// Time

void NiTimeController::Start(f32x _fTime)
{
    SetActive(true);
    // With no last time, the next ToControllerTime resets m_fScaledTime instead of adding the gap
    // since the previous run.
    m_fLastTime = -FLT_MAX;
    if (GetAnimType() == APP_INIT)
        m_fStartTime = _fTime;
}

void NiTimeController::Stop()
{
    SetActive(false);
    m_fLastTime = -FLT_MAX;
    if (GetAnimType() == APP_INIT)
        m_fStartTime = -FLT_MAX;
}

f32x NiTimeController::ToControllerTime(f32x _fTime)
{
    if (m_fStartTime == -FLT_MAX)
        m_fStartTime = _fTime;
    f32x fElapsed;
    if (m_fLastTime != -FLT_MAX)
    {
        // Negative when the application time moves back, which winds the scaled time back too.
        fElapsed = _fTime - m_fLastTime;
    }
    else
    {
        m_fScaledTime = 0.0f;
        // The first call after a start: APP_INIT counts from this call, APP_TIME from application
        // time zero. With frequency 2 and calls at 3 and 4, APP_INIT gives scaled times 0 and 2,
        // APP_TIME 6 and 8.
        fElapsed = GetAnimType() == APP_INIT ? 0.0f : _fTime;
    }
    m_fLastTime = _fTime;
    // Accumulating step by step means a changed frequency affects only the time still to come;
    // multiplying the whole time would make the animation jump.
    m_fScaledTime += fElapsed * m_fFrequency;
    // The phase is added to the argument and not stored, so it does not build up from call to
    // call.
    return ComputeScaledTime(GetCycleType(), GetPlayBackwards(), m_fLoKeyTime, m_fHiKeyTime, m_fScaledTime + m_fPhase);
}

bool NiTimeController::SkipUpdate(f32x _fTime)
{
    // Returning before ToControllerTime leaves the clock untouched. If SetActive alone switches
    // the controller back on, the next step includes the whole pause, because m_fLastTime was
    // kept; Start avoids that.
    if (!GetActive())
        return true;
    if (_fTime == m_fLastTime && !m_bForceUpdate)
        return true;
    f32x fTime = ToControllerTime(_fTime);
    // Catches a clamped controller resting at its end: with a high key of 2, scaled times 3 and 4
    // both give 2 and the second is skipped. The clock has already advanced by then, so a skip
    // here loses no time.
    if (fTime == m_fControllerTime && !m_bForceUpdate)
        return true;
    m_fControllerTime = fTime;
    m_bForceUpdate = false;
    return false;
}

f32x NiTimeController::ComputeScaledTime(CycleType _eCycle, bool _bBackwards, f32x _fLo, f32x _fHi, f32x _fScaled)
{
    // Held for the whole call, since the cache entry spans several fields and another thread could
    // otherwise see half of a new one.
    NiCriticalSectionLock kLock(fn_rkCacheLock());
    ScaledTimeCache &rkCache = fn_rkCache();
    // The comparison is exact and covers every argument, so a hit returns just what the
    // computation below would.
    if (rkCache.m_bValid && rkCache.m_eCycle == _eCycle && rkCache.m_bBackwards == _bBackwards &&
        rkCache.m_fLo == _fLo && rkCache.m_fHi == _fHi && rkCache.m_fScaled == _fScaled)
        return rkCache.m_fResult;

    f32x fResult = _fScaled;
    f32x fSpan = _fHi - _fLo;
    if (_eCycle == LOOP)
    {
        if (fSpan == 0.0f)
        {
            fResult = _fLo;
        }
        else
        {
            // fmod keeps the sign of its first operand, so times before the low key need one span
            // added. With keys 1 to 3 and time 0, fmod(-1, 2) is -1, the result 0, and the
            // correction gives 2.
            fResult = _fLo + std::fmod(_fScaled - _fLo, fSpan);
            if (fResult < _fLo)
                fResult += fSpan;
        }
    }
    else if (_eCycle == REVERSE)
    {
        if (fSpan == 0.0f)
        {
            fResult = _fLo;
        }
        else
        {
            f32x fTwice = 2.0f * fSpan;
            f32x fMod = std::fmod(_fScaled, fTwice);
            if (fMod < 0.0f)
                fMod += fTwice;
            // One period is a forward and a return pass. With keys 0 to 2 the period is 4: time 3
            // exceeds the span and gives 4 - 3 = 1, on the way back.
            fResult = fMod > fSpan ? _fLo + (fTwice - fMod) : _fLo + fMod;
        }
    }
    // This is all that CLAMP does; for the other types it catches rounding past an end.
    if (fResult > _fHi)
        fResult = _fHi;
    else if (fResult < _fLo)
        fResult = _fLo;
    // Mirrors within the range, so it must follow the clamping: with keys 1 to 5, time 2 becomes
    // 4.
    if (_bBackwards)
        fResult = _fHi - (fResult - _fLo);

    rkCache.m_bValid = true;
    rkCache.m_eCycle = _eCycle;
    rkCache.m_bBackwards = _bBackwards;
    rkCache.m_fLo = _fLo;
    rkCache.m_fHi = _fHi;
    rkCache.m_fScaled = _fScaled;
    rkCache.m_fResult = fResult;
    return fResult;
}

// ---------------------------------------------------------------------------------------
// Target and list

void NiTimeController::SetTarget(NiObjectNET *_pkTarget)
{
    if (m_pTarget == _pkTarget)
        return;
    // The old target's list may hold the last reference; this one keeps the controller alive until
    // the function returns.
    NiTimeControllerPtr spKeep = this;
    if (m_pTarget && m_pTarget->GetControllerHead())
        m_pTarget->RemoveController(this);
    // Set before the list is touched, so a nested SetTarget with the same target returns at once.
    m_pTarget = _pkTarget;
    if (!_pkTarget)
        return;
    bool bListed = false;
    for (NiTimeController *pk = _pkTarget->GetControllerHead(); pk && !bListed; pk = pk->GetNext())
        bListed = pk == this;
    if (!bListed)
        _pkTarget->PrependController(this);
    // Vertices that change every frame cannot stay in the renderer's static buffers.
    if (AffectsVertices())
    {
        if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkTarget))
        {
            if (NiGeometryData *pkData = pkGeometry->GetModelData())
                pkData->SetConsistency(NiGeometryData::VOLATILE);
        }
    }
}

bool NiTimeController::AffectsTransform() const
{
    return false;
}

bool NiTimeController::AffectsVertices() const
{
    return false;
}

void NiTimeController::BeforeDisplay()
{
}

bool NiTimeController::IsStreamable() const
{
    return true;
}

void NiTimeController::StartAnimations(NiObjectNET *_pkObject, f32x _fTime)
{
    if (!_pkObject)
        return;
    for (NiTimeController *pk = _pkObject->GetControllerHead(); pk; pk = pk->GetNext())
        pk->Start(_fTime);
    NiAVObject *pkObject = NiDynamicCast<NiAVObject>(_pkObject);
    if (!pkObject)
        return;
    NiPropertyList &rkProperties = pkObject->GetPropertyList();
    for (NiTListIterator kPos = rkProperties.GetHeadPos(); kPos; kPos = rkProperties.GetNextPos(kPos))
    {
        NiProperty *pkProperty = rkProperties.Get(kPos);
        // A property takes the same path, but ends after its own controllers unless it is also a
        // scene object.
        if (pkProperty && pkProperty->GetControllerHead())
            StartAnimations(pkProperty, _fTime);
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(pkObject))
    {
        // Empty child slots are harmless, as the null check at the top returns.
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            StartAnimations(pkNode->GetAt(ui), _fTime);
    }
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiTimeController::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    // Only queues the link; LinkObject takes the next controller first and the target second.
    _rkStream.ReadLinkID();
    ui16x usFlags = 0;
    _rkStream.ReadUInt16(usFlags);
    _rkStream.ReadFloat(m_fFrequency);
    _rkStream.ReadFloat(m_fPhase);
    _rkStream.ReadFloat(m_fLoKeyTime);
    _rkStream.ReadFloat(m_fHiKeyTime);
    _rkStream.ReadLinkID();
    if (uiVersion == VERSION_BACKWARDS_BYTE)
    {
        ui8x ucBackwards = 0;
        _rkStream.ReadUInt8(ucBackwards);
        usFlags = ui16x(ucBackwards ? (usFlags | DIRECTION_MASK) : (usFlags & ~DIRECTION_MASK));
    }
    else if (uiVersion < VERSION_BACKWARDS_BYTE)
    {
        // Older files have no direction bit, so bits 4 and up move one place to make room for it:
        // 0x0018 becomes 0x0028, playing forwards.
        usFlags = ui16x((usFlags & 0x000F) | ((usFlags & 0xFFF0) << 1));
    }
    // Taken after the direction bit is settled but before the masks, so derived classes can still
    // read the higher bits dropped below.
    m_usStreamedFlags = usFlags;
    if (uiVersion < VERSION_FULL_FLAGS)
        usFlags &= 0x001F;
    if (uiVersion < VERSION_DERIVED_BIT)
        usFlags &= ui16x(~DERIVED_MASK);
    m_usFlags = usFlags;
}

void NiTimeController::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_spNext = _rkStream.GetObjectFromLinkIDAs<NiTimeController>();
    m_pTarget = _rkStream.GetObjectFromLinkIDAs<NiObjectNET>();
}

void NiTimeController::PostLinkObject(NiStream &_rkStream)
{
    NiObject::PostLinkObject(_rkStream);
    // A chain that comes back on itself would loop every walk and never be freed: the
    // load fails and the cycle is cut here.
    NiTimeController *pkSlow = this;
    // The fast pointer takes two links for each one of the slow pointer, so they can meet only in
    // a loop; an open chain ends the walk at null.
    NiTimeController *pkFast = this;
    while (pkFast && pkFast->m_spNext)
    {
        pkFast = pkFast->m_spNext->m_spNext;
        pkSlow = pkSlow->m_spNext;
        if (pkFast == pkSlow)
        {
            _rkStream.SetDamaged("controller chain loops");
            m_spNext = nullptr;
            return;
        }
    }
}

bool NiTimeController::RegisterStreamables(NiStream &_rkStream)
{
    // A controller that is not saved is skipped by the links around it, so it is not
    // written either; the rest of the chain still is.
    if (!IsStreamable())
    {
        if (m_spNext)
            m_spNext->RegisterStreamables(_rkStream);
        return false;
    }
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spNext)
        m_spNext->RegisterStreamables(_rkStream);
    return true;
}

void NiTimeController::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    // Must skip the same controllers as RegisterStreamables, or the link would name an object that
    // is not written.
    NiTimeController *pkNext = m_spNext;
    while (pkNext && !pkNext->IsStreamable())
        pkNext = pkNext->GetNext();
    _rkStream.SaveLinkID(pkNext);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteFloat(m_fFrequency);
    _rkStream.WriteFloat(m_fPhase);
    _rkStream.WriteFloat(m_fLoKeyTime);
    _rkStream.WriteFloat(m_fHiKeyTime);
    _rkStream.SaveLinkID(m_pTarget);
}

// ---------------------------------------------------------------------------------------
// Cloning, equality, viewer strings

void NiTimeController::CopyMembers(NiTimeController *_pkClone, NiCloningProcess &_rkCloning)
{
    NiObject::CopyMembers(_pkClone, _rkCloning);
    // m_bForceUpdate is not copied: a newly constructed clone keeps its true, so its first active
    // update runs despite the copied times.
    _pkClone->m_usFlags = m_usFlags;
    _pkClone->m_fFrequency = m_fFrequency;
    _pkClone->m_fPhase = m_fPhase;
    _pkClone->m_fLoKeyTime = m_fLoKeyTime;
    _pkClone->m_fHiKeyTime = m_fHiKeyTime;
    _pkClone->m_fStartTime = m_fStartTime;
    _pkClone->m_fLastTime = m_fLastTime;
    _pkClone->m_fScaledTime = m_fScaledTime;
    _pkClone->m_fControllerTime = m_fControllerTime;
    _pkClone->m_pTarget = nullptr;
    NiObject *pkTargetClone = nullptr;
    // The clone never points at the original's target. It stays without one unless that target was
    // cloned too, with the same exact type, which the static_cast relies on.
    if (m_pTarget && _rkCloning.GetClone(m_pTarget, pkTargetClone) && pkTargetClone &&
        pkTargetClone->GetRTTI() == m_pTarget->GetRTTI())
        _pkClone->m_pTarget = static_cast<NiObjectNET *>(pkTargetClone);
    // Recursion clones the rest of the list in order, one call level per controller.
    _pkClone->m_spNext = m_spNext ? static_cast<NiTimeController *>(m_spNext->CreateClone(_rkCloning)) : nullptr;
}

void NiTimeController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiObject::ProcessClone(_rkCloning);
    if (m_spNext)
        m_spNext->ProcessClone(_rkCloning);
}

bool NiTimeController::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiTimeController *pkOther = static_cast<NiTimeController *>(_pkObject);
    // Targets are compared only for being present or absent, and running state such as the start
    // and last times does not count.
    return m_usFlags == pkOther->m_usFlags && m_fFrequency == pkOther->m_fFrequency &&
           m_fPhase == pkOther->m_fPhase && m_fLoKeyTime == pkOther->m_fLoKeyTime &&
           m_fHiKeyTime == pkOther->m_fHiKeyTime && !m_pTarget == !pkOther->m_pTarget;
}

void NiTimeController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiTimeController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_fFrequency", m_fFrequency));
    _pkStrings->Add(NiGetViewerString("m_fPhase", m_fPhase));
    _pkStrings->Add(NiGetViewerString("m_fLoKeyTime", m_fLoKeyTime));
    _pkStrings->Add(NiGetViewerString("m_fHiKeyTime", m_fHiKeyTime));
    _pkStrings->Add(NiGetViewerString("m_fStartTime", m_fStartTime));
    _pkStrings->Add(NiGetViewerString("m_fLastTime", m_fLastTime));
    _pkStrings->Add(NiGetViewerString("m_pTarget", static_cast<const void *>(m_pTarget)));
    _pkStrings->Add(NiGetViewerString("anim type", GetAnimType() == APP_TIME ? "APP_TIME" : "APP_INIT"));
    static const char *const s_apcCycle[] = {"LOOP", "REVERSE", "CLAMP"};
    // The two-bit field can also hold 3, which lies outside the table; CLAMP is apt, since
    // ComputeScaledTime then only clamps.
    ui32x uiCycle = ui32x(GetCycleType());
    _pkStrings->Add(NiGetViewerString("cycle type", uiCycle < 3 ? s_apcCycle[uiCycle] : "CLAMP"));
    _pkStrings->Add(NiGetViewerString("Active", GetActive()));
    _pkStrings->Add(NiGetViewerString("Play Backwards", GetPlayBackwards()));
}
