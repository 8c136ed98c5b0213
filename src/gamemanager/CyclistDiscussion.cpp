// Discussions with the riders and the season objectives. Manager points and rewards go to the
// team concerned and to its manager (team -> user -> manager), as the manager characteristics do.
#include "gamemanager/CyclistDiscussion.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_Transfer.h"
#include <climits>
#include <vector>

namespace
{
// The database is asked for again on every call instead of being kept, so callers test the answer
// for null before they build an accessor on it.
DBS_CDatabase *s_fn_poDatabase()
{
    return RegFire0(GetGameManagerDB);
}

// Integer part of a float read from the database, saturated.
i32x s_fn_iTruncate(f32x _fValue)
{
    // NaN is the only value unequal to itself. It has to leave here, because both bounds below
    // would compare false and the cast of a NaN is undefined.
    if (!(_fValue == _fValue))
        return 0;
    // 2147483520 is the largest float below 2^31. From there on the result is INT_MAX, since
    // casting 2^31 or more to a 32-bit integer is undefined.
    if (_fValue >= 2147483520.0f)
        return INT_MAX;
    if (_fValue <= -2147483648.0f)
        return INT_MIN;
    return i32x(_fValue);
}

// A percentage draw: a test such as r < 70 succeeds in about 70 cases out of 100.
f32x s_fn_fDraw()
{
    return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f);
}

// Attitudes 3 and 4 have branches of their own in the callers, while 1 and 2 share the last one.
// Without this test an unknown number would fall into that shared branch and be treated as 1 or 2.
bool s_fn_bKnownAttitude(i32x _iAttitude)
{
    if (_iAttitude >= 1 && _iAttitude <= 4)
        return true;
    ZV_ASSERT(false, fn_szFormat("Unknown cyclist's attitude : %d", _iAttitude));
    return false;
}

// Sets a once-a-month flag; false when it was already set (or the rider is unknown).
bool s_fn_bTakeFlag(DBS_CDatabase *_poDatabase, i32x _iJoin, i32x _iCyclist)
{
    DBS_CAccessor oFlag(_poDatabase, _iJoin);
    // The key is tested first, so no flag is read or written for a rider who has no row.
    if (!oFlag.IsKey(_iCyclist) || oFlag.iGet(EROW_Key, _iCyclist) != 0)
        return false;
    oFlag.iSet(EROW_Key, _iCyclist, 1);
    return true;
}

// The change is added to the stored morale. GM2_CCyclistMoral::SetCyclistStatut rewrites the same
// column for the whole team from its own rules, so what is added here lasts only until a statut is
// next set in that team.
void s_fn_vAddMorale(DBS_CDatabase *_poDatabase, i32x _iCyclist, f32x _fDelta)
{
    DBS_CAccessor(_poDatabase, 0x1159).fAdd(EROW_Key, _iCyclist, _fDelta);
}

// The callers hold the attitude they read at the start, so a new one counts from the next
// discussion and not in the rest of the current one.
void s_fn_vSetAttitude(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iAttitude)
{
    DBS_CAccessor(_poDatabase, 0x1190).iSet(EROW_Key, _iCyclist, _iAttitude);
}

// The points counter of the manager of the rider's team.
void s_fn_vAddManagerPoints(DBS_CDatabase *_poDatabase, i32x _iCyclist, i32x _iPoints)
{
    // The chain starts from the rider's key and its first step is his team. m_fn_vPay uses the
    // same chain without that step because it already has the team's key.
    DBS_CAccessor(_poDatabase, 0x1105, 0x2D40, 0x3A14, 0x1E0F).iAdd(EROW_Key, _iCyclist, _iPoints);
}

void s_fn_vSendSynchronization(DBS_CDatabase *_poDatabase)
{
    // The type must be checked before the static_cast below, which is valid only for a
    // DBS_CDatabaseData.
    if (_poDatabase->GetDatabaseType() != EDATABASETYPE_Data)
        return;
    DBS_CDatabaseData *poData = static_cast<DBS_CDatabaseData *>(_poDatabase);
    if (poData->IsSynchronized())
        DBS_CDatabaseTransfer::SendSynchronization(*poData, nullptr);
}
} // namespace

