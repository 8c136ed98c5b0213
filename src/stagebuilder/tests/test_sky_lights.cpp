// The sky-light list: entries read from lights.xml, chosen by index or by weather word and
// the stage's name.
#include "basic/Random.h"
#include "basic/tests/TempFolder.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiMath.h"
#include "engine/main/NiMatrix3.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageHolder.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// Feeds light descriptions to the list as text in memory, or as a file under a temporary base
// path, and checks the parsed values, the sun's rotation and the choice of an entry. The choice by
// weather word also depends on the global stage name, so the fixture saves that name and puts it
// back, and clears the base path. The shared sample holds two "good" lights and one "snow" light,
// with a foreign element between them that must not become an entry. Loading adds to a list and
// does not clear it, which is why the tests mostly start with a new one.
const char *const s_szThree = R"(<lights>
  <light><sky file="Sunny01.nif" weather="good"/><cloud brightness="0.5" alpha="0.1"/></light>
  <light><sky file="Sunny02.nif" weather="good"/><fog r="0.25" g="0.5" b="0.75"/></light>
  <other/>
  <light><sky file="Snow01.nif" weather="snow"/><fog depth="2" far="800"/></light>
</lights>)";

class SkyLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        m_oOldName = fn_roStageFileName();
    }
    void TearDown() override
    {
        // The global string's own buffer comes back, with its reserved room.
        fn_roStageFileName() = m_oOldName;
        fn_SetBasePath("");
    }
    // ASSERT_TRUE needs a void function and leaves this helper alone on failure; the calling test
    // goes on. The length passed excludes the terminating zero.
    static void fn_vLoad(CSkyLights &_roLights, const char *_szText)
    {
        ASSERT_TRUE(_roLights.fnLoadText(_szText, strlen(_szText)));
    }
    NiStaticString m_oOldName;
};

TEST_F(SkyLightsTest, EntriesInFileOrderWithTheirDefaults)
{
    CSkyLights oLights;
    fn_vLoad(oLights, s_szThree);
    // The foreign element is skipped without taking an index, so the snow entry is number 2.
    ASSERT_EQ(oLights.fnGetCount(), 3u);
    EXPECT_STREQ(oLights.fnGetAt(0)->m_szSky.c_str(), "Sunny01.nif");
    EXPECT_STREQ(oLights.fnGetAt(2)->m_szWeather.c_str(), "snow");
    // 4 modulo 3 = 1.
    EXPECT_EQ(oLights.fnGetAt(4), oLights.fnGetAt(1));

    const CSkyLight *poFirst = oLights.fnGetAt(0);
    // Values read from text are compared with a tolerance of a few float steps, defaults and whole
    // numbers exactly.
    EXPECT_FLOAT_EQ(poFirst->m_fCloudBrightness, 0.5f);
    EXPECT_FLOAT_EQ(poFirst->m_fCloudAlpha, 0.1f);
    EXPECT_EQ(poFirst->m_fFogDepth, 1.0f); // no "fog"
    EXPECT_EQ(poFirst->m_fFogFar, 5000.0f);
    EXPECT_EQ(poFirst->m_fGlowBlurWidth, 0.0f);
    const CSkyLight *poSecond = oLights.fnGetAt(1);
    EXPECT_FLOAT_EQ(poSecond->m_kFogColor.b, 0.75f);
    EXPECT_EQ(poSecond->m_fFogDepth, 1.0f); // "fog" without "depth"
    // This entry has no "cloud", so it gets the defaults and not the 0.5 and 0.1 of the entry
    // before it.
    EXPECT_EQ(poSecond->m_fCloudBrightness, 0.9f);
    EXPECT_EQ(poSecond->m_fCloudAlpha, 0.25f);
    EXPECT_EQ(oLights.fnGetAt(2)->m_fFogDepth, 2.0f);
    EXPECT_EQ(oLights.fnGetAt(2)->m_fFogFar, 800.0f);

    // An empty list has no count to take the index modulo, and gives null.
    CSkyLights oEmpty;
    EXPECT_EQ(oEmpty.fnGetAt(0), nullptr);
    EXPECT_EQ(oEmpty.fnGetByName("good"), nullptr);
}

