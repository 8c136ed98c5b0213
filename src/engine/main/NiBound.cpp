// Bounding spheres from points, their union and their image under a transform.
#include "engine/main/NiBound.h"
#include "engine/main/NiTransform.h"
#include <cmath>

// Fits a sphere to points, joins two spheres and carries one through a transform. The fit takes
// two passes, since the radius can only be measured once the box centre is known; no points give a
// zero sphere. Merge changes this sphere in place, while Update overwrites it from another.
void NiBound::ComputeFromData(ui32x _uiCount, const NiPoint3 *_pkPoints)
{
    if (_uiCount == 0 || !_pkPoints)
    {
        m_kCenter = NiPoint3::ZERO;
        m_fRadius = 0.0f;
        return;
    }
    NiPoint3 kMin = _pkPoints[0], kMax = _pkPoints[0];
    for (ui32x ui = 1; ui < _uiCount; ui++)
    {
        for (i32x i = 0; i < 3; i++)
        {
            if (_pkPoints[ui][i] < kMin[i])
                kMin[i] = _pkPoints[ui][i];
            if (_pkPoints[ui][i] > kMax[i])
                kMax[i] = _pkPoints[ui][i];
        }
    }
    m_kCenter = (kMin + kMax) * 0.5f;
    f32x fMaxSqr = 0.0f;
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        f32x fSqr = (_pkPoints[ui] - m_kCenter).SqrLength();
        if (fSqr > fMaxSqr)
            fMaxSqr = fSqr;
    }
    m_fRadius = std::sqrt(fMaxSqr);
}

void NiBound::Merge(const NiBound *_pkOther)
{
    if (!_pkOther)
        return;
    NiPoint3 kDiff = m_kCenter - _pkOther->m_kCenter;
    f32x fDistSqr = kDiff.SqrLength();
    f32x fRadDiff = _pkOther->m_fRadius - m_fRadius;
    if (fRadDiff * fRadDiff >= fDistSqr)
    {
        // One sphere holds the other.
        if (fRadDiff >= 0.0f)
            *this = *_pkOther;
        return;
    }
    f32x fDist = std::sqrt(fDistSqr);
    // The new centre lies on the line between the old ones. Radius 1 at x=0 merged with radius 3
    // at x=10 gives centre 10 - 10 * 8/20 = 6 and radius 7, spanning -1 to 13. Nearly equal
    // centres skip the division.
    if (fDist > 1e-06f)
        m_kCenter = _pkOther->m_kCenter + kDiff * ((fDist - fRadDiff) / (2.0f * fDist));
    m_fRadius = 0.5f * (fDist + m_fRadius + _pkOther->m_fRadius);
}

void NiBound::Update(const NiBound &_rkBound, const NiTransform &_rkTransform)
{
    m_kCenter = _rkTransform.MultiplyPoint(_rkBound.m_kCenter);
    m_fRadius = _rkTransform.m_fScale * _rkBound.m_fRadius;
}
