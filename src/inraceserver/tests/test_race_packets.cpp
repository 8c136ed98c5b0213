// Race packets: golden bytes per packet kind from the wire layout, round trips into client
// packets (local hand-over and through the network layer), the layout's precision rules, and
// received payloads that are dropped whole before anything is applied.
#include "IRS_TestSupport.h"
#include "RacePacketSupport.h"
#include <cmath>
#include <functional>
#include <memory>

using namespace IRS_Test;

namespace
{
class RacePackets : public CTest
{
protected:
    // The packets are constructed on this block. As a fixture member it outlives the packets,
    // which are locals of the test bodies. Its size is 1 << 20, or 1048576.
    Mem_CBlock m_oBlock{MEM_eBlockMode_WithFree, 1 << 20, "race packets test"};
};

// Two riders of a normal race with values that reach their fields' ends.
void fn_vFillNormalRiders(CCyclist (&_ra2_oRiders)[2])
{
    CCyclist &a = _ra2_oRiders[0], &b = _ra2_oRiders[1];
    // The array parameter is a reference to exactly two riders, so an array of another size does
    // not compile.
    a.m_a16_fValue[eCyclistInfo_AIAction] = 12;
    a.m_a16_fValue[eCyclistInfo_NetAction] = 3;
    a.m_a16_fValue[eCyclistInfo_Sensation] = 1;
    a.m_a16_fValue[eCyclistInfo_HeartRate] = 150.0f;
    a.m_a16_fValue[eCyclistInfo_PhysioGauge1] = 100.0f * 0.07f; // a full gauge
    // 33.3 * 0.07 is 2.331, which fits no fraction of the wire exactly: times 8 it is 18.648 and
    // goes out as 18.
    a.m_a16_fValue[eCyclistInfo_PhysioGauge2] = 33.3f * 0.07f;
    a.m_a16_fValue[eCyclistInfo_PhysioGauge3] = 0.0f;
    a.m_a16_fValue[eCyclistInfo_PhysioGauge4] = 1.5f;
    a.m_a16_fValue[eCyclistInfo_PhysioLevel] = 5;
    a.m_a16_fValue[eCyclistInfo_StatusFlag] = 1;
    // Action 20, order 12 and sensation 2 are the largest values a receiver takes. The range test
    // at the end of the file shows 21, 13 and 3 being dropped.
    b.m_a16_fValue[eCyclistInfo_AIAction] = 20;
    b.m_a16_fValue[eCyclistInfo_NetAction] = 12;
    b.m_a16_fValue[eCyclistInfo_Sensation] = 2;
    b.m_a16_fValue[eCyclistInfo_HeartRate] = 72.6f;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge1] = 0.5f;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge2] = 6.99f;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge3] = 3.125f;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge4] = 7.0f;
    b.m_a16_fValue[eCyclistInfo_PhysioLevel] = 0;
    b.m_a16_fValue[eCyclistInfo_StatusFlag] = 0;
}

void fn_vFillTimeTrialRiders(CCyclist (&_ra2_oRiders)[2])
{
    // One filling serves two packet kinds. The time trial packet reads heart rate, chainring,
    // sprocket and cadence; the team time trial packet reads gauge 2 and the two relay flags. Both
    // read action and gauge 1.
    CCyclist &a = _ra2_oRiders[0], &b = _ra2_oRiders[1];
    a.m_a16_fValue[eCyclistInfo_AIAction] = 1;
    a.m_a16_fValue[eCyclistInfo_HeartRate] = 181.9f;
    a.m_a16_fValue[eCyclistInfo_PhysioGauge1] = 2.331f;
    // Chainring 1, sprocket 9 and cadence 49 are again the last accepted values; one more of any
    // of them makes the receiver drop the packet.
    a.m_a16_fValue[eCyclistInfo_Chainring] = 1;
    a.m_a16_fValue[eCyclistInfo_Sprocket] = 9;
    a.m_a16_fValue[eCyclistInfo_Cadence] = 49;
    a.m_a16_fValue[eCyclistInfo_RelayActive] = 1;
    a.m_a16_fValue[eCyclistInfo_SkipsRelays] = 0;
    a.m_a16_fValue[eCyclistInfo_PhysioGauge2] = 4.0f;
    b.m_a16_fValue[eCyclistInfo_AIAction] = 17;
    b.m_a16_fValue[eCyclistInfo_HeartRate] = 255.0f;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge1] = 0.125f;
    b.m_a16_fValue[eCyclistInfo_Chainring] = 0;
    b.m_a16_fValue[eCyclistInfo_Sprocket] = 3;
    b.m_a16_fValue[eCyclistInfo_Cadence] = 20;
    b.m_a16_fValue[eCyclistInfo_RelayActive] = 0;
    b.m_a16_fValue[eCyclistInfo_SkipsRelays] = 1;
    b.m_a16_fValue[eCyclistInfo_PhysioGauge2] = 7.5f;
}

void fn_vHeader(CGolden &_roGolden, i32x _iId, f32x _fTime)
{
    // Four fields of four bytes, so whatever a packet kind adds starts at byte 16. The bad input
    // tests count their offsets from there. The 2.0 must match the m_fValue1 that a test sets, and
    // the 1.0 is also expected from packets whose m_fValue2 the test leaves alone.
    _roGolden.I32(_iId)   // packet id
        .F32(2.0f)        // time factor x race speed
        .F32(1.0f)        // time scale
        .F32(_fTime);     // race time of the packet
}
} // namespace

// ---------------------------------------------------------------- golden bytes

