// The game manager: one per game. It owns the calendar and turns it a day at a time, firing the
// calendar signals to which the game mode connected its season processes; it chooses, prepares
// and ends the raced stages; and it offers its 36 named functions through the registry.
// A game mode derives from it and decides the teams per race and which stages are raced.
#pragma once
#include "basic/RegSignal.h"
#include "basic/SystemTime.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "gamemanager/Common.h"
#include "gamemanager/CyclistDiscussion.h"
#include "gamemanager/CyclistMoral.h"
#include "gamemanager/GameProcess.h"
#include "gamemanager/NewsBuilder.h"
#include "gamemanager/Roster.h"
#include <memory>

// Game modes (game-state column 0x3601).
enum
{
    GM2_MODE_Career = 1,
    GM2_MODE_Race = 2,
    GM2_MODE_Classic = 3,
    GM2_MODE_Season = 4,
    GM2_MODE_Classic2 = 5
};

#define DYN_team_LOOSER_TEAM 61
#define DYN_team_YOUNG_FREE_RIDERS 62
#define STA_UCI_class_WorldChampionship 12
#define STA_UCI_class_WorldChampionshipITT 13
// The team-race search key is race x 1000 + team.
#define GM2_MAX_TEAM_ID 999

class GM2_CAbstractGameManager
{
public:
    explicit GM2_CAbstractGameManager(DBS_CDatabase *_poDatabase);
    virtual ~GM2_CAbstractGameManager();
    GM2_CAbstractGameManager(const GM2_CAbstractGameManager &) = delete;
    GM2_CAbstractGameManager &operator=(const GM2_CAbstractGameManager &) = delete;

    // Virtual operations, in slot order: the base has the first two, every mode adds the rest.
    virtual i32x CyclistWithdrawal(i32x _iCyclist, i32x _iRace, i32x _iStage);
    virtual i32x UpdateCyclistState();
    virtual i32x GetMaxTeamForRace(i32x _iRace) = 0;
    virtual bool m_fn_bIsStagePlayable(i32x _iStage) = 0;

    // Day turn (the integer is not read) and its guarded entry for the shell and the scripts.
    static void m_fn_vRun(GM2_CAbstractGameManager *_poManager, i32x _iValue);
    void m_fn_vSafeRun(i32x _iValue);
    bool m_fn_bGetLock() const { return m_iLock > 0; }
    void m_fn_vFireCalendarTurns(const Timer_CTime &_roNewDate);

    // Stage flow.
    bool m_fn_bIsRaceDateReached();
    void m_fn_vBuildRaceStructure();
    void m_fn_vInit();
    void m_fn_vSafePrepareStage();
    static void m_fn_vPrepareStage(GM2_CAbstractGameManager *_poManager);
    void m_fn_vPrestage();
    void m_fn_vEndStage(void *_pRaceResult, i32x _iRaceValue, void *_pGameObject);
    bool m_fn_bIsGameOver();
    void m_fn_vSubscribeTeamsToCurrentRace(i32x _iKind, i32x _iDivision);

    // Registry functions (bodies of the calendar, the stage flow and the tables).
    DBS_CDatabase *GetGameManagerDB() { return m_poDatabase; }
    void SetGameManagerDB(DBS_CDatabase *_poDatabase) { m_poDatabase = _poDatabase; }
    f32x GetRendement(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage, f32x _fCharac, i32x _iNoBonus);
    f32x GetRendementEndurance(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage, i32x _iNoBonus);
    f32x GetCharacWithRendement(f32x _fCharac, f32x _fRendement);
    f32x GetCharacWithMoral(f32x _fCharac, f32x _fMoral);
    f32x GetCyclistCaracWithForme(i32x _iCarac, i32x _iCyclist);
    i32x SetCyclistCarac(i32x _iCarac, i32x _iCyclist, f32x _fValue);
    i32x GetManagerCarac(i32x _iCarac, i32x _iTeam);
    f32x GetCyclistGrilleSalaire(i32x _iCyclist, i32x _iTeam);
    void UpdateTeamRaceParticipation();
    i32x FireUpdateCyclistState() { return UpdateCyclistState(); }
    i32x FireGetMaxTeamForRace(i32x _iRace) { return GetMaxTeamForRace(_iRace); }
    void UpdateRaceDate(i32x _iNumStages);
    void InitRaceDate(i32x _iYearOffset);
    i32x FireCyclistWithdrawal(i32x _iCyclist, i32x _iRace, i32x _iStage) { return CyclistWithdrawal(_iCyclist, _iRace, _iStage); }
    i32x IsInNoParticipationList(i32x, i32x) { return 0; }
    const char *GetLocalizedKey(i32x) { return "no string..."; }
    void SetRoster(i32x _iRace, i32x _iTeam, GM2_CRoster *_poRoster);
    GM2_CRoster *GetRoster(i32x _iRace, i32x _iTeam);
    void SetRoster2(i32x _iTeamRace, GM2_CRoster *_poRoster);
    GM2_CRoster *GetRoster2(i32x _iTeamRace);
    void SetInvitationState(i32x _iTeam, i32x _iRace, i32x _iState);
    i32x GetInvitationState(i32x _iTeam, i32x _iRace);
    void SubscribeTeams(i32x _iRace, i32x _iKind, i32x _iDivision);
    void SelectStartDate(i32x _iDay, i32x _iMonth, i32x _iYear);
    i32x GetCurrentYear() { return m_oCalendar.m_fn_iGetYear(); }
    i32x GetCurrentMonth() { return m_oCalendar.m_fn_iGetMonth(); }
    i32x GetCurrentDay() { return m_oCalendar.m_fn_iGetYDay(); }
    i32x GetCurrentDate() { return m_oCalendar.m_fn_iGetTime(); }
    i32x GetGameMode();
    i32x GetCurrentRaceID();
    i32x GetCurrentStageID();
    i32x GetCyclistCurrentStageID(i32x _iCyclist);
    i32x GetNumCyclistsInTeam(i32x _iTeam);
    DBS_CDatabase *GetClientDB() { return m_poDatabase; }

