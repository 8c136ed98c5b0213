// GUI objects: the child table and the front-to-back order (with the display nodes that draw
// the children back to front), mounting, focus, capture and hover, and event routing.
#include "gui/Gui_Object.h"
#include "basic/Assert.h"
#include "data/Pic_Tga.h"
#include "gui/Gui_Manager.h"
#include <cstring>

namespace
{
// Assigning a whole node from this value also resets its link to null unless a next node is given,
// so a recycled node never keeps a stale neighbour.
inline DLC_SDisplayCommand s_fn_oNode(i32x _iType, void *_pData, DLC_SDisplayCommand *_poNext = nullptr)
{
    return DLC_SDisplayCommand{_iType, _pData, _poNext, 0};
}
} // namespace

// A new object has no slots at all. m_fn_iMountComponent grows the table on demand, but
// m_fn_vMountComponentWithId refuses every id until m_fn_vSetComponentNumber has made room.
Gui_CObject::Gui_CObject(Gui_CManager *_poManager)
    : Gui_CComponent(_poManager), m_iNumComponents(0), m_apoComponents(nullptr), m_iFirstFree(0), m_apoChildNodes(nullptr),
      m_poFront(nullptr), m_poBack(nullptr), m_poFocus(nullptr), m_poCaptured(nullptr), m_poHovered(nullptr)
{
}

// Mounted children belong to the object and are destroyed with it; a child that must survive has
// to be unmounted first.
Gui_CObject::~Gui_CObject()
{
    for (i32x i = 0; i < m_iNumComponents; ++i)
    {
        Gui_CComponent *poChild = m_apoComponents[i];
        if (poChild)
        {
            // The slot and the parent link are cut before the child's destructor runs, so neither
            // side can reach the other half destroyed.
            m_apoComponents[i] = nullptr;
            poChild->m_fn_vResetParent();
            // The cast yields the start of the complete object, which is the address to free. It
            // needs the dynamic type, so it must come before the destructor call.
            void *pMemory = dynamic_cast<void *>(poChild);
            poChild->~Gui_CComponent();
            fn_vMemFree(pMemory, m_poMemBlock);
        }
        fn_vMemFree(m_apoChildNodes[i], m_poMemBlock);
    }
    fn_vMemFree(m_apoComponents, m_poMemBlock);
    fn_vMemFree(m_apoChildNodes, m_poMemBlock);
}

bool Gui_CObject::m_fn_bValidChild(i32x _iId) const
{
    return _iId >= 0 && _iId < m_iNumComponents && m_apoComponents[_iId] != nullptr;
}

Gui_CComponent *Gui_CObject::m_fn_poGetComponent(i32x _iId) const
{
    return _iId >= 0 && _iId < m_iNumComponents ? m_apoComponents[_iId] : nullptr;
}

// Grows the slot table and never shrinks it; a number at or below the current one changes nothing.
// Both new tables are obtained before the old ones are touched, so a failure there leaves the
// object as it was.
void Gui_CObject::m_fn_vSetComponentNumber(i32x _iNumber)
{
    if (_iNumber <= m_iNumComponents)
        return;
    // The table's size in bytes must stay an allocation size.
    ZV_ASSERT(_iNumber <= s_iMaxComponents, "Gui : too many components (m_fn_vSetComponentNumber)");
    if (_iNumber > s_iMaxComponents)
        return;
    Gui_CComponent **apoComponents = (Gui_CComponent **)fn_p_vMemAlloc(i32x(sizeof(void *) * _iNumber), m_poMemBlock);
    DLC_SDisplayCommand **apoNodes = (DLC_SDisplayCommand **)fn_p_vMemAlloc(i32x(sizeof(void *) * _iNumber), m_poMemBlock);
    if (!apoComponents || !apoNodes)
    {
        fn_vMemFree(apoComponents, m_poMemBlock);
        fn_vMemFree(apoNodes, m_poMemBlock);
        return;
    }
    memset((void *)apoComponents, 0, sizeof(void *) * _iNumber);
    memset((void *)apoNodes, 0, sizeof(void *) * _iNumber);
    if (m_iNumComponents)
    {
        // Only pointers are copied. The nodes keep their addresses, so the links between them and
        // the pointer held by m_oDisplayNode stay valid after the growth.
        memcpy((void *)apoComponents, (const void *)m_apoComponents, sizeof(void *) * m_iNumComponents);
        memcpy((void *)apoNodes, (const void *)m_apoChildNodes, sizeof(void *) * m_iNumComponents);
    }
    // Invariant: each slot below m_iNumComponents has a node. If a node allocation fails, the
    // count stops there: growing from 4 to 8 with a failure at index 6 leaves 6 usable slots.
    i32x iNumber = m_iNumComponents;
    for (; iNumber < _iNumber; ++iNumber)
    {
        DLC_SDisplayCommand *poNode = (DLC_SDisplayCommand *)fn_p_vMemAlloc(sizeof(DLC_SDisplayCommand), m_poMemBlock);
        if (!poNode)
            break;
        *poNode = s_fn_oNode(DLC_Cmd_None, nullptr);
        apoNodes[iNumber] = poNode;
    }
    fn_vMemFree(m_apoComponents, m_poMemBlock);
    fn_vMemFree(m_apoChildNodes, m_poMemBlock);
    m_apoComponents = apoComponents;
    m_apoChildNodes = apoNodes;
    m_iNumComponents = iNumber;
}

