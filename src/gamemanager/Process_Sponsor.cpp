// The sponsors process. Sponsor agreements and requests are rows written by the scripts: their
// sponsors, teams, lengths, amounts and states are checked before use.
#include "gamemanager/Process_Sponsor.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include <algorithm>
#include <map>

namespace
{
// Column indexes of DYN_secondary_sponsor.
enum
{
    // These are low bytes: the SP macro joins them to the table id. Column 0, the key, is not
    // listed and is read as m_iTable & ~0xFF.
    SP_Name = 0x01,
    SP_Team = 0x02,
    SP_Country = 0x03,
    SP_Country2 = 0x04,
    SP_Country3 = 0x05,
    SP_Budget = 0x06,
    SP_Amount = 0x07,
    SP_Situation = 0x08,
    SP_Branch = 0x09,
    SP_EndMonth = 0x0A,
    SP_EndYear = 0x0B,
    SP_AgreementDate = 0x0C,
    SP_Refused = 0x0D,
    SP_State = 0x0E
};
// The team's side of the link: three columns of the team row, each holding a sponsor id or 0 when
// empty. SP_Team is the sponsor's side. m_fn_bSign fills both and m_fn_vMonthTurn clears both; a
// change to one side alone leaves them disagreeing.
const i32x s_a3_iSlots[3] = {0x2D8B, 0x2D8C, 0x2D8D};

bool fn_bKnownState(i32x _iState)
{
    // Relies on the order of the state values. A new state must lie between Agreed and Contract,
    // or the month turn skips its rows and requests to it go unanswered.
    return _iState >= GM2_SPONSOR_STATE_Agreed && _iState <= GM2_SPONSOR_STATE_Contract;
}
} // namespace

// Ties the sponsor's life cycle to the calendar and the scripts. A request that succeeds in the
// day turn makes a sponsor Agreed, signing makes it Contract, and the month turn pays it and sets
// it Free at its end month. A refusal or a lapsed agreement makes it Refused until the year turn.
// Computer teams skip the request and sign directly. The day, month, year and opening slots are
// only bound here; the two script slots are connected at once.
GM2_CGameProcess_Sponsor::GM2_CGameProcess_Sponsor()
{
    m_fn_vSetName("Sponsor");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Sponsor::m_fn_vSponsorDayTurn);
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_Sponsor::m_fn_vMonthTurn);
    m_oSlotYear.Bind1(this, &GM2_CGameProcess_Sponsor::m_fn_vYearTurn);
    m_oSlotOpeningSigning.Bind0(this, &GM2_CGameProcess_Sponsor::m_fn_vOpeningSigning);
    m_oSlotAskingForSecondarySponsor.Bind2(this, &GM2_CGameProcess_Sponsor::AskingForSecondarySponsor, "AskingForSecondarySponsor");
    RegSignal_AskingForSecondarySponsor()->Connect(&m_oSlotAskingForSecondarySponsor);
    m_oSlotSignASponsorWithTeam.Bind4(this, &GM2_CGameProcess_Sponsor::SignASponsorWithTeam, "SignASponsorWithTeam");
    RegSignal_SignASponsorWithTeam()->Connect(&m_oSlotSignASponsorWithTeam);
}

GM2_CGameProcess_Sponsor::~GM2_CGameProcess_Sponsor()
{
    // Cuts the four slots the constructor only bound as well as the two it connected, since each
    // of them holds a pointer to this object.
    m_oSlotDay.DisconnectAll();
    m_oSlotMonth.DisconnectAll();
    m_oSlotYear.DisconnectAll();
    m_oSlotOpeningSigning.DisconnectAll();
    m_oSlotAskingForSecondarySponsor.DisconnectAll();
    m_oSlotSignASponsorWithTeam.DisconnectAll();
}

// Reads m_poDatabase and m_iTable at the moment of use, so both must be set first, by
// m_fn_bCheckSponsor or by the start of a turn. The mask clears the column byte of m_iTable before
// the wanted one is put in.
#define SP(column) DBS_CAccessor(m_poDatabase, (m_iTable & ~0xFF) | (column))

i32x GM2_CGameProcess_Sponsor::s_fn_iLength(f32x _fDraw)
{
    // Strict comparisons: a draw of exactly 25 gives 12 months. With even draws, a quarter of the
    // contracts last 6 months, a quarter 12 and half 24.
    return _fDraw < 25.0f ? 6 : _fDraw < 50.0f ? 12 : 24;
}

i32x GM2_CGameProcess_Sponsor::s_fn_iAmount(f32x _fBudget, i32x _iSituation, f32x _fDraw)
{
    // Lowest and highest share of the budget for situations 1 to 7: the healthiest sponsor offers
    // 115% to 130%, the weakest 55% to 65%.
    static const f32x s_a7x2_fBounds[7][2] = {{1.15f, 1.3f}, {1.05f, 1.15f}, {0.95f, 1.05f}, {0.85f, 0.95f}, {0.75f, 0.85f}, {0.65f, 0.75f}, {0.55f, 0.65f}};
    if (_iSituation < 1 || _iSituation > 7)
    {
        ZV_ASSERT(false, fn_szFormat("Unknown financial situation : %d", _iSituation));
        return 0;
    }
    const f32x *pfBounds = s_a7x2_fBounds[_iSituation - 1];
    // Slides between the two bounds, so the draw must lie in 0..1 and not in 0..100. A budget of
    // 10000 in situation 3 with a draw of 0.5 gives 4750 + 5250 = 10000.
    const f32x fAmount = (1.0f - _fDraw) * _fBudget * pfBounds[0] + _fDraw * _fBudget * pfBounds[1];
    // The clamp comes before the rounding to an integer: 2.0e9 still fits in i32x, and a negative
    // budget becomes 0.
    return GM2_fn_iRound250(std::clamp(fAmount, 0.0f, 2.0e9f));
}

