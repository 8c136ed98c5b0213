// The silent device, the forwarding slots every device shares, and the shell's creation step.
#include "sound/Sound_Multi_API.h"
#include "sound/Sound_FMod_CDevice.h"
#include "basic/Log.h"

Sound_CMultiAPI::Sound_CMultiAPI(ui32x _uiWindow)
    : m_b2DSoundActive(1), m_i32_NumDevices(0), m_bInitialised(0), m_uiWindow(_uiWindow), m_p_poDrivers(nullptr),
      m_poMusicPlayer(nullptr)
{
    // Music players and driver records are given back to this block, so it has to exist before
    // either is made and outlive them both.
    m_poMemoryBlock = new Mem_CBlock(MEM_eBlockMode_WithFree, 0x800000, "Sound Multi API Memory Block");
}

// The order matters: the player and the driver records are returned to m_poMemoryBlock, so the
// block is deleted last.
Sound_CMultiAPI::~Sound_CMultiAPI()
{
    m_fn_vDestroyMusicPlayer(m_poMusicPlayer);
    m_poMusicPlayer = nullptr;
    m_fn_vFreeDrivers();
    delete m_poMemoryBlock;
}

// Destructor and release are separate steps because the player's memory belongs to the device's
// block; a plain delete would hand it to the wrong allocator. The destructor is virtual, so a
// derived player closes its stream first. Null is accepted, and the caller must drop its own
// pointer afterwards, as the destructor above does.
void Sound_CMultiAPI::m_fn_vDestroyMusicPlayer(Sound_CFilePlayer *_poPlayer)
{
    if (!_poPlayer)
        return;
    _poPlayer->~Sound_CFilePlayer();
    fn_vMemFree(_poPlayer, m_poMemoryBlock);
}

// Frees each record, then the array that holds them. The count must still be right when this runs.
// Afterwards the null array makes a second call skip the freeing, and the count is -1 rather than
// the 0 set by the constructor.
void Sound_CMultiAPI::m_fn_vFreeDrivers()
{
    if (m_p_poDrivers)
    {
        for (i32x i = 0; i < m_i32_NumDevices; ++i)
            fn_vMemFree(m_p_poDrivers[i], m_poMemoryBlock);
        fn_vMemFree(m_p_poDrivers, m_poMemoryBlock);
    }
    m_p_poDrivers = nullptr;
    m_i32_NumDevices = -1;
}

bool Sound_CMultiAPI::m_fn_bInit(i32x, i32x, i32x, i32x, i32x)
{
    return true;
}

void Sound_CMultiAPI::m_fn_vUpdate(f32x) {}
void Sound_CMultiAPI::m_fn_vSelectDriver(i32x) {}

i32x Sound_CMultiAPI::m_fn_iEnumerateDrivers()
{
    return 0;
}

// Matches m_fn_iEnumerateDrivers, which reports no drivers, so there is no index a record could be
// returned for.
Sound_stDriver *Sound_CMultiAPI::m_fn_poGetDriver(i32x)
{
    return nullptr;
}

void Sound_CMultiAPI::m_fn_vReserved() {}

i32x Sound_CMultiAPI::m_fn_iCreateMusicPlayer(const char *)
{
    return 0;
}

// Works on the shared m_poMusicPlayer field, so a device that sets the field gets this without
// overriding it. The silent device makes no player, and the call does nothing there.
void Sound_CMultiAPI::m_fn_vSetMusicPlayerVolume(f32x _fVolume)
{
    if (m_poMusicPlayer)
        m_poMusicPlayer->m_fn_vSetVolume(_fVolume);
}

// The null returned here may be passed straight to m_fn_vDestroyMusicPlayer.
Sound_CFilePlayer *Sound_CMultiAPI::m_fn_poNewMusicPlayer()
{
    return nullptr;
}

// The silent device stores no volumes: after setting 0.7 the matching getter still answers 0. Code
// that reads a volume to restore it later gets 0 here, not the value it set.
void Sound_CMultiAPI::m_fn_vSetMasterVolume(f32x) {}
f32x Sound_CMultiAPI::m_fn_fGetMasterVolume()
{
    return 0.0f;
}
void Sound_CMultiAPI::m_fn_vSetEffectsVolume(f32x) {}
f32x Sound_CMultiAPI::m_fn_fGetEffectsVolume()
{
    return 0.0f;
}
void Sound_CMultiAPI::m_fn_vSetMusicVolume(f32x) {}
f32x Sound_CMultiAPI::m_fn_fGetMusicVolume()
{
    return 0.0f;
}
void Sound_CMultiAPI::m_fn_vSetTalkVolume(f32x) {}
f32x Sound_CMultiAPI::m_fn_fGetTalkVolume()
{
    return 0.0f;
}

