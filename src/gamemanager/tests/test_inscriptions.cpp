// Race inscriptions and wildcards: answers to human requests and the push-out of a full race,
// the final inscription's field, the computer teams' wildcard requests, the decision and the
// wildcard scores.
#include "basic/Random.h"
#include "gamemanager/Process_InscriptionSeason.h"
#include "gamemanager/SeasonTables.h"
#include "gamemanager/tests/Season_Fixture.h"
#include "platform/Plat_Random.h"
#include <algorithm>

namespace
{
// A test fills the tables through m_oWorld, Team and TeamRace, calls Start once to build the
// manager on them, then runs a method or slot of the process and reads the outcome with State.
// Rows that the manager must take into account at its start belong before Start.
struct TestInscription_CWorld
{
    // Declared first so that it is destroyed last: the manager is built on this world's database
    // and must go before it.
    TestSeason_CWorld m_oWorld;
    std::unique_ptr<TestGM_CManager> m_poManager;
    GM2_CGameProcess_InscriptionSeason m_oProcess;

    explicit TestInscription_CWorld(i32x _iMode = GM2_MODE_Career) : m_oWorld(_iMode)
    {
        // Race 20 of country 1, class 25.
        m_oWorld.Row(0x41, 25);
        m_oWorld.Row(0x85, 20).i(0x01, 1).i(0x03, 25).i(0x18, 9);
    }
    // A computer team: state 1, division, country, UCI score.
    void Team(i32x _iTeam, i32x _iDivision, i32x _iCountry, i32x _iScore = 0)
    {
        // The human flag 0x2D86 is not set here; tests that need a human team set it themselves
        // after this call.
        m_oWorld.Row(0x2D, _iTeam).i(0x01, 1).i(0x08, _iDivision).i(0x0A, _iCountry).i(0x21, _iScore);
    }
    // The order matters: the team limit is set before the participation is updated, and the update
    // comes after the test's own rows, so that it sees them. The process then works on 1 March
    // 2026, two months after the start date. The function must return void for ASSERT_EQ to
    // compile.
    void Start(i32x _iMaxTeams)
    {
        ASSERT_EQ(m_oWorld.m_iFailures, 0);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poManager->m_iMaxTeams = _iMaxTeams;
        m_poManager->SelectStartDate(1, 1, 2026);
        m_poManager->UpdateTeamRaceParticipation();
        Timer_CTime oDate;
        oDate.m_fn_vSetLocalTime(TestGM_fn_iDate(1, 3, 2026));
        m_oProcess.m_fn_vSetDate(oDate);
    }
    // States used by these tests: 2 is a wildcard request, 7 a human team's request, 3 a team in
    // the race, 4 a refusal, 10 an invitation, and a negative value means that the team has no
    // entry for the race.
    i32x State(i32x _iTeam, i32x _iRace) { return m_poManager->GetInvitationState(_iTeam, _iRace); }
};
} // namespace

TEST(InscriptionTest, HumanRequestsAreAnsweredByDivisionListAndCountry)
{
    TestInscription_CWorld oWorld;
    // Team 2 first division; team 4 second division of the race's country; team 5 second
    // division of another country, for a race outside the table's classes (refused, no draw).
    oWorld.m_oWorld.SetI(0x2D40, 4, 1);
    oWorld.m_oWorld.SetI(0x2D40, 5, 1);
    // Class 1 replaces the class 25 given by the constructor; this is what puts the race outside
    // the table's classes.
    oWorld.m_oWorld.SetI(0x8503, 20, 1);
    oWorld.m_oWorld.TeamRace(10, 2, 20, 7);
    oWorld.m_oWorld.TeamRace(11, 4, 20, 7);
    oWorld.m_oWorld.TeamRace(12, 5, 20, 7);
    // Twenty places for three requests: the answers cannot come from a lack of room.
    oWorld.Start(20);
    oWorld.m_oProcess.m_fn_vAnswerHumanRequests();
    EXPECT_EQ(oWorld.State(2, 20), 3);
    EXPECT_EQ(oWorld.State(4, 20), 3);
    EXPECT_EQ(oWorld.State(5, 20), 4);
}

