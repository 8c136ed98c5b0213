// NSBShader: one binary shader file in memory (its implementations, passes, texture stages,
// state groups, constant maps and packing definitions), the description it gives the shader
// system, the choice of the implementation that suits the running hardware, and the building
// of a ready-to-draw NiBinaryShader from that implementation.
#pragma once
#include "engine/binaryshader/NSBConstantMap.h"
#include "engine/binaryshader/NSBStateGroup.h"
#include "engine/main/NiShaderDesc.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

class NiBinaryShader;
class NiD3DPass;
class NiD3DShaderDeclaration;
class NiD3DTextureStage;
class NiDX9Renderer;

// Describes one vertex layout as a list of entries, from which a renderer declaration is built on
// demand. The definition keeps no declaration of its own: GetShaderDeclaration is const and makes
// a new one at each call.
class NSBPackingDef
{
public:
    struct Entry
    {
        ui32x m_uiStream = 0;
        ui32x m_uiRegister = 0;
        ui32x m_uiParameter = 0xFFFFFFFF;
        ui32x m_uiType = 0x7FFFFFFF;
        ui32x m_uiTesselator = 0;
        ui32x m_uiUsage = 0;
        ui32x m_uiUsageIndex = 0;
    };
    enum : ui32x
    {
        USAGE_FROM_PARAMETER = 14,
        // A bound on the stream number itself, not on how many entries there are: streams 0 to 63
        // pass and 64 is the first one refused.
        MAX_STREAMS = 64,
    };

    bool LoadBinary(NSBReader &_rkReader);
    bool SaveBinary(NiBinaryStream &_rkStream) const;
    // A new declaration of this layout, or null (streams of 64 or more are refused).
    NiD3DShaderDeclaration *GetShaderDeclaration(NiDX9Renderer *_pkRenderer) const;

    std::string m_kName;
    bool m_bFlag = false;
    std::vector<Entry> m_kEntries;
};

// Held through a pointer that may be null in NSBImplementation, so an implementation without
// requirements differs from one whose requirements are all zero.
struct NSBRequirements
{
    ui32x m_uiPSVersion = 0;
    ui32x m_uiVSVersion = 0;
    ui32x m_uiUserVersion = 0;
    ui32x m_uiPlatformFlags = 0;
    bool m_bApplyProperties = false;
    bool m_bApplyLights = false;
    ui32x m_uiBonesPerPartition = 0;
    ui32x m_uiBoneMatrixRegisters = 0;
    ui32x m_uiBoneCalcMethod = 0;
    ui32x m_uiTenthWord = 0;
    bool m_bSoftwareVPFallback = false;
    bool m_bSoftwareVPRequired = false;

    bool LoadBinary(NSBReader &_rkReader);
    // The version is passed down from NSBShader::SaveBinary through implementations and passes.
    // Packing definitions and texture stages take no version, so their saved form can't depend on
    // one.
    bool SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const;
};

class NSBTextureStage
{
public:
    bool LoadBinary(NSBReader &_rkReader);
    bool SaveBinary(NiBinaryStream &_rkStream) const;
    // Copies the stage number, selector, transform and groups into a renderer stage.
    bool SetupTextureStage(NiD3DTextureStage *_pkStage) const;

    std::string m_kName;
    ui32x m_uiStage = 0;
    ui32x m_uiTextureSelector = 0;
    // Each group is owned by this stage alone and stays null until it is loaded or set, so test it
    // before use.
    std::unique_ptr<NSBStateGroup> m_spStageGroup;
    std::unique_ptr<NSBStateGroup> m_spSamplerGroup;
    bool m_bUseTextureTransform = false;
    // Starts as the identity matrix: the ones sit at elements 0, 5, 10 and 15, so a stage that
    // never receives a matrix of its own still holds one that changes nothing.
    f32x m_afTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ui32x m_uiTransformFlags = 0;
    std::string m_kGlobalName;
};

class NSBPass
{
public:
    bool LoadBinary(NSBReader &_rkReader);
    bool SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const;
    bool SetupD3DPass(NiD3DPass *_pkPass, NiDX9Renderer *_pkRenderer, NiShaderDesc *_pkDesc) const;

