// The engine's input system over DirectInput 8: device enumeration into descriptions, the
// keyboard, the mouse and up to eight game pads, per-frame updates, re-acquisition of lost
// devices, and application action maps delivered as a queue of action records.
#pragma once
#include "tools/kitsnap/NiInputDevice.h"
#include <list>
#include <string>

class NiRenderer;

class InputControlDesc
{
public:
    enum EKind
    {
        BUTTON = 0,
        AXIS = 1,
        POV = 2,
    };
    ui32x m_uiIndex = 0;
    std::string m_szName;
    EKind m_eKind = BUTTON;
    ui32x m_uiFlags = 0; // 0x12 axes, 0x11 buttons and hats
    ui32x m_uiType = 0;  // the layer's object type word
};

class InputDeviceDesc
{
public:
    enum EKind
    {
        NIID_NONE = 0,
        NIID_KEYBOARD = 1,
        NIID_MOUSE = 2,
        NIID_GAMEPAD = 3,
    };
    EKind m_eKind = NIID_NONE;
    ui32x m_uiPort = 0, m_uiSlot = 0;
    std::string m_szProductName, m_szInstanceName;
    DI8_GUID m_oInstance = {};
    bool m_bOpen = false;
    std::vector<InputControlDesc> m_aoControls;
    ui32x m_uiButtons = 0, m_uiAxes = 0, m_uiPOVs = 0;

    // Adds a control unless one with the same name, kind and flags is listed; keys are
    // counted with the buttons but not listed.
    void AddControl(const char *_szName, InputControlDesc::EKind _eKind, ui32x _uiType, bool _bKey);
};

// What the frame or the game renderer offers the device-configuration dialog, which runs in a
// window: a full-screen picture is switched to a 640 x 480 window for it and back afterwards.
class NiInputRendererLink
{
public:
    virtual ~NiInputRendererLink() = default;
    virtual bool IsFullScreen() const = 0;
    virtual void GetSize(ui32x &_ruiWidth, ui32x &_ruiHeight) const = 0;
    virtual bool Recreate(ui32x _uiWidth, ui32x _uiHeight, bool _bFullScreen) = 0;
};

class NiInputSystem : public NiRefObject
{
public:
    // The base of the creation parameters; only the DirectInput 8 form is accepted.
    class CreateParams
    {
    public:
        virtual ~CreateParams() = default;
        static const NiRTTI ms_RTTI;
        virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }
        InputActionMap *m_pkActionMap = nullptr;
        ui32x m_uiKeyboardFlags = 0x90000000;
        ui32x m_uiMouseFlags = 0x90000000;
        i32x m_iAxisLow = -100, m_iAxisHigh = 100;
        NiRenderer *m_pkRenderer = nullptr;
        NiInputRendererLink *m_pkRendererLink = nullptr;
    };

    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    // Null unless the parameters are the DirectInput 8 form and the system starts.
    static NiInputSystem *Create(CreateParams *_pkParams);

    NiInputSystem() = default;
    ~NiInputSystem() override = default;

    virtual NiInputDevice *OpenDevice(ui32x _uiKind, ui32x _uiPort, ui32x _uiSlot);
    virtual ui32x CloseDevice(NiInputDevice *_pkDevice) = 0;
    virtual NiInputDevice *OpenDeviceByDesc(InputDeviceDesc *_pkDesc);
    virtual NiInputGamePad *OpenGamePad(ui32x _uiPort, ui32x _uiSlot);
    virtual NiInputMouse *OpenMouse();
    virtual NiInputKeyboard *OpenKeyboard();
    virtual ui32x UpdateAllDevices() = 0;
    virtual ui32x UpdateActionMap() = 0;
    InputActionMap *GetActionMap() const { return m_pkActionMap; }
    virtual ui32x SetActionMap(InputActionMap *_pkMap) = 0;
    ui32x GetActionDataCount() const { return (ui32x)m_kActionData.size(); }
    // The oldest record, removed: the caller gives it back with ReleaseActionData.
    InputActionData *PopActionData();
    InputActionData *FirstActionData();
    InputActionData *NextActionData();
    void ReleaseActionData(InputActionData *_pkData);
    void ReleaseAllActionData();
    virtual ui32x ReacquireDevices() = 0;
    virtual ui32x CheckEnumerationStatus() = 0;
    virtual ui32x ConfigureDevices() = 0;
    virtual ui32x Initialize(CreateParams *_pkParams) = 0;
    virtual ui32x Shutdown() = 0;

    ui32x AddDeviceDesc(InputDeviceDesc *_pkDesc);
    bool RemoveDeviceDesc(ui32x _uiPort, ui32x _uiSlot);
    ui32x GetDeviceDescCount() const { return (ui32x)m_kDescs.size(); }
    InputDeviceDesc *FirstDeviceDesc();
    InputDeviceDesc *NextDeviceDesc();
    InputDeviceDesc *FindDeviceDesc(ui32x _uiPort, ui32x _uiSlot);

    ui32x GetLastError() const { return m_uiLastError; }
    NiInputKeyboard *GetKeyboard() const { return m_pkKeyboard; }
    NiInputMouse *GetMouse() const { return m_pkMouse; }
    NiInputGamePad *GetGamePad(ui32x _uiPort) const { return _uiPort < MAX_GAMEPADS ? m_apkGamePads[_uiPort] : nullptr; }
    // Records in the pool (8 at first, doubling when it runs dry).
    ui32x GetActionDataPoolSize() const { return m_uiPoolSize; }

    // Records an action for the queue (devices call it while they update).
    void PostActionData(const InputAction &_rkAction, ui32x _uiDeviceID, i32x _iValue);

    static constexpr ui32x MAX_GAMEPADS = 8;

