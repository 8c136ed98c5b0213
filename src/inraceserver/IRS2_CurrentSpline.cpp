// The process-wide current route spline.
#include "inraceserver/IRS2_CurrentSpline.h"

namespace IRS2_CurrentSplineState
{
CSpline *s_poCurrentSpline = nullptr;
unsigned s_uiGeneration = 0;
} // namespace IRS2_CurrentSplineState

void IRS2_fn_vSetCurrentSpline(CSpline *_poSpline)
{
    IRS2_CurrentSplineState::s_poCurrentSpline = _poSpline;
    ++IRS2_CurrentSplineState::s_uiGeneration;
}
