// The race server's frame: one object per race day. Reads the stage, its sprints, the standing
// classifications and the riders of the race, keeps the running mode the game object watches,
// and, for a race run in real time, ticks the race kind and sends its packets.
#pragma once
#include <memory>
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/IRS2_RaceContext.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/IRS2_Team.h"
#include "inraceserver/InRacePacket.h"
#include "basic/RegSignal.h"
#include "net/Net_Actor.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"

class CBonusSprint;
class CSpline;
class DBS_CAccessor;
class Mem_CBlock;
class StageData;
class IRS2_CWind;
class IRS2_CRain;
class IRS2_CSnow;
class IRS2_CRaceEvents;
class IRS2_CVehiculeManager;
class IRS2_CPeloton;
class IRS2_CIncidentGenerator;
class CCyclistInfosPacket;
struct SimulationEntry;


// Race form codes given by the race kinds.
enum : i32x
{
    IRS2_RACE_FORM_Normal = 1,
    IRS2_RACE_FORM_TimeTrial = 2,
    IRS2_RACE_FORM_TeamTimeTrial = 3
};

enum : i32x
{
    IRS2_CLASSIF_BLOCKS = 4,
    IRS2_CLASSIF_ROWS = 200,
    // The packet header keeps positions below this many metres.
    IRS2_MAX_ROUTE_END = 65536
};

// Standing classification of one type before the race: values (seconds for time and team) and
// ids (riders, or teams for the team classification), in rank order.
struct IRS2_SClassificationBlock
{
    i32x m_iCount = 0;
    f32x m_a200_fValues[IRS2_CLASSIF_ROWS] = {};
    i32x m_a200_iIds[IRS2_CLASSIF_ROWS] = {};
};

// The creator's arguments, in the order the race kinds pass them on.
struct IRS2_SRaceSetup
{
    CSpline *m_poSpline = nullptr;
    StageData *m_poStage = nullptr;
    CBonusSprint *m_poSprintBonus = nullptr;
    i32x m_iStageId = 0;
    Net_CManager *m_poNetManager = nullptr;
    ui32x m_uiPort = 3033;
    f32x m_fFloatSetting = 1.0f;
    i32x m_bNormalSpeedOnEvents = 0;
    i32x m_bFlag = 0;
    i32x m_bQuickSimulation = 0;
};

class IRS2_CAbstractRace;

// A rider as the event recorders see him.
class IRS2_CCyclistEventRider : public IRS2_CEventRider
{
public:
    IRS2_CCyclistEventRider(const IRS2_CAbstractRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist)
        : m_poRace(_poRace), m_poCyclist(_poCyclist)
    {
    }
    i32x m_fn_iGetCyclistId() const override;
    f32x m_fn_fGetRoutePosition() const override;
    f32x m_fn_fGetProgress() const override;
    i32x m_fn_iGetAIAction() const override;
    i32x m_fn_iGetGroupIndex() const override;
    f32x m_fn_fGetGroupDistanceToMain() const override;
    bool m_fn_bIsTeamLeader() const override;
    bool m_fn_bIsMarlou() const override;
    bool m_fn_bGroupHasTeamLeader() const override;

private:
    const IRS2_CAbstractRace *m_poRace;
    const IRS2_CAbstractCyclist *m_poCyclist;
};

