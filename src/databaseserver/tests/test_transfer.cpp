// Database transfer and synchronisation between a host and its clients over in-process and
// loopback TCP connections, and the refusal of damaged or foreign received blocks.
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "data/ChunkFile.h"
#include "databaseserver/DBS_Column.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/DBS_Transfer.h"
#include "net/Net_Client.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Socket.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// ---------------------------------------------------------------- small databases

struct SColumn
{
    // The text is not owned; the tests pass string literals.
    const char *m_szName;
    EDATATYPE m_eType;
};

// The position of a column in the list also becomes its id, so the tables of these tests have
// column ids counting from 0.
void fn_vDefineTable(DBS_CDatabaseData &_roDatabase, i32x _iIndex, const char *_szName, i32x _iId,
                     std::vector<SColumn> _oColumns)
{
    std::vector<DBS_SColumnDefinition> aoDefinitions;
    for (size_t c = 0; c < _oColumns.size(); c++)
        aoDefinitions.push_back({_oColumns[c].m_szName, _oColumns[c].m_eType, i32x(c)});
    _roDatabase.DefineTable(_iIndex, _szName, _iId, aoDefinitions.data(), i32x(aoDefinitions.size()));
}

// Teams 1..3 (name, points, float-list times, a local column) and riders 1..4 (name, team,
// weight, int-list results). _bExtra adds a column and a table that other schemas lack.
std::unique_ptr<DBS_CDatabaseData> fn_poMakeWorld(bool _bExtra = false)
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("DATABASE_SERVER");
    // The count must agree with the tables defined below, which are two, or three with the extra
    // one.
    poDatabase->AllocateTables(_bExtra ? 3 : 2);
    poDatabase->SetNumOriginalTables(0x30);
    std::vector<SColumn> oTeam = {{"IDteam", EDATATYPE_Int},
                                  {"gene_sz_name", EDATATYPE_String},
                                  {"gene_i_points", EDATATYPE_Int},
                                  {"gene_fl_times", EDATATYPE_ListFloat},
                                  {"local_selected", EDATATYPE_Int}};
    // The extra column goes last, so the other team columns keep their positions and the filling
    // code below works for both forms.
    if (_bExtra)
        oTeam.push_back({"gene_i_bonus", EDATATYPE_Int});
    fn_vDefineTable(*poDatabase, 0, "DYN_team", 0x2D, oTeam);
    fn_vDefineTable(*poDatabase, 1, "DYN_cyclist", 0x11,
                    {{"IDcyclist", EDATATYPE_Int},
                     {"gene_sz_name", EDATATYPE_String},
                     {"fkIDteam", EDATATYPE_Int},
                     {"gene_f_weight", EDATATYPE_Float},
                     {"gene_il_results", EDATATYPE_ListInt}});
    if (_bExtra)
        fn_vDefineTable(*poDatabase, 2, "DYN_extra", 0x2E, {{"IDextra", EDATATYPE_Int}, {"gene_i_value", EDATATYPE_Int}});
    DBS_CTableData *poTeams = poDatabase->GetTableData(0);
    const char *a_szTeams[] = {"Alpha", "Beta", "Gamma"};
    for (i32x t = 0; t < 3; t++)
    {
        // Key 0 lets the table choose, so the teams get keys 1 to 3, and the riders below get 1 to
        // 4. The tests name rows by these keys.
        i32x iRow = poTeams->AddRow(EROW_Index, 0);
        poTeams->GetColumn(1)->SetString(iRow, a_szTeams[t], true);
        poTeams->GetColumn(2)->SetInt(iRow, 100 * (t + 1), true);
        // Team 1 has an empty list, team 2 has 0.5 and team 3 has 0.5 and 1.5, so empty and filled
        // lists both travel.
        poTeams->GetColumn(3)->SetListSize(iRow, t, true);
        for (i32x j = 0; j < t; j++)
            poTeams->GetColumn(3)->SetListFloat(iRow, j, 0.5f + f32x(j), true);
        // The same 7 in every row is the known start value against which the tests check that a
        // local edit stays on its machine.
        poTeams->GetColumn(4)->SetInt(iRow, 7, true);
    }
    DBS_CTableData *poRiders = poDatabase->GetTableData(1);
    const char *a_szRiders[] = {"Anna", "Bert", "Carla", "Dirk"};
    for (i32x r = 0; r < 4; r++)
    {
        i32x iRow = poRiders->AddRow(EROW_Index, 0);
        poRiders->GetColumn(1)->SetString(iRow, a_szRiders[r], true);
        // Riders 1 to 4 belong to the teams 1, 2, 3 and 1.
        poRiders->GetColumn(2)->SetInt(iRow, 1 + r % 3, true);
        poRiders->GetColumn(3)->SetFloat(iRow, 60.0f + f32x(r), true);
        poRiders->GetColumn(4)->SetListSize(iRow, 2, true);
        poRiders->GetColumn(4)->SetListInt(iRow, 0, r, true);
        poRiders->GetColumn(4)->SetListInt(iRow, 1, -r, true);
    }
    if (_bExtra)
    {
        i32x iRow = poDatabase->GetTableData(2)->AddRow(EROW_Index, 0);
        poDatabase->GetTableData(2)->GetColumn(1)->SetInt(iRow, 5, true);
    }
    return poDatabase;
}

// Gives the cell for a table, key and column by name. An unknown table gives a cell that is bound
// to nothing, and an unknown key reads as neutral values.
DBS_CCell fn_oCell(DBS_CDatabaseData &_roDatabase, const char *_szTable, i32x _iKey, const char *_szColumn)
{
    DBS_CCell oCell;
    DBS_CTableData *poTable = _roDatabase.GetTableData(_roDatabase.GetTableIndex(_szTable));
    if (poTable)
        poTable->GetCellFromKey(poTable->GetColumnIndex(_szColumn, true), _iKey, oCell);
    return oCell;
}

i32x fn_iGet(DBS_CDatabaseData &_roDatabase, const char *_szTable, i32x _iKey, const char *_szColumn)
{
    return fn_oCell(_roDatabase, _szTable, _iKey, _szColumn).iGet();
}

// Every table, column and row as text, "local_" columns left out when asked (they differ
// between machines by design).
std::string fn_oDump(DBS_CDatabaseData &_roDatabase, bool _bWithLocal = true)
{
    std::string oText;
    char a_cNumber[32];
    for (i32x t = 0; t < _roDatabase.GetNumTables(); t++)
    {
        DBS_CTableData *poTable = _roDatabase.GetTableData(t);
        oText += std::string(poTable->GetName()) + ":";
        for (i32x r = 0; r < poTable->GetNumRows(); r++)
        {
            oText += "\n ";
            for (i32x c = 0; c < poTable->GetNumColumns(); c++)
            {
                const DBS_CColumn *poColumn = poTable->GetColumn(c);
                if (!_bWithLocal && poColumn->IsLocal())
                    continue;
                switch (poColumn->GetDataType())
                {
                case EDATATYPE_Int:
                    oText += std::to_string(poColumn->GetInt(r));
                    break;
                case EDATATYPE_Float:
                    std::snprintf(a_cNumber, sizeof(a_cNumber), "%g", f64x(poColumn->GetFloat(r)));
                    oText += a_cNumber;
                    break;
                case EDATATYPE_String:
                    oText += std::string("'") + poColumn->GetString(r) + "'";
                    break;
                case EDATATYPE_ListInt:
                case EDATATYPE_ListFloat:
                    oText += "(";
                    for (i32x j = 0; j < poColumn->GetListSize(r); j++)
                    {
                        if (poColumn->GetDataType() == EDATATYPE_ListInt)
                            oText += std::to_string(poColumn->GetListInt(r, j)) + ",";
                        else
                        {
                            std::snprintf(a_cNumber, sizeof(a_cNumber), "%g,", f64x(poColumn->GetListFloat(r, j)));
                            oText += a_cNumber;
                        }
                    }
                    oText += ")";
                    break;
                default:
                    oText += "?";
                }
                oText += " ";
            }
        }
        oText += "\n";
    }
    return oText;
}

// The bytes of an in-memory chunk file.
std::vector<ui8x> fn_oMemoryFile(const std::function<void(Chk_CSave &)> &_fnWrite, bool _bCompress)
{
    Chk_CSave oSave;
    oSave.vOpenFile("test.cdb", _bCompress, true);
    _fnWrite(oSave);
    // Compression works on the finished file, so it comes after the writing and before the buffer
    // and its size are read.
    if (_bCompress)
        oSave.vCompress();
    const ui8x *pData = static_cast<const ui8x *>(oSave.pGetMemoryBuffer());
    // The buffer belongs to oSave, so its bytes are copied out before the file is closed.
    std::vector<ui8x> oBytes(pData, pData + oSave.uiGetSize());
    oSave.vCloseFile();
    return oBytes;
}

