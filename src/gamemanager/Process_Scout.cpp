// The scouting process. Missions are started by the scripts and stored as rows: the scout, the
// area and the team are checked when a mission starts and again when it ends.
#include "gamemanager/Process_Scout.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>

// Turns scouting orders from the scripts into reports on riders. A script call checks its ids,
// works out a length in days and stores a mission row with its end date; the day handler later
// looks for due rows, writes a report per rider seen, sends one news item and deletes the mission.
// The static functions are pure tables: random draws come in as arguments. m_poDatabase is shared
// and fetched afresh by the slot handlers, so m_fn_iAddMission and m_fn_vReport must run after one
// of them. The day slot is only bound here, while the three script slots are also connected.
GM2_CGameProcess_Scout::GM2_CGameProcess_Scout()
{
    m_fn_vSetName("Scout");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Scout::m_fn_vDayTurn);
    m_oSlotGetScoutAreaLength.Bind1(this, &GM2_CGameProcess_Scout::GetScoutAreaLength, "GetScoutAreaLength");
    RegSignal_GetScoutAreaLength()->Connect(&m_oSlotGetScoutAreaLength);
    m_oSlotSendScoutToTeam.Bind2(this, &GM2_CGameProcess_Scout::SendScoutToTeam, "SendScoutToTeam");
    RegSignal_SendScoutToTeam()->Connect(&m_oSlotSendScoutToTeam);
    m_oSlotSendScoutToArea.Bind2(this, &GM2_CGameProcess_Scout::SendScoutToArea, "SendScoutToArea");
    RegSignal_SendScoutToArea()->Connect(&m_oSlotSendScoutToArea);
}

GM2_CGameProcess_Scout::~GM2_CGameProcess_Scout()
{
    // The slots point at this object, so they are cut before it goes; a signal fired later would
    // call into a destroyed process.
    m_oSlotDay.DisconnectAll();
    m_oSlotGetScoutAreaLength.DisconnectAll();
    m_oSlotSendScoutToTeam.DisconnectAll();
    m_oSlotSendScoutToArea.DisconnectAll();
}

i32x GM2_CGameProcess_Scout::s_fn_iAreaLength(i32x _iMinRiders)
{
    // Only these seven values have a length. Another one, such as 3, asserts and gives 0, which
    // SendScoutToArea takes as a refusal.
    switch (_iMinRiders)
    {
    case 1: return 15;
    case 2: return 20;
    case 6: return 35;
    case 8: return 40;
    case 10: return 45;
    case 12: return 50;
    case 15: return 55;
    default: ZV_ASSERT(false, "Invalid min riders in this area"); return 0;
    }
}

i32x GM2_CGameProcess_Scout::s_fn_iTeamLength(i32x n)
{
    // Bigger squads take longer: up to 14 riders 15 days, 15 to 17 riders 20, 18 to 21 riders 25,
    // from 22 on 30. An empty team still costs 15 days.
    return n < 15 ? 15 : n <= 17 ? 20 : n <= 21 ? 25 : 30;
}

i32x GM2_CGameProcess_Scout::s_fn_iEstimate(i32x _iFame, i32x s, f32x x)
{
    i32x iEstimate = s;
    switch (_iFame)
    {
    // The thresholds are cumulative percentages. With draws spread evenly over 0..100, fame 1 hits
    // the true class 25% of the time and may miss by three, fame 2 hits 40%, fame 3 70% and fame 4
    // 85%, missing by one at most.
    case 1: iEstimate = x <= 2.5f ? s - 3 : x <= 12.5f ? s - 2 : x <= 37.5f ? s - 1 : x <= 62.5f ? s : x <= 87.5f ? s + 1 : x <= 97.5f ? s + 2 : s + 3; break;
    case 2: iEstimate = x <= 5.0f ? s - 2 : x <= 30.0f ? s - 1 : x <= 70.0f ? s : x <= 90.0f ? s + 1 : s + 2; break;
    case 3: iEstimate = x <= 2.5f ? s - 2 : x <= 15.0f ? s - 1 : x <= 85.0f ? s : x <= 97.5f ? s + 1 : s + 2; break;
    case 4: iEstimate = x <= 7.5f ? s - 1 : x <= 92.5f ? s : s + 1; break;
    default: ZV_ASSERT(false, fn_szFormat("Unknown fame : %d", _iFame)); break;
    }
    // Misses beyond the scale pile up at its ends: class 6 seen with fame 1 and a draw of 99 gives
    // 9, stored as 7. An unknown fame gives the true class.
    return std::clamp(iEstimate, 1, 7);
}

i32x GM2_CGameProcess_Scout::s_fn_iEvaluation(i32x _iEstimate, f32x y)
{
    i32x b = 0;
    // Cuts 0..100 into seven equal bins of about 14.29. A draw of 50 passes 42.86 but not 57.14
    // and gives bin 3; the limit on b keeps larger draws in bin 6.
    while (b < 6 && y > f32x(b + 1) * 100.0f / 7.0f)
        b++;
    // Each group of estimates owns seven consecutive ids, so bin b must stay in 0..6 to keep out
    // of the next group. Estimate 5 with bin 3 gives 1120.
    const i32x iBase = _iEstimate <= 2 ? 1103 : _iEstimate <= 4 ? 1110 : _iEstimate <= 6 ? 1117 : 1124;
    return iBase + b;
}

