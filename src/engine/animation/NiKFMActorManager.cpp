// KFM actor manager: creation from a KFM file, clones, the per-frame plan (transitions,
// pending blends, chains) and the prediction and dispatch of events.
#include "engine/animation/NiKFMActorManager.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// Taken off a chain step that lasts until its end key, so that the step is over shortly before the
// key is reached.
constexpr f32x CHAIN_END_LEAD = 0.0333f;
// A block yields 255 usable nodes, because its first one serves as the link between blocks.
constexpr ui32x POOL_BLOCK_NODES = 256;
const char END_KEY[] = "end";
const char START_KEY[] = "start";

typedef NiKFMActorManager::Event EventNode;

// Blocks of nodes: the first node of each block chains the blocks, the others go on the
// free list.
struct EventPool
{
    // Guards the fields below. The pool is shared by the managers of the whole process, so every
    // access to these fields takes this lock.
    std::mutex m_kLock;
    EventNode *m_pkBlocks = nullptr;
    EventNode *m_pkFree = nullptr;
    ui32x m_uiBlocks = 0;
    // Nodes handed out and not yet returned. FreeEventPool releases memory only when this is zero.
    ui32x m_uiInUse = 0;
};

EventPool &Pool()
{
    // A function-local static is built on first use, so the pool exists whenever the first node is
    // asked for.
    static EventPool s_kPool;
    return s_kPool;
}

// Takes the head of the free list and adds a block first when the list is empty. The node comes
// back with old contents, and its m_pkNext still points into the free list, so the caller must set
// every field, as InsertEvent does.
EventNode *NewNode()
{
    EventPool &rkPool = Pool();
    std::lock_guard<std::mutex> kLock(rkPool.m_kLock);
    if (!rkPool.m_pkFree)
    {
        EventNode *pkBlock = new EventNode[POOL_BLOCK_NODES];
        pkBlock[0].m_pkNext = rkPool.m_pkBlocks;
        rkPool.m_pkBlocks = pkBlock;
        rkPool.m_uiBlocks++;
        // Counting starts at 1 because node 0 holds the link to the previous block. If it were
        // handed out, a queue would overwrite that link and FreeEventPool would lose the older
        // blocks.
        for (ui32x ui = 1; ui < POOL_BLOCK_NODES; ui++)
        {
            pkBlock[ui].m_pkNext = rkPool.m_pkFree;
            rkPool.m_pkFree = &pkBlock[ui];
        }
    }
    EventNode *pkNode = rkPool.m_pkFree;
    rkPool.m_pkFree = pkNode->m_pkNext;
    rkPool.m_uiInUse++;
    return pkNode;
}

// Returns a whole list, following m_pkNext to its end under a single lock. To free one node out of
// a queue, the caller must cut its link first, as DispatchEvents does.
void FreeNodes(EventNode *_pkFirst)
{
    if (!_pkFirst)
        return;
    EventPool &rkPool = Pool();
    std::lock_guard<std::mutex> kLock(rkPool.m_kLock);
    while (_pkFirst)
    {
        // The successor is read before the link is redirected into the free list, otherwise the
        // rest of the list would be lost.
        EventNode *pkNext = _pkFirst->m_pkNext;
        _pkFirst->m_pkNext = rkPool.m_pkFree;
        rkPool.m_pkFree = _pkFirst;
        rkPool.m_uiInUse--;
        _pkFirst = pkNext;
    }
}

const char *KeyOrStart(const char *_pcKey)
{
    return _pcKey ? _pcKey : START_KEY;
}
} // namespace

void NiKFMActorManager::FreeEventPool()
{
    EventPool &rkPool = Pool();
    std::lock_guard<std::mutex> kLock(rkPool.m_kLock);
    // Nodes still queued by a live manager keep their blocks.
    if (rkPool.m_uiInUse)
        return;
    while (rkPool.m_pkBlocks)
    {
        // The link lives inside the block itself, so it has to be read before the block is
        // deleted.
        EventNode *pkNext = rkPool.m_pkBlocks->m_pkNext;
        delete[] rkPool.m_pkBlocks;
        rkPool.m_pkBlocks = pkNext;
    }
    // The free list pointed into the deleted blocks. Clearing it makes the next NewNode allocate a
    // new block.
    rkPool.m_pkFree = nullptr;
    rkPool.m_uiBlocks = 0;
}

ui32x NiKFMActorManager::GetEventPoolBlockCount()
{
    EventPool &rkPool = Pool();
    std::lock_guard<std::mutex> kLock(rkPool.m_kLock);
    return rkPool.m_uiBlocks;
}

// ---------------------------------------------------------------------------------------
// Creation

NiKFMActorManager::NiKFMActorManager(NiKFMTool *_pkTool) : m_spTool(_pkTool)
{
    m_kRegistrations.reserve(3);
    Reset();
}

NiKFMActorManager::~NiKFMActorManager()
{
    // Hands the queued nodes back to the pool. Without this the in-use count would stay above zero
    // and FreeEventPool could not release anything again.
    ClearEvents();
}

NiKFMActorManager *NiKFMActorManager::Create(const char *_pcKFMFilename, bool _bCumulativeAnimations,
                                             bool _bLoadAllSequences, NiStream *_pkStream)
{
    // The smart pointer owns the tool, so it is released on the early return. A null file name and
    // a KFM file that fails to load both give nullptr.
    NiKFMToolPtr spTool = new NiKFMTool;
    if (!_pcKFMFilename || spTool->LoadFile(_pcKFMFilename) != NiKFMTool::KFM_SUCCESS)
        return nullptr;
    // Drive and folder of the KFM file.
    std::string kPath = _pcKFMFilename;
    // The folder keeps its trailing slash: "Data\Actor\a.kfm" gives "Data\Actor\", and a bare file
    // name gives an empty base path.
    size_t uiSlash = kPath.find_last_of("\\/");
    spTool->SetBasePath(uiSlash == std::string::npos ? "" : kPath.substr(0, uiSlash + 1).c_str());

    NiKFMActorManager *pkManager = new NiKFMActorManager(spTool);
    NiStream kOwnStream;
    NiStream &rkStream = _pkStream ? *_pkStream : kOwnStream;
    if (!pkManager->LoadModel(_bCumulativeAnimations, rkStream))
    {
        delete pkManager;
        return nullptr;
    }
    // LoadAllSequences reports nothing back, so a sequence that fails to load does not make the
    // creation fail. Its code is then unknown to GetSequence, and SetTargetAnimation refuses it.
    if (_bLoadAllSequences)
        pkManager->LoadAllSequences(rkStream);
    return pkManager;
}

