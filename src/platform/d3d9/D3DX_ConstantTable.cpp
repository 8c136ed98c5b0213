// ID3DXConstantTable read from a shader's "CTAB" comment: descriptions by name and index, and
// setters that lay values out in Direct3D 9's registers (a column-major matrix takes one register
// per column) through the device's constant setters. Offsets in the table are checked.
#include "platform/d3d9/D3DX_Shader.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Puts the value together byte by byte, lowest byte first, so _p needs no alignment: 1C 00 00 00
// gives 28. The caller must have checked that _uiBytes bytes are there; more than 4 do not fit the
// result.
ui32x s_fn_uiLe(const ui8x *_p, ui32x _uiBytes)
{
    ui32x v = 0;
    for (ui32x i = 0; i < _uiBytes; ++i)
        v |= (ui32x)_p[i] << (8 * i);
    return v;
}

// A string at an offset of the table, ending inside it.
bool s_fn_bString(const ui8x *_pTable, size_t _uiBytes, ui32x _uiOffset, std::string &_ro)
{
    if (_uiOffset >= _uiBytes)
        return false;
    const ui8x *p = _pTable + _uiOffset;
    // The search stops at the table's end, so a string that runs off it without a zero byte is
    // refused, not read past.
    const void *pEnd = std::memchr(p, 0, _uiBytes - _uiOffset);
    if (!pEnd)
        return false;
    _ro.assign((const char *)p, (const char *)pEnd);
    return true;
}

// Reference-counted table that owns its bytes and its parsed constants. Lookups hand out pointers
// into it, and the setters turn their input into floats and pass it to m_fn_hWrite, which arranges
// the registers and calls the device.
class CConstantTable final : public ID3DXConstantTable {
public:
    HRESULT QueryInterface(REFIID, void **ppvObj) override
    {
        if (ppvObj)
            *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    ui32x AddRef() override { return ++m_uiRef; }
    ui32x Release() override
    {
        // The new count is kept in a local because members may not be read after delete this.
        ui32x ui = --m_uiRef;
        if (!ui)
            delete this;
        return ui;
    }
    void *GetBufferPointer() override { return m_oBytes.data(); }
    DWORD GetBufferSize() override { return (DWORD)m_oBytes.size(); }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *pDesc) override
    {
        // The creator string is lent, not copied for the caller: it lives as long as the table
        // does.
        if (!pDesc)
            return D3DERR_INVALIDCALL;
        *pDesc = {m_oCreator.c_str(), m_dwVersion, (UINT)m_oConstants.size()};
        return D3D_OK;
    }
    HRESULT GetConstantDesc(D3DXHANDLE hConstant, D3DXCONSTANT_DESC *pDesc, UINT *pCount) override
    {
        const D3DX_SConstant *c = m_fn_poFind(hConstant);
        if (!c)
            return D3DERR_INVALIDCALL;
        // The description is written when both pointers are given and *pCount has room for one;
        // otherwise the call still succeeds and just reports the count. The byte size comes from
        // the shape, 4 bytes a value: a 4x4 matrix with 2 elements gives 128.
        if (pDesc && pCount && *pCount >= 1) {
            ui32x uiRegisters = c->m_eClass == D3DXPC_MATRIX_COLUMNS ? c->m_uiColumns
                                : c->m_eClass == D3DXPC_MATRIX_ROWS  ? c->m_uiRows : 1;
            *pDesc = {c->m_oName.c_str(), c->m_eSet, c->m_uiIndex, c->m_uiCount, c->m_eClass, c->m_eType,
                      c->m_uiRows, c->m_uiColumns, c->m_uiElements, 0,
                      c->m_eSet == D3DXRS_SAMPLER ? 4u : 4 * c->m_uiRows * c->m_uiColumns * c->m_uiElements, nullptr};
            (void)uiRegisters;
        }
        if (pCount)
            *pCount = 1;
        return D3D_OK;
    }
    UINT GetSamplerIndex(D3DXHANDLE hConstant) override
    {
        const D3DX_SConstant *c = m_fn_poFind(hConstant);
        // An unknown handle and a constant that is no sampler both give (UINT)-1, so callers must
        // test for it before using the index.
        return c && c->m_eSet == D3DXRS_SAMPLER ? c->m_uiIndex : (UINT)-1;
    }
    D3DXHANDLE GetConstant(D3DXHANDLE hConstant, UINT Index) override
    {
        // Constants are listed at top level only, so a parent handle finds nothing, just like an
        // index past the end.
        if (hConstant || Index >= m_oConstants.size())
            return nullptr;
        return m_fn_hHandle(Index);
    }
    D3DXHANDLE GetConstantByName(D3DXHANDLE hConstant, const char *pName) override
    {
        if (hConstant || !pName)
            return nullptr;
        for (size_t i = 0; i < m_oConstants.size(); ++i)
            if (m_oConstants[i].m_oName == pName)
                return m_fn_hHandle(i);
        return nullptr;
    }
    D3DXHANDLE GetConstantElement(D3DXHANDLE, UINT) override { return nullptr; }
    HRESULT SetDefaults(IDirect3DDevice9 *pDevice) override { return pDevice ? D3D_OK : D3DERR_INVALIDCALL; }

