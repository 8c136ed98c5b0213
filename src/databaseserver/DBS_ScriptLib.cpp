// The scripts' database library: every native bound by name in the constructor. Each reads
// its parameters, asks the manager for the object a handle names and calls one database
// operation; a handle that names no object of the needed kind gives the neutral result (0,
// 0.0, "", "#NULL#" or 666) and changes nothing.
#include "databaseserver/DBS_ScriptLib.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "databaseserver/DBS_Manager.h"
#include "databaseserver/DBS_Transfer.h"
#include "net/Net_Argument.h"
#include "net/Net_Network.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>

namespace
{
enum
{
    // Size of the array JoinIds fills, so valid slots run from 0 to 8. The natives Join and
    // Join_Constructor2 hand those nine slots to the manager one by one, and the count assertion
    // in JoinIds is written out separately; a change here has to be made in all of these places
    // together.
    DBS_SCRIPT_iMaxJoinParams = 9,   // database and eight packed ids
    // Upper limit on list elements that the three dump natives (HTML, text, and text with a chosen
    // separator) pass to the database, so that one very long list column can't swell a dump.
    // Scripts have no parameter to change it.
    DBS_SCRIPT_iDumpListElements = 1024
};

// One script call: its parameters, its result and the lookups of the handles it names.
// Parameters the call does not give read as 0, 0.0 or "" (VM_SNativeArgs).
struct SCall : VM_SNativeArgs
{
    // The library that bound the native. fn_vBind registers it as the owner pointer and the
    // virtual machine hands it back as _pOwner on each call; it may be null, and then the manager
    // is null too.
    DBS_ScriptLibrary *m_poLib;
    // Taken from the library once per call. It must stay declared after m_poLib, because members
    // are initialised in declaration order and this initialiser reads m_poLib. The lookups that go
    // through it test it first, so without a manager they answer null and the native falls into
    // its neutral result.
    DBS_CManager *m_poManager;
    // Where the value for the script goes. The Ret methods can be const because they change the
    // object pointed to, not the pointer. They write through it without a test, so it must be
    // valid whenever a native returns a value.
    Net_CArgument *m_poResult;

    // A null argument array forces the count to 0 whatever count was passed in. With a count of 3
    // and no array, the base holds 0 parameters, so I(0) reads as 0 and S(1) as "" instead of
    // touching the missing array. The cast back from void is right only because fn_vBind registers
    // a DBS_ScriptLibrary pointer as the owner.
    SCall(void *_pOwner, ui32x _uiCount, Net_CArgument *_poArgs, Net_CArgument *_poResult)
        : VM_SNativeArgs{_poArgs ? _uiCount : 0, _poArgs}, m_poLib(static_cast<DBS_ScriptLibrary *>(_pOwner)),
          m_poManager(m_poLib ? m_poLib->m_fn_poGetManager() : nullptr), m_poResult(_poResult)
    {
    }
    // A row kind parameter; false for a value that is no kind.
    bool Kind(ui32x _uiIndex, EROW &_reKind) const
    {
        // Callers write the object test first, as in "poJoin && c.Kind(1, eKind)". When the object
        // is null, Kind isn't run and the local kind stays uninitialised, which does no harm
        // because the same short circuit skips the code that would read it. Keep that order, and
        // read the kind only after Kind has answered true.
        i32x iKind = I(_uiIndex);
        ZV_ASSERT(iKind >= EROW_Index && iKind <= EROW_Last, "wrong row kind");
        _reKind = EROW(iKind);
        // The range is tested again here, apart from the assertion, so the refusal of a bad kind
        // doesn't depend on how assertions are built. Both ends count as valid: EROW_Index and
        // EROW_Last pass, while EROW_Last + 1 gives false and the native returns its neutral
        // value.
        return iKind >= EROW_Index && iKind <= EROW_Last;
    }
    // The functions that state their parameter count.
    void Expect(ui32x _uiCount) const { ZV_ASSERT(m_uiCount == _uiCount, "Pas le bon nombre de params"); }

    // Db, Data and Sub read the same sort of integer handle but ask for different types. A native
    // picks the one whose class has the operation it needs, so this choice also decides which
    // databases the native works on. Swapping one for another changes which handles are accepted,
    // even where the code still compiles.
    DBS_CDatabase *Db(ui32x _uiIndex) const { return m_poManager ? m_poManager->GetDatabase(I(_uiIndex)) : nullptr; }
    DBS_CDatabaseData *Data(ui32x _uiIndex) const
    {
        // Used by the natives that load, transfer, synchronise or handle deltas, since those
        // operations take a DBS_CDatabaseData and not the more general DBS_CDatabase.
        return m_poManager ? m_poManager->GetDatabaseData(I(_uiIndex)) : nullptr;
    }
    DBS_CDatabaseSubset *Sub(ui32x _uiIndex) const
    {
        // The two TableSubset natives call Sub only as a check: they throw the pointer away and
        // then ask the manager for the table by raw indexes. The check keeps a handle that isn't a
        // subset from reaching GetSubsetTable.
        return m_poManager ? m_poManager->GetDatabaseSubset(I(_uiIndex)) : nullptr;
    }
    // Table of a database by (database, table) parameters.
    DBS_CTable *Table(ui32x _uiIndex) const
    {
        // Uses two parameters in a row, so the next free one is the given index plus 2. In
        // Table_AddAndCopyRow the destination table takes parameters 0 and 1, Table(2) takes 2 and
        // 3, and the source row is therefore read from 4.
        return m_poManager ? m_poManager->GetTableByIndex(I(_uiIndex), I(_uiIndex + 1)) : nullptr;
    }
    DBS_CTableData *DataTable(ui32x _uiIndex) const
    {
        // Reads the same pair of parameters as Table but asks for a DBS_CTableData. The natives
        // that delete by key or by sorted index, and those that add a copied row, use it; deleting
        // by plain index goes through Table.
        return m_poManager ? m_poManager->GetDataTable(I(_uiIndex), I(_uiIndex + 1)) : nullptr;
    }
    // The handle is turned into a pointer afresh on each call and no native keeps the pointer
    // afterwards. A script may therefore hold a handle for as long as it likes: if it no longer
    // names a join, the lookup gives null and the native does nothing.
    DBS_CAccessor *Join(ui32x _uiIndex) const { return m_poManager ? m_poManager->GetJoin(I(_uiIndex)) : nullptr; }
    // Also answers for the fixed query slots, which scripts fill through Query_Create. That is why
    // Query_Destructor compares the handle with DBS_QUERY_HANDLE_BASE before it deletes, while the
    // other query natives take either sort of handle.
    DBS_CQuery *Query(ui32x _uiIndex) const { return m_poManager ? m_poManager->GetQuery(I(_uiIndex)) : nullptr; }
    // Condition nodes are found through a static lookup of their own class, not through the
    // manager, so this works without a manager and needs no query handle. The cast to unsigned
    // undoes the cast to signed made in RetCond.
    DBS_CCondition *Cond(ui32x _uiIndex) const { return DBS_CCondition::s_fn_poFromHandle((ui32x)I(_uiIndex)); }
    Net_CNetwork *Client(ui32x _uiIndex) const
    {
        // Network clients live in the general handle table, so the lookup names the expected kind
        // as well as the handle. The transfer natives test both the database and the client before
        // they act, so one bad handle of the two means that nothing is sent or received.
        return Handle_fn_poGet<Net_CNetwork>((ui32x)I(_uiIndex), Handle_eKind_NetComponent);
    }
    // The database's own scratch join on one packed id (valid until its next Join).
    DBS_CAccessor *ScratchJoin(ui32x _uiDatabase, ui32x _uiId) const
    {
        // Using this twice on the same database within one native points both results at the same
        // join object, with the second id replacing the first. A native that needs two joins at
        // once has to build one of them itself, as DB_AddAndCopyRow does for its source.
        DBS_CDatabase *poDatabase = Db(_uiDatabase);
        return poDatabase ? poDatabase->Join(I(_uiId)) : nullptr;
    }

