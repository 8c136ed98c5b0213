// The application base: the "Loop" slot that measures the frame time, runs the simulation in
// fixed steps and then draws one frame, each stage by firing one of the framework's tick signals.
#pragma once
#include "basic/RegSignal.h"

// Tick signals without a registry name.
using GFTickSignal = Signal<i32x, f32x>;
using GFFrameRateSignal = Signal<i32x>;
GFTickSignal *GFSignal_ThirdTick();
// Ring members: index 0..7 (0..31); the member at index 1 runs on the first step.
GFTickSignal *GFSignal_Ring8(i32x _iIndex);
GFTickSignal *GFSignal_Ring32(i32x _iIndex);
GFFrameRateSignal *GFSignal_FrameRate();

class GFApplication
{
public:
    GFApplication();
    ~GFApplication();

    // One frame; returns the quit flag.
    i32x Loop();

    // Framework-wide: the fixed step (set once by the application before the first frame),
    // the render switch, and the positions in the two rings.
    static f32x s_fFixedStep;
    static i32x s_iRenderEnabled;
    static i32x s_iRing8Index;
    static i32x s_iRing32Index;

    i32x m_fn_iGetQuit() const { return m_iQuit; }
    f32x m_fn_fGetAccumulator() const { return m_fAccumulator; }
    f32x m_fn_fGetFrameDelta() const { return m_fFrameDelta; }
    f32x m_fn_fGetSmoothedDelta() const { return m_fSmoothedDelta; }

private:
    i32x m_fn_iKeyUp(i32x _iKey);
    i32x m_fn_iAltTab(i32x _iEnable);
    i32x m_fn_iEndGame();
    i32x m_fn_iResetTick();

    RegSlot(Loop) m_oSlotLoop;
    RegSlot(KeyUp) m_oSlotKeyUp;
    RegSlot(AltTab) m_oSlotAltTab;
    RegSlot(EndGame) m_oSlotEndGame;
    RegSlot(ResetTick) m_oSlotResetTick;
    i32x m_iQuit;
    f32x m_fAccumulator;
    f32x m_fFrameDelta;
    f32x m_fLastTime;
    f32x m_fSmoothedDelta;
    f32x m_fSmoothing;
    f32x m_fTimeScale;
    i32x m_iFrameRatePeriod;
    i32x m_iStepCounter;
};
