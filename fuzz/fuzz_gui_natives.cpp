// Fuzz target: sequences of the 153 GUI natives (the GUI library's 116, the timers' 28, the
// text shell's 9) with argument lists of any count and tag, against a small live tree whose
// handlers call back into the library (deleting their own component, growing their message
// table while a message is delivered). Component arguments are live handles, handles of
// components freed by earlier calls or inputs, sprites, foreign handles and plain numbers;
// message indices are mostly small. Loops of the GUI, of delivered messages and of the timers
// run between the calls. Edition mode stays off, so no script file is ever written.
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_MultiAPI/tests/support/RecordingDevice.cpp"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "FuzzInput.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_Shell.h"
#include "gui/Gui_VmManager.h"
#include "gui/Timer_Library.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Interface A gives plain handlers that only return a value; B gives those that change things
// while a message is being delivered. h_kill deletes its own component, h_grow registers one more
// message, and h_post answers Ping by posting it again with a smaller number, so Ping 3 leads to
// 2, 1 and 0 and then stops. IA and IB hand the interfaces out as integers for the setup to keep.
const char s_szScript[] = R"(
func i32x h_none() { return 1; }
func i32x h_int(i32x v) { return v; }
func i32x h_text(szx s) { return 1; }
func i32x h_size(f32x w, f32x h) { return 1; }
func i32x h_loop(f32x ms) { return 1; }
func i32x h_key(i32x k, i32x n) { return 1; }
func i32x h_mouse(i32x x, i32x y, i32x b) { return 1; }
func i32x h_kill() { DeleteComponent(GetThis()); return 1; }
func i32x h_grow(szx s) { RegisterMsg(GetThis(), "Ping", "i32x"); return 1; }
func i32x h_post(i32x v) { if (v > 0) { Gui_Post(GetThis(), "Ping", v - 1); } return 1; }
interface A { h_int Ping; h_text Note; h_int Timer; h_none Destroy; h_size StretchTo; h_loop Loop;
              h_key KeyDown; h_mouse MouseDown; h_none Show; h_none Hide; }
interface B { h_kill Kill; h_grow Note; h_post Ping; h_kill Timer; }
export func i32x IA() { var i32x r; r = A; return r; }
export func i32x IB() { var i32x r; r = B; return r; }
)";

// Sixteen entries, picked below with a byte % 16, so the count and that divisor must change
// together. They mix message names handled by the script, type names, an empty text and plain
// text.
const char *const s_a16_szTexts[] = {"Ping", "Note",      "Kill", "Hide", "Show", "Timer", "0",  "i32x",
                                     "szx",  "Net_CMessage", "StretchTo", "", "$V #b{x}", "f32x", "V", "Destroy"};

// Built once and kept for all inputs, because compiling the script and starting the engine is too
// much to repeat. State left in it by one input is therefore seen by the next, which is why each
// input ends with a clean-up.
struct SWorld
{
    VM_CParser m_oParser;
    DLC_CRecordingDevice m_oDevice{DLC_CRecordingDevice::s_fn_oFullCaps()};
    Menu_CEngine m_oEngine;
    Gui_CWindowManager *m_poManager = nullptr;
    i32x m_a2_iInterfaces[2] = {};
    // Storage for the foreign handle to point at. m_uiForeign is a valid handle of the test kind,
    // so a component lookup meets a live entry of the wrong kind and not just a bad number.
    i32x m_iForeign = 0;
    ui32x m_uiForeign = 0;
    // Handles of components freed at the end of inputs, at most 64. Later inputs pass them as
    // arguments to reach natives with handles that have outlived their component.
    std::vector<ui32x> m_oStale;
};