TEST_F(SkyLightsTest, WeatherWordPicksByTheStageName)
{
    CSkyLights oLights;
    fn_vLoad(oLights, s_szThree);
    fn_vSetCurrentStageName("Stages/Alpe.xml");
    // A single entry carries this word, so the stage name cannot change the result.
    EXPECT_EQ(oLights.fnGetByName("snow"), oLights.fnGetAt(2));
    EXPECT_EQ(oLights.fnGetByName("bad"), nullptr);
    EXPECT_EQ(oLights.fnGetByName(""), nullptr);

    // The entry worked out from the generator, for three names (a signed byte among them).
    const char *a_szNames[] = {"Stages/Alpe.xml", "C:\\race\\Tourmalet.stage", "Stages/\xE9tape7.xml"};
    // The seed is the sum of the character codes of the file name without folder and extension,
    // after either kind of slash. "Alpe" gives 65 + 108 + 112 + 101 = 386. Characters count as
    // signed: byte E9 adds -23, so the third name gives 458, where an unsigned reading would give
    // 714.
    const i32x a_iSums[] = {'A' + 'l' + 'p' + 'e',
                            'T' + 'o' + 'u' + 'r' + 'm' + 'a' + 'l' + 'e' + 't',
                            i32x(static_cast<signed char>('\xE9')) + 't' + 'a' + 'p' + 'e' + '7'};
    for (i32x i = 0; i < 3; ++i)
    {
        EXPECT_EQ(CSkyLights::s_fn_uiNameSeed(a_szNames[i]), ui32x(a_iSums[i])) << a_szNames[i];
        fn_vSetCurrentStageName(a_szNames[i]);
        // A new generator for each name: its first output, without the low 8 bits, is taken modulo
        // the number of matching entries. The two "good" entries are also numbers 0 and 1 of the
        // list, so the result serves as a list index.
        CRandomUnique oGenerator{ui32x(a_iSums[i])};
        const ui32x uiExpected = (oGenerator.m_fn_uiNextOutput() >> 8) % 2;
        EXPECT_EQ(oLights.fnGetByName("good"), oLights.fnGetAt(uiExpected)) << a_szNames[i];
        // The same name gives the same entry on every call and every load.
        CSkyLights oAgain;
        fn_vLoad(oAgain, s_szThree);
        // Compared by file name, because the two lists hold separate entries.
        EXPECT_EQ(oAgain.fnGetByName("good")->m_szSky, oLights.fnGetByName("good")->m_szSky);
    }
}

TEST_F(SkyLightsTest, SunOrientationAndColours)
{
    CSkyLights oLights;
    fn_vLoad(oLights, R"(<l>
      <light><direction horizontal="90" vertical="0"/><ambient r="0.1" g="0.2" b="0.3"/>
             <diffuse r="1" g="0.5" b="0.25"/><specular r="0.5" g="0.5" b="0.5"/></light>
      <light><direction horizontal="180" vertical="30"/></light>
      <light/>
    </l>)");
    ASSERT_EQ(oLights.fnGetCount(), 3u);
    NiDirectionalLight *pkSun = oLights.fnGetAt(0)->m_spSun;
    NiMatrix3 kExpected;
    // Horizontal 90 makes the first turn 90 - 90 = 0 degrees, which leaves the second alone: -(0 +
    // 90) = -90 degrees about (sin 0, cos 0, 0), the y axis.
    kExpected.MakeRotation(-NI_PI / 2.0f, NiPoint3(0.0f, 1.0f, 0.0f));
    for (i32x r = 0; r < 3; ++r)
        for (i32x c = 0; c < 3; ++c)
            EXPECT_NEAR(pkSun->GetRotate().GetEntry(r, c), kExpected.GetEntry(r, c), 1e-6f) << r << c;
    EXPECT_FLOAT_EQ(pkSun->GetAmbientColor().g, 0.2f);
    EXPECT_FLOAT_EQ(pkSun->GetDiffuseColor().b, 0.25f);
    EXPECT_FLOAT_EQ(pkSun->GetSpecularColor().r, 0.5f);
    // Updated: the world direction follows the local rotation's first column.
    NiPoint3 kColumn;
    // A directional light shines along the first column of its rotation.
    pkSun->GetRotate().GetCol(0, kColumn);
    EXPECT_NEAR((pkSun->GetWorldDirection() - kColumn).Length(), 0.0f, 1e-6f);

    // Horizontal 180, vertical 30: R2 (about R1's image of y) after R1 (about z).
    const f32x fA1 = NI_PI - NI_PI / 2.0f, fA2 = -(NI_PI / 6.0f + NI_PI / 2.0f);
    NiMatrix3 kR1, kR2;
    kR1.MakeZRotation(fA1);
    // The angles are 180 - 90 = 90 and -(30 + 90) = -120 degrees, and the axis comes out as (1, 0,
    // 0) but for rounding.
    kR2.MakeRotation(fA2, NiPoint3(std::sin(fA1), std::cos(fA1), 0.0f));
    kExpected = kR2 * kR1;
    for (i32x r = 0; r < 3; ++r)
        for (i32x c = 0; c < 3; ++c)
            EXPECT_NEAR(oLights.fnGetAt(1)->m_spSun->GetRotate().GetEntry(r, c), kExpected.GetEntry(r, c), 1e-5f);
    // No "direction": horizontal and vertical 0.
    kR1.MakeZRotation(-NI_PI / 2.0f);
    // Zero for both gives -90 degrees twice, the second time about (-1, 0, 0). A light without
    // "direction" is therefore still turned, not left at the identity.
    kR2.MakeRotation(-NI_PI / 2.0f, NiPoint3(std::sin(-NI_PI / 2.0f), std::cos(-NI_PI / 2.0f), 0.0f));
    kExpected = kR2 * kR1;
    for (i32x r = 0; r < 3; ++r)
        for (i32x c = 0; c < 3; ++c)
            EXPECT_NEAR(oLights.fnGetAt(2)->m_spSun->GetRotate().GetEntry(r, c), kExpected.GetEntry(r, c), 1e-5f);
}

