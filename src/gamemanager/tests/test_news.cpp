// The news builder: the row a news gets, its sender and privacy columns, its lists, and which
// news a flush deletes.
#include "gamemanager/tests/GM_Fixture.h"

namespace
{
// Each test gets a fresh world in race mode with the date at 14 June 2005. The registry calls
// depend on the manager, so it has to exist before the first one.
struct NewsTest : public ::testing::Test
{
    TestGM_CWorld m_oWorld{GM2_MODE_Race};
    std::unique_ptr<TestGM_CManager> m_poManager;

    void SetUp() override
    {
        m_oWorld.SetI(0x951B, 31, 1);
        m_poManager = std::make_unique<TestGM_CManager>(m_oWorld.Get());
        m_poManager->SelectStartDate(14, 6, 2005);
    }
    // The fixed arguments are recognisable values: 5 ends up in 0x1F04, 681 in 0x1F01 and 683 in
    // 0x1F1F, while the kind goes to 0x1F23. The result is the key of the new row.
    i32x Create(i32x _iKind = 2) { return RegFire4(CreateNews, 5, 681, 683, _iKind); }
    // Reads the list that belongs to one news, in stored order, so the tests can compare order as
    // well as content.
    std::vector<i32x> List(i32x _iJoin, i32x _iNews)
    {
        DBS_CAccessor oList(m_oWorld.Get(), _iJoin);
        std::vector<i32x> oValues;
        for (i32x i = 0; i < oList.GetListSize(EROW_Key, _iNews); i++)
            oValues.push_back(oList.iListGet(EROW_Key, _iNews, i));
        return oValues;
    }
};
} // namespace

TEST_F(NewsTest, CreateNewsFillsTheRowAndDatesItTheNextDay)
{
    // Replaces the date from SetUp with the last day of a year, so the next day has to carry over
    // into both the month and the year.
    m_poManager->SelectStartDate(31, 12, 2005);
    const i32x iNews = Create(6);
    ASSERT_GT(iNews, 0);
    EXPECT_EQ(m_oWorld.I(0x1F01, iNews), 681);
    EXPECT_EQ(m_oWorld.I(0x1F04, iNews), 5);
    EXPECT_EQ(m_oWorld.I(0x1F1F, iNews), 683);
    EXPECT_EQ(m_oWorld.I(0x1F23, iNews), 6);
    EXPECT_EQ(m_oWorld.I(0x1F15, iNews), 0);
    EXPECT_EQ(m_oWorld.I(0x1F16, iNews), 0);
    EXPECT_EQ(m_oWorld.I(0x1F1D, iNews), TestGM_fn_iDate(1, 1, 2006));
    EXPECT_NE(Create(), iNews) << "every news is a row of its own";
}

// Of the kinds tried, 1, 10, 11 and 15 clear the flag and the others set it, kind 0 included.
TEST_F(NewsTest, DisplayFlagByKind)
{
    const std::pair<i32x, i32x> a_oCases[] = {{1, 0}, {10, 0}, {11, 0}, {15, 0}, {2, 1}, {6, 1}, {13, 1}, {0, 1}};
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(m_oWorld.I(0x1F24, Create(roCase.first)), roCase.second) << "kind " << roCase.first;
}

// A zero is reported but does not stop the creation: both calls return a valid key, and each adds
// one report.
TEST_F(NewsTest, CreateNewsReportsAZeroTextOrObject)
{
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_GT(RegFire4(CreateNews, 5, 0, 683, 1), 0);
    EXPECT_GT(RegFire4(CreateNews, 5, 681, 0, 1), 0);
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 2u);
}

// Kinds 1 to 4 store the sender's key in a column of their own, while 5 and 6 store only a code.
// Kind 1 shares 0x1F05 with SetNewsTeam and kind 4 shares 0x1F0F with SetNewsRace, so on the same
// news the later call wins.
TEST_F(NewsTest, SenderKindsWriteTheirColumnAndCode)
{
    struct SCase
    {
        i32x m_iKind, m_iColumn, m_iCode;
    } a_oCases[] = {{1, 0x1F05, 172}, {2, 0x1F21, 129}, {3, 0x1F20, 128}, {4, 0x1F0F, 135}, {5, 0, 261}, {6, 0, 91}};
    const i32x a_iColumns[] = {0x1F05, 0x1F21, 0x1F20, 0x1F0F};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_iKind);
        const i32x iNews = Create();
        RegFire3(SetNewsSender, iNews, roCase.m_iKind, 44);
        EXPECT_EQ(m_oWorld.I(0x1F1C, iNews), roCase.m_iCode);
        // All four columns are checked each time, so a key written to the wrong one shows up. For
        // kinds 5 and 6 the column 0 matches none, and all four must stay 0.
        for (i32x iColumn : a_iColumns)
            EXPECT_EQ(m_oWorld.I(iColumn, iNews), iColumn == roCase.m_iColumn ? 44 : 0);
    }
}

