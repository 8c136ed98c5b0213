// The component base (table entry, handle, message sending, parent lists) and component lists.
#include "net/Net_Network.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "platform/Plat_Socket.h"
#include <cstdlib>
#include <new>
#include <vector>

// Implements what network components share and the linked lists that hold them. A linked
// membership is recorded on both sides: the list has a node for the component and the component
// has the list in its parent array, so whichever is destroyed first can detach from the other. The
// Link and Unlink methods keep both sides in step, while m_fn_bAdd and m_fn_bRemove touch the list
// side alone. Outgoing messages are serialised into one buffer per component and then passed to
// the virtual write of the derived class.
void *Net_CNetwork::operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    return Mem_fn_pAllocOwned(_uiSize, _poBlock);
}

void *Net_CNetwork::operator new(size_t _uiSize)
{
    void *p_vArea = Mem_fn_pAllocOwned(_uiSize, nullptr);
    // The ordinary form must throw, because a plain new expression takes for granted that the area
    // is not null. The block form is noexcept, so there a null result makes the whole new
    // expression null and skips the constructor.
    if (!p_vArea)
        throw std::bad_alloc();
    return p_vArea;
}

void Net_CNetwork::operator delete(void *_p_vAddress) noexcept
{
    Mem_fn_vFreeOwned(_p_vAddress);
}

// The language calls this form only when a constructor throws inside new (poBlock); a normal
// delete uses the one-argument form.
void Net_CNetwork::operator delete(void *_p_vAddress, Mem_CBlock *) noexcept
{
    Mem_fn_vFreeOwned(_p_vAddress);
}

void *Net_CClientList::operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept
{
    return Mem_fn_pAllocOwned(_uiSize, _poBlock);
}

void *Net_CClientList::operator new(size_t _uiSize)
{
    void *p_vArea = Mem_fn_pAllocOwned(_uiSize, nullptr);
    if (!p_vArea)
        throw std::bad_alloc();
    return p_vArea;
}

void Net_CClientList::operator delete(void *_p_vAddress) noexcept
{
    Mem_fn_vFreeOwned(_p_vAddress);
}

void Net_CClientList::operator delete(void *_p_vAddress, Mem_CBlock *) noexcept
{
    Mem_fn_vFreeOwned(_p_vAddress);
}

Net_CNetwork::Net_CNetwork(Net_CManager *_poNetManager, i32x _iKind) : m_poNetManager(_poNetManager), m_iKind(_iKind)
{
    ZV_ASSERT(_poNetManager != NULL, "ancestor is null");
    // The handle is made before registration, so the component already has one when the manager's
    // m_fn_vAddComponent runs.
    m_uiHandle = Handle_fn_uiCreate(this, Handle_eKind_NetComponent);
    if (m_poNetManager)
        m_poNetManager->m_fn_vAddComponent(this);
}

Net_CNetwork::~Net_CNetwork()
{
    // m_fn_bUnlinkAndRemove lowers m_iNumClientLists through m_fn_iRemoveParentList, which is what
    // ends this loop. Without it, those lists would keep nodes that point to a destroyed
    // component.
    while (m_iNumClientLists > 0)
    {
        Net_CClientList *poList = m_a8_poParentLists[m_iNumClientLists - 1];
        poList->m_fn_bUnlinkAndRemove(this);
    }
    free(m_pucMessageBuffer);
    if (m_uiHandle)
        Handle_fn_bRelease(m_uiHandle);
    if (m_poNetManager)
        m_poNetManager->m_fn_iRemoveComponent(this);
}

i32x Net_CNetwork::m_fn_iSendMessage(const Net_CMessage &_roMessage)
{
    // The buffer is allocated at the first send and kept until the destructor, so a component that
    // never sends has none and frees a null pointer.
    if (!m_pucMessageBuffer)
    {
        m_iMessageBufferSize = NET_MESSAGE_BUFFER_SIZE;
        m_pucMessageBuffer = static_cast<ui8x *>(malloc(size_t(m_iMessageBufferSize)));
    }
    m_iMessageLength = i32x(_roMessage.Serialize(m_pucMessageBuffer, ui32x(m_iMessageBufferSize)));
    m_iMessagesSent++;
    // A length of 0 means the message does not fit or cannot travel, so the virtual write is not
    // called.
    if (m_iMessageLength == 0)
        return 0;
    return m_fn_iWrite(m_pucMessageBuffer, m_iMessageLength);
}

