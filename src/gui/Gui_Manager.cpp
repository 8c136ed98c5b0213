// The GUI manager: event messages, the root and its display node, the call stack, pop-ups,
// pools of freed components; the window manager's input and per-frame Loop.
#include "gui/Gui_Manager.h"
#include "Draw_Menu/Menu_Engine.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "gui/Gui_VmManager.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>

// Carries window input and the frame tick to the GUI components, and owns the memory they live in.
// m_fn_iOnInput turns window messages into prebuilt event messages and passes them to
// m_fn_iSendEvent, which gives them to the registered pop-ups or, without pop-ups, to the root
// object. Components are handed out by m_fn_poHandOut and come back through m_fn_vFreeComponent
// into pools, which m_fn_vPurgePools empties. m_fn_bInit has to run before input has an effect,
// because it builds the messages. The pointer here is set by Gui_fn_poCreateManager and cleared by
// Gui_fn_vDestroyManager.
Gui_CWindowManager *g_poGuiManager = nullptr;

namespace
{
// m_iCount includes argument 0, the event's own name or number: MouseDown has 4, for the event, x,
// y and the button.
struct SEventSpec
{
    const char *m_szName;
    i32x m_iCount;
};

// The position in this table is the event's number: m_fn_vBuildMessages writes the index into the
// id message, and the senders look messages up by Gui_eEvent_ value. A new or moved row must keep
// the same order as that enumeration.
const SEventSpec s_a22_oEvents[GUI_C_iNumEvents] = {
    {"Null", 1},       {"MouseMove", 3}, {"MouseRoll", 4}, {"MouseEnter", 3}, {"MouseLeave", 3}, {"MouseDown", 4},
    {"MouseUp", 4},    {"MouseDblClick", 4}, {"MouseClick", 4}, {"KeyDown", 3}, {"KeyUp", 2},   {"Char", 3},
    {"Loop", 2},       {"GainFocus", 1}, {"LoseFocus", 1}, {"Enable", 1},     {"Disable", 1},    {"Show", 1},
    {"Hide", 1},       {"Create", 1},    {"Destroy", 1},   {"Debug", 6}};

// The event messages are reused from one send to the next, so a slot may hold another type by now.
// It is emptied before it becomes an integer; a slot that is already an integer is just
// overwritten.
inline void s_fn_vSetInt(Net_CArgument &_roArg, i32x _iValue)
{
    if (_roArg.GetType() != i32t)
        _roArg.Reset();
    _roArg.Set_i32Value(_iValue);
}
} // namespace

// An event number outside the table gives an empty string, not null, so the result can be used as
// a string without a test.
const char *Gui_CManager::s_fn_szEventName(i32x _iEvent)
{
    return _iEvent >= 0 && _iEvent < GUI_C_iNumEvents ? s_a22_oEvents[_iEvent].m_szName : "";
}

i32x Gui_CManager::s_fn_iEventArgCount(i32x _iEvent)
{
    return _iEvent >= 0 && _iEvent < GUI_C_iNumEvents ? s_a22_oEvents[_iEvent].m_iCount : 0;
}

// m_oMemBlock is the first member declared, so it is built before the two pool vectors that
// allocate from it and destroyed after them. Keep that order when adding members that use the
// block.
Gui_CManager::Gui_CManager(i32x _bEditionMode)
    : m_oMemBlock(MEM_eBlockMode_WithFree, 0x6000000, "Gui Memory Block"), m_poVMParser(nullptr), m_poVmManager(nullptr),
      m_fScaleX(1.0f), m_fScaleY(1.0f), m_hWnd(nullptr), m_bCursorLocked(0), m_bMousePosValid(1), m_oScreenRect{},
      m_poObject(nullptr), m_poDebugComponent(nullptr), m_poRootNode(nullptr), m_iMaxStack(s_iMaxStack), m_iNumStack(0),
      m_apoStack(nullptr), m_iNumPopUps(0), m_iMaxPopUps(0), m_apoPopUps(nullptr), m_poFrameTimer(nullptr),
      m_oObjectPool(Mem_TAllocator<Gui_CComponent *>(&m_oMemBlock)),
      m_oContainerPool(Mem_TAllocator<Gui_CComponent *>(&m_oMemBlock)), m_bEditionMode(_bEditionMode),
      m_poMouseEditionList(nullptr), m_poMenuEngine(nullptr), m_iGuiComponentNumber(0)
{
    m_poFrameTimer = new (&m_oMemBlock) Timer_CTimer();
    m_apoStack = (Gui_CComponent **)fn_p_vMemAlloc(i32x(sizeof(void *) * s_iMaxStack), &m_oMemBlock);
    // With a limit of 0, m_fn_bPush refuses every component and the null array is not written to.
    if (!m_apoStack)
        m_iMaxStack = 0;
    m_oObjectPool.reserve(s_iPoolReserve);
    m_oContainerPool.reserve(s_iPoolReserve);
}

