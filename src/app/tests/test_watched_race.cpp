// A watched race of the sample world driven by scripts as the game drives one: action 25 and
// "IRC_RunInRaceClient", the race speed raised by "SetRaceSpeed", the server's end, the podium
// through the scripts and "IRC_StopInRaceClient"; the client's construction log in order, and
// nothing of the race left afterwards. Headless and undrawn: the game world has no scene, so no
// 3D stage is built.
#include "app/InRaceClientOwner.h"
#include "app/tests/GameObjectFixture.h"
#include "basic/RegSignal.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/GameManager_Library.h"
#include "gamemanager/GameModes.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Library.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "net/Net_Argument.h"
#include "net/Net_Manager.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include "virtualmachine/VM_Parser.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Start packs two answers into one number: a running client with 150 cyclists returns 1 * 1000 +
// 150 = 1150. Podium takes its first argument as an index and turns it into an ID, while the other
// two are already IDs and are passed on unchanged.
const char *const s_szScript = R"(
extern func i32x GameManager_DoAction(..);
extern func i32x IRC_RunInRaceClient(..);
extern func i32x IRC_StopInRaceClient(..);
extern func i32x IRC_IsClientRunning(..);
extern func i32x IRC_ShowPodium(..);
extern func i32x IRC_PodiumSetCyclist(..);
extern func i32x IRC_GetCyclistIDFromIndex(..);
extern func i32x IRC_GetNbCyclists(..);
extern func i32x SetRaceSpeed(..);

export func i32x Start() {
    GameManager_DoAction(25);
    IRC_RunInRaceClient();
    SetRaceSpeed(10.0);
    return IRC_IsClientRunning() * 1000 + IRC_GetNbCyclists();
}
export func i32x Podium(i32x winner, i32x general, i32x points) {
    IRC_ShowPodium();
    IRC_PodiumSetCyclist(IRC_GetCyclistIDFromIndex(winner), 1);
    IRC_PodiumSetCyclist(general, 1);
    IRC_PodiumSetCyclist(points, 3);
    return 1;
}
export func i32x Stop() {
    IRC_StopInRaceClient();
    return IRC_IsClientRunning();
}
)";

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error, so a missing log shows up as failed searches.
std::string fn_oReadFile(const std::string &_roPath)
{
    std::ifstream oFile(_roPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

// The current stage on a flat straight road of _fLength metres, its sprints keeping their share.
void fn_vSqueezeCurrentStage(f32x _fLength)
{
    StageData *poStage = fn_poGetStageData(nullptr);
    // A fatal assertion returns from this helper only; the calling test goes on after it.
    ASSERT_NE(poStage, nullptr);
    // The old length has to be read before the spline is replaced, as the sprints' shares are
    // worked out from it.
    const f32x fTotal = poStage->fnGetTotalProfileLength();
    poStage->m_iStartKind = 0;
    poStage->fnSetStartOffset(100.0f);
    const f32x fStart = poStage->fnGetStartOffset();
    // The road covers the start offset, the race and 400 metres beyond the finish. With an offset
    // of 100 and a length of 600 that is 1100 metres, divided by the sample spacing and rounded
    // down.
    const size_t uiSamples = size_t((fStart + _fLength + 400.0f) / CStageConstant::m_fSplineSample);
    poStage->m_vecSpline.clear();
    for (size_t i = 0; i < uiSamples; ++i)
    {
        const f32x fX = CStageConstant::m_fSplineSample * f32x(i);
        // Each sample is a pair of edge points at y = 4 and y = -4, which gives a level road 8
        // wide running along x.
        poStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 4.0f, 0.0f), NiPoint3(fX, -4.0f, 0.0f)));
    }
    // The first and last samples are doubled, so sample i ends up at index i + 1 and the vector
    // holds two more entries than were computed.
    poStage->m_vecSpline.insert(poStage->m_vecSpline.begin(), poStage->m_vecSpline.front());
    poStage->m_vecSpline.push_back(poStage->m_vecSpline.back());
    for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
    {
        CStageSprint *poSprint = poStage->fnGetSprint(i);
        // A sprint at 3000 of 12000 metres has the share 0.25 and moves to 100 + 0.25 * 600 = 250.
        // The clamp keeps a sprint beyond the old length from landing past the new finish, and an
        // old length of zero puts every sprint at the finish.
        const f32x fShare = fTotal > 0.0f ? std::clamp(poSprint->m_fFirstValue / fTotal, 0.0f, 1.0f) : 1.0f;
        poSprint->fnSetPosition(fStart + fShare * _fLength);
    }
}

