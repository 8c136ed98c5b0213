// The FMOD sound device: initialisation, drivers, volumes and fades, 3D, frequencies, samples,
// streams and play handles, statistics.
#include "sound/Sound_FMod_CDevice.h"
#include "sound/Sound_FMod_CFilePlayer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Plays samples and streams through FMOD and keeps track of them in three tables. m_oSounds maps a
// name to a reference-counted record with either a sample or a stream, m_oPlays maps a play handle
// to the library's channel, and m_oFades lists volume changes in progress. m_fn_bInit has to
// succeed before anything can be loaded; a sound is loaded by name, a play call answers a handle,
// and later calls use that handle or the stream's name. m_fn_vUpdate must be called regularly,
// since it advances the fades and carries out the stops they lead to.
const char *s_fn_szOutputText(i32x _iOutput)
{
    static const char *const s_a13_szTexts[] = {
        "NoSound driver.",
        "Windows Multimedia driver.",
        "DirectSound driver. (Needed to get EAX2 or EAX3 support, or FX api support.)",
        "A3D driver.",
        "Linux/Unix OSS (Open Sound System) driver, i.e. the kernel sound drivers.",
        "Linux/Unix ESD (Enlightment Sound Daemon) driver.",
        "Linux Alsa driver.",
        "Low latency ASIO driver",
        "Xbox driver",
        "PlayStation 2 driver",
        "Mac SoundManager driver",
        "Gamecube driver",
        "NoSound driver. The sound generation is driven by FSOUND_Update",
    };
    // The bound 12 is the table's last index; a text added to the table needs the bound raised
    // too, or it is reported as unknown.
    return _iOutput >= 0 && _iOutput <= 12 ? s_a13_szTexts[_iOutput] : "unknown";
}

const char *s_fn_szMixerText(i32x _iMixer)
{
    switch (_iMixer)
    {
    case 0:
        return "CE/PS2/GC Only - Non interpolating/low quality mixer.";
    case 1:
    case 2:
    case 3:
        return "Removed / obsolete.";
    case 4:
        return "All platforms - Autodetect the fastest quality mixer based on your cpu.";
    case 5:
        return "Win32/Linux only - Interpolating/volume ramping FPU mixer.";
    case 6:
        return "Win32/Linux only - Interpolating/volume ramping P5 MMX mixer.";
    case 7:
        return "Win32/Linux only - Interpolating/volume ramping ppro+ MMX mixer.";
    case 8:
        return "CE/PS2/GC only - MONO non interpolating/low quality mixer. For speed";
    case 9:
        return "CE/PS2/GC only - MONO Interpolating mixer.  For speed";
    default:
        return "unknown";
    }
}

// Volumes come from scripts too: anything outside 0..1 (NaN included) is clamped before the
// conversion, which the library would clamp anyway.
i32x s_fn_iToFmodVolume(f32x _fVolume)
{
    // Written as a negated comparison because NaN fails every ordered comparison and so ends up
    // here as 0.
    if (!(_fVolume > 0.0f))
        return 0;
    // The conversion truncates: 0.5 gives 127.5 and so 127, while 1.0 and above go straight to
    // 255.
    return _fVolume >= 1.0f ? 255 : (i32x)(_fVolume * 255.0f);
}
} // namespace

// The index is the library's error code as FSOUND_GetError returns it, so the order of the texts
// is fixed; codes outside 0..18 fall back to the general text.
const char *Sound_fn_szFmodErrorText(i32x _iError)
{
    static const char *const s_a19_szTexts[] = {
        "No errors",
        "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
        "This command failed because FSOUND_Init was not called",
        "Error initializing output device.",
        "The output device is already in use and cannot be reused.",
        "Playing the sound failed.",
        "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
        "Error setting cooperative level for hardware.",
        "Error creating hardware sound buffer.",
        "File not found",
        "Unknown file format",
        "Error loading file",
        "Not enough memory ",
        "The version number of this file format is not supported",
        "An invalid parameter was passed to this function",
        "Tried to use an EAX command on a non EAX enabled channel or output.",
        "Failed to allocate a new channel",
        "Recording not supported on this device",
        "Required Mediaplayer codec is not installed",
    };
    return _iError >= 0 && _iError <= 18 ? s_a19_szTexts[_iError] : "Unknown error";
}

// The three kind volumes start at full. The play counter is incremented before use, so the first
// handle is 1 and 0 stays free to mean that nothing was started.
Sound_CFModDevice::Sound_CFModDevice(ui32x _uiWindow) : Sound_CMultiAPI(_uiWindow), m_iPlayCounter(0), m_a3_fVolume{1.0f, 1.0f, 1.0f} {}

Sound_CFModDevice::~Sound_CFModDevice()
{
    // The handles are freed while the library is still open to take them. Without initialisation
    // the tables are empty, because the load methods refuse to work.
    if (m_bInitialised)
    {
        for (auto &roEntry : m_oSounds)
            s_fn_vFreeHandles(roEntry.second);
        m_oSounds.clear();
        m_oPlays.clear();
    }
    // The music player's stream goes before the library closes.
    m_fn_vDestroyMusicPlayer(m_poMusicPlayer);
    m_poMusicPlayer = nullptr;
    FSOUND_Close();
    m_bInitialised = 0;
    m_fn_vFreeDrivers();
}

// Frees whichever of the two handles the record holds and nulls both, so a second call on the same
// record does nothing. The entry itself stays in m_oSounds; the caller has to erase it.
void Sound_CFModDevice::s_fn_vFreeHandles(Sound_stSample &_roRecord)
{
    if (_roRecord.m_pstSample)
        FSOUND_Sample_Free(_roRecord.m_pstSample);
    if (_roRecord.m_pstStream)
    {
        FSOUND_Stream_Stop(_roRecord.m_pstStream);
        FSOUND_Stream_Close(_roRecord.m_pstStream);
    }
    _roRecord.m_pstSample = nullptr;
    _roRecord.m_pstStream = nullptr;
}

// The pointer leads into m_oSounds and must not be used after that entry has been erased, for
// instance by a release of the same name.
Sound_stSample *Sound_CFModDevice::m_fn_pstFind(const std::string &_roName)
{
    auto oIt = m_oSounds.find(_roName);
    return oIt == m_oSounds.end() ? nullptr : &oIt->second;
}

