/*
 * Builds the game manager of each play mode from two tables: the names of the processes it runs,
 * and schedule rows that tie a signal to a numbered slot of a process. The mode constructors first
 * create the processes, then walk the schedule and connect what they can. That order is needed
 * because rows find their process by name; a row with no process, or with a signal of the wrong
 * type for its slot, is skipped. Race and classic managers then wait for a selection, which marks
 * the stages to play, sets the start date and starts the game. The managers also derive each
 * rider's state from database columns.
 */
#include "gamemanager/GameModes.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "gamemanager/GameModes_Career.h"
#include "gamemanager/Process_Classification.h"
#include "gamemanager/Process_FindLeaderTypes.h"
#include "gamemanager/Process_Forme.h"
#include "gamemanager/Process_Injuries.h"
#include "gamemanager/Process_InscriptionSeason.h"
#include "gamemanager/Process_InterSeason.h"
#include "gamemanager/Process_PrepareTeamsForStage.h"
#include "gamemanager/Process_ProgramLeader.h"
#include "gamemanager/Process_RandomWeather.h"
#include "gamemanager/Process_EquipmentSelection.h"
#include "gamemanager/Process_RosterClassic.h"
#include "gamemanager/Process_RosterRace.h"
#include "gamemanager/Process_RosterSeason.h"
#include <cstring>

