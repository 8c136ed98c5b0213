// Bounding sphere: centre and radius; radius 0 means empty.
#pragma once
#include "engine/main/NiPoint3.h"

class NiTransform;

class NiBound
{
public:
    constexpr NiBound() : m_kCenter(), m_fRadius(0.0f) {}
    constexpr NiBound(const NiPoint3 &_rkCenter, f32x _fRadius) : m_kCenter(_rkCenter), m_fRadius(_fRadius) {}

    const NiPoint3 &GetCenter() const { return m_kCenter; }
    f32x GetRadius() const { return m_fRadius; }
    void SetCenter(const NiPoint3 &_rkCenter) { m_kCenter = _rkCenter; }
    void SetRadius(f32x _fRadius) { m_fRadius = _fRadius; }
    void SetCenterAndRadius(const NiPoint3 &_rkCenter, f32x _fRadius)
    {
        m_kCenter = _rkCenter;
        m_fRadius = _fRadius;
    }

    // Centre of the points' axis-aligned box, radius to the farthest point; the zero
    // sphere for no points.
    void ComputeFromData(ui32x _uiCount, const NiPoint3 *_pkPoints);
    // Grows to enclose the other sphere.
    void Merge(const NiBound *_pkOther);
    // Centre s (R c) + t, radius s r.
    void Update(const NiBound &_rkBound, const NiTransform &_rkTransform);

    // Stream form: centre x, y, z, then the radius.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream) const;

    // "%s = (%g, %g, %g) , %g"
    char *GetViewerString(const char *_pcLabel) const;

    bool operator==(const NiBound &_rkB) const { return m_fRadius == _rkB.m_fRadius && m_kCenter == _rkB.m_kCenter; }
    bool operator!=(const NiBound &_rkB) const { return !(*this == _rkB); }

private:
    NiPoint3 m_kCenter;
    f32x m_fRadius;
};
