// The finance process. Every charge goes to a season column and its month twin at once, so the
// balance moves from its month-start value by exactly what the month columns hold.
#include "gamemanager/Process_Finance.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_TeamManager.h"
#include "gamemanager/SeasonTables.h"
#include <cmath>

// sponsor, prizes, staff wages, rider wages, transfer sales, transfer buys, loan, transport,
// other a to d.
const i32x g_a12_iFinanceSeasonColumns[12] = {0x2D91, 0x2D93, 0x2D95, 0x2D97, 0x2D34, 0x2D35, 0x2D99, 0x2D9B, 0x2D9D, 0x2D9F, 0x2DA1, 0x2DA3};
// Each entry is the month twin of the season entry at the same index. s_fn_fGetBalance sums the
// season list and GM2_fn_aoCheckFinance the month list, so a new kind of charge needs an entry in
// both, at the same place. With only one of them extended, the check would report a gap as large
// as the charge.
const i32x g_a12_iFinanceMonthColumns[12] = {0x2D92, 0x2D94, 0x2D96, 0x2D98, 0x2D32, 0x2D33, 0x2D9A, 0x2D9C, 0x2D9E, 0x2DA0, 0x2DA2, 0x2DA4};

// Only the wage-sum slot is connected to its signal here. The turn and init slots are just bound
// to their methods and stay idle until they are connected from outside.
GM2_CGameProcess_Finance::GM2_CGameProcess_Finance()
{
    m_fn_vSetName("Finance");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Finance::m_fn_vDayTurn);
    m_oSlotWeek.Bind1(this, &GM2_CGameProcess_Finance::m_fn_vWeekTurn);
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_Finance::m_fn_vMonthTurn);
    m_oSlotYear.Bind1(this, &GM2_CGameProcess_Finance::m_fn_vYearTurn);
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_Finance::m_fn_vInit);
    m_oSlotGetTeamSumWages.Bind1(this, &GM2_CGameProcess_Finance::GetTeamSumWages, "GetTeamSumWages");
    RegSignal_GetTeamSumWages()->Connect(&m_oSlotGetTeamSumWages);
}

// The slots point back at this object, so they are all disconnected before it goes; a signal fired
// later would otherwise call into a destroyed process.
GM2_CGameProcess_Finance::~GM2_CGameProcess_Finance()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotWeek.DisconnectAll();
    m_oSlotMonth.DisconnectAll();
    m_oSlotYear.DisconnectAll();
    m_oSlotInit.DisconnectAll();
    m_oSlotGetTeamSumWages.DisconnectAll();
}

// The balance is not stored but summed afresh on every call, so a charge shows in it as soon as
// its season column is written. Month columns are left out, since they hold the same money a
// second time. Callers that need the plain account value must take the 0.5 off again, as the year
// turn does.
f32x GM2_CGameProcess_Finance::s_fn_fGetBalance(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    f32x fBalance = DBS_CAccessor(_poDatabase, 0x2D88).fGet(EROW_Key, _iTeam);
    for (i32x iColumn : g_a12_iFinanceSeasonColumns)
        fBalance += DBS_CAccessor(_poDatabase, iColumn).fGet(EROW_Key, _iTeam);
    return fBalance + 0.5f;
}

// Takes a positive amount and books it as a negative entry. Both columns must move together: with
// the season column alone, the balance would fall and the month columns could not explain it.
void GM2_CGameProcess_Finance::s_fn_vChargeStaffWage(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount)
{
    DBS_CAccessor(_poDatabase, 0x2D95).fAdd(EROW_Key, _iTeam, -_fAmount);
    DBS_CAccessor(_poDatabase, 0x2D96).fAdd(EROW_Key, _iTeam, -_fAmount);
}

void GM2_CGameProcess_Finance::s_fn_vChargeRiderWage(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount)
{
    DBS_CAccessor(_poDatabase, 0x2D97).fAdd(EROW_Key, _iTeam, -_fAmount);
    DBS_CAccessor(_poDatabase, 0x2D98).fAdd(EROW_Key, _iTeam, -_fAmount);
}

