// The engine's input devices: keyboard, mouse and game pad with current and previous states,
// and their DirectInput 8 forms, which read the stand-in's devices and post action records.
#pragma once
#include "engine/main/NiRTTI.h"
#include "engine/main/NiRefObject.h"
#include "platform/dinput8/DInput8.h"
#include <vector>

class NiDI8InputSystem;
class InputDeviceDesc;

// Error codes of the input system, returned and kept as its last error.
enum NiInputErr : ui32x
{
    NIIERR_OK = 0,
    NIIERR_NOTSUPPORTED = 0x80000001,
    NIIERR_INVALIDPARAMS = 0x80000002,
    NIIERR_DINPUT8_CREATIONFAILED = 0x80000003,
    NIIERR_DEVICEERROR = 0x80000004,
    NIIERR_NODEVICE = 0x80000005,
    NIIERR_DEVICELOST = 0x80000006,
    NIIERR_DEVICECREATIONFAILED = 0x80000007,
    NIIERR_SETPROPERTYFAILED = 0x80000008,
    NIIERR_READFAILED = 0x80000009,
    NIIERR_UNPLUGGED = 0x8000000A,
    NIIERR_ALLPORTSTAKEN = 0x8000000B,
    NIIERR_MAPPINGFAILED = 0x8000000C,
    NIIERR_OUTOFMEMORY = 0x8000000D,
    NIIERR_NOACTIONMAP = 0x8000000F,
    NIIERR_MAPPINGFINISHED = 0x80000010,
    NIIERR_GAMEPAD_MAPFAILED = 0x80000011,
    NIIERR_KEYBOARD_MAPFAILED = 0x80000012,
    NIIERR_MOUSE_MAPFAILED = 0x80000013,
    NIIERR_ACTIONALREADYMAPPED = 0x80000014,
    NIIERR_ENUM_NOTCOMPLETE = 0x80000030,
    NIIERR_ENUM_COMPLETE = 0x80000031,
};

// One entry of an application's action map.
struct InputAction
{
    enum : ui32x
    {
        GAMEPAD = 0x10000000,
        KEYBOARD = 0x20000000,
        MOUSE = 0x40000000,
        // Flags.
        RANGE = 0x40,
        VALUECHANGE = 0x80,
        ONOFF = 0x100,
        MODIFIER_MATCH = 0x200,
        DEVICE_MATCH = 0x400,
        ALWAYS = 0x1000,
        // Mapping status.
        MAPPED = 2,
        MAPPING_FAILED = 4,
        NOT_APPLICABLE = 6,
    };
    ui32x m_uiSemantic = 0;
    ui32x m_uiAppValue = 0;
    ui32x m_uiFlags = 0;
    i32x m_iRangeLow = 0, m_iRangeHigh = 0;
    ui32x m_uiDeviceID = 0; // port | slot << 16
    ui32x m_uiModifiers = 0;
    ui32x m_uiControl = 0;
    void *m_pvContext = nullptr;
    ui32x m_uiStatus = 0;
};

class InputActionMap
{
public:
    std::vector<InputAction> m_aoActions;
};

// A queued action record.
struct InputActionData
{
    ui32x m_uiAppValue = 0;
    ui32x m_uiDeviceID = 0;
    i32x m_iValue = 0;
    ui32x m_uiSequence = 0;
    void *m_pvContext = nullptr;
};

class NiInputDevice : public NiRefObject
{
public:
    enum EStatus
    {
        READY,
        LOST,
    };
    NiInputDevice(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc);
    ~NiInputDevice() override;

    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    virtual ui32x Update() = 0;
    virtual ui32x UpdateActionMap();
    virtual ui32x Unacquire();
    virtual ui32x Acquire();
    virtual void SaveState() = 0;
    // The action bound to a control, or null.
    virtual InputAction *FindMappedAction(ui32x _uiControl);
    // Binds an action to its control; refused when the control already carries another.
    virtual ui32x AddAction(InputAction *_pkAction);
    void ClearActions() { m_apkActions.clear(); }

    // The value of a control now and before the last update, for the action records.
    virtual bool GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const = 0;

