// The classification process: stage and race classification rows of every raced stage and race,
// the stage times taken from the finish record, the race's bonus rules and the rankings.
#pragma once
#include "basic/RegSignal.h"
#include "gamemanager/GameProcess.h"
#include <string>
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

    // What the end of a stage does once the stage is classified.
    void m_fn_vAfterStage();
    void m_fn_vComputeUCIPoints();
    void m_fn_vRecordPalmares();
    void m_fn_vSetTitle(i32x _iCyclist, i32x _iClass);
    // A title id for (stage winner, race leader); -1 when the category has no title.
    i32x m_fn_iGetJournalTitle(i32x _iStageWinner, i32x _iRaceLeader);
    i32x m_fn_iGetJournalTitleFormated() { return m_iJournalTitle; }
    // The season bookkeeping of the Career.
    i32x m_fn_vCleanUpClassifications(const Timer_CTime *_poDate);
    i32x m_fn_vRecordSeasonRankings();
    i32x m_fn_vClearClassifications(const Timer_CTime *_poDate);
    i32x m_fn_vGeneratePipoNationalChampions();

    // The results workbook of a stage under "Exported results/", and the ladder log "NN.ldr".
    i32x m_fn_vExportLastResults(i32x _iStage);
    void m_fn_vWriteLadderLog();
    RegSlot(ExportLastResults) m_oSlotExportLastResults;

    GM2_CSlotDate m_oSlotCleanUpClassifications;
    GM2_CSlotVoid m_oSlotRecordSeasonRankings;
    GM2_CSlotDate m_oSlotClearClassifications;
    RegSlot(GeneratePipoNationalChampions) m_oSlotGeneratePipo;
    RegSlot(GetJournalTitleFormated) m_oSlotGetJournalTitle;

    // The stored arguments of the last end of stage.
    i32x m_iStage = 0;
    i32x m_iRace = 0;
    IRS2_CSprintManager *m_poSprintManager = nullptr;
    CBonusSprint *m_poBonus = nullptr;
    i32x m_iJournalTitle = -1;
    // The leader before the last end of stage changed it.
    i32x m_iPreviousLeader = 0;

private:
    DBS_CDatabase *m_fn_poGetDatabase() const;
    void m_fn_vRank(i32x _iTable, i32x _iOwner, i32x _iType);
    void m_fn_vCleanUpTime(i32x _iSource, i32x _iType);
    void m_fn_vYoungFromTime(i32x _iTable, i32x _iOwner);
    void m_fn_vAddStageToRace(bool _bTeamRankZeroRule);
    void m_fn_vWinCounterStep();
    void m_fn_vAddPalmares(i32x _iCyclist, i32x _iTeam, i32x _iRace, i32x _iStage, i32x _iType, i32x _iDivision, i32x _iRank, i32x _iValue);
    // Counts a win, second or third place of a human team in the manager's record (0x1008..0x100A).
    void m_fn_vCountPlace(i32x _iTeam, i32x _iRank, bool _bTopDivision, bool _bStage);
    i32x m_fn_iFindPlaced(i32x _iSource, i32x _iTypeIn, i32x _iSprint, i32x _iRank);
    // The finish, read up to its count, 200 riders at most; riders without a row are dropped.
    struct SFinisher
    {
        i32x m_iCyclist, m_iTime, m_iPlace;
    };
    std::vector<SFinisher> m_fn_aoReadFinish();
};

// Time texts of the workbook: a time in ms as "3h12'05", "1'00" or "42", and a gap to the first
// time as "+ 2'00" or "s.t." (also within 0.99 s of the previous row).
std::string GM2_fn_oResultTime(i32x _iMilliseconds);
std::string GM2_fn_oResultGap(i32x _iMilliseconds, i32x _iFirst, i32x _iPrevious);
// XML text with the five special characters as entities.
std::string GM2_fn_oXmlText(const char *_szText);
// A login for the ladder log: letters and digits as they are, any other byte as "&#N;".
std::string GM2_fn_oLadderLogin(const char *_szLogin);

// Types a race has for one rider: TIME, then MOUNTAIN, POINTS, YOUNG as the class and the age
// allow; LADDER is left to the caller.
std::vector<i32x> GM2_fn_aiRiderClassificationTypes(DBS_CDatabase *_poDatabase, i32x _iRace, i32x _iCyclist);
