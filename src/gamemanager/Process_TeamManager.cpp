// The team manager process. Teams are walked by the career loops (reserved and national teams
// skipped); rows written by the players' screens (manager applications) are checked first.
#include "gamemanager/Process_TeamManager.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace
{
// Runs the teams' year: judging managers on 1 August, filling vacancies in August and September,
// presenting teams in January, and setting budgets and divisions for the next season. The steps
// talk to each other through database columns: 0x2D6E (budget class) and 0x2D22 (rank) feed the
// firing decision, 0x2D8E holds the date of a pending firing, 0x2D75 marks a vacancy, and 0x2D74
// keeps the next division until m_fn_vInterSeason applies it. The handlers fetch m_poDatabase on
// entry, while m_fn_bWonTopRace and m_fn_vManagerMarket rely on their caller having done so.
constexpr f32x s_fAlways = std::numeric_limits<f32x>::infinity();
// A draw fires a manager when it is below the threshold, so minus infinity never fires and plus
// infinity does so whatever bonus was added to the draw.
constexpr f32x s_fNever = -std::numeric_limits<f32x>::infinity();

// Creates a news item with the fixed sender 6, 1 and returns its handle, to which the callers then
// attach audience, teams or riders.
i32x fn_iPress(i32x _iText, i32x _iObject, i32x _iType)
{
    const i32x iNews = RegFire4(CreateNews, 5, _iText, _iObject, _iType);
    RegFire3(SetNewsSender, iNews, 6, 1);
    return iNews;
}
} // namespace

// The first five slots are only bound here. The last three are also connected to their global
// signals, so they can be fired from elsewhere; m_fn_vDayTurn itself reaches UpdateTopCyclists
// that way.
GM2_CGameProcess_TeamManager::GM2_CGameProcess_TeamManager()
{
    m_fn_vSetName("Team manager");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_TeamManager::m_fn_vDayTurn);
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_TeamManager::m_fn_vMonthTurn);
    m_oSlotInterSeason.Bind0(this, &GM2_CGameProcess_TeamManager::m_fn_vInterSeason);
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_TeamManager::m_fn_vInit);
    m_oSlotRaceStart.Bind1(this, &GM2_CGameProcess_TeamManager::m_fn_vRaceStart);
    m_oSlotUpdateTopCyclists.Bind0(this, &GM2_CGameProcess_TeamManager::UpdateTopCyclists, "UpdateTopCyclists");
    RegSignal_UpdateTopCyclists()->Connect(&m_oSlotUpdateTopCyclists);
    m_oSlotMakeTeamPreInterSeasonProcess.Bind0(this, &GM2_CGameProcess_TeamManager::MakeTeamPreInterSeasonProcess, "MakeTeamPreInterSeasonProcess");
    RegSignal_MakeTeamPreInterSeasonProcess()->Connect(&m_oSlotMakeTeamPreInterSeasonProcess);
    m_oSlotGetTransportChargesPerDay.Bind2(this, &GM2_CGameProcess_TeamManager::GetTransportChargesPerDay, "GetTransportChargesPerDay");
    RegSignal_GetTransportChargesPerDay()->Connect(&m_oSlotGetTransportChargesPerDay);
}

GM2_CGameProcess_TeamManager::~GM2_CGameProcess_TeamManager()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotMonth.DisconnectAll();
    m_oSlotInterSeason.DisconnectAll();
    m_oSlotInit.DisconnectAll();
    m_oSlotRaceStart.DisconnectAll();
    m_oSlotUpdateTopCyclists.DisconnectAll();
    m_oSlotMakeTeamPreInterSeasonProcess.DisconnectAll();
    m_oSlotGetTransportChargesPerDay.DisconnectAll();
}

// Gives the percentage below which the draw costs a manager his place, from the budget class (1 is
// the richest) and the team's rank. Class 1 at rank 5 falls in the band starting at 4 and gives
// 35; class 3 at the same rank gives s_fNever.
f32x GM2_CGameProcess_TeamManager::s_fn_fFiringThreshold(i32x _iBudgetClass, i32x _iRank)
{
    struct SBand
    {
        i32x m_iFrom;
        f32x m_fThreshold;
    };
    // Bands from the best rank on: each applies from its first rank to the next band's.
    static const std::vector<SBand> s_aoBands[6] = {
        {{-1000000, s_fNever}, {2, 2.0f}, {3, 10.0f}, {4, 35.0f}, {6, 70.0f}, {11, s_fAlways}},
        {{-1000000, s_fNever}, {4, 2.0f}, {6, 10.0f}, {9, 35.0f}, {11, 50.0f}, {13, 70.0f}, {15, s_fAlways}},
        {{-1000000, s_fNever}, {9, 2.0f}, {13, 10.0f}, {15, 35.0f}, {17, 70.0f}, {19, s_fAlways}},
        {{-1000000, s_fNever}, {3, 2.0f}, {5, 10.0f}, {7, 35.0f}, {9, 70.0f}, {13, s_fAlways}},
        {{-1000000, s_fNever}, {6, 2.0f}, {11, 10.0f}, {14, 35.0f}, {17, 70.0f}, {19, s_fAlways}},
        {{-1000000, s_fNever}, {11, 2.0f}, {14, 10.0f}, {17, 35.0f}, {20, 70.0f}},
    };
    // Guards the array index as well: past this point _iBudgetClass - 1 lies within 0 to 5. An
    // unknown class never fires.
    if (_iBudgetClass < 1 || _iBudgetClass > 6)
    {
        ZV_ASSERT(false, fn_szFormat("Manager firing is not yet coded for this budget (%d) (we shouldn't be here !!!)", _iBudgetClass));
        return s_fNever;
    }
    f32x fThreshold = s_fNever;
    for (const SBand &roBand : s_aoBands[_iBudgetClass - 1])
        if (_iRank >= roBand.m_iFrom)
            fThreshold = roBand.m_fThreshold;
    return fThreshold;
}

