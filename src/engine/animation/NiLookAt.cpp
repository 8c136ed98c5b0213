// Look-at aiming, the interpolator's sub-interpolators and target by name, the controller,
// and their NIF forms.
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiBlendInterpolator.h"
#include "engine/animation/NiPalettes.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <cfloat>
#include <cmath>
#include <cstring>

// Turns an object so that a chosen axis points at, or away from, another object.
// NiComputeLookAtRotation does the geometry for both users: the interpolator, which adds optional
// translation, roll and scale inputs and returns a transform, and the controller, which sets its
// target's rotation directly. Positions come from stored world transforms, so the result is as
// current as those are. The interpolator can trade its target pointer for a name and back through
// SetUpDependencies and ResolveDependencies. Loading, linking and saving must keep the same field
// and link order.
NiImplementRTTI(NiLookAtInterpolator, NiInterpolator);
NiImplementRTTI(NiLookAtController, NiTimeController);

namespace
{
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
// Sub-interpolators nest through blends; a chain deeper than this is refused.
constexpr ui32x MAX_NESTING = 64;

NiPoint3 WorldPosition(const NiPoint3 &_rkLocal, const NiAVObject *_pkParent)
{
    // Without a parent, local space is world space. Otherwise, with no rotation, scale 2 and
    // translation (5, 0, 0), the local point (1, 0, 0) becomes (7, 0, 0).
    if (!_pkParent)
        return _rkLocal;
    return (_pkParent->GetWorldRotate() * _rkLocal) * _pkParent->GetWorldScale() + _pkParent->GetWorldTranslate();
}

bool SameTarget(NiAVObject *_pkA, NiAVObject *_pkB)
{
    // By name: comparing the nodes would come back here through their controllers.
    if (!_pkA || !_pkB)
        return _pkA == _pkB;
    const char *pcA = _pkA->GetName();
    const char *pcB = _pkB->GetName();
    // Two unnamed targets count as the same, and so do two different nodes that share a name.
    if (!pcA || !pcB)
        return pcA == pcB;
    return std::strcmp(pcA, pcB) == 0;
}

// True when _pkTarget can be reached from _pkFrom through look-at sub-interpolators and blend
// entries; too deep a chain counts as reached.
bool Reaches(NiInterpolator *_pkFrom, const NiInterpolator *_pkTarget, ui32x _uiDepth)
{
    if (!_pkFrom)
        return false;
    // An interpolator reaches itself, so a direct self-reference is found at depth 0. The depth
    // limit also ends the walk when it enters a loop that does not contain the target.
    if (_pkFrom == _pkTarget || _uiDepth > MAX_NESTING)
        return true;
    if (NiLookAtInterpolator *pkLookAt = NiDynamicCast<NiLookAtInterpolator>(_pkFrom))
    {
        for (ui32x ui = 0; ui < NiLookAtInterpolator::SUB_COUNT; ui++)
        {
            if (Reaches(pkLookAt->GetSubInterpolator(NiLookAtInterpolator::SubInterp(ui)), _pkTarget, _uiDepth + 1))
                return true;
        }
    }
    else if (NiBlendInterpolator *pkBlend = NiDynamicCast<NiBlendInterpolator>(_pkFrom))
    {
        for (ui8x uc = 0; uc < pkBlend->GetArraySize(); uc++)
        {
            if (Reaches(pkBlend->GetInterpolator(uc), _pkTarget, _uiDepth + 1))
                return true;
        }
    }
    return false;
}
} // namespace

bool NiInterpolatorReaches(NiInterpolator *_pkFrom, const NiInterpolator *_pkTarget)
{
    return Reaches(_pkFrom, _pkTarget, 0);
}

