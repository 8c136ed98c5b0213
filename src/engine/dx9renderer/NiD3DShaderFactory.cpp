// The Direct3D shader factory: shader cache, libraries, global constants and text helpers.
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// Keeps the process-wide registry of Direct3D shaders, shader libraries and global shader
// constants, reached through one shared instance. Applying a shader looks in the cache by name and
// implementation, then asks each library, initialises what it finds and attaches it to the
// geometry. Most of that needs a renderer, which SetRenderer supplies and passes on to the
// libraries. Global constants are counted by reference, with one count for the registry and one
// per registrant. Path and string helpers at the end stand apart from this state.
NiD3DShaderFactory *NiD3DShaderFactory::ms_pkD3DFactory = nullptr;
ui32x NiD3DShaderFactory::ms_uiUnnamedCounter = 0;

NiD3DGlobalConstant::NiD3DGlobalConstant(const char *_pcName, ui32x _uiDataType, ui32x _uiSize, const void *_pvValue)
    : m_kName(_pcName ? _pcName : ""), m_uiDataType(_uiDataType)
{
    SetValue(_uiSize, _pvValue);
}

// Storage grows but never shrinks, and m_uiSize holds the size in force: after 64 bytes and then
// 16, the vector still has 64 but only the first 16 count. A null value zero-fills the requested
// size.
void NiD3DGlobalConstant::SetValue(ui32x _uiSize, const void *_pvValue)
{
    if (_uiSize > m_kData.size())
        m_kData.resize(_uiSize);
    if (_pvValue && _uiSize)
        std::memcpy(m_kData.data(), _pvValue, _uiSize);
    else if (_uiSize)
        std::memset(m_kData.data(), 0, _uiSize);
    m_uiSize = _uiSize;
}

// A cursor at the end means that no library walk is under way. Taking end() here requires the
// library container to be constructed before the cursor, so their order in the class matters.
NiD3DShaderFactory::NiD3DShaderFactory() : m_kLibraryCursor(m_kLibraries.end()) {}

// Drops only the registry's reference on each constant; those held by registrants keep their
// constants alive beyond the factory.
NiD3DShaderFactory::~NiD3DShaderFactory()
{
    RemoveAllShaders();
    RemoveAllLibraries();
    for (auto &rkEntry : m_kGlobals)
        rkEntry.second->DropReference();
    m_kGlobals.clear();
    if (ms_pkD3DFactory == this)
        ms_pkD3DFactory = nullptr;
}

// The static pointer owns one reference, and callers receive the instance without one of their
// own.
NiD3DShaderFactory *NiD3DShaderFactory::Create()
{
    if (!ms_pkD3DFactory)
    {
        ms_pkD3DFactory = new NiD3DShaderFactory;
        ms_pkD3DFactory->AddReference();
    }
    return ms_pkD3DFactory;
}

// The static pointer is cleared before the reference is dropped, so code run during destruction
// already sees no factory.
void NiD3DShaderFactory::Shutdown()
{
    if (NiD3DShaderFactory *pkFactory = ms_pkD3DFactory)
    {
        ms_pkD3DFactory = nullptr;
        pkFactory->DropReference();
    }
}

// Joins name and signed implementation number, so the default ui32x(-1) gives "Foo-1" and
// implementation 2 gives "Foo2". Every cache access goes through this, which keeps insertion and
// lookup in step.
std::string NiD3DShaderFactory::MakeKey(const char *_pcName, ui32x _uiImplementation)
{
    char acNumber[16];
    std::snprintf(acNumber, sizeof(acNumber), "%d", i32x(_uiImplementation));
    return std::string(_pcName ? _pcName : "") + acNumber;
}