// Answers -1 for an unknown handle as well as for one whose channel has ended. Unlike
// m_fn_bIsPlaying it leaves m_oPlays as it is, so it may be used while looping over that table.
i32x Sound_CFModDevice::m_fn_iPlayingChannel(i32x _iHandle)
{
    auto oIt = m_oPlays.find(_iHandle);
    if (oIt == m_oPlays.end() || !FSOUND_IsPlaying(oIt->second))
        return -1;
    return oIt->second;
}

// Keeps the rule that a channel belongs to one handle at most. Example: handle 5 on channel 3 has
// ended and handle 9 now gets channel 3; without the sweep, stopping 5 would silence 9. A fade
// still listed for 5 is dropped by the next fade step in m_fn_vUpdate, which no longer finds its
// handle.
void Sound_CFModDevice::m_fn_vEnterPlay(i32x _iHandle, i32x _iChannel)
{
    // The library reuses channels: an older handle on this channel names nothing now.
    for (auto oIt = m_oPlays.begin(); oIt != m_oPlays.end();)
        oIt = oIt->second == _iChannel ? m_oPlays.erase(oIt) : std::next(oIt);
    m_oPlays[_iHandle] = _iChannel;
}

void Sound_CFModDevice::m_fn_vAddOrSpeedFade(const Sound_stFade &_roFade)
{
    for (Sound_stFade &roFade : m_oFades)
        if (roFade.m_iPlayHandle == _roFade.m_iPlayHandle)
        {
            roFade.m_fRate = _roFade.m_fRate;
            return;
        }
    m_oFades.push_back(_roFade);
}

// The slots are 0 for effects, 1 for music and 2 for talk, as the volume setters below use them. A
// kind outside this range is treated as effects.
f32x Sound_CFModDevice::m_fn_fKindFactor(i32x _iKind) const
{
    return _iKind >= 0 && _iKind <= 2 ? m_a3_fVolume[_iKind] : m_a3_fVolume[0];
}

// Buffer size, window, output, mixer and driver are chosen before FSOUND_Init, because the library
// takes these settings only while it is not initialised. On failure the library is closed again
// and m_bInitialised is not set; the load and play methods test that flag before they touch the
// library.
bool Sound_CFModDevice::m_fn_bInit(i32x _iDriver, i32x _iMaxChannels, i32x _iBufferMs, i32x _iMixRate, i32x)
{
    Log_CBlock oBlock(__LINE__, __FILE__);
    oBlock.m_fn_vBegin("Init FMOD sound device");
    if (_iBufferMs > 0)
        FSOUND_SetBufferSize(_iBufferMs);
    FSOUND_SetHWND(m_uiWindow);
    bool bAsio = false;
    // The driver number 666 is a request for ASIO and not an index. When ASIO is accepted, the
    // mixer and driver selection below is skipped.
    if (_iDriver == 666)
    {
        LOG_LINE("FMOD is trying ASIO...");
        bAsio = FSOUND_SetOutput(FSOUND_C_iOutputAsio);
        if (bAsio)
            LOG_LINE("FMOD selected output : ASIO");
        else
            LOG_LINE("FMOD is trying ASIO... FAILED !");
    }
    if (!bAsio)
    {
        FSOUND_SetOutput(FSOUND_C_iOutputAuto);
        FSOUND_SetMixer(0);
        LOG_LINE("FMOD selected mixer  : %s", s_fn_szMixerText(FSOUND_GetMixer()));
        LOG_LINE("FMOD selected output : %s", s_fn_szOutputText(FSOUND_GetOutput()));
        // The drivers are listed after FSOUND_SetOutput, since the list belongs to the selected
        // output. An index outside the list becomes 0: with 2 drivers, 5 turns into 0, and so does
        // the 666 left over from a refused ASIO request.
        i32x iCount = m_fn_iEnumerateDrivers();
        if (_iDriver < 0 || _iDriver >= iCount)
            _iDriver = 0;
        Log::m_fn_poDebugSeparator();
        FSOUND_SetDriver(_iDriver);
        Log::m_fn_poDebugSeparator();
        if (Sound_stDriver *poDriver = m_fn_poGetDriver(_iDriver))
            LOG_LINE("FMOD selected driver : %s", poDriver->m_a512_cName);
    }
    LOG_LINE("FMOD initialization...");
    if (FSOUND_Init(_iMixRate > 0 ? _iMixRate : 44100, _iMaxChannels, 0))
    {
        LOG_LINE("FMOD initialization... OK");
        m_bInitialised = 1;
        Log::m_fn_poWriteLine("");
        return true;
    }
    // The error is read before FSOUND_Close, so that closing cannot change what gets logged.
    LOG_LINE("FMOD Error : %s", Sound_fn_szFmodErrorText(FSOUND_GetError()));
    FSOUND_Close();
    return false;
}

// Lets the library do its own update, then moves each fade towards its target and finishes those
// that arrive. _fElapsed has to be in the same unit as the fade times given to the play and stop
// methods. With a zero, negative or NaN time the library is still updated, but the fades rest.
void Sound_CFModDevice::m_fn_vUpdate(f32x _fElapsed)
{
    if (!m_bInitialised)
        return;
    FSOUND_Update();
    if (!(_fElapsed > 0.0f))
        return;
    for (size_t i = 0; i < m_oFades.size();)
    {
        Sound_stFade &roFade = m_oFades[i];
        // m_fn_bIsPlaying also removes a finished handle from m_oPlays, so handle and fade
        // disappear together. The index is not advanced after an erase, because the next entry has
        // moved into this place.
        if (!m_fn_bIsPlaying(roFade.m_iPlayHandle))
        {
            m_oFades.erase(m_oFades.begin() + (std::ptrdiff_t)i);
            continue;
        }
        // Rates can have either sign, as the stop methods store negative ones; the direction comes
        // from comparing target and current value. A rate of 0.4 and a time of 0.1 give a step of
        // 0.04, and the min or max keeps the last step from passing the target.
        f32x fStep = std::fabs(roFade.m_fRate) * _fElapsed;
        if (roFade.m_fTarget > roFade.m_fCurrent)
            roFade.m_fCurrent = std::min(roFade.m_fCurrent + fStep, roFade.m_fTarget);
        else
            roFade.m_fCurrent = std::max(roFade.m_fCurrent - fStep, roFade.m_fTarget);
        roFade.m_fCurrent = std::max(roFade.m_fCurrent, 0.0f);
        bool bStream = !roFade.m_oStreamName.empty();
        m_fn_vSetSoundVolume(roFade.m_iPlayHandle, (bStream ? m_a3_fVolume[1] : m_a3_fVolume[0]) * roFade.m_fCurrent);
        // An exact comparison works for a target within 0..1, because the clamping above stores
        // the target value itself on arrival.
        if (roFade.m_fCurrent != roFade.m_fTarget)
        {
            ++i;
            continue;
        }
        // Copied before the erase, which invalidates the reference roFade; the stop below still
        // needs the handle and the name.
        Sound_stFade oDone = roFade;
        m_oFades.erase(m_oFades.begin() + (std::ptrdiff_t)i);
        // Only a fade that ends at 0 stops its sound; after a finished fade-in the sound plays on.
        // The time 0 makes the stop immediate and removes the handle.
        if (oDone.m_fTarget == 0.0f)
        {
            if (bStream)
                m_fn_vStopStream(oDone.m_oStreamName, 0.0f);
            else
                m_fn_vStopSound(oDone.m_iPlayHandle, 0.0f);
        }
    }
}

