// The team time trial in real time: team start order and placement, team starts, the computer
// teams' relay planning, the relay roles and the wishes of the relay actions.
#include "inraceserver/IRS2_Race_TeamTimeTrial.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/IRS2_Event.h"
#include "memory/Mem_Block.h"
#include <algorithm>
#include <cfloat>

namespace
{
// Runs a race in which teams start one after another and ride in relay. Construction places the
// riders in single file and fixes the start order; each update then releases the next team once
// its countdown has run out. The rest of the update is a chain: planning gives computer riders a
// role with an effort and a turn length, players' orders and race incidents follow, roles become
// actions, and actions become power or follow wishes. The steps communicate through the role and
// action stored on each cyclist, so their order matters.
const f32x s_fNoTimeLimit = FLT_MAX;

// Covers both states before the start. Relay planning uses it to avoid giving riders of a team
// still to start the riding role, which would send them off early.
bool fn_bWaiting(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_eRole == eAI_Role_WaitingForStartRace || _poCyclist->m_eRole == eAI_Role_RaceNotStarted;
}
} // namespace

IRS2_CTeamTimeTrialRace::IRS2_CTeamTimeTrialRace(const IRS2_SRaceSetup &_roSetup)
    : IRS2_CClockRace(_roSetup, IRS2_RACE_FORM_TeamTimeTrial)
{
    // The unique pointers own the two managers; the plain pointers set below are aliases to the
    // same objects, so they are valid only as long as the owners are.
    m_poCyclists = std::make_unique<IRS2_CTeamTimeTrialCyclistManager>(this);
    m_poTeams = std::make_unique<IRS2_CTeamManager>();
    m_poCyclistManager = m_poCyclists.get();
    m_poTeamManager = m_poTeams.get();
    m_fn_vSetUpVehicules(std::make_unique<IRS2_CTeamTimeTrialBikeManager>(m_poCyclists.get()),
                         std::make_unique<IRS2_CTeamTimeTrialCarManager>(m_poCyclists.get()));
    // If the start fails, nothing below runs: the start order stays empty and no rider is placed
    // or given a role.
    if (!m_fn_bStart())
        return;
    m_fn_vCreatePackets(new (m_poMemBlock) CTeamTimeTrialCyclistInfosPacket(m_poMemBlock, m_poCyclistManager->m_fn_iGetNumValidCyclist()));
    m_fn_vBuildStartOrder();

    const f32x fStart = m_fn_fGetRouteStart();
    const i32x iFirstTeam = m_vecStartOrder.empty() ? -1 : m_vecStartOrder.front();
    for (i32x t = 0; t < m_poTeamManager->m_fn_iGetNumValidTeam(); ++t)
    {
        IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
        for (i32x k = 0; poTeam && k < poTeam->m_fn_iGetNumCyclists(); ++k)
        {
            IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(k);
            // In single file behind the start line.
            fn_vPlaceClockRider(poCyclist, fStart - 2.5f - 2.5f * f32x(k));
            poCyclist->m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 1);
            // Only the team at the front of the start order waits at the line from the outset; the
            // others stay in the not started role until their own last 10 s.
            poCyclist->m_fn_vSetRole(t == iFirstTeam ? eAI_Role_WaitingForStartRace : eAI_Role_RaceNotStarted, nullptr,
                                     IRS2_CAbstractCyclist_STOP_POWER, s_fNoTimeLimit, 1.0f, 0.0f);
        }
    }
    m_poBikes->m_fn_vInit();
    m_poCars->m_fn_vInit();
    m_oNullGenerator.m_fn_vSetRanges(this);
    m_fRaceSpeed = 1.0f;
    Log::m_fn_poPrint("[server] team TT server created!\n");
    m_fn_iPhysicTick(1.0f);
}

IRS2_CTeamTimeTrialRace::~IRS2_CTeamTimeTrialRace()
{
    Log::m_fn_poPrint("[server] destroy team TT server!\n");
    Log::m_fn_poPrint("\tok!\n");
    // Cars and bikes were built with a pointer to the cyclist manager, so they are released here
    // while it still exists.
    m_poCars.reset();
    m_poBikes.reset();
}

