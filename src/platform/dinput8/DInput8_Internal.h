// The DirectInput 8 stand-in's machine: the attached devices, their states and queued records,
// shared by the devices, the test hooks and the SDL2 backend. Main thread only.
#pragma once
#include "platform/dinput8/DInput8.h"
#include "platform/dinput8/DInput8_Test.h"
#include <deque>
#include <string>
#include <vector>

struct DI8_SRecord
{
    ui32x m_uiOffset; // mouse offset, or action index for action-mapped devices
    i32x m_iValue;
};

// One attached device as the machine sees it.
struct DI8_SAttached
{
    i32x m_iId = 0;
    DI8_EDeviceType m_eType = DI8_DEVTYPE_OTHER;
    std::string m_szName;
    bool m_bPlugged = true;
    bool m_bLost = false;
    std::deque<DI8_SRecord> m_oRecords;
    bool m_bOverflow = false;
    ui32x m_uiCooperativeLevel = 0;
    // SDL2 game controllers: the controller, its joystick instance and the value last queued
    // for each action of its map.
    void *m_pSdlController = nullptr;
    i32x m_iSdlInstance = -1;
    std::vector<i32x> m_aiQueued;
};

struct DI8_SMachine
{
    ui8x m_a256_ucKeys[256] = {};
    DI8_SAttached m_oKeyboard, m_oMouse;
    // A deque: devices plugged in while a device is being read keep the others in place.
    std::deque<DI8_SAttached> m_aoDevices;
    i32x m_iNextId = 0;
    bool m_a_bFail[DI8TEST_FAIL_COUNT] = {};
    DI8_HRESULT m_hConfigureAnswer = DI8_E_CANCELLED;
    ui32x m_uiConfigureCount = 0;
    ui32x m_uiSequence = 0;
    // The SDL2 backend: on while a DirectInput object lives in a program with an SDL window.
    bool m_bSdl = false;
    ui32x m_uiInputObjects = 0;
    bool m_bFocus = true;

    DI8_SMachine() { fnReset(); }
    void fnReset();
    DI8_SAttached *fnFind(i32x _iId);
    DI8_SAttached &fnAttach(DI8_EDeviceType _eType, const char *_szName);
};

DI8_SMachine &DI8_fn_roMachine();
// Queues a mouse record, bounded by the buffer of the mouse device that reads them.
void DI8_fn_vPushMouse(ui32x _uiOffset, i32x _iValue);

// SDL2 backend (DInput8_Sdl.cpp).
// Starts it when SDL's video is running (a program with an SDL window): keys and mouse from
// SDL's events, game controllers attached as pads. False when it stays headless.
bool DI8_fn_bSdlStart();
void DI8_fn_vSdlStop();
// Lets SDL read the machine's input; the events stay queued for the window layer.
void DI8_fn_vSdlPump();
// Whether a pad's action can be mapped onto an SDL game controller's controls.
bool DI8_fn_bSdlCanMap(ui32x _uiSemantic);
// Queues a record for every mapped action of an SDL pad whose control changed since the last
// poll. Axes go to the range, inside the dead zone (hundredths of a percent) to its centre.
void DI8_fn_vSdlPollPad(DI8_SAttached &_roPad, const std::vector<ui32x> &_rauiSemantics, i32x _iRangeMin,
                        i32x _iRangeMax, i32x _iDeadZone, ui32x _uiCapacity);
// An exclusive mouse hides the cursor and reports motion past the window's edges.
void DI8_fn_vSdlCaptureMouse(bool _bCapture);
