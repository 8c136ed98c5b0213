// The attack, escape and chase rules on situations placed by the test: continuing attacks and
// their targets, escapes, the rider who should not ride in an escape, escaped riders at the end
// and the weak sprinter they measure against, the one-day attack tables with their route-length
// thresholds, the hardening rules and the chases.
#include "AiRulesSupport.h"

using namespace IRS_Test;

namespace
{
// The answer expected from a rule that declines; short so that the case tables stay readable.
const eAI_Tactic NO = eAI_Tactic_NotInitialized;

// The tests share one sequence: make a race, place the riders and set their state, call Build,
// then Run a rule on R. Groups are read through m_poGroup only after Build, so a rider moved later
// would not match the groups the rule sees.
class AiAttackRules : public CAiRulesTest
{
protected:
    // R (team 0) at a share of the route with n other riders of team 1 ahead of him at 1 m
    // intervals, the first k of them (from the front) attacking; the rest of the field far behind.
    IRS2_CAbstractCyclist *Ahead(f32x _fPercent, i32x _iAhead, i32x _iAttacking)
    {
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), _fPercent);
        for (i32x i = 0; i < _iAhead; ++i)
        {
            // Rider 0 of team 1 is the farthest ahead. With ten ahead and three attacking, riders
            // 0, 1 and 2 attack from 10, 9 and 8 m, so the nearest attacker is rider 2, index
            // _iAttacking - 1.
            IRS2_CAbstractCyclist *A = PutAt(Rider(1, i), R->m_fSplinePosition + f32x(_iAhead - i));
            A->m_eAction = i < _iAttacking ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        }
        return R;
    }
};
} // namespace

// Three rules that carry on an attack must treat attackers ahead alike: join the nearest one as a
// counter, or attack without a target.
TEST_F(AiAttackRules, ContinuingAttacksCounterTheNearestAttackerOrAttackAlone)
{
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iAttackersAhead;
        eAI_Tactic m_eExpected;
    };
    // Nine and ten attackers are the two sides of a limit. With nine, the target is rider 8, 2 m
    // ahead; with ten there is an attacker only 1 m ahead, and still the answer is a plain attack.
    const SCase a_oCases[] = {
        {"nobody attacking ahead", 0, eAI_Tactic_Attack},
        {"one attacker ahead", 1, eAI_Tactic_AttackCounter},
        {"nine attackers ahead", 9, eAI_Tactic_AttackCounter},
        {"ten attackers ahead: no target", 10, eAI_Tactic_Attack},
    };
    // Every rule and case gets its own race, so nothing a rule changes on a rider reaches the next
    // run.
    for (IRS2_tdRule pfnRule : {&AiRule_ContinueAttack, &AiRule_AttackUntilEscaped, &AiRule_ContinueAttackAtTheEnd})
        for (const SCase &ro : a_oCases)
        {
            // Ten riders per team are needed because Ahead takes up to ten from team 1.
            MakeRace(2, 10);
            IRS2_CAbstractCyclist *R = Ahead(85.0f, 10, ro.m_iAttackersAhead);
            // A running attack is the precondition of these rules: with no time left
            // AiRule_ContinueAttack declines, as the next test shows.
            R->m_fAttackTimeLeft = 2.0f;
            Build();
            const SAnswer o = Run(pfnRule, R);
            EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
            EXPECT_EQ(o.m_fIntensity, 1.0f);
            // The nearest attacker ahead is the last of the attacking ones from the front.
            EXPECT_EQ(o.m_poTarget, ro.m_eExpected == eAI_Tactic_AttackCounter ? Rider(1, ro.m_iAttackersAhead - 1) : nullptr)
                << ro.m_szWhat;
        }
}

