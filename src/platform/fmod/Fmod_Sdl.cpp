// The SDL2 audio output: a device opened at the mix rate in signed 16-bit stereo whose callback
// mixes under the stand-in's lock (SDL converts when the device wants another format).
#include "platform/fmod/Fmod_Internal.h"
#include <SDL2/SDL.h>
#include <mutex>

namespace
{
SDL_AudioDeviceID s_uiDevice = 0;

void SDLCALL s_fn_vCallback(void *, Uint8 *_p_ucStream, int _iBytes)
{
    Fmod_fn_vMixLocked(reinterpret_cast<i16x *>(_p_ucStream), (ui32x)_iBytes / 4);
}
} // namespace

bool Fmod_fn_bOpenSdl(i32x _iMixRate, i32x _iBufferMs)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec oWanted, oHave;
    SDL_zero(oWanted);
    oWanted.freq = _iMixRate;
    oWanted.format = AUDIO_S16SYS;
    oWanted.channels = 2;
    // The largest power of two of frames that fits the buffer length, 256 at least.
    ui32x uiFrames = 256;
    while (uiFrames * 2 <= (ui32x)((i64x)_iMixRate * _iBufferMs / 1000) && uiFrames < 16384)
        uiFrames *= 2;
    oWanted.samples = (Uint16)uiFrames;
    oWanted.callback = s_fn_vCallback;
    s_uiDevice = SDL_OpenAudioDevice(nullptr, 0, &oWanted, &oHave, 0);
    if (s_uiDevice == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(s_uiDevice, 0);
    return true;
}

void Fmod_fn_vCloseSdl()
{
    if (s_uiDevice == 0)
        return;
    SDL_CloseAudioDevice(s_uiDevice);
    s_uiDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
