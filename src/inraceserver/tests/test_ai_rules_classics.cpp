// The rules of marlous, finales and classification riders on situations placed by the test:
// team-mates sent on the attack, the marlou against a player's attack, cobbles, pressure and
// team work, the riders who will not work for the players' leaders, the stage races' finales,
// the chase for a stage win and the mountain classification.
#include "AiRulesSupport.h"

using namespace IRS_Test;

namespace
{
// A rule that declines leaves this value in the answer's tactic, so the tables below use it for
// "no answer".
const eAI_Tactic NO = eAI_Tactic_NotInitialized;

// Adds nothing to its base; it only gives these tests a suite name of their own.
class AiClassicRules : public CAiRulesTest
{
};
} // namespace

// The rule never answers for the rider who runs it. It works through side effects, so the checks
// read the group's counters and the state of the team-mate who should have been sent.
TEST_F(AiClassicRules, CounterHumanWithMarlouSendsAThirdButNotAFourth)
{
    struct SCase
    {
        // Marlous already sent by the group before the rule runs. With 2 a third may still go and
        // the count becomes 3; with 3 the rule sends nobody.
        i32x m_iSent;
        bool m_bHumanAttacks;
        i32x m_iMates;
        bool m_bSends;
        // The attacker ahead is the player's (else the computer's).
        bool m_bPlayer = true;
    };
    // From the one case that sends, each of the others changes one deciding thing: three marlous
    // already out, no attack, only three team-mates in the strategic group, or a computer rider as
    // the attacker.
    const SCase a_oCases[] = {
        {2, true, 4, true}, {3, true, 4, false}, {0, false, 4, false}, {0, true, 3, false}, {2, true, 4, false, false},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 6);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f);
        IRS2_CAbstractCyclist *H = PutAt(Rider(1, 0), R->m_fSplinePosition + 4.0f);
        if (ro.m_bPlayer)
            PlayerControls(H);
        H->m_eAction = ro.m_bHumanAttacks ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        std::vector<IRS2_CAbstractCyclist *> vecMates;
        // All four team-mates are on the road in every case. The case with three only leaves the
        // fourth out of the strategic group, so it tests membership of that group, not presence
        // beside the leader.
        for (i32x i = 1; i <= 4; ++i)
            vecMates.push_back(PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i)));
        IRS2_CStrategicGroup &roGroup = *R->m_poTeam->m_fn_poGetStrategicGroup(0);
        Strategic(R, {});
        for (i32x i = 0; i < ro.m_iMates; ++i)
            roGroup.m_fn_bAddTeammate(vecMates[size_t(i)]);
        // The last team-mate cannot attack: the one before him goes.
        Physio(vecMates[size_t(ro.m_iMates - 1)]).m_fBoost = 0.0f;
        // With 4 mates, index 3 has no boost and index 2, Rider(0, 3), is expected to go; with 3
        // mates it would be index 1. The two index expressions need at least two mates in a case.
        IRS2_CAbstractCyclist *poSent = vecMates[size_t(ro.m_iMates - 2)];
        // The rest of the other team rides 7 to 11 behind R, after the last of his team-mates at 4
        // behind.
        for (i32x i = 1; i < 6; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 6.0f - f32x(i));
        Build();
        // The count has to be in place before Run(), because the rule compares it with its limit.
        R->m_poGroup->m_iMarlousSent = ro.m_iSent;
        // Taken before the run so that the check measures only what the rule adds, whatever the
        // group already counted for the attacker H.
        const i32x iAttacks = R->m_poGroup->m_iNumAttackers;
        const SAnswer o = Run(&AiRule_CounterHumanWithMarlou, R);
        EXPECT_EQ(o.m_eTactic, NO) << "it always declines";
        EXPECT_EQ(R->m_poGroup->m_iMarlousSent, ro.m_iSent + (ro.m_bSends ? 1 : 0)) << ro.m_iSent;
        EXPECT_EQ(R->m_poGroup->m_iNumAttackers, iAttacks + (ro.m_bSends ? 2 : 0)) << "registered twice";
        // Checked in the declined cases too: the team-mate must then be left without a timed
        // tactic.
        EXPECT_EQ(poSent->m_bTacticTimed, ro.m_bSends ? 1 : 0);
        if (ro.m_bSends)
        {
            // An exact comparison, not a mask test: the marlou bit replaces whatever types the
            // team-mate had before.
            EXPECT_EQ(poSent->m_iLeaderTypeBits, 1 << eLeaderType_Marlou);
            EXPECT_EQ(poSent->m_eTactic, eAI_Tactic_Attack);
            // Two separate timers: the attack order holds for 60 while the attack itself is given
            // 5. Only the sent rider gets them.
            EXPECT_FLOAT_EQ(poSent->m_fTacticTimeLeft, 60.0f);
            EXPECT_FLOAT_EQ(poSent->m_fAttackTimeLeft, 5.0f);
        }
        EXPECT_EQ(R->m_fAttackTimeLeft, 0.0f) << "the leader stays";
    }
}

