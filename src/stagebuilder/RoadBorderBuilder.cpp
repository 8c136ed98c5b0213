// The road border builder: the builder road network, the section's samples, the placement
// policies with their conditions and row conflicts, and the instantiation of the rows.
#include "stagebuilder/RoadBorderBuilder.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageSceneWalks.h"
#include "gameframework/GFScene.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

// Places objects along one side of a road section. fnBuild goes through the roads and runs their
// builders; a run cuts the section into samples of similar turn and slope, lets the templates fill
// the rows in priority order, and at the end clones the chosen skins into the parent node. A row
// maps positions along the road to skins, and later templates are tested against what earlier ones
// put there. fnSetup must come before the run. The random generator is shared by all builders and
// must exist by then; since they draw from one sequence, changing the order or number of draws
// changes later placements.
CRandom *RoadBorderBuilder::m_poRandom = nullptr;

namespace
{
const f32x s_fPi = 3.14159265f;

ui32x fn_uiDrawRaw()
{
    // Without a generator the draw is 0, so fnChooseSkin falls back on the first skin.
    CRandom *poRandom = RoadBorderBuilder::m_poRandom;
    ZV_ASSERT(poRandom != nullptr, "Border object error: random generator not created");
    return poRandom ? poRandom->m_fn_uiRandRaw() : 0u;
}

f32x fn_fDraw01()
{
    CRandom *poRandom = RoadBorderBuilder::m_poRandom;
    ZV_ASSERT(poRandom != nullptr, "Border object error: random generator not created");
    return poRandom ? poRandom->m_fn_fRand01() : 0.0f;
}

// The extent of a placed object along the road.
void fn_vExtent(const RoadBorderObject *_poObject, f32x _fX, f32x &_rfA, f32x &_rfB)
{
    // Only an object with body intersection has a length here; others count as a point. A begin
    // piece reaches back from its position: with length 4 at 20 it covers 16 to 20, any other
    // piece 20 to 24.
    const f32x e = _poObject->m_iIntersection == RoadBorderObject_EIntersection_Body ? _poObject->m_fLength : 0.0f;
    if (_poObject->m_bIsBeginPiece)
    {
        _rfA = _fX - e;
        _rfB = _fX;
    }
    else
    {
        _rfA = _fX;
        _rfB = _fX + e;
    }
}

} // namespace

// ---- network ----

void RoadBorderBuilderNetwork::fnAddBuilder(RoadBorderBuilder *_poBuilder)
{
    if (!_poBuilder)
        return;
    // Builders go to the road added last, so fnAddRoad has to come first. If it did not, a road is
    // made here so that back() has something to return.
    ZV_ASSERT(!m_vecRoads.empty(), "Border objects error: border builder added before its road.");
    if (m_vecRoads.empty())
        m_vecRoads.emplace_back();
    m_vecRoads.back().push_back(_poBuilder);
}

void RoadBorderBuilder::fnAddRoad(RoadBorderBuilderNetwork *_poNetwork)
{
    if (_poNetwork)
        _poNetwork->m_vecRoads.emplace_back();
}

// ---- set-up ----

RoadBorderBuilder::RoadBorderBuilder()
    : m_poSelection(nullptr), m_poLandscape(nullptr), m_iSide(0), m_fSectionLength(0.0f), m_fUsableLength(0.0f),
      m_fStartMargin(0.0f), m_fEndMargin(0.0f), m_poProfileSpline(nullptr), m_poCentreSpline(nullptr),
      m_poBorderSpline(nullptr), m_poOtherBorderSpline(nullptr), m_fLateralBaseOffset(0.0f),
      m_iRoadType(CStageConstant_ERoadType_Count), m_fLastSpectatorDensity(-1.0f), m_a5_fRowReach{0, 0, 0, 0, 0}
{
}

RoadBorderBuilder::~RoadBorderBuilder() = default;

void RoadBorderBuilder::s_fn_vCreateRandom()
{
    // A generator that still exists is reported, then deleted and replaced, so the shared pointer
    // does not leak the old one.
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    m_poRandom = new CRandomUnique(1);
}

void RoadBorderBuilder::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    // The pointer is cleared so that a later draw meets the null test instead of a deleted
    // generator.
    m_poRandom = nullptr;
}

void RoadBorderBuilder::fnSetup(i32x _iEnvironmentKind, i32x _iSide, f32x _fStartMargin, f32x _fEndMargin,
                                CRoadSpline *_poProfile, CRoadSpline *_poCentre, CRoadSpline *_poLeft,
                                CRoadSpline *_poRight, f32x _fLateralBaseOffset, i32x _iRoadType, bool _bOnRoute,
                                NiNode *_pkParent)
{
    m_iEnvironmentKind = _iEnvironmentKind;
    m_iSide = _iSide;
    m_fStartMargin = _fStartMargin;
    m_fEndMargin = _fEndMargin;
    m_poProfileSpline = _poProfile;
    m_poCentreSpline = _poCentre;
    // The border spline is the edge on the builder's own side, so the two edges change places for
    // side 2 and the rest of the code need not ask which is which.
    m_poBorderSpline = _iSide == 2 ? _poRight : _poLeft;
    m_poOtherBorderSpline = _iSide == 2 ? _poLeft : _poRight;
    m_fLateralBaseOffset = _fLateralBaseOffset;
    m_iRoadType = _iRoadType;
    m_bOnRoute = _bOnRoute ? 1 : 0;
    m_spParentNode = _pkParent;
    m_fSectionLength = _poCentre ? _poCentre->fnGetLength(0.0f, 1.0f) : 0.0f;
    // With a section of 200 and margins of 10 and 15, 175 remain. Margins longer than the section
    // make this negative, which fnIsReady refuses.
    m_fUsableLength = m_fSectionLength - m_fStartMargin - m_fEndMargin;
}

