// Quick simulation: the ranking scores, the simulators against the clock, and whole race days of
// the sample world simulated at once (records, times, database values, same seed same results).
#include "RaceFrameSupport.h"
#include "inraceserver/Simulation.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include <cmath>

using namespace IRS_Test;

namespace
{
// ---- Ranking scores ----

SimulationCarac fn_oCarac(f32x _fValue)
{
    SimulationCarac c;
    // With all ten fields equal, an expected score is that value times the sum of the weights in
    // use, plus the constant and random terms.
    c.m_fFlat = c.m_fMountain = c.m_fSprint = c.m_fAcceleration = c.m_fCobble = c.m_fTimeTrial = c.m_fRecup =
        c.m_fEndurance = c.m_fRecovery = c.m_fRecup0 = _fValue;
    return c;
}

// One row is one call of fn_fSimulationScore. The rows are filled by position, so the order of the
// fields here must match the table.
struct SScoreCase
{
    const char *m_szWhat;
    i32x m_iSituation;
    f32x m_fDayDraw, m_fContext, m_fRandom;
    SimulationCarac m_oCarac;
    f32x m_fExpected;
};

// Isolates the weight of a single field, chosen by a pointer to member. The expected scores count
// on the other fields starting at zero in a default SimulationCarac.
SimulationCarac fn_oOnly(f32x SimulationCarac::*_pfField, f32x _fValue)
{
    SimulationCarac c;
    c.*_pfField = _fValue;
    return c;
}
} // namespace

TEST(SimulationScores, SituationsBandsAndContextEdges)
{
    // Rows come in pairs around an edge to pin down which side it belongs to. With Endurance 10,
    // the sprint gives 0.5 * 10 + 25 = 30 at 189 km and 2 * 10 + 15 = 35 at 190 km, so 190 is
    // already in the long class. The hill gives 15 at 210 and 20 only at 211, so there 210 is
    // still in the short one. A random factor of 0 removes the random term from a row.
    const SScoreCase a_oCases[] = {
        // Bunch sprint: (e, d) switch at exactly 190 km.
        {"sprint 189 km", 0, 50.0f, 189.0f, 1.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 0.5f * 10.0f + 25.0f},
        {"sprint 190 km", 0, 50.0f, 190.0f, 1.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 2.0f * 10.0f + 15.0f},
        {"sprint band 1", 0, 1.9f, 100.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fSprint, 10.0f), 42.0f},
        {"sprint draw 2", 0, 2.0f, 100.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fSprint, 10.0f), 40.0f},
        {"sprint band 4", 11, 95.0f, 100.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fSprint, 10.0f), 20.0f},
        // Band C is inclusive: a draw of 2 (and 3) is still in its first band.
        {"strength flat 2", 2, 2.0f, 0.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 42.0f},
        {"strength flat 3", 2, 3.0f, 0.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 42.0f},
        {"strength flat 70", 2, 70.0f, 0.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 40.0f},
        {"strength flat recup0", 2, 50.0f, 0.0f, 1.0f, fn_oOnly(&SimulationCarac::m_fRecup0, 10.0f), 10.0f + 15.000001f},
        {"strength hill 210", 10, 50.0f, 210.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 15.0f},
        {"strength hill 211", 10, 50.0f, 211.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 20.0f},
        {"cobble hill 210", 16, 50.0f, 210.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fMountain, 10.0f), 20.0f},
        {"cobble hill 211", 16, 50.0f, 211.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fMountain, 10.0f), 20.0f},
        {"intermediate sprint r", 3, 50.0f, 0.0f, 1.0f, SimulationCarac{}, 30.000002f},
        {"climb points band 3", 4, 80.0f, 0.0f, 1.0f, fn_oOnly(&SimulationCarac::m_fMountain, 10.0f), 5.0f + 10.0f},
        {"breakaway mountain", 9, 50.0f, 0.0f, 0.5f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), -10.0f + 100.0f},
        // Time trial: 25 km takes the long multipliers and 0.5 Endurance; band B.
        {"tt 25 km", 19, 50.0f, 25.0f, 0.0f, fn_oCarac(10.0f), 40.0f + 5.0f},
        {"tt 24 km", 19, 50.0f, 24.0f, 0.0f, fn_oCarac(10.0f), 35.0f + 5.0f},
        {"tt 9 km band B 2", 19, 2.0f, 9.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fTimeTrial, 10.0f), 35.0f},
        {"tt 45 km", 19, 90.0f, 45.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fEndurance, 10.0f), 7.5f},
        {"tt band B 80", 19, 80.0f, 30.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fTimeTrial, 10.0f), 38.0f},
        {"mountain tt 20", 20, 50.0f, 20.0f, 1.0f, fn_oCarac(10.0f), 35.0f + 5.0f + 5.0f},
        {"mountain tt 15", 20, 50.0f, 15.0f, 0.0f, fn_oOnly(&SimulationCarac::m_fRecovery, 10.0f), 5.0f},
        {"climbers", 23, 50.0f, 0.0f, 0.7f, fn_oOnly(&SimulationCarac::m_fMountain, 33.0f), 33.0f},
        {"random", 24, 50.0f, 0.0f, 0.25f, fn_oCarac(80.0f), 0.25f},
        {"team situation on a rider", 21, 50.0f, 0.0f, 0.25f, fn_oCarac(80.0f), 0.0f},
    };
    // The row's text is printed on failure, since the line number is the same for the whole table.
    // The tolerance of 1e-4 absorbs float rounding in the weighted sums.
    for (const SScoreCase &ro : a_oCases)
        EXPECT_NEAR(fn_fSimulationScore(ro.m_oCarac, ro.m_fDayDraw, ro.m_fContext, ro.m_iSituation, ro.m_fRandom),
                    ro.m_fExpected, 1e-4f)
            << ro.m_szWhat;
    // The constants are one unit in the last place above 15 and 30.
    EXPECT_GT(15.000001f, 15.0f);
    // Floats between 8 and 16 lie 2^-20 apart, about 0.00000095, so the literal 15.000001f rounds
    // to the first float above 15. Between 16 and 32 the step doubles, which is why the second
    // constant ends in 2.
    EXPECT_EQ(std::nextafter(15.0f, 16.0f), 15.000001f);
    EXPECT_EQ(std::nextafter(30.0f, 31.0f), 30.000002f);
}

