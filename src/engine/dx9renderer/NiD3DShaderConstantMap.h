// NiD3DShaderConstantMap: the constants one program needs, each evaluated per geometry by its
// kind (literal, engine value, geometry attribute, global, operator) and handed to the program
// before every pass. NiD3DSCM_Vertex knows the full table of engine values, NiD3DSCM_Pixel the
// small one. Also the controller that feeds the time constants.
#pragma once
#include "engine/dx9renderer/NiD3DController.h"
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/main/NiSkinInstance.h"
#include "platform/d3d9/D3D9.h"
#include <vector>

class NiBound;
class NiD3DShaderProgram;
class NiDX9Renderer;
class NiDX9RenderState;
class NiDynamicEffectState;
class NiExtraData;
class NiFloatExtraData;
class NiGeometry;
class NiGeometryBufferData;
class NiPropertyState;
class NiTransform;

class NiD3DShaderConstantMap : public NiRefObject
{
public:
    enum : ui32x
    {
        NISHADERERR_OK = 0,
        NISHADERERR_ENTRYNOTFOUND = 0x80000010,
        NISHADERERR_DUPLICATEENTRYKEY = 0x80000020,
        NISHADERERR_ENTRYNOTADDED = 0x80000030,
        NISHADERERR_UNKNOWN = 0x80000040,
        NISHADERERR_SETCONSTANTFAILED = 0x80000050,
        NISHADERERR_INVALIDINPUT = 1,
    };
    // Marker of "__NDL_SCMData" records made for a shader's own maps (the pass maps have none).
    static constexpr ui32x SHADER_MAP_MARKER = 0x00010000;

    ~NiD3DShaderConstantMap() override;

    virtual ui32x AddEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                           const char *_pcVariableName, ui32x _uiDataSize = 0, ui32x _uiDataStride = 0, const void *_pvData = nullptr,
                           bool _bCopyData = false);
    virtual ui32x AddPredefinedEntry(const char *_pcKey, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount, const char *_pcVariableName);
    virtual ui32x AddAttributeEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                    const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    virtual ui32x AddConstantEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                   const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    virtual ui32x AddGlobalEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                 const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData, bool _bCopyData);
    virtual ui32x AddOperatorEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                   const char *_pcVariableName);
    virtual ui32x RemoveEntry(const char *_pcKey);
    // Keys compare without case.
    virtual NiD3DShaderConstantMapEntry *GetEntry(const char *_pcKey) const;
    virtual NiD3DShaderConstantMapEntry *GetEntryAt(ui32x _uiIndex) const;
    // 0, or 1 when any entry failed (the others are still set). _bShaderMap: the map belongs to
    // the shader, not to a pass (its attribute records carry the marker).
    virtual ui32x SetShaderConstants(NiD3DShaderProgram *_pkProgram, NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                     NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState,
                                     const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld, const NiBound &_rkBound,
                                     ui32x _uiPass, bool _bShaderMap = false);
    virtual i32x GetEntryIndex(const char *_pcKey) const;
    virtual ui32x InsertEntry(NiD3DShaderConstantMapEntry *_pkEntry);

    ui32x GetEntryCount() const { return ui32x(m_kEntries.size()); }
    ui32x GetLastError() const { return m_uiLastError; }
    virtual bool IsVertexMap() const = 0;

    // False without factory or global of that key; else the global's value becomes these bytes.
    static bool SetGlobalShaderConstant(const char *_pcKey, ui32x _uiSize, const void *_pvData);

    // Register values of a value from bytes: by the number of 32-bit words (constant entries),
    // or by the value type (attributes and globals). At most 16 words; 0 for no value.
    static ui32x ConvertBySize(const void *_pvData, ui32x _uiSize, ui32x _uiValueType, ui32x *_puiWords);
    static ui32x ConvertByType(const void *_pvData, ui32x _uiSize, ui32x _uiValueType, ui32x *_puiWords);
    // The bytes an extra data holds (null for a string or an unknown kind).
    static const void *GetExtraDataValue(const NiExtraData *_pkExtra, ui32x &_ruiSize);