protected:
    void CreatePool();
    void DeletePool();

    ui32x m_uiLastError = NIIERR_OK;
    NiRenderer *m_pkRenderer = nullptr;
    NiInputRendererLink *m_pkRendererLink = nullptr;
    bool m_bActionMapMode = false;
    ui32x m_uiKeyboardFlags = 0, m_uiMouseFlags = 0;
    i32x m_iAxisLow = -100, m_iAxisHigh = 100;
    bool m_bEnumerated = false;
    std::list<InputDeviceDesc *> m_kDescs;
    std::list<InputDeviceDesc *>::iterator m_kDescIter;
    NiInputKeyboard *m_pkKeyboard = nullptr;
    NiInputMouse *m_pkMouse = nullptr;
    NiInputGamePad *m_apkGamePads[MAX_GAMEPADS] = {};
    InputActionMap *m_pkActionMap = nullptr;
    std::list<InputActionData *> m_kActionData;
    std::list<InputActionData *>::iterator m_kActionIter;
    std::vector<InputActionData *> m_apkPool;       // free records
    std::vector<InputActionData *> m_apkPoolBlocks; // every record made, freed with the pool
    ui32x m_uiPoolSize = 0;
    ui32x m_uiSequence = 0;
};

class NiDI8InputSystem : public NiInputSystem
{
public:
    static constexpr ui32x DEFAULT_ACTION_COUNT = 21;

    class DI8CreateParams : public CreateParams
    {
    public:
        static const NiRTTI ms_RTTI;
        const NiRTTI *GetRTTI() const override { return &ms_RTTI; }
        void *m_hInstance = nullptr;
        void *m_hWindow = nullptr;
        const char *m_apcActionNames[DEFAULT_ACTION_COUNT] = {};
    };

    static const NiRTTI ms_RTTI;
    const NiRTTI *GetRTTI() const override { return &ms_RTTI; }

    NiDI8InputSystem() = default;
    ~NiDI8InputSystem() override;

    NiInputDevice *OpenDeviceByDesc(InputDeviceDesc *_pkDesc) override;
    ui32x CloseDevice(NiInputDevice *_pkDevice) override;
    NiInputGamePad *OpenGamePad(ui32x _uiPort, ui32x _uiSlot) override;
    NiInputMouse *OpenMouse() override;
    NiInputKeyboard *OpenKeyboard() override;
    ui32x UpdateAllDevices() override;
    ui32x UpdateActionMap() override;
    ui32x SetActionMap(InputActionMap *_pkMap) override;
    ui32x ReacquireDevices() override;
    ui32x CheckEnumerationStatus() override;
    ui32x ConfigureDevices() override;
    ui32x Initialize(CreateParams *_pkParams) override;
    ui32x Shutdown() override;
    ui32x EnumerateDevices();
    ui32x EnumerateControls(InputDeviceDesc *_pkDesc, IDirectInputDevice8 *_pkDevice);

    // The default action format (its actions' semantics and names).
    const DI8_ACTIONFORMAT &GetActionFormat() const { return m_kActionFormat; }
    const char *GetActionName(ui32x _uiAction) const;
    // The per-device failure of the last SetActionMap, which its answer does not carry.
    ui32x GetLastMappingError() const { return m_uiLastMappingError; }

    // Used by the enumeration callbacks.
    i32x AddDefaultActionMappedDevice(const DI8_DEVICEINSTANCE *_pkInstance, IDirectInputDevice8 *_pkDevice,
                                      ui32x _uiRemaining);
    i32x AddSystemDevice(const DI8_DEVICEINSTANCE *_pkInstance);

    // Diagnostics lines, formatted as the engine does and shown nowhere; the last 256 kept.
    void Log(const char *_szFormat, ...);
    const std::vector<std::string> &GetLog() const { return m_aszLog; }

private:
    ui32x Update(bool _bActionMap);
    ui32x MapActions(NiInputDevice *_pkDevice, ui32x _uiDeviceBit);
    // Opens the keyboard or the mouse from the first description of its kind.
    template <class TDevice, class TSlot>
    TSlot *OpenSystemDevice(TSlot *&_rpkSlot, InputDeviceDesc::EKind _eKind, ui32x _uiFlags, ui32x _uiDeviceBit);

    IDirectInput8 *m_pkDirectInput = nullptr;
    void *m_hInstance = nullptr;
    void *m_hWindow = nullptr;
    DI8_ACTION m_akActions[DEFAULT_ACTION_COUNT];
    DI8_ACTIONFORMAT m_kActionFormat;
    std::string m_aszActionNames[DEFAULT_ACTION_COUNT];
    ui32x m_uiLastMappingError = NIIERR_OK;
    std::vector<std::string> m_aszLog;
};
