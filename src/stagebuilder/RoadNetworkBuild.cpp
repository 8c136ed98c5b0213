// The road network's scene build: the eight groups (three of them possibly from the
// hard-drive cache), every road's geometry, the race route assembled from the route sections
// of all roads with curved joins, the route distances of sprints, start, paved ranges and
// sounds, and the intersections' cross sections, border objects and blocs. The build site
// through which the road geometry reaches the groups and the border side is installed here.
#include "stagebuilder/RoadNetwork.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiProperty.h"
#include "gameframework/GFHardDriveCache.h"
#include "gameframework/GFScene.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/RoadBlocVariants.h"
#include "stagebuilder/RoadBorderBuilder.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/RoadBorderIntersectionBuilder.h"
#include "stagebuilder/RoadSpline.h"
#include "stagebuilder/RoadTextureSlots.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace
{
// Indexed by the RoadNetwork_EGroup values, so the order of the names has to follow that enum.
// fnBuild gives each newly made group node its name from here.
const char *const s_szGroupNames[RoadNetwork_C_iNbGroups] = {"road", "city", "village", "street", "city_village_street",
                                                             "landscape_transition", "border", "sprint"};
// Below this distance the route and the next section already meet.
const f32x s_fJoinDistance = 0.05f;
// Corners this close to equally far give a straight join.
const f32x s_fStraightJoin = 0.1f;
// Pairs of a straight join: the road bloc length over the pair spacing, minus one.
const i32x s_iStraightJoinSteps = i32x(RoadBuilder::ms_fRoadBlocLength / 2.0f) - 1;

// A zero vector comes back as a zero vector instead of being divided by its length. fnJoinSections
// needs this when two successive edge points coincide: the direction is then zero and not a NaN
// that would spread into the route.
NiPoint3 s_fn_kUnit(const NiPoint3 &_rkV)
{
    const f32x fLength = _rkV.Length();
    return fLength > 0.0f ? _rkV * (1.0f / fLength) : NiPoint3(0.0f, 0.0f, 0.0f);
}

// The result is a smart pointer, so a node made without a parent lives as long as the caller keeps
// it; with a parent, the scene holds a second reference. fnBuild relies on that when it drops its
// own pointers at the end.
NiNodePtr s_fn_spNode(const char *_szName, NiNode *_pkParent)
{
    NiNodePtr spNode = new NiNode;
    spNode->SetName(_szName);
    if (_pkParent)
        _pkParent->AttachChild(spNode);
    return spNode;
}

// The cache entry name: signature, stage file name, suffix.
std::string s_fn_oEntryName(const StageData *_poStage, const char *_szSuffix)
{
    // Lookup and save both build their names here, so an entry is found again only while
    // signature, stage name and suffix are all unchanged. For a signature "S_", a stage "Alps" and
    // the suffix ".road.nif" the name is "S_Alps.road.nif".
    std::string oStage = fn_oGetCurrentStageName().c_str();
    // A stage loaded outside the stage holder is named by its own file.
    if (oStage.empty() && _poStage)
        oStage = _poStage->m_szFileName.c_str();
    return std::string(fn_GetCacheSignature().c_str()) + oStage + _szSuffix;
}

// The cached node of an entry, or null when it is missing, stale or holds no node.
NiNodePtr s_fn_spLoadCached(const StageData *_poStage, const std::string &_roName, const char *_szTextures,
                            bool _bPalette)
{
    // Without a cache manager every lookup is a miss, and the caller builds the group itself. The
    // age test against the banks comes before the load, so an outdated entry costs no scene read.
    // An entry whose root object is not an NiNode also counts as a miss, through the null result
    // of the final cast.
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    if (!poCache)
        return nullptr;
    const std::string oTextures = std::string(fn_GetBasePath().c_str()) + _szTextures;
    NiPointer<BlocDdsTexturePalette> spPalette = _bPalette ? BlocManager::s_fn_GetTexturePalette() : nullptr;
    const char *szStageFile = _poStage->m_szFileName.Length() ? _poStage->m_szFileName.c_str() : nullptr;
    if (BlocManager::s_fn_bIsOlderThanBanks(_roName.c_str()))
        return nullptr;
    NiPointer<NiObject> spLoaded;
    if (!poCache->LoadScene(_roName.c_str(), spLoaded, oTextures.c_str(), spPalette, szStageFile))
        return nullptr;
    return NiDynamicCast<NiNode>(spLoaded.GetRaw());
}

// The settlement groups that may come from the cache, with their entry suffixes and
// the folders their textures are looked for in.
struct SSettlementGroup
{
    // Index of the group in RoadNetwork::m_vecGroups and m_vecGroupCached.
    i32x m_iGroup;
    const char *m_szSuffix;
    const char *m_szTextures;
};
// fnBuild loads the cached nodes into an array by position in this table and later hands them over
// by the same position, so both loops must run over the table in the same order.
const SSettlementGroup s_a3_oSettlementGroups[3] = {{RoadNetwork_EGroup_City, ".city.nif", "Blocs\\Cities"},
                                                    {RoadNetwork_EGroup_Village, ".village.nif", "Blocs\\Villages"},
                                                    {RoadNetwork_EGroup_Street, ".street.nif", "Blocs\\Cities"}};
// The entry that vouches for the three groups: magic, version, placement digest, own digest.
const char s_a4_cPlacementMagic[4] = {'Z', 'V', 'P', 'L'};
// Raised whenever the placements or their keys change, so entries of an older build miss.
const ui32x s_uiPlacementVersion = 1;
// Layout of the 24 bytes: magic at 0, version at 4, placement digest at 8, own digest at 16.
// s_fn_bReadPlacementEntry and fnSaveSettlementCache both use these offsets as literals, so a
// change of layout has to be made in both places, with a new version.
const size_t s_uiPlacementBytes = 4 + 4 + 8 + 8;
const char *const s_szPlacementSuffix = ".placement";

// 64-bit FNV-1a: xor with the byte, then multiply, wrapping on overflow. An earlier result passed
// as _uiHash continues that digest, which lets fnPlace chain many buffers into one value. Order
// matters: the same buffers in another order give another digest.
ui64x s_fn_uiDigest(const void *_pData, size_t _uiSize, ui64x _uiHash = 0xCBF29CE484222325ull)
{
    const ui8x *puc = static_cast<const ui8x *>(_pData);
    for (size_t i = 0; i < _uiSize; ++i)
        _uiHash = (_uiHash ^ puc[i]) * 0x100000001B3ull;
    return _uiHash;
}

// The placement digest an intact entry vouches for; false for a missing or damaged entry
// (which is deleted).
bool s_fn_bReadPlacementEntry(const std::string &_roName, ui64x &_ruiDigest)
{
    // _ruiDigest is written before the entry has been checked, so the caller may use it only when
    // the answer is true. A missing cache manager or an unreadable entry gives false without
    // deleting anything.
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    if (!poCache)
        return false;
    ui32x uiSize = 0;
    std::unique_ptr<ui8x[]> spBuffer(poCache->Read(_roName.c_str(), uiSize));
    if (!spBuffer)
        return false;
    const ui8x *puc = spBuffer.get();
    ui32x uiVersion = 0;
    ui64x uiOwn = 0;
    if (uiSize == s_uiPlacementBytes)
    {
        // Copied byte by byte with memcpy because the buffer is plain bytes with no promised
        // alignment for the wider types. With a wrong size nothing is copied, and the size test
        // below rejects the entry.
        std::memcpy(&uiVersion, puc + 4, 4);
        std::memcpy(&_ruiDigest, puc + 8, 8);
        std::memcpy(&uiOwn, puc + 16, 8);
    }
    // The size is tested first and the || stops there, so neither the magic comparison nor the
    // digest over 16 bytes reads beyond a shorter buffer. The own digest covers bytes 0 to 15,
    // that is all but itself.
    if (uiSize != s_uiPlacementBytes || std::memcmp(puc, s_a4_cPlacementMagic, 4) != 0 ||
        uiVersion != s_uiPlacementVersion || uiOwn != s_fn_uiDigest(puc, 16))
    {
        poCache->Delete(_roName.c_str());
        return false;
    }
    return true;
}

// No spectator or tree marker and no advertising surface: walks of the later steps read those
// from the placed blocs, which the optimiser may take apart, so such a group is not cached.
bool s_fn_bFitForCache(NiNode *_pkGroup)
{
    // Once set to false the flag is never raised again, so one marker or advertising surface
    // anywhere under the group decides the answer.
    bool bFit = true;
    fn_vWalkNodes(_pkGroup, [&bFit](NiAVObject *_pkObject) -> i32x {
        i32x iSlot = 0;
        if (_pkObject->GetExtraData("instance") || fn_bIsAdvertZoneName(_pkObject->GetName(), iSlot))
            bFit = false;
        return bFit ? 1 : 0;
    });
    return bFit;
}

// What the road geometry build reaches of this network's build.
class CNetworkBuildSite : public RoadBuildSite
{
public:
    // Installs itself as the current build site and remembers the one before it; the destructor
    // puts that one back. The object's scope is thus the time in which road geometry reaches this
    // network, and nested sites must end in reverse order, as local objects do.
    CNetworkBuildSite(RoadNetwork *_poNetwork, StageData *_poStage, RoadBorderSelector *_poSelector)
        : m_poNetwork(_poNetwork), m_poStage(_poStage), m_poSelector(_poSelector),
          m_poPrevious(fn_poGetRoadBuildSite())
    {
        fn_vSetRoadBuildSite(this);
    }
    ~CNetworkBuildSite() override { fn_vSetRoadBuildSite(m_poPrevious); }
    // A copy would put the previous site back a second time when destroyed, possibly while the
    // original is still in use.
    CNetworkBuildSite(const CNetworkBuildSite &) = delete;
    CNetworkBuildSite &operator=(const CNetworkBuildSite &) = delete;

    // The range test keeps fnGetGroupNode from throwing for an unknown group. Passing false makes
    // a cached group answer null, which tells the road build that there is nothing to fill.
    NiNode *fnGetGroup(i32x _iGroup) override
    {
        if (_iGroup < 0 || _iGroup >= RoadNetwork_C_iNbGroups)
            return nullptr;
        return m_poNetwork->fnGetGroupNode(ui32x(_iGroup), false);
    }
    bool fnHasBorderContainer() override { return m_poStage->m_poBorderObjContainer != nullptr; }
    bool fnHasBorderNetwork() override { return m_poStage->m_poBorderObjRoadBuilderNetwork != nullptr; }
    // Opens a new road in the stage's border network. fnAddBorderBuilder refuses a builder while
    // that network has no road, so this step belongs before the first builder of a road.
    void fnPrepareNewRoad() override
    {
        if (m_poStage->m_poBorderObjRoadBuilderNetwork)
            RoadBorderBuilder::fnAddRoad(m_poStage->m_poBorderObjRoadBuilderNetwork);
    }
    // The index and the container are tested before fnSelect is called, so the selector is not
    // asked about an environment without a container. A selection with an empty template map
    // counts as having none.
    bool fnHasTemplates(i32x _iKind) override
    {
        if (!m_poSelector || _iKind < 0 || _iKind >= RoadBorderData_C_iNumEnvironments ||
            !m_poSelector->m_a6_poContainers[_iKind])
            return false;
        RoadBorderObjSelection *poSelection = m_poSelector->fnSelect(_iKind);
        return poSelection && !poSelection->m_oTemplateMap.empty();
    }
    // Answers false, with nothing created, when the stage has no border network or the network has
    // no road yet. The stage passed in is ignored in favour of the one the site was made for.
    bool fnAddBorderBuilder(StageData *, const RoadBuilder_SBorderSetup &_roSetup) override
    {
        RoadBorderBuilderNetwork *poNetwork = m_poStage->m_poBorderObjRoadBuilderNetwork;
        if (!poNetwork || poNetwork->m_vecRoads.empty())
            return false;
        RoadBorderBuilderPtr spBuilder = new RoadBorderBuilder();
        // For side 2 the two edge splines change places, so the builder receives the edge of its
        // own side first: spline 1 then 0 for side 2, spline 0 then 1 otherwise.
        const bool bSecond = _roSetup.m_iSide == 2;
        spBuilder->fnSetup(_roSetup.m_iEnvironmentKind, _roSetup.m_iSide, _roSetup.m_fStartMargin,
                           _roSetup.m_fEndMargin, _roSetup.m_poProfileSpline, _roSetup.m_poReferenceSpline,
                           bSecond ? _roSetup.m_poEdgeSpline1 : _roSetup.m_poEdgeSpline0,
                           bSecond ? _roSetup.m_poEdgeSpline0 : _roSetup.m_poEdgeSpline1, _roSetup.m_fLateralOffset,
                           _roSetup.m_iRoadType, _roSetup.m_bOnRoute, _roSetup.m_pkParent);
        if (_roSetup.m_bRouteInfo)
            spBuilder->fnSetRouteInfo(_roSetup.m_fRouteDistance, _roSetup.m_fRouteLength, _roSetup.m_bReversed ? 1 : 0);
        spBuilder->m_bStreet = _roSetup.m_iStreet;
        poNetwork->fnAddBuilder(spBuilder);
        return true;
    }
    // The map lives as long as the site, hence one build. It is keyed by the bloc's address, which
    // is sound only while the blocs stay alive and unchanged during that time.
    ui64x fnGetBlocPrint(NiAVObject *_pkBloc) override
    {
        // The banks do not change during a build: each bloc is read once.
        auto oFound = m_mapBlocPrints.find(_pkBloc);
        if (oFound != m_mapBlocPrints.end())
            return oFound->second;
        return m_mapBlocPrints[_pkBloc] = fn_uiBlocPrint(_pkBloc);
    }
    void fnPlace(const std::string &_roKey, const std::function<void()> &_rfnPlace) override
    {
        // The key's length goes into the digest before its bytes, so that the boundaries between
        // keys count: "ab" followed by "c" and "a" followed by "bc" hold the same bytes but give
        // different input. The digest is fed whether the placement runs now or is kept, so a
        // deferred and a direct build of the same choices reach the same value.
        const ui64x uiSize = _roKey.size();
        m_uiDigest = s_fn_uiDigest(&uiSize, sizeof(uiSize), m_uiDigest);
        m_uiDigest = s_fn_uiDigest(_roKey.data(), _roKey.size(), m_uiDigest);
        // A kept placement runs after the call that made it has returned, so whatever the function
        // object refers to has to outlive that call.
        if (m_bDefer)
            m_vecPlacements.push_back(_rfnPlace);
        else
            _rfnPlace();
    }
    // Runs the placements kept so far, in their order.
    void fnPlaceKept()
    {
        // Cleared before the loop: a placement that itself calls fnPlace then runs at once. Were
        // the flag still set, it would append to the vector being walked and could invalidate the
        // loop's iterators.
        m_bDefer = false;
        for (const std::function<void()> &rfnPlace : m_vecPlacements)
            rfnPlace();
        m_vecPlacements.clear();
    }

    // Set while the cache holds groups that these placements may match.
    bool m_bDefer = false;
    // Seeded with the version, so the digest of the same keys differs between versions even before
    // the version field of the entry is compared.
    ui64x m_uiDigest = s_fn_uiDigest(&s_uiPlacementVersion, sizeof(s_uiPlacementVersion));
    std::vector<std::function<void()>> m_vecPlacements;

private:
    std::map<NiAVObject *, ui64x> m_mapBlocPrints;
    RoadNetwork *m_poNetwork;
    StageData *m_poStage;
    RoadBorderSelector *m_poSelector;
    RoadBuildSite *m_poPrevious;
};
} // namespace

