// Tests of the sound manager's requests and playback: the queue, the update's checks, the
// choice of sentence and variant, file names (references included), and sentences played
// part after part, on a recording device and on the FMOD device on NoSound.
#include "SoundManagerTestSupport.h"
#include "SoundTestSupport.h"
#include "sound/Sound_FMod_CDevice.h"
#include <cstdio>
#include <functional>

namespace
{
// The fixture's files live below one "Comment" folder inside the test folder. That path is the
// root handed to the managers, and the expected texts write it as R.
class SoundManagerPlay : public SoundTest
{
protected:
    std::string m_fn_oRoot() { return m_oFolder.m_fn_oPath("Comment"); }
    // Puts an empty file below the root and makes its folders on the way. ASSERT_NE in a void
    // helper leaves this helper and not the calling test, so after a failure here the test runs
    // on, already marked as failed.
    void m_fn_vTouch(const std::string &_roRelative)
    {
        std::string oPath = m_fn_oRoot();
        Plat_fn_bMakeDirectory(oPath.c_str());
        size_t uiStart = 0, uiSlash;
        // A slash ends one folder prefix, and parents come first: for "Trous/crowd/default.ogg"
        // the loop makes Trous, then Trous/crowd. The results are ignored; a folder that is really
        // missing shows up when fopen fails.
        while ((uiSlash = _roRelative.find('/', uiStart)) != std::string::npos)
        {
            Plat_fn_bMakeDirectory((oPath + "/" + _roRelative.substr(0, uiSlash)).c_str());
            uiStart = uiSlash + 1;
        }
        FILE *pFile = fopen((oPath + "/" + _roRelative).c_str(), "wb");
        ASSERT_NE(pFile, nullptr) << _roRelative;
        fclose(pFile);
    }
};

// Events 1 "Go" (descriptions as given, a missing folder) and 2 "Hop" (one part "H").
void Define(CTestSoundManager &_roManager, const std::vector<std::string> &_roDescriptions, f32x _fWait = 10.0f, f32x _fProbability = 1.0f,
            f32x _fInterval = 0.0f)
{
    // Event numbers start at 1 and slots at 0, so event 1 is m_oEvents[0]. The assign throws away
    // earlier events and leaves a third slot at its defaults, which gives the queue-limit case an
    // event 3 that is accepted and an event 4 that is refused.
    _roManager.m_oEvents.assign(3, SoundManagerEvent());
    _roManager.m_fn_bSetSound(1, "Go", _fInterval, _fWait, _fProbability, _roDescriptions);
    _roManager.m_fn_bSetSound(2, "Hop", 0.0f, _fWait, _fProbability, {"H"});
}

std::string Queue(const CTestSoundManager &_roManager)
{
    std::string oText = "queue";
    char a_cAge[32];
    for (const SoundManagerRequest &roRequest : _roManager.m_oRequests)
    {
        snprintf(a_cAge, sizeof(a_cAge), "%g", roRequest.m_fAge);
        oText.append(" ").append(std::to_string(roRequest.m_iEvent)).append("@").append(a_cAge);
    }
    return oText;
}
} // namespace

