// Road groups: statistics gathered as riders are added, coefficients, formation distances,
// followers, the relay rotation and marlous.
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "basic/Assert.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Team.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace
{
using IRS2_RaceMath::fn_fRatio;
using IRS2_RaceMath::fn_fLerp;
i32x fn_iTeamSlot(const IRS2_CTeam *_poTeam)
{
    const i32x iIndex = _poTeam ? _poTeam->m_iValidIndex : -1;
    return iIndex >= 0 && iIndex < IRS2_MAX_TEAMS ? iIndex : -1;
}
i32x fn_iTeamSlot(const IRS2_CAbstractCyclist *_poCyclist)
{
    return fn_iTeamSlot(_poCyclist->m_poTeam);
}

struct SFormationTable
{
    f32x m_a200_fDistance[MAX_MANAGED_CYCLISTS];
    SFormationTable()
    {
        for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
        {
            const f32x fStep = fn_fLerp(fn_fRatio(f32x(i), 6.0f, 12.0f), 0.8f, 0.32f);
            m_a200_fDistance[i] = (i == 0 ? 0.32f : m_a200_fDistance[i - 1]) + fStep;
        }
    }
};
// Rank of each score by the pairwise count: the scores above it and the equal ones before it.
// A score that is not a number compares false both ways, as in the plain count. A block of
// lanes of scores is ranked at once, every score of the line compared with the whole block.
f32x *fn_pfPadScores(const f32x *_pfScore, i32x _iCount, i32x _iLanes, f32x *_pfPadded)
{
    std::copy(_pfScore, _pfScore + _iCount, _pfPadded);
    std::fill(_pfPadded + _iCount, _pfPadded + (_iCount + _iLanes - 1) / _iLanes * _iLanes, 0.0f);
    return _pfPadded;
}
void fn_vRankPairs4(const f32x *_pfScore, i32x _iCount, i32x *_piRank)
{
    alignas(16) f32x a204_fPadded[MAX_MANAGED_CYCLISTS + 4];
    alignas(16) i32x a204_iRank[MAX_MANAGED_CYCLISTS + 4];
    const f32x *pf = fn_pfPadScores(_pfScore, _iCount, 4, a204_fPadded);
    const __m128i vLane = _mm_setr_epi32(0, 1, 2, 3);
    for (i32x iFirst = 0; iFirst < _iCount; iFirst += 4)
    {
        const __m128 vS = _mm_load_ps(pf + iFirst);
        __m128i vCount = _mm_setzero_si128();
        for (i32x j = 0; j < iFirst; ++j)
            vCount = _mm_sub_epi32(vCount, _mm_castps_si128(_mm_cmpge_ps(_mm_set1_ps(pf[j]), vS)));
        const i32x iEnd = std::min(iFirst + 4, _iCount);
        for (i32x j = iFirst; j < iEnd; ++j)
        {
            const __m128 vJ = _mm_set1_ps(pf[j]);
            const __m128 vAfter = _mm_castsi128_ps(_mm_cmpgt_epi32(vLane, _mm_set1_epi32(j - iFirst)));
            const __m128 vCounted = _mm_or_ps(_mm_cmpgt_ps(vJ, vS), _mm_and_ps(vAfter, _mm_cmpge_ps(vJ, vS)));
            vCount = _mm_sub_epi32(vCount, _mm_castps_si128(vCounted));
        }
        for (i32x j = iEnd; j < _iCount; ++j)
            vCount = _mm_sub_epi32(vCount, _mm_castps_si128(_mm_cmpgt_ps(_mm_set1_ps(pf[j]), vS)));
        _mm_store_si128(reinterpret_cast<__m128i *>(a204_iRank + iFirst), vCount);
    }
    std::copy(a204_iRank, a204_iRank + _iCount, _piRank);
}
// The lanes after each lane of a block: row j has the lanes above j set.
alignas(32) const i32x s_a8_a8_iLanesAfter[8][8] = {
    {0, -1, -1, -1, -1, -1, -1, -1}, {0, 0, -1, -1, -1, -1, -1, -1}, {0, 0, 0, -1, -1, -1, -1, -1}, {0, 0, 0, 0, -1, -1, -1, -1},
    {0, 0, 0, 0, 0, -1, -1, -1},     {0, 0, 0, 0, 0, 0, -1, -1},     {0, 0, 0, 0, 0, 0, 0, -1},     {0, 0, 0, 0, 0, 0, 0, 0}};
// Each score of [_iFrom, _iTo) counted against every lane of the blocks it compares tiCmp to
// (the blocks before a score count it only above them, those after it from equal up).
template <i32x tiBlocks, i32x tiCmp>
__attribute__((target("avx2"), always_inline)) inline void fn_vCountScores8(const f32x *_pf, i32x _iFrom, i32x _iTo,
                                                                              const __m256 *_pvS, __m256i *_pvCount)
{
#pragma GCC unroll 4
    for (i32x j = _iFrom; j < _iTo; ++j)
    {
        const __m256 vJ = _mm256_broadcast_ss(_pf + j);
#pragma GCC unroll 4
        for (i32x b = 0; b < tiBlocks; ++b)
            _pvCount[b] = _mm256_sub_epi32(_pvCount[b], _mm256_castps_si256(_mm256_cmp_ps(vJ, _pvS[b], tiCmp)));
    }
}
// Up to four blocks at a time (every one but the last full, the last with a score at least):
// each score of the line is broadcast once for all of them and the loop over the line runs
// once. The counts are integers, the same in any order.
template <i32x tiBlocks>
__attribute__((target("avx2"), always_inline)) inline void fn_vRankBlocks8(const f32x *_pfScore, i32x _iCount, i32x *_piRank,
                                                                             i32x _iFirst)
{
    const f32x *pf = _pfScore;
    const __m256i vLane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i a_vIn[tiBlocks], a_vCount[tiBlocks];
    __m256 a_vS[tiBlocks];
#pragma GCC unroll 4
    for (i32x b = 0; b < tiBlocks; ++b)
    {
        a_vIn[b] = _mm256_cmpgt_epi32(_mm256_set1_epi32(_iCount - (_iFirst + 8 * b)), vLane);
        a_vS[b] = _mm256_maskload_ps(pf + _iFirst + 8 * b, a_vIn[b]);
        a_vCount[b] = _mm256_setzero_si256();
    }
    fn_vCountScores8<tiBlocks, _CMP_GE_OQ>(pf, 0, _iFirst, a_vS, a_vCount);
    // The scores of block k: after the blocks before it, before the blocks after it, and in it
    // the equal ones counted only before the lane.
#pragma GCC unroll 4
    for (i32x k = 0; k < tiBlocks; ++k)
    {
        const i32x iBlock = _iFirst + 8 * k;
        const i32x iEnd = std::min(iBlock + 8, _iCount);
        for (i32x j = iBlock; j < iEnd; ++j)
        {
            const __m256 vJ = _mm256_broadcast_ss(pf + j);
#pragma GCC unroll 4
            for (i32x b = 0; b < tiBlocks; ++b)
            {
                __m256 vCounted;
                if (b < k)
                    vCounted = _mm256_cmp_ps(vJ, a_vS[b], _CMP_GT_OQ);
                else if (b > k)
                    vCounted = _mm256_cmp_ps(vJ, a_vS[b], _CMP_GE_OQ);
                else
                {
                    const __m256 vAfter = _mm256_load_ps(reinterpret_cast<const f32x *>(s_a8_a8_iLanesAfter[j - iBlock]));
                    vCounted = _mm256_or_ps(_mm256_cmp_ps(vJ, a_vS[b], _CMP_GT_OQ),
                                            _mm256_and_ps(vAfter, _mm256_cmp_ps(vJ, a_vS[b], _CMP_GE_OQ)));
                }
                a_vCount[b] = _mm256_sub_epi32(a_vCount[b], _mm256_castps_si256(vCounted));
            }
        }
    }
    fn_vCountScores8<tiBlocks, _CMP_GT_OQ>(pf, std::min(_iFirst + 8 * tiBlocks, _iCount), _iCount, a_vS, a_vCount);
#pragma GCC unroll 4
    for (i32x b = 0; b < tiBlocks; ++b)
        _mm256_maskstore_epi32(_piRank + _iFirst + 8 * b, a_vIn[b], a_vCount[b]);
}
// The scores are read and the ranks written in place: the block past the end of the line is
// loaded and stored under a mask of its lanes (the lanes left out read as 0, as the padding did).
__attribute__((target("avx2"))) void fn_vRankPairs8(const f32x *_pfScore, i32x _iCount, i32x *_piRank)
{
    for (i32x iFirst = 0; iFirst < _iCount; iFirst += 32)
    {
        const i32x iLeft = _iCount - iFirst;
        if (iLeft > 24)
            fn_vRankBlocks8<4>(_pfScore, _iCount, _piRank, iFirst);
        else if (iLeft > 16)
            fn_vRankBlocks8<3>(_pfScore, _iCount, _piRank, iFirst);
        else if (iLeft > 8)
            fn_vRankBlocks8<2>(_pfScore, _iCount, _piRank, iFirst);
        else
            fn_vRankBlocks8<1>(_pfScore, _iCount, _piRank, iFirst);
    }
}
// A long line of numbers: a stable sort gives the same ranks in fewer comparisons.
void fn_vRankBySort(const f32x *_pfScore, i32x _iCount, i32x *_piRank)
{
    i32x a200_iOrder[MAX_MANAGED_CYCLISTS];
    for (i32x i = 0; i < _iCount; ++i)
        a200_iOrder[i] = i;
    std::stable_sort(a200_iOrder, a200_iOrder + _iCount, [&](i32x _iA, i32x _iB) { return _pfScore[_iA] > _pfScore[_iB]; });
    for (i32x k = 0; k < _iCount; ++k)
        _piRank[a200_iOrder[k]] = k;
}
void fn_vRankScores(const f32x *_pfScore, i32x _iCount, i32x *_piRank, i32x _iLanes = 0)
{
    _iCount = std::clamp(_iCount, 0, i32x(MAX_MANAGED_CYCLISTS));
    if (_iLanes == 0)
        _iLanes = IRS2_RaceMath::fn_bHasAvx2() ? 8 : 4;
    // Where the pairwise count costs more than the sort (4 lanes: past about 64 riders). On 8
    // lanes the count of a whole field takes fewer instructions than the sort's, whose
    // comparisons mispredict, up to the 200: the sort is never taken there.
    const i32x iPairsUpTo = _iLanes == 8 ? i32x(MAX_MANAGED_CYCLISTS) : _iLanes == 4 ? 64 : 0;
    if (_iCount > iPairsUpTo)
    {
        bool bNumbers = true;
        for (i32x i = 0; i < _iCount; ++i)
            bNumbers = bNumbers && !std::isnan(_pfScore[i]);
        if (bNumbers)
        {
            fn_vRankBySort(_pfScore, _iCount, _piRank);
            return;
        }
    }
    if (_iLanes == 8 && IRS2_RaceMath::fn_bHasAvx2())
        fn_vRankPairs8(_pfScore, _iCount, _piRank);
    else
        fn_vRankPairs4(_pfScore, _iCount, _piRank);
}
// Filled once when the program starts, by the same arithmetic: the spacings are read for every
// follower every step, with no guard to test on each read.
const SFormationTable s_oFormation;
} // namespace

