// The registry's signals: built in the listed order before the program's entry runs and
// destroyed after it returns, disconnecting whatever is still connected.
#include "basic/RegSignal.h"

// Each signal is a function-local static, so that it exists before any provider or caller
// reaches it, whatever the order in which other files build their globals, and outlives every
// provider that connected to it.
#define REGSIGNAL_DEFINE(Name, Arity, R, A1, A2, A3, A4, A5)                                                                     \
    RegSignal_##Name##_Signal *RegSignal_##Name()                                                                                \
    {                                                                                                                            \
        static RegSignal_##Name##_Signal s_oSignal; /* default 0, "NoName-Signal" */                                                        \
        return &s_oSignal;                                                                                                       \
    }
#define REGSIGNAL_DEFINE_0(Name, R) REGSIGNAL_DEFINE(Name, 0, R, i32x, i32x, i32x, i32x, i32x)
#define REGSIGNAL_DEFINE_1(Name, R, A1) REGSIGNAL_DEFINE(Name, 1, R, A1, i32x, i32x, i32x, i32x)
#define REGSIGNAL_DEFINE_2(Name, R, A1, A2) REGSIGNAL_DEFINE(Name, 2, R, A1, A2, i32x, i32x, i32x)
#define REGSIGNAL_DEFINE_3(Name, R, A1, A2, A3) REGSIGNAL_DEFINE(Name, 3, R, A1, A2, A3, i32x, i32x)
#define REGSIGNAL_DEFINE_4(Name, R, A1, A2, A3, A4) REGSIGNAL_DEFINE(Name, 4, R, A1, A2, A3, A4, i32x)
#define REGSIGNAL_DEFINE_5(Name, R, A1, A2, A3, A4, A5) REGSIGNAL_DEFINE(Name, 5, R, A1, A2, A3, A4, A5)

REGSIGNAL_FOR_EACH(REGSIGNAL_DEFINE)

namespace
{
#define REGSIGNAL_NAME(Name, ...) #Name,
#define REGSIGNAL_NAME_0 REGSIGNAL_NAME
#define REGSIGNAL_NAME_1 REGSIGNAL_NAME
#define REGSIGNAL_NAME_2 REGSIGNAL_NAME
#define REGSIGNAL_NAME_3 REGSIGNAL_NAME
#define REGSIGNAL_NAME_4 REGSIGNAL_NAME
#define REGSIGNAL_NAME_5 REGSIGNAL_NAME
const char *const g_a_szEntryNames[] = {REGSIGNAL_FOR_EACH(REGSIGNAL_NAME)};

// Builds every entry in list order during static initialisation.
#define REGSIGNAL_BUILD(Name, ...) RegSignal_##Name();
#define REGSIGNAL_BUILD_0 REGSIGNAL_BUILD
#define REGSIGNAL_BUILD_1 REGSIGNAL_BUILD
#define REGSIGNAL_BUILD_2 REGSIGNAL_BUILD
#define REGSIGNAL_BUILD_3 REGSIGNAL_BUILD
#define REGSIGNAL_BUILD_4 REGSIGNAL_BUILD
#define REGSIGNAL_BUILD_5 REGSIGNAL_BUILD
struct RegSignal_CBuilder
{
    RegSignal_CBuilder() { REGSIGNAL_FOR_EACH(REGSIGNAL_BUILD) }
} g_oBuilder;
} // namespace

i32x RegSignal_fn_iGetNumEntries()
{
    return i32x(sizeof(g_a_szEntryNames) / sizeof(g_a_szEntryNames[0]));
}

const char *RegSignal_fn_szGetEntryName(i32x _iIndex)
{
    if (_iIndex < 0 || _iIndex >= RegSignal_fn_iGetNumEntries())
        return nullptr;
    return g_a_szEntryNames[_iIndex];
}
