// Morale and statut: the base of each statut, the team-mate effects of a player's team, the
// team bonuses and penalties, the computer teams' statut choice and the yearly validation.
#include "gamemanager/CyclistMoral.h"
#include "gamemanager/tests/GM_Fixture.h"
#include <climits>
#include <cmath>

namespace
{
// Inputs of one test rider, which Rider() writes to the columns of table 0x11. A test changes only
// the values it is about. The default m_iD of 9 is the key that SetUp ranks last, so a case that
// needs a better rank sets 7 or 4.
struct SRiderTraits
{
    i32x m_iStatut = 4;
    f32x m_fV = 360.0f;
    f32x m_fSprint = 70.0f;
    i32x m_iA = 2, m_iB = 2, m_iC = 2, m_iP = 0, m_iD = 9, m_iAge = 30, m_iClass = 5;
    i32x m_iFirstYear = 2000;
};

struct MoralTest : public ::testing::Test
{
    TestGM_CWorld m_oWorld{GM2_MODE_Career};
    std::unique_ptr<TestGM_CManager> m_poManager;
    // Starts well above the low keys of the riders that the world already holds, such as 1 to 4.
    i32x m_iNextRider = 100;

    // The test framework builds a new fixture for each test and calls this first, so neither
    // riders nor keys carry over from one test to another.
    void SetUp() override
    {
        // Ranks of table 0x54 for the statut comparisons: key 2 ranks 5, key 3 ranks 4, key 7
        // ranks 3; the riders' own key 9 ranks last.
        m_oWorld.Row(0x54, 2).i(0x01, 5);
        m_oWorld.Row(0x54, 3).i(0x01, 4);
        m_oWorld.Row(0x54, 7).i(0x01, 3);
        m_oWorld.Row(0x54, 9).i(0x01, 9);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
    }
    // Adds a rider with the given traits and returns his key. His morale column 0x59 starts at 40,
    // the old value from which the stored changes are measured. The statut goes to 0x0E only;
    // 0x0D, which validation fills, is not written.
    i32x Rider(i32x _iTeam, const SRiderTraits &_roTraits)
    {
        const i32x iKey = m_iNextRider++;
        m_oWorld.Row(0x11, iKey)
            .i(0x05, _iTeam)
            .i(0x0E, _roTraits.m_iStatut)
            .i(0x06, _roTraits.m_iC)
            .i(0x11, _roTraits.m_iA)
            .i(0x12, _roTraits.m_iB)
            .i(0x0F, _roTraits.m_iP)
            .i(0x10, _roTraits.m_iD)
            .i(0x26, _roTraits.m_iAge)
            .i(0x53, _roTraits.m_iClass)
            .i(0x28, _roTraits.m_iFirstYear)
            .f(0x54, _roTraits.m_fV)
            .f(0x44, _roTraits.m_fSprint)
            .f(0x59, 40.0f);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns the key.
        EXPECT_EQ(m_oWorld.m_iFailures, 0);
        return iKey;
    }
    f32x Morale(i32x _iRider) { return m_oWorld.F(0x1159, _iRider); }
    // Recomputes the team's morale through the registry, as the scripts do.
    void Recompute(i32x _iRider) { RegFire2(SetCyclistStatut, _iRider, m_oWorld.I(0x110E, _iRider)); }
};

SRiderTraits Traits(i32x _iStatut, f32x _fV)
{
    SRiderTraits oTraits;
    oTraits.m_iStatut = _iStatut;
    oTraits.m_fV = _fV;
    return oTraits;
}
} // namespace

