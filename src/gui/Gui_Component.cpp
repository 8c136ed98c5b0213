// GUI components and containers: interface slots and the links from events to handlers,
// the message entry, delivered state-machine messages, neighbours, clipping and StretchTo.
#include "gui/Gui_Component.h"
#include "Draw_Menu/Menu_Engine.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "data/Pic_Tga.h"
#include "gui/Gui_Manager.h"
#include "gui/Gui_VmManager.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Type.h"
#include <cstring>

namespace
{

// Replaces an array by a larger one from the same memory block and frees the old one. The new part
// is zeroed, which the slot code relies on to recognise free slots. When the allocation fails it
// returns null and the old array stays valid and owned by the caller. The copy is bytewise, so it
// suits only plain values and pointers.
template <class T> T *s_fn_poGrow(Mem_CBlock *_poBlock, T *_poOld, i32x _iOldCount, i32x _iNewCount)
{
    T *poNew = (T *)fn_p_vMemAlloc(i32x(sizeof(T) * _iNewCount), _poBlock);
    if (!poNew)
        return nullptr;
    memset((void *)poNew, 0, sizeof(T) * _iNewCount);
    if (_poOld)
    {
        memcpy((void *)poNew, (const void *)_poOld, sizeof(T) * _iOldCount);
        fn_vMemFree(_poOld, _poBlock);
    }
    return poNew;
}
} // namespace

// The allocators of the lists and the memory block all come from the manager, so the component
// must not outlive it. No slots are allocated yet; that waits for the first interface.
Gui_CComponent::Gui_CComponent(Gui_CManager *_poManager)
    : m_szName(nullptr), m_poDebugData(nullptr),
      m_oRegisteredMsgs(Mem_TAllocator<StateMachineMsgInstance>(_poManager ? _poManager->m_fn_poGetMemBlock() : nullptr)),
      m_poManager(_poManager), m_poParent(nullptr), m_poMemBlock(_poManager ? _poManager->m_fn_poGetMemBlock() : nullptr),
      m_poNext(nullptr), m_poPrev(nullptr), m_oDisplayNode{}, m_bFocusLocked(0), m_poUp(nullptr), m_poDown(nullptr),
      m_poLeft(nullptr), m_poRight(nullptr),
      m_oReferrers(Mem_TAllocator<Gui_CComponent *>(_poManager ? _poManager->m_fn_poGetMemBlock() : nullptr)),
      m_uiModulateColor(0xFFFFFFFFu), m_uiInheritedColor(0xFFFFFFFFu), m_iId(-1), m_uiFlags(GUI_C_uiFlagEnabled),
      m_bClip(0), m_bClipRectValid(0), m_bTransparent(0), m_bSizeXChanged(0), m_bSizeYChanged(0), m_bCanReceiptDrop(0),
      m_oClipRect{}, m_fPosX(0), m_fPosY(0), m_fLocalX(0), m_fLocalY(0), m_bUseStretchTo(0), m_fSizeX(0), m_fSizeY(0),
      m_apoData(nullptr), m_poMemory(nullptr), m_apoInterface(nullptr), m_iNumInterfaces(0), m_iCurrentInterface(0),
      m_iValidInterfaces(0), m_uiHandle(0)
{
    ZV_ASSERT(_poManager, "bad parameters (Gui_CComponent)");
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        // The link says that there is no handler, so m_fn_iHandleEvent leaves before it looks at
        // the null function.
        m_auiEventLink[e] = GUI_C_uiLinkNoHandler;
        m_apoEventFunction[e] = nullptr;
    }
}

Gui_CComponent::~Gui_CComponent()
{
    // The component must have been taken out of its container first, otherwise the container would
    // keep a pointer to freed memory.
    ZV_ASSERT(m_poParent == nullptr && m_iId < 0, "Gui: Bad parameters (~Gui_CComponent)");
    // Runs over the whole capacity and not just the valid slots; empty ones hold 0 and are skipped
    // by m_fn_vDeleteData. It has to come before the arrays are freed.
    for (i32x i = 0; i < m_iNumInterfaces; ++i)
        m_fn_vDeleteData(i);
    fn_vMemFree(m_apoData, m_poMemBlock);
    fn_vMemFree(m_apoInterface, m_poMemBlock);
    m_apoData = nullptr;
    m_apoInterface = nullptr;
    // Other components may still have this one as a neighbour, and their pointers are cleared here
    // before they can dangle.
    m_fn_vUndoNeighbours();
    if (m_poDebugData)
    {
        // The debug data was placed in memory from the block, so its destructor is called by hand
        // and the memory goes back to that block.
        m_poDebugData->~Gui_CComponentDebugData();
        fn_vMemFree(m_poDebugData, m_poMemBlock);
    }
    for (StateMachineMsgInstance &roMsg : m_oRegisteredMsgs)
        UnLinkMsg(roMsg);
    if (m_uiHandle)
        Handle_fn_bRelease(m_uiHandle);
}

// ---------------------------------------------------------------------------------------
// Interfaces and event links

VM_CInterface *Gui_CComponent::m_fn_poResolveInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface)
{
    if (!_poMemory || !_poInterface)
        return nullptr;
    // The argument carries the interface as an index into the memory's table, so a value out of
    // range gives null here and not a read past the table.
    const i32x iIndex = Gui_fn_iArg(*_poInterface);
    if (iIndex < 0 || iIndex >= _poMemory->m_fn_iGetNumInterfaces())
        return nullptr;
    return _poMemory->GetInterface(iIndex);
}