TEST_F(RacePackets, NormalCyclistInfosAtLod0MatchTheWireLayout)
{
    CCyclist a2_oRiders[2];
    fn_vFillNormalRiders(a2_oRiders);
    CNormalCyclistInfosPacket oPacket(&m_oBlock, 2);
    oPacket.m_fn_iRegisterCyclist(0, &a2_oRiders[0]);
    oPacket.m_fn_iRegisterCyclist(1, &a2_oRiders[1]);
    // The level of detail decides the field widths, so it has to be set before the payload is
    // written. At level 0 gauge 1 has two fraction bits.
    oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_0);
    oPacket.m_oHeader.m_fValue1 = 2.0f;
    oPacket.m_oHeader.m_fValue2 = 1.0f;
    CGolden oGolden;
    fn_vHeader(oGolden, 0, 12.5f);
    // The values lie field by field, not rider by rider. A form such as 3.2 means 3 whole and 2
    // fraction bits, so the value is multiplied by 4 and cut: a full gauge of 7.0 gives 28 of at
    // most 31. One rider takes 46 bits here, the two together 92.
    oGolden.I32(0)        // LOD
        .Bits(20, 5)      // action, rider 1 (highest index first)
        .Bits(12, 5)      // action, rider 0
        .Bits(12, 4)      // order, rider 1
        .Bits(3, 4)       // order, rider 0
        .Bits(2, 2)       // sensation, rider 1
        .Bits(1, 2)       // sensation, rider 0
        .Bits(72, 8)      // heart rate 72.6 truncated, rider 1
        .Bits(150, 8)     // heart rate, rider 0
        .Bits(2, 5)       // gauge 1 as 3.2: 0.5 x 4, rider 1
        .Bits(28, 5)      // gauge 1: 7.0 x 4, rider 0
        .Bits(55, 6)      // gauge 2 as 3.3: 6.99 x 8 truncated, rider 1
        .Bits(18, 6)      // gauge 2: 2.331 x 8 truncated, rider 0
        .Bits(25, 6)      // gauge 3: 3.125 x 8, rider 1
        .Bits(0, 6)       // gauge 3, rider 0
        .Bits(56, 6)      // gauge 4: 7.0 x 8, rider 1
        .Bits(12, 6)      // gauge 4: 1.5 x 8, rider 0
        .Bits(0, 3)       // physiology level, rider 1
        .Bits(5, 3)       // physiology level, rider 0
        .Bits(0, 1)       // status flag, rider 1
        .Bits(1, 1);      // status flag, rider 0
    // Both sides are turned into hex text, so a mismatch shows the bytes themselves.
    EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 12.5f)), fn_oHex(oGolden.Payload()));
}

TEST_F(RacePackets, NormalCyclistInfosOfAFieldMatchTheWireLayout)
{
    // Eleven riders: every field's run goes in groups of several values and a rest, and each
    // rider's values must land in their own places, the highest index first.
    constexpr i32x iRiders = 11;
    CCyclist a11_oRiders[iRiders];
    CNormalCyclistInfosPacket oPacket(&m_oBlock, iRiders);
    for (i32x r = 0; r < iRiders; ++r)
    {
        f32x *pf = a11_oRiders[r].m_a16_fValue;
        // The remainders keep each value inside its field's width, not inside the range a receiver
        // accepts: rider 3 gets action 24, although 20 is the last one accepted. That is fine here
        // because the packet is just written and never read back.
        pf[eCyclistInfo_AIAction] = f32x((r * 7 + 3) % 32);
        pf[eCyclistInfo_NetAction] = f32x((r * 5 + 1) % 16);
        pf[eCyclistInfo_Sensation] = f32x(r % 4);
        // Runs from 60 for rider 0 to 232.5 for rider 10, so it stays within 8 bits, and most
        // riders have a fraction that must be cut.
        pf[eCyclistInfo_HeartRate] = 60.0f + 17.25f * f32x(r);
        // Dividing by the same power of two that the wire multiplies by makes the gauges exact, so
        // a wrong bit points to misplaced packing and not to rounding.
        pf[eCyclistInfo_PhysioGauge1] = f32x(r * 3 % 32) / 4.0f;
        pf[eCyclistInfo_PhysioGauge2] = f32x(r * 9 % 64) / 8.0f;
        pf[eCyclistInfo_PhysioGauge3] = f32x(r * 13 % 64) / 8.0f;
        // Counts down from 63 while the other gauges count up, so riders packed in the wrong order
        // cannot match by chance.
        pf[eCyclistInfo_PhysioGauge4] = f32x(63 - r * 5) / 8.0f;
        pf[eCyclistInfo_PhysioLevel] = f32x(r % 8);
        pf[eCyclistInfo_StatusFlag] = f32x(r & 1);
        oPacket.m_fn_iRegisterCyclist(r, &a11_oRiders[r]);
    }
    oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_0);
    oPacket.m_oHeader.m_fValue1 = 2.0f;
    oPacket.m_oHeader.m_fValue2 = 1.0f;
    CGolden oGolden;
    fn_vHeader(oGolden, 0, 3.0f);
    oGolden.I32(0); // LOD
    // The field's info, its width and its scale at this level of detail.
    const struct
    {
        // The rows stand in wire order and the loop below relies on it. The scale is two to the
        // number of fraction bits: 4 for gauge 1 at this level, 8 for the other gauges, 1 for
        // whole numbers.
        eCyclistInfo eInfo;
        i32x iWidth;
        f32x fScale;
    } a10_oField[] = {{eCyclistInfo_AIAction, 5, 1.0f},     {eCyclistInfo_NetAction, 4, 1.0f},    {eCyclistInfo_Sensation, 2, 1.0f},
                      {eCyclistInfo_HeartRate, 8, 1.0f},    {eCyclistInfo_PhysioGauge1, 5, 4.0f}, {eCyclistInfo_PhysioGauge2, 6, 8.0f},
                      {eCyclistInfo_PhysioGauge3, 6, 8.0f}, {eCyclistInfo_PhysioGauge4, 6, 8.0f}, {eCyclistInfo_PhysioLevel, 3, 1.0f},
                      {eCyclistInfo_StatusFlag, 1, 1.0f}};
    // Rebuilds the expected bits one value at a time, the plain way, to check the grouped writing.
    // The first field alone takes 11 x 5 = 55 bits, so values cross byte and 32-bit borders. The
    // cast cuts the fraction, as the packet must.
    for (const auto &roField : a10_oField)
        for (i32x r = iRiders - 1; r >= 0; --r)
            oGolden.Bits(ui32x(a11_oRiders[r].m_a16_fValue[roField.eInfo] * roField.fScale), roField.iWidth);
    EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 3.0f)), fn_oHex(oGolden.Payload()));
}

