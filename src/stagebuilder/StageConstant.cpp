// Stage builder constants, name tables and numeric tables.
#include "stagebuilder/StageConstant.h"
#include "basic/Assert.h"
#include <cmath>

// Holds the stage builder's fixed tables and the small functions that round to the grid, convert
// road types and look up values by level. The level lookups share one clamp, so their tables must
// both keep six entries. The enumerations' name tables are read by position and must follow the
// enumerators in the header. Two global strings are created on first call and never deleted, so
// references to them stay valid until the program ends. Sprint records start from placeholder
// values and are duplicated field by field.
f32x CStageConstant::fnRoundToGrid(f32x _fValue)
{
    // The factor 50 is 1 / m_fGridStep, so the two must change together. 0.047 gives 2.35 + 0.5,
    // floored to 2, hence 0.04; flooring also sends a negative half upwards, -0.03 to -0.02.
    return floorf(_fValue * 50.0f + 0.5f) * m_fGridStep;
}

// Swaps 1 and 3 and keeps 0 and 2, so applying it twice restores the type. River types 4 to 6 have
// no case of their own and take the default branch.
i32x CStageConstant::fnConvertRoadType(i32x _iRoadType)
{
    switch (_iRoadType)
    {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 1;
    default:
        ZV_ASSERT(false, "not coded");
        return 2;
    }
}

NiStaticString &fn_roStageFileName()
{
    static NiStaticString *s_poName = new NiStaticString(256);
    return *s_poName;
}

NiStaticString &fn_roShaderLibBasePath()
{
    static NiStaticString *s_poPath = new NiStaticString();
    return *s_poPath;
}

CStageSprint::CStageSprint()
    : m_fFirstValue(-1.0f), m_fPosition(-1.0f), m_oType(256), m_oName(256), m_fLastValue(-1.0f)
{
}

// The NiRefObject base is not copied, so this record keeps its own reference count.
void CStageSprint::fnCopy(const CStageSprint &_roOther)
{
    m_fFirstValue = _roOther.m_fFirstValue;
    m_fPosition = _roOther.m_fPosition;
    m_oType.Copy(_roOther.m_oType);
    m_oName.Copy(_roOther.m_oName);
    m_fLastValue = _roOther.m_fLastValue;
}

// 5 is the last index of both level tables: -3 becomes 0 and 9 becomes 5.
static i32x s_fn_iClampLevel(i32x _iLevel)
{
    return _iLevel < 0 ? 0 : (_iLevel > 5 ? 5 : _iLevel);
}

i32x CStageConstant::fnGetAudienceByLevel(i32x _iLevel)
{
    return m_a6_iAudienceByLevel[s_fn_iClampLevel(_iLevel)];
}

f32x CStageConstant::fnGetStageBuildFactor(i32x _iLevel)
{
    return m_a6_fStageBuildFactor[s_fn_iClampLevel(_iLevel)];
}

// The header fixes the array bound, so leaving out an entry here would still compile and put a
// null pointer at the end.
const char *const CStageConstant::m_a7_szRoadTypeName[] = {
    "Nationale", "Departementale", "Locale", "Speciale", "SmallRiver", "MediumRiver", "LargeRiver"};
const char *const CStageConstant::m_a7_szRoadTypeDisplayName[] = {
    "Nationale", "Departementale", "Locale", "Speciale", "Small River", "Medium River", "Large River"};
// Indexed by ERoadPrefix, not by road type: index 4 is "S2_" here but a small river in the
// road-type tables, and types 5 and 6 would run past the end.
const char *const CStageConstant::m_a5_szRoadTypePrefix[] = {"N_", "D_", "L_", "S1_", "S2_"};
// Windows-1252 bytes, as the game's texts are ("\xE9" is e acute, "\xE8" e grave).
const char *const CStageConstant::m_a7_szSpecialTownDisplayName[] = {
    "none", "Bruges", "Champs Elys\xE9" "es", "Compi\xE8" "gne", "Li\xE8" "ge", "Noirmoutier", "Velodrome de Roubaix"};
// Same order as the display names, but without accents or spaces, and the last name is shortened.
const char *const CStageConstant::m_a7_szSpecialTownFileName[] = {
    "none", "Bruges", "ChampsElysees", "Compiegne", "Liege", "Noirmoutier", "Velodrome"};
