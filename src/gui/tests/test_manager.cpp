// Tests of the GUI manager: window input played as traces of window messages, cursor and key
// states, the call stack, pop-ups, extern messages, the Loop, the pools and the shell's steps.
#include "gui/tests/GuiTestTools.h"
#include "basic/Handle.h"

using namespace gui_test;

namespace
{
// The tree every trace runs on: two containers side by side and an object holding a third.
struct Tree
{
    // On the screen a covers 100 to 300 by 100 to 200, b 400 to 600 by 100 to 200, and c 110 to
    // 210 by 310 to 360. So the traces' (150,150) lies in a, (450,150) in b and (50,50) on the
    // bare root.
    explicit Tree(World &_roWorld) : w(_roWorld)
    {
        root = w.Root();
        a = w.Mount(root, w.Container("a"), 100, 100, 200, 100);
        b = w.Mount(root, w.Container("b"), 400, 100, 200, 100);
        p = w.Mount(root, w.Object("p"), 100, 300, 400, 200);
        c = w.Mount(p, w.Container("c"), 10, 10, 100, 50);
    }
    // A reference, so the World has to be declared before the Tree and outlive it.
    World &w;
    Gui_CObject *root, *p;
    Gui_CContainer *a, *b, *c;
};

struct TraceCase
{
    const char *m_szName;
    // May be null when the tree needs no preparation; the loop checks before calling.
    std::function<void(Tree &)> m_fnSetUp;
    // The outer vector holds frames, the inner one the inputs of a frame. It is a function because
    // the inputs may refer to the World, which is built afresh for each case.
    std::function<std::vector<std::vector<Input>>(Tree &)> m_fnFrames;
    std::vector<std::string> m_oExpected;
};

// Wraps a query of the mouse movement as an input, so that it runs at its place in the sequence.
// The result goes into the same log as the handlers' traces, which fixes its order among them.
// Reading the movement also resets it.
Input Motion(World &_roWorld)
{
    return Call([&_roWorld] {
        i32x dx, dy;
        _roWorld.Manager().m_fn_vGetMouseMove(&dx, &dy);
        _roWorld.m_oLog.push_back("motion(" + std::to_string(dx) + "," + std::to_string(dy) + ")");
    });
}
} // namespace

