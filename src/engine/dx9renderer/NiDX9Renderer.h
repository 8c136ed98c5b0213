// NiDX9Renderer: the engine's Direct3D 9 renderer. This file covers its creation (loading
// Direct3D, choosing formats, the presentation parameters, the device with its fall-back
// through vertex-processing kinds, the capabilities, the texture format tables and the owned
// objects) and its per-frame surface (frames, clears, camera, background, render targets and
// screen shots). Drawing, batching and renderer data of textures and geometry come with the
// render paths; their operations are declared here.
#pragma once
#include "engine/dx9renderer/NiDX9GeometryDataPacker.h"
#include "engine/dx9renderer/NiDX9IndexBufferManager.h"
#include "engine/dx9renderer/NiDX9LightManager.h"
#include "engine/dx9renderer/NiDX9PixelFormat.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/dx9renderer/NiDX9RenderTargetData.h"
#include "engine/dx9renderer/NiDX9SystemDesc.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/dx9renderer/NiDX9VertexBufferManager.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiSourceTexture.h"
#include <list>
#include <map>
#include <utility>
#include <vector>

class NiD3DPixelShader;
class NiD3DShaderDeclaration;
class NiD3DShaderInterface;
class NiD3DVertexShader;
class NiFrustum;

class NiDX9Renderer : public NiRenderer
{
    NiDeclareRTTI;

public:
    // Use flags (creation parameter 3).
    enum UseFlags : ui32x
    {
        USE_NOAUTODEPTHSTENCIL = 0x01,
        USE_FULLSCREEN = 0x04,
        USE_STENCIL = 0x08,
        USE_16BITBUFFERS = 0x10,
        USE_MULTITHREADED = 0x20,
        USE_FPU_PRESERVE = 0x40,
    };
    // Device kinds (creation parameter 7).
    enum DeviceKind : ui32x
    {
        DEVDESC_PURE = 0,
        DEVDESC_HAL_HWVERTEX = 1,
        DEVDESC_HAL_MIXEDVERTEX = 2,
        DEVDESC_HAL_SWVERTEX = 3,
        DEVDESC_REF = 4,
        DEVDESC_REF_HWVERTEX = 5,
        DEVDESC_REF_MIXEDVERTEX = 6,
        DEVDESC_NUM = 7,
    };
    // Renderer flags.
    enum RendererFlags : ui32x
    {
        FLAGS_ALWAYS = 0x6D,
        FLAGS_SQUARE_TEXTURES = 0x02,
        FLAGS_STENCIL = 0x80,
        FLAGS_WBUFFER = 0x100,
        FLAGS_HARDWARE_SKINNING = 0x200,
    };
    // Usages of the texture format tables.
    enum TextureUsage : ui32x
    {
        TEXUSE_TEXTURE = 0,
        TEXUSE_RENDERED_TEXTURE = 1,
        TEXUSE_CUBE = 2,
        TEXUSE_RENDERED_CUBE = 3,
        TEXUSE_NUM = 4,
    };
    enum
    {
        LAST_ERROR_SIZE = 256,
        FORMAT_TABLE_SIZE = 118,
        SDK_VERSION = 32,
    };
    struct CreateParams
    {
        ui32x m_uiWidth = 640;
        ui32x m_uiHeight = 480;
        ui32x m_uiUseFlags = 0;
        HWND m_hDeviceWindow = nullptr;
        HWND m_hFocusWindow = nullptr;
        ui32x m_uiAdapter = 0;
        ui32x m_uiDeviceKind = DEVDESC_PURE;
        ui32x m_uiFrameBufferFormat = 0;
        ui32x m_uiDepthStencilFormat = 0;
        ui32x m_uiPresentationInterval = 0;
        ui32x m_uiSwapEffect = 0;
        ui32x m_uiMultiSample = 0;
        ui32x m_uiBackBuffers = 1;
        ui32x m_uiRefreshRate = 0;
    };

