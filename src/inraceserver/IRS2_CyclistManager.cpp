// Cyclist managers: sorting the riders, building the road groups, and the per-step update of
// every rider with its drafting, protection, sprint reserve and lead-outs.
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/CyclistNormalPhysioStep.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_Team.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
const IRS2_CAbstractCyclist *fn_poEntry(const void *_pvEntry)
{
    return *static_cast<IRS2_CAbstractCyclist *const *>(_pvEntry);
}
i32x fn_iCompareDesc(f32x _fA, f32x _fB)
{
    return _fA > _fB ? -1 : _fA < _fB ? 1 : 0;
}
i32x fn_iCompareRating(const void *_pvA, const void *_pvB, i32x _iColumn)
{
    return fn_iCompareDesc(fn_poEntry(_pvA)->m_a6_fRating[_iColumn], fn_poEntry(_pvB)->m_a6_fRating[_iColumn]);
}

// Insertion sort by _fnOrder (negative: the first goes before the second); equal entries go
// by their slot.
template <class tdOrder>
void fn_vInsertionSort(IRS2_CAbstractCyclist **_ppoSorted, i32x *_piSlot, i32x _iCount, tdOrder _fnOrder)
{
    for (i32x i = 1; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = _ppoSorted[i];
        const i32x iSlot = _piSlot[i];
        i32x j = i;
        while (j > 0)
        {
            const i32x iOrder = _fnOrder(poCyclist, _ppoSorted[j - 1]);
            if (iOrder > 0 || (iOrder == 0 && iSlot > _piSlot[j - 1]))
                break;
            _ppoSorted[j] = _ppoSorted[j - 1];
            _piSlot[j] = _piSlot[j - 1];
            --j;
        }
        _ppoSorted[j] = poCyclist;
        _piSlot[j] = iSlot;
    }
}

// The forward sort by position from the last order: the insertion sort above with its ties by
// slot, the rider last placed kept in registers (from one step to the next most riders stay
// behind him), and each rider's rank written where he is placed (his last placing is his
// final one). False at the first position that is not a number: the sort from the last
// order would then differ from the one from the slots, and the caller starts again from them.
// The positions read are written to _pfPosition in the sorted order, moved with their riders.
bool fn_bSortByPositionFromLastOrder(IRS2_CAbstractCyclist **_ppoSorted, i32x *_piSlot, i32x _iCount, f32x *_pfPosition)
{
    if (_iCount <= 0)
        return true;
    f32x fLast = _ppoSorted[0]->m_fSplinePosition;
    i32x iLastSlot = _piSlot[0];
    if (std::isnan(fLast))
        return false;
    _ppoSorted[0]->m_iSortedRank = 0;
    _pfPosition[0] = fLast;
    for (i32x i = 1; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = _ppoSorted[i];
        const f32x fPosition = poCyclist->m_fSplinePosition;
        const i32x iSlot = _piSlot[i];
        if (fPosition < fLast || (fPosition == fLast && iSlot > iLastSlot))
        {
            poCyclist->m_iSortedRank = i;
            _pfPosition[i] = fPosition;
            fLast = fPosition;
            iLastSlot = iSlot;
            continue;
        }
        if (std::isnan(fPosition))
            return false;
        // Ahead of the last one placed, who moves to i and stays the last.
        i32x j = i;
        do
        {
            IRS2_CAbstractCyclist *poBefore = _ppoSorted[j - 1];
            _ppoSorted[j] = poBefore;
            _piSlot[j] = _piSlot[j - 1];
            _pfPosition[j] = _pfPosition[j - 1];
            poBefore->m_iSortedRank = j;
            --j;
        } while (j > 0 && !(fPosition < _ppoSorted[j - 1]->m_fSplinePosition ||
                            (fPosition == _ppoSorted[j - 1]->m_fSplinePosition && iSlot > _piSlot[j - 1])));
        _ppoSorted[j] = poCyclist;
        _piSlot[j] = iSlot;
        _pfPosition[j] = fPosition;
        poCyclist->m_iSortedRank = j;
    }
    return true;
}

