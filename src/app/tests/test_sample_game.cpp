// Tests of the sample game: the menus' scripts of the content folder driven by input traces
// through the program entry, one walk per screen (the demo, a Season, a Career, a single race
// simulated, a watched race, a save and its load, an option, Quit from two screens), the main
// menu's picture and the windowed first start.
#include "Draw_Menu/Menu_Sprite.h"
#include "app/Zvm_Globals.h"
#include "app/Zvm_InputTrace.h"
#include "app/tests/AppFixture.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_Object.h"
#include "platform/d3d9/D3D9_Shader.h"
#include "platform/d3d9/D3D9_Test.h"
#include "platform/d3d9/D3DX9.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace
{
std::string ReadFile(const std::string &_roPath)
{
    std::ifstream oFile(_roPath, std::ios::binary);
    std::ostringstream oText;
    oText << oFile.rdbuf();
    return oText.str();
}

const char *const s_a4_szScripts[] = {"da5.cnd", "game.cnd", "screens.cnd", "natives.cnd"};

// The y of button n of a screen (the scripts' layout).
std::string Button(i32x _iN) { return std::string("click 512 ") + std::to_string(220 + 56 * _iN) + "\n"; }

// A game folder with the content's own scripts beside it.
class CSampleGame : public App_CGameFolder
{
public:
    CSampleGame() : App_CGameFolder("")
    {
        for (const char *sz : s_a4_szScripts)
            m_fn_vWrite(std::string("Sources/ZV/scripts/") + sz, ReadFile(std::string(ZV_APP_CONTENT_DIR) + "/Sources/ZV/scripts/" + sz));
    }
};

struct SWalk
{
    i32x m_iResult = -1;
    bool m_bTraceFailed = true;
    std::string m_oFailure;
    std::vector<std::string> m_oLog;
    std::vector<std::string> m_oTrace;

    std::vector<std::string> With(const std::string &_roText) const
    {
        std::vector<std::string> oLines;
        for (const std::string &roLine : m_oLog)
            if (roLine.find(_roText) != std::string::npos)
                oLines.push_back(roLine.substr(roLine.find(_roText)));
        return oLines;
    }
    size_t Count(const std::string &_roText) const { return With(_roText).size(); }
    // Empty when no line has the text, so a walk that never got there fails its check, not the program.
    std::string First(const std::string &_roText) const
    {
        const std::vector<std::string> oLines = With(_roText);
        return oLines.empty() ? "" : oLines.front();
    }
    std::string Last(const std::string &_roText) const
    {
        const std::vector<std::string> oLines = With(_roText);
        return oLines.empty() ? "" : oLines.back();
    }
};

SWalk Play(const CSampleGame &_roGame, const std::string &_roTrace, const char *_szCommandLine = "-mute")
{
    SWalk oWalk;
    std::vector<Zvm_SInputStep> oSteps;
    std::string oError;
    EXPECT_TRUE(Zvm_fn_bParseInputTrace(_roTrace, oSteps, oError)) << oError;
    App_CRun oRun;
    {
        Zvm_CInputTracePlayer oPlayer(std::move(oSteps));
        oWalk.m_iResult = oRun.m_fn_iRun(_roGame, _szCommandLine);
        oWalk.m_bTraceFailed = oPlayer.m_fn_bFailed();
        oWalk.m_oFailure = oPlayer.m_fn_roFailure();
    }
    oWalk.m_oLog = oRun.m_oLog;
    oWalk.m_oTrace = oRun.m_oTrace;
    return oWalk;
}

// Reads back the frame last presented once the main menu has stood for some frames.
class CMainMenuSnapshot
{
public:
    CMainMenuSnapshot()
    {
        m_oSlot.Bind0(this, &CMainMenuSnapshot::m_fn_iLoop, "Loop");
        RegSignal_Loop()->Connect(&m_oSlot, true);
    }
    D3D9_SImage m_oImage;

private:
    i32x m_fn_iLoop()
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (!poGame || poGame->m_fn_iGetState() != 4 || !m_oImage.m_oPixels.empty() || ++m_iFrames < 8)
            return 0;
        NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
        if (poRenderer && poRenderer->GetD3DDevice())
            D3D9_fn_bReadLastPresented(poRenderer->GetD3DDevice(), m_oImage);
        return 0;
    }
    RegSlot(Loop) m_oSlot;
    i32x m_iFrames = 0;
};