namespace
{
using S = GM2_SScheduleRow;

// Race and classic modes share one schedule and differ only in the roster process run when a race
// is prepared. Each variant is filled on its first use and kept. The row stores the pointer it is
// given, so _szRoster must stay valid for the whole run, as the string literals passed below do.
const std::vector<S> &fn_roRaceSchedule(const char *_szRoster)
{
    static std::vector<S> s_aoRace, s_aoClassic;
    // Any name other than "Race roster" selects the classic table. A third variant would therefore
    // need a table of its own, or it would get the rows of whichever name came first.
    std::vector<S> &roTable = std::strcmp(_szRoster, "Race roster") == 0 ? s_aoRace : s_aoClassic;
    if (roTable.empty())
        roTable = {
            {GM2_SIG_Init, "Find leader types", 2},       {GM2_SIG_Init, "Inter season", 1},
            {GM2_SIG_Init, "Init forme", 1},              {GM2_SIG_InterSeason, "Inter season", 1},
            {GM2_SIG_InterSeason, "Init forme", 1},       {GM2_SIG_PrepareRace, _szRoster, 1},
            {GM2_SIG_PrepareStage, "Random weather", 1},  {GM2_SIG_PrepareStage, "Prepare team for stage", 1},
            {GM2_SIG_PrepareStage, "Update cyclist race", 2}, {GM2_SIG_PrepareStage, "Select equipment", 1},
            {GM2_SIG_PreStage, "Update cyclist race", 2}, {GM2_SIG_PreStage, "Classif", 2},
            {GM2_SIG_PreStageRace, "Update cyclist race", 3}, {GM2_SIG_PreStageRace, "Classif", 3},
            {GM2_SIG_EndStage, "Classif", 1},             {GM2_SIG_AfterEndStage, "Compute recuperation", 2},
            {GM2_SIG_Day, "Update cyclist race", 1},
        };
    return roTable;
}

// Each row holds a signal, a process name and a slot number; what the number means is decided per
// process in m_fn_bConnect. Compared with the race schedule, this one adds daily injuries and
// form, and the four ProgramLeader slots. Rows are connected from top to bottom.
const std::vector<S> s_aoSeasonSchedule = {
    {GM2_SIG_Init, "Find leader types", 2},       {GM2_SIG_Init, "Inter season", 1},
    {GM2_SIG_Init, "Init forme", 1},              {GM2_SIG_Init, "ProgramLeader", 4},
    {GM2_SIG_InterSeason, "Inter season", 1},     {GM2_SIG_InterSeason, "Init forme", 1},
    {GM2_SIG_PrepareRace, "Season roster", 1},    {GM2_SIG_PrepareStage, "Random weather", 1},
    {GM2_SIG_PrepareStage, "Prepare team for stage", 1}, {GM2_SIG_PrepareStage, "Update cyclist race", 2},
    {GM2_SIG_PrepareStage, "Select equipment", 1}, {GM2_SIG_PreStage, "Update cyclist race", 2},
    {GM2_SIG_PreStage, "Classif", 2},             {GM2_SIG_PreStageRace, "Update cyclist race", 3},
    {GM2_SIG_PreStageRace, "Classif", 3},         {GM2_SIG_EndStage, "Classif", 1},
    {GM2_SIG_AfterEndStage, "Compute recuperation", 2}, {GM2_SIG_Day, "Injuries", 1},
    {GM2_SIG_Day, "Forme", 1},                    {GM2_SIG_Day, "Update cyclist race", 1},
    {GM2_SIG_Day, "ProgramLeader", 1},            {GM2_SIG_Month, "ProgramLeader", 2},
    {GM2_SIG_Year, "ProgramLeader", 3},
};

// The only schedule with rows for the spare, end of season and weekly signals. Recuperation is
// tied to the day here through slot 1, while the other modes tie it to the end of a stage through
// slot 2.
const std::vector<S> s_aoCareerSchedule = {
    {GM2_SIG_Init, "Inter season", 1}, {GM2_SIG_Init, "Find leader types", 2}, {GM2_SIG_Init, "RiderType", 2},
    {GM2_SIG_Init, "Init forme", 1}, {GM2_SIG_Init, "Season inscription", 3}, {GM2_SIG_Init, "Staff", 4},
    {GM2_SIG_Init, "Finance", 5}, {GM2_SIG_Init, "ProgramLeader", 4}, {GM2_SIG_Init, "Team manager", 4},
    {GM2_SIG_Spare, "Sponsor", 4},
    {GM2_SIG_InterSeason, "Inter season", 1}, {GM2_SIG_InterSeason, "Team manager", 3},
    {GM2_SIG_InterSeason, "Find leader types", 2}, {GM2_SIG_InterSeason, "RiderType", 2},
    {GM2_SIG_InterSeason, "Init forme", 1},
    {GM2_SIG_EndOfSeason, "Classif", 5},
    {GM2_SIG_PrepareRace, "Final Inscription", 1}, {GM2_SIG_PrepareRace, "Season roster", 1},
    {GM2_SIG_PrepareStage, "Update cyclist race", 2}, {GM2_SIG_PrepareStage, "Random weather", 1},
    {GM2_SIG_PrepareStage, "Prepare team for stage", 1}, {GM2_SIG_PrepareStage, "Select equipment", 1},
    {GM2_SIG_PreStage, "Update cyclist race", 2}, {GM2_SIG_PreStage, "Classif", 2},
    {GM2_SIG_PreStageRace, "Update cyclist race", 3}, {GM2_SIG_PreStageRace, "Classif", 3},
    {GM2_SIG_PreStageRace, "Team manager", 5},
    {GM2_SIG_EndStage, "XP Young", 1}, {GM2_SIG_EndStage, "Classif", 1},
    {GM2_SIG_Day, "Injuries", 1}, {GM2_SIG_Day, "Forme", 1}, {GM2_SIG_Day, "Team manager", 1},
    {GM2_SIG_Day, "Season inscription", 1}, {GM2_SIG_Day, "Update cyclist race", 1},
    {GM2_SIG_Day, "Compute recuperation", 1}, {GM2_SIG_Day, "Training", 1}, {GM2_SIG_Day, "Sponsor", 1},
    {GM2_SIG_Day, "Transfer", 1}, {GM2_SIG_Day, "Transfer_IA", 1}, {GM2_SIG_Day, "YoungSponsor", 2},
    {GM2_SIG_Day, "TrainingCamps", 1}, {GM2_SIG_Day, "Scout", 4}, {GM2_SIG_Day, "Staff", 1},
    {GM2_SIG_Day, "Finance", 1}, {GM2_SIG_Day, "ProgramLeader", 1},
    {GM2_SIG_Week, "Staff", 2}, {GM2_SIG_Week, "Finance", 2}, {GM2_SIG_Week, "Classif", 4},
    {GM2_SIG_Month, "Team manager", 2}, {GM2_SIG_Month, "Sponsor", 2}, {GM2_SIG_Month, "Staff", 3},
    {GM2_SIG_Month, "Finance", 3}, {GM2_SIG_Month, "RiderType", 1}, {GM2_SIG_Month, "ProgramLeader", 2},
    {GM2_SIG_Year, "Finance", 4}, {GM2_SIG_Year, "Sponsor", 3}, {GM2_SIG_Year, "Season inscription", 2},
    {GM2_SIG_Year, "ProgramLeader", 3}, {GM2_SIG_Year, "Classif", 6},
};

// Names are compared character by character with those in the schedule and in m_fn_poCreate, so a
// spelling must change in all three places at once. "Classif" is missing on purpose from these
// lists, since m_fn_vSetUp creates the classification separately.
const std::vector<const char *> s_aszRaceProcesses = {"Random weather", "Race roster", "Find leader types", "Compute recuperation",
                                                      "Init forme", "Inter season", "Prepare team for stage", "Update cyclist race",
                                                      "Select equipment", "Team manager", "Injuries"};
const std::vector<const char *> s_aszClassicProcesses = {"Random weather", "Classic roster", "Find leader types", "Compute recuperation",
                                                         "Init forme", "Inter season", "Prepare team for stage", "Update cyclist race",
                                                         "Select equipment", "Team manager", "Injuries"};
// Holds both "Forme" and "Init forme", which are separate processes: the first follows the day,
// the second runs at the start and between seasons.
const std::vector<const char *> s_aszSeasonProcesses = {"Random weather", "Season roster", "Find leader types", "Compute recuperation",
                                                        "Forme", "Init forme", "Injuries", "Inter season", "Prepare team for stage",
                                                        "Update cyclist race", "Select equipment", "ProgramLeader", "Team manager"};
// Names that m_fn_poCreate does not know itself are handed to GM2_fn_poCreateCareerProcess. If
// that gives nothing either, the entry stays in the manager's list with a null process.
const std::vector<const char *> s_aszCareerProcesses = {
    "Random weather", "Season roster", "Final Inscription", "Season inscription", "Find leader types", "Compute recuperation",
    "Forme", "Init forme", "Injuries", "Inter season", "Training", "Prepare team for stage", "Update cyclist race",
    "Select equipment", "XP Young", "RiderType", "ProgramLeader", "Finance", "YoungSponsor", "Transfer_IA", "Transfer",
    "TrainingCamps", "Team manager", "Staff", "Sponsor", "Scout", "objectives check"};

// Connects a slot if its signal exists. A null signal means that the schedule row names a signal
// of another type than the slot takes, and the false result keeps that row out of the connection
// list.
template <class TSignal, class TSlot>
bool fn_bLink(TSignal *_poSignal, TSlot &_roSlot)
{
    if (!_poSignal)
        return false;
    _poSignal->Connect(&_roSlot);
    return true;
}
} // namespace

