// Training and "XP Young": points per level, the form change of a ratio, a characteristic that
// stops at 85, rest points and the levels they cost, race points and form kept in range, the
// player's riders without trainer, and the experience of young riders.
#include "basic/Assert.h"
#include "gamemanager/Process_Training.h"
#include "gamemanager/tests/Career_Fixture.h"

using TR = GM2_CGameProcess_Training;

namespace
{
// Rider r of the fixture made a trainee: state 3 may train, characteristics at 50, potential 8
// far from reached, progressing until 30.
void fn_vTrainee(TestCareer_CWorld &_roWorld, i32x _iCyclist, i32x _iType, f32x _fRatio)
{
    // The columns come from the process's own tables, so the rider is filled in the same places
    // that the training reads.
    for (i32x iColumn : TR::s_a12_iValueColumns)
        _roWorld.SetF(iColumn, _iCyclist, 50.0f);
    for (i32x iColumn : TR::s_a12_iPointColumns)
        _roWorld.SetF(iColumn, _iCyclist, 0.0f);
    _roWorld.SetI(0x1153, _iCyclist, 8);
    // The age of 25 is below the limit of 30 set next, so the rider still progresses. A test that
    // needs an older rider raises this value alone.
    _roWorld.SetI(0x1126, _iCyclist, 25);
    _roWorld.SetI(0x1127, _iCyclist, 30);
    _roWorld.SetI(0x1118, _iCyclist, _iType);
    _roWorld.SetF(0x1119, _iCyclist, _fRatio);
    _roWorld.SetF(0x1158, _iCyclist, 10.0f);
}

void fn_vTrainingWorld(TestCareer_CWorld &_roWorld)
{
    // Column 2 of the rider state says whether training is allowed: state 3 may train, state 2 may
    // not. Tests call this before the first training, as it also creates the training types.
    _roWorld.Row(0x53, 3).i(0x02, 1);
    _roWorld.Row(0x53, 2).i(0x02, 0);
    // Type 1 works the flat only, type 2 nothing.
    WG_CRow oType = _roWorld.Row(0xA1, 1);
    for (i32x c = 1; c <= 12; c++)
        oType.i(c, c == 1 ? 1 : 0);
    WG_CRow oNone = _roWorld.Row(0xA1, 2);
    for (i32x c = 1; c <= 12; c++)
        oNone.i(c, 0);
}
} // namespace

TEST(Training, PointsPerLevelAndTheFormOfARatio)
{
    // Each result is the level times a factor that grows with it: 60 x 1.5 = 90, 75 x 3.5 = 262.5,
    // 84 x 7.5 = 630 and 85 x 10 = 850.
    const std::pair<f32x, f32x> aPoints[] = {{50.0f, 50.0f}, {60.0f, 90.0f}, {70.0f, 175.0f}, {75.0f, 262.5f},
                                             {78.0f, 312.0f}, {81.0f, 469.8f}, {84.0f, 630.0f}, {85.0f, 850.0f}};
    for (const auto &[x, fPoints] : aPoints)
        EXPECT_FLOAT_EQ(TR::s_fn_fPointsForLevel(x), fPoints) << x;
    struct SForm
    {
        // Hard training lowers the form and rest raises it. At form 10 the balance lies at 80
        // percent; at form 80 it lies at 30, and full training costs 2.25. Growth stops at 89.9,
        // so 89.5 does not become 90.25, and a loss stops at 0.
        f32x m_fForm;
        i32x m_iPercent;
        f32x m_fResult;
    } const aForms[] = {{10.0f, 100, 9.0f}, {10.0f, 90, 9.25f},  {10.0f, 80, 10.0f},  {10.0f, 70, 10.25f}, {10.0f, 0, 12.0f},
                        {80.0f, 100, 77.75f}, {80.0f, 40, 79.25f}, {80.0f, 30, 80.0f}, {80.0f, 0, 80.75f},  {89.5f, 0, 89.9f},
                        {90.0f, 0, 90.0f},  {0.5f, 100, 0.0f}};
    for (const SForm &c : aForms)
        EXPECT_FLOAT_EQ(TR::s_fn_fForm(c.m_fForm, c.m_iPercent), c.m_fResult) << c.m_fForm << " " << c.m_iPercent;
    const ui32x uiReports = fn_uiAssertGetReportCount();
    // A percentage above 100 is reported and leaves the form as it was.
    EXPECT_EQ(TR::s_fn_fForm(40.0f, 150), 40.0f);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
}