// The texts the screens show, gathered every frame by game state: the text of every container's
// sprite in the GUI's tree.
class CScreenTexts
{
public:
    CScreenTexts()
    {
        m_oSlot.Bind0(this, &CScreenTexts::m_fn_iLoop, "Loop");
        RegSignal_Loop()->Connect(&m_oSlot, true);
    }
    std::map<i32x, std::set<std::string>> m_oTexts;

    bool Has(i32x _iState, const std::string &_roText) const
    {
        const auto it = m_oTexts.find(_iState);
        return it != m_oTexts.end() && it->second.count(_roText) != 0;
    }
    // Every text of a state, for failure messages.
    std::string All(i32x _iState) const
    {
        std::string oAll;
        const auto it = m_oTexts.find(_iState);
        if (it != m_oTexts.end())
            for (const std::string &roText : it->second)
                oAll += "\n  \"" + roText + "\"";
        return oAll;
    }
    std::vector<std::string> Matching(i32x _iState, const std::string &_roPattern) const
    {
        std::vector<std::string> oLines;
        const auto it = m_oTexts.find(_iState);
        if (it != m_oTexts.end())
            for (const std::string &roText : it->second)
                if (std::regex_match(roText, std::regex(_roPattern)))
                    oLines.push_back(roText);
        return oLines;
    }

private:
    i32x m_fn_iLoop()
    {
        CVelkrast *poGame = CVelkrast::s_fn_poPeekInstance();
        if (poGame && g_poGuiManager)
            Collect(g_poGuiManager->m_fn_poGetRootObject(), m_oTexts[poGame->m_fn_iGetState()]);
        return 0;
    }
    static void Collect(Gui_CComponent *_poComponent, std::set<std::string> &_roTexts)
    {
        if (!_poComponent || _poComponent->m_fn_bIsFreed())
            return;
        if (_poComponent->m_fn_bIsContainer())
        {
            auto *poSprite = dynamic_cast<Menu_CSprite2DAbstract *>(static_cast<Gui_CContainer *>(_poComponent)->m_fn_poGetSprite());
            if (poSprite && poSprite->m_bTextMode && poSprite->m_fn_szGetText())
                _roTexts.insert(poSprite->m_fn_szGetText());
        }
        if (_poComponent->m_fn_bIsObject())
        {
            Gui_CObject *poObject = static_cast<Gui_CObject *>(_poComponent);
            for (i32x i = 0; i < poObject->m_fn_iGetComponentNumber(); i++)
                Collect(poObject->m_fn_poGetComponent(i), _roTexts);
        }
    }
    RegSlot(Loop) m_oSlot;
};

// The sample world's game database, as the content holds it.
class CSampleDatabase
{
public:
    CSampleDatabase() : m_oData(nullptr)
    {
        m_bLoaded = m_oData.Load((std::string(ZV_APP_CONTENT_DIR) + "/database/original/database.cdb").c_str());
    }
    std::string Text(i32x _iColumn, i32x _iKey) { return Str(DBS_CAccessor(&m_oData, _iColumn).szGet(EROW_Key, _iKey)); }
    std::string Text(i32x _iColumn, i32x _iLink, i32x _iKey) { return Str(DBS_CAccessor(&m_oData, _iColumn, _iLink).szGet(EROW_Key, _iKey)); }
    i32x Int(i32x _iColumn, i32x _iKey) { return DBS_CAccessor(&m_oData, _iColumn).iGet(EROW_Key, _iKey); }
    // The rider named "first last", or 0.
    i32x Rider(const std::string &_roName)
    {
        DBS_CAccessor oKey(&m_oData, 0x1100), oFirst(&m_oData, 0x111E), oLast(&m_oData, 0x111D);
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            if (Str(oFirst.szGet(EROW_Index, i)) + " " + Str(oLast.szGet(EROW_Index, i)) == _roName)
                return oKey.iGet(EROW_Index, i);
        return 0;
    }
    // A stage's day as the screens write it: "27 February".
    std::string Day(i32x _iStage)
    {
        DBS_CAccessor oMonth(&m_oData, "STA_month.gene_sz_name");
        return std::to_string(Int(0x9502, _iStage)) + " " + Str(oMonth.szGet(EROW_Key, Int(0x9503, _iStage)));
    }
    bool m_bLoaded = false;
    DBS_CDatabaseData m_oData;

private:
    static std::string Str(const char *_sz) { return _sz ? _sz : ""; }
};