// Makes room for at least one more slot by doubling: 0 becomes 2, 2 becomes 4, 4 becomes 8.
// Callers must compare the capacity again afterwards, because a failed allocation is not reported.
void Gui_CComponent::m_fn_vGrowSlots()
{
    const i32x iOld = m_iNumInterfaces;
    i32x iNew = 2;
    while (iNew <= iOld)
        iNew *= 2;
    ui32x *poData = s_fn_poGrow(m_poMemBlock, m_apoData, iOld, iNew);
    if (!poData)
        return;
    // Stored at once because the old array is already freed. If the second allocation then fails,
    // the data array is merely longer than m_iNumInterfaces says, and both arrays are still
    // usable.
    m_apoData = poData;
    VM_CInterface **poInterfaces = s_fn_poGrow(m_poMemBlock, m_apoInterface, iOld, iNew);
    if (!poInterfaces)
        return;
    m_apoInterface = poInterfaces;
    // Raised only when both arrays have the new size, so no index below it can fall outside either
    // of them.
    m_iNumInterfaces = iNew;
}

// Sets the main interface in slot 0, while m_fn_vAddInterface appends a further one. If no slot
// array exists yet, that method does the work.
void Gui_CComponent::m_fn_vSetInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface, ui32x _uiData)
{
    ZV_ASSERT(_poInterface && _poMemory, "Gui : bad parameters (m_fn_vSetInterface)");
    if (!_poInterface || !_poMemory)
        return;
    m_poMemory = _poMemory;
    if (!m_apoInterface)
    {
        m_fn_vAddInterface(_poMemory, _poInterface, _uiData);
        return;
    }
    VM_CInterface *poClass = m_fn_poResolveInterface(_poMemory, _poInterface);
    ZV_ASSERT(poClass, "Gui : Null interface");
    if (!poClass)
        return;
    m_apoInterface[0] = poClass;
    // A zero leaves the data already in slot 0, so the interface can be changed without losing its
    // object.
    if (_uiData)
        m_apoData[0] = _uiData;
    // After m_fn_vClear the arrays still exist but no slot is valid, so slot 0 has to be made
    // valid again here.
    if (m_iValidInterfaces < 1)
        m_iValidInterfaces = 1;
    m_fn_vUpdateEventLinks();
}

// Appends an interface with its data object. Later slots are searched first, so its handlers take
// precedence over those of the interfaces added before.
void Gui_CComponent::m_fn_vAddInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface, ui32x _uiData)
{
    ZV_ASSERT(_poInterface && _poMemory, "Gui : bad parameters (m_fn_vAddInterface)");
    if (!_poInterface || !_poMemory)
        return;
    m_poMemory = _poMemory;
    VM_CInterface *poClass = m_fn_poResolveInterface(_poMemory, _poInterface);
    ZV_ASSERT(poClass, "Gui : Null interface");
    if (!poClass)
        return;
    if (m_iValidInterfaces >= m_iNumInterfaces)
        m_fn_vGrowSlots();
    // Still full means that growing failed; the component then stays as it was.
    if (m_iValidInterfaces >= m_iNumInterfaces)
        return;
    const i32x iSlot = m_iValidInterfaces;
    ZV_ASSERT(m_apoData[iSlot] == 0, "Gui : possible memory leak");
    m_apoInterface[iSlot] = poClass;
    m_apoData[iSlot] = _uiData;
    ++m_iValidInterfaces;
    m_fn_vUpdateEventLinks();
}

// Removes the interface whose handler ran last, together with its data object. Slot 0 is the main
// interface and can't be removed this way. With slots A, B, C and current slot 1, B's object is
// deleted, C moves to slot 1, slot 2 is emptied and the current slot becomes 0.
void Gui_CComponent::m_fn_vRemoveInterface()
{
    const i32x iSlot = m_iCurrentInterface;
    const bool bOk = iSlot > 0 && iSlot < m_iValidInterfaces && m_apoData && m_apoData[iSlot] != 0;
    ZV_ASSERT(bOk, "Gui : bad parameters (m_fn_vRemoveInterface)");
    if (!bOk)
        return;
    m_fn_vDeleteData(iSlot);
    for (i32x i = iSlot; i + 1 < m_iValidInterfaces; ++i)
    {
        m_apoInterface[i] = m_apoInterface[i + 1];
        m_apoData[i] = m_apoData[i + 1];
    }
    // The last entry was copied down, so its old place must be emptied; otherwise one object would
    // appear twice and be deleted twice, and the next m_fn_vAddInterface would assert.
    m_apoInterface[m_iValidInterfaces - 1] = nullptr;
    m_apoData[m_iValidInterfaces - 1] = 0;
    --m_iValidInterfaces;
    --m_iCurrentInterface;
    // Links store slot numbers, and those have just shifted.
    m_fn_vUpdateEventLinks();
}

// Deletes the script object of one slot and sets the slot to 0, so a second call for the same slot
// does nothing. It can be called for any index, also before arrays exist.
void Gui_CComponent::m_fn_vDeleteData(i32x _iSlot)
{
    if (!m_apoData || _iSlot < 0 || _iSlot >= m_iNumInterfaces || m_apoData[_iSlot] == 0)
        return;
    if (m_poMemory)
        m_poMemory->m_fn_bDeleteObject(m_apoData[_iSlot]);
    m_apoData[_iSlot] = 0;
}

