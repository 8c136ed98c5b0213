// The process-wide current route spline.
#include "inraceserver/IRS2_CurrentSpline.h"

namespace
{
CSpline *s_poCurrentSpline = nullptr;
}

void IRS2_fn_vSetCurrentSpline(CSpline *_poSpline)
{
    s_poCurrentSpline = _poSpline;
}

CSpline *IRS2_fn_poGetCurrentSpline()
{
    return s_poCurrentSpline;
}