// Fills m_vecStartOrder with every valid team index exactly once. With five teams and a
// classification of 3, 0, 2, the order becomes 2, 0, 3 and then 1, 4: unclassified teams are
// appended after the reversal, so they start behind the leader.
void IRS2_CTeamTimeTrialRace::m_fn_vBuildStartOrder()
{
    m_vecStartOrder.clear();
    const i32x iTeams = m_poTeamManager->m_fn_iGetNumValidTeam();
    const i32x iListed = m_fn_iGetClassificationCount(5);
    std::vector<bool> vecPlaced(size_t(IRS2_MAX_TEAMS), false);
    // The classification backwards, its leader last. Entries naming no team of the race, a
    // team's entries after its best one and entries beyond the field are skipped.
    for (i32x i = 0; i < iListed && i32x(m_vecStartOrder.size()) < iTeams; ++i)
    {
        const i32x iIndex = m_fn_iGetTeamIndex(m_fn_iGetClassificationId(5, i));
        if (iIndex < 0 || iIndex >= iTeams || vecPlaced[size_t(iIndex)])
            continue;
        vecPlaced[size_t(iIndex)] = true;
        m_vecStartOrder.push_back(iIndex);
    }
    std::reverse(m_vecStartOrder.begin(), m_vecStartOrder.end());
    for (i32x t = 0; t < iTeams; ++t)
        if (!vecPlaced[size_t(t)])
            m_vecStartOrder.push_back(t);
}

// Blends from 50 to 95. At a head share of 0 the result is 72.5 whatever the riders' state; as the
// share grows, the proportion of fresh riders beyond five takes over. With 9 riders, 6 fresh and a
// head share of 0.8, fShare is 0.25, m is 0.1 + 0.2 = 0.3 and the effort is 63.5. With five riders
// or fewer fShare is 0, which also avoids dividing by zero, and the effort sinks towards 50.
f32x IRS2_CTeamTimeTrialRace::s_fn_fGetTeamEffort(i32x _iRiders, i32x _iFresh, f32x _fHeadShare)
{
    const f32x fShare = _iRiders > 5 ? std::clamp(f32x(_iFresh - 5) / f32x(_iRiders - 5), 0.0f, 1.0f) : 0.0f;
    const f32x h = std::clamp(_fHeadShare, 0.0f, 1.0f);
    const f32x m = 0.5f * (1.0f - h) + fShare * h;
    return 50.0f * (1.0f - m) + 95.0f * m;
}

// Interpolates linearly between wind values of -6 and 6 and holds the end values outside them. A
// wind of 0 gives u = 0.5, so turns of 10.5 and 7.
void IRS2_CTeamTimeTrialRace::s_fn_vGetRelayDurations(f32x _fWindAlongRoute, f32x &_rfLong, f32x &_rfShort)
{
    const f32x u = std::clamp((_fWindAlongRoute + 6.0f) / 12.0f, 0.0f, 1.0f);
    _rfLong = 15.0f * u + 6.0f * (1.0f - u);
    _rfShort = 10.0f * u + 4.0f * (1.0f - u);
}

