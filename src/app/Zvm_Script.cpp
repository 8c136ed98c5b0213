// Script calls of the shell, the start-up trace and the GUI message seam.
#include "app/Zvm_Script.h"
#include "app/Zvm_Globals.h"
#include "basic/Log.h"
#include "gui/Gui_Manager.h"
#include "net/Net_Argument.h"
#include "net/Net_Message.h"
#include "virtualmachine/VM_Parser.h"
#include <cstdarg>
#include <vector>

namespace
{
// The function-local static is built on the first call, so another file's static initialiser can
// install or use the hook without depending on initialisation order. The setter and the trace
// share this one object, and an empty hook means tracing is off.
Zvm_TTraceHook &fn_roTraceHook()
{
    static Zvm_TTraceHook s_oHook;
    return s_oHook;
}

Zvm_TGuiMessageHook &fn_roGuiHook()
{
    static Zvm_TGuiMessageHook s_oHook;
    return s_oHook;
}
} // namespace

void Zvm_fn_vSetTraceHook(Zvm_TTraceHook _oHook) { fn_roTraceHook() = std::move(_oHook); }

void Zvm_fn_vTrace(const char *_szFormat, ...)
{
    if (!fn_roTraceHook())
        return;
    std::string oText;
    va_list oArgs;
    va_start(oArgs, _szFormat);
    fn_vFormatToString(oText, _szFormat, oArgs);
    va_end(oArgs);
    fn_roTraceHook()(oText);
}

// The trace line is sent before the parser is checked, so a call shows in the trace even when
// there is no parser to run it. Arguments 3 and "a" trace as script NAME(3, "a").
i32x Zvm_fn_iCallScript(const char *_szName, std::initializer_list<Zvm_SScriptArg> _oArgs)
{
    std::string oTrace = std::string("script ") + _szName + "(";
    std::vector<Net_CArgument> aoArgs(_oArgs.size());
    size_t i = 0;
    for (const Zvm_SScriptArg &roArg : _oArgs)
    {
        if (i)
            oTrace += ", ";
        if (roArg.m_bText)
        {
            aoArgs[i].Set_szValue(roArg.m_szText);
            oTrace += std::string("\"") + roArg.m_szText + "\"";
        }
        else
        {
            aoArgs[i].Set_i32Value(roArg.m_iValue);
            oTrace += std::to_string(roArg.m_iValue);
        }
        i++;
    }
    oTrace += ")";
    // The text goes through "%s" because a percent sign inside a script argument would otherwise
    // be read as a format directive.
    Zvm_fn_vTrace("%s", oTrace.c_str());
    if (!g_poParser)
        return 0;
    Net_CArgument oResult;
    g_poParser->m_fn_iCallFunction(_szName, ui32x(aoArgs.size()), aoArgs.empty() ? nullptr : aoArgs.data(), &oResult);
    // A result of any type but i32t also answers 0, so callers cannot tell it from a real 0.
    return oResult.GetType() == Net_CArgument::i32t ? oResult.Get_i32Value() : 0;
}

void Zvm_fn_vSetGuiMessageHook(Zvm_TGuiMessageHook _oHook) { fn_roGuiHook() = std::move(_oHook); }

void Zvm_fn_vSendGuiExternMessage(i32x _iNumArgs, Net_CArgument *_poArgs)
{
    Zvm_fn_vTrace("gui message %s", _iNumArgs > 0 ? _poArgs[0].m_fn_szPeekText() : "");
    // The hook runs before the check for the GUI's root, so a test sees messages that no GUI
    // receives.
    if (fn_roGuiHook())
        fn_roGuiHook()(_iNumArgs, _poArgs);
    // Before the scripts have built the GUI's root there is no one to tell.
    if (!g_poGuiManager || !g_poGuiManager->m_fn_poGetRootObject() || _iNumArgs <= 0 || !_poArgs)
        return;
    Net_CMessage oMessage;
    oMessage.Set_ArgCount(ui32x(_iNumArgs));
    for (i32x i = 0; i < _iNumArgs; i++)
        oMessage.Get_Arg(i) = _poArgs[i];
    g_poGuiManager->m_fn_iSendExternMessage(&oMessage);
}
