// The launcher messenger against a recording launcher window: payloads byte for byte, the
// counter, the refresh countdown and the typed records.
#include "app/ZvmPlayDock.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "basic/tests/TempFolder.h"
#include "platform/Plat_Debug.h"
#include "databaseserver/DBS_Database.h"
#include "platform/win/Win_Test.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One WM_COPYDATA message as the launcher window got it. s_fn_lLauncherProc appends one per
// message, SetUp empties the list, and the tests compare its entries with the payloads they
// expect.
struct SReceived
{
    WPARAM m_wParam;
    uintptr_t m_uiData;
    std::string m_oBytes;
};
std::vector<SReceived> g_oReceived;
// Reply of the launcher window to the next WM_COPYDATA. SetUp puts it back to 0, so a test that
// needs another answer sets it itself.
LRESULT g_iAnswer = 0;

LRESULT s_fn_lLauncherProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    if (_uiMsg != WM_COPYDATA)
        return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam);
    const COPYDATASTRUCT *poData = reinterpret_cast<const COPYDATASTRUCT *>(_lParam);
    // The bytes are copied because lpData may be read only while the message is being handled.
    // Passing cbData as the length keeps zero bytes inside the payload, which the typed records
    // are full of.
    g_oReceived.push_back({_wParam, poData->dwData, std::string(static_cast<const char *>(poData->lpData), poData->cbData)});
    return g_iAnswer;
}

// Owner given to the messenger. The CZvmPlayDock constructor reports itself through
// m_fn_vSetPlayDock, and m_bHasGameManager lets a test take the game manager away and give it
// back.
struct CGame : CZvmPlayDockOwner
{
    bool m_bHasGameManager = true;
    CZvmPlayDock *m_poPlayDock = nullptr;
    bool m_fn_bHasGameManager() override { return m_bHasGameManager; }
    void m_fn_vSetPlayDock(CZvmPlayDock *_poPlayDock) override { m_poPlayDock = _poPlayDock; }
};

// The game manager's database: GAM_user with its login and active columns.
struct CGameManager
{
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
    DBS_CTableData *m_poUsers = nullptr;
    RegSlot(GetGameManagerDB) m_oSlot;
    CGameManager()
    {
        m_poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
        m_poDatabase->AllocateTables(1);
        m_poDatabase->SetNumOriginalTables(0x40);
        // The last value of each entry is the column's id, not its position: game_i_active has id
        // 7 but is the third column. That is why m_fn_vAddUser translates ids with
        // GetColumnIndexFromId before it writes.
        m_poUsers = m_poDatabase->DefineTable(0, "GAM_user", 0x3A,
                                              {{"IDuser", EDATATYPE_Int, 0}, {"gene_sz_login", EDATATYPE_String, 1}, {"game_i_active", EDATATYPE_Int, 7}});
        // The slot keeps this object's address, so a CGameManager must stay where it was built. As
        // a fixture member it outlives the messengers that the tests create on the stack.
        m_oSlot.Bind0(this, &CGameManager::m_fn_poGet, "GetGameManagerDB");
        RegSignal_GetGameManagerDB()->Connect(&m_oSlot, true);
    }
    DBS_CDatabase *m_fn_poGet() { return m_poDatabase.get(); }
    void m_fn_vAddUser(const char *_szLogin, i32x _iActive)
    {
        i32x iRow = m_poUsers->AddRow(EROW_Index, 0);
        m_poUsers->GetColumn(m_poUsers->GetColumnIndexFromId(1))->SetString(iRow, _szLogin, false);
        m_poUsers->GetColumn(m_poUsers->GetColumnIndexFromId(7))->SetInt(iRow, _iActive, false);
    }
};

struct PlayDockTest : testing::Test
{
    CGame m_oGame;
    CGameManager m_oManager;
    // An arbitrary handle value with no window behind it. The tests only check that it arrives
    // unchanged as the wParam of the messages.
    HWND m_hGameWindow = reinterpret_cast<HWND>(uintptr_t(0x7770));
    HWND m_hLauncher = nullptr;
    void SetUp() override
    {
        Win_fn_vReset();
        g_oReceived.clear();
        g_iAnswer = 0;
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &s_fn_lLauncherProc;
        oClass.lpszClassName = "PlayDock";
        ASSERT_NE(RegisterClassEx(&oClass), 0);
        m_hLauncher = CreateWindowEx(0, "PlayDock", "Launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Two active users around an inactive one: bert must be missing from the payload, while
        // anna and carl keep their row order, as in s_oTwoPlayers.
        m_oManager.m_fn_vAddUser("anna", 1);
        m_oManager.m_fn_vAddUser("bert", 0);
        m_oManager.m_fn_vAddUser("carl", 1);
    }
    void TearDown() override
    {
        Win_fn_vReset();
        UnregisterClass("PlayDock", nullptr);
    }
    static std::string Xml(const char *_szKind, const char *_szKey, const std::string &_roPlayers)
    {
        // The closing zero is part of the sent length. It is added as a one-character string
        // because appending the literal "\0" would add nothing.
        return std::string("**XML**<message name=\"") + _szKind + "\"><game product=\"Zelvane Elite\" key=\"" + _szKey +
               "\"><players>" + _roPlayers + "</players></game></message>" + std::string(1, '\0');
    }
};
const std::string s_oTwoPlayers = "<player>anna</player><player>carl</player>";
} // namespace

