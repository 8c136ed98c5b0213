// The launcher messenger: XML texts and typed records sent to PlayDock's window.
#include "app/ZvmPlayDock.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include <cstring>
#include <vector>

// Reports the hosted game to the launcher's window with WM_COPYDATA. An XML message is built up in
// m_oText: m_fn_vSendStartGame or m_fn_vRefresh opens it, m_fn_vAppendGame adds key and players
// and closes it, and m_fn_vSendText sends it and puts the text back to its start marker. That
// marker must be the only content when a message is opened. Typed records take a separate path
// through a fixed buffer and touch neither the text nor the counter.
#define ZVMPLAYDOCK_LOG(...) (Log::m_fn_poSetLocation(__LINE__, "ZvmPlayDock"), Log::m_fn_poPrint(__VA_ARGS__))

// Shared by all messengers of the process and sent as dwData: the first XML message carries 0, the
// next 1.
i32x CZvmPlayDock::s_iCounter = 0;

namespace
{
const char *const s_szXmlStart = "**XML**";
const i32x s_iUserTable = 0x3A;

// Logins of the game manager's active users, in table order.
std::vector<std::string> s_fn_oActiveLogins()
{
    std::vector<std::string> oLogins;
    DBS_CDatabase *poDatabase = RegFire0(GetGameManagerDB);
    DBS_CTable *poUsers = poDatabase ? poDatabase->GetTable(s_iUserTable << 8) : nullptr;
    if (!poUsers)
        return oLogins;
    // Columns are looked up by id and then read by index, because an id need not equal the
    // column's position.
    if (!poUsers->HasColumnId(1) || !poUsers->HasColumnId(7))
        return oLogins;
    i32x iLogin = poUsers->GetColumnIndexFromId(1);
    i32x iActive = poUsers->GetColumnIndexFromId(7);
    if (iLogin < 0 || iActive < 0)
        return oLogins;
    for (i32x iRow = 0; iRow < poUsers->GetNumRows(); ++iRow)
    {
        // Deleted rows still count in GetNumRows and have to be passed over.
        if (poUsers->IsRowDeleted(iRow))
            continue;
        DBS_CCell oActive, oLogin;
        poUsers->GetCellFromIndex(iActive, iRow, oActive);
        if (oActive.iGet() != 1)
            continue;
        poUsers->GetCellFromIndex(iLogin, iRow, oLogin);
        oLogins.push_back(oLogin.szGet());
    }
    return oLogins;
}
} // namespace

// Each character is read once and the result is never scanned again, so the ampersands of the
// entities are not escaped a second time: A&B becomes A&amp;B. Null gives an empty text.
std::string ZvmPlayDock_fn_oEscapeXml(const char *_szText)
{
    std::string oText;
    for (const char *p = _szText ? _szText : ""; *p; ++p)
        switch (*p)
        {
        case '&':
            oText += "&amp;";
            break;
        case '<':
            oText += "&lt;";
            break;
        case '>':
            oText += "&gt;";
            break;
        case '"':
            oText += "&quot;";
            break;
        case '\'':
            oText += "&apos;";
            break;
        default:
            oText += *p;
        }
    return oText;
}

// The owner receives the pointer before the text is set up. A null owner is accepted, and the XML
// messages are then not sent.
CZvmPlayDock::CZvmPlayDock(CZvmPlayDockOwner *_poOwner, HWND _hGameWindow) : m_poOwner(_poOwner), m_hGameWindow(_hGameWindow)
{
    if (m_poOwner)
        m_poOwner->m_fn_vSetPlayDock(this);
    m_oText = s_szXmlStart;
    m_iStartSent = 0;
}

void CZvmPlayDock::m_fn_vSetKey(const char *_szKey)
{
    // strncpy writes no terminator when the key fills all 31 characters; the cleared last byte
    // supplies it. A null key leaves the field empty.
    std::memset(m_a32_cKey, 0, sizeof(m_a32_cKey));
    if (_szKey)
        std::strncpy(m_a32_cKey, _szKey, ZVMPLAYDOCK_KEY_SIZE - 1);
}

