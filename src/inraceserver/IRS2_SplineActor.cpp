// Spline actors: registry, pair-offset cache, wish, repulsion, overtaking and shelter.
#include "inraceserver/IRS2_SplineActor.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic2/Math_tool.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

f32x IRS2_CSplineActor::s_a4_a4_fRepulsion[eSplineActorKind_Number][eSplineActorKind_Number];

namespace IRS2_KeptWidthState
{
SKeptWidth s_a4096_oKeptWidth[4096];
bool s_bKeptWidthInitialised = false;
unsigned s_uiKeptWidthGeneration = 0;

void s_fn_vInitKeptWidths(unsigned _uiGeneration)
{
    // The bits 0 index slot 0, the bits 1 another one.
    static_assert(s_fn_uiKeptWidthSlot(0u) == 0 && s_fn_uiKeptWidthSlot(1u) != 0);
    for (ui32x i = 0; i < 4096; ++i)
        s_a4096_oKeptWidth[i] = {i == 0 ? 1u : 0u, 0.0f};
    s_uiKeptWidthGeneration = _uiGeneration;
    s_bKeptWidthInitialised = true;
}
} // namespace IRS2_KeptWidthState

namespace
{
const i32x s_iMaxActors = IRS2_MAX_SPLINE_ACTORS;

// The registry: live actors in their slots; a destroyed actor frees its slot and the next actor
// built takes the lowest free one, so indexes stay below 256 and distinct.
IRS2_CSplineActor *s_a256_poActor[s_iMaxActors];
i32x s_iNumActors = 0;

// One record per pair, [lower index][higher index]: the offset of the higher actor seen from
// the lower (from A to B when B is A itself), and the step it was computed in. Clearing the
// cache starts a new step instead of wiping the table, which every step would otherwise pay
// for; the offset the other way is the exact negation, so one record in one place serves both.
struct SPairOffset
{
    f32x m_fLongitudinal;
    f32x m_fLateral;
    ui32x m_uiComputedStep;
};
SPairOffset s_a256_a256_oPair[s_iMaxActors][s_iMaxActors];
ui32x s_uiStep = 1;
i32x s_iNumComputations = 0;

// The riders of the step's neighbour searches, by actor index: the pairs a search measures are
// answered from these few bytes instead of from the pair table (a cache miss per pair in a
// packed peloton). A pair of one search less than 8 m apart holds the offset the earlier rider
// of the list measured, with the road width at his position.
struct SSearchMark
{
    ui32x m_uiStep;
    ui32x m_uiSearch;
    i32x m_iOrder;
    f32x m_fPosition;
    f32x m_fLine;
    f32x m_fWidth;
};
SSearchMark s_a256_oMark[s_iMaxActors];
ui32x s_uiSearch = 0;
// The step in which an offset between two riders was last written to the pair table: a search
// after it could meet cached pairs and goes through the table.
ui32x s_uiRiderPairStep = 0;

// The edges a search measured its taken riders against, by search (a few searches a step): the
// offset of such an edge from one of the first m_iCount riders of the list is answered from the
// rider's mark and the edge's line here, as the pair table would answer what the search wrote
// into it. An edge slot of -1 holds none.
struct SSearchEdges
{
    ui32x m_uiStep;
    ui32x m_uiSearch;
    i32x m_iCount;
    i32x m_a2_iEdge[2];
    f32x m_a2_fLine[2];
};
const i32x s_iKeptSearchEdges = 16;
SSearchEdges s_a16_oSearchEdges[s_iKeptSearchEdges];
// The step in which an offset between a rider and an edge was last written to the pair table: a
// search's edge offsets after it go through the table.
ui32x s_uiRiderEdgePairStep = 0;

// A repulsion worked out ahead (s_fn_vRepulsionsAhead), by actor index: the cache step, the bits
// of the step's length and of the smoothed state it was worked out from, and the smoothed state it
// moves on to (the force). A step of 0 holds none.
struct alignas(32) SRepulsionAhead
{
    ui32x m_uiStep;
    ui32x m_uiDt;
    ui32x m_a2_uiFrom[2];
    IRS2_CSplineActor::tdForcePair m_f2Push;
};
SRepulsionAhead s_a256_oRepulsionAhead[s_iMaxActors];

// The offset of edge _iEdge from rider _iRider when a search of this step measured the pair and
// left it with the rider's mark (not in the pair table).
inline bool fn_bSearchedEdgeOffset(i32x _iRider, i32x _iEdge, f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const SSearchMark &roMark = s_a256_oMark[_iRider];
    if (roMark.m_uiStep != s_uiStep)
        return false;
    const SSearchEdges &roEdges = s_a16_oSearchEdges[roMark.m_uiSearch % s_iKeptSearchEdges];
    if (roEdges.m_uiStep != s_uiStep || roEdges.m_uiSearch != roMark.m_uiSearch || roMark.m_iOrder >= roEdges.m_iCount)
        return false;
    const i32x e = roEdges.m_a2_iEdge[0] == _iEdge ? 0 : roEdges.m_a2_iEdge[1] == _iEdge ? 1 : -1;
    if (e < 0)
        return false;
    // As the search worked it out: the edge's offset to the rider, negated.
    const f32x fLongitudinal = 0.0f, fLateral = roMark.m_fWidth * (roMark.m_fLine - roEdges.m_a2_fLine[e]);
    _rfLongitudinal = -fLongitudinal;
    _rfLateral = -fLateral;
    return true;
}

// fn_bSearchedEdgeOffset for a pair in either order (_poA asking for _poB), neither asked of
// the pair table yet in this step.
bool fn_bSearchedEdgePair(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB, f32x &_rfLongitudinal,
                          f32x &_rfLateral)
{
    const bool bEdgeA = _poA->m_eKind == eSplineActorKind_RoadEdge, bEdgeB = _poB->m_eKind == eSplineActorKind_RoadEdge;
    if (bEdgeA == bEdgeB || _poA->m_iActorIndex < 0 || _poB->m_iActorIndex < 0)
        return false;
    if (bEdgeB)
        return fn_bSearchedEdgeOffset(_poA->m_iActorIndex, _poB->m_iActorIndex, _rfLongitudinal, _rfLateral);
    if (!fn_bSearchedEdgeOffset(_poB->m_iActorIndex, _poA->m_iActorIndex, _rfLongitudinal, _rfLateral))
        return false;
    _rfLongitudinal = -_rfLongitudinal;
    _rfLateral = -_rfLateral;
    return true;
}

// Whether a pair written to the pair table is a rider's with an edge (only riders are taken).
bool fn_bRiderEdgePair(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB)
{
    return (_poA->m_eKind == eSplineActorKind_RoadEdge && _poB->m_eKind == eSplineActorKind_Cyclist) ||
           (_poB->m_eKind == eSplineActorKind_RoadEdge && _poA->m_eKind == eSplineActorKind_Cyclist);
}

bool s_fn_bRiderPair(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB)
{
    return _poA->m_eKind == eSplineActorKind_Cyclist && _poB->m_eKind == eSplineActorKind_Cyclist;
}

// The offset of B from A when both were taken by one search of this step and measured there.
// Asked for every neighbour of every rider each step: inlined, and the side picked without a
// branch (the way back is the exact negation).
inline __attribute__((always_inline)) bool s_fn_bSearchedOffset(i32x _iA, i32x _iB, f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const SSearchMark &roA = s_a256_oMark[_iA], &roB = s_a256_oMark[_iB];
    if (roA.m_uiStep != s_uiStep || roB.m_uiStep != s_uiStep || roA.m_uiSearch != roB.m_uiSearch || _iA == _iB)
        return false;
    if (std::fabs(roA.m_fPosition - roB.m_fPosition) >= 8.0f)
        return false;
    const bool bAFirst = roA.m_iOrder < roB.m_iOrder;
    const SSearchMark &roFirst = bAFirst ? roA : roB, &roSecond = bAFirst ? roB : roA;
    const f32x fLongitudinal = roSecond.m_fPosition - roFirst.m_fPosition;
    const f32x fLateral = roFirst.m_fWidth * (roSecond.m_fLine - roFirst.m_fLine);
    const ui32x uiSign = bAFirst ? 0u : 0x80000000u;
    _rfLongitudinal = std::bit_cast<f32x>(std::bit_cast<ui32x>(fLongitudinal) ^ uiSign);
    _rfLateral = std::bit_cast<f32x>(std::bit_cast<ui32x>(fLateral) ^ uiSign);
    return true;
}

// m_fn_vGetRelativePosition for the forces that read an actor's neighbours: the searched pairs
// answered inline, the others through the member.
inline __attribute__((always_inline)) void fn_vNeighbourOffset(const IRS2_CSplineActor *_poSelf, const IRS2_CSplineActor *_poOther,
                                                               f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const i32x iA = _poSelf->m_iActorIndex, iB = _poOther->m_iActorIndex;
    if (iA >= 0 && iB >= 0 && s_fn_bSearchedOffset(iA, iB, _rfLongitudinal, _rfLateral))
        return;
    _poSelf->m_fn_vGetRelativePosition(_poOther, _rfLongitudinal, _rfLateral);
}

// Whether slot _iSlot of an actor holds the offset the search measured for its neighbour
// _poOther in this step: then the cache answers the same for the pair.
inline __attribute__((always_inline)) bool fn_bKeptOffset(const IRS2_CSplineActor *_poSelf, i32x _iSlot,
                                                          const IRS2_CSplineActor *_poOther)
{
    return _poSelf->m_apoNeighbourOffsetOf[_iSlot] == _poOther && _poSelf->m_auiNeighbourOffsetStep[_iSlot] == s_uiStep;
}

// fn_vNeighbourOffset of the neighbour in slot _iSlot, from the slot when it keeps it.
inline __attribute__((always_inline)) void fn_vSlotOffset(const IRS2_CSplineActor *_poSelf, i32x _iSlot,
                                                          const IRS2_CSplineActor *_poOther, f32x &_rfLongitudinal,
                                                          f32x &_rfLateral)
{
    if (fn_bKeptOffset(_poSelf, _iSlot, _poOther))
    {
        _rfLongitudinal = _poSelf->m_afNeighbourOffsetX[_iSlot];
        _rfLateral = _poSelf->m_afNeighbourOffsetY[_iSlot];
        return;
    }
    fn_vNeighbourOffset(_poSelf, _poOther, _rfLongitudinal, _rfLateral);
}

const f32x s_fForceLimit = 10000.0f;

void s_fn_vCheckForce(f32x _fValue)
{
    ZV_ASSERT(-s_fForceLimit < _fValue && _fValue < s_fForceLimit, "invalid force...");
}

// A slot taken by a new actor must not answer with the offsets of the one that held it.
void s_fn_vForgetIndex(i32x _iIndex)
{
    s_a256_oMark[_iIndex] = SSearchMark{};
    s_a256_oRepulsionAhead[_iIndex].m_uiStep = 0;
    for (SSearchEdges &roEdges : s_a16_oSearchEdges)
        for (i32x &riEdge : roEdges.m_a2_iEdge)
            if (riEdge == _iIndex)
                riEdge = -1;
    for (i32x i = 0; i < s_iMaxActors; ++i)
        s_a256_a256_oPair[std::min(i, _iIndex)][std::max(i, _iIndex)].m_uiComputedStep = 0;
}

using IRS2_KeptWidthState::s_fn_roKeptWidth;
using IRS2_KeptWidthState::SKeptWidth;

// s_fn_fRoadWidth when the slot does not keep the position: read from the spline and kept.
[[gnu::noinline]] f32x s_fn_fReadRoadWidth(SKeptWidth &_roKept, ui32x _uiBits, f32x _fPosition)
{
    const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
    if (!poSpline)
        return 0.0f;
    _roKept = {_uiBits, poSpline->fnGetRoadWidth(_fPosition)};
    return _roKept.m_fWidth;
}

// Asked for every rider of every search: the kept answer is read inline. The table holds the
// current generation's slots only, written while this spline was current (none is kept without
// a spline), so a slot answers before the spline is looked up.
inline __attribute__((always_inline)) f32x s_fn_fRoadWidth(f32x _fPosition)
{
    const unsigned uiGeneration = IRS2_fn_uiGetCurrentSplineGeneration();
    const ui32x uiBits = std::bit_cast<ui32x>(_fPosition);
    SKeptWidth &ro = s_fn_roKeptWidth(uiBits, uiGeneration);
    if (ro.m_uiBits == uiBits)
        return ro.m_fWidth;
    return s_fn_fReadRoadWidth(ro, uiBits, _fPosition);
}
} // namespace

