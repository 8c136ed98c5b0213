// The GUI manager: the memory block every component comes from, the pools that reuse freed
// objects and containers, the root of the component tree and its display node, the event
// messages, the call stack of running handlers and the pop-ups. The window manager adds the
// window's mouse and keyboard input and the per-frame Loop.
#pragma once
#include "gui/Gui_Object.h"
#include "basic/Timer.h"
#include "platform/win/Win.h"
#include <vector>

class VM_CParser;
class Menu_CEngine;
class Gui_CVmManager;
class Gui_CMouseEditionList;

class Gui_CManager
{
public:
    static constexpr i32x s_iMaxStack = 1024;
    static constexpr i32x s_iPopUpGrowth = 16;
    static constexpr i32x s_iPoolReserve = 1024;

    explicit Gui_CManager(i32x _bEditionMode);
    virtual ~Gui_CManager();
    Gui_CManager(const Gui_CManager &) = delete;
    Gui_CManager &operator=(const Gui_CManager &) = delete;

    virtual bool m_fn_bInit(Menu_CEngine *_poMenuEngine, HWND _hWnd);
    virtual bool m_fn_bSetup(VM_CParser *_poParser, Menu_CEngine *_poMenuEngine, HWND _hWnd);
    virtual i32x m_fn_bIsKeyDown(i32x) { return 0; }
    virtual void m_fn_vSetCursorPos(i32x, i32x) {}
    virtual i32x *m_fn_poGetCursorPos() { return nullptr; }

    // Stores the parser; the first call also makes the script library, which binds the GUI
    // functions on it and gives the manager the program's edition list.
    void m_fn_vSetParser(VM_CParser *_poParser);
    void m_fn_vSetRootObject(Gui_CObject *_poObject);
    void m_fn_vSetDebugComponent(Gui_CComponent *_poComponent);
    i32x m_fn_iSendExternMessage(Net_CMessage *_poMessage);
    i32x m_fn_iSendEvent(Net_CMessage *_poMessage);
    i32x m_fn_iRegisterPopUp(Gui_CComponent *_poComponent);
    void m_fn_vUnregisterPopups() { m_iNumPopUps = 0; }
    i32x m_fn_bPush(Gui_CComponent *_poComponent);
    void m_fn_vPop();
    Gui_CComponent *m_fn_poGetTop();
    // The top without the report: an empty stack is the usual case for native senders.
    Gui_CComponent *m_fn_poPeekTop() const { return m_iNumStack > 0 ? m_apoStack[m_iNumStack - 1] : nullptr; }
    void m_fn_vNavigate(i32x _iKey);
    Gui_CObject *m_fn_poNewObject(VM_CMemory *_poMemory, const Net_CArgument *_poInterface);
    Gui_CContainer *m_fn_poNewContainer(VM_CMemory *_poMemory, const Net_CArgument *_poInterface);
    void m_fn_vFreeComponent(Gui_CComponent *_poComponent);
    void m_fn_vPurgePools();

    Net_CMessage &m_fn_roGetNameMessage(i32x _iEvent) { return m_aoEventMsgByName[_iEvent]; }
    Net_CMessage &m_fn_roGetIdMessage(i32x _iEvent) { return m_aoEventMsgById[_iEvent]; }
    // The id message of an event with its mouse arguments filled in.
    Net_CMessage &m_fn_roMouseMessage(i32x _iEvent, i32x _iX, i32x _iY);
    static const char *s_fn_szEventName(i32x _iEvent);
    static i32x s_fn_iEventArgCount(i32x _iEvent);

    Mem_CBlock *m_fn_poGetMemBlock() { return &m_oMemBlock; }
    Gui_CObject *m_fn_poGetRootObject() const { return m_poObject; }
    Gui_CComponent *m_fn_poGetDebugComponent() const { return m_poDebugComponent; }
    DLC_SDisplayCommand *m_fn_poGetRootNode() const { return m_poRootNode; }
    const Gui_SRect *m_fn_poGetScreenRect() const { return &m_oScreenRect; }
    i32x m_fn_bIsEditionMode() const { return m_bEditionMode; }
    Menu_CEngine *m_fn_poGetMenuEngine() const { return m_poMenuEngine; }
    VM_CParser *m_fn_poGetParser() const { return m_poVMParser; }
    i32x m_fn_iGetNumStack() const { return m_iNumStack; }
    i32x m_fn_iGetNumPopUps() const { return m_iNumPopUps; }
    Gui_CComponent *m_fn_poGetPopUp(i32x _iIndex) const
    {
        return _iIndex >= 0 && _iIndex < m_iNumPopUps ? m_apoPopUps[_iIndex] : nullptr;
    }
    size_t m_fn_uiGetObjectPoolSize() const { return m_oObjectPool.size(); }
    size_t m_fn_uiGetContainerPoolSize() const { return m_oContainerPool.size(); }
    i32x m_fn_iGetGuiComponentNumber() const { return m_iGuiComponentNumber; }

