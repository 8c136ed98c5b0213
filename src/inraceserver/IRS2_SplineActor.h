// Everything that moves along the route (riders, vehicles, the two road-edge markers): its
// place on the route spline, its wish, the forces that depend only on its neighbours
// (repulsion, overtaking, shelter), the program-wide registry of live actors and the per-step
// cache of pair offsets that makes each unordered pair cost one computation per step.
#pragma once
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_Enums.h"
#include <bit>

class CSpline;

enum eSplineActorKind : i32x
{
    eSplineActorKind_Cyclist = 0,
    eSplineActorKind_LargeVehicle = 1,
    eSplineActorKind_SmallVehicle = 2,
    eSplineActorKind_RoadEdge = 3,
    eSplineActorKind_Number = 4
};

// How an actor wants to ride: behind a target at an offset, at a power, or behind a target
// within a window.
enum : i32x
{
    IRS2_WISH_Follow = 0,
    IRS2_WISH_Power = 1,
    IRS2_WISH_FollowWindow = 2
};

class IRS2_CSplineActor
{
public:
    // Extents: the two lateral ones, front, rear (metres).
    IRS2_CSplineActor(eSplineActorKind _eKind, f32x _fExtent0, f32x _fExtent1, f32x _fExtent2, f32x _fExtent3);
    virtual ~IRS2_CSplineActor();
    IRS2_CSplineActor(const IRS2_CSplineActor &) = delete;
    IRS2_CSplineActor &operator=(const IRS2_CSplineActor &) = delete;