void Sound_CFModDevice::m_fn_vSelectDriver(i32x _iDriver)
{
    if (!m_bInitialised)
        return;
    ZV_ASSERT(_iDriver >= 0 && _iDriver < m_i32_NumDevices, "Error : bad device index");
    FSOUND_SetDriver(_iDriver);
}

// Builds the driver table anew in the device's memory block, after freeing the previous one. An
// entry whose allocation failed stays in the table as null, so m_fn_poGetDriver can answer null
// for a valid index too.
i32x Sound_CFModDevice::m_fn_iEnumerateDrivers()
{
    m_fn_vFreeDrivers();
    i32x iCount = std::max(FSOUND_GetNumDrivers(), 0);
    // At least one pointer is requested, so that a machine without drivers does not lead to an
    // allocation of size 0.
    m_p_poDrivers = static_cast<Sound_stDriver **>(fn_p_vMemAlloc((i32x)sizeof(Sound_stDriver *) * std::max(iCount, 1), m_poMemoryBlock));
    if (!m_p_poDrivers)
        return 0;
    for (i32x i = 0; i < iCount; ++i)
    {
        Sound_stDriver *poDriver = static_cast<Sound_stDriver *>(fn_p_vMemAlloc((i32x)sizeof(Sound_stDriver), m_poMemoryBlock));
        if (poDriver)
        {
            // The record is zeroed and strncpy gets one byte less than each field holds, so both
            // names stay terminated however long the driver's name is.
            memset(poDriver, 0, sizeof(*poDriver));
            const char *szName = FSOUND_GetDriverName(i);
            if (szName)
            {
                strncpy(poDriver->m_a512_cName, szName, sizeof(poDriver->m_a512_cName) - 1);
                strncpy(poDriver->m_a128_cShortName, szName, sizeof(poDriver->m_a128_cShortName) - 1);
            }
            poDriver->m_iIndex = i;
        }
        m_p_poDrivers[i] = poDriver;
        m_i32_NumDevices = i + 1;
    }
    // Covers the empty list too, where the loop never sets the count.
    m_i32_NumDevices = iCount;
    return iCount;
}

Sound_stDriver *Sound_CFModDevice::m_fn_poGetDriver(i32x _iDriver)
{
    if (_iDriver < 0 || _iDriver >= m_i32_NumDevices || !m_p_poDrivers)
    {
        ZV_ASSERT(false, "error : bad device index");
        return nullptr;
    }
    return m_p_poDrivers[_iDriver];
}

Sound_CFilePlayer *Sound_CFModDevice::m_fn_poMakeMusicPlayer(f32x _fVolume)
{
    return new (m_poMemoryBlock) Sound_FMod_CFilePlayer(this, _fVolume);
}

// Answers the result of loading the folder, or 0 when the device is not initialised or no player
// could be made. Pointers to the previous current player are invalid after this call.
i32x Sound_CFModDevice::m_fn_iCreateMusicPlayer(const char *_szFolder)
{
    if (!m_bInitialised)
        return 0;
    // A replaced player would play on with nothing left to stop it.
    if (m_poMusicPlayer)
    {
        m_poMusicPlayer->m_fn_vStop();
        m_fn_vDestroyMusicPlayer(m_poMusicPlayer);
        m_poMusicPlayer = nullptr;
    }
    m_poMusicPlayer = m_fn_poMakeMusicPlayer(m_a3_fVolume[0]);
    return m_poMusicPlayer ? m_poMusicPlayer->m_fn_iLoad(_szFolder) : 0;
}

// The device keeps no pointer to this player, so it is the caller's to destroy. That has to happen
// before the device goes, because the player was created in the device's memory block and frees
// its table through its owner.
Sound_CFilePlayer *Sound_CFModDevice::m_fn_poNewMusicPlayer()
{
    return m_fn_poMakeMusicPlayer(m_a3_fVolume[0]);
}

void Sound_CFModDevice::m_fn_vSetMasterVolume(f32x _fVolume)
{
    if (m_bInitialised)
        FSOUND_SetSFXMasterVolume(s_fn_iToFmodVolume(_fVolume));
}

// The library stores whole steps of 1/255, so a value does not come back exactly: 0.5 is stored as
// 127 and read as about 0.498.
f32x Sound_CFModDevice::m_fn_fGetMasterVolume()
{
    return m_bInitialised ? (f32x)FSOUND_GetSFXMasterVolume() / 255.0f : 0.0f;
}

// Only stores the value. The next start or fade step of an effect reads it; a sound that already
// plays at a steady volume keeps it until m_fn_vApplyVolumes is called.
void Sound_CFModDevice::m_fn_vSetEffectsVolume(f32x _fVolume)
{
    m_a3_fVolume[0] = _fVolume;
}

f32x Sound_CFModDevice::m_fn_fGetEffectsVolume()
{
    return m_a3_fVolume[0];
}

// Unlike the effects and talk setters, this one also reaches running plays: music streams (kind 1)
// with an entry in m_oPlays are set at once. The new value replaces the channel's volume,
// including a factor given to m_fn_iPlayStream.
void Sound_CFModDevice::m_fn_vSetMusicVolume(f32x _fVolume)
{
    m_a3_fVolume[1] = _fVolume;
    if (!m_bInitialised)
        return;
    for (auto &roEntry : m_oSounds)
    {
        if (roEntry.second.m_eKind != 1 || !roEntry.second.m_pstStream)
            continue;
        auto oIt = m_oPlays.find(roEntry.second.m_iPlayHandle);
        if (oIt != m_oPlays.end() && oIt->second >= 0)
            FSOUND_SetVolume(oIt->second, s_fn_iToFmodVolume(_fVolume));
    }
}

