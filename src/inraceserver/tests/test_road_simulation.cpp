// Quick simulation of road stages: the withdrawal tests, whole one-day and stage-race days of
// the sample world, small fields, and the shares of the finishes over many seeds.
#include "RaceFrameSupport.h"
#include "inraceserver/SimulationRoad.h"
#include <cmath>

using namespace IRS_Test;

namespace
{
// Riders of the tests' own: rider i is stronger than rider i + 1 in every characteristic, so
// every finishing-strength ranking keeps their order.
struct SField
{
    // Entries hold raw pointers to these riders, so each rider lives in its own allocation: growth
    // of the vector moves the owners, not the riders. The field must outlive its entries and any
    // copy of them.
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> m_vecRiders;
    std::vector<SimulationEntry> m_vecEntries;

    // Ids run on from _iFirstId. With the default of 1 a rider's index is his id minus 1, which
    // several tests use to turn ids back into starting places.
    explicit SField(i32x _iCount, i32x _iFirstId = 1)
    {
        for (i32x i = 0; i < _iCount; ++i)
        {
            auto poRider = std::make_unique<IRS2_CNormalCyclist>();
            poRider->m_iIdCyclist = _iFirstId + i;
            // Steps of 10 from 1000: index 0 gets 1000, index 19 gets 810, index 99 gets 10. From
            // index 100 on the value would be zero or negative, and 100 riders is the largest
            // field used here.
            const f32x v = 1000.0f - 10.0f * f32x(i);
            // The same value goes into the characteristics and the raw array, so the ranking is
            // the same whichever of the two is read.
            poRider->m_oCarac = IRS2_CAbstractCyclist::SCarac{v, v, v, v, v, v, v, v, v, v, v, v};
            for (f32x &rf : poRider->m_afRawCarac)
                rf = v;
            SimulationEntry oEntry;
            oEntry.m_poCyclist = poRider.get();
            // An equal draw for all riders, so the form of the day does not separate them.
            oEntry.m_fDayDraw = 50.0f;
            // The entry took its pointer from get() before the move below empties poRider. The
            // move hands over ownership without relocating the rider, so the pointer stays good.
            m_vecEntries.push_back(oEntry);
            m_vecRiders.push_back(std::move(poRider));
        }
    }
    i32x Id(const SimulationEntry &_roEntry) const { return _roEntry.m_poCyclist->m_iIdCyclist; }
};

// Shared set-up for the road tests: a sample database, a recorder of the signals sent from it, and
// a sprint manager that holds nothing but the arrival.
class RoadSimulation : public CTest
{
protected:
    SRaceDatabase m_oDb;
    // Built from m_oDb, so it has to be declared after it: members are initialised in the order of
    // declaration.
    CSignalRecorder m_oSignals{m_oDb.get()};
    IRS2_CSprintManager m_oArrivalOnly;

    // The day is returned by value but points at the fixture's sprint manager and database. All
    // days made here therefore share one arrival record, and none may outlive the fixture.
    SimulationRoadDay Day(f32x _fLength = 180.0f)
    {
        m_oArrivalOnly.m_fn_vSetNumSprints(1);
        SimulationRoadDay oDay;
        oDay.m_poSprints = &m_oArrivalOnly;
        oDay.m_poDatabase = m_oDb.get();
        oDay.m_poRandom = fn_poGetRandom();
        oDay.m_iRaceId = 5;
        // Turns 45 per hour into a rate per millisecond: 45 / 3600 = 0.0125 per second, times
        // 0.001 = 0.0000125. The default length of 180 then takes 14,400,000 ms, or four hours.
        oDay.m_fSpeed = 45.0f / 3600.0f * 0.001f;
        oDay.m_fLength = _fLength;
        return oDay;
    }
    // Form is written to the database under the rider's id, not into the rider object. It stays in
    // force for later runs, and for another field with the same ids, until it is set again.
    void SetForm(const SField &_roField, f32x _fForm)
    {
        for (const auto &ro : _roField.m_vecRiders)
            DBS_CAccessor(m_oDb.get(), 0x1155).fSet(EROW_Key, ro->m_iIdCyclist, _fForm);
    }
};
} // namespace

