// The race server's frame: construction from the stage and the database, the riders read into
// the race kind's managers, the tick, the packet period, the neighbour search and the small
// numeric helpers the race kinds and the AI share.
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Weather.h"
#include "inraceserver/CameratInfosPacket.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/PositionPacket.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_VehiculeManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/BonusSprint.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

i32x IRS2_CAbstractRace::s_a50_iCadence[50];
i32x IRS2_CAbstractRace::s_a3_a10_iSprockets[3][10];
i32x IRS2_CAbstractRace::s_a3_a2_iChainrings[3][2];
IRS2_SGearing IRS2_CAbstractRace::s_oGearing;

namespace
{
const i32x s_iMemBlockSize = 2 * 1024 * 1024;
const f32x s_fBandwidth = 10485760.0f;

template <class T> void fn_vDeleteInBlock(T *&_rpoObject, Mem_CBlock *_poBlock)
{
    if (!_rpoObject)
        return;
    _rpoObject->~T();
    fn_vMemFree(_rpoObject, _poBlock);
    _rpoObject = nullptr;
}

void fn_vFillGearTables()
{
    for (i32x i = 0; i < 50; ++i)
        IRS2_CAbstractRace::s_a50_iCadence[i] = 60 + i;
    static const i32x s_a10_iA[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 21};
    static const i32x s_a10_iB[10] = {12, 13, 14, 15, 16, 17, 18, 19, 21, 23};
    std::memcpy(IRS2_CAbstractRace::s_a3_a10_iSprockets[0], s_a10_iA, sizeof(s_a10_iA));
    std::memcpy(IRS2_CAbstractRace::s_a3_a10_iSprockets[1], s_a10_iB, sizeof(s_a10_iB));
    std::memcpy(IRS2_CAbstractRace::s_a3_a10_iSprockets[2], s_a10_iB, sizeof(s_a10_iB));
    static const i32x s_a3_a2_i[3][2] = {{46, 54}, {44, 54}, {42, 51}};
    std::memcpy(IRS2_CAbstractRace::s_a3_a2_iChainrings, s_a3_a2_i, sizeof(s_a3_a2_i));
}

// The gap measure from B's offset seen from A; the neighbour search and s_fn_fGapMeasure share
// it so both give the same bits.
inline f32x fn_fGapFromExtents(const f32x *_pfA, const f32x *_pfB, f32x _fDx, f32x _fDy)
{
    if (std::fabs(_fDx) > 100.0f || std::fabs(_fDy) > 100.0f)
        return 40000.0f;
    // Extents: 0 and 1 lateral, 2 front, 3 rear.
    const f32x fLongClear = _fDx >= 0.0f ? _pfA[2] + _pfB[3] : _pfA[3] + _pfB[2];
    const f32x fLatClear = _fDy >= 0.0f ? _pfA[0] + _pfB[1] : _pfA[1] + _pfB[0];
    auto fn_fCount = [](f32x _fOffset, f32x _fClear)
    {
        const f32x fOffset = std::fabs(_fOffset);
        if (!(_fClear > 0.0f))
            return fOffset + 1.0f;
        return fOffset > _fClear ? fOffset + 1.0f - _fClear : fOffset / _fClear;
    };
    const f32x a = fn_fCount(_fDx, fLongClear), b = fn_fCount(_fDy, fLatClear);
    return a * a + b * b;
}
inline f32x fn_fGapFromOffset(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB, f32x _fDx, f32x _fDy)
{
    return fn_fGapFromExtents(_poA->m_afExtent, _poB->m_afExtent, _fDx, _fDy);
}

// The side of an actor on which an offset lies: 0 and 1 the sides, 2 ahead, 3 behind.
inline i32x fn_iNeighbourSlot(f32x _fDx, f32x _fDy)
{
    return std::fabs(_fDy) < std::fabs(_fDx) ? (_fDx > 0.0f ? 2 : 3) : (_fDy > 0.0f ? 0 : 1);
}

// Offers B, at measure d, to one of A's slots: the nearer one stays, and of two equally near the
// one offered first.
inline void fn_vOfferNeighbour(IRS2_CSplineActor *_poSelf, IRS2_CSplineActor *_poOther, f32x _fD, i32x _iSlot)
{
    const bool bEmpty = _poSelf->m_afNeighbourSquaredDistance[_iSlot] >= 40000.0f;
    if (!bEmpty && !(_fD < _poSelf->m_afNeighbourSquaredDistance[_iSlot]))
        return;
    // A road edge keeps the measure, never a neighbour.
    if (_poSelf->m_eKind != eSplineActorKind_RoadEdge)
        _poSelf->m_apoNeighbour[_iSlot] = _poOther;
    _poSelf->m_afNeighbourDistance[_iSlot] = -1.0f;
    _poSelf->m_afNeighbourSquaredDistance[_iSlot] = _fD;
}

// fn_vOfferNeighbour of B at offset (_fDx, _fDy) from A, the offset the step's cache answers
// for the pair: a slot that takes B keeps it for the forces. An actor listed twice meets himself,
// whose offset the cache answers with the sign of the way back: that one is not kept.
inline void fn_vOfferNeighbourAt(IRS2_CSplineActor *_poSelf, IRS2_CSplineActor *_poOther, f32x _fD, i32x _iSlot, f32x _fDx,
                                 f32x _fDy, ui32x _uiStep)
{
    const bool bEmpty = _poSelf->m_afNeighbourSquaredDistance[_iSlot] >= 40000.0f;
    if (!bEmpty && !(_fD < _poSelf->m_afNeighbourSquaredDistance[_iSlot]))
        return;
    if (_poSelf->m_eKind != eSplineActorKind_RoadEdge)
    {
        _poSelf->m_apoNeighbour[_iSlot] = _poOther;
        if (_poSelf != _poOther)
            IRS2_CSplineActor::s_fn_vKeepNeighbourOffset(_poSelf, _iSlot, _poOther, _fDx, _fDy, _uiStep);
    }
    _poSelf->m_afNeighbourDistance[_iSlot] = -1.0f;
    _poSelf->m_afNeighbourSquaredDistance[_iSlot] = _fD;
}

// A rider of the search list as the rows read him.
struct SSearchRider
{
    f32x m_fPosition, m_fLine, m_a4_fExtent[4];
};

// The measure between two riders less than 8 m apart along the route, from the earlier of the
// list (A, with the road width at him) as fn_fGapFromOffset gives it, and the slot each side
// takes the other in; false when the pair is not near enough to be offered.
inline bool fn_bMeasureRiderPair(const SSearchRider &_roA, const SSearchRider &_roB, f32x _fWidthA, f32x &_rfD,
                                 i32x &_riSlotA, i32x &_riSlotB)
{
    auto fn_fCount = [](f32x _fOffset, f32x _fClear) {
        const f32x fOffset = std::fabs(_fOffset);
        if (!(_fClear > 0.0f))
            return fOffset + 1.0f;
        return fOffset > _fClear ? fOffset + 1.0f - _fClear : fOffset / _fClear;
    };
    const f32x dx = _roB.m_fPosition - _roA.m_fPosition;
    const f32x dy = _fWidthA * (_roB.m_fLine - _roA.m_fLine);
    if (std::fabs(dx) > 100.0f || std::fabs(dy) > 100.0f)
        return false;
    const f32x fLongClear = dx >= 0.0f ? _roA.m_a4_fExtent[2] + _roB.m_a4_fExtent[3] : _roA.m_a4_fExtent[3] + _roB.m_a4_fExtent[2];
    const f32x fLatClear = dy >= 0.0f ? _roA.m_a4_fExtent[0] + _roB.m_a4_fExtent[1] : _roA.m_a4_fExtent[1] + _roB.m_a4_fExtent[0];
    const f32x fA = fn_fCount(dx, fLongClear), fB = fn_fCount(dy, fLatClear);
    const f32x d = fA * fA + fB * fB;
    if (!(d < 64.0f))
        return false;
    // fn_iNeighbourSlot of (dx, dy) and of (-dx, -dy) in one comparison.
    const bool bAlong = std::fabs(dy) < std::fabs(dx);
    _rfD = d;
    _riSlotA = bAlong ? (dx > 0.0f ? 2 : 3) : (dy > 0.0f ? 0 : 1);
    _riSlotB = bAlong ? (dx < 0.0f ? 2 : 3) : (dy < 0.0f ? 0 : 1);
    return true;
}

// The search list by columns: what the rows read of each rider, and each rider's four slots
// (the measure, 40000 while empty, and the rider kept, -1 while empty) as they are filled. The
// columns are padded past the last rider so that a row is measured up to sixteen pairs at a time.
const size_t s_uiRowBlock = 16;
const size_t s_uiColumnSize = IRS2_MAX_SPLINE_ACTORS + s_uiRowBlock;
struct SSearchColumns
{
    f32x m_afPosition[s_uiColumnSize];
    f32x m_afLine[s_uiColumnSize];
    f32x m_a4_afExtent[4][s_uiColumnSize];
    // Of the ordered run's riders: the sums of each one's extents along and across.
    f32x m_afLongClear[s_uiColumnSize];
    f32x m_afLatClear[s_uiColumnSize];
    f32x m_a4_afMeasure[4][s_uiColumnSize];
    i32x m_a4_aiOther[4][s_uiColumnSize];
    // The row's measures by its owner's sides 0, 1 and 3, by rider, of its blocks after the first
    // (padded for the last lanes): beside the columns, one index walks both.
    f32x m_a3_afSide[3][s_uiColumnSize];
    // Each row's nearest by its owner's sides 0, 1 and 3 (40000 where none is offered) and his
    // rider, by owner.
    f32x m_a3_afRowLeast[3][s_uiColumnSize];
    i32x m_a3_aiRowNearest[3][s_uiColumnSize];
};

// Offers rider _iOther at measure _fD to one slot of rider _uiSelf: the nearer stays, and of two
// equally near the earlier in the list, which is the one a search offering in list order keeps.
inline void fn_vOfferInOrder(SSearchColumns &_roCols, size_t _uiSelf, i32x _iOther, f32x _fD, i32x _iSlot)
{
    i32x &riKept = _roCols.m_a4_aiOther[_iSlot][_uiSelf];
    f32x &rfKept = _roCols.m_a4_afMeasure[_iSlot][_uiSelf];
    if (riKept < 0 || _fD < rfKept || (_fD == rfKept && _iOther < riKept))
    {
        rfKept = _fD;
        riKept = _iOther;
    }
}

using IRS2_RaceMath::fn_f4Abs;
using IRS2_RaceMath::fn_f4Load;
using IRS2_RaceMath::fn_f4Pick;
using IRS2_RaceMath::fn_f4Splat;
using IRS2_RaceMath::fn_i4Load;
using IRS2_RaceMath::fn_i4Pick;
using IRS2_RaceMath::fn_i4Splat;
using IRS2_RaceMath::tdF4;
using IRS2_RaceMath::tdI4;

// One bit per lane of a mask (lane 0 the lowest), set where the lane is.
inline ui32x fn_uiLaneBits(const tdI4 &_i)
{
#if defined(__x86_64__)
    return ui32x(_mm_movemask_ps(__m128(_i)));
#else
    return ui32x((_i[0] & 1) | (_i[1] & 2) | (_i[2] & 4) | (_i[3] & 8));
#endif
}

// The rows below run four, eight or sixteen lanes wide: one body, written against a set of
// lane operations (SLanes4 on GCC vectors for four lanes, SAvx2Lanes and SAvx512Lanes on the
// registers of those instruction sets for eight and sixteen), each width compiled for the
// instruction set that holds it. A lane's operations are the scalar ones in the same order
// whatever the width, so every width gives the same bits. Vectors wider than four lanes pass
// by value only between functions of their own instruction set.
#define ZV_LANES_INLINE __attribute__((always_inline)) inline
struct SLanes4
{
    typedef tdF4 F;
    typedef tdI4 I;
    typedef tdI4 M; // a mask: all bits of a lane set, or none
    static constexpr size_t N = 4;
    static ZV_LANES_INLINE F fn_Splat(f32x _f) { return fn_f4Splat(_f); }
    static ZV_LANES_INLINE I fn_SplatI(i32x _i) { return fn_i4Splat(_i); }
    // _i, _i + 1, ... lane by lane.
    static ZV_LANES_INLINE I fn_Count(i32x _i) { return fn_i4Splat(_i) + tdI4{0, 1, 2, 3}; }
    static ZV_LANES_INLINE I fn_AddI(const I &_i, i32x _iAdd) { return _i + fn_i4Splat(_iAdd); }
    static ZV_LANES_INLINE F fn_Load(const f32x *_p) { return fn_f4Load(_p); }
    static ZV_LANES_INLINE I fn_LoadI(const i32x *_p) { return fn_i4Load(_p); }
    static ZV_LANES_INLINE void fn_Store(f32x *_p, const F &_v) { std::memcpy(_p, &_v, sizeof(_v)); }
    static ZV_LANES_INLINE void fn_StoreI(i32x *_p, const I &_v) { std::memcpy(_p, &_v, sizeof(_v)); }
    // _v's lanes where _m is set; the others keep what they hold.
    static ZV_LANES_INLINE void fn_StoreWhere(f32x *_p, const M &_m, const F &_v) { fn_Store(_p, fn_Pick(_m, _v, fn_Load(_p))); }
    static ZV_LANES_INLINE void fn_StoreWhereI(i32x *_p, const M &_m, const I &_v) { fn_StoreI(_p, fn_PickI(_m, _v, fn_LoadI(_p))); }
    static ZV_LANES_INLINE F fn_Abs(const F &_f) { return fn_f4Abs(_f); }
    static ZV_LANES_INLINE M fn_Lt(const F &_a, const F &_b) { return _a < _b; }
    static ZV_LANES_INLINE M fn_Gt(const F &_a, const F &_b) { return _a > _b; }
    static ZV_LANES_INLINE M fn_Ge(const F &_a, const F &_b) { return _a >= _b; }
    static ZV_LANES_INLINE M fn_LtI(const I &_a, const I &_b) { return _a < _b; }
    static ZV_LANES_INLINE M fn_Not(const M &_m) { return ~_m; }
    // ~_a & _b.
    static ZV_LANES_INLINE M fn_AndNot(const M &_a, const M &_b) { return ~_a & _b; }
    static ZV_LANES_INLINE F fn_Pick(const M &_m, const F &_t, const F &_f) { return fn_f4Pick(_m, _t, _f); }
    static ZV_LANES_INLINE I fn_PickI(const M &_m, const I &_t, const I &_f) { return fn_i4Pick(_m, _t, _f); }
    // _f where it is less than _best, else _best (a NaN in _f is never taken).
    static ZV_LANES_INLINE F fn_Least(const F &_best, const F &_f) { return fn_Pick(fn_Lt(_f, _best), _f, _best); }
    static ZV_LANES_INLINE M fn_Eq(const F &_a, const F &_b) { return _a == _b; }
    // One bit per lane of a mask, lane 0 the lowest.
    static ZV_LANES_INLINE ui32x fn_Bits(const M &_m) { return fn_uiLaneBits(_m); }
    static ZV_LANES_INLINE f32x fn_First(const F &_f) { return _f[0]; }
    // A comparison's mask for its second pick (see SAvx2Lanes).
    static ZV_LANES_INLINE M fn_Shared(const M &_m) { return _m; }
};

// The nearest of a row's lanes for one side: the least measure. A lane never offered holds
// 40000 (no offer measures as much), so the result is the nearest offered. No lane holds a NaN
// or -0 (a measure is a sum of squares below 64, or 40000), so the least of two lanes is the
// same whichever way it is taken.
ZV_LANES_INLINE tdF4 fn_f4Least(const tdF4 &_a, const tdF4 &_b) { return _b < _a ? _b : _a; }
ZV_LANES_INLINE f32x fn_fLeastOf(const tdF4 &_f)
{
    tdF4 f = fn_f4Least(_f, __builtin_shufflevector(_f, _f, 2, 3, 0, 1));
    f = fn_f4Least(f, __builtin_shufflevector(f, f, 1, 0, 3, 2));
    return f[0];
}
// The three sides' nearest of a row at once, each on all lanes.
ZV_LANES_INLINE void fn_vLeastOf3(const tdF4 (&_ra3_f)[3], tdF4 (&_ra3_fLeast)[3])
{
    for (i32x k = 0; k < 3; ++k)
        _ra3_fLeast[k] = fn_f4Splat(fn_fLeastOf(_ra3_f[k]));
}

#if defined(__x86_64__)
#define ZV_SEARCH_WIDE_ROWS 1
// Eight lanes: the comparisons give all bits of a lane or none, as with four.
#define ZV_AVX2_INLINE __attribute__((always_inline, target("avx2"))) inline
struct SAvx2Lanes
{
    typedef __m256 F;
    typedef __m256i I;
    typedef __m256i M;
    static constexpr size_t N = 8;
    static ZV_AVX2_INLINE F fn_Splat(f32x _f) { return _mm256_set1_ps(_f); }
    static ZV_AVX2_INLINE I fn_SplatI(i32x _i) { return _mm256_set1_epi32(_i); }
    static ZV_AVX2_INLINE I fn_Count(i32x _i)
    {
        return _mm256_add_epi32(_mm256_set1_epi32(_i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static ZV_AVX2_INLINE I fn_AddI(const I &_i, i32x _iAdd) { return _mm256_add_epi32(_i, _mm256_set1_epi32(_iAdd)); }
    static ZV_AVX2_INLINE F fn_Load(const f32x *_p) { return _mm256_loadu_ps(_p); }
    static ZV_AVX2_INLINE I fn_LoadI(const i32x *_p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(_p)); }
    static ZV_AVX2_INLINE void fn_Store(f32x *_p, const F &_v) { _mm256_storeu_ps(_p, _v); }
    static ZV_AVX2_INLINE void fn_StoreI(i32x *_p, const I &_v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(_p), _v); }
    // Masked stores: one instruction for the load, pick and store.
    static ZV_AVX2_INLINE void fn_StoreWhere(f32x *_p, const M &_m, const F &_v) { _mm256_maskstore_ps(_p, _m, _v); }
    static ZV_AVX2_INLINE void fn_StoreWhereI(i32x *_p, const M &_m, const I &_v) { _mm256_maskstore_epi32(_p, _m, _v); }
    static ZV_AVX2_INLINE F fn_Abs(const F &_f) { return _mm256_and_ps(_f, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
    // Ordered comparisons, false where a lane is not a number, as the scalar ones.
    static ZV_AVX2_INLINE M fn_Lt(const F &_a, const F &_b) { return _mm256_castps_si256(_mm256_cmp_ps(_a, _b, _CMP_LT_OQ)); }
    static ZV_AVX2_INLINE M fn_Gt(const F &_a, const F &_b) { return _mm256_castps_si256(_mm256_cmp_ps(_a, _b, _CMP_GT_OQ)); }
    static ZV_AVX2_INLINE M fn_Ge(const F &_a, const F &_b) { return _mm256_castps_si256(_mm256_cmp_ps(_a, _b, _CMP_GE_OQ)); }
    static ZV_AVX2_INLINE M fn_LtI(const I &_a, const I &_b) { return _mm256_cmpgt_epi32(_b, _a); }
    static ZV_AVX2_INLINE M fn_Not(const M &_m) { return ~_m; }
    static ZV_AVX2_INLINE M fn_AndNot(const M &_a, const M &_b) { return _mm256_andnot_si256(_a, _b); }
    static ZV_AVX2_INLINE F fn_Pick(const M &_m, const F &_t, const F &_f) { return _mm256_blendv_ps(_f, _t, _mm256_castsi256_ps(_m)); }
    static ZV_AVX2_INLINE I fn_PickI(const M &_m, const I &_t, const I &_f) { return _mm256_blendv_epi8(_f, _t, _m); }
    // vminps answers its first operand where it is less, else its second: fn_Pick(_f < _best).
    static ZV_AVX2_INLINE F fn_Least(const F &_best, const F &_f) { return _mm256_min_ps(_f, _best); }
    static ZV_AVX2_INLINE M fn_Eq(const F &_a, const F &_b) { return _mm256_castps_si256(_mm256_cmp_ps(_a, _b, _CMP_EQ_OQ)); }
    static ZV_AVX2_INLINE ui32x fn_Bits(const M &_m) { return ui32x(_mm256_movemask_ps(_mm256_castsi256_ps(_m))); }
    static ZV_AVX2_INLINE f32x fn_First(const F &_f) { return _mm256_cvtss_f32(_f); }
    // A comparison's mask for its second pick: GCC, seeing the mask of a comparison pick twice,
    // first tests its sign bits into a mask of their own (two instructions more); a copy GCC
    // cannot see through leaves each mask one pick, which takes it as it is.
    static ZV_AVX2_INLINE M fn_Shared(M _m)
    {
        asm volatile("" : "+x"(_m));
        return _m;
    }
};
// Eight lanes halved to four for the least measure.
__attribute__((always_inline, target("avx2"))) inline f32x fn_fLeastOf(const __m256 &_f)
{
    __m128 f = _mm_min_ps(_mm256_castps256_ps128(_f), _mm256_extractf128_ps(_f, 1));
    f = _mm_min_ps(f, _mm_permute_ps(f, 0x4E));
    f = _mm_min_ps(f, _mm_permute_ps(f, 0xB1));
    return _mm_cvtss_f32(f);
}
// The three sides' nearest of a row at once (as eight lanes' fn_fLeastOf each, in fewer steps),
// each on all lanes: the first two sides' halves folded side by side, the third's onto itself,
// then each fours' folded in place, and each side's spread from where it lies.
__attribute__((always_inline, target("avx2"))) inline void fn_vLeastOf3(const __m256 (&_ra3_f)[3], __m256 (&_ra3_fLeast)[3])
{
    // [0 | 1], four lanes each; [2 | 2].
    const __m256 f01 = _mm256_min_ps(_mm256_permute2f128_ps(_ra3_f[0], _ra3_f[1], 0x20), _mm256_permute2f128_ps(_ra3_f[0], _ra3_f[1], 0x31));
    const __m256 f22 = _mm256_min_ps(_ra3_f[2], _mm256_permute2f128_ps(_ra3_f[2], _ra3_f[2], 0x01));
    // Each half: 0 (or 1) in lanes 0 and 1, 2 in lanes 2 and 3.
    const __m256 f = _mm256_min_ps(_mm256_shuffle_ps(f01, f22, 0x44), _mm256_shuffle_ps(f01, f22, 0xEE));
    const __m256 g = _mm256_min_ps(f, _mm256_permute_ps(f, 0xB1));
    // 0 in lane 0, 1 in lane 4, 2 in lanes 2 and 6.
    _ra3_fLeast[0] = _mm256_broadcastss_ps(_mm256_castps256_ps128(g));
    const __m256 g01 = _mm256_permute_ps(g, 0x00);
    _ra3_fLeast[1] = _mm256_permute2f128_ps(g01, g01, 0x11);
    _ra3_fLeast[2] = _mm256_permute_ps(g, 0xAA);
}
// Sixteen lanes: the comparisons give bit masks, which pick and combine without turning into
// vectors (GCC splits sixteen-lane vector masks into single lanes).
#define ZV_AVX512_INLINE __attribute__((always_inline, target("avx512f"))) inline
struct SAvx512Lanes
{
    typedef __m512 F;
    typedef __m512i I;
    typedef __mmask16 M;
    static constexpr size_t N = 16;
    static ZV_AVX512_INLINE F fn_Splat(f32x _f) { return _mm512_set1_ps(_f); }
    static ZV_AVX512_INLINE I fn_SplatI(i32x _i) { return _mm512_set1_epi32(_i); }
    static ZV_AVX512_INLINE I fn_Count(i32x _i)
    {
        return _mm512_add_epi32(_mm512_set1_epi32(_i), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    static ZV_AVX512_INLINE I fn_AddI(const I &_i, i32x _iAdd) { return _mm512_add_epi32(_i, _mm512_set1_epi32(_iAdd)); }
    static ZV_AVX512_INLINE F fn_Load(const f32x *_p) { return _mm512_loadu_ps(_p); }
    static ZV_AVX512_INLINE I fn_LoadI(const i32x *_p) { return _mm512_loadu_si512(_p); }
    static ZV_AVX512_INLINE void fn_Store(f32x *_p, const F &_v) { _mm512_storeu_ps(_p, _v); }
    static ZV_AVX512_INLINE void fn_StoreI(i32x *_p, const I &_v) { _mm512_storeu_si512(_p, _v); }
    static ZV_AVX512_INLINE void fn_StoreWhere(f32x *_p, const M &_m, const F &_v) { _mm512_mask_storeu_ps(_p, _m, _v); }
    static ZV_AVX512_INLINE void fn_StoreWhereI(i32x *_p, const M &_m, const I &_v) { _mm512_mask_storeu_epi32(_p, _m, _v); }
    static ZV_AVX512_INLINE F fn_Abs(const F &_f)
    {
        return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(_f), _mm512_set1_epi32(0x7FFFFFFF)));
    }
    // Ordered comparisons, false where a lane is not a number, as the scalar ones.
    static ZV_AVX512_INLINE M fn_Lt(const F &_a, const F &_b) { return _mm512_cmp_ps_mask(_a, _b, _CMP_LT_OQ); }
    static ZV_AVX512_INLINE M fn_Gt(const F &_a, const F &_b) { return _mm512_cmp_ps_mask(_a, _b, _CMP_GT_OQ); }
    static ZV_AVX512_INLINE M fn_Ge(const F &_a, const F &_b) { return _mm512_cmp_ps_mask(_a, _b, _CMP_GE_OQ); }
    static ZV_AVX512_INLINE M fn_LtI(const I &_a, const I &_b) { return _mm512_cmplt_epi32_mask(_a, _b); }
    static ZV_AVX512_INLINE M fn_Not(const M &_m) { return M(~_m); }
    static ZV_AVX512_INLINE M fn_AndNot(const M &_a, const M &_b) { return M(~_a & _b); }
    static ZV_AVX512_INLINE F fn_Pick(const M &_m, const F &_t, const F &_f) { return _mm512_mask_blend_ps(_m, _f, _t); }
    static ZV_AVX512_INLINE I fn_PickI(const M &_m, const I &_t, const I &_f) { return _mm512_mask_blend_epi32(_m, _f, _t); }
    // As eight lanes' (zero-masked with every lane kept: the plain intrinsic draws GCC's warning
    // on its undefined operand).
    static ZV_AVX512_INLINE F fn_Least(const F &_best, const F &_f) { return _mm512_maskz_min_ps(__mmask16(0xFFFF), _f, _best); }
    static ZV_AVX512_INLINE M fn_Eq(const F &_a, const F &_b) { return _mm512_cmp_ps_mask(_a, _b, _CMP_EQ_OQ); }
    static ZV_AVX512_INLINE ui32x fn_Bits(const M &_m) { return ui32x(_m); }
    static ZV_AVX512_INLINE f32x fn_First(const F &_f) { return _mm512_cvtss_f32(_f); }
    static ZV_AVX512_INLINE M fn_Shared(const M &_m) { return _m; }
};
// Sixteen lanes: each side's halves folded first (halved by shuffles: the extracting
// intrinsics draw GCC's warnings on their undefined operands), then as eight.
__attribute__((always_inline, target("avx512f"))) inline void fn_vLeastOf3(const __m512 (&_ra3_f)[3], __m512 (&_ra3_fLeast)[3])
{
    using IRS2_RaceMath::tdF16;
    __m256 a3_f8[3];
    for (i32x k = 0; k < 3; ++k)
    {
        const tdF16 f16 = tdF16(_ra3_f[k]);
        a3_f8[k] = _mm256_min_ps(__m256(__builtin_shufflevector(f16, f16, 0, 1, 2, 3, 4, 5, 6, 7)),
                                 __m256(__builtin_shufflevector(f16, f16, 8, 9, 10, 11, 12, 13, 14, 15)));
    }
    __m256 a3_fLeast8[3];
    fn_vLeastOf3(a3_f8, a3_fLeast8);
    for (i32x k = 0; k < 3; ++k)
        _ra3_fLeast[k] = _mm512_set1_ps(_mm256_cvtss_f32(a3_fLeast8[k]));
}
#endif

// A row's owner as each of its blocks reads him, every value on all lanes.
template <class L>
struct SSearchOwner
{
    typename L::F m_fPosition, m_fLine, m_fWidth;
    typename L::F m_a4_fExtent[4];
    // The sums of his extents along and across, for rows of riders of his size alone.
    typename L::F m_fLongClear, m_fLatClear;
    typename L::I m_iIndex;
};

// The row at each width: four lanes anywhere, eight with AVX2, sixteen with AVX-512 (none of
// them with fused multiply-adds, which would round differently).
#define ZV_SEARCH_ROWS fn_iMeasureRows4
#define ZV_SEARCH_ROW fn_vMeasureRow4
#define ZV_SEARCH_BLOCK fn_vMeasureBlock4
#define ZV_SEARCH_LANES SLanes4
#define ZV_SEARCH_TARGET
#include "inraceserver/IRS2_SearchRow.inc"
#undef ZV_SEARCH_ROWS
#undef ZV_SEARCH_ROW
#undef ZV_SEARCH_BLOCK
#undef ZV_SEARCH_LANES
#undef ZV_SEARCH_TARGET
#if defined(ZV_SEARCH_WIDE_ROWS)
#define ZV_SEARCH_ROWS fn_iMeasureRows8
#define ZV_SEARCH_ROW fn_vMeasureRow8
#define ZV_SEARCH_BLOCK fn_vMeasureBlock8
#define ZV_SEARCH_LANES SAvx2Lanes
#define ZV_SEARCH_TARGET __attribute__((target("avx2")))
#include "inraceserver/IRS2_SearchRow.inc"
#undef ZV_SEARCH_ROWS
#undef ZV_SEARCH_ROW
#undef ZV_SEARCH_BLOCK
#undef ZV_SEARCH_LANES
#undef ZV_SEARCH_TARGET
#define ZV_SEARCH_ROWS fn_iMeasureRows16
#define ZV_SEARCH_ROW fn_vMeasureRow16
#define ZV_SEARCH_BLOCK fn_vMeasureBlock16
#define ZV_SEARCH_LANES SAvx512Lanes
#define ZV_SEARCH_TARGET __attribute__((target("avx512f")))
#include "inraceserver/IRS2_SearchRow.inc"
#undef ZV_SEARCH_ROWS
#undef ZV_SEARCH_ROW
#undef ZV_SEARCH_BLOCK
#undef ZV_SEARCH_LANES
#undef ZV_SEARCH_TARGET
#endif

// The widest row the processor runs, chosen once; tests narrow it.
i32x fn_iWidestRowLanes()
{
#if defined(ZV_SEARCH_WIDE_ROWS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return 16;
    if (__builtin_cpu_supports("avx2"))
        return 8;
#endif
    return 4;
}
i32x s_iRowLanes = fn_iWidestRowLanes();

i32x fn_iMeasureRows(SSearchColumns &_roCols, size_t _uiRun, const f32x *_pfWidths, const ui16x *_puiSizeEnd)
{
    switch (s_iRowLanes)
    {
#if defined(ZV_SEARCH_WIDE_ROWS)
    case 16:
        return fn_iMeasureRows16(_roCols, _uiRun, _pfWidths, _puiSizeEnd);
    case 8:
        return fn_iMeasureRows8(_roCols, _uiRun, _pfWidths, _puiSizeEnd);
#endif
    default:
        return fn_iMeasureRows4(_roCols, _uiRun, _pfWidths, _puiSizeEnd);
    }
}

// The two road edges, last of the list: each rider's offsets from them, as the step's cache
// answers them, and the riders whose row ends with them (no vehicle within reach).
struct SSearchEdges
{
    IRS2_CSplineActor *m_a2_poEdge[2];
    const f32x *m_a2_pfDx[2];
    const f32x *m_a2_pfDy[2];
    const i32x *m_piVehicleInReach; // by rider, 0 when his row ends with the edges
};

// fn_fGapFromOffset of each rider against one edge at the offsets given, four riders side by
// side (the same operations lane by lane; a quotient by a clearance of 0 is never picked).
ZV_LANES_INLINE tdF4 fn_f4MeasureEdge(const SSearchColumns &_roCols, size_t _uiA, const tdF4 (&_ra4_fEdge)[4], const tdF4 &_fDx,
                                       const tdF4 &_fDy)
{
    const tdF4 fZero = fn_f4Splat(0.0f), fOne = fn_f4Splat(1.0f), fHundred = fn_f4Splat(100.0f), fNone = fn_f4Splat(40000.0f);
    auto fn_fCount = [&](const tdF4 &_fAbs, const tdF4 &_fClear)
    {
        const tdF4 fPlus = _fAbs + fOne;
        return fn_f4Pick(_fClear > fZero, fn_f4Pick(_fAbs > _fClear, fPlus - _fClear, _fAbs / _fClear), fPlus);
    };
    const tdF4 fAbsX = fn_f4Abs(_fDx), fAbsY = fn_f4Abs(_fDy);
    const tdF4 fLongClear = fn_f4Pick(_fDx >= fZero, fn_f4Load(_roCols.m_a4_afExtent[2] + _uiA) + _ra4_fEdge[3],
                                      fn_f4Load(_roCols.m_a4_afExtent[3] + _uiA) + _ra4_fEdge[2]);
    const tdF4 fLatClear = fn_f4Pick(_fDy >= fZero, fn_f4Load(_roCols.m_a4_afExtent[0] + _uiA) + _ra4_fEdge[1],
                                     fn_f4Load(_roCols.m_a4_afExtent[1] + _uiA) + _ra4_fEdge[0]);
    const tdF4 fCountX = fn_fCount(fAbsX, fLongClear), fCountY = fn_fCount(fAbsY, fLatClear);
    const tdF4 fD = fCountX * fCountX + fCountY * fCountY;
    return fn_f4Pick((fAbsX > fHundred) | (fAbsY > fHundred), fNone, fD);
}

// The two edges' offers to each rider whose row ends with them (_piVehicleInReach 0), made on
// his columns after all riders' pairs: edge 0, then edge 1, as the rest of his row would make
// them (an edge stands there as the rider after the last, so it takes a slot only when strictly
// nearer). Each edge keeps in _ra2_a4_fEdgeKept, for each of its slots, the least measure those
// riders offer it (an edge keeps no neighbour, only the least measure, whatever the order).
// Four riders side by side: the measure, the slot each side takes the other in and the offers
// are fn_vMeasureEdge's, fn_iNeighbourSlot's and the offers' of one rider, lane by lane. The
// riders before _uiFirst are left alone (the eight-lane blocks took them).
void fn_vOfferEdges(SSearchColumns &_roCols, size_t _uiCount, IRS2_CSplineActor *const (&_ra2_poEdge)[2],
                    const f32x *const (&_ra2_pfDx)[2], const f32x *const (&_ra2_pfDy)[2], const i32x *_piVehicleInReach,
                    f32x (&_ra2_a4_fEdgeKept)[2][4], size_t _uiFirst = 0)
{
    tdF4 a2_a4_fEdge[2][4], a2_a4_fEdgeLeast[2][4];
    for (size_t e = 0; e < 2; ++e)
        for (i32x k = 0; k < 4; ++k)
        {
            a2_a4_fEdge[e][k] = fn_f4Splat(_ra2_poEdge[e]->m_afExtent[k]);
            a2_a4_fEdgeLeast[e][k] = fn_f4Splat(40000.0f);
        }
    const tdF4 fZero = fn_f4Splat(0.0f), fSixtyFour = fn_f4Splat(64.0f);
    const tdI4 iZero = fn_i4Splat(0);
    size_t a = _uiFirst;
    for (; a + 4 <= _uiCount; a += 4)
    {
        // Four riders with a vehicle in reach are passed over, and an edge none is offered; the
        // slots along the route (2 and 3, either side) are looked at only when a lane offered
        // lies along (an edge is most often beside).
        const tdI4 iEdgesLast = fn_i4Load(_piVehicleInReach + a) == iZero;
        if (fn_uiLaneBits(iEdgesLast) == 0)
            continue;
        for (size_t e = 0; e < 2; ++e)
        {
            const tdF4 dx = fn_f4Load(_ra2_pfDx[e] + a), dy = fn_f4Load(_ra2_pfDy[e] + a);
            const tdF4 fD = fn_f4MeasureEdge(_roCols, a, a2_a4_fEdge[e], dx, dy);
            const tdI4 iOffered = iEdgesLast & (fD < fSixtyFour);
            if (fn_uiLaneBits(iOffered) == 0)
                continue;
            // fn_iNeighbourSlot of (dx, dy) for the rider, of (-dx, -dy) for the edge.
            const tdI4 iAlong = fn_f4Abs(dy) < fn_f4Abs(dx);
            const i32x iSlots = fn_uiLaneBits(iOffered & iAlong) != 0 ? 4 : 2;
            const tdI4 iRight = dy > fZero, iLeft = dy < fZero, iAhead = dx > fZero, iBehind = dx < fZero;
            const tdI4 a4_iRider[4] = {~iAlong & iRight, ~iAlong & ~iRight, iAlong & iAhead, iAlong & ~iAhead};
            const tdI4 a4_iEdge[4] = {~iAlong & iLeft, ~iAlong & ~iLeft, iAlong & iBehind, iAlong & ~iBehind};
            const tdI4 iEdgeIndex = fn_i4Splat(i32x(_uiCount + e));
            for (i32x s = 0; s < iSlots; ++s)
            {
                f32x *pfKept = _roCols.m_a4_afMeasure[s] + a;
                i32x *piKept = _roCols.m_a4_aiOther[s] + a;
                const tdF4 fKept = fn_f4Load(pfKept);
                const tdI4 iKept = fn_i4Load(piKept);
                const tdI4 iTake = iOffered & a4_iRider[s] & ((iKept < iZero) | (fD < fKept));
                const tdF4 fNewKept = fn_f4Pick(iTake, fD, fKept);
                const tdI4 iNewKept = fn_i4Pick(iTake, iEdgeIndex, iKept);
                std::memcpy(pfKept, &fNewKept, sizeof(fNewKept));
                std::memcpy(piKept, &iNewKept, sizeof(iNewKept));
                tdF4 &rfLeast = a2_a4_fEdgeLeast[e][s];
                rfLeast = fn_f4Pick(iOffered & a4_iEdge[s] & (fD < rfLeast), fD, rfLeast);
            }
        }
    }
    // No lane holds a NaN or -0 (a measure is a sum of squares below 64, or 40000): the least of
    // the lanes is the same whichever way it is taken.
    for (size_t e = 0; e < 2; ++e)
        for (i32x s = 0; s < 4; ++s)
            for (i32x l = 0; l < 4; ++l)
            {
                const f32x d = a2_a4_fEdgeLeast[e][s][l];
                _ra2_a4_fEdgeKept[e][s] = d < _ra2_a4_fEdgeKept[e][s] ? d : _ra2_a4_fEdgeKept[e][s];
            }
    for (; a < _uiCount; ++a)
        for (size_t e = 0; e < 2 && _piVehicleInReach[a] == 0; ++e)
        {
            const f32x a4_fExtent[4] = {_roCols.m_a4_afExtent[0][a], _roCols.m_a4_afExtent[1][a], _roCols.m_a4_afExtent[2][a],
                                        _roCols.m_a4_afExtent[3][a]};
            const f32x fDx = _ra2_pfDx[e][a], fDy = _ra2_pfDy[e][a];
            const f32x d = fn_fGapFromExtents(a4_fExtent, _ra2_poEdge[e]->m_afExtent, fDx, fDy);
            if (!(d < 64.0f))
                continue;
            const i32x iSlot = fn_iNeighbourSlot(fDx, fDy);
            i32x &riKept = _roCols.m_a4_aiOther[iSlot][a];
            f32x &rfKept = _roCols.m_a4_afMeasure[iSlot][a];
            if (riKept < 0 || d < rfKept)
            {
                rfKept = d;
                riKept = i32x(_uiCount + e);
            }
            f32x &rfEdge = _ra2_a4_fEdgeKept[e][fn_iNeighbourSlot(-fDx, -fDy)];
            rfEdge = d < rfEdge ? d : rfEdge;
        }
}

#if defined(ZV_SEARCH_WIDE_ROWS)
// Whether every rider's offset along the route from both edges is a zero (an edge lies beside
// every actor): fn_uiOfferEdges8 relies on it.
bool fn_bEdgesBeside(size_t _uiCount, const f32x *const (&_ra2_pfDx)[2])
{
    for (size_t e = 0; e < 2; ++e)
        for (size_t a = 0; a < _uiCount; ++a)
            if (_ra2_pfDx[e][a] != 0.0f)
                return false;
    return true;
}

// fn_vOfferEdges eight riders at a time with AVX2, over the riders of whole blocks of eight:
// the same values lane by lane as its four-rider blocks (each rider's slots see edge 0, then
// edge 1; the edges' least measures are the least of the same values, taken in any order, as no
// lane holds a NaN or -0). Answers the first rider left for the four-lane blocks and the rest.
// An edge's offset along the route is a zero, so the offsets along are not read: the count
// along is 0 where the clearance along is positive (0 over it), else 1 (the zero plus one), and
// the measure that count squared plus the one across, in that order; no pair lies along the
// route (|dy| < 0 never holds), so only the slots beside (0 and 1) take or are offered anything.
__attribute__((target("avx2"))) size_t fn_uiOfferEdges8(SSearchColumns &_roCols, size_t _uiCount,
                                                        IRS2_CSplineActor *const (&_ra2_poEdge)[2],
                                                        const f32x *const (&_ra2_pfDx)[2], const f32x *const (&_ra2_pfDy)[2],
                                                        const i32x *_piVehicleInReach, f32x (&_ra2_a4_fEdgeKept)[2][4])
{
    typedef SAvx2Lanes L;
    ZV_ASSERT(fn_bEdgesBeside(_uiCount, _ra2_pfDx), "an edge's offset along the route is a zero");
    L::F a2_a4_fEdge[2][4], a2_a2_fEdgeLeast[2][2];
    for (size_t e = 0; e < 2; ++e)
    {
        for (i32x k = 0; k < 4; ++k)
            a2_a4_fEdge[e][k] = L::fn_Splat(_ra2_poEdge[e]->m_afExtent[k]);
        a2_a2_fEdgeLeast[e][0] = a2_a2_fEdgeLeast[e][1] = L::fn_Splat(40000.0f);
    }
    const L::F fZero = L::fn_Splat(0.0f), fOne = L::fn_Splat(1.0f), fHundred = L::fn_Splat(100.0f);
    const L::F fNone = L::fn_Splat(40000.0f), fSixtyFour = L::fn_Splat(64.0f);
    const L::I iZero = L::fn_SplatI(0);
    const f32x *const pfE0 = _roCols.m_a4_afExtent[0], *const pfE1 = _roCols.m_a4_afExtent[1];
    const f32x *const pfE2 = _roCols.m_a4_afExtent[2];
    size_t a = 0;
    for (; a + L::N <= _uiCount; a += L::N)
    {
        const L::M iEdgesLast = _mm256_cmpeq_epi32(L::fn_LoadI(_piVehicleInReach + a), iZero);
        if (L::fn_Bits(iEdgesLast) == 0)
            continue;
        // Written out, not called: fn_f4MeasureEdge's and fn_vOfferEdges' steps on eight lanes.
        for (size_t e = 0; e < 2; ++e)
        {
            const L::F dy = L::fn_Load(_ra2_pfDy[e] + a);
            const L::F fAbsY = L::fn_Abs(dy);
            // A zero along is not below 0: the clearance ahead.
            const L::F fLongClear = L::fn_Load(pfE2 + a) + a2_a4_fEdge[e][3];
            const L::F fLatClear = L::fn_Pick(L::fn_Ge(dy, fZero), L::fn_Load(pfE0 + a) + a2_a4_fEdge[e][1],
                                              L::fn_Load(pfE1 + a) + a2_a4_fEdge[e][0]);
            const L::F fPlusY = fAbsY + fOne;
            const L::F fCountXSquared = _mm256_andnot_ps(_mm256_castsi256_ps(L::fn_Gt(fLongClear, fZero)), fOne);
            const L::F fCountY = L::fn_Pick(L::fn_Gt(fLatClear, fZero),
                                            L::fn_Pick(L::fn_Gt(fAbsY, fLatClear), fPlusY - fLatClear, fAbsY / fLatClear), fPlusY);
            const L::F fD = L::fn_Pick(L::fn_Gt(fAbsY, fHundred), fNone, fCountXSquared + fCountY * fCountY);
            const L::M iOffered = iEdgesLast & L::fn_Lt(fD, fSixtyFour);
            if (L::fn_Bits(iOffered) == 0)
                continue;
            const L::M iRight = L::fn_Gt(dy, fZero), iLeft = L::fn_Lt(dy, fZero);
            const L::M a2_iRider[2] = {iRight, L::fn_Not(iRight)};
            const L::M a2_iEdge[2] = {iLeft, L::fn_Not(iLeft)};
            const L::I iEdgeIndex = L::fn_SplatI(i32x(_uiCount + e));
            for (i32x s = 0; s < 2; ++s)
            {
                f32x *pfKept = _roCols.m_a4_afMeasure[s] + a;
                i32x *piKept = _roCols.m_a4_aiOther[s] + a;
                const L::F fKept = L::fn_Load(pfKept);
                const L::I iKept = L::fn_LoadI(piKept);
                const L::M iTake = iOffered & a2_iRider[s] & (L::fn_LtI(iKept, iZero) | L::fn_Lt(fD, fKept));
                L::fn_Store(pfKept, L::fn_Pick(iTake, fD, fKept));
                L::fn_StoreI(piKept, L::fn_PickI(iTake, iEdgeIndex, iKept));
                L::F &rfLeast = a2_a2_fEdgeLeast[e][s];
                rfLeast = L::fn_Pick(iOffered & a2_iEdge[s] & L::fn_Lt(fD, rfLeast), fD, rfLeast);
            }
        }
    }
    for (size_t e = 0; e < 2; ++e)
        for (i32x s = 0; s < 2; ++s)
        {
            const f32x d = fn_fLeastOf(a2_a2_fEdgeLeast[e][s]);
            _ra2_a4_fEdgeKept[e][s] = d < _ra2_a4_fEdgeKept[e][s] ? d : _ra2_a4_fEdgeKept[e][s];
        }
    return a;
}

// The write-back of fn_iMeasureRiderRows with AVX2, each rider's four slots side by side: the
// same values as the one slot at a time there (the offsets by the same operations on the same
// values, lane by lane), the empty slots' offsets left as they are. _ppoOther holds the riders
// and, after them, the two edges (the columns' other riders by index); the edges' offsets and
// kinds are read only with bEdges (with none given no slot holds an edge).
template <bool bEdges>
__attribute__((target("avx2"))) void fn_vWriteBackSlots4(const SSearchColumns &_roCols, IRS2_CSplineActor *const *_ppoActors,
                                                         IRS2_CSplineActor *const *_ppoOther, size_t _uiCount,
                                                         const f32x *_pfWidths, const eSplineActorKind (&_ra2_eEdgeKind)[2],
                                                         const f32x *const (&_ra2_pfEdgeDx)[2],
                                                         const f32x *const (&_ra2_pfEdgeDy)[2], ui32x _uiStep)
{
    static_assert(sizeof(IRS2_CSplineActor *) == sizeof(long long) && sizeof(eSplineActorKind) == sizeof(i32x),
                  "a slot's pointer and kind fill one lane each");
    const ui32x uiLastRider = ui32x(_uiCount) - 1;
    const __m128i iLastRider = _mm_set1_epi32(i32x(_uiCount) - 1), iSecondEdge = _mm_set1_epi32(i32x(_uiCount) + 1);
    const __m128i iNone = _mm_set1_epi32(-1), iStep = _mm_set1_epi32(i32x(_uiStep));
    const __m128i iKind0 = _mm_set1_epi32(i32x(_ra2_eEdgeKind[0])), iKind1 = _mm_set1_epi32(i32x(_ra2_eEdgeKind[1]));
    const __m128 fSign = _mm_castsi128_ps(_mm_set1_epi32(i32x(0x80000000u)));
    const __m128 fEmptyDistance = _mm_set1_ps(200.0f), fFilledDistance = _mm_set1_ps(-1.0f);
    // Held in locals: a store into a rider could otherwise, for all the compiler knows, change them.
    const f32x *const pfEdgeDx0 = _ra2_pfEdgeDx[0], *const pfEdgeDx1 = _ra2_pfEdgeDx[1];
    const f32x *const pfEdgeDy0 = _ra2_pfEdgeDy[0], *const pfEdgeDy1 = _ra2_pfEdgeDy[1];
    // Four riders at a time, their slots' others and measures read as one vector per slot and
    // turned into one per rider (the columns are padded past the last rider).
    const __m128i iLastRiderU = _mm_set1_epi32(i32x(uiLastRider));
    __m128i iOwner = _mm_setzero_si128();
    for (size_t a4 = 0; a4 < _uiCount; a4 += 4)
    {
        __m128i a4_iOther[4];
        __m128 a4_fMeasure[4];
        for (i32x s = 0; s < 4; ++s)
        {
            a4_iOther[s] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_roCols.m_a4_aiOther[s] + a4));
            a4_fMeasure[s] = _mm_loadu_ps(_roCols.m_a4_afMeasure[s] + a4);
        }
        _MM_TRANSPOSE4_PS(a4_fMeasure[0], a4_fMeasure[1], a4_fMeasure[2], a4_fMeasure[3]);
        {
            const __m128i i01Low = _mm_unpacklo_epi32(a4_iOther[0], a4_iOther[1]), i01High = _mm_unpackhi_epi32(a4_iOther[0], a4_iOther[1]);
            const __m128i i23Low = _mm_unpacklo_epi32(a4_iOther[2], a4_iOther[3]), i23High = _mm_unpackhi_epi32(a4_iOther[2], a4_iOther[3]);
            a4_iOther[0] = _mm_unpacklo_epi64(i01Low, i23Low);
            a4_iOther[1] = _mm_unpackhi_epi64(i01Low, i23Low);
            a4_iOther[2] = _mm_unpacklo_epi64(i01High, i23High);
            a4_iOther[3] = _mm_unpackhi_epi64(i01High, i23High);
        }
#pragma GCC unroll 4
        for (size_t k = 0; k < 4; ++k)
        {
            const size_t a = a4 + k;
            if (a >= _uiCount)
                break;
            IRS2_CSplineActor *poA = _ppoActors[a];
            const __m128i iOther = a4_iOther[k];
            // Each slot's rider's position, line and width read by plain loads, not gathered (here
            // three gathers cost more than their twelve loads): a slot of no rider or of an edge
            // reads the last rider's, which its lane never uses (the index bounded by a least, not
            // a branch: which slots are empty no branch foresees).
            const __m128i iAt = _mm_min_epu32(iOther, iLastRiderU);
            size_t a4_uiAt[4];
            a4_uiAt[0] = ui32x(_mm_cvtsi128_si32(iAt));
            a4_uiAt[1] = ui32x(_mm_extract_epi32(iAt, 1));
            a4_uiAt[2] = ui32x(_mm_extract_epi32(iAt, 2));
            a4_uiAt[3] = ui32x(_mm_extract_epi32(iAt, 3));
            const __m128 fMeasure = a4_fMeasure[k];
            const __m128i iFilled = _mm_cmpgt_epi32(iOther, iNone);
            const __m128i iEdge = _mm_cmpgt_epi32(iOther, iLastRider);
            const __m128 fLater = _mm_castsi128_ps(_mm_cmpgt_epi32(iOther, iOwner));
            const __m128 fPositionO = _mm_setr_ps(_roCols.m_afPosition[a4_uiAt[0]], _roCols.m_afPosition[a4_uiAt[1]],
                                                  _roCols.m_afPosition[a4_uiAt[2]], _roCols.m_afPosition[a4_uiAt[3]]);
            const __m128 fLineO = _mm_setr_ps(_roCols.m_afLine[a4_uiAt[0]], _roCols.m_afLine[a4_uiAt[1]], _roCols.m_afLine[a4_uiAt[2]],
                                              _roCols.m_afLine[a4_uiAt[3]]);
            const __m128 fWidthO = _mm_setr_ps(_pfWidths[a4_uiAt[0]], _pfWidths[a4_uiAt[1]], _pfWidths[a4_uiAt[2]], _pfWidths[a4_uiAt[3]]);
            const __m128 fPositionA = _mm_set1_ps(_roCols.m_afPosition[a]), fLineA = _mm_set1_ps(_roCols.m_afLine[a]);
            const __m128 fWidthA = _mm_set1_ps(_pfWidths[a]);
            // Measured from the earlier of the list, with the width at him, and exactly negated the
            // other way.
            const __m128 fDxLater = _mm_sub_ps(fPositionO, fPositionA);
            const __m128 fDyLater = _mm_mul_ps(fWidthA, _mm_sub_ps(fLineO, fLineA));
            const __m128 fDxEarlier = _mm_xor_ps(_mm_sub_ps(fPositionA, fPositionO), fSign);
            const __m128 fDyEarlier = _mm_xor_ps(_mm_mul_ps(fWidthO, _mm_sub_ps(fLineA, fLineO)), fSign);
            __m128 fDx = _mm_blendv_ps(fDxEarlier, fDxLater, fLater), fDy = _mm_blendv_ps(fDyEarlier, fDyLater, fLater);
            __m128i iKind = _mm_setzero_si128();
            static_assert(eSplineActorKind_Cyclist == 0, "a rider's kind is all bits clear");
            if constexpr (bEdges)
            {
                const __m128 fSecond = _mm_castsi128_ps(_mm_cmpeq_epi32(iOther, iSecondEdge));
                const __m128 fEdge = _mm_castsi128_ps(iEdge);
                fDx = _mm_blendv_ps(fDx, _mm_blendv_ps(_mm_set1_ps(pfEdgeDx0[a]), _mm_set1_ps(pfEdgeDx1[a]), fSecond), fEdge);
                fDy = _mm_blendv_ps(fDy, _mm_blendv_ps(_mm_set1_ps(pfEdgeDy0[a]), _mm_set1_ps(pfEdgeDy1[a]), fSecond), fEdge);
                iKind = _mm_and_si128(iEdge, _mm_blendv_epi8(iKind0, iKind1, _mm_castps_si128(fSecond)));
            }
            const __m256i iFilled64 = _mm256_cvtepi32_epi64(iFilled);
            const __m256i iOtherPointer = _mm256_mask_i32gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long *>(_ppoOther),
                                                                      iOther, iFilled64, 8);
            const __m128 fFilled = _mm_castsi128_ps(iFilled);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(poA->m_apoNeighbour), iOtherPointer);
            _mm_storeu_ps(poA->m_afNeighbourDistance, _mm_blendv_ps(fEmptyDistance, fFilledDistance, fFilled));
            // An empty slot's measure is 40000 (a slot's measure and rider are written together).
            _mm_storeu_ps(poA->m_afNeighbourSquaredDistance, fMeasure);
            _mm256_maskstore_epi64(reinterpret_cast<long long *>(poA->m_apoNeighbourOffsetOf), iFilled64, iOtherPointer);
            _mm_maskstore_ps(poA->m_afNeighbourOffsetX, iFilled, fDx);
            _mm_maskstore_ps(poA->m_afNeighbourOffsetY, iFilled, fDy);
            _mm_maskstore_epi32(reinterpret_cast<int *>(poA->m_auiNeighbourOffsetStep), iFilled, iStep);
            _mm_maskstore_epi32(reinterpret_cast<int *>(poA->m_aeNeighbourKind), iFilled, iKind);
            iOwner = _mm_sub_epi32(iOwner, iNone);
        }
    }
}
#endif