// Returns a reference to a table that lives as long as the program, so callers may keep it. An
// unknown kind gives an empty table, which leads to a manager without connections and not to an
// error.
const std::vector<GM2_SScheduleRow> &GM2_fn_roGetSchedule(i32x _iKind)
{
    static const std::vector<S> s_aoNone;
    switch (_iKind)
    {
    case GM2_MODE_Career: return s_aoCareerSchedule;
    case GM2_MODE_Race: return fn_roRaceSchedule("Race roster");
    case GM2_MODE_Classic:
    case GM2_MODE_Classic2: return fn_roRaceSchedule("Classic roster");
    case GM2_MODE_Season: return s_aoSeasonSchedule;
    default: return s_aoNone;
    }
}

// Must cover the same kinds as GM2_fn_roGetSchedule: a kind with a schedule but no names would
// have its rows skipped, except those of the classification.
const std::vector<const char *> &GM2_fn_roGetProcessNames(i32x _iKind)
{
    static const std::vector<const char *> s_aszNone;
    switch (_iKind)
    {
    case GM2_MODE_Career: return s_aszCareerProcesses;
    case GM2_MODE_Race: return s_aszRaceProcesses;
    case GM2_MODE_Classic:
    case GM2_MODE_Classic2: return s_aszClassicProcesses;
    case GM2_MODE_Season: return s_aszSeasonProcesses;
    default: return s_aszNone;
    }
}

const char *GM2_fn_szSignalName(i32x _iSignal)
{
    // The position in this array is the signal's number, so a new signal needs its name at the
    // matching place. An entry left out at the end would be a null pointer, which
    // m_fn_vConnectSchedule would then turn into a string.
    static const char *const s_aszNames[GM2_SIG_Count] = {"InitSignal", "SpareSignal", "InterSeasonSignal", "EndOfSeasonSignal",
                                                          "PrepareRaceSignal", "PrepareStageSignal", "PreStageSignal",
                                                          "PreStageRaceSignal", "EndStageSignal", "AfterEndStageSignal",
                                                          "DaySignal", "WeekTurn", "MonthTurn", "YearTurn"};
    return _iSignal >= 0 && _iSignal < GM2_SIG_Count ? s_aszNames[_iSignal] : "?";
}

// ------------------------------------------------------------------------------------------

GM2_CModeGameManager::GM2_CModeGameManager(DBS_CDatabase *_poDatabase, i32x _iKind)
    : GM2_CAbstractGameManager(_poDatabase), m_iKind(_iKind)
{
}

// The processes are destroyed here, in list order, while the members of this class still exist.
// The two plain pointers are cleared first because they point into the same list and do not own
// anything.
GM2_CModeGameManager::~GM2_CModeGameManager()
{
    m_poFindLeaderTypes = nullptr;
    m_poProgramLeader = nullptr;
    for (SProcess &roProcess : m_aoProcesses)
        roProcess.m_poProcess.reset();
}