TEST(SimulationWithdrawalChance, FormPointsByRowAndFormsOutsideTheScale)
{
    struct SCase
    {
        i32x m_iRow;
        f32x m_fForm, m_fExpected;
    };
    // The two middle hill cases pin the slope between the points: form 25 gives 60 and form 50
    // gives 30. The last three leave the scale: -40 counts as 0, 250 counts as 100, and NAN gets
    // the chance of form 0.
    const SCase a_oCases[] = {{eSimWithdrawalRow_Mountain, 0.0f, 100.0f}, {eSimWithdrawalRow_Mountain, 100.0f, 15.0f},
                              {eSimWithdrawalRow_Hill, 50.0f, 30.0f},      {eSimWithdrawalRow_Hill, 25.0f, 60.0f},
                              {eSimWithdrawalRow_CobbleFlat, 0.0f, 95.0f}, {eSimWithdrawalRow_CobbleHill, 100.0f, 10.0f},
                              {eSimWithdrawalRow_Mountain, -40.0f, 100.0f}, {eSimWithdrawalRow_Mountain, 250.0f, 15.0f},
                              {eSimWithdrawalRow_Mountain, NAN, 100.0f}};
    for (const SCase &ro : a_oCases)
        EXPECT_NEAR(fn_fSimFormWithdrawalChance(ro.m_iRow, ro.m_fForm), ro.m_fExpected, 1e-3f) << ro.m_fForm;
}

TEST_F(RoadSimulation, FormZeroOnAOneDayMountainAlwaysWithdrawsAndFormHundredOneInSeven)
{
    SField oField(40);
    SetForm(oField, 0.0f);
    SimulationRoadDay oDay = Day();
    std::vector<SimulationEntry> vecEntries = oField.m_vecEntries;
    // n goes in as the number of starters and comes back as the number still racing, so it has to
    // be set again before each call.
    i32x n = 40;
    m_oSignals.Clear();
    fn_vSimOneDayFormTest(vecEntries.data(), n, eSimWithdrawalRow_Mountain, oDay);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(m_oSignals.Calls("CyclistWithdrawal").size(), 40u);
    // Each withdrawal must show twice, as a signal and as a 1 in the rider's database row.
    for (const auto &ro : oField.m_vecRiders)
        EXPECT_EQ(DBS_CAccessor(m_oDb.get(), 0x1130).iGet(EROW_Key, ro->m_iIdCyclist), 1);

    // Form 100 in the mountain row gives a 15 % chance, the one in seven of the test's name.
    SetForm(oField, 100.0f);
    i32x iOut = 0, iTotal = 0;
    bool bReordered = false;
    for (ui32x uiSeed = 1; uiSeed <= 200; ++uiSeed)
    {
        fn_vSeedGenerator(uiSeed);
        // A fresh copy for each seed, because the call reorders the list and marks withdrawn
        // entries in it.
        vecEntries = oField.m_vecEntries;
        n = 40;
        fn_vSimOneDayFormTest(vecEntries.data(), n, eSimWithdrawalRow_Mountain, oDay);
        // Over 200 seeds this makes 8000 draws. At 15 % the standard deviation of the share is
        // about 0.004, so the tolerance of 0.02 leaves ample room for chance.
        iOut += 40 - n;
        iTotal += 40;
        // Ids start in rising order, so a falling pair proves a swap: if index 3 withdraws first,
        // rider 40 lands there, ahead of rider 5. Writing i + 1 < n keeps the loop empty for n of
        // 0 or 1.
        for (i32x i = 0; i + 1 < n; ++i)
            bReordered = bReordered || oField.Id(vecEntries[size_t(i)]) > oField.Id(vecEntries[size_t(i + 1)]);
        // Withdrawn riders are not erased: they stay in the list from n onwards, with their mark
        // set.
        for (i32x i = n; i < 40; ++i)
            EXPECT_EQ(vecEntries[size_t(i)].m_bWithdrawn, 1);
    }
    EXPECT_NEAR(f32x(iOut) / f32x(iTotal), 0.15f, 0.02f);
    // The one-day test swaps a withdrawn rider with the back of the list.
    EXPECT_TRUE(bReordered);
}

