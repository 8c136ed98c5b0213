// Fuzz target: arbitrary payloads received by each in-race packet kind of a race client (first
// byte: the kind, second: the number of actors); a payload is applied whole or dropped whole,
// and the values handed to the client stay in their ranges.
#include "inraceserver/CameratInfosPacket.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/PositionPacket.h"
#include "memory/Mem_Block.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
// Each input becomes one packet object whose actor slots all point at the same static stub, and
// decoding the payload then calls that stub's setters. The checking sits in those setters: a value
// out of range reaches fn_vCheck as false, which aborts. The stubs store nothing, so no decoded
// value passes through them to the next input. Their cyclist bounds must agree with the number of
// cyclists given to the packet before the first receive.
void fn_vCheck(bool _bCondition)
{
    // abort() rather than assert(), so the check still holds in a build with NDEBUG and the fuzzer
    // gets a crash to record.
    if (!_bCondition)
        abort();
}

struct CCyclist : public CCyclistInfosInterface
{
    i32x m_fn_iGetAIAction() override { return 0; }
    i32x m_fn_iGetNetAction() override { return 0; }
    i32x m_fn_iGetSensation() override { return 0; }
    f32x m_fn_fGetHeartRate() override { return 0; }
    f32x m_fn_fGetPhysioGauge1() override { return 0; }
    f32x m_fn_fGetPhysioGauge2() override { return 0; }
    f32x m_fn_fGetPhysioGauge3() override { return 0; }
    f32x m_fn_fGetPhysioGauge4() override { return 0; }
    i32x m_fn_iGetPhysioLevel() override { return 0; }
    i32x m_fn_bGetStatusFlag() override { return 0; }
    i32x m_fn_bGetRelayActive() override { return 0; }
    i32x m_fn_bGetSkipsRelays() override { return 0; }
    i32x m_fn_iGetChainring() override { return 0; }
    i32x m_fn_iGetSprocket() override { return 0; }
    i32x m_fn_iGetCadence() override { return 0; }
    void m_fn_vSetAIAction(i32x _i) override { fn_vCheck(_i >= 0 && _i < eAIAction_Number); }
    void m_fn_vSetNetAction(i32x _i) override { fn_vCheck(_i >= 0 && _i < eNetAction_Number); }
    void m_fn_vSetSensation(i32x _i) override { fn_vCheck(_i >= 0 && _i < eSensationType_Number); }
    // A NaN fails these comparisons and so aborts without a separate isfinite test; infinity fails
    // the upper bound.
    void m_fn_vSetHeartRate(f32x _f) override { fn_vCheck(_f >= 0.0f && _f < 256.0f); }
    void m_fn_vSetPhysioGauge1(f32x _f) override { fn_vCheck(_f >= 0.0f && _f < 8.0f); }
    void m_fn_vSetPhysioGauge2(f32x _f) override { fn_vCheck(_f >= 0.0f && _f < 8.0f); }
    void m_fn_vSetPhysioGauge3(f32x _f) override { fn_vCheck(_f >= 0.0f && _f < 8.0f); }
    void m_fn_vSetPhysioGauge4(f32x _f) override { fn_vCheck(_f >= 0.0f && _f < 8.0f); }
    void m_fn_vSetPhysioLevel(i32x _i) override { fn_vCheck(_i >= 0 && _i < 8); }
    // Flags arrive as i32x, so the test is for exactly 0 or 1: a 2 or a -1 would count as true in
    // a condition but aborts here.
    void m_fn_vSetStatusFlag(i32x _i) override { fn_vCheck(_i == 0 || _i == 1); }
    void m_fn_vSetRelayActive(i32x _i) override { fn_vCheck(_i == 0 || _i == 1); }
    void m_fn_vSetSkipsRelays(i32x _i) override { fn_vCheck(_i == 0 || _i == 1); }
    void m_fn_vSetChainring(i32x _i) override { fn_vCheck(_i >= 0 && _i < 2); }
    void m_fn_vSetSprocket(i32x _i) override { fn_vCheck(_i >= 0 && _i < 10); }
    void m_fn_vSetCadence(i32x _i) override { fn_vCheck(_i >= 0 && _i < 50); }
};

struct CActor : public CPositionInterface
{
    f32x m_fn_fGetPosition() override { return 0; }
    f32x m_fn_fGetSpeed() override { return 0; }
    f32x m_fn_fGetAcceleration() override { return 0; }
    f32x m_fn_fGetLine() override { return 0; }
    // There is no upper bound, so isfinite is what catches +infinity, which would pass _f >= 0.0f.
    void m_fn_vSetPosition(f32x _f) override { fn_vCheck(std::isfinite(_f) && _f >= 0.0f); }
    void m_fn_vSetSpeed(f32x _f) override { fn_vCheck(std::isfinite(_f) && _f >= 0.0f); }
    void m_fn_vSetAcceleration(f32x) override {}
    // The 1e-6f margin absorbs rounding at the ends of the range: 0.9000005 passes, 0.901 aborts.
    void m_fn_vSetLine(f32x _f) override { fn_vCheck(_f >= 0.1f - 1e-6f && _f <= 0.9f + 1e-6f); }
};

