// NiDX9IndexBufferManager: copies index lists into 16-bit index buffers and keeps the two
// temporary index buffers that turn points into quads and vertex lists into line segments.
#pragma once
#include "platform/d3d9/D3D9.h"

class NiDX9IndexBufferManager
{
public:
    enum : ui32x
    {
        // Four vertices per point and 16-bit indices: 65536 vertices at most.
        MAX_POINT_QUADS = 16384,
    };

    explicit NiDX9IndexBufferManager(IDirect3DDevice9 *_pkDevice);
    ~NiDX9IndexBufferManager();

    // Takes over the caller's reference to the current buffer: it comes back when reused, is
    // released when replaced or when its lock fails. A new buffer's size goes to _ruiSize.
    IDirect3DIndexBuffer9 *PackBuffer(const ui16x *_pusIndices, ui32x _uiCount, IDirect3DIndexBuffer9 *_pkCurrent, ui32x &_ruiSize,
                                      D3DPOOL _ePool, DWORD _dwUsage);
    // Six indices per point; sets beyond MAX_POINT_QUADS are drawn in batches by the caller.
    IDirect3DIndexBuffer9 *ResizeTempPointConnectivity(ui32x _uiPoints, bool _bRefill, DWORD _dwUsage, D3DPOOL _ePool);
    // Segment (i, i + 1) for each flag set below the last vertex; the last flag closes the loop.
    IDirect3DIndexBuffer9 *ResizeTempLineConnectivity(ui32x _uiVertices, const ui8x *_pucFlags, ui32x &_ruiIndexCount, DWORD _dwUsage,
                                                      D3DPOOL _ePool);
    // Device loss: both temporary buffers go.
    void ReleaseBuffers();

    IDirect3DIndexBuffer9 *GetTempPointBuffer() const { return m_pkPointIB; }
    ui32x GetTempPointSize() const { return m_uiPointSize; }
    IDirect3DIndexBuffer9 *GetTempLineBuffer() const { return m_pkLineIB; }
    ui32x GetTempLineSize() const { return m_uiLineSize; }

private:
    bool Fits(IDirect3DIndexBuffer9 *_pkIB, ui32x _uiBytes, D3DPOOL _ePool, DWORD _dwUsage) const;
    // Keeps (or replaces) a temporary buffer; false when one cannot be made.
    bool KeepTemp(IDirect3DIndexBuffer9 *&_rpkIB, ui32x &_ruiSize, ui32x _uiBytes, D3DPOOL _ePool, DWORD _dwUsage, const char *_pcFailure,
                  bool &_rbNew);

    IDirect3DDevice9 *m_pkDevice;
    IDirect3DIndexBuffer9 *m_pkPointIB = nullptr;
    ui32x m_uiPointSize = 0;
    IDirect3DIndexBuffer9 *m_pkLineIB = nullptr;
    ui32x m_uiLineSize = 0;
};
