// Tests of GUI objects: the child table, the order that both draws and picks, focus, capture
// and hover through pointer events, Loop and Destroy, and mounting errors.
#include "gui/tests/GuiTestTools.h"

using namespace gui_test;

namespace
{
// A root holding three overlapping containers a, b, c (mounted in that order), each with a
// sprite that notes when it is drawn.
struct Stack3
{
    // The root's slots fill in order, so boxes[i] also has id i, and the tests use the same number
    // for both. Each sprite is given the address of this object's oDrawn, so a Stack3 must stay
    // where it was built.
    explicit Stack3(World &_roWorld) : w(_roWorld)
    {
        root = w.Root();
        for (const char *sz : {"a", "b", "c"})
        {
            Gui_CContainer *po = w.Mount(root, w.Container(sz), 100, 100, 100, 100);
            oSprites.push_back(std::make_unique<TestSprite>(&w.m_oEngine, &oDrawn, &w));
            po->m_fn_vAttachSprite(oSprites.back().get());
            boxes.push_back(po);
        }
    }
    // The containers belong to the World, which outlives this object, while the sprites die with
    // it. Detaching first keeps the containers from pointing at destroyed sprites.
    ~Stack3()
    {
        for (Gui_CContainer *po : boxes)
            po->m_fn_vAttachSprite(nullptr);
    }
    // The sprites append their names to oDrawn while the frame lists run, so the result reads from
    // back to front. Clearing first removes the names from the previous draw.
    std::vector<std::string> Draw()
    {
        oDrawn.clear();
        Menu_fn_vRunFrameLists(&w.m_oEngine, w.Manager().m_fn_poGetRootNode());
        return oDrawn;
    }
    // The default point (150, 150) is the middle of all three boxes, so the answer depends on
    // their order and state alone. A null pick becomes "none", which differs from "root", the
    // object itself.
    std::string Pick(f32x _fX = 150, f32x _fY = 150)
    {
        Gui_CComponent *po = root->m_fn_poPick(_fX, _fY);
        return po ? w.NameOf(po) : "none";
    }
    World &w;
    Gui_CObject *root;
    std::vector<Gui_CContainer *> boxes;
    std::vector<std::string> oDrawn;
    std::vector<std::unique_ptr<TestSprite>> oSprites;
};
} // namespace

TEST(GuiObject, SlotsGrowToPowersOfTwoAndTheFirstFreeSlotIsTakenAgain)
{
    LogCapture oLog;
    World w;
    Gui_CObject *po = w.Object("o");
    std::vector<std::pair<i32x, i32x>> aoIds;
    for (i32x i = 0; i < 8; ++i)
    {
        std::string oName = "c";
        oName += std::to_string(i);
        i32x iId = po->m_fn_iMountComponent(w.Container(oName));
        aoIds.emplace_back(iId, po->m_fn_iGetComponentNumber());
    }
    // Each pair is the id handed out and the table size after that mount. The third child finds
    // both slots taken and the table grows to 4; the fifth makes it 8.
    EXPECT_EQ(aoIds, (std::vector<std::pair<i32x, i32x>>{{0, 2}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {5, 8}, {6, 8}, {7, 8}}));
    Gui_CComponent *poThree = po->m_fn_poUnmountComponent(3);
    EXPECT_EQ(w.NameOf(poThree), "c3");
    EXPECT_EQ(poThree->m_fn_iGetId(), -1);
    // Slot 3 is the one just emptied, so it is used before the table grows. That fills all eight
    // slots, and the ninth child gets id 8 in a table of 16.
    EXPECT_EQ(po->m_fn_iMountComponent(w.Container("again")), 3);
    EXPECT_EQ(po->m_fn_iMountComponent(w.Container("ninth")), 8);
    EXPECT_EQ(po->m_fn_iGetComponentNumber(), 16);
    po->m_fn_vSetComponentNumber(4); // never shrinks
    EXPECT_EQ(po->m_fn_iGetComponentNumber(), 16);
    // An empty slot inside the table gives null. An id outside it, such as -1, is an error, as the
    // next test shows.
    EXPECT_EQ(po->m_fn_poUnmountComponent(12), nullptr);
}

