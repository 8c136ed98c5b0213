// Transform composition and inversion, and the replaceable point-array routines.
#include "engine/main/NiTransform.h"
#include <atomic>

// Composes and inverts transforms, and sends point arrays through two replaceable process-wide
// routines. TransformPoints reaches the installed routine through TransformPointArray. The
// pointers are atomic and never null, so they can be swapped while other threads transform points.
NiTransform NiTransform::operator*(const NiTransform &_rkT) const
{
    NiTransform kResult;
    kResult.m_Rotate = m_Rotate * _rkT.m_Rotate;
    // The other translation passes through this rotation and scale: with no rotation, scale 2 and
    // translations 1 and 3 on one axis, the result is 1 + 3 * 2 = 7.
    kResult.m_Translate = m_Translate + (m_Rotate * _rkT.m_Translate) * m_fScale;
    kResult.m_fScale = m_fScale * _rkT.m_fScale;
    return kResult;
}

// Needs a pure rotation, whose transpose is its inverse, and a nonzero scale.
void NiTransform::Invert(NiTransform &_rkInverse) const
{
    _rkInverse.m_Rotate = m_Rotate.Transpose();
    _rkInverse.m_fScale = 1.0f / m_fScale;
    // Uses the inverse rotation and scale just stored, so it comes last. Unrotated, scale 2 and
    // translation 4 give -2.
    _rkInverse.m_Translate = (_rkInverse.m_Rotate * m_Translate) * -_rkInverse.m_fScale;
}

void NiTransform::TransformPoints(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut) const
{
    TransformPointArray(_usCount, _pkIn, _pkOut, *this);
}

void NiTransformPointArrayPlain(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform)
{
    for (ui32x ui = 0; ui < _usCount; ui++)
        _pkOut[ui] = (_rkTransform.m_Rotate * _pkIn[ui]) * _rkTransform.m_fScale + _rkTransform.m_Translate;
}

void NiTransformPointArrayHoisted(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform)
{
    // Scaling the matrix once saves a vector scaling per point.
    NiMatrix3 kScaled = _rkTransform.m_Rotate * _rkTransform.m_fScale;
    const NiPoint3 &rkT = _rkTransform.m_Translate;
    for (ui32x ui = 0; ui < _usCount; ui++)
        _pkOut[ui] = kScaled * _pkIn[ui] + rkT;
}

void NiRotatePointArrayPlain(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiMatrix3 &_rkMatrix)
{
    for (ui32x ui = 0; ui < _usCount; ui++)
        _pkOut[ui] = _rkMatrix * _pkIn[ui];
}

namespace
{
// Constant-initialised to the plain routines, so calls made before the start-up work.
std::atomic<NiTransformPointArrayFunction> s_pfnTransformPointArray{&NiTransformPointArrayPlain};
std::atomic<NiRotatePointArrayFunction> s_pfnRotatePointArray{&NiRotatePointArrayPlain};
} // namespace

void TransformPointArray(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform)
{
    // Relaxed order is enough, as the pointer publishes no other data.
    s_pfnTransformPointArray.load(std::memory_order_relaxed)(_usCount, _pkIn, _pkOut, _rkTransform);
}

void RotatePointArray(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiMatrix3 &_rkMatrix)
{
    s_pfnRotatePointArray.load(std::memory_order_relaxed)(_usCount, _pkIn, _pkOut, _rkMatrix);
}

void SetTransformPointArray(NiTransformPointArrayFunction _pfnFunction)
{
    // Null restores the plain routine, keeping the pointer callable.
    s_pfnTransformPointArray.store(_pfnFunction ? _pfnFunction : &NiTransformPointArrayPlain);
}

void SetRotatePointArray(NiRotatePointArrayFunction _pfnFunction)
{
    s_pfnRotatePointArray.store(_pfnFunction ? _pfnFunction : &NiRotatePointArrayPlain);
}

// Replaces whatever routines were set earlier, so custom ones must be set afterwards.
void NiInstallPointArrayTransforms()
{
    // Every x86-64 processor answers the identification instruction; elsewhere the plain
    // routines stay.
#if defined(__x86_64__) || defined(__i386__)
    SetTransformPointArray(&NiTransformPointArrayHoisted);
#else
    SetTransformPointArray(&NiTransformPointArrayPlain);
#endif
    // A bare rotation has no scale to fold in.
    SetRotatePointArray(&NiRotatePointArrayPlain);
}