    // Natives with nothing to report often still return 0 through this. Others leave the result as
    // the caller prepared it, among them the delta natives and Query_Execute, so a script can't
    // tell success from failure by the value of either group.
    void RetI(i32x _iValue) const { m_poResult->Set_i32Value(_iValue); }
    void RetF(f32x _fValue) const { m_poResult->Set_f32Value(_fValue); }
    // A null text is turned into "", so the argument object is never handed a null string. A
    // missing object is a different case: there the native itself chooses between "" and the
    // library's null string.
    void RetS(const char *_szText) const { m_poResult->Set_szValue(_szText ? _szText : ""); }
    // Scripts hold nodes as signed integers, so the unsigned handle is cast here and cast back in
    // Cond with no bits lost: a handle of 0x80000001 would go out as -2147483647 and come back as
    // 0x80000001. A null node gives 0.
    void RetCond(DBS_CCondition *_poCondition) const { RetI(_poCondition ? (i32x)_poCondition->GetHandle() : 0); }
    // The text for "no such object" in Database_GetName and in the Join_GetStringFrom natives.
    // Join_szGet, Table_GetName and Database_GetStringData answer "" instead, so scripts that
    // compare with the null string depend on which native they called. The literal is used only
    // when there is no library to ask.
    const char *Null() const { return m_poLib ? m_poLib->m_fn_szGetNullString() : "#NULL#"; }