void IRS2_CPeloton::s_fn_vRankScores(const f32x *_pfScore, i32x _iCount, i32x *_piRank, i32x _iLanes)
{
    fn_vRankScores(_pfScore, _iCount, _piRank, _iLanes);
}

IRS2_CPeloton::IRS2_CPeloton()
{
    IRS2_CCyclistList::m_fn_vAttachBuffer(m_a200_poCyclists, MAX_MANAGED_CYCLISTS);
    m_iKeptBySprint = 0;
    m_fn_vReset();
}

void IRS2_CPeloton::m_fn_vReset()
{
    IRS2_CCyclistList::m_fn_vReset();
    m_fCoefficient = -1.0f;
    m_fSpeedSum = m_fRoadWidthSum = m_fHalfSlopeSum = m_fBendValue = 0.0f;
    std::fill(std::begin(m_a6_iBestRank), std::end(m_a6_iBestRank), INT_MAX);
    std::fill(std::begin(m_a32_iRoleCount), std::end(m_a32_iRoleCount), 0);
    std::fill(std::begin(m_a35_poFirstOfAction), std::end(m_a35_poFirstOfAction), nullptr);
    std::fill(std::begin(m_a32_poFirstOfRole), std::end(m_a32_poFirstOfRole), nullptr);
    std::fill(std::begin(m_a25_iTeamLeaderTypes), std::end(m_a25_iTeamLeaderTypes), 0);
    std::fill(std::begin(m_a25_iOtherTeamsLeaderTypes), std::end(m_a25_iOtherTeamsLeaderTypes), 0);
    std::fill(std::begin(m_a25_iTeamCyclists), std::end(m_a25_iTeamCyclists), 0);
    std::fill(std::begin(m_a25_iTeamAttackers), std::end(m_a25_iTeamAttackers), 0);
    m_iMostTeamCyclists = m_iNumAttackers = m_iNumSprinters = 0;
    m_poLastAttacker = m_poLastSprinter = nullptr;
    m_a2_fPowerRange[0] = m_a2_fSprintRange[0] = FLT_MAX;
    m_a2_fPowerRange[1] = m_a2_fSprintRange[1] = -FLT_MAX;
    m_iDistanceToMain = m_iGroupIndex = m_iNumLeaders = 0;
    m_a2_fLateralBand[0] = 0.0f;
    m_a2_fLateralBand[1] = 1.0f;
    m_iMarlousSent = 0;
    m_fSizeFactor = m_fSlopeFactor = m_fRelayerFactor = m_fStretch = 0.0f;
    m_poRelayTail = m_poRelayHead = nullptr;
    m_fRelayFactor = 1.0f;
    m_iNumBySprint = 0;
}

bool IRS2_CPeloton::m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist && m_fn_bTakeCyclist(_poCyclist, _poCyclist->m_fn_bIsLeader());
}

bool IRS2_CPeloton::m_fn_bAddCyclist(IRS2_CAbstractCyclist *_poCyclist, const IRS2_CCyclistRace *_poRace, i32x _iLeadersBitField)
{
    if (!_poCyclist)
        return false;
    const bool bLeader = _poRace && _poCyclist->m_poInRace == _poRace ? (_iLeadersBitField & _poCyclist->m_iLeaderTypeBits) != 0
                                                                      : _poCyclist->m_fn_bIsLeader();
    return m_fn_bTakeCyclist(_poCyclist, bLeader);
}

namespace
{
// What a rider's group reads of the road where he stands.
struct SGroundAt
{
    f32x m_fHalfSlope;
    f32x m_fWidth;
    f32x m_fBend;
    bool m_bPaved;
};
// The reads as the rider makes them, for a rider whose kept terrain or width does not hold at
// his position (or who rides no fixed route). Out of line: with no call on the usual way, the
// group's sums stay in registers over the run.
__attribute__((noinline)) SGroundAt fn_oReadGround(const IRS2_CAbstractCyclist &_roRider, f32x _fPosition)
{
    SGroundAt oGround;
    IRS2_CCyclistRace *poRace = _roRider.m_poInRace;
    _roRider.m_fn_vReadTerrainAt(_fPosition, oGround.m_fHalfSlope, oGround.m_bPaved);
    oGround.m_fWidth = _roRider.m_fn_fGetRoadWidthAt(_fPosition);
    const CSpline *poRoute = _roRider.m_fn_poGetRoute();
    oGround.m_fBend = poRoute ? poRoute->fnGetDirectionChangeAhead(_fPosition)
                              : (poRace ? poRace->m_fn_fGetDirectionChangeAhead(_fPosition) : 0.0f);
    return oGround;
}
// The best (lowest) rating ranks of the group, lane by lane: integers, so any order of the
// minimums gives the same ranks.
struct SBestRanks
{
#if defined(__SSE2__)
    __m128i m_xFirst, m_xLast;
    explicit SBestRanks(const i32x *_piRanks)
        : m_xFirst(_mm_loadu_si128(reinterpret_cast<const __m128i *>(_piRanks))),
          m_xLast(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(_piRanks + 4)))
    {
    }
    static __m128i s_fn_xMin(__m128i _xA, __m128i _xB)
    {
        const __m128i xLess = _mm_cmplt_epi32(_xB, _xA);
        return _mm_or_si128(_mm_and_si128(xLess, _xB), _mm_andnot_si128(xLess, _xA));
    }
    void m_fn_vTake(const i32x *_piRanks)
    {
        m_xFirst = s_fn_xMin(m_xFirst, _mm_loadu_si128(reinterpret_cast<const __m128i *>(_piRanks)));
        m_xLast = s_fn_xMin(m_xLast, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(_piRanks + 4)));
    }
    void m_fn_vStore(i32x *_piRanks) const
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(_piRanks), m_xFirst);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(_piRanks + 4), m_xLast);
    }
#else
    i32x m_a6_iRank[eRatingType_Number];
    explicit SBestRanks(const i32x *_piRanks) { std::copy(_piRanks, _piRanks + eRatingType_Number, m_a6_iRank); }
    void m_fn_vTake(const i32x *_piRanks)
    {
        for (i32x i = 0; i < eRatingType_Number; ++i)
            m_a6_iRank[i] = std::min(m_a6_iRank[i], _piRanks[i]);
    }
    void m_fn_vStore(i32x *_piRanks) const { std::copy(m_a6_iRank, m_a6_iRank + eRatingType_Number, _piRanks); }
#endif
};
#if defined(__x86_64__)
// The same in one AVX2 register: the six ranks read and written under a mask (nothing past them),
// the integer minimum lane by lane.
#define ZV_RANKS8_INLINE __attribute__((target("avx2"))) inline
struct SBestRanksWide
{
    __m256i m_xRanks;
    static ZV_RANKS8_INLINE __m256i s_fn_xMask() { return _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0); }
    ZV_RANKS8_INLINE explicit SBestRanksWide(const i32x *_piRanks) : m_xRanks(_mm256_maskload_epi32(_piRanks, s_fn_xMask())) {}
    ZV_RANKS8_INLINE void m_fn_vTake(const i32x *_piRanks)
    {
        m_xRanks = _mm256_min_epi32(m_xRanks, _mm256_maskload_epi32(_piRanks, s_fn_xMask()));
    }
    ZV_RANKS8_INLINE void m_fn_vStore(i32x *_piRanks) const { _mm256_maskstore_epi32(_piRanks, s_fn_xMask(), m_xRanks); }
};
#undef ZV_RANKS8_INLINE
#endif
// The wide forms of this file run where the processor has AVX2.
const bool s_bAvx2 = IRS2_RaceMath::fn_bHasAvx2();
bool s_bWideAdd = s_bAvx2;
// std::clamp(_iValue, 0, _iNumber - 1), with the value already in range (every rider's action
// and role) taken by one unsigned comparison.
inline i32x fn_iClampIndex(i32x _iValue, i32x _iNumber)
{
    if (__builtin_expect(ui32x(_iValue) < ui32x(_iNumber), 1))
        return _iValue;
    return _iValue < 0 ? 0 : _iNumber - 1;
}
// A rider attacks while his attack timer runs or in an attacking action, sprints while his sprint
// timer runs or in a sprinting action: those actions as bits of the action's number.
constexpr ui64x s_uiAttackActions = (ui64x(1) << eAI_Action_Attack) | (ui64x(1) << eAI_Action_AttackCounter);
constexpr ui64x s_uiSprintActions = (ui64x(1) << eAI_Action_Sprint) | (ui64x(1) << eAI_Action_SprintAndFollow);
static_assert(eAI_Action_Number <= 64 && !(s_uiAttackActions & ((ui64x(1) << 0) | (ui64x(1) << (eAI_Action_Number - 1)))) &&
                  !(s_uiSprintActions & ((ui64x(1) << 0) | (ui64x(1) << (eAI_Action_Number - 1)))),
              "no attacking or sprinting action at either end of the range");
