// DirectInput 8 stand-in: the calls the engine's input system makes, over devices of our own.
// Headless (the default), the system keyboard and mouse are states and records that tests
// inject, and game pads are attached by tests (DInput8_Test.h). In a program whose window layer
// runs on SDL2 (SDL's video started before the DirectInput object is created), the keyboard
// and the mouse follow SDL's events and SDL's game controllers are the pads:
// - keys by their PC scan codes (0x01-0x58 and the extended ones at 0x80 | code);
// - mouse motion as relative x and y, the wheel in steps of 120, buttons left, right, middle,
//   X1, X2 as 0-4; an exclusive mouse switches SDL to relative mode while acquired;
// - a pad maps the actions whose semantics it knows: the sticks' axes, the D-pad as a
//   direction in hundredths of a degree (-1 centred), the four face buttons by position
//   (R UP, R DOWN, R LEFT, R RIGHT), shoulders L1 and R1, triggers L2 and R2, START, SELECT
//   (back) and the stick clicks as A and B; it is polled, and queues a record per change;
// - when the window loses the focus the keys are released and foreground devices are lost
//   until it has it again.
// Result codes, device kinds, data formats and structures are this layer's own; only their
// roles follow DirectInput. Main thread only.
#pragma once
#include "platform/Types.h"
#include <cstring>

typedef i32x DI8_HRESULT;

enum : i32x
{
    DI8_OK = 0,
    DI8_BUFFEROVERFLOW = 1,  // success, but records were lost
    DI8_SETTINGSNOTSAVED = 2, // success of a mapping whose settings were not stored
    DI8_E_FAIL = -1,
    DI8_E_INVALIDPARAM = -2,
    DI8_E_NOTFOUND = -3,
    DI8_E_INPUTLOST = -4,
    DI8_E_NOTACQUIRED = -5,
    DI8_E_UNPLUGGED = -6,
    DI8_E_OUTOFMEMORY = -7,
    DI8_E_UNSUPPORTED = -8,
    DI8_E_CANCELLED = -9,
};
inline bool DI8_SUCCEEDED(DI8_HRESULT _h)
{
    return _h >= 0;
}

// The version the engine asks for.
const ui32x DI8_VERSION = 0x0800;

enum DI8_EDeviceType : ui32x
{
    DI8_DEVTYPE_OTHER = 0,
    DI8_DEVTYPE_KEYBOARD,
    DI8_DEVTYPE_MOUSE,
    DI8_DEVTYPE_SCREENPOINTER,
    DI8_DEVTYPE_JOYSTICK,
    DI8_DEVTYPE_GAMEPAD,
    DI8_DEVTYPE_DRIVING,
    DI8_DEVTYPE_FLIGHT,
    DI8_DEVTYPE_1STPERSON,
    DI8_DEVTYPE_SUPPLEMENTAL,
};

// A device or action-format identifier.
struct DI8_GUID
{
    ui8x m_a16_ucBytes[16];
    bool operator==(const DI8_GUID &_r) const { return memcmp(m_a16_ucBytes, _r.m_a16_ucBytes, 16) == 0; }
};

struct DI8_DEVICEINSTANCE
{
    DI8_GUID m_oInstance;
    DI8_EDeviceType m_eType = DI8_DEVTYPE_OTHER;
    bool m_bSystemDevice = false; // the system keyboard or mouse
    char m_a260_cInstanceName[260] = {};
    char m_a260_cProductName[260] = {};
};

// Object types of a device's controls.
enum : ui32x
{
    DI8_OBJ_AXIS = 1,
    DI8_OBJ_BUTTON = 2,
    DI8_OBJ_POV = 4,
    DI8_OBJ_KEY = 8,
};
struct DI8_DEVICEOBJECTINSTANCE
{
    ui32x m_uiType = 0; // one of the object types
    ui32x m_uiOffset = 0;
    char m_a260_cName[260] = {};
};

// One buffered record: a mouse field offset or, on action-mapped devices, the action's
// application value in m_uiAppData.
struct DI8_DEVICEOBJECTDATA
{
    ui32x m_uiOffset = 0;
    i32x m_iData = 0;
    ui32x m_uiTimeStamp = 0;
    ui32x m_uiSequence = 0;
    ui64x m_ulAppData = 0;
};

// Mouse record offsets: x, y, wheel, buttons 0-7.
enum : ui32x
{
    DI8_MOUSE_X = 0,
    DI8_MOUSE_Y = 4,
    DI8_MOUSE_Z = 8,
    DI8_MOUSE_BUTTON0 = 12,
};

enum DI8_EDataFormat
{
    DI8_FORMAT_KEYBOARD = 1,
    DI8_FORMAT_MOUSE = 2,
};

// Cooperative level bits.
enum : ui32x
{
    DI8_SCL_EXCLUSIVE = 1,
    DI8_SCL_NONEXCLUSIVE = 2,
    DI8_SCL_FOREGROUND = 4,
    DI8_SCL_BACKGROUND = 8,
};

