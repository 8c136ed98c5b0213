// The FSOUND calls, the channels and the mixer. One lock guards the whole state, because the
// SDL2 output mixes on its own thread; callbacks run without it, on the thread of FSOUND_Update.
#include "platform/fmod/Fmod_Internal.h"
#include "platform/Plat_Clock.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace
{
// Plays fully decoded samples and block-decoded streams by mixing them in software to 16-bit
// stereo. Loading or opening stores an object in the shared state and hands out its raw pointer as
// a handle; playing ties it to a channel, and each mix advances the positions of the running
// channels and sums their frames. Loading and playing need FSOUND_Init first, while output, mixer,
// driver and buffer size can be set only while closed. Unless SDL plays the sound, FSOUND_Update
// mixes as many frames as the clock has passed. Stream ends and cues are queued during the mix and
// delivered by FSOUND_Update.
constexpr i64x C_llLevelDivisor = 255LL * 255LL * 32768LL;
// Frames mixed per pass; it fixes the accumulator's size at 2 * 1024 values, one per side.
constexpr ui32x C_uiMixChunk = 1024;

// One playing voice. A busy channel has either a sample or a stream set, and the mixer chooses its
// path by which pointer is not null. Assigning a default SChannel is how a channel is made free.
struct SChannel
{
    bool m_bBusy = false;
    bool m_bPaused = false;
    FSOUND_SAMPLE *m_pstSample = nullptr;
    FSOUND_STREAM *m_pstStream = nullptr;
    // The upper 32 bits are the frame index and the lower 32 its fraction, so frame 100.5 is (100
    // << 32) + 0x80000000.
    ui64x m_ullPosition = 0; // 32.32 source frames
    i32x m_iVolume = 255;
    i32x m_iFrequency = 44100;
    bool m_b3D = false;
    f32x m_a3_fPosition[3] = {0, 0, 0};
    f32x m_a3_fVelocity[3] = {0, 0, 0};
    // Within this distance a 3D channel plays at full level; past the maximum below, the level
    // stops falling but does not drop to silence.
    f32x m_fMinDistance = 1.0f;
    f32x m_fMaxDistance = 1e9f;
};

// A callback waiting for FSOUND_Update. The stream pointer is not owned, so s_fn_vReleaseStream
// must remove a stream's events before it destroys the stream.
struct SEvent
{
    FSOUND_STREAM *m_pstStream;
    FSOUND_STREAMCALLBACK m_pfnCallback;
    void *m_p_vUser;
    bool m_bSync;
    // An own copy of the cue's name, because the callback receives a pointer into this string.
    std::string m_oName;
    i32x m_iLength;
};

struct SState
{
    // Recursive because FSOUND_Update holds it while calling Fmod_fn_vMixLocked, which takes it
    // again.
    std::recursive_mutex m_oLock;
    bool m_bInitialised = false;
    i32x m_iError = FSOUND_C_iErrNone;
    // What the caller asked for; m_iOutput is what is in use. FSOUND_Close sets m_iOutput back to
    // this value, so the next FSOUND_Init chooses afresh.
    i32x m_iRequestedOutput = FSOUND_C_iOutputAuto;
    i32x m_iOutput = FSOUND_C_iOutputAuto;
    i32x m_iMixer = 0;
    i32x m_iDriver = 0;
    i32x m_iBufferMs = 200;
    i32x m_iMixRate = 44100;
    i32x m_iMasterVolume = 255;
    bool m_bOutputPaused = false;
    // Sized by FSOUND_Init and emptied on close. It does not grow in between, so references to
    // channels and the indices kept in streams stay valid while the sound is open.
    std::vector<SChannel> m_oChannels;
    // Owns the samples. Callers and channels hold raw pointers into this list, so a sample may be
    // erased only after its channels are freed.
    std::vector<std::unique_ptr<FSOUND_SAMPLE>> m_oSamples;
    std::vector<std::unique_ptr<FSOUND_STREAM>> m_oStreams;
    std::vector<SEvent> m_oEvents;
    // Listener and 3D settings.
    f32x m_a3_fListener[3] = {0, 0, 0};
    f32x m_a3_fForward[3] = {0, 0, 1};
    f32x m_a3_fTop[3] = {0, 1, 0};
    f32x m_fRolloff = 1.0f;
    f32x m_fDistanceFactor = 1.0f;
    f32x m_fDopplerFactor = 1.0f;
    // NoSound clock: frames mixed since Init and the clock reading at Init.
    ui64x m_ullMixedFrames = 0;
    ui64x m_ullClockBaseMs = 0;
    // The platform's 32-bit millisecond reading extended to 64 bits by s_fn_ullClockMs.
    ui64x m_ullPlatformMs = 0;
    ui32x m_uiLastPlatformReading = 0;
    // Percentage written by the clocked path of FSOUND_Update; SDL output does not update it.
    f32x m_fCpuUsage = 0.0f;
    // Seconds of sound due at the previous clocked update, so that the usage figure covers just
    // the time since then.
    f64x m_dLastMixed = 0.0;
    std::vector<i32x> m_oAccumulator;
    std::vector<i16x> m_oScratch;
    // Test hooks.
    i32x m_iAutoOutput = FSOUND_C_iOutputAuto;
    bool m_bSteppedClock = false;
    ui64x m_ullSteppedMs = 0;
    bool m_bCapture = false;
    std::vector<i16x> m_oCaptured;
    i32x m_iFailInit = FSOUND_C_iErrNone;
    bool m_bAllowAsio = false;
};

SState &s_fn_roState()
{
    static SState *s_poState = new SState; // never destroyed: the SDL thread may outlive statics
    return *s_poState;
}

typedef std::lock_guard<std::recursive_mutex> CGuard;

// Records the error and returns false, so a bool function can fail in one statement. Functions
// with another result type use it before a comma, as in "return s_fn_bFail(...), -1".
bool s_fn_bFail(SState &_roState, i32x _iError)
{
    _roState.m_iError = _iError;
    return false;
}

// Returns null for an index out of range, which includes the negative special channel numbers, or
// while closed. It records no error and does not check that the channel is busy; callers do both
// where they need it.
SChannel *s_fn_poChannel(SState &_roState, i32x _iChannel)
{
    if (!_roState.m_bInitialised || _iChannel < 0 || _iChannel >= (i32x)_roState.m_oChannels.size())
        return nullptr;
    return &_roState.m_oChannels[(size_t)_iChannel];
}

// Compares the pointer with the owned samples without dereferencing it, so a handle that was
// already freed, or null, can be turned down before its fields are read.
bool s_fn_bKnownSample(SState &_roState, FSOUND_SAMPLE *_pstSample)
{
    for (auto &roSample : _roState.m_oSamples)
        if (roSample.get() == _pstSample)
            return _pstSample != nullptr;
    return false;
}

bool s_fn_bKnownStream(SState &_roState, FSOUND_STREAM *_pstStream)
{
    for (auto &roStream : _roState.m_oStreams)
        if (roStream.get() == _pstStream)
            return _pstStream != nullptr;
    return false;
}

// Frees a channel and breaks both halves of the link between channel and stream. The position must
// be copied before the reset, which would clear it; FSOUND_Stream_GetTime reads that copy once the
// stream has no channel. It queues no end event, so a stopped stream does not report that it
// ended.
void s_fn_vFreeChannel(SState &_roState, SChannel &_roChannel)
{
    if (_roChannel.m_pstStream)
    {
        _roChannel.m_pstStream->m_ullPosition = _roChannel.m_ullPosition;
        _roChannel.m_pstStream->m_iChannel = -1;
    }
    _roChannel = SChannel();
}

// Applies _fnDo to one channel, or to every busy one for -3.
template <class F>
bool s_fn_bForChannels(SState &_roState, i32x _iChannel, F _fnDo)
{
    if (!_roState.m_bInitialised)
        return s_fn_bFail(_roState, FSOUND_C_iErrUninitialized);
    // With all channels, idle ones are skipped and the call succeeds even when none is busy; a
    // single channel must be busy or the call fails.
    if (_iChannel == FSOUND_C_iAllChannels)
    {
        for (SChannel &roChannel : _roState.m_oChannels)
            if (roChannel.m_bBusy)
                _fnDo(roChannel);
        return true;
    }
    SChannel *poChannel = s_fn_poChannel(_roState, _iChannel);
    if (!poChannel || !poChannel->m_bBusy)
        return s_fn_bFail(_roState, FSOUND_C_iErrInvalidParam);
    _fnDo(*poChannel);
    return true;
}

// Finds the channel for a new sound: the lowest idle index for FSOUND_C_iFreeChannel, or the named
// one, whose current sound is cut off. The channel is not marked busy here, so the caller must
// fill it before it lets go of the lock. Answers -1 with the error set on failure.
i32x s_fn_iTakeChannel(SState &_roState, i32x _iChannel)
{
    if (!_roState.m_bInitialised)
        return s_fn_bFail(_roState, FSOUND_C_iErrUninitialized), -1;
    if (_iChannel == FSOUND_C_iFreeChannel)
    {
        for (size_t i = 0; i < _roState.m_oChannels.size(); ++i)
            if (!_roState.m_oChannels[i].m_bBusy)
                return (i32x)i;
        return s_fn_bFail(_roState, FSOUND_C_iErrChannelAlloc), -1;
    }
    SChannel *poChannel = s_fn_poChannel(_roState, _iChannel);
    if (!poChannel)
        return s_fn_bFail(_roState, FSOUND_C_iErrInvalidParam), -1;
    if (poChannel->m_bBusy)
        s_fn_vFreeChannel(_roState, *poChannel);
    return _iChannel;
}

// Copies the callback and its user pointer when the event happens, so changing the callback later
// does not affect events already queued. Without a callback set, nothing is queued.
void s_fn_vQueueEvent(SState &_roState, FSOUND_STREAM &_roStream, bool _bSync, const std::string &_roName, i32x _iLength)
{
    FSOUND_STREAMCALLBACK pfnCallback = _bSync ? _roStream.m_pfnSync : _roStream.m_pfnEnd;
    if (pfnCallback)
        _roState.m_oEvents.push_back({&_roStream, pfnCallback, _bSync ? _roStream.m_p_vSyncUser : _roStream.m_p_vEndUser, _bSync,
                                      _roName, _iLength});
}

// Per-side gains of a channel (32768 = full), from its 3D settings and the listener.
void s_fn_vGains(const SState &_roState, const SChannel &_roChannel, i64x &_rllLeft, i64x &_rllRight)
{
    // Both volumes run from 0 to 255, so full level is 255 * 255 * 32768, which equals
    // C_llLevelDivisor and leaves a sample unchanged. With channel volume 128 and master 255, a
    // sample of 10000 becomes 10000 * 128 / 255 = 5019.
    i64x llBase = (i64x)_roChannel.m_iVolume * _roState.m_iMasterVolume;
    if (!_roChannel.m_b3D)
    {
        _rllLeft = _rllRight = llBase * 32768;
        return;
    }
    f32x a3_fDir[3];
    for (i32x i = 0; i < 3; ++i)
        a3_fDir[i] = _roChannel.m_a3_fPosition[i] - _roState.m_a3_fListener[i];
    f32x fDistance = std::sqrt(a3_fDir[0] * a3_fDir[0] + a3_fDir[1] * a3_fDir[1] + a3_fDir[2] * a3_fDir[2]);
    // A minimum above zero keeps the division below defined, and a maximum no smaller than it
    // keeps the clamp in order.
    f32x fMin = std::max(_roChannel.m_fMinDistance, 1e-6f);
    f32x fMax = std::max(_roChannel.m_fMaxDistance, fMin);
    f32x fClamped = std::min(std::max(fDistance, fMin), fMax);
    // Inverse distance law: with minimum 1, rolloff 1 and distance 4 the result is 1 / (1 + 3) =
    // 0.25. A rolloff of 0 gives 1 at any distance.
    f32x fAttenuation = fMin / (fMin + std::max(_roState.m_fRolloff, 0.0f) * (fClamped - fMin));
    // A NaN position passes through the clamps and arrives here; it is made silent, as converting
    // NaN to an integer level is undefined.
    if (!std::isfinite(fAttenuation))
        fAttenuation = 0.0f;
    f32x fPan = 0.0f;
    // A source at the listener's own place has no direction, so it stays centred and the division
    // by distance is avoided.
    if (fDistance > 1e-6f && std::isfinite(fDistance))
    {
        const f32x *t = _roState.m_a3_fTop, *f = _roState.m_a3_fForward;
        // Top cross forward gives the listener's right. The default top (0,1,0) and forward
        // (0,0,1) give (1,0,0), so positive x is heard on the right.
        f32x a3_fRight[3] = {t[1] * f[2] - t[2] * f[1], t[2] * f[0] - t[0] * f[2], t[0] * f[1] - t[1] * f[0]};
        f32x fLength = std::sqrt(a3_fRight[0] * a3_fRight[0] + a3_fRight[1] * a3_fRight[1] + a3_fRight[2] * a3_fRight[2]);
        // The dot product is divided by both lengths, so the listener's vectors need not be unit
        // length. If top and forward are parallel the right vector has no length and the sound
        // stays centred.
        if (fLength > 1e-6f && std::isfinite(fLength))
            fPan = (a3_fDir[0] * a3_fRight[0] + a3_fDir[1] * a3_fRight[1] + a3_fDir[2] * a3_fRight[2]) / (fDistance * fLength);
        fPan = std::min(1.0f, std::max(-1.0f, fPan));
    }
    // Panning lowers the far side and does not raise the near one: pan 0 leaves both at 1, pan 0.5
    // gives left 0.5 and right 1, pan 1 silences the left.
    f32x fLeft = fAttenuation * std::min(1.0f, 1.0f - fPan);
    f32x fRight = fAttenuation * std::min(1.0f, 1.0f + fPan);
    _rllLeft = (i64x)(llBase * (f32x)32768 * std::min(1.0f, std::max(0.0f, fLeft)));
    _rllRight = (i64x)(llBase * (f32x)32768 * std::min(1.0f, std::max(0.0f, fRight)));
}

// Adds frames of a source from *_p_ullPosition into the accumulator, _uiCount frames at most,
// without passing source frame _llLast; answers the frames written.
ui32x s_fn_uiMixRun(i32x *_p_iOut, ui32x _uiCount, const i16x *_p_iSource, i64x _llSourceStart, i32x _iChannels, i64x _llLast,
                    ui64x &_rullPosition, ui64x _ullStep, i64x _llLeft, i64x _llRight)
{
    // The first position past the last allowed frame, so every fraction of frame _llLast still
    // counts as inside.
    ui64x ullLimit = ((ui64x)(_llLast + 1)) << 32;
    if (_rullPosition >= ullLimit)
        return 0;
    // Rounds up to the number of steps that start below the limit. For last frame 9, position 0
    // and a step of 2.0, the limit is 10.0 and 5 frames result: 0, 2, 4, 6 and 8. The step must
    // not be 0, which s_fn_ullStep ensures.
    ui64x ullFrames = (ullLimit - _rullPosition + _ullStep - 1) / _ullStep;
    ui32x uiRun = (ui32x)std::min<ui64x>(ullFrames, _uiCount);
    ui64x ullPosition = _rullPosition;
    if (_iChannels == 1)
        for (ui32x i = 0; i < uiRun; ++i, ullPosition += _ullStep)
        {
            // The fraction is dropped, so the nearest earlier frame is used without interpolation.
            // Subtracting _llSourceStart turns an absolute frame into an index in the buffer,
            // which for a stream holds just the current block.
            i64x llSample = _p_iSource[(i64x)(ullPosition >> 32) - _llSourceStart];
            _p_iOut[2 * i] += (i32x)(llSample * _llLeft / C_llLevelDivisor);
            _p_iOut[2 * i + 1] += (i32x)(llSample * _llRight / C_llLevelDivisor);
        }
    else
        for (ui32x i = 0; i < uiRun; ++i, ullPosition += _ullStep)
        {
            // Any channel count other than 1 is read as interleaved stereo pairs.
            const i16x *p_iFrame = _p_iSource + 2 * ((i64x)(ullPosition >> 32) - _llSourceStart);
            _p_iOut[2 * i] += (i32x)((i64x)p_iFrame[0] * _llLeft / C_llLevelDivisor);
            _p_iOut[2 * i + 1] += (i32x)((i64x)p_iFrame[1] * _llRight / C_llLevelDivisor);
        }
    _rullPosition = ullPosition;
    return uiRun;
}

// Source frames per output frame in 32.32: 22050 Hz into a 44100 Hz mix gives 0x80000000, half a
// frame. The result is at least 1, so positions move forward and the division in s_fn_uiMixRun is
// defined.
ui64x s_fn_ullStep(const SState &_roState, const SChannel &_roChannel)
{
    i32x iFrequency = std::max(_roChannel.m_iFrequency, 1);
    return std::max<ui64x>(1, ((ui64x)iFrequency << 32) / (ui64x)_roState.m_iMixRate);
}

// Adds one channel's sample to the accumulator in runs that stop at the loop end or the sample's
// end. If the sample ends early, the rest of the chunk keeps what the other channels put there.
void s_fn_vMixSample(SState &_roState, SChannel &_roChannel, i32x *_p_iOut, ui32x _uiFrames)
{
    FSOUND_SAMPLE &roSample = *_roChannel.m_pstSample;
    i64x llLeft, llRight;
    s_fn_vGains(_roState, _roChannel, llLeft, llRight);
    ui64x ullStep = s_fn_ullStep(_roState, _roChannel);
    // Loop-off wins when both mode bits are set.
    bool bLoop = (roSample.m_uiMode & FSOUND_C_uiModeLoopNormal) && !(roSample.m_uiMode & FSOUND_C_uiModeLoopOff);
    // The loop points are held inside the sample and in order, since they index its data directly.
    i64x llLoopStart = std::min<i64x>(roSample.m_uiLoopStart, roSample.m_uiFrames - 1);
    i64x llLoopEnd = std::min<i64x>(std::max<i64x>(roSample.m_uiLoopEnd, llLoopStart), roSample.m_uiFrames - 1);
    ui32x uiDone = 0;
    while (uiDone < _uiFrames)
    {
        // When looping, the last frame is the loop end, which is itself played. A position before
        // the loop start plays up to the loop first.
        i64x llLast = bLoop ? llLoopEnd : (i64x)roSample.m_uiFrames - 1;
        if ((i64x)(_roChannel.m_ullPosition >> 32) > llLast)
        {
            if (!bLoop)
            {
                // This resets the channel that _roChannel refers to, so it must not be used
                // afterwards.
                s_fn_vFreeChannel(_roState, _roChannel);
                return;
            }
            // Carries the overshoot, fraction included, into the loop so that its timing does not
            // drift. For a loop of 100 to 199, position 200.5 becomes 100.5; the modulo also folds
            // in a far seek, such as 350 to 150.
            ui64x ullLength = (ui64x)(llLoopEnd - llLoopStart + 1) << 32;
            ui64x ullOver = _roChannel.m_ullPosition - ((ui64x)(llLoopEnd + 1) << 32);
            _roChannel.m_ullPosition = ((ui64x)llLoopStart << 32) + ullOver % ullLength;
            continue;
        }
        uiDone += s_fn_uiMixRun(_p_iOut + 2 * uiDone, _uiFrames - uiDone, roSample.m_oData.data(), 0, roSample.m_iChannels, llLast,
                                _roChannel.m_ullPosition, ullStep, llLeft, llRight);
    }
}

// Like s_fn_vMixSample, but just one decoded block is in memory, so each turn of the loop finds or
// fetches the block for the current frame and mixes no further than its end. It also queues the
// cues passed and the end event; the callbacks themselves wait for FSOUND_Update.
void s_fn_vMixStream(SState &_roState, SChannel &_roChannel, i32x *_p_iOut, ui32x _uiFrames)
{
    FSOUND_STREAM &roStream = *_roChannel.m_pstStream;
    i64x llLeft, llRight;
    s_fn_vGains(_roState, _roChannel, llLeft, llRight);
    ui64x ullStep = s_fn_ullStep(_roState, _roChannel);
    bool bLoop = (roStream.m_uiMode & FSOUND_C_uiModeLoopNormal) && !(roStream.m_uiMode & FSOUND_C_uiModeLoopOff);
    ui32x uiDone = 0;
    i32x iGuard = 0; // a loop that yields no frame at all must not spin
    while (uiDone < _uiFrames)
    {
        i64x llFrame = (i64x)(_roChannel.m_ullPosition >> 32);
        // A negative loop end means that none is set, and the stream then loops when no further
        // block can be fetched.
        bool bPastLoop = bLoop && roStream.m_llLoopEnd >= 0 && llFrame > roStream.m_llLoopEnd;
        // The block already in memory is reused while it covers the frame. Past the loop end it is
        // refused even if it holds the frame, which forces the rewind below.
        bool bHave = !bPastLoop && llFrame >= roStream.m_llBlockStart && llFrame < roStream.m_llBlockStart + roStream.m_llBlockFrames;
        if (!bHave && !bPastLoop)
            bHave = Fmod_fn_bFetchStreamBlock(roStream, llFrame);
        if (!bHave)
        {
            // Two rewinds in a row may fail to find a frame; the third failure ends the stream. A
            // block that is found sets the count back to 0, so normal looping can go on without
            // limit.
            if (bLoop && ++iGuard < 3)
            {
                // Rewinds to the exact loop start; unlike a sample's loop, the fraction of the
                // overshoot is dropped.
                _roChannel.m_ullPosition = (ui64x)std::max<i64x>(roStream.m_llLoopStart, 0) << 32;
                continue;
            }
            roStream.m_bEnded = true;
            s_fn_vQueueEvent(_roState, roStream, false, std::string(), 0);
            s_fn_vFreeChannel(_roState, _roChannel);
            // Must follow the freeing, which has just copied the end position into the stream; a
            // finished stream reports time 0.
            roStream.m_ullPosition = 0;
            return;
        }
        iGuard = 0;
        // A run may not cross the block's end, because s_fn_uiMixRun reads straight from the
        // block.
        i64x llLast = roStream.m_llBlockStart + roStream.m_llBlockFrames - 1;
        if (bLoop && roStream.m_llLoopEnd >= 0)
            llLast = std::min(llLast, roStream.m_llLoopEnd);
        ui32x uiRun = s_fn_uiMixRun(_p_iOut + 2 * uiDone, _uiFrames - uiDone, roStream.m_oBlock.data(), roStream.m_llBlockStart,
                                    roStream.m_iChannels, llLast, _roChannel.m_ullPosition, ullStep, llLeft, llRight);
        i64x llReached = (i64x)(_roChannel.m_ullPosition >> 32);
        for (const Fmod_SCue &roCue : roStream.m_oCues)
            if (roCue.m_llFrame >= llFrame && roCue.m_llFrame < llReached)
                s_fn_vQueueEvent(_roState, roStream, true, roCue.m_oName, (i32x)std::min<i64x>(roCue.m_llFrame, 0x7FFFFFFF));
        uiDone += uiRun;
    }
}

// Destroys a stream in the order its links require: the channel first, as freeing it writes into
// the stream, then its queued events, then the file and last the object. The stream must be in
// m_oStreams, because the search result is erased unchecked.
void s_fn_vReleaseStream(SState &_roState, FSOUND_STREAM *_pstStream)
{
    if (_pstStream->m_iChannel >= 0)
        s_fn_vFreeChannel(_roState, _roState.m_oChannels[(size_t)_pstStream->m_iChannel]);
    _roState.m_oEvents.erase(std::remove_if(_roState.m_oEvents.begin(), _roState.m_oEvents.end(),
                                            [&](const SEvent &roEvent) { return roEvent.m_pstStream == _pstStream; }),
                             _roState.m_oEvents.end());
    Fmod_fn_vCloseStreamFile(*_pstStream);
    _roState.m_oStreams.erase(std::find_if(_roState.m_oStreams.begin(), _roState.m_oStreams.end(),
                                           [&](const std::unique_ptr<FSOUND_STREAM> &ro) { return ro.get() == _pstStream; }));
}

// Frees each channel that plays the sample before destroying it, since the mixer reads through the
// channel's pointer. The sample must be in m_oSamples, because the search result is erased
// unchecked.
void s_fn_vReleaseSample(SState &_roState, FSOUND_SAMPLE *_pstSample)
{
    for (SChannel &roChannel : _roState.m_oChannels)
        if (roChannel.m_pstSample == _pstSample)
            s_fn_vFreeChannel(_roState, roChannel);
    _roState.m_oSamples.erase(std::find_if(_roState.m_oSamples.begin(), _roState.m_oSamples.end(),
                                           [&](const std::unique_ptr<FSOUND_SAMPLE> &ro) { return ro.get() == _pstSample; }));
}

ui64x s_fn_ullClockMs(SState &_roState)
{
    if (_roState.m_bSteppedClock)
        return _roState.m_ullSteppedMs;
    ui32x uiNow = Plat_fn_uiTimeGetTime();
    // The unsigned 32-bit difference stays right when the platform's counter wraps: from
    // 0xFFFFFFF0 to 0x10 it adds 32 ms. It holds as long as less than one full wrap, about 49
    // days, lies between two calls.
    _roState.m_ullPlatformMs += (ui32x)(uiNow - _roState.m_uiLastPlatformReading);
    _roState.m_uiLastPlatformReading = uiNow;
    return _roState.m_ullPlatformMs;
}

// Takes everything down with the lock held by the caller. Channels are freed first, while the
// streams and samples they point to still exist. It also works when nothing was opened, and it
// leaves the last error and the 3D settings as they are.
void s_fn_vCloseLocked(SState &_roState)
{
    for (SChannel &roChannel : _roState.m_oChannels)
        s_fn_vFreeChannel(_roState, roChannel);
    while (!_roState.m_oStreams.empty())
        s_fn_vReleaseStream(_roState, _roState.m_oStreams.back().get());
    _roState.m_oSamples.clear();
    _roState.m_oEvents.clear();
    _roState.m_oChannels.clear();
    _roState.m_bInitialised = false;
    _roState.m_bOutputPaused = false;
    _roState.m_iOutput = _roState.m_iRequestedOutput;
}
} // namespace

