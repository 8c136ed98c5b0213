// Tests of the sound script library: every name bound to the device by the creation step, a
// script compiled with the project's compiler calling all 34, and one table of calls (with
// wrong argument counts) run on the FMOD device on NoSound and on the silent device.
#include "SoundTestSupport.h"
#include "basic/Assert.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_External.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <cstdio>
#include <functional>

namespace
{
// The compiler needs a declaration for each native the script calls, so these 34 lines are put in
// front of the script body in SetUp. The parameter lists matter beyond compiling: CloseStream and
// IsStreamEnded take one argument, StopStream and PauseStream two, PlayStream three and OpenStream
// four, which are the counts that the table test later violates on purpose.
const char *const s_szPrelude = R"(
extern func void SetVolume(f32x v);
extern func void NextMp3();
extern func void PlayMp3();
extern func void StopMp3();
extern func void PauseMp3();
extern func f32x GetMp3Volume();
extern func void SetMp3Volume(f32x v);
extern func szx GetMp3FileName(i32x i);
extern func i32x GetNumLoadedMp3();
extern func i32x GetCurrentMp3Index();
extern func void LoadSound(szx n, szx f);
extern func void LoadSoundLoop(szx n, szx f);
extern func i32x PlaySound(szx n, f32x v);
extern func void StopSound(i32x h);
extern func void FadeOutSound();
extern func i32x IsPlayingSound(i32x h);
extern func void DestroySound(szx n);
extern func f32x GetVolume();
extern func f32x GetGlobalVolume();
extern func void SetGlobalVolume(f32x v);
extern func f32x GetMusicVolume();
extern func void SetMusicVolume(f32x v);
extern func f32x GetTalkVolume();
extern func void SetTalkVolume(f32x v);
extern func void Active2DSound();
extern func void Desactive2DSound();
extern func i32x IsSoundInitialized();
extern func void LoadSoundBank();
extern func void OpenStream(szx n, szx f, i32x m, i32x music);
extern func void CloseStream(szx n);
extern func void PlayStream(szx n, f32x v, f32x t);
extern func void StopStream(szx n, f32x t);
extern func void PauseStream(szx n, i32x p);
extern func i32x IsStreamEnded(szx n);
)";

// Calls every function once; answers a digest of what the getters saw.
const char *const s_szAll = R"(
export func szx All(szx folder, szx music) {
    var szx out;
    var i32x h;
    SetVolume(0.5); SetGlobalVolume(0.2); SetMusicVolume(0.75); SetTalkVolume(0.5);
    out = ftoa(GetVolume()) + " " + ftoa(GetGlobalVolume()) + " " + ftoa(GetMusicVolume()) + " " + ftoa(GetTalkVolume());
    out = out + " init " + itoa(IsSoundInitialized());
    LoadSound("s.wav", folder); LoadSoundLoop("loop.wav", folder);
    Desactive2DSound(); Active2DSound();
    h = PlaySound("s.wav", 1.0);
    out = out + " play " + itoa(h) + " " + itoa(IsPlayingSound(h));
    StopSound(h); FadeOutSound(); LoadSoundBank();
    out = out + " " + itoa(IsPlayingSound(h));
    DestroySound("s.wav");
    out = out + " again " + itoa(PlaySound("s.wav", 1.0));
    OpenStream("m.ogg", folder, 0, 0); PlayStream("m.ogg", 1.0, 0.0); PauseStream("m.ogg", 1);
    out = out + " ended " + itoa(IsStreamEnded("m.ogg"));
    StopStream("m.ogg", 0.0); CloseStream("m.ogg");
    PlayMp3(); PauseMp3(); NextMp3(); StopMp3(); SetMp3Volume(1.0);
    out = out + " mp3 " + itoa(GetNumLoadedMp3()) + " " + itoa(GetCurrentMp3Index()) + " " + GetMp3FileName(0) + " " + ftoa(GetMp3Volume());
    return out;
}
)";