    // ---- creation ----
    static NiDX9Renderer *Create(ui32x _uiWidth, ui32x _uiHeight, ui32x _uiUseFlags, HWND _hDeviceWindow, HWND _hFocusWindow,
                                 ui32x _uiAdapter = 0, ui32x _uiDeviceKind = DEVDESC_PURE, ui32x _uiFrameBufferFormat = 0,
                                 ui32x _uiDepthStencilFormat = 0, ui32x _uiPresentationInterval = 0, ui32x _uiSwapEffect = 0,
                                 ui32x _uiMultiSample = 0, ui32x _uiBackBuffers = 1, ui32x _uiRefreshRate = 0);
    static NiDX9Renderer *Create(const CreateParams &_rkParams);
    // 0, or -1 when "D3D9.DLL", its export or the interface is missing.
    static i32x CreateDirect3D();
    static void ReleaseDirect3D();
    static const NiDX9SystemDesc *GetSystemDesc();
    static IDirect3D9 *GetDirect3D() { return ms_pkD3D; }
    static const char *GetLastErrorString() { return ms_acLastError; }
    static void SetLastErrorString(const char *_pcText);

    ~NiDX9Renderer() override;

    bool Initialize(const CreateParams &_rkParams);

    // ---- translation helpers ----
    static D3DFORMAT GetD3DFormat(ui32x _uiFrameBufferFormat);
    static D3DMULTISAMPLE_TYPE GetMultiSampleType(ui32x _uiMultiSample);
    static ui32x GetPresentInterval(ui32x _uiInterval);
    static bool IsDepthFormat16Bit(D3DFORMAT _eFormat);
    // "PURE", " MT", " HWVP", " MIXVP", " SWVP" for the flags present, in this order.
    static void GetDeviceBehaviorText(DWORD _dwBehaviour, char *_pcText, ui32x _uiSize);
    static ui32x GetFormatPixelDepth(D3DFORMAT _eFormat);
    static void GetClampModeAddressing(ui32x _uiClampMode, D3DTEXTUREADDRESS &_reU, D3DTEXTUREADDRESS &_reV);
    static void GetFilterModeStates(ui32x _uiFilterMode, D3DTEXTUREFILTERTYPE &_reMag, D3DTEXTUREFILTERTYPE &_reMin,
                                    D3DTEXTUREFILTERTYPE &_reMip);
    static ui32x GetProjectedTextureFlags() { return ms_uiProjectedTextureFlags; }

