// The teams of a race on the server: each team's riders, their best and worst rating ranks,
// its nine strategic groups and its properties; the team manager's 25 slots, the teams that
// start, a random order of them for the AI and each team's riders in the last sort's order.
#pragma once
#include "inraceserver/IRS2_CyclistList.h"
#include "inraceserver/IRS2_PropertyManager.h"
#include "inraceserver/IRS2_StrategicGroup.h"
#include <string>

class IRS2_CAbstractCyclist;
class IRS2_CAbstractCyclistManager;

// What the formation of strategic groups reads from the race: the stage's relief (1 flat,
// 2 hilly, 3 and 4 mountain), the race kind of the AI rules and the weight of each leader type.
struct IRS2_SStrategicSetup
{
    i32x m_iStageRelief = 1;
    eAIRuleType m_eRaceType = eAIRuleType_Race_Classic;
    f32x m_a17_fWeight[IRS2_NUM_LEADER_TYPES] = {};
};

class IRS2_CTeam final : public IRS2_PropertyManager, public IRS2_CCyclistList
{
public:
    IRS2_CTeam();
    ~IRS2_CTeam() override;

    // Appends the rider and takes his ranks into the best and worst ones; the rider keeps a
    // link to the team. An eleventh rider is refused.
    bool m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist) override;
    void m_fn_vReset() override;
    bool m_fn_bHasCyclists() const { return m_iNumCyclists > 0; }
    void m_fn_vSetSortedCyclist(i32x _iIndex, IRS2_CAbstractCyclist *_poCyclist);
    IRS2_CAbstractCyclist *m_fn_poGetSortedCyclist(i32x _iIndex) const;
    void m_fn_vSetName(const char *_szName) { m_oName = _szName ? _szName : ""; }
    const std::string &m_fn_roGetName() const { return m_oName; }
    i32x m_fn_iGetBestRank(i32x _iColumn) const;
    i32x m_fn_iGetWorstRank(i32x _iColumn) const;
    i32x m_fn_iGetValidIndex() const { return m_iValidIndex; }

    // Strategic groups: the i-th of nine, the reset at each team slice, the formation over the
    // road groups of the race in order.
    // Inline: the race walks all nine of every team each step.
    IRS2_CStrategicGroup *m_fn_poGetStrategicGroup(i32x _iIndex)
    {
        return _iIndex >= 0 && _iIndex < IRS2_MAX_STRATEGIC_GROUPS ? &m_a9_oGroups[_iIndex] : nullptr;
    }
    void m_fn_vResetStrategicGroups();
    void m_fn_vFormStrategicGroups(IRS2_CCyclistList *const *_ppoRoadGroups, i32x _iNumRoadGroups,
                                   const IRS2_SStrategicSetup &_roSetup);

    // How many of n supporters each leader receives by weight: rounded shares, the last
    // weighted leader taking all that is left; none when no leader weighs anything.
    static void s_fn_vShareSupporters(const f32x *_pfWeight, i32x _iNumLeaders, i32x _iNumSupporters, i32x *_piShare);

    // Leader-type comparators of the formation's sorts (descending, equal values equal).
    static i32x s_fn_iCompareFlatDesc(const void *_pvA, const void *_pvB);
    static i32x s_fn_iCompareHillDesc(const void *_pvA, const void *_pvB);
    static i32x s_fn_iCompareStageClimbDesc(const void *_pvA, const void *_pvB);

    i32x m_iLeaderTypes;
    i32x m_iValidIndex;

private:
    friend class IRS2_CTeamManager;
    // A free group from slot _iFirst on, cyclically; null when all nine are led.
    IRS2_CStrategicGroup *m_fn_poTakeFreeGroup(i32x _iFirst);
    void m_fn_vFormInRoadGroup(const IRS2_CCyclistList &_roRoadGroup, const IRS2_SStrategicSetup &_roSetup);

    IRS2_CAbstractCyclist *m_a10_poCyclists[IRS2_MAX_CYCLISTS_PER_TEAM];
    IRS2_CStrategicGroup m_a9_oGroups[IRS2_MAX_STRATEGIC_GROUPS];
    i32x m_a6_iBestRank[eRatingType_Number];
    i32x m_a6_iWorstRank[eRatingType_Number];
    std::string m_oName;
    IRS2_CAbstractCyclist *m_a10_poSorted[IRS2_MAX_CYCLISTS_PER_TEAM];
    // A leader left without a group is logged when the shortage begins, not at every formation
    // while it lasts (a team spread over ten road groups stays short for minutes of race).
    bool m_bShortOfGroups = false;
    bool m_bShortThisFormation = false;
};

