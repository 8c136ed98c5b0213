// The client race's four packets: creation, registration, the network and local paths, what
// an announced packet changes, and the per-frame derivations from the riders' positions
// (effort and style hysteresis, road order, the leader's passage times, next sprints, groups).
#include "inraceclient/IRC2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/Spline.h"
#include <algorithm>

// Riders and vehicles must be in place before this call, because the packets are sized by their
// numbers. Registration follows in m_fn_vInitPackets.
void IRC2_CAbstractRace::m_fn_vCreatePackets()
{
    const i32x n = m_oCyclistManager.m_fn_iGetNumCyclists();
    const i32x m = m_fn_iGetNumVehicles();
    // Only the riders' information packet depends on the stage type: 2 and 3 have their own class,
    // and any other value falls back to the normal one.
    if (m_iStageType == 2)
        m_poCyclistInfosPacket = new (m_poMemBlock) CTimeTrialCyclistInfosPacket(m_poMemBlock, n);
    else if (m_iStageType == 3)
        m_poCyclistInfosPacket = new (m_poMemBlock) CTeamTimeTrialCyclistInfosPacket(m_poMemBlock, n);
    else
        m_poCyclistInfosPacket = new (m_poMemBlock) CNormalCyclistInfosPacket(m_poMemBlock, n);
    m_poPositionPacket = new (m_poMemBlock) CPositionPacket(m_poMemBlock, eRacePacketId_Position, n);
    m_poVehiclePacket = new (m_poMemBlock) CPositionAndWeatherPacket(m_poMemBlock, eRacePacketId_PositionAndWeather, m, this);
    m_poCameraPacket = new (m_poMemBlock) CCameratInfosPacket(m_poMemBlock, m);
    // The winner in packet 2's header and the followed riders of packet 3 name riders, not
    // that packet's actors.
    for (CInRacePacket *poPacket : {static_cast<CInRacePacket *>(m_poCyclistInfosPacket), static_cast<CInRacePacket *>(m_poPositionPacket),
                                    static_cast<CInRacePacket *>(m_poVehiclePacket), static_cast<CInRacePacket *>(m_poCameraPacket)})
        if (poPacket)
            poPacket->m_fn_vSetNumCyclists(n);
}

void IRC2_CAbstractRace::m_fn_vInitPackets(IRS2_CAbstractRace *_poLocalServer)
{
    // Actor numbers in the packets are the manager's rider indexes, so the order of riders must
    // not change after registration.
    const i32x n = m_oCyclistManager.m_fn_iGetNumCyclists();
    // Without a spline the route length is 0 for riders and vehicles alike.
    const f32x fLength = m_poSpline ? m_poSpline->fnGetLength() : 0.0f;
    if (m_poCyclistInfosPacket)
    {
        for (i32x i = 0; i < n; ++i)
            m_poCyclistInfosPacket->m_fn_iRegisterCyclist(i, m_oCyclistManager.m_fn_poGetCyclist(i));
        m_poCyclistInfosPacket->m_fn_vSetListener(this);
    }
    if (m_poPositionPacket)
    {
        for (i32x i = 0; i < n; ++i)
        {
            IRC2_CCyclist *poCyclist = m_oCyclistManager.m_fn_poGetCyclist(i);
            poCyclist->m_fRouteLength = fLength;
            m_poPositionPacket->m_fn_iRegisterActor(i, poCyclist);
        }
        m_poPositionPacket->m_fn_vSetListener(this);
    }
    // Counted in the world here, while the packets were sized with m_fn_iGetNumVehicles; the two
    // numbers have to agree.
    const i32x m = m_oInRaceWorld.m_fn_iGetNumVehicles();
    if (m_poVehiclePacket)
    {
        for (i32x j = 0; j < m; ++j)
        {
            IRC2_CVehicule *poVehicle = m_oInRaceWorld.m_fn_poGetVehicle(j);
            poVehicle->m_fRouteLength = fLength;
            m_poVehiclePacket->m_fn_iRegisterActor(j, static_cast<IRC2_CSplineActor *>(poVehicle));
        }
        m_poVehiclePacket->m_fn_vSetListener(this);
    }
    if (m_poCameraPacket)
    {
        for (i32x j = 0; j < m; ++j)
            m_poCameraPacket->m_fn_iRegisterCamera(j, m_oInRaceWorld.m_fn_poGetVehicle(j));
        m_poCameraPacket->m_fn_vSetListener(this);
    }
    m_bPacketState = false;
    m_poLocalServer = _poLocalServer;
    // Linked last, when the packets have their actors and listener. With a null server the race
    // depends on the network path.
    if (m_poLocalServer)
        m_poLocalServer->m_fn_vSetClientRace(this);
}