i32x GM2_CGameProcess_Scout::s_fn_iComment(i32x _iType, f32x y)
{
    static const f32x s_a5_fSixths[5] = {16.666666f, 33.333332f, 50.0f, 66.666664f, 83.333336f};
    auto Bin = [y](i32x _iNumBins) {
        i32x b = 0;
        // Stopping at _iNumBins - 1 keeps b inside the five thresholds: with six bins the last one
        // read is index 4. A draw of 40 gives bin 2, so type 1 returns 1133. With five bins, the
        // last takes everything above 66.67.
        while (b < _iNumBins - 1 && y > s_a5_fSixths[b])
            b++;
        return b;
    };
    switch (_iType)
    {
    case 1: return 1131 + Bin(6);
    case 2: return 1137 + Bin(6);
    case 3: return 1143 + Bin(6);
    case 4:
    {
        // This type has seven texts, so the table of sixths does not fit and the bins are
        // sevenths, as in s_fn_iEvaluation.
        i32x b = 0;
        while (b < 6 && y > f32x(b + 1) * 100.0f / 7.0f)
            b++;
        return 1149 + b;
    }
    case 5: return 1156 + Bin(5);
    case 6: return 1162 + Bin(6);
    case 7: return 1168 + Bin(6);
    default: ZV_ASSERT(false, fn_szFormat("Unknown rider type : %d", _iType)); return 0;
    }
}

i32x GM2_CGameProcess_Scout::GetScoutAreaLength(i32x _iArea)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    // The area is looked up before its column is read, so an unknown one gives 0 days instead of a
    // read from a row that does not exist.
    if (!m_poDatabase || !DBS_CAccessor(m_poDatabase, 0x7600).IsKey(_iArea))
        return 0;
    return s_fn_iAreaLength(DBS_CAccessor(m_poDatabase, "STA_newrider_area.gene_i_min_riders").iGet(EROW_Key, _iArea));
}

