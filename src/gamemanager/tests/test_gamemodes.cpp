// The game modes: schedules connected as the table says, the factory, teams per race, the
// cyclist-state rules and the Season's choice of raced stages.
#include "gamemanager/GameModes.h"
#include "gamemanager/tests/GM_Fixture.h"
#include <map>
#include <sstream>

namespace
{
// The schedules, one line per signal, slots in connection order.
const std::map<i32x, std::vector<std::string>> s_oExpected = {
    {GM2_MODE_Race,
     {"InitSignal: Find leader types/2, Inter season/1, Init forme/1", "InterSeasonSignal: Inter season/1, Init forme/1",
      "PrepareRaceSignal: Race roster/1",
      "PrepareStageSignal: Random weather/1, Prepare team for stage/1, Update cyclist race/2, Select equipment/1",
      "PreStageSignal: Update cyclist race/2, Classif/2", "PreStageRaceSignal: Update cyclist race/3, Classif/3",
      "EndStageSignal: Classif/1", "AfterEndStageSignal: Compute recuperation/2", "DaySignal: Update cyclist race/1"}},
    {GM2_MODE_Season,
     {"InitSignal: Find leader types/2, Inter season/1, Init forme/1, ProgramLeader/4",
      "InterSeasonSignal: Inter season/1, Init forme/1", "PrepareRaceSignal: Season roster/1",
      "PrepareStageSignal: Random weather/1, Prepare team for stage/1, Update cyclist race/2, Select equipment/1",
      "PreStageSignal: Update cyclist race/2, Classif/2", "PreStageRaceSignal: Update cyclist race/3, Classif/3",
      "EndStageSignal: Classif/1", "AfterEndStageSignal: Compute recuperation/2",
      "DaySignal: Injuries/1, Forme/1, Update cyclist race/1, ProgramLeader/1", "MonthTurn: ProgramLeader/2",
      "YearTurn: ProgramLeader/3"}},
    {GM2_MODE_Career,
     {"InitSignal: Inter season/1, Find leader types/2, RiderType/2, Init forme/1, Season inscription/3, Staff/4, Finance/5, "
      "ProgramLeader/4, Team manager/4",
      "SpareSignal: Sponsor/4",
      "InterSeasonSignal: Inter season/1, Team manager/3, Find leader types/2, RiderType/2, Init forme/1",
      "EndOfSeasonSignal: Classif/5", "PrepareRaceSignal: Final Inscription/1, Season roster/1",
      "PrepareStageSignal: Update cyclist race/2, Random weather/1, Prepare team for stage/1, Select equipment/1",
      "PreStageSignal: Update cyclist race/2, Classif/2", "PreStageRaceSignal: Update cyclist race/3, Classif/3, Team manager/5",
      "EndStageSignal: XP Young/1, Classif/1",
      "DaySignal: Injuries/1, Forme/1, Team manager/1, Season inscription/1, Update cyclist race/1, Compute recuperation/1, "
      "Training/1, Sponsor/1, Transfer/1, Transfer_IA/1, YoungSponsor/2, TrainingCamps/1, Scout/4, Staff/1, Finance/1, ProgramLeader/1",
      "WeekTurn: Staff/2, Finance/2, Classif/4",
      "MonthTurn: Team manager/2, Sponsor/2, Staff/3, Finance/3, RiderType/1, ProgramLeader/2",
      "YearTurn: Finance/4, Sponsor/3, Season inscription/2, ProgramLeader/3, Classif/6"}},
};

// Folds consecutive rows of the same signal into one line, so the result has the shape of
// s_oExpected. Rows of signal A with slots 1 and 2 followed by one row of signal B give two
// strings, "A: x/1, y/2" and "B: z/1".
std::vector<std::string> fn_aoRender(const std::vector<GM2_SScheduleRow> &_raoRows)
{
    std::vector<std::string> aoLines;
    // Starts at -1 so that the first row differs from it and opens a line; the else branch appends
    // to back(), which needs a line to exist.
    i32x iSignal = -1;
    for (const GM2_SScheduleRow &roRow : _raoRows)
    {
        const std::string oEntry = std::string(roRow.m_szProcess) + "/" + std::to_string(roRow.m_iSlot);
        if (roRow.m_iSignal != iSignal)
        {
            // A new group must have a strictly larger id than the one before, so a signal whose
            // rows are split by another signal's rows fails here too. The check does not stop the
            // rendering, and the caller's comparison still shows the full lists.
            EXPECT_GT(roRow.m_iSignal, iSignal) << "signals out of table order at " << oEntry;
            aoLines.push_back(std::string(GM2_fn_szSignalName(roRow.m_iSignal)) + ": " + oEntry);
            iSignal = roRow.m_iSignal;
        }
        else
            aoLines.back() += ", " + oEntry;
    }
    return aoLines;
}

// Spelled as in the schedule rows, without the slot, because the same strings are used to look the
// processes up. Team manager is left out since every mode has it.
const char *const s_aszCareerOnly[] = {"Finance", "Staff", "Sponsor", "YoungSponsor", "Scout", "Training", "XP Young", "TrainingCamps",
                                           "RiderType", "Transfer", "Transfer_IA"};

// Gives null when the manager is null or of another type. The manager stays owned by the
// unique_ptr, so the result must not outlive it.
GM2_CModeGameManager *fn_poMode(const std::unique_ptr<GM2_CAbstractGameManager> &_roManager)
{
    return dynamic_cast<GM2_CModeGameManager *>(_roManager.get());
}
} // namespace

