// Old animation data: the sequence list and its load-only form, sequences taken from loaded
// streams and KF files, and the conversion of old controllers after an old file is loaded.
#include "engine/animation/NiSequence.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiPath.h"
#include "engine/animation/NiSimpleControllers.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Reads sequences from files and brings old controllers into the interpolator form. A sequence is
// a pair of parallel arrays, node names and controllers, in which one index names a pair, plus its
// text keys. Newer streams hold sequences as objects, while for older ones a sequence is put
// together from a helper's extra data and controller chain. Separately, NiConvertOldAnimation
// walks a loaded scene tree and replaces look-at, roll and path controllers with interpolators
// inside a transform controller. Roll data can only join a look-at interpolator that is already in
// place, so the controller order matters.
typedef NiAnimationKey NK;

NiImplementRTTI(NiSequence, NiObject);
NiImplementRTTI(NiSequenceStreamHelper, NiObjectNET);

namespace
{
constexpr ui32x VERSION_SEQUENCE_OBJECTS = NiStream::MakeVersion(4, 1, 0, 3);
constexpr ui32x VERSION_INTERPOLATORS = NiStream::MakeVersion(10, 1, 0, 104);
// KF files load KF files through keyframe managers; a file that names itself stops here.
constexpr ui32x MAX_FILE_NESTING = 8;
// Counted per thread, so loads running on other threads do not use up this thread's depth.
thread_local ui32x t_uiFileNesting = 0;

// Returns null for null; otherwise the caller owns the copy and must free it with delete[]. The
// terminator is copied along with the text.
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
// NiSequence

NiSequence::NiSequence(const char *_pcName, ui32x _uiArraySize, ui32x _uiArrayGrowBy)
    : m_pcName(CopyString(_pcName)), m_kNames(_uiArraySize, _uiArrayGrowBy),
      m_kControllers(_uiArraySize, _uiArrayGrowBy)
{
}

// The name array holds plain pointers made with new[], so each string has to be freed here.
NiSequence::~NiSequence()
{
    delete[] m_pcName;
    for (ui32x ui = 0; ui < m_kNames.GetSize(); ui++)
        delete[] m_kNames.GetAt(ui);
}

void NiSequence::SetName(const char *_pcName)
{
    // Copied before the old name is freed, because the argument may be the current name itself.
    char *pcCopy = CopyString(_pcName);
    delete[] m_pcName;
    m_pcName = pcCopy;
}

ui32x NiSequence::Add(const char *_pcName, NiTimeController *_pkController)
{
    ui32x uiIndex = m_kNames.Add(CopyString(_pcName));
    // The name array picks the index and may have grown while doing so; the controller array is
    // brought to the same capacity so that the index fits. Using SetAt keeps the pair aligned even
    // when the controller is null.
    if (uiIndex >= m_kControllers.GetCapacity())
        m_kControllers.SetSize(m_kNames.GetCapacity());
    m_kControllers.SetAt(uiIndex, _pkController);
    return uiIndex;
}

void NiSequence::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    // The constructor may already have copied a name, which would leak if it were simply
    // overwritten.
    delete[] m_pcName;
    m_pcName = _rkStream.LoadCString();
    _rkStream.ReadUInt32(m_uiUnused);
    // The link ID of the text keys is read before those of the controllers, and LinkObject has to
    // fetch the objects in that same order.
    _rkStream.ReadLinkID();
    ui32x uiCount = 0;
    // The count comes from the file, so it is checked before it sizes the two arrays.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 8))
        return;
    m_kNames.SetSize(uiCount);
    m_kControllers.SetSize(uiCount);
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        m_kNames.SetAt(ui, _rkStream.LoadCString());
        _rkStream.ReadLinkID();
    }
}

void NiSequence::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    m_spTextKeys = _rkStream.GetObjectFromLinkIDAs<NiTextKeyExtraData>();
    // Runs to the capacity, which LoadBinary set to the stored count, because one link ID was read
    // per slot whether or not the slot got a name.
    for (ui32x ui = 0; ui < m_kNames.GetCapacity() && !_rkStream.HasFailed(); ui++)
        m_kControllers.SetAt(ui, _rkStream.GetObjectFromLinkIDAs<NiTimeController>());
}

void NiSequence::DropControllersReaching(const NiTimeController *_pkController)
{
    for (ui32x ui = 0; ui < m_kControllers.GetSize(); ui++)
    {
        NiTimeController *pkOwn = m_kControllers.GetAt(ui);
        // The slot is emptied and not removed, so the other pairs keep their indices and the name
        // stays.
        if (pkOwn && NiControllerChainReaches(pkOwn, _pkController))
            m_kControllers.SetAt(ui, nullptr);
    }
}

