// The scripts' network library: every native bound by name in the constructor. A component,
// message or receiver value that names no live object of the needed kind gives the neutral
// result (0, -1, "" or nothing done) and touches nothing.
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_NetLib.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "net/Net_Argument.h"
#include "net/Net_Client.h"
#include "net/Net_Message.h"
#include "net/Net_UDP.h"
#include "platform/Plat_Socket.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <memory>
#include <unordered_map>

namespace
{
enum
{
    NETLIB_iHostNameSize = 80, // host names of at most 79 characters
    // Room for an address text of 63 characters and its ending zero.
    NETLIB_iAddressSize = 64,
    NETLIB_iMaxUsedArgs = NET_MAX_ARGS - 1 // a message uses at most 31 of its slots
};

using SArgs = VM_SNativeArgs;

// Same signature as VM_NATIVE, but the machine parameter has no name, so a body here works only
// from its owner, its arguments and its result slot. Bodies write through _poResult without
// testing it, so the caller must supply a result slot.
#define NET_NATIVE(name)                                                                                   \
    i32x name(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
// Goes first in a body. The owner pointer is the library that the constructor passed when it bound
// the native, which is why the cast back to Net_CLibrary holds. The last declaration has no
// semicolon, so the line using the macro must supply it.
#define NET_ARGS                                                                                           \
    [[maybe_unused]] const SArgs oArgs{_uiNumArgs, _poArgs};                                               \
    [[maybe_unused]] Net_CLibrary *poLib = static_cast<Net_CLibrary *>(_pOwner)

// Gives the base type only. A caller that needs a server, a stream client or a UDP component must
// test m_fn_iGetKind before it casts, as the helpers below do.
Net_CNetwork *fn_poComponent(ui32x _uiHandle)
{
    return Handle_fn_poGet<Net_CNetwork>(_uiHandle, Handle_eKind_NetComponent);
}

// Stream clients (TCP and in-process) only.
Net_CClient *fn_poClient(ui32x _uiHandle)
{
    Net_CNetwork *poComponent = fn_poComponent(_uiHandle);
    if (!poComponent)
        return nullptr;
    // The kind decides whether the static_cast is valid, since a component handle may equally name
    // a server or a UDP component. A new stream client class needs its kind added here, or each
    // native that goes through this helper will treat it as absent.
    i32x iKind = poComponent->m_fn_iGetKind();
    return iKind == NET_KIND_TCPCLIENT || iKind == NET_KIND_LOCALCLIENT ? static_cast<Net_CClient *>(poComponent)
                                                                        : nullptr;
}

bool fn_bDestroyed(const Net_CNetwork *_poComponent);

// Components that send messages: stream clients and UDP senders (the compiler's send
// statement also targets UDP clients through NetClient_Send).
Net_CNetwork *fn_poSender(ui32x _uiHandle)
{
    // UDP clients are handled before fn_poClient because that helper accepts only the stream kinds
    // and would answer null for them. The result stays a Net_CNetwork, as a UDP sender is not cast
    // to Net_CClient here.
    Net_CNetwork *poComponent = fn_poComponent(_uiHandle);
    if (poComponent && poComponent->m_fn_iGetKind() == NET_KIND_UDPCLIENT)
        return fn_bDestroyed(poComponent) ? nullptr : poComponent;
    return fn_poClient(_uiHandle);
}

// Servers and UDP components that a script destroyed wait for the manager's next update to
// be deleted (the script may be handling one of their own events); they answer as gone.
bool fn_bDestroyed(const Net_CNetwork *_poComponent)
{
    // The answer is false for a TCP or in-process client even while it is closing, so fn_poClient
    // goes on resolving a disconnected client for as long as its handle is live.
    i32x iKind = _poComponent->m_fn_iGetKind();
    bool bDestroyable = iKind == NET_KIND_TCPSERVER || iKind == NET_KIND_LOCALSERVER || iKind == NET_KIND_UDPSERVER ||
                        iKind == NET_KIND_UDPCLIENT;
    return bDestroyable && _poComponent->m_fn_bIsClosing();
}

// Leaves the manager's table and closes now; deleted at the manager's next update.
void fn_vDestroy(Net_CNetwork *_poComponent)
{
    // The order matters: the component is closed while it still belongs to its manager, then taken
    // out of the table, then marked and queued for deletion. The caller must not pass a component
    // that fn_bDestroyed already reports, or it would be removed and queued a second time.
    _poComponent->m_fn_vClose(0);
    if (_poComponent->m_fn_iGetKind() == NET_KIND_UDPSERVER)
        static_cast<Net_CUDPServer *>(_poComponent)->m_fn_vCloseSocket();
    Net_CManager *poManager = _poComponent->m_fn_poGetManager();
    // With no manager there is no later update to do the deleting, so the component is deleted at
    // once and the pointer is dead when this returns.
    if (!poManager)
    {
        delete _poComponent;
        return;
    }
    poManager->m_fn_iRemoveComponent(_poComponent);
    // Until the queued deletion happens the handle may still resolve. fn_bDestroyed tells such a
    // component from a live one by its closing state, so this request belongs together with the
    // delete request.
    _poComponent->m_fn_vRequestClose();
    poManager->m_fn_vRequestDelete(_poComponent);
}

Net_CServer *fn_poServer(ui32x _uiHandle)
{
    // Resolves stream servers only. The fn_bDestroyed test makes a second NetServer_Destroy on the
    // same handle return 0, and NetServer_GetPort report no server, before the manager has deleted
    // it.
    Net_CNetwork *poComponent = fn_poComponent(_uiHandle);
    if (!poComponent || fn_bDestroyed(poComponent))
        return nullptr;
    i32x iKind = poComponent->m_fn_iGetKind();
    return iKind == NET_KIND_TCPSERVER || iKind == NET_KIND_LOCALSERVER ? static_cast<Net_CServer *>(poComponent)
                                                                        : nullptr;
}

Net_CMessage *fn_poMessage(ui32x _uiHandle)
{
    return Handle_fn_poGet<Net_CMessage>(_uiHandle, Handle_eKind_NetMessage);
}

// Stores the component as a handle, never as a pointer, with 0 for a null component. Scripts hand
// this value back as the first argument of the other natives.
void fn_vSetComponent(Net_CArgument *_poResult, Net_CNetwork *_poComponent)
{
    _poResult->Set_dynamicValue(_poComponent ? _poComponent->m_fn_uiGetHandle() : 0);
}

// Arguments are the port and the receiver handle. The result of m_fn_bListen is not consulted, so
// the script gets the server's handle either way, unlike NetServer_Create, which gives 0 when
// listening fails.
NET_NATIVE(s_fn_iLocalServerCreate)
{
    NET_ARGS;
    Net_CTCPLocalServer *poServer = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poServer = new (poManager) Net_CTCPLocalServer(poManager, Net_CLibrary::s_fn_poGetReceiver(oArgs.H(1)), poLib);
        if (poServer)
            poServer->m_fn_bListen(oArgs.H(0));
    }
    fn_vSetComponent(_poResult, poServer);
    return 0;
}

// Arguments are the port and the receiver handle; the host is empty because the connection stays
// in the process. A refused connection closes the client, but the script still receives its handle
// and can pass it to the other client natives.
NET_NATIVE(s_fn_iLocalClientCreate)
{
    NET_ARGS;
    Net_CTCPLocalClient *poClient = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poClient = new (poManager) Net_CTCPLocalClient(poManager, Net_CLibrary::s_fn_poGetReceiver(oArgs.H(1)), poLib);
        if (poClient && !poClient->m_fn_bConnect("", oArgs.H(0)))
            poClient->m_fn_vClose(0);
    }
    fn_vSetComponent(_poResult, poClient);
    return 0;
}