// Where a group that starts at _iFirst ends: at the first rider more than ten metres behind the
// one before him, or at _iCount. The sorted riders' positions are read from _pfPosition, in the
// same order.
i32x fn_iRunEndPlain(const f32x *_pfPosition, i32x _iFirst, i32x _iCount)
{
    i32x iEnd = _iFirst + 1;
    while (iEnd < _iCount && !(_pfPosition[iEnd - 1] - _pfPosition[iEnd] > 10.0f))
        ++iEnd;
    return iEnd;
}
#if defined(__x86_64__)
// The same eight gaps at a time, each the same difference and the same ordered comparison (a
// gap that is not a number cuts nothing), the first that cuts found among the eight.
__attribute__((target("avx2"))) i32x fn_iRunEndWide(const f32x *_pfPosition, i32x _iFirst, i32x _iCount)
{
    i32x iEnd = _iFirst + 1;
    const __m256 vTen = _mm256_set1_ps(10.0f);
    for (; iEnd + 8 <= _iCount; iEnd += 8)
    {
        const __m256 vGap = _mm256_sub_ps(_mm256_loadu_ps(_pfPosition + iEnd - 1), _mm256_loadu_ps(_pfPosition + iEnd));
        const ui32x uiCut = ui32x(_mm256_movemask_ps(_mm256_cmp_ps(vGap, vTen, _CMP_GT_OQ)));
        if (uiCut)
            return iEnd + std::countr_zero(uiCut);
    }
    return fn_iRunEndPlain(_pfPosition, iEnd - 1, _iCount);
}
#endif
const bool s_bRunEndWide = IRS2_RaceMath::fn_bHasAvx2();
i32x fn_iRunEnd(const f32x *_pfPosition, i32x _iFirst, i32x _iCount)
{
#if defined(__x86_64__)
    if (s_bRunEndWide)
        return fn_iRunEndWide(_pfPosition, _iFirst, _iCount);
#endif
    return fn_iRunEndPlain(_pfPosition, _iFirst, _iCount);
}

typedef i32x (*tdCompare)(const void *, const void *);
const tdCompare apfCompare[eSortCriterium_Number] = {
    CyclistManagerSort_ComparePosition,          CyclistManagerSort_CompareForLeaderRating,
    CyclistManagerSort_CompareForPuncherRating,  CyclistManagerSort_CompareForSprinterRating,
    CyclistManagerSort_CompareForAttackPositionRating, CyclistManagerSort_CompareForRandomRating};
} // namespace

i32x CyclistManagerSort_ComparePosition(const void *_pvA, const void *_pvB)
{
    return fn_iCompareDesc(fn_poEntry(_pvA)->m_fSplinePosition, fn_poEntry(_pvB)->m_fSplinePosition);
}
i32x CyclistManagerSort_CompareForLeaderRating(const void *_pvA, const void *_pvB)
{
    return fn_iCompareRating(_pvA, _pvB, eRatingType_Leader);
}
i32x CyclistManagerSort_CompareForPuncherRating(const void *_pvA, const void *_pvB)
{
    return fn_iCompareRating(_pvA, _pvB, eRatingType_Puncher);
}
i32x CyclistManagerSort_CompareForSprinterRating(const void *_pvA, const void *_pvB)
{
    return fn_iCompareRating(_pvA, _pvB, eRatingType_Sprinter);
}
i32x CyclistManagerSort_CompareForAttackPositionRating(const void *_pvA, const void *_pvB)
{
    return fn_iCompareRating(_pvA, _pvB, eRatingType_AttackPosition);
}
i32x CyclistManagerSort_CompareForRandomRating(const void *_pvA, const void *_pvB)
{
    return fn_iCompareRating(_pvA, _pvB, eRatingType_Random);
}

// ---- Base ----

IRS2_CAbstractCyclistManager::IRS2_CAbstractCyclistManager(IRS2_CCyclistRace *_poRace)
    : m_poRace(_poRace), m_poTeamManager(nullptr), m_iNumActiveCyclists(0), m_iNumRacingCyclists(0), m_a200_poActive{},
      m_a200_poSorted{}, m_a200_iSortedSlot{}, m_iReserved(0)
{
}

IRS2_CAbstractCyclistManager::~IRS2_CAbstractCyclistManager() = default;

void IRS2_CAbstractCyclistManager::m_fn_vReset()
{
    m_iNumActiveCyclists = 0;
    m_iNumRacingCyclists = 0;
    std::fill(std::begin(m_a200_poActive), std::end(m_a200_poActive), nullptr);
    std::fill(std::begin(m_a200_poSorted), std::end(m_a200_poSorted), nullptr);
    m_bSortedPositionsKept = false;
}

IRS2_CPeloton *IRS2_CAbstractCyclistManager::m_fn_poGetGroup(i32x)
{
    return nullptr;
}

void IRS2_CAbstractCyclistManager::m_fn_vBuildActiveCyclists()
{
    m_iNumActiveCyclists = 0;
    for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_fn_poGetCyclist(i);
        if (poCyclist && poCyclist->m_fn_bIsInRace())
            m_a200_poActive[m_iNumActiveCyclists++] = poCyclist;
    }
    std::copy(m_a200_poActive, m_a200_poActive + m_iNumActiveCyclists, m_a200_poSorted);
    for (i32x i = 0; i < m_iNumActiveCyclists; ++i)
        m_a200_iSortedSlot[i] = i;
    m_iNumRacingCyclists = m_iNumActiveCyclists;
    m_bSortedPositionsKept = false;
}