// The first controller of the class met in a depth-first walk of the scene.
static NiTimeController *fn_pkFindController(NiAVObject *_pkObject, const NiRTTI *_pkRTTI)
{
    if (!_pkObject)
        return nullptr;
    // The object's own controllers are tried before its children, so the one nearest the root
    // along a branch wins.
    if (NiTimeController *pkFound = _pkObject->GetController(_pkRTTI))
        return pkFound;
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
    {
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
        {
            // A child slot may be empty. The null test at the top of the recursive call covers
            // that.
            if (NiTimeController *pkFound = fn_pkFindController(pkNode->GetAt(ui), _pkRTTI))
                return pkFound;
        }
    }
    return nullptr;
}

NiControllerManager *NiKFMActorManager::FindControllerManager(NiAVObject *_pkObject)
{
    // The cast relies on the walk having searched for exactly this RTTI; a missing controller
    // stays null through it.
    return static_cast<NiControllerManager *>(fn_pkFindController(_pkObject, &NiControllerManager::ms_RTTI));
}

NiBoneLODController *NiKFMActorManager::FindBoneLODController(NiAVObject *_pkObject)
{
    return static_cast<NiBoneLODController *>(fn_pkFindController(_pkObject, &NiBoneLODController::ms_RTTI));
}

bool NiKFMActorManager::LoadModel(bool _bCumulativeAnimations, NiStream &_rkStream)
{
    // Playback state is cleared before the paths are checked, so a failed load also stops what was
    // playing. The scene, manager and bone controller members are replaced only after every check
    // has passed.
    Reset();
    const char *pcPath = m_spTool->GetFullModelPath();
    const char *pcRoot = m_spTool->GetModelRoot();
    if (!pcPath || !pcRoot)
        return false;
    std::string kPath = pcPath;
    if (!_rkStream.Load(kPath.c_str()) || _rkStream.GetRootObjectCount() == 0)
        return false;
    NiAVObject *pkScene = NiDynamicCast<NiAVObject>(_rkStream.GetRootObjectAt(0));
    if (!pkScene)
        return false;
    NiPointer<NiAVObject> spScene = pkScene;
    NiAVObject *pkModelRoot = pkScene->FindByName(pcRoot);
    if (!pkModelRoot)
        return false;
    NiControllerManagerPtr spNew = new NiControllerManager(pkModelRoot, _bCumulativeAnimations);
    if (m_spManager)
    {
        for (ui32x ui = 0; ui < m_spManager->GetSequenceSlotCount(); ui++)
        {
            // The local smart pointer holds the sequence between its removal from the old manager
            // and its addition to the new one, when neither manager refers to it.
            NiControllerSequencePtr spSequence = m_spManager->RemoveSequence(m_spManager->GetSequenceAt(ui));
            if (spSequence)
                spNew->AddSequence(spSequence, spSequence->GetName(), true);
        }
    }
    m_spSceneRoot = spScene;
    m_spManager = spNew;
    m_spBoneLOD = FindBoneLODController(spScene);
    return true;
}

void NiKFMActorManager::LoadAllSequences(NiStream &_rkStream)
{
    ui32x *puiCodes = nullptr;
    ui32x uiCount = 0;
    m_spTool->GetSequenceCodes(puiCodes, uiCount);
    std::string kLastPath;
    bool bAnyLoaded = false;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        const char *pcPath = m_spTool->GetFullKFFilename(puiCodes[ui]);
        std::string kPath = pcPath ? pcPath : "";
        // Neighbouring codes that share a KF file reuse what the stream already holds. Paths a, a,
        // b cost two loads, while a, b, a cost three, since only the previous path is remembered.
        bool bLoadFile = !bAnyLoaded || kPath != kLastPath;
        if (bLoadFile)
        {
            kLastPath = kPath;
            bAnyLoaded = true;
        }
        LoadSequence(puiCodes[ui], _rkStream, bLoadFile);
    }
    // GetSequenceCodes allocated the array and leaves it to the caller to free.
    delete[] puiCodes;
}

// Without _bLoadFile the stream must already hold the KF file of this code. The record's animation
// index picks the sequence inside it, and the result is filed under the code so that GetSequence
// finds it.
bool NiKFMActorManager::LoadSequence(SequenceID _uiCode, NiStream &_rkStream, bool _bLoadFile)
{
    NiKFMTool::Sequence *pkRecord = m_spTool->GetSequence(_uiCode);
    if (!pkRecord || !m_spManager)
        return false;
    if (_bLoadFile)
    {
        const char *pcPath = m_spTool->GetFullKFFilename(_uiCode);
        if (!pcPath)
            return false;
        std::string kPath = pcPath;
        if (!_rkStream.Load(kPath.c_str()))
            return false;
    }
    NiControllerSequence *pkSequence = m_spManager->AddSequenceFromStream(_rkStream, pkRecord->m_uiAnimIndex);
    if (!pkSequence)
        return false;
    m_kSequences[_uiCode] = pkSequence;
    return true;
}

NiKFMActorManager *NiKFMActorManager::Clone()
{
    if (!m_spSceneRoot)
        return nullptr;
    NiCloningProcess kCloning;
    // The clone's sequences are looked up by name further down, so the copies must keep the names
    // of their originals.
    kCloning.m_eCopyType = NiCloningProcess::COPY_EXACT;
    NiPointer<NiObject> spCloneObject = m_spSceneRoot->CloneWithProcess(kCloning);
    NiAVObject *pkScene = NiDynamicCast<NiAVObject>(spCloneObject);
    if (!pkScene)
        return nullptr;
    // The clone shares the tool, the callback and the registration objects with this manager but
    // plays its own scene. Its constructor resets the playback state, so it starts with no target
    // and no current sequence, whatever this manager is playing.
    NiKFMActorManager *pkClone = new NiKFMActorManager(m_spTool);
    pkClone->m_spSceneRoot = pkScene;
    pkClone->m_spManager = FindControllerManager(pkScene);
    pkClone->m_spBoneLOD = FindBoneLODController(pkScene);
    pkClone->m_spCallback = m_spCallback;
    if (pkClone->m_spManager)
    {
        for (const auto &rkEntry : m_kSequences)
        {
            // The map here points at this manager's sequences, so the clone's map is rebuilt from
            // the sequences of its own controller manager. A code whose name is not found there is
            // left out.
            if (NiControllerSequence *pkSequence = pkClone->m_spManager->GetSequenceByName(rkEntry.second->GetName()))
                pkClone->m_kSequences[rkEntry.first] = pkSequence;
        }
    }
    pkClone->m_kRegistrations = m_kRegistrations;
    // The registrations were copied without RegisterCallback, so the flag is raised by hand for
    // the clone's first Update to predict its events.
    pkClone->m_bEventsDirty = !m_kRegistrations.empty();
    return pkClone;
}

