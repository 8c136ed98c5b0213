// The race sound object on a recording device: its samples and voices, the per-frame rain,
// wind, helicopter and freewheel volumes, the engines, the nearest-ten pool, the situation
// comments, the stage introduction, the time-trial beep and the order of release.
#include "IRC_SoundSupport.h"
#include "IRC_TestSupport.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include "engine/main/NiInit.h"
#include "inraceclient/IRC2_Sound.h"
#include "inraceclient/IRC2_SoundEvent.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageData.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace IRC_Test;

namespace
{
// Held at file level because the camera hook is given a lambda without captures, which cannot
// reach a member of the fixture. SetUp creates the camera and TearDown must let go of it before
// the engine shuts down.
NiCameraPtr g_spSoundCamera;

class RaceSound : public IRC_Test::CTest
{
protected:
    // The engine has to be running before the first Ni object is made, so NiInit comes ahead of
    // the camera. Hook, options and commentary folder are all in place before a test calls Race,
    // because the sound object loads its samples and logs its volumes while the race is being
    // built.
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        g_spSoundCamera = new NiCamera;
        g_spSoundCamera->SetViewVolume(NiFrustum(-1.0f, 1.0f, 0.75f, -0.75f, 1.0f, 1000.0f));
        IRC2_CAbstractRace::s_pfnGetMainCamera = [](CGameWorld *) -> NiCamera * { return g_spSoundCamera; };
        m_oClient.m_mapOptions[16] = 1.0f; // vehicles
        // These two levels run through the whole file: 80 becomes the factor 0.8 in the expected
        // effect volumes, and 50 becomes the talk volume of 0.5.
        m_oClient.m_mapOptions[23] = 80.0f;
        m_oClient.m_mapOptions[25] = 50.0f;
        // One row for each event from 1 to 100, named E1 to E100. The first test counts the
        // hundred events, and the introduction test recognises event 62 by "/E62/" in the path
        // that is opened.
        std::vector<std::string> vecRows;
        for (i32x i = 1; i <= 100; ++i)
            vecRows.push_back(CCommentaryFolder::s_fn_oRow(i, "E" + std::to_string(i)));
        m_oFolder.m_fn_vWriteEvents(vecRows);
    }
    // The race goes first, since its destructor still calls the recording device and releases its
    // samples. The hook is cleared before the camera it returns, and the camera reference is
    // dropped before NiShutdown.
    void TearDown() override
    {
        m_poClient.reset();
        IRC2_CAbstractRace::s_pfnGetMainCamera = nullptr;
        g_spSoundCamera = nullptr;
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    // Enters the riders, builds the day's route and setup, then creates the server race and
    // destroys it at once, so that only what its creation leaves behind is used. The client race
    // receives plain pointers into m_poDay. A second call replaces m_poDay before the old client
    // is gone, so reset m_poClient before calling this again in the same test.
    IRC2_CAbstractRace &Race(i32x _iTeams, i32x _iPerTeam, i32x _iStageType = 1)
    {
        const WG_SStage &roStage = fn_roStageOfType(_iStageType);
        fn_aiEnterRace(Db(), roStage.m_iRace, _iTeams, _iPerTeam);
        m_poDay = Day(roStage);
        IRS2_fn_poCreateRace(_iStageType, m_poDay->m_oSetup).reset();
        m_poClient = std::make_unique<IRC2_CAbstractRace>(nullptr, m_poDay->m_oRoute.m_spStage, m_poDay->m_oRoute.get(),
                                                          m_poDay->m_oSetup.m_iStageId, _iStageType, &fn_roNetManager(), nullptr, &m_oDevice);
        return *m_poClient;
    }
    // Writes the values a rider would have received and snaps to them, so a test can put a rider
    // at a known position and speed without running frames to get there.
    static void Place(IRC2_CCyclist *_poCyclist, f32x _fPosition, f32x _fSpeed)
    {
        _poCyclist->m_fReceivedPosition = _fPosition;
        _poCyclist->m_fReceivedSpeed = _fSpeed;
        _poCyclist->m_fReceivedLine = 0.5f;
        _poCyclist->m_fn_vSnapToTarget();
    }
    // The handle is not checked here. Tests of voices that start later, such as rain and wind,
    // first assert that the handle is not negative.
    const CSoundRecorder::SChannel &Channel(i32x _iHandle) { return m_oDevice.m_mapChannels[_iHandle]; }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // race goes before the day and the device it points to, even if TearDown did not reset it.
    CCommentaryFolder m_oFolder;
    CSoundRecorder m_oDevice;
    std::unique_ptr<SRaceDay> m_poDay;
    std::unique_ptr<IRC2_CAbstractRace> m_poClient;
};
} // namespace

