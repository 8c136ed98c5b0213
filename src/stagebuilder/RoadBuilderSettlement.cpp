// Settlement blocs along one side of a section: street pieces, city buildings in slots with
// gaps, village blocs stretched to fill the stretch, and the flat pavement quads of corners.
// The bloc extra data come from bank files: sizes and widths that would stall a filling loop
// are replaced, and a missing bloc or datum ends its pass.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
const f32x s_a3_fJitter[3] = {0.0f, 1.0f, 2.0f};
const f32x s_a6_fSidewalk[6] = {0.0f, 2.0f, 2.0f, 1.5f, 2.5f, 3.5f};
const f32x s_a4_fCityCorner[4] = {0.0f, 20.0f, 7.0f, 6.0f};
const f32x s_a4_fVillageCorner[4] = {0.0f, 80.0f, 32.0f, 34.0f};
// A village bloc narrower than this cannot have been meant: it counts as one without width.
const f32x s_fMinVillageWidth = 0.1f;

bool s_fn_bCityOn()
{
    return fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City) != 0;
}

f32x s_fn_fBlocLength(i32x _iKind)
{
    return CStageConstant::m_a3_fRoadBlocLength[std::clamp(_iKind, 0, 2)];
}

// round(x) half up, 0 for what is not above 0.
i32x s_fn_iRound(f32x _fValue)
{
    // 2.5 gives 3 and 0.4 gives 0; a NaN fails the comparison and gives 0 too. The cap keeps the
    // conversion within an integer's range.
    const f32x fRounded = std::floor(_fValue + 0.5f);
    return fRounded > 0.0f ? i32x(std::min(fRounded, 1.0e6f)) : 0;
}

f32x s_fn_fFloat(NiAVObject *_pkBloc, const char *_szName, f32x _fDefault)
{
    // An absent datum, one of another type and a value that is not finite all give the default.
    // The bloc itself must not be null.
    auto *pkExtra = NiDynamicCast<NiFloatExtraData>(_pkBloc->GetExtraData(_szName));
    return pkExtra && std::isfinite(pkExtra->m_fValue) ? pkExtra->m_fValue : _fDefault;
}

f32x s_fn_fVillageWidth(NiAVObject *_pkBloc)
{
    const f32x fWidth = s_fn_fFloat(_pkBloc, "width", RoadBuilder::ms_fDefaultVillageWidth);
    return fWidth >= s_fMinVillageWidth ? fWidth : RoadBuilder::ms_fDefaultVillageWidth;
}

f32x s_fn_fRatio(f32x _fDistance, f32x _fLength, bool _bReversed)
{
    // 30 along a length of 120 gives 0.25, or 0.75 when reversed. A reversed row therefore gets t0
    // above t1.
    const f32x t = _fDistance / _fLength;
    return _bReversed ? 1.0f - t : t;
}
// The parent brought up to date after a row, in its turn among the placements.
void fn_vRefreshPlaced(NiNode *_pkParent)
{
    RoadPlacementKey oKey;
    oKey.fnAdd(i32x(3)).fnAddName(_pkParent->GetName());
    NiNodePtr spParent = _pkParent;
    fn_vPlaceSettlementBloc(oKey, [spParent]() {
        spParent->Update(0.0f, true);
        spParent->RefreshProperties();
    });
}
} // namespace

void RoadBuilder::fnBuildStreets(NiNode *_pkParent, i32x _iSettlementSize, BlocManager *_poBlocs, i32x _iBlocKind,
                                 f32x _fLateral, f32x _fBegin, f32x _fEnd, bool _bReversed)
{
    if (!s_fn_bCityOn() || !fnHasSplines() || !(m_fLength > 0.0f) || !_poBlocs || !_pkParent)
        return;
    // A reversed row measures its distances from the far end, so the margins trade places first.
    if (_bReversed)
        std::swap(_fBegin, _fEnd);
    const f32x L = m_fLength - _fBegin - _fEnd;
    const f32x fNominal = s_fn_fBlocLength(_iBlocKind);
    // The count is rounded and the slots then share the stretch: with a nominal length of 30, a
    // stretch of 100 gives 3 slots of 33.3. The deformer still gets 30 as the bloc's length.
    const i32x iCount = L > 0.0f ? s_fn_iRound(L / fNominal) : 0;
    if (iCount == 0)
        return;
    const f32x fSlot = L / f32x(iCount);
    NiAVObject *pkStreet = _poBlocs->fnGetDefaultStreetBloc(_iSettlementSize);
    ZV_ASSERT(pkStreet, "street bloc not found");
    if (!pkStreet)
        return;
    for (i32x g = 0; g < iCount; ++g)
    {
        const f32x t0 = s_fn_fRatio(_fBegin + fSlot * f32x(g), m_fLength, _bReversed);
        const f32x t1 = s_fn_fRatio(_fBegin + fSlot * f32x(g + 1), m_fLength, _bReversed);
        fnPlaceDeformed(_pkParent, pkStreet, t0, t1, fNominal, _bReversed, _fLateral, EDeformType_ROAD, nullptr, 0.0f,
                        0.0f);
    }
    fn_vRefreshPlaced(_pkParent);
    BlocDeformer::s_fn_vResetTimer(BlocDeformer::ms_iAllTimers);
}

