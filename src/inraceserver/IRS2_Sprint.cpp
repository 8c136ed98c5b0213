// Sprints: the records, their bonus rows, launch distances and the set-up from the stage.
#include "inraceserver/IRS2_Sprint.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/BonusSprint.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The row of a bonus kind, -1 for a kind without one (kind 5 included).
i32x fn_iBonusRow(i32x _iKind)
{
    // Kinds 1, 2 and 3 map to rows 0, 1 and 2. The bonus methods below index their arrays through
    // this result and turn -1 into a no-op or a zero.
    return (_iKind >= eSprintBonusKind_Time && _iKind <= eSprintBonusKind_Points) ? _iKind - 1 : -1;
}
const f32x s_fClimbFinishValue = 11.0f;
} // namespace

IRS2_CSprint::IRS2_CSprint()
{
    m_iNumCyclistRecorded = 0;
    memset(m_a200_iValues, 0, sizeof(m_a200_iValues));
    std::fill(std::begin(m_a200_poCyclists), std::end(m_a200_poCyclists), nullptr);
    memset(m_a200_iCyclistIds, 0, sizeof(m_a200_iCyclistIds));
    m_fLaunchDistance = 0.0f;
    m_fPosition = 0.0f;
    m_iType = 0;
    // The bonus setters rely on this zeroed state: the count is only ever raised from it, and a
    // place that is not 0 is reported as already filled.
    m_fn_vClearBonus();
}

// Replaces the place and the type alone; launch distance, bonus rows and recorded riders keep
// their values. Call it before m_fn_vSetLaunchDistance, which reads the type stored here.
void IRS2_CSprint::m_fn_vSetSprint(f32x _fPosition, i32x _iType)
{
    m_fPosition = _fPosition;
    m_iType = _iType;
}

// The three record arrays run in parallel, so one place indexes the value, the rider and the id.
// Places follow the order of the calls; nothing here looks for a rider who is already recorded.
i32x IRS2_CSprint::m_fn_iRecordCyclist(IRS2_CSplineActor *_poCyclist, i32x _iCyclistId, i32x _iValue)
{
    const bool bRoom = 0 <= m_iNumCyclistRecorded && m_iNumCyclistRecorded < MAX_MANAGED_CYCLISTS;
    ZV_ASSERT(bRoom, "too many cyclists recorded");
    // Every place is taken: a further rider would be written past the records.
    if (!bRoom)
        return -1;
    const i32x iPlace = m_iNumCyclistRecorded++;
    m_a200_iValues[iPlace] = _iValue;
    m_a200_poCyclists[iPlace] = _poCyclist;
    m_a200_iCyclistIds[iPlace] = _iCyclistId;
    return iPlace;
}

IRS2_CSplineActor *IRS2_CSprint::m_fn_poGetRecordedCyclist(i32x _iPlace) const
{
    // The limit is the number recorded, not the array size, so a place nobody has taken yet gives
    // nullptr.
    return _iPlace >= 0 && _iPlace < m_iNumCyclistRecorded ? m_a200_poCyclists[_iPlace] : nullptr;
}

i32x IRS2_CSprint::m_fn_iGetRecordedValue(i32x _iPlace) const
{
    // A recorded value may itself be 0, so a caller that must tell it from an empty place has to
    // compare the place with the recorded count.
    return _iPlace >= 0 && _iPlace < m_iNumCyclistRecorded ? m_a200_iValues[_iPlace] : 0;
}

i32x IRS2_CSprint::m_fn_iGetRecordedCyclistId(i32x _iPlace) const
{
    return _iPlace >= 0 && _iPlace < m_iNumCyclistRecorded ? m_a200_iCyclistIds[_iPlace] : 0;
}

void IRS2_CSprint::m_fn_vSetBonusValue(i32x _iKind, i32x _iPlace, f32x _fValue)
{
    const i32x iIndex = fn_iBonusRow(_iKind);
    if (iIndex < 0 || _iPlace < 0 || _iPlace >= IRS2_SPRINT_BONUS_PLACES)
        return;
    // The count is the highest place written plus one, not the number of writes: setting place 4
    // first makes it 5, and places 0 to 3 then read as 0.
    m_a3_iNumBonusValues[iIndex] = std::max(m_a3_iNumBonusValues[iIndex], _iPlace + 1);
    ZV_ASSERT(m_afBonusValues[iIndex][_iPlace] == 0.0f, "value already initialized");
    m_afBonusValues[iIndex][_iPlace] = _fValue;
}

void IRS2_CSprint::m_fn_vSetBonusTotal(i32x _iKind, f32x _fTotal)
{
    const i32x iIndex = fn_iBonusRow(_iKind);
    if (iIndex >= 0)
        m_a3_fBonusTotals[iIndex] = _fTotal;
}