TEST_F(RaceSound, SamplesAndVoicesAreLoadedAndStartedAsTheTableSays)
{
    // The capture must exist before Race is called, because the two volume lines checked at the
    // end are logged during construction.
    CLogCapture oLog;
    IRC2_CAbstractRace &roRace = Race(2, 2);
    std::vector<std::string> vecLoads;
    for (i32x i = 1; i <= 10; ++i)
        vecLoads.push_back("load ./Sound/cyclists/Cycle" + std::to_string(i) + ".ogg 41112");
    for (const char *szLoad : {"load ./Sound/Public/PublicLoop1.ogg 41112", "load ./Sound/Public/PublicLoop2.ogg 41112",
                               "load ./Sound/Public/PublicLoop3.ogg 41112", "load ./Sound/Public/PublicLoop4.ogg 41112",
                               "load ./Sound/vehicles/CarNewLoop.ogg 41112", "load ./Sound/vehicles/Moto.ogg 41112",
                               "load ./Sound/Ambiances/BipCLM.ogg 41111", "load ./Sound/vehicles/Helico2Interieur.ogg 80132",
                               "load ./Sound/Public/Podium.ogg 80132", "load ./Sound/Ambiances/Pluie.ogg 80132",
                               "load ./Sound/Ambiances/Vent.ogg 80132"})
        vecLoads.push_back(szLoad);
    // Whole lists are compared, so the order of loading counts, and an extra or repeated load
    // fails as well.
    EXPECT_EQ(m_oDevice.m_fn_vecCalls("load "), vecLoads);
    // The 17 samples loaded with 41112 or 41111 each get a distance, in loading order. The four
    // loaded with 80132 (helicopter, podium, rain and wind) get none.
    std::vector<std::string> vecDistances;
    for (i32x i = 1; i <= 10; ++i)
        vecDistances.push_back("distance Cycle" + std::to_string(i) + ".ogg 1.6 1e+09");
    for (i32x i = 1; i <= 4; ++i)
        vecDistances.push_back("distance PublicLoop" + std::to_string(i) + ".ogg 3.5 1e+09");
    vecDistances.insert(vecDistances.end(), {"distance CarNewLoop.ogg 5.5 1e+09", "distance Moto.ogg 5.5 1e+09", "distance BipCLM.ogg 10 1e+09"});
    EXPECT_EQ(m_oDevice.m_fn_vecCalls("distance "), vecDistances);
    // The helicopter plays from the start at 0.2; podium, rain and wind wait.
    const std::vector<i32x> vecHelicopter = m_oDevice.m_fn_vecChannelsOf("Helico2Interieur.ogg");
    ASSERT_EQ(vecHelicopter.size(), 1u);
    EXPECT_FLOAT_EQ(Channel(vecHelicopter[0]).m_fVolume, 0.2f);
    for (const char *szSample : {"Podium.ogg", "Pluie.ogg", "Vent.ogg", "BipCLM.ogg"})
        EXPECT_TRUE(m_oDevice.m_fn_vecChannelsOf(szSample).empty()) << szSample;
    // Crowd voices: loop (i mod 4) + 1 moved to 25000 x floor(i / 4), paused.
    IRC2_CSound *poSound = roRace.m_fn_poGetSound();
    ASSERT_NE(poSound, nullptr);
    // Voices that share a loop start at different places in it: voices 1, 5 and 9 all play
    // PublicLoop2, from 0, 25000 and 50000. Ten voices can thus use four loops without two of them
    // sounding in step.
    for (i32x i = 0; i < 10; ++i)
    {
        const CSoundRecorder::SChannel &roCrowd = Channel(poSound->m_a10_iCrowdVoices[i]);
        EXPECT_EQ(roCrowd.m_oSample, "PublicLoop" + std::to_string(i % 4 + 1) + ".ogg");
        EXPECT_EQ(roCrowd.m_iSamplePosition, 25000 * (i / 4)) << i;
        EXPECT_EQ(roCrowd.m_bPaused, 1);
        EXPECT_FLOAT_EQ(roCrowd.m_fVolume, 0.58f * 0.8f);
        const CSoundRecorder::SChannel &roRider = Channel(poSound->m_a10_iRiderVoices[i]);
        EXPECT_EQ(roRider.m_oSample, "Cycle" + std::to_string(i + 1) + ".ogg");
        EXPECT_EQ(roRider.m_iFrequency, 44100);
        EXPECT_EQ(roRider.m_bPaused, 1);
        // This is the starting level only. Once frames run, a rider at full speed is expected at
        // 0.92 x 0.8 instead.
        EXPECT_FLOAT_EQ(roRider.m_fVolume, 0.89f * 0.8f);
    }
    // An engine per vehicle, silent until the first frame.
    IRC2_CWorld &roWorld = roRace.m_fn_roGetWorld();
    ASSERT_GT(roWorld.m_fn_iGetNumVehicles(), 0);
    for (i32x j = 0; j < roWorld.m_fn_iGetNumVehicles(); ++j)
    {
        IRC2_CVehicule *poVehicle = roWorld.m_fn_poGetVehicle(j);
        const CSoundRecorder::SChannel &roEngine = Channel(poVehicle->m_iSoundChannel);
        // Kinds 0 and 1 take the motorbike loop, and every other kind takes the car loop.
        EXPECT_EQ(roEngine.m_oSample, poVehicle->m_fn_iGetKind() <= 1 ? "Moto.ogg" : "CarNewLoop.ogg") << j;
        EXPECT_EQ(roEngine.m_fVolume, 0.0f);
    }
    EXPECT_FLOAT_EQ(m_oDevice.m_fTalkVolume, 0.5f);
    EXPECT_TRUE(oLog.Has("Sound Effect Volume=79.999992") /* 80 x 0.01 x 100 in floats */) << oLog.m_oText;
    EXPECT_TRUE(oLog.Has("Sound Comment Volume=50.000000"));
    ASSERT_NE(poSound->m_fn_poGetCommentary(), nullptr);
    EXPECT_EQ(poSound->m_fn_poGetCommentary()->m_oEvents.size(), 100u);
}

