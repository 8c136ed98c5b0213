// The rule tables of the normal race: every set of both families, for each stage rule type and
// stage flags, against the rows as the tables list them; the sizes and orders that matter.
#include "inraceserver/IRS2_AiRules.h"
#include "inraceserver/IRS2_Race_Normal.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One expected table row: the rule it names sits in every set listed in m_oSets, at the same
// priority. Expected() filters a list of these by set, so a row shared by several sets is written
// once.
struct SRow
{
    // Indices of the sets that hold the row. An empty list puts the row in no set, which is how a
    // conditional row is switched off in place.
    std::vector<i32x> m_oSets;
    f32x m_fPriority;
    std::string m_oName;
    // The function's name as text, compared with what FunctionName() finds for the pointer stored
    // in the container. It tells apart rows that share a display name.
    std::string m_oFunction;
};
// Expected() and Dump() both produce this form, so a whole set is compared with one vector
// equality: length, order, and all three fields must agree, the priority exactly.
typedef std::tuple<f32x, std::string, std::string> tdEntry; // priority, name, function

const std::vector<i32x> s_oAllClassic{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::vector<i32x> s_oAllTour{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Keeps the order of _roSets and drops the listed ids; an id in _oOut that is not in _roSets has
// no effect. Without(s_oAllClassic, {9}) gives 0 to 8 and 10.
std::vector<i32x> Without(const std::vector<i32x> &_roSets, std::initializer_list<i32x> _oOut)
{
    std::vector<i32x> o;
    for (i32x s : _roSets)
        if (std::find(_oOut.begin(), _oOut.end(), s) == _oOut.end())
            o.push_back(s);
    return o;
}

// The classic family's rows in the order the tables list them.
std::vector<SRow> ClassicRows(i32x _iStage)
{
    // On flat stages "Free Effort" gets an empty set list, so each flat classic set has one
    // general row fewer.
    const bool bFlat = _iStage == eAIRuleType_Stage_Flat;
    // The position in this list is part of the expectation: among rows of equal priority in one
    // set, the later one is evaluated first. Rows of different priority can stand in any order, as
    // "Attack Position" at 1.1 does before 9.6.
    std::vector<SRow> o = {
        {s_oAllClassic, 1000.2f, "Last Sprint", "AiRule_LastSprint"},
        {s_oAllClassic, 1000.1f, "Sprint and Follow", "AiRule_SprintAndFollow"},
        {bFlat ? std::vector<i32x>{} : s_oAllClassic, 950.0f, "Free Effort", "AiRule_FreeEffort"},
        {s_oAllClassic, 840.0f, "Follow Pilote When Escaped", "AiRule_FollowPiloteWhenEscaped_Classic"},
        {s_oAllClassic, 830.0f, "Follow Sprinter When Escaped", "AiRule_FollowSprinterWhenEscaped"},
        {s_oAllClassic, 1.1f, "Attack Position", "AiRule_AttackPosition_Classic"},
        {s_oAllClassic, 9.6f, "CatchUp Peloton", "AiRule_CatchUpPeloton"},
        {s_oAllClassic, 9.5f, "Dont Run After A Good Teammate!", "AiRule_DontRunAfterAGoodTeammate_Classic"},
        {Without(s_oAllClassic, {9}), 10.0f, "Need Teammate Help", "AiRule_NeedTeammateHelp"},
        {s_oAllClassic, 9.0f, "CatchUp Leader", "AiRule_CatchUpLeader"},
        {s_oAllClassic, 8.0f, "Harden Against Free Effort", "AiRule_HardenAgainstFreeEffort"},
        {s_oAllClassic, 999.9f, "Continue Attack At The End", "AiRule_ContinueAttackAtTheEnd"},
        {s_oAllClassic, 5.4f, "CounterAttack Human When Escaped", "AiRule_CounterAttackHumanWhenEscaped"},
        {s_oAllClassic, 5.3f, "CounterAttack At The End When Escaped", "AiRule_CounterAttackAtTheEndWhenEscaped"},
        {s_oAllClassic, 5.2f, "Attack At The End When Escaped", "AiRule_AttackAtTheEndWhenEscaped"},
        {s_oAllClassic, 4.99f, "Shouldn't Run In Escape", "AiRule_ShouldntRunInEscape"},
        {s_oAllClassic, 1.2f, "Trapped Team Control", "AiRule_TrappedTeamControl"},
        {s_oAllClassic, 1.05f, "Protect Leader", "AiRule_ProtectLeader"},
        {{9}, 5.6f, "Continue Attack", "AiRule_AttackUntilEscaped"},
        {{9}, 4.3f, "Don't Run For Humans At Race Start", "AiRule_DontRunForHumansAtRaceStart"},
        {{9}, 4.2f, "Don't Run For Humans", "AiRule_DontRunForHumans_Set9"},
        {{9}, 4.0f, "Escape", "AiRule_Escape_Set9"},
        {{9}, 3.3f, "Counter Attack", "AiRule_CounterAttack_Set9"},
        {{9}, 3.0f, "Attack", "AiRule_Attack_Set9"},
        {{9}, 1.0f, "Nothing", "AiRule_Nothing"},
    };
    // Appends at the end, so rows added for a stage count as later than the general ones and win
    // ties against them.
    auto Add = [&](std::vector<SRow> _oRows) { o.insert(o.end(), _oRows.begin(), _oRows.end()); };
    switch (_iStage)
    {
    case eAIRuleType_Stage_Flat:
        // Ties to keep in mind when moving rows: in set 3 "Counter Human With Marlou" comes before
        // "Demenage Tout" at 4.2, and in set 6 the two Hill rows come before their plain
        // counterparts at 4.5 and 4.4. Set 7 holds two rows named "Counter Attack", at 4.5 and
        // 3.1, with different functions.
        Add({{{3}, 860.0f, "Follow Pilote", "AiRule_FollowPilote_Classic"},
             {{3}, 850.0f, "Follow Sprinter", "AiRule_FollowSprinter"},
             {{3}, 4.2f, "Demenage Tout", "AiRule_DemenageTout"},
             {{3}, 4.2f, "Counter Human With Marlou", "AiRule_CounterHumanWithMarlou"},
             {{3}, 4.1f, "Human Pressure", "AiRule_HumanPressure"},
             {{3}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{3}, 2.2f, "Maintain Pressure", "AiRule_MaintainPressure"},
             {{3}, 2.1f, "Train Return", "AiRule_TrainReturn_Flat3"},
             {{3}, 2.0f, "Control", "AiRule_Control_Flat3"},
             {{4}, 860.0f, "Follow Pilote", "AiRule_FollowPilote_Classic"},
             {{4}, 850.0f, "Follow Sprinter", "AiRule_FollowSprinter"},
             {{4}, 1.0f, "Nothing", "AiRule_Nothing"},
             {{5}, 2000.0f, "Stop Sprinting", "AiRule_StopSprinting"},
             {{5}, 860.0f, "Follow Pilote", "AiRule_FollowPilote_Classic"},
             {{5}, 850.0f, "Lead Sprinter", "AiRule_LeadSprinter_Classic"},
             {{5}, 1.0f, "Nothing", "AiRule_Nothing"},
             {{6, 7}, 5.6f, "Continue Attack", "AiRule_ContinueAttack"},
             {{6, 7}, 4.9f, "Escape At Max", "AiRule_Escape_A"},
             {{6, 7}, 4.5f, "Counter Attack", "AiRule_CounterAttack_Flat6"},
             {{6, 7}, 4.5f, "Hill Counter Attack", "AiRule_HillCounterAttack"},
             {{6}, 4.4f, "Attack", "AiRule_Attack_Flat6"},
             {{6}, 4.4f, "Hill Attack", "AiRule_HillAttack"},
             {{6}, 4.2f, "Counter Human With Marlou", "AiRule_CounterHumanWithMarlou"},
             {{6}, 4.1f, "Human Pressure", "AiRule_HumanPressure"},
             {{6}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{6}, 2.2f, "Maintain Pressure", "AiRule_MaintainPressure"},
             {{6}, 2.1f, "Train Return", "AiRule_TrainReturn_Flat6"},
             {{7}, 3.1f, "Counter Attack", "AiRule_CounterAttack_Flat7"},
             {{7}, 3.0f, "Attack", "AiRule_Attack_Flat7"},
             {{7}, 1.0f, "Nothing", "AiRule_Nothing"},
             {{8}, 5.6f, "Continue Attack", "AiRule_AttackUntilEscaped"},
             {{8}, 4.9f, "Escape At Max", "AiRule_Escape_B"},
             {{8}, 3.1f, "Counter Attack", "AiRule_CounterAttack_Flat8"},
             {{8}, 3.0f, "Attack", "AiRule_Attack_Flat8"},
             {{8}, 1.0f, "Nothing", "AiRule_Nothing"}});
        break;
    case eAIRuleType_Stage_Hill:
    case eAIRuleType_Stage_Mountain:
    {
        const bool bHill = _iStage == eAIRuleType_Stage_Hill;
        // Completes the names of functions that differ between the two stage types, for example
        // AiRule_MetsLeFeu_Hill and AiRule_MetsLeFeu_Mountain. Functions without the suffix are
        // shared by both.
        const std::string oSuffix = bHill ? "_Hill" : "_Mountain";
        // Both rows have the same name and priority, so only the function tells them apart. The _B
        // row is added last and is therefore expected first.
        if (!bHill)
            Add({{{0, 1, 2}, 6.5f, "(Rule For Teammates)", "AiRule_RuleForTeammates_A"},
                 {{0, 1, 2}, 6.5f, "(Rule For Teammates)", "AiRule_RuleForTeammates_B"}});
        // The display name is compared as text, so the different spelling of "Counter Attack" and
        // "CounterAttack" between hill and mountain has to be kept.
        Add({{{0}, 5.6f, "Continue Attack", "AiRule_ContinueAttack"},
             {{0}, 4.8f, bHill ? "Counter Attack" : "CounterAttack", "AiRule_CounterAttack_Set0"},
             {{0}, 4.6f, "Se La Donne At The End", "AiRule_SeLaDonneAtTheEnd" + oSuffix},
             {{0}, 4.5f, "Attack At The End", "AiRule_AttackAtTheEnd" + oSuffix},
             {{0}, 4.4f, "Mets Le Feu", "AiRule_MetsLeFeu" + oSuffix}});
        // Must stay between the two neighbouring Add calls. It ties at 4.2 with "Counter Human
        // With Marlou", which is added next and so is evaluated first; adding this row later would
        // swap the two and break the match.
        if (!bHill)
            Add({{{0}, 4.2f, "Ecreme Ta Race", "AiRule_EcremeTaRace"}});
        // The order of the groups for sets 0, 2 and 1 does not matter, since each set is filtered
        // out separately; only the order inside one set does. Set 1 reuses several functions of
        // set 0, but its "Escape" stands at 4.9 instead of 4.0, ahead of its counter attack at
        // 4.7.
        Add({{{0}, 4.2f, "Counter Human With Marlou", "AiRule_CounterHumanWithMarlou"},
             {{0}, 4.1f, "Human Pressure", "AiRule_HumanPressure"},
             {{0}, 4.0f, "Escape", "AiRule_Escape_A"},
             {{0}, 2.4f, "Harden", "AiRule_Harden"},
             {{0}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{0}, 2.2f, "Maintain Pressure", "AiRule_MaintainPressure"},
             {{0}, 2.1f, "Train Return", "AiRule_TrainReturn_Set0"},
             {{0}, 2.0f, "Control", "AiRule_Control_Set0"},
             {{2}, 5.6f, "Continue Attack", "AiRule_AttackUntilEscaped"},
             {{2}, 4.9f, "Escape", "AiRule_Escape_B"},
             {{2}, 3.2f, "Counter Attack", "AiRule_CounterAttack_Set2"},
             {{2}, 3.0f, "Attack", bHill ? "AiRule_Attack_Hill2" : "AiRule_Attack_Mountain2"},
             {{2}, 1.0f, "Nothing", "AiRule_Nothing"},
             {{1}, 5.6f, "Continue Attack", "AiRule_ContinueAttack"},
             {{1}, 4.9f, "Escape", "AiRule_Escape_A"},
             {{1}, 4.7f, "Counter Attack", "AiRule_CounterAttack_Set1"},
             {{1}, 4.6f, "Se La Donne At The End", "AiRule_SeLaDonneAtTheEnd" + oSuffix},
             {{1}, 4.5f, "Attack At The End", "AiRule_AttackAtTheEnd" + oSuffix}});
        break;
    }
    case eAIRuleType_Stage_Cobble_Flat:
    case eAIRuleType_Stage_Cobble_Hill:
        // Both cobble types expect identical rows. "Counter Human With Marlou" is at 4.3 here, not
        // 4.2 as on hill and mountain stages, so it beats "Ecremage sur les paves" by priority and
        // not by being added later.
        Add({{{0}, 5.6f, "Continue Attack", "AiRule_ContinueAttack"},
             {{0}, 4.8f, "Counter Attack", "AiRule_CounterAttack_Cobbles"},
             {{0}, 4.5f, "Attack At The End", "AiRule_AttackAtTheEnd_Cobbles0"},
             {{0}, 4.2f, "Ecremage sur les paves", "AiRule_EcremageSurLesPaves"},
             {{0}, 4.3f, "Counter Human With Marlou", "AiRule_CounterHumanWithMarlou"},
             {{0}, 4.1f, "Human Pressure", "AiRule_HumanPressure_Cobbles"},
             {{0}, 4.0f, "Escape", "AiRule_Escape_A"},
             {{0}, 2.4f, "Harden", "AiRule_Harden"},
             {{0}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{0}, 2.2f, "Maintain Pressure", "AiRule_MaintainPressure"},
             {{0}, 2.1f, "Train Return", "AiRule_TrainReturn_Set0"},
             {{0}, 2.0f, "Control", "AiRule_Control_Set0"},
             {{2}, 5.6f, "Continue Attack", "AiRule_AttackUntilEscaped"},
             {{2}, 4.9f, "Escape", "AiRule_Escape_B"},
             {{2}, 3.2f, "Counter Attack", "AiRule_CounterAttack_Set2"},
             {{2}, 3.0f, "Attack", "AiRule_Attack_Cobbles2"},
             {{2}, 1.0f, "Nothing", "AiRule_Nothing"},
             {{1}, 5.6f, "Continue Attack", "AiRule_ContinueAttack"},
             {{1}, 4.9f, "Escape", "AiRule_Escape_A"},
             {{1}, 4.7f, "Counter Attack", "AiRule_CounterAttack_Cobbles"},
             {{1}, 4.5f, "Attack At The End", "AiRule_AttackAtTheEnd_Cobbles1"}});
        break;
    // Any other stage value leaves just the general rows, which the last test relies on.
    default:
        break;
    }
    return o;
}

// The tour family's rows in the order the tables list them.
std::vector<SRow> TourRows(i32x _iStage, bool _bFirst, bool _bEnd)
{
    const bool bFlat = _iStage == eAIRuleType_Stage_Flat;
    // True when neither flag is set. The plain "Train Return" is then added in the stage switch;
    // with _bFirst set 1 already gets it below, and with _bEnd sets 0 to 4 get "End Tour Train
    // Return" instead.
    const bool bNoTrain = !_bFirst && !_bEnd;
    // "Trapped Team Control" and "Protect Leader" stand at 0.85 and 0.8, below the 0.9 and 1.0 of
    // the "Control" rows added next. With the classic values of 1.2 and 1.05 they would be
    // evaluated before "Control".
    std::vector<SRow> o = {
        {s_oAllTour, 1000.2f, "Last Sprint", "AiRule_LastSprint"},
        {s_oAllTour, 1000.1f, "Sprint and Follow", "AiRule_SprintAndFollow"},
        {s_oAllTour, 900.0f, "Sprint Intermediaire", "AiRule_SprintIntermediaire"},
        {bFlat ? std::vector<i32x>{} : s_oAllTour, 950.0f, "Free Effort", "AiRule_FreeEffort"},
        {s_oAllTour, 840.0f, "Follow Pilote When Escaped", "AiRule_FollowPiloteWhenEscaped_Tour"},
        {s_oAllTour, 830.0f, "Follow Sprinter When Escaped", "AiRule_FollowSprinterWhenEscaped"},
        {Without(s_oAllTour, {11, 12, 13}), 10.0f, "Need Teammate Help", "AiRule_NeedTeammateHelp"},
        {s_oAllTour, 9.6f, "CatchUp Peloton", "AiRule_CatchUpPeloton"},
        {s_oAllTour, 9.5f, "Dont Run After A Good Teammate!", "AiRule_DontRunAfterAGoodTeammate_Tour"},
        {s_oAllTour, 9.0f, "CatchUp Leader", "AiRule_CatchUpLeader"},
        {s_oAllTour, 8.0f, "Harden Against Free Effort", "AiRule_HardenAgainstFreeEffort"},
        {s_oAllTour, 999.9f, "Continue Attack At The End", "AiRule_ContinueAttackAtTheEnd"},
        {s_oAllTour, 5.4f, "CounterAttack Human When Escaped", "AiRule_CounterAttackHumanWhenEscaped"},
        {s_oAllTour, 5.3f, "CounterAttack At The End When Escaped", "AiRule_CounterAttackAtTheEndWhenEscaped"},
        {s_oAllTour, 5.2f, "Attack At The End When Escaped", "AiRule_AttackAtTheEndWhenEscaped"},
        {s_oAllTour, 4.99f, "Shouldn't Run In Escape", "AiRule_ShouldntRunInEscape"},
        {s_oAllTour, 0.85f, "Trapped Team Control", "AiRule_TrappedTeamControl"},
        {s_oAllTour, 0.8f, "Protect Leader", "AiRule_ProtectLeader"},
    };
    auto Add = [&](std::vector<SRow> _oRows) { o.insert(o.end(), _oRows.begin(), _oRows.end()); };
    // "Control" belongs to exactly one set in each case: set 1 at 0.9 on the first stage, set 4 at
    // 1.0 otherwise.
    if (_bFirst)
        Add({{{1}, 0.9f, "Control", "AiRule_Control_Tour1"}, {{1}, 2.0f, "Train Return", "AiRule_TrainReturn_Tour"}});
    else
        Add({{{4}, 1.0f, "Control", "AiRule_Control_Tour4"}});
    if (_bEnd)
        Add({{{0, 1, 2, 3, 4}, 2.0f, "End Tour Train Return", "AiRule_EndTourTrainReturn"}});
    // These rows do not depend on the stage type or flags. In set 6 the mountain rows at 21.0 and
    // 20.0 come ahead of "Need Teammate Help" at 10.0, while 9.2 falls between the general rows at
    // 9.5 and 9.0.
    Add({{{0, 1, 2, 3}, 2.3f, "Don't Let Go Leader Teammate", "AiRule_DontLetGoLeaderTeammate"},
         {{6}, 21.0f, "Counter Attack For Mountain Classif", "AiRule_CounterAttackForMountainClassif"},
         {{6}, 20.0f, "Attack For Mountain Classif", "AiRule_AttackForMountainClassif"},
         {{6}, 9.2f, "No Escaped after moutain classif", "AiRule_NoEscapedAfterMountainClassif"},
         {{6}, 4.0f, "Escape", "AiRule_Escape_B"},
         {{7}, 2.9f, "Prepare Sprint Intermediaire", "AiRule_PrepareSprintIntermediaire"},
         {{7}, 600.0f, "No Escaped Sprinter", "AiRule_NoEscapedSprinter"},
         {{7}, 860.0f, "Follow Pilote for Sprint bonif", "AiRule_FollowPiloteForSprintBonif"},
         {{7}, 850.0f, "Follow Sprinter for Sprint bonif", "AiRule_FollowSprinterForSprintBonif"}});
    // Sets 12 and 13 have the same six rows and priorities; four of the functions are specific to
    // the set. Set 11 shares with them the missing "Need Teammate Help" but gets none of these
    // rows.
    for (i32x s : {13, 12})
    {
        // Gives function names such as AiRule_Attack_Tour13 or AiRule_Attack_Tour12.
        const std::string oSet = std::to_string(s);
        // At 5.0 "Attack Until Escaped" lies just above the general "Shouldn't Run In Escape" at
        // 4.99, so a change of 0.01 or more to either would disturb the order.
        Add({{{s}, 5.0f, "Attack Until Escaped", "AiRule_AttackUntilEscaped"},
             {{s}, 4.1f, "Don't Run For Humans", "AiRule_DontRunForHumans_Tour"},
             {{s}, 4.0f, "Escape Dont Run For Leaders", "AiRule_EscapeDontRunForLeaders_Tour" + oSet},
             {{s}, 3.1f, "Counter Attack", "AiRule_CounterAttack_Tour" + oSet},
             {{s}, 3.0f, "Attack", "AiRule_Attack_Tour" + oSet},
             {{s}, 2.0f, "Attack Position", "AiRule_AttackPosition_Tour" + oSet}});
    }
    // Set 10 gets these on every stage type; a flat stage adds "Stop Sprinting" at 2000.0, which
    // then precedes even "Last Sprint" at 1000.2.
    Add({{{10}, 860.0f, "Follow Pilote", "AiRule_FollowPilote_Tour"},
         {{10}, 850.0f, "Lead Sprinter", "AiRule_LeadSprinter_Tour"},
         {{10}, 3.0f, "Prepare Sprint", "AiRule_PrepareSprint_Tour10"},
         {{10}, 600.0f, "No Escaped Sprinter", "AiRule_NoEscapedSprinter"}});
    switch (_iStage)
    {
    case eAIRuleType_Stage_Flat:
        // Sets 8 and 9 differ by one row, "Stage Victory Train Return", which only set 8 has.
        Add({{{8, 9}, 860.0f, "Follow Pilote for Last sprint", "AiRule_FollowPiloteForLastSprint"},
             {{8, 9}, 850.0f, "Follow Sprinter for Last sprint", "AiRule_FollowSprinterForLastSprint"},
             {{8}, 2.5f, "Stage Victory Train Return", "AiRule_StageVictoryTrainReturn"},
             {{8, 9}, 3.0f, "Prepare Sprint", "AiRule_PrepareSprint_TourFlat"},
             {{8, 9}, 600.0f, "No Escaped Sprinter", "AiRule_NoEscapedSprinter"},
             {{8, 9}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{10}, 2000.0f, "Stop Sprinting", "AiRule_StopSprinting"},
             {{0, 1, 2, 3}, 5.1f, "Counter Attack At Th End", "AiRule_CounterAttackAtThEnd_TourFlat"}});
        // The plain "Train Return" goes to set 4 on flat, hill and cobble stages, but to set 1 on
        // mountain stages.
        if (bNoTrain)
            Add({{{4}, 2.0f, "Train Return", "AiRule_TrainReturn_Tour"}});
        break;
    case eAIRuleType_Stage_Hill:
    case eAIRuleType_Stage_Mountain:
    {
        const bool bHill = _iStage == eAIRuleType_Stage_Hill;
        const std::string oSuffix = bHill ? "_TourHill" : "_TourMountain";
        // "Attack For Ever" ties at 5.2 with the general "Attack At The End When Escaped" and,
        // being added later, is expected before it.
        Add({{{0, 1, 2}, 5.2f, "Attack For Ever", "AiRule_ContinueAttack"},
             {{0, 1, 2}, 5.1f, "Counter Attack At Th End", "AiRule_CounterAttackAtThEnd" + oSuffix},
             {{0, 1, 2}, 5.05f, "Se La Donne At Th End", "AiRule_SeLaDonneAtThEnd" + oSuffix}});
        // Only mountain stages have this row; it reuses the function of the classic mountain sets
        // under a slightly different display name.
        if (!bHill)
            Add({{{0, 1, 2}, 5.0f, "Attack At Th End", "AiRule_AttackAtTheEnd_Mountain"}});
        // AiRule_CatchUpLeader is already in these sets at 9.0 under the name "CatchUp Leader".
        // The second entry at 4.0 is intended to stay: a repeated function is kept as a separate
        // rule, not merged.
        Add({{{0, 1, 2}, 4.0f, "Catch Up Leader", "AiRule_CatchUpLeader"},
             {{0, 1, 2}, 2.9f, "Escape", "AiRule_Escape_A"},
             {{0, 1, 2}, 2.25f, "Don't Let Go Big Group", "AiRule_DontLetGoBigGroup"},
             {{0, 1, 2}, 2.7f, "Harden At The End", "AiRule_HardenAtTheEnd"}});
        if (bNoTrain)
            Add({{{bHill ? 4 : 1}, 2.0f, "Train Return", "AiRule_TrainReturn_Tour"}});
        // Does not depend on the flags, so on a mountain stage with neither flag set 1 holds this
        // row at 2.5 and the plain "Train Return" at 2.0.
        Add({{{1}, 2.5f, "Stage Victory Train Return", "AiRule_StageVictoryTrainReturn"}});
        break;
    }
    case eAIRuleType_Stage_Cobble_Flat:
    case eAIRuleType_Stage_Cobble_Hill:
        if (bNoTrain)
            Add({{{4}, 2.0f, "Train Return", "AiRule_TrainReturn_Tour"}});
        // Cobble stages add no attack rows to sets 0 to 2, unlike hill and mountain stages.
        Add({{{1}, 2.5f, "Stage Victory Train Return", "AiRule_StageVictoryTrainReturn"}});
        break;
    default:
        break;
    }
    return o;
}

// Set k's rows in evaluation order: by priority, and among equal priorities the row added last.
std::vector<tdEntry> Expected(const std::vector<SRow> &_roRows, i32x _iSet)
{
    // Each row is paired with its position among the rows of this set, which serves as the
    // tie-breaker. The pointers refer into _roRows and stay valid because that vector is not
    // changed here.
    std::vector<std::pair<i32x, const SRow *>> oIn;
    for (const SRow &r : _roRows)
        if (std::find(r.m_oSets.begin(), r.m_oSets.end(), _iSet) != r.m_oSets.end())
            oIn.emplace_back(i32x(oIn.size()), &r);
    // Positions are unique, so no two elements compare equal and the result is fully determined
    // even though std::sort is not stable.
    std::sort(oIn.begin(), oIn.end(), [](const auto &a, const auto &b) {
        if (a.second->m_fPriority != b.second->m_fPriority)
            return a.second->m_fPriority > b.second->m_fPriority;
        // In mountain classic set 0, "Ecreme Ta Race" has position 25 and "Counter Human With
        // Marlou" 26, both at 4.2; the second is placed first.
        return a.first > b.first;
    });
    std::vector<tdEntry> o;
    for (const auto &p : oIn)
        o.emplace_back(p.second->m_fPriority, p.second->m_oName, p.second->m_oFunction);
    return o;
}

// Turns a rule pointer back into its name by a linear search of the global rule table, so a
// mismatch is reported with a readable name instead of an address.
std::string FunctionName(IRS2_tdRule _pfnRule)
{
    for (i32x i = 0; i < g_iNumAiRules; ++i)
        if (g_a_oAiRules[i].m_pfnRule == _pfnRule)
            return g_a_oAiRules[i].m_szName;
    // No expected row uses this name, so a pointer that is not in the table makes the comparison
    // fail rather than crash.
    return "?";
}

// Reads the set by index without sorting, so the order the container itself keeps is what gets
// tested. The entries own their strings and outlive the container.
std::vector<tdEntry> Dump(const IRS2_CRulesContainer &_roSet)
{
    std::vector<tdEntry> o;
    for (i32x i = 0; i < _roSet.m_fn_iGetNumRules(); ++i)
        o.emplace_back(_roSet.m_fn_fGetPriority(i), _roSet.m_fn_roGetName(i), FunctionName(_roSet.m_fn_pfnGetRule(i)));
    return o;
}

// Gives the first match, or -1 if there is none. As the dump is in evaluation order, a repeated
// name yields its highest-priority entry: "Counter Attack" in flat classic set 7 gives the one at
// 4.5, not 3.1.
i32x Find(const std::vector<tdEntry> &_roDump, const std::string &_roName, i32x _iFrom = 0)
{
    for (i32x i = _iFrom; i < i32x(_roDump.size()); ++i)
        if (std::get<1>(_roDump[i]) == _roName)
            return i;
    return -1;
}

// Fills a fresh array of all classic sets on construction, so no rules carry over from one stage
// type to the next. The fill function is static and needs no race object.
struct SClassic
{
    IRS2_CRulesContainer m_a11_oSets[IRS2_CNormalRace::NUM_CLASSIC_RULE_SETS];
    explicit SClassic(i32x _iStage) { IRS2_CNormalRace::s_fn_vFillClassicRules(m_a11_oSets, _iStage); }
};
// The tour counterpart, which also takes the two stage flags that decide the "Control" and train
// return rows.
struct STour
{
    IRS2_CRulesContainer m_a17_oSets[IRS2_CNormalRace::NUM_TOUR_RULE_SETS];
    STour(i32x _iStage, bool _bFirst, bool _bEnd) { IRS2_CNormalRace::s_fn_vFillTourRules(m_a17_oSets, _iStage, _bFirst, _bEnd); }
};
} // namespace

// EXPECT_EQ lets the loops go on after a mismatch, so one run reports every set that differs, with
// its stage type and index.
TEST(RuleTables, EveryClassicSetOfEveryStageRuleTypeMatchesItsRows)
{
    for (i32x iStage = 0; iStage < eAIRuleType_Stage_Number; ++iStage)
    {
        SClassic o(iStage);
        const std::vector<SRow> oRows = ClassicRows(iStage);
        for (i32x s = 0; s < IRS2_CNormalRace::NUM_CLASSIC_RULE_SETS; ++s)
            EXPECT_EQ(Dump(o.m_a11_oSets[s]), Expected(oRows, s)) << "stage rule type " << iStage << " set " << s;
    }
}

TEST(RuleTables, EveryTourSetOfEveryStageRuleTypeAndFlagsMatchesItsRows)
{
    // The first stage is never in the last third of the race.
    for (i32x iStage = 0; iStage < eAIRuleType_Stage_Number; ++iStage)
        for (auto [bFirst, bEnd] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
        {
            // Both sides get the same stage type and flags, giving three fillings for each stage
            // type, each checked over all tour sets.
            STour o(iStage, bFirst, bEnd);
            const std::vector<SRow> oRows = TourRows(iStage, bFirst, bEnd);
            for (i32x s = 0; s < IRS2_CNormalRace::NUM_TOUR_RULE_SETS; ++s)
                EXPECT_EQ(Dump(o.m_a17_oSets[s]), Expected(oRows, s))
                    << "stage rule type " << iStage << " first " << bFirst << " end " << bEnd << " set " << s;
        }
}

TEST(RuleTables, SizesOfTheSetsThatMatter)
{
    SClassic oFlat(eAIRuleType_Stage_Flat);
    // 18 general rows, less "Free Effort" (flat) and "Need Teammate Help" (set 9), plus the 7 rows
    // of set 9: 18 - 2 + 7 = 23.
    EXPECT_EQ(oFlat.m_a11_oSets[9].m_fn_iGetNumRules(), 23);
    // 17 general rows on a flat stage plus the 9 flat rows of set 3.
    EXPECT_EQ(oFlat.m_a11_oSets[3].m_fn_iGetNumRules(), 26);
    // Set 10 has no rows of its own, so this is the bare number of general rows on a flat stage.
    EXPECT_EQ(oFlat.m_a11_oSets[10].m_fn_iGetNumRules(), 17);
    EXPECT_EQ(Find(Dump(oFlat.m_a11_oSets[9]), "Free Effort"), -1);
    EXPECT_EQ(Find(Dump(oFlat.m_a11_oSets[9]), "Need Teammate Help"), -1);

    // The largest sets of each family, over every stage rule type and flags.
    i32x iClassicMax = 0, iTourMax = 0;
    // Searches all fillings for the largest set; the checks after the loop then pin down both the
    // maximum and a set that reaches it.
    for (i32x iStage = 0; iStage < eAIRuleType_Stage_Number; ++iStage)
    {
        SClassic o(iStage);
        for (const IRS2_CRulesContainer &r : o.m_a11_oSets)
            iClassicMax = std::max(iClassicMax, r.m_fn_iGetNumRules());
        for (auto [bFirst, bEnd] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}})
        {
            STour t(iStage, bFirst, bEnd);
            for (const IRS2_CRulesContainer &r : t.m_a17_oSets)
                iTourMax = std::max(iTourMax, r.m_fn_iGetNumRules());
        }
    }
    EXPECT_EQ(iClassicMax, 34);
    // 18 general rows and 16 mountain rows: the pair for teammates, five attack rows, "Ecreme Ta
    // Race" and eight more.
    EXPECT_EQ(SClassic(eAIRuleType_Stage_Mountain).m_a11_oSets[0].m_fn_iGetNumRules(), 34);
    EXPECT_EQ(iTourMax, 30);
    // 18 general rows, "Control" and "Train Return" from the first stage flag, "Don't Let Go
    // Leader Teammate", eight mountain rows for sets 0 to 2 and "Stage Victory Train Return" make
    // 30. Without the first stage flag set 1 has one row fewer.
    EXPECT_EQ(STour(eAIRuleType_Stage_Mountain, true, false).m_a17_oSets[1].m_fn_iGetNumRules(), 30);
}

