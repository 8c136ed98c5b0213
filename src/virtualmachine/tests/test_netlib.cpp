// Tests of the scripts' network library, run through compiled scripts: every name bound,
// in-process and TCP connections between a host script and a joining script, UDP datagrams
// with their sender, typed messages, and values that name no component or message.
#include "basic/Assert.h"
#include "net/Net_Client.h"
#include "virtualmachine/tests/test_netlib_support.h"
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>

namespace
{
// Declarations put in front of the test scripts. NetClient_Send has a fixed list here, so each
// send through it carries one text, one integer and one float, which matches the parameters of the
// Hello and Ping handlers.
const char *const s_szPrelude = R"(
extern func i32x LocalServer_Create(i32x port, i32x receiver);
extern func i32x LocalClient_Create(i32x port, i32x receiver);
extern func i32x NetServer_Create(i32x port, i32x receiver);
extern func i32x NetServer_Destroy(i32x server);
extern func i32x NetClient_Create(szx address, i32x port, i32x receiver);
extern func i32x NetClient_Disconnect(i32x client);
extern func i32x NetClient_GetComponent(i32x client);
extern func void NetClient_SetComponent(i32x client, i32x receiver);
extern func i32x NetClient_Send(i32x client, szx name, szx text, i32x n, f32x f);
extern func szx NetClient_GetDistantIP(i32x client);
extern func i32x NetClient_GetDistantPort(i32x client);
extern func void NetClient_SendFile(i32x client, szx file, szx target);
extern func i32x NetServer_GetPort(i32x server);
extern func i32x NetUDPServer_Constructor(i32x port, i32x receiver);
extern func void NetUDPServer_Destructor(i32x server);
extern func i32x NetUDPClient_Constructor(szx address, i32x port);
extern func void NetUDPClient_Destructor(i32x client);
extern func szx GetHostName();
extern func i32x GetCurrentClient();
extern func i32x GetCurrentPort();
extern func szx GetCurrentIP();
extern func i32x Message_Constructor();
extern func void Message_Destructor(i32x msg);
extern func void Message_Reset(i32x msg);
extern func void Message_iAdd(i32x msg, i32x value);
extern func void Message_fAdd(i32x msg, f32x value);
extern func void Message_szAdd(i32x msg, szx text);
extern func void Net_SendMessage(i32x client, i32x msg);
extern func szx itoa(i32x v);
extern func szx ftoa(f32x v);
)";

// The prelude comes first, so line numbers in a compile error count from its start and not from
// the body.
std::string Source(const std::string &_roBody) { return std::string(s_szPrelude) + _roBody; }

// The host side: records what it receives and answers through the client that sent it.
const char *const s_szHost = R"(
var i32x g_server;
var i32x g_sender;
var szx g_log;
export func i32x Listen(i32x port, i32x receiver) { g_server = NetServer_Create(port, receiver); return g_server; }
export func i32x Local(i32x port, i32x receiver) { g_server = LocalServer_Create(port, receiver); return g_server; }
export func szx Log() { return g_log; }
export func i32x Sender() { return g_sender; }
export func i32x Current() { return GetCurrentClient(); }
export func szx Where() { return GetCurrentIP() + ":" + itoa(GetCurrentPort()); }
export func void Connect(i32x client) { g_log = g_log + "connect;"; }
export func void Disconnect(i32x client) { g_log = g_log + "disconnect;"; }
export func void Hello(szx text, i32x n, f32x f) {
    var i32x m;
    g_sender = GetCurrentClient();
    g_log = g_log + "hello " + text + " " + itoa(n) + " " + ftoa(f) + " at " + GetCurrentIP() + itoa(GetCurrentPort()) + ";";
    m = Message_Constructor();
    Message_szAdd(m, "Reply");
    Message_iAdd(m, n + 1);
    Message_szAdd(m, text + "!");
    Net_SendMessage(g_sender, m);
    Message_Destructor(m);
}
export func szx Port() { return itoa(NetServer_GetPort(g_server)); }
export func i32x Destroy() { return NetServer_Destroy(g_server); }
)";

