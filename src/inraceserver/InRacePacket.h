// The in-race packets' common ground: the interfaces through which server and client fill and
// read them, and the base every packet kind derives from (packet id, fixed actor count, level
// of detail, listener, and the check a received payload passes before anything is applied).
// One definition of the wire format for the race server and the race client alike.
#pragma once
#include "basic2/Basic3D.h"
#include "inraceserver/IRS2_Enums.h"
#include "net/Net_Actor.h"

enum eRacePacketLOD : i32x
{
    eRacePacketLOD_0 = 0, // remote viewers: fewer fraction bits
    eRacePacketLOD_1 = 1, // a local viewer
    eRacePacketLOD_NotInitialized = 2
};

enum : i32x
{
    eRacePacketId_CyclistInfos = 0,
    eRacePacketId_Position = 1,
    eRacePacketId_PositionAndWeather = 2,
    eRacePacketId_CameraInfos = 3,
    RACEPACKET_NO_CYCLIST = 255
};

class CPositionInterface
{
public:
    virtual ~CPositionInterface() = default;
    virtual f32x m_fn_fGetPosition() = 0;
    virtual f32x m_fn_fGetSpeed() = 0;
    virtual f32x m_fn_fGetAcceleration() = 0;
    virtual f32x m_fn_fGetLine() = 0;
    virtual void m_fn_vSetPosition(f32x _fPosition) = 0;
    virtual void m_fn_vSetSpeed(f32x _fSpeed) = 0;
    virtual void m_fn_vSetAcceleration(f32x _fAcceleration) = 0;
    virtual void m_fn_vSetLine(f32x _fLine) = 0;
};

class CCyclistInfosInterface
{
public:
    virtual ~CCyclistInfosInterface() = default;
    virtual i32x m_fn_iGetAIAction() = 0;
    virtual i32x m_fn_iGetNetAction() = 0;
    virtual i32x m_fn_iGetSensation() = 0;
    virtual f32x m_fn_fGetHeartRate() = 0;
    virtual f32x m_fn_fGetPhysioGauge1() = 0;
    virtual f32x m_fn_fGetPhysioGauge2() = 0;
    virtual f32x m_fn_fGetPhysioGauge3() = 0;
    virtual f32x m_fn_fGetPhysioGauge4() = 0;
    virtual i32x m_fn_iGetPhysioLevel() = 0;
    virtual i32x m_fn_bGetStatusFlag() = 0;
    virtual i32x m_fn_bGetRelayActive() = 0;
    virtual i32x m_fn_bGetSkipsRelays() = 0;
    virtual i32x m_fn_iGetChainring() = 0;
    virtual i32x m_fn_iGetSprocket() = 0;
    virtual i32x m_fn_iGetCadence() = 0;
    // The infos whose bits are set (bit n for the n-th getter above, counted from 1), each at
    // its number in _pfValues (16 values), as the getters give them, integers as floats. The
    // packet asks each rider once for all his values.
    virtual void m_fn_vGetInfos(ui32x _uiInfos, f32x *_pfValues);
    // The first _iCount infos (at most 15) as m_fn_vGetInfos gives them, those not asked read as
    // 0: info n at _pfColumn[(n - 1) * _iStride]. The packet lays each info's values out in a row
    // of their own, written there without a copy in between.
    virtual void m_fn_vGetInfosAcross(ui32x _uiInfos, f32x *_pfColumn, i32x _iStride, i32x _iCount);
    virtual void m_fn_vSetAIAction(i32x _iValue) = 0;
    virtual void m_fn_vSetNetAction(i32x _iValue) = 0;
    virtual void m_fn_vSetSensation(i32x _iValue) = 0;
    virtual void m_fn_vSetHeartRate(f32x _fValue) = 0;
    virtual void m_fn_vSetPhysioGauge1(f32x _fValue) = 0;
    virtual void m_fn_vSetPhysioGauge2(f32x _fValue) = 0;
    virtual void m_fn_vSetPhysioGauge3(f32x _fValue) = 0;
    virtual void m_fn_vSetPhysioGauge4(f32x _fValue) = 0;
    virtual void m_fn_vSetPhysioLevel(i32x _iValue) = 0;
    virtual void m_fn_vSetStatusFlag(i32x _bValue) = 0;
    virtual void m_fn_vSetRelayActive(i32x _bValue) = 0;
    virtual void m_fn_vSetSkipsRelays(i32x _bValue) = 0;
    virtual void m_fn_vSetChainring(i32x _iValue) = 0;
    virtual void m_fn_vSetSprocket(i32x _iValue) = 0;
    virtual void m_fn_vSetCadence(i32x _iValue) = 0;
};

