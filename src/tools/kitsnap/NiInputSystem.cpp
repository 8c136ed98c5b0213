// Input system: creation, enumeration, devices, updates and action maps.
#include "tools/kitsnap/NiInputSystem.h"
#include <cstdarg>
#include <cstdio>

// Runs the engine's input on DirectInput 8. Create checks the parameter type, starts the system
// and enumerates: game pads are found, mapped and opened at once, while keyboards and mice are
// only described and get opened on request. Each update polls the open devices, which post records
// for mapped actions into a queue that the application drains. Records come from a growing pool
// that exists while an action map is set, and go back to it after use. The system owns the
// descriptions, the pool and one reference to each open device, and Shutdown releases them.
NiImplementRootRTTI(NiInputSystem);
NiImplementRTTI(NiDI8InputSystem, NiInputSystem);
// The creation parameters have a type chain of their own, separate from the systems' chain. A null
// base ends it, which is what stops the walk in IsKindOf. Being constinit, both objects are ready
// before any dynamic initialiser runs.
constinit const NiRTTI NiInputSystem::CreateParams::ms_RTTI("NiInputSystem::CreateParams", nullptr);
constinit const NiRTTI NiDI8InputSystem::DI8CreateParams::ms_RTTI("NiDI8InputSystem::DI8CreateParams",
                                                                   &NiInputSystem::CreateParams::ms_RTTI);

namespace
{
// One row of the default action table. A row's position is the action's number: it becomes the
// application data in EnumerateDevices and the index for GetActionName, so reordering rows
// renumbers the actions.
struct SDefaultAction
{
    ui32x m_uiSemantic;
    const char *m_szName;
};
const SDefaultAction s_a21_oDefaultActions[NiDI8InputSystem::DEFAULT_ACTION_COUNT] = {
    {0x09024204, "Stick 1 Horz"}, {0x09010202, "Stick 1 Vert"}, {0x09008201, "Stick 2 Horz"},
    {0x09018203, "Stick 2 Vert"}, {0xFF004201, "Stick 3 Horz"}, {0xFF004202, "Stick 3 Vert"},
    {0xFF004203, "Stick 4 Horz"}, {0xFF004204, "Stick 4 Vert"}, {0x09004601, "D-Pad (LUP/DOWN/LEFT/RIGHT)"},
    {0xFF004400, "R UP"},         {0xFF004401, "R DOWN"},       {0xFF004402, "R LEFT"},
    {0xFF004403, "R RIGHT"},      {0xFF004404, "L1"},           {0xFF004405, "R1"},
    {0xFF004406, "START"},        {0xFF004407, "SELECT"},       {0xFF004408, "L2"},
    {0xFF004409, "R2"},           {0xFF00440A, "A"},            {0xFF00440B, "B"},
};
// {C0619DE4-8481-4211-8829-B8F5E2CDEF93}
const DI8_GUID s_oDefaultFormat = {
    {0xE4, 0x9D, 0x61, 0xC0, 0x81, 0x84, 0x11, 0x42, 0x88, 0x29, 0xB8, 0xF5, 0xE2, 0xCD, 0xEF, 0x93}};

// Walks from a type up through its bases and compares addresses, so a derived type matches its
// base but not the reverse. A null start gives false.
bool IsKindOf(const NiRTTI *_pkRTTI, const NiRTTI *_pkWanted)
{
    for (; _pkRTTI; _pkRTTI = _pkRTTI->GetBaseRTTI())
        if (_pkRTTI == _pkWanted)
            return true;
    return false;
}

// DirectInput calls back a plain function, so the system travels as the context pointer and is
// cast back here. The same pointer type must be passed to the enumeration call.
i32x SemanticsCallback(const DI8_DEVICEINSTANCE *_pkInstance, IDirectInputDevice8 *_pkDevice, ui32x,
                       ui32x _uiRemaining, void *_pvContext)
{
    return static_cast<NiDI8InputSystem *>(_pvContext)->AddDefaultActionMappedDevice(_pkInstance, _pkDevice,
                                                                                     _uiRemaining);
}

i32x DevicesCallback(const DI8_DEVICEINSTANCE *_pkInstance, void *_pvContext)
{
    return static_cast<NiDI8InputSystem *>(_pvContext)->AddSystemDevice(_pkInstance);
}

struct SControlsContext
{
    InputDeviceDesc *m_pkDesc;
};
// Sorts one reported object into axis, hat or button by its type bits, testing axes first. Keys
// count as buttons but carry the key flag, which keeps them out of the control list. Objects of
// other types are passed over, and the enumeration goes on regardless.
i32x ControlsCallback(const DI8_DEVICEOBJECTINSTANCE *_pkObject, void *_pvContext)
{
    InputDeviceDesc *pkDesc = static_cast<SControlsContext *>(_pvContext)->m_pkDesc;
    if (_pkObject->m_uiType & DI8_OBJ_AXIS)
        pkDesc->AddControl(_pkObject->m_a260_cName, InputControlDesc::AXIS, _pkObject->m_uiType, false);
    else if (_pkObject->m_uiType & DI8_OBJ_POV)
        pkDesc->AddControl(_pkObject->m_a260_cName, InputControlDesc::POV, _pkObject->m_uiType, false);
    else if (_pkObject->m_uiType & (DI8_OBJ_BUTTON | DI8_OBJ_KEY))
        pkDesc->AddControl(_pkObject->m_a260_cName, InputControlDesc::BUTTON, _pkObject->m_uiType,
                           (_pkObject->m_uiType & DI8_OBJ_KEY) != 0);
    return DI8_ENUM_CONTINUE;
}
} // namespace