void RoadBuilder::fnBuildCityBuildings(NiNode *_pkParent, BlocManager *_poBlocs, i32x _iSettlementSize,
                                       i32x _iBlocKind, f32x _fLateral, f32x _fBegin, f32x _fEnd, bool _bReversed)
{
    if (!s_fn_bCityOn() || !fnHasSplines() || !(m_fLength > 0.0f) || !_poBlocs || !_pkParent)
        return;
    if (_bReversed)
        std::swap(_fBegin, _fEnd);
    const f32x fNominal = s_fn_fBlocLength(_iBlocKind);
    const f32x L = m_fLength - _fBegin - _fEnd;
    const i32x iSlots = L > 0.0f ? s_fn_iRound(L / fNominal) : 0;
    if (iSlots == 0)
        return;
    const f32x fSlot = L / f32x(iSlots);

    // fnGetSlopeAt takes r, the centre line's length over the profile's. A profile without length
    // would divide by zero, so 1 is used for it.
    const f32x fProfileLength = m_poProfileSpline->fnGetLength(0.0f, 1.0f);
    const f32x r = fProfileLength > 0.0f ? m_poCenterSpline->fnGetLength(0.0f, 1.0f) / fProfileLength : 1.0f;
    f32x fMaxSlope = 0.0f;
    for (i32x s = 0; s < iSlots; ++s)
        fMaxSlope = std::max(fMaxSlope, fnGetSlopeAt((f32x(s) + 0.5f) / f32x(iSlots), r));
    i32x iMaxWidth = 8;
    if (fMaxSlope != 0.0f)
    {
        // A building may span as many slots as keep the rise across it within 2: with a nominal
        // length of 10 and a slope of 0.06, 2 / 0.6 gives 3. Steeper ground still allows 1. The
        // comparison with 8 precedes the conversion, as a slight slope makes fK huge.
        const f32x fK = std::trunc(2.0f / (fNominal * fMaxSlope));
        const i32x k = fK >= 8.0f ? 8 : std::max(1, i32x(fK));
        if (k < iMaxWidth)
            iMaxWidth = k;
    }

    CRandomUnique *poRandom = s_fn_poRandom();
    struct SSlot
    {
        NiAVObject *m_pkBuilding;
        i32x m_iSize;
    };
    std::vector<SSlot> vecSlots;
    // w counts the buildings still to come before the next gap, 2 to 4 of them at each draw.
    ui32x w = poRandom->m_fn_uiRandRaw() % 3 + 2;
    i32x iRemaining = iSlots;
    NiAVObject *pkPrevious = nullptr;
    while (iRemaining > 0)
    {
        // A gap needs w at 0 and at least 3 slots left; closer to the end buildings follow on.
        // With 8 slots, w = 2 and two buildings of 2 slots, a gap takes the fifth slot and 3
        // remain.
        if (w != 0 || iRemaining < 3)
        {
            NiAVObject *pkBuilding =
                _poBlocs->fnChooseBuilding(pkPrevious, _iSettlementSize, std::min(iRemaining, iMaxWidth), 0, 0.0f);
            auto *pkBuildingSizeExtraData =
                pkBuilding ? NiDynamicCast<NiIntegerExtraData>(pkBuilding->GetExtraData("building size")) : nullptr;
            ZV_ASSERT(pkBuildingSizeExtraData, "building sans extra data size");
            // The whole row is chosen before anything is placed, so leaving here places no part of
            // it.
            if (!pkBuildingSizeExtraData)
                return;
            // Below 1 the filling would never end; beyond the stretch it could not be placed.
            const i32x iSize = std::clamp(pkBuildingSizeExtraData->m_iValue, 1, iSlots);
            vecSlots.push_back(SSlot{pkBuilding, iSize});
            iRemaining -= iSize;
            // w is unsigned and can already be 0 near the end, where a decrement would wrap round.
            if (w != 0)
                --w;
            pkPrevious = pkBuilding;
        }
        else
        {
            vecSlots.push_back(SSlot{nullptr, 1});
            iRemaining -= 1;
            w = poRandom->m_fn_uiRandRaw() % 3 + 2;
        }
    }

    // A is the number of slots passed. A gap moves it on by one without placing anything.
    i32x A = 0;
    for (const SSlot &roSlot : vecSlots)
    {
        if (roSlot.m_pkBuilding)
        {
            const f32x t0 = s_fn_fRatio(_fBegin + fSlot * f32x(A), m_fLength, _bReversed);
            const f32x t1 = s_fn_fRatio(_fBegin + fSlot * f32x(A + roSlot.m_iSize), m_fLength, _bReversed);
            const f32x fJitter = _fLateral != 0.0f ? s_a3_fJitter[poRandom->m_fn_uiRandRaw() % 3] : 0.0f;
            fnPlaceDeformed(_pkParent, roSlot.m_pkBuilding, t0, t1, fNominal * f32x(roSlot.m_iSize), _bReversed,
                            _fLateral + fJitter, EDeformType_BUILDING, nullptr, 0.0f, 0.0f);
        }
        A += roSlot.m_iSize;
    }
    fn_vRefreshPlaced(_pkParent);
    BlocDeformer::s_fn_vResetTimer(BlocDeformer::ms_iAllTimers);
}