TEST_F(RaceSound, TheDestructorStopsEverythingAndReleasesInItsOrder)
{
    Race(2, 2);
    // Forgets the calls made while the race was built, so that what remains was recorded during
    // destruction.
    m_oDevice.m_vecCalls.clear();
    m_poClient.reset();
    std::vector<std::string> vecExpected = {"stop all"};
    for (i32x i = 1; i <= 10; ++i)
        vecExpected.push_back("release Cycle" + std::to_string(i) + ".ogg");
    for (const char *szName : {"PublicLoop1.ogg", "PublicLoop2.ogg", "PublicLoop3.ogg", "PublicLoop4.ogg", "CarNewLoop.ogg", "Moto.ogg",
                               "BipCLM.ogg", "Helico2Interieur.ogg", "Podium.ogg", "Pluie.ogg", "Vent.ogg"})
        vecExpected.push_back(std::string("release ") + szName);
    std::vector<std::string> vecCalls;
    // Only stops and releases are kept. Since the lists must match exactly, a single "stop all"
    // has to come before any release, and each sample is released once, in the order in which it
    // was loaded.
    for (const std::string &roCall : m_oDevice.m_vecCalls)
        if (roCall.rfind("stop", 0) == 0 || roCall.rfind("release", 0) == 0)
            vecCalls.push_back(roCall);
    EXPECT_EQ(vecCalls, vecExpected);
}

TEST_F(RaceSound, AVehicleWithoutEngineSoundStaysSilent)
{
    // Has to be set before Race, because the engine samples are loaded and the vehicles get their
    // voices during construction.
    m_oDevice.m_setFailing = {"Moto.ogg", "CarNewLoop.ogg"};
    CLogCapture oLog;
    IRC2_CAbstractRace &roRace = Race(2, 2);
    const i32x m = roRace.m_fn_iGetNumVehicles();
    ASSERT_GT(m, 0);
    EXPECT_EQ(oLog.Count("Cannot load sound for vehicle"), size_t(m)) << oLog.m_oText;
    roRace.m_fn_vSetTimeFactor(1.0f);
    // Frames run with the time factor at 1 so that the per-frame engine update meets vehicles
    // whose channel is -1. The bad handle count must stay at 0, meaning that the -1 is not passed
    // on to the device.
    for (i32x iFrame = 0; iFrame < 3; ++iFrame)
        roRace.m_fn_iPreRenderTick(0.1f);
    for (i32x j = 0; j < m; ++j)
        EXPECT_EQ(roRace.m_fn_roGetWorld().m_fn_poGetVehicle(j)->m_iSoundChannel, -1);
    EXPECT_EQ(m_oDevice.m_iBadHandles, 0);
}

