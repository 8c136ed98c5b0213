// The common game rules and the rider criterion functions. Every value is read from the game
// database that "GetGameManagerDB" answers, so the rules follow the manager's database.
#include "gamemanager/Common.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Query.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace
{
// Serves game rules as handlers of program-wide signals and scores riders for selections.
// GM2_CCommon connects one slot per rule when built and disconnects them when destroyed; its rules
// ask for the current database on each call and keep no copy of it. The criterion functions are
// free functions that weigh characteristics fetched through signals, so their scores depend on a
// handler being connected, which for GetCyclistCarac is GM2_CCommon itself. Some rules also write:
// the rankings, the potential sum and the career rows.
const i32x s_a15_iCaracColumns[GM2_NUM_CARACS] = {0x113C, 0x1150, 0x114E, 0x114A, 0x114C, 0x113A, 0x1144, 0x1142,
                                                   0x1140, 0x1151, 0x1146, 0x113E, 0x1155, 0x1160, 0x1128};
// Indexed by potential class less one: class 1 uses 300 here and 305 in the table below. From
// class 4 on both tables agree, and only the strict or inclusive comparison in m_fn_iPotentialTest
// tells the two questions apart.
const i32x s_a8_iOverpassed[8] = {300, 320, 340, 355, 370, 385, 410, 420};
const i32x s_a8_iReached[8] = {305, 325, 342, 355, 370, 385, 410, 420};

// The two modes by division rank in two passes, one per division; RANK_TeamsTogether needs a
// single pass.
enum
{
    RANK_TeamsByDivision = 0,
    RANK_TeamsTogether = 1,
    RANK_CyclistsByDivision = 2
};

DBS_CDatabase *s_fn_poDatabase()
{
    return RegFire0(GetGameManagerDB);
}

// Goes through the signal because the criterion functions have no GM2_CCommon at hand. The index
// is a position in s_a15_iCaracColumns.
f32x c(i32x _iCarac, i32x _iCyclist)
{
    return RegFire2(GetCyclistCarac, _iCarac, _iCyclist);
}

f32x w(i32x _iCarac, i32x _iCyclist)
{
    return RegFire2(GetCyclistCaracWithForme, _iCarac, _iCyclist);
}
} // namespace

// Gives local noon of the day. Values outside the calendar roll over: day 32 of month 1 is the
// first of February, and month 0 is December of the year before.
i32x fn_iMakeDate(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    // One normalisation of the whole move gives what moving by years, months and days in turn
    // gives: from the first of January no step can overflow the day of the month.
    i64x a3_llMove[3] = {i64x(_iYear) - 1970, i64x(_iMonth) - 1, i64x(_iDay) - 1};
    std::tm oTm = {};
    oTm.tm_year = 70;
    oTm.tm_mday = 1;
    oTm.tm_hour = 12;
    // A negative value lets mktime find out whether daylight saving applies. With 0, a summer date
    // would come out an hour off noon where clocks change.
    oTm.tm_isdst = -1;
    i64x llYear = oTm.tm_year + a3_llMove[0], llMonth = a3_llMove[1], llDay = oTm.tm_mday + a3_llMove[2];
    // The sums are made in 64 bits and bounded here, so the narrowing to int below cannot change
    // them. A refused date gives -1, the value mktime itself uses for failure.
    if (llYear < -1000000 || llYear > 1000000 || llMonth < -12000000 || llMonth > 12000000 || llDay < -400000000 ||
        llDay > 400000000)
    {
        ZV_ASSERT(false, "Timer: mktime failed....");
        return -1;
    }
    oTm.tm_year = i32x(llYear);
    oTm.tm_mon = i32x(llMonth);
    oTm.tm_mday = i32x(llDay);
    time_t llTime = std::mktime(&oTm);
    ZV_ASSERT(llTime != time_t(-1), "Timer: mktime failed....");
    return i32x(llTime);
}