// Raises the counter first, then decides whether the control is also listed. A key therefore stays
// counted without an entry, and a duplicate has to take its count back: a second axis of the same
// name moves m_uiAxes from 1 to 2 and back to 1.
void InputDeviceDesc::AddControl(const char *_szName, InputControlDesc::EKind _eKind, ui32x _uiType, bool _bKey)
{
    if (_eKind == InputControlDesc::BUTTON)
        m_uiButtons++;
    else if (_eKind == InputControlDesc::AXIS)
        m_uiAxes++;
    else
        m_uiPOVs++;
    if (_bKey)
        return;
    ui32x uiFlags = _eKind == InputControlDesc::AXIS ? 0x12 : 0x11;
    for (const InputControlDesc &ro : m_aoControls)
        if (ro.m_szName == _szName && ro.m_eKind == _eKind && ro.m_uiFlags == uiFlags)
        {
            // The same control listed twice counts once.
            if (_eKind == InputControlDesc::BUTTON)
                m_uiButtons--;
            else if (_eKind == InputControlDesc::AXIS)
                m_uiAxes--;
            else
                m_uiPOVs--;
            return;
        }
    InputControlDesc o;
    // The index is the position in the list, taken before the push: the first control gets 0. Keys
    // do not use up indices.
    o.m_uiIndex = (ui32x)m_aoControls.size();
    o.m_szName = _szName;
    o.m_eKind = _eKind;
    o.m_uiFlags = uiFlags;
    o.m_uiType = _uiType;
    m_aoControls.push_back(o);
}

// ---- NiInputSystem ----

NiInputSystem *NiInputSystem::Create(CreateParams *_pkParams)
{
    // The type is proved here because Initialize casts the parameters down to the DirectInput 8
    // form to read the handles and names.
    if (!_pkParams || !IsKindOf(_pkParams->GetRTTI(), &NiDI8InputSystem::DI8CreateParams::ms_RTTI))
        return nullptr;
    NiDI8InputSystem *pkSystem = new NiDI8InputSystem;
    // This reference passes to the caller on success. On failure it is dropped again, and the
    // destructor's Shutdown cleans up whatever Initialize had already made.
    pkSystem->AddReference();
    if (pkSystem->Initialize(_pkParams) != NIIERR_OK)
    {
        pkSystem->DropReference();
        return nullptr;
    }
    // The enumeration's answer is kept in the enumeration-done flag.
    pkSystem->EnumerateDevices();
    return pkSystem;
}

// Dispatches by kind to the virtual open methods, so a derived system changes the result by
// overriding those. Port and slot matter only for game pads.
NiInputDevice *NiInputSystem::OpenDevice(ui32x _uiKind, ui32x _uiPort, ui32x _uiSlot)
{
    switch (_uiKind)
    {
    case InputDeviceDesc::NIID_KEYBOARD:
        return OpenKeyboard();
    case InputDeviceDesc::NIID_MOUSE:
        return OpenMouse();
    case InputDeviceDesc::NIID_GAMEPAD:
        return OpenGamePad(_uiPort, _uiSlot);
    default:
        m_uiLastError = NIIERR_DEVICEERROR;
        return nullptr;
    }
}

NiInputDevice *NiInputSystem::OpenDeviceByDesc(InputDeviceDesc *_pkDesc)
{
    return _pkDesc ? OpenGamePad(_pkDesc->m_uiPort, _pkDesc->m_uiSlot) : nullptr;
}

// The base versions of the three open methods refuse with NIIERR_NOTSUPPORTED; a derived system
// overrides the kinds it can supply.
NiInputGamePad *NiInputSystem::OpenGamePad(ui32x, ui32x)
{
    m_uiLastError = NIIERR_NOTSUPPORTED;
    return nullptr;
}

NiInputMouse *NiInputSystem::OpenMouse()
{
    m_uiLastError = NIIERR_NOTSUPPORTED;
    return nullptr;
}

NiInputKeyboard *NiInputSystem::OpenKeyboard()
{
    m_uiLastError = NIIERR_NOTSUPPORTED;
    return nullptr;
}

// Does nothing when a pool exists, so Initialize and a later SetActionMap may both call it without
// losing queued records. Each record goes into two lists: m_apkPoolBlocks owns it, m_apkPool marks
// it as free.
void NiInputSystem::CreatePool()
{
    if (m_uiPoolSize == 0)
    {
        for (ui32x i = 0; i < 8; i++)
        {
            m_apkPoolBlocks.push_back(new InputActionData);
            m_apkPool.push_back(m_apkPoolBlocks.back());
        }
        m_uiPoolSize = 8;
    }
}

void NiInputSystem::DeletePool()
{
    // Deleting through the block list reaches every record, whether free, queued or popped by a
    // caller. Pointers obtained from PopActionData are therefore dead after this.
    for (InputActionData *pk : m_apkPoolBlocks)
        delete pk;
    m_apkPoolBlocks.clear();
    m_apkPool.clear();
    m_kActionData.clear();
    m_uiPoolSize = 0;
}

