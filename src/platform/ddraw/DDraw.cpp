// The DirectDraw 7 stand-in.
#include "platform/ddraw/DDraw.h"
#include "platform/Plat_DXTEncoder.h"
#include "platform/d3d9/D3D9_Test.h"
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

// Keeps DirectDraw 7 objects in plain memory for code that compresses images through a blit.
// DirectDrawCreateEx hands out a CDirectDraw, whose CreateSurface checks the format and makes a
// CSurface with its own byte buffer; Lock exposes those bytes, and Blt encodes an ARGB surface
// into a DXT one. Two pieces of state are shared by all objects: a map of planned failures, asked
// through Injected at the start of the main calls, and a count of live objects.
const GUID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

namespace
{
struct SFail
{
    ui32x m_uiCountdown;
    HRESULT m_hResult;
};
// The map is built on first use, so it works no matter in which order static objects are
// initialised.
std::map<std::string, SFail> &Failures()
{
    static std::map<std::string, SFail> s_k;
    return s_k;
}
std::atomic<i32x> s_iLive{0};

// Counts down one planned failure. With a countdown of 3, two calls pass and the third fails with
// the stored result. The entry is then erased, so the call after that works again.
bool Injected(const char *_szMethod, HRESULT &_rhResult)
{
    auto it = Failures().find(_szMethod);
    if (it == Failures().end() || --it->second.m_uiCountdown > 0)
        return false;
    _rhResult = it->second.m_hResult;
    Failures().erase(it);
    return true;
}

const DWORD FOURCC_DXT1 = DD_MAKEFOURCC('D', 'X', 'T', '1'), FOURCC_DXT3 = DD_MAKEFOURCC('D', 'X', 'T', '3'),
            FOURCC_DXT5 = DD_MAKEFOURCC('D', 'X', 'T', '5');

// Objects start with one reference, which belongs to whoever created them, and delete themselves
// when the last is released. The constructor and destructor keep the live count that
// DDraw_fn_iLiveObjects reports.
template <class T>
class CRefCounted : public T
{
public:
    CRefCounted() { s_iLive++; }
    ~CRefCounted() override { s_iLive--; }
    HRESULT QueryInterface(REFIID, void **ppvObj) override
    {
        if (ppvObj)
            *ppvObj = nullptr;
        return DDERR_UNSUPPORTED;
    }
    ui32x AddRef() override { return ++m_uiRefs; }
    ui32x Release() override
    {
        ui32x uiLeft = --m_uiRefs;
        if (!uiLeft)
            delete this;
        return uiLeft;
    }

private:
    ui32x m_uiRefs = 1;
};

class CSurface final : public CRefCounted<IDirectDrawSurface7>
{
public:
    CSurface(const DDSURFACEDESC2 &_rkDesc, ui32x _uiPitch, ui32x _uiRows) : m_kDesc(_rkDesc), m_oBytes(size_t(_uiPitch) * _uiRows)
    {
        // The stored description is the caller's plus the real pitch. Its pointer stays null, so
        // GetSurfaceDesc never exposes the bytes.
        m_kDesc.lPitch = LONG(_uiPitch);
        m_kDesc.dwFlags |= DDSD_PITCH;
        m_kDesc.lpSurface = nullptr;
    }
    HRESULT GetSurfaceDesc(DDSURFACEDESC2 *pDesc) override
    {
        if (!pDesc)
            return DDERR_INVALIDPARAMS;
        *pDesc = m_kDesc;
        return DD_OK;
    }
    HRESULT Lock(RECT *pRect, DDSURFACEDESC2 *pDesc, DWORD, void *) override
    {
        HRESULT h;
        if (Injected("Lock", h))
            return h;
        // Only whole-surface locks are taken, and a second lock before Unlock reports the surface
        // as busy.
        if (!pDesc || pRect)
            return DDERR_INVALIDPARAMS;
        if (m_bLocked)
            return DDERR_SURFACEBUSY;
        m_bLocked = true;
        *pDesc = m_kDesc;
        // The pointer goes into the caller's copy only.
        pDesc->lpSurface = m_oBytes.data();
        return DD_OK;
    }
    HRESULT Unlock(RECT *) override
    {
        if (!m_bLocked)
            return DDERR_NOTLOCKED;
        m_bLocked = false;
        return DD_OK;
    }
    HRESULT Blt(RECT *pDestRect, IDirectDrawSurface7 *pSource, RECT *pSourceRect, DWORD dwFlags, void *) override
    {
        HRESULT h;
        if (Injected("Blt", h))
            return h;
        auto *pkSource = static_cast<CSurface *>(pSource);
        // Both surfaces must be unlocked, and the caller must ask to wait. Rectangles are refused,
        // since the encoder works on the whole image.
        if (!pkSource || pDestRect || pSourceRect || !(dwFlags & DDBLT_WAIT) || m_bLocked || pkSource->m_bLocked)
            return DDERR_INVALIDPARAMS;
        if (pkSource->m_kDesc.dwWidth != m_kDesc.dwWidth || pkSource->m_kDesc.dwHeight != m_kDesc.dwHeight ||
            !(m_kDesc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) || (pkSource->m_kDesc.ddpfPixelFormat.dwFlags & DDPF_FOURCC))
            return DDERR_UNSUPPORTED;
        const DWORD dwCode = m_kDesc.ddpfPixelFormat.dwFourCC;
        // The last branch needs no test of its own: CreateSurface admits no other codes than these
        // three.
        const Plat_EDXTKind eKind = dwCode == FOURCC_DXT1 ? PLAT_DXT1 : dwCode == FOURCC_DXT3 ? PLAT_DXT3 : PLAT_DXT5;
        Plat_fn_vEncodeDXTImage(eKind, pkSource->m_oBytes.data(), ui32x(pkSource->m_kDesc.lPitch), m_kDesc.dwWidth, m_kDesc.dwHeight,
                                m_oBytes.data());
        return DD_OK;
    }

private:
    DDSURFACEDESC2 m_kDesc;
    std::vector<ui8x> m_oBytes;
    bool m_bLocked = false;
};

class CDirectDraw final : public CRefCounted<IDirectDraw7>
{
public:
    HRESULT SetCooperativeLevel(HWND, DWORD dwFlags) override
    {
        HRESULT h;
        if (Injected("SetCooperativeLevel", h))
            return h;
        return (dwFlags & DDSCL_NORMAL) ? DD_OK : DDERR_INVALIDPARAMS;
    }
    HRESULT CreateSurface(DDSURFACEDESC2 *pDesc, IDirectDrawSurface7 **ppSurface, IUnknown *pOuter) override
    {
        // Cleared before the planned failure is looked up, so that every failing path leaves the
        // caller with null.
        if (ppSurface)
            *ppSurface = nullptr;
        HRESULT h;
        if (Injected("CreateSurface", h))
            return h;
        if (!pDesc || !ppSurface || pOuter || !(pDesc->dwFlags & DDSD_WIDTH) || !(pDesc->dwFlags & DDSD_HEIGHT) ||
            !(pDesc->dwFlags & DDSD_PIXELFORMAT) || !pDesc->dwWidth || !pDesc->dwHeight || pDesc->dwWidth > 8192 || pDesc->dwHeight > 8192)
            return DDERR_INVALIDPARAMS;
        const DDPIXELFORMAT &rkFormat = pDesc->ddpfPixelFormat;
        ui32x uiPitch, uiRows;
        if (rkFormat.dwFlags & DDPF_FOURCC)
        {
            const DWORD dwCode = rkFormat.dwFourCC;
            if (dwCode != FOURCC_DXT1 && dwCode != FOURCC_DXT3 && dwCode != FOURCC_DXT5)
                return DDERR_INVALIDPIXELFORMAT;
            // Sizes round up to whole 4x4 blocks of 8 or 16 bytes. A DXT1 surface 5 pixels wide
            // has (5 + 3) / 4 = 2 blocks per row, a pitch of 16 bytes.
            uiPitch = (pDesc->dwWidth + 3) / 4 * (dwCode == FOURCC_DXT1 ? 8 : 16);
            uiRows = (pDesc->dwHeight + 3) / 4;
        }
        else
        {
            // The one uncompressed layout the converter asks for.
            if (!(rkFormat.dwFlags & DDPF_RGB) || rkFormat.dwRGBBitCount != 32 || rkFormat.dwRBitMask != 0x00FF0000u ||
                rkFormat.dwGBitMask != 0x0000FF00u || rkFormat.dwBBitMask != 0x000000FFu ||
                ((rkFormat.dwFlags & DDPF_ALPHAPIXELS) && rkFormat.dwRGBAlphaBitMask != 0xFF000000u))
                return DDERR_INVALIDPIXELFORMAT;
            uiPitch = pDesc->dwWidth * 4;
            uiRows = pDesc->dwHeight;
        }
        *ppSurface = new CSurface(*pDesc, uiPitch, uiRows);
        return DD_OK;
    }
};
} // namespace