// Caches a shader object the caller already has and applies it by name. It is refused when a
// different object already answers to the same name and implementation.
bool NiD3DShaderFactory::ApplyShaderObject(NiGeometry *_pkGeometry, NiShader *_pkShader)
{
    NiD3DShaderInterface *pkShader = dynamic_cast<NiD3DShaderInterface *>(_pkShader);
    if (!_pkGeometry || !pkShader)
        return false;
    // Hold the shader while it is looked up: a new one may be referenced by nobody yet.
    NiShaderPtr spKeep = pkShader;
    if (!pkShader->GetName())
    {
        char acName[32];
        // The cache key needs a name, so nameless shaders get a numbered one, starting with
        // NiD3DShader0.
        std::snprintf(acName, sizeof(acName), "NiD3DShader%u", ms_uiUnnamedCounter++);
        pkShader->SetName(acName);
    }
    // A shader marked as the default implementation is cached under -1; others go under their own
    // number.
    ui32x uiImplementation = pkShader->IsDefaultImplementation() ? ui32x(-1) : pkShader->GetImplementation();
    NiShader *pkFound = RetrieveShader(pkShader->GetName(), pkShader->GetImplementation(), false);
    if (!pkFound)
    {
        if (m_pkRenderer)
            m_pkRenderer->RegisterD3DShader(pkShader);
        InsertShader(pkShader, uiImplementation);
    }
    else if (pkFound != pkShader)
    {
        return false;
    }
    else
    {
        // The shader was found under its own number, so that key replaces the -1 which may have
        // been chosen above.
        uiImplementation = pkShader->GetImplementation();
    }
    // Applied under the key it is cached by, so a shader of another implementation than 0
    // finds itself.
    return ApplyShader(_pkGeometry, pkShader->GetName(), uiImplementation);
}

// Resolves the shader, then initialises it before SetupGeometry. A failing SetupGeometry is only
// reported: the shader is still attached and the result is true. False means no geometry or no
// shader found.
bool NiD3DShaderFactory::ApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation)
{
    if (!_pkGeometry)
        return false;
    NiD3DShaderInterface *pkShader = dynamic_cast<NiD3DShaderInterface *>(RetrieveShader(_pcName, _uiImplementation, true));
    if (!pkShader)
    {
        ReportError(256, false, "Cannot find shader %s, Implementation %d\n", _pcName ? _pcName : "", i32x(_uiImplementation));
        return false;
    }
    NiShaderPtr spKeep = pkShader;
    // A request for -1 marks the shader, so a later ApplyShaderObject on it chooses the same key.
    if (_uiImplementation == ui32x(-1))
        pkShader->SetDefaultImplementation(true);
    pkShader->Initialize(m_pkRenderer);
    if (!pkShader->SetupGeometry(_pkGeometry))
        ReportError(1, false, "SetupGeometry on %s failed\n", pkShader->GetName() ? pkShader->GetName() : "");
    _pkGeometry->SetShader(pkShader);
    return true;
}

bool NiD3DShaderFactory::RemoveShader(NiGeometry *_pkGeometry)
{
    if (!_pkGeometry)
        return false;
    _pkGeometry->SetShader(nullptr);
    return true;
}

// Tries the cache, then the libraries in container order, and the first that delivers a Direct3D
// shader wins. Returns null without a renderer, even for a cached shader. _bReport silences only
// the not-found message, not the one for an empty name.
NiShader *NiD3DShaderFactory::RetrieveShader(const char *_pcName, ui32x _uiImplementation, bool _bReport)
{
    if (!m_pkRenderer)
    {
        // Written straight to the debugger output, which nothing shows here.
        return nullptr;
    }
    if (!_pcName || !*_pcName)
    {
        ReportError(1, false, "Attempting to RetrieveShader w/out a valid name!\n");
        return nullptr;
    }
    NiShader *pkShader = FindShader(_pcName, _uiImplementation);
    if (!pkShader)
    {
        for (auto &rkEntry : m_kLibraries)
        {
            NiD3DShaderInterface *pkFound =
                dynamic_cast<NiD3DShaderInterface *>(rkEntry.second->GetShader(m_pkRenderer, _pcName, _uiImplementation));
            if (!pkFound)
                continue;
            // Cached under the implementation asked for, not the one the shader reports, so the
            // same request hits the cache next time.
            InsertShader(pkFound, _uiImplementation);
            m_pkRenderer->RegisterD3DShader(pkFound);
            pkFound->Initialize(m_pkRenderer);
            pkShader = pkFound;
            break;
        }
    }
    if (!pkShader && _bReport)
        ReportError(1, false, "Failed to find shader %s, Implementation %d\n", _pcName, i32x(_uiImplementation));
    return pkShader;
}