TEST_F(RacePackets, TimeTrialAndTeamTimeTrialCyclistInfosMatchTheWireLayout)
{
    CCyclist a2_oRiders[2];
    fn_vFillTimeTrialRiders(a2_oRiders);
    {
        // At level 1 gauge 1 has three fraction bits, so 0.125 survives as 1. The team packet
        // below is written at level 0, where the same 0.125 x 4 = 0.5 is cut to 0.
        CTimeTrialCyclistInfosPacket oPacket(&m_oBlock, 2);
        oPacket.m_fn_iRegisterCyclist(0, &a2_oRiders[0]);
        oPacket.m_fn_iRegisterCyclist(1, &a2_oRiders[1]);
        oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_1);
        oPacket.m_oHeader.m_fValue1 = 2.0f;
        CGolden oGolden;
        fn_vHeader(oGolden, 0, 3.0f);
        // 5 + 8 + 6 + 2 + 4 + 6 = 31 bits per rider, 62 for both.
        oGolden.I32(1)    // LOD
            .Bits(17, 5)  // action, rider 1
            .Bits(1, 5)   // action, rider 0
            .Bits(255, 8) // heart rate, rider 1
            .Bits(181, 8) // heart rate, rider 0
            .Bits(1, 6)   // gauge 1 as 3.3: 0.125 x 8, rider 1
            .Bits(18, 6)  // gauge 1: 2.331 x 8, rider 0
            .Bits(0, 2)   // chainring, rider 1
            .Bits(1, 2)   // chainring, rider 0
            .Bits(3, 4)   // sprocket, rider 1
            .Bits(9, 4)   // sprocket, rider 0
            .Bits(20, 6)  // cadence, rider 1
            .Bits(49, 6); // cadence, rider 0
        EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 3.0f)), fn_oHex(oGolden.Payload()));
    }
    {
        // This kind has a different set of fields: no heart rate or gears, but a second gauge and
        // the relay flags. That makes 17 bits per rider.
        CTeamTimeTrialCyclistInfosPacket oPacket(&m_oBlock, 2);
        oPacket.m_fn_iRegisterCyclist(0, &a2_oRiders[0]);
        oPacket.m_fn_iRegisterCyclist(1, &a2_oRiders[1]);
        oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_0);
        oPacket.m_oHeader.m_fValue1 = 2.0f;
        CGolden oGolden;
        fn_vHeader(oGolden, 0, 3.0f);
        oGolden.I32(0)    // LOD
            .Bits(17, 5)  // action, rider 1
            .Bits(1, 5)   // action, rider 0
            .Bits(0, 5)   // gauge 1 as 3.2: 0.125 x 4 truncated, rider 1
            .Bits(9, 5)   // gauge 1: 2.331 x 4 truncated, rider 0
            .Bits(30, 5)  // gauge 2 as 3.2: 7.5 x 4, rider 1
            .Bits(16, 5)  // gauge 2: 4.0 x 4, rider 0
            .Bits(0, 1)   // relay active, rider 1
            .Bits(1, 1)   // relay active, rider 0
            .Bits(1, 1)   // skips relays, rider 1
            .Bits(0, 1);  // skips relays, rider 0
        EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 3.0f)), fn_oHex(oGolden.Payload()));
    }
}

TEST_F(RacePackets, PositionPacketMatchesTheWireLayout)
{
    // An actor is given as position, speed and line, and the packet writes those three fields in
    // the same order.
    CActor a3_oActors[3] = {{1000.25f, 10.0f, 0.0f}, {1003.5f, 12.75f, 1.0f}, {1002.0f, 11.5f, 0.5f}};
    CPositionPacket oPacket(&m_oBlock, eRacePacketId_Position, 3);
    for (i32x i = 0; i < 3; ++i)
        oPacket.m_fn_iRegisterActor(i, &a3_oActors[i]);
    // Fixes level 1, where position and speed have 5 fraction bits, that is steps of 1/32.
    oPacket.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
    oPacket.m_oHeader.m_fValue1 = 2.0f;
    CGolden oGolden;
    fn_vHeader(oGolden, 1, 60.0f);
    // Positions and speeds are sent as offsets from a whole minimum, here 1000 and 10. The minimum
    // is rounded down, so an offset can exceed the spread by almost 1: a spread of 3.25 gets 3
    // whole bits and one of 2.75 gets 2. With the fraction that is 8 and 7 bits. The line has a
    // fixed 6 bits, 0 to 63.
    oGolden.U32(fn_uiPositionWord0(1, 3, 2, 1000)) // LOD 1, precisions 3 (spread 3.25 m) and 2, minimum 1000 m
        .U32(10)                                  // minimum speed 10 m/s
        .Bits(64, 8)   // position 1002 - 1000 as 3.5 bits, actor 2
        .Bits(112, 8)  // 3.5 x 32, actor 1
        .Bits(8, 8)    // 0.25 x 32, actor 0
        .Bits(48, 7)   // speed 11.5 - 10 as 2.5 bits, actor 2
        .Bits(88, 7)   // 2.75 x 32, actor 1
        .Bits(0, 7)    // 0, actor 0
        .Bits(31, 6)   // line 0.5 x 63 truncated, actor 2
        .Bits(63, 6)   // line 1, actor 1
        .Bits(0, 6);   // line 0, actor 0
    EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 60.0f)), fn_oHex(oGolden.Payload()));
}

TEST_F(RacePackets, PositionAndWeatherPacketCarriesTheWeatherInItsHeader)
{
    CActor a2_oVehicles[2] = {{500.0f, 8.0f, 0.25f}, {500.75f, 8.0f, 0.75f}};
    CWeather oWeather;
    oWeather.m_fRain = 0.25f;
    oWeather.m_oWind = CVector{3.0f, -4.0f, 0.0f};
    // The weather is passed as a pointer, and its values become an additional header between the
    // position words and the bit buffer.
    CPositionAndWeatherPacket oPacket(&m_oBlock, eRacePacketId_PositionAndWeather, 2, &oWeather);
    oPacket.m_fn_iRegisterActor(0, &a2_oVehicles[0]);
    oPacket.m_fn_iRegisterActor(1, &a2_oVehicles[1]);
    oPacket.m_fn_vSetLayout(eRacePacketLOD_0, -1, -1, false);
    oPacket.m_oHeader.m_fValue1 = 2.0f;
    CGolden oGolden;
    fn_vHeader(oGolden, 2, 1.0f);
    // The weather object was left without a winner, which travels as 255. The three bytes after it
    // fill the word up and are expected to be zero.
    const ui8x a4_uiWinner[4] = {255, 0, 0, 0};
    // In bytes: position word at 16, minimum speed at 20, rain at 24, snow at 28, wind from 32,
    // winner at 44 and the bit buffer from 48. The test with damaged position payloads writes to
    // these offsets. The spread of 0.75 needs one whole bit, and level 0 adds two fraction bits.
    oGolden.U32(fn_uiPositionWord0(0, 1, 1, 500)) // LOD 0, precisions 1 and 1, minimum 500 m
        .U32(8)                                  // minimum speed 8 m/s
        .F32(0.25f)                              // rain
        .F32(0.0f)                               // snow
        .F32(3.0f).F32(-4.0f).F32(0.0f)          // wind
        .Bytes(a4_uiWinner, 4)                   // no winner, 3 unused bytes
        .Bits(3, 3)    // position 0.75 as 1.2 bits, vehicle 1
        .Bits(0, 3)    // position 0, vehicle 0
        .Bits(0, 3)    // speed 0 as 1.2 bits, vehicle 1
        .Bits(0, 3)    // vehicle 0
        .Bits(47, 6)   // line 0.75 x 63 truncated, vehicle 1
        .Bits(15, 6);  // line 0.25 x 63 truncated, vehicle 0
    EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 1.0f)), fn_oHex(oGolden.Payload()));
}

