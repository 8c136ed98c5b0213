// The transform that transform interpolation passes around: translation, rotation and
// uniform scale, each valid or invalid (its first float -FLT_MAX) on its own, so that a
// consumer applies only the parts an interpolator animates.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiQuaternion.h"
#include "engine/main/NiViewerStrings.h"
#include <cfloat>

class NiStream;

// The invalid float of every animated value and of a time not set yet.
constexpr f32x NI_INVALID_FLOAT = -FLT_MAX;

class NiQuatTransform
{
public:
    NiPoint3 m_kTranslate;
    NiQuaternion m_kRotate;
    f32x m_fScale;

    // Wholly invalid.
    NiQuatTransform();
    NiQuatTransform(const NiPoint3 &_rkTranslate, const NiQuaternion &_rkRotate, f32x _fScale)
        : m_kTranslate(_rkTranslate), m_kRotate(_rkRotate), m_fScale(_fScale)
    {
    }

    bool IsTranslateValid() const { return m_kTranslate.x != NI_INVALID_FLOAT; }
    bool IsRotateValid() const { return m_kRotate.m_fX != NI_INVALID_FLOAT; }
    bool IsScaleValid() const { return m_fScale != NI_INVALID_FLOAT; }
    bool IsTransformInvalid() const { return !IsTranslateValid() && !IsRotateValid() && !IsScaleValid(); }
    void MakeInvalid();
    void SetTranslateInvalid() { m_kTranslate = NiPoint3(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT); }
    void SetRotateInvalid();
    void SetScaleInvalid() { m_fScale = NI_INVALID_FLOAT; }

    bool operator==(const NiQuatTransform &_rkOther) const
    {
        return m_kTranslate == _rkOther.m_kTranslate && m_kRotate == _rkOther.m_kRotate &&
               m_fScale == _rkOther.m_fScale;
    }
    bool operator!=(const NiQuatTransform &_rkOther) const { return !(*this == _rkOther); }

    // The transform that applies the other one first, then this one.
    NiQuatTransform Compose(const NiQuatTransform &_rkOther) const;
    // The inverse of Compose.
    NiQuatTransform Invert() const;
    // Part by part: translations added, rotations multiplied (normalised), scales multiplied.
    NiQuatTransform CombineComponents(const NiQuatTransform &_rkOther) const;
    // Part by part: negated translation, conjugate rotation, reciprocal scale.
    NiQuatTransform InvertComponents() const;

    // Files before 10.1.0.110 follow the floats with three validity bytes.
    void LoadBinary(NiStream &_rkStream);
    void SaveBinary(NiStream &_rkStream);
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) const;
};

// The invalid rotation (all four components invalid).
extern const NiQuaternion NI_INVALID_QUATERNION;
