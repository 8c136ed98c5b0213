// The geometry builder of one road section: from the section's plan polyline and altitude
// profile it builds the centre, border and profile splines, then dresses the section with road
// blocs, markers, settlement blocs and border builders. RoadBuilder.cpp holds the splines,
// RoadBuilderBlocs.cpp the road blocs and markers, RoadBuilderSettlement.cpp the towns.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/EdgePair.h"
#include "stagebuilder/NiStaticString.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include <functional>
#include <string>
#include <utility>
#include <vector>

class BlocManager;
class BlocDeformer;
class BlocDeformer_CRoadEnds;
class CRandomUnique;
class CRoadSpline;
class NiAVObject;
class NiNode;

struct RoadBuilderMarker
{
    std::string m_oName;
    f32x m_fRatio;
};

// Everything a road border builder is set up with, as the section's builder computes it.
struct RoadBuilder_SBorderSetup
{
    i32x m_iEnvironmentKind;
    i32x m_iSide; // 1, or 2 for the flagged side
    f32x m_fStartMargin;
    f32x m_fEndMargin;
    CRoadSpline *m_poProfileSpline;
    CRoadSpline *m_poReferenceSpline;
    CRoadSpline *m_poEdgeSpline0;
    CRoadSpline *m_poEdgeSpline1;
    f32x m_fLateralOffset;
    i32x m_iRoadType;
    bool m_bOnRoute;
    NiNode *m_pkParent;
    f32x m_fSectionLength;
    f32x m_fUsableLength;
    bool m_bRouteInfo; // the route data below is set
    f32x m_fRouteDistance;
    f32x m_fRouteLength;
    bool m_bReversed;
    i32x m_iStreet;
};

// What the road geometry build reaches of the stage assembly: the road network's group nodes
// and the border-object side (container, template selector, border builder network). The stage
// build driver installs one; without it no group is enabled and no border side exists.
class RoadBuildSite
{
public:
    virtual ~RoadBuildSite() = default;
    // The group's node (0 roads, 1 city, 2 village, 3 street, 4 city and village streets,
    // 5 landscape transitions, 6 borders, 7 sprints); null while the group is disabled.
    virtual NiNode *fnGetGroup(i32x _iGroup) = 0;
    virtual bool fnHasBorderContainer() = 0;
    virtual bool fnHasBorderNetwork() = 0;
    // The border builder network's new road entry.
    virtual void fnPrepareNewRoad() = 0;
    // The template selector: whether the building kind has border templates.
    virtual bool fnHasTemplates(i32x _iKind) = 0;
    // Adds a border builder to the network's last road entry; false when there is none.
    virtual bool fnAddBorderBuilder(StageData *_poStage, const RoadBuilder_SBorderSetup &_roSetup) = 0;
    // A bloc placed into the settlement groups (1, 2, 3), described by its key: run
    // now, or kept until the roads are built when those groups may come from the cache (the
    // keys then tell whether the cached groups hold these very placements).
    // The bloc's fingerprint (fn_uiBlocPrint), which a site may keep for the build.
    virtual ui64x fnGetBlocPrint(NiAVObject *_pkBloc);
    virtual void fnPlace(const std::string &_roKey, const std::function<void()> &_rfnPlace)
    {
        (void)_roKey;
        _rfnPlace();
    }
};
void fn_vSetRoadBuildSite(RoadBuildSite *_poSite);
RoadBuildSite *fn_poGetRoadBuildSite();
// The bytes that describe one settlement placement: what is placed (the bloc's name
// and geometry), where and how it is bent, and under which node.
class RoadPlacementKey
{
public:
    template <class T> RoadPlacementKey &fnAdd(const T &_rValue)
    {
        m_oBytes.append(reinterpret_cast<const char *>(&_rValue), sizeof(T));
        return *this;
    }
    RoadPlacementKey &fnAddName(const char *_szName);
    RoadPlacementKey &fnAddBloc(NiAVObject *_pkBloc);
    RoadPlacementKey &fnAddDeformer(BlocDeformer &_roDeformer);
    std::string m_oBytes;
};
// A digest of the names and vertices of a bloc's objects.
ui64x fn_uiBlocPrint(NiAVObject *_pkBloc);
// Hands the placement to the installed site, or runs it when there is none.
void fn_vPlaceSettlementBloc(const RoadPlacementKey &_roKey, const std::function<void()> &_rfnPlace);
// A new named node under the site's group, listed for the optimiser; null while the group is
// disabled (or no site is installed).
NiPointer<NiNode> fn_spNewGroupNode(StageData *_poStage, i32x _iGroup, const std::string &_roName);

class RoadBuilder : public NiRefObject
{
public:
    typedef std::pair<f32x, f32x> tdRange;

    // Stage constants of this builder.
    static constexpr f32x ms_fThird = 0.33333334f;
    static constexpr f32x ms_fCos45 = 0.70710677f;
    static constexpr f32x ms_fRoadBlocLength = 40.0f;
    static constexpr i32x ms_iStraightRows = 10;
    static constexpr i32x ms_iCurvedRows = 40;
    // A "building size" below 1 counts as 1 and a village "width" not above 0 as the default:
    // the filling loops advance by them.
    static constexpr f32x ms_fDefaultVillageWidth = 20.0f;
    static constexpr f32x ms_fDefaultVillageLength = 32.0f;

    RoadBuilder();
    ~RoadBuilder() override;
    RoadBuilder(const RoadBuilder &) = delete;
    RoadBuilder &operator=(const RoadBuilder &) = delete;

    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    // The module's generator (seed 1); made on first use when no driver made it.
    static CRandomUnique *s_fn_poRandom();
    static CRandomUnique *m_poRandom;

