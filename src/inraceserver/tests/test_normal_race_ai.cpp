// The normal race's AI on a field placed by the test: rider supervision, tactic targets, the
// start grid, moments of good form, slow motion, and the same race from the same seed.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/IRS2_Team.h"
#include <bit>

using namespace IRS_Test;

namespace
{
// Stands in for the race's fall and flat tyre draws. Both overrides keep chance out of it: the
// test sets an answer and the race gets exactly that one, while the ranges the race would hand
// over are dropped.
class CFixedIncidents : public IRS2_CIncidentGenerator
{
public:
    i32x m_fn_iTest(IRS2_CAbstractCyclist *) override { return m_iAnswer; }
    void m_fn_vSetRanges(IRS2_CCyclistRace *) override {}
    // 0 means that nothing happens. As a fall the number is the severity: the cases below use 1
    // for a light fall, 2 for one that can leave a handicap row and 3 for a bad one.
    i32x m_iAnswer = 0;
};

// Each test builds its race through Race(), then writes the riders' fields directly instead of
// riding there. That way one call of the AI can be checked against a known state.
class NormalRaceAI : public CTest
{
protected:
    // Declared before the recorder, whose initialiser takes the database pointer. Members are
    // built in the order of their declaration, so swapping the two would hand over a pointer from
    // an object not yet built.
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }
    // The result is dereferenced without a check, so the sample database must hold at least one
    // stage of type 1.
    const WG_SStage &Stage() const { return *fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; }); }

    // A normal race of the sample stage, built and not started.
    std::unique_ptr<IRS2_CAbstractRace> Race(i32x _iTeams, i32x _iPerTeam, f32x _fLength = 2000.0f, f32x _fLeadIn = 100.0f)
    {
        // The order matters: the riders are entered in the database first, the day is built for
        // the stage next, its route is cut to length, and the race is created last from the
        // finished setup.
        fn_aiEnterRace(Db(), Stage().m_iRace, _iTeams, _iPerTeam);
        m_poDay = std::make_unique<SRaceDay>(Stage(), false);
        fn_vCutRoute(*m_poDay, _fLength, _fLeadIn);
        return IRS2_fn_poCreateRace(1, m_poDay->m_oSetup);
    }
    // A cast to a reference throws std::bad_cast when the race is of another kind, so a wrong race
    // type ends the test here instead of giving a null pointer later.
    static IRS2_CNormalRace &Normal(IRS2_CAbstractRace &_roRace) { return dynamic_cast<IRS2_CNormalRace &>(_roRace); }
    // A strategic group of a team's first rider as leader and the next ones as team-mates.
    static IRS2_CStrategicGroup &Group(IRS2_CAbstractRace &_roRace, i32x _iMates, eAI_Tactic _eTactic, f32x _fRatio)
    {
        // Works on the first valid team and its group 0 each time and resets the team's groups
        // first. A group returned by an earlier call should therefore not be read any more once
        // this has been called again.
        IRS2_CTeam *poTeam = _roRace.m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0);
        poTeam->m_fn_vResetStrategicGroups();
        IRS2_CStrategicGroup &roGroup = *poTeam->m_fn_poGetStrategicGroup(0);
        roGroup.m_fn_vSetLeader(poTeam->m_fn_poGetCyclist(0));
        // Rider 0 is the leader, so the team-mates start at rider 1. The team needs at least
        // _iMates + 1 riders: 7 team-mates take a team of 8.
        for (i32x i = 1; i <= _iMates; ++i)
            roGroup.m_fn_bAddTeammate(poTeam->m_fn_poGetCyclist(i));
        roGroup.m_eTactic = _eTactic;
        roGroup.m_fRatio = _fRatio;
        // Goes over the whole team and not just the group. eAI_Role_RaceNotStarted marks a rider
        // whom the tactics have not touched, and clearing the property stops a protector of the
        // previous scenario from being counted in the next one.
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
        {
            poTeam->m_fn_poGetCyclist(i)->m_eRequestedRole = eAI_Role_RaceNotStarted;
            poTeam->m_fn_poGetCyclist(i)->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, nullptr);
        }
        return roGroup;
    }
    std::unique_ptr<SRaceDay> m_poDay;
};
} // namespace

