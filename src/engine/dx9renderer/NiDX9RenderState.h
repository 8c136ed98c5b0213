// NiDX9RenderState: the cache between everything that sets Direct3D state and the device. It
// keeps the value last sent and a saved value for every render, stage and sampler state,
// texture, shader, vertex format and declaration, sends only changes, turns the engine's
// properties into render states, and owns the shader constant manager, the material cache and
// the fog parameters. The Direct3D error names used in the renderer's messages live here too.
#pragma once
#include "engine/dx9renderer/NiD3DShaderConstantManager.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTransform.h"
#include "platform/d3d9/D3D9.h"
#include <set>

class NiDX9RenderState : public NiRefObject
{
public:
    enum
    {
        RENDER_STATES = 256,
        STAGES = 16,
        STAGE_STATES = 33,
        SAMPLER_STATES = 17, // compact numbers; 0..12 are the Direct3D sampler states 1..13
        MAPPED_SAMPLER_STATES = 13,
    };
    // Flags word.
    enum
    {
        CAPS_TABLE_FOG = 0x1,
        CREATED = 0x2,
        HAS_STENCIL = 0x4,
        HAS_DEPTH = 0x8,
        CAPS_WBUFFER = 0x10,
        CAPS_INDEPENDENT_UV = 0x20,
    };

    // What the renderer knows when it makes the cache: the device and its behaviour flags, the
    // capabilities, the buffers of the back buffer and the texture-stage limits of its passes.
    struct CreateParams
    {
        IDirect3DDevice9 *m_pkDevice = nullptr;
        D3DCAPS9 m_kCaps = {};
        DWORD m_dwBehaviourFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        bool m_bCreationFlag = true;
        bool m_bDepth = true;
        bool m_b16BitDepth = false;
        bool m_bStencil = false;
        ui32x m_uiMaxStages = 8;
        ui32x m_uiMaxTextures = 8;
    };
    static NiDX9RenderState *Create(const CreateParams &_rkParams);
    ~NiDX9RenderState() override;

    // ---- properties ----
    virtual void UpdateRenderState(const NiPropertyState *_pkState);
    virtual void SetAlpha(const NiAlphaProperty *_pkAlpha);
    virtual void SetDither(const NiDitherProperty *_pkDither);
    virtual void SetFog(const NiFogProperty *_pkFog);
    virtual void SetMaterial(NiMaterialProperty *_pkMaterial);
    virtual void SetShade(const NiShadeProperty *_pkShade);
    virtual void SetSpecular(const NiSpecularProperty *_pkSpecular);
    virtual void SetStencil(const NiStencilProperty *_pkStencil);
    virtual void SetWireframe(const NiWireframeProperty *_pkWireframe);
    virtual void SetZBuffer(const NiZBufferProperty *_pkZBuffer);
    virtual void DisableAlpha();
    // Bones per vertex; more than 4 only reach vertex programs, so blending is off.
    virtual void SetBoneCount(ui16x _usBones);
    virtual void SetModelTransform(const NiTransform &_rkTransform);
    virtual ui32x GetDepthBias() const;
    virtual void SetDepthBias(ui32x _uiBias);
    virtual void SetUseWBuffer(bool _bOn);
    ui32x GetUseWBuffer() const { return m_uiUseWBuffer; }

    // ---- fog parameters ----
    virtual f32x GetMaxFogValue() const { return m_fMaxFogValue; }
    virtual void SetMaxFogValue(f32x _fValue);
    f32x GetMaxFogFactor() const { return m_fMaxFogFactor; }
    virtual void SetCameraNearAndFar(f32x _fNear, f32x _fFar);
    f32x GetCameraNear() const { return m_fCameraNear; }
    f32x GetCameraFar() const { return m_fCameraFar; }
    f32x GetCameraDepthRange() const { return m_fCameraDepthRange; }
    virtual bool GetLeftRightSwap() const { return m_bLeftRightSwap; }
    virtual void SetLeftRightSwap(bool _bSwap) { m_bLeftRightSwap = _bSwap; }
    virtual void PurgeMaterial(NiMaterialProperty *_pkMaterial);
    NiMaterialProperty *GetLastMaterial() const { return m_pkLastMaterial; }

    // ---- render states ----
    virtual void InitRenderStates();
    virtual void SaveRenderStates();
    virtual void RestoreRenderState(D3DRENDERSTATETYPE _eState);
    virtual void RestoreAllRenderStates();
    virtual void SetRenderState(D3DRENDERSTATETYPE _eState, ui32x _uiValue, bool _bSave = false);
    virtual ui32x GetRenderState(D3DRENDERSTATETYPE _eState) const;
    ui32x GetSavedRenderState(D3DRENDERSTATETYPE _eState) const;

    // ---- shaders, vertex formats and declarations ----
    virtual void InitShaderState();
    virtual void SaveShaderState();
    virtual void RestoreShaderState();
    virtual void SetPixelShader(IDirect3DPixelShader9 *_pkShader, bool _bSave = false);
    virtual IDirect3DPixelShader9 *GetPixelShader() const { return m_apkPixelShader[0]; }
    virtual void RestorePixelShader();
    virtual void ClearPixelShader(IDirect3DPixelShader9 *_pkShader);
    virtual void SetVertexShader(IDirect3DVertexShader9 *_pkShader, bool _bSave = false);
    virtual IDirect3DVertexShader9 *GetVertexShader() const { return m_apkVertexShader[0]; }
    virtual void RestoreVertexShader();
    virtual void ClearVertexShader(IDirect3DVertexShader9 *_pkShader);
    virtual void SetFVF(ui32x _uiFVF, bool _bSave = false);
    virtual ui32x GetFVF() const { return m_bDeclaration ? 0 : m_auiFVF[0]; }
    virtual void RestoreFVF();
    virtual void ClearFVF(ui32x _uiFVF);
    virtual void SetDeclaration(IDirect3DVertexDeclaration9 *_pkDeclaration, bool _bSave = false);
    virtual IDirect3DVertexDeclaration9 *GetDeclaration() const { return m_bDeclaration ? m_apkDeclaration[0] : nullptr; }
    virtual void RestoreDeclaration();
    virtual void ClearDeclaration(IDirect3DVertexDeclaration9 *_pkDeclaration);

