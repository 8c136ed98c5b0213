// Fuzz target: the worldgen command line, one argument per zero-separated piece of the input.
#include "tools/worldgen/WG_World.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    std::vector<std::string> oArgs{"worldgen"};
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
    ui32x uiSeed = 0;
    std::string oOut;
    if (WG_fn_bParseCommandLine(int(oArgv.size()), oArgv.data(), uiSeed, oOut) && oOut.empty())
        __builtin_trap(); // an accepted command line always names a folder
    return 0;
}