// Books one repayment and counts it off. The caller must make sure that repayments are left: from
// a count of 0 the counter would go to -1, miss the test for zero and leave the loan's other
// columns standing.
void GM2_CGameProcess_Finance::s_fn_vChargeLoan(DBS_CDatabase *_poDatabase, i32x _iTeam, f32x _fAmount)
{
    DBS_CAccessor(_poDatabase, 0x2D99).fAdd(EROW_Key, _iTeam, -_fAmount);
    DBS_CAccessor(_poDatabase, 0x2D9A).fAdd(EROW_Key, _iTeam, -_fAmount);
    DBS_CAccessor oLeft(_poDatabase, 0x2DA8);
    oLeft.iAdd(EROW_Key, _iTeam, -1);
    // The last repayment clears the loan's remaining columns. With a count of 2, the first call
    // leaves 1 and keeps them, the second reaches 0 and wipes them.
    if (oLeft.iGet(EROW_Key, _iTeam) == 0)
    {
        DBS_CAccessor(_poDatabase, 0x2DAA).fSet(EROW_Key, _iTeam, 0.0f);
        DBS_CAccessor(_poDatabase, 0x2DA9).iSet(EROW_Key, _iTeam, 0);
        DBS_CAccessor(_poDatabase, 0x2DAB).fSet(EROW_Key, _iTeam, 0.0f);
        DBS_CAccessor(_poDatabase, 0x2DAC).fSet(EROW_Key, _iTeam, 0.0f);
    }
}

// Walks the contract rows and charges each wage to the team the rider belongs to now, which is
// looked up through the rider and not read from the contract.
void GM2_CGameProcess_Finance::m_fn_vChargeRiderWages(i32x _iToday)
{
    DBS_CAccessor oKey(m_poDatabase, 0x0F00), oCyclist(m_poDatabase, 0x0F01), oWage(m_poDatabase, 0x0F04), oEnd(m_poDatabase, 0x0F05),
        oStart(m_poDatabase, 0x0F0B), oActive(m_poDatabase, 0x0F0A), oTeamOf(m_poDatabase, 0x1105), oTeamState(m_poDatabase, 0x2D01),
        oTeams(m_poDatabase, 0x2D00);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iCyclist = oCyclist.iGet(EROW_Index, i);
        // The start day counts and the end day does not: a contract running from day 100 to day
        // 200 is charged on 100 and on 199, but no longer on 200. Two contracts that meet on one
        // date are therefore never both charged for it.
        if (!(_iToday < oEnd.iGet(EROW_Index, i) && _iToday >= oStart.iGet(EROW_Index, i) && oActive.iGet(EROW_Index, i) == 1 && iCyclist > 0))
            continue;
        const i32x iTeamId = oTeamOf.iGet(EROW_Key, iCyclist);
        if (iTeamId <= 0)
            continue;
        // The key test stands before the state lookup so that the state is read only for a team
        // that exists. A paying team must also be in state 1 and be neither a national team nor
        // one of the two special teams.
        const bool bPays = iTeamId != DYN_team_LOOSER_TEAM && iTeamId != DYN_team_YOUNG_FREE_RIDERS && oTeams.IsKey(iTeamId) &&
                           oTeamState.iGet(EROW_Key, iTeamId) == 1 && RegFire1(IsNationalTeam, iTeamId) == 0;
        if (!bPays)
        {
            // National teams are no employers: a rider's wage is never theirs.
            ZV_ASSERT(RegFire1(IsNationalTeam, iTeamId) != 0,
                      fn_szFormat("GameManager : Free cyclist %i got contract (contract ID = %d)!", iCyclist, oKey.iGet(EROW_Index, i)));
            continue;
        }
        s_fn_vChargeRiderWage(m_poDatabase, iTeamId, oWage.fGet(EROW_Index, i));
    }
}

// Staff rows carry no dates here, so each row with a real employer is charged whenever this runs.
// Rows without a team, of the special team or of a national team are passed over silently.
void GM2_CGameProcess_Finance::m_fn_vChargeStaffWages()
{
    DBS_CAccessor oTeam(m_poDatabase, 0x2B01), oWage(m_poDatabase, 0x2B07), oTeams(m_poDatabase, 0x2D00);
    const i32x iNumRows = oTeam.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (iTeam <= 0 || iTeam == DYN_team_LOOSER_TEAM || RegFire1(IsNationalTeam, iTeam) != 0)
            continue;
        // A positive team number without a team row is a data error: it is reported and skipped,
        // and the remaining staff are still charged.
        if (!oTeams.IsKey(iTeam))
        {
            GM2_fn_vReportRow("finance", fn_szFormat("staff row %d names no team (%d): no wage charged", i, iTeam));
            continue;
        }
        s_fn_vChargeStaffWage(m_poDatabase, iTeam, oWage.fGet(EROW_Index, i));
    }
}

