// Sprints: records set up from a sample stage, launch distances, bonus rows, recording riders,
// and the records as the season's end-of-stage code reads them.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_Sprint.h"
#include "gamemanager/BonusSprint.h"

using namespace IRS_Test;

namespace
{
// Checks sprint records from setup to reading. Some tests fill the manager from a stage and read
// its records back, while others drive a single IRS2_CSprint directly. Sprint type names pass
// through the signal recorder, whose map decides the numeric type, and that type then selects the
// launch distance and the bonus rows. GoogleTest builds a new fixture for each test, so mappings
// and records do not leak between tests. Refused or incomplete input is checked by comparing the
// report counter before and after the call.
class RaceSprints : public CTest
{
protected:
    // Attached to the shared sample world's game, so the type conversions asked for during setup
    // are answered and logged here. A test that needs a certain type must fill m_mapSprintTypes
    // before the manager is initialised.
    CSignalRecorder m_oSignals{fn_roWorld().m_poGame.get()};
    IRS2_CSprintManager m_oSprints;
    // Definitions declaring every sprint type, without bonuses.
    CBonusSprint m_oNoBonus = fn_oDeclaring({6, 8});

    static CBonusSprint fn_oDeclaring(std::initializer_list<i32x> _oTypes)
    {
        CBonusSprint oBonus;
        // Indexing the map is enough: operator[] inserts an empty entry, so the type counts as
        // declared while having no bonus row.
        for (i32x iType : _oTypes)
            oBonus.oMapRaceBonus[iType];
        return oBonus;
    }
};
} // namespace

TEST_F(RaceSprints, ASampleStageGivesOneRecordPerSprintWithTheFinishLast)
{
    const WG_SStage &roStage = fn_roWorld().m_oPlan.m_oStages.front();
    const SRoute oRoute = fn_oSampleRoute(roStage);
    // A plain pointer into the route's stage, so oRoute has to stay in scope for as long as
    // poStage is used.
    StageData *poStage = oRoute.m_spStage;
    const i32x iNumSprints = i32x(poStage->fnGetNbSprints());
    ASSERT_GT(iNumSprints, 0);
    // Mapping works by name, so every sprint sharing the first one's type name becomes 6 too; the
    // other names fall back to 8.
    m_oSignals.m_mapSprintTypes[poStage->fnGetSprint(0)->fnGetType().c_str()] = 6;
    // Both modes run on the same manager. The second pass therefore also shows that a new setup
    // replaces the earlier records instead of adding to them.
    for (bool bQuick : {false, true})
    {
        // Drops the calls logged by the previous pass, otherwise the second count would be twice
        // the number of sprints. The name mapping has to survive this, since the first sprint is
        // expected to launch at 150 m in both passes.
        m_oSignals.Clear();
        ASSERT_TRUE(m_oSprints.m_fn_bInitFromStage(poStage, bQuick, eAIRuleType_Stage_Flat, 15.0f, &m_oNoBonus));
        ASSERT_EQ(m_oSprints.m_fn_iGetNumSprints(), iNumSprints);
        EXPECT_EQ(m_oSignals.Calls("ConvertSprintType").size(), size_t(iNumSprints));
        for (i32x i = 0; i < iNumSprints; ++i)
        {
            const CStageSprint *poStageSprint = poStage->fnGetSprint(ui32x(i));
            const IRS2_CSprint *poSprint = m_oSprints.m_fn_poGetSprint(i);
            // The quick mode takes its position from another field of the stage sprint than the
            // full mode does.
            EXPECT_EQ(poSprint->m_fn_fGetPosition(), bQuick ? poStageSprint->m_fFirstValue : poStageSprint->fnGetPosition());
            const auto it = m_oSignals.m_mapSprintTypes.find(poStageSprint->fnGetType().c_str());
            EXPECT_EQ(poSprint->m_fn_iGetType(), it != m_oSignals.m_mapSprintTypes.end() ? it->second : 8);
            EXPECT_EQ(poSprint->m_fn_iGetNumCyclistRecorded(), 0);
        }
        // The first sprint's type is 6; a last sprint of another type on a flat stage: 300 m.
        EXPECT_EQ(m_oSprints.m_fn_poGetSprint(0)->m_fn_fGetLaunchDistance(), 150.0f);
        // With a single sprint the first is also the last, and type 6 keeps its 150 m even there.
        // With more, the 300 m holds only if the last sprint's type name differs from the first's.
        if (iNumSprints > 1)
        {
            EXPECT_EQ(m_oSprints.m_fn_poGetSprint(iNumSprints - 1)->m_fn_fGetLaunchDistance(), 300.0f);
        }
    }
    EXPECT_EQ(m_oSprints.m_fn_poGetSprint(-1), nullptr);
    EXPECT_EQ(m_oSprints.m_fn_poGetSprint(iNumSprints), nullptr);
}

