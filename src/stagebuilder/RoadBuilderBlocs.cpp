// Road bloc placement: the road-surface blocs bent along a section with their edge samples,
// the sprint and marker blocs, and the set-up of a side's border builder.
#include "basic/Assert.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiNode.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/RoadBlocVariants.h"
#include "stagebuilder/RoadBuilder.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/RoadTextureSlots.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageSceneWalks.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The first min(length of the name, length of the prefix) characters agree.
bool s_fn_bBeginsWith(const char *_szName, const char *_szPrefix)
{
    // The shorter string sets how much is compared, so a cut-off name agrees too: "finish" passes
    // for "finish_", and an empty name passes for every prefix. Neither argument may be null.
    const size_t uiLength = std::min(std::strlen(_szName), std::strlen(_szPrefix));
    return std::strncmp(_szName, _szPrefix, uiLength) == 0;
}

NiNodePtr s_fn_spCloneNode(NiAVObject *_pkBloc)
{
    if (!_pkBloc)
        return nullptr;
    const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
    // The default copy type is shared by other cloning code, so the old one is put back as soon as
    // the clone is made.
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    NiObjectPtr spClone = _pkBloc->Clone();
    NiCloningProcess::SetDefaultCopyType(eOld);
    return NiDynamicCast<NiNode>(spClone.GetRaw());
}

// A clone of the bloc with geometry of its own, bent by the deformer; null when the bloc is no
// node. The two steps are timed apart.
NiNodePtr s_fn_spDeformedClone(NiAVObject *_pkBloc, BlocDeformer &_roDeformer)
{
    BlocDeformer::s_fn_vStartTimer(1);
    NiNodePtr spClone = s_fn_spCloneNode(_pkBloc);
    // The geometry data are separated before the bending below, which moves vertices; data still
    // shared with the source bloc would be bent along with the clone.
    if (spClone)
        GFScene::CloneGeometryData(spClone);
    BlocDeformer::s_fn_vStopTimer(1);
    if (!spClone)
        return nullptr;
    BlocDeformer::s_fn_vStartTimer(2);
    _roDeformer.fnDeformInstances(spClone);
    BlocDeformer::s_fn_vStopTimer(2);
    return spClone;
}

NiPoint3 s_fn_kTangent(CRoadSpline *_poSpline, f32x _t)
{
    NiPoint3 kTangent(0.0f, 0.0f, 0.0f);
    _poSpline->fnGetTangent(std::clamp(_t, 0.0f, 1.0f), &kTangent);
    return kTangent;
}
} // namespace

RoadPlacementKey &RoadPlacementKey::fnAddName(const char *_szName)
{
    const std::string oName = _szName ? _szName : "";
    // The length goes in ahead of the characters so that neighbouring names cannot run together:
    // "ab" then "c" differs from "a" then "bc". A null name counts as an empty one.
    fnAdd(ui32x(oName.size()));
    m_oBytes += oName;
    return *this;
}

RoadPlacementKey &RoadPlacementKey::fnAddBloc(NiAVObject *_pkBloc)
{
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    return fnAdd(poSite ? poSite->fnGetBlocPrint(_pkBloc) : fn_uiBlocPrint(_pkBloc));
}

RoadPlacementKey &RoadPlacementKey::fnAddDeformer(BlocDeformer &_roDeformer)
{
    fnAdd(_roDeformer.m_fWidth).fnAdd(_roDeformer.m_fLength).fnAdd(_roDeformer.m_fStartRatio);
    fnAdd(_roDeformer.m_fEndRatio).fnAdd(_roDeformer.m_bReverse).fnAdd(_roDeformer.m_fOffset);
    fnAdd(i32x(_roDeformer.m_eDeformType)).fnAdd(_roDeformer.fnIsValid());
    // The splines it bends along, seen through where it maps a few points of the bloc's frame.
    const f32x fHalf = _roDeformer.m_fLength * 0.5f;
    // For a length of 20 the probes sit at y = -10 and y = 10 on the axis, the third one width to
    // the side at height 1. Each probe is a copy, because fnDeform moves the point in place.
    for (NiPoint3 kPoint : {NiPoint3(0.0f, -fHalf, 0.0f), NiPoint3(0.0f, fHalf, 0.0f), NiPoint3(-_roDeformer.m_fWidth, 0.0f, 1.0f)})
    {
        _roDeformer.fnDeform(kPoint);
        fnAdd(kPoint.x).fnAdd(kPoint.y).fnAdd(kPoint.z);
    }
    return *this;
}

