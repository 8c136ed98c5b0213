// Teams in race: the riders of each team, the valid teams and their random order, each team's
// riders in sorted order, and the formation of the team's strategic groups.
#include "inraceserver/IRS2_Team.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_Sprint.h"
#include <algorithm>
#include <climits>
#include <typeinfo>

namespace
{
const i32x s_iNoWorstRank = -2147483647;
} // namespace

// ---- Team ----

IRS2_CTeam::IRS2_CTeam() : m_iLeaderTypes(0), m_iValidIndex(-1)
{
    m_fn_vAttachBuffer(m_a10_poCyclists, IRS2_MAX_CYCLISTS_PER_TEAM);
    m_fn_vReset();
}

IRS2_CTeam::~IRS2_CTeam() = default;

bool IRS2_CTeam::m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist)
{
    if (!_poCyclist)
        return false;
    if (m_iNumCyclists >= IRS2_MAX_CYCLISTS_PER_TEAM)
    {
        LOG_LINE("[server] team %s: more than %d riders, rider %d refused", m_oName.c_str(), i32x(IRS2_MAX_CYCLISTS_PER_TEAM),
                 _poCyclist->m_fn_iGetIdCyclist());
        return false;
    }
    IRS2_CCyclistList::m_fn_bAddCyclist(_poCyclist);
    _poCyclist->m_poTeam = this;
    for (i32x i = 0; i < eRatingType_Number; ++i)
    {
        m_a6_iBestRank[i] = std::min(m_a6_iBestRank[i], _poCyclist->m_a6_iRatingRank[i]);
        m_a6_iWorstRank[i] = std::max(m_a6_iWorstRank[i], _poCyclist->m_a6_iRatingRank[i]);
    }
    return true;
}

void IRS2_CTeam::m_fn_vReset()
{
    IRS2_CCyclistList::m_fn_vReset();
    std::fill(std::begin(m_a10_poCyclists), std::end(m_a10_poCyclists), nullptr);
    std::fill(std::begin(m_a10_poSorted), std::end(m_a10_poSorted), nullptr);
    std::fill(std::begin(m_a6_iBestRank), std::end(m_a6_iBestRank), INT_MAX);
    std::fill(std::begin(m_a6_iWorstRank), std::end(m_a6_iWorstRank), s_iNoWorstRank);
}

void IRS2_CTeam::m_fn_vSetSortedCyclist(i32x _iIndex, IRS2_CAbstractCyclist *_poCyclist)
{
    if (_iIndex >= 0 && _iIndex < IRS2_MAX_CYCLISTS_PER_TEAM)
        m_a10_poSorted[_iIndex] = _poCyclist;
}

IRS2_CAbstractCyclist *IRS2_CTeam::m_fn_poGetSortedCyclist(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < IRS2_MAX_CYCLISTS_PER_TEAM ? m_a10_poSorted[_iIndex] : nullptr;
}

i32x IRS2_CTeam::m_fn_iGetBestRank(i32x _iColumn) const
{
    return _iColumn >= 0 && _iColumn < eRatingType_Number ? m_a6_iBestRank[_iColumn] : INT_MAX;
}

i32x IRS2_CTeam::m_fn_iGetWorstRank(i32x _iColumn) const
{
    return _iColumn >= 0 && _iColumn < eRatingType_Number ? m_a6_iWorstRank[_iColumn] : s_iNoWorstRank;
}

// ---- Strategic groups of the team ----

void IRS2_CTeam::m_fn_vResetStrategicGroups()
{
    for (IRS2_CStrategicGroup &roGroup : m_a9_oGroups)
        roGroup.m_fn_vResetIfUnlocked();
}

