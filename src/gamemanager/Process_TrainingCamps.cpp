// The training camps process. Camps are booked by the scripts: a camp's riders, team and place
// are checked before they are used.
#include "gamemanager/Process_TrainingCamps.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>

namespace
{
// The camp table and its columns.
enum
{
    CAMP_Place = 0x2F01,
    CAMP_Length = 0x2F04,
    CAMP_Riders = 0x2F05,
    // Riders refused on the first day. m_fn_vFirstDay takes them out of CAMP_Riders and appends
    // them here, after whatever the list already holds.
    CAMP_TurnedAway = 0x2F06,
    CAMP_Team = 0x2F07,
    CAMP_First = 0x2F08,
    CAMP_Last = 0x2F09,
    CAMP_Programme = 0x2F0A
};
// Bonus columns of the characteristics: characteristic 7, mountain, characteristic 1, characteristic 8.
const i32x s_a4_iBonusColumns[4] = {0x3003, 0x3004, 0x3005, 0x3006};
// Parallel to s_a4_iBonusColumns: entry k here is the rider column that bonus column k changes.
// m_fn_vCampEffect and m_fn_vRemoveBonus index both arrays with the same k, so reorder them
// together, along with s_a4_iSlotOfKind.
const i32x s_a4_iBonusCaracs[4] = {0x1142, 0x113C, 0x1150, 0x1140};

// Creates a news item whose sender and private recipient are the same team. The id is returned so
// that the caller can attach riders, a place or a number to it afterwards.
i32x fn_iTeamNews(i32x _iText, i32x _iObject, i32x _iType, i32x _iTeam)
{
    const i32x iNews = RegFire4(CreateNews, 5, _iText, _iObject, _iType);
    RegFire3(SetNewsSender, iNews, 1, _iTeam);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    return iNews;
}
} // namespace

GM2_CGameProcess_TrainingCamps::GM2_CGameProcess_TrainingCamps()
{
    m_fn_vSetName("TrainingCamps");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_TrainingCamps::m_fn_vDayTurn);
}

GM2_CGameProcess_TrainingCamps::~GM2_CGameProcess_TrainingCamps()
{
    m_oSlotDay.DisconnectAll();
}

// Takes a share of the distance from the value to 95, and the share grows with the length. A
// characteristic of 70 after a 5-day camp gives (95 - 70) * 0.12 = 3.
f32x GM2_CGameProcess_TrainingCamps::s_fn_fBonusSize(f32x x, i32x L)
{
    static const f32x s_a8_fFactors[8] = {0.07f, 0.1f, 0.12f, 0.14f, 0.16f, 0.18f, 0.19f, 0.2f};
    // The factor table covers 3 to 10 days and is indexed by L - 3. Any other length is stopped
    // here, before the lookup, and yields no bonus.
    if (L < 3 || L > 10)
    {
        ZV_ASSERT(false, fn_szFormat("Invalid training camp length : %d", L));
        return 0.0f;
    }
    // Above 95 the formula turns negative: a camp never takes a characteristic down.
    f32x b = std::max(0.0f, (95.0f - x) * s_a8_fFactors[L - 3]);
    if (x + b >= 100.0f)
        b = 100.0f - x;
    return b;
}

// Adds the gain found by programme (row) and 15-point form band (column). Programme 4 at form 50
// falls in band 3 and gains 2.25, giving 52.25.
f32x GM2_CGameProcess_TrainingCamps::s_fn_fPreSeasonForm(i32x p, f32x F)
{
    static const f32x s_a6x6_fGains[6][6] = {{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f},    {1.0f, 0.75f, 0.5f, 0.25f, 1.0f, 0.75f},
                                             {2.5f, 2.25f, 2.0f, 1.75f, 1.5f, 1.25f},  {3.0f, 2.75f, 2.5f, 2.25f, 2.0f, 1.75f},
                                             {3.5f, 3.25f, 3.0f, 2.75f, 2.5f, 2.25f},  {5.0f, 4.75f, 4.5f, 4.25f, 4.0f, 3.75f}};
    // Forms from 90 on must leave here: the cap on the result would otherwise pull them down to
    // 89.9. The programme is checked at the same time because it indexes the table.
    if (p < 1 || p > 6 || F >= 90.0f)
        return F;
    const i32x b = F < 15.0f ? 0 : F < 30.0f ? 1 : F < 45.0f ? 2 : F < 60.0f ? 3 : F < 75.0f ? 4 : 5;
    return std::min(F + s_a6x6_fGains[p - 1][b], 89.9f);
}