// Replaces whatever the key held. Shaders of another class or without a name are silently ignored.
void NiD3DShaderFactory::InsertShader(NiShader *_pkShader, ui32x _uiImplementation)
{
    NiD3DShaderInterface *pkShader = dynamic_cast<NiD3DShaderInterface *>(_pkShader);
    if (!pkShader || !pkShader->GetName())
        return;
    m_kShaders[MakeKey(pkShader->GetName(), _uiImplementation)] = pkShader;
}

NiShader *NiD3DShaderFactory::FindShader(const char *_pcName, ui32x _uiImplementation)
{
    if (!_pcName)
        return nullptr;
    auto kIt = m_kShaders.find(MakeKey(_pcName, _uiImplementation));
    return kIt == m_kShaders.end() ? nullptr : kIt->second;
}

void NiD3DShaderFactory::RemoveShaderByName(const char *_pcName, ui32x _uiImplementation)
{
    if (_pcName)
        m_kShaders.erase(MakeKey(_pcName, _uiImplementation));
}

void NiD3DShaderFactory::RemoveAllShaders()
{
    m_kShaders.clear();
}

// Compares pointers instead of building a key, because one shader can sit under several, for
// instance -1 and its own number.
void NiD3DShaderFactory::ForgetShader(NiD3DShaderInterface *_pkShader)
{
    std::erase_if(m_kShaders, [_pkShader](const auto &rkEntry) { return rkEntry.second == _pkShader; });
}

void NiD3DShaderFactory::InsertLibrary(NiShaderLibrary *_pkLibrary)
{
    if (!_pkLibrary)
        return;
    m_kLibraries[_pkLibrary->GetName()] = _pkLibrary;
    // Inserting ends any walk in progress; GetNextLibrary then returns null until GetFirstLibrary
    // starts over.
    m_kLibraryCursor = m_kLibraries.end();
}

NiShaderLibrary *NiD3DShaderFactory::FindLibrary(const char *_pcName)
{
    auto kIt = m_kLibraries.find(_pcName ? _pcName : "");
    return kIt == m_kLibraries.end() ? nullptr : kIt->second;
}

// A library goes only when its reference count is exactly 1, so one still held elsewhere stays
// registered, and the caller is not told.
void NiD3DShaderFactory::RemoveLibrary(const char *_pcName)
{
    auto kIt = m_kLibraries.find(_pcName ? _pcName : "");
    if (kIt == m_kLibraries.end() || kIt->second->GetRefCount() != 1)
        return;
    // Erasing would leave the cursor pointing at a removed element, so it is moved first.
    if (m_kLibraryCursor == kIt)
        m_kLibraryCursor = m_kLibraries.end();
    m_kLibraries.erase(kIt);
}

void NiD3DShaderFactory::RemoveAllLibraries()
{
    m_kLibraries.clear();
    m_kLibraryCursor = m_kLibraries.end();
}

// The walk uses a single cursor stored in the factory, so two walks at the same time would disturb
// each other.
NiShaderLibrary *NiD3DShaderFactory::GetFirstLibrary()
{
    m_kLibraryCursor = m_kLibraries.begin();
    return m_kLibraryCursor == m_kLibraries.end() ? nullptr : m_kLibraryCursor->second;
}

NiShaderLibrary *NiD3DShaderFactory::GetNextLibrary()
{
    // Advancing an end iterator is undefined, so a finished or never started walk stops here.
    if (m_kLibraryCursor == m_kLibraries.end())
        return nullptr;
    ++m_kLibraryCursor;
    return m_kLibraryCursor == m_kLibraries.end() ? nullptr : m_kLibraryCursor->second;
}

const char *NiD3DShaderFactory::GetFirstProgramFile()
{
    NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance();
    return pk ? pk->GetFirstProgramFile() : nullptr;
}

const char *NiD3DShaderFactory::GetNextProgramFile()
{
    NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance();
    return pk ? pk->GetNextProgramFile() : nullptr;
}

void NiD3DShaderFactory::AddProgramDirectory(const char *_pcDirectory)
{
    if (NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance())
        pk->SetProgramDirectory(_pcDirectory);
}