// Works on the team table by row index, so state, count and repayment all come from the same row
// as the key.
void GM2_CGameProcess_Finance::m_fn_vChargeLoans()
{
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oState(m_poDatabase, 0x2D01), oLeft(m_poDatabase, 0x2DA8), oRepayment(m_poDatabase, 0x2DAA);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        // Teams with no repayments left drop out here, which keeps s_fn_vChargeLoan from counting
        // below zero.
        if (oState.iGet(EROW_Index, i) != 1 || iTeam <= 0 || iTeam == 61 || iTeam == 62 || RegFire1(IsNationalTeam, iTeam) != 0 ||
            oLeft.iGet(EROW_Index, i) == 0)
            continue;
        // Loans are taken by the scripts: a negative count of repayments is no loan.
        if (oLeft.iGet(EROW_Index, i) < 0)
        {
            GM2_fn_vReportRow("finance", fn_szFormat("team %d has %d loan repayments left: none charged", iTeam, oLeft.iGet(EROW_Index, i)));
            continue;
        }
        s_fn_vChargeLoan(m_poDatabase, iTeam, oRepayment.fGet(EROW_Index, i));
    }
}

// Sends one private news item from the team to itself, with the balance as its money value. It
// changes no account, so it can be sent at any point of a turn; the figure is the balance at that
// moment.
void GM2_CGameProcess_Finance::m_fn_vBalanceNews(i32x _iTeam, i32x _iDate)
{
    const f32x fBalance = s_fn_fGetBalance(m_poDatabase, _iTeam);
    const bool bNegative = fBalance < 0.0f;
    // The sign picks the pair of texts, and zero counts as not negative. Because of the added
    // half, an account at -0.3 gives 0.2 and still gets the second pair.
    const i32x iNews = RegFire4(CreateNews, 2, bNegative ? 137 : 139, bNegative ? 138 : 140, 1);
    RegFire3(SetNewsSender, iNews, 1, _iTeam);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    i32x iDay, iMonth, iYear;
    GM2_fn_vSplitDate(_iDate, iDay, iMonth, iYear);
    // The news names the month before the date's own, so January has to wrap round to 12 instead
    // of giving 0.
    RegFire2(SetNewsMonth, iNews, iMonth == 1 ? 12 : iMonth - 1);
    RegFire2(SetNewsDataMoney1, iNews, GM2_fn_iToInt(fBalance));
}

// Charges wages straight away, without loan repayments, then sets each club's monthly budget and
// its class. A second call would charge the wages a second time.
i32x GM2_CGameProcess_Finance::m_fn_vInit()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    m_fn_vChargeRiderWages(RegFire0(GetCurrentDate));
    m_fn_vChargeStaffWages();
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oAmount(m_poDatabase, 0x2D89), oBudget(m_poDatabase, 0x2D8A), oClass(m_poDatabase, 0x2D6E);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        if (iTeam == 61 || iTeam == 62 || RegFire1(IsNationalTeam, iTeam) != 0)
            continue;
        const f32x r = fn_poGetRandom()->m_fn_fRandRange(0.75f, 0.85f);
        // A twelfth of the yearly amount, cut to a random 75 to 85 percent. An amount of
        // 12,000,000 with a draw of 0.8 gives a monthly budget of 800,000.
        const f32x fBudget = r * oAmount.fGet(EROW_Index, i) * 0.083333336f;
        oBudget.fSet(EROW_Index, i, fBudget);
        oClass.iSet(EROW_Index, i, GM2_CGameProcess_TeamManager::s_fn_iBudgetClass(fBudget));
    }
    m_fn_vLogEnd();
    return 0;
}

// The order matters: news and month-start balance are taken first, then the month columns are
// cleared, and only then are the new charges booked. Recording the start after the charges would
// hide them from the balance check, while clearing afterwards would lose them from the month.
i32x GM2_CGameProcess_Finance::m_fn_vMonthTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oStart(m_poDatabase, 0x2DA5);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        if (RegFire1(IsHumanTeam, iTeam) != 0)
            m_fn_vBalanceNews(iTeam, _poDate->m_fn_iGetTime());
        oStart.fSet(EROW_Index, i, s_fn_fGetBalance(m_poDatabase, iTeam));
    }
    for (i32x iColumn : g_a12_iFinanceMonthColumns)
        DBS_CAccessor(m_poDatabase, iColumn).fSetAllRows(0.0f);
    m_fn_vChargeRiderWages(_poDate->m_fn_iGetTime());
    m_fn_vChargeStaffWages();
    m_fn_vChargeLoans();
    m_fn_vLogEnd();
    return 0;
}

