// The race lifecycle on the sample world: the watched race through the state table (stage
// prepared, server on the race port, client, frames to the end, hand-over, notification, client
// stop), the simulated race, the stage preparation alone, the refusals and reports of the
// edge cases, the stage file path and the digest check; the stage's sky with the client, and the
// watched race drawn as the game draws it on its built stage.
#include "app/GameWorld.h"
#include "app/GameWorldDictionary.h"
#include "app/tests/GameObjectFixture.h"
#include "app/tests/GuiDeviceFixture.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/tests/RendererTest.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "gfshader/GFPassManager.h"
#include "gfshader/GFRenderTarget.h"
#include "gfshader/GFShaderBank.h"
#include "platform/d3d9/D3D9_Test.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/GameModes.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "net/Net_Manager.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Random.h"
#include "engine/main/NiProperty.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/SkyBoxController.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
std::string fn_oReadFile(const std::string &_roPath)
{
    std::ifstream oFile(_roPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

// The current stage squeezed onto a flat straight road of _fLength metres, its sprints keeping
// their share of the route, so that a whole race runs in a test's time.
void fn_vSqueezeCurrentStage(f32x _fLength)
{
    StageData *poStage = fn_poGetStageData(nullptr);
    ASSERT_NE(poStage, nullptr);
    const f32x fTotal = poStage->fnGetTotalProfileLength();
    poStage->m_iStartKind = 0;
    poStage->fnSetStartOffset(100.0f);
    const f32x fStart = poStage->fnGetStartOffset();
    const size_t uiSamples = size_t((fStart + _fLength + 400.0f) / CStageConstant::m_fSplineSample);
    poStage->m_vecSpline.clear();
    for (size_t i = 0; i < uiSamples; ++i)
    {
        const f32x fX = CStageConstant::m_fSplineSample * f32x(i);
        poStage->m_vecSpline.push_back(StageData::tdPointPair(NiPoint3(fX, 4.0f, 0.0f), NiPoint3(fX, -4.0f, 0.0f)));
    }
    poStage->m_vecSpline.insert(poStage->m_vecSpline.begin(), poStage->m_vecSpline.front());
    poStage->m_vecSpline.push_back(poStage->m_vecSpline.back());
    for (ui32x i = 0; i < poStage->fnGetNbSprints(); ++i)
    {
        CStageSprint *poSprint = poStage->fnGetSprint(i);
        const f32x fShare = fTotal > 0.0f ? std::clamp(poSprint->m_fFirstValue / fTotal, 0.0f, 1.0f) : 1.0f;
        poSprint->fnSetPosition(fStart + fShare * _fLength);
    }
}

class App_CRaceTest : public App_CGameObjectTest
{
protected:
    std::unique_ptr<Net_CManager> m_poNet;
    Slot<i32x> m_oClearDicos;
    i32x m_iClearDicos = 0;

    void SetUp() override
    {
        App_CGameObjectTest::SetUp();
        std::error_code oError;
        std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/ZV_Stages", m_oFolder.m_fn_oPath("ZV_Stages"), std::filesystem::copy_options::recursive,
                              oError);
        ASSERT_FALSE(oError);
        // The stage builder's banks beside the stages, as the program finds them under its root.
        std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/Blocs", m_oFolder.m_fn_oPath("Blocs"), std::filesystem::copy_options::recursive, oError);
        ASSERT_FALSE(oError);
        NiInit();
        fn_SetBasePath((m_oFolder.m_fn_roGet() + "/").c_str());
        BlocManager::s_fn_vInit();
        m_fn_vLoadGameDatabase(g_poServerDatabase);
        // The host: the game manager's database answers the client's questions too.
        g_poClientDatabase = g_poServerDatabase;
        m_poNet = std::make_unique<Net_CManager>(reinterpret_cast<void *>(1));
        g_poNetManager = m_poNet.get();
        m_oClearDicos.Bind0(this, &App_CRaceTest::m_fn_iCountClear, "test ClearDicos");
        GameWorldSignal_ClearDicos()->Connect(&m_oClearDicos, true);
    }

    void TearDown() override
    {
        m_poGame->m_fn_vReleaseRace();
        fn_vDeleteStageData();
        BlocManager::s_fn_vShutdown();
        fn_vReadStageBuilderConfigText("<c/>", 4);
        fn_SetBasePath("");
        m_oClearDicos.DisconnectAll();
        App_CGameObjectTest::TearDown();
        g_poNetManager = nullptr;
        m_poNet.reset();
    }

    i32x m_fn_iCountClear()
    {
        m_iClearDicos++;
        return 0;
    }

    // A Season of the sample world set up as the headless runner sets it up, on its first race day.
    void m_fn_vSeasonOnRaceDay()
    {
        DBS_CAccessor(g_poServerDatabase, 0x3601).iSet(EROW_Index, 0, GM2_MODE_Season);
        m_poGame->m_fn_vCreateGameManagerOfKind(GM2_MODE_Season);
        GM2_CAbstractGameManager *poManager = m_poGame->m_fn_poGetGameManager();
        ASSERT_NE(poManager, nullptr);
        poManager->m_fn_vBuildRaceStructure();
        poManager->m_fn_vInit();
        for (i32x i = 0; i < 400 && !poManager->m_fn_bIsRaceDateReached(); i++)
            poManager->m_fn_vSafeRun(1);
        ASSERT_TRUE(poManager->m_fn_bIsRaceDateReached());
        poManager->m_fn_vSafePrepareStage();
    }

    // State 28 through the table: 1 -12-> 18 -28-> 28.
    void m_fn_vToState28()
    {
        m_poGame->DoAction(12);
        m_poGame->DoAction(28);
        ASSERT_EQ(m_poGame->m_fn_iGetState(), 28);
    }

    // The names of the built stage's nodes found under the game world's root.
    std::vector<std::string> m_fn_oBuiltNodes()
    {
        std::vector<std::string> oNames;
        NiNode *poRoot = m_poGame->m_fn_poGetGameWorld()->m_fn_spGetRoot();
        if (!poRoot)
            return {"no root"};
        for (const char *szName : {"stage", "sky", "Sun"})
            if (poRoot->FindByName(szName))
                oNames.push_back(szName);
        return oNames;
    }

    i32x m_fn_iCount(const std::vector<std::string> &_roTrace, const std::string &_roLine)
    {
        return i32x(std::count(_roTrace.begin(), _roTrace.end(), _roLine));
    }

    // The whole log so far (the log is reopened under a new name to be read).
    std::string m_fn_oLog()
    {
        Log::m_fn_vClose();
        const std::string oName = m_iLogs == 0 ? "test" : "test" + std::to_string(m_iLogs);
        m_oLogText += fn_oReadFile(m_oFolder.m_fn_oPath(oName + ".log"));
        m_iLogs++;
        Log::m_fn_vResetPartCounter();
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("test" + std::to_string(m_iLogs)).c_str(), 0, 1);
        return m_oLogText;
    }
    std::string m_oLogText;
    i32x m_iLogs = 0;

    // The game's frames: the physics tick, then the loop timer that sees the stopped server.
    i32x m_fn_iRunFrames(i32x _iMax)
    {
        for (i32x i = 0; i < _iMax; i++)
        {
            RegSignal_PhysicTick()->Fire1(0.1f);
            m_poGame->m_fn_iLoopTimer();
            if (!m_poGame->m_fn_poGetRaceServer())
                return i + 1;
        }
        return -1;
    }
};