// ---------------------------------------------------------------- machines on a network

// One machine: its database and the dispatch that the scripts do for database messages.
class CMachine : public Net_CReceiver, public Net_CLibraryLink
{
public:
    // A null database is enough for a machine that just takes connections or raw blocks. A data,
    // sync or delta message would dereference it.
    explicit CMachine(std::unique_ptr<DBS_CDatabaseData> _poDatabase) : m_poDatabase(std::move(_poDatabase)) {}

    // Records every database message as text and then applies it as its name says. It works on
    // m_poCurrent, which must already be the connection that the message came by, because the
    // block is fetched from there.
    i32x m_fn_iReceiveMessage(Net_CMessage &_roMessage) override
    {
        std::string oName = _roMessage.m_fn_szName();
        // A host collects its ends of the connections here, and m_fn_poJoin waits for this entry
        // to appear.
        if (oName == "Connect")
            m_oConnections.push_back(m_poCurrent);
        // Finding the text at position 0 means that the name begins with it. Other messages,
        // "Connect" among them, end here and are not recorded.
        if (oName.rfind("Database_", 0) != 0)
            return 1;
        // Two string arguments: the message name and the database name.
        bool bForm = _roMessage.Get_ArgCount() == 2 && _roMessage.Get_Arg(0).m_eType == szt &&
                     _roMessage.Get_Arg(1).m_eType == szt;
        // A malformed message is recorded with a '<', and so is a lacking block below. The play
        // function looks for that character at the end.
        m_oReceived.push_back(oName + " " + (bForm ? _roMessage.Get_Arg(1).m_fn_szPeekText() : "<malformed>"));
        // Every message with data finds its block already there on the same connection.
        bool bHasBlock = m_poCurrent && m_poCurrent->m_fn_iGetReceivedBlockSize() > 0;
        // The acknowledgement is the one database message that comes without a block.
        if (oName != DBS_MSG_UPDATEOK && !bHasBlock)
            m_oReceived.back() += " <no block>";
        if (bHasBlock && m_fnBlockSpy)
            m_fnBlockSpy(m_poCurrent->m_fn_poGetReceivedBlock(), m_poCurrent->m_fn_iGetReceivedBlockSize());
        if (oName == DBS_MSG_DATA)
        {
            // Receive has to come first. It makes the connection the source of the database, and
            // with a source BeginSynchronize starts a client instead of a server.
            m_bLoaded = DBS_CDatabaseTransfer::Receive(*m_poDatabase, m_poCurrent);
            m_poDatabase->BeginSynchronize();
        }
        else if (oName == DBS_MSG_SYNC)
            DBS_CDatabaseTransfer::ReceiveDiff(*m_poDatabase, m_poCurrent, 0);
        else if (oName == DBS_MSG_DELTA)
            DBS_CDatabaseTransfer::ReceiveDiff(*m_poDatabase, m_poCurrent, 1);
        return 1;
    }
    void m_fn_vSetCurrentClient(Net_CClient *_poClient) override { m_poCurrent = _poClient; }
    void m_fn_vSetCurrentSender(const char *, ui32x) override {}

    // Counts the entries that begin with the given name, adding each comparison as 0 or 1. The
    // database message names used here are not prefixes of one another, so they do not mix.
    i32x m_fn_iCount(const char *_szMessage) const
    {
        i32x iCount = 0;
        for (const std::string &roEntry : m_oReceived)
            iCount += roEntry.rfind(_szMessage, 0) == 0;
        return iCount;
    }

    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
    // Not owned. The network sets it through m_fn_vSetCurrentClient.
    Net_CClient *m_poCurrent = nullptr;
    std::vector<Net_CClient *> m_oConnections; // connections that announced themselves
    std::vector<std::string> m_oReceived;      // "<message> <database name>"
    // The result of the latest Receive. It keeps its value until the next data message.
    bool m_bLoaded = false;
    std::function<void(const ui8x *, i32x)> m_fnBlockSpy; // sees each block before it is used
};

// It has a name but no tables, so the first block received brings the schema as well as the rows.
std::unique_ptr<DBS_CDatabaseData> fn_poEmptyClientDatabase()
{
    auto poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    poDatabase->SetName("DATABASE_CLIENT");
    return poDatabase;
}

// A host and its clients around one network manager. Clients connect in-process or over
// loopback TCP; the host sends its database to each and registers it.
class CGame
{
public:
    explicit CGame(bool _bTcp) : m_oManager(_bTcp ? reinterpret_cast<void *>(1) : nullptr)
    {
        // The host must exist before the server, which is given pointers to it as receiver and as
        // link.
        m_poHost = std::make_unique<CMachine>(fn_poMakeWorld());
        if (_bTcp)
            m_poServer = fn_poListenTcp();
        else
        {
            m_poServer = new Net_CTCPLocalServer(&m_oManager, m_poHost.get(), m_poHost.get());
            m_poServer->m_fn_bListen(4500);
        }
    }
    ~CGame()
    {
        // The machines are still alive while this body runs, so the ends are asked to close here
        // and the updates below let the manager finish the closing. The machines are destroyed
        // after the body, and the manager after them.
        for (Net_CClient *poClient : m_oClientEnds)
            poClient->m_fn_vRequestClose();
        // This may be null when no TCP port was found, which delete accepts.
        delete m_poServer;
        for (i32x i = 0; i < 6; i++)
            m_oManager.m_fn_vUpdate();
    }

    Net_CTCPServer *fn_poListenTcp()
    {
        // A TCP client binds the server port + 1, so that one must be free too.
        for (i32x iTry = 0; iTry < 50; iTry++)
        {
            Net_CTCPServer *poServer = new Net_CTCPServer(&m_oManager, m_poHost.get(), m_poHost.get());
            // Port 0 lets the system choose. The highest port is turned down because the port
            // after it would not fit in 16 bits.
            if (poServer->m_fn_bListen(0) && poServer->m_fn_uiGetPort() < 65535)
            {
                i32x iProbe = Plat_fn_iSocketCreate(true);
                Plat_fn_iSocketSetReuseAddress(iProbe);
                // The probe tries the next port on the loopback address and lets it go again
                // below. It shows that the port was free at that moment and does not reserve it.
                bool bFree = Plat_fn_iSocketBind(iProbe, 0x7F000001, ui16x(poServer->m_fn_uiGetPort() + 1)) == 0;
                Plat_fn_iSocketClose(iProbe);
                if (bFree)
                    return poServer;
            }
            // The server is discarded along with its port, and the next try asks the system for
            // another one.
            delete poServer;
        }
        // After 50 tries there is no server, and the calling test has to check for null.
        return nullptr;
    }

    // Runs the network until the condition holds and returns false when the time is up. A
    // condition that already holds returns true without any pumping.
    bool m_fn_bPumpUntil(const std::function<bool()> &_fnDone, ui32x _uiMaxMs = 5000)
    {
        ui32x uiStart = Plat_fn_uiTimeGetTime();
        while (!_fnDone())
        {
            // The difference is unsigned, so it stays right when the millisecond clock wraps round
            // to 0.
            if (Plat_fn_uiTimeGetTime() - uiStart > _uiMaxMs)
                return false;
            m_oManager.m_fn_iPumpEvents(2);
            m_oManager.m_fn_vUpdate();
        }
        return true;
    }
    // Lets whatever is still on its way arrive (bounded), for checks that nothing more comes.
    void m_fn_vSettle()
    {
        for (i32x i = 0; i < 10; i++)
        {
            m_oManager.m_fn_iPumpEvents(2);
            m_oManager.m_fn_vUpdate();
        }
    }