GM2_CCommon::GM2_CCommon()
{
    // Each slot is bound before it is connected, since from then on a fired signal may call it.
    // The digit in Bind0 to Bind3 is the number of arguments of the method. A new rule needs its
    // pair of lines here and a DisconnectAll in the destructor.
    m_oSlotUpdateTeamRank.Bind2(this, &GM2_CCommon::UpdateTeamRank, "UpdateTeamRank");
    RegSignal_UpdateTeamRank()->Connect(&m_oSlotUpdateTeamRank);
    m_oSlotUpdateTeamRankNoDivision.Bind2(this, &GM2_CCommon::UpdateTeamRankNoDivision, "UpdateTeamRankNoDivision");
    RegSignal_UpdateTeamRankNoDivision()->Connect(&m_oSlotUpdateTeamRankNoDivision);
    m_oSlotUpdateCyclistRank.Bind2(this, &GM2_CCommon::UpdateCyclistRank, "UpdateCyclistRank");
    RegSignal_UpdateCyclistRank()->Connect(&m_oSlotUpdateCyclistRank);
    m_oSlotDeleteRace.Bind2(this, &GM2_CCommon::DeleteRace, "DeleteRace");
    RegSignal_DeleteRace()->Connect(&m_oSlotDeleteRace);
    m_oSlotDeleteStage.Bind2(this, &GM2_CCommon::DeleteStage, "DeleteStage");
    RegSignal_DeleteStage()->Connect(&m_oSlotDeleteStage);
    m_oSlotDeleteSprint.Bind1(this, &GM2_CCommon::DeleteSprint, "DeleteSprint");
    RegSignal_DeleteSprint()->Connect(&m_oSlotDeleteSprint);
    m_oSlotDeleteOrphans.Bind0(this, &GM2_CCommon::DeleteOrphans, "DeleteOrphans");
    RegSignal_DeleteOrphans()->Connect(&m_oSlotDeleteOrphans);
    m_oSlotIsHumanCyclist.Bind1(this, &GM2_CCommon::IsHumanCyclist, "IsHumanCyclist");
    RegSignal_IsHumanCyclist()->Connect(&m_oSlotIsHumanCyclist);
    m_oSlotIsHumanTeam.Bind1(this, &GM2_CCommon::IsHumanTeam, "IsHumanTeam");
    RegSignal_IsHumanTeam()->Connect(&m_oSlotIsHumanTeam);
    m_oSlotIsNationalTeam.Bind1(this, &GM2_CCommon::IsNationalTeam, "IsNationalTeam");
    RegSignal_IsNationalTeam()->Connect(&m_oSlotIsNationalTeam);
    m_oSlotGetManagerIdFromTeam.Bind1(this, &GM2_CCommon::GetManagerIdFromTeam, "GetManagerIdFromTeam");
    RegSignal_GetManagerIdFromTeam()->Connect(&m_oSlotGetManagerIdFromTeam);
    m_oSlotGetDateFromDayAndMonth.Bind2(this, &GM2_CCommon::GetDateFromDayAndMonth, "GetDateFromDayAndMonth");
    RegSignal_GetDateFromDayAndMonth()->Connect(&m_oSlotGetDateFromDayAndMonth);
    m_oSlotGetDateFromDayAndMonthAndYear.Bind3(this, &GM2_CCommon::GetDateFromDayAndMonthAndYear,
                                               "GetDateFromDayAndMonthAndYear");
    RegSignal_GetDateFromDayAndMonthAndYear()->Connect(&m_oSlotGetDateFromDayAndMonthAndYear);
    m_oSlotIsPotentialOverpassed.Bind1(this, &GM2_CCommon::IsPotentialOverpassed, "IsPotentialOverpassed");
    RegSignal_IsPotentialOverpassed()->Connect(&m_oSlotIsPotentialOverpassed);
    m_oSlotIsPotentialReached.Bind1(this, &GM2_CCommon::IsPotentialReached, "IsPotentialReached");
    RegSignal_IsPotentialReached()->Connect(&m_oSlotIsPotentialReached);
    m_oSlotConvertSprintType.Bind1(this, &GM2_CCommon::ConvertSprintType, "ConvertSprintType");
    RegSignal_ConvertSprintType()->Connect(&m_oSlotConvertSprintType);
    m_oSlotGetCyclistCarac.Bind2(this, &GM2_CCommon::GetCyclistCarac, "GetCyclistCarac");
    RegSignal_GetCyclistCarac()->Connect(&m_oSlotGetCyclistCarac);
    m_oSlotAddTeamToCyclistCareer.Bind1(this, &GM2_CCommon::AddTeamToCyclistCareer, "AddTeamToCyclistCareer");
    RegSignal_AddTeamToCyclistCareer()->Connect(&m_oSlotAddTeamToCyclistCareer);
}