f32x Sound_CFModDevice::m_fn_fGetMusicVolume()
{
    return m_a3_fVolume[1];
}

// Stored without touching running streams; m_fn_iPlayStream reads it through m_fn_fKindFactor when
// a stream of kind 2 starts.
void Sound_CFModDevice::m_fn_vSetTalkVolume(f32x _fVolume)
{
    m_a3_fVolume[2] = _fVolume;
}

f32x Sound_CFModDevice::m_fn_fGetTalkVolume()
{
    return m_a3_fVolume[2];
}

// What is set here lasts only until the next fade step, since m_fn_vUpdate then computes the
// volume anew from the fade's current value.
void Sound_CFModDevice::m_fn_vApplyFadeVolumes(f32x _fEffects, f32x _fMusic, f32x)
{
    if (!m_bInitialised)
        return;
    for (size_t i = 0; i < m_oFades.size(); ++i)
        m_fn_vSetSoundVolume(m_oFades[i].m_iPlayHandle, m_oFades[i].m_oStreamName.empty() ? _fEffects : _fMusic);
}

// The order of the two passes matters. First every channel in m_oPlays gets the effects volume, as
// that table does not tell samples from streams; then the channels of streams are set again by
// their kind. With 1.0, 0.5 and 0.8 a talk stream gets 255 first and ends at 204. The arguments
// are not stored, so later plays still use m_a3_fVolume.
void Sound_CFModDevice::m_fn_vApplyVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk)
{
    if (!m_bInitialised)
        return;
    for (auto &roPlay : m_oPlays)
        if (roPlay.second >= 0)
            FSOUND_SetVolume(roPlay.second, s_fn_iToFmodVolume(_fEffects));
    const f32x a3_fKind[3] = {_fEffects, _fMusic, _fTalk};
    for (auto &roEntry : m_oSounds)
    {
        if (!roEntry.second.m_pstStream)
            continue;
        auto oIt = m_oPlays.find(roEntry.second.m_iPlayHandle);
        if (oIt == m_oPlays.end() || oIt->second < 0)
            continue;
        i32x iKind = roEntry.second.m_eKind >= 0 && roEntry.second.m_eKind <= 2 ? roEntry.second.m_eKind : 0;
        FSOUND_SetVolume(oIt->second, s_fn_iToFmodVolume(a3_fKind[iKind]));
    }
}

void Sound_CFModDevice::m_fn_vApplyAllVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk)
{
    m_fn_vApplyFadeVolumes(_fEffects, _fMusic, _fTalk);
    m_fn_vApplyVolumes(_fEffects, _fMusic, _fTalk);
}

// The forward vector is passed on unchanged, but the top vector goes to the library with all three
// signs turned. Callers hand over the plain top vector and must not negate it themselves.
void Sound_CFModDevice::m_fn_vSetListener(const f32x *_p_fPosition, const f32x *_p_fVelocity, f32x _fForwardX, f32x _fForwardY,
                                          f32x _fForwardZ, f32x _fTopX, f32x _fTopY, f32x _fTopZ)
{
    if (m_bInitialised)
        FSOUND_3D_Listener_SetAttributes(_p_fPosition, _p_fVelocity, _fForwardX, _fForwardY, _fForwardZ, -_fTopX, -_fTopY, -_fTopZ);
}

void Sound_CFModDevice::m_fn_vSet3DAttributes(i32x _iHandle, const f32x *_p_fPosition, const f32x *_p_fVelocity)
{
    if (!m_bInitialised)
        return;
    // Called for its side effect: the handle of a finished play is removed from m_oPlays, so the
    // lookup below finds only a play that is still running.
    m_fn_bIsPlaying(_iHandle);
    auto oIt = m_oPlays.find(_iHandle);
    if (oIt != m_oPlays.end())
        FSOUND_3D_SetAttributes(oIt->second, _p_fPosition, _p_fVelocity);
}

void Sound_CFModDevice::m_fn_vSet3DMinMaxDistance(i32x _iHandle, f32x _fMin, f32x _fMax)
{
    if (!m_bInitialised)
        return;
    // Drops a finished handle first, as in m_fn_vSet3DAttributes, so the distances are not applied
    // for a play that is over.
    m_fn_bIsPlaying(_iHandle);
    auto oIt = m_oPlays.find(_iHandle);
    if (oIt != m_oPlays.end())
        FSOUND_3D_SetMinMaxDistance(oIt->second, _fMin, _fMax);
}

void Sound_CFModDevice::m_fn_vSetRolloffFactor(f32x _fValue)
{
    if (m_bInitialised)
        FSOUND_3D_SetRolloffFactor(_fValue);
}

void Sound_CFModDevice::m_fn_vSetDistanceFactor(f32x _fValue)
{
    if (m_bInitialised)
        FSOUND_3D_SetDistanceFactor(_fValue);
}

void Sound_CFModDevice::m_fn_vSetDopplerFactor(f32x _fValue)
{
    if (m_bInitialised)
        FSOUND_3D_SetDopplerFactor(_fValue);
}

// Affects one play and not the sample behind it; an unknown or finished handle is ignored.
void Sound_CFModDevice::m_fn_vSetFrequency(i32x _iHandle, i32x _iFrequency)
{
    if (!m_bInitialised)
        return;
    i32x iChannel = m_fn_iPlayingChannel(_iHandle);
    if (iChannel >= 0)
        FSOUND_SetFrequency(iChannel, _iFrequency);
}

// Both passes can reach the same handle. They set the same absolute frequency, so the second time
// changes nothing.
void Sound_CFModDevice::m_fn_vSetFrequencyOfKind(i32x _iSelector, i32x _iFrequency)
{
    if (!m_bInitialised)
        return;
    m_fn_vSetFadeFrequency(_iSelector, _iFrequency);
    m_fn_vSetKindFrequency(_iSelector, _iFrequency);
}

void Sound_CFModDevice::m_fn_vSetFrequencyOfAll(i32x _iFrequency)
{
    // Every playing sound, through the library's all-channels address (no play handle is -3).
    if (m_bInitialised)
        FSOUND_SetFrequency(FSOUND_C_iAllChannels, _iFrequency);
}

