// The roster container and the rank-ordered rider list.
#include "gamemanager/Roster.h"
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include <algorithm>

// Stores the riders picked for a race and fills that store from ranked lists. GM2_fn_vRunPlan
// takes the head of the list a step names, appends it to the roster and removes it from all lists,
// so one rider is not picked twice through another list. Index checks stand beside the assertions
// and return a fallback value.
i32x GM2_CRoster::m_fn_iGetCyclist(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex < m_iNumCyclists, "index out of bound");
    ZV_ASSERT(_iIndex < DEF_ROSTER_MAX_CYCLIST, "index VERY out of bound");
    if (_iIndex < 0 || _iIndex >= m_iNumCyclists)
        return -1;
    return m_a_iCyclists[_iIndex];
}

bool GM2_CRoster::m_fn_bHasCyclist(i32x _iCyclist) const
{
    for (i32x i = 0; i < m_iNumCyclists; i++)
        if (m_a_iCyclists[i] == _iCyclist)
            return true;
    return false;
}

void GM2_CRoster::m_fn_vAddCyclist(i32x _iCyclist, i32x)
{
    ZV_ASSERT(_iCyclist > 0, "not a valid cyclist");
    if (_iCyclist < 1)
        return;
    if (m_iNumCyclists >= DEF_ROSTER_MAX_CYCLIST)
    {
        ZV_ASSERT(false, "too many cyclists in roster");
        return;
    }
    m_a_iCyclists[m_iNumCyclists++] = _iCyclist;
}

void GM2_CSortedList::m_fn_vInsert(i32x _iCyclist, i32x _iKey)
{
    // Inserting key 5 into keys 3, 5, 8 puts it at index 1, ahead of the older 5; with no such
    // entry it goes to the end.
    auto it = std::find_if(m_aoEntries.begin(), m_aoEntries.end(), [_iKey](const SEntry &_ro) { return _ro.m_iKey >= _iKey; });
    m_aoEntries.insert(it, SEntry{_iCyclist, _iKey});
}

i32x GM2_CSortedList::m_fn_iGetId(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_fn_iGetNum() ? m_aoEntries[size_t(_iIndex)].m_iCyclist : 0;
}

i32x GM2_CSortedList::m_fn_iGetKey(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_fn_iGetNum() ? m_aoEntries[size_t(_iIndex)].m_iKey : 32767;
}

void GM2_CSortedList::m_fn_vRemove(i32x _iCyclist)
{
    std::erase_if(m_aoEntries, [_iCyclist](const SEntry &_ro) { return _ro.m_iCyclist == _iCyclist; });
}

void GM2_fn_vRunPlan(GM2_CRoster &_roRoster, std::vector<GM2_CSortedList> &_raoLists, const std::vector<GM2_SPlanStep> &_raoPlan,
                     i32x _iMaxCyclists)
{
    // A request for 40 becomes 30, so m_fn_vAddCyclist never drops a rider for lack of room after
    // he was picked here.
    const i32x iMax = std::min(_iMaxCyclists, i32x(DEF_ROSTER_MAX_CYCLIST));
    for (const GM2_SPlanStep &roStep : _raoPlan)
    {
        if (roStep.m_iList < 0 || roStep.m_iList >= i32x(_raoLists.size()))
            return;
        GM2_CSortedList &roList = _raoLists[size_t(roStep.m_iList)];
        i32x iRemaining = roStep.m_iCount;
        while (iRemaining > 0)
        {
            // An empty list ends the whole plan, later steps included.
            if (roList.m_fn_iGetNum() == 0)
                return;
            // Ends this step only; the next may still find riders. The threshold is exclusive: key
            // 10 fails a threshold of 10.
            if (_roRoster.m_fn_iGetNumCyclists() >= iMax || roList.m_fn_iGetKey(0) >= roStep.m_iThreshold)
                break;
            const i32x iCyclist = roList.m_fn_iGetId(0);
            _roRoster.m_fn_vAddCyclist(iCyclist, 0);
            for (GM2_CSortedList &roOther : _raoLists)
                roOther.m_fn_vRemove(iCyclist);
            iRemaining--;
        }
    }
}

void GM2_fn_vCheckSelection(const GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace)
{
    ZV_ASSERT(_roRoster.m_fn_iGetNumCyclists() == 0, "roster has already cyclists!!!");
    ZV_ASSERT(RegFire2(GetInvitationState, _iTeam, _iRace) > 0, "roster pour une équipe qui ne participe pas");
}
