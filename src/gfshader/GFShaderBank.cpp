// The shader bank: source loading with "//GFInclude", the definition block, program selection
// per geometry, and one compilation per key.
#include "gfshader/GFShaderBank.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiGeometry.h"
#include "engine/system/NiFile.h"
#include "gfshader/GFBinaryShader.h"
#include "gfshader/GFContext.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cstring>
#include <filesystem>

// Compiles HLSL programs on demand and caches them, so a geometry drawn again with the same key
// costs one map lookup. LoadPrograms fills the source texts, expanding include lines recursively,
// and SelectPrograms puts the sources that suit a geometry into its context. GetShader then builds
// a key from both contexts; on a miss CreateShader joins definitions, common texts and chosen
// program, compiles both stages and wraps them in a GFBinaryShader. Loading and selection must
// therefore come before GetShader.
GFShaderBank *GFShaderBank::ms_pkInstance = nullptr;

namespace
{
// The string is built on the first call, so a setter run during static initialisation finds it
// ready. Names are appended to it directly, so a root must end with its own slash.
std::string &ProgramsRoot()
{
    static std::string s_s = "Shaders/Data/DX9/Programs/";
    return s_s;
}

std::string &ProgramsPrefix()
{
    static std::string s_s;
    return s_s;
}

// Deep enough for any real chain; a backstop for chains of distinct names.
constexpr ui32x MAX_INCLUDE_DEPTH = 32;

// The same file under every spelling, for the include chain.
std::string ChainKey(const char *_pcPath)
{
    std::error_code kError;
    std::filesystem::path kPath = std::filesystem::weakly_canonical(Plat_fn_oResolvePath(_pcPath), kError);
    return kError ? Plat_fn_oResolvePath(_pcPath) : kPath.string();
}

NiD3DHLSLProgramCreator &Creator()
{
    static NiD3DHLSLProgramCreator s_kCreator;
    return s_kCreator;
}

void AppendIncludeLine(const std::string &_rsLine, std::string &_rsText, std::vector<std::string> &_rkChain)
{
    if (_rsLine.find("//GFInclude") == std::string::npos)
        return;
    const std::string &sLine = _rsLine;
    // find gives npos when there is no quote, and min turns that into the line size tested below.
    // In //GFInclude "a.cfx" the quotes are at 12 and 18, so the name is the 18 - 12 - 1 = 5
    // characters between them.
    const size_t uiFirstCommaPos = std::min(sLine.find('"'), sLine.size());
    if (uiFirstCommaPos == sLine.size())
    {
        ZV_ASSERT(uiFirstCommaPos!=sLine.size(), fn_szFormat("Premier guillemet non trouv\xE9 sur la ligne %s", sLine.c_str()));
        return;
    }
    // Without a closing quote the name runs to the end of the line.
    const size_t uiSecond = _rsLine.find('"', uiFirstCommaPos + 1);
    const std::string sName =
        _rsLine.substr(uiFirstCommaPos + 1, uiSecond == std::string::npos ? std::string::npos : uiSecond - uiFirstCommaPos - 1);
    Log::m_fn_poPrint("LOaDiNg : %s \n ", sName.c_str());
    const std::string sKey = ChainKey(sName.c_str());
    // The chain holds only files still being read, so two sibling includes of one file are both
    // accepted and its text appears twice; only a file that reaches itself again is refused.
    bool bOnChain = false;
    for (const std::string &rs : _rkChain)
        bOnChain = bOnChain || rs == sKey;
    if (bOnChain || _rkChain.size() >= MAX_INCLUDE_DEPTH)
    {
        ZV_ASSERT(!bOnChain && _rkChain.size() < MAX_INCLUDE_DEPTH,
                  fn_szFormat("Inclusion circulaire de %s refus\xE9" "e", sName.c_str()));
        return;
    }
    GFShaderBank::LoadSourceFileOnChain(sName.c_str(), _rsText, _rkChain);
}
} // namespace

