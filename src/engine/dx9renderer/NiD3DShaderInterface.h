// NiD3DShaderInterface: the protocol between the renderer's draw path and a shader. For one
// geometry the renderer calls PreProcessPipeline, UpdatePipeline, FirstPass, then per pass
// SetupRenderingPass, SetupTransformations, PrepareGeometryForRendering, SetupShaderPrograms,
// the draw, PostRender and NextPass, and finally PostProcessPipeline. Every step does nothing
// here; shaders fill in the ones they need.
#pragma once
#include "engine/main/NiShader.h"
#include "engine/main/NiSkinInstance.h"
#include "platform/d3d9/D3D9.h"

class NiBound;
class NiDX9Renderer;
class NiDX9RenderState;
class NiD3DShaderDeclaration;
class NiDynamicEffectState;
class NiGeometry;
class NiGeometryBufferData;
class NiPropertyState;
class NiTransform;

class NiD3DShaderInterface : public NiShader
{
    NiDeclareRTTI;

public:
    explicit NiD3DShaderInterface(const char *_pcName = nullptr, ui32x _uiImplementation = 0);
    ~NiD3DShaderInterface() override;

    bool IsInitialized() override { return m_bInitialized; }
    // Takes the renderer's device (counted) and render-state cache; null forgets both.
    virtual bool Initialize(NiDX9Renderer *_pkRenderer);
    // Non-zero: the geometry is not drawn.
    virtual ui32x PreProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                     const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects,
                                     const NiTransform &_rkWorld, const NiBound &_rkBound);
    virtual ui32x UpdatePipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                 const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                                 const NiBound &_rkBound);
    virtual ui32x SetupRenderingPass(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                     const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects,
                                     const NiTransform &_rkWorld, const NiBound &_rkBound);
    virtual ui32x SetupTransformations(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                       NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                       const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound);
    virtual ui32x SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                      NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                      const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound);
    // The renderer data to draw, or null.
    virtual NiGeometryBufferData *PrepareGeometryForRendering(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                                              NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState);
    virtual ui32x PostRender(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound);
    virtual ui32x PostProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                                      const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects,
                                      const NiTransform &_rkWorld, const NiBound &_rkBound);
    // The number of passes (0: nothing to draw); NextPass the passes still to draw.
    virtual ui32x FirstPass();
    virtual ui32x NextPass();
    virtual NiD3DShaderDeclaration *GetShaderDecl() const;
    virtual void SetShaderDecl(NiD3DShaderDeclaration *_pkDecl);
    // Kept in their places of the protocol; no shader of this renderer uses them.
    virtual void ReservedOperation1() {}
    virtual void ReservedOperation2() {}
    // Around a device reset.
    virtual void DestroyRendererData();
    virtual void RecreateRendererData();
    virtual bool AllPassesHavePixelShaders() const;
    virtual bool AnyPassHasPixelShader() const;
    virtual bool AllPassesHaveVertexShaders() const;
    virtual bool AnyPassHasVertexShader() const;
    // A default implementation is also known to the shader factory as implementation -1.
    virtual bool IsDefaultImplementation() const { return m_bDefaultImplementation; }
    virtual void SetDefaultImplementation(bool _b) { m_bDefaultImplementation = _b; }

    NiDX9Renderer *GetD3DRenderer() const { return m_pkD3DRenderer; }
    IDirect3DDevice9 *GetD3DDevice() const { return m_pkD3DDevice; }
    NiDX9RenderState *GetD3DRenderState() const { return m_pkD3DRenderState; }
    // The renderer lets go of the shader: renderer, device and cache are forgotten.
    void ForgetRenderer();

protected:
    void SetInitialized(bool _b) { m_bInitialized = _b; }

    IDirect3DDevice9 *m_pkD3DDevice = nullptr;
    NiDX9Renderer *m_pkD3DRenderer = nullptr;
    NiDX9RenderState *m_pkD3DRenderState = nullptr;
    bool m_bInitialized = false;
    bool m_bDefaultImplementation = false;
};

typedef NiPointer<NiD3DShaderInterface> NiD3DShaderInterfacePtr;
