// The race camera's follow and look-at updates and its mouse orbit.
#include "inraceclient/IRC2_Camera.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_World.h"
#include <algorithm>
#include <cmath>

namespace
{
constexpr f32x C_fPi = 3.14159265f;
constexpr i32x C_iKeyLeftButton = 1;
constexpr i32x C_iKeyAlt = 18;
} // namespace

IRC2_CCamera::IRC2_CCamera() = default;

// Disconnecting here, even if nothing was ever connected, keeps the signals from calling slots
// that die with the camera.
IRC2_CCamera::~IRC2_CCamera()
{
    m_fn_vDisconnect();
}

// Each slot is bound to its handler before it is connected, so a signal never fires an unbound
// slot.
void IRC2_CCamera::m_fn_vConnect()
{
    m_oSlotRelMouseMove.Bind2(this, &IRC2_CCamera::m_fn_iOnRelMouseMove, "RelMouseMove");
    RegSignal_RelMouseMove()->Connect(&m_oSlotRelMouseMove, true);
    m_oSlotMouseRoll.Bind1(this, &IRC2_CCamera::m_fn_iOnMouseRoll, "MouseRoll");
    RegSignal_MouseRoll()->Connect(&m_oSlotMouseRoll, true);
}

void IRC2_CCamera::m_fn_vDisconnect()
{
    m_oSlotMouseRoll.DisconnectAll();
    m_oSlotRelMouseMove.DisconnectAll();
}

void IRC2_CCamera::s_fn_vLookAt(NiCamera *_poCamera, const NiPoint3 &_roEye, const NiPoint3 &_roPoint, f32x _fTime)
{
    if (!_poCamera)
        return;
    _poCamera->SetTranslate(_roEye);
    _poCamera->Update(_fTime);
    NiPoint3 oDirection = _roPoint - _roEye;
    const f32x fLength = std::sqrt(oDirection.SqrLength());
    // With the eye on the point there is no direction to divide by, so the camera moves but keeps
    // its old rotation.
    if (!(fLength > 0.0f))
        return;
    oDirection = oDirection * (1.0f / fLength);
    NiPoint3 oRight = oDirection.Cross(NiPoint3(0.0f, 0.0f, 1.0f));
    f32x fRight = std::sqrt(oRight.SqrLength());
    // Looking straight up or down: any horizontal right will do.
    if (!(fRight > 1e-6f))
        oRight = NiPoint3(0.0f, -1.0f, 0.0f), fRight = 1.0f;
    oRight = oRight * (1.0f / fRight);
    // Right and direction are unit length and perpendicular, so the up needs no normalising.
    // Looking straight down with the fallback right gives up = (1, 0, 0).
    const NiPoint3 oUp = oRight.Cross(oDirection);
    _poCamera->SetRotate(NiMatrix3(oDirection, oUp, oRight));
    _poCamera->Update(_fTime);
}

void IRC2_CCamera::m_fn_vUpdate(f32x _fDt)
{
    if (m_bLookAt)
        m_fn_vLookAtUpdate(_fDt);
    else
        m_fn_vFollowUpdate();
}

// Without a target the camera stays where it was. Positions below 1 are sampled at 1.
void IRC2_CCamera::m_fn_vFollowUpdate()
{
    if (!m_poTarget)
        return;
    const f32x fPosition = std::max(m_poTarget->m_fPosition, 1.0f);
    NiPoint3 oPoint;
    NiMatrix3 oRotation;
    IRC2_CWorld::s_fn_vGetSplineTransform(1.0f, oPoint, oRotation, fPosition, m_poTarget->m_fLine, 0.0f, 0.0f);
    // The distance is horizontal and the pitch only adds height: the default 10 at pitch 0.942
    // gives a height of 8.09, so the eye is about 12.9 from the target.
    const NiPoint3 oOrbit(m_fDistance * std::cos(m_fHeading), m_fDistance * std::sin(m_fHeading), m_fDistance * std::sin(m_fPitch));
    m_oTarget = oPoint + NiPoint3(0.0f, 0.0f, 1.0f);
    // The road's rotation turns the orbit, so the heading is relative to the road and the view
    // swings with its bends.
    m_oEye = m_oTarget + oRotation * oOrbit;
    m_iMode = 0;
    s_fn_vLookAt(m_poCamera, m_oEye, m_oTarget, 0.0f);
}

void IRC2_CCamera::m_fn_vLookAtUpdate(f32x _fDt)
{
    m_oEye = m_oTarget + NiPoint3(m_fDistance * std::cos(m_fHeading), m_fDistance * std::sin(m_fHeading), m_fDistance * std::sin(m_fPitch));
    m_iMode = 1;
    s_fn_vLookAt(m_poCamera, m_oEye, m_oTarget, _fDt);
}

// Inverts the offset of the look-at update, which rebuilds the eye from distance, heading and
// pitch. An eye 10 away and 5 up gives asin(0.5), and 10 * 0.5 restores the 5.
void IRC2_CCamera::m_fn_vSetLookAt(const NiPoint3 &_roTarget, const NiPoint3 &_roEye)
{
    m_oTarget = _roTarget;
    const f32x fDx = _roEye.x - _roTarget.x, fDy = _roEye.y - _roTarget.y, fDz = _roEye.z - _roTarget.z;
    const f32x fH = std::sqrt(fDx * fDx + fDy * fDy);
    m_fDistance = fH;
    if (fH > 0.0001f)
    {
        m_fHeading = std::atan2(fDy, fDx);
        const f32x fRatio = fDz / fH;
        // asin is defined only up to 1, so an eye higher than its horizontal distance is held at
        // 45 degrees above the target.
        m_fPitch = fRatio <= -1.0f ? -C_fPi / 2.0f : fRatio >= 1.0f ? C_fPi / 2.0f : std::asin(fRatio);
    }
    else
        m_fHeading = m_fPitch = 0.0f;
    m_bLookAt = 1;
}

i32x IRC2_CCamera::m_fn_iOnRelMouseMove(f32x _fDx, f32x _fDy)
{
    if (!RegFire1(KeyState, C_iKeyAlt) || !RegFire1(KeyState, C_iKeyLeftButton))
        return 0;
    m_fHeading -= 0.01f * _fDx;
    // The lower bound keeps a dragged eye from sinking below the target's height.
    m_fPitch = std::clamp(m_fPitch + 0.01f * _fDy, 0.0f, C_fPi / 2.0f);
    return 0;
}

i32x IRC2_CCamera::m_fn_iOnMouseRoll(f32x _fWheel)
{
    if (!RegFire1(KeyState, C_iKeyAlt))
        return 0;
    m_fDistance -= _fWheel * 0.004166667f;
    // The limits hold only while following; a look-at may start from much farther than 25 and must
    // not jump in on the first roll.
    if (!m_bLookAt)
        m_fDistance = std::clamp(m_fDistance, 2.0f, 25.0f);
    return 0;
}