// The positions of the lines in the text, in order; -1 for a missing one.
std::vector<size_t> fn_oPositions(const std::string &_roText, const std::vector<std::string> &_roLines)
{
    std::vector<size_t> oPositions;
    size_t uiFrom = 0;
    for (const std::string &roLine : _roLines)
    {
        const size_t uiAt = _roText.find(roLine, uiFrom);
        oPositions.push_back(uiAt);
        if (uiAt != std::string::npos)
            uiFrom = uiAt + roLine.size();
    }
    return oPositions;
}
} // namespace

TEST_F(App_CRaceTest, WatchedRaceRunsFromActionTwentyFiveToTheClientStop)
{
    m_fn_vSeasonOnRaceDay();
    GM2_CAbstractGameManager *poManager = m_poGame->m_fn_poGetGameManager();
    const i32x iStage = poManager->GetCurrentStageID();
    m_fn_vToState28();
    // The preload of state 28 made the stage current; it is squeezed before the race is built.
    fn_vSqueezeCurrentStage(600.0f);
    m_fn_oTakeTrace();
    m_poGame->DoAction(25);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 25);
    ASSERT_NE(m_poGame->m_fn_poGetRaceServer(), nullptr);
    ASSERT_NE(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer()->m_uiServerPort, 3033u);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer()->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Waiting);

    m_poGame->m_fn_iRunInRaceClient(nullptr);
    ASSERT_NE(m_poGame->m_fn_poGetRaceClient(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer()->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Running);
    EXPECT_EQ(m_poGame->m_fn_iGetProgressType(), 1);

    EXPECT_GT(m_fn_iRunFrames(20000), 0);
    // The race is over, the client still shows it: the spline stays.
    EXPECT_NE(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_NE(poManager->GetCurrentStageID(), iStage) << "the results were handed over and the game went on";
    std::vector<std::string> oTrace = m_fn_oTakeTrace();
    EXPECT_EQ(m_fn_iCount(oTrace, "script NotifyRaceStop()"), 1);

    EXPECT_EQ(m_iClearDicos, 0);
    m_poGame->m_fn_iStopInRaceClient();
    EXPECT_EQ(m_poGame->m_fn_poGetRaceClient(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_EQ(m_iClearDicos, 1);
    EXPECT_EQ(fn_poGetStageData(nullptr), nullptr);

    // The posters are placed before the client is made and released when it stops.
    const std::vector<size_t> oAt = fn_oPositions(m_fn_oLog(), {"[game] start running client\n", "m_fn_vLoadAllMMTInventoryElementsIn3D\n",
                                                               "[game] \tclient is running now\n", "m_fn_vLoopTimer InRaceServerEnded",
                                                               "m_fn_vInRaceServerEnded", "[game] stop running client",
                                                               "m_fn_vReleaseAllMMTInventoryElementsIn3D\n"});
    for (size_t i = 0; i < oAt.size(); i++)
        EXPECT_NE(oAt[i], std::string::npos) << i;
}

TEST_F(App_CRaceTest, WatchedRaceBuildsTheStageUnderTheRootUntilTheClientStops)
{
    // The world's scene as the renderer's set-up makes it (without posters).
    CGameWorld *poWorld = m_poGame->m_fn_poGetGameWorld();
    ASSERT_TRUE(poWorld->m_fn_bInit(true));
    NiNode *poRoot = poWorld->m_fn_spGetRoot();
    m_fn_vSeasonOnRaceDay();
    m_fn_vToState28();
    EXPECT_TRUE(m_fn_oBuiltNodes().empty());
    m_poGame->DoAction(25);
    IRS2_CAbstractRace *poServer = m_poGame->m_fn_poGetRaceServer();
    ASSERT_NE(poServer, nullptr);
    ASSERT_NE(m_poGame->m_fn_poGetSpline(), nullptr);
    // The stage was built under the root, its roads in the "stage" node, its sun lighting the
    // root; the root is shown again.
    EXPECT_EQ(m_fn_oBuiltNodes(), (std::vector<std::string>{"stage", "sky", "Sun"}));
    NiNode *poStageNode = NiDynamicCast<NiNode>(poRoot->FindByName("stage"));
    ASSERT_NE(poStageNode, nullptr);
    EXPECT_GT(poStageNode->GetChildCount(), 0u);
    EXPECT_EQ(poRoot->GetEffectList().GetSize(), 1u);
    EXPECT_FALSE(poRoot->GetAppCulled());
    // Built from the sample banks, with the landscape and the border objects.
    const std::string oLog = m_fn_oLog();
    EXPECT_EQ(oLog.find("Unable to load"), std::string::npos);
    EXPECT_EQ(oLog.find(".nif failed"), std::string::npos);
    EXPECT_NE(oLog.find("Create live tree group"), std::string::npos);
    EXPECT_NE(oLog.find("creating border objects ok"), std::string::npos);

    // The build made the sky node empty: the sky comes with the client.
    NiNode *poSky = NiDynamicCast<NiNode>(poRoot->FindByName("sky"));
    ASSERT_NE(poSky, nullptr);
    EXPECT_EQ(poSky->GetChildCount(), 0u);

    // The client shows the stage past the end of the race.
    m_poGame->m_fn_iRunInRaceClient(nullptr);
    IRC2_CAbstractRace *poClient = m_poGame->m_fn_poGetRaceClient();
    ASSERT_NE(poClient, nullptr);
    // The sky dome hangs in the sky node, drawn behind everything, and follows the race camera.
    ASSERT_EQ(poSky->GetChildCount(), 1u);
    NiAVObject *poDome = poSky->GetAt(0);
    ASSERT_NE(poDome, nullptr);
    EXPECT_NE(poDome->FindByName("ciel"), nullptr);
    NiZBufferProperty *poDepth = NiDynamicCast<NiZBufferProperty>(poDome->GetProperty(NiProperty::ZBUFFER));
    ASSERT_NE(poDepth, nullptr);
    EXPECT_FALSE(poDepth->GetZBufferTest());
    EXPECT_FALSE(poDepth->GetZBufferWrite());
    CSkyBoxController *poFollow = NiDynamicCast<CSkyBoxController>(poDome->GetControllerHead());
    ASSERT_NE(poFollow, nullptr);
    NiCamera *poCamera = poClient->m_oCamera.m_poCamera;
    ASSERT_NE(poCamera, nullptr);
    EXPECT_EQ(poCamera, poWorld->m_fn_poGetCamera());
    EXPECT_EQ(poFollow->fnGetFollowed(), poCamera);
    poCamera->SetTranslate(NiPoint3(100.0f, 200.0f, 50.0f));
    poRoot->Update(1.0f);
    EXPECT_EQ(poDome->GetTranslate(), NiPoint3(100.0f, 200.0f, 49.7f));
    NiAVObjectPtr spDome = poDome;
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
    m_poGame->m_fn_iLoopTimer();
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_EQ(m_fn_oBuiltNodes(), (std::vector<std::string>{"stage", "sky", "Sun"}));

    // The client stop takes the whole built stage away and the sun lights the root no more.
    m_poGame->m_fn_iStopInRaceClient();
    EXPECT_EQ(m_poGame->m_fn_poGetRaceClient(), nullptr);
    EXPECT_TRUE(m_fn_oBuiltNodes().empty());
    EXPECT_TRUE(poRoot->GetEffectList().IsEmpty());
    EXPECT_EQ(fn_poGetStageData(nullptr), nullptr);
    // The sky went with its stage: nothing but this test holds the dome, nor does it still follow.
    EXPECT_EQ(spDome->GetRefCount(), 1u);
    EXPECT_EQ(spDome->GetControllerHead(), nullptr);
}

TEST_F(App_CRaceTest, SplineOutlivesWhicheverEndsFirstAndSecondStartsAreRefused)
{
    m_fn_vSeasonOnRaceDay();
    m_fn_vToState28();
    fn_vSqueezeCurrentStage(600.0f);
    m_poGame->DoAction(25);
    IRS2_CAbstractRace *poServer = m_poGame->m_fn_poGetRaceServer();
    ASSERT_NE(poServer, nullptr);
    CSpline *poSpline = m_poGame->m_fn_poGetSpline();
    const ui32x uiReports = fn_uiAssertGetReportCount();

    // A second server is refused: the port is not bound twice, the first server stays.
    EXPECT_FALSE(m_poGame->m_fn_bCreateRaceServer(1, 1, poSpline, false));
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), poServer);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);

    m_poGame->m_fn_iRunInRaceClient(nullptr);
    IRC2_CAbstractRace *poClient = m_poGame->m_fn_poGetRaceClient();
    ASSERT_NE(poClient, nullptr);
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    m_poGame->m_fn_iRunInRaceClient(nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceClient(), poClient);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), poSpline) << "the stage is not rebuilt";
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);

    // The client stops first: the spline waits for the end of the race.
    m_poGame->m_fn_iStopInRaceClient();
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), poSpline);
    poServer->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
    m_poGame->m_fn_iLoopTimer();
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), nullptr);

    // A stop without a client reports and changes nothing else.
    const ui32x uiStop = fn_uiAssertGetReportCount();
    const i32x iClear = m_iClearDicos;
    m_poGame->m_fn_iStopInRaceClient();
    EXPECT_GT(fn_uiAssertGetReportCount(), uiStop);
    EXPECT_EQ(m_iClearDicos, iClear);
    EXPECT_NE(m_fn_oLog().find("inrace client not running"), std::string::npos);
}

