// Plays one character's KFM animation set: the model with a controller manager on its root,
// the sequences by event code, and frame by frame the move from the current sequence to the
// wanted one through the set's transitions, with events for a callback object.
#pragma once
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiBoneLODController.h"
#include "engine/animation/NiControllerManager.h"
#include "engine/animation/NiKFMTool.h"
#include "engine/main/NiRefObject.h"
#include <map>
#include <string>
#include <vector>

class NiKFMActorManager : public NiRefObject
{
public:
    typedef ui32x SequenceID;
    static constexpr SequenceID SEQID_NONE = 0xFFFFFFFE;
    static constexpr SequenceID SEQID_ANY = 0xFFFFFFFF;

    enum EventType : ui32x
    {
        ANIM_ACTIVATED = 0,
        ANIM_DEACTIVATED = 1,
        TEXT_KEY_EVENT = 2,
        END_OF_SEQUENCE = 3,
    };
    enum TransitionState : i32x
    {
        NO_TRANSITION = 0,
        BLENDING = 1,
        MORPHING = 2,
        CROSSFADING = 3,
    };

    class CallbackObject : public NiRefObject
    {
    public:
        virtual void OnSequenceActivated(NiKFMActorManager *_pkManager, SequenceID _uiCode, f32x _fCurrentTime,
                                         f32x _fEventTime) = 0;
        virtual void OnSequenceDeactivated(NiKFMActorManager *_pkManager, SequenceID _uiCode, f32x _fCurrentTime,
                                           f32x _fEventTime) = 0;
        virtual void OnTextKey(NiKFMActorManager *_pkManager, SequenceID _uiCode, const char *_pcTextKey,
                               f32x _fCurrentTime, f32x _fEventTime) = 0;
        virtual void OnSequenceEnd(NiKFMActorManager *_pkManager, SequenceID _uiCode, f32x _fCurrentTime,
                                   f32x _fEventTime) = 0;
    };

    // Shared by the managers cloned from one another.
    class Registration : public NiRefObject
    {
    public:
        Registration(EventType _eType, SequenceID _uiCode, const char *_pcTextKey)
            : m_eType(_eType), m_uiCode(_uiCode), m_bHasKey(_pcTextKey != nullptr), m_kTextKey(_pcTextKey ? _pcTextKey : "")
        {
        }
        EventType m_eType;
        SequenceID m_uiCode;
        bool m_bHasKey;
        std::string m_kTextKey;
        const char *GetTextKey() const { return m_bHasKey ? m_kTextKey.c_str() : nullptr; }
    };

    // None when the KFM file, the model or its root cannot be loaded. Without a stream, one is
    // made for the creation.
    static NiKFMActorManager *Create(const char *_pcKFMFilename, bool _bCumulativeAnimations,
                                     bool _bLoadAllSequences = true, NiStream *_pkStream = nullptr);
    ~NiKFMActorManager() override;

    bool LoadModel(bool _bCumulativeAnimations, NiStream &_rkStream);
    void LoadAllSequences(NiStream &_rkStream);
    bool LoadSequence(SequenceID _uiCode, NiStream &_rkStream, bool _bLoadFile);
    // A manager of a copy of the model, sharing the tool and the registrations.
    NiKFMActorManager *Clone();
    void Reset();

    bool SetTargetAnimation(SequenceID _uiCode);
    SequenceID GetTargetAnimation() const { return m_uiTargetID; }
    SequenceID GetCurrentAnimation() const { return m_uiCurrentID; }
    SequenceID GetNextAnimation() const { return m_uiNextID; }
    TransitionState GetTransitionState() const { return m_eTransitionState; }
    bool GetChainActive() const { return m_bChainActive; }
    NiControllerSequence *GetSequence(SequenceID _uiCode) const;
    const std::map<SequenceID, NiControllerSequencePtr> &GetSequences() const { return m_kSequences; }
    void Update(f32x _fTime);