GM2_CCommon::~GM2_CCommon()
{
    // The signals were given addresses of slots that are members of this object, so each is
    // disconnected while the object is still whole, in the reverse order of connecting.
    m_oSlotAddTeamToCyclistCareer.DisconnectAll();
    m_oSlotGetCyclistCarac.DisconnectAll();
    m_oSlotConvertSprintType.DisconnectAll();
    m_oSlotIsPotentialReached.DisconnectAll();
    m_oSlotIsPotentialOverpassed.DisconnectAll();
    m_oSlotGetDateFromDayAndMonthAndYear.DisconnectAll();
    m_oSlotGetDateFromDayAndMonth.DisconnectAll();
    m_oSlotGetManagerIdFromTeam.DisconnectAll();
    m_oSlotIsNationalTeam.DisconnectAll();
    m_oSlotIsHumanTeam.DisconnectAll();
    m_oSlotIsHumanCyclist.DisconnectAll();
    m_oSlotDeleteOrphans.DisconnectAll();
    m_oSlotDeleteSprint.DisconnectAll();
    m_oSlotDeleteStage.DisconnectAll();
    m_oSlotDeleteRace.DisconnectAll();
    m_oSlotUpdateCyclistRank.DisconnectAll();
    m_oSlotUpdateTeamRankNoDivision.DisconnectAll();
    m_oSlotUpdateTeamRank.DisconnectAll();
}

// Selects the rows to rank into a subset, sorts them by score and writes their position as rank,
// from 1 up. Equal scores still get different ranks, because the position alone counts. Rows that
// no pass selects are not written and keep the rank they had.
void GM2_CCommon::m_fn_vRank(const char *_szTable, const char *_szScoreColumn, const char *_szRankColumn, i32x _iMode)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    DBS_CTable *poTable = poDatabase ? poDatabase->GetTableByName(_szTable) : nullptr;
    if (poTable == nullptr || _szScoreColumn == nullptr || _szRankColumn == nullptr)
    {
        ZV_ASSERT(false, fn_szFormat("no table %s to rank", _szTable));
        return;
    }
    // The column names come from callers: only columns of the table are ranked.
    if (poTable->GetColumnIndex(_szScoreColumn, true) < 0 || poTable->GetColumnIndex(_szRankColumn, true) < 0)
    {
        ZV_ASSERT(false, fn_szFormat("unknown rank columns %s.%s / %s", _szTable, _szScoreColumn, _szRankColumn));
        return;
    }
    // Accessors on the subset are opened by "table.column", so the bare column names are joined to
    // the table name once for all passes.
    char a1024_cScore[1024], a1024_cRank[1024];
    std::snprintf(a1024_cScore, sizeof(a1024_cScore), "%s.%s", _szTable, _szScoreColumn);
    std::snprintf(a1024_cRank, sizeof(a1024_cRank), "%s.%s", _szTable, _szRankColumn);

    DBS_CDatabaseSubset oSubset(poDatabase->GetMemoryBlock(), poDatabase, (poTable->GetTableId() << 8) | 0xFF);
    // Keys of the two divisions that are ranked; teams and riders of another division are left out
    // in the modes by division.
    const i32x a2_iDivisions[2] = {10, 11};
    const i32x iNumPasses = _iMode == RANK_TeamsTogether ? 1 : 2;
    for (i32x iPass = 0; iPass < iNumPasses; iPass++)
    {
        // Without this the rows of the first division would still be there in the second pass, and
        // its ranks would not start again at 1.
        oSubset.Clear();
        DBS_CQuery oQuery(&oSubset);
        oQuery.SelectTable(_szTable);
        if (_iMode == RANK_CyclistsByDivision)
        {
            // The path runs from the rider to his team and on to its division, as the filter is on
            // the team's division.
            oQuery.SelectWhereIntEqual("DYN_cyclist.fkIDteam.DYN_team.fkIDdivision", a2_iDivisions[iPass]);
            oQuery.SelectWhereIntDifferent("DYN_cyclist.fkIDcyclist_state", 5);
        }
        else
        {
            // Holds in both team modes; only the division filter below depends on the mode.
            oQuery.SelectWhereIntEqual("DYN_team.fkIDteam_state", 1);
            if (_iMode == RANK_TeamsByDivision)
                oQuery.SelectWhereIntEqual("DYN_team.fkIDdivision", a2_iDivisions[iPass]);
        }
        oQuery.Execute(false);
        DBS_CAccessor oScore(&oSubset, a1024_cScore);
        DBS_CAccessor oRank(&oSubset, a1024_cRank);
        // The sort is made through the score accessor but used through the rank accessor: both
        // stand on the same subset, so EROW_Sort i is the i-th row in score order.
        oScore.Sort(-1);
        const i32x iNumRows = oScore.GetNumRows();
        for (i32x i = 0; i < iNumRows; i++)
            oRank.iSet(EROW_Sort, i, i + 1);
    }
}

