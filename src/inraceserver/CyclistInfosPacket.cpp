// Packet 0, the riders' infos: the three variants' tables and the generic write and read.
#include "inraceserver/CyclistInfosPacket.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_Enums.h"
#include <algorithm>
#include <cstring>

namespace
{
using SField = CCyclistInfosPacket::SField;

// A row's position is its data type number, so reordering rows changes the packet. This table is
// also the longest and sizes the buffers in m_fn_vWriteActors, and its rows follow eCyclistInfo
// from the first on, which the fast path there relies on. The last pair holds the fraction bits
// for the two levels of detail: gauge 1 takes 3 + 2 = 5 bits at the first and 3 + 3 = 6 at the
// second.
const SField s_a10_oNormalFields[] = {
    {eCyclistInfo_AIAction, false, 5, {0, 0}},     {eCyclistInfo_NetAction, false, 4, {0, 0}},
    {eCyclistInfo_Sensation, false, 2, {0, 0}},    {eCyclistInfo_HeartRate, true, 8, {0, 0}},
    {eCyclistInfo_PhysioGauge1, true, 3, {2, 3}},  {eCyclistInfo_PhysioGauge2, true, 3, {3, 3}},
    {eCyclistInfo_PhysioGauge3, true, 3, {3, 3}},  {eCyclistInfo_PhysioGauge4, true, 3, {3, 3}},
    {eCyclistInfo_PhysioLevel, false, 3, {0, 0}},  {eCyclistInfo_StatusFlag, false, 1, {0, 0}},
};
// Carries gear and cadence in place of orders and most gauges. The infos skip numbers, so writing
// takes the general path.
const SField s_a6_oTimeTrialFields[] = {
    {eCyclistInfo_AIAction, false, 5, {0, 0}},    {eCyclistInfo_HeartRate, true, 8, {0, 0}},
    {eCyclistInfo_PhysioGauge1, true, 3, {2, 3}}, {eCyclistInfo_Chainring, false, 2, {0, 0}},
    {eCyclistInfo_Sprocket, false, 4, {0, 0}},    {eCyclistInfo_Cadence, false, 6, {0, 0}},
};
// Gauge 2 has 2 fraction bits at the first level here, against 3 in the road race, so widths
// cannot be shared between variants.
const SField s_a5_oTeamTimeTrialFields[] = {
    {eCyclistInfo_AIAction, false, 5, {0, 0}},     {eCyclistInfo_PhysioGauge1, true, 3, {2, 3}},
    {eCyclistInfo_PhysioGauge2, true, 3, {2, 3}},  {eCyclistInfo_RelayActive, false, 1, {0, 0}},
    {eCyclistInfo_SkipsRelays, false, 1, {0, 0}},
};

// Takes the length from the array's type, so it can be used in constant expressions and cannot
// drift from the table.
template <size_t N>
constexpr i32x fn_iCount(const SField (&)[N])
{
    return i32x(N);
}

// Brings every info to float so that one array can hold them all. The integer fields are at most 6
// bits wide in the tables, far below where a float stops being exact. An unknown info gives 0.
f32x fn_fGet(CCyclistInfosInterface *_po, eCyclistInfo _eInfo)
{
    switch (_eInfo)
    {
    case eCyclistInfo_AIAction: return f32x(_po->m_fn_iGetAIAction());
    case eCyclistInfo_NetAction: return f32x(_po->m_fn_iGetNetAction());
    case eCyclistInfo_Sensation: return f32x(_po->m_fn_iGetSensation());
    case eCyclistInfo_HeartRate: return _po->m_fn_fGetHeartRate();
    case eCyclistInfo_PhysioGauge1: return _po->m_fn_fGetPhysioGauge1();
    case eCyclistInfo_PhysioGauge2: return _po->m_fn_fGetPhysioGauge2();
    case eCyclistInfo_PhysioGauge3: return _po->m_fn_fGetPhysioGauge3();
    case eCyclistInfo_PhysioGauge4: return _po->m_fn_fGetPhysioGauge4();
    case eCyclistInfo_PhysioLevel: return f32x(_po->m_fn_iGetPhysioLevel());
    case eCyclistInfo_StatusFlag: return f32x(_po->m_fn_bGetStatusFlag());
    case eCyclistInfo_RelayActive: return f32x(_po->m_fn_bGetRelayActive());
    case eCyclistInfo_SkipsRelays: return f32x(_po->m_fn_bGetSkipsRelays());
    case eCyclistInfo_Chainring: return f32x(_po->m_fn_iGetChainring());
    case eCyclistInfo_Sprocket: return f32x(_po->m_fn_iGetSprocket());
    case eCyclistInfo_Cadence: return f32x(_po->m_fn_iGetCadence());
    }
    return 0.0f;
}

// The counterpart of fn_fGet. Heart rate and gauges take the float and the others the integer, so
// a field's m_bFloat in the tables has to agree with the case here, or the setter would receive
// the 0 passed for the unused one.
void fn_vSet(CCyclistInfosInterface *_po, eCyclistInfo _eInfo, f32x _fValue, i32x _iValue)
{
    switch (_eInfo)
    {
    case eCyclistInfo_AIAction: _po->m_fn_vSetAIAction(_iValue); break;
    case eCyclistInfo_NetAction: _po->m_fn_vSetNetAction(_iValue); break;
    case eCyclistInfo_Sensation: _po->m_fn_vSetSensation(_iValue); break;
    case eCyclistInfo_HeartRate: _po->m_fn_vSetHeartRate(_fValue); break;
    case eCyclistInfo_PhysioGauge1: _po->m_fn_vSetPhysioGauge1(_fValue); break;
    case eCyclistInfo_PhysioGauge2: _po->m_fn_vSetPhysioGauge2(_fValue); break;
    case eCyclistInfo_PhysioGauge3: _po->m_fn_vSetPhysioGauge3(_fValue); break;
    case eCyclistInfo_PhysioGauge4: _po->m_fn_vSetPhysioGauge4(_fValue); break;
    case eCyclistInfo_PhysioLevel: _po->m_fn_vSetPhysioLevel(_iValue); break;
    case eCyclistInfo_StatusFlag: _po->m_fn_vSetStatusFlag(_iValue); break;
    case eCyclistInfo_RelayActive: _po->m_fn_vSetRelayActive(_iValue); break;
    case eCyclistInfo_SkipsRelays: _po->m_fn_vSetSkipsRelays(_iValue); break;
    case eCyclistInfo_Chainring: _po->m_fn_vSetChainring(_iValue); break;
    case eCyclistInfo_Sprocket: _po->m_fn_vSetSprocket(_iValue); break;
    case eCyclistInfo_Cadence: _po->m_fn_vSetCadence(_iValue); break;
    }
}
} // namespace

