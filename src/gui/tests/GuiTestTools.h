// Fixtures of the GUI tests: a script whose interfaces carry a traced handler for every event
// and a few named messages, component trees built in C++ from those interfaces, a log of
// what the handlers saw, and an input-trace player that posts window messages, the cursor
// and key states through the headless window layer, frame by frame.
#pragma once
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/tests/MenuTestTools.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_VmManager.h"
#include "platform/Plat_Debug.h"
#include "platform/win/Win_Test.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace gui_test
{
// Everything the log and the assertions write while the capture lives.
class LogCapture
{
public:
    // The hook keeps the address of this object and appends to its text, so the capture must stay
    // where it was built until its destructor removes the hook. A null text adds nothing.
    LogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("gui").c_str(), 0, 1);
        fn_vAssertResetSites();
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText ? _szText : ""; });
    }
    // The hook goes first, since it writes into a member that is about to die; output from closing
    // the log is therefore not captured. The temporary folder is a member and outlasts the close.
    ~LogCapture()
    {
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool m_fn_bHas(const std::string &_roText) const { return m_oText.find(_roText) != std::string::npos; }
    size_t m_fn_uiCount(const std::string &_roText) const
    {
        size_t n = 0;
        // The search moves on by one character, so overlapping matches count: "aa" is found twice
        // in "aaa".
        for (size_t i = m_oText.find(_roText); i != std::string::npos; i = m_oText.find(_roText, i + 1))
            ++n;
        return n;
    }
    void m_fn_vClear() { m_oText.clear(); }
    const std::string &m_fn_roText() const { return m_oText; }

private:
    Test_CTempFolder m_oFolder;
    std::string m_oText;
};

// The parameters of each event's handler, as its name message expects them.
inline const char *EventParams(i32x _iEvent)
{
    // Script() pastes these strings into handler declarations and ArgNames takes them apart, so
    // each parameter must be a type, a space and a name, separated by commas. An event without a
    // case gets a handler without parameters.
    switch (_iEvent)
    {
    case Gui_eEvent_MouseMove:
    case Gui_eEvent_MouseEnter:
    case Gui_eEvent_MouseLeave:
        return "i32x x, i32x y";
    case Gui_eEvent_MouseRoll:
        return "i32x x, i32x y, i32x w";
    case Gui_eEvent_MouseDown:
    case Gui_eEvent_MouseUp:
    case Gui_eEvent_MouseDblClick:
    case Gui_eEvent_MouseClick:
        return "i32x x, i32x y, i32x b";
    case Gui_eEvent_KeyDown:
        return "i32x k, i32x n";
    case Gui_eEvent_KeyUp:
        return "i32x k";
    case Gui_eEvent_Char:
        return "szx c, i32x n";
    case Gui_eEvent_Loop:
        return "f32x ms";
    case Gui_eEvent_Debug:
        return "i32x a, i32x b, i32x c, i32x d, i32x e";
    default:
        return "";
    }
}

// Turns a parameter list into the tail of a Trace call: "i32x x, i32x y" becomes ", x, y". The
// leading comma is wanted because the event's name comes before it, and an empty list gives an
// empty text.
inline std::string ArgNames(const std::string &_roParams)
{
    std::string o;
    size_t i = 0;
    while (i < _roParams.size())
    {
        size_t e = _roParams.find(',', i);
        std::string oOne = _roParams.substr(i, e == std::string::npos ? std::string::npos : e - i);
        // The name is what follows the last space, so the blank left after a comma does not
        // matter.
        o += ", " + oOne.substr(oOne.rfind(' ') + 1);
        if (e == std::string::npos)
            break;
        i = e + 1;
    }
    return o;
}