// The root and debug component go first, while the pools, script library and arrays still exist,
// because their Destroy handlers can call back into the manager. The pools are purged after that,
// so components freed by those handlers are deleted too.
Gui_CManager::~Gui_CManager()
{
    if (m_poObject)
        m_fn_vDestroyOwned(m_poObject);
    m_poObject = nullptr;
    if (m_poDebugComponent)
        m_fn_vDestroyOwned(m_poDebugComponent);
    m_poDebugComponent = nullptr;
    m_fn_vPurgePools();
    if (m_poVmManager)
    {
        // The library was built by placement new in block memory, so its destructor is called by
        // hand and the memory goes back to the same block.
        m_poVmManager->~Gui_CVmManager();
        fn_vMemFree(m_poVmManager, &m_oMemBlock);
        m_poVmManager = nullptr;
    }
    fn_vMemFree(m_apoStack, &m_oMemBlock);
    fn_vMemFree(m_poRootNode, &m_oMemBlock);
    fn_vMemFree(m_apoPopUps, &m_oMemBlock);
    if (m_poFrameTimer)
    {
        m_poFrameTimer->~Timer_CTimer();
        fn_vMemFree(m_poFrameTimer, &m_oMemBlock);
    }
}

// If one component is both root and debug component, both pointers are cleared here, which keeps
// the destructor from deleting it a second time.
void Gui_CManager::m_fn_vDestroyOwned(Gui_CComponent *_poComponent)
{
    Net_CMessage &roDestroy = m_aoEventMsgById[Gui_eEvent_Destroy];
    // m_fn_vBuildMessages gives Destroy a count of 1; with a count of 0 there is no message to
    // send, and the component is deleted without the event.
    if (roDestroy.Get_ArgCount() > 0)
        _poComponent->m_fn_iReceiveMessage(roDestroy);
    // The handler may have freed it, which forgets the reference.
    if (_poComponent != m_poObject && _poComponent != m_poDebugComponent)
        return;
    if (_poComponent->m_poParent && _poComponent->m_iId >= 0)
        _poComponent->m_poParent->m_fn_poUnmountComponent(_poComponent->m_iId);
    if (_poComponent == m_poObject)
        m_poObject = nullptr;
    if (_poComponent == m_poDebugComponent)
        m_poDebugComponent = nullptr;
    // Runs from the end because a removal moves the later entries down, and those have been
    // checked already. With 3 pop-ups and a match at 1, one pointer moves from slot 2 to slot 1,
    // the count becomes 2 and slot 2 is set to null.
    for (i32x i = m_iNumPopUps - 1; i >= 0; --i)
        if (m_apoPopUps[i] == _poComponent)
        {
            memmove((void *)(m_apoPopUps + i), (const void *)(m_apoPopUps + i + 1), sizeof(void *) * (m_iNumPopUps - i - 1));
            m_apoPopUps[--m_iNumPopUps] = nullptr;
        }
    m_fn_vDeleteComponent(_poComponent);
}

// The block must get back the address it gave out, which is the start of the complete object and
// may differ from the Gui_CComponent pointer. dynamic_cast to void * finds it, and has to run
// before the destructor ends the object's life.
void Gui_CManager::m_fn_vDeleteComponent(Gui_CComponent *_poComponent)
{
    void *pMemory = dynamic_cast<void *>(_poComponent);
    _poComponent->~Gui_CComponent();
    fn_vMemFree(pMemory, &m_oMemBlock);
}

// Prepares two sets of messages that differ in argument 0: the event's name in one, its number in
// the other. The remaining arguments get their type and a zero value here, so that senders have
// only values to fill in. It can run again, since the arguments are reset first.
void Gui_CManager::m_fn_vBuildMessages()
{
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        Net_CMessage &roName = m_aoEventMsgByName[e];
        Net_CMessage &roId = m_aoEventMsgById[e];
        for (i32x i = 0; i < NET_MAX_ARGS; ++i)
        {
            roName.Get_Arg(i).Reset();
            roId.Get_Arg(i).Reset();
        }
        const i32x iCount = s_a22_oEvents[e].m_iCount;
        roName.Set_ArgCount(ui32x(iCount));
        roId.Set_ArgCount(ui32x(iCount));
        roName.Get_Arg(0).Set_szValue(s_a22_oEvents[e].m_szName);
        roId.Get_Arg(0).Set_i32Value(e);
        for (i32x i = 1; i < iCount; ++i)
        {
            // Loop carries the elapsed time, hence a float; Char carries its character as a string
            // in argument 1 and an integer in argument 2. Other events use integers throughout.
            if (e == Gui_eEvent_Loop)
            {
                roName.Get_Arg(i).Set_f32Value(0.0f);
                roId.Get_Arg(i).Set_f32Value(0.0f);
            }
            else if (e == Gui_eEvent_Char && i == 1)
            {
                roName.Get_Arg(i).Set_szValue("0");
                roId.Get_Arg(i).Set_szValue("0");
            }
            else
            {
                roName.Get_Arg(i).Set_i32Value(0);
                roId.Get_Arg(i).Set_i32Value(0);
            }
        }
    }
}