// The joining side.
const char *const s_szGuest = R"(
var i32x g_client;
var szx g_log;
export func i32x Join(szx address, i32x port, i32x receiver) { g_client = NetClient_Create(address, port, receiver); return g_client; }
export func i32x JoinLocal(i32x port, i32x receiver) { g_client = LocalClient_Create(port, receiver); return g_client; }
export func i32x Say(szx text, i32x n, f32x f) { return NetClient_Send(g_client, "Hello", text, n, f); }
export func szx Log() { return g_log; }
export func szx Peer() { return NetClient_GetDistantIP(g_client) + ":" + itoa(NetClient_GetDistantPort(g_client)); }
export func i32x Leave() { return NetClient_Disconnect(g_client); }
export func i32x Component() { return NetClient_GetComponent(g_client); }
export func void Route(i32x receiver) { NetClient_SetComponent(g_client, receiver); }
export func void Connect(i32x client) { g_log = g_log + "connect;"; }
export func void Disconnect(i32x client) { g_log = g_log + "disconnect;"; }
export func void Reply(i32x n, szx text) { g_log = g_log + "reply " + itoa(n) + " " + text + ";"; }
)";

// Gives each test its own manager, which the scripts of that test share. Host and guest therefore
// live in one process, and one update call drives both ends of a connection.
class NetLib : public testing::Test
{
protected:
    // Runs after the test body, when the scripts and receivers local to it are already destroyed,
    // and removes the components that the scripts left behind.
    void TearDown() override { NetDeleteComponents(m_oManager); }

    // Declared before the manager, so it is built first and destroyed last and still exists while
    // the manager is torn down.
    VmLogCapture m_oCapture;
    // The argument is a non-null pointer with no object behind it; the tests hold as long as
    // nobody follows it.
    Net_CManager m_oManager{reinterpret_cast<void *>(1)};
};
} // namespace

TEST_F(NetLib, EveryNameIsBoundAndTheUdpDestructorsShareOneNative)
{
    // The list is written out by hand, so a function added to the library has to be added here to
    // be covered. Each name is declared below without parameters and with an i32x result, whatever
    // its real signature, which shows that binding goes by name.
    static const char *const s_a_szNames[] = {
        "LocalServer_Create", "LocalClient_Create", "NetServer_Create", "NetServer_Destroy",
        "NetClient_Create", "NetClient_Disconnect", "NetClient_GetComponent", "NetClient_SetComponent",
        "NetClient_Send", "NetClient_GetDistantIP", "NetClient_GetDistantPort", "NetClient_SendFile",
        "NetServer_GetPort", "NetUDPServer_Constructor", "NetUDPServer_Destructor", "NetUDPClient_Constructor",
        "NetUDPClient_Destructor", "GetHostName", "GetCurrentClient", "GetCurrentPort",
        "GetCurrentIP", "Message_Constructor", "Message_Destructor", "Message_Reset",
        "Message_iAdd", "Message_fAdd", "Message_szAdd", "Net_SendMessage"};
    std::string oSource;
    for (const char *szName : s_a_szNames)
        oSource += std::string("extern func i32x ") + szName + "();\n";
    // One name the library does not know stays unbound.
    oSource += "extern func i32x NetClient_send();\nexport func i32x f() { return 0; }\n";
    // The sizes have to be set before the compile call that works within them.
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    ASSERT_TRUE(oParser.m_fn_bCompileText("names.cnd", oSource.data(), oSource.size())) << oParser.m_fn_szGetLastError();
    // Created after the compilation, because it binds its natives to the external functions that
    // the compiled source declares.
    Net_CLibrary oLibrary(&oParser, &m_oManager);
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    for (const char *szName : s_a_szNames)
    {
        i32x iIndex = poMemory->m_fn_iFindExternalFunction(szName);
        // The index is used on the next lines to fetch the function, so a name that is not found
        // has to end the test here.
        ASSERT_GE(iIndex, 0) << szName;
        EXPECT_NE(poMemory->m_fn_poGetExternalFunction(iIndex)->m_fn_GetCallback(), nullptr) << szName;
        // The owner ties the native to this library object, and with it to this manager, when
        // several scripts each have a library.
        EXPECT_EQ(poMemory->m_fn_poGetExternalFunction(iIndex)->m_fn_pGetOwner(), &oLibrary) << szName;
    }
    // Does not check the index, so it may be called just with names declared in the source above.
    auto Callback = [&](const char *_szName) {
        return poMemory->m_fn_poGetExternalFunction(poMemory->m_fn_iFindExternalFunction(_szName))->m_fn_GetCallback();
    };
    EXPECT_EQ(Callback("NetUDPServer_Destructor"), Callback("NetUDPClient_Destructor"));
    // Differs from NetClient_Send in the case of one letter, so the lookup has to be
    // case-sensitive for this to stay null.
    EXPECT_EQ(Callback("NetClient_send"), nullptr);
}