    // The key of the team-race row of a pair, -1 when none.
    i32x m_fn_iFindTeamRace(i32x _iTeam, i32x _iRace);

    // Calendar signals, each "NoName-Signal", in this order.
    GM2_CSignalVoid InitSignal;
    GM2_CSignalVoid SpareSignal;
    GM2_CSignalVoid InterSeasonSignal;
    GM2_CSignalVoid EndOfSeasonSignal;
    GM2_CSignalRaceStage PrepareRaceSignal;
    GM2_CSignalId PrepareStageSignal;
    GM2_CSignalId PreStageSignal;
    GM2_CSignalId PreStageRaceSignal;
    GM2_CSignalEndStage EndStageSignal;
    GM2_CSignalId AfterEndStageSignal;
    GM2_CSignalDate DaySignal;
    GM2_CSignalDate WeekTurn;
    GM2_CSignalDate MonthTurn;
    GM2_CSignalDate YearTurn;

    const Timer_CTime &m_fn_roGetCalendar() const { return m_oCalendar; }
    i32x m_fn_iGetNextStageSortedIndex() const { return m_iNextStageSortedIndex; }
    i32x m_fn_iGetLastPreparedIndex() const { return m_iLastPreparedIndex; }
    i32x m_fn_iGetNumStages() const;
    // Key of the stage at a position in date order, 0 outside the stages.
    i32x m_fn_iGetStageAt(i32x _iSortedIndex) const;
    bool m_fn_bGetRaceStart() const { return m_bRaceStart; }
    void m_fn_vSetRaceStart(bool _bRaceStart) { m_bRaceStart = _bRaceStart; }
    bool m_fn_bGetJumpToRaceDate() const { return m_bJumpToRaceDate; }
    void m_fn_vSetJumpToRaceDate(bool _bJump) { m_bJumpToRaceDate = _bJump; }

    // Set by the program when it was started with "-launchdebugrace": the manager then answers
    // "GetClientDB" itself.
    static bool s_bLaunchDebugRace;

protected:
    // Time value of a stage day at 12:00 in a year.
    static i32x s_fn_iGetStageDate(i32x _iDay, i32x _iMonth, i32x _iYear);
    i32x m_fn_iGetStageDateForYear(i32x _iStage, i32x _iYear);
    // Deletes the team-race and leader-programme rows and clears the races' inscriptions.
    void m_fn_vYearlyCleanUp();
    void m_fn_vSendSynchronization();
    i32x m_fn_iGetGameState(i32x _iColumn);
    void m_fn_vSetGameState(i32x _iColumn, i32x _iValue);
    void m_fn_vReselectStages();
    // The sorted index of a stage key, -1 when the key is no stage.
    i32x m_fn_iGetStageSortedIndex(i32x _iStage) const;
    // The next index (after _iFrom, wrapping) whose stage is playable; -1 after one whole cycle.
    i32x m_fn_iFindPlayable(i32x _iFrom);
    bool m_fn_bIsTeamRaceSubsetReady() const { return m_poTeamRaceSubset != nullptr; }
    // Stage bonus of a rider on a stage, and the recuperation added from a race's second stage.
    f32x m_fn_fGetStageBonus(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage);
    bool m_fn_bCheckTeamId(i32x _iTeam, const char *_szWhere);