    HRESULT SetValue(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const void *pData, UINT Bytes) override
    {
        if (!pData)
            return D3DERR_INVALIDCALL;
        // Whole 4-byte values are taken and a remainder is dropped: 10 bytes give 2 values.
        // Copying them also frees pData from any alignment need.
        std::vector<f32x> o(Bytes / 4);
        std::memcpy(o.data(), pData, o.size() * 4);
        return m_fn_hWrite(pDevice, h, o.data(), (ui32x)o.size(), false);
    }
    HRESULT SetBool(IDirect3DDevice9 *pDevice, D3DXHANDLE h, BOOL b) override { return SetBoolArray(pDevice, h, &b, 1); }
    HRESULT SetBoolArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const BOOL *pb, UINT Count) override
    {
        if (!pb)
            return D3DERR_INVALIDCALL;
        std::vector<f32x> o(Count);
        // Any non-zero BOOL becomes exactly 1.0f; m_fn_hWrite later converts the floats to what
        // the constant's register set holds.
        for (UINT i = 0; i < Count; ++i)
            o[i] = pb[i] ? 1.0f : 0.0f;
        return m_fn_hWrite(pDevice, h, o.data(), Count, false);
    }
    HRESULT SetInt(IDirect3DDevice9 *pDevice, D3DXHANDLE h, INT n) override { return SetIntArray(pDevice, h, &n, 1); }
    HRESULT SetIntArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const INT *pn, UINT Count) override
    {
        if (!pn)
            return D3DERR_INVALIDCALL;
        std::vector<f32x> o(Count);
        for (UINT i = 0; i < Count; ++i)
            o[i] = (f32x)pn[i];
        return m_fn_hWrite(pDevice, h, o.data(), Count, false);
    }
    HRESULT SetFloat(IDirect3DDevice9 *pDevice, D3DXHANDLE h, FLOAT f) override { return m_fn_hWrite(pDevice, h, &f, 1, false); }
    HRESULT SetFloatArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const FLOAT *pf, UINT Count) override
    {
        return pf ? m_fn_hWrite(pDevice, h, pf, Count, false) : D3DERR_INVALIDCALL;
    }
    HRESULT SetVector(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXVECTOR4 *pVector) override
    {
        return SetVectorArray(pDevice, h, pVector, 1);
    }
    HRESULT SetVectorArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXVECTOR4 *pVector, UINT Count) override
    {
        // Vectors fill scalar and vector elements one each, whatever their width.
        const D3DX_SConstant *c = m_fn_poFind(h);
        if (!pVector || !c)
            return D3DERR_INVALIDCALL;
        // Other classes, matrices among them, take all four components of each vector as one run
        // of floats, which relies on the vectors being four packed floats each.
        if (c->m_eClass != D3DXPC_SCALAR && c->m_eClass != D3DXPC_VECTOR)
            return m_fn_hWrite(pDevice, h, &pVector->x, Count * 4, false);
        // Components past the constant's width are left out so that the next vector starts on the
        // next element: two vectors for a float3 array give 6 values, not 8.
        std::vector<f32x> o;
        for (UINT i = 0; i < Count; ++i)
            for (ui32x k = 0; k < c->m_uiColumns && k < 4; ++k)
                o.push_back((&pVector[i].x)[k]);
        return m_fn_hWrite(pDevice, h, o.data(), (ui32x)o.size(), false);
    }
    HRESULT SetMatrix(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXMATRIX *pMatrix) override
    {
        return SetMatrixArray(pDevice, h, pMatrix, 1);
    }
    HRESULT SetMatrixArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXMATRIX *pMatrix, UINT Count) override
    {
        return pMatrix ? m_fn_hWriteMatrices(pDevice, h, pMatrix, Count, false) : D3DERR_INVALIDCALL;
    }
    HRESULT SetMatrixTranspose(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXMATRIX *pMatrix) override
    {
        return SetMatrixTransposeArray(pDevice, h, pMatrix, 1);
    }
    HRESULT SetMatrixTransposeArray(IDirect3DDevice9 *pDevice, D3DXHANDLE h, const D3DXMATRIX *pMatrix, UINT Count) override
    {
        return pMatrix ? m_fn_hWriteMatrices(pDevice, h, pMatrix, Count, true) : D3DERR_INVALIDCALL;
    }

    // Handles are addresses inside the constant list; anything else is taken as a name.
    D3DXHANDLE m_fn_hHandle(size_t _uiIndex) const { return (D3DXHANDLE)&m_oConstants[_uiIndex]; }
    const D3DX_SConstant *m_fn_poFind(D3DXHANDLE _h) const
    {
        if (!_h)
            return nullptr;
        // Addresses are compared before names, so a handle from this table is never read as text.
        for (const D3DX_SConstant &c : m_oConstants)
            if ((D3DXHANDLE)&c == _h)
                return &c;
        // Here the handle is read as a zero-terminated string, so it must be a name or a handle of
        // this very table.
        for (const D3DX_SConstant &c : m_oConstants)
            if (c.m_oName == _h)
                return &c;
        return nullptr;
    }

    // Matrices as values: each one's rows x columns corner, transposed when asked.
    HRESULT m_fn_hWriteMatrices(IDirect3DDevice9 *_poDevice, D3DXHANDLE _h, const D3DXMATRIX *_pMatrices, UINT _uiCount,
                                bool _bTranspose)
    {
        const D3DX_SConstant *c = m_fn_poFind(_h);
        if (!c)
            return D3DERR_INVALIDCALL;
        // The source matrix is 4x4, so larger shapes are cut to stay inside it. A 4x3 constant
        // takes 12 values from each matrix.
        ui32x uiRows = std::min(c->m_uiRows, 4u), uiColumns = std::min(c->m_uiColumns, 4u);
        std::vector<f32x> o;
        for (UINT i = 0; i < _uiCount; ++i)
            for (ui32x r = 0; r < uiRows; ++r)
                for (ui32x k = 0; k < uiColumns; ++k)
                    o.push_back(_bTranspose ? _pMatrices[i].m[k][r] : _pMatrices[i].m[r][k]);
        // Transposing is already done in the order of the values, and the last argument is ignored
        // by m_fn_hWrite.
        return m_fn_hWrite(_poDevice, _h, o.data(), (ui32x)o.size(), false);
    }

    // Values in the constant's own shape (row by row for matrices, element after element), laid
    // out in registers; no more registers than the constant has are written.
    HRESULT m_fn_hWrite(IDirect3DDevice9 *_poDevice, D3DXHANDLE _h, const f32x *_pValues, ui32x _uiCount, bool)
    {
        const D3DX_SConstant *c = m_fn_poFind(_h);
        if (!_poDevice || !c || c->m_eSet == D3DXRS_SAMPLER)
            return D3DERR_INVALIDCALL;
        // A register has four lanes and a matrix at most four rows or columns; the lower bound of
        // 1 keeps a zero size from giving an empty element.
        ui32x uiRows = std::clamp(c->m_uiRows, 1u, 4u), uiColumns = std::clamp(c->m_uiColumns, 1u, 4u);
        ui32x uiPerElement = uiRows * uiColumns;
        bool bColumns = c->m_eClass == D3DXPC_MATRIX_COLUMNS;
        // For 4 rows by 3 columns, a column-major element takes 3 registers and a row-major one 4.
        // Scalars and vectors take one.
        ui32x uiRegistersPerElement = bColumns ? uiColumns : (c->m_eClass == D3DXPC_MATRIX_ROWS ? uiRows : 1);
        // Room for every register of the constant, zeroed, so lanes without a value are sent as 0:
        // a float3 leaves the fourth lane 0.
        std::vector<f32x> oRegisters((size_t)4 * c->m_uiCount, 0.0f);
        for (ui32x e = 0; e < c->m_uiElements && (size_t)e * uiPerElement < _uiCount; ++e)
            for (ui32x r = 0; r < uiRows; ++r)
                for (ui32x k = 0; k < uiColumns; ++k) {
                    // Column-major 4x3, e = 1, r = 2, k = 1: the source is 12 + 6 + 1 = 19, the
                    // register 3 + 1 = 4 and the lane 2.
                    size_t uiSource = (size_t)e * uiPerElement + r * uiColumns + k;
                    // The last element may be given in part; its missing values stay 0.
                    if (uiSource >= _uiCount)
                        continue;
                    ui32x uiRegister = e * uiRegistersPerElement + (bColumns ? k : c->m_eClass == D3DXPC_MATRIX_ROWS ? r : 0);
                    ui32x uiLane = bColumns ? r : c->m_eClass == D3DXPC_MATRIX_ROWS ? k : r * uiColumns + k;
                    // A constant can have fewer registers than its shape asks for: a column-major
                    // 4x4 with 3 registers loses its fourth column here.
                    if (uiRegister < c->m_uiCount && uiLane < 4)
                        oRegisters[4 * (size_t)uiRegister + uiLane] = _pValues[uiSource];
                }
        // Registers past what the values reach keep their contents.
        ui32x uiFilled = 0;
        // An element that got at least one value counts whole. With 12 floats for a float4 array
        // of 10, 3 registers are sent and 7 left alone.
        for (ui32x e = 0; e < c->m_uiElements && (size_t)e * uiPerElement < _uiCount; ++e)
            uiFilled = (e + 1) * uiRegistersPerElement;
        uiFilled = std::min(uiFilled, c->m_uiCount);
        // No values or no registers is a success without a device call.
        if (!uiFilled)
            return D3D_OK;
        switch (c->m_eSet) {
        case D3DXRS_FLOAT4:
            return m_bVertex ? _poDevice->SetVertexShaderConstantF(c->m_uiIndex, oRegisters.data(), uiFilled)
                             : _poDevice->SetPixelShaderConstantF(c->m_uiIndex, oRegisters.data(), uiFilled);
        case D3DXRS_INT4: {
            std::vector<INT> oInts(oRegisters.size());
            // The cast cuts toward zero, so 2.9 is sent as 2.
            for (size_t i = 0; i < oInts.size(); ++i)
                oInts[i] = (INT)oRegisters[i];
            return m_bVertex ? _poDevice->SetVertexShaderConstantI(c->m_uiIndex, oInts.data(), uiFilled)
                             : _poDevice->SetPixelShaderConstantI(c->m_uiIndex, oInts.data(), uiFilled);
        }
        // Samplers were refused above and the loader rejects unknown sets, so this is the bool
        // set. A bool register holds one value, hence the first lane of each group of four is
        // taken.
        default: {
            std::vector<BOOL> oBools(uiFilled);
            for (size_t i = 0; i < oBools.size(); ++i)
                oBools[i] = oRegisters[4 * i] != 0.0f;
            return m_bVertex ? _poDevice->SetVertexShaderConstantB(c->m_uiIndex, oBools.data(), uiFilled)
                             : _poDevice->SetPixelShaderConstantB(c->m_uiIndex, oBools.data(), uiFilled);
        }
        }
    }

    // Own copy of the table's bytes, so the shader code may be freed once the table exists.
    std::vector<ui8x> m_oBytes;
    std::string m_oCreator;
    DWORD m_dwVersion = 0;
    // Chooses between the device's vertex and pixel setters; taken from the shader's version
    // token.
    bool m_bVertex = true;
    // Must not change once the table is handed out: handles are addresses of these elements, and a
    // reallocation would leave them dangling.
    std::vector<D3DX_SConstant> m_oConstants;
    // Starts at 1, the reference the creating caller owns and must give back with Release.
    ui32x m_uiRef = 1;
};

} // namespace

