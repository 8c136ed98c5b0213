// The bloc library's list of isolated-building models that are not vertical.
#include "stagebuilder/BlocManager.h"

std::vector<NiStaticString> &BlocManager::s_fn_roGetNotVerticalList()
{
    static std::vector<NiStaticString> *s_poList = new std::vector<NiStaticString>();
    return *s_poList;
}

bool BlocManager::s_fn_bIsVertical(const char *_szModel)
{
    for (const NiStaticString &roName : s_fn_roGetNotVerticalList())
        if (roName == _szModel)
            return false;
    return true;
}