void IRS2_CSplineActor::s_fn_vInitRaceTables()
{
    for (i32x i = 0; i < eSplineActorKind_Number; ++i)
        for (i32x j = 0; j < eSplineActorKind_Number; ++j)
            s_a4_a4_fRepulsion[i][j] = 1.0f;
    // Riders are not pushed by vehicles; vehicles are pushed by riders.
    s_a4_a4_fRepulsion[eSplineActorKind_Cyclist][eSplineActorKind_LargeVehicle] = 0.0f;
    s_a4_a4_fRepulsion[eSplineActorKind_Cyclist][eSplineActorKind_SmallVehicle] = 0.0f;
}

IRS2_CSplineActor::IRS2_CSplineActor(eSplineActorKind _eKind, f32x _fExtent0, f32x _fExtent1, f32x _fExtent2,
                                     f32x _fExtent3)
    : m_fSplinePosition(0.0f), m_fSpeed(0.0f), m_fSplineAcceleration(0.0f), m_fLine(0.0f),
      m_afExtent{_fExtent0, _fExtent1, _fExtent2, _fExtent3}, m_fSmoothedRepulsionX(0.0f),
      m_fSmoothedRepulsionY(0.0f), m_iActorIndex(-1), m_eKind(_eKind), m_fForceX(0.0f), m_fForceY(0.0f),
      m_bShelterDone(0), m_fShelter(0.0f), m_apoNeighbour{nullptr, nullptr, nullptr, nullptr},
      m_afNeighbourDistance{200.0f, 200.0f, 200.0f, 200.0f},
      m_afNeighbourSquaredDistance{40000.0f, 40000.0f, 40000.0f, 40000.0f},
      m_apoNeighbourOffsetOf{nullptr, nullptr, nullptr, nullptr}, m_afNeighbourOffsetX{0.0f, 0.0f, 0.0f, 0.0f},
      m_afNeighbourOffsetY{0.0f, 0.0f, 0.0f, 0.0f}, m_auiNeighbourOffsetStep{0u, 0u, 0u, 0u},
      m_aeNeighbourKind{eSplineActorKind_Cyclist, eSplineActorKind_Cyclist, eSplineActorKind_Cyclist,
                        eSplineActorKind_Cyclist},
      m_eWishMode(IRS2_WISH_Power),
      m_fWishPower(0.0f), m_poWishTarget(nullptr), m_fWishLongitudinalOffset(0.0f), m_fWishLateralOffset(0.0f),
      m_fWishLongitudinalTolerance(0.0f), m_fWishLateralTolerance(0.0f)
{
    const bool bKnownKind = _eKind >= 0 && _eKind < eSplineActorKind_Number;
    ZV_ASSERT(bKnownKind, fn_szFormat("spline actor kind %d", i32x(_eKind)));
    if (!bKnownKind)
        m_eKind = eSplineActorKind_Cyclist;

    // The first actor of a race: the process-wide tables are filled anew.
    if (s_iNumActors == 0)
        s_fn_vInitRaceTables();
    for (i32x i = 0; i < s_iMaxActors; ++i)
        if (s_a256_poActor[i] == nullptr)
        {
            s_a256_poActor[i] = this;
            m_iActorIndex = i;
            ++s_iNumActors;
            s_fn_vForgetIndex(i);
            return;
        }
    // Outside the registry the actor still moves and feels its neighbours, its pair offsets
    // computed anew at each request; only the all-shelters step does not reach it.
    Log::m_fn_poSetLocation(__LINE__, __FILE__)
        ->m_fn_poPrintLine("[server] error: %d spline actors already live, one more is not registered", s_iMaxActors);
}

IRS2_CSplineActor::~IRS2_CSplineActor()
{
    if (m_iActorIndex >= 0 && m_iActorIndex < s_iMaxActors && s_a256_poActor[m_iActorIndex] == this)
    {
        s_a256_poActor[m_iActorIndex] = nullptr;
        --s_iNumActors;
        s_fn_vForgetIndex(m_iActorIndex);
    }
    // Whoever followed this actor must not follow a destroyed one.
    for (i32x i = 0; i < s_iMaxActors; ++i)
        if (IRS2_CSplineActor *poActor = s_a256_poActor[i])
        {
            if (poActor->m_poWishTarget == this)
                poActor->m_poWishTarget = nullptr;
            for (IRS2_CSplineActor *&rpoNeighbour : poActor->m_apoNeighbour)
                if (rpoNeighbour == this)
                    rpoNeighbour = nullptr;
            // An actor built later at this address must not find this one's offsets.
            for (const IRS2_CSplineActor *&rpoOffsetOf : poActor->m_apoNeighbourOffsetOf)
                if (rpoOffsetOf == this)
                    rpoOffsetOf = nullptr;
        }
}

i32x IRS2_CSplineActor::s_fn_iGetNumActors()
{
    return s_iNumActors;
}

IRS2_CSplineActor *IRS2_CSplineActor::s_fn_poGetActor(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < s_iMaxActors ? s_a256_poActor[_iIndex] : nullptr;
}

i32x IRS2_CSplineActor::s_fn_iGetNumRelativeComputations()
{
    return s_iNumComputations;
}