// Returns to the state in which nothing plays. FLT_MAX and -FLT_MAX stand for "no time": a
// transition start of FLT_MAX with an end of -FLT_MAX is an empty interval. The loaded sequences,
// the callback and the registrations stay as they are.
void NiKFMActorManager::Reset()
{
    m_uiTargetID = SEQID_NONE;
    m_fCurrentTime = -FLT_MAX;
    m_bEventsDirty = false;
    m_fEventsValidUntil = FLT_MAX;
    m_eTransitionState = NO_TRANSITION;
    m_bBlendPending = false;
    m_fTransitionStart = FLT_MAX;
    m_fTransitionEnd = -FLT_MAX;
    m_fSourcePosition = -FLT_MAX;
    m_pcBlendTargetKey = nullptr;
    m_uiCurrentID = SEQID_NONE;
    m_spCurrentSequence = nullptr;
    m_uiNextID = SEQID_NONE;
    m_spNextSequence = nullptr;
    m_bChainActive = false;
    m_fChainStepEnd = -FLT_MAX;
    m_kChainIDs.clear();
    m_kChainDurations.clear();
    ClearEvents();
    // The constructor calls Reset before there is a controller manager, hence the test.
    if (m_spManager)
        m_spManager->DeactivateAll(0.0f);
}

NiControllerSequence *NiKFMActorManager::GetSequence(SequenceID _uiCode) const
{
    auto kIt = m_kSequences.find(_uiCode);
    return kIt == m_kSequences.end() ? nullptr : static_cast<NiControllerSequence *>(kIt->second);
}

// Only records the wish; Update acts on it. While a transition or a chain runs, Update does not
// read the target, so a new one waits until that is over. SEQID_NONE is accepted and makes Update
// stop the current sequence, whereas an unknown code is refused and the old target stays.
bool NiKFMActorManager::SetTargetAnimation(SequenceID _uiCode)
{
    if (_uiCode == m_uiTargetID)
        return true;
    if (_uiCode != SEQID_NONE && !GetSequence(_uiCode))
        return false;
    m_uiTargetID = _uiCode;
    m_bEventsDirty = true;
    return true;
}

void NiKFMActorManager::RegisterCallback(EventType _eType, SequenceID _uiCode, const char *_pcTextKey)
{
    // Duplicates are not filtered out: registering the same event twice queues it twice, and the
    // callback is then called for both.
    m_kRegistrations.push_back(new Registration(_eType, _uiCode, _pcTextKey));
    m_bEventsDirty = true;
}

// ---------------------------------------------------------------------------------------
// The plan

void NiKFMActorManager::Finish()
{
    // Each path through Update ends here, so several changes within one frame cost a single
    // rebuild, made once the plan is settled.
    if (m_bEventsDirty)
    {
        m_bEventsDirty = false;
        RebuildEvents();
    }
}

bool NiKFMActorManager::StartBlend(f32x _fTime, f32x _fDuration)
{
    bool bStarted = m_spManager->Blend(m_spCurrentSequence, m_spNextSequence, _fDuration, m_pcBlendTargetKey, 0, 1.0f,
                                       1.0f, nullptr);
    // The end is counted from the frame in which the blend really starts. A blend of 0.3 planned
    // for 5.0 but reached by the frame at 5.02 ends at 5.32. The times are set even when the blend
    // is refused; SwitchAtOnce then clears them.
    m_fTransitionStart = _fTime;
    m_fTransitionEnd = _fTime + _fDuration;
    return bStarted;
}

// A transition the controller manager refuses (unmatched morph keys, a missing target key)
// would end with a sequence that never started: the character switches at once instead.
void NiKFMActorManager::SwitchAtOnce(SequenceID _uiCode, NiControllerSequence *_pkSequence)
{
    // Zero ease times make the exchange immediate: the old sequence stops and the new one starts
    // within the same call. A null sequence leaves nothing playing.
    if (m_spCurrentSequence)
        m_spCurrentSequence->Deactivate(0.0f);
    if (_pkSequence)
        _pkSequence->Activate(0, true, 1.0f, 0.0f, nullptr);
    m_eTransitionState = NO_TRANSITION;
    m_bBlendPending = false;
    m_uiCurrentID = _uiCode;
    m_spCurrentSequence = _pkSequence;
    m_uiNextID = SEQID_NONE;
    m_spNextSequence = nullptr;
    m_fTransitionStart = FLT_MAX;
    m_fTransitionEnd = -FLT_MAX;
    m_bEventsDirty = true;
}

