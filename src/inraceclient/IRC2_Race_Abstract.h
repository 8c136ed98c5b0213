// The client race: the race view of one stage that a race server runs. It owns the riders with
// their manager, teams and sprints, the four client packets and what they bring, and the
// line-up; it is an actor client for a remote server and a client interface for a server in
// the same program. It also owns the race world, the race camera, the sounds and the podium
// ceremony (IRC2_Podium.cpp).
#pragma once
#include "basic/RegSignal.h"
#include "engine/animation/NiKFMActorManager.h"
#include "inraceclient/IRC2_Camera.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include "inraceclient/IRC2_Sprint.h"
#include "inraceclient/IRC2_World.h"
#include "inraceserver/CameratInfosPacket.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/PositionPacket.h"
#include "net/Net_Actor.h"
#include <string>
#include <vector>

class CGameWorld;
class CSpline;
class CSplineInfo;
class StageData;
class IRS2_CAbstractRace;
class Sound_CMultiAPI;
class Mem_CBlock;
class IRC2_CSound;

enum InRaceClient_eMode : i32x
{
    InRaceClient_eMode_Waiting = 0,
    InRaceClient_eMode_Running = 1,
    InRaceClient_eMode_Stopped = 2,
    InRaceClient_eMode_Podium = 3,
    InRaceClient_eMode_Number = 4
};
extern const char *const g_a4_szInRaceClientModeName[InRaceClient_eMode_Number];

// The jersey holders, in the order the line-up finds and logs them.
enum : i32x
{
    IRC2_JERSEY_GENERAL = 0,
    IRC2_JERSEY_POINTS,
    IRC2_JERSEY_MOUNTAINS,
    IRC2_JERSEY_YOUNG,
    IRC2_JERSEY_PROTOUR,
    IRC2_JERSEY_CONTINENTAL,
    IRC2_NUM_JERSEY_HOLDERS
};

// What the program's command line and options decide for the client race. The game object
// points the texture mode at its program-wide switch; until then the race keeps its own.
struct IRC2_SClientSwitches
{
    i32x *m_pbSharedTeamTextures = nullptr;
    i32x m_bTestJersey = 0; // "-testmaillot"
    i32x m_bMassiveAd = 0;  // "-massivead"
};

// A rider's champion marks as the line-up reads them (already filtered by the race's category).
struct IRC2_SChampionMarks
{
    i32x m_bWorld = 0;
    i32x m_bWorldTimeTrial = 0;
    i32x m_bNational = 0;
    i32x m_bFormerWorld = 0;
    i32x m_bFormerNational = 0;
    i32x m_bFormerWorldTimeTrial = 0;
};

// The jersey kind of a rider from the six holders and its marks (first match wins); category
// 12 and 13 races force the team jersey afterwards. The log line of the kind is written.
i32x IRC2_fn_iChooseJerseyKind(i32x _iKey, const i32x *_a6_iHolders, const IRC2_SChampionMarks &_roMarks, i32x _iCategory,
                               const char *_szLastName, const char *_szCountry);
// The marks that count in a race of a category, for a time trial or not.
IRC2_SChampionMarks IRC2_fn_oFilterMarks(const IRC2_SChampionMarks &_roMarks, i32x _iCategory, i32x _bTimeTrial);
// "-testmaillot": jerseys by rider key; fills the holders and the marks for that rider.
void IRC2_fn_vTestJersey(i32x _iKey, i32x *_a6_iHolders, IRC2_SChampionMarks &_roMarks);

// The jersey texture mode: 1 for one texture per team (the game's switch once it points at it).
i32x &fn_riSharedTeamTextures();

// The file path of a texture identifier of the client database ("%s/%s" of its folder and
// file name); one static buffer overwritten by the next call; empty when the path does not fit.
const char *fn_szGetTexturePath(i32x _iTextureId);

