// Tests of GUI components and containers: handlers linked from interfaces, the message entry
// and transparency, state messages, StretchTo, clipping, neighbours, colours and delivered
// state-machine messages.
#include "gui/tests/GuiTestTools.h"
#include "virtualmachine/VM_Memory.h"

using namespace gui_test;

// Container x comes with an interface that handles both events, and the second one is added on
// top. "Second" has its own MouseDown, so that event moves to it while KeyUp(7) stays with the
// first. "Bad" declares both handlers with the wrong arguments, so each misfit is logged and the
// earlier handler keeps the event.
TEST(GuiComponent, TheLaterInterfaceHandlesAnEventUnlessItsHandlerDoesNotFit)
{
    struct Case
    {
        const char *m_szSecond;
        std::vector<std::string> m_oExpected;
        // The two "Bad" rows run the same steps and differ just in the log line they look for, one
        // for the argument number and one for the argument type.
        const char *m_szLogLine; // null: none
    };
    const Case aoCases[] = {
        {"Second", {"x:second.MouseDown(1,2,0)", "x:KeyUp(7)"}, nullptr},
        {"Bad", {"x:MouseDown(1,2,0)", "x:KeyUp(7)"}, "Bad argument number in message [MouseDown]"},
        {"Bad", {"x:MouseDown(1,2,0)", "x:KeyUp(7)"}, "Bad argument type in message [KeyUp]"},
    };
    for (const Case &ro : aoCases)
    {
        // Declared ahead of the World so that it also records what is logged while the World is
        // built and torn down.
        LogCapture oLog;
        World w;
        Gui_CContainer *po = w.Container("x");
        Net_CArgument oSecond = w.Interface(ro.m_szSecond);
        po->m_fn_vAddInterface(w.Memory(), &oSecond, 0);
        w.SendEvent(po, Gui_eEvent_MouseDown, {1, 2, 0});
        w.SendEvent(po, Gui_eEvent_KeyUp, {7});
        EXPECT_EQ(w.Take(), ro.m_oExpected) << ro.m_szSecond;
        if (ro.m_szLogLine)
        {
            EXPECT_TRUE(oLog.m_fn_bHas(ro.m_szLogLine)) << ro.m_szLogLine;
        }
        // The slot number sits in the low part of the link word under the mask. Adding an
        // interface must leave the Null event on slot 0.
        EXPECT_EQ(po->m_fn_uiGetEventLink(Gui_eEvent_Null) & GUI_C_uiLinkSlotMask, 0u);
    }
}

// The force and catch bits share a word with the interface slot of each event, so rebuilding the
// links on any of the three paths is expected to wipe them. A caller that still wants them has to
// set them again afterwards.
TEST(GuiComponent, SettingAddingOrRemovingAnInterfaceDropsTheForceAndCatchBits)
{
    const std::vector<std::pair<const char *, std::function<void(World &, Gui_CComponent *)>>> aoCases = {
        {"set", [](World &w, Gui_CComponent *po) { Net_CArgument o = w.Interface("All"); po->m_fn_vSetInterface(w.Memory(), &o, 0); }},
        {"add", [](World &w, Gui_CComponent *po) { Net_CArgument o = w.Interface("Quiet"); po->m_fn_vAddInterface(w.Memory(), &o, 0); }},
        {"remove", [](World &, Gui_CComponent *po) {
             // Removal takes no slot argument and works on the current interface. Slot 1 is the
             // "Quiet" interface added in the loop below; slot 0 would be refused.
             po->m_iCurrentInterface = 1;
             po->m_fn_vRemoveInterface();
         }},
    };
    for (const auto &roCase : aoCases)
    {
        LogCapture oLog;
        World w;
        Gui_CObject *po = w.Object("x");
        Net_CArgument oQuiet = w.Interface("Quiet");
        // The data object is needed by the "remove" case, because a slot without data is refused
        // by m_fn_vRemoveInterface.
        po->m_fn_vAddInterface(w.Memory(), &oQuiet, w.Memory()->m_fn_uiNewObject(1, 0));
        po->m_fn_vSetForceCallback(Gui_eEvent_MouseDown, 1);
        po->m_fn_vCatchEvent(Gui_eEvent_KeyDown);
        // Both bits must be seen set first; otherwise the loop below would pass even if setting
        // them had done nothing.
        ASSERT_NE(po->m_fn_uiGetEventLink(Gui_eEvent_MouseDown) & GUI_C_uiLinkForce, 0u);
        ASSERT_NE(po->m_fn_uiGetEventLink(Gui_eEvent_KeyDown) & GUI_C_uiLinkCatch, 0u);
        roCase.second(w, po);
        // Goes through the whole event range, not just the two events set above, so a bit left on
        // an unrelated event is caught too.
        for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
            EXPECT_EQ(po->m_fn_uiGetEventLink(e) & (GUI_C_uiLinkForce | GUI_C_uiLinkCatch), 0u) << roCase.first << " " << e;
        EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    }
}