    // The 36 registry functions.
    RegSlot(GetGameManagerDB) m_oSlotGetGameManagerDB;
    RegSlot(SetGameManagerDB) m_oSlotSetGameManagerDB;
    RegSlot(GetRendement) m_oSlotGetRendement;
    RegSlot(GetRendementEndurance) m_oSlotGetRendementEndurance;
    RegSlot(GetCharacWithRendement) m_oSlotGetCharacWithRendement;
    RegSlot(GetCharacWithMoral) m_oSlotGetCharacWithMoral;
    RegSlot(GetCyclistCaracWithForme) m_oSlotGetCyclistCaracWithForme;
    RegSlot(SetCyclistCarac) m_oSlotSetCyclistCarac;
    RegSlot(GetManagerCarac) m_oSlotGetManagerCarac;
    RegSlot(GetCyclistGrilleSalaire) m_oSlotGetCyclistGrilleSalaire;
    RegSlot(UpdateTeamRaceParticipation) m_oSlotUpdateTeamRaceParticipation;
    RegSlot(UpdateCyclistState) m_oSlotUpdateCyclistState;
    RegSlot(GetMaxTeamForRace) m_oSlotGetMaxTeamForRace;
    RegSlot(UpdateRaceDate) m_oSlotUpdateRaceDate;
    RegSlot(InitRaceDate) m_oSlotInitRaceDate;
    RegSlot(CyclistWithdrawal) m_oSlotCyclistWithdrawal;
    RegSlot(IsInNoParticipationList) m_oSlotIsInNoParticipationList;
    RegSlot(GetLocalizedKey) m_oSlotGetLocalizedKey;
    RegSlot(SetRoster) m_oSlotSetRoster;
    RegSlot(GetRoster) m_oSlotGetRoster;
    RegSlot(SetRoster2) m_oSlotSetRoster2;
    RegSlot(GetRoster2) m_oSlotGetRoster2;
    RegSlot(SetInvitationState) m_oSlotSetInvitationState;
    RegSlot(GetInvitationState) m_oSlotGetInvitationState;
    RegSlot(SubscribeTeams) m_oSlotSubscribeTeams;
    RegSlot(SelectStartDate) m_oSlotSelectStartDate;
    RegSlot(GetCurrentYear) m_oSlotGetCurrentYear;
    RegSlot(GetCurrentMonth) m_oSlotGetCurrentMonth;
    RegSlot(GetCurrentDay) m_oSlotGetCurrentDay;
    RegSlot(GetCurrentDate) m_oSlotGetCurrentDate;
    RegSlot(GetGameMode) m_oSlotGetGameMode;
    RegSlot(GetCurrentRaceID) m_oSlotGetCurrentRaceID;
    RegSlot(GetCurrentStageID) m_oSlotGetCurrentStageID;
    RegSlot(GetCyclistCurrentStageID) m_oSlotGetCyclistCurrentStageID;
    RegSlot(GetNumCyclistsInTeam) m_oSlotGetNumCyclistsInTeam;
    RegSlot(GetClientDB) m_oSlotGetClientDB;

    // The common rules and the news builder.
    GM2_CCommon m_oCommon;
    GM2_CNews m_oNews;
    // The morale and the discussion components.
    std::unique_ptr<GM2_CCyclistMoral> m_poCyclistMoral;
    std::unique_ptr<GM2_CCyclistDiscussion> m_poCyclistDiscussion;
    // The classification process: created here once it exists; null until then.
    GM2_CGameProcess *m_poClassification;
    // Set by the modes that create these processes; the race structure skips them while null.
    GM2_CGameProcess *m_poFindLeaderTypes;
    GM2_CGameProcess *m_poProgramLeader;

    DBS_CDatabase *m_poDatabase;
    bool m_bRaceStart;
    bool m_bJumpToRaceDate;
    i32x m_iLock;
    Timer_CTime m_oCalendar;
    i32x m_iLastPreparedIndex;
    i32x m_iNextStageSortedIndex;

    std::unique_ptr<DBS_CDatabaseSubset> m_poStageSubset;
    DBS_CAccessor m_oStageDate;
    std::unique_ptr<DBS_CDatabaseSubset> m_poTeamRaceSubset;
    DBS_CAccessor m_oTeamRaceTeam;
    DBS_CAccessor m_oTeamRaceRace;
    DBS_CAccessor m_oTeamRaceState;
    DBS_CAccessor m_oTeamRaceRoster;

    // The roster that GetRoster and GetRoster2 refill on every call.
    GM2_CRoster m_oSharedRoster;
};

// The national team of every rider not retired, from his country.
void fn_vFillNationalTeams();
// Sends the database's changes to the network clients; nothing for a local game.
void fn_vSendSynchronization(DBS_CDatabase *_poDatabase);
