// A 2D transform of texture coordinates (translation, rotation about a centre, scale) and
// the 3x3 matrix the renderer loads for the texture stage.
#pragma once
#include "engine/main/NiPoint2.h"
#include "platform/Types.h"

class NiStream;

class NiTextureTransform
{
public:
    enum TransformMethod : i32x
    {
        METHOD_ROTATE_ABOUT_CENTRE = 0,
        METHOD_SCALE_ABOUT_CENTRE = 1,
    };

    NiTextureTransform(const NiPoint2 &_kTranslate = NiPoint2(0.0f, 0.0f), f32x _fRotate = 0.0f,
                       const NiPoint2 &_kScale = NiPoint2(1.0f, 1.0f), const NiPoint2 &_kCenter = NiPoint2(0.5f, 0.5f),
                       TransformMethod _eMethod = METHOD_ROTATE_ABOUT_CENTRE);

    // Recomputes the matrix (an unknown method keeps the old one) and clears the changed mark.
    void UpdateMatrix();
    // The matrix, row-major, brought up to date first when the parts changed.
    const f32x *GetMatrix();
    bool IsMatrixChanged() const { return m_bMatrixDirty != 0; }

    const NiPoint2 &GetTranslate() const { return m_kTranslate; }
    void SetTranslate(const NiPoint2 &_k) { m_kTranslate = _k; m_bMatrixDirty = 1; }
    f32x GetRotate() const { return m_fRotate; }
    void SetRotate(f32x _f) { m_fRotate = _f; m_bMatrixDirty = 1; }
    const NiPoint2 &GetScale() const { return m_kScale; }
    void SetScale(const NiPoint2 &_k) { m_kScale = _k; m_bMatrixDirty = 1; }
    const NiPoint2 &GetCenter() const { return m_kCenter; }
    void SetCenter(const NiPoint2 &_k) { m_kCenter = _k; m_bMatrixDirty = 1; }
    TransformMethod GetTransformMethod() const { return m_eMethod; }
    void SetTransformMethod(TransformMethod _e) { m_eMethod = _e; m_bMatrixDirty = 1; }

    // The matrix is not compared.
    bool operator!=(const NiTextureTransform &_rkOther) const;
    bool operator==(const NiTextureTransform &_rkOther) const { return !(*this != _rkOther); }

    // Within the owner's block: translation, scale, rotation, method, centre.
    void LoadBinary(NiStream &_rkStream);
    void SaveBinary(NiStream &_rkStream) const;

private:
    NiPoint2 m_kTranslate;
    f32x m_fRotate;
    NiPoint2 m_kScale;
    NiPoint2 m_kCenter;
    ui8x m_bMatrixDirty;
    f32x m_afMatrix[9];
    TransformMethod m_eMethod;
};