// Finds the handler for each event once, so that m_fn_iHandleEvent needn't search by name every
// time. Must run after each change to the slots. The links start afresh, so marks made by
// m_fn_vSetForceCallback and m_fn_vCatchEvent are dropped and have to be set again.
void Gui_CComponent::m_fn_vUpdateEventLinks()
{
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        m_auiEventLink[e] = GUI_C_uiLinkNoHandler;
        m_apoEventFunction[e] = nullptr;
    }
    if (!m_apoInterface)
        return;
    for (i32x e = 0; e < GUI_C_iNumEvents; ++e)
    {
        const Net_CMessage &roName = m_poManager->m_fn_roGetNameMessage(e);
        const char *szName = roName.Get_Arg(0).m_fn_szPeekText();
        // The first argument of a name message is the handler's name and the others stand for its
        // parameters, so a message of three arguments expects a handler with two.
        const i32x iExpected = i32x(roName.Get_ArgCount()) - 1;
        // From the last slot down, so an interface added later overrides an earlier one.
        for (i32x iSlot = m_iValidInterfaces - 1; iSlot >= 0; --iSlot)
        {
            if (!m_apoInterface[iSlot])
                continue;
            VM_CMessage *poFunction = m_apoInterface[iSlot]->FindMessage(szName);
            if (!poFunction)
                continue;
            if (poFunction->m_fn_iGetFunctionNumParameters() != iExpected)
            {
                Log::m_fn_poPrintLine("Bad argument number in message [%s]", szName);
                // A handler that doesn't fit is logged and passed over, and the search goes on in
                // the older slots. m_fn_iReceiveArgs differs: there the first slot with the name
                // decides.
                continue;
            }
            bool bTypes = true;
            for (i32x p = 0; p < iExpected && bTypes; ++p)
                bTypes = poFunction->GetParameterType(ui32x(p)) == i32x(roName.Get_Arg(p + 1).GetType());
            if (!bTypes)
            {
                Log::m_fn_poPrintLine("Bad argument type in message [%s]", szName);
                continue;
            }
            m_apoEventFunction[e] = poFunction;
            m_auiEventLink[e] = ui32x(iSlot);
            break;
        }
    }
}

// Gives the data object of the interface whose handler ran last, since m_fn_iRunHandler sets the
// current slot. Called from inside a handler it is therefore that handler's own object, while
// m_fn_poGetPrimaryData gives slot 0 in any case.
ui32x Gui_CComponent::m_fn_poGetData()
{
    const bool bOk = m_iCurrentInterface >= 0 && m_iCurrentInterface < m_iNumInterfaces && m_apoData;
    ZV_ASSERT(bOk, "Gui : bad parameters (m_fn_poGetData)");
    return bOk ? m_apoData[m_iCurrentInterface] : 0;
}

ui32x Gui_CComponent::m_fn_poGetPrimaryData()
{
    ZV_ASSERT(m_iCurrentInterface >= 0, "Gui : bad parameters (m_fn_poGetPrimaryData)");
    if (m_iCurrentInterface < 0 || !m_apoData)
        return 0;
    return m_apoData[0];
}

// Fills slot 0 and refuses to replace one object by a different one, which would lose the first.
// The same value again is accepted, and 0 empties the slot without deleting the object.
void Gui_CComponent::m_fn_vSetData(ui32x _uiData)
{
    const bool bOk = m_apoData && m_iNumInterfaces > 0 && !(_uiData && m_apoData[0] && m_apoData[0] != _uiData);
    ZV_ASSERT(bOk, "Gui : bad parameters (m_fn_vSetData)");
    if (bOk)
        m_apoData[0] = _uiData;
}

// Compares resolved interface pointers, so the caller has to pass the same memory the interface
// was added from. Asserts and returns 0 when the component lacks the interface.
ui32x Gui_CComponent::m_fn_poGetDataFromInterface(VM_CMemory *_poMemory, const Net_CArgument *_poInterface)
{
    VM_CInterface *poClass = m_fn_poResolveInterface(_poMemory, _poInterface);
    for (i32x i = 0; poClass && i < m_iValidInterfaces; ++i)
        if (m_apoInterface[i] == poClass)
        {
            ZV_ASSERT(m_apoData[i] != 0, "Gui : No Data class for this object (t'aurais pas oublié ton SetData par hasard ?)");
            return m_apoData[i];
        }
    ZV_ASSERT(false, "Gui : this component doesn't have this interface");
    return 0;
}

// Switches one bit of the link and leaves the slot number and the other marks as they are.
void Gui_CComponent::m_fn_vSetForceCallback(i32x _iEvent, i32x _bOn)
{
    if (_iEvent < 0 || _iEvent >= GUI_C_iNumEvents)
        return;
    if (_bOn)
        m_auiEventLink[_iEvent] |= GUI_C_uiLinkForce;
    else
        m_auiEventLink[_iEvent] &= ~GUI_C_uiLinkForce;
}

void Gui_CComponent::m_fn_vCatchEvent(i32x _iEvent)
{
    if (_iEvent >= 0 && _iEvent < GUI_C_iNumEvents)
        m_auiEventLink[_iEvent] |= GUI_C_uiLinkCatch;
}

// ---------------------------------------------------------------------------------------
// Messages and events

i32x Gui_CComponent::m_fn_iRunHandler(VM_CMessage *_poFunction, i32x _iSlot, ui32x _uiNumArgs, Net_CArgument *_poArgs)
{
    // Without a memory there is nothing to run the function in; it is set with the first
    // interface.
    if (!_poFunction || !m_poMemory)
        return 0;
    // The manager's stack tells which component is executing, and m_fn_iReceiveArgs reads its top.
    // A refused push means the handler isn't run, and then no pop may follow.
    if (!m_poManager->m_fn_bPush(this))
        return 0;
    // Set before the call so that m_fn_poGetData inside the handler finds the data of the right
    // interface.
    m_iCurrentInterface = _iSlot;
    Net_CArgument oResult;
    m_poMemory->m_fn_iExecute(_poFunction->m_fn_uiGetFunctionPointer(), _uiNumArgs, _poArgs, &oResult);
    m_poManager->m_fn_vPop();
    // Whatever the handler returns is reduced to 0 or 1.
    return Gui_fn_iArg(oResult) != 0 ? 1 : 0;
}

