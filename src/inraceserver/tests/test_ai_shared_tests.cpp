// The AI rules' vocabulary and shared tests on a small race placed by the test: the attack count
// and the attack test's steps, counter-attacks, chases and their catch ratio, control, train
// returns, sprint bonuses, groups controlled by others, the rider selection masks, pilots and
// sprinters to follow.
#include "AiRulesSupport.h"
#include <limits>

using namespace IRS_Test;

namespace
{
// Stands for a refusal in the expected columns below: the rule under test proposes no tactic and
// the rider keeps looking.
const eAI_Tactic NO = eAI_Tactic_NotInitialized;
// An open bound for the gradient limits. As an upper limit it is passed as it is, as a lower limit
// with its sign turned (-NONE).
const f32x NONE = IRS2_AI_NO_BOUND;

class AiSharedTests : public CAiRulesTest
{
protected:
    // Runs the attack rule when only its tactic matters. The intensity and the target rider that
    // the rule can hand back go into locals and are dropped, so a test that checks them has to
    // call AiTest_Attack itself.
    eAI_Tactic Attack(IRS2_CAbstractCyclist *_poRider, f32x _fPmin, f32x _fPmax, i32x _iMask, f32x _fSmin, f32x _fSmax, bool _bRegister)
    {
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        return AiTest_Attack(Race(), _poRider, _fPmin, _fPmax, _iMask, _fSmin, _fSmax, _bRegister, f, p);
    }
};
} // namespace

// The count starts at 1 for a factor of 0 and at 10 for a factor of 1, holds up to 20 % of the
// route, then runs in a straight line to 4 at 60 % and stays there. The result is cut, not
// rounded: at 40 % with factor 0 the line gives 1 + 0.5 * 3 = 2.5, expected as 2.
TEST(AiVocabulary, AttackCountFollowsTheShareOfTheRouteAndTheAttackFactor)
{
    struct SCase
    {
        f32x m_fP, m_fA;
        i32x m_iExpected;
    };
    const SCase a_oCases[] = {
        {0.0f, 0.0f, 1},  {20.0f, 0.0f, 1}, {40.0f, 0.0f, 2},  {60.0f, 0.0f, 4}, {95.0f, 0.0f, 4},
        {0.0f, 1.0f, 10}, {20.0f, 1.0f, 10}, {40.0f, 1.0f, 7}, {60.0f, 1.0f, 4}, {10.0f, 0.5f, 5},
        {30.0f, 0.5f, 4}, // lerp(0.25; 5.5, 4) = 5.125
    };
    for (const SCase &ro : a_oCases)
    {
        // The 30 % row is compared with 5, whatever its table entry says: a quarter of the way
        // from 5.5 to 4 is 5.125, cut to 5. Editing that entry alone changes nothing.
        const i32x iExpected = ro.m_fP == 30.0f ? 5 : ro.m_iExpected;
        EXPECT_EQ(IRS2_fn_iAiMaxAttacks(ro.m_fP, ro.m_fA), iExpected) << ro.m_fP << " " << ro.m_fA;
    }
}

// The ratio sets the distance the leader still has to ride against the distance the chaser needs,
// which is one kilometre for each six seconds of gap. A value below 1 means there is too little
// road left at that rate.
TEST_F(AiSharedTests, CatchRatioIsInfiniteWhenNotBehind)
{
    MakeRace(2, 2);
    IRS2_CAbstractCyclist *Q = Put(Rider(0, 0), 50.0f, 0.0f);
    IRS2_CAbstractCyclist *R = Put(Rider(1, 0), 40.0f, 60.0f);
    // The other two riders are parked near the start, far from both Q and R, so that they do not
    // join either group.
    Put(Rider(0, 1), 5.0f);
    Put(Rider(1, 1), 5.0f);
    Build();
    // The gaps are checked first: the ratio below is computed from them, so a wrong placement
    // shows up here and not as a wrong ratio.
    EXPECT_NEAR(Gap(R), 60.0f, 0.2f);
    EXPECT_NEAR(Gap(Q), 0.0f, 0.05f);
    // Half the route (10 km) left for Q, a minute behind: 10 / (60 / 6) = 1.
    EXPECT_NEAR(IRS2_fn_fAiCatchRatio(Race(), R, Q), 1.0f, 0.01f);
    // Infinity is the value for "nothing left to catch". It passes any "ratio above a limit"
    // comparison without a special case in the callers.
    const f32x fInf = std::numeric_limits<f32x>::infinity();
    EXPECT_EQ(IRS2_fn_fAiCatchRatio(Race(), Q, R), fInf) << "ahead: caught up";
    EXPECT_EQ(IRS2_fn_fAiCatchRatio(Race(), Q, Q), fInf) << "no difference: caught up, not NaN";
    // With no gap the formula would divide by zero. A NaN fails each ordered comparison, so this
    // line checks the form in which a chase uses the ratio, against 0.9.
    EXPECT_TRUE(IRS2_fn_fAiCatchRatio(Race(), Q, Q) > 0.9f);
}

