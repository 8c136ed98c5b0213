// Tests of the stage file: the profile reader's units and rules, waypoints, landscape,
// options, refusals of bad input, and loading, saving and reloading to an equal stage.
#include "StageFixture.h"
#include "platform/Plat_Path.h"
#include "basic/tests/support/CommaLocale.h"
#include "stagebuilder/Landscape.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <tinyxml2.h>
#include <unistd.h>

using namespace StageFixture;

// The root's name does not matter, only its children do. A length of 1 becomes 100 scene units,
// and a stage that names no kit gets "Center".
TEST(StageXml, AnyRootNameAndADeclarationBeforeIt)
{
    const char *a_szTexts[] = {
        "<stage><profile><section length=\"1\" slope=\"0\"/></profile></stage>",
        "<?xml version=\"1.0\"?><Whatever><profile><section length=\"1\" slope=\"0\"/></profile></Whatever>",
    };
    for (const char *szText : a_szTexts)
    {
        StageDataPtr spStage = fn_spLoad(szText);
        EXPECT_FLOAT_EQ(spStage->GetProfileLength(), 100.0f) << szText;
        EXPECT_STREQ(spStage->m_szFileName.c_str(), "fixture.xml");
        EXPECT_STREQ(spStage->m_szKit.c_str(), "Center");
    }
}

TEST(StageXml, SectionSlopesClimbAtMostThirtyPercentAndDescendFreely)
{
    struct Case
    {
        const char *szSlope;
        f32x fScaledSlope; // rise over run of the scene's profile
    };
    // A slope of 1 percent becomes 0.02 in the scene, so 10 gives 0.2. Climbs stop at 30, which is
    // why 45 also gives 0.6, but -45 goes through as -0.9. An empty slope is flat.
    const Case a_oCases[] = {{"45", 0.6f}, {"30", 0.6f}, {"10", 0.2f}, {"0", 0.0f}, {"-45", -0.9f}, {"", 0.0f}};
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage =
            fn_spLoad(fn_oStage(std::string("<section length=\"2\" slope=\"") + roCase.szSlope + "\"/>"));
        ASSERT_EQ(spStage->m_vecProfilePoint.size(), 2u);
        // A section's length is measured along the road and not on the map. For slope 10 the 200
        // units split into about 196.1 along y and 39.2 in height.
        const f32x fAngle = std::atan2(roCase.fScaledSlope, 1.0f);
        EXPECT_NEAR(spStage->m_vecProfilePoint[1].y, std::cos(fAngle) * 200.0f, 1e-3f) << roCase.szSlope;
        EXPECT_NEAR(spStage->m_vecProfilePoint[1].z, std::sin(fAngle) * 200.0f, 1e-3f) << roCase.szSlope;
        EXPECT_FLOAT_EQ(spStage->m_vecProfileLength[1], 200.0f);
    }
}

TEST(StageXml, StartGivesTheProfileItsAltitudeAtThatPoint)
{
    // The start element stands after two sections, at distance 200, so the heights are shifted
    // until the profile passes through its altitude there. Altitudes are scaled by 0.2, which
    // makes 500 into 100.
    StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"1\" slope=\"5\"/><section length=\"1\" slope=\"-3\"/>"
                                               "<start altitude=\"500\" itt=\"1\"/><section length=\"1\" slope=\"2\"/>"));
    f32x fY = 0, fZ = 0;
    spStage->fnGetProfile(200.0f, fY, fZ);
    EXPECT_NEAR(fZ, 500.0f * 0.2f, 1e-3f);
    EXPECT_TRUE(spStage->fnIsIndividualTimeTrial());

    // The value of itt counts, not its mere presence: "0" means no time trial. Placed before the
    // sections, the altitude applies to the first point, 100 * 0.2 = 20.
    StageDataPtr spNoItt = fn_spLoad(fn_oStage("<start altitude=\"100\" itt=\"0\"/><section length=\"1\" slope=\"0\"/>"));
    EXPECT_FALSE(spNoItt->fnIsIndividualTimeTrial());
    EXPECT_FLOAT_EQ(spNoItt->m_vecProfilePoint[0].z, 20.0f);
}

