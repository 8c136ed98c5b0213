// Road groups of the races against the clock and the lanes of groups that meet.
#include "inraceserver/IRS2_CyclistManager_TimeTrial.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_Team.h"

namespace
{
// Waiting riders still count as racing; the builds only test this to leave them without a group.
bool fn_bWaiting(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_eRole == eAI_Role_WaitingForStartRace || _poCyclist->m_eRole == eAI_Role_RaceNotStarted;
}

bool fn_bFinished(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_eRole == eAI_Role_EndingRace || _poCyclist->m_eRole == eAI_Role_EndOfRace;
}

void fn_vJoin(IRS2_CPeloton *_poGroup, IRS2_CAbstractCyclist *_poCyclist)
{
    _poCyclist->m_poGroup = _poGroup;
    // The size is read before the rider is added, so the first to join gets rank 0.
    _poCyclist->m_iRankInGroup = _poGroup->m_fn_iGetNumCyclists();
    _poGroup->m_fn_bAddCyclist(_poCyclist);
}
} // namespace

IRS2_CPeloton *IRS2_CClockCyclistManager::m_fn_poGetGroup(i32x _iIndex)
{
    // Objects past the count may still hold an earlier step's riders, so only groups handed out in
    // this step can be reached.
    return _iIndex >= 0 && _iIndex < m_iNumGroups ? &m_a200_oGroups[_iIndex] : nullptr;
}

IRS2_CPeloton *IRS2_CClockCyclistManager::m_fn_poNewGroup()
{
    // Null once the pool is used up, so callers test the result before a rider joins.
    if (m_iNumGroups >= MAX_MANAGED_CYCLISTS)
        return nullptr;
    IRS2_CPeloton *poGroup = &m_a200_oGroups[m_iNumGroups++];
    // The objects are reused every step, so the last use is cleared first; the band then spans the
    // whole road until lanes are shared out.
    poGroup->m_fn_vReset();
    poGroup->m_a2_fLateralBand[0] = 0.0f;
    poGroup->m_a2_fLateralBand[1] = 1.0f;
    return poGroup;
}

// Runs after the riders have joined: it closes the groups and takes their extents, compares every
// pair, then turns the counts into bands. It relies on riders joining front to back, so that rider
// 0 and the last one bound the group.
template <class TKey> void IRS2_CClockCyclistManager::m_fn_vShareRoad(TKey _fnKey)
{
    i32x a200_iPoints[MAX_MANAGED_CYCLISTS] = {};
    i32x a200_iOverlaps[MAX_MANAGED_CYCLISTS] = {};
    f32x a200_fFront[MAX_MANAGED_CYCLISTS] = {}, a200_fBack[MAX_MANAGED_CYCLISTS] = {};
    for (i32x k = 0; k < m_iNumGroups; ++k)
    {
        IRS2_CPeloton &roGroup = m_a200_oGroups[k];
        roGroup.m_fn_vClose();
        roGroup.m_fn_vComputeParameters();
        const i32x iSize = roGroup.m_fn_iGetNumCyclists();
        // The extents stay 0 here, which is harmless because the pair loop skips the same groups.
        if (&roGroup == m_poFinishers || iSize == 0)
            continue;
        a200_fFront[k] = roGroup.m_fn_poGetCyclist(0)->m_fSplinePosition + 10.0f;
        a200_fBack[k] = roGroup.m_fn_poGetCyclist(iSize - 1)->m_fSplinePosition - 10.0f;
    }
    for (i32x a = 0; a < m_iNumGroups; ++a)
        for (i32x b = a + 1; b < m_iNumGroups; ++b)
        {
            const IRS2_CPeloton &roA = m_a200_oGroups[a], &roB = m_a200_oGroups[b];
            if (&roA == m_poFinishers || &roB == m_poFinishers || roA.m_fn_iGetNumCyclists() == 0 ||
                roB.m_fn_iGetNumCyclists() == 0)
                continue;
            // Touching extents count as meeting: lone riders at 500 and 480 both reach 490.
            if (a200_fBack[a] > a200_fFront[b] || a200_fBack[b] > a200_fFront[a])
                continue;
            ++a200_iOverlaps[a];
            ++a200_iOverlaps[b];
            // On equal keys the point goes to b, the later group.
            ++a200_iPoints[_fnKey(roA.m_fn_poGetCyclist(0)) < _fnKey(roB.m_fn_poGetCyclist(0)) ? a : b];
        }
    for (i32x k = 0; k < m_iNumGroups; ++k)
    {
        IRS2_CPeloton &roGroup = m_a200_oGroups[k];
        if (&roGroup == m_poFinishers)
            continue;
        // Points never exceed overlaps, so the band stays within 0 to 1. Three groups that all
        // meet, with keys 1, 2 and 3, get 2, 1 and 0 points and the bands 2/3 to 1, 1/3 to 2/3 and
        // 0 to 1/3.
        const f32x fN = f32x(1 + a200_iOverlaps[k]);
        roGroup.m_a2_fLateralBand[0] = f32x(a200_iPoints[k]) / fN;
        roGroup.m_a2_fLateralBand[1] = f32x(a200_iPoints[k] + 1) / fN;
        roGroup.m_iGroupIndex = k;
        roGroup.m_iDistanceToMain = 0;
    }
}

