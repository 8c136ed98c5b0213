// The individual time trial in real time: start order, one start after the other, computer
// efforts, roles to actions to wishes; and the steps both races against the clock share.
#include "inraceserver/IRS2_Race_TimeTrial.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/IRS2_Event.h"
#include "memory/Mem_Block.h"
#include <algorithm>
#include <cfloat>

namespace
{
// Runs a time trial step by step around a rider's role. m_fn_vUpdate scales the time, releases
// riders in the order of m_vecStartOrder, and then efforts, orders, the finish and incidents set
// roles, which become actions, then wish powers, then movement. m_iStartIndex and
// m_fStartCountdown carry the start sequence from one step to the next. m_eRunningMode decides
// whether a step runs at all: Waiting rearms the starts, and Stopping counts down to Stopped. The
// constructor must read the riders before it builds the start order, and needs that order to give
// the first roles.
const f32x s_fNoTimeLimit = FLT_MAX;

// Role to action of the races against the clock; -1 for a role they do not code.
i32x fn_iClockAction(eAI_Role _eRole)
{
    switch (_eRole)
    {
    case eAI_Role_TimeTrial: return eAI_Action_TimeTrial;
    case eAI_Role_EndOfRace: return eAI_Action_EndOfRace;
    case eAI_Role_EndingRace: return eAI_Action_EndingRace;
    case eAI_Role_RaceNotStarted: return eAI_Action_RaceNotStarted;
    case eAI_Role_WaitingForStartRace: return eAI_Action_WaitingForStartRace;
    case eAI_Role_Stopping: return eAI_Action_Stopping;
    case eAI_Role_WFB: return eAI_Action_WFB;
    case eAI_Role_TBB: return eAI_Action_TBB;
    case eAI_Role_FRWFB: return eAI_Action_FRWFB;
    case eAI_Role_FLWFB: return eAI_Action_FLWFB;
    case eAI_Role_FlatTire: return eAI_Action_FlatTire;
    case eAI_Role_FallRGood: return eAI_Action_FallRGood;
    case eAI_Role_FallLGood: return eAI_Action_FallLGood;
    case eAI_Role_FallRBad: return eAI_Action_FallRBad;
    case eAI_Role_FallLBad: return eAI_Action_FallLBad;
    case eAI_Role_FallRGoodUp: return eAI_Action_FallRGoodUp;
    case eAI_Role_FallLGoodUp: return eAI_Action_FallLGoodUp;
    // A role added to the race needs its own case here, since the caller treats -1 as a failure
    // and gives the rider no new action.
    default: return -1;
    }
}
} // namespace

// ---------------------------------------------------------------- shared by both kinds

void fn_vClockApplyRole(IRS2_CAbstractCyclist *_poCyclist, eAI_Action _eAction, f32x _fDt)
{
    // The cast drops the fraction of the requested effort, so 62.7 is passed on as 62.
    _poCyclist->m_fn_vSetAction(_eAction, _poCyclist->m_poRequestedTarget, i32x(_poCyclist->m_fRequestedEffort), 0.0f, 0.0f,
                                0.0f, 0.0f, _poCyclist->m_fRequestedDuration, _fDt);
}

bool fn_bClockRoleToAction(IRS2_CAbstractCyclist *_poCyclist, bool _bTeam, f32x _fDt)
{
    // The relay role counts as handled without touching the action, so this call does not
    // overwrite what the relay has set.
    if (_bTeam && _poCyclist->m_eRole == eAI_Role_TeamTimeTrial)
        return true;
    // In a team race the individual role is refused on purpose: it takes the -1 path like an
    // uncoded role, although fn_iClockAction knows it.
    const i32x iAction = _bTeam && _poCyclist->m_eRole == eAI_Role_TimeTrial ? -1 : fn_iClockAction(_poCyclist->m_eRole);
    ZV_ASSERT(iAction >= 0, "uncoded role case");
    // Where the assertion lets execution go on, the rider keeps the action he already had.
    if (iAction < 0)
        return false;
    fn_vClockApplyRole(_poCyclist, eAI_Action(iAction), _fDt);
    return true;
}

void fn_vPlaceClockRider(IRS2_CAbstractCyclist *_poCyclist, f32x _fPosition)
{
    fn_vPlaceRider(_poCyclist, _fPosition, 0.5f);
}

