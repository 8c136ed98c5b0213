// Shader descriptions: what a shader needs and offers (attributes with defaults and ranges, the
// hardware each implementation requires), told to tools and shader choosers without compiling
// anything. Attribute descriptions also have the binary form the binary shader files store.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"
#include <vector>

class NiBinaryStream;

class NiShaderDescBase : public NiRefObject
{
public:
    NiShaderDescBase() = default;
    ~NiShaderDescBase() override;

    virtual const char *GetName() const { return m_pcName; }
    virtual const char *GetDescription() const { return m_pcDescription; }
    // A null or empty text leaves none.
    virtual void SetName(const char *_pcName);
    virtual void SetDescription(const char *_pcDescription);
    virtual bool SaveBinary(NiBinaryStream &_rkStream) const;
    virtual bool LoadBinary(NiBinaryStream &_rkStream);

    // The binary string: a 32-bit length (0: none), then the characters. Reading a length of 0
    // leaves the target as it is; a length beyond what the stream holds fails before anything
    // is allocated for it.
    static bool SaveString(NiBinaryStream &_rkStream, const char *_pcText);
    static bool LoadString(NiBinaryStream &_rkStream, char *&_rpcText);
    // Replaces an owned string by a copy (null or empty: none).
    static void SetString(char *&_rpcOwned, const char *_pcText);

protected:
    char *m_pcName = nullptr;
    char *m_pcDescription = nullptr;
};

class NiShaderAttributeDesc : public NiShaderDescBase
{
public:
    enum AttributeType : ui32x
    {
        ATTRIB_TYPE_UNDEFINED = 0,
        ATTRIB_TYPE_BOOL = 1,
        ATTRIB_TYPE_STRING = 2,
        ATTRIB_TYPE_UNSIGNEDINT = 3,
        ATTRIB_TYPE_FLOAT = 4,
        ATTRIB_TYPE_POINT2 = 5,
        ATTRIB_TYPE_POINT3 = 6,
        ATTRIB_TYPE_POINT4 = 7,
        ATTRIB_TYPE_MATRIX3 = 8,
        ATTRIB_TYPE_MATRIX4 = 9,
        ATTRIB_TYPE_COLOR = 10,
        ATTRIB_TYPE_TEXTURE = 11,
    };
    enum : ui32x
    {
        ATTRIB_FLAGS_RANGED = 1,
    };

    NiShaderAttributeDesc() = default;
    ~NiShaderAttributeDesc() override;

    ui32x GetType() const { return m_uiType; }
    ui32x GetFlags() const { return m_uiFlags; }
    void SetFlags(ui32x _uiFlags) { m_uiFlags = _uiFlags; }
    bool IsRanged() const { return (m_uiFlags & ATTRIB_FLAGS_RANGED) != 0; }

    virtual void Copy(const NiShaderAttributeDesc &_rkOther);

    // Writers set the type and the value.
    void SetValue_Bool(bool _b);
    void SetValue_String(const char *_pcText);
    void SetValue_UnsignedInt(ui32x _ui);
    void SetValue_Float(f32x _f);
    void SetValue_Point2(const NiPoint2 &_rk);
    void SetValue_Point3(const NiPoint3 &_rk);
    void SetValue_Point4(const f32x *_pfValues);
    void SetValue_Matrix3(const NiMatrix3 &_rk);
    void SetValue_Matrix4(const f32x *_pfValues);
    void SetValue_Colour(const NiColorA &_rk);
    void SetValue_Texture(ui32x _uiSlot, const char *_pcName);

    // False, the output unchanged, when the stored type differs.
    bool GetValue_Bool(bool &_rb) const;
    bool GetValue_String(const char *&_rpcText) const;
    bool GetValue_UnsignedInt(ui32x &_rui) const;
    bool GetValue_Float(f32x &_rf) const;
    bool GetValue_Point2(NiPoint2 &_rk) const;
    bool GetValue_Point3(NiPoint3 &_rk) const;
    bool GetValue_Point4(f32x *_pfValues) const;
    bool GetValue_Matrix3(NiMatrix3 &_rk) const;
    bool GetValue_Matrix4(f32x *_pfValues) const;
    bool GetValue_Colour(NiColorA &_rk) const;
    bool GetValue_Texture(ui32x &_ruiSlot, const char *&_rpcName) const;