void RoadBuilder::fnBuildVillage(NiNode *_pkParent, BlocManager *_poBlocs, BlocDeformer_CRoadEnds *, f32x _fLateral,
                                 f32x _fBegin, f32x _fEnd, bool _bReversed)
{
    if (!s_fn_bCityOn() || !fnHasSplines() || !(m_fLength > 0.0f) || !_poBlocs || !_pkParent)
        return;
    if (_bReversed)
        std::swap(_fBegin, _fEnd);
    const f32x fSectionLength = m_fLength - _fBegin - _fEnd;
    ZV_ASSERT(fSectionLength>0.0f, "negative length");
    if (!(fSectionLength > 0.0f))
        return;
    const f32x L = fSectionLength;

    const f32x fProfileLength = m_poProfileSpline->fnGetLength(0.0f, 1.0f);
    const f32x r = fProfileLength > 0.0f ? m_poCenterSpline->fnGetLength(0.0f, 1.0f) / fProfileLength : 1.0f;
    // One slope sample for each 10 units: a stretch of 93 gets 9. Below 5 there is none and the
    // greatest slope stays 0.
    const i32x iCount = s_fn_iRound(L * 0.1f);
    f32x fMaxSlope = 0.0f, fMinSlope = FLT_MAX;
    for (i32x i = 0; i < iCount; ++i)
    {
        const f32x fSlope = fnGetSlopeAt((f32x(i) + 0.5f) / f32x(iCount), r);
        fMaxSlope = std::max(fMaxSlope, fSlope);
        fMinSlope = std::min(fMinSlope, fSlope);
    }

    std::vector<NiAVObject *> vecChosen;
    f32x fRemaining = L;
    NiAVObject *pkPrevious = nullptr;
    NiAVObject *pkCandidate = nullptr;
    f32x w = 0.0f;
    for (;;)
    {
        pkCandidate = _poBlocs->fnChooseBuilding(pkPrevious, 0, 1, 0, fMaxSlope);
        ZV_ASSERT(pkCandidate, "village bloc not found");
        if (!pkCandidate)
            return;
        w = s_fn_fVillageWidth(pkCandidate);
        // The loop ends at the first bloc that does not fit with room to spare; pkCandidate and w
        // keep it for the test below.
        if (fRemaining <= w)
            break;
        vecChosen.push_back(pkCandidate);
        fRemaining -= w;
        pkPrevious = pkCandidate;
    }
    // The last candidate is taken as well if more than half of it fits. With L = 100, widths of 30
    // leave 10 and the fourth is dropped; widths of 28 leave 16, the fourth is added and
    // fRemaining becomes -12.
    if (fRemaining > w - fRemaining)
    {
        vecChosen.push_back(pkCandidate);
        fRemaining -= w;
    }
    // A stretch no longer than half the first bloc chooses nothing, and the division below would
    // be by zero.
    if (vecChosen.empty())
        return;
    // L - fRemaining is the sum of the chosen widths, so f makes them fill the stretch: 100 / 90
    // spreads them by 1.11, 100 / 112 squeezes them to 0.89.
    const f32x f = L / (L - fRemaining);

    f32x fOffset = 0.0f;
    for (NiAVObject *pkBloc : vecChosen)
    {
        const f32x fWidth = s_fn_fVillageWidth(pkBloc);
        const f32x fDepth = s_fn_fFloat(pkBloc, "length", ms_fDefaultVillageLength);
        const f32x t0 = s_fn_fRatio(f * fOffset + _fBegin, m_fLength, _bReversed);
        fOffset += fWidth;
        const f32x t1 = s_fn_fRatio(f * fOffset + _fBegin, m_fLength, _bReversed);
        fnPlaceDeformed(_pkParent, pkBloc, t0, t1, fWidth, _bReversed, _fLateral, EDeformType_ROAD, &m_vecFlatQuads,
                        fWidth, fDepth);
    }
    fn_vRefreshPlaced(_pkParent);
}