// Capacity and used slots are counted apart: m_fn_iGetNumInterfaces gives the allocated slots,
// m_fn_iGetValidInterfaces those in use.
TEST(GuiComponent, InterfaceSlotsGrowByPowersOfTwoAndRemovalKeepsTheOrder)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x", "Quiet");
    std::vector<i32x> aiCapacity{po->m_fn_iGetNumInterfaces()};
    for (const char *sz : {"Pinger", "Second"})
    {
        Net_CArgument o = w.Interface(sz);
        po->m_fn_vAddInterface(w.Memory(), &o, w.Memory()->m_fn_uiNewObject(1, 0));
        aiCapacity.push_back(po->m_fn_iGetNumInterfaces());
    }
    // One interface already has room for two, the second fits in that room, and the third doubles
    // it to four.
    EXPECT_EQ(aiCapacity, (std::vector<i32x>{2, 2, 4}));
    EXPECT_EQ(po->m_fn_iGetValidInterfaces(), 3);

    // Removing the current slot deletes its data; the later slots move down.
    const ui32x uiSecondData = po->m_apoData[2];
    // The slots now hold Quiet in 0, Pinger in 1 and Second in 2, so this selects Pinger.
    po->m_iCurrentInterface = 1;
    EXPECT_NE(po->m_fn_poGetData(), 0u);
    po->m_fn_vRemoveInterface();
    EXPECT_EQ(po->m_fn_iGetValidInterfaces(), 2);
    // The removed slot was the current one, so the selection falls back to slot 0 instead of
    // landing on the interface that moved into slot 1.
    EXPECT_EQ(po->m_fn_iGetCurrentInterface(), 0);
    // Second's data moved from index 2 to 1 along with its interface. If the two arrays shifted
    // differently, a handler would run on another interface's data.
    EXPECT_EQ(po->m_apoData[1], uiSecondData);
    Net_CArgument oSecond = w.Interface("Second");
    // Looks the data up by interface instead of by index, which shows that the interface slot
    // moved together with its data. The removed Pinger then answers 0 and logs.
    EXPECT_EQ(po->m_fn_poGetDataFromInterface(w.Memory(), &oSecond), uiSecondData);
    Net_CArgument oPinger = w.Interface("Pinger");
    EXPECT_EQ(po->m_fn_poGetDataFromInterface(w.Memory(), &oPinger), 0u);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : this component doesn't have this interface"));
    // Slot 0 cannot be removed, nor a slot without data.
    po->m_iCurrentInterface = 0;
    po->m_fn_vRemoveInterface();
    EXPECT_EQ(po->m_fn_iGetValidInterfaces(), 2);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : bad parameters (m_fn_vRemoveInterface)"));
    Net_CArgument oNone;
    // A number that resolves to no interface. The refusal has to come before a slot is taken, so
    // the valid count stays at 2.
    oNone.Set_i32Value(999);
    po->m_fn_vAddInterface(w.Memory(), &oNone, 0);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : Null interface"));
    EXPECT_EQ(po->m_fn_iGetValidInterfaces(), 2);
}