    // ---- renderer operations ----
    const char *GetDriverInfo() const override;
    ui32x GetFlags() const override { return m_uiRendererFlags; }
    const NiDX9PixelFormat *FindTextureFormat(const NiTextureFormatPrefs &_rkPrefs);
    bool SetRenderTarget(NiRenderedTexture *_pkTexture);
    bool DisplayFrame() override;
    void ClearBuffer(const NiRendererRect *_pkRect, ui32x _uiMode) override;
    bool GetLeftRightSwap() const;
    bool SetLeftRightSwap(bool _bSwap);
    bool SetUseWBuffer(bool _bOn);
    ui32x GetCurrentRenderTargetWidth() const;
    ui32x GetCurrentRenderTargetHeight() const;
    ui8x GetCurrentRenderTargetBitDepth() const;
    ui32x GetBackBufferWidth() const override;
    ui32x GetBackBufferHeight() const override;
    // Null for a rectangle with right < left or bottom < top, one that starts beyond the
    // target, or a back buffer that cannot be locked.
    NiPixelData *TakeScreenShot(const NiRendererRect *_pkRect) override;
    void CopyBltSource(NiBltSource *_pkSource, const NiRendererRect *_pkRect, ui32x _uiX, ui32x _uiY) override;
    void SetDepthClear(f32x _fZ) { m_fDepthClear = _fZ; }
    f32x GetDepthClear() const { return m_fDepthClear; }
    // Channels are kept in 0..1 before they are scaled to bytes.
    void SetBackgroundColor(const NiColorA &_rkColor);
    void SetBackgroundColor(const NiColor &_rkColor);
    void GetBackgroundColor(NiColorA &_rkColor) const;
    ui32x GetBackgroundColorARGB() const { return m_uiBackground; }
    void SetStencilClear(ui32x _uiStencil) { m_uiStencilClear = _uiStencil; }
    ui32x GetStencilClear() const { return m_uiStencilClear; }
    f32x GetMaxFogValue() const;
    void SetMaxFogValue(f32x _fValue);
    bool PrecacheTexture(NiTexture *_pkTexture);
    bool PurgeAllTextures() override;
    bool PurgeTexture(NiTexture *_pkTexture) override;
    static bool SetMipmapSkipLevel(ui32x _uiLevel);
    static ui32x GetMipmapSkipLevel() { return ms_uiMipmapSkipLevel; }
    bool PrecacheGeometry(NiGeometry *_pkGeometry, ui32x _uiBonesPerPartition, ui32x _uiBonesPerVertex);
    void BeginBatch(NiPropertyState *_pkProperties, NiDynamicEffectState *_pkEffects);
    void EndBatch();
    void BatchRenderShape(NiTriShape *_pkShape);
    void BatchRenderStrips(NiTriStrips *_pkStrips);
    // Writes every recorded geometry into its shared buffers, one lock per buffer.
    void PerformPrecache();
    ui32x GetPendingPrecacheCount() const;
    void BeginFrame() override;
    void EndFrame() override;
    void SetCameraData(const NiPoint3 &_rkWorldLoc, const NiPoint3 &_rkWorldDir, const NiPoint3 &_rkWorldUp, const NiPoint3 &_rkWorldRight,
                       const NiFrustum &_rkFrustum, const NiRendererRect &_rkPort) override;
    void RenderShape(NiTriShape *_pkShape) override;
    void RenderTristrips(NiTriStrips *_pkStrips) override;
    void RenderPoints(NiParticles *_pkParticles) override;
    void RenderLines(NiLines *_pkLines) override;
    void RenderScreenPolygon(NiScreenPolygon *_pkPolygon) override;
    void RenderScreenTexture(NiScreenTexture *_pkScreenTexture) override;
    void PurgeGeometryData(NiGeometryData *_pkData) override;
    void PurgeMaterial(NiMaterialProperty *_pkMaterial) override;
    void PurgeEffect(NiDynamicEffect *_pkEffect) override;
    void PurgeScreenTextureRendererData(NiScreenTexture *_pkScreenTexture) override;
    void PurgeSkinPartitionRendererData(NiSkinPartition *_pkPartition) override;
    void PurgeSkinInstance(NiSkinInstance *_pkSkinInstance) override;
    void PurgeScreenPolygonRendererData(NiScreenPolygon *_pkPolygon) override;
    bool CreateSourceTextureRendererData(NiSourceTexture *_pkTexture) override;
    bool CreateRenderedTextureRendererData(NiRenderedTexture *_pkTexture) override;
    bool CreateRenderedCubeMapRendererData(NiRenderedCubeMap *_pkTexture) override;
    bool CreateSourceCubeMapRendererData(NiSourceCubeMap *_pkTexture) override;
    bool CreateBltSourceRendererData(NiBltSource *_pkSource) override;
    bool SetRenderTargetAt(ui32x _uiIndex, NiRenderedTexture *_pkTexture);