// Builds an orthonormal frame from the view direction and an up vector, then expresses it in the
// parent's space. False means that no aiming was possible; _rkRotate is then the identity, so
// callers may use it either way.
bool NiComputeLookAtRotation(const NiPoint3 &_rkObject, const NiPoint3 &_rkLookAt, const NiAVObject *_pkParent,
                             ui16x _usFlags, NiMatrix3 &_rkRotate)
{
    _rkRotate = NiMatrix3::IDENTITY;
    NiPoint3 kD = _rkLookAt - _rkObject;
    // The limit applies to the squared distance, so points closer than about 0.032 units have no
    // usable direction.
    if (kD.SqrLength() < 0.001f)
        return false;
    ui16x usAxis = ui16x((_usFlags & NiLookAtFlags::AXIS_MASK) >> NiLookAtFlags::AXIS_POS);
    // Bits 3 name no axis: no aiming.
    if (usAxis > NiLookAtFlags::Z)
        return false;
    kD.Unitize();
    NiPoint3 kUp0;
    f32x fC;
    f32x fAbsZ = std::fabs(kD.z);
    // When looking almost straight up or down, the z axis is nearly parallel to the direction and
    // leaves no reliable up vector, so y takes over.
    if (fAbsZ > 0.999f && fAbsZ < 1.001f)
    {
        kUp0 = NiPoint3(0.0f, 1.0f, 0.0f);
        fC = kD.y;
    }
    else
    {
        kUp0 = NiPoint3(0.0f, 0.0f, 1.0f);
        fC = kD.z;
    }
    // fC is the dot product of up and direction, so this removes the part of up along the view.
    // For direction (0.6, 0, 0.8), fC is 0.8 and the result (-0.48, 0, 0.36) becomes (-0.8, 0,
    // 0.6) after Unitize, at right angles to the direction.
    NiPoint3 kUp = kUp0 - kD * fC;
    kUp.Unitize();
    // Without the flip bit the chosen axis points away from the look-at point; with it, towards
    // the point. The up vector stays perpendicular either way.
    if (!(_usFlags & NiLookAtFlags::FLIP_MASK))
        kD = -kD;
    // Already of unit length, as both factors are unit vectors at right angles.
    NiPoint3 kS = kUp.Cross(kD);
    NiMatrix3 kWorld;
    // The column of the chosen axis receives the direction. The minus signs keep each of the three
    // frames right-handed, so the matrix is a rotation and not a mirror.
    switch (usAxis)
    {
    case NiLookAtFlags::X:
        kWorld.SetCols(kD, kUp, -kS);
        break;
    case NiLookAtFlags::Y:
        kWorld.SetCols(kS, kD, -kUp);
        break;
    default:
        kWorld.SetCols(kS, kUp, kD);
        break;
    }
    // The frame is in world space, while callers need a local rotation; multiplying by the
    // transpose of the parent's rotation undoes that rotation.
    _rkRotate = _pkParent ? _pkParent->GetWorldRotate().TransposeMultiply(kWorld) : kWorld;
    return true;
}

// ---------------------------------------------------------------------------------------
// NiLookAtInterpolator

NiLookAtInterpolator::NiLookAtInterpolator(NiAVObject *_pkLookAt, NiLookAtFlags::Axis _eAxis, bool _bFlip)
    : m_usFlags(NiLookAtFlags::Make(_eAxis, _bFlip)), m_pkLookAt(_pkLookAt)
{
}

NiLookAtInterpolator::~NiLookAtInterpolator()
{
    delete[] m_pcLookAtName;
}

void NiLookAtInterpolator::SetLookAtName(const char *_pcName)
{
    // The old buffer goes before the new name is read, so _pcName must not point to this object's
    // own stored name.
    delete[] m_pcLookAtName;
    m_pcLookAtName = nullptr;
    if (_pcName)
    {
        size_t uiLength = std::strlen(_pcName);
        m_pcLookAtName = new char[uiLength + 1];
        std::memcpy(m_pcLookAtName, _pcName, uiLength + 1);
    }
}

// Marks translation, rotation and scale as invalid in both the stored transform and the output, so
// that no part of an earlier pose passes as current. It returns false so that Update can return
// its result directly.
bool NiLookAtInterpolator::Fail(NiQuatTransform &_rkValue)
{
    m_kTransformValue.m_kTranslate.x = NI_INVALID_FLOAT;
    m_kTransformValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
    m_kTransformValue.m_fScale = NI_INVALID_FLOAT;
    _rkValue.m_kTranslate.x = NI_INVALID_FLOAT;
    _rkValue.m_kRotate.m_fX = NI_INVALID_FLOAT;
    _rkValue.m_fScale = NI_INVALID_FLOAT;
    return false;
}

