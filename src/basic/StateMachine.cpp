// State machines: event posting, the process-wide chain of registered messages, links of
// machines to messages and the delivery of messages through their filters.
#include "basic/StateMachine.h"
#include "basic/Assert.h"
#include "basic/Log.h"

// ---------------------------------------------------------------------------------------------
// Type descriptors

TypeDescriptor::TypeDescriptor(const char *_szName, const TypeDescriptor *_poBase0, const TypeDescriptor *_poBase1,
                               const TypeDescriptor *_poBase2, const TypeDescriptor *_poBase3, const TypeDescriptor *_poBase4,
                               const TypeDescriptor *_poBase5, const TypeDescriptor *_poBase6, const TypeDescriptor *_poBase7,
                               const TypeDescriptor *_poBase8, const TypeDescriptor *_poBase9)
    : m_szName(_szName)
{
    // Null entries are skipped, so a type passes just the bases it has. The addresses are kept,
    // which means the base descriptors must outlive this one.
    for (const TypeDescriptor *poBase :
         {_poBase0, _poBase1, _poBase2, _poBase3, _poBase4, _poBase5, _poBase6, _poBase7, _poBase8, _poBase9})
        if (poBase != nullptr)
            m_oBases.push_back(poBase);
}

// Depth-first search through the bases, comparing addresses and not names. A type must therefore
// have a single descriptor object. A type counts as a kind of itself, and a null argument gives
// false.
bool TypeDescriptor::m_fn_bIsKindOf(const TypeDescriptor *_poType) const
{
    if (_poType == this)
        return true;
    for (const TypeDescriptor *poBase : m_oBases)
        if (poBase->m_fn_bIsKindOf(_poType))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The chain of registered messages

namespace
{
// The root is the ring's fixed end and holds the id counter; it is no message itself. Walks start
// at its m_poNext and stop on reaching it again, which needs the ring closed before first use.
StateMachineMsg *fn_poGetRootMsg()
{
    static StateMachineMsg s_oRoot;
    if (s_oRoot.m_poNext == nullptr && s_oRoot.m_poPrev == nullptr)
        s_oRoot.m_poNext = s_oRoot.m_poPrev = &s_oRoot; // empty ring
    return &s_oRoot;
}

bool fn_bFormatsMatch(const std::string &_roA, const std::string &_roB)
{
    // "0" stands for any format. Two different formats match only if one of them is "0".
    return _roA == "0" || _roB == "0" || _roA == _roB;
}
} // namespace

bool StateMachineMsg::m_fn_bHasLink() const
{
    // A link emptied during a delivery still counts here until it is erased, which is why the
    // sweep has to come before the release check.
    return !m_oLinks.empty();
}

// New records go in right after the root, so the newest match wins. If one name is registered with
// two different formats, a search with "0" finds the later record.
StateMachineMsg *StateMachine::s_fn_poFindMsg(const std::string &_strName, const std::string &_strFormat)
{
    StateMachineMsg *pRootMsg = fn_poGetRootMsg();
    for (StateMachineMsg *pMsg = pRootMsg->m_poNext; pMsg != pRootMsg; pMsg = pMsg->m_poNext)
        if (pMsg->m_strName == _strName && fn_bFormatsMatch(pMsg->m_strFormat, _strFormat))
            return pMsg;
    return nullptr;
}

i32x StateMachine::s_fn_iGetNumRegisteredMsgs()
{
    StateMachineMsg *pRootMsg = fn_poGetRootMsg();
    i32x iCount = 0;
    for (StateMachineMsg *pMsg = pRootMsg->m_poNext; pMsg != pRootMsg; pMsg = pMsg->m_poNext)
        ++iCount;
    return iCount;
}

// An instance may still point at a record that has been deleted through another instance. Its
// pointer is therefore only compared with the chain, never followed, and the id check rejects a
// newer record that happens to occupy the same address.
StateMachineMsg *StateMachine::s_fn_poGetLiveRecord(const StateMachineMsgInstance &_Msg)
{
    if (_Msg.m_poRegistered == nullptr)
        return nullptr;
    StateMachineMsg *pRootMsg = fn_poGetRootMsg();
    for (StateMachineMsg *pMsg = pRootMsg->m_poNext; pMsg != pRootMsg; pMsg = pMsg->m_poNext)
        if (pMsg == _Msg.m_poRegistered && pMsg->m_uiId == _Msg.m_uiId)
            return pMsg;
    return nullptr;
}

bool StateMachine::s_fn_bReleaseIfUnused(StateMachineMsg *_poRecord)
{
    // A record lives while it has registrations, links or a delivery in progress. After a true
    // result the pointer is dead, and callers must not use it again.
    if (_poRecord->m_uiNumRegistered != 0 || _poRecord->m_fn_bHasLink() || _poRecord->m_uiDispatchDepth != 0)
        return false;
    _poRecord->m_poPrev->m_poNext = _poRecord->m_poNext;
    _poRecord->m_poNext->m_poPrev = _poRecord->m_poPrev;
    delete _poRecord;
    return true;
}

void StateMachine::RegisterMsg(StateMachineMsgInstance &_Msg, const std::string &_strName, const std::string &_strFormat)
{
    StateMachineMsg *pMsg = s_fn_poGetLiveRecord(_Msg);
    if (pMsg != nullptr)
    {
        ZV_ASSERT(pMsg->m_strName == _strName, fn_szFormat("Msg %s already registered with another name ! %s", pMsg->m_strName.c_str(), _strName.c_str()));
        ZV_ASSERT((pMsg->m_strFormat == "0") || (_strFormat == "0") || (pMsg->m_strFormat == _strFormat),
                  fn_szFormat("Msg %s already registered with another format : %s", pMsg->m_strName.c_str(), _strFormat.c_str()));
        ++pMsg->m_uiNumRegistered;
        return;
    }
    pMsg = s_fn_poFindMsg(_strName, _strFormat);
    if (pMsg != nullptr)
    {
        // The formats already match here, so this changes something only when the record held "0":
        // the first concrete format fixes it. Registering with "0" leaves a known format alone.
        if (_strFormat != "0")
            pMsg->m_strFormat = _strFormat;
    }
    else
    {
        StateMachineMsg *pRootMsg = fn_poGetRootMsg();
        // The low 16 bits of the last id are checked before the increment: 65534 passes and yields
        // 65535, while 65535 trips the assertion.
        ZV_ASSERT((pRootMsg->m_uiLastId & 0x0000ffff) < 65535, "Lot of registered message : loop of RegisterMsg() ?");
        pMsg = new StateMachineMsg;
        pMsg->m_strName = _strName;
        pMsg->m_strFormat = _strFormat;
        pMsg->m_uiId = ++pRootMsg->m_uiLastId;
        pMsg->m_poPrev = pRootMsg;
        pMsg->m_poNext = pRootMsg->m_poNext;
        pRootMsg->m_poNext->m_poPrev = pMsg;
        pRootMsg->m_poNext = pMsg;
    }
    // Instances that register the same message share one record, and the count tracks them, so
    // each registration needs its own UnRegisterMsg.
    ++pMsg->m_uiNumRegistered;
    _Msg.m_poRegistered = pMsg;
    _Msg.m_uiId = pMsg->m_uiId;
}

void StateMachine::UnRegisterMsg(StateMachineMsgInstance &_Msg)
{
    StateMachineMsg *pMsg = s_fn_poGetLiveRecord(_Msg);
    if (pMsg == nullptr)
        return;
    ZV_ASSERT(_Msg.GetRegistered()->m_uiNumRegistered > 0, "Problem with register/unregister msg !");
    if (pMsg->m_uiNumRegistered == 0)
        return;
    --pMsg->m_uiNumRegistered;
    // With links left, the record stays at count zero until the last machine unlinks. On release
    // the whole instance is reset, its payload included; other copies keep their pointer and are
    // caught by s_fn_poGetLiveRecord.
    if (s_fn_bReleaseIfUnused(pMsg))
        _Msg = StateMachineMsgInstance();
}

void StateMachine::LinkMsg(StateMachineMsgInstance &_Msg, const std::string &_strName, const std::string &_strFormat, i32x _iEvent)
{
    StateMachineMsg *pMsg = s_fn_poGetLiveRecord(_Msg);
    if (pMsg == nullptr)
    {
        // Finding the record by name lets an instance that never registered link to a message
        // registered elsewhere. This does not raise the registration count.
        pMsg = s_fn_poFindMsg(_strName, _strFormat);
        if (pMsg != nullptr)
        {
            _Msg.m_poRegistered = pMsg;
            _Msg.m_uiId = pMsg->m_uiId;
        }
    }
    ZV_WARNING(pMsg, fn_szFormat("Unknown message to link : %s", _strName.c_str()));
    if (pMsg == nullptr)
        return;
    auto itLink = pMsg->m_oLinks.find(this);
    // A link emptied during the current delivery may be taken again.
    const bool bLinked = itLink != pMsg->m_oLinks.end() && itLink->second.m_poMachine != nullptr;
    ZV_WARNING(!bLinked, fn_szFormat("State machine already linked to event : %s", pMsg->m_strName.c_str()));
    if (bLinked)
        return;
    // Assignment through the index also refills an entry emptied during the current delivery, so
    // unlinking and relinking inside a handler leaves the link in place when the sweep runs.
    pMsg->m_oLinks[this] = StateMachineMsg::Link{this, _iEvent};
}

void StateMachine::UnLinkMsg(StateMachineMsgInstance &_Msg)
{
    StateMachineMsg *pMsg = s_fn_poGetLiveRecord(_Msg);
    if (pMsg == nullptr)
        return;
    auto itLink = pMsg->m_oLinks.find(this);
    if (itLink == pMsg->m_oLinks.end())
        return;
    // Erasing now could invalidate the iterator that m_fn_vDispatchMsg is standing on, so the
    // entry is only emptied.
    if (pMsg->m_uiDispatchDepth > 0)
    {
        itLink->second.m_poMachine = nullptr; // removed when the delivery ends
        return;
    }
    pMsg->m_oLinks.erase(itLink);
    if (s_fn_bReleaseIfUnused(pMsg))
        _Msg = StateMachineMsgInstance();
}

// ---------------------------------------------------------------------------------------------
// Machines

StateMachine::StateMachine() = default;

StateMachine::~StateMachine()
{
    // A machine that goes away while linked must not stay in any record's links, where the
    // next delivery would call it.
    StateMachineMsg *pRootMsg = fn_poGetRootMsg();
    for (StateMachineMsg *pMsg = pRootMsg->m_poNext; pMsg != pRootMsg;)
    {
        // The successor is read first because s_fn_bReleaseIfUnused may delete pMsg.
        StateMachineMsg *pNext = pMsg->m_poNext;
        auto itLink = pMsg->m_oLinks.find(this);
        if (itLink != pMsg->m_oLinks.end())
        {
            if (pMsg->m_uiDispatchDepth > 0)
                itLink->second.m_poMachine = nullptr;
            else
            {
                pMsg->m_oLinks.erase(itLink);
                s_fn_bReleaseIfUnused(pMsg);
            }
        }
        pMsg = pNext;
    }
}

const TypeDescriptor *StateMachine::s_fn_poGetTypeDescriptor()
{
    static const TypeDescriptor s_oDescriptor("StateMachine");
    return &s_oDescriptor;
}

const TypeDescriptor *StateMachine::GetTypeDescriptor() const
{
    return s_fn_poGetTypeDescriptor();
}

const TypeDescriptor *StateMachine::m_fn_poGetTypeDescriptor() const
{
    return s_fn_poGetTypeDescriptor();
}

void StateMachine::m_fn_vAfterEvent()
{
}

const char *StateMachine::GetName() const
{
    return "StateMachine";
}

// Logs the same line before and after the handler, which brackets whatever the handler logs
// itself. Both show the state passed in, even if the handler has changed m_iState.
i32x StateMachine::m_fn_iProcessEventTraced(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState)
{
    const bool bTraced = _iState >= s_iTracedState;
    if (bTraced)
        Log::m_fn_poPrintLine("Machine : %s State : %d Event : %d", GetName(), _iState, _iEvent);
    const i32x iResult = m_fn_iProcessEvent(_iEvent, _poMsg, _iState);
    if (bTraced)
        Log::m_fn_poPrintLine("Machine : %s State : %d Event : %d", GetName(), _iState, _iEvent);
    return iResult;
}

void StateMachine::m_fn_vPostEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg)
{
    if (m_bPaused)
        return;
    // A result of 0 means the current state did not handle the event, and it is then offered once
    // more with state -1. In state 3, the calls are 3 and, only on 0, -1. A paused machine drops
    // events and does not queue them.
    if (m_fn_iProcessEvent(_iEvent, _poMsg, m_iState) == 0)
        m_fn_iProcessEvent(_iEvent, _poMsg, -1);
}