// May be called more than once: the root node is kept and rewritten, and the messages are rebuilt.
// Returns false only when the root node can't be allocated, in which case the messages are not
// built by this call.
bool Gui_CManager::m_fn_bInit(Menu_CEngine *_poMenuEngine, HWND _hWnd)
{
    m_poMenuEngine = _poMenuEngine;
    m_hWnd = _hWnd;
    if (!m_poRootNode)
        m_poRootNode = (DLC_SDisplayCommand *)fn_p_vMemAlloc(sizeof(DLC_SDisplayCommand), &m_oMemBlock);
    if (!m_poRootNode)
        return false;
    *m_poRootNode = DLC_SDisplayCommand{};
    // A root set before the node existed could not be linked by m_fn_vSetRootObject, so the link
    // is made here.
    if (m_poObject)
        *m_poRootNode = DLC_SDisplayCommand{DLC_Cmd_CallList, &m_poObject->m_oDisplayNode, nullptr, 0};
    m_fn_vBuildMessages();
    m_fScaleX = 1.0f;
    m_fScaleY = 1.0f;
    m_oScreenRect = Gui_SRect{0.0f, 0.0f, 0.0f, 0.0f};
    // The screen rectangle starts at 0,0 and takes its size from the menu engine's viewport.
    // Without an engine the window's client area is used, and without either the rectangle stays
    // empty.
    if (_poMenuEngine)
    {
        m_oScreenRect.m_fRight = (f32x)_poMenuEngine->m_fn_iGetViewportWidth();
        m_oScreenRect.m_fBottom = (f32x)_poMenuEngine->m_fn_iGetViewportHeight();
    }
    else
    {
        RECT oClient{};
        if (_hWnd && GetClientRect(_hWnd, &oClient))
        {
            m_oScreenRect.m_fRight = (f32x)oClient.right;
            m_oScreenRect.m_fBottom = (f32x)oClient.bottom;
        }
    }
    return true;
}

bool Gui_CManager::m_fn_bSetup(VM_CParser *_poParser, Menu_CEngine *_poMenuEngine, HWND _hWnd)
{
    if (_poParser)
        m_fn_vSetParser(_poParser);
    return m_fn_bInit(_poMenuEngine, _hWnd);
}

// Later calls replace m_poVMParser but leave the existing script library as it is. If the
// library's memory can't be had, m_poVmManager stays null and the next call tries again.
void Gui_CManager::m_fn_vSetParser(VM_CParser *_poParser)
{
    ZV_ASSERT(_poParser, "Bad parameters");
    if (!_poParser)
        return;
    m_poVMParser = _poParser;
    if (m_poVmManager)
        return;
    void *pMemory = fn_p_vMemAlloc(i32x(sizeof(Gui_CVmManager)), &m_oMemBlock);
    if (!pMemory)
        return;
    m_poVmManager = new (pMemory) Gui_CVmManager(_poParser);
    m_poVmManager->m_fn_vSetManager(this);
    m_poMouseEditionList = Gui_CVmManager::s_fn_poGetMouseEditionList();
}

// The former root is neither freed nor told; that is left to the caller. The display node calls
// the root's list by address, so it has to be rewritten together with m_poObject, or drawing would
// go on reading the old root. Null leaves an empty command.
void Gui_CManager::m_fn_vSetRootObject(Gui_CObject *_poObject)
{
    m_poObject = _poObject;
    if (m_poRootNode)
        *m_poRootNode = _poObject ? DLC_SDisplayCommand{DLC_Cmd_CallList, &_poObject->m_oDisplayNode, nullptr, 0}
                                  : DLC_SDisplayCommand{};
}

void Gui_CManager::m_fn_vSetDebugComponent(Gui_CComponent *_poComponent)
{
    m_poDebugComponent = _poComponent;
}

// Returns the manager's one shared message for the event, not a copy. The values hold until the
// same event is prepared again, for example by a handler that sends it in turn. Argument 3, where
// the event has one, is left to the caller.
Net_CMessage &Gui_CManager::m_fn_roMouseMessage(i32x _iEvent, i32x _iX, i32x _iY)
{
    Net_CMessage &roMessage = m_aoEventMsgById[_iEvent];
    if (roMessage.Get_ArgCount() >= 3)
    {
        s_fn_vSetInt(roMessage.Get_Arg(1), _iX);
        s_fn_vSetInt(roMessage.Get_Arg(2), _iY);
    }
    return roMessage;
}

// Goes straight to the root even while pop-ups are registered, unlike m_fn_iSendEvent.
i32x Gui_CManager::m_fn_iSendExternMessage(Net_CMessage *_poMessage)
{
    ZV_ASSERT(_poMessage, "Gui : Bad Parameters");
    if (!_poMessage)
        return 0;
    ZV_ASSERT(m_poObject, "Gui : Can't send extern message !");
    if (!m_poObject)
        return 0;
    return m_poObject->m_fn_iReceiveMessage(*_poMessage);
}