void GM2_CGameProcess_Sponsor::s_fn_vEnd(i32x _iMonth, i32x _iYear, i32x _iMonths, i32x &_riEndMonth, i32x &_riEndYear)
{
    // Whole years go to the year and the rest to the month. Month 11 plus 6 months gives 17, so
    // month 5 of the next year; 24 months keep the month and add two years. The sum is at most 12
    // + 11, so one wrap is enough.
    _riEndMonth = _iMonth + _iMonths % 12;
    _riEndYear = _iYear + _iMonths / 12;
    if (_riEndMonth > 12)
    {
        _riEndMonth -= 12;
        _riEndYear++;
    }
}

i32x GM2_CGameProcess_Sponsor::s_fn_iSituationScore(i32x _iSituation)
{
    static const i32x s_a7_iScores[7] = {30, 20, 10, 0, -15, -30, -45};
    // A situation outside 1..7 scores 0, the same as situation 4.
    return _iSituation >= 1 && _iSituation <= 7 ? s_a7_iScores[_iSituation - 1] : 0;
}

i32x GM2_CGameProcess_Sponsor::s_fn_iBudgetPenalty(i32x _iBudget, i32x _iDivision, i32x R)
{
    // Only divisions 10 and 11 are weighed; a team of another division loses nothing here.
    if (_iDivision != 10 && _iDivision != 11)
        return 0;
    // The penalty grows with R and shrinks as the budget case rises. Case 2 with R = 8 costs 15
    // points in division 10 but 100 in division 11, which few other points can make up for.
    const bool bFirst = _iDivision == 10;
    switch (_iBudget)
    {
    case 1: return bFirst ? (R <= 3 ? -10 : R <= 6 ? -20 : R <= 10 ? -40 : R <= 15 ? -60 : -80) : -100;
    case 2: return bFirst ? (R <= 3 ? -5 : R <= 6 ? -10 : R <= 10 ? -15 : R <= 15 ? -40 : -60) : (R <= 5 ? -80 : -100);
    case 3: return bFirst ? (R <= 6 ? 0 : R <= 10 ? -5 : R <= 15 ? -10 : -15) : (R <= 5 ? -30 : R <= 10 ? -40 : -50);
    case 4: return bFirst ? (R <= 10 ? 0 : R <= 15 ? -5 : -10) : (R <= 5 ? -15 : R <= 10 ? -20 : -40);
    case 5: return bFirst ? 0 : (R <= 5 ? 0 : R <= 10 ? -5 : -10);
    default: ZV_ASSERT(false, fn_szFormat("Unknown budget case : %d", _iBudget)); return 0;
    }
}

i32x GM2_CGameProcess_Sponsor::m_fn_iToday()
{
    // m_iToday is set only while the day turn runs, so signings inside it carry the date of that
    // turn. At other times it is 0 and the current date is asked for.
    return m_iToday != 0 ? m_iToday : RegFire0(GetCurrentDate);
}

bool GM2_CGameProcess_Sponsor::m_fn_bCheckSponsor(i32x _iSponsor, const char *_szWhere)
{
    // Besides checking, this sets the two members that SP needs; callers rely on it and use SP
    // right after a true result. A missing database or table fails silently, a bad id is reported.
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0)
        return false;
    if (_iSponsor <= 0 || !DBS_CAccessor(m_poDatabase, m_iTable).IsKey(_iSponsor))
    {
        GM2_fn_vReportRow("sponsor", fn_szFormat("%s: no sponsor %d", _szWhere, _iSponsor));
        return false;
    }
    return true;
}

void GM2_CGameProcess_Sponsor::m_fn_vTerms(i32x _iSponsor, i32x &_riMonths, i32x &_riAmount)
{
    // The dotted path follows the sponsor's budget key into STA_budget, so the amount comes from
    // the budget row and not from the sponsor's own.
    const f32x fBudget = DBS_CAccessor(m_poDatabase, "DYN_secondary_sponsor.fkIDbudget.STA_budget.finan_f_amount").fGet(EROW_Key, _iSponsor);
    _riAmount = s_fn_iAmount(fBudget, SP(SP_Situation).iGet(EROW_Key, _iSponsor), fn_poGetRandom()->m_fn_fRand01());
    _riMonths = s_fn_iLength(GM2_fn_fPercent());
}

