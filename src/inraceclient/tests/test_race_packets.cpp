// Race packets applied exactly as the server sends them: the real race server of each race kind
// with a client race in the same process, on the local hand-over and over loopback UDP; then
// the packet rules (snapping, the mask, dropped packets) and the per-frame derivations.
#include "IRC_TestSupport.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "net/tests/NetTestSupport.h"
#include "platform/Plat_Socket.h"
#include "stagebuilder/Spline.h"
#include <cmath>

using namespace IRC_Test;

namespace
{
// Binding to port 0 lets the system pick a free port, which is read back and returned once the
// socket is closed. Nothing reserves the number afterwards, so it has to be put to use soon.
ui32x fn_uiFreeUdpPort()
{
    i32x iSocket = Plat_fn_iSocketCreate(false);
    Plat_fn_iSocketBind(iSocket, 0, 0);
    ui16x uiPort = 0;
    Plat_fn_iSocketGetLocal(iSocket, nullptr, &uiPort);
    Plat_fn_iSocketClose(iSocket);
    return uiPort;
}

// The values each race kind's cyclist-infos packet carries.
std::vector<eCyclistInfo> fn_vecInfos(i32x _iStageType)
{
    // Kinds 2 and 3 have their own lists; any other value falls through to the longest list at the
    // end. Compare reads only the values listed here, so a value added to a race kind's packet
    // goes untested until it is added to that list.
    if (_iStageType == 2)
        return {eCyclistInfo_AIAction, eCyclistInfo_HeartRate, eCyclistInfo_PhysioGauge1, eCyclistInfo_Chainring,
                eCyclistInfo_Sprocket, eCyclistInfo_Cadence};
    if (_iStageType == 3)
        return {eCyclistInfo_AIAction, eCyclistInfo_PhysioGauge1, eCyclistInfo_PhysioGauge2, eCyclistInfo_RelayActive,
                eCyclistInfo_SkipsRelays};
    return {eCyclistInfo_AIAction,     eCyclistInfo_NetAction,    eCyclistInfo_Sensation,    eCyclistInfo_HeartRate,
            eCyclistInfo_PhysioGauge1, eCyclistInfo_PhysioGauge2, eCyclistInfo_PhysioGauge3, eCyclistInfo_PhysioGauge4,
            eCyclistInfo_PhysioLevel,  eCyclistInfo_StatusFlag};
}

// Integers and flags are widened to float so that one exact comparison in Compare serves them all.
// A value without a case yields 0, so a new entry in fn_vecInfos needs its case here, or the
// client would seem to hold 0.
f32x fn_fClientInfo(IRC2_CCyclist &_roCyclist, eCyclistInfo _eInfo)
{
    switch (_eInfo)
    {
    case eCyclistInfo_AIAction: return f32x(_roCyclist.m_fn_iGetAIAction());
    case eCyclistInfo_NetAction: return f32x(_roCyclist.m_fn_iGetNetAction());
    case eCyclistInfo_Sensation: return f32x(_roCyclist.m_fn_iGetSensation());
    case eCyclistInfo_HeartRate: return _roCyclist.m_fn_fGetHeartRate();
    case eCyclistInfo_PhysioGauge1: return _roCyclist.m_fn_fGetPhysioGauge1();
    case eCyclistInfo_PhysioGauge2: return _roCyclist.m_fn_fGetPhysioGauge2();
    case eCyclistInfo_PhysioGauge3: return _roCyclist.m_fn_fGetPhysioGauge3();
    case eCyclistInfo_PhysioGauge4: return _roCyclist.m_fn_fGetPhysioGauge4();
    case eCyclistInfo_PhysioLevel: return f32x(_roCyclist.m_fn_iGetPhysioLevel());
    case eCyclistInfo_StatusFlag: return f32x(_roCyclist.m_fn_bGetStatusFlag());
    case eCyclistInfo_RelayActive: return f32x(_roCyclist.m_fn_bGetRelayActive());
    case eCyclistInfo_SkipsRelays: return f32x(_roCyclist.m_fn_bGetSkipsRelays());
    case eCyclistInfo_Chainring: return f32x(_roCyclist.m_fn_iGetChainring());
    case eCyclistInfo_Sprocket: return f32x(_roCyclist.m_fn_iGetSprocket());
    case eCyclistInfo_Cadence: return f32x(_roCyclist.m_fn_iGetCadence());
    }
    return 0.0f;
}

// The range test relies on the four gauges standing next to each other in the enumeration, from
// PhysioGauge1 to PhysioGauge4.
bool fn_bIsGauge(eCyclistInfo _eInfo)
{
    return _eInfo >= eCyclistInfo_PhysioGauge1 && _eInfo <= eCyclistInfo_PhysioGauge4;
}

// A client race that counts the datagrams its actor client hands over, by packet id.
class CCountingClient : public IRC2_CAbstractRace
{
public:
    using IRC2_CAbstractRace::IRC2_CAbstractRace;
    // Counting comes before the base class handles the bytes, so a datagram counts even if the
    // base then drops it. Ids outside 0 to 3 are not counted, which keeps the array access in
    // bounds, but they are still passed on.
    void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) override
    {
        if (_iPacketId >= 0 && _iPacketId < 4)
            ++m_a4_iReceived[_iPacketId];
        IRC2_CAbstractRace::m_fn_vOnPacket(_iPacketId, _pBytes, _iCount);
    }
    i32x m_a4_iReceived[4] = {};
};