// While pop-ups are registered they take the event and the root does not see it. The result is
// that of the last pop-up called; earlier results are dropped.
i32x Gui_CManager::m_fn_iSendEvent(Net_CMessage *_poMessage)
{
    ZV_ASSERT(_poMessage, "Gui : Bad Parameters");
    if (!_poMessage)
        return 0;
    if (m_iNumPopUps > 0)
    {
        i32x iResult = 0;
        // The count and the array are read again on each turn, so a pop-up registered by a handler
        // during the loop gets this message as well, and a grown array does no harm.
        for (i32x i = 0; i < m_iNumPopUps; ++i)
            if (m_apoPopUps[i])
                iResult = m_apoPopUps[i]->m_fn_iReceiveMessage(*_poMessage);
        return iResult;
    }
    ZV_ASSERT(m_poObject, "Gui : Can't send extern message !");
    if (!m_poObject)
        return 0;
    return m_poObject->m_fn_iReceiveMessage(*_poMessage);
}

// Returns the component's index in the list, or -1 for null, a freed component or failed memory.
// Registering twice gives the existing index. An index is not a lasting name: removing an earlier
// pop-up moves the later ones down.
i32x Gui_CManager::m_fn_iRegisterPopUp(Gui_CComponent *_poComponent)
{
    ZV_ASSERT(_poComponent, "Gui : Bad Parameters");
    if (!_poComponent || _poComponent->m_fn_bIsFreed())
        return -1;
    for (i32x i = 0; i < m_iNumPopUps; ++i)
        if (m_apoPopUps[i] == _poComponent)
            return i;
    // Grows by 16 slots, from 0 to 16 to 32. The new array is filled before the old one is
    // released, so a failed allocation leaves the list as it was.
    if (m_iNumPopUps >= m_iMaxPopUps)
    {
        const i32x iMax = m_iMaxPopUps + s_iPopUpGrowth;
        Gui_CComponent **apo = (Gui_CComponent **)fn_p_vMemAlloc(i32x(sizeof(void *) * iMax), &m_oMemBlock);
        if (!apo)
            return -1;
        memset((void *)apo, 0, sizeof(void *) * iMax);
        if (m_apoPopUps)
            memcpy((void *)apo, (const void *)m_apoPopUps, sizeof(void *) * m_iNumPopUps);
        fn_vMemFree(m_apoPopUps, &m_oMemBlock);
        m_apoPopUps = apo;
        m_iMaxPopUps = iMax;
    }
    m_apoPopUps[m_iNumPopUps] = _poComponent;
    return m_iNumPopUps++;
}

// Returns 0 when the stack is full and nothing was pushed. A caller that gets 0 must not call
// m_fn_vPop for it, or it would take off the entry of an outer caller.
i32x Gui_CManager::m_fn_bPush(Gui_CComponent *_poComponent)
{
    ZV_ASSERT(m_iNumStack < m_iMaxStack, "Gui : Stack full !");
    if (m_iNumStack >= m_iMaxStack)
        return 0;
    m_apoStack[m_iNumStack++] = _poComponent;
    return 1;
}

// The pointer stays in its slot; m_iNumStack alone decides what is on the stack.
void Gui_CManager::m_fn_vPop()
{
    ZV_ASSERT(m_iNumStack > 0, "Gui : Stack empty !");
    if (m_iNumStack > 0)
        --m_iNumStack;
}

Gui_CComponent *Gui_CManager::m_fn_poGetTop()
{
    ZV_ASSERT(m_iNumStack > 0, "Gui : Stack empty !");
    return m_iNumStack > 0 ? m_apoStack[m_iNumStack - 1] : nullptr;
}

// Moves the focus from the focused component to its neighbour in the arrow's direction. Nothing
// happens for other keys, without a focus, with a locked focus or where there is no neighbour.
void Gui_CManager::m_fn_vNavigate(i32x _iKey)
{
    if (!m_poObject)
        return;
    Gui_CComponent *poFocus = m_poObject->m_fn_poGetFocusComponent();
    if (!poFocus || poFocus->m_fn_bIsFocusLocked())
        return;
    Gui_CComponent *poNeighbour = nullptr;
    switch (_iKey)
    {
    case VK_LEFT:
        poNeighbour = poFocus->m_fn_poGetLeftComponent();
        break;
    case VK_UP:
        poNeighbour = poFocus->m_fn_poGetUpComponent();
        break;
    case VK_RIGHT:
        poNeighbour = poFocus->m_fn_poGetRightComponent();
        break;
    case VK_DOWN:
        poNeighbour = poFocus->m_fn_poGetDownComponent();
        break;
    default:
        return;
    }
    if (!poNeighbour)
        return;
    // Focus is given by the parent, which knows its children by the slot number in m_iId, so a
    // neighbour that is not mounted can't receive it.
    ZV_ASSERT(poNeighbour->m_poParent, "Gui : Bad parameters");
    if (poNeighbour->m_poParent)
        poNeighbour->m_poParent->m_fn_vGiveFocus(poNeighbour->m_iId);
}

