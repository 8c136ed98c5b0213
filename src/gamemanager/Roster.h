// The riders one team sends to one race, in the order they were chosen.
#pragma once
#include "platform/Types.h"
#include <vector>

#define DEF_ROSTER_MAX_CYCLIST 30

class GM2_CRoster
{
public:
    GM2_CRoster() { m_fn_vClear(); }

    void m_fn_vClear() { m_iNumCyclists = 0; }
    i32x m_fn_iGetNumCyclists() const { return m_iNumCyclists; }
    // -1 outside the used entries.
    i32x m_fn_iGetCyclist(i32x _iIndex) const;
    bool m_fn_bHasCyclist(i32x _iCyclist) const;
    // Ignores an id below 1, and any id once the roster is full; the flag is not read.
    void m_fn_vAddCyclist(i32x _iCyclist, i32x _iFlag = 0);

private:
    i32x m_a_iCyclists[DEF_ROSTER_MAX_CYCLIST];
    i32x m_iNumCyclists;
};

// Riders of one team ordered by a rank, the best (smallest key) first. The list grows with the
// data, so a team larger than the usual 60 riders loses none of them.
class GM2_CSortedList
{
public:
    GM2_CSortedList() = default;

    void m_fn_vClear() { m_aoEntries.clear(); }
    i32x m_fn_iGetNum() const { return i32x(m_aoEntries.size()); }
    // Before the first entry whose key is not smaller: among equal keys the newest comes first.
    void m_fn_vInsert(i32x _iCyclist, i32x _iKey);
    // 0 (id) and 32767 (key) outside the entries.
    i32x m_fn_iGetId(i32x _iIndex) const;
    i32x m_fn_iGetKey(i32x _iIndex) const;
    // Removes every entry of that rider; the others keep their order.
    void m_fn_vRemove(i32x _iCyclist);

private:
    struct SEntry
    {
        i32x m_iCyclist;
        i32x m_iKey;
    };
    std::vector<SEntry> m_aoEntries;
};

// A selection plan step: take up to m_iCount heads of list m_iList whose key is below
// m_iThreshold. 32767 sets no limit.
struct GM2_SPlanStep
{
    i32x m_iList;
    i32x m_iCount;
    i32x m_iThreshold;
};
#define GM2_PLAN_NO_LIMIT 32767

// Runs a plan over the lists (every eligible rider sits in each of them) into the roster, which
// never holds more than _iMaxCyclists riders nor 30. Ends when the list of a step is empty.
void GM2_fn_vRunPlan(GM2_CRoster &_roRoster, std::vector<GM2_CSortedList> &_raoLists, const std::vector<GM2_SPlanStep> &_raoPlan,
                     i32x _iMaxCyclists);
// The two checks every roster selection makes before it selects all the same.
void GM2_fn_vCheckSelection(const GM2_CRoster &_roRoster, i32x _iTeam, i32x _iRace);
