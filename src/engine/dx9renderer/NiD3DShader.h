// NiD3DShader: the pass-based shader of the renderer. Before the first pass it hands the
// property and effect states on and sets its render-state group; each pass then binds its
// states, stages, programs and the shader's and the pass's constants; after the last pass the
// group's saved states come back.
#pragma once
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderDeclaration.h"
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include <vector>

// Keeps a list of passes with a position in it, together with the constant maps, vertex
// declaration and render-state group that the passes share. A draw calls PreProcessPipeline, then
// FirstPass, the setup steps for each pass with NextPass between them, and PostProcessPipeline at
// the end. Ownership comes in three forms: smart pointers for the maps and the declaration,
// hand-counted references for the passes, and sole ownership of the group.
class NiD3DRenderStateGroup;

class NiD3DShader : public NiD3DShaderInterface
{
    NiDeclareRTTI;

public:
    // The name and implementation number are the key under which the destructor looks for the
    // shader in the factory.
    explicit NiD3DShader(const char *_pcName = nullptr, ui32x _uiImplementation = 0);
    ~NiD3DShader() override;

    // Builds the geometry's "__NDL_SCMData" cache of attribute constants.
    bool SetupGeometry(NiGeometry *_pkGeometry) override;
    bool Initialize(NiDX9Renderer *_pkRenderer) override;
    ui32x PreProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound) override;
    ui32x SetupRenderingPass(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                             const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                             const NiBound &_rkBound) override;
    ui32x SetupTransformations(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData,
                               const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                               const NiBound &_rkBound) override;
    ui32x SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData,
                              const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                              const NiBound &_rkBound) override;
    NiGeometryBufferData *PrepareGeometryForRendering(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                                      NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState) override;
    ui32x PostProcessPipeline(NiGeometry *_pkGeometry, const NiSkinInstance *_pkSkin, NiGeometryBufferData *_pkBuffData,
                              const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                              const NiBound &_rkBound) override;
    ui32x FirstPass() override;
    ui32x NextPass() override;
    // The shader keeps its own reference; a caller that stores the pointer for longer needs one
    // too.
    NiD3DShaderDeclaration *GetShaderDecl() const override { return m_spDecl; }
    void SetShaderDecl(NiD3DShaderDeclaration *_pkDecl) override { m_spDecl = _pkDecl; }
    void DestroyRendererData() override;
    void RecreateRendererData() override;
    bool AllPassesHavePixelShaders() const override;
    bool AnyPassHasPixelShader() const override;
    bool AllPassesHaveVertexShaders() const override;
    bool AnyPassHasVertexShader() const override;
    // Empties the pass list.
    virtual void ResetPasses();

    // The shader takes a reference on the pass.
    void AppendPass(NiD3DPass *_pkPass);
    // An index past the end gives null, so a finished pass walk can be queried without a range
    // check.
    NiD3DPass *GetPass(ui32x _uiIndex) const { return _uiIndex < m_kPasses.size() ? m_kPasses[_uiIndex] : nullptr; }
    ui32x GetPassCount() const { return m_uiPassCount; }
    // Equals the pass count once NextPass has returned 0, and is then no valid index.
    ui32x GetCurrentPassIndex() const { return m_uiCurrentPass; }
    // Null until FirstPass finds a pass, and again after ResetPasses.
    NiD3DPass *GetCurrentPass() const { return m_pkCurrentPass; }
    // The shader owns the group; a previous one is released.
    void SetRenderStateGroup(NiD3DRenderStateGroup *_pkGroup);
    // The group stays the shader's; releasing it through this pointer would leave the shader with
    // a dangling one.
    NiD3DRenderStateGroup *GetRenderStateGroup() const { return m_pkRenderStates; }
    // SetupGeometry reads the maps when it builds its cache, so geometries set up earlier need it
    // again after a map changes.
    void SetPixelConstantMap(NiD3DShaderConstantMap *_pk) { m_spPixelMap = _pk; }
    NiD3DShaderConstantMap *GetPixelConstantMap() const { return m_spPixelMap; }
    void SetVertexConstantMap(NiD3DShaderConstantMap *_pk) { m_spVertexMap = _pk; }
    NiD3DShaderConstantMap *GetVertexConstantMap() const { return m_spVertexMap; }
    // Takes effect at the next PreProcessPipeline. While off, the geometry's property states are
    // not passed to the render-state cache.
    void SetApplyProperties(bool _b) { m_bApplyProperties = _b; }
    // While off, the light manager is not given the effects, texturing and vertex color of the
    // geometry.
    void SetApplyLights(bool _b) { m_bApplyLights = _b; }

protected:
    // Derived classes should change the current pass through this method, since assigning
    // m_pkCurrentPass directly would upset the reference counts.
    void SetCurrentPass(NiD3DPass *_pkPass);

    bool m_bApplyProperties = false;
    bool m_bApplyLights = false;
    NiPointer<NiD3DShaderDeclaration> m_spDecl;
    // Owned alone, without a reference count, so one group must not be given to two shaders.
    NiD3DRenderStateGroup *m_pkRenderStates = nullptr;
    NiD3DShaderConstantMapPtr m_spPixelMap;
    NiD3DShaderConstantMapPtr m_spVertexMap;
    ui32x m_uiCurrentPass = 0;
    // Mirrors m_kPasses.size(). NextPass trusts it as the bound for indexing, so code that changes
    // the list must update it.
    ui32x m_uiPassCount = 0;
    // Holds a reference of its own, apart from the list's.
    NiD3DPass *m_pkCurrentPass = nullptr;
    // Plain pointers with one counted reference per slot; no slot is null, because AppendPass
    // turns null away and the loops rely on that.
    std::vector<NiD3DPass *> m_kPasses;
};

typedef NiPointer<NiD3DShader> NiD3DShaderPtr;