ui32x IRS2_CSplineActor::s_fn_uiGetCacheStep()
{
    return s_uiStep;
}

void IRS2_CSplineActor::s_fn_vClearRelativeCache()
{
    if (++s_uiStep == 0)
    {
        for (auto &ra256_oRow : s_a256_a256_oPair)
            for (SPairOffset &roPair : ra256_oRow)
                roPair.m_uiComputedStep = 0;
        for (SSearchMark &roMark : s_a256_oMark)
            roMark.m_uiStep = 0;
        for (SRepulsionAhead &roAhead : s_a256_oRepulsionAhead)
            roAhead.m_uiStep = 0;
        for (IRS2_CSplineActor *poActor : s_a256_poActor)
            if (poActor)
                for (ui32x &ruiStep : poActor->m_auiNeighbourOffsetStep)
                    ruiStep = 0;
        s_uiRiderPairStep = 0;
        for (SSearchEdges &roEdges : s_a16_oSearchEdges)
            roEdges.m_uiStep = 0;
        s_uiRiderEdgePairStep = 0;
        s_uiStep = 1;
    }
}

void IRS2_CSplineActor::s_fn_vComputeRelativePosition(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB,
                                                      f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const bool bEdgeA = _poA->m_eKind == eSplineActorKind_RoadEdge;
    const bool bEdgeB = _poB->m_eKind == eSplineActorKind_RoadEdge;
    if (!bEdgeA && !bEdgeB)
    {
        _rfLongitudinal = _poB->m_fSplinePosition - _poA->m_fSplinePosition;
        _rfLateral = s_fn_fRoadWidth(_poA->m_fSplinePosition) * (_poB->m_fLine - _poA->m_fLine);
    }
    else if (bEdgeA && !bEdgeB)
    {
        _rfLongitudinal = 0.0f;
        _rfLateral = s_fn_fRoadWidth(_poB->m_fSplinePosition) * (_poB->m_fLine - _poA->m_fLine);
    }
    else if (bEdgeA && bEdgeB)
    {
        _rfLongitudinal = 0.0f;
        _rfLateral = _poB->m_fLine > _poA->m_fLine ? 200.0f : -200.0f;
    }
    else
    {
        // The edge's offset to A, negated, worked out here rather than by asking the other way.
        const f32x fLongitudinal = 0.0f, fLateral = s_fn_fRoadWidth(_poA->m_fSplinePosition) * (_poA->m_fLine - _poB->m_fLine);
        _rfLongitudinal = -fLongitudinal;
        _rfLateral = -fLateral;
    }
}

void IRS2_CSplineActor::m_fn_vGetRelativePosition(const IRS2_CSplineActor *_poOther, f32x &_rfLongitudinal,
                                                  f32x &_rfLateral) const
{
    // A neighbour of this step (the actor followed is often one) answers from his slot.
    for (i32x iSlot = 0; iSlot < 4; ++iSlot)
        if (fn_bKeptOffset(this, iSlot, _poOther))
        {
            _rfLongitudinal = m_afNeighbourOffsetX[iSlot];
            _rfLateral = m_afNeighbourOffsetY[iSlot];
            return;
        }
    // The rest is out of line in stages, each ending in a jump to the next: the answers from the
    // search's marks and the pair table save (almost) no registers.
    static constexpr auto fn_vComputeAndKeep = [](const IRS2_CSplineActor *_poSelf, const IRS2_CSplineActor *_poOtherActor,
                                       SPairOffset *_poPair, f32x &_rfDx, f32x &_rfDy) __attribute__((noinline)) {
        if (_poPair && fn_bSearchedEdgePair(_poSelf, _poOtherActor, _rfDx, _rfDy))
            return;
        s_fn_vComputeRelativePosition(_poSelf, _poOtherActor, _rfDx, _rfDy);
        ++s_iNumComputations;
        if (!_poPair)
            return;
        if (s_fn_bRiderPair(_poSelf, _poOtherActor))
            s_uiRiderPairStep = s_uiStep;
        if (fn_bRiderEdgePair(_poSelf, _poOtherActor))
            s_uiRiderEdgePairStep = s_uiStep;
        // An actor measured against himself keeps the negation: the way back was written last.
        const bool bForward = _poSelf->m_iActorIndex < _poOtherActor->m_iActorIndex;
        _poPair->m_fLongitudinal = bForward ? _rfDx : -_rfDx;
        _poPair->m_fLateral = bForward ? _rfDy : -_rfDy;
        _poPair->m_uiComputedStep = s_uiStep;
    };
    // Two registered riders, the pair not kept (most of what is computed): what the above does
    // for them, without its tests of kinds (no edge, a rider pair).
    static constexpr auto fn_vComputeAndKeepRiders = [](const IRS2_CSplineActor *_poSelf, const IRS2_CSplineActor *_poOtherActor,
                                             SPairOffset *_poPair, f32x &_rfDx, f32x &_rfDy) __attribute__((noinline)) {
        _rfDx = _poOtherActor->m_fSplinePosition - _poSelf->m_fSplinePosition;
        _rfDy = s_fn_fRoadWidth(_poSelf->m_fSplinePosition) * (_poOtherActor->m_fLine - _poSelf->m_fLine);
        ++s_iNumComputations;
        s_uiRiderPairStep = s_uiStep;
        const bool bForward = _poSelf->m_iActorIndex < _poOtherActor->m_iActorIndex;
        _poPair->m_fLongitudinal = bForward ? _rfDx : -_rfDx;
        _poPair->m_fLateral = bForward ? _rfDy : -_rfDy;
        _poPair->m_uiComputedStep = s_uiStep;
    };
    // The pair table, then the computation (the search's marks did not answer).
    static constexpr auto fn_vAskTable = [](const IRS2_CSplineActor *_poSelf, const IRS2_CSplineActor *_poOtherActor, i32x _iA,
                                            i32x _iB, f32x &_rfDx, f32x &_rfDy) __attribute__((noinline)) {
        SPairOffset *poPair = &s_a256_a256_oPair[std::min(_iA, _iB)][std::max(_iA, _iB)];
        if (poPair->m_uiComputedStep == s_uiStep)
        {
            const bool bForward = _iA <= _iB;
            _rfDx = bForward ? poPair->m_fLongitudinal : -poPair->m_fLongitudinal;
            _rfDy = bForward ? poPair->m_fLateral : -poPair->m_fLateral;
            return;
        }
        if (_poSelf->m_eKind == eSplineActorKind_Cyclist && _poOtherActor->m_eKind == eSplineActorKind_Cyclist)
            return fn_vComputeAndKeepRiders(_poSelf, _poOtherActor, poPair, _rfDx, _rfDy);
        return fn_vComputeAndKeep(_poSelf, _poOtherActor, poPair, _rfDx, _rfDy);
    };
    static constexpr auto fn_vAskPair = [](const IRS2_CSplineActor *_poSelf, const IRS2_CSplineActor *_poOtherActor, f32x &_rfDx,
                                f32x &_rfDy) __attribute__((noinline)) {
        const i32x iA = _poSelf->m_iActorIndex, iB = _poOtherActor->m_iActorIndex;
        if (iA < 0 || iB < 0)
            return fn_vComputeAndKeep(_poSelf, _poOtherActor, nullptr, _rfDx, _rfDy);
        if (s_fn_bSearchedOffset(iA, iB, _rfDx, _rfDy))
            return;
        return fn_vAskTable(_poSelf, _poOtherActor, iA, iB, _rfDx, _rfDy);
    };
    fn_vAskPair(this, _poOther, _rfLongitudinal, _rfLateral);
}

void IRS2_CSplineActor::m_fn_vGetRelativePositionAtWidth(const IRS2_CSplineActor *_poOther, f32x _fRoadWidth,
                                                         f32x &_rfLongitudinal, f32x &_rfLateral) const
{
    const i32x iA = m_iActorIndex, iB = _poOther->m_iActorIndex;
    const bool bCached = iA >= 0 && iB >= 0;
    if (bCached && s_fn_bSearchedOffset(iA, iB, _rfLongitudinal, _rfLateral))
        return;
    SPairOffset *poPair = bCached ? &s_a256_a256_oPair[std::min(iA, iB)][std::max(iA, iB)] : nullptr;
    if (poPair && poPair->m_uiComputedStep == s_uiStep)
    {
        const bool bForward = iA <= iB;
        _rfLongitudinal = bForward ? poPair->m_fLongitudinal : -poPair->m_fLongitudinal;
        _rfLateral = bForward ? poPair->m_fLateral : -poPair->m_fLateral;
        return;
    }
    if (poPair && fn_bSearchedEdgePair(this, _poOther, _rfLongitudinal, _rfLateral))
        return;
    _rfLongitudinal = _poOther->m_fSplinePosition - m_fSplinePosition;
    _rfLateral = _fRoadWidth * (_poOther->m_fLine - m_fLine);
    ++s_iNumComputations;
    if (!poPair)
        return;
    if (s_fn_bRiderPair(this, _poOther))
        s_uiRiderPairStep = s_uiStep;
    if (fn_bRiderEdgePair(this, _poOther))
        s_uiRiderEdgePairStep = s_uiStep;
    // An actor measured against himself keeps the negation: the way back was written last.
    poPair->m_fLongitudinal = iA < iB ? _rfLongitudinal : -_rfLongitudinal;
    poPair->m_fLateral = iA < iB ? _rfLateral : -_rfLateral;
    poPair->m_uiComputedStep = s_uiStep;
}

