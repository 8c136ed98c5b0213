// Forest description: trees, kits, climates with cumulative proportions, stage lookup and the
// checks the reader asserts while it goes on.
#include "stagebuilder/ForestDesc.h"
#include "basic/Assert.h"
#include "basic/tests/support/CommaLocale.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

namespace
{
ForestDesc Read(const std::string &_szText)
{
    return ForestDesc(_szText.c_str(), _szText.size());
}

// Reports made while reading the text.
ui32x ReportsReading(const std::string &_szText)
{
    fn_vAssertResetSites();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    ForestDesc oDesc = Read(_szText);
    return fn_uiAssertGetReportCount() - uiBefore;
}

const char *const s_szSample = R"(<Forests DefaultKit="Plain">
  <Trees>
    <Tree Name="Oak" UKName="oak" Radius="5.5" Seed1="7" Seed3="9"/>
    <Tree Name="Pine" Radius="3"/>
    <Tree Name="Birch"/>
    <Tree UKName="nameless"/>
    <Other Name="Ignored"/>
  </Trees>
  <Kits>
    <Kit Name="Plain" Density="80">
      <KitCity Name="Lyon"/>
      <KitCity/>
      <KitClimat AltitudeMin="0" AltitudeMax="500">
        <Tree Name="Oak" Proportion="1"/>
        <Tree Name="Birch" Proportion="1"/>
        <Tree Name="Pine" Proportion="2"/>
      </KitClimat>
      <KitClimat AltitudeMin="500" AltitudeMax="2000">
        <Tree Name="Pine"/>
      </KitClimat>
    </Kit>
    <Kit Name="Alps">
      <KitCity Name="Grenoble"/>
      <KitCity Name="Lyon"/>
      <KitClimat><Tree Name="Pine" Proportion="3"/><Tree Name="Oak" Proportion="1"/></KitClimat>
    </Kit>
    <Kit Density="10"/>
  </Kits>
</Forests>)";
} // namespace

TEST(ForestDesc, ReadsTreesKitsAndClimates)
{
    fn_vAssertResetSites();
    ForestDesc oDesc = Read(s_szSample);
    EXPECT_EQ(oDesc.fnGetDefaultKitName(), "Plain");

    // Trees: a nameless one is skipped, a missing radius gives 4.0, seeds keep their order.
    ASSERT_EQ(oDesc.m_TreesDesc.size(), 3u);
    const TreeDesc &roOak = oDesc.m_TreesDesc.at("Oak");
    EXPECT_EQ(roOak.m_szUKName, "oak");
    EXPECT_EQ(roOak.m_dRadius, 5.5);
    EXPECT_EQ(roOak.m_aiSeeds, (std::vector<i32x>{7, 9}));
    EXPECT_EQ(oDesc.m_TreesDesc.at("Birch").m_dRadius, 4.0);
    EXPECT_EQ(oDesc.m_TreesDesc.at("Birch").m_szUKName, "");

    // Kits: density 80 gives 0.8, none gives 0.5; a nameless kit is skipped.
    ASSERT_EQ(oDesc.m_oKits.size(), 2u);
    const ForestKit *poPlain = oDesc.fnGetKit("Plain");
    ASSERT_NE(poPlain, nullptr);
    EXPECT_FLOAT_EQ(poPlain->m_fDensity, 0.8f);
    EXPECT_EQ(oDesc.fnGetKit("Alps")->m_fDensity, 0.5f);
    EXPECT_EQ(oDesc.fnGetKit("plain"), nullptr);
    EXPECT_EQ(poPlain->m_oStageNames, (std::set<std::string>{"Lyon"}));

    // Climates: altitudes in terrain units (500 -> 100), proportions 1, 1, 2 rise to 1.0,
    // a single tree without a proportion gets 1.0, and a tree met again keeps its position.
    ASSERT_EQ(poPlain->m_aoClimates.size(), 2u);
    const ForestClimate &roLow = poPlain->m_aoClimates[0];
    EXPECT_EQ(roLow.m_fAltitudeMin, 0.0f);
    EXPECT_EQ(roLow.m_fAltitudeMax, 100.0f);
    EXPECT_EQ(roLow.m_aiTreeIndices, (std::vector<i32x>{0, 1, 2}));
    EXPECT_EQ(roLow.m_afCumulProportions, (std::vector<f32x>{0.25f, 0.5f, 1.0f}));
    const ForestClimate &roHigh = poPlain->m_aoClimates[1];
    EXPECT_EQ(roHigh.m_fAltitudeMin, 100.0f);
    EXPECT_EQ(roHigh.m_fAltitudeMax, 400.0f);
    EXPECT_EQ(roHigh.m_aiTreeIndices, (std::vector<i32x>{2}));
    EXPECT_EQ(roHigh.m_afCumulProportions, (std::vector<f32x>{1.0f}));
    EXPECT_EQ(poPlain->m_aszTreeNames, (std::vector<std::string>{"Oak", "Birch", "Pine"}));

    // Tree positions are per kit.
    EXPECT_EQ(poPlain->fnGetTreeIndex("Pine"), 2);
    EXPECT_EQ(oDesc.fnGetKit("Alps")->fnGetTreeIndex("Pine"), 0);
    EXPECT_EQ(oDesc.fnGetKit("Alps")->fnGetTreeIndex("Birch"), -1);

    // A stage under two kits resolves to the kit whose name sorts first; unknown: empty.
    EXPECT_EQ(oDesc.fnGetKitNameOfStage("Lyon"), "Alps");
    EXPECT_EQ(oDesc.fnGetKitNameOfStage("Grenoble"), "Alps");
    EXPECT_EQ(oDesc.fnGetKitNameOfStage("Paris"), "");
}