// Turns a process name into a new object that the caller owns; m_fn_vSetUp puts it straight into a
// unique_ptr. A null result means that the name is unknown, not that the game must stop.
GM2_CGameProcess *GM2_CModeGameManager::m_fn_poCreate(const char *_szName)
{
    const std::string oName(_szName);
    if (oName == "Random weather")
        return new GM2_CGameProcess_RandomWeather();
    if (oName == "Init forme")
    {
        // Season and career start with the random form process, the other modes with the fixed
        // one. Both answer to the same name, so the schedules need no distinction, but
        // m_fn_bConnect has to test for each class.
        if (m_iKind == GM2_MODE_Season || m_iKind == GM2_MODE_Career)
            return new GM2_CGameProcess_InitFormeRandom();
        return new GM2_CGameProcess_InitFormeFixed();
    }
    if (oName == "Forme")
        return new GM2_CGameProcess_Forme();
    // The constructor receives true in career mode and false in every other mode.
    if (oName == "Select equipment")
        return new GM2_CGameProcess_EquipmentSelection(m_iKind == GM2_MODE_Career);
    if (oName == "Compute recuperation")
        return new GM2_CGameProcess_ComputeRecuperation();
    if (oName == "Prepare team for stage")
        return new GM2_CGameProcess_PrepareTeamsForStage();
    if (oName == "Update cyclist race")
        return new GM2_CGameProcess_UpdateCyclistRace();
    if (oName == "Race roster")
        return new GM2_CGameProcess_RosterRace();
    if (oName == "Classic roster")
        return new GM2_CGameProcess_RosterClassic();
    if (oName == "Season roster")
        return new GM2_CGameProcess_RosterSeason();
    // Besides being returned, the pointer is kept in a member for direct access. Ownership still
    // lies with the process list, so the member must not be deleted.
    if (oName == "Find leader types")
        return m_poFindLeaderTypes = new GM2_CGameProcess_FindLeaderTypes();
    if (oName == "ProgramLeader")
        return m_poProgramLeader = new GM2_CGameProcess_ProgramLeader();
    if (oName == "Final Inscription")
        return new GM2_CGameProcess_FinalInscription();
    if (oName == "Season inscription")
        return new GM2_CGameProcess_InscriptionSeason();
    if (oName == "Injuries")
        return new GM2_CGameProcess_Injuries();
    if (oName == "Inter season")
        return new GM2_CGameProcess_InterSeason();
    if (GM2_CGameProcess *poCareer = GM2_fn_poCreateCareerProcess(_szName))
        return poCareer;
    // The processes of later work: a failed creation, left null.
    return nullptr;
}

// Finds a process by name without giving up ownership. Null comes back for an unknown name, for a
// null name and for an entry whose creation failed, so callers need just one test.
GM2_CGameProcess *GM2_CModeGameManager::m_fn_poGetProcess(const char *_szName) const
{
    // The classification is held in its own member and not in m_aoProcesses, so the search below
    // would never find it.
    if (_szName && std::strcmp(_szName, "Classif") == 0)
        return m_poClassification;
    for (const SProcess &roProcess : m_aoProcesses)
        if (_szName && std::strcmp(roProcess.m_szName, _szName) == 0)
            return roProcess.m_poProcess.get();
    return nullptr;
}

// Sets 0x951B to 0 on every row. This is the flag that m_fn_bIsStagePlayable reads, so no stage is
// playable until a race or a stage is selected.
void GM2_CModeGameManager::m_fn_vClearSelectedFlags()
{
    if (!m_poDatabase)
        return;
    DBS_CAccessor oSelected(m_poDatabase, 0x951B);
    for (i32x i = 0; i < oSelected.GetNumRows(); i++)
        oSelected.iSet(EROW_Index, i, 0);
}

// Creates the processes of the mode and must run once, before m_fn_vConnectSchedule. A second run
// would append every process again.
void GM2_CModeGameManager::m_fn_vSetUp(bool _bClearSelected)
{
    // The classification belongs to the base; every mode schedules it.
    if (!m_poClassification)
        m_poClassification = new GM2_CGameProcess_Classification();
    // The entry is added even when creation gives null, so the list keeps one entry per name. The
    // ownership passes to the unique_ptr at once.
    for (const char *szName : GM2_fn_roGetProcessNames(m_iKind))
        m_aoProcesses.push_back({szName, std::unique_ptr<GM2_CGameProcess>(m_fn_poCreate(szName))});
    if (_bClearSelected)
        m_fn_vClearSelectedFlags();
}

// Connects the rows one by one and records each success as text, such as "DaySignal: Forme/1". A
// row that could not be connected leaves no entry, which makes m_aoConnections the place to look
// when a process does not react.
void GM2_CModeGameManager::m_fn_vConnectSchedule()
{
    for (const GM2_SScheduleRow &roRow : GM2_fn_roGetSchedule(m_iKind))
        if (m_fn_bConnect(roRow))
            m_aoConnections.push_back(std::string(GM2_fn_szSignalName(roRow.m_iSignal)) + ": " + roRow.m_szProcess + "/" + std::to_string(roRow.m_iSlot));
    // Fired after the last row, when the processes are already connected.
    RegFire0(UpdateTopCyclists);
}