// Each value lands at the index of its info number, so the array needs 16 entries, with entry 0
// unused. Entries whose bit is not set are left untouched; callers therefore zero the array first.
void CCyclistInfosInterface::m_fn_vGetInfos(ui32x _uiInfos, f32x *_pfValues)
{
    for (i32x iInfo = eCyclistInfo_AIAction; iInfo <= eCyclistInfo_Cadence; ++iInfo)
        if ((_uiInfos >> iInfo) & 1u)
            _pfValues[iInfo] = fn_fGet(this, eCyclistInfo(iInfo));
}

void CCyclistInfosInterface::m_fn_vGetInfosAcross(ui32x _uiInfos, f32x *_pfColumn, i32x _iStride, i32x _iCount)
{
    f32x a16_fInfo[16] = {};
    m_fn_vGetInfos(_uiInfos, a16_fInfo);
    // Entry k receives info 1 + k, a stride apart, and an info missing from the mask gives 0. The
    // limit of 15 keeps the index within the sixteen entries.
    for (i32x k = 0; k < std::min(_iCount, i32x(eCyclistInfo_Cadence)); ++k)
        _pfColumn[k * _iStride] = a16_fInfo[eCyclistInfo_AIAction + k];
}

// Keeps the pointer to the table without copying it, so the table must outlive the packet; the
// variants below pass static ones. The number of fields is also the number of data types given to
// the base.
CCyclistInfosPacket::CCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors, const SField *_poFields,
                                         i32x _iNumFields)
    : CInRacePacket(_poMemBlock, eRacePacketId_CyclistInfos, _iNumFields, _iNumActors), m_poFields(_poFields),
      m_iNumFields(_iNumFields)
{
}

CNormalCyclistInfosPacket::CNormalCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors)
    : CCyclistInfosPacket(_poMemBlock, _iNumActors, s_a10_oNormalFields, fn_iCount(s_a10_oNormalFields))
{
}

CTimeTrialCyclistInfosPacket::CTimeTrialCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors)
    : CCyclistInfosPacket(_poMemBlock, _iNumActors, s_a6_oTimeTrialFields, fn_iCount(s_a6_oTimeTrialFields))
{
}

