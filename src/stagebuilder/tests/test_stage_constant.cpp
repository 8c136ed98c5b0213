// Stage constants: the grid, the road-type conversion and every name and numeric table,
// each checked against its full expected contents.
#include "stagebuilder/StageConstant.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Taking the array by reference lets N be deduced, so the vector holds the whole table and an
// added or dropped entry fails the comparison. Turning the pointers into std::string compares the
// text, not the addresses.
template <size_t N>
std::vector<std::string> fn_oNames(const char *const (&_a_szNames)[N])
{
    return std::vector<std::string>(_a_szNames, _a_szNames + N);
}
// The same for plain values. Floats are compared exactly, so an expected number must be the same
// literal as in the table.
template <typename T, size_t N>
std::vector<T> fn_oValues(const T (&_a_Values)[N])
{
    return std::vector<T>(_a_Values, _a_Values + N);
}
} // namespace

TEST(StageConstant, Scalars)
{
    EXPECT_EQ(CStageConstant::m_fSplineSample, 2.0f);
    EXPECT_EQ(CStageConstant::m_fEpsilon, 0.01f);
    EXPECT_EQ(CStageConstant::m_fGridStep, 0.02f);
    EXPECT_EQ(CStageConstant::m_fWorldScale, 0.1f);
    EXPECT_EQ(CStageConstant::m_fAltitudeExaggeration, 2.0f);
    // atan(1) is a quarter of pi, so the argument is 45 degrees in radians. The cosine is worked
    // out in double and narrowed once, and the next line pins the resulting float.
    EXPECT_EQ(CStageConstant::m_fCos45, (f32x)cos(atan(1.0) * 4 / 4));
    EXPECT_EQ(CStageConstant::m_fCos45, 0.70710677f);
    // 0.1 has no exact float form, but the products still round to whole numbers: 150 becomes 15
    // and 600 becomes 60.
    EXPECT_EQ(CStageConstant::m_fWorldScale * 150.0f, 15.0f);
    EXPECT_EQ(CStageConstant::m_fWorldScale * 600.0f, 60.0f);
}

// Rounds to the nearest multiple of 0.02. For 1.234 that is 61.7 steps, rounded to 62, which gives
// 1.24. Exact halves go upwards, so 0.01 becomes 0.02 while -0.01 becomes 0.
TEST(StageConstant, RoundToGrid)
{
    struct
    {
        f32x m_fValue, m_fExpected;
    } a_oCases[] = {{0.011f, 0.02f}, {0.009f, 0.0f}, {-0.009f, 0.0f}, {1.234f, 1.24f},
                    {0.01f, 0.02f},  {-0.01f, 0.0f}, {-0.011f, -0.02f}, {0.0f, 0.0f}, {100.0f, 100.0f}};
    // Around 100 neighbouring floats lie about 7.6e-6 apart, so for that case the tolerance of
    // 1e-6 asks for the exact value.
    for (const auto &roCase : a_oCases)
        EXPECT_NEAR(CStageConstant::fnRoundToGrid(roCase.m_fValue), roCase.m_fExpected, 1e-6f) << roCase.m_fValue;
    // Exact where the loop allows a tolerance: a tiny remainder is refused, though a negative zero
    // still compares equal.
    EXPECT_EQ(CStageConstant::fnRoundToGrid(-0.009f), 0.0f);
}

// The conversion swaps 1 and 3 and keeps 0 and 2, so applying it twice gives the first number
// back. Anything else yields 2 and a report. The return value alone cannot tell a bad type from a
// real 2.
TEST(StageConstant, ConvertRoadTypeReportsAnythingButTheFourRoads)
{
    struct
    {
        i32x m_iType, m_iExpected;
        bool m_bReported;
    } a_oCases[] = {{0, 0, false}, {1, 3, false}, {2, 2, false}, {3, 1, false}, {4, 2, true}, {-1, 2, true}};
    for (const auto &roCase : a_oCases)
    {
        // Types 4 and -1 may reach the same assert, so the sites are reset for every case and each
        // one is judged by itself.
        fn_vAssertResetSites();
        ui32x uiBefore = fn_uiAssertGetReportCount();
        EXPECT_EQ(CStageConstant::fnConvertRoadType(roCase.m_iType), roCase.m_iExpected) << roCase.m_iType;
        // Asks only whether the count moved, not by how much.
        EXPECT_EQ(fn_uiAssertGetReportCount() != uiBefore, roCase.m_bReported) << roCase.m_iType;
    }
}

