// Input devices: states, the DirectInput 8 reads and the action records.
#include "tools/kitsnap/NiInputDevice.h"
#include "tools/kitsnap/NiInputSystem.h"
#include <algorithm>
#include <cmath>

// Turns raw DirectInput 8 readings into a current and a previous state per device, and the
// difference between the two into action records. UpdateActionMap drives this: Update stores a new
// state, then PostActions asks GetControlValues for both values of each bound control and passes
// those that meet the action's flags to the input system. A control is a plain number that each
// device class maps to its own keys, axes or buttons, so the binding code is shared. SaveState
// must run before new data is stored, or no change would ever be seen.
NiImplementRootRTTI(NiInputDevice);
NiImplementRTTI(NiInputKeyboard, NiInputDevice);
NiImplementRTTI(NiInputMouse, NiInputDevice);
NiImplementRTTI(NiInputGamePad, NiInputDevice);
NiImplementRTTI(NiInputDI8Keyboard, NiInputKeyboard);
NiImplementRTTI(NiInputDI8Mouse, NiInputMouse);
NiImplementRTTI(NiInputDI8GamePad, NiInputGamePad);

// Swaps two bit pairs: flag bits 28-29 become level bits 2-3, and bits 30-31 become bits 0-1. For
// 0x60000000 the first term is 24 & 0xF = 8 and the second is 1, giving 9.
ui32x NiInputCooperativeLevel(ui32x _uiFlags)
{
    return (((_uiFlags >> 28) * 4) & 0xF) | ((_uiFlags >> 30) & 3);
}

NiInputDevice::NiInputDevice(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc)
    : m_pkSystem(_pkSystem), m_pkDevice(_pkDevice), m_pkDesc(_pkDesc)
{
    // This reference is the object's own, paired with the Release in the destructor; the caller
    // still has to release its own.
    if (m_pkDevice)
        m_pkDevice->AddRef();
    // The descriptor is kept as a plain pointer without a reference. Without one, port and slot
    // stay 0, and so does the device ID.
    if (m_pkDesc)
    {
        m_uiPort = m_pkDesc->m_uiPort;
        m_uiSlot = m_pkDesc->m_uiSlot;
    }
}

NiInputDevice::~NiInputDevice()
{
    if (m_pkDevice)
    {
        m_pkDevice->Unacquire();
        m_pkDevice->Release();
    }
}

ui32x NiInputDevice::UpdateActionMap()
{
    ui32x uiResult = Update();
    // Any result other than NIIERR_OK posts nothing, even when Update has stored part of a new
    // state.
    if (uiResult == NIIERR_OK)
        PostActions();
    return uiResult;
}

ui32x NiInputDevice::Unacquire()
{
    if (m_pkDevice)
        m_pkDevice->Unacquire();
    return NIIERR_OK;
}

ui32x NiInputDevice::Acquire()
{
    if (!m_pkDevice)
        return NIIERR_DEVICEERROR;
    // A failed acquire marks the device LOST, while a missing device returns above with the status
    // unchanged.
    if (!DI8_SUCCEEDED(m_pkDevice->Acquire()))
    {
        m_eStatus = LOST;
        return NIIERR_DEVICELOST;
    }
    m_eStatus = READY;
    return NIIERR_OK;
}

InputAction *NiInputDevice::FindMappedAction(ui32x _uiControl)
{
    for (InputAction *pk : m_apkActions)
        if (pk->m_uiControl == _uiControl)
            return pk;
    return nullptr;
}

ui32x NiInputDevice::AddAction(InputAction *_pkAction)
{
    InputAction *pkHolder = FindMappedAction(_pkAction->m_uiControl);
    // Adding the same action again succeeds without a second entry, which would post each change
    // twice. Only the pointer is stored, so the action must stay alive and in place until
    // ClearActions or the end of the device.
    if (pkHolder && pkHolder != _pkAction)
        return NIIERR_ACTIONALREADYMAPPED;
    if (!pkHolder)
        m_apkActions.push_back(_pkAction);
    return NIIERR_OK;
}

