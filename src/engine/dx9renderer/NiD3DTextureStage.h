// NiD3DTextureStage: one Direct3D texture stage of a pass: the texture it binds (its own or one
// picked from the drawn geometry's texturing property), the coordinate set, the stage and
// sampler states of its group and an optional coordinate transform. Stages are reference
// counted and come from a pool that grows in doubling blocks.
#pragma once
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/main/NiTexture.h"
#include "platform/d3d9/D3D9.h"

class NiD3DGlobalConstant;
class NiPropertyState;

class NiD3DTextureStage
{
public:
    // Texture selectors.
    enum : ui32x
    {
        SELECT_OWN = 0,
        SELECT_KIND_MASK = 0x0F000000,
        SELECT_SHADER_MAP = 0x01000000,
        SELECT_EXTRA_TEXTURE = 0x02000000,
        SELECT_MAP_MASK = 0x00F00000,
        SELECT_BASE_MAP = 0x00200000, // 0x300000..0x700000: maps 1..5
        SELECT_INDEX_MASK = 0x0000FFFF,
        SELECT_TEXCOORD_FLAG = 0x10000000,
    };
    // Texture transform flags.
    enum : ui32x
    {
        TRANSFORM_KIND_MASK = 0xF0000000,
        TRANSFORM_GLOBAL = 0x10000000,
        TRANSFORM_OWN = 0x20000000,
        TRANSFORM_MODE_MASK = 0x0FFFFFFF,
    };
    enum
    {
        FIRST_BLOCK = 8,
    };

    NiD3DTextureStage();
    ~NiD3DTextureStage();
    NiD3DTextureStage(const NiD3DTextureStage &) = delete;
    NiD3DTextureStage &operator=(const NiD3DTextureStage &) = delete;

    void IncRefCount() { m_iRefCount++; }
    // At zero the stage goes back to the pool (or is deleted when it is not pooled).
    void DecRefCount();
    i32x GetRefCount() const { return m_iRefCount; }

    ui32x GetStage() const { return m_uiStage; }
    void SetStage(ui32x _uiStage) { m_uiStage = _uiStage; }
    NiTexture *GetTexture() const { return m_spTexture; }
    void SetTexture(NiTexture *_pkTexture) { m_spTexture = _pkTexture; }
    ui32x GetTextureSelector() const { return m_uiSelector; }
    void SetTextureSelector(ui32x _uiSelector) { m_uiSelector = _uiSelector; }
    ui32x GetTexCoordIndex() const { return m_uiTexCoordIndex; }
    void SetTexCoordIndex(ui32x _uiIndex, bool _bSave = false)
    {
        m_uiTexCoordIndex = _uiIndex;
        m_bSaveTexCoord = _bSave;
    }
    NiD3DTextureStageGroup *GetGroup() const { return m_pkGroup; }
    // Whether the stage binds a texture of its own or picks one (what a pass counts).
    bool HasTexture() const { return m_spTexture != nullptr || m_uiSelector != SELECT_OWN; }

    // Non-zero flags mark the transform as used. With kind 0x1 and a name the stage holds the
    // global shader constant of that name and takes its current value at each set-up.
    void SetTextureTransformFlags(ui32x _uiFlags, const char *_pcGlobalName = nullptr);
    NiD3DGlobalConstant *GetGlobalConstant() const { return m_pkGlobal; }
    ui32x GetTextureTransformFlags() const { return m_uiTransformFlags; }
    bool GetUseTransform() const { return m_bUseTransform; }
    void SetTextureTransform(const D3DMATRIX &_rkMatrix) { m_kTransform = _rkMatrix; }
    const D3DMATRIX &GetTextureTransform() const { return m_kTransform; }

    void SetClampMode(ui32x _uiClampMode);
    void SetFilterMode(ui32x _uiFilterMode);
    // Applies the group's states, then the texture, its coordinates and its transform.
    bool ConfigureStage(const NiPropertyState *_pkState);
    // The texture the selector picks from the texturing property (own texture for selector 0),
    // and the coordinate index to use (unchanged when the selector does not set one).
    NiTexture *SelectTexture(const NiPropertyState *_pkState, ui32x &_ruiTexCoordIndex, bool &_rbSetIndex) const;
    // The matrix for a generation mode from the camera's rows and location and the stage
    // matrix; false for modes other than 1..6.
    static bool ComputeGenerationMatrix(ui32x _uiMode, const D3DMATRIX &_rkCameraToWorld, const D3DMATRIX &_rkStage, D3DMATRIX &_rkResult);

    static NiD3DTextureStage *CreateNewStage();
    static void DestroyPool();
    static ui32x GetFreeCount();
    static ui32x GetBlockCount();

private:
    void DeleteThis();
    void ApplyTexture(const NiPropertyState *_pkState);

    ui32x m_uiStage = 0;
    NiTexturePtr m_spTexture;
    ui32x m_uiSelector = SELECT_OWN;
    NiD3DTextureStageGroup *m_pkGroup = nullptr;
    ui32x m_uiTexCoordIndex = 0;
    bool m_bSaveTexCoord = false;
    ui32x m_uiTransformFlags = 0;
    D3DMATRIX m_kTransform = {};
    NiD3DGlobalConstant *m_pkGlobal = nullptr;
    bool m_bUseTransform = false;
    i32x m_iRefCount = 0;
    bool m_bPooled = false;
};
