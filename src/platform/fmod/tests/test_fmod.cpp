// The FMOD 3 stand-in on the NoSound output with a stepped clock: exact mixer levels, pause,
// resampling, loops, 3D, streams and their callbacks, bad files, and the SDL2 disk output.
#include "platform/fmod/Fmod.h"
#include "platform/fmod/tests/Fmod_TestFiles.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>

using namespace fmodtest;

namespace
{
// Drives the FSOUND calls without a sound card and compares what they mix with exact numbers. A
// test writes a small file into its temporary folder, loads and plays it, then steps the clock
// through s_fn_oRun, which hands back the stereo frames mixed for that time. At 44100 Hz, 100 ms
// are 4410 frames, and the expected counts follow from that. The FSOUND state is shared by the
// whole process, so the fixture resets it before and after a test, and several tests leave their
// samples or streams to that last reset. The SDL test at the end does without the fixture, because
// there a real output thread does the mixing.
class FmodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first, so that the hooks set after it last, and the hooks come before
        // FSOUND_Init, which picks the output. The check on FSOUND_GetOutput stops the test if the
        // automatic choice was anything but NoSound.
        FSOUND_Test_Reset();
        FSOUND_Test_SetAutoOutput(FSOUND_C_iOutputNoSound);
        FSOUND_Test_UseSteppedClock(true);
        FSOUND_Test_CaptureMixed(true);
        ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
        ASSERT_EQ(FSOUND_GetOutput(), FSOUND_C_iOutputNoSound);
    }
    void TearDown() override { FSOUND_Test_Reset(); }

    std::string m_fn_oFile(const char *_szName, i32x _iFormat, i32x _iChannels, i32x _iRate, const std::vector<i16x> &_roData,
                           const std::vector<ui32x> &_roCues = {})
    {
        std::string oPath = m_oFolder.m_fn_oPath(_szName);
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(fn_bWrite(oPath, _iFormat, _iChannels, _iRate, _roData, _roCues)) << _szName;
        return oPath;
    }
    FSOUND_SAMPLE *m_fn_pstConstant(i32x _iFrames, i16x _iValue, ui32x _uiMode = 0x80131, i32x _iRate = 44100)
    {
        // The running number gives each sample of a test its own file, so a second one does not
        // overwrite the first. The default mode word plays flat and once, as the mode table
        // further down checks.
        std::string oName = std::to_string(m_iFiles++);
        oName += ".wav";
        std::string oPath = m_fn_oFile(oName.c_str(), C_iWav, 1, _iRate, fn_oConstant(_iFrames, 1, _iValue));
        return FSOUND_Sample_Load(-1, oPath.c_str(), _uiMode, 0, 0);
    }
    // Steps the clock and mixes; answers the frames mixed (left, right, ...).
    static std::vector<i16x> s_fn_oRun(ui32x _uiMs)
    {
        FSOUND_Test_StepClock(_uiMs);
        // FSOUND_Update mixes the time just stepped and also runs the stream callbacks that have
        // come due, so a callback is finished before the frames are handed back.
        FSOUND_Update();
        return FSOUND_Test_TakeMixed();
    }
    static i32x s_fn_iCountNonZeroFrames(const std::vector<i16x> &_roMixed)
    {
        i32x iCount = 0;
        // Steps over left and right pairs; a frame counts once when either side sounds, so {0, 5,
        // 0, 0} gives 1.
        for (size_t i = 0; i + 1 < _roMixed.size(); i += 2)
            iCount += _roMixed[i] != 0 || _roMixed[i + 1] != 0;
        return iCount;
    }

    Test_CTempFolder m_oFolder;
    i32x m_iFiles = 0;
};

void fn_vExpectAll(const std::vector<i16x> &_roMixed, i16x _iLeft, i16x _iRight)
{
    // Without this check an empty mix would pass, since the loop would compare nothing. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(_roMixed.empty());
    for (size_t i = 0; i + 1 < _roMixed.size(); i += 2)
    {
        ASSERT_EQ(_roMixed[i], _iLeft) << "frame " << i / 2;
        ASSERT_EQ(_roMixed[i + 1], _iRight) << "frame " << i / 2;
    }
}
} // namespace

// The level is value x volume / 255 with the fraction dropped toward zero: 10000 x 128 / 255 is
// 5019.6 and gives 5019, and -10000 gives -5019. At volume 1 a value of 255 just reaches 1, while
// 254 falls to 0.
TEST_F(FmodTest, MonoSampleLevelIsSampleTimesVolumeOver255Truncated)
{
    struct
    {
        i32x m_iVolume;
        i16x m_iValue;
        i16x m_iExpected;
    } a_oCases[] = {{255, 10000, 10000}, {128, 10000, 5019}, {0, 10000, 0}, {128, -10000, -5019}, {1, 255, 1}, {1, 254, 0}};
    for (auto &roCase : a_oCases)
    {
        FSOUND_SAMPLE *pstSample = m_fn_pstConstant(44100, roCase.m_iValue);
        ASSERT_NE(pstSample, nullptr);
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, true);
        ASSERT_GE(iChannel, 0);
        FSOUND_SetVolume(iChannel, roCase.m_iVolume);
        FSOUND_SetPaused(iChannel, false);
        EXPECT_EQ(FSOUND_GetVolume(iChannel), roCase.m_iVolume);
        fn_vExpectAll(s_fn_oRun(100), roCase.m_iExpected, roCase.m_iExpected);
        // The sample lasts 1 s and only 100 ms have run, so it is freed while it plays. That has
        // to end its channel too, or the next case would hear both sounds and the busy count at
        // the end would not be 0.
        FSOUND_Sample_Free(pstSample);
    }
    EXPECT_EQ(FSOUND_Test_CountSamples(), 0);
    EXPECT_EQ(FSOUND_Test_CountBusyChannels(), 0);
}