    std::string m_kName;
    NSBUserDefinedDataSetPtr m_spUserData;
    std::unique_ptr<NSBStateGroup> m_spRenderStates;
    NSBConstantMapPtr m_spPixelMap;
    std::string m_akPixelFiles[3];
    std::string m_kPixelEntry;
    std::string m_kPixelTarget;
    NSBConstantMapPtr m_spVertexMap;
    std::string m_akVertexFiles[3];
    std::string m_kVertexEntry;
    std::string m_kVertexTarget;
    bool m_bSoftwareVP = false;
    // Held by pointer, so a stage keeps its address while the vector grows. The unique pointers
    // also make a pass impossible to copy by accident.
    std::vector<std::unique_ptr<NSBTextureStage>> m_kStages;
};

class NSBImplementation
{
public:
    bool LoadBinary(NSBReader &_rkReader);
    bool SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion) const;
    // Empty requirements are made on first request.
    NSBRequirements *GetRequirements();

    std::string m_kName;
    std::string m_kDescription;
    std::string m_kClassName;
    // Starts at a value that no real position in the implementation list reaches, so an index that
    // was never set can be told from index 0.
    ui32x m_uiIndex = 0xFFFFFFFF;
    std::unique_ptr<NSBRequirements> m_spRequirements;
    NSBUserDefinedDataSetPtr m_spUserData;
    // Kept as text rather than as a pointer. The definitions belong to NSBShader, which keeps them
    // in a map keyed by string and looks them up with GetPackingDef.
    std::string m_kPackingDef;
    std::unique_ptr<NSBStateGroup> m_spRenderStates;
    NSBConstantMapPtr m_spPixelMap;
    NSBConstantMapPtr m_spVertexMap;
    std::vector<std::unique_ptr<NSBPass>> m_kPasses;
    bool m_bSoftwareVP = false;
};

class NSBShader : public NiRefObject
{
public:
    // What the renderer offers at the time of a request.
    struct Hardware
    {
        // The pixel and vertex ranges start empty, with the maximum 0 below the minimum, until
        // real values are filled in. The user range differs: its minimum, maximum and current
        // value all start at 0xFFFE0000, so it already holds that one version.
        ui32x m_uiMaxPS = 0, m_uiMinPS = 0xFFFF0000, m_uiCurrentPS = 0;
        ui32x m_uiMaxVS = 0, m_uiMinVS = 0xFFFE0000, m_uiCurrentVS = 0;
        ui32x m_uiMaxUser = 0xFFFE0000, m_uiMinUser = 0xFFFE0000, m_uiCurrentUser = 0xFFFE0000;
        ui32x m_uiPlatformFlags = 2;
        bool m_bSoftwareVP = false;
    };
    enum : ui32x
    {
        // Shares its type with ordinary implementation indexes and lies at the very top of the
        // range, so it can't clash with a real index.
        IMPLEMENTATION_CHOOSE = 0xFFFFFFFF,
        // The three results rise in order, so they can be compared by size, and INVALID is zero,
        // so a result also works as a plain condition. They share an enum with
        // IMPLEMENTATION_CHOOSE but are not indexes: VALID and implementation 1 are the same
        // number with different meanings.
        INVALID = 0,
        VALID = 1,
        EXACT = 2,
    };
    typedef NiBinaryShader *(*CreateNiBinaryShaderCallback)(const char *_pcClassName);

    NSBShader() = default;
    ~NSBShader() override;

    // A refused file leaves the object half filled: its owner drops it.
    bool LoadFromFile(const char *_pcPath);
    bool LoadBinary(NiBinaryStream &_rkStream);
    // Any version's form; the library never writes shader files, tools and tests do.
    bool SaveBinary(NiBinaryStream &_rkStream, ui32x _uiVersion = NSB_VERSION) const;

    const char *GetName() const { return NSBText(m_kName); }
    const char *GetDescription() const { return NSBText(m_kDescription); }
    // A null name is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    void SetName(const char *_pcName) { m_kName = _pcName ? _pcName : ""; }
    // NSBShaderLib::InsertShader reads the version ranges and platform flags from this description
    // as soon as it has it, so they must be complete on return.
    NiShaderDesc *GetShaderDesc();