// The GUI library's functions as a script declares them, each with its result type.
inline std::string GuiDeclarations()
{
    // Functions in neither set are declared as i32x, so a new library function that returns a
    // float or a text must be added here.
    static const std::set<std::string> s_oFloats = {"AbsPosX", "AbsPosY", "RelPosX",     "RelPosY",   "SizeX",
                                                     "SizeY",   "GetXHotspot", "GetYHotspot", "GetScale", "MsgGetf32"};
    static const std::set<std::string> s_oTexts = {"MsgGetsz", "GetComponentName", "ScanCodeToKeyname"};
    std::string o;
    for (i32x i = 0; i < Gui_CVmManager::s_fn_iGetNumFunctions(); ++i)
    {
        const std::string oName = Gui_CVmManager::s_fn_szGetFunctionName(i);
        const char *szType = s_oFloats.count(oName) ? "f32x" : s_oTexts.count(oName) ? "szx" : "i32x";
        o += std::string("extern func ") + szType + " " + oName + "(..);\n";
    }
    return o;
}

// The test script: ev_<Event> for every event, named-message handlers, and the interfaces
// the tests give components. Each I_<Interface> export answers the interface's index.
inline std::string Script()
{
    // Trace and Recurse are the script's way back into C++; World links both after compiling.
    std::string o = "extern func i32x Trace(..);\nextern func i32x Recurse(i32x depth);\n" + GuiDeclarations();
    std::string oAll = "interface All {\n";
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        // For an event named MouseDown this writes ev_MouseDown(i32x x, i32x y, i32x b), which
        // returns Trace("MouseDown", x, y, b), and an entry in the interface All, whose text is
        // collected apart and appended after the handlers.
        const char *szName = Gui_CManager::s_fn_szEventName(e);
        std::string oParams = EventParams(e);
        // The Loop handler does not pass its time to Trace, so its log line is the same in each
        // frame.
        std::string oArgs = e == Gui_eEvent_Loop ? "" : ArgNames(oParams);
        o += std::string("func i32x ev_") + szName + "(" + oParams + ") { return Trace(\"" + szName + "\"" + oArgs + "); }\n";
        oAll += std::string("  ev_") + szName + " " + szName + ";\n";
    }
    // The bad_ handlers differ on purpose from EventParams: bad_MouseDown takes two parameters
    // instead of three, and bad_KeyUp takes a text instead of an integer.
    o += "func i32x msg_Ping(i32x v) { return Trace(\"Ping\", v); }\n"
         "func i32x msg_Pair(i32x a, szx b) { return Trace(\"Pair\", a, b); }\n"
         "func i32x msg_Note(szx s) { return Trace(\"Note\", s); }\n"
         "func i32x msg_Tick(i32x v) { return Trace(\"Tick\", v); }\n"
         "func i32x msg_Bare() { return Trace(\"Bare\"); }\n"
         "func i32x msg_StretchTo(f32x w, f32x h) { return Trace(\"StretchTo\", w, h); }\n"
         "func i32x msg_Recurse(i32x depth) { return Recurse(depth); }\n"
         "func i32x msg_Show() { return Trace(\"Show\"); }\n"
         "func i32x second_MouseDown(i32x x, i32x y, i32x b) { return Trace(\"second.MouseDown\", x, y, b); }\n"
         "func i32x bad_MouseDown(i32x x, i32x y) { return Trace(\"bad.MouseDown\", x, y); }\n"
         "func i32x bad_KeyUp(szx k) { return Trace(\"bad.KeyUp\", k); }\n"
         "func i32x msg_Timer(i32x id) { return Trace(\"Timer\", id); }\n"
         "func i32x memo_Text(szx s) { return Trace(\"Text\", s); }\n"
         "func i32x memo_Marked(szx s, i32x t, i32x i) { return Trace(\"Marked\", s, t, i); }\n";
    oAll += "  msg_Ping Ping;\n  msg_Pair Pair;\n  msg_Note Note;\n  msg_Tick Tick;\n  msg_Bare Bare;\n"
            "  msg_StretchTo StretchTo;\n  msg_Recurse Recurse;\n}\n";
    o += oAll;
    // An entry names the handler first and then the message it answers. Quiet thus runs msg_Tick
    // for a message called Tock, and the log still says Tick.
    o += "interface Quiet { msg_Tick Tock; }\n"
         "interface Second { second_MouseDown MouseDown; }\n"
         "interface Bad { bad_MouseDown MouseDown; bad_KeyUp KeyUp; }\n"
         "interface ShowOnly { msg_Show Show; }\n"
         "interface Pinger { msg_Ping Ping; }\n"
         "interface Timed { msg_Timer Timer; }\n"
         "interface Memo { memo_Text MemoMarkuppedAddText; memo_Marked MemoMarkuppedAddMarkuppedText; }\n";
    // The list must match the interface names above: World::Interface builds the name of the
    // function it calls from "I_" and one of these.
    for (const char *sz : {"All", "Quiet", "Second", "Bad", "ShowOnly", "Pinger", "Timed", "Memo"})
        o += std::string("export func i32x I_") + sz + "() { var i32x r; r = " + sz + "; return r; }\n";
    return o;
}

