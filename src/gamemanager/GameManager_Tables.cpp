// The game manager's rider formulas (performance, morale, form, salary grid), the rider and
// manager characteristic functions, and the team-race table: invitations, rosters and the
// subscription of teams to a race.
#include "gamemanager/GameManager_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic2/Math_tool.h"
#include "databaseserver/DBS_Query.h"
#include <cmath>

namespace
{
// Indexed by the characteristic number that SetCyclistCarac receives, 0 to 13, so the order of the
// entries is part of the contract. Entry 12 is 0x1155, the column that GetRendement and
// GetRendementEndurance read as the rider's form. Number 14 has no entry because the setter
// refuses it beforehand.
const i32x s_a14_iWritableCaracs[14] = {0x113C, 0x1150, 0x114E, 0x114A, 0x114C, 0x113A, 0x1144,
                                        0x1142, 0x1140, 0x1151, 0x1146, 0x113E, 0x1155, 0x1160};
const i32x s_a4_iManagerCaracs[4] = {0x1E0E, 0x1E0B, 0x1E0C, 0x1E0D};
#define GM2_NUM_SALARIES 22

// Puts the ratio last, while fn_fLerp takes it first. The formulas below rely on this order: start
// value, end value, then ratio.
f32x s_fn_fLerp(f32x _fA, f32x _fB, f32x _fT)
{
    return fn_fLerp(_fT, _fA, _fB);
}

// Gives the lower bound of each salary step: 300, 310, 320, 330, then steps of 5. Index 21 gives
// 330 + 5 x 18 = 420, which must stay equal to the upper limit tested in GetCyclistGrilleSalaire.
f32x s_fn_fSalaryThreshold(i32x _iIndex)
{
    return _iIndex < 3 ? 300.0f + 10.0f * f32x(_iIndex) : 330.0f + 5.0f * f32x(_iIndex - 3);
}
} // namespace

// ------------------------------------------------------------------------------------------
// Formulas

f32x GM2_CAbstractGameManager::GetCharacWithRendement(f32x _fCharac, f32x _fRendement)
{
    ZV_ASSERT(_fCharac >= 0.0f && _fCharac <= 100.0f, "Bad parameter.");
    ZV_ASSERT(_fRendement >= 68.0f && _fRendement <= 111.0f, "Bad parameter.");
    // The second parameter is a percentage: 80 at 105 gives 84, while 95 at 110 gives 104.5 and is
    // cut to 100. No lower limit is applied, as both inputs are expected to be positive.
    const f32x fValue = _fCharac * _fRendement * 0.01f;
    return fValue > 100.0f ? 100.0f : fValue;
}

// Lowers a characteristic at random, more often and more deeply as morale falls. With a
// characteristic of 70 and a morale of 50, the 45 band applies: a draw under 60 keeps 70, any
// other draw gives a value between 59.5 and 66.5. Two calls with the same input can therefore
// differ.
f32x GM2_CAbstractGameManager::GetCharacWithMoral(f32x _fCharac, f32x _fMoral)
{
    ZV_ASSERT(_fCharac >= 0.0f && _fCharac <= 100.0f, "Bad parameter.");
    ZV_ASSERT(_fMoral >= 0.0f && _fMoral <= 100.0f, "Bad parameter.");
    // Drawn before morale is looked at, so a call consumes a random number even when morale is 99
    // or more and the value is kept.
    const f32x fDraw = fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
    // Morale bands, best first: the lowest morale of the band, the draw under which the
    // characteristic is kept, and the low end of the lowered value.
    static const f32x s_a7x3_fBands[7][3] = {{90.0f, 95.0f, 0.9f},  {75.0f, 90.0f, 0.9f},  {60.0f, 80.0f, 0.9f},
                                             {45.0f, 60.0f, 0.85f}, {30.0f, 40.0f, 0.85f}, {15.0f, 25.0f, 0.8f},
                                             {-1e30f, 10.0f, 0.8f}};
    f32x fValue = _fCharac;
    // From a morale of 99 upwards no band is tried. Otherwise the first band whose minimum is
    // reached decides, so the table must stay sorted from high to low, with the last entry taking
    // whatever is left.
    if (!(_fMoral >= 99.0f))
        for (const auto &ra3_fBand : s_a7x3_fBands)
            if (_fMoral >= ra3_fBand[0] || &ra3_fBand == &s_a7x3_fBands[6])
            {
                // The lowered value has its own second draw, between the band's low factor and 95%
                // of the characteristic. The first draw decides only whether there is a loss.
                if (!(fDraw < ra3_fBand[1]))
                    fValue = fn_poGetRandom()->m_fn_fRandRange(ra3_fBand[2] * _fCharac, 0.95f * _fCharac);
                break;
            }
    fn_vClampf(fValue, 0.0f, 100.0f);
    return fValue;
}