TEST_F(RacePackets, CameraPacketMatchesTheWireLayout)
{
    // The second camera follows nobody. RACEPACKET_NO_CYCLIST has to come out as 255, the top
    // value of the 8-bit field.
    CCamera a2_oCameras[2] = {{7, 1}, {RACEPACKET_NO_CYCLIST, 0}};
    CCameratInfosPacket oPacket(&m_oBlock, 2);
    oPacket.m_fn_iRegisterCamera(0, &a2_oCameras[0]);
    oPacket.m_fn_iRegisterCamera(1, &a2_oCameras[1]);
    oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_1);
    oPacket.m_oHeader.m_fValue1 = 2.0f;
    CGolden oGolden;
    fn_vHeader(oGolden, 3, 7.0f);
    // No layout depends on the values here: a camera takes 8 bits for the rider and 2 for the
    // state, whatever it follows.
    oGolden.I32(1)     // LOD
        .Bits(255, 8)  // followed rider: none, vehicle 1
        .Bits(7, 8)    // followed rider 7, vehicle 0
        .Bits(0, 2)    // camera state, vehicle 1
        .Bits(1, 2);   // camera state, vehicle 0
    EXPECT_EQ(fn_oHex(fn_oPayload(oPacket, 7.0f)), fn_oHex(oGolden.Payload()));
}

TEST_F(RacePackets, TheNetworkLayerCarriesExactlyThePayload)
{
    CCamera oCamera(3, 1);
    CCameratInfosPacket oPacket(&m_oBlock, 1);
    oPacket.m_fn_iRegisterCamera(0, &oCamera);
    oPacket.m_fn_vSetPacketLOD(eRacePacketLOD_0);
    // Both writes use the same time because the time is part of the header. Writing the packet a
    // second time must also give the same bytes as the first.
    const std::vector<ui8x> vecSent = fn_oThroughNetwork(oPacket, 4.0f);
    EXPECT_EQ(vecSent, fn_oPayload(oPacket, 4.0f));
}

// ---------------------------------------------------------------- round trips

namespace
{
enum eCarrier
{
    // Hands the server's packet object itself to the client, without bytes in between.
    eCarrier_Local,
    // Sends the payload through the network layer and gives the client the bytes that arrived.
    eCarrier_Network
};

// The client packet receives what the server packet holds, by the route given.
void fn_vCarry(eCarrier _eCarrier, CInRacePacket &_roServer, CInRacePacket &_roClient, f32x _fTime)
{
    if (_eCarrier == eCarrier_Local)
    {
        // The write has to come first, since the client takes what the server packet holds at that
        // moment.
        _roServer.m_fn_vWriteLocal(_fTime);
        _roClient.m_fn_vTakeLocalPacket(&_roServer);
        return;
    }
    const std::vector<ui8x> vecPayload = fn_oThroughNetwork(_roServer, _fTime);
    // A fatal assertion leaves just this helper, which therefore has to return void. The calling
    // test goes on, and its own checks then fail on the client's values.
    ASSERT_FALSE(vecPayload.empty());
    _roClient.m_fn_vReceivePacket(vecPayload.data(), i32x(vecPayload.size()));
}
} // namespace