void RoadBuilder::fnAddCornerPavement(i32x _iSettlementSize, i32x _iCornerKind, const NiPoint3 &_rkCorner,
                                      const NiPoint3 &_rkDirA, const NiPoint3 &_rkDirB)
{
    // Kind 0 is no corner: its angle of 0 has no pavement to cover.
    if (_iCornerKind <= 0 || _iCornerKind > 3)
        return;
    const i32x s = std::clamp(_iSettlementSize, 0, 5);
    const i32x k = _iCornerKind;
    const f32x fTheta = 2.0f * f32x(M_PI) * f32x(CStageConstant::m_a4_iCornerAngle[k]) / 360.0f;
    // A point has to go q times as far along one arm as it is to lie away from the other. q turns
    // pavement widths into such lengths.
    const f32x q = 1.0f / std::sin(fTheta);
    f32x X, a;
    if (s >= 3)
    {
        X = s_a6_fSidewalk[s];
        a = s_a4_fCityCorner[k];
    }
    else
    {
        // cos / sin of the half angle is its cotangent. At 90 degrees that is 1, so size 1 with
        // kind 1 would give a = 2 + 80 = 82 and X = 2 + 32 = 34.
        a = s_a6_fSidewalk[s] * std::cos(fTheta / 2.0f) / std::sin(fTheta / 2.0f) + s_a4_fVillageCorner[k];
        X = s_a6_fSidewalk[s] + 32.0f;
    }
    const NiPoint3 kUp(0.0f, 0.0f, 1.0f);
    const NiPoint3 &C = _rkCorner, &dA = _rkDirA, &dB = _rkDirB;
    // The cross product with up gives a level normal to each arm. It is turned round where it
    // points away from the other arm, so that both point into the corner.
    NiPoint3 eA = kUp.Cross(dA), eB = kUp.Cross(dB);
    if (eA * dB < 0.0f)
        eA = -eA;
    if (eB * dA < 0.0f)
        eB = -eB;
    const NiPoint3 M = C + (dA + dB) * 0.5f;
    std::vector<NiPoint3> &rvecQuads = m_vecFlatQuads;
    // Points are stored in groups of four, each starting with M, which lies half a unit along both
    // arms.
    auto fnQuad = [&rvecQuads, &M](const NiPoint3 &_rk1, const NiPoint3 &_rk2, const NiPoint3 &_rk3) {
        rvecQuads.push_back(M);
        rvecQuads.push_back(_rk1);
        rvecQuads.push_back(_rk2);
        rvecQuads.push_back(_rk3);
    };
    if (k == 2)
    {
        // This kind gets a single quad, along arm A. Reach and width are drawn in by 0.5: a city
        // corner of 7 runs to 6.5.
        const f32x A = a - 0.5f, Xp = X - 0.5f;
        fnQuad(C + dA * A + eA * 0.5f, C + dA * A + eA * Xp, C + dB * (Xp * q) + dA * 0.5f);
    }
    else if (k == 1)
    {
        fnQuad(C + dA * a + eA * 0.5f, C + dA * a + eA * X, C + dB * (X * q) + dA * 0.5f);
        fnQuad(C + dB * a + eB * 0.5f, C + dB * a + eB * X, C + dA * (X * q) + dB * 0.5f);
    }
    else
    {
        const f32x A = a - 0.5f, Xp = X - 0.5f;
        // Q lies Xp away from both arms, since Xp * q along one arm is Xp away from the other.
        // Both quads end there and share the edge from M to Q.
        const NiPoint3 Q = C + (dA + dB) * (Xp * q);
        fnQuad(C + dA * A + eA * 0.5f, C + dA * A + eA * Xp, Q);
        fnQuad(C + dB * A + eB * 0.5f, C + dB * A + eB * Xp, Q);
    }
}
