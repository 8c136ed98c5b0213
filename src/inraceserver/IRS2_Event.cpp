// Race events: recorders, the passing on to the game and the event stack's 4 s gathering.
#include "inraceserver/IRS2_Event.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "inraceserver/IRS2_Enums.h"
#include "inraceserver/IRS2_RaceContext.h"
#include <cmath>

namespace
{
// Collects what happens to riders during a tick and passes it on to the game as signals. The
// recorders fill a list of fixed size; the tick first advances the stack, then walks the list and
// empties it. Falls and attacks go into the stack, which holds the first of a burst and counts the
// others until this many seconds have passed, while other valid types are fired at once. Recorders
// and tick share the one list, so an event waits there until the next tick.
const f32x s_fStackDelay = 4.0f;
} // namespace

void IRS2_SEvent::m_fn_vSetCyclistId(i32x _iCyclistId)
{
    ZV_ASSERT(_iCyclistId > 0, "Bad parameter.");
    m_iCyclistId = _iCyclistId;
}

IRS2_SEvent *IRS2_CEventList::m_fn_poGetNext()
{
    // The list is emptied once per tick, so the limit of 200 applies to one tick; a further event
    // is dropped and its recorder answers 0.
    if (m_iCount >= MAX_EVENTS)
    {
        ZV_ASSERT(false, "in race event dropped (too many events)");
        return nullptr;
    }
    return &m_a200_oEvents[m_iCount++];
}

IRS2_SEvent *IRS2_CEventList::m_fn_poGetEvent(i32x _iIndex)
{
    ZV_ASSERT(_iIndex >= 0 && _iIndex < MAX_EVENTS, "invalid event index");
    if (_iIndex < 0 || _iIndex >= MAX_EVENTS)
        return nullptr;
    return &m_a200_oEvents[_iIndex];
}

void fn_vSendSoundEvent(IRS2_CRaceContext *_poRace, i32x _iCode, bool _bAlways, i32x _iCyclistId)
{
    if (!_bAlways && _poRace && _poRace->m_fn_bIsLeaderBeyondRouteEnd())
        return;
    RegFire2(SendSoundEvent, _iCode, _iCyclistId);
}

// ---------------------------------------------------------------- the stack

IRS2_CEventStack::IRS2_CEventStack(IRS2_CRaceContext *_poRace) : m_poRace(_poRace)
{
}

void IRS2_CEventStack::m_fn_vPush(i32x _iType, i32x _iPosition, i32x _iCyclistId, i32x _iCode)
{
    ZV_ASSERT(_iType == eRaceEvent_Fall || _iType == eRaceEvent_Attack, "Bad parameter.");
    if (_iType != eRaceEvent_Fall && _iType != eRaceEvent_Attack)
        return;
    const i32x iList = _iType == eRaceEvent_Fall ? 0 : 1;
    SRecord *a_oRecords = m_a2x180_oRecords[iList];
    // A held record takes in the events of its list that come within 4 s of the first one,
    // whatever the rider or place. Only the count grows: position, rider, code and time stay those
    // of the first, so the window is not extended. Falls at clock 10, 11 and 13 make one record
    // with time 10 and count 3, reported once the clock reaches 14.
    for (i32x i = 0; i < IRS2_EVENTSTACK_SIZE; ++i)
        if (a_oRecords[i].m_fTime != 0.0f && a_oRecords[i].m_fTime + s_fStackDelay >= m_fClock)
        {
            a_oRecords[i].m_iCount++;
            return;
        }
    i32x iIndex = 0;
    while (iIndex < IRS2_EVENTSTACK_SIZE && a_oRecords[iIndex].m_iCount != 0)
        ++iIndex;
    ZV_ASSERT(iIndex < IRS2_EVENTSTACK_SIZE, "No place left in the events array !");
    if (iIndex >= IRS2_EVENTSTACK_SIZE)
        return;
    // Raised for a new record only, not for a merged event, so it matches the one decrement per
    // report in m_fn_vAdvance.
    m_a2_iUsed[iList]++;
    a_oRecords[iIndex] = SRecord{_iPosition, m_fClock, 1, _iCyclistId, _iCode};
}

void IRS2_CEventStack::m_fn_vAdvance(f32x _fStep)
{
    m_fClock += _fStep;
    for (i32x iList = 0; iList < 2; ++iList)
    {
        // The count of records held: most steps hold none, and the scan is skipped.
        if (m_a2_iUsed[iList] <= 0)
            continue;
        for (SRecord &roRecord : m_a2x180_oRecords[iList])
            if (roRecord.m_iCount > 0 && m_fClock - roRecord.m_fTime >= s_fStackDelay)
            {
                m_fn_vReport(iList, roRecord);
                m_a2_iUsed[iList]--;
            }
    }
}

