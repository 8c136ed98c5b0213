// KFM files for the tests: text bodies as lines, binary bodies through a small writer, and
// a folder of their own to put them in.
#pragma once
#include "engine/animation/NiKFMTool.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string KfmTestDir()
{
    std::string kDir = ::testing::TempDir() + "kfm_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(kDir);
    return kDir;
}

// With ZV_KFM_SEED_DIR set, the KFM files (not the cut ones) are also written there as seeds
// for fuzz_kfm, named after the test and a running number.
inline std::string KfmWrite(const std::string &_kPath, const std::string &_kBytes)
{
    std::filesystem::create_directories(std::filesystem::path(_kPath).parent_path());
    std::ofstream(_kPath, std::ios::binary) << _kBytes;
    const char *pcSeeds = std::getenv("ZV_KFM_SEED_DIR");
    const std::filesystem::path kName = std::filesystem::path(_kPath).filename();
    if (pcSeeds && kName.extension() == ".kfm" && kName.string().rfind("cut", 0) != 0)
    {
        static ui32x s_uiSeed = 0;
        std::ofstream(std::string(pcSeeds) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                          "_" + std::to_string(s_uiSeed++) + ".kfm",
                      std::ios::binary)
            << _kBytes;
    }
    return _kPath;
}

inline std::string KfmLines(const std::vector<std::string> &_kLines)
{
    std::string kText;
    for (const std::string &rkLine : _kLines)
        kText += rkLine + "\r\n";
    return kText;
}

// The binary body, field by field, after its header line.
class KfmBinary
{
public:
    explicit KfmBinary(const char *_pcVersion) { m_kBytes = std::string(";Tolvanek KFM File Version ") + _pcVersion + "b\n"; }
    KfmBinary &U8(ui8x _uc)
    {
        m_kBytes.push_back(char(_uc));
        return *this;
    }
    KfmBinary &U32(ui32x _ui)
    {
        for (ui32x uiByte = 0; uiByte < 4; uiByte++)
            m_kBytes.push_back(char((_ui >> (8 * uiByte)) & 0xFF));
        return *this;
    }
    KfmBinary &F32(f32x _f)
    {
        ui32x ui;
        std::memcpy(&ui, &_f, 4);
        return U32(ui);
    }
    KfmBinary &Str(const char *_pc)
    {
        if (!_pc)
            return U32(0);
        U32(ui32x(std::strlen(_pc)));
        m_kBytes += _pc;
        return *this;
    }
    const std::string &Bytes() const { return m_kBytes; }

private:
    std::string m_kBytes;
};
