// Inter-season: the draws of a young rider (age and birthday, types, names by country), the
// renewed pool of young riders, ageing and retirement, and the contract turnover.
#include "basic/Random.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_InterSeason.h"
#include "gamemanager/tests/GM_Fixture.h"
#include "platform/Plat_Random.h"
#include <set>

using IS = GM2_CGameProcess_InterSeason;

TEST(InterSeason, StepsOfTheDraws)
{
    // Drawn age, then birthday: born on 1 January one year younger, on 1 November one older.
    struct SBirth
    {
        f32x m_fDraw;
        i32x m_iDay, m_iMonth;
        i32x m_iAge, m_iBirthYear;
    } const aBirths[] = {{0.0f, 5, 6, 18, 1986},   {70.0f, 5, 6, 18, 1986},  {70.5f, 5, 6, 19, 1985}, {85.0f, 5, 6, 19, 1985},
                         {90.0f, 5, 6, 20, 1984},  {95.5f, 5, 6, 21, 1983},  {100.0f, 5, 6, 21, 1983},
                         {10.0f, 1, 1, 17, 1987},  {10.0f, 1, 11, 19, 1986}, {10.0f, 2, 1, 18, 1986}, {10.0f, 1, 12, 18, 1986},
                         {99.0f, 1, 1, 20, 1984},  {99.0f, 1, 11, 22, 1983}};
    for (const SBirth &c : aBirths)
    {
        i32x iBirthYear = 0, iAge = 0;
        IS::s_fn_vBirth(IS::s_fn_iDrawnAge(c.m_fDraw), c.m_iDay, c.m_iMonth, 2005, iBirthYear, iAge);
        EXPECT_EQ(iAge, c.m_iAge) << c.m_fDraw << " " << c.m_iDay << "/" << c.m_iMonth;
        EXPECT_EQ(iBirthYear, c.m_iBirthYear) << c.m_fDraw << " " << c.m_iDay << "/" << c.m_iMonth;
    }
    EXPECT_EQ(IS::s_fn_iDaysInMonth(2), 28);
    EXPECT_EQ(IS::s_fn_iDaysInMonth(11), 30);
    EXPECT_EQ(IS::s_fn_iDaysInMonth(12), 31);

    // Chances walked in order; the entry after the list takes the rest.
    const std::vector<f32x> afPotential = {25.0f, 25.0f, 20.0f, 12.0f, 8.0f, 6.0f, 3.0f};
    struct SPick
    {
        std::vector<f32x> m_afChances;
        f32x m_fDraw;
        i32x m_iPick;
    } const aPicks[] = {{afPotential, 0.0f, 1}, {afPotential, 24.9f, 1}, {afPotential, 25.0f, 2}, {afPotential, 96.9f, 7},
                        {afPotential, 99.0f, 8}, {afPotential, 100.0f, 8}, {{}, 50.0f, 1}, {{0.0f, 0.0f}, 0.0f, 3}};
    for (const SPick &c : aPicks)
        EXPECT_EQ(IS::s_fn_iPick(c.m_afChances, c.m_fDraw), c.m_iPick) << c.m_fDraw;

    // The start potentials: strictly above the class's threshold; 350 for a rider without a class.
    struct SPotential
    {
        f32x m_fSum;
        i32x m_iClass;
        bool m_bAbove;
    } const aPotentials[] = {{305.0f, 1, false}, {305.5f, 1, true}, {420.0f, 8, false}, {421.0f, 8, true},
                             {350.5f, 0, true},  {349.0f, 9, false}, {370.0f, 5, false}};
    for (const SPotential &c : aPotentials)
        EXPECT_EQ(IS::s_fn_bAboveStartPotential(c.m_fSum, c.m_iClass, 1), c.m_bAbove) << c.m_fSum << " " << c.m_iClass;

    // Past his best: up to 50 kept, above 55 the whole loss, linear between.
    EXPECT_FLOAT_EQ(IS::s_fn_fDecline(50.0f, 0.95f), 50.0f);
    EXPECT_FLOAT_EQ(IS::s_fn_fDecline(40.0f, 0.95f), 40.0f);
    EXPECT_FLOAT_EQ(IS::s_fn_fDecline(60.0f, 0.95f), 57.0f);
    EXPECT_FLOAT_EQ(IS::s_fn_fDecline(52.5f, 0.96f), 52.5f * 0.98f);
}