static_assert(i32x(eRatingType_Number) == 6 && i32x(IRS2_CAbstractCyclist::NUM_RATINGS) == 6, "six rating ranks");
// Nothing written to a rider before he is taken.
struct SNoRiderWrites
{
    void operator()(IRS2_CAbstractCyclist &) const {}
    void m_fn_vTeam(IRS2_CAbstractCyclist *, IRS2_CTeam *, i32x) const {}
};
// The manager's fields of a rider in his group and his timers' count-down, written as he is
// taken: what it wrote in a pass of its own over the run, whose lines were gone from the cache
// again by the time the group read the same riders. The same for his place in his team's
// sorted riders, which the sort's own pass over every rider's team wrote. tbTeams: the teams'
// sorted riders are written (the manager keeps teams), known for the whole run.
template <bool tbTeams>
struct SGroupRunWrites
{
    IRS2_CPeloton *m_poGroup;
    i32x m_iSize;
    i32x m_iFirstRank;
    f32x m_fDt;
    i32x m_iRacing;
    IRS2_CTeamManager::CSortedTeams *m_poTeams;
    __attribute__((always_inline)) void operator()(IRS2_CAbstractCyclist &_roRider)
    {
        _roRider.m_poGroup = m_poGroup;
        _roRider.m_iGroupSize = m_iSize;
        _roRider.m_fSprintTacticTimeLeft -= m_fDt;
        _roRider.m_fAttackTimeLeft -= m_fDt;
        m_iRacing += !_roRider.m_fn_bIsOut();
        _roRider.m_iRankInGroup = _roRider.m_iSortedRank - m_iFirstRank;
    }
    // The rider's team and its slot (-1 for none) as the group has read them.
    __attribute__((always_inline)) void m_fn_vTeam(IRS2_CAbstractCyclist *_poRider, IRS2_CTeam *_poTeam, i32x _iSlot)
    {
        if constexpr (tbTeams)
            m_poTeams->m_fn_vTakeAt(_poRider, _poTeam, _iSlot);
    }
};
// The bend ahead of a rider on his route, read for him alone.
struct SBendsRead
{
    void m_fn_vFill(IRS2_CAbstractCyclist *const *, i32x, i32x) {}
    f32x m_fn_fBend(i32x, const CSpline *_poRoute, f32x _fPosition) const
    {
        return _poRoute->fnGetDirectionChangeReader()(_fPosition);
    }
};
#if defined(__x86_64__)
#define ZV_BENDS8_INLINE __attribute__((target("avx2"))) inline
// The same for eight riders of a run at a time, on the route of its first rider: the reader's
// operations lane by lane (the minimum and maximum as its two selections, in their order, the
// truncation and the blend as it makes them). A rider on another route reads his own. The
// riders' positions are read from _pfPositions when given (one per rider of the run, in its
// order, and readable for eight lanes past its last), through their addresses otherwise.
struct SBendsWide
{
    const CSpline *m_poRoute = nullptr;
    const f32x *m_pfPositions;
    CSpline::SDirectionChangeReader m_oReader{};
    alignas(32) f32x m_a8_fBend[8];
    ZV_BENDS8_INLINE SBendsWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const f32x *_pfPositions = nullptr)
        : m_pfPositions(_pfPositions)
    {
        for (i32x k = 0; k < _iCount; ++k)
            if (_ppoCyclists[k])
            {
                const CSpline *poRoute = _ppoCyclists[k]->m_fn_poGetRoute();
                // Fewer than two samples: the reader's own answers.
                if (poRoute && poRoute->fnGetDirectionChangeReader().m_iNbPoints >= 2)
                {
                    m_poRoute = poRoute;
                    m_oReader = poRoute->fnGetDirectionChangeReader();
                }
                break;
            }
    }
    // The bends of the riders of the run from _iFirst on (up to eight of the _iCount).
    ZV_BENDS8_INLINE void m_fn_vFill(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iFirst, i32x _iCount)
    {
        if (!m_poRoute)
            return;
        // Positions and samples put in their lanes from registers: eight stores read back as
        // one vector wait for the stores, and a gather is slow on this kind of processor. The
        // lanes past the run are not read.
        __m256 vPosition;
        if (m_pfPositions)
            vPosition = _mm256_loadu_ps(m_pfPositions + _iFirst);
        else
        {
            const i32x iLanes = std::min(_iCount - _iFirst, 8);
            f32x a8_fPosition[8];
            for (i32x j = 0; j < 8; ++j)
            {
                const IRS2_CAbstractCyclist *poCyclist = j < iLanes ? _ppoCyclists[_iFirst + j] : nullptr;
                a8_fPosition[j] = poCyclist ? poCyclist->m_fSplinePosition : 0.0f;
            }
            vPosition = _mm256_setr_ps(a8_fPosition[0], a8_fPosition[1], a8_fPosition[2], a8_fPosition[3], a8_fPosition[4],
                                       a8_fPosition[5], a8_fPosition[6], a8_fPosition[7]);
        }
        const __m256 vAhead = _mm256_add_ps(vPosition, _mm256_set1_ps(5.0f));
        const __m256 vLimited = _mm256_min_ps(_mm256_set1_ps(m_oReader.m_fLength), vAhead);
        const __m256 vClamped = _mm256_max_ps(vLimited, _mm256_setzero_ps());
        const __m256 vU = _mm256_mul_ps(vClamped, _mm256_set1_ps(m_oReader.m_fSamplesPerMeter));
        const __m256i vI = _mm256_min_epi32(_mm256_cvttps_epi32(vU), _mm256_set1_epi32(m_oReader.m_iNbPoints - 2));
        const __m256 vT = _mm256_sub_ps(vU, _mm256_cvtepi32_ps(vI));
        alignas(32) i32x a8_iSample[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(a8_iSample), vI);
        const f32x *pfV = m_oReader.m_pfValues;
        const __m256 vA = _mm256_setr_ps(pfV[a8_iSample[0]], pfV[a8_iSample[1]], pfV[a8_iSample[2]], pfV[a8_iSample[3]],
                                         pfV[a8_iSample[4]], pfV[a8_iSample[5]], pfV[a8_iSample[6]], pfV[a8_iSample[7]]);
        const __m256 vB = _mm256_setr_ps(pfV[a8_iSample[0] + 1], pfV[a8_iSample[1] + 1], pfV[a8_iSample[2] + 1], pfV[a8_iSample[3] + 1],
                                         pfV[a8_iSample[4] + 1], pfV[a8_iSample[5] + 1], pfV[a8_iSample[6] + 1], pfV[a8_iSample[7] + 1]);
        _mm256_store_ps(m_a8_fBend, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), vT), vA), _mm256_mul_ps(vT, vB)));
    }
    ZV_BENDS8_INLINE f32x m_fn_fBend(i32x _iK, const CSpline *_poRoute, f32x _fPosition) const
    {
        return _poRoute == m_poRoute ? m_a8_fBend[_iK & 7] : _poRoute->fnGetDirectionChangeReader()(_fPosition);
    }
};
#undef ZV_BENDS8_INLINE
#endif
} // namespace

