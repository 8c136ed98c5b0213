// The race module's rules on situations placed by the test: the final sprint and its launch, the
// intermediate sprints, lead-outs and the riders who follow pilots and sprinters, the team rules
// (help, control, hardening, pressure on players) and the escaped riders' rules.
#include "AiRulesSupport.h"

using namespace IRS_Test;

namespace
{
// What a rule returns when it declines; the expectation tables below use the short name.
const eAI_Tactic NO = eAI_Tactic_NotInitialized;

class AiSprintRules : public CAiRulesTest
{
protected:
    // A bunch of two teams riding together, R (team 0, rider 0) at the given distance from the
    // finish and _iAhead riders ahead of him.
    IRS2_CAbstractCyclist *Bunch(f32x _fToFinish, i32x _iAhead)
    {
        // k runs over the other riders, team 0 first, and is not reset between the two sides. In a
        // race of 2 by 4 with _iAhead = 3, Rider(0, 1), Rider(0, 2) and Rider(0, 3) ride 1, 1.5
        // and 2 m ahead of R, and Rider(1, 0) follows 2.5 m behind. MakeRace must come first,
        // since the team sizes are read here; the tests call Build afterwards.
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - _fToFinish);
        i32x k = 0;
        for (i32x t = 0; t < m_iTeams; ++t)
            for (i32x i = t == 0 ? 1 : 0; i < m_iPerTeam; ++i, ++k)
                PutAt(Rider(t, i), k < _iAhead ? R->m_fSplinePosition + 1.0f + 0.5f * f32x(k) : R->m_fSplinePosition - 1.0f - 0.5f * f32x(k));
        return R;
    }
};
} // namespace

// The cases sit on both sides of the limits in AiRule_LastSprint. The distances 200 m and 140 m
// lie outside the range 150 to 179 of g, so the random part cannot change the answer, and the
// ranks 20 and 21 enclose the limit for the last 50 m.
TEST_F(AiSprintRules, LastSprintLaunchByRoleDistanceAndRank)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fToFinish;
        eAI_Role m_eRole;
        i32x m_iAhead;
        eAI_Tactic m_eExpected;
    };
    // Sprint 60 and acceleration 60: g = 100 + 50 + (rand mod 30), between 150 and 179.
    const SCase a_oCases[] = {
        {"beyond the sprint's length", 260.0f, eAI_Role_Sprinter, 0, NO},
        {"a sprinter launches at once", 249.0f, eAI_Role_Sprinter, 0, eAI_Tactic_Sprint},
        {"a follower of a pilot waits for g", 200.0f, eAI_Role_FollowPilote, 0, NO},
        {"a follower of a pilot within g", 140.0f, eAI_Role_FollowPilote, 0, eAI_Tactic_Sprint},
        {"another rider within 250 m", 240.0f, eAI_Role_Follower, 0, eAI_Tactic_Sprint},
        {"rank 21 within 50 m", 40.0f, eAI_Role_Sprinter, 21, NO},
        {"rank 20 within 50 m", 40.0f, eAI_Role_Sprinter, 20, eAI_Tactic_Sprint},
    };
    for (const SCase &ro : a_oCases)
    {
        // With 3 teams of 8 there are 23 other riders, enough to put 21 ahead of R. The race is
        // rebuilt so that no case inherits places or roles from the one before.
        MakeRace(3, 8);
        IRS2_CAbstractCyclist *R = Bunch(ro.m_fToFinish, ro.m_iAhead);
        R->m_eRole = ro.m_eRole;
        Build();
        const SAnswer o = Run(&AiRule_LastSprint, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_FLOAT_EQ(o.m_fIntensity, ro.m_eExpected == NO ? 1.0f : 1.1f) << ro.m_szWhat;
    }
    // Alone in his group: no sprint.
    MakeRace(3, 8);
    // R is a sprinter at 100 m, and in the bunch above he already launches at 249 m, so here it is
    // his being alone that makes the rule decline.
    IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - 100.0f);
    R->m_eRole = eAI_Role_Sprinter;
    Build();
    EXPECT_EQ(Run(&AiRule_LastSprint, R).m_eTactic, NO);
}

TEST_F(AiSprintRules, SprintAndFollowAndStopSprinting)
{
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fToFinish;
        bool m_bPilote, m_bSprinting;
        eAI_Role m_eRole;
        eAI_Tactic m_eFollow, m_eStop;
    };
    // With a pilot R gets a target, but only once someone in the group sprints. Without a pilot
    // the SprintAndFollow role leads to a plain sprint with no target, and at 300 m neither the
    // pilot nor the role helps.
    const SCase a_oCases[] = {
        {"his pilot while the group sprints", 200.0f, true, true, eAI_Role_Follower, eAI_Tactic_SprintAndFollow, NO},
        {"his pilot, nobody sprints yet", 200.0f, true, false, eAI_Role_Follower, NO, NO},
        {"no pilot, his role", 200.0f, false, true, eAI_Role_SprintAndFollow, eAI_Tactic_Sprint, NO},
        {"too far", 300.0f, true, true, eAI_Role_SprintAndFollow, NO, NO},
        {"within 100 m", 90.0f, false, false, eAI_Role_Follower, NO, eAI_Tactic_Nothing},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        // Three riders ahead in teams of four are R's team-mates, so the pilot Rider(0, 1) is the
        // one 1 m in front of him. The sprinting Rider(1, 0) is behind R and still makes the group
        // count as sprinting.
        IRS2_CAbstractCyclist *R = Bunch(ro.m_fToFinish, 3);
        R->m_eRole = ro.m_eRole;
        if (ro.m_bPilote)
            R->m_fn_vSetCyclistProperty(ePropertyType_Pilote, Rider(0, 1));
        if (ro.m_bSprinting)
            Rider(1, 0)->m_eAction = eAI_Action_Sprint;
        Build();
        const SAnswer o = Run(&AiRule_SprintAndFollow, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eFollow) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_eFollow == eAI_Tactic_SprintAndFollow ? Rider(0, 1) : nullptr) << ro.m_szWhat;
        EXPECT_EQ(Run(&AiRule_StopSprinting, R).m_eTactic, ro.m_eStop) << ro.m_szWhat;
    }
}