#if defined(ZV_SEARCH_WIDE_ROWS)
// Every slot of the columns' first _uiCount riders (rounded up to eight) empty, eight riders of all
// four slots at a time with AVX2.
__attribute__((target("avx2"))) void fn_vEmptySlots8(SSearchColumns &_roCols, size_t _uiCount)
{
    static_assert(s_uiColumnSize % 8 == 0, "the slot columns are filled eight at a time");
    const __m256 fEmpty = _mm256_set1_ps(40000.0f);
    const __m256i iEmpty = _mm256_set1_epi32(-1);
    for (size_t i = 0; i < _uiCount; i += 8)
        for (i32x k = 0; k < 4; ++k)
        {
            _mm256_storeu_ps(_roCols.m_a4_afMeasure[k] + i, fEmpty);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(_roCols.m_a4_aiOther[k] + i), iEmpty);
        }
}
#endif

#if defined(ZV_SEARCH_WIDE_ROWS)
// A group's riders as actors, eight at a time with AVX2: each address moved by the same offset,
// the one between a rider and his actor (the riders are never null). Answers how many are made,
// the whole eights; the rest are left to the caller.
__attribute__((target("avx2"))) i32x fn_iRidersAsActors8(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount,
                                                        IRS2_CSplineActor **_ppoActors)
{
    if (_iCount < 8)
        return 0;
    const IRS2_CAbstractCyclist *poFirst = _ppoRiders[0];
    const __m256i viOffset = _mm256_set1_epi64x(reinterpret_cast<const char *>(static_cast<const IRS2_CSplineActor *>(poFirst)) -
                                                reinterpret_cast<const char *>(poFirst));
    i32x i = 0;
    for (; i + 8 <= _iCount; i += 8)
    {
        const __m256i viLow = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(_ppoRiders + i));
        const __m256i viHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(_ppoRiders + i + 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(_ppoActors + i), _mm256_add_epi64(viLow, viOffset));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(_ppoActors + i + 4), _mm256_add_epi64(viHigh, viOffset));
    }
    return i;
}
#endif

