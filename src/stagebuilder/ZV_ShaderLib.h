// ZV_ShaderLib: the one-time load, at program start, of the binary shader library the stage's
// blocs, terrain and trees are drawn with: where the shader programs lie, which class makes
// the library's shaders, and the "ShadersLib" library callback of the engine's shader factory.
#pragma once
#include "platform/Types.h"
#include <string>

class NiBinaryShader;
class NiRenderer;
class NiShaderLibrary;

class ZV_ShaderLib
{
public:
    // Stores the base path and loads the library: 1 on success, 0 (with an assertion) without.
    static i32x s_fn_iInit(const char *_szBasePath);

    // Built from the stored base path: "<base>Shaders", "<root>/Data/DX9/",
    // "<root>/Lib/VC71/ShadersLib.nl9".
    static std::string s_fn_oGetShaderRoot();
    static std::string s_fn_oGetProgramDirectory();
    static std::string s_fn_oGetLibraryFile();

    // The binary shader library's class hook: the game framework's binary shader for
    // "Hk_ShaderClass" (any case), else none.
    static NiBinaryShader *s_fn_poCreateShaderClass(const char *_szClassName);
    // The shader factory's library callback: the binary shader library for names containing
    // "ShadersLib", else false and no library.
    static bool s_fn_bCreateLibrary(const char *_szLibraryName, NiRenderer *_poRenderer, i32x _iDirectoryCount,
                                    const char *const *_ppszDirectories, bool _bRecurse, NiShaderLibrary *&_rpoLibrary);

    // The game framework's binary shader (GFBinaryShader) is made through this maker; another
    // can be put in its place (tests), null puts the framework's back.
    typedef NiBinaryShader *(*FrameworkShaderMaker)();
    static void s_fn_vSetFrameworkShaderMaker(FrameworkShaderMaker _pfnMaker);
};