// The component owns the data object once it is accepted, and a second call neither replaces it
// nor takes over the new object.
TEST(GuiComponent, PrimaryDataIsSetOnceAndDeletedWithTheComponent)
{
    LogCapture oLog;
    World w;
    VM_CMemory *poMemory = w.Memory();
    // Baseline for the count at the end: two objects are created, the accepted one dies with the
    // component, and the refused one remains, giving uiLive + 1.
    const ui32x uiLive = poMemory->m_fn_uiGetLiveObjectCount();
    Gui_CContainer *po = w.Container("x");
    const ui32x uiData = poMemory->m_fn_uiNewObject(2, 0);
    po->m_fn_vSetData(uiData);
    EXPECT_EQ(po->m_fn_poGetPrimaryData(), uiData);
    po->m_fn_vSetData(poMemory->m_fn_uiNewObject(2, 0));
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : bad parameters (m_fn_vSetData)"));
    // The first object must still be in place; replacing it would leave the earlier one without an
    // owner.
    EXPECT_EQ(po->m_fn_poGetPrimaryData(), uiData);
    w.Manager().m_fn_vFreeComponent(po);
    EXPECT_EQ(poMemory->m_fn_uiGetLiveObjectCount(), uiLive + 1); // the refused one is the script's
}

// The child and the middle use "Quiet", which has no Ping handler, so Ping can be answered by the
// root alone. Each step upwards needs the component being left to be transparent: the child's flag
// opens the way to the middle, the middle's flag the way to the root.
TEST(GuiComponent, NamedMessagesPassUpOnlyThroughTransparentComponentsAndNeverBackIntoTheSender)
{
    struct Case
    {
        const char *m_szName;
        bool m_bChildTransparent, m_bMiddleTransparent, m_bRootHandlerRunning;
        std::vector<std::string> m_oExpected;
        i32x m_iResult;
    };
    const Case aoCases[] = {
        {"opaque child keeps it", false, true, false, {}, 0},
        {"transparent child and middle reach the root", true, true, false, {"root:Ping(5)"}, 1},
        {"an opaque middle stops it", true, false, false, {}, 0},
        {"the root's own handler sent it: not back into it", true, true, true, {}, 0},
        {"an opaque middle between: it is not the sender's path", true, false, true, {}, 0},
    };
    for (const Case &ro : aoCases)
    {
        LogCapture oLog;
        World w;
        Gui_CObject *poRoot = w.Root();
        Gui_CObject *poMiddle = w.Mount(poRoot, w.Object("middle", "Quiet"), 0, 0, 10, 10);
        Gui_CContainer *poChild = w.Mount(poMiddle, w.Container("child", "Quiet"), 0, 0, 10, 10);
        poChild->m_bTransparent = ro.m_bChildTransparent;
        poMiddle->m_bTransparent = ro.m_bMiddleTransparent;
        // Pushing the root on the manager's call stack makes it look as if one of its handlers
        // were running and had sent the message, without needing a script that does so.
        if (ro.m_bRootHandlerRunning)
            w.Manager().m_fn_bPush(poRoot);
        Net_CMessage oPing;
        oPing.Add_szValue("Ping");
        oPing.Add_i32Value(5);
        // A result of 0 may mean that nobody handled the message or that a handler answered 0, so
        // the trace is compared as well.
        EXPECT_EQ(poChild->m_fn_iReceiveMessage(oPing), ro.m_iResult) << ro.m_szName;
        EXPECT_EQ(w.Take(), ro.m_oExpected) << ro.m_szName;
        EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << ro.m_szName << oLog.m_fn_roText();
        // Must match the push above, or the root would stay on the stack while the World is torn
        // down.
        if (ro.m_bRootHandlerRunning)
            w.Manager().m_fn_vPop();
    }
}