// The test parameter is the race kind: 1 for a normal race, 2 for a time trial, 3 for a team time
// trial.
class RacePackets : public IRC_Test::CTest, public ::testing::WithParamInterface<i32x>
{
protected:
    // Riders entered for a race kind: (teams, riders per team).
    static std::pair<i32x, i32x> Field(i32x _iStageType)
    {
        // This gives 3 x 3 = 9 riders for kind 1, 2 x 2 = 4 for kind 2 and 2 x 5 = 10 for kind 3.
        // The tests check the client's rider count against the same product.
        return _iStageType == 1 ? std::make_pair(3, 3) : _iStageType == 2 ? std::make_pair(2, 2) : std::make_pair(2, 5);
    }
    static i32x RaceForm(i32x _iStageType)
    {
        // The reference viewer takes the server's race form and not the race kind, so kinds 2 and
        // 3 are mapped here and anything else becomes the normal form.
        return _iStageType == 2 ? IRS2_RACE_FORM_TimeTrial : _iStageType == 3 ? IRS2_RACE_FORM_TeamTimeTrial : IRS2_RACE_FORM_Normal;
    }

    // Every value the client holds is what the server sent, as decoded from the server's
    // packets; answers the number of differences (and records them as failures).
    i32x Compare(IRS2_CAbstractRace &_roServer, IRC2_CAbstractRace &_roClient, CLocalViewer &_roReference, i32x _iStageType,
                 i32x _iCycle)
    {
        // The reference is refreshed from the packets the server holds at this moment, so Compare
        // has to run after a batch has reached the client and before the server ticks again. Both
        // sides then decode the same batch, which is why most checks below ask for exact equality
        // and not for a tolerance.
        fn_vDecodeServerPackets(_roServer, _roReference);
        i32x iDifferences = 0;
        const i32x n = _roClient.m_fn_iGetNumCyclists();
        for (i32x k = 0; k < n; ++k)
        {
            IRC2_CCyclist &roCyclist = *_roClient.m_fn_poGetCyclist(k);
            CCyclist &roSent = _roReference.m_vecCyclists[size_t(k)];
            for (eCyclistInfo eInfo : fn_vecInfos(_iStageType))
            {
                // The client reports gauges as the transmitted value times 14.285714, so a
                // transmitted 7 reads as about 100. The comparison is exact, so this factor has to
                // stay the same float as the client's; a rounded 14.3 would fail on almost any
                // gauge that is not zero.
                const f32x fExpected = roSent.m_a16_fReceived[eInfo] * (fn_bIsGauge(eInfo) ? 14.285714f : 1.0f);
                if (fn_fClientInfo(roCyclist, eInfo) != fExpected)
                {
                    ++iDifferences;
                    ADD_FAILURE() << "cycle " << _iCycle << " rider " << k << " info " << eInfo << ": "
                                  << fn_fClientInfo(roCyclist, eInfo) << " != " << fExpected;
                }
            }
            const CActor &roActor = _roReference.m_vecRiders[size_t(k)];
            if (roCyclist.m_fReceivedPosition != roActor.m_fReceivedPosition || roCyclist.m_fReceivedSpeed != roActor.m_fReceivedSpeed ||
                roCyclist.m_fReceivedLine != roActor.m_fReceivedLine)
            {
                ++iDifferences;
                ADD_FAILURE() << "cycle " << _iCycle << " rider " << k << " position " << roCyclist.m_fReceivedPosition << " "
                              << roActor.m_fReceivedPosition;
            }
            // Written as a negated range so that a line that is not a number fails too; testing
            // for below 0.1 or above 0.9 would let it through.
            if (!(roCyclist.m_fReceivedLine >= 0.1f && roCyclist.m_fReceivedLine <= 0.9f))
            {
                ++iDifferences;
                ADD_FAILURE() << "line " << roCyclist.m_fReceivedLine;
            }
            // And close to the server's own rider (the coding's precision).
            const IRS2_CAbstractCyclist *poServerRider = _roServer.m_fn_poGetCyclistManager()->m_fn_poGetCyclist(k);
            // The checks above only prove that both decoders agree. This one ties the result to
            // the server's real rider, and needs a tolerance because the position loses precision
            // when it is coded.
            if (std::fabs(roCyclist.m_fReceivedPosition - poServerRider->m_fSplinePosition) > 0.5f)
            {
                ++iDifferences;
                ADD_FAILURE() << "rider " << k << " at " << roCyclist.m_fReceivedPosition << ", server "
                              << poServerRider->m_fSplinePosition;
            }
        }
        CVector oWind{0, 0, 0};
        _roClient.m_fn_vGetWind(oWind);
        const CWeather &roWeather = _roReference.m_oWeather;
        if (_roClient.m_fn_fGetRainIntensity() != roWeather.m_fRain || _roClient.m_fn_fGetSnowIntensity() != roWeather.m_fSnow ||
            oWind.m_fX != roWeather.m_oWind.m_fX || oWind.m_fY != roWeather.m_oWind.m_fY || oWind.m_fZ != roWeather.m_oWind.m_fZ ||
            _roClient.m_fn_iGetWinningCyclist() != roWeather.m_iWinner)
        {
            ++iDifferences;
            ADD_FAILURE() << "cycle " << _iCycle << " weather";
        }
        // Only packets 0 to 2 are compared. Packet 3 carries cameras and is left out; the camera
        // test below shows that its time stays 0 when it comes from the network.
        for (i32x i = 0; i < 3; ++i)
            if (_roClient.m_fn_fGetPacketTime(i) != _roServer.m_a4_poPackets[i]->m_oHeader.m_fDeltaTimeFromStartRaceInS)
            {
                ++iDifferences;
                ADD_FAILURE() << "cycle " << _iCycle << " time of packet " << i;
            }
        // The time factor travels in the first header value of packet 2. The race time must equal
        // that packet's time as well, since packet 2 is the last of a cycle to set it.
        if (_roClient.m_fn_fGetTimeFactor() != _roServer.m_a4_poPackets[2]->m_oHeader.m_fValue1 ||
            _roClient.m_fn_fGetRaceTime() != _roServer.m_a4_poPackets[2]->m_oHeader.m_fDeltaTimeFromStartRaceInS)
        {
            ++iDifferences;
            ADD_FAILURE() << "cycle " << _iCycle << " race time or time factor";
        }
        return iDifferences;
    }
};
} // namespace

