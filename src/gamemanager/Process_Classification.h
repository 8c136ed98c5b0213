// The classification process: stage and race classification rows of every raced stage and race,
// the stage times taken from the finish record, the race's bonus rules and the rankings.
#pragma once
#include "gamemanager/GameProcess.h"
#include <vector>

class CBonusSprint;
class DBS_CDatabase;
class IRS2_CSprintManager;

// Classification states.
#define GM2_CLASSIF_STATE_In 1
#define GM2_CLASSIF_STATE_Withdrew 2
#define GM2_CLASSIF_STATE_Out 3
#define GM2_CLASSIF_RANK_Out 250

// Table ids of the two classification tables.
#define GM2_CLASSIF_TABLE_Stage 0xC5
#define GM2_CLASSIF_TABLE_Race 0xC4

class GM2_CGameProcess_Classification : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Classification();
    ~GM2_CGameProcess_Classification() override;

    // The slots, in the shapes of EndStageSignal, PreStageSignal and PreStageRaceSignal.
    i32x m_fn_vEndStage(i32x _iStage, void *_poSprintManager, i32x _iUnused, void *_poBonus);
    i32x m_fn_vCreateStageRows(i32x _iStage);
    i32x m_fn_vCreateRaceRows(i32x _iRace);

    GM2_CSlotEndStage m_oSlotEndStage;
    GM2_CSlotId m_oSlotCreateStageRows;
    GM2_CSlotId m_oSlotCreateRaceRows;

    // The rankings of one type, for the stored stage or race.
    void m_fn_vRankStage(i32x _iType);
    void m_fn_vRankRace(i32x _iType);
    // The individual and the team time-trial computations of the stored stage.
    void m_fn_vIndividualStage();
    void m_fn_vTeamTimeTrialStage();
    void m_fn_vApplyBonuses(i32x _iSource);

    // The stored arguments of the last end of stage.
    i32x m_iStage = 0;
    i32x m_iRace = 0;
    IRS2_CSprintManager *m_poSprintManager = nullptr;
    CBonusSprint *m_poBonus = nullptr;

private:
    DBS_CDatabase *m_fn_poGetDatabase() const;
    void m_fn_vRank(i32x _iTable, i32x _iOwner, i32x _iType);
    void m_fn_vCleanUpTime(i32x _iSource, i32x _iType);
    void m_fn_vYoungFromTime(i32x _iTable, i32x _iOwner);
    void m_fn_vAddStageToRace(bool _bTeamRankZeroRule);
    i32x m_fn_iFindPlaced(i32x _iSource, i32x _iTypeIn, i32x _iSprint, i32x _iRank);
    // The finish, read up to its count, 200 riders at most; riders without a row are dropped.
    struct SFinisher
    {
        i32x m_iCyclist, m_iTime, m_iPlace;
    };
    std::vector<SFinisher> m_fn_aoReadFinish();
};

// Types a race has for one rider: TIME, then MOUNTAIN, POINTS, YOUNG as the class and the age
// allow; LADDER is left to the caller.
std::vector<i32x> GM2_fn_aiRiderClassificationTypes(DBS_CDatabase *_poDatabase, i32x _iRace, i32x _iCyclist);
