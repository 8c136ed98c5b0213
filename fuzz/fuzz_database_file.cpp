// Fuzz target: a full database file (plain or compressed) read from memory, first into an
// empty database and then as a reload into a database with a schema, then used and saved.
#include "databaseserver/tests/test_database_fixture.h"
#include "basic/Assert.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

// Puts a loaded database through ordinary use: string and list cells are read, each column is
// sorted, a row is deleted and one added per table, and the result is saved to memory. The entry
// point does this twice. The empty database is used only if the load succeeded, while the one with
// a schema is used whatever the reload returned, so it has to stay usable after a refused file.
static void s_fn_vUse(DBS_CDatabaseData &_roDatabase)
{
    for (i32x t = 0; t < _roDatabase.GetNumTables(); t++)
    {
        DBS_CTableData *poTable = _roDatabase.GetTableData(t);
        for (i32x c = 0; c < poTable->GetNumColumns(); c++)
        {
            DBS_CColumn *poColumn = poTable->GetColumn(c);
            for (i32x r = 0; r < poTable->GetNumRows(); r++)
            {
                if (poColumn->GetDataType() == EDATATYPE_String)
                    (void)strlen(poColumn->GetString(r));
                else if (poColumn->GetDataType() == EDATATYPE_ListInt || poColumn->GetDataType() == EDATATYPE_ListFloat)
                {
                    i32x iSize = poColumn->GetListSize(r);
                    // An empty list is skipped because its last index would be -1. Both getters
                    // are called on either list type, so one of them reads across types.
                    if (iSize > 0)
                        (void)(poColumn->GetListInt(r, iSize - 1) + poColumn->GetListFloat(r, 0));
                }
            }
            // Sorting inside the loop means the next column is read in the new row order.
            poTable->SortByColumn(c, 1);
        }
        // A table of three rows goes to two and back to three, while an empty one skips the delete
        // and only gets the new row.
        if (poTable->GetNumRows() > 0)
            poTable->DeleteRow(0, EROW_Index);
        poTable->AddRow(EROW_Index, 0);
    }
    Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { _roDatabase.SaveChunks(_roSave); });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    if (_uiSize > (1u << 20))
        return 0;
    {
        DBS_CDatabaseData oDatabase(nullptr);
        if (oDatabase.LoadFromMemory(_pData, ui32x(_uiSize)))
            s_fn_vUse(oDatabase);
    }
    {
        std::unique_ptr<DBS_CDatabaseData> poDatabase = Test_fn_poMakeDatabase();
        poDatabase->LoadFromMemory(_pData, ui32x(_uiSize));
        s_fn_vUse(*poDatabase);
    }
    return 0;
}