// Each case plays window messages and compares the full trace, so an extra, absent or misplaced
// event fails. Button 0 is left, 1 right and 2 middle. A pop-up receives the mouse even outside
// its rectangle: b is sent MouseDown at (150,150), which lies in a.
TEST(GuiInput, TracesReachTheHandlersTheManagerAndTheTreeChoose)
{
    const std::vector<TraceCase> aoCases = {
        {"moves enter, leave and fall through to the root", nullptr,
         [](Tree &) { return std::vector<std::vector<Input>>{{Move(150, 150)}, {Move(450, 150)}, {Move(50, 50)}}; },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseLeave(450,150)", "b:MouseEnter(450,150)",
          "b:MouseMove(450,150)", "b:MouseLeave(50,50)", "root:MouseMove(50,50)"}},
        {"the move after SetCursorPos is swallowed and leaves the motion alone", nullptr,
         [](Tree &t) {
             World &w = t.w;
             // Movement starts from (0,0), so the first reading is (50,50). SetCursorPos moves the
             // reference to (60,60); the echoed move there adds nothing, and (70,65) then gives
             // (10,5).
             return std::vector<std::vector<Input>>{
                 {Move(50, 50), Motion(w), Call([&w] { w.Manager().m_fn_vSetCursorPos(60, 60); }), Move(60, 60), Motion(w),
                  Move(70, 65), Motion(w)}};
         },
         {"root:MouseMove(50,50)", "motion(50,50)", "motion(0,0)", "root:MouseMove(70,65)", "motion(10,5)"}},
        {"a locked cursor sends the old position while the motion reports the movement", nullptr,
         [](Tree &t) {
             World &w = t.w;
             // Once locked, the cursor's position stays at (20,20) for the handlers. Moving to
             // (50,40) is reported as a movement of (30,20), and moving to (10,25) as (-10,5).
             Input oLock = Call([&w] {
                 w.Manager().m_bCursorLocked = 1;
                 w.Manager().m_fn_vSetCursorPos(20, 20);
             });
             // The Move(20, 20) at the start of each frame produces no event, which is why the
             // trace holds one MouseMove per frame.
             return std::vector<std::vector<Input>>{{oLock, Move(20, 20), Move(50, 40), Motion(w)},
                                                    {Move(20, 20), Move(10, 25), Motion(w)}};
         },
         {"root:MouseMove(20,20)", "motion(30,20)", "root:MouseMove(20,20)", "motion(-10,5)"}},
        {"a left double click is MouseDown then MouseDblClick", nullptr,
         [](Tree &) { return std::vector<std::vector<Input>>{{Move(150, 150), Msg(WM_LBUTTONDBLCLK)}}; },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus",
          "a:MouseDblClick(150,150,0)"}},
        {"right and middle double clicks send only MouseDblClick", nullptr,
         [](Tree &) {
             // Focus arrives after the first double click. The second, with the middle button,
             // finds a already focused and brings no further GainFocus.
             return std::vector<std::vector<Input>>{{Move(150, 150)}, {Msg(WM_RBUTTONDBLCLK)}, {Msg(WM_MBUTTONDBLCLK)}};
         },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseDblClick(150,150,1)", "a:GainFocus",
          "a:MouseDblClick(150,150,2)"}},
        {"a release inside the captured child clicks it before MouseUp", nullptr,
         [](Tree &) {
             // The press captures a, and the release happens at the same point inside it, so a
             // click is due.
             return std::vector<std::vector<Input>>{{Move(150, 150), Msg(WM_LBUTTONDOWN)}, {Msg(WM_LBUTTONUP)}};
         },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus",
          "a:MouseClick(150,150,0)", "a:MouseUp(150,150,0)"}},
        {"a release outside the captured child is only MouseUp; moves go to it alone meanwhile", nullptr,
         [](Tree &) {
             // While a holds the capture, the move to (450,150) goes to a although b lies there,
             // with no leave or enter. The change of hovered child is caught up by the first move
             // after the release.
             return std::vector<std::vector<Input>>{{Move(150, 150), Msg(WM_RBUTTONDOWN)}, {Move(450, 150)},
                                                    {Msg(WM_RBUTTONUP)}, {Move(460, 150)}};
         },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseDown(150,150,1)", "a:GainFocus", "a:MouseMove(450,150)",
          "a:MouseUp(450,150,1)", "a:MouseLeave(460,150)", "b:MouseEnter(460,150)", "b:MouseMove(460,150)"}},
        {"the wheel step is the signed high word", nullptr,
         [](Tree &) { return std::vector<std::vector<Input>>{{Move(150, 150), Wheel(-120), Wheel(240)}}; },
         {"a:MouseEnter(150,150)", "a:MouseMove(150,150)", "a:MouseRoll(150,150,-120)", "a:MouseRoll(150,150,240)"}},
        {"keys and characters go to the focused child", [](Tree &t) { t.root->m_fn_vGiveFocus(t.b->m_iId); },
         [](Tree &) {
             // KeyDown carries the repeat count, here 3, while KeyUp has the key code alone. The
             // system-key messages end up as the same two events, with VK_F1 as 112.
             return std::vector<std::vector<Input>>{{KeyDown('X', 3), Msg(WM_CHAR, 'x', 1), KeyUp('X')},
                                                    {Msg(WM_SYSKEYDOWN, VK_F1, 1), Msg(WM_SYSKEYUP, VK_F1)}};
         },
         {"b:KeyDown(88,3)", "b:Char(\"x\",1)", "b:KeyUp(88)", "b:KeyDown(112,1)", "b:KeyUp(112)"}},
        {"with one pop-up, input reaches only the pop-up",
         [](Tree &t) { EXPECT_EQ(t.w.Manager().m_fn_iRegisterPopUp(t.b), 0); },
         [](Tree &) { return std::vector<std::vector<Input>>{{Move(150, 150), Msg(WM_LBUTTONDOWN), KeyDown('A')}}; },
         {"b:MouseMove(150,150)", "b:MouseDown(150,150,0)", "b:KeyDown(65,1)"}},
        {"arrow keys follow the links, then the parents' answers",
         [](Tree &t) {
             // Down from c finds no link of its own and takes the panel's, a; Right from a leads
             // to b; Left from b finds nothing, so b keeps the focus. The key is then sent to
             // whichever child has the focus after the step.
             t.a->m_fn_vSetRightComponent(t.b);
             t.p->m_fn_vSetDownComponent(t.a);
             t.p->m_fn_vGiveFocus(t.c->m_iId);
         },
         [](Tree &) {
             return std::vector<std::vector<Input>>{{KeyDown(VK_DOWN)}, {KeyDown(VK_RIGHT)}, {KeyDown(VK_LEFT)}};
         },
         {"c:LoseFocus", "a:GainFocus", "a:KeyDown(40,1)", "a:LoseFocus", "b:GainFocus", "b:KeyDown(39,1)",
          "b:KeyDown(37,1)"}},
        {"a locked focus stops the arrows",
         [](Tree &t) {
             // The same down link as in the case before, so the lock is what keeps c focused. The
             // key itself still reaches c.
             t.p->m_fn_vSetDownComponent(t.a);
             t.p->m_fn_vGiveFocus(t.c->m_iId);
             t.c->m_fn_vLockFocus();
         },
         [](Tree &) { return std::vector<std::vector<Input>>{{KeyDown(VK_DOWN)}}; }, {"c:KeyDown(40,1)"}},
    };
    for (const TraceCase &roCase : aoCases)
    {
        LogCapture oLog;
        // A new World for each case, so that focus, capture, pop-ups and the cursor's last
        // position do not carry over.
        World w;
        Tree t(w);
        TracePlayer oPlayer(w);
        if (roCase.m_fnSetUp)
            roCase.m_fnSetUp(t);
        // Drops what the set-up traced, such as the GainFocus from giving a child the focus, so
        // the comparison covers the played input alone.
        w.Take();
        oPlayer.Play(roCase.m_fnFrames(t));
        EXPECT_EQ(w.Take(), roCase.m_oExpected) << roCase.m_szName;
        EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << roCase.m_szName << "\n" << oLog.m_fn_roText();
    }
}

