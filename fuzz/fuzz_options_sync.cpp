// Fuzz target: the input's bytes, split at the first zero byte, as "GraphicConfig.xml" and
// "./Blocs/config/StageBuilder.xml" through the configuration files' synchronisation. Each file
// is afterwards either untouched or a document that reads back.
#include "app/Velkrast.h"
#include "basic/Assert.h"
#include "platform/Plat_Path.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml2.h>

namespace
{
// One folder for the whole run, entered for each input only (libFuzzer reads its corpus
// relative to the folder it was started in).
const std::string &fn_roFolder()
{
    // Kept for the exit handler, which runs after the function's statics are gone.
    static const std::string &s_roFolder = *new std::string([]() {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
        std::string oFolder = Plat_fn_oMakeTempFile("fuzz_options_sync");
        Plat_fn_bRemoveFile(oFolder.c_str());
        Plat_fn_bMakeDirectory(oFolder.c_str());
        Plat_fn_bMakeDirectories((oFolder + "/Blocs/config").c_str());
        std::atexit([] {
            const std::string &roFolder = fn_roFolder();
            Plat_fn_bRemoveFile((roFolder + "/GraphicConfig.xml").c_str());
            Plat_fn_bRemoveFile((roFolder + "/Blocs/config/StageBuilder.xml").c_str());
            Plat_fn_bRemoveDirectory((roFolder + "/Blocs/config").c_str());
            Plat_fn_bRemoveDirectory((roFolder + "/Blocs").c_str());
            Plat_fn_bRemoveDirectory(roFolder.c_str());
        });
        return oFolder;
    }());
    return s_roFolder;
}

void fn_vWrite(const char *_szPath, const std::string &_roText)
{
    FILE *pfFile = std::fopen(_szPath, "wb");
    if (!pfFile)
        __builtin_trap();
    std::fwrite(_roText.data(), 1, _roText.size(), pfFile);
    std::fclose(pfFile);
}

std::string fn_oRead(const char *_szPath)
{
    std::string oText;
    FILE *pfFile = std::fopen(_szPath, "rb");
    if (!pfFile)
        return oText;
    char a_cBuffer[4096];
    size_t uiRead;
    while ((uiRead = std::fread(a_cBuffer, 1, sizeof(a_cBuffer), pfFile)) > 0)
        oText.append(a_cBuffer, uiRead);
    std::fclose(pfFile);
    return oText;
}

void fn_vCheck(const char *_szPath, const std::string &_roBefore)
{
    const std::string oAfter = fn_oRead(_szPath);
    if (oAfter == _roBefore)
        return;
    tinyxml2::XMLDocument oDocument;
    if (oDocument.Parse(oAfter.data(), oAfter.size()) != tinyxml2::XML_SUCCESS)
        __builtin_trap(); // a rewritten file must read back
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    const std::string oBefore = Plat_fn_oGetCurrentDirectory();
    Plat_fn_bChangeDirectory(fn_roFolder().c_str());
    const std::string oInput(reinterpret_cast<const char *>(_pData), _uiSize);
    const size_t uiSplit = oInput.find('\0');
    const std::string oGraphic = oInput.substr(0, uiSplit);
    const std::string oStage = uiSplit == std::string::npos ? std::string() : oInput.substr(uiSplit + 1);
    fn_vWrite("GraphicConfig.xml", oGraphic);
    fn_vWrite("Blocs/config/StageBuilder.xml", oStage);
    Velkrast_fn_vWriteConfigFiles(nullptr, (_uiSize & 1) != 0);
    fn_vCheck("GraphicConfig.xml", oGraphic);
    fn_vCheck("Blocs/config/StageBuilder.xml", oStage);
    Plat_fn_bChangeDirectory(oBefore.c_str());
    return 0;
}
