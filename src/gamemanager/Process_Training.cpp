// The training process and "XP Young". Ratios are handled in whole percent, as the steps of the
// race programme give them, so that 30 % is 30 and not a float a little under it.
#include "gamemanager/Process_Training.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <cmath>

// Trains riders day by day and, at the end of a few chosen races, raises the values of young
// riders who rode them. A day turn first settles each rider's ratio and training type, then
// converts them into points per training slot, which buy levels, and into changes of form, race
// points and accumulated rest. The day's two passes must keep that order, because training reads
// the ratio and type columns the first pass writes. m_poDatabase is shared state that the entry
// methods refresh, and m_fn_vTrain and m_fn_vLevelCheck use it without testing it. The race-end
// process works separately and looks up its own database pointer.
const i32x GM2_CGameProcess_Training::s_a12_iValueColumns[GM2_TRAINING_SLOTS] = {0x113A, 0x113C, 0x113E, 0x1140, 0x1142, 0x1144,
                                                                                 0x1146, 0x1151, 0x114A, 0x114C, 0x114E, 0x1150};
// Entry k holds the points saved towards the value in entry k of s_a12_iValueColumns, so both
// tables must keep the same order. Slots 7 and 11 break the regular numbering, which is why
// columns are looked up and not computed.
const i32x GM2_CGameProcess_Training::s_a12_iPointColumns[GM2_TRAINING_SLOTS] = {0x113B, 0x113D, 0x113F, 0x1141, 0x1143, 0x1145,
                                                                                 0x1147, 0x117D, 0x114B, 0x114D, 0x114F, 0x1152};

GM2_CGameProcess_Training::GM2_CGameProcess_Training()
{
    m_fn_vSetName("Training");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Training::m_fn_vDayTurn);
    m_oSlotSetCyclistTrainingRatio.Bind1(this, &GM2_CGameProcess_Training::SetCyclistTrainingRatio, "SetCyclistTrainingRatio");
    // The two request slots are connected here, so other code reaches them through their signals;
    // the destructor disconnects them before the object they point to goes away.
    RegSignal_SetCyclistTrainingRatio()->Connect(&m_oSlotSetCyclistTrainingRatio);
    m_oSlotGetNumTrainingPointsForLevel.Bind1(this, &GM2_CGameProcess_Training::GetNumTrainingPointsForLevel, "GetNumTrainingPointsForLevel");
    RegSignal_GetNumTrainingPointsForLevel()->Connect(&m_oSlotGetNumTrainingPointsForLevel);
}

GM2_CGameProcess_Training::~GM2_CGameProcess_Training()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotSetCyclistTrainingRatio.DisconnectAll();
    m_oSlotGetNumTrainingPointsForLevel.DisconnectAll();
}

// The factor applies to the whole value, not just the part above a bound, so the price jumps at
// each bound: 60 costs 90 points, 61 costs 152.5.
f32x GM2_CGameProcess_Training::s_fn_fPointsForLevel(f32x x)
{
    if (x <= 50.0f)
        return x;
    if (x <= 60.0f)
        return 1.5f * x;
    if (x <= 70.0f)
        return 2.5f * x;
    if (x <= 75.0f)
        return 3.5f * x;
    if (x <= 78.0f)
        return 4.0f * x;
    if (x <= 81.0f)
        return 5.8f * x;
    if (x <= 84.0f)
        return 7.5f * x;
    return 10.0f * x;
}

f32x GM2_CGameProcess_Training::GetNumTrainingPointsForLevel(f32x _fValue)
{
    return s_fn_fPointsForLevel(_fValue);
}