TEST(ForestDesc, ClimateEdgeCasesAndTheirReports)
{
    struct Case
    {
        const char *m_szClimate;
        std::vector<i32x> m_aiIndices;
        std::vector<f32x> m_afProportions;
        ui32x m_uiReports;
    } aoCases[] = {
        // Two trees without proportions keep [0, 0], with the sum's report.
        {R"(<Tree Name="A"/><Tree Name="B"/>)", {0, 1}, {0.0f, 0.0f}, 1},
        // Named twice in one climate: the second is skipped, with a report.
        {R"(<Tree Name="A" Proportion="1"/><Tree Name="A" Proportion="5"/>)", {0}, {1.0f}, 1},
        // A tree missing from the tree list is still used, with a report.
        {R"(<Tree Name="Z" Proportion="2"/><Tree Name="A" Proportion="2"/>)", {0, 1}, {0.5f, 1.0f}, 1},
        // A tree without a name is skipped quietly.
        {R"(<Tree Proportion="4"/><Tree Name="B" Proportion="0"/>)", {0}, {1.0f}, 0},
        // No tree at all: nothing to sum, one report.
        {"", {}, {}, 1},
    };
    for (const Case &roCase : aoCases)
    {
        std::string szText = std::string(R"(<R><Trees><Tree Name="A" Radius="1"/><Tree Name="B" Radius="1"/></Trees>)") +
                             "<Kits><Kit Name=\"K\"><KitClimat>" + roCase.m_szClimate + "</KitClimat></Kit></Kits></R>";
        ForestDesc oDesc = Read(szText);
        const ForestKit *poKit = oDesc.fnGetKit("K");
        ASSERT_NE(poKit, nullptr) << roCase.m_szClimate;
        ASSERT_EQ(poKit->m_aoClimates.size(), 1u);
        EXPECT_EQ(poKit->m_aoClimates[0].m_aiTreeIndices, roCase.m_aiIndices) << roCase.m_szClimate;
        EXPECT_EQ(poKit->m_aoClimates[0].m_afCumulProportions, roCase.m_afProportions) << roCase.m_szClimate;
        EXPECT_EQ(ReportsReading(szText), roCase.m_uiReports) << roCase.m_szClimate;
    }
}

TEST(ForestDesc, ReportsAndReplacements)
{
    // A tree without a radius is reported; an unknown tree index is reported and gives -1.
    EXPECT_EQ(ReportsReading(R"(<R><Trees><Tree Name="A"/></Trees></R>)"), 1u);
    ForestDesc oDesc = Read(R"(<R><Kits><Kit Name="K"><KitClimat><Tree Name="A"/></KitClimat></Kit></Kits></R>)");
    fn_vAssertResetSites();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(oDesc.fnGetKit("K")->fnGetTreeIndex("B"), -1);
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u);

    // Later trees and kits of the same name replace earlier ones; names compare exactly.
    ForestDesc oLater = Read(R"(<R><Trees><Tree Name="A" Radius="1"/><Tree Name="A" Radius="2"/><tree Name="B"/></Trees>
        <Kits><Kit Name="K" Density="10"/><Kit Name="K" Density="20"/></Kits><kits><Kit Name="L"/></kits></R>)");
    EXPECT_EQ(oLater.m_TreesDesc.size(), 1u);
    EXPECT_EQ(oLater.m_TreesDesc.at("A").m_dRadius, 2.0);
    EXPECT_EQ(oLater.m_oKits.size(), 1u);
    EXPECT_FLOAT_EQ(oLater.fnGetKit("K")->m_fDensity, 0.2f);
    EXPECT_EQ(oLater.fnGetDefaultKitName(), "");
}

TEST(ForestDesc, ReadsTheFileUnderTheBasePathInAnyLocale)
{
    namespace fs = std::filesystem;
    fs::path oRoot = fs::temp_directory_path() / ("forest_desc_" + std::to_string(::getpid()));
    fs::create_directories(oRoot / "Blocs" / "Trees");
    {
        FILE *pFile = fopen((oRoot / "Blocs" / "Trees" / "ForestDesc.xml").c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fputs(R"(<R DefaultKit="K"><Trees><Tree Name="A" Radius="2.5"/></Trees></R>)", pFile);
        fclose(pFile);
    }
    NiStaticString oOldBase = fn_GetBasePath();
    fn_SetBasePath((oRoot.string() + "/").c_str());
    {
        TestSupport_CCommaLocale oComma; // "2.5" is still two and a half
        ForestDesc oDesc;
        EXPECT_EQ(oDesc.fnGetDefaultKitName(), "K");
        ASSERT_EQ(oDesc.m_TreesDesc.count("A"), 1u);
        EXPECT_EQ(oDesc.m_TreesDesc.at("A").m_dRadius, 2.5);
    }
    // A missing file or a broken document leaves the description empty.
    fs::remove(oRoot / "Blocs" / "Trees" / "ForestDesc.xml");
    ForestDesc oMissing;
    EXPECT_TRUE(oMissing.m_TreesDesc.empty() && oMissing.m_oKits.empty());
    ForestDesc oBroken = Read("<R><Trees><Tree Name=\"A\"");
    EXPECT_TRUE(oBroken.m_TreesDesc.empty());
    fn_SetBasePath(oOldBase.c_str());
    fs::remove_all(oRoot);
}
