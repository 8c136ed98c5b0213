// Net_CNetwork, the base of every network component, and Net_CClientList, the lists that
// hold components (server clients, pending closes and deletes) and that each component tracks.
#pragma once
#include "net/Net_Manager.h"

enum
{
    NET_MAX_CLIENTLISTS = 8
};

class Net_CNetwork
{
public:
    // Components live in their manager's "Net" block: new (poManager) Net_CTCPClient(poManager,
    // ...) gives null when the block is full. A plain new takes the C heap. Either kind is
    // deleted as usual: the memory goes back where it came from.
    static void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
    static void *operator new(size_t _uiSize);
    static void operator delete(void *_p_vAddress) noexcept;
    static void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;

    Net_CNetwork(Net_CManager *_poNetManager, i32x _iKind);
    virtual ~Net_CNetwork();
    Net_CNetwork(const Net_CNetwork &) = delete;
    Net_CNetwork &operator=(const Net_CNetwork &) = delete;

    virtual void m_fn_vClose(i32x _iError) {}
    virtual i32x m_fn_iWrite(const void *_pBytes, i32x _iCount) { return _iCount; }
    virtual void m_fn_vOnSocketEvent(i32x _iSocket, ui32x _uiParameters) {}

    // Serialises into the 2048-byte message buffer and writes it; 0 when it does not fit.
    i32x m_fn_iSendMessage(const Net_CMessage &_roMessage);
    void m_fn_vRequestClose();
    bool m_fn_bAddParentList(Net_CClientList *_poList);
    void m_fn_vAddParentList(Net_CClientList *_poList) { m_fn_bAddParentList(_poList); }
    i32x m_fn_iRemoveParentList(Net_CClientList *_poList);

    ui32x m_fn_uiGetUserData() const { return m_uiUserData; }
    void m_fn_vSetUserData(ui32x _uiValue) { m_uiUserData = _uiValue; }
    i32x m_fn_iGetKind() const { return m_iKind; }
    ui32x m_fn_uiGetPort() const { return m_uiPort; }
    i32x m_fn_iGetSocket() const { return m_iSocket; }
    bool m_fn_bIsClosing() const { return m_bClosing; }
    Net_CManager *m_fn_poGetManager() const { return m_poNetManager; }
    // The handle under which scripts and messages name this component.
    ui32x m_fn_uiGetHandle() const { return m_uiHandle; }

    i32x m_iBytesSent = 0;
    i32x m_iBytesReceived = 0;
    i32x m_iMessagesSent = 0;
    i32x m_iMessagesReceived = 0;
    i32x m_iConnections = 0;
    i32x m_iDisconnections = 0;
    i32x m_iErrors = 0;

protected:
    // Logs "(NET) Error %d : %s" for the socket error of an operation.
    void m_fn_vLogSocketError(i32x _iError, const char *_szOperation);
    // Asks the manager's event window for the socket's events.
    bool m_fn_bSelectEvents(ui32x _uiEvents);

    Net_CManager *m_poNetManager;
    i32x m_iKind;
    ui32x m_uiPort = 0;
    ui8x *m_pucMessageBuffer = nullptr;
    i32x m_iMessageLength = 0;
    i32x m_iMessageBufferSize = 0;
    i32x m_iSocket = -1;
    bool m_bClosing = false;
    ui32x m_uiUserData = 0;
    Net_CClientList *m_a8_poParentLists[NET_MAX_CLIENTLISTS] = {};
    i32x m_iNumClientLists = 0;
    ui32x m_uiHandle = 0;
};

class Net_CClientList
{
public:
    // As components: new (poBlock) Net_CClientList(...) lives in that block, a plain new on
    // the C heap; delete gives it back either way.
    static void *operator new(size_t _uiSize, Mem_CBlock *_poBlock) noexcept;
    static void *operator new(size_t _uiSize);
    static void operator delete(void *_p_vAddress) noexcept;
    static void operator delete(void *_p_vAddress, Mem_CBlock *_poBlock) noexcept;

    // The nodes come from _poBlock, by default the manager's "Net" block (the C heap without
    // a manager).
    explicit Net_CClientList(Net_CManager *_poManager);
    Net_CClientList(Net_CManager *_poManager, Mem_CBlock *_poBlock);
    ~Net_CClientList();
    Net_CClientList(const Net_CClientList &) = delete;
    Net_CClientList &operator=(const Net_CClientList &) = delete;

    bool m_fn_bAdd(Net_CNetwork *_poComponent);
    bool m_fn_bLinkAndAdd(Net_CNetwork *_poComponent);
    bool m_fn_bRemove(Net_CNetwork *_poComponent);
    bool m_fn_bUnlinkAndRemove(Net_CNetwork *_poComponent);
    // Counting from the newest; null out of range.
    Net_CNetwork *m_fn_poGetClient(i32x _iIndex) const;
    Net_CNetwork *m_fn_poFindByUserData(ui32x _uiUserData) const;
    bool m_fn_bContains(const Net_CNetwork *_poComponent) const;
    void m_fn_vCloseAll();
    void m_fn_vDeleteAll();
    // Moves every member into the other list (parent records follow), leaving this one empty.
    void m_fn_vMoveAllTo(Net_CClientList &_roOther);
    i32x m_fn_iGetCount() const { return m_iNumClients; }
    Net_CManager *m_fn_poGetManager() const { return m_poManager; }

private:
    struct SNode
    {
        Net_CNetwork *m_poComponent;
        SNode *m_poNext;
    };
    // Unlinks the chain and returns its members, newest first.
    SNode *m_fn_poDetach();

    Net_CManager *m_poManager;
    Mem_CBlock *m_poBlock;
    i32x m_iNumClients;
    SNode *m_poFirst;
};