protected:
    NiD3DShaderConstantMap();

    virtual ui32x SetupPredefinedEntry(NiD3DShaderConstantMapEntry *_pkEntry) = 0;
    // Evaluates an engine value into register words (count of registers written in _ruiRegisters).
    virtual ui32x EvaluateDefined(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                                  const NiTransform &_rkWorld, ui32x *_puiWords, ui32x &_ruiRegisters) = 0;

    ui32x SetDefinedConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                             const NiTransform &_rkWorld);
    ui32x SetConstantConstant(NiD3DShaderConstantMapEntry *_pkEntry);
    ui32x SetAttributeConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, bool _bShaderMap);
    ui32x SetGlobalConstant(NiD3DShaderConstantMapEntry *_pkEntry);
    ui32x SetOperatorConstant(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                              const NiTransform &_rkWorld);
    ui32x EvaluateAttribute(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, bool _bShaderMap, bool _bCursor,
                            ui32x *_puiWords, ui32x &_ruiRegisters);
    // The bone matrices of the partition being drawn (mappings 33-36), as one array.
    ui32x SetBoneMatrices(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiTransform &_rkWorld);
    // Hands register words to the current program.
    ui32x Send(NiD3DShaderConstantMapEntry *_pkEntry, const ui32x *_puiWords, ui32x _uiRegisters);

    ui32x m_uiFormat = 2;
    std::vector<NiD3DShaderConstantMapEntryPtr> m_kEntries;
    ui32x m_uiFlag = 1;
    NiD3DShaderProgram *m_pkProgram = nullptr;
    // The skin partition being drawn, for the duration of SetShaderConstants.
    const NiSkinPartition::Partition *m_pkPartition = nullptr;
    IDirect3DDevice9 *m_pkDevice = nullptr;
    NiDX9Renderer *m_pkRenderer = nullptr;
    NiDX9RenderState *m_pkRenderState = nullptr;
    ui32x m_uiLastError = 0;
};

typedef NiPointer<NiD3DShaderConstantMap> NiD3DShaderConstantMapPtr;

class NiD3DSCM_Vertex : public NiD3DShaderConstantMap
{
public:
    bool IsVertexMap() const override { return true; }

protected:
    ui32x SetupPredefinedEntry(NiD3DShaderConstantMapEntry *_pkEntry) override;
    ui32x EvaluateDefined(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                          const NiTransform &_rkWorld, ui32x *_puiWords, ui32x &_ruiRegisters) override;
};

class NiD3DSCM_Pixel : public NiD3DShaderConstantMap
{
public:
    bool IsVertexMap() const override { return false; }

protected:
    ui32x SetupPredefinedEntry(NiD3DShaderConstantMapEntry *_pkEntry) override;
    ui32x EvaluateDefined(NiD3DShaderConstantMapEntry *_pkEntry, NiGeometry *_pkGeometry, const NiPropertyState *_pkState,
                          const NiTransform &_rkWorld, ui32x *_puiWords, ui32x &_ruiRegisters) override;
};

// Row-vector 4x4 matrix helpers of the constant maps.
D3DMATRIX NiD3DMatrixMultiply(const D3DMATRIX &_rkA, const D3DMATRIX &_rkB);
D3DMATRIX NiD3DMatrixTranspose(const D3DMATRIX &_rk);
// The identity for a singular matrix.
D3DMATRIX NiD3DMatrixInverse(const D3DMATRIX &_rk);
D3DMATRIX NiD3DMatrixFromTransform(const NiTransform &_rk);
// A skinned geometry's skin-to-world transform: its world transform, the skin data's
// root-parent-to-skin transform and the inverse of the root parent's world transform. False
// without a skin instance with skin data and a root parent.
bool NiD3DSkinToWorld(const NiGeometry *_pkGeometry, const NiTransform &_rkWorld, NiTransform &_rkSkinToWorld);

// Feeds the geometry's "NDL_UpdateTime" with the update time, for the time constants.
class NiD3DTimeSyncController : public NiD3DController
{
    NiDeclareRTTI;

public:
    NiD3DTimeSyncController() = default;
    void Update(f32x _fTime) override;
    void SetTarget(NiObjectNET *_pkTarget) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;
    bool IsStreamable() const override { return false; }
    void LoadBinary(NiStream &) override {}
    void LinkObject(NiStream &) override {}
    void SaveBinary(NiStream &) override {}
    bool RegisterStreamables(NiStream &) override { return false; }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    NiFloatExtraData *GetTimeData() const { return m_pkTime; }

private:
    NiFloatExtraData *m_pkTime = nullptr; // held by the target
};
