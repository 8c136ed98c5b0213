// The FMOD sound device (module Sound_FMod_CDevice): output, volumes, fades, samples, streams
// and play handles over the FSOUND calls. It adds slots 91-94 to the interface.
#pragma once
#include "sound/Sound_Multi_API.h"
#include <string>
#include <unordered_map>
#include <vector>

// Plain record held by value in m_oSounds under the sound's name. Both FMOD pointers are raw and
// there is no destructor, so erasing an entry or clearing the map releases nothing in FMOD, and a
// copy of the record shares the same two handles with the original.
struct Sound_stSample
{
    i32x m_eKind;
    FSOUND_SAMPLE *m_pstSample;
    i32x m_iNumRef;
    FSOUND_STREAM *m_pstStream;
    i32x m_iPlayHandle;
};

// One volume ramp in progress. Because only the size of the rate counts, the direction has to come
// from comparing m_fCurrent with m_fTarget. With current 1.0, target 0.0 and rate 0.5, a frame of
// 0.1 seconds moves the volume by 0.05, and the whole ramp takes 2 seconds.
struct Sound_stFade
{
    i32x m_iPlayHandle;
    std::string m_oStreamName; // empty for a sample
    f32x m_fRate;              // volume per second; only its size is used
    f32x m_fCurrent;
    f32x m_fTarget;
};

// The log text of an FSOUND_GetError code (the music player logs it too).
const char *Sound_fn_szFmodErrorText(i32x _iError);

class Sound_CFModDevice : public Sound_CMultiAPI
{
public:
    explicit Sound_CFModDevice(ui32x _uiWindow);
    // The override compiles only because the base destructor is virtual, so deleting the device
    // through a Sound_CMultiAPI pointer runs this destructor too.
    ~Sound_CFModDevice() override;