    // Bounds; false unless the stored type matches. The ranged flag is the caller's business.
    bool SetRange_UnsignedInt(ui32x _uiLow, ui32x _uiHigh); // types 2 and 3
    bool SetRange_Float(f32x _fLow, f32x _fHigh);
    bool SetRange_Point2(const NiPoint2 &_rkLow, const NiPoint2 &_rkHigh);
    bool SetRange_Point3(const NiPoint3 &_rkLow, const NiPoint3 &_rkHigh);
    bool SetRange_Point4(const f32x *_pfLow, const f32x *_pfHigh);
    bool SetRange_Colour(const NiColorA &_rkLow, const NiColorA &_rkHigh);
    const ui32x *GetLowWords() const { return m_auiLow; }
    const ui32x *GetHighWords() const { return m_auiHigh; }
    // The raw words of a numeric value (a 3x3 matrix fills the first three of each of the
    // first three rows of four).
    const ui32x *GetValueWords() const { return m_auiValue; }

    bool SaveBinary(NiBinaryStream &_rkStream) const override;
    bool LoadBinary(NiBinaryStream &_rkStream) override;

private:
    void FreeValue();
    void SetWords(ui32x _uiType, const void *_pvValue, ui32x _uiWords);
    bool GetWords(ui32x _uiType, void *_pvValue, ui32x _uiWords) const;
    bool SetRangeWords(ui32x _uiType, const void *_pvLow, const void *_pvHigh, ui32x _uiWords);

    ui32x m_uiType = ATTRIB_TYPE_UNDEFINED;
    ui32x m_uiFlags = 0;
    ui32x m_auiValue[16] = {};
    bool m_bValue = false;
    char *m_pcString = nullptr;
    ui32x m_auiLow[16] = {};
    ui32x m_auiHigh[16] = {};
    char *m_pcTextureName = nullptr;
};

typedef NiPointer<NiShaderAttributeDesc> NiShaderAttributeDescPtr;

class NiShaderRequirementDesc : public NiShaderDescBase
{
public:
    NiShaderRequirementDesc() = default;

    bool SaveBinary(NiBinaryStream &_rkStream) const override;
    bool LoadBinary(NiBinaryStream &_rkStream) override;

    ui32x GetMinPixelShaderVersion() const { return m_uiMinPixelShaderVersion; }
    ui32x GetMaxPixelShaderVersion() const { return m_uiMaxPixelShaderVersion; }
    ui32x GetMinVertexShaderVersion() const { return m_uiMinVertexShaderVersion; }
    ui32x GetMaxVertexShaderVersion() const { return m_uiMaxVertexShaderVersion; }
    ui32x GetMinUserVersion() const { return m_uiMinUserVersion; }
    ui32x GetMaxUserVersion() const { return m_uiMaxUserVersion; }
    ui32x GetPlatformFlags() const { return m_uiPlatformFlags; }
    ui32x GetBonesPerPartition() const { return m_uiBonesPerPartition; }
    ui32x GetTenthRequirementWord() const { return m_uiTenthWord; }
    bool GetPlatformBit0() const { return (m_uiPlatformFlags & 1) != 0; }
    bool GetPlatformBit1() const { return (m_uiPlatformFlags & 2) != 0; }
    bool GetPlatformBit2() const { return (m_uiPlatformFlags & 4) != 0; }
    bool GetSoftwareVPFallback() const { return m_bSoftwareVPFallback; }
    bool GetSoftwareVPRequired() const { return m_bSoftwareVPRequired; }

