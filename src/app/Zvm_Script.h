// Calls from the shell into the scripts, and the start-up trace: each step, seam and script
// call of the program entry and the game object says what it does to one hook, so that tests
// compare the order with the expected one.
#pragma once
#include "platform/Types.h"
#include <functional>
#include <initializer_list>
#include <string>

class Net_CArgument;

struct Zvm_SScriptArg
{
    Zvm_SScriptArg(i32x _iValue) : m_bText(false), m_iValue(_iValue), m_szText(nullptr) {}
    Zvm_SScriptArg(const char *_szText) : m_bText(true), m_iValue(0), m_szText(_szText ? _szText : "") {}
    bool m_bText;
    i32x m_iValue;
    const char *m_szText;
};

// Calls a script function of g_poParser with 32-bit integers and texts; a function the scripts
// do not have is reported by the parser and answers 0. Nothing without a parser.
i32x Zvm_fn_iCallScript(const char *_szName, std::initializer_list<Zvm_SScriptArg> _oArgs);

using Zvm_TTraceHook = std::function<void(const std::string &)>;
void Zvm_fn_vSetTraceHook(Zvm_TTraceHook _oHook);
void Zvm_fn_vTrace(const char *_szFormat, ...) __attribute__((format(printf, 1, 2)));

// The GUI manager's external message: the arguments go to the trace, to the hook a test
// installs, and to the GUI's root once the scripts have built it.
using Zvm_TGuiMessageHook = std::function<void(i32x, Net_CArgument *)>;
void Zvm_fn_vSetGuiMessageHook(Zvm_TGuiMessageHook _oHook);
void Zvm_fn_vSendGuiExternMessage(i32x _iNumArgs, Net_CArgument *_poArgs);
