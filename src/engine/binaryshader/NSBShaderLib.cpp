// The binary shader library: directory scan, loading, lookup by name, and its library step.
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/binaryshader/NiBinaryShader.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "platform/Plat_Debug.h"
#include "platform/Plat_Path.h"
#include <atomic>
#include <cstring>
#include <strings.h>

namespace
{
bool s_bStarted = false;
// Set and tested in one atomic step by Create, so of two overlapping calls one goes on and the
// other returns false at once instead of waiting.
std::atomic<bool> s_bCreating{false};

// Cuts the directory first and then the last extension, so dots in directory names do no harm:
// "a.b\Water.fx.NSB" gives "Water.fx". A name without a slash or a dot passes through that step
// unchanged.
std::string fn_kBaseName(const std::string &_rkPath)
{
    size_t uSlash = _rkPath.find_last_of("/\\");
    std::string k = uSlash == std::string::npos ? _rkPath : _rkPath.substr(uSlash + 1);
    size_t uDot = k.find_last_of('.');
    return uDot == std::string::npos ? k : k.substr(0, uDot);
}
} // namespace

void NSBShaderLibStartup()
{
    s_bStarted = true;
}

void NSBShaderLibShutdown()
{
    s_bStarted = false;
    // Drops the caller's function, so that no pointer to it outlives the library step.
    NSBShader::SetCreateNiBinaryShaderCallback(nullptr);
}

bool NSBShaderLibIsStarted()
{
    return s_bStarted;
}

NSBShaderLib::NSBShaderLib() : NiShaderLibrary("NSBShaderLib") {}

NSBShaderLib::~NSBShaderLib()
{
    Plat_fn_vOutputDebugString("Releasing Binary Shaders!\n");
    // Releases only the list's references. A shader that someone else still holds lives on after
    // the library.
    m_kShaders.clear();
}

// A directory that fails is only logged, and the others still count. The call fails when another
// Create is running or when no shader at all was loaded, and the output pointer is then null.
bool NSBShaderLib::Create(NiRenderer *_pkRenderer, i32x _iDirectoryCount, const char *const *_ppcDirectories, bool _bRecurse,
                          NSBShaderLib *&_rpkLibrary)
{
    _rpkLibrary = nullptr;
    // The scan's state and the file version are one per process.
    if (s_bCreating.exchange(true))
        return false;
    NSBShaderLib *pkLibrary = new NSBShaderLib;
    for (i32x i = 0; _ppcDirectories && i < _iDirectoryCount; i++)
    {
        if (!pkLibrary->LoadNSBShaders(_ppcDirectories[i], _bRecurse))
            NSBDebugOutput("LoadNSBShaders failed on %s\n", _ppcDirectories[i] ? _ppcDirectories[i] : "");
    }
    // Cleared before the empty check, so both the failing and the successful return leave the way
    // open for a later call.
    s_bCreating = false;
    if (pkLibrary->m_kShaders.empty())
    {
        // Nobody holds the library yet.
        delete pkLibrary;
        return false;
    }
    pkLibrary->SetRenderer(_pkRenderer);
    _rpkLibrary = pkLibrary;
    return true;
}

// Appends to the list without clearing it, which lets the recursive calls share one vector. The
// result counts just the files found at or below this directory, and a directory that can't be
// listed counts as 0.
ui32x NSBShaderLib::CollectFiles(const char *_pcDirectory, const char *_pcExtension, bool _bRecurse, std::vector<std::string> &_rkFiles)
{
    if (!_pcDirectory || !*_pcDirectory || !_pcExtension || !*_pcExtension)
        return 0;
    std::string kDirectory = _pcDirectory;
    if (kDirectory.back() != '\\' && kDirectory.back() != '/')
        kDirectory += '\\';
    std::vector<Plat_SDirEntry> kEntries;
    if (!Plat_fn_bListDirectory(kDirectory.c_str(), kEntries))
        return 0;
    ui32x uiCount = 0;
    const size_t uExtension = std::strlen(_pcExtension);
    for (const Plat_SDirEntry &rk : kEntries)
    {
        std::string kPath = kDirectory + rk.m_oName;
        if (rk.m_bIsDirectory)
        {
            // Following "." or ".." would lead back to this directory or its parent, and the
            // recursion would not end.
            if (!_bRecurse || rk.m_oName == "." || rk.m_oName == "..")
                continue;
            kPath += '\\';
            NSBDebugOutput("    Recurse directory %s\n", kPath.c_str());
            uiCount += CollectFiles(kPath.c_str(), _pcExtension, _bRecurse, _rkFiles);
            continue;
        }
        // The length test comes first because the subtraction would wrap round on a shorter name.
        // Case is ignored, and the last dot must start the extension, so the extension has to be
        // given with its dot. For "Water.nsb" and ".NSB", 9 - 4 = 5 is where the dot stands.
        if (rk.m_oName.size() >= uExtension && strcasecmp(rk.m_oName.c_str() + rk.m_oName.size() - uExtension, _pcExtension) == 0 &&
            rk.m_oName.find_last_of('.') == rk.m_oName.size() - uExtension)
        {
            NSBDebugOutput("        Found %s File %s\n", _pcExtension, kPath.c_str());
            _rkFiles.push_back(kPath);
            uiCount++;
        }
    }
    return uiCount;
}

