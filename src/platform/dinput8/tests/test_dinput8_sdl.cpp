// The DirectInput 8 stand-in over SDL2 under SDL's dummy video driver (nothing is shown): pushed
// SDL events reach the keyboard and the mouse while the window layer still gets them, focus
// loss loses foreground devices, and SDL's virtual game controllers are the pads.
#include "platform/dinput8/DInput8_Test.h"
#include "platform/win/Win_Test.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

namespace
{
// Runs the input layer against SDL's event queue and virtual joysticks, and checks what the
// devices report as well as what the window layer still receives. The fixture starts SDL, makes
// one frame window and keeps its SDL id, which the key and focus helpers write into their events.
// A test creates the input object first, opens devices through it, pushes events and then reads
// state or records back. The fixture owns the devices and the input object and releases them in
// TearDown. The last test stands outside the fixture and creates the input object while SDL's
// video is off.
LRESULT s_fn_lProc(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam) { return DefWindowProc(_hWnd, _uiMsg, _wParam, _lParam); }

// The actions of a pad's default map: the sticks, the D-pad, the twelve buttons.
const ui32x s_a21_uiSemantics[21] = {0x09024204, 0x09010202, 0x09008201, 0x09018203, 0xFF004201, 0xFF004202, 0xFF004203,
                                     0xFF004204, 0x09004601, 0xFF004400, 0xFF004401, 0xFF004402, 0xFF004403, 0xFF004404,
                                     0xFF004405, 0xFF004406, 0xFF004407, 0xFF004408, 0xFF004409, 0xFF00440A, 0xFF00440B};

// Holds what a test acquires, so a test that stops at a failed ASSERT still gets its references
// dropped by TearDown.
struct DInput8SdlTest : testing::Test
{
    HWND m_hFrame = nullptr;
    // SDL's id of m_hFrame. It exists only because the window is created after SDL's video has
    // started.
    Uint32 m_uiWindowId = 0;
    IDirectInput8 *m_poInput = nullptr;
    // One reference is owned per entry. A device from elsewhere, such as the pad handed to an
    // enumeration callback, needs its own AddRef before it goes in here.
    std::vector<IDirectInputDevice8 *> m_apoDevices;