void Sound_CMultiAPI::m_fn_vApplyFadeVolumes(f32x, f32x, f32x) {}

// Talk follows the effects value: (0.5, 0.8) is passed on as (0.5, 0.8, 0.5). The call is virtual,
// so a device only has to override the three-value form.
void Sound_CMultiAPI::m_fn_vApplyFadeVolumes2(f32x _fEffects, f32x _fMusic)
{
    m_fn_vApplyFadeVolumes(_fEffects, _fMusic, _fEffects);
}

void Sound_CMultiAPI::m_fn_vApplyVolumes(f32x, f32x, f32x) {}

// The same rule as for the fade volumes: the effects value is used for talk as well.
void Sound_CMultiAPI::m_fn_vApplyVolumes2(f32x _fEffects, f32x _fMusic)
{
    m_fn_vApplyVolumes(_fEffects, _fMusic, _fEffects);
}

void Sound_CMultiAPI::m_fn_vApplyAllVolumes(f32x, f32x, f32x) {}

// Again the effects value fills the talk place.
void Sound_CMultiAPI::m_fn_vApplyAllVolumes2(f32x _fEffects, f32x _fMusic)
{
    m_fn_vApplyAllVolumes(_fEffects, _fMusic, _fEffects);
}

// The vectors are not read here, so the silent device does not care what the pointers hold.
void Sound_CMultiAPI::m_fn_vSetListener(const f32x *, const f32x *, f32x, f32x, f32x, f32x, f32x, f32x) {}
void Sound_CMultiAPI::m_fn_vSet3DAttributes(i32x, const f32x *, const f32x *) {}
void Sound_CMultiAPI::m_fn_vSet3DMinMaxDistance(i32x, f32x, f32x) {}
void Sound_CMultiAPI::m_fn_vSetRolloffFactor(f32x) {}
void Sound_CMultiAPI::m_fn_vSetDistanceFactor(f32x) {}
void Sound_CMultiAPI::m_fn_vSetDopplerFactor(f32x) {}
void Sound_CMultiAPI::m_fn_vSetFrequency(i32x, i32x) {}
void Sound_CMultiAPI::m_fn_vSetFrequencyOfKind(i32x, i32x) {}
void Sound_CMultiAPI::m_fn_vSetFrequencyOfAll(i32x) {}

// Both outputs are set to 0 although the call fails, so a caller that ignores the result does not
// read an uninitialised range. Either pointer may be null.
bool Sound_CMultiAPI::m_fn_bGetFrequencyRange(i32x *_p_iMin, i32x *_p_iMax)
{
    if (_p_iMin)
        *_p_iMin = 0;
    if (_p_iMax)
        *_p_iMax = 0;
    return false;
}

bool Sound_CMultiAPI::m_fn_bSetStreamBufferSize(i32x)
{
    return false;
}

// Tries the folders in list order and stops at the first success; an empty list fails. Every
// attempt goes through m_fn_bLoadSampleLogged and so passes the log flag as true, unlike the
// variant below.
bool Sound_CMultiAPI::m_fn_bLoadSampleFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode)
{
    for (const std::string &roFolder : _roFolders)
        if (m_fn_bLoadSampleLogged(_roName, roFolder, _uiMode))
            return true;
    return false;
}

bool Sound_CMultiAPI::m_fn_bLoadSampleFromFoldersLog(const std::string &_roName, const std::vector<std::string> &_roFolders,
                                                     ui32x _uiMode, bool _bLog)
{
    // The log flag is passed on only with the last folder. With three folders and _bLog set, the
    // first two attempts get false and the third gets true, so a miss in an early folder is not
    // logged while others remain to be tried.
    for (size_t i = 0; i < _roFolders.size(); ++i)
        if (m_fn_bLoadSample(_roName, _roFolders[i], _uiMode, _bLog && i + 1 == _roFolders.size()))
            return true;
    return false;
}

bool Sound_CMultiAPI::m_fn_bLoadSampleFromMemory(const std::string &, const void *, i32x, ui32x)
{
    return false;
}

void Sound_CMultiAPI::m_fn_vReleaseSample(const std::string &) {}

// Passes null for the length, so an overriding m_fn_iPlaySample has to accept a null pointer
// there.
i32x Sound_CMultiAPI::m_fn_iPlaySampleNoLength(const std::string &_roName, f32x _fVolume, f32x _fFadeTime)
{
    return m_fn_iPlaySample(_roName, _fVolume, _fFadeTime, nullptr);
}