// Fills _p_iOut with _uiFrames interleaved stereo frames. It takes the lock itself, so the caller
// need not hold it, though FSOUND_Update does.
void Fmod_fn_vMixLocked(i16x *_p_iOut, ui32x _uiFrames)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_oAccumulator.resize(2 * C_uiMixChunk);
    while (_uiFrames > 0)
    {
        ui32x uiCount = std::min(_uiFrames, C_uiMixChunk);
        i32x *p_iAccumulator = roState.m_oAccumulator.data();
        std::fill(p_iAccumulator, p_iAccumulator + 2 * uiCount, 0);
        // While the output is paused the buffer is filled with silence and no channel moves, so
        // sounds go on later from where they were.
        if (!roState.m_bOutputPaused)
            for (SChannel &roChannel : roState.m_oChannels)
            {
                if (!roChannel.m_bBusy || roChannel.m_bPaused)
                    continue;
                if (roChannel.m_pstSample)
                    s_fn_vMixSample(roState, roChannel, p_iAccumulator, uiCount);
                else if (roChannel.m_pstStream)
                    s_fn_vMixStream(roState, roChannel, p_iAccumulator, uiCount);
            }
        // Clipping waits until all channels are summed, so loud sounds of opposite sign can still
        // cancel. At most 1024 channels of 32768 each come to about 33.5 million, well within 32
        // bits.
        for (ui32x i = 0; i < 2 * uiCount; ++i)
            _p_iOut[i] = (i16x)std::min(32767, std::max(-32768, p_iAccumulator[i]));
        _p_iOut += 2 * uiCount;
        _uiFrames -= uiCount;
    }
}