namespace
{
i32x fn_iCompareDesc(f32x _fA, f32x _fB)
{
    return _fA > _fB ? -1 : _fA < _fB ? 1 : 0;
}
const IRS2_CAbstractCyclist *fn_poRider(const void *_pvEntry)
{
    return *static_cast<IRS2_CAbstractCyclist *const *>(_pvEntry);
}
// The team's riders of a road group that no locked group holds, in road order; their strategic
// link is cut. The read stops after _iLeft of the team's riders, when the caller knows how many
// the group holds.
template <typename tdList>
i32x fn_iCollectFree(const tdList &_roList, const IRS2_CTeam *_poTeam, IRS2_CAbstractCyclist **_a10_poOut,
                     i32x _iLeft = INT_MAX)
{
    i32x iCollected = 0;
    for (i32x i = 0; i < _roList.m_fn_iGetNumCyclists() && _iLeft > 0 && iCollected < IRS2_MAX_CYCLISTS_PER_TEAM; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = _roList.m_fn_poGetCyclist(i);
        if (!poCyclist || poCyclist->m_poTeam != _poTeam)
            continue;
        --_iLeft;
        if (poCyclist->m_oStrategic.m_bLocked)
            continue;
        poCyclist->m_oStrategic.m_poGroup = nullptr;
        _a10_poOut[iCollected++] = poCyclist;
    }
    return iCollected;
}
// The same from a road group, which counted each team's riders as it took them (by the team's
// slot) and wrote each his place in it. A group without any of the team's is not read. Else the
// team's own riders (_ppoTeam, _iTeam of them) are looked up at their places, and taken in the
// group's order when all of the count are found there; otherwise the group is read, up to the
// last of the team's. A team without a slot reads every rider.
i32x fn_iCollectFree(const IRS2_CPeloton &_roGroup, const IRS2_CTeam *_poTeam, IRS2_CAbstractCyclist *const *_ppoTeam, i32x _iTeam,
                     IRS2_CAbstractCyclist **_a10_poOut)
{
    const i32x iSlot = _poTeam->m_iValidIndex;
    i32x iLeft = ui32x(iSlot) < ui32x(IRS2_MAX_TEAMS) ? _roGroup.m_a25_iTeamCyclists[iSlot] : INT_MAX;
    if (iLeft == 0)
        return 0;
    i32x iCollected = -1;
    if (iLeft <= IRS2_MAX_CYCLISTS_PER_TEAM)
    {
        IRS2_CAbstractCyclist *const *ppoRiders = _roGroup.m_fn_ppoGetCyclists();
        const i32x n = _roGroup.m_fn_iGetNumCyclists();
        // The places found, kept in order; a place out of the group, not the rider's or found
        // twice sends the group to be read.
        i32x a10_iPlace[IRS2_MAX_CYCLISTS_PER_TEAM];
        i32x iFound = 0;
        for (i32x t = 0; t < _iTeam && iFound >= 0; ++t)
        {
            const IRS2_CAbstractCyclist *poRider = _ppoTeam[t];
            if (!poRider || poRider->m_poGroup != &_roGroup || poRider->m_poTeam != _poTeam)
                continue;
            const i32x iPlace = poRider->m_iRankInGroup;
            if (ui32x(iPlace) >= ui32x(n) || ppoRiders[iPlace] != poRider || iFound == iLeft)
            {
                iFound = -1;
                break;
            }
            i32x k = iFound++;
            for (; k > 0 && a10_iPlace[k - 1] > iPlace; --k)
                a10_iPlace[k] = a10_iPlace[k - 1];
            if (k > 0 && a10_iPlace[k - 1] == iPlace)
                iFound = -1;
            else
                a10_iPlace[k] = iPlace;
        }
        if (iFound == iLeft)
        {
            iCollected = 0;
            for (i32x k = 0; k < iFound; ++k)
            {
                IRS2_CAbstractCyclist *poCyclist = ppoRiders[a10_iPlace[k]];
                if (poCyclist->m_oStrategic.m_bLocked)
                    continue;
                poCyclist->m_oStrategic.m_poGroup = nullptr;
                _a10_poOut[iCollected++] = poCyclist;
            }
        }
        // Anything amiss: the count is not trusted either.
        else if (iFound < 0)
            iLeft = INT_MAX;
    }
    if (iCollected < 0)
        iCollected = fn_iCollectFree(_roGroup, _poTeam, _a10_poOut, iLeft);
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        IRS2_CAbstractCyclist *a10_poRead[IRS2_MAX_CYCLISTS_PER_TEAM];
        ZV_ASSERT(fn_iCollectFree(_roGroup, _poTeam, a10_poRead) == iCollected &&
                      std::equal(a10_poRead, a10_poRead + iCollected, _a10_poOut),
                  "the team's riders taken by their places or count are not the group's");
    }
    return iCollected;
}
} // namespace

i32x IRS2_CTeam::s_fn_iCompareFlatDesc(const void *_pvA, const void *_pvB)
{
    return fn_iCompareDesc(fn_poRider(_pvA)->m_oCarac.m_fFlat, fn_poRider(_pvB)->m_oCarac.m_fFlat);
}

i32x IRS2_CTeam::s_fn_iCompareHillDesc(const void *_pvA, const void *_pvB)
{
    return fn_iCompareDesc(fn_poRider(_pvA)->m_oCarac.m_fHill, fn_poRider(_pvB)->m_oCarac.m_fHill);
}