// Checks each condition that ends a continued attack. The first row is the accepted situation, and
// the next four each change one value of it, so a failure points at a single condition.
TEST_F(AiAttackRules, ContinuingAttacksDeclines)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        f32x m_fAttackTime;
        f32x m_fBoost;
        i32x m_iRaton;
        bool m_bDescent;
        bool m_bEscaped;
        i32x m_iProfile;
        i32x m_iClassif;
        eAI_Tactic m_eExpected;
    };
    const i32x F = eAIRuleType_Stage_Flat, H = eAIRuleType_Stage_Hill;
    const i32x NC = IRS2_NO_MOUNTAIN_CLASSIF;
    // The last three rows separate position from terrain: 79 % is too early even without a
    // mountain classification. At 85 % a rider with classification 1 is refused on a flat stage
    // and accepted on a hill stage.
    const SCase a_oCases[] = {
        {"attacking", &AiRule_ContinueAttack, 50.0f, 2.0f, 50.0f, 0, false, false, F, NC, eAI_Tactic_Attack},
        {"not attacking", &AiRule_ContinueAttack, 50.0f, 0.0f, 50.0f, 0, false, false, F, NC, NO},
        {"no boost left", &AiRule_ContinueAttack, 50.0f, 2.0f, 4.0f, 0, false, false, F, NC, NO},
        {"a raton's counter", &AiRule_ContinueAttack, 50.0f, 2.0f, 50.0f, 1, false, false, F, NC, NO},
        {"downhill", &AiRule_ContinueAttack, 50.0f, 2.0f, 50.0f, 0, true, false, F, NC, NO},
        {"until escaped: not yet", &AiRule_AttackUntilEscaped, 50.0f, 2.0f, 50.0f, 0, false, false, F, NC, eAI_Tactic_Attack},
        {"until escaped: away", &AiRule_AttackUntilEscaped, 50.0f, 2.0f, 50.0f, 0, false, true, F, NC, NO},
        {"at the end before 80 %", &AiRule_ContinueAttackAtTheEnd, 79.0f, 2.0f, 50.0f, 0, false, false, F, NC, NO},
        {"at the end, mountain escape on the flat", &AiRule_ContinueAttackAtTheEnd, 85.0f, 2.0f, 50.0f, 0, false, false, F, 1, NO},
        {"at the end, mountain escape on a hill", &AiRule_ContinueAttackAtTheEnd, 85.0f, 2.0f, 50.0f, 0, false, false, H, 1, eAI_Tactic_Attack},
    };
    for (const SCase &ro : a_oCases)
    {
        // The route descends between 70 % and 78 %. The shares used by the other rows, 50, 79 and
        // 85, all lie outside that stretch.
        MakeRace(2, 4, SRuleRoute{20000.0f, 70.0f, 78.0f, -0.1f});
        m_poRace->SetProfile(ro.m_iProfile);
        // A descent row ignores its own share and starts at 75 %, in the middle of the downhill
        // stretch.
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_bDescent ? 75.0f : ro.m_fP, 100.0f);
        R->m_fAttackTimeLeft = ro.m_fAttackTime;
        Physio(R).m_fBoost = ro.m_fBoost;
        R->m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, ro.m_iRaton);
        R->m_fn_vSetIntProperty(ePropertyType_MountainClassif, ro.m_iClassif);
        // Escaped: R alone ahead, the main group more than 7 s behind; else R in the main group.
        for (i32x i = 1; i < 4; ++i)
            PutAt(Rider(0, i), ro.m_bEscaped ? At(5.0f) - f32x(i) : R->m_fSplinePosition - f32x(i));
        // Without an escape all eight riders lie within 7 m, R in front. With one, the other seven
        // stay near 5 % of the route, about 9 km behind an R at 50 %.
        for (i32x i = 0; i < 4; ++i)
            PutAt(Rider(1, i), ro.m_bEscaped ? At(5.0f) - 4.0f - f32x(i) : R->m_fSplinePosition - 4.0f - f32x(i));
        // Only the escaped row sets R's gap to 0, which makes him the head of the race.
        if (ro.m_bEscaped)
            m_mapGap[R] = 0.0f;
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }
}

// Checks how hard a rider drives an escape, by rule, by place in the race and by whether he is a
// leader.
TEST_F(AiAttackRules, EscapesIntensityInTheHeadGroup)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        bool m_bHead;
        bool m_bLeader;
        bool m_bAttack;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // Three rules at the same 70 % differ only in intensity. The two rows of AiRule_Escape_B fit a
    // rise of 0.01 per percent, from 0.81 at 61 % to 0.9 at 70 %. Outside the head group the Set9
    // rule asks for 1.0 instead of 0.85.
    const SCase a_oCases[] = {
        {"Set9 at 70 % in the head", &AiRule_Escape_Set9, 70.0f, true, false, false, eAI_Tactic_Escape, 0.85f},
        {"B at 70 % in the head", &AiRule_Escape_B, 70.0f, true, false, false, eAI_Tactic_Escape, 0.9f},
        {"A at 70 % in the head", &AiRule_Escape_A, 70.0f, true, false, false, eAI_Tactic_Escape, 1.0f},
        {"Set9 in a second group ahead", &AiRule_Escape_Set9, 70.0f, false, false, false, eAI_Tactic_Escape, 1.0f},
        {"a leader before 60 %", &AiRule_Escape_Set9, 50.0f, true, true, false, NO, 1.0f},
        {"a leader at 61 %", &AiRule_Escape_B, 61.0f, true, true, false, eAI_Tactic_Escape, 0.81f},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 4);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x1);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP, ro.m_bHead ? 0.0f : 20.0f);
        // A rider counts as a leader when his bits overlap the race's mask: 0x1 does, 0x400 shares
        // no bit with it.
        R->m_iLeaderTypeBits = ro.m_bLeader ? 0x1 : 0x400;
        // Puts a rider of team 2 in front with gap 0, so that R, with gap 20, is ahead of the main
        // group but not in the head group.
        if (!ro.m_bHead)
            Put(Rider(2, 3), ro.m_fP + 1.0f, 0.0f);
        PutAt(Rider(0, 1), R->m_fSplinePosition - 1.0f);
        // The factor t * 3 + i runs from 3 to 8, so these six riders get distinct places just
        // behind 30 % and form the bunch, with a gap of 120.
        for (i32x t = 1; t < 3; ++t)
            for (i32x i = 0; i < 3; ++i)
                Put(Rider(t, i), 30.0f - 0.001f * f32x(t * 3 + i), 120.0f);
        Put(Rider(0, 2), 29.0f, 125.0f);
        Put(Rider(0, 3), 29.0f, 125.0f);
        Build();
        // A check of the setup: without a main group behind R, the rule would be judged on a
        // situation the table does not describe.
        ASSERT_GT(R->m_poGroup->m_iDistanceToMain, 0) << ro.m_szWhat;
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        // A declining rule is checked too: its answer must keep the intensity 1.0.
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, nullptr);
    }
}