// Daily percentage for a vacancy to be filled. It climbs from 2 in early August to 100 on 30
// September and is 0 outside these two months.
f32x GM2_CGameProcess_TeamManager::s_fn_fManagerChance(i32x _iDay, i32x _iMonth)
{
    if (_iMonth == 8)
        return _iDay <= 15 ? 2.0f : 10.0f;
    if (_iMonth == 9)
        return _iDay <= 15 ? 25.0f : _iDay <= 29 ? 50.0f : 100.0f;
    return 0.0f;
}

void GM2_CGameProcess_TeamManager::s_fn_vSponsorBounds(i32x _iDivision, i32x _iRank, i32x &_riLow, i32x &_riHigh, i32x &_riMinRoster)
{
    struct SRow
    {
        i32x m_iUpTo, m_iLow, m_iHigh, m_iRoster;
    };
    static const SRow s_aoFirst[] = {{3, 8300000, 10000000, 27}, {8, 7500000, 8200000, 27}, {14, 6800000, 7500000, 25},
                                     {18, 4500000, 6700000, 25}, {1000000000, 3000000, 4200000, 25}};
    static const SRow s_aoOther[] = {{2, 4850000, 6000000, 27}, {5, 3000000, 4200000, 27}, {9, 2600000, 3300000, 25},
                                     {14, 2300000, 2600000, 25}, {1000000000, 1500000, 2200000, 25}};
    // Any division other than 10 uses the second table.
    const SRow *poRows = _iDivision == 10 ? s_aoFirst : s_aoOther;
    // Rows are tried from the best ranks down and the first whose limit is not exceeded applies.
    // Division 10 at rank 6 gives 7500000 to 8200000 and a roster of at least 27. The i == 4 test
    // makes the last row catch every remaining rank, so the outputs are always written.
    for (i32x i = 0; i < 5; i++)
        if (_iRank <= poRows[i].m_iUpTo || i == 4)
        {
            _riLow = poRows[i].m_iLow;
            _riHigh = poRows[i].m_iHigh;
            _riMinRoster = poRows[i].m_iRoster;
            return;
        }
}

// Turns a monthly budget into class 1 (richest) to 6. The limits are strict: 550000 exactly is
// class 2.
i32x GM2_CGameProcess_TeamManager::s_fn_iBudgetClass(f32x _fMonthBudget)
{
    if (_fMonthBudget > 550000.0f)
        return 1;
    if (_fMonthBudget > 450000.0f)
        return 2;
    if (_fMonthBudget > 300000.0f)
        return 3;
    if (_fMonthBudget > 200000.0f)
        return 4;
    if (_fMonthBudget > 150000.0f)
        return 5;
    return 6;
}

// Looks for a first place of the team in the given year in a race of class 20 to 22. The class is
// read through the race reference of the result row, so it is the race's own class.
bool GM2_CGameProcess_TeamManager::m_fn_bWonTopRace(i32x _iTeam, i32x _iYear)
{
    DBS_CAccessor oTeam(m_poDatabase, 0x2102), oYear(m_poDatabase, 0x2108), oRank(m_poDatabase, 0x2109), oClass(m_poDatabase, 0x2103, 0x8503);
    const i32x iNumRows = oTeam.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (oTeam.iGet(EROW_Index, i) != _iTeam || oYear.iGet(EROW_Index, i) != _iYear || oRank.iGet(EROW_Index, i) != 1)
            continue;
        const i32x iClass = oClass.iGet(EROW_Index, i);
        if (iClass >= 20 && iClass <= 22)
            return true;
    }
    return false;
}

