// The route spline of the race being run, shared by everything that moves along it. One race
// server exists at a time; the race sets it at its construction (null for a simulated race).
#pragma once

class CSpline;

void IRS2_fn_vSetCurrentSpline(CSpline *_poSpline);

// The state itself, defined once in IRS2_CurrentSpline.cpp and written only by the setter; the
// readers below are inline because the riders ask them every step.
namespace IRS2_CurrentSplineState
{
extern CSpline *s_poCurrentSpline;
extern unsigned s_uiGeneration;
} // namespace IRS2_CurrentSplineState

inline CSpline *IRS2_fn_poGetCurrentSpline()
{
    return IRS2_CurrentSplineState::s_poCurrentSpline;
}
// Changes whenever the current spline is set, so that values kept from it can be dropped.
inline unsigned IRS2_fn_uiGetCurrentSplineGeneration()
{
    return IRS2_CurrentSplineState::s_uiGeneration;
}