void NiD3DShaderFactory::RemoveProgramFile(const char *_pcName)
{
    if (NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance())
        pk->RemoveProgramFile(_pcName);
}

void NiD3DShaderFactory::RemoveAllProgramFiles()
{
    if (NiD3DProgramFactory *pk = NiD3DProgramFactory::GetInstance())
        pk->RemoveAllProgramFiles();
}

// Setting the same renderer again does nothing, so libraries hear only of real changes.
void NiD3DShaderFactory::SetRenderer(NiDX9Renderer *_pkRenderer)
{
    if (m_pkRenderer == _pkRenderer)
        return;
    m_pkRenderer = _pkRenderer;
    for (auto &rkEntry : m_kLibraries)
        rkEntry.second->SetRenderer(_pkRenderer);
}

void NiD3DShaderFactory::PurgeAllShaders()
{
    if (m_pkRenderer)
        m_pkRenderer->PurgeAllD3DShaders();
}

// Brings back cached shaders that are no longer initialised and skips the rest. Each is
// initialised before its renderer data is recreated, then registered with the renderer again.
void NiD3DShaderFactory::RestoreShaders()
{
    if (!m_pkRenderer)
        return;
    for (auto &rkEntry : m_kShaders)
    {
        NiD3DShaderInterface *pkShader = rkEntry.second;
        if (pkShader->IsInitialized())
            continue;
        pkShader->Initialize(m_pkRenderer);
        pkShader->RecreateRendererData();
        m_pkRenderer->RegisterD3DShader(pkShader);
    }
}

// Registering an existing name with the same data type adds a reference and keeps the current
// value; the size and value passed in are ignored. A different type is refused.
bool NiD3DShaderFactory::RegisterGlobalShaderConstant(const char *_pcName, ui32x _uiDataType, ui32x _uiSize, const void *_pvValue)
{
    NiD3DShaderFactory *pkFactory = ms_pkD3DFactory;
    if (!pkFactory || !_pcName)
        return false;
    auto kIt = pkFactory->m_kGlobals.find(_pcName);
    if (kIt != pkFactory->m_kGlobals.end())
    {
        if (kIt->second->GetDataType() != _uiDataType)
            return false;
        kIt->second->AddReference();
        return true;
    }
    NiD3DGlobalConstant *pkConstant = new NiD3DGlobalConstant(_pcName, _uiDataType, _uiSize, _pvValue);
    pkConstant->AddReference(); // the registry's
    pkConstant->AddReference(); // the registrant's
    pkFactory->m_kGlobals[_pcName] = pkConstant;
    return true;
}

// Gives back one registrant's reference. A count of 2 means the registry and this last registrant,
// so the entry is erased and both references go. With two registrants the count starts at 3: the
// first release leaves 2, the second takes it to 0.
void NiD3DShaderFactory::ReleaseGlobalShaderConstant(NiD3DGlobalConstant *_pkConstant)
{
    if (!_pkConstant)
        return;
    if (NiD3DShaderFactory *pkFactory = ms_pkD3DFactory)
    {
        auto kIt = pkFactory->m_kGlobals.find(_pkConstant->GetName());
        // The pointer comparison keeps a constant from removing another one registered under the
        // same name.
        if (kIt != pkFactory->m_kGlobals.end() && kIt->second == _pkConstant && _pkConstant->GetRefCount() == 2)
        {
            pkFactory->m_kGlobals.erase(kIt);
            _pkConstant->DropReference();
        }
    }
    _pkConstant->DropReference();
}

bool NiD3DShaderFactory::ReleaseGlobalShaderConstant(const char *_pcName)
{
    NiD3DGlobalConstant *pkConstant = GetGlobalShaderConstant(_pcName);
    if (!pkConstant)
        return false;
    ReleaseGlobalShaderConstant(pkConstant);
    return true;
}

// The pointer is borrowed; no reference is added for the caller.
NiD3DGlobalConstant *NiD3DShaderFactory::GetGlobalShaderConstant(const char *_pcName)
{
    NiD3DShaderFactory *pkFactory = ms_pkD3DFactory;
    if (!pkFactory || !_pcName)
        return nullptr;
    auto kIt = pkFactory->m_kGlobals.find(_pcName);
    return kIt == pkFactory->m_kGlobals.end() ? nullptr : kIt->second;
}