TEST(StageXml, AProfileWithoutSprintEndsWithTheDefaultSprint)
{
    StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"3\" slope=\"0\"/><checkpoint/>"));
    ASSERT_EQ(spStage->fnGetNbSprints(), 1u);
    ASSERT_EQ(spStage->fnGetSecondSprintListSize(), 1u);
    // The default sprint goes into both sprint lists, 20 units before the end of the 300 unit
    // profile.
    for (CStageSprint *poSprint : {spStage->fnGetSprint(0), spStage->fnGetSecondListSprint(0)})
    {
        EXPECT_STREQ(poSprint->fnGetType().c_str(), "finish_classic");
        EXPECT_STREQ(poSprint->fnGetName().c_str(), "default sprint");
        EXPECT_FLOAT_EQ(poSprint->m_fFirstValue, 280.0f);
    }
    // The lists hold separate objects, so changing a sprint in one does not alter the other.
    EXPECT_NE(spStage->fnGetSprint(0), spStage->fnGetSecondListSprint(0));
    ASSERT_EQ(spStage->m_vecCheckpoint.size(), 1u);
    EXPECT_FLOAT_EQ(spStage->m_vecCheckpoint[0], 300.0f);
}

TEST(StageXml, SprintsSoundsAndTheirDistances)
{
    // The report counter runs on across loads, so tests compare differences and not totals.
    const ui32x uiBefore = fn_uiReports();
    StageDataPtr spStage = fn_spLoad(
        fn_oStage("<section length=\"0.5\" slope=\"0\"/><sprint type=\"mountain_2\" name=\"Col\"/>"
                  "<sound type=\"crowd\" file=\"a.wav\"/><sound type=\"crowd\"/>"
                  "<section length=\"0.5\" slope=\"0\"/><sprint type=\"bogus\"/><sprint name=\"no type\"/>"));
    // An unknown type is reported but the sprint is kept. The sprint without a type and the sound
    // without a file are dropped with no report, which leaves two sprints and one sound.
    EXPECT_EQ(fn_uiReports() - uiBefore, 1u); // "Incorrect sprint type bogus"
    ASSERT_EQ(spStage->fnGetNbSprints(), 2u);
    EXPECT_STREQ(spStage->fnGetSprint(0)->fnGetName().c_str(), "Col");
    // Elements take the distance reached by the sections before them: half a length unit is 50.
    EXPECT_FLOAT_EQ(spStage->fnGetSprint(0)->m_fFirstValue, 50.0f);
    EXPECT_STREQ(spStage->fnGetSprint(1)->fnGetType().c_str(), "bogus");
    EXPECT_STREQ(spStage->fnGetSprint(1)->fnGetName().c_str(), "");
    ASSERT_EQ(spStage->fnGetSounds().size(), 1u);
    EXPECT_STREQ(spStage->fnGetSounds()[0]->fnGetFile(), "a.wav");
    EXPECT_FLOAT_EQ(spStage->fnGetSounds()[0]->fnGetPosition(), 50.0f);
    // With two sprints, index 2 is the first invalid one; access is checked and throws.
    EXPECT_THROW(spStage->fnGetSprint(2), std::out_of_range);
    EXPECT_THROW(spStage->fnGetSecondListSprint(2), std::out_of_range);
}

TEST(StageXml, PavedSectionsPairBeginsWithEnds)
{
    struct Case
    {
        const char *szProfile;
        std::vector<StageData::tdRange> vecSections;
        ui32x uiReports;
    };
    const std::string oStep = "<section length=\"0.1\" slope=\"0\"/>";
    // S stands for a flat section of 10 units. In the second case the begin at 20 falls inside an
    // open section and is reported, and the section opened at 10 runs on to 30. An end without a
    // begin, or a begin without an end, gives one report and no section.
    const Case a_oCases[] = {
        {"<pavement_begin/>S<pavement_end/>", {{0.0f, 10.0f}}, 0},
        {"S<pavement_begin/>S<pavement_begin/>S<pavement_end/>", {{10.0f, 30.0f}}, 1},
        {"S<pavement_end/>S", {}, 1},
        {"S<pavement_begin/>S", {}, 1},
        {"<pavement_begin/>S<pavement_end/>S<pavement_begin/>S<pavement_end/>", {{0.0f, 10.0f}, {20.0f, 30.0f}}, 0},
    };
    for (const Case &roCase : a_oCases)
    {
        std::string oProfile;
        // Expands the shorthand; it works because no tag in the table contains a capital S.
        for (const char *pc = roCase.szProfile; *pc; ++pc)
            if (*pc == 'S')
                oProfile += oStep;
            else
                oProfile += *pc;
        const ui32x uiBefore = fn_uiReports();
        StageDataPtr spStage = fn_spLoad(fn_oStage(oProfile));
        EXPECT_EQ(fn_uiReports() - uiBefore, roCase.uiReports) << roCase.szProfile;
        ASSERT_EQ(spStage->m_vecPavementSection.size(), roCase.vecSections.size()) << roCase.szProfile;
        for (size_t i = 0; i < roCase.vecSections.size(); ++i)
        {
            // Distances are sums of 0.1 sections, which has no exact binary form, hence the
            // tolerance.
            EXPECT_NEAR(spStage->m_vecPavementSection[i].first, roCase.vecSections[i].first, 1e-4f);
            EXPECT_NEAR(spStage->m_vecPavementSection[i].second, roCase.vecSections[i].second, 1e-4f);
        }
        EXPECT_EQ(spStage->fnHasPavedSections(), !roCase.vecSections.empty());
    }
}