void NiInputDevice::PostActions()
{
    for (const InputAction *pk : m_apkActions)
    {
        i32x iNow, iBefore;
        if (!GetControlValues(pk->m_uiControl, iNow, iBefore))
            continue;
        if (iNow == iBefore && !(pk->m_uiFlags & InputAction::ALWAYS))
            continue;
        // Both ends are inclusive and the raw value is tested, before ONOFF reduces it. With a
        // range of 10 to 20, a move from 15 to 25 posts nothing.
        if ((pk->m_uiFlags & InputAction::RANGE) && (iNow < pk->m_iRangeLow || iNow > pk->m_iRangeHigh))
            continue;
        // Every requested modifier must be held, but extra ones do no harm. Keyboard and mouse use
        // different bit positions, and a device that keeps the base GetModifiers reports 0.
        if ((pk->m_uiFlags & InputAction::MODIFIER_MATCH) && (GetModifiers() & pk->m_uiModifiers) != pk->m_uiModifiers)
            continue;
        if ((pk->m_uiFlags & InputAction::DEVICE_MATCH) && pk->m_uiDeviceID != GetDeviceID())
            continue;
        // The change test above used the raw values, so an axis going from 5 to 7 still posts a 1
        // here.
        i32x iValue = (pk->m_uiFlags & InputAction::ONOFF) ? (iNow != 0 ? 1 : 0) : iNow;
        m_pkSystem->PostActionData(*pk, GetDeviceID(), iValue);
    }
}

// ---- keyboard ----

ui32x NiInputKeyboard::ModifierOf(ui32x _uiKey)
{
    // These are engine codes, not DirectInput ones: 107 is DirectInput code 0x9D, found at index
    // 23 of the table below (84 + 23).
    switch (_uiKey)
    {
    case 29: return MOD_LCONTROL;
    case 107: return MOD_RCONTROL;
    case 56: return MOD_LMENU;
    case 118: return MOD_RMENU;
    case 130: return MOD_LWIN;
    case 131: return MOD_RWIN;
    case 42: return MOD_LSHIFT;
    case 54: return MOD_RSHIFT;
    case 58: return MOD_CAPS_LOCK;
    default: return 0;
    }
}

void NiInputKeyboard::SaveState()
{
    memcpy(m_a32_ucBefore, m_a32_ucNow, sizeof(m_a32_ucNow));
}

void NiInputKeyboard::SetKey(ui32x _uiKey, bool _bDown)
{
    // Code 0 is what KeyCodeOf returns for a key without an engine code, so its bit is never set.
    if (_uiKey == 0 || _uiKey >= KEY_COUNT)
        return;
    // One bit per key: key 42 is bit 2 of byte 5.
    ui8x &ruc = m_a32_ucNow[_uiKey >> 3];
    ui8x ucBit = (ui8x)(1u << (_uiKey & 7));
    bool bWasDown = (ruc & ucBit) != 0;
    if (_bDown)
    {
        ruc |= ucBit;
        // Update reports a held key again each time, so caps lock may flip only on the change from
        // up to down. MOD_CAPS_LOCK means the key is held; m_bCapsLock is the toggled state.
        if (!bWasDown)
        {
            m_uiModifiers |= ModifierOf(_uiKey);
            if (_uiKey == 58)
                m_bCapsLock = !m_bCapsLock;
        }
    }
    else
    {
        ruc &= (ui8x)~ucBit;
        m_uiModifiers &= ~ModifierOf(_uiKey);
    }
}

bool NiInputKeyboard::GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const
{
    if (_uiControl == 0 || _uiControl >= KEY_COUNT)
        return false;
    _riNow = Bit(m_a32_ucNow, _uiControl) ? 1 : 0;
    _riBefore = Bit(m_a32_ucBefore, _uiControl) ? 1 : 0;
    return true;
}

namespace
{
// DirectInput key codes after 0x53, in the order of engine codes 84-144.
const ui8x s_a61_ucHighCodes[] = {0x56, 0x57, 0x58, 0x64, 0x65, 0x66, 0x70, 0x73, 0x79, 0x7B, 0x7D, 0x7E, 0x8D,
                                  0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x99, 0x9C, 0x9D, 0xA0, 0xA1,
                                  0xA2, 0xA4, 0xAE, 0xB0, 0xB2, 0xB3, 0xB5, 0xB7, 0xB8, 0xC5, 0xC7, 0xC8, 0xC9,
                                  0xCB, 0xCD, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE3,
                                  0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED};
// The last code is 84 + 60 = 144, one below KEY_COUNT. Inserting or reordering entries would shift
// the codes that ModifierOf and bound actions rely on.
static_assert(sizeof(s_a61_ucHighCodes) == 61, "engine codes 84-144");
} // namespace

