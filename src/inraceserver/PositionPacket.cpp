// Packets 1 and 2: relative positions and speeds with per-cycle widths, the layout's stability
// counter, the packed header and, for packet 2, the weather and the winner.
#include "inraceserver/PositionPacket.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// The order matters twice: the writer sends one row per type in this order, and
// m_fn_bCheckAdditionalHeader uses the same values to index the widths it returns. TYPE_COUNT goes
// to the base constructor as the number of types.
enum
{
    TYPE_POSITION,
    TYPE_SPEED,
    TYPE_LINE,
    TYPE_COUNT
};
// Added to the integer width to give a value's full width: a 10-bit position takes 12 bits at
// level 0 and 15 bits at level 1.
const i32x s_a2_iFractionBits[2] = {2, 5}; // by LOD
const i32x s_iLineBits = 6;
const i32x s_iStabilityMax = 60;
// The largest number six bits hold (2^6 - 1). The writer multiplies by it and the reader divides
// by it, so it has to change together with s_iLineBits.
const f32x s_fLineScale = 63.0f;

// Integer bits that hold every value of a spread: the bit length of trunc(spread + 1), at least 1.
i32x fn_iNeededPrecision(f32x _fMin, f32x _fMax)
{
    // The extra 1 pays for the minimum being floored later. With 100.9 and 108.1 the spread is
    // 7.2, but the value sent is 108.1 - 100 = 8.1, which needs 4 bits; trunc(8.2) = 8 gives 4,
    // while trunc(7.2) = 7 would give 3. The sum is done in 64 bits so that f32 rounding cannot
    // lose a unit.
    const f64x dRange = std::trunc(f64x(_fMax) + 1.0 - f64x(_fMin));
    // Written as a negated test so that NaN also lands here, because converting it or a too large
    // value to ui32x would be undefined. 33 is above both limits in m_fn_vComputeRanges, so such a
    // packet is refused.
    if (!(dRange < 4294967296.0))
        return 33;
    return std::max(1, i32x(std::bit_width(ui32x(dRange))));
}
} // namespace

// ---------------------------------------------------------------- header

i32x CPositionPacket::SPositionHeader::m_fn_iGetLOD() const
{
    // Sign extension of a two-bit field: 0 and 1 stay as they are, 2 reads back as -2 and 3 as -1.
    const i32x iField = i32x(m_a2_uiWords[0] & 0x3u);
    return (iField & 0x2) ? iField - 4 : iField;
}

// Each value is masked to its field without a check, so a minimum position of 65536 would be
// stored as 0. The caller has to test the ranges first, as m_fn_bPackHeader does.
void CPositionPacket::SPositionHeader::m_fn_vSet(i32x _iLOD, i32x _iPositionPrecision, i32x _iSpeedPrecision,
                                                 i32x _iMinPosition, i32x _iMinSpeed)
{
    // From the lowest bit: level in bits 0-1, position precision in 2-6, speed precision in 7-9,
    // minimum position in 10-25; the top six bits are kept. Level 1, precisions 10 and 4 and
    // minimum 500 give 1 + 40 + 512 + 512000 = 512553.
    m_a2_uiWords[0] = (m_a2_uiWords[0] & 0xFC000000u) | (ui32x(_iLOD) & 0x3u) | ((ui32x(_iPositionPrecision) & 0x1Fu) << 2) |
                      ((ui32x(_iSpeedPrecision) & 0x7u) << 7) | ((ui32x(_iMinPosition) & 0xFFFFu) << 10);
    m_a2_uiWords[1] = (m_a2_uiWords[1] & 0xFFFFFE00u) | (ui32x(_iMinSpeed) & 0x1FFu);
}

// ---------------------------------------------------------------- packet 1

CPositionPacket::CPositionPacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumActors)
    : CInRacePacket(_poMemBlock, _iPacketId, TYPE_COUNT, _iNumActors)
{
    // The whole union, unused bytes included: nothing of the process's memory goes out.
    memset(&m_uHeader, 0, sizeof(m_uHeader));
}

// The values travel without any rider id, in slot order, so sender and receiver must register the
// same rider under the same index.
i32x CPositionPacket::m_fn_iRegisterActor(i32x _iIndex, CPositionInterface *_poActor)
{
    ZV_ASSERT(_poActor != NULL, "registering a NULL Actor!");
    ZV_ASSERT(_iIndex >= 0 && _iIndex < m_iNumActors, "Bad parameter.");
    // Tested apart from the assertion, so an index outside the field writes nothing. The index is
    // returned either way.
    if (_iIndex >= 0 && _iIndex < m_iNumActors)
        m_a200_poActors[_iIndex] = _poActor;
    return _iIndex;
}

