// Rider rankings by criteria: exact ranks below the limit, ties to the earlier rider, and the
// second pass that keeps each rider on his best criterion.
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CyclistRanks.h"
#include "gamemanager/tests/GM_Fixture.h"

namespace
{
// Scores by rider key and criterion, read by a plain function.
std::map<std::pair<i32x, i32x>, f32x> s_oScores;
f32x Score(i32x _iCyclist, i32x _iCriterium)
{
    return s_oScores[{_iCyclist, _iCriterium}];
}

struct RanksTest : public ::testing::Test
{
    TestGM_CWorld m_oWorld{GM2_MODE_Career};
    // Riders 1..4 of the fixture and as many more as a case needs, keys in selection order.
    void Riders(i32x _iCount)
    {
        for (i32x r = 5; r <= _iCount; r++)
            m_oWorld.Row(0x11, r);
    }
    void Scores(const std::vector<std::vector<f32x>> &_roByRider)
    {
        s_oScores.clear();
        for (size_t i = 0; i < _roByRider.size(); i++)
            for (size_t c = 0; c < _roByRider[i].size(); c++)
                s_oScores[{i32x(i) + 1, i32x(c)}] = _roByRider[i][c];
    }
    std::vector<i32x> Ranks(const CCyclistRanks &_roRanks, i32x _iCriterium)
    {
        std::vector<i32x> oRanks;
        for (i32x i = 0; i < _roRanks.m_fn_iGetNumCyclists(); i++)
            oRanks.push_back(_roRanks.m_fn_iGetRank(i, _iCriterium));
        return oRanks;
    }
};
} // namespace

TEST_F(RanksTest, RanksBelowTheLimitAreExact)
{
    struct SCase
    {
        std::vector<f32x> m_oScores;
        i32x m_iLimit;
        std::vector<i32x> m_oRanks;
    } a_oCases[] = {
        {{5, 9, 1, 7}, 2, {2, 0, 3, 1}},
        {{9, 8, 1, 5}, 1, {0, 1, 1, 1}},
        {{5, 9, 1, 7}, 2000, {2, 0, 3, 1}},
        {{4, 4, 4, 4}, 2000, {0, 1, 2, 3}},
        {{1, 2, 3, 4}, 0, {0, 0, 0, 0}}, // no comparison at all
    };
    DBS_CAccessor oRiders(m_oWorld.Get(), 0x11FF);
    for (const SCase &roCase : a_oCases)
    {
        std::vector<std::vector<f32x>> oScores;
        for (f32x fScore : roCase.m_oScores)
            oScores.push_back({fScore});
        Scores(oScores);
        CCyclistRanks oRanks;
        EXPECT_EQ(oRanks.m_fn_vCompute(&oRiders, Score, roCase.m_iLimit, 1), 4);
        EXPECT_EQ(Ranks(oRanks, 0), roCase.m_oRanks) << "limit " << roCase.m_iLimit;
        EXPECT_EQ(oRanks.m_fn_iGetCyclist(2), 3);
    }
}

TEST_F(RanksTest, AssignKeepsEachRiderOnHisBestCriterion)
{
    Riders(3);
    DBS_CAccessor oRiders(m_oWorld.Get(), 0x11FF);
    CCyclistRanks oRanks;
    // Riders 1, 2, 3 rank (0, 2), (1, 0), (2, 1); rider 4 scores nothing and ranks last.
    Scores({{9, 1}, {8, 9}, {7, 8}, {0, 0}});
    oRanks.m_fn_vCompute(&oRiders, Score, 2000, 2);
    EXPECT_EQ(Ranks(oRanks, 0), (std::vector<i32x>{0, 1, 2, 3}));
    EXPECT_EQ(Ranks(oRanks, 1), (std::vector<i32x>{2, 0, 1, 3}));
    oRanks.m_fn_vAssign();
    EXPECT_EQ(Ranks(oRanks, 0), (std::vector<i32x>{0, -1, -1, 1})) << "rider 4 ties 3 and 3: the lower criterion";
    EXPECT_EQ(Ranks(oRanks, 1), (std::vector<i32x>{-1, 0, 1, -1}));
}

TEST_F(RanksTest, AssignRenumbersInFirstPassOrder)
{
    Riders(3);
    DBS_CAccessor oRiders(m_oWorld.Get(), 0x11FF);
    CCyclistRanks oRanks;
    // Criterion 0 ranks the riders 5, 3, 0 among others; one criterion keeps every rider.
    Scores({{2}, {4}, {9}, {1}});
    oRanks.m_fn_vCompute(&oRiders, Score, 2000, 1);
    const std::vector<i32x> oBefore = Ranks(oRanks, 0);
    oRanks.m_fn_vAssign();
    EXPECT_EQ(Ranks(oRanks, 0), oBefore);

    oRanks.m_aaiRanks = {{5, 0}, {3, 9}, {0, 9}, {9, 0}};
    oRanks.m_iNumCriteriums = 2;
    oRanks.m_fn_vAssign();
    EXPECT_EQ(Ranks(oRanks, 0), (std::vector<i32x>{-1, 1, 0, -1}));
    EXPECT_EQ(Ranks(oRanks, 1), (std::vector<i32x>{0, -1, -1, 0})) << "equal kept ranks stay equal";
}

TEST_F(RanksTest, TooManyCriteriaAreCutAtTenAndClearEmpties)
{
    DBS_CAccessor oRiders(m_oWorld.Get(), 0x11FF);
    Scores({{1}, {2}, {3}, {4}});
    CCyclistRanks oRanks;
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    oRanks.m_fn_vCompute(&oRiders, Score, 2000, 12);
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, 1u);
    EXPECT_EQ(oRanks.m_fn_iGetNumCriteriums(), MAX_CRITERIUMS);
    EXPECT_EQ(oRanks.m_fn_iGetRank(0, 10), -1);
    EXPECT_EQ(oRanks.m_fn_iGetRank(4, 0), -1);
    oRanks.m_fn_vClear();
    EXPECT_EQ(oRanks.m_fn_iGetNumCyclists(), 0);
    EXPECT_EQ(oRanks.m_fn_iGetCyclist(0), 0);
}