TEST_F(AiSprintRules, IntermediateSprintsAndTheirPreparation)
{
    // An intermediate sprint of three places at 60 %, 250 m long; R in a group ahead of the main
    // group with bit 7 (the bonus is worth it).
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fBefore; // metres before the sprint
        i32x m_iType;
        i32x m_iRank;   // riders ahead of R on the road
        f32x m_fBehindThird;
        eAI_Tactic m_eSprint, m_ePrepare, m_eTour10;
    };
    // The rows enclose the limits from both sides: the sprint itself stops between 2.5 and 4 s
    // behind the third, the Tour10 rule between 4 and 6 s, and the plain preparation still answers
    // at 6 s. Both preparations end between 600 and 800 m before the line, and a prize of type 2
    // is declined by all three rules.
    const SCase a_oCases[] = {
        {"in the places", 200.0f, 6, 2, 0.0f, eAI_Tactic_Sprint, eAI_Tactic_AttackPositionAlone, eAI_Tactic_Pilote},
        {"2.5 s behind the third", 200.0f, 6, 4, 2.5f, eAI_Tactic_Sprint, eAI_Tactic_AttackPositionAlone, eAI_Tactic_Pilote},
        {"4 s behind the third", 200.0f, 6, 4, 4.0f, NO, eAI_Tactic_AttackPositionAlone, eAI_Tactic_Pilote},
        {"6 s behind the third", 200.0f, 6, 4, 6.0f, NO, eAI_Tactic_AttackPositionAlone, NO},
        {"600 m before", 600.0f, 6, 2, 0.0f, NO, eAI_Tactic_AttackPositionAlone, eAI_Tactic_AttackPositionAlone},
        {"800 m before", 800.0f, 6, 2, 0.0f, NO, NO, NO},
        {"a climb prize", 200.0f, 2, 2, 0.0f, NO, NO, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 6);
        Sprints({{60.0f, ro.m_iType, 3, 250.0f}});
        const f32x fSprint = At(60.0f);
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), fSprint - ro.m_fBefore);
        R->m_iLeaderTypeBits = 1 << 7;
        // The riders ahead 8 m apart, one group; the third (rank 2) with gap 2 s, R b s behind him.
        const f32x b = ro.m_fBehindThird;
        // With four riders ahead, they are 32, 24, 16 and 8 m in front of R. For b = 4 their gaps
        // become 0, 1, 2 and 4 s, R gets 6 s and the team-mate behind him 6.5 s, so the gaps grow
        // in the order of the road.
        for (i32x i = 0; i < ro.m_iRank; ++i)
        {
            IRS2_CAbstractCyclist *O = PutAt(Rider(1, i), R->m_fSplinePosition + 8.0f * f32x(ro.m_iRank - i));
            if (b > 0.0f)
                m_mapGap[O] = i < 3 ? f32x(i) : 2.0f + 0.5f * b;
        }
        IRS2_CAbstractCyclist *B = PutAt(Rider(0, 1), R->m_fSplinePosition - 1.0f);
        if (b > 0.0f)
        {
            m_mapGap[R] = 2.0f + b;
            m_mapGap[B] = 2.5f + b;
        }
        // The riders placed from here on sit just behind the 10 % mark, far behind R, and form the
        // main group he is ahead of.
        for (i32x i = 2; i < 6; ++i)
            PutAt(Rider(0, i), At(10.0f) - f32x(i));
        PutAt(Rider(1, 5), At(10.0f) - 7.0f);
        if (ro.m_iRank < 5)
            PutAt(Rider(1, 4), At(10.0f) - 8.0f);
        Build();
        // Rank and gap are asserted first, because the expected answers mean nothing if the built
        // race does not show them. The gap may be 0.3 s off, which still keeps 2.5, 4 and 6 s well
        // apart.
        ASSERT_EQ(R->m_iSortedRank, ro.m_iRank) << ro.m_szWhat;
        if (ro.m_fBehindThird > 0.0f)
        {
            ASSERT_NEAR(Gap(R) - Gap(Rider(1, 2)), ro.m_fBehindThird, 0.3f) << ro.m_szWhat;
        }
        EXPECT_EQ(Run(&AiRule_SprintIntermediaire, R).m_eTactic, ro.m_eSprint) << ro.m_szWhat;
        EXPECT_EQ(Run(&AiRule_PrepareSprintIntermediaire, R).m_eTactic, ro.m_ePrepare) << ro.m_szWhat;
        EXPECT_EQ(Run(&AiRule_PrepareSprint_Tour10, R).m_eTactic, ro.m_eTour10) << ro.m_szWhat;
    }
}