// Starts from a row that passes the whole attack test; each refused row alters one or two of its
// values, so the refusal can be put down to one step. An accepted attack must also show in the
// group's counter and in the rider's attack time.
TEST_F(AiSharedTests, AttackTestStepsInOrder)
{
    MakeRace(2, 5, SRuleRoute{20000.0f, 70.0f, 100.0f, 0.16f});
    IRS2_CAbstractCyclist *R = Rider(0, 0);
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fP;
        f32x m_fBoost;
        eAI_Action m_eAction;
        eSensationType m_eSensation;
        i32x m_iMask;
        // Limits on the gradient where the rider is. The flat rows pass with a lower limit of
        // -0.01 and fail with 0.05; the climb rows at 80 % do the reverse with an upper limit of
        // 0.04 and a lower one of 0.05.
        f32x m_fSmin, m_fSmax;
        i32x m_iTeamAttackers; // team-mates of R already attacking in the group
        i32x m_iOthersAttacking;
        eAI_Tactic m_eExpected;
    };
    // The last two rows fix the edge of the attack count. With a factor of 0 the count at 50 % is
    // 1 + 0.75 * 3 = 3.25, cut to 3: three attackers in the group still let R go, the fourth
    // closes the door. The limit itself is therefore allowed.
    const SCase a_oCases[] = {
        {"all pass", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 0, eAI_Tactic_Attack},
        {"below Pmin", 25.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 0, NO},
        {"above Pmax", 65.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 0, NO},
        {"boost 5 is not enough", 50.0f, 5.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 0, NO},
        // His own attack is his team's attack in the group.
        {"boost 2 while attacking", 50.0f, 2.0f, eAI_Action_Attack, eSensationType_Normal, 3, -0.01f, NONE, 0, 0, NO},
        {"flat below Smin", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, 0.05f, NONE, 0, 0, NO},
        {"climb above Smax", 80.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, 0.04f, 0, 0, NO},
        {"climb within", 80.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, 0.05f, NONE, 0, 0, eAI_Tactic_Attack},
        {"mask 2 wants on fire", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 2, -0.01f, NONE, 0, 0, NO},
        {"on fire with mask 2", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_OnFire, 2, -0.01f, NONE, 0, 0, eAI_Tactic_Attack},
        {"team attack registered", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 1, 0, NO},
        {"two attacks at 50 %: A = 3", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 3, eAI_Tactic_Attack},
        {"four attacks at 50 %", 50.0f, 50.0f, eAI_Action_FollowCyclist, eSensationType_Normal, 3, -0.01f, NONE, 0, 4, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        // A new race for each row keeps actions, boost and the attack counter of one row out of
        // the next. R has to be fetched again after it, since the riders belong to the race just
        // made.
        MakeRace(2, 5, SRuleRoute{20000.0f, 70.0f, 100.0f, 0.16f});
        R = Rider(0, 0);
        Put(R, ro.m_fP);
        Physio(R).m_fBoost = ro.m_fBoost;
        R->m_eAction = ro.m_eAction;
        R->m_eSensation = ro.m_eSensation;
        for (i32x i = 1; i < 5; ++i)
        {
            // Team-mates go ahead of R and opponents behind him, half a metre apart, which packs
            // all ten riders into one group. The attack counter belongs to the group, so a rider
            // left outside would not count.
            PutAt(Rider(0, i), R->m_fSplinePosition + 0.5f * f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 0.5f * f32x(i));
        }
        PutAt(Rider(1, 0), R->m_fSplinePosition - 3.0f);
        for (i32x i = 0; i < ro.m_iTeamAttackers; ++i)
            Rider(0, 1 + i)->m_eAction = eAI_Action_Attack;
        for (i32x i = 0; i < ro.m_iOthersAttacking; ++i)
            (i < 4 ? Rider(1, 1 + i) : Rider(1, 0))->m_eAction = eAI_Action_Attack;
        // Groups, ranks and attack counters are read after this call, so positions and actions
        // must be set before it.
        Build();
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), 10) << ro.m_szWhat;
        const i32x iBefore = R->m_poGroup->m_iNumAttackers;
        // The upper share limit is 60 %, raised to 90 % for the rows at 80 %. Without that the
        // climb rows would be refused for their place on the route before the gradient could
        // decide.
        EXPECT_EQ(Attack(R, 30.0f, 60.0f + 30.0f * (ro.m_fP == 80.0f), ro.m_iMask, ro.m_fSmin, ro.m_fSmax, true), ro.m_eExpected)
            << ro.m_szWhat;
        // Registration is expected for a new attack: the counter goes up by one and the attack
        // time is set to 5. A refused attack must leave the counter as it was and the time at 0,
        // although registering was asked for.
        const bool bRegistered = ro.m_eExpected == eAI_Tactic_Attack && ro.m_eAction != eAI_Action_Attack;
        EXPECT_EQ(R->m_poGroup->m_iNumAttackers, iBefore + (bRegistered ? 1 : 0)) << ro.m_szWhat;
        EXPECT_EQ(R->m_fAttackTimeLeft, bRegistered ? 5.0f : 0.0f) << ro.m_szWhat;
    }
}

