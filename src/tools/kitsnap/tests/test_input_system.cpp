// Input system over the DirectInput 8 stand-in: creation and enumeration, the keyboard table
// and modifiers, mouse records, game pads (ports, D-pad, axes), lost devices, action maps and
// the configuration dialog.
#include "platform/dinput8/DInput8_Test.h"
#include "tools/kitsnap/NiInputSystem.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace
{
int s_iInstance, s_iWindow;

struct SystemDeleter
{
    void operator()(NiInputSystem *_pk) const { _pk->DropReference(); }
};
typedef std::unique_ptr<NiDI8InputSystem, SystemDeleter> SystemPtr;

class InputSystem : public testing::Test
{
protected:
    void SetUp() override { DI8Test_Reset(); }
    void TearDown() override { DI8Test_Reset(); }

    SystemPtr Create(InputActionMap *_pkMap = nullptr)
    {
        m_kParams.m_hInstance = &s_iInstance;
        m_kParams.m_hWindow = &s_iWindow;
        m_kParams.m_pkActionMap = _pkMap;
        return SystemPtr(static_cast<NiDI8InputSystem *>(NiInputSystem::Create(&m_kParams)));
    }
    bool HasLog(const NiDI8InputSystem &_rk, const std::string &_szLine)
    {
        return std::find(_rk.GetLog().begin(), _rk.GetLog().end(), _szLine) != _rk.GetLog().end();
    }

    NiDI8InputSystem::DI8CreateParams m_kParams;
};
} // namespace

TEST_F(InputSystem, CreationNeedsItsOwnParametersAWindowAndDirectInput)
{
    NiInputSystem::CreateParams kPlain;
    EXPECT_EQ(NiInputSystem::Create(&kPlain), nullptr);
    EXPECT_EQ(NiInputSystem::Create(nullptr), nullptr);
    m_kParams.m_hInstance = &s_iInstance;
    EXPECT_EQ(NiInputSystem::Create(&m_kParams), nullptr); // no window
    IDirectInput8 *pkInput = nullptr;
    EXPECT_EQ(DirectInput8Create(&s_iInstance, 0x0700, &pkInput), DI8_E_INVALIDPARAM);
    EXPECT_EQ(pkInput, nullptr);
    DI8Test_SetFailure(DI8TEST_FAIL_CREATE, true);
    EXPECT_EQ(Create(), nullptr);
    DI8Test_SetFailure(DI8TEST_FAIL_CREATE, false);

    // A failed enumeration still gives a system, whose status says so.
    DI8Test_SetFailure(DI8TEST_FAIL_ENUM, true);
    SystemPtr pkFailed = Create();
    ASSERT_NE(pkFailed, nullptr);
    EXPECT_EQ(pkFailed->CheckEnumerationStatus(), NIIERR_ENUM_NOTCOMPLETE);
    DI8Test_SetFailure(DI8TEST_FAIL_ENUM, false);

    // Enumerated once: status 0 once, then not complete; enumerating again is refused.
    SystemPtr pk = Create();
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->CheckEnumerationStatus(), NIIERR_OK);
    EXPECT_EQ(pk->CheckEnumerationStatus(), NIIERR_ENUM_NOTCOMPLETE);
    EXPECT_STREQ(pk->GetActionName(8), "D-Pad (LUP/DOWN/LEFT/RIGHT)");
    EXPECT_EQ(pk->GetActionFormat().m_poActions[0].m_uiSemantic, 0x09024204u);
    EXPECT_TRUE(HasLog(*pk, "SYSTEM KEYBOARD FOUND.\n"));
    EXPECT_TRUE(HasLog(*pk, "SYSTEM MOUSE FOUND.\n"));
    EXPECT_TRUE(HasLog(*pk, "AddDefaultActionMappedDevice> Does not use Keyboard or Mouse - REJECTING DEVICE!\n"));

    // Names given in the parameters replace the defaults.
    DI8Test_Reset();
    m_kParams.m_apcActionNames[19] = "Sprint";
    SystemPtr pkNamed = Create();
    EXPECT_STREQ(pkNamed->GetActionName(19), "Sprint");
    EXPECT_STREQ(pkNamed->GetActionName(20), "B");
}