f32x RoadBorderBuilder::fnGetCorridorWidth() const
{
    // An unknown road type gives width 0, which makes fnBeginPlacement stop the run.
    return m_iRoadType >= 0 && m_iRoadType < CStageConstant_ERoadType_Count ? CStageConstant::m_a7_fRoadBlocWidth[m_iRoadType]
                                                                            : 0.0f;
}

// Turns a position into a ratio along the splines. Side 2 measures its positions from the far end,
// so in a section of 200, position 50 is 0.25 on side 1 and 0.75 on side 2.
f32x RoadBorderBuilder::fnGetRatio(f32x _fX) const
{
    const f32x e = m_fSectionLength > 0.0f ? _fX / m_fSectionLength : 0.0f;
    return m_iSide == 2 ? 1.0f - e : e;
}

bool RoadBorderBuilder::fnGetGround(const NiPoint3 &_rkPoint, f32x *_pfHeight) const
{
    if (!m_poLandscape)
        return false;
    // FLT_MAX stands for no ground. The test is written as a negation so that a height that is not
    // a number fails too, and the caller's height is then left as it was.
    const f32x g = m_poLandscape->fnGetHeightByPick(_rkPoint);
    if (!(g < FLT_MAX))
        return false;
    *_pfHeight = g;
    return true;
}

// ---- build ----

bool RoadBorderBuilder::fnBuild(RoadBorderBuilderNetwork *_poNetwork, RoadBorderData *_poBorderData,
                                RoadBorderObjContainer *const *_ppoContainers, Landscape *_poLandscape)
{
    if (!_poNetwork)
        return true;
    const i32x N = i32x(_poNetwork->m_vecRoads.size());
    for (i32x i = 0; i < N; i++)
    {
        RegFire5(TaskProgress, i, N, 0.0f, 1.0f, "Builing border objects");
        // One selector serves all builders of a road, and the next road starts with a new one.
        RoadBorderSelector oSelector;
        for (i32x k = 0; k < RoadBorderData_C_iNumEnvironments; k++)
            oSelector.m_a6_poContainers[k] = _ppoContainers ? _ppoContainers[k] : nullptr;
        // The result of a run is ignored, so a builder that is not ready or cannot be sampled does
        // not stop the others.
        for (const RoadBorderBuilderPtr &spBuilder : _poNetwork->m_vecRoads[size_t(i)])
            if (spBuilder)
                spBuilder->fnRun(_poBorderData, &oSelector, _poLandscape);
    }
    return true;
}

bool RoadBorderBuilder::fnRun(RoadBorderData *_poBorderData, RoadBorderSelector *_poSelector, Landscape *_poLandscape)
{
    RoadBorderObjSelection *poSelection = nullptr;
    // A kind outside the six files has no selection (the selector reports it).
    if (_poSelector && m_iEnvironmentKind >= 0 && m_iEnvironmentKind < RoadBorderData_C_iNumEnvironments &&
        _poSelector->m_a6_poContainers[m_iEnvironmentKind])
        poSelection = _poSelector->fnSelect(m_iEnvironmentKind);
    // A null selection is passed on as it is; fnIsReady then ends the run before anything is
    // placed.
    return fnRunWithSelection(_poBorderData, poSelection, _poLandscape);
}

// The methods below use these pointers without testing them again, so the run must not go past
// this check when one is missing. Side and usable length are tested here for the same reason.
bool RoadBorderBuilder::fnIsReady() const
{
    return m_poBorderData && m_poSelection && (m_iSide == 1 || m_iSide == 2) && m_fUsableLength >= 0.0001f &&
           m_poProfileSpline && m_poCentreSpline && m_poBorderSpline && m_poOtherBorderSpline && m_spParentNode;
}

bool RoadBorderBuilder::fnRunWithSelection(RoadBorderData *_poBorderData, RoadBorderObjSelection *_poSelection,
                                           Landscape *_poLandscape)
{
    m_poBorderData = _poBorderData;
    m_poSelection = _poSelection;
    m_poLandscape = _poLandscape;
    if (!fnIsReady())
        return false;
    m_poBorderData->fnStartTimer();
    // Sampling comes first because the placement policies read the samples. The timer has already
    // started, so this early exit has to stop it too.
    if (!fnSampleSection() || !fnBeginPlacement())
    {
        m_poBorderData->fnStopRoadTimer();
        return false;
    }
    // Higher priorities get their places first and later templates must fit around them. The step
    // count ends a walk that does not reach the end of the map: with 3 templates it stops after 4
    // steps at most.
    ui32x uiSteps = 0;
    for (auto oIter = m_poSelection->fnFirstByPriority();
         oIter != m_poSelection->m_oTemplateMap.end() && uiSteps <= m_poSelection->m_oTemplateMap.size();
         oIter = m_poSelection->fnNextByPriority(oIter), uiSteps++)
        fnPlaceTemplate(oIter->second);
    // Cloning waits until all templates are placed and needs the deformer, which fnEndPlacement
    // releases.
    fnInstantiate();
    fnEndPlacement();
    m_poBorderData->fnStopRoadTimer();
    return true;
}

