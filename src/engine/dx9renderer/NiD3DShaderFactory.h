// NiD3DShaderFactory: the Direct3D 9 form of the engine's one shader factory. It caches
// shaders by name and implementation, asks the registered shader libraries for the ones it
// lacks, hands them to the renderer, attaches them to geometry, keeps the registry of global
// shader constants and turns shader version numbers into Direct3D version tokens.
#pragma once
#include "engine/main/NiShader.h"
#include "engine/main/NiShaderLibrary.h"
#include <map>
#include <string>
#include <vector>

class NiD3DShaderInterface;
class NiDX9Renderer;

// A value shaders read by name, set by game code. Every holder (registrant, constant-map
// entry, texture stage) holds one reference; the registry holds one more while the record
// is listed.
class NiD3DGlobalConstant : public NiRefObject
{
public:
    NiD3DGlobalConstant(const char *_pcName, ui32x _uiDataType, ui32x _uiSize, const void *_pvValue);

    const char *GetName() const { return m_kName.c_str(); }
    ui32x GetDataType() const { return m_uiDataType; }
    ui32x GetDataSize() const { return m_uiSize; }
    const void *GetData() const { return m_kData.empty() ? nullptr : m_kData.data(); }
    // Copies the bytes in, growing the buffer when the new size is larger.
    void SetValue(ui32x _uiSize, const void *_pvValue);

private:
    std::string m_kName;
    ui32x m_uiDataType;
    ui32x m_uiSize = 0;
    std::vector<ui8x> m_kData;
};

typedef NiPointer<NiD3DGlobalConstant> NiD3DGlobalConstantPtr;

class NiD3DShaderFactory : public NiShaderFactory
{
public:
    // The singleton, made once (and made the engine's factory); Shutdown deletes it.
    static NiD3DShaderFactory *Create();
    static NiD3DShaderFactory *GetD3DInstance() { return ms_pkD3DFactory; }
    static void Shutdown();
    ~NiD3DShaderFactory() override;

    bool ApplyShaderObject(NiGeometry *_pkGeometry, NiShader *_pkShader) override;
    bool ApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation) override;
    bool RemoveShader(NiGeometry *_pkGeometry) override;
    NiShader *RetrieveShader(const char *_pcName, ui32x _uiImplementation, bool _bReport) override;
    void InsertShader(NiShader *_pkShader, ui32x _uiImplementation) override;
    NiShader *FindShader(const char *_pcName, ui32x _uiImplementation) override;
    void RemoveShaderByName(const char *_pcName, ui32x _uiImplementation) override;
    void RemoveAllShaders() override;
    // Every cache entry naming this shader goes (a shader being destroyed).
    void ForgetShader(NiD3DShaderInterface *_pkShader);
    void InsertLibrary(NiShaderLibrary *_pkLibrary) override;
    NiShaderLibrary *FindLibrary(const char *_pcName) override;
    // Only a library nobody else holds leaves the factory.
    void RemoveLibrary(const char *_pcName) override;
    void RemoveAllLibraries() override;
    NiShaderLibrary *GetFirstLibrary() override;
    virtual NiShaderLibrary *GetNextLibrary();

    // Shader versions: minor in the low byte, major in the second.
    virtual ui32x GetMinorVertexShaderVersion(ui32x _uiVersion) const { return _uiVersion & 0xFF; }
    virtual ui32x GetMajorVertexShaderVersion(ui32x _uiVersion) const { return (_uiVersion >> 8) & 0xFF; }
    virtual ui32x CreatePixelShaderVersion(ui32x _uiMajor, ui32x _uiMinor) const { return 0xFFFF0000u | _uiMajor << 8 | _uiMinor; }
    virtual ui32x GetMinorPixelShaderVersion(ui32x _uiVersion) const { return _uiVersion & 0xFF; }
    virtual ui32x GetMajorPixelShaderVersion(ui32x _uiVersion) const { return (_uiVersion >> 8) & 0xFF; }
    virtual ui32x CreateVertexShaderVersion(ui32x _uiMajor, ui32x _uiMinor) const { return 0xFFFE0000u | _uiMajor << 8 | _uiMinor; }
    virtual const char *GetPlatformName() const { return "DX9"; }

    // Program files and directories of the program factory; nothing without one.
    virtual const char *GetFirstProgramFile();
    virtual const char *GetNextProgramFile();
    virtual void AddProgramDirectory(const char *_pcDirectory);
    virtual void RemoveProgramFile(const char *_pcName);
    virtual void RemoveAllProgramFiles();

    // When different, kept and given to every library.
    virtual void SetRenderer(NiDX9Renderer *_pkRenderer);
    NiDX9Renderer *GetRenderer() const { return m_pkRenderer; }
    virtual void PurgeAllShaders();
    // After a device reset: every cached shader that lost its renderer data gets it back.
    virtual void RestoreShaders();

    // ---- global shader constants ----
    // False without factory, or for an existing name of another data type (which otherwise
    // gains a reference).
    static bool RegisterGlobalShaderConstant(const char *_pcName, ui32x _uiDataType, ui32x _uiSize, const void *_pvValue);
    // Drops one reference; the holder of the last one takes the record out of the registry.
    static bool ReleaseGlobalShaderConstant(const char *_pcName);
    static void ReleaseGlobalShaderConstant(NiD3DGlobalConstant *_pkConstant);
    static NiD3DGlobalConstant *GetGlobalShaderConstant(const char *_pcName);
    // The number of holders of a listed record (0 when not listed).
    static ui32x GetGlobalShaderConstantReferences(const char *_pcName);

    // ---- text utilities of the shader libraries and program factory ----
    // Never fails; the extension keeps its dot.
    static void SplitPath(const char *_pcPath, std::string &_rkDrive, std::string &_rkDirectory, std::string &_rkFile,
                          std::string &_rkExtension);
    // False when the buffer cannot hold the name and its terminator.
    static bool GetFileName(const char *_pcPath, char *_pcBuffer, ui32x _uiSize);
    // The name cut to at most _uiMaxChars characters (and the buffer).
    static void GetFileNameTruncated(const char *_pcPath, char *_pcBuffer, ui32x _uiSize, ui32x _uiMaxChars);
    // Replaces an owned string by a copy; null or empty frees it. The old buffer is reused
    // when the new text is shorter.
    static void SetOwnedString(char *&_rpcOwned, const char *_pcText);

    // The key of the cache: the name, then the implementation as a signed number.
    static std::string MakeKey(const char *_pcName, ui32x _uiImplementation);

private:
    NiD3DShaderFactory();

    NiDX9Renderer *m_pkRenderer = nullptr;
    // The cache does not hold the shaders: a shader leaves it when it is destroyed.
    std::map<std::string, NiD3DShaderInterface *> m_kShaders;
    std::map<std::string, NiShaderLibraryPtr> m_kLibraries;
    std::map<std::string, NiShaderLibraryPtr>::iterator m_kLibraryCursor;
    std::map<std::string, NiD3DGlobalConstant *> m_kGlobals;

    static NiD3DShaderFactory *ms_pkD3DFactory;
    static ui32x ms_uiUnnamedCounter;
};