TEST_F(NewsTest, AnUnknownSenderKindWritesNothing)
{
    // The values lie just outside the known range of 1 to 6, plus a negative one.
    for (i32x iKind : {0, 7, -1})
    {
        const i32x iNews = Create();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        RegFire3(SetNewsSender, iNews, iKind, 44);
        EXPECT_EQ(m_oWorld.I(0x1F1C, iNews), 0);
        EXPECT_EQ(m_oWorld.I(0x1F05, iNews), 0);
        EXPECT_GE(fn_uiAssertGetReportCount() - uiBefore, 1u);
    }
}

TEST_F(NewsTest, SettersWriteTheirColumnAndTheLastCallHolds)
{
    const i32x iNews = Create();
    struct SCase
    {
        // Lambdas without captures convert to plain function pointers, which lets one table hold a
        // separate registry name for each entry.
        i32x (*m_pfnSet)(i32x, i32x);
        i32x m_iColumn;
    } a_oCases[] = {
        {[](i32x n, i32x v) { return RegFire2(SetNewsCyclist, n, v); }, 0x1F0A},
        {[](i32x n, i32x v) { return RegFire2(SetNewsInjury, n, v); }, 0x1F10},
        {[](i32x n, i32x v) { return RegFire2(SetNewsRace, n, v); }, 0x1F0F},
        {[](i32x n, i32x v) { return RegFire2(SetNewsTeam, n, v); }, 0x1F05},
        {[](i32x n, i32x v) { return RegFire2(SetNewsTeam2, n, v); }, 0x1F06},
        {[](i32x n, i32x v) { return RegFire2(SetNewsTeam3, n, v); }, 0x1F07},
        {[](i32x n, i32x v) { return RegFire2(SetNewsCountry, n, v); }, 0x1F08},
        {[](i32x n, i32x v) { return RegFire2(SetNewsStaff, n, v); }, 0x1F0D},
        {[](i32x n, i32x v) { return RegFire2(SetNewsStage, n, v); }, 0x1F0E},
        {[](i32x n, i32x v) { return RegFire2(SetNewsSponsor, n, v); }, 0x1F09},
        {[](i32x n, i32x v) { return RegFire2(SetNewsRank, n, v); }, 0x1F12},
        {[](i32x n, i32x v) { return RegFire2(SetNewsPage, n, v); }, 0x1F22},
        {[](i32x n, i32x v) { return RegFire2(SetNewsMonth, n, v); }, 0x1F03},
        {[](i32x n, i32x v) { return RegFire2(SetNewsDataInt1, n, v); }, 0x1F17},
        {[](i32x n, i32x v) { return RegFire2(SetNewsDataMoney1, n, v); }, 0x1F19},
        {[](i32x n, i32x v) { return RegFire2(SetNewsDataMoney2, n, v); }, 0x1F1A},
        {[](i32x n, i32x v) { return RegFire2(SetNewsDate2, n, v); }, 0x1F28},
        {[](i32x n, i32x v) { return RegFire2(SetNewsTrainingCampPlace, n, v); }, 0x1F11},
    };
    for (const SCase &roCase : a_oCases)
    {
        // Two different values in a row show that a setter replaces the old value and neither adds
        // to it nor keeps the first.
        roCase.m_pfnSet(iNews, 7);
        roCase.m_pfnSet(iNews, 9);
        EXPECT_EQ(m_oWorld.I(roCase.m_iColumn, iNews), 9) << std::hex << roCase.m_iColumn;
    }
    // The float and string setters stand apart because the table's pointer type takes only
    // integers.
    RegFire2(SetNewsDataFloat1, iNews, 2.5f);
    EXPECT_EQ(m_oWorld.F(0x1F18, iNews), 2.5f);
    RegFire2(SetNewsDataString1, iNews, "Tour");
    EXPECT_STREQ(DBS_CAccessor(m_oWorld.Get(), 0x1F1B).szGet(EROW_Key, iNews), "Tour");
    for (i32x iColumn : {0x1F02, 0x1F0B, 0x1F0C, 0x1F1E, 0x1F25, 0x1F27})
        EXPECT_EQ(m_oWorld.I(iColumn, iNews), 0) << "untouched " << std::hex << iColumn;
}

