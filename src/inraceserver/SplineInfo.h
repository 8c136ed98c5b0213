// The route cut into flat, climb and descent zones, with what follows each zone, so that the
// AI asks "what is the road here and how much climbing is left" with one binary search.
// Built once per race from the route spline by sampling it every 0.25 m.
#pragma once
#include "inraceserver/IRS2_Enums.h"

class CSpline;

enum eZoneType : i32x
{
    eZoneType_Flat = 0,
    eZoneType_Climb = 1,
    eZoneType_Descent = 2,
    eZoneType_Unknown = 3, // only before the first sample
    eZoneType_Number = 4
};

class CSplineInfo
{
public:
    explicit CSplineInfo(const CSpline *_poSpline);
    CSplineInfo(const CSplineInfo &) = delete;
    CSplineInfo &operator=(const CSplineInfo &) = delete;

    // Past the capacity the last zone is stretched to the new end instead.
    void m_fn_vAddZone(eZoneType _eType, f32x _fStart, f32x _fEnd);
    // Index of the zone holding the position among [_iStartIndex, _iEndIndex]; a position
    // outside them answers the first or last index.
    i32x m_fn_iFindZone(f32x _fPosition, i32x _iStartIndex, i32x _iEndIndex) const;
    // Any of the three records may be null: zones of each type after the zone, road of each
    // type from the position to the finish, zones of each type up to and including the zone.
    void m_fn_vGetZoneInfos(f32x _fPosition, eZoneType *_peType, f32x *_pfDistanceToEnd, i32x *_a4_iZonesAfter,
                            f32x *_a4_fLengthAhead, i32x *_a4_iZonesSoFar) const;
    // Road of the types whose bit (1 << type) is in the mask from the position to the finish
    // (what the road ahead of m_fn_vGetZoneInfos adds up to). Asked for most riders every step:
    // inline, by the zone found last while it holds the position.
    f32x m_fn_fGetRemainingLength(f32x _fPosition, i32x _iTypeMask) const
    {
        return m_fn_fRemainingInZone(m_fn_iZoneHolding(_fPosition), _fPosition, _iTypeMask);
    }
    // The same answer had the zone (of the table, or 0 when it is empty) held the position: for
    // one zone it never grows as the position goes further.
    f32x m_fn_fGetRemainingLengthInZone(i32x _iZone, f32x _fPosition, i32x _iTypeMask) const
    {
        return m_fn_fRemainingInZone(m_fn_iSafe(_iZone), _fPosition, _iTypeMask);
    }

    // The type of the road at a position given the type before it (with its hysteresis).
    static eZoneType m_fn_eClassify(const CSpline *_poSpline, f32x _fPosition, eZoneType _ePrevious);

    i32x m_fn_iGetNumZones() const { return m_iNumZones; }
    // Every zone within itself and after the one before it.
    bool m_fn_bIsOrdered() const { return m_bOrdered; }
    eZoneType m_fn_eGetZoneType(i32x _iZone) const { return eZoneType(m_aeZoneType[m_fn_iSafe(_iZone)]); }
    f32x m_fn_fGetZoneStart(i32x _iZone) const { return m_afStart[m_fn_iSafe(_iZone)]; }
    f32x m_fn_fGetZoneEnd(i32x _iZone) const { return m_afEnd[m_fn_iSafe(_iZone)]; }
    i32x m_fn_iGetNumZonesOfType(eZoneType _eType) const { return m_aiNumZonesOfType[_eType & 3]; }

private:
    f32x m_fn_fRemainingInZone(i32x _iZone, f32x _fPosition, i32x _iTypeMask) const
    {
        const i32x iType = m_aeZoneType[_iZone];
        const f32x fDistance = m_afEnd[_iZone] - _fPosition;
        const f32x *pfAfter = m_aafLengthAfter[_iZone];
        f32x fLength = 0.0f;
        for (i32x t = 0; t < eZoneType_Number; ++t)
            if (_iTypeMask & (1 << t))
                fLength += pfAfter[t] + (t == iType ? fDistance : 0.0f);
        return fLength;
    }
    // The zone of a position as m_fn_iFindZone finds it over the whole table, kept for the next
    // question.
    i32x m_fn_iZoneHolding(f32x _fPosition) const
    {
        const i32x iZone = m_iLastZone;
        if (m_bOrdered && iZone < m_iNumZones && m_afStart[iZone] < _fPosition && _fPosition < m_afEnd[iZone])
            return iZone;
        return m_fn_iSearchZone(_fPosition);
    }
    i32x m_fn_iSearchZone(f32x _fPosition) const;
    i32x m_fn_iSafe(i32x _iZone) const
    {
        return _iZone < 0 ? 0 : (_iZone >= DEF_MAX_ZONES_BUFFER ? DEF_MAX_ZONES_BUFFER - 1 : _iZone);
    }

    i32x m_iNumZones;
    // Zones in order, none overlapping: a position strictly inside a zone is in no other, so
    // the last zone found can answer before the binary search (riders ask about a few zones).
    bool m_bOrdered;
    mutable i32x m_iLastZone;
    i32x m_aeZoneType[DEF_MAX_ZONES_BUFFER];
    f32x m_afStart[DEF_MAX_ZONES_BUFFER];
    f32x m_afEnd[DEF_MAX_ZONES_BUFFER];
    i32x m_aiNumZonesOfType[eZoneType_Number];
    i32x m_aaiZonesAfter[DEF_MAX_ZONES_BUFFER][eZoneType_Number];
    f32x m_aafLengthAfter[DEF_MAX_ZONES_BUFFER][eZoneType_Number];
};