TEST_F(InputSystem, GamePadsTakePortsInOrderAndANinthIsRefused)
{
    for (int i = 0; i < 9; i++)
        DI8Test_AttachDevice(i == 4 ? DI8_DEVTYPE_JOYSTICK : DI8_DEVTYPE_GAMEPAD, ("Pad " + std::to_string(i)).c_str());
    DI8Test_AttachDevice(DI8_DEVTYPE_OTHER, "Tablet");
    SystemPtr pk = Create();
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->GetLastError(), NIIERR_OK); // the enumeration as a whole succeeded
    for (ui32x uiPort = 0; uiPort < 8; uiPort++)
    {
        NiInputGamePad *pkPad = pk->GetGamePad(uiPort);
        ASSERT_NE(pkPad, nullptr);
        EXPECT_EQ(pkPad->GetPort(), uiPort);
        EXPECT_EQ(pkPad->GetDesc()->m_szInstanceName, "Pad " + std::to_string(uiPort));
        // Four axes, the hat once (the device lists it twice) and twelve buttons.
        EXPECT_EQ(pkPad->GetDesc()->m_aoControls.size(), 17u);
        EXPECT_EQ(pkPad->GetDesc()->m_uiPOVs, 1u);
    }
    EXPECT_TRUE(HasLog(*pk, "AddDefaultActionMappedDevice> Not a gampad - REJECTING DEVICE!\n"));
    EXPECT_EQ(pk->OpenGamePad(3, 0), pk->GetGamePad(3));
    EXPECT_EQ(pk->OpenGamePad(9, 0), pk->GetGamePad(0)); // any pad beyond the ports
    // Keyboard, mouse and the eight pads are described.
    EXPECT_EQ(pk->GetDeviceDescCount(), 10u);

    // A ninth pad offered to the full system is refused; the others keep their ports.
    i32x iNinth = DI8Test_AttachDevice(DI8_DEVTYPE_GAMEPAD, "Late pad");
    IDirectInput8 *pkInput = nullptr;
    ASSERT_EQ(DirectInput8Create(&s_iInstance, DI8_VERSION, &pkInput), DI8_OK);
    struct Collect
    {
        static i32x Callback(const DI8_DEVICEINSTANCE *_pk, void *_pv)
        {
            static_cast<std::vector<DI8_DEVICEINSTANCE> *>(_pv)->push_back(*_pk);
            return DI8_ENUM_CONTINUE;
        }
    };
    std::vector<DI8_DEVICEINSTANCE> akPads;
    pkInput->EnumDevices(DI8_DEVTYPE_GAMEPAD, &Collect::Callback, &akPads);
    ASSERT_EQ(akPads.size(), 9u); // the joystick is not a game pad kind
    IDirectInputDevice8 *pkDevice = nullptr;
    ASSERT_EQ(pkInput->CreateDevice(akPads.back().m_oInstance, &pkDevice), DI8_OK);
    EXPECT_EQ(pk->AddDefaultActionMappedDevice(&akPads.back(), pkDevice, 0), DI8_ENUM_CONTINUE);
    EXPECT_EQ(pk->GetLastError(), NIIERR_ALLPORTSTAKEN);
    pkDevice->Release();
    pkInput->Release();
    for (ui32x uiPort = 0; uiPort < 8; uiPort++)
        EXPECT_EQ(pk->GetGamePad(uiPort)->GetPort(), uiPort);
    (void)iNinth;
}

