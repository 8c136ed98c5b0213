// The binary shader file: every version's layout read back, the version and presence rules,
// absent strings, and refusal of short and lying files.
#include "NSBTestFiles.h"
#include "engine/main/NiShaderDesc.h"
#include <cstring>

namespace
{
// A minimal file written word by word: one implementation whose requirements presence word is
// given, then an empty rest.
std::vector<ui8x> HandFile(ui32x _uiVersion, ui32x _uiPresence, const char *_pcName)
{
    NiMemStream k;
    NSBWrite::U32(k, NSB_MAGIC);
    NSBWrite::U32(k, _uiVersion);
    NSBWrite::String(k, _pcName);
    NSBWrite::String(k, "");
    NSBWrite::U32(k, 0); // no user data
    NSBWrite::U32(k, 0); // global attributes
    NSBWrite::U32(k, 0); // attributes
    NSBWrite::U32(k, 0); // packing definitions
    NSBWrite::U32(k, 1); // implementations
    NSBWrite::String(k, "Impl");
    NSBWrite::String(k, "");
    NSBWrite::String(k, "");
    NSBWrite::U32(k, 0);
    NSBWrite::U32(k, _uiPresence);
    NSBWrite::U32(k, 0);            // user data
    NSBWrite::String(k, "Packing"); // the field after the requirements
    NSBWrite::U32(k, 0);            // render states
    NSBWrite::U32(k, 0);            // pixel map
    NSBWrite::U32(k, 0);            // vertex map
    NSBWrite::U32(k, 0);            // passes
    NSBWrite::U32(k, 0);            // software vertex processing
    return NSBTest_Bytes(k);
}
} // namespace

// Each version's form: what is present and what takes its default, and that the bytes written
// at a version read back whole and write again identically.
TEST(NSBFile, EveryVersionReadsItsOwnForm)
{
    NSBShaderPtr spSource = NSBTest_FullShader();
    for (ui32x uiVersion = 0x00010001; uiVersion <= 0x00010007; uiVersion++)
    {
        SCOPED_TRACE(uiVersion);
        std::vector<ui8x> kBytes = NSBTest_Save(*spSource, uiVersion);
        NSBShaderPtr sp = NSBTest_Load(kBytes);
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(NSBTest_Save(*sp, uiVersion), kBytes);
        EXPECT_STREQ(sp->GetName(), "Full");
        ASSERT_EQ(sp->GetImplementationCount(), 1u);
        NSBImplementation *pkImplementation = sp->GetImplementation(0);
        NSBPass *pkPass = pkImplementation->m_kPasses.at(0).get();
        const bool bUserData = uiVersion >= 0x00010006;
        EXPECT_EQ(sp->GetUserData() != nullptr, bUserData);
        EXPECT_EQ(pkImplementation->m_spUserData != nullptr, bUserData);
        EXPECT_EQ(pkPass->m_spUserData != nullptr, bUserData);
        EXPECT_EQ(pkImplementation->m_kClassName, uiVersion >= 0x00010005 ? "GameShader" : "");
        EXPECT_EQ(pkImplementation->GetRequirements()->m_bSoftwareVPFallback, uiVersion >= 0x00010007);
        const NSBConstantMap *pkMap = pkImplementation->m_spPixelMap;
        ASSERT_NE(pkMap, nullptr);
        EXPECT_EQ(pkMap->GetEntryCount(2), uiVersion >= 0x00010004 ? 1u : 0u);
        EXPECT_EQ(pkMap->GetEntryCount(1), uiVersion >= 0x00010004 ? 1u : 0u);
        EXPECT_EQ(pkMap->GetEntryCount(3), uiVersion >= 0x00010004 ? 1u : 0u);
        const NSBConstantMapEntry *pkEntry = pkMap->GetEntryAt(0, 0);
        if (uiVersion == 0x00010001)
        {
            EXPECT_EQ(pkEntry->GetVariableName(), nullptr);
            EXPECT_EQ(pkPass->m_kPixelEntry, "");
            EXPECT_EQ(pkPass->m_kPixelTarget, "");
            EXPECT_EQ(pkPass->m_akPixelFiles[0], "water.fx");
            EXPECT_EQ(pkPass->m_akPixelFiles[1], "water.fx");
            EXPECT_EQ(pkPass->m_akVertexFiles[0], "Shaders/skin");
        }
        else
        {
            EXPECT_STREQ(pkEntry->GetVariableName(), "Gloss");
            EXPECT_EQ(pkPass->m_kPixelEntry, "ps");
            EXPECT_EQ(pkPass->m_kPixelTarget, "ps_2_0");
        }
        // The vertex block has its entry point and target in every version.
        EXPECT_EQ(pkPass->m_kVertexEntry, "main");
        EXPECT_EQ(pkPass->m_kVertexTarget, "vs_2_0");
        ASSERT_EQ(pkPass->m_kStages.size(), 1u);
        EXPECT_EQ(pkPass->m_kStages[0]->m_afTransform[12], 0.25f);
        EXPECT_EQ(pkPass->m_kStages[0]->m_spSamplerGroup->GetEntry(0).m_uiValue, 2u);
        EXPECT_NE(sp->GetPackingDef("PosNormal"), nullptr);
        EXPECT_EQ(sp->GetGlobalAttributes().size(), 1u);
        ASSERT_EQ(sp->GetAttributes().size(), 1u);
        EXPECT_STREQ(sp->GetAttributes()[0]->GetName(), "Gloss");
    }
}