ui64x fn_uiBlocPrint(NiAVObject *_pkBloc)
{
    // FNV-1a over the names and vertices of the bloc's objects.
    ui64x uiHash = 0xCBF29CE484222325ull;
    auto fnAdd = [&uiHash](const void *_pData, size_t _uiSize) {
        const ui8x *puc = static_cast<const ui8x *>(_pData);
        for (size_t i = 0; i < _uiSize; ++i)
            uiHash = (uiHash ^ puc[i]) * 0x100000001B3ull;
    };
    fn_vWalkNodes(_pkBloc, [&fnAdd](NiAVObject *_pkObject) -> i32x {
        const char *szName = _pkObject->GetName() ? _pkObject->GetName() : "";
        // The closing zero is hashed too, which keeps the end of one name apart from what follows
        // it. An object without a name counts as having an empty one.
        fnAdd(szName, std::strlen(szName) + 1);
        if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
            if (NiGeometryData *pkData = pkGeometry->GetModelData())
            {
                const ui16x usCount = pkData->GetVertexCount();
                fnAdd(&usCount, sizeof(usCount));
                if (pkData->GetVertices())
                    fnAdd(pkData->GetVertices(), sizeof(NiPoint3) * usCount);
            }
        return 1;
    });
    return uiHash;
}

void fn_vPlaceSettlementBloc(const RoadPlacementKey &_roKey, const std::function<void()> &_rfnPlace)
{
    // With a build site the action is handed over under the key's bytes, otherwise it runs at
    // once. Actions should therefore own what they use and not refer to locals of the caller.
    if (RoadBuildSite *poSite = fn_poGetRoadBuildSite())
        poSite->fnPlace(_roKey.m_oBytes, _rfnPlace);
    else
        _rfnPlace();
}

// Bends one bloc between the ratios _t0 and _t1. False means that the bloc is no node or that the
// deformer refused the stretch; true means that the placement was handed over, not that a clone
// was made.
bool RoadBuilder::fnPlaceDeformed(NiNode *_pkParent, NiAVObject *_pkBloc, f32x _t0, f32x _t1, f32x _fLength,
                                  bool _bReversed, f32x _fLateral, i32x _eType, std::vector<NiPoint3> *_pvecFootprint,
                                  f32x _fFootLength, f32x _fFootWidth)
{
    // Only a node clones into a node that can be bent.
    if (!NiDynamicCast<NiNode>(_pkBloc))
        return false;
    // Seen from the other end of the section left and right change places, so the two edge splines
    // are swapped for a reversed row.
    CRoadSpline *poA = _bReversed ? m_poRightSpline : m_poLeftSpline;
    CRoadSpline *poB = _bReversed ? m_poLeftSpline : m_poRightSpline;
    BlocDeformer oDeformer;
    if (!oDeformer.fnInitRoad(_t0, _t1, _fLength, m_poProfileSpline, m_poCenterSpline, poA, poB,
                              fnGetCorridorWidth(), _fLateral, EDeformType(_eType)))
        return false;
    if (_pvecFootprint)
        oDeformer.fnGetOutline(*_pvecFootprint, _fFootLength, _fFootWidth);
    // The footprint is the build's; the bent clone may come from the cache.
    RoadPlacementKey oKey;
    // The leading 1 sets these keys apart from those of the parent refresh after a row, which
    // start with 3.
    oKey.fnAdd(i32x(1)).fnAddName(_pkParent ? _pkParent->GetName() : "").fnAddBloc(_pkBloc).fnAddDeformer(oDeformer);
    NiNodePtr spParent = _pkParent;
    NiAVObjectPtr spBloc = _pkBloc;
    fn_vPlaceSettlementBloc(oKey, [spParent, spBloc, oDeformer]() mutable {
        if (NiNodePtr spClone = s_fn_spDeformedClone(spBloc, oDeformer))
            fn_vReparentChildren(spParent, spClone);
    });
    return true;
}