namespace
{
// m_fn_vGetEdgeOffsetAtWidth of actor _iA (no edge, at line _fLine) against the edge (_iB, at
// _fEdgeLine), both registered, in the cache's step _uiStep; a computation is counted in
// _riComputed (the caller's count of a whole list, added up once).
inline void fn_vEdgeOffsetAtWidth(i32x _iA, f32x _fLine, i32x _iB, f32x _fEdgeLine, f32x _fRoadWidth, ui32x _uiStep,
                                  i32x &_riComputed, f32x &_rfLongitudinal, f32x &_rfLateral)
{
    const i32x iA = _iA, iB = _iB;
    // No search takes a road edge, so the pair is never answered from the search's marks.
    SPairOffset &roPair = s_a256_a256_oPair[std::min(iA, iB)][std::max(iA, iB)];
    const bool bForward = iA <= iB;
    if (roPair.m_uiComputedStep == _uiStep)
    {
        _rfLongitudinal = bForward ? roPair.m_fLongitudinal : -roPair.m_fLongitudinal;
        _rfLateral = bForward ? roPair.m_fLateral : -roPair.m_fLateral;
        return;
    }
    if (fn_bSearchedEdgeOffset(iA, iB, _rfLongitudinal, _rfLateral))
        return;
    // The edge's offset to this actor, negated (a zero along the route included).
    const f32x fLongitudinal = 0.0f, fLateral = _fRoadWidth * (_fLine - _fEdgeLine);
    _rfLongitudinal = -fLongitudinal;
    _rfLateral = -fLateral;
    ++_riComputed;
    // (The actor is not known to be a rider here: any such write stops the searches' keeping.)
    s_uiRiderEdgePairStep = _uiStep;
    roPair.m_fLongitudinal = iA < iB ? _rfLongitudinal : -_rfLongitudinal;
    roPair.m_fLateral = iA < iB ? _rfLateral : -_rfLateral;
    roPair.m_uiComputedStep = _uiStep;
}
} // namespace

void IRS2_CSplineActor::m_fn_vGetEdgeOffsetAtWidth(const IRS2_CSplineActor *_poEdge, f32x _fRoadWidth,
                                                    f32x &_rfLongitudinal, f32x &_rfLateral) const
{
    ZV_ASSERT(m_iActorIndex >= 0 && _poEdge->m_iActorIndex >= 0 && m_eKind != eSplineActorKind_RoadEdge &&
                  _poEdge->m_eKind == eSplineActorKind_RoadEdge,
              "edge offset of two registered actors, the other an edge");
    fn_vEdgeOffsetAtWidth(m_iActorIndex, m_fLine, _poEdge->m_iActorIndex, _poEdge->m_fLine, _fRoadWidth, s_uiStep,
                          s_iNumComputations, _rfLongitudinal, _rfLateral);
}

namespace
{
// s_fn_vGetEdgeOffsetsAtWidths for iEdges edges, each rider read once for all of them (a rider's
// pairs with different edges are different records, so the order in which they are made
// changes nothing).
template <i32x iEdges>
inline void fn_vEdgeOffsetsAtWidths(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, const IRS2_CSplineActor *const *_ppoEdges,
                                    const f32x *_pfWidths, f32x *const *_ppfLongitudinal, f32x *const *_ppfLateral,
                                    ui32x _uiStep, i32x &_riComputed)
{
    // The edges, the step and the count held in locals for the whole list (the stores into the
    // cache and the answers would otherwise make each of them read or written again per actor).
    i32x aiEdge[iEdges];
    f32x afEdgeLine[iEdges];
    f32x *apfLongitudinal[iEdges], *apfLateral[iEdges];
    for (i32x e = 0; e < iEdges; ++e)
    {
        ZV_ASSERT(_ppoEdges[e]->m_iActorIndex >= 0 && _ppoEdges[e]->m_eKind == eSplineActorKind_RoadEdge,
                  "edge offsets of a registered edge");
        aiEdge[e] = _ppoEdges[e]->m_iActorIndex;
        afEdgeLine[e] = _ppoEdges[e]->m_fLine;
        apfLongitudinal[e] = _ppfLongitudinal[e];
        apfLateral[e] = _ppfLateral[e];
    }
    i32x iComputed = 0;
    for (i32x i = 0; i < _iCount; ++i)
    {
        const IRS2_CSplineActor *poActor = _ppoActors[i];
        ZV_ASSERT(poActor->m_iActorIndex >= 0 && poActor->m_eKind != eSplineActorKind_RoadEdge,
                  "edge offset of two registered actors, the other an edge");
        const i32x iIndex = poActor->m_iActorIndex;
        const f32x fLine = poActor->m_fLine, fWidth = _pfWidths[i];
        for (i32x e = 0; e < iEdges; ++e)
        {
            f32x fLongitudinal, fLateral;
            fn_vEdgeOffsetAtWidth(iIndex, fLine, aiEdge[e], afEdgeLine[e], fWidth, _uiStep, iComputed, fLongitudinal, fLateral);
            apfLongitudinal[e][i] = fLongitudinal;
            apfLateral[e][i] = fLateral;
        }
    }
    _riComputed += iComputed;
}

// The list just taken by this step's latest search, in its order and with the widths it took,
// before any rider's offset from an edge was written to the pair table in the step: each offset
// is worked out here as the table's way would and left with the rider's mark and the search's
// edges, for the later asks, instead of being written to the table (a record per rider and
// edge, every step). False, with the outputs to be overwritten, when the list is not such.
// With bTaken the list is the one the latest s_fn_bTakeSearchList took whole, with its widths:
// every rider's mark is the one just made for him, and is not looked at again.
template <i32x iEdges, bool bTaken>
inline bool fn_bKeepEdgeOffsets(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, const IRS2_CSplineActor *const *_ppoEdges,
                                const f32x *_pfWidths, f32x *const *_ppfLongitudinal, f32x *const *_ppfLateral)
{
    const ui32x uiStep = s_uiStep, uiSearch = s_uiSearch;
    SSearchEdges &roEdges = s_a16_oSearchEdges[uiSearch % s_iKeptSearchEdges];
    // A record of this step still answers for its search.
    if (s_uiRiderEdgePairStep == uiStep || roEdges.m_uiStep == uiStep)
        return false;
    // Two edges of one index would be one pair computed once.
    if (iEdges == 2 && _ppoEdges[0]->m_iActorIndex == _ppoEdges[iEdges - 1]->m_iActorIndex)
        return false;
    f32x afEdgeLine[iEdges];
    f32x *apfLongitudinal[iEdges], *apfLateral[iEdges];
    for (i32x e = 0; e < iEdges; ++e)
    {
        if (_ppoEdges[e]->m_iActorIndex < 0 || _ppoEdges[e]->m_eKind != eSplineActorKind_RoadEdge)
            return false;
        afEdgeLine[e] = _ppoEdges[e]->m_fLine;
        apfLongitudinal[e] = _ppfLongitudinal[e];
        apfLateral[e] = _ppfLateral[e];
    }
    i32x i = 0;
    // Taken, no mark is looked at: four riders at a time, lane by lane the operations below.
    if constexpr (bTaken)
    {
        using IRS2_RaceMath::fn_f4Load;
        using IRS2_RaceMath::fn_f4Splat;
        using IRS2_RaceMath::tdF4;
        for (; i + 4 <= _iCount; i += 4)
        {
            const tdF4 fLine = {_ppoActors[i]->m_fLine, _ppoActors[i + 1]->m_fLine, _ppoActors[i + 2]->m_fLine,
                                _ppoActors[i + 3]->m_fLine};
            const tdF4 fWidth = fn_f4Load(_pfWidths + i);
            for (i32x e = 0; e < iEdges; ++e)
            {
                const tdF4 fLongitudinal = fn_f4Splat(0.0f), fLateral = fWidth * (fLine - fn_f4Splat(afEdgeLine[e]));
                const tdF4 fNegLongitudinal = -fLongitudinal, fNegLateral = -fLateral;
                std::memcpy(apfLongitudinal[e] + i, &fNegLongitudinal, sizeof(fNegLongitudinal));
                std::memcpy(apfLateral[e] + i, &fNegLateral, sizeof(fNegLateral));
            }
        }
    }
    for (; i < _iCount; ++i)
    {
        const IRS2_CSplineActor *poActor = _ppoActors[i];
        const f32x fLine = poActor->m_fLine, fWidth = _pfWidths[i];
        if constexpr (!bTaken)
        {
            const i32x iIndex = poActor->m_iActorIndex;
            if (iIndex < 0)
                return false;
            const SSearchMark &roMark = s_a256_oMark[iIndex];
            if (roMark.m_uiStep != uiStep || roMark.m_uiSearch != uiSearch || roMark.m_iOrder != i ||
                std::bit_cast<ui32x>(roMark.m_fWidth) != std::bit_cast<ui32x>(fWidth) ||
                std::bit_cast<ui32x>(roMark.m_fLine) != std::bit_cast<ui32x>(fLine))
                return false;
        }
        for (i32x e = 0; e < iEdges; ++e)
        {
            const f32x fLongitudinal = 0.0f, fLateral = fWidth * (fLine - afEdgeLine[e]);
            apfLongitudinal[e][i] = -fLongitudinal;
            apfLateral[e][i] = -fLateral;
        }
    }
    roEdges = {uiStep, uiSearch, _iCount, {-1, -1}, {0.0f, 0.0f}};
    for (i32x e = 0; e < iEdges; ++e)
    {
        roEdges.m_a2_iEdge[e] = _ppoEdges[e]->m_iActorIndex;
        roEdges.m_a2_fLine[e] = afEdgeLine[e];
    }
    s_iNumComputations += _iCount * iEdges;
    return true;
}
} // namespace

