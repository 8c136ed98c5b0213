// The game-manager script library: its 78 bound names, a script driving a Season on the sample
// world as the same native calls do, the registry functions it fires, its edge cases and the
// neutral answers where the game object has nothing to offer.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Manager.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/GameManager_Library.h"
#include "gamemanager/GameModes.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Path.h"
#include "platform/Plat_Random.h"
#include "tools/worldgen/WG_World.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The library's names as the game binds them, in order.
const char *const s_a78_szNames[] = {
    "GameManager_DoAction", "GameManager_GetMachineState", "GameManager_ResetDatabaseServer",
    "GameManager_CreateDatabaseServer", "isZvm5Beta", "GameManager_ForceDebugTxTPrint",
    "GameManager_SetCyclistStatut", "GameManager_ValidCyclistsStatut", "GameManager_GetAnswerCyclistForme",
    "GameManager_ProcessSecondAnswerCyclistForme", "GameManager_GiveWarningToCyclist",
    "GameManager_FillWantedRaceProgramForNextMonth", "GameManager_MakeOfferYoungSponsor", "GameManager_SetCursor",
    "GameManager_CanDisplayJournal", "GameManager_CreateMenuServer", "GameManager_DestroyMenuServer",
    "GameManager_InitDB", "GameManager_DebugCareer", "Options_PushOptions", "Options_PopOptions",
    "Options_SyncOptionsFromDB", "Options_ChooseOptions", "Zvm5_BuildProfileTexture", "Zvm5_TakeScreenShot",
    "Zvm5_PlayVideo", "Zvm5_HasVideoEnded", "Zvm5_StopVideo", "ProgressLoop", "Zvm5_UpdateDatabaseClient",
    "IsStageDay", "PrepareStage", "DayTurn", "GameManager_IsCyclistHaveAlreadyConcludedNegociation",
    "GameManager_Init", "GameManager_SetStartingDate", "GameManager_UpdateFirstAndLastStage",
    "GameManager_SelectRace", "GameManager_SelectStage", "GameManager_InviteTeams",
    "GameManager_GetJournalTitleFormated", "GameManager_GetCyclistSalaireFromBMSC", "GameManager_GetCyclistSignNow",
    "GameManager_IsCyclistGotAContractForNextYear", "GameManager_GetTeamCyclistGotANewContractForNextYear",
    "GameManager_GetTeamSumWages", "GameManager_ChangeInvitationState", "GameManager_IsValidSprintClassif",
    "GameManager_GetSprintBonusValue", "GameManager_GetNumSprints", "GameManager_GetSprintType",
    "GameManager_GetSprintName", "GameManager_GetSprintPos", "GameManager_GetScoutAreaLength",
    "GameManager_SendScoutToTeam", "GameManager_SendScoutToArea", "GameManager_AskingForSecondarySponsor",
    "GameManager_SignASponsorWithTeam", "GameManager_ExportLastResults", "GameManager_Exit", "GetGameVersion",
    "GameManager_AdjustDayOfFormPeak", "IsLadder", "GetGameServerState", "GetCurrentRaceID", "GetCurrentStageID",
    "GameManager_GetTransportCharges", "GameManager_SetFavorisForStage", "GameManager_SelectLadderTeams",
    "GameManager_MakeLadderDB", "GameManager_CheckMD5Ladder", "GameManager_GetNumTrainingPointsForLevels",
    "GameManager_SendStartGameToPlayDock", "GameManager_InitCustomTour", "GameManager_LoadCustomRace",
    "GameManager_SaveCustomRace", "GameManager_LoadAllCustomTourXMLInLocalDB",
    "GameManager_LoadAllCustomTourXMLInServerDB"};

// A game object for the tests: the program's databases, a game manager of the mode given
// first to "GameManager_CreateMenuServer", and a trace of what the library asked.
class TestOwner : public GameManager_IOwner
{
public:
    // The path is relative, so an owner has to be created while the sample world is the current
    // folder, as LibraryTest::SetUp arranges.
    TestOwner() : m_oDatabases(nullptr) { m_oDatabases.CreateNamedDatabases("database/local.cdb"); }
    // Drops the manager while every other member is still alive, before the members go in reverse
    // order of declaration.
    ~TestOwner() override { m_poManager.reset(); }