i32x GM2_CGameProcess_Scout::m_fn_iAddMission(i32x _iScout, i32x _iArea, i32x _iTeam, i32x _iDays)
{
    DBS_CAccessor oMissions(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_scout_mission"));
    // The new key is needed to fill the other columns; a result of 0 or less counts as failure and
    // nothing is written.
    const i32x iMission = oMissions.AddRow(EROW_Key, 0);
    if (iMission <= 0)
        return 0;
    DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDstaff").iSet(EROW_Key, iMission, _iScout);
    DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDnewrider_area").iSet(EROW_Key, iMission, _iArea);
    DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDteam").iSet(EROW_Key, iMission, _iTeam);
    // The days are scaled to seconds and added in 64 bits, then cut back to i32x for the column.
    DBS_CAccessor(m_poDatabase, "DYN_scout_mission.gene_i_date_end").iSet(EROW_Key, iMission,
                                                                           i32x(i64x(RegFire0(GetCurrentDate)) + i64x(_iDays) * GM2_SECONDS_PER_DAY));
    fn_vSendSynchronization(m_poDatabase);
    return iMission;
}

i32x GM2_CGameProcess_Scout::SendScoutToTeam(i32x _iTeam, i32x _iScout)
{
    ZV_ASSERT(_iTeam > 0, fn_szFormat("Invalid team to scout : %d", _iTeam));
    ZV_ASSERT(_iScout > 0, fn_szFormat("Invalid staff for scout : %d", _iScout));
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    if (!GM2_fn_bIsCareerTeam(m_poDatabase, _iTeam) || _iScout <= 0 || !DBS_CAccessor(m_poDatabase, 0x2B00).IsKey(_iScout))
    {
        GM2_fn_vReportRow("scout", fn_szFormat("mission of staff %d to team %d refused", _iScout, _iTeam));
        return 0;
    }
    // Area 0 marks a team mission, which is how m_fn_vReport tells the two kinds apart. A team of
    // 16 riders takes 20 days.
    m_fn_iAddMission(_iScout, 0, _iTeam, s_fn_iTeamLength(i32x(GM2_fn_aiGetTeamCyclists(m_poDatabase, _iTeam).size())));
    return 0;
}

i32x GM2_CGameProcess_Scout::SendScoutToArea(i32x _iArea, i32x _iScout)
{
    ZV_ASSERT(_iArea > 0, fn_szFormat("Invalid area to scout : %d", _iArea));
    ZV_ASSERT(_iScout > 0, fn_szFormat("Invalid staff for scout : %d", _iScout));
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    const i32x iDays = GetScoutAreaLength(_iArea);
    // Zero days covers both an unknown area and one whose minimum of riders has no length.
    if (iDays <= 0 || _iScout <= 0 || !DBS_CAccessor(m_poDatabase, 0x2B00).IsKey(_iScout))
    {
        GM2_fn_vReportRow("scout", fn_szFormat("mission of staff %d to area %d refused", _iScout, _iArea));
        return 0;
    }
    m_fn_iAddMission(_iScout, _iArea, 0, iDays);
    return 0;
}

void GM2_CGameProcess_Scout::m_fn_vReport(i32x _iMission, i32x _iToday)
{
    const i32x iScout = DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDstaff").iGet(EROW_Key, _iMission);
    const i32x iArea = DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDnewrider_area").iGet(EROW_Key, _iMission);
    const i32x iTeam = DBS_CAccessor(m_poDatabase, "DYN_scout_mission.fkIDteam").iGet(EROW_Key, _iMission);
    // A mission row names one scout and either a team or an area that exist.
    const bool bTeamMission = iArea == 0;
    // A team mission needs an existing team above 0; an area mission needs team 0 and an existing
    // area, so a row naming both is dropped. The caller deletes the row all the same, so it is
    // reported once and not every day.
    if (!DBS_CAccessor(m_poDatabase, 0x2B00).IsKey(iScout) || (bTeamMission ? !DBS_CAccessor(m_poDatabase, 0x2D00).IsKey(iTeam) || iTeam <= 0
                                                                             : iTeam != 0 || !DBS_CAccessor(m_poDatabase, 0x7600).IsKey(iArea)))
    {
        GM2_fn_vReportRow("scout", fn_szFormat("mission %d of staff %d to team %d, area %d cannot be reported: dropped", _iMission, iScout, iTeam, iArea));
        return;
    }
    const i32x iFame = DBS_CAccessor(m_poDatabase, 0x2B04).iGet(EROW_Key, iScout);
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeamOf(m_poDatabase, 0x1105), oArea(m_poDatabase, 0x1170), oPotential(m_poDatabase, 0x1153),
        oType(m_poDatabase, 0x1171);
    DBS_CAccessor oReports(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_scout_report"));
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // A team mission sees the whole squad; an area mission sees only riders of the young free
        // riders' team who belong to that area.
        const bool bSeen = bTeamMission ? oTeamOf.iGet(EROW_Index, i) == iTeam
                                        : oTeamOf.iGet(EROW_Index, i) == DYN_team_YOUNG_FREE_RIDERS && oArea.iGet(EROW_Index, i) == iArea;
        if (!bSeen)
            continue;
        const i32x iReport = oReports.AddRow(EROW_Key, 0);
        if (iReport <= 0)
            continue;
        const i32x iEstimate = s_fn_iEstimate(iFame, oPotential.iGet(EROW_Index, i), GM2_fn_fPercent());
        // One draw serves both the evaluation and the comment, so the two texts lean the same way;
        // the estimate has a draw of its own.
        const f32x y = GM2_fn_fCPercent();
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.fkIDcyclist").iSet(EROW_Key, iReport, oKey.iGet(EROW_Index, i));
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.fkIDstaff").iSet(EROW_Key, iReport, iScout);
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.gene_i_potential_estimate").iSet(EROW_Key, iReport, iEstimate);
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.gene_i_evaluation").iSet(EROW_Key, iReport, s_fn_iEvaluation(iEstimate, y));
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.gene_i_comment").iSet(EROW_Key, iReport, bTeamMission ? 0 : s_fn_iComment(oType.iGet(EROW_Index, i), y));
        DBS_CAccessor(m_poDatabase, "DYN_scout_report.gene_i_date").iSet(EROW_Key, iReport, _iToday);
    }
    // Sent even when no rider was seen, so every mission that passes the check above ends with a
    // news item.
    const i32x iNews = RegFire4(CreateNews, 5, bTeamMission ? 341 : 159, 158, 1);
    RegFire3(SetNewsSender, iNews, 3, iScout);
    RegFire3(SetNewsPrivate, iNews, 1, GM2_fn_iPlayerTeam(m_poDatabase));
    RegFire2(SetNewsTeam, iNews, bTeamMission ? iTeam : 0);
    RegFire2(SetNewsPage, iNews, 17);
}

i32x GM2_CGameProcess_Scout::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    const i32x iToday = _poDate->m_fn_iGetTime();
    DBS_CAccessor oMissions(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_scout_mission"));
    DBS_CAccessor oKey(m_poDatabase, "DYN_scout_mission.IDscout_mission"), oEnd(m_poDatabase, "DYN_scout_mission.gene_i_date_end");
    bool bEnded = false;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // Missions due before today are taken too, so one whose end day was missed is still
        // reported.
        if (oEnd.iGet(EROW_Index, i) > iToday)
            continue;
        m_fn_vReport(oKey.iGet(EROW_Index, i), iToday);
        // The loop goes on to i + 1 after a deletion, so it counts on rows keeping their index
        // until DeleteNow.
        oMissions.DeleteRow(i, EROW_Index);
        bEnded = true;
    }
    oMissions.DeleteNow();
    if (bEnded)
        fn_vSendSynchronization(m_poDatabase);
    return 0;
}
