// The scripts' sound library: 34 external functions bound to the sound device, so that with
// the silent device every one of them answers the silent values.
#include "sound/Sound_Multi_API.h"
#include "sound/Sound_FilePath.h"
#include "basic/Assert.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"

namespace
{
using SArgs = VM_SNativeArgs;

// Expands at the top of a script function: it wraps the raw arguments, casts the owner and returns
// 0 from that function when there is no device, leaving _poResult unwritten. The cast is
// unchecked, so a function must be linked with a Sound_CMultiAPI as its owner. The last return has
// no semicolon because the place of use supplies it.
#define SOUND_ARGS                                                                                         \
    [[maybe_unused]] const SArgs oArgs{_uiNumArgs, _poArgs};                                               \
    [[maybe_unused]] Sound_CMultiAPI *poDevice = static_cast<Sound_CMultiAPI *>(_pOwner);                  \
    [[maybe_unused]] const ui32x uiNumParam = _uiNumArgs;                                                  \
    if (!poDevice)                                                                                         \
        return 0

// The two load modes differ only in their lowest hex digit, 1 against 2; the remaining bits must
// stay the same in both.
enum : ui32x
{
    SOUND_C_uiModeSample = 0x80131,
    SOUND_C_uiModeSampleLoop = 0x80132
};

// The scripts' plain "Volume" is the effects volume; the master volume goes through the
// GlobalVolume pair.
VM_NATIVE(s_fn_iSetVolume)
{
    SOUND_ARGS;
    poDevice->m_fn_vSetEffectsVolume(oArgs.F(0));
    return 0;
}

VM_NATIVE(s_fn_iNextMp3)
{
    SOUND_ARGS;
    // A device may have no music player, so each Mp3 function tests the pointer first and quietly
    // does nothing without one.
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        poPlayer->m_fn_iNext();
    return 0;
}

VM_NATIVE(s_fn_iPlayMp3)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        poPlayer->m_fn_bPlay();
    return 0;
}

VM_NATIVE(s_fn_iStopMp3)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        poPlayer->m_fn_vStop();
    return 0;
}

VM_NATIVE(s_fn_iPauseMp3)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        poPlayer->m_fn_vPause();
    return 0;
}

VM_NATIVE(s_fn_iGetMp3Volume)
{
    SOUND_ARGS;
    // Without a player the result is not written at all, which differs from answering 0.
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        _poResult->Set_f32Value(poPlayer->m_fn_fGetVolume());
    return 0;
}

VM_NATIVE(s_fn_iSetMp3Volume)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        poPlayer->m_fn_vSetVolume(oArgs.F(0));
    return 0;
}

VM_NATIVE(s_fn_iGetMp3FileName)
{
    SOUND_ARGS;
    // The script's index goes to the player as it is; no range is checked here.
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        _poResult->Set_szValue(poPlayer->m_fn_szGetName(oArgs.I(0)));
    return 0;
}

VM_NATIVE(s_fn_iGetNumLoadedMp3)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        _poResult->Set_i32Value(poPlayer->m_iNumMp3Loaded);
    return 0;
}

VM_NATIVE(s_fn_iGetCurrentMp3Index)
{
    SOUND_ARGS;
    if (Sound_CFilePlayer *poPlayer = poDevice->m_fn_poGetMusicPlayer())
        _poResult->Set_i32Value(poPlayer->m_iCurrentMp3);
    return 0;
}

VM_NATIVE(s_fn_iLoadSound)
{
    SOUND_ARGS;
    // The script gives one folder as text, and fn_oMakeFolderList turns it into a normalised list
    // with that single entry, so "./Sound\x/" is searched as "Sound/x". The load's answer is
    // dropped, so a script is not told of a failure.
    poDevice->m_fn_bLoadSampleFromFolders(oArgs.S(0), fn_oMakeFolderList(oArgs.S(1)), SOUND_C_uiModeSample);
    return 0;
}

VM_NATIVE(s_fn_iLoadSoundLoop)
{
    SOUND_ARGS;
    poDevice->m_fn_bLoadSampleFromFolders(oArgs.S(0), fn_oMakeFolderList(oArgs.S(1)), SOUND_C_uiModeSampleLoop);
    return 0;
}

VM_NATIVE(s_fn_iPlaySound)
{
    SOUND_ARGS;
    // The 2D switch is tested here, before the device is asked. While it is off nothing starts and
    // no handle is written to the result.
    if (poDevice->m_b2DSoundActive)
        _poResult->Set_i32Value(poDevice->m_fn_iPlaySampleNoLength(oArgs.S(0), oArgs.F(1), 0.0f));
    return 0;
}