// Adds up points that the two performance formulas use as percentage points. A match of the race's
// country gives 1, a match in a list with weight 1 gives 1 and a match in a list with weight -2
// takes 2 away. A home race with one match of each sort gives 1 + 1 - 2 = 0.
f32x GM2_CAbstractGameManager::m_fn_fGetStageBonus(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage)
{
    DBS_CAccessor oStageRace(_poDatabase, 0x9501), oRaceCountry(_poDatabase, 0x8501);
    DBS_CAccessor oCountry(_poDatabase, 0x1108);
    // The stage leads to its race through 0x9501, and the race to its country through 0x8501,
    // before the comparison with the rider's 0x1108.
    f32x fBonus = oRaceCountry.iGet(EROW_Key, oStageRace.iGet(EROW_Key, _iStage)) == oCountry.iGet(EROW_Key, _iCyclist) ? 1.0f : 0.0f;
    // Preference lists of the rider against the stage's temperature (0x951F) and weather (0x951E).
    static const i32x s_a4x3_iLists[4][3] = {{0x1136, 0x951F, 1}, {0x1137, 0x951F, -2}, {0x1138, 0x951E, 1}, {0x1139, 0x951E, -2}};
    for (const auto &ra3_iList : s_a4x3_iLists)
    {
        DBS_CAccessor oList(_poDatabase, ra3_iList[0]);
        const i32x iValue = DBS_CAccessor(_poDatabase, ra3_iList[1]).iGet(EROW_Key, _iStage);
        const i32x iSize = oList.GetListSize(EROW_Key, _iCyclist);
        // The loop does not stop at the first match, so a value entered twice in a rider's list
        // counts twice.
        for (i32x i = 0; i < iSize; i++)
            if (oList.iListGet(EROW_Key, _iCyclist, i) == iValue)
                fBonus += f32x(ra3_iList[2]);
    }
    return fBonus;
}

// Turns form into a performance percentage, then adds the stage bonus and the recuperation. The
// curve depends on the characteristic: at form 65, a characteristic of 60 gives 97 and one of 85
// gives 94.5; at form 50, one of 75 gives 95. Strong characteristics thus lose more when form is
// poor, while all three curves end at 102. The result is not clamped here.
f32x GM2_CAbstractGameManager::GetRendement(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage, f32x _fCharac,
                                            i32x _iNoBonus)
{
    if (_poDatabase == nullptr)
    {
        ZV_ASSERT(false, "GetRendement without a database");
        return 100.0f;
    }
    // The accessors are built after the null test because each of them needs the database.
    DBS_CAccessor oForm(_poDatabase, 0x1155), oRecup(_poDatabase, 0x116D), oNumber(_poDatabase, 0x9512);
    ZV_ASSERT(oForm.IsKey(_iCyclist), fn_szFormat("unknown cyclist %d", _iCyclist));
    const f32x f = oForm.fGet(EROW_Key, _iCyclist);
    f32x fRendement;
    if (_fCharac < 70.0f)
        fRendement = f < 30.0f ? s_fn_fLerp(90.0f, 92.0f, fn_fGetRatio(f, 0.0f, 30.0f))
                               : s_fn_fLerp(92.0f, 102.0f, fn_fGetRatio(f, 30.0f, 100.0f));
    else if (_fCharac < 80.0f)
        fRendement = s_fn_fLerp(88.0f, 102.0f, fn_fGetRatio(f, 0.0f, 100.0f));
    else
        fRendement = f < 30.0f ? s_fn_fLerp(84.0f, 87.0f, fn_fGetRatio(f, 0.0f, 30.0f))
                               : s_fn_fLerp(87.0f, 102.0f, fn_fGetRatio(f, 30.0f, 100.0f));
    // The stage is checked after the form curve, so a caller with a bad stage still gets a usable
    // percentage based on form alone.
    if (!DBS_CAccessor(_poDatabase, 0x95FF).IsKey(_iStage))
    {
        // An unknown stage gives neither a stage bonus nor a recuperation.
        ZV_ASSERT(false, fn_szFormat("unknown stage %d", _iStage));
        return fRendement;
    }
    // A nonzero _iNoBonus drops only the country, temperature and weather points. The recuperation
    // below still applies.
    if (_iNoBonus == 0)
        fRendement += m_fn_fGetStageBonus(_poDatabase, _iCyclist, _iStage);
    // A stage whose 0x9512 value is 1 takes no recuperation into account, so the rider's 0x116D
    // value is not even read.
    if (oNumber.iGet(EROW_Key, _iStage) != 1)
    {
        // Indexed by the recuperation ID minus one: ID 1 adds 7, ID 6 takes 15 away and ID 7
        // changes nothing. An ID outside 1 to 7 is reported and leaves the percentage as it is.
        static const f32x s_a7_fRecup[7] = {7.0f, 4.0f, 2.0f, -5.0f, -10.0f, -15.0f, 0.0f};
        const i32x iRecup = oRecup.iGet(EROW_Key, _iCyclist);
        if (iRecup >= 1 && iRecup <= 7)
            fRendement += s_a7_fRecup[iRecup - 1];
        else
            ZV_ASSERT(false, fn_szFormat("Bad recup ID : %d", iRecup));
    }
    return fRendement;
}