// The length is used when FSOUND_Init opens SDL, so it is refused with a busy error once the sound
// is open.
bool FSOUND_SetBufferSize(i32x _iMs)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrBusy);
    if (_iMs < 1 || _iMs > 2000)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    roState.m_iBufferMs = _iMs;
    return true;
}

bool FSOUND_SetHWND(ui32x)
{
    return true; // no output here needs the window
}

// Accepts automatic choice and the silent outputs, and ASIO just when a test has allowed it. A
// refused output leaves the earlier request in place.
bool FSOUND_SetOutput(i32x _iOutput)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrBusy);
    bool bAvailable = _iOutput == FSOUND_C_iOutputAuto || _iOutput == FSOUND_C_iOutputNoSound ||
                      _iOutput == FSOUND_C_iOutputNoSoundDriver || (_iOutput == FSOUND_C_iOutputAsio && roState.m_bAllowAsio);
    if (!bAvailable)
        return s_fn_bFail(roState, FSOUND_C_iErrInit);
    roState.m_iRequestedOutput = roState.m_iOutput = _iOutput;
    // Output -1 is only decided when a device opens, unless it can only be NoSound.
    if (_iOutput == FSOUND_C_iOutputAuto && roState.m_iAutoOutput == FSOUND_C_iOutputNoSound)
        roState.m_iOutput = FSOUND_C_iOutputNoSound;
    return true;
}