void NiInputSystem::PostActionData(const InputAction &_rkAction, ui32x _uiDeviceID, i32x _iValue)
{
    // Without a pool there is no action map, and the action is dropped silently.
    if (m_uiPoolSize == 0)
        return;
    if (m_apkPool.empty())
    {
        // The pool doubles when it runs dry.
        for (ui32x i = 0; i < m_uiPoolSize; i++)
        {
            // Adds as many records as the pool already has: with 8 all in use, 8 more are made and
            // the size becomes 16. Existing records stay where they are, so pointers held
            // elsewhere remain good.
            m_apkPoolBlocks.push_back(new InputActionData);
            m_apkPool.push_back(m_apkPoolBlocks.back());
        }
        m_uiPoolSize *= 2;
    }
    InputActionData *pk = m_apkPool.back();
    m_apkPool.pop_back();
    pk->m_uiAppValue = _rkAction.m_uiAppValue;
    pk->m_uiDeviceID = _uiDeviceID;
    pk->m_iValue = _iValue;
    // Incremented before use, so the first record gets 1. DeletePool leaves the counter alone, so
    // numbering carries on across changes of action map.
    pk->m_uiSequence = ++m_uiSequence;
    pk->m_pvContext = _rkAction.m_pvContext;
    m_kActionData.push_back(pk);
}

InputActionData *NiInputSystem::PopActionData()
{
    if (m_kActionData.empty())
        return nullptr;
    InputActionData *pk = m_kActionData.front();
    m_kActionData.pop_front();
    return pk;
}

// Starts a walk over the queue without removing anything. The position is kept in the system, so
// there can be one walk at a time, and this has to be called before NextActionData.
InputActionData *NiInputSystem::FirstActionData()
{
    m_kActionIter = m_kActionData.begin();
    return m_kActionIter == m_kActionData.end() ? nullptr : *m_kActionIter;
}

InputActionData *NiInputSystem::NextActionData()
{
    // The end is tested before the increment because stepping past the end of a list is undefined.
    // Once the walk is over, further calls keep returning null.
    if (m_kActionIter == m_kActionData.end() || ++m_kActionIter == m_kActionData.end())
        return nullptr;
    return *m_kActionIter;
}

// Meant for records taken with PopActionData, each given back once. A record released twice would
// stand in the free list twice, and two later posts would then write to the same memory.
void NiInputSystem::ReleaseActionData(InputActionData *_pkData)
{
    if (_pkData)
        m_apkPool.push_back(_pkData);
}

void NiInputSystem::ReleaseAllActionData()
{
    for (InputActionData *pk : m_kActionData)
        m_apkPool.push_back(pk);
    m_kActionData.clear();
    // Clearing the list invalidates the walk's position, so it is set to the end and
    // NextActionData answers null until a new walk starts.
    m_kActionIter = m_kActionData.end();
}

// Takes ownership: RemoveDeviceDesc and Shutdown delete the description. The answer is the new
// number of descriptions, not an index, so the first one added returns 1.
ui32x NiInputSystem::AddDeviceDesc(InputDeviceDesc *_pkDesc)
{
    m_kDescs.push_back(_pkDesc);
    return (ui32x)m_kDescs.size();
}

bool NiInputSystem::RemoveDeviceDesc(ui32x _uiPort, ui32x _uiSlot)
{
    for (auto it = m_kDescs.begin(); it != m_kDescs.end(); ++it)
        if ((*it)->m_uiPort == _uiPort && (*it)->m_uiSlot == _uiSlot)
        {
            delete *it;
            m_kDescs.erase(it);
            // Erasing may have removed the entry the walk stood on, so any walk in progress is
            // ended.
            m_kDescIter = m_kDescs.end();
            return true;
        }
    return false;
}

InputDeviceDesc *NiInputSystem::FirstDeviceDesc()
{
    m_kDescIter = m_kDescs.begin();
    return m_kDescIter == m_kDescs.end() ? nullptr : *m_kDescIter;
}

InputDeviceDesc *NiInputSystem::NextDeviceDesc()
{
    if (m_kDescIter == m_kDescs.end() || ++m_kDescIter == m_kDescs.end())
        return nullptr;
    return *m_kDescIter;
}

InputDeviceDesc *NiInputSystem::FindDeviceDesc(ui32x _uiPort, ui32x _uiSlot)
{
    for (InputDeviceDesc *pk : m_kDescs)
        if (pk->m_uiPort == _uiPort && pk->m_uiSlot == _uiSlot)
            return pk;
    return nullptr;
}

// ---- NiDI8InputSystem ----

NiDI8InputSystem::~NiDI8InputSystem()
{
    Shutdown();
}

void NiDI8InputSystem::Log(const char *_szFormat, ...)
{
    // Diagnostics only: formatted as the engine does and shown nowhere in this program.
    char a2048_cLine[2048];
    va_list oArgs;
    va_start(oArgs, _szFormat);
    // Longer lines are cut to 2047 characters plus the terminator.
    vsnprintf(a2048_cLine, sizeof(a2048_cLine), _szFormat, oArgs);
    va_end(oArgs);
    m_aszLog.push_back(a2048_cLine);
    if (m_aszLog.size() > 256)
        m_aszLog.erase(m_aszLog.begin());
}

// The pointer belongs to the system's own string and lasts only as long as that string is
// unchanged. Numbers from 21 up give null.
const char *NiDI8InputSystem::GetActionName(ui32x _uiAction) const
{
    return _uiAction < DEFAULT_ACTION_COUNT ? m_aszActionNames[_uiAction].c_str() : nullptr;
}