// "Pair" takes a number and a text. The count in the log leaves out the name, which is argument 0
// of the message.
TEST(GuiComponent, ANamedMessageWithTheWrongArgumentCountIsRefusedInEveryMode)
{
    for (i32x bEdition : {0, 1})
    {
        LogCapture oLog;
        World w(bEdition);
        Gui_CContainer *po = w.Container("x");
        Net_CMessage oShort;
        oShort.Add_szValue("Pair");
        oShort.Add_i32Value(1);
        EXPECT_EQ(po->m_fn_iReceiveMessage(oShort), 0);
        // Starts from the short message with its one argument and adds two, which gives the 3 in
        // "(3/2)".
        Net_CMessage oLong = oShort;
        oLong.Add_szValue("b");
        oLong.Add_i32Value(3);
        EXPECT_EQ(po->m_fn_iReceiveMessage(oLong), 0);
        EXPECT_TRUE(w.Take().empty());
        EXPECT_TRUE(oLog.m_fn_bHas("Bad argument number (1/2) in message [Pair]")) << bEdition;
        EXPECT_TRUE(oLog.m_fn_bHas("Bad argument number (3/2) in message [Pair]")) << bEdition;
        // The same handler answers once the count fits, so the two refusals above were about the
        // count and not about a missing handler.
        Net_CMessage oRight = oShort;
        oRight.Add_szValue("b");
        EXPECT_EQ(po->m_fn_iReceiveMessage(oRight), 1);
        EXPECT_EQ(w.Take(), std::vector<std::string>{"x:Pair(1,\"b\")"});
    }
}

// Show, Hide, Enable and Disable change the component's flags even when no handler exists,
// provided the message has nothing after its name. With an extra argument, Show leaves Enabled and
// Hidden both set.
TEST(GuiComponent, StateMessagesSwitchTheBitsOnlyWithoutExtraArguments)
{
    struct Case
    {
        const char *m_szInterface;
        const char *m_szMessage;
        i32x m_iExtra; // -1: none
        ui32x m_uiFlagsBefore;
        ui32x m_uiFlagsAfter;
        // This is the handler's answer, not whether the flags changed: "Show" on "Quiet" clears
        // Hidden and still returns 0.
        i32x m_iResult;
        std::vector<std::string> m_oExpected;
    };
    const ui32x E = GUI_C_uiFlagEnabled, H = GUI_C_uiFlagHidden;
    const Case aoCases[] = {
        {"Quiet", "Show", -1, E | H, E, 0, {}},
        {"ShowOnly", "Show", -1, E | H, E, 1, {"x:Show"}},
        {"Quiet", "Show", 4, E | H, E | H, 0, {}},
        {"All", "Show", 4, E | H, E | H, 0, {}}, // its Show handler takes no argument: refused
        {"Quiet", "Hide", -1, E, E | H, 0, {}},
        {"Quiet", "Disable", -1, E, 0, 0, {}},
        {"All", "Enable", -1, 0, E, 1, {}},
        {"Quiet", "Unknown", -1, E, E, 0, {}},
    };
    for (const Case &ro : aoCases)
    {
        LogCapture oLog;
        World w;
        Gui_CContainer *po = w.Container("x", ro.m_szInterface);
        // Written straight into the field, so the starting state does not depend on the messages
        // being checked and leaves nothing in the trace.
        po->m_uiFlags = ro.m_uiFlagsBefore;
        Net_CMessage oMessage;
        oMessage.Add_szValue(ro.m_szMessage);
        // The test is for zero or more, so a row could also send an extra argument of 0; -1 is the
        // one value in the table that means none.
        if (ro.m_iExtra >= 0)
            oMessage.Add_i32Value(ro.m_iExtra);
        EXPECT_EQ(po->m_fn_iReceiveMessage(oMessage), ro.m_iResult) << ro.m_szInterface << " " << ro.m_szMessage;
        EXPECT_EQ(po->m_uiFlags, ro.m_uiFlagsAfter) << ro.m_szInterface << " " << ro.m_szMessage << ro.m_iExtra;
        std::vector<std::string> oLog2 = w.Take();
        if (std::string(ro.m_szMessage) == "Enable")
            oLog2.clear(); // the All interface's Enable handler traces "Enable"
        EXPECT_EQ(oLog2, ro.m_oExpected) << ro.m_szInterface << " " << ro.m_szMessage;
    }
}