// Checks each mode twice: the static schedule against the literal table, then the connections of a
// built manager against that schedule filtered by the processes it really holds.
TEST(GameModes, EverySignalOfEveryModeConnectsInTheScheduleOrder)
{
    std::map<i32x, std::vector<std::string>> oExpected = s_oExpected;
    std::vector<std::string> aoClassic = oExpected[GM2_MODE_Race];
    // Index 2 is the PrepareRaceSignal line of the Race list, the one line where both Classic
    // modes differ from Race. Inserting a line before it in s_oExpected means changing this index.
    aoClassic[2] = "PrepareRaceSignal: Classic roster/1";
    oExpected[GM2_MODE_Classic] = aoClassic;
    oExpected[GM2_MODE_Classic2] = aoClassic;
    for (const auto &[iKind, aoLines] : oExpected)
    {
        SCOPED_TRACE(iKind);
        EXPECT_EQ(fn_aoRender(GM2_fn_roGetSchedule(iKind)), aoLines);

        // The built mode connects exactly the rows whose process exists, in the same order.
        TestGM_CWorld oWorld(iKind);
        // The manager is built on the world declared just before it, and reverse destruction order
        // lets the manager go first. Keep the two declarations in this order.
        std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(iKind, oWorld.Get());
        // Fatal on purpose: the checks below dereference the cast pointer without testing it
        // again.
        ASSERT_NE(fn_poMode(poManager), nullptr);
        // One string per row, such as "DaySignal: Forme/1", not grouped by signal as in
        // fn_aoRender, to match the form of m_fn_roGetConnections.
        std::vector<std::string> aoConnectable;
        for (const GM2_SScheduleRow &roRow : GM2_fn_roGetSchedule(iKind))
            if (fn_poMode(poManager)->m_fn_poGetProcess(roRow.m_szProcess))
                aoConnectable.push_back(std::string(GM2_fn_szSignalName(roRow.m_iSignal)) + ": " + roRow.m_szProcess + "/" + std::to_string(roRow.m_iSlot));
        EXPECT_EQ(fn_poMode(poManager)->m_fn_roGetConnections(), aoConnectable);
        EXPECT_NE(fn_poMode(poManager)->m_fn_poGetProcess("Classif"), nullptr);
        // Every mode injures riders in races; only the Season and Career injure them day by day.
        EXPECT_NE(fn_poMode(poManager)->m_fn_poGetProcess("Injuries"), nullptr);
        EXPECT_NE(fn_poMode(poManager)->m_fn_poGetProcess("Inter season"), nullptr);
        // The team manager exists in every mode, the other economic, training and transfer
        // processes in the Career only.
        EXPECT_NE(fn_poMode(poManager)->m_fn_poGetProcess("Team manager"), nullptr);
        // Comparing the two booleans tests both directions at once: the process must be present in
        // Career and absent in every other mode.
        for (const char *szCareer : s_aszCareerOnly)
            EXPECT_EQ(fn_poMode(poManager)->m_fn_poGetProcess(szCareer) != nullptr, iKind == GM2_MODE_Career) << szCareer;
    }
    // Kinds 0 and 6 must give a null manager, even with no world to build on.
    EXPECT_EQ(GM2_fn_poCreateGameManager(0, nullptr), nullptr);
    EXPECT_EQ(GM2_fn_poCreateGameManager(6, nullptr), nullptr);
}

