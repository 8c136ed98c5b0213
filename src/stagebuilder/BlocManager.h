// The bloc library. So far only the list of isolated-building models that follow the
// ground instead of standing upright; the list is empty until its configuration is read.
#pragma once
#include "stagebuilder/NiStaticString.h"
#include <vector>

class BlocManager
{
public:
    // True unless the name is in the not-vertical list (exact comparison).
    static bool s_fn_bIsVertical(const char *_szModel);
    static std::vector<NiStaticString> &s_fn_roGetNotVerticalList();
};
