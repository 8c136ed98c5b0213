// Options: first-run defaults and the detail detection, the normalisation of the race switches,
// the language from LANG, and the two configuration files written from the options (golden
// texts, whole numbers, left alone with "-usexml", the old file kept when the write fails).
#include "app/tests/GameObjectFixture.h"
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace
{
// The starting file differs from the golden text in width, height, depth, multisampling, both
// profiles or the FX switch, so a value that was not rewritten shows up. HardwareMouse holds a
// nested child on a single line, an element the options do not fill.
const char *const s_szGraphicConfig = R"(<?xml version="1.0"?>
<Config>
    <ResolutionWidth>640</ResolutionWidth>
    <ResolutionHeight>480</ResolutionHeight>
    <BitDepth>16</BitDepth>
    <Adapter>0</Adapter>
    <MultisampleType>4</MultisampleType>
    <FullScreen>0</FullScreen>
    <HardwareMouse><Inner/></HardwareMouse>
    <ShaderModel>
        <VSProfile>vs_2_0</VSProfile>
        <PSProfile>ps_2_0</PSProfile>
        <ForceGeforceFxPS14>0</ForceGeforceFxPS14>
    </ShaderModel>
</Config>
)";

// Compared byte for byte, so indentation counts as well as values. The width is 1 because 1.7 is
// cut, not rounded to 2. HardwareMouse survives with its child but is laid out afresh, which shows
// that the whole document is reprinted rather than patched in place.
const char *const s_szGraphicGolden = R"(<?xml version="1.0"?>
<Config>
    <ResolutionWidth>1</ResolutionWidth>
    <ResolutionHeight>768</ResolutionHeight>
    <BitDepth>32</BitDepth>
    <Adapter>0</Adapter>
    <MultisampleType>0</MultisampleType>
    <FullScreen>0</FullScreen>
    <HardwareMouse>
        <Inner/>
    </HardwareMouse>
    <ShaderModel>
        <VSProfile>vs_1_1</VSProfile>
        <PSProfile>ps_2_0</PSProfile>
        <ForceGeforceFxPS14>1</ForceGeforceFxPS14>
    </ShaderModel>
</Config>
)";

const char *const s_szStageBuilder = R"(<StageBuilder>
    <generate landscape="1" border="0" audience="0"/>
    <debug no_preload="1"/>
</StageBuilder>
)";

// Attributes already present keep their place and take new values, missing ones (forests, city)
// are appended, and landscape and the debug element pass through unchanged. Audience 2, forests 2
// and city 1 are the detection result for the machine {1500, 512, true}.
const char *const s_szStageBuilderGolden = R"(<StageBuilder>
    <generate landscape="1" border="2" audience="2" forests="2" city="1"/>
    <debug no_preload="1"/>
</StageBuilder>
)";

void fn_vWrite(const std::string &_roPath, const std::string &_roText)
{
    // Binary mode keeps line ends as given, which the byte comparisons rely on. A failed ASSERT
    // here leaves only this helper; the calling test runs on.
    FILE *pfFile = std::fopen(_roPath.c_str(), "wb");
    ASSERT_NE(pfFile, nullptr);
    std::fwrite(_roText.data(), 1, _roText.size(), pfFile);
    std::fclose(pfFile);
}
} // namespace

// Fixture that reaches the option values by row number in table 0xD302 and keeps the configuration
// files in the test's temporary folder. Tests set rows, fire SyncOptionsFromDB or call the
// detection directly, then read back rows and files.
class Options : public App_CGameObjectTest
{
protected:
    DBS_CAccessor m_fn_oValue() { return DBS_CAccessor(g_poLocalDatabase, 0xD302); }
    // The first argument selects the column and the second the row, as the loop up to GetNumRows()
    // in the language test shows; _iKey is therefore a row number.
    f32x m_fn_fValue(i32x _iKey) { return m_fn_oValue().fGet(EROW_Key, _iKey); }
    void m_fn_vSet(i32x _iKey, f32x _fValue) { m_fn_oValue().fSet(EROW_Key, _iKey, _fValue); }
    void m_fn_vWriteConfigs()
    {
        // This path is relative while the writes below go through m_oFolder, so the current
        // directory must be the temporary folder.
        Plat_fn_bMakeDirectories("Blocs/config");
        fn_vWrite(m_oFolder.m_fn_oPath("GraphicConfig.xml"), s_szGraphicConfig);
        fn_vWrite(m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml"), s_szStageBuilder);
    }
    std::string m_fn_oRead(const char *_szName) { return Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath(_szName)); }
};

