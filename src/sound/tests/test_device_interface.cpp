// The sound device interface: the silent device's neutral answers, the forwarding slots every
// device shares, and the shell's creation step.
#include "sound/tests/SoundTestSupport.h"
#include "basic/Assert.h"
#include <functional>

namespace
{
// Records what reaches the slots that the forwarding slots call.
class CCountingDevice : public Sound_CMultiAPI
{
public:
    CCountingDevice() : Sound_CMultiAPI(1) {}
    // The number at the head of each recorded call is the slot number, as in the table of the
    // silent device test. This slot records and then runs the base version, which calls
    // m_fn_bLoadSample, so one call leaves an "89" entry followed by a "90" entry.
    bool m_fn_bLoadSampleLogged(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode) override
    {
        m_oCalls.push_back("89 " + _roName + " " + _roFolder + " " + std::to_string(_uiMode));
        return Sound_CMultiAPI::m_fn_bLoadSampleLogged(_roName, _roFolder, _uiMode);
    }
    // Success depends on the folder alone, which lets a test choose where a search through several
    // folders ends.
    bool m_fn_bLoadSample(const std::string &_roName, const std::string &_roFolder, ui32x, bool _bLog) override
    {
        m_oCalls.push_back("90 " + _roName + " " + _roFolder + " " + std::to_string(_bLog));
        return m_bLoadSucceedsIn == _roFolder;
    }
    // Fails for each folder, so a search through a list has to visit them all. The kind and the
    // log flag are recorded because the forwarding slots fill them in.
    bool m_fn_bOpenStream(const std::string &, const std::string &_roFolder, ui32x, i32x _iKind, bool _bLog) override
    {
        m_oCalls.push_back("87 " + _roFolder + " " + std::to_string(_iKind) + " " + std::to_string(_bLog));
        return false;
    }
    // std::to_string writes a float with six decimals, so a fade of 0.5 is recorded as "0.500000".
    void m_fn_vStopSound(i32x _iHandle, f32x _fFadeTime) override
    {
        m_oCalls.push_back("51 " + std::to_string(_iHandle) + " " + std::to_string(_fFadeTime));
    }
    void m_fn_vStopStream(const std::string &_roName, f32x _fFadeTime) override
    {
        m_oCalls.push_back("75 " + _roName + " " + std::to_string(_fFadeTime));
    }
    // Records only whether a length pointer arrived, which is what the slot without a length must
    // leave null.
    i32x m_fn_iPlaySample(const std::string &_roName, f32x, f32x, i32x *_p_iLength) override
    {
        m_oCalls.push_back("44 " + _roName + (_p_iLength ? " length" : " null"));
        return 0;
    }
    std::vector<std::string> m_oCalls;
    // Holds the name of the folder where loading succeeds, in spite of its prefix.
    std::string m_bLoadSucceedsIn;
};
} // namespace

