// The viewer for 3D drawing: a camera man that derives world and view matrices from an eye,
// a target and an up vector, and a camera with a perspective projection and the small
// display list that sets projection and view before the scene hung into it.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"

class Draw3D_CCameraMan
{
public:
    Draw3D_CCameraMan();
    virtual ~Draw3D_CCameraMan() = default;
    virtual void m_fn_vCopy(const Draw3D_CCameraMan *_poCameraMan);
    virtual void m_fn_vUpdateSpeed(f32x _fTimeStep);

    void m_fn_vComputeLookAt();
    void m_fn_vUpdateFromMatrix();

    CMatrix m_oViewMatrix;
    CMatrix m_oWorldMatrix;
    CVector m_oEye;
    CVector m_oPreviousEye;
    CVector m_oSpeed;
    f32x m_fDefaultCotangent;
    f32x m_fFactor;
    i32x m_iWord;
    CVector m_oTarget;
    CVector m_oGlobalLookUpVector;
};

class Draw3D_CCamera
{
public:
    Draw3D_CCamera();
    Draw3D_CCamera(const Draw3D_CCamera &) = delete;
    Draw3D_CCamera &operator=(const Draw3D_CCamera &) = delete;

    void m_fn_vInitProjection(f32x _fFOVh, f32x _fAspect, f32x _fNear, f32x _fFar);
    void m_fn_vComputeProjection();
    void m_fn_vCopyFromCameraMan(const Draw3D_CCameraMan *_poCameraMan);
    // The third record's data: the scene's list run after projection and view.
    void m_fn_vSetSceneList(DLC_SDisplayCommand *_poList) { m_a3_oList[2].m_p_vData = _poList; }
    DLC_SDisplayCommand *m_fn_poGetList() { return m_a3_oList; }

    f32x m_fCotangent;
    f32x m_fAspect;
    f32x m_fNear;
    f32x m_fFar;
    f32x m_a4_fFrustum[4];
    CMatrix m_oViewMatrix;
    CMatrix m_oWorldMatrix;
    CMatrix m_oProjectionMatrix;
    CMatrix m_oScaleMatrix;
    DLC_SDisplayCommand m_a3_oList[3];
};

// Small vector helpers of the drawing layer.
f32x Draw3D_fn_fNorm(const CVector &_roV);
CVector Draw3D_fn_oNormalise(const CVector &_roV);
CVector Draw3D_fn_oCross(const CVector &_roA, const CVector &_roB);
f32x Draw3D_fn_fDot(const CVector &_roA, const CVector &_roB);