i32x CPositionPacket::m_fn_iGetAdditionalHeaderSize() const
{
    // 32 bytes for packet 2 and 8 for the other. The choice rests on the packet id, not on the
    // class, and serves both the length sent and the length demanded on reading.
    return m_oHeader.m_iPacketId == eRacePacketId_PositionAndWeather ? i32x(sizeof(SPositionAndWeatherHeader))
                                                                    : i32x(sizeof(SPositionHeader));
}

// The level indexes s_a2_iFractionBits, so it must be 0 or 1. The widths set here have to agree
// with those m_fn_bCheckAdditionalHeader works out from a received header.
void CPositionPacket::m_fn_vDefineTypes(i32x _iLOD)
{
    m_fn_vDefineDataType(TYPE_POSITION, 0, m_iPositionPrecision, s_a2_iFractionBits[_iLOD], 0);
    m_fn_vDefineDataType(TYPE_SPEED, 0, m_iSpeedPrecision, s_a2_iFractionBits[_iLOD], 0);
    m_fn_vDefineDataType(TYPE_LINE, 0, s_iLineBits, 0, 0);
}

// Widening takes effect at once, while narrowing has to wear the stability counter down below zero
// first. This keeps the layout from flipping back and forth when the spread hovers around a power
// of two.
void CPositionPacket::m_fn_vSetLayout(i32x _iLOD, i32x _iPositionPrecision, i32x _iSpeedPrecision, bool _bForced)
{
    const bool bSameLOD = _iLOD == m_ePacketLOD;
    // Nothing would change, so the types are not defined again. The stability counter stays as it
    // is too.
    if (bSameLOD && (_iPositionPrecision == m_iPositionPrecision || _iPositionPrecision == -1) &&
        (_iSpeedPrecision == m_iSpeedPrecision || _iSpeedPrecision == -1))
        return;
    // A change of level or a forced call skips the waiting: a reader has to take over the sender's
    // widths immediately.
    if (!_bForced && bSameLOD)
    {
        bool bChangeRequired = false;
        // Position and speed share one counter. If a full counter meets a position one bit too
        // wide and a speed that fits, each call does -2 then +1: after 60 calls it stands at 0 and
        // the layout is kept, and the 61st call brings it to -1 and narrows it.
        for (const auto &[iCurrent, iRequested] : {std::pair{m_iPositionPrecision, _iPositionPrecision},
                                                   std::pair{m_iSpeedPrecision, _iSpeedPrecision}})
        {
            if (iRequested < 1)
                continue;
            // One value that needs more bits is enough to force the change, however high the
            // counter is, since the old width could not hold it.
            if (iCurrent < iRequested)
                bChangeRequired = true;
            else if (iCurrent == iRequested)
                m_iStabilityCounter = std::min(m_iStabilityCounter + 1, s_iStabilityMax);
            else
                m_iStabilityCounter -= 2;
        }
        // Wider than needed, but not for long enough yet: keep the layout.
        if (!bChangeRequired && m_iStabilityCounter >= 0)
            return;
    }
    m_ePacketLOD = _iLOD;
    if (_iPositionPrecision > 0)
        m_iPositionPrecision = _iPositionPrecision;
    if (_iSpeedPrecision > 0)
        m_iSpeedPrecision = _iSpeedPrecision;
    // A new layout starts with full credit, so it cannot be narrowed again straight away.
    m_iStabilityCounter = s_iStabilityMax;
    // Comes after the members are stored, because m_fn_vDefineTypes takes its widths from them.
    m_fn_vDefineDataTypes();
    ZV_ASSERT(m_ePacketLOD != eRacePacketLOD_NotInitialized, "pas cool");
    ZV_ASSERT(_iPositionPrecision <= m_iPositionPrecision, "pas cool");
    ZV_ASSERT(_iSpeedPrecision <= m_iSpeedPrecision, "pas cool");
}

