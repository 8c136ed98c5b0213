// The race camera: follows the active rider from an orbit in the road's frame, or looks at a
// fixed point once a look-at was given; Alt with the mouse orbits and zooms it.
#pragma once
#include "basic/RegSignal.h"
#include "engine/main/NiCamera.h"

class IRC2_CCyclist;

class IRC2_CCamera
{
public:
    IRC2_CCamera();
    ~IRC2_CCamera();
    IRC2_CCamera(const IRC2_CCamera &) = delete;
    IRC2_CCamera &operator=(const IRC2_CCamera &) = delete;

    // Binds and connects the two mouse slots.
    void m_fn_vConnect();
    void m_fn_vDisconnect();

    void m_fn_vUpdate(f32x _fDt);
    void m_fn_vSetLookAt(const NiPoint3 &_roTarget, const NiPoint3 &_roEye);
    i32x m_fn_iOnRelMouseMove(f32x _fDx, f32x _fDy);
    i32x m_fn_iOnMouseRoll(f32x _fWheel);

    // Places the camera at the eye, turned to the point with the world up (0, 0, 1): the view
    // along the first column of its rotation, the up along the second.
    static void s_fn_vLookAt(NiCamera *_poCamera, const NiPoint3 &_roEye, const NiPoint3 &_roPoint, f32x _fTime);

    NiCamera *m_poCamera = nullptr;
    IRC2_CCyclist *m_poTarget = nullptr;
    i32x m_iMode = 1;
    NiPoint3 m_oTarget{0.0f, 0.0f, 0.0f};
    NiPoint3 m_oEye{0.0f, 0.0f, 0.0f};
    i32x m_bLookAt = 0;
    f32x m_fDistance = 10.0f;
    f32x m_fPitch = 0.9424778f;
    f32x m_fHeading = 1.5707964f;

private:
    void m_fn_vFollowUpdate();
    void m_fn_vLookAtUpdate(f32x _fDt);

    RegSlot(RelMouseMove) m_oSlotRelMouseMove;
    RegSlot(MouseRoll) m_oSlotMouseRoll;
};