// Advances the plan by one frame. Due events go out first, because they were predicted from the
// plan as it stood; a target set inside a callback is therefore already seen below. A running
// transition comes next and blocks the rest, then a chain, and last the target.
void NiKFMActorManager::Update(f32x _fTime)
{
    m_fCurrentTime = _fTime;
    DispatchEvents();
    if (!m_spManager)
    {
        Finish();
        return;
    }

    if (m_eTransitionState != NO_TRANSITION)
    {
        // The start key of a waiting blend has been reached. The planned length is passed by
        // value, so StartBlend can overwrite the start and end times it was computed from.
        if (m_bBlendPending && _fTime >= m_fTransitionStart)
        {
            m_bBlendPending = false;
            if (m_eTransitionState == BLENDING && !StartBlend(_fTime, m_fTransitionEnd - m_fTransitionStart))
                SwitchAtOnce(m_uiNextID, m_spNextSequence);
        }
        // The state is tested again because SwitchAtOnce may just have ended the transition. It
        // leaves the end at -FLT_MAX, so the time test alone would pass and replace the new
        // current sequence with the cleared next one.
        if (m_eTransitionState != NO_TRANSITION && _fTime > m_fTransitionEnd)
        {
            m_eTransitionState = NO_TRANSITION;
            m_uiCurrentID = m_uiNextID;
            m_spCurrentSequence = m_spNextSequence;
            m_uiNextID = SEQID_NONE;
            m_spNextSequence = nullptr;
            m_fTransitionStart = FLT_MAX;
            m_fTransitionEnd = -FLT_MAX;
            m_bEventsDirty = true;
        }
        Finish();
        return;
    }

    // The last queued event has passed, so the queue has nothing more to offer and later
    // occurrences must be predicted.
    if (_fTime > m_fEventsValidUntil)
        m_bEventsDirty = true;

    SequenceID uiWanted;
    // A step end of -FLT_MAX marks that the front entry has been reached and its stay is not yet
    // known. The entry is popped here and its stay computed. With entries 2, 3, 4 and sequence 2
    // just reached, 2 is popped and 3 becomes the next goal.
    if (m_bChainActive && m_fChainStepEnd == -FLT_MAX)
    {
        if (m_kChainIDs.empty())
        {
            m_bChainActive = false;
            Finish();
            return;
        }
        SequenceID uiCode = m_kChainIDs.front();
        f32x fDuration = m_kChainDurations.front();
        m_kChainIDs.erase(m_kChainIDs.begin());
        m_kChainDurations.erase(m_kChainDurations.begin());
        if (!m_kChainIDs.empty())
        {
            if (fDuration == NiKFMTool::CHAIN_UNTIL_END)
            {
                // The stay lasts until the current sequence's end key, less the lead. At time 10
                // with the end key at 12 it is 1.9667, so the step ends at 11.9667. With no end
                // key, or one too close, the stay is zero.
                f32x fEnd = m_spCurrentSequence ? m_spCurrentSequence->TimeOfTextKey(END_KEY, _fTime) : -FLT_MAX;
                fDuration = fEnd == -FLT_MAX ? 0.0f : fEnd - _fTime - CHAIN_END_LEAD;
                if (fDuration < 0.0f)
                    fDuration = 0.0f;
            }
            m_fChainStepEnd = _fTime + fDuration;
            Finish();
            return;
        }
        // The popped entry was the last one, which ends the chain. Its duration is not waited out.
        m_bChainActive = false;
        m_fChainStepEnd = -FLT_MAX;
        uiWanted = uiCode;
    }
    else if (m_bChainActive)
    {
        if (_fTime <= m_fChainStepEnd || m_kChainIDs.empty())
        {
            Finish();
            return;
        }
        // The entry is looked at but not popped. Setting the step end back to -FLT_MAX makes the
        // branch above pop it once the transition to it is over.
        uiWanted = m_kChainIDs.front();
        m_fChainStepEnd = -FLT_MAX;
    }
    else
        uiWanted = m_uiTargetID;

    if (uiWanted == m_uiCurrentID)
    {
        Finish();
        return;
    }
    // Stopping needs no transition: the current sequence is deactivated with no ease-out.
    if (uiWanted == SEQID_NONE)
    {
        m_uiCurrentID = SEQID_NONE;
        if (m_spCurrentSequence)
            m_spCurrentSequence->Deactivate(0.0f);
        m_spCurrentSequence = nullptr;
        m_bEventsDirty = true;
        Finish();
        return;
    }
    // Nothing is playing, so there is nothing to transition from and the wanted sequence is
    // activated directly.
    if (m_uiCurrentID == SEQID_NONE)
    {
        NiControllerSequence *pkSequence = GetSequence(uiWanted);
        if (pkSequence)
        {
            pkSequence->Activate(0, true, 1.0f, 0.0f, nullptr);
            m_uiCurrentID = uiWanted;
            m_spCurrentSequence = pkSequence;
            m_bEventsDirty = true;
        }
        Finish();
        return;
    }
    bool bExists = false;
    // With no transition defined between the two, the current sequence simply plays on. The target
    // is kept, so the question is asked again on the next Update.
    if (m_spTool->HasTransition(m_uiCurrentID, uiWanted, bExists) != NiKFMTool::KFM_SUCCESS || !bExists)
    {
        Finish();
        return;
    }

    NiKFMTool::Transition *pkTransition = m_spTool->GetTransition(m_uiCurrentID, uiWanted);
    // A chain is unrolled into two parallel lists, with the real target appended. From 1 to 4
    // through 2 and 3 the lists hold 2, 3, 4, and the code below then plans the first hop, 1 to 2.
    // The two lists must stay the same length, as Update and Walk index them together.
    if (m_spTool->GetEffectiveType(pkTransition) == NiKFMTool::TYPE_CHAIN)
    {
        m_kChainIDs.clear();
        m_kChainDurations.clear();
        for (const NiKFMTool::ChainInfo &rkItem : pkTransition->m_kChain)
        {
            m_kChainIDs.push_back(rkItem.m_uiSequenceID);
            m_kChainDurations.push_back(rkItem.m_fDuration);
        }
        m_kChainIDs.push_back(uiWanted);
        m_kChainDurations.push_back(NiKFMTool::CHAIN_UNTIL_END);
        uiWanted = m_kChainIDs.front();
        pkTransition = m_spTool->GetTransition(m_uiCurrentID, uiWanted);
        m_fChainStepEnd = -FLT_MAX;
        m_bChainActive = true;
        if (!pkTransition || uiWanted == m_uiCurrentID)
        {
            // The first step leads nowhere: the chain is walked from the current sequence.
            m_fChainStepEnd = -FLT_MAX;
            Finish();
            return;
        }
    }
    NiControllerSequence *pkWanted = GetSequence(uiWanted);
    // The chain cannot go on without this sequence, so it is dropped and the current sequence
    // keeps playing.
    if (!pkWanted)
    {
        m_bChainActive = false;
        m_kChainIDs.clear();
        m_kChainDurations.clear();
        Finish();
        return;
    }

    const i32x eType = m_spTool->GetEffectiveType(pkTransition);
    const f32x fDuration = m_spTool->GetEffectiveDuration(pkTransition);
    m_fTransitionStart = _fTime;
    m_pcBlendTargetKey = nullptr;
    if (eType == NiKFMTool::TYPE_BLEND && !pkTransition->m_kTextKeyPairs.empty())
    {
        // The key times below are asked for relative to _fTime, so the source is brought to that
        // time first.
        m_spCurrentSequence->Update(_fTime, false);
        m_fTransitionStart = FLT_MAX;
        for (const NiKFMTool::TextKeyPair &rkPair : pkTransition->m_kTextKeyPairs)
        {
            // A pair with no start key needs no waiting, so it wins over any key found before it.
            if (!rkPair.GetStartKey())
            {
                m_fTransitionStart = _fTime;
                m_pcBlendTargetKey = rkPair.GetTargetKey();
                break;
            }
            f32x fKey = m_spCurrentSequence->TimeOfTextKey(rkPair.GetStartKey(), _fTime);
            // Keeps the earliest key that is not already past. At time 4.0, with start keys coming
            // at 4.6 and 4.2, the blend is planned for 4.2 with that pair's target key. The target
            // key is a bare pointer into the tool's transition, which m_spTool keeps alive.
            if (fKey != -FLT_MAX && fKey >= _fTime && fKey < m_fTransitionStart)
            {
                m_fTransitionStart = fKey;
                m_pcBlendTargetKey = rkPair.GetTargetKey();
            }
        }
        // No start key can come: the blend starts now and lands at the first pair's key.
        if (m_fTransitionStart == FLT_MAX)
        {
            m_fTransitionStart = _fTime;
            m_pcBlendTargetKey = pkTransition->m_kTextKeyPairs[0].GetTargetKey();
        }
    }
    m_fTransitionEnd = m_fTransitionStart + fDuration;
    pkWanted->Update(_fTime, false);

    bool bStarted = true;
    switch (eType)
    {
    case NiKFMTool::TYPE_CROSSFADE:
        // The source's position when the transition begins, in its own scaled time. Walk starts
        // its predictions from it.
        m_fSourcePosition = m_spCurrentSequence->GetLastScaledTime();
        bStarted = m_spManager->CrossFade(m_spCurrentSequence, pkWanted, fDuration, 0, true, 1.0f, nullptr);
        m_eTransitionState = CROSSFADING;
        break;
    case NiKFMTool::TYPE_MORPH:
        m_fSourcePosition = m_spCurrentSequence->GetLastScaledTime();
        bStarted = m_spManager->Morph(m_spCurrentSequence, pkWanted, fDuration, 0, 1.0f, 1.0f);
        m_eTransitionState = MORPHING;
        break;
    case NiKFMTool::TYPE_BLEND:
        m_fSourcePosition = m_spCurrentSequence->GetLastScaledTime();
        // StartBlend reads m_spNextSequence, so the next sequence has to be set before the call
        // rather than after the switch as for the other types.
        m_uiNextID = uiWanted;
        m_spNextSequence = pkWanted;
        if (m_fTransitionStart == _fTime)
            bStarted = StartBlend(_fTime, fDuration);
        else
        {
            // The blend begins later, so the recorded source position is moved ahead by the wait,
            // converted to the sequence's scaled time.
            m_fSourcePosition = m_spCurrentSequence->ComputeScaledTime(m_fTransitionStart - _fTime, false) +
                                m_spCurrentSequence->GetLastScaledTime();
            m_bBlendPending = true;
        }
        m_eTransitionState = BLENDING;
        break;
    default:
        break;
    }
    if (!bStarted)
    {
        SwitchAtOnce(uiWanted, pkWanted);
        Finish();
        return;
    }
    m_uiNextID = uiWanted;
    m_spNextSequence = pkWanted;
    m_bEventsDirty = true;
    Finish();
}