// R is up the road while his team's other leader sits in the main group. The rule must hold R back
// as long as a team-mate pulls that group, and release him when none does.
TEST_F(AiAttackRules, ShouldntRunInEscapeWhileTeamMatesWorkBehind)
{
    struct SCase
    {
        const char *m_szWhat;
        bool m_bMateWorks;
        bool m_bAttackerAhead;
        bool m_bAttackerLeader;
        eAI_Tactic m_eExpected;
        // The expected counter after the run. It starts at 1 in every row, so 0 means the rule
        // itself cleared it.
        i32x m_iRaton;
    };
    const SCase a_oCases[] = {
        {"no team-mate working: the raton's counter ends", false, true, true, NO, 0},
        {"mates work, nobody to counter", true, false, false, eAI_Tactic_AttackPositionAlone, 1},
        {"mates work, a leader attacks ahead", true, true, true, eAI_Tactic_AttackCounter, 1},
        {"mates work, a domestique attacks ahead", true, true, false, eAI_Tactic_AttackPositionAlone, 1},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 4);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 1 << eLeaderType_Leader);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 80.0f, 0.0f);
        R->m_fn_vSetIntProperty(ePropertyType_RatonCounterAttack, 1);
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 5.0f);
        A->m_eAction = ro.m_bAttackerAhead ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        // The race's mask holds only the eLeaderType_Leader bit, so the Marlou bit makes A an
        // attacker not worth countering.
        A->m_iLeaderTypeBits = ro.m_bAttackerLeader ? 1 << eLeaderType_Leader : 1 << eLeaderType_Marlou;
        // The team's other leader in the main group behind, a team-mate of his pulling it.
        IRS2_CAbstractCyclist *L = Put(Rider(0, 1), 70.0f, 120.0f);
        IRS2_CAbstractCyclist *M = PutAt(Rider(0, 2), L->m_fSplinePosition - 1.0f);
        // The role is the same in every row; only the action, taking a relay or following one,
        // decides whether M counts as working.
        M->m_eRole = eAI_Role_RelayRelayer;
        M->m_eAction = ro.m_bMateWorks ? eAI_Action_RelayTake : eAI_Action_RelayFollow;
        // Together with L and M the riders placed here make a bunch of ten stretching 10 m back
        // from L; R and A are the two remaining riders of the race.
        for (i32x i = 1; i < 4; ++i)
        {
            PutAt(Rider(1, i), L->m_fSplinePosition - 1.0f - f32x(i));
            PutAt(Rider(2, i), L->m_fSplinePosition - 5.0f - f32x(i));
        }
        PutAt(Rider(2, 0), L->m_fSplinePosition - 9.0f);
        PutAt(Rider(0, 3), L->m_fSplinePosition - 10.0f);
        // R has no team-mates in his strategic group and L has M, so the working mate can only be
        // found through L.
        Strategic(R, {});
        Strategic(L, {M}, 1);
        Build();
        // A distance above 0 puts R's group ahead of the main group, and the 0 checked next shows
        // that L's group is the main group itself.
        ASSERT_GT(R->m_poGroup->m_iDistanceToMain, 0) << ro.m_szWhat;
        ASSERT_EQ(L->m_poGroup->m_iDistanceToMain, 0) << ro.m_szWhat;
        const SAnswer o = Run(&AiRule_ShouldntRunInEscape, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_eExpected == eAI_Tactic_AttackCounter ? A : nullptr) << ro.m_szWhat;
        // The counter is a side effect of the rule, which the answer alone would not reveal.
        EXPECT_EQ(R->m_fn_iGetIntProperty(ePropertyType_RatonCounterAttack), ro.m_iRaton) << ro.m_szWhat;
        // The counter of the raton stops his continuing attacks; once reset they run again.
        R->m_fAttackTimeLeft = 2.0f;
        EXPECT_EQ(Run(&AiRule_ContinueAttack, R).m_eTactic == NO, ro.m_iRaton == 1) << ro.m_szWhat;
    }
}

// Each rule is run at one and the same position on routes of 13499 m and 13500 m. The answer must
// flip between the two, which places the change exactly at 13500 m.
TEST_F(AiAttackRules, HillAttacksSwitchThresholdsAt13500Metres)
{
    struct SCase
    {
        f32x m_fLength;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        eAI_Tactic m_eExpected;
    };
    // At 65 %, AiRule_Attack_Hill2 is past its window of 40 to 60 on the short route but inside 40
    // to 70 on the long one. The finale rules go the other way: 70 % is inside 65 to 100 and
    // before 75 to 100.
    const SCase a_oCases[] = {
        {13499.0f, &AiRule_Attack_Hill2, 65.0f, NO},                         // 40..60
        {13500.0f, &AiRule_Attack_Hill2, 65.0f, eAI_Tactic_Attack},          // 40..70
        {13499.0f, &AiRule_SeLaDonneAtTheEnd_Hill, 70.0f, eAI_Tactic_Attack}, // 65..100
        {13500.0f, &AiRule_SeLaDonneAtTheEnd_Hill, 70.0f, NO},               // 75..100
        {13499.0f, &AiRule_AttackAtTheEnd_Hill, 80.0f, eAI_Tactic_Attack},    // 75..100
        {13500.0f, &AiRule_AttackAtTheEnd_Hill, 80.0f, NO},                  // 85..100
        {13499.0f, &AiRule_CounterAttack_Set0, 70.0f, eAI_Tactic_AttackCounter},
        {13500.0f, &AiRule_CounterAttack_Set0, 70.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4, SRuleRoute{ro.m_fLength});
        // The two lengths differ by only 1 m, so the built route must match the requested one
        // closely or the pairs would prove nothing.
        ASSERT_NEAR(End() - Start(), ro.m_fLength, 0.01f);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        R->m_eSensation = eSensationType_OnFire;
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 4.0f);
        // The counter-attack rule needs an attacker to answer; for the others A merely rides 4 m
        // ahead.
        A->m_eAction = ro.m_pfnRule == &AiRule_CounterAttack_Set0 ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        for (i32x i = 1; i < 4; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        }
        // The attack factor, like R's sensation, is the same in every row, which leaves length and
        // position to decide.
        m_poRace->SetAttackFactor(0.5f);
        Build();
        EXPECT_EQ(Run(ro.m_pfnRule, R).m_eTactic, ro.m_eExpected) << ro.m_fLength << " at " << ro.m_fP;
    }
}

