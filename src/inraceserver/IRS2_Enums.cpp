// The tables of value names of the race server's enumerations.
#include "inraceserver/IRS2_Enums.h"

// Turns enumeration values into their spelled-out names. Each table is a constant array in which
// the position is the value, and the lookup at the end takes a table, its entry count and a value,
// answering "?" when the value lies outside. Names must therefore stay in the order of their
// enumerators. Each bound comes from the enumeration's own _Number value, so a surplus name fails
// to compile, while a missing one leaves a null pointer at the end of the table.
const char *const g_a22_szAI_TacticName[eAI_Tactic_Number] = {
    "eAI_Tactic_Sprint", "eAI_Tactic_SprintCounter", "eAI_Tactic_TrainReturn", "eAI_Tactic_WaitForCooperation",
    "eAI_Tactic_Follow", "eAI_Tactic_Nothing", "eAI_Tactic_Control", "eAI_Tactic_Harden", "eAI_Tactic_Attack",
    "eAI_Tactic_AttackCounter", "eAI_Tactic_LeaderNeedHelp", "eAI_Tactic_AttackPosition",
    "eAI_Tactic_AttackPositionAlone", "eAI_Tactic_FollowPilote", "eAI_Tactic_FollowSprinter",
    "eAI_Tactic_SprintAndFollow", "eAI_Tactic_FreeEffort", "eAI_Tactic_Pilote", "eAI_Tactic_Escape",
    "eAI_Tactic_MetsLeFeuAuBitume", "eAI_Tactic_ProtectCyclist", "eAI_Tactic_NotInitialized"};
// The falls sit at 26 to 29 as RGood, LGood, RBad, LBad, an order the action table does not share,
// so an index must not be carried from one to the other.
const char *const g_a32_szAI_RoleName[eAI_Role_Number] = {
    "eAI_Role_Attacker", "eAI_Role_AttackCounter", "eAI_Role_Sprinter", "eAI_Role_SprintCounter",
    "eAI_Role_RelayRelayer", "eAI_Role_AttackPosition", "eAI_Role_SlowDown", "eAI_Role_Follower",
    "eAI_Role_FreeEffort", "eAI_Role_Pilote", "eAI_Role_FollowPilote", "eAI_Role_SprintAndFollow",
    "eAI_Role_ProtectCyclist", "eAI_Role_TimeTrial", "eAI_Role_TeamTimeTrial", "eAI_Role_EndOfRace",
    "eAI_Role_EndingRace", "eAI_Role_RaceNotStarted", "eAI_Role_WaitingForStartRace", "eAI_Role_Stopping",
    "eAI_Role_CantFollow", "eAI_Role_WFB", "eAI_Role_TBB", "eAI_Role_FRWFB", "eAI_Role_FLWFB", "eAI_Role_FlatTire",
    "eAI_Role_FallRGood", "eAI_Role_FallLGood", "eAI_Role_FallRBad", "eAI_Role_FallLBad", "eAI_Role_FallRGoodUp",
    "eAI_Role_FallLGoodUp"};
// Here the falls run RGood, RBad, LGood, LBad at 27 to 30. Value 28 is therefore a right-hand bad
// fall both here and among the roles, but 27 is FallRGood here and FallLGood there.
const char *const g_a35_szAI_ActionName[eAI_Action_Number] = {
    "eAI_Action_FollowCyclist", "eAI_Action_SlowDown", "eAI_Action_FreeEffort", "eAI_Action_Pilote",
    "eAI_Action_FollowPilote", "eAI_Action_SprintAndFollow", "eAI_Action_CantFollow", "eAI_Action_ProtectCyclist",
    "eAI_Action_RelayAscend", "eAI_Action_RelayDescend", "eAI_Action_RelayTake", "eAI_Action_RelayExit",
    "eAI_Action_RelayFollow", "eAI_Action_Attack", "eAI_Action_AttackCounter", "eAI_Action_AttackPosition",
    "eAI_Action_Sprint", "eAI_Action_SprintCounter", "eAI_Action_TimeTrial", "eAI_Action_Stopping",
    "eAI_Action_RaceNotStarted", "eAI_Action_WaitingForStartRace", "eAI_Action_WFB", "eAI_Action_FRWFB",
    "eAI_Action_FLWFB", "eAI_Action_TBB", "eAI_Action_FlatTire", "eAI_Action_FallRGood", "eAI_Action_FallRBad",
    "eAI_Action_FallLGood", "eAI_Action_FallLBad", "eAI_Action_FallRGoodUp", "eAI_Action_FallLGoodUp",
    "eAI_Action_EndOfRace", "eAI_Action_EndingRace"};
// These name the kind of property, not what it holds; the six BitField kinds are positions 9 to
// 14.
const char *const g_a24_szPropertyTypeName[ePropertyType_Number] = {
    "ePropertyType_SendMarlou", "ePropertyType_MaintainPressure", "ePropertyType_InactionTime",
    "ePropertyType_DontFollow", "ePropertyType_TeamTTRelayer", "ePropertyType_StartTrainReturn",
    "ePropertyType_EndTrainReturn", "ePropertyType_DistanceToComeBack", "ePropertyType_StrongTeam",
    "ePropertyType_DangerousSprintersBitField", "ePropertyType_SprintersBitField",
    "ePropertyType_DangerousLeadersBitField", "ePropertyType_LeadersBitField", "ePropertyType_TachesBitField",
    "ePropertyType_MarlousBitField", "ePropertyType_Pilote", "ePropertyType_WantedPilote",
    "ePropertyType_FollowingSprinter", "ePropertyType_PreviousAttacker", "ePropertyType_PreviousSprinter",
    "ePropertyType_ProtectedCyclist", "ePropertyType_MountainClassif", "ePropertyType_NoTrainReturn",
    "ePropertyType_RatonCounterAttack"};