TEST(GameModes, JumpFlagAndSelectedFlagsAtConstruction)
{
    struct SCase
    {
        i32x m_iKind;
        // m_bJump is the expected jump-to-race-date answer; m_bCleared says whether construction
        // resets the flag set on row 11. Classic shows that they are independent: no jump, yet the
        // flag is cleared.
        bool m_bJump, m_bCleared;
    } const aCases[] = {{GM2_MODE_Career, false, false}, {GM2_MODE_Race, true, true}, {GM2_MODE_Classic, false, true},
                        {GM2_MODE_Classic2, false, true}, {GM2_MODE_Season, true, true}};
    for (const SCase &roCase : aCases)
    {
        SCOPED_TRACE(roCase.m_iKind);
        TestGM_CWorld oWorld(roCase.m_iKind);
        // Set to 1 before the manager is built, otherwise a constructor that clears the flag could
        // not be told from one that leaves it alone. The code joins table 0x95 and column 0x1B.
        oWorld.SetI(0x951B, 11, 1);
        std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(roCase.m_iKind, oWorld.Get());
        EXPECT_EQ(poManager->m_fn_bGetJumpToRaceDate(), roCase.m_bJump);
        EXPECT_EQ(oWorld.I(0x951B, 11), roCase.m_bCleared ? 0 : 1);
    }
}

TEST(GameModes, MaxTeamsIsTwentyExceptTheCareerRule)
{
    for (i32x iKind : {GM2_MODE_Race, GM2_MODE_Classic, GM2_MODE_Season, GM2_MODE_Career})
    {
        SCOPED_TRACE(iKind);
        TestGM_CWorld oWorld(iKind);
        // Adds race 84 as a flagged race, so that its 20 in Career shows the flag alone is not
        // enough to get 22.
        oWorld.Row(0x85, 84).i(0x01, 1).i(0x03, 1);
        std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(iKind, oWorld.Get());
        const bool bCareer = iKind == GM2_MODE_Career;
        // Race 1: flagged class; race 2: unflagged; race 84: flagged but fixed; 999: no race.
        EXPECT_EQ(poManager->FireGetMaxTeamForRace(1), bCareer ? 22 : 20);
        EXPECT_EQ(poManager->FireGetMaxTeamForRace(2), 20);
        EXPECT_EQ(poManager->FireGetMaxTeamForRace(84), 20);
        EXPECT_EQ(poManager->FireGetMaxTeamForRace(999), 20);
    }
}