TEST(InterSeason, NameRangesByCountry)
{
    struct SCase
    {
        std::vector<i32x> m_aiSortedCountries;
        IS::tdNameRanges m_oRanges;
    } const aCases[] = {
        {{1, 1, 2, 3, 3, 3}, {{1, {0, 1}}, {2, {2, 2}}, {3, {3, 5}}}},
        // A country with a single row has that row at both ends.
        {{4}, {{4, {0, 0}}}},
        {{}, {}},
    };
    for (const SCase &c : aCases)
        EXPECT_EQ(IS::s_fn_oNameRanges(c.m_aiSortedCountries), c.m_oRanges);
}

namespace
{
// The test world with what the inter-season reads: the default equipment and its types, one
// rider type, two areas and names of three countries (country 3 with a single row of each).
struct TestInterSeason_CWorld : public TestGM_CWorld
{
    std::unique_ptr<GM2_CAbstractGameManager> m_poManager;

    explicit TestInterSeason_CWorld(i32x _iMode = GM2_MODE_Season) : TestGM_CWorld(_iMode)
    {
        Row(0xE6, 1).s(0x01, "frame");
        Row(0xE6, 2).s(0x01, "wheel");
        Row(0xE6, 3).s(0x01, "helmet");
        Row(0x59, 91).i(0x01, 1);
        Row(0x59, 96).i(0x01, 2);
        Row(0x59, 119).i(0x01, 3);
        for (i32x t = 1; t <= 7; t++)
        {
            WG_CRow oType = Row(0xAA, t);
            for (i32x c = 0x0C; c <= 0x26; c++)
                oType.f(c, c % 2 == 0 ? 55.0f : 70.0f);
            oType.f(0x25, 55.0f).f(0x26, 70.0f);
        }
        Row(0x76, 1).li(0x02, {1, 2}).i(0x04, 2).i(0x05, 3);
        Row(0x76, 2).li(0x02, {3}).i(0x04, 1).i(0x05, 1);
        // Names written out of country order.
        const std::pair<const char *, i32x> aNames[] = {{"alan", 2}, {"bert", 1}, {"carl", 3}, {"dirk", 1}, {"emil", 2}};
        i32x iKey = 1;
        for (const auto &[szName, iCountry] : aNames)
        {
            Row(0x78, iKey).s(0x01, szName).i(0x02, iCountry);
            Row(0x79, iKey).s(0x01, std::string("Last") + szName).i(0x02, iCountry);
            iKey++;
        }
        EXPECT_EQ(m_iFailures, 0);
    }
    void Start(i32x _iDay, i32x _iMonth, i32x _iYear)
    {
        m_poManager = GM2_fn_poCreateGameManager(I(0x3601, 1), Get());
        ASSERT_NE(m_poManager, nullptr);
        m_poManager->SelectStartDate(_iDay, _iMonth, _iYear);
    }
    std::vector<i32x> Team(i32x _iTeam)
    {
        std::vector<i32x> aiKeys;
        DBS_CAccessor oKey(Get(), 0x1100), oTeam(Get(), 0x1105);
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            if (oTeam.iGet(EROW_Index, i) == _iTeam)
                aiKeys.push_back(oKey.iGet(EROW_Index, i));
        return aiKeys;
    }
    std::string S(i32x _iJoin, i32x _iKey)
    {
        const char *sz = DBS_CAccessor(Get(), _iJoin).szGet(EROW_Key, _iKey);
        return sz ? sz : "";
    }
};
} // namespace