// 0 is the handle for "nothing plays". The length is not written, so a caller must set its
// variable beforehand.
i32x Sound_CMultiAPI::m_fn_iPlaySample(const std::string &, f32x, f32x, i32x *)
{
    return 0;
}

// As with plain samples, an override of m_fn_iPlaySample3D must cope with a null length.
i32x Sound_CMultiAPI::m_fn_iPlaySample3DNoLength(const std::string &_roName, const f32x *_p_fPosition, const f32x *_p_fVelocity)
{
    return m_fn_iPlaySample3D(_roName, _p_fPosition, _p_fVelocity, nullptr);
}

i32x Sound_CMultiAPI::m_fn_iPlaySample3D(const std::string &, const f32x *, const f32x *, i32x *)
{
    return 0;
}

void Sound_CMultiAPI::m_fn_vStopSound(i32x, f32x) {}

// The first argument is dropped; only the handle and the fade time count.
void Sound_CMultiAPI::m_fn_vStopSoundOf(i32x, i32x _iHandle, f32x _fFadeTime)
{
    m_fn_vStopSound(_iHandle, _fFadeTime);
}

void Sound_CMultiAPI::m_fn_vStopAllSounds(f32x) {}
void Sound_CMultiAPI::m_fn_vPauseSound(i32x, i32x) {}
void Sound_CMultiAPI::m_fn_vSetSoundPosition(i32x, i32x) {}
void Sound_CMultiAPI::m_fn_vPauseAll(i32x) {}
void Sound_CMultiAPI::m_fn_vPauseOutput(i32x) {}

bool Sound_CMultiAPI::m_fn_bSetSampleMinMaxDistance(const std::string &, f32x, f32x)
{
    return false;
}

bool Sound_CMultiAPI::m_fn_bSetSampleMaxPlaybacks(const std::string &, i32x)
{
    return false;
}

bool Sound_CMultiAPI::m_fn_bSetSampleLoopPoints(const std::string &, i32x, i32x)
{
    return false;
}

// Unlike m_fn_bGetFrequencyRange, this leaves both outputs untouched, so they are meaningful only
// after a true result.
bool Sound_CMultiAPI::m_fn_bGetSampleLoopPoints(const std::string &, i32x *, i32x *)
{
    return false;
}

void Sound_CMultiAPI::m_fn_vReleaseSound(const std::string &) {}

// Supplies kind 0, effects, and switches logging on; music or talk needs the full form.
bool Sound_CMultiAPI::m_fn_bOpenStreamFromFoldersSimple(const std::string &_roName, const std::vector<std::string> &_roFolders,
                                                        ui32x _uiMode)
{
    return m_fn_bOpenStreamFromFolders(_roName, _roFolders, _uiMode, 0, true);
}

bool Sound_CMultiAPI::m_fn_bOpenStreamFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders, ui32x _uiMode,
                                                  i32x _iKind, bool _bLog)
{
    // Same search as for samples: first success wins, and only the last folder's attempt carries
    // the log flag.
    for (size_t i = 0; i < _roFolders.size(); ++i)
        if (m_fn_bOpenStream(_roName, _roFolders[i], _uiMode, _iKind, _bLog && i + 1 == _roFolders.size()))
            return true;
    return false;
}

bool Sound_CMultiAPI::m_fn_bOpenMusicStreamFromFolders(const std::string &_roName, const std::vector<std::string> &_roFolders,
                                                       ui32x _uiMode, i32x _iMusic, bool _bLog)
{
    // Goes through m_fn_bOpenMusicStream rather than m_fn_bOpenStream, because _iMusic is a switch
    // that still has to be turned into a kind.
    for (size_t i = 0; i < _roFolders.size(); ++i)
        if (m_fn_bOpenMusicStream(_roName, _roFolders[i], _uiMode, _iMusic, _bLog && i + 1 == _roFolders.size()))
            return true;
    return false;
}

bool Sound_CMultiAPI::m_fn_bOpenStreamFromMemory(const std::string &, const void *, i32x, ui32x, i32x, bool)
{
    return false;
}

i32x Sound_CMultiAPI::m_fn_iGetStreamLengthMs(const std::string &)
{
    return 0;
}

void Sound_CMultiAPI::m_fn_vCloseStream(const std::string &) {}

bool Sound_CMultiAPI::m_fn_bSetStreamSentence(const std::string &, const std::vector<i32x> &)
{
    return false;
}

// The playing queries below answer false as well, so code waiting for a sound to finish goes on at
// once with the silent device.
bool Sound_CMultiAPI::m_fn_bIsKindPlaying(i32x)
{
    return false;
}

bool Sound_CMultiAPI::m_fn_bIsStreamPlaying(const std::string &)
{
    return false;
}