    void m_fn_vDoAction(i32x _iAction) override { Trace("DoAction " + std::to_string(_iAction)); }
    i32x m_fn_iGetMachineState() override { return 9; }
    GM2_CAbstractGameManager *m_fn_poGetGameManager() override { return m_poManager.get(); }
    // Stands in for the program's creation of a game manager. The call is traced even when there
    // is no server database, but then no manager is made and m_fn_poGetGameManager goes on
    // returning what it had.
    void m_fn_vCreateGameManager(const char *_szDatabase, const char *_szName, i32x _iA, i32x, i32x, i32x) override
    {
        Trace(std::string("CreateGameManager ") + _szDatabase + " " + _szName);
        if (!m_poServer)
            return;
        // The mode is written into the first row before the manager is created, so the database it
        // receives already carries the mode.
        DBS_CAccessor(m_poServer, 0x3601).iSet(EROW_Index, 0, _iA);
        m_poManager = GM2_fn_poCreateGameManager(_iA, m_poServer);
    }
    void m_fn_vDeleteGameManager() override { m_poManager.reset(); }
    bool m_fn_bHasRaceServer() override { return false; }
    DBS_CManager *m_fn_poGetDatabaseManager() override { return &m_oDatabases; }
    // This and the client getter return references to the pointers, which lets the library set and
    // clear them in the owner. The tests rely on it when they look for nullptr after a reset.
    DBS_CDatabaseData *&m_fn_rpoServerDB() override { return m_poServer; }
    DBS_CDatabaseData *&m_fn_rpoClientDB() override { return m_poClient; }
    DBS_CDatabaseData *m_fn_poGetLocalDB() override
    {
        return m_oDatabases.GetDatabaseData(m_oDatabases.FindDatabase(DBS_DATABASE_LOCAL));
    }
    VM_CParser *m_fn_poGetParser() override { return m_poParser; }
    // Looks the index up in m_oDatabases and leaves a trace line, so a change of client database
    // shows when the traces of two runs are compared.
    void m_fn_vSetClientDatabase(i32x _iIndex) override
    {
        m_poClient = m_oDatabases.GetDatabaseData(_iIndex);
        Trace("SetClientDatabase " + std::to_string(_iIndex));
    }
    i32x m_fn_iGetJournalPictureState() override { return m_iJournal; }
    i32x m_fn_iBuildProfileTexture(const char *_szStage, i32x _iValue) override
    {
        Trace(std::string("BuildProfileTexture ") + _szStage + " " + std::to_string(_iValue));
        return 0;
    }
    void m_fn_vRequestScreenShot() override { Trace("ScreenShot"); }
    CBonusSprint *m_fn_poGetBonusSprint() override { return &m_oBonus; }
    void m_fn_vSetCursor(const char *_szName) override { Trace(std::string("Cursor ") + _szName); }
    // Plays one frame. While m_poLibrary is null it only traces; once a test sets it, the frame
    // calls ProgressLoop from inside ProgressLoop. Without a guard in the library this would
    // recurse without end, with it the trace shows a single "Loop".
    void m_fn_vRunLoopOnce() override
    {
        Trace("Loop");
        // A handler of the frame that calls the library again must not start another frame.
        if (m_poLibrary)
        {
            Net_CArgument oResult;
            m_poLibrary->m_fn_bCall("ProgressLoop", 0, nullptr, &oResult);
        }
    }
    void m_fn_vExit() override { Trace("Exit"); }
    void m_fn_vInitOptionsOnFirstRun() override { Trace("InitOptions"); }
    void m_fn_vDebugCareer(i32x _iA, i32x _iB, i32x _iC) override
    {
        Trace("DebugCareer " + std::to_string(_iA) + " " + std::to_string(_iB) + " " + std::to_string(_iC));
    }
    bool m_fn_bSendStartGameToPlayDock() override
    {
        Trace("StartGame");
        return true;
    }
    std::string m_fn_szGetStageFilePath(i32x _iStage) override { return "ZV_Stages/" + std::to_string(_iStage); }
    // Answers with m_bStageFileGood whatever path and digest come in, and traces both so that a
    // test can see which file the library asked about.
    bool m_fn_bCheckStageFile(const char *_szPath, const char *_szDigest) override
    {
        Trace(std::string("CheckStageFile ") + _szPath + " " + _szDigest);
        return m_bStageFileGood;
    }

    void Trace(const std::string &_roLine) { m_aoTrace.push_back(_roLine); }

    // Declared before the raw database pointers and the manager, and so destroyed after them. The
    // owner never deletes m_poServer or m_poClient itself.
    DBS_CManager m_oDatabases;
    DBS_CDatabaseData *m_poServer = nullptr, *m_poClient = nullptr;
    std::unique_ptr<GM2_CAbstractGameManager> m_poManager;
    VM_CParser *m_poParser = nullptr;
    GameManager_Library *m_poLibrary = nullptr;
    CBonusSprint m_oBonus;
    i32x m_iJournal = 0;
    bool m_bStageFileGood = true;
    std::vector<std::string> m_aoTrace;
};

// Int, Float and Text each set the type of the argument together with its value, so a braced list
// handed to Call can mix types as a script call would.
Net_CArgument Int(i32x _iValue)
{
    Net_CArgument o;
    o.Set_i32Value(_iValue);
    return o;
}
Net_CArgument Float(f32x _fValue)
{
    Net_CArgument o;
    o.Set_f32Value(_fValue);
    return o;
}
Net_CArgument Text(const char *_szValue)
{
    Net_CArgument o;
    o.Set_szValue(_szValue);
    return o;
}

