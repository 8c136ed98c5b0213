// The particle system's time controllers: the update controller, which advances its system
// last of all its controllers, and the loop-reset controller, which restarts the particles
// when its looping time wraps.
#pragma once
#include "engine/main/NiTimeController.h"

class NiPSysUpdateCtlr : public NiTimeController
{
    NiDeclareRTTI;

public:
    // Key times 0, not the time controller's defaults.
    NiPSysUpdateCtlr();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    // Moves itself to the end of the target's list, so the system runs after its parameters.
    void SetTarget(NiObjectNET *_pkTarget) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;
    static NiObject *CreateObject() { return new NiPSysUpdateCtlr; }
};

class NiPSysResetOnLoopCtlr : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiPSysResetOnLoopCtlr();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;
    static NiObject *CreateObject() { return new NiPSysResetOnLoopCtlr; }

protected:
    // Neither streamed nor cloned.
    f32x m_fLastScaledTime;
};