void IRS2_CSplineActor::s_fn_vGetEdgeOffsetsAtWidths(IRS2_CSplineActor *const *_ppoActors, i32x _iCount,
                                                     const IRS2_CSplineActor *const *_ppoEdges, i32x _iEdges,
                                                     const f32x *_pfWidths, f32x *const *_ppfLongitudinal,
                                                     f32x *const *_ppfLateral, bool _bTaken)
{
    ZV_ASSERT(_iEdges == 1 || _iEdges == 2, "edge offsets of one or two edges");
    const bool bKept =
        _bTaken ? (_iEdges == 2 ? fn_bKeepEdgeOffsets<2, true>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral)
                                : fn_bKeepEdgeOffsets<1, true>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral))
                : (_iEdges == 2 ? fn_bKeepEdgeOffsets<2, false>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral)
                                : fn_bKeepEdgeOffsets<1, false>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral));
    if (bKept)
        return;
    i32x iComputed = 0;
    if (_iEdges == 2)
        fn_vEdgeOffsetsAtWidths<2>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral, s_uiStep, iComputed);
    else if (_iEdges == 1)
        fn_vEdgeOffsetsAtWidths<1>(_ppoActors, _iCount, _ppoEdges, _pfWidths, _ppfLongitudinal, _ppfLateral, s_uiStep, iComputed);
    s_iNumComputations += iComputed;
}

f32x IRS2_CSplineActor::s_fn_fGetRoadWidth(f32x _fPosition)
{
    return s_fn_fRoadWidth(_fPosition);
}

namespace
{
// s_fn_bTakeSearchList's walk, with or without a route (bRoute). Each width is the kept one; those
// not kept are read from the route after the walk, in the list's order, and written to the
// widths and the marks then (the walk makes no call, so its registers stay its own; a width is
// the same whenever it is read). The kept widths are made ready before the walk (its stores of
// the taken flags could otherwise be the readiness flag's, read again per rider).
template <bool bRoute>
inline bool fn_bTakeList(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x *_pfWidths, bool *_pbTaken, ui32x _uiStep,
                         ui32x _uiSearch, unsigned _uiGeneration)
{
    if constexpr (bRoute)
        IRS2_KeptWidthState::s_fn_vKeptWidthsFor(_uiGeneration);
    i32x aiNotKept[s_iMaxActors + 2];
    i32x iNotKept = 0;
    // One walk: a rider already taken in this step (by another search, or listed twice) has
    // pairs answered another way, and the marks made so far are dropped (none was of this step
    // before) for the cache to answer.
    for (i32x i = 0; i < _iCount; ++i)
    {
        const IRS2_CSplineActor *poActor = _ppoActors[i];
        const i32x iIndex = poActor->m_iActorIndex;
        if (iIndex >= 0 && s_a256_oMark[iIndex].m_uiStep == _uiStep)
        {
            for (i32x k = 0; k < i; ++k)
                if (_pbTaken[k])
                    s_a256_oMark[_ppoActors[k]->m_iActorIndex].m_uiStep = 0;
            return false;
        }
        const f32x fPosition = poActor->m_fSplinePosition;
        f32x fWidth = 0.0f;
        if constexpr (bRoute)
        {
            const ui32x uiBits = std::bit_cast<ui32x>(fPosition);
            const SKeptWidth &ro = IRS2_KeptWidthState::s_fn_roKeptWidthSlot(uiBits);
            const bool bKept = ro.m_uiBits == uiBits;
            fWidth = ro.m_fWidth;
            aiNotKept[iNotKept] = i;
            iNotKept += !bKept;
        }
        _pfWidths[i] = fWidth;
        const bool bTaken = iIndex >= 0 && poActor->m_eKind == eSplineActorKind_Cyclist;
        _pbTaken[i] = bTaken;
        if (bTaken)
            s_a256_oMark[iIndex] = {_uiStep, _uiSearch, i, fPosition, poActor->m_fLine, fWidth};
    }
    for (i32x k = 0; k < iNotKept; ++k)
    {
        const i32x i = aiNotKept[k];
        const f32x fWidth = s_fn_fRoadWidth(_ppoActors[i]->m_fSplinePosition);
        _pfWidths[i] = fWidth;
        if (_pbTaken[i])
            s_a256_oMark[_ppoActors[i]->m_iActorIndex].m_fWidth = fWidth;
    }
    return true;
}
} // namespace

bool IRS2_CSplineActor::s_fn_bTakeSearchList(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x *_pfWidths,
                                              bool *_pbTaken)
{
    // (A list longer than the actors alive lists one twice.)
    if (s_uiRiderPairStep == s_uiStep || _iCount > s_iMaxActors)
        return false;
    // The step, the search, the route and its generation held for the whole list (the marks'
    // stores would otherwise make them read again per rider; s_fn_fRoadWidth per rider asks for
    // the route and its generation too).
    const ui32x uiStep = s_uiStep;
    const ui32x uiSearch = ++s_uiSearch;
    const CSpline *poSpline = IRS2_fn_poGetCurrentSpline();
    const unsigned uiGeneration = IRS2_fn_uiGetCurrentSplineGeneration();
    return poSpline ? fn_bTakeList<true>(_ppoActors, _iCount, _pfWidths, _pbTaken, uiStep, uiSearch, uiGeneration)
                    : fn_bTakeList<false>(_ppoActors, _iCount, _pfWidths, _pbTaken, uiStep, uiSearch, uiGeneration);
}

void IRS2_CSplineActor::s_fn_vAddRelativeComputations(i32x _iCount)
{
    s_iNumComputations += _iCount;
}

void IRS2_CSplineActor::m_fn_vSetWishPower(f32x _fPower)
{
    m_eWishMode = IRS2_WISH_Power;
    m_fWishPower = _fPower;
}

void IRS2_CSplineActor::m_fn_vSetWishFollow(f32x _fPower, IRS2_CSplineActor *_poCyclist, f32x _fLongitudinalOffset,
                                            f32x _fLateralOffset)
{
    ZV_ASSERT(_poCyclist != nullptr, "fuck sa race...");
    ZV_ASSERT(_poCyclist != this, "fuck sa race...");
    m_eWishMode = IRS2_WISH_Follow;
    m_fWishPower = _fPower;
    m_poWishTarget = _poCyclist;
    m_fWishLongitudinalOffset = _fLongitudinalOffset;
    m_fWishLateralOffset = _fLateralOffset;
}

void IRS2_CSplineActor::m_fn_vSetWishFollowWindow(f32x _fPower, IRS2_CSplineActor *_poCyclist,
                                                  f32x _fLongitudinalOffset, f32x _fLateralOffset,
                                                  f32x _fLongitudinalTolerance, f32x _fLateralTolerance)
{
    ZV_ASSERT(_poCyclist != nullptr, "fuck sa race...");
    ZV_ASSERT(_poCyclist != this, "fuck sa race...");
    m_eWishMode = IRS2_WISH_FollowWindow;
    m_fWishPower = _fPower;
    m_poWishTarget = _poCyclist;
    m_fWishLongitudinalOffset = _fLongitudinalOffset;
    m_fWishLateralOffset = _fLateralOffset;
    m_fWishLongitudinalTolerance = _fLongitudinalTolerance;
    m_fWishLateralTolerance = _fLateralTolerance;
}

