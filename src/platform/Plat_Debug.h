// Debugger output and message boxes. A message box never blocks: it logs its text
// through the debugger output and answers its default button (tests may script the answer).
#pragma once
#include "platform/Types.h"
#include <functional>

// Button sets and icons (low bits of the type word), as message boxes take them.
enum
{
    PLAT_MB_OK = 0x0,
    PLAT_MB_OKCANCEL = 0x1,
    PLAT_MB_ABORTRETRYIGNORE = 0x2,
    PLAT_MB_YESNOCANCEL = 0x3,
    PLAT_MB_YESNO = 0x4,
    PLAT_MB_RETRYCANCEL = 0x5,
    PLAT_MB_ICONERROR = 0x10,
    PLAT_MB_ICONQUESTION = 0x20,
    PLAT_MB_ICONWARNING = 0x30,
    PLAT_MB_ICONINFORMATION = 0x40,
    PLAT_MB_DEFBUTTON1 = 0x000,
    PLAT_MB_DEFBUTTON2 = 0x100,
    PLAT_MB_DEFBUTTON3 = 0x200,
    PLAT_MB_TASKMODAL = 0x2000,
};

// Answers.
enum
{
    PLAT_IDOK = 1,
    PLAT_IDCANCEL = 2,
    PLAT_IDABORT = 3,
    PLAT_IDRETRY = 4,
    PLAT_IDIGNORE = 5,
    PLAT_IDYES = 6,
    PLAT_IDNO = 7,
};

// Sends text to the debugger output: stderr when ZV_DEBUG_OUTPUT is set in the
// environment, and always to the hook a test installed.
void Plat_fn_vOutputDebugString(const char *_szText);
void Plat_fn_vSetDebugOutputHook(std::function<void(const char *)> _fnHook);

// Shows (logs) a message box and returns the answer: the default button of the
// type word, or the answer a test scripted with Plat_fn_vSetMessageBoxAnswer.
i32x Plat_fn_iMessageBox(const char *_szText, const char *_szCaption, ui32x _uiType);
// 0 restores the default answer.
void Plat_fn_vSetMessageBoxAnswer(i32x _iAnswer);
// Number of message boxes shown since start (tests check that none was).
ui32x Plat_fn_uiGetMessageBoxCount();