bool NiSequence::RegisterStreamables(NiStream &_rkStream)
{
    // When the base returns false, the text keys and controllers are not visited from here.
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spTextKeys)
        m_spTextKeys->RegisterStreamables(_rkStream);
    for (ui32x ui = 0; ui < m_kControllers.GetSize(); ui++)
    {
        if (NiTimeController *pkController = m_kControllers.GetAt(ui))
            pkController->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiSequence::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.SaveCString(m_pcName);
    _rkStream.WriteUInt32(m_uiUnused);
    _rkStream.SaveLinkID(m_spTextKeys);
    ui32x uiCount = m_kNames.GetSize();
    _rkStream.WriteUInt32(uiCount);
    // Name and link ID alternate exactly as LoadBinary reads them; changing one side alone would
    // shift everything read after it.
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        _rkStream.SaveCString(m_kNames.GetAt(ui));
        _rkStream.SaveLinkID(m_kControllers.GetAt(ui));
    }
}

// ---------------------------------------------------------------------------------------
// NiSequenceStreamHelper

NiObject *NiSequenceStreamHelper::CreateClone(NiCloningProcess &_rkCloning)
{
    NiSequenceStreamHelper *pkClone = new NiSequenceStreamHelper;
    CopyMembers(pkClone, _rkCloning);
    return pkClone;
}

void NiSequenceStreamHelper::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObjectNET::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiSequenceStreamHelper::ms_RTTI.GetName()));
}

namespace
{
// Takes the helper apart: its extra data is removed and the controllers it pairs are unchained, so
// a second call on the same helper gives a sequence without pairs. Returns null for an object of
// another kind.
NiSequencePtr SequenceFromHelper(NiObject *_pkObject, const char *_pcName)
{
    NiSequenceStreamHelper *pkHelper = NiDynamicCast<NiSequenceStreamHelper>(_pkObject);
    if (!pkHelper)
        return nullptr;
    NiSequencePtr spSequence = new NiSequence(_pcName ? _pcName : pkHelper->GetName(), 12, 12);
    spSequence->SetUnused(0);
    for (ui32x ui = 0; ui < pkHelper->GetExtraDataCount(); ui++)
    {
        if (NiTextKeyExtraData *pkKeys = NiDynamicCast<NiTextKeyExtraData>(pkHelper->ExtraDataAt(ui)))
        {
            // The sequence takes the keys before the helper lets go of them, so a reference
            // remains throughout. Only the first text keys are used.
            spSequence->SetTextKeys(pkKeys);
            pkHelper->RemoveExtraDataAt(ui);
            break;
        }
    }
    // Each string names the node of the next controller; other extra data name nothing, and
    // pairs end with whichever list ends first.
    NiTimeControllerPtr spController = pkHelper->GetControllerHead();
    // Strings A, B and C with two controllers give the pairs A and B, and C is dropped.
    for (ui32x ui = 0; ui < pkHelper->GetExtraDataCount() && spController; ui++)
    {
        NiStringExtraData *pkString = NiDynamicCast<NiStringExtraData>(pkHelper->ExtraDataAt(ui));
        if (!pkString)
            continue;
        // Held by a smart pointer before the link is cut; otherwise the rest of the chain would be
        // lost with it.
        NiTimeControllerPtr spNext = spController->GetNext();
        spController->SetNext(nullptr);
        // A controller of another kind is stored as null, but it still uses up its string, so
        // later names stay with their own controllers.
        spSequence->Add(pkString->GetValue(),
                        NiIsKindOf<NiTransformController>(spController) ? static_cast<NiTimeController *>(spController)
                                                                         : nullptr);
        spController = spNext;
    }
    pkHelper->RemoveAllExtraData();
    return spSequence;
}
} // namespace

NiSequencePtr NiGetSequenceFromStream(NiStream &_rkStream, ui32x _uiIndex, const char *_pcName)
{
    if (_uiIndex >= _rkStream.GetRootObjectCount())
        return nullptr;
    NiObject *pkObject = _rkStream.GetRootObjectAt(_uiIndex);
    NiSequencePtr spSequence;
    if (_rkStream.GetFileVersion() >= VERSION_SEQUENCE_OBJECTS)
        spSequence = NiDynamicCast<NiSequence>(pkObject);
    else
        spSequence = SequenceFromHelper(pkObject, _pcName);
    // Replaces the name stored in a sequence object; a sequence built from a helper already has
    // this name.
    if (spSequence && _pcName)
        spSequence->SetName(_pcName);
    return spSequence;
}