// Adds up points and compares the sum with a percentage draw, so the score is the chance of a yes.
// It writes the news and, on a refusal, the sponsor's list of refused teams; the state, team and
// agreement date are left to the caller, as the day turn does on a result of 1.
i32x GM2_CGameProcess_Sponsor::AskingForSecondarySponsor(i32x _iTeam, i32x _iSponsor)
{
    if (!m_fn_bCheckSponsor(_iSponsor, "request"))
        return 0;
    if (!GM2_fn_bIsCareerTeam(m_poDatabase, _iTeam))
    {
        GM2_fn_vReportRow("sponsor", fn_szFormat("request to sponsor %d: no team %d", _iSponsor, _iTeam));
        return 0;
    }
    i32x iScore = 0;
    bool bOpen = true;
    // 1. The team's sponsors under contract.
    i32x iNumContracts = 0;
    // Only rows in state Contract count, so a sponsor that is merely Agreed costs nothing. A third
    // contract closes the request whatever the score.
    DBS_CAccessor oTeamOf = SP(SP_Team), oState = SP(SP_State);
    for (i32x i = 0; i < oTeamOf.GetNumRows(); i++)
        if (oTeamOf.iGet(EROW_Index, i) == _iTeam && oState.iGet(EROW_Index, i) == GM2_SPONSOR_STATE_Contract)
            iNumContracts++;
    if (iNumContracts == 1)
        iScore -= 10;
    else if (iNumContracts == 2)
        iScore -= 30;
    else if (iNumContracts >= 3)
        bOpen = false;
    // 2 and 3. The countries of the sponsor against the team's and its riders'.
    const i32x iTeamCountry = DBS_CAccessor(m_poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam);
    const i32x iCountry = SP(SP_Country).iGet(EROW_Key, _iSponsor);
    const i32x iCountry2 = SP(SP_Country2).iGet(EROW_Key, _iSponsor), iCountry3 = SP(SP_Country3).iGet(EROW_Key, _iSponsor);
    i32x n = 0, m = 0;
    DBS_CAccessor oRiderCountry(m_poDatabase, 0x1108);
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(m_poDatabase, _iTeam))
    {
        const i32x c = oRiderCountry.iGet(EROW_Key, iCyclist);
        // Each rider counts once: the main country comes first, and only then the second and
        // third, which share one count.
        if (c == iCountry)
            n++;
        else if (c == iCountry2 || c == iCountry3)
            m++;
    }
    auto Steps = [](i32x _iCount, const i32x *_aiScores) {
        // From 1 to 3 riders the index is 6 minus the count, so the table's end is read backwards:
        // with the main scores, 1 rider gives 5 points, 2 give 10 and 3 give 20. Four to six
        // riders give 30, seven to nine 40, ten or more 45.
        return _iCount >= 10 ? _aiScores[0] : _iCount >= 7 ? _aiScores[1] : _iCount >= 4 ? _aiScores[2] : _iCount >= 1 ? _aiScores[6 - _iCount] : 0;
    };
    static const i32x s_a6_iMain[6] = {45, 40, 30, 20, 10, 5}, s_a6_iSecond[6] = {25, 20, 15, 10, 5, 3};
    // The team's own country replaces the riders' points instead of adding to them. The two lines
    // do add up: a team from the main country with ten riders from the second gets 50 + 25 = 75.
    iScore += iTeamCountry == iCountry ? 50 : Steps(n, s_a6_iMain);
    iScore += iTeamCountry == iCountry2 || iTeamCountry == iCountry3 ? 30 : Steps(m, s_a6_iSecond);
    // 4. A competitor already sponsoring the team.
    std::vector<i32x> aiSponsors;
    // Empty slots are left out, so aiSponsors[0] is the first sponsor found and not always the one
    // in the first slot.
    for (i32x iSlot : s_a3_iSlots)
        if (const i32x iOther = DBS_CAccessor(m_poDatabase, iSlot).iGet(EROW_Key, _iTeam); iOther != 0)
            aiSponsors.push_back(iOther);
    DBS_CAccessor oBranch = SP(SP_Branch);
    const i32x iBranch = oBranch.iGet(EROW_Key, _iSponsor);
    // The size is tested before each index, so the list is not read past its end. The 50 points
    // are taken once, even when both sponsors share the branch.
    if (!aiSponsors.empty() && (oBranch.iGet(EROW_Key, aiSponsors[0]) == iBranch || (aiSponsors.size() == 2 && oBranch.iGet(EROW_Key, aiSponsors[1]) == iBranch)))
        iScore -= 50;
    // 5. The sponsor's health, and the terms it would offer.
    iScore += s_fn_iSituationScore(SP(SP_Situation).iGet(EROW_Key, _iSponsor));
    const f32x fBudget = DBS_CAccessor(m_poDatabase, "DYN_secondary_sponsor.fkIDbudget.STA_budget.finan_f_amount").fGet(EROW_Key, _iSponsor);
    // The amount, like the length drawn below, goes only into the news of an agreement. No row
    // keeps it; signing gets its months and amount as arguments.
    const i32x iAmount = s_fn_iAmount(fBudget, SP(SP_Situation).iGet(EROW_Key, _iSponsor), fn_poGetRandom()->m_fn_fRand01());
    // 6. Its budget against the team's sporting level.
    i32x iDay, iMonth, iYear;
    GM2_fn_vSplitDate(m_fn_iToday(), iDay, iMonth, iYear);
    // R comes from one column from January to April and from another from May on.
    const i32x R = iMonth < 5 ? DBS_CAccessor(m_poDatabase, 0x2D23).iGet(EROW_Key, _iTeam) : DBS_CAccessor(m_poDatabase, 0x2D22).iGet(EROW_Key, _iTeam);
    iScore += s_fn_iBudgetPenalty(SP(SP_Budget).iGet(EROW_Key, _iSponsor), DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, _iTeam), R);
    // 7. The answer.
    const i32x iMonths = s_fn_iLength(GM2_fn_fPercent());
    const f32x y = GM2_fn_fPercent();
    DBS_CAccessor oRefused = SP(SP_Refused);
    bool bRefusedBefore = false;
    // A team found in the list is refused whatever the score; the entry stays until the year turn
    // empties the list.
    for (i32x k = 0; k < oRefused.GetListSize(EROW_Key, _iSponsor); k++)
        bRefusedBefore |= oRefused.iListGet(EROW_Key, _iSponsor, k) == _iTeam;
    // With one contract (-10), the sponsor's country (+50), situation 2 (+20) and budget case 3 in
    // division 10 at R = 8 (-5), and no other points, the score is 55: draws up to 55 agree. A
    // negative score cannot win, since y is a percentage.
    const bool bAgrees = bOpen && y <= f32x(iScore) && !bRefusedBefore;
    i32x iNews;
    if (bAgrees)
    {
        const f32x x = GM2_fn_fPercent();
        iNews = RegFire4(CreateNews, 5, x < 33.3f ? 56 : x < 66.6f ? 57 : 58, 59, 4);
    }
    else
    {
        // The old size is also the index of the new last entry, so it is read before the list
        // grows. A team refused again is added again, which does no more than the first entry did.
        const i32x iSize = oRefused.GetListSize(EROW_Key, _iSponsor);
        oRefused.SetListSize(EROW_Key, _iSponsor, iSize + 1);
        oRefused.iListSet(EROW_Key, _iSponsor, iSize, _iTeam);
        const f32x x = GM2_fn_fPercent();
        iNews = RegFire4(CreateNews, 5, x < 25.0f ? 51 : x < 50.0f ? 52 : 54, 55, 1);
    }
    RegFire3(SetNewsSender, iNews, 1, _iTeam);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    RegFire2(SetNewsSponsor, iNews, _iSponsor);
    if (bAgrees)
    {
        RegFire2(SetNewsDataMoney1, iNews, iAmount);
        RegFire2(SetNewsDataInt1, iNews, iMonths);
    }
    return bAgrees ? 1 : 0;
}

