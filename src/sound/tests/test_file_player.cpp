// Tests of the music folder player on the stand-in's NoSound output with a stepped clock:
// loading a folder as a shuffled table, names, play/pause/stop, the end callbacks walking the
// folder, and files the library cannot open.
#include "SoundTestSupport.h"
#include "sound/Sound_FMod_CFilePlayer.h"
#include "basic/Assert.h"
#include <algorithm>
#include <set>

namespace
{
// Writes small sound files into a scratch folder, lets the device build a player over them, and
// steps the library's clock by hand so that track ends fall at known moments. The files have to
// exist before the player loads, because loading is what fills its table. That table comes back
// shuffled, so the tests compare sets of names or look a file up by its last path part rather than
// by index. Streams are counted after the steps that open or close one, which shows whether a
// track was resumed, replaced or closed.
class FilePlayerTest : public SoundTest
{
protected:
    // Sine files of _iFrames at 44.1 kHz in the folder "music".
    std::string m_fn_oMusic() { return m_oFolder.m_fn_oPath("music"); }
    // The default of 2205 frames at 44100 per second makes a mono file of 50 ms, short enough for
    // a test to run through the whole folder in a few simulated seconds.
    bool m_fn_bWriteMusic(const std::string &_roName, i32x _iFormat, i32x _iFrames = 2205)
    {
        // Every write asks for the folder again and ignores the result, so the helpers can be
        // called in whichever order and the folder may already exist.
        Plat_fn_bMakeDirectory(m_fn_oMusic().c_str());
        return fmodtest::fn_bWrite(m_fn_oMusic() + "/" + _roName, _iFormat, 1, 44100, fmodtest::fn_oSine(_iFrames, 44100, 440.0, 8000.0));
    }
    // Returns void because ASSERT_NE leaves the function with a plain return. The bytes go out in
    // binary mode, so they land on disk exactly as given.
    void m_fn_vWriteBytes(const std::string &_roName, const std::string &_roBytes)
    {
        Plat_fn_bMakeDirectory(m_fn_oMusic().c_str());
        FILE *pFile = fopen((m_fn_oMusic() + "/" + _roName).c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        fwrite(_roBytes.data(), 1, _roBytes.size(), pFile);
        fclose(pFile);
    }
    // Three ".mp3" and two ".ogg" (one spelt ".OGG"), and a file that is neither.
    void m_fn_vWriteFolder()
    {
        // The first file doubles as a probe for MPEG support. GTEST_SKIP returns from this helper
        // alone, so each caller must test IsSkipped() straight after the call, or it would run on
        // with an empty folder.
        if (!m_fn_bWriteMusic("a.mp3", fmodtest::C_iMp3))
            GTEST_SKIP() << "libsndfile cannot write MPEG here";
        ASSERT_TRUE(m_fn_bWriteMusic("My.Song.mp3", fmodtest::C_iMp3));
        ASSERT_TRUE(m_fn_bWriteMusic("c.mp3", fmodtest::C_iMp3));
        ASSERT_TRUE(m_fn_bWriteMusic("d.ogg", fmodtest::C_iOgg));
        // The capital extension checks that the folder scan ignores case: this file is one of the
        // five the tests expect.
        ASSERT_TRUE(m_fn_bWriteMusic("E.OGG", fmodtest::C_iOgg));
        m_fn_vWriteBytes("notes.txt", "not music");
    }
    // For "music/a.mp3" the last slash is at 5, so the answer starts at 6 and is "a.mp3". Without
    // a slash npos + 1 wraps to 0 and the whole string comes back; null gives an empty string.
    static std::string s_fn_oBase(const char *_szPath)
    {
        std::string oPath = _szPath ? _szPath : "";
        return oPath.substr(oPath.find_last_of('/') + 1);
    }
};
} // namespace

TEST_F(FilePlayerTest, AFolderLoadsAsAPermutationOfItsMusicFiles)
{
    m_fn_vWriteFolder();
    if (IsSkipped())
        return;
    Sound_CFModDevice &ro = m_fn_roStart();
    ro.m_fn_vSetEffectsVolume(0.75f);
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_fn_oMusic().c_str()), 1);
    Sound_CFilePlayer *poPlayer = ro.m_fn_poGetMusicPlayer();
    ASSERT_NE(poPlayer, nullptr);
    // m_iNumMp3 is the size of the table and m_iNumMp3Loaded the number of entries filled. Both
    // are 5 because "notes.txt" is not counted.
    EXPECT_EQ(poPlayer->m_iNumMp3, 5);
    EXPECT_EQ(poPlayer->m_iNumMp3Loaded, 5);
    EXPECT_EQ(poPlayer->m_iCurrentMp3, 0);
    // Sets hide the shuffled order but still catch duplicates: five slots can give five different
    // names only if no file is entered twice.
    std::set<std::string> oFiles, oNames;
    for (i32x i = 0; i < 5; ++i)
    {
        ASSERT_NE(poPlayer->m_fn_szGetPath(i), nullptr) << i;
        EXPECT_EQ(std::string(poPlayer->m_fn_szGetPath(i)), m_fn_oMusic() + "/" + s_fn_oBase(poPlayer->m_fn_szGetPath(i)));
        oFiles.insert(s_fn_oBase(poPlayer->m_fn_szGetPath(i)));
        oNames.insert(poPlayer->m_fn_szGetName(i));
    }
    EXPECT_EQ(oFiles, (std::set<std::string>{"a.mp3", "My.Song.mp3", "c.mp3", "d.ogg", "E.OGG"}));
    // Just the last extension is cut, so "My.Song.mp3" becomes "My.Song" and not "My".
    EXPECT_EQ(oNames, (std::set<std::string>{"a", "My.Song", "c", "d", "E"}));
    EXPECT_NE(m_fn_oLog().find("<SoundAPI>\tMp3 ["), std::string::npos);

    fn_vAssertResetSites();
    ui32x uiReports = fn_uiAssertGetReportCount();
    // 5 is the first index past the end and -1 lies below the start. Both give an empty string
    // rather than null, and each adds one assert report.
    EXPECT_STREQ(poPlayer->m_fn_szGetName(5), "");
    EXPECT_STREQ(poPlayer->m_fn_szGetName(-1), "");
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiReports, 2u);
    EXPECT_NE(m_fn_oLog().find("error : bad Mp3 index"), std::string::npos);

    // Slot 9 makes one more for the caller, before or after initialisation.
    Sound_CFilePlayer *poOther = ro.m_fn_poNewMusicPlayer();
    ASSERT_NE(poOther, nullptr);
    EXPECT_NE(poOther, poPlayer);
    EXPECT_EQ(poOther->m_fn_iLoad(m_fn_oMusic().c_str()), 1);
    EXPECT_EQ(poOther->m_iNumMp3Loaded, 5);
    // A player made this way belongs to the caller, who hands it back to the device; the device's
    // current player is a separate object.
    ro.m_fn_vDestroyMusicPlayer(poOther);
}