i32x Gui_CComponent::m_fn_iReceiveMessage(Net_CMessage &_roMessage)
{
    return m_fn_iReceiveArgs(_roMessage.Get_ArgCount(), &_roMessage.Get_Arg(0));
}

i32x Gui_CComponent::m_fn_iHandleEventMessage(Net_CMessage &_roMessage)
{
    return m_fn_iHandleEvent(_roMessage.Get_ArgCount(), &_roMessage.Get_Arg(0));
}

// Entry for all messages. A text as first argument is a message name and is looked up in the
// interfaces; an integer is an event number and goes through the prepared links; any other type
// gives 0. The result is that of the handler, or 0 if none ran.
i32x Gui_CComponent::m_fn_iReceiveArgs(ui32x _uiNumArgs, Net_CArgument *_poArgs)
{
    // A slot count above this limit can't belong to a usable component, so nothing else in the
    // object is touched.
    if (m_iValidInterfaces > GUI_C_iInvalidInterfaces)
    {
        ZV_ASSERT(false, "INVALID COMPONENT ?");
        return 0;
    }
    if (_uiNumArgs == 0 || !_poArgs)
        return 0;
    const Net_CArgument &roName = _poArgs[0];
    if (roName.GetType() == szt)
    {
        if (!m_apoInterface)
            return 0;
        const char *szName = roName.m_fn_szPeekText();
        VM_CMessage *poFunction = nullptr;
        i32x iSlot = m_iValidInterfaces - 1;
        // Later interfaces come first, as in m_fn_vUpdateEventLinks, so both ways of calling
        // prefer the same slot.
        for (; iSlot >= 0; --iSlot)
            if (m_apoInterface[iSlot] && (poFunction = m_apoInterface[iSlot]->FindMessage(szName)) != nullptr)
                break;
        i32x iResult = 0;
        if (poFunction)
        {
            // Checked in every mode: a handler run with fewer arguments than it declares would
            // read values that were never passed.
            const i32x iGiven = i32x(_uiNumArgs) - 1;
            const i32x iExpected = poFunction->m_fn_iGetFunctionNumParameters();
            if (iGiven != iExpected)
            {
                Log::m_fn_poPrintLine("Bad argument number (%d/%d) in message [%s]", iGiven, iExpected, szName);
                return 0;
            }
            // With debug data attached, a null object for a parameter that takes an object stops
            // the call before the handler sees it.
            if (m_poDebugData)
                for (i32x p = 0; p < iExpected; ++p)
                {
                    const i32x iType = poFunction->GetParameterType(ui32x(p));
                    // Type numbers from 0 up to VM_TYPEID_Interface count as built in; anything
                    // outside that range is treated as an object type.
                    const bool bObject = iType < 0 || iType > VM_TYPEID_Interface;
                    if (bObject && _poArgs[p + 1].GetType() == i32t && _poArgs[p + 1].m_i32Value == 0)
                        return 0;
                }
            iResult = m_fn_iRunHandler(poFunction, iSlot, _uiNumArgs - 1, _poArgs + 1);
        }
        // Only a bare name can change the state. The four events follow each other in the order
        // enabled, disabled, shown, hidden, so s selects the flag. This comes after the handler,
        // which therefore still sees the old flags, and returns before the message could be passed
        // to the parent.
        if (_uiNumArgs == 1)
            for (i32x s = 0; s < 4; ++s)
            {
                const Net_CMessage &roState = m_poManager->m_fn_roGetNameMessage(Gui_eEvent_Enable + s);
                if (strcmp(szName, roState.Get_Arg(0).m_fn_szPeekText()) != 0)
                    continue;
                if (s == 0)
                    m_uiFlags |= GUI_C_uiFlagEnabled;
                else if (s == 1)
                    m_uiFlags &= ~GUI_C_uiFlagEnabled;
                else if (s == 2)
                    m_uiFlags &= ~GUI_C_uiFlagHidden;
                else
                    m_uiFlags |= GUI_C_uiFlagHidden;
                m_fn_vOnStateChanged();
                return iResult;
            }
        // A transparent component hands a name it doesn't know to its parent. It doesn't when the
        // running component is reached by going up through transparent parents: if a parent's
        // handler sends an unknown message to such a child, passing it on would bring it straight
        // back to the parent.
        if (!poFunction && m_bTransparent && m_poParent && !m_fn_bHasTransparentPathTo(m_poManager->m_fn_poPeekTop()))
            return m_poParent->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        return iResult;
    }
    if (roName.GetType() == i32t)
    {
        if (roName.m_i32Value == Gui_eEvent_Loop)
        {
            const f32x fElapsedMs = _uiNumArgs > 1 ? Gui_fn_fArg(_poArgs[1]) : 0.0f;
            // The event carries milliseconds and the local time counts seconds, so 16 ms becomes
            // 0.016. Delayed messages and the state machine come before the component's own Loop
            // handler.
            m_fn_vDeliverDueMessages(fElapsedMs * 0.001f);
            m_fn_vPostEvent0();
        }
        return m_fn_iHandleEvent(_uiNumArgs, _poArgs);
    }
    return 0;
}