// One rider goes through all the cases. Several of them hold more than one condition at once, such
// as a rider behind the tail who also draws a fall, so the expected role shows which check wins.
TEST_F(NormalRaceAI, SupervisionCasesInTheirOrder)
{
    auto poRace = Race(2, 3);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    CFixedIncidents oFalls, oFlats;
    poRace->m_fn_vSetIncidentGenerators(&oFalls, &oFlats);
    IRS2_CAbstractCyclist *poRider = poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(0);
    const f32x E = poRace->m_fn_fGetRouteEnd();
    const f32x fLength = m_poDay->m_oRoute->fnGetLength();
    // Taken from the same function as the race uses, with the field's present count of racing
    // riders, since the line moves with that number.
    const f32x fStop = IRS2_CNormalRace::s_fn_fGetStoppingLine(fLength, E, poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumRacingCyclists());
    struct SCase
    {
        const char *m_szWhat;
        f32x m_fPosition, m_fTail;
        eAI_Role m_eRequested;
        i32x m_iFall, m_iFlat;
        // A fall can go to the right or to the left, and either role is accepted. Cases with a
        // single possible outcome repeat the same role in both fields.
        eAI_Role m_eExpected, m_eOr;
    };
    const SCase a_oCases[] = {
        {"behind the tail before a fall", 400.0f, 500.0f, eAI_Role_Follower, 1, 1, eAI_Role_TBB, eAI_Role_TBB},
        {"behind the tail after the finish", E + 50.0f, E + 100.0f, eAI_Role_Follower, 0, 0, eAI_Role_TBB, eAI_Role_TBB},
        {"already waiting", 600.0f, 10.0f, eAI_Role_WFB, 1, 0, eAI_Role_WFB, eAI_Role_WFB},
        {"past the stopping line", fStop + 0.5f, 10.0f, eAI_Role_Follower, 1, 0, eAI_Role_EndOfRace, eAI_Role_EndOfRace},
        {"past the finish", E + 1.0f, 10.0f, eAI_Role_Follower, 1, 0, eAI_Role_EndingRace, eAI_Role_EndingRace},
        {"a light fall", 600.0f, 10.0f, eAI_Role_Follower, 1, 1, eAI_Role_FallRGood, eAI_Role_FallLGood},
        {"a bad fall", 600.0f, 10.0f, eAI_Role_Follower, 3, 0, eAI_Role_FRWFB, eAI_Role_FLWFB},
        {"a flat tyre", 600.0f, 10.0f, eAI_Role_Follower, 0, 1, eAI_Role_FlatTire, eAI_Role_FlatTire},
    };
    for (const SCase &ro : a_oCases)
    {
        // All the inputs are written again for each case, because supervision changes the
        // requested role: a rider left at eAI_Role_WFB by one case would count as already waiting
        // in the next.
        poRider->m_fSplinePosition = ro.m_fPosition;
        roRace.m_fn_vSetTailPosition(ro.m_fTail);
        poRider->m_eRequestedRole = ro.m_eRequested;
        oFalls.m_iAnswer = ro.m_iFall;
        oFlats.m_iAnswer = ro.m_iFlat;
        roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
        EXPECT_TRUE(poRider->m_eRequestedRole == ro.m_eExpected || poRider->m_eRequestedRole == ro.m_eOr)
            << ro.m_szWhat << ": " << poRider->m_eRequestedRole;
    }
    // Two cases of the table end in a fall, the light one and the bad one, but just one injury may
    // be signalled. A fall answer overruled by the tail, the waiting role or the finish must not
    // signal any.
    EXPECT_EQ(m_oSignals.Calls("CreateInraceInjury(" + std::to_string(poRider->m_iIdCyclist)).size(), 1u);

    // A severity-2 fall keeps an existing handicap row 3 and the characteristics.
    poRider->m_fn_vApplyHandicap(Db(), 0);
    // The row is set on the field alone, after row 0 was applied, so the endurance read next is
    // the value without row 3. If the fall applied a handicap again, the comparison below would
    // show it.
    poRider->m_iHandicapRow = 3;
    const f32x fEndurance = poRider->m_oCarac.m_fEndurance;
    oFalls.m_iAnswer = 2;
    poRider->m_fSplinePosition = 600.0f;
    poRider->m_eRequestedRole = eAI_Role_Follower;
    roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
    EXPECT_EQ(poRider->m_iHandicapRow, 3);
    EXPECT_EQ(poRider->m_oCarac.m_fEndurance, fEndurance);
    EXPECT_TRUE(poRider->m_eRequestedRole == eAI_Role_FallRGood || poRider->m_eRequestedRole == eAI_Role_FallLGood);
    // Without a row one of 1, 3 or 8 is drawn and written.
    poRider->m_iHandicapRow = 0;
    // The position of 600 m and the severity of 2 still hold from the step before. Just the role
    // has to be put back, as the first fall has replaced it.
    poRider->m_eRequestedRole = eAI_Role_Follower;
    roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
    // Read from the database and not from the rider, to show that the drawn row was written there
    // under the rider's key.
    const i32x iRow = DBS_CAccessor(Db(), 0x1194).iGet(EROW_Key, poRider->m_iIdCyclist);
    EXPECT_TRUE(iRow == 1 || iRow == 3 || iRow == 8) << iRow;

    // The stopping line: at m_fLength - 20 with 200 racing riders, 50 m earlier with none.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fGetStoppingLine(3000.0f, 2900.0f, 200), 2980.0f);
    // 3000 - 20 - 50 = 2930, which is still behind the finish at 2900.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fGetStoppingLine(3000.0f, 2900.0f, 0), 2930.0f);
    // The same sum gives 2930 here, but the finish is at 2950. The line is never put before the
    // finish, so it stays at 2950.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fGetStoppingLine(3000.0f, 2950.0f, 0), 2950.0f);
    // A spline that ends before the finish: the line stays 20 m short of the spline's end
    // whatever the number of racing riders, so it never moves ahead of riders it has stopped.
    for (i32x iRacing : {200, 100, 1, 0})
        EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fGetStoppingLine(12570.0f, 23000.0f, iRacing), 12550.0f) << iRacing;
    // The finish at 2990 lies beyond 3000 - 20 = 2980. The limit at the spline's end wins over the
    // finish, which leaves the line at 2980.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fGetStoppingLine(3000.0f, 2990.0f, 0), 2980.0f);
}

