// Tests of the GUI script library: its 116 names in binding order, a script that builds and
// drives a GUI under injected input, reference units at other viewports, message records, the
// key functions, the reports of bad arguments and stale handles, and mouse edition's records
// made by script calls.
#include "gui/Gui_MouseEdition.h"
#include "gui/tests/GuiTestTools.h"
#include "basic/Handle.h"
#include <algorithm>
#include <fstream>
#include <sstream>

using namespace gui_test;

namespace
{
// The position of a name is its binding index, so a name added or moved here must match the
// library's own table at the same place.
const char *const s_a116_szOrder[] = {
    "NewObject", "NewContainer", "DeleteComponent", "RegisterMsg", "RegisterAndLinkMsg", "UnRegisterMsg", "LinkMsg",
    "UnLinkMsg", "SendMsg", "MsgSetReceiverId", "MsgSeti32", "MsgSetf32", "MsgSetsz", "MsgGeti32", "MsgGetf32",
    "MsgGetsz", "SetInterface", "GetNumInterface", "AddInterface", "RemoveInterface", "SetComponentNumber", "GiveFocus",
    "LockFocus", "UnlockFocus", "GetFocusComponent", "IsAncestor", "ForceCallback", "SetUpComponent", "SetDownComponent",
    "SetLeftComponent", "SetRightComponent", "GetUpComponent", "GetDownComponent", "GetLeftComponent",
    "GetRightComponent", "SetData", "GetData", "GetPrimaryData", "GetDataFromInterface", "ManagerComponent",
    "GetManagerComponent", "MountComponent", "MountComponentWithId", "UnmountComponent", "DebugComponent",
    "AttachSprite", "SetAlign", "SetColor", "SetModulateColor", "SetScale", "Clip", "Unclip", "Transparent", "Opaque",
    "MoveTo", "Move", "UseStretchTo", "StretchTo", "StretchToPixX", "StretchToPixY", "Stretch", "GoToBackground",
    "GoToForeground", "RegisterPopUp", "UnregisterPopups", "IsObject", "IsContainer", "AbsPosX", "AbsPosY", "RelPosX",
    "RelPosY", "SizeX", "SizeY", "SetHotspot", "SetXHotspot", "SetYHotspot", "GetXHotspot", "GetYHotspot", "SetOffset",
    "IsClipped", "IsTransparent", "IsHidden", "IsEnabled", "IsFocused", "GetMouseCoord_X", "GetMouseCoord_Y",
    "PickComponent", "PickDroppableComponent", "VAlign", "HAlign", "GetColor", "GetModulateColor", "GetScale",
    "GetParent", "GetSprite", "GetThis", "GetComponentNumber", "GetActiveComponentNumber", "GetComponentName",
    "GetComponent", "GetId", "SetCanReceiptDrop", "Gui_Post", "GetKeyState", "SetCursorPos", "LockCursor",
    "UnlockCursor", "CatchEvent", "AllowMouseEdition", "SetAvailableUpdate", "SaveEditionUpdates",
    "RecordEditionUpdates", "PrintGuiComponentNumber", "VirtualKeyToScanCode", "ScanCodeToKeyname",
    "ScanCodeToVirtualKey"};

Net_CArgument Int(i32x _i)
{
    Net_CArgument o;
    o.Set_i32Value(_i);
    return o;
}
Net_CArgument Float(f32x _f)
{
    Net_CArgument o;
    o.Set_f32Value(_f);
    return o;
}
Net_CArgument Text(const char *_sz)
{
    Net_CArgument o;
    o.Set_szValue(_sz);
    return o;
}

// The tree the scripts build: a root object over the screen, a panel object at the centre
// and two containers side by side in it, each with a sprite, neighbours of each other.
const char s_szTree[] = R"(
var i32x g_root; var i32x g_panel; var i32x g_a; var i32x g_b;
export func i32x Build(i32x s1, i32x s2) {
  var i32x itf; itf = All;
  g_root = NewObject(itf);
  ManagerComponent(g_root);
  StretchTo(g_root, 1024.0, 768.0);
  g_panel = NewObject(itf);
  MountComponent(g_root, g_panel);
  MoveTo(g_panel, 512.0, 384.0);
  StretchTo(g_panel, 256.0, 192.0);
  g_a = NewContainer(itf);
  AttachSprite(g_a, s1);
  SetAlign(g_a, 1, 2);
  MountComponent(g_panel, g_a);
  MoveTo(g_a, 0.0, 0.0);
  StretchTo(g_a, 128.0, 96.0);
  g_b = NewContainer(itf);
  AttachSprite(g_b, s2);
  MountComponent(g_panel, g_b);
  MoveTo(g_b, 128.0, 0.0);
  StretchTo(g_b, 128.0, 96.0);
  SetRightComponent(g_a, g_b);
  SetLeftComponent(g_b, g_a);
  GiveFocus(g_panel);
  GiveFocus(g_a);
  return g_root;
}
export func i32x Get(i32x i) {
  if (i == 0) { return g_root; }
  if (i == 1) { return g_panel; }
  if (i == 2) { return g_a; }
  return g_b;
}
export func f32x AbsX(i32x c) { return AbsPosX(c); }
export func f32x AbsY(i32x c) { return AbsPosY(c); }
export func f32x Width(i32x c) { return SizeX(c); }
export func f32x Height(i32x c) { return SizeY(c); }
export func i32x Grow(i32x c, f32x w, f32x h) { Stretch(c, w, h); return 0; }
export func i32x Hide(i32x c) { Gui_Post(c, "Hide"); return IsHidden(c); }
export func i32x Popup(i32x c) { RegisterPopUp(0, c); return 0; }
export func i32x Unpop() { UnregisterPopups(); return 0; }
export func i32x Focus() { return GetFocusComponent(); }
export func i32x Delayed(i32x c) {
  var i32x m; var szx t;
  m = RegisterAndLinkMsg(c, "Note", "szx", 3.5);
  t = "later";
  MsgSetsz(c, m, t);
  t = "changed";
  SendMsg(c, m, 0.5);
  return m;
}
export func szx Keyname(i32x s, i32x e) { return ScanCodeToKeyname(s, e); }
export func i32x ToScan(i32x v) { return VirtualKeyToScanCode(v); }
export func i32x ToKey(i32x s) { return ScanCodeToVirtualKey(s); }
)";