// The sum is clipped, not the parts: 20000 + 20000 is 40000 and becomes 32767, -40000 becomes
// -32768, and 30000 - 30000 cancels to 0. The adding therefore needs more than 16 bits.
TEST_F(FmodTest, ChannelsAddAndClipTo16Bits)
{
    struct
    {
        i16x m_iFirst, m_iSecond, m_iExpected;
    } a_oCases[] = {{10000, 5000, 15000}, {20000, 20000, 32767}, {-20000, -20000, -32768}, {30000, -30000, 0}};
    for (auto &roCase : a_oCases)
    {
        FSOUND_SAMPLE *pstFirst = m_fn_pstConstant(44100, roCase.m_iFirst);
        FSOUND_SAMPLE *pstSecond = m_fn_pstConstant(44100, roCase.m_iSecond);
        ASSERT_GE(FSOUND_PlaySoundEx(-1, pstFirst, nullptr, false), 0);
        ASSERT_GE(FSOUND_PlaySoundEx(-1, pstSecond, nullptr, false), 0);
        fn_vExpectAll(s_fn_oRun(50), roCase.m_iExpected, roCase.m_iExpected);
        FSOUND_Sample_Free(pstFirst);
        FSOUND_Sample_Free(pstSecond);
    }
}

TEST_F(FmodTest, SfxMasterVolumeScalesEveryChannel)
{
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(44100, 10000);
    FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    // Set after the channel has started, the master volume still reaches it: 10000 x 128 / 255
    // gives 5019, the same rule as for a channel's own volume.
    FSOUND_SetSFXMasterVolume(128);
    EXPECT_EQ(FSOUND_GetSFXMasterVolume(), 128);
    fn_vExpectAll(s_fn_oRun(20), 5019, 5019);
}

TEST_F(FmodTest, PausedChannelIsSilentStillPlayingAndDoesNotAdvance)
{
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(4410, 10000); // 100 ms
    i32x iFirst = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    i32x iSecond = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    // Both channels sound at once, so 50 ms count as 2205 frames, not twice that. Each channel has
    // 2205 frames left afterwards.
    EXPECT_EQ(s_fn_iCountNonZeroFrames(s_fn_oRun(50)), 2205);
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_C_iAllChannels, true));
    EXPECT_TRUE(FSOUND_GetPaused(iFirst));
    EXPECT_TRUE(FSOUND_GetPaused(iSecond));
    // 500 ms is ten times what the channels have left, so a paused channel that moved on would
    // have ended by now and fail the IsPlaying checks.
    fn_vExpectAll(s_fn_oRun(500), 0, 0);
    EXPECT_TRUE(FSOUND_IsPlaying(iFirst));
    EXPECT_TRUE(FSOUND_IsPlaying(iSecond));
    FSOUND_SetPaused(iFirst, false);
    std::vector<i16x> oMixed = s_fn_oRun(200);
    EXPECT_EQ(s_fn_iCountNonZeroFrames(oMixed), 2205); // the rest of the first, nothing of the second
    // 10000 means one channel alone; with the second one running as well, this would be 20000.
    EXPECT_EQ(oMixed[0], 10000);
    EXPECT_FALSE(FSOUND_IsPlaying(iFirst));
    EXPECT_TRUE(FSOUND_IsPlaying(iSecond));
}

TEST_F(FmodTest, VolumeZeroIsSilentButAdvances)
{
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(4410, 10000);
    i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    FSOUND_SetVolume(iChannel, 0);
    // 150 ms outlast the 100 ms sample. A mixer that skipped silent channels would leave it
    // playing for ever and fail the check below.
    fn_vExpectAll(s_fn_oRun(150), 0, 0);
    EXPECT_FALSE(FSOUND_IsPlaying(iChannel));
}

TEST_F(FmodTest, OutputPauseSilencesTheWholeOutput)
{
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(44100, 10000);
    i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    // Pausing the system channel silences the output without touching the pause state of the
    // single channels, so iChannel still reports false while nothing is heard.
    ASSERT_TRUE(FSOUND_SetPaused(FSOUND_C_iSystemChannel, true));
    EXPECT_TRUE(FSOUND_GetPaused(FSOUND_C_iSystemChannel));
    fn_vExpectAll(s_fn_oRun(100), 0, 0);
    EXPECT_FALSE(FSOUND_GetPaused(iChannel));
    FSOUND_SetPaused(FSOUND_C_iSystemChannel, false);
    fn_vExpectAll(s_fn_oRun(100), 10000, 10000);
}

