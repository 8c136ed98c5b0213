// Every AI rule of the normal race, the shared tests they are built from, and the quantities they
// read (share of the route done, time gap, half-slope, full effort, catch ratio). The list at the
// end names every rule with its function, so that rule tables can be filled by name.
#pragma once
#include "inraceserver/IRS2_RulesContainer.h"
#include <cfloat>
#include <climits>

class IRS2_CPeloton;
class IRS2_CSprint;

// ---------------------------------------------------------------- vocabulary

enum : i32x
{
    // A rider outside the mountain classification's escape watch.
    IRS2_NO_MOUNTAIN_CLASSIF = INT_MAX,
    // The most riders a rule collects or selects.
    IRS2_AI_SELECT_LIMIT = 10
};
// A slope bound given as none.
constexpr f32x IRS2_AI_NO_BOUND = FLT_MAX;

// Share of the route done (%), time behind the head of the race at the rider's position (s),
// half the route's slope there, and the intensity of a full effort.
f32x IRS2_fn_fAiPercentDone(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist);
f32x IRS2_fn_fAiGap(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist);
f32x IRS2_fn_fAiHalfSlope(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist);
f32x IRS2_fn_fAiFullEffort(IRS2_CAbstractCyclist *_poCyclist);
// How many kilometres the rider Q has left per ten seconds of R's gap on him; +infinity when R is
// not behind Q (he counts as caught up).
f32x IRS2_fn_fAiCatchRatio(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poR, const IRS2_CAbstractCyclist *_poQ);
// The most attacks a group takes at a share of the route done with the race's attack factor.
i32x IRS2_fn_iAiMaxAttacks(f32x _fPercentDone, f32x _fAttackFactor);
// The mask, or the race's bit field, has the rider's leader-type bit (that of his lowest type;
// a rider without a type counts as type 0).
bool IRS2_fn_bAiHasType(IRS2_CNormalRace *_poRace, ePropertyType _eField, const IRS2_CAbstractCyclist *_poCyclist);
bool IRS2_fn_bAiTypeInMask(i32x _iMask, const IRS2_CAbstractCyclist *_poCyclist);
// Locks the rider's strategic group for n evaluations unless his membership word says it is
// locked already.
void IRS2_fn_vAiLock(IRS2_CAbstractCyclist *_poCyclist, i32x _iCount);
// An attack of the rider registered in his group: 5 s of attack, the group's and his team's
// attack counts.
void IRS2_fn_vAiRegisterAttack(IRS2_CAbstractCyclist *_poCyclist);
// A team-mate sent on the attack for the team: registered, then a marlou attacking for 60 s.
void IRS2_fn_vAiSendOnAttack(IRS2_CAbstractCyclist *_poMate);
// Up to ten riders of the rider's group ahead of him in road order whose action is an attack,
// from the group's first rider on; of the other teams only unless _bAllTeams.
i32x IRS2_fn_iAiCollectAttackersAhead(const IRS2_CAbstractCyclist *_poCyclist, bool _bAllTeams,
                                      IRS2_CAbstractCyclist **_a10_poOut);
// The riders from sorted rank a up to b that pass the action mask (bit of eAI_Action), the team
// mask (bit 1 same team as R, bit 0 another) and the control mask (bit 1 computer, bit 0 player);
// at most ten.
i32x IRS2_fn_iAiSelectRiders(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist, i32x _iFirstRank,
                             i32x _iEndRank, ui64x _uiActionMask, i32x _iTeamMask, i32x _iControlMask,
                             IRS2_CAbstractCyclist **_a10_poOut);
