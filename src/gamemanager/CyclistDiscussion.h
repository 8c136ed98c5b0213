// The player's relation with his riders and his board: the discussions (a rider's word on his
// form, the player's reaction, a warning, the race a rider wants next month) and the season
// objectives, paid once when a stage or race result meets them.
#pragma once
#include "basic/RegSignal.h"
#include "gamemanager/GameProcess.h"

// Form answer phrases, by form band.
#define GM2_FORM_PHRASE_FIRST 1262
#define GM2_FORM_PHRASE_LAST 1268

class GM2_CCyclistDiscussion
{
public:
    GM2_CCyclistDiscussion();
    ~GM2_CCyclistDiscussion();
    GM2_CCyclistDiscussion(const GM2_CCyclistDiscussion &) = delete;
    GM2_CCyclistDiscussion &operator=(const GM2_CCyclistDiscussion &) = delete;

    i32x GetAnswerCyclistForme(i32x _iCyclist);
    void ProcessSecondAnswerCyclistForme(i32x _iCyclist, i32x _iPhrase);
    void GiveWarningToCyclist(i32x _iCyclist);
    void FillWantedRaceProgramForNextMonth(i32x _iCyclist);

    static i32x s_fn_iGetFormPhrase(f32x _fForm);

private:
    RegSlot(GetAnswerCyclistForme) m_oSlotGetAnswerCyclistForme;
    RegSlot(ProcessSecondAnswerCyclistForme) m_oSlotProcessSecondAnswerCyclistForme;
    RegSlot(GiveWarningToCyclist) m_oSlotGiveWarningToCyclist;
    RegSlot(FillWantedRaceProgramForNextMonth) m_oSlotFillWantedRaceProgramForNextMonth;
};

class GM2_CGameProcess_Objectif : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Objectif();
    ~GM2_CGameProcess_Objectif() override;

    void CheckObjectifStage(i32x _iStage, i32x _iRank, i32x _iCyclist);
    void CheckObjectifRace(i32x _iRace, i32x _iRank, i32x _iCyclist);

private:
    // Kind 5 (stage) or 1 (race) objectives of the race met by the rank, each paid once.
    void m_fn_vCheck(i32x _iKind, i32x _iRace, i32x _iRank, i32x _iCyclist);
    void m_fn_vPay(i32x _iObjective, i32x _iRace, i32x _iTeam);

    RegSlot(CheckObjectifStage) m_oSlotCheckObjectifStage;
    RegSlot(CheckObjectifRace) m_oSlotCheckObjectifRace;
};
