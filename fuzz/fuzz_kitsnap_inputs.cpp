// Fuzz target: bytes as KitSnap's jersey list, as its command file read through the engine's
// file layer, and as the command text split into tokens with every switch looked up.
#include "basic/Assert.h"
#include "tools/kitsnap/KitSnap.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
// Sets failed asserts to log before the first input arrives, so that explicit traps mark broken
// guarantees. The input then takes three routes: through a file into the command reader, straight
// into the pair list, and as a string into the tokenizer.
const bool s_bQuiet = (fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog), true);

void s_fn_vParse(const char *_pcText)
{
    CommandLine kLine(_pcText);
    size_t uiLength = std::strlen(_pcText);
    for (ui32x ui = 0; ui < kLine.GetCount(); ui++)
        if (std::strlen(kLine.GetToken(ui)) > uiLength)
            __builtin_trap();
    for (const char *pc : {"full", "refrast", "swvertex", "nvperf", "", "-"})
        kLine.Option(pc);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    (void)s_bQuiet;
    // The process id keeps parallel runs from overwriting each other's file; within one process
    // each input replaces the last.
    static const std::string s_szPath = "/tmp/fuzz_kitsnap_cmdline_" + std::to_string(getpid()) + ".txt";
    if (FILE *pkFile = std::fopen(s_szPath.c_str(), "wb"))
    {
        std::fwrite(_pData, 1, _uiSize, pkFile);
        std::fclose(pkFile);
        std::string szText;
        if (CommandLine::ReadCommandFile(s_szPath.c_str(), szText))
        {
            // Text that was read successfully must fit in 1023 characters and hold no line break.
            if (szText.size() > 1023 || szText.find_first_of("\r\n") != std::string::npos)
                __builtin_trap();
            s_fn_vParse(szText.c_str());
        }
    }
    JerseyPairList kList;
    kList.Parse(reinterpret_cast<const char *>(_pData), _uiSize);
    // Checked first, because the loop below uses the count as its index limit.
    if (kList.m_iCount < 0 || kList.m_iCount > JerseyPairList::MAX_PAIRS)
        __builtin_trap();
    for (i32x i = 0; i < kList.m_iCount; i++)
        if (kList.m_aszSource[i].empty() || kList.m_aszDestination[i].size() > JerseyPairList::MAX_TOKEN)
            __builtin_trap();
    // The copy adds the terminating zero that strlen needs; a zero byte inside the input ends the
    // text early.
    const std::string szLine(reinterpret_cast<const char *>(_pData), _uiSize);
    s_fn_vParse(szLine.c_str());
    return 0;
}
