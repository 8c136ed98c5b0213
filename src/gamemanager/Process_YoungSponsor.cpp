// The young-rider sponsors process. The player's offers come from the scripts: the rider, the
// team and the pack level are checked before anything is read through them.
#include "gamemanager/Process_YoungSponsor.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"

// Handles the sponsoring of young riders along two paths that meet in m_fn_vSign. The day handler
// lets computer teams look for a rider: one draw decides whether a team tries, a second sets the
// pack level, and a third decides whether the candidate accepts. OfferYoungSponsor, reached
// through the signal registry, checks one offer and compares its score with a draw. Each entry
// point fetches the database into m_poDatabase afresh and gives up when there is none. The
// constructor connects the offer slot itself but only binds the day slot.
GM2_CGameProcess_YoungSponsor::GM2_CGameProcess_YoungSponsor()
{
    m_fn_vSetName("YoungSponsor");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_YoungSponsor::m_fn_vDayTurn);
    m_oSlotOfferYoungSponsor.Bind3(this, &GM2_CGameProcess_YoungSponsor::OfferYoungSponsor, "OfferYoungSponsor");
    RegSignal_OfferYoungSponsor()->Connect(&m_oSlotOfferYoungSponsor);
}

GM2_CGameProcess_YoungSponsor::~GM2_CGameProcess_YoungSponsor()
{
    // Both slots were bound to this object, so they are detached while it is still whole.
    m_oSlotDay.DisconnectAll();
    m_oSlotOfferYoungSponsor.DisconnectAll();
}

bool GM2_CGameProcess_YoungSponsor::s_fn_bTries(i32x _iDivision, i32x n, f32x w)
{
    // The more riders a team already sponsors, the smaller the limit, and from five on it stops
    // trying. With n = 1 a draw of 3.5 passes in division 10 (limit 4) but fails in division 11
    // (limit 2).
    if (_iDivision == 10)
        return (n == 0 && w <= 6.0f) || (n == 1 && w <= 4.0f) || ((n == 2 || n == 3) && w <= 2.0f) || (n == 4 && w <= 1.0f);
    if (_iDivision == 11)
        return (n == 0 && w <= 4.0f) || (n == 1 && w <= 2.0f) || ((n == 2 || n == 3) && w <= 1.0f) || (n == 4 && w <= 0.5f);
    return false;
}

i32x GM2_CGameProcess_YoungSponsor::s_fn_iPackLevel(i32x _iDivision, f32x u)
{
    // The limits are cumulative: a draw of 75 misses 60 but not 90 and gives level 2, while below
    // it misses both 10 and 60 and gives level 1. The day turn gets here only for divisions 10 and
    // 11, as s_fn_bTries rejects the others.
    if (_iDivision == 10)
        return u <= 60.0f ? 3 : u <= 90.0f ? 2 : 1;
    return u <= 10.0f ? 3 : u <= 60.0f ? 2 : 1;
}

bool GM2_CGameProcess_YoungSponsor::s_fn_bAccepts(i32x s, f32x v)
{
    static const f32x s_a6_fLimits[6] = {5.0f, 15.0f, 30.0f, 40.0f, 65.0f, 85.0f};
    if (s == 7 || s == 8)
        return true;
    // The range test comes before the lookup and keeps the index within 0 to 5; a class outside 1
    // to 8 refuses. Class 4 accepts a draw of 38, since its limit is 40.
    return s >= 1 && s <= 6 && v <= s_a6_fLimits[s - 1];
}

i32x GM2_CGameProcess_YoungSponsor::s_fn_iOfferScore(i32x _iNegotiation, i32x _iLevel, i32x E, i32x F)
{
    // Indexed by the negotiation value; one outside 0 to 10 adds nothing, the same as a value of
    // 4.
    static const i32x s_a11_iManager[11] = {-40, -30, -20, -10, 0, 5, 10, 15, 20, 25, 30};
    i32x iScore = _iNegotiation >= 0 && _iNegotiation <= 10 ? s_a11_iManager[_iNegotiation] : 0;
    iScore += _iLevel == 1 ? -5 : _iLevel == 3 ? 10 : 0;
    struct SRelated
    {
        i32x m_iCountry, m_iScore;
    };
    struct SRow
    {
        i32x m_iRider, m_iSame;
        std::vector<SRelated> m_aoRelated;
    };
    // Each row gives a rider country, the bonus for a team of that same country, and bonuses for
    // related ones. Negotiation 6 (10), level 3 (10), rider country 1 and team country 29 (30)
    // score 50. An unrelated team country adds 5, and a rider country without a row adds 15
    // whatever the team's.
    static const std::vector<SRow> s_aoRows = {{1, 50, {{29, 30}}},          {2, 50, {{17, 30}}}, {3, 50, {{4, 25}}},
                                               {4, 50, {{5, 40}, {3, 20}}},  {5, 50, {{4, 40}}},  {6, 50, {}},
                                               {7, 50, {}},                  {10, 50, {{5, 20}, {7, 20}}},
                                               {17, 50, {{2, 20}, {7, 20}}}, {20, 5, {{3, 20}, {5, 10}}},
                                               {29, 50, {{1, 40}}}};
    for (const SRow &roRow : s_aoRows)
    {
        if (roRow.m_iRider != E)
            continue;
        if (F == E)
            return iScore + roRow.m_iSame;
        for (const SRelated &roRelated : roRow.m_aoRelated)
            if (roRelated.m_iCountry == F)
                return iScore + roRelated.m_iScore;
        return iScore + 5;
    }
    return iScore + 15;
}