// The log capture comes first, so reports made while the world compiles the script are caught too.
class LibraryTest : public ::testing::Test
{
protected:
    // The default viewport has the size of the space the script works in, so script units and
    // pixels are equal in the tests that use it. A derived fixture passes another size to make the
    // conversion visible.
    explicit LibraryTest(i32x _iWidth = 1024, i32x _iHeight = 768) : w(0, s_szTree, _iWidth, _iHeight) {}

    // Runs an exported function of the script. The return value of the call itself is dropped, so
    // a test has to judge by the result, which keeps its initial state if the function sets none.
    Net_CArgument Run(const char *_szName, std::vector<Net_CArgument> _oArgs = {})
    {
        Net_CArgument oResult;
        w.m_oParser.m_fn_iCallFunction(_szName, ui32x(_oArgs.size()), _oArgs.data(), &oResult);
        return oResult;
    }
    i32x RunInt(const char *_szName, std::vector<Net_CArgument> _oArgs = {}) { return Run(_szName, std::move(_oArgs)).Get_i32Value(); }
    f32x RunFloat(const char *_szName, std::vector<Net_CArgument> _oArgs = {})
    {
        return Run(_szName, std::move(_oArgs)).Get_f32Value();
    }
    // A native called as the script machine calls it.
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _oArgs = {})
    {
        Net_CArgument oResult;
        // This goes straight to the library object without passing through script code, which lets
        // a test hand over arguments the script would not. True means that the function was found;
        // it stays true when the arguments are refused.
        EXPECT_TRUE(w.Manager().m_poVmManager->m_fn_bCall(_szName, ui32x(_oArgs.size()), _oArgs.data(), &oResult)) << _szName;
        return oResult;
    }
    // Looks a handle up as a GUI component. The answer is null for a component that was deleted,
    // even when its memory is in use again.
    Gui_CComponent *Component(ui32x _uiHandle) { return Handle_fn_poGet<Gui_CComponent>(_uiHandle, Handle_eKind_GuiComponent); }

    // Builds the tree with two sprites of the engine and names its components.
    void Build()
    {
        m_poSprite1 = w.m_oEngine.m_fn_poNewSprite2D();
        m_poSprite2 = w.m_oEngine.m_fn_poNewSprite2D();
        // A failed ASSERT leaves Build but not the test that called it, so the calling test would
        // go on with an incomplete tree.
        ASSERT_TRUE(m_poSprite1 && m_poSprite2);
        // The sprites reach the script as handles, cast to i32x like the component handles.
        const i32x iRoot = RunInt("Build", {Int(i32x(Menu_fn_uiGetHandle(m_poSprite1, Handle_eKind_MenuSprite))),
                                            Int(i32x(Menu_fn_uiGetHandle(m_poSprite2, Handle_eKind_MenuSprite)))});
        const char *a4_sz[4] = {"root", "panel", "a", "b"};
        for (i32x i = 0; i < 4; ++i)
        {
            m_a4_ui[i] = ui32x(RunInt("Get", {Int(i)}));
            // The name given here is the prefix in the recorded messages, as in b:Ping(77).
            m_a4_po[i] = w.Name(Component(m_a4_ui[i]), a4_sz[i]);
            ASSERT_NE(m_a4_po[i], nullptr) << a4_sz[i];
        }
        EXPECT_EQ(ui32x(iRoot), m_a4_ui[0]);
    }

    LogCapture oLog;
    World w;
    Menu_CSprite *m_poSprite1 = nullptr, *m_poSprite2 = nullptr;
    // Indexed as the script's Get: 0 root, 1 panel, 2 a, 3 b. The pointers below are kept after a
    // component is deleted, which lets tests see whether the pool hands the same memory out again.
    ui32x m_a4_ui[4] = {};
    Gui_CComponent *m_a4_po[4] = {};
};

// Both directions are scaled by 1.25 here, since 1280 / 1024 and 960 / 768 are equal.
class LibraryAt1280x960 : public LibraryTest
{
protected:
    LibraryAt1280x960() : LibraryTest(1280, 960) {}
};
} // namespace

TEST(GuiLibraryNames, TheBindingOrderIsTheTransmittedList)
{
    ASSERT_EQ(Gui_CVmManager::s_fn_iGetNumFunctions(), 116);
    // Both lengths are checked before the loop, which indexes the list and the library side by
    // side.
    ASSERT_EQ(sizeof(s_a116_szOrder) / sizeof(s_a116_szOrder[0]), 116u);
    for (i32x i = 0; i < 116; ++i)
        EXPECT_STREQ(Gui_CVmManager::s_fn_szGetFunctionName(i), s_a116_szOrder[i]) << i;
    // Indexes on both sides of the table answer null instead of reading outside it.
    EXPECT_EQ(Gui_CVmManager::s_fn_szGetFunctionName(116), nullptr);
    EXPECT_EQ(Gui_CVmManager::s_fn_szGetFunctionName(-1), nullptr);

    // A script that declares them all has each one bound, without a report.
    LogCapture oLog;
    World w;
    EXPECT_FALSE(oLog.m_fn_bHas("ASSERT")) << oLog.m_fn_roText();
    VM_CMemory *poMemory = w.Memory();
    for (const char *sz : s_a116_szOrder)
    {
        // The name is looked up among the externals the compiled script declares. Its owner has to
        // be the library object of this world's manager, which shows that the name is bound as
        // well as declared.
        const i32x i = poMemory->m_fn_iFindExternalFunction(sz);
        ASSERT_GE(i, 0) << sz;
        EXPECT_EQ(poMemory->m_fn_poGetExternalFunction(i)->m_fn_pGetOwner(), (void *)w.Manager().m_poVmManager) << sz;
    }
}

