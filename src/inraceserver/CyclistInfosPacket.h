// Packet 0: the riders' infos (action, order, sensation, heart rate, gauges, gears), one variant
// per race kind, each a table of the values it carries and their widths.
#pragma once
#include "inraceserver/InRacePacket.h"

// The values of CCyclistInfosInterface, numbered as its getters.
enum eCyclistInfo : i32x
{
    eCyclistInfo_AIAction = 1,
    eCyclistInfo_NetAction,
    eCyclistInfo_Sensation,
    eCyclistInfo_HeartRate,
    eCyclistInfo_PhysioGauge1,
    eCyclistInfo_PhysioGauge2,
    eCyclistInfo_PhysioGauge3,
    eCyclistInfo_PhysioGauge4,
    eCyclistInfo_PhysioLevel,
    eCyclistInfo_StatusFlag,
    eCyclistInfo_RelayActive,
    eCyclistInfo_SkipsRelays,
    eCyclistInfo_Chainring,
    eCyclistInfo_Sprocket,
    eCyclistInfo_Cadence
};

class CCyclistInfosPacket : public CInRacePacket
{
public:
    // One data type: the value it carries, float or integer, integer bits, fraction bits by LOD.
    struct SField
    {
        eCyclistInfo m_eInfo;
        bool m_bFloat;
        i32x m_iEntireBits;
        i32x m_a2_iDecimalBits[2];
    };

    i32x m_fn_iRegisterCyclist(i32x _iIndex, CCyclistInfosInterface *_poCyclist);
    CCyclistInfosInterface *m_fn_poGetCyclist(i32x _iIndex) const;

    void m_fn_vWriteActors() override;
    void m_fn_vReadActors() override;
    const void *m_fn_pGetAdditionalHeader(i32x &_riLength) const override;
    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override;

protected:
    CCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors, const SField *_poFields, i32x _iNumFields);

    i32x m_fn_iGetAdditionalHeaderSize() const override { return 4; }
    bool m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const override;
    bool m_fn_bCheckValue(i32x _iType, ui32x _uiRaw) const override;
    void m_fn_vDefineTypes(i32x _iLOD) override;

    const SField *m_poFields;
    i32x m_iNumFields;
    CCyclistInfosInterface *m_a200_poCyclists[MAX_MANAGED_CYCLISTS] = {};
};

class CNormalCyclistInfosPacket : public CCyclistInfosPacket
{
public:
    CNormalCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors);
};

class CTimeTrialCyclistInfosPacket : public CCyclistInfosPacket
{
public:
    CTimeTrialCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors);
};

class CTeamTimeTrialCyclistInfosPacket : public CCyclistInfosPacket
{
public:
    CTeamTimeTrialCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors);
};