f32x IRS2_CSprint::m_fn_fGetBonusTotal(i32x _iKind) const
{
    const i32x iIndex = fn_iBonusRow(_iKind);
    return iIndex >= 0 ? m_a3_fBonusTotals[iIndex] : 0.0f;
}

i32x IRS2_CSprint::m_fn_iGetNumBonusValues(i32x _iKind) const
{
    const i32x iIndex = fn_iBonusRow(_iKind);
    return iIndex >= 0 ? m_a3_iNumBonusValues[iIndex] : 0;
}

f32x IRS2_CSprint::m_fn_fGetBonusValue(i32x _iKind, i32x _iPlace) const
{
    const i32x iIndex = fn_iBonusRow(_iKind);
    if (iIndex < 0 || _iPlace < 0 || _iPlace >= m_a3_iNumBonusValues[iIndex])
        return 0.0f;
    return m_afBonusValues[iIndex][_iPlace];
}

i32x IRS2_CSprint::m_fn_iGetNumPrimaryBonusValues() const
{
    // Types 1 to 5 are counted on the mountain row and other types on the points row; the time row
    // plays no part.
    return m_fn_iGetNumBonusValues(m_fn_bIsMountainSprint() ? eSprintBonusKind_Mountain : eSprintBonusKind_Points);
}

void IRS2_CSprint::m_fn_vClearBonus()
{
    memset(m_a3_iNumBonusValues, 0, sizeof(m_a3_iNumBonusValues));
    memset(m_afBonusValues, 0, sizeof(m_afBonusValues));
    memset(m_a3_fBonusTotals, 0, sizeof(m_a3_fBonusTotals));
}

void IRS2_CSprint::m_fn_vSetBonusRow(i32x _iKind, const i32x *_piValues, i32x _iCount)
{
    if (fn_iBonusRow(_iKind) < 0 || !_piValues)
        return;
    f32x fTotal = 0.0f;
    for (i32x iPlace = 0; iPlace < _iCount; ++iPlace)
    {
        // A time value of 1500 becomes about 1.5 seconds, while 12 mountain points stay 12.
        const f32x fValue = _iKind == eSprintBonusKind_Time ? f32x(_piValues[iPlace]) * 0.001f : f32x(_piValues[iPlace]);
        m_fn_vSetBonusValue(_iKind, iPlace, fValue);
        // Each value is truncated before it is added, so two time bonuses of about 1.5 give a
        // total of 2, not 3.
        fTotal += std::trunc(fValue);
    }
    // The total is replaced rather than added to, so one call has to bring the whole list of a
    // kind.
    m_fn_vSetBonusTotal(_iKind, fTotal);
}

void IRS2_CSprint::m_fn_vSetLaunchDistance(i32x _bIsLastSprint, i32x _iRuleType, f32x _fStageValue)
{
    // Tested before the last-sprint check, so these two types get 150 wherever they come in the
    // stage.
    if (m_iType == 6 || m_iType == 17)
    {
        m_fLaunchDistance = 150.0f;
        return;
    }
    if (!_bIsLastSprint || m_fn_bIsMountainSprint())
    {
        m_fLaunchDistance = 0.0f;
        return;
    }
    // Matters for hill and mountain stages only: with 10 a hill stage launches at 100 and with 12
    // at 300, while a flat stage stays at 300 either way.
    const bool bClimbFinish = _fStageValue < s_fClimbFinishValue;
    switch (_iRuleType)
    {
    case eAIRuleType_Stage_Flat:
    case eAIRuleType_Stage_Cobble_Flat:
        m_fLaunchDistance = 300.0f;
        break;
    case eAIRuleType_Stage_Hill:
    case eAIRuleType_Stage_Cobble_Hill:
        m_fLaunchDistance = bClimbFinish ? 100.0f : 300.0f;
        break;
    case eAIRuleType_Stage_Mountain:
        m_fLaunchDistance = bClimbFinish ? 100.0f : 200.0f;
        break;
    // An unknown rule type leaves the launch distance as it was before the call.
    default:
        ZV_ASSERT(false, "unknown rule type stage");
        break;
    }
}

void IRS2_CSprint::m_fn_vGetApproachDistances(f32x &_rfFar, f32x &_rfNear, f32x &_rfThird) const
{
    // A launch distance of 300 gives 450 and 240; a sprint without one gives 0 for both.
    _rfFar = 1.5f * m_fLaunchDistance;
    _rfNear = 0.8f * m_fLaunchDistance;
    _rfThird = m_fn_bIsMountainSprint() ? 0.0f : 3.0f;
}