// Both vectors are checked separately because they are sized separately. A null answer can mean a
// group that came from the cache, whose slot holds no node, so callers have to test the result
// before using it.
NiNode *RoadNetwork::fnGetGroupNode(ui32x _uiIndex, bool _bEvenCached) const
{
    if (_uiIndex >= m_vecGroupCached.size())
        throw std::out_of_range("invalid vector<bool> subscript");
    if (m_vecGroupCached[_uiIndex] && !_bEvenCached)
        return nullptr;
    if (_uiIndex >= m_vecGroups.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_vecGroups[_uiIndex];
}

// Unlike fnGetGroupNode this does not throw: an index beyond the vector, as when no build has
// sized it, simply counts as not cached.
bool RoadNetwork::fnIsGroupCached(ui32x _uiIndex) const
{
    return _uiIndex < m_vecGroupCached.size() && m_vecGroupCached[_uiIndex];
}

// A group without a node, such as one taken from the cache, quietly accepts nothing: the cached
// copy already has its contents. An index outside the vector still throws.
void RoadNetwork::fnAttachToGroup(ui32x _uiIndex, NiAVObject *_pkNode)
{
    if (_uiIndex >= m_vecGroups.size())
        throw std::out_of_range("invalid vector<T> subscript");
    if (m_vecGroups[_uiIndex] && _pkNode)
        m_vecGroups[_uiIndex]->AttachChild(_pkNode);
}

void RoadNetwork::fnRegisterEndMonuments(StageData *_poStage)
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnRegisterEndMonuments(_poStage);
}