TEST_F(NetLib, InProcessHostAndGuestExchangeMessagesAndTheHostAnswersTheSender)
{
    CNetScript oHost(Source(s_szHost), &m_oManager);
    CNetScript oGuest(Source(s_szGuest), &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled) << oHost.m_oError;
    ASSERT_TRUE(oGuest.m_bCompiled) << oGuest.m_oError;

    // The host must exist before the guest joins, and both have to give the same number, here
    // 4100, to meet.
    Net_CArgument oServer = oHost.Call("Local", {NetInt(4100), oHost.Receiver()});
    // The handle comes back with the dynamic type and not as a plain integer, so the type is
    // checked apart from the value.
    EXPECT_EQ(oServer.GetType(), Net_CArgument::dynamict);
    EXPECT_NE(oServer.m_i32Value, 0);
    Net_CArgument oClient = oGuest.Call("JoinLocal", {NetInt(4100), oGuest.Receiver()});
    EXPECT_EQ(oClient.GetType(), Net_CArgument::dynamict);
    ASSERT_NE(oClient.m_i32Value, 0);
    // No update has run yet: the guest's "Connect" handler is called from within the join itself.
    EXPECT_EQ(oGuest.CallText("Log"), "connect;");

    // A successful send returns the handle of the client it went through.
    EXPECT_EQ(oGuest.CallInt("Say", {NetString("abc"), NetInt(5), NetFloat(2.5f)}), oClient.m_i32Value);
    m_oManager.m_fn_vUpdate();
    m_oManager.m_fn_vUpdate();
    // The float 2.5 is printed by ftoa with five decimals. An in-process sender has an empty
    // address and port 0, which is why the text ends in "at 0".
    EXPECT_EQ(oHost.CallText("Log"), "connect;hello abc 5 2.50000 at 0;");
    ui32x uiSender = (ui32x)oHost.CallInt("Sender");
    // The host hears the guest through its own end of the connection.
    EXPECT_NE(uiSender, 0u);
    // Each end of the connection has its own handle, so the host's sender must differ from the
    // handle the guest holds.
    EXPECT_NE(uiSender, (ui32x)oClient.m_i32Value);
    EXPECT_EQ(oHost.CallInt("Current"), (i32x)uiSender) << "outside a handler: the last client that delivered";
    // Outside a datagram handler the address is empty and the port 0, leaving the bare colon and
    // the zero.
    EXPECT_EQ(oHost.CallText("Where"), ":0");
    EXPECT_EQ(oHost.CallText("Port"), "4100");
    m_oManager.m_fn_vUpdate();
    m_oManager.m_fn_vUpdate();
    // The host's handler answers with n + 1 and the text plus "!", so 5 and "abc" come back as 6
    // and "abc!".
    EXPECT_EQ(oGuest.CallText("Log"), "connect;reply 6 abc!;");
    EXPECT_EQ(oGuest.CallInt("Leave"), 0);
    // The guest's "Disconnect" handler has run inside the Leave call, again without an update.
    EXPECT_EQ(oGuest.CallText("Log"), "connect;reply 6 abc!;disconnect;");
    // The handler creates one message for each answer and destroys it after sending, so none may
    // remain.
    EXPECT_EQ(oHost.m_poNet->m_fn_uiGetLiveMessageCount(), 0u);
}