// A muted game's silent device refuses every sound by choice: the vehicles stay silent without
// an assertion each.
TEST_F(RaceSound, AMutedGamesVehiclesStaySilentWithoutAssertion)
{
    // The one difference from the test before: the same two samples fail, but the device reports
    // that it is not initialised, and the expected number of log lines drops from one per vehicle
    // to none.
    m_oDevice.m_bInitialised = 0;
    m_oDevice.m_setFailing = {"Moto.ogg", "CarNewLoop.ogg"};
    CLogCapture oLog;
    IRC2_CAbstractRace &roRace = Race(2, 2);
    const i32x m = roRace.m_fn_iGetNumVehicles();
    ASSERT_GT(m, 0);
    EXPECT_EQ(oLog.Count("Cannot load sound for vehicle"), 0u) << oLog.m_oText;
    for (i32x j = 0; j < m; ++j)
        EXPECT_EQ(roRace.m_fn_roGetWorld().m_fn_poGetVehicle(j)->m_iSoundChannel, -1);
}

TEST_F(RaceSound, RainWindAndHelicopterFollowTheirLevels)
{
    IRC2_CAbstractRace &roRace = Race(2, 2);
    roRace.m_fn_vSetTimeFactor(1.0f);
    IRC2_CSound *poSound = roRace.m_fn_poGetSound();
    // Rain: a change of more than 0.05 sets the volume.
    const struct
    {
        f32x m_fRain;
        bool m_bSet;
        f32x m_fVolume;
    } a_oRain[] = {{0.5f, true, 0.5f * 0.8f * 0.3f}, {0.54f, false, 0.5f * 0.8f * 0.3f}, {0.56f, true, 0.56f * 0.8f * 0.3f}, {2.0f, true, 1.0f * 0.8f * 0.3f}};
    // The change is measured from the last level applied, not the last one requested. 0.54 is only
    // 0.04 away from 0.5 and is skipped; 0.56 is then 0.06 away from 0.5 and is set, although it
    // is just 0.02 from the skipped value. 2.0 is capped at 1, which gives 0.8 x 0.3 = 0.24.
    for (const auto &roCase : a_oRain)
    {
        roRace.m_fn_vSetRainIntensity(roCase.m_fRain);
        // The rain voice may not exist before the first case, so its call count then starts from
        // 0. Later cases use the same voice, which the check for a single Pluie channel confirms.
        const i32x iCalls = poSound->m_iRainChannel >= 0 ? m_oDevice.m_mapVolumeCalls[poSound->m_iRainChannel] : 0;
        roRace.m_fn_iPreRenderTick(0.02f);
        ASSERT_GE(poSound->m_iRainChannel, 0);
        EXPECT_EQ(m_oDevice.m_mapVolumeCalls[poSound->m_iRainChannel] > iCalls, roCase.m_bSet) << roCase.m_fRain;
        EXPECT_FLOAT_EQ(Channel(poSound->m_iRainChannel).m_fVolume, roCase.m_fVolume) << roCase.m_fRain;
    }
    EXPECT_EQ(m_oDevice.m_fn_vecChannelsOf("Pluie.ogg").size(), 1u);
    // Wind: full from 20 m/s.
    roRace.m_fn_vSetWind(CVector{12.0f, 16.0f, 5.0f});
    roRace.m_fn_iPreRenderTick(0.02f);
    ASSERT_GE(poSound->m_iWindChannel, 0);
    EXPECT_FLOAT_EQ(Channel(poSound->m_iWindChannel).m_fVolume, 0.8f);
    // The helicopter: silent up to 8 m above the target, full from 25 m.
    const struct
    {
        f32x m_fHeight;
        f32x m_fVolume;
    } a_oHelicopter[] = {{8.0f, 0.0f}, {4.0f, 0.0f}, {16.5f, 0.4f}, {25.0f, 0.8f}, {40.0f, 0.8f}};
    // Between the two heights the volume rises in a straight line: at 16.5 m it is (16.5 - 8) /
    // (25 - 8) = 0.5, times 0.8 = 0.4. Below 8 m and above 25 m it is held at the ends. The 30 m
    // sideways plays no part in the expected values.
    for (const auto &roCase : a_oHelicopter)
    {
        roRace.m_oCamera.m_fn_vSetLookAt(NiPoint3(0, 0, 0), NiPoint3(30.0f, 0, roCase.m_fHeight));
        roRace.m_oCamera.m_fn_vUpdate(0.0f);
        roRace.m_fn_iPreRenderTick(0.02f);
        EXPECT_NEAR(Channel(poSound->m_iHelicopterChannel).m_fVolume, roCase.m_fVolume, 1e-4f) << roCase.m_fHeight;
    }
}