// Makes the object's own display node call the chain that starts at the back child. Must be called
// whenever m_poBack may have changed. Without children the data pointer is null, and
// m_fn_vOnStateChanged relies on that; when hidden, the pointer is kept and only the type is None.
void Gui_CObject::m_fn_vPointBackNode()
{
    if (!m_poBack)
    {
        m_oDisplayNode = s_fn_oNode(DLC_Cmd_None, nullptr);
        return;
    }
    m_oDisplayNode = s_fn_oNode(m_fn_bIsHidden() ? DLC_Cmd_None : DLC_Cmd_CallList, m_apoChildNodes[m_poBack->m_iId]);
}

// Puts the component in the given free slot and in front of its siblings. A null or already
// mounted component, an id out of range or a used slot leaves everything unchanged.
void Gui_CObject::m_fn_vMountComponentWithId(Gui_CComponent *_poComponent, i32x _iId)
{
    ZV_ASSERT(_poComponent, "bad parameters (m_fn_vMountComponentWithId)");
    if (!_poComponent)
        return;
    ZV_ASSERT(_poComponent->m_iId < 0, "Component already mounted");
    if (_poComponent->m_iId >= 0)
        return;
    ZV_ASSERT(_iId >= 0 && _iId < m_iNumComponents, "bad parameters (m_fn_vMountComponentWithId)");
    if (_iId < 0 || _iId >= m_iNumComponents)
        return;
    ZV_ASSERT(m_apoComponents[_iId] == nullptr, "Id already used");
    if (m_apoComponents[_iId])
        return;
    m_apoComponents[_iId] = _poComponent;
    // The id must be set before the linking below, because the node table is indexed by each
    // component's m_iId.
    _poComponent->m_fn_vSetParent(this, _iId);
    // The child is shifted by the object's position, so coordinates set before mounting count as
    // relative to the object.
    _poComponent->m_fn_vTranslate(m_fPosX, m_fPosY);
    DLC_SDisplayCommand *poNode = m_apoChildNodes[_iId];
    *poNode = s_fn_oNode(DLC_Cmd_CallList, &_poComponent->m_oDisplayNode);
    if (m_poFront)
    {
        // The two orders run in opposite directions: m_poNext of a component leads to the one
        // behind it, while m_poNext of a node leads to the one in front. The old front's node now
        // continues to the new one, which is therefore drawn last.
        m_apoChildNodes[m_poFront->m_iId]->m_poNext = poNode;
        m_poFront->m_poPrev = _poComponent;
        _poComponent->m_poNext = m_poFront;
    }
    m_poFront = _poComponent;
    // A first child is both front and back, and only then does the start of the display chain
    // change.
    if (!m_poBack)
    {
        m_poBack = _poComponent;
        m_fn_vPointBackNode();
    }
}