TEST(GuiInput, InputBeforeARootIsIgnoredAndSetCursorAnswersOnceThereIsOne)
{
    LogCapture oLog;
    World w;
    TracePlayer oPlayer(w);
    // No root has been set, so these four messages must come back unanswered without the manager
    // reaching for a tree.
    for (UINT uiMessage : {UINT(WM_SETCURSOR), UINT(WM_MOUSEMOVE), UINT(WM_LBUTTONDOWN), UINT(WM_KEYDOWN)})
        EXPECT_EQ(w.Manager().m_fn_iOnInput(oPlayer.m_hWnd, uiMessage, 0, 0), 0) << uiMessage;

    // A root but no menu engine: answered, nothing shown.
    w.Root();
    w.Manager().m_fn_bInit(nullptr, oPlayer.m_hWnd);
    // Empties the device's record, so that the commands checked below come from WM_SETCURSOR and
    // not from the steps before it.
    w.m_oDevice.m_fn_vClear();
    EXPECT_EQ(oPlayer.Send(WM_SETCURSOR), 1);
    EXPECT_TRUE(w.m_oDevice.m_fn_oTypes().empty());
    EXPECT_EQ(w.Manager().m_fn_iOnInput(oPlayer.m_hWnd, WM_MOUSEMOVE, 0, 0), 0);

    // With the menu engine: the system cursor goes, the engine's is shown.
    w.Manager().m_fn_bInit(&w.m_oEngine, oPlayer.m_hWnd);
    // A cursor that is not null has to be in place first; otherwise finding null afterwards would
    // not show that the manager removed it.
    SetCursor((HCURSOR)0x1234);
    EXPECT_EQ(oPlayer.Send(WM_SETCURSOR), 1);
    EXPECT_EQ(Win_fn_hGetCursor(), nullptr);
    EXPECT_EQ(w.m_oDevice.m_fn_oTypes(), std::vector<i32x>{DLC_Cmd_ShowMouse});
}