// The order is part of the contract: the first test compares this table index by index with the
// list the library publishes. A new script function has to be added here at the same position, and
// the two checks for 34 have to change with it.
const char *const s_a34_szNames[] = {
    "SetVolume",      "NextMp3",        "PlayMp3",          "StopMp3",        "PauseMp3",         "GetMp3Volume",       "SetMp3Volume",
    "GetMp3FileName", "GetNumLoadedMp3", "GetCurrentMp3Index", "LoadSound",   "LoadSoundLoop",    "PlaySound",          "StopSound",
    "FadeOutSound",   "IsPlayingSound", "DestroySound",     "GetVolume",      "GetGlobalVolume",  "SetGlobalVolume",    "GetMusicVolume",
    "SetMusicVolume", "GetTalkVolume",  "SetTalkVolume",    "Active2DSound",  "Desactive2DSound", "IsSoundInitialized", "LoadSoundBank",
    "OpenStream",     "CloseStream",    "PlayStream",       "StopStream",     "PauseStream",      "IsStreamEnded"};

// Puts the type in front of the value, so an integer 1 and a float 1 give different texts ("int
// 1", "float 1") and a native that answers with the wrong type fails the comparison.
std::string Describe(const Net_CArgument &_roArg)
{
    char a_cText[64];
    switch (_roArg.GetType())
    {
    case Net_CArgument::i32t:
        return "int " + std::to_string(_roArg.m_i32Value);
    case Net_CArgument::f32t:
        // %g prints six significant digits, which hides the rounding of a 32-bit float: 0.2f comes
        // out as "0.2" and not as 0.200000003.
        snprintf(a_cText, sizeof(a_cText), "float %g", _roArg.Get_f32Value());
        return a_cText;
    case Net_CArgument::szt:
        return std::string("string \"") + _roArg.m_fn_szPeekText() + "\"";
    // A result that the native never wrote keeps this type. That is how the table tells "no
    // answer" from a real zero, which reads "int 0" or "float 0".
    case Net_CArgument::eNoType:
        return "none";
    default:
        // An unexpected type yields its number, so the failure message shows what came back.
        return "tag " + std::to_string(_roArg.GetType());
    }
}

// I, F and S build one typed argument each, so that a table row can be written as a short list
// such as {S("s.wav"), F(1.0f)}.
Net_CArgument I(i32x _iValue)
{
    Net_CArgument oArg;
    oArg.Set_i32Value(_iValue);
    return oArg;
}
Net_CArgument F(f32x _fValue)
{
    Net_CArgument oArg;
    oArg.Set_f32Value(_fValue);
    return oArg;
}
Net_CArgument S(const std::string &_roText)
{
    Net_CArgument oArg;
    oArg.Set_szValue(_roText.c_str());
    return oArg;
}