class App_CWatchedRaceTest : public App_CGameObjectTest
{
protected:
    std::unique_ptr<Net_CManager> m_poNet;
    VM_CParser m_oParser;
    std::unique_ptr<GameManager_Library> m_poGameLibrary;
    std::unique_ptr<IRS2_Library> m_poServerLibrary;
    std::unique_ptr<InRaceClient_Library> m_poClientLibrary;
    std::unique_ptr<CInRaceClientOwner> m_poOwner;

    // The libraries are built on the parser and given the game or the client's owner, so those
    // must exist first. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        App_CGameObjectTest::SetUp();
        std::error_code oError;
        std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/ZV_Stages", m_oFolder.m_fn_oPath("ZV_Stages"), std::filesystem::copy_options::recursive,
                              oError);
        ASSERT_FALSE(oError);
        m_fn_vLoadGameDatabase(g_poServerDatabase);
        // Client and server share one database in this test, so what one side writes the other
        // reads.
        g_poClientDatabase = g_poServerDatabase;
        // The argument is only a non-null value, not the address of an object, and must never be
        // dereferenced.
        m_poNet = std::make_unique<Net_CManager>(reinterpret_cast<void *>(1));
        g_poNetManager = m_poNet.get();
        m_oParser.m_fn_vSetSizes(0x8000, 0x800, 2048);
        // The script is compiled before any library exists, so its extern names have to be
        // resolved later than this.
        ASSERT_TRUE(m_oParser.m_fn_bCompileText("race.cnd", s_szScript, strlen(s_szScript))) << m_oParser.m_fn_szGetLastError();
        m_poGameLibrary = std::make_unique<GameManager_Library>(&m_oParser);
        m_poGameLibrary->m_fn_vSetOwner(m_poGame);
        m_poServerLibrary = std::make_unique<IRS2_Library>(&m_oParser);
        m_poServerLibrary->m_fn_vSetOwner(m_poGame);
        m_poClientLibrary = std::make_unique<InRaceClient_Library>(&m_oParser);
        m_poOwner = std::make_unique<CInRaceClientOwner>(m_poGame);
        m_poClientLibrary->m_fn_vSetOwner(m_poOwner.get());
    }
    // The race goes first, while the stage, the libraries and the net manager it ran with still
    // exist. The global net pointer is cleared before its object is destroyed, so it never points
    // to a deleted manager.
    void TearDown() override
    {
        m_poGame->m_fn_vReleaseRace();
        fn_vDeleteStageData();
        m_poClientLibrary.reset();
        m_poServerLibrary.reset();
        m_poGameLibrary.reset();
        App_CGameObjectTest::TearDown();
        g_poNetManager = nullptr;
        m_poNet.reset();
    }
    // Runs an exported script function with the arguments as a count and an array, and returns its
    // result as an integer. Without arguments the count is 0.
    i32x Script(const char *_szName, std::vector<Net_CArgument> _vecArgs = {})
    {
        Net_CArgument oResult;
        m_oParser.m_fn_iCallFunction(_szName, ui32x(_vecArgs.size()), _vecArgs.data(), &oResult);
        return oResult.Get_i32Value();
    }
};

Net_CArgument I(i32x _iValue)
{
    Net_CArgument o;
    o.Set_i32Value(_iValue);
    return o;
}
} // namespace

