// Drawing: vertex layouts from FVF codes and declarations, the checks that keep every draw inside
// its buffers, the GL state of the Direct3D render states, and the uniforms of the fixed-function
// programs (whose sources D3D9_FixedFunction.cpp generates).
#include "platform/d3d9/D3D9_Internal.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Checks a Direct3D draw against its buffers and replays it through OpenGL. The public draw
// methods work out the vertex or index range and meet in m_fn_hDraw, which takes its vertex
// elements from the declaration or the FVF code, tests them against the streams, picks a program,
// binds arrays and textures, applies the render states and issues the GL draw. Fixed-function
// state is packed into a D3D9_SFixedKey that finds a cached program, while finer values such as
// matrices and colours travel as uniforms. m_fn_vBuildKey and m_fn_vSetUniforms must therefore
// agree on how lights are numbered.
ui32x D3D9_fn_uiDeclTypeSize(ui32x _uiType)
{
    // Indexed by D3DDECLTYPE: FLOAT1 is 0 with 4 bytes, FLOAT3 is 2 with 12, and UNUSED is 17 with
    // 0. Both the stream checks and the FVF offsets add these sizes, so a wrong entry would shift
    // each later FVF element.
    static const ui8x s_aSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
    return _uiType < 18 ? s_aSizes[_uiType] : 0;
}

// Maps a usage and index to a GL attribute slot, or -1 where there is none; m_fn_hDraw skips those
// elements. COLOR has two slots and TEXCOORD eight, so TEXCOORD 3 is D3D9_ATTR_TEXCOORD0 + 3 and
// TEXCOORD 8 is dropped. POSITION and POSITIONT share a slot, and the key tells them apart.
i32x D3D9_fn_iAttributeOf(const D3DVERTEXELEMENT9 &_roElement)
{
    switch (_roElement.Usage) {
    case D3DDECLUSAGE_POSITION: case D3DDECLUSAGE_POSITIONT: return _roElement.UsageIndex ? -1 : D3D9_ATTR_POSITION;
    case D3DDECLUSAGE_BLENDWEIGHT: return _roElement.UsageIndex ? -1 : D3D9_ATTR_BLENDWEIGHT;
    case D3DDECLUSAGE_BLENDINDICES: return _roElement.UsageIndex ? -1 : D3D9_ATTR_BLENDINDICES;
    case D3DDECLUSAGE_NORMAL: return _roElement.UsageIndex ? -1 : D3D9_ATTR_NORMAL;
    case D3DDECLUSAGE_PSIZE: return _roElement.UsageIndex ? -1 : D3D9_ATTR_PSIZE;
    case D3DDECLUSAGE_COLOR: return _roElement.UsageIndex < 2 ? D3D9_ATTR_COLOR0 + _roElement.UsageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return _roElement.UsageIndex < 8 ? D3D9_ATTR_TEXCOORD0 + _roElement.UsageIndex : -1;
    case D3DDECLUSAGE_TANGENT: return _roElement.UsageIndex ? -1 : D3D9_ATTR_TANGENT;
    default: return -1;
    }
}