void StateMachine::m_fn_vPostEvent0()
{
    m_fn_vPostEvent(0, nullptr);
}

void StateMachine::m_fn_vSendMsgParts(ui32x _uiValue, ui32x _uiTarget, i32x _iStateFilter, ui64x _uiParam, f32x _fDelay)
{
    StateMachineMsgInstance oMsg;
    oMsg.m_uiValue = _uiValue;
    oMsg.m_uiTarget = _uiTarget;
    oMsg.m_iStateFilter = _iStateFilter;
    oMsg.m_uiParam = _uiParam;
    SendMsg(oMsg, _fDelay);
}

void StateMachine::SendMsg(StateMachineMsgInstance &_Msg, f32x _fDelay)
{
    // Without a positive delay the handlers run before SendMsg returns. Otherwise the due time is
    // on this machine's local clock: at 10 with a delay of 2.5 it is 12.5.
    if (_fDelay <= 0.0f)
    {
        _Msg.m_fDueTime = m_fLocalTime;
        m_fn_vDispatchMsg(_Msg);
        return;
    }
    _Msg.m_fDueTime = m_fLocalTime + _fDelay;
    for (const StateMachineMsgInstance &roSent : m_oSentMsgs)
        if (roSent == _Msg)
            return;
    m_oPendingMsgs.push_back(_Msg);
}