// The order of the entries matters as much as their spelling, since the tables are read by index.
// An entry put in the middle would shift the meaning of those after it.
TEST(StageConstant, EnumerationNames)
{
    typedef std::vector<std::string> tdNames;
    EXPECT_EQ(fn_oNames(CStageConstant::m_a7_szRoadTypeName),
              (tdNames{"Nationale", "Departementale", "Locale", "Speciale", "SmallRiver", "MediumRiver", "LargeRiver"}));
    EXPECT_EQ(fn_oNames(CStageConstant::m_a7_szRoadTypeDisplayName),
              (tdNames{"Nationale", "Departementale", "Locale", "Speciale", "Small River", "Medium River", "Large River"}));
    // Five prefixes stand beside seven road type names, so an index that is valid for the names
    // can run past the end of this table.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a5_szRoadTypePrefix), (tdNames{"N_", "D_", "L_", "S1_", "S2_"}));
    // The accents are single Latin-1 bytes, not UTF-8 pairs. The literal is split after \xE9
    // because a hex escape takes in every hex digit that follows, and the "e" of "es" would become
    // part of it.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a7_szSpecialTownDisplayName),
              (tdNames{"none", "Bruges", "Champs Elys\xE9" "es", "Compi\xE8" "gne", "Li\xE8" "ge", "Noirmoutier",
                       "Velodrome de Roubaix"}));
    // Runs in step with the display names above: index 2 is the Champs Elysées in one table and
    // "ChampsElysees" in the other. Reordering one means reordering both.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a7_szSpecialTownFileName),
              (tdNames{"none", "Bruges", "ChampsElysees", "Compiegne", "Liege", "Noirmoutier", "Velodrome"}));
    // Index 0 is an empty string, so code that prints a size has to expect a blank name.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a6_szLocalitySize),
              (tdNames{"", "Locality", "Village", "Small", "Medium", "Large"}));
    // Both T forms carry the same letter, so the enumerator cannot be found again from the name.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_szIntersection), (tdNames{"X", "T", "T"}));
    EXPECT_EQ(CStageConstant_EIntersection_X, 0);
    EXPECT_EQ(CStageConstant_EIntersection_T_Minor, 1);
    EXPECT_EQ(CStageConstant_EIntersection_T_Major, 2);
    EXPECT_EQ(fn_oValues(CStageConstant::m_a4_iCornerAngle), (std::vector<i32x>{0, 45, 90, 135}));
    // Seven entries, with no "S" among them, so the index does not cover a full compass of eight.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a7_szDirection), (tdNames{"SW", "W", "NW", "N", "NE", "E", "SE"}));
    EXPECT_EQ(fn_oNames(CStageConstant::m_a20_szSprintType),
              (tdNames{"null", "mountain_hc", "mountain_1", "mountain_2", "mountain_3", "mountain_4", "sprint_bonif",
                       "timetrial_split", "finish_classic", "finish_flatstage", "finish_hillstage",
                       "finish_mountainstage", "finish_mountain_hc", "finish_mountain_1", "finish_mountain_2",
                       "finish_mountain_3", "finish_race", "ladder_bonus", "finish_itt", "finish_ttt"}));
    // 19 is the last index of the 20 names above, which ties the end of the enumeration to the end
    // of the table.
    EXPECT_EQ(CStageConstant_ESprint_FinishTTT, 19);
    // Runs from dense to sparse, and so do the three density factors in NumericTables: 2, 1 and
    // 0.2.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_szAudienceDensity), (tdNames{"high", "normal", "low"}));
}

