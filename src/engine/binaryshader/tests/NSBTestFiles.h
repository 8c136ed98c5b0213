// Binary shader fixtures built in code: a shader with every optional part, written at any file
// version through the records' writers, and small helpers to read it back.
#pragma once
#include "engine/binaryshader/NSBShader.h"
#include "engine/main/NiMemStream.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Builds shaders in memory, turns them into bytes and reads them back, so that tests need no
// shader file on disk. The small builders for user data, state groups and passes feed
// NSBTest_FullShader, whose result can go through NSBTest_Save and then NSBTest_Load. Save and
// load check their own outcome with EXPECT macros, which record a failure but let the test run on,
// so a caller of NSBTest_Load still has to test the pointer for null. NSBTest_Bytes copies the
// stream's buffer, so the bytes outlive the stream.
inline std::vector<ui8x> NSBTest_Bytes(const NiMemStream &_rk)
{
    return std::vector<ui8x>(_rk.GetBuffer(), _rk.GetBuffer() + _rk.GetSize());
}

// One block with a single four-byte entry, "Value". The full shader passes 1, 2 and 3 for shader,
// implementation and pass, so a set that ends up at the wrong level shows by its number.
inline NSBUserDefinedDataSetPtr NSBTest_UserData(const char *_pcBlock, f32x _fValue)
{
    NSBUserDefinedDataSetPtr spSet = new NSBUserDefinedDataSet;
    NSBUserDefinedDataBlockPtr spBlock = new NSBUserDefinedDataBlock(_pcBlock);
    spBlock->AddEntry("Value", 0x10000004, 4, 4, &_fValue, true);
    spSet->AddBlock(spBlock);
    return spSet;
}

inline std::unique_ptr<NSBStateGroup> NSBTest_Group(std::initializer_list<NSBStateGroup::Entry> _kEntries)
{
    auto sp = std::make_unique<NSBStateGroup>();
    // An empty attribute name becomes null, which marks an entry with a fixed value; {2, 7, 0,
    // "Write"} passes the name on instead.
    for (const NSBStateGroup::Entry &rk : _kEntries)
        sp->AddEntry(rk.m_uiFlags, rk.m_uiState, rk.m_uiValue, rk.m_kAttribute.empty() ? nullptr : rk.m_kAttribute.c_str());
    return sp;
}

// A pass with programs (empty names: none), a constant map each and one texture stage.
inline std::unique_ptr<NSBPass> NSBTest_Pass(const char *_pcName, const char *_pcVertexFile = "", const char *_pcVertexEntry = "",
                                            const char *_pcPixelFile = "", const char *_pcPixelEntry = "")
{
    auto sp = std::make_unique<NSBPass>();
    sp->m_kName = _pcName;
    sp->m_spUserData = NSBTest_UserData("pass", 3.0f);
    sp->m_spRenderStates = NSBTest_Group({{1, 2, 1, ""}, {0, 5, 4, ""}});
    // All file slots get the same name, so the result does not depend on which slot a build reads.
    for (std::string &rk : sp->m_akPixelFiles)
        rk = _pcPixelFile;
    sp->m_kPixelEntry = _pcPixelEntry;
    // The target follows the file name: "water.fx" gives ps_2_0, an empty name gives an empty
    // target. The names may be empty but not null, since they are dereferenced here and assigned
    // to std::string.
    sp->m_kPixelTarget = *_pcPixelFile ? "ps_2_0" : "";
    for (std::string &rk : sp->m_akVertexFiles)
        rk = _pcVertexFile;
    sp->m_kVertexEntry = _pcVertexEntry;
    sp->m_kVertexTarget = *_pcVertexFile ? "vs_2_0" : "";
    sp->m_spVertexMap = new NSBConstantMap;
    sp->m_spVertexMap->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    sp->m_spVertexMap->AddEntry("WorldViewProj", 0x20000000, 0, 0, 4, "WorldViewProj", 0, 0, nullptr, false);
    auto spStage = std::make_unique<NSBTextureStage>();
    spStage->m_kName = "Base";
    spStage->m_uiTextureSelector = 0x00200000;
    // These are the file's own numbers, not Direct3D's: the full build test reads state 0 with
    // value 3 back as D3DTSS_COLOROP with value 4. Sampler state 4 with value 2 comes back as it
    // is.
    spStage->m_spStageGroup = NSBTest_Group({{0, 0, 3, ""}, {0, 2, 5, ""}});
    spStage->m_spSamplerGroup = NSBTest_Group({{0, 4, 2, ""}});
    // Element 12 is row 3, column 0 of the 4x4 matrix (3 * 4 + 0), which the build test reads as
    // m[3][0].
    spStage->m_afTransform[12] = 0.25f;
    sp->m_kStages.push_back(std::move(spStage));
    return sp;
}