TEST_F(FmodTest, FrequencyResamplesAndKeepsDurations)
{
    // The sample holds 1 s at its file rate, and the output gets file frames x 44100 / playing
    // rate: 44100 frames played at 22050 Hz give 88200, and 22050 frames at their own rate give
    // 44100. The run of 3000 ms leaves room for the longest case, which takes 2 s.
    struct
    {
        i32x m_iFileRate;
        i32x m_iFrequency; // 0: the file's own
        i32x m_iExpectedFrames;
    } a_oCases[] = {{44100, 0, 44100}, {44100, 22050, 88200}, {22050, 0, 44100}, {44100, 88200, 22050}, {48000, 0, 44100}};
    for (auto &roCase : a_oCases)
    {
        FSOUND_SAMPLE *pstSample = m_fn_pstConstant(roCase.m_iFileRate, 10000, 0x80131, roCase.m_iFileRate); // 1 s
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, true);
        if (roCase.m_iFrequency)
            FSOUND_SetFrequency(iChannel, roCase.m_iFrequency);
        FSOUND_SetPaused(iChannel, false);
        // An inexact step ratio may round up to one more frame.
        EXPECT_NEAR(s_fn_iCountNonZeroFrames(s_fn_oRun(3000)), roCase.m_iExpectedFrames, roCase.m_iFileRate == 48000 ? 1 : 0)
            << roCase.m_iFileRate << " " << roCase.m_iFrequency;
        FSOUND_Sample_Free(pstSample);
    }
}

TEST_F(FmodTest, SetFrequencyOnAllChannels)
{
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(4410, 10000);
    FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    ASSERT_TRUE(FSOUND_SetFrequency(FSOUND_C_iAllChannels, 22050));
    // At half the rate 4410 frames stretch to 8820. The two channels start together and overlap,
    // so the count is not doubled.
    EXPECT_EQ(s_fn_iCountNonZeroFrames(s_fn_oRun(500)), 8820);
}

// Loop points are frame numbers and the end is included: ten frames loop from 0 to 9 by default.
// With 2 to 4 set, the ramp plays 1000 to 5000 once and then repeats 3000, 4000, 5000.
TEST_F(FmodTest, LoopPointsRepeatTheirFramesAndPositionMovesTheChannel)
{
    std::vector<i16x> oRamp;
    for (i32x i = 0; i < 10; ++i)
        oRamp.push_back((i16x)(1000 * (i + 1)));
    std::string oPath = m_fn_oFile("ramp.wav", C_iWav, 1, 44100, oRamp);
    FSOUND_SAMPLE *pstSample = FSOUND_Sample_Load(-1, oPath.c_str(), 0x80132, 0, 0);
    ASSERT_NE(pstSample, nullptr);
    i32x iStart = -1, iEnd = -1;
    ASSERT_TRUE(FSOUND_Sample_GetLoopPoints(pstSample, &iStart, &iEnd));
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 9);
    ASSERT_TRUE(FSOUND_Sample_SetLoopPoints(pstSample, 2, 4));
    // Frame 10 is one past the last, so the call is refused, and the values expected below show
    // that 2 to 4 stays in force.
    EXPECT_FALSE(FSOUND_Sample_SetLoopPoints(pstSample, 4, 10));
    i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    // One millisecond is about 44 frames, enough for the ten compared here.
    std::vector<i16x> oMixed = s_fn_oRun(1);
    ASSERT_GE(oMixed.size(), 20u);
    const i16x a_iExpected[] = {1000, 2000, 3000, 4000, 5000, 3000, 4000, 5000, 3000, 4000};
    for (i32x i = 0; i < 10; ++i)
        EXPECT_EQ(oMixed[2 * i], a_iExpected[i]) << i;
    // Position 0 lies before the loop start; the channel plays from there and does not jump to
    // frame 2.
    ASSERT_TRUE(FSOUND_SetCurrentPosition(iChannel, 0));
    oMixed = s_fn_oRun(1);
    EXPECT_EQ(oMixed[0], 1000);
    EXPECT_TRUE(FSOUND_IsPlaying(iChannel));
}

TEST_F(FmodTest, ThreeDBeyondMaximumDistanceIsAsLoudAsAtIt)
{
    // This mode word also loops, so the sound cannot run out during a case.
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(44100, 10000, 0x41112);
    ASSERT_TRUE(FSOUND_Sample_SetMinMaxDistance(pstSample, 1.0f, 10.0f));
    const f32x a3_fZero[3] = {0, 0, 0};
    FSOUND_3D_Listener_SetAttributes(a3_fZero, a3_fZero, 0, 0, 1, 0, 1, 0);
    // Straight ahead, so both sides hear the same: (min / (min + rolloff (d - min))) x 10000.
    struct
    {
        f32x m_fDistance;
        i16x m_iExpected;
    } a_oCases[] = {{0.5f, 10000}, {1.0f, 10000}, {10.0f, 1000}, {100.0f, 1000}, {1e6f, 1000}};
    for (auto &roCase : a_oCases)
    {
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, true);
        const f32x a3_fAt[3] = {0, 0, roCase.m_fDistance};
        FSOUND_3D_SetAttributes(iChannel, a3_fAt, a3_fZero);
        FSOUND_SetPaused(iChannel, false);
        std::vector<i16x> oMixed = s_fn_oRun(10);
        EXPECT_NEAR(oMixed[0], roCase.m_iExpected, 1) << roCase.m_fDistance;
        EXPECT_EQ(oMixed[0], oMixed[1]);
        // Stopped before the next case, whose level would otherwise contain this sound as well.
        FSOUND_StopSound(iChannel);
    }
}