TEST_F(App_CRaceTest, SimulatedRaceHandsOverOnceAndBuildsNoSpline)
{
    m_fn_vSeasonOnRaceDay();
    GM2_CAbstractGameManager *poManager = m_poGame->m_fn_poGetGameManager();
    const i32x iStage = poManager->GetCurrentStageID();
    m_fn_vToState28();
    m_fn_oTakeTrace();
    m_poGame->DoAction(26);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 27);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_NE(poManager->GetCurrentStageID(), iStage);
    const std::vector<std::string> oTrace = m_fn_oTakeTrace();
    EXPECT_EQ(m_fn_iCount(oTrace, "script NotifyRaceStop()"), 1);
    const std::string oLog = m_fn_oLog();
    EXPECT_NE(oLog.find("case SYS_game_action_SimulatingRace InRaceServerEnded"), std::string::npos);
    EXPECT_NE(oLog.find("[server] starting quick simulation"), std::string::npos);
}

TEST_F(App_CRaceTest, StagePreparationAloneAndRacesWithoutAManagerOrAServer)
{
    // Without a game manager, actions 25 and 26 do no work.
    m_fn_vToState28();
    m_poGame->DoAction(25);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_NE(m_fn_oLog().find("watched race without a game manager"), std::string::npos);

    // Action 35 (a joining client): the stage prepared on the client database, no server. The
    // work of an action runs on a change of state.
    m_poGame->m_fn_vSetState(28);
    DBS_CAccessor(g_poClientDatabase, 0x3604).iSet(EROW_Index, 0, DBS_CAccessor(g_poClientDatabase, 0x9500).iGet(EROW_Index, 0));
    m_poGame->DoAction(35);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 25);
    EXPECT_NE(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_iGetProgressType(), 2);

    // The end of a race without a server (a race type without one) still notifies the scripts.
    m_fn_oTakeTrace();
    RegFire0(InRaceServerEnded);
    const std::vector<std::string> oTrace = m_fn_oTakeTrace();
    EXPECT_EQ(m_fn_iCount(oTrace, "script NotifyRaceStop()"), 1);
    EXPECT_NE(m_fn_oLog().find("end of race without a race server"), std::string::npos);
}

