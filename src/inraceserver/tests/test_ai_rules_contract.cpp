// The contract every AI rule keeps, checked by one loop over all of them in a set of race
// situations: both outputs written before returning (also when declining), never the rider
// himself as target, and no side effect on a decline beyond those the rule is known for.
#include "AiRulesSupport.h"
#include <cstring>
#include <set>

using namespace IRS_Test;

namespace
{
// What a rule may change in the race: riders' attacks, types, tactics and properties, the
// groups' attack and marlou counts, the strategic groups' locks, the race's chase start.
struct SState
{
    // The vectors run in parallel, one entry per rider in the order of the list given to Take, so
    // two snapshots compare only when both are taken over the same list in the same race.
    std::vector<f32x> m_vecAttackTime;
    std::vector<i32x> m_vecBits, m_vecTactic, m_vecTimed, m_vecClassif, m_vecRaton;
    std::vector<const void *> m_vecPilote, m_vecWanted, m_vecFollowing;
    // Flattened lists: a group contributes its total attack count followed by IRS2_MAX_TEAMS
    // counts by team, and the locks follow team by team, strategic group by strategic group. A
    // changed number of groups shows up too, as a difference in length.
    std::vector<i32x> m_vecGroupAttacks, m_vecMarlous, m_vecLocks;
    f32x m_fStartTrainReturn = 0.0f;

    // Starts from an empty state, so a second call on the same object replaces the old values
    // instead of appending to them. Plain values and addresses are copied, so later changes to the
    // riders do not alter a snapshot.
    void Take(IRS2_CNormalRace *_poRace, const std::vector<IRS2_CAbstractCyclist *> &_rvecRiders)
    {
        *this = SState{};
        for (IRS2_CAbstractCyclist *R : _rvecRiders)
        {
            m_vecAttackTime.push_back(R->m_fAttackTimeLeft);
            m_vecBits.push_back(R->m_iLeaderTypeBits);
            m_vecTactic.push_back(R->m_eTactic);
            m_vecTimed.push_back(R->m_bTacticTimed);
            m_vecClassif.push_back(R->m_fn_iGetIntProperty(ePropertyType_MountainClassif));
            m_vecRaton.push_back(R->m_fn_iGetIntProperty(ePropertyType_RatonCounterAttack));
            m_vecPilote.push_back(R->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
            m_vecWanted.push_back(R->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote));
            m_vecFollowing.push_back(R->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter));
        }
        IRS2_CAbstractCyclistManager *poManager = _poRace->m_fn_poGetCyclistManager();
        for (i32x g = 0; g < poManager->m_fn_iGetNumGroups(); ++g)
        {
            const IRS2_CPeloton *poGroup = poManager->m_fn_poGetGroup(g);
            m_vecGroupAttacks.push_back(poGroup->m_iNumAttackers);
            for (i32x t = 0; t < IRS2_MAX_TEAMS; ++t)
                m_vecGroupAttacks.push_back(poGroup->m_a25_iTeamAttackers[t]);
            m_vecMarlous.push_back(poGroup->m_iMarlousSent);
        }
        for (i32x t = 0; t < _poRace->m_fn_poGetTeamManager()->m_fn_iGetNumValidTeam(); ++t)
            for (i32x s = 0; s < IRS2_MAX_STRATEGIC_GROUPS; ++s)
                m_vecLocks.push_back(_poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(t)->m_fn_poGetStrategicGroup(s)->m_fn_iGetLockCounter());
        m_fStartTrainReturn = _poRace->m_fn_fGetFloatProperty(ePropertyType_StartTrainReturn);
    }
};