// An empty slot gives false and zeros, which lets callers tell it from a rider who stands at
// position 0. The arrays need room for m_iNumActors entries; the line array may be null.
void CPositionPacket::m_fn_vReadEachActor(f32x *_pfPosition, f32x *_pfSpeed, f32x *_pfLine, bool *_pbActor) const
{
    for (i32x i = 0; i < m_iNumActors; ++i)
    {
        CPositionInterface *poActor = m_a200_poActors[i];
        _pbActor[i] = poActor != nullptr;
        _pfPosition[i] = poActor ? poActor->m_fn_fGetPosition() : 0.0f;
        _pfSpeed[i] = poActor ? poActor->m_fn_fGetSpeed() : 0.0f;
        if (_pfLine)
            _pfLine[i] = poActor ? poActor->m_fn_fGetLine() : 0.0f;
    }
}

// Updates the minimums, the sendable flag and the layout from fresh readings without writing any
// values.
void CPositionPacket::m_fn_vComputeRanges()
{
    f32x a200_fPosition[MAX_MANAGED_CYCLISTS], a200_fSpeed[MAX_MANAGED_CYCLISTS];
    bool a200_bActor[MAX_MANAGED_CYCLISTS];
    m_fn_vReadEachActor(a200_fPosition, a200_fSpeed, nullptr, a200_bActor);
    m_fn_vComputeRanges(a200_fPosition, a200_fSpeed, a200_bActor);
}

void CPositionPacket::m_fn_vComputeRanges(const f32x *_pfPosition, const f32x *_pfSpeed, const bool *_pbActor)
{
    // Starting from opposite infinities, the first rider replaces both ends, and a field without
    // riders is recognised afterwards by minimum > maximum.
    f32x fMinPosition = INFINITY, fMaxPosition = -INFINITY, fMinSpeed = INFINITY, fMaxSpeed = -INFINITY;
    for (i32x i = 0; i < m_iNumActors; ++i)
        if (_pbActor[i])
        {
            const f32x fPosition = _pfPosition[i], fSpeed = _pfSpeed[i];
            fMinPosition = std::min(fMinPosition, fPosition);
            fMaxPosition = std::max(fMaxPosition, fPosition);
            fMinSpeed = std::min(fMinSpeed, fSpeed);
            fMaxSpeed = std::max(fMaxSpeed, fSpeed);
        }
    // Zeros in place of the infinities keep an empty field sendable, with one integer bit for each
    // type.
    if (fMinPosition > fMaxPosition) // no actor
        fMinPosition = fMaxPosition = fMinSpeed = fMaxSpeed = 0.0f;
    ZV_ASSERT(fMinPosition <= fMaxPosition, "fMin<=fMax");
    // Set again on every call, so one refused cycle does not block the next. An infinite reading
    // from one rider holds back the whole packet.
    m_bSendable = std::isfinite(fMinPosition) && std::isfinite(fMaxPosition) && std::isfinite(fMinSpeed) &&
                  std::isfinite(fMaxSpeed);
    if (!m_bSendable)
        return;
    const i32x iPositionNeededPrecision = fn_iNeededPrecision(fMinPosition, fMaxPosition);
    const i32x iSpeedNeededPrecision = fn_iNeededPrecision(fMinSpeed, fMaxSpeed);
    // The header carries whole numbers, so the minimum is rounded down: 1234.75 becomes 1234 and
    // the rider is sent as 0.75. Rounding down also keeps the relative values from going negative.
    m_fMinPosition = std::floor(fMinPosition);
    m_fMinSpeed = std::floor(fMinSpeed);
    // Precisions the header or the coder cannot hold would spoil every value after them.
    if (iPositionNeededPrecision > 31 || iSpeedNeededPrecision > 7 ||
        iPositionNeededPrecision + s_a2_iFractionBits[1] > 32)
    {
        // The coder limit is taken at level 1, whichever level is in use: a 27-bit position with 5
        // fraction bits makes 32 and passes, 28 bits do not. The current layout stays untouched.
        m_bSendable = false;
        return;
    }
    m_fn_vSetLayout(m_ePacketLOD, iPositionNeededPrecision, iSpeedNeededPrecision, false);
    // Holds because m_fn_vSetLayout may put off a narrower width but applies a wider one at once.
    ZV_ASSERT(iPositionNeededPrecision <= m_iPositionPrecision, "pas cool");
    ZV_ASSERT(iSpeedNeededPrecision <= m_iSpeedPrecision, "pas cool");
}

