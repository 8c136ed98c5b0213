// The stage description: construction and the accessors of the waypoints, sprints, profile,
// weather and options.
#include "stagebuilder/StageData.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/SkyBoxController.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tinyxml2.h>

namespace
{
// Text of the std::out_of_range thrown by the checked getters for waypoints, sprints and the
// as-read sprints.
const char *const s_szVectorSubscript = "invalid vector<T> subscript";

// Start and finish lead lengths by kind (the monuments 1 to 6); kind 0 and unknown kinds
// are the default lead.
f32x s_fn_fLeadByKind(i32x _iKind)
{
    // The kind indexes the table directly, so both ends of the range are tested first. Slot 0 is
    // not read here, because kind 0 takes the default below.
    if (_iKind >= 1 && _iKind < CStageConstant_ESpecialTown_Count)
        return CStageConstant::m_a7_fStartLeadIn[_iKind];
    return CStageConstant::m_fDefaultLeadIn;
}
} // namespace

CStageSound::CStageSound() : m_szFile(256), m_szType(256), m_fPosition(0.0f), m_fFraction(0.0f), m_pvData(nullptr) {}

CStageSound::~CStageSound() {}

StageData::StageData()
    : m_bBuilt(0), m_poXmlDocument(nullptr), m_bCircuit(false), m_iNbLaps(1), m_iForestDensity(-1),
      m_poRoadNetwork(new RoadNetwork()), m_szPodium(CStageConstant::m_szDefaultPodium), m_bIndividualTimeTrial(false),
      m_poSkyLight(nullptr), m_fStartOffset(0.0f), m_iStartKind(0), m_iFinishKind(0), m_poBlocManager(nullptr),
      m_poLandscape(nullptr), m_iAudienceDensity(0), m_poRoadBorderData(nullptr), m_poBorderObjContainer(nullptr),
      m_poBorderObjRoadBuilderNetwork(nullptr)
{
    // The landscape is handed the stage itself. In the constructor body the members are already
    // initialised when it receives the pointer.
    m_poLandscape = new Landscape(this, 0);
    // The signature is not a member of the stage, so constructing any stage overwrites it.
    fn_roCacheSignature() = "Invalid";
}

StageData::~StageData()
{
    // The controller is reference counted and can outlive this release if something else holds it.
    // Its target and followed node are cleared first, so it is not left pointing at them on behalf
    // of a dead stage.
    if (m_spSkyBoxController)
    {
        m_spSkyBoxController->SetTarget(nullptr);
        m_spSkyBoxController->fnSetFollowed(nullptr);
        m_spSkyBoxController = nullptr;
    }
    // These raw pointers are owned here, while the smart pointers in the lists release themselves.
    // The document and the bloc library may still be null, and deleting null does nothing.
    delete m_poXmlDocument;
    delete m_poRoadNetwork;
    delete m_poLandscape;
    // The bloc library a build made lives as long as the stage.
    delete m_poBlocManager;
}

