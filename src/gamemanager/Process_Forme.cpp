/*
 * Keeps three per-rider values moving: form, race points and a recuperation state. One of the two
 * "Init forme" processes fills form and points, fixed or random. The "Forme" process then changes
 * form at a day turn, from the race points in Season mode and otherwise from the rider's peak
 * programme. "Compute recuperation" takes the day's load out of form and points, derives the state
 * from that load and the older ones, then moves the day's load into the history. Both day slots
 * compare against or consume stored values, so they depend on being run once per day change.
 */
#include "gamemanager/Process_Forme.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "basic2/Math_tool.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>

namespace
{
constexpr i32x s_iSecondsPerDay = 86400;

f32x fn_fClamp(f32x _f, f32x _fMin, f32x _fMax)
{
    return std::min(std::max(_f, _fMin), _fMax);
}

// Gives the day within the year in local time. The year itself is dropped, so the difference of
// two results is a number of days only when both dates lie in the same year.
i32x fn_iYearDay(i32x _iTime)
{
    Timer_CTime oTime;
    oTime.m_fn_vSetLocalTime(_iTime);
    return oTime.m_fn_iGetYDay();
}
} // namespace

GM2_CGameProcess_InitFormeFixed::GM2_CGameProcess_InitFormeFixed()
{
    m_fn_vSetName("Init forme");
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_InitFormeFixed::m_fn_vInit);
}

GM2_CGameProcess_InitFormeFixed::~GM2_CGameProcess_InitFormeFixed()
{
    // The slot was bound to this object, so it is cut before the object goes away.
    m_oSlotInit.DisconnectAll();
}

i32x GM2_CGameProcess_InitFormeFixed::m_fn_vInit()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    // 89.9 is the same ceiling that s_fn_fProgrammeForm keeps away from a peak, and it stays just
    // under the 90 at which m_fn_iGetRecupState improves the state.
    DBS_CAccessor(poDatabase, 0x1155).fSetAllRows(89.9f);
    DBS_CAccessor(poDatabase, 0x1158).fSetAllRows(99.0f);
    fn_vSendSynchronization(poDatabase);
    m_fn_vLogEnd();
    return 0;
}

GM2_CGameProcess_InitFormeRandom::GM2_CGameProcess_InitFormeRandom()
{
    m_fn_vSetName("Init forme");
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_InitFormeRandom::m_fn_vInit);
}

GM2_CGameProcess_InitFormeRandom::~GM2_CGameProcess_InitFormeRandom()
{
    m_oSlotInit.DisconnectAll();
}

i32x GM2_CGameProcess_InitFormeRandom::m_fn_vInit()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    CRandom *poRandom = fn_poGetRandom();
    const bool bSeason = RegFire0(GetGameMode) == GM2_MODE_Season;
    DBS_CAccessor oForm(poDatabase, 0x1155), oPoints(poDatabase, 0x1158), oLeader(poDatabase, 0x110B), oAge(poDatabase, 0x1126);
    DBS_CAccessor oDivision(poDatabase, 0x1105, 0x2D08);
    for (i32x i = 0; i < oForm.GetNumRows(); i++)
    {
        f32x fMax = 75.0f, fMin = 0.0f;
        // The leader type narrows the default draw of 0 to 75: type 16 draws 0 to 30, type 21
        // draws 30 to 60, and type 23 draws 30 to 75 because fMax keeps its default.
        switch (oLeader.iGet(EROW_Index, i))
        {
        case 15: case 17: case 29: case 30: case 31: case 32: fMax = 45.0f; break;
        case 16: fMax = 30.0f; break;
        case 21: case 22: case 28: fMin = 30.0f, fMax = 60.0f; break;
        case 23: case 24: fMin = 30.0f; break;
        default: break;
        }
        oForm.fSet(EROW_Index, i, poRandom->m_fn_fRandRange(fMin, fMax));
        if (bSeason)
        {
            // Season mode starts all riders level: the form drawn above is replaced by 75, and the
            // age and division tables below are skipped.
            oForm.fSet(EROW_Index, i, 75.0f);
            oPoints.fSet(EROW_Index, i, 50.0f);
            continue;
        }
        const i32x iAge = oAge.iGet(EROW_Index, i);
        const bool bFirst = oDivision.iGet(EROW_Index, i) == 10;
        // Ages up to 22 use band 0, 23 to 25 band 1, older riders band 2. The division picks the
        // table row, so a rider of 24 with division value 10 gets 45 plus a draw of 0 to 16, thus
        // 45 to 61 points.
        const i32x iBand = iAge < 23 ? 0 : iAge <= 25 ? 1 : 2;
        static const f32x s_a_fBase[2][3] = {{40.0f, 42.0f, 45.0f}, {40.0f, 45.0f, 48.0f}};
        static const f32x s_a_fSpread[2][3] = {{7.0f, 9.0f, 9.0f}, {15.0f, 16.0f, 21.0f}};
        oPoints.fSet(EROW_Index, i, s_a_fBase[bFirst][iBand] + poRandom->m_fn_fRandRange(0.0f, s_a_fSpread[bFirst][iBand]));
    }
    fn_vSendSynchronization(poDatabase);
    m_fn_vLogEnd();
    return 0;
}

