// Sprints: one record per sprint of the stage (its place on the route, type, launch distance,
// the bonus values its places earn) and the riders recorded as they cross its line.
#pragma once
#include "basic/Assert.h"
#include "inraceserver/IRS2_Enums.h"
#include "gamemanager/IRS2_SprintRecords.h"

class CBonusSprint;
class DBS_CDatabase;
class IRS2_CSplineActor;
class StageData;

enum : i32x
{
    IRS2_SPRINT_BONUS_ROWS = 3,
    IRS2_SPRINT_BONUS_PLACES = 20
};

// Bonus kinds with a row in a sprint record.
enum eSprintBonusKind : i32x
{
    eSprintBonusKind_Time = 1,     // seconds
    eSprintBonusKind_Mountain = 2, // mountain points
    eSprintBonusKind_Points = 3    // points classification
};

class IRS2_CSprint : public IRS2_CSprintRecord
{
public:
    IRS2_CSprint();

    void m_fn_vSetSprint(f32x _fPosition, i32x _iType);
    // The place given to the rider (0 = first), or -1 once every place is taken.
    i32x m_fn_iRecordCyclist(IRS2_CSplineActor *_poCyclist, i32x _iCyclistId, i32x _iValue);
    IRS2_CSplineActor *m_fn_poGetRecordedCyclist(i32x _iPlace) const;

    void m_fn_vSetBonusValue(i32x _iKind, i32x _iPlace, f32x _fValue);
    void m_fn_vSetBonusTotal(i32x _iKind, f32x _fTotal);
    f32x m_fn_fGetBonusTotal(i32x _iKind) const;
    i32x m_fn_iGetNumBonusValues(i32x _iKind) const;
    f32x m_fn_fGetBonusValue(i32x _iKind, i32x _iPlace) const;
    i32x m_fn_iGetNumPrimaryBonusValues() const;
    void m_fn_vClearBonus();
    // One kind's values from a race's bonus definitions, in place order: time bonuses given in
    // milliseconds are kept in seconds; the total is the sum of the values kept, truncated.
    void m_fn_vSetBonusRow(i32x _iKind, const i32x *_piValues, i32x _iCount);

    bool m_fn_bIsMountainSprint() const { return m_iType >= 1 && m_iType <= 5; }
    // Launch distance by the sprint's type and, for the stage's last sprint, by the stage's rule
    // type and its column-24 value (below 11: a climb finish).
    void m_fn_vSetLaunchDistance(i32x _bIsLastSprint, i32x _iRuleType, f32x _fStageValue);
    f32x m_fn_fGetLaunchDistance() const { return m_fLaunchDistance; }
    // 1.5 and 0.8 times the launch distance, and 0 for a mountain sprint, else 3.
    void m_fn_vGetApproachDistances(f32x &_rfFar, f32x &_rfNear, f32x &_rfThird) const;
    f32x m_fn_fGetPosition() const { return m_fPosition; }

    i32x m_fn_iGetNumCyclistRecorded() const override { return m_iNumCyclistRecorded; }
    i32x m_fn_iGetRecordedValue(i32x _iPlace) const override;
    i32x m_fn_iGetRecordedCyclistId(i32x _iPlace) const override;
    i32x m_fn_iGetType() const override { return m_iType; }

    i32x m_iNumCyclistRecorded;
    i32x m_a200_iValues[MAX_MANAGED_CYCLISTS];
    IRS2_CSplineActor *m_a200_poCyclists[MAX_MANAGED_CYCLISTS];
    i32x m_a200_iCyclistIds[MAX_MANAGED_CYCLISTS];
    i32x m_a3_iNumBonusValues[IRS2_SPRINT_BONUS_ROWS];
    f32x m_afBonusValues[IRS2_SPRINT_BONUS_ROWS][IRS2_SPRINT_BONUS_PLACES];
    f32x m_a3_fBonusTotals[IRS2_SPRINT_BONUS_ROWS];
    f32x m_fLaunchDistance;
    f32x m_fPosition;
    i32x m_iType;
};

class IRS2_CSprintManager final : public IRS2_CSprintRecords
{
public:
    void m_fn_vSetNumSprints(i32x _iNumSprints);
    i32x m_fn_iGetNumSprints() const override { return m_iNumSprints; }
    IRS2_CSprint *m_fn_poGetSprint(i32x _iIndex)
    {
        ZV_ASSERT(_iIndex < m_fn_iGetNumSprints(), "wrong sprint index");
        return _iIndex >= 0 && _iIndex < m_iNumSprints ? &m_a16_oSprints[_iIndex] : nullptr;
    }
    const IRS2_CSprintRecord *m_fn_poGetSprintRecord(i32x _iIndex) const override;

    // The stage's sprints in order: their place (on the route, or the stage description's
    // first distance in a quick simulation), their type through "ConvertSprintType", their
    // launch distances, and the bonus rows of the race's definitions for their type. False
    // for a stage without sprints; a race without definitions or a type they do not declare
    // is reported and its sprints earn no bonus.
    bool m_fn_bInitFromStage(const StageData *_poStage, bool _bQuickSimulation, i32x _iRuleType, f32x _fStageValue,
                             const CBonusSprint *_poSprintBonus);

private:
    i32x m_iNumSprints = 0;
    IRS2_CSprint m_a16_oSprints[MAX_SPRINTS];
};

// The stage's column-24 value (STA_stage 0x9518) that tells climb finishes.
f32x fn_fGetStageFinishValue(DBS_CDatabase *_poDatabase, i32x _iStageId);