void IRS2_CAbstractCyclistManager::m_fn_vSortCyclists(i32x _iCriterium, i32x _bReverse, bool _bTeams)
{
    static const tdCompare s_a6_pfExpected[eSortCriterium_Number] = {
        CyclistManagerSort_ComparePosition,          CyclistManagerSort_CompareForLeaderRating,
        CyclistManagerSort_CompareForPuncherRating,  CyclistManagerSort_CompareForSprinterRating,
        CyclistManagerSort_CompareForAttackPositionRating, CyclistManagerSort_CompareForRandomRating};
    for (i32x i = 0; i < eSortCriterium_Number; ++i)
        ZV_ASSERT(apfCompare[i] == s_a6_pfExpected[i], "sort foireux");
    ZV_ASSERT(_iCriterium >= 0 && _iCriterium < eSortCriterium_Number, "bad sort criterium");
    const tdCompare pfCompare = apfCompare[std::clamp(_iCriterium, 0, i32x(eSortCriterium_Number) - 1)];
    // Equal values keep the slot order, so two sorts of the same field always agree. An
    // insertion sort whose ties go by slot: the field by position is nearly in order from one
    // step to the next, so that sort starts from the last order (the same result as from the slot
    // order, as long as no position is NaN) and runs every step without allocating.
    const bool bForwardPosition = _iCriterium == eSortCriterium_Position && !_bReverse;
    std::copy(m_a200_poActive + m_iNumActiveCyclists, m_a200_poActive + MAX_MANAGED_CYCLISTS, m_a200_poSorted + m_iNumActiveCyclists);
    // The sort from the last order keeps the positions it read for the groups' build.
    m_bSortedPositionsKept = bForwardPosition && fn_bSortByPositionFromLastOrder(m_a200_poSorted, m_a200_iSortedSlot,
                                                                                 m_iNumActiveCyclists, m_a208_fSortedPosition);
    if (!m_bSortedPositionsKept)
    {
        std::copy(m_a200_poActive, m_a200_poActive + m_iNumActiveCyclists, m_a200_poSorted);
        for (i32x i = 0; i < m_iNumActiveCyclists; ++i)
            m_a200_iSortedSlot[i] = i;
        const i32x iSign = _bReverse ? -1 : 1;
        // The sort by position runs every step: its comparison is inlined, the same one the table
        // holds.
        if (pfCompare == CyclistManagerSort_ComparePosition)
            fn_vInsertionSort(m_a200_poSorted, m_a200_iSortedSlot, m_iNumActiveCyclists,
                              [iSign](const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB) {
                                  return iSign * fn_iCompareDesc(_poA->m_fSplinePosition, _poB->m_fSplinePosition);
                              });
        else
            fn_vInsertionSort(m_a200_poSorted, m_a200_iSortedSlot, m_iNumActiveCyclists,
                              [iSign, pfCompare](IRS2_CAbstractCyclist *_poA, IRS2_CAbstractCyclist *_poB) {
                                  return iSign * pfCompare(&_poA, &_poB);
                              });
        for (i32x i = 0; i < m_iNumActiveCyclists; ++i)
            m_a200_poSorted[i]->m_iSortedRank = i;
    }
    if (m_poTeamManager && _bTeams)
        m_poTeamManager->m_fn_vSetSortedCyclists(this);
}

void IRS2_CAbstractCyclistManager::s_fn_vGetDraftingFactors(i32x _iSheltering, f32x _fBaseAero, f32x _fBaseDrag,
                                                          f32x &_rfEffort, f32x &_rfAero, f32x &_rfDrag)
{
    if (_iSheltering < 1)
    {
        _rfAero = _fBaseAero;
        _rfDrag = _fBaseDrag;
        return;
    }
    // The two curves take one to four shelterers: worked out once, at run time as before (the
    // count is hidden from the compiler so that no exponential is folded with other rounding).
    struct SCurves
    {
        f32x m_a4_fEffort[4], m_a4_fAero[4];
    };
    static const SCurves s_oCurves = [] {
        SCurves o;
        for (i32x i = 0; i < 4; ++i)
        {
            volatile f32x fOpaque = f32x(i + 1);
            const f32x fN = fOpaque;
            o.m_a4_fEffort[i] = 0.27f / (1.0f + 0.295f * std::exp(-0.498f * fN)) + 0.791f;
            o.m_a4_fAero[i] = 1.126f / (1.0f + 0.366f * std::exp(-0.577f * fN)) + 0.166f;
        }
        return o;
    }();
    const i32x iN = std::min(_iSheltering, 4) - 1;
    _rfEffort /= s_oCurves.m_a4_fEffort[iN];
    _rfAero = _fBaseAero * s_oCurves.m_a4_fAero[iN];
    _rfDrag = _fBaseDrag / _rfAero;
}