bool Sound_CFModDevice::m_fn_bGetFrequencyRange(i32x *_p_iMin, i32x *_p_iMax)
{
    if (!m_bInitialised)
        return false;
    if (_p_iMin)
        *_p_iMin = 0;
    if (_p_iMax)
        *_p_iMax = 0;
    i32x i2D = 0, i3D = 0, iTotal = 0;
    FSOUND_GetNumHWChannels(&i2D, &i3D, &iTotal);
    // Only a DirectSound output with hardware channels could tell its rates; none exists here.
    return iTotal > 0 && FSOUND_GetOutput() == FSOUND_C_iOutputDirectSound && FSOUND_GetOutputHandle() != nullptr;
}

bool Sound_CFModDevice::m_fn_bSetStreamBufferSize(i32x _iMs)
{
    return m_bInitialised && FSOUND_Stream_SetBufferSize(_iMs);
}

// Loads on the first request for a name and only counts the later ones, for which folder and mode
// are not looked at. Samples and streams share m_oSounds, so a name stands for one record across
// both. Each call that answers true has to be matched by one release.
bool Sound_CFModDevice::m_fn_bLoadSample(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, bool _bLog)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    if (Sound_stSample *pstRecord = m_fn_pstFind(_roName))
    {
        ++pstRecord->m_iNumRef;
        return true;
    }
    std::string oPath = _roFolder + "/" + _roName;
    // The index -1 leaves the choice of the sample slot to the library; the zeros for offset and
    // length stand for the whole file.
    FSOUND_SAMPLE *pstSample = FSOUND_Sample_Load(-1, oPath.c_str(), _uiMode, 0, 0);
    if (!pstSample)
    {
        if (_bLog)
            LOG_LINE("could not load sound file %s", oPath.c_str());
        return false;
    }
    // A new sample record starts as kind 0 with one reference, no stream and play handle 0, which
    // matches no play.
    m_oSounds[_roName] = {0, pstSample, 1, nullptr, 0};
    return true;
}

bool Sound_CFModDevice::m_fn_bLoadSampleFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    if (Sound_stSample *pstRecord = m_fn_pstFind(_roName))
    {
        ++pstRecord->m_iNumRef;
        return true;
    }
    // With the memory flag the library takes its name argument as a pointer to the data, hence the
    // cast and the explicit length. _roName serves only as the key and in the log.
    FSOUND_SAMPLE *pstSample =
        FSOUND_Sample_Load(-1, static_cast<const char *>(_p_vData), _uiMode | FSOUND_C_uiModeLoadMemory, 0, _iLength);
    if (!pstSample)
    {
        LOG_LINE("could not load sound file from memory %s", _roName.c_str());
        return false;
    }
    m_oSounds[_roName] = {0, pstSample, 1, nullptr, 0};
    return true;
}

// Counts references the same way as the sample loaders. The kind is stored in the record and later
// selects the volume slot; opening the same name again with another kind keeps the first one.
bool Sound_CFModDevice::m_fn_bOpenStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iKind, bool _bLog)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    if (Sound_stSample *pstRecord = m_fn_pstFind(_roName))
    {
        ++pstRecord->m_iNumRef;
        return true;
    }
    std::string oPath = _roFolder + "/" + _roName;
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(oPath.c_str(), _uiMode, 0, 0);
    if (!pstStream)
    {
        if (_bLog)
            LOG_LINE("could not load stream file %s", oPath.c_str());
        return false;
    }
    m_oSounds[_roName] = {_iKind, nullptr, 1, pstStream, 0};
    return true;
}

bool Sound_CFModDevice::m_fn_bOpenStreamFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode,
                                                   i32x _iKind, bool _bLog)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    if (Sound_stSample *pstRecord = m_fn_pstFind(_roName))
    {
        ++pstRecord->m_iNumRef;
        return true;
    }
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(static_cast<const char *>(_p_vData), _uiMode | FSOUND_C_uiModeLoadMemory, 0, _iLength);
    if (!pstStream)
    {
        if (_bLog)
            LOG_LINE("could not load stream file %s", _roName.c_str());
        return false;
    }
    m_oSounds[_roName] = {_iKind, nullptr, 1, pstStream, 0};
    return true;
}

// Gives back one reference, and the last one frees the library's handle and erases the entry:
// after three loads it takes three releases. An unknown name is ignored.
void Sound_CFModDevice::m_fn_vReleaseSample(const std::string &_roName)
{
    auto oIt = m_oSounds.find(_roName);
    if (oIt == m_oSounds.end() || --oIt->second.m_iNumRef > 0)
        return;
    // A stream record is released too after the report: left open, it would leak.
    ZV_ASSERT(oIt->second.m_pstSample, fn_szFormat("Invalid sample ? (%s)", _roName.c_str()));
    s_fn_vFreeHandles(oIt->second);
    m_oSounds.erase(oIt);
}

// The record goes with the last reference even while the stream plays. Its play handle can stay in
// m_oPlays until m_fn_bIsPlaying is asked about it and finds the channel ended.
void Sound_CFModDevice::m_fn_vCloseStream(const std::string &_roName)
{
    if (!m_bInitialised)
        return;
    auto oIt = m_oSounds.find(_roName);
    if (oIt == m_oSounds.end() || --oIt->second.m_iNumRef > 0)
        return;
    ZV_ASSERT(oIt->second.m_pstStream, fn_szFormat("Invalid stream ? (%s)", _roName.c_str()));
    s_fn_vFreeHandles(oIt->second);
    m_oSounds.erase(oIt);
}

// Counts like the two methods above but does not check which kind of handle the record holds, so
// it suits callers that do not know whether a name is a sample or a stream.
void Sound_CFModDevice::m_fn_vReleaseSound(const std::string &_roName)
{
    if (!m_bInitialised)
        return;
    auto oIt = m_oSounds.find(_roName);
    if (oIt == m_oSounds.end() || --oIt->second.m_iNumRef > 0)
        return;
    s_fn_vFreeHandles(oIt->second);
    m_oSounds.erase(oIt);
}