// Takes the component that has been in the pool longest, or builds a new one in the block. The
// static_cast relies on m_fn_vFreeComponent sorting containers and objects into separate pools.
// Returns null when memory runs out.
template <class T>
T *Gui_CManager::m_fn_poHandOut(std::vector<Gui_CComponent *, Mem_TAllocator<Gui_CComponent *>> &_roPool,
                                VM_CMemory *_poMemory, const Net_CArgument *_poInterface, const char *_szPoolName)
{
    T *poComponent = nullptr;
    // In edition mode nothing is reused: freed components wait in the pool for the purge in
    // m_fn_vLoop, and a fresh one is built here.
    if (!m_bEditionMode && !_roPool.empty())
    {
        poComponent = static_cast<T *>(_roPool.front());
        _roPool.erase(_roPool.begin());
        poComponent->m_fn_vClearFlag(GUI_C_uiFlagFreed);
        // A pooled component must come back without interfaces, or the one set below would join
        // what its former user left.
        const ui32x uiPrimary = poComponent->m_apoData ? poComponent->m_apoData[0] : 0;
        ZV_ASSERT(poComponent->m_iValidInterfaces == 0 && uiPrimary == 0, _szPoolName);
    }
    else
    {
        void *pMemory = fn_p_vMemAlloc(sizeof(T), &m_oMemBlock);
        if (!pMemory)
            return nullptr;
        poComponent = new (pMemory) T(this);
    }
    poComponent->m_fn_vSetInterface(_poMemory, _poInterface, 0);
    ++m_iGuiComponentNumber;
    // A reused component gets a new handle, since its previous one was released when it was freed.
    // The cast stores the address as a Gui_CComponent pointer, whichever class T is.
    poComponent->m_uiHandle = Handle_fn_uiCreate(static_cast<Gui_CComponent *>(poComponent), Handle_eKind_GuiComponent);
    return poComponent;
}

Gui_CObject *Gui_CManager::m_fn_poNewObject(VM_CMemory *_poMemory, const Net_CArgument *_poInterface)
{
    return m_fn_poHandOut<Gui_CObject>(m_oObjectPool, _poMemory, _poInterface, "Bad object pool");
}

Gui_CContainer *Gui_CManager::m_fn_poNewContainer(VM_CMemory *_poMemory, const Net_CArgument *_poInterface)
{
    Gui_CContainer *poContainer = m_fn_poHandOut<Gui_CContainer>(m_oContainerPool, _poMemory, _poInterface, "Bad container pool");
    // Debug records exist for containers made in edition mode. m_poMouseEditionList is null until
    // m_fn_vSetParser has made the script library, so a container made earlier gets a record
    // without a list.
    if (poContainer && m_bEditionMode && !poContainer->m_poDebugData)
    {
        void *pMemory = fn_p_vMemAlloc(sizeof(Gui_CComponentDebugData), &m_oMemBlock);
        if (pMemory)
            poContainer->m_poDebugData = new (pMemory) Gui_CComponentDebugData(poContainer, m_poMouseEditionList);
    }
    return poContainer;
}

// Takes a component out of use without deleting it: the manager's references and the parent's slot
// go first, then its contents, then its handle, and last it enters the pool. Null and already
// freed components are ignored.
void Gui_CManager::m_fn_vFreeComponent(Gui_CComponent *_poComponent)
{
    ZV_ASSERT(_poComponent, "Gui : Bad Parameters");
    if (!_poComponent || _poComponent->m_fn_bIsFreed())
        return;
    // References the manager keeps would otherwise outlive the component: edition mode
    // deletes the pools at every Loop.
    if (_poComponent == m_poObject)
    {
        Log::m_fn_poPrintLine("Gui : freed component was the root object");
        m_fn_vSetRootObject(nullptr);
    }
    if (_poComponent == m_poDebugComponent)
    {
        Log::m_fn_poPrintLine("Gui : freed component was the debug component");
        m_poDebugComponent = nullptr;
    }
    for (i32x i = m_iNumPopUps - 1; i >= 0; --i)
        if (m_apoPopUps[i] == _poComponent)
        {
            Log::m_fn_poPrintLine("Gui : freed component was a pop-up");
            memmove((void *)(m_apoPopUps + i), (const void *)(m_apoPopUps + i + 1), sizeof(void *) * (m_iNumPopUps - i - 1));
            m_apoPopUps[--m_iNumPopUps] = nullptr;
        }
    // A component freed while mounted would leave its parent's slot pointing into the pool.
    if (_poComponent->m_poParent && _poComponent->m_iId >= 0)
    {
        Log::m_fn_poPrintLine("Gui : freed component was still mounted");
        _poComponent->m_poParent->m_fn_poUnmountComponent(_poComponent->m_iId);
    }
    _poComponent->m_fn_vClear();
    // The flag makes a second free return at the top. Without it the component would enter the
    // pool twice and later be handed to two users.
    _poComponent->m_uiFlags |= GUI_C_uiFlagFreed;
    const ui32x uiPrimary = _poComponent->m_apoData ? _poComponent->m_apoData[0] : 0;
    ZV_ASSERT(_poComponent->m_iValidInterfaces == 0 && uiPrimary == 0, "Bad component pool");
    // Released before pooling so that the old handle doesn't lead to the component once it serves
    // someone else.
    if (_poComponent->m_uiHandle)
    {
        Handle_fn_bRelease(_poComponent->m_uiHandle);
        _poComponent->m_uiHandle = 0;
    }
    if (_poComponent->m_fn_bIsContainer())
        m_oContainerPool.push_back(_poComponent);
    else
        m_oObjectPool.push_back(_poComponent);
}

