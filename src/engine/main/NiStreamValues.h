// The scene stream forms of the value types the scene graph stores: points, matrices (nine
// floats row by row), planes and colours, read and written through NiStream.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiPlane.h"
#include "engine/main/NiStream.h"

// Carries points, matrices, planes and colours through NiStream one float at a time, each writer
// using the same component order as its reader. None of the functions returns a result: NiStream
// zeroes a value it could not read and marks the load failed, and it marks a save failed on a
// short write. Callers check HasFailed once after a group of reads instead of testing each value.
inline void NiReadPoint3(NiStream &_rkStream, NiPoint3 &_rkPoint)
{
    _rkStream.ReadFloat(_rkPoint.x);
    _rkStream.ReadFloat(_rkPoint.y);
    _rkStream.ReadFloat(_rkPoint.z);
}
inline void NiWritePoint3(NiStream &_rkStream, const NiPoint3 &_rkPoint)
{
    _rkStream.WriteFloat(_rkPoint.x);
    _rkStream.WriteFloat(_rkPoint.y);
    _rkStream.WriteFloat(_rkPoint.z);
}
inline void NiReadMatrix3(NiStream &_rkStream, NiMatrix3 &_rkMatrix)
{
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 3; uiCol++)
            _rkStream.ReadFloat(_rkMatrix.m_pEntry[uiRow][uiCol]);
    }
}
// Takes a const matrix and writes the entries as they stand, without the FlushTinyToZero step of
// NiMatrix3::SaveBinary.
inline void NiWriteMatrix3(NiStream &_rkStream, const NiMatrix3 &_rkMatrix)
{
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 3; uiCol++)
            _rkStream.WriteFloat(_rkMatrix.m_pEntry[uiRow][uiCol]);
    }
}
// The normal comes first and the constant fourth, the same layout as NiPlane::LoadBinary uses.
inline void NiReadPlane(NiStream &_rkStream, NiPlane &_rkPlane)
{
    NiReadPoint3(_rkStream, _rkPlane.m_kNormal);
    _rkStream.ReadFloat(_rkPlane.m_fConstant);
}
inline void NiWritePlane(NiStream &_rkStream, const NiPlane &_rkPlane)
{
    NiWritePoint3(_rkStream, _rkPlane.m_kNormal);
    _rkStream.WriteFloat(_rkPlane.m_fConstant);
}
inline void NiReadColor(NiStream &_rkStream, NiColor &_rkColor)
{
    _rkStream.ReadFloat(_rkColor.r);
    _rkStream.ReadFloat(_rkColor.g);
    _rkStream.ReadFloat(_rkColor.b);
}
inline void NiWriteColor(NiStream &_rkStream, const NiColor &_rkColor)
{
    _rkStream.WriteFloat(_rkColor.r);
    _rkStream.WriteFloat(_rkColor.g);
    _rkStream.WriteFloat(_rkColor.b);
}
// Reads four floats where NiReadColor reads three; mixing the two up would shift each later field
// of the object by one float.
inline void NiReadColorA(NiStream &_rkStream, NiColorA &_rkColor)
{
    _rkStream.ReadFloat(_rkColor.r);
    _rkStream.ReadFloat(_rkColor.g);
    _rkStream.ReadFloat(_rkColor.b);
    _rkStream.ReadFloat(_rkColor.a);
}
inline void NiWriteColorA(NiStream &_rkStream, const NiColorA &_rkColor)
{
    _rkStream.WriteFloat(_rkColor.r);
    _rkStream.WriteFloat(_rkColor.g);
    _rkStream.WriteFloat(_rkColor.b);
    _rkStream.WriteFloat(_rkColor.a);
}