TEST_P(RacePackets, TheLocalHandOverGivesEachRiderWhatTheServerSent)
{
    const i32x iType = GetParam();
    const WG_SStage &roStage = fn_roStageOfType(iType);
    fn_aiEnterRace(Db(), roStage.m_iRace, Field(iType).first, Field(iType).second);
    auto poDay = Day(roStage, 300.0f);
    // The server is created first because the client is handed a pointer to it, and that pointer
    // is what makes this the local path.
    auto poServer = IRS2_fn_poCreateRace(iType, poDay->m_oSetup);
    auto poClient = Client(*poDay, iType, poServer.get());
    const i32x n = poClient->m_fn_iGetNumCyclists();
    ASSERT_EQ(n, Field(iType).first * Field(iType).second);
    CLocalViewer oReference(RaceForm(iType), n, fn_iNumVehicles(*poServer));
    EXPECT_EQ(poClient->m_fn_uiGetReceivedPackets(), 0u);

    // The counter starts at the server's present value and not at 0, so that only batches sent
    // during the run count as cycles.
    i32x iCycles = 0, iDifferences = 0, iBatches = poServer->m_fn_iGetPacketsSent();
    bool bSnapped = false;
    fn_iRunToStop(*poServer, 60000, [&](i32x) {
        // Ticks without a new batch are skipped, since the client has received nothing new. Once
        // more than five differences have been found the comparison stops, which keeps one fault
        // from filling the log with a failure for each rider and cycle.
        if (poServer->m_fn_iGetPacketsSent() == iBatches || iDifferences > 5)
            return;
        iBatches = poServer->m_fn_iGetPacketsSent();
        ++iCycles;
        iDifferences += Compare(*poServer, *poClient, oReference, iType, iCycles);
        if (!bSnapped)
        {
            // The first position packet placed every rider where it was received.
            bSnapped = true;
            // This holds only for the first batch: later position packets change the received
            // values but no longer place the riders, so the two may drift apart.
            for (i32x k = 0; k < n; ++k)
                EXPECT_EQ(poClient->m_fn_poGetCyclist(k)->m_fPosition, poClient->m_fn_poGetCyclist(k)->m_fReceivedPosition);
            // The mask has one bit per packet id, so 0xF means that packets 0, 1, 2 and 3 have all
            // come in with the first cycle.
            EXPECT_EQ(poClient->m_fn_uiGetReceivedPackets(), 0xFu);
        }
    });
    EXPECT_EQ(poServer->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped);
    EXPECT_GT(iCycles, 100);
    EXPECT_EQ(iDifferences, 0);
    if (iType == 1)
    {
        // 255 stands for no winner yet. Only the normal race is checked for one.
        EXPECT_NE(poClient->m_fn_iGetWinningCyclist(), 255);
        EXPECT_EQ(poClient->m_fn_iGetWinningCyclist(), poServer->m_fn_iGetWinningCyclist());
    }
}