// Rules A and B are run for the leader R but act on his team-mate M. R's own answer is a decline
// in every case, so the outcome is read from M's timed tactic and type bits.
TEST_F(AiClassicRules, TeamMatesSentOnTheClimbs)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        f32x m_fMountain;
        eSensationType m_eSensation;
        i32x m_iTeamBits;
        bool m_bSends;
    };
    // A wants a good climber, so 70 in mountain passes and 60 does not. B accepts the 60, but
    // refuses when the team carries the 0x1 type or when the race is at 72 %.
    const SCase a_oCases[] = {
        {"A: a climber on fire", &AiRule_RuleForTeammates_A, 60.0f, 70.0f, eSensationType_OnFire, 0x400, true},
        {"A: not a climber", &AiRule_RuleForTeammates_A, 60.0f, 60.0f, eSensationType_OnFire, 0x400, false},
        {"A: not on fire", &AiRule_RuleForTeammates_A, 60.0f, 70.0f, eSensationType_Normal, 0x400, false},
        {"A: on the flat", &AiRule_RuleForTeammates_A, 40.0f, 70.0f, eSensationType_OnFire, 0x400, false},
        {"B: anyone on fire", &AiRule_RuleForTeammates_B, 60.0f, 60.0f, eSensationType_OnFire, 0x400, true},
        {"B: a leader in the team", &AiRule_RuleForTeammates_B, 60.0f, 60.0f, eSensationType_OnFire, 0x1, false},
        {"B: after 70 %", &AiRule_RuleForTeammates_B, 72.0f, 60.0f, eSensationType_OnFire, 0x400, false},
    };
    for (const SCase &ro : a_oCases)
    {
        // The climb covers 50 to 90 % of a 20 km route: 60 and 72 % are on it, and 40 % is still
        // on the flat before it.
        MakeRace(2, 3, SRuleRoute{20000.0f, 50.0f, 90.0f, 0.16f});
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, 0.0f);
        IRS2_CAbstractCyclist *M = PutAt(Rider(0, 1), R->m_fSplinePosition - 1.0f);
        // The whole team, R included, gets the case's bits.
        for (i32x i = 0; i < 3; ++i)
            Rider(0, i)->m_iLeaderTypeBits = ro.m_iTeamBits;
        // Must come after the loop, which also wrote M's bits. In the case with a leader, 0x1
        // therefore stays on R and the third rider, while M is an ordinary 0x400 rider who could
        // be sent.
        M->m_iLeaderTypeBits = 0x400;
        M->m_oCarac.m_fMountain = ro.m_fMountain;
        M->m_eSensation = ro.m_eSensation;
        // The opponents stand at 20 %, far from R and M, spaced by 0.01 %, which is 2 m on this
        // route.
        for (i32x i = 0; i < 3; ++i)
            Put(Rider(1, i), 20.0f - 0.01f * f32x(i));
        Strategic(R, {M});
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, NO) << ro.m_szWhat;
        EXPECT_EQ(M->m_bTacticTimed, ro.m_bSends ? 1 : 0) << ro.m_szWhat;
        // A rider who is sent loses 0x400 and becomes a marlou only; one who is not sent keeps his
        // bits unchanged.
        EXPECT_EQ(M->m_iLeaderTypeBits, ro.m_bSends ? 1 << eLeaderType_Marlou : 0x400) << ro.m_szWhat;
    }
}