// Cuts the section into equal stretches, collects the edge samples of each and bends one bloc into
// it. With a null parent the samples are still collected but nothing is placed.
void RoadBuilder::fnBuildRoadBlocs(NiNode *_pkParent, NiNode *_pkTransition, BlocManager *_poBlocs, i32x _iRoadType,
                                   bool _bLeftCity, bool _bRightCity, i32x _iSettlementSize)
{
    if (!fnHasSplines() || !(m_fLength > 0.0f))
        return;
    // The length is rounded to whole blocs, with at least one: 3.4 bloc lengths give 3, 3.5 give
    // 4, 0.2 gives 1. The cap comes before the conversion to keep the value within an integer's
    // range.
    const i32x n = std::max(1, i32x(std::min(std::floor(m_fLength / ms_fRoadBlocLength + 0.5f), 1.0e6f)));
    std::vector<f32x> p;
    // n blocs have n + 1 borders, whose spline parameters go into p. Any other number of them ends
    // the build, because the loop reads p[i + 1].
    m_poCenterSpline->fnSample(0.0f, 1.0f, n + 1, p);
    if (p.size() != size_t(n + 1))
        return;

    NiNodePtr spLoop, spHigh, spPavedBegin, spPavedLoop, spPavedEnd;
    if (_pkParent && _poBlocs)
    {
        NiNode *pkBank = NiDynamicCast<NiNode>(_poBlocs->fnGetRoadTypeBloc(_iRoadType, false));
        // These two are cloned since the road textures are set on them just below, which would
        // otherwise alter the bank's own blocs. The paved blocs get no textures here.
        spLoop = s_fn_spCloneNode(BlocManager::fnGetRoadBloc(pkBank, "loop", _bLeftCity, _bRightCity));
        spHigh = s_fn_spCloneNode(BlocManager::fnGetRoadBloc(pkBank, "loop_High", _bLeftCity, _bRightCity));
        for (NiNode *pkSet : {spLoop.GetRaw(), spHigh.GetRaw()})
            if (pkSet)
                fn_vSetRoadTextureOnNode(_iRoadType, m_oMarkingName.c_str(), pkSet);
        if (!m_vecPavedRanges.empty() && _iRoadType == CStageConstant_ERoadType_Speciale)
        {
            NiNode *pkPaved = NiDynamicCast<NiNode>(_poBlocs->fnGetRoadTypeBloc(CStageConstant_ERoadType_Speciale, true));
            spPavedBegin = BlocManager::fnGetRoadBloc(pkPaved, "begin", false, false);
            spPavedLoop = BlocManager::fnGetRoadBloc(pkPaved, "loop", false, false);
            spPavedEnd = BlocManager::fnGetRoadBloc(pkPaved, "end", false, false);
        }
    }
    const bool bReview = fn_iGetStageBuilderDebug(StageBuilder_EDebug_DebugReview) != 0;
    const f32x W = fnGetCorridorWidth();
    bool bPreviousPaved = false;
    for (i32x i = 0; i < n; ++i)
    {
        // The end of one bloc and the start of the next come from the same division, so they agree
        // exactly: with n = 4 the second bloc covers 0.25 to 0.5.
        const f32x t0 = f32x(i) / f32x(n), t1 = f32x(i + 1) / f32x(n);
        BlocDeformer oDeformer;
        oDeformer.fnInitRoad(t0, t1, ms_fRoadBlocLength, m_poProfileSpline, m_poCenterSpline, m_poLeftSpline,
                             m_poRightSpline, W, 0.0f, EDeformType_ROAD);
        const f32x fA = p[size_t(i)], fB = p[size_t(i + 1)];
        const NiPoint3 kA = s_fn_kTangent(m_poCenterSpline, fA), kB = s_fn_kTangent(m_poCenterSpline, fB);
        const NiPoint3 kM = s_fn_kTangent(m_poCenterSpline, (fA + fB) * 0.5f);
        // The smallest dot product stands for the sharpest turn. The middle tangent catches an
        // S-bend: the ends may be parallel, with a product of 1, while the middle is turned by 60
        // degrees and gives 0.5.
        const f32x c = std::min({kA * kB, kM * kA, kM * kB});
        bool bStraight = c > ms_fCos45;
        // Behind a paved bloc the curved row count is used whatever the bend. The choice of bloc
        // below is not affected, as it reads bStraight only when neither bloc is paved.
        if (bPreviousPaved)
            bStraight = false;
        std::vector<BlocDeformer::tdPointPair> vecPairs;
        if (oDeformer.fnIsValid())
            oDeformer.fnGetEdgeStrip(vecPairs, bStraight ? ms_iStraightRows : ms_iCurvedRows, i == 0, i == n - 1,
                                     _bLeftCity, _bRightCity, _iSettlementSize);
        for (const BlocDeformer::tdPointPair &rkPair : vecPairs)
            m_vecRoadEdgeSamples.push_back(EdgePair{rkPair.first, rkPair.second});
        if (!_pkParent)
            continue;

        // The middle of the bloc decides: with n = 4, bloc 1 is paved if the ratio 0.375 is.
        const bool bPaved = fnIsPaved((f32x(i) + 0.5f) / f32x(n)) && _iRoadType == CStageConstant_ERoadType_Speciale &&
                            !bReview;
        NiNode *pkChoice;
        // With blocs 1 and 2 of 4 paved the row reads plain, begin, paved loop, end: the end bloc
        // takes the first stretch that is no longer paved. A run reaching the last bloc gets no
        // end bloc.
        if (!bPreviousPaved && !bPaved)
            pkChoice = bStraight ? spLoop : spHigh;
        else if (bPreviousPaved && bPaved)
            pkChoice = spPavedLoop;
        else if (bPaved)
            pkChoice = spPavedBegin;
        else
            pkChoice = spPavedEnd;
        // Kept up to date before the skips below, so that a missing bloc does not upset the
        // sequence for the next one.
        bPreviousPaved = bPaved;
        if (!pkChoice || !oDeformer.fnIsValid())
            continue;
        NiNodePtr spClone = s_fn_spDeformedClone(pkChoice, oDeformer);
        if (!spClone)
            continue;
        if (_pkTransition)
            fn_vCopyBankPieces(spClone, _pkTransition, _bLeftCity, _bRightCity, true, true, true, true);
        fn_vReparentChildren(_pkParent, spClone);
    }
    if (_pkParent)
    {
        _pkParent->Update(0.0f, true);
        _pkParent->RefreshProperties();
    }
}

