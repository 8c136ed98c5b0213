// The stage shader library loader.
#include "stagebuilder/ZV_ShaderLib.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/main/NiShader.h"
#include "gfshader/GFBinaryShader.h"
#include "stagebuilder/StageConstant.h"
#include <cstring>
#include <strings.h>

namespace
{
// Tells the engine where the stage's shader programs lie and supplies the hooks through which the
// shader library and its shaders are made. s_fn_iInit stores the base path first, since the root,
// program and library paths are all derived from it, then installs both hooks before it starts the
// load that relies on them. Shaders are made through this shared pointer, so a replaced maker
// affects only those created afterwards.
ZV_ShaderLib::FrameworkShaderMaker s_pfnFrameworkMaker = &GFBinaryShader::CreateForLibrary;
}

std::string ZV_ShaderLib::s_fn_oGetShaderRoot()
{
    const char *szBase = fn_roShaderLibBasePath().c_str();
    // No separator is added, so the base path must end in one: "Game/" gives "Game/Shaders", but
    // "Game" gives "GameShaders".
    return std::string(szBase ? szBase : "") + "Shaders";
}

std::string ZV_ShaderLib::s_fn_oGetProgramDirectory()
{
    return s_fn_oGetShaderRoot() + "/Data/DX9/";
}

std::string ZV_ShaderLib::s_fn_oGetLibraryFile()
{
    return s_fn_oGetShaderRoot() + "/Lib/VC71/ShadersLib.nl9";
}

void ZV_ShaderLib::s_fn_vSetFrameworkShaderMaker(FrameworkShaderMaker _pfnMaker)
{
    s_pfnFrameworkMaker = _pfnMaker ? _pfnMaker : &GFBinaryShader::CreateForLibrary;
}

NiBinaryShader *ZV_ShaderLib::s_fn_poCreateShaderClass(const char *_szClassName)
{
    // Null is tested first because strcasecmp may not be given it.
    if (!_szClassName || strcasecmp(_szClassName, "Hk_ShaderClass") != 0)
        return nullptr;
    return s_pfnFrameworkMaker();
}

bool ZV_ShaderLib::s_fn_bCreateLibrary(const char *_szLibraryName, NiRenderer *_poRenderer, i32x _iDirectoryCount,
                                       const char *const *_ppszDirectories, bool _bRecurse, NiShaderLibrary *&_rpoLibrary)
{
    // Cleared before the name test, so a refused name never leaves the caller with an old pointer.
    _rpoLibrary = nullptr;
    // A case-sensitive search anywhere in the name, so the full path built by s_fn_oGetLibraryFile
    // matches too.
    if (!_szLibraryName || !std::strstr(_szLibraryName, "ShadersLib"))
        return false;
    NSBShaderLib *poLibrary = nullptr;
    bool bResult = NSBShaderLib::Create(_poRenderer, _iDirectoryCount, _ppszDirectories, _bRecurse, poLibrary);
    _rpoLibrary = poLibrary;
    return bResult;
}

i32x ZV_ShaderLib::s_fn_iInit(const char *_szBasePath)
{
    fn_roShaderLibBasePath() = _szBasePath ? _szBasePath : "";
    const std::string oRoot = s_fn_oGetShaderRoot();
    const std::string oPrograms = s_fn_oGetProgramDirectory();
    const std::string oLibrary = s_fn_oGetLibraryFile();
    if (NiD3DProgramFactory *poPrograms = NiD3DProgramFactory::Create())
        poPrograms->SetProgramDirectory(oPrograms.c_str());
    NSBShader::SetCreateNiBinaryShaderCallback(&s_fn_poCreateShaderClass);
    NiShaderFactory::RegisterClassCreationCallback(&s_fn_bCreateLibrary);
    // Points into oRoot, which has to stay alive and unchanged until the load returns.
    const char *apszDirectories[] = {oRoot.c_str()};
    if (NiShaderFactory::LoadAndRegisterShaderLibrary(oLibrary.c_str(), 1, apszDirectories, true))
        return 1;
    ZV_ASSERT(false, fn_szFormat("Impossible de charger la bibliotheque de shader sur %s!", oLibrary.c_str()));
    return 0;
}