void GM2_CCommon::UpdateTeamRank(const char *_szScoreColumn, const char *_szRankColumn)
{
    m_fn_vRank("DYN_team", _szScoreColumn, _szRankColumn, RANK_TeamsByDivision);
}

void GM2_CCommon::UpdateTeamRankNoDivision(const char *_szScoreColumn, const char *_szRankColumn)
{
    m_fn_vRank("DYN_team", _szScoreColumn, _szRankColumn, RANK_TeamsTogether);
}

void GM2_CCommon::UpdateCyclistRank(const char *_szScoreColumn, const char *_szRankColumn)
{
    m_fn_vRank("DYN_cyclist", _szScoreColumn, _szRankColumn, RANK_CyclistsByDivision);
}

i32x GM2_CCommon::IsHumanCyclist(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    i32x iAskingTeamID = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    // Asked through the signal, so the handler connected for IsHumanTeam decides for riders as
    // well as for teams.
    return RegFire1(IsHumanTeam, iAskingTeamID);
}

i32x GM2_CCommon::IsHumanTeam(i32x _iTeam)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    // Reduced to 0 or 1, unlike IsNationalTeam below, which hands back the column as stored;
    // callers of that one should test against 0.
    return DBS_CAccessor(poDatabase, 0x2D40).iGet(EROW_Key, _iTeam) != 0 ? 1 : 0;
}

i32x GM2_CCommon::IsNationalTeam(i32x _iTeam)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    return DBS_CAccessor(poDatabase, 0x2D42).iGet(EROW_Key, _iTeam);
}

i32x GM2_CCommon::GetManagerIdFromTeam(i32x _iTeam)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    DBS_CDatabaseSubset oSubset(poDatabase->GetMemoryBlock(), poDatabase, 0x1EFF);
    oSubset.SelectTableId(0x10FF);
    oSubset.SelectAllColumns(0x10FF);
    DBS_CQuery oQuery(&oSubset);
    oQuery.SelectTable("DYN_manager");
    oQuery.SelectTable("DYN_manager.fkIDxchange_manager.DYN_contract_manager");
    // The team is matched on the contract row reached from the manager, so a manager counts for
    // the team his contract names.
    oQuery.SelectWhereIntEqual("DYN_manager.fkIDxchange_manager.DYN_contract_manager.fkIDteam", _iTeam);
    oQuery.Execute(false);
    DBS_CAccessor oJoin(&oSubset, 0x1E02);
    // The rule is one manager per team. A breach is only reported: with several matches the first
    // row answers.
    ZV_ASSERT(oJoin.GetNumRows() == 1, fn_szFormat("Invalid number of manager for team ID %d (found %d manager(s))", _iTeam,
                                                   oJoin.GetNumRows()));
    return oJoin.iGet(EROW_Index, 0);
}

i32x GM2_CCommon::GetDateFromDayAndMonth(i32x _iDay, i32x _iMonth)
{
    // The year is asked for on each call, so the same day and month give another date once the
    // current year has moved on.
    return fn_iMakeDate(_iDay, _iMonth, RegFire0(GetCurrentYear));
}

i32x GM2_CCommon::GetDateFromDayAndMonthAndYear(i32x _iDay, i32x _iMonth, i32x _iYear)
{
    return fn_iMakeDate(_iDay, _iMonth, _iYear);
}