// The base is returned unclamped, so values such as 110 and -50 are valid here. Limits are probed
// in pairs: statut 8 in team 3 gives 0 at v 480 and -50 at 481. The division shifts the scale, as
// statut 1 gives 60 at v 385 in team 3 but already 100 at 372 in team 4. Statuts 0 and 10 give 0
// with a report. Without a division, statuts 3 and 4 fall back to 50 with a report, while statut 6
// gives 70 without one.
TEST_F(MoralTest, BaseOfEachStatutAlone)
{
    // Team 3 is a first-division computer team, team 4 a second-division one, team 70 has no
    // division.
    struct SCase
    {
        i32x m_iTeam;
        SRiderTraits m_oTraits;
        i32x m_iBase;
        bool m_bReported;
    };
    // The traits come in by value, so each case changes a copy of its own.
    auto With = [](SRiderTraits _oTraits, auto _fnChange) {
        _fnChange(_oTraits);
        return _oTraits;
    };
    const std::vector<SCase> a_oCases = {
        {3, Traits(1, 385), 60, false},
        {3, Traits(1, 395), 70, false},
        {3, Traits(1, 420), 85, false},
        {4, Traits(1, 372), 100, false},
        {3, With(Traits(1, 395), [](SRiderTraits &o) { o.m_iA = 1, o.m_iB = 3, o.m_iP = 6; }), 95, false},
        {3, With(Traits(1, 395), [](SRiderTraits &o) { o.m_iA = 3, o.m_iB = 1, o.m_iP = 2; }), 50, false},
        {3, Traits(2, 383), 90, false},
        {4, Traits(2, 378), 90, false},
        {3, With(Traits(2, 383), [](SRiderTraits &o) { o.m_iA = 1; }), 75, false},
        {3, With(Traits(2, 383), [](SRiderTraits &o) { o.m_iB = 1, o.m_iP = 8; }), 110, false},
        {3, With(Traits(2, 383), [](SRiderTraits &o) { o.m_iD = 7; }), 75, false},
        {3, With(Traits(3, 360), [](SRiderTraits &o) { o.m_fSprint = 85; }), 83, false},
        {4, With(Traits(3, 362), [](SRiderTraits &o) { o.m_fSprint = 81; }), 100, false},
        {3, With(Traits(3, 360), [](SRiderTraits &o) { o.m_fSprint = 60, o.m_iP = 6, o.m_iA = 1, o.m_iD = 7; }), 15 + 8 + 15 + 5 - 10, false},
        {3, Traits(4, 376), 60, false},
        {4, Traits(4, 386), 0, false},
        {3, Traits(5, 356), 90, false},
        {4, Traits(5, 371), 0, false},
        {3, With(Traits(6, 355), [](SRiderTraits &o) { o.m_iClass = 7; }), 86, false},
        {4, With(Traits(6, 401), [](SRiderTraits &o) { o.m_iClass = 8; }), 29, false},
        {70, Traits(6, 355), 70, false},
        {4, Traits(7, 336), 90, false},
        {3, Traits(8, 480), 0, false},
        {3, Traits(8, 481), -50, false},
        {4, Traits(8, 371), -50, false},
        {3, With(Traits(8, 340), [](SRiderTraits &o) { o.m_iAge = 22, o.m_iClass = 6; }), 55, false},
        {3, With(Traits(8, 340), [](SRiderTraits &o) { o.m_iD = 4, o.m_iP = 5, o.m_iB = 1; }), 75 - 35 - 5 + 10, false},
        {3, Traits(9, 500), 50, false},
        {3, Traits(0, 360), 0, true},
        {3, Traits(10, 360), 0, true},
        {70, Traits(4, 355), 50, true},
        {70, Traits(3, 355), 50 + 0, true},
    };
    GM2_CCyclistMoral oMoral;
    // The base also depends on who else is in the team, so each rider has to leave before the next
    // one is measured; otherwise an earlier statut 1 rider would lower a later one.
    for (const SCase &roCase : a_oCases)
    {
        const i32x iRider = Rider(roCase.m_iTeam, roCase.m_oTraits);
        SCOPED_TRACE("statut " + std::to_string(roCase.m_oTraits.m_iStatut) + " v " + std::to_string(roCase.m_oTraits.m_fV) +
                     " team " + std::to_string(roCase.m_iTeam));
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        EXPECT_EQ(oMoral.m_fn_iGetBase(iRider), roCase.m_iBase);
        // Compares whether there was a report at all, not how many there were.
        EXPECT_EQ(fn_uiAssertGetReportCount() != uiBefore, roCase.m_bReported);
        m_oWorld.SetI(0x1105, iRider, 0); // out of the team for the next case
    }
}