TEST_F(RoadSimulation, StageRaceWithdrawalsOnlyAmongTheLastOfTheDayAndTheOrderKept)
{
    struct SCase
    {
        i32x m_iRiders;
        i32x m_iFirstPossible; // first index of the day's order that may withdraw on a flat stage
    };
    // With 60 riders the indexes 41 to 59 may withdraw, and with 40 riders 21 to 39: the last
    // nineteen in both cases. With 30 riders the same rule would start at 11, but the bound is 16,
    // so the front of a small field is still protected.
    const SCase a_oCases[] = {{60, 60 - 19}, {40, 40 - 19}, {30, 16}};
    for (const SCase &ro : a_oCases)
    {
        SField oField(ro.m_iRiders);
        SimulationRoadDay oDay = Day();
        std::set<i32x> setIndexes;
        // Cleared once per field size, so the calls read after the seed loop cover all 4000 seeds
        // in the order they were made.
        m_oSignals.Clear();
        for (ui32x uiSeed = 1; uiSeed <= 4000; ++uiSeed)
        {
            fn_vSeedGenerator(uiSeed);
            std::vector<SimulationEntry> vecEntries = oField.m_vecEntries;
            i32x n = ro.m_iRiders;
            fn_vSimStageRaceWithdrawals(vecEntries.data(), n, eAIRuleType_Stage_Flat, oDay);
            // Strictly rising ids mean that the riders left closed up without changing places,
            // unlike in the one-day test. The assertion ends the test at the first break instead
            // of repeating it for thousands of seeds.
            for (i32x i = 0; i + 1 < n; ++i)
                ASSERT_LT(oField.Id(vecEntries[size_t(i)]), oField.Id(vecEntries[size_t(i + 1)]));
            for (i32x i = n; i < ro.m_iRiders; ++i)
                setIndexes.insert(oField.Id(vecEntries[size_t(i)]) - 1);
        }
        // Has to be fatal: the next check dereferences begin(), which an empty set does not allow.
        // The set is sorted, so begin() is the foremost index that withdrew under any seed.
        ASSERT_FALSE(setIndexes.empty()) << ro.m_iRiders;
        EXPECT_GE(*setIndexes.begin(), ro.m_iFirstPossible) << ro.m_iRiders;
        // Injuries only ever follow a withdrawal.
        const auto vecCalls = m_oSignals.Calls();
        std::set<i32x> setWithdrawn;
        // The calls are walked in the order they were made, so an injury recorded before its
        // rider's withdrawal fails. sscanf returns 1 just when the literal text matches and a
        // number follows it.
        for (const std::string &roCall : vecCalls)
        {
            i32x iId = 0;
            if (std::sscanf(roCall.c_str(), "CyclistWithdrawal(%d", &iId) == 1)
                setWithdrawn.insert(iId);
            else if (std::sscanf(roCall.c_str(), "CreateInraceInjury(%d", &iId) == 1)
            {
                EXPECT_TRUE(setWithdrawn.count(iId)) << roCall;
            }
        }
    }
}

// ---- Whole race days ----

