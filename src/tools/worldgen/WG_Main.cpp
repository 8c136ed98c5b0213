// The worldgen program's command line: "--seed N" and "--out FOLDER"; anything else gives the
// usage text and exit code 2, a failed run exit code 1.
#include "tools/worldgen/WG_World.h"
#include <cstdio>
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

// Decimal digits only (no sign, no space), at most 0xFFFFFFFF.
bool fn_bParseSeed(const char *_szText, ui32x &_ruiSeed)
{
    // A missing or empty value is refused here, since the loop below would otherwise accept "" as
    // seed 0.
    if (!_szText || !*_szText)
        return false;
    // Held in 64 bits so that the range check sees the true value: 4294967296 is caught below,
    // where 32 bits would wrap it to 0.
    ui64x ullValue = 0;
    for (const char *p = _szText; *p; p++)
    {
        if (*p < '0' || *p > '9')
            return false;
        ullValue = ullValue * 10 + ui64x(*p - '0');
        // Checked after each digit, so the value never exceeds 0xFFFFFFFF before the next
        // multiplication and a long run of digits cannot overflow.
        if (ullValue > 0xFFFFFFFFull)
            return false;
    }
    _ruiSeed = ui32x(ullValue);
    return true;
}
} // namespace

// Sets the defaults first, then lets each option overwrite them, so a repeated option's last value
// wins. After false the outputs may be partly changed.
bool WG_fn_bParseCommandLine(int _iArgc, const char *const *_aszArgv, ui32x &_ruiSeed, std::string &_roOut)
{
    _ruiSeed = WG_DEFAULT_SEED;
    _roOut = "content";
    for (int i = 1; i < _iArgc; i++)
    {
        if (!_aszArgv[i])
            return false;
        // An option in last place has no value and falls through to the final else. The ++i
        // consumes the value, so "--out --seed" names a folder "--seed".
        if (std::strcmp(_aszArgv[i], "--seed") == 0 && i + 1 < _iArgc)
        {
            if (!fn_bParseSeed(_aszArgv[++i], _ruiSeed))
                return false;
        }
        else if (std::strcmp(_aszArgv[i], "--out") == 0 && i + 1 < _iArgc && _aszArgv[i + 1] && *_aszArgv[i + 1])
            _roOut = _aszArgv[++i];
        else
            return false;
    }
    return true;
}

int WG_fn_iMain(int _iArgc, const char *const *_aszArgv)
{
    ui32x uiSeed = 0;
    std::string oOut;
    if (!WG_fn_bParseCommandLine(_iArgc, _aszArgv, uiSeed, oOut))
        return fn_iUsage();
    std::string oError;
    if (!WG_fn_bGenerate(oOut.c_str(), uiSeed, oError))
    {
        std::fprintf(stderr, "worldgen: %s\n", oError.c_str());
        return 1;
    }
    std::printf("worldgen: wrote the world of seed %u into %s\n", uiSeed, oOut.c_str());
    return 0;
}