#if defined(ZV_SEARCH_WIDE_ROWS)
// The search list's actors but the missing ones (nullptr), in order, from a list that fits, four
// at a time with AVX2 where none of the four is missing. Answers how many are kept.
__attribute__((target("avx2"))) size_t fn_uiKeepActors4(IRS2_CSplineActor *const *_ppoList, size_t _uiCount,
                                                        IRS2_CSplineActor **_ppoKept)
{
    size_t n = 0, i = 0;
    for (; i + 4 <= _uiCount; i += 4)
    {
        const __m256i iFour = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(_ppoList + i));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(iFour, _mm256_setzero_si256()))) == 0)
        {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(_ppoKept + n), iFour);
            n += 4;
            continue;
        }
        for (size_t k = i; k < i + 4; ++k)
        {
            _ppoKept[n] = _ppoList[k];
            n += _ppoList[k] != nullptr;
        }
    }
    for (; i < _uiCount; ++i)
    {
        _ppoKept[n] = _ppoList[i];
        n += _ppoList[i] != nullptr;
    }
    return n;
}
#endif

#if defined(ZV_SEARCH_WIDE_ROWS)
// The search's walk over its riders (m_fn_vFindNeighbours) with AVX2, four riders at a time, as
// far as whole fours go: each one's position into _pfPosition, the run's length so far, the
// lowest and the highest (each lane's, then the lanes': the order only shows in the sign of a
// zero, which no use of them tells apart), whether all are finite and whether the run still
// goes on, as the walk one rider at a time leaves them. Answers the riders walked.
struct SRiderWalk
{
    f32x m_fLow, m_fHigh, m_fPrevious;
    bool m_bFinite, m_bInRun;
    size_t m_uiRun;
};
__attribute__((target("avx2"))) size_t fn_uiWalkRiders4(IRS2_CSplineActor *const *_ppoActors, size_t _uiCount, f32x *_pfPosition,
                                                        SRiderWalk &_roWalk)
{
    if (_uiCount < 4)
        return 0;
    static_assert(sizeof(eSplineActorKind) == sizeof(i32x) && eSplineActorKind_Cyclist == 0, "a rider's kind is one clear lane");
    // Each rider's fields read by plain loads, not gathered through the riders' addresses (a
    // gather costs more than its four loads here).
    const __m128 fInfinity = _mm_set1_ps(HUGE_VALF), fAbs = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 fLow = _mm_set1_ps(_roWalk.m_fLow), fHigh = _mm_set1_ps(_roWalk.m_fHigh), fPrevious = _mm_set1_ps(_roWalk.m_fPrevious);
    __m128i iFinite = _mm_set1_epi32(-1);
    // The first rider is ordered after no one.
    __m128 fOrderedAnyway = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0));
    bool bInRun = _roWalk.m_bInRun;
    size_t uiRun = _roWalk.m_uiRun;
    size_t a = 0;
    for (; a + 4 <= _uiCount; a += 4)
    {
        IRS2_CSplineActor *const *ppo = _ppoActors + a;
        const __m128 fPosition = _mm_setr_ps(ppo[0]->m_fSplinePosition, ppo[1]->m_fSplinePosition, ppo[2]->m_fSplinePosition,
                                             ppo[3]->m_fSplinePosition);
        _mm_storeu_ps(_pfPosition + a, fPosition);
        if (bInRun)
        {
            const __m128i iKind = _mm_setr_epi32(i32x(ppo[0]->m_eKind), i32x(ppo[1]->m_eKind), i32x(ppo[2]->m_eKind), i32x(ppo[3]->m_eKind));
            // Each rider's previous: the last of the four before, then his three.
            const __m128 fBefore = _mm_castsi128_ps(_mm_alignr_epi8(_mm_castps_si128(fPosition), _mm_castps_si128(fPrevious), 12));
            const __m128 fOrdered = _mm_or_ps(_mm_cmp_ps(fBefore, fPosition, _CMP_GE_OQ), fOrderedAnyway);
            const ui32x uiIn = ui32x(_mm_movemask_ps(_mm_and_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(iKind, _mm_setzero_si128())), fOrdered)));
            bInRun = uiIn == 0xF;
            uiRun += bInRun ? 4 : size_t(__builtin_ctz(~uiIn));
        }
        fOrderedAnyway = _mm_setzero_ps();
        fPrevious = fPosition;
        iFinite = _mm_and_si128(iFinite, _mm_castps_si128(_mm_cmp_ps(_mm_and_ps(fPosition, fAbs), fInfinity, _CMP_LT_OQ)));
        fLow = _mm_min_ps(fPosition, fLow);
        fHigh = _mm_max_ps(fPosition, fHigh);
    }
    fLow = _mm_min_ps(fLow, _mm_permute_ps(fLow, 0x4E));
    fLow = _mm_min_ps(fLow, _mm_permute_ps(fLow, 0xB1));
    fHigh = _mm_max_ps(fHigh, _mm_permute_ps(fHigh, 0x4E));
    fHigh = _mm_max_ps(fHigh, _mm_permute_ps(fHigh, 0xB1));
    _roWalk.m_fLow = _mm_cvtss_f32(fLow);
    _roWalk.m_fHigh = _mm_cvtss_f32(fHigh);
    _roWalk.m_fPrevious = _pfPosition[a - 1];
    _roWalk.m_bFinite = _roWalk.m_bFinite && _mm_movemask_ps(_mm_castsi128_ps(iFinite)) == 0xF;
    _roWalk.m_bInRun = bInRun;
    _roWalk.m_uiRun = uiRun;
    return a;
}
#endif

