// The cyclist manager (groups by gaps, levels of detail), the teams and the groups.
#include "inraceclient/IRC2_CyclistManager.h"
#include "basic/Assert.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
// Owns the race's riders, splits them into groups along the road and gives each shown rider a
// level of detail. The manager creates and deletes riders, while teams and groups hold plain
// pointers to them. m_fn_vBuildGroups follows the chain from m_poFirstInRoadOrder and refills both
// the groups and the teams' road order. m_fn_vComputeLODs works separately, from world positions
// and this distance table, which all managers share.
f32x s_a5_fLODDistance[5] = {10.0f, 20.0f, 40.0f, 75.0f, FLT_MAX};
}

// Distances must be passed as floating-point values: a float is promoted to double in a variable
// argument list, and va_arg reads it as such. Values past the fifth are ignored. A count of 2 with
// 15.0 and 30.0 gives 15, 30 and three times FLT_MAX.
void fn_vSetLODDistances(i32x _iCount, ...)
{
    va_list oArgs;
    va_start(oArgs, _iCount);
    for (i32x i = 0; i < 5; ++i)
        s_a5_fLODDistance[i] = i < _iCount ? f32x(va_arg(oArgs, double)) : FLT_MAX;
    va_end(oArgs);
}

f32x fn_fGetLODDistance(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < 5 ? s_a5_fLODDistance[_iIndex] : FLT_MAX;
}

// ---------------------------------------------------------------- groups

IRC2_CGroup::~IRC2_CGroup()
{
    // The chain is deleted from its head, one link at a time, so a long chain does not recurse.
    IRC2_CGroup *poNext = m_poNext;
    m_poNext = nullptr;
    while (poNext)
    {
        IRC2_CGroup *poAfter = poNext->m_poNext;
        // Cutting the link first leaves this group's destructor no successor to delete; otherwise
        // it would free the rest of the chain and poAfter would dangle.
        poNext->m_poNext = nullptr;
        delete poNext;
        poNext = poAfter;
    }
}

IRC2_CGroup *IRC2_CGroup::m_fn_poGetNextGroup()
{
    // The new group belongs to this one, so destroying the head frees the whole chain.
    if (!m_poNext)
        m_poNext = new IRC2_CGroup(m_iIndex + 1);
    return m_poNext;
}

void IRC2_CGroup::m_fn_vAddCyclist(IRC2_CCyclist *_poCyclist)
{
    m_vecCyclists.push_back(_poCyclist);
    _poCyclist->m_poGroup = this;
}

// ---------------------------------------------------------------- teams

IRC2_CTeam::~IRC2_CTeam() = default;

void IRC2_CTeam::m_fn_vAddCyclist(IRC2_CCyclist *_poCyclist)
{
    if (!_poCyclist)
        return;
    // A rider past the ninth gets the team pointer but no slot.
    if (m_iNumCyclists < IRC2_MAX_CYCLISTS_PER_TEAM)
    {
        _poCyclist->m_iIndexInTeam = m_iNumCyclists;
        m_a9_poCyclists[m_iNumCyclists++] = _poCyclist;
    }
    _poCyclist->m_poTeam = this;
}

IRC2_CCyclist *IRC2_CTeam::m_fn_poGetCyclist(i32x _iIndex) const
{
    if (m_iNumCyclists <= 0)
        return nullptr;
    // An index out of range picks the nearest end: with 6 riders, -1 gives slot 0 and 8 gives slot
    // 5. The empty team is handled before because clamp needs a low bound not above the high one.
    return m_a9_poCyclists[std::clamp(_iIndex, 0, m_iNumCyclists - 1)];
}

void IRC2_CTeam::m_fn_vAppendRoadOrder(IRC2_CCyclist *_poCyclist)
{
    // The two assignments are inverse mappings: the rider learns its place on the road within the
    // team, and the list stores its line-up index.
    _poCyclist->m_iIndexInTeamRoadOrder = i32x(m_vecRoadOrder.size());
    m_vecRoadOrder.push_back(_poCyclist->m_iIndexInTeam);
}

i32x IRC2_CTeam::m_fn_iGetRoadOrderEntry(i32x _iIndex) const
{
    // The fallback 0 is also a valid line-up index, so only the length tells the two apart.
    return _iIndex >= 0 && _iIndex < i32x(m_vecRoadOrder.size()) ? m_vecRoadOrder[size_t(_iIndex)] : 0;
}

// ---------------------------------------------------------------- manager

IRC2_CCyclistManager::IRC2_CCyclistManager()
{
    // The first group is a member, not a heap object; its destructor frees the later ones, and
    // this vector only gives access by index.
    m_vecGroups.push_back(&m_oFirstGroup);
}

IRC2_CCyclistManager::~IRC2_CCyclistManager()
{
    for (IRC2_CCyclist *poCyclist : m_vecCyclists)
        delete poCyclist;
}

IRC2_CCyclist *IRC2_CCyclistManager::m_fn_vAddCyclist(i32x _bTimeTrial, i32x _iKey, i32x _iRaceIndex)
{
    IRC2_CCyclist *poCyclist = new IRC2_CCyclist(_bTimeTrial, _iKey, _iRaceIndex);
    m_vecCyclists.push_back(poCyclist);
    return poCyclist;
}