    // The actor's total force for the step.
    virtual void m_fn_vGetForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) = 0;

    // The rider's side, answered by the rider: whether its action is a sprint, whether it takes
    // part in a race (it has a race and a physiology), and its distance behind the head of its
    // group (false when it belongs to none).
    virtual bool m_fn_bIsInSprintAction() const { return false; }
    virtual bool m_fn_bTakesPartInRace() const { return false; }
    virtual bool m_fn_bGetDistanceFromGroupHead(f32x &_rfDistance) const { return false; }

    // Offset of _poOther from this actor: along the route and across it (metres).
    void m_fn_vGetRelativePosition(const IRS2_CSplineActor *_poOther, f32x &_rfLongitudinal, f32x &_rfLateral) const;
    // The same offset of another actor, neither being a road edge, for a caller that already
    // holds the road width at this actor's position (s_fn_fGetRoadWidth): the neighbour search
    // asks one actor against each of its candidates in turn.
    void m_fn_vGetRelativePositionAtWidth(const IRS2_CSplineActor *_poOther, f32x _fRoadWidth, f32x &_rfLongitudinal,
                                          f32x &_rfLateral) const;
    // The offset of a road edge from this actor (no edge, both registered), for a caller that
    // already holds the road width at this actor's position: what m_fn_vGetRelativePosition
    // answers, kept for the step the same way.
    void m_fn_vGetEdgeOffsetAtWidth(const IRS2_CSplineActor *_poEdge, f32x _fRoadWidth, f32x &_rfLongitudinal,
                                    f32x &_rfLateral) const;
    // The same for each of _iCount actors (no edge, all registered) against one or two edges
    // (_iEdges), each with the road width at him: one call for a whole search list instead of one
    // per actor and edge. Edge e's offsets go to _ppfLongitudinal[e] and _ppfLateral[e].
    // _bTaken: the list and widths are those the latest s_fn_bTakeSearchList took, every actor
    // of it taken, and nothing was searched since (their marks need no looking at).
    static void s_fn_vGetEdgeOffsetsAtWidths(IRS2_CSplineActor *const *_ppoActors, i32x _iCount,
                                             const IRS2_CSplineActor *const *_ppoEdges, i32x _iEdges, const f32x *_pfWidths,
                                             f32x *const *_ppfLongitudinal, f32x *const *_ppfLateral, bool _bTaken = false);
    // The road width at a route position on the current spline (0 without one).
    static f32x s_fn_fGetRoadWidth(f32x _fPosition);
    // Tells the widths kept above what a caller read from the route at a position (the mover
    // reads each rider's new place): kept only when the route is the current spline.
    static void s_fn_vKeepRoadWidth(const CSpline *_poRoute, f32x _fPosition, f32x _fWidth);
    // The neighbour search of one list of riders, first of the step for them and before any
    // offset between two riders was cached in the step: it takes each rider's position, line
    // and road width (written to _pfWidths, in list order) instead of caching each pair it
    // measures, and every offset it measured (pairs less than 8 m apart along the route, the
    // earlier of the list measuring) is answered from them until the next clear, exactly as the
    // cache would. False when the list cannot be taken so (the pairs then go through the cache;
    // so is a list longer than the actors alive).
    // Only registered riders are taken; the caller measures pairs of two taken riders itself
    // (_pbTaken, in list order) and reports how many it measured.
    static bool s_fn_bTakeSearchList(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x *_pfWidths, bool *_pbTaken);
    static void s_fn_vAddRelativeComputations(i32x _iCount);
    // Keeps with slot _iSlot of _poSelf the offset (_fDx, _fDy) of its neighbour _poOther, which
    // must be what the cache answers for the pair in the current step, _uiStep (both
    // registered, the pair measured through the cache or by the step's search of both).
    static void s_fn_vKeepNeighbourOffset(IRS2_CSplineActor *_poSelf, i32x _iSlot, const IRS2_CSplineActor *_poOther,
                                          f32x _fDx, f32x _fDy, ui32x _uiStep)
    {
        _poSelf->m_apoNeighbourOffsetOf[_iSlot] = _poOther;
        _poSelf->m_afNeighbourOffsetX[_iSlot] = _fDx;
        _poSelf->m_afNeighbourOffsetY[_iSlot] = _fDy;
        _poSelf->m_auiNeighbourOffsetStep[_iSlot] = _uiStep;
        _poSelf->m_aeNeighbourKind[_iSlot] = _poOther->m_eKind;
    }
    // The same for a caller that holds the neighbour's kind (_eOtherKind, his m_eKind): the
    // neighbour is not read.
    static void s_fn_vKeepNeighbourOffsetOfKind(IRS2_CSplineActor *_poSelf, i32x _iSlot, const IRS2_CSplineActor *_poOther,
                                                eSplineActorKind _eOtherKind, f32x _fDx, f32x _fDy, ui32x _uiStep)
    {
        _poSelf->m_apoNeighbourOffsetOf[_iSlot] = _poOther;
        _poSelf->m_afNeighbourOffsetX[_iSlot] = _fDx;
        _poSelf->m_afNeighbourOffsetY[_iSlot] = _fDy;
        _poSelf->m_auiNeighbourOffsetStep[_iSlot] = _uiStep;
        _poSelf->m_aeNeighbourKind[_iSlot] = _eOtherKind;
    }

    void m_fn_vSetWishPower(f32x _fPower);
    void m_fn_vSetWishFollow(f32x _fPower, IRS2_CSplineActor *_poCyclist, f32x _fLongitudinalOffset,
                             f32x _fLateralOffset);
    void m_fn_vSetWishFollowWindow(f32x _fPower, IRS2_CSplineActor *_poCyclist, f32x _fLongitudinalOffset,
                                   f32x _fLateralOffset, f32x _fLongitudinalTolerance, f32x _fLateralTolerance);

    void m_fn_vGetRepulsionForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt);
    // The same, both parts returned in registers and the build the processor takes called at
    // once: a rider's forces ask it every step and wait on its long chain of divisions.
    // [0] along the route, [1] across.
    typedef f32x tdForcePair __attribute__((vector_size(8)));
    static tdForcePair (*s_pfnRepulsion)(IRS2_CSplineActor &_roActor, f32x _fDt);
    // The one a rider's forces take: worked out ahead by s_fn_vRepulsionsAhead when it still
    // holds (its smoothed state is then moved on here), asked of s_pfnRepulsion otherwise.
    tdForcePair m_fn_f2GetRepulsionForce(f32x _fDt);
    // The repulsions of _iCount actors worked out one after the other, before any of them is
    // asked: each waits on a long chain of a root and divisions, which here run alongside one
    // another instead of each stalling the forces that ask it. Only what needs no pair asked and
    // no check (every neighbour's offset kept for the step, the assertions off) is worked out;
    // nothing is moved on. An answer is taken in the same cache step, for the same _fDt, by an
    // actor whose smoothed state has not moved since (his neighbours' slots are not written
    // between the search and the forces).
    static void s_fn_vRepulsionsAhead(IRS2_CSplineActor *const *_ppoActors, i32x _iCount, f32x _fDt);
    // Whether the repulsion runs its AVX2 build (only where the processor has AVX2; the same bits
    // either way): answers the setting before. For tests.
    static bool s_fn_bUseWideRepulsion(bool _bWide);
    void m_fn_vGetOvertakeForce(f32x &_rfLongitudinal, f32x &_rfLateral);
    // The same for a caller that already knows what m_fn_bIsInSprintAction answers: the rider's
    // forces ask it without the virtual call.
    void m_fn_vGetOvertakeForce(f32x &_rfLongitudinal, f32x &_rfLateral, bool _bInSprintAction);
    // The same told the rider's action: his sprint is read from it only when he is pushed.
    void m_fn_vGetOvertakeForceInAction(f32x &_rfLongitudinal, f32x &_rfLateral, eAI_Action _eAction);
    f32x m_fn_fUpdateShelter(f32x _fWeight);

    // Distance to a neighbour, from its squared distance on first use.
    f32x m_fn_fGetNeighbourDistance(i32x _iSlot);
    // The line of a vehicle, inside [0, 1].
    void m_fn_vSetLine(f32x _fLine);

    f32x m_fn_fGetSplineActorPosition() const { return m_fSplinePosition; }
    f32x m_fn_fGetSplinePosition() const { return m_fSplinePosition; }
    eSplineActorKind m_fn_eGetKind() const { return m_eKind; }
    i32x m_fn_iGetActorIndex() const { return m_iActorIndex; }

    // Program-wide: the cache is cleared once per step before any force; the shelters are
    // updated once per step in registry order.
    static void s_fn_vClearRelativeCache();
    // The cache's current step: offsets cached under one step hold until the next clear.
    static ui32x s_fn_uiGetCacheStep();
    static void s_fn_vUpdateAllShelters(f32x _fWeight);
    // Fills the tables every race relies on; the race calls it at its start, and the first
    // actor built while none is alive does too.
    static void s_fn_vInitRaceTables();
    static i32x s_fn_iGetNumActors();
    static IRS2_CSplineActor *s_fn_poGetActor(i32x _iIndex);
    // Pair offsets computed since the program started (tests of the cache).
    static i32x s_fn_iGetNumRelativeComputations();

    // [kind of the repelled actor][kind of the repelling actor].
    static f32x s_a4_a4_fRepulsion[eSplineActorKind_Number][eSplineActorKind_Number];

    f32x m_fSplinePosition;
    f32x m_fSpeed;
    f32x m_fSplineAcceleration;
    f32x m_fLine;
    f32x m_afExtent[4];
    f32x m_fSmoothedRepulsionX;
    f32x m_fSmoothedRepulsionY;
    i32x m_iActorIndex; // -1 when the registry was full
    eSplineActorKind m_eKind;
    f32x m_fForceX;
    f32x m_fForceY;
    i32x m_bShelterDone;
    f32x m_fShelter;
    IRS2_CSplineActor *m_apoNeighbour[4]; // 0 and 1 the sides, 2 ahead, 3 behind
    f32x m_afNeighbourDistance[4];        // negative: not computed yet
    f32x m_afNeighbourSquaredDistance[4];
    // The offset of a slot's neighbour as the neighbour search measured it (the offset the
    // step's cache answers for the pair), the actor it belongs to (nullptr: none) and his kind:
    // the forces and m_fn_vGetRelativePosition answer it for that actor instead of asking the
    // pair again, in the cache step it was measured in only. A writer of a slot that does not
    // know the offset leaves the record (it still holds for its own actor); only
    // s_fn_vKeepNeighbourOffset writes one.
    const IRS2_CSplineActor *m_apoNeighbourOffsetOf[4];
    f32x m_afNeighbourOffsetX[4];
    f32x m_afNeighbourOffsetY[4];
    ui32x m_auiNeighbourOffsetStep[4];
    eSplineActorKind m_aeNeighbourKind[4];
    i32x m_eWishMode;
    f32x m_fWishPower;
    IRS2_CSplineActor *m_poWishTarget;
    f32x m_fWishLongitudinalOffset;
    f32x m_fWishLateralOffset;
    f32x m_fWishLongitudinalTolerance;
    f32x m_fWishLateralTolerance;