// The manager keeps one position for the cursor. Window messages write it in client coordinates
// and m_fn_poGetCursorPos in screen coordinates, and the next movement is the difference to
// whatever was written last.
TEST(GuiInput, CursorQueriesKeyStatesAndTheEngineCursor)
{
    LogCapture oLog;
    World w;
    w.Root();
    TracePlayer oPlayer(w);
    oPlayer.Frame({Move(30, 40)});
    i32x x = 0, y = 0;
    w.Manager().m_fn_vGetCursorPosition(&x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 40));
    // The engine's cursor follows in client coordinates.
    EXPECT_EQ(std::make_pair(w.m_oEngine.m_poMouse->m_iX, w.m_oEngine.m_poMouse->m_iY), std::make_pair(30, 40));

    // A cursor query leaves the screen position, from which the next motion is measured.
    i32x *pi = w.Manager().m_fn_poGetCursorPos();
    EXPECT_EQ(std::make_pair(pi[0], pi[1]), std::make_pair(TracePlayer::s_iLeft + 30, TracePlayer::s_iTop + 40));
    oPlayer.Frame({Move(35, 40)});
    i32x dx, dy;
    w.Manager().m_fn_vGetMouseMove(&dx, &dy);
    // The mouse moved by 5, but the stored position was the screen one. The result is therefore 5
    // minus the window's left offset across, and 0 minus its top offset down.
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(35 - (TracePlayer::s_iLeft + 30), 40 - (TracePlayer::s_iTop + 40)));
    w.Manager().m_fn_vGetMouseMove(&dx, &dy);
    // Reading the movement uses it up, so a second read without a move in between gives zero.
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 0));

    oPlayer.Frame({Wheel(-240)});
    // Taking the wheel returns the signed step and sets it back to 0, as the second call shows.
    EXPECT_EQ(w.Manager().m_fn_iTakeWheel(), -240);
    EXPECT_EQ(w.Manager().m_fn_iTakeWheel(), 0);

    EXPECT_EQ(w.Manager().m_fn_bIsKeyDown('K'), 0);
    // No key message is sent: the manager reads the system's key state, so it also knows of keys
    // that did not pass through its input handler.
    Win_fn_vSetKeyState('K', true);
    EXPECT_EQ(w.Manager().m_fn_bIsKeyDown('K'), 1);
    // The key state is set through a free function and does not belong to the World, so it is put
    // back for the tests that follow.
    Win_fn_vSetKeyState('K', false);
}

// The stack holds 1024 handlers. With 1020 pushed by hand, four nested calls reach 1024 and the
// fifth has no place.
TEST(GuiManager, TheCallStackRefusesThe1025thNestedHandler)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    // 1020 handlers already running; four more nest through the scripts, the fifth is refused.
    for (i32x i = 0; i < 1020; ++i)
        ASSERT_EQ(w.Manager().m_fn_bPush(poRoot), 1);
    // The script's own limit lies above the four levels still free, so the stack and not the
    // script ends the recursion.
    w.m_iRecurseLimit = 10;
    Net_CMessage oMessage;
    oMessage.Add_szValue("Recurse");
    oMessage.Add_i32Value(1);
    EXPECT_EQ(poRoot->m_fn_iReceiveMessage(oMessage), 0);
    EXPECT_EQ(w.m_iDeepest, 4);
    EXPECT_EQ(oLog.m_fn_uiCount("Gui : Stack full !"), 1u);
    // The four nested handlers have each popped themselves on the way back, although the innermost
    // call was refused.
    EXPECT_EQ(w.Manager().m_fn_iGetNumStack(), 1020);
    for (i32x i = 0; i < 1020; ++i)
        w.Manager().m_fn_vPop();
    // Asking for the top of an empty stack logs the same line as popping one, which is why two
    // such lines are counted after the pop below.
    EXPECT_EQ(w.Manager().m_fn_poGetTop(), nullptr);
    w.Manager().m_fn_vPop();
    EXPECT_EQ(oLog.m_fn_uiCount("Gui : Stack empty !"), 2u);
}