TEST(SimulationScores, RankingSortsGreatestFirstAndTeamsWithoutRidersScoreZero)
{
    fn_vSeedGenerator(7);
    SimulationEntry a_oEntries[3];
    for (SimulationEntry &ro : a_oEntries)
        ro.m_fDayDraw = 50.0f;
    // Without riders every score is the random term: the order follows the draws.
    fn_vSimulationRank(a_oEntries, 3, 0.0f, eSimSituation_Random, fn_poGetRandom());
    EXPECT_GE(a_oEntries[0].m_fScore, a_oEntries[1].m_fScore);
    EXPECT_GE(a_oEntries[1].m_fScore, a_oEntries[2].m_fScore);
    // The same seed gives the same draws.
    fn_vSeedGenerator(7);
    // These entries keep their default day draw, while the first array had 50. The scores must
    // still match, because this situation scores by the random draw alone.
    SimulationEntry a_oAgain[3];
    fn_vSimulationRank(a_oAgain, 3, 0.0f, eSimSituation_Random, fn_poGetRandom());
    for (i32x i = 0; i < 3; ++i)
        EXPECT_EQ(a_oAgain[i].m_fScore, a_oEntries[i].m_fScore);

    SimulationTeamEntry a_oTeams[2];
    // A stale score put in beforehand: reading 0 afterwards shows that ranking overwrites the
    // score of a team without riders and does not just leave it.
    a_oTeams[1].m_fTeamScore = 99.0f;
    fn_vSimulationRankTeams(a_oTeams, 2, 30.0f, eSimSituation_TeamTimeTrial, fn_poGetRandom());
    EXPECT_EQ(a_oTeams[0].m_fTeamScore, 0.0f);
    EXPECT_EQ(a_oTeams[1].m_fTeamScore, 0.0f);
}