TEST_P(RacePackets, TheNetworkPathGivesEachRiderWhatTheServerSent)
{
    const i32x iType = GetParam();
    const WG_SStage &roStage = fn_roStageOfType(iType);
    fn_aiEnterRace(Db(), roStage.m_iRace, Field(iType).first, Field(iType).second);
    DBS_CAccessor oLogin(Db(), "GAM_user.game_sz_login");
    ASSERT_GT(oLogin.GetNumRows(), 0);
    // The first user row gets the name that the handshake presents further down, so the change has
    // to be made before the handshake starts.
    oLogin.szSet(EROW_Index, 0, "viewer");
    Net_CManager &roManager = fn_roNetManager();
    const ui32x uiServer = fn_uiFreeUdpPort(), uiClient = fn_uiFreeUdpPort();
    auto poDay = Day(roStage, 300.0f);
    // The network manager and the port go into the setup before the server is created from it; set
    // later, they would come too late for its constructor.
    poDay->m_oSetup.m_poNetManager = &roManager;
    poDay->m_oSetup.m_uiPort = uiServer;
    auto poServer = IRS2_fn_poCreateRace(iType, poDay->m_oSetup);
    // The client gets the network manager and both ports but no server object, so what it knows of
    // the running race can only have come through the sockets.
    CCountingClient oClient(nullptr, poDay->m_oRoute.m_spStage, poDay->m_oRoute.get(), roStage.m_iKey, iType, &roManager, nullptr,
                            nullptr, uiServer, uiClient);
    const i32x n = oClient.m_fn_iGetNumCyclists();
    ASSERT_EQ(n, Field(iType).first * Field(iType).second);
    CLocalViewer oReference(RaceForm(iType), n, fn_iNumVehicles(*poServer));
    oClient.m_fn_vStartHandshake("127.0.0.1", "viewer");
    // Server and client share one manager in one process, so pumping it moves both ends of the
    // exchange.
    ASSERT_TRUE(fn_bPumpUntil(roManager, [&] { return !oClient.m_fn_bIsHandshaking(); }));
    // The end of the handshake alone does not prove success; the server must also count the viewer
    // as its one actor.
    ASSERT_EQ(poServer->m_fn_iGetNumActors(), 1);

    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    i32x iCycles = 0, iDifferences = 0, iBatches = poServer->m_fn_iGetPacketsSent();
    // 1500 ticks of 0.02 s make at most 30 s of race time. The loop ends at the first cycle with a
    // difference, as later ones would add little.
    for (i32x iTick = 0; iTick < 1500 && iDifferences == 0; ++iTick)
    {
        poServer->m_fn_iPhysicTick(0.02f);
        // The server does not send on every tick. Without this skip the wait below would look for
        // a packet that is not coming, or the same batch would be compared twice.
        if (poServer->m_fn_iGetPacketsSent() == iBatches)
            continue;
        iBatches = poServer->m_fn_iGetPacketsSent();
        ++iCycles;
        // Packet 2 closes each cycle.
        ASSERT_TRUE(fn_bPumpUntil(roManager, [&] { return oClient.m_a4_iReceived[2] == iCycles; })) << iCycles;
        // The server has not ticked while the datagrams were under way, so its packets still hold
        // the batch that the client has just received.
        iDifferences += Compare(*poServer, oClient, oReference, iType, iCycles);
    }
    EXPECT_GT(iCycles, 50);
    EXPECT_EQ(iDifferences, 0);
    EXPECT_EQ(oClient.m_fn_uiGetReceivedPackets(), 0xFu);
    // Each of the four packets must have arrived exactly once per cycle, so a lost or doubled
    // datagram shows up here even if the values matched.
    for (i32x i = 0; i < 4; ++i)
        EXPECT_EQ(oClient.m_a4_iReceived[i], iCycles) << i;
}

// The lambda replaces the numeric suffix of the test names with a readable one. The test library
// accepts only letters, digits and underscores in such a suffix.
INSTANTIATE_TEST_SUITE_P(RaceKinds, RacePackets, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<i32x> &_roInfo) {
                             return _roInfo.param == 1 ? std::string("NormalRace")
                                                       : _roInfo.param == 2 ? std::string("TimeTrial") : std::string("TeamTimeTrial");
                         });

// ---------------------------------------------------------------- packet rules

namespace
{
// A client race of nine sample riders with no server: packets come as network payloads.
class PacketRules : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        const WG_SStage &roStage = fn_roStageOfType(1);
        fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
        m_poDay = Day(roStage);
        // The server is needed only for what its creation writes, so it is destroyed at once. The
        // client has to be created after this line, as it reads that line-up to find its nine
        // riders.
        IRS2_fn_poCreateRace(1, m_poDay->m_oSetup).reset(); // writes the line-up
        m_poClient = Client(*m_poDay, 1, nullptr);
        ASSERT_EQ(m_poClient->m_fn_iGetNumCyclists(), 9);
        for (i32x k = 0; k < 9; ++k)
        {
            m_a9_oSent[k] = CActor(100.0f + 10.0f * f32x(k), 8.0f + f32x(k) * 0.5f, f32x(k) / 8.0f);
            // The packet keeps the address and reads the actor whenever a payload is built; a test
            // can therefore change m_a9_oSent and send again without registering anew.
            m_oPositions.m_fn_iRegisterActor(k, &m_a9_oSent[k]);
        }
        m_oPositions.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
        // The client's world has seven vehicles: the payloads carry seven.
        ASSERT_EQ(m_poClient->m_fn_iGetNumVehicles(), 7);
        for (i32x j = 0; j < 7; ++j)
            m_oWeatherPacket.m_fn_iRegisterActor(j, &m_a7_oVehicles[j]);
        m_oWeatherPacket.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
    }
    // The packet is encoded as for the network and given straight to the client's receive method,
    // so no socket or handshake is involved. The id comes from the packet itself and always agrees
    // with the payload.
    void Send(CInRacePacket &_roPacket, f32x _fTime)
    {
        const std::vector<ui8x> vecPayload = fn_oPayload(_roPacket, _fTime);
        m_poClient->m_fn_vOnNetPacket(_roPacket.m_fn_iGetPacketId(), vecPayload.data(), i32x(vecPayload.size()));
    }
    // Position, speed and line of the nine riders are flattened into 27 numbers, so a test can
    // take them before and after a packet and compare both states in one step.
    std::vector<f32x> Received() const
    {
        std::vector<f32x> vecValues;
        for (i32x k = 0; k < 9; ++k)
        {
            IRC2_CCyclist *poCyclist = m_poClient->m_fn_poGetCyclist(k);
            vecValues.insert(vecValues.end(), {poCyclist->m_fReceivedPosition, poCyclist->m_fReceivedSpeed, poCyclist->m_fReceivedLine});
        }
        return vecValues;
    }

    // The order of these members matters. The packets take the addresses of the block and the
    // weather, so both come before them; and as members are destroyed in reverse, the client goes
    // before the race day it was built from.
    Mem_CBlock m_oBlock{MEM_eBlockMode_WithFree, 1 << 20, "packet rules"};
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRC2_CAbstractRace> m_poClient;
    CActor m_a9_oSent[9];
    CPositionPacket m_oPositions{&m_oBlock, eRacePacketId_Position, 9};
    CWeather m_oWeather;
    CActor m_a7_oVehicles[7];
    CPositionAndWeatherPacket m_oWeatherPacket{&m_oBlock, eRacePacketId_PositionAndWeather, 7, &m_oWeather};
};
} // namespace