TEST_F(RacePackets, EveryPacketKindRoundTripsAtBothLevelsOfDetailByBothRoutes)
{
    // Everything is built anew inside the loops, so each of the four passes starts with clients
    // that have not yet received a level of detail or a precision.
    for (eCarrier eRoute : {eCarrier_Local, eCarrier_Network})
        for (i32x iLOD : {0, 1})
        {
            SCOPED_TRACE(testing::Message() << "route " << eRoute << " LOD " << iLOD);
            // Riders' infos.
            CCyclist a2_oServerRiders[2], a2_oClientRiders[2];
            fn_vFillNormalRiders(a2_oServerRiders);
            CNormalCyclistInfosPacket oServerInfos(&m_oBlock, 2), oClientInfos(&m_oBlock, 2);
            CListener oListener;
            oClientInfos.m_fn_vSetListener(&oListener);
            for (i32x i = 0; i < 2; ++i)
            {
                oServerInfos.m_fn_iRegisterCyclist(i, &a2_oServerRiders[i]);
                oClientInfos.m_fn_iRegisterCyclist(i, &a2_oClientRiders[i]);
            }
            oServerInfos.m_fn_vSetPacketLOD(iLOD);
            fn_vCarry(eRoute, oServerInfos, oClientInfos, 1.0f);
            // The client never sets a level itself; it takes it from the packet received.
            EXPECT_EQ(oClientInfos.m_fn_iGetPacketLOD(), iLOD);
            const CCyclist &roA = a2_oClientRiders[0], &roB = a2_oClientRiders[1];
            EXPECT_EQ(roA.m_a16_fReceived[eCyclistInfo_AIAction], 12.0f);
            EXPECT_EQ(roB.m_a16_fReceived[eCyclistInfo_NetAction], 12.0f);
            EXPECT_EQ(roB.m_a16_fReceived[eCyclistInfo_Sensation], 2.0f);
            // 72.6 arrives as 72 on the local route too. The hand-over must give the same cut
            // values as the network, or a local game would differ from a remote one.
            EXPECT_EQ(roB.m_a16_fReceived[eCyclistInfo_HeartRate], 72.0f);
            EXPECT_EQ(roA.m_a16_fReceived[eCyclistInfo_PhysioGauge1], 7.0f);
            // 2.331 is cut to 18 eighths, which is 2.25.
            EXPECT_EQ(roA.m_a16_fReceived[eCyclistInfo_PhysioGauge2], 2.25f);
            EXPECT_EQ(roA.m_a16_fReceived[eCyclistInfo_PhysioLevel], 5.0f);
            EXPECT_EQ(roA.m_a16_fReceived[eCyclistInfo_StatusFlag], 1.0f);
            // Gauge 1 keeps 2 fraction bits at LOD 0, 3 at LOD 1.
            EXPECT_EQ(roB.m_a16_fReceived[eCyclistInfo_PhysioGauge1], 0.5f);
            // The listener is told the packet's id once the packet is applied. The same listener
            // is used for the three packets of a pass, so the list grows to 0, 2, 3.
            EXPECT_EQ(oListener.m_vecRead, std::vector<i32x>{0});

            // Positions and weather.
            CActor a3_oServerActors[3] = {{2000.3f, 11.2f, 0.0f}, {2017.9f, 14.6f, 1.0f}, {2005.0f, 9.9f, 0.5f}};
            CActor a3_oClientActors[3];
            CWeather oServerWeather, oClientWeather;
            oServerWeather.m_fRain = 0.6f;
            oServerWeather.m_fSnow = 0.0f;
            oServerWeather.m_oWind = CVector{1.5f, 2.5f, 0.0f};
            oServerWeather.m_iWinner = 1;
            // The literal 2 is the id of the position and weather packet, the one its golden
            // header starts with.
            CPositionAndWeatherPacket oServerPositions(&m_oBlock, 2, 3, &oServerWeather);
            CPositionAndWeatherPacket oClientPositions(&m_oBlock, 2, 3, &oClientWeather);
            oClientPositions.m_fn_vSetListener(&oListener);
            for (i32x i = 0; i < 3; ++i)
            {
                oServerPositions.m_fn_iRegisterActor(i, &a3_oServerActors[i]);
                oClientPositions.m_fn_iRegisterActor(i, &a3_oClientActors[i]);
            }
            oServerPositions.m_fn_vSetLayout(iLOD, -1, -1, false);
            fn_vCarry(eRoute, oServerPositions, oClientPositions, 2.0f);
            // The smallest step of a position or speed: two fraction bits at level 0, five at
            // level 1.
            const f32x fStep = iLOD == 0 ? 0.25f : 1.0f / 32.0f;
            for (i32x i = 0; i < 3; ++i)
            {
                // Cutting never rounds up, so the received value lies between the true one less a
                // step and the true one. The check centres on the middle of that range. At level
                // 0, 2000.3 is 1.2 quarters above 2000 and arrives as 2000.25, within 2000.05 to
                // 2000.3.
                EXPECT_NEAR(a3_oClientActors[i].m_fReceivedPosition, a3_oServerActors[i].m_fPosition - fStep / 2, fStep / 2);
                EXPECT_NEAR(a3_oClientActors[i].m_fReceivedSpeed, a3_oServerActors[i].m_fSpeed - fStep / 2, fStep / 2);
            }
            // The receiver maps the 6-bit line onto 0.1 to 0.9 instead of 0 to 1: 0 gives 0.1, 63
            // gives 0.9, and 0.5, sent as 31, gives 0.1 + 0.8 x 31 / 63.
            EXPECT_FLOAT_EQ(a3_oClientActors[0].m_fReceivedLine, 0.1f);
            EXPECT_FLOAT_EQ(a3_oClientActors[1].m_fReceivedLine, 0.9f);
            EXPECT_NEAR(a3_oClientActors[2].m_fReceivedLine, 0.1f + 0.8f * 31.0f / 63.0f, 1e-6f); // about 0.494
            // Exact equality is right here: the weather travels as whole floats, not as cut bits.
            EXPECT_EQ(oClientWeather.m_fRain, 0.6f);
            EXPECT_EQ(oClientWeather.m_oWind.m_fY, 2.5f);
            EXPECT_EQ(oClientWeather.m_iWinner, 1);
            // The client learns the precision from the packet's header; without it, it could not
            // tell where one value ends and the next begins.
            EXPECT_EQ(oClientPositions.m_iPositionPrecision, oServerPositions.m_iPositionPrecision);
            EXPECT_EQ(oClientPositions.m_iPositionPrecision, 5); // a spread of 17.6 m

            // Cameras.
            CCamera a2_oServerCameras[2] = {{RACEPACKET_NO_CYCLIST, 1}, {2, 0}}, a2_oClientCameras[2];
            CCameratInfosPacket oServerCameras(&m_oBlock, 2), oClientCameras(&m_oBlock, 2);
            oClientCameras.m_fn_vSetListener(&oListener);
            for (i32x i = 0; i < 2; ++i)
            {
                oServerCameras.m_fn_iRegisterCamera(i, &a2_oServerCameras[i]);
                oClientCameras.m_fn_iRegisterCamera(i, &a2_oClientCameras[i]);
            }
            oServerCameras.m_fn_vSetPacketLOD(iLOD);
            fn_vCarry(eRoute, oServerCameras, oClientCameras, 3.0f);
            // The absent rider reaches the camera as 255; the receiver must not treat it as an
            // index out of range.
            EXPECT_EQ(a2_oClientCameras[0].m_iReceivedFollowed, 255);
            EXPECT_EQ(a2_oClientCameras[0].m_iReceivedState, 1);
            EXPECT_EQ(a2_oClientCameras[1].m_iReceivedFollowed, 2);
            EXPECT_EQ(oListener.m_vecRead, (std::vector<i32x>{0, 2, 3}));
        }
}

// ---------------------------------------------------------------- layout rules

TEST_F(RacePackets, EqualPositionsNeedOneBitAndKeepTheirFraction)
{
    // With no spread at all the field still keeps one whole bit. The minimum is cut to 321, and
    // the remaining 0.5 goes out as two quarters, so nothing is lost. The speed's 0.75 above 9 is
    // three quarters and exact too.
    CActor a2_oActors[2] = {{321.5f, 9.75f, 0.2f}, {321.5f, 9.75f, 0.2f}};
    CPositionPacket oPacket(&m_oBlock, eRacePacketId_Position, 2);
    oPacket.m_fn_iRegisterActor(0, &a2_oActors[0]);
    oPacket.m_fn_iRegisterActor(1, &a2_oActors[1]);
    oPacket.m_fn_vSetLayout(eRacePacketLOD_0, -1, -1, false);
    CPositionPacket oClient(&m_oBlock, eRacePacketId_Position, 2);
    CActor a2_oClientActors[2];
    oClient.m_fn_iRegisterActor(0, &a2_oClientActors[0]);
    oClient.m_fn_iRegisterActor(1, &a2_oClientActors[1]);
    fn_vCarry(eCarrier_Network, oPacket, oClient, 1.0f);
    EXPECT_EQ(oPacket.m_iPositionPrecision, 1);
    EXPECT_EQ(oPacket.m_fMinPosition, 321.0f);
    EXPECT_EQ(a2_oClientActors[1].m_fReceivedPosition, 321.5f);
    EXPECT_EQ(a2_oClientActors[1].m_fReceivedSpeed, 9.75f);
}

TEST_F(RacePackets, TheFirstSendCycleAndEveryChangeOfLodDefineTheTypes)
{
    CActor oActor(10.0f, 5.0f, 0.5f);
    CPositionPacket oPacket(&m_oBlock, eRacePacketId_Position, 1);
    oPacket.m_fn_iRegisterActor(0, &oActor);
    EXPECT_EQ(oPacket.m_fn_iGetPacketLOD(), eRacePacketLOD_NotInitialized);
    // Until a level is chosen the writer's types have no widths, so the layout has to be set
    // before the first write.
    EXPECT_FALSE(oPacket.m_fn_poGetWriter()->pGetDataType(0)->m_fn_bIsDefined());
    oPacket.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
    ASSERT_TRUE(oPacket.m_fn_poGetWriter()->pGetDataType(0)->m_fn_bIsDefined());
    // Type 0 is the position. Its fraction bits follow the level: 5 at level 1 and 2 at level 0,
    // and the change below must redefine a type that was already defined.
    EXPECT_EQ(oPacket.m_fn_poGetWriter()->pGetDataType(0)->m_iDecimalBits, 5);
    oPacket.m_fn_vSetLayout(eRacePacketLOD_0, -1, -1, false);
    EXPECT_EQ(oPacket.m_fn_poGetWriter()->pGetDataType(0)->m_iDecimalBits, 2);
    EXPECT_EQ(oPacket.m_fn_poGetWriter()->pGetDataType(1)->m_iDecimalBits, 2);
    EXPECT_TRUE(oPacket.m_fn_poGetWriter()->bGetMustSend(2));
}