f32x IRS2_CSplineActor::m_fn_fGetNeighbourDistance(i32x _iSlot)
{
    if (_iSlot < 0 || _iSlot > 3)
        return 0.0f;
    if (m_afNeighbourDistance[_iSlot] < 0.0f)
        m_afNeighbourDistance[_iSlot] = std::sqrt(m_afNeighbourSquaredDistance[_iSlot]);
    return m_afNeighbourDistance[_iSlot];
}

void IRS2_CSplineActor::m_fn_vSetLine(f32x _fLine)
{
    ZV_ASSERT(0.0f <= _fLine && _fLine <= 1.0f, "wrong line");
    m_fLine = _fLine;
}

namespace
{
// The slots with a neighbour (iPresent) and those of them that keep his offset for this step
// (iKept), the four slots at once: a pointer is two lanes, equal when both halves are.
inline __attribute__((always_inline)) void fn_vSlotMasks(const IRS2_CSplineActor &_roActor, ui32x _uiStep,
                                                         IRS2_RaceMath::tdI4 &_riPresent, IRS2_RaceMath::tdI4 &_riKept)
{
    using IRS2_RaceMath::tdI4;
    static_assert(sizeof(_roActor.m_apoNeighbour) == 32 && sizeof(_roActor.m_apoNeighbourOffsetOf) == 32,
                  "four slots of 64-bit pointers");
    tdI4 iA01, iA23, iO01, iO23;
    std::memcpy(&iA01, &_roActor.m_apoNeighbour[0], 16);
    std::memcpy(&iA23, &_roActor.m_apoNeighbour[2], 16);
    std::memcpy(&iO01, &_roActor.m_apoNeighbourOffsetOf[0], 16);
    std::memcpy(&iO23, &_roActor.m_apoNeighbourOffsetOf[2], 16);
    const tdI4 iZero = {0, 0, 0, 0};
    const tdI4 iSame01 = iA01 == iO01, iSame23 = iA23 == iO23, iNull01 = iA01 == iZero, iNull23 = iA23 == iZero;
    const tdI4 iSame = __builtin_shufflevector(iSame01, iSame23, 0, 2, 4, 6) & __builtin_shufflevector(iSame01, iSame23, 1, 3, 5, 7);
    const tdI4 iNull = __builtin_shufflevector(iNull01, iNull23, 0, 2, 4, 6) & __builtin_shufflevector(iNull01, iNull23, 1, 3, 5, 7);
    tdI4 iStep;
    std::memcpy(&iStep, _roActor.m_auiNeighbourOffsetStep, 16);
    _riPresent = ~iNull;
    _riKept = _riPresent & iSame & (iStep == IRS2_RaceMath::fn_i4Splat(i32x(_uiStep)));
}

// Whether any lane of a mask is set.
inline bool fn_bAnyLane(IRS2_RaceMath::tdI4 _iMask)
{
#if defined(__SSE__)
    return _mm_movemask_ps(__m128(_iMask)) != 0;
#else
    return (_iMask[0] | _iMask[1] | _iMask[2] | _iMask[3]) != 0;
#endif
}

// The offsets of the neighbours in the slots of _iAsk and their repulsion factors (from the row
// of the asking actor's kind), asked in slot order (asking changes no slot's record). Out of
// line: after the step's search nearly every slot keeps its neighbour's offset.
[[gnu::noinline]] void fn_vAskSlotOffsets(const IRS2_CSplineActor *_poSelf, IRS2_RaceMath::tdI4 _iAsk, const f32x *_pfRow,
                                          IRS2_RaceMath::tdF4 &_rfDx, IRS2_RaceMath::tdF4 &_rfDy, IRS2_RaceMath::tdF4 &_rfK)
{
    for (i32x iSlot = 0; iSlot < 4; ++iSlot)
    {
        if (!_iAsk[iSlot])
            continue;
        const IRS2_CSplineActor *poNeighbour = _poSelf->m_apoNeighbour[iSlot];
        f32x fSlotDx = 0.0f, fSlotDy = 0.0f;
        fn_vNeighbourOffset(_poSelf, poNeighbour, fSlotDx, fSlotDy);
        _rfDx[iSlot] = fSlotDx;
        _rfDy[iSlot] = fSlotDy;
        _rfK[iSlot] = _pfRow[poNeighbour->m_eKind];
    }
}

// The pushes summed slot by slot with every partial sum checked (the assertions on).
[[gnu::noinline]] void fn_vSumCheckedPushes(IRS2_RaceMath::tdI4 _iPresent, IRS2_RaceMath::tdI4 _iPushed, IRS2_RaceMath::tdF4 _fPushX,
                                            IRS2_RaceMath::tdF4 _fPushY, IRS2_RaceMath::tdF4 _fForward, f32x &_rfX, f32x &_rfY)
{
    f32x fX = 0.0f, fY = 0.0f;
    for (i32x iSlot = 0; iSlot < 4; ++iSlot)
    {
        if (!_iPresent[iSlot])
            continue;
        if (_iPushed[iSlot])
        {
            fX -= _fPushX[iSlot];
            fY -= _fPushY[iSlot];
        }
        else
            fX += _fForward[iSlot];
        s_fn_vCheckForce(fX);
        s_fn_vCheckForce(fY);
    }
    _rfX = fX;
    _rfY = fY;
}
} // namespace