// Runs the handler linked to an event number. Unlike a message by name it neither changes the
// state flags nor goes to the parent.
i32x Gui_CComponent::m_fn_iHandleEvent(ui32x _uiNumArgs, Net_CArgument *_poArgs)
{
    if (_uiNumArgs == 0 || !_poArgs)
        return 0;
    const i32x iEvent = Gui_fn_iArg(_poArgs[0]);
    if (iEvent < 0 || iEvent >= GUI_C_iNumEvents)
        return 0;
    const ui32x uiLink = m_auiEventLink[iEvent];
    if (uiLink & GUI_C_uiLinkNoHandler)
        return 0;
    Net_CMessage &roName = m_poManager->m_fn_roGetNameMessage(iEvent);
    ZV_ASSERT(_uiNumArgs == roName.Get_ArgCount(), "Gui : Bad message");
    // The links were checked against the name message, so its argument count is the one the
    // handler was accepted for.
    if (_uiNumArgs != roName.Get_ArgCount())
        return 0;
    // The values are copied into the manager's name message and the handler receives them there.
    // Argument 0 is left out because it holds the handler's name.
    for (ui32x i = 1; i < _uiNumArgs; ++i)
        roName.Get_Arg(i32x(i)) = _poArgs[i];
    // The mask removes the force and catch marks, leaving the slot number.
    return m_fn_iRunHandler(m_apoEventFunction[iEvent], i32x(uiLink & GUI_C_uiLinkSlotMask), _uiNumArgs - 1,
                            &roName.Get_Arg(1));
}

// Delivering delayed messages and advancing the local time belong to the machine's owner:
// the Loop event carries the time that passed.
void Gui_CComponent::m_fn_vDeliverDueMessages(f32x _fElapsedSeconds)
{
    // Due messages are delivered earliest first, and for equal times in list order. At local time
    // 2.0 with messages due at 1.5, 0.5 and 3.0, those for 0.5 and 1.5 go out in that order and
    // the third waits.
    m_fLocalTime += _fElapsedSeconds;
    while (!m_oPendingMsgs.empty())
    {
        // The size stands for nothing found. The search restarts for each message because a
        // dispatch can change the list.
        size_t uiFirst = m_oPendingMsgs.size();
        for (size_t i = 0; i < m_oPendingMsgs.size(); ++i)
            if (m_oPendingMsgs[i].m_fDueTime <= m_fLocalTime &&
                (uiFirst == m_oPendingMsgs.size() || m_oPendingMsgs[i].m_fDueTime < m_oPendingMsgs[uiFirst].m_fDueTime))
                uiFirst = i;
        if (uiFirst == m_oPendingMsgs.size())
            return;
        // Copied and taken out before the dispatch, so a handler that adds messages or clears the
        // list can't invalidate the one being delivered.
        StateMachineMsgInstance oMsg = m_oPendingMsgs[uiFirst];
        m_oPendingMsgs.erase(m_oPendingMsgs.begin() + std::ptrdiff_t(uiFirst));
        m_fn_vDispatchMsg(oMsg);
    }
}

// State 0 answers 1 for events 0 to 2 and does nothing else. State -1 turns a registered message
// into a call by name through m_fn_iReceiveArgs, and returns 1 even if no handler was found.
i32x Gui_CComponent::m_fn_iProcessEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState)
{
    if (_iState == 0)
        return _iEvent >= 0 && _iEvent <= 2 ? 1 : 0;
    if (_iState != -1)
    {
        ZV_ASSERT(false, "on n'est pas censé arriver ici!!");
        return 0;
    }
    if (_iEvent != s_iMsgEvent || !_poMsg || !_poMsg->GetRegistered())
        return 0;
    const StateMachineMsg *poRecord = _poMsg->GetRegistered();
    // The message object is reused, so values left from the one before have to go.
    for (i32x i = 0; i < NET_MAX_ARGS; ++i)
        m_oStateMsg.Get_Arg(i).Reset();
    m_oStateMsg.Get_Arg(0).Set_szValue(poRecord->m_strName.c_str());
    ui32x uiCount = 1;
    // A parameter a script wrote is a plain value or a text of the library's store, whatever
    // format the record has taken since: it is never followed as a native address.
    const bool bScriptParam = _poMsg->m_uiValue == GUI_C_uiScriptParam;
    if (poRecord->m_strFormat == "Net_CMessage")
    {
        // The parameter holds the address of a message that native code keeps alive.
        const Net_CMessage *poCarried = bScriptParam ? nullptr : (const Net_CMessage *)(uintptr_t)_poMsg->m_uiParam;
        if (poCarried)
            for (ui32x i = 0; i < poCarried->Get_ArgCount() && uiCount < NET_MAX_ARGS - 1; ++i)
                m_oStateMsg.Get_Arg(i32x(uiCount++)) = poCarried->Get_Arg(i32x(i));
    }
    else if (poRecord->m_strFormat == "szx")
    {
        // The parameter holds the address of the text.
        const char *szText = bScriptParam ? Gui_CVmManager::s_fn_szFindSharedText(_poMsg->m_uiParam)
                                          : (const char *)(uintptr_t)_poMsg->m_uiParam;
        m_oStateMsg.Get_Arg(1).Set_szValue(szText ? szText : "");
        uiCount = 2;
    }
    else
    {
        // Other formats are passed as one integer, made from the low 32 bits of the parameter.
        m_oStateMsg.Get_Arg(1).Set_i32Value(i32x(ui32x(_poMsg->m_uiParam)));
        uiCount = 2;
    }
    m_oStateMsg.Set_ArgCount(uiCount);
    m_fn_iReceiveArgs(uiCount, &m_oStateMsg.Get_Arg(0));
    return 1;
}

// ---------------------------------------------------------------------------------------
// Tree, neighbours and geometry

void Gui_CComponent::m_fn_vSetParent(Gui_CObject *_poParent, i32x _iId)
{
    m_poParent = _poParent;
    m_iId = _iId;
}

// Also drops the sibling links, so the component can be put into another container without
// pointing into the old one.
void Gui_CComponent::m_fn_vResetParent()
{
    m_poParent = nullptr;
    m_iId = -1;
    m_poNext = nullptr;
    m_poPrev = nullptr;
}

// Goes up from the parent and answers 1 if it meets the given component with only transparent ones
// in between. The component itself isn't examined, and the given one needn't be transparent.
i32x Gui_CComponent::m_fn_bHasTransparentPathTo(Gui_CComponent *_poAncestor)
{
    if (!_poAncestor)
        return 0;
    for (Gui_CComponent *po = m_poParent; po; po = po->m_poParent)
    {
        if (po == _poAncestor)
            return 1;
        if (!po->m_bTransparent)
            return 0;
    }
    return 0;
}