TEST(InterSeason, TheYoungRiderPoolIsRenewedByArea)
{
    std::set<i32x> aiSizes;
    for (ui32x uiSeed = 1; uiSeed <= 12; uiSeed++)
    {
        SCOPED_TRACE(uiSeed);
        TestInterSeason_CWorld oRun;
        // Pool riders: one of area 1 aged 21 stays; one of area 1 aged 22 leaves with his row
        // of the young-rider table; two of area 2 already fill its one place.
        oRun.Row(0x11, 50).i(0x05, 62).i(0x26, 21).i(0x70, 1).i(0x0A, 3);
        oRun.Row(0x11, 51).i(0x05, 62).i(0x26, 22).i(0x70, 1).i(0x0A, 3);
        oRun.Row(0x11, 52).i(0x05, 62).i(0x26, 18).i(0x70, 2).i(0x0A, 3);
        oRun.Row(0x11, 53).i(0x05, 62).i(0x26, 19).i(0x70, 2).i(0x0A, 3);
        oRun.Row(0x25, 1).i(0x01, 51);
        oRun.Row(0x25, 2).i(0x01, 50);
        ASSERT_EQ(oRun.m_iFailures, 0);
        oRun.Start(1, 11, 2005);
        fn_poGetRandom()->m_fn_vSetSeed(uiSeed);
        IS oProcess;
        oProcess.m_fn_vGenerateYoungRiders();

        EXPECT_FALSE(DBS_CAccessor(oRun.Get(), 0x1100).IsKey(51));
        EXPECT_EQ(oRun.Rows(0x25), 1);
        EXPECT_EQ(oRun.I(0x2501, 2), 50);
        std::vector<i32x> aiArea1, aiArea2;
        for (i32x iCyclist : oRun.Team(62))
            (oRun.I(0x1170, iCyclist) == 1 ? aiArea1 : aiArea2).push_back(iCyclist);
        // Area 1 draws 2 to 4 riders in all; area 2 is already full.
        EXPECT_GE(aiArea1.size(), 2u);
        EXPECT_LE(aiArea1.size(), 4u);
        aiSizes.insert(i32x(aiArea1.size()));
        EXPECT_EQ(aiArea2, (std::vector<i32x>{52, 53}));

        for (i32x iCyclist : aiArea1)
        {
            if (iCyclist == 50)
                continue;
            SCOPED_TRACE(iCyclist);
            const i32x iCountry = oRun.I(0x1108, iCyclist);
            EXPECT_TRUE(iCountry == 1 || iCountry == 2);
            const std::string oFirst = oRun.S(0x111E, iCyclist);
            EXPECT_TRUE(iCountry == 1 ? (oFirst == "bert" || oFirst == "dirk") : (oFirst == "alan" || oFirst == "emil")) << oFirst;
            const std::string oLast = oRun.S(0x111D, iCyclist);
            EXPECT_EQ(oLast.substr(0, 4), "Last");
            EXPECT_EQ(oRun.S(0x111F, iCyclist), std::string(1, char(std::toupper(oFirst[0]))) + "." + oLast);
            EXPECT_EQ(oRun.I(0x110A, iCyclist), 3);
            EXPECT_EQ(oRun.I(0x1101, iCyclist), 0);
            EXPECT_EQ(oRun.I(0x1114, iCyclist), 0);
            EXPECT_EQ(oRun.I(0x111B, iCyclist), 74);
            EXPECT_EQ(oRun.I(0x112F, iCyclist), -1);
            EXPECT_EQ(oRun.I(0x1169, iCyclist), 1);
            EXPECT_EQ(oRun.I(0x116A, iCyclist), RegFire0(GetCurrentDate));
            const i32x iAge = oRun.I(0x1126, iCyclist);
            EXPECT_GE(iAge, 17);
            EXPECT_LE(iAge, 22);
            EXPECT_GE(oRun.I(0x1127, iCyclist), 28);
            EXPECT_LE(oRun.I(0x1127, iCyclist), 35);
            const i32x iMonth = oRun.I(0x1124, iCyclist), iDay = oRun.I(0x1123, iCyclist);
            EXPECT_GE(iDay, 1);
            EXPECT_LE(iDay, IS::s_fn_iDaysInMonth(iMonth));
            EXPECT_GE(oRun.I(0x1171, iCyclist), 1);
            EXPECT_LE(oRun.I(0x1171, iCyclist), 7);
            // Generated within the type's bounds, then lowered until within the potential.
            for (i32x iColumn : {0x113A, 0x113C, 0x113E, 0x1140, 0x1142, 0x1144, 0x1146, 0x114A, 0x114C, 0x114E, 0x1150, 0x1151})
            {
                EXPECT_LE(oRun.F(iColumn, iCyclist), 70.0f) << iColumn;
                EXPECT_GE(oRun.F(iColumn, iCyclist), iColumn == 0x113E || iColumn == 0x1146 || iColumn == 0x1151 ? 55.0f : 50.0f) << iColumn;
            }
            EXPECT_EQ(RegFire1(IsPotentialOverpassed, iCyclist), 0);
            for (i32x iSelection : {oRun.I(0x1131, iCyclist), oRun.I(0x1132, iCyclist)})
            {
                EXPECT_EQ(oRun.I(0x1801, iSelection), 91);
                EXPECT_EQ(oRun.I(0x1802, iSelection), 96);
                EXPECT_EQ(oRun.I(0x1803, iSelection), 119);
                EXPECT_EQ(oRun.I(0x1804, iSelection), 96);
            }
            EXPECT_NE(oRun.I(0x1131, iCyclist), oRun.I(0x1132, iCyclist));
        }
        oRun.m_poManager.reset();
    }
    EXPECT_GT(aiSizes.size(), 1u);
}