TEST_F(FmodTest, ThreeDSourceOnTheListenersRightIsLouderOnTheRight)
{
    // The game's frame: forward +x, top +z, so its right is -y; the device sends -top.
    FSOUND_SAMPLE *pstSample = m_fn_pstConstant(44100, 10000, 0x41111);
    const f32x a3_fZero[3] = {0, 0, 0};
    // With forward (1, 0, 0) and top (0, 0, -1), the cross product of top and forward is (0, -1,
    // 0). That is the -y side which the cases below expect on the right.
    FSOUND_3D_Listener_SetAttributes(a3_fZero, a3_fZero, 1, 0, 0, -0.0f, -0.0f, -1.0f);
    struct
    {
        // The last case lies mostly ahead and only slightly to the right, so a small sideways part
        // has to be enough to tip the balance.
        f32x m_a3_fAt[3];
        bool m_bRightLouder;
    } a_oCases[] = {{{0, -5, 0}, true}, {{0, 5, 0}, false}, {{3, -1, 0}, true}};
    for (auto &roCase : a_oCases)
    {
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
        // The channel already plays, but the clock stands still until s_fn_oRun, so the first
        // mixed frame has the position.
        FSOUND_3D_SetAttributes(iChannel, roCase.m_a3_fAt, a3_fZero);
        std::vector<i16x> oMixed = s_fn_oRun(10);
        if (roCase.m_bRightLouder)
            EXPECT_GT(oMixed[1], oMixed[0]);
        else
            EXPECT_GT(oMixed[0], oMixed[1]);
        FSOUND_StopSound(iChannel);
    }
}

// The source is 9 away and the minimum distance is left at its default of 1, so a 3D sound gets
// 9000 x 1 / (1 + 8) = 1000 while a flat one ignores the position. The 441 frames last 10 ms, so
// over 100 ms a loop fills all 4410 frames and a single pass only 441.
TEST_F(FmodTest, CallersModeWordsDecide3DAndLooping)
{
    const f32x a3_fZero[3] = {0, 0, 0}, a3_fFar[3] = {0, 0, 9};
    FSOUND_3D_Listener_SetAttributes(a3_fZero, a3_fZero, 0, 0, 1, 0, 1, 0);
    struct
    {
        ui32x m_uiMode;
        bool m_b3D, m_bLoop;
    } a_oCases[] = {{0x41111, true, false}, {0x41112, true, true}, {0x151, false, false}, {0x80131, false, false},
                    {0x80132, false, true}, {0x80151, false, false}};
    for (auto &roCase : a_oCases)
    {
        FSOUND_SAMPLE *pstSample = m_fn_pstConstant(441, 9000, roCase.m_uiMode);
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, true);
        FSOUND_3D_SetAttributes(iChannel, a3_fFar, a3_fZero);
        FSOUND_SetPaused(iChannel, false);
        std::vector<i16x> oMixed = s_fn_oRun(100); // ten times the sample's length
        EXPECT_EQ(oMixed[0], roCase.m_b3D ? 1000 : 9000) << std::hex << roCase.m_uiMode;
        EXPECT_EQ(s_fn_iCountNonZeroFrames(oMixed), roCase.m_bLoop ? 4410 : 441) << std::hex << roCase.m_uiMode;
        EXPECT_EQ(FSOUND_IsPlaying(iChannel), roCase.m_bLoop) << std::hex << roCase.m_uiMode;
        FSOUND_Sample_Free(pstSample);
    }
}

TEST_F(FmodTest, ChannelsAreReusedOnceFreeAndRunOut)
{
    // The fixture has already opened the output, and FSOUND_Init refuses a second call until
    // FSOUND_Close, so it is closed before asking for just two channels.
    FSOUND_Close();
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    FSOUND_SAMPLE *pstShort = m_fn_pstConstant(441, 100);
    // Free channels are handed out from the lowest number: 0, then 1, then -1 with an error once
    // both are taken.
    EXPECT_EQ(FSOUND_PlaySoundEx(-1, pstShort, nullptr, false), 0);
    EXPECT_EQ(FSOUND_PlaySoundEx(-1, pstShort, nullptr, true), 1); // paused still holds its channel
    EXPECT_EQ(FSOUND_PlaySoundEx(-1, pstShort, nullptr, false), -1);
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrChannelAlloc);
    // 20 ms are twice the sample's length. The playing channel 0 ends and can be given out again,
    // while the paused channel 1 stays busy.
    s_fn_oRun(20);
    EXPECT_EQ(FSOUND_Test_CountBusyChannels(), 1);
    EXPECT_EQ(FSOUND_PlaySoundEx(-1, pstShort, nullptr, false), 0);
    ASSERT_TRUE(FSOUND_Sample_SetMaxPlaybacks(pstShort, 2));
    // Stopping everything frees the paused channel too, not just the one that plays.
    FSOUND_StopSound(FSOUND_C_iAllChannels);
    EXPECT_EQ(FSOUND_Test_CountBusyChannels(), 0);
}