// Mounts in the lowest free slot and returns its id, or -1 when the component is null or already
// mounted, or when no slot could be added.
i32x Gui_CObject::m_fn_iMountComponent(Gui_CComponent *_poComponent)
{
    ZV_ASSERT(_poComponent, "bad parameters (m_fn_iMountComponent)");
    if (!_poComponent)
        return -1;
    ZV_ASSERT(_poComponent->m_iId < 0, "Component already mounted");
    if (_poComponent->m_iId >= 0)
        return -1;
    // The first pass searches the existing slots; if all are used, the table grows and the second
    // pass searches the new ones.
    for (i32x iPass = 0; iPass < 2; ++iPass)
    {
        // No slot below m_iFirstFree is free. It is only a lower bound, since mounting with an
        // explicit id may have filled the slot it names.
        for (i32x i = std::max(m_iFirstFree, 0); i < m_iNumComponents; ++i)
            if (!m_apoComponents[i])
            {
                m_iFirstFree = std::min(m_iNumComponents - 1, i + 1);
                m_fn_vMountComponentWithId(_poComponent, i);
                return i;
            }
        if (iPass == 0)
        {
            const i32x iOld = m_iNumComponents;
            // The new size is the smallest power of two above the old one, and at least 2: 0 gives
            // 2, 4 gives 8, 5 gives 8. At s_iMaxComponents the doubled size is refused and the
            // second pass finds nothing.
            i32x iNew = 2;
            while (iNew <= iOld)
                iNew *= 2;
            m_iFirstFree = iOld;
            m_fn_vSetComponentNumber(iNew);
        }
    }
    return -1;
}

// Takes the child out of the sibling order and out of the display chain, but leaves its slot, id
// and parent alone. With A at the back, then B, then C in front, the nodes run A, B, C; removing B
// links A's node to C's. The caller must then call m_fn_vPointBackNode, as the back may have
// changed.
void Gui_CObject::m_fn_vUnlink(Gui_CComponent *_poChild)
{
    Gui_CComponent *poFrontward = _poChild->m_poPrev;
    Gui_CComponent *poBackward = _poChild->m_poNext;
    if (m_poFront == _poChild)
        m_poFront = poBackward;
    if (m_poBack == _poChild)
        m_poBack = poFrontward;
    if (poFrontward)
        poFrontward->m_poNext = poBackward;
    if (poBackward)
    {
        poBackward->m_poPrev = poFrontward;
        m_apoChildNodes[poBackward->m_iId]->m_poNext = poFrontward ? m_apoChildNodes[poFrontward->m_iId] : nullptr;
    }
    _poChild->m_poPrev = nullptr;
    _poChild->m_poNext = nullptr;
    // With its link cleared, the node can end the chain when the child is brought to the front.
    m_apoChildNodes[_poChild->m_iId]->m_poNext = nullptr;
}

// Detaches the child and hands it to the caller, who must mount, keep or free it. Returns null for
// a bad id or an empty slot.
Gui_CComponent *Gui_CObject::m_fn_poUnmountComponent(i32x _iId)
{
    ZV_ASSERT(_iId >= 0 && _iId < m_iNumComponents, "bad parameters (m_fn_poUnmountComponent)");
    if (_iId < 0 || _iId >= m_iNumComponents)
        return nullptr;
    Gui_CComponent *poChild = m_apoComponents[_iId];
    if (!poChild)
        return nullptr;
    // Lowering the bound keeps the freed slot visible to m_fn_iMountComponent.
    if (m_iFirstFree > _iId)
        m_iFirstFree = _iId;
    // Focus, capture and hover are dropped silently: the child gets no LoseFocus or MouseLeave
    // event.
    if (m_poFocus == poChild)
        m_poFocus = nullptr;
    if (m_poCaptured == poChild)
        m_poCaptured = nullptr;
    if (m_poHovered == poChild)
        m_poHovered = nullptr;
    // The child leaves enabled, even if it was disabled while mounted.
    poChild->m_uiFlags |= GUI_C_uiFlagEnabled;
    // Unlinking reads the child's id and neighbours, so it has to come before the slot is emptied
    // and the parent reset.
    m_fn_vUnlink(poChild);
    m_fn_vPointBackNode();
    m_apoComponents[_iId] = nullptr;
    *m_apoChildNodes[_iId] = s_fn_oNode(DLC_Cmd_None, nullptr);
    poChild->m_fn_vResetParent();
    poChild->m_fn_vResetPosition();
    return poChild;
}