void GM2_CGameProcess_TeamManager::m_fn_vFiringDecision(i32x _iTeam, i32x _iToday)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return;
    const bool bHuman = RegFire1(IsHumanTeam, _iTeam) != 0;
    f32x h = GM2_fn_fPercent();
    // A characteristic of 3 is neutral. A 5 adds two points to the draw and a 1 takes two off, and
    // a higher draw is better for the manager.
    if (bHuman)
        h += f32x(RegFire2(GetManagerCarac, 3, _iTeam) - 3);
    const i32x iBudget = DBS_CAccessor(m_poDatabase, 0x2D6E).iGet(EROW_Key, _iTeam);
    const i32x iRank = DBS_CAccessor(m_poDatabase, 0x2D22).iGet(EROW_Key, _iTeam);
    i32x iDay, iMonth, iYear;
    GM2_fn_vSplitDate(_iToday, iDay, iMonth, iYear);
    DBS_CAccessor oLooking(m_poDatabase, 0x2D75);
    // A top race win this year saves the manager even where the threshold is s_fAlways.
    const bool bFired = h < s_fn_fFiringThreshold(iBudget, iRank) && !m_fn_bWonTopRace(_iTeam, iYear);
    if (!bFired)
    {
        oLooking.iSet(EROW_Key, _iTeam, 0);
        return;
    }
    // A human manager is dismissed at once: the team is told, the contract is marked as fired and
    // the vacancy opens today. Computer teams only get a date further down.
    if (bHuman)
    {
        const i32x iNews = RegFire4(CreateNews, 5, 636, 635, 1);
        RegFire3(SetNewsSender, iNews, 1, _iTeam);
        RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
        const i32x iContract = DBS_CAccessor(m_poDatabase, 0x1E11).iGet(EROW_Key, GM2_fn_iPlayerManager(m_poDatabase));
        DBS_CAccessor oFired(m_poDatabase, 0x1005);
        // The contract reference may not name an existing row, so it is tested before the write.
        if (oFired.IsKey(iContract))
            oFired.iSet(EROW_Key, iContract, 1);
        oLooking.iSet(EROW_Key, _iTeam, 1);
        return;
    }
    const i32x iFirst = GM2_fn_iDateOf(3, 8, iYear), iLast = GM2_fn_iDateOf(30, 9, iYear);
    // Adding half a day rounds to the nearest whole day, so a span that is an hour short or long
    // still counts as 58 days.
    const i32x iNumDays = (iLast - iFirst + GM2_SECONDS_PER_DAY / 2) / GM2_SECONDS_PER_DAY;
    // Only the date is stored; m_fn_vManagerMarket announces the firing and opens the vacancy once
    // it has passed. The day may run beyond the month: 3 + 58 is 61 August, which GM2_fn_iDateOf
    // has to carry over to 30 September.
    DBS_CAccessor(m_poDatabase, 0x2D8E).iSet(EROW_Key, _iTeam, GM2_fn_iDateOf(3 + GM2_fn_iDraw(0, iNumDays), 8, iYear));
    oLooking.iSet(EROW_Key, _iTeam, 0);
}

// Decides whether a team takes a manager, from the team's budget class, the manager's value in
// 0x1E12, the best class he has worked in and whether he was fired this season. Returns 1 for yes
// and 0 for no.
i32x GM2_CGameProcess_TeamManager::m_fn_iManagerAccepts(i32x _iTeam, i32x _iManager, i32x _iToday)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    i32x iDay, iMonth, iYear;
    GM2_fn_vSplitDate(_iToday, iDay, iMonth, iYear);
    // Up to and including 18 January the previous season still counts: 10 January 2007 looks for a
    // contract of 2006.
    const i32x iSeason = iMonth == 1 && iDay < 19 ? iYear - 1 : iYear;
    DBS_CAccessor oKey(m_poDatabase, 0x1000), oManager(m_poDatabase, 0x1001), oYear(m_poDatabase, 0x1003), oClass(m_poDatabase, 0x1004),
        oFired(m_poDatabase, 0x1005);
    i32x iIDContractThisYear = 0;
    // Lower classes are better, so the minimum is kept. 1000 stands for no known class and fails
    // the limits of budget classes 1 to 3 below.
    i32x iBestClass = 1000;
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        if (oManager.iGet(EROW_Index, i) != _iManager)
            continue;
        if (oYear.iGet(EROW_Index, i) == iSeason && iIDContractThisYear == 0)
            iIDContractThisYear = oKey.iGet(EROW_Index, i);
        const i32x iClass = oClass.iGet(EROW_Index, i);
        if (iClass >= 1)
            iBestClass = std::min(iBestClass, iClass);
    }
    ZV_ASSERT(iIDContractThisYear > 0, "Comment ca il avait pas de contrat ???");
    // Without a contract for the season there is no fired mark to read, so the answer is no.
    if (iIDContractThisYear <= 0)
        return 0;
    const i32x iBudget = DBS_CAccessor(m_poDatabase, 0x2D6E).iGet(EROW_Key, _iTeam);
    const f32x v = f32x(DBS_CAccessor(m_poDatabase, 0x1E12).iGet(EROW_Key, _iManager));
    const bool bFired = oFired.iGet(EROW_Key, iIDContractThisYear) != 0;
    f32x p;
    // Chance in percent, with -1 for a refusal without a draw. Classes 1 to 3 refuse a fired
    // manager and one whose best class is more than one step below the team's. With v = 5, class 1
    // gives 12.5, class 2 gives 30 and class 3 gives 55; class 4 ignores the past and gives 100.
    switch (iBudget)
    {
    case 1: p = bFired || iBestClass > 2 ? -1.0f : 2.5f * v; break;
    case 2: p = bFired || iBestClass > 3 ? -1.0f : 3.0f * v + 15.0f; break;
    case 3: p = bFired || iBestClass > 4 ? -1.0f : 5.0f * v + 30.0f; break;
    case 4: p = 10.0f * v + 50.0f; break;
    case 5:
    case 6: p = 100.0f; break;
    default: ZV_ASSERT(false, fn_szFormat("Unknown BMSC : %d", iBudget)); return 0;
    }
    if (p < 0.0f)
        return 0;
    return GM2_fn_fPercent() <= p ? 1 : 0;
}