TEST_F(SoundTest, SilentDeviceAnswersNeutralValuesThroughTheBasePointer)
{
    std::unique_ptr<Sound_CMultiAPI> poSilent = std::make_unique<Sound_CMultiAPI>(3);
    Sound_CMultiAPI &ro = *poSilent;
    const std::string oName = "a.wav";
    const std::vector<std::string> oFolders = {m_fn_oSounds()};
    // The file really exists, so a 0 from the load and open slots means the device did not try,
    // not that the file was missing.
    m_fn_oWrite(oName, 100);
    const f32x a3_fAt[3] = {1, 2, 3};
    // The -1 values show whether an output is written. Slot 37 adds iMin and iMax to its answer
    // and expects 0, so both must have been set; slot 44 adds 1000 if iLength is no longer -1, so
    // it must be left alone.
    i32x iLength = -1, iMin = -1, iMax = -1;
    const char a_cData[4] = {'R', 'I', 'F', 'F'};
    // Each call is turned into an f64x so that flags, counts, volumes and pointer tests fit one
    // comparison. The volume rows set 0.5 first and still expect 0, as the silent device keeps no
    // volume.
    struct
    {
        const char *m_szSlot;
        std::function<f64x()> m_fnCall;
        f64x m_dExpected;
    } a_oCases[] = {
        {"1", [&] { return (f64x)ro.m_fn_bInit(0, 64, 255, 44100, 0); }, 1},
        {"4", [&] { return (f64x)ro.m_fn_iEnumerateDrivers(); }, 0},
        {"5", [&] { return (f64x)(ro.m_fn_poGetDriver(0) != nullptr); }, 0},
        {"7", [&] { return (f64x)ro.m_fn_iCreateMusicPlayer("music"); }, 0},
        {"9", [&] { return (f64x)(ro.m_fn_poNewMusicPlayer() != nullptr); }, 0},
        {"11", [&] { ro.m_fn_vSetMasterVolume(0.5f); return (f64x)ro.m_fn_fGetMasterVolume(); }, 0},
        {"13", [&] { ro.m_fn_vSetEffectsVolume(0.5f); return (f64x)ro.m_fn_fGetEffectsVolume(); }, 0},
        {"15", [&] { ro.m_fn_vSetMusicVolume(0.5f); return (f64x)ro.m_fn_fGetMusicVolume(); }, 0},
        {"17", [&] { ro.m_fn_vSetTalkVolume(0.5f); return (f64x)ro.m_fn_fGetTalkVolume(); }, 0},
        {"37", [&] { return (f64x)ro.m_fn_bGetFrequencyRange(&iMin, &iMax) + iMin + iMax; }, 0},
        {"38", [&] { return (f64x)ro.m_fn_bSetStreamBufferSize(100); }, 0},
        {"39", [&] { return (f64x)ro.m_fn_bLoadSampleFromFolders(oName, oFolders, 0x80131); }, 0},
        {"40", [&] { return (f64x)ro.m_fn_bLoadSampleFromFoldersLog(oName, oFolders, 0x80131, true); }, 0},
        {"41", [&] { return (f64x)ro.m_fn_bLoadSampleFromMemory(oName, a_cData, 4, 0x80131); }, 0},
        {"43", [&] { return (f64x)ro.m_fn_iPlaySampleNoLength(oName, 1.0f, 0.0f); }, 0},
        {"44", [&] { return (f64x)ro.m_fn_iPlaySample(oName, 1.0f, 0.0f, &iLength) + (iLength == -1 ? 0 : 1000); }, 0},
        {"45", [&] { return (f64x)ro.m_fn_iPlaySample3DNoLength(oName, a3_fAt, a3_fAt); }, 0},
        {"50", [&] { return (f64x)ro.m_fn_iPlaySample3D(oName, a3_fAt, a3_fAt, nullptr); }, 0},
        {"58", [&] { return (f64x)ro.m_fn_bSetSampleMinMaxDistance(oName, 1, 2); }, 0},
        {"59", [&] { return (f64x)ro.m_fn_bSetSampleMaxPlaybacks(oName, 2); }, 0},
        {"60", [&] { return (f64x)ro.m_fn_bSetSampleLoopPoints(oName, 0, 1); }, 0},
        {"61", [&] { return (f64x)ro.m_fn_bGetSampleLoopPoints(oName, &iMin, &iMax); }, 0},
        {"63", [&] { return (f64x)ro.m_fn_bOpenStreamFromFoldersSimple(oName, oFolders, 0x151); }, 0},
        {"64", [&] { return (f64x)ro.m_fn_bOpenStreamFromFolders(oName, oFolders, 0x151, 1, true); }, 0},
        {"65", [&] { return (f64x)ro.m_fn_bOpenMusicStreamFromFolders(oName, oFolders, 0x151, 1, true); }, 0},
        {"66", [&] { return (f64x)ro.m_fn_bOpenStreamFromMemory(oName, a_cData, 4, 0x151, 0, true); }, 0},
        {"67", [&] { return (f64x)ro.m_fn_iGetStreamLengthMs(oName); }, 0},
        {"69", [&] { return (f64x)ro.m_fn_bSetStreamSentence(oName, {1, 2}); }, 0},
        {"70", [&] { return (f64x)ro.m_fn_bIsKindPlaying(0); }, 0},
        {"71", [&] { return (f64x)ro.m_fn_bIsStreamPlaying(oName); }, 0},
        {"72", [&] { return (f64x)ro.m_fn_bIsStreamEnding(oName); }, 0},
        {"73", [&] { return (f64x)ro.m_fn_iPlayStreamNoLength(oName, 1.0f, 0.0f); }, 0},
        {"74", [&] { return (f64x)ro.m_fn_iPlayStream(oName, 1.0f, 0.0f, &iLength); }, 0},
        {"79", [&] { return (f64x)ro.m_fn_bSetStreamLoopPoints(oName, 0, 1); }, 0},
        {"80", [&] { return (f64x)ro.m_fn_bGetStreamLoopPoints(oName, &iMin, &iMax); }, 0},
        {"81", [&] { return (f64x)ro.m_fn_bIsPlaying(1); }, 0},
        {"83", [&] { ro.m_fn_vSetSoundVolume(1, 0.5f); return (f64x)ro.m_fn_fGetSoundVolume(1); }, 0},
        {"84", [&] { return (f64x)ro.m_fn_fGetCPUUsage(); }, 0},
        {"86", [&] { return (f64x)ro.m_fn_bOpenStreamSimple(oName, m_fn_oSounds(), 0x151); }, 0},
        {"87", [&] { return (f64x)ro.m_fn_bOpenStream(oName, m_fn_oSounds(), 0x151, 0, true); }, 0},
        {"88", [&] { return (f64x)ro.m_fn_bOpenMusicStream(oName, m_fn_oSounds(), 0x151, 1, true); }, 0},
        {"89", [&] { return (f64x)ro.m_fn_bLoadSampleLogged(oName, m_fn_oSounds(), 0x80131); }, 0},
        {"90", [&] { return (f64x)ro.m_fn_bLoadSample(oName, m_fn_oSounds(), 0x80131, true); }, 0},
    };
    // The rows run in table order and share the output variables, so a row placed before slot 44
    // must not write iLength.
    for (auto &roCase : a_oCases)
        EXPECT_EQ(roCase.m_fnCall(), roCase.m_dExpected) << "slot " << roCase.m_szSlot;
    // The operations without an answer leave nothing behind either.
    ro.m_fn_vUpdate(0.5f);
    ro.m_fn_vSelectDriver(0);
    ro.m_fn_vReserved();
    ro.m_fn_vSetMusicPlayerVolume(0.5f);
    ro.m_fn_vApplyAllVolumes2(0.5f, 0.5f);
    ro.m_fn_vSetListener(a3_fAt, a3_fAt, 1, 0, 0, 0, 0, 1);
    ro.m_fn_vSet3DAttributes(1, a3_fAt, a3_fAt);
    ro.m_fn_vStopSoundOf(9, 1, 0.0f);
    ro.m_fn_vStopAllSounds(0.0f);
    ro.m_fn_vReleaseSample(oName);
    ro.m_fn_vReleaseSound(oName);
    ro.m_fn_vCloseStream(oName);
    ro.m_fn_vLogStatistics();
    // Slot 1 answered 1, yet the flag stays 0: the silent device accepts initialisation without
    // claiming to be initialised.
    EXPECT_EQ(ro.m_bInitialised, 0);
    // The 2D switch starts on even here, so a script's PlaySound reaches the device and gets its
    // 0.
    EXPECT_EQ(ro.m_b2DSoundActive, 1);
    EXPECT_EQ(FSOUND_Test_CountSamples() + FSOUND_Test_CountStreams(), 0);
    // Several rows asked for failures to be logged and got 0, but the silent device must not
    // report them as errors.
    EXPECT_EQ(m_fn_oLog().find("could not"), std::string::npos);
}

