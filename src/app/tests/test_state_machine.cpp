// The game state machine: the whole 36 x 38 table against a transcription of its own, the hooks
// around a change of state, refused and same-state actions, the mirror of the state in the game
// database, the work of actions 2 and 7, and the preload on entering state 28.
#include "app/tests/GameObjectFixture.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <filesystem>
#include "basic/Assert.h"
#include "basic/RegSignal.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Debug.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstring>
#include <map>
#include <sstream>

namespace
{
// State: action>next ... ; every state also takes 2>2, 7>6 and 19>26 (added by the reader).
const char *const s_szTable = R"(
1: 1>4 12>18 30>29
4: 4>9 14>6 37>11
6: 3>8 4>9 8>7 14>6
7: 14>6
8: 5>11 16>6 20>11 21>11 22>11 23>11 24>11
9: 5>11 16>6 18>21 20>11 21>11 22>11 23>11 24>11 28>28 33>18 35>25
11: 9>13 10>15 11>19 12>18 13>14 16>6 27>30 30>29 33>18 36>18
12: 14>21 15>17 33>18
13: 14>21 15>17 16>6 17>12
14: 14>21 15>17 16>6 17>12
15: 14>16 16>6
16: 14>21 15>17 16>15 17>12 33>18
17: 15>18
18: 18>21 28>28 33>18 35>25
19: 14>20 16>6
20: 16>19 18>21
21: 16>20 28>28 29>29 33>18 35>25
25: 25>25 27>30 35>25
27: 27>30 32>29
28: 25>25 26>27 27>30 28>28 31>29 35>25
29: 26>27 27>30 28>28 31>29 33>18
30: 26>27 28>28 31>29
)";

// Maps each (state, action) pair to its next state, and a pair that is absent stands for a refused
// action. The row "1: 1>4 12>18 30>29" becomes {1,1}=4, {1,12}=18 and {1,30}=29. With three shared
// edges for each of 36 states (108) and 90 edges from the rows, the map holds 198 entries.
std::map<std::pair<int, int>, int> fn_oReadTable()
{
    std::map<std::pair<int, int>, int> oTable;
    for (int s = 0; s < 36; s++)
    {
        // These edges also apply to the states they lead to, so state 2 with action 2 and state 6
        // with action 7 are accepted actions that change nothing. No row repeats actions 2, 7 or
        // 19, so nothing written here is overwritten below.
        oTable[{s, 2}] = 2;
        oTable[{s, 7}] = 6;
        oTable[{s, 19}] = 26;
    }
    std::istringstream oLines(s_szTable);
    std::string oLine;
    while (std::getline(oLines, oLine))
    {
        // The raw string opens with a line break, so the first line read is empty and names no
        // state.
        if (oLine.empty())
            continue;
        std::istringstream oWords(oLine);
        int iState = 0;
        char cColon = 0;
        // Reading the number stops at the colon, which the char then takes, leaving only the edges
        // in the stream.
        oWords >> iState >> cColon;
        std::string oEdge;
        // Each edge is cut at its '>': in "14>21" the sign is at position 2, so the key is action
        // 14 and the value is state 21.
        while (oWords >> oEdge)
            oTable[{iState, std::stoi(oEdge.substr(0, oEdge.find('>')))}] = std::stoi(oEdge.substr(oEdge.find('>') + 1));
    }
    return oTable;
}

// The game manager's database as the registry answers it.
class CGameManagerDatabase
{
public:
    // The database pointer is copied and not owned. A later change of the global database pointers
    // does not alter what this object answers.
    explicit CGameManagerDatabase(DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase)
    {
        m_oSlot.Bind0(this, &CGameManagerDatabase::m_fn_poGet, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oSlot, true);
    }

private:
    DBS_CDatabase *m_fn_poGet() { return m_poDatabase; }
    DBS_CDatabase *m_poDatabase;
    RegSlot(GetGameManagerDB) m_oSlot;
};
} // namespace

using StateMachine = App_CGameObjectTest;