// The rider's rank in the general classification (1 first), 0 when he has no record there.
i32x IRS2_fn_iAiGeneralRank(IRS2_CNormalRace *_poRace, const IRS2_CAbstractCyclist *_poCyclist);
// The main group of the race (distance 0), or null.
IRS2_CPeloton *IRS2_fn_poAiMainGroup(IRS2_CNormalRace *_poRace, const IRS2_CPeloton *_poGroup);
// The near tests of the rules: within k sprint lengths; the AI's Near3 and Near4 also need the
// finish not to be a climb.
bool IRS2_fn_bAiNear(const IRS2_CAbstractCyclist *_poCyclist, f32x _fLengths);
bool IRS2_fn_bAiNearNoClimb(const IRS2_CAbstractCyclist *_poCyclist, f32x _fLengths);

// ---------------------------------------------------------------- shared tests
// Each writes the target (null unless it answers with one) and the intensity only where it says
// so, and returns the tactic it answers or eAI_Tactic_NotInitialized.

eAI_Tactic AiTest_Attack(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fPmin, f32x _fPmax,
                         i32x _iSensationMask, f32x _fSmin, f32x _fSmax, bool _bRegister, f32x &_rfIntensity,
                         IRS2_CAbstractCyclist *&_rpoTarget);
eAI_Tactic AiTest_CounterAttack(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fPmin, f32x _fPmax,
                                i32x _iSensationMask, f32x _fSmin, f32x _fSmax, i32x _iHumanMask, i32x _iComputerMask,
                                f32x _fWindow, bool _bRegister, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);
eAI_Tactic AiTest_Chase(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x _fLock, i32x _iZoneMask,
                        f32x _fC, f32x _fD, f32x _fE, f32x _fF, f32x _fG, f32x _fH, f32x _fL, f32x _fM,
                        f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);
eAI_Tactic AiTest_Control(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, i32x _iRating, i32x _iLead,
                          f32x _fLow, f32x _fHigh, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);
eAI_Tactic AiTest_TrainReturn(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                              IRS2_CAbstractCyclist *&_rpoTarget);
bool AiTest_SprintBonusWorthIt(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist);
bool AiTest_LeadingGroupAway(IRS2_CAbstractCyclist *_poCyclist, IRS2_CNormalRace *_poRace);
bool AiTest_GroupControlledByOthers(IRS2_CAbstractCyclist *_poCyclist);
// The pilot filters: the classic one-day lead-out type, or the stage races' ETPI bit; both of
// the rider's own team.
enum eAiPiloteFilter : i32x
{
    eAiPiloteFilter_Classic = 0,
    eAiPiloteFilter_Tour = 1
};
eAI_Tactic AiTest_FindPilote(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, eAiPiloteFilter _eFilter,
                             f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);
eAI_Tactic AiTest_FindSprinterToFollow(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, i32x _iLeaderBit,
                                       f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);

// ---------------------------------------------------------------- rules

#define IRS2_AI_RULE(name)                                                                                             \
    eAI_Tactic name(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,                  \
                    IRS2_CAbstractCyclist *&_rpoTarget)