bool FSOUND_SetMixer(i32x _iMixer)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrBusy);
    roState.m_iMixer = _iMixer;
    return true;
}

i32x FSOUND_GetOutput()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return roState.m_iOutput;
}

i32x FSOUND_GetMixer()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return roState.m_iMixer == 0 ? 4 : roState.m_iMixer; // 0 asks for the automatic choice
}

i32x FSOUND_GetNumDrivers()
{
    return 1;
}

const char *FSOUND_GetDriverName(i32x _iDriver)
{
    return _iDriver == 0 ? "Default sound output" : nullptr;
}

bool FSOUND_SetDriver(i32x _iDriver)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrBusy);
    if (_iDriver < 0 || _iDriver >= FSOUND_GetNumDrivers())
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    roState.m_iDriver = _iDriver;
    return true;
}

// Opens the sound and makes all channels idle. Master volume returns to 255 and the output is
// unpaused, while listener and rolloff keep their values. If SDL cannot be opened the call still
// succeeds, with the silent output driven by the clock.
bool FSOUND_Init(i32x _iMixRate, i32x _iMaxChannels, ui32x)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrBusy);
    // A test can force this failure; it comes before any state but the error code changes.
    if (roState.m_iFailInit != FSOUND_C_iErrNone)
        return s_fn_bFail(roState, roState.m_iFailInit);
    if (_iMixRate < 4000 || _iMixRate > 192000 || _iMaxChannels < 1 || _iMaxChannels > 1024)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    roState.m_iMixRate = _iMixRate;
    roState.m_oChannels.assign((size_t)_iMaxChannels, SChannel());
    roState.m_iMasterVolume = 255;
    roState.m_bOutputPaused = false;
    roState.m_ullMixedFrames = 0;
    roState.m_dLastMixed = 0.0;
    // Takes a fresh reading before the clock is asked, so the time before this call is not added
    // to the 64-bit count.
    roState.m_uiLastPlatformReading = Plat_fn_uiTimeGetTime();
    // FSOUND_Update measures elapsed time from this base, so the choice between platform and
    // stepped clock has to be made before FSOUND_Init.
    roState.m_ullClockBaseMs = s_fn_ullClockMs(roState);
    roState.m_iOutput = roState.m_iRequestedOutput;
    if (roState.m_iOutput == FSOUND_C_iOutputAuto || roState.m_iOutput == FSOUND_C_iOutputNoSoundDriver)
        roState.m_iOutput = FSOUND_C_iOutputNoSound;
    roState.m_bInitialised = true;
    // SDL is tried just when both the caller and the test hook leave the choice automatic.
    // Otherwise the output stays as set above and FSOUND_Update drives the mix.
    if (roState.m_iRequestedOutput == FSOUND_C_iOutputAuto && roState.m_iAutoOutput == FSOUND_C_iOutputAuto &&
        Fmod_fn_bOpenSdl(_iMixRate, roState.m_iBufferMs))
        roState.m_iOutput = FSOUND_C_iOutputAlsa;
    roState.m_iError = FSOUND_C_iErrNone;
    return true;
}

