// The shader placeholder and the engine's entries into the renderer's shader factory.
#include "engine/main/NiShader.h"
#include "engine/main/NiRenderer.h"
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Provides a shader base whose steps simply succeed, and a factory base that stores nothing. The
// static entries go through one global factory pointer, set by the constructor, and do nothing or
// report failure while it is null. Loading a library also needs a class creation callback, which
// can be registered only once a factory exists.
NiImplementRootRTTI(NiShader);

NiShaderFactory *NiShaderFactory::ms_pkFactory = nullptr;

// The name starts as null because SetName frees the old one before storing a copy.
NiShader::NiShader(const char *_pcName, ui32x _uiImplementation) : m_pcName(nullptr), m_uiImplementation(_uiImplementation)
{
    SetName(_pcName);
}

NiShader::~NiShader()
{
    delete[] m_pcName;
}

bool NiShader::IsInitialized()
{
    return true;
}

bool NiShader::SetupGeometry(NiGeometry *)
{
    return true;
}

void NiShader::SetName(const char *_pcName)
{
    delete[] m_pcName;
    m_pcName = nullptr;
    // An empty name is stored as null, so readers of the name must expect null.
    if (!_pcName || !*_pcName)
        return;
    size_t uLength = std::strlen(_pcName);
    m_pcName = new char[uLength + 1];
    std::memcpy(m_pcName, _pcName, uLength + 1);
}

NiShaderFactory::NiShaderFactory() : m_pfnClassCreate(nullptr), m_uiReserved(0), m_pfnErrorCallback(nullptr)
{
    // The factory constructed last becomes the one the static entries use.
    ms_pkFactory = this;
}

NiShaderFactory::~NiShaderFactory()
{
    if (ms_pkFactory)
    {
        ms_pkFactory->RemoveAllShaders();
        ms_pkFactory->RemoveAllLibraries();
    }
    // Destroying a factory that has since been replaced leaves the pointer to its successor in
    // place.
    if (ms_pkFactory == this)
        ms_pkFactory = nullptr;
}

// Succeeds without touching the geometry; the static entry returns false only for a null argument
// or when there is no factory.
bool NiShaderFactory::ApplyShaderObject(NiGeometry *, NiShader *)
{
    return true;
}

bool NiShaderFactory::ApplyShader(NiGeometry *, const char *, ui32x)
{
    return true;
}

bool NiShaderFactory::RemoveShader(NiGeometry *)
{
    return true;
}

NiShader *NiShaderFactory::RetrieveShader(const char *, ui32x, bool)
{
    return nullptr;
}

// Keeps no reference to the shader, so this base version takes no ownership and FindShader finds
// nothing afterwards.
void NiShaderFactory::InsertShader(NiShader *, ui32x)
{
}

NiShader *NiShaderFactory::FindShader(const char *, ui32x)
{
    return nullptr;
}

void NiShaderFactory::RemoveShaderByName(const char *, ui32x)
{
}

void NiShaderFactory::RemoveAllShaders()
{
}

void NiShaderFactory::InsertLibrary(NiShaderLibrary *)
{
}

NiShaderLibrary *NiShaderFactory::FindLibrary(const char *)
{
    return nullptr;
}

void NiShaderFactory::RemoveLibrary(const char *)
{
}

void NiShaderFactory::RemoveAllLibraries()
{
}

NiShaderLibrary *NiShaderFactory::GetFirstLibrary()
{
    return nullptr;
}

bool NiShaderFactory::StaticApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation)
{
    if (!_pkGeometry || !ms_pkFactory)
        return false;
    return ms_pkFactory->ApplyShader(_pkGeometry, _pcName, _uiImplementation);
}

bool NiShaderFactory::StaticApplyShaderObject(NiGeometry *_pkGeometry, NiShader *_pkShader)
{
    if (!_pkGeometry || !_pkShader || !ms_pkFactory)
        return false;
    return ms_pkFactory->ApplyShaderObject(_pkGeometry, _pkShader);
}

