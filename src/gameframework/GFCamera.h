// GFCamera: the scene step that holds the engine camera a scene is drawn through, updates it on
// its tick, announces it through its camera signal and answers "GetActiveCamera" while attached.
#pragma once
#include "basic/RegSignal.h"
#include "engine/main/NiCamera.h"
#include "gameframework/GFScene.h"

// Framework signals without a registry entry, named by the slot connected to them.
typedef Signal<NiCamera *> GFGetActiveCameraSignal;
GFGetActiveCameraSignal *GFSignal_GetActiveCamera();

typedef Signal<i32x, NiCamera *> GFCameraSignal;
typedef Slot<i32x, NiCamera *> GFCameraSlot;

class GFCamera : public GFScene
{
public:
    GFCamera();
    ~GFCamera() override;

    // Slots "EndRender" and "GetActiveCamera" bound and connected.
    void Attach() override;
    // The camera at the time with its controllers, then the camera signal's answer; without a
    // camera the assertion "pas de camera" and 0.
    i32x Update(f32x _fTime) override;
    void Detach() override;

    // The old camera released; the new one updated once at time 0.
    void SetCamera(NiCamera *_pkCamera);
    NiCamera *GetCamera() const { return m_spCamera; }
    GFCameraSignal &GetCameraSignal() { return m_oCameraSignal; }

protected:
    i32x EndRender();
    NiCamera *GetActiveCamera();

    GFSceneSlot m_oSlot2;
    GFCameraSignal m_oCameraSignal;
    RegSlot(EndRender) m_oSlotEndRender;
    Slot<NiCamera *> m_oSlotGetActiveCamera;
    NiCameraPtr m_spCamera;
    NiObjectPtr m_spObject1;
    NiObjectPtr m_spObject2;
};