    // Connects a client machine, sends it the host's database and registers the connection.
    CMachine *m_fn_poJoin(bool _bTcp)
    {
        m_oClients.push_back(std::make_unique<CMachine>(fn_poEmptyClientDatabase()));
        CMachine *poMachine = m_oClients.back().get();
        // Taken before connecting, because an in-process connection announces itself while
        // m_fn_bConnect is still running. Read later, the count would include the new connection
        // and the wait below would never end well.
        size_t uiKnown = m_poHost->m_oConnections.size();
        Net_CClient *poEnd = _bTcp ? static_cast<Net_CClient *>(new Net_CTCPClient(&m_oManager, poMachine, poMachine))
                                   : new Net_CTCPLocalClient(&m_oManager, poMachine, poMachine);
        // Stored before the connection attempt, so that the destructor also closes an end whose
        // attempt fails.
        m_oClientEnds.push_back(poEnd);
        if (!poEnd->m_fn_bConnect(_bTcp ? "127.0.0.1" : "", m_poServer->m_fn_uiGetPort()) ||
            !m_fn_bPumpUntil([&] { return m_poHost->m_oConnections.size() > uiKnown; }))
            return nullptr;
        // The newest entry is the host's end of the connection just made, since the clients join
        // one at a time.
        Net_CClient *poPeer = m_poHost->m_oConnections.back();
        m_oPeers.push_back(poPeer);
        // This needs a host that has begun to synchronise. Before that the registration is
        // refused, as a later test shows.
        EXPECT_TRUE(DBS_CDatabaseTransfer::AddNetClient(*m_poHost->m_poDatabase, poPeer));
        // Through the database's own entry, as the game and the script library call it.
        DBS_CDatabase *poDatabase = m_poHost->m_poDatabase.get();
        EXPECT_TRUE(poDatabase->Send(poPeer, "DATABASE_CLIENT", true));
        // The machine is new, so its first data message makes the count 1. By then the machine has
        // also loaded the block.
        if (!m_fn_bPumpUntil([&] { return poMachine->m_fn_iCount(DBS_MSG_DATA) == 1; }))
            return nullptr;
        return poMachine;
    }

    // Declared first and therefore destroyed last, after the machines whose pointers the
    // connections were given.
    Net_CManager m_oManager;
    std::unique_ptr<CMachine> m_poHost;
    Net_CServer *m_poServer = nullptr;
    std::vector<std::unique_ptr<CMachine>> m_oClients;
    // Not owned. An end that the manager deletes during a test must be taken out of this list, or
    // the destructor would use it after its end.
    std::vector<Net_CClient *> m_oClientEnds; // the clients' ends of their connections
    std::vector<Net_CClient *> m_oPeers;      // the host's ends, in joining order
};

// One count per client in joining order, so that a whole round can be compared with a single
// vector.
std::vector<i32x> fn_oSyncCounts(CGame &_roGame)
{
    std::vector<i32x> oCounts;
    for (auto &roClient : _roGame.m_oClients)
        oCounts.push_back(roClient->m_fn_iCount(DBS_MSG_SYNC));
    return oCounts;
}

// The whole exchange: the host sends, each side changes things, every change reaches the
// others exactly once, nothing echoes, clients create no rows and local columns stay local.
void fn_vPlayGame(CGame &_roGame, const std::vector<bool> &_roTcpClients)
{
    CMachine &roHost = *_roGame.m_poHost;
    DBS_CDatabaseData &roHostDb = *roHost.m_poDatabase;
    // Comes before the joining, since connections are registered only with a synchronised host.
    roHostDb.BeginSynchronize();
    ASSERT_TRUE(roHostDb.IsServerSynchronized());
    for (bool bTcp : _roTcpClients)
        ASSERT_NE(nullptr, _roGame.m_fn_poJoin(bTcp));
    const std::string oWorld = fn_oDump(roHostDb);
    for (auto &roClient : _roGame.m_oClients)
    {
        EXPECT_TRUE(roClient->m_bLoaded);
        EXPECT_TRUE(roClient->m_poDatabase->IsClientSynchronized());
        // The first transfer carries the whole database, local columns too, so this comparison
        // leaves nothing out. The later ones must skip the local columns.
        EXPECT_EQ(oWorld, fn_oDump(*roClient->m_poDatabase));
        // The list holds exactly one entry: nothing but the database has come so far. The name in
        // it is the one that the host passed to Send.
        EXPECT_EQ(std::vector<std::string>{"Database_Data DATABASE_CLIENT"}, roClient->m_oReceived);
    }
    const size_t uiClients = _roGame.m_oClients.size();
    // Local columns are left out because the editor is about to change one that must not travel.
    auto fnAllEqual = [&] {
        for (auto &roClient : _roGame.m_oClients)
            if (fn_oDump(*roClient->m_poDatabase, false) != fn_oDump(roHostDb, false))
                return false;
        return true;
    };

    // Nothing changed: nothing is sent.
    DBS_CDatabaseTransfer::SendSynchronization(roHostDb, nullptr);
    for (auto &roClient : _roGame.m_oClients)
        DBS_CDatabaseTransfer::SendSynchronization(*roClient->m_poDatabase, nullptr);
    // There is no event to wait for when nothing should come, so a few rounds are run to let a
    // wrong message show itself.
    _roGame.m_fn_vSettle();
    EXPECT_EQ(std::vector<i32x>(uiClients, 0), fn_oSyncCounts(_roGame));
    EXPECT_EQ(0, roHost.m_fn_iCount(DBS_MSG_SYNC));

    // The host edits, adds and deletes rows: every client gets one diff.
    fn_oCell(roHostDb, "DYN_team", 2, "gene_i_points").iSet(250);
    fn_oCell(roHostDb, "DYN_team", 2, "gene_sz_name").szSet("Beta Pro");
    DBS_CTableData *poRiders = roHostDb.GetTableData(1);
    // The keys 1 to 4 are taken, so the new rider gets 5. The key is kept because clients must
    // find the row under the same one.
    i32x iNewRow = poRiders->AddRow(EROW_Index, 0);
    i32x iNewKey = poRiders->GetKeyFromIndex(iNewRow);
    poRiders->GetColumn(1)->SetString(iNewRow, "Emil", false);
    poRiders->GetColumn(2)->SetInt(iNewRow, 3, false);
    // No DeleteNow follows here. The mark alone has to be enough for the deletion to reach the
    // clients and for the dumps to match.
    poRiders->DeleteRow(1, EROW_Key);
    DBS_CDatabaseTransfer::SendSynchronization(roHostDb, nullptr);
    // Three kinds of change in two tables still make one message per client. A second one would
    // break the equality and let the wait run out.
    ASSERT_TRUE(_roGame.m_fn_bPumpUntil([&] { return fn_oSyncCounts(_roGame) == std::vector<i32x>(uiClients, 1); }));
    EXPECT_TRUE(fnAllEqual());
    EXPECT_EQ("Database_Sync DATABASE_SERVER", _roGame.m_oClients[0]->m_oReceived.back());
    EXPECT_EQ("Beta Pro", std::string(fn_oCell(*_roGame.m_oClients[0]->m_poDatabase, "DYN_team", 2, "gene_sz_name").szGet()));
    EXPECT_FALSE(_roGame.m_oClients[0]->m_poDatabase->GetTableData(1)->IsKey(1));
    EXPECT_TRUE(_roGame.m_oClients[0]->m_poDatabase->GetTableData(1)->IsKey(iNewKey));

    // What a client applied from the host is not sent back.
    for (auto &roClient : _roGame.m_oClients)
        DBS_CDatabaseTransfer::SendSynchronization(*roClient->m_poDatabase, nullptr);
    _roGame.m_fn_vSettle();
    EXPECT_EQ(0, roHost.m_fn_iCount(DBS_MSG_SYNC));

    // The second client edits: the host applies it and forwards it to the other clients only.
    CMachine &roEditor = *_roGame.m_oClients[1];
    fn_oCell(*roEditor.m_poDatabase, "DYN_cyclist", 3, "gene_f_weight").fSet(71.5f);
    DBS_CCell oResults = fn_oCell(*roEditor.m_poDatabase, "DYN_cyclist", iNewKey, "gene_il_results");
    // The new rider's list is empty until now, so it becomes 0, 0, 42. Size and elements have to
    // travel together.
    oResults.SetListSize(3);
    oResults.iListSet(2, 42);
    // Machine-local values never travel.
    fn_oCell(*roEditor.m_poDatabase, "DYN_team", 1, "local_selected").iSet(99);
    DBS_CDatabaseTransfer::SendSynchronization(*roEditor.m_poDatabase, nullptr);
    // The others go from one diff to two. The editor stays at one, because the host must not send
    // it back its own change.
    std::vector<i32x> oExpected(uiClients, 2);
    oExpected[1] = 1;
    ASSERT_TRUE(_roGame.m_fn_bPumpUntil([&] { return fn_oSyncCounts(_roGame) == oExpected; }));
    // The counts were right a moment ago. An echo could still be on its way, so they are checked
    // again after these rounds.
    _roGame.m_fn_vSettle();
    EXPECT_EQ(oExpected, fn_oSyncCounts(_roGame));
    EXPECT_EQ(1, roHost.m_fn_iCount(DBS_MSG_SYNC));
    EXPECT_TRUE(fnAllEqual());
    EXPECT_FLOAT_EQ(71.5f, fn_oCell(roHostDb, "DYN_cyclist", 3, "gene_f_weight").fGet());
    EXPECT_EQ(42, fn_oCell(*_roGame.m_oClients[0]->m_poDatabase, "DYN_cyclist", iNewKey, "gene_il_results").iListGet(2));
    // The host keeps the 7 it was built with, while the editor keeps its 99.
    EXPECT_EQ(7, fn_iGet(roHostDb, "DYN_team", 1, "local_selected"));
    EXPECT_EQ(99, fn_iGet(*roEditor.m_poDatabase, "DYN_team", 1, "local_selected"));

    // A row that a client makes up is reported and never reaches the host or the others;
    // the rest of that client's diff still does.
    i32x iRowsOnHost = roHostDb.GetTableData(0)->GetNumRows();
    // Compared as a difference, since the counter runs on through the whole program.
    ui32x uiReports = fn_uiAssertGetReportCount();
    DBS_CTableData *poClientTeams = roEditor.m_poDatabase->GetTableData(0);
    // Key 40 is given explicitly and lies far above the keys 1 to 3 of the teams, so it cannot
    // match a row of the host.
    i32x iMadeUp = poClientTeams->AddRow(EROW_Index, 40);
    poClientTeams->GetColumn(2)->SetInt(iMadeUp, 1, false);
    // A sound edit in the same table and the same diff, which must get through although the row
    // beside it is dropped.
    fn_oCell(*roEditor.m_poDatabase, "DYN_team", 3, "gene_i_points").iSet(333);
    DBS_CDatabaseTransfer::SendSynchronization(*roEditor.m_poDatabase, nullptr);
    // Checked before any pumping, so the report has been made by the time the sending returns.
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    oExpected = std::vector<i32x>(uiClients, 3);
    // The sound part is forwarded as the third diff to the others, and again not to the editor.
    oExpected[1] = 1;
    ASSERT_TRUE(_roGame.m_fn_bPumpUntil([&] { return fn_oSyncCounts(_roGame) == oExpected; }));
    EXPECT_EQ(iRowsOnHost, roHostDb.GetTableData(0)->GetNumRows());
    EXPECT_EQ(333, fn_iGet(roHostDb, "DYN_team", 3, "gene_i_points"));
    EXPECT_EQ(333, fn_iGet(*_roGame.m_oClients[0]->m_poDatabase, "DYN_team", 3, "gene_i_points"));
    EXPECT_FALSE(_roGame.m_oClients[0]->m_poDatabase->GetTableData(0)->IsKey(40));

    // Acknowledgements: a client's goes to the host, the host's to every client.
    DBS_CDatabaseTransfer::SendUpdateOK(*_roGame.m_oClients[0]->m_poDatabase, nullptr);
    ASSERT_TRUE(_roGame.m_fn_bPumpUntil([&] { return roHost.m_fn_iCount(DBS_MSG_UPDATEOK) == 1; }));
    DBS_CDatabaseTransfer::SendUpdateOK(roHostDb, nullptr);
    ASSERT_TRUE(_roGame.m_fn_bPumpUntil([&] {
        for (auto &roClient : _roGame.m_oClients)
            if (roClient->m_fn_iCount(DBS_MSG_UPDATEOK) != 1)
                return false;
        return true;
    }));
    // An acknowledgement carries the name of the sender's database, so the host reads the client's
    // name here and the clients read the host's.
    EXPECT_EQ("Database_UpdateOK DATABASE_CLIENT", roHost.m_oReceived.back());
    EXPECT_EQ("Database_UpdateOK DATABASE_SERVER", _roGame.m_oClients[0]->m_oReceived.back());

    // Every database message had its two names, and its block before it.
    for (const std::string &roEntry : roHost.m_oReceived)
        EXPECT_EQ(std::string::npos, roEntry.find('<')) << roEntry;
    for (auto &roClient : _roGame.m_oClients)
        for (const std::string &roEntry : roClient->m_oReceived)
            EXPECT_EQ(std::string::npos, roEntry.find('<')) << roEntry;
}
} // namespace