TEST_F(FilePlayerTest, PauseResumesTheSameTrackStopReopensItNextWraps)
{
    m_fn_vWriteFolder();
    if (IsSkipped())
        return;
    Sound_CFModDevice &ro = m_fn_roStart();
    ro.m_fn_vSetEffectsVolume(0.5f);
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_fn_oMusic().c_str()), 1);
    // The stream and channel are read through the FMOD player type. The cast is unchecked, so it
    // relies on the device under test making players of exactly this type.
    auto *poPlayer = static_cast<Sound_FMod_CFilePlayer *>(ro.m_fn_poGetMusicPlayer());
    EXPECT_EQ(poPlayer->m_fn_fGetVolume(), 0.0f) << "no channel yet";
    ASSERT_TRUE(poPlayer->m_fn_bPlay());
    FSOUND_STREAM *pstFirst = poPlayer->m_fn_pstGetStream();
    ASSERT_NE(pstFirst, nullptr);
    i32x iChannel = poPlayer->m_fn_iGetChannel();
    ASSERT_GE(iChannel, 0);
    // The player starts at the effects volume: 0.5 * 255 = 127.5 is cut to 127, which reads back
    // as 127 / 255, about 0.498.
    EXPECT_NEAR(poPlayer->m_fn_fGetVolume(), 127.0f / 255.0f, 1e-6);

    poPlayer->m_fn_vPause();
    EXPECT_TRUE(FSOUND_GetPaused(iChannel));
    // Play on a paused player releases the pause. The same stream pointer and a count of one show
    // that nothing was opened again.
    ASSERT_TRUE(poPlayer->m_fn_bPlay());
    EXPECT_FALSE(FSOUND_GetPaused(iChannel));
    EXPECT_EQ(poPlayer->m_fn_pstGetStream(), pstFirst) << "resumed, not reopened";
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
    poPlayer->m_fn_vPause();
    poPlayer->m_fn_vResume();
    EXPECT_FALSE(FSOUND_GetPaused(iChannel));

    // Unlike pause, stop closes the stream but keeps m_iCurrentMp3, so the next play opens the
    // same track from a new stream.
    poPlayer->m_fn_vStop();
    EXPECT_EQ(poPlayer->m_fn_pstGetStream(), nullptr);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 0);
    EXPECT_EQ(poPlayer->m_fn_iGetChannel(), iChannel) << "the channel number stays";
    ASSERT_TRUE(poPlayer->m_fn_bPlay());
    EXPECT_NE(poPlayer->m_fn_pstGetStream(), nullptr);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
    EXPECT_EQ(poPlayer->m_iCurrentMp3, 0);

    poPlayer->m_fn_vSetVolume(1.0f);
    EXPECT_EQ(FSOUND_GetVolume(poPlayer->m_fn_iGetChannel()), 255);
    ro.m_fn_vSetMusicPlayerVolume(2.0f); // clamped
    EXPECT_EQ(FSOUND_GetVolume(poPlayer->m_fn_iGetChannel()), 255);

    // 4 is the last index of five, so the next one wraps to 0. The count staying at one shows that
    // the old stream was closed on the way.
    poPlayer->m_iCurrentMp3 = 4;
    EXPECT_EQ(poPlayer->m_fn_iNext(), 1);
    EXPECT_EQ(poPlayer->m_iCurrentMp3, 0);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
}