    EStatus GetStatus() const { return m_eStatus; }
    ui32x GetPort() const { return m_uiPort; }
    ui32x GetSlot() const { return m_uiSlot; }
    ui32x GetDeviceID() const { return m_uiPort | (m_uiSlot << 16); }
    InputDeviceDesc *GetDesc() const { return m_pkDesc; }
    IDirectInputDevice8 *GetDIDevice() const { return m_pkDevice; }
    // The modifiers an action's modifier match compares with.
    virtual ui32x GetModifiers() const { return 0; }

protected:
    // Posts a record for every bound action whose control changed (or always).
    void PostActions();

    NiDI8InputSystem *m_pkSystem;
    IDirectInputDevice8 *m_pkDevice;
    InputDeviceDesc *m_pkDesc;
    EStatus m_eStatus = READY;
    ui32x m_uiPort = 0, m_uiSlot = 0;
    std::vector<InputAction *> m_apkActions;
};

class NiInputKeyboard : public NiInputDevice
{
public:
    enum : ui32x
    {
        KEY_COUNT = 145,
        // Modifier bits.
        MOD_LCONTROL = 1,
        MOD_RCONTROL = 2,
        MOD_LMENU = 4,
        MOD_RMENU = 8,
        MOD_LWIN = 16,
        MOD_RWIN = 32,
        MOD_LSHIFT = 64,
        MOD_RSHIFT = 128,
        MOD_CAPS_LOCK = 256,
    };
    using NiInputDevice::NiInputDevice;
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }

    bool KeyIsDown(ui32x _uiKey) const { return Bit(m_a32_ucNow, _uiKey); }
    bool KeyWasPressed(ui32x _uiKey) const { return Bit(m_a32_ucNow, _uiKey) && !Bit(m_a32_ucBefore, _uiKey); }
    bool KeyWasReleased(ui32x _uiKey) const { return !Bit(m_a32_ucNow, _uiKey) && Bit(m_a32_ucBefore, _uiKey); }
    ui32x GetModifiers() const override { return m_uiModifiers; }
    bool GetCapsLock() const { return m_bCapsLock; }
    void SaveState() override;
    bool GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const override;

    // The engine code of a key and its modifier bit (0 for none).
    static ui32x ModifierOf(ui32x _uiKey);

protected:
    static bool Bit(const ui8x *_puc, ui32x _uiKey)
    {
        return _uiKey < KEY_COUNT && (_puc[_uiKey >> 3] >> (_uiKey & 7) & 1) != 0;
    }
    void SetKey(ui32x _uiKey, bool _bDown);

    ui8x m_a32_ucNow[32] = {}, m_a32_ucBefore[32] = {};
    ui32x m_uiModifiers = 0;
    bool m_bCapsLock = false;
};

class NiInputMouse : public NiInputDevice
{
public:
    enum : ui32x
    {
        AXIS_X = 0,
        AXIS_Y = 1,
        AXIS_Z = 2,
        BUTTON_COUNT = 8,
    };
    using NiInputDevice::NiInputDevice;
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }

    i32x GetDelta(ui32x _uiAxis) const { return _uiAxis < 3 ? m_a3_iNow[_uiAxis] : 0; }
    i32x GetPreviousDelta(ui32x _uiAxis) const { return _uiAxis < 3 ? m_a3_iBefore[_uiAxis] : 0; }
    bool ButtonIsDown(ui32x _uiButton) const { return _uiButton < BUTTON_COUNT && m_a8_bNow[_uiButton]; }
    bool ButtonWasPressed(ui32x _uiButton) const
    {
        return _uiButton < BUTTON_COUNT && m_a8_bNow[_uiButton] && !m_a8_bBefore[_uiButton];
    }
    bool ButtonWasReleased(ui32x _uiButton) const
    {
        return _uiButton < BUTTON_COUNT && !m_a8_bNow[_uiButton] && m_a8_bBefore[_uiButton];
    }
    // Keyboard modifiers as the input system copies them: the keyboard's bits shifted by 8,
    // the caps-lock state as 0x10000.
    ui32x GetModifiers() const override { return m_uiModifiers; }
    void SetModifiers(ui32x _uiModifiers) { m_uiModifiers = _uiModifiers; }
    void SaveState() override;
    // Controls 0-2 the axes, 3-10 the buttons.
    bool GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const override;

protected:
    i32x m_a3_iNow[3] = {}, m_a3_iBefore[3] = {};
    bool m_a8_bNow[BUTTON_COUNT] = {}, m_a8_bBefore[BUTTON_COUNT] = {};
    ui32x m_uiModifiers = 0;
};