const char *const CStageConstant::m_a6_szLocalitySize[] = {"", "Locality", "Village", "Small", "Medium", "Large"};
const char *const CStageConstant::m_a3_szIntersection[] = {"X", "T", "T"};
const i32x CStageConstant::m_a4_iCornerAngle[] = {0, 45, 90, 135};
// There is no south entry, so stepping past SE does not wrap round a full compass.
const char *const CStageConstant::m_a7_szDirection[] = {"SW", "W", "NW", "N", "NE", "E", "SE"};
// The finish kinds are not one unbroken range: "ladder_bonus" sits at 17, between "finish_race" at
// 16 and "finish_itt" at 18.
const char *const CStageConstant::m_a20_szSprintType[] = {
    "null",           "mountain_hc",      "mountain_1",           "mountain_2",         "mountain_3",
    "mountain_4",     "sprint_bonif",     "timetrial_split",      "finish_classic",     "finish_flatstage",
    "finish_hillstage", "finish_mountainstage", "finish_mountain_hc", "finish_mountain_1", "finish_mountain_2",
    "finish_mountain_3", "finish_race",   "ladder_bonus",         "finish_itt",         "finish_ttt"};
const char *const CStageConstant::m_a3_szAudienceDensity[] = {"high", "normal", "low"};

const char *const CStageConstant::m_a3_szTownBlocFile[] = {"bloc_buildings1", "bloc_buildings2", "bloc_buildings3"};
const char *const CStageConstant::m_a3_a7_szMarkingTexture[3][7] = {
    {"marquage01", "marquage02", "marquage08", "marquage04", "marquage05", "marquage07", "marquage19"},
    {"marquage10", "marquage10", "marquage10", "marquage20", "marquage06", "marquage06", "marquage06"},
    {"marquage11", "marquage13", "marquage15", "marquage17", "marquage20", "marquage22", "marquage04"}};