// Reading does not clear the error, and most successful calls leave it alone; a successful
// FSOUND_Init sets it back to none.
i32x FSOUND_GetError()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return roState.m_iError;
}

// Ends all sounds and destroys every sample and stream, so handles obtained earlier are invalid
// afterwards.
void FSOUND_Close()
{
    SState &roState = s_fn_roState();
    bool bSdl;
    {
        CGuard oGuard(roState.m_oLock);
        // Copied under the lock, because the decision is used after the lock is released.
        bSdl = roState.m_bInitialised && roState.m_iOutput == FSOUND_C_iOutputAlsa;
    }
    // The SDL thread takes the lock to mix: it must be closed while the lock is free.
    if (bSdl)
        Fmod_fn_vCloseSdl();
    CGuard oGuard(roState.m_oLock);
    s_fn_vCloseLocked(roState);
}

// Mixes what is due on the outputs without SDL, then delivers the queued stream events. It has to
// be called regularly even with SDL, since callbacks run nowhere else.
bool FSOUND_Update()
{
    SState &roState = s_fn_roState();
    {
        CGuard oGuard(roState.m_oLock);
        if (!roState.m_bInitialised)
            return s_fn_bFail(roState, FSOUND_C_iErrUninitialized);
        if (roState.m_iOutput != FSOUND_C_iOutputAlsa)
        {
            ui64x ullMs = s_fn_ullClockMs(roState) - roState.m_ullClockBaseMs;
            // Counts the frames due since FSOUND_Init rather than since the last call, so rounding
            // does not add up. At 44100 Hz, 1 ms gives 44 frames and 10 ms gives 441, not 440.
            ui64x ullTarget = ullMs * (ui64x)roState.m_iMixRate / 1000;
            i64x llStart = Plat_fn_llQueryPerformanceCounter();
            ui64x ullFrames = ullTarget > roState.m_ullMixedFrames ? ullTarget - roState.m_ullMixedFrames : 0;
            while (ullFrames > 0)
            {
                // Catches up in pieces of at most 4096 frames, which bounds the scratch buffer
                // after a long gap between calls.
                ui32x uiCount = (ui32x)std::min<ui64x>(ullFrames, 4096);
                roState.m_oScratch.resize(2 * (size_t)uiCount);
                Fmod_fn_vMixLocked(roState.m_oScratch.data(), uiCount);
                if (roState.m_bCapture)
                    roState.m_oCaptured.insert(roState.m_oCaptured.end(), roState.m_oScratch.begin(), roState.m_oScratch.end());
                ullFrames -= uiCount;
                roState.m_ullMixedFrames += uiCount;
            }
            if (ullTarget > 0)
            {
                f64x dSpent = (f64x)(Plat_fn_llQueryPerformanceCounter() - llStart) / (f64x)Plat_fn_llQueryPerformanceFrequency();
                f64x dMixed = (f64x)ullTarget / (f64x)roState.m_iMixRate;
                // Time spent mixing against the length of sound that became due: 2 ms for 20 ms of
                // sound is 10 percent. The floor of 1 ms avoids a division by zero when no time
                // has passed.
                roState.m_fCpuUsage = (f32x)std::min(100.0, 100.0 * dSpent / std::max(dMixed - roState.m_dLastMixed, 1e-3));
                roState.m_dLastMixed = dMixed;
            }
        }
    }
    // Callbacks run on this thread, one at a time and without the lock, so they may stop,
    // close or open streams; closing a stream drops its events still queued.
    for (;;)
    {
        SEvent oEvent;
        {
            CGuard oGuard(roState.m_oLock);
            // The queue is looked at again after each callback, so events that a callback removes
            // by closing a stream are not delivered, and ones added meanwhile are.
            if (roState.m_oEvents.empty())
                break;
            // Moved out and erased before the call, so the callback may change the queue freely.
            oEvent = std::move(roState.m_oEvents.front());
            roState.m_oEvents.erase(roState.m_oEvents.begin());
        }
        // The name pointer is valid during the callback only, as the string lives in this local
        // event. An end event passes null in its place.
        oEvent.m_pfnCallback(oEvent.m_pstStream, oEvent.m_bSync ? (void *)oEvent.m_oName.c_str() : nullptr, oEvent.m_iLength,
                             oEvent.m_p_vUser);
    }
    return true;
}