namespace
{
// The repulsion of an actor, compiled twice: for any processor, and for those with AVX2 (the same
// operations on the same lanes in the same order, in three-operand forms; no fused multiply-add).
// With t_bKeptUnchecked the caller found every slot with a neighbour keeping his offset for the
// step and the assertions off: the body then makes no call. Answers the two parts in lanes 0 and
// 1 as well. Without t_bMoveOn the smoothed state is left as it was (worked out ahead).
template <bool t_bKeptUnchecked, bool t_bMoveOn = true>
[[gnu::always_inline]] inline IRS2_RaceMath::tdF4 fn_f4RepulsionForce(IRS2_CSplineActor &_roActor, f32x &_rfLongitudinal, f32x &_rfLateral,
                                                      f32x _fDt)
{
    // The four slots' pushes are worked out side by side (a lane's operations are the scalar
    // ones in the same order), then summed slot by slot as before.
    using IRS2_RaceMath::fn_f4Load;
    using IRS2_RaceMath::fn_f4Pick;
    using IRS2_RaceMath::fn_f4Splat;
    using IRS2_RaceMath::tdF4;
    using IRS2_RaceMath::tdI4;
    const tdF4 fZero = {0.0f, 0.0f, 0.0f, 0.0f}, fOne = {1.0f, 1.0f, 1.0f, 1.0f}, fThree = {3.0f, 3.0f, 3.0f, 3.0f};
    // The offsets the slots keep for this step are read four at once; a slot that does not keep
    // its neighbour's asks for it, in slot order.
    tdF4 fDx = fn_f4Load(_roActor.m_afNeighbourOffsetX), fDy = fn_f4Load(_roActor.m_afNeighbourOffsetY);
    tdI4 iPresent, iKept;
    fn_vSlotMasks(_roActor, s_uiStep, iPresent, iKept);
    // The factors of the kinds the slots keep (every kind is one of the four: the mask only keeps
    // an empty slot's read in the row).
    const f32x *pfRow = IRS2_CSplineActor::s_a4_a4_fRepulsion[_roActor.m_eKind];
    const eSplineActorKind *aeKind = _roActor.m_aeNeighbourKind;
    tdF4 fK = {pfRow[aeKind[0] & 3], pfRow[aeKind[1] & 3], pfRow[aeKind[2] & 3], pfRow[aeKind[3] & 3]};
    const tdI4 iAsk = iPresent & ~iKept;
    if (!t_bKeptUnchecked && fn_bAnyLane(iAsk))
    {
        // Copies asked through, so that the lanes stay in registers on the common way.
        tdF4 fAskDx = fDx, fAskDy = fDy, fAskK = fK;
        fn_vAskSlotOffsets(&_roActor, iAsk, pfRow, fAskDx, fAskDy, fAskK);
        fDx = fAskDx;
        fDy = fAskDy;
        fK = fAskK;
    }
    fK = fn_f4Pick(iPresent, fK, fZero);
    // The empty slots' lanes push with 0 from 0 as before (their sums are not read).
    fDx = fn_f4Pick(iPresent, fDx, fZero);
    fDy = fn_f4Pick(iPresent, fDy, fZero);
    // m_fn_fGetNeighbourDistance of the slots with a neighbour, the four roots taken at once;
    // 1 for the empty slots.
    const tdF4 fKeptDistance = fn_f4Load(_roActor.m_afNeighbourDistance);
    const tdF4 fDistance = fn_f4Pick(iPresent & (fKeptDistance < fZero),
                                     IRS2_RaceMath::fn_f4Sqrt(fn_f4Load(_roActor.m_afNeighbourSquaredDistance)), fKeptDistance);
    std::memcpy(_roActor.m_afNeighbourDistance, &fDistance, sizeof(fDistance));
    const tdF4 fD = fn_f4Pick(iPresent, fDistance, fOne);
    // 1 at one metre, growing slowly below it, nothing from 1.5 m.
    const tdF4 fBeyond = fD - fOne;
    const tdF4 fE = fn_f4Pick(fD >= fOne, fBeyond * tdF4{2.0f, 2.0f, 2.0f, 2.0f}, fBeyond / tdF4{7.0f, 7.0f, 7.0f, 7.0f});
    tdF4 fT = fOne - fE;
    // fn_vClampf to [0, 3], lane by lane.
    fT = fn_f4Pick(fZero >= fT, fZero, fn_f4Pick(fThree <= fT, fThree, fT));
    const tdF4 fTK = fT * fK;
    const tdF4 fPushX = fTK * fDx / fD, fPushY = fTK * fDy / fD;
    // Per slot: pushed away (1), pushed forward by 3k (2) or empty (0).
    const tdI4 iPushed = (fD > fZero) & (fK > fZero);
    const tdF4 fForward = fThree * fK;
    // The two sums side by side in lanes 0 and 1 (the other two lanes are not read).
    tdF4 fSum;
    const bool bChecked = !t_bKeptUnchecked && g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0;
    if (!bChecked)
    {
        // Nothing checks the partial sums: each slot takes off what it pushes, in slot order. A
        // forward push is taken off negated (x - (-f) is x + f to the bit) and a slot that pushes
        // nothing takes off +0 (x - 0 is x, a zero's sign kept).
        const tdF4 fTakeX = fn_f4Pick(iPushed, fPushX, fn_f4Pick(iPresent, -fForward, fZero));
        const tdF4 fTakeY = fn_f4Pick(iPushed, fPushY, fZero);
        const tdF4 fSlots01 = __builtin_shufflevector(fTakeX, fTakeY, 0, 4, 1, 5);
        const tdF4 fSlots23 = __builtin_shufflevector(fTakeX, fTakeY, 2, 6, 3, 7);
        fSum = fZero - fSlots01;
        fSum -= __builtin_shufflevector(fSlots01, fSlots01, 2, 3, 0, 1);
        fSum -= fSlots23;
        fSum -= __builtin_shufflevector(fSlots23, fSlots23, 2, 3, 0, 1);
    }
    else
    {
        f32x fX, fY;
        fn_vSumCheckedPushes(iPresent, iPushed, fPushX, fPushY, fForward, fX, fY);
        fSum = tdF4{fX, fY, 0.0f, 0.0f};
    }
    // Smoothed, the two side by side: (dt / 4 sum + smoothed / 2) / (dt + 1/2).
    tdF4 fSmoothed = {_roActor.m_fSmoothedRepulsionX, _roActor.m_fSmoothedRepulsionY, 0.0f, 0.0f};
    fSmoothed = (fn_f4Splat(_fDt * 0.25f) * fSum + fn_f4Splat(0.5f) * fSmoothed) / fn_f4Splat(_fDt + 0.5f);
    if constexpr (t_bMoveOn)
    {
        _roActor.m_fSmoothedRepulsionX = fSmoothed[0];
        _roActor.m_fSmoothedRepulsionY = fSmoothed[1];
    }
    _rfLongitudinal = fSmoothed[0];
    _rfLateral = fSmoothed[1];
    if (bChecked)
    {
        s_fn_vCheckForce(fSmoothed[0]);
        s_fn_vCheckForce(fSmoothed[1]);
    }
    return fSmoothed;
}

// Whether every slot with a neighbour keeps his offset for this step and the assertions are off:
// nearly always after the step's search.
[[gnu::always_inline]] inline bool fn_bRepulsionKeptUnchecked(const IRS2_CSplineActor &_roActor)
{
    IRS2_RaceMath::tdI4 iPresent, iKept;
    fn_vSlotMasks(_roActor, s_uiStep, iPresent, iKept);
    return !fn_bAnyLane(iPresent & ~iKept) && g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0;
}

// The two builds, one of them called through s_pfnRepulsion. Each takes the call-free body on the
// common way (no frame to set up, the pair left in registers) and hands the others on whole.
[[gnu::noinline]] void fn_vRepulsionForcePlainAny(IRS2_CSplineActor &_roActor, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    fn_f4RepulsionForce<false>(_roActor, _rfLongitudinal, _rfLateral, _fDt);
}

[[gnu::noinline]] IRS2_CSplineActor::tdForcePair fn_f2RepulsionForcePlain(IRS2_CSplineActor &_roActor, f32x _fDt)
{
    f32x fX, fY;
    if (!fn_bRepulsionKeptUnchecked(_roActor))
        fn_vRepulsionForcePlainAny(_roActor, fX, fY, _fDt);
    else
    {
        const IRS2_RaceMath::tdF4 fPush = fn_f4RepulsionForce<true>(_roActor, fX, fY, _fDt);
        return __builtin_shufflevector(fPush, fPush, 0, 1);
    }
    return IRS2_CSplineActor::tdForcePair{fX, fY};
}

[[gnu::noinline]] __attribute__((target("avx2"))) void fn_vRepulsionForceWideAny(IRS2_CSplineActor &_roActor, f32x &_rfLongitudinal,
                                                                                 f32x &_rfLateral, f32x _fDt)
{
    fn_f4RepulsionForce<false>(_roActor, _rfLongitudinal, _rfLateral, _fDt);
}

[[gnu::noinline]] __attribute__((target("avx2"))) IRS2_CSplineActor::tdForcePair fn_f2RepulsionForceWide(IRS2_CSplineActor &_roActor,
                                                                                                        f32x _fDt)
{
    f32x fX, fY;
    if (!fn_bRepulsionKeptUnchecked(_roActor))
        fn_vRepulsionForceWideAny(_roActor, fX, fY, _fDt);
    else
    {
        const IRS2_RaceMath::tdF4 fPush = fn_f4RepulsionForce<true>(_roActor, fX, fY, _fDt);
        return __builtin_shufflevector(fPush, fPush, 0, 1);
    }
    return IRS2_CSplineActor::tdForcePair{fX, fY};
}

// Whether the AVX2 build of the repulsion is taken: where the processor has it; tests narrow it.
const bool s_bWideRepulsionSupported = IRS2_RaceMath::fn_bHasAvx2();
bool s_bWideRepulsion = s_bWideRepulsionSupported;

// s_fn_vRepulsionsAhead, compiled for each build like the repulsion.
[[gnu::always_inline]] inline void fn_vRepulsionsAhead(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x _fDt)
{
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
        return;
    const ui32x uiStep = s_uiStep, uiDt = std::bit_cast<ui32x>(_fDt);
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_CSplineActor &roActor = *_ppoActors[i];
        const i32x iIndex = roActor.m_iActorIndex;
        if (iIndex < 0)
            continue;
        SRepulsionAhead &roAhead = s_a256_oRepulsionAhead[iIndex];
        IRS2_RaceMath::tdI4 iPresent, iKept;
        fn_vSlotMasks(roActor, uiStep, iPresent, iKept);
        if (fn_bAnyLane(iPresent & ~iKept))
        {
            roAhead.m_uiStep = 0;
            continue;
        }
        f32x fX, fY;
        const IRS2_RaceMath::tdF4 fPush = fn_f4RepulsionForce<true, false>(roActor, fX, fY, _fDt);
        roAhead.m_uiStep = uiStep;
        roAhead.m_uiDt = uiDt;
        roAhead.m_a2_uiFrom[0] = std::bit_cast<ui32x>(roActor.m_fSmoothedRepulsionX);
        roAhead.m_a2_uiFrom[1] = std::bit_cast<ui32x>(roActor.m_fSmoothedRepulsionY);
        roAhead.m_f2Push = __builtin_shufflevector(fPush, fPush, 0, 1);
    }
}

[[gnu::noinline]] void fn_vRepulsionsAheadPlain(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x _fDt)
{
    fn_vRepulsionsAhead(_ppoActors, _iCount, _fDt);
}

[[gnu::noinline]] __attribute__((target("avx2"))) void fn_vRepulsionsAheadWide(IRS2_CSplineActor *const *_ppoActors, i32x _iCount,
                                                                               f32x _fDt)
{
    fn_vRepulsionsAhead(_ppoActors, _iCount, _fDt);
}
} // namespace

void IRS2_CSplineActor::s_fn_vRepulsionsAhead(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x _fDt)
{
    if (s_bWideRepulsion)
        fn_vRepulsionsAheadWide(_ppoActors, _iCount, _fDt);
    else
        fn_vRepulsionsAheadPlain(_ppoActors, _iCount, _fDt);
}