// Uses the same 15-point bands as the pre-season gains, one tenth more per band: form 50 gives
// 0.5. m_fn_vFirstDay stores the result only when it is above 0.
f32x GM2_CGameProcess_TrainingCamps::s_fn_fCampRatio(f32x F)
{
    return F < 15.0f ? 0.2f : F < 30.0f ? 0.3f : F < 45.0f ? 0.4f : F < 60.0f ? 0.5f : F < 75.0f ? 0.6f : F < 90.0f ? 0.7f : 0.0f;
}

// Subtracts the four amounts stored in the bonus row from the rider's characteristics. The row
// itself stays, so the caller must delete it afterwards, or the next day turn would subtract the
// same amounts again.
void GM2_CGameProcess_TrainingCamps::m_fn_vRemoveBonus(i32x _iBonus)
{
    if (_iBonus < 1)
    {
        ZV_ASSERT(false, "invalid bonus ID");
        return;
    }
    const i32x iCyclist = DBS_CAccessor(m_poDatabase, 0x3001).iGet(EROW_Key, _iBonus);
    for (i32x k = 0; k < 4; k++)
        DBS_CAccessor(m_poDatabase, s_a4_iBonusCaracs[k]).fAdd(EROW_Key, iCyclist, -DBS_CAccessor(m_poDatabase, s_a4_iBonusColumns[k]).fGet(EROW_Key, _iBonus));
}

// Runs one day of a pre-season programme: the form rises by s_fn_fPreSeasonForm, then programmes 2
// to 6 compare a score with two thresholds to move the rider's morale and list him in the day's
// news. Programme 1 has no score. A score between the thresholds changes nothing more.
void GM2_CGameProcess_TrainingCamps::m_fn_vPreSeasonDay(i32x _iCamp, i32x _iCyclist, i32x _iNews)
{
    const i32x p = DBS_CAccessor(m_poDatabase, CAMP_Programme).iGet(EROW_Key, _iCamp);
    // Leaves before the form or the news is touched. m_fn_vDayTurn passes -1 as the news for such
    // a programme, and this return keeps that -1 from being used.
    if (p < 1 || p > 6)
    {
        ZV_ASSERT(false, fn_szFormat("Invalid program for pre-season stage : %d", p));
        return;
    }
    const i32x iTeam = DBS_CAccessor(m_poDatabase, CAMP_Team).iGet(EROW_Key, _iCamp);
    // Read before the gain is stored, so the score and the gain both start from the form the rider
    // had at the beginning of the day.
    const f32x F = DBS_CAccessor(m_poDatabase, 0x1155).fGet(EROW_Key, _iCyclist);
    const f32x n = f32x(GM2_fn_iDraw(1, 10));
    const f32x c1 = RegFire2(GetCyclistCarac, 1, _iCyclist), c3 = RegFire2(GetCyclistCarac, 3, _iCyclist), c4 = RegFire2(GetCyclistCarac, 4, _iCyclist);
    bool bScore = true;
    f32x S = 0.0f, fHigh = 0.0f, fLow = 0.0f;
    // The weights add up to 0.9 in each scored programme, and both thresholds rise with the
    // programme. Programme 4 with form 50, c4 of 70 and a draw of 5 scores 32.5 + 17.5 + 5 = 55,
    // between 35 and 65, so morale stays as it is.
    switch (p)
    {
    case 2: S = 0.65f * F + 0.25f * c3 + n, fHigh = 55.0f, fLow = 17.0f; break;
    case 3: S = 0.65f * F + 0.25f * c4 + n, fHigh = 60.0f, fLow = 25.0f; break;
    case 4: S = 0.65f * F + 0.25f * c4 + n, fHigh = 65.0f, fLow = 35.0f; break;
    case 5: S = 0.65f * F + 0.1f * c4 + 0.15f * c1 + n, fHigh = 70.0f, fLow = 45.0f; break;
    case 6: S = 0.65f * F + 0.1f * c4 + 0.15f * c1 + n, fHigh = 75.0f, fLow = 55.0f; break;
    default: bScore = false; break;
    }
    RegFire3(SetCyclistCarac, 12, _iCyclist, s_fn_fPreSeasonForm(p, F));
    // Has to come before the return for unscored programmes, since programme 1 earns this half
    // point a day as well.
    if (p <= 2)
        DBS_CAccessor(m_poDatabase, 0x1158).fAdd(EROW_Key, _iCyclist, 0.5f);
    if (!bScore)
        return;
    DBS_CAccessor oMorale(m_poDatabase, 0x1159);
    const f32x fMorale = oMorale.fGet(EROW_Key, _iCyclist), fCap = DBS_CAccessor(m_poDatabase, 0x115A).fGet(EROW_Key, _iCyclist);
    const i32x m = RegFire2(GetManagerCarac, 3, iTeam);
    if (S > fHigh)
    {
        RegFire2(AddNewsCyclist, _iNews, _iCyclist);
        // The manager's characteristic m decides how strong the swing is. With m = 8 a good day
        // brings the large morale gain when the draw is below 16, and a bad day the large loss
        // when it is below 22 - 16 = 6. Gains stop 0.1 short of the rider's own cap, and losses
        // stop at 0.
        if (GM2_fn_fPercent() < f32x(2 * m))
        {
            oMorale.fSet(EROW_Key, _iCyclist, std::min(fMorale + 15.0f, fCap - 0.1f));
            const i32x iNews = fn_iTeamNews(602 + GM2_fn_iDraw(0, 2), 601, 1, iTeam);
            RegFire2(SetNewsCyclist, iNews, _iCyclist);
        }
        else
            oMorale.fSet(EROW_Key, _iCyclist, std::min(fMorale + 5.0f, fCap - 0.1f));
    }
    else if (S < fLow)
    {
        RegFire2(AddNewsCyclistToList2, _iNews, _iCyclist);
        if (GM2_fn_fPercent() < f32x(22 - 2 * m))
        {
            oMorale.fSet(EROW_Key, _iCyclist, std::max(fMorale - 20.0f, 0.0f));
            const i32x iNews = fn_iTeamNews(598 + GM2_fn_iDraw(0, 2), 597, 1, iTeam);
            RegFire2(SetNewsCyclist, iNews, _iCyclist);
        }
        else
            oMorale.fSet(EROW_Key, _iCyclist, std::max(fMorale - 5.0f, 0.0f));
    }
}