class IRS2_CAbstractRace : public IRS2_CCyclistRace,
                           public IRS2_CRaceContext,
                           public ActorServer,
                           public CWeatherInterface,
                           public IRS2_PropertyManager
{
public:
    IRS2_CAbstractRace(const IRS2_SRaceSetup &_roSetup, i32x _iRaceForm, IRS2_CAbstractCyclistManager *_poCyclists,
                       IRS2_CTeamManager *_poTeams);
    ~IRS2_CAbstractRace() override;
    IRS2_CAbstractRace(const IRS2_CAbstractRace &) = delete;
    IRS2_CAbstractRace &operator=(const IRS2_CAbstractRace &) = delete;

    // Primary operations of the race kinds.
    virtual i32x m_fn_bQuery() { return 0; }
    virtual void m_fn_vGetCyclistId(i32x _iIndex, i32x &_riWord, i32x &_riId);
    virtual f32x m_fn_fGetTimeFactor() { return 1.0f; }
    virtual void m_fn_vSendPackets(f32x _fDt);
    // Shares its slot with the actor server's update, which the race never pumps itself.
    void m_fn_vUpdate(f32x _fDt) override = 0;
    virtual f32x m_fn_fGetRacePercentageDone() = 0;

    // ActorServer: a login the game's user table holds.
    bool m_fn_bCheckUser(const char *_szLogin, ui32x _uiFlags, const char *_szAddress, ui32x _uiPort,
                         i32x &_riUserId) override;

    // CWeatherInterface: the server only answers; the setters are the client's.
    f32x m_fn_fGetRainIntensity() override;
    f32x m_fn_fGetSnowIntensity() override;
    CVector &m_fn_vGetWind(CVector &_roWind) override;
    i32x m_fn_iGetWinningCyclist() override { return 255; }
    void m_fn_vSetRainIntensity(f32x) override;
    void m_fn_vSetSnowIntensity(f32x) override;
    void m_fn_vSetWind(const CVector &) override;
    void m_fn_vSetWinningCyclist(i32x) override;

    // IRS2_CCyclistRace.
    DBS_CDatabase *m_fn_poGetDatabase() const override { return m_poDatabase; }
    i32x m_fn_iGetStageId() const override { return m_iStageId; }
    f32x m_fn_fGetRaceTime() const override { return m_fRaceTime; }
    i32x m_fn_iGetRaceKind() const override { return m_iRaceForm - 1; }
    // Final: the riders answer it themselves through m_iHumanAnswer (set at construction).
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *_poCyclist) const final
    {
        return !m_bQuickSimulation && _poCyclist && _poCyclist->m_fn_bIsHandlerHuman();
    }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return m_bNationalTeams; }
    // Final: the riders read it from m_poFixedSprints (the manager lives as long as the race).
    IRS2_CSprintManager *m_fn_poGetSprints() const final { return m_poSprintManager; }
    void m_fn_vSendSoundEvent(i32x _iCue, i32x _bAlways) override;
    // The race's bit fields of leader types, set by the team strategy; one never set reads 0.
    i32x m_fn_iGetBitField(ePropertyType _eField) const override
    {
        return (m_fn_iGetSetFlags(_eField) & m_iIntSet) ? const_cast<IRS2_CAbstractRace *>(this)->m_fn_iGetIntProperty(_eField) : 0;
    }
    f32x m_fn_fGetHalfSlope(f32x _fPosition) const override;
    // Final, with the cobbles and the computer factor: the riders' ceiling reads them every step
    // through m_poRaceFrame (set at construction), inline below.
    f32x m_fn_fGetRouteStart() const final;
    f32x m_fn_fGetRouteEnd() const override;
    bool m_fn_bIsPaved(f32x _fPosition) const override;
    // The route's own width: riders keep their place across the road where it widens, and
    // groups space their riders by it.
    f32x m_fn_fGetRoadWidth(f32x _fPosition) const override;
    bool m_fn_bHasPavedSections() const final;
    f32x m_fn_fGetDirectionChangeAhead(f32x _fPosition) const override;
    CVector m_fn_oGetWind() const override;
    CVector m_fn_oGetRouteDirection(f32x _fPosition) const override;
    const CSpline *m_fn_poGetFixedRoute() const override { return m_poSpline; }
    // The route direction on a spline (the race's answer; level and unit length).
    static CVector s_fn_oGetRouteDirection(const CSpline *_poSpline, f32x _fPosition);
    f32x m_fn_fGetComputerFactor() const final { return m_fFloatSetting; }
    IRS2_SGearing m_fn_oGetGearing() const override { return s_oGearing; }
    void m_fn_vPushEvent(i32x _iType, IRS2_CAbstractCyclist *_poCyclist) override;
    void m_fn_vRecordIncident(IRS2_CAbstractCyclist *_poCyclist, i32x _eEventType, bool _bBad) override;
    void m_fn_vRecordAttack(IRS2_CAbstractCyclist *_poCyclist) override;
    f32x m_fn_fGetRainIntensity() const override;
    IRS2_CAbstractCyclist *m_fn_poGetRaceCyclist(i32x _iIndex) const override;
    bool m_fn_bGetSecondCreatorFlag() const override { return m_bFlag != 0; }

    // IRS2_CRaceContext.
    i32x m_fn_iGetWeatherCode() const override;
    bool m_fn_bIsNormalRace() const override { return m_iRaceForm == IRS2_RACE_FORM_Normal; }
    bool m_fn_bReturnToNormalSpeedOnEvents() const override { return m_bNormalSpeedOnEvents != 0; }
    void m_fn_vSetRaceSpeed(f32x _fSpeed) override { m_fRaceSpeed = _fSpeed; }
    const IRS2_CEventRider *m_fn_poGetLeadingRider() const override { return nullptr; }
    bool m_fn_bIsLeaderBeyondRouteEnd() const override { return false; }
    f32x m_fn_fGetHeadGroupDistanceToMain() const override { return 0.0f; }

    // Running mode.
    InRaceServer_C_eRunningMode m_fn_eGetRunningMode() const { return m_eRunningMode; }
    void m_fn_vSetRunningMode(InRaceServer_C_eRunningMode _eMode);

    // The "PhysicTick" slot.
    i32x m_fn_iPhysicTick(f32x _fDt);
    void m_fn_vSetClientRace(CInRaceClientInterface *_poClient) { m_poClientRace = _poClient; }

    // End-of-race reports.
    void m_fn_vReportWithdrawals();
    void m_fn_vSetRecoveryValues();
    void m_fn_vSetGreenForRecuperation(DBS_CAccessor &_roAccessor);

    // Standing classifications (types 1, 2, 3 and 5).
    i32x m_fn_iGetClassificationCount(i32x _iType) const;
    f32x m_fn_fGetClassificationValue(i32x _iType, i32x _iIndex) const;
    i32x m_fn_iGetClassificationId(i32x _iType, i32x _iIndex) const;

    // Indexes written while the riders were read: -1 for one that does not ride.
    i32x m_fn_iGetCyclistIndex(i32x _iCyclistId) const;
    i32x m_fn_iGetTeamIndex(i32x _iTeamId) const;
    bool m_fn_bIsNationalTeamRace() const { return m_bNationalTeams; }
    bool m_fn_bHasLeaderTypeBit(i32x _iMask, const IRS2_CAbstractCyclist *_poCyclist) const;

    // Small numeric operations of the race kinds and the AI.
    static f32x s_fn_fPowerShare(IRS2_CAbstractCyclist *_poCyclist, f32x _fLevel);
    static f32x s_fn_fGroupScaledPowerShare(IRS2_CAbstractCyclist *_poCyclist, f32x _fLowest, f32x _fHighest,
                                            f32x _fLevel);
    static f32x s_fn_fStageProgressCurve(f32x _fProgress, f32x _fValue);
    static f32x s_fn_fGapMeasure(IRS2_CSplineActor *_poA, IRS2_CSplineActor *_poB);
    static f32x s_fn_fPercent(f32x _fValue) { return 100.0f * _fValue < 100.0f ? 100.0f * _fValue : 100.0f; }
    f32x m_fn_fGetRoutePercentage(f32x _fDistance) const;
    f32x m_fn_fGetActorProgress(const IRS2_CSplineActor *_poActor) const;
    f32x m_fn_fGetActorHalfSlope(const IRS2_CSplineActor *_poActor) const;

    // Neighbour search of one group: its riders, the road edges and the given vehicles.
    void m_fn_vFindNeighbours(IRS2_CSplineActor *const *_ppoActors, i32x _iCount);
    // The same for a road group of the cyclist manager with every vehicle of the race.
    void m_fn_vProcessGroup(IRS2_CPeloton *_poGroup);
    // How many riders the search measures side by side (4, 8 or 16, the widest the processor
    // runs by default; every width finds the same): at most _iLanes from now on, 0 for the
    // widest. Answers the width in use.
    static i32x s_fn_iSetSearchLanes(i32x _iLanes);
    // The race's two vehicle lists (motorbikes first); null outside them or before they exist.
    IRS2_CVehiculeManager *m_fn_poGetVehicules(i32x _iList) const
    {
        return _iList >= 0 && _iList < 2 ? m_a2_poVehicules[_iList] : nullptr;
    }
    IRS2_CIncidentGenerator *m_fn_poGetFallGenerator() const { return m_poFallGenerator; }
    // Generators of the caller's in place of the race's own (tests of the incident rules).
    void m_fn_vSetIncidentGenerators(IRS2_CIncidentGenerator *_poFalls, IRS2_CIncidentGenerator *_poFlatTires)
    {
        m_poFallGenerator = _poFalls;
        m_poFlatTireGenerator = _poFlatTires;
    }
    IRS2_CIncidentGenerator *m_fn_poGetFlatTireGenerator() const { return m_poFlatTireGenerator; }
    IRS2_CRoadEdge &m_fn_roGetRoadEdge(i32x _iSide) { return _iSide ? m_oRightEdge : m_oLeftEdge; }

    // Quick simulation.
    bool m_fn_bCanQuickSimulate() const;
    void m_fn_vQuickSimulate();
    // The road simulator of the stage's race kind and profile with its speed draw (km/h); false
    // when none is coded.
    bool m_fn_bSimulateRoad(const SimulationEntry *_poIn, SimulationEntry *_poOut, i32x &_riCount, f32x &_rfSpeed,
                            f32x _fLength);

    // Accessors the simulation and the race kinds read.
    IRS2_CAbstractCyclistManager *m_fn_poGetCyclistManager() const { return m_poCyclistManager; }
    IRS2_CTeamManager *m_fn_poGetTeamManager() const { return m_poTeamManager; }
    IRS2_CSprintManager *m_fn_poGetSprintManager() const { return m_poSprintManager; }
    i32x m_fn_iGetRaceId() const { return m_iRaceId; }
    i32x m_fn_iGetRaceForm() const { return m_iRaceForm; }
    i32x m_fn_iGetProfileKind() const { return m_iProfileKind; }
    i32x m_fn_iGetRuleTypeRace() const { return m_eRuleType_Race; }
    bool m_fn_bIsFirstStage() const { return m_bFirstStage; }
    // The stage lies in the last third of its race (stage number over number of stages above 0.66).
    bool m_fn_bIsEndOfTour() const { return m_bEndOfTour; }
    CSpline *m_fn_poGetSpline() const { return m_poSpline; }
    bool m_fn_bIsQuickSimulation() const { return m_bQuickSimulation != 0; }
    bool m_fn_bIsFirstTick() const { return m_bFirstTick; }
    f32x m_fn_fGetRaceSpeed() const { return m_fRaceSpeed; }
    f32x m_fn_fGetPacketPeriod() const { return m_fPacketPeriod; }
    i32x m_fn_iGetPacketsSent() const { return m_iPacketBatches; }
    bool m_fn_bIsTicking() const;
    IRS2_CRaceEvents *m_fn_poGetEvents() const { return m_poEvents; }
    StageData *m_fn_poGetStage() const { return m_poStage; }
    static const IRS2_SGearing &s_fn_roGetGearing() { return s_oGearing; }
    // One packet of a due batch (ids 0 infos, 1 positions, 2 vehicles and weather, 3 camera),
    // sent to the remote viewers or written for a local one and handed to its client.
    virtual void m_fn_vEmitPacket(i32x _iPacketId, bool _bLastOfBatch, i32x _iRemoteClients);
    // Remote viewers counted for the packet period (the actor server's users; tests set it).
    virtual i32x m_fn_iGetNumRemoteClients() const { return m_fn_iGetNumActors(); }

    // The four packets, built by a race kind that runs in real time (null otherwise).
    CInRacePacket *m_a4_poPackets[4] = {};

    // The process-wide gear tables.
    static i32x s_a50_iCadence[50];
    static i32x s_a3_a10_iSprockets[3][10];
    static i32x s_a3_a2_iChainrings[3][2];

