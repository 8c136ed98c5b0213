// Base of every season process (a name logged around each handler), and the shapes of the
// game manager's calendar signals, which a process's slots must take to be connected to them.
#pragma once
#include "basic/Signal.h"
#include "basic/SystemTime.h"
#include <map>
#include <string>

#define GM2_PROCESS_NAME_SIZE 256

// InitSignal, SpareSignal, InterSeasonSignal, EndOfSeasonSignal: no argument.
using GM2_CSignalVoid = Signal<i32x>;
using GM2_CSlotVoid = Slot<i32x>;
// PrepareStageSignal, PreStageSignal, AfterEndStageSignal (stage), PreStageRaceSignal (race).
using GM2_CSignalId = Signal<i32x, i32x>;
using GM2_CSlotId = Slot<i32x, i32x>;
// PrepareRaceSignal (race, stage).
using GM2_CSignalRaceStage = Signal<i32x, i32x, i32x>;
using GM2_CSlotRaceStage = Slot<i32x, i32x, i32x>;
// EndStageSignal (stage, race server's result block, race server's value, game object).
using GM2_CSignalEndStage = Signal<i32x, i32x, void *, i32x, void *>;
using GM2_CSlotEndStage = Slot<i32x, i32x, void *, i32x, void *>;
// DaySignal, WeekTurn, MonthTurn, YearTurn (the new date).
using GM2_CSignalDate = Signal<i32x, const Timer_CTime *>;
using GM2_CSlotDate = Slot<i32x, const Timer_CTime *>;

class GM2_CGameProcess
{
public:
    GM2_CGameProcess();
    virtual ~GM2_CGameProcess();
    GM2_CGameProcess(const GM2_CGameProcess &) = delete;
    GM2_CGameProcess &operator=(const GM2_CGameProcess &) = delete;

    // Keeps at most 255 characters.
    void m_fn_vSetName(const char *_szName);
    const char *m_fn_szGetName() const { return m_a256_cName; }
    void m_fn_vLogStart();
    void m_fn_vLogEnd();

protected:
    char m_a256_cName[GM2_PROCESS_NAME_SIZE];

private:
    i64x m_llStartNs = 0;
};

// Time spent between each process's start and end lines, by process name, since the program
// started: what a profiling run reads.
struct GM2_SProcessTime
{
    f64x m_dSeconds = 0.0;
    i64x m_llCalls = 0;
};
std::map<std::string, GM2_SProcessTime> &GM2_fn_roGetProcessTimes();