// Deletes the pooled components for good, so no pointer to a freed component may be in use at this
// point. The vectors are cleared straight after, as their entries no longer point to live objects.
void Gui_CManager::m_fn_vPurgePools()
{
    for (Gui_CComponent *po : m_oContainerPool)
    {
        m_fn_vDeleteComponent(po);
        --m_iGuiComponentNumber;
    }
    m_oContainerPool.clear();
    for (Gui_CComponent *po : m_oObjectPool)
    {
        m_fn_vDeleteComponent(po);
        --m_iGuiComponentNumber;
    }
    m_oObjectPool.clear();
}

// ---------------------------------------------------------------------------------------
// Window manager

Gui_CWindowManager::Gui_CWindowManager(i32x _bEditionMode)
    : Gui_CManager(_bEditionMode), m_oCursor{0, 0}, m_iMouseDX(0), m_iMouseDY(0), m_iWheelDelta(0)
{
}

Gui_CWindowManager::~Gui_CWindowManager() = default;

bool Gui_CWindowManager::m_fn_bInit(Menu_CEngine *_poMenuEngine, HWND _hWnd)
{
    return Gui_CManager::m_fn_bInit(_poMenuEngine, _hWnd);
}

// The top bit of GetAsyncKeyState means the key is down now, while the lowest bit means it was
// pressed since an earlier call. The shift drops the low byte, so 0x8000 gives 1 and 0x0001 gives
// 0.
i32x Gui_CWindowManager::m_fn_bIsKeyDown(i32x _iKey)
{
    return (((ui16x)GetAsyncKeyState(_iKey)) >> 8) != 0 ? 1 : 0;
}

// Takes GUI coordinates: they are divided by the scale to get client pixels, then moved to screen
// pixels.
void Gui_CWindowManager::m_fn_vSetCursorPos(i32x _iX, i32x _iY)
{
    if (!m_hWnd)
        return;
    POINT oOrigin{0, 0};
    // Converting the screen's 0,0 gives the negated position of the client area. For a client area
    // at 100,50 the result is -100,-50, and subtracting it from 20,30 gives the screen point
    // 120,80.
    ScreenToClient(m_hWnd, &oOrigin);
    const i32x iX = i32x((f32x)_iX / m_fScaleX), iY = i32x((f32x)_iY / m_fScaleY);
    SetCursorPos(iX - (i32x)oOrigin.x, iY - (i32x)oOrigin.y);
    // Makes the next WM_MOUSEMOVE update the stored position and stop there, so a jump made by the
    // program doesn't count as a movement of the mouse.
    m_bMousePosValid = 0;
}

// Asks Windows for the position in screen pixels and stores it in m_oCursor. The returned pointer
// leads to x, with y in the integer after it; it points into the manager and later input changes
// the values.
i32x *Gui_CWindowManager::m_fn_poGetCursorPos()
{
    POINT o{0, 0};
    GetCursorPos(&o);
    m_oCursor.m_iX = (i32x)o.x;
    m_oCursor.m_iY = (i32x)o.y;
    return &m_oCursor.m_iX;
}

// Gives the stored position without asking Windows. Either pointer may be null.
void Gui_CWindowManager::m_fn_vGetCursorPosition(i32x *_piX, i32x *_piY)
{
    if (_piX)
        *_piX = m_oCursor.m_iX;
    if (_piY)
        *_piY = m_oCursor.m_iY;
}

// Reading consumes the movement: both values go back to 0, even when a null pointer was passed for
// one of them.
void Gui_CWindowManager::m_fn_vGetMouseMove(i32x *_piDX, i32x *_piDY)
{
    if (_piDX)
        *_piDX = m_iMouseDX;
    if (_piDY)
        *_piDY = m_iMouseDY;
    m_iMouseDX = 0;
    m_iMouseDY = 0;
}

// Hands over the last wheel value once; a second call before the next WM_MOUSEWHEEL returns 0.
i32x Gui_CWindowManager::m_fn_iTakeWheel()
{
    const i32x iWheel = m_iWheelDelta;
    m_iWheelDelta = 0;
    return iWheel;
}