f32x FSOUND_GetCPUUsage()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return roState.m_bInitialised ? roState.m_fCpuUsage : 0.0f;
}

// Reports zero because all mixing is done in software. Each pointer may be null.
bool FSOUND_GetNumHWChannels(i32x *_p_i2D, i32x *_p_i3D, i32x *_p_iTotal)
{
    if (_p_i2D)
        *_p_i2D = 0;
    if (_p_i3D)
        *_p_i3D = 0;
    if (_p_iTotal)
        *_p_iTotal = 0;
    return true;
}

void *FSOUND_GetOutputHandle()
{
    return nullptr;
}

// Values outside 0 to 255 are clamped. FSOUND_Init sets the volume back to 255, so set it after
// opening.
void FSOUND_SetSFXMasterVolume(i32x _iVolume)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_iMasterVolume = std::min(255, std::max(0, _iVolume));
}

i32x FSOUND_GetSFXMasterVolume()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return roState.m_iMasterVolume;
}

// A null position keeps the old one, while both direction vectors are replaced on each call. They
// take effect at the next mix, where s_fn_vGains works out the pan from them.
void FSOUND_3D_Listener_SetAttributes(const f32x *_p_fPosition, const f32x *_p_fVelocity, f32x _fForwardX, f32x _fForwardY,
                                      f32x _fForwardZ, f32x _fTopX, f32x _fTopY, f32x _fTopZ)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (_p_fPosition)
        std::copy(_p_fPosition, _p_fPosition + 3, roState.m_a3_fListener);
    const f32x a3_fForward[3] = {_fForwardX, _fForwardY, _fForwardZ}, a3_fTop[3] = {_fTopX, _fTopY, _fTopZ};
    std::copy(a3_fForward, a3_fForward + 3, roState.m_a3_fForward);
    std::copy(a3_fTop, a3_fTop + 3, roState.m_a3_fTop);
}

bool FSOUND_3D_SetAttributes(i32x _iChannel, const f32x *_p_fPosition, const f32x *_p_fVelocity)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) {
        if (_p_fPosition)
            std::copy(_p_fPosition, _p_fPosition + 3, roChannel.m_a3_fPosition);
        if (_p_fVelocity)
            std::copy(_p_fVelocity, _p_fVelocity + 3, roChannel.m_a3_fVelocity);
    });
}

// Applies to sounds now playing; a new sound on the channel starts with distances of its own.
bool FSOUND_3D_SetMinMaxDistance(i32x _iChannel, f32x _fMin, f32x _fMax)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    // Written as negated comparisons so that NaN is refused too, since any comparison with NaN is
    // false.
    if (!(_fMin > 0.0f) || !(_fMax >= _fMin))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) {
        roChannel.m_fMinDistance = _fMin;
        roChannel.m_fMaxDistance = _fMax;
    });
}

// A value out of range, or NaN, is ignored without an error. The setting outlasts FSOUND_Close.
void FSOUND_3D_SetRolloffFactor(f32x _fRolloff)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (_fRolloff >= 0.0f && _fRolloff <= 1e6f)
        roState.m_fRolloff = _fRolloff;
}

void FSOUND_3D_SetDistanceFactor(f32x _fScale)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_fDistanceFactor = _fScale;
}

void FSOUND_3D_SetDopplerFactor(f32x _fScale)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_fDopplerFactor = _fScale;
}

// Reads and decodes the whole sound at once; the file bytes are dropped on return. The state owns
// the sample, and the handle is good until FSOUND_Sample_Free or FSOUND_Close.
FSOUND_SAMPLE *FSOUND_Sample_Load(i32x, const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrUninitialized), nullptr;
    Fmod_SFileBytes oFile;
    i32x iError = Fmod_fn_iReadFile(_szNameOrData, _uiMode, _iOffset, _iLength, oFile);
    auto poSample = std::make_unique<FSOUND_SAMPLE>();
    if (!iError)
        iError = Fmod_fn_iDecodeSample(oFile, *poSample);
    if (iError)
        return s_fn_bFail(roState, iError), nullptr;
    // Kept because the loop bits are read at each mix and the 3D bit when a sound starts.
    poSample->m_uiMode = _uiMode;
    roState.m_oSamples.push_back(std::move(poSample));
    return roState.m_oSamples.back().get();
}

// Stops the channels that play the sample; null or an unknown handle does nothing and sets no
// error.
void FSOUND_Sample_Free(FSOUND_SAMPLE *_pstSample)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (s_fn_bKnownSample(roState, _pstSample))
        s_fn_vReleaseSample(roState, _pstSample);
}

// The length is in frames, not bytes, and 0 for an unknown handle.
ui32x FSOUND_Sample_GetLength(FSOUND_SAMPLE *_pstSample)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return s_fn_bKnownSample(roState, _pstSample) ? _pstSample->m_uiFrames : 0;
}

// Sets the distances that later plays copy into their channel; sounds already playing keep theirs.
bool FSOUND_Sample_SetMinMaxDistance(FSOUND_SAMPLE *_pstSample, f32x _fMin, f32x _fMax)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownSample(roState, _pstSample) || !(_fMin > 0.0f) || !(_fMax >= _fMin))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstSample->m_fMinDistance = _fMin;
    _pstSample->m_fMaxDistance = _fMax;
    return true;
}

// A limit of 0 means no limit. Lowering it stops nothing that is already playing.
bool FSOUND_Sample_SetMaxPlaybacks(FSOUND_SAMPLE *_pstSample, i32x _iMax)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownSample(roState, _pstSample) || _iMax < 0)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstSample->m_iMaxPlaybacks = _iMax;
    return true;
}

// Both points are frames and the end is part of the loop, so a sample of 1000 frames takes 0 to
// 999 at most. The mixer reads them from the sample, so playing sounds follow the change at the
// next mix.
bool FSOUND_Sample_SetLoopPoints(FSOUND_SAMPLE *_pstSample, i32x _iStart, i32x _iEnd)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownSample(roState, _pstSample) || _iStart < 0 || _iEnd < _iStart || (ui32x)_iEnd >= _pstSample->m_uiFrames)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstSample->m_uiLoopStart = (ui32x)_iStart;
    _pstSample->m_uiLoopEnd = (ui32x)_iEnd;
    return true;
}