bool GFShaderBankKey::operator<(const GFShaderBankKey &_rk) const
{
    // memcmp orders the words by their bytes in memory, not by value: on a little-endian machine
    // 256 sorts before 1. The map needs only a consistent order, so this is enough.
    if (int i = std::memcmp(&m_uiPassFlags, &_rk.m_uiPassFlags, 4))
        return i < 0;
    if (int i = std::memcmp(&m_uiGeometryFlags, &_rk.m_uiGeometryFlags, 4))
        return i < 0;
    if (m_sVertexShader != _rk.m_sVertexShader)
        return m_sVertexShader < _rk.m_sVertexShader;
    return m_sPixelShader < _rk.m_sPixelShader;
}

// Creates the bank on first use but reads no file; until LoadPrograms has run, the sources hold
// only their initial comment line.
GFShaderBank *GFShaderBank::GetInstance()
{
    if (!ms_pkInstance)
        ms_pkInstance = new GFShaderBank;
    return ms_pkInstance;
}

void GFShaderBank::DeleteInstance()
{
    delete ms_pkInstance;
    ms_pkInstance = nullptr;
}

void GFShaderBank::SetProgramsRoot(const char *_pcRoot)
{
    ProgramsRoot() = _pcRoot ? _pcRoot : "";
}

const std::string &GFShaderBank::GetProgramsRoot()
{
    return ProgramsRoot();
}

void GFShaderBank::SetProgramsPrefix(const char *_pcPrefix)
{
    ProgramsPrefix() = _pcPrefix ? _pcPrefix : "";
}

const std::string &GFShaderBank::GetProgramsPrefix()
{
    return ProgramsPrefix();
}

// The sources are allocated once and LoadProgram rewrites them in place, so a context that already
// points at one sees the new text.
GFShaderBank::GFShaderBank()
    : m_spPostPixel(new GFProgramSource), m_spPostVertex(new GFProgramSource), m_spGenericPixel(new GFProgramSource),
      m_spSkinnedVertex(new GFProgramSource), m_spUnskinnedVertex(new GFProgramSource)
{
}

GFShaderBank::~GFShaderBank()
{
    m_spConstantMapShader = nullptr;
    EraseBank();
    m_spPostPixel = m_spPostVertex = m_spGenericPixel = m_spSkinnedVertex = m_spUnskinnedVertex = nullptr;
}

// Drops the bank's references. A raw pointer from GetShader stays valid after this only if someone
// else holds a reference to the shader.
void GFShaderBank::EraseBank()
{
    Log::m_fn_poPrint(" EraseBank \n");
    m_kShaders.clear();
}

bool GFShaderBank::LoadSourceFile(const char *_pcPath, std::string &_rsText)
{
    std::vector<std::string> kChain;
    return LoadSourceFileOnChain(_pcPath, _rsText, kChain);
}

// Appends to _rsText without clearing it, so a caller who wants this file alone must pass an empty
// string. An include's text lands before the line that names it, because each line is examined
// before it is appended.
bool GFShaderBank::LoadSourceFileOnChain(const char *_pcPath, std::string &_rsText, std::vector<std::string> &_rkChain)
{
    const char *pcPath = _pcPath ? _pcPath : "";
    NiFile *pFile = NiFile::GetFile(pcPath, NiFile::READ_ONLY, 32768);
    if (pFile && !pFile->IsGood())
    {
        delete pFile;
        pFile = nullptr;
    }
    if (!pFile)
    {
        ZV_ASSERT(pFile, fn_szFormat("Fichier %s non trouv\xE9", pcPath));
        return false;
    }
    std::string sData;
    char acBuffer[4096];
    for (ui32x ui; (ui = pFile->Read(acBuffer, sizeof(acBuffer))) > 0;)
        sData.append(acBuffer, ui);
    delete pFile;

    // Pushed before any line is handled, so a file that includes itself is already found on the
    // chain. The pop at the end must match, or a later sibling include would be refused.
    _rkChain.push_back(ChainKey(pcPath));
    size_t uiPos = 0;
    while (true)
    {
        // One line of at most 1023 characters, carriage returns dropped.
        std::string sLine;
        bool bLineFeed = false;
        // A longer line is cut and gains a line feed at the cut: 1500 characters become lines of
        // 1023 and 477.
        while (uiPos < sData.size() && sLine.size() < 1023)
        {
            const char c = sData[uiPos++];
            if (c == '\n')
            {
                bLineFeed = true;
                break;
            }
            if (c != '\r')
                sLine += c;
        }
        AppendIncludeLine(sLine, _rsText, _rkChain);
        _rsText += sLine;
        _rsText += '\n';
        // A file that ends in a line feed gets one more, empty line, and an empty file yields a
        // single line feed. The text thus ends in a line feed, which keeps the texts joined in
        // CreateShader from running together.
        if (!bLineFeed && uiPos >= sData.size())
            break;
    }
    _rkChain.pop_back();
    return true;
}