CTeamTimeTrialCyclistInfosPacket::CTeamTimeTrialCyclistInfosPacket(Mem_CBlock *_poMemBlock, i32x _iNumActors)
    : CCyclistInfosPacket(_poMemBlock, _iNumActors, s_a5_oTeamTimeTrialFields, fn_iCount(s_a5_oTeamTimeTrialFields))
{
}

i32x CCyclistInfosPacket::m_fn_iRegisterCyclist(i32x _iIndex, CCyclistInfosInterface *_poCyclist)
{
    ZV_ASSERT(_poCyclist != NULL, "registering a NULL cyclist!");
    ZV_ASSERT(_iIndex >= 0 && _iIndex < m_iNumActors, "Bad parameter.");
    // Guards the array where the assertion is compiled out. The index comes back unchanged even
    // when nothing was stored.
    if (_iIndex < 0 || _iIndex >= m_iNumActors)
        return _iIndex;
    m_a200_poCyclists[_iIndex] = _poCyclist;
    return _iIndex;
}

// Null means either an index out of range or a slot with no rider registered.
CCyclistInfosInterface *CCyclistInfosPacket::m_fn_poGetCyclist(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_iNumActors ? m_a200_poCyclists[_iIndex] : nullptr;
}

// _iLOD directly picks one of the two fraction widths, so it must be 0 or 1.
void CCyclistInfosPacket::m_fn_vDefineTypes(i32x _iLOD)
{
    for (i32x i = 0; i < m_iNumFields; ++i)
        m_fn_vDefineDataType(i, 0, m_poFields[i].m_iEntireBits, m_poFields[i].m_a2_iDecimalBits[_iLOD], 0);
}

void CCyclistInfosPacket::m_fn_vWriteActors()
{
    // Each rider is visited once for all his values (the getters only read), then the values go
    // out type by type, the last actor first, as the packet lays them out.
    constexpr i32x iMaxFields = fn_iCount(s_a10_oNormalFields);
    // A table that outgrows the road race's stops the build here instead of overrunning the arrays
    // below.
    static_assert(fn_iCount(s_a6_oTimeTrialFields) <= iMaxFields && fn_iCount(s_a5_oTeamTimeTrialFields) <= iMaxFields);
    const i32x iFields = std::min(m_iNumFields, iMaxFields);
    ZV_ASSERT(m_iNumFields <= iMaxFields, "too many fields");
    // One row per data type and one column per output slot, so a row can be handed to the coder as
    // it is.
    f32x a10_a200_fValue[iMaxFields][MAX_MANAGED_CYCLISTS];
    ui32x uiInfos = 0;
    i32x a10_iInfo[iMaxFields];
    // The road race's fields are the infos from the first on, in their order: their values
    // are then taken from fixed places.
    bool bInOrder = iFields == iMaxFields;
    for (i32x iType = 0; iType < iFields; ++iType)
    {
        a10_iInfo[iType] = m_poFields[iType].m_eInfo;
        // Collects the wanted infos as bits. The time trial's infos 1, 4, 5, 13, 14 and 15 give
        // 0xE032.
        uiInfos |= 1u << a10_iInfo[iType];
        // Stays true only if row i holds info 1 + i throughout. A shorter table has already failed
        // the length test, since the fast path fills all ten rows.
        bInOrder = bInOrder && a10_iInfo[iType] == eCyclistInfo_AIAction + iType;
    }
    // The slot counts up while the actor counts down: with three actors, actor 2 goes to slot 0
    // and actor 0 to slot 2. The rows thus end up in the order the reader expects.
    for (i32x iActor = m_iNumActors - 1, iSlot = 0; iActor >= 0; --iActor, ++iSlot)
    {
        CCyclistInfosInterface *poCyclist = m_a200_poCyclists[iActor];
        if (bInOrder)
        {
            // The rows are the infos from the first on: the rider writes his column himself.
            if (poCyclist)
                poCyclist->m_fn_vGetInfosAcross(uiInfos, &a10_a200_fValue[0][iSlot], MAX_MANAGED_CYCLISTS, iMaxFields);
            else
                for (i32x iType = 0; iType < iMaxFields; ++iType)
                    a10_a200_fValue[iType][iSlot] = 0.0f;
            continue;
        }
        // Zeroed for each actor, so that an unregistered one sends zeros and not the values of the
        // one before.
        f32x a16_fInfo[16] = {};
        if (poCyclist)
            poCyclist->m_fn_vGetInfos(uiInfos, a16_fInfo);
        for (i32x iType = 0; iType < iFields; ++iType)
            a10_a200_fValue[iType][iSlot] = a16_fInfo[a10_iInfo[iType]];
    }
    i32x a200_iValue[MAX_MANAGED_CYCLISTS];
    for (i32x iType = 0; iType < iFields; ++iType)
    {
        const f32x *pfValues = a10_a200_fValue[iType];
        if (m_poFields[iType].m_bFloat)
            m_poCoder->vWriteFloats(pfValues, m_iNumActors, iType);
        else
        {
            // These values started as integers or flags, so the cast back loses nothing.
            for (i32x i = 0; i < m_iNumActors; ++i)
                a200_iValue[i] = i32x(pfValues[i]);
            m_poCoder->vWriteInts(a200_iValue, m_iNumActors, iType);
        }
    }
}