// Moves the child to the front of the order, so it is picked first and drawn last. Its id and slot
// do not change.
void Gui_CObject::m_fn_vGoToForeground(i32x _iId)
{
    ZV_ASSERT(m_fn_bValidChild(_iId), "Gui : Bad parameters (m_fn_vGoToForeground)");
    if (!m_fn_bValidChild(_iId))
        return;
    Gui_CComponent *poChild = m_apoComponents[_iId];
    if (poChild == m_poFront)
        return;
    if (m_poCaptured == poChild)
        m_poCaptured = nullptr;
    // With the hover forgotten, the next pointer event over the child sends it MouseEnter again.
    if (m_poHovered == poChild)
        m_poHovered = nullptr;
    m_fn_vUnlink(poChild);
    Gui_CComponent *poOldFront = m_poFront;
    if (poOldFront)
    {
        m_apoChildNodes[poOldFront->m_iId]->m_poNext = m_apoChildNodes[_iId];
        poOldFront->m_poPrev = poChild;
        poChild->m_poNext = poOldFront;
    }
    m_poFront = poChild;
    if (!m_poBack)
        m_poBack = poChild;
    // The child may have been the back one, in which case the display chain now starts at its
    // former neighbour.
    m_fn_vPointBackNode();
}

void Gui_CObject::m_fn_vGoToBackground(i32x _iId)
{
    ZV_ASSERT(m_fn_bValidChild(_iId), "Gui : Bad parameters (m_fn_vGoToBackground)");
    if (!m_fn_bValidChild(_iId))
        return;
    Gui_CComponent *poChild = m_apoComponents[_iId];
    if (poChild == m_poBack)
        return;
    if (m_poCaptured == poChild)
        m_poCaptured = nullptr;
    if (m_poHovered == poChild)
        m_poHovered = nullptr;
    m_fn_vUnlink(poChild);
    Gui_CComponent *poOldBack = m_poBack;
    if (poOldBack)
    {
        // The child's node leads to the old back's node, so the child is drawn first, beneath its
        // siblings.
        m_apoChildNodes[_iId]->m_poNext = m_apoChildNodes[poOldBack->m_iId];
        poOldBack->m_poNext = poChild;
        poChild->m_poPrev = poOldBack;
    }
    m_poBack = poChild;
    if (!m_poFront)
        m_poFront = poChild;
    m_fn_vPointBackNode();
}

i32x Gui_CObject::m_fn_iSendTo(Gui_CComponent *_poChild, i32x _iEvent, i32x _iX, i32x _iY)
{
    Net_CMessage &roMessage = m_poManager->m_fn_roMouseMessage(_iEvent, _iX, _iY);
    return _poChild->m_fn_iReceiveArgs(roMessage.Get_ArgCount(), &roMessage.Get_Arg(0));
}

// Moves the focus to a child and makes each ancestor focus the branch leading to it. Nothing
// happens if the slot is empty, the child already has the focus, or the current holder has locked
// it.
void Gui_CObject::m_fn_vGiveFocus(i32x _iId)
{
    ZV_ASSERT(_iId >= 0 && _iId < m_iNumComponents, "bad parameters (m_fn_vGiveFocus)");
    if (_iId < 0 || _iId >= m_iNumComponents)
        return;
    Gui_CComponent *poChild = m_apoComponents[_iId];
    if (!poChild || poChild == m_poFocus || (m_poFocus && m_poFocus->m_bFocusLocked))
        return;
    if (Gui_CComponent *poOld = m_poFocus)
    {
        poOld->m_fn_vClearFlag(GUI_C_uiFlagFocused);
        m_fn_iSendTo(poOld, Gui_eEvent_LoseFocus);
    }
    // Set before the parent is called: the parent sends this object GainFocus, which it answers
    // with 1 only if m_poFocus is set. Ancestors are thus notified before the child.
    m_poFocus = poChild;
    if (m_poParent && m_iId >= 0)
        m_poParent->m_fn_vGiveFocus(m_iId);
    poChild->m_uiFlags |= GUI_C_uiFlagFocused;
    m_fn_iSendTo(poChild, Gui_eEvent_GainFocus);
}

// Follows the focus down to the deepest holder; an object without a focused child answers with
// itself.
Gui_CComponent *Gui_CObject::m_fn_poGetFocusComponent()
{
    return m_poFocus ? m_poFocus->m_fn_poGetFocusComponent() : this;
}