// The sample world written into a temporary folder that is the current folder.
class LibraryTest : public testing::Test
{
protected:
    // Each test gets its own freshly written world. The old folder is read before the change of
    // folder because TearDown needs it, and a failed ASSERT here keeps the test body from running
    // in the wrong place.
    void SetUp() override
    {
        ASSERT_TRUE(getcwd(m_a_cOld, sizeof(m_a_cOld)) != nullptr);
        std::string oError;
        m_oWorld = m_oFolder.m_fn_oPath("world");
        // The fixed default seed gives each test the same sample world.
        ASSERT_TRUE(WG_fn_bWriteWorld(m_oWorld.c_str(), WG_DEFAULT_SEED, oError)) << oError;
        ASSERT_EQ(chdir(m_oWorld.c_str()), 0);
        fn_vAssertResetSites();
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time m_oFolder goes, and the next test starts from the original folder.
    void TearDown() override { EXPECT_EQ(chdir(m_a_cOld), 0); }

    // Calls a native by name and fails the test if the library does not know it. Each call gets a
    // new, empty result, because the library reports a result that already holds another type.
    Net_CArgument Call(GameManager_Library &_roLibrary, const char *_szName, std::vector<Net_CArgument> _aoArgs = {})
    {
        Net_CArgument oResult;
        EXPECT_TRUE(_roLibrary.m_fn_bCall(_szName, (ui32x)_aoArgs.size(), _aoArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // Runs _rfn and returns how many assertion reports it caused. The sites are reset first so
    // that earlier reports do not influence the count, and the counter is compared by difference
    // because it is not set back to zero.
    ui32x Reports(const std::function<void()> &_rfn)
    {
        fn_vAssertResetSites();
        ui32x uiBefore = fn_uiAssertGetReportCount();
        _rfn();
        return fn_uiAssertGetReportCount() - uiBefore;
    }

    Test_CTempFolder m_oFolder;
    std::string m_oWorld;
    char m_a_cOld[4096];
};
} // namespace

// Checks the table in two ways: by index against the list above, and by linking a script that
// declares each name. A name that is renamed, moved or dropped fails the first, one that cannot be
// bound fails the second.
TEST(GameManagerLibrary, BindsItsSeventyEightNamesInOrder)
{
    ASSERT_EQ(GameManager_Library::s_fn_iGetNumFunctions(), 78);
    for (i32x i = 0; i < 78; i++)
        EXPECT_STREQ(GameManager_Library::s_fn_szGetFunctionName(i), s_a78_szNames[i]) << i;
    // Index 78 is the first one past the end and must give nullptr, not a neighbouring entry.
    EXPECT_EQ(GameManager_Library::s_fn_szGetFunctionName(78), nullptr);

    // A script declaring all of them as external links every one.
    std::string oSource;
    // Each name is declared without parameters and as returning i32x, whatever its real signature
    // is. The check is therefore about names only and says nothing of argument types.
    for (const char *szName : s_a78_szNames)
        oSource += std::string("extern func i32x ") + szName + "();\n";
    oSource += "export func i32x Version() { return 0; }\n";
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x10000, 0x10000, 0x4000);
    ASSERT_TRUE(oParser.m_fn_bCompileText("names.cnd", oSource.data(), oSource.size())) << oParser.m_fn_szGetLastError();
    fn_vAssertResetSites();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    // Constructing the library with a parser is what binds the external functions, so the script
    // has to be compiled before this line.
    GameManager_Library oLibrary(&oParser);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore); // no "function %s not found"
}

TEST_F(LibraryTest, EdgeCasesOfTheTable)
{
    TestOwner oOwner;
    GameManager_Library oLibrary(nullptr);
    oLibrary.m_fn_vSetOwner(&oOwner);

    // The server database: created once; the second call answers 0 and keeps the first.
    i32x iFirst = Call(oLibrary, "GameManager_CreateDatabaseServer").Get_i32Value();
    // A created database answers a positive index, which keeps it apart from the 0 of a refused
    // call. The same index is handed to Zvm5_UpdateDatabaseClient below.
    EXPECT_GT(iFirst, 0);
    DBS_CDatabaseData *poFirst = oOwner.m_poServer;
    EXPECT_EQ(Reports([&] { EXPECT_EQ(Call(oLibrary, "GameManager_CreateDatabaseServer").Get_i32Value(), 0); }), 1u);
    EXPECT_EQ(oOwner.m_poServer, poFirst);
    // A client database pointing at the server database goes with it, never left dangling.
    Call(oLibrary, "Zvm5_UpdateDatabaseClient", {Int(iFirst)});
    EXPECT_EQ(oOwner.m_poClient, poFirst);
    Call(oLibrary, "GameManager_ResetDatabaseServer");
    EXPECT_EQ(oOwner.m_poServer, nullptr);
    EXPECT_EQ(oOwner.m_poClient, nullptr);
    // Pointing the client at the server database left a line in the trace. It is dropped here
    // because the whole trace is compared at the end of the test.
    oOwner.m_aoTrace.clear();

    EXPECT_STREQ(Call(oLibrary, "GetGameVersion").m_fn_szPeekText(), "1.5R");
    Call(oLibrary, "Zvm5_PlayVideo", {Text("intro.bik")});
    // The video counts as ended right after it was asked for, so a script that waits for its end
    // goes on at once.
    EXPECT_EQ(Call(oLibrary, "Zvm5_HasVideoEnded").Get_i32Value(), 1);
    EXPECT_EQ(Call(oLibrary, "isZvm5Beta").Get_i32Value(), 0);
    EXPECT_EQ(Call(oLibrary, "GameManager_GetMachineState").Get_i32Value(), 9);
    // Picture state 1 is not enough to show the journal; of the two states tried, only 2 gives 1.
    oOwner.m_iJournal = 1;
    EXPECT_EQ(Call(oLibrary, "GameManager_CanDisplayJournal").Get_i32Value(), 0);
    oOwner.m_iJournal = 2;
    EXPECT_EQ(Call(oLibrary, "GameManager_CanDisplayJournal").Get_i32Value(), 1);
    EXPECT_EQ(Call(oLibrary, "GameManager_CheckMD5Ladder", {Int(3)}).Get_i32Value(), 1); // not a ladder game

    // A name nothing provides answers 0.
    EXPECT_EQ(Call(oLibrary, "GameManager_IsCyclistHaveAlreadyConcludedNegociation", {Int(5)}).Get_i32Value(), 0);
    // The neutral answer has the type of the native: a float 0 here, an integer 0 for the query
    // above.
    EXPECT_EQ(Call(oLibrary, "GameManager_GetTeamSumWages", {Int(5)}).Get_f32Value(), 0.0f);

    // Owner calls pass their arguments on.
    Call(oLibrary, "GameManager_DoAction", {Int(16)});
    Call(oLibrary, "GameManager_SetCursor", {Text("Hand")});
    Call(oLibrary, "GameManager_DebugCareer", {Int(1), Int(2), Int(3)});
    Call(oLibrary, "Zvm5_BuildProfileTexture", {Text("stage.xml"), Int(4)});
    Call(oLibrary, "Zvm5_TakeScreenShot");
    Call(oLibrary, "Options_ChooseOptions");
    Call(oLibrary, "GameManager_SendStartGameToPlayDock");
    Call(oLibrary, "GameManager_Exit");
    // A frame's own handler calling ProgressLoop again does nothing: frames never nest.
    oOwner.m_poLibrary = &oLibrary;
    Call(oLibrary, "ProgressLoop");
    // The exact comparison also proves what is absent: the video and the ladder check asked
    // nothing of the owner, and the nested ProgressLoop added no second "Loop".
    EXPECT_EQ(oOwner.m_aoTrace,
              (std::vector<std::string>{"DoAction 16", "Cursor Hand", "DebugCareer 1 2 3", "BuildProfileTexture stage.xml 4",
                                        "ScreenShot", "InitOptions", "StartGame", "Exit", "Loop"}));

    // A result argument already holding another type is reported before it is overwritten.
    Net_CArgument oResult = Text("x");
    EXPECT_EQ(Reports([&] { oLibrary.m_fn_bCall("isZvm5Beta", 0, nullptr, &oResult); }), 1u);
    // The report does not stop the call: the text "x" has been replaced by the integer answer.
    EXPECT_EQ(oResult.Get_i32Value(), 0);
    // An unknown name is told by the return value false, unlike a known name without a provider,
    // which returns true and a neutral result.
    EXPECT_FALSE(oLibrary.m_fn_bCall("NoSuchNative", 0, nullptr, &oResult));
}

// Covers two levels of absence: first a library without an owner, called by all its names, then
// one whose owner has neither a server database nor a game manager.
TEST_F(LibraryTest, NeutralAnswersWithoutAGameObjectOrAGameManager)
{
    GameManager_Library oLonely(nullptr);
    for (const char *szName : s_a78_szNames)
    {
        // Any argument list, and nothing behind the library: no crash, neutral results.
        std::vector<Net_CArgument> aoArgs = {Int(1), Int(2), Int(3), Int(4)};
        Net_CArgument oResult;
        // The return value is not looked at in this loop; what counts is that the call comes back
        // and what it leaves in the result.
        oLonely.m_fn_bCall(szName, (ui32x)aoArgs.size(), aoArgs.data(), &oResult);
        // The four names let through are those whose answer need not read as integer 0.
        // Zvm5_HasVideoEnded and GameManager_CheckMD5Ladder, for instance, answer 1 when there is
        // nothing to wait for or to check, and GetGameVersion gives a text.
        EXPECT_TRUE(oResult.Get_i32Value() == 0 || std::string(szName) == "Zvm5_HasVideoEnded" ||
                    std::string(szName) == "GameManager_CheckMD5Ladder" || std::string(szName) == "GetGameVersion" ||
                    std::string(szName) == "GameManager_LoadAllCustomTourXMLInLocalDB")
            << szName;
    }
    TestOwner oOwner;
    GameManager_Library oLibrary(nullptr);
    oLibrary.m_fn_vSetOwner(&oOwner);
    for (const char *szName : {"IsStageDay", "DayTurn", "PrepareStage", "GameManager_Init", "GameManager_InviteTeams",
                               "GameManager_SetStartingDate", "GameManager_UpdateFirstAndLastStage",
                               "GameManager_GetNumSprints", "GameManager_GetSprintType", "GameManager_GetSprintName",
                               "GameManager_GetSprintPos", "GameManager_ForceDebugTxTPrint", "Zvm5_UpdateDatabaseClient",
                               "GameManager_GetTransportCharges", "GameManager_MakeLadderDB"})
    {
        // One argument list serves all the names: natives that take fewer arguments must put up
        // with the extra one, and those that take a stage get 99 with no database to find it in.
        std::vector<Net_CArgument> aoArgs = {Int(99), Int(1)};
        Net_CArgument oResult;
        ASSERT_TRUE(oLibrary.m_fn_bCall(szName, 2, aoArgs.data(), &oResult));
        EXPECT_EQ(oResult.Get_i32Value(), 0) << szName;
    }
}

namespace
{
// Records the registry functions the library fires.
class FireRecorder
{
public:
    // Binds each slot to its handler before connecting it to the registry signal, so no signal can
    // reach an unbound slot. The slots hold this object's address, so the recorder must stay where
    // it was built for as long as the signals may fire.
    FireRecorder()
    {
        m_oStatut.Bind2(this, &FireRecorder::OnStatut, "SetCyclistStatut");
        RegSignal_SetCyclistStatut()->Connect(&m_oStatut);
        m_oSponsor.Bind3(this, &FireRecorder::OnSponsor, "OfferYoungSponsor");
        RegSignal_OfferYoungSponsor()->Connect(&m_oSponsor);
        m_oScout.Bind2(this, &FireRecorder::OnScout, "SendScoutToArea");
        RegSignal_SendScoutToArea()->Connect(&m_oScout);
        m_oSign.Bind4(this, &FireRecorder::OnSign, "SignASponsorWithTeam");
        RegSignal_SignASponsorWithTeam()->Connect(&m_oSign);
        m_oSalary.Bind2(this, &FireRecorder::OnSalary, "GetCyclistGrilleSalaire");
        RegSignal_GetCyclistGrilleSalaire()->Connect(&m_oSalary);
        m_oTraining.Bind1(this, &FireRecorder::OnTraining, "GetNumTrainingPointsForLevel");
        RegSignal_GetNumTrainingPointsForLevel()->Connect(&m_oTraining);
        m_oTransport.Bind2(this, &FireRecorder::OnTransport, "GetTransportChargesPerDay");
        RegSignal_GetTransportChargesPerDay()->Connect(&m_oTransport);
        m_oLadder.Bind0(this, &FireRecorder::OnLadder, "GetLadderMode");
        RegSignal_GetLadderMode()->Connect(&m_oLadder);
        m_oCarac.Bind3(this, &FireRecorder::OnCarac, "SetCyclistCarac");
        RegSignal_SetCyclistCarac()->Connect(&m_oCarac);
        m_oInvitation.Bind3(this, &FireRecorder::OnInvitation, "SetInvitationState");
        RegSignal_SetInvitationState()->Connect(&m_oInvitation);
    }
    // The handlers use the comma operator to record the call and then return a fixed answer. Those
    // with a non-zero answer let a test check that the value travels back through the library.
    i32x OnStatut(i32x a, i32x b) { return Add("SetCyclistStatut", {a, b}), 0; }
    i32x OnSponsor(i32x a, i32x b, i32x c) { return Add("OfferYoungSponsor", {a, b, c}), 0; }
    i32x OnScout(i32x a, i32x b) { return Add("SendScoutToArea", {a, b}), 0; }
    i32x OnSign(i32x a, i32x b, i32x c, i32x d) { return Add("SignASponsorWithTeam", {a, b, c, d}), 0; }
    f32x OnSalary(i32x a, i32x b) { return Add("GetCyclistGrilleSalaire", {a, b}), 1234.5f; }
    // Arguments are recorded as integers, so the level is multiplied by ten to keep one decimal:
    // 1.5 is written as 15. The answer is twice the level, which makes 3.0.
    f32x OnTraining(f32x f) { return Add("GetNumTrainingPointsForLevel", {(i32x)(f * 10)}), f * 2.0f; }
    i32x OnTransport(i32x a, i32x b) { return Add("GetTransportChargesPerDay", {a, b}), 100; }
    // Answers the mode without recording it. The library only asks here, and an entry would upset
    // the tests that expect m_aoFired to be empty or to have an exact size.
    i32x OnLadder() { return m_iLadder; }
    i32x OnCarac(i32x a, i32x b, f32x f) { return Add("SetCyclistCarac", {a, b, (i32x)f}), 0; }
    i32x OnInvitation(i32x a, i32x b, i32x c) { return Add("SetInvitationState", {a, b, c}), 0; }
    // Joins the name and its arguments with single spaces, for example "SetCyclistStatut 7 2", so
    // that a test can compare whole calls, their arguments and their order as plain strings.
    void Add(const std::string &_roName, std::vector<i32x> _aiArgs)
    {
        std::string o = _roName;
        for (i32x i : _aiArgs)
        {
            o.push_back(' ');
            o.append(std::to_string(i));
        }
        m_aoFired.push_back(o);
    }