TEST_F(AiSprintRules, LeadSprinterAndFollowers)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        f32x m_fToFinish;
        bool m_bSprinterTeam;
        eAI_Tactic m_eExpected;
    };
    // The finish's launch length is 250 m: Near3 within 750 m, Near4 within 1000 m.
    const SCase a_oCases[] = {
        {"classic beyond four lengths", &AiRule_LeadSprinter_Classic, 1100.0f, true, NO},
        {"classic within four lengths", &AiRule_LeadSprinter_Classic, 900.0f, true, eAI_Tactic_AttackPositionAlone},
        {"classic within three, sprinters' team", &AiRule_LeadSprinter_Classic, 700.0f, true, eAI_Tactic_Pilote},
        {"classic within three, a small group", &AiRule_LeadSprinter_Classic, 700.0f, false, eAI_Tactic_Pilote},
        {"tour within three", &AiRule_LeadSprinter_Tour, 700.0f, false, eAI_Tactic_Pilote},
        {"tour within four", &AiRule_LeadSprinter_Tour, 900.0f, false, eAI_Tactic_AttackPositionAlone},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(2, 4);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_SprintersBitField, 1 << eLeaderType_Sprinter);
        Team(0)->m_iLeaderTypes = ro.m_bSprinterTeam ? 1 << eLeaderType_Sprinter : 0;
        // The foremost of the three team-mates ahead is 2 m in front of R, the distance from which
        // the expected lead-out intensity is worked out: 0.9 + 0.2 * (1.05 - 0.9) = 0.93.
        IRS2_CAbstractCyclist *R = Bunch(ro.m_fToFinish, 3);
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        if (o.m_eTactic == eAI_Tactic_Pilote)
        {
            // 2 m behind the group's first: lerp(0.2; 0.9, 1.05).
            EXPECT_NEAR(o.m_fIntensity, 0.93f, 1e-4f) << ro.m_szWhat;
        }
    }

    // The sprinter to follow in the final: type 3 first (one nobody follows), then type 4.
    struct SFollow
    {
        const char *m_szWhat;
        i32x m_iFirstType, m_iSecondType;
        bool m_bSecondFollowed;
        // 0 for nobody, 1 for S1 and 2 for S2, the nearer of the two.
        i32x m_iTarget;
    };
    // Distance and type both decide: among equal types S2 at 1.5 m beats S1 at 2 m, unless
    // somebody already follows S2, while an outsider at 1.5 m loses to a sprinter at 2 m.
    const SFollow a_oFollow[] = {
        {"two sprinters: the nearest", eLeaderType_Sprinter, eLeaderType_Sprinter, false, 2},
        {"the nearest is followed", eLeaderType_Sprinter, eLeaderType_Sprinter, true, 1},
        {"a sprinter before an outsider", eLeaderType_Sprinter, eLeaderType_SprinterOutsider, false, 1},
        {"an outsider only", eLeaderType_Marlou, eLeaderType_SprinterOutsider, false, 2},
        {"nobody", eLeaderType_Marlou, eLeaderType_Marlou, false, 0},
    };
    for (const SFollow &ro : a_oFollow)
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = Bunch(500.0f, 3);
        IRS2_CAbstractCyclist *S1 = Rider(0, 3), *S2 = Rider(0, 2);
        ASSERT_GT(S1->m_fSplinePosition, S2->m_fSplinePosition);
        S1->m_iLeaderTypeBits = 1 << ro.m_iFirstType;
        S2->m_iLeaderTypeBits = 1 << ro.m_iSecondType;
        if (ro.m_bSecondFollowed)
            S2->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, Rider(1, 3));
        Build();
        const SAnswer o = Run(&AiRule_FollowSprinter, R);
        EXPECT_EQ(o.m_eTactic, ro.m_iTarget ? eAI_Tactic_FollowSprinter : eAI_Tactic_AttackPosition) << ro.m_szWhat;
        EXPECT_EQ(o.m_poTarget, ro.m_iTarget == 1 ? S1 : ro.m_iTarget == 2 ? S2 : nullptr) << ro.m_szWhat;
        // With nobody to follow the rule does not decline: it answers AttackPosition without a
        // target, at 1.2 instead of the rider's full effort.
        EXPECT_NEAR(o.m_fIntensity, ro.m_iTarget ? IRS2_fn_fAiFullEffort(R) : 1.2f, 1e-5f) << ro.m_szWhat;
    }
}