// Two riders of statut 1 in one team cost each other points. The first, with v 420 and A 1, falls
// from 95 to 60; the second, with v 400 and A 2, falls from 70 to 50.
TEST_F(MoralTest, BasesCountTheOtherLeaders)
{
    SRiderTraits oFirst = Traits(1, 420), oSecond = Traits(1, 400);
    oFirst.m_iA = 1;
    const i32x iFirst = Rider(3, oFirst), iSecond = Rider(3, oSecond);
    GM2_CCyclistMoral oMoral;
    EXPECT_EQ(oMoral.m_fn_iGetBase(iFirst), 85 + 10 - 35);
    EXPECT_EQ(oMoral.m_fn_iGetBase(iSecond), 70 - 20);
    // Five domestiques of statut 5 please a big leader of character 1.
    m_oWorld.SetI(0x110E, iSecond, 5);
    for (i32x i = 0; i < 4; i++)
        Rider(3, Traits(5, 350));
    EXPECT_EQ(oMoral.m_fn_iGetBase(iFirst), 85 + 10 + 10);
}

// All three are in a second-division computer team, and a single Recompute refreshes them all. The
// change in 0x118A is taken after clamping: from 40 the high rider gains 60 up to 100, and the low
// one loses 40 down to 0, however far his base lies below zero.
TEST_F(MoralTest, MoraleIsClampedAndStatutNineIsFifty)
{
    SRiderTraits oHigh = Traits(1, 372);
    oHigh.m_iA = 1, oHigh.m_iB = 3, oHigh.m_iP = 6;
    const i32x iHigh = Rider(4, oHigh);
    const i32x iLow = Rider(4, Traits(8, 481));
    const i32x iNeutral = Rider(4, Traits(9, 300));
    Recompute(iHigh);
    EXPECT_EQ(Morale(iHigh), 100.0f);
    EXPECT_EQ(Morale(iLow), 0.0f);
    EXPECT_EQ(Morale(iNeutral), 50.0f);
    EXPECT_EQ(m_oWorld.F(0x118A, iHigh), 60.0f) << "the change from the old morale of 40";
    EXPECT_EQ(m_oWorld.F(0x118A, iLow), -40.0f);
}

TEST_F(MoralTest, TeamMatesMatterOnlyInAPlayersTeam)
{
    // The same four riders in the human team 1 (first division) and in the computer team 3.
    for (i32x iTeam : {1, 3})
    {
        SRiderTraits oLeader = Traits(1, 420);
        oLeader.m_iA = 1;
        const i32x iLeader = Rider(iTeam, oLeader);
        const i32x iHelper = Rider(iTeam, Traits(5, 364));
        const i32x iSprinter = Rider(iTeam, Traits(4, 350));
        const i32x iNeutral = Rider(iTeam, Traits(9, 300));
        // Comes after all four riders have joined, since each effect depends on who is in the team
        // at that moment.
        Recompute(iLeader);
        SCOPED_TRACE(iTeam);
        if (iTeam == 3)
        {
            EXPECT_EQ(Morale(iHelper), 70.0f) << "base only";
            EXPECT_EQ(Morale(iSprinter), 80.0f);
        }
        else
        {
            // Helper: leader's effect 10 + 8 (A of the leader) + 0 (C 2) + leader bonus 20,
            // the sprinter's (statut 4, v 350): -25.
            EXPECT_EQ(Morale(iHelper), 70.0f + 10 + 8 + 20 - 25);
            // Sprinter: leader 10 + 8, helper (statut 5, v 364): +2.
            EXPECT_EQ(Morale(iSprinter), 80.0f + 18 + 2);
        }
        EXPECT_EQ(Morale(iNeutral), 50.0f);
        for (i32x iRider : {iLeader, iHelper, iSprinter, iNeutral})
            m_oWorld.SetI(0x1105, iRider, 0);
    }
}

TEST_F(MoralTest, NoLeaderBonusUpTo376)
{
    for (f32x fV : {376.0f, 376.5f})
    {
        SRiderTraits oBest = Traits(4, fV);
        oBest.m_iB = 1;
        const i32x iBest = Rider(3, oBest);
        const i32x iSprinter = Rider(3, [] { SRiderTraits o = Traits(3, 400); o.m_fSprint = 83, o.m_iB = 3; return o; }());
        Recompute(iBest);
        // Comparing floats for equality is exact here, as both 376.0 and 376.5 have exact binary
        // forms.
        const bool bBonus = fV == 376.0f;
        SCOPED_TRACE(fV);
        EXPECT_EQ(Morale(iBest), 60.0f + (bBonus ? 12 : 0));
        EXPECT_EQ(Morale(iSprinter), 70.0f + 22 + (bBonus ? 5 : 0)) << "the sprinter is passed over but gains too";
        m_oWorld.SetI(0x1105, iBest, 0);
        m_oWorld.SetI(0x1105, iSprinter, 0);
    }
}