TEST_F(RaceSound, AStillRiderIsSilentAndOneAtFiveKilometresAnHourIsFull)
{
    IRC2_CAbstractRace &roRace = Race(2, 2);
    roRace.m_fn_vSetTimeFactor(1.0f);
    IRC2_CSound *poSound = roRace.m_fn_poGetSound();
    const struct
    {
        f32x m_fSpeed;
        f32x m_fTimeFactor;
        f32x m_fVolume;
    } a_oCases[] = {{0.0f, 1.0f, 0.0f}, {1.388889f, 1.0f, 0.92f * 0.8f}, {0.6944445f, 1.0f, 0.46f * 0.8f}, {10.0f, 1.0f, 0.92f * 0.8f},
                    {10.0f, 0.0f, 0.0f}};
    // 5 km/h is 1.388889 m/s. Half that speed gives half the volume, 0.46 x 0.8, and 10 m/s stays
    // capped at 0.92 x 0.8. With a time factor of 0 even a rider at 10 m/s must be silent.
    for (const auto &roCase : a_oCases)
    {
        roRace.m_fn_vSetTimeFactor(roCase.m_fTimeFactor);
        // Riders stand one metre apart, so no two share a position and each voice can be traced
        // back to one rider.
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
            Place(roRace.m_fn_poGetCyclist(i), 100.0f + f32x(i), roCase.m_fSpeed);
        roRace.m_fn_iPreRenderTick(0.0f);
        roRace.m_fn_iPreRenderTick(0.0f);
        for (i32x i = 0; i < roRace.m_fn_iGetNumCyclists(); ++i)
        {
            IRC2_CCyclist *poCyclist = roRace.m_fn_poGetCyclist(i);
            i32x iVoice = -1;
            // The pool need not give voice k to rider k, so the voice is found by its place, 0.4
            // above the rider's world position. The comparison is exact because both sides come
            // from the same float sum.
            for (i32x k = 0; k < 10; ++k)
            {
                const CSoundRecorder::SChannel &roVoice = Channel(poSound->m_a10_iRiderVoices[k]);
                if (roVoice.m_a3_fPosition[0] == poCyclist->m_a3_fWorldPosition[0] &&
                    roVoice.m_a3_fPosition[1] == poCyclist->m_a3_fWorldPosition[1] &&
                    roVoice.m_a3_fPosition[2] == poCyclist->m_a3_fWorldPosition[2] + 0.4f)
                    iVoice = k;
            }
            ASSERT_GE(iVoice, 0) << i;
            const CSoundRecorder::SChannel &roVoice = Channel(poSound->m_a10_iRiderVoices[iVoice]);
            EXPECT_NEAR(roVoice.m_fVolume, roCase.m_fVolume, 1e-5f) << roCase.m_fSpeed;
            EXPECT_EQ(roVoice.m_bPaused, 0);
        }
    }
    EXPECT_GT(m_oDevice.m_iListenerCalls, 0);
    EXPECT_EQ(m_oDevice.m_iBadHandles, 0);
}

TEST(RaceSoundRules, TheVoicePoolKeepsTheNearestTenOfTwoHundred)
{
    std::vector<std::unique_ptr<IRC2_CCyclist>> vecRiders;
    for (i32x i = 0; i < 200; ++i)
        vecRiders.push_back(std::make_unique<IRC2_CCyclist>(0, i + 1, i));
    // Distances in a scrambled order; the ten nearest are the riders 190 .. 199.
    IRC2_CVoicePool oPool(10);
    // The second pass offers the same riders again, as a later frame would. A rider already kept
    // must not take a second place, or fewer than ten different riders would be left in the set.
    for (i32x iFrame = 0; iFrame < 2; ++iFrame)
        for (i32x i = 0; i < 200; ++i)
        {
            // 37 and 200 have no common factor, so k takes each value from 0 to 199 once. Rider
            // 199 is at distance 1 and scores 1/2, rider 190 at 10 scores 1/101, and rider 189 at
            // 11 scores 1/122 and just misses a place.
            const i32x k = (i * 37) % 200;
            const f32x fDistance = f32x(200 - k);
            oPool.m_fn_vOffer(vecRiders[size_t(k)].get(), 1.0f / (1.0f + fDistance * fDistance));
        }
    std::set<i32x> setKept;
    for (i32x v = 0; v < 10; ++v)
        if (IRC2_CCyclist *poKept = oPool.m_fn_poGetKept(v))
            setKept.insert(poKept->m_fn_iGetRaceIndex());
    std::set<i32x> setNearest;
    for (i32x i = 190; i < 200; ++i)
        setNearest.insert(i);
    EXPECT_EQ(setKept, setNearest);
}