void RoadNetwork::fnSplitMonuments(StageData *_poStage)
{
    for (RoadPtr &rspRoad : m_vecRoads)
        rspRoad->fnSplitMonuments(_poStage);
}

// The flag is or-ed in, so blending and test settings of the property stay as they were, and
// setting it twice on a property shared by several geometries changes nothing more. Geometry
// without an alpha property is left alone.
void RoadNetwork::s_fn_vSetNoSorter(NiAVObject *_pkNode)
{
    fn_vWalkNodes(_pkNode, [](NiAVObject *_pkObject) -> i32x {
        if (NiDynamicCast<NiGeometry>(_pkObject))
            if (NiAlphaProperty *pkAlpha =
                    NiDynamicCast<NiAlphaProperty>(_pkObject->GetProperty(NiProperty::ALPHA)))
                pkAlpha->SetFlags(ui16x(pkAlpha->GetFlags() | 0x2000));
        return 1;
    });
}

// Both edges are read at the same parameters, which come from a spline midway between them.
// Sampling each edge by its own length would give the longer outer edge of a bend more points than
// the inner one, and the pairs would no longer lie opposite each other. Pairs are appended; what
// the list already holds is kept.
void RoadNetwork::fnBuildTransition(const std::vector<NiPoint3> &_rvecLeft, const std::vector<NiPoint3> &_rvecRight,
                                    std::vector<EdgePair> &_rvecList)
{
    std::vector<NiPoint3> vecMiddle;
    for (size_t i = 0; i < _rvecLeft.size() && i < _rvecRight.size(); ++i)
        vecMiddle.push_back((_rvecLeft[i] + _rvecRight[i]) * 0.5f);
    CRoadSpline oLeft(3, 0.0f, _rvecLeft), oRight(3, 0.0f, _rvecRight), oMiddle(3, 0.0f, vecMiddle);
    // One sample per 2 m of the middle line, rounded down: a join 25 m long asks for 12. This
    // matches the 2 m per pair with which fnAssembleRoute turns pair counts into distances.
    const i32x m = i32x(oMiddle.fnGetLength(0.0f, 1.0f) / 2.0f);
    // Under 2 m there is nothing to sample (the sampling reports it); under 4 m one pair.
    std::vector<f32x> vecParameters;
    oMiddle.fnSample(0.0f, 1.0f, m, vecParameters);
    for (f32x t : vecParameters)
    {
        EdgePair oPair;
        oLeft.fnGetPointAt(t, &oPair.m_kLeft);
        oRight.fnGetPointAt(t, &oPair.m_kRight);
        _rvecList.push_back(oPair);
    }
}