// Five riders of ten with C 1 bring everyone from 74 down to 69, including those with C 2; four of
// ten cost nothing.
TEST_F(MoralTest, CrowdPenaltyFromHalfTheTeam)
{
    for (i32x iLow : {5, 4})
    {
        std::vector<i32x> oRiders;
        for (i32x i = 0; i < 10; i++)
        {
            SRiderTraits oTraits = Traits(6, 355);
            oTraits.m_iC = i < iLow ? 1 : 2;
            oRiders.push_back(Rider(4, oTraits));
        }
        Recompute(oRiders[0]);
        for (i32x iRider : oRiders)
            EXPECT_EQ(Morale(iRider), iLow == 5 ? 69.0f : 74.0f) << iLow << " riders of C <= 1";
        // Without this the second round would count nine low riders among twenty instead of four
        // among ten.
        for (i32x iRider : oRiders)
            m_oWorld.SetI(0x1105, iRider, 0);
    }
}

// In these cases the cap is 15 times the level plus 15, held at 99: level 4 gives 75, while level
// 6 would give 105 and stays at 99. Morale 15 is still level 1 and 20 is level 2.
TEST_F(MoralTest, ValidationLevelsCapsAndPoints)
{
    struct SCase
    {
        f32x m_fMorale;
        i32x m_iLevel;
        f32x m_fCap;
    } a_oCases[] = {{95, 7, 99}, {80, 6, 99}, {65, 5, 90}, {50, 4, 75}, {35, 3, 60}, {20, 2, 45}, {10, 1, 30}, {15, 1, 30}};
    std::vector<i32x> oRiders;
    for (const SCase &roCase : a_oCases)
    {
        SRiderTraits oTraits = Traits(3, 360);
        oTraits.m_iP = 1;
        const i32x iRider = Rider(1, oTraits);
        // The rider enters with 6 in force and 3 chosen. Validation moves the 6 to 0x110F and the
        // 3 to 0x110D.
        m_oWorld.SetI(0x110D, iRider, 6);
        m_oWorld.SetF(0x1159, iRider, roCase.m_fMorale);
        oRiders.push_back(iRider);
    }
    // Riders 1 and 2 of the fixture are in team 1 too, with morale 0.
    RegFire1(ValidCyclistsStatut, 1);
    for (size_t i = 0; i < oRiders.size(); i++)
    {
        EXPECT_EQ(m_oWorld.I(0x1183, oRiders[i]), a_oCases[i].m_iLevel) << a_oCases[i].m_fMorale;
        EXPECT_EQ(m_oWorld.F(0x115A, oRiders[i]), a_oCases[i].m_fCap) << a_oCases[i].m_fMorale;
        EXPECT_EQ(m_oWorld.I(0x110F, oRiders[i]), 6) << "the statut in force becomes the previous one";
        EXPECT_EQ(m_oWorld.I(0x110D, oRiders[i]), 3);
    }
    // The levels add up to 28. Riders 1 and 2 add nothing, and the average of 370 over ten riders
    // is 37, too low for the bonus tested below.
    EXPECT_EQ(m_oWorld.I(0x1E0F, 1), 12 + 8 + 5 + 0 + 2 + 1 + 0 + 0);
}

TEST_F(MoralTest, AnAverageOfSixtyGivesNinetyPointsToTheTeamsOwnManager)
{
    // A second player drives team 2 with manager 2.
    m_oWorld.Row(0x3A, 2).i(0x0B, 2).i(0x14, 2);
    // The old counter of 7 shows that validation replaces the value: the result is 90, not 97.
    m_oWorld.Row(0x1E, 2).i(0x0F, 7);
    m_oWorld.SetI(0x2D40, 2, 2);
    m_oWorld.SetI(0x1E0F, 1, 5);
    for (i32x iRider : {3, 4})
        m_oWorld.SetF(0x1159, iRider, 60.0f);
    RegFire1(ValidCyclistsStatut, 2);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 2), 90);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 1), 5) << "the first manager row is not the validated team's";
    // With 59 and 60 the average is 59.5, which is not rounded up to 60.
    m_oWorld.SetF(0x1159, 3, 59.0f);
    RegFire1(ValidCyclistsStatut, 2);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 2), 0) << "below 60 on average: no bonus, and the counter is overwritten";
    RegFire1(ValidCyclistsStatut, 5);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 2), 0) << "an empty computer team pays nobody";
}