TEST_F(LibraryAt1280x960, AScriptBuildsTheTreeAndInputDrivesIt)
{
    Build();
    Gui_CObject *poRoot = w.Manager().m_fn_poGetRootObject();
    EXPECT_EQ(poRoot, m_a4_po[0]);
    // Script units become pixels of the 1280 x 960 viewport, and come back as script units.
    EXPECT_EQ(m_a4_po[1]->m_fPosX, 640.0f);
    // 384 x 960 / 768 = 480. The read through the script below converts back to 384.
    EXPECT_EQ(m_a4_po[1]->m_fPosY, 480.0f);
    EXPECT_EQ(RunFloat("AbsX", {Int(i32x(m_a4_ui[1]))}), 512.0f);
    EXPECT_EQ(RunFloat("AbsY", {Int(i32x(m_a4_ui[1]))}), 384.0f);
    // Positions in a component are absolute pixels: the panel stands at 640 and b is 128 units
    // inside it, so 640 + 128 x 1.25 = 800.
    EXPECT_EQ(m_a4_po[3]->m_fPosX, 800.0f);
    EXPECT_EQ(m_a4_po[3]->m_fSizeX, 160.0f);
    EXPECT_EQ(m_a4_po[3]->m_fSizeY, 120.0f);
    Gui_CContainer *poA = static_cast<Gui_CContainer *>(m_a4_po[2]);
    EXPECT_EQ(poA->m_fn_poGetSprite(), m_poSprite1);
    EXPECT_EQ(poA->m_iHAlign, 1);
    EXPECT_EQ(poA->m_iVAlign, 2);
    // The neighbours set by the script are what the arrow key follows later in this test.
    EXPECT_EQ(m_a4_po[2]->m_fn_poGetRightComponent(), m_a4_po[3]);
    EXPECT_TRUE(m_a4_po[2]->m_fn_bIsFocused());
    EXPECT_EQ(ui32x(RunInt("Focus")), m_a4_ui[2]);
    // Drops the messages caused by building, so the list compared below starts with the mouse.
    w.Take();

    // A click on b gives it the focus; the left arrow brings it back to a; with b as a
    // pop-up, the key goes to b alone.
    TracePlayer oPlayer(w);
    // b covers 800 to 960 across and 480 to 600 down, so the point lies in it.
    oPlayer.Frame({Move(820, 500), Msg(WM_LBUTTONDOWN), Msg(WM_LBUTTONUP)});
    // The key goes down while b has the focus and moves it to a, the left neighbour. The messages
    // for both halves of the key press then reach a.
    oPlayer.Frame({KeyDown(VK_LEFT), KeyUp(VK_LEFT)});
    // The focus stays on a while b is a pop-up, yet the key reaches b and not a.
    RunInt("Popup", {Int(i32x(m_a4_ui[3]))});
    oPlayer.Frame({KeyDown('X'), KeyUp('X')});
    RunInt("Unpop");
    std::vector<std::string> oLogLines = w.Take();
    // Handlers answer 1: the deepest component that handles an event keeps it.
    const std::vector<std::string> oExpected = {
        "b:MouseEnter(820,500)", "b:MouseEnter(820,500)", "b:MouseMove(820,500)", "a:LoseFocus",
        "b:MouseDown(820,500,0)", "b:GainFocus", "b:MouseClick(820,500,0)", "b:MouseUp(820,500,0)",
        "b:LoseFocus", "a:GainFocus", "a:KeyDown(37,1)", "a:KeyUp(37)", "b:KeyDown(88,1)", "b:KeyUp(88)"};
    EXPECT_EQ(oLogLines, oExpected);
    // Registering and removing the pop-up did not move the focus.
    EXPECT_EQ(ui32x(RunInt("Focus")), m_a4_ui[2]);
    EXPECT_EQ(w.Manager().m_fn_iGetNumPopUps(), 0);
}

TEST_F(LibraryAt1280x960, StretchConvertsWithTheViewportOverTheReferenceSpace)
{
    Build();
    // Stretch adds to the size instead of setting it, and a negative amount shrinks. 8 units are
    // 10 pixels and -16 are -20, so the script reads back 128 + 8 = 136 and 96 - 16 = 80.
    RunInt("Grow", {Int(i32x(m_a4_ui[2])), Float(8.0f), Float(-16.0f)});
    EXPECT_EQ(m_a4_po[2]->m_fSizeX, 160.0f + 10.0f);
    EXPECT_EQ(m_a4_po[2]->m_fSizeY, 120.0f - 20.0f);
    EXPECT_EQ(RunFloat("Width", {Int(i32x(m_a4_ui[2]))}), 136.0f);
    EXPECT_EQ(RunFloat("Height", {Int(i32x(m_a4_ui[2]))}), 80.0f);
}

