// The sound device interface (module Sound_Multi_API): the one device the game plays sound
// through, and the silent device, whose operations do nothing and answer neutral values.
//
// Slots, in order. Slots with one argument list share one operation:
//   0 ~Sound_CMultiAPI                 31 m_fn_vSetRolloffFactor          62 m_fn_vReleaseSound
//   1 m_fn_bInit                       32 m_fn_vSetDistanceFactor         63 m_fn_bOpenStreamFromFoldersSimple -> 64
//   2 m_fn_vUpdate                     33 m_fn_vSetDopplerFactor          64 m_fn_bOpenStreamFromFolders -> 87
//   3 m_fn_vSelectDriver               34 m_fn_vSetFrequency              65 m_fn_bOpenMusicStreamFromFolders -> 88
//   4 m_fn_iEnumerateDrivers           35 m_fn_vSetFrequencyOfKind        66 m_fn_bOpenStreamFromMemory
//   5 m_fn_poGetDriver                 36 m_fn_vSetFrequencyOfAll         67 m_fn_iGetStreamLengthMs
//   6 m_fn_vReserved                   37 m_fn_bGetFrequencyRange         68 m_fn_vCloseStream
//   7 m_fn_iCreateMusicPlayer          38 m_fn_bSetStreamBufferSize       69 m_fn_bSetStreamSentence
//   8 m_fn_vSetMusicPlayerVolume       39 m_fn_bLoadSampleFromFolders -> 89   70 m_fn_bIsKindPlaying
//   9 m_fn_poNewMusicPlayer            40 m_fn_bLoadSampleFromFoldersLog -> 90 71 m_fn_bIsStreamPlaying
//  10 m_fn_vSetMasterVolume            41 m_fn_bLoadSampleFromMemory      72 m_fn_bIsStreamEnding
//  11 m_fn_fGetMasterVolume            42 m_fn_vReleaseSample             73 m_fn_iPlayStreamNoLength -> 74
//  12 m_fn_vSetEffectsVolume           43 m_fn_iPlaySampleNoLength -> 44  74 m_fn_iPlayStream
//  13 m_fn_fGetEffectsVolume           44 m_fn_iPlaySample                75 m_fn_vStopStream
//  14 m_fn_vSetMusicVolume             45-47 m_fn_iPlaySample3DNoLength -> 50  76 m_fn_vPauseStream
//  15 m_fn_fGetMusicVolume             48-50 m_fn_iPlaySample3D           77 m_fn_vStopStreamOf -> 75
//  16 m_fn_vSetTalkVolume              51 m_fn_vStopSound                 78 m_fn_vSetStreamSyncCallback
//  17 m_fn_fGetTalkVolume              52 m_fn_vStopSoundOf -> 51         79 m_fn_bSetStreamLoopPoints
//  18 m_fn_vApplyFadeVolumes           53 m_fn_vStopAllSounds             80 m_fn_bGetStreamLoopPoints
//  19 m_fn_vApplyFadeVolumes2 -> 18    54 m_fn_vPauseSound                81 m_fn_bIsPlaying
//  20 m_fn_vApplyVolumes               55 m_fn_vSetSoundPosition          82 m_fn_vSetSoundVolume
//  21 m_fn_vApplyVolumes2 -> 20        56 m_fn_vPauseAll                  83 m_fn_fGetSoundVolume
//  22 m_fn_vApplyAllVolumes            57 m_fn_vPauseOutput               84 m_fn_fGetCPUUsage
//  23 m_fn_vApplyAllVolumes2 -> 22     58 m_fn_bSetSampleMinMaxDistance   85 m_fn_vLogStatistics
//  24-26 m_fn_vSetListener             59 m_fn_bSetSampleMaxPlaybacks     86 m_fn_bOpenStreamSimple -> 87
//  27-29 m_fn_vSet3DAttributes         60 m_fn_bSetSampleLoopPoints       87 m_fn_bOpenStream
//  30 m_fn_vSet3DMinMaxDistance        61 m_fn_bGetSampleLoopPoints       88 m_fn_bOpenMusicStream -> 87
//                                                                         89 m_fn_bLoadSampleLogged -> 90
//                                                                         90 m_fn_bLoadSample
// "-> n": the operation only calls slot n; these forward so on every device.
//
// Conventions: a sound is named by its file name without the folder; play handles count up
// from 1 per device and 0 means nothing plays; volumes are 0..1; fade times are in the unit of
// m_fn_vUpdate's argument, the seconds elapsed since the previous frame; a kind is 0 effects,
// 1 music or 2 talk.
#pragma once
#include "memory/Mem_Block.h"
#include "platform/fmod/Fmod.h"
#include "sound/Sound_CFilePlayer.h"
#include <string>
#include <vector>