namespace
{
bool fn_bWithinTenMetres(const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB)
{
    f32x fDx = 0.0f, fDy = 0.0f;
    _poA->m_fn_vGetRelativePosition(_poB, fDx, fDy);
    return fDx * fDx + fDy * fDy < 100.0f;
}

// Every rider every step: inline in the update.
[[gnu::always_inline]] inline IRS2_CSprint *fn_poNextSprintIfFinish(const IRS2_CAbstractCyclist &_roRider)
{
    IRS2_CSprintManager *poFixed = _roRider.m_poInRace ? _roRider.m_poInRace->m_poFixedSprints : nullptr;
    if (!poFixed)
    {
        IRS2_CSprint *poSprint = _roRider.m_fn_poGetNextSprint();
        return poSprint && _roRider.m_fn_bIsNextSprintFinish() ? poSprint : nullptr;
    }
    // The finish is the last sprint: the next one is it when its index is the last.
    const i32x iNext = _roRider.m_iNextSprint;
    if (poFixed->m_fn_iGetNumSprints() != iNext + 1 || iNext < 0)
        return nullptr;
    return poFixed->m_fn_poGetSprint(iNext);
}
} // namespace

IRS2_CSprint *IRS2_CAbstractCyclistManager::s_fn_poGetNextSprintIfFinish(const IRS2_CAbstractCyclist &_roRider)
{
    return fn_poNextSprintIfFinish(_roRider);
}

void IRS2_CAbstractCyclistManager::m_fn_vGetShelter(IRS2_CAbstractCyclist *_poCyclist, f32x &_rfDrag, f32x &_rfAero,
                                                    f32x &_rfEffort)
{
    m_fn_vGetShelter(_poCyclist, m_poRace && m_poRace->m_fn_iGetRaceKind() == 0, _rfDrag, _rfAero, _rfEffort);
}

inline void IRS2_CAbstractCyclistManager::m_fn_vGetShelter(IRS2_CAbstractCyclist *_poCyclist, bool _bRoadRace, f32x &_rfDrag,
                                                           f32x &_rfAero, f32x &_rfEffort)
{
    _rfDrag = _rfAero = 1.0f;
    if (!_bRoadRace)
        return;
    // Team-mates relaying for their leader.
    i32x iRelayers = 0;
    IRS2_CStrategicGroup *poStrategic = _poCyclist->m_oStrategic.m_poGroup;
    // The leader test first: whether the rider is the player's is asked of the race.
    if (poStrategic && poStrategic->m_fn_poGetLeader() == _poCyclist && !_poCyclist->m_fn_bIsHuman())
        for (i32x i = 0; i < poStrategic->m_fn_iGetNumTeammates(); ++i)
            iRelayers += poStrategic->m_fn_poGetTeammate(i)->m_eRole == eAI_Role_RelayRelayer;
    // A protector riding beside his rider, or the protectors around a protected rider.
    f32x fBaseAero = 1.0f, fBaseDrag = 1.0f;
    i32x iProtectors = 0;
    IRS2_CAbstractCyclist *poProtected = _poCyclist->m_poActionTarget;
    if (_poCyclist->m_eAction == eAI_Action_ProtectCyclist && poProtected && fn_bWithinTenMetres(_poCyclist, poProtected))
    {
        _rfEffort *= 1.04f;
        fBaseAero = 0.8333333f;
        fBaseDrag = 1.2f;
    }
    else if (_poCyclist->m_iProtectorCount > 0)
    {
        IRS2_CTeam *poTeam = _poCyclist->m_poTeam;
        const i32x iTeamCyclists = poTeam ? poTeam->m_fn_iGetNumCyclists() : 0;
        ZV_ASSERT(_poCyclist->m_iProtectorCount < iTeamCyclists, "too many protectors!");
        for (i32x i = 0; i < iTeamCyclists; ++i)
        {
            IRS2_CAbstractCyclist *poMate = poTeam->m_fn_poGetCyclist(i);
            // Whom a mate protects first: it rules out nearly every mate in one test.
            if (poMate->m_poActionTarget == _poCyclist && poMate->m_eAction == eAI_Action_ProtectCyclist && poMate != _poCyclist &&
                fn_bWithinTenMetres(_poCyclist, poMate))
                ++iProtectors;
        }
    }
    s_fn_vGetDraftingFactors(iRelayers + iProtectors, fBaseAero, fBaseDrag, _rfEffort, _rfAero, _rfDrag);
}