f32x GM2_CGameProcess_Training::s_fn_fForm(f32x _fForm, i32x _iPercent)
{
    // Integer division drops the remainder towards zero, so 105 and -5 would still give n = 0 and
    // n = 10. The percentage therefore has to be range-checked as well as n.
    const i32x n = (100 - _iPercent) / 10;
    if (_iPercent > 100 || _iPercent < 0 || n < 0 || n > 10)
    {
        ZV_ASSERT(false, "Wrong training ratio value");
        return _fForm;
    }
    // Form from 90 upwards is left alone here, and the 89.9 cap below keeps training from ever
    // lifting a rider into that range.
    if (_fForm >= 90.0f)
        return _fForm;
    // The higher the form band b, the lighter the training must be to hold it: n = b + 2 is the
    // break-even point. With form 50, b is 3; 50 % gives n = 5 and no change, 30 % gives n = 7 and
    // +0.5, 100 % gives n = 0 and -1.75.
    const i32x b = _fForm < 15.0f ? 0 : _fForm < 30.0f ? 1 : _fForm < 45.0f ? 2 : _fForm < 60.0f ? 3 : _fForm < 75.0f ? 4 : 5;
    const f32x fDelta = n >= b + 2 ? 0.25f * f32x(n - b - 2) : -(0.75f + 0.25f * f32x(b + 1 - n));
    const f32x fForm = std::min(_fForm + fDelta, 89.9f);
    return fForm > 0.0f ? fForm : 0.0f;
}

i32x GM2_CGameProcess_Training::SetCyclistTrainingRatio(i32x _iCyclist)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !DBS_CAccessor(m_poDatabase, 0x1100).IsKey(_iCyclist))
        return 0;
    // A human player's rider keeps his current ratio and type unless column 0x1134 is at least 1;
    // other riders are set anew on each call.
    if (DBS_CAccessor(m_poDatabase, 0x1134).iGet(EROW_Key, _iCyclist) < 1 && RegFire1(IsHumanCyclist, _iCyclist) != 0)
        return 0;
    DBS_CAccessor(m_poDatabase, 0x1119).fSet(EROW_Key, _iCyclist, DBS_CAccessor(m_poDatabase, 0x111A).fGet(EROW_Key, _iCyclist));
    f32x c[11];
    for (i32x k = 0; k < 11; k++)
        c[k] = RegFire2(GetCyclistCarac, k, _iCyclist);
    // Each sum scores one training type by the characteristics it draws on. The strict comparison
    // below gives a tie to the lowest index.
    const f32x a7_fSums[7] = {c[3] + c[5] + c[10], c[1] + c[3] + c[10], c[0] + c[4] + c[7], c[5] + c[6] + c[10],
                              c[4] + c[5] + c[7],  c[3] + c[5] + c[8],  c[0] + c[4] + c[10]};
    i32x iBest = 0;
    for (i32x t = 1; t < 7; t++)
        if (a7_fSums[t] > a7_fSums[iBest])
            iBest = t;
    // Types are stored from 1 to 7 because 0 means no training to m_fn_vTrain.
    DBS_CAccessor(m_poDatabase, 0x1118).iSet(EROW_Key, _iCyclist, iBest + 1);
    return 0;
}

void GM2_CGameProcess_Training::m_fn_vLevelCheck(i32x _iCyclist, i32x _iSlot)
{
    DBS_CAccessor oValue(m_poDatabase, s_a12_iValueColumns[_iSlot]), oPoints(m_poDatabase, s_a12_iPointColumns[_iSlot]);
    const f32x x = oValue.fGet(EROW_Key, _iCyclist);
    // No level is bought from 85 upwards, nor while column 0x1127 is below column 0x1126.
    if (x >= 85.0f || DBS_CAccessor(m_poDatabase, 0x1127).iGet(EROW_Key, _iCyclist) < DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, _iCyclist))
        return;
    const f32x fCost = RegFire1(GetNumTrainingPointsForLevel, x);
    if (oPoints.fGet(EROW_Key, _iCyclist) < fCost)
        return;
    // The raised value is written before the question is asked, so that IsPotentialOverpassed is
    // answered with it in the database. If the answer is yes, the value is put back and the points
    // are cut to exactly the price, so they cannot pile up.
    oValue.fSet(EROW_Key, _iCyclist, x + 1.0f);
    if (RegFire1(IsPotentialOverpassed, _iCyclist) != 0)
    {
        oValue.fSet(EROW_Key, _iCyclist, x);
        oPoints.fSet(EROW_Key, _iCyclist, fCost);
    }
    else
        oPoints.fAdd(EROW_Key, _iCyclist, -fCost);
}