// Adds up the five best of characteristics 0 to 8 and compares the sum with the limit of the
// rider's potential class. Best values of 70, 68, 66, 64 and 62 make 330: for class 2 that
// overpasses 320 and reaches 325, for class 3 it does neither, with limits of 340 and 342.
i32x GM2_CCommon::m_fn_iPotentialTest(i32x _iCyclist, const i32x *_aiThresholds, bool _bStrict)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    const i32x iClass = DBS_CAccessor(poDatabase, 0x1153).iGet(EROW_Key, _iCyclist);
    // Used when the class is outside 1 to 8, which also keeps the table index within its eight
    // entries.
    i32x iThreshold = 350;
    if (iClass >= 1 && iClass <= 8)
        iThreshold = _aiThresholds[iClass - 1];
    else
        ZV_WARNING(false, fn_szFormat("Cyclist %d hasn't a potential yet, using a potential of 350 points", _iCyclist));
    f32x a10_fCaracs[10];
    for (i32x i = 0; i < 9; i++)
        a10_fCaracs[i] = c(i, _iCyclist);
    // Fills the tenth place, which the loop leaves unset but the sort reads. The zero enters the
    // sum only when fewer than five characteristics are above it.
    a10_fCaracs[9] = 0.0f;
    std::sort(a10_fCaracs, a10_fCaracs + 10, std::greater<f32x>());
    f32x fSum = 0.0f;
    for (i32x i = 0; i < 5; i++)
        fSum += a10_fCaracs[i];
    // Asking the question also writes: the sum just computed is stored for the rider whatever the
    // answer is.
    DBS_CAccessor(poDatabase, 0x1154).fSet(EROW_Key, _iCyclist, fSum);
    // The difference shows on the limit itself: a class 5 rider with exactly 370 has reached his
    // potential but not overpassed it.
    if (_bStrict)
        return fSum > f32x(iThreshold) ? 1 : 0;
    return fSum >= f32x(iThreshold) ? 1 : 0;
}

i32x GM2_CCommon::IsPotentialOverpassed(i32x _iCyclist)
{
    return m_fn_iPotentialTest(_iCyclist, s_a8_iOverpassed, true);
}

i32x GM2_CCommon::IsPotentialReached(i32x _iCyclist)
{
    return m_fn_iPotentialTest(_iCyclist, s_a8_iReached, false);
}

i32x GM2_CCommon::ConvertSprintType(const char *_szName)
{
    // strcmp must not be given null, so a null name is searched for as an empty one.
    if (_szName == nullptr)
        _szName = "";
    if (DBS_CDatabase *poDatabase = s_fn_poDatabase())
    {
        DBS_CAccessor oName(poDatabase, 0xC701);
        const i32x iNumRows = oName.GetNumRows();
        for (i32x i = 0; i < iNumRows; i++)
        {
            const char *szName = oName.szGet(EROW_Index, i);
            // The first row with exactly this name wins, and its key is read at the same row index
            // from the key column.
            if (szName != nullptr && std::strcmp(szName, _szName) == 0)
                return DBS_CAccessor(poDatabase, 0xC700).iGet(EROW_Index, i);
        }
    }
    ZV_ASSERT(false, fn_szFormat("sprint %s not found", _szName));
    // Also the answer without a database. Apart from the assert, a caller cannot tell this
    // fallback from a row whose key is 8.
    return 8;
}

f32x GM2_CCommon::GetCyclistCarac(i32x _iCarac, i32x _iCyclist)
{
    // Guards the index into s_a15_iCaracColumns; a new characteristic needs both a column there
    // and a higher GM2_NUM_CARACS.
    if (_iCarac < 0 || _iCarac >= GM2_NUM_CARACS)
    {
        ZV_ASSERT(false, fn_szFormat("Unknown carac : %d", _iCarac));
        return 0.0f;
    }
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0.0f;
    DBS_CAccessor oCarac(poDatabase, s_a15_iCaracColumns[_iCarac]);
    // The last column holds a year, read as an integer and turned into a count that includes the
    // current year: 1985 asked for in 2010 gives 26.
    if (_iCarac == 14)
        return f32x(RegFire0(GetCurrentYear) - oCarac.iGet(EROW_Key, _iCyclist) + 1);
    return oCarac.fGet(EROW_Key, _iCyclist);
}

