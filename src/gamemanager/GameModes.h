// The four game modes: which season processes exist, which calendar signal runs each of their
// slots and in which order (the schedules are data), the cyclist-state rules, the teams per
// race and which stages are raced. Processes not built yet stay null and their schedule rows
// connect nothing.
#pragma once
#include "gamemanager/GameManager_Abstract.h"
#include <memory>
#include <string>
#include <vector>

// The calendar signals in the order of the base class's members.
enum EGM2_CalendarSignal : i32x
{
    GM2_SIG_Init,
    GM2_SIG_Spare,
    GM2_SIG_InterSeason,
    GM2_SIG_EndOfSeason,
    GM2_SIG_PrepareRace,
    GM2_SIG_PrepareStage,
    GM2_SIG_PreStage,
    GM2_SIG_PreStageRace,
    GM2_SIG_EndStage,
    GM2_SIG_AfterEndStage,
    GM2_SIG_Day,
    GM2_SIG_Week,
    GM2_SIG_Month,
    GM2_SIG_Year,
    GM2_SIG_Count
};

struct GM2_SScheduleRow
{
    i32x m_iSignal;
    const char *m_szProcess;
    i32x m_iSlot;
};

// The schedule of a mode kind (1 to 5), signal by signal in connection order; empty otherwise.
const std::vector<GM2_SScheduleRow> &GM2_fn_roGetSchedule(i32x _iKind);
// The processes a mode kind creates, in creation order.
const std::vector<const char *> &GM2_fn_roGetProcessNames(i32x _iKind);
const char *GM2_fn_szSignalName(i32x _iSignal);

class GM2_CModeGameManager : public GM2_CAbstractGameManager
{
public:
    ~GM2_CModeGameManager() override;

    // The process of a name, null when the mode has none or its creation failed.
    GM2_CGameProcess *m_fn_poGetProcess(const char *_szName) const;
    // "Signal: Process/slot" for every schedule row that found its slot, in connection order.
    const std::vector<std::string> &m_fn_roGetConnections() const { return m_aoConnections; }
    i32x m_fn_iGetKind() const { return m_iKind; }

protected:
    GM2_CModeGameManager(DBS_CDatabase *_poDatabase, i32x _iKind);
    // Creation, the selected flags, the schedule and "UpdateTopCyclists", in that order.
    void m_fn_vSetUp(bool _bClearSelected);
    void m_fn_vClearSelectedFlags();
    void m_fn_vConnectSchedule();
    // The season rule, with the race-points case of the Career when asked.
    i32x m_fn_iUpdateStateSeasonRule(bool _bCareer);
    bool m_fn_bSeasonTest(i32x _iStage);

private:
    GM2_CGameProcess *m_fn_poCreate(const char *_szName);
    bool m_fn_bConnect(const GM2_SScheduleRow &_roRow);

    i32x m_iKind;
    struct SProcess
    {
        const char *m_szName;
        std::unique_ptr<GM2_CGameProcess> m_poProcess;
    };
    std::vector<SProcess> m_aoProcesses;
    std::vector<std::string> m_aoConnections;
};

class GM2_CRaceGameManager : public GM2_CModeGameManager
{
public:
    explicit GM2_CRaceGameManager(DBS_CDatabase *_poDatabase, i32x _iKind = GM2_MODE_Race);
    ~GM2_CRaceGameManager() override;
    i32x UpdateCyclistState() override;
    i32x GetMaxTeamForRace(i32x) override { return 20; }
    bool m_fn_bIsStagePlayable(i32x _iStage) override;
    virtual i32x SelectRace(i32x _iRace);

protected:
    RegSlot(SelectRace) m_oSlotSelectRace;
};

class GM2_CClassicGameManager : public GM2_CRaceGameManager
{
public:
    explicit GM2_CClassicGameManager(DBS_CDatabase *_poDatabase, i32x _iKind = GM2_MODE_Classic);
    ~GM2_CClassicGameManager() override;
    i32x SelectRace(i32x _iRace) override;
    i32x SelectStage(i32x _iStage);

private:
    RegSlot(SelectStage) m_oSlotSelectStage;
};

class GM2_CSeasonGameManager : public GM2_CModeGameManager
{
public:
    explicit GM2_CSeasonGameManager(DBS_CDatabase *_poDatabase);
    i32x UpdateCyclistState() override { return m_fn_iUpdateStateSeasonRule(false); }
    i32x GetMaxTeamForRace(i32x) override { return 20; }
    bool m_fn_bIsStagePlayable(i32x _iStage) override { return m_fn_bSeasonTest(_iStage); }
};

class GM2_CCareerGameManager : public GM2_CModeGameManager
{
public:
    explicit GM2_CCareerGameManager(DBS_CDatabase *_poDatabase);
    i32x UpdateCyclistState() override { return m_fn_iUpdateStateSeasonRule(true); }
    i32x GetMaxTeamForRace(i32x _iRace) override;
    bool m_fn_bIsStagePlayable(i32x _iStage) override { return m_fn_bSeasonTest(_iStage); }
};

// The application shell's factory: the mode of a kind (1 to 5), null for any other kind.
std::unique_ptr<GM2_CAbstractGameManager> GM2_fn_poCreateGameManager(i32x _iKind, DBS_CDatabase *_poDatabase);