VM_NATIVE(s_fn_iStopSound)
{
    SOUND_ARGS;
    // The sound is named by its handle, and the fade time is fixed at 0; scripts cannot choose one
    // here.
    poDevice->m_fn_vStopSound(oArgs.I(0), 0.0f);
    return 0;
}

// Stands behind both FadeOutSound and LoadSoundBank: the names can still be linked and called, but
// the call reads no argument, changes nothing and writes no result.
VM_NATIVE(s_fn_iNothing)
{
    return 0;
}

VM_NATIVE(s_fn_iIsPlayingSound)
{
    SOUND_ARGS;
    _poResult->Set_i32Value(poDevice->m_fn_bIsPlaying(oArgs.I(0)) ? 1 : 0);
    return 0;
}

VM_NATIVE(s_fn_iDestroySound)
{
    SOUND_ARGS;
    // Takes the sample's name, not the handle that StopSound and IsPlayingSound take.
    poDevice->m_fn_vReleaseSample(oArgs.S(0));
    return 0;
}

VM_NATIVE(s_fn_iGetVolume)
{
    SOUND_ARGS;
    _poResult->Set_f32Value(poDevice->m_fn_fGetEffectsVolume());
    return 0;
}

VM_NATIVE(s_fn_iGetGlobalVolume)
{
    SOUND_ARGS;
    _poResult->Set_f32Value(poDevice->m_fn_fGetMasterVolume());
    return 0;
}

VM_NATIVE(s_fn_iSetGlobalVolume)
{
    SOUND_ARGS;
    poDevice->m_fn_vSetMasterVolume(oArgs.F(0));
    return 0;
}

VM_NATIVE(s_fn_iGetMusicVolume)
{
    SOUND_ARGS;
    _poResult->Set_f32Value(poDevice->m_fn_fGetMusicVolume());
    return 0;
}

VM_NATIVE(s_fn_iSetMusicVolume)
{
    SOUND_ARGS;
    poDevice->m_fn_vSetMusicVolume(oArgs.F(0));
    return 0;
}

VM_NATIVE(s_fn_iGetTalkVolume)
{
    SOUND_ARGS;
    _poResult->Set_f32Value(poDevice->m_fn_fGetTalkVolume());
    return 0;
}

VM_NATIVE(s_fn_iSetTalkVolume)
{
    SOUND_ARGS;
    poDevice->m_fn_vSetTalkVolume(oArgs.F(0));
    return 0;
}

// Sets only the flag that PlaySound tests; the stream functions below do not look at it.
VM_NATIVE(s_fn_iActive2DSound)
{
    SOUND_ARGS;
    poDevice->m_b2DSoundActive = 1;
    return 0;
}

VM_NATIVE(s_fn_iDesactive2DSound)
{
    SOUND_ARGS;
    poDevice->m_b2DSoundActive = 0;
    return 0;
}

VM_NATIVE(s_fn_iIsSoundInitialized)
{
    SOUND_ARGS;
    _poResult->Set_i32Value(poDevice->m_bInitialised);
    return 0;
}

VM_NATIVE(s_fn_iOpenStream)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==4, "wrong num of param"); // the condition text as the log shows it
    // The mode comes straight from the script, while the fourth argument is reduced to 0 or 1, so
    // 5 is passed on as 1. The fixed true asks the device to log a failure.
    poDevice->m_fn_bOpenMusicStreamFromFolders(oArgs.S(0), fn_oMakeFolderList(oArgs.S(1)), (ui32x)oArgs.I(2), oArgs.I(3) != 0 ? 1 : 0,
                                              true);
    return 0;
}

VM_NATIVE(s_fn_iCloseStream)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==1, "wrong num of param"); // the condition text as the log shows it
    poDevice->m_fn_vCloseStream(oArgs.S(0));
    return 0;
}

VM_NATIVE(s_fn_iPlayStream)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==3, "wrong num of param"); // the condition text as the log shows it
    // The returned handle is dropped, since scripts address streams by name in every stream
    // function.
    poDevice->m_fn_iPlayStreamNoLength(oArgs.S(0), oArgs.F(1), oArgs.F(2));
    return 0;
}

VM_NATIVE(s_fn_iStopStream)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==2, "wrong num of param"); // the condition text as the log shows it
    poDevice->m_fn_vStopStream(oArgs.S(0), oArgs.F(1));
    return 0;
}