    // Database then up to eight packed ids (Join, Join_Constructor2); ids not given are 0.
    void JoinIds(i32x _a9_iIds[DBS_SCRIPT_iMaxJoinParams]) const
    {
        ZV_ASSERT(m_uiCount < 8 + 1 + 1, "too much args");
        ZV_ASSERT(m_uiCount > 1, "uiNumParam>1");
        for (ui32x i = 0; i < DBS_SCRIPT_iMaxJoinParams; ++i)
            _a9_iIds[i] = I(i);
    }
};

// Opens a lambda and stops just before its body, so the braces that follow in the tables are the
// function body. The lambda must capture nothing, since only then does it convert to the plain
// function pointer stored in SNative; anything a native needs has to come in through its
// parameters.
#define NATIVE                                                                                             \
    [](void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult) -> i32x
// Builds the call object on the stack under the fixed name c. It relies on the parameter names
// _pOwner, _uiNumArgs, _poArgs and _poResult, so a callback written without NATIVE, like the
// shared functions and templates below, must use these names exactly.
#define CALL const SCall c(_pOwner, _uiNumArgs, _poArgs, _poResult)

// One row of the binding tables. The tables are constant and live as long as the program, so the
// name and callback pointers in them stay valid after binding.
struct SNative
{
    // The name scripts call the function by. It is the only link between script and callback:
    // nothing here checks it at compile time, so a changed spelling breaks the scripts that use
    // the old one.
    const char *m_szName;
    // The callback's own return value is 0 in each native of these tables, including when a handle
    // is bad. What the script receives travels through the result argument, so an error must be
    // reported there and not by returning another number.
    VM_CExternalCallback m_pfnCallback;
};

// Shared by Database_Destructor and Subset_Destructor.
i32x s_fn_iDatabaseDestructor(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs,
                              Net_CArgument *_poResult)
{
    // The handle goes to the manager as it is, with no lookup by type first. That lets one
    // function serve both database and subset destructors, and leaves it to DeleteDatabase to
    // decide what a handle that names nothing means. The script gets 0 in either case.
    CALL;
    if (c.m_poManager)
        c.m_poManager->DeleteDatabase(c.I(0));
    c.RetI(0);
    return 0;
}

// Shared by Database_Update and Database_DeleteNow.
i32x s_fn_iDatabaseDeleteNow(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs,
                             Net_CArgument *_poResult)
{
    // Both script names run the same deletion step, so a script that calls Database_Update and
    // then Database_DeleteNow asks for it twice. The database is looked up first, and an unknown
    // handle skips the step.
    CALL;
    if (DBS_CDatabase *poDatabase = c.Db(0))
        poDatabase->DeleteNow();
    c.RetI(0);
    return 0;
}

// The join value natives whose row kind is fixed by their name.
template <EROW KIND> i32x s_fn_iJoinGetInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // KIND is fixed at compile time, so it needs no range check through Kind, and each row kind
    // named in the table gets a function of its own. Parameter 0 is the join and parameter 1 the
    // row, read as an index, a key or a sorted position according to KIND. The parameterised
    // natives such as Join_iGet put the kind between the two, so their row is parameter 2.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->iGet(KIND, c.I(1)) : 0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinGetFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The row is still an integer; only the result is a float. A join that isn't there gives 0.0,
    // the same value a real cell may hold, so a script has to check the join by other means if the
    // difference matters.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetF(poJoin ? poJoin->fGet(KIND, c.I(1)) : 0.0f);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinGetString(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // A missing join gives the null string here, so a script can tell it from an empty cell, which
    // comes back as "". Join_szGet makes no such difference.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetS(poJoin ? poJoin->szGet(KIND, c.I(1)) : c.Null());
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinGetListSize(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The size for one row's list cell. Scripts use it as the bound for the element parameter of
    // the list getters: a size of 3 means elements 0, 1 and 2.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->GetListSize(KIND, c.I(1)) : 0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinGetListInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Parameter 1 selects the row and parameter 2 the element within that row's list. Swapping
    // them still compiles and still runs, as both are plain integers.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->iListGet(KIND, c.I(1), c.I(2)) : 0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinGetListFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetF(poJoin ? poJoin->fListGet(KIND, c.I(1), c.I(2)) : 0.0f);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The script gets 0 whether or not the value was written, so a lost join handle passes without
    // a sign. The same holds for the other setters in this group.
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->iSet(KIND, c.I(1), c.I(2));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The value is read with F and not I, in keeping with the setter it goes to; the row stays an
    // integer. A value left out by the script is written as 0.0.
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->fSet(KIND, c.I(1), c.F(2));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetString(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The text is passed on directly from the argument, without the local copy that Join_szSet
    // makes. A value left out by the script reads as "", so the cell is then set to an empty text.
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->szSet(KIND, c.I(1), c.S(2));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetListSize(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Parameter 1 is the row and parameter 2 the new size. A size left out reads as 0, so a call
    // that is one parameter short asks for an empty list.
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->SetListSize(KIND, c.I(1), c.I(2));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetListInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Takes four parameters: join, row, element and value. A list should be given its size through
    // the matching SetListSize native before its elements are written.
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->iListSet(KIND, c.I(1), c.I(2), c.I(3));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinSetListFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    CALL;
    if (DBS_CAccessor *poJoin = c.Join(0))
        poJoin->fListSet(KIND, c.I(1), c.I(2), c.F(3));
    c.RetI(0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinFindInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Works the opposite way to the getters: parameter 1 is the value looked for and the answer is
    // an integer from the search. A missing join gives 0, which is also a possible row number, so
    // 0 alone doesn't prove that the value was found.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->iFind(KIND, c.I(1)) : 0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinFindFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Only the value looked for is a float. The answer is still an integer, which is why this
    // returns through RetI and not RetF.
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->fFind(KIND, c.F(1)) : 0);
    return 0;
}
template <EROW KIND> i32x s_fn_iJoinFindString(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    CALL;
    DBS_CAccessor *poJoin = c.Join(0);
    c.RetI(poJoin ? poJoin->szFind(KIND, c.S(1)) : 0);
    return 0;
}

// Query_SelectWhere<type><operator>: a comparison under the query's root node.
template <ECONDITIONTYPE OPERATOR> i32x s_fn_iSelectWhereInt(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The new node is dropped and the script gets 0, so a condition made this way can't be changed
    // later through the Condition_ natives; Operator_Add_iCondition on the root returns the
    // handle. The condition only joins the tree here. Rows are tested when Query_Execute runs, and
    // the root's operator decides how this condition combines with the others.
    CALL;
    if (DBS_CQuery *poQuery = c.Query(0))
        poQuery->GetRootOperator()->Add_iCondition(c.S(1), OPERATOR, c.I(2));
    c.RetI(0);
    return 0;
}
template <ECONDITIONTYPE OPERATOR> i32x s_fn_iSelectWhereFloat(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    CALL;
    if (DBS_CQuery *poQuery = c.Query(0))
        poQuery->GetRootOperator()->Add_fCondition(c.S(1), OPERATOR, c.F(2));
    c.RetI(0);
    return 0;
}
template <ECONDITIONTYPE OPERATOR> i32x s_fn_iSelectWhereString(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // Parameter 1 is the path to the column and parameter 2 the text to compare with. Both are
    // read in the same call, as the integer and float versions also do with their path and value.
    CALL;
    if (DBS_CQuery *poQuery = c.Query(0))
        poQuery->GetRootOperator()->Add_szCondition(c.S(1), OPERATOR, c.S(2));
    c.RetI(0);
    return 0;
}

// ---------------------------------------------------------------- manager and databases
const SNative s_a_oDatabaseNatives[] = {
    {"DatabaseManager_GetNumActiveDatabases", NATIVE {
         CALL;
         c.RetI(c.m_poManager ? c.m_poManager->GetNumActiveDatabases() : 0);
         return 0;
     }},
    {"Database_Constructor", NATIVE {
         CALL;
         c.RetI(c.m_poManager ? c.m_poManager->CreateDatabase(c.S(0)) : 0);
         return 0;
     }},
    {"Database_CopyConstructor", NATIVE {
         CALL;
         std::string oName = c.S(0);
         c.RetI(c.m_poManager && c.Db(1) ? c.m_poManager->CreateCopy(oName.c_str(), c.I(1)) : 0);
         return 0;
     }},
    {"Database_Destructor", s_fn_iDatabaseDestructor},
    {"Subset_Destructor", s_fn_iDatabaseDestructor},
    {"Database_Find", NATIVE {
         CALL;
         c.RetI(c.m_poManager ? c.m_poManager->FindDatabase(c.S(0)) : -1);
         return 0;
     }},
    {"Database_GetName", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         c.RetS(poDatabase ? poDatabase->GetName() : c.Null());
         return 0;
     }},
    {"Database_GetType", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         // -1 for no database: neither of the two types.
         c.RetI(poDatabase ? (i32x)poDatabase->GetDatabaseType() : -1);
         return 0;
     }},
    {"Database_GetNumTables", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         c.RetI(poDatabase ? poDatabase->GetNumTables() : 0);
         return 0;
     }},
    {"Database_Load", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
         {
             // Loading needs a DBS_CDatabaseData, while Database_Save below accepts any
             // DBS_CDatabase, so a handle that can be saved can't always be loaded into. The file
             // name is held in a local copy for the length of the load.
             std::string oFile = c.S(1);
             poDatabase->Load(oFile.c_str());
         }
         c.RetI(0);
         return 0;
     }},
    {"Database_Save", NATIVE {
         CALL;
         if (DBS_CDatabase *poDatabase = c.Db(0))
         {
             // The flag in parameter 2 counts as set for any value other than 0. A script that
             // leaves it out gets 0, and so false.
             std::string oFile = c.S(1);
             poDatabase->Save(oFile.c_str(), c.I(2) != 0);
         }
         c.RetI(0);
         return 0;
     }},
    {"Database_Update", s_fn_iDatabaseDeleteNow},
    {"Database_DeleteNow", s_fn_iDatabaseDeleteNow},
    {"Database_DebugHTMLPrint", NATIVE {
         CALL;
         if (DBS_CDatabase *poDatabase = c.Db(0))
             poDatabase->DebugHtmlPrint(nullptr, DBS_SCRIPT_iDumpListElements);
         c.RetI(0);
         return 0;
     }},
    {"Database_DebugTXTPrint", NATIVE {
         CALL;
         if (DBS_CDatabase *poDatabase = c.Db(0))
             poDatabase->DebugTXTPrint(nullptr, "\t", DBS_SCRIPT_iDumpListElements, false, false);
         c.RetI(0);
         return 0;
     }},
    {"Database_DebugTXTPrintExt", NATIVE {
         CALL;
         if (DBS_CDatabase *poDatabase = c.Db(0))
         {
             // Differs from Database_DebugTXTPrint only in the separator, which is a tab there and
             // comes from the script here. A missing separator reads as "", so the values are then
             // written with nothing chosen between them.
             std::string oSeparator = c.S(1);
             poDatabase->DebugTXTPrint(nullptr, oSeparator.c_str(), DBS_SCRIPT_iDumpListElements, false, false);
         }
         c.RetI(0);
         return 0;
     }},

    // ------------------------------------------------------------ transfer and synchronisation
    {"Database_AddNetClient", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.Client(1);
         if (poDatabase && poClient)
             DBS_CDatabaseTransfer::AddNetClient(*poDatabase, poClient);
         return 0;
     }},
    {"Database_Send", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.Client(2);
         if (poDatabase && poClient)
         {
             // The parameters here are database, name, client, so the client is number 2. In
             // Database_AddNetClient, Database_Receive and the delta natives it is number 1. The
             // name is copied only once both handles have been found.
             std::string oName = c.S(1);
             DBS_CDatabaseTransfer::Send(*poDatabase, poClient, oName.c_str(), true);
         }
         return 0;
     }},
    {"Database_Receive", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.Client(1);
         if (poDatabase && poClient)
             DBS_CDatabaseTransfer::Receive(*poDatabase, poClient);
         return 0;
     }},
    {"Database_BeginSynchronize", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
             poDatabase->BeginSynchronize();
         return 0;
     }},
    {"Database_CheckForDBUpdate", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
             DBS_CDatabaseTransfer::SendUpdateOK(*poDatabase, nullptr);
         c.RetI(0);
         return 0;
     }},
    {"Database_SendSynchronization", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
             DBS_CDatabaseTransfer::SendSynchronization(*poDatabase, nullptr);
         c.RetI(0);
         return 0;
     }},
    {"Database_ReceiveSynchronization", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.I(1) != 0 ? c.Client(1) : nullptr;
         if (poDatabase && poClient)
             DBS_CDatabaseTransfer::ReceiveDiff(*poDatabase, poClient, 0);
         return 0;
     }},
    {"Database_BeginDelta", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
             poDatabase->BeginDelta();
         return 0;
     }},
    {"Database_SendDelta", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.Client(1);
         if (poDatabase && poClient)
             DBS_CDatabaseTransfer::SendDiffTo(*poDatabase, poClient, 1);
         return 0;
     }},
    {"Database_ReceiveDelta", NATIVE {
         CALL;
         DBS_CDatabaseData *poDatabase = c.Data(0);
         Net_CNetwork *poClient = c.Client(1);
         if (poDatabase && poClient)
             DBS_CDatabaseTransfer::ReceiveDiff(*poDatabase, poClient, 1);
         return 0;
     }},
    {"Database_LoadDelta", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
         {
             // The literal 1 is the same one that Database_SendDelta, Database_ReceiveDelta and
             // Database_SaveDelta pass, while Database_ReceiveSynchronization passes 0 to the same
             // ReceiveDiff. Keep the four delta natives in step if this value ever changes.
             std::string oFile = c.S(1);
             poDatabase->LoadDelta(oFile.c_str(), 1);
         }
         return 0;
     }},
    {"Database_SaveDelta", NATIVE {
         CALL;
         if (DBS_CDatabaseData *poDatabase = c.Data(0))
         {
             // Parameter 2 is a flag that is true for any value but 0 and false when left out. The
             // script's result isn't set, so a save that fails can't be seen from the return
             // value.
             std::string oFile = c.S(1);
             poDatabase->SaveDelta(oFile.c_str(), 1, c.I(2) != 0);
         }
         return 0;
     }},

    // ------------------------------------------------------------ database and table subsets
    {"Subset_Constructor", NATIVE {
         CALL;
         std::string oName = c.S(0);
         c.RetI(c.m_poManager && c.Db(1) ? c.m_poManager->CreateSubset(oName.c_str(), c.I(1)) : 0);
         return 0;
     }},
    {"Subset_SelectTable", NATIVE {
         CALL;
         DBS_CDatabaseSubset *poSubset = c.Sub(0);
         c.RetI(poSubset ? poSubset->SelectTable(c.S(1)) : -1);
         return 0;
     }},
    {"Subset_SelectTable2", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
             poSubset->SelectTableId(c.I(1));
         return 0;
     }},
    {"Subset_SelectColumn", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
             poSubset->SelectColumn(c.I(1));
         return 0;
     }},
    {"Subset_SelectAllRows", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
             poSubset->SelectAllRows(c.I(1));
         return 0;
     }},
    {"Subset_SelectAllColumns", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
             poSubset->SelectAllColumns(c.I(1));
         return 0;
     }},
    {"DatabaseSubset_Clear", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
             poSubset->Clear();
         c.RetI(0);
         return 0;
     }},
    {"TableSubset_SelectColumns", NATIVE {
         CALL;
         DBS_CTableSubset *poTable = c.m_poManager && c.Sub(0) ? c.m_poManager->GetSubsetTable(c.I(0), c.I(1)) : nullptr;
         if (poTable)
         {
             // Reached only when the handle names a subset and the manager finds the table in it.
             // The column text is passed on whole; splitting it, if it names several columns, is
             // the table's work.
             std::string oColumns = c.S(2);
             poTable->SelectColumns(oColumns.c_str());
         }
         c.RetI(0);
         return 0;
     }},
    {"TableSubset_SelectAllRows", NATIVE {
         CALL;
         DBS_CTableSubset *poTable = c.m_poManager && c.Sub(0) ? c.m_poManager->GetSubsetTable(c.I(0), c.I(1)) : nullptr;
         if (poTable)
             poTable->SelectAllRows();
         c.RetI(0);
         return 0;
     }},
    {"Table_SetName", NATIVE {
         CALL;
         if (DBS_CDatabaseSubset *poSubset = c.Sub(0))
         {
             // Nothing is renamed here: the call selects the table named in parameter 2 into the
             // subset and compares the index it gets with the one the script expected in parameter
             // 1. A script that expects 0, then 1, must therefore name its tables in that order.
             // The selection has already been made when the assertion runs, so a mismatch doesn't
             // undo it.
             i32x iTableIndex = poSubset->SelectTable(c.S(2));
             ZV_ASSERT(c.I(1) == iTableIndex, "wrong index");
         }
         c.RetI(0);
         return 0;
     }},
};