TEST(GuiManager, ExternMessagesAndEventsNeedARootOrPopUps)
{
    LogCapture oLog;
    World w;
    Net_CMessage oPing;
    oPing.Add_szValue("Ping");
    oPing.Add_i32Value(5);
    // Without a root or a pop-up there is nobody to receive the message, so it is logged and
    // answered with 0.
    EXPECT_EQ(w.Manager().m_fn_iSendExternMessage(&oPing), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : Can't send extern message !"));
    EXPECT_EQ(w.Manager().m_fn_iSendExternMessage(nullptr), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : Bad Parameters"));

    Gui_CObject *poRoot = w.Root();
    Gui_CContainer *poA = w.Container("a");
    Gui_CContainer *poB = w.Container("b");
    EXPECT_EQ(w.Manager().m_fn_iSendExternMessage(&oPing), 1);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"root:Ping(5)"});

    // Pop-ups in registration order, the last result answers; a freed one is not registered.
    EXPECT_EQ(w.Manager().m_fn_iRegisterPopUp(poA), 0);
    EXPECT_EQ(w.Manager().m_fn_iRegisterPopUp(poB), 1);
    // Registering a again returns its existing index 0 instead of adding it twice; the trace below
    // shows a single Ping for it.
    EXPECT_EQ(w.Manager().m_fn_iRegisterPopUp(poA), 0);
    // a answers 1 and b is made to answer 0, so the 0 that comes back has to be the last pop-up's
    // result.
    w.Answer("b", "Ping", 0);
    EXPECT_EQ(w.Manager().m_fn_iSendEvent(&oPing), 0);
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"a:Ping(5)", "b:Ping(5)"}));
    Gui_CContainer *poFreed = w.Container("freed");
    // The pointer is still readable in the pool, so registration has to recognise a freed
    // component itself and answer -1.
    w.Manager().m_fn_vFreeComponent(poFreed);
    EXPECT_EQ(w.Manager().m_fn_iRegisterPopUp(poFreed), -1);
    w.Manager().m_fn_vUnregisterPopups();
    // With the list of pop-ups empty, messages go to the root again.
    EXPECT_EQ(w.Manager().m_fn_iSendEvent(&oPing), 1);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"root:Ping(5)"});
    (void)poRoot;
}

TEST(GuiManager, EventMessagesCarryTheTablesCountsAndStartingValues)
{
    World w;
    // The counts include argument 0, the name or the number of the event: MouseMove has 3, the
    // name and two coordinates. The rows are indexed by event number, so they must follow the
    // order of the events and cover the whole range up to GUI_C_iNumEvents.
    const std::vector<std::pair<const char *, i32x>> aoTable = {
        {"Null", 1},      {"MouseMove", 3}, {"MouseRoll", 4}, {"MouseEnter", 3}, {"MouseLeave", 3},    {"MouseDown", 4},
        {"MouseUp", 4},   {"MouseDblClick", 4}, {"MouseClick", 4}, {"KeyDown", 3}, {"KeyUp", 2},       {"Char", 3},
        {"Loop", 2},      {"GainFocus", 1}, {"LoseFocus", 1}, {"Enable", 1},     {"Disable", 1},       {"Show", 1},
        {"Hide", 1},      {"Create", 1},    {"Destroy", 1},   {"Debug", 6}};
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        // The manager keeps two messages for each event, one starting with its name and one with
        // its number. Their argument counts have to agree.
        Net_CMessage &roName = w.Manager().m_fn_roGetNameMessage(e);
        Net_CMessage &roId = w.Manager().m_fn_roGetIdMessage(e);
        EXPECT_STREQ(roName.Get_Arg(0).m_fn_szPeekText(), aoTable[e].first);
        EXPECT_EQ(roId.Get_Arg(0).Get_i32Value(), e);
        EXPECT_EQ(i32x(roName.Get_ArgCount()), aoTable[e].second) << e;
        EXPECT_EQ(i32x(roId.Get_ArgCount()), aoTable[e].second) << e;
    }
    // The type of the starting value matters as well as the count: Char carries a text, Loop a
    // float and the last argument of Debug an integer.
    EXPECT_EQ(w.Manager().m_fn_roGetNameMessage(Gui_eEvent_Char).Get_Arg(1).GetType(), szt);
    EXPECT_EQ(w.Manager().m_fn_roGetNameMessage(Gui_eEvent_Loop).Get_Arg(1).GetType(), f32t);
    EXPECT_EQ(w.Manager().m_fn_roGetNameMessage(Gui_eEvent_Debug).Get_Arg(5).GetType(), i32t);
    // The screen is the menu engine's viewport.
    const Gui_SRect *po = w.Manager().m_fn_poGetScreenRect();
    EXPECT_EQ(std::vector<f32x>({po->m_fLeft, po->m_fTop, po->m_fRight, po->m_fBottom}), std::vector<f32x>({0, 0, 1024, 768}));
}

