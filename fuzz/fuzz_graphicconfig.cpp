// Fuzz target: "GraphicConfig.xml", which the player can edit. Any bytes give settings; the
// profiles read from it then go through the shader model choice.
#include "gfshader/GFContext.h"
#include "platform/Plat_Path.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static const std::string s_oPath = Plat_fn_oMakeTempFile("zvgfc");
    if (FILE *pFile = Plat_fn_pfOpen(s_oPath.c_str(), "wb"))
    {
        fwrite(_pData, 1, _uiSize, pFile);
        fclose(pFile);
    }
    GFContext kContext;
    kContext.Load(s_oPath.c_str());
    kContext.ChooseShaderModels();
    // The value rules on the raw bytes as well.
    std::string oText(reinterpret_cast<const char *>(_pData), _uiSize);
    GFContext_fn_iParseInteger(oText.c_str());
    GFContext_fn_fParseFloat(oText.c_str());
    return 0;
}