CInRacePacket *IRC2_CAbstractRace::m_fn_poGetPacket(i32x _iPacketId)
{
    switch (_iPacketId)
    {
    case eRacePacketId_CyclistInfos: return m_poCyclistInfosPacket;
    case eRacePacketId_Position: return m_poPositionPacket;
    case eRacePacketId_PositionAndWeather: return m_poVehiclePacket;
    // The camera packet is not handed out. For this id the network path checks and reads nothing,
    // and m_fn_vOnPacketRead leaves the times alone but still marks the packet as received.
    case eRacePacketId_CameraInfos: return nullptr;
    default:
        ZV_ASSERT(false, "case not coded");
        return nullptr;
    }
}

void IRC2_CAbstractRace::m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount)
{
    m_fn_vOnNetPacket(_iPacketId, _pBytes, _iCount);
}

void IRC2_CAbstractRace::m_fn_vOnNetPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount)
{
    // Tested before anything else, since m_fn_vOnPacketRead uses the id as an array index and a
    // shift count.
    if (_iPacketId < 0 || _iPacketId > 3)
    {
        Log::m_fn_poPrint("[client] packet id %d from the network is not a race packet\n", _iPacketId);
        ZV_ASSERT(false, "case not coded");
        return;
    }
    if (CInRacePacket *poPacket = m_fn_poGetPacket(_iPacketId))
    {
        // A payload that fails the packet's checks is dropped whole: nothing read, nothing announced.
        if (!_pBytes || _iCount < NETACTOR_HEADER_SIZE || !poPacket->m_fn_bCheckPacket(_pBytes, _iCount))
        {
            Log::m_fn_poPrint("[client] packet %d dropped\n", _iPacketId);
            return;
        }
        poPacket->m_fn_vReceivePacket(_pBytes, _iCount);
    }
    m_fn_vOnPacketRead(_iPacketId);
}

// Expects the packet's contents to have been read already; it takes over the times and, on the
// first arrival, places the actors.
void IRC2_CAbstractRace::m_fn_vOnPacketRead(i32x _iPacketId)
{
    if (_iPacketId < 0 || _iPacketId > 3)
    {
        ZV_ASSERT(false, "case not coded");
        return;
    }
    if (CInRacePacket *poPacket = m_fn_poGetPacket(_iPacketId))
    {
        // Whichever packet arrives last sets the race time and time factor, while m_a4_fPacketTime
        // keeps one time for each id.
        m_fLatestRaceTime = poPacket->m_fLastPacketTime;
        m_fTimeFactor = poPacket->m_fStoredValue1;
        m_a4_fPacketTime[_iPacketId] = poPacket->m_fLastPacketTime;
    }
    // One bit for each packet id: id 2 gives 4.
    const ui32x uiBit = 1u << _iPacketId;
    // On the first packet the actors have no earlier place to move from, so they are put straight
    // on their targets. Later packets skip this.
    if (!(m_uiReceivedPackets & uiBit))
    {
        if (_iPacketId == eRacePacketId_Position)
        {
            Log::m_fn_poBeginSection("m_fn_vInitCyclistPositions");
            m_fn_vInitCyclistPositions();
            Log::m_fn_poEndSection("m_fn_vInitCyclistPositions");
        }
        else if (_iPacketId == eRacePacketId_PositionAndWeather)
            for (i32x j = 0; j < m_oInRaceWorld.m_fn_iGetNumVehicles(); ++j)
                m_oInRaceWorld.m_fn_poGetVehicle(j)->m_fn_vSnapToTarget();
    }
    // Set only after the test above, which would otherwise never see a first packet.
    m_uiReceivedPackets |= uiBit;
}

void IRC2_CAbstractRace::m_fn_vInitCyclistPositions()
{
    for (i32x i = 0; i < m_oCyclistManager.m_fn_iGetNumCyclists(); ++i)
        m_oCyclistManager.m_fn_poGetCyclist(i)->m_fn_vSnapToTarget();
}

void IRC2_CAbstractRace::m_fn_vDetachServer()
{
    m_poLocalServer = nullptr;
    // The readers pointed into the server's buffers, which go with it.
    for (CInRacePacket *poPacket : {static_cast<CInRacePacket *>(m_poCyclistInfosPacket), static_cast<CInRacePacket *>(m_poPositionPacket),
                                    static_cast<CInRacePacket *>(m_poVehiclePacket), static_cast<CInRacePacket *>(m_poCameraPacket)})
        if (poPacket)
            poPacket->m_fn_poGetReader()->vSetReadBuffer(nullptr, 0);
}

// ---------------------------------------------------------------- per-frame derivations