TEST_F(PacketRules, TheFirstPositionPacketSnapsEveryRiderAndTheSecondDoesNot)
{
    CLogCapture oLog;
    Send(m_oPositions, 5.0f);
    // Packet 1 sets bit 1, hence 0x2.
    EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0x2u);
    for (i32x k = 0; k < 9; ++k)
    {
        IRC2_CCyclist *poCyclist = m_poClient->m_fn_poGetCyclist(k);
        // The received position is only near the sent one because of the coding, but the three
        // checks that follow are exact, as snapping copies the received values unchanged.
        EXPECT_NEAR(poCyclist->m_fReceivedPosition, 100.0f + 10.0f * f32x(k), 0.05f);
        EXPECT_EQ(poCyclist->m_fPosition, poCyclist->m_fReceivedPosition);
        EXPECT_EQ(poCyclist->m_fSpeed, poCyclist->m_fReceivedSpeed);
        EXPECT_EQ(poCyclist->m_fLine, poCyclist->m_fReceivedLine);
    }
    EXPECT_EQ(m_poClient->m_fn_fGetPacketTime(1), 5.0f);
    // The race time follows a position packet too, and not only packet 2.
    EXPECT_EQ(m_poClient->m_fn_fGetRaceTime(), 5.0f);
    // With all riders moved by 50, rider 0 is now received at about 150 while its own position
    // must stay at about 100: from the second packet on, a received position is no longer a
    // placement.
    for (CActor &roActor : m_a9_oSent)
        roActor.m_fPosition += 50.0f;
    Send(m_oPositions, 6.0f);
    EXPECT_NEAR(m_poClient->m_fn_poGetCyclist(0)->m_fReceivedPosition, 150.0f, 0.05f);
    EXPECT_NEAR(m_poClient->m_fn_poGetCyclist(0)->m_fPosition, 100.0f, 0.05f);
    EXPECT_EQ(m_poClient->m_fn_fGetPacketTime(1), 6.0f);
    EXPECT_EQ(oLog.Count("m_fn_vInitCyclistPositions"), 2u); // one opening and one closing line
}

TEST_F(PacketRules, ACameraPacketFromTheNetworkIsOnlyAnnounced)
{
    const std::vector<f32x> vecBefore = Received();
    // The first byte is the packet id; the rest is no valid camera payload. It shows that a
    // network camera packet sets its bit in the mask, 0x8 for packet 3, without being decoded.
    const ui8x a20_uiBytes[20] = {3, 0, 0, 0};
    m_poClient->m_fn_vOnNetPacket(3, a20_uiBytes, 20);
    EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0x8u);
    EXPECT_EQ(Received(), vecBefore);
    EXPECT_EQ(m_poClient->m_fn_fGetPacketTime(3), 0.0f);
    // A whole camera payload for the seven vehicles changes none of their camera values.
    std::vector<CCamera> vecCameras(7, CCamera(4, 2));
    // The cameras are built with values other than 0, so if the client applied this well-formed
    // payload the checks for 0 below would fail.
    CCameratInfosPacket oCameras(&m_oBlock, 7);
    for (i32x j = 0; j < 7; ++j)
        oCameras.m_fn_iRegisterCamera(j, &vecCameras[size_t(j)]);
    oCameras.m_fn_vSetNumCyclists(9);
    Send(oCameras, 3.0f);
    for (i32x j = 0; j < 7; ++j)
    {
        IRC2_CVehicule *poVehicle = m_poClient->m_fn_roGetWorld().m_fn_poGetVehicle(j);
        EXPECT_EQ(poVehicle->m_fn_iGetFollowedCyclist(), 0) << j;
        EXPECT_EQ(poVehicle->m_fn_iGetCameraState(), 0) << j;
    }
}

