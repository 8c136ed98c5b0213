// Controller manager: its sequences by slot and name, binding, the moves between sequences,
// cloning with the scene and the NIF form.
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiSequence.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstring>
#include <vector>

// Keeps controller sequences in numbered slots with a name-to-slot map and drives them from one
// time controller. A sequence enters through AddSequence, which can bind it at once, or through
// Adopt during linking and cloning, where binding waits until the scene is in place
// (PostLinkObject, ProcessClone). Update passes the time to the sequences, and they feed weights
// and times to blend interpolators in the target's scene. The slots hold references to the
// sequences, while each sequence has a back pointer to its manager, so both ends must be set and
// cleared together.
NiImplementRTTI(NiControllerManager, NiTimeController);

namespace
{
constexpr ui32x VERSION_PALETTE_LINK = NiStream::MakeVersion(10, 1, 0, 104);
constexpr ui32x VERSION_SEQUENCE_OBJECTS = NiStream::MakeVersion(5, 0, 0, 0);
} // namespace

NiControllerManager::NiControllerManager(NiAVObject *_pkTarget, bool _bCumulativeAnimations)
    : m_bCumulative(_bCumulativeAnimations), m_spObjectPalette(new NiDefaultAVObjectPalette(_pkTarget))
{
    SetTarget(_pkTarget);
}

// A sequence can outlive the manager when others hold references to it, so its back pointer is
// cleared to keep it from dangling. The owner test leaves alone a sequence that names another
// manager.
NiControllerManager::~NiControllerManager()
{
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
        {
            if (pkSequence->GetOwner() == this)
                pkSequence->SetOwner(nullptr);
        }
    }
}

const char *NiControllerManager::TargetName() const
{
    return m_pTarget ? m_pTarget->GetName() : nullptr;
}

// Registers without binding, for callers whose scene is not complete yet. A name already in the
// map is redirected to the new slot: if "Idle" sits in slot 0 and a second "Idle" goes into slot
// 3, GetSequenceByName finds slot 3, while slot 0 is still updated.
void NiControllerManager::Adopt(NiControllerSequence *_pkSequence)
{
    _pkSequence->SetOwner(this);
    if (!_pkSequence->GetAccumRootName() || !_pkSequence->GetAccumRootName()[0])
        _pkSequence->SetAccumRootName(TargetName());
    ui32x uiSlot = m_kSequences.AddFirstEmpty(_pkSequence);
    if (_pkSequence->GetName())
        m_kNames[_pkSequence->GetName()] = uiSlot;
}

// Takes in a sequence that has no owner yet; one already owned, even by this manager, is refused,
// so it cannot occupy two slots. Binding comes before the slot and name are assigned, so a failed
// bind (no target or no palette) leaves the list and the map untouched.
bool NiControllerManager::AddSequence(NiControllerSequence *_pkSequence, const char *_pcName, bool _bBind)
{
    if (!_pkSequence || _pkSequence->GetOwner())
        return false;
    NiControllerSequencePtr spKeep = _pkSequence;
    _pkSequence->SetOwner(this);
    if (!_pkSequence->GetAccumRootName() || !_pkSequence->GetAccumRootName()[0])
        _pkSequence->SetAccumRootName(TargetName());
    if (_bBind && !_pkSequence->Bind(this))
    {
        _pkSequence->SetOwner(nullptr);
        return false;
    }
    // The name must be final before the map entry below is made: a later SetName does not move the
    // entry.
    if (_pcName)
        _pkSequence->SetName(_pcName);
    ui32x uiSlot = m_kSequences.AddFirstEmpty(_pkSequence);
    if (_pkSequence->GetName())
        m_kNames[_pkSequence->GetName()] = uiSlot;
    return true;
}