// Connects one schedule row and tells whether it worked. The signal number is resolved into five
// typed pointers of which exactly one is set, then the class of the process and the slot number
// choose the pointer to use. For the career row (Week, "Classif", 4) only the date pointer is set,
// and slot 4 takes a date, so the connection is made.
bool GM2_CModeGameManager::m_fn_bConnect(const GM2_SScheduleRow &_roRow)
{
    GM2_CGameProcess *poProcess = m_fn_poGetProcess(_roRow.m_szProcess);
    if (!poProcess)
        return false;
    // The four void signals are placed by position, so they rely on Init, Spare, InterSeason and
    // EndOfSeason being numbers 0 to 3 in that order. The tables below are filled by name and do
    // not depend on the order.
    GM2_CSignalVoid *apoVoid[GM2_SIG_Count] = {&InitSignal, &SpareSignal, &InterSeasonSignal, &EndOfSeasonSignal};
    GM2_CSignalDate *apoDate[GM2_SIG_Count] = {};
    apoDate[GM2_SIG_Day] = &DaySignal;
    apoDate[GM2_SIG_Week] = &WeekTurn;
    apoDate[GM2_SIG_Month] = &MonthTurn;
    apoDate[GM2_SIG_Year] = &YearTurn;
    GM2_CSignalId *apoId[GM2_SIG_Count] = {};
    apoId[GM2_SIG_PrepareStage] = &PrepareStageSignal;
    apoId[GM2_SIG_PreStage] = &PreStageSignal;
    apoId[GM2_SIG_PreStageRace] = &PreStageRaceSignal;
    apoId[GM2_SIG_AfterEndStage] = &AfterEndStageSignal;
    const i32x iSignal = _roRow.m_iSignal;
    // Tested before the number is used as an index into the three tables.
    if (iSignal < 0 || iSignal >= GM2_SIG_Count)
        return false;
    GM2_CSignalVoid *poVoid = apoVoid[iSignal];
    GM2_CSignalDate *poDate = apoDate[iSignal];
    GM2_CSignalId *poId = apoId[iSignal];
    // The race preparation and end of stage signals each have a type of their own, used by one
    // signal only, so a direct comparison replaces a table.
    GM2_CSignalRaceStage *poRaceStage = iSignal == GM2_SIG_PrepareRace ? &PrepareRaceSignal : nullptr;
    GM2_CSignalEndStage *poEndStage = iSignal == GM2_SIG_EndStage ? &EndStageSignal : nullptr;
    const i32x iSlot = _roRow.m_iSlot;

    // The classification takes three kinds of signal: slots 2 and 3 take an ID, 4 and 6 a date, 5
    // none, and slot 1 the end of stage. Moving one of its rows to another signal works only
    // within the same kind.
    if (auto *p = dynamic_cast<GM2_CGameProcess_Classification *>(poProcess))
    {
        if (iSlot == 1)
            return fn_bLink(poEndStage, p->m_oSlotEndStage);
        if (iSlot == 2)
            return fn_bLink(poId, p->m_oSlotCreateStageRows);
        switch (iSlot)
        {
        case 3: return fn_bLink(poId, p->m_oSlotCreateRaceRows);
        case 4: return fn_bLink(poDate, p->m_oSlotCleanUpClassifications);
        case 5: return fn_bLink(poVoid, p->m_oSlotRecordSeasonRankings);
        case 6: return fn_bLink(poDate, p->m_oSlotClearClassifications);
        default: return false;
        }
    }
    // Both conditions must agree: slot 1 needs a date signal and slot 2 an ID signal. Slot 2 on
    // the daily signal gives false and connects nothing.
    if (auto *p = dynamic_cast<GM2_CGameProcess_ComputeRecuperation *>(poProcess))
        return (iSlot == 1 && fn_bLink(poDate, p->m_oSlotDay)) || (iSlot == 2 && fn_bLink(poId, p->m_oSlotAfterEndStage));
    if (auto *p = dynamic_cast<GM2_CGameProcess_UpdateCyclistRace *>(poProcess))
    {
        switch (iSlot)
        {
        case 1: return fn_bLink(poDate, p->m_oSlotDay);
        case 2: return fn_bLink(poId, p->m_oSlotStage);
        case 3: return fn_bLink(poId, p->m_oSlotCurrentStage);
        default: return false;
        }
    }
    if (auto *p = dynamic_cast<GM2_CGameProcess_FindLeaderTypes *>(poProcess))
        return iSlot == 2 && fn_bLink(poVoid, p->m_oSlotFindLeaderTypes);
    // Slot 4 is the start slot here and takes a signal without a value, unlike slots 1 to 3, which
    // take a date.
    if (auto *p = dynamic_cast<GM2_CGameProcess_ProgramLeader *>(poProcess))
    {
        switch (iSlot)
        {
        case 1: return fn_bLink(poDate, p->m_oSlotDay);
        case 2: return fn_bLink(poDate, p->m_oSlotMonth);
        case 3: return fn_bLink(poDate, p->m_oSlotYear);
        case 4: return fn_bLink(poVoid, p->m_oSlotInit);
        default: return false;
        }
    }
    if (auto *p = dynamic_cast<GM2_CGameProcess_InscriptionSeason *>(poProcess))
    {
        switch (iSlot)
        {
        case 1: return fn_bLink(poDate, p->m_oSlotDay);
        case 2: return fn_bLink(poDate, p->m_oSlotYear);
        case 3: return fn_bLink(poVoid, p->m_oSlotInit);
        default: return false;
        }
    }
    // Two answers are needed: bCareer tells whether the process was recognised, the return value
    // whether the link was made. When it was recognised, a failed link ends the search instead of
    // trying the classes below.
    bool bCareer = false;
    const bool bCareerLinked = GM2_fn_bConnectCareerProcess(poProcess, iSlot, poVoid, poDate, poId, poEndStage, bCareer);
    if (bCareer)
        return bCareerLinked;
    // Every process class tested from here on has one slot, numbered 1, so a single test replaces
    // one per class.
    if (iSlot != 1)
        return false;
    if (auto *p = dynamic_cast<GM2_CGameProcess_InitFormeFixed *>(poProcess))
        return fn_bLink(poVoid, p->m_oSlotInit);
    if (auto *p = dynamic_cast<GM2_CGameProcess_InitFormeRandom *>(poProcess))
        return fn_bLink(poVoid, p->m_oSlotInit);
    if (auto *p = dynamic_cast<GM2_CGameProcess_Forme *>(poProcess))
        return fn_bLink(poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_PrepareTeamsForStage *>(poProcess))
        return fn_bLink(poId, p->m_oSlotSetTeamsRace);
    if (auto *p = dynamic_cast<GM2_CGameProcess_RandomWeather *>(poProcess))
        return fn_bLink(poId, p->m_oSlotDrawWeather);
    if (auto *p = dynamic_cast<GM2_CGameProcess_EquipmentSelection *>(poProcess))
        return fn_bLink(poId, p->m_oSlotSelectEquipment);
    if (auto *p = dynamic_cast<GM2_CGameProcess_Injuries *>(poProcess))
        return fn_bLink(poDate, p->m_oSlotDay);
    if (auto *p = dynamic_cast<GM2_CGameProcess_InterSeason *>(poProcess))
        return fn_bLink(poVoid, p->m_oSlotInterSeason);
    // The final inscription and the three roster processes are the ones that listen to the race
    // preparation signal. On any other signal the pointer is null and the row is refused.
    if (auto *p = dynamic_cast<GM2_CGameProcess_FinalInscription *>(poProcess))
        return fn_bLink(poRaceStage, p->m_oSlotPrepareRace);
    if (auto *p = dynamic_cast<GM2_CGameProcess_RosterRace *>(poProcess))
        return fn_bLink(poRaceStage, p->m_oSlotPrepareRace);
    if (auto *p = dynamic_cast<GM2_CGameProcess_RosterClassic *>(poProcess))
        return fn_bLink(poRaceStage, p->m_oSlotPrepareRace);
    if (auto *p = dynamic_cast<GM2_CGameProcess_RosterSeason *>(poProcess))
        return fn_bLink(poRaceStage, p->m_oSlotPrepareRace);
    return false;
}