// In the finale of an escape a rider attacks if he would lose the sprint, or if he is a strong
// breakaway rider.
TEST_F(AiAttackRules, EscapedRidersAtTheEndMeasureAgainstTheWeakSprinter)
{
    // A group of three: place 3 - trunc(sqrt(3)) = 2 of its sprint order is its weakest sprinter.
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fOwnSprint;
        f32x m_fBaroudeur;
        eAI_Tactic m_eExpected;
    };
    // R's rivals sprint at 70 and 60 in the first row, and at 70 and 55 in the others. His own 50,
    // 65 and 80 thus make him last, second and first. At 65 only the breakaway value, 60 against
    // 80, changes the answer.
    const SCase a_oCases[] = {
        {"R the weakest sprinter", 50.0f, 60.0f, eAI_Tactic_Attack},
        {"R the middle sprinter, no breakaway man", 65.0f, 60.0f, NO},
        {"R the middle sprinter, a breakaway man", 65.0f, 80.0f, eAI_Tactic_Attack},
        {"R the best sprinter", 80.0f, 60.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 3);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 92.0f, 0.0f);
        IRS2_CAbstractCyclist *B = PutAt(Rider(1, 0), R->m_fSplinePosition + 1.0f);
        IRS2_CAbstractCyclist *C = PutAt(Rider(2, 0), R->m_fSplinePosition + 2.0f);
        R->m_oCarac.m_fSprint = ro.m_fOwnSprint;
        R->m_oCarac.m_fBaroudeur = ro.m_fBaroudeur;
        B->m_oCarac.m_fSprint = 70.0f;
        // C must stay above R in the first row and below him in the others, so that the weakest
        // place falls to R just once.
        C->m_oCarac.m_fSprint = ro.m_fOwnSprint == 50.0f ? 60.0f : 55.0f;
        // The remaining six riders follow at about 85 % with a gap of 60, at distinct places since
        // t * 2 + i runs from 1 to 6.
        for (i32x t = 0; t < 3; ++t)
            for (i32x i = 1; i < 3; ++i)
                Put(Rider(t, i), 85.0f - 0.001f * f32x(t * 2 + i), 60.0f);
        Build();
        // The place of the weak sprinter is computed from the group size, so the table only holds
        // for exactly three riders; index 0 confirms that they lead the race.
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), 3);
        ASSERT_EQ(R->m_poGroup->m_iGroupIndex, 0);
        const SAnswer o = Run(&AiRule_AttackAtTheEndWhenEscaped, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }
}

