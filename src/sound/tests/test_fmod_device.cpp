// The FMOD device on the stand-in's NoSound output with a stepped clock: initialisation,
// volumes and fades, play handles, samples and streams, and the mended slots.
#include "sound/tests/SoundTestSupport.h"
#include "basic/Assert.h"
#include <cmath>

namespace
{
// Runs the device against a library whose clock moves only when a test steps it, and compares what
// the device reports with the library's own channels, volumes and counts. A step takes
// milliseconds for the library and, separately, elapsed seconds for the device's fades, so one can
// advance without the other. Sounds are loaded under their file name, playing one gives a handle,
// and the handle leads to a channel whose volume runs from 0 to 255. For the music player tests a
// derived device makes fake players that write their calls into a shared log, which has to outlive
// them.
struct SPlayerLog
{
    std::vector<std::string> m_oCalls;
    // Goes up in the player's constructor and down in its destructor, so 0 at the end means that
    // every fake player was destroyed.
    i32x m_iLive = 0;
};

// A player without sound. It notes load, stop and destruction in the log, which lets a test check
// the order in which the device calls them.
class CTestPlayer : public Sound_CFilePlayer
{
public:
    CTestPlayer(Sound_CMultiAPI *_poOwner, SPlayerLog &_roLog, f32x _fVolume)
        : Sound_CFilePlayer(_poOwner), m_roLog(_roLog), m_fVolume(_fVolume)
    {
        ++m_roLog.m_iLive;
    }
    ~CTestPlayer() override
    {
        --m_roLog.m_iLive;
        m_roLog.m_oCalls.push_back("destroy");
    }
    void m_fn_vStop() override { m_roLog.m_oCalls.push_back("stop"); }
    void m_fn_vPause() override {}
    void m_fn_vResume() override {}
    bool m_fn_bPlay() override { return true; }
    // Stores the value unclamped, so a test reads back exactly what the device handed down.
    void m_fn_vSetVolume(f32x _fVolume) override { m_fVolume = _fVolume; }
    f32x m_fn_fGetVolume() override { return m_fVolume; }
    // Reports success for every folder without touching the disk. The folder is appended to a
    // std::string, so it must not be null.
    i32x m_fn_iLoad(const char *_szFolder) override
    {
        m_roLog.m_oCalls.push_back(std::string("load ") + _szFolder);
        return 1;
    }
    SPlayerLog &m_roLog;
    f32x m_fVolume;
};

// Replaces just the step that makes a player, so the device's own code for creating, swapping and
// destroying players runs unchanged with the fake.
class CDeviceWithPlayers : public Sound_CFModDevice
{
public:
    explicit CDeviceWithPlayers(SPlayerLog &_roLog) : Sound_CFModDevice(1), m_oLog(_roLog) {}
    SPlayerLog &m_oLog; // outlives the device, whose destructor destroys the current player

protected:
    // The player is allocated in the device's memory block and begins with the volume the device
    // passes in, which the test later reads back as 0.75.
    Sound_CFilePlayer *m_fn_poMakeMusicPlayer(f32x _fVolume) override { return new (m_poMemoryBlock) CTestPlayer(this, m_oLog, _fVolume); }
};
} // namespace

TEST_F(SoundTest, InitLogsOutputMixerAndDriverOrTheAsioLines)
{
    // Driver 666 asks for ASIO. If the library allows it, the mixer and driver lines are absent;
    // if not, the device logs the failure and goes on with the automatic output, so initialisation
    // succeeds in all three cases.
    struct
    {
        i32x m_iDriver;
        bool m_bAsio;
        std::vector<const char *> m_oLogged, m_oNotLogged;
    } a_oCases[] = {
        {0, false,
         {"Begin block: Init FMOD sound device", "FMOD selected mixer  : All platforms - Autodetect the fastest quality mixer based on your cpu.",
          "FMOD selected output : NoSound driver. The sound generation is driven by FSOUND_Update", "FMOD selected driver : Default sound output",
          "FMOD initialization... OK", "End block: Init FMOD sound device"},
         {"ASIO"}},
        {666, true,
         {"FMOD is trying ASIO...", "FMOD selected output : ASIO", "FMOD initialization... OK"},
         {"FMOD selected mixer", "FMOD selected driver", "FAILED"}},
        {666, false, {"FMOD is trying ASIO... FAILED !", "FMOD selected mixer", "FMOD selected driver : Default sound output"}, {}},
    };
    for (auto &roCase : a_oCases)
    {
        // Each case resets the library first and then sets output and ASIO, before the device
        // exists. The device of the previous round is already gone, as it is local to the loop
        // body.
        FSOUND_Test_Reset();
        FSOUND_Test_SetAutoOutput(FSOUND_C_iOutputNoSound);
        FSOUND_Test_AllowAsio(roCase.m_bAsio);
        std::string oBefore = m_fn_oLog();
        Sound_CFModDevice oDevice(1);
        EXPECT_TRUE(oDevice.m_fn_bInit(roCase.m_iDriver, 64, 255, 44100, 0));
        EXPECT_EQ(oDevice.m_bInitialised, 1);
        EXPECT_EQ(FSOUND_GetOutput(), roCase.m_bAsio ? FSOUND_C_iOutputAsio : FSOUND_C_iOutputNoSound);
        // The log keeps growing across the cases, so only the text added since oBefore is
        // searched. Otherwise a line from an earlier case could satisfy this one.
        std::string oLog = m_fn_oLog().substr(oBefore.size());
        for (const char *szLine : roCase.m_oLogged)
            EXPECT_NE(oLog.find(szLine), std::string::npos) << roCase.m_iDriver << ": " << szLine;
        for (const char *szLine : roCase.m_oNotLogged)
            EXPECT_EQ(oLog.find(szLine), std::string::npos) << roCase.m_iDriver << ": " << szLine;
    }
}

