// Race weather: the draws by weather code, the drift and the 240 s target changes.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_Weather.h"
#include <cmath>
#include <set>

using namespace IRS_Test;

namespace
{
// Seeds the random generator, builds rain, snow and wind for a race with a given weather code, and
// checks the values they draw and how these move over time. The starting values are drawn in the
// constructors, so the seed and the code must be set before an object is built. An update moves a
// value towards its target, while the moment of a new target depends on the race's own clock. The
// tests therefore advance the race time themselves beside each update.
class RaceWeather : public CTest
{
protected:
    CSmallRace m_oRace;
};
} // namespace

TEST_F(RaceWeather, GoodWeatherNeverRainsNorSnowsForTheWholeRace)
{
    for (i32x iCode : {1, 2})
        for (ui32x uiSeed = 1; uiSeed <= 40; ++uiSeed)
        {
            fn_vSeedGenerator(uiSeed);
            m_oRace.m_iWeatherCode = iCode;
            m_oRace.m_fRaceTime = 0.0f;
            IRS2_CRain oRain(&m_oRace);
            IRS2_CSnow oSnow(&m_oRace);
            // 2000 seconds cover eight full periods of 240 s, so the check also takes in later
            // targets and not just the first draw.
            for (i32x iStep = 0; iStep < 2000; ++iStep)
            {
                m_oRace.m_fRaceTime += 1.0f;
                oRain.m_fn_vUpdate(1.0f);
                oSnow.m_fn_vUpdate(1.0f);
                // An assertion that ends the test avoids thousands of repeated failures; the code
                // and seed in the message are enough to replay the case.
                ASSERT_EQ(oRain.m_fn_fGetIntensity(), 0.0f) << iCode << " " << uiSeed;
                ASSERT_EQ(oSnow.m_fn_fGetIntensity(), 0.0f) << iCode << " " << uiSeed;
            }
        }
}

TEST_F(RaceWeather, DrawsByCodeGiveTheirRangesAndRainAndSnowNeverMeet)
{
    struct SCase
    {
        i32x m_iCode;
        std::set<f32x> m_setRainStarts; // the middles of the ranges the code may draw
        std::set<f32x> m_setSnowStarts;
        bool m_bAlwaysRains;
    };
    // A 0 among the starts stands for a dry draw, which is why code 3 has one and does not always
    // rain. Code 5 gives snow the starts that code 4 gives rain.
    const SCase a_oCases[] = {
        {3, {0.0f, 0.15f, 0.7f, 0.9f}, {0.0f}, false},
        {4, {0.95f, 0.6f, 0.8f}, {0.0f}, true},
        {5, {0.0f}, {0.95f, 0.6f, 0.8f}, false},
    };
    for (const SCase &roCase : a_oCases)
    {
        m_oRace.m_iWeatherCode = roCase.m_iCode;
        std::set<f32x> setRain, setSnow;
        for (ui32x uiSeed = 1; uiSeed <= 200; ++uiSeed)
        {
            fn_vSeedGenerator(uiSeed);
            IRS2_CRain oRain(&m_oRace);
            IRS2_CSnow oSnow(&m_oRace);
            setRain.insert(oRain.m_fn_fGetIntensity());
            setSnow.insert(oSnow.m_fn_fGetIntensity());
            EXPECT_FALSE(oRain.m_fn_fGetIntensity() > 0.0f && oSnow.m_fn_fGetIntensity() > 0.0f);
            if (roCase.m_bAlwaysRains)
            {
                EXPECT_GT(oRain.m_fn_fGetIntensity(), 0.0f);
            }
        }
        // The middles are compared with a small tolerance, because a value computed from two float
        // bounds need not equal the literal bit for bit.
        for (f32x f : setRain)
            EXPECT_TRUE(std::any_of(roCase.m_setRainStarts.begin(), roCase.m_setRainStarts.end(),
                                    [f](f32x g) { return std::fabs(f - g) < 1e-6f; }))
                << "code " << roCase.m_iCode << " rain " << f;
        for (f32x f : setSnow)
            EXPECT_TRUE(std::any_of(roCase.m_setSnowStarts.begin(), roCase.m_setSnowStarts.end(),
                                    [f](f32x g) { return std::fabs(f - g) < 1e-6f; }))
                << "code " << roCase.m_iCode << " snow " << f;
        // Over 200 draws every range of the code shows up.
        EXPECT_EQ(setRain.size(), roCase.m_setRainStarts.size()) << roCase.m_iCode;
        EXPECT_EQ(setSnow.size(), roCase.m_setSnowStarts.size()) << roCase.m_iCode;
    }
}