void NiShaderFactory::StaticRemoveShader(NiGeometry *_pkGeometry)
{
    if (_pkGeometry && ms_pkFactory)
        ms_pkFactory->RemoveShader(_pkGeometry);
}

void NiShaderFactory::StaticRemoveAllShaders()
{
    if (ms_pkFactory)
        ms_pkFactory->RemoveAllShaders();
}

// False means that no factory exists yet and the callback was not kept, so it has to be registered
// again later.
bool NiShaderFactory::RegisterClassCreationCallback(ClassCreationCallback _pfnCallback)
{
    if (!ms_pkFactory)
        return false;
    ms_pkFactory->m_pfnClassCreate = _pfnCallback;
    return true;
}

void NiShaderFactory::RegisterErrorCallback(ErrorCallback _pfnCallback)
{
    if (ms_pkFactory)
        ms_pkFactory->m_pfnErrorCallback = _pfnCallback;
}

// Formats the message and passes it to the error callback; without one the text is dropped. The
// result is 0 on every path, so it says nothing about whether anyone was told.
ui32x NiShaderFactory::ReportError(ui32x _uiErrorCode, bool _bRecoverable, const char *_pcFormat, ...)
{
    if (!ms_pkFactory)
        return 0;
    char acMessage[1024];
    va_list kArgs;
    va_start(kArgs, _pcFormat);
    // Longer messages are cut to 1023 characters plus the terminator. The buffer is local, so the
    // callback must copy text it wants to keep.
    std::vsnprintf(acMessage, sizeof(acMessage), _pcFormat, kArgs);
    va_end(kArgs);
    if (ms_pkFactory->m_pfnErrorCallback)
        ms_pkFactory->m_pfnErrorCallback(acMessage, _uiErrorCode, _bRecoverable);
    return 0;
}

bool NiShaderFactory::LoadAndRegisterShaderLibrary(const char *_pcLibraryName, i32x _iDirectoryCount, const char *const *_ppcDirectories,
                                                   bool _bFlag)
{
    if (!ms_pkFactory)
        return false;
    // The callback does the actual loading, so without it the call reports error 1 as not
    // recoverable and fails.
    if (!ms_pkFactory->m_pfnClassCreate)
    {
        ReportError(1, false, "LoadAndRegisterShaderLibrary: No valid ClassCreate call\n");
        return false;
    }
    NiShaderLibrary *pkLibrary = nullptr;
    bool bResult = ms_pkFactory->m_pfnClassCreate(_pcLibraryName, NiRenderer::GetRenderer(), _iDirectoryCount, _ppcDirectories, _bFlag, pkLibrary);
    // The callback may succeed without handing back a library; the result is then still true, but
    // nothing is inserted.
    if (bResult && pkLibrary)
        ms_pkFactory->InsertLibrary(pkLibrary);
    return bResult;
}

ui32x NiShaderFactory::GetAttributeType(ui32x _uiFlags)
{
    // Built once, on the first call; each entry equals its own index.
    static const std::array<ui32x, ATTRIBUTE_TYPE_COUNT> s_auiTypes = [] {
        std::array<ui32x, ATTRIBUTE_TYPE_COUNT> auiTypes{};
        for (ui32x ui = 0; ui < ATTRIBUTE_TYPE_COUNT; ui++)
            auiTypes[ui] = ui;
        return auiTypes;
    }();
    // The flags come from shader files: a code the table does not hold is not read past it.
    ui32x uiCode = _uiFlags & 0xFF;
    // Only the low byte counts: 0x0203 has code 3, which maps to 3 if the table reaches that far.
    // Codes past the end give 0, which is also the result for code 0, so callers cannot tell the
    // two apart.
    return uiCode < ATTRIBUTE_TYPE_COUNT ? s_auiTypes[uiCode] : 0;
}