TEST(InterSeason, ACountryWithOneNameRowDrawsFromThatRow)
{
    TestInterSeason_CWorld oWorld;
    // Area 2 (country 3 only) has room for three riders.
    oWorld.SetI(0x7604, 2, 3);
    oWorld.SetI(0x7605, 2, 2);
    oWorld.Start(1, 11, 2005);
    fn_poGetRandom()->m_fn_vSetSeed(7);
    IS oProcess;
    oProcess.m_fn_vGenerateYoungRiders();
    i32x iNumArea2 = 0;
    for (i32x iCyclist : oWorld.Team(62))
    {
        if (oWorld.I(0x1170, iCyclist) != 2)
            continue;
        iNumArea2++;
        EXPECT_EQ(oWorld.I(0x1108, iCyclist), 3);
        EXPECT_EQ(oWorld.S(0x111E, iCyclist), "carl");
        EXPECT_EQ(oWorld.S(0x111D, iCyclist), "Lastcarl");
        EXPECT_EQ(oWorld.S(0x111F, iCyclist), "C.Lastcarl");
    }
    EXPECT_GE(iNumArea2, 3);

    // A country without names, and an area without countries, generate nobody from nowhere.
    DBS_CAccessor oCountries(oWorld.Get(), 0x7602);
    ASSERT_TRUE(oCountries.SetListSize(EROW_Key, 1, 1));
    ASSERT_TRUE(oCountries.iListSet(EROW_Key, 1, 0, 9));
    const i32x iArea3 = DBS_CAccessor(oWorld.Get(), 0x76FF).AddRow(EROW_Key, 3);
    ASSERT_GT(iArea3, 0);
    oWorld.SetI(0x7604, iArea3, 2);
    oWorld.SetI(0x7605, iArea3, 2);
    const i32x iBefore = i32x(oWorld.Team(62).size());
    oProcess.m_fn_vGenerateYoungRiders();
    for (i32x iCyclist : oWorld.Team(62))
    {
        EXPECT_NE(oWorld.I(0x1170, iCyclist), iArea3);
        if (oWorld.I(0x1108, iCyclist) == 9)
        {
            EXPECT_FALSE(oWorld.S(0x111E, iCyclist).empty());
        }
    }
    EXPECT_GE(i32x(oWorld.Team(62).size()), iBefore);
}

TEST(InterSeason, AgeingAndRetirementInTheCareer)
{
    TestInterSeason_CWorld oWorld(GM2_MODE_Career);
    // Rider 1: past his progression age. Rider 2: marked, best five above 370, retires with a
    // news item. Rider 3: marked at exactly 370, retires quietly. Rider 4: marked but already
    // retired, declines.
    for (i32x r = 1; r <= 4; r++)
    {
        oWorld.SetI(0x1126, r, 34);
        oWorld.SetI(0x1127, r, r == 1 ? 30 : 36);
        oWorld.SetI(0x1182, r, r == 1 ? 0 : 1);
        for (i32x iColumn : {0x113A, 0x113C, 0x113E, 0x1140, 0x1142, 0x1144, 0x1146, 0x1151, 0x114A, 0x114C, 0x114E, 0x1150})
            oWorld.SetF(iColumn, r, iColumn == 0x113A ? 50.0f : 80.0f);
    }
    oWorld.SetF(0x1154, 2, 371.0f);
    oWorld.SetF(0x1154, 3, 370.0f);
    oWorld.SetI(0x110A, 4, 5);
    oWorld.Row(0xB8, 1).i(0x01, 2);
    oWorld.Row(0xB8, 2).i(0x01, 1);
    oWorld.Row(0xC2, 1).i(0x01, 3);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    oWorld.Start(1, 11, 2006);
    const i32x iNews = oWorld.Rows(0x1F);
    fn_poGetRandom()->m_fn_vSetSeed(3);
    IS oProcess;
    oProcess.m_fn_vInterSeason();

    for (i32x r : {1, 4})
    {
        EXPECT_EQ(oWorld.F(0x113A, r), 50.0f) << r;
        for (i32x iColumn : {0x113C, 0x1150, 0x1151})
        {
            EXPECT_GE(oWorld.F(iColumn, r), 80.0f * 0.95f) << r;
            EXPECT_LE(oWorld.F(iColumn, r), 80.0f * 0.98f + 1e-4f) << r;
        }
    }
    EXPECT_EQ(oWorld.I(0x110A, 1), 3);
    for (i32x r : {2, 3})
    {
        EXPECT_EQ(oWorld.I(0x110A, r), 5) << r;
        EXPECT_EQ(oWorld.I(0x1105, r), 61) << r;
        EXPECT_EQ(oWorld.F(0x113C, r), 80.0f) << r;
    }
    EXPECT_EQ(oWorld.Rows(0x1F), iNews + 1);
    // The retiring riders' negotiations and recruitment plans are gone; the others' stay.
    EXPECT_EQ(oWorld.Rows(0xB8), 1);
    EXPECT_EQ(oWorld.I(0xB801, 2), 1);
    EXPECT_EQ(oWorld.Rows(0xC2), 0);
    oWorld.m_poManager.reset();
}

