// Race events: the records the riders leave in the race's event list, their recorders, and the
// event stack that gathers falls and attacks close in time into one report with a count.
#pragma once
#include "basic2/Math_tool.h"
#include "platform/Types.h"

class IRS2_CRaceContext;
class IRS2_CEventRider;

enum : i32x
{
    InRaceServer_eEventNumber = 20,
    MAX_EVENTS = 200,
    IRS2_EVENTSTACK_SIZE = 180
};

enum eRaceEventType : i32x
{
    eRaceEvent_Attack = 2,
    eRaceEvent_Fall = 4,
    eRaceEvent_Withdrawal = 8,
    eRaceEvent_TimeTrialStart = 11,
    eRaceEvent_TeamTimeTrialStart = 12,
    eRaceEvent_FlatTire = 14,
    eRaceEvent_GroupFall = 16,
    eRaceEvent_GroupAttack = 17,
    eRaceEvent_StartCountdown = 18,
    eRaceEvent_LeadOutEnd = 19
};

struct IRS2_SEvent
{
    ui8x m_uiType;
    ui8x m_a3_uiUnused[3];
    i32x m_iCyclistId;
    i32x m_iPosition; // 16.16, from the route's start
    i32x m_iValue;
    i32x m_iCode; // commentary code, -1 for none

    void m_fn_vSetCyclistId(i32x _iCyclistId);
};
static_assert(sizeof(IRS2_SEvent) == 20, "an event record is 20 bytes");

class IRS2_CEventList
{
public:
    void m_fn_vClear() { m_iCount = 0; }
    // The next free record, or null once MAX_EVENTS are in use.
    IRS2_SEvent *m_fn_poGetNext();
    IRS2_SEvent *m_fn_poGetEvent(i32x _iIndex);
    i32x m_fn_iGetCount() const { return m_iCount; }

private:
    IRS2_SEvent m_a200_oEvents[MAX_EVENTS] = {};
    i32x m_iCount = 0;
};

// Falls (list 0) and attacks (list 1) are held 4 s and reported once.
class IRS2_CEventStack
{
public:
    struct SRecord
    {
        i32x m_iPosition;
        f32x m_fTime; // stack clock when pushed; 0 for a free record
        i32x m_iCount;
        i32x m_iCyclistId;
        i32x m_iCode;
    };

    explicit IRS2_CEventStack(IRS2_CRaceContext *_poRace);
    virtual ~IRS2_CEventStack() = default;

    void m_fn_vPush(i32x _iType, i32x _iPosition, i32x _iCyclistId, i32x _iCode);
    void m_fn_vAdvance(f32x _fStep);

    SRecord m_a2x180_oRecords[2][IRS2_EVENTSTACK_SIZE] = {};
    i32x m_a2_iUsed[2] = {0, 0};
    f32x m_fClock = 0.0f;
    IRS2_CRaceContext *m_poRace;

private:
    void m_fn_vReport(i32x _iList, SRecord &_roRecord);
};

// The race's event list with its recorders, the stack and the passing on once per tick.
class IRS2_CRaceEvents
{
public:
    // Without a stack (a race only simulated) falls and attacks are dropped when passed on.
    IRS2_CRaceEvents(IRS2_CRaceContext *_poRace, bool _bWithStack);
    ~IRS2_CRaceEvents();
    IRS2_CRaceEvents(const IRS2_CRaceEvents &) = delete;
    IRS2_CRaceEvents &operator=(const IRS2_CRaceEvents &) = delete;

    // Recorders: 1 when recorded, 0 when the list is full.
    i32x m_fn_iRecordAttack(const IRS2_CEventRider &_roRider);
    i32x m_fn_iRecordFall(const IRS2_CEventRider &_roRider, bool _bBadFall);
    i32x m_fn_iRecordWithdrawal(const IRS2_CEventRider &_roRider);
    i32x m_fn_iRecordTimeTrialStart(const IRS2_CEventRider &_roRider);
    // The team's first rider, null for a team without riders.
    i32x m_fn_iRecordTeamTimeTrialStart(const IRS2_CEventRider *_poFirstRider);
    i32x m_fn_iRecordFlatTire(const IRS2_CEventRider &_roRider);
    i32x m_fn_iRecordStartCountdown();
    i32x m_fn_iRecordLeadOutEnd(const IRS2_CEventRider &_roRider);

    // The commentary code of an attack in a normal race, -1 for none.
    i32x m_fn_iGetAttackCode(const IRS2_CEventRider &_roRider) const;

    // Once per tick: advance the stack, pass the list on, empty it.
    void m_fn_vTick(f32x _fStep);

    IRS2_CEventList &m_fn_roGetList() { return m_oList; }
    IRS2_CEventStack *m_fn_poGetStack() { return m_poStack; }

private:
    IRS2_SEvent *m_fn_poRecord(i32x _iType, const IRS2_CEventRider *_poRider, bool _bSlowDown);

    IRS2_CRaceContext *m_poRace;
    IRS2_CEventList m_oList;
    IRS2_CEventStack *m_poStack;
};

// Fires "SendSoundEvent" unless, without the always flag, the leader has passed the route's end.
void fn_vSendSoundEvent(IRS2_CRaceContext *_poRace, i32x _iCode, bool _bAlways, i32x _iCyclistId);