extern "C" HRESULT DirectDrawCreateEx(GUID *pGuid, void **ppDD, REFIID riid, IUnknown *pOuter)
{
    if (ppDD)
        *ppDD = nullptr;
    HRESULT h;
    if (Injected("DirectDrawCreateEx", h))
        return h;
    // The interface id is compared by its bytes, so a copy of the constant works as well. Device
    // choice and aggregation are refused.
    if (!ppDD || pGuid || pOuter || std::memcmp(&riid, &IID_IDirectDraw7, sizeof(GUID)) != 0)
        return DDERR_INVALIDPARAMS;
    *ppDD = static_cast<IDirectDraw7 *>(new CDirectDraw);
    return DD_OK;
}

void DDraw_fn_vRegisterModule()
{
    Plat_fn_hAddModule("DDRAW.DLL");
    Plat_fn_vAddExport("DDRAW.DLL", "DirectDrawCreateEx", reinterpret_cast<void *>(&DirectDrawCreateEx));
}

// A count of 0 is treated as 1, which keeps the unsigned countdown from wrapping. Planning the
// same method again replaces the earlier plan.
void DDraw_fn_vFailNthCall(const char *_szMethod, ui32x _uiN, HRESULT _hResult)
{
    if (_szMethod)
        Failures()[_szMethod] = {_uiN ? _uiN : 1, _hResult};
}

void DDraw_fn_vResetFailures()
{
    Failures().clear();
}

i32x DDraw_fn_iLiveObjects()
{
    return s_iLive.load();
}