NET_NATIVE(s_fn_iNetServerCreate)
{
    NET_ARGS;
    Net_CTCPServer *poServer = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poServer = new (poManager) Net_CTCPServer(poManager, Net_CLibrary::s_fn_poGetReceiver(oArgs.H(1)), poLib);
        // A server that cannot listen is deleted on the spot, since its handle has not yet been
        // given to a script. Clearing the pointer makes the result 0, which is how a script sees
        // that the port was not available.
        if (poServer && !poServer->m_fn_bListen(oArgs.H(0)))
        {
            delete poServer;
            poServer = nullptr;
        }
    }
    fn_vSetComponent(_poResult, poServer);
    return 0;
}

NET_NATIVE(s_fn_iNetServerDestroy)
{
    NET_ARGS;
    i32x iDone = 0;
    if (Net_CServer *poServer = fn_poServer(oArgs.H(0)))
    {
        fn_vDestroy(poServer);
        iDone = 1;
    }
    _poResult->Set_i32Value(iDone);
    return 0;
}

NET_NATIVE(s_fn_iNetServerGetPort)
{
    NET_ARGS;
    Net_CServer *poServer = fn_poServer(oArgs.H(0));
    ZV_ASSERT(poServer != nullptr, "null server");
    _poResult->Set_i32Value(poServer ? (i32x)(poServer->m_fn_uiGetPort() & 0xFFFF) : 0);
    return 0;
}