class IRC2_CAbstractRace : public ActorClient, public CWeatherInterface, public CInRaceClientInterface, public CPacketListener
{
public:
    IRC2_CAbstractRace(CGameWorld *_poGameWorld, StageData *_poStage, CSpline *_poSpline, i32x _iStageKey, i32x _iStageType,
                       Net_CManager *_poNetManager, IRS2_CAbstractRace *_poLocalServer, Sound_CMultiAPI *_poSoundDevice,
                       ui32x _uiServerPort = NETACTOR_SERVER_PORT, ui32x _uiClientPort = NETACTOR_CLIENT_PORT);
    ~IRC2_CAbstractRace() override;
    IRC2_CAbstractRace(const IRC2_CAbstractRace &) = delete;
    IRC2_CAbstractRace &operator=(const IRC2_CAbstractRace &) = delete;

    static IRC2_SClientSwitches s_oSwitches;
    // The game world's root node, null when none (the game world answers it once it exists).
    typedef NiNode *(*GetGameRootFunction)(CGameWorld *_poGameWorld);
    static GetGameRootFunction s_pfnGetGameRoot;
    // The game world's main camera, which the race camera drives (null when none).
    typedef NiCamera *(*GetMainCameraFunction)(CGameWorld *_poGameWorld);
    static GetMainCameraFunction s_pfnGetMainCamera;
    // Gives the game world its point of interest and race-camera reference (null and the
    // origin at destruction).
    typedef void (*SetRaceCameraFunction)(CGameWorld *_poGameWorld, IRC2_CCamera *_poCamera, const NiPoint3 &_roPointOfInterest);
    static SetRaceCameraFunction s_pfnSetRaceCamera;
    // The newspaper picture of a camera ("TakeJournalScreenShot"); 1 when it was saved.
    typedef i32x (*TakeJournalScreenShotFunction)(NiCamera *_poCamera, const char *_szFile);
    static TakeJournalScreenShotFunction s_pfnTakeJournalScreenShot;
    // The stage's forest controller, when the landscape has one, takes the camera every frame.
    typedef void (*SetForestCameraFunction)(NiCamera *_poCamera);
    static SetForestCameraFunction s_pfnSetForestCamera;
    // The game world's podium flag, set while the podium is shown.
    typedef void (*SetPodiumModeFunction)(CGameWorld *_poGameWorld, i32x _bPodium);
    static SetPodiumModeFunction s_pfnSetPodiumMode;
    // Told each step of the frame update as it starts (1 to 18); a diagnostic hook.
    typedef void (*FrameTraceFunction)(i32x _iStep);
    static FrameTraceFunction s_pfnFrameTrace;

    void m_fn_vSetMode(InRaceClient_eMode _eMode);
    InRaceClient_eMode m_fn_eGetMode() const { return m_eMode; }
    void m_fn_vStartHandshake(const char *_szServerAddress, const char *_szLogin);

    // CWeatherInterface: the server writes, the view reads.
    f32x m_fn_fGetRainIntensity() override { return m_fRainIntensity; }
    f32x m_fn_fGetSnowIntensity() override { return m_fSnowIntensity; }
    CVector &m_fn_vGetWind(CVector &_roWind) override { return _roWind = m_oWind; }
    i32x m_fn_iGetWinningCyclist() override { return m_iWinningCyclist; }
    void m_fn_vSetRainIntensity(f32x _fIntensity) override { m_fRainIntensity = _fIntensity; }
    void m_fn_vSetSnowIntensity(f32x _fIntensity) override { m_fSnowIntensity = _fIntensity; }
    void m_fn_vSetWind(const CVector &_roWind) override { m_oWind = _roWind; }
    void m_fn_vSetWinningCyclist(i32x _iCyclist) override { m_iWinningCyclist = _iCyclist; }

    // CInRaceClientInterface.
    void m_fn_vDetachServer() override;
    CCyclistInfosPacket *m_fn_poGetCyclistInfosPacket() override { return m_poCyclistInfosPacket; }
    CPositionPacket *m_fn_poGetPositionPacket() override { return m_poPositionPacket; }
    CPositionAndWeatherPacket *m_fn_poGetPositionAndWeatherPacket() override { return m_poVehiclePacket; }
    CCameratInfosPacket *m_fn_poGetCameraPacket() override { return m_poCameraPacket; }