TEST(Training, ACharacteristicOfEightyFourStopsAtEightyFive)
{
    TestCareer_CWorld oWorld;
    fn_vTrainingWorld(oWorld);
    TR oProcess;
    fn_vTrainee(oWorld, 1, 1, 0.5f);
    oWorld.SetF(0x113A, 1, 84.0f);
    // Enough points for many levels, to show that the stop at 85 comes from the limit and not from
    // a lack of points.
    oWorld.SetF(0x113B, 1, 10000.0f);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(2, 1, 2005));
    EXPECT_EQ(oWorld.F(0x113A, 1), 85.0f);
    // The day adds 0.75 and the step from 84 costs 630, which leaves 9370.75. The surplus stays in
    // the column.
    EXPECT_FLOAT_EQ(oWorld.F(0x113B, 1), 10000.0f + 0.75f - 630.0f);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(3, 1, 2005));
    EXPECT_EQ(oWorld.F(0x113A, 1), 85.0f);
    // A rider past his progression age gets no points.
    oWorld.SetI(0x1126, 1, 31);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(4, 1, 2005));
    // The points already collected are wiped as well: the column goes to 0 instead of keeping its
    // surplus.
    EXPECT_EQ(oWorld.F(0x113B, 1), 0.0f);
}

TEST(Training, RestPointsCostALevelAtFourHundredFiftyAndAtFiveHundredFiftyExactly)
{
    TestCareer_CWorld oWorld;
    fn_vTrainingWorld(oWorld);
    TR oProcess;
    // Rider 1 rests completely, rider 2 trains at 10 %; both with flat 70, their best.
    fn_vTrainee(oWorld, 1, 2, 0.0f);
    fn_vTrainee(oWorld, 2, 2, 0.1f);
    oWorld.SetF(0x113A, 1, 70.0f);
    oWorld.SetF(0x113A, 2, 70.0f);
    std::vector<i32x> aiLost1, aiLost2;
    for (i32x iDay = 1; iDay <= 80; iDay++)
    {
        // The levels are read before the day is computed, so that a loss is recorded on the day it
        // happens.
        const f32x f1 = oWorld.F(0x113A, 1), f2 = oWorld.F(0x113A, 2);
        oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(1 + iDay, 1, 2005));
        if (oWorld.F(0x113A, 1) < f1)
            aiLost1.push_back(iDay);
        if (oWorld.F(0x113A, 2) < f2)
            aiLost2.push_back(iDay);
    }
    // Full rest adds 10 a day: 450 is reached on day 45 and 550 on day 55, followed by a loss
    // every ten days. At 7 a day, day 64 has 448 and day 65 has 455, then day 78 has 546 and day
    // 79 has 553, which jumps over 550.
    EXPECT_EQ(aiLost1, (std::vector<i32x>{45, 55, 65, 75}));
    EXPECT_EQ(aiLost2, (std::vector<i32x>{65})) << "7 a day never hits 550 exactly";
    EXPECT_EQ(oWorld.News(37).size() + oWorld.News(67).size(), 2u) << "one warning at 400 for each of the player's riders";
    // From 24 October the rest is cleared.
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(24, 10, 2005));
    EXPECT_EQ(oWorld.F(0x1156, 1), 0.0f);
}

TEST(Training, RacePointsAndFormStayInRange)
{
    TestCareer_CWorld oWorld;
    fn_vTrainingWorld(oWorld);
    TR oProcess;
    fn_vTrainee(oWorld, 1, 2, 1.0f);
    // Nearly empty race points: one day takes more than 0.1, and the column must stop at 0 instead
    // of going negative.
    oWorld.SetF(0x1158, 1, 0.1f);
    oWorld.SetF(0x1155, 1, 3.0f);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(2, 1, 2005));
    EXPECT_EQ(oWorld.F(0x1158, 1), 0.0f);
    EXPECT_EQ(oWorld.F(0x1155, 1), 0.0f) << "3 - 1 - 5 stops at 0";
    oWorld.SetF(0x1155, 1, 40.0f);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(3, 1, 2005));
    EXPECT_EQ(oWorld.F(0x1158, 1), 0.0f);
    // Full training costs 1.5 at this form, and 5 more go while the race points are at 0: 40 - 6.5
    // = 33.5.
    EXPECT_FLOAT_EQ(oWorld.F(0x1155, 1), 40.0f - 1.5f - 5.0f);
    // A rider whose state forbids training is left alone.
    oWorld.SetI(0x110A, 1, 2);
    oWorld.SetF(0x1155, 1, 40.0f);
    oProcess.m_fn_vComputeTraining(TestGM_fn_iDate(4, 1, 2005));
    EXPECT_EQ(oWorld.F(0x1155, 1), 40.0f);
}