namespace
{
// The road race's whole physiology step of one rider, taken only with the checks on: out of the
// riders' loop, whose code would otherwise carry a second copy of the step it never runs as
// delivered.
[[gnu::cold, gnu::noinline]] void fn_vStepWhole(CyclistNormalPhysio &_roPhysio, IRS2_CAbstractCyclist &_roCyclist, f32x _fPower,
                                                const CyclistNormalPhysio::SStepTime &_roTime, eSensationType _eSensation,
                                                f32x _fDrag, f32x _fWeakness, f32x _fEffort, f32x _fAero)
{
    const auto fn_bHuman = [&_roCyclist]() -> i32x { return _roCyclist.m_fn_bIsHuman(); };
    _roPhysio.m_fn_vStepInline(_fPower, _roTime, _roCyclist.m_eAction, fn_bHuman, _eSensation, _fDrag, _fWeakness, _fEffort, _fAero,
                               _roCyclist.m_fMaxPower);
}
} // namespace

void IRS2_CAbstractCyclistManager::m_fn_vUpdateCyclists(f32x _fDt)
{
    const i32x iCount = m_iNumActiveCyclists;
    // The riders move here: the positions the last sort read no longer hold.
    m_bSortedPositionsKept = false;
    // From here to the movers nothing moves what a rider's speed range reads but his own forces
    // and physiology step: the range his followers ask is made once and held meanwhile. A change
    // of role records events and asks for no range, so the hold is taken in the same pass.
    IRS2_CSplineActor *a200_poActors[MAX_MANAGED_CYCLISTS];
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        poCyclist->m_fn_vClearWishCache();
        poCyclist->m_fn_vUpdateRole(_fDt);
        poCyclist->m_fn_vHoldSpeedRange();
        a200_poActors[i] = poCyclist;
    }
    const bool bFlagA = m_poRace && m_poRace->m_fn_bGetFlagA();
    // The race's kind is asked once a step, not once per rider.
    const i32x iRaceKind = m_poRace ? m_poRace->m_fn_iGetRaceKind() : -1;
    const bool bTeamTimeTrial = iRaceKind == 2;
    const CyclistNormalPhysio::SStepTime oStepTime(_fDt);
    // With the checks off (as delivered; nothing in this loop turns them on) the road race's
    // physiology steps in two halves: the stores' rider by rider, the heart's eight riders at a
    // time once their stores are stepped. The forces, the shelter and the sprint reserve of the
    // riders after him read no part of a rider's heart (heart rate, its averages, the gauge) and
    // write nothing the heart's half reads (his effort kept, boost, supplies, action, max power):
    // only his stores, stepped in his turn, are read by those who follow him. Apart, each heart's
    // chain of divisions runs alongside the next riders' instead of stalling the loop.
    const bool bHalves = g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0;
    CyclistNormalPhysio *a200_poHeart[MAX_MANAGED_CYCLISTS];
    IRS2_CAbstractCyclist *a200_poHeartRider[MAX_MANAGED_CYCLISTS];
    eAI_Action a200_eHeartAction[MAX_MANAGED_CYCLISTS];
    f32x a200_fHeartMaxPower[MAX_MANAGED_CYCLISTS];
    i32x iHearts = 0, iHeart = 0;
    // The hearts: eight at a time as soon as their eight riders' stores are stepped (their fields
    // still in the cache), the gauges that may ask whether their rider is the player's one by one;
    // the rest one by one after the loop.
    const bool bHeartsWide = CyclistNormalPhysio::s_fn_bHeartsWide();
    const auto fn_vStepGauge = [&](i32x _iHeart, bool _bWhole) {
        IRS2_CAbstractCyclist *poCyclist = a200_poHeartRider[_iHeart];
        const auto fn_bHuman = [poCyclist]() -> i32x { return poCyclist->m_fn_bIsHuman(); };
        if (_bWhole)
            a200_poHeart[_iHeart]->m_fn_vStepHeartInline(oStepTime, a200_eHeartAction[_iHeart], fn_bHuman,
                                                         a200_fHeartMaxPower[_iHeart]);
        else
            a200_poHeart[_iHeart]->m_fn_vStepGaugeInline(oStepTime, a200_eHeartAction[_iHeart], fn_bHuman,
                                                         a200_fHeartMaxPower[_iHeart]);
    };
    // The groups were cut from runs of this order and nothing here regroups or sorts: a group's
    // two answers are read once for its run of riders (null, no group, answers as it did).
    const IRS2_CPeloton *poLastGroup = nullptr;
    i32x iGroupDistance = -1, iRidersAhead = m_iNumActiveCyclists;
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        IRS2_CPeloton *poGroup = poCyclist->m_poGroup;
        if (poGroup != poLastGroup)
        {
            poLastGroup = poGroup;
            iGroupDistance = poGroup ? poGroup->m_iDistanceToMain : -1;
            iRidersAhead =
                poGroup && poGroup->m_fn_iGetNumCyclists() > 0 ? poGroup->m_fn_iGetNumCyclistsAhead() : m_iNumActiveCyclists;
        }
        poCyclist->m_iGroupDistanceToMain = iGroupDistance;
        poCyclist->m_iRidersAheadOfGroup = iRidersAhead;

        f32x fWeakness = 0.0f;
        if (poCyclist->m_fSprintTacticTimeLeft > 0.0f || poCyclist->m_fn_bIsInSprintAction())
        {
            fWeakness = 1.0f;
            if (poGroup)
            {
                const f32x fU = poGroup->m_fn_fGetSprintGapFactor(poCyclist->m_oCarac.m_fSprint);
                ZV_ASSERT(0.0f <= fU && fU <= 1.0f, "bad sprint gap factor");
                fWeakness = 1.0f + 9.0f * fU;
            }
        }
        f32x fEffort = (bTeamTimeTrial && poCyclist->m_eAction == eAI_Action_RelayTake ? 1.2f : 1.0f) *
                       poCyclist->m_fn_roGetOrderInterface().m_fn_fGetGearBonus();

        // Nothing in this loop writes a rider's neighbours before his forces: the repulsions of
        // the next sixteen are worked out side by side, each rider's forces taking his.
        if (i % 16 == 0)
            IRS2_CSplineActor::s_fn_vRepulsionsAhead(a200_poActors + i, std::min(16, iCount - i), _fDt);
        poCyclist->m_fn_vComputeForces(_fDt);

        f32x fDrag = 1.0f, fAero = 1.0f;
        m_fn_vGetShelter(poCyclist, iRaceKind == 0, fDrag, fAero, fEffort);

        CyclistPhysio *poPhysio = poCyclist->m_fn_poGetPhysio();
        if (!poPhysio)
            continue;
        if (IRS2_CSprint *poSprint = fn_poNextSprintIfFinish(*poCyclist);
            poSprint && poSprint->m_fn_fGetPosition() - poCyclist->m_fSplinePosition <= poSprint->m_fn_fGetLaunchDistance())
        {
            ZV_ASSERT(poCyclist->m_fHeadWind > -100.0f && poCyclist->m_fHeadWind < 100.0f, "Bad wind value");
            const IRS2_CSplineActor *poPilote = poCyclist->m_fn_poGetCyclistProperty(ePropertyType_Pilote);
            const bool bClose = poPilote && std::fabs(poPilote->m_fSplinePosition - poCyclist->m_fSplinePosition) < 5.0f;
            if (CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(poPhysio))
                poNormal->m_fn_vSpendSprintReserve(poCyclist->m_eAction, bClose, poCyclist->m_fHeadWind, _fDt);
        }
        const f32x fPower = poCyclist->m_fPowerCoeff * poCyclist->m_fCurrentPower;
        // Whether he is the player's reads his race and order handler, which no physiology step
        // writes: the road race's step asks it where it needs it (a rider in free effort whose
        // gauge rises), not for every rider.
        const auto fn_bHuman = [poCyclist]() -> i32x { return poCyclist->m_fn_bIsHuman(); };
        const eSensationType eSensation = bFlagA ? eSensationType_Normal : poCyclist->m_eSensation;
        // The road race's physiology (a final class) runs inline.
        CyclistNormalPhysio *poNormal = CyclistNormalPhysio::s_fn_poOf(poPhysio);
        if (poNormal && bHalves)
        {
            poNormal->m_fn_vStepStoresInline(fPower, oStepTime, eSensation, fDrag, fWeakness, fEffort, fAero);
            a200_poHeart[iHearts] = poNormal;
            a200_poHeartRider[iHearts] = poCyclist;
            a200_eHeartAction[iHearts] = poCyclist->m_eAction;
            a200_fHeartMaxPower[iHearts++] = poCyclist->m_fMaxPower;
            // Eight hearts since the last block: the block's count alone tells (the hearts one by
            // one otherwise, all of them after the loop).
            if ((iHearts & 7) == 0 && bHeartsWide)
            {
                iHeart = iHearts - 8;
                for (ui32x uiAsk = CyclistNormalPhysio::s_fn_uiStepHearts8(a200_poHeart + iHeart, a200_eHeartAction + iHeart,
                                                                           a200_fHeartMaxPower + iHeart, oStepTime);
                     uiAsk; uiAsk &= uiAsk - 1)
                    fn_vStepGauge(iHeart + std::countr_zero(uiAsk), false);
                iHeart = iHearts;
            }
        }
        else if (poNormal)
            fn_vStepWhole(*poNormal, *poCyclist, fPower, oStepTime, eSensation, fDrag, fWeakness, fEffort, fAero);
        else
            poPhysio->m_fn_vUpdatePhysio(fPower, _fDt, poCyclist->m_eAction, fn_bHuman(), eSensation, fDrag, fWeakness,
                                         fEffort, fAero, poCyclist->m_fMaxPower);
        // His gauges moved: what else his range reads still holds.
        poCyclist->m_fn_vSpeedRangeGaugesMove();
    }
    // The hearts left over from the last block of eight, one by one.
    for (; iHeart < iHearts; ++iHeart)
        fn_vStepGauge(iHeart, true);
    // The movers move the riders and those ahead of them: no range is held beyond this point.
    for (i32x i = 0; i < iCount; ++i)
        m_a200_poSorted[i]->m_fn_vReleaseSpeedRange();
    // The riders' moves, and their winds where they then stand.
    IRS2_CAbstractCyclist::s_fn_vSenseAndMoveRiders(m_a200_poSorted, iCount, _fDt);
    // Lead-outs end when the sprinter draws level with his pilot.
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        IRS2_CSplineActor *poPilote = poCyclist->m_fn_poGetCyclistProperty(ePropertyType_Pilote);
        if (poPilote && poCyclist->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote) &&
            poCyclist->m_fSplinePosition >= poPilote->m_fSplinePosition)
        {
            auto *poLeadOut = static_cast<IRS2_CAbstractCyclist *>(poPilote);
            if (poLeadOut->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter) == poCyclist)
                poLeadOut->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
            poCyclist->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
            poCyclist->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
            if (m_poRace)
                m_poRace->m_fn_vPushEvent(eRaceEvent_LeadOutEnd, poCyclist);
        }
        IRS2_CSplineActor *poFollower = poCyclist->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter);
        if (poFollower && poFollower->m_fSplinePosition >= poCyclist->m_fSplinePosition)
        {
            auto *poSprinter = static_cast<IRS2_CAbstractCyclist *>(poFollower);
            poSprinter->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
            poSprinter->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
            poCyclist->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
        }
    }
    // Checks only: the loop above read both properties of every rider (any first read marks it
    // set), so with the checks off (as delivered) this one would only read them again.
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0)
        return;
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poSorted[i];
        const IRS2_CSplineActor *poPilote = poCyclist->m_fn_poGetCyclistProperty(ePropertyType_Pilote);
        const IRS2_CSplineActor *poFollower = poCyclist->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter);
        if (poPilote)
            ZV_ASSERT(poCyclist->m_fn_fGetSplinePosition() < poPilote->m_fSplinePosition, "bad sprint positions");
        if (poFollower)
            ZV_ASSERT(poCyclist->m_fn_fGetSplinePosition() > poFollower->m_fSplinePosition, "bad sprint positions");
    }
}

