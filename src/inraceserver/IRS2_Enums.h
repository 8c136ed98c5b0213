// The race server's enumerations with their tables of value names (for the log and for
// diagnostics), its units and its capacities. Values are fixed: packets, rule tables and the
// database carry them as numbers.
#pragma once
#include "platform/Types.h"

// Efforts are percentages of the rider's normal maximum; bursts go up to 160 and the stop
// power brakes to a standstill.
#define IRS2_CAbstractCyclist_MIN_POWER 0.0f
#define IRS2_CAbstractCyclist_MAX_POWER 100.0f
#define IRS2_CAbstractCyclist_STOP_POWER (-300.0f)
#define IRS2_CAbstractCyclist_MAX_BURST_POWER 160.0f

// Capacities of one race.
enum : i32x
{
    MAX_MANAGED_CYCLISTS = 200,
    IRS2_MAX_TEAMS = 25,
    IRS2_MAX_CYCLISTS_PER_TEAM = 10,
    IRS2_MAX_STRATEGIC_GROUPS = 9,
    IRS2_MAX_ROAD_GROUPS = 200,
    MAX_SPRINTS = 16,
    IRS2_MAX_SPRINT_RECORDS = 200,
    DEF_MAX_RULES = 64,
    IRS2_MAX_SPLINE_ACTORS = 256,
    DEF_MAX_ZONES_BUFFER = 2048
};

// Team tactics of a strategic group; NotInitialized is what a rule answers when it does not apply.
enum eAI_Tactic : i32x
{
    eAI_Tactic_Sprint = 0,
    eAI_Tactic_SprintCounter = 1,
    eAI_Tactic_TrainReturn = 2,
    eAI_Tactic_WaitForCooperation = 3,
    eAI_Tactic_Follow = 4,
    eAI_Tactic_Nothing = 5,
    eAI_Tactic_Control = 6,
    eAI_Tactic_Harden = 7,
    eAI_Tactic_Attack = 8,
    eAI_Tactic_AttackCounter = 9,
    eAI_Tactic_LeaderNeedHelp = 10,
    eAI_Tactic_AttackPosition = 11,
    eAI_Tactic_AttackPositionAlone = 12,
    eAI_Tactic_FollowPilote = 13,
    eAI_Tactic_FollowSprinter = 14,
    eAI_Tactic_SprintAndFollow = 15,
    eAI_Tactic_FreeEffort = 16,
    eAI_Tactic_Pilote = 17,
    eAI_Tactic_Escape = 18,
    eAI_Tactic_MetsLeFeuAuBitume = 19,
    eAI_Tactic_ProtectCyclist = 20,
    eAI_Tactic_NotInitialized = 21,
    eAI_Tactic_Number = 22
};
extern const char *const g_a22_szAI_TacticName[eAI_Tactic_Number];

// A rider's role, given by the tactic of his group.
enum eAI_Role : i32x
{
    eAI_Role_Attacker = 0,
    eAI_Role_AttackCounter = 1,
    eAI_Role_Sprinter = 2,
    eAI_Role_SprintCounter = 3,
    eAI_Role_RelayRelayer = 4,
    eAI_Role_AttackPosition = 5,
    eAI_Role_SlowDown = 6,
    eAI_Role_Follower = 7,
    eAI_Role_FreeEffort = 8,
    eAI_Role_Pilote = 9,
    eAI_Role_FollowPilote = 10,
    eAI_Role_SprintAndFollow = 11,
    eAI_Role_ProtectCyclist = 12,
    eAI_Role_TimeTrial = 13,
    eAI_Role_TeamTimeTrial = 14,
    eAI_Role_EndOfRace = 15,
    eAI_Role_EndingRace = 16,
    eAI_Role_RaceNotStarted = 17,
    eAI_Role_WaitingForStartRace = 18,
    eAI_Role_Stopping = 19,
    eAI_Role_CantFollow = 20,
    eAI_Role_WFB = 21,
    eAI_Role_TBB = 22,
    eAI_Role_FRWFB = 23,
    eAI_Role_FLWFB = 24,
    eAI_Role_FlatTire = 25,
    eAI_Role_FallRGood = 26,
    eAI_Role_FallLGood = 27,
    eAI_Role_FallRBad = 28,
    eAI_Role_FallLBad = 29,
    eAI_Role_FallRGoodUp = 30,
    eAI_Role_FallLGoodUp = 31,
    eAI_Role_Number = 32
};
extern const char *const g_a32_szAI_RoleName[eAI_Role_Number];

