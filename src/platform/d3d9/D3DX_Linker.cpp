// The shader linker the stand-in installs in the device: it accepts code carrying generated GLSL
// (compiled HLSL) and links vertex/pixel pairs into GL programs, one cache per device, whose float
// registers upload as the vs_c / ps_c arrays. A program pairs with the fixed-function half of the
// other stage: the values between them are matched by semantic (COLORn, TEXCOORDn, FOG), glue
// assignments added to the end of the half that writes them.
#include "platform/d3d9/D3DX_Shader.h"
#include "platform/d3d9/D3D9_Internal.h"
#include <sstream>
#include <map>
#include <memory>

namespace {

// Turns a pair of shaders, or one shader and a fixed-function key, into a linked GL program kept
// for reuse. CLinker::m_fn_uiProgram searches the device's cache; on a miss it gets GLSL for both
// halves, has a glue function add the varyings a generated half lacks or needs, then compiles,
// links and sets the sampler units. It leaves the slot in m_poLast, on which m_fn_vUpload relies,
// so an upload must follow the lookup of the same program. The GL work needs a current context.
struct SProgram {
    std::vector<DWORD> m_oVertex, m_oPixel; // the code it was linked from
    std::vector<ui8x> m_oFixedKey;
    // Stays 0 when translating, gluing, compiling or linking failed. The slot is kept all the
    // same, so asking again for the same code returns 0 without another attempt.
    GLuint m_uiProgram = 0;
    // GL reports -1 for a uniform the linked program does not use; m_fn_vUpload then skips that
    // array.
    GLint m_iVsLocation = -1, m_iPsLocation = -1;
    ui32x m_uiVsRegisters = 0, m_uiPsRegisters = 0;
};

// On failure returns 0 with the GL log in _roLog, cut to the buffer's size, and the shader already
// deleted. On success the caller owns the shader and the log is untouched.
GLuint s_fn_uiCompile(GLenum _eType, const std::string &_roSource, std::string &_roLog)
{
    GLuint uiShader = glCreateShader(_eType);
    const char *sz = _roSource.c_str();
    glShaderSource(uiShader, 1, &sz, nullptr);
    glCompileShader(uiShader);
    GLint iOk = 0;
    glGetShaderiv(uiShader, GL_COMPILE_STATUS, &iOk);
    if (!iOk) {
        char aLog[2048] = {};
        glGetShaderInfoLog(uiShader, sizeof(aLog) - 1, nullptr, aLog);
        _roLog = aLog;
        glDeleteShader(uiShader);
        return 0;
    }
    return uiShader;
}


// The flat flag travels with the type so that the declaration glued into the other stage agrees
// with this one.
struct SVarying {
    bool m_bFlat;
    std::string m_oType, m_oName;
};

// Declarations "[flat] in|out TYPE v_NAME[, v_NAME...];" of a stage's source.
std::vector<SVarying> s_fn_oVaryings(const std::string &_roSource, const char *_szDirection)
{
    // Works line by line on words split at white space, so a declaration must fit on one line with
    // a space after each comma. "flat in vec4 v_A, v_B;" gives two entries, both flat and vec4;
    // names without the v_ prefix are passed over.
    std::vector<SVarying> o;
    std::istringstream oLines(_roSource);
    for (std::string oLine; std::getline(oLines, oLine);) {
        std::istringstream oWords(oLine);
        std::string oWord, oType;
        bool bFlat = false;
        oWords >> oWord;
        if (oWord == "flat") {
            bFlat = true;
            oWords >> oWord;
        }
        if (oWord != _szDirection || !(oWords >> oType))
            continue;
        for (std::string oName; oWords >> oName;) {
            while (!oName.empty() && (oName.back() == ',' || oName.back() == ';'))
                oName.pop_back();
            if (oName.rfind("v_", 0) == 0)
                o.push_back({bFlat, oType, oName});
        }
    }
    return o;
}

// A vec4 expression in the given type, and a value of a type as vec4 (missing z 0, w 1).
std::string s_fn_oFromVec4(const std::string &_roExpr, const std::string &_roType)
{
    // The parentheses make the swizzle apply to the whole expression, whatever is passed in.
    if (_roType == "float") return "(" + _roExpr + ").x";
    if (_roType == "vec2") return "(" + _roExpr + ").xy";
    if (_roType == "vec3") return "(" + _roExpr + ").xyz";
    return _roExpr;
}
std::string s_fn_oToVec4(const std::string &_roExpr, const std::string &_roType)
{
    if (_roType == "float") return "vec4(" + _roExpr + ", 0.0, 0.0, 1.0)";
    if (_roType == "vec2") return "vec4(" + _roExpr + ", 0.0, 1.0)";
    if (_roType == "vec3") return "vec4(" + _roExpr + ", 1.0)";
    return _roExpr;
}

// Adds declarations before main and statements at the end of main.
bool s_fn_bAppend(std::string &_roSource, const std::string &_roDeclarations, const std::string &_roStatements)
{
    // The last closing brace in the source is taken for the end of main, so no function or block
    // may follow main.
    size_t uiMain = _roSource.find("void main()"), uiLast = _roSource.rfind('}');
    if (uiMain == std::string::npos || uiLast == std::string::npos || uiLast < uiMain)
        return false;
    // The later position is edited first; inserting at uiMain would shift uiLast.
    _roSource.insert(uiLast, _roStatements);
    _roSource.insert(uiMain, _roDeclarations);
    return true;
}

// Fixed-function vertices feeding a pixel program: its inputs from the generated values.
bool s_fn_bGlueFixedVertex(std::string &_roFixed, const std::string &_roPixel, const D3D9_SFixedKey &_roKey)
{
    // Looks at bytes 8, 20, 32 and so on up to 92 and stops at the first zero, so a gap ends the
    // count even if later bytes are set.
    ui32x uiStages = 0;
    while (uiStages < 8 && _roKey.m_aBytes[8 + 12 * uiStages])
        ++uiStages;
    std::string oDeclarations, oStatements;
    for (const SVarying &v : s_fn_oVaryings(_roPixel, "in")) {
        // An input that matches none of the names below is still declared and written, as zero,
        // because a fragment input with no matching vertex output can fail the link.
        std::string oSource = "vec4(0.0)";
        if (v.m_oName == "v_COLOR0")
            oSource = "v_Diffuse";
        else if (v.m_oName == "v_COLOR1")
            oSource = "v_Specular";
        else if (v.m_oName == "v_FOG0")
            oSource = "vec4(v_FogVertex)";
        else if (v.m_oName.rfind("v_TEXCOORD", 0) == 0 && v.m_oName.size() == 11 && v.m_oName[10] >= '0' && v.m_oName[10] < '8')
            oSource = (ui32x)(v.m_oName[10] - '0') < uiStages ? "v_Tex" + v.m_oName.substr(10) : "a_Tex" + v.m_oName.substr(10);
        // For "in vec2 v_TEXCOORD1" and two counted stages this adds "out vec2 v_TEXCOORD1;" and
        // "v_TEXCOORD1 = (v_Tex1).xy;". With one stage, 1 is not below the count and the value
        // comes from a_Tex1 instead.
        oDeclarations += (v.m_bFlat ? "flat out " : "out ") + v.m_oType + " " + v.m_oName + ";\n";
        oStatements += "  " + v.m_oName + " = " + s_fn_oFromVec4(oSource, v.m_oType) + ";\n";
    }
    return s_fn_bAppend(_roFixed, oDeclarations, oStatements);
}

// A vertex program feeding the fixed-function pixel stages: their inputs from its outputs.
bool s_fn_bGlueFixedPixel(std::string &_roVertex, const std::string &_roFixed)
{
    std::vector<SVarying> oOutputs = s_fn_oVaryings(_roVertex, "out");
    // The result points into oOutputs, which must not change while it is in use. Null means the
    // vertex program has no such output, and a constant takes its place below.
    auto fn_poOutput = [&](const std::string &roName) -> const SVarying * {
        for (const SVarying &v : oOutputs)
            if (v.m_oName == roName)
                return &v;
        return nullptr;
    };
    std::string oDeclarations, oStatements;
    // Without a matching output, diffuse becomes white, specular zero and fog 1.0. An "out vec2
    // v_TEXCOORD0" reaches v_Tex0 as vec4(v_TEXCOORD0, 0.0, 1.0).
    for (const SVarying &v : s_fn_oVaryings(_roFixed, "in")) {
        std::string oValue;
        const SVarying *po = nullptr;
        if (v.m_oName == "v_Diffuse")
            oValue = (po = fn_poOutput("v_COLOR0")) ? s_fn_oToVec4(po->m_oName, po->m_oType) : "vec4(1.0)";
        else if (v.m_oName == "v_Specular")
            oValue = (po = fn_poOutput("v_COLOR1")) ? s_fn_oToVec4(po->m_oName, po->m_oType) : "vec4(0.0)";
        else if (v.m_oName == "v_FogVertex")
            oValue = (po = fn_poOutput("v_FOG0")) ? s_fn_oFromVec4(s_fn_oToVec4(po->m_oName, po->m_oType), "float") : "1.0";
        else if (v.m_oName == "v_FogDepth")
            oValue = "gl_Position.z / gl_Position.w * 0.5 + 0.5";
        else if (v.m_oName.rfind("v_Tex", 0) == 0)
            oValue = (po = fn_poOutput("v_TEXCOORD" + v.m_oName.substr(5))) ? s_fn_oToVec4(po->m_oName, po->m_oType)
                                                                            : "vec4(0.0, 0.0, 0.0, 1.0)";
        else
            continue;
        // The v_FogDepth value reads gl_Position, so these statements have to run after the
        // program has written it, at the end of main. A z / w of 0 gives a depth of 0.5.
        oDeclarations += (v.m_bFlat ? "flat out " : "out ") + v.m_oType + " " + v.m_oName + ";\n";
        oStatements += "  " + v.m_oName + " = " + oValue + ";\n";
    }
    return s_fn_bAppend(_roVertex, oDeclarations, oStatements);
}

class CLinker final : public D3D9_IShaderLinker {
public:
    // Goes through the same two steps as linking, embedded GLSL first and translation second, and
    // discards the result; compiling waits for m_fn_uiProgram.
    bool m_fn_bAccept(const DWORD *_pTokens, size_t _uiCount, bool) override
    {
        D3DX_SGlsl oGlsl;
        std::string oError;
        return D3DX_fn_bReadGlsl(_pTokens, _uiCount, oGlsl) || D3DX_fn_bTranslate(_pTokens, _uiCount, oGlsl, oError);
    }

