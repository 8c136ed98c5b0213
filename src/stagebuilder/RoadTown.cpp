// The town continuation of a road section's geometry build: the corners where other roads
// join (corner buildings, corner street pieces, pavements, house-row bends), then the house
// rows or village rows, the street edges and the town's borders between the corners.
#include "basic/Assert.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocDeformer.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/Road.h"
#include "stagebuilder/RoadSection.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageSceneWalks.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Continues a road section into a town or village. For each end it works out corner offsets from
// the node, places corner pieces where a side is joined, and records the bends for the village
// rows. The offsets are then projected onto the street direction and passed to the builders of
// houses, streets and borders. Both ends must be done before any row is built, since each row
// needs its start and its end. Kinds above 2 take the town path, the others the village path.
const f32x s_a6_fPavement[6] = {0.0f, 2.0f, 2.0f, 1.5f, 2.5f, 3.5f};
const f32x s_a4_fTownDeformation[4] = {0.0f, 15.0f, 12.0f, 6.0f};
const f32x s_a4_fVillageDeformation[4] = {0.0f, 80.0f, 32.0f, 34.0f};
const f32x s_fBorderStep = 2.0f;

// A null road or a type out of range falls back to entry 0 of the width table.
f32x s_fn_fCorridorHalf(const Road *_poRoad)
{
    const i32x iType = _poRoad ? _poRoad->m_iRoadType : 0;
    return CStageConstant::m_a7_fRoadBlocWidth[iType >= 0 && iType < CStageConstant_ERoadType_Count ? iType : 0] * 0.5f;
}

// The town's shared node: found under the scene root, else made in its group.
NiNodePtr s_fn_spTownNode(StageData *_poStage, NiNode *_pkSceneRoot, i32x _iGroup, const std::string &_roName)
{
    // Sections with the same name share one node this way. The group counts only when the node is
    // made; a found node is returned whatever group was asked for.
    if (_pkSceneRoot)
        if (NiNode *pkFound = NiDynamicCast<NiNode>(_pkSceneRoot->FindByName(_roName.c_str())))
            return pkFound;
    return fn_spNewGroupNode(_poStage, _iGroup, _roName);
}

// A corner bloc turned along the direction and moved to the point, its pieces under the node.
void s_fn_vPlaceCorner(NiNode *_pkNode, NiAVObject *_pkBloc, const NiPoint3 &_rkAt, const NiPoint3 &_rkDirection)
{
    if (!_pkBloc || !_pkNode)
        return;
    // The key covers each input the placement below uses: node name, bloc, position and direction.
    // An input added to the placement belongs in the key too.
    RoadPlacementKey oKey;
    oKey.fnAdd(i32x(4)).fnAddName(_pkNode->GetName()).fnAddBloc(_pkBloc);
    oKey.fnAdd(_rkAt.x).fnAdd(_rkAt.y).fnAdd(_rkAt.z).fnAdd(_rkDirection.x).fnAdd(_rkDirection.y);
    // Smart pointers and copies are captured instead of the reference parameters, so the placement
    // does not depend on the caller's variables still existing when it runs.
    NiNodePtr spNode = _pkNode;
    NiAVObjectPtr spBloc = _pkBloc;
    const NiPoint3 kAt = _rkAt, kDirection = _rkDirection;
    fn_vPlaceSettlementBloc(oKey, [spNode, spBloc, kAt, kDirection]() {
        NiAVObjectPtr spClone = Road::fnCloneBloc(spBloc, kAt.x, kAt.y, kAt.z, kDirection.x, kDirection.y);
        if (spClone)
            fn_vReparentChildren(spNode, spClone);
    });
}

// Offsets are relative to the end's node, with index 0 for left and 1 for right.
struct SCornerOffsets
{
    NiPoint3 m_a2_kA[2];      // street-edge corner, left and right
    NiPoint3 m_a2_kB[2];      // house-line corner
    NiPoint3 m_a2_kBorder[2]; // the street-edge corner as the borders see it
};
} // namespace