TEST_F(Options, DetectionOfTheTwoMachines)
{
    struct SCase
    {
        Velkrast_SMachine m_oMachine;
        f32x m_fForests, m_fAudience, m_fRiders, m_fJersey, m_fCity;
    };
    // The flag multiplies the frequency by 1.3: 1500 becomes 1950, which lifts forests and
    // audience to 2, where the third row, the same machine without it, stays at 1. More megahertz
    // alone does not help: 2000 MHz with 256 MB gets 0 throughout.
    const SCase a_oCases[] = {
        {{1500, 512, true}, 2, 2, 2, 0, 1}, // c becomes 1950
        {{2000, 256, false}, 0, 0, 0, 0, 0},
        {{1500, 512, false}, 1, 1, 2, 0, 1},
        {{3500, 1024, false}, 3, 4, 2, 1, 1},
        {{1400, 764, false}, 1, 1, 2, 1, 1},
        {{1420, 380, true}, 0, 1, 1, 0, 0}, // 1420 is not above 1420: no AMD bonus
    };
    for (const SCase &roCase : a_oCases)
    {
        Velkrast_fn_vDetectDetails(g_poLocalDatabase, roCase.m_oMachine, false, false, 0x09);
        const std::string oLabel = std::to_string(roCase.m_oMachine.m_uiFrequencyMHz) + " MHz " + std::to_string(roCase.m_oMachine.m_uiMemoryMB);
        EXPECT_EQ(m_fn_fValue(10), roCase.m_fForests) << oLabel;
        EXPECT_EQ(m_fn_fValue(9), roCase.m_fAudience) << oLabel;
        EXPECT_EQ(m_fn_fValue(3), roCase.m_fRiders) << oLabel;
        // Rows 3 and 5 share one expected value, since the detection sets both to the same level.
        EXPECT_EQ(m_fn_fValue(5), roCase.m_fRiders) << oLabel;
        EXPECT_EQ(m_fn_fValue(32), roCase.m_fJersey) << oLabel;
        EXPECT_EQ(m_fn_fValue(16), roCase.m_fCity) << oLabel;
        // Row 17 is 2 whatever the machine.
        EXPECT_EQ(m_fn_fValue(17), 2.0f);
    }
    // The shader model follows a GeForce FX only once the renderer exists.
    m_fn_vSet(1, 3.0f);
    // Of the two flags, the first says the renderer exists and the second that the card is a
    // GeForce FX. Starting from 3, the model stays with (false, true) and drops to 2 with (true,
    // true).
    Velkrast_fn_vDetectDetails(g_poLocalDatabase, {}, false, true, 0x09);
    EXPECT_EQ(m_fn_fValue(1), 3.0f);
    Velkrast_fn_vDetectDetails(g_poLocalDatabase, {}, true, true, 0x09);
    EXPECT_EQ(m_fn_fValue(1), 2.0f);
}

TEST_F(Options, LanguageCodesFromLang)
{
    // Every language of the table is made available.
    DBS_CAccessor oAvailable(g_poLocalDatabase, 0x6E03);
    for (i32x i = 0; i < oAvailable.GetNumRows(); i++)
        oAvailable.iSet(EROW_Index, i, 1);
    struct SCase
    {
        const char *m_szLang;
        f32x m_fCode;
    };
    // The region and encoding after the two-letter code do not matter, so nl_BE gives 4. Unknown,
    // empty and "C" values give 1, and so does "fra": three letters are not matched by their first
    // two.
    const SCase a_oCases[] = {{"fr_FR.UTF-8", 2}, {"de_DE", 3}, {"nl_BE.UTF-8", 4}, {"it_IT", 5}, {"es_ES", 6}, {"da_DK", 7},
                              {"pl_PL", 8},       {"pt_BR", 11}, {"en_GB", 1},      {"C", 1},     {"", 1},      {"fi_FI", 1},
                              {"fra", 1}};
    const char *szSaved = std::getenv("LANG");
    // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards
    // szSaved serves only to tell an unset variable from an empty one.
    const std::string oSaved = szSaved ? szSaved : "";
    for (const SCase &roCase : a_oCases)
    {
        setenv("LANG", roCase.m_szLang, 1);
        Velkrast_fn_vDetectDetails(g_poLocalDatabase, {}, false, false, Velkrast_fn_uiUserDefaultLanguage());
        EXPECT_EQ(m_fn_fValue(27), roCase.m_fCode) << roCase.m_szLang;
    }
    // Unset is a separate case from the empty string above. It is also the right final state if
    // LANG was not set to begin with.
    unsetenv("LANG");
    Velkrast_fn_vDetectDetails(g_poLocalDatabase, {}, false, false, Velkrast_fn_uiUserDefaultLanguage());
    EXPECT_EQ(m_fn_fValue(27), 1.0f);
    // A language the table does not offer falls back to the default.
    oAvailable.iSet(EROW_Key, 2, 0);
    Velkrast_fn_vDetectDetails(g_poLocalDatabase, {}, false, false, 0x0C);
    EXPECT_EQ(m_fn_fValue(27), 1.0f);
    if (szSaved)
        setenv("LANG", oSaved.c_str(), 1);
}