// Runs on each day of August and September in three steps: fill open vacancies, answer the
// players' applications, announce the firings that are due. Because the announcements come last, a
// vacancy opened by one can be filled by the first step on the next day at the earliest.
void GM2_CGameProcess_TeamManager::m_fn_vManagerMarket(i32x _iToday, i32x _iDay, i32x _iMonth)
{
    const f32x p = s_fn_fManagerChance(_iDay, _iMonth);
    const bool bLast = _iMonth == 9 && _iDay > 29;
    DBS_CAccessor oLooking(m_poDatabase, 0x2D75), oSearch(m_poDatabase, 0x2D8E);
    const std::vector<i32x> aiTeams = GM2_fn_aiGetCareerTeams(m_poDatabase, false);
    for (i32x iTeam : aiTeams)
    {
        if (oLooking.iGet(EROW_Key, iTeam) != 1)
            continue;
        // bLast makes the filling certain on 30 September, whatever the draw. Clearing the flag is
        // what closes the vacancy.
        if (GM2_fn_fPercent() < p || bLast)
        {
            oLooking.iSet(EROW_Key, iTeam, 0);
            const i32x iNews = fn_iPress(686, 685, 1);
            RegFire3(SetNewsPrivate, iNews, 0, 1);
            RegFire2(SetNewsTeam, iNews, iTeam);
        }
    }

    // The players' applications: rows of the scripts, checked before use.
    DBS_CAccessor oApplications(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_manager_application"));
    DBS_CAccessor oManager(m_poDatabase, "DYN_manager_application.fkIDmanager"), oTeam(m_poDatabase, "DYN_manager_application.fkIDteam"),
        oDate(m_poDatabase, "DYN_manager_application.gene_i_date");
    DBS_CAccessor oManagers(m_poDatabase, 0x1E00), oTeams(m_poDatabase, 0x2D00), oContract(m_poDatabase, 0x1E11, 0x1002);
    // The count is taken once and the index always moves on, so the loop depends on DeleteRow
    // leaving the positions of the other rows alone until DeleteNow after the loop.
    const i32x iNumApplications = oApplications.GetNumRows();
    for (i32x i = 0; i < iNumApplications; i++)
    {
        const i32x T = oTeam.iGet(EROW_Index, i), M = oManager.iGet(EROW_Index, i);
        // Tested before M and T serve as keys in the contract lookup and in m_fn_iManagerAccepts.
        // A bad row is reported and removed, otherwise it would come back every day.
        if (!oManagers.IsKey(M) || !GM2_fn_bIsCareerTeam(m_poDatabase, T) || !oTeams.IsKey(T))
        {
            GM2_fn_vReportRow("team manager", fn_szFormat("application of manager %d to team %d names no such manager or team: dropped", M, T));
            oApplications.DeleteRow(i, EROW_Index);
            continue;
        }
        // The sum is made in 64 bits so that a large stored date cannot overflow.
        const i64x llDue = i64x(oDate.iGet(EROW_Index, i)) + 7 * GM2_SECONDS_PER_DAY;
        // An application is answered for certain once seven days have passed. Until then a draw
        // from 0 to 7 falls below 1 about one day in seven.
        const bool bAnswered = i64x(_iToday) >= llDue || fn_poGetRandom()->m_fn_fRandRange(0.0f, 7.0f) < 1.0f;
        if (!bAnswered)
            continue;
        // The join goes from the manager to the team of his contract, so the answer is addressed
        // privately to the team he works for now.
        const i32x C = oContract.iGet(EROW_Key, M);
        // A yes only sends news here; the vacancy flag and the contract are not touched. The
        // application is deleted after either answer, so it is answered once.
        if (m_fn_iManagerAccepts(T, M, _iToday))
        {
            const i32x iNews = RegFire4(CreateNews, 5, 617, 616, 6);
            RegFire3(SetNewsSender, iNews, 1, T);
            RegFire3(SetNewsPrivate, iNews, 1, C);
            RegFire2(SetNewsTeam, iNews, T);
        }
        else
        {
            const i32x iNews = RegFire4(CreateNews, 5, GM2_fn_fPercent() < 50.0f ? 620 : 621, 619, 1);
            RegFire3(SetNewsSender, iNews, 1, T);
            RegFire3(SetNewsPrivate, iNews, 1, C);
        }
        oApplications.DeleteRow(i, EROW_Index);
    }
    oApplications.DeleteNow();

    const i32x iPlayerTeam = DBS_CAccessor(m_poDatabase, 0x1E11, 0x1002).iGet(EROW_Key, GM2_fn_iPlayerManager(m_poDatabase));
    for (i32x iTeam : aiTeams)
    {
        const i32x iSearch = oSearch.iGet(EROW_Key, iTeam);
        // 0 means that no firing is pending, and a date counts only once it lies strictly before
        // today's time.
        if (iSearch <= 0 || iSearch >= _iToday)
            continue;
        const f32x fDraw = GM2_fn_fPercent();
        // The three texts share the draw in thirds: below 33 gives 613, below 66 gives 614, the
        // rest 615.
        const i32x iNews = RegFire4(CreateNews, 5, fDraw >= 66.0f ? 615 : fDraw >= 33.0f ? 614 : 613, 612, 15);
        RegFire3(SetNewsSender, iNews, 1, iTeam);
        RegFire3(SetNewsPrivate, iNews, 1, iPlayerTeam);
        RegFire2(SetNewsTeam, iNews, iTeam);
        // Clearing the date stops the same firing from being announced again tomorrow; the flag
        // set next makes the team a candidate for the first loop.
        oSearch.iSet(EROW_Key, iTeam, 0);
        oLooking.iSet(EROW_Key, iTeam, 1);
    }
}

void GM2_CGameProcess_TeamManager::m_fn_vPresentation(i32x _iTeam)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return;
    const f32x x = GM2_fn_fCPercent();
    const i32x iNews = fn_iPress(x < 33.3f ? 374 : x < 66.6f ? 375 : 376, 377, 1);
    RegFire3(SetNewsPrivate, iNews, 0, 1);
    RegFire2(SetNewsTeam, iNews, _iTeam);
    // The featured rider is the one UpdateTopCyclists stored in 0x2D87.
    RegFire2(SetNewsCyclist, iNews, DBS_CAccessor(m_poDatabase, 0x2D87).iGet(EROW_Key, _iTeam));
    std::vector<std::pair<std::string, i32x>> aoRiders;
    DBS_CAccessor oName(m_poDatabase, 0x111D);
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(m_poDatabase, _iTeam))
    {
        const char *szName = oName.szGet(EROW_Key, iCyclist);
        // A null name becomes an empty one, since a std::string must not be built from null. Such
        // riders sort to the front.
        aoRiders.push_back({szName ? szName : "", iCyclist});
    }
    // Riders are added to the news in order of name, and equal names keep their roster order.
    std::stable_sort(aoRiders.begin(), aoRiders.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &ro : aoRiders)
        RegFire2(AddNewsCyclist, iNews, ro.second);
}

