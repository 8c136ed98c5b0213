// GFShaderBank: the framework's HLSL programs specialised per (pass, geometry) pair. It keeps
// the program texts (".cfx" files joined by "//GFInclude" lines), prefixes them with the
// definition block of the two flag sets, compiles each pair once through the renderer's HLSL
// program creator and caches the framework binary shader made from it.
#pragma once
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/main/NiShader.h"
#include "gfshader/GFShaderContext.h"
#include <map>
#include <string>
#include <vector>

class NiGeometry;

struct GFShaderBankKey
{
    ui32x m_uiPassFlags = 0;
    ui32x m_uiGeometryFlags = 0;
    std::string m_sPixelShader;
    std::string m_sVertexShader;
    bool operator<(const GFShaderBankKey &_rk) const;
};

// One compiled program pair and the texts it was made from; the binary shaders hold it.
class GFShaderProgram : public NiRefObject
{
public:
    std::string m_sName;
    std::string m_sDefines;
    std::string m_sVertexSource;
    std::string m_sPixelSource;
    std::string m_sVertexProgramPath;
    std::string m_sPixelProgramPath;
    std::string m_sVSProfile;
    std::string m_sPSProfile;
    std::string m_sPixelShader = "ps_main";
    std::string m_sVertexShader = "vs_main";
    NiD3DVertexShaderPtr m_spVertexShader;
    NiD3DPixelShaderPtr m_spPixelShader;
    // The compiled constants mapped onto the shader library's named constants.
    NiD3DShaderConstantMapPtr m_spVertexConstantMap;
    NiD3DShaderConstantMapPtr m_spPixelConstantMap;
};
typedef NiPointer<GFShaderProgram> GFShaderProgramPtr;

class GFShaderBank
{
public:
    static GFShaderBank *GetInstance();
    // Deletes the singleton; the next GetInstance makes a fresh bank.
    static void DeleteInstance();
    static bool HasInstance() { return ms_pkInstance != nullptr; }

    // Where the ".cfx" files are: the programs root and the prefix of the game's own files.
    static void SetProgramsRoot(const char *_pcRoot);
    static const std::string &GetProgramsRoot();
    static void SetProgramsPrefix(const char *_pcPrefix);
    static const std::string &GetProgramsPrefix();

    // Loads every source. Only an empty bank is reloaded (the keys alone cannot rebuild a
    // cached shader); a bank that holds shaders asserts and keeps them.
    void Reload();
    void LoadPrograms();
    void SelectPrograms(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext);
    NiShader *GetShader(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext, const GFPassContext &_rkPass);
    NiShader *CreateShader(GFGeometryContext &_rkContext, const GFPassContext &_rkPass, NiShader *_pkTemplate);
    void EraseBank();

    static std::string BuildDefines(const GFPassContext &_rkPass, const GFGeometryContext &_rkContext);
    // The text of a source file with its includes; false (and an assertion) when it cannot
    // be opened. An include already on the chain is refused with an assertion.
    static bool LoadSourceFile(const char *_pcPath, std::string &_rsText);
    // The same below an include chain (the files being read, outermost first).
    static bool LoadSourceFileOnChain(const char *_pcPath, std::string &_rsText, std::vector<std::string> &_rkChain);
    static void LoadProgram(GFProgramSource *_pkSource, const char *_pcPath);

    ui32x GetShaderCount() const { return ui32x(m_kShaders.size()); }
    // The shader library's constant map, against which the programs are transposed.
    NiShader *GetConstantMapShader() const { return m_spConstantMapShader; }

    GFProgramSourcePtr m_spPostPixel;
    GFProgramSourcePtr m_spPostVertex;
    GFProgramSourcePtr m_spGenericPixel;
    GFProgramSourcePtr m_spSkinnedVertex;
    GFProgramSourcePtr m_spUnskinnedVertex;
    std::string m_sShaderCommon;
    std::string m_sVertexCommon;
    std::string m_sPixelCommon;

private:
    GFShaderBank();
    ~GFShaderBank();
    GFShaderBank(const GFShaderBank &) = delete;
    GFShaderBank &operator=(const GFShaderBank &) = delete;

    std::map<GFShaderBankKey, NiShaderPtr> m_kShaders;
    NiShaderPtr m_spConstantMapShader;

    static GFShaderBank *ms_pkInstance;
};