bool NSBShaderLib::LoadNSBShaders(const char *_pcDirectory, bool _bRecurse)
{
    std::vector<std::string> kFiles;
    CollectFiles(_pcDirectory, ".NSB", _bRecurse, kFiles);
    ui32x uiLoaded = 0, uiFailed = 0;
    for (const std::string &rkPath : kFiles)
    {
        std::string kBase = fn_kBaseName(rkPath);
        // Tests the file's base name before the costly load. InsertShader tests again with the
        // name the loaded shader carries.
        if (FindShader(kBase.c_str()))
        {
            NSBDebugOutput("%s (%s) already loaded?\n", kBase.c_str(), rkPath.c_str());
            continue;
        }
        NSBDebugOutput("Attempting to load %s\n", rkPath.c_str());
        // The smart pointer is the sole owner until insertion, so a shader that fails to load is
        // freed at the end of this pass.
        NSBShaderPtr spShader = new NSBShader;
        if (spShader->LoadFromFile(rkPath.c_str()))
        {
            NSBDebugOutput("Loaded %s\n", rkPath.c_str());
            InsertShader(spShader);
            uiLoaded++;
        }
        else
        {
            NSBDebugOutput("Failed to load %s\n", rkPath.c_str());
            uiFailed++;
        }
    }
    // An empty directory, or one whose files were all loaded before, counts as success. One load
    // among several failures is also enough; false means that something failed and nothing loaded.
    return uiLoaded > 0 || uiFailed == 0;
}

// A linear search that respects case, unlike the extension test in CollectFiles. A null name finds
// nothing, and the first match wins.
NSBShader *NSBShaderLib::FindShader(const char *_pcName) const
{
    for (const NSBShaderPtr &sp : m_kShaders)
    {
        if (_pcName && sp->GetName() && std::strcmp(sp->GetName(), _pcName) == 0)
            return sp;
    }
    return nullptr;
}

bool NSBShaderLib::InsertShader(NSBShader *_pkShader)
{
    if (!_pkShader)
        return false;
    // Takes a reference at once, so a new shader that nobody else holds is freed properly if the
    // duplicate test turns it away.
    NSBShaderPtr spShader = _pkShader;
    if (FindShader(_pkShader->GetName()))
    {
        NSBDebugOutput("Shader %s already in list??\n", _pkShader->GetName() ? _pkShader->GetName() : "");
        return false;
    }
    m_kShaders.push_back(spShader);
    // The library description is made with the first shader inserted, so it stays unset while the
    // list is empty.
    if (!GetShaderLibraryDesc())
        SetShaderLibraryDesc(new NiShaderLibraryDesc);
    NiShaderLibraryDesc *pkLibraryDesc = GetShaderLibraryDesc();
    NiShaderDesc *pkDesc = _pkShader->GetShaderDesc();
    pkLibraryDesc->AddShaderDesc(pkDesc);
    // Both ends of each range are handed over, so the library description learns the lowest and
    // the highest version of the shader.
    pkLibraryDesc->AddPixelShaderVersion(pkDesc->GetMinPixelShaderVersion());
    pkLibraryDesc->AddPixelShaderVersion(pkDesc->GetMaxPixelShaderVersion());
    pkLibraryDesc->AddVertexShaderVersion(pkDesc->GetMinVertexShaderVersion());
    pkLibraryDesc->AddVertexShaderVersion(pkDesc->GetMaxVertexShaderVersion());
    pkLibraryDesc->AddUserVersion(pkDesc->GetMinUserVersion());
    pkLibraryDesc->AddUserVersion(pkDesc->GetMaxUserVersion());
    pkLibraryDesc->SetPlatformFlags(pkDesc->GetPlatformFlags());
    return true;
}

NiShader *NSBShaderLib::GetShader(NiRenderer *_pkRenderer, const char *_pcName, ui32x _uiImplementation)
{
    NSBShader *pkShader = FindShader(_pcName);
    if (!pkShader)
        return nullptr;
    // The cast gives null when the renderer is not a NiDX9Renderer, and that null is passed on.
    // The implementation number goes through unchanged.
    return pkShader->GetD3DShader(dynamic_cast<NiDX9Renderer *>(_pkRenderer), _uiImplementation);
}
