// NiD3DPass: one trip of a geometry through the pipeline: its texture stages, an optional
// render-state group and the vertex and pixel programs with their constant maps. Passes are
// reference counted and come from a pool; all of them share the texture-stage limits set from
// the device's capabilities and the renderer, device and render-state cache they draw with.
#pragma once
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/main/NiSkinInstance.h"
#include "platform/d3d9/D3D9.h"
#include <string>
#include <vector>

class NiD3DRenderStateGroup;
class NiD3DTextureStage;
class NiDX9Renderer;
class NiDX9RenderState;
class NiGeometryBufferData;
class NiGeometry;
class NiGeometryData;
class NiDynamicEffectState;
class NiBound;
class NiTransform;
class NiPropertyState;

class NiD3DPass
{
public:
    enum
    {
        FIRST_BLOCK = 8,
    };

    NiD3DPass();
    virtual ~NiD3DPass();
    NiD3DPass(const NiD3DPass &) = delete;
    NiD3DPass &operator=(const NiD3DPass &) = delete;

    // A pixel program's shader is set and its map sets its constants; without one the pixel
    // shader is cleared. Without a vertex program the vertex shader is cleared and the buffer
    // record's declaration, or its vertex format, is set (the record given, else the
    // partition's, else the geometry data's); with one its shader is set, its map sets its
    // constants and every stage takes its own coordinate set. Returns 0.
    virtual ui32x SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                      NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                      const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound,
                                      ui32x _uiPass = 0);
    // The same without a geometry (no constants are set from it).
    ui32x SetupShaderPrograms(NiGeometryData *_pkData, NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData);
    // Vertex processing, the render-state group, then stages 0, 1, ... up to the first empty
    // one; the stages after them are disabled. The last stage's result.
    virtual bool SetupRenderingPass(const NiPropertyState *_pkState);
    // Restores the saved states of the render-state group.
    virtual void PostProcessRenderingPass();

    static NiD3DPass *CreateNewPass();
    void IncRefCount() { m_iRefCount++; }
    void DecRefCount();
    i32x GetRefCount() const { return m_iRefCount; }

    // 1 when the index is not below the maximum stage array size, else 0.
    ui32x SetStage(ui32x _uiIndex, NiD3DTextureStage *_pkStage);
    NiD3DTextureStage *GetStage(ui32x _uiIndex) const { return _uiIndex < m_kStages.size() ? m_kStages[_uiIndex] : nullptr; }
    bool CanAddStages(ui32x _uiStages, ui32x _uiTextures) const;
    ui32x GetNextStageHint() const { return m_uiNextStage; }
    ui32x GetStageCount() const { return m_uiStageCount; }
    ui32x GetTexturedStageCount() const { return m_uiTexturedCount; }
    ui32x GetStageArraySize() const { return ui32x(m_kStages.size()); }

    // The pass owns the group; a previous one is released.
    void SetRenderStateGroup(NiD3DRenderStateGroup *_pkGroup);
    NiD3DRenderStateGroup *GetRenderStateGroup() const { return m_pkRenderStates; }
    void SetSoftwareVertexProcessing(bool _b) { m_bSoftwareVertexProcessing = _b; }
    NiD3DPixelShader *GetPixelShader() const { return m_spPixelShader; }
    void SetPixelShader(NiD3DPixelShader *_pk) { m_spPixelShader = _pk; }
    NiD3DVertexShader *GetVertexShader() const { return m_spVertexShader; }
    void SetVertexShader(NiD3DVertexShader *_pk) { m_spVertexShader = _pk; }
    NiD3DShaderConstantMap *GetPixelConstantMap() const { return m_spPixelMap; }
    void SetPixelConstantMap(NiD3DShaderConstantMap *_pk) { m_spPixelMap = _pk; }
    NiD3DShaderConstantMap *GetVertexConstantMap() const { return m_spVertexMap; }
    void SetVertexConstantMap(NiD3DShaderConstantMap *_pk) { m_spVertexMap = _pk; }
    bool GetSoftwareVertexProcessing() const { return m_bSoftwareVertexProcessing; }
    // How the programs are to be made: file name, entry point, target (null keeps none).
    void SetPixelProgramNames(const char *_pcFile, const char *_pcEntry, const char *_pcTarget)
    {
        SetNames(m_akPixelProgram, _pcFile, _pcEntry, _pcTarget);
    }
    void SetVertexProgramNames(const char *_pcFile, const char *_pcEntry, const char *_pcTarget)
    {
        SetNames(m_akVertexProgram, _pcFile, _pcEntry, _pcTarget);
    }
    const char *GetPixelProgramFileName() const { return m_akPixelProgram[0].c_str(); }
    const char *GetPixelProgramEntryPoint() const { return m_akPixelProgram[1].c_str(); }
    const char *GetPixelProgramTarget() const { return m_akPixelProgram[2].c_str(); }
    const char *GetVertexProgramFileName() const { return m_akVertexProgram[0].c_str(); }
    const char *GetVertexProgramEntryPoint() const { return m_akVertexProgram[1].c_str(); }
    const char *GetVertexProgramTarget() const { return m_akVertexProgram[2].c_str(); }
    bool IsPooled() const { return m_bPooled; }

    static void InitializePools();
    static void ShutdownPools();
    static ui32x GetFreeCount();
    static ui32x GetBlockCount();

    static void SetMaxTextureStages(ui32x _ui) { ms_uiMaxTextureStages = _ui; }
    static void SetMaxTextures(ui32x _ui) { ms_uiMaxTextures = _ui; }
    static void SetMaxStageArraySize(ui32x _ui) { ms_uiMaxStageArraySize = _ui; }
    static ui32x GetMaxTextureStages() { return ms_uiMaxTextureStages; }
    static ui32x GetMaxTextures() { return ms_uiMaxTextures; }
    static ui32x GetMaxStageArraySize() { return ms_uiMaxStageArraySize; }

    // Replaces the renderer, its device (counted) and its render-state cache; null clears them.
    static void SetD3DRenderer(NiDX9Renderer *_pkRenderer);
    static NiDX9Renderer *GetD3DRenderer() { return ms_pkRenderer; }
    static IDirect3DDevice9 *GetD3DDevice() { return ms_pkDevice; }
    static NiDX9RenderState *GetD3DRenderState() { return ms_pkRenderState; }