bool RoadBorderBuilder::fnBeginPlacement()
{
    const f32x fWidth = fnGetCorridorWidth();
    ZV_ASSERT(fWidth > 0.0f, fn_szFormat("Border objects error: unknown road type %d.", m_iRoadType));
    if (!(fWidth > 0.0f))
        return false;
    // The deformer is set up once with ratio and offset 0. fnRejectPosition and fnInstantiate set
    // both again before they use it.
    m_poDeformer.reset(new BlocDeformer);
    if (!m_poDeformer->fnInitObject(0.0f, m_iSide == 2, m_poProfileSpline, m_poCentreSpline, m_poBorderSpline,
                                    m_poOtherBorderSpline, fWidth, 0.0f, EDeformType_OBJECT))
    {
        m_poDeformer.reset();
        return false;
    }
    // A row and its reach are cleared together, since fnNear relies on the reach covering just
    // what the row holds.
    for (i32x r = 0; r < RoadBorderObject_C_iNumRang; r++)
    {
        m_a5_oRows[r].clear();
        m_a5_fRowReach[r] = 0.0f;
    }
    return true;
}

void RoadBorderBuilder::fnAddToRow(i32x _iRow, f32x _fX, RoadBorderObjectSkin *_poSkin)
{
    m_a5_oRows[_iRow].emplace(_fX, _poSkin);
    // The reach is the furthest an object of this row can matter from its position: length 6,
    // space 2 and size 1 give 9. The row keeps the largest, so it grows during placement and does
    // not shrink.
    const f32x fReach = std::fabs(_poSkin->m_fLength) + std::fabs(_poSkin->m_fSpace + _poSkin->m_fSize);
    if (fReach > m_a5_fRowReach[_iRow])
        m_a5_fRowReach[_iRow] = fReach;
}

std::pair<tdBorderRowList::const_iterator, tdBorderRowList::const_iterator>
RoadBorderBuilder::fnNear(i32x _iRow, f32x _fFrom, f32x _fTo, f32x _fReach) const
{
    const tdBorderRowList &roRow = m_a5_oRows[_iRow];
    // Both reaches are added so that no possible conflict is missed. An extent of 50 to 56 with
    // its own reach 1.5 and a row reach of 9 searches from 39.5 to 66.5. The result is only a
    // preselection; fnRowConflict makes the exact test.
    const f32x fReach = std::fabs(_fReach) + m_a5_fRowReach[_iRow];
    // A reach that is no number cannot bound the search.
    if (!std::isfinite(fReach) || !std::isfinite(_fFrom) || !std::isfinite(_fTo))
        return {roRow.begin(), roRow.end()};
    return {roRow.lower_bound(std::min(_fFrom, _fTo) - fReach), roRow.upper_bound(std::max(_fFrom, _fTo) + fReach)};
}

// Releases the deformer and the placed skins. The samples stay until the next fnSampleSection.
void RoadBorderBuilder::fnEndPlacement()
{
    m_poDeformer.reset();
    for (tdBorderRowList &roRow : m_a5_oRows)
        roRow.clear();
}

// ---- samples ----

f32x RoadBorderBuilder::fnGetSlope(f32x _fX, bool *_pbClimb) const
{
    const f32x L = m_fSectionLength;
    *_pbClimb = false;
    if (!(L > 0.0f))
        return 0.0f;
    // The splines run in one direction for both sides, so a position on side 2 is mirrored first.
    const f32x x = m_iSide == 2 ? L - _fX : _fX;
    // The slope is measured between 50 before and 50 after the position, with the window cut at
    // the ends of the section: at 20 it runs from 0 to 70. This evens out short bumps.
    const f32x b = std::max(x - 50.0f, 0.0f);
    const f32x d = std::min(x + 50.0f, L);
    if (!(d > b))
        return 0.0f;
    NiPoint3 kP, kQ;
    m_poProfileSpline->fnGetCachedPointAtDistanceRatio(b / L, &kP);
    m_poProfileSpline->fnGetCachedPointAtDistanceRatio(d / L, &kQ);
    *_pbClimb = kQ.z > kP.z;
    // The angle is in radians and has no sign; a difference of 10 over 100 gives about 0.1. The
    // direction is told by the climb flag, which follows the spline's direction on both sides.
    return std::atan(std::fabs(kQ.z - kP.z) / (d - b));
}

f32x RoadBorderBuilder::fnGetTurn(f32x _fX) const
{
    const f32x L = m_fSectionLength;
    if (!(L > 0.0f))
        return 0.0f;
    const f32x x = m_iSide == 2 ? L - _fX : _fX;
    NiPoint3 kA, kB, kC;
    // The turn is the angle between the stretch of 2 before the point and the stretch of 2 after
    // it. At either end of the section one stretch has no length, and the turn is 0.
    m_poCentreSpline->fnGetCachedPointAtDistanceRatio(std::max(x - 2.0f, 0.0f) / L, &kA);
    m_poCentreSpline->fnGetCachedPointAtDistanceRatio(x / L, &kB);
    m_poCentreSpline->fnGetCachedPointAtDistanceRatio(std::min(x + 2.0f, L) / L, &kC);
    NiPoint3 u = kB - kA, v = kC - kB;
    if (u.SqrLength() < 0.0001f || v.SqrLength() < 0.0001f)
        return 0.0f;
    u.Unitize();
    v.Unitize();
    // The cross product in the ground plane carries the sign of the turn. Rounding can push it
    // slightly past 1, where asin has no result, hence the clamp.
    const f32x k = std::clamp(u.x * v.y - u.y * v.x, -1.0f, 1.0f);
    if (std::fabs(k) > 0.0001f)
        return std::asin(k);
    // The cross product is near 0 both for a straight road and for one that doubles back, and the
    // dot product tells the two apart.
    return u * v < 0.0f ? s_fPi : 0.0f;
}