// Offers a pointer event to the frontmost enabled, visible child under the point, keeping hover up
// to date on the way. With _bFocusChange, that child also takes the capture and is offered the
// focus. Returns the child's result, or 0 if none was hit.
i32x Gui_CObject::m_fn_iPointerDispatch(ui32x _uiNumArgs, Net_CArgument *_poArgs, bool _bFocusChange)
{
    // Floats serve the hit test and integers the enter and leave messages. An event with fewer
    // than three arguments counts as being at (0, 0).
    const f32x fX = _uiNumArgs > 2 ? Gui_fn_fArg(_poArgs[1]) : 0.0f;
    const f32x fY = _uiNumArgs > 2 ? Gui_fn_fArg(_poArgs[2]) : 0.0f;
    const i32x iX = _uiNumArgs > 2 ? Gui_fn_iArg(_poArgs[1]) : 0;
    const i32x iY = _uiNumArgs > 2 ? Gui_fn_iArg(_poArgs[2]) : 0;
    i32x iResult = 0;
    for (Gui_CComponent *poChild = m_poFront; poChild;)
    {
        // Read before any handler runs, since a MouseLeave handler may unlink the child and clear
        // its links.
        Gui_CComponent *poBackward = poChild->m_poNext;
        if (!poChild->m_fn_bIsEnabled() || poChild->m_fn_bIsHidden())
        {
            poChild = poBackward;
            continue;
        }
        if (!poChild->m_fn_bContains(fX, fY))
        {
            if (poChild == m_poHovered)
            {
                // Hover is cleared before the message goes out, so the handler already sees the
                // new state.
                m_poHovered = nullptr;
                m_fn_iSendTo(poChild, Gui_eEvent_MouseLeave, iX, iY);
            }
            poChild = poBackward;
            continue;
        }
        if (poChild != m_poHovered)
        {
            if (Gui_CComponent *poOld = m_poHovered)
            {
                m_poHovered = nullptr;
                m_fn_iSendTo(poOld, Gui_eEvent_MouseLeave, iX, iY);
            }
            m_poHovered = poChild;
            m_fn_iSendTo(poChild, Gui_eEvent_MouseEnter, iX, iY);
        }
        if (_bFocusChange && m_poFocus && m_poFocus != poChild)
        {
            m_poFocus->m_fn_vClearFlag(GUI_C_uiFlagFocused);
            m_fn_iSendTo(m_poFocus, Gui_eEvent_LoseFocus);
        }
        // The press is delivered before GainFocus. A child that is itself an object can thus focus
        // one of its own children first, and then accept the focus because its m_poFocus is set.
        iResult = poChild->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        // The handler may have freed the child, which must then become neither focus nor capture.
        if (_bFocusChange && !poChild->m_fn_bIsFreed())
        {
            if (poChild == m_poFocus)
                m_poCaptured = poChild;
            else
            {
                poChild->m_uiFlags |= GUI_C_uiFlagFocused;
                // A non-zero answer accepts the focus. On refusal nobody holds it, but the child
                // still gets the capture.
                if (m_fn_iSendTo(poChild, Gui_eEvent_GainFocus))
                    m_poFocus = poChild;
                else
                {
                    poChild->m_fn_vClearFlag(GUI_C_uiFlagFocused);
                    m_poFocus = nullptr;
                }
                m_poCaptured = poChild;
            }
        }
        // Only the topmost child under the point is served; siblings behind it never see the
        // event, even if its result was 0.
        break;
    }
    return iResult;
}