TEST_F(App_CRaceTest, StageFilePathTakesTheLadderColumnAndOnlyPlainNames)
{
    const i32x iStage = DBS_CAccessor(g_poClientDatabase, 0x9500).iGet(EROW_Index, 0);
    DBS_CAccessor oFile(g_poClientDatabase, 0x9529), oLadder(g_poClientDatabase, 0x9535);
    oFile.szSet(EROW_Key, iStage, "plain.xml");
    oLadder.szSet(EROW_Key, iStage, "ladder.xml");
    EXPECT_STREQ(m_poGame->m_fn_szBuildStageFilePath(g_poClientDatabase, iStage), "./ZV_Stages/plain.xml");
    m_poGame->m_fn_vSetLadder(1);
    EXPECT_STREQ(m_poGame->m_fn_szBuildStageFilePath(g_poClientDatabase, iStage), "./ZV_Stages/ladder.xml");
    m_poGame->m_fn_vSetLadder(0);
    for (const char *szName : {"../secret.xml", "/etc/passwd", "sub/stage.xml", "sub\\stage.xml", "C:stage.xml", ""})
    {
        oFile.szSet(EROW_Key, iStage, szName);
        EXPECT_STREQ(m_poGame->m_fn_szBuildStageFilePath(g_poClientDatabase, iStage), "./ZV_Stages/") << szName;
    }
}