// Arguments are the host, the port and the receiver handle. The result is 0 when the connection is
// refused at once.
NET_NATIVE(s_fn_iNetClientCreate)
{
    NET_ARGS;
    Net_CTCPClient *poClient = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poClient = new (poManager) Net_CTCPClient(poManager, Net_CLibrary::s_fn_poGetReceiver(oArgs.H(2)), poLib);
        if (poClient && !poClient->m_fn_bConnect(oArgs.S(0), oArgs.H(1)))
        {
            // No script can reach it any more: the manager deletes it at its next update.
            poClient->m_fn_vClose(0);
            poManager->m_fn_vRequestDelete(poClient);
            poClient = nullptr;
        }
    }
    fn_vSetComponent(_poResult, poClient);
    return 0;
}

// Only closes the connection: nothing is deleted or queued here, and the result is 0 whether or
// not the handle named a client.
NET_NATIVE(s_fn_iNetClientDisconnect)
{
    NET_ARGS;
    Net_CClient *poClient = fn_poClient(oArgs.H(0));
    ZV_ASSERT(poClient != nullptr, "null client");
    if (poClient)
        poClient->m_fn_vClose(0);
    _poResult->Set_i32Value(0);
    return 0;
}

NET_NATIVE(s_fn_iNetClientGetComponent)
{
    NET_ARGS;
    Net_CClient *poClient = fn_poClient(oArgs.H(0));
    Net_CReceiver *poReceiver = poClient ? poClient->m_fn_poGetComponent() : nullptr;
    _poResult->Set_dynamicValue(Net_CLibrary::s_fn_uiGetReceiverHandle(poReceiver));
    return 0;
}

// A receiver handle that is 0 or no longer live becomes null in s_fn_poGetReceiver, so passing one
// detaches the client from its receiver.
NET_NATIVE(s_fn_iNetClientSetComponent)
{
    NET_ARGS;
    if (Net_CClient *poClient = fn_poClient(oArgs.H(0)))
        poClient->m_fn_vSetComponent(Net_CLibrary::s_fn_poGetReceiver(oArgs.H(1)));
    return 0;
}