// Tests neither the level nor the current sponsor: both callers have already found column 0x1178
// at 0, and a call without that test would overwrite a sponsor.
void GM2_CGameProcess_YoungSponsor::m_fn_vSign(i32x _iCyclist, i32x _iTeam, i32x _iLevel)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return;
    DBS_CAccessor(m_poDatabase, 0x1178).iSet(EROW_Key, _iCyclist, _iTeam);
    DBS_CAccessor(m_poDatabase, 0x1179).iSet(EROW_Key, _iCyclist, _iLevel);
    const char *szTeam = DBS_CAccessor(m_poDatabase, 0x2D1D).szGet(EROW_Key, _iTeam);
    const char *szFirst = DBS_CAccessor(m_poDatabase, 0x111E).szGet(EROW_Key, _iCyclist);
    const char *szLast = DBS_CAccessor(m_poDatabase, 0x111D).szGet(EROW_Key, _iCyclist);
    // A null name is replaced by empty text, since %s needs a valid string.
    LOG_LINE("%s is sponsorizing %s %s with a pack of level %d", szTeam ? szTeam : "", szFirst ? szFirst : "", szLast ? szLast : "", _iLevel);
    const i32x s = DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, _iCyclist);
    if (RegFire1(IsHumanTeam, _iTeam) != 0)
    {
        const i32x iNews = RegFire4(CreateNews, 7, 544 + Plat_fn_iRand() % 3, 181, 1);
        RegFire3(SetNewsSender, iNews, 2, _iCyclist);
        RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
        RegFire2(SetNewsTeam, iNews, _iTeam);
        RegFire2(SetNewsCyclist, iNews, _iCyclist);
        static const i32x s_a5_iBonus[5] = {22, 24, 26, 28, 30};
        const i32x iBonus = s >= 4 && s <= 8 ? s_a5_iBonus[s - 4] : 20;
        // Level 3 starts from 25, levels 1 and 2 from 10. With level 3 and class 6 the sum is 25 +
        // 0 to 5 + 26, so 51 to 56 points.
        const i32x iPoints = (_iLevel == 3 ? 25 : 10) + Plat_fn_iRand() % 6 + iBonus;
        DBS_CAccessor(m_poDatabase, 0x1E14).iAdd(EROW_Key, GM2_fn_iPlayerManager(m_poDatabase), iPoints);
    }
    else
    {
        const f32x x = GM2_fn_fPercent();
        static const f32x s_a8_fLimits[8] = {1.0f, 1.0f, 2.0f, 5.0f, 15.0f, 40.0f, 60.0f, 100.0f};
        // The first branch also takes classes of 0 and below, which keeps the index from going
        // negative; above 8 there is no news. Class 6 makes news for a draw up to 40.
        const bool bNews = s <= 2 ? x <= 1.0f : s <= 8 && x <= s_a8_fLimits[s - 1];
        if (bNews)
        {
            const i32x iNews = RegFire4(CreateNews, 7, 517 + GM2_fn_iDraw(0, 4), 512 + GM2_fn_iDraw(0, 4), 1);
            RegFire3(SetNewsSender, iNews, 6, 1);
            RegFire3(SetNewsPrivate, iNews, 0, 1);
            RegFire2(SetNewsTeam, iNews, _iTeam);
            RegFire2(SetNewsCyclist, iNews, _iCyclist);
        }
    }
    // Comes after both branches, when the sponsor, the level and the manager's points are written.
    fn_vSendSynchronization(m_poDatabase);
}