// Each scenario sets up a fresh group with Group(), lets the tactics run once and reads the
// requested roles. All of them use team 0 and the same leader, so what one leaves on him has to be
// cleared for the next.
TEST_F(NormalRaceAI, TacticTargetsOfAStrategicGroup)
{
    auto poRace = Race(1, 8);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    ASSERT_EQ(poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_iGetNumCyclists(), 8);
    // Control with 7 team-mates and ratio 0.96: 2 protectors, 5 relayers.
    IRS2_CStrategicGroup &roControl = Group(*poRace, 7, eAI_Tactic_Control, 0.96f);
    roRace.m_fn_vApplyTactics(0);
    IRS2_CAbstractCyclist *poLeader = roControl.m_fn_poGetLeader();
    EXPECT_EQ(poLeader->m_eRequestedRole, eAI_Role_AttackPosition);
    i32x iProtectors = 0, iRelayers = 0;
    for (i32x i = 0; i < 7; ++i)
    {
        IRS2_CAbstractCyclist *poMate = roControl.m_fn_poGetTeammate(i);
        // A protector counts only when three things agree: his role, his target and the property
        // that names the protected rider. A role without its target would leave the count at less
        // than 2.
        iProtectors += poMate->m_eRequestedRole == eAI_Role_ProtectCyclist && poMate->m_poRequestedTarget == poLeader &&
                       poMate->m_fn_poGetCyclistProperty(ePropertyType_ProtectedCyclist) == poLeader;
        iRelayers += poMate->m_eRequestedRole == eAI_Role_RelayRelayer;
    }
    EXPECT_EQ(iProtectors, 2);
    // 2 + 5 makes the 7 team-mates, so nobody in the group is left without a role.
    EXPECT_EQ(iRelayers, 5);

    // Protection: with 2 team-mates both protect and no timer runs; with 5, 2 to 4 protect for 20 s.
    IRS2_CStrategicGroup &roTwo = Group(*poRace, 2, eAI_Tactic_ProtectCyclist, 1.0f);
    roRace.m_fn_vApplyTactics(0);
    EXPECT_EQ(roTwo.m_fn_poGetLeader()->m_iProtectorCount, 2);
    EXPECT_EQ(roTwo.m_fn_poGetLeader()->m_fProtectionTimer, 0.0f);
    EXPECT_EQ(roTwo.m_fn_poGetTeammate(0)->m_eRequestedRole, eAI_Role_ProtectCyclist);
    EXPECT_EQ(roTwo.m_fn_poGetTeammate(1)->m_eRequestedRole, eAI_Role_ProtectCyclist);
    IRS2_CStrategicGroup &roFive = Group(*poRace, 5, eAI_Tactic_ProtectCyclist, 1.0f);
    // The leader is the same rider as in the scenario before, and a running timer keeps the old
    // number of protectors. At 0 the tactic has to choose a new number.
    roFive.m_fn_poGetLeader()->m_fProtectionTimer = 0.0f;
    roRace.m_fn_vApplyTactics(0);
    const i32x iCount = roFive.m_fn_poGetLeader()->m_iProtectorCount;
    EXPECT_GE(iCount, 2);
    EXPECT_LE(iCount, 4);
    EXPECT_EQ(roFive.m_fn_poGetLeader()->m_fProtectionTimer, 20.0f);
    i32x iProtecting = 0;
    for (i32x i = 0; i < 5; ++i)
        iProtecting += roFive.m_fn_poGetTeammate(i)->m_eRequestedRole == eAI_Role_ProtectCyclist;
    EXPECT_EQ(iProtecting, iCount);
    // The number is between 2 and 4 and the choice starts from the end of the list, so team-mate 4
    // is among the protectors whatever the number: with 3 protectors they are 2, 3 and 4.
    EXPECT_EQ(roFive.m_fn_poGetTeammate(4)->m_eRequestedRole, eAI_Role_ProtectCyclist) << "the last ones protect";
    // No time passes between these calls, so the timer stays above 0 and the number must hold. Ten
    // rounds make it unlikely that a new draw would match by chance each time.
    for (i32x k = 0; k < 10; ++k)
    {
        roRace.m_fn_vApplyTactics(0);
        EXPECT_EQ(roFive.m_fn_poGetLeader()->m_iProtectorCount, iCount) << "kept while the timer runs";
    }

    // A team-mate 30 m ahead of a leader who needs help rides at -20.
    IRS2_CStrategicGroup &roHelp = Group(*poRace, 2, eAI_Tactic_LeaderNeedHelp, 1.0f);
    // The leader at 500 has one team-mate 30 m ahead and one 5 m ahead. The first must ease off
    // and wait, while the second is near enough to relay at once.
    roHelp.m_fn_poGetLeader()->m_fSplinePosition = 500.0f;
    roHelp.m_fn_poGetTeammate(0)->m_fSplinePosition = 530.0f;
    roHelp.m_fn_poGetTeammate(1)->m_fSplinePosition = 505.0f;
    roRace.m_fn_vApplyTactics(0);
    EXPECT_EQ(roHelp.m_fn_poGetTeammate(0)->m_eRequestedRole, eAI_Role_FreeEffort);
    EXPECT_NEAR(roHelp.m_fn_poGetTeammate(0)->m_fRequestedEffort, -20.0f, 1e-3f);
    EXPECT_EQ(roHelp.m_fn_poGetTeammate(1)->m_eRequestedRole, eAI_Role_RelayRelayer);
    EXPECT_EQ(roHelp.m_fn_poGetLeader()->m_eRequestedRole, eAI_Role_RelayRelayer);

    // A group led by a player's rider gets no roles.
    IRS2_CStrategicGroup &roPlayer = Group(*poRace, 3, eAI_Tactic_Attack, 1.0f);
    IRS2_CAbstractCyclist *poHuman = roPlayer.m_fn_poGetLeader();
    // A rider with an order handler counts as the player's. The group's tactic is
    // eAI_Tactic_Attack, so without the handler roles could be expected here.
    poHuman->m_fn_roGetOrderInterface().m_fn_vSetHandler(&poHuman->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
    roRace.m_fn_vApplyTactics(0);
    EXPECT_EQ(poHuman->m_eRequestedRole, eAI_Role_RaceNotStarted);
    for (i32x i = 0; i < 3; ++i)
        EXPECT_EQ(roPlayer.m_fn_poGetTeammate(i)->m_eRequestedRole, eAI_Role_RaceNotStarted);
    // The same rider leads the next group. With the handler still set, the tactics would leave
    // that group without roles too.
    poHuman->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);

    // Roles to actions: a protector protects his leader and counts for him.
    IRS2_CStrategicGroup &roRoles = Group(*poRace, 7, eAI_Tactic_Control, 0.96f);
    roRace.m_fn_vApplyTactics(0);
    for (i32x i = 0; i < 8; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_poGetCyclist(i);
        // The tactics only ask for a role. The test takes it up by hand, without a race step, so
        // that the update below has roles to turn into actions.
        poCyclist->m_eRole = poCyclist->m_eRequestedRole;
    }
    roRace.m_fn_vUpdateTeamsRoles(0, 1);
    EXPECT_EQ(roRoles.m_fn_poGetLeader()->m_eAction, eAI_Action_AttackPosition);
    // The same split as in the first Control scenario: 2 protectors, now counted from the actions
    // and no longer from the tactic.
    EXPECT_EQ(roRoles.m_fn_poGetLeader()->m_iProtectorCount, 2);
    // Control has team-mate 0 among its protectors, unlike the protection tactic above, which
    // takes them from the end of the list.
    EXPECT_EQ(roRoles.m_fn_poGetTeammate(0)->m_eAction, eAI_Action_ProtectCyclist);
    EXPECT_EQ(roRoles.m_fn_poGetTeammate(0)->m_poActionTarget, roRoles.m_fn_poGetLeader());
    EXPECT_FLOAT_EQ(roRoles.m_fn_poGetTeammate(0)->m_a4_fActionParameter[1], -1.8f);
}