class TestSprite;

// A GUI world: the script, one window manager on a 1024 x 768 menu engine drawing on the
// recording device, component names and handler answers, and the handlers' log.
class World
{
public:
    // _roExtra follows the test script; with a folder the whole is written there as "gui.cnd"
    // and compiled with its debug lines, as the project's sources are.
    explicit World(i32x _bEditionMode = 0, const std::string &_roExtra = "", i32x _iWidth = 1024, i32x _iHeight = 768,
                   const std::string &_roFolder = "")
    {
        std::string oSource = Script() + _roExtra;
        m_oParser.m_fn_vSetSizes(0x10000, 0x1000, 0x10000);
        if (_roFolder.empty())
            m_bCompiled = m_oParser.m_fn_bCompileText("gui.cnd", oSource.data(), oSource.size());
        else
        {
            // Binary mode keeps the line ends on disk exactly as they are in the source text.
            FILE *pf = fopen((_roFolder + "/gui.cnd").c_str(), "wb");
            if (pf)
            {
                fwrite(oSource.data(), 1, oSource.size(), pf);
                fclose(pf);
            }
            m_bCompiled = m_oParser.m_fn_bLoadOrCompile({_roFolder}, "gui.cnd", (_roFolder + "/gui.cxe").c_str(), 0x10000,
                                                        0x1000, 0x10000, true, true, false);
        }
        // A failed compile is reported but does not stop the constructor, as googletest's fatal
        // assertions cannot be used in one; m_bCompiled lets a test check for itself.
        EXPECT_TRUE(m_bCompiled) << m_oParser.m_fn_szGetLastError();
        // The natives get this World as their owner, so it must not move while scripts can run.
        m_oParser.m_fn_bLinkExternalFunction(this, "Trace", s_fn_iTrace);
        m_oParser.m_fn_bLinkExternalFunction(this, "Recurse", s_fn_iRecurse);
        DLC_SViewport oViewport;
        oViewport.m_iWidth = _iWidth;
        oViewport.m_iHeight = _iHeight;
        m_oEngine.m_fn_bInit(&m_oDevice, &oViewport, 8, 64, 32, 1.0f, 3000.0f, 1);
        // The parser is compiled and linked and the engine initialised before the manager is made
        // from them. A TracePlayer later initialises the manager again with its window.
        m_poManager.reset(Gui_fn_poCreateManager(&m_oParser, _bEditionMode));
        m_poRaw = m_poManager.get();
        Gui_fn_bInitManager(m_poManager.get(), &m_oEngine, nullptr);
    }
    ~World()
    {
        // Names, answers and log are declared after the manager and would die before it, so it is
        // destroyed here while handlers can still be traced. reset() nulls the pointer before
        // deleting, which is why Trace goes through m_poRaw.
        m_poManager.reset();
        if (g_poGuiManager && !m_poManager)
            g_poGuiManager = nullptr;
    }