TEST_F(AiClassicRules, PrepareSprintTourFlatByDistanceToTheEnd)
{
    struct SCase
    {
        f32x m_fToEnd;
        eAI_Tactic m_eExpected;
    };
    // The pairs sit on both sides of the two limits and show that each limit belongs to the nearer
    // stage: 3500 m already hardens while 3501 m declines, and 500 m is already free effort while
    // 501 m still hardens.
    const SCase a_oCases[] = {{3501.0f, NO}, {3500.0f, eAI_Tactic_Harden}, {501.0f, eAI_Tactic_Harden},
                              {500.0f, eAI_Tactic_FreeEffort}, {10.0f, eAI_Tactic_FreeEffort}};
    // One race serves all the cases, since only R's position changes. He is moved and Build() is
    // run again before each call of the rule.
    MakeRace(2, 2);
    for (const SCase &ro : a_oCases)
    {
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - ro.m_fToEnd);
        Build();
        const SAnswer o = Run(&AiRule_PrepareSprint_TourFlat, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_fToEnd;
        // Expected for the declined 3501 m case as well, so an intensity of 1.1 does not mean that
        // the rule answered. Only the tactic tells.
        EXPECT_FLOAT_EQ(o.m_fIntensity, 1.1f);
    }
}

TEST_F(AiClassicRules, AttackForMountainClassifNearTheClimbPrize)
{
    struct SCase
    {
        const char *m_szWhat;
        // Both limits are inclusive: up to 200 m R attacks, from there up to 400 m he only takes a
        // position, and beyond that he does nothing.
        f32x m_fBefore; // metres before the prize
        f32x m_fMountain;
        i32x m_iProfile;
        // Decides the flat stage: the same rider with 76 in mountain, 100 m before the prize,
        // declines normally and attacks once the end of the tour is set.
        bool m_bEndOfTour;
        eAI_Tactic m_eExpected;
    };
    const i32x F = eAIRuleType_Stage_Flat, H = eAIRuleType_Stage_Hill, M = eAIRuleType_Stage_Mountain;
    const SCase a_oCases[] = {
        {"200 m: the attack test", 200.0f, 70.0f, M, false, eAI_Tactic_Attack},
        {"200.5 m: placing", 200.5f, 70.0f, M, false, eAI_Tactic_AttackPositionAlone},
        {"400 m: placing", 400.0f, 70.0f, M, false, eAI_Tactic_AttackPositionAlone},
        {"401 m: too far", 401.0f, 70.0f, M, false, NO},
        {"a climber on a flat stage", 100.0f, 76.0f, F, false, NO},
        {"a climber on a flat stage at the end of the tour", 100.0f, 76.0f, F, true, eAI_Tactic_Attack},
        {"a climber on a hill stage", 100.0f, 79.0f, H, false, NO},
        {"a climber on a mountain stage", 100.0f, 90.0f, M, false, eAI_Tactic_Attack},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 3);
        m_poRace->SetProfile(ro.m_iProfile);
        m_poRace->SetEndOfTour(ro.m_bEndOfTour);
        // The prize is at 60 % of the route. R is placed back from that same point, so the two
        // percentages must be changed together.
        Sprints({{60.0f, 3, 3, 200.0f}});
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), At(60.0f) - ro.m_fBefore);
        R->m_oCarac.m_fMountain = ro.m_fMountain;
        // Everyone else waits at 20 %, so R is well ahead of the main group and his group has a
        // distance to it that an attack can record.
        for (i32x i = 1; i < 3; ++i)
            Put(Rider(0, i), 20.0f);
        for (i32x i = 0; i < 3; ++i)
            Put(Rider(1, i), 20.0f);
        Build();
        const SAnswer o = Run(&AiRule_AttackForMountainClassif, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        // An attack marks where the escape started: his group's distance to the main group.
        EXPECT_EQ(R->m_fn_iGetIntProperty(ePropertyType_MountainClassif),
                  o.m_eTactic == eAI_Tactic_Attack ? R->m_poGroup->m_iDistanceToMain : i32x(IRS2_NO_MOUNTAIN_CLASSIF))
            << ro.m_szWhat;
        EXPECT_EQ(R->m_fAttackTimeLeft, o.m_eTactic == eAI_Tactic_Attack ? 5.0f : 0.0f) << ro.m_szWhat;
    }
}