TEST_F(FilePlayerTest, EndCallbacksWalkTheFolderTwiceRound)
{
    m_fn_vWriteFolder();
    if (IsSkipped())
        return;
    Sound_CFModDevice &ro = m_fn_roStart();
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_fn_oMusic().c_str()), 1);
    auto *poPlayer = static_cast<Sound_FMod_CFilePlayer *>(ro.m_fn_poGetMusicPlayer());
    ASSERT_TRUE(poPlayer->m_fn_bPlay());
    std::vector<i32x> oOrder{poPlayer->m_iCurrentMp3};
    // The 2000 steps of 10 ms are a limit of 20 simulated seconds, so the loop ends even if no end
    // callback arrives.
    for (i32x iStep = 0; iStep < 2000 && oOrder.size() < 11; ++iStep)
    {
        s_fn_vStep(10, ro, 0.01f);
        ASSERT_NE(poPlayer->m_fn_pstGetStream(), nullptr) << "a new stream is open after every end";
        EXPECT_EQ(FSOUND_Test_CountStreams(), 1);
        // Changes of index are recorded, not steps. A track lasts about five steps, so each index
        // is seen at least once before the next replaces it.
        if (poPlayer->m_iCurrentMp3 != oOrder.back())
            oOrder.push_back(poPlayer->m_iCurrentMp3);
    }
    EXPECT_EQ(oOrder, (std::vector<i32x>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
    // Once stopped, no callback moves it any more.
    poPlayer->m_fn_vStop();
    // 200 ms is four times the length of a track, long enough for a leftover end callback to show
    // itself.
    for (i32x iStep = 0; iStep < 20; ++iStep)
        s_fn_vStep(10, ro, 0.01f);
    EXPECT_EQ(poPlayer->m_iCurrentMp3, 0);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 0);
}

TEST_F(FilePlayerTest, AFileTheLibraryCannotOpenFailsPlayAndNextMovesPastIt)
{
    // The junk still takes a slot, since loading goes by file name; its content first matters when
    // play tries to open it.
    m_fn_vWriteBytes("bad.mp3", std::string(3000, '\x5a'));
    ASSERT_TRUE(m_fn_bWriteMusic("good.ogg", fmodtest::C_iOgg));
    Sound_CFModDevice &ro = m_fn_roStart();
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_fn_oMusic().c_str()), 1);
    auto *poPlayer = static_cast<Sound_FMod_CFilePlayer *>(ro.m_fn_poGetMusicPlayer());
    ASSERT_EQ(poPlayer->m_iNumMp3Loaded, 2);
    // The shuffle may put the bad file in either slot, so the test looks it up and points the
    // player at it.
    poPlayer->m_iCurrentMp3 = s_fn_oBase(poPlayer->m_fn_szGetPath(0)) == "bad.mp3" ? 0 : 1;
    EXPECT_FALSE(poPlayer->m_fn_bPlay());
    EXPECT_EQ(poPlayer->m_fn_pstGetStream(), nullptr);
    // The expected line is built from the library's last error, so it is read before another
    // library call can replace that error.
    std::string oExpected = std::string("<FSOUND>:") + Sound_fn_szFmodErrorText(FSOUND_GetError());
    EXPECT_NE(FSOUND_GetError(), FSOUND_C_iErrNone);
    EXPECT_NE(m_fn_oLog().find(oExpected), std::string::npos) << oExpected;
    EXPECT_EQ(poPlayer->m_fn_iNext(), 1);
    EXPECT_EQ(s_fn_oBase(poPlayer->m_fn_szGetPath(poPlayer->m_iCurrentMp3)), "good.ogg");
    EXPECT_NE(poPlayer->m_fn_pstGetStream(), nullptr);
}