// The display node calls the sprite's display list while the container is visible and becomes an
// empty command when it is hidden. The engine's sprite count shows whether a replaced or abandoned
// sprite was returned.
TEST(GuiContainer, HidingTurnsTheDisplayNodeOffAndTheSpriteIsHandedBack)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x", "Quiet");
    Menu_CSprite2D *poSprite = w.m_oEngine.m_fn_poNewSprite2D();
    // Taken after the first sprite was created, so that sprite is already included.
    const i32x iSprites = w.m_oEngine.m_i32NumSprites;
    po->m_fn_vAttachSprite(poSprite);
    // The cast converts to the base class that the sprite stores. That base may lie at another
    // address inside the container, so the pointers have to be compared as the same type.
    EXPECT_EQ(poSprite->m_fn_poGetContainer(), static_cast<Menu_CContainerView *>(po));
    EXPECT_EQ(po->m_oDisplayNode.m_iType, DLC_Cmd_CallList);
    EXPECT_EQ(po->m_oDisplayNode.m_p_vData, poSprite->m_fn_poGetDisplayList());
    Net_CMessage oHide;
    oHide.Add_szValue("Hide");
    po->m_fn_iReceiveMessage(oHide);
    EXPECT_EQ(po->m_oDisplayNode.m_iType, DLC_Cmd_None);
    // Another sprite: the first goes back to the engine.
    po->m_fn_vAttachSprite(w.m_oEngine.m_fn_poNewSprite2D());
    // The new sprite adds one and the returned one takes one off, so the total is unchanged.
    EXPECT_EQ(w.m_oEngine.m_i32NumSprites, iSprites);
    // Attaching a sprite to a hidden container must not switch the node back to CallList, or the
    // container would appear although it is still hidden.
    EXPECT_EQ(po->m_oDisplayNode.m_iType, DLC_Cmd_None);
    w.Manager().m_fn_vFreeComponent(po);
    EXPECT_EQ(w.m_oEngine.m_i32NumSprites, iSprites - 1);
    // A freed component goes into the manager's pool, so its fields can still be read here. The
    // sprite pointer has to be cleared because the component may be handed out again.
    EXPECT_EQ(po->m_fn_poGetSprite(), nullptr);
}

// m_fn_bSendStretchTo compares the current size with the one it last dealt with and sends a
// message when they differ.
TEST(GuiComponent, TheSameSizeTwiceSendsOneStretchTo)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x");
    // The answer is 1 here although nothing was sent, so a result of 1 alone does not prove that
    // the handler ran; the trace at the end does.
    EXPECT_EQ(po->m_fn_bSendStretchTo(), 1); // not used: nothing sent
    po->m_fn_vSetUseStretchTo(1);
    // Switched on, but the size has not changed yet, so there is nothing to send.
    EXPECT_EQ(po->m_fn_bSendStretchTo(), 0);
    std::vector<i32x> aiResults;
    for (f32x f : {100.0f, 100.0f})
    {
        po->m_fn_vSetSizeX(f);
        aiResults.push_back(po->m_fn_bSendStretchTo());
    }
    po->m_fn_vSetSizeY(30.0f);
    aiResults.push_back(po->m_fn_bSendStretchTo());
    // Width 100 is new and gives 1, the same width again gives 0, and height 30 is new and gives
    // 1. That last message carries both sizes, hence (100,30).
    EXPECT_EQ(aiResults, (std::vector<i32x>{1, 0, 1}));
    EXPECT_EQ(w.Take(), (std::vector<std::string>{"x:StretchTo(100,0)", "x:StretchTo(100,30)"}));
}