// A team-mate taking his relay at the head bars R from attacking, but just in a middle part of the
// route: the ban holds at 50 % and not at 30 % or 90 %. Leader type bit 0x40 lifts it close to a
// climb prize, with the edge between 399 m and 401 m.
TEST_F(AiSharedTests, AttackForbiddenByATeamMatePullingExceptForAClimbPrize)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fP;
        eAI_Action m_eMateAction;
        i32x m_iBits;
        f32x m_fPrizeAhead; // metres to a climb prize, 0 for none
        eAI_Tactic m_eExpected;
    };
    // The second row keeps the mate in the relay role and changes his action alone, which shows
    // that the action decides. The last row is inside the prize distance but carries another type
    // bit, so nearness alone is not enough.
    const SCase a_oCases[] = {
        {"a mate relaying at 50 %", 50.0f, eAI_Action_RelayTake, 0, 0.0f, NO},
        {"a mate following in the line", 50.0f, eAI_Action_RelayFollow, 0, 0.0f, eAI_Tactic_Attack},
        {"a mate relaying at 30 %", 30.0f, eAI_Action_RelayTake, 0, 0.0f, eAI_Tactic_Attack},
        {"a mate relaying at 90 %", 90.0f, eAI_Action_RelayTake, 0, 0.0f, eAI_Tactic_Attack},
        {"puncher 399 m before a prize", 50.0f, eAI_Action_RelayTake, 0x40, 399.0f, eAI_Tactic_Attack},
        {"puncher 401 m before a prize", 50.0f, eAI_Action_RelayTake, 0x40, 401.0f, NO},
        {"no puncher before a prize", 50.0f, eAI_Action_RelayTake, 0x80, 300.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), ro.m_fP);
        R->m_iLeaderTypeBits = ro.m_iBits;
        IRS2_CAbstractCyclist *L = PutAt(Rider(0, 1), R->m_fSplinePosition + 2.0f);
        IRS2_CAbstractCyclist *M = PutAt(Rider(0, 2), R->m_fSplinePosition + 4.0f);
        PutAt(Rider(0, 3), R->m_fSplinePosition - 2.0f);
        // The opponents stay back at 1 % of the route, so none of them attacks or rides in R's
        // group and the refusal can come from the team-mate alone.
        for (i32x i = 0; i < 4; ++i)
            PutAt(Rider(1, i), At(1.0f) + f32x(i));
        // R has a strategic group of his own without other members, while M relays in the one led
        // by L. The ban therefore reaches across the strategic groups of a team.
        Strategic(R, {});
        Strategic(L, {M}, 1);
        M->m_eRole = eAI_Role_RelayRelayer;
        M->m_eAction = ro.m_eMateAction;
        if (ro.m_fPrizeAhead > 0.0f)
            Sprints({{ro.m_fP + ro.m_fPrizeAhead * 100.0f / (End() - Start()), 2, 3, 200.0f}});
        Build();
        // Share and gradient limits are wide open and nothing is registered, which leaves the
        // team-mate rule as the step that decides.
        EXPECT_EQ(Attack(R, 0.0f, 100.0f, 3, -NONE, NONE, false), ro.m_eExpected) << ro.m_szWhat;
    }
}

// The rule looks for attackers of other teams ahead of R within the window in metres, takes the
// nearest, and hands him back as the target. When it refuses, the target stays null and the
// group's counter does not move.
TEST_F(AiSharedTests, CounterAttackTakesTheNearestAttackerAheadWithinTheWindow)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fFirstAhead, m_fSecondAhead; // metres ahead of R, 0 for a rider not attacking
        bool m_bSameTeam;
        bool m_bHuman;
        // Leader types accepted as targets, with one mask for attackers ridden by a player and one
        // for the computer's. -1 accepts all types and 0 accepts none, so a player's attacker
        // still counts when the computer mask is 0.
        i32x m_iHumanMask, m_iComputerMask;
        f32x m_fWindow;
        eAI_Tactic m_eExpected;
        i32x m_iTarget; // 1 or 2
    };
    const SCase a_oCases[] = {
        {"one attacker 5 m ahead", 5.0f, 0.0f, false, false, -1, -1, 12.8f, eAI_Tactic_AttackCounter, 1},
        {"two attackers: the nearest", 8.0f, 4.0f, false, false, -1, -1, 12.8f, eAI_Tactic_AttackCounter, 2},
        {"out of the window", 5.0f, 0.0f, false, false, -1, -1, 4.9f, NO, 0},
        {"a team-mate attacking", 5.0f, 0.0f, true, false, -1, -1, 12.8f, NO, 0},
        {"computer mask without his type", 5.0f, 0.0f, false, false, -1, 0, 12.8f, NO, 0},
        {"a player's attacker, computer mask 0", 5.0f, 0.0f, false, true, -1, 0, 12.8f, eAI_Tactic_AttackCounter, 1},
        {"nobody attacking", 0.0f, 0.0f, false, false, -1, -1, 12.8f, NO, 0},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 3);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f);
        // A rider who is not attacking still gets a place ahead, 6 m for the first and 2 m for the
        // second. He is then in R's group and inside the wide window, and is passed over for his
        // action and not for his position.
        IRS2_CAbstractCyclist *A1 = PutAt(ro.m_bSameTeam ? Rider(0, 1) : Rider(1, 0), R->m_fSplinePosition + (ro.m_fFirstAhead > 0.0f ? ro.m_fFirstAhead : 6.0f));
        IRS2_CAbstractCyclist *A2 = PutAt(Rider(2, 0), R->m_fSplinePosition + (ro.m_fSecondAhead > 0.0f ? ro.m_fSecondAhead : 2.0f));
        A1->m_eAction = ro.m_fFirstAhead > 0.0f ? eAI_Action_Attack : eAI_Action_FollowCyclist;
        // Gives the first attacker a leader type, so that the mask rows have a bit to accept or
        // reject.
        A1->m_iLeaderTypeBits = 1;
        // The second attacker is himself on a counter-attack, so that action has to count as an
        // attack too when the target is chosen.
        A2->m_eAction = ro.m_fSecondAhead > 0.0f ? eAI_Action_AttackCounter : eAI_Action_FollowCyclist;
        if (ro.m_bHuman)
            PlayerControls(A1);
        // The rest of the field waits at 2 % of the route. The last entry is whichever of the two
        // candidates was not used as the first attacker, so all nine riders are placed once.
        for (IRS2_CAbstractCyclist *poOther : {Rider(0, 2), Rider(1, 1), Rider(1, 2), Rider(2, 1), Rider(2, 2), ro.m_bSameTeam ? Rider(1, 0) : Rider(0, 1)})
            PutAt(poOther, At(2.0f));
        Build();
        ASSERT_EQ(R->m_poGroup, A1->m_poGroup) << ro.m_szWhat;
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        const i32x iBefore = R->m_poGroup->m_iNumAttackers;
        EXPECT_EQ(AiTest_CounterAttack(Race(), R, 0.0f, 100.0f, 3, -0.01f, NONE, ro.m_iHumanMask, ro.m_iComputerMask, ro.m_fWindow,
                                       true, f, p),
                  ro.m_eExpected)
            << ro.m_szWhat;
        EXPECT_EQ(p, ro.m_iTarget == 1 ? A1 : ro.m_iTarget == 2 ? A2 : nullptr) << ro.m_szWhat;
        // A counter-attack is booked as one more attack of the group, just as a plain attack is.
        EXPECT_EQ(R->m_poGroup->m_iNumAttackers, iBefore + (ro.m_eExpected == NO ? 0 : 1)) << ro.m_szWhat;
    }
}