private:
    void DeleteThis();
    void Clear();
    static void SetNames(std::string *_pkNames, const char *_pcFile, const char *_pcEntry, const char *_pcTarget)
    {
        _pkNames[0] = _pcFile ? _pcFile : "";
        _pkNames[1] = _pcEntry ? _pcEntry : "";
        _pkNames[2] = _pcTarget ? _pcTarget : "";
    }

    ui32x m_uiNextStage = 0;
    ui32x m_uiStageCount = 0;
    ui32x m_uiTexturedCount = 0;
    std::vector<NiD3DTextureStage *> m_kStages;
    NiD3DRenderStateGroup *m_pkRenderStates = nullptr;
    NiD3DShaderConstantMapPtr m_spPixelMap;
    std::string m_akPixelProgram[3]; // file name, entry point, target
    NiD3DPixelShaderPtr m_spPixelShader;
    NiD3DShaderConstantMapPtr m_spVertexMap;
    std::string m_akVertexProgram[3];
    NiD3DVertexShaderPtr m_spVertexShader;
    bool m_bSoftwareVertexProcessing = false;
    bool m_bPooled = false;
    i32x m_iRefCount = 0;

    inline static ui32x ms_uiMaxTextureStages = 8;
    inline static ui32x ms_uiMaxTextures = 8;
    inline static ui32x ms_uiMaxStageArraySize = 8;
    inline static NiDX9Renderer *ms_pkRenderer = nullptr;
    inline static IDirect3DDevice9 *ms_pkDevice = nullptr;
    inline static NiDX9RenderState *ms_pkRenderState = nullptr;
};