// Follows the same steps as GetRendement, but takes no characteristic: form alone picks the curve.
// Form 30 lies halfway between 15 and 45 and gives 95, before the stage bonus and the
// recuperation.
f32x GM2_CAbstractGameManager::GetRendementEndurance(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iStage,
                                                     i32x _iNoBonus)
{
    if (_poDatabase == nullptr)
    {
        ZV_ASSERT(false, "GetRendementEndurance without a database");
        return 100.0f;
    }
    DBS_CAccessor oForm(_poDatabase, 0x1155), oRecup(_poDatabase, 0x116D), oNumber(_poDatabase, 0x9512);
    ZV_ASSERT(oForm.IsKey(_iCyclist), fn_szFormat("unknown cyclist %d", _iCyclist));
    const f32x f = oForm.fGet(EROW_Key, _iCyclist);
    f32x fRendement;
    // The three segments meet at 93 and 97, so a small change of form never makes the percentage
    // jump. Changing one end value means changing its neighbour too.
    if (f < 15.0f)
        fRendement = s_fn_fLerp(90.0f, 93.0f, fn_fGetRatio(f, 0.0f, 15.0f));
    else if (f < 45.0f)
        fRendement = s_fn_fLerp(93.0f, 97.0f, fn_fGetRatio(f, 15.0f, 45.0f));
    else
        fRendement = s_fn_fLerp(97.0f, 102.0f, fn_fGetRatio(f, 45.0f, 100.0f));
    if (!DBS_CAccessor(_poDatabase, 0x95FF).IsKey(_iStage))
    {
        ZV_ASSERT(false, fn_szFormat("unknown stage %d", _iStage));
        return fRendement;
    }
    if (_iNoBonus == 0)
        fRendement += m_fn_fGetStageBonus(_poDatabase, _iCyclist, _iStage);
    if (oNumber.iGet(EROW_Key, _iStage) != 1)
    {
        // Uses the same IDs as the table in GetRendement with smaller steps, from +5 down to -10.
        static const f32x s_a7_fRecup[7] = {5.0f, 3.0f, 1.5f, -4.0f, -8.0f, -10.0f, 0.0f};
        const i32x iRecup = oRecup.iGet(EROW_Key, _iCyclist);
        if (iRecup >= 1 && iRecup <= 7)
            fRendement += s_a7_fRecup[iRecup - 1];
        else
            ZV_ASSERT(false, fn_szFormat("Bad recup ID : %d", iRecup));
    }
    return fRendement;
}

