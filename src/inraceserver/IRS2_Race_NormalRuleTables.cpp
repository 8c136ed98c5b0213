// The rule sets of the normal race's computer riders: one set per leader type, filled once before
// the start from the race kind (one stage or several), the stage's rule type and, for races of
// several stages, whether this is the first stage and whether it lies in the last third.
#include "basic/Assert.h"
#include "inraceserver/IRS2_AiRules.h"
#include "inraceserver/IRS2_Race_Normal.h"

namespace
{
// A function object over the array of sets, so that a table row reads as one call: set number,
// priority, label, rule. It only borrows the pointer, and nothing checks the set number, so a row
// must stay within the array its caller handed over.
struct CSets
{
    IRS2_CRulesContainer *m_poSets;
    void operator()(i32x _iSet, f32x _fPriority, const char *_szName, IRS2_tdRule _pfnRule) const
    {
        // The operator can be const although it changes a set, because only the pointer is a
        // member and the sets lie behind it. The arguments change order here: a row ends with the
        // rule, while the container takes it first.
        m_poSets[_iSet].m_fn_vAddRule(_pfnRule, _fPriority, _szName);
    }
};
} // namespace

// Rows are only added, so the caller must hand over emptied sets. The common rows go into each set
// first, then the rows of set 9, then those picked by stage type: a flat stage fills sets 3 to 8,
// the other listed types fill 0, 1 and 2. A type the switch does not list leaves just the common
// rows and those of set 9.
void IRS2_CNormalRace::s_fn_vFillClassicRules(IRS2_CRulesContainer *_a11_oSets, i32x _iStageRuleType)
{
    const CSets Add{_a11_oSets};
    // The loop counter is the leader type itself, as the comparison with eLeaderType_Marlou shows.
    // The enum's values and the literal set numbers further down therefore have to change
    // together.
    for (i32x s = 0; s < NUM_CLASSIC_RULE_SETS; ++s)
    {
        // Rows are not written in priority order (999.9 comes after 8.0), so read the number and
        // not the place in the list. Final sprint rows lie around 1000, the rows for following a
        // rider when escaped in the 800s, and ordinary team and attack rows at 10 or below.
        Add(s, 1000.2f, "Last Sprint", AiRule_LastSprint);
        Add(s, 1000.1f, "Sprint and Follow", AiRule_SprintAndFollow);
        // The test excludes only flat stages, so a type that the switch does not list gets this
        // row too. The rule needs a climb finish before it answers.
        if (_iStageRuleType != eAIRuleType_Stage_Flat)
            Add(s, 950.0f, "Free Effort", AiRule_FreeEffort);
        Add(s, 840.0f, "Follow Pilote When Escaped", AiRule_FollowPiloteWhenEscaped_Classic);
        Add(s, 830.0f, "Follow Sprinter When Escaped", AiRule_FollowSprinterWhenEscaped);
        Add(s, 1.1f, "Attack Position", AiRule_AttackPosition_Classic);
        Add(s, 9.6f, "CatchUp Peloton", AiRule_CatchUpPeloton);
        Add(s, 9.5f, "Dont Run After A Good Teammate!", AiRule_DontRunAfterAGoodTeammate_Classic);
        // The marlous run for themselves.
        if (s != eLeaderType_Marlou)
            Add(s, 10.0f, "Need Teammate Help", AiRule_NeedTeammateHelp);
        Add(s, 9.0f, "CatchUp Leader", AiRule_CatchUpLeader);
        Add(s, 8.0f, "Harden Against Free Effort", AiRule_HardenAgainstFreeEffort);
        Add(s, 999.9f, "Continue Attack At The End", AiRule_ContinueAttackAtTheEnd);
        Add(s, 5.4f, "CounterAttack Human When Escaped", AiRule_CounterAttackHumanWhenEscaped);
        Add(s, 5.3f, "CounterAttack At The End When Escaped", AiRule_CounterAttackAtTheEndWhenEscaped);
        Add(s, 5.2f, "Attack At The End When Escaped", AiRule_AttackAtTheEndWhenEscaped);
        Add(s, 4.99f, "Shouldn't Run In Escape", AiRule_ShouldntRunInEscape);
        // This row and the next stay just above the 1.0 of the Nothing rows. AiRule_ProtectLeader
        // answers without a test, so a change of its number changes which other rows it outranks.
        Add(s, 1.2f, "Trapped Team Control", AiRule_TrappedTeamControl);
        Add(s, 1.05f, "Protect Leader", AiRule_ProtectLeader);
    }

    // Set 9 is filled outside the switch because its rows do not depend on the stage type.
    Add(9, 5.6f, "Continue Attack", AiRule_AttackUntilEscaped);
    Add(9, 4.3f, "Don't Run For Humans At Race Start", AiRule_DontRunForHumansAtRaceStart);
    Add(9, 4.2f, "Don't Run For Humans", AiRule_DontRunForHumans_Set9);
    Add(9, 4.0f, "Escape", AiRule_Escape_Set9);
    Add(9, 3.3f, "Counter Attack", AiRule_CounterAttack_Set9);
    Add(9, 3.0f, "Attack", AiRule_Attack_Set9);
    Add(9, 1.0f, "Nothing", AiRule_Nothing);

    switch (_iStageRuleType)
    {
    case eAIRuleType_Stage_Flat:
        Add(3, 860.0f, "Follow Pilote", AiRule_FollowPilote_Classic);
        Add(3, 850.0f, "Follow Sprinter", AiRule_FollowSprinter);
        // This row and the next share 4.2, so the number does not decide between them. Keep the
        // order of the two calls when editing, since it is all that separates them here.
        Add(3, 4.2f, "Demenage Tout", AiRule_DemenageTout);
        Add(3, 4.2f, "Counter Human With Marlou", AiRule_CounterHumanWithMarlou);
        Add(3, 4.1f, "Human Pressure", AiRule_HumanPressure);
        Add(3, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        Add(3, 2.2f, "Maintain Pressure", AiRule_MaintainPressure);
        Add(3, 2.1f, "Train Return", AiRule_TrainReturn_Flat3);
        Add(3, 2.0f, "Control", AiRule_Control_Flat3);

        Add(4, 860.0f, "Follow Pilote", AiRule_FollowPilote_Classic);
        Add(4, 850.0f, "Follow Sprinter", AiRule_FollowSprinter);
        Add(4, 1.0f, "Nothing", AiRule_Nothing);

        // At 2000 this outranks the 1000.2 of Last Sprint. Set 5 holds the riders who lead a
        // sprinter out, and the rule ends their effort in the last 100 before the finish, where
        // Last Sprint could otherwise answer for them.
        Add(5, 2000.0f, "Stop Sprinting", AiRule_StopSprinting);
        Add(5, 860.0f, "Follow Pilote", AiRule_FollowPilote_Classic);
        Add(5, 850.0f, "Lead Sprinter", AiRule_LeadSprinter_Classic);
        Add(5, 1.0f, "Nothing", AiRule_Nothing);

        // Set 6 repeats the pressure rows of set 3 from 4.2 down to 2.2, but puts attack rows
        // above them instead of the rows that follow a pilot or sprinter. It has its own Train
        // Return and no Control row.
        Add(6, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(6, 4.9f, "Escape At Max", AiRule_Escape_A);
        Add(6, 4.5f, "Counter Attack", AiRule_CounterAttack_Flat6);
        Add(6, 4.5f, "Hill Counter Attack", AiRule_HillCounterAttack);
        Add(6, 4.4f, "Attack", AiRule_Attack_Flat6);
        Add(6, 4.4f, "Hill Attack", AiRule_HillAttack);
        Add(6, 4.2f, "Counter Human With Marlou", AiRule_CounterHumanWithMarlou);
        Add(6, 4.1f, "Human Pressure", AiRule_HumanPressure);
        Add(6, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        Add(6, 2.2f, "Maintain Pressure", AiRule_MaintainPressure);
        Add(6, 2.1f, "Train Return", AiRule_TrainReturn_Flat6);

        Add(7, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(7, 4.9f, "Escape At Max", AiRule_Escape_A);
        Add(7, 4.5f, "Counter Attack", AiRule_CounterAttack_Flat6);
        Add(7, 4.5f, "Hill Counter Attack", AiRule_HillCounterAttack);
        // The label Counter Attack now stands twice in set 7: at 4.5 with the function shared with
        // set 6, and here at 3.1 with the set's own. A label therefore does not identify a row.
        Add(7, 3.1f, "Counter Attack", AiRule_CounterAttack_Flat7);
        Add(7, 3.0f, "Attack", AiRule_Attack_Flat7);
        Add(7, 1.0f, "Nothing", AiRule_Nothing);

        // The labels match those of sets 6 and 7, but the functions differ:
        // AiRule_AttackUntilEscaped replaces AiRule_ContinueAttack, and AiRule_Escape_B replaces
        // AiRule_Escape_A.
        Add(8, 5.6f, "Continue Attack", AiRule_AttackUntilEscaped);
        Add(8, 4.9f, "Escape At Max", AiRule_Escape_B);
        Add(8, 3.1f, "Counter Attack", AiRule_CounterAttack_Flat8);
        Add(8, 3.0f, "Attack", AiRule_Attack_Flat8);
        Add(8, 1.0f, "Nothing", AiRule_Nothing);
        break;

    case eAIRuleType_Stage_Hill:
        Add(0, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(0, 4.8f, "Counter Attack", AiRule_CounterAttack_Set0);
        Add(0, 4.6f, "Se La Donne At The End", AiRule_SeLaDonneAtTheEnd_Hill);
        Add(0, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Hill);
        Add(0, 4.4f, "Mets Le Feu", AiRule_MetsLeFeu_Hill);
        Add(0, 4.2f, "Counter Human With Marlou", AiRule_CounterHumanWithMarlou);
        Add(0, 4.1f, "Human Pressure", AiRule_HumanPressure);
        Add(0, 4.0f, "Escape", AiRule_Escape_A);
        Add(0, 2.4f, "Harden", AiRule_Harden);
        Add(0, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        Add(0, 2.2f, "Maintain Pressure", AiRule_MaintainPressure);
        Add(0, 2.1f, "Train Return", AiRule_TrainReturn_Set0);
        Add(0, 2.0f, "Control", AiRule_Control_Set0);

        Add(2, 5.6f, "Continue Attack", AiRule_AttackUntilEscaped);
        Add(2, 4.9f, "Escape", AiRule_Escape_B);
        Add(2, 3.2f, "Counter Attack", AiRule_CounterAttack_Set2);
        Add(2, 3.0f, "Attack", AiRule_Attack_Hill2);
        Add(2, 1.0f, "Nothing", AiRule_Nothing);

        // Sets 0 and 1 share AiRule_Escape_A but rank it differently. Here 4.9 puts it above the
        // set's counter attack and end attacks (4.7 to 4.5), while in set 0 its 4.0 puts it below
        // them. The mountain and cobble lists keep the same relation.
        Add(1, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(1, 4.9f, "Escape", AiRule_Escape_A);
        Add(1, 4.7f, "Counter Attack", AiRule_CounterAttack_Set1);
        Add(1, 4.6f, "Se La Donne At The End", AiRule_SeLaDonneAtTheEnd_Hill);
        Add(1, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Hill);
        break;

    case eAIRuleType_Stage_Mountain:
        // The rules form the outer loop, so each of the three sets receives variant A before
        // variant B. Both carry 6.5, and swapping the loops would keep that order, but swapping
        // the list would not.
        for (IRS2_tdRule pfnRule : {AiRule_RuleForTeammates_A, AiRule_RuleForTeammates_B})
            for (i32x s : {0, 2, 1})
                Add(s, 6.5f, "(Rule For Teammates)", pfnRule);

        // The mountain lists follow the hill ones, with mountain versions of the end attacks, of
        // Mets Le Feu and of set 2's Attack. Set 0 also gains Ecreme Ta Race, which shares 4.2
        // with the row after it.
        Add(0, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(0, 4.8f, "CounterAttack", AiRule_CounterAttack_Set0);
        Add(0, 4.6f, "Se La Donne At The End", AiRule_SeLaDonneAtTheEnd_Mountain);
        Add(0, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Mountain);
        Add(0, 4.4f, "Mets Le Feu", AiRule_MetsLeFeu_Mountain);
        Add(0, 4.2f, "Ecreme Ta Race", AiRule_EcremeTaRace);
        Add(0, 4.2f, "Counter Human With Marlou", AiRule_CounterHumanWithMarlou);
        Add(0, 4.1f, "Human Pressure", AiRule_HumanPressure);
        Add(0, 4.0f, "Escape", AiRule_Escape_A);
        Add(0, 2.4f, "Harden", AiRule_Harden);
        Add(0, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        Add(0, 2.2f, "Maintain Pressure", AiRule_MaintainPressure);
        Add(0, 2.1f, "Train Return", AiRule_TrainReturn_Set0);
        Add(0, 2.0f, "Control", AiRule_Control_Set0);

        Add(2, 5.6f, "Continue Attack", AiRule_AttackUntilEscaped);
        Add(2, 4.9f, "Escape", AiRule_Escape_B);
        Add(2, 3.2f, "Counter Attack", AiRule_CounterAttack_Set2);
        Add(2, 3.0f, "Attack", AiRule_Attack_Mountain2);
        Add(2, 1.0f, "Nothing", AiRule_Nothing);

        Add(1, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(1, 4.9f, "Escape", AiRule_Escape_A);
        Add(1, 4.7f, "Counter Attack", AiRule_CounterAttack_Set1);
        Add(1, 4.6f, "Se La Donne At The End", AiRule_SeLaDonneAtTheEnd_Mountain);
        Add(1, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Mountain);
        break;

    case eAIRuleType_Stage_Cobble_Flat:
    case eAIRuleType_Stage_Cobble_Hill:
        // Both cobble types share one list. Unlike the mountain list, Counter Human With Marlou is
        // raised to 4.3 here, so it outranks the 4.2 of the row before it instead of sharing its
        // number. Human Pressure is the variant that also locks when it answers a player's
        // attacker.
        Add(0, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(0, 4.8f, "Counter Attack", AiRule_CounterAttack_Cobbles);
        Add(0, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Cobbles0);
        Add(0, 4.2f, "Ecremage sur les paves", AiRule_EcremageSurLesPaves);
        Add(0, 4.3f, "Counter Human With Marlou", AiRule_CounterHumanWithMarlou);
        Add(0, 4.1f, "Human Pressure", AiRule_HumanPressure_Cobbles);
        Add(0, 4.0f, "Escape", AiRule_Escape_A);
        Add(0, 2.4f, "Harden", AiRule_Harden);
        Add(0, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        Add(0, 2.2f, "Maintain Pressure", AiRule_MaintainPressure);
        Add(0, 2.1f, "Train Return", AiRule_TrainReturn_Set0);
        Add(0, 2.0f, "Control", AiRule_Control_Set0);

        Add(2, 5.6f, "Continue Attack", AiRule_AttackUntilEscaped);
        Add(2, 4.9f, "Escape", AiRule_Escape_B);
        Add(2, 3.2f, "Counter Attack", AiRule_CounterAttack_Set2);
        Add(2, 3.0f, "Attack", AiRule_Attack_Cobbles2);
        Add(2, 1.0f, "Nothing", AiRule_Nothing);

        Add(1, 5.6f, "Continue Attack", AiRule_ContinueAttack);
        Add(1, 4.9f, "Escape", AiRule_Escape_A);
        Add(1, 4.7f, "Counter Attack", AiRule_CounterAttack_Cobbles);
        Add(1, 4.5f, "Attack At The End", AiRule_AttackAtTheEnd_Cobbles1);
        break;

    default:
        break;
    }
}

// Works like the classic table: common rows for each set, then rows that depend on the two flags,
// then rows for fixed sets, then the stage type. The sets must be empty on entry. The set number
// is again the leader type, but from the eRaceLeaderType values, so a number here does not mean
// the same as in the classic table.
void IRS2_CNormalRace::s_fn_vFillTourRules(IRS2_CRulesContainer *_a17_oSets, i32x _iStageRuleType, bool _bFirstStage,
                                           bool _bEndOfTour)
{
    const CSets Add{_a17_oSets};
    for (i32x s = 0; s < NUM_TOUR_RULE_SETS; ++s)
    {
        Add(s, 1000.2f, "Last Sprint", AiRule_LastSprint);
        Add(s, 1000.1f, "Sprint and Follow", AiRule_SprintAndFollow);
        // At 900 this lies below the final sprint rows and above the 800s. It does not compete
        // with Last Sprint for the same line, since it declines when the next sprint is the finish
        // and Last Sprint declines when it is not.
        Add(s, 900.0f, "Sprint Intermediaire", AiRule_SprintIntermediaire);
        if (_iStageRuleType != eAIRuleType_Stage_Flat)
            Add(s, 950.0f, "Free Effort", AiRule_FreeEffort);
        Add(s, 840.0f, "Follow Pilote When Escaped", AiRule_FollowPiloteWhenEscaped_Tour);
        Add(s, 830.0f, "Follow Sprinter When Escaped", AiRule_FollowSprinterWhenEscaped);
        // The attackers' sets run for themselves.
        if (s != eRaceLeaderType_AEQU && s != eRaceLeaderType_AELI && s != eRaceLeaderType_AMAR)
            Add(s, 10.0f, "Need Teammate Help", AiRule_NeedTeammateHelp);
        Add(s, 9.6f, "CatchUp Peloton", AiRule_CatchUpPeloton);
        Add(s, 9.5f, "Dont Run After A Good Teammate!", AiRule_DontRunAfterAGoodTeammate_Tour);
        Add(s, 9.0f, "CatchUp Leader", AiRule_CatchUpLeader);
        Add(s, 8.0f, "Harden Against Free Effort", AiRule_HardenAgainstFreeEffort);
        Add(s, 999.9f, "Continue Attack At The End", AiRule_ContinueAttackAtTheEnd);
        Add(s, 5.4f, "CounterAttack Human When Escaped", AiRule_CounterAttackHumanWhenEscaped);
        Add(s, 5.3f, "CounterAttack At The End When Escaped", AiRule_CounterAttackAtTheEndWhenEscaped);
        Add(s, 5.2f, "Attack At The End When Escaped", AiRule_AttackAtTheEndWhenEscaped);
        Add(s, 4.99f, "Shouldn't Run In Escape", AiRule_ShouldntRunInEscape);
        // These last two common rows lie below the Control rows added next (0.9 and 1.0), where
        // the classic table gives them 1.2 and 1.05. The order matters because both tour Control
        // rules and AiRule_ProtectLeader answer without a test.
        Add(s, 0.85f, "Trapped Team Control", AiRule_TrappedTeamControl);
        Add(s, 0.8f, "Protect Leader", AiRule_ProtectLeader);
    }

    // On the first stage set 1 takes over control of the race, with its Train Return given at
    // once. On later stages set 4 controls, and the Train Return is decided per stage type below.
    if (_bFirstStage)
    {
        Add(1, 0.9f, "Control", AiRule_Control_Tour1);
        Add(1, 2.0f, "Train Return", AiRule_TrainReturn_Tour);
    }
    else
        Add(4, 1.0f, "Control", AiRule_Control_Tour4);

    if (_bEndOfTour)
    {
        // The end-of-tour rule compares places and gaps in the overall classification, which a
        // first stage cannot supply yet. The caller must not set both flags.
        ZV_ASSERT(!_bFirstStage, "Fin de tour et pas de classement général");
        for (i32x s : {1, 2, 3, 0, 4})
            Add(s, 2.0f, "End Tour Train Return", AiRule_EndTourTrainReturn);
    }
    // This loop is outside the end-of-tour block and runs for each tour stage. The rule itself
    // declines for a rider without an overall rank.
    for (i32x s : {1, 2, 3, 0})
        Add(s, 2.3f, "Don't Let Go Leader Teammate", AiRule_DontLetGoLeaderTeammate);

    // At 21 and 20 the two mountain prize rows outrank the team rows, which stop at 10, but stay
    // under the sprint rows. The 9.2 below them is just above the 9.0 of CatchUp Leader.
    Add(6, 21.0f, "Counter Attack For Mountain Classif", AiRule_CounterAttackForMountainClassif);
    Add(6, 20.0f, "Attack For Mountain Classif", AiRule_AttackForMountainClassif);
    Add(6, 9.2f, "No Escaped after moutain classif", AiRule_NoEscapedAfterMountainClassif);
    Add(6, 4.0f, "Escape", AiRule_Escape_B);

    Add(7, 2.9f, "Prepare Sprint Intermediaire", AiRule_PrepareSprintIntermediaire);
    Add(7, 600.0f, "No Escaped Sprinter", AiRule_NoEscapedSprinter);
    Add(7, 860.0f, "Follow Pilote for Sprint bonif", AiRule_FollowPiloteForSprintBonif);
    Add(7, 850.0f, "Follow Sprinter for Sprint bonif", AiRule_FollowSprinterForSprintBonif);

    // Sets 13 and 12 have the same rows and priorities. The escape, counter attack, attack and
    // position rules are separate functions for each set, so a change to one set's behaviour has
    // to be repeated for the other.
    Add(13, 5.0f, "Attack Until Escaped", AiRule_AttackUntilEscaped);
    Add(13, 4.1f, "Don't Run For Humans", AiRule_DontRunForHumans_Tour);
    Add(13, 4.0f, "Escape Dont Run For Leaders", AiRule_EscapeDontRunForLeaders_Tour13);
    Add(13, 3.1f, "Counter Attack", AiRule_CounterAttack_Tour13);
    Add(13, 3.0f, "Attack", AiRule_Attack_Tour13);
    Add(13, 2.0f, "Attack Position", AiRule_AttackPosition_Tour13);

    Add(12, 5.0f, "Attack Until Escaped", AiRule_AttackUntilEscaped);
    Add(12, 4.1f, "Don't Run For Humans", AiRule_DontRunForHumans_Tour);
    Add(12, 4.0f, "Escape Dont Run For Leaders", AiRule_EscapeDontRunForLeaders_Tour12);
    Add(12, 3.1f, "Counter Attack", AiRule_CounterAttack_Tour12);
    Add(12, 3.0f, "Attack", AiRule_Attack_Tour12);
    Add(12, 2.0f, "Attack Position", AiRule_AttackPosition_Tour12);

    // Here the rule is added directly, without one of the wrappers that prepare an intensity for
    // it. It does not reset that output, so it starts from the value found on entry.
    Add(10, 860.0f, "Follow Pilote", AiRule_FollowPilote_Tour);
    Add(10, 850.0f, "Lead Sprinter", AiRule_LeadSprinter_Tour);
    Add(10, 3.0f, "Prepare Sprint", AiRule_PrepareSprint_Tour10);
    Add(10, 600.0f, "No Escaped Sprinter", AiRule_NoEscapedSprinter);

    // The team that controls the race brings back the escapes only in the middle of the race.
    const bool bNoTrain = !_bEndOfTour && !_bFirstStage;
    switch (_iStageRuleType)
    {
    case eAIRuleType_Stage_Flat:
        for (i32x s : {8, 9})
        {
            Add(s, 860.0f, "Follow Pilote for Last sprint", AiRule_FollowPiloteForLastSprint);
            Add(s, 850.0f, "Follow Sprinter for Last sprint", AiRule_FollowSprinterForLastSprint);
            // Sets 8 and 9 differ in this row only: set 8 alone works to bring the race back
            // together for the stage win.
            if (s == 8)
                Add(s, 2.5f, "Stage Victory Train Return", AiRule_StageVictoryTrainReturn);
            Add(s, 3.0f, "Prepare Sprint", AiRule_PrepareSprint_TourFlat);
            Add(s, 600.0f, "No Escaped Sprinter", AiRule_NoEscapedSprinter);
            Add(s, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
        }
        // Set 10 leads sprinters out, so it gets the same 2000 stop as set 5 of the classic table,
        // but only on flat stages.
        Add(10, 2000.0f, "Stop Sprinting", AiRule_StopSprinting);
        for (i32x s : {1, 2, 3, 0})
            Add(s, 5.1f, "Counter Attack At Th End", AiRule_CounterAttackAtThEnd_TourFlat);
        // When bNoTrain is true the row is added. On the first stage set 1 already holds Train
        // Return, and at the end of the tour set 4 already holds End Tour Train Return at the same
        // 2.0, so adding it then would give the race a second train or set 4 a tie.
        if (bNoTrain)
            Add(4, 2.0f, "Train Return", AiRule_TrainReturn_Tour);
        break;

    case eAIRuleType_Stage_Hill:
        for (i32x s : {1, 0, 2})
        {
            Add(s, 5.2f, "Attack For Ever", AiRule_ContinueAttack);
            Add(s, 5.1f, "Counter Attack At Th End", AiRule_CounterAttackAtThEnd_TourHill);
            Add(s, 5.05f, "Se La Donne At Th End", AiRule_SeLaDonneAtThEnd_TourHill);
            Add(s, 4.0f, "Catch Up Leader", AiRule_CatchUpLeader);
            Add(s, 2.9f, "Escape", AiRule_Escape_A);
            Add(s, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
            Add(s, 2.7f, "Harden At The End", AiRule_HardenAtTheEnd);
        }
        if (bNoTrain)
            Add(4, 2.0f, "Train Return", AiRule_TrainReturn_Tour);
        Add(1, 2.5f, "Stage Victory Train Return", AiRule_StageVictoryTrainReturn);
        break;

    case eAIRuleType_Stage_Mountain:
        // Same rows as on a hill stage, with mountain versions of two of them, plus an end attack
        // shared with the classic table. The Train Return below goes to set 1 here, not to set 4.
        for (i32x s : {1, 0, 2})
        {
            Add(s, 5.2f, "Attack For Ever", AiRule_ContinueAttack);
            Add(s, 5.1f, "Counter Attack At Th End", AiRule_CounterAttackAtThEnd_TourMountain);
            Add(s, 5.05f, "Se La Donne At Th End", AiRule_SeLaDonneAtThEnd_TourMountain);
            Add(s, 5.0f, "Attack At Th End", AiRule_AttackAtTheEnd_Mountain);
            Add(s, 4.0f, "Catch Up Leader", AiRule_CatchUpLeader);
            Add(s, 2.9f, "Escape", AiRule_Escape_A);
            Add(s, 2.25f, "Don't Let Go Big Group", AiRule_DontLetGoBigGroup);
            Add(s, 2.7f, "Harden At The End", AiRule_HardenAtTheEnd);
        }
        if (bNoTrain)
            Add(1, 2.0f, "Train Return", AiRule_TrainReturn_Tour);
        Add(1, 2.5f, "Stage Victory Train Return", AiRule_StageVictoryTrainReturn);
        break;

    case eAIRuleType_Stage_Cobble_Flat:
    case eAIRuleType_Stage_Cobble_Hill:
        // Cobbles add no attack rows of their own: sets 0 and 2 keep only what was added before
        // the switch.
        if (bNoTrain)
            Add(4, 2.0f, "Train Return", AiRule_TrainReturn_Tour);
        Add(1, 2.5f, "Stage Victory Train Return", AiRule_StageVictoryTrainReturn);
        break;

    default:
        break;
    }
}

// Does nothing for another race kind, so it can be called beside m_fn_vInitTourRules and at most
// one of the two fills its sets. The race and stage rule types must be set before the call.
void IRS2_CNormalRace::m_fn_vInitClassicRules()
{
    if (m_eRuleType_Race != eAIRuleType_Race_Classic)
        return;
    // The fill only appends, so without this clearing a second call would leave each rule in its
    // set twice.
    for (IRS2_CRulesContainer &roSet : m_a11_oClassicRules)
        roSet.m_fn_vClear();
    s_fn_vFillClassicRules(m_a11_oClassicRules, m_iProfileKind);
}

// Tour counterpart of m_fn_vInitClassicRules, with the same clearing before the fill. The
// first-stage and end-of-tour flags are read once here, so changing them later has no effect on
// the sets until this runs again.
void IRS2_CNormalRace::m_fn_vInitTourRules()
{
    if (m_eRuleType_Race != eAIRuleType_Race_Tour)
        return;
    for (IRS2_CRulesContainer &roSet : m_a17_oTourRules)
        roSet.m_fn_vClear();
    s_fn_vFillTourRules(m_a17_oTourRules, m_iProfileKind, m_bFirstStage, m_bEndOfTour);
}