// ---- Normal race ----

IRS2_CNormalCyclistManager::IRS2_CNormalCyclistManager(IRS2_CCyclistRace *_poRace)
    : IRS2_CAbstractCyclistManager(_poRace), m_iNumGroups(0)
{
    for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
        m_a200_oCyclists[i].m_iIndex = i;
    IRS2_CAbstractCyclist::s_fn_vInitRiderTables();
    IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(0);
}

IRS2_CNormalCyclistManager::~IRS2_CNormalCyclistManager() = default;

void IRS2_CNormalCyclistManager::m_fn_vReset()
{
    IRS2_CAbstractCyclistManager::m_fn_vReset();
    m_iNumGroups = 0;
    for (IRS2_CNormalCyclist &roCyclist : m_a200_oCyclists)
        roCyclist.m_fn_vResetForRace();
}

IRS2_CAbstractCyclist *IRS2_CNormalCyclistManager::m_fn_poGetCyclist(i32x _iIndex)
{
    ZV_ASSERT(0 <= _iIndex && _iIndex < MAX_MANAGED_CYCLISTS, "invalid index");
    return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oCyclists[_iIndex] : nullptr;
}

CyclistPhysio *IRS2_CNormalCyclistManager::m_fn_poGetPhysiology(i32x _iIndex)
{
    ZV_ASSERT(0 <= _iIndex && _iIndex < MAX_MANAGED_CYCLISTS, "invalid index");
    return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oPhysios[_iIndex] : nullptr;
}