struct SRgb
{
    i32x r, g, b;
};
SRgb Rgb(ui32x _uiColour) { return {i32x((_uiColour >> 16) & 0xFF), i32x((_uiColour >> 8) & 0xFF), i32x(_uiColour & 0xFF)}; }

// Pixels of a rectangle that pass a test.
template <class F> i32x CountPixels(const D3D9_SImage &_roImage, i32x _iX0, i32x _iY0, i32x _iX1, i32x _iY1, F _fnTest)
{
    i32x iCount = 0;
    for (i32x y = _iY0; y < _iY1; y++)
        for (i32x x = _iX0; x < _iX1; x++)
            iCount += _fnTest(Rgb(_roImage.m_fn_uiAt(ui32x(x), ui32x(y)))) ? 1 : 0;
    return iCount;
}

// What every walk must keep: a clean start-up and shutdown, and no action the state refuses
// (each one the scripts ask is applied; the program's own first action is the one more).
void ExpectSound(const SWalk &_roWalk)
{
    EXPECT_EQ(_roWalk.m_iResult, 0);
    EXPECT_FALSE(_roWalk.m_bTraceFailed) << _roWalk.m_oFailure;
    EXPECT_EQ(_roWalk.Count("not found (bFound)"), 0u);
    EXPECT_EQ(_roWalk.Count("error ["), 0u);
    EXPECT_EQ(_roWalk.Count("Memory error"), 0u);
    EXPECT_EQ(_roWalk.Count("Gui : bad parameters"), 0u);
    const std::string oCounts = _roWalk.Last("[menus] actions asked ");
    i32x iAsked = -1, iDone = -2;
    ASSERT_EQ(std::sscanf(oCounts.c_str(), "[menus] actions asked %d, done %d", &iAsked, &iDone), 2) << oCounts;
    EXPECT_EQ(iAsked + 1, iDone);
    EXPECT_EQ(_roWalk.Count("[menus] action "), size_t(iAsked));
}

// No check of the program's assumptions failed anywhere along the walk, but for the lines given.
// One line is never the walk's own: the race server's fixed port is held, for a moment, by
// another program of the machine (tests run side by side start race servers too); the race runs
// all the same.
void ExpectNoFailedCheck(const SWalk &_roWalk, const std::set<std::string> &_roAllowed = {})
{
    for (const char *szLevel : {"ASSERT ! ", "WARNING ! "})
        for (const std::string &roLine : _roWalk.With(szLevel))
            if (roLine.find("ActorServer : Error when setting port 3033.") == std::string::npos && !_roAllowed.count(roLine))
                ADD_FAILURE() << roLine;
}

std::vector<std::string> Switches(const SWalk &_roWalk) { return _roWalk.With("[game] switching"); }

std::string Switch(i32x _iFrom, i32x _iTo, const char *_szAction)
{
    return std::string("[game] switching from state State") + std::to_string(_iFrom) + std::string(" to state State") + std::to_string(_iTo) + " with action " + _szAction;
}

// From the main menu to the Season's calendar: New season, the first team, 1 January 2005.
const std::string s_oToSeason = "state 4\nwait 5\n" + Button(0) + "state 9\nwait 3\n" + Button(0) + "state 21\nwait 3\n" + Button(0) + "state 29\nwait 3\n";
// From the calendar to the race start of the first race day.
const std::string s_oToRaceStart = Button(1) + "wait 3\n" + Button(2) + "wait 3\n";
} // namespace

