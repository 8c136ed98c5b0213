// Fuzz target: the TGA reader over arbitrary file contents, with halving, recolouring and
// 16-bit conversion, into a buffer of exactly the size the loader is told.
#include "data/Pic_Tga.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// One private file in the temporary folder, removed when the fuzzer exits.
struct SFuzzFile
{
    std::string m_oName;
    SFuzzFile()
    {
        std::string oBase = Plat_fn_oMakeTempFile("fuzztga");
        Plat_fn_bRemoveFile(oBase.c_str());
        m_oName = oBase + ".tga";
    }
    ~SFuzzFile() { Plat_fn_bRemoveFile(m_oName.c_str()); }
};

static std::string s_fn_oFuzzFile()
{
    static SFuzzFile s_oFile;
    return s_oFile.m_oName;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static Pic_CTga s_oTga;
    std::string oName = s_fn_oFuzzFile();
    FILE *pFile = Plat_fn_pfOpen(oName.c_str(), "wb");
    if (!pFile)
        return 0;
    fwrite(_pData, 1, _uiSize, pFile);
    fclose(pFile);

    ui32x uiMax = _uiSize > 0 ? (ui32x)(_pData[_uiSize - 1] % 64) : 0; // 0: the 1024 x 1024 default
    // Exactly what the loader is told it may fill, so that any write past it is caught; the
    // default-size buffer is made once, since filling 4 MiB on every run slows the search.
    static std::vector<ui32x> s_oDefaultPixels(1024 * 1024);
    std::vector<ui32x> oSmall(uiMax ? (size_t)uiMax * uiMax : 0);
    std::vector<ui32x> &oPixels = uiMax ? oSmall : s_oDefaultPixels;
    Pic_SLoadOptions oOptions = {};
    oOptions.m_iHalvings = _uiSize > 1 ? _pData[_uiSize - 2] % 4 : 0;
    oOptions.m_iTargetLayout = _uiSize > 2 ? (_pData[_uiSize - 3] % 3) * 4 + 4 : 0;
    oOptions.m_fHue = _uiSize > 3 && (_pData[_uiSize - 4] & 1) ? 200.0f : -1.0f;
    oOptions.m_fSaturation = 0.5f;
    s_oTga.m_fn_bLoad(oName.c_str(), C_File_eLocation_AS_GIVEN, oPixels.data(), uiMax, uiMax, true, 0, &oOptions,
                      nullptr, nullptr);
    s_oTga.m_fn_iIsBinaryAlpha(oName.c_str(), C_File_eLocation_AS_GIVEN);
    s_oTga.m_fn_iGetFormat(oName.c_str(), C_File_eLocation_AS_GIVEN);
    return 0;
}
