// Which teams take part in which race: the daily season inscription (human requests, wildcard
// rounds, world-championship squads, direct inscriptions) and the final inscription of a race.
#pragma once
#include "gamemanager/GameProcess.h"
#include "gamemanager/Roster.h"
#include <vector>

class DBS_CDatabase;

// Invitation states that the inscriptions write.
enum
{
    GM2_INVITATION_Asked = 2,
    GM2_INVITATION_Subscribed = 3,
    GM2_INVITATION_Refused = 4,
    GM2_INVITATION_HumanNotInvited = 5,
    GM2_INVITATION_EmptyRoster = 6,
    GM2_INVITATION_HumanRequest = 7,
    GM2_INVITATION_HumanListed = 8,
    GM2_INVITATION_WildcardOpen = 9,
    GM2_INVITATION_FirstDivision = 10
};

class GM2_CGameProcess_InscriptionSeason;
typedef i32x (GM2_CGameProcess_InscriptionSeason::*GM2_tdWildcardScore)(i32x _iTeam, i32x _iRace);

class GM2_CGameProcess_InscriptionSeason : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_InscriptionSeason();

    // Slots: 1 day (DaySignal), 2 year (YearTurn), 3 init (InitSignal).
    void m_fn_vDayTurn(const Timer_CTime *_poDate);
    void m_fn_vYearTurn(const Timer_CTime *) { m_fn_vInit(); }
    void m_fn_vInit();

    void m_fn_vHumanListRequests();
    void m_fn_vFirstDivisionInvitations();
    void m_fn_vDirectInscription(i32x _iRace);
    void m_fn_vAnswerHumanRequests();
    void m_fn_vAnswerRequest(i32x _iTeam, i32x _iRace);

    void m_fn_vSendNewsToTeam(i32x _iRace, i32x _iTeam, i32x _iType, i32x _iValue2, i32x _iValue3);
    void m_fn_vSendNewsToStates(i32x _iRace, i32x _iStateMask, i32x _iType, i32x _iValue2);

    // Wildcard rounds and world championships, in the day handler's order.
    void m_fn_vWildcardsAndWorlds();
    void m_fn_vOpenWildcards(i32x _iRace);
    void m_fn_vAskWildcards(i32x _iRace);
    void m_fn_vDecideWildcards(i32x _iRace, GM2_tdWildcardScore _pfnScore);
    i32x m_fn_iGetWildcardScoreMajor(i32x _iTeam, i32x _iRace);
    i32x m_fn_iGetWildcardScore(i32x _iTeam, i32x _iRace);
    // Whether a computer team asks for a wildcard of a race: its home races, then the race rules.
    bool m_fn_bWantsWildcard(i32x _iTeam, i32x _iRace);
    bool m_fn_bWonStageLastYear(i32x _iTeam, i32x _iRace);
    bool m_fn_bRankedLastYear(i32x _iTeam, i32x _iRank, i32x _iRace);
    bool m_fn_bHasLeaderType(i32x _iTeam, i32x _iLeaderType, i32x _iCountry);
    i32x m_fn_iCountCyclists(i32x _iTeam, i32x _iCountry, i32x _iValue);
    f32x m_fn_fGetBestCarac(i32x _iTeam, i32x _iCarac);
    void m_fn_vPreselectNationalTeams(i32x _iRace);
    void m_fn_vSelectNationalTeams(i32x _iRace);

    // Squad size of a national team for a world championship; 0 for another race class.
    static i32x s_fn_iGetNationalSquadSize(i32x _iRaceClass, i32x _iCountryClass, bool _bFinal);

    void m_fn_vSetDate(const Timer_CTime &_roDate) { m_oDate = _roDate; }
    const Timer_CTime &m_fn_roGetDate() const { return m_oDate; }

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotYear;
    GM2_CSlotVoid m_oSlotInit;

private:
    // The chance test of the major races' rules.
    bool m_fn_bChanceTest(i32x _iTeam, i32x _iBase, i32x _iLeaderType, i32x _iCountry);
    // Ranks the candidates on the criterion the race asks for and keeps those below the size.
    void m_fn_vRankNational(i32x _iRace, i32x _iTeam, const std::vector<i32x> &_roCandidates, i32x _iSize);

    Timer_CTime m_oDate;
};

class GM2_CGameProcess_FinalInscription : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_FinalInscription();
    // Slot on PrepareRaceSignal.
    void m_fn_vFinalInscription(i32x _iRace, i32x _iStage);

    GM2_CSlotRaceStage m_oSlotPrepareRace;
};