void GFShaderBank::LoadProgram(GFProgramSource *_pkSource, const char *_pcPath)
{
    if (!_pkSource)
        return;
    _pkSource->m_sPath = _pcPath ? _pcPath : "";
    _pkSource->m_sText.clear();
    LoadSourceFile(_pkSource->m_sPath.c_str(), _pkSource->m_sText);
}

void GFShaderBank::Reload()
{
    // Cached shaders would go on serving programs compiled from the old texts, so EraseBank must
    // come first.
    ZV_ASSERT(m_kShaders.empty(), "GFShaderBank::Reload sur une banque non vide");
    // LoadSourceFile appends, so without these clears the common texts would be doubled. The
    // program sources need none here, since LoadProgram clears each one.
    m_sShaderCommon.clear();
    m_sVertexCommon.clear();
    m_sPixelCommon.clear();
    LoadPrograms();
}

void GFShaderBank::LoadPrograms()
{
    // With root "A/" and prefix "b_", sBase is "A/Programs/" and prefixed names start with
    // "A/Programs/b_". The post-process, shader_common and vertex_common files do not take the
    // prefix.
    const std::string sBase = ProgramsRoot() + "Programs/", sPrefixed = sBase + ProgramsPrefix();
    LoadProgram(m_spPostPixel, (sBase + "postprocesspixel.cfx").c_str());
    LoadProgram(m_spPostVertex, (sBase + "postprocessvertex.cfx").c_str());
    LoadProgram(m_spGenericPixel, (sPrefixed + "genericpixel.cfx").c_str());
    LoadProgram(m_spSkinnedVertex, (sPrefixed + "skinnedvertex.cfx").c_str());
    LoadProgram(m_spUnskinnedVertex, (sPrefixed + "unskinnedvertex.cfx").c_str());
    LoadSourceFile((sBase + "shader_common.cfx").c_str(), m_sShaderCommon);
    LoadSourceFile((sPrefixed + "pixel_common.cfx").c_str(), m_sPixelCommon);
    LoadSourceFile((sBase + "vertex_common.cfx").c_str(), m_sVertexCommon);
    NiShaderFactory *pkFactory = NiShaderFactory::GetInstance();
    m_spConstantMapShader = pkFactory ? pkFactory->RetrieveShader("HLSL_ConstantMap", 0, true) : nullptr;
}

// Must run before GetShader, because SetSkinned changes a flag that goes into the key. A geometry
// without a shader leaves the context as it was.
void GFShaderBank::SelectPrograms(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext)
{
    if (!_pkGeometry || !_pkGeometry->GetShader())
        return;
    // The name is tested first, so a quad of this name gets the post-process pair even if it has a
    // skin.
    if (_pkGeometry->GetName() && std::strcmp(_pkGeometry->GetName(), "FullScreenAlignedQuad") == 0)
    {
        _rkContext.m_spVertexProgram = m_spPostVertex;
        _rkContext.m_spPixelProgram = m_spPostPixel;
    }
    else if (_pkGeometry->GetSkinInstance())
    {
        _rkContext.SetSkinned(true);
        _rkContext.m_spVertexProgram = m_spSkinnedVertex;
        _rkContext.m_spPixelProgram = m_spGenericPixel;
    }
    else
    {
        _rkContext.m_spVertexProgram = m_spUnskinnedVertex;
        _rkContext.m_spPixelProgram = m_spGenericPixel;
    }
}