TEST_F(InputSystem, KeyboardTableModifiersAndLoss)
{
    // The key table.
    struct Code
    {
        ui32x m_uiScan, m_uiKey;
    } akCodes[] = {{0x01, 1}, {0x1D, 29}, {0x53, 83}, {0x54, 0}, {0x56, 84}, {0x57, 85}, {0x9C, 106},
                   {0xC8, 121}, {0xED, 144}, {0xEE, 0}, {0xFF, 0}, {0x00, 0}};
    for (const Code &rk : akCodes)
        EXPECT_EQ(NiInputDI8Keyboard::KeyCodeOf(rk.m_uiScan), rk.m_uiKey) << std::hex << rk.m_uiScan;

    SystemPtr pk = Create();
    NiInputKeyboard *pkKeys = pk->OpenKeyboard();
    ASSERT_NE(pkKeys, nullptr);
    EXPECT_EQ(pk->OpenKeyboard(), pkKeys);
    EXPECT_EQ(DI8Test_GetCooperativeLevel(DI8TEST_KEYBOARD), (ui32x)(DI8_SCL_FOREGROUND | DI8_SCL_NONEXCLUSIVE));

    DI8Test_SetKey(0x2A, true); // left shift
    DI8Test_SetKey(0x1E, true); // A
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_TRUE(pkKeys->KeyWasPressed(0x1E));
    EXPECT_EQ(pkKeys->GetModifiers(), (ui32x)NiInputKeyboard::MOD_LSHIFT);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_TRUE(pkKeys->KeyIsDown(0x1E));
    EXPECT_FALSE(pkKeys->KeyWasPressed(0x1E));
    DI8Test_SetKey(0x1E, false);
    DI8Test_SetKey(0x2A, false);
    DI8Test_SetKey(0xB8, true); // right alt: engine 118
    pk->UpdateAllDevices();
    EXPECT_TRUE(pkKeys->KeyWasReleased(0x1E));
    EXPECT_EQ(pkKeys->GetModifiers(), (ui32x)NiInputKeyboard::MOD_RMENU);

    // Caps lock toggles on each press, its key bit only while held.
    EXPECT_FALSE(pkKeys->GetCapsLock());
    for (int iPress = 0; iPress < 2; iPress++)
    {
        DI8Test_SetKey(0x3A, true);
        pk->UpdateAllDevices();
        EXPECT_EQ(pkKeys->GetCapsLock(), iPress == 0);
        EXPECT_TRUE(pkKeys->GetModifiers() & NiInputKeyboard::MOD_CAPS_LOCK);
        DI8Test_SetKey(0x3A, false);
        pk->UpdateAllDevices();
        EXPECT_FALSE(pkKeys->GetModifiers() & NiInputKeyboard::MOD_CAPS_LOCK);
    }

    // A lost keyboard reports it once and is acquired again by that update.
    DI8Test_Lose(DI8TEST_KEYBOARD);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_DEVICELOST);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    // Refused acquisitions keep it lost, and ReacquireDevices says so.
    DI8Test_Lose(DI8TEST_KEYBOARD);
    DI8Test_SetFailure(DI8TEST_FAIL_ACQUIRE, true);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_DEVICELOST);
    EXPECT_EQ(pk->ReacquireDevices(), NIIERR_DEVICELOST);
    DI8Test_SetFailure(DI8TEST_FAIL_ACQUIRE, false);
    EXPECT_EQ(pk->ReacquireDevices(), NIIERR_OK);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
}

TEST_F(InputSystem, MouseRecordsOverflowAndModifiers)
{
    m_kParams.m_uiMouseFlags = 0x50000000;
    SystemPtr pk = Create();
    NiInputMouse *pkMouse = pk->OpenMouse();
    ASSERT_NE(pkMouse, nullptr);
    EXPECT_EQ(DI8Test_GetCooperativeLevel(DI8TEST_MOUSE), (ui32x)(DI8_SCL_FOREGROUND | DI8_SCL_EXCLUSIVE));
    DI8Test_PushMouse(DI8_MOUSE_X, 5);
    DI8Test_PushMouse(DI8_MOUSE_X, -2);
    DI8Test_PushMouse(DI8_MOUSE_Z, 120);
    DI8Test_PushMouse(DI8_MOUSE_BUTTON0 + 1, 0x80);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_X), 3);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_Z), 120);
    EXPECT_TRUE(pkMouse->ButtonWasPressed(1));
    // No records: the deltas go back to 0 and the button stays down.
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_X), 0);
    EXPECT_EQ(pkMouse->GetPreviousDelta(NiInputMouse::AXIS_X), 3);
    EXPECT_TRUE(pkMouse->ButtonIsDown(1));
    EXPECT_FALSE(pkMouse->ButtonWasPressed(1));

    // More than 64 unread records: the overflow is reported, the sums read are kept.
    for (int i = 0; i < 70; i++)
        DI8Test_PushMouse(DI8_MOUSE_Y, 1);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_READFAILED);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_Y), 64);
    EXPECT_TRUE(HasLog(*pk, "Mouse> BUFFER OVERFLOW!\n"));
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);

    // The keyboard's modifiers reach the mouse.
    pk->OpenKeyboard();
    DI8Test_SetKey(0x1D, true); // left control
    DI8Test_SetKey(0x3A, true); // caps lock
    pk->UpdateAllDevices();
    EXPECT_EQ(pkMouse->GetModifiers(), (ui32x)(NiInputKeyboard::MOD_LCONTROL << 8) | 0x100u | 0x10000u);
}