bool RoadBorderBuilder::fnIsInnerSide(f32x _fTurn) const
{
    // The turn's sign follows the spline and not the side, so a positive turn has side 1 on its
    // inside and a negative one side 2. A turn of 0 has no inner side.
    return (_fTurn > 0.0f && m_iSide == 1) || (_fTurn < 0.0f && m_iSide == 2);
}

ui32x RoadBorderBuilder::fnMakeFlags(f32x _fTurn, f32x _fSlope, bool _bClimb) const
{
    const f32x t = std::fabs(_fTurn);
    // The limits are exclusive: a turn equal to ms_fHardTurn is still class 3. A slope equal to
    // ms_fSteepSlope, on the other hand, is already class 2.
    const ui32x uiTurn = t > ms_fHardTurn ? 4 : t > ms_fMediumTurn ? 3 : t > ms_fLightTurn ? 2 : 1;
    const ui32x uiSlope = _fSlope < ms_fSteepSlope ? 1 : 2;
    // The class is 2 when the climb flag equals m_bBackwards: not climbing with 0, or climbing
    // with 1. Level ground counts as not climbing.
    const ui32x uiClimb = i32x(_bClimb) == m_bBackwards ? 2 : 1;
    return RoadBorderSample::s_fn_uiFlags(uiTurn, uiSlope, uiClimb);
}

bool RoadBorderBuilder::fnSampleSection()
{
    m_vecSamples.clear();
    const f32x M = m_fStartMargin;
    const f32x fEnd = m_fStartMargin + m_fUsableLength;
    // The walk below adds steps of 1 and 4 to a float. On a very large position such a step would
    // be lost in rounding and the loop would not end, so lengths that are too large or not finite
    // are refused.
    if (!std::isfinite(M) || !std::isfinite(fEnd) || !(m_fUsableLength <= ms_fMaxSectionLength) ||
        !(std::fabs(M) <= ms_fMaxSectionLength))
    {
        ZV_ASSERT(false, "Border objects error: section too long to sample.");
        return false;
    }
    f32x a = M;
    f32x fStep = 0.0f;
    bool bRefining = false;
    while (a < fEnd)
    {
        bool bClimb = false;
        const f32x s = fnGetSlope(a + 0.5f, &bClimb);
        const f32x t = fnGetTurn(a + 0.5f);
        const ui32x uiFlags = fnMakeFlags(t, s, bClimb);
        // The first position becomes a sample whatever its values, so there is one at the start
        // margin for the placement to begin with.
        bool bChange = m_vecSamples.empty();
        if (!bChange)
        {
            const RoadBorderSample &roLast = m_vecSamples.back();
            // A new sample is also taken when more than 10 has passed without a change. On an even
            // straight road from 0 the walk tries 1, 5, 9 and 13, goes back to 10 and records 11;
            // the next sample is at 22.
            bChange = uiFlags != roLast.m_uiFlags || std::fabs(t - roLast.m_fTurn) > 0.005f ||
                      std::fabs(s - roLast.m_fSlope) > 0.002f || a - roLast.m_fPosition > 10.0f;
        }
        // The exact comparison holds because the step is only ever set to 0, 1 or 4. The refining
        // flag stops the walk from going back a second time.
        if (bChange && fStep == 4.0f && !bRefining)
        {
            // Found after a long step: go back and find where it starts, metre by metre.
            a -= 3.0f;
            fStep = 1.0f;
            bRefining = true;
            continue;
        }
        if (bChange)
        {
            m_vecSamples.push_back(RoadBorderSample{a, t, s, uiFlags});
            bRefining = false;
            fStep = 1.0f;
        }
        else
            fStep = bRefining ? 1.0f : 4.0f;
        // After a sample the walk goes on by 1, then by 4 as long as nothing changes. While
        // refining it stays at 1 until the change is found again.
        a += fStep;
    }
    if (m_vecSamples.empty())
        return false;
    fnSmoothTurnClasses();
    return true;
}

// Gives a whole run of samples above class 1 a single class, the highest found in it, and lowers
// that class when the run is too short for it.
void RoadBorderBuilder::fnSmoothTurnClasses()
{
    const size_t n = m_vecSamples.size();
    size_t i = 0;
    while (i < n)
    {
        if (m_vecSamples[i].fnTurnClass() <= 1)
        {
            i++;
            continue;
        }
        const size_t uiStart = i;
        ui32x c = 0;
        while (i < n && m_vecSamples[i].fnTurnClass() > 1)
            c = std::max(c, m_vecSamples[i++].fnTurnClass());
        // A run that lasts to the final sample keeps its highest class, as there is no following
        // sample to measure its length by.
        if (i < n)
        {
            const f32x L = m_vecSamples[i].m_fPosition - m_vecSamples[uiStart].m_fPosition;
            f32x k = 1.0f;
            for (;;)
            {
                // The shorter the run, the more classes it loses, and k loosens the test with each
                // one. Class 3 over 17 is under 20 and drops to 2; then 2 x 17 = 34 is not under
                // 30 and it stays. Class 4 over 8 fails with 8, 16 and 24 and ends at class 1.
                const f32x fMin = c >= 4 ? 10.0f : c == 3 ? 20.0f : 30.0f;
                if (c <= 1 || !(k * L < fMin))
                    break;
                c--;
                k += 1.0f;
            }
        }
        for (size_t j = uiStart; j < i; j++)
            m_vecSamples[j].fnSetTurnClass(c);
    }
}

// ---- placement ----