TEST(GuiObject, MountingRefusesWhatCannotBeMounted)
{
    struct Case
    {
        const char *m_szAssert;
        std::function<void(World &, Gui_CObject *, Gui_CContainer *)> m_fnDo;
    };
    // Every case starts with two slots, slot 0 taken by poIn and slot 1 empty. So 5 is outside the
    // table, 0 is in use, and poIn is refused even for the free slot 1. GoToForeground(1) names an
    // empty slot, and GiveFocus(2) goes one past the last.
    const Case aoCases[] = {
        {"bad parameters (m_fn_vMountComponentWithId)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vMountComponentWithId(nullptr, 0); }},
        {"bad parameters (m_fn_iMountComponent)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_iMountComponent(nullptr); }},
        {"Component already mounted", [](World &, Gui_CObject *po, Gui_CContainer *poIn) { po->m_fn_vMountComponentWithId(poIn, 1); }},
        {"bad parameters (m_fn_vMountComponentWithId)", [](World &w, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vMountComponentWithId(w.Container("n"), 5); }},
        {"Id already used", [](World &w, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vMountComponentWithId(w.Container("n"), 0); }},
        {"bad parameters (m_fn_poUnmountComponent)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_poUnmountComponent(-1); }},
        {"Gui : Bad parameters (m_fn_vGoToForeground)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vGoToForeground(1); }},
        {"Gui : Bad parameters (m_fn_vGoToBackground)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vGoToBackground(9); }},
        {"bad parameters (m_fn_vGiveFocus)", [](World &, Gui_CObject *po, Gui_CContainer *) { po->m_fn_vGiveFocus(2); }},
    };
    for (const Case &ro : aoCases)
    {
        // A new log and world for each case keep one case's message or state from satisfying the
        // next.
        LogCapture oLog;
        World w;
        Gui_CObject *po = w.Object("o");
        Gui_CContainer *poIn = w.Container("in");
        po->m_fn_vSetComponentNumber(2);
        po->m_fn_vMountComponentWithId(poIn, 0);
        ro.m_fnDo(w, po, poIn);
        EXPECT_TRUE(oLog.m_fn_bHas(ro.m_szAssert)) << ro.m_szAssert;
        // A refused call must leave the object as it was: poIn alone in slot 0, and both ends of
        // the front-to-back list.
        EXPECT_EQ(po->m_fn_poGetComponent(0), poIn);
        EXPECT_EQ(po->m_fn_poGetComponent(1), nullptr);
        EXPECT_EQ(po->m_fn_poGetFront(), poIn);
        EXPECT_EQ(po->m_fn_poGetBack(), poIn);
    }
}

TEST(GuiObject, DrawOrderAndPickOrderFollowTheFrontToBackList)
{
    // m_oDrawn lists names from back to front, while picking searches from the front. The last
    // name drawn is therefore the one picked, unless that child is disabled.
    struct Step
    {
        const char *m_szName;
        std::function<void(Stack3 &)> m_fnDo;
        std::vector<std::string> m_oDrawn;
        std::string m_oPicked;
    };
    // The steps build on each other, so moving or removing one changes what the later ones expect.
    // From a, b, c, sending slot 2 back gives c, a, b; bringing slot 0 forward gives c, b, a; slot
    // 1 forward gives c, a, b. Hiding b then leaves c, a. Once c is unmounted, a is disabled and b
    // hidden, so the pick falls to the root. Remounting c needs a MoveTo because unmounting resets
    // its position. The last step shows that picking directly on a hidden root still finds its
    // children.
    const std::vector<Step> aoSteps = {
        {"mounted last is drawn last and picked first", [](Stack3 &) {}, {"a", "b", "c"}, "c"},
        {"to the background: drawn first, picked last", [](Stack3 &s) { s.root->m_fn_vGoToBackground(2); }, {"c", "a", "b"}, "b"},
        {"to the foreground", [](Stack3 &s) { s.root->m_fn_vGoToForeground(0); }, {"c", "b", "a"}, "a"},
        {"already in front: nothing moves", [](Stack3 &s) { s.root->m_fn_vGoToForeground(0); }, {"c", "b", "a"}, "a"},
        {"already at the back: nothing moves", [](Stack3 &s) { s.root->m_fn_vGoToBackground(2); }, {"c", "b", "a"}, "a"},
        {"the middle one to the front", [](Stack3 &s) { s.root->m_fn_vGoToForeground(1); }, {"c", "a", "b"}, "b"},
        {"a hidden child is neither drawn nor picked",
         [](Stack3 &s) {
             Net_CMessage o;
             o.Add_szValue("Hide");
             s.boxes[1]->m_fn_iReceiveMessage(o);
         },
         {"c", "a"}, "a"},
        {"a disabled child is drawn, not picked",
         [](Stack3 &s) {
             Net_CMessage o;
             o.Add_szValue("Disable");
             s.boxes[0]->m_fn_iReceiveMessage(o);
         },
         {"c", "a"}, "c"},
        {"unmounting the back child", [](Stack3 &s) { s.root->m_fn_poUnmountComponent(2); }, {"a"}, "root"},
        {"mounting again puts it in front", [](Stack3 &s) { s.root->m_fn_iMountComponent(s.boxes[2]); s.boxes[2]->m_fn_vMoveTo(100, 100); },
         {"a", "c"}, "c"},
        {"a hidden root draws nothing",
         [](Stack3 &s) {
             Net_CMessage o;
             o.Add_szValue("Hide");
             s.root->m_fn_iReceiveMessage(o);
         },
         {}, "c"},
    };
    LogCapture oLog;
    World w;
    Stack3 s(w);
    for (const Step &ro : aoSteps)
    {
        ro.m_fnDo(s);
        EXPECT_EQ(s.Draw(), ro.m_oDrawn) << ro.m_szName;
        EXPECT_EQ(s.Pick(), ro.m_oPicked) << ro.m_szName;
    }
    // This point lies outside the root as well, so not even the root is returned.
    EXPECT_EQ(s.Pick(5000, 5000), "none");
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
}

TEST(GuiObject, PickingDroppablesFindsTheContainingChildThatTakesDrops)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 100, 100);
    Gui_CContainer *poLeaf = w.Mount(poPanel, w.Container("leaf"), 0, 0, 50, 50);
    // No component accepts drops yet, so being under the point is not enough.
    EXPECT_EQ(poRoot->m_fn_poPickDroppable(10, 10), nullptr);
    poLeaf->m_fn_vSetCanReceiptDrop(1);
    EXPECT_EQ(poRoot->m_fn_poPickDroppable(10, 10), poLeaf);
    // (70, 70) is inside the panel but outside the 50 x 50 leaf, and the panel does not take drops
    // yet.
    EXPECT_EQ(poRoot->m_fn_poPickDroppable(70, 70), nullptr);
    poPanel->m_fn_vSetCanReceiptDrop(1);
    // The outer component wins once it accepts drops, although the leaf under the same point
    // accepts them too.
    EXPECT_EQ(poRoot->m_fn_poPickDroppable(10, 10), poPanel);
    EXPECT_EQ(poRoot->m_fn_poPickDroppable(70, 70), poPanel);
}

TEST(GuiObject, PointerEventsMoveFocusCaptureAndHover)
{
    struct Case
    {
        const char *m_szName;
        std::function<void(World &, Stack3 &)> m_fnSetUp;
        // The expected strings are in order of arrival, and the order is part of the check. When
        // the focus changes, MouseLeave and MouseEnter come first, then the old child's LoseFocus,
        // then the new child's MouseDown, and its GainFocus last.
        std::vector<std::tuple<i32x, i32x, i32x>> m_oEvents; // event, x, y (button 0)
        std::vector<std::string> m_oExpected;
        std::string m_oFocus, m_oCaptured, m_oHovered;
    };
    // a at (100, 100), b at (300, 100), c at (500, 100), 100 x 100 each.
    auto fnSpread = [](World &, Stack3 &s) {
        s.boxes[1]->m_fn_vMoveTo(300, 100);
        s.boxes[2]->m_fn_vMoveTo(500, 100);
    };
    // Focus, capture and hover are separate. A press captures the child even if it declines the
    // focus, and while captured it receives moves made over b; after MouseUp the next move sends a
    // its MouseLeave and b its MouseEnter. A press at (900, 700) hits no child but goes to the
    // captured a. At (2000, 150), outside the root, a only gets MouseLeave and the root handles
    // the press, yet focus and capture stay with a.
    const std::vector<Case> aoCases = {
        {"a press gives focus and capture", fnSpread, {{Gui_eEvent_MouseDown, 150, 150}},
         {"a:MouseEnter(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus"}, "a", "a", "a"},
        {"GainFocus answering 0 captures without focus; moves go to it alone until MouseUp",
         [fnSpread](World &w, Stack3 &s) {
             fnSpread(w, s);
             w.Answer("a", "GainFocus", 0);
         },
         {{Gui_eEvent_MouseDown, 150, 150}, {Gui_eEvent_MouseMove, 350, 150}, {Gui_eEvent_MouseUp, 350, 150},
          {Gui_eEvent_MouseMove, 350, 150}},
         {"a:MouseEnter(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus", "a:MouseMove(350,150)", "a:MouseUp(350,150,0)",
          "a:MouseLeave(350,150)", "b:MouseEnter(350,150)", "b:MouseMove(350,150)"},
         "none", "none", "b"},
        {"a press outside every child still reaches the captured child inside the object", fnSpread,
         {{Gui_eEvent_MouseDown, 150, 150}, {Gui_eEvent_MouseDown, 900, 700}, {Gui_eEvent_MouseDown, 2000, 150}},
         {"a:MouseEnter(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus", "a:MouseDown(900,700,0)",
          "a:MouseLeave(2000,150)", "root:MouseDown(2000,150,0)"},
         "a", "a", "none"},
        {"pressing another child moves the focus", fnSpread,
         {{Gui_eEvent_MouseDown, 150, 150}, {Gui_eEvent_MouseUp, 150, 150}, {Gui_eEvent_MouseDown, 350, 150}},
         {"a:MouseEnter(150,150)", "a:MouseDown(150,150,0)", "a:GainFocus", "a:MouseUp(150,150,0)", "a:MouseLeave(350,150)",
          "b:MouseEnter(350,150)", "a:LoseFocus", "b:MouseDown(350,150,0)", "b:GainFocus"},
         "b", "b", "b"},
        {"hidden and disabled children get neither MouseEnter nor MouseLeave",
         [fnSpread](World &w, Stack3 &s) {
             // Spreading comes first, then the flags are changed directly on the boxes. With a
             // hidden and b disabled, moves over them fall through to the root's own handler.
             fnSpread(w, s);
             s.boxes[0]->m_uiFlags |= GUI_C_uiFlagHidden;
             s.boxes[1]->m_fn_vClearFlag(GUI_C_uiFlagEnabled);
         },
         {{Gui_eEvent_MouseMove, 150, 150}, {Gui_eEvent_MouseMove, 350, 150}, {Gui_eEvent_MouseMove, 550, 150}},
         {"root:MouseMove(150,150)", "root:MouseMove(350,150)", "c:MouseEnter(550,150)", "c:MouseMove(550,150)"}, "none",
         "none", "c"},
        {"the wheel goes to the child under the cursor", fnSpread, {{Gui_eEvent_MouseRoll, 550, 150}},
         {"c:MouseEnter(550,150)", "c:MouseRoll(550,150,0)"}, "none", "none", "c"},
    };
    for (const Case &ro : aoCases)
    {
        LogCapture oLog;
        World w;
        Stack3 s(w);
        ro.m_fnSetUp(w, s);
        // Discards whatever was noted during set-up, so the expected list starts with the first
        // event sent below.
        w.Take();
        // A move carries only x and y; a press, a release and a roll take a third value, which is
        // 0 here.
        for (const auto &[iEvent, iX, iY] : ro.m_oEvents)
            w.SendEvent(s.root, iEvent, iEvent == Gui_eEvent_MouseMove ? std::vector<i32x>{iX, iY} : std::vector<i32x>{iX, iY, 0});
        EXPECT_EQ(w.Take(), ro.m_oExpected) << ro.m_szName;
        auto fnName = [&w](Gui_CComponent *po) { return po ? w.NameOf(po) : std::string("none"); };
        EXPECT_EQ(fnName(s.root->m_fn_poGetFocus()), ro.m_oFocus) << ro.m_szName;
        EXPECT_EQ(fnName(s.root->m_fn_poGetCaptured()), ro.m_oCaptured) << ro.m_szName;
        EXPECT_EQ(fnName(s.root->m_fn_poGetHovered()), ro.m_oHovered) << ro.m_szName;
        EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << ro.m_szName << oLog.m_fn_roText();
    }
}

TEST(GuiObject, LoopReachesShownChildrenInSlotOrderDisabledOnesToo)
{
    LogCapture oLog;
    World w;
    w.m_bTraceLoop = true;
    Stack3 s(w);
    // The draw order becomes c, a, b while the slots stay a, b, c. Seeing b before c in the trace
    // shows that Loop follows the slots and not the drawing list.
    s.root->m_fn_vGoToBackground(2);
    s.boxes[0]->m_uiFlags |= GUI_C_uiFlagHidden;
    s.boxes[1]->m_fn_vClearFlag(GUI_C_uiFlagEnabled);
    EXPECT_EQ(w.SendLoop(s.root, 16.0f), 1); // the root's own handler runs after its children
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"b:Loop", "c:Loop", "root:Loop"}));
    // With the callback forced, the root handler's own answer decides the result: it answers 0, so
    // SendLoop returns 0 instead of 1.
    s.root->m_fn_vSetForceCallback(Gui_eEvent_Loop, 1);
    w.Answer("root", "Loop", 0);
    EXPECT_EQ(w.SendLoop(s.root, 16.0f), 0);
}

