// The stand-in's own records and the seams between its files: decoding (Fmod_Decode.cpp),
// mixing and the calls (Fmod.cpp), the SDL2 output (Fmod_Sdl.cpp).
#pragma once
#include "platform/fmod/Fmod.h"
#include <sndfile.h>
#include <string>
#include <vector>

// The bytes of a sound file and libsndfile's read position in them.
struct Fmod_SFileBytes
{
    std::vector<ui8x> m_oBytes;
    i64x m_llPosition = 0;
};

struct Fmod_SCue
{
    i64x m_llFrame;
    std::string m_oName;
};

struct FSOUND_SAMPLE
{
    std::vector<i16x> m_oData; // interleaved
    i32x m_iChannels = 1;
    i32x m_iRate = 44100;
    ui32x m_uiFrames = 0;
    ui32x m_uiMode = 0;
    ui32x m_uiLoopStart = 0;
    ui32x m_uiLoopEnd = 0;
    f32x m_fMinDistance = 1.0f;
    f32x m_fMaxDistance = 1e9f;
    i32x m_iMaxPlaybacks = 0; // 0: no limit
};

struct FSOUND_STREAM
{
    Fmod_SFileBytes m_oFile;
    SNDFILE *m_pstFile = nullptr;
    i32x m_iChannels = 1;
    i32x m_iRate = 44100;
    i64x m_llFrames = 0; // as the file claims it, checked for plausibility
    ui32x m_uiMode = 0;
    i64x m_llLoopStart = 0;
    i64x m_llLoopEnd = -1; // -1: up to the end of the file
    std::vector<Fmod_SCue> m_oCues;
    FSOUND_STREAMCALLBACK m_pfnEnd = nullptr;
    void *m_p_vEndUser = nullptr;
    FSOUND_STREAMCALLBACK m_pfnSync = nullptr;
    void *m_p_vSyncUser = nullptr;
    i32x m_iChannel = -1; // the channel it plays on
    ui64x m_ullPosition = 0; // 32.32 source frames, kept while no channel plays it
    bool m_bEnded = false;
    // The decoded block the mixer reads from.
    std::vector<i16x> m_oBlock;
    i64x m_llBlockStart = 0;
    i64x m_llBlockFrames = 0;
    i64x m_llDecodePosition = 0; // where libsndfile stands
};

// Decoding: the error code (0 on success).
i32x Fmod_fn_iReadFile(const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength, Fmod_SFileBytes &_roFile);
i32x Fmod_fn_iDecodeSample(Fmod_SFileBytes &_roFile, FSOUND_SAMPLE &_roSample);
i32x Fmod_fn_iOpenStream(FSOUND_STREAM &_roStream);
void Fmod_fn_vCloseStreamFile(FSOUND_STREAM &_roStream);
// Fills the stream's block with the frames from _llFrame on; false at the end of the file.
bool Fmod_fn_bFetchStreamBlock(FSOUND_STREAM &_roStream, i64x _llFrame);

// The SDL2 output; its callback mixes through Fmod_fn_vMixLocked, which takes the stand-in's lock.
bool Fmod_fn_bOpenSdl(i32x _iMixRate, i32x _iBufferMs);
void Fmod_fn_vCloseSdl();
void Fmod_fn_vMixLocked(i16x *_p_iOut, ui32x _uiFrames);