// Works from four pairs: the last two of the route give the direction in which it leaves, the
// first two of the next section the direction in which that one begins. The edge lines are
// extended to their corners, and the join is either a straight run of pairs or a curve through
// those corners. With fewer than two pairs in the route there is no leaving direction and nothing
// is joined.
void RoadNetwork::fnJoinSections(std::vector<EdgePair> &_rvecRoute, const EdgePair &_roFirst, const EdgePair &_roSecond)
{
    if (_rvecRoute.size() < 2)
        return;
    const NiPoint3 prevL = _rvecRoute[_rvecRoute.size() - 2].m_kLeft, prevR = _rvecRoute[_rvecRoute.size() - 2].m_kRight;
    const NiPoint3 lastL = _rvecRoute.back().m_kLeft, lastR = _rvecRoute.back().m_kRight;
    const NiPoint3 firstL = _roFirst.m_kLeft, firstR = _roFirst.m_kRight;
    const NiPoint3 secondL = _roSecond.m_kLeft, secondR = _roSecond.m_kRight;
    // Measured on the left edge alone. When the sections already meet, the route's last pair
    // stands for the next section's first one, which fnAssembleRoute then leaves out.
    if ((lastL - firstL).Length() < s_fJoinDistance)
        return;
    // Both directions are taken from the left edge and used for the right edge too, so the two
    // edges are treated as parallel at each end.
    const NiPoint3 d1 = s_fn_kUnit(lastL - prevL), d2 = s_fn_kUnit(secondL - firstL);
    NiPoint3 cL, cR;
    // cL and cR are the corners at which each edge, extended straight on from the route, meets the
    // same edge of the next section, extended backwards.
    fn_bIntersectLines2D(prevL, d1, secondL, d2, cL);
    fn_bIntersectLines2D(prevR, d1, secondR, d2, cR);
    // Distance to the corner along each edge. In a bend the inner edge reaches its corner sooner,
    // so the smaller value tells the inner side; nearly equal values mean there is hardly a bend.
    const f32x fL = (cL - prevL).Length(), fR = (cR - prevR).Length();
    if (std::fabs(fL - fR) < s_fStraightJoin)
    {
        // Starts at 1 because the last pair is already in the route, and ends with f = 1, exactly
        // on the next section's first pair. With 4 steps the fractions would be 0.25, 0.5, 0.75
        // and 1.
        for (i32x j = 1; j <= s_iStraightJoinSteps; ++j)
        {
            const f32x f = f32x(j) / f32x(s_iStraightJoinSteps);
            _rvecRoute.push_back(EdgePair{lastL + (firstL - lastL) * f, lastR + (firstR - lastR) * f});
        }
        return;
    }
    // e and g place the control points before and after the corner, 1 m short of it along the
    // inner edge: with 10 m from the last point to the inner corner, e is 9. The inner edge sets
    // the value for both sides, because the outer edge's longer distance would carry the inner
    // control points beyond their corner.
    f32x e, g;
    if (fL < fR)
        e = (lastL - cL).Length() - 1.0f, g = (firstL - cL).Length() - 1.0f;
    else
        e = (lastR - cR).Length() - 1.0f, g = (firstR - cR).Length() - 1.0f;
    // Both lists need the same number of points in the same order, since fnBuildTransition
    // averages them index by index to get the middle line.
    const std::vector<NiPoint3> vecLeft{lastL, lastL + d1 * e, cL, firstL - d2 * g, firstL};
    const std::vector<NiPoint3> vecRight{lastR, lastR + d1 * e, cR, firstR - d2 * g, firstR};
    // The route's last pair is also the curve's first control point. It is taken off so that the
    // sampled pairs replace it instead of following it.
    _rvecRoute.pop_back();
    fnBuildTransition(vecLeft, vecRight, _rvecRoute);
}

