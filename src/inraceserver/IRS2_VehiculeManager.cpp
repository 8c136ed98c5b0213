// The vehicle managers: start placement, the escort of the groups, the lead and tail cars.
#include "inraceserver/IRS2_VehiculeManager.h"
#include "basic/Random.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include <algorithm>

namespace
{
// Blends the ends 0.1 and 0.9 by one random draw, so a vehicle starts off both edges of the 0 to 1
// scale: a draw of 0.25 gives 0.075 + 0.225 = 0.3.
f32x fn_fDrawLine()
{
    const f32x fU = fn_poGetRandom()->m_fn_fRand01();
    return 0.1f * (1.0f - fU) + 0.9f * fU;
}

void fn_vPlace(IRS2_CVehicule &_roVehicule, f32x _fPosition)
{
    _roVehicule.m_fSplinePosition = _fPosition;
    _roVehicule.m_fSpeed = 0.0f;
    _roVehicule.m_fSplineAcceleration = 0.0f;
    // The qualified name picks the spline actor's setter; a plain call would reach the override in
    // IRS2_CVehicule, which serves the packets.
    _roVehicule.IRS2_CSplineActor::m_fn_vSetLine(fn_fDrawLine());
}
} // namespace

// Keeps only the pointer, so the vehicle has to live as long as the manager; the derived managers
// pass their own members. The race is read once, here, so the rider manager must already know it.
// A sixth vehicle is ignored.
void IRS2_CVehiculeManager::m_fn_vAdd(IRS2_CVehicule *_poVehicule)
{
    if (m_iNumVehicules >= 5)
        return;
    _poVehicule->m_fn_vReset();
    _poVehicule->m_fn_vSetRace(m_poCyclists ? m_poCyclists->m_fn_poGetRace() : nullptr);
    m_a5_poVehicules[m_iNumVehicules++] = _poVehicule;
}

f32x IRS2_CVehiculeManager::m_fn_fGetRouteEnd() const
{
    IRS2_CCyclistRace *poRace = m_poCyclists ? m_poCyclists->m_fn_poGetRace() : nullptr;
    return poRace ? poRace->m_fn_fGetRouteEnd() : 0.0f;
}

void IRS2_CVehiculeManager::m_fn_vMoveAll(f32x _fDt)
{
    // With the route's end at 180000 the state turns to 1 beyond 179800. Without a race the end
    // reads as 0 and the limit becomes -200.
    const f32x fCameraLine = m_fn_fGetRouteEnd() - 200.0f;
    for (i32x i = 0; i < m_iNumVehicules; ++i)
    {
        IRS2_CVehicule *poVehicule = m_a5_poVehicules[i];
        IRS2_CAbstractCyclist::s_fn_vMoveActor(poVehicule, _fDt);
        // Read after the move, so the state matches the position this step ends on, and it falls
        // back to 0 if the vehicle is not past the limit.
        poVehicule->m_iCameraState = poVehicule->m_fSplinePosition > fCameraLine ? 1 : 0;
    }
}

// ---- Normal race ----

IRS2_CNormalBikeManager::IRS2_CNormalBikeManager(IRS2_CAbstractCyclistManager *_poCyclists)
    : IRS2_CVehiculeManager(_poCyclists)
{
    for (IRS2_CVehiculeBike &roBike : m_a5_oBikes)
        m_fn_vAdd(&roBike);
}

void IRS2_CNormalBikeManager::m_fn_vInit()
{
    const i32x iCount = m_poCyclists ? m_poCyclists->m_fn_iGetNumValidCyclist() : 0;
    if (iCount <= 0)
        return;
    // The ranks read below depend on this sort: rank 0 is the leader and rank iCount - 1 the last
    // rider.
    m_poCyclists->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    const f32x fLeader = m_poCyclists->m_fn_poGetSortedCyclist(0)->m_fSplinePosition;
    const f32x fLast = m_poCyclists->m_fn_poGetSortedCyclist(iCount - 1)->m_fSplinePosition;
    // The four bikes line up 32, 24, 16 and 8 ahead of the leader, bike 0 foremost.
    for (i32x i = 0; i < 4; ++i)
        fn_vPlace(m_a5_oBikes[i], fLeader + 8.0f * f32x(4 - i));
    fn_vPlace(m_a5_oBikes[4], std::max(fLast - 10.0f, 10.0f));
}