TEST_F(SoundManagerPlay, RequestsChoicesAndFileNames)
{
    // One row of the table: the steps run on a device and a manager built for that row, and their
    // returned text is joined to the recorded calls, so a row checks both what the device was told
    // and the state that was left.
    struct SCase
    {
        const char *m_szWhat;
        bool m_bRandom;
        std::function<std::string(CTestSoundManager &, CRecordingDevice &)> m_fnRun;
        std::string m_oExpected; // device calls, then what the case adds; R is the root folder
    };
    const std::vector<SCase> aoCases = {
        {"a request queued while another event plays waits, ages, and is dropped past its maximum wait", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A"}, 0.5f);
             // Both files can be opened, so the absence of Hop from the expected calls comes from
             // the dropped request and not from a failed open.
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg", m.m_oRoot + "/Hop/01-1-H.ogg"};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             d.m_bTalkPlaying = true;
             m.m_fn_bPlaySound(2, {});
             // Three steps of 0.25 bring the age to 0.75, past the limit of 0.5, yet the request
             // is still listed: while the talk stream plays, requests age but their wait is not
             // judged.
             for (i32x i = 1; i <= 3; ++i)
                 m.m_fn_vUpdateEvents(i * 0.25f, 0.25f);
             std::string oWaiting = Queue(m);
             d.m_bTalkPlaying = false;
             // With the talk over, event 1 is stopped and closed, and the request, by now too old,
             // goes without an open call.
             m.m_fn_vUpdateEvents(1.0f, 0.25f);
             return oWaiting + "; " + Queue(m);
         },
         "open R/Go/01-1-A.ogg, play 01-1-A.ogg, stop 01-1-A.ogg, close 01-1-A.ogg; queue 2@0.75; queue"},
        {"with the probability factor 0 and a random generator every request is dropped at its first check", true,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A"});
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg"};
             // The events keep their own probability of 1, so it is the manager's factor alone
             // that brings the chance to 0. Both ways of queuing are tried, and neither reaches
             // the device.
             m.m_fProbabilityFactor = 0.0f;
             m.m_fn_bPlaySound(1, {});
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return Queue(m);
         },
         "; queue"},
        {"without a random generator the choice is sentence 1 variant 1 and probability drops nothing", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             // The probability of 0 would drop the request if a draw were made; with a null
             // generator it plays. Two sentences are defined so that choosing the first one is
             // visible in the file name.
             Define(m, {"A", "B"}, 10.0f, 0.0f);
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg"};
             m.m_fn_bPlaySound(1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return Queue(m);
         },
         "open R/Go/01-1-A.ogg, play 01-1-A.ogg; queue"},
        {"checks off: neither the wait nor the probability drops a request", true,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             // A wait of 0 with a step of 5 and a probability of 0 would each be enough to drop
             // the request, so the play call proves that m_bChecksOff skips both checks.
             Define(m, {"A"}, 0.0f, 0.0f);
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg"};
             m.m_bChecksOff = 1;
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 5.0f);
             return Queue(m);
         },
         "open R/Go/01-1-A.ogg, play 01-1-A.ogg; queue"},
        {"sentence 5 of 3 tries 5, then 1, then 2", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A", "B", "C"});
             // Sentence 5 is out of range and leaves no device call. Sentence 1 is tried under
             // form A and form B, which are the same name here, hence the two opens; its clean-up
             // has no opened name to give. Sentence 2 is the one that exists, and it becomes the
             // event's current sentence.
             d.m_oExisting = {m.m_oRoot + "/Go/02-1-B.ogg"};
             m.m_fn_bPlaySoundEx(1, 5, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return std::to_string(m.m_oEvents[0].m_iSentence);
         },
         "open R/Go/01-1-A.ogg, open R/Go/01-1-A.ogg, stop , close , open R/Go/02-1-B.ogg, play 02-1-B.ogg; 2"},
        {"a sentence whose parts all fail stops what it opened; the request is gone", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A,B"});
             // Part A opens and part B fails in both forms. One missing part is enough to give up
             // the sentence, so A is stopped and closed again without having been played.
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg"};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return Queue(m) + (m.m_poCurrentEvent ? " current" : " idle");
         },
         "open R/Go/01-1-A.ogg, open R/Go/01-2-B.ogg, open R/Go/01-2-B.ogg, stop 01-1-A.ogg, close 01-1-A.ogg, stop , close ; queue idle"},
        {"$crowd without a second '$' is default.ogg in Trous/ + folder A", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"$crowd"});
             d.m_oExisting = {m.m_oRoot + "/Trous/crowd/default.ogg"};
             // The argument "Ann" is passed on to the resolver together with the name after the
             // '$', which the test resolver records as "crowd(Ann)".
             m.m_fn_bPlaySoundEx(1, 1, 1, {"Ann"});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return m.m_oResolved[0];
         },
         "open R/Trous/crowd/default.ogg, play default.ogg; crowd(Ann)"},
        {"$crowd$x is default$x.ogg when that file exists", false,
         [this](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"$crowd$x"});
             // The choice between default$x.ogg and default.ogg looks at the disk, while
             // m_oExisting decides what the recording device can open. The file therefore has to
             // be present in both places.
             m_fn_vTouch("Trous/crowd/default$x.ogg");
             d.m_oExisting = {m.m_oRoot + "/Trous/crowd/default$x.ogg"};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return m.m_oResolved[0];
         },
         "open R/Trous/crowd/default$x.ogg, play default$x.ogg; crowd"},
        {"$crowd$y without that file is default.ogg", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"$crowd$y"});
             // The device would open default$y.ogg, but no such file was made on disk, so
             // default.ogg is chosen. This shows that the device is not asked which name exists.
             d.m_oExisting = {m.m_oRoot + "/Trous/crowd/default.ogg", m.m_oRoot + "/Trous/crowd/default$y.ogg"};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return m.m_oResolved[0];
         },
         "open R/Trous/crowd/default.ogg, play default.ogg; crowd"},
        {"form B is opened when form A fails", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"$two"});
             // The resolver gives "$two" a different folder for each form. Just the folder of form
             // B holds a file, so the first open fails and the second one plays.
             d.m_oExisting = {m.m_oRoot + "/Trous/crowd/default.ogg"};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return std::string(m.m_poCurrentEvent ? "current" : "idle");
         },
         "open R/Trous/missing/default.ogg, open R/Trous/crowd/default.ogg, play default.ogg; current"},
        {"a reference the resolver refuses fails the sentence", false,
         [](CTestSoundManager &m, CRecordingDevice &) {
             // No open call is expected: a refused reference leaves no path to try, and the
             // clean-up still runs with empty names.
             Define(m, {"$fail$x"});
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return m.m_oResolved[0];
         },
         "stop , close ; fail"},
        {"a queue limited to 2 drops the oldest for a third; refusals queue nothing", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A"});
             // Requests for events 1, 2 and 3 are all accepted, the third pushing out event 1.
             // Event numbers 4 and 0 are refused, and so are a valid event at talk volume 0 and
             // one on a disabled manager, giving 1110000.
             m.m_iMaxRequests = 2;
             std::string oAnswers;
             oAnswers += std::to_string(m.m_fn_bPlaySound(1, {}));
             oAnswers += std::to_string(m.m_fn_bPlaySound(2, {}));
             oAnswers += std::to_string(m.m_fn_bPlaySound(3, {}));
             oAnswers += std::to_string(m.m_fn_bPlaySound(4, {}));
             oAnswers += std::to_string(m.m_fn_bPlaySound(0, {}));
             d.m_fTalkVolume = 0.0f;
             oAnswers += std::to_string(m.m_fn_bPlaySound(1, {}));
             d.m_fTalkVolume = 1.0f;
             m.m_bEnabled = false;
             oAnswers += std::to_string(m.m_fn_bPlaySound(1, {}));
             // The step is 1.0, but the manager is still disabled, so the update neither ages nor
             // plays the two requests and both ages stay 0.
             m.m_fn_vUpdateEvents(0.0f, 1.0f);
             return oAnswers + " " + Queue(m);
         },
         "; 1110000 queue 2@0 3@0"},
        {"parts play one after another, each once the talk stream is over; the duration is their sum", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A,B,C"});
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg", m.m_oRoot + "/Go/01-2-B.ogg", m.m_oRoot + "/Go/01-3-C.ogg"};
             // The lengths are in milliseconds: 300 + 500 + 200 make 1.0 second, so a start at 0
             // gives the end time 1 for both the manager and the event.
             d.m_oLengths = {{"01-1-A.ogg", 300}, {"01-2-B.ogg", 500}, {"01-3-C.ogg", 200}};
             m.m_fn_bPlaySoundEx(1, 1, 1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             char a_cEnd[32];
             snprintf(a_cEnd, sizeof(a_cEnd), "%g %g", m.m_fn_fGetLastSoundEnd(), m.m_oEvents[0].m_fLastPlayEnd);
             // The mark splits the calls: the three opens and the first play come from the first
             // update, and nothing more may appear until the talk stream is over.
             d.m_oCalls.push_back("|");
             d.m_bTalkPlaying = true;
             m.m_fn_vUpdateEvents(0.1f, 0.1f);
             d.m_bTalkPlaying = false;
             // Three updates finish three parts: the first closes A and plays B, the second closes
             // B and plays C, the third closes C and leaves the manager idle.
             for (i32x i = 2; i <= 4; ++i)
                 m.m_fn_vUpdateEvents(i * 0.1f, 0.1f);
             char a_cMode[32];
             snprintf(a_cMode, sizeof(a_cMode), " kind %d mode %#x", d.m_iLastKind, d.m_uiLastMode);
             return std::string(a_cEnd) + (m.m_poCurrentEvent ? " current" : " idle") + a_cMode;
         },
         "open R/Go/01-1-A.ogg, open R/Go/01-2-B.ogg, open R/Go/01-3-C.ogg, play 01-1-A.ogg, |, stop 01-1-A.ogg, close 01-1-A.ogg, "
         "play 01-2-B.ogg, stop 01-2-B.ogg, close 01-2-B.ogg, play 01-3-C.ogg, stop 01-3-C.ogg, close 01-3-C.ogg; 1 1 idle kind 2 mode 0x80151"},
        {"a request waits in the queue while its event's minimum interval runs", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             // A wait of 100 keeps the requests from growing too old. The interval of 2.0 counts
             // from the end at 1.0, so event 1 may play again at 3.0 but not at 2.9, which is 1.9
             // after that end.
             Define(m, {"A"}, 100.0f, 1.0f, 2.0f);
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg"};
             m.m_fn_bPlaySound(1, {});
             m.m_fn_vUpdateEvents(0.0f, 0.0f); // ends at 1.0
             m.m_fn_bPlaySound(2, {});
             m.m_fn_bPlaySound(1, {});
             m.m_fn_vUpdateEvents(1.5f, 0.1f); // 1 waits, 2 is dropped as it cannot be opened
             d.m_oCalls.push_back("| " + Queue(m));
             m.m_fn_vUpdateEvents(2.9f, 0.1f);
             d.m_oCalls.push_back("| " + Queue(m));
             m.m_fn_vUpdateEvents(3.0f, 0.1f);
             return Queue(m);
         },
         "open R/Go/01-1-A.ogg, play 01-1-A.ogg, stop 01-1-A.ogg, close 01-1-A.ogg, open R/Hop/01-1-H.ogg, open R/Hop/01-1-H.ogg, stop , "
         "close , | queue 1@0.1, | queue 1@0.2, open R/Go/01-1-A.ogg, play 01-1-A.ogg; queue"},
        {"the minimum gap follows the end of the last event", false,
         [](CTestSoundManager &m, CRecordingDevice &d) {
             Define(m, {"A"});
             d.m_oExisting = {m.m_oRoot + "/Go/01-1-A.ogg", m.m_oRoot + "/Hop/01-1-H.ogg"};
             m.m_fMinimumGap = 0.5f;
             // An update with nothing queued must leave the device alone, even with a gap set and
             // no event played before.
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             d.m_oCalls.push_back("| gap at 0");
             m.m_fn_vReset();
             // The events and the gap are set again after the reset, so the rest of the case does
             // not depend on what a reset keeps.
             Define(m, {"A"});
             m.m_fMinimumGap = 0.5f;
             m.m_fn_bPlaySound(1, {});
             m.m_fn_vUpdateEvents(0.5f, 0.0f); // ends at 1.5
             m.m_fn_bPlaySound(2, {});
             // Event 1 ends at 0.5 + 1.0 = 1.5, and the gap of 0.5 keeps the device free until
             // 2.0. At 1.9 the request just ages to 0.1.
             m.m_fn_vUpdateEvents(1.9f, 0.1f);
             d.m_oCalls.push_back("| " + Queue(m));
             m.m_fn_vUpdateEvents(2.0f, 0.1f);
             return Queue(m);
         },
         "| gap at 0, open R/Go/01-1-A.ogg, play 01-1-A.ogg, stop 01-1-A.ogg, close 01-1-A.ogg, | queue 2@0.1, open R/Hop/01-1-H.ogg, "
         "play 01-1-H.ogg; queue"},
        {"a request whose event is gone is dropped by the update", false,
         [](CTestSoundManager &m, CRecordingDevice &) {
             Define(m, {"A"});
             m.m_fn_bPlaySound(1, {});
             m.m_fn_vClearSounds();
             m.m_fn_vUpdateEvents(0.0f, 0.0f);
             return Queue(m);
         },
         "; queue"},
    };
    // The generator is shared by the two rows that ask for one, and their results do not depend on
    // the numbers drawn: one has a chance of 0, the other has its checks off.
    CRandomUnique oRandom(1);
    for (const SCase &roCase : aoCases)
    {
        SCOPED_TRACE(roCase.m_szWhat);
        // The device is declared before the manager that points to it, so it is destroyed after
        // it.
        CRecordingDevice oDevice;
        CTestSoundManager oManager(&oDevice, m_fn_oRoot(), roCase.m_bRandom ? &oRandom : nullptr);
        // The case runs in a statement of its own. Inside the + expression below, the order of
        // evaluation is not fixed, and the calls could be taken before the case had made them.
        std::string oAdded = roCase.m_fnRun(oManager, oDevice);
        std::string oText = oDevice.m_fn_oTakeCalls() + "; " + oAdded;
        const std::string oRoot = m_fn_oRoot();
        std::string oShort;
        // Copies the text while writing R for the root: with the root "/t/Comment", "open
        // /t/Comment/Go" becomes "open R/Go". When no root is left, the remainder is appended and
        // the loop ends; a remainder of length 0 is valid for append.
        for (size_t uiFrom = 0, uiAt;; uiFrom = uiAt + oRoot.size())
        {
            uiAt = oText.find(oRoot, uiFrom);
            oShort.append(oText, uiFrom, uiAt == std::string::npos ? std::string::npos : uiAt - uiFrom);
            if (uiAt == std::string::npos)
                break;
            oShort.push_back('R');
        }
        oText = oShort;
        EXPECT_EQ(oText, roCase.m_oExpected);
    }
    // The log is read once after the whole table, so this proves that some row wrote these lines,
    // not which one.
    std::string oLog = m_fn_oLog();
    for (const char *szLine : {"Sound manager > Cannot load sounds : ", "Sound manager > Cannot play event : Go (1)"})
        EXPECT_NE(oLog.find(szLine), std::string::npos) << szLine;
}