f32x IRS2_CClockRace::m_fn_fGetStartInterval(f32x _fShort, f32x _fLong) const
{
    // The length is measured between the route's start and end positions, not from zero. The
    // comparison is strict: exactly 2000 m still gives the short interval.
    return s_fn_fGetStartInterval(m_fn_fGetRouteEnd() - m_fn_fGetRouteStart(), _fShort, _fLong);
}

void IRS2_CClockRace::m_fn_vSetUpVehicules(std::unique_ptr<IRS2_CVehiculeManager> _poBikes,
                                           std::unique_ptr<IRS2_CVehiculeManager> _poCars)
{
    m_poBikes = std::move(_poBikes);
    m_poCars = std::move(_poCars);
    // The array holds plain pointers to managers owned by m_poBikes and m_poCars, so replacing
    // either manager means refreshing its entry too.
    m_a2_poVehicules[0] = m_poBikes.get();
    m_a2_poVehicules[1] = m_poCars.get();
    // Both incident sources point at one member object of the race, so nothing may delete them
    // through these pointers.
    m_poFallGenerator = &m_oNullGenerator;
    m_poFlatTireGenerator = &m_oNullGenerator;
}

f32x IRS2_CClockRace::m_fn_fGetRacePercentageDone()
{
    // Only the Stopped mode reports 100; during the stop countdown the result still ends at 99.
    if (m_eRunningMode == InRaceServer_C_eRunningMode_Stopped)
        return 100.0f;
    const i32x iManaged = m_poCyclistManager ? m_poCyclistManager->m_fn_iGetNumValidCyclist() : 0;
    if (iManaged <= 0)
        return 99.0f;
    // The leader is the first rider of the last sort by position, which m_fn_vPrepareStep makes in
    // each running step.
    const IRS2_CAbstractCyclist *poFirst = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    const f32x fLeader = poFirst ? m_fn_fGetRoutePercentage(poFirst->m_fSplinePosition) : 0.0f;
    return s_fn_fPercentageDone(iManaged, m_poCyclistManager->m_fn_iGetNumRacingCyclists(), fLeader);
}

f32x IRS2_CClockRace::s_fn_fPercentageDone(i32x _iManaged, i32x _iRacing, f32x _fLeaderRoutePercentage)
{
    // This guard also keeps the division below from dividing by zero.
    if (_iManaged <= 0)
        return 99.0f;
    // Each finished rider counts as one whole share and the leader adds his fraction. With 10
    // riders, 8 still racing and the leader at 50 %, that is (2 + 0.5) / 10 * 99 = 24.75. With all
    // 10 finished and the leader at 100 % it would be 108.9, which the clamp brings down to 99.
    return std::clamp((f32x(_iManaged - _iRacing) + _fLeaderRoutePercentage * 0.01f) / f32x(_iManaged) * 99.0f, 0.0f, 99.0f);
}

void IRS2_CClockRace::m_fn_vApplyEndAndIncidents(f32x)
{
    const f32x fEnd = m_fn_fGetRouteEnd();
    // The stop line lies further out the more riders are racing: with 10 of them it is 20 + 6 = 26
    // beyond the route end, and it moves closer as their number falls.
    const f32x fStopLine = fEnd + 20.0f + 0.6f * f32x(m_poCyclistManager->m_fn_iGetNumRacingCyclists());
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (!poCyclist)
            continue;
        // The duration, between 3 and 7, is drawn for every active rider even if he does not fall.
        // Moving the draw into the fall branch would change the sequence of random numbers that
        // later calls receive.
        const f32x fDuration = 3.0f + 4.0f * fn_poGetRandom()->m_fn_fRand01();
        const f32x fPosition = poCyclist->m_fSplinePosition;
        // The further line has to be tested first, because a rider beyond it is also beyond fEnd
        // and would otherwise stay in the ending role. Both tests come before the incidents, so a
        // rider past the end neither falls nor punctures.
        if (fPosition > fStopLine)
            poCyclist->m_fn_vSetRole(eAI_Role_EndOfRace, nullptr, 0.0f, s_fNoTimeLimit, 1.0f, 0.0f);
        else if (fPosition > fEnd)
            poCyclist->m_fn_vSetRole(eAI_Role_EndingRace, nullptr, 0.0f, s_fNoTimeLimit, 1.0f, 0.0f);
        else if (const i32x iFall = m_poFallGenerator ? m_poFallGenerator->m_fn_iTest(poCyclist) : 0; iFall > 0)
        {
            // The lowest random bit picks the side. A test result of 1 gives one of the two Good
            // falls, and any higher result gives FRWFB or FLWFB.
            const bool bRight = (fn_poGetRandom()->m_fn_uiRandRaw() & 1u) != 0;
            const eAI_Role eRole = iFall == 1 ? (bRight ? eAI_Role_FallRGood : eAI_Role_FallLGood)
                                              : (bRight ? eAI_Role_FRWFB : eAI_Role_FLWFB);
            poCyclist->m_fn_vSetRole(eRole, nullptr, 0.0f, fDuration, 1.0f, 0.0f);
        }
        else if (m_poFlatTireGenerator && m_poFlatTireGenerator->m_fn_iTest(poCyclist) > 0)
            poCyclist->m_fn_vSetRole(eAI_Role_FlatTire, nullptr, 0.0f, 7.0f, 1.0f, 0.0f);
    }
}