    // ---- texture stages and samplers ----
    virtual void InitTextureStageState();
    virtual void SaveTextureStageState();
    virtual void RestoreTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState);
    virtual void RestoreAllTextureStageStates();
    virtual void SetTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState, ui32x _uiValue, bool _bSave = false);
    virtual ui32x GetTextureStageState(ui32x _uiStage, D3DTEXTURESTAGESTATETYPE _eState) const;
    // Compact sampler state numbers: 0..12 stand for the Direct3D sampler states 1..13.
    virtual void SetSamplerState(ui32x _uiSampler, ui32x _uiState, ui32x _uiValue, bool _bSave = false);
    virtual ui32x GetSamplerState(ui32x _uiSampler, ui32x _uiState) const;
    ui32x GetSavedSamplerState(ui32x _uiSampler, ui32x _uiState) const;
    virtual void RestoreSamplerState(ui32x _uiSampler, ui32x _uiState);
    virtual void ClearTextureList();
    virtual void SetTexture(ui32x _uiStage, IDirect3DBaseTexture9 *_pkTexture);
    virtual IDirect3DBaseTexture9 *GetTexture(ui32x _uiStage) const;
    virtual void ClearTexture(IDirect3DBaseTexture9 *_pkTexture);
    void DisableTextureStagesFrom(ui32x _uiFirstStage);

    // ---- vertex processing ----
    virtual void SetSoftwareVertexProcessing(bool _bOn);
    virtual bool GetSoftwareVertexProcessing() const { return m_bSoftwareVertexProcessing; }
    virtual void SetForceNormalizeNormals(bool _b) { m_bForceNormalizeNormals = _b; }
    virtual bool GetForceNormalizeNormals() const { return m_bForceNormalizeNormals; }
    virtual void SetInternalNormalizeNormals(bool _b) { m_bBoneScale = _b; }
    virtual bool GetInternalNormalizeNormals() const { return m_bBoneScale; }

    virtual void InitRenderState();
    virtual void UpdateCapabilityFlags();

    ui32x GetFlags() const { return m_uiFlags; }
    NiD3DShaderConstantManager *GetConstantManager() const { return m_spConstantManager; }
    // Uploads the shader constants changed since the last draw.
    void CommitShaderConstants() { m_spConstantManager->Commit(m_bSoftwareVertexProcessing); }

    // "E_FAIL", "D3DERR_DEVICELOST", ... for a result code, "UNKNOWN!" for any other.
    static const char *GetErrorString(HRESULT _hResult);

protected:
    explicit NiDX9RenderState(const CreateParams &_rkParams);

private:
    struct StateValue
    {
        ui32x m_uiCurrent;
        ui32x m_uiSaved;
    };
    struct MaterialData
    {
        D3DMATERIAL9 m_kMaterial;
        ui32x m_uiRevision;
    };
    static ui32x PackFloat(f32x _f);

    IDirect3DDevice9 *m_pkDevice;
    D3DCAPS9 m_kCaps;
    DWORD m_dwBehaviourFlags;
    ui32x m_uiFlags = 0;
    bool m_b16BitDepth = false;
    ui32x m_uiMaxStages;
    ui32x m_uiMaxTextures;
    ui32x m_uiDefaultZEnable = 0;

    StateValue m_akRenderStates[RENDER_STATES] = {};
    StateValue m_aakStageStates[STAGES][STAGE_STATES] = {};
    StateValue m_aakSamplerStates[STAGES][SAMPLER_STATES] = {};
    IDirect3DBaseTexture9 *m_apkTextures[STAGES] = {};
    // Index 0 current, 1 saved.
    IDirect3DVertexShader9 *m_apkVertexShader[2] = {};
    IDirect3DPixelShader9 *m_apkPixelShader[2] = {};
    ui32x m_auiFVF[2] = {};
    IDirect3DVertexDeclaration9 *m_apkDeclaration[2] = {};
    bool m_bDeclaration = false;
    // Saved shaders and declarations start unknown: restoring one that was never saved sends none.
    bool m_abSavedKnown[3] = {};

    bool m_bSoftwareVertexProcessing = false;
    bool m_bForceNormalizeNormals = false;
    bool m_bBoneScale = false;
    bool m_bLeftRightSwap = false;
    ui32x m_uiUseWBuffer = 0;

    f32x m_fCameraNear = 0.0f;
    f32x m_fCameraFar = 0.0f;
    f32x m_fCameraDepthRange = 0.0f;
    f32x m_fMaxFogValue = 1.0f;
    f32x m_fMaxFogFactor = 0.0f;
    f32x m_afFogColor[3] = {0.0f, 0.0f, 0.0f};
    ui32x m_uiFogColor = 0xFF000000u;

    NiMaterialProperty *m_pkLastMaterial = nullptr;
    bool m_bMaterialPending = false;
    std::set<NiMaterialProperty *> m_kCachedMaterials;

    NiPointer<NiAlphaProperty> m_spDisabledAlpha;
    NiD3DShaderConstantManagerPtr m_spConstantManager;
};

typedef NiPointer<NiDX9RenderState> NiDX9RenderStatePtr;