bool NiLookAtInterpolator::Update(f32x _fTime, NiObjectNET *_pkInterpTarget, NiQuatTransform &_rkValue)
{
    if (!m_pkLookAt)
        return Fail(_rkValue);
    NiPoint3 kLookAt = m_pkLookAt->GetWorldTranslate();
    NiAVObject *pkObject = NiDynamicCast<NiAVObject>(_pkInterpTarget);
    // Without a translation input, the object's present local position is used for aiming but is
    // not written to the result.
    NiPoint3 kPosition = pkObject ? pkObject->GetTranslate() : NiPoint3::ZERO;
    // Translation comes first because the aim starts from the position of this same time, not from
    // where the object stood before.
    if (NiInterpolator *pkTranslate = m_aspInterps[TRANSLATE])
    {
        if (!pkTranslate->Update(_fTime, _pkInterpTarget, kPosition))
            return Fail(_rkValue);
        m_kTransformValue.m_kTranslate = kPosition;
    }
    NiPoint3 kWorld = WorldPosition(kPosition, pkObject ? pkObject->GetParent() : nullptr);
    NiMatrix3 kRotate;
    bool bAimed =
        NiComputeLookAtRotation(kWorld, kLookAt, pkObject ? pkObject->GetParent() : nullptr, m_usFlags, kRotate);
    // Roll is skipped when aiming failed, so the identity rotation is passed on unrolled.
    if (bAimed && m_aspInterps[ROLL])
    {
        f32x fRoll = 0.0f;
        if (!m_aspInterps[ROLL]->Update(_fTime, _pkInterpTarget, fRoll))
            return Fail(_rkValue);
        NiMatrix3 kRoll;
        kRoll.MakeZRotation(-fRoll);
        // Multiplying on the right applies the roll in the object's own space, before the aim. It
        // turns about local z whichever axis is aimed.
        kRotate = kRotate * kRoll;
    }
    m_kTransformValue.m_kRotate.FromRotation(kRotate);
    // With no scale input the stored scale is kept, just as translation is without its input.
    if (NiInterpolator *pkScale = m_aspInterps[SCALE])
    {
        f32x fScale = 0.0f;
        if (!pkScale->Update(_fTime, _pkInterpTarget, fScale))
            return Fail(_rkValue);
        m_kTransformValue.m_fScale = fScale;
    }
    if (m_kTransformValue.IsTransformInvalid())
        return Fail(_rkValue);
    // The output is written in one go at the end, so a caller sees either a complete transform or
    // the invalid markers.
    _rkValue = m_kTransformValue;
    m_fLastTime = _fTime;
    return true;
}

void NiLookAtInterpolator::Collapse()
{
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (rspInterp)
            rspInterp->Collapse();
    }
}

void NiLookAtInterpolator::GuaranteeTimeRange(f32x _fStartTime, f32x _fEndTime)
{
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (rspInterp)
            rspInterp->GuaranteeTimeRange(_fStartTime, _fEndTime);
    }
}

void NiLookAtInterpolator::GetActiveTimeRange(f32x &_rfBeginKeyTime, f32x &_rfEndKeyTime) const
{
    // The extreme starting values make the first real range win both comparisons. Inputs with
    // ranges 0 to 2 and 1 to 5 give 0 to 5.
    f32x fBegin = FLT_MAX, fEnd = -FLT_MAX;
    for (const NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (!rspInterp)
            continue;
        f32x fStart = 0.0f, fStop = 0.0f;
        rspInterp->GetActiveTimeRange(fStart, fStop);
        // An empty range says nothing about time; counting a 0 to 0 input would wrongly stretch a
        // range of 3 to 5 back to 0.
        if (fStart == fStop)
            continue;
        if (fStart < fBegin)
            fBegin = fStart;
        if (fStop > fEnd)
            fEnd = fStop;
    }
    // No input had a range, so the sentinels are replaced by 0 to 0, which a calling look-at
    // interpolator skips in turn.
    if (fBegin == FLT_MAX)
    {
        fBegin = 0.0f;
        fEnd = 0.0f;
    }
    _rfBeginKeyTime = fBegin;
    _rfEndKeyTime = fEnd;
}

NiInterpolator *NiLookAtInterpolator::GetSequenceInterpolator(f32x _fStartTime, f32x _fEndTime)
{
    // A sequence's copy keeps the axis and finds the target again by name.
    NiLookAtInterpolator *pkCopy = new NiLookAtInterpolator;
    pkCopy->m_usFlags = m_usFlags;
    // The live target's name takes precedence; the stored name serves when the target has not been
    // resolved.
    pkCopy->SetLookAtName(m_pkLookAt ? m_pkLookAt->GetName() : m_pcLookAtName);
    for (ui32x ui = 0; ui < SUB_COUNT; ui++)
    {
        if (m_aspInterps[ui])
            pkCopy->m_aspInterps[ui] = m_aspInterps[ui]->GetSequenceInterpolator(_fStartTime, _fEndTime);
    }
    return pkCopy;
}

// A target already set is kept without consulting the palette. Otherwise both a palette and a
// stored name are needed, and false reports that the target is still unknown.
bool NiLookAtInterpolator::ResolveDependencies(NiAVObjectPalette *_pkPalette)
{
    if (m_pkLookAt)
        return true;
    m_pkLookAt = _pkPalette && m_pcLookAtName ? _pkPalette->GetAVObject(m_pcLookAtName) : nullptr;
    return m_pkLookAt != nullptr;
}

