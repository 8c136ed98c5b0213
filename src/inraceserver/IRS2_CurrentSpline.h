// The route spline of the race being run, shared by everything that moves along it. One race
// server exists at a time; the race sets it at its construction (null for a simulated race).
#pragma once

class CSpline;

void IRS2_fn_vSetCurrentSpline(CSpline *_poSpline);
CSpline *IRS2_fn_poGetCurrentSpline();
// Changes whenever the current spline is set, so that values kept from it can be dropped.
unsigned IRS2_fn_uiGetCurrentSplineGeneration();