i32x IRS2_CTeam::s_fn_iCompareStageClimbDesc(const void *_pvA, const void *_pvB)
{
    return fn_iCompareDesc(fn_poRider(_pvA)->m_oCarac.m_fMountain, fn_poRider(_pvB)->m_oCarac.m_fMountain);
}

void IRS2_CTeam::s_fn_vShareSupporters(const f32x *_pfWeight, i32x _iNumLeaders, i32x _iNumSupporters, i32x *_piShare)
{
    f32x a11_fFromHereOn[IRS2_MAX_CYCLISTS_PER_TEAM + 1];
    const i32x iLeaders = std::clamp(_iNumLeaders, 0, i32x(IRS2_MAX_CYCLISTS_PER_TEAM));
    a11_fFromHereOn[iLeaders] = 0.0f;
    for (i32x l = iLeaders - 1; l >= 0; --l)
        a11_fFromHereOn[l] = _pfWeight[l] + a11_fFromHereOn[l + 1];
    const f32x fTotal = a11_fFromHereOn[0];
    i32x iLeft = fTotal > 0.0f ? _iNumSupporters : 0;
    for (i32x l = 0; l < iLeaders; ++l)
    {
        // Summed from the back, the last weighted leader's remaining total is his own weight.
        i32x iShare = a11_fFromHereOn[l] == _pfWeight[l] ? IRS2_MAX_CYCLISTS_PER_TEAM
                                                          : i32x(_pfWeight[l] / fTotal * f32x(_iNumSupporters) + 0.5f);
        iShare = std::clamp(iShare, 0, iLeft);
        _piShare[l] = iShare;
        iLeft -= iShare;
    }
}

IRS2_CStrategicGroup *IRS2_CTeam::m_fn_poTakeFreeGroup(i32x _iFirst)
{
    for (i32x i = 0; i < IRS2_MAX_STRATEGIC_GROUPS; ++i)
    {
        IRS2_CStrategicGroup &roGroup = m_a9_oGroups[(_iFirst + i) % IRS2_MAX_STRATEGIC_GROUPS];
        if (!roGroup.m_fn_poGetLeader())
            return &roGroup;
    }
    return nullptr;
}

void IRS2_CTeam::m_fn_vFormStrategicGroups(IRS2_CCyclistList *const *_ppoRoadGroups, i32x _iNumRoadGroups,
                                           const IRS2_SStrategicSetup &_roSetup)
{
    m_bShortThisFormation = false;
    for (i32x i = 0; i < _iNumRoadGroups; ++i)
        if (_ppoRoadGroups[i])
            m_fn_vFormInRoadGroup(*_ppoRoadGroups[i], _roSetup);
    m_bShortOfGroups = m_bShortThisFormation;
}