// Sorts the route sections of all built roads by their place along the route and strings their
// edge pairs together. Everything given as a fraction of a section becomes a route distance on the
// way, at 2 m per pair. The road geometry has to be built first, since the pairs, sprints, sounds
// and paved ranges come from the section builders.
i32x RoadNetwork::fnAssembleRoute(StageData *_poStage, std::vector<EdgePair> &_rvecRoute)
{
    _rvecRoute.clear();
    // 8. Route order.
    std::map<ui32x, std::pair<Road *, ui32x>> mapOrder;
    for (RoadPtr &rspRoad : m_vecRoads)
    {
        if (!rspRoad->m_pkRoadTemp)
            continue;
        for (ui32x k = 0; k < rspRoad->fnGetNbSections(); ++k)
        {
            const i32x iStart = rspRoad->fnGetRouteStart(k), iEnd = rspRoad->fnGetRouteEnd(k);
            // A zero at either end marks a section that does not lie on the route, such as a side
            // road; it adds no pairs.
            if (iStart == 0 || iEnd == 0)
                continue;
            ui32x a = 0, b = 0;
            _poStage->fnGetWaypointRange(ui32x(iStart), ui32x(iEnd), a, b);
            // Keyed by the lower of the two waypoint indices, so the direction in which a road was
            // drawn does not affect its place: a section from 7 to 5 is filed under 5 and follows
            // one from 2 to 4. Of two sections with the same lower index, the later one replaces
            // the earlier.
            mapOrder[std::min(a, b)] = {rspRoad.GetRaw(), k};
        }
    }

    // 9. Route assembly.
    i32x iSprint = 0;
    const i32x iNbSprints = i32x(_poStage->fnGetNbSprints());
    // The sections hold one lap's sprints, the finish last; on a circuit the stage holds every
    // lap's with the finish at the end, so the lap's finish is the stage's last sprint (the
    // next lap's first sprint would take its distance, and the finish would keep none).
    const i32x iLapFinish = _poStage->fnIsCircuit() ? i32x(_poStage->fnGetNumProfileSprint()) - 1 : -1;
    std::vector<StageData::tdRange> vecPaved;
    for (auto &roEntry : mapOrder)
    {
        Road *poRoad = roEntry.second.first;
        const ui32x k = roEntry.second.second;
        RoadBuilder *poBuilder = poRoad->fnGetSectionBuilder(k);
        if (!poBuilder)
            continue;
        ui32x a = 0, b = 0;
        _poStage->fnGetWaypointRange(ui32x(poRoad->fnGetRouteStart(k)), ui32x(poRoad->fnGetRouteEnd(k)), a, b);
        // A section drawn against the race is read from its back, with left and right exchanged,
        // as the two sides change places for someone travelling the other way. Fractions along it
        // are mirrored to 1 - r.
        const bool bReversed = b < a;
        const std::vector<EdgePair> &V = poBuilder->m_vecCarriagewayEdges;
        const size_t n = V.size();
        if (n == 0)
            continue;
        // a. The join, from the section's first two pairs in route order.
        if (!_rvecRoute.empty() && n >= 2)
        {
            // The first two pairs as the race meets them. For a reversed section of 10 pairs these
            // are V[9] and V[8], sides exchanged.
            EdgePair oFirst = bReversed ? EdgePair{V[n - 1].m_kRight, V[n - 1].m_kLeft} : V[0];
            EdgePair oSecond = bReversed ? EdgePair{V[n - 2].m_kRight, V[n - 2].m_kLeft} : V[1];
            fnJoinSections(_rvecRoute, oFirst, oSecond);
        }
        // Counted after the join has added its pairs, so the distances below begin behind the
        // join. Taken earlier, everything on this section would lie too near the start by the
        // length of the join.
        const f32x C = f32x(_rvecRoute.size());
        const f32x fN = f32x(n);
        // b. Sprints.
        for (const CStageSprintPtr &rspSprint : poBuilder->fnGetSprints())
        {
            // The copy's profile distance holds its fraction of the section.
            f32x r = rspSprint->m_fFirstValue;
            if (bReversed)
                r = 1.0f - r;
            // With 100 pairs before it and 51 in the section, a sprint at r = 0.5 lies at 200 +
            // 0.5 * 50 * 2 = 250.
            const f32x fDistance = 2.0f * C + r * (fN - 1.0f) * 2.0f;
            rspSprint->fnSetPosition(fDistance);
            // More section sprints than the stage has: reported below with the count.
            const i32x iStageSprint = iSprint == iLapFinish ? iNbSprints - 1 : iSprint;
            // On a circuit with 3 sprints a lap and 9 in the stage, section sprints 0 and 1 set
            // stage sprints 0 and 1, while sprint 2, the lap's finish, sets stage sprint 8. Off a
            // circuit iLapFinish is -1, which the counter never equals. The range test guards
            // fnGetSprint when the sections hold more sprints than the stage.
            if (iStageSprint >= 0 && iStageSprint < iNbSprints)
                _poStage->fnGetSprint(ui32x(iStageSprint))->fnSetPosition(fDistance);
            // Counts on even when no stage sprint took the distance, so that the check at the end
            // sees the true number.
            ++iSprint;
        }
        // c. The start.
        if (poBuilder->m_fStartRatio > 0.0f)
        {
            // A ratio of zero or less means that the section does not hold the start. Should
            // several sections have one, the last in route order decides.
            const f32x r = bReversed ? 1.0f - poBuilder->m_fStartRatio : poBuilder->m_fStartRatio;
            _poStage->fnSetStartOffset(2.0f * C + r * (fN - 1.0f) * 2.0f);
        }
        // d. Paved ranges.
        for (const RoadBuilder::tdRange &roRange : poBuilder->m_vecPavedRanges)
        {
            // Mirroring turns the order of the two ends round, so they are exchanged first: 0.2 to
            // 0.5 on a reversed section becomes 0.5 to 0.8, still with the lower value in front.
            f32x p = roRange.first, q = roRange.second;
            if (bReversed)
                std::swap(p, q), p = 1.0f - p, q = 1.0f - q;
            vecPaved.push_back({2.0f * C + p * fN * 2.0f, 2.0f * C + q * fN * 2.0f});
        }
        // e. Sounds.
        for (const CStageSoundPtr &rspSound : poBuilder->fnGetSounds())
        {
            const f32x s = bReversed ? 1.0f - rspSound->m_fFraction : rspSound->m_fFraction;
            rspSound->m_fPosition = 2.0f * C + s * fN * 2.0f;
        }
        // f. The pairs.
        const bool bEmpty = _rvecRoute.empty();
        // The route's first section gives all its pairs. Later ones leave out their first pair in
        // route order, because the join ends on it or the sections already met there. Going
        // backwards, the test lowers i before it is used: with 4 pairs the indices are 3, 2, 1, 0
        // for an empty route and 2, 1, 0 otherwise.
        if (!bReversed)
            for (size_t i = bEmpty ? 0 : 1; i < n; ++i)
                _rvecRoute.push_back(V[i]);
        else
            for (size_t i = bEmpty ? n : n - 1; i-- > 0;)
                _rvecRoute.push_back(EdgePair{V[i].m_kRight, V[i].m_kLeft});
    }

    // 10. Paved ranges, the finish monument's sprint, the count check.
    _poStage->fnSetPavementSection3D(vecPaved);
    // Zero or a value outside the table means no finish monument; the bounds also protect the
    // lead-in lookup.
    const i32x m = _poStage->m_iFinishKind;
    if (m >= 1 && m < CStageConstant_ESpecialTown_Count && iNbSprints > 0)
    {
        // Done after all sections are in, because it needs the full length, and it replaces the
        // distance which the loop gave the last sprint. With 501 pairs the route ends at 2 * 500 =
        // 1000 m, and the finish is set back from there by the monument's lead-in.
        const f32x P = f32x(_rvecRoute.size());
        _poStage->fnGetSprint(ui32x(iNbSprints - 1))
            ->fnSetPosition(2.0f * (P - 1.0f) - CStageConstant::m_a7_fStartLeadIn[m]);
    }
    // A finish monument without sprints or more placed sprints than the stage has: reported,
    // nothing moved out of range.
    if (iSprint != i32x(_poStage->fnGetNumProfileSprint()) || iSprint > iNbSprints ||
        (m >= 1 && m < CStageConstant_ESpecialTown_Count && iNbSprints == 0))
        ZV_ASSERT(false, fn_szFormat("spring bug %d:%d", iSprint, iNbSprints));
    // The stage gets no new route in this case, though its paved ranges have already been set, to
    // an empty list if no section added one.
    if (_rvecRoute.empty())
    {
        ZV_ASSERT(false, "empty route");
        return iSprint;
    }
    std::vector<StageData::tdPointPair> vecRoute;
    vecRoute.reserve(_rvecRoute.size());
    for (const EdgePair &roPair : _rvecRoute)
        vecRoute.push_back({roPair.m_kLeft, roPair.m_kRight});
    _poStage->fnBuildCircuitRoute(vecRoute);
    return iSprint;
}

// Gives each of the two roads two edge pairs at the crossing, laid out flat around the centre and
// turned into place. Road 0 follows the intersection's direction; road 1 is turned from it by the
// direction code.
void RoadNetwork::s_fn_vCrossSections(Intersection *_poIntersection)
{
    const NiPoint3 P = _poIntersection->m_kPosition, D = _poIntersection->fnGetDirection();
    // With x before y the angle is measured from the y axis: a direction of (0, 1) gives 0 and (1,
    // 0) gives half pi. The pairs are laid out along local y to match, and fnBuildIntersections
    // turns its blocs by the same angle.
    const f32x fTheta = std::atan2(D.x, D.y);
    const f32x fLength = RoadBuilder::ms_fRoadBlocLength;
    // A road type outside the table has width 0, so both edges of its pairs fall on the centre
    // line instead of reading past the array.
    auto fnWidth = [](i32x _iType) {
        return _iType >= 0 && _iType < CStageConstant_ERoadType_Count ? CStageConstant::m_a7_fRoadBlocWidth[_iType]
                                                                        : 0.0f;
    };
    NiMatrix3 kRotate;
    kRotate.MakeZRotation(fTheta);
    const f32x w0 = fnWidth(_poIntersection->fnGetRoadType(0));
    std::vector<EdgePair> vecRoad0;
    for (f32x s : {-0.5f, 0.5f})
        vecRoad0.push_back(EdgePair{P + kRotate * NiPoint3(-w0 / 2.0f, fLength * s, 0.0f),
                                    P + kRotate * NiPoint3(w0 / 2.0f, fLength * s, 0.0f)});
    _poIntersection->fnSetCrossSections(0, vecRoad0);

    const f32x w1 = fnWidth(_poIntersection->fnGetRoadType(1));
    NiMatrix3 kRotate1;
    // Each step of the direction code is an eighth of a turn, with code 3 along road 0: code 5
    // gives 90 degrees and code 1 gives -90.
    kRotate1.MakeZRotation(fTheta + f32x(_poIntersection->m_iDirectionCode - 3) * f32x(M_PI) / 4.0f);
    // Type 0 gives s = -0.5 and 0.5, so road 1 runs through the crossing. The other types give s =
    // 0 and 0.5, so it starts at the centre and leaves on one side.
    const f32x h = _poIntersection->m_eType == 0 ? 1.0f : 0.5f;
    std::vector<EdgePair> vecRoad1;
    for (i32x i = 0; i < 2; ++i)
    {
        const f32x s = 0.5f - h + f32x(i) * h;
        vecRoad1.push_back(EdgePair{P + kRotate1 * NiPoint3(-w1 / 2.0f, fLength * s, 0.0f),
                                    P + kRotate1 * NiPoint3(w1 / 2.0f, fLength * s, 0.0f)});
    }
    _poIntersection->fnSetCrossSections(1, vecRoad1);
}