bool IRS2_CClockRace::m_fn_bBeginUpdate(f32x &_rfDt)
{
    // A zero step returns before the race time or a countdown changes.
    if (_rfDt == 0.0f)
        return false;
    // The step is scaled in place through the reference, so the caller's later calls work with the
    // same scaled time as m_fRaceTime.
    _rfDt *= m_fn_fGetTimeFactor();
    m_fRaceTime += _rfDt;
    switch (m_eRunningMode)
    {
    case InRaceServer_C_eRunningMode_Stopping:
        if (m_fStopCountdown > 0.0f)
            m_fStopCountdown -= _rfDt;
        // This is a second test and not an else, so the step that uses up the countdown also stops
        // the race.
        if (m_fStopCountdown <= 0.0f)
        {
            m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
            m_fn_vSetRecoveryValues();
        }
        return false;
    case InRaceServer_C_eRunningMode_Waiting:
        // Every waiting step rearms the sequence, so after Waiting the first rider leaves once 1
        // unit of running time has passed. As 1 is below the 2 tested in m_fn_vUpdate, his start
        // records no countdown event.
        m_iStartIndex = 0;
        m_fStartCountdown = 1.0f;
        return false;
    case InRaceServer_C_eRunningMode_Running: return true;
    default: return false;
    }
}

void IRS2_CClockRace::m_fn_vPrepareStep(f32x _fDt)
{
    // The order of these calls matters: the relative cache of the previous step goes first, riders
    // are sorted before the groups are built, and the groups must exist before the loop below can
    // process them.
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    m_poCyclistManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    m_fn_vRecordRaceTimeTrack();
    m_poCyclistManager->m_fn_vBuildGroups(_fDt);
    m_oNullGenerator.m_fn_vAdvance(_fDt);
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumGroups(); ++i)
        m_fn_vProcessGroup(m_poCyclistManager->m_fn_poGetGroup(i));
    IRS2_CSplineActor::s_fn_vUpdateAllShelters(_fDt);
}

void IRS2_CClockRace::m_fn_vFinishStep(f32x _fDt)
{
    m_poCyclistManager->m_fn_vUpdateCyclists(_fDt);
    if (m_poBikes)
        m_poBikes->m_fn_vUpdate(_fDt);
    if (m_poCars)
        m_poCars->m_fn_vUpdate(_fDt);
    // The riders are counted after they have moved, so the last finisher triggers the stop in the
    // same step. From then on m_fn_bBeginUpdate returns false, so this block is not reached again
    // and the countdown of 20 is not restarted.
    if (m_poCyclistManager->m_fn_iGetNumRacingCyclists() == 0)
    {
        m_fStopCountdown = 20.0f;
        m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopping);
    }
    m_fn_vAdvanceWeather(_fDt);
}

// ---------------------------------------------------------------- the time trial