void IRC2_CAbstractRace::m_fn_vUpdateEffort(IRC2_CCyclist *_poCyclist, f32x _fSlope)
{
    if (!_poCyclist)
        return;
    // Stored on every call, even when the effort level does not change.
    _poCyclist->m_fSlopeInput = _fSlope;
    const f32x fL = _poCyclist->m_fLowerEffortThreshold, fU = _poCyclist->m_fUpperEffortThreshold;
    const i32x iBefore = _poCyclist->m_iEffort;
    i32x &riEffort = _poCyclist->m_iEffort;
    // The margin of 0.005 on both sides keeps a slope near a threshold from flipping the level
    // each frame. With a lower threshold of 0.03, level 0 rises above 0.035 and level 1 falls
    // below 0.025; in between, the level stays.
    if (riEffort == 0)
    {
        if (_fSlope > fL + 0.005f)
            riEffort = 1;
    }
    else if (riEffort == 1)
    {
        // One level at most for each call: a very steep slope takes a rider from 0 to 2 in two
        // calls.
        if (_fSlope > fU + 0.005f)
            riEffort = 2;
        else if (_fSlope < fL - 0.005f)
            riEffort = 0;
    }
    else if (riEffort == 2)
    {
        if (_fSlope < fU - 0.005f)
            riEffort = 1;
    }
    // The animation is chosen again only on a change, so a steady rider is not given a new choice
    // every frame.
    if (riEffort != iBefore)
        _poCyclist->m_fn_vChooseAnimation();
}

// Works like the effort, with fixed limits: styles 0 and 1 part at 140 and styles 1 and 2 at 160,
// each with a margin of 2. At a rate of 141 a rider keeps whichever of 0 or 1 he has; at 170,
// style 0 becomes 1 and then 2 on the next call.
void IRC2_CAbstractRace::m_fn_vUpdateStyle(IRC2_CCyclist *_poCyclist, f32x _fHeartRate)
{
    if (!_poCyclist)
        return;
    const i32x iBefore = _poCyclist->m_iStyle;
    i32x &riStyle = _poCyclist->m_iStyle;
    if (riStyle == 0)
    {
        if (_fHeartRate > 142.0f)
            riStyle = 1;
    }
    else if (riStyle == 1)
    {
        if (_fHeartRate > 162.0f)
            riStyle = 2;
        else if (_fHeartRate < 138.0f)
            riStyle = 0;
    }
    else if (riStyle == 2)
    {
        if (_fHeartRate < 158.0f)
            riStyle = 1;
    }
    if (riStyle != iBefore)
        _poCyclist->m_fn_vChooseAnimation();
}

// Sorts a temporary list and leaves the manager's own order alone, since packet actor numbers
// depend on it.
void IRC2_CAbstractRace::m_fn_vSortCyclists()
{
    const i32x n = m_oCyclistManager.m_fn_iGetNumCyclists();
    std::vector<IRC2_CCyclist *> vecOrder;
    vecOrder.reserve(size_t(n));
    for (i32x i = 0; i < n; ++i)
        vecOrder.push_back(m_oCyclistManager.m_fn_poGetCyclist(i));
    // Furthest along the road first; riders level with each other keep the manager's order, so
    // they do not swap places from frame to frame.
    std::stable_sort(vecOrder.begin(), vecOrder.end(),
                     [](const IRC2_CCyclist *_poA, const IRC2_CCyclist *_poB) { return _poA->m_fPosition > _poB->m_fPosition; });
    if (n == 0)
    {
        // With no riders the groups are still rebuilt, and the function leaves before vecOrder[0]
        // is used.
        m_oCyclistManager.m_poFirstInRoadOrder = nullptr;
        m_oCyclistManager.m_fn_vBuildGroups(m_vecTeams);
        return;
    }
    // Records when the leader reached his position, using the time of the latest packet.
    if (m_poSpline)
        m_poSpline->fnRecordTrackValue(0, vecOrder[0]->m_fPosition, m_fLatestRaceTime);
    for (i32x k = 0; k < n; ++k)
    {
        // One loop links both ways, the first line from the front and the second from the back.
        // With 3 riders, k = 1 gives rider 1 the previous rider 0 and the next rider 2; k = 0 sets
        // the null ends.
        vecOrder[size_t(k)]->m_poPreviousInRoadOrder = k > 0 ? vecOrder[size_t(k - 1)] : nullptr;
        vecOrder[size_t(n - 1 - k)]->m_poNextInRoadOrder = k > 0 ? vecOrder[size_t(n - k)] : nullptr;
    }
    const i32x iNumSprints = m_oSprints.m_fn_iGetNumSprints();
    for (IRC2_CCyclist *poCyclist : vecOrder)
    {
        const i32x i = poCyclist->m_iNextSprint;
        // Moves on by one sprint at most for each call, so a rider who passes two in one step
        // catches up on the next. After the last sprint the index equals iNumSprints and stays
        // there.
        if (i >= 0 && i < iNumSprints && poCyclist->m_fPosition > m_oSprints.m_fn_poGetSprint(i)->m_fPosition)
            ++poCyclist->m_iNextSprint;
    }
    // The links and the first rider are set before the groups are built, so the manager has this
    // frame's road order by then.
    m_oCyclistManager.m_poFirstInRoadOrder = vecOrder[0];
    m_oCyclistManager.m_fn_vBuildGroups(m_vecTeams);
}