// Runs after every road has been built, since the intersections are collected by the roads. Cross
// sections are set whatever came from the cache; border objects and blocs are added only where
// their group is being built anew.
void RoadNetwork::fnBuildIntersections(StageData *_poStage, BlocManager *_poBlocs, RoadBorderSelector *_poSelector,
                                       RoadBorderIntersectionBuilder *_poBuilder)
{
    // The lower node ID of each crossing already dealt with, shared across all roads.
    std::set<i32x> setHandled;
    const bool bBorders = !fnIsGroupCached(RoadNetwork_EGroup_Border) && m_vecGroups.size() > RoadNetwork_EGroup_Border &&
                          m_vecGroups[RoadNetwork_EGroup_Border];
    // m_spIntersectionNode is made along with the road group, so it is null when that group came
    // from the cache, and the crossing blocs already in the cached group are not added again.
    const bool bBlocs = !fnIsGroupCached(RoadNetwork_EGroup_Road) && m_spIntersectionNode;
    for (RoadPtr &rspRoad : m_vecRoads)
    {
        if (!rspRoad->m_pkRoadTemp)
            continue;
        for (IntersectionPtr &rspIntersection : rspRoad->fnGetBuildIntersections())
        {
            Intersection *poX = rspIntersection;
            const i32x t0 = poX->fnGetRoadType(0), t1 = poX->fnGetRoadType(1);
            // The same crossing can be met from both of its roads. The lower ID makes node pairs
            // (12, 7) and (7, 12) one key. Of differing road types only the view with the lower
            // type first goes on, which is also the order in which the bloc is asked for; with
            // equal types both views pass that test and the set stops the second.
            const i32x iKey = std::min(poX->fnGetNodeID(0), poX->fnGetNodeID(1));
            if (t1 < t0 || setHandled.count(iKey))
                continue;
            // An intersection not yet typed has no bloc name and no border pattern.
            const bool bTyped = poX->m_eType >= 0 && poX->m_eType <= 2 && poX->m_iDirectionCode >= 0 &&
                                poX->m_iDirectionCode < Intersection::ms_iNoDirection;
            // a. Cross sections.
            s_fn_vCrossSections(poX);
            // b. Border objects.
            if (bBorders && bTyped && _poBuilder && _poStage->m_poRoadBorderData)
            {
                // One builder serves all crossings, so what the previous one left in it, route
                // information included, is cleared before each use.
                _poBuilder->fnReset();
                if (poX->fnHasRouteArm())
                    _poBuilder->fnSetRouteInfo(0.0f, _poStage->GetProfileLength(), 0);
                RoadBorderObjSelection *poSelection = _poSelector ? _poSelector->fnSelect(poX->m_iEnvironmentKind) : nullptr;
                _poBuilder->fnBuild(_poStage->m_poRoadBorderData, poX, poSelection);
            }
            // c. Handled.
            setHandled.insert(iKey);
            // d. The bloc.
            if (!bBlocs || !bTyped || !_poBlocs)
                continue;
            NiNode *pkBloc = NiDynamicCast<NiNode>(_poBlocs->fnGetIntersectionBloc(t0, t1));
            if (!pkBloc)
                continue;
            const std::string oName = std::string(CStageConstant::m_a3_szIntersection[poX->m_eType]) + "_" +
                                      CStageConstant::m_a7_szDirection[poX->m_iDirectionCode];
            // The four flags choose the quarter pieces of the bloc here and decide further down
            // whether bank pieces are copied for the landscape transition.
            bool c0, c1, c2, c3;
            poX->fnGetCornerFlags(&c0, &c1, &c2, &c3);
            NiNode *pkQuarter = BlocManager::fnGetQuarterRoadBloc(pkBloc, oName.c_str(), c0, c1, c2, c3,
                                                                  poX->m_iDirectionCode);
            if (!pkQuarter)
                continue;
            NiNodePtr spA, spB;
            {
                // The default copy type is shared by all cloning, so it is put back straight after
                // the two clones; a later clone elsewhere would otherwise be made with this
                // setting.
                const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
                NiCloningProcess::SetDefaultCopyType(NiCloningProcess::CopyType(1));
                NiObjectPtr spObjectA = pkQuarter->Clone(), spObjectB = pkQuarter->Clone();
                NiCloningProcess::SetDefaultCopyType(eOld);
                spA = NiDynamicCast<NiNode>(spObjectA.GetRaw());
                spB = NiDynamicCast<NiNode>(spObjectB.GetRaw());
            }
            if (!spA || !spB)
                continue;
            GFScene::CloneGeometryData(spA);
            GFScene::CloneGeometryData(spB);
            // Road 0 comes last, so its marking stays wherever both roads set the same texture.
            // The second clone gets no marking.
            for (i32x iRoad : {1, 0})
            {
                RoadNode *poNode = RoadNode::s_fn_Find(poX->fnGetNodeID(iRoad));
                Road *poOwner = poNode ? Road::s_fn_Find(poNode->m_iRoadID) : nullptr;
                if (!poOwner)
                    continue;
                if (const char *szMarking = poOwner->fnGetMarkingName(true))
                    fn_vSetRoadTextureOnNode(poOwner->fnGetRoadType(), szMarking, spA);
            }
            // The two clones are filtered with opposite settings and go to different parents: the
            // first to "Intersection", the second to "IntersectionTransition".
            fn_vFilterTransitionGeometry(spA, false);
            fn_vFilterTransitionGeometry(spB, true);
            NiMatrix3 kRotate;
            kRotate.MakeZRotation(std::atan2(poX->fnGetDirection().x, poX->fnGetDirection().y));
            for (NiNode *pkClone : {spA.GetRaw(), spB.GetRaw()})
            {
                pkClone->SetRotate(kRotate);
                pkClone->SetTranslate(poX->m_kPosition);
                // Brings the world transforms in line with the rotation and position just set,
                // before the bank pieces are copied from the placed clone.
                pkClone->Update(0.0f, false);
            }
            // Needed as soon as one corner flag is false. With the landscape group from the cache
            // there is no target node, and its pieces are already part of that group.
            if (!(c0 && c1 && c2 && c3) && m_spLandscapeIntersectionNode)
                fn_vCopyBankPieces(spA, m_spLandscapeIntersectionNode, false, false, c0, c1, c2, c3, spA);
            m_spIntersectionNode->AttachChild(spA);
            if (m_spIntersectionTransitionNode)
                m_spIntersectionTransitionNode->AttachChild(spB);
        }
    }
}