TEST(SimulationRandom, IntegerDrawWithMaxOneBelowMinIsReportedAndGivesMin)
{
    const ui32x uiReports = fn_uiReports();
    // The range 5 to 4 is empty. The draw must still return a usable number, the minimum, and
    // raise the report count.
    EXPECT_EQ(fn_iSimRandInt(fn_poGetRandom(), 5, 4), 5);
    EXPECT_GT(fn_uiReports(), uiReports);
    for (i32x i = 0; i < 20; ++i)
    {
        // Both ends of the range belong to it, so 3 and 6 are valid results.
        const i32x v = fn_iSimRandInt(fn_poGetRandom(), 3, 6);
        EXPECT_TRUE(v >= 3 && v <= 6) << v;
    }
}

// ---- Simulators against the clock ----

namespace
{
struct STrialCase
{
    f32x m_fLength;
    bool m_bMountain;
    f32x m_fMaxTotal; // largest sum of gaps the class allows
    f32x m_fMinTotal;
    f32x m_fMaxEffort;
};
} // namespace

TEST(SimulationTimeTrials, GapsAndEffortsByLengthClass)
{
    // The limit of the 6 km row follows the places: up to 5 s for the second rider, 3 s for each
    // of the next 8 and 0.5 s for each of the last 40, so 5 + 24 + 20 = 49 s over the 49 gaps
    // behind the winner.
    const STrialCase a_oCases[] = {
        {6.0f, false, 5.0f + 8 * 3.0f + 40 * 0.5f, 0.0f, 2.0f},
        {15.0f, false, 240.0f, 0.0f, 3.5f},
        {30.0f, false, 540.0f, 0.0f, 3.5f},
        {50.0f, false, 720.0f, 0.0f, 5.0f},
        {12.0f, true, 420.0f, 0.0f, 4.0f},
        {18.0f, true, 540.0f, 0.0f, 4.0f},
        {25.0f, true, 600.0f, 0.0f, 4.0f},
        {50.0f, true, 600.0f, 0.0f, 5.0f},
    };
    // The gaps are random, so each class is run with 20 seeds. Seeding inside the loop makes a
    // failing combination repeatable by itself.
    for (const STrialCase &ro : a_oCases)
        for (ui32x uiSeed = 1; uiSeed <= 20; ++uiSeed)
        {
            fn_vSeedGenerator(uiSeed);
            SimulationEntry a_oIn[50], a_oOut[50];
            for (i32x i = 0; i < 50; ++i)
                a_oIn[i].m_fDayDraw = f32x(i);
            i32x iCount = 50;
            if (ro.m_bMountain)
                fn_vSimulateMountainTimeTrial(a_oIn, a_oOut, iCount, 0.0f, ro.m_fLength, fn_poGetRandom());
            else
                fn_vSimulateTimeTrial(a_oIn, a_oOut, iCount, 0.0f, ro.m_fLength, fn_poGetRandom());
            // An assert, not an expect: the checks below read all 50 output entries, which makes
            // sense only if the simulator kept the whole field.
            ASSERT_EQ(iCount, 50);
            EXPECT_EQ(a_oOut[0].m_fGap, 0.0f) << ro.m_fLength;
            f32x fTotal = 0.0f;
            for (i32x i = 0; i < 50; ++i)
            {
                EXPECT_GE(a_oOut[i].m_fGap, 0.0f);
                EXPECT_LE(a_oOut[i].m_fEffort, ro.m_fMaxEffort);
                EXPECT_GT(a_oOut[i].m_fEffort, 0.0f);
                fTotal += a_oOut[i].m_fGap;
            }
            // The class limits the sum of the gaps, not each gap. The extra 0.01 s covers the
            // rounding of adding 50 floats.
            EXPECT_LE(fTotal, ro.m_fMaxTotal + 1e-2f) << ro.m_fLength;
            // Of the rows above, only the 6 km one gets here. Its gaps are also checked one by
            // one, against the same 5 s and 0.5 s that make up its total.
            if (!ro.m_bMountain && ro.m_fLength < 10.0f)
            {
                // A prologue keeps its raw gaps.
                EXPECT_LE(a_oOut[1].m_fGap, 5.0f);
                for (i32x i = 10; i < 50; ++i)
                    EXPECT_LE(a_oOut[i].m_fGap, 0.5f);
            }
        }
}