namespace
{
// One day to simulate. The values are written over a stage of the sample world, so a few stored
// stages can stand for all the profiles.
struct SDay
{
    const char *m_szWhat;
    bool m_bStageRace;
    i32x m_iRelief;
    bool m_bCobbles;
    // 0 keeps the number stored with the stage; a positive value replaces it.
    i32x m_iStageNumber;
};

class RoadRaceDays : public RoadSimulation
{
protected:
    // Simulates the day and checks what every simulator promises.
    void Check(const SDay &_roDay, ui32x _uiSeed)
    {
        SCOPED_TRACE(_roDay.m_szWhat);
        // A stage number above 0 marks a stage race. Paved stages are passed over so that cobbles
        // come from m_bCobbles alone.
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s)
                                                  { return s.m_iType == 1 && (s.m_iNumber > 0) == _roDay.m_bStageRace && !s.m_bPaved; });
        // A fatal assertion leaves Check but not the test that called it, so the caller goes on
        // with its next day.
        ASSERT_NE(poStage, nullptr);
        DBS_CDatabase *poDb = m_oDb.get();
        const std::vector<i32x> aiRiders = fn_aiEnterRace(poDb, poStage->m_iRace, 8, 8);
        DBS_CAccessor(poDb, 0x3601).iSet(EROW_Index, 0, 4);
        DBS_CAccessor(poDb, 0x9506).iSet(EROW_Key, poStage->m_iKey, _roDay.m_iRelief);
        if (_roDay.m_iStageNumber > 0)
            DBS_CAccessor(poDb, 0x9512).iSet(EROW_Key, poStage->m_iKey, _roDay.m_iStageNumber);
        // Seeded before the day and the race are built, so that a failing day can be repeated from
        // its seed.
        fn_vSeedGenerator(_uiSeed);
        SRaceDay oDay(*poStage, true);
        if (_roDay.m_bCobbles)
            oDay.m_oRoute.m_spStage->m_vecPavementSection.push_back({0.0f, 1000.0f});
        // The intermediate checkpoints: sprints and climbs by their names.
        for (ui32x i = 0; i < oDay.m_oRoute.m_spStage->fnGetNbSprints(); ++i)
        {
            const std::string oType = oDay.m_oRoute.m_spStage->fnGetSprint(i)->fnGetType().c_str();
            // Even checkpoints get type 2 and odd ones type 6. The map is keyed by name, so
            // checkpoints that share a name share a type, and the last one written holds.
            m_oSignals.m_mapSprintTypes[oType] = i % 2 ? 6 : 2;
        }
        m_oSignals.Clear();
        // The whole day is simulated inside this call: the signals and records checked below are
        // read straight after it. Database rows, pavement and checkpoint types must therefore be
        // in place before it.
        std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
        ASSERT_EQ(poRace->m_fn_iGetRuleTypeRace(), _roDay.m_bStageRace ? 1 : 0);
        std::set<i32x> setWithdrawn;
        for (const std::string &roCall : m_oSignals.Calls())
        {
            i32x iId = 0;
            if (std::sscanf(roCall.c_str(), "CyclistWithdrawal(%d", &iId) == 1)
                setWithdrawn.insert(iId);
            else if (std::sscanf(roCall.c_str(), "CreateInraceInjury(%d", &iId) == 1)
            {
                EXPECT_TRUE(setWithdrawn.count(iId)) << roCall;
            }
        }
        m_iWithdrawals += i32x(setWithdrawn.size());
        std::set<i32x> setRemaining;
        for (i32x iId : aiRiders)
        {
            // Checked for every entered rider, so a signal without the database mark fails, and so
            // does a mark without a signal.
            EXPECT_EQ(DBS_CAccessor(poDb, 0x1130).iGet(EROW_Key, iId), setWithdrawn.count(iId) ? 1 : 0);
            if (!setWithdrawn.count(iId))
                setRemaining.insert(iId);
        }
        IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
        for (i32x s = 0; s < poSprints->m_fn_iGetNumSprints(); ++s)
        {
            const IRS2_CSprintRecord *poRecord = poSprints->m_fn_poGetSprintRecord(s);
            // A multiset keeps repeats that a set would hide. For a record of 4, 4, 7 the set {4,
            // 7} could still match the remaining riders, but the sizes 3 and 2 differ.
            std::multiset<i32x> setSeen;
            for (i32x k = 0; k < poRecord->m_fn_iGetNumCyclistRecorded(); ++k)
                setSeen.insert(poRecord->m_fn_iGetRecordedCyclistId(k));
            EXPECT_EQ(std::set<i32x>(setSeen.begin(), setSeen.end()), setRemaining) << "checkpoint " << s;
            EXPECT_EQ(setSeen.size(), setRemaining.size()) << "checkpoint " << s;
        }
        // Arrival times may be equal but must not fall from one place to the next. Starting at k =
        // 1 also makes an empty arrival harmless.
        const auto aoRows = fn_aoArrival(*poRace);
        for (size_t k = 1; k < aoRows.size(); ++k)
            EXPECT_LE(aoRows[k - 1].second, aoRows[k].second) << k;
        for (i32x iId : setRemaining)
            EXPECT_GE(DBS_CAccessor(poDb, 0x116E).fGet(EROW_Key, iId), 0.0f) << iId;
        // Put the stage back for the next day.
        DBS_CAccessor(poDb, 0x1130).iSetAllRows(0);
    }
    // Summed over all the days of one test, so that the test can tell whether withdrawals took
    // place at all.
    i32x m_iWithdrawals = 0;
};
} // namespace