ui32x NiDI8InputSystem::Initialize(CreateParams *_pkParams)
{
    if (!_pkParams)
        return m_uiLastError = NIIERR_INVALIDPARAMS;
    m_pkRenderer = _pkParams->m_pkRenderer;
    m_pkRendererLink = _pkParams->m_pkRendererLink;
    m_uiKeyboardFlags = _pkParams->m_uiKeyboardFlags;
    m_uiMouseFlags = _pkParams->m_uiMouseFlags;
    m_iAxisLow = _pkParams->m_iAxisLow;
    m_iAxisHigh = _pkParams->m_iAxisHigh;
    // The map is borrowed: the system keeps the pointer and does not delete it, so the map must
    // live until it is replaced or the system shuts down.
    m_pkActionMap = _pkParams->m_pkActionMap;
    if (m_pkActionMap)
    {
        m_bActionMapMode = true;
        CreatePool();
    }
    if (IsKindOf(_pkParams->GetRTTI(), &DI8CreateParams::ms_RTTI))
    {
        DI8CreateParams *pkParams = static_cast<DI8CreateParams *>(_pkParams);
        m_hInstance = pkParams->m_hInstance;
        m_hWindow = pkParams->m_hWindow;
        // Names are copied into the system's strings, so the caller's array need not outlive this
        // call. A null entry takes the default name from the table.
        for (ui32x i = 0; i < DEFAULT_ACTION_COUNT; i++)
            m_aszActionNames[i] = pkParams->m_apcActionNames[i] ? pkParams->m_apcActionNames[i]
                                                                : s_a21_oDefaultActions[i].m_szName;
    }
    // The handles are filled in only by the DirectInput 8 form, so parameters of the base type
    // also end here.
    if (!m_hInstance || !m_hWindow)
        return m_uiLastError = NIIERR_INVALIDPARAMS;
    if (!DI8_SUCCEEDED(DirectInput8Create(m_hInstance, DI8_VERSION, &m_pkDirectInput)))
        return m_uiLastError = NIIERR_DINPUT8_CREATIONFAILED;
    return m_uiLastError = NIIERR_OK;
}

ui32x NiDI8InputSystem::EnumerateDevices()
{
    if (m_bEnumerated)
        return m_uiLastError = NIIERR_ENUM_COMPLETE;
    if (!m_pkDirectInput)
        return m_uiLastError = NIIERR_INVALIDPARAMS;

    // The default action format.
    for (ui32x i = 0; i < DEFAULT_ACTION_COUNT; i++)
    {
        m_akActions[i] = DI8_ACTION();
        m_akActions[i].m_ulAppData = i;
        m_akActions[i].m_uiSemantic = s_a21_oDefaultActions[i].m_uiSemantic;
        // The format points into m_aszActionNames and m_akActions instead of copying them. Both
        // must stay unchanged while the format is in use, which includes later calls to
        // ConfigureDevices.
        m_akActions[i].m_szActionName = m_aszActionNames[i].c_str();
    }
    m_kActionFormat = DI8_ACTIONFORMAT();
    // Four bytes of device data per action: 21 * 4 = 84.
    m_kActionFormat.m_uiDataSize = DEFAULT_ACTION_COUNT * 4;
    m_kActionFormat.m_uiNumActions = DEFAULT_ACTION_COUNT;
    m_kActionFormat.m_poActions = m_akActions;
    m_kActionFormat.m_oActionMap = s_oDefaultFormat;
    m_kActionFormat.m_uiGenre = 0x09000000;
    m_kActionFormat.m_uiBufferSize = DEFAULT_ACTION_COUNT;
    m_kActionFormat.m_iAxisMin = m_iAxisLow;
    m_kActionFormat.m_iAxisMax = m_iAxisHigh;
    snprintf(m_kActionFormat.m_a260_cActionMap, sizeof(m_kActionFormat.m_a260_cActionMap), "NiInput Default");

    // The first pass finds and opens game pads, the second describes keyboards and mice. Both
    // results are stored before they are tested, so a failure of the first does not skip the
    // second.
    bool bSemantics =
        DI8_SUCCEEDED(m_pkDirectInput->EnumDevicesBySemantics(nullptr, &m_kActionFormat, &SemanticsCallback, this));
    bool bDevices = DI8_SUCCEEDED(m_pkDirectInput->EnumDevices(DI8_DEVTYPE_OTHER, &DevicesCallback, this));
    if (!bSemantics || !bDevices)
        return m_uiLastError = NIIERR_DINPUT8_CREATIONFAILED;
    // Set only when both passes succeed. After a failure, the devices already added stay, and the
    // call may be repeated.
    m_bEnumerated = true;
    return m_uiLastError = NIIERR_OK;
}