TEST_F(SoundTest, FolderListLoadersCallTheSingleFolderSlotPerFolder)
{
    CCountingDevice oDevice;
    // The calls go through the base type, so the base class's forwarding slots run and reach the
    // recording overrides.
    Sound_CMultiAPI &ro = oDevice;
    const std::vector<std::string> oThree = {"x", "y", "z"};
    // Taken before the calls so that the comparison below can show the forwarding slots write
    // nothing to the log themselves.
    std::string oBefore = m_fn_oLog();
    // This loader goes through slot 89 for each folder, which passes a log flag of 1 every time.
    EXPECT_FALSE(ro.m_fn_bLoadSampleFromFolders("a.wav", oThree, 5));
    EXPECT_EQ(oDevice.m_oCalls, (std::vector<std::string>{"89 a.wav x 5", "90 a.wav x 1", "89 a.wav y 5", "90 a.wav y 1", "89 a.wav z 5",
                                                          "90 a.wav z 1"}));
    EXPECT_EQ(m_fn_oLog(), oBefore);
    // The loader with a log flag holds it back until the last folder: with true, x and y get 0 and
    // z gets 1, so a file found nowhere is reported once. A success in y ends the search before z
    // is tried.
    struct
    {
        bool m_bLog;
        const char *m_szSucceedsIn;
        bool m_bExpected;
        std::vector<std::string> m_oCalls;
    } a_oCases[] = {
        {true, "", false, {"90 a.wav x 0", "90 a.wav y 0", "90 a.wav z 1"}},
        {false, "", false, {"90 a.wav x 0", "90 a.wav y 0", "90 a.wav z 0"}},
        {true, "y", true, {"90 a.wav x 0", "90 a.wav y 0"}},
    };
    for (auto &roCase : a_oCases)
    {
        oDevice.m_oCalls.clear();
        oDevice.m_bLoadSucceedsIn = roCase.m_szSucceedsIn;
        EXPECT_EQ(ro.m_fn_bLoadSampleFromFoldersLog("a.wav", oThree, 5, roCase.m_bLog), roCase.m_bExpected);
        EXPECT_EQ(oDevice.m_oCalls, roCase.m_oCalls);
    }
    oDevice.m_oCalls.clear();
    // Both folders fail; the first is tried with log 0 and the last with log 1. The music slot
    // records kind 1 although 7 was passed, and its false keeps the log flag at 0 even for its
    // last folder. The single-folder slot fills in kind 0 and log 1.
    ro.m_fn_bOpenStreamFromFoldersSimple("m.ogg", {"x", "y"}, 5);
    ro.m_fn_bOpenMusicStreamFromFolders("m.ogg", {"x"}, 5, 7, false);
    ro.m_fn_bOpenStreamSimple("m.ogg", "w", 5);
    EXPECT_EQ(oDevice.m_oCalls, (std::vector<std::string>{"87 x 0 0", "87 y 0 1", "87 x 1 0", "87 w 0 1"}));
}

