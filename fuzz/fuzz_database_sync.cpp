// Fuzz target: a diff block received from a peer, checked and applied to a small database
// as a client and as a synchronised host. A refused block must leave the database exactly
// as it was.
#include "databaseserver/tests/test_database_fixture.h"
#include "databaseserver/DBS_Transfer.h"
#include "basic/Assert.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    if (_uiSize > (1u << 20))
        return 0;
    for (i32x iMode = 0; iMode < 2; iMode++)
    {
        std::unique_ptr<DBS_CDatabaseData> poDatabase = Test_fn_poMakeDatabase();
        if (iMode == 1)
            poDatabase->BeginSynchronize();
        std::string oBefore = Test_fn_oDump(*poDatabase);
        if (!DBS_CDatabaseTransfer::ApplyDiffBlock(*poDatabase, _pData, ui32x(_uiSize), 0) &&
            Test_fn_oDump(*poDatabase) != oBefore)
            abort(); // a refused diff changed the database
    }
    return 0;
}