TEST(DatabaseSync, HostAndThreeInProcessClientsStayEqualWithoutEcho)
{
    CGame oGame(false);
    // With three clients, forwarding an edit from the second has to reach both the first and the
    // third.
    fn_vPlayGame(oGame, {false, false, false});
}

TEST(DatabaseSync, HostWithLoopbackTcpAndInProcessClientsStayEqualWithoutEcho)
{
    // The TCP host accepts in-process clients too. The second client is the one over TCP, so it
    // also plays the editor and its changes travel over the socket.
    CGame oGame(true);
    ASSERT_NE(nullptr, oGame.m_poServer);
    // The host's own game joins in-process, a remote player over TCP.
    fn_vPlayGame(oGame, {false, true});
}

namespace
{
// ---------------------------------------------------------------- received blocks

// A diff block written by hand, chunk by chunk, for cases that no sound sender writes.
class CDiffWriter
{
public:
    // Keeps just a reference, so a writer must not outlive the file it writes to.
    explicit CDiffWriter(Chk_CSave &_roSave) : m_roSave(_roSave) {}
    void Int(i32x _iValue) { m_roSave.vWrite(&_iValue, 4); }
    void IntChunk(ui32x _uiId, i32x _iValue)
    {
        m_roSave.vOpenChunk(_uiId, nullptr);
        Int(_iValue);
        m_roSave.vCloseChunk(_uiId);
    }
    // With the default count the array announces as many keys as it holds. Another value announces
    // a false length while the keys written stay the same.
    void Keys(ui32x _uiId, std::vector<i32x> _oKeys, ui32x _uiCount = ~0u)
    {
        m_roSave.vOpenChunk(_uiId, nullptr);
        m_roSave.vOpenArray(_uiCount == ~0u ? ui32x(_oKeys.size()) : _uiCount);
        for (i32x iKey : _oKeys)
            Int(iKey);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(_uiId);
    }
    // Chunk 17 with N, then chunk 18 with the key column and one int column of values.
    void IntValues(const char *_szColumn, std::vector<i32x> _oKeys, std::vector<i32x> _oValues)
    {
        IntChunk(17, i32x(_oKeys.size()));
        m_roSave.vOpenChunk(18, nullptr);
        m_roSave.vOpenArray(2);
        Column("ID", _oKeys);
        Column(_szColumn, _oValues);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(18);
    }
    // The values are plain 4-byte numbers whatever the type of the column. That lets a case write
    // a text as its length and four characters, or a list as a bare size.
    void Column(const char *_szColumn, std::vector<i32x> _oValues)
    {
        m_roSave.vOpenChunk(32, _szColumn);
        m_roSave.vOpenChunk(34, nullptr);
        for (i32x iValue : _oValues)
            Int(iValue);
        m_roSave.vCloseChunk(34);
        m_roSave.vCloseChunk(32);
    }
    // Root, the table array and one chunk per table; each table's content comes from _fnTable.
    static std::vector<ui8x> Block(std::vector<std::pair<const char *, std::function<void(CDiffWriter &)>>> _oTables)
    {
        return fn_oMemoryFile(
            [&](Chk_CSave &_roSave) {
                CDiffWriter oWriter(_roSave);
                _roSave.vOpenChunk(0, nullptr);
                _roSave.vOpenChunk(1, nullptr);
                _roSave.vOpenArray(ui32x(_oTables.size()));
                for (auto &roTable : _oTables)
                {
                    _roSave.vOpenChunk(16, roTable.first);
                    roTable.second(oWriter);
                    _roSave.vCloseChunk(16);
                }
                _roSave.vCloseArray();
                _roSave.vCloseChunk(1);
                _roSave.vCloseChunk(0);
            },
            false);
    }

    // Public, so that a case can open chunks directly when the helpers would write them soundly.
    Chk_CSave &m_roSave;
};

// A sound first table entry: team 1 gets 111 points. Every refused block below carries it, so
// that a block applied only up to its fault would show.
void fn_vGoodTeamEdit(CDiffWriter &_roWriter)
{
    _roWriter.IntValues("gene_i_points", {1}, {111});
}
} // namespace