#if defined(ZV_SEARCH_WIDE_ROWS)
// Whether each rider has a vehicle within 8 m along the route (all bits of his lane, or none; a
// NaN keeps one in reach), eight riders at a time with AVX2 as far as whole eights go, the
// vehicles two at a time: the search's four-rider test, lane by lane. Answers the riders done.
__attribute__((target("avx2"))) size_t fn_uiVehiclesInReach8(const f32x *_pfPosition, size_t _uiCount, const f32x *_pfVehicle,
                                                             size_t _uiVehicles, i32x *_piInReach)
{
    const __m256 fReach = _mm256_set1_ps(8.0f), fAbs = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    size_t a = 0;
    for (; a + 8 <= _uiCount; a += 8)
    {
        const __m256 fPosition = _mm256_loadu_ps(_pfPosition + a);
        __m256 fInReach = _mm256_setzero_ps(), fInReach2 = _mm256_setzero_ps();
        size_t r = 0;
        for (; r + 2 <= _uiVehicles; r += 2)
        {
            fInReach = _mm256_or_ps(fInReach, _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(fPosition, _mm256_set1_ps(_pfVehicle[r])), fAbs),
                                                            fReach, _CMP_NGE_UQ));
            fInReach2 = _mm256_or_ps(fInReach2, _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(fPosition, _mm256_set1_ps(_pfVehicle[r + 1])), fAbs),
                                                              fReach, _CMP_NGE_UQ));
        }
        if (r < _uiVehicles)
            fInReach = _mm256_or_ps(fInReach, _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(fPosition, _mm256_set1_ps(_pfVehicle[r])), fAbs),
                                                            fReach, _CMP_NGE_UQ));
        _mm256_storeu_ps(reinterpret_cast<f32x *>(_piInReach + a), _mm256_or_ps(fInReach, fInReach2));
    }
    return a;
}
#endif