    static Hardware GetHardware(NiDX9Renderer *_pkRenderer);
    // Takes the hardware as plain values rather than asking a renderer, so a choice can be worked
    // out for any set of limits, even with no renderer present.
    ui32x IsImplementationValid(NSBImplementation *_pkImplementation, const Hardware &_rkHardware);
    NSBImplementation *GetBestImplementation(NiDX9Renderer *_pkRenderer);
    NSBImplementation *GetBestImplementation(const Hardware &_rkHardware);
    NiBinaryShader *GetD3DShader(NiDX9Renderer *_pkRenderer, ui32x _uiImplementation);

    // The callback is one per process, not one per shader. NSBShaderLibShutdown sets it to null,
    // so it has to be set again after a restart.
    static void SetCreateNiBinaryShaderCallback(CreateNiBinaryShaderCallback _pfnCallback);
    static CreateNiBinaryShaderCallback GetCreateNiBinaryShaderCallback() { return ms_pfnCreate; }
    static NiBinaryShader *DefaultCreateNiBinaryShader(const char *_pcClassName);

    ui32x GetImplementationCount() const { return ui32x(m_kImplementations.size()); }
    NSBImplementation *GetImplementation(ui32x _uiIndex) const
    {
        // An index past the end gives null instead of a bad read. With two implementations, 0 and
        // 1 return objects, while 2 and IMPLEMENTATION_CHOOSE both return null.
        return _uiIndex < m_kImplementations.size() ? m_kImplementations[_uiIndex].get() : nullptr;
    }
    // The result stays owned by this shader's map, so it must not be deleted or kept longer than
    // the shader.
    NSBPackingDef *GetPackingDef(const char *_pcName) const;
    NSBUserDefinedDataSet *GetUserData() const { return m_spUserData; }
    const std::vector<NiShaderAttributeDescPtr> &GetGlobalAttributes() const { return m_kGlobalAttributes; }
    const std::vector<NiShaderAttributeDescPtr> &GetAttributes() const { return m_kAttributes; }
    ui32x GetMinPixelShaderVersion() const { return m_uiMinPS; }
    ui32x GetMaxPixelShaderVersion() const { return m_uiMaxPS; }
    ui32x GetMinVertexShaderVersion() const { return m_uiMinVS; }
    ui32x GetMaxVertexShaderVersion() const { return m_uiMaxVS; }
    ui32x GetMinUserVersion() const { return m_uiMinUser; }
    ui32x GetMaxUserVersion() const { return m_uiMaxUser; }
    ui32x GetPlatformFlags() const { return m_uiPlatformFlags; }

    // Filled by tools and tests that build a shader in code before saving it.
    std::string m_kName;
    std::string m_kDescription;
    NSBUserDefinedDataSetPtr m_spUserData;
    std::vector<NiShaderAttributeDescPtr> m_kGlobalAttributes;
    std::vector<NiShaderAttributeDescPtr> m_kAttributes;
    // Keyed by string, so there is at most one definition under each key, and walking the map goes
    // in key order, not in the order of insertion.
    std::map<std::string, std::unique_ptr<NSBPackingDef>> m_kPackingDefs;
    std::vector<std::unique_ptr<NSBImplementation>> m_kImplementations;

private:
    void WidenRanges(NSBImplementation *_pkImplementation);
    bool RegisterGlobalTextureStageVariables(NSBImplementation *_pkImplementation, bool _bRelease);
    bool SetupNiBinaryShader(NiBinaryShader *_pkShader, NSBImplementation *_pkImplementation, NiDX9Renderer *_pkRenderer);
    const NiShaderAttributeDesc *FindGlobalAttribute(const char *_pcName) const;

    // Each minimum starts at the top and each maximum at zero, so the first version taken in
    // replaces both: with 5, min(0xFFFFFFFF, 5) and max(0, 5) are both 5. While no version has
    // been taken in, the minimum is above the maximum, which marks an empty range.
    ui32x m_uiMinPS = 0xFFFFFFFF, m_uiMaxPS = 0;
    ui32x m_uiMinVS = 0xFFFFFFFF, m_uiMaxVS = 0;
    ui32x m_uiMinUser = 0xFFFFFFFF, m_uiMaxUser = 0;
    ui32x m_uiPlatformFlags = 0;
    // Holding a counted reference keeps the description alive as long as the shader, so
    // GetShaderDesc can hand out a bare pointer.
    NiShaderDescPtr m_spShaderDesc;

    static CreateNiBinaryShaderCallback ms_pfnCreate;
};

typedef NiPointer<NSBShader> NSBShaderPtr;