// Scales a characteristic by form, with form 90 as the neutral point at 100%. At form 45 most
// characteristics are scaled by 91%, so 70 becomes 63.7; characteristics 2, 3 and 4 are scaled by
// 94%, so 70 becomes 65.8. The result is not cut at 100: a value of 100 at form 100 can reach 103.
f32x GM2_CAbstractGameManager::GetCyclistCaracWithForme(i32x _iCarac, i32x _iCyclist)
{
    // Characteristic 12 is the form. It is read through the same registered call as the
    // characteristic itself, so both values come from one source.
    const f32x fForm = RegFire2(GetCyclistCarac, 12, _iCyclist);
    const bool bRecovery = _iCarac == 2 || _iCarac == 3 || _iCarac == 4;
    const f32x fLow = bRecovery ? 88.0f : 82.0f, fHigh = bRecovery ? 102.0f : 103.0f;
    const f32x fPercent = fForm >= 90.0f ? s_fn_fLerp(100.0f, fHigh, fn_fGetRatio(fForm, 90.0f, 100.0f))
                                         : s_fn_fLerp(fLow, 100.0f, fn_fGetRatio(fForm, 0.0f, 90.0f));
    return RegFire2(GetCyclistCarac, _iCarac, _iCyclist) * fPercent * 0.01f;
}

// Returns 1 when the value was written and 0 when it was refused or the write failed. The value
// itself is not checked against a range here.
i32x GM2_CAbstractGameManager::SetCyclistCarac(i32x _iCarac, i32x _iCyclist, f32x _fValue)
{
    if (_iCarac == 14)
    {
        ZV_ASSERT(false, "Can't modify year pro");
        return 0;
    }
    // Number 14 has already been turned away above, so what passes this test lies between 0 and 13
    // and fits the column table.
    if (_iCarac < 0 || _iCarac > 14)
    {
        ZV_ASSERT(false, fn_szFormat("Unknown carac : %d", _iCarac));
        return 0;
    }
    if (!m_poDatabase)
        return 0;
    return DBS_CAccessor(m_poDatabase, s_a14_iWritableCaracs[_iCarac]).fSet(EROW_Key, _iCyclist, _fValue) ? 1 : 0;
}

// Teams that are not run by a human have no stored values: they get 8 when their 0x2D08 value is
// 10 and 6 otherwise, whichever characteristic is asked for.
i32x GM2_CAbstractGameManager::GetManagerCarac(i32x _iCarac, i32x _iTeam)
{
    if (!m_poDatabase)
        return 0;
    // Comes before the range test, so a wrong characteristic number is reported only for human
    // teams.
    if (RegFire1(IsHumanTeam, _iTeam) == 0)
        return DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, _iTeam) == 10 ? 8 : 6;
    if (_iCarac < 0 || _iCarac > 3)
    {
        ZV_ASSERT(false, fn_szFormat("unknown manager carac : %d", _iCarac));
        return 0;
    }
    // The three columns form a path: the team's 0x2D40 reference, then 0x3A14, then the
    // characteristic's own column.
    return DBS_CAccessor(m_poDatabase, 0x2D40, 0x3A14, s_a4_iManagerCaracs[_iCarac]).iGet(EROW_Key, _iTeam);
}

// Finds the rider's salary by interpolating between two neighbouring entries of the team's salary
// grid. For a value of 332 the bounds are 330 and 335, so the result lies 40% of the way from
// entry 3 to entry 4.
f32x GM2_CAbstractGameManager::GetCyclistGrilleSalaire(i32x _iCyclist, i32x _iTeam)
{
    if (!m_poDatabase)
        return 0.0f;
    const f32x v = DBS_CAccessor(m_poDatabase, 0x1154).fGet(EROW_Key, _iCyclist);
    const i32x iGrid = DBS_CAccessor(m_poDatabase, 0x2D6E).iGet(EROW_Key, _iTeam);
    DBS_CAccessor oSalaries(m_poDatabase, 0xBA01);
    const i32x iSize = oSalaries.GetListSize(EROW_Key, iGrid);
    ZV_ASSERT(iSize >= GM2_NUM_SALARIES, fn_szFormat("salary grid %d holds %d salaries", iGrid, iSize));
    // A short grid reads 0 for its missing salaries.
    auto L = [&](i32x _iIndex) { return _iIndex < iSize ? f32x(oSalaries.iListGet(EROW_Key, iGrid, _iIndex)) : 0.0f; };
    // Written as a negation so that a value which is not a number also ends up on the first salary
    // instead of falling through the comparisons.
    if (!(v > 300.0f))
        return L(0);
    if (v >= 420.0f)
        return L(GM2_NUM_SALARIES - 1);
    // The thresholds rise, so the first one above the value closes its step and the entry before
    // it opens it. Since the last threshold is 420, any value that gets here finds its step within
    // the loop.
    for (i32x i = 1; i < GM2_NUM_SALARIES; i++)
        if (v < s_fn_fSalaryThreshold(i))
            return L(i - 1) + fn_fGetRatio(v, s_fn_fSalaryThreshold(i - 1), s_fn_fSalaryThreshold(i)) * (L(i) - L(i - 1));
    return L(GM2_NUM_SALARIES - 1);
}