TEST_F(RaceSprints, AStageWithoutSprintsIsReported)
{
    // A newly built stage has no sprints, which makes setup return false and leaves the manager
    // with no records.
    StageDataPtr spStage = new StageData();
    const ui32x uiReports = fn_uiReports();
    EXPECT_FALSE(m_oSprints.m_fn_bInitFromStage(spStage, false, eAIRuleType_Stage_Flat, 15.0f, &m_oNoBonus));
    EXPECT_GT(fn_uiReports(), uiReports);
    EXPECT_EQ(m_oSprints.m_fn_iGetNumSprints(), 0);
}

TEST_F(RaceSprints, BonusRowsComeFromTheRaceDefinitionsOfTheSprintType)
{
    const SRoute oRoute = fn_oSampleRoute(fn_roWorld().m_oPlan.m_oStages.front());
    StageData *poStage = oRoute.m_spStage;
    const i32x iNumSprints = i32x(poStage->fnGetNbSprints());
    ASSERT_GT(iNumSprints, 0);
    // Every sprint of the stage converts to type 8 (the recorder's answer to unknown names).
    CBonusSprint oBonus;
    // The fourth field of a row selects the bonus kind and the list holds the values by place.
    // Time values are in thousandths, so -10000 is read back as -10 seconds.
    oBonus.oMapRaceBonus[8] = {
        {STA_classification_source_zvm5_SPRINT, STA_classification_type_zvm5_TIME, STA_classification_source_zvm5_STAGE,
         STA_classification_type_zvm5_TIME, {-10000, -6000, -4500}},
        {STA_classification_source_zvm5_SPRINT, STA_classification_type_zvm5_TIME, STA_classification_source_zvm5_STAGE,
         STA_classification_type_zvm5_POINTS, {25, 20, 16}},
        // Kind 5 and kinds without a row earn nothing in the record.
        {STA_classification_source_zvm5_SPRINT, STA_classification_type_zvm5_TIME, STA_classification_source_zvm5_STAGE, 5,
         {7}},
    };
    const ui32x uiReports = fn_uiReports();
    ASSERT_TRUE(m_oSprints.m_fn_bInitFromStage(poStage, false, eAIRuleType_Stage_Flat, 15.0f, &oBonus));
    // Type 8 is declared, so nothing is reported; the row of kind 5 is skipped silently.
    EXPECT_EQ(fn_uiReports(), uiReports);
    for (i32x i = 0; i < iNumSprints; ++i)
    {
        const IRS2_CSprint *poSprint = m_oSprints.m_fn_poGetSprint(i);
        ASSERT_EQ(poSprint->m_fn_iGetType(), 8);
        // Time bonuses in seconds; totals are the sums of the truncated values.
        ASSERT_EQ(poSprint->m_fn_iGetNumBonusValues(eSprintBonusKind_Time), 3);
        EXPECT_FLOAT_EQ(poSprint->m_fn_fGetBonusValue(eSprintBonusKind_Time, 0), -10.0f);
        EXPECT_FLOAT_EQ(poSprint->m_fn_fGetBonusValue(eSprintBonusKind_Time, 2), -4.5f);
        // The single value keeps its fraction but the total does not: -10, -6 and -4.5 add up as
        // -10 - 6 - 4 = -20, not -20.5.
        EXPECT_FLOAT_EQ(poSprint->m_fn_fGetBonusTotal(eSprintBonusKind_Time), -20.0f);
        ASSERT_EQ(poSprint->m_fn_iGetNumBonusValues(eSprintBonusKind_Points), 3);
        EXPECT_FLOAT_EQ(poSprint->m_fn_fGetBonusValue(eSprintBonusKind_Points, 1), 20.0f);
        EXPECT_FLOAT_EQ(poSprint->m_fn_fGetBonusTotal(eSprintBonusKind_Points), 61.0f);
        EXPECT_EQ(poSprint->m_fn_iGetNumBonusValues(eSprintBonusKind_Mountain), 0);
        EXPECT_EQ(poSprint->m_fn_iGetNumPrimaryBonusValues(), 3);
    }

    // A type the definitions do not declare, or no definitions at all: reported, no bonus.
    CBonusSprint oOther = fn_oDeclaring({6});
    // The cast gives both list elements the same pointer type; with a bare nullptr the list's type
    // could not be deduced.
    for (const CBonusSprint *poBonus : {&oOther, static_cast<CBonusSprint *>(nullptr)})
    {
        const ui32x uiBefore = fn_uiReports();
        // Missing bonus definitions do not make setup fail. The manager still holds the rows of
        // the setup above, so the zero counts below also prove that old bonuses are dropped.
        ASSERT_TRUE(m_oSprints.m_fn_bInitFromStage(poStage, false, eAIRuleType_Stage_Flat, 15.0f, poBonus));
        EXPECT_GT(fn_uiReports(), uiBefore);
        EXPECT_EQ(m_oSprints.m_fn_poGetSprint(0)->m_fn_iGetNumBonusValues(eSprintBonusKind_Time), 0);
        EXPECT_EQ(m_oSprints.m_fn_poGetSprint(0)->m_fn_iGetNumBonusValues(eSprintBonusKind_Points), 0);
    }
}