GM2_CCyclistDiscussion::GM2_CCyclistDiscussion()
{
    // Each slot holds a pointer to this object, so the destructor has to disconnect them all
    // before the members go away.
    m_oSlotGetAnswerCyclistForme.Bind1(this, &GM2_CCyclistDiscussion::GetAnswerCyclistForme, "GetAnswerCyclistForme");
    RegSignal_GetAnswerCyclistForme()->Connect(&m_oSlotGetAnswerCyclistForme);
    m_oSlotProcessSecondAnswerCyclistForme.Bind2(this, &GM2_CCyclistDiscussion::ProcessSecondAnswerCyclistForme,
                                                 "ProcessSecondAnswerCyclistForme");
    RegSignal_ProcessSecondAnswerCyclistForme()->Connect(&m_oSlotProcessSecondAnswerCyclistForme);
    m_oSlotGiveWarningToCyclist.Bind1(this, &GM2_CCyclistDiscussion::GiveWarningToCyclist, "GiveWarningToCyclist");
    RegSignal_GiveWarningToCyclist()->Connect(&m_oSlotGiveWarningToCyclist);
    m_oSlotFillWantedRaceProgramForNextMonth.Bind1(this, &GM2_CCyclistDiscussion::FillWantedRaceProgramForNextMonth,
                                                   "FillWantedRaceProgramForNextMonth");
    RegSignal_FillWantedRaceProgramForNextMonth()->Connect(&m_oSlotFillWantedRaceProgramForNextMonth);
}

GM2_CCyclistDiscussion::~GM2_CCyclistDiscussion()
{
    m_oSlotFillWantedRaceProgramForNextMonth.DisconnectAll();
    m_oSlotGiveWarningToCyclist.DisconnectAll();
    m_oSlotProcessSecondAnswerCyclistForme.DisconnectAll();
    m_oSlotGetAnswerCyclistForme.DisconnectAll();
}

// Turns a form into one of seven phrases. The bounds belong to the band above: 14.9 gives 1262, 15
// gives 1263, 89 gives 1267, and 90 or more gives 1268.
i32x GM2_CCyclistDiscussion::s_fn_iGetFormPhrase(f32x _fForm)
{
    static const f32x s_a6_fBands[6] = {15, 30, 45, 60, 75, 90};
    for (i32x i = 0; i < 6; i++)
        if (_fForm < s_a6_fBands[i])
            return GM2_FORM_PHRASE_FIRST + i;
    return GM2_FORM_PHRASE_LAST;
}

// The rider's answer is the phrase of his real form, moved up by zero to three bands according to
// his attitude and one draw. It never understates his form, and 0 means that there is no answer.
i32x GM2_CCyclistDiscussion::GetAnswerCyclistForme(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return 0;
    const i32x iAttitude = DBS_CAccessor(poDatabase, 0x1190).iGet(EROW_Key, _iCyclist);
    const i32x p = s_fn_iGetFormPhrase(DBS_CAccessor(poDatabase, 0x1155).fGet(EROW_Key, _iCyclist));
    const f32x r = s_fn_fDraw();
    if (!s_fn_bKnownAttitude(iAttitude))
        return 0;
    // Chances of moving up: attitude 3 stays at p in 50 percent of draws, adds one in 40 and two
    // in 10. Attitude 4 is exact in only 10 percent, adds one in 50, two in 30 and three in 10.
    // The others are exact in 80 percent.
    i32x iAnswer;
    if (iAttitude == 3)
        iAnswer = r < 50.0f ? p : r < 90.0f ? p + 1 : p + 2;
    else if (iAttitude == 4)
        iAnswer = r < 10.0f ? p : r < 60.0f ? p + 1 : r < 90.0f ? p + 2 : p + 3;
    else
        iAnswer = r < 80.0f ? p : p + 1;
    // Form 80 gives p = 1267. With attitude 4 and a draw of 95 the sum is 1270, which is past the
    // last phrase and becomes 1268.
    return iAnswer > GM2_FORM_PHRASE_LAST ? GM2_FORM_PHRASE_LAST : iAnswer;
}

