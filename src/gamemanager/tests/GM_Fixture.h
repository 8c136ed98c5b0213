// A small game world built through the schema manifest and its row writer, a game mode for the
// tests, a recorder of the calendar signals and a capture of the log.
#pragma once
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include "gamemanager/GameManager_Abstract.h"
#include "platform/Plat_Debug.h"
#include "tools/worldgen/WG_Rows.h"
#include "tools/worldgen/WG_Schema.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Stages by key: race, day, month. They are written out of date order on purpose.
struct TestGM_SStage
{
    i32x m_iKey, m_iRace, m_iDay, m_iMonth;
};
inline const std::vector<TestGM_SStage> &TestGM_fn_roStages()
{
    // Race 1 has its stages in row order 11, 13, 12, on days 5, 7 and 6, so code that trusts row
    // order instead of the date gets them wrong.
    static const std::vector<TestGM_SStage> s_oStages = {
        {21, 2, 20, 6}, {11, 1, 5, 3}, {13, 1, 7, 3}, {12, 1, 6, 3}, {31, 3, 25, 9}};
    return s_oStages;
}

// Owns the database the tests work on. The constructor defines the schema, then writes a few
// linked rows: three races with their classes, nine teams, and four riders shared between teams 1
// and 2. Tests add to it through Row or change values through the short readers and writers below,
// which open a new accessor for each call.
struct TestGM_CWorld
{
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
    i32x m_iFailures = 0;

    // Without stages the three races remain but table 0x95 stays empty, so a test can write its
    // own calendar.
    explicit TestGM_CWorld(i32x _iMode, bool _bWithStages = true)
    {
        DBS_CDatabaseData &roDb = *m_poDatabase;
        // The schema has to exist before the first row is written.
        EXPECT_TRUE(WG_fn_bDefineSchema(roDb, WG_EDATABASE_Game));
        Row(0x36, 1).i(0x01, _iMode);
        // Rows of table 0x41 are the classes that column 0x03 of the races below points to. Races
        // 1 and 3 use classes 1 and 12, whose flag 0x0A is 1; race 2 uses class 2, whose flag is
        // 0. The Season rule in TestGM_CManager depends on this.
        Row(0x41, 1).i(0x0A, 1);
        Row(0x41, 2).i(0x0A, 0);
        Row(0x41, 12).i(0x0A, 1);
        Row(0x4E, 1);
        Row(0x4E, 2);
        Row(0x85, 1).i(0x01, 1).i(0x03, 1).i(0x17, 2).li(0x1B, {3, 1}).i(0x0D, 1);
        Row(0x85, 2).i(0x01, 2).i(0x03, 2).i(0x0D, 1);
        Row(0x85, 3).i(0x01, 1).i(0x03, 12);
        if (_bWithStages)
            for (const TestGM_SStage &roStage : TestGM_fn_roStages())
                Row(0x95, roStage.m_iKey)
                    .i(0x01, roStage.m_iRace)
                    .i(0x02, roStage.m_iDay)
                    .i(0x03, roStage.m_iMonth)
                    .i(0x12, 1)
                    .i(0x1E, 2)
                    .i(0x1F, 4)
                    .i(0x37, 5);
        // Teams 1..6 (1..3 first division), the two pseudo-teams and a national team.
        for (i32x t = 1; t <= 6; t++)
            Row(0x2D, t).i(0x01, 1).i(0x08, t <= 3 ? 10 : 11).i(0x0A, 1 + t % 2).i(0x43, 10 * t).i(0x6E, 1).i(0x40, t == 1 ? 1 : 0);
        Row(0x2D, 61).i(0x01, 1).i(0x08, 10).i(0x43, 1000);
        // Riders without a team belong to team 62. The four riders written below are in teams 1
        // and 2, so a test of free riders must move some here first.
        Row(0x2D, 62).i(0x01, 1).i(0x08, 10).i(0x43, 1000);
        Row(0x2D, 70).i(0x01, 1).i(0x08, 0).i(0x0A, 1).i(0x42, 1).i(0x43, 2000);
        Row(0x3A, 1).i(0x0B, 1).i(0x14, 1);
        Row(0x1E, 1).i(0x02, 501).i(0x0B, 41).i(0x0C, 42).i(0x0D, 43).i(0x0E, 40).i(0x11, 1);
        Row(0x10, 1).i(0x02, 1);
        std::vector<i32x> oSalaries;
        // Gives 22 values in steps of 100, from 1000 to 3100.
        for (i32x i = 0; i < 22; i++)
            oSalaries.push_back(1000 + 100 * i);
        Row(0xBA, 1).li(0x01, oSalaries);
        // Riders 1..4: team, country, state 3.
        for (i32x r = 1; r <= 4; r++)
            Row(0x11, r).i(0x05, r <= 2 ? 1 : 2).i(0x08, 1 + r % 2).i(0x0A, 3).i(0x53, 1).f(0x55, 50.0f).i(0x6D, 1);
        Row(0x1D, 1).i(0x01, 1).i(0x02, 1);
        Row(0x2E, 1).i(0x01, 2).i(0x02, 2).i(0x03, 3);
        // Covers only the rows written by this constructor. A test that adds rows has to check
        // m_iFailures again itself.
        EXPECT_EQ(m_iFailures, 0);
    }