// R is 1000 m before the prize, beyond the 400 m where the rule for his own attack answers. Here
// it is the attack of a rival with enough points that makes him move.
TEST_F(AiClassicRules, CounterAttackForMountainClassifAgainstAThreat)
{
    struct SCase
    {
        const char *m_szWhat;
        // The two values are stored in different fields, R's in the standing and the rival's in
        // the gained points, so the test covers both parts of the sum.
        f32x m_fOwnPoints, m_fHisPoints;
        eAI_Tactic m_eExpected;
    };
    // The prize gives 10 points to both: V = 10 + R's points; a threat has his own 10 + his
    // points + 10 above V.
    const SCase a_oCases[] = {
        {"level on points", 20.0f, 20.0f, eAI_Tactic_AttackCounter},
        {"just short of ten behind", 20.0f, 10.5f, eAI_Tactic_AttackCounter},
        {"ten behind", 20.0f, 9.9f, NO},
    };
    // Traced with R at 20 points, V is 30. A rival with 20 reaches 40 and is a threat, one with
    // 10.5 reaches 30.5 and still is, and one with 9.9 reaches 29.9 and is let go.
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 3);
        Sprints({{60.0f, 3, 3, 200.0f, 10.0f}});
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), At(60.0f) - 1000.0f);
        // Entry 1 is the classification that this rule reads, for R here and for the rival below.
        R->m_a3_oClassification[1].m_fStanding = ro.m_fOwnPoints;
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 5.0f);
        A->m_eAction = eAI_Action_Attack;
        A->m_a3_oClassification[1].m_fGained = ro.m_fHisPoints;
        for (i32x i = 1; i < 3; ++i)
        {
            Put(Rider(0, i), 20.0f);
            Put(Rider(1, i), 20.0f);
        }
        Build();
        const SAnswer o = Run(&AiRule_CounterAttackForMountainClassif, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        // The counter must name the attacker as its target, and a decline must leave the target
        // null.
        EXPECT_EQ(o.m_poTarget, ro.m_eExpected == NO ? nullptr : A) << ro.m_szWhat;
        EXPECT_EQ(R->m_fAttackTimeLeft, ro.m_eExpected == NO ? 0.0f : 5.0f) << ro.m_szWhat;
    }
}

TEST_F(AiClassicRules, CobblesRules)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        bool m_bPaved;
        eAI_Tactic m_eExpected;
    };
    // R's sensation is not set in this test. At the same 90 % on the cobbles the first finale rule
    // attacks without it, while the second one declines.
    const SCase a_oCases[] = {
        {"skimming on the cobbles", &AiRule_EcremageSurLesPaves, 40.0f, true, eAI_Tactic_Harden},
        {"skimming off them", &AiRule_EcremageSurLesPaves, 40.0f, false, NO},
        {"skimming too late", &AiRule_EcremageSurLesPaves, 65.0f, true, NO},
        {"the finale's attack", &AiRule_AttackAtTheEnd_Cobbles0, 90.0f, true, eAI_Tactic_Attack},
        {"the finale's attack off them", &AiRule_AttackAtTheEnd_Cobbles0, 90.0f, false, NO},
        {"the finale's attack needs fire", &AiRule_AttackAtTheEnd_Cobbles1, 90.0f, true, NO},
        {"pressure outside its window", &AiRule_HumanPressure_Cobbles, 80.0f, true, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        // The cobbles run from 30 to 95 % and there is no climb. The cases at 65 and 80 % are
        // therefore still on cobbles, and it is the rules' own conditions that make them decline.
        MakeRace(2, 3, ro.m_bPaved ? SRuleRoute{20000.0f, -1.0f, -1.0f, 0.0f, 30.0f, 95.0f} : SRuleRoute{});
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        for (i32x i = 1; i < 3; ++i)
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
        for (i32x i = 0; i < 3; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 3.0f - f32x(i));
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        // Hardening on the cobbles also sets the strategic group's lock counter to 4. A decline
        // must not touch it.
        if (ro.m_pfnRule == &AiRule_EcremageSurLesPaves)
        {
            EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), ro.m_eExpected == NO ? 0 : 4) << ro.m_szWhat;
        }
    }
    // The cobbles' pressure locks on a player's attacker; the classic one does not.
    for (IRS2_tdRule pfnRule : {&AiRule_HumanPressure_Cobbles, &AiRule_HumanPressure})
    {
        MakeRace(2, 3);
        // The attacker's type bits below match this field, which makes him one of the dangerous
        // leaders for both pressure rules.
        m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, 0x1);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 60.0f);
        IRS2_CAbstractCyclist *H = PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
        H->m_eAction = eAI_Action_Attack;
        H->m_iLeaderTypeBits = 0x1;
        PlayerControls(H);
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        const SAnswer o = Run(pfnRule, R);
        EXPECT_EQ(o.m_eTactic, eAI_Tactic_Harden);
        EXPECT_FLOAT_EQ(o.m_fIntensity, 0.9f);
        // Both rules give the same tactic and intensity, so the lock counter is the only thing
        // that tells them apart here.
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), pfnRule == &AiRule_HumanPressure_Cobbles ? 4 : 0);
    }
}