TEST(StageXml, CircuitLapsAndTheirBound)
{
    struct Case
    {
        const char *szCircuit;
        bool bCircuit;
        i32x iLaps;
        bool bReported;
    };
    // At most 100 laps are accepted. A larger or negative count is reported and the stage stays an
    // ordinary one with 1 lap. A circuit without a count has 0 laps, so its total length is 200 *
    // 0 = 0.
    const Case a_oCases[] = {
        {"<circuit loop=\"3\"/>", true, 3, false},
        {"<circuit/>", true, 0, false},
        {"<circuit loop=\"100\"/>", true, 100, false},
        {"<circuit loop=\"101\"/>", false, 1, true},
        {"<circuit loop=\"99999999999999\"/>", false, 1, true},
        {"<circuit loop=\"-2\"/>", false, 1, true},
    };
    for (const Case &roCase : a_oCases)
    {
        const ui32x uiBefore = fn_uiReports();
        StageDataPtr spStage = fn_spLoad(fn_oStage(std::string(roCase.szCircuit) +
                                                   "<section length=\"1\" slope=\"4\"/><section length=\"1\" slope=\"-2\"/>"));
        EXPECT_EQ(spStage->fnIsCircuit(), roCase.bCircuit) << roCase.szCircuit;
        EXPECT_EQ(spStage->fnGetNbLaps(), roCase.iLaps) << roCase.szCircuit;
        EXPECT_EQ(fn_uiReports() != uiBefore, roCase.bReported) << roCase.szCircuit;
        EXPECT_FLOAT_EQ(spStage->fnGetTotalProfileLength(), 200.0f * f32x(roCase.iLaps));
        // A circuit's lap closes at the altitude it started from.
        if (roCase.bCircuit)
            EXPECT_EQ(spStage->m_vecProfilePoint.back().z, spStage->m_vecProfilePoint.front().z);
        else
            EXPECT_NE(spStage->m_vecProfilePoint.back().z, spStage->m_vecProfilePoint.front().z);
        EXPECT_EQ(spStage->fnGetNbSprints(), 1u); // the default finish, once whatever the laps
    }
}

TEST(StageXml, WaypointsTakeFileNumbersOrACounter)
{
    tinyxml2::XMLDocument oDocument;
    ASSERT_EQ(oDocument.Parse("<top><point x=\"1\" y=\"2\" waypoint=\"5\"/><point x=\"3\" y=\"4\" checkpoint=\"0\"/>"
                              "<point x=\"5\" y=\"6\" waypoint=\"7\"/><point x=\"7.5\" y=\"-8\"/><other/></top>"),
              tinyxml2::XML_SUCCESS);
    StageDataPtr spStage = new StageData();
    StageData::tdIDMap mapIDs;
    // Calls the reader of the top element directly, because the map from file numbers to waypoints
    // is not kept in the stage.
    spStage->fnReadTop(oDocument.RootElement(), mapIDs);
    ASSERT_EQ(spStage->fnGetNbWaypoints(), 4u);
    ASSERT_EQ(mapIDs.size(), 4u);
    // Points without a number are counted separately from those with one: the second point gets 1
    // and the fourth gets 2, whatever 5 and 7 say in between.
    const ui32x a_uiNumbers[] = {5, 1, 7, 2};
    for (ui32x i = 0; i < 4; ++i)
    {
        ASSERT_EQ(mapIDs.count(a_uiNumbers[i]), 1u) << a_uiNumbers[i];
        // The map leads from the file's number to the waypoint's own ID, which is the key for the
        // lookup on the next line.
        EXPECT_EQ(mapIDs[a_uiNumbers[i]], spStage->fnGetWaypoint(i)->m_ID);
        EXPECT_EQ(CWaypoint::s_fn_Find(spStage->fnGetWaypoint(i)->m_ID), spStage->fnGetWaypoint(i));
    }
    EXPECT_FALSE(spStage->fnGetWaypoint(0)->fnIsCheckpoint());
    EXPECT_TRUE(spStage->fnGetWaypoint(1)->fnIsCheckpoint()); // present, whatever its value
    f32x fX = 0, fY = 0;
    spStage->fnGetWaypointXY(3, fX, fY);
    EXPECT_FLOAT_EQ(fX, 7.5f);
    EXPECT_FLOAT_EQ(fY, -8.0f);
    EXPECT_EQ(spStage->fnGetWaypoint(3)->fnGetPosition().z, 0.0f);
}