TEST_F(SoundTest, DriversAreEnumeratedAndCheckedBeforeInit)
{
    Sound_CFModDevice oDevice(1);
    EXPECT_EQ(oDevice.m_fn_iEnumerateDrivers(), 1);
    ASSERT_NE(oDevice.m_fn_poGetDriver(0), nullptr);
    EXPECT_STREQ(oDevice.m_fn_poGetDriver(0)->m_a128_cShortName, "Default sound output");
    EXPECT_EQ(oDevice.m_fn_poGetDriver(0)->m_iIndex, 0);
    // There is one driver, so 1 is just past the end and -1 below the start. Both give null, and
    // the test asks that reports were made, not how many.
    ui32x uiReports = fn_uiAssertGetReportCount();
    EXPECT_EQ(oDevice.m_fn_poGetDriver(1), nullptr);
    EXPECT_EQ(oDevice.m_fn_poGetDriver(-1), nullptr);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    // Only the factors work before initialisation (slot 14 stores its value too).
    oDevice.m_fn_vSetMusicVolume(0.25f);
    oDevice.m_fn_vSetTalkVolume(0.5f);
    EXPECT_EQ(oDevice.m_fn_fGetMusicVolume(), 0.25f);
    EXPECT_EQ(oDevice.m_fn_fGetTalkVolume(), 0.5f);
    EXPECT_EQ(oDevice.m_fn_fGetEffectsVolume(), 1.0f);
    // Unlike the factors above, the master volume needs the running library: setting it here does
    // not stick and reading gives 0.
    oDevice.m_fn_vSetMasterVolume(0.5f);
    EXPECT_EQ(oDevice.m_fn_fGetMasterVolume(), 0.0f);
    EXPECT_FALSE(oDevice.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80131, true));
}

TEST_F(SoundTest, FadeAdvancesByElapsedSeconds)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    // 441000 frames are ten seconds at 44.1 kHz, so the sound cannot end during the 2.2 seconds
    // this test steps through.
    m_fn_oWrite("a.wav", 441000);
    ASSERT_TRUE(ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true));
    // Fading to 1.0 in 2 seconds gives a rate of 0.5 per second, starting from silence.
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 2.0f, nullptr);
    ASSERT_EQ(iHandle, 1);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), 0);
    // 50 steps of 0.02 make one second, so the fade stands at 0.5 and the channel at 127, cut from
    // 127.5.
    for (i32x i = 0; i < 50; ++i)
        s_fn_vStep(20, ro, 0.02f);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), 127);
    ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
    // Ten steps more than the remaining second needs, so rounding in the sum cannot leave the fade
    // just short of its target. On arrival the fade is removed from the list.
    for (i32x i = 0; i < 60; ++i)
        s_fn_vStep(20, ro, 0.02f);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), 255);
    EXPECT_TRUE(ro.m_fn_roGetFades().empty());
}

TEST_F(SoundTest, FadeReachingItsTargetInOneUpdateSetsTheVolumeAndStopsAtZero)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 441000);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    ro.m_fn_vSetEffectsVolume(0.5f);
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 0.6f, 0.1f, nullptr);
    // One second is ten times the fade, so the update overshoots and must settle on the target:
    // 0.5 * 0.6 * 255 = 76.5, cut to 76.
    s_fn_vStep(10, ro, 1.0f);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), (i32x)(0.5f * 0.6f * 255.0f));
    EXPECT_TRUE(ro.m_fn_roGetFades().empty());
    // The channel is noted now because the handle no longer leads to it once the play entry is
    // gone.
    i32x iChannel = m_fn_iChannel(iHandle);
    ro.m_fn_vStopSound(iHandle, 0.1f);
    ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
    // During a fade to zero the sound still counts as playing; the channel stops when the fade
    // gets there.
    EXPECT_TRUE(ro.m_fn_bIsPlaying(iHandle));
    s_fn_vStep(10, ro, 1.0f);
    EXPECT_FALSE(FSOUND_IsPlaying(iChannel));
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iHandle));
    EXPECT_TRUE(ro.m_fn_roGetFades().empty());
    EXPECT_TRUE(ro.m_fn_roGetPlays().empty());
}