// The timer is read at the start and restarted at the end, so the time sent covers the span from
// the end of the last Loop to the start of this one, without the time the handlers take.
void Gui_CWindowManager::m_fn_vLoop()
{
    f32x fElapsed = 0.0f;
    if (m_poFrameTimer)
    {
        if (m_poFrameTimer->m_fn_bIsRunning())
            m_poFrameTimer->m_fn_vStop();
        fElapsed = (f32x)m_poFrameTimer->m_fn_fRead();
    }
    Net_CMessage &roLoop = m_aoEventMsgById[Gui_eEvent_Loop];
    if (roLoop.Get_ArgCount() >= 2)
    {
        roLoop.Get_Arg(1).Reset();
        roLoop.Get_Arg(1).Set_f32Value(fElapsed);
        // Loop is sent to the root directly and not through m_fn_iSendEvent, so the tree keeps
        // running while pop-ups hold the input.
        if (m_poObject)
            m_poObject->m_fn_iReceiveMessage(roLoop);
    }
    // Done after the Loop message has returned, so the components its handlers freed are not
    // deleted while those handlers still run.
    if (m_bEditionMode)
        m_fn_vPurgePools();
    if (m_poFrameTimer)
    {
        m_poFrameTimer->m_fn_vReset();
        m_poFrameTimer->m_fn_vStart();
    }
}

// For events with four arguments. Button 0 is left, 1 right and 2 middle. The position is the
// stored cursor, not the one in the window message.
void Gui_CWindowManager::m_fn_vSendButton(i32x _iEvent, i32x _iButton)
{
    Net_CMessage &roMessage = m_fn_roMouseMessage(_iEvent, m_oCursor.m_iX, m_oCursor.m_iY);
    s_fn_vSetInt(roMessage.Get_Arg(3), _iButton);
    m_fn_iSendEvent(&roMessage);
}

// Sends the click before the MouseUp. The click goes straight to the root's captured component,
// past the pop-ups, and only if the cursor is still inside it; releasing the button outside gives
// a MouseUp alone.
void Gui_CWindowManager::m_fn_vButtonUp(i32x _iButton)
{
    Gui_CComponent *poCaptured = m_poObject ? m_poObject->m_poCaptured : nullptr;
    if (poCaptured && poCaptured->m_fn_bContains((f32x)m_oCursor.m_iX, (f32x)m_oCursor.m_iY))
    {
        Net_CMessage &roClick = m_fn_roMouseMessage(Gui_eEvent_MouseClick, m_oCursor.m_iX, m_oCursor.m_iY);
        s_fn_vSetInt(roClick.Get_Arg(3), _iButton);
        poCaptured->m_fn_iReceiveMessage(roClick);
    }
    // The click's handler may have removed the root.
    if (m_poObject || m_iNumPopUps > 0)
        m_fn_vSendButton(Gui_eEvent_MouseUp, _iButton);
}

