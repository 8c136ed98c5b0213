// Constants shared by every part of the stage builder: the route's step and grid, the
// world scale, the enumerations with their name tables, bloc and texture names, node user
// properties, the read-only numeric tables of the road and town builders, the global strings
// and the sprint record. Tables are constant data and the strings are made on first use, so
// nothing depends on the order of static initialisation.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "stagebuilder/NiStaticString.h"

enum
{
    CStageConstant_ERoadType_Nationale = 0,
    CStageConstant_ERoadType_Departementale,
    CStageConstant_ERoadType_Locale,
    CStageConstant_ERoadType_Speciale,
    CStageConstant_ERoadType_SmallRiver,
    CStageConstant_ERoadType_MediumRiver,
    CStageConstant_ERoadType_LargeRiver,
    CStageConstant_ERoadType_Count
};

enum
{
    CStageConstant_ERoadPrefix_N = 0,
    CStageConstant_ERoadPrefix_D,
    CStageConstant_ERoadPrefix_L,
    CStageConstant_ERoadPrefix_S1,
    CStageConstant_ERoadPrefix_S2,
    CStageConstant_ERoadPrefix_Count
};

enum
{
    CStageConstant_ESpecialTown_None = 0,
    CStageConstant_ESpecialTown_Bruges,
    CStageConstant_ESpecialTown_ChampsElysees,
    CStageConstant_ESpecialTown_Compiegne,
    CStageConstant_ESpecialTown_Liege,
    CStageConstant_ESpecialTown_Noirmoutier,
    CStageConstant_ESpecialTown_Velodrome,
    CStageConstant_ESpecialTown_Count
};

enum
{
    CStageConstant_ELocality_None = 0,
    CStageConstant_ELocality_Locality,
    CStageConstant_ELocality_Village,
    CStageConstant_ELocality_Small,
    CStageConstant_ELocality_Medium,
    CStageConstant_ELocality_Large,
    CStageConstant_ELocality_Count
};

enum
{
    CStageConstant_EIntersection_X = 0,
    CStageConstant_EIntersection_T_Minor,
    CStageConstant_EIntersection_T_Major,
    CStageConstant_EIntersection_Count
};

enum
{
    CStageConstant_ECorner_None = 0,
    CStageConstant_ECorner_45,
    CStageConstant_ECorner_90,
    CStageConstant_ECorner_135,
    CStageConstant_ECorner_Count
};

enum
{
    CStageConstant_EDirection_SW = 0,
    CStageConstant_EDirection_W,
    CStageConstant_EDirection_NW,
    CStageConstant_EDirection_N,
    CStageConstant_EDirection_NE,
    CStageConstant_EDirection_E,
    CStageConstant_EDirection_SE,
    CStageConstant_EDirection_Count
};

enum
{
    CStageConstant_ESprint_Null = 0,
    CStageConstant_ESprint_MountainHC,
    CStageConstant_ESprint_Mountain1,
    CStageConstant_ESprint_Mountain2,
    CStageConstant_ESprint_Mountain3,
    CStageConstant_ESprint_Mountain4,
    CStageConstant_ESprint_SprintBonif,
    CStageConstant_ESprint_TimetrialSplit,
    CStageConstant_ESprint_FinishClassic,
    CStageConstant_ESprint_FinishFlatstage,
    CStageConstant_ESprint_FinishHillstage,
    CStageConstant_ESprint_FinishMountainstage,
    CStageConstant_ESprint_FinishMountainHC,
    CStageConstant_ESprint_FinishMountain1,
    CStageConstant_ESprint_FinishMountain2,
    CStageConstant_ESprint_FinishMountain3,
    CStageConstant_ESprint_FinishRace,
    CStageConstant_ESprint_LadderBonus,
    CStageConstant_ESprint_FinishITT,
    CStageConstant_ESprint_FinishTTT,
    CStageConstant_ESprint_Count
};