// Converts an old sequence object or takes the root object at the index, then adds and binds it. A
// root of another class, a sequence that has an owner or a failed bind gives null.
NiControllerSequence *NiControllerManager::AddSequenceFromStream(NiStream &_rkStream, ui32x _uiIndex,
                                                                 const char *_pcName)
{
    NiControllerSequencePtr spSequence;
    if (_rkStream.GetFileVersion() < VERSION_SEQUENCE_OBJECTS)
    {
        NiSequencePtr spOld = NiGetSequenceFromStream(_rkStream, _uiIndex, _pcName);
        spSequence = NiControllerSequence::CreateFromSequence(spOld);
    }
    else if (_uiIndex < _rkStream.GetRootObjectCount())
    {
        spSequence = NiDynamicCast<NiControllerSequence>(_rkStream.GetRootObjectAt(_uiIndex));
    }
    if (!spSequence)
        return nullptr;
    if (!spSequence->GetAccumRootName() || !spSequence->GetAccumRootName()[0])
        spSequence->SetAccumRootName(TargetName());
    return AddSequence(spSequence, _pcName, true) ? static_cast<NiControllerSequence *>(spSequence) : nullptr;
}

// Returns a counted pointer because the manager gives up its own reference. The slot is emptied,
// not closed up: with sequences in slots 0, 1 and 2, removing slot 1 leaves the third in slot 2,
// so the slot numbers in the name map stay right. A sequence added later can take the gap.
NiControllerSequencePtr NiControllerManager::RemoveSequence(NiControllerSequence *_pkSequence)
{
    if (!_pkSequence)
        return nullptr;
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (m_kSequences.GetAt(ui) != _pkSequence)
            continue;
        // Taken before the slot is cleared, as the slot may hold the last reference.
        NiControllerSequencePtr spSequence = _pkSequence;
        m_kSequences.SetAt(ui, nullptr);
        for (auto kIt = m_kNames.begin(); kIt != m_kNames.end(); ++kIt)
        {
            if (kIt->second == ui)
            {
                m_kNames.erase(kIt);
                break;
            }
        }
        spSequence->Unbind();
        spSequence->SetOwner(nullptr);
        return spSequence;
    }
    return nullptr;
}

NiControllerSequence *NiControllerManager::GetSequenceByName(const char *_pcName) const
{
    if (!_pcName)
        return nullptr;
    auto kFound = m_kNames.find(_pcName);
    return kFound != m_kNames.end() ? m_kSequences.GetAt(kFound->second) : nullptr;
}

// The source must be playing and the destination idle, which also rules out passing the same
// sequence twice. Both use the same duration, so one eases out while the other eases in; a
// duration of zero switches at once.
bool NiControllerManager::CrossFade(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration,
                                    i32x _iPriority, bool _bStartOver, f32x _fWeight,
                                    NiControllerSequence *_pkTimeSyncSeq)
{
    if (!_pkSource || !_pkDest || _pkSource->GetState() == NiControllerSequence::INACTIVE ||
        _pkDest->GetState() != NiControllerSequence::INACTIVE)
        return false;
    _pkSource->Deactivate(_fDuration);
    return _pkDest->Activate(_iPriority, _bStartOver, _fWeight, _fDuration, _pkTimeSyncSeq);
}

bool NiControllerManager::Blend(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration,
                                const char *_pcDestTextKey, i32x _iPriority, f32x _fSourceWeight, f32x _fDestWeight,
                                NiControllerSequence *_pkTimeSyncSeq)
{
    return _pkSource && _pkSource->BlendIntoKey(_pkDest, _fDuration, _pcDestTextKey, _iPriority, _fSourceWeight,
                                                _fDestWeight, _pkTimeSyncSeq);
}

bool NiControllerManager::Morph(NiControllerSequence *_pkSource, NiControllerSequence *_pkDest, f32x _fDuration,
                                i32x _iPriority, f32x _fSourceWeight, f32x _fDestWeight)
{
    return _pkSource && _pkSource->StartMorph(_pkDest, _fDuration, _iPriority, _fSourceWeight, _fDestWeight);
}