// The race module's rules: sprints, lead-out trains, team control, help and chases.
IRS2_AI_RULE(AiRule_LastSprint);
IRS2_AI_RULE(AiRule_SprintAndFollow);
IRS2_AI_RULE(AiRule_StopSprinting);
IRS2_AI_RULE(AiRule_SprintIntermediaire);
IRS2_AI_RULE(AiRule_PrepareSprintIntermediaire);
IRS2_AI_RULE(AiRule_PrepareSprint_Tour10);
IRS2_AI_RULE(AiRule_NoEscapedSprinter);
IRS2_AI_RULE(AiRule_FollowPiloteForSprintBonif);
IRS2_AI_RULE(AiRule_FollowPiloteForLastSprint);
IRS2_AI_RULE(AiRule_FollowSprinterForSprintBonif);
IRS2_AI_RULE(AiRule_FollowSprinterForLastSprint);
IRS2_AI_RULE(AiRule_FollowPilote_Classic);
IRS2_AI_RULE(AiRule_FollowPilote_Tour);
IRS2_AI_RULE(AiRule_FollowSprinter);
IRS2_AI_RULE(AiRule_LeadSprinter_Classic);
IRS2_AI_RULE(AiRule_LeadSprinter_Tour);
IRS2_AI_RULE(AiRule_NeedTeammateHelp);
IRS2_AI_RULE(AiRule_CatchUpPeloton);
IRS2_AI_RULE(AiRule_HardenAgainstFreeEffort);
IRS2_AI_RULE(AiRule_TrappedTeamControl);
IRS2_AI_RULE(AiRule_ProtectLeader);
IRS2_AI_RULE(AiRule_Nothing);
IRS2_AI_RULE(AiRule_HumanPressure);
IRS2_AI_RULE(AiRule_Control_Flat3);
IRS2_AI_RULE(AiRule_Control_Set0);
IRS2_AI_RULE(AiRule_Control_Tour4);
IRS2_AI_RULE(AiRule_Control_Tour1);
IRS2_AI_RULE(AiRule_NoEscapedAfterMountainClassif);
IRS2_AI_RULE(AiRule_TrainReturn_Tour);
IRS2_AI_RULE(AiRule_EndTourTrainReturn);
IRS2_AI_RULE(AiRule_DontLetGoLeaderTeammate);
IRS2_AI_RULE(AiRule_FreeEffort);
IRS2_AI_RULE(AiRule_FollowSprinterWhenEscaped);
IRS2_AI_RULE(AiRule_FollowPiloteWhenEscaped_Classic);
IRS2_AI_RULE(AiRule_FollowPiloteWhenEscaped_Tour);

// IRS2_AiRulesGeneral: attacks, escapes and chases.
IRS2_AI_RULE(AiRule_ContinueAttack);
IRS2_AI_RULE(AiRule_AttackUntilEscaped);
IRS2_AI_RULE(AiRule_ContinueAttackAtTheEnd);
IRS2_AI_RULE(AiRule_Escape_Set9);
IRS2_AI_RULE(AiRule_Escape_B);
IRS2_AI_RULE(AiRule_Escape_A);
IRS2_AI_RULE(AiRule_ShouldntRunInEscape);
IRS2_AI_RULE(AiRule_AttackPosition_Classic);
IRS2_AI_RULE(AiRule_DontLetGoBigGroup);
IRS2_AI_RULE(AiRule_CounterAttackHumanWhenEscaped);
IRS2_AI_RULE(AiRule_CounterAttackAtTheEndWhenEscaped);
IRS2_AI_RULE(AiRule_AttackAtTheEndWhenEscaped);
IRS2_AI_RULE(AiRule_CounterAttack_Flat8);
IRS2_AI_RULE(AiRule_Attack_Flat8);
IRS2_AI_RULE(AiRule_CounterAttack_Flat7);
IRS2_AI_RULE(AiRule_Attack_Flat7);
IRS2_AI_RULE(AiRule_CounterAttack_Flat6);
IRS2_AI_RULE(AiRule_Attack_Flat6);
IRS2_AI_RULE(AiRule_HillCounterAttack);
IRS2_AI_RULE(AiRule_HillAttack);
IRS2_AI_RULE(AiRule_DemenageTout);
IRS2_AI_RULE(AiRule_Attack_Hill2);
IRS2_AI_RULE(AiRule_SeLaDonneAtTheEnd_Hill);
IRS2_AI_RULE(AiRule_AttackAtTheEnd_Hill);
IRS2_AI_RULE(AiRule_Attack_Mountain2);
IRS2_AI_RULE(AiRule_SeLaDonneAtTheEnd_Mountain);
IRS2_AI_RULE(AiRule_MetsLeFeu_Hill);
IRS2_AI_RULE(AiRule_MetsLeFeu_Mountain);
IRS2_AI_RULE(AiRule_EcremeTaRace);
IRS2_AI_RULE(AiRule_CatchUpLeader);
IRS2_AI_RULE(AiRule_TrainReturn_Flat6);
IRS2_AI_RULE(AiRule_TrainReturn_Flat3);
IRS2_AI_RULE(AiRule_TrainReturn_Set0);

