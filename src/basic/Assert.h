// Assertions and warnings: the single point where failed checks of the programmer's
// assumptions end. Each kind has one mode word: 0 off (the delivered setting: nothing is
// evaluated), 1 log, 2 log and the "Assert Message Window" dialog. Test builds start in log mode.
#pragma once
#include "platform/Types.h"

enum
{
    ASSERT_C_iKindAssert = 0,
    ASSERT_C_iKindWarning = 1,
    ASSERT_C_iModeOff = 0,
    ASSERT_C_iModeLog = 1,
    ASSERT_C_iModeDialog = 2,
    ASSERT_C_iMaxSites = 256
};

extern i32x g_a2_iAssertMode[2]; // [kind]

[[gnu::cold]] bool fn_bAssertGeneral(i32x _iKind, i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage);
void fn_vAssertLog(i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage, i32x _iKind);
bool fn_bAssertDialog(i32x _iLine, const char *_szFile, const char *_szCondition, const char *_szMessage, i32x _iKind);

// Tests: set a mode word, count the reports since start, forget remembered sites.
void fn_vAssertSetMode(i32x _iKind, i32x _iMode);
ui32x fn_uiAssertGetReportCount();
void fn_vAssertResetSites();

[[gnu::cold]] void fn_vAssertBreak();

// The message is evaluated only when the mode word is on and the condition fails.
#define ZV_ASSERT(condition, message)                                                                  \
    do                                                                                                 \
    {                                                                                                  \
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && !(condition))                               \
            if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, __FILE__, #condition, (message)))    \
                fn_vAssertBreak();                                                                     \
    } while (0)

#define ZV_WARNING(condition, message)                                                                 \
    do                                                                                                 \
    {                                                                                                  \
        if (g_a2_iAssertMode[ASSERT_C_iKindWarning] != 0 && !(condition))                              \
            if (fn_bAssertGeneral(ASSERT_C_iKindWarning, __LINE__, __FILE__, #condition, (message)))   \
                fn_vAssertBreak();                                                                     \
    } while (0)