// Throws on a bad index, unlike fnGetWaypointXY, which asserts and returns. The stage's list keeps
// its own reference to the returned waypoint.
CWaypoint *StageData::fnGetWaypoint(ui32x _uiIndex) const
{
    if (_uiIndex >= m_vecWaypoints.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_vecWaypoints[_uiIndex];
}

void StageData::fnGetWaypointXY(ui32x _uiIndex, f32x &_rfX, f32x &_rfY) const
{
    ZV_ASSERT(_uiIndex < m_vecWaypoints.size(), "index too large");
    // Past the count the caller's values stay as they were.
    if (_uiIndex >= m_vecWaypoints.size())
        return;
    const NiPoint3 &rkPosition = m_vecWaypoints[_uiIndex]->fnGetPosition();
    _rfX = rkPosition.x;
    _rfY = rkPosition.y;
}

// Linear search by ID. An unknown ID asserts and gives 0, which is also the index of the first
// waypoint, so callers must pass an ID that is in the list.
ui32x StageData::fnGetWaypointIndex(ui32x _uiID) const
{
    for (ui32x i = 0; i < m_vecWaypoints.size(); ++i)
        if (m_vecWaypoints[i]->m_ID == _uiID)
            return i;
    ZV_ASSERT(false, fn_szFormat("can not find ID:%u", _uiID));
    return 0;
}

CWaypoint *StageData::fnFindWaypointAt(const NiPoint3 &_rkPoint) const
{
    for (const CWaypointPtr &rspWaypoint : m_vecWaypoints)
    {
        const NiPoint3 &rkPosition = rspWaypoint->fnGetPosition();
        // Exact comparison of the floats: a point copied from a waypoint is found, one recomputed
        // with a rounding difference is not.
        if (rkPosition.x == _rkPoint.x && rkPosition.y == _rkPoint.y && rkPosition.z == _rkPoint.z)
            return rspWaypoint;
    }
    return nullptr;
}

bool StageData::fnAreWaypointsAdjacent(ui32x _uiID1, ui32x _uiID2) const
{
    // ID 0 stands for no waypoint and is adjacent to nothing. Returning here also keeps it away
    // from the index lookup, which would assert.
    if (_uiID1 == 0 || _uiID2 == 0)
        return false;
    // Signed 64-bit indices let the differences below go negative instead of wrapping round as
    // unsigned values would.
    const i64x llIndex1 = fnGetWaypointIndex(_uiID1);
    const i64x llIndex2 = fnGetWaypointIndex(_uiID2);
    const i64x llLast = i64x(m_vecWaypoints.size()) - 1;
    // On a circuit the last waypoint joins the first, so with 5 waypoints the indices 0 and 4 are
    // neighbours too.
    if (m_bCircuit && ((llIndex1 == 0 && llIndex2 == llLast) || (llIndex2 == 0 && llIndex1 == llLast)))
        return true;
    return llIndex1 - llIndex2 == 1 || llIndex2 - llIndex1 == 1;
}

// Turns two IDs into indices, choosing on a circuit whether index 0 means the start of the lap or
// its end. The results keep the order of the IDs and are not sorted.
void StageData::fnGetWaypointRange(ui32x _uiID1, ui32x _uiID2, ui32x &_ruiIndex1, ui32x &_ruiIndex2) const
{
    _ruiIndex1 = fnGetWaypointIndex(_uiID1);
    _ruiIndex2 = fnGetWaypointIndex(_uiID2);
    if (!m_bCircuit)
        return;
    const ui32x uiCount = ui32x(m_vecWaypoints.size());
    const ui32x uiHalf = uiCount / 2;
    // Index 0 becomes the waypoint count when the other index lies in the second half. With 10
    // waypoints, 0 and 7 become 10 and 7, the way over the closing leg, while 0 and 4 stay as they
    // are. The count is one past the last element, so it must not index the list, but
    // fnGetDistanceToWaypoint accepts it on a circuit.
    if (_ruiIndex1 == 0 && _ruiIndex2 > uiHalf)
        _ruiIndex1 = uiCount;
    else if (_ruiIndex2 == 0 && _ruiIndex1 > uiHalf)
        _ruiIndex2 = uiCount;
}

// Sums the straight legs between waypoints, altitude differences included. It covers one lap; the
// number of laps plays no part.
f32x StageData::fnGetRouteLength() const
{
    const size_t uiCount = m_vecWaypoints.size();
    if (uiCount < 2)
        return 0.0f;
    f32x fLength = 0.0f;
    for (size_t i = 1; i < uiCount; ++i)
        fLength += (m_vecWaypoints[i]->fnGetPosition() - m_vecWaypoints[i - 1]->fnGetPosition()).Length();
    if (m_bCircuit)
        fLength += (m_vecWaypoints[0]->fnGetPosition() - m_vecWaypoints[uiCount - 1]->fnGetPosition()).Length();
    return fLength;
}

f32x StageData::fnGetDistanceToWaypoint(ui32x _uiIndex) const
{
    const size_t uiCount = m_vecWaypoints.size();
    // An index equal to the count means the first waypoint reached again after a full lap, as
    // fnGetWaypointRange can return it, so the closing leg is included.
    if (_uiIndex == uiCount && uiCount > 0)
    {
        ZV_ASSERT(m_bCircuit, "index too large");
        return fnGetRouteLength();
    }
    ZV_ASSERT(_uiIndex < uiCount, "index too large");
    f32x fLength = 0.0f;
    // The second bound keeps the loop inside the list if execution continues after the assert.
    // Index 0 adds no leg and gives 0.
    for (size_t i = 1; i <= _uiIndex && i < uiCount; ++i)
        fLength += (m_vecWaypoints[i]->fnGetPosition() - m_vecWaypoints[i - 1]->fnGetPosition()).Length();
    return fLength;
}

// Puts the waypoint after the reference when _iWhere is 1 and before it for any other value.
// Reference 0 appends without a search. The result is the ID of the new waypoint.
ui32x StageData::fnInsertWaypoint(CWaypoint *_poWaypoint, ui32x _uiReferenceID, i32x _iWhere)
{
    if (_uiReferenceID == 0)
    {
        m_vecWaypoints.push_back(_poWaypoint);
        return _poWaypoint->m_ID;
    }
    size_t uiIndex = 0;
    while (uiIndex < m_vecWaypoints.size() && m_vecWaypoints[uiIndex]->m_ID != _uiReferenceID)
        ++uiIndex;
    ZV_ASSERT(uiIndex < m_vecWaypoints.size(), fn_szFormat("can not find ID:%u", _uiReferenceID));
    // An unknown reference appends.
    if (uiIndex < m_vecWaypoints.size() && _iWhere == 1)
        ++uiIndex;
    m_vecWaypoints.insert(m_vecWaypoints.begin() + std::ptrdiff_t(uiIndex), CWaypointPtr(_poWaypoint));
    return _poWaypoint->m_ID;
}

void StageData::fnRemoveWaypoint(ui32x _uiID)
{
    // The network is unlinked while the list still holds the waypoint, since erasing may drop the
    // last reference to it.
    m_poRoadNetwork->fnUnlinkWaypoint(i32x(_uiID));
    for (auto it = m_vecWaypoints.begin(); it != m_vecWaypoints.end(); ++it)
        if ((*it)->m_ID == _uiID)
        {
            // Erasing invalidates the iterator, so the method must leave the loop at once.
            m_vecWaypoints.erase(it);
            return;
        }
}

void StageData::fnCheckIdenticalWaypoints() const
{
    // The check below compares every pair and has no result other than its asserts, so it is
    // skipped when that assert mode is 0.
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0)
        return;
    for (size_t i = 0; i < m_vecWaypoints.size(); ++i)
        for (size_t j = i + 1; j < m_vecWaypoints.size(); ++j)
            if (m_vecWaypoints[i]->fnGetPosition() == m_vecWaypoints[j]->fnGetPosition())
                ZV_ASSERT(false, fn_szFormat("waypoint %u and waypoint %u are identical ", m_vecWaypoints[i]->m_ID,
                                             m_vecWaypoints[j]->m_ID));
}