TEST(GuiLibraryUnits, WidthAndHeightScaleApart)
{
    LogCapture oLog;
    // The two scales differ: 1600 / 1024 = 1.5625 and 600 / 768 = 0.78125. 64 units are therefore
    // 100 pixels across and 50 down.
    World w(0, s_szTree, 1600, 600);
    Net_CArgument oResult;
    ui32x uiRoot = 0;
    {
        // No sprite handles are set. The script still builds its tree and returns the root, which
        // is all this test needs.
        Net_CArgument a2_o[2];
        w.m_oParser.m_fn_iCallFunction("Build", 2, a2_o, &oResult);
        uiRoot = ui32x(oResult.Get_i32Value());
    }
    Net_CArgument a3_o[3];
    a3_o[0].Set_i32Value(i32x(uiRoot));
    a3_o[1].Set_f32Value(64.0f);
    a3_o[2].Set_f32Value(64.0f);
    w.m_oParser.m_fn_iCallFunction("Grow", 3, a3_o, &oResult);
    Gui_CComponent *po = Handle_fn_poGet<Gui_CComponent>(uiRoot, Handle_eKind_GuiComponent);
    ASSERT_NE(po, nullptr);
    EXPECT_EQ(po->m_fSizeX, 1600.0f + 100.0f);
    EXPECT_EQ(po->m_fSizeY, 600.0f + 50.0f);
}

TEST_F(LibraryTest, FlagsMessagesAndNamesAnswerAsScriptsExpect)
{
    Build();
    const Net_CArgument oB = Int(i32x(m_a4_ui[3]));
    // The masked value, not 1.
    EXPECT_EQ(RunInt("Hide", {oB}), 16);
    EXPECT_EQ(Call("IsEnabled", {oB}).Get_i32Value(), 1);
    // IsFocused answers with a flag bit as well, so a script that compares its answer with 1 would
    // take a focused component for one without the focus.
    EXPECT_EQ(Call("IsFocused", {Int(i32x(m_a4_ui[2]))}).Get_i32Value(), 2);

    // Records are numbered in the component's table.
    EXPECT_EQ(Call("RegisterMsg", {oB, Text("Ping"), Text("i32x")}).Get_i32Value(), 0);
    // Registered and linked messages share one numbering, so this link gets 1 and the message
    // registered next gets 2.
    EXPECT_EQ(Call("LinkMsg", {oB, Text("Ping"), Text("i32x"), Int(3)}).Get_i32Value(), 1);
    EXPECT_EQ(Call("RegisterMsg", {oB, Text("Tick"), Text("0")}).Get_i32Value(), 2);
    // Record 1 holds the linked Ping. The number stored in it is the parameter its handler
    // receives, and with a delay of 0 the message arrives within the send call.
    Call("MsgSeti32", {oB, Int(1), Int(77)});
    EXPECT_EQ(Call("MsgGeti32", {oB, Int(1)}).Get_i32Value(), 77);
    Call("MsgSetf32", {oB, Int(2), Float(2.5f)});
    EXPECT_EQ(Call("MsgGetf32", {oB, Int(2)}).Get_f32Value(), 2.5f);
    w.Take();
    Call("SendMsg", {oB, Int(1), Float(0.0f)});
    EXPECT_EQ(w.Take(), std::vector<std::string>{"b:Ping(77)"});

    // Unmounting slot -1: the report and null.
    oLog.m_fn_vClear();
    Net_CArgument oRemoved = Call("UnmountComponent", {Int(i32x(m_a4_ui[1])), Int(-1)});
    EXPECT_EQ(oRemoved.Get_i32Value(), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("ASSERT ! Gui : bad parameters (Gui_fnUnmountComponent) (id>=0)")) << oLog.m_fn_roText();
    // The refused call removed nothing: a is still mounted in the panel.
    EXPECT_EQ(m_a4_po[2]->m_poParent, m_a4_po[1]);

    // No name, even for an object.
    m_a4_po[1]->m_szName = "panel";
    // The function answers with an empty text even though the component has a name at this moment.
    Net_CArgument oName = Call("GetComponentName", {Int(i32x(m_a4_ui[1]))});
    EXPECT_STREQ(oName.Get_szValue(), "");
    // The name was a literal lent for the check, so it is taken back before the fixture is torn
    // down.
    m_a4_po[1]->m_szName = nullptr;
}

TEST_F(LibraryTest, ADelayedMessageKeepsItsTextUntilItIsRead)
{
    Build();
    const Net_CArgument oA = Int(i32x(m_a4_ui[2]));
    // The script stores one text in the record, changes its variable and sends with a delay of
    // half a second. The record must keep the text it was given and not follow the variable.
    const i32x iRecord = RunInt("Delayed", {oA});
    EXPECT_EQ(iRecord, 0);
    w.Take();
    // The delay is 500 ms: after 400 nothing has arrived, and the 200 of the second loop bring the
    // sum to 600.
    w.SendLoop(m_a4_po[2], 400.0f);
    EXPECT_EQ(w.Take(), std::vector<std::string>{});
    w.SendLoop(m_a4_po[2], 200.0f);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"a:Note(\"later\")"});
    // The text can still be read from the record after delivery.
    EXPECT_STREQ(Call("MsgGetsz", {oA, Int(iRecord)}).Get_szValue(), "later");

    // A number in a text record is never followed as an address.
    Call("MsgSeti32", {oA, Int(iRecord), Int(0x1234)});
    EXPECT_STREQ(Call("MsgGetsz", {oA, Int(iRecord)}).Get_szValue(), "");
    Call("SendMsg", {oA, Int(iRecord), Float(0.0f)});
    EXPECT_EQ(w.Take(), std::vector<std::string>{"a:Note(\"\")"});
}

