// The shader program factory and its creators. The factory shares programs by name and keeps
// the directories program files are searched in; a creator, chosen by the file's extension
// ("hlsl" compiles HLSL, "vsh"/"psh" assemble, "vso"/"pso" load byte code), makes them.
#pragma once
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include <list>
#include <map>
#include <string>
#include <vector>

class NiD3DProgramCreator
{
public:
    NiD3DProgramCreator() = default;
    virtual ~NiD3DProgramCreator() = default;
    NiD3DProgramCreator(const NiD3DProgramCreator &) = delete;
    NiD3DProgramCreator &operator=(const NiD3DProgramCreator &) = delete;

    virtual ui32x GetFlags() const { return m_uiFlags; }
    virtual void SetFlags(ui32x _ui) { m_uiFlags = _ui; }
    // Entry point and target are read by the HLSL creator only.
    virtual NiD3DVertexShader *CreateVertexShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                          const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                          bool _bSoftwareVP) = 0;
    virtual NiD3DVertexShader *CreateVertexShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                            const char *_pcEntryPoint, const char *_pcTarget,
                                                            IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage, bool _bSoftwareVP) = 0;
    virtual NiD3DPixelShader *CreatePixelShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                        const char *_pcTarget) = 0;
    virtual NiD3DPixelShader *CreatePixelShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                          const char *_pcEntryPoint, const char *_pcTarget) = 0;
    // A new Direct3D shader from the program's stored code (after a device reset).
    virtual bool RecreateVertexShader(NiD3DVertexShader *_pkProgram);
    virtual bool RecreatePixelShader(NiD3DPixelShader *_pkProgram);

    // The renderer link every program and creator shares.
    static void SetD3DRenderer(NiDX9Renderer *_pkRenderer);
    static NiDX9Renderer *GetD3DRenderer() { return ms_pkRenderer; }
    static IDirect3DDevice9 *GetD3DDevice() { return ms_pkDevice; }
    static NiDX9RenderState *GetD3DRenderState() { return ms_pkRenderState; }

    // The registry of creators by extension (lower case, no dot).
    static void CreateRegistry();
    static void DestroyRegistry();
    static bool HasRegistry() { return ms_pkRegistry != nullptr; }
    static bool RegisterProgramCreator(const char *_pcExtension, NiD3DProgramCreator *_pkCreator);
    static void UnregisterProgramCreator(NiD3DProgramCreator *_pkCreator);
    // The creator for a file name: the text after its last dot, or the whole name.
    static NiD3DProgramCreator *GetProgramCreator(const char *_pcFile);

protected:
    // Steps 5 and 6 of creation from code: the Direct3D shader, then the program's members.
    NiD3DVertexShader *MakeVertexShader(NiD3DVertexShader *_pkProgram, const std::vector<ui8x> &_rkCode, const char *_pcName,
                                        const char *_pcFile, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage, bool _bSoftwareVP);
    NiD3DPixelShader *MakePixelShader(NiD3DPixelShader *_pkProgram, const std::vector<ui8x> &_rkCode, const char *_pcName,
                                      const char *_pcFile);

    ui32x m_uiFlags = 0;

    inline static NiDX9Renderer *ms_pkRenderer = nullptr;
    inline static IDirect3DDevice9 *ms_pkDevice = nullptr;
    inline static NiDX9RenderState *ms_pkRenderState = nullptr;
    inline static std::map<std::string, NiD3DProgramCreator *> *ms_pkRegistry = nullptr;
};

class NiD3DHLSLProgramCreator : public NiD3DProgramCreator
{
public:
    NiD3DVertexShader *CreateVertexShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                  const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                  bool _bSoftwareVP) override;
    NiD3DVertexShader *CreateVertexShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName, const char *_pcEntryPoint,
                                                    const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                    bool _bSoftwareVP) override;
    NiD3DPixelShader *CreatePixelShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                const char *_pcTarget) override;
    NiD3DPixelShader *CreatePixelShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName, const char *_pcEntryPoint,
                                                  const char *_pcTarget) override;
    bool RecreateVertexShader(NiD3DVertexShader *_pkProgram) override;
    bool RecreatePixelShader(NiD3DPixelShader *_pkProgram) override;

