// What tests do to the DirectInput 8 stand-in's headless devices: press keys, move the mouse,
// attach game pads and feed them, and make calls fail the ways real devices do.
#pragma once
#include "platform/dinput8/DInput8.h"

// Back to a system keyboard and mouse, no pads, no failures; leaves the SDL2 backend.
void DI8Test_Reset();
// Whether the devices are SDL2's (a DirectInput object was created while SDL's video ran).
bool DI8Test_UsesSdl();

void DI8Test_SetKey(ui32x _uiScanCode, bool _bDown);
// Queues a mouse record (a DI8_MOUSE_* offset and its value); records beyond the buffer
// size set by the device are lost and the next read reports the overflow.
void DI8Test_PushMouse(ui32x _uiOffset, i32x _iValue);

// Attaches a game pad (or any other kind) and returns its number.
i32x DI8Test_AttachDevice(DI8_EDeviceType _eType, const char *_szName);
void DI8Test_Unplug(i32x _iDevice);
// Queues a record for the action at this index of the device's action map.
void DI8Test_PushAction(i32x _iDevice, ui32x _uiActionIndex, i32x _iValue);

// The system keyboard is device -1, the mouse -2. A lost device answers reads with
// DI8_E_INPUTLOST until it is acquired again.
enum
{
    DI8TEST_KEYBOARD = -1,
    DI8TEST_MOUSE = -2
};
void DI8Test_Lose(i32x _iDevice);

// Failures, each staying until reset.
enum DI8Test_EFailure
{
    DI8TEST_FAIL_CREATE,           // DirectInput8Create
    DI8TEST_FAIL_ENUM,             // EnumDevices
    DI8TEST_FAIL_ENUM_SEMANTICS,   // EnumDevicesBySemantics
    DI8TEST_FAIL_CREATE_DEVICE,    // CreateDevice
    DI8TEST_FAIL_ACQUIRE,          // Acquire
    DI8TEST_FAIL_DEADZONE,         // SetProperty of the dead zone
    DI8TEST_FAIL_BUILD_ACTION_MAP, // BuildActionMap
    DI8TEST_FAIL_SET_ACTION_MAP,   // SetActionMap
    DI8TEST_FAIL_COUNT
};
void DI8Test_SetFailure(DI8Test_EFailure _eFailure, bool _bOn);

// The next configuration dialog's answer (DI8_OK or DI8_E_CANCELLED).
void DI8Test_PostConfigureAnswer(DI8_HRESULT _hAnswer);
// Calls made since the reset, for tests that check what reached the layer.
ui32x DI8Test_GetConfigureCount();
ui32x DI8Test_GetCooperativeLevel(i32x _iDevice);