// Routes the event to children first, then decides from their result and the event's link flags
// whether the object's own handler runs.
i32x Gui_CObject::m_fn_iHandleEvent(ui32x _uiNumArgs, Net_CArgument *_poArgs)
{
    if (_uiNumArgs == 0 || !_poArgs)
        return 0;
    const i32x iEvent = Gui_fn_iArg(_poArgs[0]);
    // The event number also indexes m_auiEventLink below, so it must be in range.
    if (iEvent < 0 || iEvent >= GUI_C_iNumEvents)
        return 0;
    i32x iResult = 0;
    switch (iEvent)
    {
    case Gui_eEvent_MouseMove:
        // A captured child receives moves even when the pointer is outside it, and hover does not
        // change meanwhile.
        if (m_poCaptured)
            iResult = m_poCaptured->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        else
            iResult = m_fn_iPointerDispatch(_uiNumArgs, _poArgs, false);
        break;
    case Gui_eEvent_MouseRoll:
    case Gui_eEvent_MouseEnter:
    case Gui_eEvent_MouseLeave:
        iResult = m_fn_iPointerDispatch(_uiNumArgs, _poArgs, false);
        break;
    case Gui_eEvent_MouseDown:
    case Gui_eEvent_MouseDblClick:
    case Gui_eEvent_MouseClick:
        // The capture only holds for presses inside this object; elsewhere the normal dispatch
        // decides.
        if (m_poCaptured && _uiNumArgs > 2 && m_fn_bContains(Gui_fn_fArg(_poArgs[1]), Gui_fn_fArg(_poArgs[2])))
            iResult = m_poCaptured->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        else
            iResult = m_fn_iPointerDispatch(_uiNumArgs, _poArgs, true);
        break;
    case Gui_eEvent_MouseUp:
        if (Gui_CComponent *poCaptured = m_poCaptured)
        {
            // Released before the call, so a capture set by the handler is not overwritten.
            // Without a capture, children do not get MouseUp.
            m_poCaptured = nullptr;
            iResult = poCaptured->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        }
        break;
    case Gui_eEvent_KeyDown:
    case Gui_eEvent_KeyUp:
    case Gui_eEvent_Char:
        if (m_poFocus)
            iResult = m_poFocus->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        break;
    case Gui_eEvent_Loop:
        // Disabled children still get the loop event, hidden ones do not. Results are ignored, so
        // iResult stays 0 and cannot hold back the object's own handler.
        for (i32x i = 0; i < m_iNumComponents; ++i)
        {
            Gui_CComponent *poChild = m_apoComponents[i];
            if (poChild && !poChild->m_fn_bIsHidden())
                poChild->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        }
        break;
    case Gui_eEvent_GainFocus:
        // An object accepts the focus by itself only if one of its children holds it; otherwise
        // its own handler may answer.
        iResult = m_poFocus ? 1 : 0;
        break;
    case Gui_eEvent_LoseFocus:
        if (Gui_CComponent *poFocus = m_poFocus)
        {
            m_poFocus = nullptr;
            poFocus->m_fn_vClearFlag(GUI_C_uiFlagFocused);
            iResult = poFocus->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
        }
        break;
    case Gui_eEvent_Destroy:
        for (i32x i = 0; i < m_iNumComponents; ++i)
        {
            Gui_CComponent *poChild = m_apoComponents[i];
            if (!poChild)
                continue;
            iResult = poChild->m_fn_iReceiveArgs(_uiNumArgs, _poArgs);
            // A handler may have unmounted the child itself; only what is still here goes.
            if (i < m_iNumComponents && m_apoComponents[i] == poChild)
            {
                m_fn_poUnmountComponent(i);
                m_poManager->m_fn_vFreeComponent(poChild);
            }
        }
        break;
    default:
        break;
    }
    const ui32x uiLink = m_auiEventLink[iEvent];
    // NoHandler ends here whatever the children answered. Otherwise a non-zero result stops the
    // event, unless Force is set; then the own handler runs too and its result replaces the
    // child's.
    if (uiLink & GUI_C_uiLinkNoHandler)
        return iResult;
    if (iResult && !(uiLink & GUI_C_uiLinkForce))
        return iResult;
    return Gui_CComponent::m_fn_iHandleEvent(_uiNumArgs, _poArgs);
}

// The frontmost child under the point settles the search, and its answer is returned as it is. The
// object itself is the answer only when no child was hit.
Gui_CComponent *Gui_CObject::m_fn_poPick(f32x _fX, f32x _fY)
{
    for (Gui_CComponent *poChild = m_poFront; poChild; poChild = poChild->m_poNext)
        if (poChild->m_fn_bIsEnabled() && !poChild->m_fn_bIsHidden() && poChild->m_fn_bContains(_fX, _fY))
            return poChild->m_fn_poPick(_fX, _fY);
    return m_fn_bIsEnabled() && !m_fn_bIsHidden() && m_fn_bContains(_fX, _fY) ? this : nullptr;
}

// If the child hit cannot receive a drop, the search goes on inside it only. A null from there is
// final: neither siblings behind it nor this object are tried.
Gui_CComponent *Gui_CObject::m_fn_poPickDroppable(f32x _fX, f32x _fY)
{
    for (Gui_CComponent *poChild = m_poFront; poChild; poChild = poChild->m_poNext)
        if (poChild->m_fn_bIsEnabled() && !poChild->m_fn_bIsHidden() && poChild->m_fn_bContains(_fX, _fY))
            return poChild->m_fn_bCanReceiptDrop() ? poChild : poChild->m_fn_poPickDroppable(_fX, _fY);
    return m_fn_bIsEnabled() && !m_fn_bIsHidden() && m_fn_bContains(_fX, _fY) && m_bCanReceiptDrop ? this : nullptr;
}