// Mirrors the order of writing: type by type, last actor first. Each value is taken from the
// reader even if no rider is registered, because skipping one would misalign the rest. Listeners
// are notified once all riders are set.
void CCyclistInfosPacket::m_fn_vReadActors()
{
    for (i32x iType = 0; iType < m_iNumFields; ++iType)
        for (i32x iActor = m_iNumActors - 1; iActor >= 0; --iActor)
        {
            const SField &roField = m_poFields[iType];
            const f32x fValue = roField.m_bFloat ? m_poReader->fReadFloat(iType) : 0.0f;
            const i32x iValue = roField.m_bFloat ? 0 : m_poReader->iReadInt(iType);
            if (CCyclistInfosInterface *poCyclist = m_a200_poCyclists[iActor])
                fn_vSet(poCyclist, roField.m_eInfo, fValue, iValue);
        }
    m_fn_vNotify(eRacePacketId_CyclistInfos);
}

// Hands out the address of the member itself, so the bytes are valid as long as the packet and
// follow its current level.
const void *CCyclistInfosPacket::m_fn_pGetAdditionalHeader(i32x &_riLength) const
{
    _riLength = 4;
    return &m_ePacketLOD;
}

i32x CCyclistInfosPacket::m_fn_iReadAdditionalHeader(const ui8x *_pBytes, i32x _iAvailable, i32x _iPacketId)
{
    // Returning 0 tells that nothing was consumed, and the level of detail stays as it was.
    if (!_pBytes || _iAvailable < 4)
        return 0;
    i32x iLOD = 0;
    memcpy(&iLOD, _pBytes, 4);
    // The level decides the gauges' widths, so it has to be set before the values are read.
    m_fn_vSetPacketLOD(iLOD);
    return 4;
}

bool CCyclistInfosPacket::m_fn_bCheckAdditionalHeader(const ui8x *_pBytes, i32x *_piWidths, const char *&_rszWhy) const
{
    i32x iLOD = 0;
    memcpy(&iLOD, _pBytes, 4);
    if (iLOD != eRacePacketLOD_0 && iLOD != eRacePacketLOD_1)
    {
        _rszWhy = "unknown level of detail";
        return false;
    }
    // Widths follow the level found in the bytes, not the packet's current one, so checking leaves
    // the object unchanged. Heart rate is 8 bits at either level.
    for (i32x i = 0; i < m_iNumFields; ++i)
        _piWidths[i] = m_poFields[i].m_iEntireBits + m_poFields[i].m_a2_iDecimalBits[iLOD];
    return true;
}

bool CCyclistInfosPacket::m_fn_bCheckValue(i32x _iType, ui32x _uiRaw) const
{
    // The type number has to go through the table because its meaning differs by variant: type 1
    // is the net action in the road race but the heart rate in a time trial.
    switch (m_poFields[_iType].m_eInfo)
    {
    case eCyclistInfo_AIAction: return _uiRaw < ui32x(eAIAction_Number);
    case eCyclistInfo_NetAction: return _uiRaw < ui32x(eNetAction_Number);
    case eCyclistInfo_Sensation: return _uiRaw < ui32x(eSensationType_Number);
    // The gear fields are wider than their ranges: 2 bits hold up to 3 but only 0 and 1 pass, 4
    // bits hold up to 15 but 9 is the last sprocket, and 6 bits hold up to 63 but the cadence ends
    // at 49.
    case eCyclistInfo_Chainring: return _uiRaw < 2u;
    case eCyclistInfo_Sprocket: return _uiRaw < 10u;
    case eCyclistInfo_Cadence: return _uiRaw < 50u;
    // Gauges, heart rate, level and flags accept whatever fits their width.
    default: return true;
    }
}