// The lead-in is cut to 15 m so that the space before the line is too short for four rows of
// riders. This forces the lower limit of 10 m to act.
TEST_F(NormalRaceAI, StartGridSevenAbreastNeverBeforeTenMetres)
{
    auto poRace = Race(3, 8, 2000.0f, 15.0f);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    const i32x n = poManager->m_fn_iGetNumValidCyclist();
    ASSERT_EQ(n, 24);
    // The front row's limit is 1.6 m short of the route's start, so no rider may be placed beyond
    // that point.
    const f32x fLine = poRace->m_fn_fGetRouteStart() - 1.6f;
    i32x iAtTen = 0;
    std::set<i32x> setLanesAtTen;
    for (i32x i = 0; i < n; ++i)
    {
        const IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        EXPECT_GE(poCyclist->m_fSplinePosition, 10.0f);
        EXPECT_LE(poCyclist->m_fSplinePosition, fLine);
        // m_fLine runs across the road from 0 to 1 and is split into seven lanes. Riders keep at
        // least a tenth of a lane from either edge, which gives about 0.014 to 0.986; the 1e-6
        // allows for rounding.
        EXPECT_GE(poCyclist->m_fLine, 0.1f / 7.0f - 1e-6f);
        EXPECT_LE(poCyclist->m_fLine, 6.9f / 7.0f + 1e-6f);
        EXPECT_EQ(poCyclist->m_fSpeed, 0.0f);
        // The exact comparison is meant: a rider who does not fit is put at 10.0f itself and not
        // near it.
        if (poCyclist->m_fSplinePosition == 10.0f)
        {
            ++iAtTen;
            // The cut to a whole number gives the lane: a line of 0.5 makes 3.5, thus lane 3. The
            // set then holds each occupied lane once.
            setLanesAtTen.insert(i32x(poCyclist->m_fLine * 7.0f));
        }
    }
    // From the third row on nobody fits before the line: they share 10 m on their own lanes.
    EXPECT_GE(iAtTen, 10);
    // Riders who share the same distance must still be spread over the road, otherwise they would
    // stand inside one another.
    EXPECT_GE(setLanesAtTen.size(), 5u);
}

// Gives the whole field values that favour good form, plans the moments once and checks the limit
// from both sides: no rider has more than seven, and at least one reaches seven.
TEST_F(NormalRaceAI, UpToSevenMomentsOfGoodForm)
{
    auto poRace = Race(3, 8);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    i32x iMost = 0;
    for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        DBS_CAccessor(Db(), 0x1155).fSet(EROW_Key, poCyclist->m_iIdCyclist, 95.0f);
        // Empties these lists for the rider, so that entries of the sample database have no part
        // in the plan.
        for (i32x iList : {0x1136, 0x1137, 0x1138, 0x1139})
            DBS_CAccessor(Db(), iList).SetListSize(EROW_Key, poCyclist->m_iIdCyclist, 0);
        poCyclist->m_oCarac.m_fBaroudeur = 100.0f;
        // Clears what the rider may already hold, so the moments counted below come from the one
        // call that follows.
        poCyclist->m_fn_vClearFormEpisodes();
    }
    Normal(*poRace).m_fn_vPlanFormMoments();
    for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        const IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        EXPECT_LE(poCyclist->m_iNumFormEpisodes, 7);
        // The plan need not give each rider the full number, so only the highest count in the
        // field is compared with seven at the end.
        iMost = std::max(iMost, poCyclist->m_iNumFormEpisodes);
        for (i32x k = 0; k < poCyclist->m_iNumFormEpisodes; ++k)
        {
            EXPECT_EQ(poCyclist->m_a7_oFormEpisode[k].m_eSensation, eSensationType_OnFire);
            EXPECT_GE(poCyclist->m_a7_oFormEpisode[k].m_fDuration, 25.0f);
            EXPECT_LE(poCyclist->m_a7_oFormEpisode[k].m_fDuration, 35.0f);
        }
    }
    EXPECT_EQ(iMost, 7);
}