TEST(InterSeason, TheCareerStartChecksThePotentialsAndAgesNobody)
{
    TestInterSeason_CWorld oWorld(GM2_MODE_Career);
    // Rider 1: five best 90 + 80 x 4 = 410 against class 6 (385); rider 2: 300 against class 1.
    const i32x aiMain[9] = {0x113C, 0x1150, 0x114E, 0x114A, 0x114C, 0x113A, 0x1144, 0x1142, 0x1140};
    for (i32x k = 0; k < 9; k++)
    {
        oWorld.SetF(aiMain[k], 1, k == 4 ? 90.0f : k < 5 ? 80.0f : 10.0f);
        oWorld.SetF(aiMain[k], 2, k < 5 ? 60.0f : 20.0f);
    }
    oWorld.SetI(0x1153, 1, 6);
    oWorld.SetI(0x1153, 2, 1);
    oWorld.SetI(0x1126, 1, 40);
    oWorld.SetI(0x1127, 1, 30);
    oWorld.SetI(0x1182, 2, 1);
    oWorld.Start(1, 1, 2005);
    IS oProcess;
    EXPECT_TRUE(oProcess.m_fn_bCheckStartPotential(1));
    EXPECT_FALSE(oProcess.m_fn_bCheckStartPotential(2));
    oWorld.SetF(0x1154, 1, 0.0f);
    oProcess.m_fn_vInterSeason();
    EXPECT_FLOAT_EQ(oWorld.F(0x1154, 1), 410.0f);
    EXPECT_FLOAT_EQ(oWorld.F(0x1154, 2), 300.0f);
    EXPECT_EQ(oWorld.F(0x113C, 1), 80.0f);
    oWorld.m_poManager.reset();
}

TEST(InterSeason, OtherModesResetFormAndPointsAndEveryModeClearsTheSeason)
{
    for (i32x iMode : {GM2_MODE_Race, GM2_MODE_Classic, GM2_MODE_Season})
    {
        SCOPED_TRACE(iMode);
        TestInterSeason_CWorld oWorld(iMode);
        oWorld.SetI(0x1126, 1, 40);
        oWorld.SetI(0x1182, 1, 1);
        oWorld.SetF(0x113C, 1, 80.0f);
        oWorld.SetF(0x112A, 2, 3.0f);
        oWorld.SetI(0x1178, 2, 4);
        oWorld.SetI(0x2D21, 1, 9);
        oWorld.Row(0xC4, 1).i(0x01, 1).i(0x02, 1);
        oWorld.Row(0xC5, 1).i(0x01, 11).i(0x02, 1);
        ASSERT_EQ(oWorld.m_iFailures, 0);
        oWorld.Start(1, 11, 2005);
        IS oProcess;
        oProcess.m_fn_vInterSeason();
        EXPECT_EQ(oWorld.F(0x1155, 3), 75.0f);
        EXPECT_EQ(oWorld.F(0x1158, 3), 70.0f);
        EXPECT_EQ(oWorld.F(0x113C, 1), 80.0f);
        EXPECT_EQ(oWorld.F(0x112A, 2), 0.0f);
        EXPECT_EQ(oWorld.I(0x1178, 2), 0);
        EXPECT_EQ(oWorld.I(0x2D21, 1), 0);
        EXPECT_EQ(oWorld.Rows(0xC4), 0);
        EXPECT_EQ(oWorld.Rows(0xC5), 0);
        // Only the Season (and the Career) renew the pool and turn the contracts over.
        EXPECT_EQ(oWorld.Team(62).empty(), iMode != GM2_MODE_Season);
        EXPECT_EQ(oWorld.I(0x1105, 1) == 61, iMode == GM2_MODE_Season);
        oWorld.m_poManager.reset();
    }
}