// A component without a neighbour of its own on this side uses that of its closest parent that has
// one, so a link set on a container serves everything inside it. The other three directions work
// alike.
Gui_CComponent *Gui_CComponent::m_fn_poGetUpComponent()
{
    return m_poUp ? m_poUp : (m_poParent ? ((Gui_CComponent *)m_poParent)->m_fn_poGetUpComponent() : nullptr);
}
Gui_CComponent *Gui_CComponent::m_fn_poGetDownComponent()
{
    return m_poDown ? m_poDown : (m_poParent ? ((Gui_CComponent *)m_poParent)->m_fn_poGetDownComponent() : nullptr);
}
Gui_CComponent *Gui_CComponent::m_fn_poGetLeftComponent()
{
    return m_poLeft ? m_poLeft : (m_poParent ? ((Gui_CComponent *)m_poParent)->m_fn_poGetLeftComponent() : nullptr);
}
Gui_CComponent *Gui_CComponent::m_fn_poGetRightComponent()
{
    return m_poRight ? m_poRight : (m_poParent ? ((Gui_CComponent *)m_poParent)->m_fn_poGetRightComponent() : nullptr);
}

// Each component keeps a list of those that point to it, so that it can clear their links when it
// goes away. One entry per component is enough, even if that one points here from several sides.
void Gui_CComponent::m_fn_vAddReferrer(Gui_CComponent *_poReferrer)
{
    if (_poReferrer == this)
        return;
    for (Gui_CComponent *po : m_oReferrers)
        if (po == _poReferrer)
            return;
    m_oReferrers.push_back(_poReferrer);
}

void Gui_CComponent::m_fn_vRemoveReferrer(Gui_CComponent *_poReferrer)
{
    for (size_t i = 0; i < m_oReferrers.size(); ++i)
        if (m_oReferrers[i] == _poReferrer)
        {
            m_oReferrers.erase(m_oReferrers.begin() + std::ptrdiff_t(i));
            return;
        }
}

// Changes one of the four links and keeps the lists of referrers in step. All neighbour changes
// should go through here; a pointer written directly would not be cleared when its target is
// destroyed.
void Gui_CComponent::m_fn_vSetLink(Gui_CComponent *Gui_CComponent::*_pLink, Gui_CComponent *_poComponent)
{
    Gui_CComponent *poOld = this->*_pLink;
    this->*_pLink = _poComponent;
    // The old neighbour may still be linked on another side. If X is both up and left and only up
    // changes, X must keep its entry or the left link would be missed later.
    if (poOld && poOld != _poComponent && poOld != m_poUp && poOld != m_poDown && poOld != m_poLeft && poOld != m_poRight)
        poOld->m_fn_vRemoveReferrer(this);
    if (_poComponent)
        _poComponent->m_fn_vAddReferrer(this);
}

void Gui_CComponent::m_fn_vSetUpComponent(Gui_CComponent *_poComponent)
{
    m_fn_vSetLink(&Gui_CComponent::m_poUp, _poComponent);
}
void Gui_CComponent::m_fn_vSetDownComponent(Gui_CComponent *_poComponent)
{
    m_fn_vSetLink(&Gui_CComponent::m_poDown, _poComponent);
}
void Gui_CComponent::m_fn_vSetLeftComponent(Gui_CComponent *_poComponent)
{
    m_fn_vSetLink(&Gui_CComponent::m_poLeft, _poComponent);
}
void Gui_CComponent::m_fn_vSetRightComponent(Gui_CComponent *_poComponent)
{
    m_fn_vSetLink(&Gui_CComponent::m_poRight, _poComponent);
}

// Undoes the links in both directions: first the ones this component has, then the ones others
// have to it.
void Gui_CComponent::m_fn_vUndoNeighbours()
{
    Gui_CComponent *a4_po[4] = {m_poUp, m_poDown, m_poLeft, m_poRight};
    m_poUp = m_poDown = m_poLeft = m_poRight = nullptr;
    for (Gui_CComponent *po : a4_po)
        if (po)
            po->m_fn_vRemoveReferrer(this);
    while (!m_oReferrers.empty())
    {
        Gui_CComponent *poReferrer = m_oReferrers.back();
        // Taken out before the setters run, because they call m_fn_vRemoveReferrer on this list.
        // The loop shortens it each time and so comes to an end.
        m_oReferrers.pop_back();
        if (poReferrer->m_poUp == this)
            poReferrer->m_fn_vSetUpComponent(nullptr);
        if (poReferrer->m_poDown == this)
            poReferrer->m_fn_vSetDownComponent(nullptr);
        if (poReferrer->m_poLeft == this)
            poReferrer->m_fn_vSetLeftComponent(nullptr);
        if (poReferrer->m_poRight == this)
            poReferrer->m_fn_vSetRightComponent(nullptr);
    }
}

// The change mark stays set until m_fn_bSendStretchTo uses it or m_fn_vClear resets it, so several
// changes lead to a single message.
void Gui_CComponent::m_fn_vSetSizeX(f32x _fSize)
{
    if (_fSize != m_fSizeX)
        m_bSizeXChanged = 1;
    m_fSizeX = _fSize;
    m_fn_vInvalidateClip();
}

void Gui_CComponent::m_fn_vSetSizeY(f32x _fSize)
{
    if (_fSize != m_fSizeY)
        m_bSizeYChanged = 1;
    m_fSizeY = _fSize;
    m_fn_vInvalidateClip();
}