    VM_CMemory *Memory() { return m_oParser.m_fn_poGetMemory(); }
    Gui_CWindowManager &Manager() { return *m_poManager; }

    // Runs the script's I_ export and hands back its result, which the manager takes as the
    // interface of a new component.
    Net_CArgument Interface(const char *_szName)
    {
        Net_CArgument oResult;
        m_oParser.m_fn_iCallFunction((std::string("I_") + _szName).c_str(), 0, nullptr, &oResult);
        return oResult;
    }

    // The key is the address as passed in. NameOf compares bare addresses, so it must be given a
    // pointer to the same part of the object; a null is returned without being recorded.
    template <class T> T *Name(T *_po, const std::string &_roName)
    {
        if (_po)
            m_oNames[_po] = _roName;
        return _po;
    }
    Gui_CObject *Object(const std::string &_roName, const char *_szInterface = "All")
    {
        Net_CArgument oInterface = Interface(_szInterface);
        return Name(m_poManager->m_fn_poNewObject(Memory(), &oInterface), _roName);
    }
    Gui_CContainer *Container(const std::string &_roName, const char *_szInterface = "All")
    {
        Net_CArgument oInterface = Interface(_szInterface);
        return Name(m_poManager->m_fn_poNewContainer(Memory(), &oInterface), _roName);
    }
    // The root object covering the screen, set as the manager's root.
    Gui_CObject *Root(const char *_szInterface = "All")
    {
        // The root is 1024 x 768 even when the World was given another viewport size.
        Gui_CObject *po = Object("root", _szInterface);
        po->m_fn_vSetSizeX(1024.0f);
        po->m_fn_vSetSizeY(768.0f);
        m_poManager->m_fn_vSetRootObject(po);
        return po;
    }
    // Mounts a child at the first free slot and places it relative to its parent.
    template <class T> T *Mount(Gui_CObject *_poParent, T *_poChild, f32x _fX, f32x _fY, f32x _fW, f32x _fH)
    {
        // Mounting comes first, so that the move already has a parent to be relative to.
        _poParent->m_fn_iMountComponent(_poChild);
        _poChild->m_fn_vMoveTo(_fX, _fY);
        _poChild->m_fn_vSetSizeX(_fW);
        _poChild->m_fn_vSetSizeY(_fH);
        return _poChild;
    }
    // Sets what a traced handler returns; without an entry it returns 1. Answer("root",
    // "MouseDown", 0) makes that handler of root return 0. The second part is the text given to
    // Trace, so second_MouseDown is addressed as "second.MouseDown".
    void Answer(const std::string &_roComponent, const std::string &_roWhat, i32x _iValue)
    {
        m_oAnswers[_roComponent + ":" + _roWhat] = _iValue;
    }
    // Empties the log as it hands it over, so each call shows only what happened since the last
    // one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> o;
        o.swap(m_oLog);
        return o;
    }
    // Null is never recorded, so it gives "?" just like an unnamed component.
    std::string NameOf(const void *_po) const
    {
        auto it = m_oNames.find(_po);
        return it == m_oNames.end() ? "?" : it->second;
    }
    // Sends an id message to a component's message entry.
    i32x SendEvent(Gui_CComponent *_po, i32x _iEvent, std::vector<i32x> _aiArgs = {})
    {
        // An event message starts with the event's number, where a named message starts with a
        // text. The arguments go in as integers only, which is why the Loop event with its float
        // has SendLoop.
        Net_CMessage oMessage;
        oMessage.Add_i32Value(_iEvent);
        for (i32x i : _aiArgs)
            oMessage.Add_i32Value(i);
        return _po->m_fn_iReceiveMessage(oMessage);
    }
    i32x SendLoop(Gui_CComponent *_po, f32x _fMs)
    {
        Net_CMessage oMessage;
        oMessage.Add_i32Value(Gui_eEvent_Loop);
        oMessage.Add_f32Value(_fMs);
        return _po->m_fn_iReceiveMessage(oMessage);
    }

    bool m_bCompiled = false;
    // While false, Loop events stay out of the log, but their handlers still return what Answer
    // set.
    bool m_bTraceLoop = false;
    i32x m_iRecurseLimit = 0;
    i32x m_iDeepest = 0;
    VM_CParser m_oParser;
    menu_test::TestDevice m_oDevice;
    Menu_CEngine m_oEngine;
    std::unique_ptr<Gui_CWindowManager> m_poManager;
    Gui_CWindowManager *m_poRaw = nullptr; // still valid while the manager's destructor runs
    std::map<const void *, std::string> m_oNames;
    std::map<std::string, i32x> m_oAnswers;
    std::vector<std::string> m_oLog;