IRS2_CTimeTrialRace::IRS2_CTimeTrialRace(const IRS2_SRaceSetup &_roSetup)
    : IRS2_CClockRace(_roSetup, IRS2_RACE_FORM_TimeTrial)
{
    // m_poCyclists and m_poTeams own the managers, while m_poCyclistManager and m_poTeamManager
    // are the plain pointers the shared steps use. They must be set before m_fn_bStart, which
    // reads the riders.
    m_poCyclists = std::make_unique<IRS2_CTimeTrialCyclistManager>(this);
    m_poTeams = std::make_unique<IRS2_CTeamManager>();
    m_poCyclistManager = m_poCyclists.get();
    m_poTeamManager = m_poTeams.get();
    m_fn_vSetUpVehicules(std::make_unique<IRS2_CTimeTrialBikeManager>(m_poCyclists.get()),
                         std::make_unique<IRS2_CTimeTrialCarManager>(m_poCyclists.get()));
    // After a quick simulation or a failed route check the race is already Stopped, and it stays
    // without packets, start order or placed riders.
    if (!m_fn_bStart())
        return;
    const i32x iManaged = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    m_fn_vCreatePackets(new (m_poMemBlock) CTimeTrialCyclistInfosPacket(m_poMemBlock, iManaged));
    m_fn_vBuildStartOrder();

    f32x fDrain = 0.0f, fFatigue = 0.0f;
    // Without a database both relief and length are 0, which s_fn_vGetPhysioCoefficients answers
    // with its long-stage pair, 0.006 and 1.
    const i32x iRelief = m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9506).iGet(EROW_Key, m_iStageId) : 0;
    const f32x fLengthKm = m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9513).fGet(EROW_Key, m_iStageId) : 0.0f;
    s_fn_vGetPhysioCoefficients(iRelief, fLengthKm, fDrain, fFatigue);
    // The rates are set on the physiology class and not on one rider, so they hold for more than a
    // single object.
    CyclistTimeTrialPhysio::s_fn_vSetRates(fDrain, fFatigue);

    const f32x fStart = m_fn_fGetRouteStart();
    for (i32x i = 0; i < iManaged; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        fn_vPlaceClockRider(poCyclist, fStart);
        // Only the rider at the front of the start order waits at the start; the others stay in
        // RaceNotStarted until the update loop reaches them.
        const bool bFirst = !m_vecStartOrder.empty() && m_vecStartOrder.front() == poCyclist->m_iIndex;
        poCyclist->m_fn_vSetRole(bFirst ? eAI_Role_WaitingForStartRace : eAI_Role_RaceNotStarted, nullptr,
                                 IRS2_CAbstractCyclist_STOP_POWER, s_fNoTimeLimit, 1.0f, 0.0f);
    }
    m_poBikes->m_fn_vInit();
    m_poCars->m_fn_vInit();
    m_oNullGenerator.m_fn_vSetRanges(this);
    m_fRaceSpeed = 1.0f;
    Log::m_fn_poPrint("[server] time trial server created!\n");
    m_fn_iPhysicTick(1.0f);
}

IRS2_CTimeTrialRace::~IRS2_CTimeTrialRace()
{
    Log::m_fn_poPrint("[server] destroy time trial server!\n");
    Log::m_fn_poPrint("\tok!\n");
    // The vehicle managers were given a plain pointer to m_poCyclists. C++ destroys this class's
    // members before those of its base, so without these resets the riders' manager would go
    // before the vehicles that refer to it.
    m_poCars.reset();
    m_poBikes.reset();
}

void IRS2_CTimeTrialRace::s_fn_vGetPhysioCoefficients(i32x _iRelief, f32x _fLengthKm, f32x &_rfDrain, f32x &_rfFatigue)
{
    // The limits are strict and depend on the relief. A 20 km stage is short with relief 2, giving
    // 0.04 and 0.2, but not with relief 1, giving 0.006 and 1. Exactly 18 km with relief 1 is
    // already long.
    const bool bShort = (_iRelief == 1 && _fLengthKm < 18.0f) || (_iRelief == 2 && _fLengthKm < 23.0f);
    _rfDrain = bShort ? 0.04f : 0.006f;
    _rfFatigue = bShort ? 0.2f : 1.0f;
}