    // ---- device loss and reset ----
    // A reset function is called with true before the device is reset and with false after;
    // false from it vetoes the reset. A lost-device function is called once per loss.
    typedef bool (*ResetNotifyFunction)(bool _bBeforeReset, void *_pvData);
    typedef bool (*LostDeviceNotifyFunction)(void *_pvData);
    // Appended (duplicates allowed); the index at which the pair was stored.
    ui32x AddResetNotificationFunc(ResetNotifyFunction _pfnFunc, void *_pvData);
    ui32x AddLostDeviceNotificationFunc(LostDeviceNotifyFunction _pfnFunc, void *_pvData);
    void RemoveAllResetNotificationFuncs();
    void RemoveAllLostDeviceNotificationFuncs();
    // Whether the device may draw; notices a loss and resets the device once it can be.
    bool CheckDeviceState();
    // Releases the device objects, resets the device and rebuilds them.
    bool Recreate();
    bool GetDeviceLost() const { return m_bDeviceLost; }
    // The texture format tables, replacement images and the black-and-white texture.
    bool InitializeTextureDefaults();
    // Rendered textures whose data this renderer made; after a failed rebuild a texture stays
    // listed without data.
    bool IsRenderedTextureListed(const NiRenderedTexture *_pkTexture) const;
    NiTexture::RendererData *GetListedRenderedTextureData(const NiRenderedTexture *_pkTexture) const;
    // The same for rendered cube maps, kept in a map of their own.
    bool IsRenderedCubeMapListed(const NiRenderedCubeMap *_pkCube) const;
    NiTexture::RendererData *GetListedRenderedCubeMapData(const NiRenderedCubeMap *_pkCube) const;
    // Rendered texture and cube map data tell the renderer when they are deleted.
    void RemoveRenderedTextureData(NiTexture *_pkTexture, const NiTexture::RendererData *_pkData);
    // ---- shaders known to the renderer (not counted: a shader leaves when destroyed) ----
    void RegisterD3DShader(NiD3DShaderInterface *_pkShader);
    // The shader forgets the renderer and leaves the list.
    void ReleaseD3DShader(NiD3DShaderInterface *_pkShader);
    // As ReleaseD3DShader, after the shader destroyed its renderer data.
    void PurgeD3DShader(NiD3DShaderInterface *_pkShader);
    void PurgeAllD3DShaders();
    ui32x GetD3DShaderCount() const { return ui32x(m_kD3DShaders.size()); }
    // The shader of every geometry without one of its own.
    NiD3DShaderInterface *GetDefaultShader() const { return m_spDefaultShader; }
    // The world transform for the next draws: the cache's normal rescaling and, when pushed,
    // the device's world matrix.
    void SetModelTransform(const NiTransform &_rkWorld, bool _bPush);
    // World matrices 0..3 become the partition's bones, each carried from its pose into the skin.
    void SetSkinnedModelTransforms(const NiSkinInstance *_pkSkin, const NiSkinPartition::Partition *_pkPartition, const NiTransform &_rkWorld);
    // Brings the record's streams and its indices up to date with the data: laid out by the
    // shader's declaration when it has one, else as one fixed-function stream. Records of
    // particles and lines are written by their own paths and left alone.
    bool PackGeometryBuffer(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                            NiD3DShaderDeclaration *_pkDecl, bool _bForce);
    // The same for one partition, with its blend weights (and, by a declaration, its blend
    // indices); the data's dirty flags are the caller's.
    bool PackSkinPartitionBuffer(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                 NiSkinPartition::Partition *_pkPartition, NiD3DShaderDeclaration *_pkDecl, bool _bForce);
    // The skin's bone matrices for this frame: 4 or 3 rows, transposed or not, the root's
    // carry kept apart on request.
    void CalculateBoneMatrices(NiSkinInstance *_pkSkin, const NiTransform &_rkWorld, bool _bTranspose, ui32x _uiRows, bool _bRootSeparate);
    // The camera's right and up vectors in the space of the current model transform.
    const NiPoint3 &GetModelRight() const { return m_kModelRight; }
    const NiPoint3 &GetModelUp() const { return m_kModelUp; }
    // Wraps a texture made with Direct3D; null for none or one that cannot be wrapped.
    NiTexturePtr CreateTextureFromD3D(IDirect3DBaseTexture9 *_pkD3DTexture);
    // The program's Direct3D shader is released (and forgotten by the render-state cache).
    void PurgeVertexShader(NiD3DVertexShader *_pkProgram);
    void PurgePixelShader(NiD3DPixelShader *_pkProgram);

    // ---- render targets ----
    bool SetRenderTargetGroup(NiDX9RenderTargetData *_pkTarget);
    bool UseRenderTargetGroup(ui32x _uiIndex, NiDX9RenderTargetData *_pkTarget);
    NiDX9RenderTargetData *GetCurrentRenderTarget() const { return m_pkCurrentTarget; }
    NiDX9BackBufferTarget *GetDefaultRenderTarget() const { return m_pkDefaultTarget; }
    const NiDX9PixelFormat *GetDefaultBackBufferFormat() const;

