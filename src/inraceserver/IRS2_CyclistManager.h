// The riders of a race: the active riders in slot order and sorted by a criterion, the road
// groups rebuilt every step from the riders sorted by position, and the per-step update of
// every rider (drafting and protection handed to the physiology, the lead-out bookkeeping).
#pragma once
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include <cstdint>

class IRS2_CTeamManager;

enum eSortCriterium : i32x
{
    eSortCriterium_Position = 0,
    eSortCriterium_Leader = 1,
    eSortCriterium_Puncher = 2,
    eSortCriterium_Sprinter = 3,
    eSortCriterium_AttackPosition = 4,
    eSortCriterium_Random = 5,
    eSortCriterium_Number = 6
};

// Comparators of the sorts: the value descending, 0 when equal.
i32x CyclistManagerSort_ComparePosition(const void *_pvA, const void *_pvB);
i32x CyclistManagerSort_CompareForLeaderRating(const void *_pvA, const void *_pvB);
i32x CyclistManagerSort_CompareForPuncherRating(const void *_pvA, const void *_pvB);
i32x CyclistManagerSort_CompareForSprinterRating(const void *_pvA, const void *_pvB);
i32x CyclistManagerSort_CompareForAttackPositionRating(const void *_pvA, const void *_pvB);
i32x CyclistManagerSort_CompareForRandomRating(const void *_pvA, const void *_pvB);

class IRS2_CAbstractCyclistManager
{
public:
    explicit IRS2_CAbstractCyclistManager(IRS2_CCyclistRace *_poRace);
    virtual ~IRS2_CAbstractCyclistManager();
    IRS2_CAbstractCyclistManager(const IRS2_CAbstractCyclistManager &) = delete;
    IRS2_CAbstractCyclistManager &operator=(const IRS2_CAbstractCyclistManager &) = delete;

    virtual void m_fn_vReset();
    virtual void m_fn_vNothing() {}
    virtual void m_fn_vBuildGroups(f32x _fDt) = 0;
    // Null outside the 200 slots.
    virtual IRS2_CAbstractCyclist *m_fn_poGetCyclist(i32x _iIndex) = 0;
    virtual CyclistPhysio *m_fn_poGetPhysiology(i32x _iIndex) = 0;
    virtual i32x m_fn_iGetNumRacingCyclists() const { return m_iNumRacingCyclists; }
    virtual i32x m_fn_iGetNumGroups() const { return 0; }
    // Null outside the 200 groups.
    virtual IRS2_CPeloton *m_fn_poGetGroup(i32x _iIndex);

    i32x m_fn_iGetNumValidCyclist() const { return m_iNumActiveCyclists; }
    void m_fn_vBuildActiveCyclists();
    // Then each team's riders in the new order, unless _bTeams is false: for a sort whose
    // groups are built next, whose build writes them in its pass over the riders.
    void m_fn_vSortCyclists(i32x _iCriterium, i32x _bReverse, bool _bTeams = true);
    void m_fn_vUpdateCyclists(f32x _fDt);
    IRS2_CAbstractCyclist *const *m_fn_ppoGetSortedCyclists() const { return m_a200_poSorted; }
    IRS2_CAbstractCyclist *const *m_fn_ppoGetActiveCyclists() const { return m_a200_poActive; }
    // Read for every rider several times a step: inline. An index outside the list reads no rider.
    IRS2_CAbstractCyclist *m_fn_poGetSortedCyclist(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumActiveCyclists ? m_a200_poSorted[_iIndex] : nullptr;
    }
    IRS2_CAbstractCyclist *m_fn_poGetActiveCyclist(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumActiveCyclists ? m_a200_poActive[_iIndex] : nullptr;
    }
    void m_fn_vSetTeamManager(IRS2_CTeamManager *_poTeams) { m_poTeamManager = _poTeams; }
    IRS2_CCyclistRace *m_fn_poGetRace() const { return m_poRace; }

    // The drafting of S relayers and protectors: the effort, aerodynamic and drag factors.
    static void s_fn_vGetDraftingFactors(i32x _iSheltering, f32x _fBaseAero, f32x _fBaseDrag, f32x &_rfEffort,
                                         f32x &_rfAero, f32x &_rfDrag);