TEST(StageXml, ConstraintRadiusInMetresWinsOverTheScaledRadius)
{
    struct Case
    {
        const char *szAttributes;
        f32x fRadius;
        i32x iSea;
    };
    // A radius is multiplied by 10 while radius_m is taken as it stands. When both are present
    // radius_m wins in either order, so the result must not depend on which attribute is read
    // last.
    const Case a_oCases[] = {
        {"radius=\"3\" radius_m=\"12\"", 12.0f, 0},
        {"radius_m=\"12\" radius=\"3\"", 12.0f, 0},
        {"radius=\"3\"", 30.0f, 0},
        {"radius_m=\"7.5\" sea=\"1\"", 7.5f, 1},
        {"", 0.0f, 0},
    };
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = fn_spLoad(
            fn_oStage("<section length=\"1\" slope=\"0\"/>", std::string("<landscape><constraint x=\"1.011\" y=\"-2\" z=\"3.3\" ") +
                                                                 roCase.szAttributes + "/></landscape>"));
        ASSERT_EQ(spStage->m_vecConstraint.size(), 1u) << roCase.szAttributes;
        EXPECT_FLOAT_EQ(spStage->m_vecConstraint[0]->fnGetRadius(), roCase.fRadius) << roCase.szAttributes;
        EXPECT_EQ(spStage->m_vecConstraint[0]->fnGetSea(), roCase.iSea);
        NiPoint3 kPosition;
        spStage->m_vecConstraint[0]->fnGetPosition(kPosition);
        EXPECT_NEAR(kPosition.x, 1.02f, 1e-5f); // snapped to the grid
        EXPECT_FLOAT_EQ(kPosition.z, 3.3f);     // z is not snapped
        EXPECT_NE(spStage->m_vecConstraint[0]->fnGetID(), 0u);
    }
}

TEST(StageXml, LandscapeParametersAndTextures)
{
    // Covers three ways of not giving a usable value: stage_avg_height is empty and keeps 800, the
    // persistance is absent and keeps 0.5, and 1e45 is beyond the float range and becomes FLT_MAX.
    StageDataPtr spStage = fn_spLoad(fn_oStage(
        "<section length=\"1\" slope=\"0\"/>",
        "<landscape><landscape_datas snow_height=\"1500\" stage_avg_height=\"\" terrain_noise_scale=\"1e45\" "
        "terrain_noise_num_octaves=\"5\"/>"
        "<landscape_textures CLIMAT_SAND=\"s.bmp\" CLIMAT_LAND=\"l.bmp\" CLIMAT_SLOPE=\"sl.bmp\" "
        "CLIMAT_SLOPEHIGH=\"sh.bmp\" CLIMAT_BEFORESNOW=\"bs.bmp\" CLIMAT_SNOW=\"sn.bmp\"/></landscape>"));
    const Landscape *poLandscape = spStage->m_poLandscape;
    EXPECT_FLOAT_EQ(poLandscape->fnGetSnowHeight(), 1500.0f);
    EXPECT_FLOAT_EQ(poLandscape->fnGetStageAvgHeight(), 800.0f); // empty keeps the default
    EXPECT_EQ(poLandscape->fnGetNoiseScale(), FLT_MAX);           // saturated
    EXPECT_FLOAT_EQ(poLandscape->fnGetNoisePersistance(), 0.5f);
    EXPECT_EQ(poLandscape->fnGetNoiseOctaves(), 5);
    // The names are listed in the order of the climate indices, so a texture stored under the
    // wrong climate is noticed.
    const char *a_szExpected[] = {"s.bmp", "l.bmp", "sl.bmp", "sh.bmp", "bs.bmp", "sn.bmp"};
    for (i32x i = 0; i < CLIMAT_MAX; ++i)
        EXPECT_STREQ(poLandscape->fnGetClimateTexture(i), a_szExpected[i]);
    EXPECT_EQ(poLandscape->fnGetCacheFlags(), 0u);
}