    // ---- state ----
    IDirect3DDevice9 *GetD3DDevice() const { return m_pkDevice; }
    const D3DCAPS9 &GetDeviceCaps() const { return m_kCaps; }
    const D3DPRESENT_PARAMETERS &GetPresentParams() const { return m_kPresentParams; }
    const CreateParams &GetCreateParams() const { return m_kCreateParams; }
    D3DDEVTYPE GetDevType() const { return m_eDevType; }
    DWORD GetBehaviorFlags() const { return m_dwBehaviorFlags; }
    bool GetSWVertexProcessing() const { return m_bSWVertexProcessing; }
    bool GetMixedVertexProcessing() const { return m_bMixedVertexProcessing; }
    ui32x GetMaxVertexBlendMatrices() const { return m_uiMaxBlendMatrices; }
    ui32x GetMaxStreams() const { return m_uiMaxStreams; }
    ui32x GetPixelShaderVersion() const { return m_uiPixelShaderVersion; }
    ui32x GetVertexShaderVersion() const { return m_uiVertexShaderVersion; }
    // The highest versions shaders are compiled for (the framework's choice; 0 until chosen).
    void SetMaxPixelShaderVersion(ui32x _uiVersion) { m_uiMaxPixelShaderVersion = _uiVersion; }
    void SetMaxVertexShaderVersion(ui32x _uiVersion) { m_uiMaxVertexShaderVersion = _uiVersion; }
    ui32x GetMaxPixelShaderVersion() const { return m_uiMaxPixelShaderVersion; }
    ui32x GetMaxVertexShaderVersion() const { return m_uiMaxVertexShaderVersion; }
    bool GetMipmapCubeMaps() const { return m_bMipmapCubeMaps; }
    ui32x GetNumSimultaneousRenderTargets() const { return m_uiSimultaneousTargets; }
    bool GetIndependentBitDepths() const { return m_bIndependentBitDepths; }
    const ui32x *GetShaderRequirements() const { return m_auiShaderRequirements; }
    const NiDX9PixelFormat *GetTextureFormat(ui32x _uiUsage, ui32x _uiKind) const;
    NiDX9PixelFormat::FormatTable &GetFormatTable(ui32x _uiUsage) { return m_aapkFormats[_uiUsage < TEXUSE_NUM ? _uiUsage : 0]; }
    const NiDX9PixelFormat *GetDefaultTextureFormat(ui32x _uiUsage) const { return _uiUsage < TEXUSE_NUM ? m_apkDefaultFormats[_uiUsage] : nullptr; }
    NiPixelData *GetReplacementData(ui32x _uiUsage) const { return _uiUsage < TEXUSE_NUM ? m_aspReplacements[_uiUsage] : nullptr; }
    D3DFORMAT GetRenderTargetDepthFormat(ui32x _uiKind) const { return _uiKind < NiDX9PixelFormat::TEX_KIND_COUNT ? m_aeTargetDepth[_uiKind] : D3DFMT_UNKNOWN; }
    ui32x GetPreferredRenderedTextureFormat() const { return m_uiPreferredRenderedFormat; }
    NiSourceTexture *GetTwoTexelTexture() const { return m_spTwoTexel; }
    bool GetInFrame() const { return m_bInFrame; }
    const D3DVIEWPORT9 &GetViewport() const { return m_kViewport; }
    const D3DMATRIX &GetViewMatrix() const { return m_kView; }
    const D3DMATRIX &GetProjectionMatrix() const { return m_kProjection; }
    const D3DMATRIX &GetInverseViewMatrix() const { return m_kInverseView; }
    const D3DMATRIX &GetScreenProjection() const { return m_kUnitToClip; }
    const D3DMATRIX &GetScreenView() const { return m_kIdentity; }
    f32x GetNearPlane() const { return m_fNearPlane; }
    f32x GetDepthRange() const { return m_fDepthRange; }
    NiDX9RenderState *GetRenderState() const { return m_spRenderState; }
    NiDX9LightManager *GetLightManager() const { return m_spLightManager; }
    NiDX9VertexBufferManager *GetVBManager() const { return m_pkVBManager; }
    NiDX9IndexBufferManager *GetIBManager() const { return m_pkIBManager; }
    NiDX9GeometryDataPacker *GetGeometryPacker() const { return m_pkPacker; }
    NiDX9TextureManager *GetTextureManager() const { return m_pkTextureManager; }
    NiDX9PackingContext *GetUnsharedContext() const { return m_pkUnsharedContext; }
    NiDX9PackingContext *GetDynamicContext() const { return m_pkDynamicContext; }
    const NiDX9DeviceDesc *GetDeviceDesc() const { return m_pkDeviceDesc; }
    const NiDX9AdapterDesc *GetAdapterDesc() const { return m_pkAdapterDesc; }
    static bool GetDepthIs16Bit() { return ms_b16BitDepth; }

protected:
    NiDX9Renderer();

private:
    bool SelectDeviceKind(ui32x _uiKind);
    bool InitializePresentParams();
    bool InitializeDeviceCaps();
    void InitializeTextureFormats();
    void InitializeReplacementData();
    void ReleaseTextureFormats();
    NiDX9RenderTargetData *GetTextureTarget(NiRenderedTexture *_pkTexture, bool &_rbHasData) const;
    void RenderTriangles(NiGeometry *_pkGeometry);
    bool UseHardwareSkinning(NiGeometry *_pkGeometry) const;
    // Packs like RenderTriangles; the record drawn, or the partitions when skinned in hardware.
    bool PrepareForDrawing(NiGeometry *_pkGeometry, bool &_rbHardware);
    void RenderPartitions(NiGeometry *_pkGeometry);
    void BatchRenderGeometry(NiGeometry *_pkGeometry);
    // The record's primitive description from a geometry's data or one partition.
    static void DescribeIndices(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, const NiSkinPartition::Partition *_pkPartition);
    // Copies the record's indices into its index buffer (nothing to do without indices).
    bool PackIndices(NiGeometryBufferData *_pkBuffData);
    // The declaration's Direct3D form and stream count; false when it cannot be made.
    static bool GetDeclarationStreams(NiD3DShaderDeclaration *_pkDecl, IDirect3DVertexDeclaration9 *&_rpkDeclaration, ui32x &_ruiStreams);
    // Writes every stream of the record through the declaration.
    static bool PackDeclaredStreams(NiGeometryBufferData *_pkBuffData, NiGeometryData *_pkData, NiSkinInstance *_pkSkin,
                                    NiSkinPartition::Partition *_pkPartition, NiD3DShaderDeclaration *_pkDecl, ui32x _uiFlags);
    // Writes one particle or line set's vertices into a fresh chip of its record.
    ui8x *LockOwnVertices(NiGeometryBufferData *_pkBuffData, ui32x _uiFVF, ui32x _uiStride, ui32x _uiVertices);
    // The shader's pass loop; a non-zero answer of its pre-processing ends it and is returned.
    ui32x RenderPasses(NiGeometry *_pkGeometry, NiGeometryBufferData *_pkBuffData, const NiTransform &_rkWorld, const NiBound &_rkBound);
    void DrawBuffer(const NiGeometryBufferData *_pkBuffData);