TEST_F(PacketRules, IdsOutsideTheFourPacketsAreReportedAndIgnored)
{
    CLogCapture oLog;
    const ui8x a20_uiBytes[20] = {};
    // 4 is the first id past the valid ones. 31 and 32 lie at the edge of a 32-bit mask, where a
    // shift by 32 is undefined and may wrap round to bit 0. The last is the smallest 32-bit
    // integer, written as a subtraction because 2147483648 does not fit the type before the minus
    // is applied.
    for (i32x iId : {4, 31, 32, 200, -1, -2147483647 - 1})
    {
        const ui32x uiReports = fn_uiReports();
        m_poClient->m_fn_vOnNetPacket(iId, a20_uiBytes, 20);
        m_poClient->m_fn_vOnPacketRead(iId);
        // Two calls are made with each id, so at least two new reports are expected; both entry
        // points must check the id for themselves.
        EXPECT_GE(fn_uiReports(), uiReports + 2) << iId;
        EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0u) << iId;
    }
    EXPECT_TRUE(oLog.Has("is not a race packet"));
}

TEST_F(PacketRules, AFailingPacketIsDroppedWhole)
{
    CLogCapture oLog;
    // A position payload cut short, one with another id, one with a time that is not a number.
    std::vector<ui8x> vecPayload = fn_oPayload(m_oPositions, 5.0f);
    std::vector<std::vector<ui8x>> vecBad;
    vecBad.push_back(std::vector<ui8x>(vecPayload.begin(), vecPayload.end() - 8));
    vecBad.push_back(std::vector<ui8x>(vecPayload.begin(), vecPayload.begin() + 10));
    vecBad.push_back(vecPayload);
    // The first byte holds the id, so this payload claims to be packet 2 while it is handed over
    // as packet 1.
    vecBad.back()[0] = 2;
    vecBad.push_back(vecPayload);
    const f32x fNaN = std::nanf("");
    // The time lies at byte 12 of the payload. Everything else in this copy stays valid, so only
    // the check on the time can reject it.
    memcpy(vecBad.back().data() + 12, &fNaN, 4);
    const std::vector<f32x> vecBefore = Received();
    for (const std::vector<ui8x> &rvecBad : vecBad)
        m_poClient->m_fn_vOnNetPacket(1, rvecBad.data(), i32x(rvecBad.size()));
    m_poClient->m_fn_vOnNetPacket(1, nullptr, 0);
    EXPECT_EQ(Received(), vecBefore);
    EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0u);
    EXPECT_EQ(m_poClient->m_fn_fGetPacketTime(1), 0.0f);
    // Four bad payloads and the null one make five drops, each logged once.
    EXPECT_EQ(oLog.Count("[client] packet 1 dropped"), 5u);

    // The winner is checked against the nine riders, not the packet's seven vehicles.
    m_oWeather.m_fRain = 0.5f;
    // Riders have indices 0 to 8, so 9 is the first invalid winner. The rain is set as well to
    // show that nothing of a rejected packet is applied, not even the valid parts.
    m_oWeather.m_iWinner = 9;
    Send(m_oWeatherPacket, 7.0f);
    EXPECT_EQ(m_poClient->m_fn_fGetRainIntensity(), 0.0f);
    EXPECT_EQ(m_poClient->m_fn_iGetWinningCyclist(), 255);
    EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0u);
    // 8 is the last rider and yet beyond the seven vehicles, so a check against the packet's own
    // count would wrongly refuse it.
    m_oWeather.m_iWinner = 8;
    Send(m_oWeatherPacket, 7.0f);
    EXPECT_EQ(m_poClient->m_fn_fGetRainIntensity(), 0.5f);
    EXPECT_EQ(m_poClient->m_fn_iGetWinningCyclist(), 8);
    EXPECT_EQ(m_poClient->m_fn_uiGetReceivedPackets(), 0x4u);
    // 255 lies outside the nine riders but is accepted, as it means no winner, and it clears the
    // one set before.
    m_oWeather.m_iWinner = 255;
    Send(m_oWeatherPacket, 8.0f);
    EXPECT_EQ(m_poClient->m_fn_iGetWinningCyclist(), 255);
}

TEST_F(PacketRules, EffortMovesOneStepPerFrameAroundItsThresholds)
{
    IRC2_CCyclist *poCyclist = m_poClient->m_fn_poGetCyclist(0);
    poCyclist->m_fLowerEffortThreshold = -0.015f;
    poCyclist->m_fUpperEffortThreshold = 0.06f;
    const struct
    {
        i32x m_iFrom;
        f32x m_fSlope;
        i32x m_iTo;
    } a_oCases[] = {
        {0, -0.0101f, 0}, {0, -0.0099f, 1}, {1, 0.0649f, 1}, {1, 0.0651f, 2}, {1, -0.0201f, 0}, {1, -0.0199f, 1},
        {2, 0.0551f, 2},  {2, 0.0549f, 1},  {0, 1.0f, 1},    {2, -1.0f, 1},
    };
    for (const auto &roCase : a_oCases)
    {
        poCyclist->m_iEffort = roCase.m_iFrom;
        m_poClient->m_fn_vUpdateEffort(poCyclist, roCase.m_fSlope);
        EXPECT_EQ(poCyclist->m_iEffort, roCase.m_iTo) << roCase.m_iFrom << " at " << roCase.m_fSlope;
        EXPECT_EQ(poCyclist->m_fSlopeInput, roCase.m_fSlope);
    }
    // From -1 to +1 in one frame: 0 to 1 in that frame, 2 in the next; each change re-chooses.
    poCyclist->m_iEffort = 0;
    m_poClient->m_fn_vUpdateEffort(poCyclist, -1.0f);
    EXPECT_EQ(poCyclist->m_iEffort, 0);
    poCyclist->m_iAction = eAIAction_DontCare;
    // Current and chosen animation are made equal before each change, as if the last choice were
    // already playing, so that the update can make a new one. Effort 1 then selects code 1 and
    // effort 2 code 6.
    poCyclist->m_iCurrentAnimation = poCyclist->m_iChosenAnimation;
    m_poClient->m_fn_vUpdateEffort(poCyclist, 1.0f);
    EXPECT_EQ(poCyclist->m_iEffort, 1);
    EXPECT_EQ(poCyclist->m_iChosenAnimation, poCyclist->m_fn_iGetAnimCode(1));
    poCyclist->m_iCurrentAnimation = poCyclist->m_iChosenAnimation;
    m_poClient->m_fn_vUpdateEffort(poCyclist, 1.0f);
    EXPECT_EQ(poCyclist->m_iEffort, 2);
    EXPECT_EQ(poCyclist->m_iChosenAnimation, poCyclist->m_fn_iGetAnimCode(6));
}