// The side effects a rule's Part allows when it declines.
bool fn_bMaySendMarlous(const std::string &_roName)
{
    // The match is on the full name in the rule table. A rule renamed there drops out of this
    // list, and its declines are then held to the comparisons that are skipped for it now.
    return _roName == "AiRule_RuleForTeammates_A" || _roName == "AiRule_RuleForTeammates_B" ||
           _roName == "AiRule_CounterHumanWithMarlou";
}
bool fn_bMayResetRaton(const std::string &_roName)
{
    return _roName == "AiRule_ShouldntRunInEscape" || _roName == "AiRule_DontRunAfterAGoodTeammate_Classic" ||
           _roName == "AiRule_DontRunAfterAGoodTeammate_Tour";
}
bool fn_bMayLockFirst(const std::string &_roName)
{
    return _roName == "AiRule_TrainReturn_Flat6" || _roName == "AiRule_TrainReturn_Flat3" || _roName == "AiRule_TrainReturn_Set0" ||
           _roName == "AiRule_StageVictoryTrainReturn";
}
bool fn_bMayNamePilote(const std::string &_roName)
{
    // The classic one, for example, can turn a team-mate into a lead-out man and still decline in
    // the same call, which changes his type bits, tactic and timed flag. The Pilote property stays
    // under comparison.
    return _roName == "AiRule_FollowPiloteWhenEscaped_Classic" || _roName == "AiRule_FollowPiloteWhenEscaped_Tour";
}
// Evaluates rules for the players' riders of the group (which may change those riders).
bool fn_bLooksAtPlayers(const std::string &_roName)
{
    return _roName == "AiRule_DontRunForHumans_Set9" || _roName == "AiRule_DontRunForHumans_Tour";
}