void GM2_CCyclistDiscussion::ProcessSecondAnswerCyclistForme(i32x _iCyclist, i32x _iPhrase)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    // The reaction and the warning have separate flags, 0x119A and 0x119B, so using one leaves the
    // other available. The null test must stay first, as taking the flag already needs the
    // database.
    if (!poDatabase || !s_fn_bTakeFlag(poDatabase, 0x119A, _iCyclist))
        return;
    const i32x iAttitude = DBS_CAccessor(poDatabase, 0x1190).iGet(EROW_Key, _iCyclist);
    const f32x r = s_fn_fDraw();
    if (!s_fn_bKnownAttitude(iAttitude))
        return;
    if (iAttitude == 3)
    {
        if (_iPhrase == 1)
            s_fn_vAddMorale(poDatabase, _iCyclist, -10.0f);
        else if (_iPhrase == 2)
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, 10.0f);
            s_fn_vSetAttitude(poDatabase, _iCyclist, 1);
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 100);
        }
        else
        {
            // Every phrase other than 1 and 2 ends here, not just a third one.
            s_fn_vAddMorale(poDatabase, _iCyclist, 5.0f);
            if (r < 50.0f)
                s_fn_vSetAttitude(poDatabase, _iCyclist, 4);
        }
    }
    else if (iAttitude == 4)
    {
        // With this attitude only phrases 1 and 2 have an effect. Any other leaves morale, points
        // and attitude alone, though the flag is already used.
        if (_iPhrase == 1)
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, 10.0f);
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 100);
            // The attitude always changes here: a draw below 60 brings it down to 3, the rest
            // bring it to 1.
            s_fn_vSetAttitude(poDatabase, _iCyclist, r < 60.0f ? 3 : 1);
        }
        else if (_iPhrase == 2)
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, 5.0f);
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 20);
            if (r < 70.0f)
                s_fn_vSetAttitude(poDatabase, _iCyclist, 3);
        }
    }
    else
    {
        // For attitudes 1 and 2 the two first phrases only cost morale, and any other earns points
        // without touching it. The attitude stays as it is.
        if (_iPhrase == 1)
            s_fn_vAddMorale(poDatabase, _iCyclist, -25.0f);
        else if (_iPhrase == 2)
            s_fn_vAddMorale(poDatabase, _iCyclist, -10.0f);
        else
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 50);
    }
}

// A warning is judged against the real form, not against what the rider claimed. It pays off when
// the form is low and the attitude is 3 or 4, and costs morale in the other cases.
void GM2_CCyclistDiscussion::GiveWarningToCyclist(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase || !s_fn_bTakeFlag(poDatabase, 0x119B, _iCyclist))
        return;
    const i32x iAttitude = DBS_CAccessor(poDatabase, 0x1190).iGet(EROW_Key, _iCyclist);
    const f32x r = s_fn_fDraw();
    const i32x p = s_fn_iGetFormPhrase(DBS_CAccessor(poDatabase, 0x1155).fGet(EROW_Key, _iCyclist));
    if (!s_fn_bKnownAttitude(iAttitude))
        return;
    // In terms of form, low is below 45, middle is 45 up to but not including 75, and the
    // remaining case is 75 or more. These numbers follow the bands of s_fn_iGetFormPhrase and must
    // move with them.
    const bool bLow = p <= 1264, bMiddle = p == 1265 || p == 1266;
    if (iAttitude == 3)
    {
        if (bLow)
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, 10.0f);
            if (r < 70.0f)
                s_fn_vSetAttitude(poDatabase, _iCyclist, 1);
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 50);
        }
        else if (bMiddle)
            s_fn_vAddMorale(poDatabase, _iCyclist, -15.0f);
        else
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, -25.0f);
            s_fn_vSetAttitude(poDatabase, _iCyclist, 4);
        }
    }
    else if (iAttitude == 4)
    {
        if (bLow)
        {
            s_fn_vAddMorale(poDatabase, _iCyclist, 10.0f);
            s_fn_vSetAttitude(poDatabase, _iCyclist, r < 60.0f ? 3 : 1);
            s_fn_vAddManagerPoints(poDatabase, _iCyclist, 100);
        }
        else
            s_fn_vAddMorale(poDatabase, _iCyclist, bMiddle ? -10.0f : -20.0f);
    }
    else
    {
        // A rider of attitude 1 or 2 loses morale whatever his form, and more the better it is. He
        // also turns to attitude 3 without a draw.
        s_fn_vAddMorale(poDatabase, _iCyclist, bLow ? -15.0f : bMiddle ? -20.0f : -30.0f);
        s_fn_vSetAttitude(poDatabase, _iCyclist, 3);
    }
}