TEST_F(RaceSprints, LaunchDistancesByTypeRuleTypeAndFinishValue)
{
    struct SCase
    {
        i32x m_iType;
        bool m_bLast;
        i32x m_iRuleType;
        f32x m_fValue;
        f32x m_fLaunch;
    };
    // Types 6 and 17 launch at 150 m whether last or not. For a last sprint of type 8 the rule
    // type decides: flat stages give 300 m whatever the value, while on a hill stage 10.9 still
    // gives 100 m and 11.0 gives 300 m. On a mountain stage 10 gives 100 m and 20 gives 200 m.
    const SCase a_oCases[] = {
        {6, false, eAIRuleType_Stage_Flat, 15.0f, 150.0f},
        {17, true, eAIRuleType_Stage_Mountain, 5.0f, 150.0f},
        {8, false, eAIRuleType_Stage_Flat, 15.0f, 0.0f},          // intermediate
        {3, true, eAIRuleType_Stage_Mountain, 5.0f, 0.0f},        // a mountain top, even last
        {8, true, eAIRuleType_Stage_Flat, 5.0f, 300.0f},
        {8, true, eAIRuleType_Stage_Cobble_Flat, 5.0f, 300.0f},
        {8, true, eAIRuleType_Stage_Hill, 10.9f, 100.0f},
        {8, true, eAIRuleType_Stage_Hill, 11.0f, 300.0f},
        {8, true, eAIRuleType_Stage_Cobble_Hill, 5.0f, 100.0f},
        {8, true, eAIRuleType_Stage_Mountain, 10.0f, 100.0f},
        {8, true, eAIRuleType_Stage_Mountain, 20.0f, 200.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CSprint oSprint;
        oSprint.m_fn_vSetSprint(1000.0f, roCase.m_iType);
        oSprint.m_fn_vSetLaunchDistance(roCase.m_bLast, roCase.m_iRuleType, roCase.m_fValue);
        EXPECT_EQ(oSprint.m_fn_fGetLaunchDistance(), roCase.m_fLaunch)
            << roCase.m_iType << " " << roCase.m_bLast << " " << roCase.m_iRuleType << " " << roCase.m_fValue;
    }
    IRS2_CSprint oSprint;
    oSprint.m_fn_vSetSprint(1000.0f, 8);
    const ui32x uiReports = fn_uiReports();
    // Rule type 9 has no launch distance: the call reports it and the distance stays 0.
    oSprint.m_fn_vSetLaunchDistance(true, 9, 5.0f);
    EXPECT_GT(fn_uiReports(), uiReports);
    EXPECT_EQ(oSprint.m_fn_fGetLaunchDistance(), 0.0f);
    f32x fFar = 0, fNear = 0, fThird = 0;
    // The same record accepts a valid rule type after the refused one. The far and near distances
    // then lie on either side of the 300 m launch, at 450 and 240.
    oSprint.m_fn_vSetLaunchDistance(true, eAIRuleType_Stage_Flat, 15.0f);
    oSprint.m_fn_vGetApproachDistances(fFar, fNear, fThird);
    EXPECT_EQ(fFar, 450.0f);
    EXPECT_EQ(fNear, 240.0f);
    EXPECT_EQ(fThird, 3.0f);
}

TEST_F(RaceSprints, TheStagesFinishValueComesFromTheDatabase)
{
    // Only the first stage of type 1 is compared; a world without one skips this check. A relief
    // of 2, for example, must give 2 * 5 + 5 = 15.
    for (const WG_SStage &roStage : fn_roWorld().m_oPlan.m_oStages)
        if (roStage.m_iType == 1)
        {
            EXPECT_EQ(fn_fGetStageFinishValue(fn_roWorld().m_poGame.get(), roStage.m_iKey), f32x(roStage.m_iRelief * 5 + 5));
            break;
        }
    // Without a game the answer is 0.
    EXPECT_EQ(fn_fGetStageFinishValue(nullptr, 1), 0.0f);
}

TEST_F(RaceSprints, BonusRowsKeepTwentyPlacesOfKindsOneToThree)
{
    IRS2_CSprint oSprint;
    oSprint.m_fn_vSetSprint(0.0f, 2); // a mountain sprint: primary kind 2
    const i32x a3_iTime[3] = {10000, 6000, 4000};
    oSprint.m_fn_vSetBonusRow(eSprintBonusKind_Time, a3_iTime, 3);
    EXPECT_FLOAT_EQ(oSprint.m_fn_fGetBonusValue(eSprintBonusKind_Time, 0), 10.0f); // seconds
    EXPECT_FLOAT_EQ(oSprint.m_fn_fGetBonusTotal(eSprintBonusKind_Time), 20.0f);
    const i32x a4_iMountain[4] = {10, 8, 6, 4};
    oSprint.m_fn_vSetBonusRow(eSprintBonusKind_Mountain, a4_iMountain, 4);
    // Four is the length of the mountain row, not of the three-place time row, so the count
    // follows the sprint's own type.
    EXPECT_EQ(oSprint.m_fn_iGetNumPrimaryBonusValues(), 4);
    // Mountain values are stored as given, without the division by 1000 that time values get: 10 +
    // 8 + 6 + 4 = 28.
    EXPECT_EQ(oSprint.m_fn_fGetBonusTotal(eSprintBonusKind_Mountain), 28.0f);
    // Place 20 and beyond, kind 5 and kinds without a row are ignored.
    oSprint.m_fn_vSetBonusValue(eSprintBonusKind_Points, 20, 5.0f);
    oSprint.m_fn_vSetBonusValue(5, 0, 5.0f);
    oSprint.m_fn_vSetBonusValue(0, 0, 5.0f);
    EXPECT_EQ(oSprint.m_fn_iGetNumBonusValues(eSprintBonusKind_Points), 0);
    EXPECT_EQ(oSprint.m_fn_iGetNumBonusValues(5), 0);
    EXPECT_EQ(oSprint.m_fn_fGetBonusValue(5, 0), 0.0f);
    // A place leaves the ones before it at 0; a value set twice is reported.
    oSprint.m_fn_vSetBonusValue(eSprintBonusKind_Points, 19, 1.0f);
    // The count is the highest place set plus one, so filling place 19 alone makes it 20.
    EXPECT_EQ(oSprint.m_fn_iGetNumBonusValues(eSprintBonusKind_Points), 20);
    EXPECT_EQ(oSprint.m_fn_fGetBonusValue(eSprintBonusKind_Points, 3), 0.0f);
    const ui32x uiReports = fn_uiReports();
    oSprint.m_fn_vSetBonusValue(eSprintBonusKind_Points, 19, 2.0f);
    EXPECT_GT(fn_uiReports(), uiReports);
    oSprint.m_fn_vClearBonus();
    EXPECT_EQ(oSprint.m_fn_iGetNumBonusValues(eSprintBonusKind_Time), 0);
    EXPECT_EQ(oSprint.m_fn_fGetBonusTotal(eSprintBonusKind_Mountain), 0.0f);
}

TEST_F(RaceSprints, TwoHundredRidersAreRecordedInOrderAndTheNextRefused)
{
    IRS2_CSprint oSprint;
    // The return value is the rider's place, counted from 0. The cyclist pointer may be null here,
    // because the id and the value are passed separately.
    for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
        ASSERT_EQ(oSprint.m_fn_iRecordCyclist(nullptr, 1000 + i, 50000 + 10 * i), i);
    const ui32x uiReports = fn_uiReports();
    // A full record answers -1 and reports it; the count checked below stays at the maximum.
    EXPECT_EQ(oSprint.m_fn_iRecordCyclist(nullptr, 5000, 1), -1);
    EXPECT_GT(fn_uiReports(), uiReports);
    // Read through the base class, which is the view the end-of-stage code has of a sprint.
    const IRS2_CSprintRecord &roRecord = oSprint;
    EXPECT_EQ(roRecord.m_fn_iGetNumCyclistRecorded(), MAX_MANAGED_CYCLISTS);
    EXPECT_EQ(roRecord.m_fn_iGetRecordedCyclistId(199), 1199);
    EXPECT_EQ(roRecord.m_fn_iGetRecordedValue(0), 50000);
    // Index 200 is one past the last rider and reads as 0.
    EXPECT_EQ(roRecord.m_fn_iGetRecordedValue(200), 0);
}

TEST_F(RaceSprints, NeverMoreThanSixteenRecords)
{
    const ui32x uiReports = fn_uiReports();
    // Reaching 16 is already reported, although all 16 records are usable.
    m_oSprints.m_fn_vSetNumSprints(16);
    EXPECT_GT(fn_uiReports(), uiReports);
    EXPECT_EQ(m_oSprints.m_fn_iGetNumSprints(), 16);
    ASSERT_NE(m_oSprints.m_fn_poGetSprint(15), nullptr);
    // A larger request is cut to 16, so the count can still be used as a bound for the record
    // index.
    m_oSprints.m_fn_vSetNumSprints(40);
    EXPECT_EQ(m_oSprints.m_fn_iGetNumSprints(), 16);
    const IRS2_CSprintRecords &roRecords = m_oSprints;
    EXPECT_NE(roRecords.m_fn_poGetSprintRecord(15), nullptr);
    // The base class getter checks its index as well: 16 and -1 give null.
    EXPECT_EQ(roRecords.m_fn_poGetSprintRecord(16), nullptr);
    EXPECT_EQ(roRecords.m_fn_poGetSprintRecord(-1), nullptr);
}