// Two attackers are already away at 10 % of the route. With factor 0 the count is 1 and the
// counter-attack is refused; with factor 0.5 it is 5.5, cut to 5, and there is room. The outcome
// must be the same inside and outside the main group.
TEST_F(AiSharedTests, CounterAttackNeedsRoomForOneMoreAttackInAndOutOfTheMainGroup)
{
    // The attack test inside the counter-attack holds every group to A as well.
    for (bool bMain : {true, false})
        for (f32x fFactor : {0.0f, 0.5f})
        {
            MakeRace(3, 3);
            m_poRace->SetAttackFactor(fFactor);
            IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 10.0f);
            IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
            IRS2_CAbstractCyclist *B = PutAt(Rider(2, 0), R->m_fSplinePosition + 6.0f);
            A->m_eAction = B->m_eAction = eAI_Action_Attack;
            for (IRS2_CAbstractCyclist *poOther : {Rider(0, 1), Rider(0, 2), Rider(1, 1), Rider(1, 2), Rider(2, 1), Rider(2, 2)})
                PutAt(poOther, bMain ? R->m_fSplinePosition - 2.0f : At(1.0f));
            Build();
            ASSERT_EQ(R->m_poGroup->m_iDistanceToMain == 0, bMain);
            f32x f = 1.0f;
            IRS2_CAbstractCyclist *p = nullptr;
            EXPECT_EQ(AiTest_CounterAttack(Race(), R, 0.0f, 100.0f, 3, -0.01f, NONE, -1, -1, 12.8f, false, f, p),
                      fFactor > 0.0f ? eAI_Tactic_AttackCounter : NO)
                << bMain << " " << fFactor;
        }
}

// Within the distance d the chase goes ahead without looking at the ratio. Beyond it the chase is
// declined while the ratio is above 0.9, meaning there is still time to wait, and starts once the
// ratio has dropped.
TEST_F(AiSharedTests, ChaseIntensityAndItsCatchRatioDecline)
{
    // A chasing group 60 s behind a leader at 50 %: catch ratio 10 km / (60 s / 6) = 1 > 0.9.
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fD;          // the chase's d: beyond it the catch ratio decides
        f32x m_fLeaderGap;  // of the head rider, to make R's gap on him
        eAI_Tactic m_eExpected;
    };
    const SCase a_oCases[] = {
        {"within d: always", 1.0e7f, 0.0f, eAI_Tactic_TrainReturn},
        {"beyond d, ratio 1 above 0.9", 100.0f, 0.0f, NO},
        {"beyond d, ratio 0.5", 100.0f, -60.0f, eAI_Tactic_TrainReturn},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 2);
        IRS2_CAbstractCyclist *Q = Put(Rider(1, 0), 50.0f, 0.0f);
        // A leader gap of -60 turns the 60 s into 120 s. The ratio is then 10 km / (120 s / 6) =
        // 0.5, below 0.9, and the chase starts.
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f, 60.0f - ro.m_fLeaderGap);
        Put(Rider(0, 1), 2.0f);
        Put(Rider(1, 1), 2.0f);
        Build();
        (void)Q;
        // Starts from a negative value, so that a positive one afterwards can only come from the
        // rule under test.
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_StartTrainReturn, -1.0f);
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        const eAI_Tactic e = AiTest_Chase(Race(), R, 35.0f, 3, 0.0f, ro.m_fD, 1.0f, 1.0f, 10.0f, 100.0f, 0.7f, 1.2f, f, p);
        EXPECT_EQ(e, ro.m_eExpected) << ro.m_szWhat;
        // R has no strategic group in these rows, so the chase must also work for a rider without
        // one, where there is nothing to lock.
        EXPECT_EQ(R->m_oStrategic.m_poGroup, nullptr);
        if (e != NO)
        {
            // Intensity from the gap of R's group's first rider between k g and k h (k = 1).
            const f32x fGap = Gap(R);
            // With g = 10 and h = 100, a gap of 60 s gives 0.7 + 0.5 * 50 / 90 = 0.978. At 120 s
            // the share is held at 1 and the intensity stays at 1.2.
            EXPECT_NEAR(f, 0.7f + 0.5f * std::clamp((fGap - 10.0f) / 90.0f, 0.0f, 1.0f), 1e-3f) << ro.m_szWhat;
            EXPECT_EQ(p, nullptr);
        }
        const f32x fStart = m_poRace->m_fn_fGetFloatProperty(ePropertyType_StartTrainReturn);
        // The start of train returns is written when the ratio, not the distance d, has set off
        // the chase. The row within d must leave the -1 in place.
        EXPECT_EQ(fStart > 0.0f, ro.m_fD < 1.0e6f && e != NO) << ro.m_szWhat << ": the start of train returns is the amount left";
    }
    // The head group never chases; a chase locks the strategic group for trunc(0.2 L).
    MakeRace(2, 2);
    IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
    IRS2_CStrategicGroup &roGroup = Strategic(R, {});
    Put(Rider(1, 0), 50.0f);
    Put(Rider(0, 1), 2.0f);
    Put(Rider(1, 1), 2.0f);
    Build();
    f32x f = 1.0f;
    IRS2_CAbstractCyclist *p = nullptr;
    // The leader gets the same arguments with which R chases on the next line, so the refusal
    // comes from his place at the head of the race.
    EXPECT_EQ(AiTest_Chase(Race(), Rider(1, 0), 35.0f, 3, 0.0f, 1.0e7f, 1, 1, 1, 2, 0.7f, 1.0f, f, p), NO);
    EXPECT_EQ(AiTest_Chase(Race(), R, 35.0f, 3, 0.0f, 1.0e7f, 1, 1, 1, 2, 0.7f, 1.0f, f, p), eAI_Tactic_TrainReturn);
    EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), 7);
}

