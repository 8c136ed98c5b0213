// Spline zones: classification of the route, the zone table and its queries.
#include "inraceserver/SplineInfo.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "stagebuilder/Spline.h"
#include <cstring>

namespace
{
// Samples the slope along a route, merges equal neighbouring samples into zones, and answers what
// zone a position is in and what lies beyond it. The constructor does the whole build: it
// classifies each sample, closes a zone whenever the type changes, then walks the table backwards
// to total what follows each zone. The queries add the rest of the current zone to those stored
// totals, so they never walk the route again. They share m_iLastZone, which they update although
// they are const, and trust it only while m_bOrdered holds.
const f32x s_fSampleStep = 0.25f;
// Both thresholds are compared with half the average sampled slope: from flat, a climb begins
// above an average of 0.08 and a descent below -0.06.
const f32x s_fClimbThreshold = 0.04f;
const f32x s_fDescentThreshold = -0.03f;
const f32x s_fHysteresis = 0.01f;
} // namespace

eZoneType CSplineInfo::m_fn_eClassify(const CSpline *_poSpline, f32x _fPosition, eZoneType _ePrevious)
{
    // The position itself is listed twice, so it weighs double against the four points around it.
    const f32x a6_fOffset[6] = {0.0f, 0.0f, 0.1f, -0.1f, 0.2f, -0.2f};
    f32x fSum = 0.0f;
    for (f32x fOffset : a6_fOffset)
        fSum += 0.5f * _poSpline->fnGetSlope(_fPosition + fOffset);
    f32x fMean = fSum / 6.0f;
    // The shift favours the type already running: a climb lasts until the halved mean falls to
    // about 0.03, a descent until it rises to about -0.02. Without it, a grade hovering at a
    // threshold would cut many tiny zones.
    if (_ePrevious == eZoneType_Climb)
        fMean += s_fHysteresis;
    else if (_ePrevious == eZoneType_Descent)
        fMean -= s_fHysteresis;
    if (fMean > s_fClimbThreshold)
        return eZoneType_Climb;
    if (fMean < s_fDescentThreshold)
        return eZoneType_Descent;
    return eZoneType_Flat;
}

CSplineInfo::CSplineInfo(const CSpline *_poSpline) : m_iNumZones(0), m_bOrdered(true), m_iLastZone(0)
{
    memset(m_aeZoneType, 0, sizeof(m_aeZoneType));
    memset(m_afStart, 0, sizeof(m_afStart));
    memset(m_afEnd, 0, sizeof(m_afEnd));
    memset(m_aiNumZonesOfType, 0, sizeof(m_aiNumZonesOfType));
    memset(m_aaiZonesAfter, 0, sizeof(m_aaiZonesAfter));
    memset(m_aafLengthAfter, 0, sizeof(m_aafLengthAfter));

    ZV_ASSERT(_poSpline != nullptr, "no route spline for the spline zones");
    const f32x fLength = _poSpline ? _poSpline->fnGetLength() : 0.0f;
    eZoneType eCurrent = eZoneType_Unknown, eLast = eZoneType_Unknown;
    f32x fZoneStart = 0.0f;
    f32x fX = 0.0f;
    // Beyond 2^24 quarter metres the sample position stops moving; no route comes near it.
    const bool bSampled = fLength > 0.0f && fLength <= 4.0e6f;
    ZV_ASSERT(!(fLength > 4.0e6f), fn_szFormat("route of %f m too long for the spline zones", f64x(fLength)));
    while (bSampled)
    {
        eLast = m_fn_eClassify(_poSpline, fX, eCurrent);
        if (eLast != eCurrent)
        {
            // The first sample always differs from Unknown; it only opens a zone, as there is none
            // to close yet.
            if (eCurrent != eZoneType_Unknown)
                m_fn_vAddZone(eCurrent, fZoneStart, fX);
            fZoneStart = fX;
        }
        fX += s_fSampleStep;
        if (fX >= fLength)
            break;
        eCurrent = eLast;
    }
    ZV_ASSERT(eLast != eZoneType_Unknown, "pas cool");
    // The loop closes a zone only on a change of type, so the last one is added here and ends at
    // the exact length, not at a sample. An unsampled route gets one Unknown zone from 0 to 0.
    m_fn_vAddZone(eLast, fZoneStart, bSampled ? fLength : 0.0f);
    ZV_ASSERT(m_iNumZones > 0, "pas cool");

    i32x a4_iCount[eZoneType_Number] = {0, 0, 0, 0};
    f32x a4_fLength[eZoneType_Number] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Each zone's record is copied before the zone itself is counted, so it covers only later
    // zones. With flat 0-100, climb 100-300 and descent 300-400, zone 0 stores one climb of 200
    // and one descent of 100. A zone added after this loop would be missing from the records.
    for (i32x i = m_iNumZones - 1; i >= 0; --i)
    {
        for (i32x t = 0; t < eZoneType_Number; ++t)
        {
            m_aaiZonesAfter[i][t] = a4_iCount[t];
            m_aafLengthAfter[i][t] = a4_fLength[t];
        }
        const i32x iType = m_aeZoneType[i];
        ++a4_iCount[iType];
        ++m_aiNumZonesOfType[iType];
        a4_fLength[iType] += m_afEnd[i] - m_afStart[i];
    }
}