TEST(DatabaseSync, DiffBlocksThatDoNotFitTheDatabaseAreRefusedWhole)
{
    using FTable = std::function<void(CDiffWriter &)>;
    struct SCase
    {
        const char *m_szWhat;
        // Whether the whole block should be accepted. An accepted block may still have parts that
        // are dropped.
        bool m_bAccepted;
        const char *m_szTable;
        FTable m_fnTable;
    };
    // Riders have the keys 1 to 4 and teams 1 to 3. Key 9 is therefore unknown, and the kind of
    // chunk decides what follows: deleting or re-creating it is dropped quietly, but values for it
    // refuse the block.
    const SCase a_oCases[] = {
        {"sound edit of another table", true, "DYN_cyclist", [](CDiffWriter &w) { w.IntValues("fkIDteam", {2}, {3}); }},
        {"unknown table", false, "DYN_missing", [](CDiffWriter &w) { w.IntValues("gene_i_value", {1}, {3}); }},
        {"unknown column", false, "DYN_cyclist", [](CDiffWriter &w) { w.IntValues("gene_i_missing", {2}, {3}); }},
        {"machine-local column", false, "DYN_team", [](CDiffWriter &w) { w.IntValues("local_selected", {2}, {3}); }},
        {"values for a key beyond the table's keys", false, "DYN_cyclist", [](CDiffWriter &w) { w.IntValues("fkIDteam", {2, 9}, {3, 3}); }},
        {"values for key 0", false, "DYN_cyclist", [](CDiffWriter &w) { w.IntValues("fkIDteam", {0}, {3}); }},
        // Rows deleted here while the peer still knew them: what the diff says of them is
        // dropped, the rest applies.
        {"deletion of rows already gone", true, "DYN_cyclist", [](CDiffWriter &w) { w.Keys(19, {4, 9}); }},
        {"re-creation of a row that is not there", true, "DYN_cyclist", [](CDiffWriter &w) { w.Keys(23, {9}); }},
        {"values for a row deleted before", true, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The first chunk removes rider 2, so the values after it meet a row that is gone.
             // They are dropped without refusing the block.
             w.Keys(19, {2});
             w.IntValues("fkIDteam", {2}, {3});
         }},
        {"added key already there", true, "DYN_cyclist", [](CDiffWriter &w) { w.Keys(20, {3}); }},
        {"added key out of range", false, "DYN_cyclist", [](CDiffWriter &w) { w.Keys(20, {-5}); }},
        {"key array longer than its chunk", false, "DYN_cyclist", [](CDiffWriter &w) { w.Keys(19, {4}, 1000000); }},
        // The table applies its chunks in order: a row count that its keys cannot follow must
        // refuse the block before the deletion ahead of it is applied.
        {"row count beyond what the table chunk holds", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The deletion is sound and comes first. The count then announces 16777216 rows, with
             // no keys after it, and the refusal must leave rider 2 in place.
             w.Keys(19, {2});
             w.IntChunk(17, 0x1000000);
         }},
        {"values before their row count", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // Chunk 17 has not come, so nothing says how many values each column holds.
             w.m_roSave.vOpenChunk(18, nullptr);
             w.m_roSave.vOpenArray(1);
             w.Column("ID", {2});
             w.m_roSave.vCloseArray();
             w.m_roSave.vCloseChunk(18);
         }},
        {"fewer values than rows", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The count promises two rows and the key column keeps to it, but the second column
             // ends after one value.
             w.IntChunk(17, 2);
             w.m_roSave.vOpenChunk(18, nullptr);
             w.m_roSave.vOpenArray(2);
             w.Column("ID", {2, 3});
             w.Column("fkIDteam", {3});
             w.m_roSave.vCloseArray();
             w.m_roSave.vCloseChunk(18);
         }},
        {"text longer than its chunk", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The text announces a length of 5000 and just four bytes follow. A reader that took
             // the length on trust would run past the chunk.
             w.IntChunk(17, 1);
             w.m_roSave.vOpenChunk(18, nullptr);
             w.m_roSave.vOpenArray(2);
             w.Column("ID", {2});
             w.Column("gene_sz_name", {5000, 0x41414141});
             w.m_roSave.vCloseArray();
             w.m_roSave.vCloseChunk(18);
         }},
        {"negative list size", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The list of the one row has the size -1, which must not be taken for a large
             // unsigned number.
             w.IntChunk(17, 1);
             w.m_roSave.vOpenChunk(18, nullptr);
             w.m_roSave.vOpenArray(2);
             w.Column("ID", {2});
             w.Column("gene_il_results", {-1});
             w.m_roSave.vCloseArray();
             w.m_roSave.vCloseChunk(18);
         }},
        {"more columns announced than there are", false, "DYN_cyclist",
         [](CDiffWriter &w) {
             // The array announces three columns and holds two, so a reader that goes by the
             // number would look for a third after the end.
             w.IntChunk(17, 1);
             w.m_roSave.vOpenChunk(18, nullptr);
             w.m_roSave.vOpenArray(3);
             w.Column("ID", {2});
             w.Column("fkIDteam", {3});
             w.m_roSave.vCloseArray();
             w.m_roSave.vCloseChunk(18);
         }},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Every case gets a new world, since an accepted block changes it.
        auto poDatabase = fn_poMakeWorld();
        std::string oBefore = fn_oDump(*poDatabase);
        // The sound team edit stands before the case, so a block that was applied as it was read
        // would leave 111 behind when it is refused.
        std::vector<ui8x> oBlock = CDiffWriter::Block({{"DYN_team", fn_vGoodTeamEdit}, {roCase.m_szTable, roCase.m_fnTable}});
        EXPECT_EQ(roCase.m_bAccepted, DBS_CDatabaseTransfer::ApplyDiffBlock(*poDatabase, oBlock.data(), ui32x(oBlock.size()), 0))
            << roCase.m_szWhat;
        // In the accepted cases the team edit shows that a dropped part did not stop the rest. In
        // the others the dump must be unchanged down to the last value.
        if (roCase.m_bAccepted)
            EXPECT_EQ(111, fn_iGet(*poDatabase, "DYN_team", 1, "gene_i_points")) << roCase.m_szWhat;
        else
            EXPECT_EQ(oBefore, fn_oDump(*poDatabase)) << roCase.m_szWhat;
    }
}

TEST(DatabaseSync, ClientJoiningWhileTheHostHoldsUnsentChangesCatchesUpWithTheOthers)
{
    CGame oGame(false);
    DBS_CDatabaseData &roHostDb = *oGame.m_poHost->m_poDatabase;
    roHostDb.BeginSynchronize();
    CMachine *poFirst = oGame.m_fn_poJoin(false);
    ASSERT_NE(nullptr, poFirst);
    // Changes the first client has not seen yet; the second client gets the world with them.
    DBS_CTableData *poRiders = roHostDb.GetTableData(1);
    // The new rider gets key 5 and team 2. No synchronisation is sent yet, so the host still owes
    // this row to the first client.
    poRiders->GetColumn(2)->SetInt(poRiders->AddRow(EROW_Index, 0), 2, false);
    poRiders->DeleteRow(4, EROW_Key);
    fn_oCell(roHostDb, "DYN_team", 3, "gene_i_points").iSet(3);
    // The second client receives the world with rider 5 in it and rider 4 deleted. The diff sent
    // next tells it both things again, which is the reason why an added key already there and a
    // deletion of a row already gone have to be accepted.
    CMachine *poSecond = oGame.m_fn_poJoin(false);
    ASSERT_NE(nullptr, poSecond);
    DBS_CDatabaseTransfer::SendSynchronization(roHostDb, nullptr);
    ASSERT_TRUE(oGame.m_fn_bPumpUntil([&] { return poSecond->m_fn_iCount(DBS_MSG_SYNC) == 1 && poFirst->m_fn_iCount(DBS_MSG_SYNC) == 1; }));
    // Both clients must end up equal to the host, although one started from the old world and the
    // other from the new one.
    EXPECT_EQ(fn_oDump(roHostDb), fn_oDump(*poFirst->m_poDatabase));
    EXPECT_EQ(fn_oDump(roHostDb), fn_oDump(*poSecond->m_poDatabase));
    // Later changes still flow both ways.
    fn_oCell(*poSecond->m_poDatabase, "DYN_team", 1, "gene_i_points").iSet(1);
    DBS_CDatabaseTransfer::SendSynchronization(*poSecond->m_poDatabase, nullptr);
    // For the first client this is the second diff. It comes from the other client by way of the
    // host.
    ASSERT_TRUE(oGame.m_fn_bPumpUntil([&] { return poFirst->m_fn_iCount(DBS_MSG_SYNC) == 2; }));
    EXPECT_EQ(fn_oDump(roHostDb), fn_oDump(*poFirst->m_poDatabase));
}