void IRS2_CTeam::m_fn_vFormInRoadGroup(const IRS2_CCyclistList &_roRoadGroup, const IRS2_SStrategicSetup &_roSetup)
{
    // 1. The team's riders of the road group that no locked group holds.
    IRS2_CAbstractCyclist *a10_poCollected[IRS2_MAX_CYCLISTS_PER_TEAM];
    // The race's road groups are pelotons, a final class: their reads are direct. Final, the
    // type's own identity tells it without the cast's search.
    const auto *poPeloton =
        typeid(_roRoadGroup) == typeid(IRS2_CPeloton) ? static_cast<const IRS2_CPeloton *>(&_roRoadGroup) : nullptr;
    const i32x iCollected = poPeloton ? fn_iCollectFree(*poPeloton, this, m_a10_poCyclists, m_iNumCyclists, a10_poCollected)
                                      : fn_iCollectFree(_roRoadGroup, this, a10_poCollected);
    if (iCollected == 0)
        return;

    // 2. The leader types able to lead.
    const bool bTour = _roSetup.m_eRaceType == eAIRuleType_Race_Tour;
    ZV_ASSERT(bTour || _roSetup.m_eRaceType == eAIRuleType_Race_Classic, "bad race type");
    const i32x iNumTypes = bTour ? i32x(eRaceLeaderType_Number) : i32x(eLeaderType_Number);
    const i32x iAll = (1 << iNumTypes) - 1;
    const i32x iCapable = bTour ? iAll & ~((1 << eRaceLeaderType_AEQU) | (1 << eRaceLeaderType_RDEO) | (1 << eRaceLeaderType_RABO))
                                : iAll & ~(1 << eLeaderType_None);
    i32x iPresent = 0;
    for (i32x i = 0; i < iCollected; ++i)
        iPresent |= a10_poCollected[i]->m_iLeaderTypeBits & iCapable;

    // 3. Leaders and supporters.
    IRS2_CAbstractCyclist *a10_poLeaders[IRS2_MAX_CYCLISTS_PER_TEAM], *a10_poSupporters[IRS2_MAX_CYCLISTS_PER_TEAM];
    i32x iLeaders = 0, iSupporters = 0;
    for (i32x i = 0; i < iCollected; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = a10_poCollected[i];
        const i32x iBits = poCyclist->m_iLeaderTypeBits;
        const f32x fFraction = poCyclist->m_fn_fGetSplineActorRacePercentageDone() / 100.0f;
        const IRS2_CSprint *poSprint = poCyclist->m_fn_poGetNextSprint();
        const f32x fDistance = poSprint ? poCyclist->m_fn_fGetDistanceToNextSprint() : 0.0f;
        const i32x iKind = poSprint && poSprint->m_fn_bIsMountainSprint() ? 1 : 0;
        const bool bLeader = (iBits & iCapable) && !IRS2_CStrategicGroup::s_fn_bWindowTest(iBits, iPresent, iNumTypes, fFraction) &&
                             !IRS2_CStrategicGroup::s_fn_bThresholdTest(iBits, iPresent, iNumTypes, fDistance, iKind);
        if (bLeader)
            a10_poLeaders[iLeaders++] = poCyclist;
        else
            a10_poSupporters[iSupporters++] = poCyclist;
    }

    // 4. Both lists by the ability the stage asks for; equal riders keep their road order.
    i32x (*pfnCompare)(const void *, const void *) = nullptr;
    switch (_roSetup.m_iStageRelief)
    {
    case 1: pfnCompare = s_fn_iCompareFlatDesc; break;
    case 2: pfnCompare = s_fn_iCompareHillDesc; break;
    case 3:
    case 4: pfnCompare = s_fn_iCompareStageClimbDesc; break;
    default: ZV_ASSERT(false, "Unkown stage relief"); break;
    }
    if (pfnCompare)
    {
        const auto fn_bBefore = [pfnCompare](IRS2_CAbstractCyclist *_poA, IRS2_CAbstractCyclist *_poB) {
            return pfnCompare(&_poA, &_poB) < 0;
        };
        std::stable_sort(a10_poLeaders, a10_poLeaders + iLeaders, fn_bBefore);
        std::stable_sort(a10_poSupporters, a10_poSupporters + iSupporters, fn_bBefore);
    }

    // 5. Weights.
    f32x a10_fWeight[IRS2_MAX_CYCLISTS_PER_TEAM] = {};
    for (i32x l = 0; l < iLeaders; ++l)
    {
        a10_fWeight[l] = 0.0f;
        for (i32x t = 0; t < iNumTypes; ++t)
            if (a10_poLeaders[l]->m_iLeaderTypeBits & (1 << t))
                a10_fWeight[l] += _roSetup.m_a17_fWeight[t];
    }
    i32x a10_iShare[IRS2_MAX_CYCLISTS_PER_TEAM] = {};
    s_fn_vShareSupporters(a10_fWeight, iLeaders, iSupporters, a10_iShare);

    // 6. Each leader heads the first free group from a random slot on; a tenth leader finds
    // none and stays without a strategic group.
    const i32x iFirst = i32x(fn_poGetRandom()->m_fn_uiRandRaw() % 9u);
    IRS2_CStrategicGroup *a10_poGroup[IRS2_MAX_CYCLISTS_PER_TEAM];
    const auto fn_vLead = [&](IRS2_CAbstractCyclist *_poCyclist) -> IRS2_CStrategicGroup * {
        IRS2_CStrategicGroup *poGroup = m_fn_poTakeFreeGroup(iFirst);
        if (!poGroup)
        {
            if (!m_bShortOfGroups && !m_bShortThisFormation)
                LOG_LINE("[server] team %s: no free strategic group for rider %d", m_oName.c_str(), _poCyclist->m_fn_iGetIdCyclist());
            m_bShortThisFormation = true;
            return nullptr;
        }
        poGroup->m_fn_vSetLeader(_poCyclist);
        return poGroup;
    };
    for (i32x l = 0; l < iLeaders; ++l)
        a10_poGroup[l] = fn_vLead(a10_poLeaders[l]);

    // 7. The supporters dealt out in their order.
    i32x iNext = 0;
    for (i32x l = 0; l < iLeaders; ++l)
        for (i32x k = 0; k < a10_iShare[l] && iNext < iSupporters; ++k, ++iNext)
            if (a10_poGroup[l])
                a10_poGroup[l]->m_fn_bAddTeammate(a10_poSupporters[iNext]);

    // 8. Without a leader every rider leads himself.
    if (iLeaders == 0)
        for (i32x i = 0; i < iSupporters; ++i)
            fn_vLead(a10_poSupporters[i]);
}