TEST_F(LibraryTest, TheKeyFunctionsUseTheKeyboardTable)
{
    struct SCase
    {
        // The key that comes back may differ from the one that went in. Right Ctrl shares scan
        // code 0x1D with the left one, and without the extended flag the way back gives the
        // general Ctrl key.
        i32x m_iVirtualKey, m_iScanCode, m_bExtended, m_iBackKey;
        const char *m_szName;
    };
    const SCase a4_o[] = {
        {'A', 0x1E, 0, 'A', "A"},
        {VK_RETURN, 0x1C, 0, VK_RETURN, "Enter"},
        {VK_F1, 0x3B, 0, VK_F1, "F1"},
        {VK_RCONTROL, 0x1D, 1, VK_CONTROL, "Right Ctrl"},
    };
    for (const SCase &ro : a4_o)
    {
        EXPECT_EQ(RunInt("ToScan", {Int(ro.m_iVirtualKey)}), ro.m_iScanCode) << ro.m_szName;
        EXPECT_EQ(RunInt("ToKey", {Int(ro.m_iScanCode)}), ro.m_iBackKey) << ro.m_szName;
        Net_CArgument oName = Run("Keyname", {Int(ro.m_iScanCode), Int(ro.m_bExtended)});
        EXPECT_STREQ(oName.Get_szValue(), ro.m_szName);
    }
    Net_CArgument oLeft = Run("Keyname", {Int(0x1D), Int(0)});
    EXPECT_STREQ(oLeft.Get_szValue(), "Ctrl");
    // A scan code without a name gives an empty text, not null.
    Net_CArgument oNone = Run("Keyname", {Int(0x7F), Int(0)});
    EXPECT_STREQ(oNone.Get_szValue(), "");
}

TEST_F(LibraryTest, PrintGuiComponentNumberWritesItsTrace)
{
    Build();
    // The whole log is compared below, so whatever building wrote has to go first.
    oLog.m_fn_vClear();
    Call("PrintGuiComponentNumber");
    const std::string oStars = "***************************\n";
    // The four components are root, panel, a and b, and the two sprites are those Build made.
    const std::string oExpected = oStars + "GUI component number -> 4\n\tsprites : 2\n\tkits : 0\n\tmaterials : 0\n\n" + oStars;
    EXPECT_EQ(oLog.m_fn_roText(), oExpected);
}

TEST_F(LibraryTest, BadArgumentsAreReportedUnderTheFunctionsName)
{
    Build();
    const i32x iA = i32x(m_a4_ui[2]), iPanel = i32x(m_a4_ui[1]), iRoot = i32x(m_a4_ui[0]);
    struct SCase
    {
        const char *m_szFunction;
        std::vector<Net_CArgument> m_oArgs;
        // The reports are compared literally, and the name inside can differ from the script's
        // name: Move reports as Gui_fnMoveTo. Change such a text here and in the library together.
        const char *m_szReport;
    };
    // Most cases break one condition: a null handle, a container where an object is needed or the
    // reverse, or a number out of range. The panel has two children, so id 2 is the first one past
    // the end, and a has no records yet, so even record 0 is refused.
    const SCase a_o[] = {
        {"SetOffset", {Int(0), Float(1), Float(1)}, "Gui : Bad parameters (Gui_fnSetOffset) (poComponent)"},
        {"SetOffset", {Int(iPanel), Float(1), Float(1)}, "Gui : Bad parameters (Gui_fnSetOffset) (poComponent->m_fn_bIsContainer())"},
        {"Move", {Int(0), Float(1), Float(1)}, "Gui : bad parameters (Gui_fnMoveTo) (poComponent)"},
        {"GoToForeground", {Int(iA), Int(0)}, "Gui : bad parameters (Gui_GoToForeground) (poComponent->m_fn_bIsObject())"},
        {"GoToBackground", {Int(0), Int(0)}, "Gui : bad parameters (Gui_GoToBackground) (poObject)"},
        {"Gui_Post", {Int(0), Text("Hide")}, "Gui : bad parameters (Gui_fnPostMessage) (poComponent)"},
        {"AttachSprite", {Int(iA), Int(0)}, "Gui : bad parameters (Gui_fnAttachSprite) (poSprite)"},
        {"ForceCallback", {Int(iA), Int(1), Int(1)}, "Gui : bad parameters (Gui_fnForceCallback) (poComponent->m_fn_bIsObject())"},
        {"MountComponent", {Int(iPanel), Int(iPanel)}, "mounting component in itself... (poParent!=poChild)"},
        {"MountComponent", {Int(iA), Int(iPanel)}, "Gui : bad parameters (Gui_fnMountComponent) (poParent->m_fn_bIsObject())"},
        {"MountComponentWithId", {Int(0), Int(iA), Int(0)}, "Gui : bad parameters (Gui_fnMountComponentWithId) (poParent)"},
        {"GetComponent", {Int(iPanel), Int(2)}, "Gui : Bad parameters (Gui_fnGetComponent) (iId<poObject->m_fn_iGetComponentNumber())"},
        {"SetComponentNumber", {Int(iPanel), Int(0)}, "Gui : Bad parameters (Gui_fnSetComponentNumber) (iNum>0)"},
        {"SetComponentNumber", {Int(iPanel), Int(0x7FFFFFFF)}, "Gui : Bad parameters (Gui_fnSetComponentNumber) (iNum<=Gui_CObject::s_iMaxComponents)"},
        {"GiveFocus", {Int(iRoot)}, "Gui : Bad parameters (Gui_fnGiveFocus) (poParent)"},
        {"IsAncestor", {Int(iA), Int(0)}, "Gui : Bad parameters (Gui_fnIsAncestor) (poAncestor)"},
        {"AddInterface", {Int(iA), Int(0), Int(5)}, "Gui : Bad parameters (Gui_fnAddInterface) (not a dynamic value)"},
        {"MsgGeti32", {Int(iA), Int(0)}, "Bad registered message (uiId<pVecMsg->size())"},
        {"MsgSetsz", {Int(iA), Int(-1), Text("x")}, "Bad registered message (uiId<pVecMsg->size())"},
        {"SendMsg", {Int(iA), Int(3), Float(0)}, "Bad registered message (uiId<pVecMsg->size())"},
    };
    for (const SCase &ro : a_o)
    {
        oLog.m_fn_vClear();
        // The call works on a copy, so the table stays as written.
        std::vector<Net_CArgument> oArgs = ro.m_oArgs;
        Net_CArgument oResult;
        EXPECT_TRUE(w.Manager().m_poVmManager->m_fn_bCall(ro.m_szFunction, ui32x(oArgs.size()), oArgs.data(), &oResult));
        EXPECT_TRUE(oLog.m_fn_bHas(std::string("ASSERT ! ") + ro.m_szReport)) << ro.m_szFunction << "\n" << oLog.m_fn_roText();
        // Exactly one report is expected: after the first failed condition the function must stop
        // instead of running into the next one.
        EXPECT_EQ(oLog.m_fn_uiCount("ASSERT !"), 1u) << ro.m_szFunction << "\n" << oLog.m_fn_roText();
    }
    // The tree is as the script built it.
    EXPECT_EQ(m_a4_po[1]->m_poParent, m_a4_po[0]);
    EXPECT_EQ(m_a4_po[2]->m_poParent, m_a4_po[1]);
    // A value that is neither null nor dynamic never becomes a component's data.
    EXPECT_EQ(m_a4_po[2]->m_fn_iGetValidInterfaces(), 1);
}