TEST_F(NetLib, MessagesFollowTheReceiverSetLastAndADestroyedReceiverGetsNothing)
{
    CNetScript oHost(Source(s_szHost), &m_oManager);
    CNetScript oGuest(Source(s_szGuest), &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
    oHost.Call("Local", {NetInt(4300), oHost.Receiver()});
    oGuest.Call("JoinLocal", {NetInt(4300), oGuest.Receiver()});
    // The receiver given at the join is the connection's component until Route replaces it.
    EXPECT_EQ(oGuest.CallInt("Component"), oGuest.Receiver().m_i32Value);
    {
        // A second receiver on the same script: both run the same functions and share g_log, so
        // only the per-receiver counts can tell which of them got the reply. It is destroyed at
        // the end of this block.
        CScriptReceiver oOther(oGuest.m_poParser.get());
        oGuest.Call("Route", {NetInt((i32x)oOther.m_uiHandle)});
        EXPECT_EQ(oGuest.CallInt("Component"), (i32x)oOther.m_uiHandle);
        oGuest.Call("Say", {NetString("a"), NetInt(1), NetFloat(1.0f)});
        // Two updates bring the guest's message to the host and two more bring the answer back, as
        // in the exchange test above.
        for (i32x i = 0; i < 4; ++i)
            m_oManager.m_fn_vUpdate();
        EXPECT_EQ(oOther.m_fn_iCount("Reply"), 1);
        EXPECT_EQ(oGuest.m_poReceiver->m_fn_iCount("Reply"), 0);
    }
    // The receiver is gone while the connection still names it: the reply is dropped.
    oGuest.Call("Say", {NetString("b"), NetInt(2), NetFloat(1.0f)});
    for (i32x i = 0; i < 4; ++i)
        m_oManager.m_fn_vUpdate();
    // The host hears both messages, because the missing receiver affects what the guest gets and
    // not what it sends.
    EXPECT_EQ(oHost.CallText("Log"), "connect;hello a 1 1.00000 at 0;hello b 2 1.00000 at 0;");
    EXPECT_EQ(oGuest.m_poReceiver->m_fn_iCount("Reply"), 0);
    // Shows the reply to "a" (1 + 1 and "a!") and none to "b": the connection does not fall back
    // to the receiver it had first.
    EXPECT_EQ(oGuest.CallText("Log"), "connect;reply 2 a!;");
}

TEST_F(NetLib, TcpGuestJoinsAHostOnLoopbackAndLearnsItsAddress)
{
    CNetScript oHost(Source(s_szHost), &m_oManager);
    CNetScript oGuest(Source(s_szGuest), &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
    ui32x uiPort = 0;
    // A candidate port may already be taken by another process. Listen then returns 0, uiPort
    // stays 0 and the next candidate is tried, at most 20 times.
    for (i32x iTry = 0; iTry < 20 && !uiPort; ++iTry)
    {
        ui32x uiCandidate = NetTestPort();
        if (oHost.CallInt("Listen", {NetInt((i32x)uiCandidate), oHost.Receiver()}) != 0)
            uiPort = uiCandidate;
    }
    ASSERT_NE(uiPort, 0u);
    EXPECT_EQ(oHost.CallText("Port"), std::to_string(uiPort));
    // A second server on the same port cannot listen: a dynamic 0.
    CNetScript oOther(Source(s_szHost), &m_oManager);
    // The first host still holds the port, so this attempt has to fail.
    Net_CArgument oRefused = oOther.Call("Listen", {NetInt((i32x)uiPort), oOther.Receiver()});
    EXPECT_EQ(oRefused.GetType(), Net_CArgument::dynamict);
    EXPECT_EQ(oRefused.m_i32Value, 0);

    ASSERT_NE(oGuest.CallInt("Join", {NetString("127.0.0.1"), NetInt((i32x)uiPort), oGuest.Receiver()}), 0);
    // Over TCP the number of updates needed is not fixed, so the test pumps until the log shows
    // the event and does not count updates.
    ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oGuest.CallText("Log") == "connect;"; }));
    EXPECT_EQ(oGuest.CallText("Peer"), "127.0.0.1:" + std::to_string(uiPort));
    oGuest.CallInt("Say", {NetString("tcp"), NetInt(41), NetFloat(0.5f)});
    // The reply can exist only after the host has handled "Hello", so once it is here the host's
    // log can be checked without further waiting.
    ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oGuest.CallText("Log") == "connect;reply 42 tcp!;"; }))
        << oHost.CallText("Log") << " / " << oGuest.CallText("Log");
    // Ends in "at 0" even though a real socket is used: the current address and port stay empty
    // and 0 for a TCP message and are filled for datagrams.
    EXPECT_EQ(oHost.CallText("Log"), "connect;hello tcp 41 0.50000 at 0;");

    // The script keeps the old handle in g_server, so the next two calls use a stale value:
    // destroying again gives 0 and so does asking for the port.
    EXPECT_EQ(oHost.CallInt("Destroy"), 1);
    EXPECT_EQ(oHost.CallInt("Destroy"), 0) << "a destroyed server names nothing";
    EXPECT_EQ(oHost.CallText("Port"), "0");
}

TEST_F(NetLib, AJoinThatCannotConnectGivesADynamicZero)
{
    CNetScript oGuest(Source(s_szGuest), &m_oManager);
    ASSERT_TRUE(oGuest.m_bCompiled) << oGuest.m_oError;
    // The top-level domain "invalid" is reserved and never resolves, so the join fails whatever
    // network the machine is on.
    Net_CArgument oClient = oGuest.Call("Join", {NetString("no.such.host.invalid"), NetInt(1), oGuest.Receiver()});
    // A failed join has the same type as a successful one, and a script can tell them apart by the
    // value alone.
    EXPECT_EQ(oClient.GetType(), Net_CArgument::dynamict);
    EXPECT_EQ(oClient.m_i32Value, 0);
    // An in-process join without a server is closed but still returned.
    Net_CArgument oLocal = oGuest.Call("JoinLocal", {NetInt(4999), oGuest.Receiver()});
    EXPECT_NE(oLocal.m_i32Value, 0);
    // A connection without a server still answers questions about its peer, with a marker text in
    // place of an address and port 0.
    EXPECT_EQ(oGuest.CallText("Peer"), "*Local*:0");
}