TEST_F(InputSystem, GamePadDPadAxesAndUnplugging)
{
    i32x iPad = DI8Test_AttachDevice(DI8_DEVTYPE_GAMEPAD, "Pad");
    SystemPtr pk = Create();
    NiInputGamePad *pkPad = pk->GetGamePad(0);
    ASSERT_NE(pkPad, nullptr);

    // The D-pad in hundredths of a degree.
    struct DPad
    {
        i32x m_iValue;
        bool m_bUp, m_bDown, m_bLeft, m_bRight;
    } akDPad[] = {{0, 1, 0, 0, 0},         {4500, 1, 0, 0, 1},  {9000, 0, 0, 0, 1},  {13500, 0, 1, 0, 1},
                  {18000, 0, 1, 0, 0},     {22500, 0, 1, 1, 0}, {27000, 0, 0, 1, 0}, {31500, 1, 0, 1, 0},
                  {-1, 0, 0, 0, 0},        {4501, 0, 0, 0, 0}};
    for (const DPad &rk : akDPad)
    {
        DI8Test_PushAction(iPad, 8, 27000); // something else first, to see it released
        pk->UpdateAllDevices();
        DI8Test_PushAction(iPad, 8, rk.m_iValue);
        EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
        EXPECT_EQ(pkPad->ButtonIsDown(NiInputGamePad::BUTTON_UP), rk.m_bUp) << rk.m_iValue;
        EXPECT_EQ(pkPad->ButtonIsDown(NiInputGamePad::BUTTON_DOWN), rk.m_bDown) << rk.m_iValue;
        EXPECT_EQ(pkPad->ButtonIsDown(NiInputGamePad::BUTTON_LEFT), rk.m_bLeft) << rk.m_iValue;
        EXPECT_EQ(pkPad->ButtonIsDown(NiInputGamePad::BUTTON_RIGHT), rk.m_bRight) << rk.m_iValue;
    }

    // Buttons of actions 9-20.
    struct Button
    {
        ui32x m_uiAction, m_uiButton;
    } akButtons[] = {{13, NiInputGamePad::BUTTON_L1}, {14, NiInputGamePad::BUTTON_R1}, {15, NiInputGamePad::BUTTON_START},
                     {16, NiInputGamePad::BUTTON_SELECT}, {17, NiInputGamePad::BUTTON_L2}, {19, NiInputGamePad::BUTTON_A},
                     {20, NiInputGamePad::BUTTON_B}, {9, NiInputGamePad::BUTTON_RUP}};
    for (const Button &rk : akButtons)
    {
        DI8Test_PushAction(iPad, rk.m_uiAction, 0x80);
        pk->UpdateAllDevices();
        EXPECT_TRUE(pkPad->ButtonWasPressed(rk.m_uiButton)) << rk.m_uiAction;
        DI8Test_PushAction(iPad, rk.m_uiAction, 0);
        pk->UpdateAllDevices();
        EXPECT_FALSE(pkPad->ButtonIsDown(rk.m_uiButton)) << rk.m_uiAction;
    }

    // Axes: the centre gives the middle of the output range, the dead zone holds it, the
    // ends reach the ends; an inverted axis turns round.
    struct Axis
    {
        i32x m_iRaw, m_iOut;
    } akAxes[] = {{0, 0}, {4, 0}, {-5, 0}, {100, 100}, {-100, -100}, {56, 51}, {-56, -52}, {500, 100}};
    for (const Axis &rk : akAxes)
        EXPECT_EQ(pkPad->MapAxis(0, rk.m_iRaw), rk.m_iOut) << rk.m_iRaw;
    pkPad->SetAxisInverted(1, true);
    EXPECT_EQ(pkPad->MapAxis(1, 100), -100);
    DI8Test_PushAction(iPad, 0, 100);
    pk->UpdateAllDevices();
    EXPECT_EQ(pkPad->GetAxisValue(0), 100);
    EXPECT_EQ(pkPad->GetAxisValue(2), 0);

    // An unplugged pad is reported lost.
    DI8Test_Unplug(iPad);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_DEVICELOST);
    EXPECT_EQ(pkPad->GetStatus(), NiInputDevice::LOST);

    // A pad refusing its dead zone is logged and left unacquired.
    DI8Test_Reset();
    DI8Test_AttachDevice(DI8_DEVTYPE_GAMEPAD, "Pad");
    DI8Test_SetFailure(DI8TEST_FAIL_DEADZONE, true);
    SystemPtr pkRefused = Create();
    EXPECT_TRUE(HasLog(*pkRefused, "DI8GamePad> Warning - Set DeadZone failed!\n"));
    EXPECT_FALSE(static_cast<NiInputDI8GamePad *>(pkRefused->GetGamePad(0))->IsAcquired());
}