IRC2_CCyclist *IRC2_CCyclistManager::m_fn_poGetCyclist(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < i32x(m_vecCyclists.size()) ? m_vecCyclists[size_t(_iIndex)] : nullptr;
}

IRC2_CGroup *IRC2_CCyclistManager::m_fn_poGetGroup(i32x _iIndex)
{
    if (_iIndex < 0)
        return nullptr;
    // Groups are added one by one, so position and m_iIndex agree. They are kept between builds,
    // and m_iNumGroups tells how many are in use.
    while (_iIndex >= i32x(m_vecGroups.size()))
        m_vecGroups.push_back(m_vecGroups.back()->m_fn_poGetNextGroup());
    return m_vecGroups[size_t(_iIndex)];
}

void IRC2_CCyclistManager::m_fn_vBuildGroups(const std::vector<IRC2_CTeam *> &_rvecTeams)
{
    m_iNumGroups = 0;
    if (!m_poFirstInRoadOrder)
        return;
    for (IRC2_CTeam *poTeam : _rvecTeams)
        if (poTeam)
            poTeam->m_fn_vClearRoadOrder();
    IRC2_CGroup *poGroup = m_fn_poGetGroup(m_iNumGroups++);
    poGroup->m_fn_vClear();
    // A broken chain (a loop) stops after every rider has been placed once.
    i32x iGuard = i32x(m_vecCyclists.size());
    for (IRC2_CCyclist *poCyclist = m_poFirstInRoadOrder; poCyclist && iGuard-- > 0; poCyclist = poCyclist->m_poNextInRoadOrder)
    {
        if (poCyclist->m_poTeam)
            poCyclist->m_poTeam->m_fn_vAppendRoadOrder(poCyclist);
        poGroup->m_fn_vAddCyclist(poCyclist);
        IRC2_CCyclist *poNext = poCyclist->m_poNextInRoadOrder;
        // The gap is measured between neighbours, so a group may stretch well beyond 10. Positions
        // 100, 95 and 80 give two groups, {100, 95} and {80}. The guard test avoids opening a
        // group that the ending walk would leave empty.
        if (poNext && iGuard > 0 && std::fabs(poCyclist->m_fPosition - poNext->m_fPosition) > 10.0f)
        {
            poGroup = m_fn_poGetGroup(m_iNumGroups++);
            poGroup->m_fn_vClear();
        }
    }
    // The first group from the front with at least 40 riders becomes the main one. Sizes 3, 60, 12
    // are named E1, P, A1; without such a group, all get E names.
    i32x iMain = -1;
    for (i32x i = 0; i < m_iNumGroups && iMain < 0; ++i)
        if (m_vecGroups[size_t(i)]->m_vecCyclists.size() >= 40)
            iMain = i;
    char a16_cName[16];
    for (i32x i = 0; i < m_iNumGroups; ++i)
    {
        if (iMain < 0 || i < iMain)
            snprintf(a16_cName, sizeof(a16_cName), "E%d", i + 1);
        else if (i == iMain)
            snprintf(a16_cName, sizeof(a16_cName), "P");
        else
            snprintf(a16_cName, sizeof(a16_cName), "A%d", i - iMain);
        m_vecGroups[size_t(i)]->m_oName = a16_cName;
    }
}

void IRC2_CCyclistManager::m_fn_vComputeLODs(const f32x *_a3_fCameraPosition)
{
    std::vector<std::pair<f32x, IRC2_CCyclist *>> vecShown;
    for (IRC2_CCyclist *poCyclist : m_vecCyclists)
    {
        // Riders without a node are left out and keep their previous level and class.
        if (!poCyclist->m_poNode)
            continue;
        const f32x fX = poCyclist->m_a3_fWorldPosition[0] - _a3_fCameraPosition[0];
        const f32x fY = poCyclist->m_a3_fWorldPosition[1] - _a3_fCameraPosition[1];
        const f32x fZ = poCyclist->m_a3_fWorldPosition[2] - _a3_fCameraPosition[2];
        vecShown.push_back({std::sqrt(fX * fX + fY * fY + fZ * fZ), poCyclist});
    }
    std::stable_sort(vecShown.begin(), vecShown.end(),
                     [](const auto &_roA, const auto &_roB) { return _roA.first < _roB.first; });
    i32x iClass0 = 0, iClass1 = 0;
    for (const auto &roEntry : vecShown)
    {
        IRC2_CCyclist *poCyclist = roEntry.second;
        i32x iLOD = 5;
        // A distance equal to a limit takes the nearer level. With the initial table, 20 gives
        // level 1, 30 gives 2 and 80 gives 4.
        for (i32x j = 0; j < 5; ++j)
            if (!(roEntry.first > s_a5_fLODDistance[j]))
            {
                iLOD = j;
                break;
            }
        poCyclist->m_iLOD = iLOD;
        // The detail class depends on rank, not distance: of 100 shown riders, the nearest 30 get
        // 0, the next 50 get 1 and the last 20 get 2.
        if (iClass0 < 30)
            poCyclist->m_iDetailClass = 0, ++iClass0;
        else if (iClass1 < 50)
            poCyclist->m_iDetailClass = 1, ++iClass1;
        else
            poCyclist->m_iDetailClass = 2;
        ZV_ASSERT(poCyclist != nullptr && poCyclist->m_fn_iGetIndexInTeam() >= 0 && poCyclist->m_fn_iGetIndexInTeam() <= 10,
                  "bordel");
    }
}