i32x Gui_CWindowManager::m_fn_iOnInput(HWND, UINT _uiMsg, WPARAM _wParam, LPARAM _lParam)
{
    // Event 0 has one argument once the messages are built, so a count of 0 means they are not
    // ready and their slots must not be filled. Without a root object input is dropped, even with
    // pop-ups registered.
    if (!m_poObject || m_aoEventMsgById[0].Get_ArgCount() == 0)
        return 0;
    switch (_uiMsg)
    {
    case WM_SIZE:
        m_fScaleX = 1.0f;
        m_fScaleY = 1.0f;
        break;
    case WM_SETCURSOR:
        if (m_poMenuEngine)
        {
            // Removes the system cursor and leaves the display of the mouse to the menu engine.
            // Windows sends this message again as the mouse moves, so it is repeated each time.
            SetCursor(nullptr);
            m_poMenuEngine->m_fn_vShowMouse();
        }
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    {
        const i32x iKey = i32x(_wParam);
        // Navigation comes first, so KeyDown is sent when the focus has already moved.
        m_fn_vNavigate(iKey);
        // The root is tested again because the navigation calls into components and the root may
        // be gone afterwards.
        if (m_poObject && m_poObject->m_poDebugData)
        {
            m_poObject->m_fn_vEditSizeKey(iKey);
            m_poObject->m_fn_vEditMoveKey(iKey);
        }
        Net_CMessage &roMessage = m_aoEventMsgById[Gui_eEvent_KeyDown];
        s_fn_vSetInt(roMessage.Get_Arg(1), iKey);
        // The low word of lParam is the key's repeat count, which rises above 1 when a held key's
        // messages are merged.
        s_fn_vSetInt(roMessage.Get_Arg(2), i32x(LOWORD(_lParam)));
        m_fn_iSendEvent(&roMessage);
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
    {
        Net_CMessage &roMessage = m_aoEventMsgById[Gui_eEvent_KeyUp];
        s_fn_vSetInt(roMessage.Get_Arg(1), i32x(_wParam));
        m_fn_iSendEvent(&roMessage);
        break;
    }
    case WM_CHAR:
    {
        Net_CMessage &roMessage = m_aoEventMsgById[Gui_eEvent_Char];
        // The event carries text, so the low byte of wParam becomes a string of one character with
        // its closing zero.
        const char a2_c[2] = {char(_wParam & 0xFF), 0};
        roMessage.Get_Arg(1).Reset();
        roMessage.Get_Arg(1).Set_szValue(a2_c);
        s_fn_vSetInt(roMessage.Get_Arg(2), i32x(LOWORD(_lParam)));
        m_fn_iSendEvent(&roMessage);
        break;
    }
    case WM_MOUSEMOVE:
    {
        const Gui_SPoint oOld = m_oCursor;
        POINT oScreen{0, 0};
        // Uses the position at this moment, not the one packed into lParam, which may be older if
        // the message waited in the queue.
        GetCursorPos(&oScreen);
        if (m_poMenuEngine)
            m_poMenuEngine->m_fn_vSetMouseScreenPosition(m_hWnd, (i32x)oScreen.x, (i32x)oScreen.y);
        POINT oClient = oScreen;
        if (m_hWnd)
            ScreenToClient(m_hWnd, &oClient);
        m_oCursor.m_iX = i32x((f32x)oClient.x * m_fScaleX);
        m_oCursor.m_iY = i32x((f32x)oClient.y * m_fScaleY);
        // This is the move after m_fn_vSetCursorPos: the position is taken over, but no distance
        // is computed and no event sent.
        if (!m_bMousePosValid)
        {
            m_bMousePosValid = 1;
            break;
        }
        m_iMouseDX = m_oCursor.m_iX - oOld.m_iX;
        m_iMouseDY = m_oCursor.m_iY - oOld.m_iY;
        // A locked cursor is put back while its distance is kept. Moving from 400,300 to 405,298
        // stores 5 and -2, returns the cursor to 400,300 and sends MouseMove with 400,300.
        if (m_bCursorLocked)
        {
            m_fn_vSetCursorPos(oOld.m_iX, oOld.m_iY);
            m_oCursor = oOld;
        }
        m_fn_iSendEvent(&m_fn_roMouseMessage(Gui_eEvent_MouseMove, m_oCursor.m_iX, m_oCursor.m_iY));
        break;
    }
    case WM_LBUTTONDOWN:
        m_fn_vSendButton(Gui_eEvent_MouseDown, 0);
        break;
    case WM_RBUTTONDOWN:
        m_fn_vSendButton(Gui_eEvent_MouseDown, 1);
        break;
    case WM_MBUTTONDOWN:
        m_fn_vSendButton(Gui_eEvent_MouseDown, 2);
        break;
    case WM_LBUTTONUP:
        m_fn_vButtonUp(0);
        break;
    case WM_RBUTTONUP:
        m_fn_vButtonUp(1);
        break;
    case WM_MBUTTONUP:
        m_fn_vButtonUp(2);
        break;
    // Windows sends the double-click message in place of the second button-down, so the MouseDown
    // is sent here first to keep presses and releases paired.
    case WM_LBUTTONDBLCLK:
        m_fn_vSendButton(Gui_eEvent_MouseDown, 0);
        m_fn_vSendButton(Gui_eEvent_MouseDblClick, 0);
        break;
    case WM_RBUTTONDBLCLK:
        m_fn_vSendButton(Gui_eEvent_MouseDblClick, 1);
        break;
    case WM_MBUTTONDBLCLK:
        m_fn_vSendButton(Gui_eEvent_MouseDblClick, 2);
        break;
    case WM_MOUSEWHEEL:
    {
        // The value is signed: one notch is 120 away from the user and -120 towards the user.
        m_iWheelDelta = i32x(GET_WHEEL_DELTA_WPARAM(_wParam));
        Net_CMessage &roMessage = m_fn_roMouseMessage(Gui_eEvent_MouseRoll, m_oCursor.m_iX, m_oCursor.m_iY);
        s_fn_vSetInt(roMessage.Get_Arg(3), m_iWheelDelta);
        m_fn_iSendEvent(&roMessage);
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// What the program shell calls

Gui_CWindowManager *Gui_fn_poCreateManager(VM_CParser *_poParser, i32x _bEditionMode)
{
    Gui_CWindowManager *poManager = new Gui_CWindowManager(_bEditionMode);
    if (_poParser)
        poManager->m_fn_vSetParser(_poParser);
    g_poGuiManager = poManager;
    return poManager;
}

bool Gui_fn_bInitManager(Gui_CWindowManager *_poManager, Menu_CEngine *_poMenuEngine, HWND _hRenderWindow)
{
    return _poManager && _poManager->m_fn_bInit(_poMenuEngine, _hRenderWindow);
}

// The Loop runs first so that changes made by its handlers are drawn in the same frame. Without a
// manager the menu engine still runs its lists, with a null root node.
void Gui_fn_vEndOfFrame(Gui_CWindowManager *_poManager, Menu_CEngine *_poMenuEngine)
{
    if (_poManager)
        _poManager->m_fn_vLoop();
    if (_poMenuEngine)
        Menu_fn_vRunFrameLists(_poMenuEngine, _poManager ? _poManager->m_fn_poGetRootNode() : nullptr);
}

// The global is cleared before the delete, so Destroy handlers that run during it don't find a
// half-destroyed manager there. Null is accepted.
void Gui_fn_vDestroyManager(Gui_CWindowManager *_poManager)
{
    if (g_poGuiManager == _poManager)
        g_poGuiManager = nullptr;
    delete _poManager;
}