// Holds one compiled script per test, plus a silent device when the test makes one. Natives can be
// reached in two ways: through the script function "All", or directly with Call, which skips the
// script and can therefore pass argument counts the compiler would not see.
class SoundScript : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        m_poParser = std::make_unique<VM_CParser>();
        m_poParser->m_fn_vSetSizes(0x8000, 0x800, 2048);
        // Declarations first, then the script body that uses them. itoa and ftoa are declared here
        // and not in the prelude because they do not belong to the sound library and must stay out
        // of the 34 names.
        std::string oSource = std::string(s_szPrelude) + "extern func szx itoa(i32x v);\nextern func szx ftoa(f32x v);\n" + s_szAll;
        // A compile error is fatal: the test body does not run, and the parser's own message is
        // printed.
        ASSERT_TRUE(m_poParser->m_fn_bCompileText("sound.cnd", oSource.data(), oSource.size())) << m_poParser->m_fn_szGetLastError();
        // The two text helpers the script uses, bound here rather than through a library.
        m_poParser->m_fn_bLinkExternalFunction(nullptr, "itoa", [](void *, VM_CMemory *, ui32x, Net_CArgument *_poArgs, Net_CArgument *_poResult) {
            _poResult->Set_szValue(std::to_string(_poArgs[0].Get_i32Value()).c_str());
            return 0;
        });
        // The same %g format as in Describe. It gives "0.5" for 0.5 and a bare "0" for zero, and
        // the expected digests are written with exactly these texts.
        m_poParser->m_fn_bLinkExternalFunction(nullptr, "ftoa", [](void *, VM_CMemory *, ui32x, Net_CArgument *_poArgs, Net_CArgument *_poResult) {
            char a_cText[32];
            snprintf(a_cText, sizeof(a_cText), "%g", _poArgs[0].Get_f32Value());
            _poResult->Set_szValue(a_cText);
            return 0;
        });
    }
    void TearDown() override
    {
        // The parser goes first because its bound functions hold a plain pointer to the device as
        // their owner. Dropping the devices first would leave these pointers dangling while the
        // parser is still alive.
        m_poParser.reset();
        m_poSilent.reset();
        SoundTest::TearDown();
    }
    // Looks the name up in the parser's memory at every call, so the answer reflects the latest
    // binding. SetUp must have compiled the source before, since the names come from its extern
    // declarations.
    VM_CExternalFunction *Function(const char *_szName)
    {
        VM_CMemory *poMemory = m_poParser->m_fn_poGetMemory();
        return poMemory->m_fn_poGetExternalFunction(poMemory->m_fn_iFindExternalFunction(_szName));
    }
    // Calls the bound native as the machine would, with a result the script left empty.
    Net_CArgument Call(const char *_szName, std::vector<Net_CArgument> _aoArgs)
    {
        // Starts without a type, so a native that answers nothing is described as "none".
        Net_CArgument oResult;
        VM_CExternalFunction *poFunction = Function(_szName);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The test below is therefore still needed to avoid calling through a
        // null pointer.
        EXPECT_NE(poFunction, nullptr) << _szName;
        // The count handed over is the real size of the list, right or wrong, so the native's own
        // check sees it. The list is this call's own copy; a native that writes to its arguments
        // cannot change the table row, which is used again for the second device.
        if (poFunction && poFunction->m_fn_GetCallback())
            poFunction->m_fn_GetCallback()(poFunction->m_fn_pGetOwner(), m_poParser->m_fn_poGetMemory(), (ui32x)_aoArgs.size(),
                                           _aoArgs.data(), &oResult);
        return oResult;
    }
    // Must run before a device is asked to load these names. The lengths are chosen for the clock
    // steps in the table: the loop lasts 50 ms, so it has to repeat to be heard after 200 ms.
    void WriteFiles()
    {
        m_fn_oWrite("s.wav", 22050);
        m_fn_oWrite("loop.wav", 2205);
        // 22050 samples at 44100 per second make a stream of 500 ms. The table relies on it: after
        // 200 ms there are 300 ms left, which is inside the last 380 ms, so IsStreamEnded answers
        // 1.
        ASSERT_TRUE(fmodtest::fn_bWrite(m_fn_oSounds() + "/m.ogg", fmodtest::C_iOgg, 1, 44100,
                                        fmodtest::fn_oSine(22050, 44100, 440.0, 8000.0)));
        std::string oMusic = m_oFolder.m_fn_oPath("music");
        Plat_fn_bMakeDirectory(oMusic.c_str());
        // Two tracks are the least that shows both moves of NextMp3: from index 0 to 1, and from 1
        // back to 0.
        for (const char *szName : {"/one.ogg", "/two.ogg"})
            ASSERT_TRUE(fmodtest::fn_bWrite(oMusic + szName, fmodtest::C_iOgg, 1, 44100, fmodtest::fn_oSine(4410, 44100, 440.0, 8000.0)));
    }

    // Members are destroyed in reverse order, which would take the silent device before the parser
    // that points to it. TearDown resets both by hand to get the opposite order.
    std::unique_ptr<VM_CParser> m_poParser;
    // Stays null until a test creates the device. Replacing it leaves the parser's functions
    // pointing at the old owner until they are bound again.
    std::unique_ptr<Sound_CMultiAPI> m_poSilent;
};
} // namespace

