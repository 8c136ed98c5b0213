// Packet 3, the vehicles' camera infos: an 8-bit followed rider and a 2-bit state per vehicle.
#include "inraceserver/CameratInfosPacket.h"
#include "basic/Assert.h"
#include <cstring>

namespace
{
// These numbers are the data types given to the coder and the reader, and also index the width
// table, so the two must keep the same order.
enum
{
    TYPE_FOLLOWED,
    TYPE_STATE,
    TYPE_COUNT
};
const i32x s_a2_iWidths[TYPE_COUNT] = {8, 2};
} // namespace

CCameratInfosPacket::CCameratInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors)
    : CInRacePacket(_poMemBlock, eRacePacketId_CameraInfos, TYPE_COUNT, _iNumActors)
{
}

// The range test is repeated after the assertion so that a bad index is dropped even where
// assertions are compiled out. The index is returned either way, so it does not tell whether the
// camera was stored.
i32x CCameratInfosPacket::m_fn_iRegisterCamera(i32x _iIndex, CCameraInterface *_poCamera)
{
    ZV_ASSERT(_poCamera != NULL, "registering a NULL Camera!");
    ZV_ASSERT(_iIndex >= 0 && _iIndex < m_iNumActors, "Bad parameter.");
    if (_iIndex >= 0 && _iIndex < m_iNumActors)
        m_a200_poCameras[_iIndex] = _poCamera;
    return _iIndex;
}

// The level of detail is ignored: both levels use the same widths and no fraction bits.
void CCameratInfosPacket::m_fn_vDefineTypes(i32x)
{
    for (i32x i = 0; i < TYPE_COUNT; ++i)
        m_fn_vDefineDataType(i, 0, s_a2_iWidths[i], 0, 0);
}

// Writes all followed riders, then all states, last actor first. An empty slot still writes a
// value, so the layout does not depend on who is registered.
void CCameratInfosPacket::m_fn_vWriteActors()
{
    for (i32x iActor = m_iNumActors - 1; iActor >= 0; --iActor)
        m_poCoder->vWriteInt(m_a200_poCameras[iActor] ? m_a200_poCameras[iActor]->m_fn_iGetFollowedCyclist()
                                                      : i32x(RACEPACKET_NO_CYCLIST),
                             TYPE_FOLLOWED);
    for (i32x iActor = m_iNumActors - 1; iActor >= 0; --iActor)
        m_poCoder->vWriteInt(m_a200_poCameras[iActor] ? m_a200_poCameras[iActor]->m_fn_iGetCameraState() : 0,
                             TYPE_STATE);
}

void CCameratInfosPacket::m_fn_vReadActors()
{
    for (i32x iActor = m_iNumActors - 1; iActor >= 0; --iActor)
    {
        // The value is read even for an empty slot; skipping it would shift all later values.
        const i32x iFollowed = m_poReader->iReadInt(TYPE_FOLLOWED);
        if (m_a200_poCameras[iActor])
            m_a200_poCameras[iActor]->m_fn_vSetFollowedCyclist(iFollowed);
    }
    for (i32x iActor = m_iNumActors - 1; iActor >= 0; --iActor)
    {
        const i32x iState = m_poReader->iReadInt(TYPE_STATE);
        if (m_a200_poCameras[iActor])
            m_a200_poCameras[iActor]->m_fn_vSetCameraState(iState);
    }
    // Listeners are told only after both passes, when riders and states are complete.
    m_fn_vNotify(eRacePacketId_CameraInfos);
}

const void *CCameratInfosPacket::m_fn_pGetAdditionalHeader(i32x &_riLength) const
{
    _riLength = 4;
    return &m_ePacketLOD;
}

i32x CCameratInfosPacket::m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x)
{
    if (!_pBytes || _iAvailable < 4)
        return 0;
    i32x iLOD = 0;
    // Copied bytewise because the buffer may not be aligned for an integer.
    memcpy(&iLOD, _pBytes, 4);
    m_fn_vSetPacketLOD(iLOD);
    return 4;
}

bool CCameratInfosPacket::m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const
{
    i32x iLOD = 0;
    memcpy(&iLOD, _pBytes, 4);
    if (iLOD != eRacePacketLOD_0 && iLOD != eRacePacketLOD_1)
    {
        _rszWhy = "unknown level of detail";
        return false;
    }
    for (i32x i = 0; i < TYPE_COUNT; ++i)
        _piWidths[i] = s_a2_iWidths[i];
    return true;
}

bool CCameratInfosPacket::m_fn_bCheckValue(i32x _iType, ui32x _uiRaw) const
{
    // With 150 riders, 149 passes and 150 fails unless it equals RACEPACKET_NO_CYCLIST.
    if (_iType == TYPE_FOLLOWED)
        return _uiRaw == RACEPACKET_NO_CYCLIST || _uiRaw < ui32x(m_iNumCyclists);
    // Two bits can hold 0 to 3, but only 0 and 1 are accepted.
    return _uiRaw <= 1u;
}