    void SetUp() override
    {
        // SDL reads this variable when its video starts, so it has to be set before
        // Win_fn_bUseSdl.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        DI8Test_Reset();
        Win_fn_vReset();
        if (!Win_fn_bUseSdl(true))
            GTEST_SKIP() << "SDL video could not start: " << SDL_GetError();
        WNDCLASSEX oClass = {};
        oClass.cbSize = sizeof(oClass);
        oClass.lpfnWndProc = &s_fn_lProc;
        oClass.lpszClassName = "Input Test";
        RegisterClassEx(&oClass);
        m_hFrame = CreateWindowEx(0, "Input Test", "Frame", WS_CAPTION, 0, 0, 326, 268, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hFrame, nullptr);
        m_uiWindowId = Win_fn_uiGetSdlWindowId(m_hFrame);
        // Throws away whatever making the window has queued, so that a test which counts messages
        // starts from an empty queue.
        m_fn_vDrainMessages();
    }
    // Also runs after a skipped or failed SetUp, which is why the input object may still be null
    // here.
    void TearDown() override
    {
        // Devices go before the input object that created them, and both go before the check
        // below, which expects the backend to end with the last release.
        for (IDirectInputDevice8 *po : m_apoDevices)
            po->Release();
        if (m_poInput)
            m_poInput->Release();
        EXPECT_FALSE(DI8Test_UsesSdl()) << "the last DirectInput object leaves SDL";
        DI8Test_Reset();
        Win_fn_vReset();
        UnregisterClass("Input Test", nullptr);
        unsetenv("SDL_VIDEODRIVER");
    }
    void m_fn_vCreateInput()
    {
        // Only the address matters: it serves as a non-null instance handle, and the value is not
        // used.
        static int s_iInstance;
        ASSERT_EQ(DirectInput8Create(&s_iInstance, DI8_VERSION, &m_poInput), DI8_OK);
        ASSERT_TRUE(DI8Test_UsesSdl());
    }
    std::vector<MSG> m_fn_vDrainMessages()
    {
        // Takes the messages off the queue without dispatching them, so the window procedure does
        // not see them and the caller can inspect them in order.
        std::vector<MSG> aoMessages;
        MSG oMsg;
        while (PeekMessage(&oMsg, nullptr, 0, 0, PM_REMOVE))
            aoMessages.push_back(oMsg);
        return aoMessages;
    }
    // The system keyboard or mouse, acquired at a cooperative level.
    IDirectInputDevice8 *m_fn_poOpen(i32x _iDevice, ui32x _uiLevel, i32x _iBuffer = 64)
    {
        // The callback has no captures, as it is passed as a plain function, so it hands its
        // result back through the void pointer. It copies the whole description, because the
        // pointer it receives belongs to the enumeration, and stops at the first device.
        DI8_DEVICEINSTANCE oFound;
        auto Find = [](const DI8_DEVICEINSTANCE *_po, void *_pv) {
            *static_cast<DI8_DEVICEINSTANCE *>(_pv) = *_po;
            return i32x(DI8_ENUM_STOP);
        };
        EXPECT_EQ(m_poInput->EnumDevices(_iDevice == DI8TEST_KEYBOARD ? DI8_DEVTYPE_KEYBOARD : DI8_DEVTYPE_MOUSE, Find, &oFound), DI8_OK);
        IDirectInputDevice8 *po = nullptr;
        EXPECT_EQ(m_poInput->CreateDevice(oFound.m_oInstance, &po), DI8_OK);
        // A helper that returns a value cannot use ASSERT, so a failed creation is recorded by the
        // EXPECT above and reported as null, which the callers assert on.
        if (!po)
            return nullptr;
        // Stored before the setup calls, so the device is released even if one of them fails.
        m_apoDevices.push_back(po);
        // Format, cooperative level and buffer size are set before Acquire, since DirectInput does
        // not accept these changes on an acquired device.
        EXPECT_EQ(po->SetDataFormat(_iDevice == DI8TEST_KEYBOARD ? DI8_FORMAT_KEYBOARD : DI8_FORMAT_MOUSE), DI8_OK);
        EXPECT_EQ(po->SetCooperativeLevel(m_hFrame, _uiLevel), DI8_OK);
        EXPECT_EQ(po->SetProperty(DI8_PROP_BUFFERSIZE, _iBuffer), DI8_OK);
        EXPECT_EQ(po->Acquire(), DI8_OK);
        return po;
    }
    void m_fn_vPushKey(Uint32 _uiType, SDL_Scancode _eScancode)
    {
        // Only the scan code is filled in and the key symbol stays 0, so whatever reads the event
        // has to work from the scan code.
        SDL_Event oEvent = {};
        oEvent.type = _uiType;
        oEvent.key.windowID = m_uiWindowId;
        oEvent.key.state = _uiType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        oEvent.key.keysym.scancode = _eScancode;
        SDL_PushEvent(&oEvent);
    }
    void m_fn_vPushFocus(bool _bGained)
    {
        SDL_Event oEvent = {};
        oEvent.type = SDL_WINDOWEVENT;
        oEvent.window.windowID = m_uiWindowId;
        oEvent.window.event = _bGained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&oEvent);
    }
    // Reads all waiting records at once. The expected result is a parameter because an overflowing
    // read still delivers records.
    std::vector<DI8_DEVICEOBJECTDATA> m_fn_aoRead(IDirectInputDevice8 *_po, DI8_HRESULT _hExpected = DI8_OK)
    {
        // 128 is more than the largest buffer the tests set (64), so one call can empty the
        // device.
        std::vector<DI8_DEVICEOBJECTDATA> aoRecords(128);
        ui32x uiCount = ui32x(aoRecords.size());
        EXPECT_EQ(_po->GetDeviceData(aoRecords.data(), &uiCount), _hExpected);
        // The call changes uiCount from the room offered to the number of records delivered; the
        // unused tail is cut off.
        aoRecords.resize(uiCount);
        return aoRecords;
    }
};
} // namespace

