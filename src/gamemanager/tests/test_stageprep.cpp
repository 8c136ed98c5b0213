// Stage preparation: the teams and riders of a stage's race, the ladder teams, and favourites
// computed through providers that the test connects for the registry functions.
#include "basic/RegSignal.h"
#include "gamemanager/Process_PrepareTeamsForStage.h"
#include "gamemanager/Roster.h"
#include "gamemanager/tests/Season_Fixture.h"
#include <map>

namespace
{
// Plays the part of the game around the two processes under test. They get the database, rider
// values, rosters and modes through registry functions, and SetUp connects a member of this
// fixture to each one. The slots are members, so they last as long as the test does.
struct StagePrepTest : public ::testing::Test
{
    TestSeason_CWorld m_oWorld;
    std::map<std::pair<i32x, i32x>, f32x> m_oCaracs; // (carac, rider) -> value
    i32x m_iLadder = 0;
    GM2_CRoster m_oRoster;
    RegSlot(GetGameManagerDB) m_oDB;
    RegSlot(GetCyclistCarac) m_oCarac;
    RegSlot(GetRendement) m_oRendement;
    RegSlot(GetRendementEndurance) m_oEndurance;
    RegSlot(GetCharacWithRendement) m_oWith;
    RegSlot(GetMaxTeamForRace) m_oMaxTeams;
    RegSlot(GetLadderMode) m_oLadder;
    RegSlot(GetRoster2) m_oRoster2;
    GM2_CGameProcess_PrepareTeamsForStage m_oPrepare;
    GM2_CGameProcess_UpdateCyclistRace m_oUpdate;

    DBS_CDatabase *DB() { return m_oWorld.Get(); }
    // A pair that a test has not set answers 50, so a test needs to fill in just the values that
    // decide its result.
    f32x Carac(i32x _iCarac, i32x _iCyclist)
    {
        auto oIt = m_oCaracs.find({_iCarac, _iCyclist});
        return oIt == m_oCaracs.end() ? 50.0f : oIt->second;
    }
    // This factor and the one below are 1, and With multiplies by it, so a value of 80 reaches the
    // score formulas as 80 and the expected scores can be worked out by hand.
    f32x Rendement(DBS_CDatabase *, i32x, i32x, f32x, i32x) { return 1.0f; }
    f32x Endurance(DBS_CDatabase *, i32x, i32x, i32x) { return 1.0f; }
    f32x With(f32x _fCarac, f32x _fRendement) { return _fCarac * _fRendement; }
    i32x MaxTeams(i32x) { return 20; }
    i32x Ladder() { return m_iLadder; }
    // Fills the one shared roster from the team-race row and returns its address. The next call
    // overwrites it, so a caller must be done with one roster before asking for another.
    void *Roster2(i32x _iTeamRace)
    {
        m_oRoster.m_fn_vClear();
        for (i32x iCyclist : m_oWorld.Roster(_iTeamRace))
            m_oRoster.m_fn_vAddCyclist(iCyclist);
        return &m_oRoster;
    }

    void SetUp() override
    {
        // Each slot is bound to its method before it is connected, and the digit in BindN is the
        // number of arguments the method takes.
        m_oDB.Bind0(this, &StagePrepTest::DB, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oDB);
        m_oCarac.Bind2(this, &StagePrepTest::Carac, "GetCyclistCarac");
        RegSignal_GetCyclistCarac()->Connect(&m_oCarac);
        m_oRendement.Bind5(this, &StagePrepTest::Rendement, "GetRendement");
        RegSignal_GetRendement()->Connect(&m_oRendement);
        m_oEndurance.Bind4(this, &StagePrepTest::Endurance, "GetRendementEndurance");
        RegSignal_GetRendementEndurance()->Connect(&m_oEndurance);
        m_oWith.Bind2(this, &StagePrepTest::With, "GetCharacWithRendement");
        RegSignal_GetCharacWithRendement()->Connect(&m_oWith);
        m_oMaxTeams.Bind1(this, &StagePrepTest::MaxTeams, "GetMaxTeamForRace");
        RegSignal_GetMaxTeamForRace()->Connect(&m_oMaxTeams);
        m_oLadder.Bind0(this, &StagePrepTest::Ladder, "GetLadderMode");
        RegSignal_GetLadderMode()->Connect(&m_oLadder);
        m_oRoster2.Bind1(this, &StagePrepTest::Roster2, "GetRoster2");
        RegSignal_GetRoster2()->Connect(&m_oRoster2);
    }
    // Reads the first row of the favourites table by position and not by key, so the tests need
    // not know its key.
    i32x Favorite(i32x _iColumn) { return DBS_CAccessor(DB(), _iColumn).iGet(EROW_Index, 0); }
};
} // namespace