bool RoadBorderBuilder::fnSkipTemplate(const RoadBorderObject *_poTemplate) const
{
    // Without border data the weather counts as good.
    const bool bGood = !m_poBorderData || m_poBorderData->m_iGoodWeather != 0;
    if (bGood && _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_WeatherBad))
        return true;
    if (!bGood && _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_WeatherGood))
        return true;
    // The rule applies to templates whose side is 1 or 2; with another value the template may
    // stand on both sides.
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_OneSide) &&
        ((_poTemplate->m_iSide == 1 && m_iSide != 1) || (_poTemplate->m_iSide == 2 && m_iSide != 2)))
        return true;
    return _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_OnWay) && !m_bOnRoute;
}

RoadBorderObjectSkin *RoadBorderBuilder::fnChooseSkin(const RoadBorderObject *_poTemplate, ui32x _uiCounter) const
{
    const ui32x uiNumObject = m_poSelection ? m_poSelection->fnCountSkins(_poTemplate->m_szName) : 0;
    ZV_ASSERT(uiNumObject, "Border objects error: No object found in the selection.");
    if (uiNumObject == 0)
        return nullptr;
    // A template that neither draws nor alternates gets its first skin. When alternating, counter
    // 4 with 3 skins takes skin 1.
    ui32x k = 0;
    if (_poTemplate->m_iSkinAlternance == RoadBorderObject_ESkin_Random)
        k = fn_uiDrawRaw() % uiNumObject;
    else if (_poTemplate->m_iSkinAlternance == RoadBorderObject_ESkin_Altern)
        k = _uiCounter % uiNumObject;
    // The skins of one name lie next to each other in the map, so stepping k on from the first
    // stays within that name as long as k is below the count.
    auto oSkin = m_poSelection->m_oSkinMap.lower_bound(_poTemplate->m_szName);
    std::advance(oSkin, k);
    return oSkin->second;
}

void RoadBorderBuilder::fnPlaceTemplate(const RoadBorderObject *_poTemplate)
{
    if (!_poTemplate || fnSkipTemplate(_poTemplate))
        return;
    // Spectators are handled before the skin and row checks, as they go to their own placement.
    // Level 0 leaves them out.
    if (_poTemplate->m_iPlacement == RoadBorderObject_EPlacement_Audience)
    {
        if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience))
            fnPlaceAudience(_poTemplate);
        return;
    }
    // A template without skins cannot be placed; one without a row has no list to go to.
    if (m_poSelection->fnCountSkins(_poTemplate->m_szName) == 0)
    {
        ZV_ASSERT(false, "Border objects error: No object found in the selection.");
        return;
    }
    // The row comes from the selection and indexes the row arrays, so a value outside them ends
    // the placement of the template here.
    const i32x r = m_poSelection->fnGetRang(_poTemplate->m_szName);
    if (r < 0 || r >= RoadBorderObject_C_iNumRang)
        return;
    switch (_poTemplate->m_iPlacement)
    {
    case RoadBorderObject_EPlacement_Chaotic:
    case RoadBorderObject_EPlacement_Uniform:
        fnPlaceScattered(_poTemplate, r);
        break;
    case RoadBorderObject_EPlacement_Continuous:
        fnPlaceContinuous(_poTemplate, r);
        break;
    case RoadBorderObject_EPlacement_SignHardTurnLeft:
    case RoadBorderObject_EPlacement_SignHardTurnRight:
        fnPlaceTurnSigns(_poTemplate, r);
        break;
    default:
        break;
    }
}

// Returns true when the template may not stand at this position. The tests on turn and slope come
// first, the ones that need the landscape last. It changes the deformer's ratio and offset on the
// way, so a caller must set them again before using it.
bool RoadBorderBuilder::fnRejectPosition(const RoadBorderObject *_poTemplate, f32x _fX, const RoadBorderSample &_roSample,
                                         i32x _iRow)
{
    const ui32x C = _roSample.fnTurnClass();
    const ui32x uiSlope = _roSample.fnSlopeClass();
    const f32x T = _roSample.m_fTurn;
    const bool bCliff = _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_CliffEdge);
    const bool bHardTurnRule = _poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_HardTurn);
    bool bMarked = false;
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_MountainOnly) && uiSlope != 2)
        return true;
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_FieldOnly) && uiSlope != 1)
        return true;
    // Class 3 counts as a hard turn only on a steep slope.
    if (bHardTurnRule && !(C == 4 || (C == 3 && uiSlope == 2)))
    {
        if (!bCliff)
            return true;
        // For a template that also accepts a cliff edge, failing the turn rule is not final. The
        // mark is kept, and the drop test below can still let the object through.
        bMarked = true;
    }
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_StraightRoad) && C > 2)
        return true;
    const bool bInner = fnIsInnerSide(T);
    // The inner side of a class 4 turn is refused only above 0.05 pi, about 0.157 radians at the
    // sample itself. Smoothing can give class 4 to samples that hardly turn, and those stay
    // allowed.
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_NoInternTurn) && C == 4 &&
        std::fabs(T) > 0.05f * s_fPi && bInner)
        return true;
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_OutsideRoad) && (C == 3 || C == 4) &&
        ((T < 0.0f && m_iSide == 1) || (T > 0.0f && m_iSide == 2)))
        return true;
    if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_ExternTurn) && C != 1 && bInner)
    {
        if (!bCliff)
            return true;
        bMarked = true;
    }
    if (_roSample.m_fSlope < _poTemplate->m_fSlopeMin || _roSample.m_fSlope > _poTemplate->m_fSlopeMax)
        return true;
    // Row 0 is not checked against the ground, so without a cliff rule the answer is already
    // known.
    if (_iRow == 0 && !bCliff)
        return bMarked;
    if (!m_poDeformer)
        return true;
    const f32x e = fnGetRatio(_fX);
    // With equal start and end ratios the deformer works at a single place along the road, so
    // deforming the origin gives the point where the object's pivot would stand.
    m_poDeformer->m_fStartRatio = m_poDeformer->m_fEndRatio = e;
    if (_iRow >= 1 && _iRow <= 4)
    {
        m_poDeformer->m_fOffset = ms_a5_fRowOffset[_iRow] + m_fLateralBaseOffset;
        NiPoint3 P = NiPoint3::ZERO;
        m_poDeformer->fnDeform(P);
        // The ground may lie from 0.05 below the pivot up to the template's incrustation above it.
        // With an incrustation of 0.3, ground 0.2 above the pivot is accepted and ground 0.1 below
        // it is not.
        f32x g = 0.0f;
        // No ground under the object: it could only float.
        if (!fnGetGround(P, &g) || g - P.z > _poTemplate->m_fIncrustation || g - P.z < -0.05f)
            return true;
    }
    if (bCliff)
    {
        // Looks for a drop at an offset 1 beyond the lateral base. Ground at least 0.4 lower there
        // accepts the object even when it was marked; a point with no ground does not count as a
        // drop.
        m_poDeformer->m_fOffset = m_fLateralBaseOffset + 1.0f;
        NiPoint3 P = NiPoint3::ZERO;
        m_poDeformer->fnDeform(P);
        f32x g = 0.0f;
        if (fnGetGround(P, &g) && g - P.z <= -0.4f)
            return false;
        // Without a drop, a template that also has the hard turn rule may still stand here,
        // provided nothing marked it. A template with the cliff rule alone is refused.
        if (!(bHardTurnRule && !bMarked))
            return true;
    }
    return bMarked;
}