TEST_F(FilePlayerTest, AFolderWithoutMusicPlaysNothing)
{
    m_fn_vWriteBytes("notes.txt", "x");
    Sound_CFModDevice &ro = m_fn_roStart();
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_fn_oMusic().c_str()), 1);
    Sound_CFilePlayer *poPlayer = ro.m_fn_poGetMusicPlayer();
    EXPECT_EQ(poPlayer->m_iNumMp3, 0);
    EXPECT_EQ(poPlayer->m_fn_szGetPath(0), nullptr);
    // With an empty table play returns true although no stream opens, so its result alone does not
    // mean that something sounds. Next reports 0 here.
    EXPECT_TRUE(poPlayer->m_fn_bPlay());
    EXPECT_EQ(poPlayer->m_fn_iNext(), 0);
    EXPECT_EQ(FSOUND_Test_CountStreams(), 0);
    // Creating a player replaces the current one even when the folder is missing, so poPlayer must
    // not be used after this line and the new player is fetched again.
    EXPECT_EQ(ro.m_fn_iCreateMusicPlayer((m_fn_oMusic() + "/missing").c_str()), 1);
    EXPECT_EQ(ro.m_fn_poGetMusicPlayer()->m_iNumMp3, 0);
}

TEST_F(FilePlayerTest, AddRefusesBadNamesAndAFullTableAndGetNameCutsLongPaths)
{
    Sound_CFModDevice &ro = m_fn_roStart();
    m_fn_vWriteBytes("x.ogg", "x");
    Sound_CFilePlayer *poPlayer = ro.m_fn_poNewMusicPlayer();
    ASSERT_EQ(poPlayer->m_fn_iLoad(m_fn_oMusic().c_str()), 1);
    ASSERT_EQ(poPlayer->m_iNumMp3Loaded, 1);
    fn_vAssertResetSites();
    ui32x uiReports = fn_uiAssertGetReportCount();
    // Loading sized the table for the one file found, so there is no room for another. The refusal
    // leaves the count at 1 and makes one report and a log line.
    poPlayer->m_fn_vAdd("more.ogg");
    EXPECT_EQ(poPlayer->m_iNumMp3Loaded, 1);
    EXPECT_EQ(fn_uiAssertGetReportCount() - uiReports, 1u);
    EXPECT_NE(m_fn_oLog().find("Can't add mp3 ! Buffer full !"), std::string::npos);
    ro.m_fn_vDestroyMusicPlayer(poPlayer);

    // A table of two with a 2000-character name: the name answer stops at 1023 characters.
    class CLongNames : public Sound_FMod_CFilePlayer
    {
    public:
        // Does by hand what loading would do: sets the size and takes an empty table from the
        // owner's memory block. The owner must outlive the object, which it does, as a local of
        // the test goes before the fixture's device.
        explicit CLongNames(Sound_CMultiAPI *_poOwner) : Sound_FMod_CFilePlayer(_poOwner, 1.0f)
        {
            m_iNumMp3 = 2;
            m_p_szFiles = (char **)fn_p_vMemAlloc(2 * sizeof(char *), _poOwner->m_fn_poGetMemoryBlock());
            m_p_szFiles[0] = m_p_szFiles[1] = nullptr;
        }
    } oLong(&ro);
    // Null and the empty string are turned away without using up a slot, so both places are still
    // free for the two names below.
    oLong.m_fn_vAdd(nullptr);
    oLong.m_fn_vAdd("");
    EXPECT_EQ(oLong.m_iNumMp3Loaded, 0);
    std::string oName(2000, 'n');
    oLong.m_fn_vAdd(("dir/" + oName + ".ogg").c_str());
    // The backslash must count as a folder separator too, or the answer would begin with "dir".
    oLong.m_fn_vAdd("dir\\short.name.ogg");
    ASSERT_EQ(oLong.m_iNumMp3Loaded, 2);
    for (i32x i = 0; i < 2; ++i)
    {
        std::string oAnswer = oLong.m_fn_szGetName(i);
        // The two names may sit in either order, so the first letter tells which one this is: 'n'
        // for the long name, 's' for the short.
        if (oAnswer[0] == 'n')
            EXPECT_EQ(oAnswer, oName.substr(0, 1023));
        else
            EXPECT_EQ(oAnswer, "short.name");
    }
}