private:
    // Texts are quoted, floats use %g and the rest is written as an integer. The float 1.0
    // therefore appears as 1, just like the integer 1.
    static std::string s_fn_oDescribe(const Net_CArgument &_ro)
    {
        char a32_c[32];
        switch (_ro.GetType())
        {
        case szt:
        {
            std::string o(1, '"');
            o += _ro.m_fn_szPeekText();
            o += '"';
            return o;
        }
        case f32t:
            snprintf(a32_c, sizeof(a32_c), "%g", (double)_ro.Get_f32Value());
            return a32_c;
        default:
            return std::to_string(_ro.Get_i32Value());
        }
    }
    // Logs one handler call as component:what(arguments), for example root:MouseDown(10,20,0), and
    // returns the prepared answer to the script.
    static i32x s_fn_iTrace(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
    {
        World *po = (World *)_pOwner;
        // The component whose handler is running is on top of the manager's stack. With an empty
        // stack, as when a script function is called directly, the line starts with "?".
        Gui_CComponent *poTop = po->m_poRaw->m_iNumStack > 0 ? po->m_poRaw->m_apoStack[po->m_poRaw->m_iNumStack - 1] : nullptr;
        std::string oWhat = _uiNumArgs ? _poArgs[0].m_fn_szPeekText() : "";
        std::string oComponent = po->NameOf(poTop);
        if (oWhat != "Loop" || po->m_bTraceLoop)
        {
            std::string oLine = oComponent + ":" + oWhat;
            if (_uiNumArgs > 1)
            {
                oLine += "(";
                for (ui32x i = 1; i < _uiNumArgs; ++i)
                {
                    if (i > 1)
                        oLine += ',';
                    oLine += s_fn_oDescribe(_poArgs[i]);
                }
                oLine += ")";
            }
            po->m_oLog.push_back(oLine);
        }
        auto it = po->m_oAnswers.find(oComponent + ":" + oWhat);
        _poResult->Set_i32Value(it == po->m_oAnswers.end() ? 1 : it->second);
        return 0;
    }
    // Each level sends Recurse(depth + 1) to the component whose handler runs.
    static i32x s_fn_iRecurse(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
    {
        World *po = (World *)_pOwner;
        const i32x iDepth = _uiNumArgs ? _poArgs[0].Get_i32Value() : 0;
        // Keeps the greatest depth seen and is not cleared between runs. Starting at 0 with a
        // limit of 3, the messages carry 1, 2 and 3, so a lower value shows that the chain was cut
        // before the limit.
        po->m_iDeepest = std::max(po->m_iDeepest, iDepth);
        i32x iResult = 1;
        // At the limit the innermost call answers 1 without sending; the outer levels pass back
        // what their message returned.
        if (iDepth < po->m_iRecurseLimit)
        {
            Gui_CComponent *poTop = po->m_poRaw->m_fn_poGetTop();
            Net_CMessage oMessage;
            oMessage.Add_szValue("Recurse");
            oMessage.Add_i32Value(iDepth + 1);
            iResult = poTop ? poTop->m_fn_iReceiveMessage(oMessage) : 0;
        }
        _poResult->Set_i32Value(iResult);
        return 0;
    }
};

// A sprite that draws nothing and notes, when the device calls it back, which container
// holds it: the draw order as the display lists give it.
class TestSprite : public Menu_CSprite
{
public:
    TestSprite(Menu_CEngine *_poEngine, std::vector<std::string> *_poOrder, World *_poWorld)
        : Menu_CSprite(_poEngine, -1), m_poOrder(_poOrder), m_poWorld(_poWorld)
    {
        // Replaces the first display command with a callback to this sprite, so playing the list
        // runs m_fn_vOnDisplay. The overrides below are empty and leave the command as it is.
        m_a5_oDisplayList[0] = DLC_SDisplayCommand{DLC_Cmd_Callback, (DLC_CCallback *)this, nullptr, 0};
    }
    void m_fn_vOnDisplay() override
    {
        Gui_CContainer *po = dynamic_cast<Gui_CContainer *>(m_poContainer);
        // The cast to Gui_CComponent gives the address that Trace also looks names up by. A sprite
        // without a container casts to null and is noted as "?".
        m_poOrder->push_back(m_poWorld->NameOf(static_cast<Gui_CComponent *>(po)));
    }
    void m_fn_vDraw() override {}
    void m_fn_vRotate(f32x, f32x, f32x) override {}
    void m_fn_vReset() override {}
    void m_fn_vUpdate(i32x) override {}

private:
    std::vector<std::string> *m_poOrder;
    World *m_poWorld;
};

// One input of a trace, in client coordinates of the render window.
struct Input
{
    // eMove also places the cursor, the key kinds also set the key's state, eMessage is only
    // posted, and eCall runs a function and posts nothing.
    enum EKind
    {
        eMove,
        eMessage,
        eKeyDown,
        eKeyUp,
        eCall
    };
    EKind m_eKind;
    UINT m_uiMessage;
    WPARAM m_wParam;
    LPARAM m_lParam;
    i32x m_iX, m_iY;
    std::function<void()> m_fnCall = {};
};
// Something the scripts or the program would do between two messages.
inline Input Call(std::function<void()> _fnCall)
{
    return Input{Input::eCall, 0, 0, 0, 0, 0, std::move(_fnCall)};
}
// The position is not packed into the message, whose lParam stays 0; Frame moves the cursor there
// before posting.
inline Input Move(i32x _iX, i32x _iY)
{
    return Input{Input::eMove, WM_MOUSEMOVE, 0, 0, _iX, _iY};
}
inline Input Msg(UINT _uiMessage, WPARAM _wParam = 0, LPARAM _lParam = 0)
{
    return Input{Input::eMessage, _uiMessage, _wParam, _lParam, 0, 0};
}
// The low word of lParam is the repeat count, so a repeat of 3 is one message that reports three
// presses.
inline Input KeyDown(i32x _iKey, i32x _iRepeat = 1)
{
    return Input{Input::eKeyDown, WM_KEYDOWN, WPARAM(_iKey), LPARAM(_iRepeat), 0, 0};
}
inline Input KeyUp(i32x _iKey)
{
    return Input{Input::eKeyUp, WM_KEYUP, WPARAM(_iKey), 0, 0, 0};
}
// The step is the raw wheel delta, 120 for one notch, as a signed value in the high word of
// wParam: -120 is stored as 0xFF88.
inline Input Wheel(i32x _iStep)
{
    return Input{Input::eMessage, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(i16x)_iStep), 0, 0, 0};
}