// A component with no clipping ancestor is bounded by the 1024 by 768 screen; once an ancestor
// clips, that rectangle takes the screen's place.
TEST(GuiComponent, ClipRectanglesComeFromTheNearestClippingAncestor)
{
    struct Case
    {
        const char *m_szName;
        bool m_bRootClips, m_bPanelClips, m_bLeafClips;
        f32x m_fRootSize;
        Gui_SRect m_oExpected;
    };
    const Case aoCases[] = {
        {"nothing clips: the screen", false, false, false, 1024, {0, 0, 1024, 768}},
        {"a clipping root: its own rectangle, not cut by the screen", true, false, false, 2000, {0, 0, 2000, 2000}},
        {"a clipping panel inside the root", true, true, false, 1024, {100, 300, 500, 500}},
        {"nested clips intersect", true, true, true, 1024, {450, 450, 500, 500}},
        {"a clipping leaf without clipping ancestors is cut by the screen", false, false, true, 1024, {450, 450, 550, 550}},
    };
    for (const Case &ro : aoCases)
    {
        LogCapture oLog;
        World w;
        Gui_CObject *poRoot = w.Root();
        // The root is a square of this size. At 2000 it is larger than the screen both ways, so a
        // result of 2000 shows that the screen did not cut it.
        poRoot->m_fn_vSetSizeX(ro.m_fRootSize);
        poRoot->m_fn_vSetSizeY(ro.m_fRootSize);
        // On the screen the panel covers 100 to 500 across and 300 to 500 down.
        Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 100, 300, 400, 200);
        // Mounted relative to the panel, so the leaf covers 450 to 550 both ways and sticks out of
        // the panel by 50 to the right and below. Intersected with the panel it becomes 450 to
        // 500.
        Gui_CContainer *poLeaf = w.Mount(poPanel, w.Container("leaf"), 350, 150, 100, 100);
        if (ro.m_bRootClips)
            poRoot->m_fn_vClip();
        if (ro.m_bPanelClips)
            poPanel->m_fn_vClip();
        if (ro.m_bLeafClips)
            poLeaf->m_fn_vClip();
        // Asks through the Menu_CContainerView base. The next test calls the getter of the same
        // name through Gui_CComponent.
        const Menu_SRect *poRect = static_cast<const Menu_CContainerView *>(poLeaf)->m_fn_poGetClipRect();
        // Comparing the four edges as one vector makes a failure print the whole rectangle instead
        // of a single number.
        EXPECT_EQ(std::vector<f32x>({poRect->m_fLeft, poRect->m_fTop, poRect->m_fRight, poRect->m_fBottom}),
                  std::vector<f32x>({ro.m_oExpected.m_fLeft, ro.m_oExpected.m_fTop, ro.m_oExpected.m_fRight,
                                     ro.m_oExpected.m_fBottom}))
            << ro.m_szName;
    }
}

// Positions on the screen and clip rectangles are stored in each component, so a change to the
// panel has to reach the leaf below it.
TEST(GuiComponent, MovingAnObjectMovesItsSubtreeAndRefreshesCachedClips)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 100, 100, 200, 200);
    Gui_CContainer *poLeaf = w.Mount(poPanel, w.Container("leaf"), 10, 20, 50, 50);
    poPanel->m_fn_vClip();
    poLeaf->m_fn_vClip();
    // This read also fills the leaf's cached rectangle. Without it the later reads would compute a
    // fresh one, and a cache that was not dropped would go unnoticed.
    EXPECT_EQ(poLeaf->Gui_CComponent::m_fn_poGetClipRect()->m_fLeft, 110.0f);
    poPanel->m_fn_vMoveTo(300, 100);
    // The leaf keeps its offset of 10 and 20 inside the panel, so 300 + 10 and 100 + 20.
    EXPECT_EQ(std::make_pair(poLeaf->m_fPosX, poLeaf->m_fPosY), std::make_pair(310.0f, 120.0f));
    EXPECT_EQ(poLeaf->Gui_CComponent::m_fn_poGetClipRect()->m_fLeft, 310.0f);
    poPanel->m_fn_vSetSizeX(50.0f); // the leaf's cache goes with the panel's
    // The panel now ends at 300 + 50 = 350, while the leaf would reach 360 by itself, so the
    // panel's edge wins.
    EXPECT_EQ(poLeaf->Gui_CComponent::m_fn_poGetClipRect()->m_fRight, 350.0f);
}