TEST_F(FmodTest, StreamTimeFollowsTheClockAndEndCallbackFiresOnceWithNullData)
{
    std::string oPath = m_fn_oFile("s.wav", C_iWav, 2, 44100, fn_oConstant(44100, 2, 1000)); // 1 s
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oPath.c_str(), 0x151, 0, 0);
    ASSERT_NE(pstStream, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(pstStream), 1000);
    struct SSeen
    {
        i32x m_iCalls = 0;
        // Starts as a non-null value, so that finding null later proves the callback received null
        // and did not just leave the field alone.
        void *m_p_vData = (void *)1;
    } oSeen;
    FSOUND_Stream_SetEndCallback(pstStream, [](FSOUND_STREAM *, void *_p_vData, i32x, void *_p_vUser) -> signed char {
        SSeen &roSeen = *static_cast<SSeen *>(_p_vUser);
        ++roSeen.m_iCalls;
        roSeen.m_p_vData = _p_vData;
        return 1;
    }, &oSeen);
    i32x iChannel = FSOUND_Stream_PlayEx(-1, pstStream, nullptr, false);
    ASSERT_GE(iChannel, 0);
    for (i32x iMs : {250, 500, 750, 990})
    {
        // Steps only by the difference to the time already reached, so iMs is an absolute
        // position: the steps are 250, 250, 250 and 240 ms.
        s_fn_oRun(iMs - FSOUND_Stream_GetTime(pstStream));
        EXPECT_EQ(FSOUND_Stream_GetTime(pstStream), iMs);
        EXPECT_TRUE(FSOUND_IsPlaying(iChannel));
    }
    EXPECT_EQ(oSeen.m_iCalls, 0);
    std::vector<i16x> oMixed = s_fn_oRun(100);
    // From 990 ms on, 10 ms of the stream are left, which are 441 frames; the rest of the 100 ms
    // is silence.
    EXPECT_EQ(s_fn_iCountNonZeroFrames(oMixed), 441);
    EXPECT_EQ(oSeen.m_iCalls, 1);
    EXPECT_EQ(oSeen.m_p_vData, nullptr);
    EXPECT_FALSE(FSOUND_IsPlaying(iChannel));
    // Another second after the end must not fire the callback again.
    s_fn_oRun(1000);
    EXPECT_EQ(oSeen.m_iCalls, 1);
}

// The file lasts 100 ms, so a run of 1000 ms wraps around about ten times. The constant level
// shows that no gap opens at the seam, and the zero count shows that a wrap is not an end.
TEST_F(FmodTest, LoopingStreamNeverEnds)
{
    std::string oPath = m_fn_oFile("l.wav", C_iWav, 1, 44100, fn_oConstant(4410, 1, 700));
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oPath.c_str(), 0x80132, 0, 0);
    i32x iCalls = 0;
    FSOUND_Stream_SetEndCallback(pstStream, [](FSOUND_STREAM *, void *, i32x, void *_p_vUser) -> signed char {
        ++*static_cast<i32x *>(_p_vUser);
        return 1;
    }, &iCalls);
    i32x iChannel = FSOUND_Stream_Play(-1, pstStream);
    for (i32x i = 0; i < 5; ++i)
        fn_vExpectAll(s_fn_oRun(1000), 700, 700);
    EXPECT_TRUE(FSOUND_IsPlaying(iChannel));
    EXPECT_EQ(iCalls, 0);
    // Loop points narrow the loop.
    ASSERT_TRUE(FSOUND_Stream_SetLoopPoints(pstStream, 0, 99));
    fn_vExpectAll(s_fn_oRun(500), 700, 700);
    // Frames 0 to 99 last about 2.3 ms, so the time stays below 3 however long the stream plays.
    EXPECT_LT(FSOUND_Stream_GetTime(pstStream), 3);
}

TEST_F(FmodTest, StreamMayBeClosedInsideItsOwnEndCallbackAndAnotherOpened)
{
    std::string oPath = m_fn_oFile("e.wav", C_iWav, 1, 44100, fn_oConstant(441, 1, 300));
    struct SPlayer
    {
        std::string m_oPath;
        FSOUND_STREAM *m_pstStream;
        i32x m_iEnds = 0;
    } oPlayer{oPath, nullptr};
    // Closing the stream here makes its pointer invalid, so the code that runs the callback must
    // not use the stream after it returns. The lambda captures nothing, as it has to become a
    // plain function pointer, and reaches its state through _p_vUser.
    FSOUND_STREAMCALLBACK pfnEnd = [](FSOUND_STREAM *_pstStream, void *, i32x, void *_p_vUser) -> signed char {
        SPlayer &roPlayer = *static_cast<SPlayer *>(_p_vUser);
        ++roPlayer.m_iEnds;
        EXPECT_TRUE(FSOUND_Stream_Close(_pstStream));
        roPlayer.m_pstStream = nullptr;
        // The test sees two ends, so both of them open a successor; the limit keeps a longer chain
        // from going on without end.
        if (roPlayer.m_iEnds < 3)
            roPlayer.m_pstStream = FSOUND_Stream_Open(roPlayer.m_oPath.c_str(), 0x151, 0, 0);
        return 1;
    };
    oPlayer.m_pstStream = FSOUND_Stream_Open(oPath.c_str(), 0x151, 0, 0);
    FSOUND_Stream_SetEndCallback(oPlayer.m_pstStream, pfnEnd, &oPlayer);
    FSOUND_Stream_Play(-1, oPlayer.m_pstStream);
    s_fn_oRun(50);
    EXPECT_EQ(oPlayer.m_iEnds, 1);
    // The successor was opened inside the callback but not played, so the run above gives just one
    // end. It is a new stream without a callback, which is why the callback is set again before
    // playing.
    ASSERT_NE(oPlayer.m_pstStream, nullptr);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
    FSOUND_Stream_SetEndCallback(oPlayer.m_pstStream, pfnEnd, &oPlayer);
    FSOUND_Stream_Play(-1, oPlayer.m_pstStream);
    s_fn_oRun(50);
    EXPECT_EQ(oPlayer.m_iEnds, 2);
    // The second end opened a third stream. Closing it by hand brings the stream count to 0.
    FSOUND_Stream_Close(oPlayer.m_pstStream);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 0);
    EXPECT_EQ(FSOUND_Test_CountBusyChannels(), 0);
}