// Derives each rider's state from the other columns, the first matching rule winning. A rider in a
// race gets 1 even when injured; next come 2 for an injury whose flag is 0, 7 for a nonzero
// 0x1172, 6 in career for points at or below 0, 4 for any other injury, and 3 when nothing
// applies. The return value is 0 in all cases.
i32x GM2_CModeGameManager::m_fn_iUpdateStateSeasonRule(bool _bCareer)
{
    if (!m_poDatabase)
        return 0;
    DBS_CAccessor oState(m_poDatabase, 0x110A), oRace(m_poDatabase, 0x1101), oInjury(m_poDatabase, 0x110C);
    DBS_CAccessor oInjuryFlag(m_poDatabase, 0x110C, 0x1C06), oColumn33(m_poDatabase, 0x1133), oCamp(m_poDatabase, 0x1172);
    DBS_CAccessor oPoints(m_poDatabase, 0x1158);
    const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x11FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        // State 5 is final for this method: such a row is left untouched, including its 0x1133
        // column.
        if (oState.iGet(EROW_Index, i) == 5)
            continue;
        const i32x iInjury = oInjury.iGet(EROW_Index, i);
        // The flag is reached through the injury reference, so it is read only when there is one.
        const i32x iFlag = iInjury >= 1 ? oInjuryFlag.iGet(EROW_Index, i) : 0;
        // Reset for every rider without an injury, before the state is chosen, and so also for
        // riders who are in a race.
        if (iInjury < 1)
            oColumn33.iSet(EROW_Index, i, 0);
        i32x iState;
        if (oRace.iGet(EROW_Index, i) != 0)
            iState = 1;
        else if (iInjury >= 1 && iFlag == 0)
            iState = 2;
        else if (oCamp.iGet(EROW_Index, i) != 0)
            iState = 7;
        else if (_bCareer && oPoints.fGet(EROW_Index, i) <= 0.0f)
            iState = 6;
        else if (iInjury >= 1)
            iState = 4;
        else
            iState = 3;
        ZV_ASSERT(iState > 0, "not a valid state!!");
        oState.iSet(EROW_Index, i, iState);
    }
    return 0;
}

