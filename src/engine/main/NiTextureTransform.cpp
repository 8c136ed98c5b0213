// The two composition rules of a texture transform.
#include "engine/main/NiTextureTransform.h"
#include "engine/main/NiStream.h"
#include <cmath>

// Turns translation, rotation, scale and centre into a row-major 3x3 matrix by one of two
// composition orders. The constructor starts from the identity and builds the matrix at once;
// later changes and LoadBinary only set the dirty mark, and GetMatrix rebuilds on demand.
NiTextureTransform::NiTextureTransform(const NiPoint2 &_kTranslate, f32x _fRotate, const NiPoint2 &_kScale,
                                       const NiPoint2 &_kCenter, TransformMethod _eMethod)
    : m_kTranslate(_kTranslate), m_fRotate(_fRotate), m_kScale(_kScale), m_kCenter(_kCenter), m_bMatrixDirty(1),
      m_afMatrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, m_eMethod(_eMethod)
{
    UpdateMatrix();
}

void NiTextureTransform::UpdateMatrix()
{
    // Cleared before the method is examined, so an unknown method also counts as handled and
    // GetMatrix doesn't retry on every call.
    m_bMatrixDirty = 0;
    f32x c = std::cos(m_fRotate);
    f32x s = std::sin(m_fRotate);
    f32x tu = m_kTranslate.x, tv = m_kTranslate.y;
    f32x su = m_kScale.x, sv = m_kScale.y;
    f32x cu = m_kCenter.x, cv = m_kCenter.y;
    f32x *m = m_afMatrix;
    // Scales, translates, then rotates about the centre: u' = cu + c*(su*u + tu - cu) - s*(sv*v +
    // tv - cv). With defaults and a quarter turn, m[2] is 1 and m[5] is 0, so (0, 0) maps to (1,
    // 0).
    if (m_eMethod == METHOD_ROTATE_ABOUT_CENTRE)
    {
        m[0] = c * su;
        m[1] = -s * sv;
        m[2] = cu + c * (tu - cu) - s * (tv - cv);
        m[3] = s * su;
        m[4] = c * sv;
        m[5] = cv + s * (tu - cu) + c * (tv - cv);
    }
    else if (m_eMethod == METHOD_SCALE_ABOUT_CENTRE)
    {
        // Here translation comes first, subtracted in u but added in v, then a rotation of
        // opposite sense, and scaling about the centre last. Scale 2 alone gives m[2] = 0.5 + 2 *
        // -0.5 = -0.5, which keeps u = 0.5 in place.
        f32x h = -tu - cu;
        f32x b = tv - cv;
        m[0] = c * su;
        m[1] = s * su;
        m[2] = cu + su * (c * h + s * b);
        m[3] = -s * sv;
        m[4] = c * sv;
        m[5] = cv + sv * (c * b - s * h);
    }
    else
    {
        return;
    }
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 1.0f;
}

const f32x *NiTextureTransform::GetMatrix()
{
    if (m_bMatrixDirty)
        UpdateMatrix();
    return m_afMatrix;
}

bool NiTextureTransform::operator!=(const NiTextureTransform &_rkOther) const
{
    // Exact float comparison: rotations a full turn apart count as different.
    return m_fRotate != _rkOther.m_fRotate || m_kTranslate != _rkOther.m_kTranslate ||
           m_kScale != _rkOther.m_kScale || m_eMethod != _rkOther.m_eMethod || m_kCenter != _rkOther.m_kCenter;
}

void NiTextureTransform::LoadBinary(NiStream &_rkStream)
{
    _rkStream.ReadFloat(m_kTranslate.x);
    _rkStream.ReadFloat(m_kTranslate.y);
    _rkStream.ReadFloat(m_kScale.x);
    _rkStream.ReadFloat(m_kScale.y);
    _rkStream.ReadFloat(m_fRotate);
    i32x iMethod = m_eMethod;
    _rkStream.ReadInt32(iMethod);
    m_eMethod = TransformMethod(iMethod);
    _rkStream.ReadFloat(m_kCenter.x);
    _rkStream.ReadFloat(m_kCenter.y);
    // The parts were written directly, bypassing the setters, so the mark has to be set here.
    m_bMatrixDirty = 1;
}

void NiTextureTransform::SaveBinary(NiStream &_rkStream) const
{
    // The order must match LoadBinary field for field; the matrix is left out because loading
    // recomputes it.
    _rkStream.WriteFloat(m_kTranslate.x);
    _rkStream.WriteFloat(m_kTranslate.y);
    _rkStream.WriteFloat(m_kScale.x);
    _rkStream.WriteFloat(m_kScale.y);
    _rkStream.WriteFloat(m_fRotate);
    _rkStream.WriteInt32(m_eMethod);
    _rkStream.WriteFloat(m_kCenter.x);
    _rkStream.WriteFloat(m_kCenter.y);
}