TEST(InscriptionTest, AFullRacePushesOutOneOfTheFiveWeakestComputerTeams)
{
    // Which team leaves is drawn, so several seeds are tried and the checks hold for whichever of
    // the five is hit.
    for (ui32x uiSeed = 1; uiSeed <= 8; uiSeed++)
    {
        TestInscription_CWorld oWorld;
        // Six computer teams fill the race; team 85 and 84 have the best scores.
        for (i32x t = 80; t <= 85; t++)
        {
            // Scores run from 10 for team 80 to 60 for team 85, so the five weakest are 80 to 84
            // and only 85 is out of the draw's reach.
            oWorld.Team(t, 11, 9, 10 * (t - 79));
            oWorld.m_oWorld.TeamRace(t, t, 20, 3);
        }
        oWorld.m_oWorld.TeamRace(10, 2, 20, 7);
        // The limit equals the six teams already in, so the request can be met only by removing
        // one.
        oWorld.Start(6);
        Plat_fn_vSrand(uiSeed);
        oWorld.m_oProcess.m_fn_vAnswerHumanRequests();
        EXPECT_EQ(oWorld.State(2, 20), 3);
        i32x iPushed = 0;
        for (i32x t = 80; t <= 85; t++)
            if (oWorld.State(t, 20) == 4)
            {
                iPushed++;
                EXPECT_LT(t, 85) << uiSeed;
            }
        // One request needs one place, so exactly one team may lose its entry.
        EXPECT_EQ(iPushed, 1) << uiSeed;
    }
}

TEST(InscriptionTest, AFullRaceOfHumanTeamsRefusesTheRequest)
{
    TestInscription_CWorld oWorld;
    for (i32x t = 80; t <= 81; t++)
    {
        oWorld.Team(t, 10, 9);
        // The human flag is what protects these teams: the race is as full as in the test before,
        // but there is no computer team to push out.
        oWorld.m_oWorld.SetI(0x2D86, t, 1);
        oWorld.m_oWorld.TeamRace(t, t, 20, 3);
    }
    oWorld.m_oWorld.TeamRace(10, 2, 20, 7);
    oWorld.Start(2);
    oWorld.m_oProcess.m_fn_vAnswerHumanRequests();
    EXPECT_EQ(oWorld.State(2, 20), 4);
    EXPECT_EQ(oWorld.State(80, 20), 3);
    EXPECT_EQ(oWorld.State(81, 20), 3);
}

TEST(InscriptionTest, FinalInscriptionOfAnOrdinaryRaceTakesAtMostTwentyFirstAndSecondDivisionTeams)
{
    for (ui32x uiSeed = 1; uiSeed <= 5; uiSeed++)
    {
        TestInscription_CWorld oWorld;
        for (i32x t = 100; t < 130; t++)
            oWorld.Team(t, t % 3 == 0 ? 12 : (t % 3 == 1 ? 10 : 11), 9);
        // The limit of 25 is above the 20 expected at most, so the cap seen below is the race's
        // own. The thirty teams split evenly, ten to each of divisions 10, 11 and 12.
        oWorld.Start(25);
        fn_vRandSeed(uiSeed);
        GM2_CGameProcess_FinalInscription oFinal;
        // Called through the slot, the way the event reaches the process; the next test calls the
        // method directly.
        oFinal.m_oSlotPrepareRace.Call2(20, 0);
        i32x iField = 0;
        for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(oWorld.m_oWorld.Get(), 20, true))
        {
            iField++;
            const i32x iDivision = oWorld.m_oWorld.I(0x2D08, oWorld.m_oWorld.I(0x2E01, iTeamRace));
            EXPECT_TRUE(iDivision == 10 || iDivision == 11) << iDivision;
        }
        // The size of the field varies with the seed, so a range is checked instead of one number.
        EXPECT_GE(iField, 17);
        EXPECT_LE(iField, 20);
    }
}

TEST(InscriptionTest, FinalInscriptionLeavesAFieldAlreadyThere)
{
    TestInscription_CWorld oWorld;
    oWorld.m_oWorld.TeamRace(10, 2, 20, 3);
    oWorld.Start(25);
    GM2_CGameProcess_FinalInscription oFinal;
    // There is room for 24 more teams, but a single existing entry is enough to make the call add
    // none.
    oFinal.m_fn_vFinalInscription(20, 0);
    EXPECT_EQ(GM2_fn_aiGetTeamRaces(oWorld.m_oWorld.Get(), 20, false).size(), 1u);
}