    ui32x m_fn_uiProgram(IDirect3DVertexShader9 *_poVertex, IDirect3DPixelShader9 *_poPixel,
                         const std::vector<D3DVERTEXELEMENT9> &, const D3D9_SFixedKey *_poFixed) override
    {
        // At least one shader is required, and a missing half needs the key to be generated from.
        // The code below dereferences _poFixed on the strength of this test.
        if ((!_poVertex && !_poPixel) || ((!_poVertex || !_poPixel) && !_poFixed))
            return 0;
        static const std::vector<DWORD> s_oNone;
        const std::vector<DWORD> *poVertex = _poVertex ? D3D9_fn_poShaderTokens(_poVertex) : &s_oNone;
        const std::vector<DWORD> *poPixel = _poPixel ? D3D9_fn_poShaderTokens(_poPixel) : &s_oNone;
        IDirect3DDevice9 *poDevice = nullptr;
        if (!poVertex || !poPixel || FAILED(_poVertex ? _poVertex->GetDevice(&poDevice) : _poPixel->GetDevice(&poDevice)))
            return 0;
        // The pointer serves merely as a cache key from here on, and a reference kept for it would
        // hold the device alive.
        poDevice->Release();
        std::vector<ui8x> oKey;
        if (_poFixed)
            oKey.assign(_poFixed->m_aBytes, _poFixed->m_aBytes + sizeof(_poFixed->m_aBytes));
        auto &roCache = m_oCaches[poDevice];
        auto &roSlot = roCache[{{_poVertex, _poPixel}, oKey}];
        // A new shader can get the address of a released one, so matching pointers are not enough
        // and the tokens are compared too. On a mismatch the old program is deleted and the slot
        // linked afresh.
        if (roSlot && roSlot->m_oVertex == *poVertex && roSlot->m_oPixel == *poPixel) {
            m_poLast = roSlot.get();
            return roSlot->m_uiProgram;
        }
        if (roSlot)
            glDeleteProgram(roSlot->m_uiProgram);
        roSlot = std::make_unique<SProgram>();
        roSlot->m_oVertex = *poVertex;
        roSlot->m_oPixel = *poPixel;
        // Set before the steps that can fail, since m_poLast may still point at the SProgram just
        // replaced.
        m_poLast = roSlot.get();
        D3DX_SGlsl oVertex, oPixel;
        std::string oFixedVertex, oFixedPixel;
        if (_poFixed)
            D3D9_fn_vGenerateFixedFunction(*_poFixed, oFixedVertex, oFixedPixel);
        // Compiled HLSL carries its GLSL; assembled code is translated.
        std::string oError;
        auto fn_bGlsl = [&](const std::vector<DWORD> &roCode, D3DX_SGlsl &roGlsl) {
            return D3DX_fn_bReadGlsl(roCode.data(), roCode.size(), roGlsl) ||
                   D3DX_fn_bTranslate(roCode.data(), roCode.size(), roGlsl, oError);
        };
        if ((_poVertex && !fn_bGlsl(*poVertex, oVertex)) || (_poPixel && !fn_bGlsl(*poPixel, oPixel)))
            return 0;
        // The glue reads the pixel source for the inputs to feed, so oPixel must be filled by now.
        // At most one of this branch and the next runs, as two null shaders were refused at the
        // top.
        if (!_poVertex) {
            oVertex.m_oSource = oFixedVertex;
            if (!s_fn_bGlueFixedVertex(oVertex.m_oSource, oPixel.m_oSource, *_poFixed))
                return 0;
        }
        if (!_poPixel) {
            oPixel.m_oSource = oFixedPixel;
            if (!s_fn_bGlueFixedPixel(oVertex.m_oSource, oFixedPixel))
                return 0;
        }
        std::string oLog;
        GLuint uiVertex = s_fn_uiCompile(GL_VERTEX_SHADER, oVertex.m_oSource, oLog);
        GLuint uiPixel = uiVertex ? s_fn_uiCompile(GL_FRAGMENT_SHADER, oPixel.m_oSource, oLog) : 0;
        if (uiVertex && uiPixel) {
            GLuint uiProgram = glCreateProgram();
            glAttachShader(uiProgram, uiVertex);
            glAttachShader(uiProgram, uiPixel);
            glLinkProgram(uiProgram);
            GLint iOk = 0;
            glGetProgramiv(uiProgram, GL_LINK_STATUS, &iOk);
            if (iOk) {
                roSlot->m_uiProgram = uiProgram;
            } else {
                char aLog[2048] = {};
                glGetProgramInfoLog(uiProgram, sizeof(aLog) - 1, nullptr, aLog);
                oLog = aLog;
                glDeleteProgram(uiProgram);
            }
        }
        // GL keeps an attached shader until its program is deleted, so after a good link these
        // calls only mark the shaders; otherwise they free them.
        if (uiVertex)
            glDeleteShader(uiVertex);
        if (uiPixel)
            glDeleteShader(uiPixel);
        m_oLastError = oLog;
        if (!roSlot->m_uiProgram)
            return 0;
        GLuint uiProgram = roSlot->m_uiProgram;
        // glUniform1i writes to the program in use, so this must precede the sampler setup.
        // Sampler units are stored in the program, so setting them once per link is enough.
        glUseProgram(uiProgram);
        for (const D3DX_SGlsl *po : {&oVertex, &oPixel})
            for (const auto &roSampler : po->m_oSamplers) {
                GLint iLocation = glGetUniformLocation(uiProgram, roSampler.first.c_str());
                if (iLocation >= 0)
                    glUniform1i(iLocation, (GLint)roSampler.second);
            }
        // A generated half has just its source filled in and no m_oSamplers, so s_Tex0 to s_Tex7
        // are tied to units 0 to 7 by name.
        for (GLint iUnit = 0; iUnit < 8; ++iUnit) {
            std::string oName = "s_Tex" + std::to_string(iUnit);
            GLint iLocation = glGetUniformLocation(uiProgram, oName.c_str());
            if (iLocation >= 0)
                glUniform1i(iLocation, iUnit);
        }
        ++D3D9_fn_roHooks().m_uiProgramsCompiled;
        roSlot->m_iVsLocation = glGetUniformLocation(uiProgram, "vs_c");
        roSlot->m_iPsLocation = glGetUniformLocation(uiProgram, "ps_c");
        roSlot->m_uiVsRegisters = oVertex.m_uiFloatRegisters;
        roSlot->m_uiPsRegisters = oPixel.m_uiFloatRegisters;
        return uiProgram;
    }