TEST_F(SoundTest, ZeroOrNegativeElapsedOnlyUpdatesTheLibrary)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 441000);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 1.0f, nullptr);
    // Throws away what has been mixed so far, so the next take holds the output of one step alone.
    FSOUND_Test_TakeMixed();
    for (f32x fElapsed : {0.0f, -0.5f})
    {
        s_fn_vStep(100, ro, fElapsed);
        // 100 ms at 44.1 kHz are 4410 frames of two values each, so the library's clock moves even
        // though the fade does not.
        EXPECT_EQ(FSOUND_Test_TakeMixed().size(), 2u * 4410u);
        ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
        // A negative time must not run the fade backwards, and zero must not finish it: it stays
        // in the list at its start.
        EXPECT_EQ(ro.m_fn_roGetFades()[0].m_fCurrent, 0.0f);
        EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), 0);
    }
}

TEST_F(SoundTest, MusicVolumeReplacesThePlayingMusicStreamsVolume)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("m.ogg", 44100, 8000, fmodtest::C_iOgg);
    m_fn_oWrite("t.wav", 44100);
    // The number before the last argument is the sound's kind, the same number m_fn_bIsKindPlaying
    // takes: 1 for the music stream, 2 for talk.
    ASSERT_TRUE(ro.m_fn_bOpenMusicStream("m.ogg", m_fn_oSounds(), 0x151, 1, true));
    ASSERT_TRUE(ro.m_fn_bOpenStream("t.wav", m_fn_oSounds(), 0x151, 2, true));
    i32x iMusic = ro.m_fn_iPlayStream("m.ogg", 0.5f, 0.0f, nullptr);
    i32x iTalk = ro.m_fn_iPlayStream("t.wav", 0.5f, 0.0f, nullptr);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iMusic)), 127);
    // The new value replaces the stream's 0.5 instead of scaling it: 0.8 * 255 = 204, where a
    // product would give 102. The talk stream keeps its 127.
    ro.m_fn_vSetMusicVolume(0.8f);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iMusic)), 204);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iTalk)), 127);
    EXPECT_TRUE(ro.m_fn_bIsKindPlaying(1));
    EXPECT_TRUE(ro.m_fn_bIsKindPlaying(2));
    EXPECT_FALSE(ro.m_fn_bIsKindPlaying(0));
    // Slot 20: effects on every channel first, then each stream by its kind.
    ro.m_fn_vApplyVolumes(0.2f, 0.4f, 0.6f);
    // 0.4 gives 102 and 0.6 gives 153. If the pass over the streams were missing, both would stay
    // at the effects volume, 51.
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iMusic)), (i32x)(0.4f * 255.0f));
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iTalk)), (i32x)(0.6f * 255.0f));
}

TEST_F(SoundTest, VolumesOutsideZeroToOneAreClamped)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 44100);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    // NaN has a row of its own because every ordered comparison with it is false, so it can slip
    // through a plain clamp, and converting it to an integer is undefined. It has to end as 0.
    struct
    {
        f32x m_fVolume;
        i32x m_iExpected;
    } a_oCases[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}, {1e30f, 255}, {-1e30f, 0}};
    for (auto &roCase : a_oCases)
    {
        ro.m_fn_vSetSoundVolume(iHandle, roCase.m_fVolume);
        EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), roCase.m_iExpected) << roCase.m_fVolume;
    }
    ro.m_fn_vSetMasterVolume(std::nanf(""));
    EXPECT_EQ(ro.m_fn_fGetMasterVolume(), 0.0f);
}

TEST_F(SoundTest, OneNameFromTwoFoldersIsOneRecordWithTwoReferences)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 100);
    ASSERT_TRUE(ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80131, true));
    // The folder does not exist, yet loading succeeds: the record is found by file name, so the
    // call adds a reference and opens nothing.
    ASSERT_TRUE(ro.m_fn_bLoadSample("a.wav", m_oFolder.m_fn_oPath("nowhere"), 0x80131, true));
    ASSERT_EQ(ro.m_fn_roGetSounds().size(), 1u);
    EXPECT_EQ(ro.m_fn_roGetSounds().at("a.wav").m_iNumRef, 2);
    EXPECT_EQ(FSOUND_Test_CountSamples(), 1);
    // The first release drops the count from 2 to 1 and keeps the sample; the second frees it and
    // removes the record.
    ro.m_fn_vReleaseSample("a.wav");
    EXPECT_EQ(FSOUND_Test_CountSamples(), 1);
    ro.m_fn_vReleaseSample("a.wav");
    EXPECT_EQ(FSOUND_Test_CountSamples(), 0);
    EXPECT_TRUE(ro.m_fn_roGetSounds().empty());
    EXPECT_EQ(m_fn_oLog().find("could not"), std::string::npos);
}