TEST_F(RoadRaceDays, EveryProfileOfBothRaceKindsRecordsTheRemainingRidersOnce)
{
    // Relief 1 stands for flat days, 2 and 3 for hills and 4 for mountains. Stage numbers 21 and
    // 22 are both listed because the flat finish of a stage race changes from stage 22 on.
    const SDay a_oDays[] = {
        {"one-day flat", false, 1, false, 0},          {"one-day hill", false, 2, false, 0},
        {"one-day mountain", false, 4, false, 0},      {"one-day cobble flat", false, 1, true, 0},
        {"one-day cobble hill", false, 2, true, 0},    {"stage race flat, early", true, 1, false, 4},
        {"stage race flat, middle", true, 1, false, 15}, {"stage race flat, 21", true, 1, false, 21},
        {"stage race flat, 22", true, 1, false, 22},   {"stage race hill, early", true, 2, false, 3},
        {"stage race hill, middle", true, 3, false, 12}, {"stage race mountain", true, 4, false, 18},
        {"stage race mountain, early", true, 4, false, 2}, {"stage race cobble flat", true, 1, true, 5},
        {"stage race cobble hill", true, 2, true, 6},
    };
    // Six seeds over fifteen days make 90 simulated days.
    for (ui32x uiSeed = 1; uiSeed <= 6; ++uiSeed)
        for (const SDay &ro : a_oDays)
            Check(ro, uiSeed * 7919u);
    // Without any withdrawal, the checks on signals, marks and remaining riders would have passed
    // without being put to the test.
    EXPECT_GT(m_iWithdrawals, 0);
}

TEST_F(RoadRaceDays, AnUnknownCheckpointTypeIsReportedAndStillRecorded)
{
    // Reports are compared with this starting count, so earlier ones do not matter.
    const ui32x uiReports = fn_uiReports();
    m_oSignals.m_mapSprintTypes.clear();
    const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) { return s.m_iType == 1 && s.m_iNumber == 0 && !s.m_bPaved; });
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 4, 5);
    SRaceDay oDay(*poStage, true);
    for (ui32x i = 0; i < oDay.m_oRoute.m_spStage->fnGetNbSprints(); ++i)
        m_oSignals.m_mapSprintTypes[oDay.m_oRoute.m_spStage->fnGetSprint(i)->fnGetType().c_str()] = 99;
    // Not an idle statement: as with a standard map, indexing by a missing key inserts a default
    // entry, here for type 99.
    oDay.m_oBonus.oMapRaceBonus[99];
    std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
    EXPECT_GT(fn_uiReports(), uiReports);
    IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
    // More than one record is needed so that record 0 is a checkpoint on the way and not the
    // arrival itself.
    ASSERT_GT(poSprints->m_fn_iGetNumSprints(), 1);
    const i32x iFinishers = i32x(fn_aoArrival(*poRace).size());
    EXPECT_GT(iFinishers, 0);
    // Withdrawals may make the finishers fewer than the riders entered, so this is an upper bound;
    // the checkpoint is then compared with the finishers.
    EXPECT_LE(iFinishers, i32x(aiRiders.size()));
    EXPECT_EQ(poSprints->m_fn_poGetSprintRecord(0)->m_fn_iGetNumCyclistRecorded(), iFinishers);
}

// ---- Simulators on fields of the tests' own ----

TEST_F(RoadSimulation, SmallFieldsStayInsideTheirLists)
{
    // Every simulator with 1 to 12 riders and a checkpoint of each kind before the arrival.
    IRS2_CSprintManager oSprints;
    oSprints.m_fn_vSetNumSprints(4);
    // The first three are the checkpoints on the way and the fourth is the arrival. They stand at
    // 4000, 8000, 12000 and 16000.
    const i32x a_iTypes[4] = {6, 2, 7, 16};
    for (i32x i = 0; i < 4; ++i)
        oSprints.m_fn_poGetSprint(i)->m_fn_vSetSprint(f32x(i + 1) * 4000.0f, a_iTypes[i]);
    for (i32x iRiders = 1; iRiders <= 12; ++iRiders)
        for (i32x iKind = 0; iKind < 2; ++iKind)
            for (i32x iProfile = 0; iProfile < 5; ++iProfile)
                for (ui32x uiSeed = 1; uiSeed <= 8; ++uiSeed)
                {
                    SField oField(iRiders, 1000);
                    SetForm(oField, 100.0f);
                    SimulationRoadDay oDay = Day(200.0f);
                    oDay.m_poSprints = &oSprints;
                    // Seeds 1 to 8 give stages 3 to 24, so early, middle and final stages all
                    // occur, with 21 and 24 on either side of the change at stage 22. K24
                    // alternates between 5 and 20, on both sides of the threshold of 10.
                    oDay.m_iStageNumber = i32x(uiSeed) * 3;
                    oDay.m_iK24 = uiSeed % 2 ? 5 : 20;
                    // One sprint manager serves all the runs, so the counts are set back here;
                    // otherwise the checks at the end of a run could meet riders recorded in an
                    // earlier one.
                    for (i32x i = 0; i < 4; ++i)
                        oSprints.m_fn_poGetSprint(i)->m_iNumCyclistRecorded = 0;
                    fn_vSeedGenerator(uiSeed);
                    SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
                    i32x n = iRiders;
                    ASSERT_TRUE(fn_bSimulateRoadStage(iKind, iProfile, oField.m_vecEntries.data(), a200_oOut, n, oDay));
                    ASSERT_LE(n, iRiders);
                    std::set<i32x> setIds;
                    for (i32x i = 0; i < n; ++i)
                    {
                        setIds.insert(oField.Id(a200_oOut[i]));
                        EXPECT_GE(a200_oOut[i].m_fGap, 0.0f);
                    }
                    // As many different ids as places means that no rider was listed twice or
                    // written over another.
                    EXPECT_EQ(setIds.size(), size_t(n));
                    // Stops before the arrival: each checkpoint on the way must hold exactly the
                    // riders who are left at the finish.
                    for (i32x i = 0; i < 3; ++i)
                        EXPECT_EQ(oSprints.m_fn_poGetSprint(i)->m_fn_iGetNumCyclistRecorded(), n);
                }
}