// ---------------------------------------------------------------- tables
const SNative s_a_oTableNatives[] = {
    {"Table_GetName", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         c.RetS(poTable ? poTable->GetName() : "");
         return 0;
     }},
    {"Table_GetNumRows", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         c.RetI(poTable ? poTable->GetNumRows() : 0);
         return 0;
     }},
    {"Table_AddRow", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         c.RetI(poTable ? poTable->AddRow(EROW_Index, 0) : 0);
         return 0;
     }},
    {"Table_DeleteAllRows", NATIVE {
         CALL;
         if (DBS_CTable *poTable = c.Table(0))
             poTable->DeleteAllRows();
         return 0;
     }},
    {"Table_DeleteRowFromIndex", NATIVE {
         CALL;
         if (DBS_CTable *poTable = c.Table(0))
             poTable->DeleteRow(c.I(2), EROW_Index);
         c.RetI(0);
         return 0;
     }},
    {"Table_DeleteRowFromKey", NATIVE {
         CALL;
         if (DBS_CTableData *poTable = c.DataTable(0))
             poTable->DeleteRow(c.I(2), EROW_Key);
         c.RetI(0);
         return 0;
     }},
    {"Table_DeleteRowFromSortedIndex", NATIVE {
         CALL;
         if (DBS_CTableData *poTable = c.DataTable(0))
             poTable->DeleteRow(c.I(2), EROW_Sort);
         c.RetI(0);
         return 0;
     }},
    {"Table_GetIndexFromName", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         c.RetI(poDatabase ? poDatabase->GetTableIndex(c.S(1)) : 0);
         return 0;
     }},
    {"Table_Sort", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         std::string oTable = c.S(1);
         DBS_CTable *poTable = poDatabase ? poDatabase->GetTableByName(oTable.c_str()) : nullptr;
         if (poTable)
         {
             // The table was found by name, not by index, so the parameters are database, table
             // name, column name and sort direction. The result tells only whether the table
             // exists: 0 if it was found and -1 if not. It says nothing about the column.
             std::string oColumn = c.S(2);
             poTable->SortByName(oColumn.c_str(), c.I(3));
         }
         c.RetI(poTable ? 0 : -1);
         return 0;
     }},
    {"Table_GetSortDirection", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         c.RetI(poTable ? poTable->GetSortDirection() : 0);
         return 0;
     }},
    {"Table_GetRow", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         EROW eFrom, eTo;
         bool bKinds = c.Kind(3, eFrom) && c.Kind(4, eTo);
         c.RetI(poTable && bKinds ? poTable->GetRow(c.I(2), eFrom, eTo) : 0);
         return 0;
     }},
    {"Table_AddAndCopyRow", NATIVE {
         CALL;
         DBS_CTableData *poTable = c.DataTable(0);
         DBS_CTable *poSource = c.Table(2);
         i32x iRow = c.I(4);
         // A source row that is not there is refused before a row is added.
         bool bSource = poSource && iRow >= 0 && iRow < poSource->GetNumRows();
         c.RetI(poTable && bSource ? poTable->AddAndCopyRow(poSource, iRow, 0) : -1);
         return 0;
     }},
    {"Table_AddAndCopyRowWithForcedKey", NATIVE {
         CALL;
         DBS_CTableData *poTable = c.DataTable(0);
         DBS_CTable *poSource = c.Table(2);
         i32x iRow = c.I(4);
         bool bSource = poSource && iRow >= 0 && iRow < poSource->GetNumRows();
         c.RetI(poTable && bSource ? poTable->AddAndCopyRow(poSource, iRow, c.I(5)) : -1);
         return 0;
     }},
    {"Table_IsKey", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         c.RetI(poTable && poTable->IsKey(c.I(2)) ? 1 : 0);
         return 0;
     }},
    {"Table_ResetRow", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         EROW eKind;
         if (poTable && c.Kind(2, eKind))
             poTable->ResetRow(c.I(3), eKind);
         c.RetI(0);
         return 0;
     }},
    {"Column_GetName", NATIVE {
         CALL;
         DBS_CTable *poTable = c.Table(0);
         i32x iColumn = c.I(2);
         bool bColumn = poTable && iColumn >= 0 && iColumn < poTable->GetNumColumns();
         c.RetS(bColumn ? poTable->GetColumnName(iColumn) : "");
         return 0;
     }},
};