TEST(WildcardTest, SecondDivisionComputerTeamsAskForTheirHomeRaces)
{
    TestInscription_CWorld oWorld;
    oWorld.m_oWorld.Row(0x85, 133).s(0x1D, "Home race");
    oWorld.Team(90, 11, 3);
    // Teams 91 and 92 each differ from team 90 in one thing, the country or the division, so each
    // condition is tested by itself.
    oWorld.Team(91, 11, 1);
    oWorld.Team(92, 10, 3);
    oWorld.Start(20);
    // The call is expected to raise assertion reports of its own; counting just before it keeps
    // those of the setup out.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    oWorld.m_oProcess.m_fn_vAskWildcards(133);
    EXPECT_EQ(oWorld.State(90, 133), 2);
    EXPECT_LT(oWorld.State(91, 133), 0);
    EXPECT_LT(oWorld.State(92, 133), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
}

TEST(WildcardTest, EqualRequestsAreDecidedInRowOrder)
{
    TestInscription_CWorld oWorld;
    // The race leaves country 1, which is team 4's, so that being at home does not set that team
    // apart from the others.
    oWorld.m_oWorld.SetI(0x8501, 20, 2);
    const i32x a_iTeams[6] = {4, 5, 6, 80, 81, 82};
    for (i32x t = 80; t <= 82; t++)
        oWorld.Team(t, 11, 9);
    for (i32x i = 0; i < 6; i++)
        oWorld.m_oWorld.TeamRace(10 + i, a_iTeams[i], 20, 2);
    oWorld.Start(4);
    // The scoring method is passed in, so the same decision can run with either wildcard score.
    // With six equal scores and four places, rows 10 to 13 win: teams 4, 5, 6 and 80.
    oWorld.m_oProcess.m_fn_vDecideWildcards(20, &GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScore);
    for (i32x i = 0; i < 6; i++)
        EXPECT_EQ(oWorld.State(a_iTeams[i], 20), i < 4 ? 3 : 4) << a_iTeams[i];
    // 0x850D marks a race whose field has been settled; the direct inscription test checks that a
    // race not yet handled keeps 0.
    EXPECT_EQ(oWorld.m_oWorld.I(0x850D, 20), 1);
}

TEST(WildcardTest, ScoresOfTheMajorRacesAndOfTheOthers)
{
    TestInscription_CWorld oWorld;
    oWorld.m_oWorld.Row(0x85, 135).i(0x01, 4);
    oWorld.Team(80, 11, 4, 100);
    oWorld.m_oWorld.SetI(0x2D5A, 80, 1);
    oWorld.Team(81, 11, 4, 100);
    oWorld.m_oWorld.SetI(0x2D5A, 81, 1);
    // Team 81 won a stage of race 139 last year and was third of it.
    oWorld.m_oWorld.Row(0x21, 1).i(0x01, 5).i(0x02, 81).i(0x03, 139).i(0x04, 7).i(0x05, 1).i(0x08, 2025).i(0x09, 1);
    // The value 0 in 0x04 makes this the overall result, where the row above names stage 7. 2025
    // is last year because Start sets the date in 2026.
    oWorld.m_oWorld.Row(0x21, 2).i(0x01, 5).i(0x02, 81).i(0x03, 139).i(0x04, 0).i(0x05, 1).i(0x08, 2025).i(0x09, 3);
    oWorld.Start(20);
    EXPECT_EQ(oWorld.m_oProcess.m_fn_iGetWildcardScoreMajor(80, 135), 20);
    // The two teams differ only in last year's results, so these are worth 26 - 20 = 6 points.
    EXPECT_EQ(oWorld.m_oProcess.m_fn_iGetWildcardScoreMajor(81, 135), 26);
    EXPECT_EQ(oWorld.m_oProcess.m_fn_iGetWildcardScore(80, 135), 20);
    // The score is read from the table at each call, so a change after Start counts: without its
    // 100 points the team drops from 20 to 5.
    oWorld.m_oWorld.SetI(0x2D21, 80, 0);
    EXPECT_EQ(oWorld.m_oProcess.m_fn_iGetWildcardScore(80, 135), 5);
}

TEST(WildcardTest, NationalSquadSizes)
{
    // The flag chooses between the preselection and the final squad. Country class 0 gets the same
    // 6 as class 4, class 9 still gets 2 in a final squad, and race class 14 gets none.
    struct SCase
    {
        i32x m_iClass, m_iCountryClass;
        bool m_bFinal;
        i32x m_iExpected;
    } a_oCases[] = {{12, 1, false, 15}, {12, 4, false, 6}, {12, 0, false, 6}, {13, 2, false, 6}, {12, 3, true, 7},
                    {13, 1, true, 6},   {13, 9, true, 2},  {14, 1, true, 0}};
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(GM2_CGameProcess_InscriptionSeason::s_fn_iGetNationalSquadSize(roCase.m_iClass, roCase.m_iCountryClass, roCase.m_bFinal),
                  roCase.m_iExpected);
}

TEST(WildcardTest, HumanTeamsAreToldTheDecision)
{
    TestInscription_CWorld oWorld;
    oWorld.m_oWorld.SetI(0x8501, 20, 2);
    // Team 1 is human; team 4 has the better score and takes the one place.
    oWorld.m_oWorld.SetI(0x2D21, 4, 100);
    oWorld.m_oWorld.SetI(0x2D5A, 4, 1);
    oWorld.m_oWorld.TeamRace(10, 1, 20, 2);
    oWorld.m_oWorld.TeamRace(11, 4, 20, 2);
    oWorld.Start(1);
    // Row indexes start at 0, so the count taken before the decision is also the index of the
    // first news row it adds.
    const i32x iNews = oWorld.m_oWorld.Rows(0x1F);
    oWorld.m_oProcess.m_fn_vDecideWildcards(20, &GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScore);
    EXPECT_EQ(oWorld.State(1, 20), 4);
    EXPECT_EQ(oWorld.State(4, 20), 3);
    // The refusal to the human team, then the news to the subscribed teams.
    DBS_CAccessor oText(oWorld.m_oWorld.Get(), 0x1F01), oObject(oWorld.m_oWorld.Get(), 0x1F1F), oKind(oWorld.m_oWorld.Get(), 0x1F23);
    // This has to stop the test on failure, because the checks below read these two rows by index.
    ASSERT_EQ(oText.GetNumRows(), iNews + 2);
    EXPECT_EQ(oText.iGet(EROW_Index, iNews), 35);
    EXPECT_EQ(oObject.iGet(EROW_Index, iNews), 36);
    EXPECT_EQ(oKind.iGet(EROW_Index, iNews), 1);
    EXPECT_EQ(oText.iGet(EROW_Index, iNews + 1), 5);
    EXPECT_EQ(oObject.iGet(EROW_Index, iNews + 1), 7);
}

TEST(WildcardTest, WorldChampionshipSquadsArePreselectedOnFirstSeptemberAndCutOnTheTwentieth)
{
    TestInscription_CWorld oWorld;
    // Road world championship 175 on flat ground; national team 71 of country 5 (class 1).
    oWorld.m_oWorld.Row(0x4E, 5).i(0x04, 1);
    oWorld.m_oWorld.Row(0x2D, 71).i(0x01, 1).i(0x42, 1).i(0x0A, 5);
    // The race is on 27 September, after both dates on which the process is run below.
    oWorld.m_oWorld.Row(0x95, 40).i(0x01, 175).i(0x06, 1).i(0x02, 27).i(0x03, 9);
    oWorld.m_oWorld.Row(0x85, 175).i(0x01, 5).i(0x03, 12).i(0x0B, 40).i(0x17, 1).i(0x18, 20);
    // 20 riders of country 5 with race points; rider 39 has too few, rider 38 is retired.
    for (i32x r = 20; r < 40; r++)
        oWorld.m_oWorld.Cyclist(r, 2, 5).f(0x58, r == 39 ? 3.0f : 50.0f).f(0x44, f32x(r)).i(0x0A, r == 38 ? 5 : 3);
    oWorld.Start(20);
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(TestGM_fn_iDate(1, 9, 2026));
    oWorld.m_oProcess.m_oSlotDay.Call1(&oDate);
    EXPECT_EQ(oWorld.State(71, 175), 3);
    // The entry's key is kept because the cut must shorten the same roster, not create a second
    // entry.
    const i32x iTeamRace = oWorld.m_poManager->m_fn_iFindTeamRace(71, 175);
    std::vector<i32x> aiSquad = oWorld.m_oWorld.Roster(iTeamRace);
    // Eighteen of the twenty riders qualify, so 15 is the squad size itself and not a shortage of
    // riders.
    EXPECT_EQ(aiSquad.size(), 15u);
    EXPECT_EQ(std::count(aiSquad.begin(), aiSquad.end(), 39), 0);
    EXPECT_EQ(std::count(aiSquad.begin(), aiSquad.end(), 38), 0);

    oDate.m_fn_vSetLocalTime(TestGM_fn_iDate(20, 9, 2026));
    oWorld.m_oProcess.m_oSlotDay.Call1(&oDate);
    aiSquad = oWorld.m_oWorld.Roster(iTeamRace);
    EXPECT_EQ(aiSquad.size(), 12u);
}

TEST(InscriptionTest, DirectInscriptionOfTheListedTeamsWithinAMonth)
{
    TestInscription_CWorld oWorld;
    // Race 20 invites its list directly and starts on 20 March; race 21 starts in May.
    oWorld.m_oWorld.SetI(0x410D, 25, 3);
    // Seen from 1 March, race 20 is 19 days away and race 21, on 20 May, more than two months.
    oWorld.m_oWorld.Row(0x95, 40).i(0x01, 20).i(0x02, 20).i(0x03, 3);
    oWorld.m_oWorld.Row(0x95, 41).i(0x01, 21).i(0x02, 20).i(0x03, 5);
    oWorld.m_oWorld.SetI(0x850B, 20, 40);
    // Race 21 has the same class and the same list as race 20, so only its date can keep it from
    // being filled.
    oWorld.m_oWorld.Row(0x85, 21).i(0x03, 25).i(0x0B, 41).li(0x1B, {2, 3, 4, 5, 6, 80, 81, 82});
    std::vector<i32x> aiList = {2, 3, 4, 5, 6, 80, 81, 82};
    for (i32x t = 80; t <= 83; t++)
        oWorld.Team(t, 11, 9);
    DBS_CAccessor oList(oWorld.m_oWorld.Get(), 0x851B);
    // The list must have its size before its elements are written.
    oList.SetListSize(EROW_Key, 20, i32x(aiList.size()));
    for (size_t i = 0; i < aiList.size(); i++)
        oList.iListSet(EROW_Key, 20, i32x(i), aiList[i]);
    // Team 83 is a human team outside the list.
    oWorld.m_oWorld.SetI(0x2D86, 83, 1);
    oWorld.Start(20);
    Timer_CTime oDate;
    oDate.m_fn_vSetLocalTime(TestGM_fn_iDate(1, 3, 2026));
    oWorld.m_oProcess.m_oSlotDay.Call1(&oDate);
    for (i32x iTeam : aiList)
        EXPECT_EQ(oWorld.State(iTeam, 20), 3) << iTeam;
    // A human team outside the list gets state 5, which is neither the 3 of the listed teams nor a
    // refusal.
    EXPECT_EQ(oWorld.State(83, 20), 5);
    EXPECT_EQ(oWorld.m_oWorld.I(0x850D, 20), 1);
    EXPECT_LT(oWorld.State(2, 21), 0);
    EXPECT_EQ(oWorld.m_oWorld.I(0x850D, 21), 0);
}

TEST(InscriptionTest, InitInvitesTheFirstDivisionToFlaggedClasses)
{
    TestInscription_CWorld oWorld;
    oWorld.Start(20);
    oWorld.m_oProcess.m_oSlotInit.Call0();
    // Teams 1 to 3 are the first division here; the others must be left without an entry, not
    // refused.
    for (i32x t = 1; t <= 6; t++)
        EXPECT_EQ(oWorld.State(t, 1), t <= 3 ? 10 : -1) << t;
    // Class 25 does not carry the flag, so even a first division team gets no invitation to race
    // 20.
    EXPECT_LT(oWorld.State(1, 20), 0);
}

TEST(InscriptionTest, EqualScoresInTheFinalFieldGoToTheHigherDivisionThenTheEarlierTeam)
{
    // Outside the career and season modes every team scores 0.
    TestInscription_CWorld oWorld(GM2_MODE_Race);
    oWorld.Team(80, 11, 9);
    oWorld.Team(81, 10, 9);
    oWorld.Team(82, 12, 9);
    // Four places for teams 1 to 3 and one more: team 81 of division 10 takes it ahead of team 80
    // of division 11, although 80 was added earlier.
    oWorld.Start(4);
    GM2_CGameProcess_FinalInscription oFinal;
    oFinal.m_fn_vFinalInscription(20, 0);
    std::vector<i32x> aiField;
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(oWorld.m_oWorld.Get(), 20, true))
        aiField.push_back(oWorld.m_oWorld.I(0x2E01, iTeamRace));
    // Sorted because the test is about which teams are in, not the order of their entries.
    std::sort(aiField.begin(), aiField.end());
    EXPECT_EQ(aiField, (std::vector<i32x>{1, 2, 3, 81}));
}
