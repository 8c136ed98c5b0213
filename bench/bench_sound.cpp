// The sound stand-in's mixer: 32 looping channels (mixed frequencies, mono and stereo, 2D and 3D,
// two of them streams) mixed through the NoSound update, one second of 44.1 kHz stereo per
// iteration. The peer is real time: the counter is how many seconds of sound one second mixes.
#include "platform/fmod/Fmod.h"
#include "platform/fmod/tests/Fmod_TestFiles.h"
#include "platform/Plat_Path.h"
#include <benchmark/benchmark.h>
#include <cstdio>

static void BM_MixOneSecond32Channels(benchmark::State &_roState)
{
    std::string oFolder = Plat_fn_oMakeTempFile("zvbench");
    Plat_fn_bRemoveFile(oFolder.c_str());
    Plat_fn_bMakeDirectory(oFolder.c_str());
    FSOUND_Test_Reset();
    FSOUND_Test_SetAutoOutput(FSOUND_C_iOutputNoSound);
    FSOUND_Test_UseSteppedClock(true);
    FSOUND_Init(44100, 64, 0);
    const f32x a3_fZero[3] = {0, 0, 0};
    FSOUND_3D_Listener_SetAttributes(a3_fZero, a3_fZero, 1, 0, 0, 0, 0, -1);
    std::vector<std::string> oFiles;
    for (i32x i = 0; i < 32; ++i)
    {
        i32x iChannels = 1 + (i % 3 == 0);
        i32x iRate = i % 4 == 0 ? 22050 : i % 4 == 1 ? 44100 : i % 4 == 2 ? 48000 : 32000;
        std::string oPath = oFolder + "/s" + std::to_string(i) + ".wav";
        std::vector<i16x> oData = fmodtest::fn_oSine(iRate / 2 * iChannels, iRate, 220.0 + 20 * i, 3000.0);
        fmodtest::fn_bWrite(oPath, fmodtest::C_iWav, iChannels, iRate, oData);
        oFiles.push_back(oPath);
        ui32x uiMode = FSOUND_C_uiModeLoopNormal | (i % 2 ? (ui32x)FSOUND_C_uiMode3D : 0u);
        i32x iChannel;
        if (i < 2)
            iChannel = FSOUND_Stream_Play(-1, FSOUND_Stream_Open(oPath.c_str(), uiMode, 0, 0));
        else
            iChannel = FSOUND_PlaySoundEx(-1, FSOUND_Sample_Load(-1, oPath.c_str(), uiMode, 0, 0), nullptr, false);
        FSOUND_SetFrequency(iChannel, iRate + 500 * (i % 5));
        const f32x a3_fAt[3] = {(f32x)(i % 7) - 3.0f, (f32x)(i % 5) - 2.0f, 1.0f};
        FSOUND_3D_SetAttributes(iChannel, a3_fAt, a3_fZero);
    }
    for (auto _ : _roState)
    {
        FSOUND_Test_StepClock(1000);
        FSOUND_Update();
    }
    _roState.counters["x_realtime"] = benchmark::Counter((f64x)_roState.iterations(), benchmark::Counter::kIsRate);
    FSOUND_Test_Reset();
    for (const std::string &roFile : oFiles)
        Plat_fn_bRemoveFile(roFile.c_str());
    Plat_fn_bRemoveDirectory(oFolder.c_str());
}
BENCHMARK(BM_MixOneSecond32Channels)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