TEST_F(PlayDockTest, StartGameIsSentOnceWithTheActivePlayers)
{
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    EXPECT_EQ(m_oGame.m_poPlayDock, &oPlayDock);
    oPlayDock.m_fn_vSetKey("K-42");
    // The counter is static and carries over from one test to the next, so tests read its value
    // first and check only the difference.
    i32x iCounter = CZvmPlayDock::s_fn_iGetCounter();
    oPlayDock.m_fn_vSendStartGame();
    oPlayDock.m_fn_vSendStartGame();
    ASSERT_EQ(g_oReceived.size(), 1u);
    EXPECT_EQ(g_oReceived[0].m_oBytes, Xml("start_game", "K-42", s_oTwoPlayers));
    EXPECT_EQ(g_oReceived[0].m_uiData, uintptr_t(iCounter));
    EXPECT_EQ(g_oReceived[0].m_wParam, reinterpret_cast<WPARAM>(m_hGameWindow));
    EXPECT_EQ(oPlayDock.m_fn_roGetText(), "**XML**");
}

TEST_F(PlayDockTest, RefreshEveryThirtySecondsOfTickTimeAndOneCounterForBothKinds)
{
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    i32x iCounter = CZvmPlayDock::s_fn_iGetCounter();
    // 59 ticks of 0.5 s make 29.5 s, just short of the interval; the next tick reaches 30. Halves
    // are exact in floating point, so no rounding can shift the moment.
    for (i32x i = 0; i < 59; ++i)
        oPlayDock.m_fn_vRefreshTick(0.5f);
    EXPECT_TRUE(g_oReceived.empty()) << "the first refresh comes after 30 s";
    oPlayDock.m_fn_vRefreshTick(0.5f);
    ASSERT_EQ(g_oReceived.size(), 1u);
    EXPECT_EQ(g_oReceived[0].m_oBytes, Xml("refresh_game", "", s_oTwoPlayers)) << "no -key: key=\"\"";
    oPlayDock.m_fn_vSendStartGame();
    for (i32x i = 0; i < 60; ++i)
        oPlayDock.m_fn_vRefreshTick(0.5f);
    // Four messages by now: the first refresh, start_game, the refresh after another 60 ticks, and
    // this one. They carry iCounter to iCounter + 3, and NAN must not stick in the countdown,
    // which is back at 30 afterwards.
    oPlayDock.m_fn_vRefreshTick(NAN);
    ASSERT_EQ(g_oReceived.size(), 4u);
    for (size_t i = 0; i < g_oReceived.size(); ++i)
        EXPECT_EQ(g_oReceived[i].m_uiData, uintptr_t(iCounter) + i);
    EXPECT_EQ(g_oReceived[1].m_oBytes.substr(0, 34), "**XML**<message name=\"start_game\">");
    EXPECT_EQ(g_oReceived[3].m_oBytes.substr(0, 36), "**XML**<message name=\"refresh_game\">") << "a tick that is no number refreshes";
    EXPECT_EQ(oPlayDock.m_fn_fGetCountdown(), 30.0f);
    // Typed records always carry dwData 0 and leave the counter alone.
    oPlayDock.m_fn_iSendTypedMessage(2);
    EXPECT_EQ(g_oReceived.back().m_uiData, 0u);
    EXPECT_EQ(CZvmPlayDock::s_fn_iGetCounter(), iCounter + 4);
}

TEST_F(PlayDockTest, TypedRecordsAreFixedSizeWithTheProductForTypeOne)
{
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    // A value other than 0 shows that the launcher's own reply is returned, and sets it apart from
    // the 0 given when there is no window.
    g_iAnswer = 77;
    for (i32x iType : {0, 1, 2, 9})
    {
        SCOPED_TRACE(iType);
        EXPECT_EQ(oPlayDock.m_fn_iSendTypedMessage(iType), 77);
        const std::string &roBytes = g_oReceived.back().m_oBytes;
        ASSERT_EQ(roBytes.size(), 5104u);
        // The type takes the first 4 bytes and 5100 bytes follow. Comparing the whole record also
        // proves that the unused part is zero, for the unknown type 9 as well.
        std::string oExpected(5104, '\0');
        std::memcpy(&oExpected[0], &iType, 4);
        // 14 bytes are the 13 characters of the product name and its closing zero.
        if (iType == 1)
            std::memcpy(&oExpected[4], "Zelvane Elite", 14);
        EXPECT_EQ(roBytes, oExpected);
        EXPECT_EQ(g_oReceived.back().m_wParam, reinterpret_cast<WPARAM>(m_hGameWindow));
    }
    DestroyWindow(m_hLauncher);
    EXPECT_EQ(oPlayDock.m_fn_iSendTypedMessage(1), 0) << "no launcher window";
}