// Situation builds a fresh race on each call: riders are placed and given types, actions and
// properties first, Build comes after that, and the returned riders are the ones to evaluate. The
// numbers 0 to 3 pick their own case and other numbers give the last one.
class AiRulesContract : public CAiRulesTest
{
protected:
    // The situations: each builds a race and names the riders to evaluate.
    std::vector<IRS2_CAbstractCyclist *> Situation(i32x _iWhich)
    {
        switch (_iWhich)
        {
        case 0: { // the start: one peloton on the flat, a rider of each team leading a group
            MakeRace(3, 4);
            for (i32x t = 0; t < 3; ++t)
                for (i32x i = 0; i < 4; ++i)
                    PutAt(Rider(t, i), At(5.0f) - f32x(t * 4 + i));
            Rider(1, 2)->m_eAction = eAI_Action_Attack;
            for (i32x t = 0; t < 3; ++t)
                Strategic(Rider(t, 0), {Rider(t, 1), Rider(t, 2), Rider(t, 3)});
            Build();
            return {Rider(0, 0), Rider(1, 0), Rider(2, 0)};
        }
        case 1: { // a breakaway of three at 85 % on a climb, attacks in it, a player's rider chasing
            MakeRace(3, 5, SRuleRoute{20000.0f, 80.0f, 95.0f, 0.16f});
            m_poRace->SetProfile(eAIRuleType_Stage_Mountain);
            // Mask 0x7 counts type bits 0 to 2 as leaders and 0x1 makes bit 0 alone dangerous, so
            // Rider(2, 0), whose type bits are set to 1 below, is both.
            m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x7);
            m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, 0x1);
            Put(Rider(0, 0), 85.0f, 40.0f)->m_eAction = eAI_Action_Attack;
            PutAt(Rider(1, 0), At(85.0f) + 3.0f)->m_eAction = eAI_Action_AttackCounter;
            PutAt(Rider(2, 0), At(85.0f) + 6.0f)->m_iLeaderTypeBits = 1;
            Put(Rider(0, 1), 83.0f, 80.0f);
            PlayerControls(Rider(2, 1));
            PutAt(Rider(2, 1), At(83.0f) + 2.0f)->m_eAction = eAI_Action_RelayTake;
            for (i32x t = 0; t < 3; ++t)
                for (i32x i = 2; i < 5; ++i)
                    PutAt(Rider(t, i), At(80.0f) - f32x(t * 3 + i));
            Rider(0, 0)->m_fn_vSetIntProperty(ePropertyType_MountainClassif, 1);
            Team(0)->m_fn_vSetIntProperty(ePropertyType_StrongTeam, 1);
            for (i32x t = 0; t < 3; ++t)
            {
                // The helpers given to each leader ride in the bunch at 80 %, so in this situation
                // none of these leaders has a member of his strategic group beside him.
                Strategic(Rider(t, 0), {Rider(t, 2), Rider(t, 3), Rider(t, 4)});
                Physio(Rider(t, 0)).m_fBoost = 60.0f;
                Rider(t, 0)->m_eSensation = eSensationType_OnFire;
            }
            Strategic(Rider(0, 1), {}, 1);
            Sprints({{90.0f, 2, 3, 200.0f}});
            Build();
            return {Rider(0, 0), Rider(1, 0), Rider(2, 0), Rider(0, 1)};
        }
        case 2: { // the final sprint: one group, pilots and sprinters
            MakeRace(2, 6);
            m_poRace->m_fn_vSetIntProperty(ePropertyType_SprintersBitField, 1 << eLeaderType_Sprinter);
            // The teams alternate 1 m apart over the offsets 0 to 11 m: Rider(0, 0) leads,
            // Rider(1, 0) is 1 m behind him and Rider(1, 3) is 2 * 3 + 1 = 7 m behind.
            for (i32x t = 0; t < 2; ++t)
                for (i32x i = 0; i < 6; ++i)
                    PutAt(Rider(t, i), End() - 150.0f - f32x(2 * i + t));
            Rider(0, 0)->m_iLeaderTypeBits = 1 << eLeaderType_Sprinter;
            Rider(0, 0)->m_eRole = eAI_Role_SprintAndFollow;
            Rider(0, 1)->m_iLeaderTypeBits = 1 << eLeaderType_SprinterPilote;
            Rider(1, 3)->m_iLeaderTypeBits = 1 << eLeaderType_Sprinter;
            Rider(1, 3)->m_eAction = eAI_Action_Sprint;
            Rider(0, 0)->m_fn_vSetCyclistProperty(ePropertyType_Pilote, Rider(0, 1));
            Rider(0, 1)->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, Rider(0, 0));
            Strategic(Rider(0, 0), {Rider(0, 1), Rider(0, 2)});
            Strategic(Rider(1, 3), {Rider(1, 4)});
            Build();
            return {Rider(0, 0), Rider(1, 3), Rider(1, 5)};
        }
        case 3: { // stage race: a rider down, a chasing group behind the head, classification riders
            MakeRace(3, 4, SRuleRoute{13000.0f});
            m_poRace->SetRuleType(eAIRuleType_Race_Tour);
            m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x17);
            m_poRace->m_fn_vSetIntProperty(ePropertyType_NoTrainReturn, 1);
            m_poRace->Block(1).m_iCount = 3;
            for (i32x k = 0; k < 3; ++k)
            {
                // The race's block and the rider's own record get the same standings, 0, 100 and
                // 200, so rules reading either source see one classification.
                m_poRace->Block(1).m_a200_iIds[k] = Rider(k, 0)->m_iIdCyclist;
                m_poRace->Block(1).m_a200_fValues[k] = 100.0f * f32x(k);
                Rider(k, 0)->m_a3_oClassification[0].m_fStanding = 100.0f * f32x(k);
            }
            Team(1)->m_iLeaderTypes = 0x10;
            for (i32x i = 0; i < 4; ++i)
                PutAt(Rider(1, i), At(60.0f) - f32x(i));
            for (i32x i = 0; i < 4; ++i)
            {
                PutAt(Rider(0, i), At(50.0f) - f32x(i));
                PutAt(Rider(2, i), At(50.0f) - 5.0f - f32x(i));
            }
            Rider(0, 0)->m_eRole = eAI_Role_FallLGood;
            Rider(2, 0)->m_iLeaderTypeBits = 0x1;
            Rider(2, 1)->m_eAction = eAI_Action_FreeEffort;
            // Overrides the place 6 m behind the 50 % mark from the loop above: he now rides 2 m
            // ahead of Rider(0, 0), making his free effort in front of the chasing group.
            PutAt(Rider(2, 1), At(50.0f) + 2.0f);
            for (i32x t = 0; t < 3; ++t)
                Strategic(Rider(t, 0), {Rider(t, 1), Rider(t, 2)});
            // The first prize at 55 % is already behind the head group at 60 % but still ahead of
            // the chasers at 50 %, so riders evaluated in this one race have different prizes
            // before them.
            Sprints({{55.0f, 6, 5, 300.0f}, {70.0f, 3, 3, 250.0f}});
            Build();
            return {Rider(0, 0), Rider(2, 0), Rider(1, 0)};
        }
        default: { // an escape of ten attackers ahead of one rider on cobbles near the end
            MakeRace(3, 4, SRuleRoute{20000.0f, -1.0f, -1.0f, 0.0f, 80.0f, 99.0f});
            m_poRace->SetProfile(eAIRuleType_Stage_Cobble_Flat);
            m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x1);
            for (i32x t = 0; t < 3; ++t)
                for (i32x i = 0; i < 4; ++i)
                {
                    PutAt(Rider(t, i), At(92.0f) + f32x(t * 4 + i));
                    Rider(t, i)->m_eAction = eAI_Action_Attack;
                }
            // He keeps the Attack action from the loop and moves back by 1 m, which leaves eleven
            // attackers ahead of him, the nearest 2 m away. The attack time of 3.0 gives a
            // declining rule something to alter, which the comparison would show.
            PutAt(Rider(0, 0), At(92.0f) - 1.0f);
            Rider(0, 0)->m_fAttackTimeLeft = 3.0f;
            Team(0)->m_fn_vSetIntProperty(ePropertyType_SendMarlou, 1);
            Strategic(Rider(0, 0), {Rider(0, 1)});
            Build();
            return {Rider(0, 0), Rider(2, 3)};
        }
        }
    }
};
} // namespace

