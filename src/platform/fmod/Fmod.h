// The FMOD 3 stand-in: the FSOUND calls the sound device and its music player make, over our
// own mixer, libsndfile decoding and two outputs (NoSound driven by FSOUND_Update, SDL2 audio).
//
// Mixer rules
// - Output: interleaved signed 16-bit stereo frames at the mix rate given to FSOUND_Init.
// - Sources are 16-bit mono or stereo. Samples are decoded whole at load; streams are decoded
//   in blocks as they play. A mono source feeds both sides at full level.
// - Resampling: each channel steps through its source by frequency / mix rate (32.32 fixed
//   point) and takes the nearest earlier frame; the frequency starts at the file's rate.
// - Level of one side: source x volume x master x gain / (255 x 255 x 32768), in 64-bit
//   integers, truncated towards zero. volume is the channel's 0-255, master the SFX master
//   volume (255 at init), gain 32768 for a 2D sound. The channels are added and the sum is
//   clipped to -32768..32767.
// - 3D (mode bit 0x1000): distance d from the listener, with d' = clamp(d, min, max):
//   attenuation = min / (min + rolloff x (d' - min)) (1 inside min; beyond max as loud as at
//   max). Pan p = the unit direction . right, right = top x forward of the listener as set
//   (a left-handed frame, as the device sends it with its top vector negated); left side
//   x min(1, 1 - p), right side x min(1, 1 + p). Distance and Doppler factors are kept and
//   not used. Defaults: min 1, max 1e9, rolloff 1.
// - Loops (mode bit 2, or a stream's loop points): frames start .. end, both inclusive; the
//   default loop is the whole sound. Without bit 2 a sound plays once and its channel frees.
// - Pause holds a channel where it is (it still counts as playing); a channel is free once it
//   has stopped or ended, and the lowest free channel is taken first.
// - Positions (FSOUND_SetCurrentPosition, loop points) are in source frames; stream times in
//   ms of the source.
// - Callbacks: reaching the end of a stream that does not loop queues its end callback
//   (data null, length 0); passing a cue marker of the file queues its sync callback (data
//   the marker's name, length the marker's frame). FSOUND_Update runs the queue on the
//   caller's thread after mixing; a callback may stop, close or open streams.
#pragma once
#include "platform/Types.h"
#include <vector>

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;

// Stream callbacks: (stream, data, length, user value) -> answer (ignored).
typedef signed char (*FSOUND_STREAMCALLBACK)(FSOUND_STREAM *_pstStream, void *_p_vData, i32x _iLength, void *_p_vUser);

enum
{
    // Outputs (FSOUND_SetOutput, FSOUND_GetOutput).
    FSOUND_C_iOutputAuto = -1,
    FSOUND_C_iOutputNoSoundDriver = 0,
    FSOUND_C_iOutputWinMM = 1,
    FSOUND_C_iOutputDirectSound = 2,
    FSOUND_C_iOutputA3D = 3,
    FSOUND_C_iOutputOSS = 4,
    FSOUND_C_iOutputESD = 5,
    FSOUND_C_iOutputAlsa = 6, // what the SDL2 output reports
    FSOUND_C_iOutputAsio = 7,
    FSOUND_C_iOutputXbox = 8,
    FSOUND_C_iOutputPS2 = 9,
    FSOUND_C_iOutputMac = 10,
    FSOUND_C_iOutputGameCube = 11,
    FSOUND_C_iOutputNoSound = 12, // mixed by FSOUND_Update