// The order matters: the script is compiled before the manager is created on its parser, the
// engine is initialised before the manager is given it, and the interfaces are fetched last by
// running the compiled script.
SWorld &fn_roWorld()
{
    // Created with new and not deleted, so it stays valid for the whole process and takes no part
    // in destruction at exit.
    static SWorld *s_po = nullptr;
    if (s_po)
        return *s_po;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    s_po = new SWorld;
    std::string oSource;
    // Declares every native of the GUI library as an extern with open arguments, so the script can
    // call them by name. Three return text and are typed szx; the others are declared i32x. The
    // text goes ahead of the handlers that use it.
    for (i32x i = 0; i < Gui_CVmManager::s_fn_iGetNumFunctions(); ++i)
    {
        const std::string oName = Gui_CVmManager::s_fn_szGetFunctionName(i);
        const char *szType = oName == "MsgGetsz" || oName == "GetComponentName" || oName == "ScanCodeToKeyname" ? "szx" : "i32x";
        oSource += std::string("extern func ") + szType + " " + oName + "(..);\n";
    }
    oSource += s_szScript;
    s_po->m_oParser.m_fn_vSetSizes(0x10000, 0x1000, 0x4000);
    // The source does not depend on the input, so a failure here means that the script and the
    // library no longer match.
    if (!s_po->m_oParser.m_fn_bCompileText("fuzz.cnd", oSource.data(), oSource.size()))
        __builtin_trap();
    // Bounds the work of handlers that set each other off, so one input cannot keep the script
    // machine running.
    s_po->m_oParser.m_fn_poGetMemory()->m_fn_vSetStepLimit(100000);
    DLC_SViewport oViewport;
    oViewport.m_iWidth = 1280;
    oViewport.m_iHeight = 960;
    s_po->m_oEngine.m_fn_bInit(&s_po->m_oDevice, &oViewport, 4, 64, 32, 1.0f, 3000.0f, 1);
    s_po->m_poManager = Gui_fn_poCreateManager(&s_po->m_oParser, 0);
    Gui_fn_bInitManager(s_po->m_poManager, &s_po->m_oEngine, nullptr);
    const char *a2_sz[2] = {"IA", "IB"};
    // Runs IA and then IB, so slot 0 holds interface A and slot 1 holds B.
    for (i32x i = 0; i < 2; ++i)
    {
        Net_CArgument oResult;
        s_po->m_oParser.m_fn_iCallFunction(a2_sz[i], 0, nullptr, &oResult);
        s_po->m_a2_iInterfaces[i] = oResult.Get_i32Value();
    }
    s_po->m_uiForeign = Handle_fn_uiCreate(&s_po->m_iForeign, Handle_eKind_Test);
    return *s_po;
}

// Only the lowest bit of the number counts, so any byte is a valid choice: 6 gives interface A and
// 7 gives B.
Net_CArgument fn_oInterface(SWorld &_roWorld, i32x _i)
{
    Net_CArgument o;
    o.Set_i32Value(_roWorld.m_a2_iInterfaces[_i & 1]);
    return o;
}

// Creates the component through the library's own native, as a script would, and returns its
// handle. The result travels as a signed integer and is cast back to the unsigned handle.
ui32x fn_uiNew(SWorld &_roWorld, bool _bObject, i32x _iInterface)
{
    Net_CArgument oInterface = fn_oInterface(_roWorld, _iInterface), oResult;
    _roWorld.m_poManager->m_poVmManager->m_fn_bCall(_bObject ? "NewObject" : "NewContainer", 1, &oInterface, &oResult);
    return ui32x(oResult.Get_i32Value());
}
} // namespace