void IRS2_CTeamTimeTrialRace::m_fn_vUpdate(f32x _fDt)
{
    if (!m_fn_bBeginUpdate(_fDt))
        return;
    const i32x iTeams = i32x(m_vecStartOrder.size());
    while (m_iStartIndex < iTeams)
    {
        IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(m_vecStartOrder[size_t(m_iStartIndex)]);
        const i32x iRiders = poTeam ? poTeam->m_fn_iGetNumCyclists() : 0;
        if (m_fStartCountdown > 0.0f)
        {
            // The team waits at the line only for the last 10 s.
            if (m_fStartCountdown < 10.0f)
                for (i32x k = 0; k < iRiders; ++k)
                {
                    IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(k);
                    // Rewritten on every waiting update, so the value that remains is the race
                    // time of the last one before the team leaves.
                    poCyclist->m_fStartTime = m_fRaceTime;
                    poCyclist->m_fn_vSetRole(eAI_Role_WaitingForStartRace, nullptr, IRS2_CAbstractCyclist_STOP_POWER,
                                             s_fNoTimeLimit, 1.0f, _fDt);
                }
            m_fStartCountdown -= _fDt;
            // Only the next team in the order counts down; those behind it wait until
            // m_iStartIndex reaches them.
            break;
        }
        if (m_poEvents && iRiders > 0)
        {
            const IRS2_CCyclistEventRider oFirst(this, poTeam->m_fn_poGetCyclist(0));
            m_poEvents->m_fn_iRecordTeamTimeTrialStart(&oFirst);
        }
        for (i32x k = 0; k < iRiders; ++k)
            poTeam->m_fn_poGetCyclist(k)->m_fn_vSetRole(eAI_Role_TeamTimeTrial, nullptr, 50.0f, s_fNoTimeLimit, 1.0f, _fDt);
        // A missing or empty team still uses up its place and start interval, so the index moves
        // on regardless.
        ++m_iStartIndex;
        m_fStartCountdown = m_fn_fGetStartInterval(10.0f, 15.0f);
    }
    m_fn_vPrepareStep(_fDt);
    m_fn_vPlanComputerRelays(_fDt);
    m_fn_vApplyPlayersOrders(_fDt);
    // Comes after planning, which hands out the riding role again on every update and would
    // otherwise replace a role set here.
    m_fn_vApplyEndAndIncidents(_fDt);
    m_fn_vApplyRoles(_fDt);
    m_fn_vApplyActions(_fDt);
    m_fn_vFinishStep(_fDt);
}

void IRS2_CTeamTimeTrialRace::m_fn_vPlanComputerRelays(f32x _fDt)
{
    for (i32x g = 0; g < m_poCyclistManager->m_fn_iGetNumGroups(); ++g)
    {
        IRS2_CPeloton *poGroup = m_poCyclistManager->m_fn_poGetGroup(g);
        const i32x n = poGroup ? poGroup->m_fn_iGetNumCyclists() : 0;
        // A group with a player's rider at its head is left alone entirely, relayer flags
        // included. The test for n == 0 comes first because it also covers a null group.
        if (n == 0 || m_fn_bIsHumanCyclist(poGroup->m_fn_poGetCyclist(0)))
            continue;
        f32x a200_fTop[MAX_MANAGED_CYCLISTS] = {};
        f32x fHighest = 0.0f;
        bool bAnyRelayer = false;
        i32x iFresh = 0;
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poGroup->m_fn_poGetCyclist(i);
            CyclistPhysio *poPhysio = poCyclist->m_fn_poGetPhysio();
            const bool bFresh = poPhysio && poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_EnergyNotEmpty);
            iFresh += bFresh ? 1 : 0;
            f32x fMin = 0.0f;
            poCyclist->m_fn_vGetSpeedRange(fMin, a200_fTop[i]);
            // Taking relays needs both energy and boost, whereas iFresh counts energy alone. A
            // rider with an empty boost therefore still raises the team effort but is flagged as
            // no relayer.
            if (bFresh && poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_BoostNotEmpty))
            {
                poCyclist->m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 1);
                fHighest = bAnyRelayer ? std::max(fHighest, a200_fTop[i]) : a200_fTop[i];
                bAnyRelayer = true;
            }
            else
                poCyclist->m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 0);
        }
        IRS2_CAbstractCyclist *poFirst = poGroup->m_fn_poGetCyclist(0);
        // Progress is a percentage, scaled here to the 0 to 1 head share. The group's first rider
        // supplies both progress and wind for the whole group.
        const f32x fEffort = s_fn_fGetTeamEffort(n, iFresh, std::clamp(m_fn_fGetActorProgress(poFirst), 0.0f, 100.0f) * 0.01f);
        f32x fWind = 0.0f, fSensitivity = 0.0f, fLong = 0.0f, fShort = 0.0f;
        poFirst->m_fn_vGetWindAlongRoute(poFirst->m_fSplinePosition, fWind, fSensitivity);
        s_fn_vGetRelayDurations(fWind, fLong, fShort);
        for (i32x i = 0; i < n; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poGroup->m_fn_poGetCyclist(i);
            if (fn_bWaiting(poCyclist) || m_fn_bIsHumanCyclist(poCyclist))
                continue;
            // The fastest takes the longest turns, a rider 1 m/s slower or more the shortest.
            const f32x fSlower = bAnyRelayer ? std::clamp(fHighest - a200_fTop[i], 0.0f, 1.0f) : 0.0f;
            // With turns of 10.5 and 7, a rider 0.4 m/s below the fastest relayer gets 10.5 * 0.6
            // + 7 * 0.4 = 9.1. A non-relayer faster than fHighest is clamped to 0 and gets the
            // long turn, as does everyone when there is no relayer.
            poCyclist->m_fn_vSetRole(eAI_Role_TeamTimeTrial, nullptr, fEffort, fLong * (1.0f - fSlower) + fShort * fSlower,
                                     1.0f, _fDt);
        }
    }
}

