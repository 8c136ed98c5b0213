// Fuzz target: the stage builder's switch file and the attributes of isolated buildings,
// read from arbitrary bytes.
#include "stagebuilder/StageBuilderConfig.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    fn_vReadStageBuilderConfigText((const char *)_pData, _uiSize);
    for (i32x iIndex = 0; iIndex < StageBuilder_C_iGenerateCount; ++iIndex)
        (void)fn_iGetStageBuilderGenerate(iIndex);
    fn_GetCacheSignature();
    return 0;
}