bool Sound_CMultiAPI::m_fn_bIsStreamEnding(const std::string &)
{
    return false;
}

// Null length again: an override of m_fn_iPlayStream must accept it.
i32x Sound_CMultiAPI::m_fn_iPlayStreamNoLength(const std::string &_roName, f32x _fVolume, f32x _fFadeTime)
{
    return m_fn_iPlayStream(_roName, _fVolume, _fFadeTime, nullptr);
}

i32x Sound_CMultiAPI::m_fn_iPlayStream(const std::string &, f32x, f32x, i32x *)
{
    return 0;
}

void Sound_CMultiAPI::m_fn_vStopStream(const std::string &, f32x) {}
void Sound_CMultiAPI::m_fn_vPauseStream(const std::string &, i32x) {}

// The middle argument is ignored; the stream is found by its name alone.
void Sound_CMultiAPI::m_fn_vStopStreamOf(const std::string &_roName, i32x, f32x _fFadeTime)
{
    m_fn_vStopStream(_roName, _fFadeTime);
}

// The callback is not kept, so on the silent device it is never called; nothing may depend on a
// sync point arriving.
void Sound_CMultiAPI::m_fn_vSetStreamSyncCallback(const std::string &, Sound_tdfnSyncCallback, void *) {}

bool Sound_CMultiAPI::m_fn_bSetStreamLoopPoints(const std::string &, i32x, i32x)
{
    return false;
}

// Leaves the outputs untouched, as the sample version does.
bool Sound_CMultiAPI::m_fn_bGetStreamLoopPoints(const std::string &, i32x *, i32x *)
{
    return false;
}

bool Sound_CMultiAPI::m_fn_bIsPlaying(i32x)
{
    return false;
}

void Sound_CMultiAPI::m_fn_vSetSoundVolume(i32x, f32x) {}

f32x Sound_CMultiAPI::m_fn_fGetSoundVolume(i32x)
{
    return 0.0f;
}

f32x Sound_CMultiAPI::m_fn_fGetCPUUsage()
{
    return 0.0f;
}

void Sound_CMultiAPI::m_fn_vLogStatistics() {}

// Opens as kind 0 with logging on.
bool Sound_CMultiAPI::m_fn_bOpenStreamSimple(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode)
{
    return m_fn_bOpenStream(_roName, _roFolder, _uiMode, 0, true);
}

bool Sound_CMultiAPI::m_fn_bOpenStream(const std::string &, const std::string &, ui32x, i32x, bool)
{
    return false;
}

// Any nonzero _iMusic becomes kind 1 and zero becomes kind 0, so a value of 2 opens music, not
// talk.
bool Sound_CMultiAPI::m_fn_bOpenMusicStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iMusic,
                                           bool _bLog)
{
    return m_fn_bOpenStream(_roName, _roFolder, _uiMode, _iMusic ? 1 : 0, _bLog);
}

// Being virtual, the call reaches the device's own loader; overriding m_fn_bLoadSample is enough
// to serve this and both folder searches.
bool Sound_CMultiAPI::m_fn_bLoadSampleLogged(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode)
{
    return m_fn_bLoadSample(_roName, _roFolder, _uiMode, true);
}

bool Sound_CMultiAPI::m_fn_bLoadSample(const std::string &, const std::string &, ui32x, bool)
{
    return false;
}

// Returns a device in every case, so callers need no null check and can make the same calls with
// or without sound.
Sound_CMultiAPI *Sound_fn_poCreateDevice(ui32x _uiWindow, bool _bMute, VM_CParser *_poParser)
{
    Sound_CMultiAPI *poResult = nullptr;
    if (!_bMute)
    {
        Sound_CFModDevice *poDevice = new Sound_CFModDevice(_uiWindow);
        // poResult is set only after a successful start; a failure leaves it null and falls
        // through to the silent device below.
        if (poDevice->m_fn_bInit(0, 64, 255, 44100, 0))
            poResult = poDevice;
        else
        {
            LOG_LINE("Could not initialize sound device");
            // The failed device is destroyed before its replacement is made, so the two never
            // exist side by side.
            delete poDevice;
        }
    }
    // Reached both when muted and when FMOD did not start. The silent device is used without an
    // m_fn_bInit call, as its version does nothing but return true.
    if (!poResult)
    {
        LOG_LINE("Create fake sound device");
        poResult = new Sound_CMultiAPI(_uiWindow);
    }
    // Comes last so that the scripts are bound to the device finally chosen and not to one that
    // was deleted. The silent device is bound as well, so script calls still find their functions
    // when sound is off.
    Sound_fn_vRegisterScriptFunctions(poResult, _poParser);
    return poResult;
}