TEST(StageXml, OptionsUnderOtherOrPodium)
{
    struct Case
    {
        const char *szOptions;
        const char *szPodium;
        const char *szKit;
        i32x iAudience;
        i32x iForest;
    };
    // Both element names take the same options. Audience words become numbers: low is 2, normal is
    // 1, and an unknown word such as "crowded" gives 0. For the forest, an element without density
    // gives 0, while no element at all leaves -1. A kit without a name keeps "Center".
    const Case a_oCases[] = {
        {"<other><podiumname name=\"P.nif\"/><kit name=\"North\"/><audience density=\"low\"/><forest density=\"2\"/></other>",
         "P.nif", "North", 2, 2},
        {"<podium><audience density=\"normal\"/><forest/></podium>", "Podium_Commun_Small.nif", "Center", 1, 0},
        {"<other><audience density=\"crowded\"/><kit/></other>", "Podium_Commun_Small.nif", "Center", 0, -1},
    };
    for (const Case &roCase : a_oCases)
    {
        StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"1\" slope=\"0\"/>", roCase.szOptions));
        EXPECT_STREQ(spStage->m_szPodium.c_str(), roCase.szPodium) << roCase.szOptions;
        EXPECT_STREQ(spStage->m_szKit.c_str(), roCase.szKit) << roCase.szOptions;
        EXPECT_EQ(spStage->m_iAudienceDensity, roCase.iAudience) << roCase.szOptions;
        EXPECT_EQ(spStage->m_iForestDensity, roCase.iForest) << roCase.szOptions;
    }
}

TEST(StageXml, NumbersAreFiniteAndSaturate)
{
    StageDataPtr spStage = fn_spLoad(
        "<s><profile><section length=\"nan\" slope=\"inf\"/><section length=\" +0.5x\" slope=\"-1e999\"/></profile>"
        "<top><point x=\"nan\" y=\"-inf\"/></top><other><forest density=\"1e3\"/></other></s>");
    // The first point plus one for each section, so the section with the unreadable length still
    // counts, with length 0.
    ASSERT_EQ(spStage->m_vecProfileLength.size(), 3u);
    EXPECT_EQ(spStage->m_vecProfileLength[1], 0.0f);
    // Leading space, the plus sign and the trailing x are tolerated: " +0.5x" reads as 0.5, which
    // is 50 units.
    EXPECT_FLOAT_EQ(spStage->m_vecProfileLength[2], 50.0f);
    for (const NiPoint3 &rkPoint : spStage->m_vecProfilePoint)
        EXPECT_TRUE(std::isfinite(rkPoint.y) && std::isfinite(rkPoint.z));
    EXPECT_EQ(spStage->fnGetWaypoint(0)->fnGetPosition().x, 0.0f);
    // Minus infinity becomes a very large negative number that is still finite, while nan becomes
    // 0.
    EXPECT_LT(spStage->fnGetWaypoint(0)->fnGetPosition().y, -1e38f);
    EXPECT_EQ(spStage->m_iForestDensity, 1); // atoi stops at the 'e'
}

TEST(StageXml, AFileThatCannotBeReadFailsAndKeepsTheStage)
{
    // A good stage is loaded first, so its length of 100 can show that a failed load changed
    // nothing in the profile.
    StageDataPtr spStage = fn_spLoad(fn_oStage("<section length=\"1\" slope=\"0\"/>"));
    // Empty text, unclosed elements, text without an element, and a declaration with no root after
    // it.
    const char *a_szBad[] = {"", "<stage><profile>", "just text", "<?xml version=\"1.0\"?>"};
    for (const char *szBad : a_szBad)
    {
        const ui32x uiBefore = fn_uiReports();
        // A failed load returns 1 and makes one report. The file name is still changed to that of
        // the failed file, although the contents stay those of the last good load.
        EXPECT_EQ(LoadStageXmlFromMemory(spStage, szBad, strlen(szBad), "bad.xml"), 1) << szBad;
        EXPECT_EQ(fn_uiReports() - uiBefore, 1u);
        EXPECT_STREQ(spStage->m_szFileName.c_str(), "bad.xml");
        EXPECT_FLOAT_EQ(spStage->GetProfileLength(), 100.0f);
    }
    EXPECT_EQ(LoadStageXml(spStage, "/nonexistent/folder/stage.xml"), 1);
    EXPECT_STREQ(spStage->m_szFileName.c_str(), "/nonexistent/folder/stage.xml");
}