// Codes 0x01-0x53 map to themselves, the rest to 84 plus their table index: 0x57 at index 1
// becomes 85, while 0x54 is not listed and gives 0.
ui32x NiInputDI8Keyboard::KeyCodeOf(ui32x _uiScanCode)
{
    if (_uiScanCode >= 0x01 && _uiScanCode <= 0x53)
        return _uiScanCode;
    for (ui32x i = 0; i < sizeof(s_a61_ucHighCodes); i++)
        if (s_a61_ucHighCodes[i] == _uiScanCode)
            return 84 + i;
    return 0;
}

NiInputDI8Keyboard::NiInputDI8Keyboard(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice,
                                       InputDeviceDesc *_pkDesc, ui32x _uiCooperation, void *_hWindow)
    : NiInputKeyboard(_pkSystem, _pkDevice, _pkDesc)
{
    // The device must not be null here. Format and level have to be set before the device is
    // acquired, and the first failure skips the remaining steps.
    if (!DI8_SUCCEEDED(m_pkDevice->SetDataFormat(DI8_FORMAT_KEYBOARD)) ||
        !DI8_SUCCEEDED(m_pkDevice->SetCooperativeLevel(_hWindow, NiInputCooperativeLevel(_uiCooperation))))
        m_uiError = NIIERR_SETPROPERTYFAILED;
    else if (!DI8_SUCCEEDED(m_pkDevice->Acquire()))
    {
        m_uiError = NIIERR_DEVICELOST;
        m_eStatus = LOST;
    }
}

ui32x NiInputDI8Keyboard::Update()
{
    // Saving before the read makes both states equal if the read fails, so no key then counts as
    // newly pressed or released.
    SaveState();
    ui8x a256_ucState[256];
    DI8_HRESULT h = m_pkDevice->GetDeviceState(sizeof(a256_ucState), a256_ucState);
    if (h == DI8_E_INPUTLOST || h == DI8_E_NOTACQUIRED)
    {
        // Acquires for the next update, as this one has no data. LOST is set afterwards because a
        // successful Acquire sets READY.
        Acquire();
        m_eStatus = LOST;
        return NIIERR_DEVICELOST;
    }
    if (!DI8_SUCCEEDED(h))
        return NIIERR_READFAILED;
    m_eStatus = READY;
    for (ui32x uiCode = 0; uiCode < 256; uiCode++)
        if (ui32x uiKey = KeyCodeOf(uiCode))
            SetKey(uiKey, (a256_ucState[uiCode] & 0x80) != 0);
    return NIIERR_OK;
}

// ---- mouse ----

void NiInputMouse::SaveState()
{
    memcpy(m_a3_iBefore, m_a3_iNow, sizeof(m_a3_iNow));
    memcpy(m_a8_bBefore, m_a8_bNow, sizeof(m_a8_bNow));
}

bool NiInputMouse::GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const
{
    // An axis value is the movement of one update, not a position, so equal movements in two
    // updates count as no change.
    if (_uiControl < 3)
    {
        _riNow = m_a3_iNow[_uiControl];
        _riBefore = m_a3_iBefore[_uiControl];
        return true;
    }
    if (_uiControl < 3 + BUTTON_COUNT)
    {
        _riNow = m_a8_bNow[_uiControl - 3] ? 1 : 0;
        _riBefore = m_a8_bBefore[_uiControl - 3] ? 1 : 0;
        return true;
    }
    return false;
}