IRS2_CSplineActor::tdForcePair IRS2_CSplineActor::m_fn_f2GetRepulsionForce(f32x _fDt)
{
    if (m_iActorIndex >= 0)
    {
        SRepulsionAhead &roAhead = s_a256_oRepulsionAhead[m_iActorIndex];
        if (roAhead.m_uiStep == s_uiStep && roAhead.m_uiDt == std::bit_cast<ui32x>(_fDt) &&
            roAhead.m_a2_uiFrom[0] == std::bit_cast<ui32x>(m_fSmoothedRepulsionX) &&
            roAhead.m_a2_uiFrom[1] == std::bit_cast<ui32x>(m_fSmoothedRepulsionY))
        {
            roAhead.m_uiStep = 0;
            m_fSmoothedRepulsionX = roAhead.m_f2Push[0];
            m_fSmoothedRepulsionY = roAhead.m_f2Push[1];
            return roAhead.m_f2Push;
        }
    }
    return s_pfnRepulsion(*this, _fDt);
}

// Set after the support above (the same file's order): the build the processor takes.
IRS2_CSplineActor::tdForcePair (*IRS2_CSplineActor::s_pfnRepulsion)(IRS2_CSplineActor &, f32x) =
    s_bWideRepulsionSupported ? fn_f2RepulsionForceWide : fn_f2RepulsionForcePlain;

bool IRS2_CSplineActor::s_fn_bUseWideRepulsion(bool _bWide)
{
    const bool bBefore = s_bWideRepulsion;
    s_bWideRepulsion = _bWide && s_bWideRepulsionSupported;
    s_pfnRepulsion = s_bWideRepulsion ? fn_f2RepulsionForceWide : fn_f2RepulsionForcePlain;
    return bBefore;
}

void IRS2_CSplineActor::m_fn_vGetRepulsionForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt)
{
    const tdForcePair fPush = s_pfnRepulsion(*this, _fDt);
    _rfLongitudinal = fPush[0];
    _rfLateral = fPush[1];
}

namespace
{
// The overtaking push, the actor's sprint asked through _fn_bSprinting only when he is pushed.
// With t_bKept the caller found the actor ahead's offset kept in his slot for the step and his
// distance known: the body then makes no call.
template <bool t_bKept = false, class TSprinting>
inline __attribute__((always_inline)) void fn_vOvertakeForce(IRS2_CSplineActor &_roActor, f32x &_rfLongitudinal, f32x &_rfLateral,
                                                             TSprinting _fn_bSprinting)
{
    _rfLongitudinal = 0.0f;
    _rfLateral = 0.0f;
    const IRS2_CSplineActor *poAhead = _roActor.m_apoNeighbour[2];
    if (poAhead == nullptr || poAhead->m_eKind == eSplineActorKind_RoadEdge)
        return;
    const f32x fDistance = t_bKept ? _roActor.m_afNeighbourDistance[2] : _roActor.m_fn_fGetNeighbourDistance(2);
    const f32x fCloseness = 1.0f - fn_fGetRatio(fDistance, 2.0f, 6.0f);
    const f32x fClosing = fn_fGetRatio(_roActor.m_fSpeed - poAhead->m_fSpeed, 0.0f, 6.0f);
    const f32x fEagerness =
        _roActor.m_eWishMode == IRS2_WISH_Power ? fn_fGetRatio(_roActor.m_fWishPower - poAhead->m_fWishPower, 0.0f, 10.0f) : 0.0f;
    f32x fR = (fEagerness + fClosing) * fCloseness * 0.5f;
    if (fR > 1.0f)
        fR = 1.0f;
    // A zero share (a rider not closing in, or too far) gives the same signed zero at either
    // strength: the rider's sprint is asked only when he is pushed.
    const f32x fK = fR != 0.0f && _roActor.m_eKind == eSplineActorKind_Cyclist && _fn_bSprinting() ? 2.0f : 0.75f;
    f32x fDx = 0.0f, fDy = 0.0f;
    if (t_bKept)
        fDy = _roActor.m_afNeighbourOffsetY[2];
    else
        fn_vSlotOffset(&_roActor, 2, poAhead, fDx, fDy);
    // Away from the side the actor ahead is on: the sign flipped, not branched on (the same bits
    // as the negated product, a zero's and a NaN's sign included).
    _rfLateral = std::bit_cast<f32x>(std::bit_cast<ui32x>(fR * fK) ^ (ui32x(fDy > 0.0f) << 31));
}

// The same for an actor told his sprint state, whole.
[[gnu::noinline]] void fn_vOvertakeForceTold(IRS2_CSplineActor &_roActor, f32x &_rfLongitudinal, f32x &_rfLateral, bool _bInSprintAction)
{
    fn_vOvertakeForce(_roActor, _rfLongitudinal, _rfLateral, [_bInSprintAction] { return _bInSprintAction; });
}
} // namespace

void IRS2_CSplineActor::m_fn_vGetOvertakeForce(f32x &_rfLongitudinal, f32x &_rfLateral)
{
    fn_vOvertakeForce(*this, _rfLongitudinal, _rfLateral, [this] { return m_fn_bIsInSprintAction(); });
}

void IRS2_CSplineActor::m_fn_vGetOvertakeForce(f32x &_rfLongitudinal, f32x &_rfLateral, bool _bInSprintAction)
{
    // Nearly always after the step's search: no actor ahead, or his offset kept in the slot and his
    // distance known; the body then makes no call (no frame). The others whole.
    const IRS2_CSplineActor *poAhead = m_apoNeighbour[2];
    if (poAhead != nullptr && !(fn_bKeptOffset(this, 2, poAhead) && !(m_afNeighbourDistance[2] < 0.0f)))
        return fn_vOvertakeForceTold(*this, _rfLongitudinal, _rfLateral, _bInSprintAction);
    fn_vOvertakeForce<true>(*this, _rfLongitudinal, _rfLateral, [_bInSprintAction] { return _bInSprintAction; });
}

void IRS2_CSplineActor::m_fn_vGetOvertakeForceInAction(f32x &_rfLongitudinal, f32x &_rfLateral, eAI_Action _eAction)
{
    // As above; the sprint read from the action on the kept way only when he is pushed.
    const IRS2_CSplineActor *poAhead = m_apoNeighbour[2];
    if (poAhead != nullptr && !(fn_bKeptOffset(this, 2, poAhead) && !(m_afNeighbourDistance[2] < 0.0f)))
        return fn_vOvertakeForceTold(*this, _rfLongitudinal, _rfLateral, IRS2_fn_bIsSprintAction(_eAction));
    fn_vOvertakeForce<true>(*this, _rfLongitudinal, _rfLateral, [_eAction] { return IRS2_fn_bIsSprintAction(_eAction); });
}

f32x IRS2_CSplineActor::m_fn_fUpdateShelter(f32x _fWeight)
{
    if (m_bShelterDone)
        return m_fShelter;
    f32x fTarget = 0.0f;
    if (m_eKind == eSplineActorKind_Cyclist && m_fn_bTakesPartInRace())
    {
        f32x fFromHead = 0.0f;
        const f32x fDepth = m_fn_bGetDistanceFromGroupHead(fFromHead) ? fn_fGetRatio(fFromHead, 0.0f, 16.0f) : 0.0f;
        f32x fWheel = 0.0f;
        const IRS2_CSplineActor *poAhead = m_apoNeighbour[2];
        if (poAhead != nullptr && poAhead->m_eKind == eSplineActorKind_Cyclist)
        {
            f32x fDx = 0.0f, fDy = 0.0f;
            fn_vSlotOffset(this, 2, poAhead, fDx, fDy);
            fWheel = (1.0f - fn_fGetRatio(std::fabs(fDx), 2.4f, 4.8f)) *
                     (1.0f - fn_fGetRatio(std::fabs(fDy), 0.0f, 1.0f));
        }
        fTarget = fDepth + 0.7f * fWheel;
        if (fTarget > 1.0f)
            fTarget = 1.0f;
    }
    m_fShelter = (fTarget * _fWeight + m_fShelter) / (_fWeight + 1.0f);
    m_bShelterDone = 1;
    return m_fShelter;
}

void IRS2_CSplineActor::s_fn_vUpdateAllShelters(f32x _fWeight)
{
    for (i32x i = 0; i < s_iMaxActors; ++i)
        if (s_a256_poActor[i])
            s_a256_poActor[i]->m_bShelterDone = 0;
    for (i32x i = 0; i < s_iMaxActors; ++i)
        if (s_a256_poActor[i])
            s_a256_poActor[i]->m_fn_fUpdateShelter(_fWeight);
}

IRS2_CRoadEdge::IRS2_CRoadEdge(f32x _fLine) : IRS2_CSplineActor(eSplineActorKind_RoadEdge, 0.2f, 0.2f, 0.0f, 0.0f)
{
    m_fLine = _fLine;
}

void IRS2_CRoadEdge::m_fn_vGetForce(f32x &, f32x &, f32x)
{
}