TEST_F(RaceWeather, WindStaysInItsRangeFlatAndSteadyInDirection)
{
    for (i32x iCode = 1; iCode <= 5; ++iCode)
        for (ui32x uiSeed = 1; uiSeed <= 30; ++uiSeed)
        {
            fn_vSeedGenerator(uiSeed);
            m_oRace.m_iWeatherCode = iCode;
            m_oRace.m_fRaceTime = 0.0f;
            // The report counter is not reset here, so the test compares it with its value before
            // construction to show that codes 1 to 5 are all known.
            const ui32x uiReports = fn_uiReports();
            IRS2_CWind oWind(&m_oRace);
            // A copy, not the pointer: comparing the pointed-to direction with itself after the
            // loop would never show a change.
            const CVector oDirection = *oWind.m_poDirection;
            EXPECT_NEAR(std::hypot(oDirection.m_fX, oDirection.m_fY), 1.0f, 1e-5f);
            // Minimum and maximum must match as a pair, so a mixture such as 4 to 9 fails. The
            // bounds are small whole numbers, which floats hold exactly.
            const bool bKnownRange = (oWind.m_fMinSpeed == 2.0f && oWind.m_fMaxSpeed == 9.0f) ||
                                     (oWind.m_fMinSpeed == 2.0f && oWind.m_fMaxSpeed == 6.0f) ||
                                     (oWind.m_fMinSpeed == 4.0f && oWind.m_fMaxSpeed == 12.0f) ||
                                     (oWind.m_fMinSpeed == 9.0f && oWind.m_fMaxSpeed == 20.0f);
            EXPECT_TRUE(bKnownRange) << oWind.m_fMinSpeed << ".." << oWind.m_fMaxSpeed;
            for (i32x iStep = 0; iStep < 1000; ++iStep)
            {
                m_oRace.m_fRaceTime += 1.0f;
                oWind.m_fn_vUpdate(1.0f);
                const CVector oWindVector = oWind.m_fn_oGetWind();
                ASSERT_EQ(oWindVector.m_fZ, 0.0f);
                ASSERT_NEAR(oWindVector.m_fX, oDirection.m_fX * oWind.m_fSpeed, 1e-5f);
                ASSERT_GE(oWind.m_fSpeed, oWind.m_fMinSpeed - 1e-4f);
                ASSERT_LE(oWind.m_fSpeed, oWind.m_fMaxSpeed + 1e-4f);
            }
            EXPECT_EQ(oWind.m_poDirection->m_fX, oDirection.m_fX);
            EXPECT_EQ(fn_uiReports(), uiReports);
        }
}

TEST_F(RaceWeather, WindClosesFivePercentOfItsGapPerSecond)
{
    IRS2_CWind oWind(&m_oRace);
    // The drawn values are replaced to give a known gap: from 2 to a target of 6 it is 4, and 5 %
    // of that is 0.2, hence 2.2 after one second.
    oWind.m_fMinSpeed = 2.0f;
    oWind.m_fMaxSpeed = 6.0f;
    oWind.m_fDesiredSpeed = 6.0f;
    oWind.m_fSpeed = 2.0f;
    oWind.m_fn_vUpdate(1.0f);
    EXPECT_NEAR(oWind.m_fSpeed, 2.2f, 1e-6f);
}

TEST_F(RaceWeather, TargetsChangeOncePer240SecondsOfRaceTime)
{
    m_oRace.m_iWeatherCode = 4;
    IRS2_CWind oWind(&m_oRace);
    IRS2_CRain oRain(&m_oRace);
    i32x iWindChanges = 0, iRainChanges = 0;
    // A time factor of 2: each real half second is a second of race time.
    for (i32x iStep = 1; iStep <= 2400; ++iStep)
    {
        m_oRace.m_fRaceTime = f32x(iStep);
        // A change is recognised by its recorded time and not by the target itself, since a new
        // draw may resemble the old one.
        const f32x fWindChange = oWind.m_fLastChange, fRainChange = oRain.m_fLastChange;
        oWind.m_fn_vUpdate(1.0f);
        oRain.m_fn_vUpdate(1.0f);
        if (oWind.m_fLastChange != fWindChange)
        {
            // The comparison is strict, so with steps of one second a change comes every 241 s: 0
            // + 240 is passed at 241, then 241 + 240 at 482. The ninth falls at 2169, and a tenth
            // would need 2410, beyond the loop.
            EXPECT_GT(m_oRace.m_fRaceTime, fWindChange + 240.0f);
            ++iWindChanges;
        }
        iRainChanges += oRain.m_fLastChange != fRainChange;
        ASSERT_GE(oRain.m_fn_fGetIntensity(), oRain.m_fMinIntensity - 1e-5f);
        ASSERT_LE(oRain.m_fn_fGetIntensity(), oRain.m_fMaxIntensity + 1e-5f);
    }
    EXPECT_EQ(iWindChanges, 9); // at 241, 482, ... 2169
    EXPECT_EQ(iRainChanges, 9);
}

TEST_F(RaceWeather, AnUnknownCodeIsReportedAndGivesCalmDryWeather)
{
    m_oRace.m_iWeatherCode = 9;
    const ui32x uiReports = fn_uiReports();
    IRS2_CWind oWind(&m_oRace);
    IRS2_CRain oRain(&m_oRace);
    IRS2_CSnow oSnow(&m_oRace);
    // Each of the three constructors reports the unknown code once.
    EXPECT_EQ(fn_uiReports(), uiReports + 3);
    // The wind falls back to the range 2 to 9.
    EXPECT_EQ(oWind.m_fMinSpeed, 2.0f);
    EXPECT_EQ(oWind.m_fMaxSpeed, 9.0f);
    EXPECT_EQ(oRain.m_fn_fGetIntensity(), 0.0f);
    EXPECT_EQ(oSnow.m_fn_fGetIntensity(), 0.0f);
}