void RoadBuilder::fnPlaceMarkers(StageData *_poStage, BlocManager *_poBlocs)
{
    if (m_vecSprints.empty() && m_vecMarkers.empty())
        return;
    // Sprints and markers both go into group 7 of the build site; without a site or that group
    // nothing is placed.
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    NiNode *pkTarget = poSite ? poSite->fnGetGroup(7) : nullptr;
    if (!pkTarget)
        return;
    for (const CStageSprintPtr &rspSprint : m_vecSprints)
        fnPlaceNamedBloc(_poStage, _poBlocs, pkTarget, rspSprint->m_fFirstValue, rspSprint->fnGetType().c_str());
    for (const RoadBuilderMarker &roMarker : m_vecMarkers)
        fnPlaceNamedBloc(_poStage, _poBlocs, pkTarget, roMarker.m_fRatio, roMarker.m_oName.c_str());
}

void RoadBuilder::fnPlaceNamedBloc(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkNode, f32x _fRatio,
                                   const char *_szKind)
{
    const char *szKind = _szKind ? _szKind : "";
    if (!fnHasSplines() || !_poBlocs || !_pkNode)
        return;
    if (_poStage && _poStage->m_iFinishKind != 0 && s_fn_bBeginsWith(szKind, "finish_"))
        return;
    // A NaN would pass through clamp, so a ratio that is not finite is placed at the start of the
    // section.
    const f32x t = std::isfinite(_fRatio) ? std::clamp(_fRatio, 0.0f, 1.0f) : 0.0f;
    NiPoint3 C(0.0f, 0.0f, 0.0f);
    // t is a share of the distance and u the spline's own parameter there. The tangent needs u;
    // the altitude is asked for by t and replaces the height of C.
    const f32x u = m_poCenterSpline->fnGetCachedPointAtDistanceRatio(t, &C);
    const NiPoint3 T = s_fn_kTangent(m_poCenterSpline, u);
    const f32x z = fnGetAltitudeAtRatio(t);
    NiMatrix3 R;
    // The angle is measured from the y axis, along which the bloc is turned to the road: a tangent
    // of (0, 1) gives 0, (1, 0) gives 90 degrees.
    R.MakeZRotation(std::atan2(T.x, T.y));

    NiAVObject *pkBloc = _poBlocs->fnChooseSprintBloc(szKind);
    if (!pkBloc)
        return;
    // Sprint blocs carry advertising surfaces that the build collects: they are always placed.
    NiAVObjectPtr spClone = GFScene::Clone(pkBloc);
    if (!spClone)
        return;
    // Mountain blocs are fitted to the corridor along their own x axis: a width of 10 leaves them
    // unchanged, 12 gives a factor of 1.2. This is done before the clone is turned to the road.
    if (s_fn_bBeginsWith(szKind, "mountain") || s_fn_bBeginsWith(szKind, "finish_mountain"))
    {
        NiMatrix3 kScale;
        kScale.MakeIdentity();
        kScale.SetEntry(0, 0, fnGetCorridorWidth() * 0.1f);
        spClone->ApplyTransform(kScale, NiPoint3(0.0f, 0.0f, 0.0f), false);
    }
    spClone->SetTranslate(NiPoint3(C.x, C.y, z));
    spClone->SetRotate(R);
    _pkNode->AttachChild(spClone);
    spClone->RefreshProperties();
}