TEST(DatabaseSync, HostSkipsRowsAClientMadeUpButAppliesTheRestOfItsDiff)
{
    auto poHost = fn_poMakeWorld();
    // Having no source, the database becomes a synchronised host. In that role it does not take
    // new rows from a diff.
    poHost->BeginSynchronize();
    std::vector<ui8x> oBlock = CDiffWriter::Block({{"DYN_team", [](CDiffWriter &w) {
                                                        // Teams have the keys 1 to 3. Key 40 is added here,
                                                        // and the chunk after it brings a value for 40 and
                                                        // one for the existing team 2.
                                                        w.Keys(20, {40});
                                                        w.IntValues("gene_i_points", {40, 2}, {1, 222});
                                                    }}});
    // The block as a whole is accepted. Refusing it would also lose the sound edit of team 2.
    ASSERT_TRUE(DBS_CDatabaseTransfer::ApplyDiffBlock(*poHost, oBlock.data(), ui32x(oBlock.size()), 0));
    EXPECT_FALSE(poHost->GetTableData(0)->IsKey(40));
    EXPECT_EQ(3, poHost->GetTableData(0)->GetNumRows());
    EXPECT_EQ(222, fn_iGet(*poHost, "DYN_team", 2, "gene_i_points"));
}

TEST(DatabaseSync, TruncatedOrAlteredDiffBlocksNeverApplyHalfway)
{
    // A genuine diff of a host touching both tables, plain and compressed.
    auto poSender = fn_poMakeWorld();
    poSender->BeginSynchronize();
    fn_oCell(*poSender, "DYN_team", 3, "gene_sz_name").szSet("Gamma Two");
    // The list of team 1 is empty in the world, so this sends a list that grows from nothing to
    // four elements.
    fn_oCell(*poSender, "DYN_team", 1, "gene_fl_times").SetListSize(4);
    DBS_CTableData *poRiders = poSender->GetTableData(1);
    i32x iRow = poRiders->AddRow(EROW_Index, 0);
    poRiders->GetColumn(3)->SetFloat(iRow, 80.0f, false);
    poRiders->DeleteRow(2, EROW_Key);
    for (bool bCompress : {false, true})
    {
        // Saving leaves the recorded changes in place, so the same diff can be written once plain
        // and once compressed.
        std::vector<ui8x> oBlock = fn_oMemoryFile([&](Chk_CSave &_roSave) { poSender->SaveDeltaChunks(_roSave, 0); }, bCompress);
        auto poReceiver = fn_poMakeWorld();
        // Each damaged block is tried on a world of its own that starts out equal to this one.
        const std::string oBefore = fn_oDump(*poReceiver);
        i32x iRefused = 0;
        auto fnTry = [&](std::vector<ui8x> _oBytes, const std::string &_roWhat) {
            auto poCopy = fn_poMakeWorld();
            bool bApplied = DBS_CDatabaseTransfer::ApplyDiffBlock(*poCopy, _oBytes.data(), ui32x(_oBytes.size()), 0);
            // An accepted block is not compared with anything, because a changed byte inside a
            // value still makes a well-formed block. A refused one must have changed nothing at
            // all.
            if (!bApplied)
            {
                iRefused++;
                EXPECT_EQ(oBefore, fn_oDump(*poCopy)) << _roWhat;
            }
        };
        // Every cut and every byte of the plain block; a sample of the compressed one, whose
        // damage mostly stops at inflating.
        const size_t uiStep = bCompress ? 11 : 1;
        // The cuts go from an empty block up to one that lacks its last byte or few. The full
        // length is not among them.
        for (size_t uiCut = 0; uiCut < oBlock.size(); uiCut += uiStep)
            fnTry(std::vector<ui8x>(oBlock.begin(), oBlock.begin() + i64x(uiCut)), "cut at " + std::to_string(uiCut));
        // 0x01 changes the lowest bit and 0xFF all eight, which gives a near miss and a gross
        // change at the same place.
        for (size_t uiAt = 0; uiAt < oBlock.size(); uiAt += uiStep)
            for (ui8x ui8Flip : {ui8x(0x01), ui8x(0xFF)})
            {
                std::vector<ui8x> oBytes = oBlock;
                oBytes[uiAt] ^= ui8Flip;
                fnTry(oBytes, "flip " + std::to_string(ui8Flip) + " at " + std::to_string(uiAt));
            }
        // Each position gives one cut and two altered blocks. In the plain round there are as many
        // cuts as bytes, so a larger number means that some altered blocks were refused as well.
        EXPECT_GT(iRefused, i32x(oBlock.size() / uiStep));
        // The intact block applies completely.
        ASSERT_TRUE(DBS_CDatabaseTransfer::ApplyDiffBlock(*poReceiver, oBlock.data(), ui32x(oBlock.size()), 0));
        EXPECT_EQ(fn_oDump(*poSender), fn_oDump(*poReceiver));
    }
}

TEST(DatabaseSync, CompressedBlockClaimingMoreThanItCanHoldIsRefusedUnopened)
{
    auto poDatabase = fn_poMakeWorld();
    std::vector<ui8x> oBlock(64, 0);
    // The three numbers fill the first 12 bytes, and 52 is what remains of the 64. The number
    // before it lies close to the largest 32-bit value, far more than such a block can hold.
    const ui32x a_uiHeader[] = {0xFFFFFFFFu, 0xFFFFFF00u, 52};
    std::memcpy(oBlock.data(), a_uiHeader, sizeof(a_uiHeader));
    EXPECT_FALSE(DBS_CDatabaseTransfer::CheckDiffBlock(*poDatabase, oBlock.data(), ui32x(oBlock.size())));
    EXPECT_FALSE(DBS_CDatabaseTransfer::CheckDatabaseBlock(*poDatabase, oBlock.data(), ui32x(oBlock.size())));
    auto poEmpty = fn_poEmptyClientDatabase();
    // An empty database has no tables of its own to compare names with, so here the refusal has to
    // come from the block alone.
    EXPECT_FALSE(DBS_CDatabaseTransfer::CheckDatabaseBlock(*poEmpty, oBlock.data(), ui32x(oBlock.size())));
}

namespace
{
// An in-process connection whose client end has received the given block.
struct SDelivered
{
    // Connects both ends and sends just the block, without a message. No dispatch runs for it, so
    // the block is still waiting when the test calls Receive itself.
    SDelivered(const std::vector<ui8x> &_roBlock) : m_oManager(nullptr)
    {
        m_poServer = new Net_CTCPLocalServer(&m_oManager, &m_oServerSide, &m_oServerSide);
        m_poServer->m_fn_bListen(4600);
        m_poClient = new Net_CTCPLocalClient(&m_oManager, &m_oClientSide, &m_oClientSide);
        m_poClient->m_fn_bConnect("", 4600);
        // The server side has its connection already, because an in-process connection announces
        // itself within m_fn_bConnect.
        m_oServerSide.m_oConnections.back()->m_fn_iSendBlock(_roBlock.data(), i32x(_roBlock.size()));
        // One update is enough to bring the block to the client's end.
        m_oManager.m_fn_vUpdate();
    }
    // The same order as in CGame: the client is asked to close, the server goes, and the updates
    // let the manager finish while both machines still exist.
    ~SDelivered()
    {
        m_poClient->m_fn_vRequestClose();
        delete m_poServer;
        for (i32x i = 0; i < 6; i++)
            m_oManager.m_fn_vUpdate();
    }
    Net_CManager m_oManager;
    // Neither side needs a database, since the tests pass their own to Receive.
    CMachine m_oServerSide{nullptr};
    CMachine m_oClientSide{nullptr};
    Net_CTCPLocalServer *m_poServer;
    Net_CTCPLocalClient *m_poClient;
};
} // namespace

