// Stage builder switches read from "Blocs\config\StageBuilder.xml", the base path and the
// cache signature formed from the "generate" row.
#include "stagebuilder/StageBuilderConfig.h"
#include "basic/Assert.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Keeps the process-wide stage builder state apart between tests: the base path points at a
// temporary folder while a test runs, and the old path and cleared switches are put back
// afterwards. A test either writes an XML file below that folder and lets
// fn_vReadStageBuilderConfig find it through the base path, or hands the text straight to
// fn_vReadStageBuilderConfigText. It then reads back the switches by index or the signature formed
// from them. Parsed values stay in force until the next read, so a test that needs known starting
// values must parse them first.
class StageBuilderConfig : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied into a std::string because fn_GetBasePath returns a temporary, and read before
        // the next call replaces the path.
        m_oOldBase = fn_GetBasePath().c_str();
        fn_SetBasePath(m_oFolder.m_fn_roGet().c_str());
    }
    void TearDown() override
    {
        // The saved path is empty or already ends with a backslash, and setting either gives it
        // back unchanged, so the round trip adds nothing.
        fn_SetBasePath(m_oOldBase.c_str());
        // An empty text of length 0 turns the switches off, so values parsed by one test do not
        // leak into the next.
        fn_vReadStageBuilderConfigText("", 0);
    }
    void fn_vWriteConfig(const std::string &_roText, const char *_szName = "Blocs/config/StageBuilder.xml")
    {
        // Opening a file for writing creates the file but not its directories, so these have to
        // exist first.
        Plat_fn_bMakeDirectories(m_oFolder.m_fn_oPath("Blocs/config").c_str());
        // Binary mode keeps the bytes on disk equal to the text, and "w" cuts an existing file
        // down to the new content.
        FILE *pFile = Plat_fn_pfOpen(m_oFolder.m_fn_oPath(_szName).c_str(), "wb");
        // A failure here leaves only this helper; the calling test carries on.
        ASSERT_NE(pFile, nullptr);
        fwrite(_roText.data(), 1, _roText.size(), pFile);
        fclose(pFile);
    }
    static std::vector<i32x> fn_oGenerate()
    {
        std::vector<i32x> oRow;
        for (i32x iIndex = 0; iIndex < StageBuilder_C_iGenerateCount; ++iIndex)
            oRow.push_back(fn_iGetStageBuilderGenerate(iIndex));
        return oRow;
    }
    static std::vector<i32x> fn_oDebug()
    {
        std::vector<i32x> oRow;
        for (i32x iIndex = 0; iIndex < StageBuilder_C_iDebugCount; ++iIndex)
            oRow.push_back(fn_iGetStageBuilderDebug(iIndex));
        return oRow;
    }
    // Puts a nonzero value into each switch that has an attribute, so a 0 seen afterwards must
    // come from a later read or from the range check, not from a switch that was never set.
    static void fn_vSetEverySwitch()
    {
        const char szAll[] = "<c><generate landscape='1' city='1' border='1' sky='1' forests='1' isolated='1' "
                             "audience='5'/><debug save_as_nif='1' no_cloning='1' save_xml='1' no_preload='1' "
                             "no_optimize='1' no_random_weather='1' debug_sprint='1' debug_review='1' "
                             "debug_podium='1' skylight='1'/></c>";
        // The length leaves out the terminating zero, which is not part of the XML text.
        fn_vReadStageBuilderConfigText(szAll, sizeof(szAll) - 1);
        ASSERT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Sky), 1);
    }
    Test_CTempFolder m_oFolder;
    std::string m_oOldBase;
};
} // namespace

// Each attribute carries the number of the slot it must land in, so swapped slots show up
// directly: sky='4' has to be read at index 4. Generate slots 0 and 5 and debug slot 6 get no
// attribute here and must stay 0.
TEST_F(StageBuilderConfig, EveryAttributeReachesItsSwitch)
{
    fn_vWriteConfig("<StageBuilder>\n"
                    "  <generate landscape='1' border='2' city='3' sky='4' forests='6' isolated='7' audience='8'/>\n"
                    "  <debug save_as_nif='1' no_cloning='2' save_xml='3' no_preload='4' no_optimize='5'\n"
                    "         no_random_weather='7' debug_sprint='8' debug_review='9' debug_podium='10' skylight='11'/>\n"
                    "</StageBuilder>\n");
    fn_vReadStageBuilderConfig();
    EXPECT_EQ(fn_oGenerate(), (std::vector<i32x>{0, 1, 2, 3, 4, 0, 6, 7, 8}));
    EXPECT_EQ(fn_oDebug(), (std::vector<i32x>{0, 1, 2, 3, 4, 5, 0, 7, 8, 9, 10, 11}));
}