TEST_F(Options, FirstStartAppliesDefaultsAndDetectionAndTheNextKeepsTheUsersValues)
{
    // Row 29 at 1 marks a first start. The sync then replaces row 11 with its default from table
    // 0xD305 and runs the detection, but leaves rows 23 to 25 alone, and clears row 29 at the end.
    m_fn_vSet(29, 1.0f);
    m_fn_vSet(11, 1600.0f);
    m_fn_vSet(23, 5.0f);
    m_fn_vSet(24, 6.0f);
    m_fn_vSet(25, 7.0f);
    m_poGame->m_fn_vSetMachine({1500, 512, true});
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_fValue(11), DBS_CAccessor(g_poLocalDatabase, 0xD305).fGet(EROW_Key, 11));
    EXPECT_EQ(m_fn_fValue(23), 5.0f);
    EXPECT_EQ(m_fn_fValue(24), 6.0f);
    EXPECT_EQ(m_fn_fValue(25), 7.0f);
    EXPECT_EQ(m_fn_fValue(10), 2.0f);
    EXPECT_EQ(m_fn_fValue(29), 0.0f);
    // Second start: the user's choices stay.
    m_fn_vSet(11, 1600.0f);
    // Detection would give 2 for this machine, so a 0 that survives proves it did not run again.
    m_fn_vSet(10, 0.0f);
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_fValue(11), 1600.0f);
    EXPECT_EQ(m_fn_fValue(10), 0.0f);
}

TEST_F(Options, RaceSwitchesAreNormalised)
{
    struct SCase
    {
        i32x m_iKey;
        f32x m_fValue, m_fExpected;
    };
    // Out-of-range values go to 1 for row 20 but to 0 for rows 18 and 19. Fractions such as 0.5
    // and 1.5 are kept as they are, not rounded.
    const SCase a_oCases[] = {{20, 3, 1}, {19, -1, 0}, {18, 2, 0}, {18, 1, 1}, {19, 1.5f, 1.5f}, {20, 0, 0}, {20, -1, 1}, {18, 0.5f, 0.5f}};
    for (const SCase &roCase : a_oCases)
    {
        // With row 29 at 0 the first-start defaults cannot overwrite the value under test.
        m_fn_vSet(29, 0.0f);
        m_fn_vSet(roCase.m_iKey, roCase.m_fValue);
        m_poGame->m_fn_vChooseOptions();
        EXPECT_EQ(m_fn_fValue(roCase.m_iKey), roCase.m_fExpected) << roCase.m_iKey << " " << roCase.m_fValue;
    }
}

TEST_F(Options, ConfigurationFilesWrittenFromTheOptions)
{
    m_fn_vWriteConfigs();
    m_poGame->m_fn_vSetMachine({1500, 512, true});
    m_fn_vSet(29, 1.0f);
    // This sync must come before the width is set, or the default for row 11 would replace the
    // 1.7.
    RegFire0(SyncOptionsFromDB);
    // After the first-run defaults, a user's 1.7 for the width is written as a whole number.
    m_fn_vSet(11, 1.7f);
    // Whatever the environment's numeric locale.
    const char *szLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    RegFire0(SyncOptionsFromDB);
    // setlocale returns null when the German locale is not installed; nothing was changed then,
    // and the test runs in the current locale.
    if (szLocale)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), s_szGraphicGolden);
    EXPECT_EQ(m_fn_oRead("Blocs/config/StageBuilder.xml"), s_szStageBuilderGolden);
    // The text goes to a ".new" file that then takes the old one's place, so none may remain.
    EXPECT_FALSE(Plat_fn_bFileExists("GraphicConfig.xml.new"));
}

