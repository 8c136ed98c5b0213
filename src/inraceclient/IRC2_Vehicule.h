// A vehicle of the race view (police motorbike, director's or support car): the server moves it
// along the route like a rider; the client smooths that motion, places the model on the road
// and turns its wheels.
#pragma once
#include "engine/main/NiNode.h"
#include "inraceclient/IRC2_SplineActor.h"

class IRC2_CWorld;

class IRC2_CVehicule : public CCameraInterface, public IRC2_CSplineActor
{
public:
    explicit IRC2_CVehicule(IRC2_CWorld *_poWorld);
    ~IRC2_CVehicule() override;
    IRC2_CVehicule(const IRC2_CVehicule &) = delete;
    IRC2_CVehicule &operator=(const IRC2_CVehicule &) = delete;

    // CCameraInterface: the two values of the camera-infos packet (data types 0 and 1).
    i32x m_fn_iGetFollowedCyclist() override { return m_a2_iCameraValue[0]; }
    i32x m_fn_iGetCameraState() override { return m_a2_iCameraValue[1]; }
    void m_fn_vSetFollowedCyclist(i32x _iValue) override { m_a2_iCameraValue[0] = _iValue; }
    void m_fn_vSetCameraState(i32x _iValue) override { m_a2_iCameraValue[1] = _iValue; }

    // The model of a kind (country and weather choose the police motorbike).
    static const char *s_fn_szGetModelFile(i32x _iKind, i32x _iCountry, i32x _iWeather);

    void m_fn_vInit(i32x _iKind, i32x _iCountry, i32x _iWeather);
    void m_fn_vUpdate(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend);

    NiAVObject *m_fn_poGetModel() const { return m_spModel; }
    NiAVObject *m_fn_poGetWheel(i32x _iIndex) const { return _iIndex >= 0 && _iIndex < 4 ? m_a4_poWheels[_iIndex] : nullptr; }
    i32x m_fn_iGetKind() const { return m_iKind; }

    i32x m_a2_iCameraValue[2] = {};
    i32x m_iKind = 0;
    IRC2_CWorld *m_poWorld;
    NiAVObjectPtr m_spModel;
    NiMatrix3 m_oInitialRotation;
    NiPoint3 m_oInitialTranslation;
    NiAVObject *m_a4_poWheels[4] = {};
    NiMatrix3 m_a4_oWheelRotation[4];
    NiPoint3 m_a4_oWheelTranslation[4];
    // Kept as the server's vehicles have them; the client never changes them.
    i32x m_a2_iBookkeeping[2] = {-1, -1};
    // The engine sound (the race sound object's): its channel or -1, the smoothed acceleration,
    // the previous speed, the engine-sound speed and the pitch, which starts neutral.
    i32x m_iSoundChannel = -1;
    f32x m_fSoundAcceleration = 0.0f;
    f32x m_fSoundPreviousSpeed = 0.0f;
    f32x m_fSoundSpeed = 0.0f;
    f32x m_fSoundPitch = 1.0f;
    f32x m_a2_fBookkeeping[2] = {1.0f, 1.0f};
};
