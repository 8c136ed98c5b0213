// The shader linker the stand-in installs in the device: it accepts code carrying generated GLSL
// (compiled HLSL) and links vertex/pixel pairs into GL programs, one cache per device, whose float
// registers upload as the vs_c / ps_c arrays.
#include "platform/d3d9/D3DX_Shader.h"
#include "platform/d3d9/D3D9_Shader.h"
#include <epoxy/gl.h>
#include <map>
#include <memory>

namespace {

struct SProgram {
    std::vector<DWORD> m_oVertex, m_oPixel; // the code it was linked from
    GLuint m_uiProgram = 0;
    GLint m_iVsLocation = -1, m_iPsLocation = -1;
    ui32x m_uiVsRegisters = 0, m_uiPsRegisters = 0;
};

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

class CLinker final : public D3D9_IShaderLinker {
public:
    bool m_fn_bAccept(const DWORD *_pTokens, size_t _uiCount, bool) override
    {
        D3DX_SGlsl oGlsl;
        return D3DX_fn_bReadGlsl(_pTokens, _uiCount, oGlsl);
    }

    ui32x m_fn_uiProgram(IDirect3DVertexShader9 *_poVertex, IDirect3DPixelShader9 *_poPixel,
                         const std::vector<D3DVERTEXELEMENT9> &) override
    {
        // Programs pair with programs; a fixed-function half is refused.
        if (!_poVertex || !_poPixel)
            return 0;
        const std::vector<DWORD> *poVertex = D3D9_fn_poShaderTokens(_poVertex), *poPixel = D3D9_fn_poShaderTokens(_poPixel);
        IDirect3DDevice9 *poDevice = nullptr;
        if (!poVertex || !poPixel || FAILED(_poVertex->GetDevice(&poDevice)))
            return 0;
        poDevice->Release();
        auto &roCache = m_oCaches[poDevice];
        auto &roSlot = roCache[{_poVertex, _poPixel}];
        if (roSlot && roSlot->m_oVertex == *poVertex && roSlot->m_oPixel == *poPixel) {
            m_poLast = roSlot.get();
            return roSlot->m_uiProgram;
        }
        if (roSlot)
            glDeleteProgram(roSlot->m_uiProgram);
        roSlot = std::make_unique<SProgram>();
        roSlot->m_oVertex = *poVertex;
        roSlot->m_oPixel = *poPixel;
        m_poLast = roSlot.get();
        D3DX_SGlsl oVertex, oPixel;
        if (!D3DX_fn_bReadGlsl(poVertex->data(), poVertex->size(), oVertex) ||
            !D3DX_fn_bReadGlsl(poPixel->data(), poPixel->size(), oPixel))
            return 0;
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
        if (uiVertex)
            glDeleteShader(uiVertex);
        if (uiPixel)
            glDeleteShader(uiPixel);
        m_oLastError = oLog;
        if (!roSlot->m_uiProgram)
            return 0;
        GLuint uiProgram = roSlot->m_uiProgram;
        glUseProgram(uiProgram);
        for (const D3DX_SGlsl *po : {&oVertex, &oPixel})
            for (const auto &roSampler : po->m_oSamplers) {
                GLint iLocation = glGetUniformLocation(uiProgram, roSampler.first.c_str());
                if (iLocation >= 0)
                    glUniform1i(iLocation, (GLint)roSampler.second);
            }
        roSlot->m_iVsLocation = glGetUniformLocation(uiProgram, "vs_c");
        roSlot->m_iPsLocation = glGetUniformLocation(uiProgram, "ps_c");
        roSlot->m_uiVsRegisters = oVertex.m_uiFloatRegisters;
        roSlot->m_uiPsRegisters = oPixel.m_uiFloatRegisters;
        return uiProgram;
    }

    void m_fn_vUpload(ui32x _uiProgram, const D3D9_SConstants &_roConstants) override
    {
        SProgram *po = m_poLast;
        if (!po || po->m_uiProgram != _uiProgram)
            return;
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
        m_poLast = nullptr;
    }

    std::map<IDirect3DDevice9 *, std::map<std::pair<void *, void *>, std::unique_ptr<SProgram>>> m_oCaches;
    SProgram *m_poLast = nullptr;
    std::string m_oLastError;
};

} // namespace

D3D9_IShaderLinker *D3DX_fn_poShaderLinker()
{
    static CLinker s_oLinker;
    return &s_oLinker;
}