TEST_F(SoundManagerPlay, BuildFileNamesFillsTheOutputsItIsGiven)
{
    CRecordingDevice oDevice;
    CTestSoundManager oManager(&oDevice, m_fn_oRoot(), nullptr);
    // The four starting values differ from the results, so an output that was left unwritten would
    // show up.
    std::string oFileA = "a", oFolderA = "b", oFileB = "c", oFolderB = "d";
    // An empty part name is refused, but the outputs are still filled: the file names with
    // "default" and the folders with the folder passed in.
    EXPECT_FALSE(oManager.m_fn_bBuildFileNames("", "F", 1, 1, &oFileA, &oFolderA, &oFileB, &oFolderB, {}));
    EXPECT_EQ(oFileA + oFolderA + oFileB + oFolderB, "defaultFdefaultF");
    EXPECT_TRUE(oManager.m_fn_bBuildFileNames("Allez", "F", 3, 2, &oFileA, &oFolderA, &oFileB, &oFolderB, {}));
    EXPECT_EQ(oFileA + " " + oFolderA + " " + oFileB + " " + oFolderB, "03-2-Allez.ogg F 03-2-Allez.ogg F");
    // Without variant numbering the second number is left out of the name, and 03-2-Allez.ogg
    // becomes 03-Allez.ogg. Null folder outputs are accepted.
    oManager.m_bVariantNumbering = 0;
    EXPECT_TRUE(oManager.m_fn_bBuildFileNames("Allez", "F", 3, 2, &oFileA, nullptr, &oFileB, nullptr, {}));
    EXPECT_EQ(oFileA, "03-Allez.ogg");
    // Only one file output: the names stay "default".
    EXPECT_TRUE(oManager.m_fn_bBuildFileNames("Allez", "F", 3, 2, &oFileA, nullptr, nullptr, nullptr, {}));
    EXPECT_EQ(oFileA, "default");
    EXPECT_TRUE(oManager.m_fn_bBuildFileNames("$crowd", "F", 1, 1, nullptr, &oFolderA, nullptr, &oFolderB, {}));
    EXPECT_EQ(oFolderA, m_fn_oRoot() + "/Trous/crowd");
    // All four outputs may be null. A lone '$' still reaches the resolver, with an empty name.
    EXPECT_TRUE(oManager.m_fn_bBuildFileNames("$", "F", 1, 1, nullptr, nullptr, nullptr, nullptr, {}));
    EXPECT_EQ(oManager.m_oResolved.back(), "");
}