TEST(RaceSoundRules, EnginePitchAndVolumeFollowSpeedAndSlope)
{
    const struct
    {
        // Speeds are in metres per second and slopes are fractions, so 0.07 is a 7 % climb. The
        // flat cases use rA, the steep climb rB and the steep descent rC.
        f32x m_fSpeed, m_fSlope;
        f32x m_fPitch, m_fVolume;
    } a_oCases[] = {
        {0.0f, 0.0f, 0.6f, 0.8f},          // standing: low
        {19.444445f, 0.0f, 1.2f, 1.0f},    // 70 km/h on the flat
        {12.5f, 0.0f, 0.9f, 0.933333f},    // 45 km/h: half way
        {11.111112f, 0.07f, 1.2f, 1.0f},   // 40 km/h on a steep climb: rB full
        {5.555556f, 0.07f, 0.825f, 0.9f},  // 20 km/h climbing: rB at 0.375
        {27.777779f, -0.07f, 1.2f, 1.0f},  // 100 km/h downhill: rC full
        {13.888889f, -0.07f, 0.6f, 0.8f},  // 50 km/h downhill: rC empty
        {19.444445f, -0.07f, 0.84f, 0.906667f},
        {19.444445f, -0.035f, 1.02f, 0.986667f}, // half way between rC and rA
    };
    // The expected values fit pitch = 0.6 + 0.6 r and volume = 0.8 + 0.2 x min(1, r / 0.75), so
    // the volume is full before the pitch is. At 70 km/h and slope -0.07, rC = (70 - 50) / (100 -
    // 50) = 0.4, giving 0.84 and 0.906667. At slope -0.035, r is the mean of 0.4 and 1, which is
    // 0.7, giving 1.02 and 0.986667.
    for (const auto &roCase : a_oCases)
    {
        f32x fPitch = 0.0f, fVolume = 0.0f;
        IRC2_fn_vEngineSound(roCase.m_fSpeed, roCase.m_fSlope, fPitch, fVolume);
        EXPECT_NEAR(fPitch, roCase.m_fPitch, 1e-4f) << roCase.m_fSpeed << " " << roCase.m_fSlope;
        EXPECT_NEAR(fVolume, roCase.m_fVolume, 1e-4f) << roCase.m_fSpeed << " " << roCase.m_fSlope;
    }
    // Both ends of the range are compared exactly, because the engine levels rely on reaching a
    // true 0 and 1 there.
    EXPECT_EQ(IRC2_fn_fRatio(3.0f, 3.0f, 5.0f), 0.0f);
    EXPECT_EQ(IRC2_fn_fRatio(5.0f, 3.0f, 5.0f), 1.0f);
    EXPECT_FLOAT_EQ(IRC2_fn_fRatio(4.0f, 3.0f, 5.0f), 0.5f);
}