TEST_F(SoundTest, TwoPlaysGiveConsecutiveHandlesOnTwoChannels)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 44100);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80131, true);
    i32x iLength = 0;
    // The length of a sample is given in sample frames, and the pointer may be null when the
    // caller does not want it.
    i32x iFirst = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, &iLength);
    i32x iSecond = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    EXPECT_EQ(iLength, 44100);
    EXPECT_EQ(iSecond, iFirst + 1);
    EXPECT_NE(m_fn_iChannel(iFirst), m_fn_iChannel(iSecond));
    ro.m_fn_vStopSound(iFirst, 0.0f);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iFirst));
    EXPECT_TRUE(ro.m_fn_bIsPlaying(iSecond));
    // A failed play does not advance the counter; the next good one continues from it.
    EXPECT_EQ(ro.m_fn_iPlaySample("missing.wav", 1.0f, 0.0f, &iLength), 0);
    // A failed play also overwrites the length, which still held 44100 from the first call.
    EXPECT_EQ(iLength, 0);
    EXPECT_EQ(ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr), iSecond + 1);
    // A sound that ended leaves the play table on the next question.
    s_fn_vStep(2000, ro, 0.0f);
    // The first sound left the table when it was asked about above, so two entries remain although
    // both sounds have ended. Asking about iSecond removes that entry and leaves the other.
    EXPECT_EQ(ro.m_fn_roGetPlays().size(), 2u);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iSecond));
    EXPECT_EQ(ro.m_fn_roGetPlays().size(), 1u);
}

TEST_F(SoundTest, StopWithFadeBuildsAFadeFromTheChannelVolume)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 441000);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    // Sets the channel behind the device's back to 51, which is 0.2 * 255, so the test can tell a
    // fade that starts at the channel's volume from one that starts at the 1.0 given to play.
    FSOUND_SetVolume(m_fn_iChannel(iHandle), 51);
    ro.m_fn_vStopSound(iHandle, 2.0f);
    ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
    const Sound_stFade &roFade = ro.m_fn_roGetFades()[0];
    EXPECT_EQ(roFade.m_iPlayHandle, iHandle);
    // An empty stream name marks a fade that belongs to a play handle; fades of streams carry the
    // name instead.
    EXPECT_TRUE(roFade.m_oStreamName.empty());
    EXPECT_FLOAT_EQ(roFade.m_fCurrent, 0.2f);
    // The rate is the distance over the time: (0 - 0.2) / 2 = -0.1 per second.
    EXPECT_FLOAT_EQ(roFade.m_fRate, -0.1f);
    EXPECT_EQ(roFade.m_fTarget, 0.0f);
    // A negative fade stops at once and leaves the entry for slot 81 to remove.
    i32x iOther = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    i32x iChannel = m_fn_iChannel(iOther);
    ro.m_fn_vStopSound(iOther, -1.0f);
    EXPECT_FALSE(FSOUND_IsPlaying(iChannel));
    // The channel is silent but the handle still leads to it. The question on the next line drops
    // the entry, and after that the lookup gives -1.
    EXPECT_EQ(m_fn_iChannel(iOther), iChannel);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iOther));
    EXPECT_EQ(m_fn_iChannel(iOther), -1);
}

TEST_F(SoundTest, StoppingAFadingInSoundOnlyChangesItsSpeed)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 441000);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 1.0f, nullptr);
    // Half of the one-second fade has passed, so the fade is at 0.5 and the channel at 127.
    s_fn_vStep(10, ro, 0.5f);
    ro.m_fn_vStopSound(iHandle, 0.25f); // the channel's volume (127) over 0.25
    ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
    // The running fade is changed in place and no second one is added. The rate comes from the
    // channel's rounded volume: 127 / 255 over 0.25 is about -1.99 per second, while the current
    // value and target stay as they were.
    EXPECT_FLOAT_EQ(ro.m_fn_roGetFades()[0].m_fRate, -(127.0f / 255.0f) / 0.25f);
    EXPECT_FLOAT_EQ(ro.m_fn_roGetFades()[0].m_fCurrent, 0.5f);
    EXPECT_EQ(ro.m_fn_roGetFades()[0].m_fTarget, 1.0f);
    s_fn_vStep(10, ro, 0.3f);
    EXPECT_EQ(FSOUND_GetVolume(m_fn_iChannel(iHandle)), 255);
    EXPECT_TRUE(ro.m_fn_roGetFades().empty());
    EXPECT_TRUE(ro.m_fn_bIsPlaying(iHandle));
}

