// Packet 3: the vehicles' camera infos (followed rider, camera state), in the order of packet 2.
#pragma once
#include "inraceserver/InRacePacket.h"

// Reads and writes go through the registered cameras; the packet itself keeps no followed rider or
// state.
class CCameratInfosPacket : public CInRacePacket
{
public:
    CCameratInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors);

    i32x m_fn_iRegisterCamera(i32x _iIndex, CCameraInterface *_poCamera);

    void m_fn_vWriteActors() override;
    void m_fn_vReadActors() override;
    const void *m_fn_pGetAdditionalHeader(i32x &_riLength) const override;
    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override;

protected:
    // Must equal the length that the additional header's writer reports and its reader consumes.
    i32x m_fn_iGetAdditionalHeaderSize() const override { return 4; }
    bool m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const override;
    bool m_fn_bCheckValue(i32x _iType, ui32x _uiRaw) const override;
    void m_fn_vDefineTypes(i32x _iLOD) override;

    // Indexed by actor and null until registered; a null slot is written with defaults and its
    // received value is dropped.
    CCameraInterface *m_a200_poCameras[MAX_MANAGED_CYCLISTS] = {};
};