// Manager and engine come from the shared world, while timers and shell are made anew for each
// input. Handles from the tree, the sprites and the natives' results gather in one list, which
// supplies arguments during the calls and tells the clean-up what to free.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    SWorld &roWorld = fn_roWorld();
    Gui_CWindowManager &roManager = *roWorld.m_poManager;
    Gui_CVmManager &roLibrary = *roManager.m_poVmManager;
    Fuzz_CInput oIn{_pData, _uiSize};
    Timer_CLibrary oTimers(nullptr, 8);
    Timer_CVmLib oTimerLib(nullptr, &oTimers);
    GUI_CShell oShell(16);

    // The small tree: a root object with an object and two containers, one with a sprite.
    std::vector<ui32x> oHandles = {0, roWorld.m_uiForeign, 0xFFFFFFFFu};
    // Root and the first container use interface A, the panel and the second container B. A Kill
    // message can therefore delete the panel while it still has children mounted.
    const ui32x uiRoot = fn_uiNew(roWorld, true, 0), uiPanel = fn_uiNew(roWorld, true, 1);
    const ui32x uiA = fn_uiNew(roWorld, false, 0), uiB = fn_uiNew(roWorld, false, 1);
    Gui_CObject *poRoot = Handle_fn_poGet<Gui_CObject>(uiRoot, Handle_eKind_GuiComponent);
    Gui_CObject *poPanel = Handle_fn_poGet<Gui_CObject>(uiPanel, Handle_eKind_GuiComponent);
    Gui_CComponent *poA = Handle_fn_poGet<Gui_CComponent>(uiA, Handle_eKind_GuiComponent);
    Gui_CComponent *poB = Handle_fn_poGet<Gui_CComponent>(uiB, Handle_eKind_GuiComponent);
    if (!poRoot || !poPanel || !poA || !poB)
        __builtin_trap();
    roManager.m_fn_vSetRootObject(poRoot);
    poRoot->m_fn_iMountComponent(poPanel);
    poPanel->m_fn_iMountComponent(poA);
    poPanel->m_fn_iMountComponent(poB);
    std::vector<Menu_CSprite *> oSprites;
    for (i32x i = 0; i < 2; ++i)
        if (Menu_CSprite *po = roWorld.m_oEngine.m_fn_poNewSprite2D())
        {
            oSprites.push_back(po);
            oHandles.push_back(Menu_fn_uiGetHandle(po, Handle_eKind_MenuSprite));
        }
    for (ui32x ui : {uiRoot, uiPanel, uiA, uiB})
        oHandles.push_back(ui);

    // Ends when the input is used up or after 48 steps, whichever comes first.
    for (i32x iStep = 0; oIn.m_uiSize > 0 && iStep < 48; ++iStep)
    {
        const ui8x ucOp = oIn.Byte();
        // Sixteen of the 256 byte values, 240 to 255, choose this branch, so about one step in
        // sixteen lets time pass.
        if (ucOp >= 240)
        {
            // Time passes: the GUI's loop, the root's Loop with an elapsed time, the timers.
            Net_CMessage oLoop;
            oLoop.Add_i32Value(Gui_eEvent_Loop);
            oLoop.Add_f32Value(f32x(oIn.Byte()) * 10.0f);
            // Asked for again each time, because an earlier call or handler may have removed or
            // replaced the root.
            if (Gui_CObject *po = roManager.m_fn_poGetRootObject())
                po->m_fn_iReceiveMessage(oLoop);
            roManager.m_fn_vLoop();
            oTimers.m_fn_vLoop();
            continue;
        }
        // One number space for three libraries: 0 to 115 are the GUI's, 116 to 143 the timers' and
        // 144 to 152 the shell's. 120 means timer native 4 and 150 shell native 6. The limits must
        // follow the libraries' sizes.
        const i32x iFunction = i32x(oIn.Byte()) % 153;
        std::vector<Net_CArgument> oArgs(oIn.Byte() % 8);
        for (Net_CArgument &ro : oArgs)
        {
            switch (oIn.Byte() % 8)
            {
            case 0:
                ro.Set_i32Value(oIn.Small());
                break;
            case 1:
                ro.Set_f32Value(oIn.Float());
                break;
            case 2:
                ro.Set_szValue(s_a16_szTexts[oIn.Byte() % 16]);
                break;
            case 3:
                ro = fn_oInterface(roWorld, oIn.Byte());
                break;
            case 4:
                // Before any component has been freed there is no stale handle to offer, so the
                // case falls through to the current list.
                if (!roWorld.m_oStale.empty())
                {
                    ro.Set_i32Value(i32x(roWorld.m_oStale[oIn.Byte() % roWorld.m_oStale.size()]));
                    break;
                }
                [[fallthrough]];
            case 5:
                ro.Set_i32Value(i32x(oHandles[oIn.Byte() % oHandles.size()]));
                break;
            // Values 6 and 7 both land here, so a dynamic handle is twice as likely as the same
            // handle sent as an integer.
            default:
                ro.Set_dynamicValue(oHandles[oIn.Byte() % oHandles.size()]);
                break;
            }
        }
        Net_CArgument oResult;
        if (iFunction < 116)
            roLibrary.m_fn_bCall(Gui_CVmManager::s_fn_szGetFunctionName(iFunction), ui32x(oArgs.size()), oArgs.data(),
                                 &oResult);
        else if (iFunction < 144)
            oTimerLib.m_fn_bCall(Timer_CVmLib::s_fn_szGetFunctionName(iFunction - 116), ui32x(oArgs.size()), oArgs.data(),
                                 &oResult);
        else
            oShell.m_fn_bCall(GUI_CShell::s_fn_szGetFunctionName(iFunction - 144), ui32x(oArgs.size()), oArgs.data(),
                              &oResult);
        // Integers count as results worth keeping only when the handle table knows their kind. The
        // limit of 256 also keeps each entry within reach of the single byte that picks one.
        if (oResult.GetType() == Net_CArgument::dynamict || oResult.GetType() == Net_CArgument::i32t)
            if (const ui32x uiHandle = ui32x(oResult.Get_i32Value()); uiHandle && Handle_fn_eGetKind(uiHandle) != Handle_eKind_None &&
                                                                      oHandles.size() < 256)
                oHandles.push_back(uiHandle);
        // The recording device outlives the input, so its record is emptied after each call to
        // keep it from growing.
        roWorld.m_oDevice.m_fn_vClear();
    }

    // The program's end of a screen: every component handed out goes back to the pools, the
    // sprites no container holds go back to the engine.
    std::vector<Gui_CComponent *> oLive;
    // Looks each handle up again instead of trusting pointers from the start, since calls may have
    // freed components. The list can name one component twice.
    for (ui32x uiHandle : oHandles)
        if (Gui_CComponent *po = Handle_fn_poGet<Gui_CComponent>(uiHandle, Handle_eKind_GuiComponent))
            oLive.push_back(po);
    // Children first, so that none is left mounted in a pooled object.
    for (size_t i = 0; i < oLive.size(); ++i)
        if (oLive[i]->m_fn_bIsObject())
        {
            Gui_CObject *po = static_cast<Gui_CObject *>(oLive[i]);
            // Adds children whose handles were not collected. The outer loop compares with the
            // current size, so they are visited in turn and their own children are found as well.
            for (i32x c = 0; c < po->m_fn_iGetComponentNumber(); ++c)
                if (Gui_CComponent *poChild = po->m_fn_poGetComponent(c))
                    if (std::find(oLive.begin(), oLive.end(), poChild) == oLive.end())
                        oLive.push_back(poChild);
        }
    for (size_t i = oLive.size(); i-- > 0;)
    {
        Gui_CComponent *po = oLive[i];
        // Read before the free, because the number is wanted afterwards for the stale list.
        const ui32x uiHandle = po->m_fn_uiGetHandle();
        // Skips a component already freed, either through a second entry in the list or by a
        // handler that ran during an earlier free.
        if (!uiHandle || po->m_fn_bIsFreed())
            continue;
        roManager.m_fn_vFreeComponent(po);
        if (roWorld.m_oStale.size() < 64)
            roWorld.m_oStale.push_back(uiHandle);
    }
    // The manager lives on into the next input, so its references to components that are now back
    // in the pools are dropped.
    roManager.m_fn_vSetRootObject(nullptr);
    roManager.m_fn_vSetDebugComponent(nullptr);
    roManager.m_fn_vUnregisterPopups();
    // Goes through the engine's own table, so it also finds loose sprites other than the two
    // created above.
    for (i32x i = 0; roWorld.m_oEngine.m_apoSprite && i < roWorld.m_oEngine.m_i32MaxSprites; ++i)
        if (Menu_CSprite *po = roWorld.m_oEngine.m_apoSprite[i]; po && !po->m_fn_poGetContainer())
            roWorld.m_oEngine.m_fn_vReleaseSprite(po);
    return 0;
}
