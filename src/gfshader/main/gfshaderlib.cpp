// gfshaderlib: writes the framework's shader library files into a folder (by default the
// content's "Shaders/Data/DX9") and the camera-occlusion texture into "../Textures" beside it.
#include "gfshader/GFShaderLibraryFiles.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <string>

int main(int _iArgc, char **_ppcArgv)
{
    const char *pcFolder = _iArgc > 1 ? _ppcArgv[1] : "content/Shaders/Data/DX9";
    if (!GFWriteShaderLibrary(pcFolder))
    {
        std::fprintf(stderr, "gfshaderlib: cannot write the shader library into %s\n", pcFolder);
        return 1;
    }
    const std::string sTextures = std::string(pcFolder) + "/../Textures";
    if (!Plat_fn_bMakeDirectories(sTextures.c_str()) || !GFWriteOcclusionTexture(sTextures.c_str()))
    {
        std::fprintf(stderr, "gfshaderlib: cannot write the occlusion texture into %s\n", sTextures.c_str());
        return 1;
    }
    return 0;
}