NiInputDI8Mouse::NiInputDI8Mouse(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                                 ui32x _uiCooperation, void *_hWindow)
    : NiInputMouse(_pkSystem, _pkDevice, _pkDesc)
{
    // GetDeviceData delivers buffered records, so the buffer size must be set as well, before the
    // device is acquired.
    if (!DI8_SUCCEEDED(m_pkDevice->SetDataFormat(DI8_FORMAT_MOUSE)) ||
        !DI8_SUCCEEDED(m_pkDevice->SetCooperativeLevel(_hWindow, NiInputCooperativeLevel(_uiCooperation))) ||
        !DI8_SUCCEEDED(m_pkDevice->SetProperty(DI8_PROP_BUFFERSIZE, (i32x)BUFFER_RECORDS)))
        m_uiError = NIIERR_SETPROPERTYFAILED;
    else if (!DI8_SUCCEEDED(m_pkDevice->Acquire()))
    {
        m_uiError = NIIERR_DEVICELOST;
        m_eStatus = LOST;
    }
}

ui32x NiInputDI8Mouse::Update()
{
    SaveState();
    // Movement is summed from zero each update, but buttons start from their last state because
    // records arrive only for changes.
    i32x a3_iSum[3] = {0, 0, 0};
    bool a8_bButtons[BUTTON_COUNT];
    memcpy(a8_bButtons, m_a8_bNow, sizeof(a8_bButtons));
    ui32x uiResult = NIIERR_OK;
    // Takes one record per call until the count comes back as 0. On a lost device it stops without
    // calling Acquire, unlike the keyboard.
    for (;;)
    {
        DI8_DEVICEOBJECTDATA oRecord;
        ui32x uiCount = 1;
        DI8_HRESULT h = m_pkDevice->GetDeviceData(&oRecord, &uiCount);
        if (h == DI8_E_INPUTLOST || h == DI8_E_NOTACQUIRED)
        {
            m_eStatus = LOST;
            uiResult = NIIERR_DEVICELOST;
            break;
        }
        if (!DI8_SUCCEEDED(h))
        {
            uiResult = NIIERR_READFAILED;
            break;
        }
        if (h == DI8_BUFFEROVERFLOW)
        {
            // Records were lost; the sums of those that came still count.
            m_pkSystem->Log("Mouse> BUFFER OVERFLOW!\n");
            // The error is remembered while the loop goes on draining the buffer.
            uiResult = NIIERR_READFAILED;
        }
        if (uiCount == 0)
            break;
        switch (oRecord.m_uiOffset)
        {
        case DI8_MOUSE_X: a3_iSum[0] += oRecord.m_iData; break;
        case DI8_MOUSE_Y: a3_iSum[1] += oRecord.m_iData; break;
        case DI8_MOUSE_Z: a3_iSum[2] += oRecord.m_iData; break;
        default:
            if (oRecord.m_uiOffset >= DI8_MOUSE_BUTTON0 && oRecord.m_uiOffset < DI8_MOUSE_BUTTON0 + (ui32x)BUTTON_COUNT)
                a8_bButtons[oRecord.m_uiOffset - DI8_MOUSE_BUTTON0] = (oRecord.m_iData & 0x80) != 0;
            break;
        }
    }
    if (uiResult != NIIERR_DEVICELOST)
        m_eStatus = READY;
    // Stored after errors too: a device lost before its first record gets zero movement and keeps
    // its buttons.
    memcpy(m_a3_iNow, a3_iSum, sizeof(a3_iSum));
    memcpy(m_a8_bNow, a8_bButtons, sizeof(a8_bButtons));
    // A null buffer with this count empties the device's buffer, so records left by an early break
    // do not enter the next sums.
    ui32x uiFlush = 0xFFFFFFFFu;
    m_pkDevice->GetDeviceData(nullptr, &uiFlush);
    return uiResult;
}

// ---- game pad ----

NiInputGamePad::NiInputGamePad(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice, InputDeviceDesc *_pkDesc,
                               i32x _iAxisLow, i32x _iAxisHigh)
    : NiInputDevice(_pkSystem, _pkDevice, _pkDesc)
{
    for (ui32x i = 0; i < AXIS_COUNT; i++)
    {
        // Raw and output ranges start out equal and must be set before MapAxis reads them below.
        // The low end must not exceed the high one, as std::clamp requires. The midpoint is summed
        // in 64 bits to avoid overflow.
        m_a8_iRawLow[i] = m_a8_iOutLow[i] = _iAxisLow;
        m_a8_iRawHigh[i] = m_a8_iOutHigh[i] = _iAxisHigh;
        m_a8_iNow[i] = m_a8_iBefore[i] = MapAxis(i, (i32x)(((i64x)_iAxisLow + _iAxisHigh) / 2));
    }
}