// ---------------------------------------------------------------------------------------
// Events

void NiKFMActorManager::ClearEvents()
{
    FreeNodes(m_pkEvents);
    m_pkEvents = nullptr;
}

void NiKFMActorManager::InsertEvent(f32x _fTime, EventType _eType, SequenceID _uiCode, const char *_pcTextKey)
{
    // The node comes with stale contents, so each field is set here. The text key is stored as a
    // pointer and not copied: it is either a constant or the string held by a registration.
    EventNode *pkNode = NewNode();
    pkNode->m_fTime = _fTime;
    pkNode->m_eType = _eType;
    pkNode->m_uiCode = _uiCode;
    pkNode->m_pcTextKey = _pcTextKey;
    EventNode **ppkAt = &m_pkEvents;
    // Keeps the queue in ascending time. The <= puts a new event behind those of equal time, so
    // ties go out in the order they were inserted.
    while (*ppkAt && (*ppkAt)->m_fTime <= _fTime)
        ppkAt = &(*ppkAt)->m_pkNext;
    pkNode->m_pkNext = *ppkAt;
    *ppkAt = pkNode;
}

// Throws the queue away and predicts it afresh from the current plan. A registration yields at
// most one event per sequence, its next occurrence; the one after that is found by the rebuild
// that follows its dispatch.
void NiKFMActorManager::RebuildEvents()
{
    ClearEvents();
    for (const NiPointer<Registration> &rkRegistration : m_kRegistrations)
    {
        // An end-of-sequence registration is a text key event on "end", whatever key it was
        // registered with.
        const char *pcKey = rkRegistration->m_eType == END_OF_SEQUENCE ? END_KEY : rkRegistration->GetTextKey();
        if (rkRegistration->m_uiCode == SEQID_ANY)
        {
            for (const auto &rkEntry : m_kSequences)
            {
                f32x fTime = PredictEvent(rkRegistration->m_eType, rkEntry.first, pcKey);
                if (fTime != -FLT_MAX)
                    InsertEvent(fTime, rkRegistration->m_eType, rkEntry.first, pcKey);
            }
        }
        else
        {
            f32x fTime = PredictEvent(rkRegistration->m_eType, rkRegistration->m_uiCode, pcKey);
            if (fTime != -FLT_MAX)
                InsertEvent(fTime, rkRegistration->m_eType, rkRegistration->m_uiCode, pcKey);
        }
    }
    // The queue is good up to its last event. An empty queue stays valid without limit, until
    // something raises the dirty flag.
    m_fEventsValidUntil = FLT_MAX;
    for (const EventNode *pkNode = m_pkEvents; pkNode; pkNode = pkNode->m_pkNext)
    {
        if (!pkNode->m_pkNext)
            m_fEventsValidUntil = pkNode->m_fTime;
    }
}