// What a rider does, set from his role.
enum eAI_Action : i32x
{
    eAI_Action_FollowCyclist = 0,
    eAI_Action_SlowDown = 1,
    eAI_Action_FreeEffort = 2,
    eAI_Action_Pilote = 3,
    eAI_Action_FollowPilote = 4,
    eAI_Action_SprintAndFollow = 5,
    eAI_Action_CantFollow = 6,
    eAI_Action_ProtectCyclist = 7,
    eAI_Action_RelayAscend = 8,
    eAI_Action_RelayDescend = 9,
    eAI_Action_RelayTake = 10,
    eAI_Action_RelayExit = 11,
    eAI_Action_RelayFollow = 12,
    eAI_Action_Attack = 13,
    eAI_Action_AttackCounter = 14,
    eAI_Action_AttackPosition = 15,
    eAI_Action_Sprint = 16,
    eAI_Action_SprintCounter = 17,
    eAI_Action_TimeTrial = 18,
    eAI_Action_Stopping = 19,
    eAI_Action_RaceNotStarted = 20,
    eAI_Action_WaitingForStartRace = 21,
    eAI_Action_WFB = 22,
    eAI_Action_FRWFB = 23,
    eAI_Action_FLWFB = 24,
    eAI_Action_TBB = 25,
    eAI_Action_FlatTire = 26,
    eAI_Action_FallRGood = 27,
    eAI_Action_FallRBad = 28,
    eAI_Action_FallLGood = 29,
    eAI_Action_FallLBad = 30,
    eAI_Action_FallRGoodUp = 31,
    eAI_Action_FallLGoodUp = 32,
    eAI_Action_EndOfRace = 33,
    eAI_Action_EndingRace = 34,
    eAI_Action_Number = 35
};

// The two actions a rider sprints in (what his m_fn_bIsInSprintAction answers).
inline bool IRS2_fn_bIsSprintAction(eAI_Action _eAction)
{
    return _eAction == eAI_Action_Sprint || _eAction == eAI_Action_SprintAndFollow;
}
extern const char *const g_a35_szAI_ActionName[eAI_Action_Number];

// Typed properties of race objects: the index of all three value kinds.
enum ePropertyType : i32x
{
    ePropertyType_SendMarlou = 0,
    ePropertyType_MaintainPressure = 1,
    ePropertyType_InactionTime = 2,
    ePropertyType_DontFollow = 3,
    ePropertyType_TeamTTRelayer = 4,
    ePropertyType_StartTrainReturn = 5,
    ePropertyType_EndTrainReturn = 6,
    ePropertyType_DistanceToComeBack = 7,
    ePropertyType_StrongTeam = 8,
    ePropertyType_DangerousSprintersBitField = 9,
    ePropertyType_SprintersBitField = 10,
    ePropertyType_DangerousLeadersBitField = 11,
    ePropertyType_LeadersBitField = 12,
    ePropertyType_TachesBitField = 13,
    ePropertyType_MarlousBitField = 14,
    ePropertyType_Pilote = 15,
    ePropertyType_WantedPilote = 16,
    ePropertyType_FollowingSprinter = 17,
    ePropertyType_PreviousAttacker = 18,
    ePropertyType_PreviousSprinter = 19,
    ePropertyType_ProtectedCyclist = 20,
    ePropertyType_MountainClassif = 21,
    ePropertyType_NoTrainReturn = 22,
    ePropertyType_RatonCounterAttack = 23,
    ePropertyType_Number = 24
};
extern const char *const g_a24_szPropertyTypeName[ePropertyType_Number];

// Leader types of one-day races; a rider's types are a bit set, bit n for value n.
enum eLeaderType : i32x
{
    eLeaderType_Leader = 0,
    eLeaderType_LeaderOutsider = 1,
    eLeaderType_LeaderElectron = 2,
    eLeaderType_Sprinter = 3,
    eLeaderType_SprinterOutsider = 4,
    eLeaderType_SprinterPilote = 5,
    eLeaderType_Puncher = 6,
    eLeaderType_PuncherOutsider = 7,
    eLeaderType_PuncherDemenageur = 8,
    eLeaderType_Marlou = 9,
    eLeaderType_None = 10,
    eLeaderType_Number = 11
};
extern const char *const g_a11_szLeaderTypeName[eLeaderType_Number];

// Leader types of races of several stages, as bits like eLeaderType.
enum eRaceLeaderType : i32x
{
    eRaceLeaderType_LACF = 0,
    eRaceLeaderType_LDEO = 1,
    eRaceLeaderType_LCO1 = 2,
    eRaceLeaderType_LCO2 = 3,
    eRaceLeaderType_LTEM = 4,
    eRaceLeaderType_LELI = 5,
    eRaceLeaderType_CAMG = 6,
    eRaceLeaderType_CAPT = 7,
    eRaceLeaderType_SDEO = 8,
    eRaceLeaderType_ETSP = 9,
    eRaceLeaderType_ETPI = 10,
    eRaceLeaderType_AEQU = 11,
    eRaceLeaderType_AELI = 12,
    eRaceLeaderType_AMAR = 13,
    eRaceLeaderType_RDEO = 14,
    eRaceLeaderType_RABO = 15,
    eRaceLeaderType_None = 16,
    eRaceLeaderType_Number = 17
};
extern const char *const g_a17_szRaceLeaderTypeName[eRaceLeaderType_Number];