TEST(StageConstant, NameLists)
{
    typedef std::vector<std::string> tdNames;
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_szTownBlocFile),
              (tdNames{"bloc_buildings1", "bloc_buildings2", "bloc_buildings3"}));
    // The helper takes a one-dimensional array, so the marking table is checked one row at a time.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_a7_szMarkingTexture[0]),
              (tdNames{"marquage01", "marquage02", "marquage08", "marquage04", "marquage05", "marquage07", "marquage19"}));
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_a7_szMarkingTexture[1]),
              (tdNames{"marquage10", "marquage10", "marquage10", "marquage20", "marquage06", "marquage06", "marquage06"}));
    EXPECT_EQ(fn_oNames(CStageConstant::m_a3_a7_szMarkingTexture[2]),
              (tdNames{"marquage11", "marquage13", "marquage15", "marquage17", "marquage20", "marquage22", "marquage04"}));
    // Sets 0 and 2 hold the same three names, so on a failure the set number in the message is
    // what tells them apart.
    const tdNames a_oNode[5] = {{"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"},
                                {"N_marquage01_d", "N_marquage19_d", "N_marquage03_d"},
                                {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"},
                                {"N_marquage06_d", "N_marquage12_d", "N_marquage16_d"},
                                {"N_marquage06_d", "N_marquage12_d", "N_marquage14_d"}};
    for (int iSet = 0; iSet < 5; ++iSet)
        EXPECT_EQ(fn_oNames(CStageConstant::m_a5_a3_szMarkingNodeTexture[iSet]), a_oNode[iSet]) << iSet;
    // The folder ends in its separator, so a file name from the next table can be appended
    // directly. Each backslash is doubled only for the C++ literal.
    EXPECT_STREQ(CStageConstant::m_szBorderTemplateFolder, "Blocs\\Borders\\");
    EXPECT_EQ(fn_oNames(CStageConstant::m_a6_szBorderTemplateFile),
              (tdNames{"bloc_borders_field.xml", "bloc_borders_locality.xml", "bloc_borders_village.xml",
                       "bloc_borders_small_city.xml", "bloc_borders_medium_city.xml", "bloc_borders_large_city.xml"}));
    // "Default_SlopeHigh.bmp" stands at both index 3 and index 4. Removing the repeat would move
    // the snow texture from index 5 to 4.
    EXPECT_EQ(fn_oNames(CStageConstant::m_a6_szDefaultTerrainTexture),
              (tdNames{"Default_Sand.bmp", "Default_Land.bmp", "Default_Slope.bmp", "Default_SlopeHigh.bmp",
                       "Default_SlopeHigh.bmp", "Default_Snow.bmp"}));
    for (int iZone = 0; iZone < 27; ++iZone)
    {
        // The kinds change at zero-based indexes 8, 16 and 23, giving 8 logos, 8 banners, 7 boards
        // and 4 panels.
        const char *szKind = iZone < 8 ? "Logo" : iZone < 16 ? "Banner" : iZone < 23 ? "Board" : "Panel";
        char a_cExpected[32];
        // The number in the name is one above the index and padded to two digits, so index 16 ends
        // in "17_Board". The longest result has 20 characters and fits the buffer with its
        // terminator.
        snprintf(a_cExpected, sizeof(a_cExpected), "Ruvuroz_Ad_%02d_%s", iZone + 1, szKind);
        EXPECT_STREQ(CStageConstant::m_a27_szAdZone[iZone], a_cExpected);
    }
    EXPECT_STREQ(CStageConstant::m_szMaterialTransition, "transition");
    EXPECT_STREQ(CStageConstant::m_szMaterialAsphalte, "asphalte");
    EXPECT_STREQ(CStageConstant::m_szMaterialBerge, "berge");
    EXPECT_STREQ(CStageConstant::m_szMaterialBergeVille, "berge_ville");
    EXPECT_STREQ(CStageConstant::m_szDefaultPodium, "Podium_Commun_Small.nif");
    EXPECT_STREQ(CStageConstant::m_szPodiumNode, "IRC_podium");
    // The cache test in test_stage_build.cpp spells this suffix out in the key it deletes, so a
    // change here has to be made there too.
    EXPECT_STREQ(CStageConstant::m_szAudienceSuffix, ".audience");
}

TEST(StageConstant, UserProperties)
{
    struct
    {
        const char *m_szName;
        i32x m_iType, m_iFlag;
    } a_oExpected[] = {{"NULL", 0, 0},         {"AO_Root", 0, 0},      {"AO_Blocker", 0, 0},   {"priority", 1, 0},
                       {"width", 2, 0},        {"length", 2, 0},       {"deformation", 3, 1},  {"slope_max", 1, 0},
                       {"slope_min", 1, 0},    {"building", 0, 0},     {"building_min", 2, 0}, {"building_max", 2, 0},
                       {"instance", 3, 0}};
    // Has to hold before the loop runs, since the loop counts to the enumerator and would read
    // past the expected rows if there were fewer.
    ASSERT_EQ(std::size(a_oExpected), (size_t)CStageConstant_EUserProp_Count);
    for (int iProp = 0; iProp < CStageConstant_EUserProp_Count; ++iProp)
    {
        EXPECT_STREQ(CStageConstant::m_a13_oUserProperty[iProp].m_szName, a_oExpected[iProp].m_szName);
        EXPECT_EQ(CStageConstant::m_a13_oUserProperty[iProp].m_iType, a_oExpected[iProp].m_iType) << iProp;
        EXPECT_EQ(CStageConstant::m_a13_oUserProperty[iProp].m_iFlag, a_oExpected[iProp].m_iFlag) << iProp;
    }
}