TEST(SampleGame, TheDemoWalksFromTheMainMenuThroughARaceToQuit)
{
    CSampleGame oGame;
    CScreenTexts oTexts;
    const SWalk oWalk = Play(oGame, ReadFile(std::string(ZV_APP_CONTENT_DIR) + "/../src/tools/menugen/traces/demo.trace"));
    ExpectSound(oWalk);
    const std::vector<std::string> oExpected = {Switch(1, 4, "Action1"),   Switch(4, 9, "Action4"),  Switch(9, 21, "Action18"),
                                                Switch(21, 29, "Action29"), Switch(29, 27, "SimulatingRace"),
                                                Switch(27, 29, "Action32"), Switch(29, 6, "Action7"), Switch(6, 2, "Action2")};
    EXPECT_EQ(Switches(oWalk), oExpected);
    // The race ran once and its results reached the game database: the last raced stage is
    // the one the race start showed.
    ASSERT_EQ(oWalk.Count("[menus] race stopped"), 1u);
    EXPECT_EQ(oWalk.Count("m_fn_vInRaceServerEnded"), 1u);
    const std::string oStage = oWalk.Last("[menus] stage ");
    ASSERT_FALSE(oStage.empty());
    EXPECT_EQ(oWalk.Last("[menus] race stopped"), std::string("[menus] race stopped, results of stage ") + oStage.substr(std::string("[menus] stage ").size()));
    EXPECT_NE(oStage, "[menus] stage 0");
    // The race had riders: the server read its line-up.
    EXPECT_EQ(oWalk.Count("num cyclists: 0"), 0u);
    EXPECT_EQ(oWalk.Count("num cyclists: "), 1u);

    // The screens show the game's own text, read from the world's database: the calendar its
    // date (the first day, the next, the race day) and the next race days with their race; the
    // race day its race and date and what its sprints give; the results the stage's first
    // riders with their team and time.
    CSampleDatabase oWorld;
    ASSERT_TRUE(oWorld.m_bLoaded);
    const i32x iStage = std::atoi(oStage.substr(std::string("[menus] stage ").size()).c_str());
    const std::string oRace = oWorld.Text(0x9501, 0x851D, iStage);
    ASSERT_FALSE(oRace.empty());
    for (const std::string &roText : {std::string("1 January 2005"), std::string("2 January 2005"), oWorld.Day(iStage) + " 2005",
                                      std::string("Next races"), oWorld.Day(iStage) + "  " + oRace, oRace + ", " + oWorld.Day(iStage) + " 2005",
                                      std::string("Sprints")})
        EXPECT_TRUE(oTexts.Has(29, roText)) << roText << " among" << oTexts.All(29);
    EXPECT_EQ(oTexts.Matching(29, "Finish, .*points.*").size(), 1u) << oTexts.All(29);
    EXPECT_TRUE(oTexts.Has(27, oRace + ", stage results")) << oTexts.All(27);
    const std::vector<std::string> oResults = oTexts.Matching(27, R"(\d+\. .+, .+, \d+:\d\d:\d\d)");
    ASSERT_EQ(oResults.size(), 8u) << oTexts.All(27);
    for (i32x n = 1; n <= 8; n++)
    {
        SCOPED_TRACE(n);
        const auto it = std::find_if(oResults.begin(), oResults.end(), [n](const std::string &ro) { return ro.rfind(std::to_string(n) + ". ", 0) == 0; });
        ASSERT_NE(it, oResults.end());
        // "n. First Last, Team, h:mm:ss": a rider of the world and his team's name.
        const std::string oLine = it->substr(std::to_string(n).size() + 2);
        const size_t uiComma = oLine.find(", "), uiLast = oLine.rfind(", ");
        ASSERT_NE(uiComma, uiLast);
        const i32x iRider = oWorld.Rider(oLine.substr(0, uiComma));
        EXPECT_GT(iRider, 0) << oLine;
        EXPECT_EQ(oLine.substr(uiComma + 2, uiLast - uiComma - 2), oWorld.Text(0x1105, 0x2D1D, iRider));
    }
    ExpectNoFailedCheck(oWalk);
}

TEST(SampleGame, ClicksOnTheButtonsStartASeasonOnTheFirstOfJanuary2005)
{
    CSampleGame oGame;
    const SWalk oWalk = Play(oGame, s_oToSeason + Button(5));
    ExpectSound(oWalk);
    // 1 January 2005 at noon, on the calendar, before the Quit.
    EXPECT_EQ(oWalk.First("[menus] date "), "[menus] date 1104580800, stage day 0");
    EXPECT_EQ(oWalk.Last("[menus] screen "), "[menus] screen calendar");
    EXPECT_EQ(oWalk.Last("[game] switching"), Switch(29, 2, "Action2"));
    EXPECT_EQ(oWalk.Count("[menus] new game of mode 4"), 1u);
}

