// Camera man and camera of the 3D drawing layer.
#include "Draw_3DGeom/3DCamera.h"
#include "basic/Assert.h"
#include <cmath>
#include <cstring>

// Turns an eye, a target and an up direction into world and view matrices, and a field of view
// into projection, scale and frustum values. The look-at step writes three axes and the eye as
// rows of the world matrix and inverts it into the view matrix; the update step goes the other way
// and reads eye, target and up from those rows. A camera copies both matrices from a camera man.
// Its display list points at its own matrices, so it must be linked by m_fn_vInitProjection before
// it is run.
f32x Draw3D_fn_fNorm(const CVector &_roV)
{
    return sqrtf(_roV.m_fX * _roV.m_fX + _roV.m_fY * _roV.m_fY + _roV.m_fZ * _roV.m_fZ);
}

CVector Draw3D_fn_oNormalise(const CVector &_roV)
{
    // A zero-length vector stays as it is.
    f32x f = Draw3D_fn_fNorm(_roV);
    if (f <= 0.0f)
        return _roV;
    return CVector{_roV.m_fX / f, _roV.m_fY / f, _roV.m_fZ / f};
}

// Argument order sets the sign: (0,1,0) crossed with (0,0,1) gives (1,0,0), the X axis the look-at
// expects from up and forward.
CVector Draw3D_fn_oCross(const CVector &a, const CVector &b)
{
    return CVector{a.m_fY * b.m_fZ - a.m_fZ * b.m_fY, a.m_fZ * b.m_fX - a.m_fX * b.m_fZ, a.m_fX * b.m_fY - a.m_fY * b.m_fX};
}

f32x Draw3D_fn_fDot(const CVector &a, const CVector &b)
{
    return a.m_fX * b.m_fX + a.m_fY * b.m_fY + a.m_fZ * b.m_fZ;
}

static void s_fn_vSetRow(CMatrix &_roM, i32x _iRow, const CVector &_roV, f32x _fW)
{
    _roM(_iRow, 0) = _roV.m_fX;
    _roM(_iRow, 1) = _roV.m_fY;
    _roM(_iRow, 2) = _roV.m_fZ;
    _roM(_iRow, 3) = _fW;
}

static CVector s_fn_oRow(const CMatrix &_roM, i32x _iRow)
{
    return CVector{_roM(_iRow, 0), _roM(_iRow, 1), _roM(_iRow, 2)};
}

// The eye one unit behind the target gives a look vector of (0,0,1), so the look-at can run on a
// fresh object.
Draw3D_CCameraMan::Draw3D_CCameraMan()
    : m_oEye{0.0f, 0.0f, -1.0f}, m_oPreviousEye{0, 0, 0}, m_oSpeed{0, 0, 0}, m_fDefaultCotangent(1.0f / tanf(0.4747296f)),
      m_fFactor(1.3f), m_iWord(0), m_oTarget{0, 0, 0}, m_oGlobalLookUpVector{0.0f, 1.0f, 0.0f}
{
    m_oWorldMatrix.m_fn_vSetIdentity();
    m_oViewMatrix.m_fn_vSetIdentity();
}

void Draw3D_CCameraMan::m_fn_vComputeLookAt()
{
    m_oWorldMatrix.m_fn_vSetIdentity();
    CVector LookAtVector{m_oTarget.m_fX - m_oEye.m_fX, m_oTarget.m_fY - m_oEye.m_fY, m_oTarget.m_fZ - m_oEye.m_fZ};
    ZV_ASSERT(fabs(Draw3D_fn_fNorm(LookAtVector)) > 0.001f, "Cannot look at with a null vector .");
    ZV_ASSERT(fabs(Draw3D_fn_fNorm(m_oGlobalLookUpVector)) > 0.001f, "Cannot look up with a null vector .");
    CVector VectZ = Draw3D_fn_oNormalise(LookAtVector);
    // The length of this product shrinks as up nears the line of sight, which is what the colinear
    // check measures before normalising.
    CVector VectX = Draw3D_fn_oCross(m_oGlobalLookUpVector, VectZ);
    ZV_ASSERT(fabs(Draw3D_fn_fNorm(VectX)) > 0.001f, "Look up and look at vector are colinear .");
    VectX = Draw3D_fn_oNormalise(VectX);
    // Z and X are already perpendicular unit vectors, so Y needs no normalising.
    CVector VectY = Draw3D_fn_oCross(VectZ, VectX);
    s_fn_vSetRow(m_oWorldMatrix, 0, VectX, 0.0f);
    s_fn_vSetRow(m_oWorldMatrix, 1, VectY, 0.0f);
    s_fn_vSetRow(m_oWorldMatrix, 2, VectZ, 0.0f);
    s_fn_vSetRow(m_oWorldMatrix, 3, m_oEye, 1.0f);
    CMatrix::Invert(m_oViewMatrix, m_oWorldMatrix);
}

// The target lands one Z row ahead of the eye, whatever its former distance. The view matrix is
// not touched.
void Draw3D_CCameraMan::m_fn_vUpdateFromMatrix()
{
    m_oEye = s_fn_oRow(m_oWorldMatrix, 3);
    CVector oZ = s_fn_oRow(m_oWorldMatrix, 2);
    m_oTarget = CVector{m_oEye.m_fX + oZ.m_fX, m_oEye.m_fY + oZ.m_fY, m_oEye.m_fZ + oZ.m_fZ};
    m_oGlobalLookUpVector = s_fn_oRow(m_oWorldMatrix, 1);
}

