// What the sound tests share: the stand-in on NoSound with a stepped clock, a log in a
// temporary folder, and small sound files written through libsndfile.
#pragma once
#include "sound/Sound_FMod_CDevice.h"
#include "platform/fmod/tests/Fmod_TestFiles.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <memory>

class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSOUND_Test_Reset();
        FSOUND_Test_SetAutoOutput(FSOUND_C_iOutputNoSound);
        FSOUND_Test_UseSteppedClock(true);
        FSOUND_Test_CaptureMixed(true);
        Log::m_fn_vResetPartCounter();
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("run").c_str(), 1, 4);
    }
    void TearDown() override
    {
        m_poDevice.reset();
        FSOUND_Test_Reset();
        if (Log::m_fn_bIsEnabled())
            Log::m_fn_vClose();
        Log::m_fn_vResetPartCounter();
    }
    Sound_CFModDevice &m_fn_roStart()
    {
        m_poDevice = std::make_unique<Sound_CFModDevice>(7);
        EXPECT_TRUE(m_poDevice->m_fn_bInit(0, 64, 255, 44100, 0));
        return *m_poDevice;
    }
    std::string m_fn_oLog()
    {
        Log::m_fn_poFlush();
        return Test_CTempFolder::s_fn_oReadFile(m_oFolder.m_fn_oPath("run.log"));
    }
    // A file in the folder "snd": mono 44.1 kHz of a constant level, or a WAV of _iFrames.
    std::string m_fn_oWrite(const std::string &_roName, i32x _iFrames, i16x _iValue = 10000, i32x _iFormat = fmodtest::C_iWav)
    {
        Plat_fn_bMakeDirectory(m_fn_oSounds().c_str());
        std::string oPath = m_fn_oSounds() + "/" + _roName;
        std::vector<i16x> oData =
            _iFormat == fmodtest::C_iWav ? fmodtest::fn_oConstant(_iFrames, 1, _iValue) : fmodtest::fn_oSine(_iFrames, 44100, 440.0, _iValue);
        EXPECT_TRUE(fmodtest::fn_bWrite(oPath, _iFormat, 1, 44100, oData));
        return oPath;
    }
    std::string m_fn_oSounds() { return m_oFolder.m_fn_oPath("snd"); }
    i32x m_fn_iChannel(i32x _iHandle)
    {
        auto oIt = m_poDevice->m_fn_roGetPlays().find(_iHandle);
        return oIt == m_poDevice->m_fn_roGetPlays().end() ? -1 : oIt->second;
    }
    static void s_fn_vStep(ui32x _uiMs, Sound_CMultiAPI &_roDevice, f32x _fElapsed)
    {
        FSOUND_Test_StepClock(_uiMs);
        _roDevice.m_fn_vUpdate(_fElapsed);
    }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<Sound_CFModDevice> m_poDevice;
};