void GM2_CGameProcess_Training::m_fn_vTrain(i32x _iCyclist, i32x _iToday)
{
    const i32x iType = DBS_CAccessor(m_poDatabase, 0x1118).iGet(EROW_Key, _iCyclist);
    if (iType == 0 || DBS_CAccessor(m_poDatabase, 0x110A, 0x5302).iGet(EROW_Key, _iCyclist) == 0)
        return;
    const f32x fRatio = DBS_CAccessor(m_poDatabase, 0x1119).fGet(EROW_Key, _iCyclist);
    // Clamping comes first so that lround gets a small number, and rounding makes the exact
    // comparisons with 10, 20 or 90 below reliable. A NaN ratio becomes -100, which s_fn_fForm
    // refuses, leaving the form as it was.
    const i32x p = fRatio == fRatio ? i32x(std::lround(std::clamp(fRatio, -1.0f, 2.0f) * 100.0f)) : -100;
    // Race points and form stay in their ranges: race points never below 0.
    DBS_CAccessor oPoints(m_poDatabase, 0x1158), oForm(m_poDatabase, 0x1155), oRest(m_poDatabase, 0x1156);
    const f32x fCost = p == 100 ? 0.15f : p == 90 ? 0.1f : p == 80 ? 0.05f : 0.0f;
    if (fCost > 0.0f)
        oPoints.fSet(EROW_Key, _iCyclist, std::max(0.0f, oPoints.fGet(EROW_Key, _iCyclist) - fCost));

    i32x iDay, iMonth, iYear;
    GM2_fn_vSplitDate(_iToday, iDay, iMonth, iYear);
    const f32x R0 = oRest.fGet(EROW_Key, _iCyclist);
    // From 24 October the total is written back as 0 every day. Before that date only ratios of 30
    // % or less add to it, and harder training leaves it unchanged.
    f32x R1 = 0.0f;
    if (_iToday < GM2_fn_iDateOf(24, 10, iYear))
        R1 = R0 + (p == 0 ? 10.0f : p == 10 ? 7.0f : p == 20 ? 3.0f : p == 30 ? 1.5f : 0.0f);
    oRest.fSet(EROW_Key, _iCyclist, R1);

    // Decided once, before the loop, so a level gained in one slot does not alter how the later
    // slots are treated that day.
    const bool bNoProgress = RegFire1(IsPotentialReached, _iCyclist) != 0 ||
                             DBS_CAccessor(m_poDatabase, 0x1127).iGet(EROW_Key, _iCyclist) < DBS_CAccessor(m_poDatabase, 0x1126).iGet(EROW_Key, _iCyclist);
    for (i32x k = 0; k < GM2_TRAINING_SLOTS; k++)
    {
        // Row iType of table 0xA1 gives the intensity for each slot, with columns counted from 1.
        // Zero or less means the type does not train that slot, and its saved points stay
        // untouched.
        const i32x v = DBS_CAccessor(m_poDatabase, 0xA100 | (k + 1)).iGet(EROW_Key, iType);
        if (v <= 0)
            continue;
        DBS_CAccessor oSlot(m_poDatabase, s_a12_iPointColumns[k]);
        if (bNoProgress)
        {
            oSlot.fSet(EROW_Key, _iCyclist, 0.0f);
            continue;
        }
        if (v > 3)
        {
            ZV_ASSERT(false, "Wrong training value");
            continue;
        }
        static const f32x s_a3_fGain[3] = {1.5f, 2.5f, 3.8f};
        // Intensity 2 at 80 % earns 0.8 * 2.5 = 2 points. The level check follows at once and buys
        // at most one level, so any surplus waits for another day.
        oSlot.fAdd(EROW_Key, _iCyclist, f32x(p) / 100.0f * s_a3_fGain[v - 1]);
        m_fn_vLevelCheck(_iCyclist, k);
    }

    oForm.fSet(EROW_Key, _iCyclist, s_fn_fForm(oForm.fGet(EROW_Key, _iCyclist), p));
    // Race points were already reduced above, so the rider loses 5 form on the very day they run
    // out, on top of the ordinary change.
    if (oPoints.fGet(EROW_Key, _iCyclist) <= 0.0f)
        oForm.fSet(EROW_Key, _iCyclist, std::max(0.0f, oForm.fGet(EROW_Key, _iCyclist) - 5.0f));

    const i32x iTeam = DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    // Comparing the totals before and after today makes the message go out only on the day 400 is
    // crossed. A day adds at most 10, so 400 and 450 cannot both be crossed at once.
    if (R1 >= 400.0f && R1 < 450.0f && R0 < 400.0f && RegFire1(IsHumanTeam, iTeam) != 0)
    {
        const i32x iNews = RegFire4(CreateNews, 5, GM2_fn_iDraw(0, 1) == 0 ? 37 : 67, 78, 1);
        RegFire3(SetNewsSender, iNews, 2, _iCyclist);
        RegFire2(SetNewsCyclist, iNews, _iCyclist);
        RegFire3(SetNewsPrivate, iNews, 1, iTeam);
    }
    else
    {
        bool bLoses = R1 >= 450.0f && R0 < 450.0f;
        for (f32x fStep : {550.0f, 650.0f, 750.0f, 850.0f})
            bLoses |= R1 == fStep && R0 < fStep;
        if (bLoses)
        {
            // Flat, mountain, characteristic 1, sprint, characteristic 7: the first largest.
            const i32x a5_iColumns[5] = {0x113A, 0x113C, 0x1150, 0x1144, 0x1142};
            i32x iBest = a5_iColumns[0];
            for (i32x iColumn : a5_iColumns)
                if (DBS_CAccessor(m_poDatabase, iColumn).fGet(EROW_Key, _iCyclist) > DBS_CAccessor(m_poDatabase, iBest).fGet(EROW_Key, _iCyclist))
                    iBest = iColumn;
            DBS_CAccessor(m_poDatabase, iBest).fAdd(EROW_Key, _iCyclist, -1.0f);
        }
    }
}