// R controls the group while his rank is no more than the allowed lead behind the best rank in it.
// The intensity falls with that distance: rank 5 against 3 with a lead of 4 is half the way from
// 1.0 to 0.9, so 0.95. With a lead of 1 the same ranks are refused.
TEST_F(AiSharedTests, ControlByRankInTheGroup)
{
    struct SCase
    {
        i32x m_iRank, m_iBest, m_iLead;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    const SCase a_oCases[] = {
        {3, 3, 1, eAI_Tactic_Control, 1.0f}, {4, 3, 1, eAI_Tactic_Control, 0.9f}, {5, 3, 1, NO, 1.0f},
        {5, 3, 4, eAI_Tactic_Control, 0.95f},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 2);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        // O rides 1 m ahead and so shares the group with R. His rank is the best one to compare
        // with, while the two riders at 2 % are out of the comparison.
        IRS2_CAbstractCyclist *O = PutAt(Rider(1, 0), R->m_fSplinePosition + 1.0f);
        R->m_a6_iRatingRank[eRatingType_Sprinter] = ro.m_iRank;
        O->m_a6_iRatingRank[eRatingType_Sprinter] = ro.m_iBest;
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Put(Rider(0, 1), 2.0f);
        Put(Rider(1, 1), 2.0f);
        Build();
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        EXPECT_EQ(AiTest_Control(Race(), R, eRatingType_Sprinter, ro.m_iLead, 0.9f, 1.0f, f, p), ro.m_eExpected);
        EXPECT_NEAR(f, ro.m_fIntensity, 1e-5f);
        // Taking control locks the strategic group for 6; a refusal must leave it unlocked.
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), ro.m_eExpected == NO ? 0 : 6);
    }
}

// The time gap in tenths of a second and the difference in the standings add up to e. The chase is
// accepted from -240 and refused at -300, and it needs a finish no farther off than the come-back
// distance.
TEST_F(AiSharedTests, TrainReturnByVirtualStanding)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fOwnStanding, m_fOtherStanding;
        f32x m_fComeBack;
        eAI_Tactic m_eExpected;
    };
    // R is 10 s behind the other team's rider: 100 tenths plus the standings' difference.
    const SCase a_oCases[] = {
        {"far behind in the standing", 0.0f, 400.0f, 1.0e9f, NO},     // e = 100 - 400 = -300
        {"just inside", 0.0f, 340.0f, 1.0e9f, eAI_Tactic_TrainReturn}, // e = -240
        {"too far from the finish", 0.0f, 0.0f, 10.0f, NO},
        {"ahead in the standing", 20.0f, 0.0f, 1.0e9f, eAI_Tactic_TrainReturn},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 2);
        IRS2_CAbstractCyclist *Q = Put(Rider(1, 0), 50.0f, 0.0f);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 49.0f, 10.0f);
        Q->m_a3_oClassification[0].m_fStanding = ro.m_fOtherStanding;
        R->m_a3_oClassification[0].m_fStanding = ro.m_fOwnStanding;
        Put(Rider(0, 1), 2.0f);
        Put(Rider(1, 1), 2.0f);
        m_poRace->m_fn_vSetFloatProperty(ePropertyType_DistanceToComeBack, ro.m_fComeBack);
        Build();
        const SAnswer o = Run(
            [](IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rf, IRS2_CAbstractCyclist *&_rp) {
                _rf = 1.0f;
                return AiTest_TrainReturn(_poRace, _poCyclist, _rf, _rp);
            },
            R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        if (o.m_eTactic != NO)
        {
            const f32x e = 100.0f + ro.m_fOwnStanding - ro.m_fOtherStanding;
            // Effort grows from 0.7 at e = -240 to the rider's full effort at e = 120. The last
            // row reaches that end: 100 + 20 - 0 = 120.
            const f32x t = std::clamp((e + 240.0f) / 360.0f, 0.0f, 1.0f);
            EXPECT_NEAR(o.m_fIntensity, (1.0f - t) * 0.7f + t * IRS2_fn_fAiFullEffort(R), 2e-3f) << ro.m_szWhat;
        }
    }
}

