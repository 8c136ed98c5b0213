// The race packets' tests share: recording implementations of the packet interfaces (as the race
// client's objects would be), an independent packer of the wire layout for golden bytes, and the
// payload of a packet as the network layer carries it.
#pragma once
#include "inraceserver/CameratInfosPacket.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/PositionPacket.h"
#include "memory/Mem_Block.h"
#include "net/Net_Manager.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace IRS_Test
{
// The getters answer from one array and the setters write into another, so a value a packet
// delivers never changes what the same object would send next. A test fills m_a16_fValue on the
// sending side and looks at m_a16_fReceived on the receiving side.
struct CCyclist : public CCyclistInfosInterface
{
    // By info number (the getter's slot); what the getters answer and what the setters received.
    f32x m_a16_fValue[16] = {};
    // A received zero looks the same as an entry never written; m_iSets tells the two apart.
    f32x m_a16_fReceived[16] = {};
    i32x m_iSets = 0;

    // The enum value is used directly as the index and is not checked, so each info number must
    // stay within 0 to 15.
    f32x Get(eCyclistInfo _e) { return m_a16_fValue[_e]; }
    // The comma joins the store and the count, so m_iSets grows by one per setter call, even when
    // the same info is set twice.
    void Set(eCyclistInfo _e, f32x _f) { m_a16_fReceived[_e] = _f, ++m_iSets; }
    // The integer getters truncate towards zero: a stored 2.9 is answered as 2. Whole numbers in
    // m_a16_fValue keep the comparison exact.
    i32x m_fn_iGetAIAction() override { return i32x(Get(eCyclistInfo_AIAction)); }
    i32x m_fn_iGetNetAction() override { return i32x(Get(eCyclistInfo_NetAction)); }
    i32x m_fn_iGetSensation() override { return i32x(Get(eCyclistInfo_Sensation)); }
    f32x m_fn_fGetHeartRate() override { return Get(eCyclistInfo_HeartRate); }
    f32x m_fn_fGetPhysioGauge1() override { return Get(eCyclistInfo_PhysioGauge1); }
    f32x m_fn_fGetPhysioGauge2() override { return Get(eCyclistInfo_PhysioGauge2); }
    f32x m_fn_fGetPhysioGauge3() override { return Get(eCyclistInfo_PhysioGauge3); }
    f32x m_fn_fGetPhysioGauge4() override { return Get(eCyclistInfo_PhysioGauge4); }
    i32x m_fn_iGetPhysioLevel() override { return i32x(Get(eCyclistInfo_PhysioLevel)); }
    i32x m_fn_bGetStatusFlag() override { return i32x(Get(eCyclistInfo_StatusFlag)); }
    i32x m_fn_bGetRelayActive() override { return i32x(Get(eCyclistInfo_RelayActive)); }
    i32x m_fn_bGetSkipsRelays() override { return i32x(Get(eCyclistInfo_SkipsRelays)); }
    i32x m_fn_iGetChainring() override { return i32x(Get(eCyclistInfo_Chainring)); }
    i32x m_fn_iGetSprocket() override { return i32x(Get(eCyclistInfo_Sprocket)); }
    i32x m_fn_iGetCadence() override { return i32x(Get(eCyclistInfo_Cadence)); }
    // Integers are recorded as floats, which hold them exactly up to 2^24.
    void m_fn_vSetAIAction(i32x _i) override { Set(eCyclistInfo_AIAction, f32x(_i)); }
    void m_fn_vSetNetAction(i32x _i) override { Set(eCyclistInfo_NetAction, f32x(_i)); }
    void m_fn_vSetSensation(i32x _i) override { Set(eCyclistInfo_Sensation, f32x(_i)); }
    void m_fn_vSetHeartRate(f32x _f) override { Set(eCyclistInfo_HeartRate, _f); }
    void m_fn_vSetPhysioGauge1(f32x _f) override { Set(eCyclistInfo_PhysioGauge1, _f); }
    void m_fn_vSetPhysioGauge2(f32x _f) override { Set(eCyclistInfo_PhysioGauge2, _f); }
    void m_fn_vSetPhysioGauge3(f32x _f) override { Set(eCyclistInfo_PhysioGauge3, _f); }
    void m_fn_vSetPhysioGauge4(f32x _f) override { Set(eCyclistInfo_PhysioGauge4, _f); }
    void m_fn_vSetPhysioLevel(i32x _i) override { Set(eCyclistInfo_PhysioLevel, f32x(_i)); }
    void m_fn_vSetStatusFlag(i32x _i) override { Set(eCyclistInfo_StatusFlag, f32x(_i)); }
    void m_fn_vSetRelayActive(i32x _i) override { Set(eCyclistInfo_RelayActive, f32x(_i)); }
    void m_fn_vSetSkipsRelays(i32x _i) override { Set(eCyclistInfo_SkipsRelays, f32x(_i)); }
    void m_fn_vSetChainring(i32x _i) override { Set(eCyclistInfo_Chainring, f32x(_i)); }
    void m_fn_vSetSprocket(i32x _i) override { Set(eCyclistInfo_Sprocket, f32x(_i)); }
    void m_fn_vSetCadence(i32x _i) override { Set(eCyclistInfo_Cadence, f32x(_i)); }
};

// Sent and received values are kept apart here as well, so one object can be written from and read
// into without the two mixing.
struct CActor : public CPositionInterface
{
    f32x m_fPosition = 0.0f, m_fSpeed = 0.0f, m_fLine = 0.0f;
    // Starting at -1 lets a test tell a received 0 from a value that never arrived.
    f32x m_fReceivedPosition = -1.0f, m_fReceivedSpeed = -1.0f, m_fReceivedLine = -1.0f;
    i32x m_iSets = 0;

    CActor(f32x _fPosition = 0.0f, f32x _fSpeed = 0.0f, f32x _fLine = 0.0f)
        : m_fPosition(_fPosition), m_fSpeed(_fSpeed), m_fLine(_fLine)
    {
    }
    f32x m_fn_fGetPosition() override { return m_fPosition; }
    f32x m_fn_fGetSpeed() override { return m_fSpeed; }
    // Acceleration is a fixed zero, so no test can vary it through this object.
    f32x m_fn_fGetAcceleration() override { return 0.0f; }
    f32x m_fn_fGetLine() override { return m_fLine; }
    void m_fn_vSetPosition(f32x _f) override { m_fReceivedPosition = _f, ++m_iSets; }
    void m_fn_vSetSpeed(f32x _f) override { m_fReceivedSpeed = _f, ++m_iSets; }
    // The value is dropped but the call still counts: setting all four quantities once adds 4 to
    // m_iSets.
    void m_fn_vSetAcceleration(f32x) override { ++m_iSets; }
    void m_fn_vSetLine(f32x _f) override { m_fReceivedLine = _f, ++m_iSets; }
};

// The received values have their own fields starting at -1. There is no call counter, so only a
// changed value shows that a setter ran.
struct CCamera : public CCameraInterface
{
    i32x m_iFollowed = RACEPACKET_NO_CYCLIST, m_iState = 0;
    i32x m_iReceivedFollowed = -1, m_iReceivedState = -1;
    CCamera(i32x _iFollowed = RACEPACKET_NO_CYCLIST, i32x _iState = 0) : m_iFollowed(_iFollowed), m_iState(_iState) {}
    i32x m_fn_iGetFollowedCyclist() override { return m_iFollowed; }
    i32x m_fn_iGetCameraState() override { return m_iState; }
    void m_fn_vSetFollowedCyclist(i32x _i) override { m_iReceivedFollowed = _i; }
    void m_fn_vSetCameraState(i32x _i) override { m_iReceivedState = _i; }
};

// Unlike the other recorders, the setters overwrite the very fields the getters answer from. A
// test therefore needs one object to send from and a second one to receive into, or the original
// values are lost.
struct CWeather : public CWeatherInterface
{
    f32x m_fRain = 0.0f, m_fSnow = 0.0f;
    CVector m_oWind{0.0f, 0.0f, 0.0f};
    i32x m_iWinner = RACEPACKET_NO_CYCLIST;
    i32x m_iSets = 0;
    f32x m_fn_fGetRainIntensity() override { return m_fRain; }
    f32x m_fn_fGetSnowIntensity() override { return m_fSnow; }
    // Fills the caller's vector and returns that same vector, not a reference to the member.
    CVector &m_fn_vGetWind(CVector &_ro) override { return _ro = m_oWind; }
    i32x m_fn_iGetWinningCyclist() override { return m_iWinner; }
    void m_fn_vSetRainIntensity(f32x _f) override { m_fRain = _f, ++m_iSets; }
    void m_fn_vSetSnowIntensity(f32x _f) override { m_fSnow = _f, ++m_iSets; }
    void m_fn_vSetWind(const CVector &_ro) override { m_oWind = _ro, ++m_iSets; }
    void m_fn_vSetWinningCyclist(i32x _i) override { m_iWinner = _i, ++m_iSets; }
};

// Keeps the packet ids in the order of their notifications, repeats included, so both order and
// number of reads can be compared.
struct CListener : public CPacketListener
{
    std::vector<i32x> m_vecRead;
    void m_fn_vOnPacketRead(i32x _iPacketId) override { m_vecRead.push_back(_iPacketId); }
};

// The wire layout written out independently of the coder: bytes, then values appended from
// bit 0 upwards, least significant bit first, padded to 4 x (floor(bits / 32) + 1) bytes.
class CGolden
{
public:
    // Copies raw memory in the byte order of the host. Bytes and bits are collected in separate
    // buffers, so everything added here precedes the bit values in the payload, whatever the order
    // of the calls.
    CGolden &Bytes(const void *_p, size_t _uiCount)
    {
        const ui8x *p = static_cast<const ui8x *>(_p);
        m_vecBytes.insert(m_vecBytes.end(), p, p + _uiCount);
        return *this;
    }
    CGolden &I32(i32x _i) { return Bytes(&_i, 4); }
    CGolden &U32(ui32x _u) { return Bytes(&_u, 4); }
    CGolden &F32(f32x _f) { return Bytes(&_f, 4); }
    // One value of the bit buffer.
    CGolden &Bits(ui32x _uiValue, i32x _iWidth)
    {
        // Bits(5, 3) followed by Bits(1, 2) gives 101 in bits 0 to 2 and 01 in bits 3 and 4, so
        // the first byte is 5 + 8 = 0x0d. The width must not exceed 32, since a longer shift is
        // undefined.
        for (i32x i = 0; i < _iWidth; ++i, ++m_iBits)
        {
            // Opens a fresh zero byte exactly when the bit count reaches a multiple of 8, so the
            // OR below has a byte to land in.
            if (m_vecBits.size() * 8 <= size_t(m_iBits))
                m_vecBits.push_back(0);
            m_vecBits[size_t(m_iBits / 8)] |= ui8x(((_uiValue >> i) & 1u) << (m_iBits % 8));
        }
        return *this;
    }
    // Works on copies, so it can be called in the middle of building and more values can still be
    // appended afterwards.
    std::vector<ui8x> Payload() const
    {
        std::vector<ui8x> vecResult = m_vecBytes;
        std::vector<ui8x> vecBits = m_vecBits;
        // The padding leaves at least one unused bit: 0 and 31 bits both take 4 bytes, while 32
        // bits take 8, the last word being all zero. The resize can therefore only grow the
        // buffer.
        vecBits.resize(size_t(4 * (m_iBits / 32 + 1)), 0);
        vecResult.insert(vecResult.end(), vecBits.begin(), vecBits.end());
        return vecResult;
    }

private:
    std::vector<ui8x> m_vecBytes;
    std::vector<ui8x> m_vecBits;
    i32x m_iBits = 0;
};

// The uncompressed payload the network layer would carry for the packet, written now.
inline std::vector<ui8x> fn_oPayload(CInRacePacket &_roPacket, f32x _fTime)
{
    // Must come before the reads below, which take the header, the additional header and the bit
    // writer as this call leaves them.
    _roPacket.m_fn_vWriteLocal(_fTime);
    std::vector<ui8x> vecPayload(NETACTOR_HEADER_SIZE);
    memcpy(vecPayload.data(), &_roPacket.m_oHeader, NETACTOR_HEADER_SIZE);
    // Passed to the getter, which reports the length of the additional header through it; the
    // insert below relies on that number.
    i32x iLength = 0;
    const ui8x *pHeader = static_cast<const ui8x *>(_roPacket.m_fn_pGetAdditionalHeader(iLength));
    vecPayload.insert(vecPayload.end(), pHeader, pHeader + iLength);
    const BitData *poBits = _roPacket.m_fn_poGetWriter();
    vecPayload.insert(vecPayload.end(), poBits->pGetBuffer(), poBits->pGetBuffer() + poBits->iGetNumBytesToSend());
    return vecPayload;
}

// The packet serialised and compressed by one manager, then inflated by another: what a remote
// client hands to its packet. Empty when nothing was sent.
inline std::vector<ui8x> fn_oThroughNetwork(CInRacePacket &_roPacket, f32x _fTime)
{
    // Both managers live across calls, so their buffers carry over from one packet to the next.
    // The pointer value 1 is merely non-null and must never be dereferenced.
    static Net_CManager s_oSender(reinterpret_cast<void *>(1)), s_oReceiver(reinterpret_cast<void *>(1));
    _roPacket.m_poNetManager = &s_oSender;
    // Clears the length left by an earlier call; only then does a zero after serialising mean that
    // this packet sent nothing.
    s_oSender.m_iCompressionBufferLength = 0;
    _roPacket.m_fn_vSerialize(_fTime);
    // The packet leaves without a manager, even if it had one before the call.
    _roPacket.m_poNetManager = nullptr;
    if (s_oSender.m_iCompressionBufferLength == 0)
        return {};
    std::vector<ui8x> vecWire(s_oSender.m_fn_pGetCompressionBuffer(),
                              s_oSender.m_fn_pGetCompressionBuffer() + s_oSender.m_iCompressionBufferLength);
    // A failed decompression also yields an empty result, so an empty vector does not by itself
    // prove that nothing was sent.
    if (!s_oReceiver.m_fn_bDecompress(vecWire.data(), i32x(vecWire.size())))
        return {};
    // The inflated bytes are copied out because the next call reuses the receiver's buffer.
    return std::vector<ui8x>(s_oReceiver.m_fn_pGetCompressionBuffer(),
                             s_oReceiver.m_fn_pGetCompressionBuffer() + s_oReceiver.m_iCompressionBufferLength);
}

// Bytes as hexadecimal text, so that a failed comparison shows where they differ.
inline std::string fn_oHex(const std::vector<ui8x> &_rvecBytes)
{
    std::string oText;
    // Room for two digits, the optional space and the terminator, with nothing to spare.
    char a4_cByte[4];
    for (size_t i = 0; i < _rvecBytes.size(); ++i)
    {
        // A space follows every fourth byte: 01 02 03 04 05 becomes "01020304 05".
        snprintf(a4_cByte, sizeof(a4_cByte), "%02x%s", _rvecBytes[i], (i % 4 == 3) ? " " : "");
        oText += a4_cByte;
    }
    return oText;
}

// Packs the first word with the LOD from bit 0, P from bit 2, S from bit 7 and the minimum
// position from bit 10. For (1, 3, 2, 5) that is 1 + 12 + 256 + 5120 = 5389. Nothing is masked, so
// LOD must stay below 4, P below 32 and S below 8, or they spill into the next field.
inline ui32x fn_uiPositionWord0(i32x _iLOD, i32x _iP, i32x _iS, i32x _iMinPosition)
{
    return ui32x(_iLOD) | ui32x(_iP) << 2 | ui32x(_iS) << 7 | ui32x(_iMinPosition) << 10;
}
} // namespace IRS_Test