    // FMOD accepts the output driver and the mixer buffer length only before FSOUND_Init, so those
    // settings have to be made ahead of that call.
    bool m_fn_bInit(i32x _iDriver, i32x _iMaxChannels, i32x _iBufferMs, i32x _iMixRate, i32x _iReserved) override;
    // _fElapsed: seconds since the previous frame; fades advance by it.
    void m_fn_vUpdate(f32x _fElapsed) override;
    void m_fn_vSelectDriver(i32x _iDriver) override;
    i32x m_fn_iEnumerateDrivers() override;
    Sound_stDriver *m_fn_poGetDriver(i32x _iDriver) override;
    i32x m_fn_iCreateMusicPlayer(const char *_szFolder) override;
    Sound_CFilePlayer *m_fn_poNewMusicPlayer() override;
    void m_fn_vSetMasterVolume(f32x _fVolume) override;
    f32x m_fn_fGetMasterVolume() override;
    void m_fn_vSetEffectsVolume(f32x _fVolume) override;
    f32x m_fn_fGetEffectsVolume() override;
    void m_fn_vSetMusicVolume(f32x _fVolume) override;
    f32x m_fn_fGetMusicVolume() override;
    void m_fn_vSetTalkVolume(f32x _fVolume) override;
    f32x m_fn_fGetTalkVolume() override;
    // This and the next two setters take identical parameters, so calling the wrong one compiles
    // silently. The order effects, music, talk matches that of m_a3_fVolume.
    void m_fn_vApplyFadeVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk) override;
    void m_fn_vApplyVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk) override;
    void m_fn_vApplyAllVolumes(f32x _fEffects, f32x _fMusic, f32x _fTalk) override;
    // FMOD wants velocity in units per second, not per frame: a listener moving 0.1 units a frame
    // at 60 frames a second has velocity 6. The forward and top vectors should be of unit length
    // and at right angles to each other.
    void m_fn_vSetListener(const f32x *_p_fPosition, const f32x *_p_fVelocity, f32x _fForwardX, f32x _fForwardY, f32x _fForwardZ,
                           f32x _fTopX, f32x _fTopY, f32x _fTopZ) override;
    void m_fn_vSet3DAttributes(i32x _iHandle, const f32x *_p_fPosition, const f32x *_p_fVelocity) override;
    void m_fn_vSet3DMinMaxDistance(i32x _iHandle, f32x _fMin, f32x _fMax) override;
    void m_fn_vSetRolloffFactor(f32x _fValue) override;
    void m_fn_vSetDistanceFactor(f32x _fValue) override;
    void m_fn_vSetDopplerFactor(f32x _fValue) override;
    void m_fn_vSetFrequency(i32x _iHandle, i32x _iFrequency) override;
    void m_fn_vSetFrequencyOfKind(i32x _iSelector, i32x _iFrequency) override;
    void m_fn_vSetFrequencyOfAll(i32x _iFrequency) override;
    bool m_fn_bGetFrequencyRange(i32x *_p_iMin, i32x *_p_iMax) override;
    bool m_fn_bSetStreamBufferSize(i32x _iMs) override;
    bool m_fn_bLoadSampleFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode) override;
    void m_fn_vReleaseSample(const std::string &_roName) override;
    i32x m_fn_iPlaySample(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLength) override;
    i32x m_fn_iPlaySample3D(const std::string &_roName, const f32x *_p_fPosition, const f32x *_p_fVelocity, i32x *_p_iLength) override;
    void m_fn_vStopSound(i32x _iHandle, f32x _fFadeTime) override;
    void m_fn_vStopAllSounds(f32x _fFadeTime) override;
    void m_fn_vPauseSound(i32x _iHandle, i32x _iPause) override;
    void m_fn_vSetSoundPosition(i32x _iHandle, i32x _iPosition) override;
    void m_fn_vPauseAll(i32x _iPause) override;
    void m_fn_vPauseOutput(i32x _iPause) override;
    bool m_fn_bSetSampleMinMaxDistance(const std::string &_roName, f32x _fMin, f32x _fMax) override;
    bool m_fn_bSetSampleMaxPlaybacks(const std::string &_roName, i32x _iCount) override;
    bool m_fn_bSetSampleLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd) override;
    bool m_fn_bGetSampleLoopPoints(const std::string &_roName, i32x *_p_iStart, i32x *_p_iEnd) override;
    void m_fn_vReleaseSound(const std::string &_roName) override;
    bool m_fn_bOpenStreamFromMemory(const std::string &_roName, const void *_p_vData, i32x _iLength, ui32x _uiMode, i32x _iKind,
                                    bool _bLog) override;
    i32x m_fn_iGetStreamLengthMs(const std::string &_roName) override;
    void m_fn_vCloseStream(const std::string &_roName) override;
    bool m_fn_bSetStreamSentence(const std::string &_roName, const std::vector<i32x> &_roList) override;
    bool m_fn_bIsKindPlaying(i32x _iKind) override;
    bool m_fn_bIsStreamPlaying(const std::string &_roName) override;
    bool m_fn_bIsStreamEnding(const std::string &_roName) override;
    // The length comes back in milliseconds here, whereas the _p_iLength of the sample calls names
    // no unit, so the two should not be mixed.
    i32x m_fn_iPlayStream(const std::string &_roName, f32x _fVolume, f32x _fFadeTime, i32x *_p_iLengthMs) override;
    void m_fn_vStopStream(const std::string &_roName, f32x _fFadeTime) override;
    void m_fn_vPauseStream(const std::string &_roName, i32x _iPause) override;
    // _p_vUser is an untyped pointer that carries no ownership, so what it points to must live for
    // as long as the callback can still fire.
    void m_fn_vSetStreamSyncCallback(const std::string &_roName, Sound_tdfnSyncCallback _pfnCallback, void *_p_vUser) override;
    bool m_fn_bSetStreamLoopPoints(const std::string &_roName, i32x _iStart, i32x _iEnd) override;
    bool m_fn_bIsPlaying(i32x _iHandle) override;
    void m_fn_vSetSoundVolume(i32x _iHandle, f32x _fVolume) override;
    f32x m_fn_fGetSoundVolume(i32x _iHandle) override;
    f32x m_fn_fGetCPUUsage() override;
    void m_fn_vLogStatistics() override;
    bool m_fn_bOpenStream(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, i32x _iKind, bool _bLog) override;
    bool m_fn_bLoadSample(const std::string &_roName, const std::string &_roFolder, ui32x _uiMode, bool _bLog) override;

    // Slots 91-94.
    virtual void m_fn_vSetMusicPlayerVolumeAgain(f32x _fVolume);
    // New virtuals take slots in declaration order, which makes this one 92, between 91 above and
    // 93 below. Reordering the four, or declaring another new virtual ahead of them, would shift
    // the numbers; moving an override does not, since its slot is set by the base.
    virtual f32x m_fn_fGetMusicPlayerVolume();
    virtual void m_fn_vSetFadeFrequency(i32x _iSelector, i32x _iFrequency);
    virtual void m_fn_vSetKindFrequency(i32x _iKind, i32x _iFrequency);

    // Read access for the statistics and tests.
    const std::unordered_map<std::string, Sound_stSample> &m_fn_roGetSounds() const { return m_oSounds; }
    // Like its neighbours, this returns a reference to the live container, not a snapshot.
    // Iterators taken from it can become invalid once a sound is started or removed.
    const std::unordered_map<i32x, i32x> &m_fn_roGetPlays() const { return m_oPlays; }
    const std::vector<Sound_stFade> &m_fn_roGetFades() const { return m_oFades; }
    i32x m_fn_iGetPlayCounter() const { return m_iPlayCounter; }

protected:
    // Makes the FMOD music player in the device's memory block, or null where there is none.
    virtual Sound_CFilePlayer *m_fn_poMakeMusicPlayer(f32x _fVolume);

private:
    // The pointer leads into m_oSounds. It survives the insertion of other names, even when the
    // map rehashes, but dangles as soon as its own entry is erased.
    Sound_stSample *m_fn_pstFind(const std::string &_roName);
    // Channel 0 is a valid FMOD channel, so the result must be compared with -1 and not tested for
    // being nonzero.
    i32x m_fn_iPlayingChannel(i32x _iHandle); // -1 unless the handle's channel plays
    void m_fn_vEnterPlay(i32x _iHandle, i32x _iChannel);
    void m_fn_vAddOrSpeedFade(const Sound_stFade &_roFade);
    // Being static, it sees only the record it is given and cannot remove it from m_oSounds. It
    // has to run before the entry is erased, as the pointers are lost with it.
    static void s_fn_vFreeHandles(Sound_stSample &_roRecord);
    f32x m_fn_fKindFactor(i32x _iKind) const;

    i32x m_iPlayCounter;
    // Valid indexes are 0 for effects, 1 for music and 2 for talk. The master volume has no place
    // here.
    f32x m_a3_fVolume[3]; // effects, music, talk
    std::unordered_map<std::string, Sound_stSample> m_oSounds;
    std::unordered_map<i32x, i32x> m_oPlays;
    // Erasing an element moves the later ones down, so a loop that removes finished fades must not
    // step past the one that takes the freed place.
    std::vector<Sound_stFade> m_oFades;
};