// Asks the game for every pair in range, refused ones included, so an extra edge in the game fails
// just as a missing one does.
TEST_F(StateMachine, TheWholeTableMatchesItsTranscription)
{
    const auto oTable = fn_oReadTable();
    i32x iAccepted = 0;
    for (i32x s = 0; s < VELKRAST_C_iNumStates; s++)
        for (i32x a = 0; a < VELKRAST_C_iNumActions; a++)
        {
            const auto it = oTable.find({s, a});
            const i32x iExpected = it == oTable.end() ? VELKRAST_C_iRefused : it->second;
            EXPECT_EQ(m_poGame->m_fn_iGetTransition(s, a), iExpected) << "state " << s << " action " << a;
            iAccepted += iExpected != VELKRAST_C_iRefused;
        }
    // Catches a transcribed edge that the loops never look up. A row for a state past the last
    // one, for example, would leave the count short of the map's size.
    EXPECT_EQ(iAccepted, i32x(oTable.size()));
    // Action 38 is the first past the end of the table and -1 the last before it; both must be
    // refused without reading outside the table.
    for (i32x a : {-1, 38, 1000})
        EXPECT_EQ(m_poGame->m_fn_iGetTransition(1, a), VELKRAST_C_iRefused);
}

TEST_F(StateMachine, AcceptedActionCallsTheHooksInOrder)
{
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 1);
    // State 1 takes action 1 to state 4. The leave hook gets the old state, the enter hook the new
    // one, and the action hook comes last with the action's number.
    m_poGame->DoAction(1);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 4);
    EXPECT_EQ(m_fn_oTakeTrace(), (std::vector<std::string>{"script GameManager_FireStateLeave(1)", "script GameManager_FireStateEnter(4)",
                                                          "script GameManager_FireDoAction(1)"}));
}

TEST_F(StateMachine, RefusedAndOutOfRangeActionsAreSilent)
{
    // Action 1 only in state 1; 3 and 25 nowhere near state 4; the rest outside 0 to 37.
    for (i32x a : {1, 3, 25, -1, 38, 0x7FFFFFFF})
    {
        // The state is set anew for each action, so one that was wrongly accepted cannot shift the
        // start of the next.
        m_poGame->m_fn_vSetState(4);
        m_poGame->DoAction(a);
        EXPECT_EQ(m_poGame->m_fn_iGetState(), 4) << a;
    }
    // One check covers all six rounds, and it also shows that setting the state directly calls no
    // hook.
    EXPECT_TRUE(m_fn_oTakeTrace().empty());
}

// The table holds 25>25, so the action is accepted although the state stays. The leave and enter
// hooks must then be left out, while the state is still written to the database.
TEST_F(StateMachine, SameStateActionOnlyFiresTheActionHookAndMirrorsTheState)
{
    DBS_CDatabaseData *poGame = g_poServerDatabase;
    m_fn_vLoadGameDatabase(poGame);
    CGameManagerDatabase oProvider(poGame);
    DBS_CAccessor oState(poGame, 0x361B);
    ASSERT_GT(oState.GetNumRows(), 0);
    // The cell is cleared first, so the 25 read further down cannot be a value that came with the
    // loaded database.
    oState.iSet(EROW_Index, 0, 0);
    m_poGame->m_fn_vSetState(25);
    m_poGame->DoAction(25);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 25);
    EXPECT_EQ(m_fn_oTakeTrace(), std::vector<std::string>{"script GameManager_FireDoAction(25)"});
    EXPECT_EQ(oState.iGet(EROW_Index, 0), 25);
    // A change of state is mirrored too.
    m_poGame->DoAction(27);
    EXPECT_EQ(oState.iGet(EROW_Index, 0), 30);
}