// ------------------------------------------------------------------------------------------
// Current stage and riders

i32x GM2_CAbstractGameManager::GetCyclistCurrentStageID(i32x _iCyclist)
{
    // Rider 0 stands for no rider and gives stage 0. The result is also 0 when the rider is in no
    // race, or when no stage of the race has a date up to the current one.
    if (_iCyclist == 0 || !m_poDatabase)
        return 0;
    const i32x iRace = DBS_CAccessor(m_poDatabase, 0x1101).iGet(EROW_Key, _iCyclist);
    if (iRace <= 0)
        return 0;
    DBS_CAccessor oRace(m_poDatabase, 0x9501), oDate(m_poDatabase, 0x9504);
    i32x iStage = 0;
    const i32x iNumRows = oRace.GetNumRows();
    // Each matching row replaces the one before, so the last in table order wins. This gives the
    // latest stage only as long as the stages of a race are stored in date order.
    for (i32x i = 0; i < iNumRows; i++)
        if (oRace.iGet(EROW_Index, i) == iRace && oDate.iGet(EROW_Index, i) <= m_oCalendar.m_fn_iGetTime())
            iStage = oRace.GetRow(i, EROW_Index, EROW_Key);
    return iStage;
}

i32x GM2_CAbstractGameManager::GetNumCyclistsInTeam(i32x _iTeam)
{
    if (!m_poDatabase)
        return 0;
    // The riders are selected into a temporary subset, so that counting them leaves the selections
    // of other subsets alone. The row count is then the number of riders in the team.
    DBS_CDatabaseSubset oSubset(m_poDatabase->GetMemoryBlock(), m_poDatabase, 0x11FF);
    DBS_CQuery oQuery(&oSubset);
    oQuery.SelectTable("DYN_cyclist");
    oQuery.SelectWhereIntEqual("DYN_cyclist.fkIDteam", _iTeam);
    oQuery.Execute(false);
    return DBS_CAccessor(&oSubset, 0x11FF).GetNumRows();
}

// ------------------------------------------------------------------------------------------
// Team-race rows

void GM2_CAbstractGameManager::UpdateTeamRaceParticipation()
{
    if (!m_poTeamRaceSubset)
        return;
    m_poTeamRaceSubset->SelectAllRows(0x2EFF);
    // The order of the two sorts matters: team first, then race, gives rows ordered by race with
    // teams ascending inside each race. m_fn_iFindTeamRace searches on that order and would miss
    // rows if the calls were swapped.
    m_oTeamRaceTeam.Sort(1);
    m_oTeamRaceRace.Sort(1);
}

// Shared by the lookup and the invitation setter; _szWhere only names the caller in the message.
// Both 0 and GM2_MAX_TEAM_ID are accepted.
bool GM2_CAbstractGameManager::m_fn_bCheckTeamId(i32x _iTeam, const char *_szWhere)
{
    if (_iTeam >= 0 && _iTeam <= GM2_MAX_TEAM_ID)
        return true;
    ZV_ASSERT(false, fn_szFormat("%s: team %d out of the team-race key range", _szWhere, _iTeam));
    return false;
}

