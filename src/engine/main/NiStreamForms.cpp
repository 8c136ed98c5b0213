// Stream forms of the maths value types: their floats in order, little-endian.
#include "engine/main/NiBound.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiTransform.h"
#include "engine/system/NiBinaryStream.h"

namespace
{
// Moves the maths value types to and from an NiBinaryStream as bare floats, with no count, tag or
// version around them, so the order of the components is the whole format and each load must
// mirror its save. The && chains and the two array helpers stop at the first float that fails and
// return false. A failed load therefore leaves the components before that point already
// overwritten. Compound types call the forms of their members and then add their own scalar.
bool fn_bLoadFloats(NiBinaryStream &_rkStream, f32x *_pfValues, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        if (!_rkStream.ReadFloat(_pfValues[ui]))
            return false;
    }
    return true;
}

bool fn_bSaveFloats(NiBinaryStream &_rkStream, const f32x *_pfValues, ui32x _uiCount)
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        if (!_rkStream.WriteFloat(_pfValues[ui]))
            return false;
    }
    return true;
}
} // namespace

bool NiPoint2::LoadBinary(NiBinaryStream &_rkStream)
{
    return _rkStream.ReadFloat(x) && _rkStream.ReadFloat(y);
}

bool NiPoint2::SaveBinary(NiBinaryStream &_rkStream) const
{
    return _rkStream.WriteFloat(x) && _rkStream.WriteFloat(y);
}

bool NiPoint3::LoadBinary(NiBinaryStream &_rkStream)
{
    return _rkStream.ReadFloat(x) && _rkStream.ReadFloat(y) && _rkStream.ReadFloat(z);
}

bool NiPoint3::SaveBinary(NiBinaryStream &_rkStream) const
{
    return _rkStream.WriteFloat(x) && _rkStream.WriteFloat(y) && _rkStream.WriteFloat(z);
}

bool NiMatrix3::LoadBinary(NiBinaryStream &_rkStream)
{
    // Treats the 3x3 entries as nine consecutive floats, so the fourth value read lands in row 1,
    // column 0.
    return fn_bLoadFloats(_rkStream, &m_pEntry[0][0], 9);
}

// Not const, because FlushTinyToZero is run on this matrix itself before its entries are written;
// NiTransform::SaveBinary is not const for the same reason.
bool NiMatrix3::SaveBinary(NiBinaryStream &_rkStream)
{
    FlushTinyToZero();
    return fn_bSaveFloats(_rkStream, &m_pEntry[0][0], 9);
}

bool NiColor::LoadBinary(NiBinaryStream &_rkStream)
{
    return _rkStream.ReadFloat(r) && _rkStream.ReadFloat(g) && _rkStream.ReadFloat(b);
}

bool NiColor::SaveBinary(NiBinaryStream &_rkStream) const
{
    return _rkStream.WriteFloat(r) && _rkStream.WriteFloat(g) && _rkStream.WriteFloat(b);
}

bool NiColorA::LoadBinary(NiBinaryStream &_rkStream)
{
    return _rkStream.ReadFloat(r) && _rkStream.ReadFloat(g) && _rkStream.ReadFloat(b) && _rkStream.ReadFloat(a);
}

bool NiColorA::SaveBinary(NiBinaryStream &_rkStream) const
{
    return _rkStream.WriteFloat(r) && _rkStream.WriteFloat(g) && _rkStream.WriteFloat(b) && _rkStream.WriteFloat(a);
}

bool NiPlane::LoadBinary(NiBinaryStream &_rkStream)
{
    return m_kNormal.LoadBinary(_rkStream) && _rkStream.ReadFloat(m_fConstant);
}

bool NiPlane::SaveBinary(NiBinaryStream &_rkStream) const
{
    return m_kNormal.SaveBinary(_rkStream) && _rkStream.WriteFloat(m_fConstant);
}

bool NiBound::LoadBinary(NiBinaryStream &_rkStream)
{
    return m_kCenter.LoadBinary(_rkStream) && _rkStream.ReadFloat(m_fRadius);
}

bool NiBound::SaveBinary(NiBinaryStream &_rkStream) const
{
    return m_kCenter.SaveBinary(_rkStream) && _rkStream.WriteFloat(m_fRadius);
}

// Reads 9 rotation floats, 3 translation floats and 1 scale, 13 in all; a failure in the rotation
// leaves translation and scale untouched.
bool NiTransform::LoadBinary(NiBinaryStream &_rkStream)
{
    return m_Rotate.LoadBinary(_rkStream) && m_Translate.LoadBinary(_rkStream) && _rkStream.ReadFloat(m_fScale);
}

bool NiTransform::SaveBinary(NiBinaryStream &_rkStream)
{
    return m_Rotate.SaveBinary(_rkStream) && m_Translate.SaveBinary(_rkStream) && _rkStream.WriteFloat(m_fScale);
}