// Nothing derives from the manager: its virtual members are called directly, and the team
// loops read the valid teams inline.
class IRS2_CTeamManager final
{
public:
    IRS2_CTeamManager();
    virtual ~IRS2_CTeamManager();
    IRS2_CTeamManager(const IRS2_CTeamManager &) = delete;
    IRS2_CTeamManager &operator=(const IRS2_CTeamManager &) = delete;

    virtual void m_fn_vReset();
    virtual void m_fn_vNothing() {}
    virtual i32x m_fn_iGetNumTeam() const { return IRS2_MAX_TEAMS; }
    // Null outside the 25 slots.
    virtual IRS2_CTeam *m_fn_poGetTeam(i32x _iSlot);
    virtual void m_fn_vBuildValidTeams();
    virtual i32x m_fn_iGetNumValidTeam() const { return m_iNumValidTeams; }
    virtual IRS2_CTeam *m_fn_poGetValidTeam(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumValidTeams ? m_a25_poValidTeams[_iIndex] : nullptr;
    }
    virtual void m_fn_vShuffleTeams();
    virtual IRS2_CTeam *m_fn_poGetShuffledTeam(i32x _iIndex) const;
    // Each team's riders in the order of the manager's last sort.
    virtual void m_fn_vSetSortedCyclists(IRS2_CAbstractCyclistManager *_poManager);
    // The same from a sorted list of riders.
    void m_fn_vSetSortedCyclists(IRS2_CAbstractCyclist *const *_ppoSorted, i32x _iCount);
    // The same lists written rider by rider, for a pass over the sorted riders that reads each
    // rider's team anyway (the road groups' build): the valid teams asked once, then each rider
    // given in sorted order with his team. A rider whose team is not the valid one of its index
    // is reported and skipped; a team keeps its first ten.
    class CSortedTeams
    {
    public:
        explicit CSortedTeams(const IRS2_CTeamManager &_roManager);
        void m_fn_vTake(IRS2_CAbstractCyclist *_poCyclist, IRS2_CTeam *_poTeam)
        {
            const i32x iIndex = _poTeam ? _poTeam->m_iValidIndex : -1;
            m_fn_vTakeAt(_poCyclist, _poTeam, ui32x(iIndex) < ui32x(IRS2_MAX_TEAMS) ? iIndex : -1);
        }
        // The same with the team's index already read and checked: -1 when the rider has no
        // team or its index is outside the 25 slots.
        void m_fn_vTakeAt(IRS2_CAbstractCyclist *_poCyclist, IRS2_CTeam *_poTeam, i32x _iSlot)
        {
            if (__builtin_expect(_iSlot < 0 || _poTeam != m_a25_poValid[_iSlot], 0))
            {
                s_fn_vReportStray();
                return;
            }
            if (m_a25_iCount[_iSlot] < IRS2_MAX_CYCLISTS_PER_TEAM)
                _poTeam->m_a10_poSorted[m_a25_iCount[_iSlot]++] = _poCyclist;
        }

    private:
        [[gnu::noinline, gnu::cold]] static void s_fn_vReportStray();
        IRS2_CTeam *m_a25_poValid[IRS2_MAX_TEAMS];
        i32x m_a25_iCount[IRS2_MAX_TEAMS];
    };

    // The next free slot, reset and named, for the race's reading of its teams; null (logged)
    // once the 25 are taken.
    IRS2_CTeam *m_fn_poTakeNextTeam(const char *_szName);

private:
    IRS2_CTeam m_a25_oTeams[IRS2_MAX_TEAMS];
    i32x m_iNumValidTeams;
    IRS2_CTeam *m_a25_poValidTeams[IRS2_MAX_TEAMS];
    i32x m_a25_iOrder[IRS2_MAX_TEAMS];
    i32x m_iNumTakenTeams;
};