TEST(StageConstant, NumericTables)
{
    typedef std::vector<f32x> tdReals;
    typedef std::vector<i32x> tdInts;
    EXPECT_EQ(fn_oValues(CStageConstant::m_a7_fStartLeadIn), (tdReals{0, 80, 286, 50, 50, 0, 249.63745f}));
    // Compared index by index with the next table, each bloc is wider than its road: 9 against 7
    // for the first, 60 against 3 for the fifth.
    EXPECT_EQ(fn_oValues(CStageConstant::m_a7_fRoadBlocWidth), (tdReals{9, 7.5f, 6.5f, 5, 60, 24, 8}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a7_fRoadWidth), (tdReals{7, 5.5f, 4, 2, 3, 3, 3}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a3_fRoadBlocLength), (tdReals{40, 4, 6}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_fRoadTableC), (tdReals{0, 2, 2, 1.5f, 2.5f, 3.5f}));
    // Six tables of seven values each, checked one after the other; the printed table number shows
    // which one differs.
    const tdReals a_oTown[6] = {{0, 268, 840, 320, 500, 320, 192}, {0, 134, 420, 0, 0, 160, 96},
                                {0, 328, 228, 360, 500, 0, 192},  {0, 0, 0, 0, 0, 0, 66},
                                {0, 0, 0, 180, 0, 0, 0},          {0, 10, 10, 10, 10, 10, 10}};
    for (int iTable = 0; iTable < 6; ++iTable)
        EXPECT_EQ(fn_oValues(CStageConstant::m_a6_a7_fSpecialTown[iTable]), a_oTown[iTable]) << iTable;
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a7_iSpecialTownFlag[0]), (tdInts{0, 1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a7_iSpecialTownFlag[1]), (tdInts{1, 1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_fRoadTableD), (tdReals{0, 100, 200, 400, 600, 1000}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a2_a4_fTable4[0][0]), (tdReals{0, 20, 7, 6}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a2_a4_fTable4[0][1]), (tdReals{0, 40, 32, 40}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a2_a4_fTable4[1][0]), (tdReals{0, 15, 12, 6}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a2_a4_fTable4[1][1]), (tdReals{0, 80, 32, 34}));
    // Each count is half of the one before, down to 1.
    EXPECT_EQ(fn_oValues(CStageConstant::m_a5_iCount), (tdInts{16, 8, 4, 2, 1}));
    EXPECT_EQ(CStageConstant::m_iCountAfter, 8);
    EXPECT_EQ(CStageConstant::m_fCountAfter, 2.0f);
    const tdReals a_oWeights[2][3] = {{{0.7f, 0.3f, 0}, {0.2f, 0.5f, 0.3f}, {0.1f, 0.4f, 0.5f}},
                                      {{1, 0, 0}, {0.8f, 0.2f, 0}, {0.4f, 0.5f, 0.1f}}};
    for (int iTable = 0; iTable < 2; ++iTable)
        for (int iRow = 0; iRow < 3; ++iRow)
        {
            // Ties the real table to the expected rows, so the sum taken below over the expected
            // figures holds for the table too.
            EXPECT_EQ(fn_oValues(CStageConstant::m_a2_a3_a3_fTownFileWeight[iTable][iRow]), a_oWeights[iTable][iRow]);
            f32x fSum = 0;
            for (f32x fWeight : a_oWeights[iTable][iRow])
                fSum += fWeight;
            // Each row shares out a total of 1, for example 0.2 + 0.5 + 0.3, so raising one weight
            // means lowering another. The tolerance absorbs float rounding in the sum.
            EXPECT_NEAR(fSum, 1.0f, 1e-6f);
        }
    // After the zero for level 0 the figures double with each level, from 75 at level 1 to 1200 at
    // level 5.
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_iAudienceByLevel), (tdInts{0, 75, 150, 300, 600, 1200}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a3_fAudienceDensityFactor), (tdReals{2, 1, 0.2f}));
    // The same factors that fnGetStageBuildFactor returns by level in the clamp test below, so a
    // new figure has to be entered in both tests.
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_fStageBuildFactor), (tdReals{0, 0.3f, 0.7f, 1.2f, 3, 10}));
    EXPECT_EQ(CStageConstant::m_fDefaultLeadIn, 200.0f);
    // The same 200 by which the stage build test expects the profile to grow, so the two tests
    // have to change together.
    EXPECT_EQ(CStageConstant::m_fDefaultLeadOut, 200.0f);
    EXPECT_EQ(CStageConstant::m_fProfileLengthTolerance, 0.01f);
    EXPECT_EQ(CStageConstant::m_fRouteFitTolerance, 1.0f);
    EXPECT_EQ(CStageConstant::m_iRouteFitMaxIterations, 32);
    EXPECT_EQ(CStageConstant::m_iCitySwitchIndex, 3);
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_fRoadBuilderScalar), (tdReals{30, 30, 40, 0.15f, 20, 32}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a3_iRoadBuilderTable), (tdInts{0, 1, 2}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a5_fRoadBuilderTable), (tdReals{-0.2f, 0.25f, 1, 2, 2.5f}));
    EXPECT_EQ(fn_oValues(CStageConstant::m_a6_iRoadBuilderTable), (tdInts{5, 1, 1, 3, 4, 5}));
    EXPECT_EQ(CStageConstant::m_iRoadBuilderValue10, 10);
    EXPECT_EQ(CStageConstant::m_iRoadBuilderValue40, 40);
    EXPECT_EQ(CStageConstant::m_iStageDescriptionValue, 8);
    EXPECT_EQ(CStageConstant::m_fPodiumValue, 50.0f);
}