void Gui_CComponent::m_fn_vResetPosition()
{
    m_fLocalX = 0.0f;
    m_fLocalY = 0.0f;
    m_fn_vTranslate(-m_fPosX, -m_fPosY);
    m_fPosX = 0.0f;
    m_fPosY = 0.0f;
}

// The local position is relative and m_fPosX and m_fPosY are where the component ends up, so only
// the difference is applied. With local x 10 and position 110, moving to 15 gives position 115.
void Gui_CComponent::m_fn_vMoveTo(f32x _fX, f32x _fY)
{
    const f32x fOldX = m_fLocalX, fOldY = m_fLocalY;
    m_fLocalX = _fX;
    m_fLocalY = _fY;
    m_fn_vTranslate(_fX - fOldX, _fY - fOldY);
}

void Gui_CComponent::m_fn_vTranslate(f32x _fDX, f32x _fDY)
{
    m_fPosX += _fDX;
    m_fPosY += _fDY;
    m_bClipRectValid = 0;
}

Gui_CComponent *Gui_CComponent::m_fn_poPick(f32x _fX, f32x _fY)
{
    return m_fn_bContains(_fX, _fY) ? this : nullptr;
}

Gui_CComponent *Gui_CComponent::m_fn_poPickDroppable(f32x _fX, f32x _fY)
{
    return m_bCanReceiptDrop ? m_fn_poPick(_fX, _fY) : nullptr;
}

// Returns the clip area that applies to this component: that of the nearest one that clips,
// starting with itself, or the screen if there is none. The pointer leads into that component or
// the manager, so callers must neither free nor keep it.
const Gui_SRect *Gui_CComponent::m_fn_poGetClipRect()
{
    Gui_CComponent *po = this;
    while (po && !po->m_bClip)
        po = po->m_poParent;
    if (!po)
        return m_poManager->m_fn_poGetScreenRect();
    // Parents aren't consulted while the stored rectangle is valid, so the flag has to be cleared
    // whenever something that shapes the rectangle changes.
    if (po->m_bClipRectValid)
        return &po->m_oClipRect;
    Gui_SRect oRect{po->m_fPosX, po->m_fPosY, po->m_fPosX + po->m_fSizeX, po->m_fPosY + po->m_fSizeY};
    if (po->m_poParent)
    {
        const Gui_SRect *poParent = ((Gui_CComponent *)po->m_poParent)->m_fn_poGetClipRect();
        // Keeps the common part with the parent's area: 10 to 110 inside 0 to 80 becomes 10 to 80.
        // Without any overlap the left edge ends up beyond the right one.
        oRect.m_fLeft = std::max(oRect.m_fLeft, poParent->m_fLeft);
        oRect.m_fTop = std::max(oRect.m_fTop, poParent->m_fTop);
        oRect.m_fRight = std::min(oRect.m_fRight, poParent->m_fRight);
        oRect.m_fBottom = std::min(oRect.m_fBottom, poParent->m_fBottom);
    }
    po->m_oClipRect = oRect;
    po->m_bClipRectValid = 1;
    return &po->m_oClipRect;
}

ui32x Gui_CComponent::m_fn_uiGetEffectiveColor() const
{
    return Pic_fn_uiModulateColor(m_uiModulateColor, m_uiInheritedColor);
}