// None is a real entry at position 10, so it prints its own name, and "?" is left for values
// outside the table.
const char *const g_a11_szLeaderTypeName[eLeaderType_Number] = {
    "eLeaderType_Leader", "eLeaderType_LeaderOutsider", "eLeaderType_LeaderElectron", "eLeaderType_Sprinter",
    "eLeaderType_SprinterOutsider", "eLeaderType_SprinterPilote", "eLeaderType_Puncher",
    "eLeaderType_PuncherOutsider", "eLeaderType_PuncherDemenageur", "eLeaderType_Marlou", "eLeaderType_None"};
const char *const g_a17_szRaceLeaderTypeName[eRaceLeaderType_Number] = {
    "eRaceLeaderType_LACF", "eRaceLeaderType_LDEO", "eRaceLeaderType_LCO1", "eRaceLeaderType_LCO2",
    "eRaceLeaderType_LTEM", "eRaceLeaderType_LELI", "eRaceLeaderType_CAMG", "eRaceLeaderType_CAPT",
    "eRaceLeaderType_SDEO", "eRaceLeaderType_ETSP", "eRaceLeaderType_ETPI", "eRaceLeaderType_AEQU",
    "eRaceLeaderType_AELI", "eRaceLeaderType_AMAR", "eRaceLeaderType_RDEO", "eRaceLeaderType_RABO",
    "eRaceLeaderType_None"};
// Random and None are separate entries, at 4 and 5, so a log can tell them apart.
const char *const g_a6_szRatingTypeName[eRatingType_Number] = {
    "eRatingType_Leader", "eRatingType_Puncher", "eRatingType_Sprinter", "eRatingType_AttackPosition",
    "eRatingType_Random", "eRatingType_None"};
// Position 0 is Normal, so a zeroed value reads as the normal sensation.
const char *const g_a3_szSensationTypeName[eSensationType_Number] = {
    "eSensationType_Normal", "eSensationType_OnFire", "eSensationType_Defaillance"};
// This numbering is separate from the eAI_Action table despite the similar names: Sprint is 14
// here and 16 there. Looking a value up in the wrong table still gives a plausible name, not an
// error.
const char *const g_a21_szAIActionName[eAIAction_Number] = {
    "eAIAction_DontCare", "eAIAction_WaitingForStartRace", "eAIAction_WFB", "eAIAction_FallRBad",
    "eAIAction_FallLBad", "eAIAction_FRWFB", "eAIAction_FLWFB", "eAIAction_FlatTire", "eAIAction_FallRGood",
    "eAIAction_FallLGood", "eAIAction_FallLGoodUp", "eAIAction_FallRGoodUp", "eAIAction_Attack",
    "eAIAction_AttackCounter", "eAIAction_Sprint", "eAIAction_SprintAndFollow", "eAIAction_Stopping",
    "eAIAction_EndingRace", "eAIAction_EndOfRace", "eAIAction_TBB", "eAIAction_RaceNotStarted"};
// DontCare is 0 here as in the eAIAction table, but the rest differ: Sprint is 1 here and 14
// there.
const char *const g_a13_szNetActionName[eNetAction_Number] = {
    "eNetAction_DontCare", "eNetAction_Sprint", "eNetAction_SprintAndFollow", "eNetAction_Attack",
    "eNetAction_AttackCounter", "eNetAction_OrderEat", "eNetAction_Relay", "eNetAction_InfiniteRelay",
    "eNetAction_FreeEffort", "eNetAction_AttackPosition", "eNetAction_ProtectCyclist", "eNetAction_FollowPilote",
    "eNetAction_CantFollow"};
// The cobbled stages come last, at 3 and 4; a new kind placed before them shifts both, in the
// enumeration and here alike.
const char *const g_a5_szAIRuleTypeStageName[eAIRuleType_Stage_Number] = {
    "eAIRuleType_Stage_Flat", "eAIRuleType_Stage_Hill", "eAIRuleType_Stage_Mountain", "eAIRuleType_Stage_Cobble_Flat",
    "eAIRuleType_Stage_Cobble_Hill"};
const char *const g_a2_szAIRuleTypeRaceName[eAIRuleType_Race_Number] = {"eAIRuleType_Race_Classic",
                                                                         "eAIRuleType_Race_Tour"};
const char *const g_a4_szRunningModeName[InRaceServer_C_eRunningMode_Number] = {
    "InRaceServer_C_eRunningMode_Running", "InRaceServer_C_eRunningMode_Stopping",
    "InRaceServer_C_eRunningMode_Stopped", "InRaceServer_C_eRunningMode_Waiting"};

// The value arrives as a plain integer, so the compiler cannot check that it belongs to the table;
// the caller must pair table, count and value correctly. A count larger than the table would let
// the read run past its end.
const char *IRS2_fn_szGetName(const char *const *_a_szTable, i32x _iCount, i32x _iValue)
{
    // Negative values are tested apart because the integer is signed. With a count of 22, values
    // -1 and 22 give "?" and 21 gives the last name; a count of 0 gives "?" for every value.
    if (_a_szTable == nullptr || _iValue < 0 || _iValue >= _iCount)
        return "?";
    // The result points at the table's own string, so the caller must neither free nor alter it.
    return _a_szTable[_iValue];
}