template <class tdLeader, class tdRanks, class tdEach, class tdBends>
__attribute__((always_inline)) inline i32x IRS2_CPeloton::m_fn_iTakeRun(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount,
                                                                       tdLeader _fnLeader, tdRanks _oBestRanks, tdEach &_rfnEach,
                                                                       tdBends &_roBends)
{
    // Rider after rider, on local copies of the sums and counts written back at the end: nothing
    // called in the loop reads the group. A full group goes through the list, which logs the
    // refusal (and moves neither the buffer nor its capacity, read once). Each rider's terrain
    // and width are the kept ones where the mover left him, and on a fixed route the bend ahead
    // is read from it; all read before the sums are written.
    const i32x iFirst = m_iNumCyclists;
    i32x iNumCyclists = iFirst;
    IRS2_CAbstractCyclist **const ppoBuffer = m_ppoBuffer;
    const i32x iRoom = ppoBuffer ? m_iCapacity : 0;
    f32x fSpeedSum = m_fSpeedSum, fHalfSlopeSum = m_fHalfSlopeSum, fRoadWidthSum = m_fRoadWidthSum, fBendValue = m_fBendValue;
    f32x fPowerMin = m_a2_fPowerRange[0], fPowerMax = m_a2_fPowerRange[1];
    f32x fSprintMin = m_a2_fSprintRange[0], fSprintMax = m_a2_fSprintRange[1];
    i32x iNumLeaders = m_iNumLeaders, iMostTeamCyclists = m_iMostTeamCyclists;
    IRS2_CAbstractCyclist *poLastAttacker = m_poLastAttacker, *poLastSprinter = m_poLastSprinter;
    // As every rider's properties store them: converted when they change, not for each rider.
    IRS2_CSplineActor *poLastAttackerActor = poLastAttacker, *poLastSprinterActor = poLastSprinter;
    f32x fHead = 0.0f;
    for (i32x k = 0; k < _iCount; ++k)
    {
        if ((k & 7) == 0)
            _roBends.m_fn_vFill(_ppoCyclists, k, _iCount);
        IRS2_CAbstractCyclist *poCyclist = _ppoCyclists[k];
        if (!poCyclist)
            continue;
        // A rider refused by a full group is given his writes all the same.
        _rfnEach(*poCyclist);
        if (__builtin_expect(iNumCyclists >= iRoom, 0))
        {
            _rfnEach.m_fn_vTeam(poCyclist, poCyclist->m_poTeam, fn_iTeamSlot(poCyclist));
            // Full: the list logs the refusal.
            m_iNumCyclists = iNumCyclists;
            IRS2_CCyclistList::m_fn_bAddCyclist(poCyclist);
            continue;
        }
        ppoBuffer[iNumCyclists++] = poCyclist;
        // The head does not move while riders are added: read once.
        if (iNumCyclists == iFirst + 1)
            fHead = m_a200_poCyclists[0]->m_fSplinePosition;
        IRS2_CAbstractCyclist &roRider = *poCyclist;
        const bool bLeader = _fnLeader(roRider);
        const f32x fPosition = roRider.m_fSplinePosition;
        // The kept terrain and width answer the rider's reads when both hold where he stands on
        // his fixed route, and the bend is then read from that route; anything else reads as
        // the rider reads.
        SGroundAt oGround;
        const CSpline *poRoute = roRider.m_fn_poGetRoute();
        if (__builtin_expect(poRoute && roRider.m_fn_bTerrainKeptAt(fPosition, poRoute) && roRider.m_poWidthRoute == poRoute &&
                                 std::bit_cast<ui32x>(fPosition) == std::bit_cast<ui32x>(roRider.m_fWidthPosition),
                             1))
        {
            oGround.m_fHalfSlope = roRider.m_fTerrainSlope;
            oGround.m_bPaved = roRider.m_bTerrainPaved;
            oGround.m_fWidth = roRider.m_fTerrainWidth;
            oGround.m_fBend = _roBends.m_fn_fBend(k, poRoute, fPosition);
        }
        else
            oGround = fn_oReadGround(roRider, fPosition);
        fSpeedSum += roRider.m_fSpeed;
        fHalfSlopeSum += oGround.m_fHalfSlope;
        f32x fWidth = oGround.m_fWidth;
        if (oGround.m_bPaved)
            fWidth *= 0.7f;
        fRoadWidthSum += fWidth;
        roRider.m_fGroupRoadWidth = fRoadWidthSum / f32x(iNumCyclists);
        fBendValue = std::max(0.9f * fBendValue, oGround.m_fBend);
        roRider.m_fCurveFactor = fBendValue;
        roRider.m_fDistanceFromGroupHead = fHead - fPosition;
        if (bLeader)
            ++iNumLeaders;
        IRS2_CTeam *const poTeam = roRider.m_poTeam;
        const i32x iTeam = fn_iTeamSlot(poTeam);
        if (iTeam >= 0)
        {
            m_a25_iTeamLeaderTypes[iTeam] |= roRider.m_iLeaderTypeBits;
            iMostTeamCyclists = std::max(iMostTeamCyclists, ++m_a25_iTeamCyclists[iTeam]);
        }
        _rfnEach.m_fn_vTeam(poCyclist, poTeam, iTeam);
        fPowerMin = std::min(fPowerMin, roRider.m_fMaxPower);
        fPowerMax = std::max(fPowerMax, roRider.m_fMaxPower);
        fSprintMin = std::min(fSprintMin, roRider.m_oCarac.m_fSprint);
        fSprintMax = std::max(fSprintMax, roRider.m_oCarac.m_fSprint);
        const i32x iAction = fn_iClampIndex(i32x(roRider.m_eAction), i32x(eAI_Action_Number));
        const i32x iRole = fn_iClampIndex(i32x(roRider.m_eRole), i32x(eAI_Role_Number));
        if (!m_a35_poFirstOfAction[iAction])
            m_a35_poFirstOfAction[iAction] = poCyclist;
        if (!m_a32_poFirstOfRole[iRole])
            m_a32_poFirstOfRole[iRole] = poCyclist;
        ++m_a32_iRoleCount[iRole];
        roRider.m_fn_vSetCyclistProperty(ePropertyType_PreviousAttacker, poLastAttackerActor);
        roRider.m_fn_vSetCyclistProperty(ePropertyType_PreviousSprinter, poLastSprinterActor);
        // Attacking and sprinting, the actions read as bits of the clamped action: an action out of
        // range clamps to the first or the last, neither of them one of these.
        // One test lets through every rider who may be either: a timer above 0 has bits above 0
        // as an integer (so has a positive NaN, then told apart by the exact tests within).
        const ui64x uiActionBit = ui64x(1) << iAction;
        const i32x iTimerBits = std::max(std::bit_cast<i32x>(roRider.m_fAttackTimeLeft), std::bit_cast<i32x>(roRider.m_fSprintTacticTimeLeft));
        if (__builtin_expect((iTimerBits > 0) | ((uiActionBit & (s_uiAttackActions | s_uiSprintActions)) != 0), 0))
        {
            const bool bAttacking = roRider.m_fAttackTimeLeft > 0.0f || (uiActionBit & s_uiAttackActions) != 0;
            const bool bSprinting = roRider.m_fSprintTacticTimeLeft > 0.0f || (uiActionBit & s_uiSprintActions) != 0;
            if (bAttacking)
            {
                poLastAttacker = poCyclist;
                poLastAttackerActor = poCyclist;
                if (iTeam >= 0)
                    ++m_a25_iTeamAttackers[iTeam];
                ++m_iNumAttackers;
            }
            if (bSprinting)
            {
                poLastSprinter = poCyclist;
                poLastSprinterActor = poCyclist;
                ++m_iNumSprinters;
            }
        }
        _oBestRanks.m_fn_vTake(roRider.m_a6_iRatingRank);
    }
#if defined(__GNUC__) && defined(__SSE__)
    // Each sum kept a register of its own through the loop: left to be stored together, the
    // compiler packs them into one vector register and shuffles it for every rider.
    asm("" : "+x"(fHalfSlopeSum), "+x"(fRoadWidthSum), "+x"(fBendValue), "+x"(fPowerMin), "+x"(fPowerMax), "+x"(fSprintMin),
        "+x"(fSprintMax));
#endif
    m_iNumCyclists = iNumCyclists;
    m_fSpeedSum = fSpeedSum;
    m_fHalfSlopeSum = fHalfSlopeSum;
    m_fRoadWidthSum = fRoadWidthSum;
    m_fBendValue = fBendValue;
    m_a2_fPowerRange[0] = fPowerMin;
    m_a2_fPowerRange[1] = fPowerMax;
    m_a2_fSprintRange[0] = fSprintMin;
    m_a2_fSprintRange[1] = fSprintMax;
    m_iNumLeaders = iNumLeaders;
    m_iMostTeamCyclists = iMostTeamCyclists;
    m_poLastAttacker = poLastAttacker;
    m_poLastSprinter = poLastSprinter;
    _oBestRanks.m_fn_vStore(m_a6_iBestRank);
    return iNumCyclists - iFirst;
}


bool IRS2_CPeloton::m_fn_bTakeCyclist(IRS2_CAbstractCyclist *_poCyclist, bool _bLeader)
{
    const auto fn_bLeader = [_bLeader](const IRS2_CAbstractCyclist &) { return _bLeader; };
    SNoRiderWrites oNone;
    SBendsRead oBends;
    return m_fn_iTakeRun(&_poCyclist, 1, fn_bLeader, SBestRanks(m_a6_iBestRank), oNone, oBends) == 1;
}

namespace
{
// A rider of the race whose leaders' field was read is a leader by it; another asks his own.
struct SLeaderByField
{
    // The race as a number no rider's race equals when there is none: one comparison a rider.
    std::uintptr_t m_uiRace;
    i32x m_iLeadersBitField;
    SLeaderByField(const IRS2_CCyclistRace *_poRace, i32x _iLeadersBitField)
        : m_uiRace(_poRace ? reinterpret_cast<std::uintptr_t>(_poRace) : ~std::uintptr_t(0)), m_iLeadersBitField(_iLeadersBitField)
    {
    }
    __attribute__((always_inline)) bool operator()(const IRS2_CAbstractCyclist &_roRider) const
    {
        if (__builtin_expect(reinterpret_cast<std::uintptr_t>(_roRider.m_poInRace) == m_uiRace, 1))
            return (m_iLeadersBitField & _roRider.m_iLeaderTypeBits) != 0;
        return _roRider.m_fn_bIsLeader();
    }
};
} // namespace

i32x IRS2_CPeloton::m_fn_iAddCyclistsPlain(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                          i32x _iLeadersBitField)
{
    SNoRiderWrites oNone;
    SBendsRead oBends;
    return m_fn_iTakeRun(_ppoCyclists, _iCount, SLeaderByField{_poRace, _iLeadersBitField}, SBestRanks(m_a6_iBestRank), oNone, oBends);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) i32x IRS2_CPeloton::m_fn_iAddCyclistsWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount,
                                                                           const IRS2_CCyclistRace *_poRace, i32x _iLeadersBitField)
{
    SNoRiderWrites oNone;
    SBendsWide oBends(_ppoCyclists, _iCount);
    return m_fn_iTakeRun(_ppoCyclists, _iCount, SLeaderByField{_poRace, _iLeadersBitField}, SBestRanksWide(m_a6_iBestRank), oNone,
                         oBends);
}

__attribute__((target("avx2"))) i32x IRS2_CPeloton::m_fn_iTakeGroupRunWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount,
                                                                            const IRS2_CCyclistRace *_poRace, i32x _iLeadersBitField,
                                                                            i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                                                            IRS2_CTeamManager::CSortedTeams *_poTeams,
                                                                            const f32x *_pfPositions)
{
    // The run with the teams' writes or without them, chosen once for the run, not per rider
    // (the body compiled for AVX2 as this function is).
    auto fn_iTake = [&](auto &&_roWrites) __attribute__((always_inline, target("avx2")))
    {
        SBendsWide oBends(_ppoCyclists, _iCount, _pfPositions);
        const i32x iTaken = m_fn_iTakeRun(_ppoCyclists, _iCount, SLeaderByField{_poRace, _iLeadersBitField},
                                          SBestRanksWide(m_a6_iBestRank), _roWrites, oBends);
        _riRacing += _roWrites.m_iRacing;
        return iTaken;
    };
    if (_poTeams)
        return fn_iTake(SGroupRunWrites<true>{this, _iCount, _iFirstRank, _fDt, 0, _poTeams});
    return fn_iTake(SGroupRunWrites<false>{this, _iCount, _iFirstRank, _fDt, 0, nullptr});
}
#else
i32x IRS2_CPeloton::m_fn_iAddCyclistsWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                         i32x _iLeadersBitField)
{
    return m_fn_iAddCyclistsPlain(_ppoCyclists, _iCount, _poRace, _iLeadersBitField);
}