// Gives the follow orders first and moves the bikes last, so that each step already uses the new
// targets. It does not sort: ranks and groups are taken as the rider manager holds them. Without
// riders or groups no order is given, but the bikes still move.
void IRS2_CNormalBikeManager::m_fn_vUpdate(f32x _fDt)
{
    const i32x iCount = m_poCyclists ? m_poCyclists->m_fn_iGetNumValidCyclist() : 0;
    const i32x iGroups = m_poCyclists ? m_poCyclists->m_fn_iGetNumGroups() : 0;
    IRS2_CPeloton *poFirstGroup = iGroups > 0 ? m_poCyclists->m_fn_poGetGroup(0) : nullptr;
    if (iCount <= 0 || !poFirstGroup)
    {
        m_fn_vMoveAll(_fDt);
        return;
    }
    IRS2_CAbstractCyclist *poLeader = m_poCyclists->m_fn_poGetSortedCyclist(0);
    IRS2_CAbstractCyclist *poLast = m_poCyclists->m_fn_poGetSortedCyclist(iCount - 1);
    // The size of the first group's distance to the main group serves as the main group's index;
    // the clamp keeps it a valid one. With four groups and a distance of -2, groups 0 and 1 are
    // breakaways and group 2 is the main one.
    const i32x iAhead = std::clamp(poFirstGroup->m_iDistanceToMain < 0 ? -poFirstGroup->m_iDistanceToMain
                                                                       : poFirstGroup->m_iDistanceToMain,
                                   0, iGroups - 1);
    // At most three, so that bike 3 is left for the head of the main group.
    const i32x iEscorted = std::min(iAhead, 3);
    for (i32x i = 0; i < iEscorted; ++i)
    {
        IRS2_CPeloton *poGroup = m_poCyclists->m_fn_poGetGroup(i);
        const i32x iSize = poGroup ? poGroup->m_fn_iGetNumCyclists() : 0;
        if (iSize <= 0)
            continue;
        IRS2_CAbstractCyclist *poTail = poGroup->m_fn_poGetCyclist(iSize - 1);
        // The rider ranked just after the group's tail, whatever group he is in. With nobody
        // behind, the gap counts as 0 and the offset becomes its minimum of 4.
        IRS2_CAbstractCyclist *poBehind = m_poCyclists->m_fn_poGetSortedCyclist(poTail->m_iSortedRank + 1);
        const f32x fGap = poBehind ? poTail->m_fSplinePosition - poBehind->m_fSplinePosition : 0.0f;
        // Once the leader has 2400 left, the target jumps 5000 ahead of him, past the route's end,
        // so the bike pulls away from the riders before the finish.
        m_a5_oBikes[i].m_fn_vFollowUntilFinish(poTail, s_fn_fGapOffset(fGap), poLeader, -5000.0f, 2400.0f);
    }
    IRS2_CPeloton *poMain = m_poCyclists->m_fn_poGetGroup(iAhead);
    const i32x iMainSize = poMain ? poMain->m_fn_iGetNumCyclists() : 0;
    if (iMainSize > 0)
    {
        IRS2_CAbstractCyclist *poHead = poMain->m_fn_poGetCyclist(0);
        // The bikes without a breakaway ride ahead of the main group's first rider, 4 apart: with
        // two escorted, bike 2 is 14 ahead and bike 3 is 10 ahead.
        for (i32x i = iEscorted; i < 4; ++i)
            m_a5_oBikes[i].m_fn_vFollowUntilFinish(poHead, -(10.0f + 4.0f * f32x(3 - i)), poLeader, -5000.0f, 2400.0f);
        m_a5_oBikes[4].m_fn_vFollowUntilFinish(poMain->m_fn_poGetCyclist(iMainSize - 1), 11.0f, poLast, 5000.0f, 1200.0f);
    }
    m_fn_vMoveAll(_fDt);
}

f32x IRS2_CNormalBikeManager::s_fn_fGapOffset(f32x _fGap)
{
    // A gap of 21 gives 7; a gap of 6 gives 2, raised to 4; a gap of 60 gives 20, cut to 11.
    return std::clamp(_fGap / 3.0f, 4.0f, 11.0f);
}

IRS2_CNormalCarManager::IRS2_CNormalCarManager(IRS2_CAbstractCyclistManager *_poCyclists)
    : IRS2_CVehiculeManager(_poCyclists)
{
    for (IRS2_CVehiculeCar &roCar : m_a2_oCars)
        m_fn_vAdd(&roCar);
}

void IRS2_CNormalCarManager::m_fn_vInit()
{
    const i32x iCount = m_poCyclists ? m_poCyclists->m_fn_iGetNumValidCyclist() : 0;
    if (iCount <= 0)
        return;
    m_poCyclists->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    const f32x fLeader = m_poCyclists->m_fn_poGetSortedCyclist(0)->m_fSplinePosition;
    const f32x fLast = m_poCyclists->m_fn_poGetSortedCyclist(iCount - 1)->m_fSplinePosition;
    // The floor of 10 keeps the car on the route when the riders start near its beginning: a last
    // rider at 30 gives 10, not -20.
    fn_vPlace(m_a2_oCars[0], std::max(fLast - 50.0f, 10.0f));
    fn_vPlace(m_a2_oCars[1], fLeader + 40.0f);
}

void IRS2_CNormalCarManager::m_fn_vUpdate(f32x _fDt)
{
    const i32x iCount = m_poCyclists ? m_poCyclists->m_fn_iGetNumValidCyclist() : 0;
    if (iCount > 0)
    {
        IRS2_CAbstractCyclist *poLeader = m_poCyclists->m_fn_poGetSortedCyclist(0);
        IRS2_CAbstractCyclist *poLast = m_poCyclists->m_fn_poGetSortedCyclist(iCount - 1);
        // Both riders are the same one here, so only the offset changes near the finish: the tail
        // car drops from 15 to 5000 behind, the lead car goes from 15 to 5000 ahead.
        m_a2_oCars[0].m_fn_vFollowUntilFinish(poLast, 15.0f, poLast, 5000.0f, 800.0f);
        m_a2_oCars[1].m_fn_vFollowUntilFinish(poLeader, -15.0f, poLeader, -5000.0f, 1200.0f);
    }
    m_fn_vMoveAll(_fDt);
}