GM2_CGameProcess_Forme::GM2_CGameProcess_Forme()
{
    m_fn_vSetName("Forme");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Forme::m_fn_vDayTurn);
}

GM2_CGameProcess_Forme::~GM2_CGameProcess_Forme()
{
    m_oSlotDay.DisconnectAll();
}

// Race points set the speed of recovery and present form slows it. With g at 0 the factor s is
// 0.2, with g at 1 it is 1; the form factor falls from 1 when l is 0 to 0.3 when l is 1. So g = 1
// and l = 1 give 0.3 a day, or 2.1 over seven days.
f32x GM2_CGameProcess_Forme::s_fn_fSeasonForm(f32x _fForm, f32x _fRacePoints, i32x _iDays)
{
    const f32x g = fn_fGetRatio(_fRacePoints, 0.0f, 40.0f);
    const f32x s = g + (1.0f - g) * 0.2f;
    const f32x l = fn_fGetRatio(_fForm, 15.0f, 100.0f);
    return fn_fClamp(_fForm + (1.0f - l + l * 0.3f) * s * f32x(_iDays), 0.0f, 100.0f);
}

// Outside the peak a rise stops at 89.9: form 89 with a change of 2 gives 89.9, but 91 near the
// peak. A negative change skips that ceiling, so form 95 with -1 falls to 94 and not straight to
// 89.9.
f32x GM2_CGameProcess_Forme::s_fn_fProgrammeForm(f32x _fForm, f32x _fDelta, bool _bNearPeak)
{
    f32x f = _fForm + _fDelta;
    if (_bNearPeak || _fDelta < 0.0f)
        f = std::min(f, 100.0f);
    else
        f = std::min(f, 89.9f);
    return f > 0.0f ? f : 0.0f;
}

f32x GM2_CGameProcess_Forme::m_fn_fGetWeekFormChange(i32x _iCyclist, i32x _iWindow)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || (_iWindow != 1 && _iWindow != 2))
        return 0.0f;
    const i32x iProgram = DBS_CAccessor(poDatabase, 0x116F).iGet(EROW_Key, _iCyclist);
    const i32x iBegin = DBS_CAccessor(poDatabase, _iWindow == 1 ? 0x1A06 : 0x1A08).iGet(EROW_Key, iProgram);
    // Days 0 to 6 of the window are week 1, days 7 to 13 week 2. A window begun on year day 100
    // and read on day 121 gives 21 / 7 + 1 = 4. Weeks outside 1 to 10 are refused because the
    // number is merged into the column id below.
    const i32x iWeek = (fn_iYearDay(RegFire0(GetCurrentDate)) - fn_iYearDay(iBegin)) / 7 + 1;
    if (iWeek < 1 || iWeek > 10)
    {
        ZV_ASSERT(false, fn_szFormat("Invalid Nth week of form peak : %d", iWeek));
        return 0.0f;
    }
    const i32x iCurve = DBS_CAccessor(poDatabase, 0x1A0A).iGet(EROW_Key, iProgram);
    return DBS_CAccessor(poDatabase, 0x8000 | iWeek).fGet(EROW_Key, iCurve);
}