// Bit 7 is enough in the main group. Ahead of it one of three reasons will do: less than 180
// behind the first's standing, fewer than 30 points entries with some points gained, or a sprinter
// in the group. Without a scoring place left, none of these helps.
TEST_F(AiSharedTests, SprintBonusWorthItCases)
{
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iPlaces;
        bool m_bAhead;      // R's group ahead of the main group
        i32x m_iBits;
        f32x m_fStandingGap; // above the first's
        i32x m_iPointsEntries;
        f32x m_fPoints;
        bool m_bSprinter;
        bool m_bExpected;
    };
    // The rows come in pairs around each limit, 179 and 180 for the standing, 29 and 30 for the
    // points entries. The other reasons are switched off there by a large gap, no points or no
    // sprinter.
    const SCase a_oCases[] = {
        {"bit 7 in the main group", 3, false, 0x80, 1000.0f, 50, 0.0f, false, true},
        {"main group without bit 7", 3, false, 0, 0.0f, 0, 0.0f, false, false},
        {"ahead, near in the standing", 3, true, 0, 179.0f, 50, 0.0f, false, true},
        {"ahead, far in the standing", 3, true, 0, 180.0f, 50, 0.0f, false, false},
        {"ahead, few points entries and some points", 3, true, 0, 500.0f, 29, 4.0f, false, true},
        {"ahead, 30 points entries", 3, true, 0, 500.0f, 30, 4.0f, false, false},
        {"ahead, a sprinter in the group", 3, true, 0, 500.0f, 50, 0.0f, true, true},
        {"no scoring place left for the group", 0, true, 0x80, 0.0f, 0, 0.0f, false, false},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        // The sprinter is an opponent 1 m ahead of R, marked by a sprint tactic with time left. He
        // is not R's team-mate, so the whole group is looked at.
        PutAt(Rider(1, 0), R->m_fSplinePosition + 1.0f)->m_fSprintTacticTimeLeft = ro.m_bSprinter ? 2.0f : 0.0f;
        for (i32x i = 1; i < 4; ++i)
        {
            // For a group ahead the other six riders gather around 20 % of the route and form the
            // main group there. Otherwise they follow R within a few metres, and his own group is
            // the main one.
            PutAt(Rider(0, i), ro.m_bAhead ? At(20.0f) + f32x(i) : R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), ro.m_bAhead ? At(20.0f) - f32x(i) : R->m_fSplinePosition - 4.0f - f32x(i));
        }
        R->m_iLeaderTypeBits = ro.m_iBits;
        R->m_a3_oClassification[0].m_fStanding = 1000.0f + ro.m_fStandingGap;
        R->m_a3_oClassification[2].m_fGained = ro.m_fPoints;
        m_poRace->Block(1).m_iCount = 1;
        // The first entry of block 1 is the first's standing. R stands at 1000 plus the row's gap,
        // so the difference the rule sees is exactly that gap.
        m_poRace->Block(1).m_a200_fValues[0] = 1000.0f;
        m_poRace->Block(3).m_iCount = ro.m_iPointsEntries;
        Sprints({{60.0f, 6, ro.m_iPlaces, 200.0f}});
        Build();
        EXPECT_EQ(AiTest_SprintBonusWorthIt(Race(), R), ro.m_bExpected) << ro.m_szWhat;
    }
}

// Two ways lead to yes: a clear majority of other teams in a group large enough, five to one but
// not four to one, or a leader type on R's side with no matching one among the others. At three
// against four the shares are too close and the types decide.
TEST_F(AiSharedTests, GroupControlledByOthersCases)
{
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iOwn, m_iOther; // riders of R's team and of the other team in the group
        i32x m_iOwnTypes, m_iOtherTypes, m_iTeamTypes;
        bool m_bExpected;
    };
    const SCase a_oCases[] = {
        {"a big team share", 1, 5, 0, 0, 0, true},
        {"five riders only", 1, 4, 0, 0, 0, false},
        {"shares close", 3, 4, 0, 0, 0, false},
        {"own classification leader alone", 3, 4, 0x1, 0, 0x1, true},
        {"the others have one too", 3, 4, 0x1, 0x2, 0x1, false},
        {"team bit 0x10 alone", 3, 4, 0, 0, 0x10, true},
        {"the others hold 0x100", 3, 4, 0, 0x100, 0x10, false},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 6);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        // R counts among his own riders, so a row with 3 adds riders 1 and 2. The others go back
        // to around 5 % of the route, out of the group.
        for (i32x i = 1; i < 6; ++i)
            PutAt(Rider(0, i), i < ro.m_iOwn ? R->m_fSplinePosition + f32x(i) : At(5.0f) + f32x(i));
        for (i32x i = 0; i < 6; ++i)
            PutAt(Rider(1, i), i < ro.m_iOther ? R->m_fSplinePosition - 1.0f - f32x(i) : At(5.0f) - f32x(i));
        R->m_iLeaderTypeBits = ro.m_iOwnTypes;
        Rider(1, 0)->m_iLeaderTypeBits = ro.m_iOtherTypes;
        Team(0)->m_iLeaderTypes = ro.m_iTeamTypes;
        Build();
        // The shares are worked out from the group's size, so a rider too many or too few would
        // test another case than the row names.
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), ro.m_iOwn + ro.m_iOther) << ro.m_szWhat;
        EXPECT_EQ(AiTest_GroupControlledByOthers(R), ro.m_bExpected) << ro.m_szWhat;
    }
}