// Order matters: the groups must exist before the roads fill them, the roads before the route and
// the intersections are taken from them. For each group the cache is tried first; a hit attaches
// the cached node and marks the group, a miss makes an empty node to fill.
void RoadNetwork::fnBuild(StageData *_poStage, NiNode *_pkStageNode, BlocManager *_poBlocs)
{
    if (!_poStage)
        return;
    // 1. The selector and the intersection border builder.
    ZV_ASSERT(_poStage->m_poBorderObjContainer, "Attempt to access an uninitialized Border object container.");
    // The build site and the intersection step keep a plain pointer to this local selector, so it
    // is declared before them and outlives both.
    RoadBorderSelector oSelector;
    for (i32x k = 0; k < RoadBorderData_C_iNumEnvironments; ++k)
        oSelector.m_a6_poContainers[k] =
            _poStage->m_poBorderObjContainer ? &_poStage->m_poBorderObjContainer[k] : nullptr;
    RoadBorderIntersectionBuilder oIntersectionBuilder;

    // 2. The groups.
    m_vecGroups.assign(RoadNetwork_C_iNbGroups, nullptr);
    // Everything starts as not cached with an empty slot, so nothing from an earlier build carries
    // over.
    m_vecGroupCached.assign(RoadNetwork_C_iNbGroups, false);
    m_vecGroups[RoadNetwork_EGroup_Sprint] = s_fn_spNode(s_szGroupNames[RoadNetwork_EGroup_Sprint], _pkStageNode);
    m_vecGroups[RoadNetwork_EGroup_CityVillageStreet] =
        s_fn_spNode(s_szGroupNames[RoadNetwork_EGroup_CityVillageStreet], _pkStageNode);
    // City, village and street hang below their common node and not directly below the stage node.
    // fnTakeCachedGroup finds that parent through the built group when it exchanges one.
    for (i32x g : {RoadNetwork_EGroup_City, RoadNetwork_EGroup_Village, RoadNetwork_EGroup_Street})
        m_vecGroups[size_t(g)] = s_fn_spNode(s_szGroupNames[g], m_vecGroups[RoadNetwork_EGroup_CityVillageStreet]);
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    ZV_ASSERT(poCache, "The cache manager is not yet instantiated");

    // 3. Landscape transitions.
    const std::string oLandscapeEntry = s_fn_oEntryName(_poStage, ".road_landscape.nif");
    if (NiNodePtr spCached = s_fn_spLoadCached(_poStage, oLandscapeEntry, "ZV_Stages\\textures", false))
    {
        Log::m_fn_poPrintLine("* using road/landscape nif cache");
        if (_pkStageNode)
            _pkStageNode->AttachChild(spCached);
        // Cached or built, the node is entered in the stage's set, so later users of the set need
        // not know where it came from.
        _poStage->m_setLandscapeTransition.insert(spCached);
        m_vecGroupCached[RoadNetwork_EGroup_LandscapeTransition] = true;
    }
    else
    {
        NiNodePtr spGroup = s_fn_spNode(s_szGroupNames[RoadNetwork_EGroup_LandscapeTransition], _pkStageNode);
        m_vecGroups[RoadNetwork_EGroup_LandscapeTransition] = spGroup;
        m_spLandscapeIntersectionNode = s_fn_spNode("landscape_transition_intersection", spGroup);
        _poStage->m_setLandscapeTransition.insert(spGroup);
        // Registered under the very name that the lookup above used; with any other name a later
        // build would not find the entry.
        _poStage->fnAddCachedNode(oLandscapeEntry.c_str(), spGroup);
    }

    // 4. Roads.
    const std::string oRoadEntry = s_fn_oEntryName(_poStage, ".road.nif");
    if (NiNodePtr spCached = s_fn_spLoadCached(_poStage, oRoadEntry, "Blocs\\Roads", true))
    {
        Log::m_fn_poPrintLine("* using road nif cache");
        if (_pkStageNode)
            _pkStageNode->AttachChild(spCached);
        m_vecGroupCached[RoadNetwork_EGroup_Road] = true;
    }
    else
    {
        NiNodePtr spGroup = s_fn_spNode(s_szGroupNames[RoadNetwork_EGroup_Road], _pkStageNode);
        m_vecGroups[RoadNetwork_EGroup_Road] = spGroup;
        _poStage->fnAddCachedNode(oRoadEntry.c_str(), spGroup);
        m_spIntersectionNode = s_fn_spNode("Intersection", spGroup);
        m_spIntersectionTransitionNode = s_fn_spNode("IntersectionTransition", spGroup);
    }

    // 5. Borders, with the audience that belongs to them.
    ZV_ASSERT(_poStage->m_poRoadBorderData, "Attempt to access an uninitialized Border object data holder.");
    const std::string oAudienceEntry = s_fn_oEntryName(_poStage, CStageConstant::m_szAudienceSuffix);
    // Border objects and audience belong together, so the cached border is tried only once the
    // audience has loaded. If either is missing, both are made anew.
    const bool bAudience = _poStage->m_poRoadBorderData && _poStage->m_poRoadBorderData->fnLoadAudience(oAudienceEntry.c_str());
    NiNodePtr spCachedBorder;
    if (bAudience && fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Border) != 0)
        spCachedBorder = s_fn_spLoadCached(_poStage, s_fn_oEntryName(_poStage, ".border.nif"), "Blocs\\Borders", true);
    if (spCachedBorder)
    {
        Log::m_fn_poPrintLine("* using border object nif cache");
        Log::m_fn_poPrintLine("* using audience data cache");
        if (_pkStageNode)
            _pkStageNode->AttachChild(spCachedBorder);
        m_vecGroupCached[RoadNetwork_EGroup_Border] = true;
    }
    else
    {
        NiNodePtr spGroup = s_fn_spNode(s_szGroupNames[RoadNetwork_EGroup_Border], _pkStageNode);
        m_vecGroups[RoadNetwork_EGroup_Border] = spGroup;
        _poStage->fnAddCachedNode(s_fn_oEntryName(_poStage, ".border.nif").c_str(), spGroup);
        if (_poStage->m_poRoadBorderData)
        {
            // The audience may have been loaded although the border group was not found. Without
            // clearing it, the rebuilt borders would add theirs to the loaded one.
            _poStage->m_poRoadBorderData->m_vecAudience.clear();
            _poStage->m_poRoadBorderData->m_spBorderObjNode = spGroup;
        }
    }

    // The settlement groups of an earlier build, with the digest of their placements.
    NiNodePtr a3_spSettlement[3];
    ui64x uiCachedDigest = 0;
    bool bSettlementCached = s_fn_bReadPlacementEntry(s_fn_oEntryName(_poStage, s_szPlacementSuffix), uiCachedDigest);
    // Stops at the first group that is missing: the digest covers the placements of all three
    // together, so they are used as a set or not at all.
    for (size_t k = 0; k < 3 && bSettlementCached; ++k)
    {
        const SSettlementGroup &roGroup = s_a3_oSettlementGroups[k];
        a3_spSettlement[k] = s_fn_spLoadCached(_poStage, s_fn_oEntryName(_poStage, roGroup.m_szSuffix), roGroup.m_szTextures, true);
        bSettlementCached = a3_spSettlement[k] != nullptr;
    }

    // 6. Every road's geometry, through the build site.
    m_bSaveSettlement = false;
    {
        // The inner block ends the site's life, and so restores the previous build site, before
        // the route and the intersections are worked on.
        CNetworkBuildSite oSite(this, _poStage, &oSelector);
        // With cached groups at hand, every choice is still made (the generators, footprints
        // and edge samples stay as a build leaves them), but the blocs are placed only when the
        // choices turn out other than those the cached groups were made of.
        oSite.m_bDefer = bSettlementCached;
        Log::m_fn_poPrintLine("creating road..");
        const i32x n = i32x(m_vecRoads.size());
        for (i32x i = 0; i < n; ++i)
        {
            RegFire5(TaskProgress, i, n, 0.0f, 1.0f, "creating roads");
            m_vecRoads[size_t(i)]->fnBuildGeometry(_poStage, _poBlocs, _pkStageNode);
        }
        // Kept in the member because saving happens later, in fnSaveSettlementCache, when the site
        // is gone.
        m_uiSettlementDigest = oSite.m_uiDigest;
        // Equal digests mean that the same keys came in the same order, so the cached groups hold
        // what the kept placements would produce, and these are dropped without being run.
        if (bSettlementCached && oSite.m_uiDigest == uiCachedDigest)
        {
            Log::m_fn_poPrintLine("* using settlement nif cache");
            oSite.m_vecPlacements.clear();
            for (size_t k = 0; k < 3; ++k)
                fnTakeCachedGroup(_poStage, ui32x(s_a3_oSettlementGroups[k].m_iGroup), a3_spSettlement[k]);
        }
        else
        {
            // Does nothing if the placements were not deferred, as they have then already run. It
            // has to come before the fitness test, which looks at the blocs in the groups.
            oSite.fnPlaceKept();
            // One unfit group keeps all three from being saved, since they are read back as a set.
            bool bFit = true;
            for (const SSettlementGroup &roGroup : s_a3_oSettlementGroups)
                bFit = bFit && s_fn_bFitForCache(m_vecGroups[size_t(roGroup.m_iGroup)]);
            m_bSaveSettlement = bFit;
        }
    }

    // 7. No sorting for roads and transitions.
    if (!m_vecGroupCached[RoadNetwork_EGroup_Road])
        s_fn_vSetNoSorter(m_vecGroups[RoadNetwork_EGroup_Road]);
    if (!m_vecGroupCached[RoadNetwork_EGroup_LandscapeTransition])
        s_fn_vSetNoSorter(m_vecGroups[RoadNetwork_EGroup_LandscapeTransition]);

    // 8-10. The route.
    std::vector<EdgePair> vecRoute;
    // The pair list is needed for the assembly alone; the stage has received its own copy by the
    // time it is dropped.
    fnAssembleRoute(_poStage, vecRoute);

    // 11. Intersections.
    fnBuildIntersections(_poStage, _poBlocs, &oSelector, &oIntersectionBuilder);

    // 12. The build's own nodes are dropped (they stay in the scene).
    m_spIntersectionNode = nullptr;
    m_spIntersectionTransitionNode = nullptr;
    m_spLandscapeIntersectionNode = nullptr;
}