// Handles one device of the semantics pass: filters by type, finds a free port, maps and acquires
// the device, then describes and opens it as a pad. Every path answers "continue", so a rejected
// or failing device does not keep the others from being seen.
i32x NiDI8InputSystem::AddDefaultActionMappedDevice(const DI8_DEVICEINSTANCE *_pkInstance,
                                                    IDirectInputDevice8 *_pkDevice, ui32x _uiRemaining)
{
    Log("EDBSCB> Devices Remaining: %2d\n", (i32x)_uiRemaining);
    Log("AddDefaultActionMappedDevice> %s\n", _pkInstance->m_a260_cInstanceName);
    switch (_pkInstance->m_eType)
    {
    case DI8_DEVTYPE_KEYBOARD:
    case DI8_DEVTYPE_MOUSE:
    case DI8_DEVTYPE_SCREENPOINTER:
        Log("AddDefaultActionMappedDevice> Does not use Keyboard or Mouse - REJECTING DEVICE!\n");
        return DI8_ENUM_CONTINUE;
    case DI8_DEVTYPE_JOYSTICK:
    case DI8_DEVTYPE_GAMEPAD:
    case DI8_DEVTYPE_DRIVING:
    case DI8_DEVTYPE_FLIGHT:
    case DI8_DEVTYPE_1STPERSON:
    case DI8_DEVTYPE_SUPPLEMENTAL:
        break;
    default:
        Log("AddDefaultActionMappedDevice> Not a gampad - REJECTING DEVICE!\n");
        return DI8_ENUM_CONTINUE;
    }
    // The first empty place becomes the pad's port: with places 0 and 1 taken, the new pad gets
    // port 2.
    ui32x uiSlot = 0;
    while (uiSlot < MAX_GAMEPADS && m_apkGamePads[uiSlot])
        uiSlot++;
    if (uiSlot >= MAX_GAMEPADS)
    {
        m_uiLastError = NIIERR_ALLPORTSTAKEN;
        return DI8_ENUM_CONTINUE;
    }
    // BuildActionMap fills the shared format with this device's mapping, and SetActionMap then
    // applies it. The format is overwritten for each device, so the two calls must stay together
    // and in this order.
    DI8_HRESULT h = _pkDevice->BuildActionMap(&m_kActionFormat, nullptr);
    if (!DI8_SUCCEEDED(h))
    {
        Log("BuildActionMap> Failed - 0x%08x!\n", (ui32x)h);
        m_uiLastError = NIIERR_MAPPINGFAILED;
        return DI8_ENUM_CONTINUE;
    }
    h = _pkDevice->SetActionMap(&m_kActionFormat, nullptr);
    if (!DI8_SUCCEEDED(h))
    {
        Log("SetActionMap> Failed - 0x%08x!\n", (ui32x)h);
        m_uiLastError = NIIERR_MAPPINGFAILED;
        return DI8_ENUM_CONTINUE;
    }
    // Comes after SetActionMap because DirectInput refuses a new action map or data format on an
    // acquired device.
    _pkDevice->Acquire();

    InputDeviceDesc *pkDesc = new InputDeviceDesc;
    pkDesc->m_eKind = InputDeviceDesc::NIID_GAMEPAD;
    pkDesc->m_uiPort = uiSlot;
    pkDesc->m_uiSlot = 0;
    pkDesc->m_szProductName = _pkInstance->m_a260_cProductName;
    pkDesc->m_szInstanceName = _pkInstance->m_a260_cInstanceName;
    pkDesc->m_oInstance = _pkInstance->m_oInstance;
    EnumerateControls(pkDesc, _pkDevice);
    // Compared before AddDeviceDesc; once listed, the new description would match itself.
    for (InputDeviceDesc *pk : m_kDescs)
        if (pk->m_oInstance == pkDesc->m_oInstance)
        {
            // Already known: no second pad for it.
            delete pkDesc;
            return DI8_ENUM_CONTINUE;
        }
    AddDeviceDesc(pkDesc);
    NiInputDI8GamePad *pkPad = new NiInputDI8GamePad(this, _pkDevice, pkDesc, m_iAxisLow, m_iAxisHigh);
    // This reference belongs to the port array, and CloseDevice or Shutdown drops it.
    pkPad->AddReference();
    m_apkGamePads[uiSlot] = pkPad;
    pkDesc->m_bOpen = true;
    // A map given at creation is applied as each pad appears. Failures show in the status of the
    // single actions, not in the enumeration's result.
    if (m_pkActionMap)
        MapActions(pkPad, InputAction::GAMEPAD);
    return DI8_ENUM_CONTINUE;
}

// Describes a keyboard or mouse without opening it. The device is created just to list its
// controls and released at the end; OpenSystemDevice creates it anew from the stored instance
// identifier. Screen pointers count as mice, and other types are released without a description.
i32x NiDI8InputSystem::AddSystemDevice(const DI8_DEVICEINSTANCE *_pkInstance)
{
    IDirectInputDevice8 *pkDevice = nullptr;
    if (!DI8_SUCCEEDED(m_pkDirectInput->CreateDevice(_pkInstance->m_oInstance, &pkDevice)))
        return DI8_ENUM_CONTINUE;
    InputDeviceDesc::EKind eKind = InputDeviceDesc::NIID_NONE;
    if (_pkInstance->m_eType == DI8_DEVTYPE_KEYBOARD)
    {
        eKind = InputDeviceDesc::NIID_KEYBOARD;
        if (_pkInstance->m_bSystemDevice)
            Log("SYSTEM KEYBOARD FOUND.\n");
    }
    else if (_pkInstance->m_eType == DI8_DEVTYPE_MOUSE || _pkInstance->m_eType == DI8_DEVTYPE_SCREENPOINTER)
    {
        eKind = InputDeviceDesc::NIID_MOUSE;
        if (_pkInstance->m_bSystemDevice)
            Log("SYSTEM MOUSE FOUND.\n");
    }
    if (eKind != InputDeviceDesc::NIID_NONE)
    {
        InputDeviceDesc *pkDesc = new InputDeviceDesc;
        pkDesc->m_eKind = eKind;
        pkDesc->m_szProductName = _pkInstance->m_a260_cProductName;
        pkDesc->m_szInstanceName = _pkInstance->m_a260_cInstanceName;
        pkDesc->m_oInstance = _pkInstance->m_oInstance;
        EnumerateControls(pkDesc, pkDevice);
        AddDeviceDesc(pkDesc);
    }
    pkDevice->Release();
    return DI8_ENUM_CONTINUE;
}