protected:
    // Reading the riders, called by every race kind's constructor once its managers exist.
    void m_fn_vReadCyclists();
    // Race kinds that ride in real time check their route here: false (logged) when it cannot be raced.
    bool m_fn_bCheckRealTimeRoute() const;
    // The four packets of a race ridden in real time, from the memory block, with every rider
    // and vehicle registered: the race kind's infos packet, positions, vehicles and weather, cameras.
    void m_fn_vCreatePackets(CCyclistInfosPacket *_poInfos);
    // Race time along the route, recorded up to the rider furthest along.
    void m_fn_vRecordRaceTimeTrack();
    // Wind, rain and snow advance.
    void m_fn_vAdvanceWeather(f32x _fDt);

    IRS2_CVehiculeManager *m_a2_poVehicules[2] = {nullptr, nullptr};
    IRS2_CIncidentGenerator *m_poFallGenerator = nullptr;
    IRS2_CIncidentGenerator *m_poFlatTireGenerator = nullptr;

    Mem_CBlock *m_poMemBlock;
    RegSlot(PhysicTick) m_oPhysicTick;
    DBS_CDatabase *m_poDatabase;
    // A one-column accessor read every step, kept for the race: built again when the database,
    // or the table it holds for the id, changed (the database needs to be set).
    static DBS_CAccessor &s_fn_roKeptAccessor(std::unique_ptr<DBS_CAccessor> &_rpoKept, DBS_CDatabase *_poDatabase, i32x _iId);
    mutable std::unique_ptr<DBS_CAccessor> m_poWeatherCodeAccessor;
    i32x m_iStageId;
    i32x m_iRaceId;
    i32x m_iProfileKind;
    i32x m_eRuleType_Race;
    i32x m_iRaceForm;
    bool m_bFirstStage;
    bool m_bEndOfTour = false;
    bool m_bNationalTeams;
    f32x m_fPacketPeriod;
    f32x m_fPacketTime;
    bool m_bFirstTick;
    // Odd while a tick runs, counted up as each tick starts and ends: what is read once for the
    // tick is kept under it and read again outside one.
    ui32x m_uiTickSerial = 0;
    // The time factor the tick scaled its step with, while the update it called may take it
    // (asked again with nothing changed in between, the factor answers the same).
    bool m_bTickTimeFactorHeld = false;
    f32x m_fTickTimeFactor = 1.0f;
    i32x m_iPacketBatches;
    IRS2_CAbstractCyclistManager *m_poCyclistManager;
    IRS2_CTeamManager *m_poTeamManager;
    IRS2_CSprintManager *m_poSprintManager;
    IRS2_CRaceEvents *m_poEvents;
    IRS2_CWind *m_poWind;
    IRS2_CRain *m_poRain;
    IRS2_CSnow *m_poSnow;
    IRS2_SClassificationBlock *m_poClassifications;
    IRS2_CRoadEdge m_oLeftEdge;
    IRS2_CRoadEdge m_oRightEdge;
    StageData *m_poStage;
    CSpline *m_poSpline;
    CBonusSprint *m_poSprintBonus;
    f32x m_fRaceTime;
    f32x m_fRaceSpeed;
    f32x m_fRandomDraw;
    f32x m_fRandomCountdown;
    f32x m_fBandwidth;
    InRaceServer_C_eRunningMode m_eRunningMode;
    CInRaceClientInterface *m_poClientRace;
    i32x m_bQuickSimulation;
    f32x m_fFloatSetting;
    i32x m_bNormalSpeedOnEvents;
    i32x m_bFlag;

    static IRS2_SGearing s_oGearing;