void Net_CNetwork::m_fn_vRequestClose()
{
    m_bClosing = true;
    if (m_poNetManager)
        m_poNetManager->m_fn_vRequestClose(this);
}

bool Net_CNetwork::m_fn_bAddParentList(Net_CClientList *_poList)
{
    // A list that is already recorded counts as success and gets no second entry, so one removal
    // is always enough.
    for (i32x i = 0; i < m_iNumClientLists; ++i)
        if (m_a8_poParentLists[i] == _poList)
            return true;
    if (m_iNumClientLists >= NET_MAX_CLIENTLISTS)
    {
        ZV_ASSERT(m_iNumClientLists < NET_MAX_CLIENTLISTS, "too many parent client list");
        return false;
    }
    m_a8_poParentLists[m_iNumClientLists++] = _poList;
    return true;
}

// Returns the index the list had, or -1 when it was not recorded.
i32x Net_CNetwork::m_fn_iRemoveParentList(Net_CClientList *_poList)
{
    for (i32x i = 0; i < m_iNumClientLists; ++i)
        if (m_a8_poParentLists[i] == _poList)
        {
            // The last entry fills the gap, so the order is not kept: removing A from {A, B, C}
            // leaves {C, B}. Removing the last entry copies it onto itself before the slot is
            // cleared.
            m_a8_poParentLists[i] = m_a8_poParentLists[--m_iNumClientLists];
            m_a8_poParentLists[m_iNumClientLists] = nullptr;
            return i;
        }
    return -1;
}

void Net_CNetwork::m_fn_vLogSocketError(i32x _iError, const char *_szOperation)
{
    Log::m_fn_poPrint("(NET) Error %d : %s\n", _iError, _szOperation);
}

bool Net_CNetwork::m_fn_bSelectEvents(ui32x _uiEvents)
{
    return Plat_fn_iSocketSelect(m_iSocket, _uiEvents, &Net_CManager::s_fn_vOnSocketEvent, m_poNetManager) == 0;
}

// The manager pointer converts to its Mem_CBlock base, so the nodes come from the manager's own
// block; a null manager gives a null block.
Net_CClientList::Net_CClientList(Net_CManager *_poManager)
    : m_poManager(_poManager), m_poBlock(_poManager), m_iNumClients(0), m_poFirst(nullptr)
{
}

Net_CClientList::Net_CClientList(Net_CManager *_poManager, Mem_CBlock *_poBlock)
    : m_poManager(_poManager), m_poBlock(_poBlock), m_iNumClients(0), m_poFirst(nullptr)
{
}

Net_CClientList::~Net_CClientList()
{
    // The chain is taken off first, so the list already reads as empty while its members drop
    // their parent records. The members themselves are not deleted.
    SNode *poNode = m_fn_poDetach();
    while (poNode)
    {
        // The next pointer must be read before the node is freed.
        SNode *poNext = poNode->m_poNext;
        poNode->m_poComponent->m_fn_iRemoveParentList(this);
        fn_vMemFree(poNode, m_poBlock);
        poNode = poNext;
    }
}

bool Net_CClientList::m_fn_bContains(const Net_CNetwork *_poComponent) const
{
    for (SNode *poNode = m_poFirst; poNode; poNode = poNode->m_poNext)
        if (poNode->m_poComponent == _poComponent)
            return true;
    return false;
}

// Changes the list side only. A component added this way does not know the list, so its destructor
// cannot remove the node; the caller has to do that in time.
bool Net_CClientList::m_fn_bAdd(Net_CNetwork *_poComponent)
{
    if (!_poComponent || m_fn_bContains(_poComponent))
        return false;
    SNode *poNode = (SNode *)fn_p_vMemAlloc(i32x(sizeof(SNode)), m_poBlock);
    if (!poNode)
        return false; // the block is full
    *poNode = SNode{_poComponent, m_poFirst};
    m_poFirst = poNode;
    m_iNumClients++;
    return true;
}