TEST_F(StagePrepTest, TeamTimeTrialFavouritesScoreByMeanAndSquadSize)
{
    // Stage 11 of race 1 as a team time trial; team 1 of five riders (c7 80, c4 70), team 2 of
    // eight riders at 60, team 3 of six at 75.
    m_oWorld.SetI(0x9505, 11, 3);
    const std::pair<i32x, i32x> aoTeams[] = {{1, 5}, {2, 8}, {3, 6}};
    i32x iKey = 100;
    for (const auto &[iTeam, iCount] : aoTeams)
    {
        m_oWorld.SetI(0x2D0B, iTeam, 1);
        for (i32x r = 0; r < iCount; r++, iKey++)
        {
            // Riders are entered in race 1 as well as in their team, and iKey runs on across the
            // teams so that no two riders share a row.
            m_oWorld.Cyclist(iKey, iTeam).i(0x01, 1);
            m_oCaracs[{7, iKey}] = iTeam == 1 ? 80.0f : iTeam == 2 ? 60.0f : 75.0f;
            m_oCaracs[{4, iKey}] = iTeam == 1 ? 70.0f : iTeam == 2 ? 60.0f : 75.0f;
        }
    }
    // Stops here if the set-up counted a failure, so that a row that was not written is not
    // mistaken for a wrong choice of favourites.
    ASSERT_EQ(m_oWorld.m_iFailures, 0);
    // Scores: 0.8 x 80 + 0.2 x 70 - 20 = 58, 60 and 75 - 10 = 65.
    m_oPrepare.m_fn_vSetFavorisForStage(11);
    // Squad size decides the order. By the means alone team 1 would lead with 78, before 75 and
    // 60, but its five riders cost it 20 points and it drops to third.
    EXPECT_EQ(Favorite(0x2C11), 3);
    EXPECT_EQ(Favorite(0x2C12), 2);
    EXPECT_EQ(Favorite(0x2C13), 1);
    // Three teams are in the race, so the fourth place stays 0.
    EXPECT_EQ(Favorite(0x2C14), 0);
    // The rider columns are left as they were.
    EXPECT_EQ(Favorite(0x2C01), 0);
}

TEST_F(StagePrepTest, AWithdrawnRiderIsNeverAFavourite)
{
    m_oWorld.SetI(0x9505, 11, 1);
    m_oWorld.SetI(0x9506, 11, 1);
    m_oWorld.SetF(0x9518, 11, 5.0f);
    for (i32x r = 0; r < 20; r++)
    {
        m_oWorld.Cyclist(200 + r, 1).i(0x01, 1);
        // All twelve values of a rider are the same, 40 + r, so weights that add up to one give
        // him that same score. The ranking then follows the rider's key, with 219 on top.
        for (i32x k = 0; k < 12; k++)
            m_oCaracs[{k, 200 + r}] = 40.0f + f32x(r);
    }
    std::vector<i32x> aiRoster;
    for (i32x r = 0; r < 20; r++)
        aiRoster.push_back(200 + r);
    m_oWorld.TeamRace(50, 1, 1, 3);
    m_oWorld.Row(0x2E, 51).i(0x02, 2).li(0x04, {1, 2});
    DBS_CAccessor oRoster(DB(), 0x2E04);
    // The list needs its length before its entries are set one by one.
    oRoster.SetListSize(EROW_Key, 50, 20);
    for (i32x r = 0; r < 20; r++)
        oRoster.iListSet(EROW_Key, 50, r, aiRoster[size_t(r)]);
    // Withdraws the strongest rider, with 59 points, who would otherwise take the first place.
    m_oWorld.SetI(0x1130, 219, 1);
    ASSERT_EQ(m_oWorld.m_iFailures, 0);
    m_oPrepare.m_fn_vSetFavorisForStage(11);
    EXPECT_EQ(Favorite(0x2C01), 218);
    for (i32x k = 0; k < 16; k++)
        EXPECT_NE(Favorite(0x2C01 + k), 219);
    // There are sixteen places, 0x2C01 to 0x2C10. With 218 first and one key less for each place,
    // the last goes to 218 - 15 = 203.
    EXPECT_EQ(Favorite(0x2C10), 203);
}