    // CPacketListener.
    void m_fn_vOnPacketRead(i32x _iPacketId) override;

    // ActorClient: a packet arrived from the network.
    void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) override;
    void m_fn_vOnNetPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount);

    CInRacePacket *m_fn_poGetPacket(i32x _iPacketId);
    void m_fn_vInitPackets(IRS2_CAbstractRace *_poLocalServer);
    void m_fn_vInitCyclistPositions();

    // The derivations the frame update runs for every rider.
    void m_fn_vUpdateEffort(IRC2_CCyclist *_poCyclist, f32x _fSlope);
    void m_fn_vUpdateStyle(IRC2_CCyclist *_poCyclist, f32x _fHeartRate);
    void m_fn_vSortCyclists();

    // The frame: the pre-render handler and the update, the keys, the screenshot.
    i32x m_fn_iPreRenderTick(f32x _fDt);
    using ActorClient::m_fn_vUpdate;
    void m_fn_vUpdate(f32x _fDt, NiCamera *_poCamera, IRC2_CCyclist *_poActive, i32x _bMarkers);
    i32x m_fn_iOnKeyUp(i32x _iKey);
    void m_fn_vRequestScreenShot(f32x _fA, f32x _fB, f32x _fC, const char *_szFile);
    void m_fn_vTakeScreenShot();

    // Selection and picking for the scripts.
    i32x m_fn_iHighlightCyclist(i32x _iX, i32x _iY);
    i32x m_fn_iPickCyclist(i32x _iX, i32x _iY);
    void m_fn_vSelectCyclistsInWindow(i32x _iX1, i32x _iY1, i32x _iX2, i32x _iY2);
    i32x m_fn_iGetSelectionBitField() const;
    void m_fn_vSetSelectionBitField(i32x _iBits);
    void m_fn_vSetUserTeam(IRC2_CTeam *_poTeam) { m_poUserTeam = _poTeam; }
    IRC2_CTeam *m_fn_poGetUserTeam() const { return m_poUserTeam; }
    const std::vector<IRC2_CCyclist *> &m_fn_roGetSelection() const { return m_vecSelection; }
    void m_fn_vSelect(IRC2_CCyclist *_poCyclist);
    // The depth in [0, 1] of a world point for a camera.
    static f32x s_fn_fGetZBufferDepth(const NiCamera *_poCamera, const NiPoint3 &_roPoint);

    // The podium flag freezes the race.
    void m_fn_vSetPodiumShown(i32x _bShown) { m_bPodiumShown = _bShown; }
    i32x m_fn_bIsPodiumShown() const { return m_bPodiumShown; }

    // The podium ceremony: the stage's podium scene with a rider and two hostesses.
    void m_fn_vShowPodium();
    void m_fn_vHidePodium();
    void m_fn_vPodiumSetCyclist(i32x _iKey, i32x _iType);
    void m_fn_vUpdatePodium(f32x _fDt);
    void m_fn_vDressPodiumCyclist(IRC2_CCyclist *_poCyclist, i32x _iType);
    i32x m_fn_iGetPodiumCamera() const { return m_iPodiumCamera; }
    IRC2_CCyclist *m_fn_poGetPodiumCyclist() const { return m_poPodiumCyclist; }
    NiKFMActorManager *m_fn_poGetPodiumFigure() const { return m_spPodiumCyclist; }
    NiKFMActorManager *m_fn_poGetPodiumHostess(i32x _i) const { return _i == 0 || _i == 1 ? m_a2_spHostess[_i] : nullptr; }
    // How many times the figures were loaded (once per client race).
    i32x m_fn_iGetPodiumLoads() const { return m_iPodiumLoads; }

    // The line-up.
    void m_fn_vInitJerseyHolders();
    void m_fn_vInitTeamsAndCyclists();
    void m_fn_vInitCyclistEquipment();
    void m_fn_vPrepareCyclistNodes();

    // Accessors.
    IRC2_CCyclistManager &m_fn_roGetCyclistManager() { return m_oCyclistManager; }
    const std::vector<IRC2_CTeam *> &m_fn_roGetTeams() const { return m_vecTeams; }
    IRC2_CSprintManager &m_fn_roGetSprints() { return m_oSprints; }
    const IRC2_CSprintManager &m_fn_roGetSprints() const { return m_oSprints; }
    i32x m_fn_iGetNumCyclists() const { return m_oCyclistManager.m_fn_iGetNumCyclists(); }
    IRC2_CCyclist *m_fn_poGetCyclist(i32x _iIndex) const { return m_oCyclistManager.m_fn_poGetCyclist(_iIndex); }
    i32x m_fn_iGetStageRuleType() const { return m_iStageRuleType; }
    i32x m_fn_iGetStageKey() const { return m_iStageKey; }
    i32x m_fn_iGetStageType() const { return m_iStageType; }
    CSpline *m_fn_poGetSpline() const { return m_poSpline; }
    DBS_CDatabase *m_fn_poGetClientDatabase() const { return m_poClientDatabase; }
    f32x m_fn_fGetRaceTime() const { return m_fLatestRaceTime; }
    f32x m_fn_fGetTimeFactor() const { return m_fTimeFactor; }
    // The packets bring the time factor; a replay or a test may set it.
    void m_fn_vSetTimeFactor(f32x _fFactor) { m_fTimeFactor = _fFactor; }
    f32x m_fn_fGetPacketTime(i32x _iPacketId) const { return _iPacketId >= 0 && _iPacketId < 4 ? m_a4_fPacketTime[_iPacketId] : 0.0f; }
    ui32x m_fn_uiGetReceivedPackets() const { return m_uiReceivedPackets; }
    IRS2_CAbstractRace *m_fn_poGetLocalServer() const { return m_poLocalServer; }
    Mem_CBlock *m_fn_poGetMemBlock() const { return m_poMemBlock; }
    CSplineInfo *m_fn_poGetZoneInfo() const { return m_poZoneInfo; }
    const i32x *m_fn_piGetJerseyHolders() const { return m_a6_iJerseyHolders; }
    i32x m_fn_iGetNumVehicles() const { return m_oInRaceWorld.m_fn_iGetNumVehicles(); }
    IRC2_CWorld &m_fn_roGetWorld() { return m_oInRaceWorld; }
    Sound_CMultiAPI *m_fn_poGetSoundDevice() const { return m_poSoundDevice; }
    StageData *m_fn_poGetStage() const { return m_poStage; }
    IRC2_CSound *m_fn_poGetSound() const { return m_poSound; }
    f32x m_fn_fGetClientClock() const { return m_fClientClock; }
    i32x m_fn_bIsScreenShotPending() const { return m_bScreenShotPending; }
    // Gives every geometry of the subtree without a material a white one; the count given.
    static i32x fn_iGiveDefaultMaterial(NiAVObject *_poObject);

    i32x m_bCelebrationStarted = 0;
    // The race camera; its target is the rider it follows, none while the line-up is empty.
    IRC2_CCamera m_oCamera;
    std::vector<i32x> m_vecGlassesDraws; // glasses variant per rider, in rider order

    static i32x s_fn_iComputeStageRuleType(i32x _iReliefType, bool _bPaved);
    // The code of a sprint type text in table 0xC7 (exact text), 8 when none matches.
    static i32x s_fn_iGetSprintTypeCode(DBS_CDatabase *_poDatabase, const char *_szType);