void NiControllerManager::DeactivateAll(f32x _fEaseOutTime)
{
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
            pkSequence->Deactivate(_fEaseOutTime);
    }
}

// Slot order need not follow dependencies: a sequence that follows a partner updates that partner
// first by itself. Controllers that Bind attaches to the target go behind the manager in its list,
// so they run with this frame's weights and times.
void NiControllerManager::Update(f32x _fTime)
{
    if (!GetActive())
        return;
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
            pkSequence->Update(_fTime, true);
    }
}

// ---------------------------------------------------------------------------------------
// Streaming

void NiControllerManager::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    ui8x ucCumulative = 0;
    _rkStream.ReadUInt8(ucCumulative);
    m_bCumulative = ucCumulative != 0;
    ui32x uiCount = 0;
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 4))
        return;
    // Kept with the stream so that LinkObject knows how many of the links are sequences; the
    // palette link is not counted.
    _rkStream.SetNumberOfLinkIDs(uiCount);
    for (ui32x ui = 0; ui < uiCount; ui++)
        _rkStream.ReadLinkID();
    // Taken at link time: the palette may come later in the file.
    if (_rkStream.GetFileVersion() >= VERSION_PALETTE_LINK)
        _rkStream.ReadLinkID();
}

// Other objects may still be unlinked at this point, so sequences are registered here and bound
// later in PostLinkObject. Null links are skipped and Adopt fills the first free slot: links A,
// null, B end up as A in slot 0, B in slot 1 and an empty slot 2.
void NiControllerManager::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    ui32x uiCount = _rkStream.GetNumberOfLinkIDs();
    m_kSequences.SetSize(uiCount);
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        NiControllerSequence *pkSequence = _rkStream.GetObjectFromLinkIDAs<NiControllerSequence>();
        if (!pkSequence)
            continue;
        if (pkSequence->GetOwner() && pkSequence->GetOwner() != this)
        {
            _rkStream.SetDamaged("a sequence claimed by two controller managers");
            return;
        }
        // The owner test cannot catch a repeated link, because the first Adopt made this manager
        // the owner, so the slots are searched.
        bool bListed = false;
        for (ui32x uiSlot = 0; uiSlot < m_kSequences.GetSize(); uiSlot++)
            bListed |= m_kSequences.GetAt(uiSlot) == pkSequence;
        if (bListed)
        {
            _rkStream.SetDamaged("a sequence listed twice by a controller manager");
            return;
        }
        Adopt(pkSequence);
    }
    if (_rkStream.GetFileVersion() >= VERSION_PALETTE_LINK && !_rkStream.HasFailed())
        m_spObjectPalette = _rkStream.GetObjectFromLinkIDAs<NiDefaultAVObjectPalette>();
    if (!m_spObjectPalette)
        m_spObjectPalette = new NiDefaultAVObjectPalette;
}

void NiControllerManager::PostLinkObject(NiStream &_rkStream)
{
    NiTimeController::PostLinkObject(_rkStream);
    if (m_spObjectPalette && !m_spObjectPalette->GetScene())
        m_spObjectPalette->SetScene(NiDynamicCast<NiAVObject>(m_pTarget));
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
        {
            // Old sequences are converted before they can be bound.
            pkSequence->PostLinkObject(_rkStream);
            // A file may give an item a controller whose chain leads back to this manager. Such
            // references are cut first, and Bind then looks the controller up again by object,
            // class and ID.
            pkSequence->DropControllersReaching(this);
            pkSequence->Bind(this);
        }
    }
    // Binding may put a controller in front of this one in a list the file shares with it.
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
            pkSequence->DropControllersReaching(this);
    }
}

bool NiControllerManager::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
            pkSequence->RegisterStreamables(_rkStream);
    }
    if (m_spObjectPalette)
        m_spObjectPalette->RegisterStreamables(_rkStream);
    return true;
}