void NiInputGamePad::SetAxisRange(ui32x _uiAxis, i32x _iLow, i32x _iHigh)
{
    // An empty or reversed range is ignored; SetAxisInverted reverses an axis. The current value
    // keeps its old scale until the next record for that axis.
    if (_uiAxis < AXIS_COUNT && _iLow < _iHigh)
    {
        m_a8_iOutLow[_uiAxis] = _iLow;
        m_a8_iOutHigh[_uiAxis] = _iHigh;
    }
}

// Clamps, mirrors if inverted, scales to 0..1, applies the dead zone and stretches to the output
// range. With both ranges -1000 to 1000, raw 80 gives e = 0.54, inside 0.45 to 0.55, so the result
// is 0. Raw 551 gives e = 0.7755, about 0.7506 after the dead zone, and the result is 501.
i32x NiInputGamePad::MapAxis(ui32x _uiAxis, i32x _iRaw) const
{
    if (_uiAxis >= AXIS_COUNT)
        return 0;
    f64x dLow = m_a8_iRawLow[_uiAxis], dHigh = m_a8_iRawHigh[_uiAxis];
    f64x dValue = std::clamp((f64x)_iRaw, dLow, dHigh);
    if (m_a8_bInverted[_uiAxis])
        dValue = dLow + dHigh - dValue;
    // A raw range of zero width reads as centred instead of dividing by zero.
    f64x e = dHigh > dLow ? (dValue - dLow) / (dHigh - dLow) : 0.5;
    const f64x d = DEAD_ZONE * 0.5;
    f64x dMapped = 0.5;
    // Each side is stretched over its full half, so the output leaves the centre without a jump
    // and still reaches both ends.
    if (e > 0.5 + d)
        dMapped = 0.5 + (e - (0.5 + d)) * 0.5 / (1.0 - (0.5 + d));
    else if (e < 0.5 - d)
        dMapped = e / (0.5 - d) * 0.5;
    // The span is taken in floating point because high minus low may not fit in 32 bits.
    return m_a8_iOutLow[_uiAxis] +
           (i32x)std::trunc(dMapped * ((f64x)m_a8_iOutHigh[_uiAxis] - (f64x)m_a8_iOutLow[_uiAxis]));
}

void NiInputGamePad::SetDPad(i32x _iValue)
{
    bool bUp = false, bDown = false, bLeft = false, bRight = false;
    switch (_iValue)
    {
    case 0: bUp = true; break;
    case 4500: bUp = bRight = true; break;
    case 9000: bRight = true; break;
    case 13500: bDown = bRight = true; break;
    case 18000: bDown = true; break;
    case 22500: bDown = bLeft = true; break;
    case 27000: bLeft = true; break;
    case 31500: bUp = bLeft = true; break;
    default: break; // centred (-1) and anything else release all four
    }
    // All four are written each time, so a direction no longer held is released: going from 13500
    // to 9000 clears down and keeps right.
    m_a16_bNow[BUTTON_UP] = bUp;
    m_a16_bNow[BUTTON_DOWN] = bDown;
    m_a16_bNow[BUTTON_LEFT] = bLeft;
    m_a16_bNow[BUTTON_RIGHT] = bRight;
}

void NiInputGamePad::SaveState()
{
    memcpy(m_a16_bBefore, m_a16_bNow, sizeof(m_a16_bNow));
    memcpy(m_a8_iBefore, m_a8_iNow, sizeof(m_a8_iNow));
}

bool NiInputGamePad::GetControlValues(ui32x _uiControl, i32x &_riNow, i32x &_riBefore) const
{
    if (_uiControl < AXIS_COUNT)
    {
        _riNow = m_a8_iNow[_uiControl];
        _riBefore = m_a8_iBefore[_uiControl];
        return true;
    }
    // Control 12 is button index 4, BUTTON_L1.
    if (_uiControl < AXIS_COUNT + BUTTON_COUNT)
    {
        _riNow = m_a16_bNow[_uiControl - AXIS_COUNT] ? 1 : 0;
        _riBefore = m_a16_bBefore[_uiControl - AXIS_COUNT] ? 1 : 0;
        return true;
    }
    return false;
}

