// NiRenderer: the abstract renderer the engine core talks to (the one current renderer, its
// sorter, its two recursive locks, the operations cameras, geometry and destructors call, and
// the static hooks through which dying objects release their renderer data); NiAccumulator:
// the base of every sorter a camera drives through one frame.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"

class NiAccumulator;
class NiBltSource;
class NiCamera;
class NiFrustum;
class NiGeometry;
class NiGeometryData;
class NiLines;
class NiMaterialProperty;
class NiDynamicEffect;
class NiDynamicEffectState;
class NiPropertyState;
class NiPalette;
class NiParticles;
class NiPixelData;
class NiRenderedCubeMap;
class NiRenderedTexture;
class NiScreenPolygon;
class NiScreenTexture;
class NiSkinInstance;
class NiSkinPartition;
class NiSourceCubeMap;
class NiSourceTexture;
class NiTexture;
class NiTriShape;
class NiTriStrips;

// A rectangle in the renderer's units (unit coordinates for clears and ports, pixels for
// screen shots): left, right, top, bottom.
struct NiRendererRect
{
    f32x m_fLeft;
    f32x m_fRight;
    f32x m_fTop;
    f32x m_fBottom;
};

class NiRenderer : public NiObject
{
    NiDeclareRTTI;

public:
    // The clear mode bits of ClearBuffer.
    enum ClearFlags
    {
        CLEAR_BACKBUFFER = 1,
        CLEAR_STENCIL = 2,
        CLEAR_ZBUFFER = 4,
        CLEAR_ALL = 7,
    };
    // Renderer capability bits the core reads.
    enum CapabilityFlags
    {
        CAPS_HARDWARESKINNING = 0x200,
    };
    // Why a texture shows the fallback image instead of its own.
    enum FallbackCode
    {
        FALLBACK_CUBEFACES_DIFFER = 0x80000002u,
        FALLBACK_NO_CONVERTIBLE_FORMAT = 0x80000004u,
        FALLBACK_NO_IMAGE = 0x80000005u,
        FALLBACK_BAD_SIZE = 0x80000006u,
    };
    static constexpr ui32x FallbackCodeFor(ui32x _uiN) { return 0x80000000u | _uiN; }

    // Becomes the current renderer.
    NiRenderer();
    // Clears the current renderer when it is this one.
    ~NiRenderer() override;

    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    virtual const char *GetDriverInfo() const = 0;
    virtual ui32x GetFlags() const = 0;
    virtual bool DisplayFrame() = 0;
    // A null rectangle clears the whole target.
    virtual void ClearBuffer(const NiRendererRect *_pkRect, ui32x _uiMode) = 0;
    virtual ui32x GetBackBufferWidth() const = 0;
    virtual ui32x GetBackBufferHeight() const = 0;
    virtual f32x GetScaleFactor() const;
    virtual NiPixelData *TakeScreenShot(const NiRendererRect *_pkRect) = 0;
    virtual void CopyBltSource(NiBltSource *_pkSource, const NiRendererRect *_pkRect, ui32x _uiX, ui32x _uiY) = 0;
    virtual bool PurgeAllTextures() = 0;
    virtual bool PurgeTexture(NiTexture *_pkTexture) = 0;
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void SetCameraData(const NiPoint3 &_rkWorldLoc, const NiPoint3 &_rkWorldDir, const NiPoint3 &_rkWorldUp, const NiPoint3 &_rkWorldRight,
                               const NiFrustum &_rkFrustum, const NiRendererRect &_rkPort) = 0;
    virtual void RenderShape(NiTriShape *_pkShape) = 0;
    virtual void RenderTristrips(NiTriStrips *_pkStrips) = 0;
    virtual void RenderPoints(NiParticles *_pkParticles) = 0;
    virtual void RenderLines(NiLines *_pkLines) = 0;
    virtual void RenderScreenPolygon(NiScreenPolygon *_pkPolygon) = 0;
    virtual void RenderScreenTexture(NiScreenTexture *_pkScreenTexture) = 0;
    virtual void PurgeGeometryData(NiGeometryData *_pkData) = 0;
    virtual void PurgeMaterial(NiMaterialProperty *_pkMaterial) = 0;
    virtual void PurgeEffect(NiDynamicEffect *_pkEffect) = 0;
    virtual void PurgeScreenTextureRendererData(NiScreenTexture *_pkScreenTexture) = 0;
    virtual void PurgeSkinPartitionRendererData(NiSkinPartition *_pkPartition) = 0;
    virtual void PurgeSkinInstance(NiSkinInstance *_pkSkinInstance) = 0;
    virtual void PurgeScreenPolygonRendererData(NiScreenPolygon *_pkPolygon) = 0;
    virtual bool CreateSourceTextureRendererData(NiSourceTexture *_pkTexture) = 0;
    virtual bool CreateRenderedTextureRendererData(NiRenderedTexture *_pkTexture) = 0;
    virtual bool CreateRenderedCubeMapRendererData(NiRenderedCubeMap *_pkTexture) = 0;
    virtual bool CreateSourceCubeMapRendererData(NiSourceCubeMap *_pkTexture) = 0;
    // A new palette, or one loaded from a file; the base does nothing.
    virtual void CreatePaletteRendererData(NiPalette *_pkPalette);
    virtual bool CreateBltSourceRendererData(NiBltSource *_pkSource) = 0;