    // Errors (FSOUND_GetError).
    FSOUND_C_iErrNone = 0,
    FSOUND_C_iErrBusy = 1,
    FSOUND_C_iErrUninitialized = 2,
    FSOUND_C_iErrInit = 3,
    FSOUND_C_iErrAllocated = 4,
    FSOUND_C_iErrPlay = 5,
    FSOUND_C_iErrOutputFormat = 6,
    FSOUND_C_iErrCooperativeLevel = 7,
    FSOUND_C_iErrCreateBuffer = 8,
    FSOUND_C_iErrFileNotFound = 9,
    FSOUND_C_iErrFileFormat = 10,
    FSOUND_C_iErrFileBad = 11,
    FSOUND_C_iErrMemory = 12,
    FSOUND_C_iErrVersion = 13,
    FSOUND_C_iErrInvalidParam = 14,
    FSOUND_C_iErrNoEax = 15,
    FSOUND_C_iErrChannelAlloc = 16,
    FSOUND_C_iErrRecord = 17,
    FSOUND_C_iErrMediaPlayer = 18,

    // Channels.
    FSOUND_C_iFreeChannel = -1,
    FSOUND_C_iAllChannels = -3,
    FSOUND_C_iSystemChannel = -1000, // the whole output
};

// Mode bits; the others of the callers' words (bit depth, mono/stereo, hardware) are ignored.
enum : ui32x
{
    FSOUND_C_uiModeLoopOff = 0x1,
    FSOUND_C_uiModeLoopNormal = 0x2,
    FSOUND_C_uiMode3D = 0x1000,
    FSOUND_C_uiModeLoadMemory = 0x8000,
};

// Set-up.
bool FSOUND_SetBufferSize(i32x _iMs);
bool FSOUND_SetHWND(ui32x _uiWindow);
bool FSOUND_SetOutput(i32x _iOutput);
bool FSOUND_SetMixer(i32x _iMixer);
i32x FSOUND_GetOutput();
i32x FSOUND_GetMixer();
i32x FSOUND_GetNumDrivers();
const char *FSOUND_GetDriverName(i32x _iDriver);
bool FSOUND_SetDriver(i32x _iDriver);
bool FSOUND_Init(i32x _iMixRate, i32x _iMaxChannels, ui32x _uiFlags);
i32x FSOUND_GetError();
void FSOUND_Close();
bool FSOUND_Update();
f32x FSOUND_GetCPUUsage();
// There are no hardware channels here: all three counts are 0.
bool FSOUND_GetNumHWChannels(i32x *_p_i2D, i32x *_p_i3D, i32x *_p_iTotal);
void *FSOUND_GetOutputHandle();
void FSOUND_SetSFXMasterVolume(i32x _iVolume);
i32x FSOUND_GetSFXMasterVolume();

// 3D.
void FSOUND_3D_Listener_SetAttributes(const f32x *_p_fPosition, const f32x *_p_fVelocity, f32x _fForwardX, f32x _fForwardY,
                                      f32x _fForwardZ, f32x _fTopX, f32x _fTopY, f32x _fTopZ);
bool FSOUND_3D_SetAttributes(i32x _iChannel, const f32x *_p_fPosition, const f32x *_p_fVelocity);
bool FSOUND_3D_SetMinMaxDistance(i32x _iChannel, f32x _fMin, f32x _fMax);
void FSOUND_3D_SetRolloffFactor(f32x _fRolloff);
void FSOUND_3D_SetDistanceFactor(f32x _fScale);
void FSOUND_3D_SetDopplerFactor(f32x _fScale);

// Samples. With FSOUND_C_uiModeLoadMemory the name is data of _iLength bytes.
FSOUND_SAMPLE *FSOUND_Sample_Load(i32x _iIndex, const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength);
void FSOUND_Sample_Free(FSOUND_SAMPLE *_pstSample);
ui32x FSOUND_Sample_GetLength(FSOUND_SAMPLE *_pstSample); // frames
bool FSOUND_Sample_SetMinMaxDistance(FSOUND_SAMPLE *_pstSample, f32x _fMin, f32x _fMax);
// At most that many channels play the sample at once; a further play fails (error 16).
bool FSOUND_Sample_SetMaxPlaybacks(FSOUND_SAMPLE *_pstSample, i32x _iMax);
bool FSOUND_Sample_SetLoopPoints(FSOUND_SAMPLE *_pstSample, i32x _iStart, i32x _iEnd);
bool FSOUND_Sample_GetLoopPoints(FSOUND_SAMPLE *_pstSample, i32x *_p_iStart, i32x *_p_iEnd);