// Answers a play handle, or 0 when nothing was started; the length output is cleared first and so
// reads 0 on failure. The channel is started paused and released only after its volume is set, so
// nothing is heard at a wrong level.
i32x Sound_CFModDevice::m_fn_iPlaySample(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLength)
{
    if (_p_iLength)
        *_p_iLength = 0;
    if (!m_bInitialised || _roName.empty())
        return 0;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord)
        return 0;
    if (!pstRecord->m_pstSample)
    {
        ZV_ASSERT(false, "Invalid sound sample ?");
        return 0;
    }
    i32x iChannel = FSOUND_PlaySoundEx(FSOUND_C_iFreeChannel, pstRecord->m_pstSample, nullptr, true);
    if (iChannel < 0)
        return 0;
    if (_p_iLength)
        *_p_iLength = (i32x)FSOUND_Sample_GetLength(pstRecord->m_pstSample);
    i32x iHandle = ++m_iPlayCounter;
    if (_fFadeTime > 0.0f)
    {
        // Fades from 0 to _fVolume: 0.8 over 2 seconds gives a rate of 0.4 per second. The target
        // leaves out the effects volume, because m_fn_vUpdate multiplies it in at each step.
        m_oFades.push_back({iHandle, std::string(), _fVolume / _fFadeTime, 0.0f, _fVolume});
        FSOUND_SetVolume(iChannel, 0);
    }
    else
        FSOUND_SetVolume(iChannel, s_fn_iToFmodVolume(_fVolume * m_a3_fVolume[0]));
    FSOUND_SetPaused(iChannel, false);
    m_fn_vEnterPlay(iHandle, iChannel);
    return iHandle;
}

i32x Sound_CFModDevice::m_fn_iPlaySample3D(const std::string &_roName, const f32x *_p_fPosition, const f32x *_p_fVelocity, i32x *_p_iLength)
{
    if (_p_iLength)
        *_p_iLength = 0;
    if (!m_bInitialised || _roName.empty())
        return 0;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord)
    {
        ZV_ASSERT(false, fn_szFormat("sound file %s not found", _roName.c_str()));
        return 0;
    }
    if (!pstRecord->m_pstSample)
    {
        ZV_ASSERT(false, "Invalid sound sample ?");
        return 0;
    }
    i32x iChannel = FSOUND_PlaySoundEx(FSOUND_C_iFreeChannel, pstRecord->m_pstSample, nullptr, true);
    if (iChannel < 0)
        return 0;
    if (_p_iLength)
        *_p_iLength = (i32x)FSOUND_Sample_GetLength(pstRecord->m_pstSample);
    i32x iHandle = ++m_iPlayCounter;
    // Set while the channel is still paused, so the sound is already in its place when it becomes
    // audible.
    FSOUND_3D_SetAttributes(iChannel, _p_fPosition, _p_fVelocity);
    FSOUND_SetPaused(iChannel, false);
    FSOUND_SetVolume(iChannel, s_fn_iToFmodVolume(m_fn_fKindFactor(pstRecord->m_eKind)));
    m_fn_vEnterPlay(iHandle, iChannel);
    return iHandle;
}

i32x Sound_CFModDevice::m_fn_iPlayStream(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLengthMs)
{
    if (_p_iLengthMs)
        *_p_iLengthMs = 0;
    if (!m_bInitialised || _roName.empty())
        return 0;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstStream)
        return 0;
    i32x iChannel = FSOUND_Stream_PlayEx(FSOUND_C_iFreeChannel, pstRecord->m_pstStream, nullptr, true);
    // Filled in even when no channel was available, unlike in m_fn_iPlaySample, so a length above
    // 0 does not prove that the stream plays.
    if (_p_iLengthMs)
        *_p_iLengthMs = FSOUND_Stream_GetLengthMs(pstRecord->m_pstStream);
    if (iChannel < 0)
        return 0;
    i32x iHandle = ++m_iPlayCounter;
    // The record remembers its latest play only. Stopping, pausing and the playing tests by name
    // all go through this handle.
    pstRecord->m_iPlayHandle = iHandle;
    if (_fFadeTime > 0.0f)
    {
        // The stream's name marks this entry as a stream fade; an empty name means a sample.
        // m_fn_vUpdate chooses the volume factor and the way of stopping by it.
        m_oFades.push_back({iHandle, _roName, _fVolume / _fFadeTime, 0.0f, _fVolume});
        FSOUND_SetVolume(iChannel, 0);
    }
    else
        FSOUND_SetVolume(iChannel, s_fn_iToFmodVolume(_fVolume * m_fn_fKindFactor(pstRecord->m_eKind)));
    FSOUND_SetPaused(iChannel, false);
    m_fn_vEnterPlay(iHandle, iChannel);
    return iHandle;
}

// A time of 0 stops at once and forgets the handle. A positive time only enters a fade and keeps
// the handle, because m_fn_vUpdate needs it to reach the channel; when the fade arrives at 0,
// m_fn_vUpdate calls this method again with time 0.
void Sound_CFModDevice::m_fn_vStopSound(i32x _iHandle, f32x _fFadeTime)
{
    if (!m_bInitialised)
        return;
    auto oIt = m_oPlays.find(_iHandle);
    if (oIt == m_oPlays.end())
        return;
    i32x iChannel = oIt->second;
    if (FSOUND_IsPlaying(iChannel))
    {
        if (_fFadeTime > 0.0f)
        {
            f32x fVolume = (f32x)FSOUND_GetVolume(iChannel) / 255.0f;
            m_fn_vAddOrSpeedFade({_iHandle, std::string(), -(fVolume / _fFadeTime), fVolume, 0.0f});
        }
        else
            FSOUND_StopSound(iChannel);
    }
    // Also reached when the channel had already ended, so an immediate stop clears away a leftover
    // handle.
    if (_fFadeTime == 0.0f)
        m_oPlays.erase(_iHandle);
}

// Finds the play through the record's handle, so it acts on the latest start of that name. The
// fade rules are those of m_fn_vStopSound, but an immediate stop goes to the stream and not to its
// channel. The stream stays open and can be played again.
void Sound_CFModDevice::m_fn_vStopStream(const std::string &_roName, f32x _fFadeTime)
{
    if (!m_bInitialised || _roName.empty())
        return;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstStream)
        return;
    i32x iHandle = pstRecord->m_iPlayHandle;
    auto oIt = m_oPlays.find(iHandle);
    if (oIt == m_oPlays.end())
        return;
    if (FSOUND_IsPlaying(oIt->second))
    {
        if (_fFadeTime > 0.0f)
        {
            f32x fVolume = (f32x)FSOUND_GetVolume(oIt->second) / 255.0f;
            m_fn_vAddOrSpeedFade({iHandle, _roName, -(fVolume / _fFadeTime), fVolume, 0.0f});
        }
        else
            FSOUND_Stream_Stop(pstRecord->m_pstStream);
    }
    if (_fFadeTime == 0.0f)
    {
        // Handles start at 1, so 0 matches no play and later calls by name find nothing to act on
        // until the next start.
        pstRecord->m_iPlayHandle = 0;
        m_oPlays.erase(iHandle);
    }
}