    // Each widens its range to hold the value.
    void AddPixelShaderVersion(ui32x _uiVersion);
    void AddVertexShaderVersion(ui32x _uiVersion);
    void AddUserVersion(ui32x _uiVersion);
    void SetPlatformFlags(ui32x _uiFlags) { m_uiPlatformFlags |= _uiFlags; }
    void ClearPlatformFlags(ui32x _uiFlags) { m_uiPlatformFlags &= ~_uiFlags; }
    void SetPlatformBit0(bool _b) { SetBit(1, _b); }
    void SetPlatformBit1(bool _b) { SetBit(2, _b); }
    void SetPlatformBit2(bool _b) { SetBit(4, _b); }
    void SetBonesPerPartition(ui32x _ui) { m_uiBonesPerPartition = _ui; }
    void SetTenthRequirementWord(ui32x _ui) { m_uiTenthWord = _ui; }
    void SetSoftwareVPFallback(bool _b) { m_bSoftwareVPFallback = _b; }
    void SetSoftwareVPRequired(bool _b) { m_bSoftwareVPRequired = _b; }

private:
    void SetBit(ui32x _uiBit, bool _b) { m_uiPlatformFlags = _b ? (m_uiPlatformFlags | _uiBit) : (m_uiPlatformFlags & ~_uiBit); }

    ui32x m_uiMinPixelShaderVersion = 0xFFFFFFFF;
    ui32x m_uiMaxPixelShaderVersion = 0;
    ui32x m_uiMinVertexShaderVersion = 0xFFFFFFFF;
    ui32x m_uiMaxVertexShaderVersion = 0;
    ui32x m_uiMinUserVersion = 0xFFFFFFFF;
    ui32x m_uiMaxUserVersion = 0;
    ui32x m_uiPlatformFlags = 0;
    ui32x m_uiBonesPerPartition = 0;
    ui32x m_uiTenthWord = 0;
    bool m_bSoftwareVPFallback = false;
    bool m_bSoftwareVPRequired = false;
};

typedef NiPointer<NiShaderRequirementDesc> NiShaderRequirementDescPtr;

class NiShaderDesc : public NiShaderRequirementDesc
{
public:
    NiShaderDesc() = default;

    // Null is ignored; the list keeps insertion order.
    void AddAttribute(NiShaderAttributeDesc *_pkAttribute);
    // The first attribute of exactly that name, or null.
    NiShaderAttributeDesc *GetAttribute(const char *_pcName);
    ui32x GetAttributeCount() const { return ui32x(m_kAttributes.size()); }
    NiShaderAttributeDesc *GetAttributeAt(ui32x _uiIndex) const
    {
        return _uiIndex < m_kAttributes.size() ? m_kAttributes[_uiIndex] : nullptr;
    }

    void SetNumberOfImplementations(ui32x _uiCount) { m_uiImplementations = _uiCount; }
    ui32x GetNumberOfImplementations() const { return m_uiImplementations; }
    // The array grows to hold the index; the description owns what it is given.
    void SetImplementationDesc(ui32x _uiIndex, NiShaderRequirementDesc *_pkDesc);
    NiShaderRequirementDesc *GetImplementationDesc(ui32x _uiIndex) const
    {
        return _uiIndex < m_kImplementations.size() ? m_kImplementations[_uiIndex] : nullptr;
    }

private:
    ui32x m_uiImplementations = 0;
    std::vector<NiShaderRequirementDescPtr> m_kImplementations;
    std::vector<NiShaderAttributeDescPtr> m_kAttributes;
    ui32x m_uiCursor = 0;
};

typedef NiPointer<NiShaderDesc> NiShaderDescPtr;

class NiShaderLibraryDesc : public NiShaderRequirementDesc
{
public:
    NiShaderLibraryDesc() = default;

    // False for null.
    bool AddShaderDesc(NiShaderDesc *_pkDesc);
    ui32x GetShaderDescCount() const { return ui32x(m_kShaders.size()); }
    NiShaderDesc *GetShaderDesc(ui32x _uiIndex) const { return _uiIndex < m_kShaders.size() ? m_kShaders[_uiIndex] : nullptr; }

private:
    std::vector<NiShaderDescPtr> m_kShaders;
};

typedef NiPointer<NiShaderLibraryDesc> NiShaderLibraryDescPtr;