TEST_F(RoadSimulation, CobbleHillBreakawaySwapStaysInsideTwentyRiders)
{
    // Exactly twenty riders, so a swap that reached past the twentieth place would leave the
    // field. It would show as a repeated or foreign entry among the ids counted below.
    SField oField(20);
    SetForm(oField, 100.0f);
    i32x iRuns = 0;
    for (ui32x uiSeed = 1; uiSeed <= 400; ++uiSeed)
    {
        SimulationRoadDay oDay = Day(150.0f);
        fn_vSeedGenerator(uiSeed);
        SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
        i32x n = 20;
        fn_bSimulateRoadStage(0, eAIRuleType_Stage_Cobble_Hill, oField.m_vecEntries.data(), a200_oOut, n, oDay);
        std::set<i32x> setIds;
        for (i32x i = 0; i < n; ++i)
            setIds.insert(oField.Id(a200_oOut[i]));
        ASSERT_EQ(setIds.size(), size_t(n));
        ++iRuns;
    }
    EXPECT_EQ(iRuns, 400);
}

namespace
{
// Share of seeds whose result satisfies the test.
f32x fn_fShare(SField &_roField, i32x _iKind, i32x _iProfile, SimulationRoadDay _oDay, i32x _iSeeds,
               const std::function<bool(const SimulationEntry *, i32x)> &_rfnTest)
{
    i32x iHits = 0;
    for (i32x s = 1; s <= _iSeeds; ++s)
    {
        // The product wraps round in unsigned arithmetic, which is well defined. The factor is
        // odd, so different s still give different seeds, spread far apart.
        fn_vSeedGenerator(ui32x(s) * 2654435761u);
        SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
        // Set again for each seed, because the simulation lowers n by the riders who withdrew.
        i32x n = i32x(_roField.m_vecEntries.size());
        fn_bSimulateRoadStage(_iKind, _iProfile, _roField.m_vecEntries.data(), a200_oOut, n, _oDay);
        iHits += _rfnTest(a200_oOut, n) ? 1 : 0;
    }
    // _iSeeds must be above 0, or this divides zero by zero.
    return f32x(iHits) / f32x(_iSeeds);
}
} // namespace