TEST(Training, ThePlayersRiderWithoutTrainerKeepsHisChoice)
{
    TestCareer_CWorld oWorld;
    fn_vTrainingWorld(oWorld);
    TR oProcess;
    fn_vTrainee(oWorld, 1, 2, 0.3f);
    fn_vTrainee(oWorld, 3, 2, 0.3f);
    // The programme asks for 0.8, while both riders currently train at 0.3. The ratio left
    // afterwards tells whether the programme was applied.
    oWorld.SetF(0x111A, 1, 0.8f);
    oWorld.SetF(0x111A, 3, 0.8f);
    // Rider 3's best sum: type 3 (mountain 0 + recovery 4 + characteristic 7).
    oWorld.SetF(0x113C, 3, 90.0f);
    RegFire1(SetCyclistTrainingRatio, 1);
    RegFire1(SetCyclistTrainingRatio, 3);
    // Rider 1 belongs to the player and has no trainer, so neither his type nor his ratio may
    // change. Rider 3 takes both from the programme.
    EXPECT_EQ(oWorld.I(0x1118, 1), 2);
    EXPECT_FLOAT_EQ(oWorld.F(0x1119, 1), 0.3f);
    EXPECT_EQ(oWorld.I(0x1118, 3), 3);
    EXPECT_FLOAT_EQ(oWorld.F(0x1119, 3), 0.8f);
    // With a trainer the player's rider follows the programme too.
    oWorld.SetI(0x1134, 1, 5);
    RegFire1(SetCyclistTrainingRatio, 1);
    EXPECT_FLOAT_EQ(oWorld.F(0x1119, 1), 0.8f);
}

TEST(Training, YoungRidersGainExperienceAtTheEndOfSomeRaces)
{
    EXPECT_EQ(GM2_CGameProcess_XPYoung::s_fn_fRaise(80.0f, 20, 2, 8, 1, 125), 80.0f);
    // 20 + 2 x 8 = 36, and 36 x 20 / 125 = 5.76, so 60 becomes 65.76. A value of 80 gains nothing,
    // and a large raise from 79 stops at 80.
    EXPECT_FLOAT_EQ(GM2_CGameProcess_XPYoung::s_fn_fRaise(60.0f, 20, 2, 8, 1, 125), 60.0f + 36.0f * 20.0f / 125.0f);
    EXPECT_FLOAT_EQ(GM2_CGameProcess_XPYoung::s_fn_fRaise(60.0f, 20, 2, 8, 0, 125), 60.0f + 36.0f * 20.0f / 125.0f) << "a first season counts one";
    EXPECT_FLOAT_EQ(GM2_CGameProcess_XPYoung::s_fn_fRaise(79.0f, 200, 2, 8, 1, 125), 80.0f);

    TestCareer_CWorld oWorld;
    GM2_CGameProcess_XPYoung oProcess;
    // Names stage 40 as the last of race 4. Stage 41 belongs to the same race, so its higher id
    // must not make it the last one.
    oWorld.Row(0x85, 4).i(0x0C, 40);
    oWorld.Row(0x95, 40).i(0x01, 4);
    oWorld.Row(0x95, 41).i(0x01, 4);
    // Riders 20 and 21 share team, race and potential, but one is 20 years old and the other 24.
    oWorld.Row(0x11, 20).i(0x05, 2).i(0x01, 4).i(0x26, 20).i(0x53, 8).i(0x28, 2005).f(0x40, 60.0f).f(0x4A, 60.0f);
    oWorld.Row(0x11, 21).i(0x05, 2).i(0x01, 4).i(0x26, 24).i(0x53, 8).f(0x40, 60.0f);
    // Ended first, while the characteristics are still 60, so any gain from a stage that is not
    // the last would show.
    oProcess.m_fn_vEndStage(41, nullptr, 0, nullptr);
    EXPECT_EQ(oWorld.F(0x1140, 20), 60.0f) << "not the race's last stage";
    oProcess.m_fn_vEndStage(40, nullptr, 0, nullptr);
    // Computer team of the first division: manager characteristic 8.
    EXPECT_FLOAT_EQ(oWorld.F(0x1140, 20), 60.0f + (20.0f + 16.0f) * 20.0f / 125.0f);
    // This characteristic weighs half as much: 10 + 8 = 18 instead of 36, a gain of 2.88 instead
    // of 5.76.
    EXPECT_FLOAT_EQ(oWorld.F(0x114A, 20), 60.0f + (10.0f + 8.0f) * 20.0f / 125.0f);
    EXPECT_EQ(oWorld.F(0x1140, 21), 60.0f) << "24 is too old";
}