// Slow motion needs several conditions at once: a high enough stage value, a player's rider, a
// finish close by and enough riders racing. The test changes one at a time and watches the factor.
TEST_F(NormalRaceAI, SlowMotionNearTheFinishOfAPlayersGroup)
{
    auto poRace = Race(2, 6);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    const f32x E = poRace->m_fn_fGetRouteEnd();
    IRS2_CAbstractCyclist *poPlayer = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_poGetCyclist(0);
    poPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(&poPlayer->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
    auto fn_vPlace = [&](f32x _fPlayer) {
        for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
            // The player's rider leads and the others follow close behind: with 12 riders the one
            // with index 11 is 1 + 5.5 = 6.5 m back.
            poCyclist->m_fSplinePosition = poCyclist == poPlayer ? _fPlayer : _fPlayer - 1.0f - 0.5f * f32x(i);
            poCyclist->m_eAction = eAI_Action_FollowCyclist;
        }
        // The positions were written directly, so the order and the groups are out of date.
        // Sorting comes first, then the groups are built from the new order; without both, the
        // race would judge the old field.
        poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
        poManager->m_fn_vBuildGroups(0.0f);
    };
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, Stage().m_iKey, 5.0f);
    fn_vPlace(E - 100.0f);
    EXPECT_EQ(roRace.m_fn_fGetTimeFactor(), 1.0f) << "a stage below 11 never slows down";
    EXPECT_FALSE(roRace.m_fn_bIsSlowMotion());
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, Stage().m_iKey, 20.0f);
    fn_vPlace(E - 400.0f);
    EXPECT_EQ(roRace.m_fn_fGetTimeFactor(), 1.0f) << "too far from the finish";
    fn_vPlace(E - 100.0f);
    // Asking for the factor is also what starts the slow motion. The flag is therefore read after
    // the call, here and in the checks before.
    EXPECT_EQ(roRace.m_fn_fGetTimeFactor(), 0.7f);
    EXPECT_TRUE(roRace.m_fn_bIsSlowMotion());
    // Slow motion is running by now, so the factor follows the distance: 0.3 at 5 m before the
    // line and 0.5 m after it, 0.7 at 20 m before and 1 m after. The entry at 5 m past the line is
    // back at full speed and stands last.
    const std::pair<f32x, f32x> a_oFactors[] = {{E - 5.0f, 0.3f}, {E - 20.0f, 0.7f}, {E + 0.5f, 0.3f}, {E + 1.0f, 0.7f}, {E + 5.0f, 1.0f}};
    for (const auto &ro : a_oFactors)
    {
        fn_vPlace(ro.first);
        EXPECT_FLOAT_EQ(roRace.m_fn_fGetTimeFactor(), ro.second) << ro.first - E;
    }
    poPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);

    // With fewer than ten riders racing slow motion never starts.
    auto poSmall = Race(3, 3);
    // The value of 20 and the distance of 100 m are those that slowed the larger race, which
    // leaves the field of 3 x 3 = 9 riders as the reason for a factor of 1.
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, Stage().m_iKey, 20.0f);
    IRS2_CAbstractCyclist *poSmallPlayer = poSmall->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_poGetCyclist(0);
    poSmallPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(&poSmallPlayer->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
    IRS2_CAbstractCyclistManager *poSmallManager = poSmall->m_fn_poGetCyclistManager();
    for (i32x i = 0; i < poSmallManager->m_fn_iGetNumValidCyclist(); ++i)
        poSmallManager->m_fn_poGetCyclist(i)->m_fSplinePosition = poSmall->m_fn_fGetRouteEnd() - 100.0f - f32x(i);
    // As in the larger race, the new positions count only after sorting and grouping.
    poSmallManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    poSmallManager->m_fn_vBuildGroups(0.0f);
    EXPECT_EQ(Normal(*poSmall).m_fn_fGetTimeFactor(), 1.0f);
    EXPECT_FALSE(Normal(*poSmall).m_fn_bIsSlowMotion());
    poSmallPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
}

// A tick uses the factor twice, once when it starts and once in its update, so the race time grows
// by the product of both and not by a single factor.
TEST_F(NormalRaceAI, ATickScalesItsStepByTheFactorItStartedWithAndTheOneItsUpdateFinds)
{
    auto poRace = Race(2, 6);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    const f32x E = poRace->m_fn_fGetRouteEnd();
    IRS2_CAbstractCyclist *poPlayer = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0)->m_fn_poGetCyclist(0);
    // Below the limit of 11, so slow motion cannot start while the race is being brought under
    // way.
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, Stage().m_iKey, 5.0f);
    poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // The first ticks may pass without an update. The loop runs until one has happened and gives
    // up after 2000 ticks, which is 40 s of race time at full speed; the assertion then ends the
    // test.
    for (i32x i = 0; i < 2000 && roRace.m_fn_iGetUpdateCounter() == 0; ++i)
        poRace->m_fn_iPhysicTick(0.02f);
    ASSERT_GT(roRace.m_fn_iGetUpdateCounter(), 0);
    poPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(&poPlayer->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler());
    // Has to be called again before each measured tick, because the tick itself moves the riders
    // on from where they were placed.
    const auto fn_vPlace = [&](f32x _fPlayer) {
        for (i32x i = 0; i < poManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
            poCyclist->m_fSplinePosition = poCyclist == poPlayer ? _fPlayer : _fPlayer - 1.0f - 0.5f * f32x(i);
        }
        poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
        poManager->m_fn_vBuildGroups(0.0f);
    };
    // The step a tick adds to the race time: the frame's factor times the update's, each asked
    // with the database and the field as they stand at that moment.
    const auto fn_fStep = [&] {
        const f32x fBefore = poRace->m_fn_fGetRaceTime();
        poRace->m_fn_iPhysicTick(0.02f);
        // The difference of two growing float values loses its last digits, which is why the
        // results are compared with a tolerance of 1e-5 and not exactly.
        return poRace->m_fn_fGetRaceTime() - fBefore;
    };
    fn_vPlace(E - 5.0f);
    EXPECT_NEAR(fn_fStep(), 0.02f, 1.0e-5f) << "a finish below 11 never slows down";
    EXPECT_FALSE(roRace.m_fn_bIsSlowMotion());
    // Written between two ticks, the finish's value holds from the next one. That tick starts the
    // slow motion (0.7), after which its update finds the leader 5 m from the line (0.3).
    DBS_CAccessor(Db(), 0x9518).fSet(EROW_Key, Stage().m_iKey, 20.0f);
    fn_vPlace(E - 5.0f);
    // 0.7 x 0.3 x 0.02 = 0.0042 s.
    EXPECT_NEAR(fn_fStep(), 0.7f * 0.3f * 0.02f, 1.0e-5f);
    EXPECT_TRUE(roRace.m_fn_bIsSlowMotion());
    fn_vPlace(E - 5.0f);
    // Slow motion is already running, so the start of the tick finds 0.3 as well: 0.3 x 0.3 x 0.02
    // = 0.0018 s.
    EXPECT_NEAR(fn_fStep(), 0.3f * 0.3f * 0.02f, 1.0e-5f);
    fn_vPlace(E - 100.0f);
    // At 100 m both questions give 0.7, and the step is 0.7 x 0.7 x 0.02 = 0.0098 s.
    EXPECT_NEAR(fn_fStep(), 0.7f * 0.7f * 0.02f, 1.0e-5f);
    poPlayer->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
}

