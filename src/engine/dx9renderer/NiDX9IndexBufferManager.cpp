// Index lists into 16-bit index buffers, and the temporary point and line connectivity.
#include "engine/dx9renderer/NiDX9IndexBufferManager.h"
#include "platform/Plat_Debug.h"
#include <algorithm>
#include <cstring>

namespace
{
// Fills 16-bit index buffers, reusing an existing buffer when its description still suits the
// request. PackBuffer works on a buffer the caller owns and copies a ready index list into it. The
// two Resize methods work on buffers the manager owns: KeepTemp keeps or replaces the buffer, then
// the method writes generated indices for point quads or line segments. ReleaseBuffers drops both
// temporaries, and the next Resize call creates them anew.
const char *const s_pcCreateFailed = "NiDX9IndexBufferManager::CreateIndexBuffer FAILED";
const char *const s_pcLockFailed = "NiDX9IndexBufferManager::PackBuffer> Failed to lock index buffer\n";
} // namespace

NiDX9IndexBufferManager::NiDX9IndexBufferManager(IDirect3DDevice9 *_pkDevice) : m_pkDevice(_pkDevice)
{
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

NiDX9IndexBufferManager::~NiDX9IndexBufferManager()
{
    // Unbinds the current index buffer first, so the device does not keep one of the temporaries
    // alive after they are released below.
    if (m_pkDevice)
        m_pkDevice->SetIndices(nullptr);
    ReleaseBuffers();
    if (m_pkDevice)
        m_pkDevice->Release();
}

bool NiDX9IndexBufferManager::Fits(IDirect3DIndexBuffer9 *_pkIB, ui32x _uiBytes, D3DPOOL _ePool, DWORD _dwUsage) const
{
    D3DINDEXBUFFER_DESC kDesc;
    if (!_pkIB || FAILED(_pkIB->GetDesc(&kDesc)))
        return false;
    // Usage and pool must match exactly, but the size may be larger than needed, so a buffer that
    // has grown serves smaller requests too.
    return kDesc.Format == D3DFMT_INDEX16 && kDesc.Type == D3DRTYPE_INDEXBUFFER && kDesc.Usage == _dwUsage && kDesc.Pool == _ePool &&
           kDesc.Size >= _uiBytes;
}

IDirect3DIndexBuffer9 *NiDX9IndexBufferManager::PackBuffer(const ui16x *_pusIndices, ui32x _uiCount, IDirect3DIndexBuffer9 *_pkCurrent,
                                                           ui32x &_ruiSize, D3DPOOL _ePool, DWORD _dwUsage)
{
    if (!m_pkDevice || !_pusIndices)
        return nullptr;
    // Two bytes per index: 300 indices need 600 bytes.
    ui32x uiBytes = 2 * _uiCount;
    IDirect3DIndexBuffer9 *pkIB = _pkCurrent;
    if (!Fits(pkIB, uiBytes, _ePool, _dwUsage))
    {
        if (pkIB)
            pkIB->Release();
        pkIB = nullptr;
        if (FAILED(m_pkDevice->CreateIndexBuffer(uiBytes, _dwUsage, D3DFMT_INDEX16, _ePool, &pkIB, nullptr)) || !pkIB)
        {
            Plat_fn_vOutputDebugString(s_pcCreateFailed);
            Plat_fn_vOutputDebugString("NiDX9IndexBufferManager::PackBuffer> Failed to create index buffer\n");
            return nullptr;
        }
        // Written for a new buffer only. A reused one may be larger than uiBytes, and the caller's
        // size stays as it was.
        _ruiSize = uiBytes;
    }
    void *pvData = nullptr;
    // Zero offset and zero size lock the entire buffer.
    if (FAILED(pkIB->Lock(0, 0, &pvData, 0)) || !pvData)
    {
        Plat_fn_vOutputDebugString(s_pcLockFailed);
        // The reference is given up here, so after a null result from this point the caller must
        // not use its old pointer again.
        pkIB->Release();
        return nullptr;
    }
    std::memcpy(pvData, _pusIndices, uiBytes);
    pkIB->Unlock();
    return pkIB;
}

bool NiDX9IndexBufferManager::KeepTemp(IDirect3DIndexBuffer9 *&_rpkIB, ui32x &_ruiSize, ui32x _uiBytes, D3DPOOL _ePool, DWORD _dwUsage,
                                       const char *_pcFailure, bool &_rbNew)
{
    // Tells the caller whether the buffer is fresh and its contents still have to be written.
    _rbNew = false;
    if (Fits(_rpkIB, _uiBytes, _ePool, _dwUsage))
        return true;
    if (_rpkIB)
        _rpkIB->Release();
    // Pointer and size are cleared before the creation attempt, so a failure leaves an empty pair
    // instead of a released pointer. The device is not tested here; both callers do that first.
    _rpkIB = nullptr;
    _ruiSize = 0;
    if (FAILED(m_pkDevice->CreateIndexBuffer(_uiBytes, _dwUsage, D3DFMT_INDEX16, _ePool, &_rpkIB, nullptr)) || !_rpkIB)
    {
        _rpkIB = nullptr;
        Plat_fn_vOutputDebugString(s_pcCreateFailed);
        Plat_fn_vOutputDebugString(_pcFailure);
        return false;
    }
    _ruiSize = _uiBytes;
    _rbNew = true;
    return true;
}

IDirect3DIndexBuffer9 *NiDX9IndexBufferManager::ResizeTempPointConnectivity(ui32x _uiPoints, bool _bRefill, DWORD _dwUsage, D3DPOOL _ePool)
{
    if (!_uiPoints || !m_pkDevice)
        return nullptr;
    // A request for 20000 points is cut to 16384, which makes a buffer of 196608 bytes.
    _uiPoints = std::min(_uiPoints, ui32x(MAX_POINT_QUADS));
    bool bNew;
    if (!KeepTemp(m_pkPointIB, m_uiPointSize, 12 * _uiPoints, _ePool, _dwUsage,
                  "NiDX9IndexBufferManager::ResizeTempPointConnectivity> Failed to create index buffer\n", bNew))
        return nullptr;
    // The quad pattern depends on position alone, so a kept buffer is still right for a different
    // set of points.
    if (!bNew && !_bRefill)
        return m_pkPointIB;
    // The whole buffer is filled, so that a later request for more points that still fits
    // finds valid quads without a refill.
    ui32x uiQuads = std::min(m_uiPointSize / 12, ui32x(MAX_POINT_QUADS));
    void *pvData = nullptr;
    if (FAILED(m_pkPointIB->Lock(0, 0, &pvData, 0)) || !pvData)
    {
        Plat_fn_vOutputDebugString(s_pcLockFailed);
        // A buffer that cannot be locked is dropped, so the next call starts with a new one.
        m_pkPointIB->Release();
        m_pkPointIB = nullptr;
        m_uiPointSize = 0;
        return nullptr;
    }
    ui16x *pusIndex = static_cast<ui16x *>(pvData);
    for (ui32x ui = 0; ui < uiQuads; ui++)
    {
        // Each quad is two triangles over four vertices: point 1 has base 4 and gives 4, 5, 6 and
        // 4, 6, 7. The last possible quad has base 65532 and ends at 65535, the highest 16-bit
        // index.
        ui16x usBase = ui16x(4 * ui);
        *pusIndex++ = usBase;
        *pusIndex++ = ui16x(usBase + 1);
        *pusIndex++ = ui16x(usBase + 2);
        *pusIndex++ = usBase;
        *pusIndex++ = ui16x(usBase + 2);
        *pusIndex++ = ui16x(usBase + 3);
    }
    m_pkPointIB->Unlock();
    return m_pkPointIB;
}

IDirect3DIndexBuffer9 *NiDX9IndexBufferManager::ResizeTempLineConnectivity(ui32x _uiVertices, const ui8x *_pucFlags, ui32x &_ruiIndexCount,
                                                                          DWORD _dwUsage, D3DPOOL _ePool)
{
    // Zeroed first, so every null return comes with a count of zero.
    _ruiIndexCount = 0;
    // Beyond 65536 vertices an index would not fit in 16 bits.
    if (!_uiVertices || !_pucFlags || !m_pkDevice || _uiVertices > 65536)
        return nullptr;
    bool bNew;
    // At most one segment per vertex, each of two 2-byte indices, gives 4 bytes per vertex; 4 more
    // are requested on top. Unlike the point buffer, the contents depend on the caller's flags, so
    // they are rewritten on each call whether or not the buffer is new.
    if (!KeepTemp(m_pkLineIB, m_uiLineSize, 4 * _uiVertices + 4, _ePool, _dwUsage,
                  "NiDX9IndexBufferManager::ResizeTempLineConnectivity> Failed to create index buffer\n", bNew))
        return nullptr;
    void *pvData = nullptr;
    if (FAILED(m_pkLineIB->Lock(0, 0, &pvData, 0)) || !pvData)
    {
        Plat_fn_vOutputDebugString(s_pcLockFailed);
        m_pkLineIB->Release();
        m_pkLineIB = nullptr;
        m_uiLineSize = 0;
        return nullptr;
    }
    ui16x *pusIndex = static_cast<ui16x *>(pvData);
    ui32x uiCount = 0;
    // With four vertices and flags 1, 0, 1, 1 the loop writes 0, 1 and 2, 3, and the closing step
    // adds 3, 0, for a count of 6. If no flag is set, the buffer is returned with a count of zero.
    for (ui32x ui = 0; ui + 1 < _uiVertices; ui++)
    {
        if (_pucFlags[ui])
        {
            pusIndex[uiCount++] = ui16x(ui);
            pusIndex[uiCount++] = ui16x(ui + 1);
        }
    }
    if (_pucFlags[_uiVertices - 1])
    {
        pusIndex[uiCount++] = ui16x(_uiVertices - 1);
        pusIndex[uiCount++] = 0;
    }
    m_pkLineIB->Unlock();
    _ruiIndexCount = uiCount;
    return m_pkLineIB;
}

// Leaves both pointers null and both sizes zero, so it can be called repeatedly, and the
// destructor uses it as well.
void NiDX9IndexBufferManager::ReleaseBuffers()
{
    if (m_pkPointIB)
        m_pkPointIB->Release();
    m_pkPointIB = nullptr;
    m_uiPointSize = 0;
    if (m_pkLineIB)
        m_pkLineIB->Release();
    m_pkLineIB = nullptr;
    m_uiLineSize = 0;
}