void Gui_CObject::m_fn_vSetColor(ui32x _uiColor)
{
    for (i32x i = m_iNumComponents - 1; i >= 0; --i)
        if (m_apoComponents[i])
            m_apoComponents[i]->m_fn_vSetColor(_uiColor);
}

// Children inherit the product of this object's colour and the one it inherited, so the modulation
// accumulates down the tree. m_fn_vSetInheritedColor does the same when the inherited part
// changes.
void Gui_CObject::m_fn_vSetModulateColor(ui32x _uiColor)
{
    m_uiModulateColor = _uiColor;
    const ui32x uiPassed = Pic_fn_uiModulateColor(_uiColor, m_uiInheritedColor);
    for (i32x i = m_iNumComponents - 1; i >= 0; --i)
        if (m_apoComponents[i])
            m_apoComponents[i]->m_fn_vSetInheritedColor(uiPassed);
}

void Gui_CObject::m_fn_vSetInheritedColor(ui32x _uiColor)
{
    m_uiInheritedColor = _uiColor;
    const ui32x uiPassed = Pic_fn_uiModulateColor(m_uiModulateColor, _uiColor);
    for (i32x i = m_iNumComponents - 1; i >= 0; --i)
        if (m_apoComponents[i])
            m_apoComponents[i]->m_fn_vSetInheritedColor(uiPassed);
}

// Child positions are not relative to the parent, so the whole subtree has to move by the same
// offset.
void Gui_CObject::m_fn_vTranslate(f32x _fDX, f32x _fDY)
{
    Gui_CComponent::m_fn_vTranslate(_fDX, _fDY);
    for (i32x i = m_iNumComponents - 1; i >= 0; --i)
        if (m_apoComponents[i])
            m_apoComponents[i]->m_fn_vTranslate(_fDX, _fDY);
    m_fn_vInvalidateClip();
}

void Gui_CObject::m_fn_vSetSizeX(f32x _fSize)
{
    Gui_CComponent::m_fn_vSetSizeX(_fSize);
}

void Gui_CObject::m_fn_vSetSizeY(f32x _fSize)
{
    Gui_CComponent::m_fn_vSetSizeY(_fSize);
}

void Gui_CObject::m_fn_vInvalidateClip()
{
    // Children are only reached through an object that clips; its own rectangle is marked stale in
    // either case.
    if (m_bClip)
        for (i32x i = 0; i < m_iNumComponents; ++i)
            if (m_apoComponents[i])
                m_apoComponents[i]->m_fn_vInvalidateClip();
    m_bClipRectValid = 0;
}

void Gui_CObject::m_fn_vOnStateChanged()
{
    // Only the type changes, so showing the object again finds its chain intact. Null data means
    // there are no children to draw.
    m_oDisplayNode.m_iType = m_fn_bIsHidden() || !m_oDisplayNode.m_p_vData ? DLC_Cmd_None : DLC_Cmd_CallList;
}

// The key goes down the chain of hovered children to the deepest one, which handles it.
void Gui_CObject::m_fn_vEditMoveKey(i32x _iKey)
{
    if (m_poHovered)
        m_poHovered->m_fn_vEditMoveKey(_iKey);
    else
        Gui_CComponent::m_fn_vEditMoveKey(_iKey);
}

void Gui_CObject::m_fn_vEditSizeKey(i32x _iKey)
{
    if (m_poHovered)
        m_poHovered->m_fn_vEditSizeKey(_iKey);
    else
        Gui_CComponent::m_fn_vEditSizeKey(_iKey);
}

// Empties the object for reuse. Unlike the destructor, it neither destroys nor frees the children,
// and the slot table and its nodes keep their size.
void Gui_CObject::m_fn_vClear()
{
    m_poFront = m_poBack = m_poFocus = m_poCaptured = m_poHovered = nullptr;
    m_iFirstFree = 0;
    for (i32x i = 0; i < m_iNumComponents; ++i)
    {
        // Children still here lose their parent: a pooled or deleted object must not be
        // reachable from them.
        if (Gui_CComponent *poChild = m_apoComponents[i])
        {
            m_apoComponents[i] = nullptr;
            poChild->m_fn_vResetParent();
        }
        *m_apoChildNodes[i] = s_fn_oNode(DLC_Cmd_None, nullptr);
    }
    Gui_CComponent::m_fn_vClear();
}