// The first row is accepted, and each later one spoils a single condition: the reserve, the lead
// over the chasers or the road ahead.
TEST_F(AiAttackRules, EscapedRidersAtTheEndOtherDeclines)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fBoost;
        f32x m_fChaseGap; // of the chasing group behind the escape
        bool m_bClimbAhead;
        eAI_Tactic m_eExpected;
    };
    const SCase a_oCases[] = {
        {"enough reserve, far ahead", 50.0f, 60.0f, false, eAI_Tactic_Attack},
        {"reserve below 35", 34.0f, 60.0f, false, NO},
        {"chasers close: they catch up", 50.0f, 5.0f, false, NO},
        {"a climb ahead, not on it yet", 50.0f, 60.0f, true, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        // The climb starts at 93 % while R is at 90 %, so it lies ahead of him without his being
        // on it.
        MakeRace(3, 3, ro.m_bClimbAhead ? SRuleRoute{20000.0f, 93.0f, 100.0f, 0.16f} : SRuleRoute{});
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 90.0f, 0.0f);
        Physio(R).m_fBoost = ro.m_fBoost;
        // R's sprint is the same in every row, so the sprint comparison of the previous test
        // cannot explain a different answer.
        R->m_oCarac.m_fSprint = 40.0f;
        PutAt(Rider(1, 0), R->m_fSplinePosition + 1.0f);
        PutAt(Rider(2, 0), R->m_fSplinePosition + 2.0f);
        for (i32x t = 0; t < 3; ++t)
            for (i32x i = 1; i < 3; ++i)
                Put(Rider(t, i), 85.0f - 0.001f * f32x(t * 2 + i), ro.m_fChaseGap);
        Build();
        EXPECT_EQ(Run(&AiRule_AttackAtTheEndWhenEscaped, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }
}

// Flat one-day attacks depend on the position, on the rider's hill value and on whether his team
// works for a sprinter. Most rows come in pairs that differ in one of these.
TEST_F(AiAttackRules, ClassicFlatAttacksStayHomeInASprinterTeam)
{
    struct SCase
    {
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        bool m_bSprinterTeam;
        f32x m_fHill;
        eAI_Tactic m_eExpected;
    };
    // AiRule_Attack_Flat6 gives up when the hill value goes from 60 to 76. AiRule_HillAttack
    // declines with either value, because this route offers no slope for it.
    const SCase a_oCases[] = {
        {&AiRule_Attack_Flat8, 45.0f, false, 60.0f, eAI_Tactic_Attack},
        {&AiRule_Attack_Flat8, 45.0f, true, 60.0f, NO},
        {&AiRule_Attack_Flat7, 70.0f, false, 60.0f, eAI_Tactic_Attack},
        {&AiRule_Attack_Flat7, 70.0f, true, 60.0f, NO},
        {&AiRule_Attack_Flat6, 95.0f, false, 60.0f, eAI_Tactic_Attack},
        {&AiRule_Attack_Flat6, 95.0f, false, 76.0f, NO},
        {&AiRule_HillAttack, 95.0f, false, 80.0f, NO}, // flat road: below the hill attack's slope
        {&AiRule_HillAttack, 95.0f, false, 70.0f, NO},
        {&AiRule_DemenageTout, 90.0f, false, 60.0f, eAI_Tactic_Harden},
        {&AiRule_DemenageTout, 84.0f, false, 60.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousSprintersBitField, 1 << eLeaderType_Sprinter);
        // A team counts as a sprinter team when its leader types share a bit with the race's mask
        // of dangerous sprinters; 0 shares none.
        Team(0)->m_iLeaderTypes = ro.m_bSprinterTeam ? 1 << eLeaderType_Sprinter : 0;
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        R->m_eSensation = eSensationType_OnFire;
        R->m_oCarac.m_fHill = ro.m_fHill;
        // All eight riders are placed within 7 m with R at the front, so every rule sees one
        // compact bunch.
        for (i32x i = 1; i < 4; ++i)
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
        for (i32x i = 0; i < 4; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_fP;
        // The intensity of 1.1 is expected in both rows of this rule, including the one at 84 %
        // where it declines.
        if (ro.m_pfnRule == &AiRule_DemenageTout)
        {
            EXPECT_EQ(o.m_fIntensity, 1.1f);
        }
    }
}

// A leader sends a team-mate to attack. The number of mates able to go, their role and the size of
// the group decide who is sent, if anyone.
TEST_F(AiAttackRules, MetsLeFeuSendsTheTeamMateWhoAttacks)
{
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iMayAttack;  // team-mates with boost
        bool m_bPreferred;  // the first team-mate is already an attacker
        i32x m_iGroupSize;
        eAI_Tactic m_eExpected;
        // 0 stands for M0, 1 for M1 and -1 for no target.
        i32x m_iTarget; // mate index
    };
    // With two able mates the last one, M1, is sent unless M0 already has the attacker role. A
    // single able mate is enough in a group of seven but not in one of ten.
    const SCase a_oCases[] = {
        {"two may attack: the last of them", 2, false, 10, eAI_Tactic_MetsLeFeuAuBitume, 1},
        {"two may attack, an attacker first", 2, true, 10, eAI_Tactic_MetsLeFeuAuBitume, 0},
        {"one may attack in a big group", 1, false, 10, NO, -1},
        {"one may attack in a group of seven", 1, false, 7, eAI_Tactic_MetsLeFeuAuBitume, 0},
        {"nobody may attack", 0, false, 7, NO, -1},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 6);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 75.0f);
        R->m_a6_iRatingRank[eRatingType_Leader] = 1;
        IRS2_CAbstractCyclist *M0 = PutAt(Rider(0, 1), R->m_fSplinePosition - 1.0f);
        IRS2_CAbstractCyclist *M1 = PutAt(Rider(0, 2), R->m_fSplinePosition - 2.0f);
        // The boost decides who may attack: with a count of 1 only M0 gets 50 and M1 stays at 0.
        Physio(M0).m_fBoost = ro.m_iMayAttack >= 1 ? 50.0f : 0.0f;
        Physio(M1).m_fBoost = ro.m_iMayAttack >= 2 ? 50.0f : 0.0f;
        if (ro.m_bPreferred)
            M0->m_eRole = eAI_Role_Attacker;
        // R and his two mates make three, so i + 3 is the group size before rider i joins. For a
        // size of 7 the first four others ride with R and five stay near 10 %; for 10, seven join
        // and two stay back.
        for (i32x i = 0; i < 9; ++i)
        {
            IRS2_CAbstractCyclist *O = i < 6 ? Rider(1, i) : Rider(0, i - 3);
            PutAt(O, i + 3 < ro.m_iGroupSize ? R->m_fSplinePosition - 3.0f - f32x(i) : At(10.0f) - f32x(i));
        }
        // Only M0 and M1 belong to R's strategic group. In the group of ten Rider(0, 3) also rides
        // along, but he is not among the mates the table counts.
        Strategic(R, {M0, M1});
        Build();
        // The outcome depends on the group size, so the placement is confirmed before the rule is
        // judged.
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), ro.m_iGroupSize) << ro.m_szWhat;
        const SAnswer o = Run(&AiRule_MetsLeFeu_Hill, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_iTarget == 0 ? M0 : ro.m_iTarget == 1 ? M1 : nullptr) << ro.m_szWhat;
    }
}