TEST_F(NewsTest, PrivacyAndLists)
{
    const i32x iNews = Create();
    // The 12 is dropped while the flag is 0; the owner is stored only together with a flag of 1.
    RegFire3(SetNewsPrivate, iNews, 0, 12);
    EXPECT_EQ(m_oWorld.I(0x1F15, iNews), 0);
    EXPECT_EQ(m_oWorld.I(0x1F16, iNews), 0);
    RegFire3(SetNewsPrivate, iNews, 1, 12);
    EXPECT_EQ(m_oWorld.I(0x1F15, iNews), 1);
    EXPECT_EQ(m_oWorld.I(0x1F16, iNews), 12);

    // The keys are deliberately unsorted, so the check proves that the list keeps the order of the
    // calls.
    for (i32x iRider : {4, 2, 3})
        RegFire2(AddNewsCyclist, iNews, iRider);
    EXPECT_EQ(List(0x1F13, iNews), (std::vector<i32x>{4, 2, 3}));
    RegFire2(AddNewsCyclistToList2, iNews, 1);
    EXPECT_EQ(List(0x1F26, iNews), (std::vector<i32x>{1}));
    const i32x a3_iTeams[3] = {5, 6, 1};
    RegFire3(SetNewsTeamList, iNews, a3_iTeams, 3);
    EXPECT_EQ(List(0x1F14, iNews), (std::vector<i32x>{5, 6, 1}));
    // A count of zero empties the list, so the call replaces the teams and does not append to
    // them.
    RegFire3(SetNewsTeamList, iNews, a3_iTeams, 0);
    EXPECT_TRUE(List(0x1F14, iNews).empty());
    RegFire3(SetNewsTeamList, iNews, nullptr, 2);
    EXPECT_TRUE(List(0x1F14, iNews).empty()) << "a count without teams is refused";
}

// A key without a row must not create one: the number of news stays the same after each kind of
// call.
TEST_F(NewsTest, ASetterOnAnUnknownKeyWritesNothing)
{
    const i32x iRows = m_oWorld.Rows(0x1F);
    RegFire2(SetNewsTeam, 999, 4);
    RegFire2(AddNewsCyclist, 999, 4);
    RegFire3(SetNewsSender, 999, 1, 4);
    EXPECT_EQ(m_oWorld.Rows(0x1F), iRows);
}

TEST_F(NewsTest, FlushKeepsPublicNewsAndTheNewsOfActivePlayers)
{
    // User 1 drives team 1 (the first user); user 2, active, drives team 3; team 2 has no
    // active player.
    m_oWorld.Row(0x3A, 2).i(0x0B, 3).i(0x16, 1);
    m_oWorld.Row(0x3A, 3).i(0x0B, 4).i(0x16, 0);
    const i32x iPublic = Create(), iFirst = Create(), iActive = Create(), iOther = Create(), iInactive = Create();
    RegFire3(SetNewsPrivate, iFirst, 1, 1);
    RegFire3(SetNewsPrivate, iActive, 1, 3);
    RegFire3(SetNewsPrivate, iOther, 1, 2);
    RegFire3(SetNewsPrivate, iInactive, 1, 4);
    // With 0, only private news whose team has no active player are deleted: those of team 2,
    // which nobody drives, and of team 4, whose user is inactive. Three of five rows remain.
    RegFire1(FlushNews, 0);
    DBS_CAccessor oNews(m_oWorld.Get(), 0x1FFF);
    EXPECT_TRUE(oNews.IsKey(iPublic));
    EXPECT_TRUE(oNews.IsKey(iFirst));
    EXPECT_TRUE(oNews.IsKey(iActive)) << "another active player's news stay on the host";
    EXPECT_FALSE(oNews.IsKey(iOther));
    EXPECT_FALSE(oNews.IsKey(iInactive));
    EXPECT_EQ(m_oWorld.Rows(0x1F), 3);
    // With 1 everything goes, public news included.
    RegFire1(FlushNews, 1);
    EXPECT_EQ(m_oWorld.Rows(0x1F), 0);
}

TEST_F(NewsTest, TheNamesAnswerNothingOnceTheManagerIsGone)
{
    // Destroying the manager takes the registry's answers with it, so the call returns 0 and the
    // table stays empty.
    m_poManager.reset();
    EXPECT_EQ(RegFire4(CreateNews, 5, 681, 683, 1), 0);
    EXPECT_EQ(m_oWorld.Rows(0x1F), 0);
}