void IRS2_CEventStack::m_fn_vReport(i32x _iList, SRecord &_roRecord)
{
    const bool bAlone = _roRecord.m_iCount == 1;
    const i32x iType = _iList == 0 ? (bAlone ? eRaceEvent_Fall : eRaceEvent_GroupFall)
                                   : (bAlone ? eRaceEvent_Attack : eRaceEvent_GroupAttack);
    RegFire5(SendEvent, iType, bAlone ? _roRecord.m_iCyclistId : 0, _roRecord.m_iPosition,
             bAlone ? 0 : _roRecord.m_iCount, "");
    if (_roRecord.m_iCode != -1)
    {
        // Only codes 18 and 14 have a group form: two falls whose first had code 18 are sent with
        // 19, while 15 and 17 stay as they are.
        i32x iCode = _roRecord.m_iCode;
        if (!bAlone && iCode == 18)
            iCode = 19;
        else if (!bAlone && iCode == 14)
            iCode = 20;
        fn_vSendSoundEvent(m_poRace, iCode, true, _roRecord.m_iCyclistId);
    }
    // A count of 0 frees the slot for m_fn_vPush, and a time of 0 keeps it out of the merge test.
    _roRecord.m_iPosition = 0;
    _roRecord.m_fTime = 0.0f;
    _roRecord.m_iCount = 0;
    _roRecord.m_iCyclistId = 0;
}

// ---------------------------------------------------------------- recorders

IRS2_CRaceEvents::IRS2_CRaceEvents(IRS2_CRaceContext *_poRace, bool _bWithStack)
    : m_poRace(_poRace), m_poStack(_bWithStack ? new IRS2_CEventStack(_poRace) : nullptr)
{
    ZV_ASSERT(_poRace != NULL, "Bad parameter.");
}

IRS2_CRaceEvents::~IRS2_CRaceEvents()
{
    delete m_poStack;
}

IRS2_SEvent *IRS2_CRaceEvents::m_fn_poRecord(i32x _iType, const IRS2_CEventRider *_poRider, bool _bSlowDown)
{
    // The speed is reset before a record is asked for, so this happens even when the list turns
    // out to be full.
    if (_bSlowDown && m_poRace && m_poRace->m_fn_bReturnToNormalSpeedOnEvents())
        m_poRace->m_fn_vSetRaceSpeed(1.0f);
    // Clearing the list resets only its count, so the slot may hold an old event and is blanked
    // before use.
    IRS2_SEvent *poEvent = m_oList.m_fn_poGetNext();
    if (!poEvent)
        return nullptr;
    *poEvent = IRS2_SEvent{};
    poEvent->m_uiType = ui8x(_iType);
    poEvent->m_iCode = -1;
    if (_poRider)
    {
        poEvent->m_fn_vSetCyclistId(_poRider->m_fn_iGetCyclistId());
        const f32x fStart = m_poRace ? m_poRace->m_fn_fGetRouteStart() : 0.0f;
        // A rider at 12.5 on a route that starts at 2.0 gives 10.5, which is 688128 in 16.16.
        poEvent->m_iPosition = fn_iMake1616Fromf32(_poRider->m_fn_fGetRoutePosition() - fStart);
    }
    return poEvent;
}

i32x IRS2_CRaceEvents::m_fn_iRecordAttack(const IRS2_CEventRider &_roRider)
{
    IRS2_SEvent *poEvent = m_fn_poRecord(eRaceEvent_Attack, &_roRider, true);
    if (!poEvent)
        return 0;
    // Outside a normal race the code stays -1: the event is still reported, but without a sound.
    if (m_poRace && m_poRace->m_fn_bIsNormalRace())
        poEvent->m_iCode = m_fn_iGetAttackCode(_roRider);
    return 1;
}

i32x IRS2_CRaceEvents::m_fn_iRecordFall(const IRS2_CEventRider &_roRider, bool _bBadFall)
{
    IRS2_SEvent *poEvent = m_fn_poRecord(eRaceEvent_Fall, &_roRider, true);
    if (!poEvent)
        return 0;
    // The order is the priority: a bad fall of a team leader gets 15, not 17, and the distance of
    // his group counts only when neither applies.
    if (_bBadFall)
        poEvent->m_iCode = 15;
    else if (_roRider.m_fn_bIsTeamLeader())
        poEvent->m_iCode = 17;
    else if (_roRider.m_fn_fGetGroupDistanceToMain() != 0.0f)
        poEvent->m_iCode = 14;
    else
        poEvent->m_iCode = 18;
    return 1;
}