// The rows of the neighbour search between riders, each pair measured from the earlier rider
// of the list, on copies of the riders' positions, lines, extents and slots: the same measures
// and offers as on the riders themselves, without reaching into each rider for each pair. Each
// rider's four slots go back to him (the empty ones emptied) once all riders' pairs are done,
// with the edges' offers when _poEdges gives them, before the rest of his row (_fnRest) is
// offered to him. Answers the pairs within 8 m, all measured by the row-by-row search.
template <class tdRest>
i32x fn_iMeasureRiderRows(IRS2_CSplineActor *const *_ppoActors, size_t _uiCount, size_t _uiRun, const f32x *_pfWidths,
                          const SSearchEdges *_poEdges, tdRest &&_fnRest)
{
    SSearchColumns oCols;
    // Four riders at a time: each one's extents read as one vector, the four turned into columns.
    size_t r = 0;
    for (; r + 4 <= _uiCount; r += 4)
    {
        tdF4 a4_fExtent[4];
        for (size_t k = 0; k < 4; ++k)
        {
            const IRS2_CSplineActor *poActor = _ppoActors[r + k];
            oCols.m_afPosition[r + k] = poActor->m_fSplinePosition;
            oCols.m_afLine[r + k] = poActor->m_fLine;
            a4_fExtent[k] = fn_f4Load(poActor->m_afExtent);
        }
        const tdF4 fLow01 = __builtin_shufflevector(a4_fExtent[0], a4_fExtent[1], 0, 4, 1, 5);
        const tdF4 fLow23 = __builtin_shufflevector(a4_fExtent[2], a4_fExtent[3], 0, 4, 1, 5);
        const tdF4 fHigh01 = __builtin_shufflevector(a4_fExtent[0], a4_fExtent[1], 2, 6, 3, 7);
        const tdF4 fHigh23 = __builtin_shufflevector(a4_fExtent[2], a4_fExtent[3], 2, 6, 3, 7);
        const tdF4 a4_fColumn[4] = {__builtin_shufflevector(fLow01, fLow23, 0, 1, 4, 5),
                                    __builtin_shufflevector(fLow01, fLow23, 2, 3, 6, 7),
                                    __builtin_shufflevector(fHigh01, fHigh23, 0, 1, 4, 5),
                                    __builtin_shufflevector(fHigh01, fHigh23, 2, 3, 6, 7)};
        for (size_t k = 0; k < 4; ++k)
            std::memcpy(oCols.m_a4_afExtent[k] + r, &a4_fColumn[k], sizeof(a4_fColumn[k]));
    }
    for (; r < _uiCount; ++r)
    {
        const IRS2_CSplineActor *poActor = _ppoActors[r];
        oCols.m_afPosition[r] = poActor->m_fSplinePosition;
        oCols.m_afLine[r] = poActor->m_fLine;
        for (i32x k = 0; k < 4; ++k)
            oCols.m_a4_afExtent[k][r] = poActor->m_afExtent[k];
    }
    for (size_t i = _uiCount; i < _uiCount + s_uiRowBlock; ++i)
    {
        oCols.m_afPosition[i] = oCols.m_afLine[i] = 0.0f;
        for (i32x k = 0; k < 4; ++k)
            oCols.m_a4_afExtent[k][i] = 1.0f;
    }
    // Four at a time (the columns' size is a multiple of four).
    static_assert(s_uiColumnSize % 4 == 0, "the slot columns are filled four at a time");
    const tdF4 fEmpty = fn_f4Splat(40000.0f);
    const tdI4 iEmpty = fn_i4Splat(-1);
#if defined(ZV_SEARCH_WIDE_ROWS)
    if (s_iRowLanes >= 8)
        fn_vEmptySlots8(oCols, _uiCount + s_uiRowBlock);
    else
#endif
    for (i32x k = 0; k < 4; ++k)
        for (size_t i = 0; i < _uiCount + s_uiRowBlock; i += 4)
        {
            std::memcpy(oCols.m_a4_afMeasure[k] + i, &fEmpty, sizeof(fEmpty));
            std::memcpy(oCols.m_a4_aiOther[k] + i, &iEmpty, sizeof(iEmpty));
        }
    // Riders of one size make every pair's clearances the same. A race's riders are of one size
    // but for the few taking a relay or down: each row, not the whole run, is looked at, from the
    // end of the stretch of riders of its owner's size (a_uiSizeEnd, worked out from the back),
    // which the row takes when its owner's clearances allow the shorter measure (positive, the one
    // across below 50; a_uiSizeEnd 0 where they do not, which no row's end is below).
    // One walk from the back, four riders at a time: whether each is of the next one's size and
    // whether his clearances allow it (one bit each), his clearances kept for his row, and the
    // end of the current stretch carried along, all four at once when all four are of the next
    // one's size and their clearances allow it. The last of the run is of no later rider's size
    // (his bit compared him with the padding or with a rider after the run).
    ui16x a_uiSizeEnd[IRS2_MAX_SPLINE_ACTORS];
    ui16x uiSizeEnd = ui16x(_uiRun);
    const tdF4 fZero = fn_f4Splat(0.0f), fFifty = fn_f4Splat(50.0f);
    for (size_t i4 = (_uiRun + 3) / 4; i4-- > 0;)
    {
        const size_t i = i4 * 4;
        tdI4 iSame = fn_i4Splat(-1);
        for (i32x k = 0; k < 4; ++k)
            iSame &= fn_f4Load(oCols.m_a4_afExtent[k] + i + 1) == fn_f4Load(oCols.m_a4_afExtent[k] + i);
        ui32x uiSameAsNext = fn_uiLaneBits(iSame);
        const tdF4 fLongClear = fn_f4Load(oCols.m_a4_afExtent[2] + i) + fn_f4Load(oCols.m_a4_afExtent[3] + i);
        const tdF4 fLatClear = fn_f4Load(oCols.m_a4_afExtent[0] + i) + fn_f4Load(oCols.m_a4_afExtent[1] + i);
        std::memcpy(oCols.m_afLongClear + i, &fLongClear, sizeof(fLongClear));
        std::memcpy(oCols.m_afLatClear + i, &fLatClear, sizeof(fLatClear));
        const ui32x uiClearable = fn_uiLaneBits((fLongClear > fZero) & (fLatClear > fZero) & (fLatClear < fFifty));
        if (i + 4 >= _uiRun)
            uiSameAsNext &= ~(1u << ((_uiRun - 1) % 4));
        if (uiSameAsNext == 0xF && uiClearable == 0xF && i + 4 <= _uiRun)
        {
            a_uiSizeEnd[i] = a_uiSizeEnd[i + 1] = a_uiSizeEnd[i + 2] = a_uiSizeEnd[i + 3] = uiSizeEnd;
            continue;
        }
        for (size_t l = std::min<size_t>(4, _uiRun - i); l-- > 0;)
        {
            uiSizeEnd = (uiSameAsNext >> l & 1u) != 0 ? uiSizeEnd : ui16x(i + l + 1);
            a_uiSizeEnd[i + l] = (uiClearable >> l & 1u) != 0 ? uiSizeEnd : ui16x(0);
        }
    }
    // The ordered run's rows first, all of them, then each pair with a rider after the run. A
    // row finds its owner's slots and those of the riders after him holding only riders of
    // earlier rows, whichever way the pairs after the run are interleaved (none of them is of a
    // row's owner and a later rider of the run), and those pairs are offered in the order of
    // (measure, rider), which is the same in any order.
    // The rows tell their lanes past the run by position: the positions there stand at minus
    // infinity for them (the riders after the run and the padding keep theirs for the rest).
    f32x a_fAfterRun[s_uiRowBlock];
    std::copy_n(oCols.m_afPosition + _uiRun, s_uiRowBlock, a_fAfterRun);
    std::fill_n(oCols.m_afPosition + _uiRun, s_uiRowBlock, -HUGE_VALF);
    i32x iMeasured = fn_iMeasureRows(oCols, _uiRun, _pfWidths, a_uiSizeEnd);
    std::copy_n(a_fAfterRun, s_uiRowBlock, oCols.m_afPosition + _uiRun);
    f32x d = 0.0f;
    i32x iSlotA = 0, iSlotB = 0;
    // A rider after the run as the pair measure reads him, from the columns.
    auto fn_oRider = [&oCols](size_t _ui)
    {
        return SSearchRider{oCols.m_afPosition[_ui], oCols.m_afLine[_ui],
                            {oCols.m_a4_afExtent[0][_ui], oCols.m_a4_afExtent[1][_ui], oCols.m_a4_afExtent[2][_ui],
                             oCols.m_a4_afExtent[3][_ui]}};
    };
    for (size_t a = 0; a < _uiCount && _uiRun < _uiCount; ++a)
    {
        const f32x fPositionA = oCols.m_afPosition[a], fWidthA = _pfWidths[a];
        for (size_t b = std::max(a + 1, _uiRun); b < _uiCount; ++b)
        {
            if (std::fabs(fPositionA - oCols.m_afPosition[b]) >= 8.0f)
                continue;
            ++iMeasured;
            if (fn_bMeasureRiderPair(fn_oRider(a), fn_oRider(b), fWidthA, d, iSlotA, iSlotB))
            {
                fn_vOfferInOrder(oCols, a, i32x(b), d, iSlotA);
                fn_vOfferInOrder(oCols, b, i32x(a), d, iSlotB);
            }
        }
    }
    // With the edges given, their offers to each rider whose row ends with them are made on his
    // columns (edge 0, then edge 1, after all riders' pairs, as the rest of his row would make
    // them; an edge stands there as the rider after the last), and each edge keeps, in each of
    // its slots, the least measure those riders offer, offered to it once all riders are done
    // (an edge keeps no neighbour, only the least measure of all offered, in whatever order).
    f32x a2_a4_fEdgeKept[2][4] = {{40000.0f, 40000.0f, 40000.0f, 40000.0f}, {40000.0f, 40000.0f, 40000.0f, 40000.0f}};
    if (_poEdges)
    {
        // With AVX2 (the rows eight wide or more) eight riders at a time, the rest four.
        size_t uiFirst = 0;
#if defined(ZV_SEARCH_WIDE_ROWS)
        if (s_iRowLanes >= 8)
            uiFirst = fn_uiOfferEdges8(oCols, _uiCount, _poEdges->m_a2_poEdge, _poEdges->m_a2_pfDx, _poEdges->m_a2_pfDy,
                                       _poEdges->m_piVehicleInReach, a2_a4_fEdgeKept);
#endif
        fn_vOfferEdges(oCols, _uiCount, _poEdges->m_a2_poEdge, _poEdges->m_a2_pfDx, _poEdges->m_a2_pfDy,
                       _poEdges->m_piVehicleInReach, a2_a4_fEdgeKept, uiFirst);
    }
    const ui32x uiStep = IRS2_CSplineActor::s_fn_uiGetCacheStep();
    // The edges and their offsets held in locals: a write into a rider could otherwise, for all
    // the compiler knows, change them (and the columns), and each would be read again per slot.
    IRS2_CSplineActor *const a2_poEdge[2] = {_poEdges ? _poEdges->m_a2_poEdge[0] : nullptr,
                                             _poEdges ? _poEdges->m_a2_poEdge[1] : nullptr};
    const f32x *const a2_pfEdgeDx[2] = {_poEdges ? _poEdges->m_a2_pfDx[0] : nullptr, _poEdges ? _poEdges->m_a2_pfDx[1] : nullptr};
    const f32x *const a2_pfEdgeDy[2] = {_poEdges ? _poEdges->m_a2_pfDy[0] : nullptr, _poEdges ? _poEdges->m_a2_pfDy[1] : nullptr};
    // The others' kinds without reading them: every rider of the rows is a taken rider, and
    // taken riders are riders.
    const eSplineActorKind a2_eEdgeKind[2] = {a2_poEdge[0] ? a2_poEdge[0]->m_eKind : eSplineActorKind_RoadEdge,
                                              a2_poEdge[1] ? a2_poEdge[1]->m_eKind : eSplineActorKind_RoadEdge};
#if defined(ZV_SEARCH_WIDE_ROWS)
    // All riders' slots first, then each one's rest: the rest of A's row reads and writes only A
    // and the actors after the riders. With AVX2 (the rows eight wide or more) four slots at once.
    if (s_iRowLanes >= 8)
    {
        IRS2_CSplineActor *apoOther[IRS2_MAX_SPLINE_ACTORS + 2];
        std::copy_n(_ppoActors, _uiCount, apoOther);
        apoOther[_uiCount] = a2_poEdge[0];
        apoOther[_uiCount + 1] = a2_poEdge[1];
        if (_poEdges)
            fn_vWriteBackSlots4<true>(oCols, _ppoActors, apoOther, _uiCount, _pfWidths, a2_eEdgeKind, a2_pfEdgeDx, a2_pfEdgeDy, uiStep);
        else
            fn_vWriteBackSlots4<false>(oCols, _ppoActors, apoOther, _uiCount, _pfWidths, a2_eEdgeKind, a2_pfEdgeDx, a2_pfEdgeDy, uiStep);
    }
    else
#endif
    for (size_t a = 0; a < _uiCount; ++a)
    {
        IRS2_CSplineActor *poA = _ppoActors[a];
        // A's own values read once for his four slots.
        const f32x fPositionA = oCols.m_afPosition[a], fLineA = oCols.m_afLine[a], fWidthA = _pfWidths[a];
        for (i32x s = 0; s < 4; ++s)
            if (const i32x iOther = oCols.m_a4_aiOther[s][a]; iOther < 0)
            {
                poA->m_apoNeighbour[s] = nullptr;
                poA->m_afNeighbourDistance[s] = 200.0f;
                poA->m_afNeighbourSquaredDistance[s] = 40000.0f;
            }
            else
            {
                const size_t o = size_t(iOther);
                const size_t e = o - _uiCount;
                // The other's values read before any write into A.
                const f32x fMeasure = oCols.m_a4_afMeasure[s][a];
                IRS2_CSplineActor *poOther;
                eSplineActorKind eKind;
                f32x fDx, fDy;
                // The offset the search's marks answer for the pair: measured from the earlier
                // of the list, with the width at him, and exactly negated the other way.
                if (o >= _uiCount)
                {
                    poOther = a2_poEdge[e];
                    eKind = a2_eEdgeKind[e];
                    fDx = a2_pfEdgeDx[e][a];
                    fDy = a2_pfEdgeDy[e][a];
                }
                else if (o > a)
                {
                    poOther = _ppoActors[o];
                    eKind = eSplineActorKind_Cyclist;
                    fDx = oCols.m_afPosition[o] - fPositionA;
                    fDy = fWidthA * (oCols.m_afLine[o] - fLineA);
                }
                else
                {
                    poOther = _ppoActors[o];
                    eKind = eSplineActorKind_Cyclist;
                    fDx = -(fPositionA - oCols.m_afPosition[o]);
                    fDy = -(_pfWidths[o] * (fLineA - oCols.m_afLine[o]));
                }
                poA->m_apoNeighbour[s] = poOther;
                poA->m_afNeighbourDistance[s] = -1.0f;
                poA->m_afNeighbourSquaredDistance[s] = fMeasure;
                IRS2_CSplineActor::s_fn_vKeepNeighbourOffsetOfKind(poA, s, poOther, eKind, fDx, fDy, uiStep);
            }
    }
    // A rider whose row ends with the edges has no rest (their offers are made), four such riders
    // passed over at once (the marks are written for whole fours).
    for (size_t a = 0; a < _uiCount; a += 4)
    {
        if (_poEdges && a + 4 <= _uiCount &&
            fn_uiLaneBits(fn_i4Load(_poEdges->m_piVehicleInReach + a) != fn_i4Splat(0)) == 0)
            continue;
        for (size_t r = a; r < std::min(a + 4, _uiCount); ++r)
            _fnRest(r);
    }
    for (size_t e = 0; e < 2 && _poEdges; ++e)
        for (i32x s = 0; s < 4; ++s)
            if (a2_a4_fEdgeKept[e][s] < 40000.0f)
                fn_vOfferNeighbour(_poEdges->m_a2_poEdge[e], nullptr, a2_a4_fEdgeKept[e][s], s);
    return iMeasured;
}

// Rows of a table whose column holds a value, keys ascending.
std::vector<i32x> fn_aiKeysWhere(DBS_CDatabase *_poDatabase, i32x _iColumn, i32x _iValue)
{
    std::vector<i32x> aiKeys;
    DBS_CAccessor oColumn(_poDatabase, _iColumn), oKey(_poDatabase, _iColumn & ~0xFF);
    for (i32x i = 0; i < oColumn.GetNumRows(); ++i)
        if (oColumn.iGet(EROW_Index, i) == _iValue)
            aiKeys.push_back(oKey.iGet(EROW_Index, i));
    std::sort(aiKeys.begin(), aiKeys.end());
    return aiKeys;
}
} // namespace

IRS2_CAbstractRace::IRS2_CAbstractRace(const IRS2_SRaceSetup &_roSetup, i32x _iRaceForm,
                                       IRS2_CAbstractCyclistManager *_poCyclists, IRS2_CTeamManager *_poTeams)
    : ActorServer(_roSetup.m_poNetManager, _roSetup.m_uiPort), m_poMemBlock(nullptr), m_poDatabase(nullptr),
      m_iStageId(_roSetup.m_iStageId), m_iRaceId(0), m_iProfileKind(0), m_eRuleType_Race(0), m_iRaceForm(_iRaceForm),
      m_bFirstStage(false), m_bNationalTeams(false), m_fPacketPeriod(0.1f), m_fPacketTime(0.0f), m_bFirstTick(true),
      m_iPacketBatches(0), m_poCyclistManager(_poCyclists), m_poTeamManager(_poTeams), m_poSprintManager(nullptr),
      m_poEvents(nullptr), m_poWind(nullptr), m_poRain(nullptr), m_poSnow(nullptr), m_poClassifications(nullptr),
      m_oLeftEdge(-0.005f), m_oRightEdge(1.005f), m_poStage(_roSetup.m_poStage), m_poSpline(_roSetup.m_poSpline),
      m_poSprintBonus(_roSetup.m_poSprintBonus), m_fRaceTime(0.0f), m_fRaceSpeed(1.0f), m_fRandomDraw(0.0f),
      m_fRandomCountdown(-1.0f), m_fBandwidth(s_fBandwidth), m_eRunningMode(InRaceServer_C_eRunningMode_Waiting),
      m_poClientRace(nullptr), m_bQuickSimulation(_roSetup.m_bQuickSimulation),
      m_fFloatSetting(_roSetup.m_fFloatSetting), m_bNormalSpeedOnEvents(_roSetup.m_bNormalSpeedOnEvents),
      m_bFlag(_roSetup.m_bFlag)
{
    m_poMemBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, s_iMemBlockSize, "In Race Server Block");
    m_oPhysicTick.Bind1(this, &IRS2_CAbstractRace::m_fn_iPhysicTick, "PhysicTick");
    m_iHumanAnswer = m_bQuickSimulation ? HUMAN_ANSWER_Never : HUMAN_ANSWER_Handler;
    m_poDatabase = RegFire0(GetGameManagerDB);
    m_poClassifications = new (m_poMemBlock) IRS2_SClassificationBlock[IRS2_CLASSIF_BLOCKS];
    m_poSprintManager = new (m_poMemBlock) IRS2_CSprintManager();
    m_poFixedSprints = m_poSprintManager;
    m_poRaceFrame = this;
    IRS2_fn_vSetCurrentSpline(m_poSpline);

    if (m_poDatabase)
        m_iRaceId = DBS_CAccessor(m_poDatabase, 0x9501).iGet(EROW_Key, m_iStageId);
    m_fn_vReadProfile();
    m_fn_vReadSprints();
    m_fn_vReadClassifications();

    if (m_poDatabase)
    {
        const i32x iFirstStage = DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, m_iRaceId);
        const i32x iNumber = DBS_CAccessor(m_poDatabase, 0x9512).iGet(EROW_Key, m_iStageId);
        m_bFirstStage = iFirstStage == m_iStageId || iNumber == 1;
        i32x iStages = 0;
        DBS_CAccessor oStageRace(m_poDatabase, 0x9501);
        for (i32x i = 0; i < oStageRace.GetNumRows(); ++i)
            iStages += oStageRace.iGet(EROW_Index, i) == m_iRaceId;
        m_bEndOfTour = iStages > 0 && f32x(iNumber) / f32x(iStages) > 0.66f;
    }

    if (!(m_bQuickSimulation && m_fn_bCanQuickSimulate()))
    {
        fn_vFillGearTables();
        m_poWind = new (m_poMemBlock) IRS2_CWind(this);
        m_poRain = new (m_poMemBlock) IRS2_CRain(this);
        m_poSnow = new (m_poMemBlock) IRS2_CSnow(this);
        m_poEvents = new (m_poMemBlock) IRS2_CRaceEvents(this, true);
        if (!RegSignal_PhysicTick()->m_fn_bIsConnectedTo(&m_oPhysicTick))
            RegSignal_PhysicTick()->Connect(&m_oPhysicTick, true);
    }
}

IRS2_CAbstractRace::~IRS2_CAbstractRace()
{
    if (m_poClientRace)
        m_poClientRace->m_fn_vDetachServer();
    m_oPhysicTick.DisconnectAll();
    for (CInRacePacket *&rpoPacket : m_a4_poPackets)
        fn_vDeleteInBlock(rpoPacket, m_poMemBlock);
    fn_vDeleteInBlock(m_poEvents, m_poMemBlock);
    fn_vDeleteInBlock(m_poWind, m_poMemBlock);
    fn_vDeleteInBlock(m_poRain, m_poMemBlock);
    fn_vDeleteInBlock(m_poSnow, m_poMemBlock);
    if (m_poClassifications)
    {
        fn_vMemFree(m_poClassifications, m_poMemBlock);
        m_poClassifications = nullptr;
    }
    fn_vDeleteInBlock(m_poSprintManager, m_poMemBlock);
    m_poFixedSprints = nullptr;
    m_poRaceFrame = nullptr;
    if (IRS2_fn_poGetCurrentSpline() == m_poSpline)
        IRS2_fn_vSetCurrentSpline(nullptr);
    delete m_poMemBlock;
}

// ---------------------------------------------------------------- construction steps

void IRS2_CAbstractRace::m_fn_vReadProfile()
{
    const i32x iRelief = m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9506).iGet(EROW_Key, m_iStageId) : 0;
    const bool bCobbles = m_poStage && m_poStage->fnHasPavedSections();
    if (!bCobbles)
        m_iProfileKind = iRelief == 1 ? eAIRuleType_Stage_Flat : iRelief == 4 ? eAIRuleType_Stage_Mountain
                                                                              : eAIRuleType_Stage_Hill;
    else
    {
        ZV_ASSERT(iRelief != 4, "Une etape de montagne en pavés, ça devient un peu dur...");
        m_iProfileKind = iRelief == 1 ? eAIRuleType_Stage_Cobble_Flat : eAIRuleType_Stage_Cobble_Hill;
    }
    fn_vFillGearTables();
    const i32x iSet = m_iProfileKind == eAIRuleType_Stage_Hill ? 1 : m_iProfileKind == eAIRuleType_Stage_Mountain ? 2 : 0;
    for (i32x i = 0; i < 2; ++i)
        s_oGearing.m_a2_iChainring[i] = s_a3_a2_iChainrings[iSet][i];
    for (i32x i = 0; i < 10; ++i)
        s_oGearing.m_a10_iSprocket[i] = s_a3_a10_iSprockets[iSet][i];
    // The flat pair and list A hold the current choice.
    std::memcpy(s_a3_a2_iChainrings[0], s_oGearing.m_a2_iChainring, sizeof(s_a3_a2_iChainrings[0]));
    std::memcpy(s_a3_a10_iSprockets[0], s_oGearing.m_a10_iSprocket, sizeof(s_a3_a10_iSprockets[0]));

    m_eRuleType_Race = eAIRuleType_Race_Classic;
    if (!m_poDatabase)
        return;
    DBS_CAccessor oMode(m_poDatabase, 0x3601);
    if (oMode.GetNumRows() > 0 && oMode.iGet(EROW_Index, 0) == 3)
        return;
    const i32x iFirst = DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, m_iRaceId);
    const i32x iLast = DBS_CAccessor(m_poDatabase, 0x850C).iGet(EROW_Key, m_iRaceId);
    m_eRuleType_Race = iFirst != iLast ? eAIRuleType_Race_Tour : eAIRuleType_Race_Classic;
}

void IRS2_CAbstractRace::m_fn_vReadSprints()
{
    if (!m_poStage)
    {
        ZV_ASSERT(m_poStage != nullptr, "Stage has 0 sprints, need at least one for finish");
        m_poSprintManager->m_fn_vSetNumSprints(0);
        return;
    }
    m_poSprintManager->m_fn_bInitFromStage(m_poStage, m_bQuickSimulation != 0, m_iProfileKind,
                                           fn_fGetStageFinishValue(m_poDatabase, m_iStageId), m_poSprintBonus);
}