// The bands lie 2 either side of 140 and 160: style rises above 142 and 162 and falls below 138
// and 158. A rate exactly on a limit changes nothing, so 142 keeps style 0 while 142.5 gives 1. As
// with effort, one call moves at most one step, so 200 takes style 0 only to 1.
TEST_F(PacketRules, StyleFollowsTheHeartRateWithStrictThresholds)
{
    IRC2_CCyclist *poCyclist = m_poClient->m_fn_poGetCyclist(0);
    const struct
    {
        i32x m_iFrom;
        f32x m_fRate;
        i32x m_iTo;
    } a_oCases[] = {
        {0, 142.0f, 0}, {0, 142.5f, 1}, {1, 162.0f, 1}, {1, 162.1f, 2}, {1, 138.0f, 1},
        {1, 137.9f, 0}, {2, 158.0f, 2}, {2, 157.9f, 1}, {0, 200.0f, 1}, {2, 0.0f, 1},
    };
    for (const auto &roCase : a_oCases)
    {
        poCyclist->m_iStyle = roCase.m_iFrom;
        m_poClient->m_fn_vUpdateStyle(poCyclist, roCase.m_fRate);
        EXPECT_EQ(poCyclist->m_iStyle, roCase.m_iTo) << roCase.m_iFrom << " at " << roCase.m_fRate;
    }
}

TEST_F(PacketRules, TheOrderingPassLinksNeighboursRecordsTheLeaderAndAdvancesSprints)
{
    IRC2_CAbstractRace &roClient = *m_poClient;
    const i32x iSprints = roClient.m_fn_roGetSprints().m_fn_iGetNumSprints();
    ASSERT_GE(iSprints, 1);
    const f32x fSprint = roClient.m_fn_roGetSprints().m_fn_poGetSprint(0)->m_fPosition;
    for (i32x k = 0; k < 9; ++k)
        roClient.m_fn_poGetCyclist(k)->m_fPosition = fSprint - 50.0f + 5.0f * f32x(k); // rider 8 leads
    roClient.m_fn_poGetCyclist(8)->m_fPosition = fSprint + 0.001f;
    roClient.m_fn_poGetCyclist(7)->m_fPosition = fSprint;
    // This is the client's first position packet, so it also snaps the riders to the fixture's
    // positions. Its time of 12 is the one expected on the leader's track below.
    Send(m_oPositions, 12.0f); // the race time comes with the packets
    // The positions are set again because the packet has just overwritten them. Rider 0 is 50
    // behind the sprint, rider 6 is 20 behind, rider 7 exactly on it and rider 8 just past it.
    for (i32x k = 0; k < 9; ++k)
        roClient.m_fn_poGetCyclist(k)->m_fPosition = k == 8 ? fSprint + 0.001f : k == 7 ? fSprint : fSprint - 50.0f + 5.0f * f32x(k);
    roClient.m_fn_vSortCyclists();
    IRC2_CCyclist *poLeader = roClient.m_fn_poGetCyclist(8);
    // Road order runs from the front: previous is the rider ahead and next the one behind, so the
    // leader has no previous and the last rider no next.
    EXPECT_EQ(roClient.m_fn_roGetCyclistManager().m_poFirstInRoadOrder, poLeader);
    EXPECT_EQ(poLeader->m_poPreviousInRoadOrder, nullptr);
    EXPECT_EQ(poLeader->m_poNextInRoadOrder, roClient.m_fn_poGetCyclist(7));
    EXPECT_EQ(roClient.m_fn_poGetCyclist(0)->m_poNextInRoadOrder, nullptr);
    EXPECT_EQ(roClient.m_fn_poGetCyclist(0)->m_poPreviousInRoadOrder, roClient.m_fn_poGetCyclist(1));
    EXPECT_EQ(poLeader->m_iNextSprint, 1);
    // Standing exactly on the sprint does not count as having passed it; the position must be
    // greater.
    EXPECT_EQ(roClient.m_fn_poGetCyclist(7)->m_iNextSprint, 0);
    // At most one sprint per frame.
    poLeader->m_fPosition = 1e6f;
    roClient.m_fn_vSortCyclists();
    // The leader is now far beyond the sprints but moves on by one only, from 1 to 2. With a
    // single sprint on the route the index stays at 1, the number of sprints, hence the minimum.
    EXPECT_EQ(poLeader->m_iNextSprint, std::min(2, iSprints));
    // The leader's passage time is on the route's first track.
    EXPECT_NEAR(roClient.m_fn_poGetSpline()->fnGetTrackValue(0, fSprint + 0.001f), 12.0f, 0.05f);
    // The groups were built: the leader's group first.
    EXPECT_EQ(roClient.m_fn_roGetCyclistManager().m_fn_poGetGroup(0), poLeader->m_poGroup);
}