TEST(SampleGame, ACareerStartsFromItsTeamScreen)
{
    CSampleGame oGame;
    const SWalk oWalk = Play(oGame, "state 4\nwait 5\n" + Button(1) + "state 11\nwait 3\n" + Button(0) + "state 29\nwait 3\n" + Button(5));
    ExpectSound(oWalk);
    const std::vector<std::string> oExpected = {Switch(1, 4, "Action1"), Switch(4, 11, "Action37"), Switch(11, 29, "Action30"),
                                                Switch(29, 2, "Action2")};
    EXPECT_EQ(Switches(oWalk), oExpected);
    EXPECT_EQ(oWalk.Count("[menus] new game of mode 1"), 1u);
    EXPECT_EQ(oWalk.First("[menus] date "), "[menus] date 1104580800, stage day 0");
}

TEST(SampleGame, ASingleRaceIsSimulatedThenTheMainMenuQuits)
{
    CSampleGame oGame;
    CScreenTexts oTexts;
    const SWalk oWalk = Play(oGame, "state 4\nwait 5\n" + Button(2) + "state 9\nwait 3\n" + Button(0) + "state 28\nwait 3\n" + Button(1) +
                                        "state 27 20000\nwait 3\n" + Button(1) + "state 6\nwait 3\n" + Button(5));
    ExpectSound(oWalk);
    const std::vector<std::string> oExpected = {Switch(1, 4, "Action1"),          Switch(4, 9, "Action4"), Switch(9, 28, "Action28"),
                                                Switch(28, 27, "SimulatingRace"), Switch(27, 6, "Action7"), Switch(6, 2, "Action2")};
    EXPECT_EQ(Switches(oWalk), oExpected);
    EXPECT_EQ(oWalk.Count("[menus] new game of mode 2"), 1u);
    EXPECT_EQ(oWalk.Count("[menus] race stopped"), 1u);
    // The race's line-up rode it, every sprint of its stage (a time trial's split too) had its
    // declared rules, and its race day and results show it.
    EXPECT_EQ(oWalk.Count("inconnu dans la declaration des bonus"), 0u);
    EXPECT_EQ(oWalk.Count("num cyclists: 0"), 0u);
    EXPECT_EQ(oWalk.Count("num cyclists: "), 1u);
    EXPECT_EQ(oTexts.Matching(28, R"(.+, \d+ \w+ 2005)").size(), 1u) << oTexts.All(28);
    EXPECT_FALSE(oTexts.Matching(28, "Finish.*").empty()) << oTexts.All(28);
    EXPECT_EQ(oTexts.Matching(27, R"(.+, stage results)").size(), 1u) << oTexts.All(27);
    EXPECT_EQ(oTexts.Matching(27, R"(\d+\. .+, .+, \d+:\d\d:\d\d)").size(), 8u) << oTexts.All(27);
}

TEST(SampleGame, AWatchedRacePassesStateTwentyEightIsShownThenLeft)
{
    CSampleGame oGame;
    const SWalk oWalk = Play(oGame, s_oToSeason + s_oToRaceStart + Button(0) + "state 25\nwait 30\n" + Button(0) + "state 6\nwait 3\n" + Button(5));
    ExpectSound(oWalk);
    std::vector<std::string> oSwitches = Switches(oWalk);
    ASSERT_GE(oSwitches.size(), 4u);
    oSwitches.erase(oSwitches.begin(), oSwitches.end() - 4);
    const std::vector<std::string> oExpected = {Switch(29, 28, "Action28"), Switch(28, 25, "Action25"), Switch(25, 6, "Action7"),
                                                Switch(6, 2, "Action2")};
    EXPECT_EQ(oSwitches, oExpected);
    EXPECT_EQ(oWalk.Last("[menus] screen "), "[menus] screen main menu");
    // The scripts started the race view on the race the state began, and stopped it on leaving.
    EXPECT_EQ(oWalk.With("[menus] watching"), std::vector<std::string>{"[menus] watching, race view 1"});
    EXPECT_EQ(oWalk.With("[menus] leaving the race view").size(), 1u);
    // Thirty frames after the start the race view shows the riders the server raced.
    const std::string oServer = oWalk.Last("num cyclists: ");
    const std::string oView = oWalk.Last("[menus] leaving the race view with ");
    const i32x iServer = std::atoi(oServer.substr(std::string("num cyclists: ").size()).c_str());
    EXPECT_GT(iServer, 0) << oServer;
    EXPECT_EQ(oView, "[menus] leaving the race view with " + std::to_string(iServer) + " riders");
    // The race day's screen read the race's bonus rules before action 25 built the server, which
    // finds every sprint of the stage declared; the route spline was built from the stage.
    EXPECT_EQ(oWalk.Count("inconnu dans la declaration des bonus"), 0u);
    EXPECT_EQ(oWalk.Count("control pairs"), 0u);
    // The race view's shaders, sounds and the rest check out; the sample banks still lack three
    // road blocs.
    ExpectNoFailedCheck(oWalk, {"ASSERT ! bloc X_W not found (pkRoadBloc)", "ASSERT ! bloc T_W not found (pkRoadBloc)",
                                "ASSERT ! bloc T_E not found (pkRoadBloc)"});
}