// The render window, placed at (100, 50) on the desktop, whose procedure hands every
// message to the manager first, as the game object's hook does.
class TracePlayer
{
public:
    // An origin away from zero keeps screen and client coordinates apart: client (10, 20) is
    // screen (110, 70).
    static constexpr i32x s_iLeft = 100, s_iTop = 50;

    explicit TracePlayer(World &_roWorld) : m_roWorld(_roWorld)
    {
        Win_fn_vReset();
        WNDCLASSEX oClass{};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = s_fn_lProc;
        oClass.lpszClassName = "GuiTestRender";
        RegisterClassEx(&oClass);
        m_hWnd = CreateWindowEx(0, "GuiTestRender", "render", WS_POPUP | WS_VISIBLE, s_iLeft, s_iTop, 1024, 768, nullptr,
                                nullptr, nullptr, nullptr);
        // Set only once the window exists, so messages sent during its creation go to
        // DefWindowProc. There is one such pointer, so only one player can be in use at a time,
        // and its World must outlive it.
        s_poPlayer = this;
        _roWorld.Manager().m_fn_bInit(&_roWorld.m_oEngine, m_hWnd);
    }
    ~TracePlayer()
    {
        // Cleared before the window layer is reset, so messages during teardown no longer reach
        // the manager.
        s_poPlayer = nullptr;
        Win_fn_vReset();
        UnregisterClass("GuiTestRender", nullptr);
    }