TEST(RaceSettings, TimeFactorDefaultsToOneWithoutItsKey)
{
    DBS_CManager oDatabases(nullptr);
    ASSERT_TRUE(oDatabases.CreateNamedDatabases((std::string(ZV_APP_CONTENT_DIR) + "/database/local.cdb").c_str()));
    DBS_CDatabase *poLocal = oDatabases.GetDatabaseData(1);
    DBS_CAccessor oValue(poLocal, 0xD302), oFactor(poLocal, 0x8601), oFactorKey(poLocal, 0x8600);
    ASSERT_GT(oFactor.GetNumRows(), 0);
    const i32x iKey = oFactorKey.iGet(EROW_Index, 0);
    oFactor.fSet(EROW_Key, iKey, 0.5f);
    oValue.fSet(EROW_Key, 17, f32x(iKey));
    EXPECT_FLOAT_EQ(Velkrast_fn_fReadRaceTimeFactor(poLocal), 0.5f);
    oValue.fSet(EROW_Key, 17, 987654.0f);
    EXPECT_FLOAT_EQ(Velkrast_fn_fReadRaceTimeFactor(poLocal), 1.0f);
    EXPECT_FLOAT_EQ(Velkrast_fn_fReadRaceTimeFactor(nullptr), 1.0f);
}

TEST_F(App_CRaceTest, DebugRaceReachesARunningServerAndClientOnItsFixedStage)
{
    std::error_code oError;
    std::filesystem::create_directories(m_oFolder.m_fn_oPath("database/original"), oError);
    std::filesystem::copy_file(std::string(ZV_APP_CONTENT_DIR) + "/database/original/database.cdb", m_oFolder.m_fn_oPath("database/original/database.cdb"),
                               oError);
    ASSERT_FALSE(oError);
    m_poGame->DoAction(19);
    EXPECT_EQ(m_poGame->m_fn_iGetState(), 26);
    ASSERT_NE(m_poGame->m_fn_poGetRaceServer(), nullptr);
    ASSERT_NE(m_poGame->m_fn_poGetRaceClient(), nullptr);
    EXPECT_NE(m_poGame->m_fn_poGetSpline(), nullptr);
    EXPECT_EQ(m_poGame->m_fn_poGetRaceServer()->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Running);
    EXPECT_EQ(m_poGame->m_fn_iGetProgressType(), 1);
    const std::vector<size_t> oAt = fn_oPositions(m_fn_oLog(), {"[game] loading ads...\n", "[game] loading ads done.\n", "[game] fill race bonus...\n",
                                                               "[game] fill race bonus done.\n", "[game] running server...\n",
                                                               "[game] running server done.\n", "[game] running client...\n",
                                                               "[game] running client done.\n"});
    for (size_t i = 0; i < oAt.size(); i++)
        EXPECT_NE(oAt[i], std::string::npos) << i;
}

TEST_F(App_CRaceTest, SampleWorldHoldsTheDebugRacesRacesStageAndBonusRules)
{
    std::error_code oError;
    std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/Classifications", m_oFolder.m_fn_oPath("Classifications"), oError);
    ASSERT_FALSE(oError);
    DBS_CAccessor oRace(g_poClientDatabase, 0x8500);
    EXPECT_TRUE(oRace.IsKey(4));
    ASSERT_TRUE(oRace.IsKey(5));
    EXPECT_TRUE(std::filesystem::exists(m_oFolder.m_fn_oPath("ZV_Stages/top_france_grandtour_stage_9.xml")));
    // Race 5's classification file gives the bonus rules of a stage race.
    CBonusSprint oBonus;
    oBonus.m_fn_vLoadRaceBonus(5, g_poClientDatabase);
    EXPECT_EQ(oBonus.m_iNumFileReads, 1);
    EXPECT_TRUE(oBonus.m_fn_bIsValidSprintClassif(CBonusSprint::m_fn_iGetSprintTypeFromName("mountain_1"), CBonusSprint::m_fn_iGetTypeFromName("MOUNTAIN")));
    EXPECT_EQ(m_fn_oLog().find("Failed to load classification"), std::string::npos);
}

