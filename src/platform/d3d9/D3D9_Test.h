// What tests (and only tests) see of the Direct3D 9 stand-in: machine profiles, the module layer's
// missing marks, call counters and log, injected failures, frame read-back and the picture comparer.
#pragma once
#include "platform/d3d9/D3D9.h"
#include <deque>
#include <map>
#include <string>
#include <vector>

// A format the machine offers, per use. Bits of D3D9_SFormatRule::m_uiUses.
enum : ui32x {
    D3D9_USE_TEXTURE = 0x1,       // 2D texture
    D3D9_USE_RT_TEXTURE = 0x2,    // 2D texture with D3DUSAGE_RENDERTARGET
    D3D9_USE_CUBE = 0x4,
    D3D9_USE_RT_CUBE = 0x8,
    D3D9_USE_VOLUME = 0x10,
    D3D9_USE_RT_SURFACE = 0x20,   // plain render-target surface or back buffer
    D3D9_USE_DEPTH = 0x40,        // depth/stencil surface
    D3D9_USE_DEPTH_TEXTURE = 0x80,
    D3D9_USE_OFFSCREEN = 0x100,   // offscreen plain surface
};
struct D3D9_SFormatRule {
    D3DFORMAT m_eFormat;
    ui32x m_uiUses;
};

// The machine the stand-in pretends to be. Tests copy a preset and edit it.
struct D3D9_SProfile {
    std::string m_oName;
    D3DADAPTER_IDENTIFIER9 m_oIdentifier;
    D3DDISPLAYMODE m_oDesktop;
    std::vector<D3DDISPLAYMODE> m_oModes;          // per format, in enumeration order
    D3DCAPS9 m_oCaps;                              // HAL capabilities
    bool m_bHasRef = true;                         // a reference device exists (same capabilities, REF type)
    std::vector<D3D9_SFormatRule> m_oFormats;
    std::vector<D3DFORMAT> m_oFullscreenDisplayFormats;
    ui32x m_uiMultiSampleMask = 0;                 // bit n-1: type n accepted (1 = non-maskable)
    ui32x m_uiNonMaskableQualities = 0;            // quality levels reported for non-maskable
    // Behaviour flags CreateDevice accepts on the HAL device (the REF device accepts all).
    bool m_bPureHardware = true, m_bHardware = true, m_bMixed = true, m_bSoftware = true;
};

const D3D9_SProfile &D3D9_fn_roPreset(const char *_szName); // "sm3", "sm2", "ff2", "swvp"; others give "sm3"
// The profile Direct3D objects created from now on answer from.
void D3D9_fn_vSetProfile(const D3D9_SProfile &_roProfile);
const D3D9_SProfile &D3D9_fn_roCurrentProfile();

// Counters, log and failures, process-wide.
struct D3D9_STestHooks {
    std::map<std::string, ui32x> m_oCalls;          // per method name
    ui32x m_aRenderStateSets[256] = {};             // SetRenderState per state number
    std::map<ui32x, ui32x> m_oLockFlags;            // lock calls per flag word
    ui32x m_aLive[4] = {};                          // live resources per pool
    i32x m_iLiveGlObjects = 0;                      // GL textures, buffers, renderbuffers, framebuffers
    ui32x m_uiProgramsCompiled = 0;
    // Draws whose GL program differs from the previous draw's.
    ui32x m_uiProgramSwitches = 0;
    ui32x m_uiLastProgram = 0;
    ui32x m_uiDraws = 0;
    bool m_bLog = false;
    std::vector<std::string> m_oLog;
    // Failures: the n-th next call (1 = the next) of a method name fails with the given result.
    struct SFail { ui32x m_uiCountdown; HRESULT m_hResult; };
    std::map<std::string, SFail> m_oFail;
    // TestCooperativeLevel answers these in order before answering for itself.
    std::deque<HRESULT> m_oCooperativeScript;
};
D3D9_STestHooks &D3D9_fn_roHooks();
void D3D9_fn_vResetHooks();          // counters, log and failures; live counts stay
void D3D9_fn_vFailNthCall(const char *_szMethod, ui32x _uiN, HRESULT _hResult = D3DERR_INVALIDCALL);
ui32x D3D9_fn_uiCalls(const char *_szMethod);