void Road::fnBuildTownSection(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkSceneRoot, RoadSection &_roSection)
{
    RoadBuilder &roBuilder = *_roSection.m_poBuilder;
    // The clamp keeps K inside the six-entry pavement table.
    const i32x K = std::clamp(_roSection.m_iKind, 0, 5);
    const RoadNode &roFirst = *m_vecPoints[_roSection.m_uiFirst];
    const RoadNode &roLast = *m_vecPoints[_roSection.m_uiLast];
    const NiPoint3 w = _roSection.m_kStartDirection, u = _roSection.m_kEndDirection;
    const f32x hw = roBuilder.fnGetCorridorWidth() * 0.5f;
    const f32x pw = s_a6_fPavement[K];
    const bool bCity = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City) != 0;
    const bool bReview = fn_iGetStageBuilderDebug(StageBuilder_EDebug_DebugReview) != 0;

    // 1. Nodes and house-row deformers.
    const std::string oInstance = std::to_string(roFirst.m_iCityMapInstance);
    NiNodePtr spBuildings = s_fn_spTownNode(_poStage, _pkSceneRoot, K > 2 ? 1 : 2, "building" + oInstance);
    NiNodePtr spStreets = s_fn_spTownNode(_poStage, _pkSceneRoot, 3, "street" + oInstance);
    BlocDeformer_CRoadEnds a2_oRows[2];
    for (BlocDeformer_CRoadEnds &roRow : a2_oRows)
        roRow.fnSetRemainingDirections(w, -u);

    // Length taken up by the bend at a corner, by corner code: code 1 gives 15 for kind 4 but 80
    // for kind 2.
    auto fnDeformation = [K](i32x _iCode) {
        const i32x c = std::clamp(_iCode, 0, 3);
        return K > 2 ? s_a4_fTownDeformation[c] : s_a4_fVillageDeformation[c];
    };
    auto fnExtension = [K](i32x _iCode) { return fn_fGetLocalityTableValue(K, std::clamp(_iCode, 0, 3)); };

    // One end's corners: bStart for the first node, else the last; dir is w at the start and
    // -u at the end, along which the offsets grow into the section.
    auto fnCorners = [&](bool _bStart, SCornerOffsets &_roOffsets) {
        // The early returns below leave these reset values, so an end without another road gets no
        // corner and no 20-unit shift either.
        _roOffsets = SCornerOffsets();
        Road *poOther = _bStart ? _roSection.m_poStartOther : _roSection.m_poEndOther;
        if (!poOther)
            return;
        const ui32x uiNode = _bStart ? _roSection.m_uiFirst : _roSection.m_uiLast;
        const RoadNode &roNode = *m_vecPoints[uiNode];
        const f32x fSin = std::sin(_bStart ? _roSection.m_fStartAngle : _roSection.m_fEndAngle);
        // The roads are practically parallel here, and the divisions by the sine below would blow
        // up.
        if (std::fabs(fSin) < 1.0e-6f)
            return;
        const NiPoint3 L = _bStart ? _roSection.m_kStartLeft : _roSection.m_kEndLeft;
        const NiPoint3 d = _bStart ? w : -u;
        // Dividing by the sine keeps the edge at the right distance from the road when the other
        // one meets it at a slant: with a unit L, half width 4 and sine 0.5, the offset is 8 long.
        const NiPoint3 l = L / fSin, r = -L / fSin;
        _roOffsets.m_a2_kA[0] = l * hw;
        _roOffsets.m_a2_kB[0] = l * (hw + pw);
        _roOffsets.m_a2_kA[1] = r * hw;
        _roOffsets.m_a2_kB[1] = r * (hw + pw);
        _roOffsets.m_a2_kBorder[0] = _roOffsets.m_a2_kA[0];
        _roOffsets.m_a2_kBorder[1] = _roOffsets.m_a2_kA[1];
        const f32x hwQ = s_fn_fCorridorHalf(poOther);
        const i32x iType = fnGetIntersectionType(uiNode);
        // When two roads at a crossing name each other, only the one with the higher ID passes, so
        // the corner pieces are not built twice.
        const bool bMakesCorners = iType == CStageConstant_EIntersection_T_Major ||
                                   (iType == CStageConstant_EIntersection_X && poOther->m_ID < m_ID);
        const f32x fAltitude = roBuilder.fnGetAltitudeAtRatio(_bStart ? 0.0f : 1.0f);
        for (i32x iSide = 0; iSide < 2; ++iSide)
        {
            const bool bJoined = _bStart ? _roSection.m_a2_bStartJoined[iSide] : _roSection.m_a2_bEndJoined[iSide];
            if (!bJoined)
                continue;
            const i32x c = _bStart ? _roSection.m_a2_iStartCodes[iSide] : _roSection.m_a2_iEndCodes[iSide];
            NiPoint3 &A = _roOffsets.m_a2_kA[iSide], &B = _roOffsets.m_a2_kB[iSide];
            // Moves along this road by the other road's half width, again stretched by the sine,
            // to where the two street edges meet. At a right angle with half widths 4 and 3, that
            // is 4 sideways and 3 into the section.
            A += d * (hwQ / fSin);
            // Taken before the extension is added to A, so the border gets only its own small step
            // further down.
            _roOffsets.m_a2_kBorder[iSide] = A;
            B += d * ((hwQ + pw) / fSin);
            const NiPoint3 kRowDirection = iSide == 0 ? L : -L;
            // The row bends at the bare house-line corner, so this has to run before B is moved on
            // by the deformation length.
            if (_bStart)
                a2_oRows[iSide].fnSetStart(i32x(fnDeformation(c)), roNode.m_kPosition + B, kRowDirection);
            else
                a2_oRows[iSide].fnSetEnd(i32x(fnDeformation(c)), roNode.m_kPosition + B, kRowDirection);
            const bool bFlag = _bStart ? _roSection.m_a2_bStartTown[iSide] : _roSection.m_a2_bEndTown[iSide];
            if (bMakesCorners && bFlag && bCity && _poBlocs)
            {
                // The direction is reversed at the end node, so the sides swap: start left and end
                // right are both N.
                const bool bNorth = _bStart ? iSide == 0 : iSide == 1;
                const std::string oName =
                    "corner" + std::to_string(CStageConstant::m_a4_iCornerAngle[std::clamp(c, 0, 3)]) + (bNorth ? "N" : "S");
                // A node keeps four corner slots, so a section ending there and one starting there
                // do not collide: 0 and 1 are left and right of the ending section, 2 and 3 of the
                // starting one.
                const i32x iVariant = roNode.m_a4_iCornerBuilding[_bStart ? 2 + iSide : iSide];
                const std::string oBuilding = oName + RoadNode::s_fn_GetVariantSuffix(iVariant);
                // Debug review leaves out only the building of kind 2; its street piece and
                // pavement are still made.
                if (!(bReview && K == 2))
                {
                    NiAVObject *pkBuilding = _poBlocs->fnChooseCornerBuilding(oBuilding.c_str(), K);
                    const NiPoint3 kAt = roNode.m_kPosition + B;
                    s_fn_vPlaceCorner(spBuildings, pkBuilding, NiPoint3(kAt.x, kAt.y, fAltitude), d);
                }
                const NiPoint3 kStreetAt = roNode.m_kPosition + A;
                NiAVObject *pkStreet = _poBlocs->fnGetStreetBloc(K, oName.c_str());
                s_fn_vPlaceCorner(spStreets, pkStreet, NiPoint3(kStreetAt.x, kStreetAt.y, fAltitude), d);
                roBuilder.fnAddCornerPavement(K, c, NiPoint3(kStreetAt.x, kStreetAt.y, fAltitude), d, L);
            }
            // Pushes the start of the regular street and house rows past the corner piece just
            // placed.
            A += d * fnExtension(c);
            B += d * fnDeformation(c);
            _roOffsets.m_a2_kBorder[iSide] += d * s_fBorderStep;
        }
        // Applies to both sides, joined or not. For kind 4 and code 1 at a right angle, with the
        // other half width 3, B lies 3 + 2.5 + 15 - 20 = 0.5 along the street.
        for (i32x iSide = 0; iSide < 2; ++iSide)
        {
            _roOffsets.m_a2_kA[iSide] -= d * 20.0f;
            _roOffsets.m_a2_kB[iSide] -= d * 20.0f;
            _roOffsets.m_a2_kBorder[iSide] -= d * 20.0f;
        }
    };
    SCornerOffsets oStart, oEnd;
    fnCorners(true, oStart);
    fnCorners(false, oEnd);

    // 4. Rows and streets; offsets measured along the street.
    const NiPoint3 kEndAlong = -u;
    // The product of two NiPoint3 is the dot product, so with a unit direction this is the signed
    // distance along the street and the sideways part drops out. It can be negative after the
    // 20-unit shift.
    auto fnBegin = [&w](const NiPoint3 &_rkV) { return _rkV * w; };
    auto fnEnd = [&kEndAlong](const NiPoint3 &_rkV) { return _rkV * kEndAlong; };
    if (K > 2)
    {
        // Equal sides of 0 build both house rows, 1 only the left and 2 only the right; differing
        // sides build both. The street edges below do not depend on this.
        const i32x iFirstSide = roFirst.m_iCitySide, iLastSide = roLast.m_iCitySide;
        const bool bSidesDiffer = iFirstSide != iLastSide;
        if (bSidesDiffer || iFirstSide == 0 || iFirstSide == 1)
            roBuilder.fnBuildCityBuildings(spBuildings, _poBlocs, K, 2, hw + pw, fnBegin(oStart.m_a2_kB[0]),
                                           fnEnd(oEnd.m_a2_kB[0]), false);
        if (bSidesDiffer || iFirstSide == 0 || iFirstSide == 2)
            roBuilder.fnBuildCityBuildings(spBuildings, _poBlocs, K, 2, hw + pw, fnBegin(oStart.m_a2_kB[1]),
                                           fnEnd(oEnd.m_a2_kB[1]), true);
        roBuilder.fnBuildStreets(spStreets, K, _poBlocs, 1, hw, fnBegin(oStart.m_a2_kA[0]), fnEnd(oEnd.m_a2_kA[0]),
                                 false);
        roBuilder.fnBuildStreets(spStreets, K, _poBlocs, 1, hw, fnBegin(oStart.m_a2_kA[1]), fnEnd(oEnd.m_a2_kA[1]),
                                 true);
    }
    else
    {
        // The left row looks at slot 2 of the first node and slot 0 of the last, the right row at
        // slots 3 and 1. One positive slot at either end is enough, and it decides houses and
        // street edge together.
        if (roFirst.m_a4_iCornerBuilding[2] > 0 || roLast.m_a4_iCornerBuilding[0] > 0)
        {
            roBuilder.fnBuildVillage(spBuildings, _poBlocs, &a2_oRows[0], hw + pw, fnBegin(oStart.m_a2_kB[0]),
                                     fnEnd(oEnd.m_a2_kB[0]), false);
            roBuilder.fnBuildStreets(spStreets, K, _poBlocs, 1, hw, fnBegin(oStart.m_a2_kA[0]),
                                     fnEnd(oEnd.m_a2_kA[0]), false);
        }
        if (roFirst.m_a4_iCornerBuilding[3] > 0 || roLast.m_a4_iCornerBuilding[1] > 0)
        {
            roBuilder.fnBuildVillage(spBuildings, _poBlocs, &a2_oRows[1], hw + pw, fnBegin(oStart.m_a2_kB[1]),
                                     fnEnd(oEnd.m_a2_kB[1]), true);
            roBuilder.fnBuildStreets(spStreets, K, _poBlocs, 1, hw, fnBegin(oStart.m_a2_kA[1]),
                                     fnEnd(oEnd.m_a2_kA[1]), true);
        }
    }

    // 5. Borders.
    RoadBuildSite *poSite = fn_poGetRoadBuildSite();
    // Without a build site, or without templates for this kind, the section gets no borders.
    if (poSite && poSite->fnHasTemplates(K))
        for (i32x iSide = 0; iSide < 2; ++iSide)
        {
            const bool bStreet =
                K <= 2 && (roFirst.m_a4_iCornerBuilding[2 + iSide] != 0 || roLast.m_a4_iCornerBuilding[iSide] != 0);
            roBuilder.fnCreateBorderBuilder(_poStage, _roSection.m_pkBorderNode, K, hw, fnBegin(oStart.m_a2_kBorder[iSide]),
                                            fnEnd(oEnd.m_a2_kBorder[iSide]), iSide == 1, bStreet);
        }
}