enum DI8_EProperty
{
    DI8_PROP_BUFFERSIZE = 1,
    DI8_PROP_DEADZONE = 2,
    DI8_PROP_RANGE = 3,
};

// Semantic actions.
struct DI8_ACTION
{
    ui64x m_ulAppData = 0;
    ui32x m_uiSemantic = 0;
    ui32x m_uiFlags = 0;
    const char *m_szActionName = nullptr;
    DI8_GUID m_oInstance = {};
    ui32x m_uiObjID = 0;
    ui32x m_uiHow = 0; // 0 unmapped, else how it was mapped
};
struct DI8_ACTIONFORMAT
{
    ui32x m_uiActionSize = sizeof(DI8_ACTION);
    ui32x m_uiDataSize = 0;
    ui32x m_uiNumActions = 0;
    DI8_ACTION *m_poActions = nullptr;
    DI8_GUID m_oActionMap = {};
    ui32x m_uiGenre = 0;
    ui32x m_uiBufferSize = 0;
    i32x m_iAxisMin = 0, m_iAxisMax = 0;
    char m_a260_cActionMap[260] = {};
};

// Enumeration answers.
enum : i32x
{
    DI8_ENUM_STOP = 0,
    DI8_ENUM_CONTINUE = 1,
};
typedef i32x (*DI8_ENUMDEVICESCALLBACK)(const DI8_DEVICEINSTANCE *_poInstance, void *_pvContext);
typedef i32x (*DI8_ENUMDEVICESBYSEMANTICSCALLBACK)(const DI8_DEVICEINSTANCE *_poInstance, class IDirectInputDevice8 *_poDevice,
                                                   ui32x _uiFlags, ui32x _uiRemaining, void *_pvContext);
typedef i32x (*DI8_ENUMOBJECTSCALLBACK)(const DI8_DEVICEOBJECTINSTANCE *_poObject, void *_pvContext);

class IDirectInputDevice8
{
public:
    virtual ui32x AddRef() = 0;
    virtual ui32x Release() = 0;
    virtual DI8_HRESULT GetDeviceInfo(DI8_DEVICEINSTANCE *_poInstance) = 0;
    virtual DI8_HRESULT EnumObjects(DI8_ENUMOBJECTSCALLBACK _pfnCallback, void *_pvContext) = 0;
    virtual DI8_HRESULT SetDataFormat(DI8_EDataFormat _eFormat) = 0;
    virtual DI8_HRESULT SetCooperativeLevel(void *_hWindow, ui32x _uiFlags) = 0;
    virtual DI8_HRESULT SetProperty(DI8_EProperty _eProperty, i32x _iValue, i32x _iValue2 = 0) = 0;
    virtual DI8_HRESULT Acquire() = 0;
    virtual DI8_HRESULT Unacquire() = 0;
    virtual DI8_HRESULT Poll() = 0;
    // The keyboard: 256 bytes, the high bit of each key's byte set while it is down.
    virtual DI8_HRESULT GetDeviceState(ui32x _uiSize, void *_pvState) = 0;
    // Removes up to *_puiCount records (all of them without a buffer); DI8_BUFFEROVERFLOW
    // when records were lost since the last read.
    virtual DI8_HRESULT GetDeviceData(DI8_DEVICEOBJECTDATA *_poData, ui32x *_puiCount, bool _bPeek = false) = 0;
    virtual DI8_HRESULT BuildActionMap(DI8_ACTIONFORMAT *_poFormat, const char *_szUser) = 0;
    virtual DI8_HRESULT SetActionMap(DI8_ACTIONFORMAT *_poFormat, const char *_szUser) = 0;

protected:
    virtual ~IDirectInputDevice8() = default;
};

class IDirectInput8
{
public:
    virtual ui32x AddRef() = 0;
    virtual ui32x Release() = 0;
    // Every attached device of the kinds asked for (DI8_DEVTYPE_OTHER: all).
    virtual DI8_HRESULT EnumDevices(DI8_EDeviceType _eType, DI8_ENUMDEVICESCALLBACK _pfnCallback, void *_pvContext) = 0;
    // Every attached device with a device made for it and the count still to come.
    virtual DI8_HRESULT EnumDevicesBySemantics(const char *_szUser, DI8_ACTIONFORMAT *_poFormat,
                                               DI8_ENUMDEVICESBYSEMANTICSCALLBACK _pfnCallback, void *_pvContext) = 0;
    virtual DI8_HRESULT CreateDevice(const DI8_GUID &_roInstance, IDirectInputDevice8 **_ppoDevice) = 0;
    // The device-configuration dialog. Nobody can answer it here: it answers what
    // DI8Test_PostConfigureAnswer posted, else DI8_E_CANCELLED.
    virtual DI8_HRESULT ConfigureDevices(DI8_ACTIONFORMAT *_poFormat, void *_hWindow) = 0;

protected:
    virtual ~IDirectInput8() = default;
};

// Fails with DI8_E_INVALIDPARAM without an instance handle or for another version.
DI8_HRESULT DirectInput8Create(void *_hInstance, ui32x _uiVersion, IDirectInput8 **_ppoInput);