TEST(InterSeason, ContractTurnover)
{
    TestInterSeason_CWorld oWorld;
    oWorld.Start(1, 11, 2005);
    const i32x iNow = RegFire0(GetCurrentDate);
    const i32x iDay = 86400;
    oWorld.m_poManager.reset();
    // Riders 10..16 of team 3; contracts by key = rider.
    struct SCase
    {
        i32x m_iCyclist, m_iTeam, m_iWillRetire;
        i32x m_iContractEnd; // 0: no contract
        i32x m_iTeamAfter, m_iContractAfter, m_iActiveAfter;
    } const aCases[] = {
        {10, 3, 1, iNow + 400 * iDay, 61, 0, 0},    // retires
        {11, 3, 0, 0, 61, 0, -1},                    // no contract: out of the game
        {12, 62, 0, 0, 62, 0, -1},                   // young rider without team stays in the pool
        {13, 3, 0, iNow, 61, 0, 0},                  // the contract ends today
        {14, 3, 0, iNow + iDay, 3, 14, 1},           // ends tomorrow: kept, not renewed as current (too close)
        {15, 3, 0, iNow + 400 * iDay, 3, 15, 1},     // runs on
        {16, 62, 0, iNow, 62, 16, 1},                // a pool rider's contract is not ended here
    };
    for (const SCase &c : aCases)
    {
        oWorld.Row(0x11, c.m_iCyclist).i(0x05, c.m_iTeam).i(0x82, c.m_iWillRetire).i(0x0A, 3).i(0x14, c.m_iContractEnd ? c.m_iCyclist : 0);
        if (c.m_iContractEnd)
            oWorld.Row(0x0F, c.m_iCyclist).i(0x01, c.m_iCyclist).i(0x02, c.m_iTeam).i(0x05, c.m_iContractEnd).i(0x0A, 1).i(0x07, fn_iMakeDate(1, 1, 2004));
    }
    // Rider 17 of team 2 signed with team 4 from March of this year.
    oWorld.Row(0x11, 17).i(0x05, 2).i(0x0A, 3).i(0x14, 0).f(0x59, 80.0f).i(0x0D, 3).i(0x70, 2);
    oWorld.Row(0x0F, 17).i(0x01, 17).i(0x02, 4).i(0x05, iNow + 800 * iDay).i(0x07, fn_iMakeDate(1, 3, 2005)).i(0x0A, 1);
    // An active contract of a rider who no longer exists is skipped.
    oWorld.Row(0x0F, 99).i(0x01, 999).i(0x02, 4).i(0x05, iNow + 800 * iDay).i(0x0A, 1);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    oWorld.Start(1, 11, 2005);
    IS oProcess;
    oProcess.m_fn_vContractTurnover();
    for (const SCase &c : aCases)
    {
        SCOPED_TRACE(c.m_iCyclist);
        EXPECT_EQ(oWorld.I(0x1105, c.m_iCyclist), c.m_iTeamAfter);
        EXPECT_EQ(oWorld.I(0x1114, c.m_iCyclist), c.m_iContractAfter);
        if (c.m_iActiveAfter >= 0)
        {
            EXPECT_EQ(oWorld.I(0x0F0A, c.m_iCyclist), c.m_iActiveAfter);
        }
    }
    EXPECT_EQ(oWorld.I(0x110A, 10), 5);
    EXPECT_EQ(oWorld.I(0x1105, 17), 4);
    EXPECT_EQ(oWorld.I(0x1114, 17), 17);
    EXPECT_EQ(oWorld.I(0x110D, 17), 9);
    EXPECT_EQ(oWorld.F(0x1159, 17), 50.0f);
    EXPECT_EQ(oWorld.F(0x115A, 17), 99.0f);
    EXPECT_EQ(oWorld.I(0x1170, 17), 0);
    // A contract that began on 1 January changes nothing but the team.
    EXPECT_EQ(oWorld.I(0x110D, 15), 0);
    oWorld.m_poManager.reset();
}