// A component without a neighbour of its own in some direction asks its parent. Each linked
// component keeps a list of those pointing at it, through which the links are cleared when it is
// freed.
TEST(GuiComponent, NeighboursFallBackToTheParentsAndForgetAFreedComponent)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 10, 10);
    Gui_CContainer *poA = w.Mount(poPanel, w.Container("a"), 0, 0, 10, 10);
    Gui_CContainer *poB = w.Mount(poRoot, w.Container("b"), 0, 0, 10, 10);
    Gui_CContainer *poC = w.Mount(poRoot, w.Container("c"), 0, 0, 10, 10);
    poPanel->m_fn_vSetLeftComponent(poC);
    poA->m_fn_vSetRightComponent(poB);
    poA->m_fn_vSetUpComponent(poB);
    EXPECT_EQ(poA->m_fn_poGetRightComponent(), poB);
    // a has no left link; the answer comes from the panel's link to c. No down link is set on a,
    // the panel or the root, so that query ends in null.
    EXPECT_EQ(poA->m_fn_poGetLeftComponent(), poC);
    EXPECT_EQ(poA->m_fn_poGetDownComponent(), nullptr);
    EXPECT_EQ(poB->m_oReferrers.size(), 1u); // once, though linked twice

    poA->m_fn_vSetRightComponent(poC);
    // The entry for a may go when its last link to b goes, not its first; otherwise freeing b
    // would leave a's up link dangling.
    EXPECT_EQ(poB->m_oReferrers.size(), 1u); // still the up link
    poA->m_fn_vSetUpComponent(nullptr);
    EXPECT_TRUE(poB->m_oReferrers.empty());

    // Taken off the root before being freed, so the root keeps no pointer to a component that lies
    // in the pool.
    poRoot->m_fn_poUnmountComponent(poC->m_iId);
    w.Manager().m_fn_vFreeComponent(poC);
    // c was a's own right neighbour and the panel's left one. Both holders lose the link, and a's
    // left query, which went through the panel, now finds nothing.
    EXPECT_EQ(poA->m_poRight, nullptr);
    EXPECT_EQ(poPanel->m_poLeft, nullptr);
    EXPECT_EQ(poA->m_fn_poGetLeftComponent(), nullptr);
}

// The modulate colour is multiplied channel by channel on the way down, with FF counting as one.
// m_uiInheritedColor is the product of the ancestors without the component's own colour.
TEST(GuiComponent, ColoursMultiplyDownTheTree)
{
    LogCapture oLog;
    World w;
    Gui_CObject *poRoot = w.Root();
    Gui_CObject *poPanel = w.Mount(poRoot, w.Object("panel"), 0, 0, 10, 10);
    Gui_CContainer *poLeaf = w.Mount(poPanel, w.Container("leaf"), 0, 0, 10, 10);
    poLeaf->m_fn_vSetModulateColor(0xFF808080u);
    poRoot->m_fn_vSetModulateColor(0x80FF0000u);
    EXPECT_EQ(poLeaf->m_uiInheritedColor, 0x80FF0000u);
    // Alpha FF times 80 gives 80, red 80 times FF gives 80, and green and blue are multiplied by
    // 0.
    EXPECT_EQ(poLeaf->m_fn_uiGetEffectiveColor(), 0x80800000u);
    poPanel->m_fn_vSetModulateColor(0xFFFF00FFu);
    // The panel's FFFF00FF leaves alpha and red as they are and cannot change green and blue,
    // which are already 0 from the root.
    EXPECT_EQ(poLeaf->m_uiInheritedColor, 0x80FF0000u);
    poRoot->m_fn_vSetColor(0x11223344u);
    // The plain colour set on the root arrives at the leaf unmultiplied, so it follows a different
    // rule from the modulate colour.
    EXPECT_EQ(poLeaf->m_fn_uiGetColor(), 0x11223344u);
}