void IRS2_CAbstractRace::m_fn_vReadClassifications()
{
    if (!m_poDatabase)
        return;
    DBS_CAccessor oRace(m_poDatabase, 0xC401), oCyclist(m_poDatabase, 0xC402), oTeam(m_poDatabase, 0xC403);
    DBS_CAccessor oType(m_poDatabase, 0xC404), oValue(m_poDatabase, 0xC405), oRank(m_poDatabase, 0xC406);
    DBS_CAccessor oState(m_poDatabase, 0xC407), oWithdrawn(m_poDatabase, 0x1130), oCyclists(m_poDatabase, 0x11FF);
    const i32x iRows = oRace.GetNumRows();
    for (i32x iType : {1, 3, 2, 5})
    {
        struct SRow
        {
            i32x m_iRank, m_iRow;
        };
        std::vector<SRow> aoRows;
        for (i32x i = 0; i < iRows; ++i)
        {
            if (oRace.iGet(EROW_Index, i) != m_iRaceId || oType.iGet(EROW_Index, i) != iType ||
                oState.iGet(EROW_Index, i) != 1 || oValue.iGet(EROW_Index, i) == 0)
                continue;
            if (iType != 5)
            {
                // A row naming no rider of the game is bad input: left out.
                const i32x iCyclist = oCyclist.iGet(EROW_Index, i);
                if (!oCyclists.IsKey(iCyclist))
                {
                    ZV_ASSERT(false, fn_szFormat("classification row of race %d names unknown cyclist %d", m_iRaceId, iCyclist));
                    continue;
                }
                if (oWithdrawn.iGet(EROW_Key, iCyclist) != 0)
                    continue;
            }
            aoRows.push_back({oRank.iGet(EROW_Index, i), i});
        }
        std::stable_sort(aoRows.begin(), aoRows.end(), [](const SRow &a, const SRow &b) { return a.m_iRank < b.m_iRank; });
        IRS2_SClassificationBlock *poBlock = s_fn_poBlock(m_poClassifications, iType);
        ZV_ASSERT(aoRows.size() <= size_t(IRS2_CLASSIF_ROWS), "too many classification rows");
        poBlock->m_iCount = i32x(std::min(aoRows.size(), size_t(IRS2_CLASSIF_ROWS)));
        for (i32x k = 0; k < poBlock->m_iCount; ++k)
        {
            const i32x iRow = aoRows[size_t(k)].m_iRow;
            poBlock->m_a200_iIds[k] = iType == 5 ? oTeam.iGet(EROW_Index, iRow) : oCyclist.iGet(EROW_Index, iRow);
            const f32x fValue = f32x(oValue.iGet(EROW_Index, iRow));
            poBlock->m_a200_fValues[k] = iType == 1 || iType == 5 ? fValue * 0.001f : fValue;
        }
    }
}

void IRS2_CAbstractRace::m_fn_vReadCyclists()
{
    Log::m_fn_poPrint("[server] init cyclists...\n");
    DBS_CDatabase *poDb = m_poDatabase;
    if (poDb)
    {
        DBS_CAccessor(poDb, 0x2D3C).iSetAllRows(-1);
        DBS_CAccessor(poDb, 0x112F).iSetAllRows(-1);
    }
    m_poCyclistManager->m_fn_vReset();
    m_poTeamManager->m_fn_vReset();
    m_poCyclistManager->m_fn_vSetTeamManager(m_poTeamManager);
    if (poDb)
    {
        const i32x iClass = DBS_CAccessor(poDb, 0x8503).iGet(EROW_Key, m_iRaceId);
        m_bNationalTeams = iClass == 12 || iClass == 13;
        DBS_CAccessor oGame(poDb, 0x3611);
        const i32x iRuleFlag = oGame.GetNumRows() > 0 && oGame.iGet(EROW_Index, 0) != 1 ? 1 : 0;
        DBS_CAccessor oTeamIndex(poDb, 0x2D3C), oTeamName(poDb, 0x2D1D), oCyclistIndex(poDb, 0x112F);
        DBS_CAccessor oRaceOf(poDb, 0x1101), oWithdrawn(poDb, 0x1130);
        DBS_CAccessor oTeamOf(poDb, m_bNationalTeams ? 0x1135 : 0x1105);
        DBS_CAccessor oCyclistKey(poDb, 0x1100);
        i32x iNumCyclists = 0;
        i32x iNumTeams = 0;
        for (i32x iTeamId : fn_aiKeysWhere(poDb, 0x2D0B, m_iRaceId))
        {
            std::vector<i32x> aiRiders;
            for (i32x i = 0; i < oCyclistKey.GetNumRows(); ++i)
                if (oTeamOf.iGet(EROW_Index, i) == iTeamId && oRaceOf.iGet(EROW_Index, i) == m_iRaceId &&
                    oWithdrawn.iGet(EROW_Index, i) == 0 && oCyclistKey.iGet(EROW_Index, i) > 0)
                    aiRiders.push_back(oCyclistKey.iGet(EROW_Index, i));
            if (aiRiders.empty())
                continue;
            std::sort(aiRiders.begin(), aiRiders.end());
            // Beyond the team slots and the places of a team, riders stay out of the race (index -1).
            IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poTakeNextTeam(oTeamName.szGet(EROW_Key, iTeamId));
            if (!poTeam)
            {
                Log::m_fn_poPrint("[server] \tteam %d left out: no team slot left\n", iTeamId);
                continue;
            }
            oTeamIndex.iSet(EROW_Key, iTeamId, iNumTeams++);
            for (i32x iCyclistId : aiRiders)
            {
                ZV_ASSERT(iNumCyclists < MAX_MANAGED_CYCLISTS, "too many cyclists");
                if (iNumCyclists >= MAX_MANAGED_CYCLISTS || poTeam->m_fn_iGetNumCyclists() >= IRS2_MAX_CYCLISTS_PER_TEAM)
                {
                    Log::m_fn_poPrint("[server] \tcyclist %d left out: the race or his team is full\n", iCyclistId);
                    continue;
                }
                IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetCyclist(iNumCyclists);
                CyclistPhysio *poPhysio = m_poCyclistManager->m_fn_poGetPhysiology(iNumCyclists);
                if (!poCyclist)
                    break;
                oCyclistIndex.iSet(EROW_Key, iCyclistId, iNumCyclists);
                poCyclist->m_fn_vInit(iCyclistId, m_iStageId, iRuleFlag, poDb);
                poCyclist->m_iIndex = iNumCyclists;
                poCyclist->m_fn_vResetForRace();
                poCyclist->m_fn_vSetRace(this);
                poCyclist->m_fn_vReadRaceClassifications(poDb, m_iStageId);
                poCyclist->m_fn_vSetPhysio(poPhysio, m_bQuickSimulation ? 0 : 1);
                poCyclist->m_iTeam = iTeamId;
                poTeam->m_fn_bAddCyclist(poCyclist);
                ++iNumCyclists;
            }
        }
    }
    m_poCyclistManager->m_fn_vBuildActiveCyclists();
    m_poTeamManager->m_fn_vBuildValidTeams();
    Log::m_fn_poPrint("[server] \tnum cyclists: %i\n", m_poCyclistManager->m_fn_iGetNumValidCyclist());
    Log::m_fn_poPrint("[server] \tnum teams: %i\n", m_poTeamManager->m_fn_iGetNumValidTeam());
    if (poDb)
    {
        DBS_CAccessor(poDb, 0x08FF).DeleteAllRows();
        DBS_CAccessor(poDb, 0x09FF).DeleteAllRows();
        // The server database is not distributed here: nothing to synchronise.
        poDb->DeleteNow();
    }
    Log::m_fn_poPrint("[server] init cyclists done.\n");
}

bool IRS2_CAbstractRace::m_fn_bCheckRealTimeRoute() const
{
    const f32x fLength = m_poSpline ? m_poSpline->fnGetLength() : 0.0f;
    if (!m_poSpline || !(fLength > 0.0f) || !(m_fn_fGetRouteEnd() < f32x(IRS2_MAX_ROUTE_END)))
    {
        Log::m_fn_poPrint("[server] stage %d cannot be raced: route of length %g\n", m_iStageId, fLength);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- modes, tick and packets

void IRS2_CAbstractRace::m_fn_vSetRunningMode(InRaceServer_C_eRunningMode _eMode)
{
    if (_eMode == m_eRunningMode || _eMode < 0 || _eMode >= InRaceServer_C_eRunningMode_Number)
        return;
    Log::m_fn_poPrint("[server] server mode switching from %s to %s\n", g_a4_szRunningModeName[m_eRunningMode],
                      g_a4_szRunningModeName[_eMode]);
    m_eRunningMode = _eMode;
}

bool IRS2_CAbstractRace::m_fn_bIsTicking() const
{
    return RegSignal_PhysicTick()->m_fn_bIsConnectedTo(&m_oPhysicTick);
}

i32x IRS2_CAbstractRace::m_fn_iPhysicTick(f32x _fDt)
{
    ++m_uiTickSerial;
    const f32x fFactor = m_fn_fGetTimeFactor();
    m_fTickTimeFactor = fFactor;
    m_bTickTimeFactorHeld = true;
    m_fn_vUpdate(fFactor * m_fRaceSpeed * _fDt);
    m_bTickTimeFactorHeld = false;
    m_fn_vSendPackets(_fDt);
    if (m_poEvents)
        m_poEvents->m_fn_vTick(_fDt);
    m_bFirstTick = false;
    ++m_uiTickSerial;
    return 0;
}

void IRS2_CAbstractRace::m_fn_vSendPackets(f32x _fDt)
{
    if (m_bQuickSimulation || m_bFirstTick)
        return;
    const i32x iRemote = m_fn_iGetNumRemoteClients();
    m_fPacketPeriod = fn_fGetRacePacketPeriod(iRemote, m_fBandwidth);
    m_fPacketTime += _fDt;
    if (!(m_fPacketTime > m_fPacketPeriod))
        return;
    m_fPacketTime = 0.0f;
    ++m_iPacketBatches;
    // Full detail for a viewer in this process, fewer bits for the network.
    const i32x iLOD = iRemote > 0 ? eRacePacketLOD_0 : eRacePacketLOD_1;
    for (i32x i = 0; i < 4; ++i)
        if (CInRacePacket *poPacket = m_a4_poPackets[i])
        {
            if (i == eRacePacketId_Position || i == eRacePacketId_PositionAndWeather)
                static_cast<CPositionPacket *>(poPacket)->m_fn_vSetLayout(iLOD, -1, -1, false);
            else
                poPacket->m_fn_vSetPacketLOD(iLOD);
        }
    // Sent in the order camera infos, positions, infos, vehicles and weather (ids 3, 1, 0, 2).
    static const i32x s_a4_iOrder[4] = {3, 1, 0, 2};
    for (i32x i = 0; i < 4; ++i)
        m_fn_vEmitPacket(s_a4_iOrder[i], i == 3, iRemote);
}

void IRS2_CAbstractRace::m_fn_vEmitPacket(i32x _iPacketId, bool _bLastOfBatch, i32x _iRemoteClients)
{
    CInRacePacket *poPacket = _iPacketId >= 0 && _iPacketId < 4 ? m_a4_poPackets[_iPacketId] : nullptr;
    if (!poPacket)
        return;
    if (_iRemoteClients > 0)
        m_fn_iSendPacket(poPacket, m_fRaceTime, _bLastOfBatch);
    if (!m_poClientRace)
        return;
    CInRacePacket *a4_poClient[4] = {m_poClientRace->m_fn_poGetCyclistInfosPacket(), m_poClientRace->m_fn_poGetPositionPacket(),
                                     m_poClientRace->m_fn_poGetPositionAndWeatherPacket(), m_poClientRace->m_fn_poGetCameraPacket()};
    for (CInRacePacket *poClient : a4_poClient)
        if (!poClient)
            return;
    // Coded only for a viewer that reads it: a race nobody watches writes no packets.
    if (_iRemoteClients == 0)
        poPacket->m_fn_vWriteLocal(m_fRaceTime);
    a4_poClient[_iPacketId]->m_fn_vTakeLocalPacket(poPacket);
}

// ---------------------------------------------------------------- reports

void IRS2_CAbstractRace::m_fn_vReportWithdrawals()
{
    if (!m_poDatabase)
        return;
    DBS_CAccessor oWithdrawn(m_poDatabase, 0x1130);
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (!poCyclist)
            continue;
        const bool bOut = poCyclist->m_eRole != eAI_Role_EndOfRace;
        if (bOut)
            RegFire3(CyclistWithdrawal, poCyclist->m_iIdCyclist, m_iRaceId, m_iStageId);
        oWithdrawn.iSet(EROW_Key, poCyclist->m_iIdCyclist, bOut ? 1 : 0);
    }
}

void IRS2_CAbstractRace::m_fn_vSetRecoveryValues()
{
    if (!m_poDatabase)
        return;
    DBS_CAccessor oRecovery(m_poDatabase, 0x115D);
    m_fn_vSetGreenForRecuperation(oRecovery);
}

void IRS2_CAbstractRace::m_fn_vSetGreenForRecuperation(DBS_CAccessor &_roAccessor)
{
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        if (poCyclist && poCyclist->m_fn_poGetPhysio())
            _roAccessor.fSet(EROW_Key, poCyclist->m_iIdCyclist,
                             poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(IRS2_PHYSIO_VALUE_Deficit));
    }
}

// ---------------------------------------------------------------- queries

IRS2_SClassificationBlock *IRS2_CAbstractRace::s_fn_poBlock(IRS2_SClassificationBlock *_poTable, i32x _iType)
{
    if (!_poTable)
        return nullptr;
    switch (_iType)
    {
    case 1: return &_poTable[0];
    case 2: return &_poTable[1];
    case 3: return &_poTable[2];
    case 5: return &_poTable[3];
    default: return nullptr;
    }
}

i32x IRS2_CAbstractRace::m_fn_iGetClassificationCount(i32x _iType) const
{
    const IRS2_SClassificationBlock *poBlock = s_fn_poBlock(m_poClassifications, _iType);
    return poBlock ? poBlock->m_iCount : 0;
}

f32x IRS2_CAbstractRace::m_fn_fGetClassificationValue(i32x _iType, i32x _iIndex) const
{
    const IRS2_SClassificationBlock *poBlock = s_fn_poBlock(m_poClassifications, _iType);
    return poBlock && _iIndex >= 0 && _iIndex < poBlock->m_iCount ? poBlock->m_a200_fValues[_iIndex] : 0.0f;
}

i32x IRS2_CAbstractRace::m_fn_iGetClassificationId(i32x _iType, i32x _iIndex) const
{
    const IRS2_SClassificationBlock *poBlock = s_fn_poBlock(m_poClassifications, _iType);
    return poBlock && _iIndex >= 0 && _iIndex < poBlock->m_iCount ? poBlock->m_a200_iIds[_iIndex] : -1;
}

i32x IRS2_CAbstractRace::m_fn_iGetCyclistIndex(i32x _iCyclistId) const
{
    DBS_CAccessor oIndex(m_poDatabase, 0x112F);
    return m_poDatabase && oIndex.IsKey(_iCyclistId) ? oIndex.iGet(EROW_Key, _iCyclistId) : -1;
}

i32x IRS2_CAbstractRace::m_fn_iGetTeamIndex(i32x _iTeamId) const
{
    DBS_CAccessor oIndex(m_poDatabase, 0x2D3C);
    return m_poDatabase && oIndex.IsKey(_iTeamId) ? oIndex.iGet(EROW_Key, _iTeamId) : -1;
}

bool IRS2_CAbstractRace::m_fn_bHasLeaderTypeBit(i32x _iMask, const IRS2_CAbstractCyclist *_poCyclist) const
{
    return _poCyclist && (_poCyclist->m_iLeaderTypeBits & _iMask) != 0;
}

void IRS2_CAbstractRace::m_fn_vGetCyclistId(i32x _iIndex, i32x &_riWord, i32x &_riId)
{
    _riWord = 0;
    IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager ? m_poCyclistManager->m_fn_poGetCyclist(_iIndex) : nullptr;
    _riId = poCyclist ? poCyclist->m_iIdCyclist : 0;
}

bool IRS2_CAbstractRace::m_fn_bCheckUser(const char *_szLogin, ui32x, const char *, ui32x, i32x &_riUserId)
{
    if (!m_poDatabase || !_szLogin)
        return false;
    DBS_CAccessor oLogin(m_poDatabase, "GAM_user.game_sz_login");
    DBS_CAccessor oKey(m_poDatabase, 0x3A00);
    for (i32x i = 0; i < oLogin.GetNumRows(); ++i)
    {
        const char *szLogin = oLogin.szGet(EROW_Index, i);
        if (szLogin && std::strcmp(szLogin, _szLogin) == 0)
        {
            _riUserId = oKey.iGet(EROW_Index, i);
            return _riUserId > 0;
        }
    }
    return false;
}

// ---------------------------------------------------------------- weather

f32x IRS2_CAbstractRace::m_fn_fGetRainIntensity() { return m_poRain ? m_poRain->m_fn_fGetIntensity() : 0.0f; }
f32x IRS2_CAbstractRace::m_fn_fGetRainIntensity() const { return m_poRain ? m_poRain->m_fn_fGetIntensity() : 0.0f; }

IRS2_CAbstractCyclist *IRS2_CAbstractRace::m_fn_poGetRaceCyclist(i32x _iIndex) const
{
    if (!m_poCyclistManager || _iIndex < 0 || _iIndex >= MAX_MANAGED_CYCLISTS)
        return nullptr;
    IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetCyclist(_iIndex);
    return poCyclist && poCyclist->m_fn_bIsInRace() ? poCyclist : nullptr;
}
f32x IRS2_CAbstractRace::m_fn_fGetSnowIntensity() { return m_poSnow ? m_poSnow->m_fn_fGetIntensity() : 0.0f; }

CVector &IRS2_CAbstractRace::m_fn_vGetWind(CVector &_roWind)
{
    _roWind = m_fn_oGetWind();
    return _roWind;
}

CVector IRS2_CAbstractRace::m_fn_oGetWind() const
{
    return m_poWind ? m_poWind->m_fn_oGetWind() : CVector{0.0f, 0.0f, 0.0f};
}