// The cues lie at 100 ms (frame 4410) and 500 ms (frame 22050), and the callback gets the cue's
// frame as its length argument. After 99 ms nothing may have fired, and after 101 ms only the
// first. The last run goes past the end of the file and must not repeat any.
TEST_F(FmodTest, SyncCallbackFiresAtTheFilesCueMarkers)
{
    std::string oPath = m_fn_oFile("cue.wav", C_iWav, 1, 44100, fn_oConstant(44100, 1, 10), {4410, 22050});
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oPath.c_str(), 0x151, 0, 0);
    ASSERT_NE(pstStream, nullptr);
    std::vector<i32x> oSeen;
    FSOUND_Stream_SetSyncCallback(pstStream, [](FSOUND_STREAM *, void *_p_vData, i32x _iLength, void *_p_vUser) -> signed char {
        EXPECT_NE(_p_vData, nullptr);
        static_cast<std::vector<i32x> *>(_p_vUser)->push_back(_iLength);
        return 1;
    }, &oSeen);
    FSOUND_Stream_Play(-1, pstStream);
    s_fn_oRun(99);
    EXPECT_TRUE(oSeen.empty());
    s_fn_oRun(2);
    EXPECT_EQ(oSeen, std::vector<i32x>({4410}));
    s_fn_oRun(2000);
    EXPECT_EQ(oSeen, std::vector<i32x>({4410, 22050}));
}

TEST_F(FmodTest, SamplesFromMemoryOggAndMp3)
{
    std::string oWav = fn_oRead(m_fn_oFile("m.wav", C_iWav, 2, 44100, fn_oConstant(1000, 2, 5)));
    // In memory mode the name argument points at the file's bytes. They contain zeros, so the size
    // has to be passed along.
    FSOUND_SAMPLE *pstSample = FSOUND_Sample_Load(-1, oWav.data(), 0x80151 | FSOUND_C_uiModeLoadMemory, 0, (i32x)oWav.size());
    ASSERT_NE(pstSample, nullptr);
    // The length counts frames, so 1000 stereo frames give 1000 and not 2000.
    EXPECT_EQ(FSOUND_Sample_GetLength(pstSample), 1000u);
    std::string oOgg = m_fn_oFile("v.ogg", C_iOgg, 1, 44100, fn_oSine(22050, 44100, 440.0, 8000.0));
    FSOUND_SAMPLE *pstOgg = FSOUND_Sample_Load(-1, oOgg.c_str(), 0x80131, 0, 0);
    ASSERT_NE(pstOgg, nullptr);
    EXPECT_EQ(FSOUND_Sample_GetLength(pstOgg), 22050u);
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oOgg.c_str(), 0x151, 0, 0);
    ASSERT_NE(pstStream, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(pstStream), 500);
    FSOUND_Stream_Play(-1, pstStream);
    // A sine passes through zero and Vorbis does not keep exact values, so some of the 22050
    // frames may be silent and only a lower limit is checked.
    EXPECT_GT(s_fn_iCountNonZeroFrames(s_fn_oRun(1000)), 20000);
    std::string oMp3Path = m_oFolder.m_fn_oPath("a.mp3");
    // MP3 comes last so that a skip still leaves the checks above done. The encoder pads the
    // sound, hence the wide tolerance on its length.
    if (!fn_bWrite(oMp3Path, C_iMp3, 1, 44100, fn_oSine(44100, 44100, 440.0, 8000.0)))
        GTEST_SKIP() << "this libsndfile cannot write MP3";
    FSOUND_SAMPLE *pstMp3 = FSOUND_Sample_Load(-1, oMp3Path.c_str(), 0x80131, 0, 0);
    ASSERT_NE(pstMp3, nullptr);
    EXPECT_NEAR((f64x)FSOUND_Sample_GetLength(pstMp3), 44100.0, 2000.0);
}

