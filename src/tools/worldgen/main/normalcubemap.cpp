// normalcubemap: writes the six normalisation cube-map faces into a content folder
// ("normalcubemap [content folder]", "content" by default).
#include "tools/worldgen/WG_Cubemap.h"
#include <cstdio>
#include <string>

int main(int _iArgc, char **_aszArgv)
{
    const char *szContent = _iArgc > 1 ? _aszArgv[1] : "content";
    std::string oError;
    if (!WG_fn_bWriteNormalCubemap(szContent, oError))
    {
        std::fprintf(stderr, "normalcubemap: %s\n", oError.c_str());
        return 1;
    }
    std::printf("normalcubemap: wrote the six faces into %s/ZV_Textures/FX\n", szContent);
    return 0;
}