bool RoadBorderBuilder::fnRowConflict(const RoadBorderObject *_poTemplate, f32x _fX, i32x _iRow) const
{
    if (_poTemplate->m_iIntersection == RoadBorderObject_EIntersection_None)
        return false;
    f32x a1 = 0.0f, b1 = 0.0f;
    fn_vExtent(_poTemplate, _fX, a1, b1);
    // Each object keeps half of its space and size free around its extent, and the gap between two
    // must hold both halves.
    const f32x c1 = (_poTemplate->m_fSpace + _poTemplate->m_fSize) / 2.0f;
    const auto oNear = fnNear(_iRow, a1, b1, c1);
    for (auto oIter = oNear.first; oIter != oNear.second; ++oIter)
    {
        const auto &roPlaced = *oIter;
        const RoadBorderObjectSkin *poPlaced = roPlaced.second;
        if (poPlaced->m_iIntersection == RoadBorderObject_EIntersection_None)
            continue;
        f32x a2 = 0.0f, b2 = 0.0f;
        fn_vExtent(poPlaced, roPlaced.first, a2, b2);
        // Extents that merely touch already conflict. Otherwise the gap decides: 10 to 14 with
        // space and size of 2 in all, next to 16 to 20 with 3, leaves 2 where 1 + 1.5 is needed,
        // so it is a conflict.
        if (a1 <= b2 && a2 <= b1)
            return true;
        const f32x fGap = a2 > b1 ? a2 - b1 : a1 - b2;
        if (fGap < c1 + (poPlaced->m_fSpace + poPlaced->m_fSize) / 2.0f)
            return true;
    }
    return false;
}

void RoadBorderBuilder::fnPlaceScattered(const RoadBorderObject *_poTemplate, i32x _iRow)
{
    if (m_vecSamples.empty())
        return;
    const f32x U = m_fUsableLength;
    const f32x M = m_fStartMargin;
    const f32x x0 = _poTemplate->fnGetFirstOffset(U) + M;
    const bool bUniform = _poTemplate->m_iPlacement == RoadBorderObject_EPlacement_Uniform;
    const f32x fDistance = _poTemplate->m_fDistance;
    const f32x fDensity = _poTemplate->m_fDensity;
    ui32x uiCount = 0;
    if (bUniform)
    {
        // The whole number of distances that fit is spread over the full length. A usable length
        // of 100 with distance 30 gives 3 objects, 33.3 apart. When not even one distance fits,
        // nothing is placed.
        const f32x fCount = fDistance > 0.0f ? U / fDistance : 0.0f;
        if (!(fCount >= 1.0f))
            return;
        // The limit is tested on the float, before the conversion, because converting a value too
        // large for the integer type is undefined.
        if (!(fCount <= f32x(ms_uiMaxSteps)))
        {
            ZV_ASSERT(false, fn_szFormat("Border objects error: object %s would be placed more than %u times.",
                                         _poTemplate->m_szName.c_str(), ms_uiMaxSteps));
            return;
        }
        uiCount = ui32x(fCount);
    }
    else if (!(fDensity > 0.0f) || !std::isfinite(fDensity))
        return;
    size_t uiSample = 0;
    f32x fPrevious = x0;
    for (ui32x i = 0;; i++)
    {
        f32x x;
        if (bUniform)
        {
            if (i >= uiCount)
                break;
            x = x0 + U * f32x(i) / f32x(uiCount);
        }
        else
        {
            if (i >= ms_uiMaxSteps)
            {
                ZV_ASSERT(false, fn_szFormat("Border objects error: object %s would be placed more than %u times.",
                                             _poTemplate->m_szName.c_str(), ms_uiMaxSteps));
                break;
            }
            // A draw between 0 and 1 gives a step between 0 and 2 / density, so 1 / density on
            // average: density 0.1 means 0 to 20, around 10. A step below the template's distance
            // is raised to it, except from a previous position of exactly 0.
            const f32x fStep = 2.0f * fn_fDraw01() / fDensity;
            x = fPrevious + fStep;
            if (fStep < fDistance && fPrevious != 0.0f)
                x = fPrevious + fDistance;
            // Without a distance to fall back on, a step this small never gets along the road.
            if (!(x > fPrevious) || (x - fPrevious < ms_fMinChaoticStep && !(fDistance >= ms_fMinChaoticStep)))
            {
                ZV_ASSERT(false, fn_szFormat("Border objects error: chaotic object %s does not move forward.",
                                             _poTemplate->m_szName.c_str()));
                break;
            }
            // The walk goes on from the position tried, whether or not an object ends up there, so
            // a refusal leaves a hole and the next object is not drawn closer.
            fPrevious = x;
        }
        if (x > M + U || !std::isfinite(x))
            break;
        if (uiSample + 1 < m_vecSamples.size() && x >= m_vecSamples[uiSample + 1].m_fPosition)
            uiSample++;
        if (fnRowConflict(_poTemplate, x, _iRow) || fnRejectPosition(_poTemplate, x, m_vecSamples[uiSample], _iRow))
            continue;
        // The counter passed on is that of the position, not of the objects placed. With 2
        // alternating skins, if position 1 is refused, positions 0 and 2 both get skin 0.
        if (RoadBorderObjectSkin *poSkin = fnChooseSkin(_poTemplate, i))
            fnAddToRow(_iRow, x, poSkin);
    }
}