    void m_fn_vUpload(ui32x _uiProgram, const D3D9_SConstants &_roConstants) override
    {
        // The id alone does not lead to the locations and register counts; the last slot does. An
        // id other than that slot's is ignored.
        SProgram *po = m_poLast;
        if (!po || po->m_uiProgram != _uiProgram)
            return;
        // The smaller count wins, so neither side is overrun: 32 registers in the program and 256
        // supplied upload 32 vec4s. glUniform4fv targets the program in use, which the caller must
        // have bound, as a cache hit does not bind it.
        if (po->m_iVsLocation >= 0)
            glUniform4fv(po->m_iVsLocation, (GLsizei)std::min(po->m_uiVsRegisters, _roConstants.m_uiVsFloat), _roConstants.m_pVsFloat);
        if (po->m_iPsLocation >= 0)
            glUniform4fv(po->m_iPsLocation, (GLsizei)std::min(po->m_uiPsRegisters, _roConstants.m_uiPsFloat), _roConstants.m_pPsFloat);
    }

    void m_fn_vDeviceGone(IDirect3DDevice9 *_poDevice) override
    {
        auto it = m_oCaches.find(_poDevice);
        if (it == m_oCaches.end())
            return;
        for (auto &roEntry : it->second)
            if (roEntry.second && roEntry.second->m_uiProgram)
                glDeleteProgram(roEntry.second->m_uiProgram);
        m_oCaches.erase(it);
        // It may point into the cache just erased. Null makes uploads do nothing until the next
        // lookup.
        m_poLast = nullptr;
    }

    // Keyed by device, then by both shader pointers and the fixed key's bytes, which are empty
    // without a key. Each SProgram has its own allocation, so m_poLast stays valid while other
    // slots are added.
    std::map<IDirect3DDevice9 *, std::map<std::pair<std::pair<void *, void *>, std::vector<ui8x>>, std::unique_ptr<SProgram>>> m_oCaches;
    SProgram *m_poLast = nullptr;
    std::string m_oLastError;
};

} // namespace

D3D9_IShaderLinker *D3DX_fn_poShaderLinker()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CLinker s_oLinker;
    return &s_oLinker;
}
