// State machines: the base of the GUI's components and objects. A machine has a current
// state and receives numbered events through one virtual handler; beside plain events, a
// process-wide registry of named messages delivers a message to every linked machine whose
// identity and state match the message's filters.
#pragma once
#include "platform/Types.h"
#include <map>
#include <string>
#include <vector>

class StateMachine;
class StateMachineMsg;

// A run-time type record: a name and its bases in order (null bases are left out).
class TypeDescriptor
{
public:
    explicit TypeDescriptor(const char *_szName, const TypeDescriptor *_poBase0 = nullptr, const TypeDescriptor *_poBase1 = nullptr,
                            const TypeDescriptor *_poBase2 = nullptr, const TypeDescriptor *_poBase3 = nullptr,
                            const TypeDescriptor *_poBase4 = nullptr, const TypeDescriptor *_poBase5 = nullptr,
                            const TypeDescriptor *_poBase6 = nullptr, const TypeDescriptor *_poBase7 = nullptr,
                            const TypeDescriptor *_poBase8 = nullptr, const TypeDescriptor *_poBase9 = nullptr);

    const char *m_fn_szGetName() const { return m_szName; }
    const std::vector<const TypeDescriptor *> &m_fn_roGetBases() const { return m_oBases; }
    // True for this type and every type it derives from, directly or not.
    bool m_fn_bIsKindOf(const TypeDescriptor *_poType) const;

private:
    const char *m_szName;
    std::vector<const TypeDescriptor *> m_oBases;
};

// One message as it is sent, and also the handle through which a caller keeps its
// registration or link. Two instances are equal when all eight fields are.
class StateMachineMsgInstance
{
public:
    StateMachineMsgInstance() = default;

    StateMachineMsg *GetRegistered() const { return m_poRegistered; }
    bool operator==(const StateMachineMsgInstance &_roOther) const = default;

    StateMachineMsg *m_poRegistered = nullptr; // null for an unregistered message
    ui32x m_uiId = 0;                          // identity of the registered message
    ui32x m_uiValue = 0;                       // free for the sender
    ui32x m_uiTarget = 0;                      // machine identity, 0 = any machine
    i32x m_iStateFilter = -1;                  // state, -1 = any state
    f32x m_fDueTime = 0.0f;
    ui32x m_bDelivered = 0;
    // A 32-bit value, a string reference or an object, according to the message's format.
    ui64x m_uiParam = 0;
};

// One registered message name with its argument format ("0" = any), the machines linked to
// it, and its place in the process-wide chain of registered messages.
class StateMachineMsg
{
public:
    struct Link
    {
        StateMachine *m_poMachine; // null once unlinked during a delivery
        i32x m_iEvent;
    };

    ui32x m_uiDispatchDepth = 0;
    ui32x m_uiNumRegistered = 0;
    std::map<StateMachine *, Link> m_oLinks;
    ui32x m_uiId = 0;
    std::string m_strName;
    std::string m_strFormat;
    StateMachineMsg *m_poNext = nullptr;
    StateMachineMsg *m_poPrev = nullptr;
    ui32x m_uiLastId = 0; // the root's identity counter

    bool m_fn_bHasLink() const;
};

class StateMachine
{
public:
    // Event number under which named messages arrive.
    static constexpr i32x s_iMsgEvent = 3;
    // States from this value on trace every event in the log.
    static constexpr i32x s_iTracedState = 1000;

    StateMachine();
    StateMachine(const StateMachine &) = delete;
    StateMachine &operator=(const StateMachine &) = delete;

    virtual const TypeDescriptor *GetTypeDescriptor() const;
    virtual const TypeDescriptor *m_fn_poGetTypeDescriptor() const;
    virtual ~StateMachine();
    virtual void m_fn_vAfterEvent();
    // Builds an unregistered message from its parts and sends it through this machine.
    virtual void m_fn_vSendMsgParts(ui32x _uiValue, ui32x _uiTarget, i32x _iStateFilter, ui64x _uiParam, f32x _fDelay);
    virtual const char *GetName() const;
    // The machine's handler: non-zero when the event was handled in that state (-1 = any).
    virtual i32x m_fn_iProcessEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState) = 0;
    virtual i32x m_fn_iProcessEventTraced(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState);

    static const TypeDescriptor *s_fn_poGetTypeDescriptor();

    // Offers the event for the current state, then for any state (-1), unless paused.
    void m_fn_vPostEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg);
    void m_fn_vPostEvent0();

    static void RegisterMsg(StateMachineMsgInstance &_Msg, const std::string &_strName, const std::string &_strFormat);
    static void UnRegisterMsg(StateMachineMsgInstance &_Msg);
    void LinkMsg(StateMachineMsgInstance &_Msg, const std::string &_strName, const std::string &_strFormat, i32x _iEvent);
    void UnLinkMsg(StateMachineMsgInstance &_Msg);
    void SendMsg(StateMachineMsgInstance &_Msg, f32x _fDelay);
    void m_fn_vDispatchMsg(StateMachineMsgInstance &_Msg);

    // The registered message of that name whose format is compatible, or null.
    static StateMachineMsg *s_fn_poFindMsg(const std::string &_strName, const std::string &_strFormat);
    static i32x s_fn_iGetNumRegisteredMsgs();

    bool m_fn_bIsPaused() const { return m_bPaused != 0; }
    void m_fn_vSetPaused(bool _bPaused) { m_bPaused = _bPaused ? 1 : 0; }
    ui32x m_fn_uiGetId() const { return m_uiId; }
    void m_fn_vSetId(ui32x _uiId) { m_uiId = _uiId; }
    i32x m_fn_iGetState() const { return m_iState; }
    void m_fn_vSetState(i32x _iState) { m_iState = _iState; }
    f32x m_fn_fGetLocalTime() const { return m_fLocalTime; }
    void m_fn_vSetLocalTime(f32x _fTime) { m_fLocalTime = _fTime; }
    std::vector<StateMachineMsgInstance> &m_fn_roGetPendingMsgs() { return m_oPendingMsgs; }
    std::vector<StateMachineMsgInstance> &m_fn_roGetSentMsgs() { return m_oSentMsgs; }

protected:
    ui32x m_uiOwnerData = 0; // for the owning classes
    ui32x m_bPaused = 0;
    ui32x m_uiId = 0;
    f32x m_fLocalTime = 0.0f;
    std::vector<StateMachineMsgInstance> m_oPendingMsgs; // delayed messages waiting for their due time
    std::vector<StateMachineMsgInstance> m_oSentMsgs;    // a delayed message equal to one of these is not queued again
    i32x m_iState = 0;
    ui32x m_uiOwnerData2 = 0; // for the owning classes
    ui32x m_uiOwnerData3 = 0;
    std::vector<void *> m_oOwnerArray;

private:
    // Gives a handle's record when it is still registered, null otherwise (a record can go away
    // through another handle; a stale one must not be followed).
    static StateMachineMsg *s_fn_poGetLiveRecord(const StateMachineMsgInstance &_Msg);
    // Unchains and frees a record that nobody registers or links any more; true when freed.
    static bool s_fn_bReleaseIfUnused(StateMachineMsg *_poRecord);
    // Offers a delivered message to one machine through its filters.
    void m_fn_vReceiveFiltered(StateMachineMsgInstance &_Msg);
};