    RegSlot(SetCyclistStatut) m_oStatut;
    RegSlot(OfferYoungSponsor) m_oSponsor;
    RegSlot(SendScoutToArea) m_oScout;
    RegSlot(SignASponsorWithTeam) m_oSign;
    RegSlot(GetCyclistGrilleSalaire) m_oSalary;
    RegSlot(GetNumTrainingPointsForLevel) m_oTraining;
    RegSlot(GetTransportChargesPerDay) m_oTransport;
    RegSlot(GetLadderMode) m_oLadder;
    RegSlot(SetCyclistCarac) m_oCarac;
    RegSlot(SetInvitationState) m_oInvitation;
    i32x m_iLadder = 0;
    std::vector<std::string> m_aoFired;
};
} // namespace

// The recorder takes the place of the modules that would answer these signals. The second half
// works on a client database loaded from the sample world, since transport charges and the ladder
// read and write rows.
TEST_F(LibraryTest, RegistryFunctionsReceiveTheirArguments)
{
    FireRecorder oRecorder;
    TestOwner oOwner;
    GameManager_Library oLibrary(nullptr);
    oLibrary.m_fn_vSetOwner(&oOwner);
    EXPECT_EQ(Call(oLibrary, "GameManager_SetCyclistStatut", {Int(7), Int(2)}).Get_i32Value(), 0);
    Call(oLibrary, "GameManager_MakeOfferYoungSponsor", {Int(1), Int(2), Int(3)});
    Call(oLibrary, "GameManager_SendScoutToArea", {Int(4), Int(5)});
    Call(oLibrary, "GameManager_SignASponsorWithTeam", {Int(1), Int(2), Int(3), Int(4)});
    EXPECT_EQ(Call(oLibrary, "GameManager_GetCyclistSalaireFromBMSC", {Int(8), Int(9)}).Get_f32Value(), 1234.5f);
    EXPECT_EQ(Call(oLibrary, "GameManager_GetNumTrainingPointsForLevels", {Float(1.5f)}).Get_f32Value(), 3.0f);
    Call(oLibrary, "GameManager_ChangeInvitationState", {Int(3), Int(40), Int(1)});
    // Names differ between the two sides: a script's GameManager_MakeOfferYoungSponsor arrives as
    // OfferYoungSponsor, for example. The comparison fixes this mapping, the order of the
    // arguments and one firing per call.
    EXPECT_EQ(oRecorder.m_aoFired,
              (std::vector<std::string>{"SetCyclistStatut 7 2", "OfferYoungSponsor 1 2 3", "SendScoutToArea 4 5",
                                        "SignASponsorWithTeam 1 2 3 4", "GetCyclistGrilleSalaire 8 9",
                                        "GetNumTrainingPointsForLevel 15", "SetInvitationState 3 40 1"}));

    // Argument checks report and go on with the values.
    oRecorder.m_aoFired.clear();
    // The two zero arguments give one report each, and the signal is fired all the same with the
    // zeros unchanged.
    EXPECT_EQ(Reports([&] { Call(oLibrary, "GameManager_SignASponsorWithTeam", {Int(0), Int(2), Int(0), Int(4)}); }), 2u);
    EXPECT_EQ(oRecorder.m_aoFired, (std::vector<std::string>{"SignASponsorWithTeam 0 2 0 4"}));

    // Transport charges: per day times the raced stages of the race in the client database.
    Call(oLibrary, "GameManager_InitDB");
    ASSERT_NE(oOwner.m_poClient, nullptr);
    // The tables below need rows to work on, so the client database is filled from the sample
    // world's file. The path is relative to the folder set in SetUp.
    oOwner.m_poClient->Load("./database/original/database.cdb");
    DBS_CAccessor oRaces(oOwner.m_poClient, 0x85FF);
    ASSERT_GT(oRaces.GetNumRows(), 0);
    // Any race will do, so the key of the first row is taken. The accessors below are addressed by
    // key and not by row index.
    const i32x iRace = oRaces.GetRow(0, EROW_Index, EROW_Key);
    DBS_CAccessor(oOwner.m_poClient, 0x8512).iSet(EROW_Key, iRace, 0);
    // The recorder answers 100 a day, so 0 stages cost 0 and the 3 stages set next cost 300.
    EXPECT_EQ(Call(oLibrary, "GameManager_GetTransportCharges", {Int(2), Int(iRace)}).Get_i32Value(), 0);
    DBS_CAccessor(oOwner.m_poClient, 0x8512).iSet(EROW_Key, iRace, 3);
    EXPECT_EQ(Call(oLibrary, "GameManager_GetTransportCharges", {Int(2), Int(iRace)}).Get_i32Value(), 300);

    // The ladder database: nothing outside ladder mode; inside, riders without a ladder link
    // go to team 61, the others get the twelve characteristics in order.
    DBS_CAccessor oTeam(oOwner.m_poClient, "DYN_cyclist.fkIDteam");
    const i32x iRiders = oTeam.GetNumRows();
    // Two riders are needed: the one in row 0 stays without a link, the one in row 1 gets one.
    ASSERT_GT(iRiders, 1);
    std::vector<i32x> aiTeams;
    for (i32x i = 0; i < iRiders; i++)
        aiTeams.push_back(oTeam.iGet(EROW_Index, i));
    oRecorder.m_aoFired.clear();
    Call(oLibrary, "GameManager_MakeLadderDB");
    for (i32x i = 0; i < iRiders; i++)
        EXPECT_EQ(oTeam.iGet(EROW_Index, i), aiTeams[i]);
    EXPECT_TRUE(oRecorder.m_aoFired.empty());
    oRecorder.m_iLadder = 1;
    DBS_CAccessor oLink(oOwner.m_poClient, 0x1117);
    // All links are cleared first so that exactly one rider can be linked. Otherwise links from
    // the sample world would add to the twelve calls counted below.
    oLink.iSetAllRows(0);
    const i32x iLinked = oTeam.GetRow(1, EROW_Index, EROW_Key);
    DBS_CAccessor oLadder(oOwner.m_poClient, 0x6DFF);
    // The sample world may hold no ladder rows. Then nobody is linked and only the move to team 61
    // is checked, which is why the same condition guards the second half.
    if (oLadder.GetNumRows() > 0)
    {
        const i32x iLadderRow = oLadder.GetRow(0, EROW_Index, EROW_Key);
        oLink.iSet(EROW_Key, iLinked, iLadderRow);
    }
    Call(oLibrary, "GameManager_MakeLadderDB");
    EXPECT_EQ(oTeam.iGet(EROW_Index, 0), DYN_team_LOOSER_TEAM);
    if (oLadder.GetNumRows() > 0)
    {
        // One linked rider with twelve characteristics gives twelve calls; the rider without a
        // link must cause none.
        ASSERT_EQ(oRecorder.m_aoFired.size(), 12u);
        const i32x a12_iOrder[12] = {5, 0, 11, 8, 7, 6, 10, 9, 3, 4, 2, 1};
        // rfind with position 0 finds a match only at the start of the string, so this is a prefix
        // test: the characteristic and the rider are checked, the value at the end is not.
        for (i32x i = 0; i < 12; i++)
            EXPECT_EQ(oRecorder.m_aoFired[i].rfind("SetCyclistCarac " + std::to_string(a12_iOrder[i]) + " " +
                                                       std::to_string(iLinked),
                                                   0),
                      0u)
                << oRecorder.m_aoFired[i];
    }
    // In ladder mode the stage file is checked against its digest.
    oOwner.m_bStageFileGood = false;
    EXPECT_EQ(Call(oLibrary, "GameManager_CheckMD5Ladder", {Int(3)}).Get_i32Value(), 0);
    // Again a prefix test: the path built by the owner for stage 3 must come first, while the
    // digest that follows it is left open.
    EXPECT_EQ(oOwner.m_aoTrace.back().rfind("CheckStageFile ZV_Stages/3", 0), 0u);
}

namespace
{
// The calls a Season's menus make, as a script of the game's language.
const char *const s_szSeasonScript = R"(
extern func i32x GameManager_InitDB();
extern func i32x GameManager_CreateMenuServer(i32x a, i32x b, i32x c, i32x d);
extern func void GameManager_Init();
extern func void GameManager_UpdateFirstAndLastStage();
extern func i32x IsStageDay();
extern func void DayTurn(i32x v);
extern func void PrepareStage();
extern func i32x GetCurrentStageID();
extern func i32x GameManager_GetNumSprints(i32x s);
extern func i32x GameManager_GetSprintType(i32x s, i32x n);
extern func szx GameManager_GetSprintName(i32x s, i32x n);
extern func f32x GameManager_GetSprintPos(i32x s, i32x n);
extern func i32x GameManager_DoAction(i32x a);
extern func i32x GameManager_DestroyMenuServer();
extern func i32x Zvm5_UpdateDatabaseClient(i32x d);

var i32x g_iJoins;
export func i32x CreateLocalDatabaseJoins(i32x l, i32x s, i32x c, i32x z)
{
    g_iJoins = g_iJoins + 1;
    Zvm5_UpdateDatabaseClient(s);
    return 0;
}

export func i32x PlayFirstStage()
{
    GameManager_InitDB();
    GameManager_CreateMenuServer(4, 0, 0, 0);
    GameManager_UpdateFirstAndLastStage();
    GameManager_Init();
    var i32x iDays;
    var i32x iStage;
    var i32x iSprints;
    var i32x iSum;
    var i32x n;
    iDays = 0;
    while (IsStageDay() == 0 && iDays < 400)
    {
        DayTurn(1);
        iDays = iDays + 1;
    }
    PrepareStage();
    iStage = GetCurrentStageID();
    iSprints = GameManager_GetNumSprints(iStage);
    iSum = 0;
    n = 1;
    while (n <= iSprints)
    {
        iSum = iSum + GameManager_GetSprintType(iStage, n);
        n = n + 1;
    }
    GameManager_DoAction(7);
    return iSum * 1000 + iSprints;
}
)";
} // namespace