    WG_CRow Row(i32x _iTable, i32x _iKey) { return WG_CRow(*m_poDatabase, _iTable, _iKey, m_iFailures); }
    DBS_CDatabaseData *Get() { return m_poDatabase.get(); }
    // The id joins table and column: I(0x1105, 3) reads the team of rider 3, which is 2 in a new
    // world.
    i32x I(i32x _iJoin, i32x _iKey) { return DBS_CAccessor(Get(), _iJoin).iGet(EROW_Key, _iKey); }
    f32x F(i32x _iJoin, i32x _iKey) { return DBS_CAccessor(Get(), _iJoin).fGet(EROW_Key, _iKey); }
    void SetI(i32x _iJoin, i32x _iKey, i32x _iValue) { DBS_CAccessor(Get(), _iJoin).iSet(EROW_Key, _iKey, _iValue); }
    void SetF(i32x _iJoin, i32x _iKey, f32x _fValue) { DBS_CAccessor(Get(), _iJoin).fSet(EROW_Key, _iKey, _fValue); }
    // Builds an id such as 0x11FF, the form used to open a table as a whole; Rows(0x11) gives 4 in
    // a new world.
    i32x Rows(i32x _iTable) { return DBS_CAccessor(Get(), (_iTable << 8) | 0xFF).GetNumRows(); }
    // Reads row 0 by index and needs no key, which suits tables with a single row: State(0x3601)
    // returns the game mode given to the constructor.
    i32x State(i32x _iColumn) { return DBS_CAccessor(Get(), _iColumn).iGet(EROW_Index, 0); }
    void SetState(i32x _iColumn, i32x _iValue) { DBS_CAccessor(Get(), _iColumn).iSet(EROW_Index, 0, _iValue); }
};

// A game mode for the tests: the Race and Classic rule (the selected flag), the Season rule
// (the race's class flag) in game mode 4, every stage in the Career.
class TestGM_CManager : public GM2_CAbstractGameManager
{
public:
    // The world owns the database, so the manager must not be used after the world is gone.
    explicit TestGM_CManager(DBS_CDatabase *_poDatabase) : GM2_CAbstractGameManager(_poDatabase) {}
    // The race is ignored: one limit holds for all of them, and a test changes it through
    // m_iMaxTeams.
    i32x GetMaxTeamForRace(i32x) override { return m_iMaxTeams; }
    bool m_fn_bIsStagePlayable(i32x _iStage) override
    {
        switch (GetGameMode())
        {
        case GM2_MODE_Career: return true;
        // Goes from the stage to its race, from there to the class, and reads the class flag.
        // Stage 21 belongs to race 2 of class 2 and is not playable; stage 11 belongs to race 1 of
        // class 1 and is.
        case GM2_MODE_Season: return DBS_CAccessor(m_poDatabase, 0x9501, 0x8503, 0x410A).iGet(EROW_Key, _iStage) != 0;
        // The world's stage rows do not set column 0x1B, so a test of these modes sets it on the
        // stages it wants playable.
        default: return DBS_CAccessor(m_poDatabase, 0x951B).iGet(EROW_Key, _iStage) != 0;
        }
    }
    i32x m_iMaxTeams = 20;
};

