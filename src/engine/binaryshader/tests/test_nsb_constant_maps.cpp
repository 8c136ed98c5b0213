// Binary shader constant maps and user data: their writers and readers, duplicate keys, and
// the conversion into the renderer's constant maps.
#include "../../dx9renderer/tests/RendererTest.h"
#include "NSBTestFiles.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include <string>

namespace
{
// Keeps reports in the order they arrive, each as the code, an "R" if recoverable, a colon and the
// message: code 1 and recoverable gives "1R:* ERROR: ...". It stands at file level because the
// callback is a plain function and has no object to write to.
std::vector<std::string> s_kReports;
void Record(const char *_pcMessage, ui32x _uiCode, bool _bRecoverable)
{
    s_kReports.push_back(std::to_string(_uiCode) + (_bRecoverable ? "R:" : ":") + _pcMessage);
}

class NSBMaps : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip in the base class ends only its own SetUp, so it has to be checked here before a
        // device is created.
        if (IsSkipped())
            return;
        NiDX9Renderer::CreateParams k = Params();
        k.m_uiDeviceKind = NiDX9Renderer::DEVDESC_HAL_HWVERTEX;
        ASSERT_NE(Create(k), nullptr);
        NiShaderFactory::RegisterErrorCallback(&Record);
        // Each test counts reports from zero, so anything left by an earlier test or by the
        // creation of the device must go.
        s_kReports.clear();
    }
};

// Has static lifetime, so the data is there for as long as a map may need it, whether an entry
// holds a copy or the pointer.
const f32x s_afFour[4] = {1, 2, 3, 4};
} // namespace

TEST(NSBMapForms, MapsAndUserDataRoundTripThroughTheirWriters)
{
    NSBConstantMapPtr spMap = new NSBConstantMap;
    spMap->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    ASSERT_TRUE(spMap->AddEntry("Tint", 0x10000007, 5, 3, 1, "TintVar", 16, 16, s_afFour, false));
    ASSERT_TRUE(spMap->AddEntry("NoData", 0x20000000, 0, 0, 4, nullptr, 0, 0, nullptr, false));
    // One call with two platform flags puts an entry in two lists. The counts after loading are 1,
    // 0 and 1 for lists 1, 2 and 3, which belong to platforms 1, 2 and 4.
    ASSERT_TRUE(spMap->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_1 | NSBConstantMap::PLATFORM_4, "Tint", 0x10000007, 0, 3, 1, nullptr,
                                                16, 16, s_afFour, true));
    NiMemStream kOut;
    ASSERT_TRUE(spMap->SaveBinary(kOut));
    std::vector<ui8x> kBytes = NSBTest_Bytes(kOut);
    NiMemStream kIn(kBytes.data(), ui32x(kBytes.size()));
    NSBConstantMapPtr spBack = new NSBConstantMap;
    ASSERT_TRUE(spBack->LoadBinary(kIn));
    EXPECT_EQ(kIn.GetBytesLeft(), 0u);
    NiMemStream kAgain;
    ASSERT_TRUE(spBack->SaveBinary(kAgain));
    // Saving the loaded map again and comparing bytes catches a field that is lost or altered on
    // the way, even one that is not checked by name below.
    EXPECT_EQ(NSBTest_Bytes(kAgain), kBytes);
    EXPECT_EQ(spBack->GetEntryCount(1), 1u);
    EXPECT_EQ(spBack->GetEntryCount(2), 0u);
    EXPECT_EQ(spBack->GetEntryCount(3), 1u);
    // Platform lists hold a "Tint" too. The extra value 5 and the variable name "TintVar" show
    // that this lookup finds the general entry, as the platform one was added with 0 and null.
    const NSBConstantMapEntry *pk = spBack->GetEntry("Tint");
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->GetExtra(), 5u);
    EXPECT_STREQ(pk->GetVariableName(), "TintVar");
    EXPECT_EQ(std::memcmp(pk->GetData(), s_afFour, 16), 0);
    EXPECT_NE(pk->GetData(), static_cast<const void *>(s_afFour)); // read entries own a copy
    EXPECT_EQ(spBack->GetEntry("NoData")->GetData(), nullptr);

    NSBUserDefinedDataSetPtr spSet = NSBTest_UserData("first", 1.5f);
    NSBUserDefinedDataBlockPtr spBlock = new NSBUserDefinedDataBlock("second");
    spBlock->AddEntry("Name", 0x10000002, 3, 1, "abc", true);
    spSet->AddBlock(spBlock);
    NiMemStream kSetOut;
    ASSERT_TRUE(spSet->SaveBinary(kSetOut));
    std::vector<ui8x> kSetBytes = NSBTest_Bytes(kSetOut);
    NiMemStream kSetIn(kSetBytes.data(), ui32x(kSetBytes.size()));
    NSBUserDefinedDataSetPtr spSetBack = new NSBUserDefinedDataSet;
    ASSERT_TRUE(spSetBack->LoadBinary(kSetIn));
    ASSERT_EQ(spSetBack->GetBlockCount(), 2u);
    NSBUserDefinedDataBlock *pkBlock = spSetBack->GetBlock("second");
    ASSERT_NE(pkBlock, nullptr);
    // User data entries are not tied to a shader register, and 0xFFFFFFFF stands for that.
    EXPECT_EQ(pkBlock->GetEntry("Name")->GetShaderRegister(), 0xFFFFFFFFu);
    EXPECT_EQ(pkBlock->GetEntry("Name")->GetRegisterCount(), 1u);
    NiMemStream kSetAgain;
    ASSERT_TRUE(spSetBack->SaveBinary(kSetAgain));
    EXPECT_EQ(NSBTest_Bytes(kSetAgain), kSetBytes);
    EXPECT_EQ(pkBlock->GetD3DSCM_Vertex(nullptr, nullptr), nullptr);
}