// Sends the arguments after the handle as one message. The result is the handle when it named a
// sender, whatever the send itself returned, and 0 otherwise.
NET_NATIVE(s_fn_iNetClientSend)
{
    NET_ARGS;
    ui32x uiHandle = oArgs.H(0);
    Net_CNetwork *poClient = _uiNumArgs > 0 ? fn_poSender(uiHandle) : nullptr;
    if (poClient)
    {
        Net_CMessage oMessage;
        // The test for _uiNumArgs > 0 above keeps this subtraction from wrapping to a huge count.
        // A call with the handle and three values gives 3, and script arguments 1 to 3 fill
        // message slots 0 to 2. A call with 40 arguments gives 39, which is cut to 31, so the last
        // 8 values are dropped.
        ui32x uiCount = _uiNumArgs - 1;
        if (uiCount > NETLIB_iMaxUsedArgs)
        {
            ZV_ASSERT(uiCount <= NETLIB_iMaxUsedArgs, "too many arguments for a message");
            uiCount = NETLIB_iMaxUsedArgs;
        }
        oMessage.Set_ArgCount(uiCount);
        for (ui32x i = 0; i < uiCount; ++i)
            oMessage.Get_Arg((i32x)i) = _poArgs[i + 1];
        poClient->m_fn_iSendMessage(oMessage);
    }
    _poResult->Set_i32Value(poClient ? (i32x)uiHandle : 0);
    return 0;
}

NET_NATIVE(s_fn_iNetClientGetDistantIP)
{
    NET_ARGS;
    char a_cAddress[NETLIB_iAddressSize] = "";
    if (Net_CClient *poClient = fn_poClient(oArgs.H(0)))
        poClient->m_fn_vGetPeerAddress(a_cAddress, NETLIB_iAddressSize);
    // Ends the text even if the address filled the whole buffer. With no client the buffer keeps
    // its initial empty text, which is then the result.
    a_cAddress[NETLIB_iAddressSize - 1] = 0;
    _poResult->Set_szValue(a_cAddress);
    return 0;
}

NET_NATIVE(s_fn_iNetClientGetDistantPort)
{
    NET_ARGS;
    Net_CClient *poClient = fn_poClient(oArgs.H(0));
    // A known client gives 0 to 65535 because of the mask, so -1 can only mean that the handle
    // named no client.
    _poResult->Set_i32Value(poClient ? (i32x)(poClient->m_fn_uiGetPeerPort() & 0xFFFF) : -1);
    return 0;
}

NET_NATIVE(s_fn_iNetClientSendFile)
{
    NET_ARGS;
    if (Net_CClient *poClient = fn_poClient(oArgs.H(0)))
    {
        // The first name is copied before the second is read, so it does not depend on the storage
        // behind the first S call staying unchanged.
        std::string oSource = oArgs.S(1);
        poClient->m_fn_bSendFile(oSource.c_str(), oArgs.S(2));
    }
    return 0;
}

// Arguments are the port and the receiver handle. The result of m_fn_bBind is not consulted, so
// the script gets the server's handle even when binding fails.
NET_NATIVE(s_fn_iNetUDPServerConstructor)
{
    NET_ARGS;
    Net_CUDPServer *poServer = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poServer = new (poManager) Net_CUDPServer(poManager, Net_CLibrary::s_fn_poGetReceiver(oArgs.H(1)), poLib);
        if (poServer)
            poServer->m_fn_bBind(oArgs.H(0));
    }
    fn_vSetComponent(_poResult, poServer);
    return 0;
}

// Arguments are the destination host and port. There is no receiver argument, since this component
// is made with the manager alone.
NET_NATIVE(s_fn_iNetUDPClientConstructor)
{
    NET_ARGS;
    Net_CUDPClient *poClient = nullptr;
    if (poLib && poLib->m_fn_poGetManager())
    {
        Net_CManager *poManager = poLib->m_fn_poGetManager();
        poClient = new (poManager) Net_CUDPClient(poManager);
        if (poClient)
            poClient->m_fn_bSetDestination(oArgs.S(0), oArgs.H(1));
    }
    // The handle is stored as a signed integer here. A handle with its top bit set would read as
    // negative in a script, but SArgs::H casts it back to the same unsigned value.
    _poResult->Set_i32Value(poClient ? (i32x)poClient->m_fn_uiGetHandle() : 0);
    return 0;
}

