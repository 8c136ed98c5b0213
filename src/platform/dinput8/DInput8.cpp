// DirectInput 8 stand-in over the machine's devices: headless ones that tests drive, or SDL2's.
#include "platform/dinput8/DInput8_Internal.h"
#include <algorithm>
#include <cstdio>

namespace
{
// Answers DirectInput 8 calls from one process-wide machine record holding the key bytes, the
// keyboard, the mouse, the attached pads and the failure switches. Tests write to that record
// through the DI8Test functions, or SDL fills it. CDirectInput lists the devices and creates
// CDevice objects, which keep an id and look the device up again on each use, so unplugging shows
// at the next call. A device is given a data format or an action map first, then acquired, polled
// and read; events wait in the device's m_oRecords until GetDeviceData takes them out.
const i32x KEYBOARD = DI8TEST_KEYBOARD, MOUSE = DI8TEST_MOUSE;
} // namespace

// Restores the devices, failure switches and answers to their starting state. The count of input
// objects and the SDL mark are not touched here. Ids start at 0 again, so a CDevice kept across a
// reset would refer to whichever pad is attached next under its id.
void DI8_SMachine::fnReset()
{
    memset(m_a256_ucKeys, 0, sizeof(m_a256_ucKeys));
    m_oKeyboard = DI8_SAttached();
    m_oKeyboard.m_iId = KEYBOARD;
    m_oKeyboard.m_eType = DI8_DEVTYPE_KEYBOARD;
    m_oKeyboard.m_szName = "Keyboard";
    m_oMouse = DI8_SAttached();
    m_oMouse.m_iId = MOUSE;
    m_oMouse.m_eType = DI8_DEVTYPE_MOUSE;
    m_oMouse.m_szName = "Mouse";
    m_aoDevices.clear();
    m_iNextId = 0;
    for (bool &rb : m_a_bFail)
        rb = false;
    m_hConfigureAnswer = DI8_E_CANCELLED;
    m_uiConfigureCount = 0;
    m_uiSequence = 0;
    m_bFocus = true;
}

// The keyboard and mouse are always found. An unplugged pad gives null, just like an unknown id,
// which is how the callers come to report DI8_E_UNPLUGGED.
DI8_SAttached *DI8_SMachine::fnFind(i32x _iId)
{
    if (_iId == KEYBOARD)
        return &m_oKeyboard;
    if (_iId == MOUSE)
        return &m_oMouse;
    for (DI8_SAttached &ro : m_aoDevices)
        if (ro.m_iId == _iId)
            return ro.m_bPlugged ? &ro : nullptr;
    return nullptr;
}

DI8_SAttached &DI8_SMachine::fnAttach(DI8_EDeviceType _eType, const char *_szName)
{
    DI8_SAttached o;
    // Pads count up from 0 while the built-in devices have negative ids, so the two groups cannot
    // collide.
    o.m_iId = m_iNextId++;
    o.m_eType = _eType;
    o.m_szName = _szName ? _szName : "";
    m_aoDevices.push_back(o);
    return m_aoDevices.back();
}

DI8_SMachine &DI8_fn_roMachine()
{
    static DI8_SMachine s_oMachine;
    return s_oMachine;
}