// No error code is kept, unlike keyboard and mouse; IsAcquired tells whether the first acquire
// worked.
NiInputDI8GamePad::NiInputDI8GamePad(NiDI8InputSystem *_pkSystem, IDirectInputDevice8 *_pkDevice,
                                     InputDeviceDesc *_pkDesc, i32x _iAxisLow, i32x _iAxisHigh)
    : NiInputGamePad(_pkSystem, _pkDevice, _pkDesc, _iAxisLow, _iAxisHigh)
{
    // A quarter of a stick's travel round its centre is dead; a pad that refuses stays
    // unacquired until the first update acquires it.
    if (!DI8_SUCCEEDED(m_pkDevice->SetProperty(DI8_PROP_DEADZONE, 2500)))
        m_pkSystem->Log("DI8GamePad> Warning - Set DeadZone failed!\n");
    else
        m_bAcquired = DI8_SUCCEEDED(m_pkDevice->Acquire());
}

ui32x NiInputDI8GamePad::Acquire()
{
    ui32x uiResult = NiInputGamePad::Acquire();
    // Overridden to keep IsAcquired in step when the device is acquired from outside Update.
    m_bAcquired = uiResult == NIIERR_OK;
    return uiResult;
}

ui32x NiInputDI8GamePad::Update()
{
    // Acquiring on every update brings a pad back once it is available again; acquiring one
    // already held is harmless in DirectInput.
    DI8_HRESULT h = m_pkDevice->Acquire();
    if (h == DI8_E_UNPLUGGED || h == DI8_E_INPUTLOST || h == DI8_E_NOTACQUIRED)
    {
        m_eStatus = LOST;
        m_bAcquired = false;
        return NIIERR_UNPLUGGED;
    }
    if (!DI8_SUCCEEDED(h))
        return NIIERR_DEVICEERROR;
    m_bAcquired = true;
    // Polling comes before the read because some devices deliver new data only when polled.
    if (!DI8_SUCCEEDED(m_pkDevice->Poll()))
        return NIIERR_DEVICEERROR;
    m_eStatus = READY;
    DI8_DEVICEOBJECTDATA a17_oRecords[17];
    ui32x uiCount = 17;
    if (!DI8_SUCCEEDED(m_pkDevice->GetDeviceData(a17_oRecords, &uiCount)))
        return NIIERR_OK; // the state stays as it was
    // Saved only after a successful read and before the records overwrite the current state.
    SaveState();
    // Engine buttons of actions 9-20.
    static const ui32x s_a12_uiButtons[] = {BUTTON_RUP, BUTTON_RDOWN, BUTTON_RLEFT, BUTTON_RRIGHT,
                                            BUTTON_L1,  BUTTON_R1,    BUTTON_START, BUTTON_SELECT,
                                            BUTTON_L2,  BUTTON_R2,    BUTTON_A,     BUTTON_B};
    // Records apply in order and the last one for a control wins, so a press and release in one
    // batch leaves no change.
    for (ui32x r = 0; r < uiCount; r++)
    {
        ui64x ulAction = a17_oRecords[r].m_ulAppData;
        i32x iValue = a17_oRecords[r].m_iData;
        // The record's application data is the action number: 0-7 axes, 8 the D-pad, then buttons
        // through the table. Action 13 is index 4, BUTTON_L1. The table needs an entry for each
        // number from 9 up to DEFAULT_ACTION_COUNT; higher numbers are ignored.
        if (ulAction < 8)
            m_a8_iNow[ulAction] = MapAxis((ui32x)ulAction, iValue);
        else if (ulAction == 8)
            SetDPad(iValue);
        else if (ulAction < NiDI8InputSystem::DEFAULT_ACTION_COUNT)
            m_a16_bNow[s_a12_uiButtons[ulAction - 9]] = iValue != 0;
    }
    return NIIERR_OK;
}