TEST_F(InputSystem, ActionMapsStatusesAndRecords)
{
    i32x iPad = DI8Test_AttachDevice(DI8_DEVTYPE_GAMEPAD, "Pad");
    SystemPtr pk = Create();
    pk->OpenKeyboard();
    pk->OpenMouse();

    InputActionMap kMap;
    auto Add = [&kMap](ui32x _uiSemantic, ui32x _uiApp, ui32x _uiFlags = 0) {
        InputAction k;
        k.m_uiSemantic = _uiSemantic;
        k.m_uiAppValue = _uiApp;
        k.m_uiFlags = _uiFlags;
        kMap.m_aoActions.push_back(k);
    };
    Add(InputAction::KEYBOARD | 0x1E, 1);                       // A key
    Add(InputAction::KEYBOARD | 0x1E, 2);                       // the same key again: refused
    Add(0x20010000 | 3, 3);                                     // a modifier group: not applicable
    Add(0x40001000, 4, InputAction::ONOFF);                     // mouse button 0
    Add(0x40000001, 5, InputAction::RANGE);                     // mouse x, in range only
    Add(0x10000100 + NiInputGamePad::BUTTON_A, 6);              // pad A
    Add(0x40005000, 7);                                         // a mouse semantic with no control
    Add(0x08000000, 8);                                         // no device at all
    Add(InputAction::KEYBOARD | 0x30, 9, InputAction::MODIFIER_MATCH); // B with left shift held
    kMap.m_aoActions[4].m_iRangeLow = 1;
    kMap.m_aoActions[4].m_iRangeHigh = 10;
    kMap.m_aoActions[8].m_uiModifiers = NiInputKeyboard::MOD_LSHIFT;

    EXPECT_EQ(pk->SetActionMap(&kMap), NIIERR_MAPPINGFINISHED);
    EXPECT_EQ(pk->GetLastError(), NIIERR_MAPPINGFINISHED);
    const ui32x auiStatus[] = {2, 4, 6, 2, 2, 2, 4, 6, 2};
    for (size_t i = 0; i < kMap.m_aoActions.size(); i++)
        EXPECT_EQ(kMap.m_aoActions[i].m_uiStatus, auiStatus[i]) << i;
    EXPECT_EQ(pk->GetLastMappingError(), NIIERR_ACTIONALREADYMAPPED);
    EXPECT_EQ(pk->GetKeyboard()->AddAction(&kMap.m_aoActions[1]), NIIERR_ACTIONALREADYMAPPED);
    EXPECT_EQ(pk->GetActionDataPoolSize(), 8u);

    // Changes post records; unchanged controls post none.
    DI8Test_SetKey(0x1E, true);
    DI8Test_PushMouse(DI8_MOUSE_BUTTON0, 0x80);
    DI8Test_PushMouse(DI8_MOUSE_X, 50); // out of range: no record
    DI8Test_PushAction(iPad, 19, 0x80);
    EXPECT_EQ(pk->UpdateActionMap(), NIIERR_OK);
    std::vector<std::pair<ui32x, i32x>> akRecords;
    for (InputActionData *pkData = pk->FirstActionData(); pkData; pkData = pk->NextActionData())
        akRecords.push_back({pkData->m_uiAppValue, pkData->m_iValue});
    EXPECT_EQ(akRecords, (std::vector<std::pair<ui32x, i32x>>{{1, 1}, {4, 1}, {6, 1}}));
    InputActionData *pkFirst = pk->PopActionData();
    EXPECT_EQ(pkFirst->m_uiAppValue, 1u);
    EXPECT_EQ(pk->GetActionDataCount(), 2u);
    pk->ReleaseActionData(pkFirst);
    pk->ReleaseAllActionData();
    EXPECT_EQ(pk->GetActionDataCount(), 0u);
    EXPECT_EQ(pk->UpdateActionMap(), NIIERR_OK);
    // Mouse x back to 0 is out of the range; the mouse button stays down, nothing changes...
    // except the x axis going back to 0, which the range test drops.
    EXPECT_EQ(pk->GetActionDataCount(), 0u);

    // The modifier match: B alone posts nothing, B with left shift posts.
    DI8Test_SetKey(0x30, true);
    pk->UpdateActionMap();
    EXPECT_EQ(pk->GetActionDataCount(), 0u);
    DI8Test_SetKey(0x30, false);
    pk->UpdateActionMap();
    DI8Test_SetKey(0x2A, true);
    DI8Test_SetKey(0x30, true);
    pk->UpdateActionMap();
    ASSERT_EQ(pk->GetActionDataCount(), 1u);
    EXPECT_EQ(pk->FirstActionData()->m_uiAppValue, 9u);
    pk->ReleaseAllActionData();

    // The pool doubles when it runs dry.
    for (int i = 0; i < 12; i++)
    {
        DI8Test_PushAction(iPad, 19, i & 1 ? 0x80 : 0); // A is down: release first
        pk->UpdateActionMap();
    }
    EXPECT_EQ(pk->GetActionDataCount(), 12u);
    EXPECT_EQ(pk->GetActionDataPoolSize(), 16u);

    // Without a map: no mode, no records, no pool.
    EXPECT_EQ(pk->SetActionMap(nullptr), NIIERR_OK);
    EXPECT_EQ(pk->GetActionDataPoolSize(), 0u);
    DI8Test_SetKey(0x1E, false);
    pk->UpdateActionMap();
    EXPECT_EQ(pk->GetActionDataCount(), 0u);
}