    // ---- set-up ----
    void fnSetPavedRanges(const std::vector<tdRange> &_rvecRanges) { m_vecPavedRanges = _rvecRanges; }
    void fnSetSounds(const std::vector<NiPointer<CStageSound>> &_rvecSounds) { m_vecSounds = _rvecSounds; }
    std::vector<NiPointer<CStageSound>> &fnGetSounds() { return m_vecSounds; }
    void fnSetSprints(const std::vector<NiPointer<CStageSprint>> &_rvecSprints) { m_vecSprints = _rvecSprints; }
    std::vector<NiPointer<CStageSprint>> &fnGetSprints() { return m_vecSprints; }
    void fnAddMarker(i32x _iKind, f32x _fRatio, bool _bCircuit);
    void fnSetPlan(const std::vector<NiPoint3> &_rvecPoints);
    void fnSetProfile(const std::vector<NiPoint3> &_vecPoints, bool _bStartAtIntersection, bool _bEndAtIntersection,
                      i32x _iStartLeftKind, i32x _iEndLeftKind, i32x _iStartRightKind, i32x _iEndRightKind,
                      i32x _iSettlementSize);
    void fnSetMarkingName(const char *_szName) { m_oMarkingName = _szName ? _szName : ""; }

    // ---- splines and queries ----
    void fnBuildSplines();
    bool fnHasSplines() const { return m_poCenterSpline != nullptr; }
    f32x fnGetAltitudeAtRatio(f32x _t) const;
    bool fnIsPaved(f32x _t) const;
    f32x fnGetCorridorWidth() const;

    // ---- road blocs and markers (RoadBuilderBlocs.cpp) ----
    void fnBuildRoadBlocs(NiNode *_pkParent, NiNode *_pkTransition, BlocManager *_poBlocs, i32x _iRoadType,
                          bool _bLeftCity, bool _bRightCity, i32x _iSettlementSize);
    void fnPlaceMarkers(StageData *_poStage, BlocManager *_poBlocs);
    void fnPlaceNamedBloc(StageData *_poStage, BlocManager *_poBlocs, NiNode *_pkNode, f32x _fRatio,
                          const char *_szKind);
    void fnCreateBorderBuilder(StageData *_poStage, NiNode *_pkParent, i32x _iEnvironmentKind, f32x _fLateral,
                               f32x _fStartMargin, f32x _fEndMargin, bool _bSide, bool _bStreet);

    // ---- settlements (RoadBuilderSettlement.cpp) ----
    void fnBuildStreets(NiNode *_pkParent, i32x _iSettlementSize, BlocManager *_poBlocs, i32x _iBlocKind,
                        f32x _fLateral, f32x _fBegin, f32x _fEnd, bool _bReversed);
    void fnBuildCityBuildings(NiNode *_pkParent, BlocManager *_poBlocs, i32x _iSettlementSize, i32x _iBlocKind,
                              f32x _fLateral, f32x _fBegin, f32x _fEnd, bool _bReversed);
    void fnBuildVillage(NiNode *_pkParent, BlocManager *_poBlocs, BlocDeformer_CRoadEnds *_poEnds, f32x _fLateral,
                        f32x _fBegin, f32x _fEnd, bool _bReversed);
    void fnAddCornerPavement(i32x _iSettlementSize, i32x _iCornerKind, const NiPoint3 &_rkCorner,
                             const NiPoint3 &_rkDirA, const NiPoint3 &_rkDirB);

    // ---- steps of the spline build, open to tests ----
    void fnBuildProfileControlPoints(std::vector<NiPoint3> &_rvecControl) const;
    void fnPushCorners();
    void fnComputeBorders(std::vector<NiPoint3> &_rvecLeft, std::vector<NiPoint3> &_rvecCentre,
                          std::vector<NiPoint3> &_rvecRight);

    std::vector<NiPoint3> m_vecProfilePoints;
    std::vector<NiPoint3> m_vecPlanPoints;
    std::vector<tdRange> m_vecPavedRanges;
    std::vector<RoadBuilderMarker> m_vecMarkers;
    std::vector<NiPointer<CStageSound>> m_vecSounds;
    i32x m_iRoadType;
    f32x m_fLength;
    CRoadSpline *m_poProfileSpline;
    CRoadSpline *m_poCenterSpline;
    CRoadSpline *m_poLeftSpline;
    CRoadSpline *m_poRightSpline;
    NiStaticString m_oMarkingName;
    std::vector<EdgePair> m_vecRoadEdgeSamples;
    std::vector<NiPoint3> m_vecFlatQuads;
    std::vector<EdgePair> m_vecCarriagewayEdges;
    f32x m_fStartRatio;
    std::vector<NiPointer<CStageSprint>> m_vecSprints;
    bool m_bOnRoute;
    f32x m_fRouteDistance;
    bool m_bReversed;

private:
    // The profile's slope |dz / (dy x r)| at a parameter of the profile spline.
    f32x fnGetSlopeAt(f32x _fParameter, f32x _fRatio) const;
    // A clone with its own geometry data bent between two ratios, its children moved under
    // the parent. False when nothing was placed.
    bool fnPlaceDeformed(NiNode *_pkParent, NiAVObject *_pkBloc, f32x _t0, f32x _t1, f32x _fLength, bool _bReversed,
                         f32x _fLateral, i32x _eType, std::vector<NiPoint3> *_pvecFootprint, f32x _fFootLength,
                         f32x _fFootWidth);
};
typedef NiPointer<RoadBuilder> RoadBuilderPtr;