TEST_F(RacePackets, PrecisionGrowsAtOnceAndShrinksOnlyAfterTheStabilityCounterRunsOut)
{
    // A spread of 3.0 takes 3 whole bits, not 2, because the rounded-down minimum may add almost
    // another metre.
    CActor a2_oActors[2] = {{100.0f, 10.0f, 0.5f}, {103.0f, 10.0f, 0.5f}};
    CPositionPacket oServer(&m_oBlock, eRacePacketId_Position, 2), oClient(&m_oBlock, eRacePacketId_Position, 2);
    CActor a2_oClientActors[2];
    for (i32x i = 0; i < 2; ++i)
    {
        oServer.m_fn_iRegisterActor(i, &a2_oActors[i]);
        oClient.m_fn_iRegisterActor(i, &a2_oClientActors[i]);
    }
    oServer.m_fn_vSetLayout(eRacePacketLOD_0, -1, -1, false);
    fn_vCarry(eCarrier_Network, oServer, oClient, 0.1f);
    EXPECT_EQ(oServer.m_iPositionPrecision, 3);
    // The spread of 20 needs 5 whole bits at once: with 3 bits the offset would not fit and the
    // client would get a wrong position.
    a2_oActors[1].m_fPosition = 120.0f;
    fn_vCarry(eCarrier_Network, oServer, oClient, 0.2f);
    EXPECT_EQ(oServer.m_iPositionPrecision, 5);
    // Growing sets the counter to 60, the reserve that keeps the wide layout for a while, so that
    // riders who drift apart and close up do not change it with each packet.
    EXPECT_EQ(oServer.m_iStabilityCounter, 60);
    EXPECT_EQ(a2_oClientActors[1].m_fReceivedPosition, 120.0f);
    // Closed up again: -2 for the position, +1 for the speed per cycle, from 60.
    a2_oActors[1].m_fPosition = 103.0f;
    // The net change is -1 per cycle, so 60 cycles empty the counter, and the precision stays at 5
    // through the last of them. The cycle after the loop is the one that shrinks it.
    for (i32x iCycle = 1; iCycle <= 60; ++iCycle)
    {
        // The time has to rise with each packet, here from 0.3 to 6.2, because a packet older than
        // the last one does not update its actors.
        fn_vCarry(eCarrier_Network, oServer, oClient, 0.2f + 0.1f * f32x(iCycle));
        ASSERT_EQ(oServer.m_iPositionPrecision, 5) << iCycle;
        ASSERT_EQ(oClient.m_iPositionPrecision, 5) << iCycle;
    }
    EXPECT_EQ(oServer.m_iStabilityCounter, 0);
    fn_vCarry(eCarrier_Network, oServer, oClient, 7.0f);
    EXPECT_EQ(oServer.m_iPositionPrecision, 3);
    // The reader re-lays its types with every change of the writer.
    EXPECT_EQ(oClient.m_iPositionPrecision, 3);
    // The check goes to the reader's own type, since the client's copy of the precision could be
    // right while the bits were still read at the old width.
    EXPECT_EQ(oClient.m_fn_poGetReader()->pGetDataType(0)->m_iEntireBits, 3);
    EXPECT_EQ(a2_oClientActors[1].m_fReceivedPosition, 103.0f);
}

TEST_F(RacePackets, ALatePacketAppliesItsHeaderButNotItsActors)
{
    CActor oActor(50.0f, 5.0f, 0.5f), oClientActor;
    CWeather oServerWeather, oClientWeather;
    CPositionAndWeatherPacket oServer(&m_oBlock, 2, 1, &oServerWeather), oClient(&m_oBlock, 2, 1, &oClientWeather);
    CListener oListener;
    oClient.m_fn_vSetListener(&oListener);
    oServer.m_fn_iRegisterActor(0, &oActor);
    oClient.m_fn_iRegisterActor(0, &oClientActor);
    oServer.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
    // Sent at race time 10, so the packet with time 5 further down counts as late, although it
    // arrives second.
    fn_vCarry(eCarrier_Network, oServer, oClient, 10.0f);
    ASSERT_EQ(oListener.m_vecRead.size(), 1u);
    oActor.m_fPosition = 60.0f;
    oServerWeather.m_fSnow = 0.5f;
    fn_vCarry(eCarrier_Network, oServer, oClient, 5.0f);
    // Snow and minimum position come from the late packet's header and are taken over.
    EXPECT_EQ(oClientWeather.m_fSnow, 0.5f);
    EXPECT_EQ(oClient.m_fMinPosition, 60.0f);
    // The rider keeps 50 from the newer packet, and the listener hears nothing about the late one,
    // so its count stays at 1.
    EXPECT_EQ(oClientActor.m_fReceivedPosition, 50.0f);
    EXPECT_EQ(oListener.m_vecRead.size(), 1u);
}

TEST_F(RacePackets, ARouteBeyondTheHeaderFieldIsNotSent)
{
    CActor oActor(70000.0f, 5.0f, 0.5f);
    CPositionPacket oPacket(&m_oBlock, eRacePacketId_Position, 1);
    oPacket.m_fn_iRegisterActor(0, &oActor);
    oPacket.m_fn_vSetLayout(eRacePacketLOD_0, -1, -1, false);
    // The count of reports is taken beforehand and just its increase is tested, so earlier reports
    // do not matter.
    const ui32x uiReports = fn_uiReports();
    // 70000 does not fit the header's field for the minimum position, and the packet is held back
    // whole rather than sent with a wrapped number.
    EXPECT_TRUE(fn_oThroughNetwork(oPacket, 1.0f).empty());
    EXPECT_FALSE(oPacket.m_fn_bIsSendable());
    EXPECT_GT(fn_uiReports(), uiReports);
    // 65535.5 is cut to 65535, the largest whole number of 16 bits, and passes. The same packet
    // recovers by itself: the refusal lasts for one write and needs no reset.
    oActor.m_fPosition = 65535.5f;
    EXPECT_FALSE(fn_oThroughNetwork(oPacket, 1.0f).empty());
    EXPECT_TRUE(oPacket.m_fn_bIsSendable());
}

TEST_F(RacePackets, ANullActorIsRefusedAndLeftEmpty)
{
    CPositionPacket oPacket(&m_oBlock, eRacePacketId_Position, 2);
    const ui32x uiReports = fn_uiReports();
    // A null actor leads to a report and not to a crash, and the slot stays empty.
    EXPECT_EQ(oPacket.m_fn_iRegisterActor(1, nullptr), 1);
    EXPECT_GT(fn_uiReports(), uiReports);
}