class NiInputGamePad : public NiInputDevice
{
public:
    enum : ui32x
    {
        BUTTON_UP,
        BUTTON_DOWN,
        BUTTON_LEFT,
        BUTTON_RIGHT,
        BUTTON_L1,
        BUTTON_L2,
        BUTTON_R1,
        BUTTON_R2,
        BUTTON_RUP,
        BUTTON_RDOWN,
        BUTTON_RLEFT,
        BUTTON_RRIGHT,
        BUTTON_A,
        BUTTON_B,
        BUTTON_START,
        BUTTON_SELECT,
        BUTTON_COUNT,
        AXIS_COUNT = 8,
    };
    // The global dead zone of the axis rule: the middle tenth of a stick's travel reads centred.
    static constexpr f32x DEAD_ZONE = 0.1f;

    NiInputGamePad(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                   i32x _iAxisLow, i32x _iAxisHigh);
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }

    bool ButtonIsDown(ui32x _uiButton) const { return _uiButton < BUTTON_COUNT && m_a16_bNow[_uiButton]; }
    bool ButtonWasPressed(ui32x _uiButton) const
    {
        return _uiButton < BUTTON_COUNT && m_a16_bNow[_uiButton] && !m_a16_bBefore[_uiButton];
    }
    i32x GetAxisValue(ui32x _uiAxis) const { return _uiAxis < AXIS_COUNT ? m_a8_iNow[_uiAxis] : 0; }
    void SetAxisInverted(ui32x _uiAxis, bool _bInverted)
    {
        if (_uiAxis < AXIS_COUNT)
            m_a8_bInverted[_uiAxis] = _bInverted;
    }
    void SetAxisRange(ui32x _uiAxis, i32x _iLow, i32x _iHigh);
    // The axis rule: a raw value to the output range.
    i32x MapAxis(ui32x _uiAxis, i32x _iRaw) const;
    // The D-pad in hundredths of a degree (-1 centred) on the four direction buttons.
    void SetDPad(i32x _iValue);
    void SaveState() override;
    // Controls 0-7 the axes, 8-23 the buttons.
    bool GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const override;

    // Placeholders kept for the engine's device interface: no rumble or extra controls here.
    virtual void StopRumble() {}
    virtual bool HasRumble() const { return false; }

protected:
    bool m_a16_bNow[BUTTON_COUNT] = {}, m_a16_bBefore[BUTTON_COUNT] = {};
    i32x m_a8_iNow[AXIS_COUNT] = {}, m_a8_iBefore[AXIS_COUNT] = {};
    i32x m_a8_iRawLow[AXIS_COUNT], m_a8_iRawHigh[AXIS_COUNT];
    i32x m_a8_iOutLow[AXIS_COUNT], m_a8_iOutHigh[AXIS_COUNT];
    bool m_a8_bInverted[AXIS_COUNT] = {};
};

class NiInputDI8Keyboard : public NiInputKeyboard
{
public:
    // Sets the data format, the cooperative level and acquires; the result is in GetError.
    NiInputDI8Keyboard(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                       ui32x _uiCooperation, void *_hWindow);
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }
    ui32x Update() override;
    ui32x GetError() const { return m_uiError; }
    // The engine code of a DirectInput key code (0: ignored).
    static ui32x KeyCodeOf(ui32x _uiScanCode);

private:
    ui32x m_uiError = NIIERR_OK;
};

class NiInputDI8Mouse : public NiInputMouse
{
public:
    static constexpr ui32x BUFFER_RECORDS = 64;
    NiInputDI8Mouse(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                    ui32x _uiCooperation, void *_hWindow);
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }
    ui32x Update() override;
    ui32x GetError() const { return m_uiError; }

private:
    ui32x m_uiError = NIIERR_OK;
};

class NiInputDI8GamePad : public NiInputGamePad
{
public:
    NiInputDI8GamePad(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                      i32x _iAxisLow, i32x _iAxisHigh);
    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }
    ui32x Update() override;
    bool IsAcquired() const { return m_bAcquired; }
    ui32x Acquire() override;

private:
    bool m_bAcquired = false;
};

// Cooperation flags of the creation parameters to the stand-in's cooperative level.
ui32x NiInputCooperativeLevel(ui32x _uiFlags);
