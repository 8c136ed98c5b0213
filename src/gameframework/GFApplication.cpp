// The frame loop: fixed simulation steps, then one drawn frame with the smoothed frame time.
#include "gameframework/GFApplication.h"
#include "basic/Log.h"
#include "engine/system/NiSystem.h"

f32x GFApplication::s_fFixedStep = 0.02f;
i32x GFApplication::s_iRenderEnabled = 1;
i32x GFApplication::s_iRing8Index = 0;
i32x GFApplication::s_iRing32Index = 0;

GFTickSignal *GFSignal_ThirdTick()
{
    static GFTickSignal s_oSignal;
    return &s_oSignal;
}

GFTickSignal *GFSignal_Ring8(i32x _iIndex)
{
    static GFTickSignal s_a_oRing[8];
    return _iIndex >= 0 && _iIndex < 8 ? &s_a_oRing[_iIndex] : nullptr;
}

GFTickSignal *GFSignal_Ring32(i32x _iIndex)
{
    static GFTickSignal s_a_oRing[32];
    return _iIndex >= 0 && _iIndex < 32 ? &s_a_oRing[_iIndex] : nullptr;
}

GFFrameRateSignal *GFSignal_FrameRate()
{
    static GFFrameRateSignal s_oSignal;
    return &s_oSignal;
}

GFApplication::GFApplication()
    : m_iQuit(0), m_fAccumulator(0.0f), m_fFrameDelta(0.0f), m_fLastTime(0.0f), m_fSmoothedDelta(0.0f), m_fSmoothing(0.0625f),
      m_fTimeScale(1.0f), m_iFrameRatePeriod(10), m_iStepCounter(0)
{
    m_oSlotLoop.Bind0(this, &GFApplication::Loop, "Loop");
    RegSignal_Loop()->Connect(&m_oSlotLoop, true);
    m_oSlotKeyUp.Bind1(this, &GFApplication::m_fn_iKeyUp, "KeyUp");
    RegSignal_KeyUp()->Connect(&m_oSlotKeyUp, true);
    m_oSlotAltTab.Bind1(this, &GFApplication::m_fn_iAltTab, "AltTab");
    RegSignal_AltTab()->Connect(&m_oSlotAltTab, true);
    m_oSlotEndGame.Bind0(this, &GFApplication::m_fn_iEndGame, "EndGame");
    RegSignal_EndGame()->Connect(&m_oSlotEndGame, true);
    m_oSlotResetTick.Bind0(this, &GFApplication::m_fn_iResetTick, "ResetTick");
    RegSignal_ResetTick()->Connect(&m_oSlotResetTick, true);
}

GFApplication::~GFApplication()
{
    m_oSlotLoop.DisconnectAll();
    m_oSlotKeyUp.DisconnectAll();
    m_oSlotAltTab.DisconnectAll();
    m_oSlotEndGame.DisconnectAll();
    m_oSlotResetTick.DisconnectAll();
}

i32x GFApplication::Loop()
{
    f32x fNow = NiGetCurrentTimeInSec();
    f32x fFixedStep = s_fFixedStep;
    if (m_fLastTime == 0.0f)
        m_fFrameDelta = m_fSmoothedDelta = fFixedStep;
    else
    {
        m_fFrameDelta = (fNow - m_fLastTime) * m_fTimeScale;
        if (RegSignal_KeyState()->Fire1(0x20) != 0)
            m_fFrameDelta *= 0.5f;
        m_fSmoothedDelta = m_fSmoothedDelta + (m_fFrameDelta - m_fSmoothedDelta) * m_fSmoothing;
    }
    if (m_fFrameDelta > 2.0f)
        m_fFrameDelta = m_fSmoothedDelta = fFixedStep;
    f32x fToSimulate = m_fAccumulator + m_fFrameDelta;
    m_fLastTime = fNow;
    // A step that is not positive would never consume the time: no step runs then.
    while (fFixedStep > 0.0f && fToSimulate >= fFixedStep)
    {
        if (++m_iStepCounter >= m_iFrameRatePeriod)
        {
            GFSignal_FrameRate()->Fire0();
            RegSignal_DebugDisplay()->Fire2(1, fn_szFormat("FPS:%f", double(m_fTimeScale / m_fSmoothedDelta)));
            RegSignal_DebugDisplay()->Fire2(0, m_fTimeScale != 1.0f ? fn_szFormat("- T x %f:", double(m_fTimeScale)) : "");
            m_iStepCounter = 0;
        }
        RegSignal_PrePhysicTick()->Fire1(fFixedStep);
        RegSignal_PhysicTick()->Fire1(fFixedStep);
        GFSignal_ThirdTick()->Fire1(fFixedStep);
        s_iRing8Index = (s_iRing8Index + 1) % 8;
        GFSignal_Ring8(s_iRing8Index)->Fire1(8.0f * fFixedStep);
        s_iRing32Index = (s_iRing32Index + 1) % 32;
        GFSignal_Ring32(s_iRing32Index)->Fire1(32.0f * fFixedStep);
        fToSimulate = fToSimulate - fFixedStep;
    }
    m_fAccumulator = fToSimulate;
    RegSignal_PreRenderTick()->Fire1(m_fSmoothedDelta);
    if (s_iRenderEnabled)
        RegSignal_RenderTick()->Fire1(m_fSmoothedDelta);
    RegSignal_PostRenderTick()->Fire1(m_fSmoothedDelta);
    RegSignal_EndRender()->Fire0();
    return m_iQuit;
}

i32x GFApplication::m_fn_iKeyUp(i32x) { return 0; }

i32x GFApplication::m_fn_iAltTab(i32x _iEnable)
{
    s_iRenderEnabled = _iEnable;
    return 0;
}

i32x GFApplication::m_fn_iEndGame()
{
    m_iQuit = 1;
    return 0;
}

i32x GFApplication::m_fn_iResetTick()
{
    m_fLastTime = 0.0f;
    return 0;
}