TEST(NSBFile, VersionPresenceAndStringRules)
{
    struct Case
    {
        const char *m_pcWhat;
        std::vector<ui8x> m_kBytes;
        bool m_bLoads;
    };
    std::vector<ui8x> kNewer = HandFile(0x00010008, 0, "X");
    std::vector<ui8x> kBadMagic = HandFile(0x00010007, 0, "X");
    kBadMagic[3] = 1;
    const Case akCases[] = {
        {"presence word 1", HandFile(0x00010007, 0, "Named"), true},
        {"a newer version", kNewer, false},
        {"a wrong magic", kBadMagic, false},
        {"the newer version without its name", std::vector<ui8x>(kNewer.begin(), kNewer.begin() + 8), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NSBTest_Load(rk.m_kBytes, rk.m_bLoads);
    }
    // A presence word of 2 means no requirements; the next field follows at once.
    NSBShaderPtr sp = NSBTest_Load(HandFile(0x00010007, 2, ""));
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->GetImplementation(0)->m_spRequirements, nullptr);
    EXPECT_EQ(sp->GetImplementation(0)->m_kPackingDef, "Packing");
    // A zero-length string is an absent string.
    EXPECT_EQ(sp->GetName(), nullptr);
    EXPECT_EQ(sp->GetShaderDesc()->GetName(), nullptr);
}

TEST(NSBFile, AUseTransformWordOtherThanOneReadsAsFalse)
{
    NSBTextureStage kStage;
    kStage.m_bUseTextureTransform = true;
    NiMemStream kOut;
    ASSERT_TRUE(kStage.SaveBinary(kOut));
    std::vector<ui8x> kBytes = NSBTest_Bytes(kOut);
    // Name (absent), stage, selector, two absent groups, then the word.
    ASSERT_EQ(kBytes[20], 1);
    for (ui8x uc : {ui8x(1), ui8x(2), ui8x(0)})
    {
        kBytes[20] = uc;
        NiMemStream kIn(kBytes.data(), ui32x(kBytes.size()));
        NSBReader kReader(kIn, NSB_VERSION);
        NSBTextureStage kBack;
        ASSERT_TRUE(kBack.LoadBinary(kReader));
        EXPECT_EQ(kBack.m_bUseTextureTransform, uc == 1);
    }
}

// Every prefix of a full file is refused: the first short read anywhere refuses the file.
TEST(NSBFile, EveryTruncationIsRefused)
{
    std::vector<ui8x> kBytes = NSBTest_Save(*NSBTest_FullShader());
    for (size_t u = 0; u < kBytes.size(); u++)
    {
        std::vector<ui8x> kPrefix(kBytes.begin(), kBytes.begin() + u);
        NSBShaderPtr sp = new NSBShader;
        NiMemStream kIn(kPrefix.data(), ui32x(kPrefix.size()));
        ASSERT_FALSE(sp->LoadBinary(kIn)) << u;
    }
}