const char *const CStageConstant::m_a5_a3_szMarkingNodeTexture[5][3] = {
    {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"},
    {"N_marquage01_d", "N_marquage19_d", "N_marquage03_d"},
    {"N_marquage10_d", "N_marquage06_d", "N_marquage18_d"},
    {"N_marquage06_d", "N_marquage12_d", "N_marquage16_d"},
    {"N_marquage06_d", "N_marquage12_d", "N_marquage14_d"}};
const char *const CStageConstant::m_szBorderTemplateFolder = "Blocs\\Borders\\";
// Indexed by locality size; size 0, no locality, takes the field template.
const char *const CStageConstant::m_a6_szBorderTemplateFile[] = {
    "bloc_borders_field.xml",      "bloc_borders_locality.xml",   "bloc_borders_village.xml",
    "bloc_borders_small_city.xml", "bloc_borders_medium_city.xml", "bloc_borders_large_city.xml"};
const char *const CStageConstant::m_a6_szDefaultTerrainTexture[] = {
    "Default_Sand.bmp",      "Default_Land.bmp",      "Default_Slope.bmp",
    "Default_SlopeHigh.bmp", "Default_SlopeHigh.bmp", "Default_Snow.bmp"};
// The number in each name is its index plus one: logos fill 0 to 7, banners 8 to 15, boards 16 to
// 22 and panels 23 to 26.
const char *const CStageConstant::m_a27_szAdZone[] = {
    "Ruvuroz_Ad_01_Logo",   "Ruvuroz_Ad_02_Logo",   "Ruvuroz_Ad_03_Logo",   "Ruvuroz_Ad_04_Logo",
    "Ruvuroz_Ad_05_Logo",   "Ruvuroz_Ad_06_Logo",   "Ruvuroz_Ad_07_Logo",   "Ruvuroz_Ad_08_Logo",
    "Ruvuroz_Ad_09_Banner", "Ruvuroz_Ad_10_Banner", "Ruvuroz_Ad_11_Banner", "Ruvuroz_Ad_12_Banner",
    "Ruvuroz_Ad_13_Banner", "Ruvuroz_Ad_14_Banner", "Ruvuroz_Ad_15_Banner", "Ruvuroz_Ad_16_Banner",
    "Ruvuroz_Ad_17_Board",  "Ruvuroz_Ad_18_Board",  "Ruvuroz_Ad_19_Board",  "Ruvuroz_Ad_20_Board",
    "Ruvuroz_Ad_21_Board",  "Ruvuroz_Ad_22_Board",  "Ruvuroz_Ad_23_Board",  "Ruvuroz_Ad_24_Panel",
    "Ruvuroz_Ad_25_Panel",  "Ruvuroz_Ad_26_Panel",  "Ruvuroz_Ad_27_Panel"};
const char *const CStageConstant::m_szMaterialTransition = "transition";
const char *const CStageConstant::m_szMaterialAsphalte = "asphalte";
const char *const CStageConstant::m_szMaterialBerge = "berge";
const char *const CStageConstant::m_szMaterialBergeVille = "berge_ville";
const char *const CStageConstant::m_szDefaultPodium = "Podium_Commun_Small.nif";
const char *const CStageConstant::m_szPodiumNode = "IRC_podium";
const char *const CStageConstant::m_szAudienceSuffix = ".audience";

// Rows follow the EUserProp enumerators, so a new property needs its enumerator at the same
// position.
const CStageConstant_SUserProperty CStageConstant::m_a13_oUserProperty[] = {
    {"NULL", CStageConstant_EPropType_None, 0},
    {"AO_Root", CStageConstant_EPropType_None, 0},
    {"AO_Blocker", CStageConstant_EPropType_None, 0},
    {"priority", CStageConstant_EPropType_Integer, 0},
    {"width", CStageConstant_EPropType_Float, 0},
    {"length", CStageConstant_EPropType_Float, 0},
    {"deformation", CStageConstant_EPropType_String, 1},
    {"slope_max", CStageConstant_EPropType_Integer, 0},
    {"slope_min", CStageConstant_EPropType_Integer, 0},
    {"building", CStageConstant_EPropType_None, 0},
    {"building_min", CStageConstant_EPropType_Float, 0},
    {"building_max", CStageConstant_EPropType_Float, 0},
    {"instance", CStageConstant_EPropType_String, 0}};

const f32x CStageConstant::m_a7_fStartLeadIn[] = {0, 80, 286, 50, 50, 0, 249.63745f};
const f32x CStageConstant::m_a7_fRoadBlocWidth[] = {9, 7.5f, 6.5f, 5, 60, 24, 8};
const f32x CStageConstant::m_a7_fRoadWidth[] = {7, 5.5f, 4, 2, 3, 3, 3};
const f32x CStageConstant::m_a3_fRoadBlocLength[] = {40, 4, 6};
const f32x CStageConstant::m_a6_fRoadTableC[] = {0, 2, 2, 1.5f, 2.5f, 3.5f};
// Columns are special towns, and column 0, no town, is 0 in each row. Where the second row is not
// 0 it holds half the first, such as 134 for 268.
const f32x CStageConstant::m_a6_a7_fSpecialTown[6][7] = {
    {0, 268, 840, 320, 500, 320, 192}, {0, 134, 420, 0, 0, 160, 96}, {0, 328, 228, 360, 500, 0, 192},
    {0, 0, 0, 0, 0, 0, 66},            {0, 0, 0, 180, 0, 0, 0},      {0, 10, 10, 10, 10, 10, 10}};
const i32x CStageConstant::m_a2_a7_iSpecialTownFlag[2][7] = {{0, 1, 0, 1, 0, 0, 1}, {1, 1, 1, 1, 1, 0, 1}};
const f32x CStageConstant::m_a6_fRoadTableD[] = {0, 100, 200, 400, 600, 1000};
const f32x CStageConstant::m_a2_a2_a4_fTable4[2][2][4] = {{{0, 20, 7, 6}, {0, 40, 32, 40}},
                                                          {{0, 15, 12, 6}, {0, 80, 32, 34}}};
const i32x CStageConstant::m_a5_iCount[] = {16, 8, 4, 2, 1};
const i32x CStageConstant::m_iCountAfter = 8;
const f32x CStageConstant::m_fCountAfter = 2.0f;
// Each row of three adds up to 1, for instance 0.2 + 0.5 + 0.3, so an edit to one weight needs the
// others adjusted to keep that.
const f32x CStageConstant::m_a2_a3_a3_fTownFileWeight[2][3][3] = {
    {{0.7f, 0.3f, 0}, {0.2f, 0.5f, 0.3f}, {0.1f, 0.4f, 0.5f}},
    {{1, 0, 0}, {0.8f, 0.2f, 0}, {0.4f, 0.5f, 0.1f}}};
// Doubles from level 1 on, 75 up to 1200, with level 0 giving none.
const i32x CStageConstant::m_a6_iAudienceByLevel[] = {0, 75, 150, 300, 600, 1200};
// Same order as m_a3_szAudienceDensity: "high" is 2, "normal" 1 and "low" 0.2.
const f32x CStageConstant::m_a3_fAudienceDensityFactor[] = {2, 1, 0.2f};
const f32x CStageConstant::m_a6_fStageBuildFactor[] = {0, 0.3f, 0.7f, 1.2f, 3, 10};
const f32x CStageConstant::m_a6_fRoadBuilderScalar[] = {30, 30, 40, 0.15f, 20, 32};
const i32x CStageConstant::m_a3_iRoadBuilderTable[] = {0, 1, 2};
const f32x CStageConstant::m_a5_fRoadBuilderTable[] = {-0.2f, 0.25f, 1, 2, 2.5f};
const i32x CStageConstant::m_a6_iRoadBuilderTable[] = {5, 1, 1, 3, 4, 5};