// Prepares for a later ResolveDependencies by replacing the pointer with a name. The name has to
// be copied before the pointer is cleared, since it is read through that pointer.
bool NiLookAtInterpolator::SetUpDependencies()
{
    if (m_pkLookAt && m_pkLookAt->GetName())
    {
        SetLookAtName(m_pkLookAt->GetName());
        m_pkLookAt = nullptr;
        return true;
    }
    // Without a named target there is nothing to find again, so an older stored name is dropped as
    // well.
    SetLookAtName(nullptr);
    return false;
}

NiObject *NiLookAtInterpolator::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLookAtInterpolator *pkClone = new NiLookAtInterpolator;
    NiObject::CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    // The clone shares the original's target for now; ProcessClone redirects it if that target was
    // cloned too.
    pkClone->m_pkLookAt = m_pkLookAt;
    pkClone->m_kTransformValue = m_kTransformValue;
    for (ui32x ui = 0; ui < SUB_COUNT; ui++)
    {
        if (m_aspInterps[ui])
            pkClone->m_aspInterps[ui] = static_cast<NiInterpolator *>(m_aspInterps[ui]->CreateClone(_rkCloning));
    }
    return pkClone;
}

// Runs on the original, not on the clone, and looks up its own clone in the cloning process. If
// the target was not part of the cloning, the clone goes on looking at the original target.
void NiLookAtInterpolator::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiInterpolator::ProcessClone(_rkCloning);
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (rspInterp)
            rspInterp->ProcessClone(_rkCloning);
    }
    NiObject *pkClone = nullptr;
    NiObject *pkTargetClone = nullptr;
    if (m_pkLookAt && _rkCloning.GetClone(this, pkClone) && pkClone &&
        _rkCloning.GetClone(m_pkLookAt, pkTargetClone) && NiIsKindOf<NiAVObject>(pkTargetClone))
        static_cast<NiLookAtInterpolator *>(pkClone)->m_pkLookAt = static_cast<NiAVObject *>(pkTargetClone);
}

void NiLookAtInterpolator::LoadBinary(NiStream &_rkStream)
{
    NiInterpolator::LoadBinary(_rkStream);
    _rkStream.ReadUInt16(m_usFlags);
    _rkStream.ReadLinkID();
    // LoadCString returns a buffer that this object now owns, so any earlier name must be freed
    // first.
    delete[] m_pcLookAtName;
    m_pcLookAtName = _rkStream.LoadCString();
    m_kTransformValue.LoadBinary(_rkStream);
    // The links are read even for empty inputs, since LinkObject asks for one target and SUB_COUNT
    // inputs in this order.
    for (ui32x ui = 0; ui < SUB_COUNT; ui++)
        _rkStream.ReadLinkID();
}

void NiLookAtInterpolator::LinkObject(NiStream &_rkStream)
{
    NiInterpolator::LinkObject(_rkStream);
    m_pkLookAt = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
    for (ui32x ui = 0; ui < SUB_COUNT && !_rkStream.HasFailed(); ui++)
    {
        NiInterpolator *pkInterp = _rkStream.GetObjectFromLinkIDAs<NiInterpolator>();
        // An interpolator among its own inputs would recurse for ever when updated.
        if (pkInterp && NiInterpolatorReaches(pkInterp, this))
        {
            _rkStream.SetDamaged("a look-at interpolator among its own sub-interpolators");
            return;
        }
        m_aspInterps[ui] = pkInterp;
    }
}

// Registers the inputs but not the look-at target, unlike the controller below.
bool NiLookAtInterpolator::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiInterpolator::RegisterStreamables(_rkStream))
        return false;
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (rspInterp && !rspInterp->RegisterStreamables(_rkStream))
            return false;
    }
    return true;
}

// The order of fields has to match LoadBinary exactly, as the stream carries no field names.
void NiLookAtInterpolator::SaveBinary(NiStream &_rkStream)
{
    NiInterpolator::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.SaveLinkID(m_pkLookAt);
    _rkStream.SaveCString(m_pcLookAtName);
    m_kTransformValue.SaveBinary(_rkStream);
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
        _rkStream.SaveLinkID(rspInterp);
}