// Plays the season up to a race day, enters state 28, shortens the stage and lets the script start
// the race. The loop then runs frames until the server is gone, after which the podium and the
// stop are called on the client that remains.
TEST_F(App_CWatchedRaceTest, ScriptsRunARaceFromActionTwentyFiveToThePodiumAndTheClientStop)
{
    // A Season of the sample world on its first race day, in state 28.
    DBS_CAccessor(g_poServerDatabase, 0x3601).iSet(EROW_Index, 0, GM2_MODE_Season);
    m_poGame->m_fn_vCreateGameManagerOfKind(GM2_MODE_Season);
    GM2_CAbstractGameManager *poManager = m_poGame->m_fn_poGetGameManager();
    ASSERT_NE(poManager, nullptr);
    poManager->m_fn_vBuildRaceStructure();
    poManager->m_fn_vInit();
    // The limit of 400 steps keeps a calendar that never reaches a race from hanging the test; the
    // assertion after the loop then fails.
    for (i32x i = 0; i < 400 && !poManager->m_fn_bIsRaceDateReached(); i++)
        poManager->m_fn_vSafeRun(1);
    ASSERT_TRUE(poManager->m_fn_bIsRaceDateReached());
    poManager->m_fn_vSafePrepareStage();
    // State 1 takes action 12 to 18, and 18 takes action 28 to state 28, the state from which
    // action 25 in the script is accepted.
    m_poGame->DoAction(12);
    m_poGame->DoAction(28);
    ASSERT_EQ(m_poGame->m_fn_iGetState(), 28);
    // The stage must be shortened before the script starts the race on it.
    fn_vSqueezeCurrentStage(600.0f);
    // Drops the hooks called so far, so the stop notice counted later can only come from the race
    // itself.
    m_fn_oTakeTrace();

    const i32x iStarted = Script("Start");
    ASSERT_NE(m_poGame->m_fn_poGetRaceClient(), nullptr);
    // Undoes the packing done by the script: the thousands say whether the client runs, the rest
    // is the number of cyclists. This holds for fewer than 1000 cyclists.
    EXPECT_EQ(iStarted / 1000, 1);
    EXPECT_GT(iStarted % 1000, 0);
    ASSERT_NE(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_FLOAT_EQ(m_poGame->m_fn_poGetRaceServer()->m_fn_fGetRaceSpeed(), 10.0f);

    // The frames of the game until the server stops and hands over.
    IRC2_CAbstractRace *poClient = m_poGame->m_fn_poGetRaceClient();
    i32x iFrames = 0;
    // Each round stands for 0.1 seconds, so the limit allows 2000 seconds of race time. Reaching
    // it leaves the server in place and fails the check after the loop.
    for (; iFrames < 20000 && m_poGame->m_fn_poGetRaceServer(); ++iFrames)
    {
        RegSignal_PhysicTick()->Fire1(0.1f);
        RegSignal_PreRenderTick()->Fire1(0.1f);
        m_poGame->m_fn_iLoopTimer();
    }
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_GT(iFrames, 20);
    std::vector<std::string> oTrace = m_fn_oTakeTrace();
    EXPECT_EQ(std::count(oTrace.begin(), oTrace.end(), "script NotifyRaceStop()"), 1);

    // The podium through the scripts: the stage winner and the jersey holders.
    const i32x iWinner = poClient->m_fn_iGetWinningCyclist();
    // The array belongs to the client, so it has to be read before the script stops the client.
    const i32x *a6_iHolders = poClient->m_fn_piGetJerseyHolders();
    EXPECT_EQ(Script("Podium", {I(iWinner), I(a6_iHolders[0]), I(a6_iHolders[1])}), 1);
    // Without the built stage there is no podium scene: the view keeps the race.
    EXPECT_FALSE(poClient->m_fn_bIsPodiumShown());

    EXPECT_EQ(Script("Stop"), 0);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceClient(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), nullptr);

    // The log is closed before it is read, so that all its text is in the file. Logging then goes
    // on under another name for the rest of the test and the teardown.
    Log::m_fn_vClose();
    const std::string oLog = fn_oReadFile(m_oFolder.m_fn_oPath("test.log"));
    Log::m_fn_vResetPartCounter();
    Log::m_fn_vOpen(m_oFolder.m_fn_oPath("test_after").c_str(), 0, 1);
    // The client's construction in full order.
    size_t uiFrom = 0;
    // Every search starts after the previous match, so the lines must appear in this order. The
    // second "HidePodium" therefore counts only if it follows the stop of the client, not the one
    // written during construction.
    for (const char *szLine : {"[client] creating inrace client...", "switching mode from InRaceClient_eMode_Waiting to InRaceClient_eMode_Stopped",
                               "[client] cyclists init...", "[client] cyclists init ok!", "[client] init anim manager...",
                               "[client] init anim manager ok!", "[client] inrace world created!", "m_fn_vInitPackets",
                               "[client] packets created!", "HidePodium", "[client] inrace client created!", "UseNormalizationCubeMap 0",
                               "ShowPodium", "[game] stop running client", "HidePodium"})
    {
        const size_t uiAt = oLog.find(szLine, uiFrom);
        EXPECT_NE(uiAt, std::string::npos) << szLine;
        // A missing line leaves the search position where it was, so the lines after it are still
        // checked.
        if (uiAt != std::string::npos)
            uiFrom = uiAt + strlen(szLine);
    }
    // Everything the race took from its block went back.
    EXPECT_EQ(oLog.find("You forgot a free in block InRace Client Block"), std::string::npos);
}
