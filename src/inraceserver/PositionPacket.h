// Packets 1 and 2: positions and speeds relative to the field's minimum, with widths chosen per
// send cycle from the field's spread (kept until narrower packets have outweighed the others),
// and the lines across the road; packet 2 adds the race weather and the winner to its header.
#pragma once
#include "inraceserver/InRacePacket.h"

class CPositionPacket : public CInRacePacket
{
public:
    // The packed additional header; bits no field covers are left as they were.
    struct SPositionHeader
    {
        ui32x m_a2_uiWords[2];

        i32x m_fn_iGetLOD() const; // signed 2 bits
        i32x m_fn_iGetPositionPrecision() const { return i32x((m_a2_uiWords[0] >> 2) & 0x1Fu); }
        i32x m_fn_iGetSpeedPrecision() const { return i32x((m_a2_uiWords[0] >> 7) & 0x7u); }
        i32x m_fn_iGetMinPosition() const { return i32x((m_a2_uiWords[0] >> 10) & 0xFFFFu); }
        i32x m_fn_iGetMinSpeed() const { return i32x(m_a2_uiWords[1] & 0x1FFu); }
        void m_fn_vSet(i32x _iLOD, i32x _iPositionPrecision, i32x _iSpeedPrecision, i32x _iMinPosition, i32x _iMinSpeed);
    };
    struct SPositionAndWeatherHeader
    {
        SPositionHeader m_oPosition;
        f32x m_fRainIntensity;
        f32x m_fSnowIntensity;
        f32x m_a3_fWind[3];
        ui8x m_uiWinningCyclist;
        ui8x m_a3_uiUnused[3];
    };
    union UHeader
    {
        SPositionHeader stPosition;
        SPositionAndWeatherHeader stPositionAndWeather;
    };

    CPositionPacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumActors);

    i32x m_fn_iRegisterActor(i32x _iIndex, CPositionInterface *_poActor);
    // -1 for a precision keeps it.
    void m_fn_vSetLayout(i32x _iLOD, i32x _iPositionPrecision, i32x _iSpeedPrecision, bool _bForced);
    void m_fn_vComputeRanges();

    void m_fn_vWriteActors() override;
    void m_fn_vReadActors() override;
    const void *m_fn_pGetAdditionalHeader(i32x &_riLength) const override;
    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override;
    // A field beyond what the header's minimums and precisions hold would be decoded wrongly.
    bool m_fn_bIsSendable() const override { return m_bSendable; }

    i32x m_iPositionPrecision = 1;
    i32x m_iSpeedPrecision = 1;
    f32x m_fMinPosition = 0.0f;
    f32x m_fMinSpeed = 0.0f;
    i32x m_iStabilityCounter = 0;
    UHeader m_uHeader = {};

protected:
    i32x m_fn_iGetAdditionalHeaderSize() const override;
    bool m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const override;
    void m_fn_vDefineTypes(i32x _iLOD) override;
    // Packs the header of the values just written; false when one does not fit its field.
    virtual bool m_fn_bPackHeader();
    // The ranges of the given readings of the actors (only those flagged present count).
    void m_fn_vComputeRanges(const f32x *_pfPosition, const f32x *_pfSpeed, const bool *_pbActor);
    // Reads each registered actor once (the line only when asked): its presence, place and speed.
    void m_fn_vReadEachActor(f32x *_pfPosition, f32x *_pfSpeed, f32x *_pfLine, bool *_pbActor) const;

    CPositionInterface *m_a200_poActors[MAX_MANAGED_CYCLISTS] = {};
    bool m_bSendable = true;
};

class CPositionAndWeatherPacket : public CPositionPacket
{
public:
    CPositionAndWeatherPacket(Mem_CBlock *_poMemBlock, i32x _iPacketId, i32x _iNumActors, CWeatherInterface *_poWeather);

    i32x m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId) override;

    CWeatherInterface *m_poWeather;

protected:
    bool m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const override;
    bool m_fn_bPackHeader() override;
};

static_assert(sizeof(CPositionPacket::SPositionHeader) == 8, "the position header is 8 bytes");
static_assert(sizeof(CPositionPacket::SPositionAndWeatherHeader) == 32, "the weather header is 32 bytes");