TEST_F(RoadSimulation, ScenarioSharesFollowTheirThresholds)
{
    SField oField(100);
    SetForm(oField, 100.0f);
    // At a share of 0.72, 3000 seeds give a standard deviation of about 0.008, so the tolerance of
    // 0.03 is more than three times the expected scatter.
    const i32x iSeeds = 3000;
    // One-day flat: a bunch finish (W < 72) has no gap ahead of half the field; a breakaway
    // of at most 19 puts the bunch's gap there.
    auto fn_bBunch = [](const SimulationEntry *_poOut, i32x n)
    {
        // With 100 finishers the indexes 0 to 49 are looked at. A breakaway of 19 puts the head of
        // the bunch at index 19, well inside, while splits in the back half are ignored. The test
        // needs about 40 finishers to see such a breakaway.
        for (i32x i = 0; i < n / 2; ++i)
            if (_poOut[i].m_fGap != 0.0f)
                return false;
        return true;
    };
    EXPECT_NEAR(fn_fShare(oField, 0, eAIRuleType_Stage_Flat, Day(), iSeeds, fn_bBunch), 0.72f, 0.03f);
    // One-day mountain with K24 < 10: the winner carries a gap when W <= 90.
    auto fn_bWinnerGap = [](const SimulationEntry *_poOut, i32x n) { return n > 0 && _poOut[0].m_fGap > 0.0f; };
    SimulationRoadDay oLowFinish = Day();
    oLowFinish.m_iK24 = 5;
    const f32x fMountain = fn_fShare(oField, 0, eAIRuleType_Stage_Mountain, oLowFinish, iSeeds, fn_bWinnerGap);
    EXPECT_NEAR(fMountain, 0.90f, 0.03f);
    // Stage-race hill with K24 <= 10: scenario D (every group head, the first too, has a gap)
    // 70 % of middle stages and 90 % of early or final ones.
    SimulationRoadDay oMiddle = Day(), oEarly = Day();
    // Both days get K24 = 8, so the stage number is the one thing in which they differ.
    oMiddle.m_iK24 = oEarly.m_iK24 = 8;
    oMiddle.m_iStageNumber = 14;
    oEarly.m_iStageNumber = 21;
    EXPECT_NEAR(fn_fShare(oField, 1, eAIRuleType_Stage_Hill, oMiddle, iSeeds, fn_bWinnerGap), 0.70f, 0.03f);
    EXPECT_NEAR(fn_fShare(oField, 1, eAIRuleType_Stage_Hill, oEarly, iSeeds, fn_bWinnerGap), 0.90f, 0.03f);
    // Stage-race flat from stage 22: always the breakaway finish (the bunch at 180 to 900 s).
    SimulationRoadDay oLate = Day();
    oLate.m_iStageNumber = 22;
    // An exact zero needs no tolerance: a single bunch finish in the 300 seeds makes the share
    // positive and fails the check.
    EXPECT_EQ(fn_fShare(oField, 1, eAIRuleType_Stage_Flat, oLate, 300, fn_bBunch), 0.0f);
}

TEST_F(RoadSimulation, FlatBunchWithoutSplitsGivesEveryoneTheSameTime)
{
    SField oField(60);
    i32x iSameTime = 0;
    for (ui32x uiSeed = 1; uiSeed <= 300; ++uiSeed)
    {
        fn_vSeedGenerator(uiSeed);
        SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
        i32x n = 60;
        fn_bSimulateRoadStage(0, eAIRuleType_Stage_Flat, oField.m_vecEntries.data(), a200_oOut, n, Day());
        bool bAllZero = true;
        // Looks at the whole field down to the last rider, unlike fn_bBunch, so one split at the
        // very back is enough to rule the run out.
        for (i32x i = 0; i < n; ++i)
            bAllZero = bAllZero && a200_oOut[i].m_fGap == 0.0f;
        iSameTime += bAllZero ? 1 : 0;
    }
    // W < 72 and no split (1 in 9): about 8 %.
    EXPECT_NEAR(f32x(iSameTime) / 300.0f, 0.72f / 9.0f, 0.04f);
    EXPECT_GT(iSameTime, 0);
}

