// The rain of the race view: a time controller whose target is the shape "Rain FX". It keeps a
// ring of random points in front of the camera it follows (drawn again only when the camera's
// frustum changes) and every update turns them into thin slanted quads around the camera.
#pragma once
#include "basic/Random.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiTimeController.h"

class RainController : public NiTimeController
{
    NiDeclareRTTI;

public:
    static constexpr i32x NUM_TILTS = 11;
    static constexpr i32x NUM_POSITIONS = 3000;
    static constexpr i32x MAX_DROPS = 400;
    static constexpr i32x MAX_TRIES = 60000;

    RainController();
    ~RainController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void Update(f32x _fTime) override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;

    // Follows the camera: copies its frustum and placement, draws the positions and builds the
    // shape (which the world then attaches to its root).
    void m_fn_vSetCamera(NiCamera *_poCamera);
    void m_fn_vSetParameters(f32x _fWidth, f32x _fSpeed, f32x _fDensity);
    // The shape holds its controllers and the controller its shape: releasing the rain breaks
    // that cycle (the world does it when it is released).
    void m_fn_vRelease();

    NiTriShape *m_fn_poGetShape() const { return m_spShape; }
    NiCamera *m_fn_poGetCamera() const { return m_spCamera; }
    i32x m_fn_iGetNumDrops() const { return m_iNumDrops; }
    // How many times the positions were drawn, and the depth range of the last drawing.
    i32x m_fn_iGetNumDraws() const { return m_iNumDraws; }
    f32x m_fn_fGetNearDepth() const { return m_fDrawNear; }
    f32x m_fn_fGetFarDepth() const { return m_fDrawFar; }
    const NiPoint3 &m_fn_roGetPosition(i32x _iIndex) const { return m_a3000_oPositions[_iIndex % NUM_POSITIONS]; }
    CRandom &m_fn_roGetRandom() { return m_oRandom; }

private:
    void m_fn_vDrawPositions();
    void m_fn_vBuildQuads();
    void m_fn_vBuildGeometry();
    void m_fn_vCopyCamera();

    NiMatrix3 m_a11_oTilts[NUM_TILTS];
    i32x m_iLastTilt = 0;
    NiPoint3 m_a3000_oPositions[NUM_POSITIONS];
    i32x m_iLastPosition = 0;
    NiPointer<NiTriShape> m_spShape;
    f32x m_fWidth = 0.02f;
    f32x m_fSpeed = 5.0f;
    f32x m_fDensity = 1.0f;
    f32x m_fHalfWidth = 0.01f;
    f32x m_fHalfHeight = 0.25f;
    NiFrustum m_oFrustum;
    NiPointer<NiCamera> m_spCamera;
    i32x m_iMaxDrops = MAX_DROPS;
    i32x m_iNumDrops = MAX_DROPS;
    NiTransform m_oCameraWorld;
    CRandomUnique m_oRandom;
    i32x m_iNumDraws = 0;
    f32x m_fDrawNear = 0.0f;
    f32x m_fDrawFar = 0.0f;
};

typedef NiPointer<RainController> RainControllerPtr;
