// Keyframe manager: its two stream forms, KF files loaded by name and index, and embedded
// sequences built at link time.
#include "engine/animation/NiKeyframeManager.h"
#include "engine/main/NiAVObject.h"
#include "engine/main/NiStream.h"

// Reads named animation sequences from a stream and keeps them in a map by name. LoadBinary loads
// sequences from KF files at once, but for embedded ones it only records what LinkObject needs to
// fetch or build them later. Link IDs are consumed strictly in the order they were read, so the
// two methods must change together. PostLinkObject then cuts controllers that lead back to the
// manager.
NiImplementRTTI(NiKeyframeManager, NiTimeController);

namespace
{
// From this version on, an embedded entry is a single link to a finished sequence; before it, the
// entry spells out name, text keys and controllers.
constexpr ui32x VERSION_SEQUENCE_LINKS = NiStream::MakeVersion(4, 1, 0, 3);
constexpr ui8x KIND_EMBEDDED = 0;
constexpr ui8x KIND_FILE = 1;

// A KF file named by a file may only lie in that file's folder or below it: no absolute name,
// no drive and no way up.
bool KfPathFor(const NiStream &_rkStream, const std::string &_kName, std::string &_rkPath)
{
    // A colon is refused anywhere in the name, not just after a drive letter.
    if (_kName.empty() || _kName[0] == '/' || _kName[0] == '\\' || _kName.find(':') != std::string::npos)
        return false;
    size_t uiStart = 0;
    // The bound includes size() so that an empty last part after a trailing slash is still a valid
    // start for compare, which throws beyond it.
    while (uiStart <= _kName.size())
    {
        size_t uiEnd = _kName.find_first_of("/\\", uiStart);
        if (uiEnd == std::string::npos)
            uiEnd = _kName.size();
        // Only a whole part equal to ".." is refused: "a/../b" fails, while "a..b/c" passes.
        if (_kName.compare(uiStart, uiEnd - uiStart, "..") == 0)
            return false;
        uiStart = uiEnd + 1;
    }
    std::string kOuter = _rkStream.GetFileName();
    size_t uiSlash = kOuter.find_last_of("/\\");
    // The loading file "data/npc/x.nif" and the name "walk.kf" give "data/npc/walk.kf". _rkPath is
    // written on success only.
    _rkPath = (uiSlash == std::string::npos ? std::string() : kOuter.substr(0, uiSlash + 1)) + _kName;
    return true;
}

// Takes over the buffer and frees it after copying. The flag keeps a null name apart from an empty
// one, which std::string alone cannot do.
std::string TakeString(char *_pcText, bool &_rbNamed)
{
    _rbNamed = _pcText != nullptr;
    std::string kText = _pcText ? _pcText : "";
    delete[] _pcText;
    return kText;
}
} // namespace

NiObject *NiKeyframeManager::CreateClone(NiCloningProcess &)
{
    return this;
}

bool NiKeyframeManager::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

NiSequence *NiKeyframeManager::GetSequence(const char *_pcName) const
{
    // Building a std::string key from a null pointer would be undefined.
    if (!_pcName)
        return nullptr;
    auto kFound = m_kSequences.find(_pcName);
    return kFound != m_kSequences.end() ? static_cast<NiSequence *>(kFound->second) : nullptr;
}

void NiKeyframeManager::AddSequence(NiSequence *_pkSequence)
{
    // The key is a copy of the name at this moment, so renaming a sequence later does not move its
    // entry.
    if (_pkSequence && _pkSequence->GetName())
        m_kSequences[_pkSequence->GetName()] = _pkSequence;
}