TEST(SampleGame, ASaveAfterADayIsLoadedByTheNextRun)
{
    CSampleGame oGame;
    const SWalk oFirst = Play(oGame, s_oToSeason + Button(0) + "wait 3\n" + Button(3) + "wait 3\n" + Button(5));
    ExpectSound(oFirst);
    EXPECT_EQ(oFirst.Last("[menus] saved "), "[menus] saved game1 at 1104667200");

    const SWalk oSecond = Play(oGame, "state 29\nwait 5\n" + Button(5), "-mute -loadsave game1");
    ExpectSound(oSecond);
    EXPECT_EQ(oSecond.Last("[menus] loaded "), "[menus] loaded game1 at 1104667200");
    EXPECT_EQ(oSecond.Last("[menus] date "), "[menus] date 1104667200, stage day 0");
    // A name that is not a file name is not looked for.
    const SWalk oBad = Play(oGame, "state 4\nwait 5\n" + Button(5), "-mute -loadsave ../../x");
    ExpectSound(oBad);
    EXPECT_EQ(oBad.Count("[menus] loaded "), 0u);
    EXPECT_EQ(oBad.Count("is not a file name"), 1u);
}

TEST(SampleGame, AnOptionChangeReachesTheConfigurationFile)
{
    CSampleGame oGame;
    // The game rewrites the leaves of a configuration file that exists.
    oGame.m_fn_vWrite("content/GraphicConfig.xml", "<?xml version=\"1.0\"?>\n<Config>\n    <ResolutionWidth>1024</ResolutionWidth>\n"
                                                   "    <ResolutionHeight>768</ResolutionHeight>\n    <FullScreen>0</FullScreen>\n"
                                                   "    <HardwareMouse>1</HardwareMouse>\n</Config>\n");
    const SWalk oWalk = Play(oGame, "state 4\nwait 5\n" + Button(4) + "wait 3\n" + Button(0) + "wait 3\n" + Button(4) + "wait 3\n" + Button(5));
    ExpectSound(oWalk);
    EXPECT_EQ(oWalk.Last("[menus] options "), "[menus] options 800 x 600, full screen 0, hardware mouse 1");
    EXPECT_EQ(oWalk.Last("[menus] screen "), "[menus] screen main menu");
    const std::string oConfig = ReadFile(oGame.m_fn_oContent("GraphicConfig.xml"));
    EXPECT_NE(oConfig.find("<ResolutionWidth>800</ResolutionWidth>"), std::string::npos) << oConfig;
    EXPECT_NE(oConfig.find("<ResolutionHeight>600</ResolutionHeight>"), std::string::npos) << oConfig;
    DBS_CDatabaseData oLocal(nullptr);
    ASSERT_TRUE(oLocal.Load(oGame.m_fn_oContent("database/local.cdb").c_str()));
    EXPECT_EQ(DBS_CAccessor(&oLocal, 0xD302).fGet(EROW_Key, 11), 800.0f);
    EXPECT_EQ(DBS_CAccessor(&oLocal, 0xD302).fGet(EROW_Key, 12), 600.0f);
}