TEST_F(InputSystem, ConfigurationDialogSwitchesAFullScreenPictureToAWindow)
{
    struct Link : NiInputRendererLink
    {
        bool m_bFull = true;
        ui32x m_uiWidth = 1024, m_uiHeight = 768;
        std::vector<std::string> m_aszCalls;
        bool IsFullScreen() const override { return m_bFull; }
        void GetSize(ui32x &_ruiWidth, ui32x &_ruiHeight) const override
        {
            _ruiWidth = m_uiWidth;
            _ruiHeight = m_uiHeight;
        }
        bool Recreate(ui32x _uiWidth, ui32x _uiHeight, bool _bFull) override
        {
            m_aszCalls.push_back(std::to_string(_uiWidth) + "x" + std::to_string(_uiHeight) + (_bFull ? " full" : " window"));
            return true;
        }
    } kLink;
    m_kParams.m_pkRendererLink = &kLink;
    DI8Test_AttachDevice(DI8_DEVTYPE_GAMEPAD, "Pad");
    SystemPtr pk = Create();
    EXPECT_EQ(pk->ConfigureDevices(), NIIERR_DEVICEERROR); // nobody answered: cancelled
    EXPECT_EQ(kLink.m_aszCalls, (std::vector<std::string>{"640x480 window", "1024x768 full"}));
    DI8Test_PostConfigureAnswer(DI8_OK);
    kLink.m_bFull = false;
    kLink.m_aszCalls.clear();
    EXPECT_EQ(pk->ConfigureDevices(), NIIERR_OK);
    EXPECT_TRUE(kLink.m_aszCalls.empty());
    EXPECT_EQ(DI8Test_GetConfigureCount(), 2u);
    EXPECT_TRUE(static_cast<NiInputDI8GamePad *>(pk->GetGamePad(0))->IsAcquired());
}