TEST_F(NSBMaps, DuplicateKeysAreRefusedPerList)
{
    NSBConstantMapPtr spMap = new NSBConstantMap;
    spMap->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    EXPECT_TRUE(spMap->AddEntry("Tint", 0x10000007, 0, 3, 1, nullptr, 16, 16, s_afFour, true));
    // The key alone decides: register 4 in place of 3 does not make this a new entry.
    EXPECT_FALSE(spMap->AddEntry("Tint", 0x10000007, 0, 4, 1, nullptr, 16, 16, s_afFour, true));
    ASSERT_EQ(s_kReports.size(), 1u);
    EXPECT_EQ(s_kReports[0], "1R:* ERROR: NSBConstantMap::AddEntry\n    Failed to add entry Tint\n    It already exists!\n");
    // The same key in the platform-2 list is allowed, and both convert.
    EXPECT_TRUE(spMap->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_2, "tint", 0x10000007, 0, 5, 1, nullptr, 16, 16, s_afFour, true));
    // False here means that at least one list refused the entry, not that nothing changed:
    // platform 2 already has the key, but platform 4 takes it. A caller cannot undo or repeat such
    // a call as if it had done nothing.
    EXPECT_FALSE(spMap->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_2 | NSBConstantMap::PLATFORM_4, "tint", 0x10000007, 0, 5, 1,
                                                 nullptr, 16, 16, s_afFour, true));
    EXPECT_EQ(spMap->GetEntryCount(3), 1u); // the platform-4 insert still happened
    // Unlike AddEntry, a refusal in a platform list makes no report.
    EXPECT_EQ(s_kReports.size(), 1u);
    // Conversion joins the general list and the platform-2 list in one map. "Tint" goes in first,
    // then "tint" meets it there.
    NiD3DShaderConstantMapPtr spConverted = spMap->GetD3DSCM_Vertex(m_spRenderer, nullptr);
    ASSERT_NE(spConverted, nullptr);
    // The renderer's keys compare without case: the second is refused there and reported.
    EXPECT_EQ(spConverted->GetEntryCount(), 1u);
    ASSERT_EQ(s_kReports.size(), 2u);
    EXPECT_EQ(s_kReports[1], "1R:* ERROR: NSBConstantMap::GetD3DSCM_Vertex\n    Failed processing of entry tint\n");
}

TEST_F(NSBMaps, ConversionByProgramTypeAndPlatform)
{
    NSBConstantMapPtr spOnly4 = new NSBConstantMap;
    spOnly4->SetProgramType(NSBConstantMap::PROGRAM_VERTEX);
    spOnly4->AddPlatformSpecificEntry(NSBConstantMap::PLATFORM_4, "Tint", 0x10000007, 0, 3, 1, nullptr, 16, 16, s_afFour, true);
    NiD3DShaderConstantMapPtr sp = spOnly4->GetD3DSCM_Vertex(m_spRenderer, nullptr);
    ASSERT_NE(sp, nullptr);
    // The sole entry is for platform 4 and this renderer takes platform 2, so the result is a map
    // without entries, not null.
    EXPECT_EQ(sp->GetEntryCount(), 0u);
    EXPECT_TRUE(sp->IsVertexMap());
    // Asking for the other program type gives null, so a vertex map cannot end up as a pixel map.
    EXPECT_EQ(spOnly4->GetD3DSCM_Pixel(m_spRenderer, nullptr), nullptr);
    EXPECT_EQ(spOnly4->GetD3DSCM_Vertex(nullptr, nullptr), nullptr);
    NSBConstantMapPtr spEmpty = new NSBConstantMap;
    spEmpty->SetProgramType(NSBConstantMap::PROGRAM_PIXEL);
    // A map with no entries at all converts to null, unlike the one above whose entry was merely
    // filtered out. Callers have to handle both results.
    EXPECT_EQ(spEmpty->GetD3DSCM_Pixel(m_spRenderer, nullptr), nullptr);
}