TEST(GuiObject, ForcedCallbacksRunTheObjectsHandlerAfterAChildHandledTheEvent)
{
    LogCapture oLog;
    World w;
    Stack3 s(w);
    // The child c handles the roll, so the root's handler stays silent until its callback is
    // forced. The second roll brings no MouseEnter, because c is already hovered.
    w.SendEvent(s.root, Gui_eEvent_MouseRoll, {150, 150, 1});
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"c:MouseEnter(150,150)", "c:MouseRoll(150,150,1)"}));
    s.root->m_fn_vSetForceCallback(Gui_eEvent_MouseRoll, 1);
    w.SendEvent(s.root, Gui_eEvent_MouseRoll, {150, 150, 2});
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"c:MouseRoll(150,150,2)", "root:MouseRoll(150,150,2)"}));
}

TEST(GuiObject, FocusFollowsTheChainUpAndALockRefusesIt)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CContainer *poA = w.Mount(poRoot, w.Container("a"), 0, 0, 10, 10);
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 10, 10);
    Gui_CContainer *poB = w.Mount(poPanel, w.Container("b"), 0, 0, 10, 10);
    Gui_CContainer *poC = w.Mount(poPanel, w.Container("c"), 0, 0, 10, 10);

    poRoot->m_fn_vGiveFocus(poA->m_iId);
    // The request is made on the panel, but the focus also moves in the root, from a to the panel.
    // That is why a loses the focus before b gains it.
    poPanel->m_fn_vGiveFocus(poB->m_iId);
    // The panel already holds a focused child when its GainFocus arrives: its own handler
    // does not run.
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"a:GainFocus", "a:LoseFocus", "b:GainFocus"}));
    // GetFocusComponent follows the chain down to the deepest focused component, b, while GetFocus
    // gives an object's direct child. The panel counts as focused along with b.
    EXPECT_EQ(poRoot->m_fn_poGetFocusComponent(), poB);
    EXPECT_TRUE(poB->m_fn_bIsFocused() && poPanel->m_fn_bIsFocused() && !poA->m_fn_bIsFocused());

    // While b is locked, the request for c is refused quietly: no event is sent and b keeps the
    // focus. The same call works once the lock is released.
    poB->m_fn_vLockFocus();
    poPanel->m_fn_vGiveFocus(poC->m_iId);
    EXPECT_TRUE(w.Take().empty());
    EXPECT_EQ(poPanel->m_fn_poGetFocus(), poB);
    poB->m_fn_vUnlockFocus();
    poPanel->m_fn_vGiveFocus(poC->m_iId);
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"b:LoseFocus", "c:GainFocus"}));

    // LoseFocus on the root passes down the chain.
    w.SendEvent(poRoot, Gui_eEvent_LoseFocus);
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"c:LoseFocus"}));
    EXPECT_EQ(poRoot->m_fn_poGetFocus(), nullptr);
    EXPECT_EQ(poPanel->m_fn_poGetFocus(), nullptr);
    EXPECT_FALSE(poPanel->m_fn_bIsFocused());
}