TEST_F(AiSprintRules, FollowRulesOfTheTablesByTheirTests)
{
    // The final sprint 500 m ahead (within four lengths), a pilot of the tour's type ahead.
    MakeRace(2, 4);
    IRS2_CAbstractCyclist *R = Bunch(500.0f, 3);
    IRS2_CAbstractCyclist *P = Rider(0, 1);
    P->m_iLeaderTypeBits = 1 << eRaceLeaderType_ETPI;
    Rider(0, 2)->m_iLeaderTypeBits = 1 << 9;
    Build();
    const f32x F = IRS2_fn_fAiFullEffort(R);
    struct SCase
    {
        IRS2_tdRule m_pfnRule;
        eAI_Tactic m_eExpected;
        IRS2_CAbstractCyclist *m_poTarget;
        f32x m_fIntensity;
    };
    // A decline does not imply an intensity of 1.0: the classic pilot rule leaves the full effort
    // there although it finds nobody to follow. The two bonus rules decline in a race for which
    // this test sets up no intermediate sprint.
    const SCase a_oCases[] = {
        {&AiRule_FollowPiloteForLastSprint, eAI_Tactic_FollowPilote, P, F},
        {&AiRule_FollowPiloteForSprintBonif, NO, nullptr, 1.0f},
        {&AiRule_FollowPilote_Classic, NO, nullptr, F}, // no lead-out man of the one-day type
        {&AiRule_FollowSprinterForLastSprint, eAI_Tactic_FollowSprinter, Rider(0, 2), F},
        {&AiRule_FollowSprinterForSprintBonif, NO, nullptr, 1.0f},
        {&AiRule_NoEscapedSprinter, NO, nullptr, 1.0f},
    };
    for (const SCase &ro : a_oCases)
    {
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected);
        EXPECT_EQ(o.m_poTarget, ro.m_poTarget);
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f);
    }
    // The tour's pilot rule keeps the intensity the rule before it wrote.
    f32x f = 0.42f;
    IRS2_CAbstractCyclist *p = nullptr;
    EXPECT_EQ(AiRule_FollowPilote_Tour(Race(), R, f, p), eAI_Tactic_FollowPilote);
    // The rule is called directly with a known start value, since it writes the target but not the
    // intensity, and the exact 0.42 must come back. This is also why the contract test leaves the
    // rule out of its NaN check.
    EXPECT_EQ(f, 0.42f);
    EXPECT_EQ(p, P);
}