void CPositionPacket::m_fn_vWriteActors()
{
    // Each actor is read once (the getters only read); the ranges and the three rows of values
    // come from those readings.
    f32x a200_fPosition[MAX_MANAGED_CYCLISTS], a200_fSpeed[MAX_MANAGED_CYCLISTS], a200_fLine[MAX_MANAGED_CYCLISTS];
    bool a200_bActor[MAX_MANAGED_CYCLISTS];
    m_fn_vReadEachActor(a200_fPosition, a200_fSpeed, a200_fLine, a200_bActor);
    // Has to run before the rows are built: it sets the minimums that are subtracted below and the
    // widths the coder uses.
    m_fn_vComputeRanges(a200_fPosition, a200_fSpeed, a200_bActor);
    if (!m_bSendable)
    {
        Log::m_fn_poPrint("[InRacePacket] position packet %i not sent: positions or speeds out of range\n",
                          m_oHeader.m_iPacketId);
        return;
    }
    // The last actor first, as the packet lays them out.
    f32x a200_fRow[MAX_MANAGED_CYCLISTS];
    for (i32x i = m_iNumActors - 1, k = 0; i >= 0; --i, ++k)
    {
        // An empty slot is written as the minimum, a relative 0. It still takes its place in the
        // row, so the riders after it keep theirs.
        const f32x fSplinstPosition = a200_bActor[i] ? a200_fPosition[i] : m_fMinPosition;
        const f32x fRelativstPosition = fSplinstPosition - m_fMinPosition;
        // Checks that the f32 subtraction lost nothing, as the receiver rebuilds the position by
        // adding the minimum back.
        ZV_ASSERT(fRelativstPosition + m_fMinPosition == fSplinstPosition, "precision problem...");
        a200_fRow[k] = fRelativstPosition;
    }
    // The three rows go out as positions, speeds, lines; m_fn_vReadActors consumes them in that
    // same order.
    m_poCoder->vWriteFloats(a200_fRow, m_iNumActors, TYPE_POSITION);
    for (i32x i = m_iNumActors - 1, k = 0; i >= 0; --i, ++k)
    {
        const f32x fSplineSpeed = a200_bActor[i] ? a200_fSpeed[i] : m_fMinSpeed;
        const f32x fRelativeSpeed = fSplineSpeed - m_fMinSpeed;
        ZV_ASSERT(fRelativeSpeed + m_fMinSpeed == fSplineSpeed, "precision problem...");
        a200_fRow[k] = fRelativeSpeed;
    }
    m_poCoder->vWriteFloats(a200_fRow, m_iNumActors, TYPE_SPEED);
    i32x a200_iLine[MAX_MANAGED_CYCLISTS];
    // A line off the road would spill into the next value.
    for (i32x i = m_iNumActors - 1, k = 0; i >= 0; --i, ++k)
        a200_iLine[k] = i32x(std::clamp(a200_fLine[i], 0.0f, 1.0f) * s_fLineScale);
    // The ratio is truncated to 0..63: 0.5 * 63 = 31.5 goes out as 31. Empty slots carry 0.
    m_poCoder->vWriteInts(a200_iLine, m_iNumActors, TYPE_LINE);
    if (!m_fn_bPackHeader())
    {
        // The rows are already in the coder at this point, so this flag, reported by
        // m_fn_bIsSendable, is what marks the packet as unusable.
        m_bSendable = false;
        Log::m_fn_poPrint("[InRacePacket] position packet %i not sent: its header cannot hold the field\n",
                          m_oHeader.m_iPacketId);
    }
}

// Writes the widths currently in force, which may be wider than this cycle needs, because the
// receiver must decode with exactly those.
bool CPositionPacket::m_fn_bPackHeader()
{
    SPositionHeader &roHeader = m_uHeader.stPosition;
    const f32x fMaxPosition = 65535.0f, fMaxSpeed = 511.0f;
    const bool bFits = m_ePacketLOD >= 0 && m_ePacketLOD <= 1 && m_iPositionPrecision <= 31 && m_iSpeedPrecision <= 7 &&
                       m_fMinPosition >= 0.0f && m_fMinPosition <= fMaxPosition && m_fMinSpeed >= 0.0f &&
                       m_fMinSpeed <= fMaxSpeed;
    // Minimums that do not fit are replaced by 0, since converting an out-of-range float to an
    // integer is undefined.
    roHeader.m_fn_vSet(m_ePacketLOD, m_iPositionPrecision, m_iSpeedPrecision,
                       bFits ? i32x(m_fMinPosition) : 0, bFits ? i32x(m_fMinSpeed) : 0);
    ZV_ASSERT(bFits, "not enough precision");
    return bFits;
}

