// The FMOD music folder player: the current file as a stream, and the next file when a track
// ends (the stream's end callback), so a loaded player loops over its folder until stopped.
#pragma once
#include "sound/Sound_CFilePlayer.h"
#include "platform/fmod/Fmod.h"

class Sound_FMod_CFilePlayer : public Sound_CFilePlayer
{
public:
    Sound_FMod_CFilePlayer(Sound_CMultiAPI *_poOwner, f32x _fVolume);
    ~Sound_FMod_CFilePlayer() override;

    void m_fn_vStop() override;
    void m_fn_vPause() override;
    void m_fn_vResume() override;
    bool m_fn_bPlay() override;
    void m_fn_vSetVolume(f32x _fVolume) override;
    f32x m_fn_fGetVolume() override;

    FSOUND_STREAM *m_fn_pstGetStream() const { return m_pstStream; }
    i32x m_fn_iGetChannel() const { return m_iChannel; }

    static signed char s_fn_cEndCallback(FSOUND_STREAM *_pstStream, void *_p_vData, i32x _iLength, void *_p_vUser);

private:
    FSOUND_STREAM *m_pstStream;
    i32x m_iChannel;
    f32x m_fVolume;
};