bool GM2_CGameProcess_Sponsor::m_fn_bSign(i32x _iTeam, i32x _iSponsor, i32x _iMonths, i32x _iAmount, bool _bAnnounce)
{
    ZV_ASSERT(_iTeam != 0, "Wrong Team ID");
    ZV_ASSERT(_iSponsor != 0, "Wrong Sponsor ID");
    ZV_ASSERT(_iMonths > 0, "Wrong Contract length");
    ZV_ASSERT(_iAmount > 0, "Wrong Amount");
    if (!m_fn_bCheckSponsor(_iSponsor, "signing"))
        return false;
    // The scripts' values: an unknown team, a length beyond five years or an amount that is no
    // monthly payment are refused rather than stored.
    if (!GM2_fn_bIsCareerTeam(m_poDatabase, _iTeam) || _iMonths <= 0 || _iMonths > 60 || _iAmount <= 0 || _iAmount > 100000000)
    {
        GM2_fn_vReportRow("sponsor", fn_szFormat("signing of sponsor %d with team %d for %d months at %d refused", _iSponsor, _iTeam, _iMonths, _iAmount));
        return false;
    }
    const i32x iBound = SP(SP_Team).iGet(EROW_Key, _iSponsor);
    ZV_ASSERT(iBound == _iTeam || iBound == 0,
              "(oJoinTeam.iGet(EROW_Key, _iSponsordID) == _iTeamId)||(oJoinTeam.iGet(EROW_Key, _iSponsordID) == 0)");
    // A sponsor held by another team is left untouched. One bound to this team passes, as it must:
    // the day turn has already written the team when the sponsor agreed.
    if (iBound != _iTeam && iBound != 0)
        return false;
    i32x iNumContracts = 0;
    DBS_CAccessor oTeamOf = SP(SP_Team), oState = SP(SP_State);
    for (i32x i = 0; i < oTeamOf.GetNumRows(); i++)
        if (oTeamOf.iGet(EROW_Index, i) == _iTeam && oState.iGet(EROW_Index, i) == GM2_SPONSOR_STATE_Contract)
            iNumContracts++;
    if (iNumContracts >= 3)
    {
        // The team is full, so the sponsor is released as well as refused: with state Free and
        // team 0 it can be picked by others at once instead of waiting for its agreement to lapse.
        const i32x iNews = RegFire4(CreateNews, 5, 92, 93, 1);
        RegFire3(SetNewsSender, iNews, 1, _iTeam);
        RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
        RegFire2(SetNewsTeam, iNews, _iTeam);
        RegFire2(SetNewsSponsor, iNews, _iSponsor);
        oState.iSet(EROW_Key, _iSponsor, GM2_SPONSOR_STATE_Free);
        oTeamOf.iSet(EROW_Key, _iSponsor, 0);
        return false;
    }
    i32x iDay, iMonth, iYear, iEndMonth, iEndYear;
    GM2_fn_vSplitDate(m_fn_iToday(), iDay, iMonth, iYear);
    // The end month is the first one without payment, since the month turn pays only before it.
    // Signed in month 3 for 6 months, the contract ends in month 9, and the turn of month 9 frees
    // the sponsor.
    s_fn_vEnd(iMonth, iYear, _iMonths, iEndMonth, iEndYear);
    SP(SP_EndMonth).iSet(EROW_Key, _iSponsor, iEndMonth);
    SP(SP_EndYear).iSet(EROW_Key, _iSponsor, iEndYear);
    // The agreement date counts only in state Agreed, where it starts the term for signing; the
    // contract that begins here has its end month and year instead.
    SP(SP_AgreementDate).iSet(EROW_Key, _iSponsor, 0);
    oTeamOf.iSet(EROW_Key, _iSponsor, _iTeam);
    oState.iSet(EROW_Key, _iSponsor, GM2_SPONSOR_STATE_Contract);
    SP(SP_Amount).iSet(EROW_Key, _iSponsor, _iAmount);
    bool bSlot = false;
    // Takes the first slot that is empty or already names this sponsor, so the team row points
    // back at the sponsor row written above.
    for (i32x iSlot : s_a3_iSlots)
    {
        DBS_CAccessor oSlot(m_poDatabase, iSlot);
        if (oSlot.iGet(EROW_Key, _iTeam) == _iSponsor)
        {
            bSlot = true;
            break;
        }
        if (oSlot.iGet(EROW_Key, _iTeam) == 0)
        {
            oSlot.iSet(EROW_Key, _iTeam, _iSponsor);
            bSlot = true;
            break;
        }
    }
    ZV_ASSERT(bSlot, "Already 3 secondary sponsors. How can it get one more ?");
    const i32x iBudget = SP(SP_Budget).iGet(EROW_Key, _iSponsor);
    // Only the day turn asks for an announcement; script and opening signings pass false. Even
    // then it is kept for budget cases 1 and 2 and for teams outside division 11.
    if (_bAnnounce && (iBudget == 1 || iBudget == 2) && DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, _iTeam) != 11)
    {
        const f32x x = GM2_fn_fPercent();
        const i32x iNews = RegFire4(CreateNews, 5, x < 25.0f ? 86 : x < 50.0f ? 87 : x < 75.0f ? 88 : 89, 90, 1);
        RegFire3(SetNewsSender, iNews, 6, 1);
        RegFire3(SetNewsPrivate, iNews, 0, 1);
        RegFire2(SetNewsTeam, iNews, _iTeam);
        RegFire2(SetNewsSponsor, iNews, _iSponsor);
        RegFire2(SetNewsDataMoney1, iNews, _iAmount);
        RegFire2(SetNewsDataInt1, iNews, _iMonths);
    }
    fn_vSendSynchronization(m_poDatabase);
    return true;
}