namespace
{
constexpr ui32x s_uiScreenWidth = 1024, s_uiScreenHeight = 768;

// A 32-bit TGA as the newspaper picture is saved (rows from the top).
bool fn_bReadTga(const std::string &_roPath, D3D9_SImage &_roImage)
{
    const std::string oBytes = Test_CTempFolder::s_fn_oReadFile(_roPath);
    if (oBytes.size() < 18 || ui8x(oBytes[16]) != 32)
        return false;
    _roImage.m_uiWidth = ui8x(oBytes[12]) | ui32x(ui8x(oBytes[13])) << 8;
    _roImage.m_uiHeight = ui8x(oBytes[14]) | ui32x(ui8x(oBytes[15])) << 8;
    const size_t uiFrom = 18 + ui8x(oBytes[0]);
    if (oBytes.size() < uiFrom + 4 * size_t(_roImage.m_uiWidth) * _roImage.m_uiHeight)
        return false;
    const bool bTopFirst = (ui8x(oBytes[17]) & 0x20) != 0;
    _roImage.m_oPixels.resize(size_t(_roImage.m_uiWidth) * _roImage.m_uiHeight);
    for (ui32x y = 0; y < _roImage.m_uiHeight; y++)
        for (ui32x x = 0; x < _roImage.m_uiWidth; x++)
        {
            const size_t uiAt = uiFrom + 4 * (size_t(bTopFirst ? y : _roImage.m_uiHeight - 1 - y) * _roImage.m_uiWidth + x);
            _roImage.m_oPixels[size_t(y) * _roImage.m_uiWidth + x] =
                0xFF000000u | ui32x(ui8x(oBytes[uiAt + 2])) << 16 | ui32x(ui8x(oBytes[uiAt + 1])) << 8 | ui8x(oBytes[uiAt]);
        }
    return true;
}

ui32x fn_uiRed(ui32x _ui) { return (_ui >> 16) & 0xFF; }
ui32x fn_uiGreen(ui32x _ui) { return (_ui >> 8) & 0xFF; }
ui32x fn_uiBlue(ui32x _ui) { return _ui & 0xFF; }
// A lit white jersey or helmet: every channel bright, no hue (the sky's light blue is not).
bool fn_bLit(ui32x _ui)
{
    const ui32x r = fn_uiRed(_ui), g = fn_uiGreen(_ui), b = fn_uiBlue(_ui);
    return std::min({r, g, b}) > 160 && std::max({r, g, b}) - std::min({r, g, b}) < 30;
}
// The terrain's grass: clearly green.
bool fn_bGrass(ui32x _ui) { return fn_uiGreen(_ui) > fn_uiRed(_ui) + 15 && fn_uiGreen(_ui) > fn_uiBlue(_ui) + 15; }
// The road: a dark even grey.
bool fn_bGrey(ui32x _ui)
{
    const ui32x r = fn_uiRed(_ui), g = fn_uiGreen(_ui), b = fn_uiBlue(_ui);
    return r > 24 && r < 96 && std::max({r, g, b}) - std::min({r, g, b}) < 8;
}

template <class F> i32x fn_iCountPixels(const D3D9_SImage &_roImage, i32x _iX0, i32x _iY0, i32x _iX1, i32x _iY1, F _fnTest)
{
    i32x iCount = 0;
    for (i32x y = std::max(_iY0, 0); y <= std::min(_iY1, i32x(_roImage.m_uiHeight) - 1); y++)
        for (i32x x = std::max(_iX0, 0); x <= std::min(_iX1, i32x(_roImage.m_uiWidth) - 1); x++)
            iCount += _fnTest(_roImage.m_fn_uiAt(ui32x(x), ui32x(y))) ? 1 : 0;
    return iCount;
}

// The watched race drawn as the game draws it: the program's own rendering start-up on the
// headless Direct3D stand-in (the sample's "GraphicConfig.xml" at 1024 x 768, its shader
// library), the game world's frame through the rendering process and the game object's scene
// step that shows it, the stage built under the world's root by action 25.
class App_CDrawnRaceTest : public App_CRaceTest
{
protected:
    void SetUp() override
    {
        if (!Test_fn_bHaveDevice())
            GTEST_SKIP() << "no GL context for a Direct3D device on this machine";
        m_oSourceStart = std::filesystem::current_path();
        // The millisecond clock is the test's: the roadside crowd is placed from its reading at the
        // build, and the race client paces its riders by it between packets.
        m_uiClock = 100000;
        Plat_fn_vSetTimeGetTime(m_uiClock);
        App_CRaceTest::SetUp();
        if (HasFatalFailure())
            return;
        // The rest of the sample content beside the stages and banks: models, textures, shaders.
        // Copies, not links: the temporary folder's removal would follow a link into the sources.
        for (const char *szFolder : {"Shaders", "ZV_Gui", "ZV_Meshes", "ZV_Textures", "StageEditor", "Classifications"})
        {
            std::error_code oError;
            std::filesystem::copy(std::string(ZV_APP_CONTENT_DIR) + "/" + szFolder, m_oFolder.m_fn_oPath(szFolder), std::filesystem::copy_options::recursive,
                                  oError);
            ASSERT_FALSE(oError) << szFolder;
        }
        std::error_code oError;
        std::filesystem::copy_file(std::string(ZV_APP_CONTENT_DIR) + "/GraphicConfig.xml", m_oFolder.m_fn_oPath("GraphicConfig.xml"), oError);
        ASSERT_FALSE(oError);
        // The newspaper pictures of the race go there.
        std::filesystem::create_directories(m_oFolder.m_fn_oPath("Gui/temp"), oError);
        D3D9_fn_vResetHooks();
        NiDX9Renderer::ReleaseDirect3D();
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
        for (D3DFORMAT eFormat : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5})
            NiDX9SystemDesc::RegisterAdapterFormat(eFormat);
        m_poGame->m_fn_vReadRenderingContext();
        i32x iExit = 0;
        ASSERT_EQ(m_poGame->m_fn_eInitRendering(iExit), Velkrast_ERendering::Ready) << iExit;
    }
    void TearDown() override
    {
        if (!Test_fn_bHaveDevice())
            return;
        App_CRaceTest::TearDown();
        Plat_fn_vEndTimeGetTimeOverride();
        GFRTManager::DeleteInstance();
        GFPassManager::DeleteInstance();
        GFShaderBank::DeleteInstance();
        GFPassManager::SetRenormalizationMap(nullptr);
        if (NiD3DShaderFactory *poFactory = NiD3DShaderFactory::GetD3DInstance())
            poFactory->RemoveAllLibraries();
        GFContext::SetCurrent(nullptr);
        NiDX9Renderer::ReleaseDirect3D();
        // The game object took its renderer down: nothing of the device is left.
        const D3D9_STestHooks &roHooks = D3D9_fn_roHooks();
        for (ui32x uiPool = 0; uiPool < 4; uiPool++)
            EXPECT_EQ(roHooks.m_aLive[uiPool], 0u) << "pool " << uiPool;
        EXPECT_EQ(roHooks.m_iLiveGlObjects, 0);
        D3D9_fn_vSetProfile(D3D9_fn_roPreset("sm3"));
    }