TEST_F(SoundTest, StreamEndingStoppingAndPlayingAgain)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("s.wav", 44100);
    ASSERT_TRUE(ro.m_fn_bOpenStream("s.wav", m_fn_oSounds(), 0x80151, 2, true));
    // Streams measure their length in milliseconds: 44100 frames are 1000, where the same file
    // loaded as a sample would report 44100.
    EXPECT_EQ(ro.m_fn_iGetStreamLengthMs("s.wav"), 1000);
    i32x iLength = 0;
    i32x iHandle = ro.m_fn_iPlayStream("s.wav", 1.0f, 0.0f, &iLength);
    EXPECT_EQ(iLength, 1000);
    EXPECT_EQ(ro.m_fn_roGetSounds().at("s.wav").m_iPlayHandle, iHandle);
    // The steps add up to 500, 600, 630, 930 and 1030 ms of a 1000 ms stream. Ending is still
    // false with 400 ms left, true with 370 left, and false again once the stream has stopped.
    struct
    {
        ui32x m_uiMs;
        bool m_bPlaying, m_bEnding;
    } a_oSteps[] = {{500, true, false}, {100, true, false}, {30, true, true}, {300, true, true}, {100, false, false}};
    for (auto &roStep : a_oSteps)
    {
        s_fn_vStep(roStep.m_uiMs, ro, roStep.m_uiMs / 1000.0f);
        EXPECT_EQ(ro.m_fn_bIsStreamPlaying("s.wav"), roStep.m_bPlaying) << FSOUND_Test_CountBusyChannels();
        EXPECT_EQ(ro.m_fn_bIsStreamEnding("s.wav"), roStep.m_bEnding);
    }
    // A stream that ran out can be played again without opening it anew, and gets the next handle.
    i32x iAgain = ro.m_fn_iPlayStream("s.wav", 1.0f, 0.0f, nullptr);
    EXPECT_EQ(iAgain, iHandle + 1);
    EXPECT_TRUE(ro.m_fn_bIsStreamPlaying("s.wav"));
    ro.m_fn_vStopStream("s.wav", 0.0f);
    EXPECT_FALSE(ro.m_fn_bIsStreamPlaying("s.wav"));
    // 0 in the record means that no play belongs to this stream; the first handle given out is 1,
    // so the two cannot be confused.
    EXPECT_EQ(ro.m_fn_roGetSounds().at("s.wav").m_iPlayHandle, 0);
    EXPECT_EQ(ro.m_fn_iPlayStream("s.wav", 1.0f, 0.0f, nullptr), iAgain + 1);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
    // Stopping with a fade keeps the stream open and stops it when the fade reaches 0.
    ro.m_fn_vStopStreamOf("s.wav", 42, 0.5f);
    ASSERT_EQ(ro.m_fn_roGetFades().size(), 1u);
    EXPECT_EQ(ro.m_fn_roGetFades()[0].m_oStreamName, "s.wav");
    // The elapsed time equals the fade time, so this one update reaches zero and stops the stream.
    // It remains open until it is closed by name.
    s_fn_vStep(10, ro, 0.5f);
    EXPECT_FALSE(ro.m_fn_bIsStreamPlaying("s.wav"));
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
    ro.m_fn_vCloseStream("s.wav");
    EXPECT_EQ(FSOUND_Test_CountStreams(), 0);
}

