// Where failed assertions and warnings end: ignored, logged, or logged and put to the
// user in the "Assert Message Window", with a table of sites the user silenced.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Debug.h"
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#ifndef ZV_ASSERT_MODE_DEFAULT
#define ZV_ASSERT_MODE_DEFAULT 0
#endif

enum
{
    ASSERT_C_iMaxFileName = 254,
    ASSERT_C_iDialogTextSize = 2048,
};

i32x g_a2_iAssertMode[2] = {ZV_ASSERT_MODE_DEFAULT, ZV_ASSERT_MODE_DEFAULT};

struct Assert_SSite
{
    i32x m_iLine;
    ui8x m_ucSilenced;
    char m_a255_cFile[ASSERT_C_iMaxFileName + 1];
};

// Assertions also fail on the bank streaming threads. The site table is used under its own lock,
// never held while logging or asking the user; a dialog already open is this thread's own.
static thread_local i32x s_iDialogNesting = 0;
static i32x s_iSiteCount = 0;
static Assert_SSite s_a256_oSites[ASSERT_C_iMaxSites];
static std::atomic<ui32x> s_uiReportCount{0};
static std::mutex &s_fn_roSites()
{
    static std::mutex *s_poMutex = new std::mutex;
    return *s_poMutex;
}

bool fn_bAssertGeneral(i32x _iKind, i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage)
{
    if (_iKind != ASSERT_C_iKindAssert && _iKind != ASSERT_C_iKindWarning)
        return false;
    switch (g_a2_iAssertMode[_iKind])
    {
    case ASSERT_C_iModeLog:
        fn_vAssertLog(_iLine, _szFile, _szCondition, _szMessage, _iKind);
        return false;
    case ASSERT_C_iModeDialog:
        return fn_bAssertDialog(_iLine, _szFile, _szCondition, _szMessage, _iKind);
    default:
        return false;
    }
}

static std::string s_fn_oWithoutTrailingNewLines(const char *_szText)
{
    std::string oText = _szText ? _szText : "";
    while (!oText.empty() && oText.back() == '\n')
        oText.pop_back();
    return oText;
}

void fn_vAssertLog(i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage, i32x _iKind)
{
    ++s_uiReportCount;
    std::string oMessage = s_fn_oWithoutTrailingNewLines(_szMessage);
    std::string oCondition = s_fn_oWithoutTrailingNewLines(_szCondition);
    Log::m_fn_poSetLocationLocked(_iLine, _szFile);
    Log::m_fn_poPrintLine(_iKind == ASSERT_C_iKindWarning ? "WARNING ! %s (%s)" : "ASSERT ! %s (%s)", oMessage.c_str(),
                          oCondition.c_str());
}

static i32x s_fn_iFindOrAddSite(i32x _iLine, const char *_szFile)
{
    // Names are kept cut to the table's width, so a lookup compares the cut name.
    char a_cFile[ASSERT_C_iMaxFileName + 1];
    snprintf(a_cFile, sizeof(a_cFile), "%s", _szFile ? _szFile : "");
    for (i32x i = 0; i < s_iSiteCount; ++i)
        if (s_a256_oSites[i].m_iLine == _iLine && std::string(s_a256_oSites[i].m_a255_cFile) == a_cFile)
            return i;
    if (s_iSiteCount >= ASSERT_C_iMaxSites)
        return -1;
    Assert_SSite &roSite = s_a256_oSites[s_iSiteCount];
    roSite.m_iLine = _iLine;
    roSite.m_ucSilenced = 0;
    snprintf(roSite.m_a255_cFile, sizeof(roSite.m_a255_cFile), "%s", a_cFile);
    return s_iSiteCount++;
}

bool fn_bAssertDialog(i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage, i32x _iKind)
{
    if (s_iDialogNesting != 0)
        return false;
    i32x iSite = -1;
    bool bFull = false, bSilenced = false;
    {
        std::lock_guard<std::mutex> oLock(s_fn_roSites());
        iSite = s_fn_iFindOrAddSite(_iLine, _szFile);
        bFull = s_iSiteCount >= ASSERT_C_iMaxSites;
        bSilenced = !bFull && s_a256_oSites[iSite].m_ucSilenced;
    }
    ++s_iDialogNesting;
    bool bBreak = false;
    if (bFull)
    {
        // The table is full: from here on the dialog is no longer offered, only the log.
        fn_vAssertLog(_iLine, _szFile, _szCondition, _szMessage, _iKind);
    }
    else if (!bSilenced)
    {
        fn_vAssertLog(_iLine, _szFile, _szCondition, _szMessage, _iKind);
        char a_cDialogText[ASSERT_C_iDialogTextSize];
        snprintf(a_cDialogText, sizeof(a_cDialogText),
                 "File\t\t : %s\n\n Line number\t : %i\n\n Condition\t : %s\n\n %s \n\n ", _szFile ? _szFile : "", _iLine,
                 _szCondition ? _szCondition : "", _szMessage ? _szMessage : "");
        i32x iAnswer = Plat_fn_iMessageBox(a_cDialogText, "Assert Message Window",
                                           PLAT_MB_ABORTRETRYIGNORE | PLAT_MB_ICONERROR | PLAT_MB_DEFBUTTON3 |
                                               PLAT_MB_TASKMODAL);
        if (iAnswer == PLAT_IDABORT)
        {
            std::lock_guard<std::mutex> oLock(s_fn_roSites());
            s_a256_oSites[iSite].m_ucSilenced = 1;
        }
        else if (iAnswer == PLAT_IDRETRY)
            bBreak = true;
    }
    --s_iDialogNesting;
    return bBreak;
}

void fn_vAssertSetMode(i32x _iKind, i32x _iMode)
{
    if (_iKind == ASSERT_C_iKindAssert || _iKind == ASSERT_C_iKindWarning)
        g_a2_iAssertMode[_iKind] = _iMode;
}

ui32x fn_uiAssertGetReportCount()
{
    return s_uiReportCount;
}

void fn_vAssertResetSites()
{
    std::lock_guard<std::mutex> oLock(s_fn_roSites());
    s_iSiteCount = 0;
    s_iDialogNesting = 0;
}

void fn_vAssertBreak()
{
    // Only a developer who asked for it stops in the debugger; otherwise the program goes on.
    // Read at each break (breaks are rare), so a child process can be given the switch.
    if (getenv("ZV_BREAK_ON_ASSERT") != nullptr)
        raise(SIGTRAP);
}