// The rule for a missing or unreadable attribute: the value stays as it stands, the default
// or what an earlier element of that name set in the same entry; later entries start afresh.
TEST_F(SkyLightsTest, MissingOrNonFiniteAttributeKeepsTheValue)
{
    CSkyLights oLights;
    // The second "ambient" carries g alone, so r and b of the first must survive it. The words nan
    // and inf and the overflowing 1e999 count as unreadable.
    fn_vLoad(oLights, R"(<l>
      <light><ambient r="0.4" g="0.5" b="0.6"/><ambient g="0.9"/>
             <fog r="0.3" far="nan"/><cloud alpha="inf"/><glow BrightLimit="1e999" GlareAmount="0.5"/></light>
      <light><ambient g="0.7"/></light>
    </l>)");
    ASSERT_EQ(oLights.fnGetCount(), 2u);
    const CSkyLight *poFirst = oLights.fnGetAt(0);
    const NiColor &rkAmbient = poFirst->m_spSun->GetAmbientColor();
    EXPECT_FLOAT_EQ(rkAmbient.r, 0.4f);
    EXPECT_FLOAT_EQ(rkAmbient.g, 0.9f);
    EXPECT_FLOAT_EQ(rkAmbient.b, 0.6f);
    EXPECT_FLOAT_EQ(poFirst->m_kFogColor.r, 0.3f);
    EXPECT_EQ(poFirst->m_kFogColor.g, 0.0f);
    EXPECT_EQ(poFirst->m_fFogFar, 5000.0f);
    EXPECT_EQ(poFirst->m_fCloudAlpha, 0.25f);
    EXPECT_EQ(poFirst->m_fGlowBrightLimit, 0.0f);
    // One unreadable attribute does not spoil the others of its element: GlareAmount stands beside
    // the refused BrightLimit and is still read.
    EXPECT_EQ(poFirst->m_fGlowGlareAmount, 0.5f);
    // A newly made light supplies the expected red, so the engine's default need not be repeated
    // here. It also shows that the first entry's 0.4 did not carry over.
    NiDirectionalLight kDefault;
    const NiColor &rkSecond = oLights.fnGetAt(1)->m_spSun->GetAmbientColor();
    EXPECT_EQ(rkSecond.r, kDefault.GetAmbientColor().r);
    EXPECT_FLOAT_EQ(rkSecond.g, 0.7f);
}

TEST_F(SkyLightsTest, TheFileIsFoundUnderTheBasePathWhateverItsCase)
{
    Test_CTempFolder oFolder;
    // fnLoad takes no path, so the base path has to be set before it.
    fn_SetBasePath(oFolder.m_fn_roGet().c_str());
    CSkyLights oLights;
    oLights.fnLoad(); // missing: nothing, no message
    EXPECT_EQ(oLights.fnGetCount(), 0u);

    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("Blocs").c_str());
    // The outer folder is made first, because the inner one needs it to exist.
    Plat_fn_bMakeDirectory(oFolder.m_fn_oPath("Blocs/Sky").c_str());
    FILE *pFile = Plat_fn_pfOpen(oFolder.m_fn_oPath("Blocs/Sky/lights.xml").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    fputs(s_szThree, pFile);
    // Closing writes the buffered text out before the list opens the file.
    fclose(pFile);
    oLights.fnLoad();
    EXPECT_EQ(oLights.fnGetCount(), 3u);
    // A second load appends.
    oLights.fnLoad();
    EXPECT_EQ(oLights.fnGetCount(), 6u);

    // A file that does not parse leaves the list as it was.
    pFile = Plat_fn_pfOpen(oFolder.m_fn_oPath("Blocs/Sky/lights.xml").c_str(), "wb");
    // Both elements stay open, so parsing fails, and the light already begun must not be added.
    fputs("<lights><light>", pFile);
    fclose(pFile);
    oLights.fnLoad();
    EXPECT_EQ(oLights.fnGetCount(), 6u);
}

} // namespace