TEST_F(DInput8SdlTest, KeysReachTheKeyboardByScanCodeAndTheWindowStillGetsThem)
{
    m_fn_vCreateInput();
    IDirectInputDevice8 *poKeyboard = m_fn_poOpen(DI8TEST_KEYBOARD, DI8_SCL_FOREGROUND | DI8_SCL_NONEXCLUSIVE);
    ASSERT_NE(poKeyboard, nullptr);
    // Expected codes are DirectInput's key numbers. Keys of the extended group carry the top bit:
    // the right Ctrl is the left one's 0x1D plus 0x80, which gives 0x9D.
    struct
    {
        SDL_Scancode m_eScancode;
        ui32x m_uiCode;
    } const a_oCases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E},   {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},  {SDL_SCANCODE_MEDIASELECT, 0xED},
    };
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(SDL_GetScancodeName(roCase.m_eScancode));
        m_fn_vPushKey(SDL_KEYDOWN, roCase.m_eScancode);
        ui8x a256_ucState[256];
        ASSERT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_OK);
        // The whole table is compared, so a key that also sets a second code, or one left down by
        // the previous case, fails as well.
        for (ui32x k = 0; k < 256; k++)
            EXPECT_EQ(a256_ucState[k], k == roCase.m_uiCode ? 0x80 : 0) << k;
        m_fn_vPushKey(SDL_KEYUP, roCase.m_eScancode);
        ASSERT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_OK);
        EXPECT_EQ(a256_ucState[roCase.m_uiCode], 0);
    }
    // A key without a scan code of its own sets nothing.
    m_fn_vPushKey(SDL_KEYDOWN, SDL_SCANCODE_F24);
    ui8x a256_ucState[256];
    ASSERT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_OK);
    EXPECT_EQ(std::vector<ui8x>(a256_ucState, a256_ucState + 256), std::vector<ui8x>(256, 0));

    // The window layer reads the same events afterwards.
    m_fn_vDrainMessages();
    // The device is read first and the messages afterwards, which shows that reading the keyboard
    // does not take the event away from the window. The single message expected is the key press;
    // no WM_CHAR appears because nothing calls TranslateMessage.
    m_fn_vPushKey(SDL_KEYDOWN, SDL_SCANCODE_S);
    ASSERT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_OK);
    EXPECT_EQ(a256_ucState[0x1F], 0x80);
    std::vector<MSG> aoMessages = m_fn_vDrainMessages();
    ASSERT_EQ(aoMessages.size(), 1u);
    EXPECT_EQ(aoMessages[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(aoMessages[0].wParam, WPARAM('S'));
}

TEST_F(DInput8SdlTest, MouseEventsBecomeBufferedRecords)
{
    m_fn_vCreateInput();
    IDirectInputDevice8 *poMouse = m_fn_poOpen(DI8TEST_MOUSE, DI8_SCL_FOREGROUND | DI8_SCL_NONEXCLUSIVE);
    ASSERT_NE(poMouse, nullptr);
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again. The
    // fields not reassigned, such as the window id, carry over until it is cleared.
    SDL_Event oEvent = {};
    oEvent.type = SDL_MOUSEMOTION;
    oEvent.motion.windowID = m_uiWindowId;
    oEvent.motion.xrel = 5;
    oEvent.motion.yrel = -3;
    SDL_PushEvent(&oEvent);
    oEvent.motion.xrel = 0; // no record for an axis that did not move
    oEvent.motion.yrel = 2;
    SDL_PushEvent(&oEvent);
    oEvent = {};
    oEvent.type = SDL_MOUSEWHEEL;
    oEvent.wheel.y = 1;
    SDL_PushEvent(&oEvent);
    // A flipped wheel counts the other way: y = 1 gives 120 as usual, while y = 2 flipped gives -2
    // * 120 = -240.
    oEvent.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    oEvent.wheel.y = 2;
    SDL_PushEvent(&oEvent);
    // SDL numbers left, middle, right as 1, 2, 3, while the records have right at BUTTON0 + 1 and
    // middle at BUTTON0 + 2. X2 lands on BUTTON0 + 4, and button 9 has no record at all.
    struct
    {
        Uint32 m_uiType;
        Uint8 m_ucButton;
    } const a_oButtons[] = {{SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT}, {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT},
                            {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE}, {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2}, {SDL_MOUSEBUTTONDOWN, 9}};
    for (const auto &ro : a_oButtons)
    {
        oEvent = {};
        oEvent.type = ro.m_uiType;
        oEvent.button.windowID = m_uiWindowId;
        oEvent.button.button = ro.m_ucButton;
        SDL_PushEvent(&oEvent);
    }
    const std::vector<DI8_DEVICEOBJECTDATA> aoRecords = m_fn_aoRead(poMouse);
    // Ten records from ten events: the first motion gives two, the second one, each wheel event
    // one, and five of the six button events one each. Their order is the order of pushing, with X
    // before Y inside one motion.
    const struct
    {
        ui32x m_uiOffset;
        i32x m_iData;
    } a_oExpected[] = {{DI8_MOUSE_X, 5},         {DI8_MOUSE_Y, -3},      {DI8_MOUSE_Y, 2},          {DI8_MOUSE_Z, 120},
                       {DI8_MOUSE_Z, -240},      {DI8_MOUSE_BUTTON0, 0x80}, {DI8_MOUSE_BUTTON0, 0}, {DI8_MOUSE_BUTTON0 + 1, 0x80},
                       {DI8_MOUSE_BUTTON0 + 2, 0x80}, {DI8_MOUSE_BUTTON0 + 4, 0x80}};
    ASSERT_EQ(aoRecords.size(), std::size(a_oExpected));
    for (size_t i = 0; i < aoRecords.size(); i++)
    {
        EXPECT_EQ(aoRecords[i].m_uiOffset, a_oExpected[i].m_uiOffset) << i;
        EXPECT_EQ(aoRecords[i].m_iData, a_oExpected[i].m_iData) << i;
    }
    // The first read has removed the records; a second finds none and is still a success.
    EXPECT_TRUE(m_fn_aoRead(poMouse).empty());
}

TEST_F(DInput8SdlTest, MoreMouseRecordsThanTheBufferReportTheOverflow)
{
    m_fn_vCreateInput();
    IDirectInputDevice8 *poMouse = m_fn_poOpen(DI8TEST_MOUSE, DI8_SCL_FOREGROUND | DI8_SCL_NONEXCLUSIVE, 4);
    ASSERT_NE(poMouse, nullptr);
    // Three motions make six records, 1, -1, 2, -2, 3, -3, for a buffer of four. The oldest four
    // are kept, so the last one read is -2 and the third motion is lost.
    for (i32x i = 1; i <= 3; i++)
    {
        SDL_Event oEvent = {};
        oEvent.type = SDL_MOUSEMOTION;
        oEvent.motion.xrel = i;
        oEvent.motion.yrel = -i;
        SDL_PushEvent(&oEvent);
    }
    const std::vector<DI8_DEVICEOBJECTDATA> aoRecords = m_fn_aoRead(poMouse, DI8_BUFFEROVERFLOW);
    ASSERT_EQ(aoRecords.size(), 4u);
    EXPECT_EQ(aoRecords[3].m_iData, -2);
    // The overflow is reported once; the read after it is an ordinary empty one.
    EXPECT_TRUE(m_fn_aoRead(poMouse, DI8_OK).empty());
}

TEST_F(DInput8SdlTest, FocusLossReleasesKeysAndLosesForegroundDevices)
{
    m_fn_vCreateInput();
    IDirectInputDevice8 *poKeyboard = m_fn_poOpen(DI8TEST_KEYBOARD, DI8_SCL_FOREGROUND | DI8_SCL_NONEXCLUSIVE);
    // The mouse is opened as a background device to contrast with the foreground keyboard under
    // the same loss of focus.
    IDirectInputDevice8 *poMouse = m_fn_poOpen(DI8TEST_MOUSE, DI8_SCL_BACKGROUND | DI8_SCL_NONEXCLUSIVE);
    ASSERT_TRUE(poKeyboard && poMouse);
    // The key goes down and no key-up is ever pushed, so the clear state at the end can only come
    // from the handling of the focus loss.
    m_fn_vPushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
    m_fn_vPushFocus(false);
    ui8x a256_ucState[256];
    EXPECT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_E_INPUTLOST);
    EXPECT_EQ(poKeyboard->Acquire(), DI8_E_NOTACQUIRED) << "not before the window has the focus again";
    EXPECT_TRUE(m_fn_aoRead(poMouse).empty()) << "a background device goes on";
    m_fn_vPushFocus(true);
    // Regaining the focus is not enough by itself; the device is acquired again before its state
    // is read.
    EXPECT_EQ(poKeyboard->Acquire(), DI8_OK);
    ASSERT_EQ(poKeyboard->GetDeviceState(256, a256_ucState), DI8_OK);
    EXPECT_EQ(a256_ucState[0x2A], 0) << "the shift key released while away";
}