void GM2_CCommon::AddTeamToCyclistCareer(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    DBS_CAccessor oCareer(poDatabase, 0x12FF);
    const i32x iKey = oCareer.AddRow(EROW_Key, 0);
    // Keys are positive, so anything else means no row was added, and writing the columns below
    // would have no row to go to.
    if (iKey <= 0)
    {
        ZV_ASSERT(false, "no career row added");
        return;
    }
    // Records the team the rider has at the moment of the call, so the order of this call and a
    // change of team decides which team enters his career.
    DBS_CAccessor(poDatabase, 0x1202).iSet(EROW_Key, iKey, DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist));
    DBS_CAccessor(poDatabase, 0x1201).iSet(EROW_Key, iKey, _iCyclist);
    DBS_CAccessor(poDatabase, 0x1203).iSet(EROW_Key, iKey, RegFire0(GetCurrentYear));
}

// ------------------------------------------------------------------------------------------
// Criterion functions

f32x GM2_fn_fCriteriumLeaderKind(i32x _iCyclist, i32x _iCriterium)
{
    // The weights of each case add up to 1, so scores stay on the scale of the characteristics and
    // a rider with 70 everywhere scores 70. For case 0, values of 80, 70, 60 and 50 for indices 0,
    // 2, 4 and 7 give 44 + 17.5 + 6 + 5 = 72.5.
    const i32x r = _iCyclist;
    switch (_iCriterium)
    {
    case 0: return 0.55f * c(0, r) + 0.25f * c(2, r) + 0.1f * c(4, r) + 0.1f * c(7, r);
    case 1: return 0.45f * c(1, r) + 0.3f * c(3, r) + 0.1f * c(5, r) + 0.1f * c(10, r) + 0.05f * c(0, r);
    case 2: return 0.55f * c(8, r) + 0.25f * c(5, r) + 0.1f * c(1, r) + 0.1f * c(3, r);
    case 3: return 0.7f * c(6, r) + 0.1f * c(2, r) + 0.1f * c(3, r) + 0.1f * c(5, r);
    default: return 0.0f;
    }
}

f32x GM2_fn_fCriteriumSprinter(i32x _iCyclist, i32x _iCriterium)
{
    if (_iCriterium != 0)
        return 0.0f;
    return 0.7f * c(6, _iCyclist) + 0.2f * c(3, _iCyclist) + 0.1f * c(5, _iCyclist);
}

f32x GM2_fn_fCriteriumClimber(i32x _iCyclist, i32x _iCriterium)
{
    if (_iCriterium != 0)
        return 0.0f;
    // Shares the weights of leader kind 0, so changing them there changes the choice of climbers
    // too.
    return GM2_fn_fCriteriumLeaderKind(_iCyclist, 0);
}

f32x GM2_fn_fCriteriumRaceRoster(i32x _iCyclist, i32x _iCriterium)
{
    const i32x r = _iCyclist;
    switch (_iCriterium)
    {
    case 0: return 0.45f * c(0, r) + 0.25f * c(2, r) + 0.2f * c(7, r) + 0.1f * c(3, r);
    case 1: return 0.75f * c(6, r) + 0.15f * c(3, r) + 0.1f * c(5, r);
    case 2: return 0.7f * c(0, r) + 0.15f * c(2, r) + 0.1f * c(4, r) + 0.05f * c(3, r);
    // The two negative weights push down riders strong in characteristics 0 and 6. The total is
    // still 1, as 1.2 less 0.2.
    case 3: return 0.9f * c(5, r) + 0.15f * c(3, r) + 0.15f * c(4, r) - 0.1f * c(0, r) - 0.1f * c(6, r);
    case 4:
    {
        f32x fScore = 0.25f * c(3, r) + 0.25f * c(5, r) + 0.15f * c(4, r) + 0.1f * c(0, r) + 0.05f * c(2, r);
        // The fixed part weighs 0.8 in all and the draw adds at most 0.2 of a point, so chance
        // only parts riders who are almost level. Each call draws anew: a caller that sorts should
        // score each rider once beforehand, or the comparisons may contradict each other.
        return fScore + 0.2f * fn_poGetRandom()->m_fn_fRandRange(0.0f, 1.0f);
    }
    default: return 0.0f;
    }
}