TEST(RuleTables, TourControlAndTrainReturnFollowTheStageFlags)
{
    STour oFirst(eAIRuleType_Stage_Flat, true, false);
    const std::vector<tdEntry> o1 = Dump(oFirst.m_a17_oSets[1]), o4 = Dump(oFirst.m_a17_oSets[4]);
    // ASSERT stops the test here if the rule is missing; otherwise the -1 from Find() would be
    // used as an index on the next line.
    ASSERT_GE(Find(o1, "Control"), 0);
    EXPECT_FLOAT_EQ(std::get<0>(o1[Find(o1, "Control")]), 0.9f);
    ASSERT_GE(Find(o1, "Train Return"), 0);
    EXPECT_FLOAT_EQ(std::get<0>(o1[Find(o1, "Train Return")]), 2.0f);
    // On the first stage both rules are in set 1, so set 4 must have neither.
    EXPECT_EQ(Find(o4, "Control"), -1);
    EXPECT_EQ(Find(o4, "Train Return"), -1);

    // A mountain stage is the case where set 1 would get the plain "Train Return" with no flag
    // set, so its absence shows that the end flag replaces it.
    STour oLate(eAIRuleType_Stage_Mountain, false, true);
    const std::vector<tdEntry> oL1 = Dump(oLate.m_a17_oSets[1]);
    EXPECT_GE(Find(oL1, "End Tour Train Return"), 0);
    EXPECT_EQ(Find(oL1, "Train Return"), -1);
}