// Needs no fixture, since the period comes from a free function of the number of viewers and the
// bandwidth.
TEST(RacePacketPeriod, FollowsTheViewersAndTheBandwidth)
{
    // Without viewers the period is 0.1 even at a small bandwidth. The last line shows the other
    // end: with an enormous bandwidth the period stays at 0.04 and does not fall towards 0.
    EXPECT_FLOAT_EQ(fn_fGetRacePacketPeriod(0, 1000.0f), 0.1f);
    EXPECT_FLOAT_EQ(fn_fGetRacePacketPeriod(1, 106496.0f), 0.16f);
    EXPECT_FLOAT_EQ(fn_fGetRacePacketPeriod(2, 53248.0f), 0.2f);
    EXPECT_FLOAT_EQ(fn_fGetRacePacketPeriod(4, 1e9f), 0.04f);
}

// ---------------------------------------------------------------- bad input

namespace
{
// A payload mutated at a byte offset (or cut to a length), and whether it passes.
struct SMutation
{
    const char *m_szWhat;
    // Works on a copy of a good payload, so that each case differs from a valid packet in one
    // respect.
    std::function<void(std::vector<ui8x> &)> m_fnMutate;
};

void fn_vPutF32(std::vector<ui8x> &_rvec, size_t _uiOffset, f32x _f)
{
    // Copies the bytes instead of writing through a cast pointer, so neither the offset's
    // alignment nor the type of the buffer matters.
    memcpy(_rvec.data() + _uiOffset, &_f, 4);
}
void fn_vPutI32(std::vector<ui8x> &_rvec, size_t _uiOffset, i32x _i)
{
    memcpy(_rvec.data() + _uiOffset, &_i, 4);
}
// Rewrites bits of the bit buffer that starts at _uiStart.
void fn_vPutBits(std::vector<ui8x> &_rvec, size_t _uiStart, i32x _iBit, ui32x _uiValue, i32x _iWidth)
{
    // The buffer is filled from the lowest bit up: bit n lies in byte n / 8 at place n % 8, and a
    // value starts with its lowest bit. Bit 10 with width 4, for example, covers places 2 to 5 of
    // byte 1. Each bit is cleared before it is set, and the neighbours keep their values.
    for (i32x i = 0; i < _iWidth; ++i)
    {
        const i32x iBit = _iBit + i;
        ui8x &ruByte = _rvec[_uiStart + size_t(iBit / 8)];
        ruByte = ui8x((ruByte & ~(1u << (iBit % 8))) | (((_uiValue >> i) & 1u) << (iBit % 8)));
    }
}
} // namespace

TEST_F(RacePackets, BadPositionPayloadsAreDroppedWholeAndTheLayoutKept)
{
    CActor a2_oActors[2] = {{100.0f, 10.0f, 0.5f}, {110.0f, 12.0f, 0.5f}};
    CWeather oServerWeather;
    CPositionAndWeatherPacket oServer(&m_oBlock, 2, 2, &oServerWeather);
    oServer.m_fn_iRegisterActor(0, &a2_oActors[0]);
    oServer.m_fn_iRegisterActor(1, &a2_oActors[1]);
    oServer.m_fn_vSetLayout(eRacePacketLOD_1, -1, -1, false);
    // The actors' spreads of 10 and 2 give 9-bit positions and 7-bit speeds at level 1; with 6
    // bits of line that makes 44 bits from byte 48 on.
    const std::vector<ui8x> vecGood = fn_oPayload(oServer, 5.0f);
    // Length 40 ends inside the weather, and 52 leaves 32 of the 44 value bits. The word at byte
    // 16 holds the level in bits 0 and 1, so that -1 reads as binary 11, and the position
    // precision in bits 2 to 6. The speed precision starts at bit 7 and runs into byte 17, hence
    // the two writes. Precision 31 plus 5 fraction bits would make a value of 36 bits.
    const SMutation a_oMutations[] = {
        {"cut into the additional header", [](auto &v) { v.resize(40); }},
        {"cut into the values", [](auto &v) { v.resize(52); }},
        {"another packet's id", [](auto &v) { fn_vPutI32(v, 0, 1); }},
        {"NaN time factor", [](auto &v) { fn_vPutF32(v, 4, NAN); }},
        {"negative race time", [](auto &v) { fn_vPutF32(v, 12, -1.0f); }},
        {"infinite race time", [](auto &v) { fn_vPutF32(v, 12, INFINITY); }},
        {"LOD -1", [](auto &v) { v[16] = ui8x((v[16] & ~3u) | 3u); }},
        {"LOD 2", [](auto &v) { v[16] = ui8x((v[16] & ~3u) | 2u); }},
        {"position precision 0", [](auto &v) { v[16] = ui8x(v[16] & ~0x7Cu); }},
        {"position precision 31 with 5 fraction bits", [](auto &v) { v[16] = ui8x(v[16] | 0x7Cu); }},
        {"speed precision 0", [](auto &v) { v[16] = ui8x(v[16] & 0x7Fu); v[17] = ui8x(v[17] & ~3u); }},
        {"rain above 1", [](auto &v) { fn_vPutF32(v, 24, 1.5f); }},
        {"negative snow", [](auto &v) { fn_vPutF32(v, 28, -0.1f); }},
        {"NaN wind", [](auto &v) { fn_vPutF32(v, 36, NAN); }},
        {"winner beyond the riders", [](auto &v) { v[44] = 200; }},
    };
    for (const SMutation &roMutation : a_oMutations)
    {
        CActor a2_oClientActors[2];
        CWeather oClientWeather;
        CListener oListener;
        CPositionAndWeatherPacket oClient(&m_oBlock, 2, 2, &oClientWeather);
        // Sets the bound for the winner, so that 200 in the last case is the first index beyond
        // the riders. The 255 of the good payload still passes as no winner.
        oClient.m_fn_vSetNumCyclists(200);
        oClient.m_fn_vSetListener(&oListener);
        oClient.m_fn_iRegisterActor(0, &a2_oClientActors[0]);
        oClient.m_fn_iRegisterActor(1, &a2_oClientActors[1]);
        std::vector<ui8x> vecBad = vecGood;
        roMutation.m_fnMutate(vecBad);
        oClient.m_fn_vReceivePacket(vecBad.data(), i32x(vecBad.size()));
        EXPECT_TRUE(oListener.m_vecRead.empty()) << roMutation.m_szWhat;
        // Counts the setter calls on both actors and the weather. The faults sit in different
        // parts of the payload, and none may leave the parts before it applied.
        EXPECT_EQ(a2_oClientActors[0].m_iSets + a2_oClientActors[1].m_iSets + oClientWeather.m_iSets, 0)
            << roMutation.m_szWhat;
        // Level, precision and header time must keep the values of a new packet. Had a bad header
        // been stored, the next packet would be read or dated by it.
        EXPECT_EQ(oClient.m_fn_iGetPacketLOD(), eRacePacketLOD_NotInitialized) << roMutation.m_szWhat;
        EXPECT_EQ(oClient.m_iPositionPrecision, 1) << roMutation.m_szWhat;
        EXPECT_EQ(oClient.m_oHeader.m_fDeltaTimeFromStartRaceInS, 0.0f) << roMutation.m_szWhat;
        // The good payload still goes through.
        oClient.m_fn_vReceivePacket(vecGood.data(), i32x(vecGood.size()));
        // Shows that the client is still usable: the bad payload left no time or layout behind
        // that would block a good one.
        EXPECT_EQ(oListener.m_vecRead.size(), 1u) << roMutation.m_szWhat;
    }
}