i32x IRS2_CPeloton::m_fn_iTakeGroupRunWide(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                          i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                          IRS2_CTeamManager::CSortedTeams *_poTeams, const f32x *)
{
    return m_fn_iTakeGroupRunPlain(_ppoCyclists, _iCount, _poRace, _iLeadersBitField, _iFirstRank, _fDt, _riRacing, _poTeams);
}
#endif

i32x IRS2_CPeloton::m_fn_iTakeGroupRunPlain(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                           i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                           IRS2_CTeamManager::CSortedTeams *_poTeams)
{
    // As the wide run: the teams' writes chosen once for the run.
    auto fn_iTake = [&](auto &&_roWrites)
    {
        SBendsRead oBends;
        const i32x iTaken =
            m_fn_iTakeRun(_ppoCyclists, _iCount, SLeaderByField{_poRace, _iLeadersBitField}, SBestRanks(m_a6_iBestRank), _roWrites, oBends);
        _riRacing += _roWrites.m_iRacing;
        return iTaken;
    };
    if (_poTeams)
        return fn_iTake(SGroupRunWrites<true>{this, _iCount, _iFirstRank, _fDt, 0, _poTeams});
    return fn_iTake(SGroupRunWrites<false>{this, _iCount, _iFirstRank, _fDt, 0, nullptr});
}

i32x IRS2_CPeloton::m_fn_iTakeGroupRun(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                      i32x _iLeadersBitField, i32x _iFirstRank, f32x _fDt, i32x &_riRacing,
                                      IRS2_CTeamManager::CSortedTeams *_poTeams, const f32x *_pfPositions)
{
    return s_bWideAdd
               ? m_fn_iTakeGroupRunWide(_ppoCyclists, _iCount, _poRace, _iLeadersBitField, _iFirstRank, _fDt, _riRacing, _poTeams,
                                        _pfPositions)
               : m_fn_iTakeGroupRunPlain(_ppoCyclists, _iCount, _poRace, _iLeadersBitField, _iFirstRank, _fDt, _riRacing, _poTeams);
}

i32x IRS2_CPeloton::m_fn_iAddCyclists(IRS2_CAbstractCyclist *const *_ppoCyclists, i32x _iCount, const IRS2_CCyclistRace *_poRace,
                                     i32x _iLeadersBitField)
{
    return s_bWideAdd ? m_fn_iAddCyclistsWide(_ppoCyclists, _iCount, _poRace, _iLeadersBitField)
                      : m_fn_iAddCyclistsPlain(_ppoCyclists, _iCount, _poRace, _iLeadersBitField);
}

bool IRS2_CPeloton::s_fn_bUseWideAdd(bool _bWide)
{
    const bool bBefore = s_bWideAdd;
    s_bWideAdd = _bWide && s_bAvx2;
    return bBefore;
}

i32x IRS2_CPeloton::m_fn_iReportNoCyclistAhead() const
{
    ZV_ASSERT(m_fn_iGetNumCyclists() > 0, "no cyclists in group");
    return 0;
}

void IRS2_CPeloton::m_fn_vClose()
{
    // The other teams' union: every type some team holds, less those only this team holds
    // (the types held once and not twice).
    i32x iOnce = 0, iTwice = 0;
    for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
    {
        iTwice |= iOnce & m_a25_iTeamLeaderTypes[i];
        iOnce |= m_a25_iTeamLeaderTypes[i];
    }
    const i32x iUnique = iOnce & ~iTwice;
    for (i32x i = 0; i < IRS2_MAX_TEAMS; ++i)
        m_a25_iOtherTeamsLeaderTypes[i] = iOnce & ~(m_a25_iTeamLeaderTypes[i] & iUnique);
}

void IRS2_CPeloton::m_fn_vComputeParameters()
{
    m_fn_vComputeFactors();
    for (i32x i = 0; i < m_iNumCyclists; ++i)
        m_a200_poCyclists[i]->m_iGroupSize = m_iNumCyclists;
}

void IRS2_CPeloton::m_fn_vComputeFactors()
{
    m_fSizeFactor = fn_fLerp(fn_fRatio(f32x(m_iNumCyclists), 20.0f, 40.0f), 1.0f, 0.1f);
    m_fRelayerFactor = 10.0f * fn_fRatio(f32x(m_a32_iRoleCount[eAI_Role_RelayRelayer]), 0.0f, 10.0f);
    const f32x fSlope = m_iNumCyclists > 0 ? m_a200_poCyclists[0]->m_fn_fGetSlopeAt(m_a200_poCyclists[0]->m_fSplinePosition) : 0.0f;
    m_fSlopeFactor = fSlope < 0.0f ? fn_fLerp(fn_fRatio(fSlope, -0.04f, -0.02f), 30.0f, 1.0f)
                                   : fn_fLerp(fn_fRatio(fSlope, 0.01f, 0.06f), 1.0f, 4.0f);
    m_fStretch = 0.0f;
}

f32x IRS2_CPeloton::m_fn_fGetCoefficient()
{
    if (m_fCoefficient < 0.0f)
        m_fCoefficient = m_iNumCyclists > 0 ? fn_fRatio(f32x(m_iNumCyclists), 10.0f, 30.0f) *
                                                  (1.0f - fn_fRatio(m_fHalfSlopeSum / f32x(m_iNumCyclists), 0.0f, 0.02f))
                                            : 0.0f;
    return m_fCoefficient;
}

f32x IRS2_CPeloton::m_fn_fGetSprintGapFactor(f32x _fSprint)
{
    const f32x fD = m_a2_fSprintRange[1] - _fSprint;
    const f32x fF = 0.05f * fn_fRatio(fD, 0.0f, 5.0f) + 0.1f * fn_fRatio(fD, 5.0f, 20.0f) + 0.85f * fn_fRatio(fD, 20.0f, 40.0f);
    return fF * m_fn_fGetCoefficient();
}

f32x IRS2_CPeloton::s_fn_fGetFormationSpacing(i32x _iPlace)
{
    return s_oFormation.m_a200_fDistance[std::clamp(_iPlace, 0, i32x(MAX_MANAGED_CYCLISTS) - 1)];
}

namespace
{
// The formation distance of m_fn_fGetFormationDistance, inline for the followers and relayers
// placed every step.
inline f32x fn_fFormationDistance(f32x _fStretch, const IRS2_CAbstractCyclist *_poCyclist, i32x _iPlace)
{
    const f32x fW = _poCyclist ? _poCyclist->m_fGroupRoadWidth : 8.0f;
    const f32x fE = std::clamp(fW < 8.0f ? 1.0f + 0.2f * (8.0f - fW) : 0.8f + 0.1f * (10.0f - fW), 0.5f, 2.0f);
    f32x fDistance = s_oFormation.m_a200_fDistance[std::clamp(_iPlace, 0, i32x(MAX_MANAGED_CYCLISTS) - 1)] * fE;
    if (_fStretch > 0.0f)
    {
        const f32x fH = fn_fLerp(fn_fRatio(f32x(_iPlace), 0.0f, 200.0f), 1.1f, 4.0f);
        if (fH * _fStretch > 1.0f)
            fDistance *= fH * _fStretch;
    }
    return fDistance;
}
} // namespace

f32x IRS2_CPeloton::m_fn_fGetFormationDistance(const IRS2_CAbstractCyclist *_poCyclist, i32x _iPlace) const
{
    return fn_fFormationDistance(m_fStretch, _poCyclist, _iPlace);
}

IRS2_CAbstractCyclist *IRS2_CPeloton::m_fn_poGetRelayTail() const
{
    return m_poRelayTail && m_poRelayTail->m_eRole == eAI_Role_RelayRelayer ? m_poRelayTail : nullptr;
}

i32x IRS2_CPeloton::m_fn_iGetTeamAttackers(const IRS2_CAbstractCyclist *_poCyclist) const
{
    const i32x iTeam = _poCyclist ? fn_iTeamSlot(_poCyclist) : -1;
    return iTeam >= 0 ? m_a25_iTeamAttackers[iTeam] : 0;
}

void IRS2_CPeloton::m_fn_vSortBySprint()
{
    m_iNumBySprint = m_iNumCyclists;
    // Equal sprinters keep their road order: each rider's key is his sprint value (signed zeros
    // alike), the better first, then his place in the group, so the keys are all different and
    // any sort of them gives the stable order, without the merge sort's buffer. A value that is
    // not a number orders nothing: the stable sort of the riders themselves then decides.
    ui64x a200_uiKey[MAX_MANAGED_CYCLISTS];
    bool bNumbers = true;
    for (i32x i = 0; i < m_iNumCyclists; ++i)
    {
        const f32x fSprint = m_a200_poCyclists[i]->m_oCarac.m_fSprint;
        bNumbers = bNumbers && !std::isnan(fSprint);
        // fSprint + 0 is +0 for -0; the bits then order as the numbers do, made unsigned.
        const ui32x uiBits = std::bit_cast<ui32x>(fSprint + 0.0f);
        const ui32x uiAscending = uiBits & 0x80000000u ? ~uiBits : uiBits | 0x80000000u;
        a200_uiKey[i] = (ui64x(~uiAscending) << 32) | ui32x(i);
    }
    if (!bNumbers)
    {
        m_iKeptBySprint = 0;
        std::copy(m_a200_poCyclists, m_a200_poCyclists + m_iNumCyclists, m_a200_poBySprint);
        std::stable_sort(m_a200_poBySprint, m_a200_poBySprint + m_iNumBySprint,
                         [](const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB) {
                             return _poA->m_oCarac.m_fSprint > _poB->m_oCarac.m_fSprint;
                         });
        return;
    }
    if (m_fn_bKeptSprintOrderHolds(a200_uiKey))
        return;
    std::sort(a200_uiKey, a200_uiKey + m_iNumCyclists);
    for (i32x i = 0; i < m_iNumCyclists; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_a200_poCyclists[ui32x(a200_uiKey[i])];
        m_a200_poBySprint[i] = poCyclist;
        poCyclist->m_iSprintSlot = i;
    }
    m_iKeptBySprint = m_iNumCyclists;
}