void NiKFMActorManager::DispatchEvents()
{
    // With no callback the events are left in the queue.
    if (!m_spCallback || !m_pkEvents)
        return;
    bool bAny = false;
    // The comparison is strict, so an event at exactly the current time waits for the next Update.
    // The head is read anew on each pass because a callback may change the queue.
    while (m_pkEvents && m_pkEvents->m_fTime < m_fCurrentTime)
    {
        EventNode *pkNode = m_pkEvents;
        m_pkEvents = pkNode->m_pkNext;
        // FreeNodes releases everything linked behind its argument, so the node is cut off first.
        // Its fields are copied and the node returned before the callback runs, so a callback that
        // clears the queue cannot reach it.
        pkNode->m_pkNext = nullptr;
        const f32x fTime = pkNode->m_fTime;
        const SequenceID uiCode = pkNode->m_uiCode;
        const EventType eType = pkNode->m_eType;
        const char *pcKey = pkNode->m_pcTextKey;
        FreeNodes(pkNode);
        bAny = true;
        switch (eType)
        {
        case ANIM_ACTIVATED:
            m_spCallback->OnSequenceActivated(this, uiCode, m_fCurrentTime, fTime);
            break;
        case ANIM_DEACTIVATED:
            m_spCallback->OnSequenceDeactivated(this, uiCode, m_fCurrentTime, fTime);
            break;
        case TEXT_KEY_EVENT:
            m_spCallback->OnTextKey(this, uiCode, pcKey, m_fCurrentTime, fTime);
            break;
        case END_OF_SEQUENCE:
            m_spCallback->OnSequenceEnd(this, uiCode, m_fCurrentTime, fTime);
            break;
        }
    }
    // A dispatched event may occur again, for instance in the next cycle of a looping sequence, so
    // new predictions are needed.
    if (bAny)
        m_bEventsDirty = true;
}

bool NiKFMActorManager::InChain(SequenceID _uiCode) const
{
    for (SequenceID uiCode : m_kChainIDs)
    {
        if (uiCode == _uiCode)
            return true;
    }
    return false;
}

// Gives the absolute time of the next such event, or -FLT_MAX when the plan holds none. A text key
// event without a key has no time.
f32x NiKFMActorManager::PredictEvent(EventType _eType, SequenceID _uiCode, const char *_pcTextKey)
{
    switch (_eType)
    {
    case ANIM_ACTIVATED:
        return PredictActivation(_uiCode);
    case ANIM_DEACTIVATED:
        return PredictDeactivation(_uiCode);
    case TEXT_KEY_EVENT:
    case END_OF_SEQUENCE:
        return _pcTextKey ? PredictTextKey(_uiCode, _pcTextKey) : -FLT_MAX;
    }
    return -FLT_MAX;
}

// The walk of the plan: the current hop, then the chain lists from their second entry.
struct NiKFMActorManager::Walk
{
    NiKFMActorManager &m_rkOwner;
    // Position in the sequence last reached at which its incoming transition completes. m_fLeave
    // is the position at which the walk leaves it again; both are in that sequence's own key time,
    // not in seconds.
    f32x m_fLand = 0.0f;
    f32x m_fLeave = 0.0f;
    SequenceID m_uiPrevious;
    // Entry 0 is the sequence the running transition already leads to, which the constructor
    // handles, so the steps begin at entry 1.
    size_t m_uiEntry = 1;
    bool m_bValid;

    explicit Walk(NiKFMActorManager &_rkOwner) : m_rkOwner(_rkOwner), m_uiPrevious(_rkOwner.m_uiNextID)
    {
        f32x fP = _rkOwner.m_fSourcePosition == -FLT_MAX ? 0.0f : _rkOwner.m_fSourcePosition;
        HopTiming kHop;
        // The source position is passed both as landing and as leaving point, because the current
        // sequence is being left already and has no stay to count.
        m_bValid = _rkOwner.ComputeHop(_rkOwner.m_uiCurrentID, _rkOwner.m_uiNextID, fP, fP, kHop);
        if (!m_bValid)
            return;
        m_fLand = kHop.m_fLanding;
        m_fLeave = _rkOwner.m_kChainIDs.empty()
                       ? 0.0f
                       : m_fLand + Stay(_rkOwner.m_kChainDurations[0], _rkOwner.m_spNextSequence, m_fLand);
    }
    // How far a sequence advances during its stay, in its own key time. A duration of 0.5 at
    // frequency 2 and phase 0 advances it by 1.0. Until the end, with keys from 0 to 3 and a
    // landing at 1, it is 2.
    static f32x Stay(f32x _fDuration, NiControllerSequence *_pkSequence, f32x _fLand)
    {
        if (!_pkSequence)
            return 0.0f;
        if (_fDuration != NiKFMTool::CHAIN_UNTIL_END)
            return _fDuration * _pkSequence->GetFrequency() + _pkSequence->GetPhase();
        return _pkSequence->GetEndKeyTime() - _pkSequence->GetBeginKeyTime() - _fLand;
    }
    bool HasStep() const { return m_bValid && m_uiEntry < m_rkOwner.m_kChainIDs.size(); }
    // One step: false when its hop gives no times.
    bool Step(HopTiming &_rkHop, SequenceID &_ruiCode)
    {
        _ruiCode = m_rkOwner.m_kChainIDs[m_uiEntry];
        // A hop without times also invalidates the walk, so HasStep answers false from then on.
        if (!m_rkOwner.ComputeHop(m_uiPrevious, _ruiCode, m_fLand, m_fLeave, _rkHop))
            return m_bValid = false;
        return true;
    }
    void Advance(const HopTiming &_rkHop, SequenceID _uiCode)
    {
        m_fLand = _rkHop.m_fLanding;
        // Uses the entry just reached, so it must run before m_uiEntry is increased. Callers that
        // need the previous landing point have to read it before calling Advance.
        m_fLeave = m_fLand + Stay(m_rkOwner.m_kChainDurations[m_uiEntry], m_rkOwner.GetSequence(_uiCode), m_fLand);
        m_uiPrevious = _uiCode;
        m_uiEntry++;
    }
};