bool NiLookAtInterpolator::IsEqual(NiObject *_pkObject)
{
    if (!NiInterpolator::IsEqual(_pkObject))
        return false;
    NiLookAtInterpolator *pkOther = static_cast<NiLookAtInterpolator *>(_pkObject);
    if (m_usFlags != pkOther->m_usFlags || !SameTarget(m_pkLookAt, pkOther->m_pkLookAt) ||
        m_kTransformValue != pkOther->m_kTransformValue)
        return false;
    for (ui32x ui = 0; ui < SUB_COUNT; ui++)
    {
        NiInterpolator *pkA = m_aspInterps[ui];
        NiInterpolator *pkB = pkOther->m_aspInterps[ui];
        // Two empty slots are equal, an empty and a filled one are not; IsEqual is called only
        // when both exist.
        if (!pkA || !pkB)
        {
            if (pkA != pkB)
                return false;
        }
        else if (!pkA->IsEqual(pkB))
        {
            return false;
        }
    }
    return true;
}

void NiLookAtInterpolator::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiInterpolator::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLookAtInterpolator::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_pkLookAt", static_cast<const void *>(m_pkLookAt)));
    m_kTransformValue.GetViewerStrings(_pkStrings);
    for (NiInterpolatorPtr &rspInterp : m_aspInterps)
    {
        if (rspInterp)
            rspInterp->GetViewerStrings(_pkStrings);
    }
}

// ---------------------------------------------------------------------------------------
// NiLookAtController

void NiLookAtController::Update(f32x)
{
    // The time is not used: the rotation depends only on where the two objects are now.
    NiAVObject *pkTarget = NiDynamicCast<NiAVObject>(m_pTarget);
    // An inactive controller leaves the last rotation in place and does not reset it.
    if (!m_pkLookAt || !pkTarget || !GetActive())
        return;
    NiNode *pkParent = pkTarget->GetParent();
    NiPoint3 kWorld = WorldPosition(pkTarget->GetTranslate(), pkParent);
    NiMatrix3 kRotate;
    // The result is ignored on purpose of the identity fallback: when the two objects are too
    // close or the axis is invalid, the target gets the identity rotation.
    NiComputeLookAtRotation(kWorld, m_pkLookAt->GetWorldTranslate(), pkParent, m_usLookAtFlags, kRotate);
    pkTarget->SetRotate(kRotate);
}

NiObject *NiLookAtController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiLookAtController *pkClone = new NiLookAtController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usLookAtFlags = m_usLookAtFlags;
    // As with the interpolator, the original's target is kept until ProcessClone can exchange it.
    pkClone->m_pkLookAt = m_pkLookAt;
    return pkClone;
}

void NiLookAtController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiTimeController::ProcessClone(_rkCloning);
    NiObject *pkClone = nullptr;
    NiObject *pkTargetClone = nullptr;
    if (m_pkLookAt && _rkCloning.GetClone(this, pkClone) && pkClone &&
        _rkCloning.GetClone(m_pkLookAt, pkTargetClone) && NiIsKindOf<NiAVObject>(pkTargetClone))
        static_cast<NiLookAtController *>(pkClone)->m_pkLookAt = static_cast<NiAVObject *>(pkTargetClone);
}

void NiLookAtController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    // Older files pack the look-at flags into the base controller's flags, starting at bit 5.
    // Streamed flags of 0xA0 give 0xA0 >> 5 = 5. The base must have been loaded before this, as it
    // supplies those flags.
    if (_rkStream.GetFileVersion() >= VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usLookAtFlags);
    else
        m_usLookAtFlags = ui16x((GetStreamedFlags() >> 5) & 0xFF);
    _rkStream.ReadLinkID();
}

void NiLookAtController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    // The base takes its own links first, so the next one is the look-at target that LoadBinary
    // read last.
    m_pkLookAt = _rkStream.GetObjectFromLinkIDAs<NiAVObject>();
}

bool NiLookAtController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    // Registering the target puts it among the saved objects, so that the link written by
    // SaveBinary has something to refer to.
    if (m_pkLookAt)
        m_pkLookAt->RegisterStreamables(_rkStream);
    return true;
}

void NiLookAtController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    // Written as a separate field, which is the layout LoadBinary expects from VERSION_OWN_FLAGS
    // on.
    _rkStream.WriteUInt16(m_usLookAtFlags);
    _rkStream.SaveLinkID(m_pkLookAt);
}

bool NiLookAtController::IsEqual(NiObject *_pkObject)
{
    // The base comparison comes first, so the cast is made only after it has succeeded.
    return NiTimeController::IsEqual(_pkObject) &&
           SameTarget(m_pkLookAt, static_cast<NiLookAtController *>(_pkObject)->m_pkLookAt);
}

void NiLookAtController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiLookAtController::ms_RTTI.GetName()));
}
