// The debug display's line queue and texture grid cells.
#include "gameframework/GFDebug.h"
#include <algorithm>
#include <cmath>

GFDebugLineQueue::GFDebugLineQueue()
    : m_kPositions(MAX_VERTICES), m_kColours(MAX_VERTICES), m_kConnections(MAX_VERTICES, 0), m_usCount(0)
{
}

void GFDebugLineQueue::Put(const NiPoint3 &_rkPoint, const NiColorA &_rkColour, bool _bConnected)
{
    m_kPositions[m_usCount] = _rkPoint;
    m_kColours[m_usCount] = _rkColour;
    m_kConnections[m_usCount] = _bConnected ? 1 : 0;
    ++m_usCount;
}

bool GFDebugLineQueue::AddLine(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour)
{
    if (m_usCount >= MAX_VERTICES - 1)
        return false;
    Put(_rkFrom, _rkColour, true);
    Put(_rkTo, _rkColour, false);
    return true;
}

bool GFDebugLineQueue::AddTriangle(const NiPoint3 &_rkA, const NiPoint3 &_rkB, const NiPoint3 &_rkC,
                                   const NiColorA &_rkColour)
{
    if (m_usCount >= MAX_VERTICES - 4)
        return false;
    Put(_rkA, _rkColour, true);
    Put(_rkB, _rkColour, true);
    Put(_rkC, _rkColour, true);
    Put(_rkA, _rkColour, false);
    return true;
}

bool GFDebugLineQueue::AddArrow(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, const NiColorA &_rkColour)
{
    if (!AddLine(_rkFrom, _rkTo, _rkColour))
        return false;
    NiPoint3 kShaft = _rkTo - _rkFrom;
    f32x fLength = kShaft.Length();
    if (!(fLength > 0.0001f))
        return true;
    // The axis along which the shaft is smallest gives the most stable perpendicular.
    i32x iAxis = 0;
    for (i32x i = 1; i < 3; ++i)
        if (std::fabs(kShaft[i]) < std::fabs(kShaft[iAxis]))
            iAxis = i;
    NiPoint3 kAxis(0.0f, 0.0f, 0.0f);
    kAxis[iAxis] = 1.0f;
    NiPoint3 kSide1 = kShaft.UnitCross(kAxis);
    NiPoint3 kSide2 = kSide1.UnitCross(kShaft);
    NiPoint3 kBase = _rkTo - kShaft * 0.08f;
    f32x fHalfWidth = 0.08f * fLength;
    AddTriangle(_rkTo, kBase + kSide1 * fHalfWidth, kBase - kSide1 * fHalfWidth, _rkColour);
    AddTriangle(_rkTo, kBase + kSide2 * fHalfWidth, kBase - kSide2 * fHalfWidth, _rkColour);
    return true;
}

ui32x GFDebugLineQueue::GetCirclePointCount(f32x _fRadius)
{
    f32x fPoints = std::fabs(_fRadius) * 1.5f;
    // Checked in floating point first: converting a NaN or a huge value to an integer is undefined.
    if (!(fPoints < (f32x)MAX_VERTICES))
        return 0;
    ui32x uiPoints = (ui32x)fPoints;
    return uiPoints < MIN_CIRCLE_POINTS ? MIN_CIRCLE_POINTS : uiPoints;
}

bool GFDebugLineQueue::AddCircle(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour,
                                 CirclePlane _ePlane)
{
    ui32x uiPoints = GetCirclePointCount(_fRadius);
    if (uiPoints == 0 || m_usCount >= MAX_VERTICES - uiPoints)
        return false;
    for (ui32x i = 0; i < uiPoints; ++i)
    {
        f32x fAngle = 2.0f * (f32x)M_PI * (f32x)i / (f32x)uiPoints;
        f32x fCos = _fRadius * std::cos(fAngle), fSin = _fRadius * std::sin(fAngle);
        NiPoint3 kPoint = _rkCentre;
        switch (_ePlane)
        {
        case PLANE_XY: kPoint.x += fCos, kPoint.y += fSin; break;
        case PLANE_XZ: kPoint.x += fCos, kPoint.z += fSin; break;
        default: kPoint.y += fSin, kPoint.z += fCos; break;
        }
        Put(kPoint, _rkColour, i + 1 < uiPoints);
    }
    // One slot left unconnected after the circle.
    m_kConnections[m_usCount] = 0;
    ++m_usCount;
    return true;
}

void GFDebugLineQueue::AddSphere(const NiPoint3 &_rkCentre, f32x _fRadius, const NiColorA &_rkColour)
{
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_XY);
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_XZ);
    AddCircle(_rkCentre, _fRadius, _rkColour, PLANE_YZ);
}

void GFDebugLineQueue::Clear()
{
    std::fill(m_kConnections.begin(), m_kConnections.end(), (ui8x)0);
    m_usCount = 0;
}

i32x GFDebug_fn_iTextureCell(i32x _iRow, i32x _iColumn)
{
    if (_iRow < 0 || _iRow >= GFDEBUG_C_iGridSide || _iColumn < 0 || _iColumn >= GFDEBUG_C_iGridSide)
        return -1;
    return _iRow * GFDEBUG_C_iGridSide + _iColumn;
}
