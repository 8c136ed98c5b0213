// Fuzz target: the gamerun command line, one argument per zero-separated piece of the input.
#include "tools/gamerun/GR_Run.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    std::vector<std::string> oArgs{"gamerun"};
    std::string oCurrent;
    for (size_t i = 0; i < _uiSize && oArgs.size() < 64; i++)
    {
        if (_pData[i] == 0)
        {
            oArgs.push_back(oCurrent);
            oCurrent.clear();
        }
        else
            oCurrent += char(_pData[i]);
    }
    oArgs.push_back(oCurrent);
    std::vector<const char *> oArgv;
    for (const std::string &roArg : oArgs)
        oArgv.push_back(roArg.c_str());
    GR_SOptions oOptions;
    if (GR_fn_bParseCommandLine(int(oArgv.size()), oArgv.data(), oOptions) &&
        (oOptions.m_oOut.empty() || oOptions.m_oContent.empty() || oOptions.m_iMode < 1 || oOptions.m_iMode > 4 || oOptions.m_iDays < 0))
        __builtin_trap(); // an accepted command line names both folders, a mode and a day count
    return 0;
}