    // Posts one frame's inputs, lets the message loop deliver them, then runs the GUI loop.
    void Frame(const std::vector<Input> &_roInputs, bool _bLoop = true)
    {
        for (const Input &ro : _roInputs)
        {
            switch (ro.m_eKind)
            {
            case Input::eMove:
                // Cursor and key state are set before the message is posted, because the manager
                // may read them while handling it.
                SetCursorPos(s_iLeft + ro.m_iX, s_iTop + ro.m_iY);
                break;
            case Input::eKeyDown:
                Win_fn_vSetKeyState(i32x(ro.m_wParam), true);
                break;
            case Input::eKeyUp:
                Win_fn_vSetKeyState(i32x(ro.m_wParam), false);
                break;
            case Input::eCall:
                ro.m_fnCall();
                continue;
            default:
                break;
            }
            PostMessage(m_hWnd, ro.m_uiMessage, ro.m_wParam, ro.m_lParam);
            // Each message is delivered before the next input is applied. Were they posted
            // together, the handlers would all see the last cursor position and key state of the
            // frame.
            Pump();
        }
        // Passing false delivers the inputs without a GUI loop, so a test can look at the effect
        // of the messages alone.
        if (_bLoop)
            m_roWorld.Manager().m_fn_vLoop();
    }
    void Play(const std::vector<std::vector<Input>> &_roFrames)
    {
        for (const std::vector<Input> &ro : _roFrames)
            Frame(ro);
    }
    void Pump()
    {
        MSG oMsg;
        // There is no TranslateMessage here, so a key press brings no WM_CHAR by itself; a trace
        // that needs characters must post them with Msg.
        while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&oMsg);
    }
    // Goes straight to the window procedure and returns its result, unlike Frame, which posts and
    // drops it. Cursor and key states stay as they are.
    LRESULT Send(UINT _uiMessage, WPARAM _wParam = 0, LPARAM _lParam = 0)
    {
        return SendMessage(m_hWnd, _uiMessage, _wParam, _lParam);
    }

    HWND m_hWnd = nullptr;
    std::vector<LRESULT> m_oResults;

private:
    static LRESULT s_fn_lProc(HWND _hWnd, UINT _uiMessage, WPARAM _wParam, LPARAM _lParam)
    {
        if (s_poPlayer)
        {
            // A nonzero answer from the manager ends the handling and becomes the window's result;
            // zero passes the message on to DefWindowProc.
            LRESULT l = s_poPlayer->m_roWorld.Manager().m_fn_iOnInput(_hWnd, _uiMessage, _wParam, _lParam);
            if (l)
                return l;
        }
        return DefWindowProc(_hWnd, _uiMessage, _wParam, _lParam);
    }
    World &m_roWorld;
    static inline TracePlayer *s_poPlayer = nullptr;
};
} // namespace gui_test