TEST_F(NormalRaceAI, TheSameSeedRidesTheSameRace)
{
    auto fn_vecRun = [&]() {
        // Seeded before the race is built, so that draws made while building it are repeated as
        // well as those made on the road.
        fn_vSeedGenerator(99u);
        auto poRace = Race(2, 2, 500.0f);
        std::vector<f32x> vecTrace;
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot be used
        // in a function that returns one. The run is limited to 30000 steps, and the four riders'
        // positions are noted at each thousandth.
        EXPECT_GT(fn_iRunToStop(*poRace, 30000, [&](i32x i) {
                      if (i % 1000 == 0)
                          for (i32x k = 0; k < 4; ++k)
                              vecTrace.push_back(poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(k)->m_fSplinePosition);
                  }),
                  0);
        for (const auto &ro : fn_aoArrival(*poRace))
        {
            vecTrace.push_back(f32x(ro.first));
            vecTrace.push_back(f32x(ro.second));
        }
        return vecTrace;
    };
    const std::vector<f32x> vecFirst = fn_vecRun();
    // The arrivals of four riders give 4 x 2 = 8 numbers. More than 8 shows that positions along
    // the way were noted too, so two empty or cut-off runs cannot pass as equal.
    EXPECT_GT(vecFirst.size(), 8u);
    // Compared without a tolerance: the smallest difference in one position means that the two
    // runs have parted.
    EXPECT_EQ(fn_vecRun(), vecFirst);
}

// Two levels of need are told apart. At 0.01 of his energy a rider eats whatever he does and
// whoever leads him; at 0.1 the race feeds only the computer's rider who follows, and leaves the
// choice to the player for his own.
TEST_F(NormalRaceAI, SuppliesFeedTheExhaustedAndTheComputersRidersBehindOthers)
{
    auto poRace = Race(2, 3, 4000.0f);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    CFixedIncidents oNone;
    poRace->m_fn_vSetIncidentGenerators(&oNone, &oNone);
    // Keeps the tail behind the rider at 1000 m, so that supervision does not stop at the check
    // for riders behind it.
    roRace.m_fn_vSetTailPosition(0.0f);
    struct SCase
    {
        const char *m_szWhat;
        bool m_bPlayer;
        eAI_Action m_eAction;
        f32x m_fEnergyShare; // of the maximum
        bool m_bFed;
    };
    const SCase a_oCases[] = {
        {"an exhausted player's rider", true, eAI_Action_Attack, 0.01f, true},
        {"an exhausted attacker", false, eAI_Action_Attack, 0.01f, true},
        {"a hungry attacker", false, eAI_Action_Attack, 0.1f, false},
        {"a hungry follower", false, eAI_Action_FollowCyclist, 0.1f, true},
        {"a hungry player's follower", true, eAI_Action_FollowCyclist, 0.1f, false},
    };
    for (const SCase &ro : a_oCases)
    {
        IRS2_CAbstractCyclist *poRider = poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(0);
        auto *poPhysio = dynamic_cast<CyclistNormalPhysio *>(poRider->m_fn_poGetPhysio());
        ASSERT_NE(poPhysio, nullptr);
        poRider->m_fn_roGetOrderInterface().m_fn_vSetHandler(
            ro.m_bPlayer ? &poRider->m_fn_roGetOrderInterface().m_fn_roGetIndividualHandler() : nullptr);
        poRider->m_fSplinePosition = 1000.0f;
        poRider->m_eAction = ro.m_eAction;
        poRider->m_eRequestedRole = eAI_Role_Follower;
        // A rider who is still eating from the case before could not show that a new meal starts,
        // so the time is set back to 0 and the supplies to 5.
        poPhysio->m_fEatingTimeLeft = 0.0f;
        poPhysio->m_iSuppliesLeft = 5;
        poPhysio->m_fEnergy = ro.m_fEnergyShare * poPhysio->m_fEnergyMax;
        roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
        // A meal must do both: take one supply, 5 to 4, and start the eating time. Without a meal
        // both stay as they were set.
        EXPECT_EQ(poPhysio->m_iSuppliesLeft, ro.m_bFed ? 4 : 5) << ro.m_szWhat;
        EXPECT_EQ(poPhysio->m_fEatingTimeLeft > 0.0f, ro.m_bFed) << ro.m_szWhat;
        poRider->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
    }
}