bool Net_CClientList::m_fn_bLinkAndAdd(Net_CNetwork *_poComponent)
{
    // Duplicates must be refused here. Otherwise m_fn_bAdd would refuse them below and the
    // rollback would erase the parent record of the membership that already exists.
    if (!_poComponent || m_fn_bContains(_poComponent))
        return false;
    // A member must know its list, or its deletion would leave a dangling node behind.
    if (!_poComponent->m_fn_bAddParentList(this))
        return false;
    if (m_fn_bAdd(_poComponent))
        return true;
    // No node could be allocated, so the parent record made above is taken back and both sides
    // agree again.
    _poComponent->m_fn_iRemoveParentList(this);
    return false;
}

bool Net_CClientList::m_fn_bRemove(Net_CNetwork *_poComponent)
{
    // Walks the addresses of the links rather than the nodes, so removing the first node needs no
    // special case.
    for (SNode **ppoLink = &m_poFirst; *ppoLink; ppoLink = &(*ppoLink)->m_poNext)
        if ((*ppoLink)->m_poComponent == _poComponent)
        {
            SNode *poNode = *ppoLink;
            *ppoLink = poNode->m_poNext;
            fn_vMemFree(poNode, m_poBlock);
            m_iNumClients--;
            return true;
        }
    return false;
}

bool Net_CClientList::m_fn_bUnlinkAndRemove(Net_CNetwork *_poComponent)
{
    if (!_poComponent)
        return false;
    // The parent record goes even if the component has no node here; the result tells only whether
    // a node was removed.
    _poComponent->m_fn_iRemoveParentList(this);
    return m_fn_bRemove(_poComponent);
}

// After adding A, B and C, index 0 gives C and index 2 gives A.
Net_CNetwork *Net_CClientList::m_fn_poGetClient(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= m_iNumClients)
        return nullptr;
    SNode *poNode = m_poFirst;
    while (_iIndex-- > 0 && poNode)
        poNode = poNode->m_poNext;
    return poNode ? poNode->m_poComponent : nullptr;
}

// If several members share the value, the one added last is found.
Net_CNetwork *Net_CClientList::m_fn_poFindByUserData(ui32x _uiUserData) const
{
    for (SNode *poNode = m_poFirst; poNode; poNode = poNode->m_poNext)
        if (poNode->m_poComponent->m_fn_uiGetUserData() == _uiUserData)
            return poNode->m_poComponent;
    return nullptr;
}

Net_CClientList::SNode *Net_CClientList::m_fn_poDetach()
{
    SNode *poChain = m_poFirst;
    m_poFirst = nullptr;
    m_iNumClients = 0;
    return poChain;
}

void Net_CClientList::m_fn_vMoveAllTo(Net_CClientList &_roOther)
{
    // Oldest first, so that the other list keeps the same newest-first order.
    std::vector<Net_CNetwork *> oMembers;
    // The members are copied out first because unlinking frees the nodes. With C, B, A in this
    // list, the reverse walk adds A, B, C, and the other list again reads C, B, A.
    for (SNode *poNode = m_poFirst; poNode; poNode = poNode->m_poNext)
        oMembers.push_back(poNode->m_poComponent);
    for (auto it = oMembers.rbegin(); it != oMembers.rend(); ++it)
    {
        // Unlinking first frees a slot in the component's parent array, so a component that is
        // already in NET_MAX_CLIENTLISTS lists can still be moved.
        m_fn_bUnlinkAndRemove(*it);
        _roOther.m_fn_bLinkAndAdd(*it);
    }
}

void Net_CClientList::m_fn_vCloseAll()
{
    // Members leave one at a time, so that one closing (or deleting) another never
    // leaves a stale member behind in this list.
    while (m_poFirst)
    {
        Net_CNetwork *poComponent = m_poFirst->m_poComponent;
        // The member leaves before its close runs, so each pass shortens the list and the pointer
        // is not needed here afterwards.
        m_fn_bUnlinkAndRemove(poComponent);
        poComponent->m_fn_vClose(0);
    }
}

void Net_CClientList::m_fn_vDeleteAll()
{
    while (m_poFirst)
    {
        Net_CNetwork *poComponent = m_poFirst->m_poComponent;
        // The destructor unlinks only from lists in the parent array. A member added with plain
        // m_fn_bAdd has no such record, and without this call the loop would meet its deleted
        // pointer again.
        m_fn_bUnlinkAndRemove(poComponent);
        delete poComponent;
    }
}