// Needs the additional header read beforehand, for the minimums and the widths.
void CPositionPacket::m_fn_vReadActors()
{
    for (i32x i = m_iNumActors - 1; i >= 0; --i)
    {
        // Read even when the slot is empty; skipping it would shift every later value in the
        // stream.
        const f32x fPosition = m_poReader->fReadFloat(TYPE_POSITION) + m_fMinPosition;
        if (m_a200_poActors[i])
            m_a200_poActors[i]->m_fn_vSetPosition(fPosition);
    }
    for (i32x i = m_iNumActors - 1; i >= 0; --i)
    {
        const f32x fSpeed = m_poReader->fReadFloat(TYPE_SPEED) + m_fMinSpeed;
        if (m_a200_poActors[i])
            m_a200_poActors[i]->m_fn_vSetSpeed(fSpeed);
    }
    for (i32x i = m_iNumActors - 1; i >= 0; --i)
    {
        // Undoes the writer's scaling: 31 gives 0.492, which is set on the rider as about 0.494
        // after the mapping to 0.1..0.9.
        const f32x fRatio = f32x(m_poReader->iReadInt(TYPE_LINE)) / s_fLineScale;
        // The client keeps riders between 0.1 and 0.9 of the road's width.
        if (m_a200_poActors[i])
            m_a200_poActors[i]->m_fn_vSetLine(0.1f * (1.0f - fRatio) + 0.9f * fRatio);
    }
    m_fn_vNotify(m_oHeader.m_iPacketId);
}

// The pointer leads into the packet itself, so it is good only while the packet lives and shows
// whatever was packed last. Both union members begin with the position header, so one address
// serves both sizes.
const void *CPositionPacket::m_fn_pGetAdditionalHeader(i32x &_riLength) const
{
    _riLength = m_fn_iGetAdditionalHeaderSize();
    return &m_uHeader;
}

// Returns the number of bytes consumed, or 0 with nothing changed when the bytes are missing or
// too few.
i32x CPositionPacket::m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x)
{
    const i32x iSize = m_fn_iGetAdditionalHeaderSize();
    if (!_pBytes || _iAvailable < iSize)
        return 0;
    memcpy(&m_uHeader, _pBytes, size_t(iSize));
    const SPositionHeader &roHeader = m_uHeader.stPosition;
    m_fMinPosition = f32x(roHeader.m_fn_iGetMinPosition());
    m_fMinSpeed = f32x(roHeader.m_fn_iGetMinSpeed());
    ZV_ASSERT(roHeader.m_fn_iGetLOD() >= 0, "m_uHeader.stPosition.m_ePacketLOD>=0");
    // Forced, so that the sender's level and widths replace the reader's own before the values are
    // decoded.
    m_fn_vSetLayout(roHeader.m_fn_iGetLOD(), roHeader.m_fn_iGetPositionPrecision(), roHeader.m_fn_iGetSpeedPrecision(),
                    true);
    return iSize;
}

// Judges a received header without changing the packet. It takes no length, so the caller must
// provide at least the full header; _rszWhy is set only on refusal.
bool CPositionPacket::m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const
{
    SPositionHeader oHeader;
    memcpy(&oHeader, _pBytes, sizeof(oHeader));
    const i32x iLOD = oHeader.m_fn_iGetLOD();
    // Must come before the table lookup below, which the level indexes; the field can also read
    // back as -1 or -2.
    if (iLOD != eRacePacketLOD_0 && iLOD != eRacePacketLOD_1)
    {
        _rszWhy = "unknown level of detail";
        return false;
    }
    const i32x iFraction = s_a2_iFractionBits[iLOD];
    const i32x iPosition = oHeader.m_fn_iGetPositionPrecision(), iSpeed = oHeader.m_fn_iGetSpeedPrecision();
    // A full value may not exceed 32 bits, which allows a position up to 30 integer bits at level
    // 0 and 27 at level 1.
    if (iPosition < 1 || iSpeed < 1 || iPosition + iFraction > 32 || iPosition > 30)
    {
        _rszWhy = "precisions out of range";
        return false;
    }
    _piWidths[TYPE_POSITION] = iPosition + iFraction;
    _piWidths[TYPE_SPEED] = iSpeed + iFraction;
    _piWidths[TYPE_LINE] = s_iLineBits;
    return true;
}