void IRS2_CTimeTrialRace::m_fn_vBuildStartOrder()
{
    m_vecStartOrder.clear();
    const i32x iManaged = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    const i32x iListed = m_fn_iGetClassificationCount(1);
    const i32x iStageNumber = m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9512).iGet(EROW_Key, m_iStageId) : 0;
    IRS2_CTeamManager *poTeams = m_poTeamManager;
    // A classification with fewer entries than riders cannot order the whole field, and the first
    // stage does not use one, so both cases fall back to the team passes.
    if (iListed < iManaged || iStageNumber == 1)
    {
        // Each team's last rider first, its first rider in the last pass.
        for (i32x k = IRS2_MAX_CYCLISTS_PER_TEAM * 2 - 1; k >= 0; --k)
            for (i32x t = 0; t < poTeams->m_fn_iGetNumValidTeam(); ++t)
            {
                const IRS2_CTeam *poTeam = poTeams->m_fn_poGetValidTeam(t);
                // Smaller teams sit out the early passes. With team A of three riders and team B
                // of two, the order is A2, A1, B1, A0, B0.
                if (!poTeam || poTeam->m_fn_iGetNumCyclists() <= k)
                    continue;
                ZV_ASSERT(i32x(m_vecStartOrder.size()) < iManaged, "Error in computation of starting cyclists.");
                m_vecStartOrder.push_back(poTeam->m_fn_poGetCyclist(k)->m_iIndex);
            }
        ZV_ASSERT(i32x(m_vecStartOrder.size()) == iManaged, "Error in computation of starting cyclists.");
        return;
    }
    // The classification backwards, its leader last. Entries naming no rider of the race, a
    // rider's entries after his best one and entries beyond the field are skipped; riders it
    // misses start first.
    std::vector<bool> vecPlaced(size_t(MAX_MANAGED_CYCLISTS), false);
    std::vector<i32x> vecListed;
    for (i32x i = 0; i < iListed && i32x(vecListed.size()) < iManaged; ++i)
    {
        // The range test comes before vecPlaced is read, so an id that gives a negative index
        // never reaches the vector. The size of vecPlaced requires iManaged to be at most
        // MAX_MANAGED_CYCLISTS.
        const i32x iIndex = m_fn_iGetCyclistIndex(m_fn_iGetClassificationId(1, i));
        if (iIndex < 0 || iIndex >= iManaged || vecPlaced[size_t(iIndex)])
            continue;
        vecPlaced[size_t(iIndex)] = true;
        vecListed.push_back(iIndex);
    }
    // The entries were collected best first, so keeping a rider's first entry kept his best. In a
    // field of four, entries 2, 0, 2, 1 leave 2, 0, 1, which becomes 1, 0, 2; rider 3, who is
    // missing, goes in front, and the start order is 3, 1, 0, 2.
    std::reverse(vecListed.begin(), vecListed.end());
    for (i32x t = 0; t < poTeams->m_fn_iGetNumValidTeam(); ++t)
    {
        const IRS2_CTeam *poTeam = poTeams->m_fn_poGetValidTeam(t);
        for (i32x k = 0; poTeam && k < poTeam->m_fn_iGetNumCyclists(); ++k)
        {
            const i32x iIndex = poTeam->m_fn_poGetCyclist(k)->m_iIndex;
            if (iIndex >= 0 && iIndex < iManaged && !vecPlaced[size_t(iIndex)])
            {
                vecPlaced[size_t(iIndex)] = true;
                m_vecStartOrder.push_back(iIndex);
            }
        }
    }
    m_vecStartOrder.insert(m_vecStartOrder.end(), vecListed.begin(), vecListed.end());
}