TEST_F(PlayDockTest, LoginsAndKeyAreEscapedAsXml)
{
    // This login holds all five characters that XML reserves. Its row comes last, so it is
    // expected after anna and carl.
    m_oManager.m_fn_vAddUser("<b>&'\"", 1);
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    oPlayDock.m_fn_vSetKey("a\"b<c");
    oPlayDock.m_fn_vSendStartGame();
    ASSERT_EQ(g_oReceived.size(), 1u);
    EXPECT_EQ(g_oReceived[0].m_oBytes, Xml("start_game", "a&quot;b&lt;c", s_oTwoPlayers + "<player>&lt;b&gt;&amp;&apos;&quot;</player>"));
    // Of these 40 digits 31 remain: three full runs of ten and one more 0.
    oPlayDock.m_fn_vSetKey("0123456789012345678901234567890123456789");
    EXPECT_EQ(std::string(oPlayDock.m_fn_szGetKey()), "0123456789012345678901234567890") << "31 characters kept";
}

TEST_F(PlayDockTest, WithoutLauncherNothingIsSentAndTheTextDoesNotGrow)
{
    DestroyWindow(m_hLauncher);
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    i32x iCounter = CZvmPlayDock::s_fn_iGetCounter();
    oPlayDock.m_fn_vSendStartGame();
    for (i32x i = 0; i < 3; ++i)
        oPlayDock.m_fn_vRefresh();
    // The text is back to its bare prefix after each failed attempt; otherwise the next message
    // would carry the leftovers. The counter moves only for messages that were delivered.
    EXPECT_EQ(oPlayDock.m_fn_roGetText(), "**XML**");
    EXPECT_EQ(CZvmPlayDock::s_fn_iGetCounter(), iCounter);
    m_hLauncher = CreateWindowEx(0, "PlayDock", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The earlier call without a launcher has used up the single start_game, so a launcher that
    // appears later learns of the game through refresh_game.
    oPlayDock.m_fn_vSendStartGame();
    EXPECT_TRUE(g_oReceived.empty()) << "start_game counts as sent once asked";
    oPlayDock.m_fn_vRefresh();
    ASSERT_EQ(g_oReceived.size(), 1u);
    EXPECT_EQ(g_oReceived[0].m_oBytes, Xml("refresh_game", "", s_oTwoPlayers));
}

TEST_F(PlayDockTest, NoGameManagerSendsNothingAndTheCountdownCycles)
{
    m_oGame.m_bHasGameManager = false;
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    oPlayDock.m_fn_vSendStartGame();
    oPlayDock.m_fn_vRefreshTick(31.0f);
    EXPECT_TRUE(g_oReceived.empty());
    EXPECT_EQ(oPlayDock.m_fn_fGetCountdown(), 30.0f);
    m_oGame.m_bHasGameManager = true;
    // Unlike a missing launcher, a missing game manager does not use up start_game: the same
    // messenger still sends it once the manager is there.
    oPlayDock.m_fn_vSendStartGame();
    EXPECT_EQ(g_oReceived.size(), 1u);
}

TEST_F(PlayDockTest, MoreThanTwentyPlayersAreCutToTwenty)
{
    // With anna and carl this makes 27 active users; bert is not counted. The 20 sent are anna,
    // carl and p0 to p17, so p18 is the first one cut.
    for (i32x i = 0; i < 25; ++i)
    {
        char a_cLogin[8];
        snprintf(a_cLogin, sizeof(a_cLogin), "p%d", i);
        m_oManager.m_fn_vAddUser(a_cLogin, 1);
    }
    CZvmPlayDock oPlayDock(&m_oGame, m_hGameWindow);
    Test_CTempFolder oFolder;
    std::string oLog;
    Log::m_fn_vOpen(oFolder.m_fn_oPath("game").c_str(), 1, 1);
    Plat_fn_vSetDebugOutputHook([&](const char *_szText) { oLog += _szText; });
    oPlayDock.m_fn_vRefresh();
    // The hook writes into the local oLog, so it is removed before that string goes out of scope.
    Plat_fn_vSetDebugOutputHook(nullptr);
    Log::m_fn_vClose();
    EXPECT_NE(oLog.find("PlayDock: 27 active users, only the first 20 are sent\n"), std::string::npos) << oLog;
    ASSERT_EQ(g_oReceived.size(), 1u);
    const std::string &roText = g_oReceived[0].m_oBytes;
    size_t uiPlayers = 0;
    for (size_t uiAt = roText.find("<player>"); uiAt != std::string::npos; uiAt = roText.find("<player>", uiAt + 1))
        ++uiPlayers;
    EXPECT_EQ(uiPlayers, 20u);
    EXPECT_NE(roText.find("<player>p17</player>"), std::string::npos);
    EXPECT_EQ(roText.find("<player>p18</player>"), std::string::npos);
}