ui32x NiDI8InputSystem::EnumerateControls(InputDeviceDesc *_pkDesc, IDirectInputDevice8 *_pkDevice)
{
    if (!_pkDesc || !_pkDevice)
        return NIIERR_INVALIDPARAMS;
    // The context may live on the stack because EnumObjects makes all its callbacks before it
    // returns.
    SControlsContext oContext = {_pkDesc};
    return DI8_SUCCEEDED(_pkDevice->EnumObjects(&ControlsCallback, &oContext)) ? NIIERR_OK : NIIERR_DEVICEERROR;
}

// Reading the answer uses it up: after one NIIERR_OK the flag is cleared, and further calls give
// NIIERR_ENUM_NOTCOMPLETE until EnumerateDevices succeeds again.
ui32x NiDI8InputSystem::CheckEnumerationStatus()
{
    if (!m_bEnumerated)
        return NIIERR_ENUM_NOTCOMPLETE;
    m_bEnumerated = false;
    return NIIERR_OK;
}

NiInputDevice *NiDI8InputSystem::OpenDeviceByDesc(InputDeviceDesc *_pkDesc)
{
    return NiInputSystem::OpenDeviceByDesc(_pkDesc);
}

// Finds a pad that enumeration has already opened; it creates none. A port of 8 or more means
// "any" and gives the first pad present. No reference is added for the caller.
NiInputGamePad *NiDI8InputSystem::OpenGamePad(ui32x _uiPort, ui32x)
{
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk && (pk->GetPort() == _uiPort || _uiPort >= MAX_GAMEPADS))
            return pk;
    m_uiLastError = NIIERR_NODEVICE;
    return nullptr;
}

// Shared by keyboard and mouse. An open device is returned as it is; otherwise the first
// description of the kind is used, and if its creation fails no further one is tried. The slot
// holds the reference, so the caller gets a borrowed pointer.
template <class TDevice, class TSlot>
TSlot *NiDI8InputSystem::OpenSystemDevice(TSlot *&_rpkSlot, InputDeviceDesc::EKind _eKind, ui32x _uiFlags,
                                          ui32x _uiDeviceBit)
{
    if (_rpkSlot)
        return _rpkSlot;
    for (InputDeviceDesc *pkDesc : m_kDescs)
    {
        if (pkDesc->m_eKind != _eKind)
            continue;
        IDirectInputDevice8 *pkDevice = nullptr;
        if (!m_pkDirectInput || !DI8_SUCCEEDED(m_pkDirectInput->CreateDevice(pkDesc->m_oInstance, &pkDevice)))
        {
            m_uiLastError = NIIERR_DEVICECREATIONFAILED;
            return nullptr;
        }
        TDevice *pk = new TDevice(this, pkDevice, pkDesc, _uiFlags, m_hWindow);
        // Gives up the local reference, so the device class must have taken its own in its
        // constructor.
        pkDevice->Release();
        pk->AddReference();
        _rpkSlot = pk;
        pkDesc->m_bOpen = true;
        // A device that reports an error is still kept and returned, so callers should look at
        // GetLastError too.
        m_uiLastError = pk->GetError();
        if (m_pkActionMap)
            MapActions(pk, _uiDeviceBit);
        return pk;
    }
    m_uiLastError = NIIERR_NODEVICE;
    return nullptr;
}

NiInputMouse *NiDI8InputSystem::OpenMouse()
{
    return OpenSystemDevice<NiInputDI8Mouse>(m_pkMouse, InputDeviceDesc::NIID_MOUSE, m_uiMouseFlags, InputAction::MOUSE);
}

NiInputKeyboard *NiDI8InputSystem::OpenKeyboard()
{
    return OpenSystemDevice<NiInputDI8Keyboard>(m_pkKeyboard, InputDeviceDesc::NIID_KEYBOARD, m_uiKeyboardFlags,
                                                InputAction::KEYBOARD);
}

ui32x NiDI8InputSystem::CloseDevice(NiInputDevice *_pkDevice)
{
    if (!_pkDevice)
        return NIIERR_INVALIDPARAMS;
    // Takes the slot itself by reference, so the member is nulled and not a copy. It is generic
    // because the slots have different pointer types. The description is marked before the drop,
    // which may destroy the device it is reached through.
    auto Close = [](auto *&_rpk) {
        if (_rpk->GetDesc())
            _rpk->GetDesc()->m_bOpen = false;
        _rpk->DropReference();
        _rpk = nullptr;
    };
    if (_pkDevice == m_pkKeyboard)
        Close(m_pkKeyboard);
    else if (_pkDevice == m_pkMouse)
        Close(m_pkMouse);
    else
    {
        for (NiInputGamePad *&rpk : m_apkGamePads)
            if (rpk == _pkDevice)
            {
                Close(rpk);
                return NIIERR_OK;
            }
        return NIIERR_NODEVICE;
    }
    return NIIERR_OK;
}