i32x GM2_CGameProcess_Sponsor::SignASponsorWithTeam(i32x _iTeam, i32x _iSponsor, i32x _iMonths, i32x _iAmount)
{
    return m_fn_bSign(_iTeam, _iSponsor, _iMonths, _iAmount, false) ? 1 : 0;
}

i32x GM2_CGameProcess_Sponsor::m_fn_iChooseSponsor(i32x _iTeam)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0)
        return 0;
    // The map is ordered by country id and the sort below is stable, so countries with equal
    // counts stay in id order. With 5 riders from country 3, 9 from country 7 and 5 from country
    // 9, the order is 7, 3, 9.
    std::map<i32x, i32x> oCounts;
    DBS_CAccessor oRiderCountry(m_poDatabase, 0x1108);
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(m_poDatabase, _iTeam))
        oCounts[oRiderCountry.iGet(EROW_Key, iCyclist)]++;
    std::vector<std::pair<i32x, i32x>> aoCountries(oCounts.begin(), oCounts.end());
    std::stable_sort(aoCountries.begin(), aoCountries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    const bool bFirst = DBS_CAccessor(m_poDatabase, 0x2D08).iGet(EROW_Key, _iTeam) == 10;
    DBS_CAccessor oKey(m_poDatabase, m_iTable & ~0xFF), oState = SP(SP_State), oTeamOf = SP(SP_Team), oBudget = SP(SP_Budget), oCountry = SP(SP_Country),
                                                        oBranch = SP(SP_Branch);
    auto Pick = [&](bool _bAnyCountry, i32x _iCountry) {
        // iBest is a row index, with -1 for none, while the lambda returns a key, with 0 for none.
        // The strict comparison of branches makes the earlier row win a tie.
        i32x iBest = -1;
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
        {
            const i32x iState = oState.iGet(EROW_Index, i), iBudget = oBudget.iGet(EROW_Index, i);
            // Only Agreed and Contract are shut out. A sponsor in state Refused has turned down a
            // request but can still be picked for a computer team.
            if (iState == GM2_SPONSOR_STATE_Agreed || iState == GM2_SPONSOR_STATE_Contract || oTeamOf.iGet(EROW_Index, i) != 0)
                continue;
            // Division 10 takes budget cases 1 to 3, other teams 3 to 5; case 3 is open to both.
            if (bFirst ? (iBudget < 1 || iBudget > 3) : (iBudget < 3 || iBudget > 5))
                continue;
            if (!_bAnyCountry && oCountry.iGet(EROW_Index, i) != _iCountry)
                continue;
            if (iBest < 0 || oBranch.iGet(EROW_Index, i) < oBranch.iGet(EROW_Index, iBest))
                iBest = i;
        }
        return iBest < 0 ? 0 : oKey.iGet(EROW_Index, iBest);
    };
    // The three countries with the most riders are tried in turn, and the first with a suitable
    // sponsor wins. After them the country is ignored, so 0 comes back only when no free sponsor
    // has a fitting budget.
    for (size_t k = 0; k < aoCountries.size() && k < 3; k++)
        if (const i32x iSponsor = Pick(false, aoCountries[k].first); iSponsor != 0)
            return iSponsor;
    return Pick(true, 0);
}