TEST_F(AiSprintRules, TeamHelpControlAndPressure)
{
    // A leader down, a team-mate ahead of him, or nothing to ask.
    struct SHelp
    {
        const char *m_szWhat;
        eAI_Role m_eRole;
        bool m_bMateAhead;
        eAI_Tactic m_eExpected;
        i32x m_iLock;
    };
    // A flat tyre and a light fall ask for help with a lock of 12, a team-mate in a group ahead
    // with a lock of 6. After a bad fall the rule declines even though a team-mate is ahead.
    const SHelp a_oHelp[] = {
        {"a flat tyre", eAI_Role_FlatTire, false, eAI_Tactic_LeaderNeedHelp, 12},
        {"a light fall", eAI_Role_FallRGoodUp, false, eAI_Tactic_LeaderNeedHelp, 12},
        {"a bad fall", eAI_Role_FallLBad, true, NO, 0},
        {"a team-mate in a group ahead", eAI_Role_Follower, true, eAI_Tactic_LeaderNeedHelp, 6},
        {"team-mates with him", eAI_Role_Follower, false, NO, 0},
    };
    for (const SHelp &ro : a_oHelp)
    {
        MakeRace(2, 3);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        R->m_eRole = ro.m_eRole;
        PutAt(Rider(0, 1), ro.m_bMateAhead ? At(45.0f) : R->m_fSplinePosition - 1.0f);
        IRS2_CStrategicGroup &roGroup = Strategic(R, {Rider(0, 1)});
        Build();
        EXPECT_EQ(Run(&AiRule_NeedTeammateHelp, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), ro.m_iLock) << ro.m_szWhat;
    }

    // Behind the main group: back to it unless attacking or sprinting.
    struct SCatch
    {
        const char *m_szWhat;
        bool m_bBehind;
        eAI_Action m_eAction;
        eAI_Tactic m_eExpected;
    };
    const SCatch a_oCatch[] = {
        {"behind the main group", true, eAI_Action_FollowCyclist, eAI_Tactic_Harden},
        {"in the main group", false, eAI_Action_FollowCyclist, NO},
        {"behind, attacking", true, eAI_Action_Attack, NO},
        {"behind, sprinting", true, eAI_Action_SprintAndFollow, NO},
    };
    for (const SCatch &ro : a_oCatch)
    {
        MakeRace(2, 3);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        R->m_eAction = ro.m_eAction;
        // Team 1 stands for the main group, either at 45 % or 1 to 3 m ahead of R. In the second
        // place R belongs to it, and being a few metres behind its front does not count as being
        // dropped.
        for (i32x i = 0; i < 3; ++i)
            PutAt(Rider(1, i), ro.m_bBehind ? At(45.0f) - f32x(i) : R->m_fSplinePosition + 1.0f + f32x(i));
        Build();
        EXPECT_EQ(Run(&AiRule_CatchUpPeloton, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }

    // A free effort ahead in the group: harden by the danger of its rider.
    struct SFree
    {
        const char *m_szWhat;
        i32x m_iType;
        bool m_bAhead;
        bool m_bAttack;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    const SFree a_oFree[] = {
        {"a dangerous leader", eLeaderType_Leader, true, false, eAI_Tactic_Harden, 1.0f},
        {"a leader", eLeaderType_LeaderOutsider, true, false, eAI_Tactic_Harden, 0.9f},
        {"a domestique", eLeaderType_None, true, false, eAI_Tactic_Harden, 0.8f},
        {"behind R", eLeaderType_Leader, false, false, NO, 1.0f},
        {"an attack in the group", eLeaderType_Leader, true, true, NO, 1.0f},
    };
    for (const SFree &ro : a_oFree)
    {
        MakeRace(2, 3);
        // Mask 0x3 takes type bits 0 and 1 as leaders and 0x1 takes only bit 0 as dangerous, so
        // the three types ahead of R give the steps 1.0, 0.9 and 0.8.
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x3);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, 0x1);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        // A type bit outside both masks, so that the check below can see that the rule leaves his
        // types alone while it changes his tactic.
        R->m_iLeaderTypeBits = 0x400;
        IRS2_CAbstractCyclist *E = PutAt(Rider(1, 0), R->m_fSplinePosition + (ro.m_bAhead ? 2.0f : -2.0f));
        E->m_eAction = eAI_Action_FreeEffort;
        E->m_iLeaderTypeBits = 1 << ro.m_iType;
        if (ro.m_bAttack)
            PutAt(Rider(1, 1), R->m_fSplinePosition + 1.0f)->m_eAction = eAI_Action_Attack;
        Strategic(R, {});
        Build();
        const SAnswer o = Run(&AiRule_HardenAgainstFreeEffort, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
        // Besides answering, the rule puts R himself on a timed Harden tactic of 4 s; a decline
        // must leave the timed flag at 0.
        EXPECT_EQ(R->m_bTacticTimed, ro.m_eExpected == NO ? 0 : 1) << ro.m_szWhat;
        if (ro.m_eExpected != NO)
        {
            EXPECT_EQ(R->m_eTactic, eAI_Tactic_Harden);
            EXPECT_EQ(R->m_iLeaderTypeBits, 0x400) << "his own bits";
            EXPECT_FLOAT_EQ(R->m_fTacticTimeLeft, 4.0f);
        }
    }

    // Pressure on a player's attacker by his type.
    struct SPressure
    {
        const char *m_szWhat;
        bool m_bHuman;
        i32x m_iType;
        bool m_bDangerAhead;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // The attacker counts only when a player controls him and his type is in the leaders' mask. In
    // the last row A fails both tests, and the answer comes from the dangerous rider at 60 %, with
    // the strongest intensity, 1.0.
    const SPressure a_oPressure[] = {
        {"a dangerous player attacking", true, eLeaderType_Leader, false, eAI_Tactic_Harden, 0.9f},
        {"a player's leader attacking", true, eLeaderType_LeaderOutsider, false, eAI_Tactic_Harden, 0.8f},
        {"a computer's leader attacking", false, eLeaderType_Leader, false, NO, 1.0f},
        {"a player's domestique", true, eLeaderType_None, false, NO, 1.0f},
        {"a dangerous rider in a group ahead", false, eLeaderType_None, true, eAI_Tactic_Harden, 1.0f},
    };
    for (const SPressure &ro : a_oPressure)
    {
        MakeRace(2, 3);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_LeadersBitField, 0x3);
        m_poRace->m_fn_vSetIntProperty(ePropertyType_DangerousLeadersBitField, 0x1);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        IRS2_CAbstractCyclist *A = PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
        A->m_eAction = eAI_Action_Attack;
        A->m_iLeaderTypeBits = 1 << ro.m_iType;
        if (ro.m_bHuman)
            PlayerControls(A);
        if (ro.m_bDangerAhead)
            Put(Rider(1, 1), 60.0f)->m_iLeaderTypeBits = 0x1;
        Build();
        const SAnswer o = Run(&AiRule_HumanPressure, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
    }
}

TEST_F(AiSprintRules, ControlAndTrappedTeams)
{
    struct SCase
    {
        const char *m_szWhat;
        IRS2_tdRule m_pfnRule;
        i32x m_iRelayers;
        bool m_bMateAhead;
        bool m_bHead;
        eAI_Tactic m_eOwnTactic;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
    };
    // The TrappedTeamControl rows expect 0.89 on declines as well, so the rule writes its
    // intensity whatever it decides. Six relayers in the group turn a team away, unless R's own
    // tactic is already Control.
    const SCase a_oCases[] = {
        {"trapped behind", &AiRule_TrappedTeamControl, 0, false, false, eAI_Tactic_Follow, eAI_Tactic_Control, 0.89f},
        {"in the head group", &AiRule_TrappedTeamControl, 0, false, true, eAI_Tactic_Follow, NO, 0.89f},
        {"a team-mate ahead", &AiRule_TrappedTeamControl, 0, true, false, eAI_Tactic_Follow, NO, 0.89f},
        {"six relayers already", &AiRule_TrappedTeamControl, 6, false, false, eAI_Tactic_Follow, NO, 0.89f},
        {"six relayers, controlling", &AiRule_TrappedTeamControl, 6, false, false, eAI_Tactic_Control, eAI_Tactic_Control, 0.89f},
        {"Tour4", &AiRule_Control_Tour4, 0, false, true, eAI_Tactic_Follow, eAI_Tactic_Control, 1.0f},
        {"Tour1", &AiRule_Control_Tour1, 0, false, true, eAI_Tactic_Follow, eAI_Tactic_Control, 0.95f},
        {"protect", &AiRule_ProtectLeader, 0, false, true, eAI_Tactic_Follow, eAI_Tactic_ProtectCyclist, 0.9f},
        {"nothing", &AiRule_Nothing, 0, false, true, eAI_Tactic_Follow, eAI_Tactic_Nothing, 0.7f},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 4);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 40.0f);
        R->m_eTactic = ro.m_eOwnTactic;
        for (i32x i = 0; i < 4; ++i)
        {
            PutAt(Rider(1, i), R->m_fSplinePosition - 1.0f - f32x(i));
            PutAt(Rider(2, i), R->m_fSplinePosition - 5.0f - f32x(i));
            // Alternates between the teams: i = 0 to 3 gives Rider(1, 0), Rider(2, 0), Rider(1, 1)
            // and Rider(2, 1). For six relayers the step after the loop adds Rider(1, 2) and
            // Rider(1, 3).
            if (i < ro.m_iRelayers)
                Rider(1 + i % 2, i / 2)->m_eRole = eAI_Role_RelayRelayer;
        }
        if (ro.m_iRelayers > 4)
            for (i32x i = 0; i < ro.m_iRelayers - 4; ++i)
                Rider(1, 2 + i)->m_eRole = eAI_Role_RelayRelayer;
        // One rider at 60 % is enough to make R's group no longer the head. Rider(2, 3) is taken
        // out of R's group for it and is not among the relayers, so their number stays at six.
        if (!ro.m_bHead)
            Put(ro.m_bMateAhead ? Rider(0, 1) : Rider(2, 3), 60.0f);
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        const SAnswer o = Run(ro.m_pfnRule, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
        // Among these rules only a Control answer locks the strategic group, with 6;
        // ProtectCyclist and Nothing are answers too but leave the counter at 0.
        const bool bLocks = ro.m_eExpected == eAI_Tactic_Control;
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), bLocks ? 6 : 0) << ro.m_szWhat;
    }
}