// Shared by NetUDPServer_Destructor and NetUDPClient_Destructor.
NET_NATIVE(s_fn_iNetUDPDestructor)
{
    NET_ARGS;
    Net_CNetwork *poComponent = fn_poComponent(oArgs.H(0));
    i32x iKind = poComponent ? poComponent->m_fn_iGetKind() : 0;
    // Other component kinds are ignored, so a stream server or client handle passed by mistake is
    // left alone. The fn_bDestroyed test makes a repeated destructor call do nothing instead of
    // queuing the component twice.
    if ((iKind == NET_KIND_UDPSERVER || iKind == NET_KIND_UDPCLIENT) && !fn_bDestroyed(poComponent))
        fn_vDestroy(poComponent);
    return 0;
}

NET_NATIVE(s_fn_iGetHostName)
{
    NET_ARGS;
    char a_cName[NETLIB_iHostNameSize] = "";
    // An empty name counts as a failure too, so scripts always receive a non-empty text.
    if (!Plat_fn_bGetHostName(a_cName, NETLIB_iHostNameSize) || a_cName[0] == 0)
        std::snprintf(a_cName, sizeof(a_cName), "local");
    _poResult->Set_szValue(a_cName);
    return 0;
}

NET_NATIVE(s_fn_iGetCurrentClient)
{
    NET_ARGS;
    _poResult->Set_i32Value(poLib ? (i32x)poLib->m_fn_uiGetCurrentClient() : 0);
    return 0;
}

NET_NATIVE(s_fn_iGetCurrentPort)
{
    NET_ARGS;
    _poResult->Set_i32Value(poLib ? (i32x)poLib->m_fn_uiGetCurrentPort() : 0);
    return 0;
}

NET_NATIVE(s_fn_iGetCurrentIP)
{
    NET_ARGS;
    _poResult->Set_szValue(poLib ? poLib->m_fn_szGetCurrentIP() : "");
    return 0;
}

NET_NATIVE(s_fn_iMessageConstructor)
{
    NET_ARGS;
    // The result is 0 when no handle could be made. The message natives then find no message under
    // it and do nothing.
    _poResult->Set_dynamicValue(poLib ? poLib->m_fn_uiNewMessage() : 0);
    return 0;
}

NET_NATIVE(s_fn_iMessageDestructor)
{
    NET_ARGS;
    if (poLib)
        poLib->m_fn_bDeleteMessage(oArgs.H(0));
    return 0;
}

NET_NATIVE(s_fn_iMessageReset)
{
    NET_ARGS;
    // Only the count goes back to 0. The message keeps its handle, so a script can fill and send
    // it again without making a new one.
    if (Net_CMessage *poMessage = fn_poMessage(oArgs.H(0)))
        poMessage->Set_ArgCount(0);
    return 0;
}

// A message keeps one slot free: appends beyond its 31 arguments are refused.
Net_CMessage *fn_poMessageWithRoom(ui32x _uiHandle)
{
    Net_CMessage *poMessage = fn_poMessage(_uiHandle);
    // A message holding 30 arguments still takes one more; at 31 the append is reported and
    // dropped, leaving the message as it was. An unknown handle gives null without a report.
    if (poMessage && poMessage->Get_ArgCount() >= NETLIB_iMaxUsedArgs)
    {
        ZV_ASSERT(false, "too many arguments for a message");
        return nullptr;
    }
    return poMessage;
}

NET_NATIVE(s_fn_iMessageIAdd)
{
    NET_ARGS;
    if (Net_CMessage *poMessage = fn_poMessageWithRoom(oArgs.H(0)))
        poMessage->Add_i32Value(oArgs.I(1));
    return 0;
}

NET_NATIVE(s_fn_iMessageFAdd)
{
    NET_ARGS;
    if (Net_CMessage *poMessage = fn_poMessageWithRoom(oArgs.H(0)))
        poMessage->Add_f32Value(oArgs.F(1));
    return 0;
}

NET_NATIVE(s_fn_iMessageSzAdd)
{
    NET_ARGS;
    if (Net_CMessage *poMessage = fn_poMessageWithRoom(oArgs.H(0)))
        poMessage->Add_szValue(oArgs.S(1));
    return 0;
}