NiSequencePtr NiLoadSequenceFromFile(const char *_pcFileName, ui32x _uiIndex, const char *_pcName)
{
    // The count is tested before it is raised, so eight loads can be nested and the ninth returns
    // null.
    if (!_pcFileName || t_uiFileNesting >= MAX_FILE_NESTING)
        return nullptr;
    // The destructor lowers the count on every way out, including a failed load.
    struct Nesting
    {
        Nesting() { t_uiFileNesting++; }
        ~Nesting() { t_uiFileNesting--; }
    } kNesting;
    NiStream kStream;
    if (!kStream.Load(_pcFileName))
        return nullptr;
    // The returned smart pointer is made before the local stream is destroyed, so the sequence
    // outlives the stream.
    return NiGetSequenceFromStream(kStream, _uiIndex, _pcName);
}

// ---------------------------------------------------------------------------------------
// Conversion of old controllers

namespace
{
void CopyTiming(const NiTimeController *_pkFrom, NiTimeController *_pkTo)
{
    // Only the low five bits come from the old controller. Flags 0x0048 and old flags 0x002B give
    // 0x0040 | 0x000B = 0x004B.
    _pkTo->SetFlags(ui16x((_pkTo->GetFlags() & ~0x001F) | (_pkFrom->GetFlags() & 0x001F)));
    _pkTo->SetFrequency(_pkFrom->GetFrequency());
    _pkTo->SetPhase(_pkFrom->GetPhase());
    _pkTo->SetBeginKeyTime(_pkFrom->GetBeginKeyTime());
    _pkTo->SetEndKeyTime(_pkFrom->GetEndKeyTime());
}

NiTransformController *TransformControllerOf(NiAVObject *_pkTarget)
{
    return static_cast<NiTransformController *>(_pkTarget->GetController(&NiTransformController::ms_RTTI));
}

// Puts a look-at interpolator into the object's transform controller, which is made if there is
// none. An existing controller keeps its own timing, and its position and scale keys move into
// sub-interpolators; rotation keys are not carried over, since the look-at supplies the rotation.
void ConvertLookAt(NiAVObject *_pkTarget, NiLookAtController *_pkOld)
{
    NiTransformControllerPtr spXform = TransformControllerOf(_pkTarget);
    bool bNew = !spXform;
    if (bNew)
    {
        spXform = new NiTransformController;
        CopyTiming(_pkOld, spXform);
    }
    NiLookAtInterpolator *pkLookAt = new NiLookAtInterpolator;
    pkLookAt->SetLookAt(_pkOld->GetLookAt());
    pkLookAt->SetFlags(ui16x(_pkOld->GetLookAtFlags() & (NiLookAtFlags::FLIP_MASK | NiLookAtFlags::AXIS_MASK)));
    // Holds a reference while the code below works through the plain pointer.
    NiLookAtInterpolatorPtr spLookAt = pkLookAt;
    NiTransformInterpolator *pkOldInterp = NiDynamicCast<NiTransformInterpolator>(spXform->GetInterpolator(0));
    if (NiTransformData *pkData = pkOldInterp ? pkOldInterp->GetTransformData() : nullptr)
    {
        ui32x uiCount;
        NK::KeyType eType;
        ui8x ucSize;
        if (NK *pkKeys = pkData->GetPosAnim(uiCount, eType, ucSize); pkKeys && uiCount)
        {
            NiPosData *pkPos = new NiPosData;
            pkPos->SetAnim(pkKeys, uiCount, eType);
            // The key array now belongs with the new position data, so the old transform data is
            // told that it has no position keys. Scale is handled the same way.
            pkData->SetPosAnim(nullptr, 0, NK::NOINTERP);
            pkLookAt->SetSubInterpolator(NiLookAtInterpolator::TRANSLATE, new NiPoint3Interpolator(pkPos));
        }
        if (NK *pkKeys = pkData->GetScaleAnim(uiCount, eType, ucSize); pkKeys && uiCount)
        {
            NiFloatData *pkScale = new NiFloatData;
            pkScale->SetAnim(pkKeys, uiCount, eType);
            pkData->SetScaleAnim(nullptr, 0, NK::NOINTERP);
            pkLookAt->SetSubInterpolator(NiLookAtInterpolator::SCALE, new NiFloatInterpolator(pkScale));
        }
    }
    // Replaces the interpolator whose data was read above, so the keys must have been moved by
    // now.
    spXform->SetInterpolator(pkLookAt, 0);
    pkLookAt->Collapse();
    if (bNew)
        spXform->SetTarget(_pkTarget);
    _pkTarget->RemoveController(_pkOld);
}

// Adds the roll keys to a look-at interpolator already in slot 0. Without one there is nothing to
// attach them to, and the old controller is just removed.
void ConvertRoll(NiAVObject *_pkTarget, NiRollController *_pkOld)
{
    NiTransformController *pkXform = TransformControllerOf(_pkTarget);
    NiLookAtInterpolator *pkLookAt =
        pkXform ? NiDynamicCast<NiLookAtInterpolator>(pkXform->GetInterpolator(0)) : nullptr;
    if (pkLookAt)
    {
        pkLookAt->SetSubInterpolator(NiLookAtInterpolator::ROLL, new NiFloatInterpolator(_pkOld->GetFloatData()));
        // Here the roll controller's timing replaces the timing that the look-at conversion left.
        CopyTiming(_pkOld, pkXform);
        f32x fBegin = 0.0f, fEnd = 0.0f;
        // The range is asked for after the roll was attached, so that its keys can count.
        pkLookAt->GetActiveTimeRange(fBegin, fEnd);
        pkLookAt->GuaranteeTimeRange(fBegin, fEnd);
        pkXform->ResetTimeExtrema();
        pkLookAt->Collapse();
    }
    _pkTarget->RemoveController(_pkOld);
}

void ConvertPath(NiAVObject *_pkTarget, NiPathController *_pkOld)
{
    const NiPathState &rkOld = _pkOld->GetPath();
    NiPathInterpolatorPtr spPath = new NiPathInterpolator(rkOld.m_spPathData, rkOld.m_spPctData);
    // A reference into the new interpolator, so the assignments below take effect there directly.
    NiPathState &rkNew = spPath->GetPath();
    // Copied flag by flag, so bits outside these six masks do not reach the new path.
    for (ui16x usMask : {NiPathState::FRENET_MASK, NiPathState::BANK_MASK, NiPathState::CONSTANT_VELOCITY_MASK,
                         NiPathState::FOLLOW_MASK, NiPathState::FLIP_MASK, NiPathState::OPEN_CURVE_MASK})
        rkNew.SetFlag(usMask, rkOld.GetFlag(usMask));
    rkNew.m_iBankDir = rkOld.m_iBankDir;
    rkNew.m_fMaxBankAngle = rkOld.m_fMaxBankAngle;
    rkNew.m_fSmoothing = rkOld.m_fSmoothing;
    rkNew.m_sFollowAxis = rkOld.m_sFollowAxis;
    // Found when the old controller was linked; banking needs it.
    rkNew.m_fMaxCurvature = rkOld.m_fMaxCurvature;
    // Tests the copied flag, and so must follow the loop above.
    if (rkNew.GetFlag(NiPathState::CONSTANT_VELOCITY_MASK))
        spPath->BuildArcLengthTableIfNeeded();
    NiTransformControllerPtr spXform = TransformControllerOf(_pkTarget);
    bool bNew = !spXform;
    if (bNew)
        spXform = new NiTransformController;
    // Whatever interpolator was in slot 0 is replaced, and unlike the look-at case the old timing
    // is copied even to an existing controller.
    spXform->SetInterpolator(spPath, 0);
    CopyTiming(_pkOld, spXform);
    spPath->Collapse();
    if (bNew)
        spXform->SetTarget(_pkTarget);
    _pkTarget->RemoveController(_pkOld);
}

void ConvertObject(NiAVObject *_pkObject)
{
    NiTimeControllerPtr spController = _pkObject->GetControllerHead();
    while (spController)
    {
        // Fetched before converting, because the conversion removes this controller from the
        // object. The smart pointers keep both alive meanwhile.
        NiTimeControllerPtr spNext = spController->GetNext();
        // With a look-at followed by a roll, the first makes the interpolator and the second joins
        // it. Controllers of other kinds match no branch and stay as they are.
        if (NiRollController *pkRoll = NiDynamicCast<NiRollController>(spController))
            ConvertRoll(_pkObject, pkRoll);
        else if (NiLookAtController *pkLookAt = NiDynamicCast<NiLookAtController>(spController))
            ConvertLookAt(_pkObject, pkLookAt);
        else if (NiPathController *pkPath = NiDynamicCast<NiPathController>(spController))
            ConvertPath(_pkObject, pkPath);
        spController = spNext;
    }
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            // Child slots can be empty. The object's own controllers are done before its children
            // are visited.
            if (NiAVObject *pkChild = pkNode->GetAt(ui))
                ConvertObject(pkChild);
        }
    }
}
} // namespace

void NiConvertOldAnimation(NiStream &_rkStream, NiObject *_pkObject)
{
    if (_rkStream.GetFileVersion() >= VERSION_INTERPOLATORS || !_pkObject)
        return;
    if (NiAVObject *pkObject = NiDynamicCast<NiAVObject>(_pkObject))
        ConvertObject(pkObject);
}