// Applies the effect of a finished camp to one rider, chosen by the kind of its place. It reads
// the place and the length from the camp row, so m_fn_vDayTurn calls it before deleting that row.
void GM2_CGameProcess_TrainingCamps::m_fn_vCampEffect(i32x _iCamp, i32x _iCyclist, i32x _iToday)
{
    const i32x iPlace = DBS_CAccessor(m_poDatabase, CAMP_Place).iGet(EROW_Key, _iCamp);
    const i32x iKind = DBS_CAccessor(m_poDatabase, 0x9E02).iGet(EROW_Key, iPlace);
    const i32x L = DBS_CAccessor(m_poDatabase, CAMP_Length).iGet(EROW_Key, _iCamp);
    DBS_CAccessor oForm(m_poDatabase, 0x1155), oPoints(m_poDatabase, 0x1158);
    switch (iKind)
    {
    case 1:
    {
        // This kind trades form for race points, and both rates depend on the value before the
        // camp. Seven days at form 50 with 15 points cost 1.5 * 7 = 10.5 form and bring 0.5 * 7 =
        // 3.5 points.
        const f32x F = oForm.fGet(EROW_Key, _iCyclist), R = oPoints.fGet(EROW_Key, _iCyclist);
        const f32x fL = f32x(L);
        oForm.fSet(EROW_Key, _iCyclist, std::max(0.0f, F - (F < 30.0f ? fL : F < 60.0f ? 1.5f * fL : 2.0f * fL)));
        oPoints.fSet(EROW_Key, _iCyclist, R + (R < 10.0f ? fL : R < 20.0f ? 0.5f * fL : R < 30.0f ? 0.2f * fL : 0.0f));
        break;
    }
    case 2: m_fn_vPreSeasonDay(_iCamp, _iCyclist, -1); break;
    case 3:
    case 4:
    case 5:
    case 6:
    {
        // Kinds 3 to 6: mountain, characteristic 7, characteristic 8, characteristic 1.
        static const i32x s_a4_iSlotOfKind[4] = {1, 0, 3, 2};
        const i32x k = s_a4_iSlotOfKind[iKind - 3];
        DBS_CAccessor oValue(m_poDatabase, s_a4_iBonusCaracs[k]);
        // The size is worked out from the value before it is raised, and the same b goes into the
        // bonus row, so that m_fn_vRemoveBonus later takes off exactly what was added.
        const f32x b = s_fn_fBonusSize(oValue.fGet(EROW_Key, _iCyclist), L);
        oValue.fAdd(EROW_Key, _iCyclist, b);
        const i32x iBonus = DBS_CAccessor(m_poDatabase, 0x30FF).AddRow(EROW_Key, 0);
        if (iBonus <= 0)
            break;
        const i32x iDuration = DBS_CAccessor(m_poDatabase, 0x9E05).iGet(EROW_Key, iPlace);
        DBS_CAccessor(m_poDatabase, 0x3001).iSet(EROW_Key, iBonus, _iCyclist);
        // Writes a zero to the three other columns, because m_fn_vRemoveBonus subtracts all four
        // without knowing which one the camp raised.
        for (i32x j = 0; j < 4; j++)
            DBS_CAccessor(m_poDatabase, s_a4_iBonusColumns[j]).fSet(EROW_Key, iBonus, j == k ? b : 0.0f);
        // The bonus lasts four weeks plus two more per unit of the place's duration: a duration of
        // 2 gives 28 + 28 = 56 days. The sum is done in 64 bits because it is counted in seconds.
        DBS_CAccessor(m_poDatabase, 0x3007).iSet(EROW_Key, iBonus, i32x(i64x(_iToday) + i64x(28 + 14 * iDuration) * GM2_SECONDS_PER_DAY));
        break;
    }
    default: break;
    }
}