TEST(GuiObject, UnmountingTheHoveredChildSendsNoMouseLeave)
{
    LogCapture oLog;
    World w;
    Stack3 s(w);
    w.SendEvent(s.root, Gui_eEvent_MouseMove, {150, 150});
    EXPECT_EQ(s.root->m_fn_poGetHovered(), s.boxes[2]);
    // Drops the MouseEnter and MouseMove noted for c, so the empty check after unmounting sees
    // only what the unmount itself sends.
    w.Take();
    Gui_CComponent *po = s.root->m_fn_poUnmountComponent(2);
    EXPECT_EQ(po, s.boxes[2]);
    // Unmounting puts the position back to (0, 0), so a component mounted again must be placed
    // again.
    EXPECT_EQ(std::make_pair(po->m_fPosX, po->m_fPosY), std::make_pair(0.0f, 0.0f));
    EXPECT_TRUE(w.Take().empty());
    // The next move must not send c a late MouseLeave. It goes straight to b, which is now in
    // front at that point.
    w.SendEvent(s.root, Gui_eEvent_MouseMove, {151, 150});
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"b:MouseEnter(151,150)", "b:MouseMove(151,150)"}));
}

TEST(GuiObject, DestroyUnmountsAndFreesEveryChildAndTheNextHandOutReusesThem)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 10, 10);
    Gui_CContainer *poA = w.Mount(poPanel, w.Container("a"), 0, 0, 10, 10);
    Gui_CObject *poInner = w.Mount(poPanel, w.Object("inner"), 0, 0, 10, 10);
    Gui_CContainer *poB = w.Mount(poInner, w.Container("b"), 0, 0, 10, 10);
    // Answering 0 to Destroy does not save b: it is freed like the others.
    w.Answer("b", "Destroy", 0);
    w.SendEvent(poPanel, Gui_eEvent_Destroy);
    // Children go in slot order, and an object's own children go before it: a, then b inside
    // inner, then inner. The panel received the event directly, so it notes nothing and does not
    // enter a pool.
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"a:Destroy", "b:Destroy", "inner:Destroy"}));
    EXPECT_EQ(poPanel->m_fn_poGetFront(), nullptr);
    EXPECT_EQ(poPanel->m_fn_poGetComponent(0), nullptr);
    EXPECT_TRUE(poA->m_fn_bIsFreed() && poB->m_fn_bIsFreed() && poInner->m_fn_bIsFreed());
    // The containers a and b go to one pool and the object inner to the other, which gives 2 and
    // 1.
    EXPECT_EQ(w.Manager().m_fn_uiGetContainerPoolSize(), 2u);
    EXPECT_EQ(w.Manager().m_fn_uiGetObjectPoolSize(), 1u);
    EXPECT_EQ(poA->m_fn_iGetValidInterfaces(), 0);

    // Handed out again in the order they were freed, clean.
    Gui_CContainer *poFirst = w.Container("first");
    Gui_CContainer *poSecond = w.Container("second");
    Gui_CObject *poObject = w.Object("object");
    EXPECT_EQ(poFirst, poA);
    EXPECT_EQ(poSecond, poB);
    EXPECT_EQ(poObject, poInner);
    // A reused component must show nothing of its former life: no child in slot 0, no id, and only
    // the enabled flag. The KeyUp below must also be noted under the new name.
    EXPECT_EQ(poObject->m_fn_poGetComponent(0), nullptr);
    EXPECT_EQ(poFirst->m_fn_iGetId(), -1);
    EXPECT_EQ(poFirst->m_uiFlags, GUI_C_uiFlagEnabled);
    w.SendEvent(poFirst, Gui_eEvent_KeyUp, {3});
    EXPECT_EQ(w.Take(), std::vector<std::string>{"first:KeyUp(3)"});
    EXPECT_EQ(w.Manager().m_fn_uiGetContainerPoolSize() + w.Manager().m_fn_uiGetObjectPoolSize(), 0u);
}