TEST(GuiManager, ScreenIsTheWindowsClientAreaWithoutAMenuEngine)
{
    World w;
    TracePlayer oPlayer(w);
    // A plain pop-up window has no border or caption, so its client area is the full 640 by 480.
    HWND h = CreateWindowEx(0, "GuiTestRender", "small", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    w.Manager().m_fn_bInit(nullptr, h);
    EXPECT_EQ(w.Manager().m_fn_poGetScreenRect()->m_fRight, 640.0f);
    EXPECT_EQ(w.Manager().m_fn_poGetScreenRect()->m_fBottom, 480.0f);
}

// Freed components are kept in a pool and handed out again at the same address, so a pointer
// cannot tell an old component from a new one. The handle can: it stops resolving on the free, and
// the reused component gets a different one.
TEST(GuiManager, HandedOutComponentsTravelAsHandlesThatEndWhenFreed)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x");
    const ui32x uiFirst = po->m_fn_uiGetHandle();
    EXPECT_EQ(Handle_fn_poGet<Gui_CComponent>(uiFirst, Handle_eKind_GuiComponent), po);
    EXPECT_EQ(w.Manager().m_fn_iGetGuiComponentNumber(), 1);
    w.Manager().m_fn_vFreeComponent(po);
    EXPECT_EQ(Handle_fn_poGet<Gui_CComponent>(uiFirst, Handle_eKind_GuiComponent), nullptr);
    EXPECT_TRUE(po->m_fn_bIsFreed());
    w.Manager().m_fn_vFreeComponent(po); // already freed: left alone
    // The second free must not put the component into the pool twice, or two later requests would
    // receive the same object.
    EXPECT_EQ(w.Manager().m_fn_uiGetContainerPoolSize(), 1u);

    Gui_CContainer *poAgain = w.Container("y");
    EXPECT_EQ(poAgain, po);
    EXPECT_FALSE(poAgain->m_fn_bIsFreed());
    EXPECT_NE(poAgain->m_fn_uiGetHandle(), uiFirst);
    EXPECT_EQ(Handle_fn_poGet<Gui_CComponent>(poAgain->m_fn_uiGetHandle(), Handle_eKind_GuiComponent), poAgain);
    // The number rises from 1 to 2 although a single object was reused, so it does not say how
    // many separate containers exist.
    EXPECT_EQ(w.Manager().m_fn_iGetGuiComponentNumber(), 2);
    EXPECT_EQ(w.Manager().m_fn_uiGetContainerPoolSize(), 0u);
    w.Manager().m_fn_vFreeComponent(nullptr);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : Bad Parameters"));
}

TEST(GuiManager, FreeingTheRootDebugComponentOrAPopUpForgetsIt)
{
    // Edition mode deletes the pools at every Loop: the manager must not keep pointing at them.
    LogCapture oLog;
    // Edition mode also gives containers their debug data, which is checked below for the debug
    // component.
    World w(1);
    TracePlayer oPlayer(w);
    Gui_CObject *poRoot = w.Root();
    Gui_CContainer *poDebug = w.Container("debug");
    Gui_CContainer *poPopUp = w.Container("popup");
    w.Manager().m_fn_vSetDebugComponent(poDebug);
    w.Manager().m_fn_iRegisterPopUp(poPopUp);
    EXPECT_NE(poDebug->m_poDebugData, nullptr);

    w.Manager().m_fn_vFreeComponent(poRoot);
    w.Manager().m_fn_vFreeComponent(poDebug);
    w.Manager().m_fn_vFreeComponent(poPopUp);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : freed component was the root object"));
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : freed component was the debug component"));
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : freed component was a pop-up"));
    EXPECT_EQ(w.Manager().m_fn_poGetRootObject(), nullptr);
    EXPECT_EQ(w.Manager().m_fn_poGetDebugComponent(), nullptr);
    EXPECT_EQ(w.Manager().m_fn_iGetNumPopUps(), 0);
    // The root node would otherwise go on calling the display list of a component that the purge
    // is about to delete.
    EXPECT_EQ(w.Manager().m_fn_poGetRootNode()->m_iType, DLC_Cmd_None);

    oPlayer.Frame({Move(10, 10), Msg(WM_LBUTTONDOWN)}); // purges the pools
    EXPECT_EQ(w.Manager().m_fn_uiGetObjectPoolSize() + w.Manager().m_fn_uiGetContainerPoolSize(), 0u);
    // Input after the purge must find no root and return 0; a kept pointer would lead into deleted
    // memory here.
    EXPECT_EQ(w.Manager().m_fn_iOnInput(oPlayer.m_hWnd, WM_MOUSEMOVE, 0, 0), 0);
    EXPECT_EQ(w.Manager().m_fn_iGetGuiComponentNumber(), 0);
}