// Channels: -3 addresses all of them where it makes sense, -1000 the whole output (pause).
i32x FSOUND_PlaySoundEx(i32x _iChannel, FSOUND_SAMPLE *_pstSample, FSOUND_DSPUNIT *_pstDsp, bool _bStartPaused);
bool FSOUND_StopSound(i32x _iChannel);
bool FSOUND_IsPlaying(i32x _iChannel);
bool FSOUND_SetPaused(i32x _iChannel, bool _bPaused);
bool FSOUND_GetPaused(i32x _iChannel);
bool FSOUND_SetVolume(i32x _iChannel, i32x _iVolume);
i32x FSOUND_GetVolume(i32x _iChannel);
bool FSOUND_SetFrequency(i32x _iChannel, i32x _iFrequency);
bool FSOUND_SetCurrentPosition(i32x _iChannel, ui32x _uiFrame);

// Streams.
FSOUND_STREAM *FSOUND_Stream_Open(const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength);
bool FSOUND_Stream_Close(FSOUND_STREAM *_pstStream);
i32x FSOUND_Stream_Play(i32x _iChannel, FSOUND_STREAM *_pstStream);
i32x FSOUND_Stream_PlayEx(i32x _iChannel, FSOUND_STREAM *_pstStream, FSOUND_DSPUNIT *_pstDsp, bool _bStartPaused);
bool FSOUND_Stream_Stop(FSOUND_STREAM *_pstStream);
i32x FSOUND_Stream_GetLengthMs(FSOUND_STREAM *_pstStream);
i32x FSOUND_Stream_GetTime(FSOUND_STREAM *_pstStream);
bool FSOUND_Stream_SetEndCallback(FSOUND_STREAM *_pstStream, FSOUND_STREAMCALLBACK _pfnCallback, void *_p_vUser);
bool FSOUND_Stream_SetSyncCallback(FSOUND_STREAM *_pstStream, FSOUND_STREAMCALLBACK _pfnCallback, void *_p_vUser);
bool FSOUND_Stream_SetLoopPoints(FSOUND_STREAM *_pstStream, ui32x _uiStart, ui32x _uiEnd);
// The multi-stream files this needs are not supported: always false.
bool FSOUND_Stream_SetSubStreamSentence(FSOUND_STREAM *_pstStream, const i32x *_p_iList, i32x _iCount);
bool FSOUND_Stream_SetBufferSize(i32x _iMs);

// Test hooks. FSOUND_Test_Reset puts every hook back to its default and closes the library.
void FSOUND_Test_Reset();
// What output -1 opens: FSOUND_C_iOutputAuto tries SDL2 (the default), FSOUND_C_iOutputNoSound
// never does.
void FSOUND_Test_SetAutoOutput(i32x _iOutput);
// The NoSound output's clock: the platform clock (default) or one that only FSOUND_Test_StepClock moves.
void FSOUND_Test_UseSteppedClock(bool _bStepped);
void FSOUND_Test_StepClock(ui32x _uiMs);
// Keeps every frame NoSound mixes; FSOUND_Test_TakeMixed hands them over (left, right, ...) and forgets them.
void FSOUND_Test_CaptureMixed(bool _bCapture);
std::vector<i16x> FSOUND_Test_TakeMixed();
// The next FSOUND_Init calls fail with this error (0 lets them succeed again).
void FSOUND_Test_FailInit(i32x _iError);
// FSOUND_SetOutput (7) succeeds; the ASIO output then mixes as NoSound does.
void FSOUND_Test_AllowAsio(bool _bAllow);
i32x FSOUND_Test_CountSamples();
i32x FSOUND_Test_CountStreams();
i32x FSOUND_Test_CountBusyChannels(); // playing or paused