TEST_F(DInput8SdlTest, VirtualGameControllersArePadsWithTheDefaultActions)
{
    // SDL counts the starts of a subsystem. The test takes its own, because the virtual pad is
    // attached before the input object exists, and gives it back at the end.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        GTEST_SKIP() << "no game controller support: " << SDL_GetError();
    SDL_VirtualJoystickDesc oDesc = {};
    oDesc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    oDesc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    oDesc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // The D-pad's right button is the highest one the cases press, so its number plus one is the
    // count of buttons needed.
    oDesc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    oDesc.name = "Test Pad";
    const int iIndex = SDL_JoystickAttachVirtualEx(&oDesc);
    if (iIndex < 0 || !SDL_IsGameController(iIndex))
    {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        GTEST_SKIP() << "no virtual game controller: " << SDL_GetError();
    }
    // The test keeps its own handle, through which it sets the virtual buttons and axes.
    SDL_Joystick *poJoystick = SDL_JoystickOpen(iIndex);
    ASSERT_NE(poJoystick, nullptr);
    m_fn_vCreateInput();

    // The pad is enumerated with the system devices and gets a device made for it.
    struct SFound
    {
        std::vector<DI8_DEVICEINSTANCE> m_aoPads;
        IDirectInputDevice8 *m_poPad = nullptr;
    } oFound;
    DI8_ACTION a21_oActions[21];
    for (ui32x i = 0; i < 21; i++)
    {
        // The application value is the action's index plus 100, so a record names its action: 110
        // in the cases below is index 10 of s_a21_uiSemantics.
        a21_oActions[i].m_ulAppData = 100 + i;
        a21_oActions[i].m_uiSemantic = s_a21_uiSemantics[i];
    }
    DI8_ACTIONFORMAT oFormat;
    oFormat.m_uiNumActions = 21;
    oFormat.m_poActions = a21_oActions;
    oFormat.m_uiBufferSize = 21;
    oFormat.m_iAxisMin = -100;
    oFormat.m_iAxisMax = 100;
    auto Each = [](const DI8_DEVICEINSTANCE *_poInstance, IDirectInputDevice8 *_poDevice, ui32x, ui32x, void *_pv) {
        SFound &ro = *static_cast<SFound *>(_pv);
        if (_poInstance->m_eType == DI8_DEVTYPE_GAMEPAD)
        {
            ro.m_aoPads.push_back(*_poInstance);
            // The callback's device pointer is kept beyond the enumeration, so it needs a
            // reference, which TearDown drops through m_apoDevices.
            _poDevice->AddRef();
            ro.m_poPad = _poDevice;
        }
        return i32x(DI8_ENUM_CONTINUE);
    };
    ASSERT_EQ(m_poInput->EnumDevicesBySemantics(nullptr, &oFormat, Each, &oFound), DI8_OK);
    ASSERT_EQ(oFound.m_aoPads.size(), 1u);
    EXPECT_STREQ(oFound.m_aoPads[0].m_a260_cProductName, "Test Pad");
    IDirectInputDevice8 *poPad = oFound.m_poPad;
    m_apoDevices.push_back(poPad);
    ASSERT_EQ(poPad->BuildActionMap(&oFormat, nullptr), DI8_OK);
    // BuildActionMap writes into a21_oActions through oFormat. Indices 4 to 7 are the four actions
    // that must stay unmapped.
    for (ui32x i = 0; i < 21; i++)
        EXPECT_EQ(a21_oActions[i].m_uiHow, (i >= 4 && i <= 7) ? 0u : 1u) << "sticks 3 and 4 have no controls: " << i;
    ASSERT_EQ(poPad->SetActionMap(&oFormat, nullptr), DI8_OK);
    // 2500 of 10000 is a quarter of the way from the centre. The value 8000 is about 24.4 % of
    // 32767 and so reads as 0. Beyond the dead zone the rest is stretched over the full range:
    // -16384 is 50 %, and (50 - 25) / 75 is a third, hence -33 of 100.
    ASSERT_EQ(poPad->SetProperty(DI8_PROP_DEADZONE, 2500), DI8_OK);
    ASSERT_EQ(poPad->Acquire(), DI8_OK);
    ASSERT_EQ(poPad->Poll(), DI8_OK);
    EXPECT_TRUE(m_fn_aoRead(poPad).empty()) << "controls at rest report nothing";

    // The cases build on each other, since only changes make records. "D-pad up and right" just
    // swaps down for up, because right is still held from the case before. The D-pad's four
    // buttons become one angle in hundredths of a degree: 13500 for down and right, 4500 for up
    // and right, and -1 when none is held.
    struct
    {
        const char *m_szWhat;
        std::vector<std::pair<i32x, i32x>> m_aoButtons, m_aoAxes; // control, value
        std::vector<std::pair<ui64x, i32x>> m_aoRecords;          // application value, record value
    } const a_oCases[] = {
        {"face button A is R DOWN", {{SDL_CONTROLLER_BUTTON_A, 1}}, {}, {{110, 0x80}}},
        {"released", {{SDL_CONTROLLER_BUTTON_A, 0}}, {}, {{110, 0}}},
        {"start and the right stick's click", {{SDL_CONTROLLER_BUTTON_START, 1}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1}}, {}, {{115, 0x80}, {120, 0x80}}},
        {"D-pad down and right", {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}}, {}, {{108, 13500}}},
        {"D-pad up and right", {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 1}}, {}, {{108, 4500}}},
        {"D-pad centred", {{SDL_CONTROLLER_BUTTON_DPAD_UP, 0}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0}}, {}, {{108, -1}}},
        {"left stick to the right end", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 32767}}, {{100, 100}}},
        {"within the dead zone is the centre", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 8000}}, {{100, 0}}},
        {"half way up, past the dead zone", {}, {{SDL_CONTROLLER_AXIS_LEFTY, -16384}}, {{101, -33}}},
        {"the left end", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, -32768}}, {{102, -100}}},
        {"a trigger past half way is L2", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000}}, {{117, 0x80}}},
        {"a trigger below half way", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, -20000}}, {{117, 0}}},
    };
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        for (const auto &ro : roCase.m_aoButtons)
            SDL_JoystickSetVirtualButton(poJoystick, ro.first, Uint8(ro.second));
        for (const auto &ro : roCase.m_aoAxes)
            SDL_JoystickSetVirtualAxis(poJoystick, ro.first, Sint16(ro.second));
        // All inputs of a case are set before this one Poll, so two D-pad buttons arrive as one
        // diagonal and not as two steps.
        ASSERT_EQ(poPad->Poll(), DI8_OK);
        const std::vector<DI8_DEVICEOBJECTDATA> aoRecords = m_fn_aoRead(poPad);
        ASSERT_EQ(aoRecords.size(), roCase.m_aoRecords.size());
        for (size_t i = 0; i < aoRecords.size(); i++)
        {
            EXPECT_EQ(aoRecords[i].m_ulAppData, roCase.m_aoRecords[i].first) << i;
            EXPECT_EQ(aoRecords[i].m_iData, roCase.m_aoRecords[i].second) << i;
        }
    }

    // Unplugged, the pad is gone from the devices.
    SDL_JoystickClose(poJoystick);
    // The handle is closed before the detach, while poPad is still held, so the device has to
    // notice by itself that its pad has gone.
    ASSERT_EQ(SDL_JoystickDetachVirtual(iIndex), 0);
    EXPECT_EQ(poPad->Poll(), DI8_E_UNPLUGGED);
    i32x iPads = 0;
    auto Count = [](const DI8_DEVICEINSTANCE *, void *_pv) {
        ++*static_cast<i32x *>(_pv);
        return i32x(DI8_ENUM_CONTINUE);
    };
    EXPECT_EQ(m_poInput->EnumDevices(DI8_DEVTYPE_GAMEPAD, Count, &iPads), DI8_OK);
    EXPECT_EQ(iPads, 0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Without SDL's video the devices stay the headless ones that tests drive.
TEST(DInput8Headless, NoSdlWithoutAnSdlWindow)
{
    DI8Test_Reset();
    Win_fn_vReset();
    // An earlier test that left SDL's video running would make this one meaningless, so the
    // precondition is asserted and not assumed.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    static int s_iInstance;
    IDirectInput8 *poInput = nullptr;
    ASSERT_EQ(DirectInput8Create(&s_iInstance, DI8_VERSION, &poInput), DI8_OK);
    EXPECT_FALSE(DI8Test_UsesSdl());
    poInput->Release();
}