TEST_F(RacePackets, InfosAndCameraValuesOutOfTheirRangesDropThePacket)
{
    CCyclist a2_oRiders[2];
    fn_vFillNormalRiders(a2_oRiders);
    CNormalCyclistInfosPacket oNormal(&m_oBlock, 2);
    // Both fillings go to the same riders. The second replaces the fields the two kinds share,
    // while order, sensation, physiology level and status flag stay from the first, so both
    // packets have valid values throughout. The payloads are written later, inside the loop.
    fn_vFillTimeTrialRiders(a2_oRiders);
    CTimeTrialCyclistInfosPacket oTimeTrial(&m_oBlock, 2);
    CCamera a2_oCameras[2] = {{1, 1}, {2, 0}};
    CCameratInfosPacket oCameras(&m_oBlock, 2);
    for (i32x i = 0; i < 2; ++i)
    {
        oNormal.m_fn_iRegisterCyclist(i, &a2_oRiders[i]);
        oTimeTrial.m_fn_iRegisterCyclist(i, &a2_oRiders[i]);
        oCameras.m_fn_iRegisterCamera(i, &a2_oCameras[i]);
    }
    oNormal.m_fn_vSetPacketLOD(0);
    oTimeTrial.m_fn_vSetPacketLOD(0);
    oCameras.m_fn_vSetPacketLOD(0);
    struct SCase
    {
        const char *m_szWhat;
        CInRacePacket *m_poServer;
        // Counted from byte 20, after the 16-byte header and the level, in wire order: field by
        // field, with the higher index first.
        i32x m_iBit, m_iWidth; // where the value lies in the bit buffer (after a 4-byte header)
        ui32x m_uiValue;
    };
    // Each value is the first one past its range, though it fits the field's width. Bit 5 of the
    // normal packet is the action of rider 0, after the 5 bits of rider 1. In the time trial
    // packet action, heart rate and gauge 1 take 10 + 16 + 10 bits, so the chainrings start at 36,
    // the sprockets at 40 and the cadences at 48; the additional 6 reach rider 0.
    const SCase a_oCases[] = {
        {"action 21", &oNormal, 5, 5, 21},
        {"order 13", &oNormal, 10, 4, 13},
        {"sensation 3", &oNormal, 18, 2, 3},
        {"chainring 2", &oTimeTrial, 5 * 2 + 8 * 2 + 5 * 2, 2, 2},
        {"sprocket 10", &oTimeTrial, 5 * 2 + 8 * 2 + 5 * 2 + 2 * 2, 4, 10},
        {"cadence 50", &oTimeTrial, 5 * 2 + 8 * 2 + 5 * 2 + 2 * 2 + 4 * 2 + 6, 6, 50},
        {"followed rider 200 of 200", &oCameras, 8, 8, 200},
        {"camera state 2", &oCameras, 16, 2, 2},
    };
    for (const SCase &roCase : a_oCases)
    {
        std::vector<ui8x> vecGood = fn_oPayload(*roCase.m_poServer, 1.0f);
        std::vector<ui8x> vecBad = vecGood;
        fn_vPutBits(vecBad, 20, roCase.m_iBit, roCase.m_uiValue, roCase.m_iWidth);
        std::unique_ptr<CInRacePacket> poClient;
        CCyclist a2_oClientRiders[2];
        CCamera a2_oClientCameras[2];
        // The client has to be of the same kind as the server packet, which is recognised by its
        // address.
        if (roCase.m_poServer == &oCameras)
        {
            auto poCameras = std::make_unique<CCameratInfosPacket>(&m_oBlock, 2);
            poCameras->m_fn_iRegisterCamera(0, &a2_oClientCameras[0]);
            poCameras->m_fn_iRegisterCamera(1, &a2_oClientCameras[1]);
            poClient = std::move(poCameras);
        }
        else
        {
            // Held by the type that can register riders until that is done, and then moved into
            // the general pointer that the rest of the loop uses.
            std::unique_ptr<CCyclistInfosPacket> poInfos;
            if (roCase.m_poServer == &oNormal)
                poInfos = std::make_unique<CNormalCyclistInfosPacket>(&m_oBlock, 2);
            else
                poInfos = std::make_unique<CTimeTrialCyclistInfosPacket>(&m_oBlock, 2);
            poInfos->m_fn_iRegisterCyclist(0, &a2_oClientRiders[0]);
            poInfos->m_fn_iRegisterCyclist(1, &a2_oClientRiders[1]);
            poClient = std::move(poInfos);
        }
        CListener oListener;
        poClient->m_fn_vSetListener(&oListener);
        poClient->m_fn_vReceivePacket(vecBad.data(), i32x(vecBad.size()));
        // The value is refused before the listener hears of the packet and before the level is
        // taken over, as with the position packets.
        EXPECT_TRUE(oListener.m_vecRead.empty()) << roCase.m_szWhat;
        EXPECT_EQ(poClient->m_fn_iGetPacketLOD(), eRacePacketLOD_NotInitialized) << roCase.m_szWhat;
        // Riders and cameras are both checked in each case. Those that do not belong to the
        // client's kind were never registered and pass trivially.
        EXPECT_EQ(a2_oClientRiders[0].m_iSets + a2_oClientRiders[1].m_iSets, 0) << roCase.m_szWhat;
        // -1 is what a camera holds before anything was received.
        EXPECT_EQ(a2_oClientCameras[0].m_iReceivedFollowed, -1) << roCase.m_szWhat;
        // The unchanged payload has to be accepted by the same client, which proves that the one
        // altered value was the cause of the drop.
        poClient->m_fn_vReceivePacket(vecGood.data(), i32x(vecGood.size()));
        EXPECT_EQ(oListener.m_vecRead.size(), 1u) << roCase.m_szWhat;
    }
}