// Six riders stand in a known order, with R last at rank 5, and each mask is varied against
// "everyone ahead". Team mask bit 1 takes other teams and bit 2 R's own; control bit 1 takes the
// player's riders and bit 2 the computer's.
TEST_F(AiSharedTests, RiderSelectionMasks)
{
    MakeRace(2, 3);
    IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
    PutAt(Rider(0, 1), R->m_fSplinePosition + 5.0f)->m_eAction = eAI_Action_Attack;
    PutAt(Rider(1, 0), R->m_fSplinePosition + 4.0f)->m_eAction = eAI_Action_Attack;
    PutAt(Rider(1, 1), R->m_fSplinePosition + 3.0f)->m_eAction = eAI_Action_RelayTake;
    PutAt(Rider(0, 2), R->m_fSplinePosition + 2.0f);
    PutAt(Rider(1, 2), R->m_fSplinePosition + 1.0f);
    PlayerControls(Rider(1, 0));
    Build();
    struct SCase
    {
        const char *m_szWhat;
        ui64x m_uiActions;
        // Ranks run from the first up to, but not including, the end. From 3 to 3 is therefore
        // empty, and 0 to 5 leaves out R at rank 5.
        i32x m_iTeam, m_iControl, m_iFirst, m_iEnd;
        i32x m_iExpected;
    };
    // The cast comes before the shift, so that the bit is made in 64 bits and an action with a
    // high number is not lost.
    const ui64x uiAttack = ui64x(1) << eAI_Action_Attack;
    const ui64x uiAll = ~ui64x(0);
    const SCase a_oCases[] = {
        {"everyone ahead of R", uiAll, 3, 3, 0, 5, 5},
        {"attackers", uiAttack, 3, 3, 0, 5, 2},
        {"attackers of other teams", uiAttack, 1, 3, 0, 5, 1},
        {"attackers of R's team", uiAttack, 2, 3, 0, 5, 1},
        {"computer attackers", uiAttack, 3, 2, 0, 5, 1},
        {"player's riders", uiAll, 3, 1, 0, 5, 1},
        {"an empty range", uiAll, 3, 3, 3, 3, 0},
        {"a range past the field", uiAll, 3, 3, 4, 50, 2},
    };
    for (const SCase &ro : a_oCases)
    {
        IRS2_CAbstractCyclist *a10_po[IRS2_AI_SELECT_LIMIT];
        EXPECT_EQ(IRS2_fn_iAiSelectRiders(Race(), R, ro.m_iFirst, ro.m_iEnd, ro.m_uiActions, ro.m_iTeam, ro.m_iControl, a10_po),
                  ro.m_iExpected)
            << ro.m_szWhat;
    }
    // Never more than ten.
    MakeRace(2, 8);
    for (i32x i = 0; i < 16; ++i)
        Put(m_vecRiders[size_t(i)], 40.0f + 0.001f * f32x(i));
    Build();
    IRS2_CAbstractCyclist *a10_po[IRS2_AI_SELECT_LIMIT];
    // All sixteen match, but the caller's array has a fixed size. The selection must stop at its
    // limit, or it would write past the end.
    EXPECT_EQ(IRS2_fn_iAiSelectRiders(Race(), Rider(0, 0), 0, 16, uiAll, 3, 3, a10_po), 10);
}