TEST_F(StageBuilderConfig, MissingEmptyOrMalformedFilesTurnEverySwitchOff)
{
    // The last entry is well-formed, yet its "generate" is the root element itself; it has no
    // effect, since the switches are taken from elements below the root. The unclosed third entry
    // must not leave sky at 1 either.
    const char *a_szFiles[] = {nullptr, "", "<StageBuilder><generate sky='1'", "not xml at all <<<",
                               "<generate sky='1' landscape='1' audience='2'/>"};
    for (const char *szFile : a_szFiles)
    {
        fn_vSetEverySwitch();
        // Removing the file makes the nullptr case a truly missing file wherever it stands in the
        // list; "" instead leaves a file of zero bytes.
        Plat_fn_bRemoveFile(m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml").c_str());
        if (szFile)
            fn_vWriteConfig(szFile);
        fn_vReadStageBuilderConfig();
        EXPECT_EQ(fn_oGenerate(), std::vector<i32x>(StageBuilder_C_iGenerateCount, 0)) << (szFile ? szFile : "missing");
        EXPECT_EQ(fn_oDebug(), std::vector<i32x>(StageBuilder_C_iDebugCount, 0)) << (szFile ? szFile : "missing");
    }
}

TEST_F(StageBuilderConfig, ALaterElementOverridesOnlyItsOwnAttributes)
{
    // The root may have any name, and sky='9' on an unrelated element is ignored. The second
    // "generate" changes city from 1 to 0 and adds forests, while sky 1 and audience 2 survive
    // from the first; the two "debug" elements add up in the same way.
    fn_vWriteConfig("<anything><generate sky='1' city='1' audience='2'/><other sky='9'/>"
                    "<generate city='0' forests='1'/><debug skylight='3'/><debug no_optimize='1'/></anything>");
    fn_vReadStageBuilderConfig();
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Sky), 1);
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_City), 0);
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests), 1);
    EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience), 2);
    EXPECT_EQ(fn_iGetStageBuilderDebug(StageBuilder_EDebug_Skylight), 3);
    EXPECT_EQ(fn_iGetStageBuilderDebug(StageBuilder_EDebug_NoOptimize), 1);
}

TEST_F(StageBuilderConfig, ValuesReadAsAtoiReadsThem)
{
    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and no digits at all give 0. Values beyond 32 bits are held at the nearest limit
    // instead of wrapping.
    struct
    {
        const char *m_szValue;
        i32x m_iExpected;
    } a_oCases[] = {{"3", 3},  {" 12abc", 12}, {"abc", 0},           {"-4", -4},          {"", 0},
                    {"2.9", 2}, {"+7", 7},     {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
    for (const auto &roCase : a_oCases)
    {
        std::string oText = std::string("<c><generate audience='") + roCase.m_szValue + "'/></c>";
        fn_vReadStageBuilderConfigText(oText.data(), oText.size());
        EXPECT_EQ(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience), roCase.m_iExpected) << roCase.m_szValue;
    }
}

TEST_F(StageBuilderConfig, OutOfRangeIndexesReadAsZero)
{
    fn_vSetEverySwitch();
    fn_vAssertResetSites();
    // The count is taken after the reset and compared with "greater", so at least one of the three
    // bad reads must report; how many do is left open.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(fn_iGetStageBuilderGenerate(9), 0);
    EXPECT_EQ(fn_iGetStageBuilderGenerate(-1), 0);
    EXPECT_EQ(fn_iGetStageBuilderDebug(12), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
}

TEST_F(StageBuilderConfig, BasePathEndsWithOneBackslash)
{
    // Only a backslash counts as an ending: "./data/" still gets one appended. Null and empty both
    // give an empty path rather than a lone backslash, which would point at the root of the drive.
    struct
    {
        const char *m_szPath, *m_szExpected;
    } a_oCases[] = {{"C:\\Game", "C:\\Game\\"}, {"C:\\Game\\", "C:\\Game\\"}, {"./data/", "./data/\\"},
                    {"", ""},                    {nullptr, ""}};
    for (const auto &roCase : a_oCases)
    {
        fn_SetBasePath(roCase.m_szPath);
        EXPECT_STREQ(fn_GetBasePath().c_str(), roCase.m_szExpected) << (roCase.m_szPath ? roCase.m_szPath : "null");
    }
    // The copy handed out is the caller's own.
    fn_SetBasePath("base");
    NiStaticString oCopy = fn_GetBasePath();
    oCopy += "more";
    EXPECT_STREQ(fn_GetBasePath().c_str(), "base\\");
}

TEST_F(StageBuilderConfig, CacheSignature)
{
    // The signature is a decimal number followed directly by the audience value. The number starts
    // at 64 and adds 32 for city, 16 for forests, 8 for border, 4 for landscape and 2 for
    // isolated, so all five give 126 and audience 2 makes "1262". Any nonzero value counts as set:
    // landscape -5 adds 4 and city 7 adds 32. Sky adds nothing, so "68-1" is 64 + 4 followed by
    // audience -1.
    struct
    {
        const char *m_szGenerate, *m_szExpected;
    } a_oCases[] = {
        {"", "640"},
        {"audience='3'", "643"},
        {"landscape='1' city='1' border='1' forests='1' isolated='1' audience='2'", "1262"},
        {"city='1'", "960"},
        {"forests='1'", "800"},
        {"border='1'", "720"},
        {"landscape='1'", "680"},
        {"isolated='1'", "660"},
        {"landscape='-5' sky='1' audience='-1'", "68-1"},
        {"city='7' audience='12'", "9612"},
    };
    for (const auto &roCase : a_oCases)
    {
        std::string oText = std::string("<c><generate ") + roCase.m_szGenerate + "/></c>";
        fn_vReadStageBuilderConfigText(oText.data(), oText.size());
        EXPECT_STREQ(fn_GetCacheSignature().c_str(), roCase.m_szExpected) << roCase.m_szGenerate;
        EXPECT_STREQ(fn_roCacheSignature().c_str(), roCase.m_szExpected);
    }
}
