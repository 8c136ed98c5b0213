// The camera step.
#include "gameframework/GFCamera.h"
#include "basic/Assert.h"
#include "engine/main/NiRenderer.h"

GFGetActiveCameraSignal *GFSignal_GetActiveCamera()
{
    static GFGetActiveCameraSignal s_oSignal;
    return &s_oSignal;
}

GFCamera::GFCamera() : m_oCameraSignal(0)
{
}

GFCamera::~GFCamera()
{
    m_oSlotEndRender.DisconnectAll();
    m_oSlotGetActiveCamera.DisconnectAll();
    m_oSlot2.DisconnectAll();
}

void GFCamera::Attach()
{
    m_oSlotEndRender.Bind0(this, &GFCamera::EndRender, "EndRender");
    RegSignal_EndRender()->Connect(&m_oSlotEndRender, true);
    m_oSlotGetActiveCamera.Bind0(this, &GFCamera::GetActiveCamera, "GetActiveCamera");
    GFSignal_GetActiveCamera()->Connect(&m_oSlotGetActiveCamera, true);
}

void GFCamera::Detach()
{
    RegSignal_EndRender()->Disconnect(&m_oSlotEndRender);
    GFSignal_GetActiveCamera()->Disconnect(&m_oSlotGetActiveCamera);
}

void GFCamera::SetCamera(NiCamera *_pkCamera)
{
    if (m_spCamera != _pkCamera)
    {
        m_spObject1 = nullptr;
        m_spObject2 = nullptr;
    }
    m_spCamera = _pkCamera;
    if (m_spCamera)
        m_spCamera->Update(0.0f, true);
}

i32x GFCamera::Update(f32x _fTime)
{
    if (!m_spCamera)
    {
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 &&
            fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, "gameframework/GFCamera", "m_spCamera", "pas de camera"))
            fn_vAssertBreak();
        return 0;
    }
    m_spCamera->Update(_fTime, true);
    return m_oCameraSignal.Fire1(m_spCamera);
}

i32x GFCamera::EndRender()
{
    // A sorter still holding this camera has not drawn what it collected for it.
    NiRenderer *pkRenderer = m_spCamera ? m_spCamera->GetRenderer() : nullptr;
    NiAccumulator *pkSorter = pkRenderer ? pkRenderer->GetSorter() : nullptr;
    if (pkSorter && pkSorter->GetCamera() == m_spCamera)
        pkSorter->EndAccumulation();
    return 0;
}

NiCamera *GFCamera::GetActiveCamera()
{
    return m_spCamera;
}