void GM2_CGameProcess_Sponsor::m_fn_vSignComputerTeam(i32x _iTeam, bool _bAnnounce)
{
    // Must come first: it sets the database and table that m_fn_vTerms uses, and only a sponsor
    // bound to no team comes out of it.
    const i32x iSponsor = m_fn_iChooseSponsor(_iTeam);
    if (iSponsor == 0)
        return;
    i32x iMonths = 0, iAmount = 0;
    m_fn_vTerms(iSponsor, iMonths, iAmount);
    // Signing checks the drawn terms like those of a script, so an amount rounded to 0 is refused
    // here and nothing is logged.
    if (!m_fn_bSign(_iTeam, iSponsor, iMonths, iAmount, _bAnnounce))
        return;
    // The names may be null, and %s needs a string, hence the empty ones in the call below.
    const char *szTeam = DBS_CAccessor(m_poDatabase, 0x2D1D).szGet(EROW_Key, _iTeam);
    const char *szSponsor = SP(SP_Name).szGet(EROW_Key, iSponsor);
    Log::m_fn_poPrint("%s is signing with %s for %d months with %d euros/month\n", szTeam ? szTeam : "", szSponsor ? szSponsor : "", iMonths, iAmount);
}

i32x GM2_CGameProcess_Sponsor::m_fn_vSponsorDayTurn(const Timer_CTime *_poDate)
{
    if (!_poDate)
        return 0;
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0)
        return 0;
    m_fn_vLogStart();
    // From here to the reset at the end, m_fn_iToday answers with this date. A return added in
    // between would leave it set, and later signings would use an old day.
    m_iToday = _poDate->m_fn_iGetTime();
    DBS_CAccessor oKey(m_poDatabase, m_iTable & ~0xFF), oState = SP(SP_State), oTeamOf = SP(SP_Team), oAgreement = SP(SP_AgreementDate), oRefused = SP(SP_Refused);
    // 1. Agreements the player let lapse.
    const i32x iPlayerTeam = GM2_fn_iPlayerTeam(m_poDatabase);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        // An agreement holds for less than seven days: on the sixth day after it the sponsor still
        // waits, on the seventh it lapses. The sum is made in 64 bits so that it cannot overflow.
        if (oState.iGet(EROW_Index, i) != GM2_SPONSOR_STATE_Agreed || i64x(oAgreement.iGet(EROW_Index, i)) + 7 * GM2_SECONDS_PER_DAY > i64x(m_iToday))
            continue;
        const i32x iSponsor = oKey.iGet(EROW_Index, i);
        const i32x iNews = RegFire4(CreateNews, 5, 29, 62, 1);
        RegFire3(SetNewsSender, iNews, 1, iPlayerTeam);
        RegFire3(SetNewsPrivate, iNews, 1, iPlayerTeam);
        RegFire2(SetNewsSponsor, iNews, iSponsor);
        const i32x iSize = oRefused.GetListSize(EROW_Index, i);
        oRefused.SetListSize(EROW_Index, i, iSize + 1);
        // The team must be copied into the refused list before SP_Team is cleared two lines on, or
        // the list would record team 0 and the same team could ask again.
        oRefused.iListSet(EROW_Index, i, iSize, oTeamOf.iGet(EROW_Index, i));
        oAgreement.iSet(EROW_Index, i, 0);
        oTeamOf.iSet(EROW_Index, i, 0);
        oState.iSet(EROW_Index, i, GM2_SPONSOR_STATE_Refused);
    }
    // 2. The player's requests, rows of the scripts.
    DBS_CAccessor oRequests(m_poDatabase, GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor_negociation"));
    DBS_CAccessor oRequestSponsor(m_poDatabase, "DYN_secondary_sponsor_negociation.fkIDsecondary_sponsor");
    DBS_CAccessor oRequestTeam(m_poDatabase, "DYN_secondary_sponsor_negociation.fkIDteam");
    for (i32x i = 0; i < oRequests.GetNumRows(); i++)
    {
        const i32x iSponsor = oRequestSponsor.iGet(EROW_Index, i), iTeam = oRequestTeam.iGet(EROW_Index, i);
        // A bad id skips this row alone; the other requests are still answered.
        if (!m_fn_bCheckSponsor(iSponsor, "request row"))
            continue;
        // A sponsor bound to another team stays with it: answering would take it from that team.
        const i32x iBound = oTeamOf.iGet(EROW_Key, iSponsor), iState = oState.iGet(EROW_Key, iSponsor);
        if (iBound != 0 && iBound != iTeam && (iState == GM2_SPONSOR_STATE_Agreed || iState == GM2_SPONSOR_STATE_Contract))
        {
            GM2_fn_vReportRow("sponsor", fn_szFormat("request of team %d to sponsor %d, bound to team %d: not answered", iTeam, iSponsor, iBound));
            continue;
        }
        // A state outside the known range is reported and left as it stands, so answering does not
        // paint over a damaged row.
        if (!fn_bKnownState(iState))
        {
            GM2_fn_vReportRow("sponsor", fn_szFormat("request to sponsor %d in unknown state %d: not answered", iSponsor, iState));
            continue;
        }
        // A result of 0 means a refusal but also an unknown team. The second test tells them
        // apart, so a bad request row does not leave the sponsor Refused for the rest of the year.
        if (AskingForSecondarySponsor(iTeam, iSponsor) != 0)
        {
            Log::m_fn_poPrint("Sponsor ID %d has agreed to sponsorize player's team ID %d", iSponsor, iTeam);
            oState.iSet(EROW_Key, iSponsor, GM2_SPONSOR_STATE_Agreed);
            oTeamOf.iSet(EROW_Key, iSponsor, iTeam);
            // This date starts the seven days within which the agreement has to be signed.
            oAgreement.iSet(EROW_Key, iSponsor, m_iToday);
        }
        else if (GM2_fn_bIsCareerTeam(m_poDatabase, iTeam))
            oState.iSet(EROW_Key, iSponsor, GM2_SPONSOR_STATE_Refused);
    }
    // Every request goes, also those skipped above, so none is read or reported again the next
    // day.
    oRequests.DeleteAllRows();
    oRequests.DeleteNow();
    // 3. Computer teams look for sponsors of their own.
    DBS_CAccessor oDivision(m_poDatabase, 0x2D08), oTeamState(m_poDatabase, 0x2D01);
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, true))
    {
        const i32x iDivision = oDivision.iGet(EROW_Key, iTeam);
        // The player's team is left out here: it gets its sponsors through requests and script
        // signings.
        if ((iDivision != 10 && iDivision != 11) || RegFire1(IsHumanTeam, iTeam) != 0 || oTeamState.iGet(EROW_Key, iTeam) != 1)
            continue;
        f32x fChance;
        // The first empty slot sets the daily chance: 30% with the first one empty, 10% with the
        // second, 1% with the third. Only the position counts, so a team whose first slot has come
        // free is back at 30% even with the others filled. A full team is passed over.
        if (DBS_CAccessor(m_poDatabase, s_a3_iSlots[0]).iGet(EROW_Key, iTeam) == 0)
            fChance = 30.0f;
        else if (DBS_CAccessor(m_poDatabase, s_a3_iSlots[1]).iGet(EROW_Key, iTeam) == 0)
            fChance = 10.0f;
        else if (DBS_CAccessor(m_poDatabase, s_a3_iSlots[2]).iGet(EROW_Key, iTeam) == 0)
            fChance = 1.0f;
        else
            continue;
        if (GM2_fn_fPercent() < fChance)
            m_fn_vSignComputerTeam(iTeam, true);
    }
    // Hands m_fn_iToday back to the current date for calls made outside the turn.
    m_iToday = 0;
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_Sponsor::m_fn_vMonthTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0 || !_poDate)
        return 0;
    m_fn_vLogStart();
    const i32x iMonth = _poDate->m_fn_iGetMonth(), iYear = _poDate->m_fn_iGetYear();
    DBS_CAccessor oKey(m_poDatabase, m_iTable & ~0xFF), oState = SP(SP_State), oTeamOf = SP(SP_Team), oEndMonth = SP(SP_EndMonth), oEndYear = SP(SP_EndYear),
                                                        oAmount = SP(SP_Amount), oSituation = SP(SP_Situation);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iSponsor = oKey.iGet(EROW_Index, i);
        const i32x iEndMonth = oEndMonth.iGet(EROW_Index, i), iEndYear = oEndYear.iGet(EROW_Index, i);
        const i32x iTeam = oTeamOf.iGet(EROW_Index, i);
        // An end month or year of 0 passes, since that is how a row without a contract looks. A
        // row that fails is left as it is and also misses the change of situation below.
        if (!fn_bKnownState(oState.iGet(EROW_Index, i)) || iEndMonth < 0 || iEndMonth > 12 || iEndYear < 0 || (iTeam != 0 && !DBS_CAccessor(m_poDatabase, 0x2D00).IsKey(iTeam)))
        {
            GM2_fn_vReportRow("sponsor", fn_szFormat("sponsor %d: state %d, team %d, end %d/%d cannot be used: skipped", iSponsor, oState.iGet(EROW_Index, i), iTeam,
                                                      iEndMonth, iEndYear));
            continue;
        }
        // The end month itself is not paid: with an end of 5/2011, month 4 of 2011 still runs and
        // month 5 does not. The test for 0 below catches a row with an end year but no end month.
        const bool bRuns = iYear < iEndYear || (iYear == iEndYear && iMonth < iEndMonth);
        if (bRuns && iEndMonth != 0 && iEndYear != 0)
        {
            // A team whose value here is not above 0 gets no money, but the contract runs on and
            // keeps its slot.
            if (DBS_CAccessor(m_poDatabase, 0x2D40).iGet(EROW_Key, iTeam) > 0)
            {
                const f32x fAmount = f32x(oAmount.iGet(EROW_Index, i));
                ZV_ASSERT(fAmount != 0.0f, fn_szFormat("Problem with sponsor ID %d : Amount = 0.0", iSponsor));
                ZV_ASSERT(iTeam != 0, fn_szFormat("Problem with sponsor ID %d : iTeamID = 0", iSponsor));
                // A negative amount would take money from the team, so it is reported and not
                // booked.
                if (fAmount < 0.0f)
                    GM2_fn_vReportRow("sponsor", fn_szFormat("sponsor %d would pay %d: nothing paid", iSponsor, oAmount.iGet(EROW_Index, i)));
                else
                {
                    DBS_CAccessor(m_poDatabase, 0x2D91).fAdd(EROW_Key, iTeam, fAmount);
                    DBS_CAccessor(m_poDatabase, 0x2D92).fAdd(EROW_Key, iTeam, fAmount);
                }
            }
        }
        else
        {
            // Rows without a contract come through here every month too. With end month 0 their
            // state is left alone, so a Refused sponsor stays so until the year turn.
            if (iEndMonth != 0)
                oState.iSet(EROW_Index, i, GM2_SPONSOR_STATE_Free);
            oEndMonth.iSet(EROW_Index, i, 0);
            oEndYear.iSet(EROW_Index, i, 0);
            oAmount.iSet(EROW_Index, i, 0);
            oTeamOf.iSet(EROW_Index, i, 0);
            SP(SP_AgreementDate).iSet(EROW_Index, i, 0);
            if (iTeam != 0)
                for (i32x iSlot : s_a3_iSlots)
                    if (DBS_CAccessor(m_poDatabase, iSlot).iGet(EROW_Key, iTeam) == iSponsor)
                        DBS_CAccessor(m_poDatabase, iSlot).iSet(EROW_Key, iTeam, 0);
        }
        const f32x x = GM2_fn_fPercent();
        // With even draws the situation stays in 26% of cases, moves one step in 26% each way and
        // two steps in 11% each way. The clamp keeps it in the 1..7 that s_fn_iAmount accepts:
        // situation 2 with a draw of 80 gives 0, stored as 1. Running contracts keep their amount,
        // which was fixed at signing.
        const i32x iStep = x < 26.0f ? 0 : x < 52.0f ? -1 : x < 78.0f ? 1 : x < 89.0f ? -2 : 2;
        oSituation.iSet(EROW_Index, i, std::clamp(oSituation.iGet(EROW_Index, i) + iStep, 1, 7));
    }
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_Sponsor::m_fn_vYearTurn(const Timer_CTime *)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0)
        return 0;
    DBS_CAccessor oKey(m_poDatabase, m_iTable & ~0xFF), oState = SP(SP_State), oRefused = SP(SP_Refused), oAgreement = SP(SP_AgreementDate);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        oAgreement.iSet(EROW_Index, i, 0);
        // The list and the state are both reset: with the state alone set to Free,
        // AskingForSecondarySponsor would still find the team in the list and refuse it. Contracts
        // keep their state and their end.
        oRefused.SetListSize(EROW_Index, i, 0);
        if (oState.iGet(EROW_Index, i) == GM2_SPONSOR_STATE_Refused)
            oState.iSet(EROW_Index, i, GM2_SPONSOR_STATE_Free);
    }
    return 0;
}

i32x GM2_CGameProcess_Sponsor::m_fn_vOpeningSigning()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    m_iTable = GM2_fn_iTableJoin(m_poDatabase, "DYN_secondary_sponsor");
    if (!m_poDatabase || m_iTable == 0)
        return 0;
    DBS_CAccessor oDivision(m_poDatabase, 0x2D08);
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, true))
    {
        const i32x iDivision = oDivision.iGet(EROW_Key, iTeam);
        if ((iDivision != 10 && iDivision != 11) || RegFire1(IsHumanTeam, iTeam) != 0)
            continue;
        // Gives each computer team of the two divisions one unannounced try, and a second one for
        // draws above 50. The second try cannot pick the sponsor just signed, as it is under
        // contract by then. m_iToday is normally 0 here, so the contracts start at the current
        // date.
        m_fn_vSignComputerTeam(iTeam, false);
        if (GM2_fn_fPercent() > 50.0f)
            m_fn_vSignComputerTeam(iTeam, false);
    }
    return 0;
}