// Updates every open device even when an earlier one is lost, then reports one combined result.
// The keyboard goes first so that the mouse's update already sees this frame's modifiers; if the
// keyboard is lost, the mouse keeps its previous ones.
ui32x NiDI8InputSystem::Update(bool _bActionMap)
{
    m_uiLastError = NIIERR_OK;
    bool bLost = false;
    if (m_pkKeyboard)
    {
        ui32x uiResult = _bActionMap ? m_pkKeyboard->UpdateActionMap() : m_pkKeyboard->Update();
        if (uiResult == NIIERR_DEVICELOST)
            bLost = true;
        else if (m_pkMouse)
        {
            // The mouse carries the keyboard's modifiers for clicks with keys held.
            ui32x uiKeys = m_pkKeyboard->GetModifiers();
            // The low eight modifier bits move up one byte, for example 0x05 to 0x0500. The caps
            // lock state goes to 0x10000, outside that byte.
            ui32x uiModifiers = (uiKeys & 0xFF) << 8;
            if (uiKeys & NiInputKeyboard::MOD_CAPS_LOCK)
                uiModifiers |= 0x100;
            if (m_pkKeyboard->GetCapsLock())
                uiModifiers |= 0x10000;
            m_pkMouse->SetModifiers(uiModifiers);
        }
    }
    if (m_pkMouse)
    {
        ui32x uiResult = _bActionMap ? m_pkMouse->UpdateActionMap() : m_pkMouse->Update();
        if (uiResult == NIIERR_DEVICELOST)
            bLost = true;
        else if (uiResult == NIIERR_READFAILED)
            m_uiLastError = NIIERR_READFAILED;
    }
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk)
        {
            ui32x uiResult = _bActionMap ? pk->UpdateActionMap() : pk->Update();
            if (uiResult == NIIERR_DEVICELOST || uiResult == NIIERR_UNPLUGGED)
                bLost = true;
        }
    // A lost device outranks a failed mouse read, since the caller has to react with
    // ReacquireDevices.
    if (bLost)
        m_uiLastError = NIIERR_DEVICELOST;
    return m_uiLastError;
}

ui32x NiDI8InputSystem::UpdateAllDevices()
{
    return Update(false);
}

ui32x NiDI8InputSystem::UpdateActionMap()
{
    return Update(true);
}

// Turns each action's semantic into a control number on one device and registers it there. It runs
// once per device over the same map, so the statuses build up across devices. One bad action does
// not stop the rest, and the answer is the last failure met.
ui32x NiDI8InputSystem::MapActions(NiInputDevice *_pkDevice, ui32x _uiDeviceBit)
{
    if (!m_pkActionMap)
        return NIIERR_NOACTIONMAP;
    ui32x uiResult = NIIERR_OK;
    for (InputAction &rkAction : m_pkActionMap->m_aoActions)
    {
        ui32x uiSemantic = rkAction.m_uiSemantic;
        if (!(uiSemantic & _uiDeviceBit))
        {
            // Only untouched actions are marked, so a result from another device is not
            // overwritten. An action marked here can still become MAPPED when its own device is
            // handled.
            if (rkAction.m_uiStatus == 0)
                rkAction.m_uiStatus = InputAction::NOT_APPLICABLE;
            continue;
        }
        bool bControl = false;
        ui32x uiControl = 0;
        if (_uiDeviceBit == InputAction::KEYBOARD)
        {
            if ((uiSemantic & 0x20010000) == 0x20010000)
            {
                // Modifier groups are not keys.
                if (rkAction.m_uiStatus != InputAction::MAPPED)
                    rkAction.m_uiStatus = InputAction::NOT_APPLICABLE;
                continue;
            }
            // The low 16 bits are the key number: a semantic ending in 001E gives 0x1E. Zero and
            // numbers from KEY_COUNT up are refused.
            uiControl = uiSemantic & 0xFFFF;
            bControl = uiControl > 0 && uiControl < NiInputKeyboard::KEY_COUNT;
        }
        else if (_uiDeviceBit == InputAction::MOUSE)
        {
            // Three axes become controls 0 to 2 and eight buttons follow as 3 to 10: 0x40000002
            // gives 1, and 0x40001002 gives 3 + 2 = 5.
            if (uiSemantic >= 0x40000001 && uiSemantic <= 0x40000003)
                bControl = true, uiControl = uiSemantic - 0x40000001;
            else if (uiSemantic >= 0x40001000 && uiSemantic <= 0x40001007)
                bControl = true, uiControl = 3 + (uiSemantic - 0x40001000);
        }
        else
        {
            // Eight axis semantics become controls 0 to 7, and sixteen button semantics start at
            // AXIS_COUNT: 0x10000103 gives AXIS_COUNT + 3.
            if (uiSemantic >= 0x10000001 && uiSemantic <= 0x10000008)
                bControl = true, uiControl = uiSemantic - 0x10000001;
            else if (uiSemantic >= 0x10000100 && uiSemantic <= 0x1000010F)
                bControl = true, uiControl = NiInputGamePad::AXIS_COUNT + (uiSemantic - 0x10000100);
        }
        if (!bControl)
        {
            rkAction.m_uiStatus = InputAction::MAPPING_FAILED;
            uiResult = _uiDeviceBit == InputAction::KEYBOARD ? NIIERR_KEYBOARD_MAPFAILED
                       : _uiDeviceBit == InputAction::MOUSE  ? NIIERR_MOUSE_MAPFAILED
                                                             : NIIERR_GAMEPAD_MAPFAILED;
            continue;
        }
        // Set before AddAction, which receives the action itself and so can read the control
        // number from it.
        rkAction.m_uiControl = uiControl;
        if (_pkDevice->AddAction(&rkAction) != NIIERR_OK)
        {
            rkAction.m_uiStatus = InputAction::MAPPING_FAILED;
            uiResult = NIIERR_ACTIONALREADYMAPPED;
            continue;
        }
        rkAction.m_uiStatus = InputAction::MAPPED;
    }
    return uiResult;
}