// ---------------------------------------------------------------- packet 2

CPositionAndWeatherPacket::CPositionAndWeatherPacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumActors,
                                                     CWeatherInterface *_poWeather)
    : CPositionPacket(_poMemBlock, _iPacketId, _iNumActors), m_poWeather(_poWeather)
{
    // The base class picks the 32-byte header by this id; with another id the weather would not be
    // sent.
    ZV_ASSERT(_iPacketId == eRacePacketId_PositionAndWeather, "Bad parameter.");
}

// The position part is packed first and alone decides the result; the weather values are copied in
// as they come.
bool CPositionAndWeatherPacket::m_fn_bPackHeader()
{
    const bool bFits = CPositionPacket::m_fn_bPackHeader();
    SPositionAndWeatherHeader &roHeader = m_uHeader.stPositionAndWeather;
    if (!m_poWeather)
        return bFits;
    CVector oWind{0.0f, 0.0f, 0.0f};
    m_poWeather->m_fn_vGetWind(oWind);
    roHeader.m_a3_fWind[0] = oWind.m_fX;
    roHeader.m_a3_fWind[1] = oWind.m_fY;
    roHeader.m_a3_fWind[2] = oWind.m_fZ;
    roHeader.m_fRainIntensity = m_poWeather->m_fn_fGetRainIntensity();
    roHeader.m_fSnowIntensity = m_poWeather->m_fn_fGetSnowIntensity();
    const i32x iWinner = m_poWeather->m_fn_iGetWinningCyclist();
    // The winner travels in a single byte, where a value of -1 would become 255.
    ZV_ASSERT(iWinner < 256, "m_poWeather->m_fn_iGetWinningCyclist()<256");
    roHeader.m_uiWinningCyclist = ui8x(iWinner);
    return bFits;
}

i32x CPositionAndWeatherPacket::m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId)
{
    const i32x iSize = i32x(sizeof(SPositionAndWeatherHeader));
    // Checked here as well as in the base call at the end, because the weather is handed on before
    // that call.
    if (!_pBytes || _iAvailable < iSize)
        return 0;
    SPositionAndWeatherHeader oHeader;
    memcpy(&oHeader, _pBytes, sizeof(oHeader));
    if (m_poWeather)
    {
        m_poWeather->m_fn_vSetRainIntensity(oHeader.m_fRainIntensity);
        m_poWeather->m_fn_vSetSnowIntensity(oHeader.m_fSnowIntensity);
        m_poWeather->m_fn_vSetWind(CVector{oHeader.m_a3_fWind[0], oHeader.m_a3_fWind[1], oHeader.m_a3_fWind[2]});
        m_poWeather->m_fn_vSetWinningCyclist(oHeader.m_uiWinningCyclist);
    }
    // Stores the header and sets the minimums and widths. For packet 2 it returns 32, the position
    // part included.
    return CPositionPacket::m_fn_iReadAdditionalHeader(_pBytes, _iAvailable, _iPacketId);
}

bool CPositionAndWeatherPacket::m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths,
                                                            const char *&_rszWhy) const
{
    if (!CPositionPacket::m_fn_bCheckAdditionalHeader(_pBytes, _piWidths, _rszWhy))
        return false;
    SPositionAndWeatherHeader oHeader;
    memcpy(&oHeader, _pBytes, sizeof(oHeader));
    // The comparisons are false for NaN, so the finite test only spells it out; both ends, 0 and
    // 1, are accepted.
    const auto fn_bIntensity = [](f32x _f) { return std::isfinite(_f) && _f >= 0.0f && _f <= 1.0f; };
    // Wind components need only be finite; they may be negative and have no upper limit.
    if (!fn_bIntensity(oHeader.m_fRainIntensity) || !fn_bIntensity(oHeader.m_fSnowIntensity) ||
        !std::isfinite(oHeader.m_a3_fWind[0]) || !std::isfinite(oHeader.m_a3_fWind[1]) ||
        !std::isfinite(oHeader.m_a3_fWind[2]))
    {
        _rszWhy = "bad weather values";
        return false;
    }
    // The no-rider mark passes as it is; other values must be an index below the number of riders.
    if (oHeader.m_uiWinningCyclist != RACEPACKET_NO_CYCLIST && oHeader.m_uiWinningCyclist >= m_iNumCyclists)
    {
        _rszWhy = "winning rider out of range";
        return false;
    }
    return true;
}