// ---------------------------------------------------------------- joins
const SNative s_a_oJoinNatives[] = {
    {"Join", NATIVE {
         CALL;
         i32x a9_iIds[DBS_SCRIPT_iMaxJoinParams];
         c.JoinIds(a9_iIds);
         c.RetI(c.m_poManager ? c.m_poManager->TemporaryJoin(a9_iIds[0], a9_iIds[1], a9_iIds[2], a9_iIds[3], a9_iIds[4],
                                                             a9_iIds[5], a9_iIds[6], a9_iIds[7], a9_iIds[8])
                              : 0);
         return 0;
     }},
    {"Join_Constructor2", NATIVE {
         CALL;
         i32x a9_iIds[DBS_SCRIPT_iMaxJoinParams];
         c.JoinIds(a9_iIds);
         c.RetI(c.m_poManager ? c.m_poManager->CreateJoinFromIds(a9_iIds[0], a9_iIds[1], a9_iIds[2], a9_iIds[3],
                                                                 a9_iIds[4], a9_iIds[5], a9_iIds[6], a9_iIds[7],
                                                                 a9_iIds[8])
                              : 0);
         return 0;
     }},
    {"Join_Constructor", NATIVE {
         CALL;
         std::string oDesc = c.S(1);
         c.RetI(c.m_poManager ? c.m_poManager->CreateJoinFromDesc(c.I(0), oDesc.c_str()) : 0);
         return 0;
     }},
    {"Join_Destructor", NATIVE {
         CALL;
         // The manager refuses the temporary joins, which belong to its rotation.
         if (c.m_poManager)
             c.m_poManager->DeleteJoin(c.I(0));
         c.RetI(0);
         return 0;
     }},
    {"Join_Find", NATIVE {
         CALL;
         c.RetI(c.m_poManager && c.Db(1) ? c.m_poManager->FindJoin(c.S(0), c.I(1)) : 0);
         return 0;
     }},
    {"Join_GetDatabase", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetI(poJoin ? c.m_poManager->GetDatabaseIndex(poJoin->GetDatabase()) : 0);
         return 0;
     }},
    {"Join_GetDesc", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetS(poJoin ? poJoin->GetDesc() : "");
         return 0;
     }},
    {"Join_GetDataDesc", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetS(poJoin ? poJoin->GetDataDesc() : "");
         return 0;
     }},
    {"Join_GetDataType", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetI(poJoin ? (i32x)poJoin->GetDataType() : (i32x)EDATATYPE_Unknown);
         return 0;
     }},
    {"Join_GetNumRows", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetI(poJoin ? poJoin->GetNumRows() : 0);
         return 0;
     }},
    {"Join_GetRow", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eFrom, eTo;
         bool bKinds = c.Kind(2, eFrom) && c.Kind(3, eTo);
         c.RetI(poJoin && bKinds ? poJoin->GetRow(c.I(1), eFrom, eTo) : 0);
         return 0;
     }},
    {"Join_GetSortDirection", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         c.RetI(poJoin ? poJoin->GetSortDirection() : 0);
         return 0;
     }},
    {"Join_Sort", NATIVE {
         CALL;
         if (DBS_CAccessor *poJoin = c.Join(0))
             poJoin->Sort(c.I(1));
         c.RetI(0);
         return 0;
     }},
    {"Join_Count", NATIVE {
         CALL;
         if (DBS_CAccessor *poJoin = c.Join(0))
             poJoin->Count();
         c.RetI(0);
         return 0;
     }},
    {"Join_GetCount", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(2, eKind) ? poJoin->GetCount(c.I(1), eKind) : 0);
         return 0;
     }},
    {"Join_Copy", NATIVE {
         CALL;
         if (DBS_CAccessor *poJoin = c.Join(0))
             poJoin->Copy(c.I(1), c.I(2));
         c.RetI(0);
         return 0;
     }},

    {"Join_GetIntFromIndex", s_fn_iJoinGetInt<EROW_Index>},
    {"Join_GetIntFromKey", s_fn_iJoinGetInt<EROW_Key>},
    {"Join_GetIntFromSortedIndex", s_fn_iJoinGetInt<EROW_Sort>},
    {"Join_GetFloatFromIndex", s_fn_iJoinGetFloat<EROW_Index>},
    {"Join_GetFloatFromKey", s_fn_iJoinGetFloat<EROW_Key>},
    {"Join_GetFloatFromSortedIndex", s_fn_iJoinGetFloat<EROW_Sort>},
    {"Join_GetStringFromIndex", s_fn_iJoinGetString<EROW_Index>},
    {"Join_GetStringFromKey", s_fn_iJoinGetString<EROW_Key>},
    {"Join_GetStringFromSortedIndex", s_fn_iJoinGetString<EROW_Sort>},
    {"Join_GetListSizeFromIndex", s_fn_iJoinGetListSize<EROW_Index>},
    {"Join_GetListSizeFromKey", s_fn_iJoinGetListSize<EROW_Key>},
    {"Join_GetListIntDataFromIndex", s_fn_iJoinGetListInt<EROW_Index>},
    {"Join_GetListIntDataFromKey", s_fn_iJoinGetListInt<EROW_Key>},
    {"Join_GetListFloatDataFromIndex", s_fn_iJoinGetListFloat<EROW_Index>},
    {"Join_GetListFloatDataFromKey", s_fn_iJoinGetListFloat<EROW_Key>},
    {"Join_SetIntFromIndex", s_fn_iJoinSetInt<EROW_Index>},
    {"Join_SetIntFromKey", s_fn_iJoinSetInt<EROW_Key>},
    {"Join_SetFloatFromIndex", s_fn_iJoinSetFloat<EROW_Index>},
    {"Join_SetFloatFromKey", s_fn_iJoinSetFloat<EROW_Key>},
    {"Join_SetStringFromIndex", s_fn_iJoinSetString<EROW_Index>},
    {"Join_SetStringFromKey", s_fn_iJoinSetString<EROW_Key>},
    {"Join_SetListSizeFromIndex", s_fn_iJoinSetListSize<EROW_Index>},
    {"Join_SetListSizeFromKey", s_fn_iJoinSetListSize<EROW_Key>},
    {"Join_SetListIntDataFromIndex", s_fn_iJoinSetListInt<EROW_Index>},
    {"Join_SetListIntDataFromKey", s_fn_iJoinSetListInt<EROW_Key>},
    {"Join_SetListFloatDataFromIndex", s_fn_iJoinSetListFloat<EROW_Index>},
    {"Join_SetListFloatDataFromKey", s_fn_iJoinSetListFloat<EROW_Key>},
    {"Join_FindIndexFromIntData", s_fn_iJoinFindInt<EROW_Index>},
    {"Join_FindKeyFromIntData", s_fn_iJoinFindInt<EROW_Key>},
    {"Join_FindSortedIntData", s_fn_iJoinFindInt<EROW_Sort>},
    {"Join_FindIndexFromFloatData", s_fn_iJoinFindFloat<EROW_Index>},
    {"Join_FindKeyFromFloatData", s_fn_iJoinFindFloat<EROW_Key>},
    {"Join_FindSortedFloatData", s_fn_iJoinFindFloat<EROW_Sort>},
    {"Join_FindIndexFromStringData", s_fn_iJoinFindString<EROW_Index>},
    {"Join_FindKeyFromStringData", s_fn_iJoinFindString<EROW_Key>},
    {"Join_FindSortedStringData", s_fn_iJoinFindString<EROW_Sort>},

    // Join values with the row kind as a parameter; these check their parameter count.
    {"Join_iGet", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(1, eKind) ? poJoin->iGet(eKind, c.I(2)) : 0);
         return 0;
     }},
    {"Join_fGet", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetF(poJoin && c.Kind(1, eKind) ? poJoin->fGet(eKind, c.I(2)) : 0.0f);
         return 0;
     }},
    {"Join_szGet", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetS(poJoin && c.Kind(1, eKind) ? poJoin->szGet(eKind, c.I(2)) : "");
         return 0;
     }},
    {"Join_GetListSize", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(1, eKind) ? poJoin->GetListSize(eKind, c.I(2)) : 0);
         return 0;
     }},
    {"Join_iListGet", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         i32x iValue = 0;
         if (poJoin && c.Kind(1, eKind))
         {
             // The local value starts at 0 and keeps it if the join or the row kind is refused, so
             // the single RetI below serves both outcomes.
             i32x iElement = c.I(3);
             // Elements count from 0, so a list of 3 accepts 0, 1 and 2, and 3 trips the
             // assertion. The size is asked for with the same kind and row as the read that
             // follows; if one changes, the other must change with it, or the check would measure
             // a different list.
             ZV_ASSERT(iElement >= 0 && iElement < poJoin->GetListSize(eKind, c.I(2)), "OUT OF BOUNDS ILIST ACCESS !");
             iValue = poJoin->iListGet(eKind, c.I(2), iElement);
         }
         c.RetI(iValue);
         return 0;
     }},
    {"Join_fListGet", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         f32x fValue = 0.0f;
         if (poJoin && c.Kind(1, eKind))
         {
             // Follows the same steps as Join_iListGet, with 0.0 as the value kept when the join
             // or the kind is refused.
             i32x iElement = c.I(3);
             // The message is word for word the one used by Join_iListGet, so when it appears, the
             // place of the assertion tells which of the two natives was called, not its text.
             ZV_ASSERT(iElement >= 0 && iElement < poJoin->GetListSize(eKind, c.I(2)), "OUT OF BOUNDS ILIST ACCESS !");
             fValue = poJoin->fListGet(eKind, c.I(2), iElement);
         }
         c.RetF(fValue);
         return 0;
     }},
    {"Join_iFind", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(1, eKind) ? poJoin->iFind(eKind, c.I(2)) : 0);
         return 0;
     }},
    {"Join_fFind", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(1, eKind) ? poJoin->fFind(eKind, c.F(2)) : 0);
         return 0;
     }},
    {"Join_szFind", NATIVE {
         CALL;
         c.Expect(3);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         c.RetI(poJoin && c.Kind(1, eKind) ? poJoin->szFind(eKind, c.S(2)) : 0);
         return 0;
     }},
    {"Join_iSet", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->iSet(eKind, c.I(2), c.I(3));
         c.RetI(0);
         return 0;
     }},
    {"Join_fSet", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->fSet(eKind, c.I(2), c.F(3));
         c.RetI(0);
         return 0;
     }},
    {"Join_szSet", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
         {
             // The text is parameter 3, after join, kind and row. The local copy lives until the
             // block ends, so the join can read it for the whole of the call even if the argument
             // changes meanwhile.
             std::string oText = c.S(3);
             poJoin->szSet(eKind, c.I(2), oText.c_str());
         }
         c.RetI(0);
         return 0;
     }},
    {"Join_iAdd", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->iAdd(eKind, c.I(2), c.I(3));
         c.RetI(0);
         return 0;
     }},
    {"Join_fAdd", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->fAdd(eKind, c.I(2), c.F(3));
         c.RetI(0);
         return 0;
     }},
    {"Join_iSetAllRows", NATIVE {
         CALL;
         c.Expect(2);
         if (DBS_CAccessor *poJoin = c.Join(0))
             poJoin->iSetAllRows(c.I(1));
         c.RetI(0);
         return 0;
     }},
    {"Join_fSetAllRows", NATIVE {
         CALL;
         c.Expect(2);
         if (DBS_CAccessor *poJoin = c.Join(0))
             poJoin->fSetAllRows(c.F(1));
         c.RetI(0);
         return 0;
     }},
    {"Join_szSetAllRows", NATIVE {
         CALL;
         c.Expect(2);
         if (DBS_CAccessor *poJoin = c.Join(0))
         {
             // There is no row or kind here: parameter 1 is the text and the join applies it to
             // its rows. Left out, it reads as "", which asks for the cells to be emptied, so the
             // count check above matters.
             std::string oText = c.S(1);
             poJoin->szSetAllRows(oText.c_str());
         }
         c.RetI(0);
         return 0;
     }},
    {"Join_SetListSize", NATIVE {
         CALL;
         c.Expect(4);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->SetListSize(eKind, c.I(2), c.I(3));
         return 0;
     }},
    {"Join_iListSet", NATIVE {
         CALL;
         c.Expect(5);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->iListSet(eKind, c.I(2), c.I(3), c.I(4));
         c.RetI(0);
         return 0;
     }},
    {"Join_fListSet", NATIVE {
         CALL;
         c.Expect(5);
         DBS_CAccessor *poJoin = c.Join(0);
         EROW eKind;
         if (poJoin && c.Kind(1, eKind))
             poJoin->fListSet(eKind, c.I(2), c.I(3), c.F(4));
         c.RetI(0);
         return 0;
     }},
};