TEST_F(SoundScript, CreationBindsAll34NamesToTheDeviceInTheScript)
{
    // Checks the local table first, because the loop below reads it with the fixed bound 34.
    ASSERT_EQ(std::size(s_a34_szNames), 34u);
    i32x iCount = 0;
    const char *const *pszNames = Sound_fn_pszGetScriptFunctionNames(&iCount);
    ASSERT_EQ(iCount, 34);
    for (i32x i = 0; i < 34; ++i)
        EXPECT_STREQ(pszNames[i], s_a34_szNames[i]) << "binding order " << i;

    // The parser passed here makes the creation step do the binding; the test itself registers
    // nothing for this device.
    m_poSilent.reset(Sound_fn_poCreateDevice(3, true, m_poParser.get()));
    for (const char *szName : s_a34_szNames)
    {
        // Fatal, because the next two lines use the pointer without a further check.
        ASSERT_NE(Function(szName), nullptr) << szName;
        EXPECT_NE(Function(szName)->m_fn_GetCallback(), nullptr) << szName;
        EXPECT_EQ(Function(szName)->m_fn_pGetOwner(), m_poSilent.get()) << szName;
    }
    // FadeOutSound and LoadSoundBank are bound to one and the same callback. The line after it
    // compares with StopMp3, to show that the equality is not simply true for every pair.
    EXPECT_EQ(Function("FadeOutSound")->m_fn_GetCallback(), Function("LoadSoundBank")->m_fn_GetCallback());
    EXPECT_NE(Function("FadeOutSound")->m_fn_GetCallback(), Function("StopMp3")->m_fn_GetCallback());

    // Without a parser nothing is bound and nothing breaks.
    std::unique_ptr<Sound_CMultiAPI> poOther(Sound_fn_poCreateDevice(3, true, nullptr));
    Sound_fn_vRegisterScriptFunctions(poOther.get(), nullptr);
    // The earlier binding must survive both steps: the owner is still the first silent device, not
    // the one made without a parser.
    EXPECT_EQ(Function("SetVolume")->m_fn_pGetOwner(), m_poSilent.get());
}

TEST_F(SoundScript, ACompiledScriptCallsEveryFunctionOnEitherDevice)
{
    WriteFiles();
    Sound_CFModDevice &ro = m_fn_roStart();
    // The player has to exist before the script runs, because without one the mp3 getters leave
    // their results empty and the digest would change.
    ASSERT_EQ(ro.m_fn_iCreateMusicPlayer(m_oFolder.m_fn_oPath("music").c_str()), 1);
    // The FMOD device was started without this parser, so its functions are bound here in a
    // separate step.
    Sound_fn_vRegisterScriptFunctions(&ro, m_poParser.get());
    std::vector<Net_CArgument> aoArgs{S(m_fn_oSounds()), S(m_oFolder.m_fn_oPath("music"))};
    Net_CArgument oResult;
    m_poParser->m_fn_iCallFunction("All", 2, aoArgs.data(), &oResult);
    std::string oText = oResult.m_fn_szPeekText();
    // The name is taken from the player and not written out, so the test does not depend on which
    // of the two files is listed first.
    const std::string oName = ro.m_fn_poGetMusicPlayer()->m_fn_szGetName(0);
    // Reading the digest: four volumes as set; init 1; handle 1, playing 1, then 0 after
    // StopSound; "again 0" because the sample was destroyed; the paused stream has not ended; two
    // tracks, index 1 after one NextMp3, the name of track 0, and volume 0.
    EXPECT_EQ(oText, "0.5 0.2 0.75 0.5 init 1 play 1 1 0 again 0 ended 0 mp3 2 1 " + oName + " 0");
    // The script destroys s.wav but not the loop, which must therefore still be in the device's
    // table.
    EXPECT_EQ(ro.m_fn_roGetSounds().count("loop.wav"), 1u);
    EXPECT_EQ(ro.m_fn_roGetSounds().count("m.ogg"), 0u) << "closed again";
    // The volume is read from the channel, which the stopped track left.
    EXPECT_EQ(ro.m_fn_poGetMusicPlayer()->m_fn_fGetVolume(), 0.0f);

    // The same script on the silent device gets the silent answers and no music player.
    m_poSilent.reset(Sound_fn_poCreateDevice(3, true, nullptr));
    // Clears the callbacks and owners left from the FMOD run. Otherwise a name missed by the
    // second registration would still reach the old device and give a believable answer.
    for (const char *szName : s_a34_szNames)
        Function(szName)->m_fn_vBind(nullptr, nullptr);
    Sound_fn_vRegisterScriptFunctions(m_poSilent.get(), m_poParser.get());
    Net_CArgument oSilent;
    m_poParser->m_fn_iCallFunction("All", 2, aoArgs.data(), &oSilent);
    // The two blanks before the last 0 are right: the file name between them is empty. Results
    // that the silent device leaves unwritten arrive in the script as 0 or as empty text.
    EXPECT_EQ(std::string(oSilent.m_fn_szPeekText()), "0 0 0 0 init 0 play 0 0 0 again 0 ended 0 mp3 0 0  0");
}