// Bytes that are not recognised as a sound file give the format error; a known kind of file that
// is cut, lies about its size or has impossible fields gives the bad file error. A sample is
// decoded whole and so has to fail in all these cases, while a stream may open and end early.
TEST_F(FmodTest, BadFilesFailWithUnknownFormatOrLoadErrorForSamplesAndStreams)
{
    // The valid files are the source of the cut ones: 30 bytes stop inside the WAV's fmt chunk,
    // and leaving off 50 bytes drops a quarter of its 200 data bytes.
    std::string oGood = fn_oRead(m_fn_oFile("g.wav", C_iWav, 1, 44100, fn_oConstant(100, 1, 5)));
    std::string oOgg = fn_oRead(m_fn_oFile("g.ogg", C_iOgg, 1, 44100, fn_oSine(4410, 44100, 440.0, 8000.0)));
    struct
    {
        const char *m_szWhat;
        std::string m_oBytes;
        i32x m_iError;
    } a_oCases[] = {
        {"text", "hello, world", FSOUND_C_iErrFileFormat},
        {"one byte", "R", FSOUND_C_iErrFileFormat},
        {"a riff that is no wave", "RIFF\x10\0\0\0AVI LIST", FSOUND_C_iErrFileFormat},
        {"header cut", oGood.substr(0, 30), FSOUND_C_iErrFileBad},
        {"data cut", oGood.substr(0, oGood.size() - 50), FSOUND_C_iErrFileBad},
        {"data size lying", fn_oWavHeader(1, 44100, 0x7FFFFFF0, 64), FSOUND_C_iErrFileBad},
        {"2^40 frames", fn_oRf64Lying(1ULL << 40), FSOUND_C_iErrFileBad},
        {"0 channels", fn_oWavHeader(0, 44100, 64, 64), FSOUND_C_iErrFileBad},
        {"9 channels", fn_oWavHeader(9, 44100, 72, 72), FSOUND_C_iErrFileBad},
        {"rate 0", fn_oWavHeader(1, 0, 64, 64), FSOUND_C_iErrFileBad},
        {"no frames", fn_oWavHeader(1, 44100, 0, 0), FSOUND_C_iErrFileBad},
        {"ogg cut", oOgg.substr(0, 60), FSOUND_C_iErrFileBad},
        {"mp3 noise", std::string("\xFF\xFB\x90\x00", 4) + std::string(40, '\x55'), FSOUND_C_iErrFileBad},
    };
    for (auto &roCase : a_oCases)
    {
        ui32x uiMode = 0x80131 | FSOUND_C_uiModeLoadMemory;
        EXPECT_EQ(FSOUND_Sample_Load(-1, roCase.m_oBytes.data(), uiMode, 0, (i32x)roCase.m_oBytes.size()), nullptr) << roCase.m_szWhat;
        EXPECT_EQ(FSOUND_GetError(), roCase.m_iError) << roCase.m_szWhat;
        FSOUND_STREAM *pstStream = FSOUND_Stream_Open(roCase.m_oBytes.data(), uiMode, 0, (i32x)roCase.m_oBytes.size());
        if (pstStream) // a stream may open on a damaged tail and just end early
        {
            FSOUND_Stream_Play(-1, pstStream);
            // Plays the damaged stream past its start, so that decoding errors in the middle of
            // mixing are exercised as well.
            s_fn_oRun(100);
            FSOUND_Stream_Close(pstStream);
        }
        else
            EXPECT_TRUE(FSOUND_GetError() == FSOUND_C_iErrFileFormat || FSOUND_GetError() == FSOUND_C_iErrFileBad) << roCase.m_szWhat;
    }
    EXPECT_EQ(FSOUND_Sample_Load(-1, m_oFolder.m_fn_oPath("missing.wav").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrFileNotFound);
    // A size of 0 in memory mode is a wrong parameter, not a bad file, so it has its own error.
    EXPECT_EQ(FSOUND_Sample_Load(-1, "x", FSOUND_C_uiModeLoadMemory, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrInvalidParam);
    // None of the failed loads may leave a sample behind.
    EXPECT_EQ(FSOUND_Test_CountSamples(), 0);
}

TEST_F(FmodTest, SetUpCallsAndHooks)
{
    FSOUND_Close();
    EXPECT_FALSE(FSOUND_Update());
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrUninitialized);
    // The hook makes FSOUND_Init fail with the given error until it is set back to 0. A failed
    // call must leave the output closed, or the later FSOUND_Init would be refused as busy.
    FSOUND_Test_FailInit(FSOUND_C_iErrInit);
    EXPECT_FALSE(FSOUND_Init(44100, 64, 0));
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrInit);
    FSOUND_Test_FailInit(0);
    // ASIO is refused until the hook allows it, which lets both answers be tested on any machine.
    EXPECT_FALSE(FSOUND_SetOutput(FSOUND_C_iOutputAsio));
    FSOUND_Test_AllowAsio(true);
    EXPECT_TRUE(FSOUND_SetOutput(FSOUND_C_iOutputAsio));
    ASSERT_TRUE(FSOUND_Init(44100, 64, 0));
    EXPECT_EQ(FSOUND_GetOutput(), FSOUND_C_iOutputAsio);
    EXPECT_FALSE(FSOUND_Init(44100, 64, 0));
    EXPECT_EQ(FSOUND_GetError(), FSOUND_C_iErrBusy);
    // The start values would add up to -3, so a sum of 0 shows that the call wrote to them.
    i32x i2D = -1, i3D = -1, iTotal = -1;
    FSOUND_GetNumHWChannels(&i2D, &i3D, &iTotal);
    EXPECT_EQ(i2D + i3D + iTotal, 0);
    EXPECT_EQ(FSOUND_GetNumDrivers(), 1);
    EXPECT_NE(FSOUND_GetDriverName(0), nullptr);
    const i32x a_iList[] = {1, 2};
    EXPECT_FALSE(FSOUND_Stream_SetSubStreamSentence(nullptr, a_iList, 2));
}