void IRS2_CTimeTrialCyclistManager::m_fn_vBuildGroups(f32x)
{
    m_iNumRacingCyclists = 0;
    m_iNumGroups = 0;
    m_poFinishers = nullptr;
    for (i32x i = 0; i < m_iNumActiveCyclists; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        // Cleared first, since riders skipped below would otherwise keep a pointer to a group of
        // the last step.
        poCyclist->m_poGroup = nullptr;
        if (poCyclist->m_fn_bIsOut())
        {
            // Riders who are out without having finished get no group.
            if (!fn_bFinished(poCyclist))
                continue;
            if (!m_poFinishers)
                m_poFinishers = m_fn_poNewGroup();
            if (m_poFinishers)
                fn_vJoin(m_poFinishers, poCyclist);
            continue;
        }
        ++m_iNumRacingCyclists;
        if (fn_bWaiting(poCyclist))
            continue;
        if (IRS2_CPeloton *poGroup = m_fn_poNewGroup())
            fn_vJoin(poGroup, poCyclist);
    }
    m_fn_vShareRoad([](const IRS2_CAbstractCyclist *_poFirst) { return _poFirst->m_iIndex; });
}

void IRS2_CTeamTimeTrialCyclistManager::m_fn_vBuildGroups(f32x)
{
    m_iNumRacingCyclists = 0;
    m_iNumGroups = 0;
    m_poFinishers = nullptr;
    // Indexed by team, because riders of different teams are interleaved in the sorted list.
    IRS2_CPeloton *a25_poCurrent[IRS2_MAX_TEAMS] = {};
    IRS2_CAbstractCyclist *a25_poLast[IRS2_MAX_TEAMS] = {};
    for (i32x i = 0; i < m_iNumActiveCyclists; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        poCyclist->m_poGroup = nullptr;
        if (poCyclist->m_fn_bIsOut())
            continue;
        ++m_iNumRacingCyclists;
        if (fn_bWaiting(poCyclist))
            continue;
        const i32x iTeam = poCyclist->m_poTeam ? poCyclist->m_poTeam->m_fn_iGetValidIndex() : -1;
        ZV_ASSERT(iTeam >= 0 && iTeam < IRS2_MAX_TEAMS, "invalid team index");
        // Repeats the assertion's test so that a bad index never reaches the arrays when
        // assertions are off.
        if (iTeam < 0 || iTeam >= IRS2_MAX_TEAMS)
            continue;
        // The gap is measured to the teammate just ahead, not to the group's first rider: 500, 475
        // and 450 stay together, while 500, 480 and 445 split before the third.
        if (!a25_poCurrent[iTeam] || a25_poLast[iTeam]->m_fSplinePosition - poCyclist->m_fSplinePosition > 30.0f)
            a25_poCurrent[iTeam] = m_fn_poNewGroup();
        if (a25_poCurrent[iTeam])
            fn_vJoin(a25_poCurrent[iTeam], poCyclist);
        a25_poLast[iTeam] = poCyclist;
    }
    // Split groups of one team share a key but never meet: over 30 m apart, their 10 m margins
    // cannot touch.
    m_fn_vShareRoad([](const IRS2_CAbstractCyclist *_poFirst)
                    { return _poFirst->m_poTeam ? _poFirst->m_poTeam->m_fn_iGetValidIndex() : IRS2_MAX_TEAMS; });
}