// Closes the season: next year's amount and budget become current, the amount is booked as sponsor
// income, and the whole balance moves into the bank account.
i32x GM2_CGameProcess_Finance::m_fn_vYearTurn(const Timer_CTime *)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    Log::m_fn_poPrint("\n ############ LA BANQUE EST OUVERTE ################## \n");
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oAmount(m_poDatabase, 0x2D89), oNext(m_poDatabase, 0x2DA6), oBudget(m_poDatabase, 0x2D8A),
        oBudgetNext(m_poDatabase, 0x2DA7), oSeason(m_poDatabase, 0x2D91), oMonth(m_poDatabase, 0x2D92), oBank(m_poDatabase, 0x2D88),
        oStart(m_poDatabase, 0x2DA5), oName(m_poDatabase, 0x2D1D);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        oAmount.fSet(EROW_Index, i, oNext.fGet(EROW_Index, i));
        oBudget.fSet(EROW_Index, i, oBudgetNext.fGet(EROW_Index, i));
        // The new amount is booked before the balance is read, so it is already part of what goes
        // to the bank. With 1,000,000 in the bank, season columns at 200,000 and an amount of
        // 3,000,000, the account becomes 4,200,000.
        oSeason.fAdd(EROW_Index, i, oAmount.fGet(EROW_Index, i));
        oMonth.fAdd(EROW_Index, i, oAmount.fGet(EROW_Index, i));
        // The balance's half is not money: the account takes the balance without it, so the
        // close changes no team's balance.
        const f32x fBalance = s_fn_fGetBalance(m_poDatabase, iTeam);
        oBank.fSet(EROW_Index, i, fBalance - 0.5f);
        oStart.fSet(EROW_Index, i, fBalance);
        const char *szName = oName.szGet(EROW_Index, i);
        Log::m_fn_poPrint("Team %s got %f euros as TeamAcount amount\n", szName ? szName : "", f64x(fBalance - 0.5f));
    }
    Log::m_fn_poPrint("\n ############ LA BANQUE FERME ################## \n");
    // The season columns are emptied only after the loop, because each team's balance still reads
    // them. Left standing, they would count twice, once in the bank and once as columns.
    for (i32x iColumn : g_a12_iFinanceSeasonColumns)
        DBS_CAccessor(m_poDatabase, iColumn).fSetAllRows(0.0f);
    m_fn_vLogEnd();
    return 0;
}

// Between month turns only human teams in the red are written to; a positive balance is reported
// at the month turn alone.
i32x GM2_CGameProcess_Finance::m_fn_vWeekTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    DBS_CAccessor oKey(m_poDatabase, 0x2D00);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        if (RegFire1(IsHumanTeam, iTeam) != 0 && s_fn_fGetBalance(m_poDatabase, iTeam) < 0.0f)
            m_fn_vBalanceNews(iTeam, _poDate->m_fn_iGetTime());
    }
    return 0;
}

// Fetches the database itself, since the signal may ask for the sum before any turn has run. The
// sum rests on the active flag and the rider's present team; contract dates play no part, unlike
// in m_fn_vChargeRiderWages.
f32x GM2_CGameProcess_Finance::GetTeamSumWages(i32x _iTeam)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0.0f;
    DBS_CAccessor oCyclist(m_poDatabase, 0x0F01), oWage(m_poDatabase, 0x0F04), oActive(m_poDatabase, 0x0F0A), oTeamOf(m_poDatabase, 0x1105);
    f32x fSum = 0.0f;
    for (i32x i = 0; i < oCyclist.GetNumRows(); i++)
        if (oActive.iGet(EROW_Index, i) == 1 && oTeamOf.iGet(EROW_Key, oCyclist.iGet(EROW_Index, i)) == _iTeam)
            fSum += oWage.fGet(EROW_Index, i);
    return fSum;
}

// Only reads and reports. The half in the balance is also in the recorded month start, so it
// cancels out in the gap.
std::vector<std::string> GM2_fn_aoCheckFinance(DBS_CDatabase *_poDatabase)
{
    std::vector<std::string> aoFailures;
    DBS_CAccessor oStart(_poDatabase, 0x2DA5);
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(_poDatabase, true))
    {
        const f32x fBalance = GM2_CGameProcess_Finance::s_fn_fGetBalance(_poDatabase, iTeam);
        // The scale adds up magnitudes, so that income and charges cannot cancel and make the
        // tolerance too tight. A balance of 5,000,000 with month entries of -400,000 allows a gap
        // of 6.4.
        f32x fMonth = 0.0f, fScale = std::fabs(fBalance);
        for (i32x iColumn : g_a12_iFinanceMonthColumns)
        {
            const f32x f = DBS_CAccessor(_poDatabase, iColumn).fGet(EROW_Key, iTeam);
            fMonth += f;
            fScale += std::fabs(f);
        }
        const f32x fGap = fBalance - oStart.fGet(EROW_Key, iTeam) - fMonth;
        // Float columns of millions: a few units in the last place of the largest term.
        if (std::fabs(fGap) > 1.0f + fScale * 1e-6f)
            aoFailures.push_back(fn_szFormat("team %d: balance %.2f, month start %.2f, month columns %.2f", iTeam, f64x(fBalance),
                                             f64x(oStart.fGet(EROW_Key, iTeam)), f64x(fMonth)));
    }
    return aoFailures;
}