TEST_F(NetLib, UdpDatagramsReachTheReceiverWithTheirSenderOnlyWhileHandled)
{
    CNetScript oScript(Source(R"(
var i32x g_server;
var i32x g_sender;
var szx g_log;
export func i32x Bind(i32x port, i32x receiver) { g_server = NetUDPServer_Constructor(port, receiver); return g_server; }
export func i32x Aim(i32x port) { g_sender = NetUDPClient_Constructor("127.0.0.1", port); return g_sender; }
export func i32x Send(szx text) { return NetClient_Send(g_sender, "Ping", text, 3, 1.5); }
export func void Ping(szx text, i32x n, f32x f) { g_log = g_log + text + "@" + GetCurrentIP() + ":" + itoa(GetCurrentPort() != 0) + ";"; }
export func szx Log() { return g_log; }
export func szx Where() { return GetCurrentIP() + ":" + itoa(GetCurrentPort()); }
export func void Close() { NetUDPClient_Destructor(g_sender); NetUDPServer_Destructor(g_server); }
)"),
                       &m_oManager);
    ASSERT_TRUE(oScript.m_bCompiled) << oScript.m_oError;
    // Server and sender use the same port on the loopback address, so the script receives its own
    // datagrams.
    ui32x uiPort = NetTestPort();
    Net_CArgument oServer = oScript.Call("Bind", {NetInt((i32x)uiPort), oScript.Receiver()});
    EXPECT_EQ(oServer.GetType(), Net_CArgument::dynamict);
    Net_CArgument oSender = oScript.Call("Aim", {NetInt((i32x)uiPort)});
    EXPECT_EQ(oSender.GetType(), Net_CArgument::i32t) << "the UDP sender comes back as an int";
    // As with a connected client, a successful send returns the handle it was given.
    EXPECT_EQ(oScript.CallInt("Send", {NetString("one")}), oSender.m_i32Value);
    // The sender's port is chosen by the system and cannot be predicted, so the handler logs
    // whether it is non-zero, which gives the 1 after the colon.
    ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oScript.CallText("Log") == "one@127.0.0.1:1;"; }))
        << oScript.CallText("Log");
    // The address and port are cleared once the handler returns, unlike the current client, which
    // keeps the last one that delivered.
    EXPECT_EQ(oScript.CallText("Where"), ":0");
    oScript.Call("Close");
    // g_sender still holds the handle of the destroyed sender, so this call exercises a stale
    // value and not zero.
    EXPECT_EQ(oScript.CallInt("Send", {NetString("two")}), 0) << "a destroyed sender sends nothing";
    m_oManager.m_fn_vUpdate();
    // Both handles must no longer resolve, which shows that the components themselves are gone and
    // not just closed.
    EXPECT_EQ(Handle_fn_pGet((ui32x)oServer.m_i32Value, Handle_eKind_NetComponent), nullptr);
    EXPECT_EQ(Handle_fn_pGet((ui32x)oSender.m_i32Value, Handle_eKind_NetComponent), nullptr);
}