TEST_F(NSBMaps, GlobalAndAttributeEntries)
{
    const f32x afFog[4] = {0.5f, 0.5f, 0.5f, 1};
    ASSERT_TRUE(NiD3DShaderFactory::RegisterGlobalShaderConstant("Taken", 4, 4, afFog));
    // The description supplies the values for the entries below that name an attribute; "Missing"
    // is left out of it on purpose.
    NiShaderDescPtr spDesc = new NiShaderDesc;
    NiShaderAttributeDescPtr spColour = new NiShaderAttributeDesc;
    spColour->SetName("Gloss");
    spColour->SetValue_Colour(NiColorA(0.25f, 0.5f, 0.75f, 1));
    spDesc->AddAttribute(spColour);
    NiShaderAttributeDescPtr spFlag = new NiShaderAttributeDesc;
    spFlag->SetName("Flag");
    spFlag->SetValue_Bool(true);
    spDesc->AddAttribute(spFlag);

    NSBConstantMapPtr spMap = new NSBConstantMap;
    spMap->SetProgramType(NSBConstantMap::PROGRAM_PIXEL);
    // Six entries go in. FogColour, Gloss and Flag convert; Taken, Missing and Bad are refused
    // with one report each, which gives the three entries and three reports checked below. A
    // refused entry does not stop the ones after it.
    spMap->AddEntry("Taken", 0x40000007, 0, 0, 1, nullptr, 16, 16, afFog, true); // registered as a float: refused
    spMap->AddEntry("FogColour", 0x40000007, 0, 1, 1, nullptr, 16, 16, afFog, true);
    // Added with size 4 and the fog values, but the attribute wins: the converted entry has 16
    // bytes, and its third float is the attribute's 0.75, not the 0.5 given here.
    spMap->AddEntry("Gloss", 0x3000000A, 0, 2, 1, nullptr, 4, 4, afFog, true);
    spMap->AddEntry("Flag", 0x30000001, 0, 3, 1, nullptr, 0, 0, nullptr, false);
    spMap->AddEntry("Missing", 0x30000004, 0, 4, 1, nullptr, 0, 0, nullptr, false);
    spMap->AddEntry("Bad", 0x4000000E, 0, 5, 1, nullptr, 4, 4, afFog, true); // type 14: no layout
    {
        // The inner block ends the life of the converted map, so that the check after it can see
        // what happens to the global.
        NiD3DShaderConstantMapPtr sp = spMap->GetD3DSCM_Pixel(m_spRenderer, spDesc);
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sp->GetEntryCount(), 3u);
        EXPECT_EQ(s_kReports.size(), 3u);
        EXPECT_EQ(s_kReports[0], "1R:* ERROR: NSBConstantMap::GetD3DSCM_Pixel\n    Failed processing of entry Taken\n");
        const NiD3DShaderConstantMapEntry *pkGloss = sp->GetEntry("Gloss");
        ASSERT_NE(pkGloss, nullptr);
        EXPECT_EQ(pkGloss->GetDataSize(), 16u); // a colour always carries 16 bytes
        EXPECT_EQ(static_cast<const f32x *>(pkGloss->GetDataSource())[2], 0.75f);
        // The size comes from the attribute's type, one byte for a bool, though the entry was
        // added with size 0.
        EXPECT_EQ(sp->GetEntry("Flag")->GetDataSize(), 1u);
        const NiD3DShaderConstantMapEntry *pkFog = sp->GetEntry("FogColour");
        ASSERT_NE(pkFog, nullptr);
        ASSERT_NE(pkFog->GetGlobal(), nullptr);
        // One hold: the renderer's entry.
        EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("FogColour"), 1u);
    }
    // The map gone, its global goes with its last holder.
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("FogColour"), nullptr);
    // The test registered this global itself and no map took a hold on it, so it has to be
    // released by hand or it would stay in the factory for later tests.
    NiD3DShaderFactory::ReleaseGlobalShaderConstant("Taken");
}
