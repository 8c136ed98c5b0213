// Token streams of D3DX's shader code: comment walking, the constant table's binary layout, the
// generated GLSL carried in a comment, buffers, versions and the device's profiles.
#include "platform/d3d9/D3DX_Shader.h"
#include <cstdio>
#include <cstring>

namespace {

// Carries extra data inside a shader's token stream and reads it back. Both writers lay their data
// out as bytes and let s_fn_oComment wrap them in a single comment, which the caller can place
// after the version token. D3DX_fn_bReadGlsl goes the other way, locating its comment through
// D3DX_fn_bFindComment and parsing the text. CBuffer is the reference-counted block that
// D3DXCreateBuffer and D3DX_fn_poNewBuffer hand out, already holding one reference for the caller.
// The two profile queries turn the device's reported shader versions into static strings.
class CBuffer final : public ID3DXBuffer {
public:
    CBuffer(const void *_pData, size_t _uiBytes) : m_oData((const ui8x *)_pData, (const ui8x *)_pData + _uiBytes) {}
    HRESULT QueryInterface(REFIID, void **ppvObj) override
    {
        if (ppvObj)
            *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    ui32x AddRef() override { return ++m_uiRef; }
    ui32x Release() override
    {
        // The count is kept in a local because the member is gone once the object deletes itself.
        ui32x ui = --m_uiRef;
        if (!ui)
            delete this;
        return ui;
    }
    void *GetBufferPointer() override { return m_oData.data(); }
    DWORD GetBufferSize() override { return (DWORD)m_oData.size(); }
    std::vector<ui8x> m_oData;
    ui32x m_uiRef = 1;
};

// The padding keeps whatever is appended next on a 4-byte boundary, provided the vector started on
// one: "abc" takes 4 bytes, "abcd" takes 8.
void s_fn_vPutString(std::vector<ui8x> &_ro, const std::string &_roText)
{
    _ro.insert(_ro.end(), _roText.begin(), _roText.end());
    _ro.push_back(0);
    while (_ro.size() % 4)
        _ro.push_back(0);
}

// Stores the low bytes first over bytes that already exist, so the vector must reach _uiAt +
// _uiBytes beforehand.
void s_fn_vPut(std::vector<ui8x> &_ro, size_t _uiAt, ui32x _uiValue, ui32x _uiBytes)
{
    for (ui32x i = 0; i < _uiBytes; ++i)
        _ro[_uiAt + i] = (ui8x)(_uiValue >> (8 * i));
}

std::vector<DWORD> s_fn_oComment(DWORD _dwFourCc, const std::vector<ui8x> &_roBytes)
{
    // One token for the header, one for the FourCC, then the payload rounded up to whole tokens.
    // Five payload bytes give 4 tokens, and the header becomes 0x0003FFFE because the length
    // leaves out the header token itself.
    std::vector<DWORD> o(1 + 1 + (_roBytes.size() + 3) / 4, 0);
    o[0] = 0xFFFE | ((DWORD)(o.size() - 1) << 16);
    o[1] = _dwFourCc;
    std::memcpy(o.data() + 2, _roBytes.data(), _roBytes.size());
    return o;
}

} // namespace

ID3DXBuffer *D3DX_fn_poNewBuffer(const void *_pData, size_t _uiBytes) { return new CBuffer(_pData, _uiBytes); }

HRESULT D3DXCreateBuffer(DWORD NumBytes, ID3DXBuffer **ppBuffer)
{
    if (!ppBuffer)
        return D3DERR_INVALIDCALL;
    std::vector<ui8x> oZero(NumBytes);
    *ppBuffer = new CBuffer(oZero.data(), NumBytes);
    return D3D_OK;
}

size_t D3DX_fn_uiTokenCount(const DWORD *_pTokens)
{
    if (!_pTokens)
        return 0;
    for (size_t i = 0; i < 65536; ++i)
        if (_pTokens[i] == 0x0000FFFF)
            return i + 1;
    return 0;
}

bool D3DX_fn_bFindComment(const DWORD *_pTokens, size_t _uiCount, DWORD _dwFourCc, const ui8x *&_rpData,
                          size_t &_ruiBytes)
{
    // The walk starts behind the version token and ends at the first token that is not a comment,
    // so a comment placed after an instruction is not found.
    for (size_t i = 1; i < _uiCount && (_pTokens[i] & 0xFFFF) == 0xFFFE;) {
        size_t uiLength = (_pTokens[i] >> 16) & 0x7FFF;
        if (i + 1 + uiLength > _uiCount)
            return false;
        // An empty comment has no FourCC to compare, hence the length test first.
        if (uiLength >= 1 && _pTokens[i + 1] == _dwFourCc) {
            // The result points into the caller's stream, which must outlive it. The size counts
            // whole tokens, so padding bytes are included.
            _rpData = (const ui8x *)(_pTokens + i + 2);
            _ruiBytes = (uiLength - 1) * 4;
            return true;
        }
        i += 1 + uiLength;
    }
    return false;
}

DWORD D3DXGetShaderVersion(const DWORD *pFunction) { return pFunction ? pFunction[0] : 0; }

std::vector<DWORD> D3DX_fn_oWriteCtab(const char *_szCreator, DWORD _dwVersion, const char *_szTarget,
                                      const std::vector<D3DX_SConstant> &_roConstants)
{
    // Header, then the constant records, then type records and strings.
    std::vector<ui8x> o(28 + 20 * _roConstants.size(), 0);
    s_fn_vPut(o, 0, 28, 4);
    s_fn_vPut(o, 8, _dwVersion, 4);
    s_fn_vPut(o, 12, (ui32x)_roConstants.size(), 4);
    s_fn_vPut(o, 16, 28, 4);
    // The records are already reserved, so names and types are appended behind them and each
    // offset is the size just before appending. With two constants the first name lands at 28 + 40
    // = 68; if it is "abc", its type record follows at 72.
    for (size_t i = 0; i < _roConstants.size(); ++i) {
        const D3DX_SConstant &c = _roConstants[i];
        size_t uiAt = 28 + 20 * i;
        s_fn_vPut(o, uiAt, (ui32x)o.size(), 4);
        s_fn_vPutString(o, c.m_oName);
        s_fn_vPut(o, uiAt + 4, c.m_eSet, 2);
        s_fn_vPut(o, uiAt + 6, c.m_uiIndex, 2);
        s_fn_vPut(o, uiAt + 8, c.m_uiCount, 2);
        s_fn_vPut(o, uiAt + 12, (ui32x)o.size(), 4);
        size_t uiType = o.size();
        // Only the first ten bytes are filled; the struct member count and offset stay zero.
        o.resize(o.size() + 16, 0);
        s_fn_vPut(o, uiType, c.m_eClass, 2);
        s_fn_vPut(o, uiType + 2, c.m_eType, 2);
        s_fn_vPut(o, uiType + 4, c.m_uiRows, 2);
        s_fn_vPut(o, uiType + 6, c.m_uiColumns, 2);
        s_fn_vPut(o, uiType + 8, c.m_uiElements, 2);
    }
    s_fn_vPut(o, 4, (ui32x)o.size(), 4);
    s_fn_vPutString(o, _szCreator);
    s_fn_vPut(o, 24, (ui32x)o.size(), 4);
    s_fn_vPutString(o, _szTarget);
    return s_fn_oComment(D3DX_FOURCC_CTAB, o);
}

std::vector<DWORD> D3DX_fn_oWriteGlsl(const D3DX_SGlsl &_roGlsl)
{
    // Text: "registers N", one "sampler NAME UNIT" per sampler, a blank line, then the source.
    std::string oText = "registers " + std::to_string(_roGlsl.m_uiFloatRegisters) + "\n";
    for (const auto &roSampler : _roGlsl.m_oSamplers)
        oText += "sampler " + roSampler.first + " " + std::to_string(roSampler.second) + "\n";
    oText += "\n" + _roGlsl.m_oSource;
    std::vector<ui8x> oBytes(oText.begin(), oText.end());
    // This terminator lets the reader tell the end of the text from the comment's padding.
    oBytes.push_back(0);
    return s_fn_oComment(D3DX_FOURCC_GLSL, oBytes);
}

bool D3DX_fn_bReadGlsl(const DWORD *_pTokens, size_t _uiCount, D3DX_SGlsl &_roGlsl)
{
    const ui8x *p;
    size_t uiBytes;
    if (!D3DX_fn_bFindComment(_pTokens, _uiCount, D3DX_FOURCC_GLSL, p, uiBytes))
        return false;
    std::string oText((const char *)p, strnlen((const char *)p, uiBytes));
    // The first blank line ends the header, so blank lines inside the source do no harm.
    size_t uiBlank = oText.find("\n\n");
    if (uiBlank == std::string::npos)
        return false;
    _roGlsl = D3DX_SGlsl();
    _roGlsl.m_oSource = oText.substr(uiBlank + 2);
    size_t uiAt = 0;
    // uiBlank is the newline of the last header line, so the search below succeeds for each line.
    // For "registers 4" it is 11, and uiAt becomes 12 and ends the loop.
    while (uiAt < uiBlank) {
        size_t uiEnd = oText.find('\n', uiAt);
        std::string oLine = oText.substr(uiAt, uiEnd - uiAt);
        uiAt = uiEnd + 1;
        char aName[128];
        unsigned uiValue;
        // A value out of range fails this test and the next one, which rejects the whole comment.
        // The output may then be partly filled.
        if (std::sscanf(oLine.c_str(), "registers %u", &uiValue) == 1 && uiValue <= 8192)
            _roGlsl.m_uiFloatRegisters = uiValue;
        else if (std::sscanf(oLine.c_str(), "sampler %127s %u", aName, &uiValue) == 2 && uiValue < 16)
            _roGlsl.m_oSamplers.push_back({aName, uiValue});
        else
            return false;
    }
    return !_roGlsl.m_oSource.empty();
}

namespace {
const char *s_fn_szProfile(DWORD _dwVersion, bool _bVertex)
{
    static const char *s_aVertex[] = {"vs_1_1", "vs_2_0", "vs_3_0"};
    static const char *s_aPixel[] = {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_3_0"};
    ui32x uiMajor = D3DSHADER_VERSION_MAJOR(_dwVersion), uiMinor = D3DSHADER_VERSION_MINOR(_dwVersion);
    // Versions above 3 are served by the 3.0 profile; a major version of 0 yields null.
    if (_bVertex)
        return uiMajor >= 3 ? s_aVertex[2] : uiMajor == 2 ? s_aVertex[1] : uiMajor == 1 ? s_aVertex[0] : nullptr;
    if (uiMajor >= 3)
        return s_aPixel[5];
    if (uiMajor == 2)
        return s_aPixel[4];
    if (uiMajor == 1)
        return s_aPixel[uiMinor >= 4 ? 3 : uiMinor == 3 ? 2 : uiMinor == 2 ? 1 : 0];
    return nullptr;
}
} // namespace

const char *D3DXGetVertexShaderProfile(IDirect3DDevice9 *pDevice)
{
    D3DCAPS9 oCaps;
    if (!pDevice || FAILED(pDevice->GetDeviceCaps(&oCaps)))
        return nullptr;
    return s_fn_szProfile(oCaps.VertexShaderVersion, true);
}

const char *D3DXGetPixelShaderProfile(IDirect3DDevice9 *pDevice)
{
    D3DCAPS9 oCaps;
    if (!pDevice || FAILED(pDevice->GetDeviceCaps(&oCaps)))
        return nullptr;
    return s_fn_szProfile(oCaps.PixelShaderVersion, false);
}