NET_NATIVE(s_fn_iNetSendMessage)
{
    NET_ARGS;
    Net_CNetwork *poClient = fn_poSender(oArgs.H(0));
    Net_CMessage *poMessage = fn_poMessage(oArgs.H(1));
    // Sending does not release the message. It stays with the library until Message_Destructor or
    // the library's own end, so one message can be sent to several clients.
    if (poClient && poMessage)
        poClient->m_fn_iSendMessage(*poMessage);
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// Each name must match the script's external declaration exactly, as the binding is by text alone.
// The two UDP destructor names share one function, which tells the kinds apart itself.
const SNative s_a_oNatives[] = {
    {"LocalServer_Create", s_fn_iLocalServerCreate},
    {"LocalClient_Create", s_fn_iLocalClientCreate},
    {"NetServer_Create", s_fn_iNetServerCreate},
    {"NetServer_Destroy", s_fn_iNetServerDestroy},
    {"NetClient_Create", s_fn_iNetClientCreate},
    {"NetClient_Disconnect", s_fn_iNetClientDisconnect},
    {"NetClient_GetComponent", s_fn_iNetClientGetComponent},
    {"NetClient_SetComponent", s_fn_iNetClientSetComponent},
    {"NetClient_Send", s_fn_iNetClientSend},
    {"NetClient_GetDistantIP", s_fn_iNetClientGetDistantIP},
    {"NetClient_GetDistantPort", s_fn_iNetClientGetDistantPort},
    {"NetClient_SendFile", s_fn_iNetClientSendFile},
    {"NetServer_GetPort", s_fn_iNetServerGetPort},
    {"NetUDPServer_Constructor", s_fn_iNetUDPServerConstructor},
    {"NetUDPServer_Destructor", s_fn_iNetUDPDestructor},
    {"NetUDPClient_Constructor", s_fn_iNetUDPClientConstructor},
    {"NetUDPClient_Destructor", s_fn_iNetUDPDestructor},
    {"GetHostName", s_fn_iGetHostName},
    {"GetCurrentClient", s_fn_iGetCurrentClient},
    {"GetCurrentPort", s_fn_iGetCurrentPort},
    {"GetCurrentIP", s_fn_iGetCurrentIP},
    {"Message_Constructor", s_fn_iMessageConstructor},
    {"Message_Destructor", s_fn_iMessageDestructor},
    {"Message_Reset", s_fn_iMessageReset},
    {"Message_iAdd", s_fn_iMessageIAdd},
    {"Message_fAdd", s_fn_iMessageFAdd},
    {"Message_szAdd", s_fn_iMessageSzAdd},
    {"Net_SendMessage", s_fn_iNetSendMessage},
};
} // namespace

Net_CLibrary::Net_CLibrary(VM_CParser *_poParser, Net_CManager *_poManager)
    : m_poParser(_poParser), m_poManager(_poManager)
{
    if (!m_poParser)
        return;
    // The result is ignored, as a program need not declare every native. Passing this as owner is
    // what NET_ARGS relies on, and the destructor does not undo the binding, so the library must
    // outlive the last script call that can reach these natives.
    for (const SNative &roNative : s_a_oNatives)
        m_poParser->m_fn_bLinkExternalFunction(this, roNative.m_szName, roNative.m_pfnCallback);
}

Net_CLibrary::~Net_CLibrary()
{
    // Frees the messages that scripts made and never destroyed. Releasing a handle does not touch
    // m_oMessages, so the loop may run over the set directly.
    for (ui32x uiHandle : m_oMessages)
    {
        delete fn_poMessage(uiHandle);
        Handle_fn_bRelease(uiHandle);
    }
}

void Net_CLibrary::m_fn_vSetCurrentClient(Net_CClient *_poClient)
{
    // Keeps the handle and not the pointer, so a client deleted later leaves a value that no
    // longer resolves instead of a dangling pointer.
    m_uiCurrentClient = _poClient ? _poClient->m_fn_uiGetHandle() : 0;
}