// Binary search for the row of a team in a race. It returns the row's key, or -1 when there is
// none, and trusts the order left by the last UpdateTeamRaceParticipation, which must therefore
// run after a row is added or its team or race changes.
i32x GM2_CAbstractGameManager::m_fn_iFindTeamRace(i32x _iTeam, i32x _iRace)
{
    if (!m_poTeamRaceSubset || !m_fn_bCheckTeamId(_iTeam, "FindTeamRace"))
        return -1;
    const i32x iNumRows = m_oTeamRaceRace.GetNumRows();
    if (iNumRows <= 0)
        return -1;
    // The rows are in (race, team) order; comparing the pair gives the order of the key
    // race x 1000 + team without its overflow.
    i32x iMin = 0, iMax = iNumRows - 1;
    while (iMin <= iMax)
    {
        const i32x iMiddle = iMin + (iMax - iMin) / 2;
        const i32x iRace = m_oTeamRaceRace.iGet(EROW_Sort, iMiddle), iTeam = m_oTeamRaceTeam.iGet(EROW_Sort, iMiddle);
        // The position is valid only until the next sort, so it is turned into the row's key
        // before it is returned.
        if (iRace == _iRace && iTeam == _iTeam)
            return m_oTeamRaceRace.GetRow(iMiddle, EROW_Sort, EROW_Key);
        // With rows (3,1), (3,5), (7,2) and a search for race 7, team 2, the middle row (3,5) is
        // too small, so the search goes on with the last row and finds it.
        if (iRace < _iRace || (iRace == _iRace && iTeam < _iTeam))
            iMin = iMiddle + 1;
        else
            iMax = iMiddle - 1;
    }
    return -1;
}