IRS2_CPeloton *IRS2_CNormalCyclistManager::m_fn_poGetGroup(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oGroups[_iIndex] : nullptr;
}

void IRS2_CNormalCyclistManager::m_fn_vInitPhysiologies(f32x _fValue)
{
    for (CyclistNormalPhysio &roPhysio : m_a200_oPhysios)
        roPhysio.m_fLastInitValue = _fValue;
}

void IRS2_CNormalCyclistManager::m_fn_vBuildGroups(f32x _fDt)
{
    i32x iGroup = 0, iMain = -1, iMainSize = 0;
    m_a200_oGroups[0].m_fn_vReset();
    m_iNumRacingCyclists = 0;
    m_iNumGroups = 0;
    if (m_iNumActiveCyclists == 0)
        return;
    // Building the groups writes no field of the race: its leaders are read once.
    const i32x iLeaders = m_poRace ? m_poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField) : 0;
    const i32x iCount = m_iNumActiveCyclists;
    i32x iRacing = 0;
    // The teams' sorted riders, written as the groups take them: the one pass reads each
    // rider's team for both.
    std::optional<IRS2_CTeamManager::CSortedTeams> oTeams;
    if (m_poTeamManager)
        oTeams.emplace(*m_poTeamManager);
    IRS2_CTeamManager::CSortedTeams *poTeams = oTeams ? &*oTeams : nullptr;
    // The sorted riders' positions side by side: the cuts between groups and the bends ahead read
    // them from here (a vector's width of zeros after them for the last riders' lanes). The sort
    // by position that made this order kept the ones it read, and nothing has moved a rider
    // since; otherwise they are read through the riders' addresses once. Taken, they are dropped.
    alignas(32) f32x a208_fRead[MAX_MANAGED_CYCLISTS + 8];
    f32x *const a208_fPosition = m_bSortedPositionsKept ? m_a208_fSortedPosition : a208_fRead;
    if (!m_bSortedPositionsKept)
        for (i32x i = 0; i < iCount; ++i)
            a208_fPosition[i] = m_a200_poSorted[i]->m_fSplinePosition;
    else if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
        for (i32x i = 0; i < iCount; ++i)
            ZV_ASSERT(std::bit_cast<ui32x>(a208_fPosition[i]) == std::bit_cast<ui32x>(m_a200_poSorted[i]->m_fSplinePosition),
                      "a kept sorted position is not the rider's");
    m_bSortedPositionsKept = false;
    std::fill(a208_fPosition + iCount, a208_fPosition + iCount + 8, 0.0f);
    for (i32x i = 0; i < iCount;)
    {
        // A group runs to the first gap of more than ten metres; the last group takes the rest.
        const i32x iEnd = iGroup + 1 < MAX_MANAGED_CYCLISTS ? fn_iRunEnd(a208_fPosition, i, iCount) : iCount;
        IRS2_CPeloton &roGroup = m_a200_oGroups[iGroup];
        // The group is empty and holds every rider: its first is the run's first, its size the
        // run's length. Each rider's group fields and timers are written as the group takes him
        // (the timers counted down before it reads them), in the one pass over the run.
        const i32x iFirstRank = m_a200_poSorted[i]->m_iSortedRank;
        const i32x iTaken =
            roGroup.m_fn_iTakeGroupRun(m_a200_poSorted + i, iEnd - i, m_poRace, iLeaders, iFirstRank, _fDt, iRacing, poTeams,
                                       a208_fPosition + i);
        ZV_ASSERT(iTaken == iEnd - i, "a group refused a rider");
        // The main group: the largest seen until one of 40 (counted up to 40) has been seen.
        const i32x iSize = roGroup.m_fn_iGetNumCyclists();
        if (iSize > iMainSize && iMainSize < 40)
        {
            iMain = iGroup;
            iMainSize = std::min(iSize, 40);
        }
        i = iEnd;
        if (i < iCount)
        {
            roGroup.m_fn_vClose();
            m_a200_oGroups[++iGroup].m_fn_vReset();
        }
    }
    m_iNumRacingCyclists = iRacing;
    m_a200_oGroups[iGroup].m_fn_vClose();
    m_iNumGroups = iGroup + 1;
    for (i32x k = 0; k < m_iNumGroups; ++k)
    {
        IRS2_CPeloton &roGroup = m_a200_oGroups[k];
        roGroup.m_iGroupIndex = k;
        roGroup.m_iDistanceToMain = iMain - k;
        roGroup.m_fn_vComputeFactors();
        IRS2_CAbstractCyclist *poFirst = roGroup.m_fn_poGetCyclist(0);
        if (poFirst && poFirst->m_fn_fGetSplineActorRacePercentageDone() >= 80.0f)
            roGroup.m_fn_vSortBySprint();
    }
}