void Net_CLibrary::m_fn_vSetCurrentSender(const char *_szAddress, ui32x _uiPort)
{
    // Address and port are set together: a null address clears both, so a script never sees an old
    // port beside an empty address. The port is cut to 16 bits, so 70000 would be stored as 4464.
    m_oCurrentIP = _szAddress ? _szAddress : "";
    m_uiCurrentPort = _szAddress ? (_uiPort & 0xFFFF) : 0;
}

ui32x Net_CLibrary::m_fn_uiNewMessage()
{
    Net_CMessage *poMessage = new Net_CMessage();
    // Until the handle exists nothing else knows the message, so a refusal must delete it here.
    // Once inserted in m_oMessages the message belongs to the library, and that entry is what
    // later allows m_fn_bDeleteMessage to free it.
    ui32x uiHandle = Handle_fn_uiCreate(poMessage, Handle_eKind_NetMessage);
    if (!uiHandle)
    {
        delete poMessage;
        return 0;
    }
    m_oMessages.insert(uiHandle);
    return uiHandle;
}

bool Net_CLibrary::m_fn_bDeleteMessage(ui32x _uiHandle)
{
    // Only messages this library made: another value is never freed here.
    if (!m_oMessages.erase(_uiHandle))
        return false;
    // The message must be deleted while its handle still resolves; releasing the handle first
    // would make the lookup return null and leak the message. Because the erase above comes first,
    // a second call with the same handle stops there.
    delete fn_poMessage(_uiHandle);
    Handle_fn_bRelease(_uiHandle);
    return true;
}

namespace
{
// Components keep their receiver for as long as they live, but the object a script names as
// receiver (a GUI component) may be destroyed first. Components are therefore given a stand-in
// that looks the receiver's handle up at each delivery: once the receiver is gone its messages
// are dropped instead of reaching freed memory. Stand-ins live for the process, one per handle.
class CReceiverStandIn : public Net_CReceiver
{
public:
    explicit CReceiverStandIn(ui32x _uiHandle) : m_uiHandle(_uiHandle) {}
    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override
    {
        // The lookup is repeated for each message and its result is never kept, since the receiver
        // may go away between two deliveries. A dropped message returns 0.
        Net_CReceiver *poReceiver = Handle_fn_poGet<Net_CReceiver>(m_uiHandle, Handle_eKind_NetReceiver);
        return poReceiver ? poReceiver->m_fn_iReceiveMessage(_roMessage) : 0;
    }
    ui32x m_fn_uiGetHandle() const { return m_uiHandle; }

private:
    ui32x m_uiHandle;
};

std::unordered_map<ui32x, std::unique_ptr<CReceiverStandIn>> &fn_roStandIns()
{
    static std::unordered_map<ui32x, std::unique_ptr<CReceiverStandIn>> s_oStandIns;
    return s_oStandIns;
}
} // namespace

Net_CReceiver *Net_CLibrary::s_fn_poGetReceiver(ui32x _uiHandle)
{
    // Checked before the map is touched, so a value that names no live receiver adds no entry.
    if (!Handle_fn_pGet(_uiHandle, Handle_eKind_NetReceiver))
        return nullptr;
    std::unique_ptr<CReceiverStandIn> &rpoStandIn = fn_roStandIns()[_uiHandle];
    if (!rpoStandIn)
        rpoStandIn = std::make_unique<CReceiverStandIn>(_uiHandle);
    return rpoStandIn.get();
}

ui32x Net_CLibrary::s_fn_uiGetReceiverHandle(const Net_CReceiver *_poReceiver)
{
    if (!_poReceiver)
        return 0;
    // Only stand-ins made here are read as such; a receiver set by native code is looked up.
    for (const auto &roEntry : fn_roStandIns())
        if (roEntry.second.get() == _poReceiver)
            return roEntry.first;
    return Handle_fn_uiFind(_poReceiver, Handle_eKind_NetReceiver);
}