void GM2_CGameProcess_TrainingCamps::m_fn_vStageNews(i32x _iCamp, i32x _iTeam)
{
    const i32x iNews = fn_iTeamNews(590, 589, 14, _iTeam);
    RegFire2(SetNewsDataInt1, iNews, _iCamp);
}

// Takes the riders in: unknown ones are dropped, unavailable ones turned away, and the rest have
// their training settings saved and replaced until m_fn_vDayTurn restores them at the end of the
// camp. The news comes last, once it is known who was refused.
void GM2_CGameProcess_TrainingCamps::m_fn_vFirstDay(i32x _iCamp)
{
    const i32x iTeam = DBS_CAccessor(m_poDatabase, CAMP_Team).iGet(EROW_Key, _iCamp);
    const i32x iPlace = DBS_CAccessor(m_poDatabase, CAMP_Place).iGet(EROW_Key, _iCamp);
    const bool bComputerFirst = RegFire1(IsHumanTeam, iTeam) == 0 && DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, iTeam) == 10;
    const i32x iDesignated = DBS_CAccessor(m_poDatabase, 0x2D56).iGet(EROW_Key, iTeam);
    DBS_CAccessor oRiders(m_poDatabase, CAMP_Riders), oTurned(m_poDatabase, CAMP_TurnedAway), oCyclists(m_poDatabase, 0x1100), oState(m_poDatabase, 0x110A);
    DBS_CAccessor oType(m_poDatabase, 0x1118), oTrainer(m_poDatabase, 0x1134), oRatio(m_poDatabase, 0x1119), oForm(m_poDatabase, 0x1155);
    std::vector<i32x> aiTurned;
    for (i32x k = 0; k < oRiders.GetListSize(EROW_Key, _iCamp); k++)
    {
        const i32x iCyclist = oRiders.iListGet(EROW_Key, _iCamp, k);
        // A zero is an empty place in the list. Riders left out are overwritten with zero instead
        // of being removed, so the positions still to be visited do not shift.
        if (iCyclist == 0)
            continue;
        if (!oCyclists.IsKey(iCyclist))
        {
            GM2_fn_vReportRow("training camps", fn_szFormat("camp %d lists no rider %d: left out", _iCamp, iCyclist));
            oRiders.iListSet(EROW_Key, _iCamp, k, 0);
            continue;
        }
        if (oState.iGet(EROW_Key, iCyclist) != 3)
        {
            aiTurned.push_back(iCyclist);
            oRiders.iListSet(EROW_Key, _iCamp, k, 0);
            continue;
        }
        // The camp id, training type, trainer and ratio go into the rider's own columns before
        // they are overwritten below. Saving them any later would store the camp's values and lose
        // the rider's.
        DBS_CAccessor(m_poDatabase, 0x1172).iSet(EROW_Key, iCyclist, _iCamp);
        DBS_CAccessor(m_poDatabase, 0x1173).iSet(EROW_Key, iCyclist, oType.iGet(EROW_Key, iCyclist));
        DBS_CAccessor(m_poDatabase, 0x1175).iSet(EROW_Key, iCyclist, oTrainer.iGet(EROW_Key, iCyclist));
        DBS_CAccessor(m_poDatabase, 0x1174).fSet(EROW_Key, iCyclist, oRatio.fGet(EROW_Key, iCyclist));
        oType.iSet(EROW_Key, iCyclist, 0);
        oTrainer.iSet(EROW_Key, iCyclist, -1);
        const f32x fRatio = s_fn_fCampRatio(oForm.fGet(EROW_Key, iCyclist));
        if (fRatio > 0.0f)
            oRatio.fSet(EROW_Key, iCyclist, fRatio);
        if (iCyclist == iDesignated && bComputerFirst)
        {
            static const i32x s_a4_iObjects[4] = {175, 383, 384, 385};
            static const i32x s_a7_iTexts[7] = {176, 212, 213, 214, 224, 286, 325};
            const i32x iObject = s_a4_iObjects[GM2_fn_iDraw(0, 3)];
            const i32x iNews = RegFire4(CreateNews, 5, s_a7_iTexts[GM2_fn_iDraw(0, 6)], iObject, 1);
            RegFire3(SetNewsSender, iNews, 6, 1);
            RegFire3(SetNewsPrivate, iNews, 0, 1);
            RegFire2(SetNewsTeam, iNews, iTeam);
            RegFire2(SetNewsCyclist, iNews, iCyclist);
            RegFire2(SetNewsTrainingCampPlace, iNews, iPlace);
        }
    }
    // Refused riders go after the existing entries: with 2 already listed and 3 new ones, the list
    // grows to 5 and positions 2 to 4 are filled.
    const i32x iSize = oTurned.GetListSize(EROW_Key, _iCamp);
    oTurned.SetListSize(EROW_Key, _iCamp, iSize + i32x(aiTurned.size()));
    for (size_t k = 0; k < aiTurned.size(); k++)
        oTurned.iListSet(EROW_Key, _iCamp, iSize + i32x(k), aiTurned[k]);
    if (RegFire1(IsHumanTeam, iTeam) != 0)
    {
        const i32x iNews = fn_iTeamNews(aiTurned.empty() ? 495 : 431, 432, 1, iTeam);
        RegFire2(SetNewsDataInt1, iNews, DBS_CAccessor(m_poDatabase, CAMP_Length).iGet(EROW_Key, _iCamp));
        RegFire2(SetNewsTrainingCampPlace, iNews, iPlace);
        for (i32x iCyclist : aiTurned)
            RegFire2(AddNewsCyclist, iNews, iCyclist);
        // m_fn_vDayTurn moves on to the next camp right after this method, so the stage news of
        // the first day has to be sent from here.
        if (DBS_CAccessor(m_poDatabase, 0x9E02).iGet(EROW_Key, iPlace) == 2)
            m_fn_vStageNews(_iCamp, iTeam);
    }
}