// Both rules start at 75 % of the route; AiRule_Harden also wants R's rank close to the best,
// while AiRule_HardenAtTheEnd ignores it.
TEST_F(AiAttackRules, HardeningRules)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        i32x m_iRank;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
        // The lock counter expected on R's strategic group: 6 or 4 when the rule answers, 0 when
        // it declines and must leave the group unlocked.
        i32x m_iLock;
    };
    // The rows at 74.9 and 75 enclose the start of the window. Rank 7 against a best of 1 is 6
    // ranks behind, which stops AiRule_Harden at 90 % but not the other rule.
    const SCase a_oCases[] = {
        {"Harden at 74.9 %", &AiRule_Harden, 74.9f, 1, NO, 1.0f, 0},
        {"Harden at 75 %", &AiRule_Harden, 75.0f, 1, eAI_Tactic_Harden, 0.8f + 0.2f / 3.0f, 6},
        {"Harden at 90 %", &AiRule_Harden, 90.0f, 1, eAI_Tactic_Harden, 1.0f, 6},
        {"Harden by a rider 6 ranks behind the best", &AiRule_Harden, 90.0f, 7, NO, 1.0f, 0},
        {"HardenAtTheEnd whatever his rank", &AiRule_HardenAtTheEnd, 90.0f, 7, eAI_Tactic_Harden, 1.0f, 4},
        {"HardenAtTheEnd at 74.9 %", &AiRule_HardenAtTheEnd, 74.9f, 7, NO, 1.0f, 0},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 2);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        R->m_a6_iRatingRank[eRatingType_Leader] = ro.m_iRank;
        // This rival, 1 m ahead of R, provides the best rank of 1 that R's own rank is measured
        // against.
        PutAt(Rider(1, 0), R->m_fSplinePosition + 1.0f)->m_a6_iRatingRank[eRatingType_Leader] = 1;
        // The reference is kept because the rule reports its lock on the group, not in the answer.
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-4f) << ro.m_szWhat;
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), ro.m_iLock) << ro.m_szWhat;
    }
    // At 75 %: lerp(1/3; 0.8, 1), about 0.867.
    EXPECT_NEAR(0.8f + 0.2f / 3.0f, 0.867f, 1e-3f);
}

// Two reasons to chase: too many riders up the road early in the race, and a leader of another
// team ahead.
TEST_F(AiAttackRules, DontLetGoBigGroupAndCatchUpLeader)
{
    // Early in the race a group behind at least trunc(m) riders: m = lerp(P / 20; 5, 15).
    struct SCase
    {
        f32x m_fP;
        i32x m_iAhead;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // At 0 % the limit is 5, so five riders ahead trigger the chase and four do not. At 12 % it is
    // 5 + 0.6 * 10 = 11, which separates 11 from 10. Ten riders at 0 % are twice the limit and
    // raise the intensity to 1.3. At 31 % the limit is at least 15, so twelve fall short.
    const SCase a_oCases[] = {
        {0.0f, 5, eAI_Tactic_Harden, 0.9f},  {0.0f, 4, NO, 1.0f},       {12.0f, 11, eAI_Tactic_Harden, 0.9f},
        {12.0f, 10, NO, 1.0f},               {0.0f, 10, eAI_Tactic_Harden, 1.3f}, {31.0f, 12, NO, 1.0f},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 8);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        for (i32x i = 0; i < 14; ++i)
        {
            // Riders 0 to 7 come from team 1 and the later ones are R's own team-mates. With
            // eleven ahead, three of them are his mates, so the limit of 11 is met only if they
            // count too.
            IRS2_CAbstractCyclist *O = i < 8 ? Rider(1, i) : Rider(0, i - 7);
            // The riders ahead start 50 m up the road, well clear of R, while the others follow
            // him at 1 m intervals.
            PutAt(O, i < ro.m_iAhead ? R->m_fSplinePosition + 50.0f + f32x(i) : R->m_fSplinePosition - 1.0f - f32x(i));
        }
        Build();
        const SAnswer o = Run(&AiRule_DontLetGoBigGroup, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_fP << " " << ro.m_iAhead;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-4f) << ro.m_fP << " " << ro.m_iAhead;
    }

    struct SLeaderCase
    {
        const char *m_szWhat;
        i32x m_iOthersAhead, m_iMateAhead, m_iOwn;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // Each constant is a single bit. NONE is a bit as well, not zero, but it lies outside both
    // masks set below and so never marks a leader.
    const i32x LEADER = 1 << eLeaderType_Leader, OUTSIDER = 1 << eLeaderType_LeaderOutsider, NONE = 1 << eLeaderType_None;
    // A dangerous leader ahead is chased at full intensity. For an outsider, the same bits on a
    // team-mate ahead cancel the chase; otherwise R rides at 0.9 if he is a leader himself and at
    // 0.8 if not.
    const SLeaderCase a_oLeaderCases[] = {
        {"nobody ahead of note", NONE, NONE, NONE, NO, 1.0f},
        {"a dangerous leader ahead", LEADER, NONE, LEADER, eAI_Tactic_Harden, 1.0f},
        {"a leader ahead, ours too", OUTSIDER, OUTSIDER, OUTSIDER, NO, 1.0f},
        {"a leader ahead, a marlou chases", OUTSIDER, NONE, NONE, eAI_Tactic_Harden, 0.8f},
        {"a leader ahead, a leader chases", OUTSIDER, NONE, OUTSIDER, eAI_Tactic_Harden, 0.9f},
    };
    for (const SLeaderCase &ro : a_oLeaderCases)
    {
        MakeRace(2, 3);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, LEADER | OUTSIDER);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, LEADER);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f);
        R->m_iLeaderTypeBits = ro.m_iOwn;
        // The opponent and the team-mate are both at 60 %, 10 points ahead of R, so only their
        // leader bits tell the rows apart.
        Put(Rider(1, 0), 60.0f)->m_iLeaderTypeBits = ro.m_iOthersAhead;
        Put(Rider(0, 1), 60.0f)->m_iLeaderTypeBits = ro.m_iMateAhead;
        PutAt(Rider(0, 2), R->m_fSplinePosition - 1.0f);
        PutAt(Rider(1, 1), R->m_fSplinePosition - 2.0f);
        PutAt(Rider(1, 2), R->m_fSplinePosition - 3.0f);
        Build();
        const SAnswer o = Run(&AiRule_CatchUpLeader, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
    }
}