TEST(GuiObject, AnObjectFreedWithChildrenStillMountedLeavesNoneOfThemPointingAtIt)
{
    // In edition mode the freed object is deleted at the next Loop; its children must not
    // keep it as their parent.
    LogCapture oLog;
    World w(1);
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 10, 10);
    Gui_CContainer *poLeaf = w.Mount(poPanel, w.Container("leaf"), 0, 0, 10, 10);
    // The panel is freed while the leaf is still mounted in it, without the Destroy event that
    // would have freed the leaf first. Both links must be cut at once: the root's to the panel and
    // the leaf's to its parent.
    w.Manager().m_fn_vFreeComponent(poPanel);
    EXPECT_EQ(poRoot->m_fn_poGetFront(), nullptr); // unmounted first
    EXPECT_EQ(poLeaf->m_fn_poGetParent(), nullptr);
    // This Loop deletes the panel, so a parent pointer still held by the leaf would now refer to
    // deleted memory.
    w.Manager().m_fn_vLoop();
    Net_CMessage oPing;
    oPing.Add_szValue("Ping");
    oPing.Add_i32Value(1);
    // The transparent flag is set before the message so that the leaf handles Ping in that state,
    // with no parent above it. The result 1 shows that it still answers.
    poLeaf->m_bTransparent = 1;
    EXPECT_EQ(poLeaf->m_fn_iReceiveMessage(oPing), 1);
    // The leaf no longer hangs under any object, so freeing the tree would not reach it, and the
    // test hands it back itself.
    w.Manager().m_fn_vFreeComponent(poLeaf);
}