    void RegisterCallback(EventType _eType, SequenceID _uiCode, const char *_pcTextKey = nullptr);
    void SetCallbackObject(CallbackObject *_pkCallback) { m_spCallback = _pkCallback; }
    CallbackObject *GetCallbackObject() const { return m_spCallback; }

    NiKFMTool *GetKFMTool() const { return m_spTool; }
    NiAVObject *GetNIFRoot() const { return m_spSceneRoot; }
    NiControllerManager *GetControllerManager() const { return m_spManager; }
    NiBoneLODController *GetBoneLODController() const { return m_spBoneLOD; }

    // The queued events, time order (for inspection).
    struct Event
    {
        f32x m_fTime;
        EventType m_eType;
        SequenceID m_uiCode;
        const char *m_pcTextKey;
        Event *m_pkNext;
    };
    const Event *GetFirstEvent() const { return m_pkEvents; }

    // The event-node pool shared by every manager: blocks are freed only when no manager holds
    // a node (the animation library's shutdown).
    static void FreeEventPool();
    static ui32x GetEventPoolBlockCount();

    static NiControllerManager *FindControllerManager(NiAVObject *_pkObject);
    static NiBoneLODController *FindBoneLODController(NiAVObject *_pkObject);

private:
    explicit NiKFMActorManager(NiKFMTool *_pkTool);

    struct HopTiming
    {
        f32x m_fSourceStart;
        f32x m_fLanding;
        f32x m_fCompletion;
    };
    // The plan of the current hop and the chain lists as seen by event prediction.
    struct Walk;

    void Finish();
    void DispatchEvents();
    void RebuildEvents();
    void ClearEvents();
    void InsertEvent(f32x _fTime, EventType _eType, SequenceID _uiCode, const char *_pcTextKey);
    f32x PredictEvent(EventType _eType, SequenceID _uiCode, const char *_pcTextKey);
    f32x PredictActivation(SequenceID _uiCode);
    f32x PredictDeactivation(SequenceID _uiCode);
    f32x PredictTextKey(SequenceID _uiCode, const char *_pcTextKey);
    bool ComputeHop(SequenceID _uiSrc, SequenceID _uiDes, f32x _fLand, f32x _fLeave, HopTiming &_rkHop);
    bool ChooseBlendPair(const NiKFMTool::Transition *_pkTransition, NiControllerSequence *_pkSource, f32x _fTime,
                         const NiKFMTool::TextKeyPair *&_rpkPair, f32x &_rfStart);
    bool InChain(SequenceID _uiCode) const;
    bool StartBlend(f32x _fTime, f32x _fDuration);
    void SwitchAtOnce(SequenceID _uiCode, NiControllerSequence *_pkSequence);

    NiKFMToolPtr m_spTool;
    NiPointer<NiAVObject> m_spSceneRoot;
    NiControllerManagerPtr m_spManager;
    NiBoneLODControllerPtr m_spBoneLOD;
    NiPointer<CallbackObject> m_spCallback;
    SequenceID m_uiTargetID = SEQID_NONE;
    f32x m_fCurrentTime;
    bool m_bEventsDirty = false;
    f32x m_fEventsValidUntil;
    TransitionState m_eTransitionState = NO_TRANSITION;
    bool m_bBlendPending = false;
    f32x m_fTransitionStart;
    f32x m_fTransitionEnd;
    f32x m_fSourcePosition;
    const char *m_pcBlendTargetKey = nullptr;
    SequenceID m_uiCurrentID = SEQID_NONE;
    NiControllerSequencePtr m_spCurrentSequence;
    SequenceID m_uiNextID = SEQID_NONE;
    NiControllerSequencePtr m_spNextSequence;
    bool m_bChainActive = false;
    f32x m_fChainStepEnd;
    std::vector<SequenceID> m_kChainIDs;
    std::vector<f32x> m_kChainDurations;
    std::map<SequenceID, NiControllerSequencePtr> m_kSequences;
    std::vector<NiPointer<Registration>> m_kRegistrations;
    Event *m_pkEvents = nullptr;
};

typedef NiPointer<NiKFMActorManager> NiKFMActorManagerPtr;