// Checks the version token, finds the CTAB comment and parses it into a new table. Once the
// arguments pass, *ppConstantTable is null on every failure, and it is set only after all
// constants have been read.
HRESULT D3DXGetShaderConstantTable(const DWORD *pFunction, ID3DXConstantTable **ppConstantTable)
{
    if (!pFunction || !ppConstantTable)
        return D3DERR_INVALIDCALL;
    *ppConstantTable = nullptr;
    size_t uiCount = D3DX_fn_uiTokenCount(pFunction);
    // The token's high word tells the kind: 0xFFFE for vertex shaders, 0xFFFF for pixel shaders.
    // Anything else is refused.
    if (!uiCount || ((pFunction[0] & 0xFFFF0000) != 0xFFFE0000 && (pFunction[0] & 0xFFFF0000) != 0xFFFF0000))
        return D3DERR_INVALIDCALL;
    const ui8x *p;
    size_t uiBytes;
    if (!D3DX_fn_bFindComment(pFunction, uiCount, D3DX_FOURCC_CTAB, p, uiBytes))
        return D3DXERR_INVALIDDATA;
    // The header is 28 bytes and begins with its own size. This check must come first, as the
    // header fields below are read without further tests.
    if (uiBytes < 28 || s_fn_uiLe(p, 4) != 28)
        return D3DXERR_INVALIDDATA;
    // Held by a unique_ptr so that each early return below frees the half-filled table.
    auto poTable = std::make_unique<CConstantTable>();
    poTable->m_oBytes.assign(p, p + uiBytes);
    poTable->m_dwVersion = s_fn_uiLe(p + 8, 4);
    poTable->m_bVertex = (pFunction[0] & 0xFFFF0000) == 0xFFFE0000;
    ui32x uiConstants = s_fn_uiLe(p + 12, 4), uiInfo = s_fn_uiLe(p + 16, 4);
    // Offsets count from the table's start. The sum is done in 64 bits because 214748365 entries
    // of 20 bytes would wrap to 4 in 32 bits and pass.
    if (!s_fn_bString(p, uiBytes, s_fn_uiLe(p + 4, 4), poTable->m_oCreator) ||
        (ui64x)uiInfo + (ui64x)uiConstants * 20 > uiBytes)
        return D3DXERR_INVALIDDATA;
    for (ui32x i = 0; i < uiConstants; ++i) {
        const ui8x *c = p + uiInfo + 20 * (size_t)i;
        D3DX_SConstant o;
        // Each 20-byte entry points to a separate 16-byte type record, whose range is checked
        // before t is read.
        ui32x uiType = s_fn_uiLe(c + 12, 4);
        if (!s_fn_bString(p, uiBytes, s_fn_uiLe(c, 4), o.m_oName) || (ui64x)uiType + 16 > uiBytes)
            return D3DXERR_INVALIDDATA;
        o.m_eSet = (D3DXREGISTER_SET)s_fn_uiLe(c + 4, 2);
        o.m_uiIndex = s_fn_uiLe(c + 6, 2);
        o.m_uiCount = s_fn_uiLe(c + 8, 2);
        const ui8x *t = p + uiType;
        o.m_eClass = (D3DXPARAMETER_CLASS)s_fn_uiLe(t, 2);
        o.m_eType = (D3DXPARAMETER_TYPE)s_fn_uiLe(t + 2, 2);
        o.m_uiRows = s_fn_uiLe(t + 4, 2);
        o.m_uiColumns = s_fn_uiLe(t + 6, 2);
        // An element count of 0 is taken as 1, or the loops in m_fn_hWrite would write nothing.
        o.m_uiElements = std::max(s_fn_uiLe(t + 8, 2), 1u);
        // The enums were cast from raw file values, so they are held to the known range before
        // other code branches on them.
        if (o.m_eSet > D3DXRS_SAMPLER || o.m_eClass > D3DXPC_STRUCT)
            return D3DXERR_INVALIDDATA;
        // The list may still move its elements here, which is harmless because no handle has been
        // given out yet.
        poTable->m_oConstants.push_back(std::move(o));
    }
    *ppConstantTable = poTable.release();
    return D3D_OK;
}