enum
{
    CStageConstant_EAudience_High = 0,
    CStageConstant_EAudience_Normal,
    CStageConstant_EAudience_Low,
    CStageConstant_EAudience_Count
};

// Value types that the user-property reader expects of a node property.
enum
{
    CStageConstant_EPropType_None = 0,
    CStageConstant_EPropType_Integer,
    CStageConstant_EPropType_Float,
    CStageConstant_EPropType_String
};

enum
{
    CStageConstant_EUserProp_NULL = 0,
    CStageConstant_EUserProp_AO_Root,
    CStageConstant_EUserProp_AO_Blocker,
    CStageConstant_EUserProp_Priority,
    CStageConstant_EUserProp_Width,
    CStageConstant_EUserProp_Length,
    CStageConstant_EUserProp_Deformation,
    CStageConstant_EUserProp_SlopeMax,
    CStageConstant_EUserProp_SlopeMin,
    CStageConstant_EUserProp_Building,
    CStageConstant_EUserProp_BuildingMin,
    CStageConstant_EUserProp_BuildingMax,
    CStageConstant_EUserProp_Instance,
    CStageConstant_EUserProp_Count
};

struct CStageConstant_SUserProperty
{
    const char *m_szName;
    i32x m_iType;
    i32x m_iFlag; // only "deformation" carries it
};

class CStageConstant
{
public:
    static constexpr f32x m_fSplineSample = 2.0f;
    static constexpr f32x m_fEpsilon = 0.01f;
    static constexpr f32x m_fGridStep = 0.02f;
    static constexpr f32x m_fWorldScale = 0.1f;
    static constexpr f32x m_fAltitudeExaggeration = 2.0f;
    static constexpr f32x m_fCos45 = 0.70710678118654752f;

    // Nearest multiple of the grid step, halves going up.
    static f32x fnRoundToGrid(f32x _fValue);
    // Road type 0..3 to the order of the bloc tables; any other value is reported and gives 2.
    static i32x fnConvertRoadType(i32x _iRoadType);

    // ---- enumerations' names (index = enumerator) ----
    static const char *const m_a7_szRoadTypeName[CStageConstant_ERoadType_Count];
    static const char *const m_a7_szRoadTypeDisplayName[CStageConstant_ERoadType_Count];
    static const char *const m_a5_szRoadTypePrefix[CStageConstant_ERoadPrefix_Count];
    static const char *const m_a7_szSpecialTownDisplayName[CStageConstant_ESpecialTown_Count];
    static const char *const m_a7_szSpecialTownFileName[CStageConstant_ESpecialTown_Count];
    static const char *const m_a6_szLocalitySize[CStageConstant_ELocality_Count];
    static const char *const m_a3_szIntersection[CStageConstant_EIntersection_Count];
    static const i32x m_a4_iCornerAngle[CStageConstant_ECorner_Count]; // degrees
    static const char *const m_a7_szDirection[CStageConstant_EDirection_Count];
    static const char *const m_a20_szSprintType[CStageConstant_ESprint_Count];
    static const char *const m_a3_szAudienceDensity[CStageConstant_EAudience_Count];

    // ---- name lists ----
    static const char *const m_a3_szTownBlocFile[3];
    static const char *const m_a3_a7_szMarkingTexture[3][7];
    static const char *const m_a5_a3_szMarkingNodeTexture[5][3];
    static const char *const m_szBorderTemplateFolder;
    static const char *const m_a6_szBorderTemplateFile[CStageConstant_ELocality_Count];
    static const char *const m_a6_szDefaultTerrainTexture[6];
    static const char *const m_a27_szAdZone[27];
    static const char *const m_szMaterialTransition;
    static const char *const m_szMaterialAsphalte;
    static const char *const m_szMaterialBerge;
    static const char *const m_szMaterialBergeVille;
    static const char *const m_szDefaultPodium;
    static const char *const m_szPodiumNode;
    static const char *const m_szAudienceSuffix;
    static const CStageConstant_SUserProperty m_a13_oUserProperty[CStageConstant_EUserProp_Count];

