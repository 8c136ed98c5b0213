// The music folder player as the sound device sees it: the file table of one folder's ".mp3"
// and ".ogg" files in an order shuffled once at loading, the track order and the names. The
// device keeps one current player and creates others for callers; playing is left to the
// implementation (Sound_FMod_CFilePlayer).
#pragma once
#include "platform/Types.h"

class Sound_CMultiAPI;

class Sound_CFilePlayer
{
public:
    enum
    {
        C_iNameSize = 1024
    };

    // The table, its copies and the name buffer live in the owner's memory block.
    explicit Sound_CFilePlayer(Sound_CMultiAPI *_poOwner);
    virtual ~Sound_CFilePlayer();
    Sound_CFilePlayer(const Sound_CFilePlayer &) = delete;
    Sound_CFilePlayer &operator=(const Sound_CFilePlayer &) = delete;

    virtual void m_fn_vStop() = 0;
    virtual void m_fn_vPause() = 0;
    virtual void m_fn_vResume() = 0;
    virtual bool m_fn_bPlay() = 0;
    virtual void m_fn_vSetVolume(f32x _fVolume) = 0;
    virtual f32x m_fn_fGetVolume() = 0;
    // Fills the player with the folder's "*.mp3" then "*.ogg" files (names compared without
    // regard to case, as the Windows search did), each at a random free slot; answers 1.
    virtual i32x m_fn_iLoad(const char *_szFolder);

    void m_fn_vAdd(const char *_szPath);
    // Moves to the next file cyclically, then Stop and Play; 0 when nothing is loaded.
    i32x m_fn_iNext();
    // The file name of an entry without folder and extension, "" for a bad index.
    const char *m_fn_szGetName(i32x _iIndex);
    const char *m_fn_szGetPath(i32x _iIndex) const;

    i32x m_iNumMp3;
    i32x m_iNumMp3Loaded;
    i32x m_iCurrentMp3;

protected:
    void m_fn_vFreeTable();

    char **m_p_szFiles;
    char *m_szName;
    Sound_CMultiAPI *m_poOwner;
};