TEST_F(NetLib, ValuesThatNameNoComponentOrMessageGiveNeutralResults)
{
    CNetScript oScript(Source(R"(
export func szx Probe(i32x h) {
    var i32x m;
    Message_iAdd(h, 1);
    Message_Reset(h);
    Message_Destructor(h);
    Net_SendMessage(h, h);
    NetClient_SendFile(h, "x", "y");
    NetClient_SetComponent(h, h);
    NetUDPServer_Destructor(h);
    return itoa(NetClient_GetDistantPort(h)) + "|" + NetClient_GetDistantIP(h) + "|" + itoa(NetServer_Destroy(h))
        + "|" + itoa(NetServer_GetPort(h)) + "|" + itoa(NetClient_Send(h, "x", "y", 1, 1.0))
        + "|" + itoa(NetClient_GetComponent(h)) + "|" + itoa(NetClient_Disconnect(h));
}
export func i32x NewMessage() { return Message_Constructor(); }
)"),
                       &m_oManager);
    ASSERT_TRUE(oScript.m_bCompiled) << oScript.m_oError;
    i32x iObject = 0;
    // A live handle of a different kind, pointing at a local integer. A function that ignored the
    // kind would treat that integer as a component or a message.
    ui32x uiForeign = Handle_fn_uiCreate(&iObject, Handle_eKind_Test);
    ui32x uiMessage = (ui32x)oScript.CallInt("NewMessage");
    // Resolving the value with the message kind proves that the script got a real message handle
    // before the probes use it.
    Net_CMessage *poMessage = Handle_fn_poGet<Net_CMessage>(uiMessage, Handle_eKind_NetMessage);
    ASSERT_NE(poMessage, nullptr);
    // A message is no component: passed as one it is neither sent nor destroyed by the
    // component functions, and survives (only Message_Destructor frees it).
    struct SCase
    {
        const char *m_szWhat;
        ui32x m_uiValue;
    };
    const SCase a_oCases[] = {{"zero", 0}, {"foreign handle", uiForeign}, {"random value", 0x7654321}};
    for (const SCase &roCase : a_oCases)
        EXPECT_EQ(oScript.CallText("Probe", {NetInt((i32x)roCase.m_uiValue)}), "-1||0|0|0|0|0") << roCase.m_szWhat;
    // None of the calls wrote through the foreign handle.
    EXPECT_EQ(iObject, 0);
    // Released by hand because the test created it; otherwise the handle would go on naming a
    // local variable that is about to disappear.
    Handle_fn_bRelease(uiForeign);
    // The three probes above were given other values, so the message made by NewMessage has to be
    // still alive.
    EXPECT_EQ(oScript.m_poNet->m_fn_uiGetLiveMessageCount(), 1u);
    // Here Message_Destructor accepts the handle and frees the message early in Probe, so the
    // component functions after it already see a stale value and give the same neutral results.
    EXPECT_EQ(oScript.CallText("Probe", {NetInt((i32x)uiMessage)}), "-1||0|0|0|0|0");
    EXPECT_EQ(oScript.m_poNet->m_fn_uiGetLiveMessageCount(), 0u) << "Message_Destructor freed it";
    EXPECT_EQ(oScript.CallText("Probe", {NetInt((i32x)uiMessage)}), "-1||0|0|0|0|0") << "a freed message is stale";
}

TEST_F(NetLib, MessagesKeepAtMost31ArgumentsAndResetEmptiesThem)
{
    CNetScript oHost(Source(s_szHost), &m_oManager);
    CNetScript oGuest(Source(R"(
var i32x g_client;
export func i32x JoinLocal(i32x port, i32x receiver) { g_client = LocalClient_Create(port, receiver); return g_client; }
export func void SendMany(i32x count) {
    var i32x m; var i32x i = 0;
    m = Message_Constructor();
    Message_szAdd(m, "Discarded");
    Message_Reset(m);
    Message_szAdd(m, "Many");
    while (i < count) { Message_iAdd(m, i); i = i + 1; }
    Net_SendMessage(g_client, m);
    Message_Destructor(m);
}
)"),
                      &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
    oHost.Call("Local", {NetInt(4200), oHost.Receiver()});
    oGuest.Call("JoinLocal", {NetInt(4200), oGuest.Receiver()});
    // The handle has to resolve to the very object the test holds, since the counts read from it
    // below must be those of the receiver that the connection uses.
    Net_CReceiver *poReceiver = Handle_fn_poGet<Net_CReceiver>(oHost.m_poReceiver->m_uiHandle, Handle_eKind_NetReceiver);
    ASSERT_EQ(poReceiver, oHost.m_poReceiver.get());
    // The report counter keeps running across the process, so the test compares it with the value
    // before the send and not with zero.
    ui32x uiReports = fn_uiAssertGetReportCount();
    // SendMany first adds "Discarded" and resets the message, then adds the name "Many" and 40
    // integers, more than a message keeps.
    oGuest.Call("SendMany", {NetInt(40)});
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports) << "the refused appends are reported";
    m_oManager.m_fn_vUpdate();
    m_oManager.m_fn_vUpdate();
    // After the reset the next text becomes the name again; had the old name survived, this count
    // would be 1.
    EXPECT_EQ(oHost.m_poReceiver->m_fn_iCount("Discarded"), 0);
    // The host script has no function called Many, so the evidence comes from the receiver's own
    // record and not from the script's log. A failed count stops the test before back() is used.
    ASSERT_EQ(oHost.m_poReceiver->m_fn_iCount("Many"), 1);
    // Although 40 integers were appended, 31 arguments arrive: the surplus is dropped and the
    // message is still delivered.
    EXPECT_EQ(oHost.m_poReceiver->m_auiArgCounts.back(), 31u);
    EXPECT_EQ(oGuest.m_poNet->m_fn_uiGetLiveMessageCount(), 0u);
}