TEST_F(LibraryTest, AComponentIsNeverMountedIntoItsOwnDescendant)
{
    Build();
    oLog.m_fn_vClear();
    // The root into the panel, its child: refused, the tree kept.
    EXPECT_EQ(Call("MountComponent", {Int(i32x(m_a4_ui[1])), Int(i32x(m_a4_ui[0]))}).Get_i32Value(), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("(!IsAncestor(poParent,poChild))")) << oLog.m_fn_roText();
    // The variant with a chosen slot makes the same check, and slot 3 of the panel stays empty.
    Call("MountComponentWithId", {Int(i32x(m_a4_ui[1])), Int(i32x(m_a4_ui[0])), Int(3)});
    EXPECT_EQ(m_a4_po[0]->m_poParent, nullptr);
    EXPECT_EQ(static_cast<Gui_CObject *>(m_a4_po[1])->m_fn_poGetComponent(3), nullptr);
    // An unmounted branch may still go anywhere else.
    Net_CArgument oPanel = Call("UnmountComponent", {Int(i32x(m_a4_ui[0])), Int(0)});
    EXPECT_EQ(ui32x(oPanel.Get_i32Value()), m_a4_ui[1]);
    Net_CArgument oObject = Call("NewObject", {w.Interface("All")});
    EXPECT_EQ(Call("MountComponent", {oObject, oPanel}).Get_i32Value(), 0);
    // The component comes first and the supposed ancestor second. The panel lies between a and the
    // new object, so the whole chain of parents has to be followed.
    EXPECT_EQ(Call("IsAncestor", {Int(i32x(m_a4_ui[2])), oObject}).Get_i32Value(), 1);
    EXPECT_EQ(Call("IsAncestor", {oObject, Int(i32x(m_a4_ui[2]))}).Get_i32Value(), 0);
}

TEST_F(LibraryTest, StaleHandlesAndRefusedCallsChangeNothing)
{
    Build();
    const Net_CArgument oB = Int(i32x(m_a4_ui[3]));
    // A deleted component hears Destroy, leaves its parent and its handle names nothing.
    w.Take();
    // The component gets its Destroy message during this call, before the checks below find its
    // handle and its slot empty.
    EXPECT_EQ(Call("DeleteComponent", {oB}).Get_i32Value(), 0);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"b:Destroy"});
    EXPECT_EQ(Component(m_a4_ui[3]), nullptr);
    EXPECT_EQ(static_cast<Gui_CObject *>(m_a4_po[1])->m_fn_poGetComponent(1), nullptr);
    oLog.m_fn_vClear();
    // A native given the old handle behaves as with a null one: it reports and answers 0.
    EXPECT_EQ(Call("GetSprite", {oB}).Get_i32Value(), 0);
    EXPECT_TRUE(oLog.m_fn_bHas("(poComponent)"));
    // Handed out again from the pool, it answers to a new handle only.
    Net_CArgument oAgain = Call("NewContainer", {w.Interface("Quiet")});
    // The new container has the address b had but another handle. The old handle must not reach
    // it, so SizeX answers 0 below although the memory is in use again.
    EXPECT_EQ(Component(ui32x(oAgain.Get_i32Value())), m_a4_po[3]);
    EXPECT_NE(ui32x(oAgain.Get_i32Value()), m_a4_ui[3]);
    EXPECT_EQ(Call("SizeX", {oB}).Get_f32Value(), 0.0f);
    Call("DeleteComponent", {Int(0)});

    // A container is never the root; more values than a message holds are never posted.
    oLog.m_fn_vClear();
    // a is a container, and the root has to be an object, so the previous root stays.
    Call("ManagerComponent", {Int(i32x(m_a4_ui[2]))});
    EXPECT_EQ(w.Manager().m_fn_poGetRootObject(), m_a4_po[0]);
    EXPECT_TRUE(oLog.m_fn_bHas("ManagerComponent refused"));
    std::vector<Net_CArgument> oPost = {Int(i32x(m_a4_ui[2])), Text("Ping")};
    // With the component and the event name in front, this makes 33 arguments, 31 of them values
    // for the message.
    for (i32x i = 0; i < 31; ++i)
        oPost.push_back(Int(i));
    w.Take();
    Net_CArgument oResult;
    w.Manager().m_poVmManager->m_fn_bCall("Gui_Post", ui32x(oPost.size()), oPost.data(), &oResult);
    EXPECT_EQ(oResult.Get_i32Value(), 0);
    EXPECT_EQ(w.Take(), std::vector<std::string>{});
    // An event id posted as a float beyond the integers is no event.
    std::vector<Net_CArgument> oFloatEvent = {Int(i32x(m_a4_ui[2])), Float(1e30f)};
    w.Manager().m_poVmManager->m_fn_bCall("Gui_Post", 2, oFloatEvent.data(), &oResult);
    EXPECT_EQ(oResult.Get_i32Value(), 0);
    EXPECT_EQ(w.Take(), std::vector<std::string>{});
    // Cut down to the component, the name and the first value, the same call goes through and a
    // hears Ping(0).
    oPost.resize(3);
    w.Manager().m_poVmManager->m_fn_bCall("Gui_Post", ui32x(oPost.size()), oPost.data(), &oResult);
    EXPECT_EQ(w.Take(), std::vector<std::string>{"a:Ping(0)"});

    // A sprite already drawn for one container is not taken by another.
    oLog.m_fn_vClear();
    Net_CArgument oOther = Call("NewContainer", {w.Interface("Quiet")});
    // The sprite belongs to a since Build. The call is refused: the new container has no sprite
    // and a keeps its own.
    Call("AttachSprite", {oOther, Int(i32x(Menu_fn_uiGetHandle(m_poSprite1, Handle_eKind_MenuSprite)))});
    EXPECT_EQ(static_cast<Gui_CContainer *>(Component(ui32x(oOther.Get_i32Value())))->m_fn_poGetSprite(), nullptr);
    EXPECT_EQ(static_cast<Gui_CContainer *>(m_a4_po[2])->m_fn_poGetSprite(), m_poSprite1);
}