class CCameraInterface
{
public:
    virtual ~CCameraInterface() = default;
    // The index of the followed rider, 255 for none.
    virtual i32x m_fn_iGetFollowedCyclist() = 0;
    virtual i32x m_fn_iGetCameraState() = 0;
    virtual void m_fn_vSetFollowedCyclist(i32x _iCyclist) = 0;
    virtual void m_fn_vSetCameraState(i32x _iState) = 0;
};

class CWeatherInterface
{
public:
    virtual ~CWeatherInterface() = default;
    virtual f32x m_fn_fGetRainIntensity() = 0;
    virtual f32x m_fn_fGetSnowIntensity() = 0;
    // Direction times speed.
    virtual CVector &m_fn_vGetWind(CVector &_roWind) = 0;
    // The winning rider's index, 255 for none.
    virtual i32x m_fn_iGetWinningCyclist() = 0;
    virtual void m_fn_vSetRainIntensity(f32x _fIntensity) = 0;
    virtual void m_fn_vSetSnowIntensity(f32x _fIntensity) = 0;
    virtual void m_fn_vSetWind(const CVector &_roWind) = 0;
    virtual void m_fn_vSetWinningCyclist(i32x _iCyclist) = 0;
};

class CPacketListener
{
public:
    virtual ~CPacketListener() = default;
    virtual void m_fn_vOnPacketRead(i32x _iPacketId) = 0;
};

class CCyclistInfosPacket;
class CPositionPacket;
class CPositionAndWeatherPacket;
class CCameratInfosPacket;

// What the server race holds of a local viewer.
class CInRaceClientInterface
{
public:
    virtual ~CInRaceClientInterface() = default;
    virtual void m_fn_vDetachServer() = 0;
    virtual CCyclistInfosPacket *m_fn_poGetCyclistInfosPacket() = 0;
    virtual CPositionPacket *m_fn_poGetPositionPacket() = 0;
    virtual CPositionAndWeatherPacket *m_fn_poGetPositionAndWeatherPacket() = 0;
    virtual CCameratInfosPacket *m_fn_poGetCameraPacket() = 0;
};

// Time between two send cycles: 0.1 s without remote viewers, else what the bandwidth allows,
// and never more often than 0.16 s shared among the remote viewers.
f32x fn_fGetRacePacketPeriod(i32x _iRemoteClients, f32x _fBandwidth);

class CInRacePacket : public NetActor
{
public:
    CInRacePacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumDataTypes, i32x _iNumActors);

    void m_fn_vSetPacketLOD(i32x _iLOD);
    i32x m_fn_iGetPacketLOD() const { return m_ePacketLOD; }
    i32x m_fn_iGetPacketId() const { return m_oHeader.m_iPacketId; }
    i32x m_fn_iGetNumActors() const { return m_iNumActors; }
    void m_fn_vSetListener(CPacketListener *_poListener) { m_poListener = _poListener; }
    // Rider indexes a received packet may name (followed and winning riders); 200 by default.
    void m_fn_vSetNumCyclists(i32x _iNumCyclists) { m_iNumCyclists = _iNumCyclists; }

    void m_fn_vDefineDataTypes() override;
    // A received payload that fails here is dropped whole (logged), before anything is applied.
    bool m_fn_bCheckPacket(const ui8x *_puiBuffer, i32x _iSize) const override;

    // Local viewer: the server writes its values without a network manager...
    void m_fn_vWriteLocal(f32x _fTime);
    // ... and the client's packet takes them in place: header, additional header, actors.
    void m_fn_vTakeLocalPacket(const CInRacePacket *_poServerPacket);

protected:
    virtual i32x m_fn_iGetAdditionalHeaderSize() const = 0;
    // The widths of the data types a received additional header implies, or false when the
    // header holds a value out of its range.
    virtual bool m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const = 0;
    // Whether a received raw value of a data type is in its range.
    virtual bool m_fn_bCheckValue(i32x _iType, ui32x _uiRaw) const { return true; }
    virtual void m_fn_vDefineTypes(i32x _iLOD) = 0;
    void m_fn_vNotify(i32x _iPacketId);

    i32x m_iNumActors;
    i32x m_ePacketLOD = eRacePacketLOD_NotInitialized;
    CPacketListener *m_poListener = nullptr;
    i32x m_iNumCyclists = MAX_MANAGED_CYCLISTS;
};