void IRS2_CAbstractRace::m_fn_vSetRainIntensity(f32x) { ZV_ASSERT(false, "you shouldn't be there"); }
void IRS2_CAbstractRace::m_fn_vSetSnowIntensity(f32x) { ZV_ASSERT(false, "you shouldn't be there"); }
void IRS2_CAbstractRace::m_fn_vSetWind(const CVector &) { ZV_ASSERT(false, "you shouldn't be there"); }
void IRS2_CAbstractRace::m_fn_vSetWinningCyclist(i32x) { ZV_ASSERT(false, "you shouldn't be there"); }

i32x IRS2_CAbstractRace::m_fn_iGetWeatherCode() const
{
    return m_poDatabase ? s_fn_roKeptAccessor(m_poWeatherCodeAccessor, m_poDatabase, 0x951E).iGet(EROW_Key, m_iStageId) : 0;
}

DBS_CAccessor &IRS2_CAbstractRace::s_fn_roKeptAccessor(std::unique_ptr<DBS_CAccessor> &_rpoKept, DBS_CDatabase *_poDatabase, i32x _iId)
{
    if (!_rpoKept || _rpoKept->GetDatabase() != _poDatabase || _rpoKept->GetBaseTable() != _poDatabase->GetTable(_iId))
        _rpoKept = std::make_unique<DBS_CAccessor>(_poDatabase, _iId);
    return *_rpoKept;
}

void IRS2_CAbstractRace::m_fn_vSendSoundEvent(i32x _iCue, i32x _bAlways)
{
    fn_vSendSoundEvent(this, _iCue, _bAlways != 0, 0);
}

void IRS2_CAbstractRace::m_fn_vPushEvent(i32x _iType, IRS2_CAbstractCyclist *_poCyclist)
{
    // The end of a lead-out is an event of the list, sent on the next tick; only falls and
    // attacks wait on the stack.
    if (_iType == eRaceEvent_LeadOutEnd)
    {
        if (m_poEvents && _poCyclist)
            m_poEvents->m_fn_iRecordLeadOutEnd(IRS2_CCyclistEventRider(this, _poCyclist));
        return;
    }
    if (m_poEvents && m_poEvents->m_fn_poGetStack())
        m_poEvents->m_fn_poGetStack()->m_fn_vPush(_iType, i32x(m_fn_fGetActorProgress(_poCyclist) * 65536.0f),
                                                  _poCyclist ? _poCyclist->m_iIdCyclist : 0, 0);
}

void IRS2_CAbstractRace::m_fn_vRecordIncident(IRS2_CAbstractCyclist *_poCyclist, i32x _eEventType, bool _bBad)
{
    if (!m_poEvents || !_poCyclist)
        return;
    const IRS2_CCyclistEventRider oRider(this, _poCyclist);
    switch (_eEventType)
    {
    case eRaceEvent_Fall: m_poEvents->m_fn_iRecordFall(oRider, _bBad); break;
    case eRaceEvent_FlatTire: m_poEvents->m_fn_iRecordFlatTire(oRider); break;
    case eRaceEvent_Withdrawal: m_poEvents->m_fn_iRecordWithdrawal(oRider); break;
    default: break;
    }
}

void IRS2_CAbstractRace::m_fn_vRecordAttack(IRS2_CAbstractCyclist *_poCyclist)
{
    if (m_poEvents && _poCyclist)
        m_poEvents->m_fn_iRecordAttack(IRS2_CCyclistEventRider(this, _poCyclist));
}

i32x IRS2_CCyclistEventRider::m_fn_iGetCyclistId() const { return m_poCyclist->m_iIdCyclist; }
f32x IRS2_CCyclistEventRider::m_fn_fGetRoutePosition() const { return m_poCyclist->m_fSplinePosition; }
f32x IRS2_CCyclistEventRider::m_fn_fGetProgress() const { return m_poRace->m_fn_fGetActorProgress(m_poCyclist); }
i32x IRS2_CCyclistEventRider::m_fn_iGetAIAction() const { return m_poCyclist->m_eAction; }

i32x IRS2_CCyclistEventRider::m_fn_iGetGroupIndex() const
{
    return m_poCyclist->m_poGroup ? m_poCyclist->m_poGroup->m_iGroupIndex : -1;
}

f32x IRS2_CCyclistEventRider::m_fn_fGetGroupDistanceToMain() const
{
    return m_poCyclist->m_poGroup ? f32x(m_poCyclist->m_poGroup->m_iDistanceToMain) : 0.0f;
}

bool IRS2_CCyclistEventRider::m_fn_bIsTeamLeader() const
{
    return (m_poCyclist->m_iLeaderTypeBits & m_poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField)) != 0;
}

bool IRS2_CCyclistEventRider::m_fn_bIsMarlou() const
{
    return (m_poCyclist->m_iLeaderTypeBits & m_poRace->m_fn_iGetBitField(ePropertyType_MarlousBitField)) != 0;
}

bool IRS2_CCyclistEventRider::m_fn_bGroupHasTeamLeader() const
{
    const IRS2_CPeloton *poGroup = m_poCyclist->m_poGroup;
    const i32x iLeaders = m_poRace->m_fn_iGetBitField(ePropertyType_LeadersBitField);
    for (i32x i = 0; poGroup && i < poGroup->m_fn_iGetNumCyclists(); ++i)
        if (poGroup->m_fn_poGetCyclist(i)->m_iLeaderTypeBits & iLeaders)
            return true;
    return false;
}

// ---------------------------------------------------------------- route

f32x IRS2_CAbstractRace::m_fn_fGetHalfSlope(f32x _fPosition) const { return m_poSpline ? 0.5f * m_poSpline->fnGetSlope(_fPosition) : 0.0f; }

f32x IRS2_CAbstractRace::m_fn_fGetRouteEnd() const
{
    if (!m_poSpline)
        return 0.0f;
    return !m_poSpline->m_vecRaceMarks.empty() ? m_poSpline->m_vecRaceMarks.back() : m_poSpline->fnGetLength();
}

bool IRS2_CAbstractRace::m_fn_bIsPaved(f32x _fPosition) const { return m_poSpline && m_poSpline->fnIsPaved(_fPosition) != 0; }
f32x IRS2_CAbstractRace::m_fn_fGetRoadWidth(f32x _fPosition) const
{
    return m_poSpline ? m_poSpline->fnGetRoadWidth(_fPosition) : 8.0f;
}

f32x IRS2_CAbstractRace::m_fn_fGetDirectionChangeAhead(f32x _fPosition) const
{
    return m_poSpline ? m_poSpline->fnGetDirectionChangeAhead(_fPosition) : 0.0f;
}

CVector IRS2_CAbstractRace::m_fn_oGetRouteDirection(f32x _fPosition) const
{
    return s_fn_oGetRouteDirection(m_poSpline, _fPosition);
}

CVector IRS2_CAbstractRace::s_fn_oGetRouteDirection(const CSpline *_poSpline, f32x _fPosition)
{
    if (!_poSpline)
        return CVector{1.0f, 0.0f, 0.0f};
    NiPoint3 kRight, kLeft;
    _poSpline->fnGetDirections(_fPosition, &kRight, &kLeft);
    const f32x fX = 0.5f * (kRight.x + kLeft.x), fY = 0.5f * (kRight.y + kLeft.y);
    const f32x fLength = std::sqrt(fX * fX + fY * fY);
    if (!(fLength > 0.0f))
        return CVector{1.0f, 0.0f, 0.0f};
    return CVector{fX / fLength, fY / fLength, 0.0f};
}

f32x IRS2_CAbstractRace::m_fn_fGetRoutePercentage(f32x _fDistance) const
{
    const f32x fStart = m_fn_fGetRouteStart(), fEnd = m_fn_fGetRouteEnd();
    if (_fDistance <= fStart)
        return 0.0f;
    if (_fDistance >= fEnd || !(fEnd > fStart))
        return 100.0f;
    return (_fDistance - fStart) * 100.0f / (fEnd - fStart);
}

f32x IRS2_CAbstractRace::m_fn_fGetActorProgress(const IRS2_CSplineActor *_poActor) const
{
    const f32x fLength = m_fn_fGetRouteEnd() - m_fn_fGetRouteStart();
    if (!_poActor || !(fLength > 0.0f))
        return 0.0f;
    return (_poActor->m_fSplinePosition - m_fn_fGetRouteStart()) * 100.0f / fLength;
}

f32x IRS2_CAbstractRace::m_fn_fGetActorHalfSlope(const IRS2_CSplineActor *_poActor) const
{
    return _poActor ? m_fn_fGetHalfSlope(_poActor->m_fSplinePosition) : 0.0f;
}

// ---------------------------------------------------------------- numeric helpers

f32x IRS2_CAbstractRace::s_fn_fPowerShare(IRS2_CAbstractCyclist *_poCyclist, f32x _fLevel)
{
    if (!_poCyclist || !_poCyclist->m_fn_poGetPhysio())
        return 0.0f;
    f32x fNormalPower = 0.9f * _poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(IRS2_PHYSIO_VALUE_SliderHigh);
    if (_poCyclist->m_fPowerCoeff > 1.0f)
        fNormalPower /= _poCyclist->m_fPowerCoeff;
    ZV_ASSERT(fNormalPower > 0.0f, "invalid power");
    return std::min(fNormalPower * _fLevel, 100.0f);
}

f32x IRS2_CAbstractRace::s_fn_fGroupScaledPowerShare(IRS2_CAbstractCyclist *_poCyclist, f32x _fLowest,
                                                     f32x _fHighest, f32x _fLevel)
{
    if (!_poCyclist)
        return 0.0f;
    f32x t = 0.0f;
    if (_poCyclist->m_fMaxPower >= _fHighest)
        t = 1.0f;
    else if (_poCyclist->m_fMaxPower > _fLowest && _fHighest > _fLowest)
        t = (_poCyclist->m_fMaxPower - _fLowest) / (_fHighest - _fLowest);
    return std::min(s_fn_fPowerShare(_poCyclist, 1.0f) * ((1.0f - t) * 0.8f + t * 1.2f) * _fLevel, 100.0f);
}

f32x IRS2_CAbstractRace::s_fn_fStageProgressCurve(f32x _fProgress, f32x _fValue)
{
    const f32x fValue = std::clamp(_fValue * 0.01f, 0.0f, 1.0f);
    const f32x e = (fValue + 1.0f) / (_fProgress + 1.0f);
    const f32x r = ((1.0f / e - 0.5f) * 1.5f + (e - 2.0f) * -1.5f) / 4.5f;
    if (r < 0.5f)
        return r <= 0.48f ? 0.0f : (r - 0.48f) / 0.02f * 100.0f;
    return r >= 0.51f ? 110.0f : 100.0f + (r - 0.5f) / 0.01f * 10.0f;
}

f32x IRS2_CAbstractRace::s_fn_fGapMeasure(IRS2_CSplineActor *_poA, IRS2_CSplineActor *_poB)
{
    if (_poB->m_eKind != eSplineActorKind_RoadEdge && std::fabs(_poA->m_fSplinePosition - _poB->m_fSplinePosition) >= 8.0f)
        return 40000.0f;
    f32x dx = 0.0f, dy = 0.0f;
    _poA->m_fn_vGetRelativePosition(_poB, dx, dy);
    return fn_fGapFromOffset(_poA, _poB, dx, dy);
}

i32x IRS2_CAbstractRace::s_fn_iSetSearchLanes(i32x _iLanes)
{
    const i32x iWidest = fn_iWidestRowLanes();
    s_iRowLanes = _iLanes <= 0 ? iWidest : std::min(iWidest, _iLanes >= 16 ? 16 : _iLanes >= 8 ? 8 : 4);
    return s_iRowLanes;
}

void IRS2_CAbstractRace::m_fn_vProcessGroup(IRS2_CPeloton *_poGroup)
{
    if (!_poGroup)
        return;
    IRS2_CSplineActor *a210_poActors[MAX_MANAGED_CYCLISTS + 10];
    // The group's riders are never null: each is converted to his actor by the base's offset
    // alone, in a loop with no test per rider.
    const i32x iRiders = std::clamp(_poGroup->m_fn_iGetNumCyclists(), 0, i32x(MAX_MANAGED_CYCLISTS));
    IRS2_CAbstractCyclist *const *ppoRiders = _poGroup->m_fn_ppoGetCyclists();
    i32x iMade = 0;
#if defined(ZV_SEARCH_WIDE_ROWS)
    if (IRS2_RaceMath::fn_bHasAvx2())
        iMade = fn_iRidersAsActors8(ppoRiders, iRiders, a210_poActors);
#endif
    for (i32x i = iMade; i < iRiders; ++i)
        a210_poActors[i] = &static_cast<IRS2_CSplineActor &>(*ppoRiders[i]);
    i32x iCount = iRiders;
    for (IRS2_CVehiculeManager *poVehicules : m_a2_poVehicules)
        for (i32x i = 0; poVehicules && i < poVehicules->m_fn_iGetNumVehicules() && iCount < MAX_MANAGED_CYCLISTS + 10; ++i)
            a210_poActors[iCount++] = poVehicules->m_fn_poGetVehicule(i);
    m_fn_vFindNeighbours(a210_poActors, iCount);
}

void IRS2_CAbstractRace::m_fn_vCreatePackets(CCyclistInfosPacket *_poInfos)
{
    const i32x iCyclists = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    i32x iVehicules = 0;
    for (IRS2_CVehiculeManager *poVehicules : m_a2_poVehicules)
        iVehicules += poVehicules ? poVehicules->m_fn_iGetNumVehicules() : 0;
    auto *poPositions = new (m_poMemBlock) CPositionPacket(m_poMemBlock, eRacePacketId_Position, iCyclists);
    auto *poVehiculePositions =
        new (m_poMemBlock) CPositionAndWeatherPacket(m_poMemBlock, eRacePacketId_PositionAndWeather, iVehicules, this);
    auto *poCameras = new (m_poMemBlock) CCameratInfosPacket(m_poMemBlock, iVehicules);
    for (i32x i = 0; i < iCyclists; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetCyclist(i);
        _poInfos->m_fn_iRegisterCyclist(i, poCyclist);
        poPositions->m_fn_iRegisterActor(i, poCyclist);
    }
    i32x iIndex = 0;
    for (IRS2_CVehiculeManager *poVehicules : m_a2_poVehicules)
        for (i32x i = 0; poVehicules && i < poVehicules->m_fn_iGetNumVehicules(); ++i, ++iIndex)
        {
            poVehiculePositions->m_fn_iRegisterActor(iIndex, poVehicules->m_fn_poGetVehicule(i));
            poCameras->m_fn_iRegisterCamera(iIndex, poVehicules->m_fn_poGetVehicule(i));
        }
    m_a4_poPackets[eRacePacketId_CyclistInfos] = _poInfos;
    m_a4_poPackets[eRacePacketId_Position] = poPositions;
    m_a4_poPackets[eRacePacketId_PositionAndWeather] = poVehiculePositions;
    m_a4_poPackets[eRacePacketId_CameraInfos] = poCameras;
}

void IRS2_CAbstractRace::m_fn_vRecordRaceTimeTrack()
{
    IRS2_CAbstractCyclist *poFirst = m_poCyclistManager ? m_poCyclistManager->m_fn_poGetSortedCyclist(0) : nullptr;
    if (m_poSpline && poFirst)
        m_poSpline->fnRecordTrackValue(1, poFirst->m_fSplinePosition, m_fRaceTime);
}

void IRS2_CAbstractRace::m_fn_vAdvanceWeather(f32x _fDt)
{
    if (m_poWind)
        m_poWind->m_fn_vUpdate(_fDt);
    if (m_poRain)
        m_poRain->m_fn_vUpdate(_fDt);
    if (m_poSnow)
        m_poSnow->m_fn_vUpdate(_fDt);
}

bool IRS2_CAbstractRace::m_fn_bMeasureNeighbourTail(IRS2_CSplineActor *const *_ppoTail, i32x _iCount)
{
    SNeighbourTail &ro = m_oNeighbourTail;
    if (_iCount > SNeighbourTail::MAX_ACTORS)
        return false;
    const ui32x uiStep = IRS2_CSplineActor::s_fn_uiGetCacheStep();
    bool bSame = ro.m_iCount == _iCount && ro.m_uiStep == uiStep;
    for (i32x i = 0; i < _iCount && bSame; ++i)
    {
        const SNeighbourTail::SActor &roKept = ro.m_a16_oActors[i];
        const IRS2_CSplineActor *poActor = _ppoTail[i];
        bSame = roKept.m_poActor == poActor && roKept.m_fPosition == poActor->m_fSplinePosition &&
                roKept.m_fLine == poActor->m_fLine && roKept.m_iIndex == poActor->m_iActorIndex &&
                roKept.m_eKind == poActor->m_eKind &&
                std::memcmp(roKept.m_a4_fExtent, poActor->m_afExtent, sizeof(roKept.m_a4_fExtent)) == 0;
    }
    if (bSame)
        return true;
    ro.m_iCount = -1;
    for (i32x i = 0; i < _iCount; ++i)
        if (_ppoTail[i]->m_iActorIndex < 0)
            return false;
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CSplineActor *poActor = _ppoTail[i];
        SNeighbourTail::SActor &roKept = ro.m_a16_oActors[i];
        roKept.m_poActor = poActor;
        roKept.m_fPosition = poActor->m_fSplinePosition;
        roKept.m_fLine = poActor->m_fLine;
        std::memcpy(roKept.m_a4_fExtent, poActor->m_afExtent, sizeof(roKept.m_a4_fExtent));
        roKept.m_iIndex = poActor->m_iActorIndex;
        roKept.m_eKind = poActor->m_eKind;
        for (SNeighbourTail::SSlot &roSlot : ro.m_a16_a4_oSlots[i])
            roSlot = {nullptr, 40000.0f};
    }
    // The same measures, in the same order, as the search makes for these pairs.
    auto fn_vOffer = [](SNeighbourTail::SSlot *_poSlots, IRS2_CSplineActor *_poOther, f32x _fD, f32x _fDx, f32x _fDy)
    {
        SNeighbourTail::SSlot &roSlot = _poSlots[fn_iNeighbourSlot(_fDx, _fDy)];
        if (roSlot.m_fMeasure >= 40000.0f || _fD < roSlot.m_fMeasure)
            roSlot = {_poOther, _fD};
    };
    for (i32x a = 0; a < _iCount; ++a)
    {
        IRS2_CSplineActor *poA = _ppoTail[a];
        for (i32x b = a + 1; b < _iCount; ++b)
        {
            IRS2_CSplineActor *poB = _ppoTail[b];
            if (poB->m_eKind != eSplineActorKind_RoadEdge && std::fabs(poA->m_fSplinePosition - poB->m_fSplinePosition) >= 8.0f)
                continue;
            f32x dx = 0.0f, dy = 0.0f;
            poA->m_fn_vGetRelativePosition(poB, dx, dy);
            const f32x d = fn_fGapFromOffset(poA, poB, dx, dy);
            if (!(d < 64.0f))
                continue;
            fn_vOffer(ro.m_a16_a4_oSlots[a], poB, d, dx, dy);
            fn_vOffer(ro.m_a16_a4_oSlots[b], poA, d, -dx, -dy);
        }
    }
    ro.m_uiStep = uiStep;
    ro.m_iCount = _iCount;
    return true;
}