// A chase needs enough helpers and a rider whose rank is not too far from the best in his group.
// The answered rows must also lock the strategic group.
TEST_F(AiAttackRules, OneDayChasesNeedTeamMatesAndARankNearTheBest)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        i32x m_iMates;
        i32x m_iRank; // the group's best is 1
        eAI_Tactic m_eExpected;
    };
    // The rank limit lies between rows three and four: 9 is 8 behind the best and still chases, 10
    // is 9 behind and declines. One helper instead of two also stops AiRule_TrainReturn_Flat6.
    const SCase a_oCases[] = {
        {"Flat6 with two team-mates", &AiRule_TrainReturn_Flat6, 2, 1, eAI_Tactic_TrainReturn},
        {"Flat6 with one team-mate", &AiRule_TrainReturn_Flat6, 1, 1, NO},
        {"Flat6 nine ranks behind the best", &AiRule_TrainReturn_Flat6, 2, 10, NO},
        {"Flat6 eight ranks behind the best", &AiRule_TrainReturn_Flat6, 2, 9, eAI_Tactic_TrainReturn},
        {"Flat3 by the sprinters' rating", &AiRule_TrainReturn_Flat3, 2, 1, eAI_Tactic_TrainReturn},
        {"Set0", &AiRule_TrainReturn_Set0, 3, 1, eAI_Tactic_TrainReturn},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 5);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f);
        // AiRule_TrainReturn_Flat3 ranks riders as sprinters, the others as leaders. R and the
        // rival below must be ranked in the same rating or their comparison is meaningless.
        const i32x iRating = ro.m_pfnRule == &AiRule_TrainReturn_Flat3 ? eRatingType_Sprinter : eRatingType_Leader;
        R->m_a6_iRatingRank[iRating] = ro.m_iRank;
        // The rider to be caught, alone at 60 % with a gap of 0.
        Put(Rider(1, 0), 60.0f, 0.0f);
        for (i32x i = 1; i < 5; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 5.0f - f32x(i));
        }
        // This rival rides in R's bunch and supplies the best rank there.
        Rider(1, 1)->m_a6_iRatingRank[iRating] = 1;
        // Only the chosen branch runs, so exactly one strategic group is set up, with one, two or
        // three helpers.
        IRS2_CStrategicGroup &roGroup = ro.m_iMates == 1 ? Strategic(R, {Rider(0, 1)})
                                         : ro.m_iMates == 2 ? Strategic(R, {Rider(0, 1), Rider(0, 2)})
                                                            : Strategic(R, {Rider(0, 1), Rider(0, 2), Rider(0, 3)});
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        if (o.m_eTactic == eAI_Tactic_TrainReturn)
        {
            // The lock is 7 for each of the chase rules tested here.
            EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), 7) << ro.m_szWhat;
            // Between the chase's low end and a full effort.
            EXPECT_GE(o.m_fIntensity, 0.7f * 0.9f) << ro.m_szWhat;
            EXPECT_LE(o.m_fIntensity, IRS2_fn_fAiFullEffort(R) + 1e-4f) << ro.m_szWhat;
        }
    }
}