TEST_F(AiClassicRules, MarlousAndPressure)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        // Works in opposite directions: a team with marlous to send does not maintain pressure,
        // while the Set9 attack and counter-attack need it to be set.
        i32x m_iSendMarlou;
        bool m_bHead;
        bool m_bAttackInGroup;
        eAI_Tactic m_eExpected;
    };
    const SCase a_oCases[] = {
        {"pressure behind the head", &AiRule_MaintainPressure, 40.0f, 0, false, false, eAI_Tactic_Harden},
        {"pressure beyond its share", &AiRule_MaintainPressure, 55.0f, 0, false, false, NO},
        {"pressure in a quiet head group", &AiRule_MaintainPressure, 40.0f, 0, true, false, NO},
        {"pressure in a head group with an attack", &AiRule_MaintainPressure, 40.0f, 0, true, true, eAI_Tactic_Harden},
        {"pressure from a team sending marlous", &AiRule_MaintainPressure, 40.0f, 1, false, false, NO},
        {"marlou attack early", &AiRule_Attack_Set9, 20.0f, 1, true, false, eAI_Tactic_Attack},
        {"no marlou to send", &AiRule_Attack_Set9, 20.0f, 0, true, false, NO},
        {"marlou attack after 30 %", &AiRule_Attack_Set9, 35.0f, 1, true, false, NO},
        {"marlou counter", &AiRule_CounterAttack_Set9, 20.0f, 1, true, true, eAI_Tactic_AttackCounter},
        {"no marlou counter", &AiRule_CounterAttack_Set9, 20.0f, 0, true, true, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        Team(0)->m_fn_vSetIntProperty(ePropertyType_SendMarlou, ro.m_iSendMarlou);
        // The third argument is the time behind the head of the race. Ten seconds takes R out of
        // the head group for the pressure cases.
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, ro.m_bHead ? 0.0f : 10.0f);
        R->m_eSensation = eSensationType_OnFire;
        // R is only behind the head if somebody is in front. Rider(1, 3) takes that place, 1 %
        // further on, which is why the loop over the opponents below stops before him.
        if (!ro.m_bHead)
            Put(Rider(1, 3), ro.m_fP + 1.0f, 0.0f);
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
        // A rides just ahead of R in every case. Only his action changes, so the group has the
        // same riders with or without an attack.
        A->m_eAction = ro.m_bAttackInGroup ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        for (i32x i = 1; i < 4; ++i)
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
        for (i32x i = 1; i < 3; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        m_poRace->SetAttackFactor(1.0f);
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }
}

TEST_F(AiClassicRules, CounterAttacksByTheTypesOfTheAttackers)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        i32x m_iAttackerType;
        i32x m_iMates;
        eAI_Tactic m_eExpected;
    };
    // Set2 answers a type from the taches field and Set1 a type from the leaders field; each is
    // also shown the other's type and declines. Set0 depends on the number of team-mates instead:
    // two are accepted, three are not.
    const SCase a_oCases[] = {
        {"Set2: a player's tache", &AiRule_CounterAttack_Set2, 50.0f, eLeaderType_Puncher, 0, eAI_Tactic_AttackCounter},
        {"Set2: a player's leader", &AiRule_CounterAttack_Set2, 50.0f, eLeaderType_Leader, 0, NO},
        {"Set1: a leader", &AiRule_CounterAttack_Set1, 65.0f, eLeaderType_Leader, 0, eAI_Tactic_AttackCounter},
        {"Set1: a puncher", &AiRule_CounterAttack_Set1, 65.0f, eLeaderType_Puncher, 0, NO},
        {"Set0 with two team-mates", &AiRule_CounterAttack_Set0, 80.0f, eLeaderType_Puncher, 2, eAI_Tactic_AttackCounter},
        {"Set0 with three team-mates", &AiRule_CounterAttack_Set0, 80.0f, eLeaderType_Puncher, 3, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        // The race's fields are masks with one bit per leader type. The attacker's bits are built
        // with the same shift, so a rule can match them directly.
        m_poRace->m_fn_vSetIntProperty(ePropertyType_TachesBitField, 1 << eLeaderType_Puncher);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 1 << eLeaderType_Leader);
        m_poRace->SetAttackFactor(1.0f);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
        A->m_eAction = eAI_Action_Attack;
        A->m_iLeaderTypeBits = 1 << ro.m_iAttackerType;
        PlayerControls(A);
        for (i32x i = 1; i < 4; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        }
        // All three team-mates ride behind R in every case. Only the number put in his strategic
        // group differs, and that number decides Set0.
        if (ro.m_iMates == 2)
            Strategic(R, {Rider(0, 1), Rider(0, 2)});
        else if (ro.m_iMates == 3)
            Strategic(R, {Rider(0, 1), Rider(0, 2), Rider(0, 3)});
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_eExpected == NO ? nullptr : A) << ro.m_szWhat;
    }
}

