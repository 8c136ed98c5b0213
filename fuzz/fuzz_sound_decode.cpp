// Sound files are outside input: arbitrary bytes go to FSOUND_Sample_Load and FSOUND_Stream_Open
// from memory, and whatever loads plays for a few NoSound updates.
#include "platform/fmod/Fmod.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_p_ucData, size_t _uiSize)
{
    static bool s_bReady = [] {
        FSOUND_Test_Reset();
        FSOUND_Test_SetAutoOutput(FSOUND_C_iOutputNoSound);
        FSOUND_Test_UseSteppedClock(true);
        return FSOUND_Init(44100, 8, 0);
    }();
    if (!s_bReady || _uiSize == 0 || _uiSize > 0x7FFFFFFF)
        return 0;
    // The last byte picks looping and 3D, so those paths see damaged files too.
    ui32x uiMode = FSOUND_C_uiModeLoadMemory | ((_p_ucData[_uiSize - 1] & 1) ? FSOUND_C_uiModeLoopNormal : FSOUND_C_uiModeLoopOff) |
                   ((_p_ucData[_uiSize - 1] & 2) ? FSOUND_C_uiMode3D : 0);
    const char *szData = reinterpret_cast<const char *>(_p_ucData);
    FSOUND_SAMPLE *pstSample = FSOUND_Sample_Load(-1, szData, uiMode, 0, (i32x)_uiSize);
    FSOUND_STREAM *pstStream = FSOUND_Stream_Open(szData, uiMode, 0, (i32x)_uiSize);
    if (pstSample)
    {
        i32x iChannel = FSOUND_PlaySoundEx(-1, pstSample, nullptr, false);
        FSOUND_SetFrequency(iChannel, 1 + _p_ucData[0] * 400);
    }
    if (pstStream)
        FSOUND_Stream_Play(-1, pstStream);
    for (i32x i = 0; i < 4; ++i)
    {
        FSOUND_Test_StepClock(50);
        FSOUND_Update();
    }
    if (pstStream)
        FSOUND_Stream_Close(pstStream);
    if (pstSample)
        FSOUND_Sample_Free(pstSample);
    return 0;
}
