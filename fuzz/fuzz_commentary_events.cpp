// Fuzz target: bytes as the commentary's "SoundEvents.xml", loaded through the race
// commentary manager, then a few requests and updates over a silent device.
#include "basic/Assert.h"
#include "inraceclient/IRC2_SoundEvent.h"
#include "sound/Sound_Multi_API.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// The working folder the game has: "data" beside "Sound/Comment", made once.
const std::string &fn_roFolder()
{
    static const std::string s_oFolder = [] {
        const std::filesystem::path oRoot = std::filesystem::temp_directory_path() / ("zv_fuzz_commentary_events_" + std::to_string(getpid()));
        std::filesystem::create_directories(oRoot / "data");
        std::filesystem::create_directories(oRoot / "Sound/Comment");
        return oRoot.string();
    }();
    return s_oFolder;
}

// The manager reads paths relative to the game's folder; the fuzzer's own corpus paths are
// relative to where it was started, so the folder is entered for one input only.
class CInFolder
{
public:
    explicit CInFolder(const std::string &_roFolder) : m_oBack(std::filesystem::current_path()) { std::filesystem::current_path(_roFolder); }
    ~CInFolder() { std::filesystem::current_path(m_oBack); }
    CInFolder(const CInFolder &) = delete;
    CInFolder &operator=(const CInFolder &) = delete;

private:
    std::filesystem::path m_oBack;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    const std::string oFile = fn_roFolder() + "/Sound/Comment/SoundEvents.xml";
    if (FILE *pfFile = fopen(oFile.c_str(), "wb"))
    {
        fwrite(_pData, 1, _uiSize, pfFile);
        fclose(pfFile);
    }
    CInFolder oInFolder(fn_roFolder());
    Sound_CMultiAPI oDevice(0);
    IRC2_CSoundEventManager oManager(&oDevice);
    if (oManager.m_fn_iLoadFromConfigFile() > 0 && oManager.m_oEvents.empty())
        __builtin_trap();
    for (i32x iEvent : {-1, 0, 1, 2, 4, 55, 2147483647})
        oManager.m_fn_vSendEvent(iEvent, 7);
    oManager.m_fn_vUpdate(0.1f);
    oManager.m_fn_vUpdate(5.0f);
    return 0;
}