TEST_F(AiClassicRules, NotWorkingForThePlayersLeaders)
{
    // Early in the race, ahead of the main group with a player's leader: follow.
    struct SStart
    {
        const char *m_szWhat;
        f32x m_fP;
        i32x m_iType;
        eAI_Tactic m_eExpected;
    };
    const SStart a_oStart[] = {
        {"a player's leader with him", 30.0f, eLeaderType_Leader, eAI_Tactic_Follow},
        {"a player's domestique", 30.0f, eLeaderType_None, NO},
        {"after 40 %", 45.0f, eLeaderType_Leader, NO},
    };
    for (const SStart &ro : a_oStart)
    {
        MakeRace(2, 4);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 1 << eLeaderType_Leader);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, 0.0f);
        IRS2_CAbstractCyclist *H = PutAt(Rider(1, 0), R->m_fSplinePosition + 2.0f);
        H->m_iLeaderTypeBits = 1 << ro.m_iType;
        PlayerControls(H);
        for (i32x i = 1; i < 4; ++i)
        {
            // The other six riders are 100 s back around 10 %, at slightly different places, so
            // the main group is clearly larger than the pair in front.
            Put(Rider(0, i), 10.0f - 0.01f * f32x(i), 100.0f);
            Put(Rider(1, i), 10.0f - 0.05f * f32x(i), 100.0f);
        }
        Build();
        EXPECT_EQ(Run(&AiRule_DontRunForHumansAtRaceStart, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }

    // A small group ahead with players' riders: escape at their relay effort when they work,
    // else follow at half.
    struct SWork
    {
        const char *m_szWhat;
        eAI_Action m_eAction;
        i32x m_iEffort;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // Only a player relaying at 80 gets an escape, at 0.84 and not at a plain 0.80. The last case
    // declines although the effort is also 80, and the intensity stays at 1.
    const SWork a_oWork[] = {
        {"a player relaying hard", eAI_Action_RelayTake, 80, eAI_Tactic_Escape, 0.84f},
        {"a player relaying softly", eAI_Action_RelayFollow, 40, eAI_Tactic_Follow, 0.5f},
        {"a player sitting on", eAI_Action_FollowCyclist, 80, eAI_Tactic_Follow, 0.5f},
        {"a player who cannot follow", eAI_Action_CantFollow, 80, NO, 1.0f},
    };
    // Both rules must give the same answers to the whole table, so the race is rebuilt for every
    // pair of rule and case.
    for (IRS2_tdRule pfnRule : {&AiRule_DontRunForHumans_Set9, &AiRule_DontRunForHumans_Tour})
        for (const SWork &ro : a_oWork)
        {
            MakeRace(2, 4);
            IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f, 0.0f);
            IRS2_CAbstractCyclist *H = PutAt(Rider(1, 0), R->m_fSplinePosition + 2.0f);
            H->m_eAction = ro.m_eAction;
            H->m_iActionParameter = ro.m_iEffort;
            PlayerControls(H);
            for (i32x i = 1; i < 4; ++i)
            {
                Put(Rider(0, i), 10.0f - 0.01f * f32x(i), 100.0f);
                Put(Rider(1, i), 10.0f - 0.05f * f32x(i), 100.0f);
            }
            Build();
            const SAnswer o = Run(pfnRule, R);
            EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
            EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
        }
}