// Picks a program row that suits the rider's leader type, next month and capital, then one race
// from that row's list, and stores it as his wanted race.
void GM2_CCyclistDiscussion::FillWantedRaceProgramForNextMonth(i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    const f32x x = DBS_CAccessor(poDatabase, 0x1158).fGet(EROW_Key, _iCyclist);
    const f32x X = f32x(s_fn_iTruncate(x));
    const i32x m = RegFire0(GetCurrentMonth);
    // December wraps round to 1.
    const i32x iNextMonth = m >= 12 ? 1 : m + 1;
    const i32x iLeaderType = DBS_CAccessor(poDatabase, 0x110B).iGet(EROW_Key, _iCyclist);

    DBS_CAccessor oLeaderType(poDatabase, "STA_program_zvm5.fkIDtype_leader");
    DBS_CAccessor oMonth(poDatabase, "STA_program_zvm5.gene_i_month");
    DBS_CAccessor oMin(poDatabase, "STA_program_zvm5.gene_f_min_capital");
    DBS_CAccessor oMax(poDatabase, "STA_program_zvm5.gene_f_max_capital");
    DBS_CAccessor oRaces(poDatabase, 0xCE05);
    std::vector<i32x> oRows;
    // Index i comes from the race list and is used on the other four columns, so all of them must
    // belong to the same table. The capital window is widened by one on both sides of the integer
    // part: 5.7 gives X = 5, which accepts a minimum below 6 and a maximum above 4.
    for (i32x i = 0; i < oRaces.GetNumRows(); i++)
        if (oLeaderType.iGet(EROW_Index, i) == iLeaderType && oMonth.iGet(EROW_Index, i) == iNextMonth &&
            oMin.fGet(EROW_Index, i) < X + 1.0f && oMax.fGet(EROW_Index, i) > X - 1.0f)
            oRows.push_back(i);
    ZV_ASSERT(!oRows.empty(), fn_szFormat("m_fn_vFillWantedRaceProgramForNextMonth : No race program for this leader type : %d",
                                          iLeaderType));
    // Without a row, or with an empty list, there is no race to draw from.
    if (oRows.empty())
        return;
    // Both ends of the range can be drawn, hence the size minus one. It also requires at least one
    // row, which the return above ensures.
    const i32x iRow = oRows[fn_poGetRandom()->m_fn_iRandRange(0, i32x(oRows.size()) - 1)];
    const i32x iSize = oRaces.GetListSize(EROW_Index, iRow);
    if (iSize <= 0)
    {
        ZV_ASSERT(false, fn_szFormat("m_fn_vFillWantedRaceProgramForNextMonth : empty race program for leader type : %d",
                                     iLeaderType));
        return;
    }
    const i32x iElement = fn_poGetRandom()->m_fn_iRandRange(0, iSize - 1);
    DBS_CAccessor(poDatabase, 0x1191).iSet(EROW_Key, _iCyclist, oRaces.iListGet(EROW_Index, iRow, iElement));
    s_fn_vSendSynchronization(poDatabase);
}

// ------------------------------------------------------------------------------------------
// Objectives

GM2_CGameProcess_Objectif::GM2_CGameProcess_Objectif()
{
    m_fn_vSetName("Objectif");
    m_oSlotCheckObjectifStage.Bind3(this, &GM2_CGameProcess_Objectif::CheckObjectifStage, "CheckObjectifStage");
    RegSignal_CheckObjectifStage()->Connect(&m_oSlotCheckObjectifStage);
    m_oSlotCheckObjectifRace.Bind3(this, &GM2_CGameProcess_Objectif::CheckObjectifRace, "CheckObjectifRace");
    RegSignal_CheckObjectifRace()->Connect(&m_oSlotCheckObjectifRace);
}