private:
    // Compiles a file (or a buffer when given); reports and answers false on failure.
    bool Compile(bool _bVertex, const char *_pcFile, const void *_pvBuffer, ui32x _uiSize, const char *&_rpcEntryPoint,
                 const char *&_rpcTarget, std::vector<ui8x> &_rkCode, ID3DXConstantTable *&_rpkTable);
};

// Assembly ("vsh", "psh") and binary ("vso", "pso") creators load code, then create alike.
class NiD3DCodeProgramCreator : public NiD3DProgramCreator
{
public:
    virtual bool LoadShaderCodeFromFile(const char *_pcFile, std::vector<ui8x> &_rkCode) = 0;
    virtual bool LoadShaderCodeFromBuffer(const void *_pvBuffer, ui32x _uiSize, std::vector<ui8x> &_rkCode) = 0;

    NiD3DVertexShader *CreateVertexShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                  const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                  bool _bSoftwareVP) override;
    NiD3DVertexShader *CreateVertexShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName, const char *_pcEntryPoint,
                                                    const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                    bool _bSoftwareVP) override;
    NiD3DPixelShader *CreatePixelShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                const char *_pcTarget) override;
    NiD3DPixelShader *CreatePixelShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName, const char *_pcEntryPoint,
                                                  const char *_pcTarget) override;
};

class NiD3DAsmProgramCreator : public NiD3DCodeProgramCreator
{
public:
    bool LoadShaderCodeFromFile(const char *_pcFile, std::vector<ui8x> &_rkCode) override;
    bool LoadShaderCodeFromBuffer(const void *_pvBuffer, ui32x _uiSize, std::vector<ui8x> &_rkCode) override;
};

class NiD3DBinaryProgramCreator : public NiD3DCodeProgramCreator
{
public:
    bool LoadShaderCodeFromFile(const char *_pcFile, std::vector<ui8x> &_rkCode) override;
    bool LoadShaderCodeFromBuffer(const void *_pvBuffer, ui32x _uiSize, std::vector<ui8x> &_rkCode) override;
};

class NiD3DProgramFactory : public NiRefObject
{
public:
    static NiD3DProgramFactory *Create();
    static void Destroy();
    static NiD3DProgramFactory *GetInstance() { return ms_pkFactory; }

    // Backslashes; a directory already listed (any case) is not added again.
    void SetProgramDirectory(const char *_pcDirectory);
    void RemoveAllProgramDirectories() { m_kDirectories.clear(); }
    const std::list<std::string> &GetProgramDirectories() const { return m_kDirectories; }
    // The name as given when it is a file, else the first listed directory holding it.
    static bool FindProgramFile(const char *_pcFile, std::string &_rkPath);

    static NiD3DVertexShader *CreateVertexShader(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint = nullptr,
                                                 const char *_pcTarget = nullptr, IDirect3DVertexDeclaration9 *_pkDecl = nullptr,
                                                 ui32x _uiUsage = 0, bool _bSoftwareVP = false);
    static NiD3DPixelShader *CreatePixelShader(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint = nullptr,
                                               const char *_pcTarget = nullptr);
    NiD3DVertexShader *FindVertexShader(const char *_pcName) const;
    NiD3DPixelShader *FindPixelShader(const char *_pcName) const;
    void RemoveVertexShader(NiD3DShaderProgram *_pkProgram);
    void RemovePixelShader(NiD3DShaderProgram *_pkProgram);
    static bool RecreateVertexShader(NiD3DVertexShader *_pkProgram);
    static bool RecreatePixelShader(NiD3DPixelShader *_pkProgram);

    // The shader factory's program-file operations.
    const char *GetFirstProgramFile();
    const char *GetNextProgramFile();
    // At most 259 characters; '/' becomes '\' and names compare without case.
    void RemoveProgramFile(const char *_pcName);
    void RemoveAllProgramFiles() { m_kProgramFiles.clear(); }
    void AddProgramFile(const char *_pcName);

private:
    NiD3DProgramFactory() = default;
    ~NiD3DProgramFactory() override;

    std::list<std::string> m_kDirectories;
    std::map<std::string, NiD3DVertexShader *> m_kVertexShaders;
    std::map<std::string, NiD3DPixelShader *> m_kPixelShaders;
    std::vector<std::string> m_kProgramFiles;
    size_t m_uiFileCursor = 0;

    inline static NiD3DProgramFactory *ms_pkFactory = nullptr;
};