bool FSOUND_Sample_GetLoopPoints(FSOUND_SAMPLE *_pstSample, i32x *_p_iStart, i32x *_p_iEnd)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownSample(roState, _pstSample))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    if (_p_iStart)
        *_p_iStart = (i32x)_pstSample->m_uiLoopStart;
    if (_p_iEnd)
        *_p_iEnd = (i32x)_pstSample->m_uiLoopEnd;
    return true;
}

// Starts the sample from its first frame with default channel settings, so volume or frequency
// must be set after this call. Starting it paused lets them be set before anything is heard.
i32x FSOUND_PlaySoundEx(i32x _iChannel, FSOUND_SAMPLE *_pstSample, FSOUND_DSPUNIT *, bool _bStartPaused)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrUninitialized), -1;
    if (!s_fn_bKnownSample(roState, _pstSample))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam), -1;
    if (_pstSample->m_iMaxPlaybacks > 0)
    {
        i32x iPlaying = 0;
        // Paused channels count as well. The limit is tested before a channel is taken, so at the
        // limit even a restart on a channel that already plays this sample is refused.
        for (const SChannel &roChannel : roState.m_oChannels)
            iPlaying += roChannel.m_bBusy && roChannel.m_pstSample == _pstSample;
        if (iPlaying >= _pstSample->m_iMaxPlaybacks)
            return s_fn_bFail(roState, FSOUND_C_iErrChannelAlloc), -1;
    }
    i32x iChannel = s_fn_iTakeChannel(roState, _iChannel);
    if (iChannel < 0)
        return -1;
    SChannel &roChannel = roState.m_oChannels[(size_t)iChannel];
    roChannel = SChannel();
    roChannel.m_bBusy = true;
    roChannel.m_bPaused = _bStartPaused;
    roChannel.m_pstSample = _pstSample;
    roChannel.m_iFrequency = _pstSample->m_iRate;
    roChannel.m_b3D = (_pstSample->m_uiMode & FSOUND_C_uiMode3D) != 0;
    roChannel.m_fMinDistance = _pstSample->m_fMinDistance;
    roChannel.m_fMaxDistance = _pstSample->m_fMaxDistance;
    return iChannel;
}

// Stopping a stream's channel this way keeps its position for FSOUND_Stream_GetTime, while
// FSOUND_Stream_Stop sets it to 0.
bool FSOUND_StopSound(i32x _iChannel)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) { s_fn_vFreeChannel(roState, roChannel); });
}

// A paused channel still counts as playing. A bad index answers false without setting an error.
bool FSOUND_IsPlaying(i32x _iChannel)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    SChannel *poChannel = s_fn_poChannel(roState, _iChannel);
    return poChannel && poChannel->m_bBusy;
}

bool FSOUND_SetPaused(i32x _iChannel, bool _bPaused)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    // The system channel stands for the whole output. Its flag is separate from the channels' own,
    // so releasing it does not resume a channel that was paused by itself.
    if (_iChannel == FSOUND_C_iSystemChannel)
    {
        if (!roState.m_bInitialised)
            return s_fn_bFail(roState, FSOUND_C_iErrUninitialized);
        roState.m_bOutputPaused = _bPaused;
        return true;
    }
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) { roChannel.m_bPaused = _bPaused; });
}

bool FSOUND_GetPaused(i32x _iChannel)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (_iChannel == FSOUND_C_iSystemChannel)
        return roState.m_bInitialised && roState.m_bOutputPaused;
    SChannel *poChannel = s_fn_poChannel(roState, _iChannel);
    return poChannel && poChannel->m_bBusy && poChannel->m_bPaused;
}

bool FSOUND_SetVolume(i32x _iChannel, i32x _iVolume)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    i32x iVolume = std::min(255, std::max(0, _iVolume));
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) { roChannel.m_iVolume = iVolume; });
}

// Answers 0 for an idle or invalid channel, which looks the same as a muted one.
i32x FSOUND_GetVolume(i32x _iChannel)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    SChannel *poChannel = s_fn_poChannel(roState, _iChannel);
    return poChannel && poChannel->m_bBusy ? poChannel->m_iVolume : 0;
}

// Changes speed and pitch from the next mix on; the position is kept. The next sound on the
// channel starts at its own rate again.
bool FSOUND_SetFrequency(i32x _iChannel, i32x _iFrequency)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (_iFrequency < 1 || _iFrequency > 1000000)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) { roChannel.m_iFrequency = _iFrequency; });
}

// Clears the fraction as well. A looping sample is folded back into its loop by s_fn_vMixSample,
// and a stream fetches the block that holds the new frame when it is next mixed.
bool FSOUND_SetCurrentPosition(i32x _iChannel, ui32x _uiFrame)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return s_fn_bForChannels(roState, _iChannel, [&](SChannel &roChannel) {
        // A position past a sample's end ends it at the next mix.
        roChannel.m_ullPosition = (ui64x)_uiFrame << 32;
    });
}

// Opens a sound that is decoded while it plays, so the file stays in the stream object until it is
// closed. The state owns the stream, and the handle is good until FSOUND_Stream_Close or
// FSOUND_Close.
FSOUND_STREAM *FSOUND_Stream_Open(const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrUninitialized), nullptr;
    auto poStream = std::make_unique<FSOUND_STREAM>();
    i32x iError = Fmod_fn_iReadFile(_szNameOrData, _uiMode, _iOffset, _iLength, poStream->m_oFile);
    if (!iError)
        iError = Fmod_fn_iOpenStream(*poStream);
    if (iError)
        return s_fn_bFail(roState, iError), nullptr;
    poStream->m_uiMode = _uiMode;
    roState.m_oStreams.push_back(std::move(poStream));
    return roState.m_oStreams.back().get();
}

// May be called from a callback, even for the stream that raised it, because FSOUND_Update holds
// neither the lock nor a queue entry at that point.
bool FSOUND_Stream_Close(FSOUND_STREAM *_pstStream)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    s_fn_vReleaseStream(roState, _pstStream);
    return true;
}

i32x FSOUND_Stream_Play(i32x _iChannel, FSOUND_STREAM *_pstStream)
{
    return FSOUND_Stream_PlayEx(_iChannel, _pstStream, nullptr, false);
}

// Starts the stream from the beginning on one channel and links the two, so that each can find the
// other.
i32x FSOUND_Stream_PlayEx(i32x _iChannel, FSOUND_STREAM *_pstStream, FSOUND_DSPUNIT *, bool _bStartPaused)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!roState.m_bInitialised)
        return s_fn_bFail(roState, FSOUND_C_iErrUninitialized), -1;
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam), -1;
    // A stream plays on one channel at a time: playing it again starts it over.
    if (_pstStream->m_iChannel >= 0)
        s_fn_vFreeChannel(roState, roState.m_oChannels[(size_t)_pstStream->m_iChannel]);
    // The stream's old channel is already free here, so it can be chosen again. If no channel can
    // be had, the stream stays stopped.
    i32x iChannel = s_fn_iTakeChannel(roState, _iChannel);
    if (iChannel < 0)
        return -1;
    SChannel &roChannel = roState.m_oChannels[(size_t)iChannel];
    roChannel = SChannel();
    roChannel.m_bBusy = true;
    roChannel.m_bPaused = _bStartPaused;
    roChannel.m_pstStream = _pstStream;
    roChannel.m_iFrequency = _pstStream->m_iRate;
    roChannel.m_b3D = (_pstStream->m_uiMode & FSOUND_C_uiMode3D) != 0;
    roChannel.m_ullPosition = 0;
    // Clears the position that freeing the old channel may just have saved.
    _pstStream->m_ullPosition = 0;
    _pstStream->m_bEnded = false;
    // The other half of the link made by m_pstStream above; s_fn_vFreeChannel undoes both
    // together.
    _pstStream->m_iChannel = iChannel;
    return iChannel;
}