TEST_F(AiSprintRules, MountainEscapeWatchAndTrainReturnsOfTheStageRaces)
{
    struct SClassif
    {
        const char *m_szWhat;
        // The property's value before the call: NC for not watching, otherwise the number that is
        // set against the group's distance to the main group. m_iAfter is the value expected once
        // the rule has run.
        i32x m_iClassif;
        i32x m_iGroupSize;
        eAI_Tactic m_eExpected;
        f32x m_fIntensity;
        i32x m_iAfter;
    };
    const i32x NC = IRS2_NO_MOUNTAIN_CLASSIF;
    // R in the head group, one group ahead of the main one.
    const SClassif a_oClassif[] = {
        {"not watching", NC, 3, NO, 1.0f, NC},
        {"escaped further than he started", 0, 3, eAI_Tactic_AttackPosition, 0.25f, 0},
        {"no further than he started", 1, 3, eAI_Tactic_AttackPosition, 1.0f, NC},
        {"a big group", 0, 11, eAI_Tactic_AttackPosition, 1.0f, NC},
    };
    for (const SClassif &ro : a_oClassif)
    {
        MakeRace(3, 8);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f, 0.0f);
        R->m_fn_vSetIntProperty(ePropertyType_MountainClassif, ro.m_iClassif);
        for (i32x i = 1; i < 24; ++i)
        {
            // m_iGroupSize counts R, so the riders 1 to m_iGroupSize - 1 ride with him, 0.5 m
            // apart: for 11 the last is 5 m behind. The others make up the main group at 30 %.
            IRS2_CAbstractCyclist *O = m_vecRiders[size_t(i)];
            if (i < ro.m_iGroupSize)
                PutAt(O, R->m_fSplinePosition - f32x(i) * 0.5f);
            else
                Put(O, 30.0f - 0.001f * f32x(i), 200.0f);
        }
        Build();
        // With the distance fixed at 1, a stored 0 means that R has got further away, and the
        // watch goes on at 0.25 and keeps its value. A stored 1, or a group of 11, ends it: the
        // intensity is 1.0 and the property goes back to NC.
        ASSERT_EQ(R->m_poGroup->m_iDistanceToMain, 1) << ro.m_szWhat;
        const SAnswer o = Run(&AiRule_NoEscapedAfterMountainClassif, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_NEAR(o.m_fIntensity, ro.m_fIntensity, 1e-5f) << ro.m_szWhat;
        EXPECT_EQ(R->m_fn_iGetIntProperty(ePropertyType_MountainClassif), ro.m_iAfter) << ro.m_szWhat;
    }

    // The end-of-tour train return: leaders of the first five with 12 s (120) between them.
    struct SEnd
    {
        const char *m_szWhat;
        i32x m_iRank;
        f32x m_fAboveGap;
        eAI_Tactic m_eExpected;
    };
    // A gap of 120 to the rider above is enough for the third, 119 is not. A first rider, or one
    // missing from the classification, needs no gap, and for the sixth even 500 does not help.
    const SEnd a_oEnd[] = {
        {"no record", 0, 0.0f, eAI_Tactic_TrainReturn},
        {"first", 1, 0.0f, eAI_Tactic_TrainReturn},
        {"third, 120 behind the second", 3, 120.0f, eAI_Tactic_TrainReturn},
        {"third, 119 behind the second", 3, 119.0f, NO},
        {"sixth", 6, 500.0f, NO},
    };
    for (const SEnd &ro : a_oEnd)
    {
        MakeRace(2, 6);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f, 5.0f);
        Put(Rider(1, 0), 51.0f, 0.0f);
        for (i32x i = 1; i < 6; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 6.0f - f32x(i));
        }
        IRS2_SClassificationBlock &roBlock = m_poRace->Block(1);
        roBlock.m_iCount = 6;
        for (i32x k = 0; k < 6; ++k)
        {
            roBlock.m_a200_iIds[k] = Rider(1, k)->m_iIdCyclist;
            // For rank 3 the values become 0, 0, G, G, G, G with G = m_fAboveGap, so R at index 2
            // is exactly G behind the second.
            roBlock.m_a200_fValues[k] = k < ro.m_iRank - 1 ? 0.0f : ro.m_fAboveGap;
        }
        // Rank 0 leaves R out of the block; without this condition the index would be -1.
        if (ro.m_iRank > 0)
            roBlock.m_a200_iIds[ro.m_iRank - 1] = R->m_iIdCyclist;
        Build();
        EXPECT_EQ(Run(&AiRule_EndTourTrainReturn, R).m_eTactic, ro.m_eExpected) << ro.m_szWhat;
    }

    // The stage race's train return: 0.9 of the chase unless the rider holds bit 4.
    for (i32x iBits : {0, 0x10})
    {
        MakeRace(2, 2);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f, 5.0f);
        R->m_iLeaderTypeBits = iBits;
        Put(Rider(1, 0), 51.0f, 0.0f);
        Build();
        f32x f = 1.0f;
        IRS2_CAbstractCyclist *p = nullptr;
        // AiTest_TrainReturn is called directly for the reference intensity, so the team's
        // situation is refreshed for R first. The rule must then give 0.9 of that intensity, or
        // all of it when R holds bit 4 (0x10).
        m_poRace->m_fn_vRefreshTeamSituation(0, R);
        ASSERT_EQ(AiTest_TrainReturn(Race(), R, f, p), eAI_Tactic_TrainReturn);
        const SAnswer o = Run(&AiRule_TrainReturn_Tour, R);
        EXPECT_NEAR(o.m_fIntensity, iBits ? f : 0.9f * f, 1e-5f);
    }
}