TEST_F(AiClassicRules, DontRunAfterAGoodTeammate)
{
    struct SCase
    {
        const char *m_szWhat;
        bool m_bTour;
        // A lower rank is better. A mate ranked 13 still counts as good enough for an R ranked 10
        // when the rival beside him is only 100th, but a mate ranked 40 next to a rival ranked 20
        // does not.
        i32x m_iOwnRank, m_iMateRank, m_iOtherRank;
        f32x m_fP;
        i32x m_iOwnBits;
        eAI_Tactic m_eExpected;
        i32x m_iRaton;
    };
    const i32x LEADER = 1 << eLeaderType_Leader;
    const SCase a_oCases[] = {
        // The raton's counter (1 before) is left as it is by an answer, reset by a decline.
        {"classic: a better team-mate ahead", false, 10, 2, 50, 50.0f, 0x400, eAI_Tactic_ProtectCyclist, 1},
        {"classic: a leader late in the race", false, 10, 2, 50, 75.0f, LEADER, eAI_Tactic_AttackPositionAlone, 1},
        {"classic: the team-mate ahead is worse", false, 10, 40, 20, 50.0f, 0x400, NO, 0},
        {"classic: nearly as good", false, 10, 13, 100, 50.0f, 0x400, eAI_Tactic_ProtectCyclist, 1},
        {"tour: no classification type", true, 10, 2, 50, 50.0f, 0x400, eAI_Tactic_ProtectCyclist, 1},
        {"tour: a classification rider close in time", true, 10, 2, 50, 50.0f, 0x1, NO, 0},
    };
    for (const SCase &ro : a_oCases)
    {
        // Nine riders make three groups: M and his rival in front, R with two riders of other
        // teams 30 s behind, and the remaining four at 200 s as the main group.
        MakeRace(3, 3);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, LEADER);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, 30.0f);
        R->m_iLeaderTypeBits = ro.m_iOwnBits;
        R->m_a6_iRatingRank[eRatingType_Leader] = ro.m_iOwnRank;
        // Starts at 1 so that a reset to 0 can be told from a counter that was never touched.
        R->m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 1);
        IRS2_CAbstractCyclist *M = Put(Rider(0, 1), ro.m_fP + 5.0f, 0.0f);
        M->m_a6_iRatingRank[eRatingType_Leader] = ro.m_iMateRank;
        // The rival rides with M. His rank is the one that M's is weighed against.
        IRS2_CAbstractCyclist *O = PutAt(Rider(1, 0), M->m_fSplinePosition - 1.0f);
        O->m_a6_iRatingRank[eRatingType_Leader] = ro.m_iOtherRank;
        // R's group: him and two riders of other teams; the main group far behind.
        PutAt(Rider(1, 1), R->m_fSplinePosition - 1.0f);
        PutAt(Rider(2, 0), R->m_fSplinePosition - 2.0f);
        for (IRS2_CAbstractCyclist *poOther : {Rider(0, 2), Rider(1, 2), Rider(2, 1), Rider(2, 2)})
            Put(poOther, 10.0f, 200.0f);
        // Put() gave these riders their time but left them on the same spot as Rider(0, 2). They
        // are now moved 1, 2 and 3 behind him, so this has to follow the loop.
        PutAt(Rider(2, 2), At(10.0f) - 1.0f);
        PutAt(Rider(2, 1), At(10.0f) - 2.0f);
        PutAt(Rider(1, 2), At(10.0f) - 3.0f);
        Build();
        // These two checks guard the setup: if R were in the head group or had no distance to the
        // main group, a decline could pass for the wrong reason.
        ASSERT_GT(R->m_poGroup->m_iGroupIndex, 0) << ro.m_szWhat;
        ASSERT_GE(R->m_poGroup->m_iDistanceToMain, 0) << ro.m_szWhat;
        const SAnswer o = Run(ro.m_bTour ? &AiRule_DontRunAfterAGoodTeammate_Tour : &AiRule_DontRunAfterAGoodTeammate_Classic, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(R->m_fn_iGetIntProperty(ePropertyType_RatonCounterAttack), ro.m_iRaton) << ro.m_szWhat;
    }
}