i32x GM2_CGameProcess_YoungSponsor::OfferYoungSponsor(i32x _iCyclist, i32x _iTeam, i32x _iLevel)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    // These tests precede the reads by rider and team key below. An offer that fails here leaves a
    // report row and no news.
    if (!DBS_CAccessor(m_poDatabase, 0x1100).IsKey(_iCyclist) || !GM2_fn_bIsCareerTeam(m_poDatabase, _iTeam) || _iLevel < 1 || _iLevel > 3)
    {
        GM2_fn_vReportRow("young sponsor", fn_szFormat("offer of team %d to rider %d with a pack of level %d refused", _iTeam, _iCyclist, _iLevel));
        return 0;
    }
    const i32x iManager = RegFire1(GetManagerIdFromTeam, _iTeam);
    const i32x iScore = s_fn_iOfferScore(DBS_CAccessor(m_poDatabase, 0x1E13).iGet(EROW_Key, iManager), _iLevel,
                                         DBS_CAccessor(m_poDatabase, 0x1108).iGet(EROW_Key, _iCyclist), DBS_CAccessor(m_poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam));
    const f32x h = GM2_fn_fPercent();
    // A rider who already has a sponsor refuses whatever the draw, and falls through to the same
    // refusal news as a failed draw.
    if (h <= f32x(iScore) && DBS_CAccessor(m_poDatabase, 0x1178).iGet(EROW_Key, _iCyclist) == 0)
    {
        m_fn_vSign(_iCyclist, _iTeam, _iLevel);
        return 1;
    }
    const i32x iNews = RegFire4(CreateNews, 7, 553 + Plat_fn_iRand() % 3, 689, 1);
    RegFire3(SetNewsSender, iNews, 2, _iCyclist);
    RegFire3(SetNewsPrivate, iNews, 1, _iTeam);
    RegFire2(SetNewsTeam, iNews, _iTeam);
    RegFire2(SetNewsCyclist, iNews, _iCyclist);
    return 0;
}

i32x GM2_CGameProcess_YoungSponsor::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    const i32x iMonth = _poDate->m_fn_iGetMonth();
    if (iMonth < 3 || iMonth > 5)
        return 0;
    // Placed after the early returns, so that each start of the log block is matched by the end
    // below.
    m_fn_vLogStart();
    DBS_CAccessor oKey(m_poDatabase, 0x1100), oTeamOf(m_poDatabase, 0x1105), oSponsor(m_poDatabase, 0x1178), oArea(m_poDatabase, 0x1170),
        oAreas(m_poDatabase, 0x2D6A), oDivision(m_poDatabase, 0x2D08);
    for (i32x iTeam : GM2_fn_aiGetCareerTeams(m_poDatabase, false))
    {
        if (RegFire1(IsHumanTeam, iTeam) != 0)
            continue;
        i32x n = 0;
        // Counted anew on each turn from the column m_fn_vSign writes, so earlier signings weigh
        // on the limit in s_fn_bTries.
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
            n += oSponsor.iGet(EROW_Index, i) == iTeam;
        const i32x iDivision = oDivision.iGet(EROW_Key, iTeam);
        if (!s_fn_bTries(iDivision, n, GM2_fn_fPercent()))
            continue;
        const i32x iLevel = s_fn_iPackLevel(iDivision, GM2_fn_fPercent());
        i32x iCandidate = 0;
        // Takes the first unsponsored rider of the free-rider team, in row order, whose area is in
        // the team's list. The break leaves only the area loop; the iCandidate test ends this one.
        for (i32x i = 0; i < oKey.GetNumRows() && iCandidate == 0; i++)
        {
            if (oSponsor.iGet(EROW_Index, i) != 0 || oTeamOf.iGet(EROW_Index, i) != DYN_team_YOUNG_FREE_RIDERS)
                continue;
            for (i32x k = 0; k < oAreas.GetListSize(EROW_Key, iTeam); k++)
                if (oAreas.iListGet(EROW_Key, iTeam, k) == oArea.iGet(EROW_Index, i))
                {
                    iCandidate = oKey.iGet(EROW_Index, i);
                    break;
                }
        }
        // Without a candidate nothing is read for key 0. After a refusal the team tries no second
        // rider this turn.
        if (iCandidate != 0 && s_fn_bAccepts(DBS_CAccessor(m_poDatabase, 0x1153).iGet(EROW_Key, iCandidate), GM2_fn_fPercent()))
            m_fn_vSign(iCandidate, iTeam, iLevel);
    }
    m_fn_vLogEnd();
    return 0;
}