// Unlike the normal mode, a request does not take from the pool: x stays there while y is built
// anew.
TEST(GuiManager, EditionModeHandsOutNewComponentsWithDebugDataForContainers)
{
    World w(1);
    Gui_CContainer *po = w.Container("x");
    w.Manager().m_fn_vFreeComponent(po);
    Gui_CContainer *poNew = w.Container("y");
    EXPECT_EQ(w.Manager().m_fn_uiGetContainerPoolSize(), 1u);
    EXPECT_NE(poNew->m_poDebugData, nullptr);
    EXPECT_EQ(w.Object("o")->m_poDebugData, nullptr);
    w.Manager().m_fn_vPurgePools();
    // Three components were made. The purge deletes x, the one in the pool, and leaves y and o.
    EXPECT_EQ(w.Manager().m_fn_iGetGuiComponentNumber(), 2);
}

TEST(GuiManager, KeysReachTheRootsEditionKeysWhenItCarriesDebugData)
{
    LogCapture oLog;
    World w(1);
    TracePlayer oPlayer(w);
    Gui_CObject *poRoot = w.Root();
    Gui_CContainer *poBox = w.Mount(poRoot, w.Container("box"), 100, 100, 50, 50);
    // An object gets no debug data of its own even in edition mode, and the edition keys depend on
    // the root having some, so it is created by hand in the manager's block.
    poRoot->m_poDebugData = new (w.Manager().m_fn_poGetMemBlock()) Gui_CComponentDebugData();
    // Box is already a container with debug data, but it has to be made editable, and moving and
    // resizing are permitted separately.
    poBox->m_poDebugData->m_bEditable = poBox->m_poDebugData->m_bCanMove = poBox->m_poDebugData->m_bCanResize = 1;
    // The first move puts the cursor over the box, which covers 100 to 150, and so chooses what
    // the keys act on. Each key changes one unit: D twice takes x to 102, S takes y to 101, H
    // widens to 51 and T shortens to 49.
    oPlayer.Frame({Move(120, 120), KeyDown('D'), KeyDown('D'), KeyDown('S'), KeyDown('H'), KeyDown('T')});
    EXPECT_EQ(std::make_pair(poBox->m_fLocalX, poBox->m_fLocalY), std::make_pair(102.0f, 101.0f));
    EXPECT_EQ(std::make_pair(poBox->m_fSizeX, poBox->m_fSizeY), std::make_pair(51.0f, 49.0f));
    EXPECT_TRUE(poBox->m_poDebugData->m_bMoved && poBox->m_poDebugData->m_bResized);
    // Nothing moves the component without the move permission.
    poBox->m_poDebugData->m_bCanMove = 0;
    oPlayer.Frame({KeyDown('A')});
    EXPECT_EQ(poBox->m_fLocalX, 102.0f);
}

TEST(GuiManager, LoopReachesTheRootAndTheShellsEndOfFrameDrawsTheRootNode)
{
    LogCapture oLog;
    World w;
    // Loop handlers are traced on request, since other tests send Loops without wanting them in
    // the log.
    w.m_bTraceLoop = true;
    Gui_CObject *poRoot = w.Root();
    std::vector<std::string> oOrder;
    Gui_CContainer *poBox = w.Mount(poRoot, w.Container("box"), 0, 0, 10, 10);
    // The sprite notes its drawing in oOrder, which shows that the end of the frame both sent the
    // Loop and ran the display list.
    TestSprite oSprite(&w.m_oEngine, &oOrder, &w);
    poBox->m_fn_vAttachSprite(&oSprite);

    // Loop's result stays 0 at the object, so the root's own handler runs after its children.
    Gui_fn_vEndOfFrame(&w.Manager(), &w.m_oEngine);
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"box:Loop", "root:Loop"}));
    EXPECT_EQ(oOrder, std::vector<std::string>{"box"});
    // The node has to call the root's own display node, through which the children's sprites are
    // reached.
    w.Manager().m_fn_vSetRootObject(poRoot);
    EXPECT_EQ(w.Manager().m_fn_poGetRootNode()->m_iType, DLC_Cmd_CallList);
    EXPECT_EQ(w.Manager().m_fn_poGetRootNode()->m_p_vData, poRoot->m_fn_poGetDisplayNode());
    // The sprite is a local declared after the World and is destroyed first. Detaching it keeps
    // the container from holding a pointer to it when the World is torn down.
    poBox->m_fn_vAttachSprite(nullptr);
}