GM2_CGameProcess_Objectif::~GM2_CGameProcess_Objectif()
{
    m_oSlotCheckObjectifRace.DisconnectAll();
    m_oSlotCheckObjectifStage.DisconnectAll();
}

// Objectives are stored against a race, so the stage is first turned into its race. Kind 5 then
// keeps them apart from the race-result objectives of kind 1.
void GM2_CGameProcess_Objectif::CheckObjectifStage(i32x _iStage, i32x _iRank, i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    m_fn_vCheck(5, DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage), _iRank, _iCyclist);
}

void GM2_CGameProcess_Objectif::CheckObjectifRace(i32x _iRace, i32x _iRank, i32x _iCyclist)
{
    m_fn_vCheck(1, _iRace, _iRank, _iCyclist);
}

void GM2_CGameProcess_Objectif::m_fn_vCheck(i32x _iKind, i32x _iRace, i32x _iRank, i32x _iCyclist)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    if (!poDatabase)
        return;
    const i32x iTeam = DBS_CAccessor(poDatabase, 0x1105).iGet(EROW_Key, _iCyclist);
    // Results of riders in other teams are dropped before the table is scanned.
    if (!RegFire1(IsHumanTeam, iTeam))
        return;
    DBS_CAccessor oObjective(poDatabase, 0x2001), oDone(poDatabase, 0x2002), oActive(poDatabase, 0x2003);
    DBS_CAccessor oKind(poDatabase, 0x2001, 0x7D01), oRace(poDatabase, 0x2001, 0x7D02), oThreshold(poDatabase, 0x2001, 0x7D05);
    for (i32x i = 0; i < oObjective.GetNumRows(); i++)
    {
        // Objectives already marked done are passed over, which is what keeps a repeated result
        // from paying twice.
        if (oDone.iGet(EROW_Index, i) == 1 || oKind.iGet(EROW_Index, i) != _iKind || oRace.iGet(EROW_Index, i) != _iRace)
            continue;
        const i32x iThreshold = oThreshold.iGet(EROW_Index, i);
        // A rank meets a threshold when it is no larger: threshold 3 accepts rank 2 and refuses
        // rank 4. For kind 5 a threshold below 1 accepts any rank, but column 0x2003 must also be
        // non-zero.
        const bool bMet = _iKind == 5 ? (oActive.iGet(EROW_Index, i) != 0 && (iThreshold >= _iRank || iThreshold < 1))
                                      : iThreshold >= _iRank;
        if (!bMet)
            continue;
        m_fn_vPay(oObjective.iGet(EROW_Index, i), _iRace, iTeam);
        // The loop goes on after a payment, so one result can settle several objectives, each with
        // its own reward and news.
        oDone.iSet(EROW_Index, i, 1);
    }
}

// Does not test the database itself. It relies on m_fn_vCheck, its only caller, having done so.
void GM2_CGameProcess_Objectif::m_fn_vPay(i32x _iObjective, i32x _iRace, i32x _iTeam)
{
    DBS_CDatabase *poDatabase = s_fn_poDatabase();
    const f32x fReward = DBS_CAccessor(poDatabase, 0x7D07).fGet(EROW_Key, _iObjective);
    const i32x iPoints = DBS_CAccessor(poDatabase, 0x7D08).iGet(EROW_Key, _iObjective);
    DBS_CAccessor(poDatabase, 0x2D40, 0x3A14, 0x1E0F).iAdd(EROW_Key, _iTeam, iPoints);
    // The same reward goes into two columns of the team, and a change to one of these lines needs
    // the same change in the other.
    DBS_CAccessor(poDatabase, 0x2D2A).fAdd(EROW_Key, _iTeam, fReward);
    DBS_CAccessor(poDatabase, 0x2D27).fAdd(EROW_Key, _iTeam, fReward);
    const i32x iNews = RegFire4(CreateNews, 8, 630, 629, 1);
    RegFire3(SetNewsSender, iNews, 1, _iTeam);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    RegFire2(SetNewsRace, iNews, _iRace);
    RegFire2(SetNewsDataInt1, iNews, _iObjective);
    // The news carries only the integer part of the reward, while the team received the full
    // float.
    RegFire2(SetNewsDataMoney1, iNews, s_fn_iTruncate(fReward));
}
