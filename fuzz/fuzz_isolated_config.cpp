// Fuzz target: the bytes read as IsolatedConfig.xml into a not-vertical list, then looked up.
#include "stagebuilder/BlocManager.h"
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    std::vector<NiStaticString> vecList;
    BlocManager::s_fn_bReadNotVerticalList((const char *)_pData, _uiSize, vecList);
    BlocManager::s_fn_roGetNotVerticalList().swap(vecList);
    (void)BlocManager::s_fn_bIsVertical("Barn");
    BlocManager::s_fn_roGetNotVerticalList().clear();
    return 0;
}