TEST(SampleGame, TheMainMenuShowsItsTitleAndLabelledButtons)
{
    CSampleGame oGame;
    CMainMenuSnapshot oSnapshot;
    const SWalk oWalk = Play(oGame, "state 4\nwait 20\n" + Button(5));
    ExpectSound(oWalk);
    EXPECT_EQ(oWalk.Count("pictures are missing"), 0u);
    const D3D9_SImage &roImage = oSnapshot.m_oImage;
    ASSERT_EQ(roImage.m_uiWidth, 1024u);
    ASSERT_EQ(roImage.m_uiHeight, 768u);
    // The night-blue background, not the renderer's clear colour, outside the buttons.
    const i32x a3_a2_iBackground[3][2] = {{10, 10}, {1000, 400}, {200, 700}};
    for (const auto &ro : a3_a2_iBackground)
    {
        const SRgb o = Rgb(roImage.m_fn_uiAt(ui32x(ro[0]), ui32x(ro[1])));
        EXPECT_TRUE(o.b > o.r && o.b > o.g && o.b > 30 && o.b < 140) << ro[0] << ", " << ro[1];
    }
    // The golden title in its band, centred.
    auto Gold = [](SRgb o) { return o.r > 180 && o.g > 150 && o.b < 150; };
    EXPECT_GT(CountPixels(roImage, 412, 96, 612, 160, Gold), 100);
    EXPECT_EQ(CountPixels(roImage, 0, 96, 300, 160, Gold), 0);
    // Six buttons: a pale frame, a blue face, and a white label in the middle only.
    auto Label = [](SRgb o) { return o.r > 200 && o.g > 200 && o.b > 200; };
    for (i32x n = 0; n < 6; n++)
    {
        SCOPED_TRACE(n);
        const i32x iTop = 200 + 56 * n;
        const SRgb oFrame = Rgb(roImage.m_fn_uiAt(392, ui32x(iTop + 20)));
        EXPECT_TRUE(oFrame.r > 150 && oFrame.g > 170 && oFrame.b > 200);
        const SRgb oFace = Rgb(roImage.m_fn_uiAt(400, ui32x(iTop + 20)));
        EXPECT_TRUE(oFace.b > oFace.r + 40 && oFace.b > 60);
        EXPECT_GT(CountPixels(roImage, 440, iTop + 8, 584, iTop + 32, Label), 15);
        EXPECT_EQ(CountPixels(roImage, 396, iTop + 6, 420, iTop + 34, Label), 0);
    }
    // The space between two buttons is the background again.
    const SRgb oGap = Rgb(roImage.m_fn_uiAt(512, 248));
    EXPECT_TRUE(oGap.b > oGap.r && oGap.b < 140);
    std::string oReport;
    EXPECT_TRUE(D3D9_fn_bComparePicture(roImage, std::string(ZV_APP_CONTENT_DIR) + "/../src/app/tests/pictures/sample_main_menu.png", 8, 0.01f, oReport))
        << oReport;
}

TEST(SampleGame, TheFirstStartWithTheContentsConfigurationStaysInAWindow)
{
    CSampleGame oGame;
    const std::string oBefore = ReadFile(oGame.m_fn_oContent("GraphicConfig.xml"));
    ASSERT_NE(oBefore.find("<FullScreen>0</FullScreen>"), std::string::npos);
    D3D9_fn_vSetShaderLinker(nullptr);
    const SWalk oWalk = Play(oGame, "state 4\nwait 3\n" + Button(5));
    ExpectSound(oWalk);
    EXPECT_NE(std::find(oWalk.m_oTrace.begin(), oWalk.m_oTrace.end(), "renderer 1024x768, cursor hardware"), oWalk.m_oTrace.end());
    // The program installed the Direct3D stand-in's HLSL linker, without which no shader is made.
    EXPECT_EQ(D3D9_fn_poShaderLinker(), D3DX_fn_poShaderLinker());
    // The first run wrote the local database's defaults into the file: the same values.
    EXPECT_EQ(ReadFile(oGame.m_fn_oContent("GraphicConfig.xml")), oBefore);
}

TEST(SampleGame, QuitWorksFromTheMainMenuAndFromTheCalendar)
{
    CSampleGame oGame;
    const SWalk oMenu = Play(oGame, "state 4\nwait 5\n" + Button(5));
    ExpectSound(oMenu);
    EXPECT_EQ(Switches(oMenu), (std::vector<std::string>{Switch(1, 4, "Action1"), Switch(4, 2, "Action2")}));
    const SWalk oCalendar = Play(oGame, s_oToSeason + Button(5));
    ExpectSound(oCalendar);
    EXPECT_EQ(oCalendar.Last("[game] switching"), Switch(29, 2, "Action2"));
}
