// The in-race packets' base: level of detail, the local hand-over and the checks of a received
// payload (length, identifier, header values, then every value of every actor) that run before
// anything of it is applied.
#include "inraceserver/InRacePacket.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cmath>
#include <cstring>

f32x fn_fGetRacePacketPeriod(i32x _iRemoteClients, f32x _fBandwidth)
{
    if (_iRemoteClients <= 0)
        return 0.1f;
    // A bandwidth of 53248 gives 0.2 s. Zero or less gives 0, which leaves the floor alone to
    // decide: 0.08 s for two remote viewers.
    f32x fPeriod = _fBandwidth > 0.0f ? 10649.6f / _fBandwidth : 0.0f;
    return std::max(fPeriod, 0.16f / f32x(_iRemoteClients));
}

// The count is clamped twice because the base is built before m_iNumActors is set; both must get
// the same number, or the coder and the loops over the actors would disagree.
CInRacePacket::CInRacePacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumDataTypes, i32x _iNumActors)
    : NetActor(_poMemBlock, _iNumDataTypes, std::clamp(_iNumActors, 0, i32x(MAX_MANAGED_CYCLISTS))),
      m_iNumActors(std::clamp(_iNumActors, 0, i32x(MAX_MANAGED_CYCLISTS)))
{
    ZV_ASSERT(_iNumActors >= 0 && _iNumActors <= MAX_MANAGED_CYCLISTS, "Bad parameter.");
    m_oHeader.m_iPacketId = _iPacketId;
}

// The level is stored before the types are defined, since m_fn_vDefineDataTypes reads it. The
// coder has to exist by then: a second call with the same level returns at once and defines
// nothing.
void CInRacePacket::m_fn_vSetPacketLOD(i32x _iLOD)
{
    if (_iLOD == m_ePacketLOD)
        return;
    m_ePacketLOD = _iLOD;
    m_fn_vDefineDataTypes();
}

void CInRacePacket::m_fn_vDefineDataTypes()
{
    ZV_ASSERT(m_poCoder, "Ruvuroz InRacePacket : Data buffer not allocated !");
    if (!m_poCoder)
        return;
    if (m_ePacketLOD != eRacePacketLOD_0 && m_ePacketLOD != eRacePacketLOD_1)
    {
        ZV_ASSERT(false, "uncoded packet LOD...");
        return;
    }
    m_fn_vDefineTypes(m_ePacketLOD);
    for (i32x i = 0; i < m_poCoder->iGetNumDataType(); ++i)
    {
        // Set on coder and reader alike, so that the two keep the same view of which types are
        // present.
        m_poCoder->vSetMustSend(i, 1);
        m_poReader->vSetMustSend(i, 1);
    }
}

void CInRacePacket::m_fn_vNotify(i32x _iPacketId)
{
    if (m_poListener)
        m_poListener->m_fn_vOnPacketRead(_iPacketId);
}

// Has to run on the server's packet before a client's packet takes its values with
// m_fn_vTakeLocalPacket.
void CInRacePacket::m_fn_vWriteLocal(f32x _fTime)
{
    m_poCoder->vResetWrite();
    m_fn_vWriteActors();
    m_oHeader.m_fDeltaTimeFromStartRaceInS = _fTime;
}

void CInRacePacket::m_fn_vTakeLocalPacket(const CInRacePacket *_poServerPacket)
{
    if (!_poServerPacket)
        return;
    m_fn_vCopyAdditionalHeader(_poServerPacket);
    m_fn_vApplyLocalPacket(_poServerPacket);
}

namespace
{
// Returns false in every case, so that a check can log its reason and refuse in a single return.
bool fn_bDrop(i32x _iPacketId, const char *_szWhy)
{
    Log::m_fn_poPrint("[InRacePacket] received packet %i dropped: %s\n", _iPacketId, _szWhy);
    return false;
}

// Bits from position _iBit of a little-endian bit stream, least significant first.
ui32x fn_uiPeekBits(const ui8x *_pBytes, i32x _iBit, i32x _iWidth)
{
    ui32x uiValue = 0;
    for (i32x i = 0; i < _iWidth; ++i)
    {
        const i32x iBit = _iBit + i;
        // The upper part of the position picks the byte, the low three bits the bit in it:
        // position 11 is bit 3 of byte 1. From byte 0xB4, three bits starting at position 2 read
        // 1, 0, 1 and give 5.
        uiValue |= ui32x((_pBytes[iBit >> 3] >> (iBit & 7)) & 1u) << i;
    }
    return uiValue;
}
} // namespace

// Each test relies on the ones before it: length, then header, then the widths implied by the
// additional header, then the bit count, and only then the values. Moving one up could read past
// the buffer. The packet itself is not changed.
bool CInRacePacket::m_fn_bCheckPacket(const ui8x *_puiBuffer, i32x _iSize) const
{
    const i32x iOwnId = m_oHeader.m_iPacketId;
    const i32x iHeader = m_fn_iGetAdditionalHeaderSize();
    if (!_puiBuffer || _iSize < NETACTOR_HEADER_SIZE + iHeader)
        return fn_bDrop(iOwnId, "shorter than its headers");
    NetActorHeader oHeader;
    memcpy(&oHeader, _puiBuffer, NETACTOR_HEADER_SIZE);
    if (oHeader.m_iPacketId != iOwnId)
        return fn_bDrop(iOwnId, "another packet's identifier");
    // The finite test is needed beside the sign test, because a NaN compares false with 0 and
    // would get through.
    if (!std::isfinite(oHeader.m_fValue1) || !std::isfinite(oHeader.m_fValue2) ||
        !std::isfinite(oHeader.m_fDeltaTimeFromStartRaceInS) || oHeader.m_fDeltaTimeFromStartRaceInS < 0.0f)
        return fn_bDrop(iOwnId, "bad time values");
    const i32x iNumTypes = m_poCoder->iGetNumDataType();
    i32x a_iWidths[16] = {};
    // Must come before the additional header check, which fills one width per type into the 16
    // places.
    if (iNumTypes > 16)
        return fn_bDrop(iOwnId, "too many data types");
    const char *szWhy = "bad additional header";
    if (!m_fn_bCheckAdditionalHeader(_puiBuffer + NETACTOR_HEADER_SIZE, a_iWidths, szWhy))
        return fn_bDrop(iOwnId, szWhy);
    const i32x iAvailableBits = (_iSize - NETACTOR_HEADER_SIZE - iHeader) * 8;
    i32x iNeededBits = 0;
    for (i32x i = 0; i < iNumTypes; ++i)
        iNeededBits += a_iWidths[i] * m_iNumActors;
    // Two types of 10 and 6 bits for 20 actors need 320 bits, or 40 bytes. Extra bits are
    // accepted, as the last byte may be only partly used.
    if (iNeededBits > iAvailableBits)
        return fn_bDrop(iOwnId, "fewer bits than its actors need");
    const ui8x *pBits = _puiBuffer + NETACTOR_HEADER_SIZE + iHeader;
    i32x iBit = 0;
    // Values lie type by type, with all actors of one type in a row, so the type loop must stay
    // the outer one. The position advances by the width of the type just read.
    for (i32x iType = 0; iType < iNumTypes; ++iType)
        for (i32x iActor = 0; iActor < m_iNumActors; ++iActor, iBit += a_iWidths[iType])
            if (!m_fn_bCheckValue(iType, fn_uiPeekBits(pBits, iBit, a_iWidths[iType])))
                return fn_bDrop(iOwnId, "a value out of its range");
    return true;
}