TEST_F(SoundTest, PlaySample3DPausePositionAndStopAll)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("e.wav", 44100);
    // The folders are tried in order: "x" does not exist, so the file comes from the second.
    ASSERT_TRUE(ro.m_fn_bLoadSampleFromFoldersLog("e.wav", {m_oFolder.m_fn_oPath("x"), m_fn_oSounds()}, 0x41111, true));
    ASSERT_TRUE(ro.m_fn_bSetSampleMinMaxDistance("e.wav", 1.0f, 10.0f));
    // With the listener facing along x and z pointing up, the negative y side is on the right.
    const f32x a3_fZero[3] = {0, 0, 0}, a3_fRight[3] = {0, -5, 0};
    ro.m_fn_vSetListener(a3_fZero, a3_fZero, 1, 0, 0, 0, 0, 1);
    i32x iHandle = ro.m_fn_iPlaySample3DNoLength("e.wav", a3_fRight, a3_fZero);
    ASSERT_GT(iHandle, 0);
    FSOUND_Test_TakeMixed();
    s_fn_vStep(10, ro, 0.01f);
    std::vector<i16x> oMixed = FSOUND_Test_TakeMixed();
    // The output is interleaved, left then right, so index 0 and 1 are the two sides of the first
    // frame.
    EXPECT_GT(oMixed[1], oMixed[0]); // on the listener's right
    ro.m_fn_vPauseSound(iHandle, 1);
    EXPECT_TRUE(FSOUND_GetPaused(m_fn_iChannel(iHandle)));
    // Releasing the pause for all sounds also releases the one set on this handle alone.
    ro.m_fn_vPauseAll(0);
    EXPECT_FALSE(FSOUND_GetPaused(m_fn_iChannel(iHandle)));
    ro.m_fn_vPauseOutput(1);
    // Pausing the output is checked on the library's system channel, which stands for the whole
    // mix rather than for one sound.
    EXPECT_TRUE(FSOUND_GetPaused(FSOUND_C_iSystemChannel));
    ro.m_fn_vPauseOutput(0);
    // Leaves 100 of the 44100 frames, a little over 2 ms, so the 100 ms step is sure to run past
    // the end.
    ro.m_fn_vSetSoundPosition(iHandle, 44000);
    s_fn_vStep(100, ro, 0.1f);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iHandle));
    i32x iA = ro.m_fn_iPlaySample("e.wav", 1.0f, 0.0f, nullptr), iB = ro.m_fn_iPlaySample("e.wav", 1.0f, 0.0f, nullptr);
    ro.m_fn_vStopAllSounds(0.0f);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iA));
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iB));
    EXPECT_EQ(FSOUND_Test_CountBusyChannels(), 0);
    EXPECT_EQ(m_fn_oLog().find("could not load sound file"), std::string::npos); // only the last folder may log
}

TEST_F(SoundTest, FrequencyOfAllSoundsChangesEveryPlayingSound)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 4410);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80131, true);
    ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    // At half the file's rate the 4410 frames take twice as long, 0.2 seconds or 8820 output
    // frames.
    ro.m_fn_vSetFrequencyOfAll(22050);
    FSOUND_Test_TakeMixed();
    s_fn_vStep(1000, ro, 1.0f);
    std::vector<i16x> oMixed = FSOUND_Test_TakeMixed();
    i32x iFrames = 0;
    // Steps by two to look at the left side alone. The two sounds overlap, so a frame in which
    // both are heard is counted once and the total is 8820, not 17640.
    for (size_t i = 0; i < oMixed.size(); i += 2)
        iFrames += oMixed[i] != 0;
    EXPECT_EQ(iFrames, 8820);
    // Slots 93 and 94 reach samples through their handles too.
    i32x iHandle = ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr);
    // 0 is the kind. At a quarter of the file's rate the 4410 frames stretch to 17640, still well
    // inside the 1000 ms step.
    ro.m_fn_vSetFrequencyOfKind(0, 11025);
    FSOUND_Test_TakeMixed();
    s_fn_vStep(1000, ro, 1.0f);
    oMixed = FSOUND_Test_TakeMixed();
    iFrames = 0;
    for (size_t i = 0; i < oMixed.size(); i += 2)
        iFrames += oMixed[i] != 0;
    EXPECT_EQ(iFrames, 17640);
    EXPECT_FALSE(ro.m_fn_bIsPlaying(iHandle));
}

TEST_F(SoundTest, ReleasingARecordOfTheOtherKindReleasesWhatItHolds)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("s.wav", 4410);
    // The first two rows release a stream as a sample and a sample as a stream. The last two use
    // the method that takes either kind. The member pointer lets one loop run all of them.
    struct
    {
        bool m_bStream;
        void (Sound_CFModDevice::*m_pfnRelease)(const std::string &);
    } a_oCases[] = {{true, &Sound_CFModDevice::m_fn_vReleaseSample}, {false, &Sound_CFModDevice::m_fn_vCloseStream},
                    {true, &Sound_CFModDevice::m_fn_vReleaseSound}, {false, &Sound_CFModDevice::m_fn_vReleaseSound}};
    for (auto &roCase : a_oCases)
    {
        if (roCase.m_bStream)
        {
            ASSERT_TRUE(ro.m_fn_bOpenStream("s.wav", m_fn_oSounds(), 0x151, 0, true));
            // The stream is left playing so that the release must also free a busy channel, which
            // the sum at the end of the loop would reveal.
            ro.m_fn_iPlayStream("s.wav", 1.0f, 0.0f, nullptr);
        }
        else
            ASSERT_TRUE(ro.m_fn_bLoadSample("s.wav", m_fn_oSounds(), 0x80131, true));
        ui32x uiReports = fn_uiAssertGetReportCount();
        (ro.*roCase.m_pfnRelease)("s.wav");
        // A release through the wrong kind reports an assert but still frees the record; the
        // general release makes no report.
        EXPECT_EQ(fn_uiAssertGetReportCount() > uiReports, roCase.m_pfnRelease != &Sound_CFModDevice::m_fn_vReleaseSound);
        EXPECT_TRUE(ro.m_fn_roGetSounds().empty());
        EXPECT_EQ(FSOUND_Test_CountStreams() + FSOUND_Test_CountSamples() + FSOUND_Test_CountBusyChannels(), 0);
    }
}