TEST_F(PacketRules, TheWinnerCelebratesOnce)
{
    IRC2_CAbstractRace &roClient = *m_poClient;
    IRC2_CCyclist *poWinner = roClient.m_fn_poGetCyclist(4);
    for (i32x i = 0; i < IRC2_NUM_ANIM_SLOTS; ++i)
        poWinner->m_aiAnimCode[i] = 100 + i;
    poWinner->m_iAction = eAIAction_DontCare;
    poWinner->m_iCurrentAnimation = poWinner->m_iChosenAnimation;
    roClient.m_fn_vSetWinningCyclist(4);
    poWinner->m_fn_vChooseAnimation();
    EXPECT_EQ(poWinner->m_iChosenAnimation, 115);
    // Choosing the celebration does not yet start it. The flag is set only when it becomes the
    // current animation, and from then on the winner is no longer given it.
    EXPECT_EQ(roClient.m_bCelebrationStarted, 0);
    poWinner->m_fn_vSetCurrentAnimation(115);
    EXPECT_EQ(roClient.m_bCelebrationStarted, 1);
    poWinner->m_fn_vChooseAnimation();
    EXPECT_NE(poWinner->m_iChosenAnimation, 115);
    // Another rider is never the celebrating one.
    roClient.m_bCelebrationStarted = 0;
    IRC2_CCyclist *poOther = roClient.m_fn_poGetCyclist(5);
    poOther->m_iCurrentAnimation = poOther->m_iChosenAnimation;
    poOther->m_iAction = eAIAction_DontCare;
    poOther->m_iStyle = 0;
    poOther->m_iEffort = 1;
    poOther->m_fn_vChooseAnimation();
    EXPECT_EQ(poOther->m_iChosenAnimation, poOther->m_fn_iGetAnimCode(1));
}

TEST_F(PacketRules, SprintQuestionsUseTheNextSprintAndItsZone)
{
    IRC2_CAbstractRace &roClient = *m_poClient;
    IRC2_CSprintManager &roSprints = roClient.m_fn_roGetSprints();
    const i32x n = roSprints.m_fn_iGetNumSprints();
    IRC2_CCyclist *poCyclist = roClient.m_fn_poGetCyclist(0);
    IRC2_CSprint *poSprint = roSprints.m_fn_poGetSprint(0);
    poSprint->m_fZoneLength = 150.0f;
    poCyclist->m_iNextSprint = 0;
    // Exactly one zone length before the sprint still counts as near, so the limit is inclusive.
    // At 150.1 a factor of 1 is no longer enough, but a factor of 4 stretches the zone to 600.
    poCyclist->m_fPosition = poSprint->m_fPosition - 150.0f;
    EXPECT_TRUE(poCyclist->m_fn_bIsNearNextSprint(1.0f));
    poCyclist->m_fPosition = poSprint->m_fPosition - 150.1f;
    EXPECT_FALSE(poCyclist->m_fn_bIsNearNextSprint(1.0f));
    EXPECT_TRUE(poCyclist->m_fn_bIsNearNextSprint(4.0f));
    // An index equal to the number of sprints means that none is left, so both questions answer no
    // however large the factor is.
    poCyclist->m_iNextSprint = n;
    EXPECT_FALSE(poCyclist->m_fn_bIsNearNextSprint(100.0f));
    EXPECT_FALSE(poCyclist->m_fn_bCanSprint());
    // A negative index: 5000 m and no zone.
    poCyclist->m_iNextSprint = -1;
    // With no zone, even a factor of 1000 leaves a length of zero, so the rider cannot be near.
    EXPECT_FALSE(poCyclist->m_fn_bIsNearNextSprint(1000.0f));
    // Before the final sprint: hilly rule types with a small stage value only.
    poCyclist->m_iNextSprint = n - 1;
    const bool bHilly = roClient.m_fn_iGetStageRuleType() == 1 || roClient.m_fn_iGetStageRuleType() == 2 ||
                        roClient.m_fn_iGetStageRuleType() == 4;
    // The value is written to the database after the client was built and still changes the
    // answer, so it is read when the question is asked. 5 passes and 11 does not, which places the
    // limit between them.
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, roClient.m_fn_iGetStageKey(), 5.0f);
    EXPECT_EQ(poCyclist->m_fn_bIsBeforeFinalSprint(), bHilly);
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, roClient.m_fn_iGetStageKey(), 11.0f);
    EXPECT_FALSE(poCyclist->m_fn_bIsBeforeFinalSprint());
    poCyclist->m_iNextSprint = n - 2;
    EXPECT_FALSE(poCyclist->m_fn_bIsBeforeFinalSprint());
}