    // One frame as the framework's loop runs it, on the test's clock: five physics steps of
    // 0.02 s, the pre-render tick (the race client's frame), the render tick when drawn (the
    // world's camera step, its rendering process, the scene step that shows the frame), the
    // end of the frame and the game's loop timer.
    void m_fn_vFrame(bool _bDraw)
    {
        m_uiClock += 100;
        Plat_fn_vSetTimeGetTime(m_uiClock);
        for (i32x i = 0; i < 5; i++)
        {
            RegSignal_PrePhysicTick()->Fire1(0.02f);
            RegSignal_PhysicTick()->Fire1(0.02f);
        }
        RegSignal_PreRenderTick()->Fire1(0.1f);
        if (_bDraw)
            RegSignal_RenderTick()->Fire1(0.1f);
        RegSignal_PostRenderTick()->Fire1(0.1f);
        RegSignal_EndRender()->Fire0();
        m_poGame->m_fn_iLoopTimer();
    }

    // What the screen shows: the last frame presented.
    D3D9_SImage m_fn_oScreen()
    {
        D3D9_SImage oImage;
        NiDX9Renderer *poRenderer = m_poGame->m_fn_poGetRenderer();
        EXPECT_TRUE(poRenderer && D3D9_fn_bReadLastPresented(poRenderer->GetD3DDevice(), oImage));
        return oImage;
    }

    // Where the test started: the reference pictures are found from there.
    std::filesystem::path m_oSourceStart;
    ui32x m_uiClock = 0;
};
} // namespace

