// Fuzz target: the game program's command line through the splitter and the option loop; every
// text field stays terminated within its size.
#include "app/Zvm_CommandLine.h"
#include "app/Zvm_Globals.h"
#include "basic/Assert.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
const bool s_bQuiet = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog), true);

template <size_t N>
void fn_vCheckField(const char (&_a_cField)[N])
{
    if (std::memchr(_a_cField, 0, N) == nullptr)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    (void)s_bQuiet;
    const std::string oLine(reinterpret_cast<const char *>(_pData), _uiSize);
    Zvm_fn_vResetGlobals();
    Zvm_SStartSettings oSettings;
    Zvm_fn_vReadCommandLine(oLine.c_str(), oSettings);
    fn_vCheckField(oSettings.m_a104_cJoinAddress);
    fn_vCheckField(oSettings.m_a128_cLogin);
    fn_vCheckField(oSettings.m_a32_cGameKey);
    fn_vCheckField(oSettings.m_a1024_cGameName);
    fn_vCheckField(oSettings.m_a1024_cSavedGame);
    if ((oSettings.m_iHost == 0 && oSettings.m_iNetwork == 0) || (g_bDisplayDebugPanels != 0 && g_bDisplayDebugPanels != 1))
        __builtin_trap(); // only "-join" clears the host flag, and it makes a network game
    return 0;
}