TEST_F(AiSprintRules, EscapedRidersRules)
{
    // Free effort: within 300 m of a climb finish only.
    for (bool bClimb : {false, true})
        for (f32x fToFinish : {300.0f, 301.0f})
        {
            MakeRace(2, 2);
            m_poRace->SetProfile(bClimb ? eAIRuleType_Stage_Mountain : eAIRuleType_Stage_Flat);
            // The stage's row gets the same 5.0 in all four runs, so only the profile and the
            // distance make the answers differ. A distance of 300 m itself still counts as within.
            DBS_CAccessor(m_oDb.get(), 0x9518).fSet(EROW_Key, m_poRace->m_fn_iGetStageId(), 5.0f);
            IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - fToFinish);
            Build();
            EXPECT_EQ(Run(&AiRule_FreeEffort, R).m_eTactic, bClimb && fToFinish <= 300.0f ? eAI_Tactic_FreeEffort : NO)
                << bClimb << " " << fToFinish;
        }

    // An escape of five near the finish (k = 5: the group's last sprinter sets the bar): the
    // nearest rider ahead nobody follows yet.
    for (bool bFollowed : {false, true})
    {
        MakeRace(2, 5);
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - 400.0f);
        R->m_oCarac.m_fSprint = 75.0f;
        const f32x a_fSprint[4] = {80.0f, 50.0f, 60.0f, 45.0f};
        for (i32x i = 0; i < 4; ++i)
        {
            // The riders ahead are 2, 3, 4 and 5 m in front of R, the nearest being the strongest
            // sprinter. Once Rider(1, 0) is followed, the choice falls on Rider(1, 1) with 50 and
            // not on Rider(1, 2) with 60, so place counts before sprint value.
            IRS2_CAbstractCyclist *O = PutAt(Rider(1, i), R->m_fSplinePosition + 2.0f + f32x(i));
            O->m_oCarac.m_fSprint = a_fSprint[i];
        }
        if (bFollowed)
            Rider(1, 0)->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, Rider(0, 4));
        for (i32x i = 1; i < 5; ++i)
            Put(Rider(0, i), 50.0f - 0.001f * f32x(i));
        Put(Rider(1, 4), 50.0f);
        Build();
        ASSERT_EQ(R->m_poGroup->m_fn_iGetNumCyclists(), 5);
        const SAnswer o = Run(&AiRule_FollowSprinterWhenEscaped, R);
        EXPECT_EQ(o.m_eTactic, eAI_Tactic_FollowSprinter);
        EXPECT_EQ(o.m_poTarget, bFollowed ? Rider(1, 1) : Rider(1, 0));
    }

    // No lead-out man of the classic type with him: the first team-mate of his strategic group
    // becomes one for 100 s; a team-mate of that type ahead becomes his pilot.
    for (bool bPiloteAhead : {false, true})
    {
        MakeRace(2, 4);
        IRS2_CAbstractCyclist *R = PutAt(Rider(0, 0), End() - 400.0f);
        R->m_oCarac.m_fSprint = 90.0f;
        IRS2_CAbstractCyclist *M = PutAt(Rider(0, 1), R->m_fSplinePosition + 2.0f);
        M->m_iLeaderTypeBits = bPiloteAhead ? 1 << eLeaderType_SprinterPilote : 1 << eLeaderType_None;
        PutAt(Rider(1, 0), R->m_fSplinePosition + 3.0f);
        for (i32x i = 2; i < 4; ++i)
            Put(Rider(0, i), 50.0f);
        for (i32x i = 1; i < 4; ++i)
            Put(Rider(1, i), 50.0f);
        // M must be in R's strategic group, because the rule picks the new lead-out man from
        // there.
        Strategic(R, {M});
        Build();
        const SAnswer o = Run(&AiRule_FollowPiloteWhenEscaped_Classic, R);
        // Naming a new lead-out man happens on a decline: M gets the type, the Pilote tactic and
        // 100 s, but R follows nobody in this call. A man who already has the type is followed at
        // once and is not put on a timed tactic.
        EXPECT_EQ(o.m_eTactic, bPiloteAhead ? eAI_Tactic_FollowPilote : NO);
        EXPECT_EQ(o.m_poTarget, bPiloteAhead ? M : nullptr);
        EXPECT_EQ(M->m_bTacticTimed, bPiloteAhead ? 0 : 1);
        if (!bPiloteAhead)
        {
            EXPECT_EQ(M->m_iLeaderTypeBits, 1 << eLeaderType_SprinterPilote);
            EXPECT_EQ(M->m_eTactic, eAI_Tactic_Pilote);
            EXPECT_FLOAT_EQ(M->m_fTacticTimeLeft, 100.0f);
        }
    }
}