TEST_F(SoundTest, ForwardingSlotsIgnoreTheirExtraArgument)
{
    CCountingDevice oDevice;
    Sound_CMultiAPI &ro = oDevice;
    // The first number, and the second argument of m_fn_vStopStreamOf, are odd values on purpose:
    // none of them may appear in the recorded calls, only the handle or name and the fade time.
    ro.m_fn_vStopSoundOf(-77, 4, 0.5f);
    ro.m_fn_vStopSoundOf(12345, 5, 0.0f);
    ro.m_fn_vStopStreamOf("m.ogg", 999, 1.5f);
    ro.m_fn_iPlaySampleNoLength("s.wav", 1.0f, 0.0f);
    EXPECT_EQ(oDevice.m_oCalls, (std::vector<std::string>{"51 4 0.500000", "51 5 0.000000", "75 m.ogg 1.500000", "44 s.wav null"}));
    // Starting from 5 makes the zeros below proof that the outputs were written although both
    // calls answer false.
    i32x iMin = 5, iMax = 5;
    EXPECT_FALSE(ro.m_fn_bGetStreamLoopPoints("m.ogg", &iMin, &iMax));
    EXPECT_FALSE(ro.m_fn_bGetFrequencyRange(&iMin, &iMax));
    EXPECT_EQ(iMin, 0);
    EXPECT_EQ(iMax, 0);
}

TEST_F(SoundTest, CreationGivesTheFmodDeviceOrTheSilentOneWithItsLogLines)
{
    // The rows cover a working FMOD, a muted start and a failed initialisation. Muting must not
    // touch FMOD at all, so its log lines may not appear; a failure logs the error and then falls
    // back to the silent device.
    struct
    {
        bool m_bMute;
        i32x m_iFailInit;
        bool m_bFmod;
        std::vector<const char *> m_oLogged, m_oNotLogged;
    } a_oCases[] = {
        {false, 0, true, {"FMOD initialization... OK"}, {"Create fake sound device"}},
        {true, 0, false, {"Create fake sound device"}, {"FMOD initialization", "Could not initialize sound device"}},
        {false, FSOUND_C_iErrInit, false,
         {"FMOD Error : Error initializing output device.", "Could not initialize sound device", "Create fake sound device"},
         {"FMOD initialization... OK"}},
    };
    for (auto &roCase : a_oCases)
    {
        // The log keeps growing over the rows, so its length so far marks where this row's lines
        // begin.
        std::string oBefore = m_fn_oLog();
        // Has to be set before creation, because the device is initialised inside
        // Sound_fn_poCreateDevice.
        FSOUND_Test_FailInit(roCase.m_iFailInit);
        // The caller owns the returned device and must delete it.
        std::unique_ptr<Sound_CMultiAPI> poDevice(Sound_fn_poCreateDevice(9, roCase.m_bMute));
        ASSERT_NE(poDevice, nullptr);
        EXPECT_EQ(dynamic_cast<Sound_CFModDevice *>(poDevice.get()) != nullptr, roCase.m_bFmod);
        EXPECT_EQ(poDevice->m_bInitialised, roCase.m_bFmod ? 1 : 0);
        // The window value given at creation must reach either kind of device.
        EXPECT_EQ(poDevice->m_fn_uiGetWindow(), 9u);
        std::string oLog = m_fn_oLog().substr(oBefore.size());
        for (const char *szLine : roCase.m_oLogged)
            EXPECT_NE(oLog.find(szLine), std::string::npos) << szLine;
        for (const char *szLine : roCase.m_oNotLogged)
            EXPECT_EQ(oLog.find(szLine), std::string::npos) << szLine;
        // The device goes before the failure setting is cleared, so that the next row starts with
        // neither.
        poDevice.reset();
        FSOUND_Test_FailInit(0);
    }
}
