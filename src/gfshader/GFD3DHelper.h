// GFD3D: the framework's thin layer over the Direct3D 9 device under the engine's renderer:
// the device classification, the render-target, float and shadow-map textures the renderer
// does not make itself, the back-buffer copy, the mapping of compiled shader constants onto
// the shader files' constant maps, and the frustum helpers of the debug display.
#pragma once
#include "basic/Signal.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTexture.h"
#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3DX9.h"
#include "platform/Types.h"
#include <string>
#include <vector>

class NiCamera;
class NiDX9Renderer;
class NiDX9TextureRenderTarget;
class NiPixelLayout;

// The debug display's line signal (the framework's "DrawLine3D"); the framework hands it over
// with GFD3D::SetDebugLineSignal, since the debug display lives above this library.
typedef Signal<i32x, const NiPoint3 *, const NiPoint3 *, const NiColorA *> GFDrawLineSignal;
// The debug display's texture grid and circle signals, handed over the same way.
typedef Signal<i32x, i32x, i32x, NiTexture *> GFAddDebugTextureSignal;
typedef Signal<i32x, NiCamera *> GFDrawDebugTexturesSignal;
typedef Signal<i32x, const NiPoint3 *, f32x, const NiColorA *> GFDrawCircleSignal;

// A hardware shadow map: the target to draw into, its colour texture and the depth texture
// that receives the depths.
struct GFHardwareShadowMap
{
    NiDX9TextureRenderTarget *m_pkTarget = nullptr; // owned by whoever keeps the record
    NiTexturePtr m_spColor;
    NiTexturePtr m_spDepth;
};

class NiD3DShaderConstantMap;

class GFD3D
{
public:
    // Device classification, 0 until InitDeviceCaps.
    static i32x m_bSupportPS20, m_bSupportPS14, m_bSupportPS13, m_bSupportPS12, m_bSupportPS11;
    static i32x m_bSupportVS11, m_bSupportVS20, m_bSupportVS30;
    static i32x m_bMultipleRenderTargets;
    static i32x m_bGeforceFX, m_bRadeon_14;
    static i32x m_bNonPow2Textures;

    // The engine's current renderer; logs "NiRenderer::GetRenderer failed!" when there is none.
    static NiDX9Renderer *GetRenderer();
    // Back to "nothing classified" (tests and a new device).
    static void ResetDeviceCaps();

    static i32x InitDeviceCaps();
    static i32x IsRenderTargetFormat(D3DFORMAT _eFormat);
    static i32x CheckDeviceFormat(D3DFORMAT _eFormat, D3DRESOURCETYPE _eType, DWORD _dwUsage);
    // The caller owns the target object it receives.
    static i32x CreateRenderTexture(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth,
                                    ui32x _uiHeight, D3DFORMAT _eFormat, DWORD _dwUsage);
    static i32x CreateRenderTextureWithDepth(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth,
                                             ui32x _uiHeight, D3DFORMAT _eFormat, DWORD _dwUsage);
    static i32x CreateRenderTextureFromPixelFormat(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget, ui32x _uiWidth,
                                                   ui32x _uiHeight, const NiPixelLayout &_rkFormat);
    static i32x CreateRenderTextureWithDepthFromPixelFormat(NiTexturePtr &_rspTexture, NiDX9TextureRenderTarget *&_rpkTarget,
                                                            ui32x _uiWidth, ui32x _uiHeight, const NiPixelLayout &_rkFormat);
    // Null when creation fails; the caller owns the reference.
    static IDirect3DTexture9 *CreateFloatTexture(ui32x _uiWidth, ui32x _uiHeight, D3DFORMAT _eFormat);
    static IDirect3DCubeTexture9 *CreateFloatCubeTexture(ui32x _uiEdge, D3DFORMAT _eFormat);
    // Six face targets appended in Direct3D face order; the caller owns them.
    static i32x CreateCubeRenderTargets(ui32x _uiEdge, D3DFORMAT _eFormat, std::vector<NiDX9TextureRenderTarget *> &_rkFaces,
                                        NiTexturePtr &_rspTexture);
    static i32x CopyBackBufferD3D(NiTexture *_pkTexture);
    static i32x CreateHardwareShadowMap(GFHardwareShadowMap &_rkMap, ui32x _uiWidth, ui32x _uiHeight);

    // The constant table of compiled byte code (null when it has none); the caller releases it.
    static ID3DXConstantTable *GetConstantTable(const DWORD *_pdwByteCode);
    // Each compiled constant, found by name in the shader file's map, is added to the output
    // map with the compiled registers; the entry's value is copied, so the output outlives the
    // shader file. The table is released here; the shader file's name goes into the reports.
    static void TransposeConstantTable(ID3DXConstantTable *_pkTable, NiD3DShaderConstantMap *_pkOut, NiD3DShaderConstantMap *_pkFileMap,
                                       const char *_pcShaderFile);
    static void TransposePixelConstantTable(ID3DXConstantTable *_pkTable, NiD3DShaderConstantMap *_pkOut,
                                            NiD3DShaderConstantMap *_pkFileMap, const char *_pcShaderFile);

    // Corners 0-7 of the camera's view volume (near face first) and, at index 8, its position.
    static void ComputeFrustumCorners(NiPoint3 _akCorners[9], NiCamera *_pkCamera);
    static void DrawFrustum(const NiPoint3 _akCorners[8], const NiColorA &_rkColour);
    static void SetDebugLineSignal(GFDrawLineSignal *_poSignal);
    static void SetDebugDisplaySignals(GFAddDebugTextureSignal *_poAddTexture, GFDrawDebugTexturesSignal *_poDrawTextures,
                                       GFDrawCircleSignal *_poCircleZ);
    // Debug texture n of a row goes to column n of the grid. The post chain uses row 0 and the
    // shadow maps row 1, so that both show in one frame (each calls its own first one 0).
    // Nothing without a debug display.
    static void AddDebugTexture(i32x _iRow, i32x _iIndex, NiTexture *_pkTexture);
    static void DrawDebugTextures(NiCamera *_pkCamera);
    static void DrawCircleZ(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour);

    // A debug value changed from the keyboard: each release of the increase key adds the step,
    // of the decrease key subtracts it; past one bound the value wraps to the other.
    class TweakParam
    {
    public:
        TweakParam(i32x _iValue, i32x _iMin, i32x _iMax, i32x _iStep, const char *_pcName, i32x _iIncreaseKey, i32x _iDecreaseKey = -1);
        ~TweakParam();
        TweakParam(const TweakParam &) = delete;
        TweakParam &operator=(const TweakParam &) = delete;
        i32x OnKeyUp(i32x _iKey);

        i32x m_iValue, m_iMin, m_iMax, m_iStep;
        std::string m_sName;
        i32x m_iIncreaseKey, m_iDecreaseKey;
        Slot<i32x, i32x> m_oSlotKeyUp;
    };
    // At most 1023 characters.
    static std::string FormatText(const char *_pcFormat, ...) __attribute__((format(printf, 1, 2)));

    // An engine texture around a Direct3D texture (the renderer's data holds its own reference).
    static NiTexture *WrapTexture(IDirect3DBaseTexture9 *_pkD3DTexture);
};