TEST_F(SoundTest, NewMusicPlayerStopsAndDestroysThePreviousOne)
{
    SPlayerLog oLog;
    // Held by pointer so the device can be destroyed inside the test while the log is still alive
    // to be read.
    auto poDevice = std::make_unique<CDeviceWithPlayers>(oLog);
    CDeviceWithPlayers &ro = *poDevice;
    // Without initialisation no player is made at all, which is why the log checked below begins
    // with "load first".
    EXPECT_EQ(ro.m_fn_iCreateMusicPlayer("music"), 0); // not initialised
    ASSERT_TRUE(ro.m_fn_bInit(0, 64, 255, 44100, 0));
    ro.m_fn_vSetEffectsVolume(0.75f);
    EXPECT_EQ(ro.m_fn_iCreateMusicPlayer("first"), 1);
    EXPECT_EQ(ro.m_fn_fGetMusicPlayerVolume(), 0.75f);
    EXPECT_EQ(ro.m_fn_iCreateMusicPlayer("second"), 1);
    // The old player is stopped and destroyed before the new one loads, so two players of the
    // device never overlap here.
    EXPECT_EQ(ro.m_oLog.m_oCalls, (std::vector<std::string>{"load first", "stop", "destroy", "load second"}));
    EXPECT_EQ(ro.m_oLog.m_iLive, 1);
    ro.m_fn_vSetMusicPlayerVolume(0.5f);
    EXPECT_EQ(ro.m_fn_fGetMusicPlayerVolume(), 0.5f);
    ro.m_fn_vSetMusicPlayerVolumeAgain(0.25f);
    EXPECT_EQ(ro.m_fn_fGetMusicPlayerVolume(), 0.25f);
    // This player does not replace the device's current one, so two are alive. The caller destroys
    // its own, and the device's destructor takes care of the other.
    Sound_CFilePlayer *poOwn = ro.m_fn_poNewMusicPlayer();
    ASSERT_NE(poOwn, nullptr);
    EXPECT_EQ(ro.m_oLog.m_iLive, 2);
    ro.m_fn_vDestroyMusicPlayer(poOwn);
    poDevice.reset();
    EXPECT_EQ(oLog.m_iLive, 0);
}

TEST_F(SoundTest, LoadFailuresLogOnlyWhenAsked)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    std::string oMissing = m_fn_oSounds() + "/none.wav";
    // Each row holds a call that must fail, the line it would log, and whether that line is
    // expected. The first four miss a file on disk; the last two are given four bytes that are no
    // sound.
    struct
    {
        std::function<bool()> m_fnLoad;
        std::string m_oLine;
        bool m_bLogged;
    } a_oCases[] = {
        {[&] { return ro.m_fn_bLoadSample("none.wav", m_fn_oSounds(), 0x80131, false); }, "could not load sound file " + oMissing, false},
        {[&] { return ro.m_fn_bLoadSampleLogged("none.wav", m_fn_oSounds(), 0x80131); }, "could not load sound file " + oMissing, true},
        {[&] { return ro.m_fn_bOpenStream("none.wav", m_fn_oSounds(), 0x151, 0, false); }, "could not load stream file " + oMissing, false},
        {[&] { return ro.m_fn_bOpenStreamSimple("none.wav", m_fn_oSounds(), 0x151); }, "could not load stream file " + oMissing, true},
        {[&] { return ro.m_fn_bLoadSampleFromMemory("junk", "junk", 4, 0x80131); }, "could not load sound file from memory junk", true},
        {[&] { return ro.m_fn_bOpenStreamFromMemory("junk2", "junk", 4, 0x151, 1, true); }, "could not load stream file junk2", true},
    };
    for (auto &roCase : a_oCases)
    {
        std::string oBefore = m_fn_oLog();
        EXPECT_FALSE(roCase.m_fnLoad());
        std::string oLog = m_fn_oLog().substr(oBefore.size());
        // Comparing the two flags checks both directions: a line that was asked for must be there,
        // and one that was not must be missing.
        EXPECT_EQ(oLog.find(roCase.m_oLine) != std::string::npos, roCase.m_bLogged) << roCase.m_oLine;
    }
    // A failed load must not leave a record behind, or a later load of the same name would find it
    // and seem to succeed.
    EXPECT_TRUE(ro.m_fn_roGetSounds().empty());
}

