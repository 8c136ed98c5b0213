// The launcher messenger: a hosted game reports itself and its players to the launcher
// PlayDock by WM_COPYDATA, as XML texts ("start_game" once, "refresh_game" every 30 s of tick
// time) and as fixed-size typed records. The launcher's window is found by its class.
//
// Seams of the application shell:
// - start-up (after the game window exists, when hosting): construct it with the game object
//   and the game window, then m_fn_vSetKey with the "-key" text when one was given;
// - the game object's "PhysicTick" slot: m_fn_vRefreshTick(step) when a messenger exists, then
//   the network manager's update;
// - "GameManager_SendStartGameToPlayDock": m_fn_vSendStartGame; "SendPlayDockMsg": m_fn_iSendTypedMessage.
#pragma once
#include "platform/win/Win.h"
#include <string>

#define ZVMPLAYDOCK_RECORD_SIZE 5104
#define ZVMPLAYDOCK_KEY_SIZE 32
#define ZVMPLAYDOCK_MAX_USERS 20
#define ZVMPLAYDOCK_REFRESH_SECONDS 30.0f
#define ZVMPLAYDOCK_PRODUCT "Zelvane Elite"

class CZvmPlayDock;

// What the messenger needs of the game object.
class CZvmPlayDockOwner
{
public:
    virtual ~CZvmPlayDockOwner() = default;
    virtual bool m_fn_bHasGameManager() = 0;
    virtual void m_fn_vSetPlayDock(CZvmPlayDock *_poPlayDock) = 0;
};

class CZvmPlayDock
{
public:
    // Registers itself as the owner's messenger.
    CZvmPlayDock(CZvmPlayDockOwner *_poOwner, HWND _hGameWindow);
    // At most 31 characters are kept.
    void m_fn_vSetKey(const char *_szKey);
    const char *m_fn_szGetKey() const { return m_a32_cKey; }

    void m_fn_vSendStartGame();
    void m_fn_vRefresh();
    void m_fn_vRefreshTick(f32x _fElapsed);
    // The launcher's answer, or 0 without its window.
    LRESULT m_fn_iSendTypedMessage(i32x _iType);

    // The process-wide number of XML messages sent (dwData of the next one).
    static i32x s_fn_iGetCounter() { return s_iCounter; }
    const std::string &m_fn_roGetText() const { return m_oText; }
    f32x m_fn_fGetCountdown() const { return m_fCountdown; }

private:
    void m_fn_vAppendGame();
    void m_fn_vSendText();

    char m_a32_cKey[ZVMPLAYDOCK_KEY_SIZE] = {};
    f32x m_fCountdown = ZVMPLAYDOCK_REFRESH_SECONDS;
    CZvmPlayDockOwner *m_poOwner;
    HWND m_hGameWindow;
    ui8x m_a_ucRecord[ZVMPLAYDOCK_RECORD_SIZE] = {};
    std::string m_oText;
    i32x m_iStartSent = 0;
    static i32x s_iCounter;
};

// XML text with '&', '<', '>', '"' and '\'' as entities.
std::string ZvmPlayDock_fn_oEscapeXml(const char *_szText);