TEST_F(NetLib, HostNameIsReadableText)
{
    CNetScript oScript(Source("export func szx Name() { return GetHostName(); }\n"), &m_oManager);
    ASSERT_TRUE(oScript.m_bCompiled) << oScript.m_oError;
    std::string oName = oScript.CallText("Name");
    // The name differs from machine to machine, so just its presence and its length are checked.
    EXPECT_FALSE(oName.empty());
    EXPECT_LE(oName.size(), 79u);
}

TEST_F(NetLib, AScriptMayDestroyTheServerWhoseEventItIsHandling)
{
    CNetScript oHost(Source(R"(
var i32x g_tcp; var i32x g_udp; var szx g_log;
export func i32x Listen(i32x port, i32x receiver) { g_tcp = NetServer_Create(port, receiver); return g_tcp; }
export func i32x Bind(i32x port, i32x receiver) { g_udp = NetUDPServer_Constructor(port, receiver); return g_udp; }
export func void Connect(i32x client) { g_log = g_log + "connect " + itoa(NetServer_Destroy(g_tcp)) + itoa(NetServer_Destroy(g_tcp)) + ";"; }
export func void Ping(szx text, i32x n, f32x f) { NetUDPServer_Destructor(g_udp); NetUDPServer_Destructor(g_udp); g_log = g_log + "ping;"; }
export func szx Log() { return g_log; }
)"),
                     &m_oManager);
    // The joining script with one more function. Its Ping creates a UDP sender and never destroys
    // it, which leaves that component to TearDown.
    CNetScript oGuest(Source(s_szGuest + std::string(R"(
export func i32x Ping(i32x port) { var i32x s; s = NetUDPClient_Constructor("127.0.0.1", port); return NetClient_Send(s, "Ping", "x", 1, 1.0); }
)")),
                      &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
    ui32x uiPort = 0;
    for (i32x iTry = 0; iTry < 20 && !uiPort; ++iTry)
    {
        ui32x uiCandidate = NetTestPort();
        if (oHost.CallInt("Listen", {NetInt((i32x)uiCandidate), oHost.Receiver()}) != 0)
            uiPort = uiCandidate;
    }
    ASSERT_NE(uiPort, 0u);
    // TCP and UDP ports are separate, so the datagram server can take the same number that the TCP
    // server listens on.
    ASSERT_NE(oHost.CallInt("Bind", {NetInt((i32x)uiPort), oHost.Receiver()}), 0);
    ASSERT_NE(oGuest.CallInt("Join", {NetString("127.0.0.1"), NetInt((i32x)uiPort), oGuest.Receiver()}), 0);
    // The handler destroys the server twice in one expression: the first call gives 1 and the
    // second 0, hence "10". The log entry also shows that the handler ran on to its end after its
    // server was gone.
    ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oHost.CallText("Log") == "connect 10;"; })) << oHost.CallText("Log");
    EXPECT_NE(oGuest.CallInt("Ping", {NetInt((i32x)uiPort)}), 0);
    // "ping;" is appended after both destructor calls, so the second one on the stale handle had
    // no effect and the handler went on.
    ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oHost.CallText("Log") == "connect 10;ping;"; })) << oHost.CallText("Log");
    m_oManager.m_fn_vUpdate();
    // Both servers are gone and the port can be listened on again.
    EXPECT_NE(oHost.CallInt("Listen", {NetInt((i32x)uiPort), oHost.Receiver()}), 0);
}

TEST_F(NetLib, TheSendStatementOfScriptsTravelsThroughNetClientSend)
{
    CNetScript oHost(Source(s_szHost), &m_oManager);
    // Does not use the prelude, because NetClient_Send has to be declared here with a Net_Client
    // and a variable argument list. The statement c << Hello(...) is carried out through that
    // function, with the message name as its second argument.
    CNetScript oGuest(R"(
class Net_Client;
message Hello(szx text, i32x n, f32x f);
extern func i32x NetClient_Send(Net_Client c, szx name, ..);
extern func i32x LocalClient_Create(i32x port, i32x receiver);
export func i32x JoinLocal(i32x port, i32x receiver) { return LocalClient_Create(port, receiver); }
export func void Greet(Net_Client c) { c << Hello("sent", 8, 0.25); }
)",
                      &m_oManager);
    ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
    oHost.Call("Local", {NetInt(4500), oHost.Receiver()});
    Net_CArgument oClient = oGuest.Call("JoinLocal", {NetInt(4500), oGuest.Receiver()});
    ASSERT_NE(oClient.m_i32Value, 0);
    // Passes the returned argument on as it is, dynamic type included, where the script expects a
    // Net_Client.
    oGuest.Call("Greet", {oClient});
    m_oManager.m_fn_vUpdate();
    m_oManager.m_fn_vUpdate();
    // The host cannot tell this message from one sent by calling NetClient_Send directly: same
    // name, same three arguments, with 0.25 printed as 0.25000.
    EXPECT_EQ(oHost.CallText("Log"), "connect;hello sent 8 0.25000 at 0;");
}