private:
    static void s_fn_vComputeRelativePosition(const IRS2_CSplineActor *_poA, const IRS2_CSplineActor *_poB,
                                              f32x &_rfLongitudinal, f32x &_rfLateral);
};

// A fixed marker just outside one edge of the road: riders and vehicles see it as a lateral
// neighbour, which keeps them on the road.
class IRS2_CRoadEdge : public IRS2_CSplineActor
{
public:
    explicit IRS2_CRoadEdge(f32x _fLine);
    void m_fn_vGetForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) override;
};

// Each rider's width is asked several times a step (the neighbour search, his pairs with the
// edges and his forces), with other riders' asked in between: the answers are kept by exact
// position for the same spline, in a table indexed by the position's bits (large enough that
// two riders of a field seldom share a slot). Defined in IRS2_SplineActor.cpp; here so that the
// mover keeps every rider's width inline. The table holds the answers of one spline generation
// only (emptied when another is asked), so that a slot is two words and the table fits the
// first-level cache beside the riders.
namespace IRS2_KeptWidthState
{
struct SKeptWidth
{
    ui32x m_uiBits;
    f32x m_fWidth;
};
extern SKeptWidth s_a4096_oKeptWidth[4096];
extern bool s_bKeptWidthInitialised;
extern unsigned s_uiKeptWidthGeneration;
// Every slot emptied for _uiGeneration: an empty slot holds bits that index another slot, so
// that no position finds it.
[[gnu::noinline]] void s_fn_vInitKeptWidths(unsigned _uiGeneration);

constexpr ui32x s_fn_uiKeptWidthSlot(ui32x _uiBits) { return (_uiBits * 2654435761u) >> 20; }
// The slot of a position's bits, the slots made ready.
inline SKeptWidth &s_fn_roKeptWidthSlot(ui32x _uiBits) { return s_a4096_oKeptWidth[s_fn_uiKeptWidthSlot(_uiBits)]; }
// The table made ready for _uiGeneration.
inline void s_fn_vKeptWidthsFor(unsigned _uiGeneration)
{
    if (!s_bKeptWidthInitialised || s_uiKeptWidthGeneration != _uiGeneration)
        s_fn_vInitKeptWidths(_uiGeneration);
}
inline SKeptWidth &s_fn_roKeptWidth(ui32x _uiBits, unsigned _uiGeneration)
{
    s_fn_vKeptWidthsFor(_uiGeneration);
    return s_fn_roKeptWidthSlot(_uiBits);
}
} // namespace IRS2_KeptWidthState

inline void IRS2_CSplineActor::s_fn_vKeepRoadWidth(const CSpline *_poRoute, f32x _fPosition, f32x _fWidth)
{
    if (!_poRoute || _poRoute != IRS2_fn_poGetCurrentSpline())
        return;
    const unsigned uiGeneration = IRS2_fn_uiGetCurrentSplineGeneration();
    const ui32x uiBits = std::bit_cast<ui32x>(_fPosition);
    IRS2_KeptWidthState::s_fn_roKeptWidth(uiBits, uiGeneration) = {uiBits, _fWidth};
}