// Records every calendar signal, "UpdateCyclistState" and "GeneratePipoNationalChampions".
class TestGM_CTrace
{
public:
    // Connects one slot to each signal, and every handler appends a short text to m_oText in the
    // order the signals fire. A test can then compare a whole sequence of calls with one string.
    explicit TestGM_CTrace(GM2_CAbstractGameManager &_roManager)
    {
        Bind(m_oInit, _roManager.InitSignal, "Init");
        Bind(m_oSpare, _roManager.SpareSignal, "Spare");
        Bind(m_oInterSeason, _roManager.InterSeasonSignal, "InterSeason");
        Bind(m_oEndOfSeason, _roManager.EndOfSeasonSignal, "EndOfSeason");
        m_oPrepareRace.Bind2(this, &TestGM_CTrace::OnPrepareRace);
        _roManager.PrepareRaceSignal.Connect(&m_oPrepareRace);
        BindId(m_oPrepareStage, _roManager.PrepareStageSignal, &TestGM_CTrace::OnPrepareStage);
        BindId(m_oPreStage, _roManager.PreStageSignal, &TestGM_CTrace::OnPreStage);
        BindId(m_oPreStageRace, _roManager.PreStageRaceSignal, &TestGM_CTrace::OnPreStageRace);
        m_oEndStage.Bind4(this, &TestGM_CTrace::OnEndStage);
        _roManager.EndStageSignal.Connect(&m_oEndStage);
        BindId(m_oAfterEndStage, _roManager.AfterEndStageSignal, &TestGM_CTrace::OnAfterEndStage);
        BindDate(m_oDay, _roManager.DaySignal, &TestGM_CTrace::OnDay);
        BindDate(m_oWeek, _roManager.WeekTurn, &TestGM_CTrace::OnWeek);
        BindDate(m_oMonth, _roManager.MonthTurn, &TestGM_CTrace::OnMonth);
        BindDate(m_oYear, _roManager.YearTurn, &TestGM_CTrace::OnYear);
        m_oState.Bind0(this, &TestGM_CTrace::OnState, "UpdateCyclistState");
        RegSignal_UpdateCyclistState()->Connect(&m_oState);
        m_oPipo.Bind0(this, &TestGM_CTrace::OnPipo, "GeneratePipoNationalChampions");
        RegSignal_GeneratePipoNationalChampions()->Connect(&m_oPipo);
    }