    static NiRenderer *GetRenderer();

    void SetSorter(NiAccumulator *_pkSorter);
    NiAccumulator *GetSorter() const;

    // fx = x / width, fy = 1 - y / height (pixels counted down from the top, fy up from the
    // bottom); false when the back buffer has no width or height.
    bool WindowToBufferPoint(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) const;

    // Release hooks: each hands the object to the current renderer's purge, or does nothing
    // when no renderer exists.
    static void RemoveGeometryData(NiGeometryData *_pkData);
    static void RemoveMaterial(NiMaterialProperty *_pkMaterial);
    static void RemoveEffect(NiDynamicEffect *_pkEffect);
    static void RemoveScreenTextureRendererData(NiScreenTexture *_pkScreenTexture);
    static void RemoveSkinPartitionRendererData(NiSkinPartition *_pkPartition);
    static void RemoveSkinInstance(NiSkinInstance *_pkSkinInstance);
    static void RemoveScreenPolygonRendererData(NiScreenPolygon *_pkPolygon);

    // The precache lock and the renderer-data lock the derived renderer takes around its
    // bookkeeping, which the background loader reaches through texture and geometry creation.
    NiCriticalSection &GetPrecacheLock() { return *m_pkPrecacheLock; }
    NiCriticalSection &GetRendererDataLock() { return *m_pkRendererDataLock; }

    // The states the next draw uses (screen polygons set them before they draw).
    void SetCurrentPropertyState(NiPropertyState *_pkState) { m_pkCurrentProperties = _pkState; }
    NiPropertyState *GetCurrentPropertyState() const { return m_pkCurrentProperties; }
    void SetCurrentEffectState(NiDynamicEffectState *_pkState) { m_pkCurrentEffects = _pkState; }
    NiDynamicEffectState *GetCurrentEffectState() const { return m_pkCurrentEffects; }

    NiGeometryData *GetCurrentGeometryData() const { return m_pkCurrentData; }
    NiSkinInstance *GetCurrentSkinInstance() const { return m_pkCurrentSkin; }
    bool GetInBatch() const { return m_bBatchRendering; }

protected:
    NiPointer<NiAccumulator> m_spSorter;
    NiGeometryData *m_pkCurrentData;
    NiSkinInstance *m_pkCurrentSkin;
    NiPropertyState *m_pkCurrentProperties = nullptr;
    NiDynamicEffectState *m_pkCurrentEffects = nullptr;
    NiCriticalSection *m_pkPrecacheLock;
    NiCriticalSection *m_pkRendererDataLock;
    bool m_bBatchRendering;

private:
    static NiRenderer *ms_pkRenderer;
};

typedef NiPointer<NiRenderer> NiRendererPtr;

class NiAccumulator : public NiObject
{
    NiDeclareRTTI;

public:
    NiAccumulator();

    // Starts a frame: false, keeping the stored camera, when one is in progress already.
    virtual bool BeginAccumulation(const NiCamera *_pkCamera);
    // Forgets the camera; derived sorters draw what they collected first.
    virtual void EndAccumulation();
    // True: the sorter keeps the geometry and draws it at the end; false: the caller draws it now.
    virtual bool CollectObject(NiGeometry *_pkGeometry) = 0;

    const NiCamera *GetCamera() const { return m_pkCamera; }

protected:
    const NiCamera *m_pkCamera;
};

typedef NiPointer<NiAccumulator> NiAccumulatorPtr;
