// Network transfer of a data database: the whole database sent to a connection, then table
// diffs exchanged between the host and its clients so that a change made anywhere reaches all.
// Received blocks are outside input: they are checked in full before anything is applied.
#pragma once
#include "platform/Types.h"
#include <vector>

class DBS_CDatabase;
class DBS_CDatabaseData;
class Net_CNetwork;
class Net_CClient;

// Message names; every database message carries its name and the database name.
#define DBS_MSG_DATA "Database_Data"
#define DBS_MSG_SYNC "Database_Sync"
#define DBS_MSG_DELTA "Database_Delta"
#define DBS_MSG_UPDATEOK "Database_UpdateOK"

// The transfer operations of a data database. They work on any DBS_CDatabaseData, so that every
// database of the manager can take part without being of a special class; the state they use
// (distributed, client, synchronising, source connection, client list) lives in the database.
class DBS_CDatabaseTransfer
{
public:
    // Sends the whole database as a raw block, then "Database_Data" with _szName. False when
    // nothing could be sent (no live stream connection, nothing written). A subset sends the
    // tables, columns and rows it selects, as a database file of its own.
    static bool Send(DBS_CDatabase &_roDatabase, Net_CNetwork *_poComponent, const char *_szName, bool _bCompress);
    // Loads the whole database from the connection's last received block and frees the block.
    // A block that is damaged, or that names a table or column the database lacks when it
    // already has tables, is refused (logged) and the database stays as it was.
    static bool Receive(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent);
    // Adds the connection to the list to which a host sends its changes; only once distributed.
    static bool AddNetClient(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent);
    // Sends the pending synchronisation diffs (to the source connection of a client, to every
    // registered connection but _poSkip on a host) and commits them.
    static void SendSynchronization(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSkip);
    // Sends the diffs of the selector to one connection, or to every connection of the list.
    static void SendDiffTo(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent, i32x _iSelector);
    static void SendDiff(DBS_CDatabaseData &_roDatabase, const std::vector<Net_CNetwork *> &_roComponents,
                         i32x _iSelector);
    // Applies the diff block that the connection received (selector 0: synchronisation from a
    // peer, other: delta) and frees the block. True only for a client after a synchronisation.
    static bool ReceiveDiff(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poComponent, i32x _iSelector);
    // SendSynchronization, then "Database_UpdateOK" to the source (client) or the clients (host).
    static void SendUpdateOK(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSkip);

    // The checks made on received blocks, callable on plain buffers (tests, fuzzing).
    // True when the whole-database block may be loaded into the database.
    static bool CheckDatabaseBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize);
    // True when every table, column and key that the diff block names fits the database and
    // the block is complete, so that applying it cannot stop half-way.
    static bool CheckDiffBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize);
    // Checks, then applies a diff block with the selector; false (nothing applied) when refused.
    static bool ApplyDiffBlock(DBS_CDatabaseData &_roDatabase, const void *_pBlock, ui32x _uiSize, i32x _iSelector);

private:
    // The connection as a live stream client, or null (closed, deleted, or not a stream).
    static Net_CClient *s_fn_poStreamClient(Net_CNetwork *_poComponent);
    static bool s_fn_bSendMessage(Net_CNetwork *_poComponent, const char *_szMessage, const char *_szName);
    // The database's source connection when it is still alive (a deleted one is forgotten).
    static Net_CNetwork *s_fn_poLiveSource(DBS_CDatabaseData &_roDatabase);
    static std::vector<Net_CNetwork *> s_fn_oClientsExcept(DBS_CDatabaseData &_roDatabase, Net_CNetwork *_poSkip);
};
