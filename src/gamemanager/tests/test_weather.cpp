// Random weather: categories, temperature classes, the temperature cap, snow, and the draw on
// a stage with its month in and out of range.
#include "basic/Random.h"
#include "gamemanager/GameModes.h"
#include "gamemanager/Process_RandomWeather.h"
#include "gamemanager/tests/GM_Fixture.h"

using W = GM2_CGameProcess_RandomWeather;

TEST(RandomWeather, StepsOfTheDraw)
{
    struct SCategory
    {
        f32x m_fValue;
        i32x m_iCategory;
    } const aCategories[] = {{-30.0f, 1}, {24.99f, 1}, {25.0f, 2}, {49.9f, 2}, {50.0f, 3}, {74.9f, 3}, {75.0f, 4}, {200.0f, 4}};
    for (const SCategory &c : aCategories)
        EXPECT_EQ(W::s_fn_iCategory(c.m_fValue), c.m_iCategory) << c.m_fValue;

    // Category, month, draw f -> class; month 1 never below 4 (3 for category 2).
    struct SClass
    {
        i32x m_iCategory, m_iMonth;
        f32x m_fDraw;
        i32x m_iClass;
    } const aClasses[] = {{1, 1, 0.5f, 4},   {1, 1, 20.0f, 4},  {1, 1, 20.5f, 5},  {1, 1, 100.0f, 7}, {2, 1, 0.5f, 3}, {1, 1, 0.0f, 1},
                          {2, 1, 100.0f, 5}, {3, 2, 15.0f, 1},  {4, 2, 65.1f, 3},  {2, 10, 10.5f, 3}, {1, 11, 50.0f, 0},
                          {1, 0, 50.0f, 0},  {4, 7, 100.0f, 7}, {1, 7, 100.5f, 2}, {3, 7, 101.0f, 4}};
    for (const SClass &c : aClasses)
        EXPECT_EQ(W::s_fn_iTemperatureClass(c.m_iCategory, c.m_iMonth, c.m_fDraw), c.m_iClass) << c.m_iCategory << " " << c.m_iMonth << " " << c.m_fDraw;

    // The added temperature never exceeds the class's high.
    EXPECT_EQ(W::s_fn_iTemperature(10, 2, 6, 3), 15);
    EXPECT_EQ(W::s_fn_iTemperature(10, 2, 6, 4), 16);
    EXPECT_EQ(W::s_fn_iTemperature(10, 2, 6, 6), 16);

    // Snow needs all four conditions.
    EXPECT_EQ(W::s_fn_iWeatherCode(4, 4, 4, 5.0f), 5);
    EXPECT_EQ(W::s_fn_iWeatherCode(4, 5, 4, 5.0f), 4);
    EXPECT_EQ(W::s_fn_iWeatherCode(4, 4, 5, 0.0f), 4);
    EXPECT_EQ(W::s_fn_iWeatherCode(3, 0, 1, 0.0f), 3);
    EXPECT_EQ(W::s_fn_iWeatherCode(4, 4, 4, 5.1f), 4);
}

TEST(RandomWeather, DrawOnStages)
{
    TestGM_CWorld oWorld(GM2_MODE_Season);
    for (i32x k = 1; k <= 7; k++)
        oWorld.Row(0x9A, k).i(0x02, k - 4).i(0x03, k);
    // Stage 11: tendency 0 (categories 1 and 2 only); stage 12: month 13; stage 13: tendency 110.
    oWorld.SetF(0x9510, 11, 0.0f);
    oWorld.SetI(0x9520, 11, 10);
    oWorld.SetI(0x9503, 12, 13);
    oWorld.SetI(0x9520, 12, 8);
    oWorld.SetF(0x9510, 13, 110.0f);
    oWorld.SetI(0x9520, 13, 0);
    ASSERT_EQ(oWorld.m_iFailures, 0);
    std::unique_ptr<GM2_CAbstractGameManager> poManager = GM2_fn_poCreateGameManager(GM2_MODE_Season, oWorld.Get());
    fn_poGetRandom()->m_fn_vSetSeed(3);
    W oWeather;
    for (i32x n = 0; n < 200; n++)
    {
        oWeather.m_fn_vDrawWeather(11);
        EXPECT_TRUE(oWorld.I(0x951E, 11) == 1 || oWorld.I(0x951E, 11) == 2);
        // Month 3: classes 1 to 4 (category 1, 2 only with 3), so at most base + 4.
        EXPECT_LE(oWorld.I(0x951F, 11), 14);
        EXPECT_GE(oWorld.I(0x951F, 11), 10 - 3);
        oWeather.m_fn_vDrawWeather(13);
        EXPECT_TRUE(oWorld.I(0x951E, 13) == 4 || oWorld.I(0x951E, 13) == 5);
    }
    // A month outside 1-10 keeps the base temperature and is reported.
    TestGM_CLogCapture oCapture;
    oWeather.m_fn_vDrawWeather(12);
    EXPECT_EQ(oWorld.I(0x951F, 12), 8);
    EXPECT_TRUE(oCapture.Has("No stage for this month : 13")) << oCapture.m_oText;
}