TEST_F(AiSprintRules, DontLetGoAPlayersLeaderTeammate)
{
    // A player's rider of a team holding bit 4 ahead; R in a chasing group, sixth in the general
    // classification.
    struct SCase
    {
        const char *m_szWhat;
        bool m_bHuman;
        i32x m_iRank;
        f32x m_fHisStanding;
        eAI_Tactic m_eExpected;
    };
    // R's standing is 100 throughout; the rider ahead has 100 as well in the first three rows and
    // 500 in the last. Each of the last three rows changes one condition of the first, and that
    // change alone makes the rule decline.
    const SCase a_oCases[] = {
        {"a player's leader team ahead, close", true, 6, 0.0f, eAI_Tactic_TrainReturn},
        {"a computer's rider ahead", false, 6, 0.0f, NO},
        {"R beyond tenth", true, 11, 0.0f, NO},
        {"the player far behind in the standing", true, 6, 400.0f, NO},
    };
    for (const SCase &ro : a_oCases)
    {
        MakeRace(3, 3);
        Team(1)->m_iLeaderTypes = 1 << eRaceLeaderType_LTEM;
        IRS2_CAbstractCyclist *H = Put(Rider(1, 0), 60.0f, 0.0f);
        H->m_a3_oClassification[0].m_fStanding = 100.0f + ro.m_fHisStanding;
        if (ro.m_bHuman)
            PlayerControls(H);
        IRS2_CAbstractCyclist *R = Put(Rider(0, 0), 50.0f, 10.0f);
        R->m_a3_oClassification[0].m_fStanding = 100.0f;
        for (i32x i = 1; i < 3; ++i)
        {
            PutAt(Rider(0, i), R->m_fSplinePosition - f32x(i));
            PutAt(Rider(2, i), R->m_fSplinePosition - 3.0f - f32x(i));
            PutAt(Rider(1, i), R->m_fSplinePosition - 6.0f - f32x(i));
        }
        PutAt(Rider(2, 0), R->m_fSplinePosition - 10.0f);
        IRS2_SClassificationBlock &roBlock = m_poRace->Block(1);
        roBlock.m_iCount = 12;
        // Filler ids give the block twelve entries, so that rank 11 exists. The two riders of the
        // case then overwrite theirs, H at the top and R at his rank.
        for (i32x k = 0; k < 12; ++k)
            roBlock.m_a200_iIds[k] = 100000 + k;
        roBlock.m_a200_iIds[ro.m_iRank - 1] = R->m_iIdCyclist;
        roBlock.m_a200_iIds[0] = H->m_iIdCyclist;
        IRS2_CStrategicGroup &roGroup = Strategic(R, {});
        Build();
        const SAnswer o = Run(&AiRule_DontLetGoLeaderTeammate, R);
        EXPECT_EQ(o.m_eTactic, ro.m_eExpected) << ro.m_szWhat;
        EXPECT_EQ(roGroup.m_fn_iGetLockCounter(), ro.m_eExpected == NO ? 0 : 10) << ro.m_szWhat;
    }
}