TEST_F(StateMachine, QuitEmptiesAndForgetsTheGameDatabases)
{
    // Action 2 sets both globals to null, so the pointers are kept here to look at the databases
    // afterwards. They must be emptied but still exist, as their table counts are read.
    DBS_CDatabaseData *poServer = g_poServerDatabase, *poClient = g_poClientDatabase;
    m_fn_vLoadGameDatabase(poServer);
    m_fn_vLoadGameDatabase(poClient);
    m_poGame->m_fn_vSetState(9);
    m_poGame->DoAction(2);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 2);
    EXPECT_EQ(g_poServerDatabase, nullptr);
    EXPECT_EQ(g_poClientDatabase, nullptr);
    EXPECT_EQ(poServer->GetNumTables(), 0);
    EXPECT_EQ(poClient->GetNumTables(), 0);
    // Nothing left to empty: a second quit from state 2 stays silent in its work.
    m_poGame->DoAction(2);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 2);
}

TEST_F(StateMachine, BackToMenusFromAnyStateAndOnlyHooksInStateSix)
{
    m_fn_vLoadGameDatabase(g_poServerDatabase);
    // State 6 leads to itself on action 7, so only the action hook runs and the database stays.
    // From state 21 the same action is a real change and drops it.
    m_poGame->m_fn_vSetState(6);
    m_poGame->DoAction(7);
    EXPECT_EQ(m_fn_oTakeTrace(), std::vector<std::string>{"script GameManager_FireDoAction(7)"});
    EXPECT_NE(g_poServerDatabase, nullptr) << "no work without a change of state";
    m_poGame->m_fn_vSetState(21);
    m_poGame->DoAction(7);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 6);
    EXPECT_EQ(g_poServerDatabase, nullptr);
}

TEST_F(StateMachine, DebugCareerStartWithoutAGameManagerDoesNoWork)
{
    std::vector<std::string> oLog;
    // The hook holds a reference to the local log, so it has to be removed before this test
    // returns. A null text is stored as an empty string, since a std::string cannot be built from
    // null.
    Plat_fn_vSetDebugOutputHook([&](const char *_szText) { oLog.push_back(_szText ? _szText : ""); });
    m_poGame->m_fn_vSetState(21);
    m_poGame->DoAction(29);
    Plat_fn_vSetDebugOutputHook(nullptr);
    // The change from 21 to 29 goes through even though the action's work is skipped for want of a
    // manager.
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 29);
    bool bLogged = false;
    for (const std::string &roLine : oLog)
        bLogged = bLogged || roLine.find("action 29 without a game manager") != std::string::npos;
    EXPECT_TRUE(bLogged);
    EXPECT_EQ(m_poGame->m_fn_poGetGameManager(), nullptr);
}