void GM2_CGameProcess_Training::m_fn_vComputeTraining(i32x _iToday)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return;
    const std::vector<i32x> aiCyclists = GM2_fn_aiGetKeys(m_poDatabase, 0x11);
    // All riders get their ratio and type before anyone trains, so these choices rest on the
    // values from before today's gains. The call goes through the signal, like any outside
    // request.
    for (i32x iCyclist : aiCyclists)
        RegFire1(SetCyclistTrainingRatio, iCyclist);
    for (i32x iCyclist : aiCyclists)
        m_fn_vTrain(iCyclist, _iToday);
}

i32x GM2_CGameProcess_Training::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    m_fn_vComputeTraining(_poDate->m_fn_iGetTime());
    m_fn_vLogEnd();
    return 0;
}

// ------------------------------------------------------------------------------------------

GM2_CGameProcess_XPYoung::GM2_CGameProcess_XPYoung()
{
    m_fn_vSetName("XP Young");
    m_oSlotEndStage.Bind4(this, &GM2_CGameProcess_XPYoung::m_fn_vEndStage);
}

GM2_CGameProcess_XPYoung::~GM2_CGameProcess_XPYoung()
{
    m_oSlotEndStage.DisconnectAll();
}

f32x GM2_CGameProcess_XPYoung::s_fn_fRaise(f32x x, i32x _iBonus, i32x m, i32x c, i32x A, i32x D)
{
    if (x >= 80.0f)
        return x;
    // A rider in his first season or one whose first year lies ahead counts one year.
    const i32x iYears = std::max(A, 1);
    // The raise shrinks as x nears 80 and as the years grow. With x = 70, bonus 8, m = 2, c = 5, A
    // = 2 and D = 125 it is 18 * 10 / 250 = 0.72, giving 70.72. Counting at least one year also
    // keeps the divisor from being zero.
    return std::min(80.0f, x + (f32x(_iBonus) + f32x(m) * f32x(c)) * (80.0f - x) / (f32x(iYears) * f32x(D)));
}

