// Composition and inversion of part-wise valid transforms, and their stream form.
#include "engine/animation/NiQuatTransform.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiStream.h"

// Composes, inverts and streams transforms whose parts may be missing. Each operation starts from
// a wholly invalid result and fills in a part only when its inputs have it, so the invalid marker
// never enters the arithmetic. Compose and Invert let rotation and scale act on the translation,
// while the two component-wise methods keep the parts apart.
const NiQuaternion NI_INVALID_QUATERNION(NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT, NI_INVALID_FLOAT);

namespace
{
constexpr ui32x VERSION_NO_VALIDITY_BYTES = NiStream::MakeVersion(10, 1, 0, 110);

NiMatrix3 RotationMatrix(const NiQuaternion &_rkQ)
{
    NiMatrix3 kM;
    _rkQ.ToRotation(kM);
    return kM;
}
} // namespace

NiQuatTransform::NiQuatTransform()
{
    MakeInvalid();
}

void NiQuatTransform::MakeInvalid()
{
    SetTranslateInvalid();
    SetRotateInvalid();
    SetScaleInvalid();
}

void NiQuatTransform::SetRotateInvalid()
{
    m_kRotate = NI_INVALID_QUATERNION;
}

NiQuatTransform NiQuatTransform::Compose(const NiQuatTransform &_rkOther) const
{
    NiQuatTransform kResult;
    // The other's translation is scaled by this scale alone: scaling it by both would move
    // every composed point wrongly whenever the other's scale is not 1, and Invert would not
    // undo Compose.
    f32x fScale = 1.0f;
    // Both sides must have a scale. If this scale is 2 and the other has none, the result has no
    // scale and the other's translation is used unscaled; rotation follows the same rule.
    if (IsScaleValid() && _rkOther.IsScaleValid())
    {
        kResult.m_fScale = m_fScale * _rkOther.m_fScale;
        fScale = m_fScale;
    }
    NiMatrix3 kRotate = NiMatrix3::IDENTITY;
    if (IsRotateValid() && _rkOther.IsRotateValid())
    {
        kResult.m_kRotate = m_kRotate * _rkOther.m_kRotate;
        // Multiplying unit quaternions lets rounding errors build up, so the product is brought
        // back to unit length.
        kResult.m_kRotate.Normalize();
        kRotate = RotationMatrix(m_kRotate);
    }
    // With translation (1,0,0), no turn and scale 2 here, and translation (3,0,0) and scale 4 in
    // the other, this gives 1 + 3 * 2 = 7 on x, and the result scale is 8.
    if (IsTranslateValid() && _rkOther.IsTranslateValid())
        kResult.m_kTranslate = m_kTranslate + (kRotate * _rkOther.m_kTranslate) * fScale;
    return kResult;
}

NiQuatTransform NiQuatTransform::Invert() const
{
    NiQuatTransform kResult;
    f32x fScale = 1.0f;
    if (IsScaleValid())
    {
        kResult.m_fScale = 1.0f / m_fScale;
        fScale = kResult.m_fScale;
    }
    NiMatrix3 kRotate = NiMatrix3::IDENTITY;
    if (IsRotateValid())
    {
        // UnitInverse is only the true inverse for a rotation of unit length.
        kResult.m_kRotate = NiQuaternion::UnitInverse(m_kRotate);
        kRotate = RotationMatrix(kResult.m_kRotate);
    }
    // Uses the already inverted rotation and scale, so they come first. Translation (1,0,0) with
    // scale 2 inverts to (-0.5,0,0) with scale 0.5: the point 3 goes to 7, and 7 * 0.5 - 0.5 is 3
    // again.
    if (IsTranslateValid())
        kResult.m_kTranslate = (kRotate * -m_kTranslate) * fScale;
    return kResult;
}

NiQuatTransform NiQuatTransform::CombineComponents(const NiQuatTransform &_rkOther) const
{
    NiQuatTransform kResult;
    // No rotation or scale is applied here, so translations (1,0,0) and (3,0,0) give (4,0,0)
    // whatever the scales are.
    if (IsTranslateValid() && _rkOther.IsTranslateValid())
        kResult.m_kTranslate = m_kTranslate + _rkOther.m_kTranslate;
    if (IsRotateValid() && _rkOther.IsRotateValid())
    {
        kResult.m_kRotate = m_kRotate * _rkOther.m_kRotate;
        kResult.m_kRotate.Normalize();
    }
    if (IsScaleValid() && _rkOther.IsScaleValid())
        kResult.m_fScale = m_fScale * _rkOther.m_fScale;
    return kResult;
}

NiQuatTransform NiQuatTransform::InvertComponents() const
{
    NiQuatTransform kResult;
    if (IsTranslateValid())
        kResult.m_kTranslate = -m_kTranslate;
    if (IsRotateValid())
        kResult.m_kRotate = NiQuaternion::UnitInverse(m_kRotate);
    if (IsScaleValid())
        kResult.m_fScale = 1.0f / m_fScale;
    return kResult;
}

void NiQuatTransform::LoadBinary(NiStream &_rkStream)
{
    _rkStream.ReadFloat(m_kTranslate.x);
    _rkStream.ReadFloat(m_kTranslate.y);
    _rkStream.ReadFloat(m_kTranslate.z);
    _rkStream.ReadFloat(m_kRotate.m_fW);
    _rkStream.ReadFloat(m_kRotate.m_fX);
    _rkStream.ReadFloat(m_kRotate.m_fY);
    _rkStream.ReadFloat(m_kRotate.m_fZ);
    _rkStream.ReadFloat(m_fScale);
    // From this version on the floats alone tell which parts are valid, through the invalid
    // marker.
    if (_rkStream.GetFileVersion() >= VERSION_NO_VALIDITY_BYTES)
        return;
    ui8x aucValid[3] = {1, 1, 1};
    for (ui8x &rucValid : aucValid)
        _rkStream.ReadUInt8(rucValid);
    // A zero byte replaces the floats just read with the marker; the bytes come in the order
    // translation, rotation, scale.
    if (!aucValid[0])
        SetTranslateInvalid();
    if (!aucValid[1])
        SetRotateInvalid();
    if (!aucValid[2])
        SetScaleInvalid();
}

void NiQuatTransform::SaveBinary(NiStream &_rkStream)
{
    _rkStream.WriteFloat(m_kTranslate.x);
    _rkStream.WriteFloat(m_kTranslate.y);
    _rkStream.WriteFloat(m_kTranslate.z);
    // Works on the member and not on a copy, which is why saving is not const.
    m_kRotate.Snap();
    _rkStream.WriteFloat(m_kRotate.m_fW);
    _rkStream.WriteFloat(m_kRotate.m_fX);
    _rkStream.WriteFloat(m_kRotate.m_fY);
    _rkStream.WriteFloat(m_kRotate.m_fZ);
    _rkStream.WriteFloat(m_fScale);
}

void NiQuatTransform::GetViewerStrings(NiViewerStringsArray *_pkStrings) const
{
    _pkStrings->Add(NiGetViewerStringHeader("NiQuatTransform"));
    _pkStrings->Add(m_kTranslate.GetViewerString("m_kTranslate"));
    _pkStrings->Add(m_kRotate.GetViewerString("m_kRotate"));
    _pkStrings->Add(NiGetViewerString("m_fScale", m_fScale));
}