// Goes through the camps once a day: takes riders in on the first day, runs the daily programme of
// pre-season camps, and closes a camp the day after its last one. Expired bonuses are withdrawn
// afterwards, and the database is synchronized last.
i32x GM2_CGameProcess_TrainingCamps::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    const i32x q = _poDate->m_fn_iGetTime();
    DBS_CAccessor oCamps(m_poDatabase, 0x2FFF), oKey(m_poDatabase, 0x2F00), oFirst(m_poDatabase, CAMP_First), oLast(m_poDatabase, CAMP_Last),
        oTeam(m_poDatabase, CAMP_Team), oRiders(m_poDatabase, CAMP_Riders), oPlace(m_poDatabase, CAMP_Place), oLength(m_poDatabase, CAMP_Length);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iCamp = oKey.iGet(EROW_Index, i);
        if (iCamp <= 0 || q < oFirst.iGet(EROW_Index, i))
            continue;
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        if (!GM2_fn_bIsCareerTeam(m_poDatabase, iTeam))
        {
            GM2_fn_vReportRow("training camps", fn_szFormat("camp %d is booked by no team (%d): cancelled", iCamp, iTeam));
            // The loop does not adjust its index after a deletion. It relies on the rows keeping
            // their places until DeleteNow runs behind it.
            oCamps.DeleteRow(i, EROW_Index);
            continue;
        }
        if (q == oFirst.iGet(EROW_Index, i))
        {
            m_fn_vFirstDay(iCamp);
            continue;
        }
        const i32x iPlace = oPlace.iGet(EROW_Index, i);
        const bool bPreSeason = DBS_CAccessor(m_poDatabase, 0x9E02).iGet(EROW_Key, iPlace) == 2;
        std::vector<i32x> aiRiders;
        for (i32x k = 0; k < oRiders.GetListSize(EROW_Index, i); k++)
            if (const i32x iCyclist = oRiders.iListGet(EROW_Index, i, k); iCyclist != 0 && DBS_CAccessor(m_poDatabase, 0x1100).IsKey(iCyclist))
                aiRiders.push_back(iCyclist);
        if (bPreSeason)
        {
            static const i32x s_a6_iTexts[6] = {668, 596, 595, 594, 593, 592};
            const i32x p = DBS_CAccessor(m_poDatabase, CAMP_Programme).iGet(EROW_Key, iCamp);
            // An invalid programme has no text in the table, so no news is created for it.
            const i32x iNews = p >= 1 && p <= 6 ? fn_iTeamNews(s_a6_iTexts[p - 1], 591, 1, iTeam) : -1;
            for (i32x iCyclist : aiRiders)
                m_fn_vPreSeasonDay(iCamp, iCyclist, iNews);
        }
        // The camp closes one day after CAMP_Last, after that day's programme has run. A
        // pre-season camp from the 1st to the 3rd takes riders in on the 1st, runs its programme
        // on the 2nd, 3rd and 4th, and closes on the 4th.
        const i64x llEnd = i64x(oLast.iGet(EROW_Index, i)) + GM2_SECONDS_PER_DAY;
        if (i64x(q) < llEnd)
        {
            if (bPreSeason)
                m_fn_vStageNews(iCamp, iTeam);
            continue;
        }
        const i32x iNews = fn_iTeamNews(422, 433, 1, iTeam);
        RegFire2(SetNewsDataInt1, iNews, oLength.iGet(EROW_Index, i));
        RegFire2(SetNewsTrainingCampPlace, iNews, iPlace);
        for (i32x iCyclist : aiRiders)
        {
            // Clears the camp id and puts back the type, trainer and ratio saved by
            // m_fn_vFirstDay. Pre-season camps get no further effect here, as theirs was applied
            // day by day.
            DBS_CAccessor(m_poDatabase, 0x1172).iSet(EROW_Key, iCyclist, 0);
            DBS_CAccessor(m_poDatabase, 0x1118).iSet(EROW_Key, iCyclist, DBS_CAccessor(m_poDatabase, 0x1173).iGet(EROW_Key, iCyclist));
            DBS_CAccessor(m_poDatabase, 0x1134).iSet(EROW_Key, iCyclist, DBS_CAccessor(m_poDatabase, 0x1175).iGet(EROW_Key, iCyclist));
            DBS_CAccessor(m_poDatabase, 0x1119).fSet(EROW_Key, iCyclist, DBS_CAccessor(m_poDatabase, 0x1174).fGet(EROW_Key, iCyclist));
            if (!bPreSeason)
                m_fn_vCampEffect(iCamp, iCyclist, q);
        }
        oCamps.DeleteRow(i, EROW_Index);
    }
    oCamps.DeleteNow();
    DBS_CAccessor oBonuses(m_poDatabase, 0x30FF), oBonusKey(m_poDatabase, 0x3000), oExpiry(m_poDatabase, 0x3007);
    for (i32x i = 0; i < oBonusKey.GetNumRows(); i++)
    {
        const i32x iExpiry = oExpiry.iGet(EROW_Index, i);
        // A bonus still counts on its expiry date and goes at the first later turn. Rows without a
        // positive date are left alone.
        if (iExpiry <= 0 || iExpiry >= q)
            continue;
        // The amounts are read from the bonus row, so this must precede its deletion.
        m_fn_vRemoveBonus(oBonusKey.iGet(EROW_Index, i));
        oBonuses.DeleteRow(i, EROW_Index);
    }
    oBonuses.DeleteNow();
    fn_vSendSynchronization(m_poDatabase);
    m_fn_vLogEnd();
    return 0;
}