    static bool LoadLibraryAndExport();
    static void FillFormatDepths();

    // Process-wide.
    static HMODULE ms_hD3D9;
    static D3D9_PFN_Direct3DCreate9 ms_pfnCreate;
    static IDirect3D9 *ms_pkD3D;
    static IDirect3D9 *ms_pkSystemD3D;
    static NiDX9SystemDesc *ms_pkSystemDesc;
    static char ms_acLastError[LAST_ERROR_SIZE];
    static ui8x ms_aucFormatDepths[FORMAT_TABLE_SIZE];
    static ui32x ms_uiProjectedTextureFlags;
    static bool ms_b16BitDepth;
    static ui32x ms_uiMipmapSkipLevel;

    CreateParams m_kCreateParams;
    IDirect3DDevice9 *m_pkDevice = nullptr;
    D3DCAPS9 m_kCaps = {};
    D3DPRESENT_PARAMETERS m_kPresentParams = {};
    HWND m_hDeviceWindow = nullptr;
    HWND m_hFocusWindow = nullptr;
    ui32x m_uiAdapter = 0;
    D3DDEVTYPE m_eDevType = D3DDEVTYPE_HAL;
    DWORD m_dwBehaviorFlags = 0;
    bool m_bSWVertexProcessing = false;
    bool m_bMixedVertexProcessing = false;
    const NiDX9AdapterDesc *m_pkAdapterDesc = nullptr;
    const NiDX9DeviceDesc *m_pkDeviceDesc = nullptr;
    ui32x m_uiRendererFlags = 0;
    ui32x m_uiMaxBlendMatrices = 0;
    ui32x m_uiMaxStreams = 0;
    ui32x m_uiPixelShaderVersion = 0;
    ui32x m_uiVertexShaderVersion = 0;
    ui32x m_uiMaxPixelShaderVersion = 0;
    ui32x m_uiMaxVertexShaderVersion = 0;
    bool m_bMipmapCubeMaps = false;
    ui32x m_uiSimultaneousTargets = 1;
    bool m_bIndependentBitDepths = false;
    ui32x m_auiShaderRequirements[10] = {};
    NiDX9PixelFormat *m_aapkFormats[TEXUSE_NUM][NiDX9PixelFormat::TEX_KIND_COUNT] = {};
    const NiDX9PixelFormat *m_apkDefaultFormats[TEXUSE_NUM] = {};
    NiPixelDataPtr m_aspReplacements[TEXUSE_NUM];
    D3DFORMAT m_aeTargetDepth[NiDX9PixelFormat::TEX_KIND_COUNT] = {};
    ui32x m_uiPreferredRenderedFormat = NiDX9PixelFormat::TEX_KIND_NONE;
    NiSourceTexturePtr m_spTwoTexel;
    NiDX9RenderTargetData *m_pkCurrentTarget = nullptr;
    NiDX9BackBufferTarget *m_pkDefaultTarget = nullptr;
    std::map<HWND, NiDX9BackBufferTarget *> m_kSwapChainTargets;
    std::list<NiD3DShaderInterface *> m_kD3DShaders;
    NiPointer<NiD3DShaderInterface> m_spDefaultShader;