// Lets any stage through outside season mode. In season mode the stage leads to its race, then to
// the race's class, whose 0x410A value must be nonzero; without a database the answer is false.
bool GM2_CModeGameManager::m_fn_bSeasonTest(i32x _iStage)
{
    if (GetGameMode() != GM2_MODE_Season)
        return true;
    return m_poDatabase && DBS_CAccessor(m_poDatabase, 0x9501, 0x8503, 0x410A).iGet(EROW_Key, _iStage) != 0;
}

// ------------------------------------------------------------------------------------------
// Modes. Each constructor finishes with the schedule and "UpdateTopCyclists".

GM2_CRaceGameManager::GM2_CRaceGameManager(DBS_CDatabase *_poDatabase, i32x _iKind) : GM2_CModeGameManager(_poDatabase, _iKind)
{
    // The classic manager runs this constructor too, with its own kind, and so does not get the
    // jump to the race date.
    if (_iKind == GM2_MODE_Race)
        m_bJumpToRaceDate = true;
    m_fn_vSetUp(true);
    m_oSlotSelectRace.Bind1(this, &GM2_CRaceGameManager::SelectRace, "SelectRace");
    RegSignal_SelectRace()->Connect(&m_oSlotSelectRace);
    // Only the plain race mode connects here. The classic constructor makes the same call itself,
    // and doing it in both places would connect each row twice.
    if (_iKind == GM2_MODE_Race)
        m_fn_vConnectSchedule();
}

GM2_CRaceGameManager::~GM2_CRaceGameManager()
{
    // The signal comes from RegSignal_SelectRace and not from this object, so the slot has to
    // leave it before the object is gone. Otherwise a later selection would call into a destroyed
    // manager.
    m_oSlotSelectRace.DisconnectAll();
}

// The short form of the season rule: 1 for a rider in a race, 3 for any other. Injuries and camps
// play no part, and state 5 is kept here as well.
i32x GM2_CRaceGameManager::UpdateCyclistState()
{
    if (!m_poDatabase)
        return 0;
    DBS_CAccessor oState(m_poDatabase, 0x110A), oRace(m_poDatabase, 0x1101);
    const i32x iNumRows = DBS_CAccessor(m_poDatabase, 0x11FF).GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
        if (oState.iGet(EROW_Index, i) != 5)
            oState.iSet(EROW_Index, i, oRace.iGet(EROW_Index, i) != 0 ? 1 : 3);
    return 0;
}

bool GM2_CRaceGameManager::m_fn_bIsStagePlayable(i32x _iStage)
{
    // The flag is written by SelectRace or SelectStage, so the answer follows the last selection.
    return m_poDatabase && DBS_CAccessor(m_poDatabase, 0x951B).iGet(EROW_Key, _iStage) != 0;
}

// Marks the stages of the chosen race, clears the mark on all others, then sets the start date and
// starts the manager. The order counts: the marks and the date must be in place before m_fn_vInit
// runs.
i32x GM2_CRaceGameManager::SelectRace(i32x _iRace)
{
    if (!m_poDatabase)
        return 0;
    DBS_CAccessor oSelected(m_poDatabase, 0x951B), oRaceOf(m_poDatabase, 0x9501);
    for (i32x i = 0; i < oSelected.GetNumRows(); i++)
        oSelected.iSet(EROW_Index, i, oRaceOf.iGet(EROW_Index, i) == _iRace ? 1 : 0);
    m_fn_vBuildRaceStructure();
    // The race's 0x850B value is the key of a stage, whose day and month become the start date.
    // The year is always 2005.
    const i32x iFirst = DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, _iRace);
    const i32x iDay = DBS_CAccessor(m_poDatabase, 0x9502).iGet(EROW_Key, iFirst);
    const i32x iMonth = DBS_CAccessor(m_poDatabase, 0x9503).iGet(EROW_Key, iFirst);
    RegFire3(SelectStartDate, iDay, iMonth, 2005);
    LOG_LINE("[game manager] init");
    m_fn_vInit();
    LOG_LINE("[game manager] selecting race %i done.", _iRace);
    return 0;
}