    Mem_CBlock m_oMemBlock;
    VM_CParser *m_poVMParser;
    Gui_CVmManager *m_poVmManager;
    f32x m_fScaleX, m_fScaleY;
    HWND m_hWnd;
    i32x m_bCursorLocked;
    i32x m_bMousePosValid;
    Gui_SRect m_oScreenRect;
    Gui_CObject *m_poObject;
    Gui_CComponent *m_poDebugComponent;
    DLC_SDisplayCommand *m_poRootNode;
    i32x m_iMaxStack;
    i32x m_iNumStack;
    Gui_CComponent **m_apoStack;
    i32x m_iNumPopUps, m_iMaxPopUps;
    Gui_CComponent **m_apoPopUps;
    Timer_CTimer *m_poFrameTimer;
    std::vector<Gui_CComponent *, Mem_TAllocator<Gui_CComponent *>> m_oObjectPool;
    std::vector<Gui_CComponent *, Mem_TAllocator<Gui_CComponent *>> m_oContainerPool;
    i32x m_bEditionMode;
    Gui_CMouseEditionList *m_poMouseEditionList;
    Menu_CEngine *m_poMenuEngine;
    i32x m_iGuiComponentNumber;
    Net_CMessage m_aoEventMsgByName[GUI_C_iNumEvents];
    Net_CMessage m_aoEventMsgById[GUI_C_iNumEvents];

protected:
    void m_fn_vBuildMessages();
    // Deletes a component outright (destructor, then its memory back to the block).
    void m_fn_vDeleteComponent(Gui_CComponent *_poComponent);
    // Destroy event, unmount from a parent, delete: what the end of the program does.
    void m_fn_vDestroyOwned(Gui_CComponent *_poComponent);
    template <class T> T *m_fn_poHandOut(std::vector<Gui_CComponent *, Mem_TAllocator<Gui_CComponent *>> &_roPool,
                                         VM_CMemory *_poMemory, const Net_CArgument *_poInterface, const char *_szPoolName);
};

class Gui_CWindowManager : public Gui_CManager
{
public:
    explicit Gui_CWindowManager(i32x _bEditionMode);
    ~Gui_CWindowManager() override;

    bool m_fn_bInit(Menu_CEngine *_poMenuEngine, HWND _hWnd) override;
    i32x m_fn_bIsKeyDown(i32x _iKey) override;
    void m_fn_vSetCursorPos(i32x _iX, i32x _iY) override;
    i32x *m_fn_poGetCursorPos() override;
    virtual void m_fn_vGetCursorPosition(i32x *_piX, i32x *_piY);
    virtual void m_fn_vGetMouseMove(i32x *_piDX, i32x *_piDY);
    virtual i32x m_fn_iTakeWheel();

    // Once per rendered frame, before the 2D pass runs the root display node.
    void m_fn_vLoop();
    // Every window message of the render window; non-zero only for a handled set-cursor.
    i32x m_fn_iOnInput(HWND _hWnd, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam);

    struct Gui_SPoint
    {
        i32x m_iX, m_iY;
    } m_oCursor;
    i32x m_iMouseDX, m_iMouseDY;
    i32x m_iWheelDelta;

private:
    void m_fn_vSendButton(i32x _iEvent, i32x _iButton);
    void m_fn_vButtonUp(i32x _iButton);
};

// The program's one manager (null until the program entry makes it).
extern Gui_CWindowManager *g_poGuiManager;

// What the program shell calls: the manager at start-up (edition mode off, the parser bound),
// its initialisation once the menu engine is ready, and the end-of-frame GUI step.
Gui_CWindowManager *Gui_fn_poCreateManager(VM_CParser *_poParser, i32x _bEditionMode);
bool Gui_fn_bInitManager(Gui_CWindowManager *_poManager, Menu_CEngine *_poMenuEngine, HWND _hRenderWindow);
// The GUI loop, then the 2D pass's lists: the menu engine's setup list and the root node.
void Gui_fn_vEndOfFrame(Gui_CWindowManager *_poManager, Menu_CEngine *_poMenuEngine);
void Gui_fn_vDestroyManager(Gui_CWindowManager *_poManager);