i32x GM2_CGameProcess_Forme::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !_poDate)
        return 0;
    m_fn_vLogStart();
    const i32x iNow = RegFire0(GetCurrentDate);
    // GetCurrentDate has to hold the old date while this slot runs. If it already equalled
    // _poDate, iDays would be 0 and the Season recovery would add nothing.
    const i32x iDays = i32x((i64x(_poDate->m_fn_iGetTime()) - i64x(iNow)) / s_iSecondsPerDay);
    const bool bSeason = RegFire0(GetGameMode) == GM2_MODE_Season;
    DBS_CAccessor oKey(poDatabase, 0x1100), oForm(poDatabase, 0x1155), oPoints(poDatabase, 0x1158), oProgram(poDatabase, 0x116F);
    DBS_CAccessor oPrograms(poDatabase, 0x1AFF);
    for (i32x i = 0; i < oForm.GetNumRows(); i++)
    {
        const f32x fForm = oForm.fGet(EROW_Index, i);
        if (bSeason)
        {
            oForm.fSet(EROW_Index, i, s_fn_fSeasonForm(fForm, oPoints.fGet(EROW_Index, i), iDays));
            continue;
        }
        const i32x iProgram = oProgram.iGet(EROW_Index, i);
        if (iProgram <= 0 || !oPrograms.IsKey(iProgram))
            continue;
        i32x iWindow = 0;
        // Both ends of a window count as inside, and the search stops at the first hit, so window
        // 1 wins where the two overlap.
        for (i32x w = 1; w <= 2 && iWindow == 0; w++)
        {
            const i32x iBegin = DBS_CAccessor(poDatabase, w == 1 ? 0x1A06 : 0x1A08).iGet(EROW_Key, iProgram);
            const i32x iEnd = DBS_CAccessor(poDatabase, w == 1 ? 0x1A07 : 0x1A09).iGet(EROW_Key, iProgram);
            if (iNow >= iBegin && iNow <= iEnd)
                iWindow = w;
        }
        if (iWindow == 0)
            continue;
        const f32x fDelta = m_fn_fGetWeekFormChange(oKey.iGet(EROW_Index, i), iWindow);
        if (fDelta == 0.0f)
            continue;
        const i32x iPeak = DBS_CAccessor(poDatabase, iWindow == 1 ? 0x1A04 : 0x1A05).iGet(EROW_Key, iProgram);
        // True from five days before the peak up to the peak date itself, which lets form pass
        // 89.9 in that stretch only.
        const bool bNearPeak = i64x(iNow) >= i64x(iPeak) - 5 * s_iSecondsPerDay && iNow <= iPeak;
        oForm.fSet(EROW_Index, i, s_fn_fProgrammeForm(fForm, fDelta, bNearPeak));
    }
    m_fn_vLogEnd();
    return 0;
}

GM2_CGameProcess_ComputeRecuperation::GM2_CGameProcess_ComputeRecuperation()
{
    m_fn_vSetName("Compute recuperation");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_ComputeRecuperation::m_fn_vComputeDay);
    m_oSlotAfterEndStage.Bind1(this, &GM2_CGameProcess_ComputeRecuperation::m_fn_vCompute);
}

GM2_CGameProcess_ComputeRecuperation::~GM2_CGameProcess_ComputeRecuperation()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotAfterEndStage.DisconnectAll();
}

// Turns load into a score S, then into a step that form shifts up or down. With _fRecup at 90,
// stage 10, day 60, previous 60 and accumulated 300, S is 1.9 + 2 + 4 + 3 = 10.9, which passes 4
// and 8 and gives step 2. Form 70 leaves it there, for state 3; form 50 raises it to 3, for state
// 7. With no accumulated load S stays 0 and form alone decides.
i32x GM2_CGameProcess_ComputeRecuperation::m_fn_iGetRecupState(f32x _fRecup, f32x _fForm, i32x _iStageNumber, f32x _fDay, f32x _fPrevious, f32x _fAccumulated)
{
    f32x S = 0.0f;
    if (_fAccumulated > 0.0f)
    {
        if (_iStageNumber >= 1)
            S += f32x(_iStageNumber) * fn_fLerp(fn_fGetRatio(_fRecup, 50.0f, 90.0f), 0.57f, 0.19f);
        if (_fPrevious > 0.0f)
            S += _fPrevious / 30.0f;
        if (_fDay > 0.0f)
            S += _fDay / 15.0f;
        S += _fAccumulated * 0.01f;
    }
    i32x iIndex = 0;
    for (f32x fThreshold : {4.0f, 8.0f, 12.0f, 16.0f, 20.0f, 25.0f, 100.0f})
        if (S > fThreshold)
            iIndex++;
    // Checked before the form shift, which can take the index below 0 or above 7; the return line
    // folds such values into states 1 and 6.
    ZV_ASSERT(iIndex >= 0 && iIndex < 8, "index tout naze");
    if (_fForm < 15.0f)
        iIndex += 4;
    else if (_fForm < 30.0f)
        iIndex += 3;
    else if (_fForm < 45.0f)
        iIndex += 2;
    else if (_fForm < 60.0f)
        iIndex += 1;
    else if (_fForm >= 90.0f)
        iIndex -= 1;
    // States are not numbered in order of severity: from best to worst they run 1, 2, 3, 7, 4, 5,
    // 6, so 7 is the middle one.
    static const i32x s_a_iKeys[5] = {2, 3, 7, 4, 5};
    return iIndex <= 0 ? 1 : iIndex >= 6 ? 6 : s_a_iKeys[iIndex - 1];
}