TEST(GuiManager, ATraceOfAThousandEventsAllocatesNothingFromTheGuiBlock)
{
    LogCapture oLog;
    World w;
    Tree t(w);
    TracePlayer oPlayer(w);
    // A warm-up frame: whatever is allocated once on first use is in place before the figures are
    // taken.
    oPlayer.Frame({Move(150, 150), Msg(WM_LBUTTONDOWN), Msg(WM_LBUTTONUP), Msg(WM_CHAR, 'a', 1)});
    w.Take();
    Mem_CBlock *poBlock = w.Manager().m_fn_poGetMemBlock();
    const i32x iAllocations = poBlock->m_fn_iGetAllocationCount();
    const i64x llUsed = poBlock->m_fn_llGetUsed();
    // Each of the 100 frames sends nine inputs that cross a, b and c, with presses, clicks, focus
    // steps and text. Since i stays below 100, the first move runs from 150 to 249 and remains
    // inside a.
    for (i32x i = 0; i < 100; ++i)
        oPlayer.Frame({Move(150 + i % 400, 150), Msg(WM_LBUTTONDOWN), Msg(WM_LBUTTONUP), Move(450, 120 + i % 50),
                       Wheel(120), KeyDown(VK_RIGHT), Msg(WM_CHAR, 'a', 1), KeyUp(VK_RIGHT), Move(150, 320)});
    EXPECT_EQ(poBlock->m_fn_iGetAllocationCount(), iAllocations);
    EXPECT_EQ(poBlock->m_fn_llGetUsed(), llUsed);
    // Makes sure that the frames really reached the handlers; an ignored trace would allocate
    // nothing either.
    EXPECT_GT(w.Take().size(), 1000u);
}

// Walks through the steps in the order a shell has to keep: create, initialise, end of frame,
// destroy. The global pointer is set by the first and cleared by the last.
TEST(GuiManager, ShellStepsCreateInitialiseAndDestroyTheProgramsManager)
{
    LogCapture oLog;
    VM_CParser oParser;
    Gui_CWindowManager *po = Gui_fn_poCreateManager(&oParser, 0);
    EXPECT_EQ(g_poGuiManager, po);
    EXPECT_EQ(po->m_fn_poGetParser(), &oParser);
    EXPECT_EQ(po->m_fn_bIsEditionMode(), 0);
    // The root node does not exist until initialisation, so a caller that asks for it earlier gets
    // null.
    EXPECT_EQ(po->m_fn_poGetRootNode(), nullptr);
    // Neither a menu engine nor a window is given. Initialisation must still succeed, and the end
    // of the frame must cope with the absent engine and root.
    EXPECT_TRUE(Gui_fn_bInitManager(po, nullptr, nullptr));
    EXPECT_NE(po->m_fn_poGetRootNode(), nullptr);
    Gui_fn_vEndOfFrame(po, nullptr);
    Gui_fn_vDestroyManager(po);
    EXPECT_EQ(g_poGuiManager, nullptr);
    EXPECT_FALSE(oLog.m_fn_bHas("You forgot a free"));
}

TEST(GuiManager, DestructionDestroysTheRootAndItsTreeIntoThePoolsAndFreesEverything)
{
    // Stands outside the inner block, so that messages logged while the World itself is destroyed
    // are still captured.
    LogCapture oLog;
    {
        World w;
        Tree t(w);
        // This container is mounted nowhere, so its Destroy event has to come from being the debug
        // component and not from the walk through the tree.
        w.Manager().m_fn_vSetDebugComponent(w.Container("debug"));
        // Destroys the manager while the World is still alive, because the trace read next is kept
        // in the World.
        w.m_poManager.reset();
        // An object's own Destroy handler runs only when its children answered 0.
        EXPECT_EQ(w.Take(), (std::vector<std::string>{"a:Destroy", "b:Destroy", "c:Destroy", "debug:Destroy"}));
    }
    EXPECT_FALSE(oLog.m_fn_bHas("You forgot a free"));
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT"));
}
