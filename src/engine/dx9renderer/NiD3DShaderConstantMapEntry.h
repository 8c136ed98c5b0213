// NiD3DShaderConstantMapEntry: one constant a program needs and where its value comes from
// (a literal, a value the engine computes, an attribute of the geometry, a global, or an
// operator over two other entries), with the register or variable it goes to.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"

class NiD3DGlobalConstant;

class NiD3DShaderConstantMapEntry : public NiRefObject
{
public:
    // Flags: bits 28-31 the kind, bits 0-7 the value type.
    enum : ui32x
    {
        SCME_MAP_CONSTANT = 0x10000000,
        SCME_MAP_DEFINED = 0x20000000,
        SCME_MAP_ATTRIBUTE = 0x30000000,
        SCME_MAP_GLOBAL = 0x40000000,
        SCME_MAP_OPERATOR = 0x50000000,
        SCME_MAP_MASK = 0xF0000000,
        SCME_ATTRIB_TYPE_MASK = 0x000000FF,
        // Value types.
        VT_UNDEFINED = 0,
        VT_BOOL = 1,
        VT_STRING = 2,
        VT_UNSIGNEDINT = 3,
        VT_FLOAT = 4,
        VT_POINT2 = 5,
        VT_POINT3 = 6,
        VT_POINT4 = 7,
        VT_MATRIX3 = 8,
        VT_MATRIX4 = 9,
        VT_COLOR = 10,
        VT_TEXTURE = 11,
    };

    NiD3DShaderConstantMapEntry(const char *_pcKey, ui32x _uiFlags, ui32x _uiExtra, i32x _iRegister, ui32x _uiRegisterCount,
                                const char *_pcVariableName, ui32x _uiDataSize, ui32x _uiDataStride, const void *_pvData,
                                bool _bCopyData);
    ~NiD3DShaderConstantMapEntry() override;

    const char *GetKey() const { return m_pcKey; }
    ui32x GetShaderMapping() const { return m_uiMapping; }
    void SetShaderMapping(ui32x _ui) { m_uiMapping = _ui; }
    ui32x GetFlags() const { return m_uiFlags; }
    void SetFlags(ui32x _ui) { m_uiFlags = _ui; }
    ui32x GetKind() const { return m_uiFlags & SCME_MAP_MASK; }
    ui32x GetValueType() const { return m_uiFlags & SCME_ATTRIB_TYPE_MASK; }
    void SetValueType(ui32x _uiType) { m_uiFlags = (m_uiFlags & ~SCME_ATTRIB_TYPE_MASK) | (_uiType & SCME_ATTRIB_TYPE_MASK); }
    ui32x GetExtra() const { return m_uiExtra; }
    i32x GetShaderRegister() const { return m_iRegister; }
    ui32x GetRegisterCount() const { return m_uiRegisterCount; }
    void SetRegisterCount(ui32x _ui) { m_uiRegisterCount = _ui; }
    const char *GetVariableName() const { return m_pcVariableName; }
    ui32x GetDataSize() const { return m_uiDataSize; }
    ui32x GetDataStride() const { return m_uiDataStride; }
    const void *GetDataSource() const { return m_pvData; }
    // Replaces the value (copied and owned when asked, else only pointed at).
    void SetData(ui32x _uiSize, ui32x _uiStride, const void *_pvData, bool _bCopy);
    bool IsConstant() const { return GetKind() == SCME_MAP_CONSTANT; }
    bool IsDefined() const { return GetKind() == SCME_MAP_DEFINED; }
    bool IsAttribute() const { return GetKind() == SCME_MAP_ATTRIBUTE; }
    bool IsGlobal() const { return GetKind() == SCME_MAP_GLOBAL; }
    bool IsOperator() const { return GetKind() == SCME_MAP_OPERATOR; }

    // A global entry holds the global's record (one reference) and reads its current value.
    NiD3DGlobalConstant *GetGlobal() const { return m_pkGlobal; }
    void SetGlobal(NiD3DGlobalConstant *_pkGlobal);

    // Registers one element of the value type covers: 3 for a 3x4, 4 for a 4x4 matrix.
    static ui32x GetRegistersPerElement(ui32x _uiValueType);

private:
    char *m_pcKey = nullptr;
    ui32x m_uiMapping = 0;
    ui32x m_uiFlags;
    ui32x m_uiExtra;
    i32x m_iRegister;
    ui32x m_uiRegisterCount;
    char *m_pcVariableName = nullptr;
    ui32x m_uiDataSize = 0;
    ui32x m_uiDataStride = 0;
    const void *m_pvData = nullptr;
    bool m_bOwnData = false;
    NiD3DGlobalConstant *m_pkGlobal = nullptr;
};

typedef NiPointer<NiD3DShaderConstantMapEntry> NiD3DShaderConstantMapEntryPtr;