f32x GM2_fn_fCriteriumClassicRoster(i32x _iCyclist, i32x _iCriterium)
{
    const i32x r = _iCyclist;
    switch (_iCriterium)
    {
    case 0: return 0.7f * c(1, r) + 0.2f * c(3, r) + 0.1f * c(5, r);
    // These three indices mean the same as in the race roster and are passed on unchanged, so both
    // rosters must keep them in step.
    case 1:
    case 2:
    case 3: return GM2_fn_fCriteriumRaceRoster(r, _iCriterium);
    case 4: return 0.85f * c(7, r) + 0.1f * c(4, r) + 0.05f * c(3, r);
    case 5: return 0.45f * c(8, r) + 0.2f * c(1, r) + 0.2f * c(5, r) + 0.15f * c(3, r);
    // A pure draw that ignores the rider, and differs on each call.
    case 6: return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
    default: return 0.0f;
    }
}

// One-criterion families on the characteristics with form: another index is reported and
// scored as index 0.
#define GM2_CHECK_SINGLE_CRITERIUM() ZV_ASSERT(_eCriterium == 0, "bordel de sa race")

f32x GM2_fn_fCriteriumSeasonRosterA(i32x _iCyclist, i32x _eCriterium)
{
    // The macro reads _eCriterium by name, so a function using it must name its parameter so. It
    // only reports: the score below is computed for any index.
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    return 0.3f * w(3, r) + 0.3f * w(5, r) + 0.3f * w(6, r) + 0.1f * w(4, r);
}

f32x GM2_fn_fCriteriumSeasonRosterB(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    return 0.6f * w(1, r) + 0.2f * w(3, r) + 0.1f * w(4, r) + 0.1f * w(5, r);
}

f32x GM2_fn_fCriteriumSeasonRosterC(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    return 0.7f * w(0, r) + 0.2f * w(3, r) + 0.1f * w(4, r);
}

f32x GM2_fn_fCriteriumNationalA(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    // Same four characteristics as season roster A, but with the most weight on index 6 instead of
    // an equal share for 3, 5 and 6.
    return 0.4f * w(6, r) + 0.3f * w(3, r) + 0.2f * w(5, r) + 0.1f * w(4, r);
}

f32x GM2_fn_fCriteriumNationalB(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    return 0.4f * w(1, r) + 0.35f * w(3, r) + 0.15f * w(4, r) + 0.1f * w(5, r);
}

f32x GM2_fn_fCriteriumNationalC(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    return 0.6f * w(0, r) + 0.25f * w(3, r) + 0.15f * w(4, r);
}

f32x GM2_fn_fCriteriumNationalD(i32x _iCyclist, i32x _eCriterium)
{
    GM2_CHECK_SINGLE_CRITERIUM();
    const i32x r = _iCyclist;
    // The weights of case 4 of the classic roster, here applied to the characteristics with form.
    return 0.85f * w(7, r) + 0.1f * w(4, r) + 0.05f * w(3, r);
}

f32x GM2_fn_fCriteriumRiderType(i32x _iCyclist, i32x _iCriterium)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    // A criterion is a rider type 1..7 less one; the bound keeps the key computation exact.
    if (!poDatabase || _iCriterium < 0 || _iCriterium >= 0x7FFFFFFF)
        return 0.0f;
    // Weight column and the characteristic it weighs, in the order the sum is accumulated.
    static const i32x s_a10x2_iWeights[10][2] = {{0xAA24, 9}, {0xAA0B, 8}, {0xAA0A, 1}, {0xAA09, 5}, {0xAA08, 3},
                                                 {0xAA07, 7}, {0xAA06, 4}, {0xAA05, 0}, {0xAA04, 2}, {0xAA03, 6}};
    f32x fSum = 0.0f;
    // Criterion 0 reads the weights of the row with key 1, and so on. The ten pairs cover
    // characteristics 0 to 9 once each, taken without form. The sum is not divided by the total of
    // the weights, so scores of two rider types compare fairly only if their rows add up to the
    // same total.
    for (const auto &ra2_iWeight : s_a10x2_iWeights)
        fSum += DBS_CAccessor(poDatabase, ra2_iWeight[0]).fGet(EROW_Key, _iCriterium + 1) * c(ra2_iWeight[1], _iCyclist);
    return fSum;
}