TEST_F(StagePrepTest, FavouriteFormulaBoundariesOfTheGroupGap)
{
    // Each value is its index plus one, so a factor of 7 in an expected sum stands for a[6].
    // Distinct values make a weight put on the wrong entry show up in the result.
    const f32x a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct SCase
    {
        i32x m_iKind, m_iRelief, m_iNumber;
        f32x m_fGap, m_fExpected;
    } const aCases[] = {
        {1, 1, 2, 10.0f, 0.1f * 6 + 0.35f * 7 + 0.4f * 2 + 0.15f * 4},
        {1, 1, 2, 10.5f, 0.1f * 6 + 0.75f * 7 + 0.15f * 4},
        {1, 4, 2, 10.0f, 0.6f * 1 + 0.1f * 4 + 0.1f * 5 + 0.2f * 7},
        {1, 4, 2, 9.5f, 0.7f * 1 + 0.15f * 4 + 0.15f * 5},
        {1, 2, 1, 3.0f, 0.7f * 2 + 0.2f * 4 + 0.1f * 1},
        {2, 1, 2, 3.0f, 0.8f * 8 + 0.1f * 4 + 0.1f * 5},
        {2, 3, 2, 3.0f, 0.75f * 1 + 0.1f * 4 + 0.15f * 5},
        {1, 5, 2, 3.0f, 0.0f},
    };
    for (const SCase &roCase : aCases)
    {
        // The same stage is rewritten for each case. All four columns are set each time, so
        // nothing carries over from the case before.
        m_oWorld.SetI(0x9505, 11, roCase.m_iKind);
        m_oWorld.SetI(0x9506, 11, roCase.m_iRelief);
        m_oWorld.SetI(0x9512, 11, roCase.m_iNumber);
        m_oWorld.SetF(0x9518, 11, roCase.m_fGap);
        EXPECT_FLOAT_EQ(m_oPrepare.m_fn_fGetFavoriteScore(11, a), roCase.m_fExpected)
            << roCase.m_iKind << " " << roCase.m_iRelief << " " << roCase.m_fGap;
    }
}

TEST_F(StagePrepTest, LadderTeamsNeedFifteenLinkedRiders)
{
    // Team 2: 14 linked riders; team 3: 15; pseudo-team 61: 2.
    i32x iKey = 300;
    for (const auto &[iTeam, iCount] : std::initializer_list<std::pair<i32x, i32x>>{{2, 14}, {3, 15}, {61, 2}})
        for (i32x r = 0; r < iCount; r++)
            m_oWorld.Cyclist(iKey++, iTeam).i(0x17, 1);
    m_oWorld.Row(0x85, 9).li(0x1B, {3, 2, 61, 1});
    for (i32x t : {2, 3, 61})
        m_oWorld.SetI(0x2D2B, t, 1);
    ASSERT_EQ(m_oWorld.m_iFailures, 0);
    // With ladder mode still 0 the call must change nothing, so rider 300 keeps his team.
    m_oPrepare.m_fn_vSelectLadderTeams();
    EXPECT_EQ(m_oWorld.I(0x1105, 300), 2);
    m_iLadder = 1;
    m_oPrepare.m_fn_vSelectLadderTeams();
    // Team 2 is one rider short of fifteen and loses its flag. Pseudo-team 61 keeps its own with
    // two riders, so the minimum does not apply to it.
    EXPECT_EQ(m_oWorld.I(0x2D2B, 2), 0);
    EXPECT_EQ(m_oWorld.I(0x2D2B, 3), 1);
    EXPECT_EQ(m_oWorld.I(0x2D2B, 61), 1);
    EXPECT_EQ(m_oWorld.I(0x1105, 300), 0);
    EXPECT_EQ(m_oWorld.I(0x1105, 314), 3);
    // Team 61 stays selected, yet its riders are released like those of team 2.
    EXPECT_EQ(m_oWorld.I(0x1105, 329), 0);
    DBS_CAccessor oTeams(DB(), 0x851B);
    std::vector<i32x> aiTeams;
    for (i32x e = 0; e < oTeams.GetListSize(EROW_Key, 9); e++)
        aiTeams.push_back(oTeams.iListGet(EROW_Key, 9, e));
    // Teams 2 and 1 are taken out of the race's list and the remaining two keep their order.
    EXPECT_EQ(aiTeams, (std::vector<i32x>{3, 61}));
}

