// The SDL2 backend of the DirectInput 8 stand-in: an event watch turns SDL's key, mouse, focus
// and controller events into the machine's key states, mouse records and pads; pads are polled.
// The watch reads events as SDL queues them, so the window layer still receives every one.
#include "platform/dinput8/DInput8_Internal.h"
#include <SDL2/SDL.h>
#include <algorithm>

namespace
{
// SDL scancode to PC scan code (extended keys at 0x80 | code).
const struct
{
    SDL_Scancode m_eScancode;
    ui8x m_ucCode;
} s_a_oKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC}, {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Looks the key up by linear search. No row uses code 0, so 0 is free to mean "no PC code", and
// s_fn_iWatch skips such keys.
ui8x s_fn_ucKeyCode(SDL_Scancode _eScancode)
{
    for (const auto &ro : s_a_oKeys)
        if (ro.m_eScancode == _eScancode)
            return ro.m_ucCode;
    return 0;
}

// What a pad action reads of a game controller, by the action's semantic.
enum EControl
{
    // An analogue stick axis, scaled into the range the caller asks for.
    CONTROL_AXIS,
    CONTROL_BUTTON,
    // An analogue axis that is reported as a button, 0 or 0x80.
    CONTROL_TRIGGER,
    // Four SDL buttons folded into one direction, so m_iWhich is not read for it.
    CONTROL_DPAD,
};
// Both DI8_fn_bSdlCanMap and DI8_fn_vSdlPollPad go by this table, so a row added here is at once
// mappable and polled. Keep one row per semantic: two rows would share one slot of m_aiQueued and
// overwrite each other's last value.
const struct
{
    ui32x m_uiSemantic;
    EControl m_eControl;
    i32x m_iWhich; // SDL axis or button
} s_a_oPadControls[] = {
    {0x09024204, CONTROL_AXIS, SDL_CONTROLLER_AXIS_LEFTX},
    {0x09010202, CONTROL_AXIS, SDL_CONTROLLER_AXIS_LEFTY},
    {0x09008201, CONTROL_AXIS, SDL_CONTROLLER_AXIS_RIGHTX},
    {0x09018203, CONTROL_AXIS, SDL_CONTROLLER_AXIS_RIGHTY},
    {0x09004601, CONTROL_DPAD, 0},
    {0xFF004400, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_Y},
    {0xFF004401, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_A},
    {0xFF004402, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_X},
    {0xFF004403, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_B},
    {0xFF004404, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {0xFF004405, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {0xFF004406, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_START},
    {0xFF004407, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_BACK},
    {0xFF004408, CONTROL_TRIGGER, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {0xFF004409, CONTROL_TRIGGER, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
    {0xFF00440A, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {0xFF00440B, CONTROL_BUTTON, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
};

const i32x s_iButtonDown = 0x80;
// Cannot be 0, because 0 is the D-pad's direction for straight up.
const i32x s_iCentred = -1;

// The value an action reads: axes within the range, buttons 0 or 0x80, the D-pad's direction.
i32x s_fn_iRead(SDL_GameController *_poController, EControl _eControl, i32x _iWhich, i32x _iRangeMin, i32x _iRangeMax,
                i32x _iDeadZone)
{
    switch (_eControl)
    {
    // SDL's axes run from -32768 to 32767, so the lowest raw value divides to slightly less than
    // -1 and is held at -1. The range must have its minimum no greater than its maximum, as
    // std::clamp requires.
    case CONTROL_AXIS:
    {
        // -1..1 with the dead zone cut out around the centre and the rest stretched to the ends.
        f64x dValue = std::max(-1.0, SDL_GameControllerGetAxis(_poController, SDL_GameControllerAxis(_iWhich)) / 32767.0);
        // The dead zone comes in hundredths of a percent: 2000 becomes 0.2.
        const f64x dZone = _iDeadZone / 10000.0;
        const f64x dMagnitude = dValue < 0 ? -dValue : dValue;
        // Subtracting the zone makes the value start from 0 at its edge instead of jumping. With a
        // zone of 0.2, a deflection of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and 1.0 still gives 1.0.
        // A zone of 1.0 takes the first branch for every deflection, so the division by zero is
        // not reached.
        dValue = dMagnitude <= dZone ? 0.0 : (dValue < 0 ? -1.0 : 1.0) * (dMagnitude - dZone) / (1.0 - dZone);
        // Worked out in floating point because the difference of two i32x limits can overflow an
        // i32x.
        const f64x dHalf = (f64x(_iRangeMax) - f64x(_iRangeMin)) / 2.0;
        const f64x dCentre = f64x(_iRangeMin) + dHalf;
        // The half step moves the value outwards before the cast cuts off the fraction, and the
        // clamp keeps that step inside the range: for 100 to 200, a value of -1 gives 99.5, which
        // goes back to 100.
        return i32x(std::clamp(dCentre + dValue * dHalf + (dValue < 0 ? -0.5 : 0.5), f64x(_iRangeMin), f64x(_iRangeMax)));
    }
    case CONTROL_BUTTON:
        return SDL_GameControllerGetButton(_poController, SDL_GameControllerButton(_iWhich)) ? s_iButtonDown : 0;
    // A trigger's axis rests at 0 and ends at 32767, so it counts as down from 16384 on, about
    // half pulled.
    case CONTROL_TRIGGER:
        return SDL_GameControllerGetAxis(_poController, SDL_GameControllerAxis(_iWhich)) > 16383 ? s_iButtonDown : 0;
    case CONTROL_DPAD:
    {
        // -1 is left and 1 is right; both held together cancel out to 0.
        const i32x iX = i32x(SDL_GameControllerGetButton(_poController, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) -
                        i32x(SDL_GameControllerGetButton(_poController, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        // -1 is up and 1 is down, again 0 when both are held.
        const i32x iY = i32x(SDL_GameControllerGetButton(_poController, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) -
                        i32x(SDL_GameControllerGetButton(_poController, SDL_CONTROLLER_BUTTON_DPAD_UP));
        // Clockwise from up, by (x, y) + 1.
        static const i32x s_a3x3_iAngles[3][3] = {{31500, 27000, 22500}, {0, s_iCentred, 18000}, {4500, 9000, 13500}};
        // Right and up together are (1, -1), which reads [2][0] = 4500; left alone is (-1, 0),
        // which reads [0][1] = 27000; nothing held reads the middle, -1.
        return s_a3x3_iAngles[iX + 1][iY + 1];
    }
    }
    return 0;
}

// The value a control is taken to have had before its first poll. An axis rests in the middle of
// its range, 0 for -1000 to 1000; the sum is made in 64 bits so that wide limits cannot overflow.
i32x s_fn_iRest(EControl _eControl, i32x _iRangeMin, i32x _iRangeMax)
{
    if (_eControl == CONTROL_AXIS)
        return i32x((i64x(_iRangeMin) + i64x(_iRangeMax)) / 2);
    return _eControl == CONTROL_DPAD ? s_iCentred : 0;
}

// Opens a controller and adds it to the machine's devices. It takes SDL's device index, which can
// shift as devices come and go, and not the lasting instance number.
void s_fn_vAttachController(i32x _iJoystickIndex)
{
    DI8_SMachine &roMachine = DI8_fn_roMachine();
    if (!SDL_IsGameController(_iJoystickIndex))
        return;
    const SDL_JoystickID iInstance = SDL_JoystickGetDeviceInstanceID(_iJoystickIndex);
    // The loop in DI8_fn_bSdlStart and SDL's own added event can both report the same controller;
    // without this check it would become two pads.
    for (const DI8_SAttached &ro : roMachine.m_aoDevices)
        if (ro.m_bPlugged && ro.m_pSdlController && ro.m_iSdlInstance == iInstance)
            return;
    SDL_GameController *poController = SDL_GameControllerOpen(_iJoystickIndex);
    if (!poController)
        return;
    // SDL may have no name for a controller and then returns null.
    const char *szName = SDL_GameControllerName(poController);
    DI8_SAttached &roPad = roMachine.fnAttach(DI8_DEVTYPE_GAMEPAD, szName ? szName : "Game controller");
    // The pad now holds the open controller, and s_fn_vDetach closes it.
    roPad.m_pSdlController = poController;
    // Removal events carry this number, so it is what finds the pad again.
    roPad.m_iSdlInstance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(poController));
}

// Closes the controller but leaves the entry in m_aoDevices, marked as unplugged, so loops over
// the deque and references to its entries stay valid. Clearing the pointer prevents a second close
// and makes DI8_fn_vSdlPollPad return at once.
void s_fn_vDetach(DI8_SAttached &_roPad)
{
    if (_roPad.m_pSdlController)
        SDL_GameControllerClose(static_cast<SDL_GameController *>(_roPad.m_pSdlController));
    _roPad.m_pSdlController = nullptr;
    _roPad.m_bPlugged = false;
}

// Drops zero motion, such as the y of a purely horizontal move. A button's 0 has to pass, since it
// is the release.
void s_fn_vQueueMouse(ui32x _uiOffset, i32x _iValue)
{
    if (_iValue != 0 || _uiOffset >= DI8_MOUSE_BUTTON0)
        DI8_fn_vPushMouse(_uiOffset, _iValue);
}

// SDL calls this as an event is added to its queue and ignores the result of a watch, so returning
// 1 filters nothing.
int s_fn_iWatch(void *, SDL_Event *_poEvent)
{
    DI8_SMachine &roMachine = DI8_fn_roMachine();
    if (!roMachine.m_bSdl)
        return 1;
    switch (_poEvent->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A repeated key-down just writes 0x80 again. Keys without a PC code give 0 and leave the
        // table alone.
        if (ui8x ucCode = s_fn_ucKeyCode(_poEvent->key.keysym.scancode))
            roMachine.m_a256_ucKeys[ucCode] = _poEvent->type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    case SDL_MOUSEMOTION:
        s_fn_vQueueMouse(DI8_MOUSE_X, _poEvent->motion.xrel);
        s_fn_vQueueMouse(DI8_MOUSE_Y, _poEvent->motion.yrel);
        break;
    case SDL_MOUSEWHEEL:
        // Flipped scrolling arrives with its sign reversed, and the negative factor turns it back:
        // y = 1 gives 120 normally and -120 when flipped. A sideways scroll with y = 0 queues
        // nothing.
        s_fn_vQueueMouse(DI8_MOUSE_Z, (_poEvent->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -120 : 120) * _poEvent->wheel.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // The position in this array is the button's number, because SDL counts the middle button
        // before the right one. The right button is at 1 and is queued at offset 13; a button not
        // listed queues nothing.
        static const ui8x s_a5_ucButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
        for (ui32x b = 0; b < 5; b++)
            if (_poEvent->button.button == s_a5_ucButtons[b])
                s_fn_vQueueMouse(DI8_MOUSE_BUTTON0 + b, _poEvent->type == SDL_MOUSEBUTTONDOWN ? s_iButtonDown : 0);
        break;
    }
    case SDL_WINDOWEVENT:
        if (_poEvent->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            roMachine.m_bFocus = true;
        else if (_poEvent->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        {
            // Keys released elsewhere would never come back up.
            roMachine.m_bFocus = false;
            memset(roMachine.m_a256_ucKeys, 0, sizeof(roMachine.m_a256_ucKeys));
            // Pads are not in this list, so losing the focus does not mark them lost. Gaining it
            // sets only m_bFocus; the lost marks are not cleared here.
            for (DI8_SAttached *po : {&roMachine.m_oKeyboard, &roMachine.m_oMouse})
                if (po->m_uiCooperativeLevel & DI8_SCL_FOREGROUND)
                    po->m_bLost = true;
            // Relative mode would otherwise keep the cursor hidden while the user works in another
            // window.
            if (roMachine.m_oMouse.m_uiCooperativeLevel & DI8_SCL_EXCLUSIVE)
                DI8_fn_vSdlCaptureMouse(false);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // For an added controller SDL's "which" is a device index; for a removed one, below, it is
        // the instance number.
        s_fn_vAttachController(_poEvent->cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (DI8_SAttached &ro : roMachine.m_aoDevices)
            if (ro.m_bPlugged && ro.m_pSdlController && ro.m_iSdlInstance == _poEvent->cdevice.which)
                s_fn_vDetach(ro);
        break;
    default:
        break;
    }
    return 1;
}
} // namespace

bool DI8_fn_bSdlStart()
{
    DI8_SMachine &roMachine = DI8_fn_roMachine();
    // A second start must not add the watch again, or every event would be handled twice.
    if (roMachine.m_bSdl)
        return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    // Set before the watch and the controllers are started, because s_fn_iWatch ignores events
    // while it is false.
    roMachine.m_bSdl = true;
    roMachine.m_bFocus = true;
    SDL_AddEventWatch(&s_fn_iWatch, nullptr);
    // Pads are read whichever window has the keyboard, as a background device is; SDL would
    // otherwise drop their changes while none of ours has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A machine without game controllers still has its keyboard and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        for (i32x i = 0; i < SDL_NumJoysticks(); i++)
            s_fn_vAttachController(i);
    return true;
}

void DI8_fn_vSdlStop()
{
    DI8_SMachine &roMachine = DI8_fn_roMachine();
    if (!roMachine.m_bSdl)
        return;
    // The watch goes first, so nothing that the shutdown raises reaches the machine.
    SDL_DelEventWatch(&s_fn_iWatch, nullptr);
    // Controllers have to be closed while SDL's controller subsystem is still running.
    for (DI8_SAttached &ro : roMachine.m_aoDevices)
        if (ro.m_pSdlController)
            s_fn_vDetach(ro);
    DI8_fn_vSdlCaptureMouse(false);
    // Starting the subsystem may have failed, in which case there is nothing to quit.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    roMachine.m_bSdl = false;
}

void DI8_fn_vSdlPump()
{
    // The window layer may have shut SDL's video down while the backend is still marked as on.
    if (!DI8_fn_roMachine().m_bSdl || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    // The watch runs inside this call, so the key states and mouse records are up to date when it
    // returns.
    SDL_PumpEvents();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_GameControllerUpdate();
}

bool DI8_fn_bSdlCanMap(ui32x _uiSemantic)
{
    for (const auto &ro : s_a_oPadControls)
        if (ro.m_uiSemantic == _uiSemantic)
            return true;
    return false;
}

// Compares each mapped action with the value last queued for it. An action's place in
// _rauiSemantics is both its slot in m_aiQueued and the offset of its records.
void DI8_fn_vSdlPollPad(DI8_SAttached &_roPad, const std::vector<ui32x> &_rauiSemantics, i32x _iRangeMin,
                        i32x _iRangeMax, i32x _iDeadZone, ui32x _uiCapacity)
{
    // Null for a pad that was detached or never came from SDL.
    SDL_GameController *poController = static_cast<SDL_GameController *>(_roPad.m_pSdlController);
    if (!poController)
        return;
    // Only a change in the number of actions is noticed here; a map of the same length goes on
    // from the values already queued.
    if (_roPad.m_aiQueued.size() != _rauiSemantics.size())
    {
        // A new map starts from the controls at rest, so what is held already is reported.
        _roPad.m_aiQueued.assign(_rauiSemantics.size(), 0);
        for (size_t a = 0; a < _rauiSemantics.size(); a++)
            for (const auto &ro : s_a_oPadControls)
                if (ro.m_uiSemantic == _rauiSemantics[a])
                    _roPad.m_aiQueued[a] = s_fn_iRest(ro.m_eControl, _iRangeMin, _iRangeMax);
    }
    for (size_t a = 0; a < _rauiSemantics.size(); a++)
        for (const auto &ro : s_a_oPadControls)
        {
            if (ro.m_uiSemantic != _rauiSemantics[a])
                continue;
            const i32x iValue = s_fn_iRead(poController, ro.m_eControl, ro.m_iWhich, _iRangeMin, _iRangeMax, _iDeadZone);
            if (iValue == _roPad.m_aiQueued[a])
                continue;
            // When the buffer is full, m_aiQueued keeps the old value, so a later poll with room
            // still sees the difference and queues it. With a capacity of 1 and two changed
            // buttons, the first is queued now and the second after the record is read, if it is
            // still held; changes undone in between are lost.
            if (_roPad.m_oRecords.size() >= _uiCapacity)
            {
                _roPad.m_bOverflow = true;
                continue;
            }
            _roPad.m_aiQueued[a] = iValue;
            _roPad.m_oRecords.push_back({ui32x(a), iValue});
        }
}

// The check lets s_fn_iWatch and DI8_fn_vSdlStop release the mouse without knowing whether video
// is still running.
void DI8_fn_vSdlCaptureMouse(bool _bCapture)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetRelativeMouseMode(_bCapture ? SDL_TRUE : SDL_FALSE);
}