void NiKeyframeManager::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    bool bOld = _rkStream.GetFileVersion() < VERSION_SEQUENCE_LINKS;
    ui32x uiCount = 0;
    // The smallest entry: a kind byte and a link (or an empty name).
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 5))
        return;
    for (ui32x ui = 0; ui < uiCount && !_rkStream.HasFailed(); ui++)
    {
        ui8x ucKind = 0;
        if (!_rkStream.ReadUInt8(ucKind))
            return;
        if (ucKind != KIND_EMBEDDED && ucKind != KIND_FILE)
        {
            // The length of an unknown entry cannot be known, so reading on would take the wrong
            // bytes for the next one.
            _rkStream.SetDamaged("a keyframe manager entry of an unknown kind");
            return;
        }
        bool bNamed = false;
        std::string kName;
        if (bOld || ucKind == KIND_FILE)
            kName = TakeString(_rkStream.LoadCString(), bNamed);
        if (ucKind == KIND_FILE)
        {
            bool bFile = false;
            std::string kFile = TakeString(_rkStream.LoadCString(), bFile);
            ui32x uiIndex = 0;
            // The index is read before the path is judged, so a refused file still leaves the
            // stream at the next entry.
            if (!_rkStream.ReadUInt32(uiIndex))
                return;
            // A missing, damaged or refused file gives no sequence; the manager still loads.
            std::string kPath;
            NiSequencePtr spSequence =
                bFile && KfPathFor(_rkStream, kFile, kPath)
                    ? NiLoadSequenceFromFile(kPath.c_str(), uiIndex, bNamed ? kName.c_str() : nullptr)
                    : nullptr;
            AddSequence(spSequence);
            continue;
        }
        if (!bOld)
        {
            // Only the number of links is kept; LinkObject fetches that many objects.
            _rkStream.ReadLinkID();
            m_uiLinkedSequences++;
            continue;
        }
        OldEntry kEntry;
        kEntry.m_kName = kName;
        kEntry.m_bNamed = bNamed;
        _rkStream.ReadUInt32(kEntry.m_uiUnused);
        // This link is the text keys, and the controller links follow in the loop below;
        // LinkObject takes them in the same order.
        _rkStream.ReadLinkID();
        ui32x uiControllers = 0;
        if (!_rkStream.ReadUInt32(uiControllers) || !_rkStream.CheckCount(uiControllers, 8))
            return;
        for (ui32x uiC = 0; uiC < uiControllers && !_rkStream.HasFailed(); uiC++)
        {
            bool bNodeNamed = false;
            // A null node name is kept as an empty one, so names and controller links stay paired.
            kEntry.m_kNodeNames.push_back(TakeString(_rkStream.LoadCString(), bNodeNamed));
            _rkStream.ReadLinkID();
        }
        m_kOldEntries.push_back(std::move(kEntry));
    }
}

void NiKeyframeManager::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(0);
}

void NiKeyframeManager::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    // One file has one version, so either this loop or the one over old entries has work, and
    // their order does not matter.
    for (ui32x ui = 0; ui < m_uiLinkedSequences && !_rkStream.HasFailed(); ui++)
        AddSequence(_rkStream.GetObjectFromLinkIDAs<NiSequence>());
    m_uiLinkedSequences = 0;
    for (const OldEntry &rkEntry : m_kOldEntries)
    {
        if (_rkStream.HasFailed())
            break;
        // An entry without a name is built as well, because its links must be consumed before the
        // next entry's. AddSequence then ignores it and the smart pointer lets it go.
        NiSequencePtr spSequence = new NiSequence(rkEntry.m_bNamed ? rkEntry.m_kName.c_str() : nullptr, 12, 12);
        spSequence->SetUnused(rkEntry.m_uiUnused);
        spSequence->SetTextKeys(_rkStream.GetObjectFromLinkIDAs<NiTextKeyExtraData>());
        for (const std::string &rkNode : rkEntry.m_kNodeNames)
            spSequence->Add(rkNode.c_str(), _rkStream.GetObjectFromLinkIDAs<NiTimeController>());
        AddSequence(spSequence);
    }
    m_kOldEntries.clear();
}

void NiKeyframeManager::PostLinkObject(NiStream &_rkStream)
{
    NiTimeController::PostLinkObject(_rkStream);
    // A sequence's controller whose chain leads back here would keep both alive for ever.
    for (auto &rkEntry : m_kSequences)
        rkEntry.second->DropControllersReaching(this);
}

void NiKeyframeManager::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiKeyframeManager::ms_RTTI.GetName()));
}