// SDL's "disk" driver writes what the output mixes into a file; nothing here needs a sound card.
TEST(FmodSdlOutput, DiskDriverFileHoldsTheMixedSound)
{
    Test_CTempFolder oFolder;
    std::string oOut = oFolder.m_fn_oPath("out.raw");
    // SDL reads these variables when its audio starts, so they are set before FSOUND_Init. The
    // delay of 0 lets the driver write without waiting between buffers.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", oOut.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    FSOUND_Test_Reset();
    std::string oWav = oFolder.m_fn_oPath("s.wav");
    ASSERT_TRUE(fn_bWrite(oWav, C_iWav, 1, 44100, fn_oConstant(2000, 1, 1234)));
    ASSERT_TRUE(FSOUND_SetOutput(FSOUND_C_iOutputAuto));
    ASSERT_TRUE(FSOUND_Init(44100, 8, 0));
    // The automatic choice opens the SDL2 output, which reports itself under the ALSA number.
    ASSERT_EQ(FSOUND_GetOutput(), FSOUND_C_iOutputAlsa);
    FSOUND_SAMPLE *pstSample = FSOUND_Sample_Load(-1, oWav.c_str(), 0x80131, 0, 0);
    ASSERT_NE(pstSample, nullptr);
    i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
    // The output thread runs as fast as it can: wait for it to finish the sound.
    for (i32x i = 0; i < 10000000 && FSOUND_IsPlaying(iChannel); ++i)
        std::this_thread::yield();
    EXPECT_FALSE(FSOUND_IsPlaying(iChannel));
    // A stream ends on the output's thread; its end callback runs in FSOUND_Update, on this one.
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oWav.c_str(), 0x151, 0, 0);
    struct SSeen
    {
        i32x m_iCalls = 0;
        std::thread::id m_oThread;
    } oSeen;
    FSOUND_Stream_SetEndCallback(pstStream, [](FSOUND_STREAM *, void *, i32x, void *_p_vUser) -> signed char {
        static_cast<SSeen *>(_p_vUser)->m_iCalls++;
        static_cast<SSeen *>(_p_vUser)->m_oThread = std::this_thread::get_id();
        return 1;
    }, &oSeen);
    // Here the output thread mixes on its own, so the stream starts paused; otherwise some frames
    // could reach the file before the volume is 0.
    i32x iStreamChannel = FSOUND_Stream_PlayEx(-1, pstStream, nullptr, true);
    FSOUND_SetVolume(iStreamChannel, 0); // keeps the file's content to the sample above
    FSOUND_SetPaused(iStreamChannel, false);
    for (i32x i = 0; i < 10000000 && FSOUND_IsPlaying(iStreamChannel); ++i)
        std::this_thread::yield();
    // The channel is already free, yet the callback has not run: the end is only noted until
    // FSOUND_Update is called.
    EXPECT_EQ(oSeen.m_iCalls, 0);
    FSOUND_Update();
    EXPECT_EQ(oSeen.m_iCalls, 1);
    EXPECT_EQ(oSeen.m_oThread, std::this_thread::get_id());
    // Closing the device ends the writing, so the file is complete before it is read.
    FSOUND_Close();
    // The environment belongs to the whole process, so the variables are removed before other
    // tests run.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::string oRaw = fn_oRead(oOut);
    // 2000 frames of two 16-bit values take 8000 bytes; silence before and after the sound comes
    // on top.
    ASSERT_GE(oRaw.size(), 8000u);
    const i16x *p_iFrames = reinterpret_cast<const i16x *>(oRaw.data());
    size_t uiFrames = oRaw.size() / 4, uiFirst = 0, uiSound = 0, uiOther = 0;
    // The device starts before the sample is played, so a varying amount of silence comes first.
    while (uiFirst < uiFrames && p_iFrames[2 * uiFirst] == 0)
        ++uiFirst;
    for (size_t i = uiFirst; i < uiFrames; ++i)
    {
        bool bSound = p_iFrames[2 * i] == 1234 && p_iFrames[2 * i + 1] == 1234;
        // Counts a frame only while it directly continues the sound from uiFirst. After a gap at
        // frame 500, uiSound would stay at 500 and the other 1500 would land in uiOther, so 2000
        // and 0 together mean one unbroken sound and nothing else.
        if (bSound && i - uiFirst == uiSound)
            ++uiSound;
        else if (p_iFrames[2 * i] != 0 || p_iFrames[2 * i + 1] != 0)
            ++uiOther;
    }
    EXPECT_EQ(uiSound, 2000u);
    EXPECT_EQ(uiOther, 0u);
    FSOUND_Test_Reset();
}