// Read together, the cases give an order of precedence: prior state 5 stays, then a race gives 1,
// an injury with the flag clear 2, a camp 7, in Career points of zero or less 6, an injury with
// the flag set 4, and otherwise 3. The base rule knows only 5, 1 and 3.
TEST(GameModes, CyclistStateRules)
{
    // Rider: race, injury (0 none, 1 flag clear, 2 flag set), camp, race points, prior state;
    // then the base, season and career states.
    struct SCase
    {
        i32x m_iRace, m_iInjury, m_iCamp;
        f32x m_fPoints;
        i32x m_iPrior, m_iBase, m_iSeason, m_iCareer;
    } const aCases[] = {
        {1, 0, 0, 10.0f, 3, 1, 1, 1}, {1, 1, 1, 0.0f, 3, 1, 1, 1}, {0, 1, 1, 0.0f, 3, 3, 2, 2},
        {0, 2, 1, 0.0f, 3, 3, 7, 7},  {0, 2, 0, 0.0f, 3, 3, 4, 6}, {0, 2, 0, 5.0f, 3, 3, 4, 4},
        {0, 0, 0, 5.0f, 1, 3, 3, 3},  {0, 0, 0, -1.0f, 1, 3, 3, 6}, {0, 0, 1, 5.0f, 3, 3, 7, 7},
        {1, 0, 0, 5.0f, 5, 5, 5, 5},
    };
    for (i32x iKind : {GM2_MODE_Race, GM2_MODE_Season, GM2_MODE_Career})
    {
        SCOPED_TRACE(iKind);
        TestGM_CWorld oWorld(iKind);
        // Injury rows 1 and 2 differ in column 0x06, which is the flag that the values 1 and 2 of
        // m_iInjury stand for.
        oWorld.Row(0x1C, 1).i(0x06, 0);
        oWorld.Row(0x1C, 2).i(0x06, 1);
        for (size_t i = 0; i < std::size(aCases); i++)
        {
            const SCase &c = aCases[i];
            // Each case gets its own rider, 100 for case 0 up to 109 for case 9. Column 0x33
            // starts at 9 so that a later 0 can only come from the update.
            oWorld.Row(0x11, i32x(100 + i)).i(0x01, c.m_iRace).i(0x0C, c.m_iInjury).i(0x72, c.m_iCamp).f(0x58, c.m_fPoints).i(0x0A, c.m_iPrior).i(0x33, 9);
        }
        // Stops if the fixture counted a failure during setup, since the states checked below
        // would then prove nothing.
        ASSERT_EQ(oWorld.m_iFailures, 0);
        std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(iKind, oWorld.Get());
        // A single call updates all ten riders, so the cases must not depend on each other.
        poManager->FireUpdateCyclistState();
        for (size_t i = 0; i < std::size(aCases); i++)
        {
            const SCase &c = aCases[i];
            const i32x iWanted = iKind == GM2_MODE_Race ? c.m_iBase : iKind == GM2_MODE_Season ? c.m_iSeason : c.m_iCareer;
            EXPECT_EQ(oWorld.I(0x110A, i32x(100 + i)), iWanted) << "case " << i;
            // Column 0x33 is cleared for the uninjured by the season and career rules only.
            if (c.m_iPrior != 5)
            {
                // Case 6 is uninjured, so its 9 becomes 0 in Season and Career but stays in Race;
                // case 4 has injury 2 and keeps 9 in all three modes.
                EXPECT_EQ(oWorld.I(0x1133, i32x(100 + i)), iKind != GM2_MODE_Race && c.m_iInjury == 0 ? 0 : 9) << "case " << i;
            }
        }
    }
}

TEST(GameModes, SeasonNeverRacesAStageOfAnUnflaggedClass)
{
    for (i32x iKind : {GM2_MODE_Season, GM2_MODE_Career})
    {
        SCOPED_TRACE(iKind);
        TestGM_CWorld oWorld(iKind);
        std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(iKind, oWorld.Get());
        // Called before any question about stages, so that playability and the current stage are
        // asked of a built structure.
        poManager->m_fn_vBuildRaceStructure();
        // Stage 21 belongs to race 2, whose class 2 has the flag clear.
        EXPECT_EQ(poManager->m_fn_bIsStagePlayable(21), iKind == GM2_MODE_Career);
        EXPECT_TRUE(poManager->m_fn_bIsStagePlayable(11));
        std::vector<i32x> aiVisited;
        // Ends when the state reads 1; the limit of ten stages keeps a season that never finishes
        // from hanging the test.
        for (i32x n = 0; n < 10 && oWorld.State(0x360B) != 1; n++)
        {
            // Read before m_fn_vEndStage, which moves the manager on to the next stage.
            const i32x iStage = poManager->GetCurrentStageID();
            if (iKind == GM2_MODE_Season)
            {
                EXPECT_NE(iStage, 21);
            }
            aiVisited.push_back(iStage);
            poManager->m_fn_vEndStage(nullptr, 0, nullptr);
        }
        // The exact list shows that Season passes over 21 and still reaches 31 instead of stopping
        // there. For Career it is enough that 21 is visited at some point; order and other stages
        // are left open.
        if (iKind == GM2_MODE_Season)
            EXPECT_EQ(aiVisited, (std::vector<i32x>{11, 12, 13, 31}));
        else
            EXPECT_NE(std::find(aiVisited.begin(), aiVisited.end(), 21), aiVisited.end());
    }
}