f32x NiKFMActorManager::PredictActivation(SequenceID _uiCode)
{
    if (_uiCode == m_uiCurrentID)
        return -FLT_MAX;
    // A sequence counts as activated when the transition into it is complete, not when it starts.
    if (_uiCode == m_uiNextID && m_spNextSequence)
        return m_fTransitionEnd;
    if (!m_spNextSequence || !InChain(_uiCode))
        return -FLT_MAX;
    f32x fAcc = m_fTransitionEnd;
    Walk kWalk(*this);
    while (kWalk.HasStep())
    {
        HopTiming kHop;
        SequenceID uiCode;
        if (!kWalk.Step(kHop, uiCode))
            return -FLT_MAX;
        // Each completion covers the stay in the previous sequence plus the transition out of it.
        // If the running transition ends at 10.0, a stay of 1.0 and a transition of 0.3 give 11.3.
        fAcc += kHop.m_fCompletion;
        if (uiCode == _uiCode)
            return fAcc;
        kWalk.Advance(kHop, uiCode);
    }
    return -FLT_MAX;
}

f32x NiKFMActorManager::PredictDeactivation(SequenceID _uiCode)
{
    if (_uiCode == m_uiCurrentID)
    {
        // The current sequence counts as deactivated when the transition away from it begins. Once
        // that moment is past there is nothing left to predict.
        if (m_spNextSequence)
            return m_fCurrentTime <= m_fTransitionStart ? m_fTransitionStart : -FLT_MAX;
        return -FLT_MAX;
    }
    // The next sequence has no known end unless a chain leads on from it.
    if (!m_spNextSequence || (_uiCode == m_uiNextID && m_kChainIDs.empty()) || !InChain(_uiCode))
        return -FLT_MAX;
    NiKFMTool::Transition *pkCurrent = m_spTool->GetTransition(m_uiCurrentID, m_uiNextID);
    if (!pkCurrent)
        return -FLT_MAX;
    f32x fAcc = m_fTransitionStart;
    f32x fPreviousDuration = m_spTool->GetEffectiveDuration(pkCurrent);
    Walk kWalk(*this);
    while (kWalk.HasStep())
    {
        HopTiming kHop;
        SequenceID uiCode;
        SequenceID uiPrevious = kWalk.m_uiPrevious;
        if (!kWalk.Step(kHop, uiCode))
            return -FLT_MAX;
        // Adds the transition into the previous sequence and the stay there. With a start at 10.0,
        // a transition of 0.3, a landing at 0 and a departure at 1.0, the previous sequence is
        // left at 11.3. This must precede Advance, which overwrites m_fLand.
        fAcc += kHop.m_fSourceStart - kWalk.m_fLand + fPreviousDuration;
        if (uiPrevious == _uiCode)
            return fAcc;
        NiKFMTool::Transition *pkStep = m_spTool->GetTransition(uiPrevious, uiCode);
        fPreviousDuration = pkStep ? m_spTool->GetEffectiveDuration(pkStep) : 0.0f;
        kWalk.Advance(kHop, uiCode);
    }
    return -FLT_MAX;
}

f32x NiKFMActorManager::PredictTextKey(SequenceID _uiCode, const char *_pcTextKey)
{
    if (_uiCode == m_uiCurrentID)
    {
        if (!m_spCurrentSequence)
            return -FLT_MAX;
        f32x fKey = m_spCurrentSequence->TimeOfTextKey(_pcTextKey, m_fCurrentTime);
        // A key that falls after the start of the transition is not reported, since the sequence
        // is being left by then.
        if (fKey == -FLT_MAX || fKey < m_fCurrentTime || (m_spNextSequence && fKey > m_fTransitionStart))
            return -FLT_MAX;
        return fKey;
    }
    if (!m_spNextSequence || (_uiCode != m_uiNextID && !InChain(_uiCode)))
        return -FLT_MAX;
    f32x fAcc = m_fTransitionEnd;
    NiControllerSequence *pkX = m_spNextSequence;
    Walk kWalk(*this);
    if (!kWalk.m_bValid)
        return -FLT_MAX;
    if (_uiCode != m_uiNextID)
    {
        bool bFound = false;
        while (kWalk.HasStep())
        {
            HopTiming kHop;
            SequenceID uiCode;
            if (!kWalk.Step(kHop, uiCode))
                return -FLT_MAX;
            fAcc += kHop.m_fCompletion;
            pkX = GetSequence(uiCode);
            // Advancing before the comparison makes m_fLand and m_fLeave describe the sequence
            // asked for when the loop stops.
            kWalk.Advance(kHop, uiCode);
            if (uiCode == _uiCode)
            {
                bFound = true;
                break;
            }
        }
        if (!bFound || !pkX)
            return -FLT_MAX;
    }
    f32x fKey = pkX->GetKeyTime(_pcTextKey);
    // If another step follows, a key beyond the leaving point is not reached during this stay.
    if (fKey == -FLT_MAX || (kWalk.m_uiEntry < m_kChainIDs.size() && fKey > kWalk.m_fLeave))
        return -FLT_MAX;
    // The distance from the landing point, where a key lying behind it comes one cycle later. With
    // keys from 0 to 2, a landing at 0.5 and a key at 0.2, the distance is -0.3 + 2 = 1.7. The
    // return line turns that into seconds and adds the landing time.
    fKey -= kWalk.m_fLand;
    if (fKey < 0.0f)
        fKey += pkX->GetEndKeyTime() - pkX->GetBeginKeyTime();
    return (fKey - pkX->GetPhase()) / pkX->GetFrequency() + fAcc;
}

// Finds the pair whose start key comes soonest after position _fTime in the source. It expects
// pairs that have a start key, which ComputeHop has checked. It returns false when no start key
// can be reached.
bool NiKFMActorManager::ChooseBlendPair(const NiKFMTool::Transition *_pkTransition, NiControllerSequence *_pkSource,
                                        f32x _fTime, const NiKFMTool::TextKeyPair *&_rpkPair, f32x &_rfStart)
{
    _rpkPair = nullptr;
    _rfStart = _fTime;
    f32x fSpan = _pkSource->GetEndKeyTime() - _pkSource->GetBeginKeyTime();
    f32x fT = _fTime;
    if (fT > _pkSource->GetEndKeyTime())
    {
        if (_pkSource->GetCycleType() == NiTimeController::CLAMP)
            return false;
        // Folds a position past the end back into the cycle: 5 in a sequence from 0 to 2 becomes
        // 1. A clamped sequence stays at its end, so no key can follow there.
        if (fSpan > 0.0f)
            fT -= std::floor(fT / fSpan) * fSpan;
    }
    f32x fBest = FLT_MAX;
    for (const NiKFMTool::TextKeyPair &rkPair : _pkTransition->m_kTextKeyPairs)
    {
        f32x fKey = _pkSource->GetKeyTime(rkPair.GetStartKey());
        if (fKey == -FLT_MAX)
            continue;
        f32x fDistance = fKey - fT;
        // The key lies behind, so it is met in the next cycle: from 1.5, a key at 0.5 in a span of
        // 2 is 1.0 away.
        if (fDistance < 0.0f)
            fDistance += fSpan;
        if (fDistance < fBest)
        {
            fBest = fDistance;
            _rpkPair = &rkPair;
        }
    }
    if (!_rpkPair)
        return false;
    // The start is not folded back, so it can lie beyond the end key. ComputeHop needs it that way
    // to measure the elapsed time.
    _rfStart = _fTime + fBest;
    return true;
}