NiShader *GFShaderBank::GetShader(NiGeometry *_pkGeometry, GFGeometryContext &_rkContext, const GFPassContext &_rkPass)
{
    GFShaderBankKey kKey;
    kKey.m_uiPassFlags = _rkPass.m_uiFlags;
    kKey.m_uiGeometryFlags = _rkContext.m_uiFlags;
    kKey.m_sPixelShader = _rkContext.m_sPixelShader;
    kKey.m_sVertexShader = _rkContext.m_sVertexShader;
    auto it = m_kShaders.find(kKey);
    if (it != m_kShaders.end())
        return it->second;
    Log::m_fn_poPrintLine("--------------------------------------- Creating new Shader ------------ ---------------");
    Log::m_fn_poPrintLine("Retrieve Shader : %s %s created for %s", _rkContext.m_sPixelShader.c_str(), _rkContext.m_sVertexShader.c_str(),
                          _pkGeometry && _pkGeometry->GetName() ? _pkGeometry->GetName() : "");
    NiShaderPtr spShader = CreateShader(_rkContext, _rkPass, _pkGeometry ? _pkGeometry->GetShader() : nullptr);
    // The smart pointer keeps the new shader alive until the map holds its own reference. The map
    // then owns what the caller receives as a raw pointer.
    return m_kShaders.emplace(kKey, spShader).first->second;
}

// Each flag is defined as 0 or 1, so sources must test the value with #if; #ifdef would also hold
// for a cleared flag.
std::string GFShaderBank::BuildDefines(const GFPassContext &_rkPass, const GFGeometryContext &_rkContext)
{
    std::string s = " // PassContext Defines :";
    for (ui32x ui = 0; ui < GFPASS_COUNT; ui++)
        s += std::string("\n#define ") + GFGetPassFlagName(ui) + "\t" + (_rkPass.GetFlag(ui) ? "1" : "0");
    // This lands on the line of the last pass definition, as a trailing comment that does not
    // alter the macro.
    s += " // GeomsContext Defines :";
    for (ui32x ui = 0; ui < GFGEOM_COUNT; ui++)
        s += std::string("\n#define ") + GFGetGeometryFlagName(ui) + "\t" + (_rkContext.GetFlag(ui) ? "1" : "0");
    s += "\n";
    s += fn_szFormat("#define\tGLOWMETHOD\t%d", _rkPass.m_iGlowMethod);
    s += "\n";
    s += fn_szFormat("#define\tPACKDEPACKMETHOD\t%d", _rkPass.m_iPackDepackMethod);
    s += "\n";
    s += fn_szFormat("#define\tNUMPCFSAMPLE\t%d", _rkPass.m_iPCFSamples);
    s += "\n\n";
    return s;
}