// Levels 0 to 5 index six entries, and anything outside is moved to the nearer end: -3 reads entry
// 0 and 9 reads entry 5. Callers may therefore pass a level without a range check.
TEST(StageConstant, LevelTablesClampTheLevel)
{
    struct
    {
        i32x m_iLevel, m_iAudience;
        f32x m_fFactor;
    } a_oCases[] = {{-3, 0, 0}, {0, 0, 0}, {1, 75, 0.3f}, {4, 600, 3}, {5, 1200, 10}, {9, 1200, 10}};
    for (const auto &roCase : a_oCases)
    {
        EXPECT_EQ(CStageConstant::fnGetAudienceByLevel(roCase.m_iLevel), roCase.m_iAudience) << roCase.m_iLevel;
        EXPECT_EQ(CStageConstant::fnGetStageBuildFactor(roCase.m_iLevel), roCase.m_fFactor) << roCase.m_iLevel;
    }
}

// These strings are shared by the whole process, so the test holds only while nothing that ran
// earlier in it has set them.
TEST(StageConstant, GlobalStringsStartEmpty)
{
    EXPECT_STREQ(fn_roStageFileName().c_str(), "");
    // Room for at least 256 characters is there while the text is still empty. A larger buffer
    // passes as well.
    EXPECT_GE(fn_roStageFileName().GetBuffer()->m_uiCapacity, 256u);
    EXPECT_STREQ(fn_roShaderLibBasePath().c_str(), "");
}

TEST(StageConstant, SprintRecord)
{
    CStageSprintPtr spSprint = new CStageSprint();
    // The numbers start at -1 and not 0, so an untouched record can be told from a sprint placed
    // at the very start of the route.
    EXPECT_EQ(spSprint->m_fFirstValue, -1.0f);
    EXPECT_EQ(spSprint->fnGetPosition(), -1.0f);
    EXPECT_EQ(spSprint->m_fLastValue, -1.0f);
    EXPECT_STREQ(spSprint->fnGetType().c_str(), "");
    EXPECT_STREQ(spSprint->fnGetName().c_str(), "");
    EXPECT_GE(spSprint->m_oType.GetBuffer()->m_uiCapacity, 256u);
    EXPECT_GE(spSprint->m_oName.GetBuffer()->m_uiCapacity, 256u);

    // The three numbers are all different, so a copy that mixed up two fields would fail below.
    spSprint->m_fFirstValue = 1;
    spSprint->fnSetPosition(1234.5f);
    spSprint->fnSetType("finish_classic");
    spSprint->fnSetName("default sprint");
    spSprint->m_fLastValue = 3;
    CStageSprintPtr spCopy = new CStageSprint();
    // Copies into a record that already exists, so its defaults of -1 and empty text have to be
    // overwritten.
    spCopy->fnCopy(*spSprint);
    EXPECT_EQ(spCopy->m_fFirstValue, 1.0f);
    EXPECT_EQ(spCopy->fnGetPosition(), 1234.5f);
    EXPECT_EQ(spCopy->m_fLastValue, 3.0f);
    EXPECT_STREQ(spCopy->fnGetType().c_str(), "finish_classic");
    EXPECT_STREQ(spCopy->fnGetName().c_str(), "default sprint");
    // The copy's texts are its own.
    EXPECT_NE(spCopy->m_oName.GetBuffer(), spSprint->m_oName.GetBuffer());
    EXPECT_NE(spCopy->m_oType.GetBuffer(), spSprint->m_oType.GetBuffer());
}
