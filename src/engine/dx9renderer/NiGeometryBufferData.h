// NiGeometryBufferData: what ties one geometry (or skin partition, screen texture or screen
// polygon) to its vertex and index buffers: per stream a buffer chip, the vertex format, the
// index buffer and the primitive description the draw calls use.
#pragma once
#include "platform/d3d9/D3D9.h"
#include <vector>

class NiDX9PackingContext;

// A piece of a vertex buffer: the buffer, where this geometry's vertices start, how to lock it
// and how many bytes it covers. The owner word belongs to the context that cut the chip.
struct NiDX9BufferChip
{
    IDirect3DVertexBuffer9 *m_pkVB = nullptr;
    ui32x m_uiOffset = 0;
    ui32x m_uiLockFlags = 0;
    ui32x m_uiSize = 0;
    void *m_pvOwner = nullptr;
};

class NiGeometryBufferData
{
public:
    enum : ui32x
    {
        HAS_NORMALS = 0x00800000,
        TEXTURE_SET_SHIFT = 24,
        TEXTURE_SET_MASK = 0x3F000000,
    };

    NiGeometryBufferData() = default;
    // The owning context releases the chip of every stream.
    ~NiGeometryBufferData();
    NiGeometryBufferData(const NiGeometryBufferData &) = delete;
    NiGeometryBufferData &operator=(const NiGeometryBufferData &) = delete;

    // New entries are zero; the chips of removed streams go back to the owning context.
    void SetStreamCount(ui32x _uiCount);
    ui32x GetStreamCount() const { return ui32x(m_kStrides.size()); }
    // False without streams; else true only when every stream has a chip with a buffer.
    bool IsValid() const;
    void ReleaseIndexBuffer();

    ui32x GetStride(ui32x _uiStream) const { return _uiStream < m_kStrides.size() ? m_kStrides[_uiStream] : 0; }
    void SetStride(ui32x _uiStream, ui32x _uiStride)
    {
        if (_uiStream < m_kStrides.size())
            m_kStrides[_uiStream] = _uiStride;
    }
    NiDX9BufferChip *GetChip(ui32x _uiStream) const { return _uiStream < m_kChips.size() ? m_kChips[_uiStream] : nullptr; }
    void SetChip(ui32x _uiStream, NiDX9BufferChip *_pkChip)
    {
        if (_uiStream < m_kChips.size())
            m_kChips[_uiStream] = _pkChip;
    }
    // The dynamic context's chips are its own: a record forgets them without releasing.
    void ZeroChips();

    ui32x GetDescription() const { return m_uiDescription; }
    void SetDescription(ui32x _ui) { m_uiDescription = _ui; }
    ui32x GetTextureSets() const { return (m_uiDescription & TEXTURE_SET_MASK) >> TEXTURE_SET_SHIFT; }
    NiDX9PackingContext *GetContext() const { return m_pkContext; }
    void SetContext(NiDX9PackingContext *_pkContext) { m_pkContext = _pkContext; }
    ui32x GetFVF() const { return m_uiFVF; }
    void SetFVF(ui32x _uiFVF) { m_uiFVF = _uiFVF; }
    IDirect3DVertexDeclaration9 *GetVertexDeclaration() const { return m_pkDeclaration; }
    void SetVertexDeclaration(IDirect3DVertexDeclaration9 *_pk) { m_pkDeclaration = _pk; }
    bool GetSoftwareVP() const { return m_bSoftwareVP; }
    void SetSoftwareVP(bool _b) { m_bSoftwareVP = _b; }
    ui32x GetVertCount() const { return m_uiVertCount; }
    void SetVertCount(ui32x _ui) { m_uiVertCount = _ui; }

    ui32x GetIndexCount() const { return m_uiIndexCount; }
    void SetIndexCount(ui32x _ui) { m_uiIndexCount = _ui; }
    ui32x GetIBSize() const { return m_uiIBSize; }
    void SetIBSize(ui32x _ui) { m_uiIBSize = _ui; }
    IDirect3DIndexBuffer9 *GetIB() const { return m_pkIB; }
    // Takes over the caller's reference.
    void SetIB(IDirect3DIndexBuffer9 *_pkIB) { m_pkIB = _pkIB; }
    ui32x GetBaseVertexIndex() const { return m_uiBaseVertexIndex; }
    void SetBaseVertexIndex(ui32x _ui) { m_uiBaseVertexIndex = _ui; }

    D3DPRIMITIVETYPE GetType() const { return m_eType; }
    void SetType(D3DPRIMITIVETYPE _e) { m_eType = _e; }
    ui32x GetTriCount() const { return m_uiTriCount; }
    void SetTriCount(ui32x _ui) { m_uiTriCount = _ui; }
    ui16x GetNumArrays() const { return m_usNumArrays; }
    const ui16x *GetArrayLengths() const { return m_pusArrayLengths; }
    const ui16x *GetIndexArray() const { return m_pusIndexArray; }
    void SetIndices(ui32x _uiTriangles, ui16x _usArrays, const ui16x *_pusLengths, const ui16x *_pusIndices)
    {
        m_uiTriCount = _uiTriangles;
        m_usNumArrays = _usArrays;
        m_pusArrayLengths = _pusLengths;
        m_pusIndexArray = _pusIndices;
    }
    // -1 marks screen records of the dynamic context: always repacked.
    ui32x GetRevision() const { return m_uiRevision; }
    void SetRevision(ui32x _ui) { m_uiRevision = _ui; }

private:
    ui32x m_uiDescription = 0;
    NiDX9PackingContext *m_pkContext = nullptr;
    ui32x m_uiFVF = 0;
    IDirect3DVertexDeclaration9 *m_pkDeclaration = nullptr;
    bool m_bSoftwareVP = false;
    ui32x m_uiVertCount = 0;
    std::vector<ui32x> m_kStrides;
    std::vector<NiDX9BufferChip *> m_kChips;
    ui32x m_uiIndexCount = 0;
    ui32x m_uiIBSize = 0;
    IDirect3DIndexBuffer9 *m_pkIB = nullptr;
    ui32x m_uiBaseVertexIndex = 0;
    D3DPRIMITIVETYPE m_eType = D3DPT_TRIANGLELIST;
    ui32x m_uiTriCount = 0;
    ui16x m_usNumArrays = 0;
    const ui16x *m_pusArrayLengths = nullptr;
    const ui16x *m_pusIndexArray = nullptr;
    ui32x m_uiRevision = 0;
};