void IRS2_CAbstractRace::m_fn_vFindNeighbours(IRS2_CSplineActor *const *_ppoActors, i32x _iCount)
{
    // Riders, vehicles and the two edges: never more than the spline actors alive.
    IRS2_CSplineActor *apoActors[IRS2_MAX_SPLINE_ACTORS + 2];
    size_t n = 0;
    // A list no longer than the room never fills it (n counts no more than the actors seen).
    const bool bFits = _iCount <= IRS2_MAX_SPLINE_ACTORS;
#if defined(ZV_SEARCH_WIDE_ROWS)
    if (bFits && s_iRowLanes >= 8)
        n = fn_uiKeepActors4(_ppoActors, size_t(std::max(_iCount, 0)), apoActors);
    else
#endif
    for (i32x i = 0; i < _iCount && bFits; ++i)
    {
        apoActors[n] = _ppoActors[i];
        n += _ppoActors[i] != nullptr;
    }
    for (i32x i = 0; i < _iCount && !bFits && n < IRS2_MAX_SPLINE_ACTORS; ++i)
    {
        apoActors[n] = _ppoActors[i];
        n += _ppoActors[i] != nullptr;
    }
    apoActors[n++] = &m_oLeftEdge;
    apoActors[n++] = &m_oRightEdge;
    auto fn_vClearSlots = [&](size_t _uiFrom, size_t _uiTo)
    {
        for (size_t a = _uiFrom; a < _uiTo; ++a)
            for (i32x s = 0; s < 4; ++s)
            {
                apoActors[a]->m_apoNeighbour[s] = nullptr;
                apoActors[a]->m_afNeighbourDistance[s] = 200.0f;
                apoActors[a]->m_afNeighbourSquaredDistance[s] = 40000.0f;
            }
    };
    // The vehicles and the edges close the list.
    size_t uiTail = n;
    while (uiTail > 0 && apoActors[uiTail - 1]->m_eKind != eSplineActorKind_Cyclist)
        --uiTail;
    // One walk over the riders for their positions (padded past the last for the vehicles in
    // reach, four riders at a time), the lowest and the highest, whether all are finite, and the
    // run. A group's riders come first, from the head backwards: past 8 m behind a rider no later
    // rider of that run can be his neighbour, so the pairs beyond are not measured. (No actor of
    // the tail is a rider, so the run ends before it.)
    alignas(16) f32x afPosition[IRS2_MAX_SPLINE_ACTORS + 4];
    // (The first rider starts the lowest and the highest and is ordered after no one; the
    // conditions are combined without branches.)
    f32x fLow = uiTail > 0 ? apoActors[0]->m_fSplinePosition : 0.0f, fHigh = fLow, fPrevious = fLow;
    bool bFinite = true, bInRun = true;
    size_t uiRun = 0;
    size_t uiWalked = 0;
#if defined(ZV_SEARCH_WIDE_ROWS)
    // With AVX2 (the rows eight wide or more) whole fours first.
    if (s_iRowLanes >= 8)
    {
        SRiderWalk oWalk{fLow, fHigh, fPrevious, bFinite, bInRun, uiRun};
        uiWalked = fn_uiWalkRiders4(apoActors, uiTail, afPosition, oWalk);
        fLow = oWalk.m_fLow;
        fHigh = oWalk.m_fHigh;
        fPrevious = oWalk.m_fPrevious;
        bFinite = oWalk.m_bFinite;
        bInRun = oWalk.m_bInRun;
        uiRun = oWalk.m_uiRun;
    }
#endif
    for (size_t a = uiWalked; a < uiTail; ++a)
    {
        const IRS2_CSplineActor *poActor = apoActors[a];
        const f32x fPosition = poActor->m_fSplinePosition;
        bInRun = bInRun & (poActor->m_eKind == eSplineActorKind_Cyclist) & ((a == 0) | (fPosition <= fPrevious));
        uiRun += bInRun;
        afPosition[a] = fPosition;
        fPrevious = fPosition;
        bFinite = bFinite & std::isfinite(fPosition);
        fLow = fPosition < fLow ? fPosition : fLow;
        fHigh = fPosition > fHigh ? fPosition : fHigh;
    }
    for (size_t a = uiTail; a < uiTail + 4; ++a)
        afPosition[a] = 0.0f;
    // Every slot starts empty: the tail's now, the riders' now unless the search's rows take
    // them all (which then write all four of each rider's slots, empty or not).
    fn_vClearSlots(uiTail, n);
    // A pair within reach, B seen from A at (dx, dy), is offered to both: A from B lies exactly
    // at the negation.
    // The pair's offset is the one the step's cache answers for it (both registered): the slots
    // that take the pair keep it.
    const ui32x uiStep = IRS2_CSplineActor::s_fn_uiGetCacheStep();
    auto fn_vOfferPair = [uiStep](IRS2_CSplineActor *_poA, IRS2_CSplineActor *_poB, f32x _fDx, f32x _fDy)
    {
        const f32x d = fn_fGapFromOffset(_poA, _poB, _fDx, _fDy);
        if (d < 64.0f)
        {
            fn_vOfferNeighbourAt(_poA, _poB, d, fn_iNeighbourSlot(_fDx, _fDy), _fDx, _fDy, uiStep);
            fn_vOfferNeighbourAt(_poB, _poA, d, fn_iNeighbourSlot(-_fDx, -_fDy), -_fDx, -_fDy, uiStep);
        }
    };
    // Each actor is offered its candidates in list order, the pairs being measured row by row.
    auto fn_vMeasure = [uiStep](IRS2_CSplineActor *_poA, IRS2_CSplineActor *_poB)
    {
        f32x dx = 0.0f, dy = 0.0f;
        _poA->m_fn_vGetRelativePosition(_poB, dx, dy);
        const f32x d = fn_fGapFromOffset(_poA, _poB, dx, dy);
        if (!(d < 64.0f))
            return;
        if (_poA->m_iActorIndex >= 0 && _poB->m_iActorIndex >= 0)
        {
            // The pair is cached now: B's offset from A read back is (dx, dy), A's from B
            // exactly its negation.
            fn_vOfferNeighbourAt(_poA, _poB, d, fn_iNeighbourSlot(dx, dy), dx, dy, uiStep);
            fn_vOfferNeighbourAt(_poB, _poA, d, fn_iNeighbourSlot(-dx, -dy), -dx, -dy, uiStep);
            return;
        }
        // Outside the cache each side measures its own offset (the lateral one scales with the
        // road width at the measuring actor).
        _poA->m_fn_vGetRelativePosition(_poB, dx, dy);
        fn_vOfferNeighbour(_poA, _poB, d, fn_iNeighbourSlot(dx, dy));
        _poB->m_fn_vGetRelativePosition(_poA, dx, dy);
        fn_vOfferNeighbour(_poB, _poA, d, fn_iNeighbourSlot(dx, dy));
    };
    // The riders' pairs are measured here and answered later from the riders' marks when the
    // list can be taken so (no pair of theirs cached yet in the step); otherwise each pair goes
    // through the cache.
    f32x afWidth[IRS2_MAX_SPLINE_ACTORS + 2];
    bool abTaken[IRS2_MAX_SPLINE_ACTORS + 2];
    const bool bTaken = IRS2_CSplineActor::s_fn_bTakeSearchList(apoActors, i32x(uiTail), afWidth, abTaken);
    i32x iMeasured = 0;
    const bool bAllTaken = bTaken && std::find(abTaken, abTaken + uiTail, false) == abTaken + uiTail;
    if (!bAllTaken)
        fn_vClearSlots(0, uiTail);
    if (bAllTaken)
    {
        // A vehicle 16 m or more beyond both ends of the riders is 8 m or more from each of them
        // and is offered to none: the rows pass over it (every vehicle stays in the rows when
        // a position is not finite).
        IRS2_CSplineActor *apoRest[IRS2_MAX_SPLINE_ACTORS + 2];
        size_t uiRest = 0;
        for (size_t b = uiTail; b < n; ++b)
        {
            const f32x fPosition = apoActors[b]->m_fSplinePosition;
            if (apoActors[b]->m_eKind == eSplineActorKind_RoadEdge || !bFinite || !std::isfinite(fPosition) ||
                !(fPosition >= fHigh + 16.0f || fPosition <= fLow - 16.0f))
                apoRest[uiRest++] = apoActors[b];
        }
        // The taken riders' offsets from the first two registered edges of the rest, with the
        // widths the search holds, worked out for all riders at once (no row touches the
        // offset cache, so they are what each rider's turn would find).
        const i32x iKeptEdges = 2;
        size_t a2_uiEdgeRest[iKeptEdges] = {uiRest, uiRest};
        f32x a2_afEdgeDx[iKeptEdges][IRS2_MAX_SPLINE_ACTORS], a2_afEdgeDy[iKeptEdges][IRS2_MAX_SPLINE_ACTORS];
        const IRS2_CSplineActor *a2_poKeptEdge[iKeptEdges] = {nullptr, nullptr};
        i32x iEdges = 0;
        for (size_t r = 0; r < uiRest && iEdges < iKeptEdges; ++r)
            if (apoRest[r]->m_eKind == eSplineActorKind_RoadEdge && apoRest[r]->m_iActorIndex >= 0)
            {
                a2_poKeptEdge[iEdges] = apoRest[r];
                a2_uiEdgeRest[iEdges++] = r;
            }
        if (iEdges > 0)
        {
            f32x *const a2_pfDx[iKeptEdges] = {a2_afEdgeDx[0], a2_afEdgeDx[1]};
            f32x *const a2_pfDy[iKeptEdges] = {a2_afEdgeDy[0], a2_afEdgeDy[1]};
            IRS2_CSplineActor::s_fn_vGetEdgeOffsetsAtWidths(apoActors, i32x(uiTail), a2_poKeptEdge, iEdges, afWidth, a2_pfDx,
                                                            a2_pfDy, true);
        }
        // The rest ends with the two edges, registered: a rider with no vehicle of the rest within
        // 8 m along the route (which his row passes over) has his row end with the edges alone,
        // whose offers are made on the search's columns. (A NaN keeps a vehicle in reach.)
        const bool bEdgesLast = uiRest >= 2 && a2_uiEdgeRest[0] == uiRest - 2 && a2_uiEdgeRest[1] == uiRest - 1;
        // Four riders at a time against each vehicle (the positions padded past the last rider).
        alignas(16) i32x aiVehicleInReach[IRS2_MAX_SPLINE_ACTORS + 4];
        if (bEdgesLast)
        {
            f32x afVehicle[IRS2_MAX_SPLINE_ACTORS + 2];
            const size_t uiVehicles = uiRest - 2;
            for (size_t r = 0; r < uiVehicles; ++r)
                afVehicle[r] = apoRest[r]->m_fSplinePosition;
            const tdF4 fReach = fn_f4Splat(8.0f);
            size_t uiFirst = 0;
#if defined(ZV_SEARCH_WIDE_ROWS)
            // With AVX2 (the rows eight wide or more) eight riders at a time, the rest four.
            if (s_iRowLanes >= 8)
                uiFirst = fn_uiVehiclesInReach8(afPosition, uiTail, afVehicle, uiVehicles, aiVehicleInReach);
#endif
            for (size_t a = uiFirst; a < uiTail; a += 4)
            {
                const tdF4 fPosition = fn_f4Load(afPosition + a);
                tdI4 iInReach = fn_i4Splat(0);
                for (size_t r = 0; r < uiVehicles; ++r)
                    iInReach |= ~(fn_f4Abs(fPosition - fn_f4Splat(afVehicle[r])) >= fReach);
                std::memcpy(aiVehicleInReach + a, &iInReach, sizeof(iInReach));
            }
        }
        const SSearchEdges oEdges{{bEdgesLast ? apoRest[uiRest - 2] : nullptr, bEdgesLast ? apoRest[uiRest - 1] : nullptr},
                                  {a2_afEdgeDx[0], a2_afEdgeDx[1]},
                                  {a2_afEdgeDy[0], a2_afEdgeDy[1]},
                                  aiVehicleInReach};
        iMeasured = fn_iMeasureRiderRows(apoActors, uiTail, uiRun, afWidth, bEdgesLast ? &oEdges : nullptr, [&](size_t a) {
            if (bEdgesLast && aiVehicleInReach[a] == 0)
                return;
            // The rest of A's row: the vehicles and the edges, as below.
            IRS2_CSplineActor *poA = apoActors[a];
            for (size_t r = 0; r < uiRest; ++r)
            {
                IRS2_CSplineActor *poB = apoRest[r];
                if (poB->m_eKind == eSplineActorKind_RoadEdge && poA->m_iActorIndex >= 0 && poB->m_iActorIndex >= 0)
                {
                    // A taken rider against an edge, with the width at him the search holds.
                    f32x dx = 0.0f, dy = 0.0f;
                    if (r == a2_uiEdgeRest[0] || r == a2_uiEdgeRest[1])
                    {
                        const size_t e = r == a2_uiEdgeRest[0] ? 0 : 1;
                        dx = a2_afEdgeDx[e][a];
                        dy = a2_afEdgeDy[e][a];
                    }
                    else
                        poA->m_fn_vGetEdgeOffsetAtWidth(poB, afWidth[a], dx, dy);
                    fn_vOfferPair(poA, poB, dx, dy);
                    continue;
                }
                if (poB->m_eKind == eSplineActorKind_RoadEdge || poA->m_iActorIndex < 0 || poB->m_iActorIndex < 0)
                {
                    if (poB->m_eKind == eSplineActorKind_RoadEdge || std::fabs(poA->m_fSplinePosition - poB->m_fSplinePosition) < 8.0f)
                        fn_vMeasure(poA, poB);
                    continue;
                }
                if (std::fabs(poA->m_fSplinePosition - poB->m_fSplinePosition) >= 8.0f)
                    continue;
                f32x dx = 0.0f, dy = 0.0f;
                poA->m_fn_vGetRelativePositionAtWidth(poB, afWidth[a], dx, dy);
                fn_vOfferPair(poA, poB, dx, dy);
            }
        });
    }
    for (size_t a = 0; a < uiTail && !bAllTaken; ++a)
    {
        IRS2_CSplineActor *poA = apoActors[a];
        const f32x fPositionA = poA->m_fSplinePosition, fLineA = poA->m_fLine;
        // A is no road edge (the edges close the list): the width at A serves all his pairs.
        const f32x fWidthA = bTaken ? afWidth[a] : IRS2_CSplineActor::s_fn_fGetRoadWidth(fPositionA);
        const bool bMarkedA = bTaken && abTaken[a];
        for (size_t b = a + 1; b < n; ++b)
        {
            IRS2_CSplineActor *poB = apoActors[b];
            const bool bMarkedPair = bMarkedA && b < uiTail && abTaken[b];
            if (!bMarkedPair && (poB->m_eKind == eSplineActorKind_RoadEdge || poA->m_iActorIndex < 0 || poB->m_iActorIndex < 0))
            {
                if (poB->m_eKind == eSplineActorKind_RoadEdge || std::fabs(fPositionA - poB->m_fSplinePosition) < 8.0f)
                    fn_vMeasure(poA, poB);
                continue;
            }
            // Beyond 8 m along the route the measure is 40000 without looking at the offset.
            if (std::fabs(fPositionA - poB->m_fSplinePosition) >= 8.0f)
            {
                if (b < uiRun)
                    b = uiRun - 1;
                continue;
            }
            f32x dx = 0.0f, dy = 0.0f;
            if (bMarkedPair)
            {
                dx = poB->m_fSplinePosition - fPositionA;
                dy = fWidthA * (poB->m_fLine - fLineA);
                ++iMeasured;
            }
            else
                poA->m_fn_vGetRelativePositionAtWidth(poB, fWidthA, dx, dy);
            fn_vOfferPair(poA, poB, dx, dy);
        }
    }
    IRS2_CSplineActor::s_fn_vAddRelativeComputations(iMeasured);
    // The tail's own pairs come last for each of its actors: their best, kept or measured now,
    // is offered after the riders'.
    const i32x iTail = i32x(n - uiTail);
    if (m_fn_bMeasureNeighbourTail(apoActors + uiTail, iTail))
    {
        for (i32x i = 0; i < iTail; ++i)
            for (i32x s = 0; s < 4; ++s)
            {
                const SNeighbourTail::SSlot &roSlot = m_oNeighbourTail.m_a16_a4_oSlots[i][s];
                if (roSlot.m_fMeasure < 40000.0f)
                    fn_vOfferNeighbour(apoActors[uiTail + size_t(i)], roSlot.m_poOther, roSlot.m_fMeasure, s);
            }
        return;
    }
    for (size_t a = uiTail; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (apoActors[b]->m_eKind == eSplineActorKind_RoadEdge ||
                !(std::fabs(apoActors[a]->m_fSplinePosition - apoActors[b]->m_fSplinePosition) >= 8.0f))
                fn_vMeasure(apoActors[a], apoActors[b]);
}