TEST_F(StagePrepTest, RidersFollowTheRaceOfTheDateAndNoneBetweenRaces)
{
    // Race 1 runs 5..7 March (stages 11..13), race 2 on 20 June (stage 21).
    auto fnDate = [](i32x _iDay, i32x _iMonth) { return 1104580800 + ((_iMonth - 1) * 31 + _iDay) * 86400; };
    const std::pair<i32x, std::pair<i32x, i32x>> aoStages[] = {{11, {5, 3}}, {12, {6, 3}}, {13, {7, 3}}, {21, {20, 6}}};
    for (const auto &[iStage, oDay] : aoStages)
        m_oWorld.SetI(0x9504, iStage, fnDate(oDay.first, oDay.second));
    // A race lasts from its first stage to its last, so both columns must be set for a date to
    // fall inside it.
    m_oWorld.SetI(0x850B, 1, 11);
    m_oWorld.SetI(0x850C, 1, 13);
    m_oWorld.SetI(0x850B, 2, 21);
    m_oWorld.SetI(0x850C, 2, 21);
    m_oWorld.Cyclist(400, 1);
    m_oWorld.Cyclist(401, 1);
    // Rider 401 is in the rosters of both races and rider 400 in that of race 1 alone, which tells
    // the two apart once race 2 is reached.
    m_oWorld.Row(0x2E, 60).i(0x01, 1).i(0x02, 1).i(0x03, 3).li(0x04, {400, 401});
    m_oWorld.Row(0x2E, 61).i(0x01, 1).i(0x02, 2).i(0x03, 3).li(0x04, {401});
    ASSERT_EQ(m_oWorld.m_iFailures, 0);
    m_oUpdate.m_fn_vUpdateForTime(fnDate(6, 3));
    EXPECT_EQ(m_oWorld.I(0x1101, 400), 1);
    EXPECT_EQ(m_oWorld.I(0x1101, 401), 1);
    // Day 125 lies after race 1 and before race 2, so the race set by the previous call has to be
    // cleared again.
    m_oUpdate.m_fn_vUpdateForTime(fnDate(1, 5));
    EXPECT_EQ(m_oWorld.I(0x1101, 400), 0);
    EXPECT_EQ(m_oWorld.I(0x1101, 401), 0);
    // Chooses the race by stage instead of by date. Stage 21 belongs to race 2, where 401 rides
    // and 400 does not.
    m_oUpdate.m_fn_vUpdateForStage(21);
    EXPECT_EQ(m_oWorld.I(0x1101, 400), 0);
    EXPECT_EQ(m_oWorld.I(0x1101, 401), 2);

    // The teams of a stage follow the team-race rows that race.
    m_oPrepare.m_fn_vSetTeamsRace(21);
    EXPECT_EQ(m_oWorld.I(0x2D0B, 1), 2);
    EXPECT_EQ(m_oWorld.I(0x2D0B, 2), 2);
    EXPECT_EQ(m_oWorld.I(0x2D0B, 3), 0);
}