TEST(RaceSoundRules, SituationCommentsKeepTheirIntervals)
{
    CClientSignals oSignals(nullptr);
    IRC2_CSound oSound(nullptr);
    // Fills in the zone counts for the given zone type only. The mask keeps the index inside the
    // arrays of four.
    auto fn_oSituation = [](i32x _iRelief, f32x _fGradient, i32x _iZone, i32x _iSoFar, i32x _iAfter, i32x _bPaved, f32x _fTime) {
        IRC2_SSituation oSituation;
        oSituation.m_iRelief = _iRelief;
        oSituation.m_fGradient = _fGradient;
        oSituation.m_iZoneType = _iZone;
        oSituation.m_a4_iZonesSoFar[_iZone & 3] = _iSoFar;
        oSituation.m_a4_iZonesAfter[_iZone & 3] = _iAfter;
        oSituation.m_bPaved = _bPaved;
        oSituation.m_fRaceTime = _fTime;
        return oSituation;
    };
    const struct
    {
        const char *m_szWhat;
        IRC2_SSituation m_oSituation;
        // The comments expected, empty when none is due: 90 for a descent, 88 for the last steep
        // climb, 92 for a 10 % gradient and 95 for cobbles outside a climb. Event 88 comes at 10
        // s, so the wait of 120 s at the start does not apply to it.
        std::vector<i32x> m_vecEvents;
    } a_oCases[] = {
        {"descent before 120 s", fn_oSituation(4, -8.0f, 2, 1, 0, 0, 100.0f), {}},
        {"descent at 120 s", fn_oSituation(4, -8.0f, 2, 1, 0, 0, 120.0f), {90}},
        {"descent again at 200 s", fn_oSituation(4, -8.0f, 2, 1, 0, 0, 200.0f), {}},
        {"descent at 240 s", fn_oSituation(4, -7.0f, 2, 1, 0, 0, 240.0f), {90}},
        {"descent not yet counted", fn_oSituation(4, -9.0f, 2, 0, 0, 0, 500.0f), {}},
        {"descent on a hilly stage", fn_oSituation(2, -9.0f, 2, 1, 0, 0, 600.0f), {}},
        {"steep climb, two climbs left", fn_oSituation(4, 8.0f, 1, 0, 2, 0, 10.0f), {}},
        {"steep climb, the last one", fn_oSituation(4, 8.0f, 1, 0, 1, 0, 10.0f), {88}},
        {"steep climb once per race", fn_oSituation(4, 8.0f, 1, 0, 1, 0, 900.0f), {}},
        {"10 %, before 120 s", fn_oSituation(2, 10.0f, 1, 0, 3, 0, 60.0f), {}},
        {"10 %", fn_oSituation(2, 10.0f, 1, 0, 3, 0, 130.0f), {92}},
        {"10 % again soon", fn_oSituation(3, 12.0f, 1, 0, 3, 0, 200.0f), {}},
        {"cobbles", fn_oSituation(1, 0.0f, 0, 0, 0, 1, 130.0f), {95}},
        {"cobbles soon after", fn_oSituation(1, 0.0f, 0, 0, 0, 1, 249.0f), {}},
        {"cobbles in a climb", fn_oSituation(1, 3.0f, 1, 0, 0, 1, 400.0f), {}},
        {"cobbles later", fn_oSituation(1, 0.0f, 0, 0, 0, 1, 250.0f), {95}},
    };
    // All cases go through the same sound object, which remembers when it last spoke, so their
    // order is part of the test. A descent at 120 s blocks the one at 200 s, and 240 s is allowed
    // because exactly 120 s have passed. Cobbles at 130 s block 249 s but not 250 s. The refused
    // case at 400 s, listed in between, must not restart that interval.
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(oSound.m_fn_vecSituationComments(roCase.m_oSituation), roCase.m_vecEvents) << roCase.m_szWhat;
}

TEST_F(RaceSound, TheIntroductionAndTheBeepRespectTheTimeFactorAndTheDepartSound)
{
    const struct
    {
        const char *m_szWhat;
        f32x m_fTimeFactor;
        const char *m_szFirstSound; // null: the stage has no profile sound
        bool m_bIntroduction;
        bool m_bBeep;
    } a_oCases[] = {
        {"time factor 1, no profile sounds", 1.0f, nullptr, true, true},
        {"a Depart sound", 1.0f, "Depart_Lyon", false, true},
        {"another first sound", 1.0f, "Col_Lyon", true, true},
        {"time factor 2", 2.0f, nullptr, true, false},
        {"time factor 3", 3.0f, nullptr, false, false},
    };
    for (const auto &roCase : a_oCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        m_oDevice.m_vecCalls.clear();
        IRC2_CAbstractRace &roRace = Race(2, 2);
        StageData *poStage = m_poDay->m_oRoute.m_spStage;
        // The stage's sounds are replaced after the race is built but before its first frame,
        // which is the frame that decides on the introduction.
        poStage->m_vecSound.clear();
        if (roCase.m_szFirstSound)
        {
            CStageSoundPtr spSound = new CStageSound;
            spSound->m_szFile = roCase.m_szFirstSound;
            spSound->m_fPosition = 5000.0f;
            poStage->m_vecSound.push_back(spSound);
        }
        roRace.m_fn_vSetTimeFactor(roCase.m_fTimeFactor);
        IRC2_CSoundEventManager *poCommentary = roRace.m_fn_poGetSound()->m_fn_poGetCommentary();
        ASSERT_NE(poCommentary, nullptr);
        roRace.m_fn_iPreRenderTick(0.0f);
        // The commentary tries its requests in the same frame: event 62's sentence is opened.
        bool bIntroduction = false, bAnyComment = false;
        for (const std::string &roCall : m_oDevice.m_fn_vecCalls("open "))
        {
            bIntroduction |= roCall.find("/E62/") != std::string::npos;
            bAnyComment = true;
        }
        EXPECT_EQ(bIntroduction, roCase.m_bIntroduction);
        // At factor 3 no comment file at all may be opened, while factor 2 still allows the
        // introduction. The 2.5 merely separates these two rows.
        if (roCase.m_fTimeFactor > 2.5f)
        {
            EXPECT_FALSE(bAnyComment);
        }
        // The beep is asked for directly and depends on the time factor alone: it sounds at 1 and
        // is dropped at 2, whatever the stage's first sound is.
        roRace.m_fn_poGetSound()->m_fn_vPlayTTStartBip();
        EXPECT_EQ(m_oDevice.m_fn_vecCalls("play3d BipCLM.ogg").size(), roCase.m_bBeep ? 1u : 0u);
        roRace.m_fn_poGetSound()->m_fn_vPlaySoundEvent(5, 0);
        // The race must be gone before the next round, where Race replaces the day that this one
        // points to.
        m_poClient.reset();
    }
}

