// The music folder player as the sound device sees it: the device keeps one current player and
// creates others for callers. The folder player itself comes with the sound script library.
#pragma once
#include "platform/Types.h"

class Sound_CFilePlayer
{
public:
    virtual ~Sound_CFilePlayer() {}
    virtual void m_fn_vStop() = 0;
    virtual void m_fn_vPause() = 0;
    virtual void m_fn_vResume() = 0;
    virtual bool m_fn_bPlay() = 0;
    virtual void m_fn_vSetVolume(f32x _fVolume) = 0;
    virtual f32x m_fn_fGetVolume() = 0;
    // Fills the player with a folder's music files; answers 1.
    virtual i32x m_fn_iLoad(const char *_szFolder) = 0;
};