VM_NATIVE(s_fn_iPauseStream)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==2, "wrong num of param"); // the condition text as the log shows it
    // The second argument is read as an integer, unlike the float fade time that StopStream takes
    // in the same place.
    poDevice->m_fn_vPauseStream(oArgs.S(0), oArgs.I(1));
    return 0;
}

VM_NATIVE(s_fn_iIsStreamEnded)
{
    SOUND_ARGS;
    ZV_ASSERT(uiNumParam==1, "wrong num of param"); // the condition text as the log shows it
    _poResult->Set_i32Value(poDevice->m_fn_bIsStreamEnding(oArgs.S(0)) ? 1 : 0);
    return 0;
}

// The name must point to text that lives as long as the program, because
// Sound_fn_pszGetScriptFunctionNames hands the same pointers out.
struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// The order here is the order of linking and of the list of names. The 34 names share 33
// functions, as s_fn_iNothing serves two.
const SNative s_a34_oNatives[] = {
    {"SetVolume", s_fn_iSetVolume},
    {"NextMp3", s_fn_iNextMp3},
    {"PlayMp3", s_fn_iPlayMp3},
    {"StopMp3", s_fn_iStopMp3},
    {"PauseMp3", s_fn_iPauseMp3},
    {"GetMp3Volume", s_fn_iGetMp3Volume},
    {"SetMp3Volume", s_fn_iSetMp3Volume},
    {"GetMp3FileName", s_fn_iGetMp3FileName},
    {"GetNumLoadedMp3", s_fn_iGetNumLoadedMp3},
    {"GetCurrentMp3Index", s_fn_iGetCurrentMp3Index},
    {"LoadSound", s_fn_iLoadSound},
    {"LoadSoundLoop", s_fn_iLoadSoundLoop},
    {"PlaySound", s_fn_iPlaySound},
    {"StopSound", s_fn_iStopSound},
    {"FadeOutSound", s_fn_iNothing},
    {"IsPlayingSound", s_fn_iIsPlayingSound},
    {"DestroySound", s_fn_iDestroySound},
    {"GetVolume", s_fn_iGetVolume},
    {"GetGlobalVolume", s_fn_iGetGlobalVolume},
    {"SetGlobalVolume", s_fn_iSetGlobalVolume},
    {"GetMusicVolume", s_fn_iGetMusicVolume},
    {"SetMusicVolume", s_fn_iSetMusicVolume},
    {"GetTalkVolume", s_fn_iGetTalkVolume},
    {"SetTalkVolume", s_fn_iSetTalkVolume},
    {"Active2DSound", s_fn_iActive2DSound},
    {"Desactive2DSound", s_fn_iDesactive2DSound},
    {"IsSoundInitialized", s_fn_iIsSoundInitialized},
    {"LoadSoundBank", s_fn_iNothing},
    {"OpenStream", s_fn_iOpenStream},
    {"CloseStream", s_fn_iCloseStream},
    {"PlayStream", s_fn_iPlayStream},
    {"StopStream", s_fn_iStopStream},
    {"PauseStream", s_fn_iPauseStream},
    {"IsStreamEnded", s_fn_iIsStreamEnded},
};
// The name list below counts to a literal 34. With fewer entries its loop would read past the
// table and with more it would leave names out, so a change in size has to stop the build here.
static_assert(sizeof(s_a34_oNatives) / sizeof(s_a34_oNatives[0]) == 34);
} // namespace

// Without a parser nothing is linked. Without a device the names are still linked, and their
// functions then return at SOUND_ARGS. The device is handed over as a raw pointer, so it must
// outlive the scripts' last call.
void Sound_fn_vRegisterScriptFunctions(Sound_CMultiAPI *_poDevice, VM_CParser *_poParser)
{
    if (!_poParser)
        return;
    for (const SNative &roNative : s_a34_oNatives)
        _poParser->m_fn_bLinkExternalFunction(_poDevice, roNative.m_szName, roNative.m_pfnCallback);
}

const char *const *Sound_fn_pszGetScriptFunctionNames(i32x *_piCount)
{
    // The array is static and refilled with the same pointers on each call, so the caller may keep
    // it and must not free it.
    static const char *s_a34_szNames[34];
    for (i32x i = 0; i < 34; ++i)
        s_a34_szNames[i] = s_a34_oNatives[i].m_szName;
    // The count is optional; a null pointer just skips it.
    if (_piCount)
        *_piCount = 34;
    return s_a34_szNames;
}