TEST_F(AiClassicRules, StageRacesAttackersAndFinales)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        i32x m_iTeamBits;
        i32x m_iOwnBits;
        eAI_Tactic m_eExpected;
    };
    const SCase a_oCases[] = {
        {"Tour13 attack early", &AiRule_Attack_Tour13, 20.0f, 0, 0x400, eAI_Tactic_Attack},
        {"Tour13 attack from a yellow team", &AiRule_Attack_Tour13, 20.0f, 0x10, 0x400, NO},
        {"Tour13 placing early", &AiRule_AttackPosition_Tour13, 20.0f, 0, 0x400, eAI_Tactic_AttackPosition},
        {"Tour13 placing after 30 %", &AiRule_AttackPosition_Tour13, 31.0f, 0, 0x400, NO},
        {"Tour12 attack at 50 %", &AiRule_Attack_Tour12, 50.0f, 0, 0x400, eAI_Tactic_Attack},
        {"Tour12 placing at 50 %", &AiRule_AttackPosition_Tour12, 50.0f, 0, 0x400, eAI_Tactic_AttackPosition},
        {"Tour12 placing at 39 %", &AiRule_AttackPosition_Tour12, 39.0f, 0, 0x400, NO},
        {"mountain finale without RDEO", &AiRule_CounterAttackAtThEnd_TourMountain, 80.0f, 0, 0x400, NO},
        {"mountain finale's attack without RDEO", &AiRule_SeLaDonneAtThEnd_TourMountain, 80.0f, 0, 0x8000, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        m_poRace->SetProfile(eAIRuleType_Stage_Hill);
        // The team's types are written directly and apart from R's own bits, so a rule that looks
        // at the team can be tested without changing him.
        Team(0)->m_iLeaderTypes = ro.m_iTeamBits;
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, 0.0f);
        R->m_iLeaderTypeBits = ro.m_iOwnBits;
        // R is on fire in every case, so a missing good day cannot be the cause of a decline.
        R->m_eSensation = eSensationType_OnFire;
        for (i32x i = 1; i < 4; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        }
        PutAt(Rider(1, 0), R->m_fSplinePosition - 9.0f);
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }

    // An escape that runs unless others control the group.
    for (bool bControlled : {false, true})
    {
        MakeRace(2, 6);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 70.0f, 0.0f);
        for (i32x i = 0; i < 6; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 1.0f - f32x(i));
        // R's whole team is 300 s back, so the other riders in the escape are all opponents.
        for (i32x i = 1; i < 6; ++i)
            Put(Rider(0, i), 10.0f - 0.01f * f32x(i), 300.0f);
        // Moving four of the six opponents back leaves R with two of them, a group of 3. When they
        // stay, the group has 7 and counts as controlled by others.
        if (!bControlled)
            for (i32x i = 2; i < 6; ++i)
                Put(Rider(1, i), 10.0f, 300.0f);
        Build();
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), bControlled ? 7 : 3);
        // Neither rule is expected to change the race, so both are run on the same setup.
        for (IRS2_tdRule pfnRule : {&AiRule_EscapeDontRunForLeaders_Tour13, &AiRule_EscapeDontRunForLeaders_Tour12})
        {
            const SAnswer o = Run(pfnRule, R);
            EXPECT_EQ(o.m_eTactic, bControlled ? NO : eAI_Tactic_Escape) << bControlled;
            if (bControlled)
            {
                EXPECT_EQ(o.m_fIntensity, 1.0f);
            }
        }
    }
}

TEST_F(AiClassicRules, StageVictoryTrainReturnWhenTrainReturnsAreOff)
{
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iNoTrainReturn;
        f32x m_fGap; // R behind the head of the race
        eAI_Tactic m_eExpected;
    };
    // The head at 50 %, R at 40 %: 10 km left for the head; 60 s gives ratio 1, 200 s ratio 0.3.
    const SCase a_oCases[] = {
        {"train returns on", 0, 200.0f, eAI_Tactic_TrainReturn},
        {"off, catchable", 1, 60.0f, eAI_Tactic_TrainReturn},
        {"off, too far behind", 1, 200.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 2);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_NoTrainReturn, ro.m_iNoTrainReturn);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_StartTrainReturn, 1.0e6f);
        Put(Rider(1, 0), 50.0f, 0.0f);
        // R stays at 40 % in every case and only his time gap changes, so the gap alone separates
        // the catchable case from the one too far behind.
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f, ro.m_fGap);
        Put(Rider(0, 1), 2.0f);
        Put(Rider(1, 1), 2.0f);
        Build();
        EXPECT_EQ(Run(&AiRule_StageVictoryTrainReturn, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }
}