// A shader with every optional part present.
inline NSBShaderPtr NSBTest_FullShader(const char *_pcName = "Full")
{
    NSBShaderPtr sp = new NSBShader;
    sp->m_kName = _pcName;
    sp->m_kDescription = "every part";
    sp->m_spUserData = NSBTest_UserData("shader", 1.0f);
    NiShaderAttributeDescPtr spGlobal = new NiShaderAttributeDesc;
    spGlobal->SetName("WaterTransform");
    const f32x afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    spGlobal->SetValue_Matrix4(afMatrix);
    sp->m_kGlobalAttributes.push_back(spGlobal);
    NiShaderAttributeDescPtr spGloss = new NiShaderAttributeDesc;
    spGloss->SetName("Gloss");
    spGloss->SetValue_Colour(NiColorA(0.25f, 0.5f, 0.75f, 1.0f));
    sp->m_kAttributes.push_back(spGloss);
    auto spDef = std::make_unique<NSBPackingDef>();
    spDef->m_kName = "PosNormal";
    spDef->m_kEntries.push_back({0, 0, 0, 2, 0, 14, 0});
    spDef->m_kEntries.push_back({0, 3, 3, 2, 0, 14, 0});
    // The map key, the definition's m_kName and the implementation's m_kPackingDef below hold the
    // same string; change them together.
    sp->m_kPackingDefs["PosNormal"] = std::move(spDef);
    auto spImplementation = std::make_unique<NSBImplementation>();
    spImplementation->m_kName = "Main";
    spImplementation->m_kDescription = "the one";
    spImplementation->m_kClassName = "GameShader";
    spImplementation->m_uiIndex = 0;
    spImplementation->m_spRequirements = std::make_unique<NSBRequirements>();
    spImplementation->m_spRequirements->m_uiVSVersion = 0xFFFE0200;
    spImplementation->m_spRequirements->m_uiPSVersion = 0xFFFF0200;
    spImplementation->m_spRequirements->m_uiPlatformFlags = 2;
    spImplementation->m_spRequirements->m_bApplyProperties = true;
    spImplementation->m_spRequirements->m_uiBonesPerPartition = 6;
    spImplementation->m_spRequirements->m_uiBoneMatrixRegisters = 3;
    spImplementation->m_spRequirements->m_bSoftwareVPFallback = true;
    spImplementation->m_spUserData = NSBTest_UserData("implementation", 2.0f);
    spImplementation->m_kPackingDef = "PosNormal";
    // State 77 with value 0 is read back after a build as D3DRS_CULLMODE with D3DCULL_NONE. The
    // second entry is bound to the attribute "Write" and stays out of the built group.
    spImplementation->m_spRenderStates = NSBTest_Group({{1, 77, 0, ""}, {2, 7, 0, "Write"}});
    spImplementation->m_spPixelMap = new NSBConstantMap;
    spImplementation->m_spPixelMap->SetProgramType(NSBConstantMap::PROGRAM_PIXEL);
    spImplementation->m_spPixelMap->AddEntry("Gloss", 0x3000000A, 0, 0, 1, "Gloss", 0, 0, nullptr, false);
    const f32x afTint[4] = {1, 0, 0, 1};
    // Of the two platform calls this one reaches the built pixel map, which then holds Gloss and
    // Tint; "Other" goes to the lists of platforms 1 and 4 and is left out.
    spImplementation->m_spPixelMap->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_2, "Tint", 0x10000007, 0, 1, 1, "Tint", 16, 16, afTint,
                                                             true);
    spImplementation->m_spPixelMap->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_1 | NSBConstantMap::PLATFORM_4, "Other", 0x10000007, 0,
                                                             2, 1, "Other", 16, 16, afTint, true);
    spImplementation->m_kPasses.push_back(NSBTest_Pass("P0", "Shaders/skin", "main", "water.fx", "ps"));
    spImplementation->m_bSoftwareVP = false;
    sp->m_kImplementations.push_back(std::move(spImplementation));
    return sp;
}

inline std::vector<ui8x> NSBTest_Save(const NSBShader &_rk, ui32x _uiVersion = NSB_VERSION)
{
    NiMemStream kOut;
    EXPECT_TRUE(_rk.SaveBinary(kOut, _uiVersion));
    return NSBTest_Bytes(kOut);
}

inline NSBShaderPtr NSBTest_Load(const std::vector<ui8x> &_rkBytes, bool _bExpect = true)
{
    NSBShaderPtr sp = new NSBShader;
    NiMemStream kIn(_rkBytes.data(), ui32x(_rkBytes.size()));
    bool bLoaded = sp->LoadBinary(kIn);
    EXPECT_EQ(bLoaded, _bExpect);
    if (bLoaded)
    {
        // Bytes left over after a successful load would mean that reader and writer disagree on
        // the layout.
        EXPECT_EQ(kIn.GetBytesLeft(), 0u);
    }
    return bLoaded ? sp : nullptr;
}