// Expects an opened message element in m_oText and closes it at the end. With no active login the
// players element stays empty.
void CZvmPlayDock::m_fn_vAppendGame()
{
    m_oText += "<game product=\"" ZVMPLAYDOCK_PRODUCT "\" key=\"" + ZvmPlayDock_fn_oEscapeXml(m_a32_cKey) + "\">";
    m_oText += "<players>";
    std::vector<std::string> oLogins = s_fn_oActiveLogins();
    i32x iNumUsers = i32x(oLogins.size());
    ZV_ASSERT(iNumUsers > 0, "No user in game ?");
    ZV_ASSERT(iNumUsers <= ZVMPLAYDOCK_MAX_USERS, fn_szFormat("Invalid number of users ( num users = %d )", iNumUsers));
    // The launcher's game holds at most 20 players.
    if (iNumUsers > ZVMPLAYDOCK_MAX_USERS)
    {
        ZVMPLAYDOCK_LOG("PlayDock: %d active users, only the first %d are sent\n", iNumUsers, ZVMPLAYDOCK_MAX_USERS);
        // With 25 active logins the first 20 in table order remain.
        oLogins.resize(ZVMPLAYDOCK_MAX_USERS);
    }
    for (const std::string &roLogin : oLogins)
        m_oText += "<player>" + ZvmPlayDock_fn_oEscapeXml(roLogin.c_str()) + "</player>";
    m_oText += "</players></game></message>";
}

void CZvmPlayDock::m_fn_vSendText()
{
    HWND hPlayDock = FindWindow("PlayDock", nullptr);
    ZV_ASSERT(hPlayDock != nullptr, "HWNDPlayDock");
    if (hPlayDock)
    {
        // The terminator is sent too: the bare marker of 7 characters would count as 8.
        i32x iLength = i32x(m_oText.size()) + 1;
        ZVMPLAYDOCK_LOG("################################################################################\n");
        ZVMPLAYDOCK_LOG("# iCounter :  %d\n", s_iCounter);
        ZVMPLAYDOCK_LOG("# Length (+1 already counted) :  %d\n", iLength);
        ZVMPLAYDOCK_LOG("# Sending XML message :  %s\n", m_oText.c_str());
        ZVMPLAYDOCK_LOG("################################################################################\n");
        COPYDATASTRUCT oData = {uintptr_t(s_iCounter), DWORD(iLength), const_cast<char *>(m_oText.c_str())};
        // SendMessage returns only after the receiver has handled the message, so the pointer into
        // m_oText stays valid until the text is reset below.
        SendMessage(hPlayDock, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hGameWindow), reinterpret_cast<LPARAM>(&oData));
        ++s_iCounter;
    }
    // An unsent text is dropped: kept, every refresh would append to it while the launcher is away.
    m_oText = s_szXmlStart;
}

// Goes out once per messenger. The checks come before anything is appended, so an early return
// leaves no half message in the text.
void CZvmPlayDock::m_fn_vSendStartGame()
{
    if (!m_poOwner || !m_poOwner->m_fn_bHasGameManager() || m_iStartSent)
        return;
    m_oText += "<message name=\"start_game\">";
    m_fn_vAppendGame();
    m_fn_vSendText();
    ZVMPLAYDOCK_LOG("Message start_game sent to Ostrane PlayDock\n");
    m_iStartSent = 1;
}

void CZvmPlayDock::m_fn_vRefresh()
{
    if (!m_poOwner || !m_poOwner->m_fn_bHasGameManager())
        return;
    m_oText += "<message name=\"refresh_game\">";
    m_fn_vAppendGame();
    m_fn_vSendText();
    ZVMPLAYDOCK_LOG("Message refresh_game sent to Ostrane PlayDock\n");
}

// The countdown restarts at the full 30 seconds and drops any overshoot: 0.5 left and a step of 2
// give one refresh, then 30 again. The negated comparison also catches a NaN, which would
// otherwise never run out.
void CZvmPlayDock::m_fn_vRefreshTick(f32x _fElapsed)
{
    m_fCountdown -= _fElapsed;
    if (!(m_fCountdown > 0.0f))
    {
        m_fCountdown = ZVMPLAYDOCK_REFRESH_SECONDS;
        m_fn_vRefresh();
    }
}

// The record holds the type in bytes 0 to 3 and, for type 1 only, the product name from byte 4 on.
LRESULT CZvmPlayDock::m_fn_iSendTypedMessage(i32x _iType)
{
    HWND hPlayDock = FindWindow("PlayDock", nullptr);
    if (!hPlayDock)
        return 0;
    // The buffer is a member used for every record; without clearing, the name from a type 1
    // record would go out again with the next type.
    std::memset(m_a_ucRecord, 0, sizeof(m_a_ucRecord));
    std::memcpy(m_a_ucRecord, &_iType, sizeof(_iType));
    ZV_ASSERT(_iType >= 0 && _iType <= 2, fn_szFormat("unknown message type %d", _iType));
    if (_iType == 1)
        std::memcpy(m_a_ucRecord + 4, ZVMPLAYDOCK_PRODUCT, sizeof(ZVMPLAYDOCK_PRODUCT));
    // The whole record is sent whatever the type, so its size is constant.
    COPYDATASTRUCT oData = {0, DWORD(sizeof(m_a_ucRecord)), m_a_ucRecord};
    return SendMessage(hPlayDock, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hGameWindow), reinterpret_cast<LPARAM>(&oData));
}
