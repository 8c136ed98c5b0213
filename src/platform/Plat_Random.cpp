// The C run-time generator: one process-wide state, seeded with 1 until srand.
#include "platform/Plat_Random.h"

static ui32x s_uiRandState = 1;

void Plat_fn_vSrand(ui32x _uiSeed)
{
    s_uiRandState = _uiSeed;
}

i32x Plat_fn_iRand()
{
    s_uiRandState = s_uiRandState * 214013u + 2531011u;
    return (i32x)((s_uiRandState >> 16) & 0x7FFF);
}