i32x GM2_CGameProcess_TeamManager::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    const i32x iToday = _poDate->m_fn_iGetTime();
    const i32x iDay = _poDate->m_fn_iGetMDay(), iMonth = _poDate->m_fn_iGetMonth(), iYear = _poDate->m_fn_iGetYear();
    // Decisions come before the market step of the same day, so a human team's vacancy opened on 1
    // August already has its first 2 percent chance of being filled.
    if (iDay == 1 && iMonth == 8)
        for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, false))
            m_fn_vFiringDecision(iTeam, iToday);
    if (iMonth == 8 || iMonth == 9)
        m_fn_vManagerMarket(iToday, iDay, iMonth);
    else if (iMonth == 1)
    {
        if (iDay == 16 && iYear > 2005)
        {
            DBS_CAccessor(m_poDatabase, 0x361C).iSetAllRows(1);
            DBS_CAccessor(m_poDatabase, 0x361D).iSetAllRows(1);
        }
        // Refreshes the featured riders ahead of the presentations, whose drawn dates start on 3
        // January.
        if (iDay == 1 && iYear > 2005)
            RegFire0(UpdateTopCyclists);
        // Closes all vacancies left over in the career teams. In the three listed years the
        // player's manager also gains a point in 0x1E12, which m_fn_iManagerAccepts turns into
        // better chances, such as 5 points more with budget class 3.
        if (iDay == 17)
        {
            for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, false))
                DBS_CAccessor(m_poDatabase, 0x2D75).iSet(EROW_Key, iTeam, 0);
            if (iYear == 2006 || iYear == 2008 || iYear == 2010)
                DBS_CAccessor(m_poDatabase, 0x1E12).iAdd(EROW_Key, GM2_fn_iPlayerManager(m_poDatabase), 1);
        }
        if (iDay == 18)
        {
            DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeam(m_poDatabase, 0x1105);
            // Riders in 61 and 62 are left out, as m_fn_fired staff logic does not apply to them
            // and those values are not handled as teams here.
            for (i32x i = 0; i < oKey.GetNumRows(); i++)
                if (oTeam.iGet(EROW_Index, i) != 61 && oTeam.iGet(EROW_Index, i) != 62)
                    RegFire1(AddTeamToCyclistCareer, oKey.iGet(EROW_Index, i));
        }
    }

    const i32x iMode = RegFire0(GetGameMode);
    if (iMode == GM2_MODE_Career || iMode == GM2_MODE_Season)
    {
        DBS_CAccessor oPresentation(m_poDatabase, 0x2D8F);
        const std::vector<i32x> aiTeams = GM2_fn_aiGetCareerTeams(m_poDatabase, false);
        // Only active teams of division 10 get a presentation date. It is drawn before the loop
        // below looks for dates that are due.
        if (iDay == 1 && iMonth == 1)
        {
            DBS_CAccessor oState(m_poDatabase, 0x2D01), oDivision(m_poDatabase, 0x2D08);
            for (i32x iTeam : aiTeams)
                if (oState.iGet(EROW_Key, iTeam) == 1 && oDivision.iGet(EROW_Key, iTeam) == 10)
                    oPresentation.iSet(EROW_Key, iTeam, GM2_fn_iDateOf(GM2_fn_iDraw(3, 31), 1, iYear));
        }
        for (i32x iTeam : aiTeams)
        {
            const i32x iDate = oPresentation.iGet(EROW_Key, iTeam);
            // Accepting past dates as well means that a presentation is not lost if its exact time
            // is passed. 0 means none is planned, and writing 0 afterwards keeps it from
            // repeating.
            if (iDate > 0 && iDate <= iToday)
            {
                m_fn_vPresentation(iTeam);
                oPresentation.iSet(EROW_Key, iTeam, 0);
            }
        }
    }
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_TeamManager::m_fn_vMonthTurn(const Timer_CTime *)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oKey(m_poDatabase, 0x1E00), oTeam(m_poDatabase, 0x1E11, 0x1002), oLeft(m_poDatabase, 0x1E15), oAllowance(m_poDatabase, 0x1E16);
    // For each career team the first manager under contract with it gets his remaining amount
    // refilled from his allowance. The break leaves any further manager of that team as he was.
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, false))
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            if (oTeam.iGet(EROW_Index, i) == iTeam)
            {
                oLeft.iSet(EROW_Index, i, oAllowance.iGet(EROW_Index, i));
                break;
            }
    DBS_CAccessor(m_poDatabase, 0x119A).iSetAllRows(0);
    DBS_CAccessor(m_poDatabase, 0x119B).iSetAllRows(0);
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_TeamManager::m_fn_vInterSeason()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    const i32x iYear = RegFire0(GetCurrentYear);
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oNext(m_poDatabase, 0x2D74), oDivision(m_poDatabase, 0x2D08), oPalmares(m_poDatabase, 0x21FF);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // MakeTeamPreInterSeasonProcess stores a next division for teams that stay as well, so
        // these also get a row below. 0 or less means nothing was decided, and the team keeps its
        // division.
        const i32x iNext = oNext.iGet(EROW_Index, i);
        if (iNext <= 0)
            continue;
        oDivision.iSet(EROW_Index, i, iNext);
        const i32x iRow = oPalmares.AddRow(EROW_Key, 0);
        // When no row could be added, the division change above still stands and only the record
        // is skipped.
        if (iRow <= 0)
            continue;
        DBS_CAccessor(m_poDatabase, 0x2102).iSet(EROW_Key, iRow, oKey.iGet(EROW_Index, i));
        DBS_CAccessor(m_poDatabase, 0x2105).iSet(EROW_Key, iRow, iNext == 10 ? 8 : 9);
        DBS_CAccessor(m_poDatabase, 0x2107).iSet(EROW_Key, iRow, iNext == 10 ? 10 : 11);
        DBS_CAccessor(m_poDatabase, 0x2108).iSet(EROW_Key, iRow, iYear);
    }
    // Clears the decisions so that a later run cannot apply them a second time.
    oNext.iSetAllRows(0);
    DBS_CAccessor oPromises(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_promesse_course"));
    oPromises.DeleteAllRows();
    oPromises.DeleteNow();
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_TeamManager::m_fn_vInit()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oUser(m_poDatabase, 0x2D40), oDivision(m_poDatabase, 0x2D08);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // Only teams with a user and in division 10 or 11 receive the opening news, which is
        // private to the team.
        if (oUser.iGet(EROW_Index, i) <= 0)
            continue;
        const i32x iDivision = oDivision.iGet(EROW_Index, i);
        if (iDivision != 10 && iDivision != 11)
            continue;
        const i32x iTeam = oKey.iGet(EROW_Index, i);
        const i32x iNews = fn_iPress(iDivision == 10 ? 681 : 682, 683, 1);
        RegFire3(SetNewsPrivate, iNews, 1, iTeam);
    }
    fn_vSendSynchronization(m_poDatabase);
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_TeamManager::m_fn_vRaceStart(i32x _iRace)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    const i32x iDays = DBS_CAccessor(m_poDatabase, "STA_race.gene_i_num_days").iGet(EROW_Key, _iRace);
    DBS_CAccessor oKey(m_poDatabase, 0x2D00), oRace(m_poDatabase, 0x2D0B), oMonth(m_poDatabase, 0x2D9C), oSeason(m_poDatabase, 0x2D9B);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // The test on _iRace matters because a race number of 0 would otherwise match any team
        // whose own race column is 0.
        if (oRace.iGet(EROW_Index, i) != _iRace || _iRace <= 0)
            continue;
        // The product is made in 64 bits before the conversion to float. A race of 5 days at 1000
        // per day takes 5000 from both the month and the season column.
        const f32x fCharge = f32x(i64x(iDays) * i64x(GetTransportChargesPerDay(oKey.iGet(EROW_Index, i), _iRace)));
        oMonth.fAdd(EROW_Index, i, -fCharge);
        oSeason.fAdd(EROW_Index, i, -fCharge);
    }
    return 0;
}