// Builds the elements in the fixed memory order of FVF vertices, each one starting where the last
// ended. XYZ | NORMAL | TEX1 gives offsets 0, 12 and 24 and a stride of 32. On false _roElements
// may hold part of a list and _puiStride is untouched, so use neither.
bool D3D9_fn_bFvfToElements(DWORD _dwFvf, std::vector<D3DVERTEXELEMENT9> &_roElements, ui32x *_puiStride)
{
    _roElements.clear();
    WORD usOffset = 0;
    auto fn_vAdd = [&](BYTE ucType, BYTE ucUsage, BYTE ucIndex) {
        _roElements.push_back({0, usOffset, ucType, D3DDECLMETHOD_DEFAULT, ucUsage, ucIndex});
        usOffset = (WORD)(usOffset + D3D9_fn_uiDeclTypeSize(ucType));
    };
    // The upper 16 bits pass because they hold the texture coordinate sizes, two bits per set.
    // Other bits outside the known flags are refused.
    if (_dwFvf & ~(DWORD)(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                          D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u))
        return false;
    DWORD dwPosition = _dwFvf & D3DFVF_POSITION_MASK;
    ui32x uiBetas = 0;
    switch (dwPosition) {
    case D3DFVF_XYZ: fn_vAdd(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: fn_vAdd(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: fn_vAdd(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
        fn_vAdd(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        // The XYZBn codes go up in steps of 2 after XYZRHW (4): XYZB1 is 6 and gives 1, XYZB5 is
        // 14 and gives 5.
        uiBetas = (dwPosition - D3DFVF_XYZRHW) / 2;
        break;
    default: return false;
    }
    if ((_dwFvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) == (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR))
        return false;
    if (uiBetas) {
        bool bLastIndices = (_dwFvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        // Packed indices take the place of the last beta. XYZB2 with LASTBETA_UBYTE4 has one float
        // weight at offset 12 and the indices at 16. XYZB5 passes only in this way, as no element
        // type holds five floats.
        ui32x uiWeights = bLastIndices ? uiBetas - 1 : uiBetas;
        if (uiWeights > 4)
            return false;
        if (uiWeights)
            fn_vAdd((BYTE)(D3DDECLTYPE_FLOAT1 + uiWeights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (bLastIndices)
            fn_vAdd((_dwFvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0);
    }
    if (_dwFvf & D3DFVF_NORMAL)
        fn_vAdd(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (_dwFvf & D3DFVF_PSIZE)
        fn_vAdd(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (_dwFvf & D3DFVF_DIFFUSE)
        fn_vAdd(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (_dwFvf & D3DFVF_SPECULAR)
        fn_vAdd(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    ui32x uiSets = (_dwFvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (uiSets > 8)
        return false;
    for (ui32x i = 0; i < uiSets; ++i) {
        // The two-bit code is not the number of floats: 0 is two floats, 1 three, 2 four and 3
        // one. Set i has its code at bit 16 + 2 * i.
        static const BYTE s_aTypes[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        fn_vAdd(s_aTypes[(_dwFvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, (BYTE)i);
    }
    if (_puiStride)
        *_puiStride = usOffset;
    return true;
}

namespace {

void s_fn_vMul(const D3DMATRIX &a, const D3DMATRIX &b, D3DMATRIX &r)
{
    // The product is built apart from r, so r may be the same matrix as a or b. With Direct3D's
    // row vectors, a is the transform applied first.
    D3DMATRIX o = {};
    for (i32x i = 0; i < 4; ++i)
        for (i32x j = 0; j < 4; ++j)
            for (i32x k = 0; k < 4; ++k)
                o.m[i][j] += a.m[i][k] * b.m[k][j];
    r = o;
}

// (M^-1)^T of the upper 3x3, for normals.
D3DMATRIX s_fn_oNormalMatrix(const D3DMATRIX &m)
{
    const f32x(*a)[4] = m.m;
    f32x c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1], c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2],
         c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    f32x c10 = a[0][2] * a[2][1] - a[0][1] * a[2][2], c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0],
         c12 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    f32x c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1], c21 = a[0][2] * a[1][0] - a[0][0] * a[1][2],
         c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    f32x fDet = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // A matrix that flattens space has no inverse; its 3x3 part becomes zero here instead of
    // infinite.
    f32x fInv = std::fabs(fDet) > 1e-30f ? 1.0f / fDet : 0.0f;
    D3DMATRIX o = {};
    // The cofactor matrix over the determinant is the inverse transposed.
    o.m[0][0] = c00 * fInv; o.m[0][1] = c01 * fInv; o.m[0][2] = c02 * fInv;
    o.m[1][0] = c10 * fInv; o.m[1][1] = c11 * fInv; o.m[1][2] = c12 * fInv;
    o.m[2][0] = c20 * fInv; o.m[2][1] = c21 * fInv; o.m[2][2] = c22 * fInv;
    o.m[3][3] = 1.0f;
    return o;
}

// Direct3D passes float states as the bits of a DWORD: 0x3F800000 comes back as 1.0. memcpy avoids
// the aliasing trouble of a pointer cast.
f32x s_fn_fBits(DWORD _dw)
{
    f32x f;
    std::memcpy(&f, &_dw, 4);
    return f;
}

// D3DCOLOR is ARGB from the top byte down, while the output is RGBA from 0 to 1: 0x80FF0000
// becomes 1, 0, 0, 0.502.
void s_fn_vColour(D3DCOLOR _c, f32x *_p)
{
    _p[0] = ((_c >> 16) & 255) / 255.0f;
    _p[1] = ((_c >> 8) & 255) / 255.0f;
    _p[2] = (_c & 255) / 255.0f;
    _p[3] = (_c >> 24) / 255.0f;
}

GLenum s_fn_eCompare(DWORD _dw)
{
    static const GLenum s_a[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return _dw <= 8 ? s_a[_dw] : GL_ALWAYS;
}

GLenum s_fn_eStencilOp(DWORD _dw)
{
    // INCRSAT and DECRSAT (4 and 5) stop at the ends of the range as GL_INCR and GL_DECR do, while
    // INCR and DECR (7 and 8) wrap.
    static const GLenum s_a[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return _dw <= 8 ? s_a[_dw] : GL_KEEP;
}

GLenum s_fn_eBlend(DWORD _dw)
{
    switch (_dw) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source one.
void s_fn_vBlendPair(DWORD _dwSrc, DWORD _dwDst, GLenum &_reSrc, GLenum &_reDst)
{
    if (_dwSrc == D3DBLEND_BOTHSRCALPHA) {
        _reSrc = GL_SRC_ALPHA;
        _reDst = GL_ONE_MINUS_SRC_ALPHA;
    } else if (_dwSrc == D3DBLEND_BOTHINVSRCALPHA) {
        _reSrc = GL_ONE_MINUS_SRC_ALPHA;
        _reDst = GL_SRC_ALPHA;
    } else {
        _reSrc = s_fn_eBlend(_dwSrc);
        _reDst = s_fn_eBlend(_dwDst);
    }
}

GLenum s_fn_eBlendOp(DWORD _dw)
{
    switch (_dw) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum s_fn_eAddress(DWORD _dw)
{
    switch (_dw) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

struct SAttribFormat { GLint m_iSize; GLenum m_eType; GLboolean m_bNormalized; };
SAttribFormat s_fn_oAttribFormat(ui32x _uiType)
{
    switch (_uiType) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // GL_BGRA as the size swaps red and blue on fetch, since a D3DCOLOR lies in memory as B, G, R,
    // A; GL takes it only with normalised data.
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    // Not normalised, so the shader sees 0 to 255 as floats, which blend indices need.
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    default: return {4, GL_HALF_FLOAT, GL_FALSE};
    }
}

// The vertices or indices a draw uses: 4 triangles take 12 as a list and 6 as a strip or fan. A
// type with no case gives 0, which the callers turn into D3DERR_INVALIDCALL before s_fn_eMode is
// reached.
ui32x s_fn_uiVertexCount(D3DPRIMITIVETYPE _eType, ui32x _uiPrimitives)
{
    switch (_eType) {
    case D3DPT_POINTLIST: return _uiPrimitives;
    case D3DPT_LINELIST: return 2 * _uiPrimitives;
    case D3DPT_LINESTRIP: return _uiPrimitives + 1;
    case D3DPT_TRIANGLELIST: return 3 * _uiPrimitives;
    case D3DPT_TRIANGLESTRIP: case D3DPT_TRIANGLEFAN: return _uiPrimitives + 2;
    default: return 0;
    }
}

// Every index must name a vertex of the range the caller promised. The bounds of the whole list
// are taken in one pass of fixed-size reads (the compiler vectorises it), then compared once.
template <class TIndex> bool s_fn_bIndicesWithinT(const ui8x *_pIndices, ui32x _uiCount, ui32x _uiMin, ui64x _ullEnd)
{
    // Low starts at the highest value and high at 0, so the first index takes over both. Indices
    // 4, 7, 5 give 4 and 7: with _uiMin 4 and _ullEnd 8 they pass, while an index of 8 would fail.
    TIndex tLow = (TIndex)~(TIndex)0, tHigh = 0;
    for (ui32x i = 0; i < _uiCount; ++i) {
        TIndex tIndex;
        std::memcpy(&tIndex, _pIndices + (size_t)i * sizeof(TIndex), sizeof(TIndex));
        tLow = tIndex < tLow ? tIndex : tLow;
        tHigh = tIndex > tHigh ? tIndex : tHigh;
    }
    return !_uiCount || (tLow >= _uiMin && tHigh < _ullEnd);
}

bool s_fn_bIndicesWithin(const ui8x *_pIndices, ui32x _uiIndexBytes, ui32x _uiCount, ui32x _uiMin, ui32x _uiVertices)
{
    // Summed in 64 bits so that a large minimum plus count cannot wrap round to a small end.
    const ui64x ullEnd = (ui64x)_uiMin + _uiVertices;
    return _uiIndexBytes == 4 ? s_fn_bIndicesWithinT<ui32x>(_pIndices, _uiCount, _uiMin, ullEnd)
                              : s_fn_bIndicesWithinT<ui16x>(_pIndices, _uiCount, _uiMin, ullEnd);
}

GLenum s_fn_eMode(D3DPRIMITIVETYPE _eType)
{
    // Read without a range check, so the type must have got a vertex count from s_fn_uiVertexCount
    // first. Entry 0 only fills the gap below D3DPT_POINTLIST (1).
    static const GLenum s_a[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    return s_a[_eType];
}

} // namespace

bool D3D9_SFixedKey::operator==(const D3D9_SFixedKey &_ro) const { return !std::memcmp(m_aBytes, _ro.m_aBytes, sizeof(m_aBytes)); }

// Mixes each byte in by xor and then multiplies, in the manner of FNV-1a. It reads the same bytes
// that operator== compares, so equal keys hash alike.
size_t D3D9_SFixedKeyHash::operator()(const D3D9_SFixedKey &_ro) const
{
    size_t uiHash = 1469598103934665603ull;
    for (ui8x uc : _ro.m_aBytes)
        uiHash = (uiHash ^ uc) * 1099511628211ull;
    return uiHash;
}

// Asks GL once per name and program object, then answers from the map. The -1 for a uniform the
// program lacks is kept as well, so it is not asked for again.
GLint D3D9_SProgram::m_fn_iUniform(const char *_szName)
{
    auto it = m_oUniforms.find(_szName);
    if (it != m_oUniforms.end())
        return it->second;
    GLint iLocation = glGetUniformLocation(m_uiProgram, _szName);
    m_oUniforms.emplace(_szName, iLocation);
    return iLocation;
}

HRESULT D3D9_CDevice::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount)
{
    D3D9_fn_vCount("DrawPrimitive");
    ui32x uiCount = s_fn_uiVertexCount(PrimitiveType, PrimitiveCount);
    if (!uiCount || PrimitiveCount > m_oCaps.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    return m_fn_hDraw(PrimitiveType, PrimitiveCount, 0, StartVertex, uiCount, nullptr, 0, 0, nullptr, 0);
}

HRESULT D3D9_CDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                           UINT NumVertices, UINT startIndex, UINT primCount)
{
    D3D9_fn_vCount("DrawIndexedPrimitive");
    ui32x uiCount = s_fn_uiVertexCount(PrimitiveType, primCount);
    if (!uiCount || !m_poIndices || !NumVertices || primCount > m_oCaps.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    ui32x uiIndexBytes = m_poIndices->m_dwFvfOrFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Must pass before the scan below reads m_oData. The sum is in 64 bits: startIndex 6 plus 12
    // indices of 2 bytes needs 36 bytes of buffer.
    if (((ui64x)startIndex + uiCount) * uiIndexBytes > m_poIndices->m_uiLength)
        return D3DERR_INVALIDCALL;
    const ui8x *pIndices = m_poIndices->m_oData.data() + (size_t)startIndex * uiIndexBytes;
    if (!s_fn_bIndicesWithin(pIndices, uiIndexBytes, uiCount, MinVertexIndex, NumVertices))
        return D3DERR_INVALIDCALL;
    // The lowest vertex touched is base plus minimum and may not be below 0: base -4 with minimum
    // 4 starts at vertex 0, base -5 is refused. Negating in 64 bits keeps the smallest INT from
    // overflowing.
    if (BaseVertexIndex < 0 && (ui32x)(-(i64x)BaseVertexIndex) > MinVertexIndex)
        return D3DERR_INVALIDCALL;
    // For a bound index buffer the pointer argument carries a byte offset, the form
    // glDrawElementsBaseVertex wants.
    return m_fn_hDraw(PrimitiveType, primCount, BaseVertexIndex, (ui32x)((i64x)BaseVertexIndex + MinVertexIndex),
                      NumVertices, (const void *)(uintptr_t)((size_t)startIndex * uiIndexBytes), uiIndexBytes, uiCount,
                      nullptr, 0);
}

HRESULT D3D9_CDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                      const void *pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    D3D9_fn_vCount("DrawPrimitiveUP");
    ui32x uiCount = s_fn_uiVertexCount(PrimitiveType, PrimitiveCount);
    if (!uiCount || !pVertexStreamZeroData || !VertexStreamZeroStride || PrimitiveCount > m_oCaps.MaxPrimitiveCount)
        return D3DERR_INVALIDCALL;
    // Stream 0 is unbound by a draw from user memory, as in Direct3D 9.
    HRESULT hResult = m_fn_hDraw(PrimitiveType, PrimitiveCount, 0, 0, uiCount, nullptr, 0, 0, pVertexStreamZeroData,
                                 VertexStreamZeroStride);
    SetStreamSource(0, nullptr, 0, 0);
    return hResult;
}

HRESULT D3D9_CDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                             UINT PrimitiveCount, const void *pIndexData, D3DFORMAT IndexDataFormat,
                                             const void *pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    D3D9_fn_vCount("DrawIndexedPrimitiveUP");
    ui32x uiCount = s_fn_uiVertexCount(PrimitiveType, PrimitiveCount);
    if (!uiCount || !pIndexData || !pVertexStreamZeroData || !VertexStreamZeroStride || !NumVertices ||
        (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    ui32x uiIndexBytes = IndexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
    if (!s_fn_bIndicesWithin((const ui8x *)pIndexData, uiIndexBytes, uiCount, MinVertexIndex, NumVertices))
        return D3DERR_INVALIDCALL;
    HRESULT hResult = m_fn_hDraw(PrimitiveType, PrimitiveCount, 0, MinVertexIndex, NumVertices, pIndexData, uiIndexBytes,
                                 uiCount, pVertexStreamZeroData, VertexStreamZeroStride);
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    return hResult;
}

// The shared path of the draw calls. _uiFirstVertex and _uiVertexCount bound the vertices the draw
// may read, with the base already added. A non-null _pUpVertices replaces the streams by user
// memory, and an _uiIndexBytes of 0 means no indices. Callers must pass at least one vertex, since
// the last one is found by subtracting 1.
HRESULT D3D9_CDevice::m_fn_hDraw(D3DPRIMITIVETYPE _eType, ui32x _uiPrimitives, i32x _iBaseVertex, ui32x _uiFirstVertex,
                                 ui32x _uiVertexCount, const void *_pIndices, ui32x _uiIndexBytes, ui32x _uiIndexCount,
                                 const void *_pUpVertices, ui32x _uiUpStride)
{
    if (!m_bInScene)
        return D3DERR_INVALIDCALL;
    // m_fn_vBuildKey reads this to tell whether point sprites and sizes matter, so it is set
    // before the key is built.
    m_eDrawType = _eType;
    std::vector<D3DVERTEXELEMENT9> oElements;
    if (m_poDeclaration)
        oElements = m_poDeclaration->m_oElements;
    else if (!m_dwFvf || !D3D9_fn_bFvfToElements(m_dwFvf, oElements, nullptr))
        return D3DERR_INVALIDCALL;
    // The last vertex any element reads must lie inside its stream's buffer.
    ui64x ullLastVertex = (ui64x)_uiFirstVertex + _uiVertexCount - 1;
    for (const D3DVERTEXELEMENT9 &e : oElements) {
        if (_pUpVertices) {
            if (e.Stream != 0)
                return D3DERR_INVALIDCALL;
            if (e.Offset + D3D9_fn_uiDeclTypeSize(e.Type) > _uiUpStride)
                return D3DERR_INVALIDCALL;
            continue;
        }
        const SStream &roStream = m_aStreams[e.Stream];
        if (!roStream.m_poBuffer)
            return D3DERR_INVALIDCALL;
        // Start vertex 4 with 6 vertices gives a last vertex of 9. With stride 32, stream offset 0
        // and an 8-byte element at 24 the end is 288 + 24 + 8 = 320 bytes, which the buffer must
        // hold.
        ui64x ullEnd = roStream.m_uiOffset + ullLastVertex * roStream.m_uiStride + e.Offset + D3D9_fn_uiDeclTypeSize(e.Type);
        if (ullEnd > roStream.m_poBuffer->m_uiLength)
            return D3DERR_INVALIDCALL;
    }
    // In any other device state a draw that got this far is dropped but reports success; the
    // argument errors above are still returned.
    if (m_hState != D3D_OK)
        return D3D_OK;
    if (!m_aTargets[0] || !m_fn_bBindTargets())
        return D3DERR_INVALIDCALL;
    // The depth surface may be larger than target 0 but not smaller in either direction.
    if (m_poDepth && (m_poDepth->m_uiWidth < m_aTargets[0]->m_uiWidth || m_poDepth->m_uiHeight < m_aTargets[0]->m_uiHeight))
        return D3DERR_INVALIDCALL;

    // Program.
    GLuint uiProgram = 0;
    D3D9_SProgram *poFixed = nullptr;
    D3D9_SFixedKey oKey;
    if (m_poVertexShader || m_poPixelShader) {
        D3D9_IShaderLinker *poLinker = D3D9_fn_poShaderLinker();
        // A program pairs with the fixed-function half of the other stage.
        bool bMixed = !m_poVertexShader || !m_poPixelShader;
        if (bMixed)
            m_fn_vBuildKey(oElements, oKey);
        uiProgram = poLinker ? poLinker->m_fn_uiProgram(m_poVertexShader, m_poPixelShader, oElements,
                                                        bMixed ? &oKey : nullptr) : 0;
        // Without a linker the program is 0 as well, so past this point poLinker is not null.
        if (!uiProgram)
            return D3DERR_INVALIDCALL;
        glUseProgram(uiProgram);
        if (bMixed) {
            D3D9_SProgram oUniforms;
            oUniforms.m_uiProgram = uiProgram;
            m_fn_vSetUniforms(oUniforms, oKey);
        }
        GLint iViewport = glGetUniformLocation(uiProgram, "d3d9_Viewport");
        if (iViewport >= 0)
            glUniform4f(iViewport, (f32x)m_oViewport.X, (f32x)m_oViewport.Y, (f32x)m_oViewport.Width,
                        (f32x)m_oViewport.Height);
        D3D9_SConstants oConstants = {m_aVsFloat.data(), (ui32x)m_aVsFloat.size() / 4, m_aVsInt.data(), 16,
                                      m_aVsBool.data(), 16, m_aPsFloat.data(), (ui32x)m_aPsFloat.size() / 4,
                                      m_aPsInt.data(), 16, m_aPsBool.data(), 16};
        poLinker->m_fn_vUpload(uiProgram, oConstants);
    } else {
        m_fn_vBuildKey(oElements, oKey);
        poFixed = m_fn_poFixedProgram(oKey);
        if (!poFixed)
            return D3DERR_INVALIDCALL;
        glUseProgram(poFixed->m_uiProgram);
        m_fn_vSetUniforms(*poFixed, oKey);
    }
    {
        D3D9_STestHooks &roHooks = D3D9_fn_roHooks();
        ui32x uiUsed = poFixed ? poFixed->m_uiProgram : uiProgram;
        if (uiUsed != roHooks.m_uiLastProgram) {
            ++roHooks.m_uiProgramSwitches;
            roHooks.m_uiLastProgram = uiUsed;
        }
    }

    // Vertex inputs.
    glBindVertexArray(m_uiVertexArray);
    // One vertex array object is reused from draw to draw, so arrays left on by the last layout
    // are switched off first; GL would otherwise go on fetching from them.
    for (GLuint i = 0; i < D3D9_ATTR_COUNT; ++i)
        glDisableVertexAttribArray(i);
    if (_pUpVertices) {
        glBindBuffer(GL_ARRAY_BUFFER, m_uiUpBuffer);
        // The data is copied from vertex 0, not from _uiFirstVertex, so indices keep their
        // meaning: minimum 10 with 4 vertices uploads 14. The caller's memory must reach that far.
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(ullLastVertex + 1) * _uiUpStride, _pUpVertices, GL_STREAM_DRAW);
    }
    for (const D3DVERTEXELEMENT9 &e : oElements) {
        i32x iAttribute = D3D9_fn_iAttributeOf(e);
        if (iAttribute < 0)
            continue;
        ui32x uiStride = _uiUpStride;
        size_t uiOffset = e.Offset;
        if (!_pUpVertices) {
            const SStream &roStream = m_aStreams[e.Stream];
            glBindBuffer(GL_ARRAY_BUFFER, roStream.m_poBuffer->m_fn_uiPrepare());
            uiStride = roStream.m_uiStride;
            uiOffset += roStream.m_uiOffset;
        }
        SAttribFormat oFormat = s_fn_oAttribFormat(e.Type);
        glEnableVertexAttribArray((GLuint)iAttribute);
        // With a buffer bound the last argument is a byte offset, and the call records the buffer
        // bound to GL_ARRAY_BUFFER at this moment. The bind above must therefore come first for
        // each stream element.
        glVertexAttribPointer((GLuint)iAttribute, oFormat.m_iSize, oFormat.m_eType, oFormat.m_bNormalized,
                              (GLsizei)uiStride, (const void *)uiOffset);
        // A stride of 0 repeats the first vertex in Direct3D; GL would read packed vertices, so
        // such an element advances per instance and the draw is instance 0.
        glVertexAttribDivisor((GLuint)iAttribute, uiStride ? 0 : 1);
    }

    // Textures and samplers.
    for (ui32x s = 0; s < 16; ++s) {
        D3D9_CTexStore *poStore = D3D9_fn_poStoreOf(m_aTextures[s]);
        glActiveTexture(GL_TEXTURE0 + s);
        // The three targets are cleared so that a texture of another kind from an earlier draw
        // does not stay on the unit.
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_3D, 0);
        if (!poStore)
            continue;
        glBindTexture(poStore->m_fn_eGlTarget(), poStore->m_fn_uiPrepare());
        const DWORD *p = m_aSamplerStates[s];
        GLuint uiSampler = m_aSamplers[s];
        glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_S, (GLint)s_fn_eAddress(p[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_T, (GLint)s_fn_eAddress(p[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(uiSampler, GL_TEXTURE_WRAP_R, (GLint)s_fn_eAddress(p[D3DSAMP_ADDRESSW]));
        f32x aBorder[4];
        s_fn_vColour(p[D3DSAMP_BORDERCOLOR], aBorder);
        glSamplerParameterfv(uiSampler, GL_TEXTURE_BORDER_COLOR, aBorder);
        bool bMagLinear = p[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR, bMinLinear = p[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum eMin = bMinLinear ? GL_LINEAR : GL_NEAREST;
        // Mip filters apply only with more than one level. GL names the filter within a level
        // first and the one between levels second, so linear minification with point mips is
        // GL_LINEAR_MIPMAP_NEAREST. For a single level, or D3DTEXF_NONE, the plain filter stays.
        if (poStore->m_uiLevels > 1 && p[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
            eMin = bMinLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (poStore->m_uiLevels > 1 && p[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
            eMin = bMinLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(uiSampler, GL_TEXTURE_MAG_FILTER, bMagLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(uiSampler, GL_TEXTURE_MIN_FILTER, (GLint)eMin);
        glSamplerParameterf(uiSampler, GL_TEXTURE_LOD_BIAS, s_fn_fBits(p[D3DSAMP_MIPMAPLODBIAS]));
        // The stricter of the two limits wins: a D3DSAMP_MAXMIPLEVEL of 2 and an m_dwLod of 1 keep
        // levels 0 and 1 out of use.
        glSamplerParameterf(uiSampler, GL_TEXTURE_MIN_LOD, (f32x)std::max(p[D3DSAMP_MAXMIPLEVEL], poStore->m_dwLod));
        glBindSampler(s, uiSampler);
    }
    glActiveTexture(GL_TEXTURE0);
    m_fn_vApplyGlState();

    GLenum eMode = s_fn_eMode(_eType);
    if (_uiIndexBytes) {
        GLenum eIndexType = _uiIndexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        const void *pOffset = _pIndices;
        if (_pUpVertices) {
            // The element buffer binding belongs to the bound vertex array object, so it has to be
            // made while that is still bound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_uiUpIndexBuffer);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)_uiIndexCount * _uiIndexBytes, _pIndices, GL_STREAM_DRAW);
            pOffset = nullptr;
        } else {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_poIndices->m_fn_uiPrepare());
        }
        // User vertices are uploaded from vertex 0 and need no base. For streams GL adds
        // _iBaseVertex to each index, the same sum the range check used.
        glDrawElementsBaseVertex(eMode, (GLsizei)_uiIndexCount, eIndexType, pOffset, _pUpVertices ? 0 : _iBaseVertex);
    } else {
        glDrawArrays(eMode, (GLint)_uiFirstVertex, (GLsizei)_uiVertexCount);
    }
    // Unbound so that later index buffer binds do not change the element binding of this object.
    glBindVertexArray(0);
    for (D3D9_CSurface *poTarget : m_aTargets)
        if (poTarget && poTarget->m_poStore && (poTarget->m_poStore->m_dwUsage & D3DUSAGE_AUTOGENMIPMAP))
            poTarget->m_poStore->m_bMipsDirty = true;
    ++D3D9_fn_roHooks().m_uiDraws;
    (void)_uiPrimitives;
    return D3D_OK;
}

void D3D9_CDevice::m_fn_vApplyGlState()
{
    const DWORD *r = m_aRenderStates;
    glViewport((GLint)m_oViewport.X, (GLint)m_oViewport.Y, (GLsizei)m_oViewport.Width, (GLsizei)m_oViewport.Height);
    glDepthRange(m_oViewport.MinZ, m_oViewport.MaxZ);
    // Depth tests need both a depth surface and the state. With the GL test off depth is not
    // written either, so the mask needs no change in that case.
    bool bDepth = m_poDepth && r[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (bDepth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(s_fn_eCompare(r[D3DRS_ZFUNC]));
        glDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (m_poDepth && r[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        // Direct3D's clockwise faces are GL's front faces here (see the cull mode below).
        bool bTwoSided = r[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        // One-sided mode gives both faces the main states; two-sided mode keeps them for the front
        // and takes the CCW states for the back. Reference and masks are shared by both.
        glStencilFuncSeparate(bTwoSided ? GL_FRONT : GL_FRONT_AND_BACK, s_fn_eCompare(r[D3DRS_STENCILFUNC]),
                              (GLint)(r[D3DRS_STENCILREF] & 0xFF), r[D3DRS_STENCILMASK]);
        glStencilOpSeparate(bTwoSided ? GL_FRONT : GL_FRONT_AND_BACK, s_fn_eStencilOp(r[D3DRS_STENCILFAIL]),
                            s_fn_eStencilOp(r[D3DRS_STENCILZFAIL]), s_fn_eStencilOp(r[D3DRS_STENCILPASS]));
        if (bTwoSided) {
            glStencilFuncSeparate(GL_BACK, s_fn_eCompare(r[D3DRS_CCW_STENCILFUNC]), (GLint)(r[D3DRS_STENCILREF] & 0xFF),
                                  r[D3DRS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, s_fn_eStencilOp(r[D3DRS_CCW_STENCILFAIL]),
                                s_fn_eStencilOp(r[D3DRS_CCW_STENCILZFAIL]), s_fn_eStencilOp(r[D3DRS_CCW_STENCILPASS]));
        }
        glStencilMask(r[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // Surfaces keep Direct3D's rows (row 0 on top) and the vertex stage mirrors y to match, so a
    // triangle Direct3D sees clockwise is counter-clockwise, GL's front face, here.
    glFrontFace(GL_CCW);
    // D3DCULL_CW removes clockwise triangles, which are GL's front faces here, hence GL_FRONT.
    if (r[D3DRS_CULLMODE] == D3DCULL_CW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    } else if (r[D3DRS_CULLMODE] == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, r[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                     : r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (r[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum eSrc, eDst, eSrcAlpha, eDstAlpha;
        s_fn_vBlendPair(r[D3DRS_SRCBLEND], r[D3DRS_DESTBLEND], eSrc, eDst);
        if (r[D3DRS_SEPARATEALPHABLENDENABLE])
            s_fn_vBlendPair(r[D3DRS_SRCBLENDALPHA], r[D3DRS_DESTBLENDALPHA], eSrcAlpha, eDstAlpha);
        else
            eSrcAlpha = eSrc, eDstAlpha = eDst;
        glBlendFuncSeparate(eSrc, eDst, eSrcAlpha, eDstAlpha);
        glBlendEquationSeparate(s_fn_eBlendOp(r[D3DRS_BLENDOP]),
                                s_fn_eBlendOp(r[D3DRS_SEPARATEALPHABLENDENABLE] ? r[D3DRS_BLENDOPALPHA] : r[D3DRS_BLENDOP]));
        f32x aFactor[4];
        s_fn_vColour(r[D3DRS_BLENDFACTOR], aFactor);
        glBlendColor(aFactor[0], aFactor[1], aFactor[2], aFactor[3]);
    } else {
        glDisable(GL_BLEND);
    }
    const DWORD aMasks[4] = {r[D3DRS_COLORWRITEENABLE], r[D3DRS_COLORWRITEENABLE1], r[D3DRS_COLORWRITEENABLE2],
                             r[D3DRS_COLORWRITEENABLE3]};
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha, so a mask of 7 leaves the target's
    // alpha alone. Each target has its own mask.
    for (GLuint i = 0; i < 4; ++i)
        glColorMaski(i, (aMasks[i] & 1) != 0, (aMasks[i] & 2) != 0, (aMasks[i] & 4) != 0, (aMasks[i] & 8) != 0);
    if (r[D3DRS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        // Right and bottom are exclusive, so the size is the plain difference: 10 to 50 is 40
        // pixels. Top serves as GL's y without a flip because rows keep Direct3D's order.
        glScissor(m_oScissor.left, m_oScissor.top, m_oScissor.right - m_oScissor.left, m_oScissor.bottom - m_oScissor.top);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    f32x fBias = s_fn_fBits(r[D3DRS_DEPTHBIAS]), fSlope = s_fn_fBits(r[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (fBias != 0.0f || fSlope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // GL multiplies its units by the smallest depth step, about 2^-24 in a 24-bit buffer,
        // while Direct3D's bias is in depth itself. The factor 2^24 turns one into the other: a
        // bias of 1/65536 becomes 256 units.
        glPolygonOffset(fSlope, fBias * 16777216.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

// Returns the program for a key, generating, compiling and linking it on first use. m_oPrograms
// owns the result, so callers get a plain pointer they must not delete. A failed build returns
// null and is not stored, so the next draw with that key tries again.
D3D9_SProgram *D3D9_CDevice::m_fn_poFixedProgram(const D3D9_SFixedKey &_roKey)
{
    auto it = m_oPrograms.find(_roKey);
    if (it != m_oPrograms.end())
        return it->second.get();
    std::string oVertex, oFragment;
    D3D9_fn_vGenerateFixedFunction(_roKey, oVertex, oFragment);
    auto fn_uiCompile = [](GLenum eType, const std::string &roSource) -> GLuint {
        GLuint uiShader = glCreateShader(eType);
        const char *sz = roSource.c_str();
        glShaderSource(uiShader, 1, &sz, nullptr);
        glCompileShader(uiShader);
        GLint iOk = 0;
        glGetShaderiv(uiShader, GL_COMPILE_STATUS, &iOk);
        if (!iOk) {
            char aLog[2048] = {};
            glGetShaderInfoLog(uiShader, sizeof(aLog) - 1, nullptr, aLog);
            D3D9_fn_vLog(std::string("GLSL: ") + aLog);
            glDeleteShader(uiShader);
            return 0;
        }
        return uiShader;
    };
    GLuint uiVertex = fn_uiCompile(GL_VERTEX_SHADER, oVertex), uiFragment = fn_uiCompile(GL_FRAGMENT_SHADER, oFragment);
    auto poProgram = std::make_unique<D3D9_SProgram>();
    if (uiVertex && uiFragment) {
        GLuint uiProgram = glCreateProgram();
        glAttachShader(uiProgram, uiVertex);
        glAttachShader(uiProgram, uiFragment);
        glLinkProgram(uiProgram);
        GLint iOk = 0;
        glGetProgramiv(uiProgram, GL_LINK_STATUS, &iOk);
        if (iOk)
            poProgram->m_uiProgram = uiProgram;
        else
            glDeleteProgram(uiProgram);
    }
    if (uiVertex)
        glDeleteShader(uiVertex);
    if (uiFragment)
        glDeleteShader(uiFragment);
    if (!poProgram->m_uiProgram)
        return nullptr;
    ++D3D9_fn_roHooks().m_uiProgramsCompiled;
    // glUniform1i writes to the program in use, so it is made current first. Sampler units are
    // stored in the program, so pointing s_Tex0 to s_Tex7 at units 0 to 7 once is enough.
    glUseProgram(poProgram->m_uiProgram);
    for (i32x s = 0; s < 8; ++s) {
        std::string oName = "s_Tex" + std::to_string(s);
        GLint iLocation = glGetUniformLocation(poProgram->m_uiProgram, oName.c_str());
        if (iLocation >= 0)
            glUniform1i(iLocation, s);
    }
    D3D9_SProgram *poResult = poProgram.get();
    m_oPrograms.emplace(_roKey, std::move(poProgram));
    return poResult;
}

// Key layout: bytes 0..7 vertex and pixel switches, then 12 bytes per stage (see the generator).
void D3D9_CDevice::m_fn_vBuildKey(const std::vector<D3DVERTEXELEMENT9> &_roElements, D3D9_SFixedKey &_roKey)
{
    // Cleared first because later lines add bits with |= and stages that are not reached must read
    // as 0; stale bytes would make equal states miss the program cache.
    std::memset(_roKey.m_aBytes, 0, sizeof(_roKey.m_aBytes));
    ui8x *k = _roKey.m_aBytes;
    const DWORD *r = m_aRenderStates;
    bool bRhw = false, bNormal = false, bColour0 = false, bColour1 = false, bPointSize = false;
    // A float type carries its number plus one values, so FLOAT2 (1) gives 2. Other types count as
    // 4 weights, or as 2 coordinates for a texture set.
    ui32x uiWeights = 0, aSetSize[8] = {};
    for (const D3DVERTEXELEMENT9 &e : _roElements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT)
            bRhw = true;
        else if (e.Usage == D3DDECLUSAGE_NORMAL && !e.UsageIndex)
            bNormal = true;
        else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0)
            bColour0 = true;
        else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1)
            bColour1 = true;
        else if (e.Usage == D3DDECLUSAGE_BLENDWEIGHT && !e.UsageIndex)
            uiWeights = e.Type <= D3DDECLTYPE_FLOAT4 ? e.Type + 1u : 4u;
        else if (e.Usage == D3DDECLUSAGE_PSIZE && !e.UsageIndex)
            bPointSize = true;
        else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8)
            aSetSize[e.UsageIndex] = e.Type <= D3DDECLTYPE_FLOAT4 ? e.Type + 1u : 2u;
    }
    // Pre-transformed vertices (POSITIONT) are already in screen space, so lighting, blending,
    // texture generation and texture transforms are switched off for them.
    bool bLighting = !bRhw && r[D3DRS_LIGHTING];
    k[0] = (ui8x)((bRhw ? 1 : 0) | (bLighting ? 2 : 0) | (bNormal ? 4 : 0) | (bColour0 ? 8 : 0) | (bColour1 ? 16 : 0) |
                  (r[D3DRS_SPECULARENABLE] ? 32 : 0) | (r[D3DRS_LOCALVIEWER] ? 64 : 0) |
                  (r[D3DRS_NORMALIZENORMALS] ? 128 : 0));
    // Blending uses the weights the state asks for, no more than the vertex carries (the last
    // matrix takes what is left).
    ui32x uiBlend = 0;
    if (!bRhw && r[D3DRS_VERTEXBLEND] >= D3DVBF_1WEIGHTS && r[D3DRS_VERTEXBLEND] <= D3DVBF_3WEIGHTS)
        uiBlend = std::min<ui32x>(r[D3DRS_VERTEXBLEND], uiWeights);
    if (!bRhw && r[D3DRS_VERTEXBLEND] == D3DVBF_0WEIGHTS)
        uiBlend = 4; // one matrix, weight 1: world matrix 0 only
    k[1] = (ui8x)uiBlend;
    if (bLighting) {
        // 0 stands for neither vertex colour, 1 for the first and 2 for the second. A source the
        // vertex does not carry falls back to 0.
        auto fn_uiSource = [&](DWORD dwSource) -> ui32x {
            if (!r[D3DRS_COLORVERTEX])
                return 0;
            if (dwSource == D3DMCS_COLOR1 && bColour0)
                return 1;
            if (dwSource == D3DMCS_COLOR2 && bColour1)
                return 2;
            return 0;
        };
        // Two bits each for diffuse, specular, ambient and emissive: diffuse from colour 1 and
        // specular from colour 2 gives 1 | (2 << 2) = 9.
        k[2] = (ui8x)(fn_uiSource(r[D3DRS_DIFFUSEMATERIALSOURCE]) | (fn_uiSource(r[D3DRS_SPECULARMATERIALSOURCE]) << 2) |
                      (fn_uiSource(r[D3DRS_AMBIENTMATERIALSOURCE]) << 4) |
                      (fn_uiSource(r[D3DRS_EMISSIVEMATERIALSOURCE]) << 6));
        ui32x uiSlot = 0;
        // Enabled lights are packed into slots without gaps. If light 2 (a spot, type 2) and light
        // 5 (directional, type 3) are on, they take slots 0 and 1: k[3] is 3 and k[4] is 2 | (3 <<
        // 2) = 14. Slots 4 to 7 go in k[5], and enabled lights after the eighth are left out.
        for (size_t i = 0; i < m_oLights.size() && uiSlot < 8; ++i)
            if (m_oLightEnabled[i]) {
                k[3] |= (ui8x)(1u << uiSlot);
                ui32x uiType = m_oLights[i].Type & 3;
                k[4 + uiSlot / 4] |= (ui8x)(uiType << (2 * (uiSlot % 4)));
                ++uiSlot;
            }
    }
    // The fog modes take two bits each. Bit 6 records a projection whose w depends on z, as a
    // perspective one does. Bit 7 is left for the point size flag below, which is added with |= to
    // keep the fog bits.
    if (r[D3DRS_FOGENABLE])
        k[6] = (ui8x)(1 | ((r[D3DRS_FOGTABLEMODE] & 3) << 1) | ((r[D3DRS_FOGVERTEXMODE] & 3) << 3) |
                      (r[D3DRS_RANGEFOGENABLE] ? 32 : 0) | (m_oProjection.m[2][3] != 0.0f ? 64 : 0));
    // GREATEREQUAL (7) gives 1 | (7 << 1) = 15. The reference value is not in the key but goes up
    // as a uniform, so changing it costs no new program.
    if (r[D3DRS_ALPHATESTENABLE])
        k[7] = (ui8x)(1 | ((r[D3DRS_ALPHAFUNC] & 15) << 1));
    if (r[D3DRS_SHADEMODE] == D3DSHADE_FLAT)
        k[7] |= 0x80;
    // Point sizes and sprites matter only to point lists.
    if (m_eDrawType == D3DPT_POINTLIST) {
        if (r[D3DRS_POINTSPRITEENABLE])
            k[7] |= 0x20;
        if (r[D3DRS_POINTSCALEENABLE] && !bRhw)
            k[7] |= 0x40;
        if (bPointSize)
            k[6] |= 0x80;
    }
    for (ui32x s = 0; s < 8; ++s) {
        const DWORD *t = m_aStageStates[s];
        // The first disabled stage ends the chain. Later stages stay zero, so leftover settings in
        // them do not make a new program. 26 is the highest operation, D3DTOP_LERP.
        if (s >= m_oCaps.MaxTextureBlendStages || t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] > 26)
            break;
        ui8x *p = k + 8 + 12 * s;
        p[0] = (ui8x)t[D3DTSS_COLOROP];
        p[1] = (ui8x)(t[D3DTSS_ALPHAOP] <= 26 ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
        // The mask keeps the argument's source and its complement and alpha-replicate bits.
        p[2] = (ui8x)(t[D3DTSS_COLORARG1] & 0x3F);
        p[3] = (ui8x)(t[D3DTSS_COLORARG2] & 0x3F);
        p[4] = (ui8x)(t[D3DTSS_COLORARG0] & 0x3F);
        p[5] = (ui8x)(t[D3DTSS_ALPHAARG1] & 0x3F);
        p[6] = (ui8x)(t[D3DTSS_ALPHAARG2] & 0x3F);
        p[7] = (ui8x)(t[D3DTSS_ALPHAARG0] & 0x3F);
        D3D9_CTexStore *poStore = D3D9_fn_poStoreOf(m_aTextures[s]);
        ui32x uiKind = !poStore ? 0 : poStore->m_eType == D3DRTYPE_CUBETEXTURE ? 2
                                  : poStore->m_eType == D3DRTYPE_VOLUMETEXTURE ? 3 : 1;
        ui32x uiTexgen = (t[D3DTSS_TEXCOORDINDEX] >> 16) & 7;
        if (uiTexgen > 4)
            uiTexgen = 0;
        ui32x uiSet = t[D3DTSS_TEXCOORDINDEX] & 7;
        // Bit 0 sends the result to TEMP, bits 1 and 2 hold the texture kind, bits 3 to 5 the
        // coordinate generation. A cube map with reflection vectors (3) gives 4 + 24 = 28.
        p[8] = (ui8x)(((t[D3DTSS_RESULTARG] & 0xF) == D3DTA_TEMP ? 1 : 0) | (uiKind << 1) | (bRhw ? 0 : uiTexgen << 3));
        ui32x uiCount = t[D3DTSS_TEXTURETRANSFORMFLAGS] & 7;
        if (uiCount > 4 || bRhw)
            uiCount = 0;
        // Set 1 with three transformed coordinates and projection gives 1 + 24 + 64 = 89.
        p[9] = (ui8x)(uiSet | (uiCount << 3) | ((t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) ? 64 : 0));
        p[10] = (ui8x)aSetSize[uiSet];
    }
}

// Loads the values the key leaves out. The program must already be in use, since glUniform writes
// to the current one. Uniforms that a program does not contain have location -1, which GL ignores,
// so no location is tested here.
void D3D9_CDevice::m_fn_vSetUniforms(D3D9_SProgram &_roProgram, const D3D9_SFixedKey &_roKey)
{
    const ui8x *k = _roKey.m_aBytes;
    const DWORD *r = m_aRenderStates;
    auto fn_iLoc = [&](const char *sz) { return _roProgram.m_fn_iUniform(sz); };
    D3DMATRIX aWorldView[4], aNormal[4];
    for (i32x i = 0; i < 4; ++i) {
        s_fn_vMul(m_aWorld[i], m_oView, aWorldView[i]);
        aNormal[i] = s_fn_oNormalMatrix(aWorldView[i]);
    }
    // GL_FALSE hands Direct3D's rows over as GL columns. In GLSL, matrix times column vector then
    // equals Direct3D's row vector times matrix, so no transpose is needed.
    glUniformMatrix4fv(fn_iLoc("u_WorldView"), 4, GL_FALSE, &aWorldView[0].m[0][0]);
    glUniformMatrix4fv(fn_iLoc("u_Normal"), 4, GL_FALSE, &aNormal[0].m[0][0]);
    glUniformMatrix4fv(fn_iLoc("u_Proj"), 1, GL_FALSE, &m_oProjection.m[0][0]);
    glUniform4f(fn_iLoc("u_Viewport"), (f32x)m_oViewport.X, (f32x)m_oViewport.Y, (f32x)m_oViewport.Width,
                (f32x)m_oViewport.Height);
    glUniformMatrix4fv(fn_iLoc("u_TexM"), 8, GL_FALSE, &m_aTextureMatrix[0].m[0][0]);
    glUniform4f(fn_iLoc("u_Point"), s_fn_fBits(r[D3DRS_POINTSIZE]), s_fn_fBits(r[D3DRS_POINTSIZE_MIN]),
                std::min(s_fn_fBits(r[D3DRS_POINTSIZE_MAX]), m_oCaps.MaxPointSize), 0.0f);
    glUniform4f(fn_iLoc("u_PointScale"), s_fn_fBits(r[D3DRS_POINTSCALE_A]), s_fn_fBits(r[D3DRS_POINTSCALE_B]),
                s_fn_fBits(r[D3DRS_POINTSCALE_C]), 0.0f);
    f32x aColour[4];
    if (k[0] & 2) {
        const D3DMATERIAL9 &m = m_oMaterial;
        f32x aMaterial[16] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a, m.Ambient.r, m.Ambient.g,
                              m.Ambient.b, m.Ambient.a, m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a,
                              m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a};
        glUniform4fv(fn_iLoc("u_Mat"), 4, aMaterial);
        glUniform1f(fn_iLoc("u_Power"), m.Power);
        s_fn_vColour(r[D3DRS_AMBIENT], aColour);
        glUniform4fv(fn_iLoc("u_Ambient"), 1, aColour);
        f32x aPos[32] = {}, aDir[32] = {}, aDiff[32] = {}, aSpec[32] = {}, aAmb[32] = {}, aAtt[32] = {}, aSpot[32] = {};
        ui32x uiSlot = 0;
        // The same walk as in m_fn_vBuildKey, with the same order and limit of eight. Otherwise a
        // slot's type bits would belong to another light's data.
        for (size_t i = 0; i < m_oLights.size() && uiSlot < 8; ++i) {
            if (!m_oLightEnabled[i])
                continue;
            const D3DLIGHT9 &l = m_oLights[i];
            const D3DMATRIX &v = m_oView;
            f32x *p = aPos + 4 * uiSlot, *d = aDir + 4 * uiSlot;
            for (i32x c = 0; c < 3; ++c) {
                // Row vector times view matrix: the fourth row moves the position, while a
                // direction has no place and leaves it out.
                p[c] = l.Position.x * v.m[0][c] + l.Position.y * v.m[1][c] + l.Position.z * v.m[2][c] + v.m[3][c];
                d[c] = l.Direction.x * v.m[0][c] + l.Direction.y * v.m[1][c] + l.Direction.z * v.m[2][c];
            }
            f32x fLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (fLength > 0)
                for (i32x c = 0; c < 3; ++c)
                    d[c] /= fLength;
            std::memcpy(aDiff + 4 * uiSlot, &l.Diffuse, 16);
            std::memcpy(aSpec + 4 * uiSlot, &l.Specular, 16);
            std::memcpy(aAmb + 4 * uiSlot, &l.Ambient, 16);
            f32x aA[4] = {l.Attenuation0, l.Attenuation1, l.Attenuation2, l.Range};
            std::memcpy(aAtt + 4 * uiSlot, aA, 16);
            // Cosines of the half angles can be compared directly with a dot product of unit
            // vectors. A Theta of 60 degrees, given in radians, becomes cos 30 degrees = 0.866.
            f32x aS[4] = {std::cos(l.Theta * 0.5f), std::cos(l.Phi * 0.5f), l.Falloff, 0.0f};
            std::memcpy(aSpot + 4 * uiSlot, aS, 16);
            ++uiSlot;
        }
        glUniform4fv(fn_iLoc("u_LPos"), 8, aPos);
        glUniform4fv(fn_iLoc("u_LDir"), 8, aDir);
        glUniform4fv(fn_iLoc("u_LDiff"), 8, aDiff);
        glUniform4fv(fn_iLoc("u_LSpec"), 8, aSpec);
        glUniform4fv(fn_iLoc("u_LAmb"), 8, aAmb);
        glUniform4fv(fn_iLoc("u_LAtt"), 8, aAtt);
        glUniform4fv(fn_iLoc("u_LSpot"), 8, aSpot);
    }
    glUniform4f(fn_iLoc("u_Fog"), s_fn_fBits(r[D3DRS_FOGSTART]), s_fn_fBits(r[D3DRS_FOGEND]),
                s_fn_fBits(r[D3DRS_FOGDENSITY]), 0.0f);
    s_fn_vColour(r[D3DRS_FOGCOLOR], aColour);
    glUniform4fv(fn_iLoc("u_FogColor"), 1, aColour);
    s_fn_vColour(r[D3DRS_TEXTUREFACTOR], aColour);
    glUniform4fv(fn_iLoc("u_TFactor"), 1, aColour);
    // The reference stays on the 0 to 255 scale, unlike the colours above.
    glUniform1f(fn_iLoc("u_AlphaRef"), (f32x)(r[D3DRS_ALPHAREF] & 0xFF));
    f32x aConst[32], aBump[32], aBumpL[32] = {};
    for (ui32x s = 0; s < 8; ++s) {
        const DWORD *t = m_aStageStates[s];
        s_fn_vColour(t[D3DTSS_CONSTANT], aConst + 4 * s);
        aBump[4 * s] = s_fn_fBits(t[D3DTSS_BUMPENVMAT00]);
        aBump[4 * s + 1] = s_fn_fBits(t[D3DTSS_BUMPENVMAT01]);
        aBump[4 * s + 2] = s_fn_fBits(t[D3DTSS_BUMPENVMAT10]);
        aBump[4 * s + 3] = s_fn_fBits(t[D3DTSS_BUMPENVMAT11]);
        aBumpL[4 * s] = s_fn_fBits(t[D3DTSS_BUMPENVLSCALE]);
        aBumpL[4 * s + 1] = s_fn_fBits(t[D3DTSS_BUMPENVLOFFSET]);
    }
    glUniform4fv(fn_iLoc("u_Const"), 8, aConst);
    glUniform4fv(fn_iLoc("u_Bump"), 8, aBump);
    glUniform4fv(fn_iLoc("u_BumpL"), 8, aBumpL);
}