// The ratings the team strategy gives its riders.
enum eRatingType : i32x
{
    eRatingType_Leader = 0,
    eRatingType_Puncher = 1,
    eRatingType_Sprinter = 2,
    eRatingType_AttackPosition = 3,
    eRatingType_Random = 4,
    eRatingType_None = 5,
    eRatingType_Number = 6
};
extern const char *const g_a6_szRatingTypeName[eRatingType_Number];

// How a rider feels: on fire recovers faster, a defaillance is the 25-second failure.
enum eSensationType : i32x
{
    eSensationType_Normal = 0,
    eSensationType_OnFire = 1,
    eSensationType_Defaillance = 2,
    eSensationType_Number = 3
};
extern const char *const g_a3_szSensationTypeName[eSensationType_Number];

// The action shown for a rider in the packets.
enum eAIAction : i32x
{
    eAIAction_DontCare = 0,
    eAIAction_WaitingForStartRace = 1,
    eAIAction_WFB = 2,
    eAIAction_FallRBad = 3,
    eAIAction_FallLBad = 4,
    eAIAction_FRWFB = 5,
    eAIAction_FLWFB = 6,
    eAIAction_FlatTire = 7,
    eAIAction_FallRGood = 8,
    eAIAction_FallLGood = 9,
    eAIAction_FallLGoodUp = 10,
    eAIAction_FallRGoodUp = 11,
    eAIAction_Attack = 12,
    eAIAction_AttackCounter = 13,
    eAIAction_Sprint = 14,
    eAIAction_SprintAndFollow = 15,
    eAIAction_Stopping = 16,
    eAIAction_EndingRace = 17,
    eAIAction_EndOfRace = 18,
    eAIAction_TBB = 19,
    eAIAction_RaceNotStarted = 20,
    eAIAction_Number = 21
};
extern const char *const g_a21_szAIActionName[eAIAction_Number];

// The order shown for a player's rider in the packets.
enum eNetAction : i32x
{
    eNetAction_DontCare = 0,
    eNetAction_Sprint = 1,
    eNetAction_SprintAndFollow = 2,
    eNetAction_Attack = 3,
    eNetAction_AttackCounter = 4,
    eNetAction_OrderEat = 5,
    eNetAction_Relay = 6,
    eNetAction_InfiniteRelay = 7,
    eNetAction_FreeEffort = 8,
    eNetAction_AttackPosition = 9,
    eNetAction_ProtectCyclist = 10,
    eNetAction_FollowPilote = 11,
    eNetAction_CantFollow = 12,
    eNetAction_Number = 13
};
extern const char *const g_a13_szNetActionName[eNetAction_Number];
// Stage profile kinds of the AI rules; the race kind is a separate value of the same type.
enum eAIRuleType : i32x
{
    eAIRuleType_Stage_Flat = 0,
    eAIRuleType_Stage_Hill = 1,
    eAIRuleType_Stage_Mountain = 2,
    eAIRuleType_Stage_Cobble_Flat = 3,
    eAIRuleType_Stage_Cobble_Hill = 4,
    eAIRuleType_Stage_Number = 5,
    eAIRuleType_Race_Classic = 0, // a one-day race
    eAIRuleType_Race_Tour = 1,    // a race of several stages
    eAIRuleType_Race_Number = 2
};
extern const char *const g_a5_szAIRuleTypeStageName[eAIRuleType_Stage_Number];
extern const char *const g_a2_szAIRuleTypeRaceName[eAIRuleType_Race_Number];

// The server's running mode; a server starts Waiting until the race client is started.
enum InRaceServer_C_eRunningMode : i32x
{
    InRaceServer_C_eRunningMode_Running = 0,
    InRaceServer_C_eRunningMode_Stopping = 1,
    InRaceServer_C_eRunningMode_Stopped = 2,
    InRaceServer_C_eRunningMode_Waiting = 3,
    InRaceServer_C_eRunningMode_Number = 4
};
extern const char *const g_a4_szRunningModeName[InRaceServer_C_eRunningMode_Number];

// The name of a value in one of the tables above; a value outside the table gives "?" (a
// number read from a packet or a script may be anything).
const char *IRS2_fn_szGetName(const char *const *_a_szTable, i32x _iCount, i32x _iValue);
template <i32x N>
inline const char *IRS2_fn_szGetName(const char *const (&_a_szTable)[N], i32x _iValue)
{
    return IRS2_fn_szGetName(_a_szTable, N, _iValue);
}