// IRS2_AiRulesMountainClassic: team-mates sent on the attack on climbs, the counter of a
// player's attack with a marlou, the mountain classification and the stage races' finales on
// hills and mountains.
IRS2_AI_RULE(AiRule_RuleForTeammates_A);
IRS2_AI_RULE(AiRule_RuleForTeammates_B);
IRS2_AI_RULE(AiRule_CounterHumanWithMarlou);
IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourFlat);
IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourHill);
IRS2_AI_RULE(AiRule_SeLaDonneAtThEnd_TourHill);
IRS2_AI_RULE(AiRule_CounterAttackAtThEnd_TourMountain);
IRS2_AI_RULE(AiRule_SeLaDonneAtThEnd_TourMountain);
IRS2_AI_RULE(AiRule_AttackAtTheEnd_Mountain);
IRS2_AI_RULE(AiRule_PrepareSprint_TourFlat);
IRS2_AI_RULE(AiRule_StageVictoryTrainReturn);
IRS2_AI_RULE(AiRule_AttackForMountainClassif);
IRS2_AI_RULE(AiRule_CounterAttackForMountainClassif);

// IRS2_AiRulesClassic: cobbles, marlous and team work, hardening, riders who do not work for
// the players' leaders, and the stage races' attackers.
IRS2_AI_RULE(AiRule_EcremageSurLesPaves);
IRS2_AI_RULE(AiRule_HumanPressure_Cobbles);
IRS2_AI_RULE(AiRule_AttackAtTheEnd_Cobbles0);
IRS2_AI_RULE(AiRule_AttackAtTheEnd_Cobbles1);
IRS2_AI_RULE(AiRule_CounterAttack_Cobbles);
IRS2_AI_RULE(AiRule_Attack_Cobbles2);
IRS2_AI_RULE(AiRule_MaintainPressure);
IRS2_AI_RULE(AiRule_Attack_Set9);
IRS2_AI_RULE(AiRule_CounterAttack_Set9);
IRS2_AI_RULE(AiRule_CounterAttack_Set2);
IRS2_AI_RULE(AiRule_CounterAttack_Set0);
IRS2_AI_RULE(AiRule_CounterAttack_Set1);
IRS2_AI_RULE(AiRule_Harden);
IRS2_AI_RULE(AiRule_HardenAtTheEnd);
IRS2_AI_RULE(AiRule_DontRunForHumansAtRaceStart);
IRS2_AI_RULE(AiRule_DontRunForHumans_Set9);
IRS2_AI_RULE(AiRule_DontRunForHumans_Tour);
IRS2_AI_RULE(AiRule_DontRunAfterAGoodTeammate_Classic);
IRS2_AI_RULE(AiRule_DontRunAfterAGoodTeammate_Tour);
IRS2_AI_RULE(AiRule_Attack_Tour13);
IRS2_AI_RULE(AiRule_CounterAttack_Tour13);
IRS2_AI_RULE(AiRule_AttackPosition_Tour13);
IRS2_AI_RULE(AiRule_Attack_Tour12);
IRS2_AI_RULE(AiRule_CounterAttack_Tour12);
IRS2_AI_RULE(AiRule_AttackPosition_Tour12);
IRS2_AI_RULE(AiRule_EscapeDontRunForLeaders_Tour13);
IRS2_AI_RULE(AiRule_EscapeDontRunForLeaders_Tour12);

// ---------------------------------------------------------------- the list of rules

struct IRS2_SAiRuleEntry
{
    const char *m_szName; // the function's name
    IRS2_tdRule m_pfnRule;
};
// Every rule above, in the order declared.
extern const IRS2_SAiRuleEntry g_a_oAiRules[];
extern const i32x g_iNumAiRules;
// A rule by its function's name ("AiRule_LastSprint"); null for an unknown name.
IRS2_tdRule IRS2_fn_pfnFindAiRule(const char *_szName);