// The device's hardware cursor as the last calls left it.
struct D3D9_SCursorState {
    bool m_bShown = false;
    ui32x m_uiPropertiesSet = 0;     // successful SetCursorProperties calls
    UINT m_uiHotSpotX = 0, m_uiHotSpotY = 0;
    ui32x m_uiWidth = 0, m_uiHeight = 0;
    std::vector<ui32x> m_oPixels;    // the image, D3DCOLOR values, row 0 the top row
};
D3D9_SCursorState D3D9_fn_oCursorState(IDirect3DDevice9 *_poDevice);

// The module layer: a test can make the library or an export missing.
void D3D9_fn_vSetModuleMissing(const char *_szName, bool _bMissing);
HMODULE Plat_fn_hLoadLibrary(const char *_szName);
void *Plat_fn_pGetProcAddress(HMODULE _hModule, const char *_szName);
bool Plat_fn_bFreeLibrary(HMODULE _hModule);
// Other stand-ins make their libraries present by name (missing marks apply to them too); the
// handle stays the same until the library is removed.
HMODULE Plat_fn_hAddModule(const char *_szName);
void Plat_fn_vRemoveModule(const char *_szName);
// An export of an added library (missing marks apply to the export's name too).
void Plat_fn_vAddExport(const char *_szModule, const char *_szExport, void *_pFunction);

// Contexts: headless (EGL surfaceless) unless a program asks for an SDL window before CreateDevice.
// The renderer draws into the game's render window. With the Win32 stand-in's SDL2 backend that
// window's SDL window (its frame's) is where a windowed device presents: one window, one GL
// context; the backend installs the source below. Without one, a windowed device opens its own
// SDL window; headless, frames stay off-screen as before.
void D3D9_fn_vUseWindow(bool _bWindow);
typedef void *(*D3D9_PFN_WINDOW_SOURCE)(HWND _hWindow); // the SDL_Window behind a device window, or null
void D3D9_fn_vSetWindowSource(D3D9_PFN_WINDOW_SOURCE _pfnSource);
D3D9_PFN_WINDOW_SOURCE D3D9_fn_pfnGetWindowSource();
// Where a window's client area starts on the screen: a windowed device's front buffer holds its
// last frame there. The window layer installs the query; without one, the corner is (0, 0).
typedef bool (*D3D9_PFN_CLIENT_ORIGIN)(HWND _hWindow, i32x &_riX, i32x &_riY);
void D3D9_fn_vSetClientOrigin(D3D9_PFN_CLIENT_ORIGIN _pfnOrigin);
// GL contexts alive (headless and windowed): with none, the display and its threads are released.
i32x D3D9_fn_iLiveContexts();

// Frames read back as D3DCOLOR values (0xAARRGGBB), row 0 the top row.
struct D3D9_SImage {
    ui32x m_uiWidth = 0, m_uiHeight = 0;
    std::vector<ui32x> m_oPixels;
    ui32x m_fn_uiAt(ui32x _uiX, ui32x _uiY) const { return m_oPixels[_uiY * m_uiWidth + _uiX]; }
};
bool D3D9_fn_bReadSurface(IDirect3DSurface9 *_poSurface, D3D9_SImage &_roImage);
bool D3D9_fn_bReadLastPresented(IDirect3DDevice9 *_poDevice, D3D9_SImage &_roImage);

// Picture comparer: channels may differ by up to _uiTolerance; at most _fShare of the pixels may
// differ more. On failure the actual and difference pictures are written beside the reference
// (".actual.png", ".diff.png"). With ZV_WRITE_REFERENCES=1 in the environment the reference is
// written instead, for review by eye before it is committed.
bool D3D9_fn_bComparePicture(const D3D9_SImage &_roImage, const std::string &_roReference, ui32x _uiTolerance,
                             f32x _fShare, std::string &_roReport);
bool D3D9_fn_bWritePng(const D3D9_SImage &_roImage, const std::string &_roPath);
bool D3D9_fn_bReadPng(const std::string &_roPath, D3D9_SImage &_roImage);
bool D3D9_fn_bReadPngMemory(const void *_pData, size_t _uiSize, D3D9_SImage &_roImage);
