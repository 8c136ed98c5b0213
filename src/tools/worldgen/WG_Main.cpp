// The worldgen program's command line: "--seed N" and "--out FOLDER"; anything else gives the
// usage text and exit code 2, a failed run exit code 1.
#include "tools/worldgen/WG_World.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int fn_iUsage()
{
    std::fprintf(stderr, "usage: worldgen [--seed N] [--out FOLDER]\n"
                         "  writes database/, ZV_Stages/ and Classifications/ of the sample world into FOLDER\n"
                         "  (default \"content\"); N is a whole number 0..4294967295 (default %u)\n",
                 WG_DEFAULT_SEED);
    return 2;
}

bool fn_bParseSeed(const char *_szText, ui32x &_ruiSeed)
{
    if (!_szText || !*_szText || *_szText == '-' || *_szText == '+')
        return false;
    errno = 0;
    char *pEnd = nullptr;
    unsigned long long ullValue = std::strtoull(_szText, &pEnd, 10);
    if (errno != 0 || *pEnd != 0 || ullValue > 0xFFFFFFFFull)
        return false;
    _ruiSeed = ui32x(ullValue);
    return true;
}
} // namespace

int WG_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    ui32x uiSeed = WG_DEFAULT_SEED;
    std::string oOut = "content";
    for (int i = 1; i < _iArgc; i++)
    {
        if (std::strcmp(_aszArgv[i], "--seed") == 0 && i + 1 < _iArgc)
        {
            if (!fn_bParseSeed(_aszArgv[++i], uiSeed))
                return fn_iUsage();
        }
        else if (std::strcmp(_aszArgv[i], "--out") == 0 && i + 1 < _iArgc && *_aszArgv[i + 1])
            oOut = _aszArgv[++i];
        else
            return fn_iUsage();
    }
    std::string oError;
    if (!WG_fn_bGenerate(oOut.c_str(), uiSeed, oError))
    {
        std::fprintf(stderr, "worldgen: %s\n", oError.c_str());
        return 1;
    }
    std::printf("worldgen: wrote the world of seed %u into %s\n", uiSeed, oOut.c_str());
    return 0;
}