TEST(SimulationTimeTrials, ALoneRiderAndSmallTeamFieldsStayInTheirLists)
{
    fn_vSeedGenerator(3);
    // Single objects stand in for the lists, so an access to a second entry would fall outside
    // them. A lone rider is the winner and must have no gap.
    SimulationEntry oIn, oOut;
    i32x iCount = 1;
    fn_vSimulateTimeTrial(&oIn, &oOut, iCount, 0.0f, 30.0f, fn_poGetRandom());
    EXPECT_EQ(oOut.m_fGap, 0.0f);
    EXPECT_EQ(iCount, 1);

    SimulationTeamEntry a_oTeams[3], a_oOut[3];
    // Two riders per team, fewer than the nine places of the rider array, so the effort checks
    // below read only the places in use.
    for (SimulationTeamEntry &ro : a_oTeams)
        ro.m_iNumRiders = 2;
    i32x iTeams = 3;
    fn_vSimulateTeamTimeTrial(a_oTeams, a_oOut, iTeams, 0.0f, 40.0f, fn_poGetRandom());
    EXPECT_EQ(a_oOut[0].m_fGap, 0.0f);
    EXPECT_LE(a_oOut[1].m_fGap, 45.0f);
    EXPECT_LE(a_oOut[2].m_fGap, 30.0f);
    for (const SimulationTeamEntry &ro : a_oOut)
        for (i32x j = 0; j < 2; ++j)
            EXPECT_TRUE(ro.m_a9_oRiders[j].m_fEffort >= 2.0f && ro.m_a9_oRiders[j].m_fEffort <= 4.0f);
    // An empty field must pass through with its count still 0, although the arrays handed over
    // hold three teams.
    i32x iNone = 0;
    fn_vSimulateTeamTimeTrial(a_oTeams, a_oOut, iNone, 0.0f, 40.0f, fn_poGetRandom());
    EXPECT_EQ(iNone, 0);
}

// ---- Whole race days of the sample world ----

namespace
{
class QuickSimulation : public CTest
{
protected:
    SRaceDatabase m_oDb;
    // Built from the database above, so it must stay declared after it: members are constructed in
    // this order and destroyed in reverse.
    CSignalRecorder m_oSignals{m_oDb.get()};

    // Sets the stage's relief in the test's database (the sample world's time trials are flat).
    void SetRelief(i32x _iStage, i32x _iRelief) { DBS_CAccessor(m_oDb.get(), 0x9506).iSet(EROW_Key, _iStage, _iRelief); }

    std::unique_ptr<IRS2_CAbstractRace> Simulate(const WG_SStage &_roStage, SRaceDay &_roDay)
    {
        // Creating the race also runs it: the tests read the arrival straight afterwards, without
        // advancing any time. They declare the day before the race, so the race is destroyed
        // first.
        return IRS2_fn_poCreateRace(_roStage.m_iType, _roDay.m_oSetup);
    }

    static void ExpectOrdered(const std::vector<std::pair<i32x, i32x>> &_raoRows)
    {
        // Compares each time with the one before it, and equal times are allowed. An empty or
        // one-row list passes without a check, so the callers assert the number of rows first.
        for (size_t k = 1; k < _raoRows.size(); ++k)
            EXPECT_LE(_raoRows[k - 1].second, _raoRows[k].second) << k;
    }
};
} // namespace