TEST_F(RaceSound, CrowdVoicesStandAtTheNearestSpectatorsWithinThirtyMetres)
{
    IRC2_CAbstractRace &roRace = Race(2, 2);
    roRace.m_fn_vSetTimeFactor(1.0f);
    roRace.m_fn_iPreRenderTick(0.0f);
    // Read after a frame has run, so the spectators are placed around the position the camera
    // really has.
    const NiPoint3 oCamera = g_spSoundCamera->GetWorldTranslate();
    // Spectators in a scrambled order: twelve inside the box, two outside it.
    std::vector<NiPoint3> vecAt;
    for (i32x i = 0; i < 12; ++i)
    {
        // 5 and 12 have no common factor, so each k from 0 to 11 comes up once and the spectators
        // stand 2, 4 and so on up to 24 m away along x. Ten voices reach as far as 20 m; the two
        // at 22 and 24 m are inside the box but get none.
        const i32x k = (i * 5) % 12;
        vecAt.push_back(oCamera + NiPoint3(2.0f * f32x(k + 1), 0.5f, -1.0f));
    }
    vecAt.push_back(oCamera + NiPoint3(31.0f, 0.0f, 0.0f));
    vecAt.push_back(oCamera + NiPoint3(0.0f, -45.0f, 0.0f));
    NiNodePtr spTarget = new NiNode;
    RoadBorderAudienceControlerPtr spControler = new RoadBorderAudienceControler;
    spControler->SetTarget(spTarget);
    auto *poData = new RoadBorderAudienceData;
    NiNode *poModel = new NiNode;
    poModel->AttachChild(new NiNode);
    poData->m_AudienceGfxObjects.push_back(poModel);
    for (const NiPoint3 &roAt : vecAt)
        poData->m_vecAudience.push_back(fn_oMakeAudienceRecord(0, roAt, NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)));
    spControler->fnSetAudienceData(poData);
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(spTarget);
    IRC2_CSound *poSound = roRace.m_fn_poGetSound();
    roRace.m_fn_iPreRenderTick(0.0f);
    EXPECT_EQ(spControler->m_spCamera, g_spSoundCamera); // the frame hands the camera over too
    for (i32x v = 0; v < 10; ++v)
    {
        const CSoundRecorder::SChannel &roVoice = Channel(poSound->m_a10_iCrowdVoices[v]);
        // Voices are handed out from the nearest spectator outwards, so voice v is at 2 x (v + 1)
        // m even though the records were added out of order.
        EXPECT_NEAR(roVoice.m_a3_fPosition[0], oCamera.x + 2.0f * f32x(v + 1), 1e-3f) << v;
        EXPECT_EQ(roVoice.m_bPaused, 0) << v;
        EXPECT_FLOAT_EQ(roVoice.m_fVolume, 0.58f * 0.8f);
    }
    // Only three left near: the other seven voices pause.
    poData->m_vecAudience.clear();
    // The current node is cleared and the old controller detached before a new one takes over the
    // same target.
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
    spControler->SetTarget(nullptr);
    spControler = new RoadBorderAudienceControler;
    spControler->SetTarget(spTarget);
    poData = new RoadBorderAudienceData;
    poModel = new NiNode;
    poModel->AttachChild(new NiNode);
    poData->m_AudienceGfxObjects.push_back(poModel);
    // The first three records have k = 0, 5 and 10, so they stand at 2, 12 and 22 m. The last had
    // no voice in the crowd of twelve and gets one now.
    for (i32x i = 0; i < 3; ++i)
        poData->m_vecAudience.push_back(fn_oMakeAudienceRecord(0, vecAt[size_t(i)], NiMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)));
    spControler->fnSetAudienceData(poData);
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(spTarget);
    roRace.m_fn_iPreRenderTick(0.0f);
    for (i32x v = 0; v < 10; ++v)
        EXPECT_EQ(Channel(poSound->m_a10_iCrowdVoices[v]).m_bPaused, v < 3 ? 0 : 1) << v;
    // The current node is static and would outlast this test, so it is cleared before the local
    // target node is released.
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(nullptr);
    spControler->SetTarget(nullptr);
}