void Sound_CFModDevice::m_fn_vStopAllSounds(f32x _fFadeTime)
{
    if (!m_bInitialised)
        return;
    // The handles are copied first because m_fn_vStopSound erases from m_oPlays, which would
    // invalidate a loop over that table. Streams are included, as their plays are entered there
    // too.
    std::vector<i32x> oHandles;
    for (auto &roPlay : m_oPlays)
        oHandles.push_back(roPlay.first);
    for (i32x iHandle : oHandles)
        m_fn_vStopSound(iHandle, _fFadeTime);
}

void Sound_CFModDevice::m_fn_vPauseSound(i32x _iHandle, i32x _iPause)
{
    if (!m_bInitialised)
        return;
    i32x iChannel = m_fn_iPlayingChannel(_iHandle);
    if (iChannel >= 0)
        FSOUND_SetPaused(iChannel, _iPause != 0);
}

// A stream that was never started has handle 0, for which m_fn_vPauseSound finds no channel, so
// the call does nothing.
void Sound_CFModDevice::m_fn_vPauseStream(const std::string &_roName, i32x _iPause)
{
    if (!m_bInitialised || _roName.empty())
        return;
    if (Sound_stSample *pstRecord = m_fn_pstFind(_roName))
        m_fn_vPauseSound(pstRecord->m_iPlayHandle, _iPause);
}

void Sound_CFModDevice::m_fn_vSetSoundPosition(i32x _iHandle, i32x _iPosition)
{
    if (!m_bInitialised)
        return;
    auto oIt = m_oPlays.find(_iHandle);
    // A negative position becomes 0 before the conversion to unsigned; converted directly, -1
    // would turn into a huge position.
    if (oIt != m_oPlays.end())
        FSOUND_SetCurrentPosition(oIt->second, (ui32x)std::max(_iPosition, 0));
}

// Addresses all channels in one call, so resuming here also releases sounds that m_fn_vPauseSound
// had paused one by one.
void Sound_CFModDevice::m_fn_vPauseAll(i32x _iPause)
{
    if (m_bInitialised)
        FSOUND_SetPaused(FSOUND_C_iAllChannels, _iPause != 0);
}

void Sound_CFModDevice::m_fn_vPauseOutput(i32x _iPause)
{
    if (m_bInitialised)
        FSOUND_SetPaused(FSOUND_C_iSystemChannel, _iPause != 0);
}

bool Sound_CFModDevice::m_fn_bSetSampleMinMaxDistance(const std::string &_roName, f32x _fMin, f32x _fMax)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord)
        return false;
    FSOUND_Sample_SetMinMaxDistance(pstRecord->m_pstSample, _fMin, _fMax);
    return true;
}

bool Sound_CFModDevice::m_fn_bSetSampleMaxPlaybacks(const std::string &_roName, i32x _iCount)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord)
        return false;
    FSOUND_Sample_SetMaxPlaybacks(pstRecord->m_pstSample, _iCount);
    return true;
}

// Needs no test of m_bInitialised: before initialisation m_oSounds is empty, so the lookup fails
// and the answer is false. The points belong to the sample and not to a single play.
bool Sound_CFModDevice::m_fn_bSetSampleLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd)
{
    Sound_stSample *pstRecord = _roName.empty() ? nullptr : m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstSample)
        return false;
    FSOUND_Sample_SetLoopPoints(pstRecord->m_pstSample, _iStart, _iEnd);
    return true;
}

bool Sound_CFModDevice::m_fn_bGetSampleLoopPoints(const std::string &_roName, i32x *_p_iStart, i32x *_p_iEnd)
{
    Sound_stSample *pstRecord = _roName.empty() ? nullptr : m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstSample)
        return false;
    FSOUND_Sample_GetLoopPoints(pstRecord->m_pstSample, _p_iStart, _p_iEnd);
    return true;
}

// An unknown name and a name without a stream are reported; an empty name or a device that is not
// initialised answers 0 silently.
i32x Sound_CFModDevice::m_fn_iGetStreamLengthMs(const std::string &_roName)
{
    if (!m_bInitialised || _roName.empty())
        return 0;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstStream)
    {
        ZV_ASSERT(false, "Invalid stream ?");
        return 0;
    }
    return FSOUND_Stream_GetLengthMs(pstRecord->m_pstStream);
}

// The list gives the sub-streams in the order in which the library is to play them as one stream.
// An empty list is refused before its data pointer is used.
bool Sound_CFModDevice::m_fn_bSetStreamSentence(const std::string &_roName, const std::vector<i32x> &_roList)
{
    if (!m_bInitialised || _roName.empty() || _roList.empty())
        return false;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstStream)
    {
        ZV_ASSERT(false, "Invalid stream ?");
        return false;
    }
    return FSOUND_Stream_SetSubStreamSentence(pstRecord->m_pstStream, _roList.data(), (i32x)_roList.size());
}

// Looks at streams only. Samples are entered with kind 0 too, but have no stream, so a playing
// sample does not make kind 0 answer true.
bool Sound_CFModDevice::m_fn_bIsKindPlaying(i32x _iKind)
{
    if (!m_bInitialised)
        return false;
    for (auto &roEntry : m_oSounds)
        if (roEntry.second.m_eKind == _iKind && roEntry.second.m_pstStream && m_fn_iPlayingChannel(roEntry.second.m_iPlayHandle) >= 0)
            return true;
    return false;
}

bool Sound_CFModDevice::m_fn_bIsStreamPlaying(const std::string &_roName)
{
    if (!m_bInitialised || _roName.empty())
        return false;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    return pstRecord && pstRecord->m_pstStream && m_fn_iPlayingChannel(pstRecord->m_iPlayHandle) >= 0;
}