namespace
{
// Under a numeric locale whose decimal separator is a comma.
class StageXmlCommaLocale : public testing::Test
{
protected:
    TestSupport_CCommaLocale m_oLocale;
    // Refers into m_oLocale, so it must stay declared after it.
    const bool &m_bActive = m_oLocale.m_bActive;
};
} // namespace

TEST_F(StageXmlCommaLocale, NumbersAreReadAndWrittenWithAPoint)
{
    if (!m_bActive)
        GTEST_SKIP() << "this C library cannot load a numeric locale from LOCPATH";
    StageDataPtr spStage = fn_spLoad("<s><profile><section length=\"1.5\" slope=\"0\"/></profile>"
                                     "<top><point x=\"2.5\" y=\"0\"/></top></s>");
    // Under this locale a reader that relied on the C library's would stop at the point and see 1
    // and 2 in place of 1.5 and 2.5.
    EXPECT_FLOAT_EQ(spStage->GetProfileLength(), 150.0f);
    EXPECT_FLOAT_EQ(spStage->fnGetWaypoint(0)->fnGetPosition().x, 2.5f);
    const std::string oPath = Plat_fn_oMakeTempFile("zv_stage_");
    spStage->fnSaveXml(oPath.c_str());
    tinyxml2::XMLDocument oDocument;
    ASSERT_EQ(oDocument.LoadFile(oPath.c_str()), tinyxml2::XML_SUCCESS);
    // The file is read back as plain XML and not through the stage loader, so a comma written and
    // read with the same error could not cancel out.
    EXPECT_STREQ(oDocument.RootElement()->FirstChildElement("top")->FirstChildElement("point")->Attribute("x"),
                 "2.500000");
    remove(oPath.c_str());
}

