// The FMOD music folder player: play, pause and resume, stop, volume and the end callback.
#include "sound/Sound_FMod_CFilePlayer.h"
#include "sound/Sound_FMod_CDevice.h"
#include "basic/Log.h"

namespace
{
// Script volumes may be anything: NaN and values outside 0..1 are clamped first.
i32x s_fn_iFmodVolume(f32x _fVolume)
{
    // The negated test also catches NaN, for which every comparison is false; written as _fVolume
    // <= 0.0f it would let NaN through to the integer cast, whose result is then undefined.
    if (!(_fVolume > 0.0f))
        return 0;
    // The cast truncates, so 0.5 becomes 127.5 and then 127; 1.0 and above skip the multiplication
    // and give exactly 255.
    return _fVolume >= 1.0f ? 255 : (i32x)(_fVolume * 255.0f);
}
} // namespace

Sound_FMod_CFilePlayer::Sound_FMod_CFilePlayer(Sound_CMultiAPI *_poOwner, f32x _fVolume)
    : Sound_CFilePlayer(_poOwner), m_pstStream(nullptr), m_iChannel(-1), m_fVolume(_fVolume)
{
}

Sound_FMod_CFilePlayer::~Sound_FMod_CFilePlayer()
{
    if (m_pstStream)
    {
        // The callback's user pointer is cleared before the close, so an end callback raised while
        // the stream shuts down finds no player and cannot start the next file on an object being
        // destroyed.
        FSOUND_Stream_SetEndCallback(m_pstStream, s_fn_cEndCallback, nullptr);
        FSOUND_Stream_Close(m_pstStream);
        m_pstStream = nullptr;
    }
}

bool Sound_FMod_CFilePlayer::m_fn_bPlay()
{
    // A paused channel continues where it stood; no stream is opened and the current file does not
    // change.
    if (m_iChannel >= 0 && FSOUND_GetPaused(m_iChannel))
    {
        FSOUND_SetPaused(m_iChannel, false);
        return true;
    }
    // A stream that is already open is left alone, and a player without a file list has nothing to
    // start; both count as success.
    if (m_pstStream || !m_p_szFiles)
        return true;
    const char *szPath = m_fn_szGetPath(m_iCurrentMp3);
    m_pstStream = szPath ? FSOUND_Stream_Open(szPath, 0x151, 0, 0) : nullptr;
    if (!m_pstStream)
    {
        Log::m_fn_poPrint("<FSOUND>:%s\n", Sound_fn_szFmodErrorText(FSOUND_GetError()));
        return false;
    }
    FSOUND_Stream_SetEndCallback(m_pstStream, s_fn_cEndCallback, this);
    m_iChannel = FSOUND_Stream_Play(FSOUND_C_iFreeChannel, m_pstStream);
    // The volume can only be applied here, because the channel is not known until the stream
    // plays.
    FSOUND_SetVolume(m_iChannel, s_fn_iFmodVolume(m_fVolume));
    return true;
}

void Sound_FMod_CFilePlayer::m_fn_vStop()
{
    if (!m_pstStream)
        return;
    // As in the destructor, the callback loses its player first; otherwise closing the stream
    // could move on to the next file instead of stopping.
    FSOUND_Stream_SetEndCallback(m_pstStream, s_fn_cEndCallback, nullptr);
    FSOUND_Stream_Close(m_pstStream);
    m_pstStream = nullptr;
}

void Sound_FMod_CFilePlayer::m_fn_vPause()
{
    if (m_iChannel >= 0)
        FSOUND_SetPaused(m_iChannel, true);
}

void Sound_FMod_CFilePlayer::m_fn_vResume()
{
    if (m_iChannel >= 0)
        FSOUND_SetPaused(m_iChannel, false);
}

void Sound_FMod_CFilePlayer::m_fn_vSetVolume(f32x _fVolume)
{
    // Kept even when there is no channel yet, so the next m_fn_bPlay starts with it.
    m_fVolume = _fVolume;
    if (m_iChannel >= 0)
        FSOUND_SetVolume(m_iChannel, s_fn_iFmodVolume(_fVolume));
}

f32x Sound_FMod_CFilePlayer::m_fn_fGetVolume()
{
    // Read back from the channel in steps of 1/255, so a volume set as 0.5 returns 127/255, about
    // 0.498. Before the first play the answer is 0, whatever m_fVolume holds.
    return m_iChannel < 0 ? 0.0f : FSOUND_GetVolume(m_iChannel) / 255.0f;
}

signed char Sound_FMod_CFilePlayer::s_fn_cEndCallback(FSOUND_STREAM *, void *_p_vData, i32x, void *_p_vUser)
{
    Sound_FMod_CFilePlayer *poPlayer = static_cast<Sound_FMod_CFilePlayer *>(_p_vUser);
    // Only a null data pointer counts as the end of the track; a call that carries data is
    // ignored, as is one whose player was cleared by m_fn_vStop or the destructor.
    if (poPlayer && poPlayer->m_pstStream && !_p_vData)
        poPlayer->m_fn_iNext();
    return 1;
}