    // The rider's next sprint when it is the finish, null otherwise: what m_fn_poGetNextSprint
    // and m_fn_bIsNextSprintFinish answer together, read without the calls from a race's fixed
    // sprint manager when it keeps one (every rider, every step).
    static IRS2_CSprint *s_fn_poGetNextSprintIfFinish(const IRS2_CAbstractCyclist &_roRider);

protected:
    // Drafting and protection of one rider: D, E and the effort factor V.
    void m_fn_vGetShelter(IRS2_CAbstractCyclist *_poCyclist, f32x &_rfDrag, f32x &_rfAero, f32x &_rfEffort);
    // The same with the race's kind already asked (a road race: kind 0).
    void m_fn_vGetShelter(IRS2_CAbstractCyclist *_poCyclist, bool _bRoadRace, f32x &_rfDrag, f32x &_rfAero, f32x &_rfEffort);

    IRS2_CCyclistRace *m_poRace;
    IRS2_CTeamManager *m_poTeamManager;
    i32x m_iNumActiveCyclists;
    i32x m_iNumRacingCyclists;
    IRS2_CAbstractCyclist *m_a200_poActive[MAX_MANAGED_CYCLISTS];
    IRS2_CAbstractCyclist *m_a200_poSorted[MAX_MANAGED_CYCLISTS];
    // The slot in the active list of each sorted rider: ties of a sort go by slot, so a sort that
    // starts from the last order ends where one from the slot order would.
    i32x m_a200_iSortedSlot[MAX_MANAGED_CYCLISTS];
    i32x m_iReserved;
    // The sorted riders' positions as the sort by position from the last order read them, in
    // the sorted order (room for a vector's width after them): held from that sort until the
    // groups' build takes them, anything else that sorts, lists the riders or moves them drops them.
    f32x m_a208_fSortedPosition[MAX_MANAGED_CYCLISTS + 8];
    bool m_bSortedPositionsKept = false;
};

class IRS2_CNormalCyclistManager : public IRS2_CAbstractCyclistManager
{
public:
    explicit IRS2_CNormalCyclistManager(IRS2_CCyclistRace *_poRace);
    ~IRS2_CNormalCyclistManager() override;

    void m_fn_vReset() override;
    void m_fn_vBuildGroups(f32x _fDt) override;
    IRS2_CAbstractCyclist *m_fn_poGetCyclist(i32x _iIndex) override;
    CyclistPhysio *m_fn_poGetPhysiology(i32x _iIndex) override;
    i32x m_fn_iGetNumGroups() const override { return m_iNumGroups; }
    IRS2_CPeloton *m_fn_poGetGroup(i32x _iIndex) override;
    // A group object by index whether in use this step or not (it keeps what its last use left).
    IRS2_CPeloton *m_fn_poGetGroupObject(i32x _iIndex)
    {
        return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oGroups[_iIndex] : nullptr;
    }
    // The stage's starting value, the same for every physiology.
    void m_fn_vInitPhysiologies(f32x _fValue);
    // CyclistNormalPhysio::s_fn_poOf for a pass over every rider: a physiology of this manager's
    // is a road race's by its address alone, without a load of its first line (the rider's own
    // fields lie further on).
    CyclistNormalPhysio *m_fn_poRoadPhysio(CyclistPhysio *_poPhysio)
    {
        const std::uintptr_t uiOffset = reinterpret_cast<std::uintptr_t>(_poPhysio) - reinterpret_cast<std::uintptr_t>(m_a200_oPhysios);
        if (uiOffset < sizeof(m_a200_oPhysios))
            return static_cast<CyclistNormalPhysio *>(_poPhysio);
        return CyclistNormalPhysio::s_fn_poOf(_poPhysio);
    }

private:
    IRS2_CNormalCyclist m_a200_oCyclists[MAX_MANAGED_CYCLISTS];
    CyclistNormalPhysio m_a200_oPhysios[MAX_MANAGED_CYCLISTS];
    IRS2_CPeloton m_a200_oGroups[MAX_MANAGED_CYCLISTS];
    i32x m_iNumGroups;
};