// ---------------------------------------------------------------- single tables and descriptions
const SNative s_a_oCellNatives[] = {
    {"DB_GetNumRows", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         c.RetI(poJoin ? poJoin->GetNumRows() : 0);
         return 0;
     }},
    {"DB_IsKey", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         c.RetI(poJoin && poJoin->IsKey(c.I(2)) ? 1 : 0);
         return 0;
     }},
    {"DB_IsValidId", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         c.RetI(poDatabase && poDatabase->IsValidId(c.I(1)) ? 1 : 0);
         return 0;
     }},
    {"DB_GetRow", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         EROW eFrom, eTo;
         bool bKinds = c.Kind(2, eFrom) && c.Kind(4, eTo);
         c.RetI(poJoin && bKinds ? poJoin->GetRow(c.I(3), eFrom, eTo) : 0);
         return 0;
     }},
    {"DB_AddRow", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         EROW eKind;
         c.RetI(poJoin && c.Kind(2, eKind) ? poJoin->AddRow(eKind, 0) : 0);
         return 0;
     }},
    {"DB_AddRowSpecificKey", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         EROW eKind;
         c.RetI(poJoin && c.Kind(2, eKind) ? poJoin->AddRow(eKind, c.I(3)) : 0);
         return 0;
     }},
    {"DB_AddAndCopyRow", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         DBS_CDatabase *poSourceDatabase = c.Db(3);
         EROW eKind;
         i32x iRow = -1;
         if (poJoin && poSourceDatabase && c.Kind(5, eKind))
         {
             // A join of its own: the database's scratch join may be the destination's.
             DBS_CAccessor oSource(poSourceDatabase, c.I(4));
             // The script's order differs from the order of this call. Parameters 0 to 2 belong to
             // the destination (database, id and the value passed last here), and 3 to 6 to the
             // source (database, id, kind and row). The row number is kept outside the block
             // because the source join is destroyed at its end. It starts at -1, so a bad handle
             // or kind ends in the assertion below too, and any negative answer reaches the script
             // as -1.
             iRow = poJoin->AddAndCopyRow(&oSource, eKind, c.I(6), c.I(2));
         }
         ZV_ASSERT(iRow >= 0, "impossible de creer cette key");
         c.RetI(iRow >= 0 ? iRow : -1);
         return 0;
     }},
    {"DB_DeleteRow", NATIVE {
         CALL;
         DBS_CAccessor *poJoin = c.ScratchJoin(0, 1);
         EROW eKind;
         if (poJoin && c.Kind(2, eKind))
             poJoin->DeleteRow(c.I(3), eKind);
         return 0;
     }},
    {"DB_DeleteNow", NATIVE {
         CALL;
         if (DBS_CAccessor *poJoin = c.ScratchJoin(0, 1))
             poJoin->DeleteNow();
         return 0;
     }},
    {"DB_DeleteAllRows", NATIVE {
         CALL;
         if (DBS_CAccessor *poJoin = c.ScratchJoin(0, 1))
             poJoin->DeleteAllRows();
         return 0;
     }},

    {"Database_GetNumRows", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         c.RetI(poDatabase ? poDatabase->GetNumRowsFromDesc(c.S(1)) : 0);
         return 0;
     }},
    {"Database_GetIntData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetI(poDatabase && c.Kind(2, eKind) ? poDatabase->GetIntData(c.S(1), eKind, c.I(3)) : 0);
         return 0;
     }},
    {"Database_GetFloatData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetF(poDatabase && c.Kind(2, eKind) ? poDatabase->GetFloatData(c.S(1), eKind, c.I(3)) : 0.0f);
         return 0;
     }},
    {"Database_GetStringData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetS(poDatabase && c.Kind(2, eKind) ? poDatabase->GetStringData(c.S(1), eKind, c.I(3)) : "");
         return 0;
     }},
    {"Database_GetListSizeData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetI(poDatabase && c.Kind(2, eKind) ? poDatabase->GetListSizeData(c.S(1), eKind, c.I(3)) : 0);
         return 0;
     }},
    {"Database_GetListIntData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetI(poDatabase && c.Kind(2, eKind) ? poDatabase->GetListIntData(c.S(1), eKind, c.I(3), c.I(4)) : 0);
         return 0;
     }},
    {"Database_GetListFloatData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         c.RetF(poDatabase && c.Kind(2, eKind) ? poDatabase->GetListFloatData(c.S(1), eKind, c.I(3), c.I(4)) : 0.0f);
         return 0;
     }},
    {"Database_SetIntData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
             poDatabase->SetIntData(c.S(1), eKind, c.I(3), c.I(4));
         c.RetI(0);
         return 0;
     }},
    {"Database_SetFloatData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
             poDatabase->SetFloatData(c.S(1), eKind, c.I(3), c.F(4));
         c.RetI(0);
         return 0;
     }},
    {"Database_SetStringData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
         {
             // The description gets its own copy, so it can't share storage with the value text
             // that S(4) supplies in the same call. Parameters 2 and 3 are the row kind and the
             // row.
             std::string oDesc = c.S(1);
             poDatabase->SetStringData(oDesc.c_str(), eKind, c.I(3), c.S(4));
         }
         c.RetI(0);
         return 0;
     }},
    {"Database_SetListSize", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
             poDatabase->SetListSizeData(c.S(1), eKind, c.I(3), c.I(4));
         c.RetI(0);
         return 0;
     }},
    {"Database_SetListIntData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
             poDatabase->SetListIntData(c.S(1), eKind, c.I(3), c.I(4), c.I(5));
         c.RetI(0);
         return 0;
     }},
    {"Database_SetListFloatData", NATIVE {
         CALL;
         DBS_CDatabase *poDatabase = c.Db(0);
         EROW eKind;
         if (poDatabase && c.Kind(2, eKind))
             poDatabase->SetListFloatData(c.S(1), eKind, c.I(3), c.I(4), c.F(5));
         c.RetI(0);
         return 0;
     }},
};