namespace
{
void fn_vExpectEqualStages(const StageData &_roA, const StageData &_roB)
{
    // Sizes are asserted before each loop because the loops index both stages. An ASSERT returns
    // from this function only; the calling test goes on.
    ASSERT_EQ(_roA.fnGetNbWaypoints(), _roB.fnGetNbWaypoints());
    for (ui32x i = 0; i < _roA.fnGetNbWaypoints(); ++i)
    {
        // Exact comparison is meant. Floats near 100 are about 7.6e-6 apart, so the six decimals
        // written are enough to read the same value back.
        EXPECT_EQ(_roA.fnGetWaypoint(i)->fnGetPosition(), _roB.fnGetWaypoint(i)->fnGetPosition()) << i;
        EXPECT_EQ(_roA.fnGetWaypoint(i)->fnIsCheckpoint(), _roB.fnGetWaypoint(i)->fnIsCheckpoint()) << i;
    }
    // Profile data is compared exactly too: both stages compute it from the same text, so the
    // results must agree to the last bit.
    EXPECT_EQ(_roA.m_vecProfilePoint, _roB.m_vecProfilePoint);
    EXPECT_EQ(_roA.m_vecProfileLength, _roB.m_vecProfileLength);
    EXPECT_EQ(_roA.m_vecCheckpoint, _roB.m_vecCheckpoint);
    EXPECT_EQ(_roA.m_vecPavementSection, _roB.m_vecPavementSection);
    EXPECT_EQ(_roA.fnIsCircuit(), _roB.fnIsCircuit());
    EXPECT_EQ(_roA.fnGetNbLaps(), _roB.fnGetNbLaps());
    EXPECT_EQ(_roA.fnIsIndividualTimeTrial(), _roB.fnIsIndividualTimeTrial());
    ASSERT_EQ(_roA.fnGetNbSprints(), _roB.fnGetNbSprints());
    for (ui32x i = 0; i < _roA.fnGetNbSprints(); ++i)
    {
        EXPECT_STREQ(_roA.fnGetSprint(i)->fnGetType().c_str(), _roB.fnGetSprint(i)->fnGetType().c_str());
        EXPECT_STREQ(_roA.fnGetSprint(i)->fnGetName().c_str(), _roB.fnGetSprint(i)->fnGetName().c_str());
        EXPECT_EQ(_roA.fnGetSprint(i)->m_fFirstValue, _roB.fnGetSprint(i)->m_fFirstValue);
    }
    ASSERT_EQ(_roA.fnGetSounds().size(), _roB.fnGetSounds().size());
    for (size_t i = 0; i < _roA.fnGetSounds().size(); ++i)
    {
        EXPECT_STREQ(_roA.fnGetSounds()[i]->fnGetFile(), _roB.fnGetSounds()[i]->fnGetFile());
        EXPECT_EQ(_roA.fnGetSounds()[i]->fnGetPosition(), _roB.fnGetSounds()[i]->fnGetPosition());
    }
    ASSERT_EQ(_roA.m_vecConstraint.size(), _roB.m_vecConstraint.size());
    for (size_t i = 0; i < _roA.m_vecConstraint.size(); ++i)
    {
        NiPoint3 kA, kB;
        // The getter fills its argument, hence the two locals. IDs are not compared, here or for
        // waypoints.
        _roA.m_vecConstraint[i]->fnGetPosition(kA);
        _roB.m_vecConstraint[i]->fnGetPosition(kB);
        EXPECT_EQ(kA, kB);
        EXPECT_EQ(_roA.m_vecConstraint[i]->fnGetRadius(), _roB.m_vecConstraint[i]->fnGetRadius());
        EXPECT_EQ(_roA.m_vecConstraint[i]->fnGetSea(), _roB.m_vecConstraint[i]->fnGetSea());
    }
    EXPECT_EQ(_roA.m_poLandscape->fnGetSnowHeight(), _roB.m_poLandscape->fnGetSnowHeight());
    EXPECT_EQ(_roA.m_poLandscape->fnGetStageAvgHeight(), _roB.m_poLandscape->fnGetStageAvgHeight());
    EXPECT_EQ(_roA.m_poLandscape->fnGetNoiseScale(), _roB.m_poLandscape->fnGetNoiseScale());
    EXPECT_EQ(_roA.m_poLandscape->fnGetNoisePersistance(), _roB.m_poLandscape->fnGetNoisePersistance());
    EXPECT_EQ(_roA.m_poLandscape->fnGetNoiseOctaves(), _roB.m_poLandscape->fnGetNoiseOctaves());
    for (i32x i = 0; i < CLIMAT_MAX; ++i)
        EXPECT_STREQ(_roA.m_poLandscape->fnGetClimateTexture(i), _roB.m_poLandscape->fnGetClimateTexture(i));
    ASSERT_EQ(_roA.m_vecIsolatedBuilding.size(), _roB.m_vecIsolatedBuilding.size());
    for (size_t i = 0; i < _roA.m_vecIsolatedBuilding.size(); ++i)
        EXPECT_STREQ(_roA.m_vecIsolatedBuilding[i]->fnGetFile(), _roB.m_vecIsolatedBuilding[i]->fnGetFile());
    EXPECT_STREQ(_roA.m_szPodium.c_str(), _roB.m_szPodium.c_str());
    EXPECT_STREQ(_roA.m_szKit.c_str(), _roB.m_szKit.c_str());
    EXPECT_EQ(_roA.m_iAudienceDensity, _roB.m_iAudienceDensity);
    EXPECT_EQ(_roA.m_iForestDensity, _roB.m_iForestDensity);
}

// A stage with something in each part that the comparison looks at, including a radius in both
// units and options under "podium". The sections add up to 2.4, or 240 units, with the checkpoint
// at 120, the paved part from 120 to 160 and the first sprint at 160.
const char *const s_szFullStage =
    "<?xml version=\"1.0\"?>\n"
    "<stage>"
    "<profile><circuit loop=\"2\"/><start altitude=\"120\" itt=\"1\"/>"
    "<section length=\"1.2\" slope=\"3.5\"/><checkpoint/><pavement_begin/><section length=\"0.4\" slope=\"-2\"/>"
    "<pavement_end/><sprint type=\"sprint_bonif\" name=\"Town\"/><sound type=\"crowd\" file=\"cheer.wav\"/>"
    "<section length=\"0.8\" slope=\"-1.5\"/><sprint type=\"finish_flatstage\" name=\"Finish\"/></profile>"
    "<top><point x=\"0\" y=\"0\"/><point x=\"100.013\" y=\"20\" checkpoint=\"1\"/><point x=\"160\" y=\"-40.5\"/>"
    "<point x=\"60\" y=\"-90\"/></top>"
    "<roads/>"
    "<landscape><landscape_datas snow_height=\"1800\" stage_avg_height=\"650.5\" terrain_noise_scale=\"1500\" "
    "terrain_noise_persistance=\"0.45\" terrain_noise_num_octaves=\"6\"/>"
    "<landscape_textures CLIMAT_SAND=\"a.bmp\" CLIMAT_LAND=\"b.bmp\" CLIMAT_SLOPE=\"c.bmp\" CLIMAT_SLOPEHIGH=\"d.bmp\" "
    "CLIMAT_BEFORESNOW=\"e.bmp\" CLIMAT_SNOW=\"f.bmp\"/>"
    "<constraint x=\"10\" y=\"20\" z=\"5.5\" radius=\"4\" sea=\"1\"/><constraint x=\"-30.5\" y=\"8\" z=\"0\" radius_m=\"75\"/>"
    "</landscape>"
    "<isolated_buildings><isolated file=\"Blocs\\IsolatedBuildings\\Farm\\farm.nif\" x=\"12.5\" y=\"-4\" z=\"1\" nx=\"0\" "
    "ny=\"0\" nz=\"1\" angle=\"0.5\"/></isolated_buildings>"
    "<podium><podiumname name=\"Podium_Big.nif\"/><kit name=\"Alps\"/><audience density=\"low\"/>"
    "<forest density=\"3\"/></podium>"
    "</stage>";
} // namespace