void IRS2_CTimeTrialRace::m_fn_vUpdate(f32x _fDt)
{
    if (!m_fn_bBeginUpdate(_fDt))
        return;
    const i32x iManaged = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    // At most one rider leaves per step. After a release the loop turns to the next rider, finds
    // the new interval above zero, makes him wait and breaks, so his countdown already loses this
    // step's time.
    while (m_iStartIndex < iManaged && m_iStartIndex < i32x(m_vecStartOrder.size()))
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetCyclist(m_vecStartOrder[size_t(m_iStartIndex)]);
        if (m_fStartCountdown > 0.0f)
        {
            // The start time is rewritten in every waiting step, so the value that remains is the
            // race time of the last step before his release.
            poCyclist->m_fStartTime = m_fRaceTime;
            poCyclist->m_fn_vSetRole(eAI_Role_WaitingForStartRace, nullptr, IRS2_CAbstractCyclist_STOP_POWER,
                                     s_fNoTimeLimit, 1.0f, _fDt);
            // This catches the step in which the countdown passes 2: from 2.05 with a step of 0.1
            // it reaches 1.95, and the event is recorded.
            if (m_fStartCountdown >= 2.0f && m_fStartCountdown - _fDt <= 2.0f && m_poEvents)
                m_poEvents->m_fn_iRecordStartCountdown();
            m_fStartCountdown -= _fDt;
            break;
        }
        if (m_poEvents)
            m_poEvents->m_fn_iRecordTimeTrialStart(IRS2_CCyclistEventRider(this, poCyclist));
        // The effort of 50 is a starting value. For a computer rider, m_fn_vApplyComputerEfforts
        // requests another one later in this same step.
        poCyclist->m_fn_vSetRole(eAI_Role_TimeTrial, nullptr, 50.0f, s_fNoTimeLimit, 1.0f, _fDt);
        ++m_iStartIndex;
        m_fStartCountdown = m_fn_fGetStartInterval(8.0f, 12.0f);
    }
    m_fn_vPrepareStep(_fDt);
    m_fn_vApplyComputerEfforts(_fDt);
    for (i32x i = 0; i < iManaged; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        poCyclist->m_fn_roGetOrderInterface().m_fn_vUpdate(poCyclist, _fDt);
    }
    // The finish and the incidents come after the efforts and orders, and right before
    // m_fn_vApplyRoles reads m_eRole.
    m_fn_vApplyEndAndIncidents(_fDt);
    m_fn_vApplyRoles(_fDt);
    m_fn_vApplyActions(_fDt);
    m_fn_vFinishStep(_fDt);
}

void IRS2_CTimeTrialRace::m_fn_vApplyComputerEfforts(f32x _fDt)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        // Human riders are left to their own orders. Riders not yet released must be skipped,
        // because the TimeTrial role set below would send them off before their turn.
        if (m_fn_bIsHumanCyclist(poCyclist) || poCyclist->m_eRole == eAI_Role_WaitingForStartRace ||
            poCyclist->m_eRole == eAI_Role_RaceNotStarted)
            continue;
        // Progress arrives as a percentage and the curve takes a fraction, so 40 becomes 0.4; the
        // clamp covers riders before the start or past the end.
        const f32x fProgress = std::clamp(m_fn_fGetActorProgress(poCyclist) * 0.01f, 0.0f, 1.0f);
        const f32x fValue = poCyclist->m_fn_poGetPhysio() ? poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(5) : 0.0f;
        const f32x fPower = s_fn_fStageProgressCurve(fProgress, fValue);
        ZV_ASSERT(fPower >= IRS2_CAbstractCyclist_MIN_POWER && fPower <= IRS2_CAbstractCyclist_MAX_POWER,
                  "fPower>=IRS2_CAbstractCyclist_MIN_POWER && fPower<=IRS2_CAbstractCyclist_MAX_POWER");
        // Riders past the end receive this role as well; m_fn_vApplyEndAndIncidents gives them
        // their end role again later in the step.
        poCyclist->m_fn_vSetRole(eAI_Role_TimeTrial, nullptr, fPower, s_fNoTimeLimit, 1.0f, _fDt);
    }
}

void IRS2_CTimeTrialRace::m_fn_vApplyRoles(f32x _fDt)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        fn_bClockRoleToAction(m_poCyclistManager->m_fn_poGetActiveCyclist(i), false, _fDt);
}

void IRS2_CTimeTrialRace::m_fn_vApplyActions(f32x)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        const eAI_Action eAction = poCyclist->m_eAction;
        switch (eAction)
        {
        case eAI_Action_TimeTrial:
        case eAI_Action_FallRGoodUp:
        case eAI_Action_FallLGoodUp: poCyclist->m_fn_vSetWishPower(f32x(poCyclist->m_iActionParameter)); break;
        case eAI_Action_EndingRace: poCyclist->m_fn_vSetWishPower(0.0f); break;
        default:
            // This range test relies on the order of the eAI_Action values: whatever lies strictly
            // between TimeTrial and EndingRace stops the rider, unless a case above has already
            // taken it. Moving an enumerator or adding one in between changes what riders do here.
            if (eAction > eAI_Action_TimeTrial && eAction < eAI_Action_EndingRace)
                poCyclist->m_fn_vSetWishPower(IRS2_CAbstractCyclist_STOP_POWER);
            else
                ZV_ASSERT(false, "uncoded action case");
            break;
        }
    }
}