// ---------------------------------------------------------------- queries and conditions
const SNative s_a_oQueryNatives[] = {
    {"Query_Constructor", NATIVE {
         CALL;
         c.RetI(c.m_poManager && c.Db(0) ? c.m_poManager->CreateQuery(c.I(0)) : -1);
         return 0;
     }},
    {"Query_Create", NATIVE {
         CALL;
         if (c.m_poManager)
             c.m_poManager->CreateObsoleteQuery(c.I(0), c.I(1));
         c.RetI(0);
         return 0;
     }},
    {"Query_Destructor", NATIVE {
         CALL;
         // Only queries made by Query_Constructor; the fixed slots belong to the game.
         if (c.m_poManager && c.I(0) >= DBS_QUERY_HANDLE_BASE && c.Query(0))
             c.m_poManager->DeleteQuery(c.I(0));
         return 0;
     }},
    {"Query_SelectTable", NATIVE {
         CALL;
         if (DBS_CQuery *poQuery = c.Query(0))
         {
             // Adds one table path to the query. It has to come before Query_Execute, since a
             // passing base row selects only the rows that the paths known by then can reach.
             // Query_Select does the same job from a join handle instead of a text.
             std::string oDesc = c.S(1);
             poQuery->SelectTable(oDesc.c_str());
         }
         c.RetI(0);
         return 0;
     }},
    {"Query_Select", NATIVE {
         CALL;
         DBS_CQuery *poQuery = c.Query(0);
         DBS_CAccessor *poJoin = poQuery ? c.Join(1) : nullptr;
         if (poQuery && poJoin)
             poQuery->Select(poJoin);
         c.RetI(0);
         return 0;
     }},
    {"Query_SetRootOperator", NATIVE {
         CALL;
         DBS_CQuery *poQuery = c.Query(0);
         c.RetCond(poQuery ? poQuery->SetRootOperator(ECONDITIONTYPE(c.I(1))) : nullptr);
         return 0;
     }},
    {"Query_GetRootOperator", NATIVE {
         CALL;
         DBS_CQuery *poQuery = c.Query(0);
         c.RetCond(poQuery ? poQuery->GetRootOperator() : nullptr);
         return 0;
     }},
    {"Query_Execute", NATIVE {
         CALL;
         if (DBS_CQuery *poQuery = c.Query(0))
             poQuery->Execute(false);
         return 0;
     }},
    {"Query_ExecuteKeepCondition", NATIVE {
         CALL;
         if (DBS_CQuery *poQuery = c.Query(0))
             poQuery->Execute(true);
         return 0;
     }},
    {"Query_SelectWhereIntEqual", s_fn_iSelectWhereInt<ECONDITIONTYPE_Equal>},
    {"Query_SelectWhereFloatEqual", s_fn_iSelectWhereFloat<ECONDITIONTYPE_Equal>},
    {"Query_SelectWhereStringEqual", s_fn_iSelectWhereString<ECONDITIONTYPE_Equal>},
    {"Query_SelectWhereIntDifferent", s_fn_iSelectWhereInt<ECONDITIONTYPE_Different>},
    {"Query_SelectWhereFloatDifferent", s_fn_iSelectWhereFloat<ECONDITIONTYPE_Different>},
    {"Query_SelectWhereStringDifferent", s_fn_iSelectWhereString<ECONDITIONTYPE_Different>},
    {"Query_SelectWhereIntLessThan", s_fn_iSelectWhereInt<ECONDITIONTYPE_LessThan>},
    {"Query_SelectWhereFloatLessThan", s_fn_iSelectWhereFloat<ECONDITIONTYPE_LessThan>},
    {"Query_SelectWhereStringLessThan", s_fn_iSelectWhereString<ECONDITIONTYPE_LessThan>},
    {"Query_SelectWhereIntGreaterThan", s_fn_iSelectWhereInt<ECONDITIONTYPE_GreaterThan>},
    {"Query_SelectWhereFloatGreaterThan", s_fn_iSelectWhereFloat<ECONDITIONTYPE_GreaterThan>},
    {"Query_SelectWhereStringGreaterThan", s_fn_iSelectWhereString<ECONDITIONTYPE_GreaterThan>},

    // The Operator_ natives leave the result unset when the node (or the join) names nothing.
    {"Operator_Add_OperatorCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
             c.RetCond(poNode->Add_OperatorCondition(ECONDITIONTYPE(c.I(1))));
         return 0;
     }},
    {"Operator_iAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
             c.RetCond(poNode->iAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.I(3)));
         return 0;
     }},
    {"Operator_fAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
             c.RetCond(poNode->fAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.F(3)));
         return 0;
     }},
    {"Operator_szAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
             c.RetCond(poNode->szAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.S(3)));
         return 0;
     }},
    {"Operator_iListAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
         {
             // A list condition is made as an ordinary integer condition first and then told which
             // element of the list to compare, so the two steps must stay in this order. The
             // parameters are node, join, operator, value and element. With the value 5 and the
             // element 2, the leaf compares the third element with 5.
             DBS_CCondition *poLeaf = poNode->iAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.I(3));
             // The node may refuse to make a leaf, so the pointer is tested before the element is
             // set.
             if (poLeaf)
                 poLeaf->SetListIndex(c.I(4));
             // A null leaf returns 0 here, whereas a missing node or join skips this line and
             // leaves the result unset. Only the first case can be seen by a script as a plain 0.
             c.RetCond(poLeaf);
         }
         return 0;
     }},
    {"Operator_fListAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
         {
             // The comparison value is read as a float, while the element in parameter 4 stays an
             // integer. Apart from that it takes the same steps as the integer version.
             DBS_CCondition *poLeaf = poNode->fAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.F(3));
             if (poLeaf)
                 poLeaf->SetListIndex(c.I(4));
             // The handle of the leaf, not of the parent node, goes back to the script. This lets
             // Condition_fSet change the value compared with before the query is run again with
             // its conditions kept.
             c.RetCond(poLeaf);
         }
         return 0;
     }},
    {"Operator_CountAddCondition", NATIVE {
         CALL;
         DBS_CCondition *poNode = c.Cond(0);
         DBS_CAccessor *poJoin = poNode ? c.Join(1) : nullptr;
         if (poNode && poJoin)
             c.RetCond(poNode->CountAddCondition(poJoin, ECONDITIONTYPE(c.I(2)), c.I(3)));
         return 0;
     }},
    {"Operator_Add_iCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
             c.RetCond(poNode->Add_iCondition(c.S(1), ECONDITIONTYPE(c.I(2)), c.I(3)));
         return 0;
     }},
    {"Operator_Add_fCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
             c.RetCond(poNode->Add_fCondition(c.S(1), ECONDITIONTYPE(c.I(2)), c.F(3)));
         return 0;
     }},
    {"Operator_Add_szCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
         {
             // Path and value are both texts in this call; the copy keeps the path in storage of
             // its own while the value is read from parameter 3.
             std::string oDesc = c.S(1);
             c.RetCond(poNode->Add_szCondition(oDesc.c_str(), ECONDITIONTYPE(c.I(2)), c.S(3)));
         }
         return 0;
     }},
    {"Operator_Add_iListCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
         {
             // Takes a path text where Operator_iListAddCondition takes a join handle, so the
             // script needs no join of its own. The other parameters keep their places: operator
             // 2, value 3, element 4.
             DBS_CCondition *poLeaf = poNode->Add_iCondition(c.S(1), ECONDITIONTYPE(c.I(2)), c.I(3));
             // The element is set only on a leaf that was made. If a script leaves parameter 4
             // out, element 0 is used, because missing parameters read as 0.
             if (poLeaf)
                 poLeaf->SetListIndex(c.I(4));
             c.RetCond(poLeaf);
         }
         return 0;
     }},
    {"Operator_Add_fListCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
         {
             // The float counterpart, with the value read by F; the element index is set
             // afterwards in the same way.
             DBS_CCondition *poLeaf = poNode->Add_fCondition(c.S(1), ECONDITIONTYPE(c.I(2)), c.F(3));
             if (poLeaf)
                 poLeaf->SetListIndex(c.I(4));
             // Returning the leaf even when it is null gives the script 0, a handle for no node,
             // which it can test before calling a Condition_ native.
             c.RetCond(poLeaf);
         }
         return 0;
     }},
    {"Operator_Add_CountCondition", NATIVE {
         CALL;
         if (DBS_CCondition *poNode = c.Cond(0))
             c.RetCond(poNode->Add_CountCondition(c.S(1), ECONDITIONTYPE(c.I(2)), c.I(3)));
         return 0;
     }},
    {"Condition_iSet", NATIVE {
         CALL;
         if (DBS_CCondition *poLeaf = c.Cond(0))
             poLeaf->iSet(c.I(1));
         return 0;
     }},
    {"Condition_fSet", NATIVE {
         CALL;
         if (DBS_CCondition *poLeaf = c.Cond(0))
             poLeaf->fSet(c.F(1));
         return 0;
     }},
    {"Condition_szSet", NATIVE {
         CALL;
         if (DBS_CCondition *poLeaf = c.Cond(0))
             poLeaf->szSet(c.S(1));
         return 0;
     }},
};