TEST(DatabaseSync, ReceivedDatabaseThatIsDamagedOrForeignLeavesTheDatabaseAsItWas)
{
    auto poSource = fn_poMakeWorld();
    std::vector<ui8x> oGood = fn_oMemoryFile([&](Chk_CSave &_roSave) { poSource->SaveChunks(_roSave); }, true);
    // The foreign world has one more column in the teams and one more table, both of which the
    // normal world lacks.
    auto poForeign = fn_poMakeWorld(true);
    std::vector<ui8x> oForeign = fn_oMemoryFile([&](Chk_CSave &_roSave) { poForeign->SaveChunks(_roSave); }, true);
    std::vector<ui8x> oTruncated(oGood.begin(), oGood.begin() + i64x(oGood.size() / 2));

    // Into an empty database: a damaged block leaves it empty, a sound one fills it.
    {
        SDelivered oLink(oTruncated);
        auto poDatabase = fn_poEmptyClientDatabase();
        EXPECT_FALSE(DBS_CDatabaseTransfer::Receive(*poDatabase, oLink.m_poClient));
        EXPECT_EQ(0, poDatabase->GetNumTables());
        // A refused block is dropped from the connection too, so it cannot be taken for the block
        // of a later message.
        EXPECT_EQ(0, oLink.m_poClient->m_fn_iGetReceivedBlockSize());
    }
    // A reload names tables and columns by name: one the database lacks refuses the block,
    // as does damage; the rows stay as they were.
    for (const std::vector<ui8x> *poBlock : {&oForeign, &oTruncated})
    {
        SDelivered oLink(*poBlock);
        auto poDatabase = fn_poMakeWorld();
        // The points are 100 in both blocks, so 5 would be overwritten if any of the team rows
        // were loaded before the refusal.
        fn_oCell(*poDatabase, "DYN_team", 1, "gene_i_points").iSet(5);
        const std::string oBefore = fn_oDump(*poDatabase);
        EXPECT_FALSE(DBS_CDatabaseTransfer::Receive(*poDatabase, oLink.m_poClient));
        EXPECT_EQ(oBefore, fn_oDump(*poDatabase));
        EXPECT_EQ(0, oLink.m_poClient->m_fn_iGetReceivedBlockSize());
    }
    {
        SDelivered oLink(oGood);
        auto poDatabase = fn_poMakeWorld();
        // The counterpart to the refusals above: the sound block must replace the 5 by 100, and
        // the dumps below show it.
        fn_oCell(*poDatabase, "DYN_team", 1, "gene_i_points").iSet(5);
        EXPECT_TRUE(DBS_CDatabaseTransfer::Receive(*poDatabase, oLink.m_poClient));
        EXPECT_EQ(fn_oDump(*poSource), fn_oDump(*poDatabase));
        // The connection it came from makes it a client once synchronisation begins.
        poDatabase->BeginSynchronize();
        EXPECT_TRUE(poDatabase->IsClientSynchronized());
    }
}

TEST(DatabaseSync, SendWithoutCompressionCarriesThePlainFile)
{
    auto poSource = fn_poMakeWorld();
    Net_CManager oManager(nullptr);
    // This side takes the connection and sends from it but receives no database message, so it
    // needs no database.
    CMachine oServerSide(nullptr);
    CMachine oClientSide(fn_poEmptyClientDatabase());
    Net_CTCPLocalServer *poServer = new Net_CTCPLocalServer(&oManager, &oServerSide, &oServerSide);
    poServer->m_fn_bListen(4700);
    Net_CTCPLocalClient *poClient = new Net_CTCPLocalClient(&oManager, &oClientSide, &oClientSide);
    ASSERT_TRUE(poClient->m_fn_bConnect("", 4700));
    Net_CClient *poPeer = oServerSide.m_oConnections.back();
    std::vector<ui32x> oFirstWords;
    // Notes the first four bytes of every block that comes with a database message. A block too
    // short for them counts as 0 and fails the comparison at the end.
    oClientSide.m_fnBlockSpy = [&](const ui8x *_pBlock, i32x _iSize) {
        ui32x uiFirst = 0;
        if (_iSize >= 4)
            std::memcpy(&uiFirst, _pBlock, 4);
        oFirstWords.push_back(uiFirst);
    };
    for (bool bCompress : {false, true})
    {
        // A new empty database for each round, so the second round cannot pass on the rows of the
        // first.
        oClientSide.m_poDatabase = fn_poEmptyClientDatabase();
        ASSERT_TRUE(DBS_CDatabaseTransfer::Send(*poSource, poPeer, "DATABASE_CLIENT", bCompress));
        // Block and message both arrive within this one update, so the results can be checked
        // straight after it.
        oManager.m_fn_vUpdate();
        EXPECT_TRUE(oClientSide.m_bLoaded);
        EXPECT_EQ(fn_oDump(*poSource), fn_oDump(*oClientSide.m_poDatabase));
    }
    // A plain block starts with the chunk file's own begin mark, a compressed one with the mark
    // for compression. The order follows the two rounds.
    EXPECT_EQ((std::vector<ui32x>{ui32x(Chk_Begin), ui32x(Chk_Compressed)}), oFirstWords);
    poClient->m_fn_vRequestClose();
    delete poServer;
    // The connection objects are closed by the manager during these updates, which therefore have
    // to run before the machines go out of scope.
    for (i32x i = 0; i < 6; i++)
        oManager.m_fn_vUpdate();
}

TEST(DatabaseSync, DeltaTransferReproducesRecordedChangesOnAnotherMachine)
{
    CGame oGame(false);
    DBS_CDatabaseData &roHostDb = *oGame.m_poHost->m_poDatabase;
    roHostDb.BeginSynchronize();
    CMachine *poClient = oGame.m_fn_poJoin(false);
    ASSERT_NE(nullptr, poClient);
    // Starts a second record of changes, number 1, beside the one for synchronisation, number 0.
    // It has to be on before the edits below.
    roHostDb.BeginDelta();
    EXPECT_TRUE(roHostDb.HasGlobalDelta());
    fn_oCell(roHostDb, "DYN_cyclist", 4, "gene_sz_name").szSet("Dirk Jr");
    roHostDb.GetTableData(1)->DeleteRow(3, EROW_Key);
    // The row is purged before the delta is saved, so the deletion must be kept in the record and
    // not just as a mark on the row.
    roHostDb.DeleteNow();
    // A fresh machine that got the world before the changes and is not synchronised.
    auto poOther = fn_poMakeWorld();
    poOther->SetName("DATABASE_OTHER");
    std::vector<ui8x> oDelta = fn_oMemoryFile([&](Chk_CSave &_roSave) { roHostDb.SaveDeltaChunks(_roSave, 1); }, true);
    // The same number 1 is used for saving and for applying. This database never began to
    // synchronise, and a delta must work without that.
    ASSERT_TRUE(DBS_CDatabaseTransfer::ApplyDiffBlock(*poOther, oDelta.data(), ui32x(oDelta.size()), 1));
    EXPECT_EQ(fn_oDump(roHostDb), fn_oDump(*poOther));
    // Over the connection: "Database_Delta" with its block, applied by the client.
    DBS_CDatabaseTransfer::SendDiffTo(roHostDb, oGame.m_oPeers[0], 1);
    ASSERT_TRUE(oGame.m_fn_bPumpUntil([&] { return poClient->m_fn_iCount(DBS_MSG_DELTA) == 1; }));
    EXPECT_EQ("Database_Delta DATABASE_SERVER", poClient->m_oReceived.back());
    EXPECT_STREQ("Dirk Jr", fn_oCell(*poClient->m_poDatabase, "DYN_cyclist", 4, "gene_sz_name").szGet());
    EXPECT_FALSE(poClient->m_poDatabase->GetTableData(1)->IsKey(3));
    // Applying a delta leaves the client with the same source as before.
    EXPECT_EQ(oGame.m_oClientEnds[0], poClient->m_poDatabase->GetSourceConnection());
}

TEST(DatabaseSync, RegistrationWaitsForSynchronisationAndClosedConnectionsAreForgotten)
{
    CGame oGame(false);
    DBS_CDatabaseData &roHostDb = *oGame.m_poHost->m_poDatabase;
    // Machines live as long as the game, which closes their connections at its end.
    oGame.m_oClients.push_back(std::make_unique<CMachine>(fn_poEmptyClientDatabase()));
    CMachine &roEarly = *oGame.m_oClients.back();
    Net_CTCPLocalClient *poEarly = new Net_CTCPLocalClient(&oGame.m_oManager, &roEarly, &roEarly);
    oGame.m_oClientEnds.push_back(poEarly);
    ASSERT_TRUE(poEarly->m_fn_bConnect("", oGame.m_poServer->m_fn_uiGetPort()));
    // The connection exists, but the host has not begun to synchronise, so the registration is
    // refused and no list of clients is made.
    EXPECT_FALSE(DBS_CDatabaseTransfer::AddNetClient(roHostDb, oGame.m_poHost->m_oConnections.back()));
    EXPECT_EQ(nullptr, roHostDb.GetNetClients());

    roHostDb.BeginSynchronize();
    CMachine *poA = oGame.m_fn_poJoin(false);
    CMachine *poB = oGame.m_fn_poJoin(false);
    ASSERT_TRUE(poA && poB);
    // Registering a connection a second time is refused. Otherwise this client would stand in the
    // list twice.
    EXPECT_FALSE(DBS_CDatabaseTransfer::AddNetClient(roHostDb, oGame.m_oPeers[0])); // already there
    EXPECT_EQ(2, roHostDb.GetNetClients()->m_fn_iGetCount());

    // A closes its end; both ends are deleted by the manager. The host forgets its end of A,
    // and A's database forgets its source instead of writing to freed memory.
    oGame.m_oClientEnds[1]->m_fn_vClose(0);
    // The manager will delete this end, so it has to leave the list before the destructor of CGame
    // walks through it.
    oGame.m_oClientEnds.erase(oGame.m_oClientEnds.begin() + 1);
    oGame.m_fn_vSettle();
    EXPECT_EQ(1, roHostDb.GetNetClients()->m_fn_iGetCount());
    fn_oCell(*poA->m_poDatabase, "DYN_team", 1, "gene_i_points").iSet(1);
    // With its source gone the client has nobody to send to. The call must return quietly and
    // still clear the recorded change, which the check on GetDiff confirms.
    DBS_CDatabaseTransfer::SendSynchronization(*poA->m_poDatabase, nullptr);
    DBS_CDatabaseTransfer::SendUpdateOK(*poA->m_poDatabase, nullptr);
    EXPECT_EQ(nullptr, poA->m_poDatabase->GetSourceConnection());
    EXPECT_FALSE(poA->m_poDatabase->GetTableData(0)->GetDiff(0)->HasChanges());

    fn_oCell(roHostDb, "DYN_team", 2, "gene_i_points").iSet(2);
    // The list of the host now holds just B, and sending must work as before after the other
    // connection has gone.
    DBS_CDatabaseTransfer::SendSynchronization(roHostDb, nullptr);
    ASSERT_TRUE(oGame.m_fn_bPumpUntil([&] { return poB->m_fn_iCount(DBS_MSG_SYNC) == 1; }));
    EXPECT_EQ(2, fn_iGet(*poB->m_poDatabase, "DYN_team", 2, "gene_i_points"));
}