struct CCamera : public CCameraInterface
{
    i32x m_fn_iGetFollowedCyclist() override { return 255; }
    i32x m_fn_iGetCameraState() override { return 0; }
    // 255 is the one value accepted outside 0 to 19. The 20 has to match the count passed to
    // m_fn_vSetNumCyclists below.
    void m_fn_vSetFollowedCyclist(i32x _i) override { fn_vCheck(_i == 255 || (_i >= 0 && _i < 20)); }
    void m_fn_vSetCameraState(i32x _i) override { fn_vCheck(_i == 0 || _i == 1); }
};

struct CWeather : public CWeatherInterface
{
    f32x m_fn_fGetRainIntensity() override { return 0; }
    f32x m_fn_fGetSnowIntensity() override { return 0; }
    CVector &m_fn_vGetWind(CVector &_ro) override { return _ro; }
    i32x m_fn_iGetWinningCyclist() override { return 255; }
    void m_fn_vSetRainIntensity(f32x _f) override { fn_vCheck(_f >= 0.0f && _f <= 1.0f); }
    void m_fn_vSetSnowIntensity(f32x _f) override { fn_vCheck(_f >= 0.0f && _f <= 1.0f); }
    void m_fn_vSetWind(const CVector &_ro) override
    {
        fn_vCheck(std::isfinite(_ro.m_fX) && std::isfinite(_ro.m_fY) && std::isfinite(_ro.m_fZ));
    }
    void m_fn_vSetWinningCyclist(i32x _i) override { fn_vCheck(_i == 255 || (_i >= 0 && _i < 20)); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // The kind and the actor count need two bytes; an input of exactly 2 goes on with a payload of
    // length 0.
    if (_uiSize < 2 || _uiSize > (1u << 16))
        return 0;
    // One 4 MiB block is built at the first accepted input and shared by all later runs; each
    // run's packet is destroyed on return.
    static Mem_CBlock s_oBlock(MEM_eBlockMode_WithFree, 1 << 22, "fuzz race packets");
    const i32x iKind = _pData[0] % 6;
    // The modulo binds before the addition, so the count is never 0: a byte of 0 gives 1 actor.
    const i32x iActors = 1 + _pData[1] % MAX_MANAGED_CYCLISTS;
    static CCyclist s_oCyclist;
    static CActor s_oActor;
    static CCamera s_oCamera;
    static CWeather s_oWeather;
    std::unique_ptr<CInRacePacket> poPacket;
    switch (iKind)
    {
    case 0:
    case 1:
    case 2:
    {
        // The packet is held under its derived type while its slots are registered, then moved to
        // the base pointer that the common code after the switch uses.
        std::unique_ptr<CCyclistInfosPacket> poInfos;
        if (iKind == 0)
            poInfos = std::make_unique<CNormalCyclistInfosPacket>(&s_oBlock, iActors);
        else if (iKind == 1)
            poInfos = std::make_unique<CTimeTrialCyclistInfosPacket>(&s_oBlock, iActors);
        else
            poInfos = std::make_unique<CTeamTimeTrialCyclistInfosPacket>(&s_oBlock, iActors);
        for (i32x i = 0; i < iActors; ++i)
            poInfos->m_fn_iRegisterCyclist(i, &s_oCyclist);
        poPacket = std::move(poInfos);
        break;
    }
    case 3:
    case 4:
    {
        std::unique_ptr<CPositionPacket> poPositions;
        if (iKind == 3)
            poPositions = std::make_unique<CPositionPacket>(&s_oBlock, eRacePacketId_Position, iActors);
        else
            poPositions = std::make_unique<CPositionAndWeatherPacket>(&s_oBlock, eRacePacketId_PositionAndWeather,
                                                                      iActors, &s_oWeather);
        for (i32x i = 0; i < iActors; ++i)
            poPositions->m_fn_iRegisterActor(i, &s_oActor);
        poPacket = std::move(poPositions);
        break;
    }
    // Reached only with iKind 5, since the modulo leaves 0 to 5.
    default:
    {
        auto poCameras = std::make_unique<CCameratInfosPacket>(&s_oBlock, iActors);
        for (i32x i = 0; i < iActors; ++i)
            poCameras->m_fn_iRegisterCamera(i, &s_oCamera);
        poPacket = std::move(poCameras);
        break;
    }
    }
    poPacket->m_fn_vSetNumCyclists(20);
    // Twice: the second may be late, and follows a layout the first one set.
    poPacket->m_fn_vReceivePacket(_pData + 2, i32x(_uiSize - 2));
    poPacket->m_fn_vReceivePacket(_pData + 2, i32x(_uiSize - 2));
    const i32x iLOD = poPacket->m_fn_iGetPacketLOD();
    // NotInitialized is accepted because both payloads may have been dropped, leaving no layout
    // set.
    fn_vCheck(iLOD == eRacePacketLOD_0 || iLOD == eRacePacketLOD_1 || iLOD == eRacePacketLOD_NotInitialized);
    return 0;
}