// Writes the state of a team in a race and creates the row first if the pair has none. Unknown
// teams or races are refused, so no row is made for them.
void GM2_CAbstractGameManager::SetInvitationState(i32x _iTeam, i32x _iRace, i32x _iState)
{
    if (!m_poDatabase || !m_fn_bCheckTeamId(_iTeam, "SetInvitationState"))
        return;
    if (!DBS_CAccessor(m_poDatabase, 0x2DFF).IsKey(_iTeam) || !DBS_CAccessor(m_poDatabase, 0x85FF).IsKey(_iRace))
    {
        ZV_ASSERT(false, fn_szFormat("SetInvitationState: unknown team %d or race %d", _iTeam, _iRace));
        return;
    }
    i32x iKey = m_fn_iFindTeamRace(_iTeam, _iRace);
    if (iKey < 1)
    {
        iKey = DBS_CAccessor(m_poDatabase, 0x2EFF).AddRow(EROW_Key, 0);
        if (iKey < 1)
        {
            ZV_ASSERT(false, "no team-race row added");
            return;
        }
        // The selection is refreshed once for the new row and once more after its team and race
        // are written. Without the second call the row would keep the sort position of its earlier
        // values and the next lookup could miss it.
        UpdateTeamRaceParticipation();
        DBS_CAccessor(m_poDatabase, 0x2E01).iSet(EROW_Key, iKey, _iTeam);
        DBS_CAccessor(m_poDatabase, 0x2E02).iSet(EROW_Key, iKey, _iRace);
        UpdateTeamRaceParticipation();
    }
    const bool bNationalTeam = RegFire1(IsNationalTeam, _iTeam) != 0;
    const i32x iClass = DBS_CAccessor(m_poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    const bool bNationalRace = iClass == STA_UCI_class_WorldChampionship || iClass == STA_UCI_class_WorldChampionshipITT;
    // A mismatch is only reported; the state is written all the same.
    ZV_ASSERT(bNationalTeam == bNationalRace, "warning team and race must be both national or NOT!!");
    DBS_CAccessor(m_poDatabase, 0x2E03).iSet(EROW_Key, iKey, _iState);
}

// Returns -1 when the pair has no row, so callers can tell that from a stored state.
// SubscribeTeams tests for less than 1, which covers both no row and state 0.
i32x GM2_CAbstractGameManager::GetInvitationState(i32x _iTeam, i32x _iRace)
{
    const i32x iKey = m_fn_iFindTeamRace(_iTeam, _iRace);
    if (iKey < 1 || !m_poDatabase)
        return -1;
    return DBS_CAccessor(m_poDatabase, 0x2E03).iGet(EROW_Key, iKey);
}

// Takes the race before the team, the reverse of SetInvitationState. The pair must already have a
// row: without one the call returns silently and the roster is not stored.
void GM2_CAbstractGameManager::SetRoster(i32x _iRace, i32x _iTeam, GM2_CRoster *_poRoster)
{
    const i32x iKey = m_fn_iFindTeamRace(_iTeam, _iRace);
    if (iKey < 1 || !m_poDatabase)
        return;
    if (_poRoster == nullptr)
    {
        ZV_ASSERT(false, "SetRoster without a roster");
        return;
    }
    const i32x iMinCyclists = DBS_CAccessor(m_poDatabase, 0x8517).iGet(EROW_Key, _iRace);
    // Too few riders are reported, but the roster is still passed on and stored.
    ZV_ASSERT(iMinCyclists <= _poRoster->m_fn_iGetNumCyclists(), "not enough cyclists in roster...");
    SetRoster2(iKey, _poRoster);
}

void GM2_CAbstractGameManager::SetRoster2(i32x _iTeamRace, GM2_CRoster *_poRoster)
{
    if (_iTeamRace < 1 || !m_poDatabase)
        return;
    DBS_CAccessor oRoster(m_poDatabase, 0x2E04);
    if (_poRoster == nullptr || !oRoster.IsKey(_iTeamRace))
    {
        ZV_ASSERT(false, fn_szFormat("SetRoster2: no roster or no team-race row %d", _iTeamRace));
        return;
    }
    const i32x iNumCyclists = _poRoster->m_fn_iGetNumCyclists();
    // An empty roster also sets the invitation to state 6. The row's own team and race are read
    // back because this method only receives the key.
    if (iNumCyclists == 0)
        SetInvitationState(DBS_CAccessor(m_poDatabase, 0x2E01).iGet(EROW_Key, _iTeamRace),
                           DBS_CAccessor(m_poDatabase, 0x2E02).iGet(EROW_Key, _iTeamRace), 6);
    // The list is resized before it is filled, so that each position exists and riders left over
    // from a longer roster are dropped.
    oRoster.SetListSize(EROW_Key, _iTeamRace, iNumCyclists);
    for (i32x i = 0; i < iNumCyclists; i++)
        oRoster.iListSet(EROW_Key, _iTeamRace, i, _poRoster->m_fn_iGetCyclist(i));
}

// Returns the manager's single shared roster, not a new one: the next call of GetRoster or
// GetRoster2 overwrites it and the caller must not delete it. Copy the riders first if two rosters
// are needed at once.
GM2_CRoster *GM2_CAbstractGameManager::GetRoster2(i32x _iTeamRace)
{
    // Cleared before the tests, so the early returns hand back an empty roster and not the riders
    // of the previous call.
    m_oSharedRoster.m_fn_vClear();
    if (_iTeamRace <= 0 || !m_poDatabase)
        return &m_oSharedRoster;
    DBS_CAccessor oRoster(m_poDatabase, 0x2E04);
    if (!oRoster.IsKey(_iTeamRace))
    {
        ZV_ASSERT(false, fn_szFormat("GetRoster2: no team-race row %d", _iTeamRace));
        return &m_oSharedRoster;
    }
    i32x iSize = oRoster.GetListSize(EROW_Key, _iTeamRace);
    // The cell is outside input: a roster holds at most its 30 riders.
    ZV_ASSERT(iSize <= DEF_ROSTER_MAX_CYCLIST, fn_szFormat("team-race row %d holds %d riders", _iTeamRace, iSize));
    if (iSize > DEF_ROSTER_MAX_CYCLIST)
        iSize = DEF_ROSTER_MAX_CYCLIST;
    for (i32x i = 0; i < iSize; i++)
        m_oSharedRoster.m_fn_vAddCyclist(oRoster.iListGet(EROW_Key, _iTeamRace, i), 0);
    return &m_oSharedRoster;
}

GM2_CRoster *GM2_CAbstractGameManager::GetRoster(i32x _iRace, i32x _iTeam)
{
    // A pair without a row gives -1 here, which GetRoster2 answers with an empty roster.
    return GetRoster2(m_fn_iFindTeamRace(_iTeam, _iRace));
}

// Fills a race up to its maximum number of teams. Kind 1 starts with the race's own list, kind 2
// with the ranked teams, and whatever the kind, the remaining places go to other teams by
// ascending key. With 20 places and 17 teams from the list, the last pass adds up to 3.
void GM2_CAbstractGameManager::SubscribeTeams(i32x _iRace, i32x _iKind, i32x _iDivision)
{
    if (!m_poDatabase)
        return;
    if (!DBS_CAccessor(m_poDatabase, 0x85FF).IsKey(_iRace))
    {
        ZV_ASSERT(false, fn_szFormat("SubscribeTeams: unknown race %d", _iRace));
        return;
    }
    // Runs before any team is subscribed, so that the cleanup cannot touch the invitations written
    // below.
    if (GetGameMode() != GM2_MODE_Season)
        m_fn_vYearlyCleanUp();

    DBS_CDatabaseSubset oTeams(m_poDatabase->GetMemoryBlock(), m_poDatabase, 0x2DFF);
    oTeams.SelectAllRows(0x2DFF);
    DBS_CAccessor oKey(&oTeams, 0x2D00), oDivision(&oTeams, 0x2D08), oNational(&oTeams, 0x2D42), oRank(&oTeams, 0x2D43);
    const i32x iNumTeams = oKey.GetNumRows();
    // With a division given, non-national teams in these five divisions are first set to 0. The
    // subscribed teams then receive _iDivision one by one.
    if (_iDivision >= 1)
        for (i32x i = 0; i < iNumTeams; i++)
        {
            const i32x iDivision = oDivision.iGet(EROW_Index, i);
            if (oNational.iGet(EROW_Index, i) == 0 &&
                (iDivision == 5 || iDivision == 7 || iDivision == 8 || iDivision == 10 || iDivision == 11))
                oDivision.iSet(EROW_Index, i, 0);
        }

    const i32x iMax = GetMaxTeamForRace(_iRace);
    i32x iNum = 0;
    auto fn_vSubscribe = [&](i32x _iTeam) {
        SetInvitationState(_iTeam, _iRace, 3);
        // The state is read back because SetInvitationState reports no result. A refused team has
        // no row, gives -1 and does not use up a place.
        if (GetInvitationState(_iTeam, _iRace) != 3)
            return;
        iNum++;
        if (_iDivision >= 1)
            DBS_CAccessor(m_poDatabase, 0x2D08).iSet(EROW_Key, _iTeam, _iDivision);
    };
    // Keeps national teams and the two special teams out of the ranked and filling passes. Teams
    // in the race's own list do not go through this test.
    auto fn_bCandidate = [&](i32x _iTeam) {
        return _iTeam != DYN_team_LOOSER_TEAM && _iTeam != DYN_team_YOUNG_FREE_RIDERS &&
               DBS_CAccessor(m_poDatabase, 0x2D42).iGet(EROW_Key, _iTeam) == 0;
    };

    if (_iKind == 1)
    {
        DBS_CAccessor oList(m_poDatabase, 0x851B);
        const i32x iSize = oList.GetListSize(EROW_Key, _iRace);
        for (i32x i = 0; i < iSize && iNum < iMax; i++)
            fn_vSubscribe(oList.iListGet(EROW_Key, _iRace, i));
    }
    else if (_iKind == 2)
    {
        // Sorts by descending 0x2D43 value. The team keys are then read in that same sorted order,
        // and teams whose value is 0 are left to the filling pass.
        oRank.Sort(-1);
        for (i32x i = 0; i < iNumTeams && iNum < iMax; i++)
        {
            const i32x iTeam = oKey.GetRow(i, EROW_Sort, EROW_Key);
            if (fn_bCandidate(iTeam) && oRank.iGet(EROW_Sort, i) != 0)
                fn_vSubscribe(iTeam);
        }
    }
    // Replaces the ranking order with ascending keys, so the filling pass gives the same teams
    // each time for the same data.
    oKey.Sort(1);
    for (i32x i = 0; i < iNumTeams && iNum < iMax; i++)
    {
        const i32x iTeam = oKey.GetRow(i, EROW_Sort, EROW_Key);
        // Teams that already have a state of 1 or more are passed over, which includes those
        // subscribed just above. They are neither counted twice nor have their state overwritten.
        if (fn_bCandidate(iTeam) && GetInvitationState(iTeam, _iRace) < 1)
            fn_vSubscribe(iTeam);
    }
    // Sent once at the end, after the invitations and divisions are written, and not once per
    // team.
    m_fn_vSendSynchronization();
}