// Climbing rules must look at the road under the rider as well as at his ability, so accepted rows
// are set against the same rule off the climb, with a weaker rider or team, or too early.
TEST_F(AiAttackRules, ClimbingAttacksAndTheirTerrain)
{
    // A climb from 50 % to 100 % (half-slope 0.08); the flat before it.
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fP;
        f32x m_fMountain;
        i32x m_iStrongTeam;
        eAI_Tactic m_eExpected;
    };
    // The mountain value separates 70 from 66 for AiRule_Attack_Mountain2. A share of 45 is still
    // on the flat, and AiRule_AttackAtTheEnd_Mountain refuses 90 % although that is on the climb,
    // so it has a position limit of its own.
    const SCase a_oCases[] = {
        {"mountain attack on the climb", &AiRule_Attack_Mountain2, 55.0f, 70.0f, 0, eAI_Tactic_Attack},
        {"mountain attack by a poor climber", &AiRule_Attack_Mountain2, 55.0f, 66.0f, 0, NO},
        {"mountain attack on the flat", &AiRule_Attack_Mountain2, 45.0f, 70.0f, 0, NO},
        {"the finale's attack on the climb", &AiRule_SeLaDonneAtTheEnd_Mountain, 80.0f, 70.0f, 0, eAI_Tactic_Attack},
        {"the finale's attack before it", &AiRule_SeLaDonneAtTheEnd_Mountain, 45.0f, 70.0f, 0, NO},
        {"skimming by a strong team", &AiRule_EcremeTaRace, 60.0f, 70.0f, 1, eAI_Tactic_Harden},
        {"skimming by a weak team", &AiRule_EcremeTaRace, 60.0f, 70.0f, 0, NO},
        {"skimming on the flat", &AiRule_EcremeTaRace, 45.0f, 70.0f, 1, NO},
        {"hill attack on the climb", &AiRule_HillAttack, 95.0f, 70.0f, 0, eAI_Tactic_Attack},
        {"the climbers' finale", &AiRule_AttackAtTheEnd_Mountain, 95.0f, 70.0f, 0, eAI_Tactic_Attack},
        {"the climbers' finale too early", &AiRule_AttackAtTheEnd_Mountain, 90.0f, 70.0f, 0, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4, SRuleRoute{20000.0f, 50.0f, 100.0f, 0.16f});
        // The strength flag is set on R's team, not on R; only the skimming rows give it the value
        // 1.
        Team(0)->m_fn_vSetIntProperty(ePropertyType_StrongTeam, ro.m_iStrongTeam);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        R->m_eSensation = eSensationType_OnFire;
        R->m_oCarac.m_fMountain = ro.m_fMountain;
        R->m_oCarac.m_fHill = 80.0f;
        for (i32x i = 1; i < 4; ++i)
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
        for (i32x i = 0; i < 4; ++i)
            PutAt(Rider(1, i), R->m_fSplinePosition - 4.0f - f32x(i));
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        // R at 60 % has covered 10 of the climb's 50 points, so the factor is 0.8 and the
        // intensity 1 - 0.8 * 0.3 = 0.76.
        if (ro.m_pfnRule == &AiRule_EcremeTaRace && o.m_eTactic != NO)
        {
            // Harder the less climbing is left: 40 % of the climb left gives lerp(0.8; 1, 0.7).
            EXPECT_NEAR(o.m_fIntensity, 0.76f, 0.02f) << ro.m_szWhat;
            // The skimming rule locks the strategic group for 4, like AiRule_HardenAtTheEnd.
            EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), 4);
        }
    }
}

// An escaped rider may answer an attack from within his own group, either because a player made it
// or because the finish is near.
TEST_F(AiAttackRules, EscapedRidersCounterAPlayerOrAttackAtTheEnd)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        bool m_bHuman;
        bool m_bLast;
        eAI_Tactic m_eExpected;
    };
    // The first two rows differ only in who controls the attacker. The last two use the rule for
    // the finale, which accepts a computer's attacker as well.
    const SCase a_oCases[] = {
        {"a player's attacker", &AiRule_CounterAttackHumanWhenEscaped, true, false, eAI_Tactic_AttackCounter},
        {"a computer's attacker", &AiRule_CounterAttackHumanWhenEscaped, false, false, NO},
        {"at the end, any attacker", &AiRule_CounterAttackAtTheEndWhenEscaped, false, false, eAI_Tactic_AttackCounter},
        {"near the finish from the back", &AiRule_CounterAttackAtTheEndWhenEscaped, false, true, eAI_Tactic_AttackCounter},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 3);
        // The last row is placed by distance, 800 m before the finish, instead of by a share of
        // the route.
        IRS2_CAbstractCyclist *R = ro.m_bLast ? PutAt(Rider(0, 0), End() - 800.0f) : Put(Rider(0, 0), 92.0f);
        m_mapGap[R] = 0.0f;
        R->m_oCarac.m_fSprint = 40.0f;
        // The attacker is 4 m ahead and another escaped rider is placed between him and R at 2 m,
        // so the expected target is not simply the nearest rider.
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 4.0f);
        A->m_eAction = eAI_Action_Attack;
        if (ro.m_bHuman)
            PlayerControls(A);
        PutAt(Rider(2, 0), R->m_fSplinePosition + 2.0f);
        // The other six riders stay near 80 % with a gap of 100, which leaves the escape as a
        // group of three.
        for (i32x t = 0; t < 3; ++t)
            for (i32x i = 1; i < 3; ++i)
                Put(Rider(t, i), 80.0f - 0.001f * f32x(t * 2 + i), 100.0f);
        m_poRace->SetAttackFactor(1.0f);
        Build();
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), 3) << ro.m_szWhat;
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_eExpected == NO ? nullptr : A) << ro.m_szWhat;
        // The time starts an attack that AiRule_ContinueAttack can carry on, since that rule
        // requires some time left. After a declined answer it must still be 0.
        EXPECT_EQ(R->m_fAttackTimeLeft, ro.m_eExpected == NO ? 0.0f : 5.0f) << ro.m_szWhat << ": registered only on an answer";
    }
}
