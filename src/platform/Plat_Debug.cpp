// Debugger output and non-blocking message boxes.
#include "platform/Plat_Debug.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

// Sends text to stderr and to an installable hook, and turns message boxes into logged lines with
// an immediate answer. Plat_fn_iMessageBox counts the call, builds one line and passes it through
// Plat_fn_vOutputDebugString, so the hook sees boxes too. A non-zero scripted answer wins over the
// one derived from the type word.
static std::function<void(const char *)> s_fnDebugHook;
static i32x s_iMessageBoxAnswer = 0;
// Counted from any thread: assertions fail on the streaming threads too.
static std::atomic<ui32x> s_uiMessageBoxCount{0};

void Plat_fn_vOutputDebugString(const char *_szText)
{
    if (!_szText)
        return;
    // Read once, at the first call with text; later changes to the environment have no effect.
    static const bool s_bToStderr = getenv("ZV_DEBUG_OUTPUT") != nullptr;
    if (s_bToStderr)
        fputs(_szText, stderr);
    if (s_fnDebugHook)
        s_fnDebugHook(_szText);
}

void Plat_fn_vSetDebugOutputHook(std::function<void(const char *)> _fnHook)
{
    s_fnDebugHook = std::move(_fnHook);
}

static i32x s_fn_iDefaultAnswer(ui32x _uiType)
{
    static const i32x s_a6_a3_iButtons[6][3] = {
        {PLAT_IDOK, PLAT_IDOK, PLAT_IDOK},
        {PLAT_IDOK, PLAT_IDCANCEL, PLAT_IDCANCEL},
        {PLAT_IDABORT, PLAT_IDRETRY, PLAT_IDIGNORE},
        {PLAT_IDYES, PLAT_IDNO, PLAT_IDCANCEL},
        {PLAT_IDYES, PLAT_IDNO, PLAT_IDNO},
        {PLAT_IDRETRY, PLAT_IDCANCEL, PLAT_IDCANCEL},
    };
    // Bits 0-3 pick the row and bits 8-11 the column: 0x104 is row 4, column 1, so PLAT_IDNO.
    ui32x uiSet = _uiType & 0xF;
    ui32x uiDefault = (_uiType >> 8) & 0xF;
    if (uiSet > 5)
        uiSet = 0;
    if (uiDefault > 2)
        uiDefault = 0;
    return s_a6_a3_iButtons[uiSet][uiDefault];
}

i32x Plat_fn_iMessageBox(const char *_szText, const char *_szCaption, ui32x _uiType)
{
    ++s_uiMessageBoxCount;
    std::string oLine = "[message box] ";
    oLine += _szCaption ? _szCaption : "";
    oLine += ": ";
    oLine += _szText ? _szText : "";
    oLine += "\n";
    Plat_fn_vOutputDebugString(oLine.c_str());
    return s_iMessageBoxAnswer ? s_iMessageBoxAnswer : s_fn_iDefaultAnswer(_uiType);
}

void Plat_fn_vSetMessageBoxAnswer(i32x _iAnswer)
{
    s_iMessageBoxAnswer = _iAnswer;
}

ui32x Plat_fn_uiGetMessageBoxCount()
{
    return s_uiMessageBoxCount;
}