void NiControllerManager::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bCumulative ? 1 : 0);
    // Counts occupied slots, not the array size, to match the loop below, which skips empty ones;
    // a mismatch would shift the links the loader reads after it.
    _rkStream.WriteUInt32(m_kSequences.GetUsedCount());
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        if (NiControllerSequence *pkSequence = m_kSequences.GetAt(ui))
            _rkStream.SaveLinkID(pkSequence);
    }
    _rkStream.SaveLinkID(m_spObjectPalette);
}

bool NiControllerManager::IsEqual(NiObject *_pkObject)
{
    if (!NiTimeController::IsEqual(_pkObject))
        return false;
    NiControllerManager *pkOther = static_cast<NiControllerManager *>(_pkObject);
    if (m_bCumulative != pkOther->m_bCumulative)
        return false;
    for (const auto &rkEntry : m_kNames)
    {
        if (!pkOther->m_kNames.count(rkEntry.first))
            return false;
    }
    // The sequences present, in slot order: a file keeps no empty slots.
    auto kPresent = [](const NiControllerManager *_pkManager) {
        std::vector<NiControllerSequence *> kList;
        for (ui32x ui = 0; ui < _pkManager->m_kSequences.GetSize(); ui++)
        {
            if (NiControllerSequence *pkSequence = _pkManager->m_kSequences.GetAt(ui))
                kList.push_back(pkSequence);
        }
        return kList;
    };
    std::vector<NiControllerSequence *> kMine = kPresent(this), kTheirs = kPresent(pkOther);
    if (kMine.size() != kTheirs.size())
        return false;
    for (size_t ui = 0; ui < kMine.size(); ui++)
    {
        if (!kMine[ui]->IsEqual(kTheirs[ui]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Cloning

NiObject *NiControllerManager::CreateClone(NiCloningProcess &_rkCloning)
{
    // Clones are registered without being bound, because the scene objects they refer to may not
    // have been cloned yet; ProcessClone binds them. Slots fill from zero, so gaps in this manager
    // do not appear in the clone.
    NiControllerManager *pkClone = new NiControllerManager;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bCumulative = m_bCumulative;
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        NiControllerSequence *pkSequence = m_kSequences.GetAt(ui);
        if (!pkSequence)
            continue;
        NiControllerSequence *pkSeqClone = static_cast<NiControllerSequence *>(pkSequence->CreateClone(_rkCloning));
        NiControllerSequencePtr spKeep = pkSeqClone;
        if (!pkSeqClone->GetOwner())
            pkClone->Adopt(pkSeqClone);
    }
    if (m_spObjectPalette)
        pkClone->m_spObjectPalette = static_cast<NiDefaultAVObjectPalette *>(m_spObjectPalette->CreateClone(_rkCloning));
    return pkClone;
}

// Second half of cloning. The order matters: the palette is processed first because Bind looks
// names up in the clone's palette, each sequence then swaps its pointers for cloned ones, and
// binding comes last, against the cloned manager.
void NiControllerManager::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiTimeController::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || !pkCloneObject)
        return;
    NiControllerManager *pkClone = static_cast<NiControllerManager *>(pkCloneObject);
    if (m_spObjectPalette)
        m_spObjectPalette->ProcessClone(_rkCloning);
    for (ui32x ui = 0; ui < m_kSequences.GetSize(); ui++)
    {
        NiControllerSequence *pkSequence = m_kSequences.GetAt(ui);
        if (!pkSequence)
            continue;
        pkSequence->ProcessClone(_rkCloning);
        NiObject *pkSeqClone = nullptr;
        if (_rkCloning.GetClone(pkSequence, pkSeqClone) && pkSeqClone)
        {
            NiControllerSequence *pkNew = static_cast<NiControllerSequence *>(pkSeqClone);
            pkNew->SetOwner(pkClone);
            pkNew->Bind(pkClone);
        }
    }
}