TEST(DatabaseSync, ConnectionTakingTheClosedSourcesAddressIsNotTheSource)
{
    CGame oGame(false);
    oGame.m_poHost->m_poDatabase->BeginSynchronize();
    CMachine *poA = oGame.m_fn_poJoin(false);
    ASSERT_NE(nullptr, poA);
    Net_CClient *poEnd = oGame.m_oClientEnds[0];
    ASSERT_EQ(poEnd, poA->m_poDatabase->GetSourceConnection());
    // The source goes and a new connection is made in its memory: the same address under a
    // new handle. Simulated on the live object, which keeps its bytes in place.
    ASSERT_TRUE(Handle_fn_bRelease(poEnd->m_fn_uiGetHandle()));
    // The object is the same and so is its address, but its handle is a new one. Comparing
    // addresses alone would still take it for the source.
    ui32x uiNew = Handle_fn_uiCreate(poEnd, Handle_eKind_NetComponent);
    ASSERT_NE(0u, uiNew);
    fn_oCell(*poA->m_poDatabase, "DYN_team", 1, "gene_i_points").iSet(5);
    DBS_CDatabaseTransfer::SendSynchronization(*poA->m_poDatabase, nullptr);
    DBS_CDatabaseTransfer::SendUpdateOK(*poA->m_poDatabase, nullptr);
    oGame.m_fn_vSettle();
    // Neither the edit nor the acknowledgement may go out over a connection that merely has the
    // old address. The source must read as null from then on.
    EXPECT_EQ(0, oGame.m_poHost->m_fn_iCount(DBS_MSG_SYNC));
    EXPECT_EQ(0, oGame.m_poHost->m_fn_iCount(DBS_MSG_UPDATEOK));
    EXPECT_EQ(nullptr, poA->m_poDatabase->GetSourceConnection());
    // The test made this handle itself, so it also gives it back.
    Handle_fn_bRelease(uiNew);
}

TEST(DatabaseSync, DatabaseMadeWhereADestroyedClientLivedHasNoSource)
{
    auto poSource = fn_poMakeWorld();
    std::vector<ui8x> oGood = fn_oMemoryFile([&](Chk_CSave &_roSave) { poSource->SaveChunks(_roSave); }, true);
    SDelivered oLink(oGood);
    // Each database is made in the same memory as the one destroyed before it.
    alignas(DBS_CDatabaseData) unsigned char a_ucStorage[sizeof(DBS_CDatabaseData)];
    // The first round gives the database a source. The two after it must begin without one in the
    // same storage, whatever the bytes held before.
    for (i32x iRound = 0; iRound < 3; iRound++)
    {
        SCOPED_TRACE(iRound);
        DBS_CDatabaseData *poDatabase = new (a_ucStorage) DBS_CDatabaseData(nullptr);
        // Connection and handle must both be empty directly after construction, before anything
        // has been received.
        EXPECT_EQ(nullptr, poDatabase->GetSourceConnection());
        EXPECT_EQ(0u, poDatabase->GetSourceHandle());
        if (iRound == 0)
        {
            // The first takes the connection as its source, then goes away.
            ASSERT_TRUE(DBS_CDatabaseTransfer::Receive(*poDatabase, oLink.m_poClient));
            EXPECT_EQ(oLink.m_poClient, poDatabase->GetSourceConnection());
            EXPECT_NE(0u, poDatabase->GetSourceHandle());
        }
        else
        {
            // The later ones are hosts: nothing of the first one's source comes with the address.
            poDatabase->BeginSynchronize();
            EXPECT_TRUE(poDatabase->IsServerSynchronized());
        }
        // The object was made with placement new in a local array, so its destructor is called by
        // hand and the storage is used again in the next round.
        poDatabase->~DBS_CDatabaseData();
    }
}

TEST(DatabaseSync, HostSendsASubsetAndTheClientReceivesExactlyItsRows)
{
    auto poSource = fn_poMakeWorld();
    Net_CManager oManager(nullptr);
    CMachine oServerSide(nullptr);
    CMachine oClientSide(fn_poEmptyClientDatabase());
    Net_CTCPLocalServer *poServer = new Net_CTCPLocalServer(&oManager, &oServerSide, &oServerSide);
    poServer->m_fn_bListen(4800);
    Net_CTCPLocalClient *poClient = new Net_CTCPLocalClient(&oManager, &oClientSide, &oClientSide);
    ASSERT_TRUE(poClient->m_fn_bConnect("", 4800));
    Net_CClient *poPeer = oServerSide.m_oConnections.back();

    // The riders table with all its columns, and two of its four rows.
    DBS_CDatabaseSubset oSubset(nullptr, poSource.get(), (0x11 << 8) | 0xFF);
    // The subset was made with one table, the riders, so that table has index 0 here although it
    // has index 1 in the source.
    DBS_CTableSubset *poRiders = oSubset.GetTableSubset(0);
    ASSERT_NE(nullptr, poRiders);
    // Rows are selected by index, first 3 and then 1, which are the riders with the keys 4 and 2.
    poRiders->SelectRow(3);
    poRiders->SelectRow(1);
    DBS_CTableData *poAll = poSource->GetTableData(1);
    // Keys are used for the comparison because the received table has its own indexes: its two
    // rows stand at 0 and 1.
    const std::vector<i32x> oKeys = {poAll->GetKeyFromIndex(3), poAll->GetKeyFromIndex(1)};
    for (bool bCompress : {false, true})
    {
        SCOPED_TRACE(bCompress);
        oClientSide.m_poDatabase = fn_poEmptyClientDatabase();
        // Reset for each round, or the success of the plain transfer would hide a failure of the
        // compressed one.
        oClientSide.m_bLoaded = false;
        DBS_CDatabase *poSent = &oSubset; // through the base class, as the scripts call it
        ASSERT_TRUE(poSent->Send(poPeer, "DATABASE_CLIENT", bCompress));
        oManager.m_fn_vUpdate();
        ASSERT_TRUE(oClientSide.m_bLoaded);
        DBS_CDatabaseData &roGot = *oClientSide.m_poDatabase;
        // The team table must not come along, although the riders refer to it through fkIDteam.
        ASSERT_EQ(1, roGot.GetNumTables());
        DBS_CTableData *poGot = roGot.GetTableData(roGot.GetTableIndex("DYN_cyclist"));
        ASSERT_NE(nullptr, poGot);
        EXPECT_EQ(2, poGot->GetNumRows());
        EXPECT_EQ(poAll->GetNumColumns(), poGot->GetNumColumns());
        for (i32x iKey : oKeys)
        {
            // Together with the row count of 2 this proves that exactly the selected rows arrived,
            // under the keys they have in the source.
            ASSERT_TRUE(poGot->IsKey(iKey)) << iKey;
            EXPECT_STREQ(fn_oCell(*poSource, "DYN_cyclist", iKey, "gene_sz_name").szGet(),
                         fn_oCell(roGot, "DYN_cyclist", iKey, "gene_sz_name").szGet());
            EXPECT_EQ(fn_iGet(*poSource, "DYN_cyclist", iKey, "fkIDteam"), fn_iGet(roGot, "DYN_cyclist", iKey, "fkIDteam"));
        }
    }
    poClient->m_fn_vRequestClose();
    delete poServer;
    for (i32x i = 0; i < 6; i++)
        oManager.m_fn_vUpdate();
}
