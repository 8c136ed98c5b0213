// The scripts' network library (Net_CLibrary): TCP, in-process and UDP components, typed
// messages, and who sent the message being handled. Scripts hold components, messages and
// receivers as handles.
#pragma once
#include "net/Net_Manager.h"
#include "platform/Types.h"
#include <string>
#include <unordered_set>

class VM_CParser;
class Net_CClient;
class Net_CNetwork;

class Net_CLibrary : public Net_CLibraryLink
{
public:
    // Binds every native of the library by name; components are made in the manager.
    Net_CLibrary(VM_CParser *_poParser, Net_CManager *_poManager);
    // Frees the messages the scripts did not destroy; components belong to the manager.
    ~Net_CLibrary() override;
    Net_CLibrary(const Net_CLibrary &) = delete;
    Net_CLibrary &operator=(const Net_CLibrary &) = delete;

    // Set by the components just before each delivery.
    void m_fn_vSetCurrentClient(Net_CClient *_poClient) override;
    void m_fn_vSetCurrentSender(const char *_szAddress, ui32x _uiPort) override;

    // The handle of the client that last delivered something (it may have been deleted since).
    ui32x m_fn_uiGetCurrentClient() const { return m_uiCurrentClient; }
    const char *m_fn_szGetCurrentIP() const { return m_oCurrentIP.c_str(); }
    ui32x m_fn_uiGetCurrentPort() const { return m_uiCurrentPort; }
    Net_CManager *m_fn_poGetManager() const { return m_poManager; }
    VM_CParser *m_fn_poGetParser() const { return m_poParser; }

    // Messages made by Message_Constructor and not yet destroyed.
    ui32x m_fn_uiNewMessage();
    bool m_fn_bDeleteMessage(ui32x _uiHandle);
    ui32x m_fn_uiGetLiveMessageCount() const { return (ui32x)m_oMessages.size(); }

    // What a component is given for the receiver a script names (a Handle_eKind_NetReceiver
    // handle): a stand-in that forwards to it while it lives. Null for a value naming none.
    static Net_CReceiver *s_fn_poGetReceiver(ui32x _uiHandle);
    // The script value of a component's receiver, 0 for none.
    static ui32x s_fn_uiGetReceiverHandle(const Net_CReceiver *_poReceiver);

private:
    VM_CParser *m_poParser;    // not owned
    Net_CManager *m_poManager; // not owned
    ui32x m_uiCurrentClient = 0;
    std::string m_oCurrentIP;
    ui32x m_uiCurrentPort = 0;
    std::unordered_set<ui32x> m_oMessages;
};