// Stops and rewinds, and succeeds for a stream that is not playing. Events queued before the stop
// are still delivered.
bool FSOUND_Stream_Stop(FSOUND_STREAM *_pstStream)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    if (_pstStream->m_iChannel >= 0)
        s_fn_vFreeChannel(roState, roState.m_oChannels[(size_t)_pstStream->m_iChannel]);
    // Has to come after the freeing, which stores the channel's last position here.
    _pstStream->m_ullPosition = 0;
    return true;
}

i32x FSOUND_Stream_GetLengthMs(FSOUND_STREAM *_pstStream)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam), 0;
    // Uses the stream's own rate, so FSOUND_SetFrequency does not change the answer: 88200 frames
    // at 44100 Hz are 2000 ms.
    return (i32x)(_pstStream->m_llFrames * 1000 / _pstStream->m_iRate);
}

i32x FSOUND_Stream_GetTime(FSOUND_STREAM *_pstStream)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam), 0;
    // While playing, the channel holds the live position; the stream's own copy is brought up to
    // date when the channel is freed. Frame 66150 at 44100 Hz gives 1500 ms.
    ui64x ullPosition = _pstStream->m_iChannel >= 0 ? roState.m_oChannels[(size_t)_pstStream->m_iChannel].m_ullPosition
                                                    : _pstStream->m_ullPosition;
    return (i32x)std::min<ui64x>((ullPosition >> 32) * 1000 / (ui64x)_pstStream->m_iRate, 0x7FFFFFFF);
}

// Null removes the callback. The event is raised when the stream runs out by itself, not when it
// is stopped or replaced.
bool FSOUND_Stream_SetEndCallback(FSOUND_STREAM *_pstStream, FSOUND_STREAMCALLBACK _pfnCallback, void *_p_vUser)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstStream->m_pfnEnd = _pfnCallback;
    _pstStream->m_p_vEndUser = _p_vUser;
    return true;
}

bool FSOUND_Stream_SetSyncCallback(FSOUND_STREAM *_pstStream, FSOUND_STREAMCALLBACK _pfnCallback, void *_p_vUser)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream))
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstStream->m_pfnSync = _pfnCallback;
    _pstStream->m_p_vSyncUser = _p_vUser;
    return true;
}

// The end frame is part of the loop and is not compared with the stream's length; if the data runs
// out sooner, the mixer goes back to the loop start. The points matter just for a stream opened
// with the loop mode.
bool FSOUND_Stream_SetLoopPoints(FSOUND_STREAM *_pstStream, ui32x _uiStart, ui32x _uiEnd)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (!s_fn_bKnownStream(roState, _pstStream) || _uiEnd < _uiStart)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    _pstStream->m_llLoopStart = _uiStart;
    _pstStream->m_llLoopEnd = _uiEnd;
    return true;
}

// Sentences are not supported: each call fails with an invalid parameter error.
bool FSOUND_Stream_SetSubStreamSentence(FSOUND_STREAM *, const i32x *, i32x)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
}

bool FSOUND_Stream_SetBufferSize(i32x _iMs)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    if (_iMs < 1 || _iMs > 10000)
        return s_fn_bFail(roState, FSOUND_C_iErrInvalidParam);
    return true; // streams decode in fixed blocks; the size is only checked
}

void FSOUND_Test_Reset()
{
    // Comes before the lock is taken, because closing SDL while this thread holds the lock could
    // leave both threads waiting for each other.
    FSOUND_Close();
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_iRequestedOutput = roState.m_iOutput = FSOUND_C_iOutputAuto;
    roState.m_iMixer = 0;
    roState.m_iDriver = 0;
    roState.m_iBufferMs = 200;
    roState.m_iError = FSOUND_C_iErrNone;
    roState.m_a3_fListener[0] = roState.m_a3_fListener[1] = roState.m_a3_fListener[2] = 0.0f;
    const f32x a3_fForward[3] = {0, 0, 1}, a3_fTop[3] = {0, 1, 0};
    std::copy(a3_fForward, a3_fForward + 3, roState.m_a3_fForward);
    std::copy(a3_fTop, a3_fTop + 3, roState.m_a3_fTop);
    roState.m_fRolloff = roState.m_fDistanceFactor = roState.m_fDopplerFactor = 1.0f;
    roState.m_iAutoOutput = FSOUND_C_iOutputAuto;
    roState.m_bSteppedClock = false;
    roState.m_ullSteppedMs = 0;
    roState.m_bCapture = false;
    roState.m_oCaptured.clear();
    roState.m_iFailInit = FSOUND_C_iErrNone;
    roState.m_bAllowAsio = false;
}

// Any value but the automatic one keeps FSOUND_Init from opening SDL, so tests run without a sound
// device.
void FSOUND_Test_SetAutoOutput(i32x _iOutput)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_iAutoOutput = _iOutput;
}

// Switch before FSOUND_Init, which takes its time base from the clock chosen at that moment.
void FSOUND_Test_UseSteppedClock(bool _bStepped)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_bSteppedClock = _bStepped;
}

// Moves the stepped clock forward; the frames are mixed at the next FSOUND_Update. At 44100 Hz a
// step of 20 ms makes 882 frames due.
void FSOUND_Test_StepClock(ui32x _uiMs)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_ullSteppedMs += _uiMs;
}

// Captures what FSOUND_Update mixes by the clock; sound mixed for SDL is not recorded.
void FSOUND_Test_CaptureMixed(bool _bCapture)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_bCapture = _bCapture;
}

// Hands over the captured interleaved stereo values and leaves the store empty, so each call
// returns just what was mixed since the last one.
std::vector<i16x> FSOUND_Test_TakeMixed()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    std::vector<i16x> oMixed;
    oMixed.swap(roState.m_oCaptured);
    return oMixed;
}

// Each later FSOUND_Init fails with this code until it is set back to FSOUND_C_iErrNone.
void FSOUND_Test_FailInit(i32x _iError)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_iFailInit = _iError;
}

void FSOUND_Test_AllowAsio(bool _bAllow)
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    roState.m_bAllowAsio = _bAllow;
}

i32x FSOUND_Test_CountSamples()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return (i32x)roState.m_oSamples.size();
}

i32x FSOUND_Test_CountStreams()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    return (i32x)roState.m_oStreams.size();
}

// Counts paused channels too.
i32x FSOUND_Test_CountBusyChannels()
{
    SState &roState = s_fn_roState();
    CGuard oGuard(roState.m_oLock);
    i32x iCount = 0;
    for (const SChannel &roChannel : roState.m_oChannels)
        iCount += roChannel.m_bBusy;
    return iCount;
}