TEST(StageXml, LoadingSavingAndReloadingGivesAnEqualStage)
{
    StageDataPtr spFirst = fn_spLoad(s_szFullStage);
    // Two empty stages would also compare equal, so the test first makes sure that the contents
    // were really read.
    ASSERT_EQ(spFirst->fnGetNbWaypoints(), 4u);
    ASSERT_EQ(spFirst->m_vecIsolatedBuilding.size(), 1u);
    const std::string oPath = Plat_fn_oMakeTempFile("zv_stage_");
    ASSERT_FALSE(oPath.empty());
    spFirst->fnSaveXml(oPath.c_str());

    // Loading goes into a new stage, so nothing can be left over from the first one.
    StageDataPtr spSecond = new StageData();
    ASSERT_EQ(LoadStageXml(spSecond, oPath.c_str()), 0);
    fn_vExpectEqualStages(*spFirst, *spSecond);

    // The options went under "other"; the "podium" element is gone; the profile is as read.
    tinyxml2::XMLDocument oDocument;
    ASSERT_EQ(oDocument.LoadFile(oPath.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement *poRoot = oDocument.RootElement();
    EXPECT_EQ(poRoot->FirstChildElement("podium"), nullptr);
    ASSERT_NE(poRoot->FirstChildElement("other"), nullptr);
    EXPECT_STREQ(poRoot->FirstChildElement("other")->FirstChildElement("podiumname")->Attribute("name"),
                 "Podium_Big.nif");
    ASSERT_NE(poRoot->FirstChildElement("profile"), nullptr);
    EXPECT_NE(poRoot->FirstChildElement("profile")->FirstChildElement("circuit"), nullptr);

    // Saved again, the second stage gives the same file.
    const std::string oPath2 = Plat_fn_oMakeTempFile("zv_stage_");
    spSecond->fnSaveXml(oPath2.c_str());
    StageDataPtr spThird = new StageData();
    // A second round catches values that drift with every save, such as a radius scaled again or a
    // position snapped again. The results are compared as loaded stages.
    ASSERT_EQ(LoadStageXml(spThird, oPath2.c_str()), 0);
    fn_vExpectEqualStages(*spSecond, *spThird);
    remove(oPath.c_str());
    remove(oPath2.c_str());
}

TEST(StageXml, AStageNeverLoadedOrFailedToLoadIsSavedAsANewDocument)
{
    StageDataPtr spNew = new StageData();
    spNew->m_szKit = "Coast";
    StageDataPtr spFailed = new StageData();
    const char szBad[] = "<stage><top>";
    // The size leaves out the array's terminating zero, which is not part of the XML text.
    EXPECT_EQ(LoadStageXmlFromMemory(spFailed, szBad, sizeof(szBad) - 1, "bad.xml"), 1);
    // Neither stage has a usable document to write back: one never read any, the other's parse
    // failed. Both must still produce a file that loads.
    for (StageData *poStage : {spNew.GetRaw(), spFailed.GetRaw()})
    {
        const std::string oPath = Plat_fn_oMakeTempFile("zv_stage_");
        poStage->fnSaveXml(oPath.c_str());
        StageDataPtr spReloaded = new StageData();
        ASSERT_EQ(LoadStageXml(spReloaded, oPath.c_str()), 0);
        // The value set by hand reaches the file, and the failed stage writes the default kit
        // instead of anything from the broken text.
        EXPECT_STREQ(spReloaded->m_szKit.c_str(), poStage == spNew ? "Coast" : "Center");
        // An unset forest density must come back as -1; 0 would mean that an element without a
        // value had been written.
        EXPECT_EQ(spReloaded->m_iForestDensity, -1);
        remove(oPath.c_str());
    }
}