// Leaves everything as it is when the built group has no parent or there is no cached node.
// Afterwards the slot in m_vecGroups is null and the group marked, the same state in which fnBuild
// leaves its other cached groups.
void RoadNetwork::fnTakeCachedGroup(StageData *_poStage, ui32x _uiGroup, NiNode *_pkCached)
{
    NiNode *pkBuilt = _uiGroup < m_vecGroups.size() ? m_vecGroups[_uiGroup].GetRaw() : nullptr;
    NiNode *pkParent = pkBuilt ? pkBuilt->GetParent() : nullptr;
    if (!pkParent || !_pkCached)
        return;
    // The built group was filled with nothing but its settlement nodes, listed for the optimiser.
    std::vector<NiPointer<NiAVObject>> &rvecOptimize = _poStage->m_vecNodeToOptimize;
    // The nodes below the replaced group leave the scene with it, so they come off the optimiser's
    // list too. The list would otherwise keep them alive and have them optimised for nothing.
    rvecOptimize.erase(std::remove_if(rvecOptimize.begin(), rvecOptimize.end(),
                                      [pkBuilt](const NiPointer<NiAVObject> &_rspNode) {
                                          return _rspNode && _rspNode->GetParent() == pkBuilt;
                                      }),
                       rvecOptimize.end());
    // The cached group takes the built one's slot, so the scene keeps its order.
    for (ui32x i = 0; i < pkParent->GetSlotCount(); ++i)
        if (pkParent->GetAt(i) == pkBuilt)
        {
            // SetAt releases the parent's reference to the built group; this one keeps it alive
            // until the exchange is finished.
            NiNodePtr spHold = pkBuilt;
            pkParent->SetAt(i, _pkCached);
            break;
        }
    m_vecGroups[_uiGroup] = nullptr;
    m_vecGroupCached[_uiGroup] = true;
}

// Does nothing unless the last build placed the groups itself and found them fit. The three groups
// are written first and the entry that vouches for them at the end, so an interrupted save reads
// as a miss on the next build.
void RoadNetwork::fnSaveSettlementCache(StageData *_poStage)
{
    GFHardDriveCache *poCache = BlocManager::m_poHDCache;
    if (!m_bSaveSettlement || !poCache)
        return;
    // Cleared at once, so a second call for the same build writes nothing, even if this one fails
    // part of the way.
    m_bSaveSettlement = false;
    const std::string oPlacement = s_fn_oEntryName(_poStage, s_szPlacementSuffix);
    // An earlier entry must not vouch for a set of groups that is only partly rewritten.
    poCache->Delete(oPlacement.c_str());
    for (const SSettlementGroup &roGroup : s_a3_oSettlementGroups)
        if (!poCache->SaveScene(s_fn_oEntryName(_poStage, roGroup.m_szSuffix).c_str(), m_vecGroups[size_t(roGroup.m_iGroup)]))
            return;
    // Written last: a group that failed to save leaves no entry vouching for it.
    ui8x a_ucEntry[s_uiPlacementBytes];
    std::memcpy(a_ucEntry, s_a4_cPlacementMagic, 4);
    std::memcpy(a_ucEntry + 4, &s_uiPlacementVersion, 4);
    std::memcpy(a_ucEntry + 8, &m_uiSettlementDigest, 8);
    // Taken after the first 16 bytes are filled, as it covers magic, version and placement digest;
    // s_fn_bReadPlacementEntry computes it over the same range.
    const ui64x uiOwn = s_fn_uiDigest(a_ucEntry, 16);
    std::memcpy(a_ucEntry + 16, &uiOwn, 8);
    poCache->Write(oPlacement.c_str(), a_ucEntry, ui32x(sizeof(a_ucEntry)));
}