i32x GM2_CGameProcess_ComputeRecuperation::m_fn_vCompute(i32x)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    m_fn_vLogStart();
    const i32x iMode = RegFire0(GetGameMode);
    DBS_CAccessor oKey(poDatabase, 0x1100), oForm(poDatabase, 0x1155), oPoints(poDatabase, 0x1158), oDay(poDatabase, 0x115D);
    DBS_CAccessor oPrevious(poDatabase, 0x115B), oAccumulated(poDatabase, 0x115C), oState(poDatabase, 0x116D);
    DBS_CAccessor oRace(poDatabase, 0x9501), oNumber(poDatabase, 0x9512), oCost(poDatabase, 0x8503, 0x4105), oStages(poDatabase, 0x95FF);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iCyclist = oKey.iGet(EROW_Index, i);
        const i32x iStage = RegFire1(GetCyclistCurrentStageID, iCyclist);
        // Stays -1 for a rider without a known stage, which later leaves him at the neutral state.
        i32x n = -1;
        f32x fCost = 0.0f;
        if (iStage >= 1 && oStages.IsKey(iStage))
        {
            n = oNumber.iGet(EROW_Key, iStage);
            fCost = oCost.fGet(EROW_Key, oRace.iGet(EROW_Key, iStage));
        }
        const f32x D = oDay.fGet(EROW_Index, i), P = oPrevious.fGet(EROW_Index, i), A = oAccumulated.fGet(EROW_Index, i);
        const f32x fRecup = RegFire2(GetCyclistCaracWithForme, 2, iCyclist);
        f32x fForm = oForm.fGet(EROW_Index, i);
        const bool bRaced = iStage >= 1 && D > 0.0f;
        if (iMode == GM2_MODE_Season && bRaced)
        {
            // A raced day costs between 1.7 and 3.7 form, growing with a load from 20 to 100. The
            // reduced value stays in fForm, so the state below is judged on the form after the
            // loss.
            fForm = fn_fClamp(fForm - fn_fLerp(fn_fGetRatio(fn_fClamp(D, 0.0f, 100.0f), 20.0f, 100.0f), 1.7f, 3.7f), 0.0f, 100.0f);
            oForm.fSet(EROW_Index, i, fForm);
            fCost *= 0.8f;
        }
        if ((iMode == GM2_MODE_Season || iMode == GM2_MODE_Career) && bRaced)
            oPoints.fSet(EROW_Index, i, fn_fClamp(oPoints.fGet(EROW_Index, i) - fCost, 0.0f, 100.0f));
        // 7 is the middle state, kept for riders with no stage and in modes other than the three
        // tested.
        i32x iState = 7;
        if ((iMode == GM2_MODE_Career || iMode == GM2_MODE_Race || iMode == GM2_MODE_Season) && n != -1)
            iState = m_fn_iGetRecupState(fRecup, fForm, n, D, P, A);
        oState.iSet(EROW_Index, i, iState);
        // The history moves on only after the state is computed, so today's load is not also
        // counted as previous and accumulated load.
        oPrevious.fSet(EROW_Index, i, D);
        oAccumulated.fSet(EROW_Index, i, A + D);
    }
    // Cleared once all rows have been read. A further run before new loads arrive finds D at 0 and
    // takes no form or points a second time.
    oDay.fSetAllRows(0.0f);
    m_fn_vLogEnd();
    return 0;
}