TEST_F(NormalRaceAI, SupervisionAsksTheRoadRacesPhysiologyInlineAsThroughItsCalls)
{
    // The same riders' states supervised twice: through the road race's physiology's inline
    // answers, then through the calls of the table, from a copy outside the race's own
    // physiologies (those are known by their address) with its flag cleared. The supplies, the
    // eating time and the role asked for are the same.
    auto poRace = Race(2, 3, 4000.0f);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    CFixedIncidents oNone;
    poRace->m_fn_vSetIncidentGenerators(&oNone, &oNone);
    roRace.m_fn_vSetTailPosition(0.0f);
    struct SCase
    {
        eAI_Action m_eAction;
        f32x m_fEnergyShare; // of the maximum
        f32x m_fEatingTime;
        i32x m_iSupplies;
        f32x m_fPosition;
    };
    // Between them the cases reach a rider with no supplies left, one nearly full, riders already
    // eating during an attack, a sprint or a follow, and one close to the finish.
    const SCase a_oCases[] = {{eAI_Action_Attack, 0.01f, 0.0f, 5, 1000.0f},       {eAI_Action_Attack, 0.01f, 0.0f, 0, 1000.0f},
                              {eAI_Action_FollowCyclist, 0.1f, 0.0f, 3, 1000.0f}, {eAI_Action_FollowCyclist, 0.99f, 0.0f, 3, 1000.0f},
                              {eAI_Action_Attack, 0.5f, 4.0f, 2, 1000.0f},         {eAI_Action_Sprint, 0.5f, 4.0f, 2, 1000.0f},
                              {eAI_Action_FollowCyclist, 0.02f, 3.0f, 2, 1000.0f}, {eAI_Action_FollowCyclist, 0.1f, 0.0f, 3, 3900.0f},
                              {eAI_Action_RelayTake, 0.1f, 0.0f, 1, 2000.0f}};
    IRS2_CAbstractCyclist *poRider = poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(0);
    auto *poOwn = dynamic_cast<CyclistNormalPhysio *>(poRider->m_fn_poGetPhysio());
    ASSERT_NE(poOwn, nullptr);
    CyclistNormalPhysio oOutside;
    for (const SCase &ro : a_oCases)
    {
        struct SAfter
        {
            i32x m_iSupplies;
            f32x m_fEatingTime;
            eAI_Role m_eRole;
            f32x m_fEffort;
        };
        SAfter a2_oAfter[2];
        for (i32x iWay = 0; iWay < 2; ++iWay)
        {
            // Copied after the first way has run, so the copy holds what that run left. The fields
            // that supervision is compared on are set again below, which gives both ways the same
            // start.
            if (iWay == 1)
                oOutside = *poOwn;
            CyclistNormalPhysio *poPhysio = iWay == 0 ? poOwn : &oOutside;
            // Set for both ways and not just cleared for the copy, so the rider's own physiology
            // goes back to the inline answers at the next case.
            poPhysio->m_bRoadRace = iWay == 0;
            poRider->m_fn_vSetPhysio(poPhysio, 0);
            poRider->m_fSplinePosition = ro.m_fPosition;
            poRider->m_eAction = ro.m_eAction;
            poRider->m_eRequestedRole = eAI_Role_Follower;
            // A marker: if supervision asks for no effort, both ways keep -1 and still compare as
            // equal.
            poRider->m_fRequestedEffort = -1.0f;
            poPhysio->m_fEatingTimeLeft = ro.m_fEatingTime;
            poPhysio->m_iSuppliesLeft = ro.m_iSupplies;
            poPhysio->m_fEnergy = ro.m_fEnergyShare * poPhysio->m_fEnergyMax;
            roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
            a2_oAfter[iWay] = {poPhysio->m_iSuppliesLeft, poPhysio->m_fEatingTimeLeft, poRider->m_eRequestedRole,
                               poRider->m_fRequestedEffort};
        }
        // The rider must not keep the pointer to the copy. It is a local declared after the race
        // and thus destroyed before it.
        poRider->m_fn_vSetPhysio(poOwn, 0);
        EXPECT_EQ(a2_oAfter[0].m_iSupplies, a2_oAfter[1].m_iSupplies) << ro.m_eAction << " " << ro.m_fEnergyShare;
        EXPECT_EQ(a2_oAfter[0].m_fEatingTime, a2_oAfter[1].m_fEatingTime) << ro.m_eAction << " " << ro.m_fEnergyShare;
        EXPECT_EQ(a2_oAfter[0].m_eRole, a2_oAfter[1].m_eRole) << ro.m_eAction << " " << ro.m_fEnergyShare;
        EXPECT_EQ(a2_oAfter[0].m_fEffort, a2_oAfter[1].m_fEffort) << ro.m_eAction << " " << ro.m_fEnergyShare;
    }
}