// Registers each row of one table under its script name, with the library as owner. The parser
// hands that owner back on each call, so the library has to live for as long as scripts can call
// these natives. It must be passed as a DBS_ScriptLibrary pointer, because SCall casts the void
// pointer straight back to that type.
void fn_vBind(VM_CParser *_poParser, DBS_ScriptLibrary *_poLibrary, const SNative *_poNatives, size_t _uiCount)
{
    // The answer of each link call isn't looked at, so a name that can't be linked doesn't stop
    // the ones after it.
    for (size_t i = 0; i < _uiCount; ++i)
        _poParser->m_fn_bLinkExternalFunction(_poLibrary, _poNatives[i].m_szName, _poNatives[i].m_pfnCallback);
}
} // namespace

// The manager is only stored, and it is asked for again on each script call. The natives can
// therefore be bound with a null manager, and they then give their neutral results. The library
// doesn't create the manager here, so the manager has to outlive the script calls.
DBS_ScriptLibrary::DBS_ScriptLibrary(VM_CParser *_poParser, DBS_CManager *_poManager) : m_poManager(_poManager)
{
    // The count comes from the destination array, so the array must be exactly 7 bytes: the six
    // characters of the text and its closing zero. A larger array would read past the literal, and
    // a smaller one would lose the zero. The copy comes before the parser test so that the null
    // string is filled in even when nothing is bound.
    std::memcpy(m_szNullString, "#NULL#", sizeof(m_szNullString));
    if (!_poParser)
        return;
    // std::size takes the count from the array itself, so a native added to a table is bound
    // without any other change. It works only while the tables are true arrays and not pointers.
    fn_vBind(_poParser, this, s_a_oDatabaseNatives, std::size(s_a_oDatabaseNatives));
    fn_vBind(_poParser, this, s_a_oTableNatives, std::size(s_a_oTableNatives));
    fn_vBind(_poParser, this, s_a_oJoinNatives, std::size(s_a_oJoinNatives));
    fn_vBind(_poParser, this, s_a_oCellNatives, std::size(s_a_oCellNatives));
    // A new table of natives needs a line of its own here; without one its functions compile but
    // scripts can't call them.
    fn_vBind(_poParser, this, s_a_oQueryNatives, std::size(s_a_oQueryNatives));
}