// ---- Team manager ----

IRS2_CTeamManager::IRS2_CTeamManager()
{
    m_fn_vReset();
}

IRS2_CTeamManager::~IRS2_CTeamManager() = default;

void IRS2_CTeamManager::m_fn_vReset()
{
    m_iNumValidTeams = 0;
    m_iNumTakenTeams = 0;
    for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
    {
        m_a25_oTeams[i].m_fn_vReset();
        m_a25_poValidTeams[i] = nullptr;
        m_a25_iOrder[i] = i;
    }
}

IRS2_CTeam *IRS2_CTeamManager::m_fn_poGetTeam(i32x _iSlot)
{
    return _iSlot >= 0 && _iSlot < IRS2_MAX_TEAMS ? &m_a25_oTeams[_iSlot] : nullptr;
}

IRS2_CTeam *IRS2_CTeamManager::m_fn_poTakeNextTeam(const char *_szName)
{
    if (m_iNumTakenTeams >= IRS2_MAX_TEAMS)
    {
        LOG_LINE("[server] more than %d teams, team %s refused", i32x(IRS2_MAX_TEAMS), _szName ? _szName : "");
        return nullptr;
    }
    IRS2_CTeam *poTeam = &m_a25_oTeams[m_iNumTakenTeams++];
    poTeam->m_fn_vReset();
    poTeam->m_fn_vSetName(_szName);
    return poTeam;
}

void IRS2_CTeamManager::m_fn_vBuildValidTeams()
{
    m_iNumValidTeams = 0;
    for (IRS2_CTeam &roTeam : m_a25_oTeams)
    {
        roTeam.m_iValidIndex = -1;
        if (!roTeam.m_fn_bHasCyclists())
            continue;
        roTeam.m_iValidIndex = m_iNumValidTeams;
        m_a25_poValidTeams[m_iNumValidTeams++] = &roTeam;
    }
    for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
        m_a25_iOrder[i] = i;
}

void IRS2_CTeamManager::m_fn_vShuffleTeams()
{
    const i32x iN = m_iNumValidTeams;
    for (i32x i = 0; i < iN; ++i)
        m_a25_iOrder[i] = i;
    if (iN < 2)
        return;
    CRandom *poRandom = fn_poGetRandom();
    for (i32x iDraw = 0; iDraw < iN; ++iDraw)
    {
        const i32x i = i32x(poRandom->m_fn_uiRandRaw() % ui32x(iN - 1));
        const i32x j = i + 1 + i32x(poRandom->m_fn_uiRandRaw() % ui32x(iN - i - 1));
        std::swap(m_a25_iOrder[i], m_a25_iOrder[j]);
    }
}

IRS2_CTeam *IRS2_CTeamManager::m_fn_poGetShuffledTeam(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_iNumValidTeams ? m_a25_poValidTeams[m_a25_iOrder[_iIndex]] : nullptr;
}

void IRS2_CTeamManager::m_fn_vSetSortedCyclists(IRS2_CAbstractCyclistManager *_poManager)
{
    if (_poManager)
        m_fn_vSetSortedCyclists(_poManager->m_fn_ppoGetSortedCyclists(), _poManager->m_fn_iGetNumValidCyclist());
}

void IRS2_CTeamManager::m_fn_vSetSortedCyclists(IRS2_CAbstractCyclist *const *_ppoSorted, i32x _iCount)
{
    CSortedTeams oTeams(*this);
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = _ppoSorted[i];
        oTeams.m_fn_vTake(poCyclist, poCyclist ? poCyclist->m_poTeam : nullptr);
    }
}

IRS2_CTeamManager::CSortedTeams::CSortedTeams(const IRS2_CTeamManager &_roManager) : m_a25_iCount{}
{
    // Every step, for every rider: the valid teams are asked once per slot, not once per rider.
    for (i32x t = 0; t < IRS2_MAX_TEAMS; ++t)
        m_a25_poValid[t] = _roManager.m_fn_poGetValidTeam(t);
}

void IRS2_CTeamManager::CSortedTeams::s_fn_vReportStray()
{
    ZV_ASSERT(false, "a sorted rider outside the valid teams");
}