TEST_F(SoundScript, OneTableOfCallsOnTheFmodDeviceAndOnTheSilentDevice)
{
    WriteFiles();
    const std::string oSounds = m_fn_oSounds(), oMusic = m_oFolder.m_fn_oPath("music");
    struct SRow
    {
        const char *m_szName;               // "step" moves the clock by the first argument in ms; "player" loads the music folder
        std::vector<Net_CArgument> m_aoArgs;
        const char *m_szFmod, *m_szSilent;  // the result as the script sees it
        ui32x m_uiFmodReports, m_uiSilentReports; // wrong argument counts report once each
    };
    // The rows are one story, not separate cases; each depends on the state left by those before
    // it. The first PlaySound gets handle 1, the one made while 2D sound is off gets no answer and
    // uses up no handle, so the next one gets 2. The stream is paused for 400 ms and keeps its
    // place, still "ended" at 1; the next 400 ms carry it past its 500 ms and the answer drops to
    // 0. Inserting a row that plays or steps shifts the numbers that follow.
    const std::vector<SRow> aoRows = {
        // No music player yet: the results stay as the script had them.
        {"GetMp3Volume", {}, "none", "none", 0, 0},
        {"GetMp3FileName", {I(0)}, "none", "none", 0, 0},
        {"GetNumLoadedMp3", {}, "none", "none", 0, 0},
        {"GetCurrentMp3Index", {}, "none", "none", 0, 0},
        {"NextMp3", {}, "none", "none", 0, 0},
        {"PlayMp3", {}, "none", "none", 0, 0},
        {"StopMp3", {}, "none", "none", 0, 0},
        {"PauseMp3", {}, "none", "none", 0, 0},
        {"SetMp3Volume", {F(0.5f)}, "none", "none", 0, 0},
        {"IsSoundInitialized", {}, "int 1", "int 0", 0, 0},
        // Volumes: setters answer nothing, getters read back.
        {"SetVolume", {F(0.5f)}, "none", "none", 0, 0},
        {"GetVolume", {}, "float 0.5", "float 0", 0, 0},
        {"SetGlobalVolume", {F(0.2f)}, "none", "none", 0, 0},
        {"GetGlobalVolume", {}, "float 0.2", "float 0", 0, 0},
        {"SetMusicVolume", {F(0.75f)}, "none", "none", 0, 0},
        {"GetMusicVolume", {}, "float 0.75", "float 0", 0, 0},
        {"SetTalkVolume", {F(0.5f)}, "none", "none", 0, 0},
        {"GetTalkVolume", {}, "float 0.5", "float 0", 0, 0},
        {"SetVolume", {}, "none", "none", 0, 0}, // a missing argument reads 0
        {"GetVolume", {}, "float 0", "float 0", 0, 0},
        {"SetVolume", {F(1.0f)}, "none", "none", 0, 0},
        // Samples and 2D play.
        {"LoadSound", {S("s.wav"), S(oSounds + "/./")}, "none", "none", 0, 0},
        {"LoadSoundLoop", {S("loop.wav"), S(oSounds)}, "none", "none", 0, 0},
        {"PlaySound", {S("s.wav"), F(1.0f)}, "int 1", "int 0", 0, 0},
        {"IsPlayingSound", {I(1)}, "int 1", "int 0", 0, 0},
        {"StopSound", {I(1)}, "none", "none", 0, 0},
        {"IsPlayingSound", {I(1)}, "int 0", "int 0", 0, 0},
        {"Desactive2DSound", {}, "none", "none", 0, 0},
        {"PlaySound", {S("s.wav"), F(1.0f)}, "none", "none", 0, 0},
        {"Active2DSound", {}, "none", "none", 0, 0},
        {"PlaySound", {S("loop.wav"), F(1.0f)}, "int 2", "int 0", 0, 0},
        {"step", {I(200)}, "none", "none", 0, 0},
        {"IsPlayingSound", {I(2)}, "int 1", "int 0", 0, 0}, // 50 ms, looping
        {"FadeOutSound", {}, "none", "none", 0, 0},
        {"LoadSoundBank", {}, "none", "none", 0, 0},
        {"IsPlayingSound", {I(2)}, "int 1", "int 0", 0, 0},
        {"DestroySound", {S("s.wav")}, "none", "none", 0, 0},
        {"PlaySound", {S("s.wav"), F(1.0f)}, "int 0", "int 0", 0, 0},
        {"PlaySound", {}, "int 0", "int 0", 0, 0},
        // Streams: "IsStreamEnded" is 1 in the last 380 ms only, 0 once stopped.
        {"OpenStream", {S("m.ogg"), S(oSounds), I(0x10), I(0)}, "none", "none", 0, 0},
        {"PlayStream", {S("m.ogg"), F(1.0f), F(0.0f)}, "none", "none", 0, 0},
        {"IsStreamEnded", {S("m.ogg")}, "int 0", "int 0", 0, 0},
        {"step", {I(200)}, "none", "none", 0, 0},
        {"IsStreamEnded", {S("m.ogg")}, "int 1", "int 0", 0, 0},
        {"PauseStream", {S("m.ogg"), I(1)}, "none", "none", 0, 0},
        {"step", {I(400)}, "none", "none", 0, 0},
        {"IsStreamEnded", {S("m.ogg")}, "int 1", "int 0", 0, 0},
        {"PauseStream", {S("m.ogg"), I(0)}, "none", "none", 0, 0},
        {"step", {I(400)}, "none", "none", 0, 0},
        {"IsStreamEnded", {S("m.ogg")}, "int 0", "int 0", 0, 0},
        {"StopStream", {S("m.ogg"), F(0.0f)}, "none", "none", 0, 0},
        {"CloseStream", {S("m.ogg")}, "none", "none", 0, 0},
        // Wrong counts: one assertion, and the missing arguments read empty.
        {"OpenStream", {S("m.ogg"), S(oSounds)}, "none", "none", 1, 1},
        {"IsStreamEnded", {}, "int 0", "int 0", 1, 1},
        {"IsStreamEnded", {S("m.ogg"), I(1)}, "int 0", "int 0", 1, 1},
        {"PlayStream", {S("m.ogg")}, "none", "none", 1, 1},
        {"StopStream", {S("m.ogg")}, "none", "none", 1, 1},
        {"PauseStream", {}, "none", "none", 1, 1},
        {"CloseStream", {}, "none", "none", 1, 1},
        {"CloseStream", {S("m.ogg")}, "none", "none", 0, 0},
        {"OpenStream", {}, "none", "none", 1, 1},
        // With a music player (slot 7; the silent device makes none).
        {"player", {}, "none", "none", 0, 0},
        {"GetNumLoadedMp3", {}, "int 2", "none", 0, 0},
        {"GetCurrentMp3Index", {}, "int 0", "none", 0, 0},
        {"PlayMp3", {}, "none", "none", 0, 0},
        {"GetMp3Volume", {}, "float 1", "none", 0, 0}, // the effects factor at creation
        {"SetMp3Volume", {F(0.0f)}, "none", "none", 0, 0},
        {"GetMp3Volume", {}, "float 0", "none", 0, 0},
        {"NextMp3", {}, "none", "none", 0, 0},
        {"GetCurrentMp3Index", {}, "int 1", "none", 0, 0},
        {"GetMp3FileName", {I(7)}, "string \"\"", "none", 1, 0}, // the bad-index warning
        {"PauseMp3", {}, "none", "none", 0, 0},
        {"StopMp3", {}, "none", "none", 0, 0},
        {"NextMp3", {}, "none", "none", 0, 0},
        {"GetCurrentMp3Index", {}, "int 0", "none", 0, 0},
    };
    // The FMOD pass comes first. Both passes run the same rows and differ only in the expected
    // column.
    for (bool bSilent : {false, true})
    {
        Sound_CMultiAPI *poDevice;
        if (bSilent)
        {
            // The FMOD device is gone from here on, while the bound functions still name it as
            // owner. Nothing may be called until the loop below has unbound them.
            m_poDevice.reset();
            m_poSilent.reset(Sound_fn_poCreateDevice(3, true, nullptr));
            poDevice = m_poSilent.get();
        }
        else
            poDevice = &m_fn_roStart();
        for (const char *szName : s_a34_szNames)
            Function(szName)->m_fn_vBind(nullptr, nullptr);
        Sound_fn_vRegisterScriptFunctions(poDevice, m_poParser.get());
        // Starts the pass with fresh assertion sites, so reports from the setup or from the first
        // pass cannot suppress one that a row expects.
        fn_vAssertResetSites();
        i32x iRow = 0;
        for (const SRow &roRow : aoRows)
        {
            ++iRow;
            // Names the device and the row, counted from 1, in the failure message, since many
            // rows call the same function.
            SCOPED_TRACE(std::string(bSilent ? "silent " : "fmod ") + "row " + std::to_string(iRow) + " " + roRow.m_szName);
            // The report counter keeps running through the test, so each row is judged by the
            // difference.
            ui32x uiReports = fn_uiAssertGetReportCount();
            std::string oResult = "none";
            // Converted to std::string to compare the text; two plain char pointers would compare
            // addresses.
            if (std::string(roRow.m_szName) == "step")
            {
                // Time moves in steps of 10 ms, with the same span given to the device as 0.01
                // seconds. A row of 200 makes 20 steps, so the device is updated along the way and
                // not in one jump.
                for (i32x iMs = 0; iMs < roRow.m_aoArgs[0].m_i32Value; iMs += 10)
                    s_fn_vStep(10, *poDevice, 0.01f);
            }
            else if (std::string(roRow.m_szName) == "player")
                poDevice->m_fn_iCreateMusicPlayer(oMusic.c_str());
            else
                oResult = Describe(Call(roRow.m_szName, roRow.m_aoArgs));
            // The step and player rows never set the result, so their expected text is "none" on
            // both devices.
            EXPECT_EQ(oResult, bSilent ? roRow.m_szSilent : roRow.m_szFmod);
            EXPECT_EQ(fn_uiAssertGetReportCount() - uiReports, bSilent ? roRow.m_uiSilentReports : roRow.m_uiFmodReports);
            // A site reports once until it is reset. Without this line the second IsStreamEnded
            // row with a wrong count would add no report and fail its expected 1.
            fn_vAssertResetSites();
        }
    }
    // The counts above show that something was reported; the log shows what. There is one
    // condition text for each argument count the stream functions require, from one to four.
    std::string oLog = m_fn_oLog();
    for (const char *szCondition : {"uiNumParam==1", "uiNumParam==2", "uiNumParam==3", "uiNumParam==4"})
        EXPECT_NE(oLog.find(szCondition), std::string::npos) << szCondition;
    EXPECT_NE(oLog.find("wrong num of param"), std::string::npos);
}