TEST_F(QuickSimulation, TimeTrialsOfEveryProfileRecordEveryRiderOnceInTimeOrder)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    ASSERT_NE(poStage, nullptr);
    ASSERT_TRUE(m_oDb.m_bBuilt);
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 8, 6);
    ASSERT_GT(aiRiders.size(), 10u);
    for (i32x iRelief : {1, 2, 4})
    {
        // The relief has to be in the database before the race is created, because the creation
        // picks the profile from it.
        SetRelief(poStage->m_iKey, iRelief);
        SRaceDay oDay(*poStage, true);
        std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
        EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped);
        // Reliefs 1, 2 and 4 map to profile kinds 0, 1 and 2. The speed range checked further down
        // follows the same choice.
        EXPECT_EQ(poRace->m_fn_iGetProfileKind(), iRelief == 1 ? 0 : iRelief == 4 ? 2 : 1);
        EXPECT_FALSE(poRace->m_fn_bIsTicking());
        const auto aoRows = fn_aoArrival(*poRace);
        ASSERT_EQ(aoRows.size(), aiRiders.size()) << iRelief;
        std::vector<i32x> aiSeen;
        for (const auto &ro : aoRows)
            aiSeen.push_back(ro.first);
        // Arrival order is by time, so the keys are sorted before comparing. Equality then means
        // that each entered rider has exactly one row: a missing or doubled key changes the list.
        // It relies on fn_aiEnterRace returning its keys in ascending order.
        std::sort(aiSeen.begin(), aiSeen.end());
        EXPECT_EQ(aiSeen, aiRiders);
        ExpectOrdered(aoRows);
        // The winner rides at the average speed of his profile over the stage.
        const f32x fLength = DBS_CAccessor(m_oDb.get(), 0x9513).fGet(EROW_Key, poStage->m_iKey);
        // Arrival times are in milliseconds and 3600000 of them make an hour. A 30 km stage won in
        // 2160000 ms takes 0.6 h, which is 50 km/h.
        const f32x fHours = f32x(aoRows.front().second) / 3600000.0f;
        const f32x fSpeed = fLength / fHours;
        // The ranges are 50 to 55 km/h for relief 1, 42 to 48 for relief 2 and 25 to 30 for relief
        // 4. The margin of 0.01 allows for rounding in the stored time.
        const f32x fLow = iRelief == 1 ? 50.0f : iRelief == 4 ? 25.0f : 42.0f;
        EXPECT_GE(fSpeed, fLow - 0.01f) << iRelief;
        EXPECT_LE(fSpeed, fLow + (iRelief == 2 ? 6.0f : 5.0f) + 0.01f) << iRelief;
        // Fatigue 20e and recovery min(21e, 100) for every rider.
        for (i32x iCyclist : aiRiders)
        {
            const f32x fFatigue = DBS_CAccessor(m_oDb.get(), 0x116E).fGet(EROW_Key, iCyclist);
            const f32x fRecovery = DBS_CAccessor(m_oDb.get(), 0x115D).fGet(EROW_Key, iCyclist);
            EXPECT_GT(fFatigue, 0.0f);
            // Dividing the fatigue by 20 gives back the effort e, which is not stored itself. An e
            // of 3.5 means fatigue 70 and recovery 73.5; an e of 5 would give 105 and is cut to
            // 100.
            EXPECT_NEAR(fRecovery, std::min(fFatigue / 20.0f * 21.0f, 100.0f), 1e-3f);
        }
    }
}