void StateMachine::m_fn_vReceiveFiltered(StateMachineMsgInstance &_Msg)
{
    // Target 0 admits any machine and state filter -1 any state. Target 7 with filter 2 reaches
    // only machine 7, and only while it is in state 2 and not paused.
    if ((_Msg.m_uiTarget != 0 && _Msg.m_uiTarget != m_uiId) || (_Msg.m_iStateFilter != -1 && _Msg.m_iStateFilter != m_iState) || m_bPaused)
        return;
    if (m_fn_iProcessEvent(s_iMsgEvent, &_Msg, m_iState) == 0)
        m_fn_iProcessEvent(s_iMsgEvent, &_Msg, -1);
}

void StateMachine::m_fn_vDispatchMsg(StateMachineMsgInstance &_Msg)
{
    _Msg.m_bDelivered = 1;
    if (_Msg.m_poRegistered == nullptr)
    {
        if (_Msg.m_uiTarget != 0 && _Msg.m_uiTarget != m_uiId)
            m_fn_vPostEvent(s_iMsgEvent, &_Msg);
        else
            m_fn_vReceiveFiltered(_Msg);
        return;
    }
    StateMachineMsg *pMsg = s_fn_poGetLiveRecord(_Msg);
    ZV_ASSERT(pMsg, "Message no longer registered");
    if (pMsg == nullptr)
        return;
    // While the depth is above zero, links are emptied but not erased and the record is not
    // released, so pMsg and the loop survive handlers that unlink, unregister or send the same
    // message again.
    ++pMsg->m_uiDispatchDepth;
    // Links may be added or emptied by the handlers; map iterators survive both.
    for (auto itLink = pMsg->m_oLinks.begin(); itLink != pMsg->m_oLinks.end(); ++itLink)
    {
        StateMachine *pSM = itLink->second.m_poMachine;
        ZV_ASSERT(pSM, "Invalid state machine in state machine map");
        if (pSM == nullptr)
            continue;
        // Every machine receives the same instance by reference, so a handler's changes to it are
        // seen by the machines after it.
        pSM->m_fn_vReceiveFiltered(_Msg);
    }
    // Only the outermost delivery cleans up. A nested one drops the depth from 2 to 1 and leaves
    // emptied links for the outer loop, which may be standing on one of them.
    if (--pMsg->m_uiDispatchDepth == 0)
    {
        for (auto itLink = pMsg->m_oLinks.begin(); itLink != pMsg->m_oLinks.end();)
            itLink = itLink->second.m_poMachine == nullptr ? pMsg->m_oLinks.erase(itLink) : std::next(itLink);
        // Has to be the last use of pMsg, since the record may be deleted here if its handlers
        // dropped the final registration and link.
        s_fn_bReleaseIfUnused(pMsg);
    }
}