bool IRS2_CPeloton::m_fn_bKeptSprintOrderHolds(const ui64x *_puiKey) const
{
    // The last order is this one when it holds the same riders (each rider's slot in it names
    // him, every slot once) and their keys rise along it: the keys are all different, so only
    // one order of them rises. The last order's riders are only compared, never read (they
    // may be gone); the group's are read.
    const i32x iCount = m_iNumCyclists;
    if (iCount != m_iKeptBySprint || iCount == 0)
        return false;
    i32x a200_iAt[MAX_MANAGED_CYCLISTS];
    std::fill(a200_iAt, a200_iAt + iCount, -1);
    for (i32x i = 0; i < iCount; ++i)
    {
        const IRS2_CAbstractCyclist *poCyclist = m_a200_poCyclists[i];
        const i32x iSlot = poCyclist->m_iSprintSlot;
        if (ui32x(iSlot) >= ui32x(iCount) || m_a200_poBySprint[iSlot] != poCyclist || a200_iAt[iSlot] >= 0)
            return false;
        a200_iAt[iSlot] = i;
    }
    for (i32x i = 1; i < iCount; ++i)
        if (_puiKey[a200_iAt[i - 1]] >= _puiKey[a200_iAt[i]])
            return false;
    return true;
}

IRS2_CAbstractCyclist *IRS2_CPeloton::m_fn_poGetCyclistBySprint(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_iNumBySprint ? m_a200_poBySprint[_iIndex] : nullptr;
}

void IRS2_CPeloton::m_fn_vSendMarlou(IRS2_CAbstractCyclist *_poCyclist)
{
    if (!_poCyclist)
        return;
    if (_poCyclist->m_fn_fGetSplineActorRacePercentageDone() <= 50.0f)
        ZV_ASSERT(!_poCyclist->m_fn_bIsLeader(), "must not send a leader as a marlou!!!");
    _poCyclist->m_fAttackTimeLeft = 5.0f;
    const i32x iTeam = fn_iTeamSlot(_poCyclist);
    if (iTeam >= 0)
        ++m_a25_iTeamAttackers[iTeam];
    ++m_iNumAttackers;
}

namespace
{
// The riders of a group (none null) whose action or role (a 32-bit field at the same place in
// every rider) is one of tiLists values, collected in road order, one list per value: what a
// loop over the riders writing each at his list's end gives.
template <i32x tiLists> struct SCollectByField
{
    // Each list has room for the group's riders and three more: a block's riders are all written
    // past the list's end before those not in it are left behind.
    static constexpr i32x ROOM = MAX_MANAGED_CYCLISTS + 3;
    IRS2_CAbstractCyclist *m_a_a_poList[tiLists][ROOM];
    i64x m_a_iCount[tiLists] = {};
};
template <i32x tiLists, class tdField>
void fn_vCollectPlain(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, tdField IRS2_CAbstractCyclist::*_pField,
                      const tdField (&_ra_eValue)[tiLists], SCollectByField<tiLists> &_roOut)
{
    // Every rider is written to every list and counted in the one his field names: the values
    // mixed along the group mispredicted a test nearly every other rider. The counts are as wide
    // as an address (no widening per rider).
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = _ppoRiders[i];
        const tdField eField = poCyclist->*_pField;
        for (i32x l = 0; l < tiLists; ++l)
        {
            _roOut.m_a_a_poList[l][_roOut.m_a_iCount[l]] = poCyclist;
            _roOut.m_a_iCount[l] += i64x(eField == _ra_eValue[l]);
        }
    }
}
#if defined(__x86_64__)
// For each pattern of four lanes kept, the 32-bit halves of the kept addresses moved to the
// front in their order.
struct SKeepLanes4
{
    alignas(32) i32x m_a16_a8_iIndex[16][8];
    constexpr SKeepLanes4() : m_a16_a8_iIndex{}
    {
        for (i32x m = 0; m < 16; ++m)
        {
            i32x n = 0;
            for (i32x j = 0; j < 4; ++j)
                if (m & (1 << j))
                {
                    m_a16_a8_iIndex[m][2 * n] = 2 * j;
                    m_a16_a8_iIndex[m][2 * n + 1] = 2 * j + 1;
                    ++n;
                }
            for (; n < 4; ++n)
                m_a16_a8_iIndex[m][2 * n] = m_a16_a8_iIndex[m][2 * n + 1] = 0;
        }
    }
};
constexpr SKeepLanes4 s_oKeepLanes4;
// The same four riders at a time: their fields loaded through their addresses, each list's
// riders moved to the front of the four and stored at its end, its count raised by them.
template <i32x tiLists, class tdField>
__attribute__((target("avx2"))) void fn_vCollectWide(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount,
                                                      tdField IRS2_CAbstractCyclist::*_pField, const tdField (&_ra_eValue)[tiLists],
                                                      SCollectByField<tiLists> &_roOut)
{
    static_assert(sizeof(tdField) == 4, "a 32-bit field");
    i32x i = 0;
    if (_iCount >= 4)
    {
        __m128i a_vValue[tiLists];
        // The counts stay in registers: the vector stores may alias anything, so counts kept in
        // the lists' object were stored and loaded again on every block.
        i64x a_iCount[tiLists];
        for (i32x l = 0; l < tiLists; ++l)
        {
            a_vValue[l] = _mm_set1_epi32(i32x(_ra_eValue[l]));
            a_iCount[l] = _roOut.m_a_iCount[l];
        }
        for (; i + 4 <= _iCount; i += 4)
        {
            const __m256i vRiders = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(_ppoRiders + i));
            // Four plain loads: a gather is slower than them here.
            const __m128i vField = _mm_setr_epi32(i32x(_ppoRiders[i]->*_pField), i32x(_ppoRiders[i + 1]->*_pField),
                                                  i32x(_ppoRiders[i + 2]->*_pField), i32x(_ppoRiders[i + 3]->*_pField));
            for (i32x l = 0; l < tiLists; ++l)
            {
                const i32x iKeep = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(vField, a_vValue[l])));
                const __m256i vIndex = _mm256_load_si256(reinterpret_cast<const __m256i *>(s_oKeepLanes4.m_a16_a8_iIndex[iKeep]));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(_roOut.m_a_a_poList[l] + a_iCount[l]),
                                    _mm256_permutevar8x32_epi32(vRiders, vIndex));
                a_iCount[l] += std::popcount(ui32x(iKeep));
            }
        }
        for (i32x l = 0; l < tiLists; ++l)
            _roOut.m_a_iCount[l] = a_iCount[l];
    }
    fn_vCollectPlain(_ppoRiders + i, _iCount - i, _pField, _ra_eValue, _roOut);
}
#endif
template <i32x tiLists, class tdField>
void fn_vCollect(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, tdField IRS2_CAbstractCyclist::*_pField,
                 const tdField (&_ra_eValue)[tiLists], SCollectByField<tiLists> &_roOut)
{
#if defined(__x86_64__)
    if (s_bAvx2)
    {
        fn_vCollectWide(_ppoRiders, _iCount, _pField, _ra_eValue, _roOut);
        return;
    }
#endif
    fn_vCollectPlain(_ppoRiders, _iCount, _pField, _ra_eValue, _roOut);
}
} // namespace

void IRS2_CPeloton::m_fn_vArrangeFollowers(eAI_Action _eAction, f32x)
{
    if (_eAction != eAI_Action_FollowCyclist && _eAction != eAI_Action_AttackPosition)
    {
        ZV_ASSERT(false, "role not managed");
        return;
    }
    IRS2_CAbstractCyclist *a200_poCollected[MAX_MANAGED_CYCLISTS];
    i32x iCollected = 0;
    for (i32x i = 0; i < m_iNumCyclists; ++i)
        if (m_a200_poCyclists[i]->m_eAction == _eAction)
            a200_poCollected[iCollected++] = m_a200_poCyclists[i];
    if (_eAction == eAI_Action_FollowCyclist)
        m_fn_vPlaceFollowers(a200_poCollected, iCollected);
    else
        m_fn_vPlaceAttackPositions(a200_poCollected, iCollected);
}

void IRS2_CPeloton::m_fn_vArrangeAllFollowers(f32x)
{
    // Placing a rider changes only his own placement: both lists are taken in one pass.
    SCollectByField<2> oLists;
    fn_vCollect(m_a200_poCyclists, m_iNumCyclists, &IRS2_CAbstractCyclist::m_eAction,
                {eAI_Action_AttackPosition, eAI_Action_FollowCyclist}, oLists);
    m_fn_vPlaceAttackPositions(oLists.m_a_a_poList[0], i32x(oLists.m_a_iCount[0]));
    m_fn_vPlaceFollowers(oLists.m_a_a_poList[1], i32x(oLists.m_a_iCount[1]));
}

