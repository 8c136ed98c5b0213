// Fuzz target: arbitrary text compiled as a script source. Errors are reported, nothing
// crashes or hangs. (Compiled programs are not run: a script may loop forever by design.)
#include "basic/Assert.h"
#include "virtualmachine/VM_Parser.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static bool s_bInit = [] {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
        fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeOff);
        return true;
    }();
    (void)s_bInit;
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x2000, 0x100, 512);
    // Includes resolve inside a folder that does not exist, so no real file is read.
    oParser.m_fn_vSetIncludeFolders({"/nonexistent-zv-fuzz-folder"});
    oParser.m_fn_bCompileText("fuzz.cnd", reinterpret_cast<const char *>(_pData), _uiSize);
    return 0;
}