private:
    void m_fn_vBuildSprintList();
    void m_fn_vCreatePackets();
    void m_fn_vDeletePackets();
    i32x m_fn_iPhysicTick(f32x) { return 0; }
    i32x m_fn_iTakeScreenShot(f32x _fA, f32x _fB, f32x _fC, const char *_szFile)
    {
        m_fn_vRequestScreenShot(_fA, _fB, _fC, _szFile);
        return 0;
    }
    void m_fn_vPlaceCyclist(IRC2_CCyclist *_poCyclist, NiCamera *_poCamera, f32x _fDt, f32x _fPreviousTime);
    void m_fn_vPoseCyclist(i32x _iIndex, IRC2_CCyclist *_poCyclist, f32x _fDt);
    void m_fn_vReleasePodium();
    NiNode *m_fn_poGetGameRoot() const;
    void m_fn_vUseMarker(i32x _iKind, IRC2_CCyclist *_poCyclist, const NiPoint3 &_roPoint, const NiMatrix3 &_roRotation);

    IRC2_CCyclistManager m_oCyclistManager;
    std::vector<IRC2_CTeam *> m_vecTeams;
    IRC2_CSprintManager m_oSprints;
    StageData *m_poStage;
    CSpline *m_poSpline;
    ui32x m_uiReceivedPackets = 0;
    CCyclistInfosPacket *m_poCyclistInfosPacket = nullptr;
    CPositionPacket *m_poPositionPacket = nullptr;
    CPositionAndWeatherPacket *m_poVehiclePacket = nullptr;
    CCameratInfosPacket *m_poCameraPacket = nullptr;
    f32x m_a4_fPacketTime[4] = {};
    f32x m_fLatestRaceTime = 0.0f;
    f32x m_fTimeFactor = 0.0f;
    CVector m_oWind{0.0f, 0.0f, 0.0f};
    f32x m_fRainIntensity = 0.0f;
    f32x m_fSnowIntensity = 0.0f;
    i32x m_bScreenShotPending = 0;
    f32x m_a3_fScreenShot[3] = {};
    std::string m_oScreenShotFile;
    i32x m_iWinningCyclist = RACEPACKET_NO_CYCLIST;
    InRaceClient_eMode m_eMode = InRaceClient_eMode_Waiting;
    Mem_CBlock *m_poMemBlock = nullptr;
    IRC2_CWorld m_oInRaceWorld;
    CSplineInfo *m_poZoneInfo = nullptr;
    IRS2_CAbstractRace *m_poLocalServer;
    CGameWorld *m_poGameWorld;
    Sound_CMultiAPI *m_poSoundDevice = nullptr;
    i32x m_iStageType;
    i32x m_iStageKey;
    i32x m_iStageRuleType = 0;
    f32x m_fClientClock = 0.0f;
    i32x m_a6_iJerseyHolders[IRC2_NUM_JERSEY_HOLDERS] = {};
    i32x m_bPodiumShown = 0;
    IRC2_CCyclist *m_poPodiumCyclist = nullptr;
    i32x m_iPodiumCamera = -1;
    i32x m_iPodiumLoads = 0;
    // The ten podium references: the rider figure and its root, the podium node, the rider's
    // dummy, and each hostess with her root and dummy.
    NiKFMActorManagerPtr m_spPodiumCyclist;
    NiAVObjectPtr m_spPodiumCyclistRoot;
    NiNodePtr m_spPodiumNode;
    NiAVObjectPtr m_spPodiumCyclistDummy;
    NiKFMActorManagerPtr m_a2_spHostess[2];
    NiAVObjectPtr m_a2_spHostessRoot[2];
    NiAVObjectPtr m_a2_spHostessDummy[2];
    IRC2_CTeam *m_poUserTeam = nullptr;
    IRC2_CSound *m_poSound = nullptr;
    i32x m_a3_iMarkersUsed[3] = {};
    std::vector<IRC2_CCyclist *> m_vecSelection;
    DBS_CDatabase *m_poClientDatabase = nullptr;
    bool m_bPacketState = false;
    RegSlot(PreRenderTick) m_oSlotPreRenderTick;
    RegSlot(PhysicTick) m_oSlotPhysicTick;
    RegSlot(KeyUp) m_oSlotKeyUp;
    RegSlot(TakeFirstCyclistScreenShot) m_oSlotTakeScreenShot;
};

// The client race being watched, null when none.
extern IRC2_CAbstractRace *g_poInRaceClient;
