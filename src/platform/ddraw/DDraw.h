// DirectDraw 7 stand-in: what the framework's image converter calls. "DDRAW.DLL" with its
// export "DirectDrawCreateEx" through the module layer, the cooperative level, system-memory
// off-screen surfaces (32-bit ARGB or the DXT1/3/5 four-character codes) locked with their
// pitch, and the blit that compresses from ARGB into a DXT surface with the shared encoder.
#pragma once
#include "platform/Types.h"
#include "platform/d3d9/D3D9.h"
#include <string>

#define DD_OK 0
#define DDERR_GENERIC ((HRESULT)0x80004005L)
#define DDERR_INVALIDPARAMS ((HRESULT)0x80070057L)
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001L)
#define DDERR_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x88760091L)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AEL)
#define DDERR_NOTLOCKED ((HRESULT)0x887602E6L)

#define DDSCL_NORMAL 0x00000008L
#define DDSD_CAPS 0x00000001L
#define DDSD_HEIGHT 0x00000002L
#define DDSD_WIDTH 0x00000004L
#define DDSD_PITCH 0x00000008L
#define DDSD_PIXELFORMAT 0x00001000L
#define DDSD_LINEARSIZE 0x00080000L
#define DDSCAPS_OFFSCREENPLAIN 0x00000040L
#define DDSCAPS_SYSTEMMEMORY 0x00000800L
#define DDSCAPS_TEXTURE 0x00001000L
#define DDPF_ALPHAPIXELS 0x00000001L
#define DDPF_FOURCC 0x00000004L
#define DDPF_RGB 0x00000040L
#define DDLOCK_WAIT 0x00000001L
#define DDBLT_WAIT 0x01000000L

#define DD_MAKEFOURCC(a, b, c, d) ((DWORD)(ui8x)(a) | ((DWORD)(ui8x)(b) << 8) | ((DWORD)(ui8x)(c) << 16) | ((DWORD)(ui8x)(d) << 24))

struct DDPIXELFORMAT
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask, dwGBitMask, dwBBitMask, dwRGBAlphaBitMask;
};
struct DDSCAPS2
{
    DWORD dwCaps, dwCaps2, dwCaps3, dwCaps4;
};
struct DDSURFACEDESC2
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch; // for a DXT surface, the bytes of one row of blocks
    DWORD dwLinearSize;
    void *lpSurface;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
};

struct IDirectDrawSurface7 : IUnknown
{
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2 *pDesc) = 0;
    virtual HRESULT Lock(RECT *pRect, DDSURFACEDESC2 *pDesc, DWORD dwFlags, void *hEvent) = 0;
    virtual HRESULT Unlock(RECT *pRect) = 0;
    // Whole surfaces only: an ARGB source into a DXT destination of the same size.
    virtual HRESULT Blt(RECT *pDestRect, IDirectDrawSurface7 *pSource, RECT *pSourceRect, DWORD dwFlags, void *pFx) = 0;
};

struct IDirectDraw7 : IUnknown
{
    virtual HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2 *pDesc, IDirectDrawSurface7 **ppSurface, IUnknown *pOuter) = 0;
};

extern const GUID IID_IDirectDraw7;
typedef HRESULT (*DDRAW_PFN_DirectDrawCreateEx)(GUID *pGuid, void **ppDD, REFIID riid, IUnknown *pOuter);
extern "C" HRESULT DirectDrawCreateEx(GUID *pGuid, void **ppDD, REFIID riid, IUnknown *pOuter);

// Makes "DDRAW.DLL" and its export present in the module layer (the missing marks of the
// Direct3D stand-in's test header still apply).
void DDraw_fn_vRegisterModule();

// Tests: the n-th next call (1 = the next) of a method name fails; live objects.
void DDraw_fn_vFailNthCall(const char *_szMethod, ui32x _uiN, HRESULT _hResult = DDERR_GENERIC);
void DDraw_fn_vResetFailures();
i32x DDraw_fn_iLiveObjects();