i32x IRS2_CRaceEvents::m_fn_iRecordWithdrawal(const IRS2_CEventRider &_roRider)
{
    return m_fn_poRecord(eRaceEvent_Withdrawal, &_roRider, false) ? 1 : 0;
}

i32x IRS2_CRaceEvents::m_fn_iRecordTimeTrialStart(const IRS2_CEventRider &_roRider)
{
    return m_fn_poRecord(eRaceEvent_TimeTrialStart, &_roRider, false) ? 1 : 0;
}

i32x IRS2_CRaceEvents::m_fn_iRecordTeamTimeTrialStart(const IRS2_CEventRider *_poFirstRider)
{
    if (!_poFirstRider)
        return 0;
    IRS2_SEvent *poEvent = m_fn_poRecord(eRaceEvent_TeamTimeTrialStart, _poFirstRider, false);
    if (!poEvent)
        return 0;
    poEvent->m_iPosition = 0;
    return 1;
}

i32x IRS2_CRaceEvents::m_fn_iRecordFlatTire(const IRS2_CEventRider &_roRider)
{
    return m_fn_poRecord(eRaceEvent_FlatTire, &_roRider, true) ? 1 : 0;
}

i32x IRS2_CRaceEvents::m_fn_iRecordStartCountdown()
{
    return m_fn_poRecord(eRaceEvent_StartCountdown, nullptr, false) ? 1 : 0;
}

i32x IRS2_CRaceEvents::m_fn_iRecordLeadOutEnd(const IRS2_CEventRider &_roRider)
{
    return m_fn_poRecord(eRaceEvent_LeadOutEnd, &_roRider, false) ? 1 : 0;
}

i32x IRS2_CRaceEvents::m_fn_iGetAttackCode(const IRS2_CEventRider &_roRider) const
{
    const IRS2_CEventRider *poLeader = m_poRace ? m_poRace->m_fn_poGetLeadingRider() : nullptr;
    const f32x fLeaderProgress = poLeader ? poLeader->m_fn_fGetProgress() : 0.0f;
    if (fLeaderProgress >= 97.0f)
        return -1;
    // Late in the race, an attack from behind a breakaway that holds a leader is not news.
    if (poLeader && fLeaderProgress > 75.0f && poLeader->m_fn_fGetGroupDistanceToMain() > 0.0f &&
        _roRider.m_fn_fGetGroupDistanceToMain() < poLeader->m_fn_fGetGroupDistanceToMain() &&
        poLeader->m_fn_bGroupHasTeamLeader())
        return -1;
    if (_roRider.m_fn_iGetAIAction() == eAI_Action_AttackCounter)
        return 55;
    // The rider's own progress counts here, the leader's above: with the leader at 96 and the
    // attacker at 93 the code is 4, unless an earlier case applied.
    if (_roRider.m_fn_fGetProgress() > 92.0f)
        return 4;
    if (_roRider.m_fn_fGetGroupDistanceToMain() > 0.0f && _roRider.m_fn_iGetGroupIndex() == 0)
        return 5;
    if (_roRider.m_fn_bIsMarlou())
        return m_poRace->m_fn_fGetHeadGroupDistanceToMain() <= 0.0f ? 6 : 2;
    return 2;
}

void IRS2_CRaceEvents::m_fn_vTick(f32x _fStep)
{
    // Advancing first reports and frees the records that are due before new events are pushed. An
    // event of this tick thus starts a fresh record rather than joining one already 4 s old, and
    // gets the advanced clock as its time.
    if (m_poStack)
        m_poStack->m_fn_vAdvance(_fStep);
    for (i32x i = 0; i < m_oList.m_fn_iGetCount(); ++i)
    {
        const IRS2_SEvent *poEvent = m_oList.m_fn_poGetEvent(i);
        const i32x iType = poEvent->m_uiType;
        ZV_ASSERT(iType < InRaceServer_eEventNumber, "Bad parameter.");
        if (iType >= InRaceServer_eEventNumber)
            continue;
        if (iType == eRaceEvent_Attack || iType == eRaceEvent_Fall)
        {
            if (m_poStack)
                m_poStack->m_fn_vPush(iType, poEvent->m_iPosition, poEvent->m_iCyclistId, poEvent->m_iCode);
        }
        else
            RegFire5(SendEvent, iType, poEvent->m_iCyclistId, poEvent->m_iPosition, poEvent->m_iValue, "");
    }
    m_oList.m_fn_vClear();
}