// A rider's own pilot comes first if he is fit to ride and in the same team. Otherwise the rule
// takes the nearest team-mate ahead who has the pilot type of the race's filter.
TEST_F(AiSharedTests, FindPiloteKeepsAGoodPiloteElseTakesTheLastAheadOfHisType)
{
    struct SCase
    {
        const char *m_szWhat;
        bool m_bOwnPilote;
        eAI_Action m_ePiloteAction;
        i32x m_iPiloteTeam;
        bool m_bTour;
        i32x m_iExpected; // 0 none, 1 the pilot, 2 the nearest pilot type ahead
    };
    const SCase a_oCases[] = {
        {"his pilot", true, eAI_Action_FollowCyclist, 0, false, 1},
        {"his pilot has a flat", true, eAI_Action_FlatTire, 0, false, 2},
        {"his pilot is down", true, eAI_Action_FallLBad, 0, false, 2},
        {"his pilot rides for another team", true, eAI_Action_FollowCyclist, 1, false, 2},
        {"no pilot: the last one ahead", false, eAI_Action_FollowCyclist, 0, false, 2},
        {"tour filter", false, eAI_Action_FollowCyclist, 0, true, 2},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 90.0f);
        IRS2_CAbstractCyclist *P = PutAt(Rider(ro.m_iPiloteTeam, ro.m_iPiloteTeam == 0 ? 1 : 1), R->m_fSplinePosition + 6.0f);
        // F1 and F2 carry the same type bit, so the choice of F2, 2 m ahead and not 4 m, shows
        // that the nearer one wins.
        IRS2_CAbstractCyclist *F1 = PutAt(Rider(0, 2), R->m_fSplinePosition + 4.0f);
        IRS2_CAbstractCyclist *F2 = PutAt(Rider(0, 3), R->m_fSplinePosition + 2.0f);
        // The type bit has to fit the filter passed to the rule below: one bit for a tour, another
        // for a classic.
        const i32x iBits = ro.m_bTour ? 1 << eRaceLeaderType_ETPI : 1 << eLeaderType_SprinterPilote;
        F1->m_iLeaderTypeBits = F2->m_iLeaderTypeBits = iBits;
        P->m_eAction = ro.m_ePiloteAction;
        if (ro.m_bOwnPilote)
            R->m_fn_vSetCyclistProperty(ePropertyType_Pilote, P);
        Build();
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        const eAI_Tactic e = AiTest_FindPilote(Race(), R, ro.m_bTour ? eAiPiloteFilter_Tour : eAiPiloteFilter_Classic, f, p);
        EXPECT_EQ(e, ro.m_iExpected ? eAI_Tactic_FollowPilote : NO) << ro.m_szWhat;
        EXPECT_EQ(p, ro.m_iExpected == 1 ? P : ro.m_iExpected == 2 ? F2 : nullptr) << ro.m_szWhat;
        // The substitute is handed back for this decision alone. The stored pilot stays as he was,
        // even when he is down or has a flat.
        EXPECT_EQ(R->m_fn_poGetCyclistProperty(ePropertyType_Pilote), ro.m_bOwnPilote ? P : nullptr) << "no side effect";
    }
    // A pilot ranked beyond 15 in his group is too far ahead to follow.
    MakeRace(2, 10);
    IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 90.0f);
    IRS2_CAbstractCyclist *P = PutAt(Rider(0, 1), R->m_fSplinePosition + 30.0f);
    for (i32x i = 0; i < 10; ++i)
        PutAt(Rider(1, i), R->m_fSplinePosition + 29.0f - 0.5f * f32x(i));
    for (i32x i = 2; i < 10; ++i)
        PutAt(Rider(0, i), R->m_fSplinePosition + 20.0f - 0.5f * f32x(i));
    R->m_fn_vSetCyclistProperty(ePropertyType_Pilote, P);
    Build();
    // P is first of the group with eighteen riders between him and R, and is still followed: his
    // own rank is what counts here, not the number of riders in between.
    ASSERT_EQ(P->m_iRankInGroup, 0);
    f32x f = 1.0f;
    IRS2_CAbstractCyclist *p = nullptr;
    EXPECT_EQ(AiTest_FindPilote(Race(), R, eAiPiloteFilter_Classic, f, p), eAI_Tactic_FollowPilote);
}

// Near the finish the rule tries in turn the rider's own pilot, the head of the group and a
// sprinter ahead. A free sprinter is preferred to a followed one, and among equals the nearest is
// taken.
TEST_F(AiSharedTests, FindSprinterToFollowCases)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fToFinish;
        bool m_bPilote;
        bool m_bFirst;
        i32x m_iFollowed; // sprinters ahead already followed: 0, 1 (the nearer), 2 (both)
        eAI_Tactic m_eExpected;
        i32x m_iTarget; // 0 none, 1 pilot, 2 far sprinter, 3 near sprinter
    };
    const SCase a_oCases[] = {
        {"too far from the finish", 1500.0f, false, false, 0, NO, 0},
        {"his pilot", 500.0f, true, false, 0, eAI_Tactic_FollowSprinter, 1},
        {"first of his group", 500.0f, false, true, 0, eAI_Tactic_AttackPosition, 0},
        {"the nearest free sprinter", 500.0f, false, false, 0, eAI_Tactic_FollowSprinter, 3},
        {"the nearer one is followed", 500.0f, false, false, 1, eAI_Tactic_FollowSprinter, 2},
        {"both followed: the nearest", 500.0f, false, false, 2, eAI_Tactic_FollowSprinter, 3},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - ro.m_fToFinish);
        IRS2_CAbstractCyclist *P = PutAt(Rider(0, 1), R->m_fSplinePosition + 7.0f);
        IRS2_CAbstractCyclist *S1 = PutAt(Rider(1, 0), R->m_fSplinePosition + 5.0f);
        IRS2_CAbstractCyclist *S2 = PutAt(Rider(1, 1), R->m_fSplinePosition + 3.0f);
        // The shift by 8 matches the leader type 8 given to the rule below; the two have to change
        // together.
        S1->m_iLeaderTypeBits = S2->m_iLeaderTypeBits = 1 << 8;
        if (ro.m_bFirst)
            for (IRS2_CAbstractCyclist *poOther : {P, S1, S2})
                PutAt(poOther, R->m_fSplinePosition - 2.0f - poOther->m_fSplinePosition + R->m_fSplinePosition);
        if (ro.m_bPilote)
            R->m_fn_vSetCyclistProperty(ePropertyType_Pilote, P);
        if (ro.m_iFollowed >= 1)
            S2->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, Rider(1, 2));
        if (ro.m_iFollowed >= 2)
            S1->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, Rider(1, 3));
        Build();
        // Starts at 0.5 and not at 1, so the last check can tell an intensity left alone from one
        // that was set. Riding for position at the head sets 1.2; following a wheel keeps the
        // caller's value.
        f32x f = 0.5f;
        IRS2_CAbstractCyclist *p = nullptr;
        EXPECT_EQ(AiTest_FindSprinterToFollow(Race(), R, 8, f, p), ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(p, ro.m_iTarget == 1 ? P : ro.m_iTarget == 2 ? S1 : ro.m_iTarget == 3 ? S2 : nullptr) << ro.m_szWhat;
        EXPECT_EQ(f, ro.m_eExpected == eAI_Tactic_AttackPosition ? 1.2f : 0.5f) << ro.m_szWhat;
    }
}