// True during the last 380 milliseconds of a playing stream: with a length of 10000 from 9620 on.
// A stream shorter than 380 counts as ending from its start, while one that has stopped answers
// false.
bool Sound_CFModDevice::m_fn_bIsStreamEnding(const std::string &_roName)
{
    if (!m_fn_bIsStreamPlaying(_roName))
        return false;
    // The lookup cannot answer null here, since m_fn_bIsStreamPlaying has just found the record
    // and its stream.
    FSOUND_STREAM *pstStream = m_fn_pstFind(_roName)->m_pstStream;
    return FSOUND_Stream_GetTime(pstStream) >= FSOUND_Stream_GetLengthMs(pstStream) - 380;
}

void Sound_CFModDevice::m_fn_vSetStreamSyncCallback(const std::string &_roName, Sound_tdfnSyncCallback _pfnCallback, void *_p_vUser)
{
    if (!m_bInitialised || _roName.empty())
        return;
    Sound_stSample *pstRecord = m_fn_pstFind(_roName);
    if (pstRecord && pstRecord->m_pstStream)
        FSOUND_Stream_SetSyncCallback(pstRecord->m_pstStream, _pfnCallback, _p_vUser);
}

bool Sound_CFModDevice::m_fn_bSetStreamLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd)
{
    Sound_stSample *pstRecord = _roName.empty() ? nullptr : m_fn_pstFind(_roName);
    if (!pstRecord || !pstRecord->m_pstStream)
        return false;
    return FSOUND_Stream_SetLoopPoints(pstRecord->m_pstStream, (ui32x)_iStart, (ui32x)_iEnd);
}

// More than a query: a handle whose channel has ended is erased from m_oPlays. It must therefore
// not be called inside a loop over that table; m_fn_iPlayingChannel is the variant that changes
// nothing.
bool Sound_CFModDevice::m_fn_bIsPlaying(i32x _iHandle)
{
    if (!m_bInitialised)
        return false;
    auto oIt = m_oPlays.find(_iHandle);
    if (oIt == m_oPlays.end())
        return false;
    if (FSOUND_IsPlaying(oIt->second))
        return true;
    m_oPlays.erase(oIt);
    return false;
}

// Sets the channel to the value as given. The kind volumes are not multiplied in here, so a caller
// who wants them does that first, as m_fn_vUpdate does.
void Sound_CFModDevice::m_fn_vSetSoundVolume(i32x _iHandle, f32x _fVolume)
{
    if (!m_bInitialised)
        return;
    i32x iChannel = m_fn_iPlayingChannel(_iHandle);
    if (iChannel >= 0)
        FSOUND_SetVolume(iChannel, s_fn_iToFmodVolume(_fVolume));
}

// Reads the channel's volume, in which the kind volume is already contained. The answer 0 means
// either silence or a play that is over.
f32x Sound_CFModDevice::m_fn_fGetSoundVolume(i32x _iHandle)
{
    if (!m_bInitialised)
        return 0.0f;
    i32x iChannel = m_fn_iPlayingChannel(_iHandle);
    return iChannel >= 0 ? (f32x)FSOUND_GetVolume(iChannel) / 255.0f : 0.0f;
}

f32x Sound_CFModDevice::m_fn_fGetCPUUsage()
{
    return m_bInitialised ? FSOUND_GetCPUUsage() : 0.0f;
}

void Sound_CFModDevice::m_fn_vLogStatistics()
{
    Log_CBlock oBlock(__LINE__, __FILE__);
    oBlock.m_fn_vBegin("Sound device statistics");
    if (!m_bInitialised)
    {
        LOG_LINE("Sound device is not activated");
        return;
    }
    i32x iStreams = 0, iPlayingStreams = 0, iSamples = 0;
    for (auto &roEntry : m_oSounds)
    {
        if (roEntry.second.m_pstStream)
        {
            ++iStreams;
            // The comparison counts as 1 or 0, so only streams whose latest play is still running
            // are added.
            iPlayingStreams += m_fn_iPlayingChannel(roEntry.second.m_iPlayHandle) >= 0;
        }
        iSamples += roEntry.second.m_pstSample != nullptr;
    }
    LOG_LINE("Nb sounds fading..... : %d", (i32x)m_oFades.size());
    LOG_LINE("Nb loaded sounds..... : %d", (i32x)m_oSounds.size());
    LOG_LINE("Nb loaded streams.... : %d", iStreams);
    LOG_LINE("Nb playing streams... : %d", iPlayingStreams);
    LOG_LINE("Nb loaded samples.... : %d ou %d", (i32x)m_oPlays.size(), iSamples);
}

void Sound_CFModDevice::m_fn_vSetMusicPlayerVolumeAgain(f32x _fVolume)
{
    m_fn_vSetMusicPlayerVolume(_fVolume);
}

// Answers 0 when there is no current player, the same as for a muted one.
f32x Sound_CFModDevice::m_fn_fGetMusicPlayerVolume()
{
    return m_poMusicPlayer ? m_poMusicPlayer->m_fn_fGetVolume() : 0.0f;
}

void Sound_CFModDevice::m_fn_vSetFadeFrequency(i32x _iSelector, i32x _iFrequency)
{
    if (!m_bInitialised)
        return;
    for (size_t i = 0; i < m_oFades.size(); ++i)
        if (m_oFades[i].m_oStreamName.empty() || _iSelector == 1)
            m_fn_vSetFrequency(m_oFades[i].m_iPlayHandle, _iFrequency);
}

void Sound_CFModDevice::m_fn_vSetKindFrequency(i32x _iKind, i32x _iFrequency)
{
    if (!m_bInitialised)
        return;
    // Collects the handles of all streams, whatever their kind, so that the loop below can
    // recognise the plays of samples: they are the entries of m_oPlays that no stream record
    // names.
    std::vector<i32x> oStreamHandles;
    for (auto &roEntry : m_oSounds)
        if (roEntry.second.m_pstStream)
        {
            oStreamHandles.push_back(roEntry.second.m_iPlayHandle);
            if (roEntry.second.m_eKind == _iKind && m_oPlays.count(roEntry.second.m_iPlayHandle))
                m_fn_vSetFrequency(roEntry.second.m_iPlayHandle, _iFrequency);
        }
    // Looping directly over m_oPlays is possible because m_fn_vSetFrequency uses
    // m_fn_iPlayingChannel and so erases nothing.
    for (auto &roPlay : m_oPlays)
        if (std::find(oStreamHandles.begin(), oStreamHandles.end(), roPlay.first) == oStreamHandles.end())
            m_fn_vSetFrequency(roPlay.first, _iFrequency);
}