TEST_F(LibraryTest, RecordsOfScriptsCarryNoAddressAndPooledComponentsNoOldLinks)
{
    Build();
    const Net_CArgument oA = Int(i32x(m_a4_ui[2])), oB = Int(i32x(m_a4_ui[3]));
    // A script's number in a record whose format carries a native message: nothing is followed.
    const i32x iCarried = Call("RegisterAndLinkMsg", {oA, Text("Pair"), Text("Net_CMessage"), Float(3.0f)}).Get_i32Value();
    // 0x1000 is now stored where a native message would be expected. Sending the record must
    // deliver nothing and must not read from that number.
    Call("MsgSeti32", {oA, Int(iCarried), Int(0x1000)});
    w.Take();
    Call("SendMsg", {oA, Int(iCarried), Float(0.0f)});
    EXPECT_EQ(w.Take(), std::vector<std::string>{});

    // b links "Ping" and is deleted; handed out again, it no longer hears a's "Ping".
    // The message is registered before b links it: a link to an unknown message is refused.
    const i32x iPing = Call("RegisterAndLinkMsg", {oA, Text("Ping"), Text("i32x"), Float(3.0f)}).Get_i32Value();
    Call("LinkMsg", {oB, Text("Ping"), Text("i32x"), Int(3)});
    Call("MsgSeti32", {oA, Int(iPing), Int(5)});
    w.Take();
    Call("SendMsg", {oA, Int(iPing), Float(0.0f)});
    std::vector<std::string> oHeard = w.Take();
    // The order in which a and b hear the message is not part of the test, so both lists are
    // compared sorted.
    std::sort(oHeard.begin(), oHeard.end());
    EXPECT_EQ(oHeard, (std::vector<std::string>{"a:Ping(5)", "b:Ping(5)"}));
    Call("DeleteComponent", {oB});
    // The new container gets the same interface b had, which handles Ping. If the old link were
    // still there it would be heard; an interface without that handler would hide it.
    Net_CArgument oAgain = Call("NewContainer", {w.Interface("All")});
    ASSERT_EQ(Component(ui32x(oAgain.Get_i32Value())), m_a4_po[3]);
    // The records of the earlier life are gone, so no number from then names a record now.
    EXPECT_TRUE(m_a4_po[3]->m_oRegisteredMsgs.empty());
    w.Take();
    Call("SendMsg", {oA, Int(iPing), Float(0.0f)});
    EXPECT_EQ(w.Take(), std::vector<std::string>{"a:Ping(5)"});
}

TEST(GuiLibraryManager, ScriptsOutlivingTheManagerGetNeutralAnswers)
{
    LogCapture oLog;
    World w(0, s_szTree);
    // The arguments stay unset: no sprites are needed to see whether the root handle comes back.
    Net_CArgument a2_o[2], oResult;
    w.m_oParser.m_fn_iCallFunction("Build", 2, a2_o, &oResult);
    EXPECT_NE(oResult.Get_i32Value(), 0);
    // The manager goes while the parser and the compiled script remain. The global pointer is
    // cleared as well, since it would otherwise still point at the destroyed manager.
    w.m_poManager.reset();
    g_poGuiManager = nullptr;
    // The same script runs again and its native calls have no manager behind them. The result
    // still holds the handle of the first run, so reading 0 shows that this call has written it.
    w.m_oParser.m_fn_iCallFunction("Build", 2, a2_o, &oResult);
    EXPECT_EQ(oResult.Get_i32Value(), 0);
}