// All riders start with statut 9, so an unchanged one would show. The cases share one team and are
// not independent: two identical riders with v 340, class 6 and first year 1990 get 7 and then 8,
// so the first takes the place. Age decides as well, since v 360 gives 5 at age 30 but 6 at 24.
TEST_F(MoralTest, ComputerTeamsGetTheirStatutsAndAreValidated)
{
    // Team 3 is a first-division computer team; the rule by value, sprint, age and class.
    struct SCase
    {
        f32x m_fV, m_fSprint;
        i32x m_iAge, m_iClass, m_iFirstYear, m_iStatut;
    } a_oCases[] = {
        {420, 70, 30, 5, 2000, 1}, {390, 70, 30, 5, 2000, 2}, {370, 70, 30, 5, 2000, 4}, {360, 70, 30, 5, 2000, 5},
        {360, 70, 24, 5, 2000, 6}, {372, 80, 30, 5, 2000, 3}, {365, 80, 30, 5, 2000, 4}, {340, 70, 30, 6, 1990, 7},
        {340, 70, 30, 6, 1990, 8}, {340, 70, 30, 6, 2000, 8}, {335, 70, 22, 5, 2004, 6}, {320, 70, 22, 7, 2004, 6},
        {320, 70, 22, 6, 2004, 8},
    };
    std::vector<i32x> oRiders;
    for (const SCase &roCase : a_oCases)
    {
        SRiderTraits oTraits = Traits(9, roCase.m_fV);
        oTraits.m_fSprint = roCase.m_fSprint, oTraits.m_iAge = roCase.m_iAge, oTraits.m_iClass = roCase.m_iClass;
        oTraits.m_iFirstYear = roCase.m_iFirstYear;
        oRiders.push_back(Rider(3, oTraits));
    }
    // With v 420 this rider and the next would get statut 1 under the first-division rule, so
    // keeping 9 shows that the rule was not applied.
    const i32x iSecondDivision = Rider(4, Traits(9, 420));
    const i32x iHuman = Rider(1, Traits(9, 420));
    RegFire0(SetIACyclistStatut);
    for (size_t i = 0; i < oRiders.size(); i++)
    {
        EXPECT_EQ(m_oWorld.I(0x110E, oRiders[i]), a_oCases[i].m_iStatut) << "case " << i;
        EXPECT_EQ(m_oWorld.I(0x110D, oRiders[i]), a_oCases[i].m_iStatut) << "validated, case " << i;
    }
    EXPECT_EQ(m_oWorld.I(0x110E, iSecondDivision), 9) << "second division keeps its statuts";
    EXPECT_EQ(m_oWorld.I(0x110D, iSecondDivision), 9) << "but is validated";
    EXPECT_EQ(m_oWorld.I(0x110D, iHuman), 0) << "a player's team is left alone";
}

// Converting a float beyond the integer range is undefined in C++, so the counter must be limited
// before the conversion. Two values of 3.0e38 also add up to more than a float can hold.
TEST_F(MoralTest, MoraleValuesBeyondAnyScaleSaturate)
{
    // The database is outside input: a morale past any integer gives a counter at its limit.
    for (i32x iRider : {1, 2})
        m_oWorld.SetF(0x1159, iRider, 3.0e38f);
    RegFire1(ValidCyclistsStatut, 1);
    EXPECT_EQ(m_oWorld.I(0x1E0F, 1), INT_MAX);
    // Every ordered comparison with NaN is false, so this rider reaches no higher level and the
    // average earns nothing. The 12 comes from rider 2 alone, whose morale is still 3.0e38.
    m_oWorld.SetF(0x1159, 1, std::nanf(""));
    RegFire1(ValidCyclistsStatut, 1);
    EXPECT_EQ(m_oWorld.I(0x1183, 1), 1) << "a morale that is no number is the lowest level";
    EXPECT_EQ(m_oWorld.I(0x1E0F, 1), 12) << "and no average bonus";
}