void IRS2_CPeloton::m_fn_vPlaceFollowers(IRS2_CAbstractCyclist *const *_ppoCollected, i32x _iCollected)
{
    IRS2_CAbstractCyclist *poTail = m_fn_poGetRelayTail();
    if (!poTail)
    {
        // Each follows the rider his action designates.
        for (i32x i = 0; i < _iCollected; ++i)
            _ppoCollected[i]->m_fn_vSetPlacement(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    i32x iD = poTail->m_iSortedRank;
    if (IRS2_CAbstractCyclist *poFirst = m_a35_poFirstOfAction[eAI_Action_FollowCyclist])
        iD = (iD + poFirst->m_iSortedRank) / 2;
    for (i32x i = 0; i < _iCollected; ++i)
    {
        IRS2_CAbstractCyclist *poRider = _ppoCollected[i];
        if (poRider->m_iSortedRank > iD)
        {
            const i32x iPlace = poRider->m_iSortedRank - iD - 1;
            poRider->m_fn_vSetPlacement(fn_fFormationDistance(m_fStretch, poRider, iPlace), 0.0f, 0.3f, 0.3f * f32x(iPlace));
        }
        else
            poRider->m_fn_vSetPlacement(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void IRS2_CPeloton::m_fn_vPlaceAttackPositions(IRS2_CAbstractCyclist *const *_ppoCollected, i32x _iCollected)
{
    IRS2_CAbstractCyclist *poTail = m_fn_poGetRelayTail();
    if (!poTail)
    {
        for (i32x i = 0; i < _iCollected; ++i)
            _ppoCollected[i]->m_fn_vSetPlacement(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    if (_iCollected <= 0)
        return;
    // Attack positions: the best placed riders nearest the tail.
    f32x a200_fScore[MAX_MANAGED_CYCLISTS];
    for (i32x i = 0; i < _iCollected; ++i)
        a200_fScore[i] = 0.3f * fn_fRatio(f32x(_ppoCollected[i]->m_iActionParameter), 0.0f, 100.0f) +
                         _ppoCollected[i]->m_a6_fRating[eRatingType_AttackPosition];
    const i32x iRelayers = m_a32_iRoleCount[eAI_Role_RelayRelayer];
    const i32x iProtectors = m_a32_iRoleCount[eAI_Role_ProtectCyclist];
    const i32x iH = m_iDistanceToMain == 0 ? 8 : 10;
    // A rider's place: the better scores and the equal ones before him, as the relay ranks.
    i32x a200_iPlace[MAX_MANAGED_CYCLISTS];
    fn_vRankScores(a200_fScore, _iCollected, a200_iPlace);
    for (i32x i = 0; i < _iCollected; ++i)
    {
        IRS2_CAbstractCyclist *poRider = _ppoCollected[i];
        const i32x iPlace = a200_iPlace[i];
        if (poRider->m_fSplinePosition > poTail->m_fSplinePosition)
        {
            poRider->m_fn_vSetPlacement(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const f32x fW = std::min(f32x(iPlace) / f32x(_iCollected), 1.0f);
        const i32x iFormation = i32x(f32x(iRelayers - iH) * fW + f32x(iPlace) + f32x(iProtectors) * fW);
        poRider->m_fn_vSetPlacement(fn_fFormationDistance(m_fStretch, poRider, iFormation), 0.0f, 0.3f, 0.3f * f32x(iPlace + 1));
    }
}

namespace
{
// A relayer's next action and its placement while the line is organised.
// Left uninitialised by default: the plans of a 200-place line are filled for the riders in it only.
struct SRelayPlan
{
    i32x m_eAction;
    IRS2_CAbstractCyclist *m_poTarget;
    f32x m_a4_fPlacement[4];
    f32x m_fPower;
    f32x m_fDuration;
};
SRelayPlan fn_oNewPlan(const IRS2_CAbstractCyclist *_poRider)
{
    return SRelayPlan{-1, nullptr, {0.0f, 0.0f, 0.0f, 0.0f}, _poRider->m_fRequestedEffort, _poRider->m_fRequestedDuration};
}
bool fn_bInLine(i32x _eAction)
{
    return _eAction == eAI_Action_RelayAscend || _eAction == eAI_Action_RelayTake;
}
} // namespace

namespace
{
// A rider's relay score, worked out here beside the relay, its one reader, where it is inlined.
// Its boost blend is the rider's own (a + (b - a) t), not the race's two-product one.
f32x fn_fRelayScore(const IRS2_CAbstractCyclist &_roRider)
{
    const auto fn_fBlend = [](f32x _fT, f32x _fA, f32x _fB) { return _fA + (_fB - _fA) * _fT; };
    const f32x fBoost = _roRider.m_poPhysio ? _roRider.m_poPhysio->m_fn_fGetBoost() : 0.0f;
    const f32x fBehind = _roRider.m_poGroup ? _roRider.m_fDistanceFromGroupHead : 0.0f;
    f32x fAction = 90.0f;
    if (_roRider.m_eAction == eAI_Action_RelayAscend || _roRider.m_eAction == eAI_Action_RelayTake)
        fAction = 100.0f;
    else if (_roRider.m_eAction == eAI_Action_RelayFollow)
        fAction = 80.0f;
    return fn_fBlend(fn_fRatio(fBoost, 0.0f, 100.0f), 0.9f, 1.0f) *
           ((fBoost + _roRider.m_fMaxPower) / 2.0f + 6.0f * _roRider.m_fRequestedEffort + fAction +
            100.0f * (1.0f - fn_fRatio(fBehind, 0.0f, 24.0f))) /
           9.0f;
}
} // namespace

f32x IRS2_CAbstractCyclist::m_fn_fGetRelayScore() const
{
    return fn_fRelayScore(*this);
}

void IRS2_CPeloton::m_fn_vOrganizeRelay(eAI_Role _eRole, f32x _fDt)
{
    if (_eRole != eAI_Role_RelayRelayer && _eRole != eAI_Role_TeamTimeTrial)
    {
        ZV_ASSERT(false, "role not managed");
        return;
    }
    // The line's order is checked after it is taken, pair by pair as it grew.
    SCollectByField<1> oLine;
    fn_vCollect(m_a200_poCyclists, m_iNumCyclists, &IRS2_CAbstractCyclist::m_eRole, {_eRole}, oLine);
    IRS2_CAbstractCyclist **a200_poLine = oLine.m_a_a_poList[0];
    const i32x iCount = i32x(oLine.m_a_iCount[0]);
    for (i32x i = 1; i < iCount; ++i)
        ZV_ASSERT(a200_poLine[i - 1]->m_fn_fGetSplineActorPosition() >= a200_poLine[i]->m_fn_fGetSplineActorPosition(),
                  "cyclists not sorted by position in peloton...");
    m_poRelayHead = m_poRelayTail = nullptr;
    if (iCount == 0)
        return;
    if (_eRole == eAI_Role_TeamTimeTrial)
    {
        m_fn_vOrganizeTeamTimeTrialRelay(a200_poLine, iCount, _fDt);
        return;
    }

    SRelayPlan a200_oPlan[MAX_MANAGED_CYCLISTS];
    f32x a200_fScore[MAX_MANAGED_CYCLISTS];
    i32x a200_iRank[MAX_MANAGED_CYCLISTS];
    f32x fBest = -FLT_MAX;
    for (i32x i = 0; i < iCount; ++i)
    {
        a200_fScore[i] = fn_fRelayScore(*a200_poLine[i]);
        fBest = std::max(fBest, a200_fScore[i]);
        a200_oPlan[i] = fn_oNewPlan(a200_poLine[i]);
    }
    // 1. Relay ranks (the better scores first, the front first among equals) and the strong
    // relayers counted from the front.
    // iCount > 0 here, so the loop above filled every score the ranks read; GCC cannot tell
    // from the count taken without a branch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    fn_vRankScores(a200_fScore, iCount, a200_iRank);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    const i32x iLimit = m_iDistanceToMain == 0 ? 8 : 10;
    i32x iK = 0;
    for (i32x i = 0; i < iCount && iK < iLimit; ++i)
        if (a200_oPlan[i].m_fPower > 0.0f && a200_fScore[i] >= fBest - 20.0f)
            ++iK;
    // 2. Few strong relayers ride longer turns.
    const f32x fA = iK <= 1 ? 0.0f : iK >= 3 ? 1.0f : f32x(iK - 1) / 2.0f;
    m_fRelayFactor = fA + 2.5f * (1.0f - fA);

    // 3. The rotation, front to back.
    const i32x iFirstRank = m_a200_poCyclists[0]->m_iSortedRank;
    bool bTaker = false, bExiting = false;
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poRider = a200_poLine[i];
        SRelayPlan &roPlan = a200_oPlan[i];
        const eAI_Action eCurrent = poRider->m_eAction;
        if (a200_iRank[i] >= iK)
            roPlan.m_eAction = eAI_Action_RelayFollow;
        else if (poRider->m_iSortedRank - iFirstRank > 3 * iK)
            roPlan.m_eAction = eAI_Action_FreeEffort;
        else if (eCurrent == eAI_Action_RelayTake && poRider->m_fActionTimeLeft <= 0.0f)
            roPlan.m_eAction = eAI_Action_RelayExit;
        else if (eCurrent == eAI_Action_RelayExit)
        {
            roPlan.m_eAction = poRider->m_fActionTimeLeft > 0.0f && !bExiting ? eAI_Action_RelayExit : eAI_Action_RelayDescend;
            bExiting = true;
        }
        else if (eCurrent == eAI_Action_RelayDescend)
            roPlan.m_eAction = eAI_Action_RelayDescend;
        else
        {
            roPlan.m_eAction = bTaker ? eAI_Action_RelayAscend : eAI_Action_RelayTake;
            bTaker = true;
        }
    }
    // 4. From the back: riders out of the line drop back to the nearest one in it behind them.
    IRS2_CAbstractCyclist *poBehind = nullptr;
    for (i32x i = iCount - 1; i >= 0; --i)
    {
        SRelayPlan &roPlan = a200_oPlan[i];
        if (roPlan.m_eAction == eAI_Action_RelayExit || roPlan.m_eAction == eAI_Action_RelayDescend)
        {
            if (poBehind)
                roPlan.m_poTarget = poBehind;
            else
                roPlan.m_eAction = eAI_Action_RelayAscend;
        }
        if (fn_bInLine(roPlan.m_eAction))
            poBehind = a200_poLine[i];
    }
    // 5. From the front: one taker, the others ascending behind each other.
    IRS2_CAbstractCyclist *poBefore = nullptr;
    for (i32x i = 0; i < iCount; ++i)
    {
        SRelayPlan &roPlan = a200_oPlan[i];
        if (!fn_bInLine(roPlan.m_eAction))
            continue;
        roPlan.m_eAction = poBefore ? eAI_Action_RelayAscend : eAI_Action_RelayTake;
        roPlan.m_poTarget = poBefore;
        if (!poBefore)
            m_poRelayHead = a200_poLine[i];
        poBefore = a200_poLine[i];
    }
    m_poRelayTail = poBefore;

    // 6. Placement values.
    for (i32x i = 0; i < iCount; ++i)
    {
        IRS2_CAbstractCyclist *poRider = a200_poLine[i];
        SRelayPlan &roPlan = a200_oPlan[i];
        f32x *pfP = roPlan.m_a4_fPlacement;
        i32x bSide = 0;
        f32x fAngle = 0.0f, fStrength = 0.0f;
        switch (roPlan.m_eAction)
        {
        case eAI_Action_RelayAscend: {
            pfP[0] = 1.6f;
            pfP[3] = 0.15f;
            // The line slants into an echelon across a strong crosswind, not on steep roads. A
            // wind not above the bar slants nothing: its angle and the slope are not read.
            if (!(poRider->m_fn_fGetWindStrength() > 7.0f))
                break;
            poRider->m_fn_vGetCrossWind(poRider->m_fSplinePosition, bSide, fAngle, fStrength);
            const f32x fGradient = 2.0f * poRider->m_fn_fGetSlopeAt(poRider->m_fSplinePosition);
            if (fStrength > 7.0f && std::fabs(fAngle) > 0.35f && std::fabs(fGradient) < 0.1f)
                pfP[1] = bSide ? -0.8f : 0.8f;
            break;
        }
        case eAI_Action_RelayDescend:
            pfP[0] = 4.0f;
            pfP[1] = roPlan.m_poTarget && roPlan.m_poTarget->m_fLine < poRider->m_fLine ? -1.4f : 1.4f;
            pfP[3] = 0.15f;
            break;
        case eAI_Action_RelayTake: roPlan.m_fDuration = m_fRelayFactor * roPlan.m_fDuration * m_fSlopeFactor; break;
        case eAI_Action_RelayExit:
            poRider->m_fn_vGetCrossWind(poRider->m_fSplinePosition, bSide, fAngle, fStrength);
            pfP[0] = -0.8f;
            pfP[1] = bSide ? 1.4f : -1.4f;
            roPlan.m_fDuration = 1.0f;
            break;
        case eAI_Action_RelayFollow:
            if (m_poRelayTail)
            {
                const i32x iPlace = a200_iRank[i] - iK;
                roPlan.m_poTarget = m_poRelayTail;
                pfP[0] = fn_fFormationDistance(m_fStretch, poRider, iPlace);
                pfP[2] = 0.3f;
                pfP[3] = 0.3f * f32x(iPlace);
                break;
            }
            roPlan.m_eAction = eAI_Action_FreeEffort;
            [[fallthrough]];
        case eAI_Action_FreeEffort:
            roPlan.m_fPower = 100.0f;
            roPlan.m_poTarget = nullptr;
            std::fill(pfP, pfP + 4, 0.0f);
            break;
        default: break;
        }
    }
    // 7. The new actions.
    for (i32x i = 0; i < iCount; ++i)
    {
        const SRelayPlan &roPlan = a200_oPlan[i];
        const f32x *pfP = roPlan.m_a4_fPlacement;
        a200_poLine[i]->m_fn_vSetAction(eAI_Action(roPlan.m_eAction), roPlan.m_poTarget, i32x(roPlan.m_fPower), pfP[0], pfP[1],
                                        pfP[2], pfP[3], roPlan.m_fDuration, _fDt);
    }
}

void IRS2_CPeloton::m_fn_vOrganizeTeamTimeTrialRelay(IRS2_CAbstractCyclist **_ppoLine, i32x _iCount, f32x _fDt)
{
    SRelayPlan a200_oPlan[MAX_MANAGED_CYCLISTS];
    i32x iRotating = 0;
    for (i32x i = 0; i < _iCount; ++i)
    {
        a200_oPlan[i] = fn_oNewPlan(_ppoLine[i]);
        iRotating += (_ppoLine[i]->m_fn_iGetSetFlags(ePropertyType_TeamTTRelayer) & IRS2_PropertyManager::m_iIntSet) &&
                     _ppoLine[i]->m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer) != 0;
    }
    const f32x fA = iRotating <= 1 ? 0.0f : iRotating >= 3 ? 1.0f : f32x(iRotating - 1) / 2.0f;
    m_fRelayFactor = fA + 2.5f * (1.0f - fA);

    // The rotation among the riders who take turns; the others follow.
    bool bTaker = false, bExiting = false;
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poRider = _ppoLine[i];
        SRelayPlan &roPlan = a200_oPlan[i];
        const bool bRelayer = (poRider->m_fn_iGetSetFlags(ePropertyType_TeamTTRelayer) & IRS2_PropertyManager::m_iIntSet) &&
                              poRider->m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer) != 0;
        const eAI_Action eCurrent = poRider->m_eAction;
        if (!bRelayer)
            roPlan.m_eAction = eAI_Action_RelayFollow;
        else if (eCurrent == eAI_Action_RelayTake && poRider->m_fActionTimeLeft <= 0.0f)
            roPlan.m_eAction = eAI_Action_RelayExit;
        else if (eCurrent == eAI_Action_RelayExit)
        {
            roPlan.m_eAction = poRider->m_fActionTimeLeft > 0.0f && !bExiting ? eAI_Action_RelayExit : eAI_Action_RelayDescend;
            bExiting = true;
        }
        else if (eCurrent == eAI_Action_RelayDescend)
            roPlan.m_eAction = eAI_Action_RelayDescend;
        else
        {
            roPlan.m_eAction = bTaker ? eAI_Action_RelayAscend : eAI_Action_RelayTake;
            bTaker = true;
        }
    }
    // From the back: out of the line, drop back to the nearest rider in it behind; a follower
    // with such a rider behind him drops back to him too.
    IRS2_CAbstractCyclist *poBehind = nullptr;
    for (i32x i = _iCount - 1; i >= 0; --i)
    {
        SRelayPlan &roPlan = a200_oPlan[i];
        const bool bOut = roPlan.m_eAction == eAI_Action_RelayExit || roPlan.m_eAction == eAI_Action_RelayDescend;
        if (bOut || (roPlan.m_eAction == eAI_Action_RelayFollow && poBehind))
        {
            if (poBehind)
            {
                roPlan.m_eAction = eAI_Action_RelayDescend;
                roPlan.m_poTarget = poBehind;
                if (!bOut)
                    poBehind = _ppoLine[i];
            }
            else
                roPlan.m_eAction = eAI_Action_RelayAscend;
        }
        if (fn_bInLine(roPlan.m_eAction))
            poBehind = _ppoLine[i];
    }
    // From the front: the first of the line takes, ascending riders and followers each behind
    // the one before them.
    IRS2_CAbstractCyclist *poBefore = nullptr;
    for (i32x i = 0; i < _iCount; ++i)
    {
        SRelayPlan &roPlan = a200_oPlan[i];
        const bool bFollow = roPlan.m_eAction == eAI_Action_RelayFollow;
        if (!fn_bInLine(roPlan.m_eAction) && !bFollow)
            continue;
        if (!poBefore)
        {
            roPlan.m_eAction = eAI_Action_RelayTake;
            roPlan.m_poTarget = nullptr;
            m_poRelayHead = _ppoLine[i];
        }
        else
        {
            roPlan.m_eAction = bFollow ? eAI_Action_RelayFollow : eAI_Action_RelayAscend;
            roPlan.m_poTarget = poBefore;
        }
        poBefore = _ppoLine[i];
    }
    m_poRelayTail = poBefore;
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CAbstractCyclist *poRider = _ppoLine[i];
        SRelayPlan &roPlan = a200_oPlan[i];
        f32x *pfP = roPlan.m_a4_fPlacement;
        i32x bSide = 0;
        f32x fAngle = 0.0f, fStrength = 0.0f;
        switch (roPlan.m_eAction)
        {
        case eAI_Action_RelayAscend:
        case eAI_Action_RelayFollow: pfP[0] = 1.6f; pfP[3] = 0.15f; break;
        case eAI_Action_RelayDescend:
            pfP[0] = 4.0f;
            pfP[1] = roPlan.m_poTarget && roPlan.m_poTarget->m_fLine < poRider->m_fLine ? -1.4f : 1.4f;
            pfP[3] = 0.15f;
            break;
        case eAI_Action_RelayTake: roPlan.m_fDuration = m_fRelayFactor * roPlan.m_fDuration * m_fSlopeFactor; break;
        case eAI_Action_RelayExit:
            poRider->m_fn_vGetCrossWind(poRider->m_fSplinePosition, bSide, fAngle, fStrength);
            pfP[0] = -0.8f;
            pfP[1] = bSide ? 1.4f : -1.4f;
            roPlan.m_fDuration = 1.0f;
            break;
        default: break;
        }
        poRider->m_fn_vSetAction(eAI_Action(roPlan.m_eAction), roPlan.m_poTarget, i32x(roPlan.m_fPower), pfP[0], pfP[1], pfP[2],
                                 pfP[3], roPlan.m_fDuration, _fDt);
    }
}