TEST_F(App_CDrawnRaceTest, TheWatchedRaceIsDrawnInTheGameWorldOnTheBuiltStage)
{
    // One seed for the season, the line-up and the race.
    Plat_fn_vSrand(1);
    fn_poGetRandom()->m_fn_vSetSeed(7);
    m_fn_vSeasonOnRaceDay();
    m_fn_vToState28();
    m_poGame->DoAction(25);
    ASSERT_NE(m_poGame->m_fn_poGetRaceServer(), nullptr);
    m_poGame->m_fn_iRunInRaceClient(nullptr);
    IRC2_CAbstractRace *poClient = m_poGame->m_fn_poGetRaceClient();
    ASSERT_NE(poClient, nullptr);
    NiNode *poSky = NiDynamicCast<NiNode>(m_poGame->m_fn_poGetGameWorld()->m_fn_spGetRoot()->FindByName("sky"));
    ASSERT_NE(poSky, nullptr);
    EXPECT_EQ(poSky->GetChildCount(), 1u);

    // Undrawn to the end of the start countdown, where the server asks for the start picture:
    // the client turns the square camera onto the leading group and the world renders it
    // into the newspaper target, saved as TGA.
    const std::string oStartPicture = m_oFolder.m_fn_oPath("Gui/temp/startscreenshot2.tga");
    i32x iFrame = 0;
    for (; iFrame < 400 && !std::filesystem::exists(oStartPicture); iFrame++)
        m_fn_vFrame(false);
    ASSERT_LT(iFrame, 400) << "no start picture";
    EXPECT_EQ(m_poGame->m_fn_poGetGameWorld()->m_iNbJournalShots, 1);

    // The race camera onto the race head, as the scripts' "IRC_SetActiveCyclist" puts it; then
    // four frames drawn as the game draws them, each shown on the screen.
    IRC2_CCyclist *poHeadRider = poClient->m_fn_roGetCyclistManager().m_poFirstInRoadOrder;
    ASSERT_NE(poHeadRider, nullptr);
    poClient->m_oCamera.m_poTarget = poHeadRider;
    m_fn_oTakeTrace();
    for (i32x i = 0; i < 4; i++)
        m_fn_vFrame(true);
    const std::vector<std::string> oTrace = m_fn_oTakeTrace();
    EXPECT_EQ(m_fn_iCount(oTrace, "frame world render"), 4);
    EXPECT_EQ(m_fn_iCount(oTrace, "frame displayed"), 4);

    // The race head in the race camera on the built stage.
    const D3D9_SImage oHead = m_fn_oScreen();
    ASSERT_EQ(oHead.m_uiWidth, s_uiScreenWidth);
    ASSERT_EQ(oHead.m_uiHeight, s_uiScreenHeight);
    IRC2_CCyclist *poFollowed = poClient->m_oCamera.m_poTarget;
    ASSERT_EQ(poFollowed, poHeadRider);
    // The riders joined the root after the build and take its lights: the stage's sun.
    NiNode *poRiderNode = NiDynamicCast<NiNode>(poFollowed->m_poNode);
    NiGeometry *poShape = poRiderNode ? NiDynamicCast<NiGeometry>(poRiderNode->GetAt(0)) : nullptr;
    ASSERT_NE(poShape, nullptr);
    ASSERT_NE(poShape->GetEffectState(), nullptr);
    const NiTPointerList<NiDynamicEffect *> &roLights = poShape->GetEffectState()->GetLightList();
    ASSERT_EQ(roLights.GetSize(), 1u);
    EXPECT_STREQ(roLights.Get(roLights.GetHeadPos())->GetName(), "Sun");
    NiCamera *poCamera = m_poGame->m_fn_poGetGameWorld()->m_fn_poGetCamera();
    f32x fX = 0.0f, fY = 0.0f;
    const NiPoint3 oTorso(poFollowed->m_a3_fWorldPosition[0], poFollowed->m_a3_fWorldPosition[1], poFollowed->m_a3_fWorldPosition[2] + 1.1f);
    ASSERT_TRUE(poCamera->WorldToScreenPoint(oTorso, fX, fY));
    const i32x iX = i32x(fX * f32x(s_uiScreenWidth)), iY = i32x((1.0f - fY) * f32x(s_uiScreenHeight));
    // The followed rider is lit where his torso projects: a bright jersey, not a black figure.
    EXPECT_GT(fn_iCountPixels(oHead, iX - 8, iY - 8, iX + 8, iY + 8, fn_bLit), 0) << iX << " " << iY;
    // Riders lit all over the group; the stage's terrain and road around them.
    const i32x iAll = i32x(s_uiScreenWidth * s_uiScreenHeight);
    EXPECT_GT(fn_iCountPixels(oHead, 0, 0, i32x(s_uiScreenWidth) - 1, i32x(s_uiScreenHeight) - 1, fn_bLit), iAll / 200);
    EXPECT_GT(fn_iCountPixels(oHead, 0, 0, i32x(s_uiScreenWidth) - 1, i32x(s_uiScreenHeight) - 1, fn_bGrass), iAll / 20);
    EXPECT_GT(fn_iCountPixels(oHead, 0, 0, i32x(s_uiScreenWidth) - 1, i32x(s_uiScreenHeight) - 1, fn_bGrey), iAll / 10);
    // On the test's clock the crowd and the riders stand where they stood when the pictures were
    // made; the comparisons leave room for another rasteriser's rounding where the road's banks
    // and the terrain lie in one plane.
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(oHead, GuiTest_fn_oPictureDir(m_oSourceStart) + "/watched_race_stage_head.png", 4, 0.03f, oReport)) << oReport;

    // The leading group in the square camera: 512 x 512, the group in the middle of the road,
    // lit, the terrain beyond.
    D3D9_SImage oGroup;
    ASSERT_TRUE(fn_bReadTga(oStartPicture, oGroup));
    ASSERT_EQ(oGroup.m_uiWidth, 512u);
    ASSERT_EQ(oGroup.m_uiHeight, 512u);
    EXPECT_GT(fn_iCountPixels(oGroup, 128, 96, 383, 320, fn_bLit), 256 * 224 / 50);
    EXPECT_GT(fn_iCountPixels(oGroup, 0, 0, 511, 127, fn_bGrass), 512 * 128 / 4);
    EXPECT_GT(fn_iCountPixels(oGroup, 0, 0, 511, 511, fn_bGrey), 512 * 512 / 5);
    EXPECT_TRUE(D3D9_fn_bComparePicture(oGroup, GuiTest_fn_oPictureDir(m_oSourceStart) + "/watched_race_stage_group.png", 4, 0.03f, oReport)) << oReport;

    // The client stop takes the drawn stage with it.
    m_poGame->m_fn_iStopInRaceClient();
    EXPECT_TRUE(m_fn_oBuiltNodes().empty());
    EXPECT_EQ(fn_poGetStageData(nullptr), nullptr);
}