// Works out one hop without playing it. The source start and the landing are positions in the key
// time of source and destination; the completion is in seconds, counted from the landing in the
// source. It returns false when a transition or sequence is unknown, or when a frequency of zero
// would be divided by.
bool NiKFMActorManager::ComputeHop(SequenceID _uiSrc, SequenceID _uiDes, f32x _fLand, f32x _fLeave, HopTiming &_rkHop)
{
    NiKFMTool::Transition *pkTransition = m_spTool->GetTransition(_uiSrc, _uiDes);
    NiControllerSequence *pkS = GetSequence(_uiSrc);
    NiControllerSequence *pkD = GetSequence(_uiDes);
    if (!pkTransition || !pkS || !pkD || pkS->GetFrequency() == 0.0f)
        return false;
    const f32x fD = m_spTool->GetEffectiveDuration(pkTransition);
    // Seconds from landing in the source to the end of the hop. Landing at 0.2, leaving at 1.2,
    // frequency 2, phase 0 and a duration of 0.3 give 0.3 + 0.5 = 0.8.
    const f32x fPlain = fD + (_fLeave - _fLand - pkS->GetPhase()) / pkS->GetFrequency();
    const f32x fDSpan = pkD->GetEndKeyTime() - pkD->GetBeginKeyTime();
    auto kKeyOrBegin = [pkD](const char *_pcKey) {
        // A null key means "start", and a key the destination lacks means its first key time, so a
        // landing point results in either case.
        f32x fKey = pkD->GetKeyTime(KeyOrStart(_pcKey));
        return fKey == -FLT_MAX ? pkD->GetBeginKeyTime() : fKey;
    };
    switch (m_spTool->GetEffectiveType(pkTransition))
    {
    case NiKFMTool::TYPE_BLEND: {
        const auto &rkPairs = pkTransition->m_kTextKeyPairs;
        // A pair without a start key starts the blend at once, as the plan does.
        bool bAtOnce = rkPairs.empty();
        for (const NiKFMTool::TextKeyPair &rkPair : rkPairs)
            bAtOnce = bAtOnce || !rkPair.GetStartKey();
        if (bAtOnce)
        {
            const NiKFMTool::TextKeyPair *pkFirstOpen = nullptr;
            for (const NiKFMTool::TextKeyPair &rkPair : rkPairs)
            {
                if (!rkPair.GetStartKey())
                {
                    pkFirstOpen = &rkPair;
                    break;
                }
            }
            _rkHop.m_fSourceStart = _fLeave;
            _rkHop.m_fLanding = kKeyOrBegin(pkFirstOpen ? pkFirstOpen->GetTargetKey() : nullptr);
            _rkHop.m_fCompletion = fPlain;
            return true;
        }
        const NiKFMTool::TextKeyPair *pkPair = nullptr;
        f32x fStart = _fLeave;
        if (ChooseBlendPair(pkTransition, pkS, _fLeave, pkPair, fStart))
        {
            // The start is given as the key's own time, while the completion uses fStart, which
            // also counts the wait when the key comes in the next cycle.
            _rkHop.m_fSourceStart = pkS->GetKeyTime(pkPair->GetStartKey());
            _rkHop.m_fLanding = kKeyOrBegin(pkPair->GetTargetKey());
            _rkHop.m_fCompletion = fD + (fStart - _fLand - pkS->GetPhase()) / pkS->GetFrequency();
        }
        else
        {
            // No start key can come: the blend starts at once and lands at the first pair's key.
            _rkHop.m_fSourceStart = _fLeave;
            _rkHop.m_fLanding = kKeyOrBegin(rkPairs[0].GetTargetKey());
            _rkHop.m_fCompletion = fPlain;
        }
        return true;
    }
    case NiKFMTool::TYPE_MORPH: {
        _rkHop.m_fSourceStart = _fLeave;
        _rkHop.m_fCompletion = fPlain;
        // The destination position that matches the source's at the moment of leaving. The landing
        // is this plus the distance covered during the transition.
        f32x fM = pkD->MorphTime(pkS, (_fLeave - pkS->GetPhase()) / pkS->GetFrequency());
        f32x fW = fD == NiKFMTool::CHAIN_UNTIL_END ? fDSpan - _fLand : fD * pkD->GetFrequency() + pkD->GetPhase();
        f32x fLanding = fM + fW;
        // Takes off whole cycles until the landing is back within the range. In a sequence from 0
        // to 2, a match at 1.5 plus 1.0 gives 2.5, and one cycle less gives 0.5.
        if (fDSpan > 0.0f && fW > pkD->GetEndKeyTime() - fM)
            fLanding -= std::ceil((fW - (pkD->GetEndKeyTime() - fM)) / fDSpan) * fDSpan;
        _rkHop.m_fLanding = fLanding;
        return true;
    }
    case NiKFMTool::TYPE_CROSSFADE: {
        _rkHop.m_fSourceStart = _fLeave;
        _rkHop.m_fCompletion = fPlain;
        f32x fV = fD * pkD->GetFrequency() + pkD->GetPhase();
        // The destination runs for the length of the fade. If that exceeds its span, a clamped
        // sequence lands at the end and the others wrap: 5 in a span of 2 lands at 1. An exact
        // multiple such as 4 lands at 2, the end, rather than at 0.
        if (fV <= fDSpan || fDSpan <= 0.0f)
            _rkHop.m_fLanding = fV;
        else if (pkD->GetCycleType() == NiTimeController::CLAMP)
            _rkHop.m_fLanding = fDSpan;
        else
            _rkHop.m_fLanding = fV - (std::ceil(fV / fDSpan) - 1.0f) * fDSpan;
        return true;
    }
    default:
        // A hop that is itself a chain (or of no known type) gives no times.
        return false;
    }
}