// Fills the stretches where the template is allowed with pieces set end to end. The row is not
// searched for conflicts here, but the pieces added are seen by the templates placed after this
// one.
void RoadBorderBuilder::fnPlaceContinuous(const RoadBorderObject *_poTemplate, i32x _iRow)
{
    const size_t n = m_vecSamples.size();
    const f32x U = m_fUsableLength;
    const f32x M = m_fStartMargin;
    const f32x fThreshold = _poTemplate->m_fSmallGapThreshold;
    const i32x iGap = _poTemplate->m_iSmallGapPolicy;
    auto fn_bAccept = [&](size_t i) {
        return !fnRejectPosition(_poTemplate, m_vecSamples[i].m_fPosition, m_vecSamples[i], _iRow);
    };
    // A run ends where the first refused sample begins, or at the end of the usable length when no
    // sample follows.
    auto fn_fEndPosition = [&](size_t j) { return j < n ? m_vecSamples[j].m_fPosition : M + U; };
    size_t uiStart = 0;
    bool bPrevious = false;
    f32x fPreviousEnd = 0.0f;
    ui32x uiRuns = 0;
    while (uiStart < n)
    {
        // The run: its first acceptable sample and the sample that ends it.
        size_t i = uiStart;
        // With the extend policy a gap that is too small is widened by moving the start of the
        // next run. With threshold 10 and a run that ended at 50, acceptable samples before 60 are
        // passed over.
        while (i < n && (!fn_bAccept(i) || (iGap == RoadBorderObject_EGap_Extend && bPrevious && fPreviousEnd > M &&
                                             m_vecSamples[i].m_fPosition - fPreviousEnd < fThreshold)))
            i++;
        if (i >= n)
            return;
        size_t j = i + 1;
        while (j < n && fn_bAccept(j))
            j++;
        // With the remove policy a gap that is too small is filled. If the run stops at 50 and the
        // next acceptable sample is at 56, threshold 10 joins the two, and the search goes on for
        // further gaps.
        if (iGap == RoadBorderObject_EGap_Remove)
            while (j < n)
            {
                size_t k = j + 1;
                while (k < n && !fn_bAccept(k))
                    k++;
                if (k >= n || !(m_vecSamples[k].m_fPosition - m_vecSamples[j].m_fPosition < fThreshold))
                    break;
                j = k + 1;
                while (j < n && fn_bAccept(j))
                    j++;
            }
        uiStart = j;
        f32x h = m_vecSamples[i].m_fPosition;
        f32x l = fn_fEndPosition(j);
        // The end is noted before the length test, so a run too short to be filled still counts as
        // the previous one for the extend policy.
        bPrevious = true;
        fPreviousEnd = l;
        if (_poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_RealSectionLength))
        {
            // A negative margin can put samples outside the section, so the run is cut to the part
            // that really lies on it.
            h = std::max(h, 0.0f);
            l = std::min(l, m_fSectionLength);
            if (h >= l)
                return;
        }
        if (l - h < _poTemplate->m_fDistance)
            continue;
        // The skin is chosen once, so a run has one skin throughout. The counter goes up with each
        // run filled, which makes alternating skins change from run to run.
        RoadBorderObjectSkin *poSkin = fnChooseSkin(_poTemplate, uiRuns);
        if (!poSkin)
            return;
        const f32x L = _poTemplate->m_fLength;
        f32x fStep = _poTemplate->m_fSpace + L;
        f32x u = h + _poTemplate->fnGetFirstOffset(l - h);
        if (_poTemplate->m_iSpacePolicy == RoadBorderObject_ESpace_Extend)
        {
            // The extend policy recomputes the gap for this run's length and puts half of it
            // before the first piece.
            const f32x fGap = _poTemplate->fnGetGap(l - h);
            fStep = fGap + L;
            u = h + _poTemplate->fnGetPivotHalfLength() + fGap / 2.0f;
        }
        // The loop below moves on by this step. When it is refused, the whole template ends here,
        // not just this run.
        if (!s_fn_bCanStep(l - h, fStep, _poTemplate))
            return;
        if (_poTemplate->m_bHasBeginPiece && poSkin->m_spBeginPiece)
        {
            RoadBorderObjectSkinPtr spBegin = new RoadBorderObjectSkin(*_poTemplate);
            if (spBegin->fnBindNode(poSkin->m_spBeginPiece, nullptr))
            {
                spBegin->m_bIsBeginPiece = true;
                // A begin piece reaches back from its position, so it is set one step further on.
                // From 10 with step 2.5 it stands at 12.5, and the first normal piece starts from
                // the same point in the other direction.
                u += fStep;
                fnAddToRow(_iRow, u, spBegin);
            }
        }
        // One step is kept free for the end piece, even if the chosen skin turns out not to have
        // one. After the loop, u is the first free position, and the end piece goes there.
        const f32x fLimit = _poTemplate->m_bHasEndPiece ? l - fStep : l;
        const f32x fReach = s_fn_fReach(_poTemplate);
        for (; fLimit > u + fReach; u += fStep)
            fnAddToRow(_iRow, u, poSkin);
        if (_poTemplate->m_bHasEndPiece && poSkin->m_spEndPiece)
        {
            RoadBorderObjectSkinPtr spEnd = new RoadBorderObjectSkin(*_poTemplate);
            if (spEnd->fnBindNode(poSkin->m_spEndPiece, nullptr))
                fnAddToRow(_iRow, u, spEnd);
        }
        uiRuns++;
    }
}