// Plays the same season start twice, once through the script and once by direct calls, and demands
// the same answer, the same owner trace and the same saved database byte for byte. Both runs need
// equal seeds, equal call order and new owner, parser and library objects.
TEST_F(LibraryTest, AScriptDrivesASeasonAsTheNativeCallsDo)
{
    // The script's run.
    std::string oScriptBytes;
    i32x iScriptAnswer = 0;
    std::vector<std::string> aoScriptTrace;
    {
        Plat_fn_vSrand(7);
        // Two generators are in use and both must be seeded. One left running freely would make
        // the saved databases differ from run to run.
        fn_poGetRandom()->m_fn_vSetSeed(7);
        TestOwner oOwner;
        VM_CParser oParser;
        oParser.m_fn_vSetSizes(0x20000, 0x20000, 0x8000);
        ASSERT_TRUE(oParser.m_fn_bCompileText("season.cnd", s_szSeasonScript, strlen(s_szSeasonScript)))
            << oParser.m_fn_szGetLastError();
        // The order matters: compile, then build the library so that it binds the script's
        // external functions, then set the owner and give it the parser, and only then call into
        // the script.
        GameManager_Library oLibrary(&oParser);
        oLibrary.m_fn_vSetOwner(&oOwner);
        oOwner.m_poParser = &oParser;
        Net_CArgument oResult;
        oParser.m_fn_iCallFunction("PlayFirstStage", 0, nullptr, &oResult);
        // The script packs two results into one integer: type sum times 1000 plus the number of
        // sprints. Three sprints with a type sum of 5 would give 5003, and modulo 1000 gives the 3
        // back.
        iScriptAnswer = oResult.Get_i32Value();
        ASSERT_NE(oOwner.m_poServer, nullptr);
        ASSERT_NE(oOwner.m_poManager, nullptr);
        EXPECT_GT(oOwner.m_poManager->GetCurrentStageID(), 0);
        // Saved and read back before GameManager_DestroyMenuServer, which takes the server
        // database away. The trace is copied here too, as the owner ends with this block.
        ASSERT_TRUE(oOwner.m_poServer->Save("script.cdb", false));
        oScriptBytes = Test_CTempFolder::s_fn_oReadFile("script.cdb");
        aoScriptTrace = oOwner.m_aoTrace;
        // The joins ran once; a second initialisation only clears the client database.
        Net_CArgument oJoins;
        Call(oLibrary, "GameManager_DestroyMenuServer");
        EXPECT_EQ(oOwner.m_poClient, nullptr);
        EXPECT_EQ(oOwner.m_poServer, nullptr);
    }
    EXPECT_GT(iScriptAnswer % 1000, 0); // the stage has sprints

    // The same calls made natively.
    Plat_fn_vSrand(7);
    // The first run has used up numbers from both generators, so they are seeded again to make
    // this run draw the same sequence.
    fn_poGetRandom()->m_fn_vSetSeed(7);
    TestOwner oOwner;
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x20000, 0x20000, 0x8000);
    // PlayFirstStage is not called in this run, but the script is still compiled: it also exports
    // CreateLocalDatabaseJoins, which points the client at the server database and is reached
    // through the owner's parser.
    ASSERT_TRUE(oParser.m_fn_bCompileText("season.cnd", s_szSeasonScript, strlen(s_szSeasonScript)));
    GameManager_Library oLibrary(&oParser);
    oLibrary.m_fn_vSetOwner(&oOwner);
    oOwner.m_poParser = &oParser;
    Call(oLibrary, "GameManager_InitDB");
    // The first argument is the mode the owner creates the manager with, and it must match the 4
    // in the script.
    Call(oLibrary, "GameManager_CreateMenuServer", {Int(4), Int(0), Int(0), Int(0)});
    Call(oLibrary, "GameManager_UpdateFirstAndLastStage");
    Call(oLibrary, "GameManager_Init");
    // Mirrors the script's loop: the day is tested before it is turned, so a stage on the very
    // first day costs no turn. The limit of 400 keeps a calendar without a stage from looping
    // forever.
    for (i32x i = 0; i < 400 && Call(oLibrary, "IsStageDay").Get_i32Value() == 0; i++)
        Call(oLibrary, "DayTurn", {Int(1)});
    Call(oLibrary, "PrepareStage");
    const i32x iStage = Call(oLibrary, "GetCurrentStageID").Get_i32Value();
    const i32x iSprints = Call(oLibrary, "GameManager_GetNumSprints", {Int(iStage)}).Get_i32Value();
    i32x iSum = 0;
    // Sprint numbers count from 1 up to and including iSprints, as in the script.
    for (i32x n = 1; n <= iSprints; n++)
    {
        iSum += Call(oLibrary, "GameManager_GetSprintType", {Int(iStage), Int(n)}).Get_i32Value();
        // The script never asks for positions. This extra query must therefore leave the database
        // and the trace alone, or the comparisons below would fail.
        EXPECT_GE(Call(oLibrary, "GameManager_GetSprintPos", {Int(iStage), Int(n)}).Get_f32Value(), 0.0f);
    }
    // The first stage's line-up reached its riders: the race structure chose the leader types
    // and the leaders' programmes before it prepared the stage and its rosters.
    {
        const i32x iRace = DBS_CAccessor(oOwner.m_poServer, 0x9501).iGet(EROW_Key, iStage);
        DBS_CAccessor oRiderRace(oOwner.m_poServer, 0x1101);
        i32x iRiders = 0;
        // Counts the riders assigned to the stage's race. Two runs that both left the line-up
        // empty would still match each other, so this is checked separately.
        for (i32x i = 0; i < oRiderRace.GetNumRows(); i++)
            iRiders += oRiderRace.iGet(EROW_Index, i) == iRace ? 1 : 0;
        EXPECT_GT(iRiders, 0);
    }
    Call(oLibrary, "GameManager_DoAction", {Int(7)});
    EXPECT_EQ(iSum * 1000 + iSprints, iScriptAnswer);
    ASSERT_TRUE(oOwner.m_poServer->Save("native.cdb", false));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole databases as text.
    EXPECT_TRUE(Test_CTempFolder::s_fn_oReadFile("native.cdb") == oScriptBytes);
    EXPECT_EQ(oOwner.m_aoTrace, aoScriptTrace);

    // Sprint queries: a number beyond the stage's sprints gives the neutral answer and a report.
    EXPECT_EQ(Reports([&] {
                  EXPECT_EQ(Call(oLibrary, "GameManager_GetSprintType", {Int(iStage), Int(iSprints + 1)}).Get_i32Value(), 0);
                  // Number 0 lies just below the valid range and iSprints + 1 just above it, so
                  // both ends are tried. Each query adds one report, and the neutral answer for a
                  // name is the empty text.
                  EXPECT_STREQ(Call(oLibrary, "GameManager_GetSprintName", {Int(iStage), Int(0)}).m_fn_szPeekText(), "");
              }),
              2u);

    // A second initialisation clears the client database instead of joining again.
    DBS_CDatabaseData *poClient = oOwner.m_poClient;
    Call(oLibrary, "GameManager_InitDB");
    // The pointer must be the same as before: the owner keeps its client database object and does
    // not get another one in its place.
    EXPECT_EQ(oOwner.m_poClient, poClient);
}
