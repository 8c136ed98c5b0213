// Rigid transform with uniform scale: p -> T + s (R p). Also the process-wide point-array
// routines that carry vertex arrays into world space.
#pragma once
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPoint3.h"

class NiTransform
{
public:
    NiMatrix3 m_Rotate;
    NiPoint3 m_Translate;
    f32x m_fScale;

    constexpr NiTransform() : m_Rotate(1, 0, 0, 0, 1, 0, 0, 0, 1), m_Translate(), m_fScale(1.0f) {}

    void MakeIdentity() { *this = NiTransform(); }

    // Composition: this applied after the other.
    NiTransform operator*(const NiTransform &_rkT) const;
    NiPoint3 operator*(const NiPoint3 &_rkP) const { return MultiplyPoint(_rkP); }
    NiPoint3 MultiplyPoint(const NiPoint3 &_rkP) const { return m_Translate + (m_Rotate * _rkP) * m_fScale; }
    // Transposed rotation, reciprocal scale, translation -(R^T T) / s.
    void Invert(NiTransform &_rkInverse) const;
    NiTransform Invert() const
    {
        NiTransform kInverse;
        Invert(kInverse);
        return kInverse;
    }
    bool operator==(const NiTransform &_rkT) const
    {
        return m_Rotate == _rkT.m_Rotate && m_Translate == _rkT.m_Translate && m_fScale == _rkT.m_fScale;
    }
    bool operator!=(const NiTransform &_rkT) const { return !(*this == _rkT); }

    // Stream form: rotation (nine floats, saved snapped), translation, scale.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream);

    // n points through the installed point-array routine.
    void TransformPoints(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut) const;
};

// out[i] = s (R in[i]) + T.
typedef void (*NiTransformPointArrayFunction)(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut,
                                               const NiTransform &_rkTransform);
// out[i] = M in[i].
typedef void (*NiRotatePointArrayFunction)(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut,
                                            const NiMatrix3 &_rkMatrix);

void TransformPointArray(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform);
void RotatePointArray(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiMatrix3 &_rkMatrix);
void SetTransformPointArray(NiTransformPointArrayFunction _pfnFunction);
void SetRotatePointArray(NiRotatePointArrayFunction _pfnFunction);
// Chooses the routines once (the scene library's start-up): the hoisted forms, which fold the
// scale into the matrix once per call, when the processor answers its identification
// query, else the plain ones. Both give the same values up to rounding.
void NiInstallPointArrayTransforms();

// The two kinds of routine, for tests and for callers that want one in particular.
void NiTransformPointArrayPlain(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform);
void NiTransformPointArrayHoisted(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiTransform &_rkTransform);
void NiRotatePointArrayPlain(ui16x _usCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiMatrix3 &_rkMatrix);