NiShader *GFShaderBank::CreateShader(GFGeometryContext &_rkContext, const GFPassContext &_rkPass, NiShader *_pkTemplate)
{
    GFShaderProgramPtr spProgram = new GFShaderProgram;
    GFShaderProgram &rk = *spProgram;
    rk.m_sDefines = BuildDefines(_rkPass, _rkContext);
    // The common texts come first so that the program can use what they declare. A context without
    // a program yields the common texts alone.
    rk.m_sVertexSource = m_sShaderCommon + m_sVertexCommon + (_rkContext.m_spVertexProgram ? _rkContext.m_spVertexProgram->m_sText : "");
    rk.m_sPixelSource = m_sShaderCommon + m_sPixelCommon + (_rkContext.m_spPixelProgram ? _rkContext.m_spPixelProgram->m_sText : "");
    rk.m_sVertexProgramPath = _rkContext.m_spVertexProgram ? _rkContext.m_spVertexProgram->m_sPath : "";
    rk.m_sPixelProgramPath = _rkContext.m_spPixelProgram ? _rkContext.m_spPixelProgram->m_sPath : "";
    rk.m_sName = _rkPass.m_sName + _rkContext.GetFlagsSuffix();
    rk.m_sPixelShader = _rkContext.m_sPixelShader;
    rk.m_sVertexShader = _rkContext.m_sVertexShader;
    rk.m_sVSProfile = _rkPass.m_sVSProfile;
    rk.m_sPSProfile = _rkPass.m_sPSProfile;

    const GFContext *pkRendering = GFContext::GetCurrent();
    if (pkRendering && pkRendering->m_bShowShaderCreation)
    {
        Log::m_fn_poPrintLine("Shader Cr\xE9\xE9 avec :");
        Log::m_fn_poPrintLine("%s %s %s %s %s ", rk.m_sDefines.c_str(), rk.m_sVertexProgramPath.c_str(), rk.m_sVertexShader.c_str(),
                              rk.m_sPixelProgramPath.c_str(), rk.m_sPixelShader.c_str());
        const std::string sFile = "Shaders/Data/DX9/Generated/" + rk.m_sName + ".fx";
        // Written only where the "Generated" folder exists; a short write leaves no partial file.
        if (FILE *pf = Plat_fn_pfOpen(sFile.c_str(), "wb"))
        {
            bool bWritten = true;
            for (const std::string *ps : {&rk.m_sDefines, &rk.m_sVertexSource, &rk.m_sPixelSource})
                bWritten = std::fwrite(ps->data(), 1, ps->size(), pf) == ps->size() && bWritten;
            // fclose is evaluated first so that the handle is closed in either case; it also
            // reports buffered data that could not be written.
            if (std::fclose(pf) != 0 || !bWritten)
            {
                Log::m_fn_poPrintLine("cannot write %s", sFile.c_str());
                Plat_fn_bRemoveFile(sFile.c_str());
            }
        }
    }

    // The definitions lead because the preprocessor must know the flags before it meets a test of
    // them in the sources.
    const std::string sVertexText = rk.m_sDefines + rk.m_sVertexSource;
    NiD3DVertexShader *pkVS = Creator().CreateVertexShaderFromBuffer(sVertexText.data(), ui32x(sVertexText.size()), rk.m_sName.c_str(),
                                                                     rk.m_sVertexShader.c_str(), rk.m_sVSProfile.c_str(), nullptr, 0, false);
    ZV_ASSERT(pkVS, fn_szFormat("Pb \xE0 la cr\xE9" "ation d'un vertex shader %s\n %s\n %s \n avec le fichier : %s \n Defines:%s", rk.m_sName.c_str(),
                                rk.m_sVertexShader.c_str(), rk.m_sVSProfile.c_str(), rk.m_sVertexSource.c_str(), rk.m_sDefines.c_str()));
    rk.m_spVertexShader = pkVS;
    const std::string sPixelText = rk.m_sDefines + rk.m_sPixelSource;
    NiD3DPixelShader *pkPS = Creator().CreatePixelShaderFromBuffer(sPixelText.data(), ui32x(sPixelText.size()), rk.m_sName.c_str(),
                                                                   rk.m_sPixelShader.c_str(), rk.m_sPSProfile.c_str());
    ZV_ASSERT(pkPS, fn_szFormat("Pb \xE0 la cr\xE9" "ation d'un pixel shader %s\n %s\n %s \n avec le fichier : %s \n Defines:%s", rk.m_sName.c_str(),
                                rk.m_sPixelShader.c_str(), rk.m_sPSProfile.c_str(), rk.m_sPixelSource.c_str(), rk.m_sDefines.c_str()));
    rk.m_spPixelShader = pkPS;

    GFBinaryShader *pkShader = new GFBinaryShader(_pkTemplate, spProgram);
    // NiDynamicCast gives null when the current renderer is not a NiDX9Renderer, and Initialize
    // then receives null.
    pkShader->Initialize(NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer()));
    return pkShader;
}