// The format decides how m_uiParam is read: as the address of a message whose arguments are passed
// on, as the address of a text, or as the number itself.
TEST(GuiComponent, DelayedStateMachineMessagesReachTheHandlerAfterTheDelay)
{
    struct Case
    {
        const char *m_szName;
        const char *m_szFormat;
        std::string m_oExpected;
    };
    const Case aoCases[] = {
        {"Pair", "Net_CMessage", "x:Pair(7,\"seven\")"},
        {"Note", "szx", "x:Note(\"hello\")"},
        {"Tick", "i32x", "x:Tick(42)"},
    };
    // The state-machine message holds just the address of this object while it waits, so it has to
    // outlive the delay. Declared outside the loop, it does.
    Net_CMessage oCarried;
    oCarried.Add_i32Value(7);
    oCarried.Add_szValue("seven");
    static const char s_szHello[] = "hello";
    for (const Case &ro : aoCases)
    {
        LogCapture oLog;
        World w;
        Gui_CContainer *po = w.Container("x");
        StateMachineMsgInstance oRegistration, oLink;
        StateMachine::RegisterMsg(oRegistration, ro.m_szName, ro.m_szFormat);
        po->LinkMsg(oLink, ro.m_szName, ro.m_szFormat, StateMachine::s_iMsgEvent);
        // Copying the registration gives the message its registered identity; what remains to be
        // filled in is the parameter.
        StateMachineMsgInstance oMsg = oRegistration;
        if (std::string(ro.m_szFormat) == "Net_CMessage")
            oMsg.m_uiParam = (uintptr_t)&oCarried;
        else if (std::string(ro.m_szFormat) == "szx")
            oMsg.m_uiParam = (uintptr_t)s_szHello;
        else
            oMsg.m_uiParam = 42;
        po->SendMsg(oMsg, 0.5f);
        // The delay is given in seconds and the loop's step in milliseconds: after 400 of the 500
        // milliseconds nothing may arrive, and the next 100 complete the delay.
        w.SendLoop(po, 400.0f);
        EXPECT_TRUE(w.Take().empty()) << ro.m_szName;
        w.SendLoop(po, 100.0f);
        EXPECT_EQ(w.Take(), std::vector<std::string>{ro.m_oExpected}) << ro.m_szName;
        // A long further step must bring nothing, since a delivered message has to leave the
        // queue.
        w.SendLoop(po, 1000.0f);
        EXPECT_TRUE(w.Take().empty()) << ro.m_szName;
        // The link is undone before the registration it relies on, while both local instances and
        // the component still exist.
        po->UnLinkMsg(oLink);
        StateMachine::UnRegisterMsg(oRegistration);
        EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    }
}

// m_uiParam is left as the registration set it, so there is no carried message to take arguments
// from and the handler is called with none.
TEST(GuiComponent, AStateMachineMessageCarryingNoMessageSendsItsNameAlone)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x");
    StateMachineMsgInstance oRegistration, oLink;
    StateMachine::RegisterMsg(oRegistration, "Bare", "Net_CMessage");
    po->LinkMsg(oLink, "Bare", "Net_CMessage", StateMachine::s_iMsgEvent);
    StateMachineMsgInstance oMsg = oRegistration;
    // With a delay of 0 the handler has run by the time SendMsg returns; no Loop is sent here.
    po->SendMsg(oMsg, 0.0f);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"x:Bare"});
    po->UnLinkMsg(oLink);
    StateMachine::UnRegisterMsg(oRegistration);
}

TEST(GuiComponent, AComponentTakenForGarbageAnswersNothing)
{
    LogCapture oLog;
    World w;
    Gui_CContainer *po = w.Container("x");
    // An impossible slot count imitates a pointer to memory that is no live component. The event
    // must be turned away before the count is used to reach the slots.
    po->m_iValidInterfaces = GUI_C_iInvalidInterfaces + 1;
    EXPECT_EQ(w.SendEvent(po, Gui_eEvent_KeyUp, {1}), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("INVALID COMPONENT ?"));
    // Put back so that the next refusal can be blamed on the argument count alone, and so that the
    // World tears down a component with a true slot count.
    po->m_iValidInterfaces = 1;
    // An event whose argument count is not the table's is refused.
    EXPECT_EQ(w.SendEvent(po, Gui_eEvent_KeyUp, {1, 2}), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("Gui : Bad message"));
    EXPECT_TRUE(w.Take().empty());
}