i32x GM2_CGameProcess_TeamManager::UpdateTopCyclists()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    DBS_CAccessor oValue(m_poDatabase, 0x1154), oTop(m_poDatabase, 0x2D87);
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, false))
    {
        std::vector<i32x> aiRiders = GM2_fn_aiGetTeamCyclists(m_poDatabase, iTeam);
        // A team without riders keeps its previous entry, and front() is not called on an empty
        // list.
        if (aiRiders.empty())
            continue;
        // Highest value first; on a tie the stable sort leaves the rider who comes first in the
        // roster in front.
        std::stable_sort(aiRiders.begin(), aiRiders.end(),
                         [&oValue](i32x a, i32x b) { return oValue.fGet(EROW_Key, a) > oValue.fGet(EROW_Key, b); });
        oTop.iSet(EROW_Key, iTeam, aiRiders.front());
    }
    fn_vSendSynchronization(m_poDatabase);
    return 0;
}

i32x GM2_CGameProcess_TeamManager::MakeTeamPreInterSeasonProcess()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    // Ranks have to be brought up to date first, since both the sponsor bounds and the promotion
    // below read them.
    RegFire2(UpdateTeamRank, "score_i_UCI", "rank_i_UCI");
    DBS_CAccessor oRank(m_poDatabase, 0x2D22), oDivision(m_poDatabase, 0x2D08), oProfile(m_poDatabase, 0x2D73);
    const std::vector<i32x> aiTeams = GM2_fn_aiGetCareerTeams(m_poDatabase, false);
    for (i32x iTeam : aiTeams)
    {
        i32x iLow = 0, iHigh = 0, iMinRoster = 25;
        // The division read here is still that of the ending season; promotion is decided further
        // down and applied only in m_fn_vInterSeason.
        s_fn_vSponsorBounds(oDivision.iGet(EROW_Key, iTeam), oRank.iGet(EROW_Key, iTeam), iLow, iHigh, iMinRoster);
        const i32x iAmount = GM2_fn_iDraw(iLow, iHigh);
        DBS_CAccessor(m_poDatabase, 0x2DA6).fSet(EROW_Key, iTeam, f32x(iAmount));
        DBS_CAccessor(m_poDatabase, 0x2D70).iSet(EROW_Key, iTeam, GM2_fn_iDraw(iMinRoster, 28));
        // Between 75 and 85 percent of the yearly amount is spread over twelve months. An amount
        // of 6000000 at 0.8 gives 400000 a month, which is budget class 3.
        const f32x fBudget = fn_poGetRandom()->m_fn_fRandRange(0.75f, 0.85f) * f32x(iAmount) / 12.0f;
        DBS_CAccessor(m_poDatabase, 0x2DA7).fSet(EROW_Key, iTeam, fBudget);
        DBS_CAccessor(m_poDatabase, 0x2D6E).iSet(EROW_Key, iTeam, s_fn_iBudgetClass(fBudget));
        // Human teams get the new amounts too, but their profile is left alone.
        if (RegFire1(IsHumanTeam, iTeam) != 0)
            continue;
        const f32x r = GM2_fn_fPercent();
        const i32x iProfile = oProfile.iGet(EROW_Key, iTeam);
        // Profile 1 turns into 3 or 2 with 3 percent each. Other profiles have a 3 percent chance
        // to change: 2 becomes 3 and the rest become 2, so none returns to 1.
        if (iProfile == 1)
        {
            if (r < 3.0f)
                oProfile.iSet(EROW_Key, iTeam, 3);
            else if (r < 6.0f)
                oProfile.iSet(EROW_Key, iTeam, 2);
        }
        else if (r < 3.0f)
            oProfile.iSet(EROW_Key, iTeam, iProfile == 2 ? 3 : 2);
    }

    // Promotion and relegation: the two worst of the first division go down, the two best of
    // the second go up.
    for (i32x iDivision : {10, 11})
    {
        std::vector<i32x> aiDivision;
        for (i32x iTeam : aiTeams)
            if (oDivision.iGet(EROW_Key, iTeam) == iDivision)
                aiDivision.push_back(iTeam);
        // The sort direction puts the teams that move in front in both cases: highest rank number
        // first in division 10, lowest first in division 11.
        std::stable_sort(aiDivision.begin(), aiDivision.end(), [&oRank, iDivision](i32x a, i32x b) {
            return iDivision == 10 ? oRank.iGet(EROW_Key, a) > oRank.iGet(EROW_Key, b) : oRank.iGet(EROW_Key, a) < oRank.iGet(EROW_Key, b);
        });
        const i32x iOther = iDivision == 10 ? 11 : 10;
        i32x a2_iMoved[2] = {0, 0};
        for (size_t k = 0; k < aiDivision.size(); k++)
        {
            // Only the column for the next season is written, so the pass for division 11 does not
            // meet the teams just relegated from division 10.
            DBS_CAccessor(m_poDatabase, 0x2D74).iSet(EROW_Key, aiDivision[k], k < 2 ? iOther : iDivision);
            if (k < 2)
                a2_iMoved[k] = aiDivision[k];
        }
        const i32x iNews = fn_iPress(iDivision == 10 ? 256 : 257, iDivision == 10 ? 258 : 259, 1);
        RegFire3(SetNewsPrivate, iNews, 0, 1);
        // With fewer than two teams in the division, the unused entries of a2_iMoved are still 0
        // when they are passed on.
        RegFire2(SetNewsTeam, iNews, a2_iMoved[0]);
        RegFire2(SetNewsTeam2, iNews, a2_iMoved[1]);
    }
    return 0;
}