void Draw3D_CCameraMan::m_fn_vCopy(const Draw3D_CCameraMan *_poCameraMan)
{
    ZV_ASSERT(_poCameraMan != NULL, "Invalid parameter");
    ZV_ASSERT(this != _poCameraMan, "Invalid parameter");
    if (!_poCameraMan || _poCameraMan == this)
        return;
    m_oWorldMatrix = _poCameraMan->m_oWorldMatrix;
    m_fn_vUpdateFromMatrix();
}

// Moving from x 0 to x 2 in a step of 0.5 gives a speed of 4. Steps of 0.001 or less give zero
// instead of a huge quotient.
void Draw3D_CCameraMan::m_fn_vUpdateSpeed(f32x _fTimeStep)
{
    if (_fTimeStep > 0.001f)
        m_oSpeed = CVector{(m_oEye.m_fX - m_oPreviousEye.m_fX) / _fTimeStep, (m_oEye.m_fY - m_oPreviousEye.m_fY) / _fTimeStep,
                           (m_oEye.m_fZ - m_oPreviousEye.m_fZ) / _fTimeStep};
    else
        m_oSpeed = CVector{0, 0, 0};
    m_oPreviousEye = m_oEye;
}

Draw3D_CCamera::Draw3D_CCamera()
    : m_fCotangent(1.0f), m_fAspect(1.0f), m_fNear(1.0f), m_fFar(2.0f), m_a4_fFrustum{}, m_oViewMatrix{}, m_oWorldMatrix{},
      m_oProjectionMatrix{}, m_oScaleMatrix{}, m_a3_oList{}
{
    m_oViewMatrix.m_fn_vSetIdentity();
    m_oWorldMatrix.m_fn_vSetIdentity();
}

void Draw3D_CCamera::m_fn_vInitProjection(f32x _fFOVh, f32x _fAspect, f32x _fNear, f32x _fFar)
{
    m_a3_oList[0] = DLC_SDisplayCommand{DLC_Cmd_SetProjectionMatrix, &m_oProjectionMatrix, &m_a3_oList[1], 0};
    m_a3_oList[1] = DLC_SDisplayCommand{DLC_Cmd_SetViewMatrix, &m_oViewMatrix, &m_a3_oList[2], 0};
    // The scene record starts empty, so m_fn_vSetSceneList has to be called after this, and again
    // after each new initialisation.
    m_a3_oList[2] = DLC_SDisplayCommand{DLC_Cmd_CallList, nullptr, nullptr, 0};
    ZV_ASSERT(fabs(_fFOVh) > 0.01f, "Camera field of view is too small.");
    // The angle is the full field in degrees; dividing by 360 halves it, so 90 becomes 45 degrees
    // and a cotangent of 1.
    m_fCotangent = 1.0f / tanf(_fFOVh * 3.14159265358979f / 360.0f);
    m_fAspect = _fAspect;
    m_fNear = _fNear;
    m_fFar = _fFar;
    m_oWorldMatrix.m_fn_vSetIdentity();
    m_fn_vComputeProjection();
}

void Draw3D_CCamera::m_fn_vComputeProjection()
{
    // Maps near to depth 0 and far to 1: with near 1 and far 2, q is 2, and z 2 gives (4 - 2) / 2
    // = 1. Near and far must differ.
    f32x q = m_fFar / (m_fFar - m_fNear);
    memset(&m_oProjectionMatrix, 0, sizeof(m_oProjectionMatrix));
    m_oProjectionMatrix(0, 0) = m_fCotangent;
    m_oProjectionMatrix(1, 1) = m_fCotangent * m_fAspect;
    m_oProjectionMatrix(2, 2) = q;
    m_oProjectionMatrix(2, 3) = 1.0f;
    m_oProjectionMatrix(3, 2) = -q * m_fNear;
    memset(&m_oScaleMatrix, 0, sizeof(m_oScaleMatrix));
    m_oScaleMatrix(0, 0) = m_fCotangent;
    m_oScaleMatrix(1, 1) = m_fCotangent * m_fAspect;
    m_oScaleMatrix(2, 2) = 1.0f;
    m_oScaleMatrix(3, 3) = 1.0f;
    // Frustum pairs are unit side-plane normals; a cotangent of 1 gives 0.7071 twice.
    f32x s = 1.0f / sqrtf(m_fCotangent * m_fCotangent + 1.0f);
    m_a4_fFrustum[0] = m_fCotangent * s;
    m_a4_fFrustum[1] = s;
    f32x t = 1.0f / sqrtf(m_fCotangent * m_fCotangent + 1.0f / (m_fAspect * m_fAspect));
    m_a4_fFrustum[2] = -m_fCotangent * t;
    m_a4_fFrustum[3] = t / m_fAspect;
}

void Draw3D_CCamera::m_fn_vCopyFromCameraMan(const Draw3D_CCameraMan *_poCameraMan)
{
    ZV_ASSERT(_poCameraMan != NULL, "Invalid parameter.");
    if (!_poCameraMan)
        return;
    m_oViewMatrix = _poCameraMan->m_oViewMatrix;
    m_oWorldMatrix = _poCameraMan->m_oWorldMatrix;
}