void RoadBuilder::fnCreateBorderBuilder(StageData *_poStage, NiNode *_pkParent, i32x _iEnvironmentKind,
                                        f32x _fLateral, f32x _fStartMargin, f32x _fEndMargin, bool _bSide,
                                        bool _bStreet)
{
    if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Border) == 0 || !_pkParent || !fnHasSplines())
        return;
    // The margins arrive in the direction of the section. This side is described from the other
    // end, so its start margin is the section's end margin; the edge splines below are swapped to
    // match.
    if (_bSide)
        std::swap(_fStartMargin, _fEndMargin);
    RoadBuilder_SBorderSetup oSetup;
    oSetup.m_iEnvironmentKind = _iEnvironmentKind;
    oSetup.m_iSide = _bSide ? 2 : 1;
    oSetup.m_fStartMargin = _fStartMargin;
    oSetup.m_fEndMargin = _fEndMargin;
    oSetup.m_poProfileSpline = m_poProfileSpline;
    oSetup.m_poReferenceSpline = m_poCenterSpline;
    oSetup.m_poEdgeSpline0 = _bSide ? m_poRightSpline : m_poLeftSpline;
    oSetup.m_poEdgeSpline1 = _bSide ? m_poLeftSpline : m_poRightSpline;
    oSetup.m_fLateralOffset = _fLateral;
    oSetup.m_iRoadType = m_iRoadType;
    oSetup.m_bOnRoute = m_bOnRoute;
    oSetup.m_pkParent = _pkParent;
    oSetup.m_fSectionLength = m_poCenterSpline->fnGetLength(0.0f, 1.0f);
    oSetup.m_fUsableLength = oSetup.m_fSectionLength - _fStartMargin - _fEndMargin;
    oSetup.m_bRouteInfo = m_bOnRoute;
    oSetup.m_fRouteDistance = m_fRouteDistance;
    oSetup.m_fRouteLength = m_bOnRoute && _poStage ? _poStage->fnGetRouteLength() : 0.0f;
    oSetup.m_bReversed = m_bReversed;
    oSetup.m_iStreet = _bStreet ? 1 : 0;
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    const bool bAdded = poSite && poSite->fnAddBorderBuilder(_poStage, oSetup);
    // Without a road entry to join, the builder would belong to no road: it is dropped.
    ZV_ASSERT(bAdded, "border builder without a road entry");
    BlocDeformer::s_fn_vResetTimer(BlocDeformer::ms_iAllTimers);
}