TEST_F(SoundTest, QueriesAndSettingsOfLoadedSounds)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 1000);
    m_fn_oWrite("s.wav", 1000);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80132, true);
    ro.m_fn_bOpenStream("s.wav", m_fn_oSounds(), 0x151, 0, true);
    // -1 is neither of the values expected back, so the test can see that both were written.
    i32x iStart = -1, iEnd = -1;
    EXPECT_TRUE(ro.m_fn_bSetSampleLoopPoints("a.wav", 10, 20));
    EXPECT_TRUE(ro.m_fn_bGetSampleLoopPoints("a.wav", &iStart, &iEnd));
    EXPECT_EQ(iStart, 10);
    EXPECT_EQ(iEnd, 20);
    // The sample call refuses a name that is loaded as a stream.
    EXPECT_FALSE(ro.m_fn_bSetSampleLoopPoints("s.wav", 1, 2));
    // With one playback allowed, the second play gives 0 as the clock has not moved and the first
    // is still running.
    EXPECT_TRUE(ro.m_fn_bSetSampleMaxPlaybacks("a.wav", 1));
    EXPECT_GT(ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr), 0);
    EXPECT_EQ(ro.m_fn_iPlaySample("a.wav", 1.0f, 0.0f, nullptr), 0);
    EXPECT_FALSE(ro.m_fn_bSetSampleMaxPlaybacks("none.wav", 1));
    EXPECT_TRUE(ro.m_fn_bSetStreamLoopPoints("s.wav", 0, 10));
    EXPECT_FALSE(ro.m_fn_bSetStreamSentence("s.wav", {}));
    EXPECT_FALSE(ro.m_fn_bSetStreamSentence("s.wav", {1, 2}));
    ui32x uiReports = fn_uiAssertGetReportCount();
    // Asking a sample for its stream length gives 0 and an assert report instead of a value in
    // another unit.
    EXPECT_EQ(ro.m_fn_iGetStreamLengthMs("a.wav"), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiReports);
    EXPECT_FALSE(ro.m_fn_bGetStreamLoopPoints("s.wav", &iStart, &iEnd));
    EXPECT_TRUE(ro.m_fn_bSetStreamBufferSize(200));
    i32x iMin = -1, iMax = -1;
    EXPECT_FALSE(ro.m_fn_bGetFrequencyRange(&iMin, &iMax));
    // Both started at -1, so a sum of 0 shows that the failed call still wrote its outputs.
    EXPECT_EQ(iMin + iMax, 0);
    EXPECT_GE(ro.m_fn_fGetCPUUsage(), 0.0f);
    ro.m_fn_vSetMasterVolume(0.5f);
    // The master volume is kept in the library's 255 steps, so 0.5 comes back as 127 / 255, about
    // 0.498.
    EXPECT_FLOAT_EQ(ro.m_fn_fGetMasterVolume(), 127.0f / 255.0f);
}

TEST_F(SoundTest, StatisticsAndDestructionReleaseEverything)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_oWrite("a.wav", 44100);
    m_fn_oWrite("s.wav", 44100);
    ro.m_fn_bLoadSample("a.wav", m_fn_oSounds(), 0x80131, true);
    ro.m_fn_bOpenStream("s.wav", m_fn_oSounds(), 0x151, 0, true);
    // The fade time of one second is what gives the statistics their single fading sound; the
    // stream below starts without one.
    ro.m_fn_iPlaySample("a.wav", 1.0f, 1.0f, nullptr);
    ro.m_fn_iPlayStream("s.wav", 1.0f, 0.0f, nullptr);
    std::string oBefore = m_fn_oLog();
    ro.m_fn_vLogStatistics();
    std::string oLog = m_fn_oLog().substr(oBefore.size());
    const char *a_szLines[] = {"Begin block: Sound device statistics", "Nb sounds fading..... : 1", "Nb loaded sounds..... : 2",
                               "Nb loaded streams.... : 1", "Nb playing streams... : 1", "Nb loaded samples.... : 2 ou 1"};
    size_t uiAt = 0;
    for (const char *szLine : a_szLines)
    {
        // Searching from the previous hit makes the order of the lines matter. After a miss uiAt
        // stays put, so the remaining lines are still checked.
        size_t uiFound = oLog.find(szLine, uiAt);
        EXPECT_NE(uiFound, std::string::npos) << szLine;
        uiAt = uiFound == std::string::npos ? uiAt : uiFound;
    }
    // Destroys the device while a sample, a stream and a fade are active. From here on ro refers
    // to a dead object and must not be used.
    m_poDevice.reset();
    EXPECT_EQ(FSOUND_Test_CountSamples() + FSOUND_Test_CountStreams() + FSOUND_Test_CountBusyChannels(), 0);
    EXPECT_FALSE(FSOUND_Update()); // the library is closed
    // A device that was never initialised logs one line saying so in place of the figures.
    Sound_CFModDevice oIdle(1);
    oBefore = m_fn_oLog();
    oIdle.m_fn_vLogStatistics();
    EXPECT_NE(m_fn_oLog().substr(oBefore.size()).find("Sound device is not activated"), std::string::npos);
}