TEST_F(NetLib, AHostMayDisconnectTheSenderInsideItsHandlerWithMoreMessagesQueued)
{
    // The handler closes the connection it is being called from: "Disconnect" comes at once,
    // exactly once, and the rest of the bytes already read are handled without touching the
    // closed connection (the sanitizers watch the buffers).
    const char *const szKicker = R"(
var i32x g_server; var szx g_log;
export func i32x Listen(i32x port, i32x receiver) { g_server = NetServer_Create(port, receiver); return g_server; }
export func i32x Local(i32x port, i32x receiver) { g_server = LocalServer_Create(port, receiver); return g_server; }
export func void Connect(i32x client) { g_log = g_log + "connect;"; }
export func void Disconnect(i32x client) { g_log = g_log + "disconnect;"; }
export func void Hello(szx text, i32x n, f32x f) {
    g_log = g_log + "hello " + text + ";";
    NetClient_Disconnect(GetCurrentClient());
    g_log = g_log + itoa(NetClient_Send(GetCurrentClient(), "Late", "x", 1, 1.0) != 0) + ";";
}
export func szx Log() { return g_log; }
)";
    // Both transports run the same script and have to produce the same logs.
    for (bool bLocal : {true, false})
    {
        SCOPED_TRACE(bLocal ? "in-process" : "tcp");
        CNetScript oHost(Source(szKicker), &m_oManager);
        CNetScript oGuest(Source(s_szGuest), &m_oManager);
        ASSERT_TRUE(oHost.m_bCompiled && oGuest.m_bCompiled) << oHost.m_oError << oGuest.m_oError;
        if (bLocal)
        {
            ASSERT_NE(oHost.CallInt("Local", {NetInt(4700), oHost.Receiver()}), 0);
            ASSERT_NE(oGuest.CallInt("JoinLocal", {NetInt(4700), oGuest.Receiver()}), 0);
        }
        else
        {
            ui32x uiPort = 0;
            for (i32x iTry = 0; iTry < 20 && !uiPort; ++iTry)
            {
                ui32x uiCandidate = NetTestPort();
                if (oHost.CallInt("Listen", {NetInt((i32x)uiCandidate), oHost.Receiver()}) != 0)
                    uiPort = uiCandidate;
            }
            ASSERT_NE(uiPort, 0u);
            ASSERT_NE(oGuest.CallInt("Join", {NetString("127.0.0.1"), NetInt((i32x)uiPort), oGuest.Receiver()}), 0);
            // Waits until the host has accepted the connection, so that the three messages below
            // go to an established one.
            ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oHost.CallText("Log") == "connect;"; }));
        }
        // All three are sent before the next update, so "b" and "c" are already under way when the
        // handler for "a" closes the connection.
        for (const char *szText : {"a", "b", "c"})
            oGuest.Call("Say", {NetString(szText), NetInt(1), NetFloat(1.0f)});
        // The closing starts at the host, and the guest has to learn of it through its own
        // "Disconnect" event.
        ASSERT_TRUE(NetPumpUntil(m_oManager, [&] { return oGuest.CallText("Log").find("disconnect;") != std::string::npos; }))
            << oHost.CallText("Log") << " / " << oGuest.CallText("Log");
        // Gives leftover messages and a possible second "Disconnect" time to show up before the
        // logs are read.
        for (i32x i = 0; i < 4; ++i)
            m_oManager.m_fn_vUpdate();
        std::string oLog = oHost.CallText("Log");
        // rfind with position 0 tests for a prefix. "disconnect;" stands before "1;", so the event
        // ran inside the NetClient_Disconnect call, and the 1 says that sending through the closed
        // client still returned a non-zero value. The rest of the log is left open, since "b" and
        // "c" may or may not be handled.
        EXPECT_EQ(oLog.rfind("connect;hello a;disconnect;1;", 0), 0u) << oLog;
        // The first and the last occurrence are the same one, so the event came exactly once.
        EXPECT_EQ(oLog.find("disconnect;"), oLog.rfind("disconnect;")) << oLog;
        EXPECT_EQ(oGuest.CallText("Log"), "connect;disconnect;");
        // TearDown runs once after both rounds, so the components of this round are removed here,
        // while its scripts still exist, and the next round starts with none left over.
        NetDeleteComponents(m_oManager);
    }
}