// Sentences on the FMOD device on NoSound: sine-wave parts played one after another as talk
// streams, the next request after the minimum gap, references and a missing part.
TEST_F(SoundManagerPlay, SentencesPlayAsTalkStreamsOnTheNoSoundClock)
{
    struct SPart
    {
        const char *m_szFile;
        i32x m_iMs;
    };
    // Broken gets its first part alone, and default$y.ogg is left out, so that the last two steps
    // meet a missing part and a reference that has to fall back.
    for (const SPart &roPart : {SPart{"Go/01-1-Allez.ogg", 300}, SPart{"Go/01-2-Vite.ogg", 500}, SPart{"Go/01-3-Hop.ogg", 200}, SPart{"Broken/01-1-Allez.ogg", 100},
                                SPart{"Hop/01-1-Encore.ogg", 200}, SPart{"Trous/crowd/default$x.ogg", 100},
                                SPart{"Trous/crowd/default.ogg", 150}})
    {
        m_fn_vTouch(roPart.m_szFile);
        // The touch above made the folders; this fills the file. Multiplying before dividing keeps
        // the integer arithmetic exact: 44100 * 300 / 1000 is 13230 samples, while 300 / 1000
        // alone would be 0.
        ASSERT_TRUE(fmodtest::fn_bWrite(m_fn_oRoot() + "/" + roPart.m_szFile, fmodtest::C_iOgg, 1, 44100,
                                        fmodtest::fn_oSine(44100 * roPart.m_iMs / 1000, 44100, 440.0, 8000.0)));
    }
    Sound_CFModDevice &ro = m_fn_roStart();
    CRandomUnique oRandom(1);
    CTestSoundManager oManager(&ro, m_fn_oRoot(), &oRandom);
    oManager.m_oEvents.assign(4, SoundManagerEvent());
    // With no descriptions given, the part names are taken from the files in the event's folder,
    // so the files have to be written before this call. The check on m_oPartNames below depends on
    // it.
    EXPECT_EQ(oManager.m_fn_bSetSound(1, "Go", 0.0f, 10.0f, 1.0f, {}), 1);
    EXPECT_EQ(oManager.m_fn_bSetSound(2, "Hop", 0.0f, 10.0f, 1.0f, {}), 1);
    EXPECT_EQ(oManager.m_fn_bSetSound(3, "Ref", 0.0f, 10.0f, 1.0f, {"($crowd$x, $crowd$y)"}), 1);
    EXPECT_EQ(oManager.m_fn_bSetSound(4, "Broken", 0.0f, 10.0f, 1.0f, {"Allez, Nowhere"}), 1);
    ASSERT_EQ(oManager.m_oEvents[0].m_oSentences[0].m_oPartNames, (std::vector<std::string>{"Allez", "Vite", "Hop"}));

    // Frames of 10 ms: the device mixes, then the manager updates; returns what played when.
    f32x fNow = 0.0f;
    std::vector<std::string> oPlayed;
    // The device steps before the manager, so a stream that ends within a frame is noticed by that
    // frame's update. A line is added just when the current file changes, as name@frame, with the
    // frame counted in hundredths of a second and rounded against float drift.
    auto fn_vFrames = [&](i32x _iCount) {
        for (i32x i = 0; i < _iCount; ++i)
        {
            s_fn_vStep(10, ro, 0.01f);
            fNow += 0.01f;
            oManager.m_fn_vUpdateEvents(fNow, 0.01f);
            std::string oCurrent = oManager.m_poCurrentEvent ? oManager.m_poCurrentEvent->m_oCurrentFile : "-";
            if (oPlayed.empty() || oPlayed.back().substr(0, oPlayed.back().find('@')) != oCurrent)
                oPlayed.push_back(oCurrent + "@" + std::to_string((i32x)(fNow * 100.0f + 0.5f)));
        }
    };
    ASSERT_TRUE(oManager.m_fn_bPlaySoundEx(1, 1, 1, {}));
    fn_vFrames(1);
    EXPECT_NEAR(oManager.m_fn_fGetLastSoundEnd(), 0.01f + 1.0f, 1e-4) << "the duration is the sum of the parts";
    // All parts are already open as talk streams while the first one plays, which lets the next
    // part start without loading.
    for (const char *szName : {"01-1-Allez.ogg", "01-2-Vite.ogg", "01-3-Hop.ogg"})
    {
        ASSERT_EQ(ro.m_fn_roGetSounds().count(szName), 1u) << szName;
        EXPECT_EQ(ro.m_fn_roGetSounds().at(szName).m_eKind, 2) << szName;
    }
    EXPECT_TRUE(ro.m_fn_bIsKindPlaying(2));
    oManager.m_fMinimumGap = 0.5f;
    ASSERT_TRUE(oManager.m_fn_bPlaySound(2, {})); // waits for the talk and for the gap
    fn_vFrames(200);
    // A part takes its length plus one frame: 300 ms from frame 1 leads to 32, 500 ms to 83, 200
    // ms to 104. The gap counts from the computed end at 1.01 and not from the real one at 1.04,
    // so Encore starts at 152 rather than after 154.
    EXPECT_EQ(oPlayed, (std::vector<std::string>{"01-1-Allez.ogg@1", "01-2-Vite.ogg@32", "01-3-Hop.ogg@83", "-@104",
                                                 "01-1-Encore.ogg@152", "-@173"}));
    EXPECT_TRUE(ro.m_fn_roGetSounds().empty()) << "every part closed after it played";

    // A reference: "$crowd$x" finds default$x.ogg, "$crowd$y" falls back to default.ogg.
    oPlayed.clear();
    ASSERT_TRUE(oManager.m_fn_bPlaySound(3, {"Ann"}));
    fn_vFrames(60);
    // Encore's computed end is 1.52 + 0.2 = 1.72, and the gap of 0.5 holds the reference back
    // until frame 223. Its parts of 100 and 150 ms then take 11 and 16 frames.
    EXPECT_EQ(oPlayed, (std::vector<std::string>{"-@202", "default$x.ogg@223", "default.ogg@234", "-@250"}));
    EXPECT_EQ(oManager.m_oResolved, (std::vector<std::string>{"crowd(Ann)", "crowd(Ann)", "crowd(Ann)"}));

    // A missing part: both failure lines, and the part already opened is closed again.
    ASSERT_TRUE(oManager.m_fn_bPlaySound(4, {}));
    oPlayed.clear();
    // The gap after the reference's computed end at about 2.48 runs to about 2.98, so 60 frames
    // from 262 are needed for the request to be tried at all.
    fn_vFrames(60);
    EXPECT_EQ(oPlayed, (std::vector<std::string>{"-@262"})) << "nothing plays";
    EXPECT_EQ(oManager.m_poCurrentEvent, nullptr);
    EXPECT_TRUE(ro.m_fn_roGetSounds().empty());
    std::string oLog = m_fn_oLog();
    // Both paths in the line are the same, because form A and form B differ for references but not
    // for a plain part name.
    EXPECT_NE(oLog.find("Sound manager > Cannot load sounds : " + m_fn_oRoot() + "/Broken/01-2-Nowhere.ogg and " + m_fn_oRoot() +
                        "/Broken/01-2-Nowhere.ogg"),
              std::string::npos);
    EXPECT_NE(oLog.find("Sound manager > Cannot play event : Broken (1)"), std::string::npos);
}