// Counts and lengths are held against the bytes left before anything is made for them.
TEST(NSBFile, CountsAndLengthsBeyondTheFileFailAtOnce)
{
    struct Case
    {
        const char *m_pcWhat;
        std::vector<ui32x> m_kWords;
    };
    const Case akCases[] = {
        {"name length", {NSB_MAGIC, NSB_VERSION, 0xFFFFFFFF}},
        {"user data block count", {NSB_MAGIC, NSB_VERSION, 0, 0, 1, 0xFFFFFFFF}},
        {"global attribute count", {NSB_MAGIC, NSB_VERSION, 0, 0, 0, 0xFFFFFFFF}},
        {"packing definition count", {NSB_MAGIC, NSB_VERSION, 0, 0, 0, 0, 0, 0xFFFFFFFF}},
        {"implementation count", {NSB_MAGIC, NSB_VERSION, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF}},
        {"packing entry count", {NSB_MAGIC, NSB_VERSION, 0, 0, 0, 0, 0, 1, 0, 0, 0xFFFFFFFF}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        std::vector<ui8x> kBytes(rk.m_kWords.size() * 4);
        std::memcpy(kBytes.data(), rk.m_kWords.data(), kBytes.size());
        kBytes.resize(kBytes.size() + 64, 0x41);
        NSBTest_Load(kBytes, false);
    }
    // A constant map whose entry count lies.
    NiMemStream kOut;
    NSBWrite::U32(kOut, NSBConstantMap::PROGRAM_VERTEX);
    NSBWrite::U32(kOut, 0xFFFFFFFF);
    NiMemStream kIn(kOut.GetBuffer(), kOut.GetSize());
    NSBConstantMapPtr spMap = new NSBConstantMap;
    EXPECT_FALSE(spMap->LoadBinary(kIn));
    EXPECT_EQ(spMap->GetEntryCount(), 0u);
}

TEST(NSBFile, RangesWidenOverImplementationsAndFlagSoftwareProcessingFromPasses)
{
    NSBShaderPtr spSource = NSBTest_FullShader();
    auto spSecond = std::make_unique<NSBImplementation>();
    spSecond->m_kName = "Plain"; // no requirements: brings 0
    auto spPass = std::make_unique<NSBPass>();
    spPass->m_bSoftwareVP = true;
    spSecond->m_kPasses.push_back(std::move(spPass));
    spSource->m_kImplementations.push_back(std::move(spSecond));
    NSBShaderPtr sp = NSBTest_Load(NSBTest_Save(*spSource));
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->GetMinVertexShaderVersion(), 0u);
    EXPECT_EQ(sp->GetMaxVertexShaderVersion(), 0xFFFE0200u);
    EXPECT_EQ(sp->GetMaxPixelShaderVersion(), 0xFFFF0200u);
    EXPECT_EQ(sp->GetPlatformFlags(), 2u);
    EXPECT_TRUE(sp->GetImplementation(1)->GetRequirements()->m_bSoftwareVPRequired);

    NiShaderDesc *pkDesc = sp->GetShaderDesc();
    EXPECT_EQ(pkDesc, sp->GetShaderDesc());
    EXPECT_EQ(pkDesc->GetNumberOfImplementations(), 2u);
    EXPECT_EQ(pkDesc->GetBonesPerPartition(), 6u);
    EXPECT_EQ(pkDesc->GetMinVertexShaderVersion(), 0u);
    EXPECT_EQ(pkDesc->GetMaxVertexShaderVersion(), 0xFFFE0200u);
    ASSERT_NE(pkDesc->GetImplementationDesc(1), nullptr);
    EXPECT_STREQ(pkDesc->GetImplementationDesc(1)->GetName(), "Plain");
    EXPECT_TRUE(pkDesc->GetImplementationDesc(1)->GetSoftwareVPRequired());
    ASSERT_NE(pkDesc->GetAttribute("Gloss"), nullptr);
    EXPECT_NE(pkDesc->GetAttribute("Gloss"), static_cast<NiShaderAttributeDesc *>(sp->GetAttributes()[0])); // a copy
}