    // Empties the record as it returns it, so each call gives only what was fired since the one
    // before.
    std::string Take()
    {
        std::string oText = m_oText;
        m_oText.clear();
        return oText;
    }

private:
    // Signals without arguments do not tell the handler which of them fired, so each is bound to
    // an object of its own that carries the name to record.
    struct SNamed
    {
        TestGM_CTrace *m_poTrace;
        const char *m_szName;
        i32x On()
        {
            m_poTrace->Add(m_szName);
            return 0;
        }
    };
    void Add(const std::string &_roText)
    {
        // The space goes between entries only, so the expected text has none at either end.
        if (!m_oText.empty())
            m_oText += ' ';
        m_oText += _roText;
    }
    void Bind(GM2_CSlotVoid &_roSlot, GM2_CSignalVoid &_roSignal, const char *_szName)
    {
        // Each object is allocated separately because its slot keeps a pointer to it. Stored by
        // value, the objects would move when the vector grows.
        m_aoNamed.push_back(std::make_unique<SNamed>(SNamed{this, _szName}));
        _roSlot.Bind0(m_aoNamed.back().get(), &SNamed::On);
        _roSignal.Connect(&_roSlot);
    }
    void BindId(GM2_CSlotId &_roSlot, GM2_CSignalId &_roSignal, i32x (TestGM_CTrace::*_pfn)(i32x))
    {
        _roSlot.Bind1(this, _pfn);
        _roSignal.Connect(&_roSlot);
    }
    void BindDate(GM2_CSlotDate &_roSlot, GM2_CSignalDate &_roSignal, i32x (TestGM_CTrace::*_pfn)(const Timer_CTime *))
    {
        _roSlot.Bind1(this, _pfn);
        _roSignal.Connect(&_roSlot);
    }
    static std::string Date(const Timer_CTime *_poDate)
    {
        char a_cText[32];
        // Day and month are written without padding and without the year: 5 March gives 5/3.
        std::snprintf(a_cText, sizeof(a_cText), "%d/%d", _poDate->m_fn_iGetMDay(), _poDate->m_fn_iGetMonth());
        return a_cText;
    }
    // The comma operator records the text first and then yields 0 as the handler's result; the
    // handlers below work the same way.
    i32x OnPrepareRace(i32x _iRace, i32x _iStage) { return Add("PrepareRace(" + std::to_string(_iRace) + "," + std::to_string(_iStage) + ")"), 0; }
    i32x OnPrepareStage(i32x _iStage) { return Add("PrepareStage(" + std::to_string(_iStage) + ")"), 0; }
    i32x OnPreStage(i32x _iStage) { return Add("PreStage(" + std::to_string(_iStage) + ")"), 0; }
    i32x OnPreStageRace(i32x _iRace) { return Add("PreStageRace(" + std::to_string(_iRace) + ")"), 0; }
    // Both pointer arguments are left out, as their values would differ from run to run; stage 11
    // with value 0 gives EndStage(11,0).
    i32x OnEndStage(i32x _iStage, void *, i32x _iValue, void *) { return Add("EndStage(" + std::to_string(_iStage) + "," + std::to_string(_iValue) + ")"), 0; }
    i32x OnAfterEndStage(i32x _iStage) { return Add("AfterEndStage(" + std::to_string(_iStage) + ")"), 0; }
    i32x OnDay(const Timer_CTime *_poDate) { return Add("Day(" + Date(_poDate) + ")"), 0; }
    i32x OnWeek(const Timer_CTime *_poDate) { return Add("Week(" + Date(_poDate) + ")"), 0; }
    i32x OnMonth(const Timer_CTime *_poDate) { return Add("Month(" + Date(_poDate) + ")"), 0; }
    i32x OnYear(const Timer_CTime *_poDate) { return Add("Year(" + Date(_poDate) + ")"), 0; }
    i32x OnState() { return Add("UCS"), 0; }
    i32x OnPipo() { return Add("Pipo"), 0; }

    std::string m_oText;
    // Declared before the slots: members are destroyed in reverse order, so the slots go before
    // the objects they point to.
    std::vector<std::unique_ptr<SNamed>> m_aoNamed;
    GM2_CSlotVoid m_oInit, m_oSpare, m_oInterSeason, m_oEndOfSeason;
    GM2_CSlotRaceStage m_oPrepareRace;
    GM2_CSlotId m_oPrepareStage, m_oPreStage, m_oPreStageRace, m_oAfterEndStage;
    GM2_CSlotEndStage m_oEndStage;
    GM2_CSlotDate m_oDay, m_oWeek, m_oMonth, m_oYear;
    RegSlot(UpdateCyclistState) m_oState;
    RegSlot(GeneratePipoNationalChampions) m_oPipo;
};

// The log, opened in a temporary folder for one test, and what it printed.
class TestGM_CLogCapture
{
public:
    TestGM_CLogCapture()
    {
        Log::m_fn_vOpen(m_oFolder.m_fn_oPath("game").c_str(), 1, 4);
        // The hook captures this, so the object must stay at its address while the hook is set.
        // Null text is added as an empty string.
        Plat_fn_vSetDebugOutputHook([this](const char *_szText) { m_oText += _szText ? _szText : ""; });
    }
    ~TestGM_CLogCapture()
    {
        // The hook goes first, so nothing printed while the log closes reaches m_oText. The folder
        // member is destroyed after this body, when the log is already closed.
        Plat_fn_vSetDebugOutputHook(nullptr);
        Log::m_fn_vClose();
    }
    bool Has(const std::string &_roText) const { return m_oText.find(_roText) != std::string::npos; }
    std::string m_oText;

private:
    Test_CTempFolder m_oFolder;
};

// Marked inline because the header is included by more than one test source, where a plain
// definition would clash at link time.
inline i32x TestGM_fn_iDate(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    return fn_iMakeDate(_iDay, _iMonth, _iYear);
}