TEST_F(RoadSimulation, KeptOutRidersComeBehindAndTheClimbersThresholdNeedsTwentyRiders)
{
    SField oField(30);
    // Riders 3 and 7 lead the time classification, rider 12 is 60th.
    const std::pair<i32x, i32x> a_oRanks[] = {{3, 1}, {7, 40}, {12, 60}};
    for (const auto &ro : a_oRanks)
        oField.m_vecRiders[size_t(ro.first)]->m_a3_oClassification[0].m_iSecond = ro.second;
    // A rank still at 0 has not been assigned above. These riders get 100 to 129, well outside the
    // limit of 50 used below.
    for (i32x i = 0; i < 30; ++i)
        if (oField.m_vecRiders[size_t(i)]->m_a3_oClassification[0].m_iSecond == 0)
            oField.m_vecRiders[size_t(i)]->m_a3_oClassification[0].m_iSecond = 100 + i;
    std::vector<SimulationEntry> vecEntries = oField.m_vecEntries;
    // Scores from 100 down to 71 lie far above -500, the score of a kept-out rider, so the two
    // cannot be confused.
    for (i32x i = 0; i < 30; ++i)
        vecEntries[size_t(i)].m_fScore = 100.0f - f32x(i);
    // With a limit of 50, ranks 1 and 40 are kept out, while rank 60 and those from 100 on are
    // not. The two kept out must end in the last two places.
    fn_vSimKeepOut(vecEntries.data(), 30, 0, 30, 50, false, 0.0f);
    std::vector<i32x> aiTail;
    for (i32x i = 28; i < 30; ++i)
        aiTail.push_back(oField.Id(vecEntries[size_t(i)]) - 1);
    // Sorted because the order of the two kept-out riders between themselves is not part of the
    // check.
    std::sort(aiTail.begin(), aiTail.end());
    EXPECT_EQ(aiTail, (std::vector<i32x>{3, 7}));
    for (i32x i = 0; i < 28; ++i)
        EXPECT_GT(vecEntries[size_t(i)].m_fScore, -500.0f);

    // The threshold is the 20th Mountain value; below 20 riders it is 0 and everyone climbs.
    std::vector<SimulationEntry> vecAll = oField.m_vecEntries;
    EXPECT_EQ(fn_fSimClimbersThreshold(vecAll.data(), 30, 100.0f, fn_poGetRandom()), 1000.0f - 10.0f * 19.0f);
    SField oSmall(19);
    std::vector<SimulationEntry> vecSmall = oSmall.m_vecEntries;
    EXPECT_EQ(fn_fSimClimbersThreshold(vecSmall.data(), 19, 100.0f, fn_poGetRandom()), 0.0f);
    // Rank 200 is outside the limit of 40, so the classification keeps nobody out here. What does
    // is the climbers' rule, switched on by the true: with a threshold of 0 it takes in all 19.
    for (i32x i = 0; i < 19; ++i)
        oSmall.m_vecRiders[size_t(i)]->m_a3_oClassification[0].m_iSecond = 200;
    fn_vSimKeepOut(vecSmall.data(), 19, 0, 19, 40, true, 0.0f);
    for (const SimulationEntry &ro : vecSmall)
        EXPECT_EQ(ro.m_fScore, -500.0f);
}

TEST_F(RoadSimulation, ALoneEscapeeGetsNoSmallGroupFinishAndTheMountainWinnersGapOnlyShifts)
{
    SField oField(80);
    SimulationRoadDay oDay = Day();
    i32x iLoneEscapes = 0;
    for (ui32x uiSeed = 1; uiSeed <= 1500; ++uiSeed)
    {
        fn_vSeedGenerator(uiSeed);
        SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
        i32x n = 80;
        fn_bSimulateRoadStage(0, eAIRuleType_Stage_Flat, oField.m_vecEntries.data(), a200_oOut, n, oDay);
        // A leader without a gap and a second rider with one means that exactly one man is clear.
        // The second rider's gap is then the bunch's own.
        if (a200_oOut[0].m_fGap == 0.0f && a200_oOut[1].m_fGap > 0.0f)
        {
            // One escapee, the bunch 21 to 120 s behind him.
            ++iLoneEscapes;
            EXPECT_GE(a200_oOut[1].m_fGap, 21.0f);
            EXPECT_LE(a200_oOut[1].m_fGap, 120.0f);
        }
    }
    // Guards the range checks above, which would never run if no seed produced a lone escapee.
    EXPECT_GT(iLoneEscapes, 0);

    SetForm(oField, 100.0f);
    oDay.m_iK24 = 5;
    for (ui32x uiSeed = 1; uiSeed <= 200; ++uiSeed)
    {
        fn_vSeedGenerator(uiSeed);
        SimulationEntry a200_oOut[MAX_MANAGED_CYCLISTS];
        i32x n = 80;
        fn_bSimulateRoadStage(0, eAIRuleType_Stage_Mountain, oField.m_vecEntries.data(), a200_oOut, n, oDay);
        // About one seed in ten gives the winner no gap, since a gap needs W <= 90. Those runs are
        // passed over, and the rest must fall between 8 and 60 s.
        if (a200_oOut[0].m_fGap > 0.0f)
        {
            EXPECT_GE(a200_oOut[0].m_fGap, 8.0f);
            EXPECT_LE(a200_oOut[0].m_fGap, 60.0f);
        }
    }
}