TEST_F(QuickSimulation, TeamTimeTrialRidersShareTheirTeamsTimeAndTheWinnersTheBaseTime)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 3; });
    ASSERT_NE(poStage, nullptr);
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 6, 5);
    SRaceDay oDay(*poStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
    const auto aoRows = fn_aoArrival(*poRace);
    ASSERT_EQ(aoRows.size(), aiRiders.size());
    ExpectOrdered(aoRows);
    DBS_CAccessor oTeam(m_oDb.get(), 0x1105);
    std::map<i32x, i32x> mapTeamTime;
    std::set<i32x> setTimes;
    // No team key is expected to be -1, so the first row already counts as a change of team.
    i32x iPreviousTeam = -1;
    std::set<i32x> setTeamsDone;
    for (const auto &ro : aoRows)
    {
        const i32x iTeam = oTeam.iGet(EROW_Key, ro.first);
        // Each team's riders come together.
        if (iTeam != iPreviousTeam)
        {
            // The insert fails for a team that was finished before, so an order such as A, A, B, A
            // is caught at the last row.
            EXPECT_TRUE(setTeamsDone.insert(iTeam).second) << iTeam;
            iPreviousTeam = iTeam;
        }
        // emplace keeps an entry that is already there. The first rider of a team therefore sets
        // its time, and the later ones are compared with it.
        auto it = mapTeamTime.emplace(iTeam, ro.second).first;
        EXPECT_EQ(it->second, ro.second);
    }
    EXPECT_EQ(mapTeamTime.size(), 6u);
    // The winning team at L / v, v drawn in [48, 56] km/h.
    const f32x fLength = DBS_CAccessor(m_oDb.get(), 0x9513).fGet(EROW_Key, poStage->m_iKey);
    // The first row belongs to the winning team, whose riders share one time, so any of them would
    // give the same speed.
    const f32x fSpeed = fLength / (f32x(aoRows.front().second) / 3600000.0f);
    EXPECT_GE(fSpeed, 48.0f - 0.01f);
    EXPECT_LE(fSpeed, 56.0f + 0.01f);
}

TEST_F(QuickSimulation, SameSeedGivesTheSameRecordsAndDatabaseValues)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 4, 4);
    ASSERT_GE(aiRiders.size(), 3u);
    // Same seed, same records and database values, twice in one process.
    std::vector<std::pair<i32x, i32x>> a2_aoRows[2];
    std::vector<f32x> a2_afFatigue[2];
    // Both runs use one database and nothing is restored in between. Equal values thus also
    // require that the second run does not build on the fatigue the first one wrote.
    for (i32x iRun = 0; iRun < 2; ++iRun)
    {
        // Seeded before the day is built, so that draws made while building it would repeat as
        // well.
        fn_vSeedGenerator(ms_uiSeed);
        SRaceDay oDay(*poStage, true);
        std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
        a2_aoRows[iRun] = fn_aoArrival(*poRace);
        for (i32x iCyclist : aiRiders)
            a2_afFatigue[iRun].push_back(DBS_CAccessor(m_oDb.get(), 0x116E).fGet(EROW_Key, iCyclist));
    }
    // Exact comparison, floats included: the same seed has to repeat each value to the last bit,
    // not just closely.
    EXPECT_EQ(a2_aoRows[0], a2_aoRows[1]);
    EXPECT_EQ(a2_afFatigue[0], a2_afFatigue[1]);
}

TEST_F(QuickSimulation, NoRiderNothingWritten)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 0, 0);
    // A marker that a simulated ride would not leave, since fatigue comes out above zero. Any row
    // written by the race would then show up below.
    DBS_CAccessor(m_oDb.get(), 0x116E).fSetAllRows(-7.0f);
    SRaceDay oDay(*poStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
    // A race without riders must still reach its end and stop, rather than wait for arrivals.
    EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped);
    EXPECT_TRUE(fn_aoArrival(*poRace).empty());
    DBS_CAccessor oFatigue(m_oDb.get(), 0x116E);
    // Goes by row index over the whole column, because with nobody entered there are no rider keys
    // to look up.
    for (i32x i = 0; i < oFatigue.GetNumRows(); ++i)
        EXPECT_EQ(oFatigue.fGet(EROW_Index, i), -7.0f);
}