TEST_F(StateMachine, EnteringStateTwentyEightPreloadsTheClientStageUnlessSwitchedOff)
{
    std::error_code oError;
    std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/ZV_Stages", m_oFolder.m_fn_oPath("ZV_Stages"), std::filesystem::copy_options::recursive,
                          oError);
    ASSERT_FALSE(oError);
    m_fn_vLoadGameDatabase(g_poClientDatabase);
    // The value in row 0 of one table is written as the current stage, then used as a key, not a
    // row number, to find the stage's file name.
    const i32x iStage = DBS_CAccessor(g_poClientDatabase, 0x9500).iGet(EROW_Index, 0);
    DBS_CAccessor(g_poClientDatabase, 0x3604).iSet(EROW_Index, 0, iStage);
    const char *szFile = DBS_CAccessor(g_poClientDatabase, 0x9529).szGet(EROW_Key, iStage);
    // Has to stop the test on null, because the name is appended to a string in the next
    // statement.
    ASSERT_NE(szFile, nullptr);
    const std::string oExpected = std::string("preload ./ZV_Stages/") + szFile;
    auto fn_bPreloaded = [&]() {
        for (const std::string &roLine : m_fn_oTakeTrace())
            if (roLine == oExpected)
                return true;
        return false;
    };
    const char *szOff = "<StageBuilder><debug no_preload=\"1\"/></StageBuilder>";
    fn_vReadStageBuilderConfigText(szOff, std::strlen(szOff));
    m_poGame->m_fn_vSetState(9);
    m_poGame->DoAction(28);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 28);
    EXPECT_FALSE(fn_bPreloaded());
    const char *szOn = "<StageBuilder><generate city=\"1\"/><debug no_preload=\"0\"/></StageBuilder>";
    fn_vReadStageBuilderConfigText(szOn, std::strlen(szOn));
    // The state goes back to 9 because action 28 in state 28 is a same-state action, and the
    // preload belongs to entering the state.
    m_poGame->m_fn_vSetState(9);
    m_poGame->DoAction(28);
    // Kept aside because the lambda below takes the trace, and the kit's line is looked for after
    // that.
    const std::vector<std::string> oTrace = m_oTrace;
    EXPECT_TRUE(fn_bPreloaded());
    // The stage's bloc kit is loaded with it (its city and village banks, in the background).
    StageData *poStage = fn_poGetStageData(nullptr);
    ASSERT_NE(poStage, nullptr);
    ASSERT_FALSE(poStage->m_szKit.IsEmpty()) << "the sample stage names its kit";
    EXPECT_NE(std::find(oTrace.begin(), oTrace.end(), std::string("preload kit ") + poStage->m_szKit.c_str()), oTrace.end());
    EXPECT_STREQ(BlocManager::s_fn_szGetKitName(), poStage->m_szKit.c_str());
    EXPECT_NE(BlocManager::s_fn_poGetKitStream(0), nullptr);
    // The configuration is read by a free function and outlasts this test, so city generation is
    // switched off again.
    const char *szDefault = "<StageBuilder><generate city=\"0\"/></StageBuilder>";
    fn_vReadStageBuilderConfigText(szDefault, std::strlen(szDefault));
}

TEST_F(StateMachine, GameManagersByKindAndTheScriptLibrarysOwner)
{
    m_fn_vLoadGameDatabase(g_poServerDatabase);
    struct SCase
    {
        i32x m_iKind;
        bool m_bCreated;
    };
    for (const SCase &roCase : {SCase{0, false}, SCase{1, true}, SCase{2, true}, SCase{3, true}, SCase{4, true}, SCase{5, true}, SCase{6, false}})
    {
        // Deleting first means that a manager found afterwards was made for this kind and is not
        // left from the previous round. Kinds 1 to 5 give a manager; 0 and 6 give none.
        m_poGame->m_fn_vDeleteGameManager();
        m_poGame->m_fn_vCreateGameManagerOfKind(roCase.m_iKind);
        EXPECT_EQ(m_poGame->m_fn_poGetGameManager() != nullptr, roCase.m_bCreated) << roCase.m_iKind;
    }
    // A second manager replaces the first, with the assertion.
    m_poGame->m_fn_vCreateGameManagerOfKind(1);
    fn_vAssertResetSites();
    // The count is compared as a difference, so reports from earlier tests do not matter.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    m_poGame->m_fn_vCreateGameManagerOfKind(4);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    EXPECT_NE(m_poGame->m_fn_poGetGameManager(), nullptr);

    // The script library reaches the state machine and the client database through its owner.
    GameManager_Library oLibrary(nullptr);
    oLibrary.m_fn_vSetOwner(m_poGame);
    Net_CArgument oArg, oResult;
    // Nothing above has moved the state machine, so it is still in state 1, where action 1 leads
    // to state 4.
    oArg.Set_i32Value(1);
    EXPECT_TRUE(oLibrary.m_fn_bCall("GameManager_DoAction", 1, &oArg, &oResult));
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 4);
    // Handle -1 leaves the client database in place, whereas handle 2 makes the client pointer
    // refer to the server's database.
    EXPECT_EQ(m_poGame->m_fn_iSetClientDatabaseHandle(-1), -1);
    EXPECT_NE(g_poClientDatabase, nullptr);
    EXPECT_EQ(m_poGame->m_fn_iSetClientDatabaseHandle(2), 2);
    EXPECT_EQ(g_poClientDatabase, g_poServerDatabase);
}