// Replaces the map on all open devices. The finished answer is NIIERR_MAPPINGFINISHED, not
// NIIERR_OK, even if some actions failed; NIIERR_OK is returned when a null map switches mapping
// off. Devices opened later are mapped as they open.
ui32x NiDI8InputSystem::SetActionMap(InputActionMap *_pkMap)
{
    // The devices let go of the old map's actions before the pointer changes, so the caller can
    // free the old map afterwards.
    if (m_pkKeyboard)
        m_pkKeyboard->ClearActions();
    if (m_pkMouse)
        m_pkMouse->ClearActions();
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk)
            pk->ClearActions();
    m_pkActionMap = _pkMap;
    if (!_pkMap)
    {
        m_bActionMapMode = false;
        // Also discards records still waiting in the queue.
        DeletePool();
        return m_uiLastError = NIIERR_OK;
    }
    m_bActionMapMode = true;
    CreatePool();
    // Statuses left from an earlier use of the map would otherwise survive, because MapActions and
    // the last pass below mark only actions that are still 0.
    for (InputAction &rk : _pkMap->m_aoActions)
        rk.m_uiStatus = 0;
    m_uiLastMappingError = NIIERR_OK;
    // Keeps the first failure among the devices; later ones do not replace it.
    auto Keep = [this](ui32x _uiResult) {
        if (_uiResult != NIIERR_OK && m_uiLastMappingError == NIIERR_OK)
            m_uiLastMappingError = _uiResult;
    };
    if (m_pkKeyboard)
        Keep(MapActions(m_pkKeyboard, InputAction::KEYBOARD));
    if (m_pkMouse)
        Keep(MapActions(m_pkMouse, InputAction::MOUSE));
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk)
            Keep(MapActions(pk, InputAction::GAMEPAD));
    // Catches actions that no device looked at, which happens when no device is open.
    for (InputAction &rk : _pkMap->m_aoActions)
        if (rk.m_uiStatus == 0)
            rk.m_uiStatus = InputAction::NOT_APPLICABLE;
    return m_uiLastError = NIIERR_MAPPINGFINISHED;
}

// Tries every open device even after one has failed, so a missing pad does not keep the keyboard
// and mouse from coming back.
ui32x NiDI8InputSystem::ReacquireDevices()
{
    bool bLost = false;
    if (m_pkKeyboard && m_pkKeyboard->Acquire() != NIIERR_OK)
        bLost = true;
    if (m_pkMouse && m_pkMouse->Acquire() != NIIERR_OK)
        bLost = true;
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk && pk->Acquire() != NIIERR_OK)
            bLost = true;
    return m_uiLastError = bLost ? NIIERR_DEVICELOST : NIIERR_OK;
}

ui32x NiDI8InputSystem::ConfigureDevices()
{
    if (!m_pkDirectInput)
        return m_uiLastError = NIIERR_INVALIDPARAMS;
    // The dialog runs in a window: a full-screen picture steps down to 640 x 480 for it.
    ui32x uiWidth = 0, uiHeight = 0;
    bool bFullScreen = m_pkRendererLink && m_pkRendererLink->IsFullScreen();
    if (bFullScreen)
    {
        // The size must be read before the switch, since it is needed to restore the picture
        // afterwards.
        m_pkRendererLink->GetSize(uiWidth, uiHeight);
        m_pkRendererLink->Recreate(640, 480, false);
    }
    DI8_HRESULT h = m_pkDirectInput->ConfigureDevices(&m_kActionFormat, m_hWindow);
    // Done before the result is checked, so a failed or cancelled dialog also returns to full
    // screen.
    if (bFullScreen)
        m_pkRendererLink->Recreate(uiWidth, uiHeight, true);
    if (!DI8_SUCCEEDED(h))
        return m_uiLastError = NIIERR_DEVICEERROR;
    for (NiInputGamePad *pk : m_apkGamePads)
        if (pk && pk->GetDIDevice())
        {
            IDirectInputDevice8 *pkDevice = pk->GetDIDevice();
            // An acquired device does not accept a new action map, so each pad is released first;
            // ReacquireDevices takes them all back after the loop.
            pkDevice->Unacquire();
            if (!DI8_SUCCEEDED(pkDevice->BuildActionMap(&m_kActionFormat, nullptr)) ||
                !DI8_SUCCEEDED(pkDevice->SetActionMap(&m_kActionFormat, nullptr)))
                Log("SetActionMap> Failed - 0x%08x!\n", (ui32x)NIIERR_MAPPINGFAILED);
        }
    ReacquireDevices();
    // The update resets the last error, so its result replaces that of ReacquireDevices.
    return UpdateAllDevices();
}

// Devices go before descriptions because they were built with pointers to them, and DirectInput is
// released after both. Each pointer is nulled or list cleared, so a second call finds nothing to
// release.
ui32x NiDI8InputSystem::Shutdown()
{
    if (m_pkKeyboard)
        m_pkKeyboard->DropReference(), m_pkKeyboard = nullptr;
    if (m_pkMouse)
        m_pkMouse->DropReference(), m_pkMouse = nullptr;
    for (NiInputGamePad *&rpk : m_apkGamePads)
        if (rpk)
            rpk->DropReference(), rpk = nullptr;
    for (InputDeviceDesc *pk : m_kDescs)
        delete pk;
    m_kDescs.clear();
    m_kDescIter = m_kDescs.end();
    if (m_pkDirectInput)
        m_pkDirectInput->Release(), m_pkDirectInput = nullptr;
    DeletePool();
    m_pkActionMap = nullptr;
    return NIIERR_OK;
}