// Tells the handlers the new size through a StretchTo message. Returns 1 if the component doesn't
// use the message or it was sent, and 0 if the size hasn't changed since the last time.
i32x Gui_CComponent::m_fn_bSendStretchTo()
{
    if (!m_bUseStretchTo)
        return 1;
    if (!m_bSizeXChanged && !m_bSizeYChanged)
        return 0;
    Net_CMessage oMessage;
    oMessage.Add_szValue("StretchTo");
    oMessage.Add_f32Value(m_fSizeX);
    oMessage.Add_f32Value(m_fSizeY);
    // Reset before sending, so a resize done by the handler marks the size as changed again and
    // isn't lost.
    m_bSizeXChanged = 0;
    m_bSizeYChanged = 0;
    m_fn_iReceiveMessage(oMessage);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Mouse edition keys

Gui_CComponent *Gui_CComponent::m_fn_poGetEditTarget()
{
    // The nearest editable component upwards is used, so pressing a key over a small part edits
    // the whole it belongs to.
    for (Gui_CComponent *po = this; po; po = po->m_poParent)
        if (po->m_poDebugData && po->m_poDebugData->m_bEditable)
            return po;
    return nullptr;
}

// Moves the edit target by one unit per key. Y grows downwards, so S adds and W or Z subtracts;
// keys outside the list leave it untouched and unmarked.
void Gui_CComponent::m_fn_vEditMoveKey(i32x _iKey)
{
    Gui_CComponent *poTarget = m_fn_poGetEditTarget();
    if (!poTarget || !poTarget->m_poDebugData->m_bCanMove)
        return;
    f32x fDX = 0.0f, fDY = 0.0f;
    switch (_iKey)
    {
    case 'A':
    case 'Q':
        fDX = -1.0f;
        break;
    case 'D':
        fDX = 1.0f;
        break;
    case 'S':
        fDY = 1.0f;
        break;
    case 'W':
    case 'Z':
        fDY = -1.0f;
        break;
    default:
        return;
    }
    poTarget->m_fn_vMoveTo(poTarget->m_fLocalX + fDX, poTarget->m_fLocalY + fDY);
    poTarget->m_poDebugData->m_bMoved = 1;
}

void Gui_CComponent::m_fn_vEditSizeKey(i32x _iKey)
{
    Gui_CComponent *poTarget = m_fn_poGetEditTarget();
    if (!poTarget || !poTarget->m_poDebugData->m_bCanResize)
        return;
    f32x fWidth = poTarget->m_fSizeX, fHeight = poTarget->m_fSizeY;
    switch (_iKey)
    {
    case 'F':
        fWidth -= 1.0f;
        break;
    case 'H':
        fWidth += 1.0f;
        break;
    case 'G':
        fHeight += 1.0f;
        break;
    case 'T':
        fHeight -= 1.0f;
        break;
    default:
        return;
    }
    poTarget->m_fn_vSetSizeX(fWidth);
    poTarget->m_fn_vSetSizeY(fHeight);
    // Has to follow both size setters, which set the marks this call looks at; one message then
    // carries the final width and height.
    poTarget->m_fn_bSendStretchTo();
    poTarget->m_poDebugData->m_bResized = 1;
}

// ---------------------------------------------------------------------------------------
// Clearing

void Gui_CComponent::m_fn_vClear()
{
    // Brings the component back to its starting state for another user without freeing the slot
    // arrays. Parent and id are not touched here; m_fn_vResetParent does that.
    m_bClip = m_bClipRectValid = m_bTransparent = m_bSizeXChanged = m_bSizeYChanged = m_bCanReceiptDrop = 0;
    m_oClipRect = Gui_SRect{};
    m_fPosX = m_fPosY = m_fLocalX = m_fLocalY = m_fSizeX = m_fSizeY = 0.0f;
    m_uiFlags = GUI_C_uiFlagEnabled;
    m_oDisplayNode = DLC_SDisplayCommand{};
    m_uiModulateColor = m_uiInheritedColor = 0xFFFFFFFFu;
    m_bUseStretchTo = 0;
    // A component handed out again must not start with the focus held or old delayed messages.
    m_bFocusLocked = 0;
    m_oPendingMsgs.clear();
    // Nor the links of its last user: their messages would reach the next one.
    for (StateMachineMsgInstance &roMsg : m_oRegisteredMsgs)
        UnLinkMsg(roMsg);
    m_oRegisteredMsgs.clear();
    for (i32x i = 0; i < m_iNumInterfaces; ++i)
    {
        // Deletes the objects of all slots but keeps the capacity, so the next m_fn_vSetInterface
        // finds the arrays ready.
        m_fn_vDeleteData(i);
        m_apoInterface[i] = nullptr;
    }
    m_iCurrentInterface = 0;
    m_iValidInterfaces = 0;
    m_fn_vUndoNeighbours();
    if (m_poDebugData)
    {
        m_poDebugData->~Gui_CComponentDebugData();
        fn_vMemFree(m_poDebugData, m_poMemBlock);
        // Needed because the component lives on: the destructor or a second clear would otherwise
        // free the data again.
        m_poDebugData = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Containers

Gui_CContainer::Gui_CContainer(Gui_CManager *_poManager)
    : Gui_CComponent(_poManager), m_poSprite(nullptr), m_iHAlign(0), m_iVAlign(0), m_uiColor(0xFFFFFFFFu), m_fScale(1.0f),
      m_fOffsetX(0), m_fOffsetY(0), m_fHotspotX(0), m_fHotspotY(0)
{
}

// The sprite points back to this container, so the tie is cut here, before the base destructor
// takes the rest apart.
Gui_CContainer::~Gui_CContainer()
{
    m_fn_vReleaseSprite();
}

void Gui_CContainer::m_fn_vReleaseSprite()
{
    if (!m_poSprite)
        return;
    Menu_CSprite *poSprite = m_poSprite;
    // Cleared first, so the container no longer refers to the sprite while it is being given back,
    // and a nested call would return at once.
    m_poSprite = nullptr;
    poSprite->m_fn_vSetContainer(nullptr);
    // Sprites go back to the engine they came from; one without an engine is only detached.
    if (poSprite->m_fn_poGetEngine())
        poSprite->m_fn_poGetEngine()->m_fn_vReleaseSprite(poSprite);
    // The display command holds the sprite's display list, which must not be called once the
    // sprite is gone.
    m_oDisplayNode = DLC_SDisplayCommand{};
}

void Gui_CContainer::m_fn_vClear()
{
    m_fn_vReleaseSprite();
    m_iHAlign = m_iVAlign = 0;
    m_fOffsetX = m_fOffsetY = m_fHotspotX = m_fHotspotY = 0.0f;
    m_uiColor = 0xFFFFFFFFu;
    m_fScale = 1.0f;
    Gui_CComponent::m_fn_vClear();
}

void Gui_CContainer::m_fn_vAttachSprite(Menu_CSprite *_poSprite)
{
    // Attaching the current sprite again must do nothing, since the release below would give back
    // the very sprite that is being attached.
    if (m_poSprite == _poSprite)
        return;
    m_fn_vReleaseSprite();
    m_poSprite = _poSprite;
    if (_poSprite)
    {
        _poSprite->m_fn_vSetContainer(this);
        // The list is stored even while the container is hidden, with a command that draws
        // nothing, so that showing it later needs only a change of type.
        m_oDisplayNode = DLC_SDisplayCommand{m_fn_bIsHidden() ? DLC_Cmd_None : DLC_Cmd_CallList,
                                             _poSprite->m_fn_poGetDisplayList(), nullptr, 0};
    }
}

void Gui_CContainer::m_fn_vOnStateChanged()
{
    // Calls the list only if the container is visible and has one; without a sprite the data is
    // null and the command stays at none.
    m_oDisplayNode.m_iType = m_fn_bIsHidden() || !m_oDisplayNode.m_p_vData ? DLC_Cmd_None : DLC_Cmd_CallList;
}

const Menu_SRect *Gui_CContainer::m_fn_poGetClipRect() const
{
    // The base method isn't const because it stores the computed rectangle, hence the cast; the
    // rectangle is a cache and the visible state doesn't change.
    return const_cast<Gui_CContainer *>(this)->Gui_CComponent::m_fn_poGetClipRect();
}