TEST_F(Options, ShaderProfilesByModel)
{
    const char *const a_a2_szProfiles[][2] = {{"vs_0_0", "ps_0_0"}, {"vs_1_1", "ps_1_1"}, {"vs_1_1", "ps_1_4"}, {"vs_1_1", "ps_2_0"}};
    for (i32x iModel = 0; iModel < 5; iModel++)
    {
        // Restoring the input each time keeps the profiles written for the previous model from
        // satisfying the next check.
        m_fn_vWriteConfigs();
        m_fn_vSet(29, 0.0f);
        m_fn_vSet(1, f32x(iModel));
        RegFire0(SyncOptionsFromDB);
        const std::string oText = m_fn_oRead("GraphicConfig.xml");
        // Models 0 to 3 index the table; 4 lies past its end and takes the 2_0 pair.
        const std::string oVs = iModel < 4 ? a_a2_szProfiles[iModel][0] : "vs_2_0";
        const std::string oPs = iModel < 4 ? a_a2_szProfiles[iModel][1] : "ps_2_0";
        EXPECT_NE(oText.find("<VSProfile>" + oVs + "</VSProfile>"), std::string::npos) << iModel;
        EXPECT_NE(oText.find("<PSProfile>" + oPs + "</PSProfile>"), std::string::npos) << iModel;
    }
}

TEST_F(Options, UseXmlLeavesEverythingAsItIs)
{
    m_fn_vWriteConfigs();
    m_fn_vSet(29, 1.0f);
    // Normally 3 would become 1 and row 29 would be cleared; both staying put shows that the
    // options are skipped too, not just the files.
    m_fn_vSet(20, 3.0f);
    g_bUseXml = 1;
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), s_szGraphicConfig);
    EXPECT_EQ(m_fn_oRead("Blocs/config/StageBuilder.xml"), s_szStageBuilder);
    EXPECT_EQ(m_fn_fValue(29), 1.0f);
    EXPECT_EQ(m_fn_fValue(20), 3.0f);
}

TEST_F(Options, UnreadableOrUnwritableFilesAreKept)
{
    // Missing files are not created; damaged ones are not touched; row 29 is cleared all the same.
    m_fn_vSet(29, 1.0f);
    RegFire0(SyncOptionsFromDB);
    EXPECT_FALSE(Plat_fn_bFileExists("GraphicConfig.xml"));
    EXPECT_EQ(m_fn_fValue(29), 0.0f);
    // Config is never closed, so the document cannot be parsed whole.
    fn_vWrite(m_oFolder.m_fn_oPath("GraphicConfig.xml"), "<Config><BitDepth>16</BitDepth>");
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), "<Config><BitDepth>16</BitDepth>");
    fn_vWrite(m_oFolder.m_fn_oPath("GraphicConfig.xml"), "</Config><!-- no element -->");
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), "</Config><!-- no element -->");
    // Read with damage the reader forgives but could not read again once printed.
    fn_vWrite(m_oFolder.m_fn_oPath("GraphicConfig.xml"), "<oBnf/>a</epth>");
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), "<oBnf/>a</epth>");
    // A new file that cannot be written leaves the old one whole.
    m_fn_vWriteConfigs();
    // A directory occupying the temporary name makes opening the new file fail, while the valid
    // input restored above rules out a parsing failure as the reason the old text stays.
    Plat_fn_bMakeDirectory("GraphicConfig.xml.new");
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("GraphicConfig.xml"), s_szGraphicConfig);
    Plat_fn_bRemoveDirectory("GraphicConfig.xml.new");
    // Without a "generate" element the stage builder's file is not rewritten.
    fn_vWrite(m_oFolder.m_fn_oPath("Blocs/config/StageBuilder.xml"), "<StageBuilder><debug/></StageBuilder>");
    RegFire0(SyncOptionsFromDB);
    EXPECT_EQ(m_fn_oRead("Blocs/config/StageBuilder.xml"), "<StageBuilder><debug/></StageBuilder>");
}