void IRS2_CTeamTimeTrialRace::m_fn_vApplyPlayersOrders(f32x _fDt)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (m_fn_bIsHumanCyclist(poCyclist))
            poCyclist->m_fn_roGetOrderInterface().m_fn_vUpdate(poCyclist, _fDt);
    }
}

// Relays are organised for all groups before any rider's role is turned into an action, so the
// second loop sees the finished arrangement.
void IRS2_CTeamTimeTrialRace::m_fn_vApplyRoles(f32x _fDt)
{
    for (i32x g = 0; g < m_poCyclistManager->m_fn_iGetNumGroups(); ++g)
        if (IRS2_CPeloton *poGroup = m_poCyclistManager->m_fn_poGetGroup(g))
            poGroup->m_fn_vOrganizeRelay(eAI_Role_TeamTimeTrial, _fDt);
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        fn_bClockRoleToAction(m_poCyclistManager->m_fn_poGetActiveCyclist(i), true, _fDt);
}

// Turns each cyclist's action into a wish, reading the power from the integer parameter and the
// follow distances from the float ones.
void IRS2_CTeamTimeTrialRace::m_fn_vApplyActions(f32x)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        const f32x fPower = f32x(poCyclist->m_iActionParameter);
        const f32x *pfP = poCyclist->m_a4_fActionParameter;
        IRS2_CAbstractCyclist *poTarget = poCyclist->m_poActionTarget;
        const eAI_Action eAction = poCyclist->m_eAction;
        switch (eAction)
        {
        case eAI_Action_RelayAscend:
        case eAI_Action_RelayDescend:
        case eAI_Action_RelayFollow:
            // Without a target, or with the rider as its own target, there is nobody to follow, so
            // only the power is applied.
            if (poTarget && poTarget != poCyclist)
                poCyclist->m_fn_vSetWishFollowWindow(fPower, poTarget, pfP[0], pfP[1], pfP[2], pfP[3]);
            else
                poCyclist->m_fn_vSetWishPower(fPower);
            break;
        case eAI_Action_RelayTake:
        case eAI_Action_FallRGoodUp:
        case eAI_Action_FallLGoodUp: poCyclist->m_fn_vSetWishPower(fPower); break;
        case eAI_Action_RelayExit:
            if (poTarget && poTarget != poCyclist)
                poCyclist->m_fn_vSetWishFollow(fPower, poTarget, pfP[0], pfP[1]);
            else
                poCyclist->m_fn_vSetWishPower(fPower);
            break;
        case eAI_Action_EndingRace: poCyclist->m_fn_vSetWishPower(0.0f); break;
        default:
            // The range test depends on the declaration order of the action enum: a value inserted
            // between these two would be treated as stopping. Actions with their own case above
            // never get here. Anything else asserts and sets no wish.
            if ((eAction >= eAI_Action_Stopping && eAction <= eAI_Action_FallLBad) || eAction == eAI_Action_EndOfRace)
                poCyclist->m_fn_vSetWishPower(IRS2_CAbstractCyclist_STOP_POWER);
            else
                ZV_ASSERT(false, "uncoded action case");
            break;
        }
    }
}