    NiDX9RenderStatePtr m_spRenderState;
    NiDX9VertexBufferManager *m_pkVBManager = nullptr;
    NiDX9IndexBufferManager *m_pkIBManager = nullptr;
    NiDX9TextureManager *m_pkTextureManager = nullptr;
    NiDX9GeometryDataPacker *m_pkPacker = nullptr;
    NiDX9PackingContext *m_pkUnsharedContext = nullptr;
    NiDX9PackingContext *m_pkDynamicContext = nullptr;
    NiDX9LightManagerPtr m_spLightManager;

    // Device loss.
    std::vector<std::pair<ResetNotifyFunction, void *>> m_kResetFuncs;
    std::vector<std::pair<LostDeviceNotifyFunction, void *>> m_kLostDeviceFuncs;
    bool m_bDeviceLost = false;
    // Texture -> data; a null value keeps a texture whose data is to be made again.
    std::map<NiTexture *, NiTexture::RendererData *> m_kRenderedTextureData;
    std::map<NiTexture *, NiTexture::RendererData *> m_kRenderedCubeMapData;

    // Frame and camera.
    bool m_bInFrame = false;
    ui32x m_uiBackground = 0xFF808080u;
    f32x m_fDepthClear = 1.0f;
    ui32x m_uiStencilClear = 0;
    D3DVIEWPORT9 m_kViewport = {0, 0, 1, 1, 0.0f, 1.0f};
    NiPoint3 m_kCamRight, m_kCamUp, m_kCamDir, m_kCamLoc;
    D3DMATRIX m_kView = {};
    D3DMATRIX m_kProjection = {};
    D3DMATRIX m_kInverseView = {};
    D3DMATRIX m_kIdentity = {};
    D3DMATRIX m_kUnitToClip = {};
    f32x m_fNearPlane = 0.1f;
    // Screen textures: their property state and the scratch arrays, kept between frames.
    NiPropertyStatePtr m_spScreenTextureState;
    std::vector<f32x> m_kScreenPositions;
    std::vector<NiColorA> m_kScreenColors;
    std::vector<f32x> m_kScreenTextures;
    std::vector<ui16x> m_kScreenIndices;
    f32x m_fDepthRange = 100.0f;
    NiPoint3 m_kModelRight = NiPoint3(1, 0, 0);
    NiPoint3 m_kModelUp = NiPoint3(0, 1, 0);
    // Batch.
    struct BatchEntry
    {
        NiGeometry *m_pkGeometry;
        NiSkinPartition::Partition *m_pkPartition;
        NiGeometryBufferData *m_pkBuffData;
    };
    std::vector<BatchEntry> m_kBatch;
    NiPointer<NiD3DShaderInterface> m_spBatchShader;
    NiPropertyStatePtr m_spBatchProperties;
    NiDynamicEffectStatePtr m_spBatchEffects;
    // Precache: per shared vertex buffer (null for records with buffers of their own) the
    // records still to write.
    struct PrecacheRecord
    {
        NiGeometryData *m_pkData;
        NiSkinInstance *m_pkSkin;
        NiSkinPartition::Partition *m_pkPartition;
        NiGeometryBufferData *m_pkBuffData;
        ui32x m_uiStream;
    };
    std::map<IDirect3DVertexBuffer9 *, std::vector<PrecacheRecord>> m_kPrecache;
    NiDX9PackingContext *m_pkPrecacheContext = nullptr;
    mutable char m_acDriverInfo[640] = {};
};

typedef NiPointer<NiDX9Renderer> NiDX9RendererPtr;