namespace
{
using SAttached = DI8_SAttached;
using SMachine = DI8_SMachine;
using SRecord = DI8_SRecord;

SMachine &fn_roMachine()
{
    return DI8_fn_roMachine();
}

// Packs an id into an instance GUID: an 8-byte tag, then the id in bytes 8 to 11, and zeros for
// the rest. fn_bIdOf reverses it, so a GUID from an enumeration can be passed to CreateDevice
// without a lookup table.
DI8_GUID fn_oGuidOf(i32x _iId)
{
    DI8_GUID oGuid = {{'Z', 'V', 'D', 'I', '8', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    memcpy(&oGuid.m_a16_ucBytes[8], &_iId, sizeof(_iId));
    return oGuid;
}

// A GUID without the tag is refused and _riId keeps its old value, so callers may read the id only
// after true.
bool fn_bIdOf(const DI8_GUID &_roGuid, i32x &_riId)
{
    static const ui8x a8_ucMagic[8] = {'Z', 'V', 'D', 'I', '8', 0, 0, 0};
    if (memcmp(_roGuid.m_a16_ucBytes, a8_ucMagic, 8) != 0)
        return false;
    memcpy(&_riId, &_roGuid.m_a16_ucBytes[8], sizeof(_riId));
    return true;
}

void fn_vFillInstance(const SAttached &_ro, DI8_DEVICEINSTANCE *_po)
{
    *_po = DI8_DEVICEINSTANCE();
    _po->m_oInstance = fn_oGuidOf(_ro.m_iId);
    _po->m_eType = _ro.m_eType;
    _po->m_bSystemDevice = _ro.m_iId < 0;
    // Names longer than the array are cut and still end with a zero.
    snprintf(_po->m_a260_cInstanceName, sizeof(_po->m_a260_cInstanceName), "%s", _ro.m_szName.c_str());
    snprintf(_po->m_a260_cProductName, sizeof(_po->m_a260_cProductName), "%s", _ro.m_szName.c_str());
}

// The interfaces' reference counts: the object goes with its last reference.
template <class TInterface>
class CRefCounted : public TInterface
{
public:
    ui32x AddRef() override { return ++m_uiRefs; }
    ui32x Release() override
    {
        ui32x uiRefs = --m_uiRefs;
        if (uiRefs == 0)
            delete this;
        return uiRefs;
    }

private:
    ui32x m_uiRefs = 1;
};

// One application's view of a device. Format, acquisition, action map and buffer size belong to
// this object, while records, the lost mark and the cooperative level sit in the machine's entry
// and are shared by all CDevice objects with the same id.
class CDevice final : public CRefCounted<IDirectInputDevice8>
{
public:
    explicit CDevice(i32x _iId) : m_iId(_iId) {}

    DI8_HRESULT GetDeviceInfo(DI8_DEVICEINSTANCE *_poInstance) override
    {
        SAttached *po = fn_roMachine().fnFind(m_iId);
        // A missing device is reported ahead of a bad parameter.
        if (!po || !_poInstance)
            return po ? DI8_E_INVALIDPARAM : DI8_E_UNPLUGGED;
        fn_vFillInstance(*po, _poInstance);
        return DI8_OK;
    }

    DI8_HRESULT EnumObjects(DI8_ENUMOBJECTSCALLBACK _pfnCallback, void *_pvContext) override
    {
        SAttached *po = fn_roMachine().fnFind(m_iId);
        if (!po || !_pfnCallback)
            return po ? DI8_E_INVALIDPARAM : DI8_E_UNPLUGGED;
        // The list is complete before the first callback runs, so nothing in the machine is being
        // walked while the application's code executes.
        std::vector<DI8_DEVICEOBJECTINSTANCE> aoObjects;
        auto Add = [&aoObjects](ui32x _uiType, ui32x _uiOffset, const std::string &_szName) {
            DI8_DEVICEOBJECTINSTANCE o;
            o.m_uiType = _uiType;
            o.m_uiOffset = _uiOffset;
            snprintf(o.m_a260_cName, sizeof(o.m_a260_cName), "%s", _szName.c_str());
            aoObjects.push_back(o);
        };
        switch (po->m_eType)
        {
        case DI8_DEVTYPE_KEYBOARD:
            // Offset 0 is left out, which gives 255 keys with offsets 1 to 255.
            for (ui32x k = 1; k < 256; k++)
                Add(DI8_OBJ_KEY | DI8_OBJ_BUTTON, k, "Key " + std::to_string(k));
            break;
        case DI8_DEVTYPE_MOUSE:
            Add(DI8_OBJ_AXIS, DI8_MOUSE_X, "X-axis");
            Add(DI8_OBJ_AXIS, DI8_MOUSE_Y, "Y-axis");
            Add(DI8_OBJ_AXIS, DI8_MOUSE_Z, "Wheel");
            for (ui32x b = 0; b < 8; b++)
                Add(DI8_OBJ_BUTTON, DI8_MOUSE_BUTTON0 + b, "Button " + std::to_string(b));
            break;
        default:
            // A pad: two sticks, a hat and twelve buttons; the hat is listed twice, as some
            // drivers do, so callers see the duplicate.
            for (ui32x a = 0; a < 4; a++)
                Add(DI8_OBJ_AXIS, 4 * a, std::string("Axis ") + (char)('X' + (char)a));
            // The four axes take offsets 0, 4, 8 and 12, the hat has 32, and the buttons run from
            // 48 to 59. Both hat entries share offset 32, which is how a caller can recognise the
            // duplicate.
            Add(DI8_OBJ_POV, 32, "Hat");
            Add(DI8_OBJ_POV, 32, "Hat");
            for (ui32x b = 0; b < 12; b++)
                Add(DI8_OBJ_BUTTON, 48 + b, "Button " + std::to_string(b));
            break;
        }
        // Stopping early is the caller's choice and still counts as success.
        for (const DI8_DEVICEOBJECTINSTANCE &ro : aoObjects)
            if (_pfnCallback(&ro, _pvContext) == DI8_ENUM_STOP)
                break;
        return DI8_OK;
    }

    DI8_HRESULT SetDataFormat(DI8_EDataFormat _eFormat) override
    {
        // The format is fixed while the device is acquired; callers must unacquire first.
        if (m_bAcquired)
            return DI8_E_FAIL;
        if (_eFormat != DI8_FORMAT_KEYBOARD && _eFormat != DI8_FORMAT_MOUSE)
            return DI8_E_INVALIDPARAM;
        m_eFormat = _eFormat;
        return DI8_OK;
    }

    DI8_HRESULT SetCooperativeLevel(void *, ui32x _uiFlags) override
    {
        // One of exclusive and non-exclusive, and one of foreground and background.
        bool bShare = ((_uiFlags & DI8_SCL_EXCLUSIVE) != 0) != ((_uiFlags & DI8_SCL_NONEXCLUSIVE) != 0);
        // Comparing the two flags for inequality is true when exactly one is set, so neither and
        // both are refused alike.
        bool bWhen = ((_uiFlags & DI8_SCL_FOREGROUND) != 0) != ((_uiFlags & DI8_SCL_BACKGROUND) != 0);
        if (!bShare || !bWhen)
            return DI8_E_INVALIDPARAM;
        // The level is kept with the machine's device, where Acquire and
        // DI8Test_GetCooperativeLevel read it. For an unplugged device nothing is stored, yet the
        // call succeeds.
        if (SAttached *po = fn_roMachine().fnFind(m_iId))
            po->m_uiCooperativeLevel = _uiFlags;
        return DI8_OK;
    }

    DI8_HRESULT SetProperty(DI8_EProperty _eProperty, i32x _iValue, i32x _iValue2) override
    {
        switch (_eProperty)
        {
        case DI8_PROP_BUFFERSIZE:
            if (_iValue < 0)
                return DI8_E_INVALIDPARAM;
            // For the mouse this number also limits how many records can wait. It starts at 0, so
            // until a size is set every pushed mouse record is dropped as an overflow.
            m_uiBufferSize = (ui32x)_iValue;
            return DI8_OK;
        case DI8_PROP_DEADZONE:
            // The switch is checked ahead of the value, so even a valid dead zone is reported as
            // unsupported while it is on.
            if (fn_roMachine().m_a_bFail[DI8TEST_FAIL_DEADZONE])
                return DI8_E_UNSUPPORTED;
            if (_iValue < 0 || _iValue > 10000)
                return DI8_E_INVALIDPARAM;
            m_iDeadZone = _iValue;
            return DI8_OK;
        case DI8_PROP_RANGE:
            // An empty or reversed range is refused, so the minimum stays below the maximum.
            if (_iValue >= _iValue2)
                return DI8_E_INVALIDPARAM;
            m_iRangeMin = _iValue;
            m_iRangeMax = _iValue2;
            return DI8_OK;
        }
        return DI8_E_INVALIDPARAM;
    }

    // Takes the device for reading and is the one place that clears the lost mark, so an
    // application recovers from DI8_E_INPUTLOST by calling this again.
    DI8_HRESULT Acquire() override
    {
        SMachine &ro = fn_roMachine();
        SAttached *po = ro.fnFind(m_iId);
        if (!po)
            return DI8_E_UNPLUGGED;
        if (ro.m_a_bFail[DI8TEST_FAIL_ACQUIRE])
            return DI8_E_NOTACQUIRED;
        // Only the keyboard and mouse need a data format first; pads can be acquired without one.
        if (po->m_eType == DI8_DEVTYPE_KEYBOARD || po->m_eType == DI8_DEVTYPE_MOUSE)
            if (m_eFormat == 0)
                return DI8_E_INVALIDPARAM;
        // With a real window, a foreground device waits for the window to have the focus.
        if (ro.m_bSdl && !ro.m_bFocus && (po->m_uiCooperativeLevel & DI8_SCL_FOREGROUND))
            return DI8_E_NOTACQUIRED;
        po->m_bLost = false;
        m_bAcquired = true;
        // Under SDL an exclusive mouse is also captured. Unacquire and the destructor undo this.
        if (ro.m_bSdl && m_iId == MOUSE && (po->m_uiCooperativeLevel & DI8_SCL_EXCLUSIVE))
            DI8_fn_vSdlCaptureMouse(true);
        return DI8_OK;
    }

    DI8_HRESULT Unacquire() override
    {
        // The check needs the old value of m_bAcquired, so it comes before the flag is cleared.
        // Unacquiring twice is harmless to the result: it returns DI8_OK either way.
        if (m_bAcquired && m_iId == MOUSE && fn_roMachine().m_bSdl)
            DI8_fn_vSdlCaptureMouse(false);
        m_bAcquired = false;
        return DI8_OK;
    }

    DI8_HRESULT Poll() override
    {
        // SDL may plug or unplug pads here, before this device is looked up.
        DI8_fn_vSdlPump();
        // Readability is settled before the pad is polled, so a lost or unacquired device gets no
        // new records. Only a mapped SDL pad is polled here, with this object's range, dead zone
        // and buffer size.
        DI8_HRESULT h = fnReadable();
        SAttached *po = fn_roMachine().fnFind(m_iId);
        if (DI8_SUCCEEDED(h) && po && po->m_pSdlController && m_bMapped)
            DI8_fn_vSdlPollPad(*po, m_auiSemantics, m_iRangeMin, m_iRangeMax, m_iDeadZone, m_uiBufferSize);
        return h;
    }

    DI8_HRESULT GetDeviceState(ui32x _uiSize, void *_pvState) override
    {
        DI8_fn_vSdlPump();
        DI8_HRESULT h = fnReadable();
        if (!DI8_SUCCEEDED(h))
            return h;
        // State is offered for the keyboard alone and must be read as exactly 256 bytes, one per
        // key. Mouse and pad input comes through GetDeviceData.
        if (m_eFormat != DI8_FORMAT_KEYBOARD || _uiSize != 256 || !_pvState)
            return DI8_E_INVALIDPARAM;
        memcpy(_pvState, fn_roMachine().m_a256_ucKeys, 256);
        return DI8_OK;
    }

    // Copies waiting records to the caller and removes them unless it is only peeking. *_puiCount
    // is the room on entry and the number copied on return: with room for 10 and 3 records
    // waiting, it comes back as 3.
    DI8_HRESULT GetDeviceData(DI8_DEVICEOBJECTDATA *_poData, ui32x *_puiCount, bool _bPeek) override
    {
        DI8_fn_vSdlPump();
        DI8_HRESULT h = fnReadable();
        if (!DI8_SUCCEEDED(h))
            return h;
        if (!_puiCount)
            return DI8_E_INVALIDPARAM;
        SMachine &roMachine = fn_roMachine();
        // The lookup cannot give null here, because fnReadable has just found the same device.
        SAttached &ro = *roMachine.fnFind(m_iId);
        ui32x uiTaken = 0;
        if (!_poData)
        {
            // Flushing.
            if (!_bPeek)
                ro.m_oRecords.clear();
            *_puiCount = 0;
        }
        else
        {
            while (uiTaken < *_puiCount && uiTaken < ro.m_oRecords.size())
            {
                const SRecord &roRecord = ro.m_oRecords[uiTaken];
                DI8_DEVICEOBJECTDATA &roOut = _poData[uiTaken];
                roOut = DI8_DEVICEOBJECTDATA();
                roOut.m_uiOffset = roRecord.m_uiOffset;
                roOut.m_iData = roRecord.m_iValue;
                // Numbers are drawn from one counter for all devices, so they order reads across
                // devices. Peeking draws numbers too, and a peeked record gets a new one when it
                // is read again.
                roOut.m_uiSequence = ++roMachine.m_uiSequence;
                roOut.m_ulAppData = roRecord.m_uiOffset;
                // After SetActionMap a record's offset is an action index and selects that
                // action's application data. Offsets beyond the map keep the offset itself as
                // their data.
                if (m_bMapped && roRecord.m_uiOffset < m_aulAppData.size())
                    roOut.m_ulAppData = m_aulAppData[roRecord.m_uiOffset];
                uiTaken++;
            }
            // Exactly the copied records go; those that did not fit wait for the next call.
            if (!_bPeek)
                ro.m_oRecords.erase(ro.m_oRecords.begin(), ro.m_oRecords.begin() + uiTaken);
            *_puiCount = uiTaken;
        }
        // The overflow is reported once and then forgotten. The records copied above are still
        // valid, so a caller should use them before reacting to this result.
        if (ro.m_bOverflow)
        {
            ro.m_bOverflow = false;
            return DI8_BUFFEROVERFLOW;
        }
        return DI8_OK;
    }

    // Marks each action with this device, or with m_uiHow = 0 where an SDL pad has no control for
    // the semantic. Headless devices accept every action. Nothing is stored in the device; that is
    // left to SetActionMap.
    DI8_HRESULT BuildActionMap(DI8_ACTIONFORMAT *_poFormat, const char *) override
    {
        if (!_poFormat || (_poFormat->m_uiNumActions && !_poFormat->m_poActions))
            return DI8_E_INVALIDPARAM;
        if (fn_roMachine().m_a_bFail[DI8TEST_FAIL_BUILD_ACTION_MAP])
            return DI8_E_FAIL;
        DI8_GUID oMe = fn_oGuidOf(m_iId);
        const SAttached *po = fn_roMachine().fnFind(m_iId);
        const bool bSdlPad = po && po->m_pSdlController;
        for (ui32x i = 0; i < _poFormat->m_uiNumActions; i++)
        {
            DI8_ACTION &roAction = _poFormat->m_poActions[i];
            if (bSdlPad && !DI8_fn_bSdlCanMap(roAction.m_uiSemantic))
            {
                roAction.m_uiHow = 0;
                continue;
            }
            roAction.m_oInstance = oMe;
            // The action's index serves as its object id.
            roAction.m_uiObjID = i;
            roAction.m_uiHow = 1;
        }
        return DI8_OK;
    }

    DI8_HRESULT SetActionMap(DI8_ACTIONFORMAT *_poFormat, const char *) override
    {
        if (!_poFormat || (_poFormat->m_uiNumActions && !_poFormat->m_poActions))
            return DI8_E_INVALIDPARAM;
        if (fn_roMachine().m_a_bFail[DI8TEST_FAIL_SET_ACTION_MAP])
            return DI8_E_FAIL;
        if (m_bAcquired)
            return DI8_E_FAIL;
        // Both lists are replaced, not extended, and stay parallel: entry i of each belongs to
        // action i.
        m_aulAppData.clear();
        m_auiSemantics.clear();
        for (ui32x i = 0; i < _poFormat->m_uiNumActions; i++)
        {
            m_aulAppData.push_back(_poFormat->m_poActions[i].m_ulAppData);
            m_auiSemantics.push_back(_poFormat->m_poActions[i].m_uiSemantic);
        }
        m_bMapped = true;
        // The map can raise the buffer size but not lower it: 32 set earlier and 16 in the format
        // leaves 32. The axis range, in contrast, always replaces the earlier one.
        m_uiBufferSize = std::max<ui32x>(m_uiBufferSize, _poFormat->m_uiBufferSize);
        m_iRangeMin = _poFormat->m_iAxisMin;
        m_iRangeMax = _poFormat->m_iAxisMax;
        return DI8_OK;
    }

    ui32x fnGetBufferSize() const { return m_uiBufferSize; }

    // The mouse stops bounding pushed records with its buffer.
    ~CDevice() override
    {
        // A device destroyed while acquired must still give the mouse back.
        if (m_bAcquired && m_iId == MOUSE && fn_roMachine().m_bSdl)
            DI8_fn_vSdlCaptureMouse(false);
        // A newer mouse device may have taken over as reader, so the pointer is cleared only if it
        // is this one; otherwise it would dangle.
        if (ms_poMouseReader == this)
            ms_poMouseReader = nullptr;
    }

    // Common gate for Poll and the two read calls. The lost mark stays set here, so each read
    // reports DI8_E_INPUTLOST until Acquire succeeds, not just the first.
    DI8_HRESULT fnReadable()
    {
        SAttached *po = fn_roMachine().fnFind(m_iId);
        if (!po)
            return DI8_E_UNPLUGGED;
        if (po->m_bLost)
        {
            m_bAcquired = false;
            return DI8_E_INPUTLOST;
        }
        return m_bAcquired ? DI8_OK : DI8_E_NOTACQUIRED;
    }

    i32x m_iId;
    // Zero stands for no format chosen yet, which is what Acquire tests.
    DI8_EDataFormat m_eFormat = (DI8_EDataFormat)0;
    bool m_bAcquired = false;
    bool m_bMapped = false;
    std::vector<ui64x> m_aulAppData;
    std::vector<ui32x> m_auiSemantics;
    ui32x m_uiBufferSize = 0;
    i32x m_iDeadZone = 0;
    i32x m_iRangeMin = 0, m_iRangeMax = 65535;

public:
    // The mouse device whose buffer size bounds the pushed records.
    static CDevice *ms_poMouseReader;
};
CDevice *CDevice::ms_poMouseReader = nullptr;

// Each object adds itself to the machine's count. SDL is started from the constructor and stopped
// when the last object goes.
class CDirectInput final : public CRefCounted<IDirectInput8>
{
public:
    CDirectInput()
    {
        fn_roMachine().m_uiInputObjects++;
        DI8_fn_bSdlStart();
    }
    ~CDirectInput() override
    {
        SMachine &ro = fn_roMachine();
        // The test for a positive count keeps the unsigned counter from wrapping below zero.
        if (ro.m_uiInputObjects > 0 && --ro.m_uiInputObjects == 0)
            DI8_fn_vSdlStop();
    }

    DI8_HRESULT EnumDevices(DI8_EDeviceType _eType, DI8_ENUMDEVICESCALLBACK _pfnCallback, void *_pvContext) override
    {
        SMachine &ro = fn_roMachine();
        if (!_pfnCallback)
            return DI8_E_INVALIDPARAM;
        if (ro.m_a_bFail[DI8TEST_FAIL_ENUM])
            return DI8_E_FAIL;
        for (const SAttached *po : fnAttached())
        {
            // DI8_DEVTYPE_OTHER works as a wildcard here and lists devices of every type.
            if (_eType != DI8_DEVTYPE_OTHER && po->m_eType != _eType)
                continue;
            DI8_DEVICEINSTANCE oInstance;
            fn_vFillInstance(*po, &oInstance);
            if (_pfnCallback(&oInstance, _pvContext) == DI8_ENUM_STOP)
                break;
        }
        return DI8_OK;
    }

    DI8_HRESULT EnumDevicesBySemantics(const char *, DI8_ACTIONFORMAT *_poFormat,
                                       DI8_ENUMDEVICESBYSEMANTICSCALLBACK _pfnCallback, void *_pvContext) override
    {
        SMachine &ro = fn_roMachine();
        if (!_pfnCallback || !_poFormat)
            return DI8_E_INVALIDPARAM;
        if (ro.m_a_bFail[DI8TEST_FAIL_ENUM_SEMANTICS])
            return DI8_E_FAIL;
        std::vector<const SAttached *> apoDevices = fnAttached();
        // The callback is told how many devices come after the current one: for three devices it
        // sees 2, 1 and 0.
        ui32x uiRemaining = (ui32x)apoDevices.size();
        for (const SAttached *po : apoDevices)
        {
            uiRemaining--;
            DI8_DEVICEINSTANCE oInstance;
            fn_vFillInstance(*po, &oInstance);
            // The device is lent to the callback. The Release after it drops the enumeration's
            // reference, so a callback that wants to keep the device must call AddRef. A mouse
            // made here does not become ms_poMouseReader; only CreateDevice sets that.
            CDevice *poDevice = new CDevice(po->m_iId);
            i32x iAnswer = _pfnCallback(&oInstance, poDevice, 0, uiRemaining, _pvContext);
            poDevice->Release();
            if (iAnswer == DI8_ENUM_STOP)
                break;
        }
        return DI8_OK;
    }

    DI8_HRESULT CreateDevice(const DI8_GUID &_roInstance, IDirectInputDevice8 **_ppoDevice) override
    {
        if (!_ppoDevice)
            return DI8_E_INVALIDPARAM;
        *_ppoDevice = nullptr;
        SMachine &ro = fn_roMachine();
        i32x iId;
        // A pad unplugged after it was enumerated is not found, even though its GUID is well
        // formed.
        if (!fn_bIdOf(_roInstance, iId) || !ro.fnFind(iId))
            return DI8_E_NOTFOUND;
        if (ro.m_a_bFail[DI8TEST_FAIL_CREATE_DEVICE])
            return DI8_E_OUTOFMEMORY;
        CDevice *poDevice = new CDevice(iId);
        // The newest mouse device decides the record limit; an older one still reads from the same
        // queue.
        if (iId == MOUSE)
            CDevice::ms_poMouseReader = poDevice;
        *_ppoDevice = poDevice;
        return DI8_OK;
    }

    DI8_HRESULT ConfigureDevices(DI8_ACTIONFORMAT *_poFormat, void *) override
    {
        SMachine &ro = fn_roMachine();
        if (!_poFormat)
            return DI8_E_INVALIDPARAM;
        ro.m_uiConfigureCount++;
        DI8_HRESULT h = ro.m_hConfigureAnswer;
        // A posted answer serves one call, after which the default of cancelled returns. The count
        // above rises whatever the answer is.
        ro.m_hConfigureAnswer = DI8_E_CANCELLED;
        return h;
    }

private:
    static std::vector<const SAttached *> fnAttached()
    {
        SMachine &ro = fn_roMachine();
        // The order is fixed: keyboard, mouse, then plugged pads in the order they were attached.
        std::vector<const SAttached *> apo = {&ro.m_oKeyboard, &ro.m_oMouse};
        for (const SAttached &roDevice : ro.m_aoDevices)
            if (roDevice.m_bPlugged)
                apo.push_back(&roDevice);
        return apo;
    }
};
} // namespace

DI8_HRESULT DirectInput8Create(void *_hInstance, ui32x _uiVersion, IDirectInput8 **_ppoInput)
{
    if (!_ppoInput)
        return DI8_E_INVALIDPARAM;
    *_ppoInput = nullptr;
    // The version must match exactly; newer and older values are both refused.
    if (!_hInstance || _uiVersion != DI8_VERSION)
        return DI8_E_INVALIDPARAM;
    if (fn_roMachine().m_a_bFail[DI8TEST_FAIL_CREATE])
        return DI8_E_FAIL;
    *_ppoInput = new CDirectInput;
    return DI8_OK;
}

void DI8Test_Reset()
{
    // SDL is stopped before the record is rebuilt, so it does not keep running on devices that
    // have been dropped.
    DI8_fn_vSdlStop();
    fn_roMachine().fnReset();
}

bool DI8Test_UsesSdl()
{
    return fn_roMachine().m_bSdl;
}

void DI8Test_SetKey(ui32x _uiScanCode, bool _bDown)
{
    // Sets the high bit for a pressed key, the bit DirectInput uses in keyboard state. Codes of
    // 256 and above are ignored.
    if (_uiScanCode < 256)
        fn_roMachine().m_a256_ucKeys[_uiScanCode] = _bDown ? 0x80 : 0;
}

void DI8Test_PushMouse(ui32x _uiOffset, i32x _iValue)
{
    DI8_fn_vPushMouse(_uiOffset, _iValue);
}

// Shared entry for mouse records from tests. With a buffer size of 2 the third push is dropped and
// the overflow mark set, so the next read returns the first two records with DI8_BUFFEROVERFLOW.
// Without a mouse device from CreateDevice the capacity is 0 and nothing is kept.
void DI8_fn_vPushMouse(ui32x _uiOffset, i32x _iValue)
{
    SAttached &ro = fn_roMachine().m_oMouse;
    ui32x uiCapacity = CDevice::ms_poMouseReader ? CDevice::ms_poMouseReader->fnGetBufferSize() : 0;
    if (ro.m_oRecords.size() >= uiCapacity)
    {
        ro.m_bOverflow = true;
        return;
    }
    ro.m_oRecords.push_back({_uiOffset, _iValue});
}

i32x DI8Test_AttachDevice(DI8_EDeviceType _eType, const char *_szName)
{
    return fn_roMachine().fnAttach(_eType, _szName).m_iId;
}

// The entry stays in the list with its plug mark cleared, so its id is not handed out again before
// a reset.
void DI8Test_Unplug(i32x _iDevice)
{
    for (SAttached &ro : fn_roMachine().m_aoDevices)
        if (ro.m_iId == _iDevice)
            ro.m_bPlugged = false;
}

// Stores the action index as the record's offset, which GetDeviceData uses to find the application
// data. Unlike the mouse queue, this one has no limit.
void DI8Test_PushAction(i32x _iDevice, ui32x _uiActionIndex, i32x _iValue)
{
    if (SAttached *po = fn_roMachine().fnFind(_iDevice))
        po->m_oRecords.push_back({_uiActionIndex, _iValue});
}

void DI8Test_Lose(i32x _iDevice)
{
    if (SAttached *po = fn_roMachine().fnFind(_iDevice))
        po->m_bLost = true;
}

void DI8Test_SetFailure(DI8Test_EFailure _eFailure, bool _bOn)
{
    // The range check keeps a wrong value from writing outside the switch array.
    if (_eFailure >= 0 && _eFailure < DI8TEST_FAIL_COUNT)
        fn_roMachine().m_a_bFail[_eFailure] = _bOn;
}

void DI8Test_PostConfigureAnswer(DI8_HRESULT _hAnswer)
{
    fn_roMachine().m_hConfigureAnswer = _hAnswer;
}

ui32x DI8Test_GetConfigureCount()
{
    return fn_roMachine().m_uiConfigureCount;
}

ui32x DI8Test_GetCooperativeLevel(i32x _iDevice)
{
    SAttached *po = fn_roMachine().fnFind(_iDevice);
    // 0 means either that no level was set or that the device is gone.
    return po ? po->m_uiCooperativeLevel : 0;
}
