// Fuzz target: a delta file (table diffs) read from memory and applied to a small database,
// once plain, once while recording a delta and once as a synchronised host.
#include "databaseserver/tests/test_database_fixture.h"
#include "basic/Assert.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
    if (_uiSize > (1u << 20))
        return 0;
    for (i32x iMode = 0; iMode < 3; iMode++)
    {
        std::unique_ptr<DBS_CDatabaseData> poDatabase = Test_fn_poMakeDatabase();
        if (iMode == 1)
            poDatabase->BeginDelta();
        if (iMode == 2)
            poDatabase->BeginSynchronize();
        Chk_CLoad oLoad;
        if (oLoad.vOpenFile("delta", nullptr, _pData, ui32x(_uiSize)) != 0)
            return 0;
        poDatabase->LoadDeltaChunks(oLoad, 1, i64x(_uiSize));
        oLoad.vCloseFile();
        Test_fn_oWriteMemory([&](Chk_CSave &_roSave) { poDatabase->SaveDeltaChunks(_roSave, iMode == 2 ? 0 : 1); });
    }
    return 0;
}