GM2_CClassicGameManager::GM2_CClassicGameManager(DBS_CDatabase *_poDatabase, i32x _iKind) : GM2_CRaceGameManager(_poDatabase, _iKind)
{
    m_oSlotSelectStage.Bind1(this, &GM2_CClassicGameManager::SelectStage, "SelectStage");
    RegSignal_SelectStage()->Connect(&m_oSlotSelectStage);
    // Done here because the base constructor connects the schedule for GM2_MODE_Race alone. Both
    // selection slots are bound by this point.
    m_fn_vConnectSchedule();
}

GM2_CClassicGameManager::~GM2_CClassicGameManager()
{
    // Runs before the base destructor, which takes care of the race selection slot.
    m_oSlotSelectStage.DisconnectAll();
}

i32x GM2_CClassicGameManager::SelectRace(i32x _iRace)
{
    if (!m_poDatabase)
        return 0;
    // Selecting a race in this mode means selecting the single stage in its 0x850B column, so just
    // that stage is marked and not the whole race.
    return SelectStage(DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, _iRace));
}

// Marks one stage by its key, sets the date of that stage and starts the manager. Every other row
// is cleared in the same pass, so an earlier selection leaves no mark behind.
i32x GM2_CClassicGameManager::SelectStage(i32x _iStage)
{
    if (!m_poDatabase)
        return 0;
    LOG_LINE("[game manager] selecting stage %i...", _iStage);
    DBS_CAccessor oSelected(m_poDatabase, 0x951B), oKey(m_poDatabase, 0x9500);
    for (i32x i = 0; i < oSelected.GetNumRows(); i++)
        oSelected.iSet(EROW_Index, i, oKey.iGet(EROW_Index, i) == _iStage ? 1 : 0);
    const i32x iDay = DBS_CAccessor(m_poDatabase, 0x9502).iGet(EROW_Key, _iStage);
    const i32x iMonth = DBS_CAccessor(m_poDatabase, 0x9503).iGet(EROW_Key, _iStage);
    RegFire3(SelectStartDate, iDay, iMonth, 2005);
    const i32x iRace = DBS_CAccessor(m_poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    // When the chosen stage is not the one in the race's 0x850B column, the manager is told
    // through m_bRaceStart. This has to be set before m_fn_vInit; the method never sets it back to
    // false.
    if (DBS_CAccessor(m_poDatabase, 0x850B).iGet(EROW_Key, iRace) != _iStage)
        m_bRaceStart = true;
    LOG_LINE("[game manager] init");
    m_fn_vInit();
    LOG_LINE("[game manager] selecting stage %i done.", _iStage);
    return 0;
}

GM2_CSeasonGameManager::GM2_CSeasonGameManager(DBS_CDatabase *_poDatabase) : GM2_CModeGameManager(_poDatabase, GM2_MODE_Season)
{
    // Season mode shares this flag with the plain race mode; the career constructor does not set
    // it.
    m_bJumpToRaceDate = true;
    m_fn_vSetUp(true);
    m_fn_vConnectSchedule();
}

GM2_CCareerGameManager::GM2_CCareerGameManager(DBS_CDatabase *_poDatabase) : GM2_CModeGameManager(_poDatabase, GM2_MODE_Career)
{
    // Unlike the other modes, career keeps the stage marks found in the database, so stages
    // already selected stay selected when a manager is created.
    m_fn_vSetUp(false);
    m_fn_vConnectSchedule();
}

// Gives 22 places when the race's class has a nonzero 0x410A value and 20 otherwise, also without
// a database. Race 84 gets 20 whatever its class. SubscribeTeams uses this as its upper limit.
i32x GM2_CCareerGameManager::GetMaxTeamForRace(i32x _iRace)
{
    if (_iRace == 84)
        return 20;
    return m_poDatabase && DBS_CAccessor(m_poDatabase, 0x8503, 0x410A).iGet(EROW_Key, _iRace) != 0 ? 22 : 20;
}

// Creates the manager for a kind and hands it to the caller, already set up and connected by its
// constructor. An unknown kind gives null, which the caller must test.
std::unique_ptr<GM2_CAbstractGameManager> GM2_fn_poCreateGameManager(i32x _iKind, DBS_CDatabase *_poDatabase)
{
    switch (_iKind)
    {
    case GM2_MODE_Career: return std::make_unique<GM2_CCareerGameManager>(_poDatabase);
    // The kind is left to the constructor's default, which must be GM2_MODE_Race for the schedule
    // to be connected. The classic manager receives it explicitly because two kinds share that
    // class.
    case GM2_MODE_Race: return std::make_unique<GM2_CRaceGameManager>(_poDatabase);
    case GM2_MODE_Classic:
    case GM2_MODE_Classic2: return std::make_unique<GM2_CClassicGameManager>(_poDatabase, _iKind);
    case GM2_MODE_Season: return std::make_unique<GM2_CSeasonGameManager>(_poDatabase);
    default: return nullptr;
    }
}