void CSplineInfo::m_fn_vAddZone(eZoneType _eType, f32x _fStart, f32x _fEnd)
{
    const bool bRoom = m_iNumZones < DEF_MAX_ZONES_BUFFER;
    ZV_ASSERT(bRoom, "too many zones!!!!");
    if (!bRoom)
    {
        m_afEnd[DEF_MAX_ZONES_BUFFER - 1] = _fEnd;
        m_bOrdered = m_bOrdered && m_afStart[DEF_MAX_ZONES_BUFFER - 1] <= _fEnd;
        return;
    }
    // Once false, this stays false. Zones may touch, since an end equal to the next start counts
    // as ordered.
    m_bOrdered = m_bOrdered && _fStart <= _fEnd && (m_iNumZones == 0 || m_afEnd[m_iNumZones - 1] <= _fStart);
    // Out-of-range types would index past the per-type records.
    const bool bKnownType = _eType >= 0 && _eType < eZoneType_Number;
    ZV_ASSERT(bKnownType, fn_szFormat("zone type %d", i32x(_eType)));
    m_aeZoneType[m_iNumZones] = bKnownType ? _eType : eZoneType_Unknown;
    m_afStart[m_iNumZones] = _fStart;
    m_afEnd[m_iNumZones] = _fEnd;
    ++m_iNumZones;
}

i32x CSplineInfo::m_fn_iFindZone(f32x _fPosition, i32x _iStartIndex, i32x _iEndIndex) const
{
    if (m_iNumZones <= 0)
        return 0;
    // Indexes outside the table are brought inside it before anything is read.
    _iStartIndex = m_fn_iSafe(_iStartIndex < m_iNumZones ? _iStartIndex : m_iNumZones - 1);
    _iEndIndex = m_fn_iSafe(_iEndIndex < m_iNumZones ? _iEndIndex : m_iNumZones - 1);
    if (_iEndIndex < _iStartIndex)
        _iEndIndex = _iStartIndex;
    i32x iLow = _iStartIndex, iHigh = _iEndIndex;
    while (iLow < iHigh)
    {
        const i32x iMiddle = (iLow + iHigh) / 2;
        // Both ends belong to a zone, so on a shared border the zone probed first wins: with
        // borders at 100 and 300 in three zones, 100 answers zone 1.
        if (_fPosition < m_afStart[iMiddle])
            iHigh = iMiddle - 1;
        else if (_fPosition <= m_afEnd[iMiddle])
        {
            ZV_ASSERT(m_afStart[iMiddle] <= _fPosition && _fPosition <= m_afEnd[iMiddle], "pas cool");
            return iMiddle;
        }
        else
            iLow = iMiddle + 1;
    }
    ZV_ASSERT(iLow == iHigh, "iStartIndex==iEndIndex");
    i32x iZone = iLow < _iStartIndex ? _iStartIndex : (iLow > _iEndIndex ? _iEndIndex : iLow);
    ZV_ASSERT(m_afStart[iZone] <= _fPosition && (m_afEnd[iZone] >= _fPosition || iZone == _iEndIndex),
              "m_afStart[iStartIndex]<=_fPosition && (m_afEnd[iStartIndex]>=_fPosition || iStartIndex==_iEndIndex)");
    return iZone;
}

void CSplineInfo::m_fn_vGetZoneInfos(f32x _fPosition, eZoneType *_peType, f32x *_pfDistanceToEnd,
                                     i32x *_a4_iZonesAfter, f32x *_a4_fLengthAhead, i32x *_a4_iZonesSoFar) const
{
    i32x iZone = m_iLastZone;
    // The comparisons are strict so that a position on a border goes through the search and its
    // answer does not depend on the previous question.
    if (!(m_bOrdered && iZone < m_iNumZones && m_afStart[iZone] < _fPosition && _fPosition < m_afEnd[iZone]))
    {
        iZone = m_fn_iFindZone(_fPosition, 0, m_iNumZones - 1);
        m_iLastZone = iZone;
    }
    const i32x iType = m_aeZoneType[iZone];
    const f32x fDistance = m_afEnd[iZone] - _fPosition;
    if (_peType)
        *_peType = eZoneType(iType);
    if (_pfDistanceToEnd)
        *_pfDistanceToEnd = fDistance;
    for (i32x t = 0; t < eZoneType_Number; ++t)
    {
        if (_a4_iZonesAfter)
            _a4_iZonesAfter[t] = m_aaiZonesAfter[iZone][t];
        // At 150 in a climb 100-300, the climb still ahead is 150 plus all later climbs; other
        // types count later zones only.
        if (_a4_fLengthAhead)
            _a4_fLengthAhead[t] = m_aafLengthAfter[iZone][t] + (t == iType ? fDistance : 0.0f);
        if (_a4_iZonesSoFar)
            _a4_iZonesSoFar[t] = m_aiNumZonesOfType[t] - m_aaiZonesAfter[iZone][t];
    }
}

i32x CSplineInfo::m_fn_iSearchZone(f32x _fPosition) const
{
    // Riders asked in road order cross into the next zone behind or ahead: strictly inside an
    // ordered zone, the position is in no other, as the search would find.
    const i32x iLast = m_iLastZone;
    i32x iZone = -1;
    if (m_bOrdered && iLast < m_iNumZones)
    {
        // Only the neighbours are tried, because the inline caller has already ruled out the last
        // zone itself.
        if (iLast > 0 && m_afStart[iLast - 1] < _fPosition && _fPosition < m_afEnd[iLast - 1])
            iZone = iLast - 1;
        else if (iLast + 1 < m_iNumZones && m_afStart[iLast + 1] < _fPosition && _fPosition < m_afEnd[iLast + 1])
            iZone = iLast + 1;
    }
    if (iZone < 0)
        iZone = m_fn_iFindZone(_fPosition, 0, m_iNumZones - 1);
    m_iLastZone = iZone;
    return iZone;
}