i32x GM2_CGameProcess_XPYoung::m_fn_vEndStage(i32x _iStage, void *, i32x, void *)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    const i32x iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    // Only the single stage named in the race's column 0x850C counts, so the other stages of a
    // race give no raise.
    if (iRace <= 0 || DBS_CAccessor(poDatabase, 0x850C).iGet(EROW_Key, iRace) != _iStage)
        return 0;
    struct SRaise
    {
        i32x m_iCarac;
        bool m_bFirstBonus;
        i32x m_iFactor;
    };
    // Each entry names a characteristic, whether it takes the larger bonus B1 or the smaller B2,
    // and the factor on the manager's characteristic.
    std::vector<SRaise> aoRaises;
    i32x D = 125;
    switch (iRace)
    {
    case 4:
    case 11: aoRaises = {{8, true, 2}, {3, false, 1}}; break;
    case 77:
    case 87:
    case 172:
    case 175: aoRaises = {{1, true, 2}, {3, false, 1}}; break;
    // These two races share the list of race 25, but the larger divisor makes each raise 1.4 times
    // smaller.
    case 18:
    case 135: D = 175; [[fallthrough]];
    case 25: aoRaises = {{0, true, 1}, {7, false, 2}, {4, false, 2}, {2, false, 2}}; break;
    default: return 0;
    }
    m_fn_vLogStart();
    // Indexed by characteristic number. Number 14 has no column, so its value is asked for through
    // GetCyclistCarac below.
    static const i32x s_a15_iColumns[15] = {0x113C, 0x1150, 0x114E, 0x114A, 0x114C, 0x113A, 0x1144, 0x1142,
                                            0x1140, 0x1151, 0x1146, 0x113E, 0x1155, 0x1160, 0};
    DBS_CAccessor oKey(poDatabase, 0x1100), oRace(poDatabase, 0x1101), oWithdrawn(poDatabase, 0x1130), oAge(poDatabase, 0x1126),
        oPotential(poDatabase, 0x1153), oTeam(poDatabase, 0x1105);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x P = oPotential.iGet(EROW_Index, i);
        // Riders must still be in this race, have less than 24 in column 0x1126 and a potential of
        // at least 5.
        if (oRace.iGet(EROW_Index, i) != iRace || oWithdrawn.iGet(EROW_Index, i) != 0 || oAge.iGet(EROW_Index, i) >= 24 || P <= 4)
            continue;
        const i32x iCyclist = oKey.iGet(EROW_Index, i);
        const i32x c = RegFire2(GetManagerCarac, 0, oTeam.iGet(EROW_Index, i));
        const i32x A = GM2_fn_iToInt(RegFire2(GetCyclistCarac, 14, iCyclist));
        const i32x B1 = P == 8 ? 20 : P == 7 ? 14 : P == 6 ? 8 : P == 5 ? 4 : 2;
        const i32x B2 = P == 8 ? 10 : P == 7 ? 7 : P == 6 ? 4 : P == 5 ? 2 : 1;
        for (const SRaise &roRaise : aoRaises)
        {
            DBS_CAccessor oValue(poDatabase, s_a15_iColumns[roRaise.m_iCarac]);
            // Rows are scanned by index but written by key. The characteristics in a list are all
            // different, so one raise never feeds the next.
            oValue.fSet(EROW_Key, iCyclist, s_fn_fRaise(oValue.fGet(EROW_Key, iCyclist), roRaise.m_bFirstBonus ? B1 : B2, roRaise.m_iFactor, c, A, D));
        }
    }
    m_fn_vLogEnd();
    return 0;
}