TEST_F(AiRulesContract, EveryRuleWritesItsOutputsAndDeclinesWithoutSideEffects)
{
    // Keeps the test from passing on an empty or badly shortened table, where the loops below
    // would check little or nothing.
    ASSERT_GT(g_iNumAiRules, 100);
    std::set<std::string> setAnswered;
    for (i32x iSituation = 0; iSituation < 5; ++iSituation)
        for (i32x iRule = 0; iRule < g_iNumAiRules; ++iRule)
        {
            // The race is rebuilt for each pair of situation and rule, so that what one rule
            // changes does not reach the next. The riders of one situation do share a race and are
            // evaluated in turn.
            const std::vector<IRS2_CAbstractCyclist *> vecRiders = Situation(iSituation);
            const std::string oName = g_a_oAiRules[iRule].m_szName;
            for (IRS2_CAbstractCyclist *R : vecRiders)
            {
                // Both snapshots are taken anew for each rider, because an answer given for the
                // rider before him may already have changed the race.
                SState oBefore, oAfter;
                oBefore.Take(Race(), m_vecRiders);
                const SAnswer o = Run(g_a_oAiRules[iRule].m_pfnRule, R);
                oAfter.Take(Race(), m_vecRiders);
                const std::string oWhere = oName + " in situation " + std::to_string(iSituation) + " for rider " +
                                           std::to_string(R->m_iIdCyclist);
                // The tour's pilot rule leaves the intensity of the rule before it.
                if (oName != "AiRule_FollowPilote_Tour")
                {
                    // NaN here, like the target address 0x1 below, marks an output the rule left
                    // unwritten; neither can be a real answer.
                    EXPECT_FALSE(std::isnan(o.m_fIntensity)) << oWhere;
                }
                EXPECT_NE(o.m_poTarget, reinterpret_cast<IRS2_CAbstractCyclist *>(0x1)) << oWhere;
                EXPECT_NE(o.m_poTarget, R) << oWhere;
                EXPECT_TRUE(o.m_eTactic >= 0 && o.m_eTactic <= eAI_Tactic_NotInitialized) << oWhere;
                // An answer may change the race, so the comparisons further down are for declines
                // only. The set counts a rule once, however many riders or situations it answers
                // for.
                if (o.m_eTactic != eAI_Tactic_NotInitialized)
                {
                    setAnswered.insert(oName);
                    continue;
                }
                // A decline must also clear the target, even for the rules that skip the
                // comparisons after this.
                EXPECT_EQ(o.m_poTarget, nullptr) << oWhere;
                if (fn_bMaySendMarlous(oName) || fn_bLooksAtPlayers(oName))
                    continue;
                EXPECT_EQ(oBefore.m_vecAttackTime, oAfter.m_vecAttackTime) << oWhere;
                EXPECT_EQ(oBefore.m_vecGroupAttacks, oAfter.m_vecGroupAttacks) << oWhere;
                EXPECT_EQ(oBefore.m_vecMarlous, oAfter.m_vecMarlous) << oWhere;
                EXPECT_EQ(oBefore.m_vecClassif, oAfter.m_vecClassif) << oWhere;
                EXPECT_EQ(oBefore.m_vecPilote, oAfter.m_vecPilote) << oWhere;
                EXPECT_EQ(oBefore.m_vecWanted, oAfter.m_vecWanted) << oWhere;
                EXPECT_EQ(oBefore.m_vecFollowing, oAfter.m_vecFollowing) << oWhere;
                EXPECT_EQ(oBefore.m_fStartTrainReturn, oAfter.m_fStartTrainReturn) << oWhere;
                if (!fn_bMayNamePilote(oName))
                {
                    EXPECT_EQ(oBefore.m_vecBits, oAfter.m_vecBits) << oWhere;
                    EXPECT_EQ(oBefore.m_vecTactic, oAfter.m_vecTactic) << oWhere;
                    EXPECT_EQ(oBefore.m_vecTimed, oAfter.m_vecTimed) << oWhere;
                }
                if (!fn_bMayResetRaton(oName))
                {
                    EXPECT_EQ(oBefore.m_vecRaton, oAfter.m_vecRaton) << oWhere;
                }
                if (!fn_bMayLockFirst(oName))
                {
                    EXPECT_EQ(oBefore.m_vecLocks, oAfter.m_vecLocks) << oWhere;
                }
            }
        }
    // The situations make most rules answer at least once.
    EXPECT_GT(setAnswered.size(), size_t(g_iNumAiRules / 2)) << setAnswered.size();
}

// The loop checks that a lookup by name gives back the rule of the same table entry. The two sets
// drop duplicates, so their sizes equal g_iNumAiRules only when no name and no rule function
// occurs twice.
TEST(AiRulesList, EveryRuleIsFoundByItsName)
{
    std::set<std::string> setNames;
    std::set<IRS2_tdRule> setRules;
    for (i32x i = 0; i < g_iNumAiRules; ++i)
    {
        EXPECT_EQ(IRS2_fn_pfnFindAiRule(g_a_oAiRules[i].m_szName), g_a_oAiRules[i].m_pfnRule);
        setNames.insert(g_a_oAiRules[i].m_szName);
        setRules.insert(g_a_oAiRules[i].m_pfnRule);
    }
    EXPECT_EQ(setNames.size(), size_t(g_iNumAiRules)) << "no name twice";
    EXPECT_EQ(setRules.size(), size_t(g_iNumAiRules)) << "no rule twice";
    // A name outside the table and a null pointer must both end in a null result, not in a crash
    // or a default rule.
    EXPECT_EQ(IRS2_fn_pfnFindAiRule("AiRule_Unknown"), nullptr);
    EXPECT_EQ(IRS2_fn_pfnFindAiRule(nullptr), nullptr);
}