private:
    // The neighbours the vehicles and the road edges find among themselves. Every group's search
    // ends with the same vehicles and edges, so within one step of the offset cache they are
    // measured once and reused while none of them has moved.
    struct SNeighbourTail
    {
        static constexpr i32x MAX_ACTORS = 16;
        struct SActor
        {
            IRS2_CSplineActor *m_poActor;
            f32x m_fPosition;
            f32x m_fLine;
            f32x m_a4_fExtent[4];
            i32x m_iIndex;
            eSplineActorKind m_eKind;
        };
        struct SSlot
        {
            IRS2_CSplineActor *m_poOther;
            f32x m_fMeasure; // 40000: empty
        };
        ui32x m_uiStep = 0;
        i32x m_iCount = -1; // -1: nothing kept
        SActor m_a16_oActors[MAX_ACTORS];
        SSlot m_a16_a4_oSlots[MAX_ACTORS][4];
    };
    // Measures the vehicles and edges closing the list among themselves, or reuses the last
    // measure; false when they cannot be kept (too many, or one outside the offset cache).
    bool m_fn_bMeasureNeighbourTail(IRS2_CSplineActor *const *_ppoTail, i32x _iCount);

    SNeighbourTail m_oNeighbourTail;

    void m_fn_vReadProfile();
    void m_fn_vReadSprints();
    void m_fn_vReadClassifications();
    static IRS2_SClassificationBlock *s_fn_poBlock(IRS2_SClassificationBlock *_poTable, i32x _iType);
};

inline f32x IRS2_CAbstractRace::m_fn_fGetRouteStart() const
{
    return m_poSpline && !m_poSpline->m_vecRaceMarks.empty() ? m_poSpline->m_vecRaceMarks.front() : 0.0f;
}

inline bool IRS2_CAbstractRace::m_fn_bHasPavedSections() const { return m_poStage && m_poStage->fnHasPavedSections(); }