// Leaves out the registry's own reference, so it gives the number of registrants, and 0 for an
// unknown name.
ui32x NiD3DShaderFactory::GetGlobalShaderConstantReferences(const char *_pcName)
{
    NiD3DGlobalConstant *pkConstant = GetGlobalShaderConstant(_pcName);
    return pkConstant ? pkConstant->GetRefCount() - 1 : 0;
}

// The directory keeps its closing slash and the extension its dot: C:\fx\water.tga gives C:, \fx\,
// water and .tga. Joining the four parts restores the path.
void NiD3DShaderFactory::SplitPath(const char *_pcPath, std::string &_rkDrive, std::string &_rkDirectory, std::string &_rkFile,
                                   std::string &_rkExtension)
{
    std::string kPath = _pcPath ? _pcPath : "";
    _rkDrive.clear();
    if (kPath.size() >= 2 && kPath[1] == ':')
    {
        _rkDrive = kPath.substr(0, 2);
        kPath.erase(0, 2);
    }
    size_t uSlash = kPath.find_last_of("/\\");
    size_t uNameStart = uSlash == std::string::npos ? 0 : uSlash + 1;
    _rkDirectory = kPath.substr(0, uNameStart);
    std::string kName = kPath.substr(uNameStart);
    // Searched in the name alone, so a dot in a directory is not mistaken for an extension. Only
    // the last dot counts: a.b.tga splits into a.b and .tga.
    size_t uDot = kName.find_last_of('.');
    if (uDot == std::string::npos)
    {
        _rkFile = kName;
        _rkExtension.clear();
    }
    else
    {
        _rkFile = kName.substr(0, uDot);
        _rkExtension = kName.substr(uDot);
    }
}

// Fails without touching the buffer when the name and its terminator do not fit.
bool NiD3DShaderFactory::GetFileName(const char *_pcPath, char *_pcBuffer, ui32x _uiSize)
{
    std::string kDrive, kDirectory, kFile, kExtension;
    SplitPath(_pcPath, kDrive, kDirectory, kFile, kExtension);
    if (!_pcBuffer || kFile.size() + 1 > _uiSize)
        return false;
    std::memcpy(_pcBuffer, kFile.c_str(), kFile.size() + 1);
    return true;
}

void NiD3DShaderFactory::GetFileNameTruncated(const char *_pcPath, char *_pcBuffer, ui32x _uiSize, ui32x _uiMaxChars)
{
    if (!_pcBuffer || !_uiSize)
        return;
    std::string kDrive, kDirectory, kFile, kExtension;
    SplitPath(_pcPath, kDrive, kDirectory, kFile, kExtension);
    // Takes the shortest of the three limits, with one byte kept for the terminator: terrain with
    // a 5-byte buffer and 8 characters allowed becomes terr.
    size_t uLength = std::min<size_t>({kFile.size(), size_t(_uiMaxChars), size_t(_uiSize - 1)});
    std::memcpy(_pcBuffer, kFile.data(), uLength);
    _pcBuffer[uLength] = 0;
}

// Copies the text into a buffer allocated with new[], which the owner must later free with
// delete[]. Null or empty text frees it and leaves null. The text must not point into the owned
// buffer, which may be deleted before the copy.
void NiD3DShaderFactory::SetOwnedString(char *&_rpcOwned, const char *_pcText)
{
    if (!_pcText || !*_pcText)
    {
        delete[] _rpcOwned;
        _rpcOwned = nullptr;
        return;
    }
    size_t uLength = std::strlen(_pcText);
    // Room is judged by the length of the present text, as no capacity is stored. Replacing water
    // with sky reuses the buffer; going on to lake allocates again, since 3 <= 4.
    if (!_rpcOwned || std::strlen(_rpcOwned) <= uLength)
    {
        delete[] _rpcOwned;
        _rpcOwned = new char[uLength + 1];
    }
    std::memcpy(_rpcOwned, _pcText, uLength + 1);
}