    // ---- numeric tables; their readers say what each value means ----
    static const f32x m_a7_fStartLeadIn[7]; // by start kind
    static const f32x m_a7_fRoadBlocWidth[CStageConstant_ERoadType_Count];
    static const f32x m_a7_fRoadWidth[CStageConstant_ERoadType_Count];
    static const f32x m_a3_fRoadBlocLength[3]; // by bloc kind
    static const f32x m_a6_fRoadTableC[6];
    // Five tables by special town, then the sixth that follows them.
    static const f32x m_a6_a7_fSpecialTown[6][CStageConstant_ESpecialTown_Count];
    static const i32x m_a2_a7_iSpecialTownFlag[2][CStageConstant_ESpecialTown_Count];
    static const f32x m_a6_fRoadTableD[6]; // in place of the first special-town table
    static const f32x m_a2_a2_a4_fTable4[2][2][4];
    static const i32x m_a5_iCount[5];
    static const i32x m_iCountAfter;
    static const f32x m_fCountAfter;
    // [table][locality row][town bloc file]
    static const f32x m_a2_a3_a3_fTownFileWeight[2][3][3];
    static const i32x m_a6_iAudienceByLevel[6];
    static const f32x m_a3_fAudienceDensityFactor[CStageConstant_EAudience_Count];
    static const f32x m_a6_fStageBuildFactor[6];
    static constexpr f32x m_fDefaultLeadIn = 200.0f;
    static constexpr f32x m_fDefaultLeadOut = 200.0f;
    static constexpr f32x m_fProfileLengthTolerance = 0.01f;
    static constexpr f32x m_fRouteFitTolerance = 1.0f;
    static constexpr i32x m_iRouteFitMaxIterations = 32;
    static constexpr i32x m_iCitySwitchIndex = 3;
    static const f32x m_a6_fRoadBuilderScalar[6];
    static const i32x m_a3_iRoadBuilderTable[3];
    static const f32x m_a5_fRoadBuilderTable[5];
    static const i32x m_a6_iRoadBuilderTable[6];
    static constexpr i32x m_iRoadBuilderValue10 = 10;
    static constexpr i32x m_iRoadBuilderValue40 = 40;
    static constexpr i32x m_iStageDescriptionValue = 8;
    static constexpr f32x m_fPodiumValue = 50.0f;

    // Tables by level 0..5: a level outside that range is clamped to it.
    static i32x fnGetAudienceByLevel(i32x _iLevel);
    static f32x fnGetStageBuildFactor(i32x _iLevel);
};

// Global strings of the stage builder, made on first use and kept for the program. The
// base path and the cache signature live with the switches (StageBuilderConfig.h).
NiStaticString &fn_roStageFileName();       // the current stage's file name, 256 reserved
NiStaticString &fn_roShaderLibBasePath();   // base path of the stage shader library

// One sprint of a stage description: its kind (a name of the sprint-kind table), its
// display name and its distance along the route.
class CStageSprint : public NiRefObject
{
public:
    CStageSprint();
    ~CStageSprint() override = default;

    // The five fields; the texts as private copies.
    void fnCopy(const CStageSprint &_roOther);
    void fnSetName(const char *_szName) { m_oName = _szName; }
    const NiStaticString &fnGetName() const { return m_oName; }
    void fnSetType(const char *_szType) { m_oType = _szType; }
    const NiStaticString &fnGetType() const { return m_oType; }
    f32x fnGetPosition() const { return m_fPosition; }
    void fnSetPosition(f32x _fPosition) { m_fPosition = _fPosition; }

    f32x m_fFirstValue; // -1 until set
    f32x m_fPosition;   // metres along the route; -1 until set
    NiStaticString m_oType;
    NiStaticString m_oName;
    f32x m_fLastValue; // -1 until set
};

typedef NiPointer<CStageSprint> CStageSprintPtr;