namespace
{
// Reads a file byte for byte, in binary mode so that line ends are not converted. A file that
// cannot be opened gives a marker text, which makes a comparison fail with a readable message.
std::string ReadFile(const std::string &_roPath)
{
    std::ifstream o(_roPath, std::ios::binary);
    std::stringstream oText;
    oText << o.rdbuf();
    return o ? oText.str() : "<missing>";
}

i32x LineOf(const std::string &_roText, const std::string &_roNeedle)
{
    const size_t uiAt = _roText.find(_roNeedle);
    return uiAt == std::string::npos ? -1 : 1 + i32x(std::count(_roText.begin(), _roText.begin() + std::ptrdiff_t(uiAt), '\n'));
}

// The indentation and the remark behind StretchTo are part of the test, which compares whole lines
// as they were recorded.
const char s_szEdited[] = R"(
var i32x g_box;
export func i32x Edit(i32x root) {
  var i32x itf; itf = All;
  g_box = NewContainer(itf);
  MountComponent(root, g_box);
  MoveTo(g_box, 10.0, 20.0);
  StretchTo(g_box, 100.0, 50.0); // size
  AllowMouseEdition(g_box, 1);
  return g_box;
}
)";
} // namespace

TEST(GuiLibraryEdition, ScriptCallsRecordTheirLinesAndSavingRewritesThem)
{
    LogCapture oLog;
    Test_CTempFolder oFolder;
    // The script is compiled from gui.cnd in the temporary folder, so saving the edition rewrites
    // a file that belongs to this test.
    World w(1, s_szEdited, 1024, 768, oFolder.m_fn_roGet());
    ASSERT_TRUE(w.m_bCompiled);
    Gui_CMouseEditionList *poList = w.Manager().m_poMouseEditionList;
    ASSERT_EQ(poList, Gui_CVmManager::s_fn_poGetMouseEditionList());
    // The save time becomes part of the backup's name, so a fixed value makes that name known:
    // gui.cnd.4321~.
    poList->m_fn_vSetSaveTime(4321);
    Gui_CObject *poRoot = w.Root();
    Net_CArgument oRoot, oBox;
    oRoot.Set_i32Value(i32x(poRoot->m_fn_uiGetHandle()));
    w.m_oParser.m_fn_iCallFunction("Edit", 1, &oRoot, &oBox);
    Gui_CComponent *poBox = Handle_fn_poGet<Gui_CComponent>(ui32x(oBox.Get_i32Value()), Handle_eKind_GuiComponent);
    ASSERT_NE(poBox, nullptr);
    ASSERT_NE(poBox->m_poDebugData, nullptr);

    const std::string oPath = oFolder.m_fn_oPath("gui.cnd");
    // Lines are looked up in the file on disk and not in the text above, because the recorded
    // numbers count the lines of that file.
    const std::string oSource = ReadFile(oPath);
    const i32x iMove = LineOf(oSource, "  MoveTo(g_box"), iStretch = LineOf(oSource, "  StretchTo(g_box");
    const Gui_CComponentDebugData &ro = *poBox->m_poDebugData;
    EXPECT_EQ(ro.m_iMountLine, LineOf(oSource, "  MountComponent(root"));
    EXPECT_NE(ro.m_oMountFile.find("gui.cnd"), std::string::npos) << ro.m_oMountFile;
    EXPECT_EQ(ro.m_iMoveLine, iMove);
    // The recorded text is the whole line with its indentation and line end. Saving needs it to
    // replace the line completely.
    EXPECT_EQ(ro.m_oMoveText, "  MoveTo(g_box, 10.0, 20.0);\n");
    EXPECT_EQ(ro.m_iStretchLine, iStretch);
    EXPECT_EQ(ro.m_oStretchText, "  StretchTo(g_box, 100.0, 50.0); // size\n");
    // AllowMouseEdition in the script put the box on this list; it is the one component there.
    EXPECT_EQ(poList->m_fn_roGetEditables(), std::vector<Gui_CComponent *>{poBox});
    // The box now catches mouse movement itself.
    EXPECT_NE(poBox->m_fn_uiGetEventLink(Gui_eEvent_MouseMove) & GUI_C_uiLinkCatch, 0u);

    // Nudged right twice and one taller, recorded, saved: exactly those two lines change.
    poBox->m_fn_vEditMoveKey('D');
    poBox->m_fn_vEditMoveKey('D');
    poBox->m_fn_vEditSizeKey('G');
    Net_CArgument oNone;
    w.Manager().m_poVmManager->m_fn_bCall("RecordEditionUpdates", 0, nullptr, &oNone);
    // Three key presses make two updates, one for the line of the position and one for the line of
    // the size.
    EXPECT_EQ(poList->m_fn_iGetNumUpdates(), 2);
    w.Manager().m_poVmManager->m_fn_bCall("SaveEditionUpdates", 0, nullptr, &oNone);
    // Saving empties the list, so another save would not write the same changes again.
    EXPECT_EQ(poList->m_fn_iGetNumUpdates(), 0);
    std::string oExpected = oSource;
    // Edits the expected text, not the file. A missing old line fails the test here, but the
    // ASSERT leaves the lambda alone and the test goes on.
    auto Replace = [&](const std::string &_roOld, const std::string &_roNew) {
        const size_t uiAt = oExpected.find(_roOld);
        ASSERT_NE(uiAt, std::string::npos);
        oExpected.replace(uiAt, _roOld.size(), _roNew);
    };
    Replace("  MoveTo(g_box, 10.0, 20.0);\n", "  MoveTo(g_box,12.0,20.0); // modified by edition\n");
    // The line is written anew as a whole, so the remark about the size gives way to the one the
    // edition adds.
    Replace("  StretchTo(g_box, 100.0, 50.0); // size\n", "  StretchTo(g_box,100.0,51.0); // modified by edition\n");
    // Comparing the whole file shows that the lines around the two changes were kept as they were.
    EXPECT_EQ(ReadFile(oPath), oExpected);
    // The backup holds the script as it was before saving.
    EXPECT_EQ(ReadFile(oPath + ".4321~"), oSource);
}
