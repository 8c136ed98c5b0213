// The process-wide current route spline.
#include "inraceserver/IRS2_CurrentSpline.h"

namespace
{
CSpline *s_poCurrentSpline = nullptr;
unsigned s_uiGeneration = 0;
}

void IRS2_fn_vSetCurrentSpline(CSpline *_poSpline)
{
    s_poCurrentSpline = _poSpline;
    ++s_uiGeneration;
}

unsigned IRS2_fn_uiGetCurrentSplineGeneration()
{
    return s_uiGeneration;
}

CSpline *IRS2_fn_poGetCurrentSpline()
{
    return s_poCurrentSpline;
}
