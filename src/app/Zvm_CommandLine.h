// The game program's command line: the start-up settings of the entry and the program-wide
// switches, read from the split tokens by exact, case-sensitive option names.
#pragma once
#include "platform/Types.h"

struct Zvm_SStartSettings
{
    i32x m_iNetwork = 0;
    i32x m_iHost = 1;
    char m_a104_cJoinAddress[104] = "127.0.0.1";
    char m_a128_cLogin[128] = "";
    char m_a32_cGameKey[32] = "";
    i32x m_iGameKeyGiven = 0;
    i32x m_iMaxPlayers = 20;
    i32x m_iForceCompile = 0;
    i32x m_iDebugCompile = 0;
    i32x m_iMute = 0;
    i32x m_iLadder = 0;
    i32x m_iEnglish = 0;
    i32x m_iFlush = 0;
    char m_a1024_cGameName[1024] = "";
    char m_a1024_cSavedGame[1024] = "";
};

// The options in table order, with whether each consumes the next token as its value
// ("-displaydebugpanels" consumes only "on" or "off").
constexpr i32x ZVM_C_iNumOptions = 27;
const char *Zvm_fn_szGetOptionName(i32x _iIndex);

// The login name's default: the machine's host name (empty when it cannot be read).
void Zvm_fn_vDefaultLogin(Zvm_SStartSettings &_roSettings);

// Splits the command line and applies every option to the settings and the switches; a null
// command line applies none. Values longer than their field are cut, with a log line.
void Zvm_fn_vReadCommandLine(const char *_szCommandLine, Zvm_SStartSettings &_roSettings);