TEST(RuleTables, EqualPrioritiesAndRepeatedRules)
{
    for (i32x iStage : {eAIRuleType_Stage_Hill, eAIRuleType_Stage_Mountain})
        for (i32x s : {0, 1, 2})
        {
            // The temporary STour dies at the end of this statement; the dump holds its own copies
            // and remains usable.
            const std::vector<tdEntry> o = Dump(STour(iStage, false, false).m_a17_oSets[s]);
            const i32x iForEver = Find(o, "Attack For Ever"), iGeneral = Find(o, "Attack At The End When Escaped");
            // Needed before the comparison, since a missing rule gives -1, which would pass the
            // less-than check.
            ASSERT_GE(iForEver, 0);
            EXPECT_LT(iForEver, iGeneral) << "stage " << iStage << " set " << s;
            std::vector<f32x> oCatchUp;
            // Matches by function and not by name, because the two entries are spelled "CatchUp
            // Leader" and "Catch Up Leader".
            for (const tdEntry &e : o)
                if (std::get<2>(e) == "AiRule_CatchUpLeader")
                    oCatchUp.push_back(std::get<0>(e));
            // Both entries must be there, the higher one first; dropping duplicates by function
            // would leave a single value.
            EXPECT_EQ(oCatchUp, (std::vector<f32x>{9.0f, 4.0f})) << "stage " << iStage << " set " << s;
        }
    // Added first, evaluated after: the priorities decide.
    const std::vector<tdEntry> oCobbles = Dump(SClassic(eAIRuleType_Stage_Cobble_Flat).m_a11_oSets[0]);
    // 4.3 against 4.2, so here the order comes from the priorities and would be the same whichever
    // row was added first.
    EXPECT_LT(Find(oCobbles, "Counter Human With Marlou"), Find(oCobbles, "Ecremage sur les paves"));
}

TEST(RuleTables, AStageRuleTypeOutsideTheTablesAddsOnlyTheGeneralRules)
{
    // eAIRuleType_Stage_Number is the loop bound of the tests above, one past the last stage type
    // they cover, and it matches no stage case.
    SClassic o(eAIRuleType_Stage_Number);
    // All 18 general rows, "Free Effort" included, as the value is not the flat type.
    EXPECT_EQ(o.m_a11_oSets[0].m_fn_iGetNumRules(), 18);
    // The 7 rows of set 9 are added whatever the stage type: 18 - 1 for "Need Teammate Help" + 7 =
    // 24, one more than on a flat stage.
    EXPECT_EQ(o.m_a11_oSets[9].m_fn_iGetNumRules(), 24);
}