struct Sound_stDriver
{
    char m_a512_cName[512];
    char m_a128_cShortName[128];
    i32x m_iIndex;
};

typedef FSOUND_STREAMCALLBACK Sound_tdfnSyncCallback;

class Sound_CMultiAPI
{
public:
    explicit Sound_CMultiAPI(ui32x _uiWindow);
    virtual ~Sound_CMultiAPI();
    Sound_CMultiAPI(const Sound_CMultiAPI &) = delete;
    Sound_CMultiAPI &operator=(const Sound_CMultiAPI &) = delete;

    virtual bool m_fn_bInit(i32x _iDriver, i32x _iMaxChannels, i32x _iBufferMs, i32x _iMixRate, i32x _iReserved);
    virtual void m_fn_vUpdate(f32x _fElapsed);
    virtual void m_fn_vSelectDriver(i32x _iDriver);
    virtual i32x m_fn_iEnumerateDrivers();
    virtual Sound_stDriver *m_fn_poGetDriver(i32x _iDriver);
    virtual void m_fn_vReserved();
    virtual i32x m_fn_iCreateMusicPlayer(const char *_szFolder);
    virtual void m_fn_vSetMusicPlayerVolume(f32x _fVolume);
    virtual Sound_CFilePlayer *m_fn_poNewMusicPlayer();
    virtual void m_fn_vSetMasterVolume(f32x _fVolume);
    virtual f32x m_fn_fGetMasterVolume();
    virtual void m_fn_vSetEffectsVolume(f32x _fVolume);
    virtual f32x m_fn_fGetEffectsVolume();
    virtual void m_fn_vSetMusicVolume(f32x _fVolume);
    virtual f32x m_fn_fGetMusicVolume();
    virtual void m_fn_vSetTalkVolume(f32x _fVolume);
    virtual f32x m_fn_fGetTalkVolume();
    virtual void m_fn_vApplyFadeVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk);
    virtual void m_fn_vApplyFadeVolumes2(f32x _fEffects, f32x _fMusic);
    virtual void m_fn_vApplyVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk);
    virtual void m_fn_vApplyVolumes2(f32x _fEffects, f32x _fMusic);
    virtual void m_fn_vApplyAllVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk);
    virtual void m_fn_vApplyAllVolumes2(f32x _fEffects, f32x _fMusic);
    virtual void m_fn_vSetListener(const f32x *_p_fPosition, const f32x *_p_fVelocity, f32x _fForwardX, f32x _fForwardY,
                                   f32x _fForwardZ, f32x _fTopX, f32x _fTopY, f32x _fTopZ);
    virtual void m_fn_vSet3DAttributes(i32x _iHandle, const f32x *_p_fPosition, const f32x *_p_fVelocity);
    virtual void m_fn_vSet3DMinMaxDistance(i32x _iHandle, f32x _fMin, f32x _fMax);
    virtual void m_fn_vSetRolloffFactor(f32x _fValue);
    virtual void m_fn_vSetDistanceFactor(f32x _fValue);
    virtual void m_fn_vSetDopplerFactor(f32x _fValue);
    virtual void m_fn_vSetFrequency(i32x _iHandle, i32x _iFrequency);
    virtual void m_fn_vSetFrequencyOfKind(i32x _iSelector, i32x _iFrequency);
    virtual void m_fn_vSetFrequencyOfAll(i32x _iFrequency);
    virtual bool m_fn_bGetFrequencyRange(i32x *_p_iMin, i32x *_p_iMax);
    virtual bool m_fn_bSetStreamBufferSize(i32x _iMs);
    virtual bool m_fn_bLoadSampleFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode);
    virtual bool m_fn_bLoadSampleFromFoldersLog(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode,
                                                bool _bLog);
    virtual bool m_fn_bLoadSampleFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode);
    virtual void m_fn_vReleaseSample(const std::string &_roName);
    virtual i32x m_fn_iPlaySampleNoLength(const std::string &_roName, f32x _fVolume, f32x _fFadeTime);
    virtual i32x m_fn_iPlaySample(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLength);
    virtual i32x m_fn_iPlaySample3DNoLength(const std::string &_roName, const f32x *_p_fPosition, const f32x *_p_fVelocity);
    virtual i32x m_fn_iPlaySample3D(const std::string &_roName, const f32x *_p_fPosition, const f32x *_p_fVelocity, i32x *_p_iLength);
    virtual void m_fn_vStopSound(i32x _iHandle, f32x _fFadeTime);
    virtual void m_fn_vStopSoundOf(i32x _iIgnored, i32x _iHandle, f32x _fFadeTime);
    virtual void m_fn_vStopAllSounds(f32x _fFadeTime);
    virtual void m_fn_vPauseSound(i32x _iHandle, i32x _iPause);
    virtual void m_fn_vSetSoundPosition(i32x _iHandle, i32x _iPosition);
    virtual void m_fn_vPauseAll(i32x _iPause);
    virtual void m_fn_vPauseOutput(i32x _iPause);
    virtual bool m_fn_bSetSampleMinMaxDistance(const std::string &_roName, f32x _fMin, f32x _fMax);
    virtual bool m_fn_bSetSampleMaxPlaybacks(const std::string &_roName, i32x _iCount);
    virtual bool m_fn_bSetSampleLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd);
    virtual bool m_fn_bGetSampleLoopPoints(const std::string &_roName, i32x *_p_iStart, i32x *_p_iEnd);
    virtual void m_fn_vReleaseSound(const std::string &_roName);
    virtual bool m_fn_bOpenStreamFromFoldersSimple(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode);
    virtual bool m_fn_bOpenStreamFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode,
                                             i32x _iKind, bool _bLog);
    virtual bool m_fn_bOpenMusicStreamFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode,
                                                  i32x _iMusic, bool _bLog);
    virtual bool m_fn_bOpenStreamFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode, i32x _iKind,
                                            bool _bLog);
    virtual i32x m_fn_iGetStreamLengthMs(const std::string &_roName);
    virtual void m_fn_vCloseStream(const std::string &_roName);
    virtual bool m_fn_bSetStreamSentence(const std::string &_roName, const std::vector<i32x> &_roList);
    virtual bool m_fn_bIsKindPlaying(i32x _iKind);
    virtual bool m_fn_bIsStreamPlaying(const std::string &_roName);
    virtual bool m_fn_bIsStreamEnding(const std::string &_roName);
    virtual i32x m_fn_iPlayStreamNoLength(const std::string &_roName, f32x _fVolume, f32x _fFadeTime);
    virtual i32x m_fn_iPlayStream(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLengthMs);
    virtual void m_fn_vStopStream(const std::string &_roName, f32x _fFadeTime);
    virtual void m_fn_vPauseStream(const std::string &_roName, i32x _iPause);
    virtual void m_fn_vStopStreamOf(const std::string &_roName, i32x _iIgnored, f32x _fFadeTime);
    virtual void m_fn_vSetStreamSyncCallback(const std::string &_roName, Sound_tdfnSyncCallback _pfnCallback, void *_p_vUser);
    virtual bool m_fn_bSetStreamLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd);
    virtual bool m_fn_bGetStreamLoopPoints(const std::string &_roName, i32x *_p_iStart, i32x *_p_iEnd);
    virtual bool m_fn_bIsPlaying(i32x _iHandle);
    virtual void m_fn_vSetSoundVolume(i32x _iHandle, f32x _fVolume);
    virtual f32x m_fn_fGetSoundVolume(i32x _iHandle);
    virtual f32x m_fn_fGetCPUUsage();
    virtual void m_fn_vLogStatistics();
    virtual bool m_fn_bOpenStreamSimple(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode);
    virtual bool m_fn_bOpenStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iKind, bool _bLog);
    virtual bool m_fn_bOpenMusicStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iMusic, bool _bLog);
    virtual bool m_fn_bLoadSampleLogged(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode);
    virtual bool m_fn_bLoadSample(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, bool _bLog);

    ui32x m_fn_uiGetWindow() const { return m_uiWindow; }
    Mem_CBlock *m_fn_poGetMemoryBlock() const { return m_poMemoryBlock; }
    Sound_CFilePlayer *m_fn_poGetMusicPlayer() const { return m_poMusicPlayer; }
    // Destroys a player made by this device (slot 9's callers give theirs back here).
    void m_fn_vDestroyMusicPlayer(Sound_CFilePlayer *_poPlayer);

    i32x m_b2DSoundActive;
    i32x m_i32_NumDevices;
    i32x m_bInitialised;

protected:
    void m_fn_vFreeDrivers();

    ui32x m_uiWindow;
    Sound_stDriver **m_p_poDrivers;
    Sound_CFilePlayer *m_poMusicPlayer;
    Mem_CBlock *m_poMemoryBlock;
};

class VM_CParser;

// The shell's one call at start-up: the FMOD device, or the silent one when sound is switched
// off ("-mute") or FMOD cannot start, with the script functions bound to it when a parser is
// given. The caller owns the device.
Sound_CMultiAPI *Sound_fn_poCreateDevice(ui32x _uiWindow, bool _bMute, VM_CParser *_poParser = nullptr);

// Binds the 34 sound script functions of the parser's program to the device; nothing without
// a parser.
void Sound_fn_vRegisterScriptFunctions(Sound_CMultiAPI *_poDevice, VM_CParser *_poParser);
// The names bound, in binding order.
const char *const *Sound_fn_pszGetScriptFunctionNames(i32x *_piCount);