void StageData::fnCheckHalfTurns() const
{
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0)
        return;
    for (size_t i = 2; i < m_vecWaypoints.size(); ++i)
    {
        const NiPoint3 kDir1 = m_vecWaypoints[i - 1]->fnGetPosition() - m_vecWaypoints[i - 2]->fnGetPosition();
        const NiPoint3 kDir2 = m_vecWaypoints[i]->fnGetPosition() - m_vecWaypoints[i - 1]->fnGetPosition();
        // A zero cross product means the two legs are in line seen from above, and a dot product
        // that is not positive means the second does not go forward. Going (0,0), (10,0), (5,0)
        // gives legs of 10 and -5, a cross of 0 and a dot of -50, which is reported. A leg of no
        // length is reported as well. The test is exact, so the slightest bend passes.
        const f32x fCrossZ = kDir1.x * kDir2.y - kDir1.y * kDir2.x;
        if (fCrossZ == 0.0f && kDir1.Dot(kDir2) <= 0.0f)
            ZV_ASSERT(false, fn_szFormat("half turn at waypoint %u", m_vecWaypoints[i - 1]->m_ID));
    }
}

CStageSprint *StageData::fnGetSprint(ui32x _uiIndex) const
{
    if (_uiIndex >= m_vecSprint.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_vecSprint[_uiIndex];
}

CStageSprint *StageData::fnGetSecondListSprint(ui32x _uiIndex) const
{
    if (_uiIndex >= m_vecSprintAsRead.size())
        throw std::out_of_range(s_szVectorSubscript);
    return m_vecSprintAsRead[_uiIndex];
}

bool StageData::fnIsMountainFinish() const
{
    if (m_vecSprintAsRead.empty())
        return false;
    // Compares just the 15 characters of the word, so a longer type that starts with it counts
    // too. The last sprint in the file's order is taken as the finish.
    return strncmp(m_vecSprintAsRead.back()->fnGetType().c_str(), "finish_mountain", 15) == 0;
}

const std::vector<StageData::tdRange> &StageData::fnGetPavementSection3D() const
{
    // The 3D sections come from fnSetPavementSection3D, which must have run before this is called
    // on a stage with paved sections. Without paved sections an empty list is a valid answer.
    ZV_ASSERT(!fnHasPavedSections() || !m_vecPavementSection3D.empty(), "stage not computed ?");
    return m_vecPavementSection3D;
}

// Interpolates the road distance and altitude of the profile at a distance that may run over
// several laps. The gradient is that of the whole section, so it changes in steps at the profile
// points.
void StageData::fnGetProfile(f32x _fDistance, f32x &_rfY, f32x &_rfZ, f32x *_pfGradient) const
{
    const size_t uiCount = m_vecProfileLength.size();
    ZV_ASSERT(uiCount >= 2, "problem with profile");
    if (uiCount < 2 || m_vecProfilePoint.size() < uiCount)
    {
        _rfY = _rfZ = 0.0f;
        if (_pfGradient)
            *_pfGradient = 0.0f;
        return;
    }
    const f32x fLap = GetProfileLength();
    f32x fDist = _fDistance;
    // Takes off at most one lap fewer than the stage has. With 3 laps of 1000, a distance of 2500
    // becomes 1500, then 500. The tolerance of 0.01 leaves a distance of exactly 1000 at the end
    // of the lap instead of moving it to the start of the next.
    if (m_bCircuit)
        for (i32x iLap = 1; iLap < m_iNbLaps; ++iLap)
        {
            if (fDist - 0.01f < fLap)
                break;
            fDist -= fLap;
        }
    ZV_ASSERT(fDist - 0.1f < fLap, fn_szFormat("problem with profile %f:%f", fDist, fLap));

    // The first section whose end lies at or after the distance; past the end, the last one.
    size_t i = 1;
    while (i < uiCount - 1 && !(fDist <= m_vecProfileLength[i]))
        ++i;
    const f32x fLength0 = m_vecProfileLength[i - 1];
    const f32x fLength1 = m_vecProfileLength[i];
    const NiPoint3 &rkP0 = m_vecProfilePoint[i - 1];
    const NiPoint3 &rkP1 = m_vecProfilePoint[i];
    if (fDist <= fLength1)
    {
        const f32x fSpan = fLength1 - fLength0;
        // Two profile points at the same length would divide by zero, so the first of them is
        // used.
        const f32x fT = fSpan != 0.0f ? (fDist - fLength0) / fSpan : 0.0f;
        _rfY = (1.0f - fT) * rkP0.y + fT * rkP1.y;
        _rfZ = (1.0f - fT) * rkP0.z + fT * rkP1.z;
    }
    else
    {
        _rfY = rkP1.y;
        _rfZ = rkP1.z;
    }
    if (_pfGradient)
    {
        const f32x fRise = rkP1.z - rkP0.z;
        const f32x fSlope = fLength1 - fLength0;
        // Section lengths are taken as measured along the slope, so the horizontal run comes from
        // Pythagoras: a length of 50 with a rise of 30 has a run of 40 and a gradient of 0.75.
        const f32x fRun = std::sqrt(fSlope * fSlope - fRise * fRise);
        *_pfGradient = fRun != 0.0f ? fRise / fRun : 0.0f;
    }
}

f32x StageData::fnGetCircuitLeadIn() const
{
    return s_fn_fLeadByKind(m_iStartKind);
}

f32x StageData::fnGetCircuitLeadOut() const
{
    // The finish reads the same table as the start; only the kind differs.
    return s_fn_fLeadByKind(m_iFinishKind);
}

f32x StageData::fnGetStartOffset() const
{
    // A start kind within the table overrides the value given to fnSetStartOffset. Other kinds
    // return that stored value, not the default lead that fnGetCircuitLeadIn falls back to.
    if (m_iStartKind >= 1 && m_iStartKind < CStageConstant_ESpecialTown_Count)
        return CStageConstant::m_a7_fStartLeadIn[m_iStartKind];
    return m_fStartOffset;
}

bool StageData::fnIsGoodWeather() const
{
    // Only the three bad names are tested, so an empty or unknown weather counts as good.
    return !(m_szWeather == "bad" || m_szWeather == "verybad" || m_szWeather == "snow");
}

void StageData::fnSetWeather(i32x _iCode)
{
    static const char *const s_a_szWeather[] = {"verygood", "good", "bad", "verybad", "snow"};
    // Codes start at 1, so code 3 gives "bad". A code outside 1 to 5 asserts and leaves the
    // weather unchanged.
    if (_iCode < 1 || _iCode > 5)
    {
        ZV_ASSERT(false, fn_szFormat("%d weather not coded", _iCode));
        return;
    }
    m_szWeather = s_a_szWeather[_iCode - 1];
}

void StageData::fnScale(f32x _fFactor)
{
    // Waypoints are scaled in all three axes, altitude included, whereas the constraints below
    // keep their z.
    for (CWaypointPtr &rspWaypoint : m_vecWaypoints)
        rspWaypoint->fnSetPosition(rspWaypoint->fnGetPosition() * _fFactor);
    m_poRoadNetwork->fnScale(_fFactor);
    for (CLandscapeConstraintPtr &rspConstraint : m_vecConstraint)
    {
        NiPoint3 kPosition;
        rspConstraint->fnGetPosition(kPosition);
        kPosition.x *= _fFactor;
        kPosition.y *= _fFactor;
        rspConstraint->fnSetPosition(kPosition);
    }
}

// Rounds x and y of waypoints and constraints with the same function, leaving their z alone, then
// lets the road network round its own positions.
void StageData::fnSnapToGrid()
{
    for (CWaypointPtr &rspWaypoint : m_vecWaypoints)
    {
        NiPoint3 kPosition = rspWaypoint->fnGetPosition();
        kPosition.x = CStageConstant::fnRoundToGrid(kPosition.x);
        kPosition.y = CStageConstant::fnRoundToGrid(kPosition.y);
        rspWaypoint->fnSetPosition(kPosition);
    }
    for (CLandscapeConstraintPtr &rspConstraint : m_vecConstraint)
    {
        NiPoint3 kPosition;
        rspConstraint->fnGetPosition(kPosition);
        kPosition.x = CStageConstant::fnRoundToGrid(kPosition.x);
        kPosition.y = CStageConstant::fnRoundToGrid(kPosition.y);
        rspConstraint->fnSetPosition(kPosition);
    }
    m_poRoadNetwork->fnRoundPositionsToGrid();
}

RoadNode *StageData::fnFindItemAtPosition(const NiPoint3 &_rkPosition, const Road *_poSkip) const
{
    return m_poRoadNetwork->fnFindItemAtPosition(_rkPosition, _poSkip);
}

void StageData::fnLogBounds(NiPoint3 &_rkMin, NiPoint3 &_rkMax, const std::vector<NiPoint3> &_rvecPoints) const
{
    const f32x fHuge = 1.7014117e38f;
    // The box starts inside out so that the first point sets both corners. With no points it stays
    // that way, as the margin is far too small to change values of this size.
    _rkMin = NiPoint3(fHuge, fHuge, fHuge);
    _rkMax = NiPoint3(-fHuge, -fHuge, -fHuge);
    for (const NiPoint3 &rkPoint : _rvecPoints)
    {
        _rkMin = NiPoint3(std::min(_rkMin.x, rkPoint.x), std::min(_rkMin.y, rkPoint.y), std::min(_rkMin.z, rkPoint.z));
        _rkMax = NiPoint3(std::max(_rkMax.x, rkPoint.x), std::max(_rkMax.y, rkPoint.y), std::max(_rkMax.z, rkPoint.z));
    }
    // The margin widens the box in x and y only; z keeps the exact range of the points.
    _rkMin.x -= 2000.0f;
    _rkMin.y -= 2000.0f;
    _rkMax.x += 2000.0f;
    _rkMax.y += 2000.0f;
    LOG_LINE("bounds min %.1f %.1f, max %.1f %.1f", _rkMin.x, _rkMin.y, _rkMax.x, _rkMax.y);
}

bool fn_bIntersectLines2D(const NiPoint3 &_rkP1, const NiPoint3 &_rkD1, const NiPoint3 &_rkP2, const NiPoint3 &_rkD2,
                          NiPoint3 &_rkResult)
{
    // Cross product of the two directions seen from above. It grows with their lengths, so the
    // parallel threshold below depends on how long the directions passed in are.
    const f32x fD = _rkD1.x * _rkD2.y - _rkD1.y * _rkD2.x;
    if (std::fabs(fD) < 0.01f)
    {
        _rkResult = NiPoint3((_rkP1.x + _rkP2.x) * 0.5f, (_rkP1.y + _rkP2.y) * 0.5f, (_rkP1.z + _rkP2.z) * 0.5f);
        return false;
    }
    // Position along the first line in units of its direction. From (0,0) along (1,0), against
    // (5,-3) along (0,1), it is 5 and the lines meet at (5,0). The z of the result follows the
    // first line; the height of the second is not used.
    const f32x fC = (_rkD2.y * (_rkP2.x - _rkP1.x) - _rkD2.x * (_rkP2.y - _rkP1.y)) / fD;
    _rkResult = NiPoint3(_rkP1.x + fC * _rkD1.x, _rkP1.y + fC * _rkD1.y, _rkP1.z + fC * _rkD1.z);
    return true;
}