// ---------------------------------------------------------------- the manager

void IRS2_CSprintManager::m_fn_vSetNumSprints(i32x _iNumSprints)
{
    ZV_ASSERT(_iNumSprints < MAX_SPRINTS, "too many sprints");
    // Beyond the records there is nowhere to keep a sprint.
    m_iNumSprints = std::clamp(_iNumSprints, 0, i32x(MAX_SPRINTS));
}

const IRS2_CSprintRecord *IRS2_CSprintManager::m_fn_poGetSprintRecord(i32x _iIndex) const
{
    // The pointer leads into the manager's own array, so the caller must not delete it or keep it
    // longer than the manager.
    return _iIndex >= 0 && _iIndex < m_iNumSprints ? &m_a16_oSprints[_iIndex] : nullptr;
}

// The steps for one sprint depend on their order: the type is set first because the launch
// distance and the bonus lookup read it, and the old bonus rows are cleared before new ones are
// filled in.
bool IRS2_CSprintManager::m_fn_bInitFromStage(const StageData *_poStage, bool _bQuickSimulation, i32x _iRuleType,
                                              f32x _fStageValue, const CBonusSprint *_poSprintBonus)
{
    ZV_ASSERT(_poSprintBonus != NULL, "pas de sprint bonus : ca va trancher");
    // A null stage is handled as a stage with no sprints and ends in the false return below.
    const i32x iNumSprints = _poStage ? i32x(_poStage->fnGetNbSprints()) : 0;
    ZV_ASSERT(iNumSprints > 0, fn_szFormat("Stage has %d sprints, need at least one for finish", iNumSprints));
    // Stored before the early return, so after a failed set-up the count is 0 and the getters no
    // longer hand out sprints of an earlier stage.
    m_fn_vSetNumSprints(iNumSprints);
    if (iNumSprints <= 0)
        return false;
    if (iNumSprints > m_iNumSprints)
        Log::m_fn_poPrint("[server] stage has %d sprints: the first %d and the finish are kept\n", iNumSprints,
                          m_iNumSprints - 1);
    for (i32x i = 0; i < m_iNumSprints; ++i)
    {
        // Beyond the records, the finish takes the last one: every stage keeps its arrival.
        const i32x iStageSprint = i == m_iNumSprints - 1 ? iNumSprints - 1 : i;
        // With room for 4 records and 6 stage sprints, records 0 to 2 would take stage sprints 0
        // to 2 and record 3 would take stage sprint 5.
        const CStageSprint *poStageSprint = _poStage->fnGetSprint(ui32x(iStageSprint));
        IRS2_CSprint &roSprint = m_a16_oSprints[i];
        const f32x fPosition = _bQuickSimulation ? poStageSprint->m_fFirstValue : poStageSprint->fnGetPosition();
        roSprint.m_fn_vSetSprint(fPosition, RegFire1(ConvertSprintType, poStageSprint->fnGetType().c_str()));
        roSprint.m_fn_vSetLaunchDistance(i == iNumSprints - 1, _iRuleType, _fStageValue);
        roSprint.m_fn_vClearBonus();
        // Without definitions the sprint still has its place, type and launch distance; its rows
        // stay cleared.
        if (!_poSprintBonus)
            continue;
        const auto iter = _poSprintBonus->oMapRaceBonus.find(roSprint.m_fn_iGetType());
        ZV_ASSERT(iter != _poSprintBonus->oMapRaceBonus.end(),
                  fn_szFormat("Type de sprint %d inconnu dans la declaration des bonus classification de cette course",
                              roSprint.m_fn_iGetType()));
        // The assert above only reports; this test is what keeps the loop below from reading
        // through the end iterator.
        if (iter == _poSprintBonus->oMapRaceBonus.end())
            continue;
        for (const stSprintBonus &roRule : iter->second)
        {
            // Only time, mountain and points rules have a row; a later rule of a kind already
            // filled finds its places taken and is reported by the setter.
            if (fn_iBonusRow(roRule.m_iType_out) < 0)
                continue;
            roSprint.m_fn_vSetBonusRow(roRule.m_iType_out, roRule.m_aiBonus.data(), i32x(roRule.m_aiBonus.size()));
        }
    }
    return true;
}

f32x fn_fGetStageFinishValue(DBS_CDatabase *_poDatabase, i32x _iStageId)
{
    // Without a database or a positive stage id no row is read. The 0 returned lies below the
    // climb finish limit of 11.
    if (!_poDatabase || _iStageId <= 0)
        return 0.0f;
    return DBS_CAccessor(_poDatabase, 0x9518).fGet(EROW_Key, _iStageId);
}