void RoadBorderBuilder::fnPlaceTurnSigns(const RoadBorderObject *_poTemplate, i32x _iRow)
{
    const size_t n = m_vecSamples.size();
    const f32x fEnd = m_fStartMargin + m_fUsableLength;
    const bool bLeft = _poTemplate->m_iPlacement == RoadBorderObject_EPlacement_SignHardTurnLeft;
    ui32x uiSigns = 0;
    size_t i = 0;
    while (i < n)
    {
        if (m_vecSamples[i].fnTurnClass() != 4)
        {
            i++;
            continue;
        }
        size_t j = i;
        f32x f = 0.0f;
        for (; j < n && m_vecSamples[j].fnTurnClass() == 4; j++)
        {
            // Keeps the strongest turn of the run, sign included, measured 1 past the start of
            // each sample.
            const f32x t = fnGetTurn(m_vecSamples[j].m_fPosition + 1.0f);
            if (std::fabs(t) > std::fabs(f))
                f = t;
        }
        // A hard turn that lasts to the last sample has no road after it in this section, so no
        // sign can follow.
        if (j >= n)
            return;
        // After the flip, f is negative when the builder's side is inside the bend and positive
        // when it is outside, for both sides alike. Left signs take the first case and right signs
        // the second.
        if (m_iSide == 1)
            f = -f;
        i = j;
        if (bLeft ? !(f <= 0.0f) : !(f >= 0.0f))
            continue;
        // The sign stands 45 to 55 past the end of the turn: with the turn ending at 100,
        // somewhere from 145 to 155.
        const f32x m = m_vecSamples[j].m_fPosition + 45.0f + 10.0f * fn_fDraw01();
        if (m > fEnd)
            return;
        size_t k = j;
        bool bAnotherTurn = false;
        for (; k < n && m_vecSamples[k].m_fPosition < m; k++)
            if (m_vecSamples[k].fnTurnClass() == 4)
            {
                bAnotherTurn = true;
                break;
            }
        // If another hard turn starts before the sign's position, the sign would stand in or after
        // the wrong bend. It is dropped, and the search goes on from the new turn.
        if (bAnotherTurn)
        {
            i = k;
            continue;
        }
        // The loop stopped at the first sample at or past the sign, so the one before it describes
        // the road where the sign stands.
        const RoadBorderSample &roSample = m_vecSamples[k > j ? k - 1 : j];
        if (fnRowConflict(_poTemplate, m, _iRow) || fnRejectPosition(_poTemplate, m, roSample, _iRow))
            continue;
        if (RoadBorderObjectSkin *poSkin = fnChooseSkin(_poTemplate, uiSigns))
        {
            fnAddToRow(_iRow, m, poSkin);
            uiSigns++;
        }
    }
}

void RoadBorderBuilder::fnInstantiate()
{
    if (!m_poDeformer || !m_spParentNode)
        return;
    for (i32x r = 0; r < RoadBorderObject_C_iNumRang; r++)
    {
        // The offset is the same for a whole row; only the ratio changes from object to object.
        // Both must be set here because the placement tests left their own values behind.
        m_poDeformer->m_fOffset = ms_a5_fRowOffset[r] + m_fLateralBaseOffset;
        for (const auto &roPlaced : m_a5_oRows[r])
        {
            const f32x e = fnGetRatio(roPlaced.first);
            NiAVObjectPtr spClone = s_fn_spClone(roPlaced.second->m_spNode);
            NiNode *pkClone = NiDynamicCast<NiNode>(spClone.GetRaw());
            if (!pkClone)
                continue;
            m_poDeformer->m_fStartRatio = m_poDeformer->m_fEndRatio = e;
            m_poDeformer->fnDeformInstances(pkClone);
            // On streets and for environment kinds above 2, the rows with an offset of 0 or more
            // are lifted by the sidewalk's height. This has to come before the children leave the
            // clone, as the lift is applied to the clone's own translation.
            if ((m_bStreet || m_iEnvironmentKind > 2) && ms_a5_fRowOffset[r] >= 0.0f)
                pkClone->SetTranslate(pkClone->GetTranslate() + NiPoint3(0.0f, 0.0f, ms_fSidewalkRaise));
            fn_vReparentChildren(m_spParentNode, pkClone);
        }
    }
    // The parent is updated once after all rows, so the transforms and properties of the new
    // children are brought up to date together.
    m_spParentNode->Update(0.0f, true);
    m_spParentNode->RefreshProperties();
}