TEST_F(QuickSimulation, CobbledTimeTrialWithoutRouteIsSimulatedAsItsRoad)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 4, 4);
    SRaceDay oDay(*poStage, true);
    // Cobbles on the stage read: a paved section over the whole route.
    oDay.m_oRoute.m_spStage->m_vecPavementSection.push_back({0.0f, 1000.0f});
    // The same day serves both reliefs. With the paved section in place, reliefs 1 and 2 give
    // kinds 3 and 4, where the plain time trials gave 0 and 1.
    for (i32x iRelief : {1, 2})
    {
        // The day already exists at this point, and the new relief still counts because it is read
        // when the race is created.
        SetRelief(poStage->m_iKey, iRelief);
        std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
        EXPECT_EQ(poRace->m_fn_iGetProfileKind(), iRelief == 1 ? 3 : 4);
        EXPECT_TRUE(poRace->m_fn_bCanQuickSimulate());
        EXPECT_EQ(fn_aoArrival(*poRace).size(), aiRiders.size());
        // The simulation must not leave a current spline behind; this day is run without a route
        // to ride on.
        EXPECT_EQ(IRS2_fn_poGetCurrentSpline(), nullptr);
    }
}

TEST_F(QuickSimulation, HiddenModeMovesThePlayersRidersToTheFrontAndWarns)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    const std::vector<i32x> aiRiders = fn_aiEnterRace(m_oDb.get(), poStage->m_iRace, 6, 4);
    DBS_CDatabase *poDb = m_oDb.get();
    // The player's team is read from the first row of its column and later compared with each
    // rider's team key.
    const i32x iUserTeam = DBS_CAccessor(poDb, 0x3A0B).iGet(EROW_Index, 0);
    DBS_CAccessor oTeam(poDb, 0x1105);
    bool bFrontWhenOff = false;
    // The order off, then on matters: the first pass records whether the player's riders lead
    // anyway, and the second pass needs that answer.
    for (bool bOn : {false, true})
    {
        DBS_CAccessor(poDb, 0x1E04).szSet(EROW_Index, 0, "quokkajumpbyfrogs");
        // The text alone does not turn the mode on. The first pass has it in place with this
        // switch at 0 and expects no warning.
        DBS_CAccessor(poDb, 0x3611).iSet(EROW_Index, 0, bOn ? 1 : 0);
        // The same seed in both passes gives the same order before any move, which makes the two
        // results comparable.
        fn_vSeedGenerator(11);
        // Capturing starts before the race is created, because the warning is logged during the
        // creation.
        CLogCapture oLog;
        SRaceDay oDay(*poStage, true);
        std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
        const auto aoRows = fn_aoArrival(*poRace);
        ASSERT_EQ(aoRows.size(), aiRiders.size());
        ExpectOrdered(aoRows);
        i32x iPlayers = 0;
        for (i32x iCyclist : aiRiders)
            iPlayers += oTeam.iGet(EROW_Key, iCyclist) == iUserTeam ? 1 : 0;
        ASSERT_GT(iPlayers, 0);
        bool bFront = true;
        // With 4 riders of the player's team, rows 0 to 3 must all be theirs; one rider of another
        // team among them makes this false.
        for (i32x k = 0; k < iPlayers; ++k)
            bFront = bFront && oTeam.iGet(EROW_Key, aoRows[size_t(k)].first) == iUserTeam;
        if (bOn)
        {
            EXPECT_TRUE(bFront);
            // The same draws as without the mode: the warning comes when the order changed.
            EXPECT_EQ(oLog.Has("hidden mode moved the riders of team"), !bFrontWhenOff);
        }
        else
        {
            bFrontWhenOff = bFront;
            EXPECT_FALSE(oLog.Has("hidden mode moved"));
        }
    }
    // One character more or less is not the code.
    DBS_CAccessor(poDb, 0x1E04).szSet(EROW_Index, 0, "quokkajumpbyfrog");
    // The switch is still 1 from the last pass, so the shortened text alone has to keep the mode
    // off. A new capture is needed, as those of the loop ended with their passes.
    CLogCapture oLog;
    SRaceDay oDay(*poStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poRace = Simulate(*poStage, oDay);
    EXPECT_FALSE(oLog.Has("hidden mode moved"));
}