// Finds the daily charge in the table by the team's country, the race's country and the race's
// class, all three of which must match.
i32x GM2_CGameProcess_TeamManager::GetTransportChargesPerDay(i32x _iTeam, i32x _iRace)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    ZV_ASSERT(_iTeam > 0, fn_szFormat("Invalid Team ID : %d", _iTeam));
    ZV_ASSERT(_iRace > 0, fn_szFormat("Invalid Race ID : %d", _iRace));
    if (!m_poDatabase)
        return 0;
    const i32x iTeamCountry = DBS_CAccessor(m_poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam);
    const i32x iRaceCountry = DBS_CAccessor(m_poDatabase, 0x8501).iGet(EROW_Key, _iRace);
    const i32x iClass = DBS_CAccessor(m_poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    DBS_CAccessor oTeamCountry(m_poDatabase, "STA_transport_charges.fkIDcountry_team"), oRaceCountry(m_poDatabase, "STA_transport_charges.fkIDcountry_race"),
        oClass(m_poDatabase, "STA_transport_charges.fkIDUCI_class"), oCharge(m_poDatabase, "STA_transport_charges.finan_i_charge_per_day");
    i32x iNumCosts = 0, iCharge = 0;
    for (i32x i = 0; i < oTeamCountry.GetNumRows(); i++)
        if (oTeamCountry.iGet(EROW_Index, i) == iTeamCountry && oRaceCountry.iGet(EROW_Index, i) == iRaceCountry && oClass.iGet(EROW_Index, i) == iClass)
        {
            // The first matching row sets the charge. Further matches are only counted for the
            // check below, and with no match the charge stays 0.
            if (iNumCosts == 0)
                iCharge = oCharge.iGet(EROW_Index, i);
            iNumCosts++;
        }
    ZV_ASSERT(iNumCosts <= 1, fn_szFormat("Warning ! Two costs for Race ID %d with Team ID %d", _iRace, _iTeam));
    ZV_ASSERT(iNumCosts != 0, fn_szFormat("Warning ! No costs for Race ID %d with Team ID %d", _iRace, _iTeam));
    return iCharge;
}