// The promise goes one way only. The quick pass may send a rider to the full pass for nothing, but
// it must not say that he can be left alone when the full pass would change him.
TEST_F(NormalRaceAI, SupervisionsQuickPassLeavesAloneOnlyWhomTheFullPassLeavesAlone)
{
    // The quick pass of every step answers, reading only, whether the full pass would leave the
    // rider as he is. Each state is asked of the quick pass, then supervised fully: where the
    // quick pass said so, nothing changed, bit for bit.
    auto poRace = Race(2, 3, 4000.0f);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    roRace.m_fn_vSetTailPosition(0.0f);
    // The race's own generators are kept here, because the quick pass judges by their countdowns.
    // The fixed answers used in the other tests would leave those without effect.
    IRS2_CIncidentGenerator *poFalls = poRace->m_fn_poGetFallGenerator();
    IRS2_CIncidentGenerator *poFlats = poRace->m_fn_poGetFlatTireGenerator();
    ASSERT_NE(poFalls, nullptr);
    ASSERT_NE(poFlats, nullptr);
    IRS2_CAbstractCyclist *poRider = poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(0);
    auto *poPhysio = dynamic_cast<CyclistNormalPhysio *>(poRider->m_fn_poGetPhysio());
    ASSERT_NE(poPhysio, nullptr);
    enum EQuick
    {
        eAlone,
        eNotAlone,
        eEither // left to what the route and the rider's gauges give
    };
    struct SCase
    {
        const char *m_szWhat;
        eAI_Action m_eAction;
        eAI_Role m_eRequested;
        f32x m_fEnergyShare, m_fEatingTime;
        i32x m_iSupplies;
        f32x m_fPosition, m_fFallCountdown, m_fFlatCountdown;
        EQuick m_eQuick;
    };
    // A countdown of 50 is far from due and -1 has run out. The case eating while following
    // expects to be left alone, so supervision itself must not reduce the eating time.
    const SCase a_oCases[] = {
        {"a fed follower", eAI_Action_FollowCyclist, eAI_Role_Follower, 1.0f, 0.0f, 3, 1000.0f, 50.0f, 50.0f, eAlone},
        {"a fed attacker", eAI_Action_Attack, eAI_Role_Follower, 1.0f, 0.0f, 3, 1000.0f, 50.0f, 50.0f, eAlone},
        {"behind the tail", eAI_Action_FollowCyclist, eAI_Role_Follower, 1.0f, 0.0f, 3, -10.0f, 50.0f, 50.0f, eNotAlone},
        {"waiting", eAI_Action_FollowCyclist, eAI_Role_WFB, 1.0f, 0.0f, 3, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"a fall drawn", eAI_Action_FollowCyclist, eAI_Role_Follower, 1.0f, 0.0f, 3, 1000.0f, -1.0f, 50.0f, eNotAlone},
        {"a flat tyre drawn", eAI_Action_FollowCyclist, eAI_Role_Follower, 1.0f, 0.0f, 3, 1000.0f, 50.0f, -1.0f, eNotAlone},
        {"exhausted", eAI_Action_Attack, eAI_Role_Follower, 0.01f, 0.0f, 5, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"exhausted without supplies", eAI_Action_Attack, eAI_Role_Follower, 0.01f, 0.0f, 0, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"a hungry follower", eAI_Action_FollowCyclist, eAI_Role_Follower, 0.1f, 0.0f, 3, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"a hungry attacker", eAI_Action_Attack, eAI_Role_Follower, 0.1f, 0.0f, 3, 1000.0f, 50.0f, 50.0f, eAlone},
        {"eating while attacking", eAI_Action_Attack, eAI_Role_Follower, 0.5f, 4.0f, 2, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"eating while sprinting", eAI_Action_Sprint, eAI_Role_Follower, 0.5f, 4.0f, 2, 1000.0f, 50.0f, 50.0f, eNotAlone},
        {"eating while following", eAI_Action_FollowCyclist, eAI_Role_Follower, 0.02f, 3.0f, 2, 1000.0f, 50.0f, 50.0f, eAlone},
        {"near the finish", eAI_Action_FollowCyclist, eAI_Role_Follower, 0.1f, 0.0f, 3, 3900.0f, 50.0f, 50.0f, eEither},
        {"a relay half fed", eAI_Action_RelayTake, eAI_Role_Follower, 0.9f, 0.0f, 1, 2000.0f, 50.0f, 50.0f, eEither},
        {"a follower half fed", eAI_Action_FollowCyclist, eAI_Role_Follower, 0.9f, 0.0f, 1, 2000.0f, 50.0f, 50.0f, eEither},
    };
    for (const SCase &ro : a_oCases)
    {
        struct SState
        {
            i32x m_iSupplies;
            f32x m_fEatingTime;
            eAI_Role m_eRole;
            f32x m_fEffort;
            bool operator==(const SState &_ro) const
            {
                // Compares the bits of the floats and not their values: 0 and -0 count as
                // different, and a NaN that stays the same counts as unchanged.
                return m_iSupplies == _ro.m_iSupplies && std::bit_cast<ui32x>(m_fEatingTime) == std::bit_cast<ui32x>(_ro.m_fEatingTime) &&
                       m_eRole == _ro.m_eRole && std::bit_cast<ui32x>(m_fEffort) == std::bit_cast<ui32x>(_ro.m_fEffort);
            }
        };
        const auto fn_oState = [&] {
            return SState{poPhysio->m_iSuppliesLeft, poPhysio->m_fEatingTimeLeft, poRider->m_eRequestedRole, poRider->m_fRequestedEffort};
        };
        poRider->m_fSplinePosition = ro.m_fPosition;
        poRider->m_eAction = ro.m_eAction;
        poRider->m_eRequestedRole = ro.m_eRequested;
        poRider->m_fRequestedEffort = -1.0f;
        poRider->m_fSprintTacticTimeLeft = 0.0f;
        poPhysio->m_fEatingTimeLeft = ro.m_fEatingTime;
        poPhysio->m_iSuppliesLeft = ro.m_iSupplies;
        poPhysio->m_fEnergy = ro.m_fEnergyShare * poPhysio->m_fEnergyMax;
        // Written for each case, as the full pass of the case before may have moved the countdowns
        // or drawn them anew. They are found by the rider's index and not by his database key.
        poFalls->m_a200_fCountdown[poRider->m_iIndex] = ro.m_fFallCountdown;
        poFlats->m_a200_fCountdown[poRider->m_iIndex] = ro.m_fFlatCountdown;
        const SState oBefore = fn_oState();
        const bool bAlone = roRace.m_fn_bSupervisionLeavesAlone(poRider);
        // Checked before the full pass, so that a change made by the quick pass is not taken for
        // the work of the full one.
        EXPECT_TRUE(fn_oState() == oBefore) << ro.m_szWhat << ": the quick pass changed the rider";
        // The open cases have no fixed answer. They are still held to the rule below that whoever
        // is left alone must come out unchanged.
        if (ro.m_eQuick != eEither)
            EXPECT_EQ(bAlone, ro.m_eQuick == eAlone) << ro.m_szWhat;
        roRace.m_fn_vSuperviseCyclist(poRider, 0.02f);
        if (bAlone)
            EXPECT_TRUE(fn_oState() == oBefore) << ro.m_szWhat << ": left alone by the quick pass, changed by the full one";
    }
}

TEST_F(NormalRaceAI, ColumnsReadEveryStepFollowWritesDuringTheRace)
{
    // The race keeps its accessors to these columns across steps: what scripts write between
    // two steps is what the next step reads.
    auto poRace = Race(2, 3);
    // The race is built before the first write, and the three codes differ from one another, so a
    // value kept from building or from the round before would be noticed.
    for (const i32x iCode : {2, 5, 1})
    {
        DBS_CAccessor(Db(), 0x951E).iSet(EROW_Key, Stage().m_iKey, iCode);
        EXPECT_EQ(poRace->m_fn_iGetWeatherCode(), iCode);
    }
}
