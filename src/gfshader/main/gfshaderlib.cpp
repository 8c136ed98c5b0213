// gfshaderlib: writes the framework's shader library files into a folder (by default the
// content's "Shaders/Data/DX9").
#include "gfshader/GFShaderLibraryFiles.h"
#include <cstdio>

int main(int _iArgc, char **_ppcArgv)
{
    const char *pcFolder = _iArgc > 1 ? _ppcArgv[1] : "content/Shaders/Data/DX9";
    if (!GFWriteShaderLibrary(pcFolder))
    {
        std::fprintf(stderr, "gfshaderlib: cannot write the shader library into %s\n", pcFolder);
        return 1;
    }
    return 0;
}
