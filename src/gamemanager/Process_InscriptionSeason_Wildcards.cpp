// The wildcard rounds (open, ask, decide) of the races that invite on request, and the national
// squads of the two world championships; run from the season inscription's day handler.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Database.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include "databaseserver/DBS_Query.h"
#include "gamemanager/Common.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/Process_InscriptionSeason.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>

namespace
{
// One country with the races its teams ask for without any draw or rider check.
struct SHomeRaces
{
    i32x m_iCountry;
    std::vector<i32x> m_aiRaces;
};

// Races for which a second-division team of the country always asks.
const std::vector<SHomeRaces> &fn_roHomeRaces()
{
    // Built on the first call and kept, so the reference returned stays valid. Each country
    // appears once, and the caller relies on that when it stops at the first match.
    static const std::vector<SHomeRaces> s_oHome = {
        {1, {12, 49}},
        {2, {139, 19, 91, 5, 53, 172}},
        {3, {133, 11, 13, 4, 15, 87, 19, 91, 28, 92}},
        {4, {133, 11, 13, 4, 173, 15, 87, 26, 93, 168, 92}},
        {5, {11, 13, 4, 173, 15, 87, 93}},
        {7, {26, 168}},
        {17, {133, 139, 19, 91, 5, 26, 168, 28, 53, 172}},
        {29, {133, 12, 49}},
        {30, {359}},
        {33, {359}},
        {54, {359}}};
    return s_oHome;
}

i32x fn_iRankPoints(i32x _iRank)
{
    // Slot 0 is a filler so that the rank can be used as the index: rank 1 gives 15, rank 11 gives
    // 1, and any rank outside 1 to 11 gives 0.
    static const i32x sa_iPoints[12] = {0, 15, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1};
    return _iRank >= 1 && _iRank <= 11 ? sa_iPoints[_iRank] : 0;
}

bool fn_bIsHuman(DBS_CDatabase *_poDatabase, i32x _iTeam)
{
    return DBS_CAccessor(_poDatabase, 0x2D40).iGet(EROW_Key, _iTeam) != 0;
}

bool fn_bIsDate(const Timer_CTime &_roDate, i32x _iDay, i32x _iMonth)
{
    // The year is not compared, so a date matches once in every season.
    return _roDate.m_fn_iGetMDay() == _iDay && _roDate.m_fn_iGetMonth() == _iMonth;
}

// Same calendar day of two time values.
bool fn_bSameDay(i32x _iTimeA, i32x _iTimeB)
{
    // Both times are broken down to year and day of the year, so the hour plays no part and the
    // same day of another year does not match.
    Timer_CTime oA, oB;
    oA.m_fn_vSetLocalTime(_iTimeA);
    oB.m_fn_vSetLocalTime(_iTimeB);
    return oA.m_fn_iGetYear() == oB.m_fn_iGetYear() && oA.m_fn_iGetYDay() == oB.m_fn_iGetYDay();
}
} // namespace

// ------------------------------------------------------------------------------------------
// Calendar

void GM2_CGameProcess_InscriptionSeason::m_fn_vWildcardsAndWorlds()
{
    // Decides from m_oDate which steps fall on this day: fixed dates for three major races, dates
    // counted back from the first stage for the other races on request, and two fixed dates for
    // the national squads. The steps are tied to single days, so the day turn has to run for each
    // day; a step whose day is skipped is not made up later.
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return;
    struct SMajor
    {
        i32x m_iRace, m_iMonth, m_iOpen, m_iAsk, m_iDecide;
    };
    // Race, month, then the days of opening, asking and deciding. Race 135 opens on day 1 of month
    // 3, asks on day 8 and decides on day 31.
    static const SMajor sa_oMajor[3] = {{135, 3, 1, 8, 31}, {25, 5, 1, 9, 24}, {18, 7, 1, 8, 24}};
    for (const SMajor &roMajor : sa_oMajor)
    {
        // A database without this race is accepted; the race is passed over.
        if (!DBS_CAccessor(poDatabase, 0x85FF).IsKey(roMajor.m_iRace))
            continue;
        if (fn_bIsDate(m_oDate, roMajor.m_iOpen, roMajor.m_iMonth))
            m_fn_vOpenWildcards(roMajor.m_iRace);
        else if (fn_bIsDate(m_oDate, roMajor.m_iAsk, roMajor.m_iMonth))
            m_fn_vAskWildcards(roMajor.m_iRace);
        else if (fn_bIsDate(m_oDate, roMajor.m_iDecide, roMajor.m_iMonth))
            m_fn_vDecideWildcards(roMajor.m_iRace, &GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScoreMajor);
    }

    // The races that invite on request, by the date of their first stage.
    struct SRace
    {
        i32x m_iRace, m_iDate;
    };
    std::vector<SRace> aoRaces;
    DBS_CAccessor oRaceKey(poDatabase, 0x8500);
    DBS_CAccessor oDate(poDatabase, "STA_race.fkIDfirst_stage.STA_stage.gene_i_computed_date");
    DBS_CAccessor oInvitation(poDatabase, "STA_race.fkIDnewUCI_class.STA_UCI_class.fkIDtype_invitation");
    for (i32x i = 0; i < oRaceKey.GetNumRows(); i++)
        if (oInvitation.iGet(EROW_Index, i) == 4)
            aoRaces.push_back({oRaceKey.iGet(EROW_Index, i), oDate.iGet(EROW_Index, i)});
    // When several races have a step on the same day, the one that starts earlier is handled
    // first.
    std::stable_sort(aoRaces.begin(), aoRaces.end(), [](const SRace &_roA, const SRace &_roB) { return _roA.m_iDate < _roB.m_iDate; });
    const i32x iToday = m_oDate.m_fn_iGetTime();
    for (const SRace &roRace : aoRaces)
    {
        // The steps lie 35, 28 and 14 days before the first stage. A race starting on day 100 of
        // the year opens on day 65, asks on day 72 and decides on day 86.
        if (fn_bSameDay(roRace.m_iDate, iToday + 35 * 86400))
            m_fn_vOpenWildcards(roRace.m_iRace);
        else if (fn_bSameDay(roRace.m_iDate, iToday + 28 * 86400))
            m_fn_vAskWildcards(roRace.m_iRace);
        else if (fn_bSameDay(roRace.m_iDate, iToday + 14 * 86400))
            m_fn_vDecideWildcards(roRace.m_iRace, &GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScore);
    }

    // The squads are built in two rounds. The first date stores a wide selection as the roster of
    // each national team; the second takes its candidates from those stored rosters, so it depends
    // on the first round having run.
    if (fn_bIsDate(m_oDate, 1, 9))
    {
        fn_vFillNationalTeams();
        m_fn_vPreselectNationalTeams(175);
        m_fn_vPreselectNationalTeams(248);
    }
    else if (fn_bIsDate(m_oDate, 20, 9))
    {
        fn_vFillNationalTeams();
        m_fn_vSelectNationalTeams(175);
        m_fn_vSelectNationalTeams(248);
    }
}

// ------------------------------------------------------------------------------------------
// The three phases

void GM2_CGameProcess_InscriptionSeason::m_fn_vOpenWildcards(i32x _iRace)
{
    // Offers the race to human teams. Any state other than FirstDivision is replaced by
    // WildcardOpen, including HumanListed from the daily list check. Computer teams are not
    // touched before the asking step, which requires that they have no state yet.
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oNational(poDatabase, 0x2D42), oLink(poDatabase, 0x2D40);
    DBS_CAccessor oUser(poDatabase, "DYN_team.fkIDuser_duplicate");
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        if (oUser.iGet(EROW_Index, i) != 0 && oNational.iGet(EROW_Index, i) == 0 &&
            RegFire2(GetInvitationState, iTeam, _iRace) != GM2_INVITATION_FirstDivision)
            RegFire3(SetInvitationState, iTeam, _iRace, GM2_INVITATION_WildcardOpen);
    }
    // A second pass, so that the news goes out after the states of all teams are written. It tests
    // 0x2D40, the column m_fn_vSendNewsToTeam asserts on, while the pass above tests
    // fkIDuser_duplicate.
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        if (oLink.iGet(EROW_Index, i) != 0 && RegFire2(GetInvitationState, iTeam, _iRace) != GM2_INVITATION_FirstDivision)
            m_fn_vSendNewsToTeam(_iRace, iTeam, 2, 11, 11);
    }
    fn_vSendSynchronization(poDatabase);
}

// Lets the computer teams ask. A team must be in division 11, have a 0x2D01 value of 1, have no
// user and have no state for this race yet; then its own wish decides. Teams that pass are set to
// Asked, which is the state the decision collects.
void GM2_CGameProcess_InscriptionSeason::m_fn_vAskWildcards(i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    m_fn_vSendNewsToStates(_iRace, 1 << GM2_INVITATION_FirstDivision, 3, 12);
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oDivision(poDatabase, 0x2D08), oState(poDatabase, 0x2D01), oLink(poDatabase, 0x2D40);
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        // The wish is tested last because it walks through the riders and may draw a random
        // number; teams ruled out earlier cost neither.
        if (oDivision.iGet(EROW_Index, i) == 11 && oState.iGet(EROW_Index, i) == 1 && oLink.iGet(EROW_Index, i) == 0 &&
            RegFire2(GetInvitationState, iTeam, _iRace) < 0 && m_fn_bWantsWildcard(iTeam, _iRace))
            RegFire3(SetInvitationState, iTeam, _iRace, GM2_INVITATION_Asked);
    }
    // Sent after the loop, because the recipients are found by the state that the loop writes.
    m_fn_vSendNewsToStates(_iRace, 1 << GM2_INVITATION_Asked, 4, 15);
    fn_vSendSynchronization(poDatabase);
}

// Ranks the teams that asked and accepts as many as there are free places. The score function is
// passed in because major races are rated differently from the others. Afterwards the race is
// closed and the teams that take part are informed.
void GM2_CGameProcess_InscriptionSeason::m_fn_vDecideWildcards(i32x _iRace, GM2_tdWildcardScore _pfnScore)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    // Fixed before any answer is written, so the acceptances below do not shift the limit. A full
    // race gives 0 or less and then nobody is accepted, since ranks start at 0.
    const i32x iFree = RegFire1(GetMaxTeamForRace, _iRace) - i32x(GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true).size());
    struct SAsk
    {
        i32x m_iTeam, m_iScore;
    };
    std::vector<SAsk> aoAsks;
    DBS_CAccessor oTeam(poDatabase, 0x2E01), oState(poDatabase, 0x2E03);
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, false))
        if (oState.iGet(EROW_Key, iTeamRace) == GM2_INVITATION_Asked)
        {
            const i32x iTeam = oTeam.iGet(EROW_Key, iTeamRace);
            // The scores are worked out for all askers before the first state changes, so an
            // answer cannot influence a rating.
            aoAsks.push_back({iTeam, (this->*_pfnScore)(iTeam, _iRace)});
        }
    // The rank is the number of teams ahead, and the tie rule makes it unique, so no more teams
    // pass than there are places. With two places and scores 12, 20 and 12 the ranks are 1, 0 and
    // 2: the first two teams are accepted and the third is refused.
    for (size_t i = 0; i < aoAsks.size(); i++)
    {
        // A higher score ranks ahead; on equal scores the earlier row.
        i32x iRank = 0;
        for (size_t j = 0; j < aoAsks.size(); j++)
            if (aoAsks[j].m_iScore > aoAsks[i].m_iScore || (aoAsks[j].m_iScore == aoAsks[i].m_iScore && j < i))
                iRank++;
        const bool bAccepted = iRank < iFree;
        // The news is limited to human teams, as m_fn_vSendNewsToTeam requires.
        if (fn_bIsHuman(poDatabase, aoAsks[i].m_iTeam))
        {
            if (bAccepted)
                m_fn_vSendNewsToTeam(_iRace, aoAsks[i].m_iTeam, 6, 8, 1);
            else
                m_fn_vSendNewsToTeam(_iRace, aoAsks[i].m_iTeam, 35, 36, 1);
        }
        RegFire3(SetInvitationState, aoAsks[i].m_iTeam, _iRace, bAccepted ? GM2_INVITATION_Subscribed : GM2_INVITATION_Refused);
    }
    // Closes the race, so the daily list check no longer gives its listed human teams a new state.
    DBS_CAccessor(poDatabase, 0x850D).iSet(EROW_Key, _iRace, 1);
    // Comes after the answers so that newly accepted teams are among the recipients.
    m_fn_vSendNewsToStates(_iRace, (1 << GM2_INVITATION_Subscribed) | (1 << GM2_INVITATION_FirstDivision), 5, 7);
    fn_vSendSynchronization(poDatabase);
}

// ------------------------------------------------------------------------------------------
// Requests of the computer teams

bool GM2_CGameProcess_InscriptionSeason::m_fn_bChanceTest(i32x _iTeam, i32x _iBase, i32x _iLeaderType, i32x _iCountry)
{
    // The chance in percent is built up from the base, the leaders and the number of riders from
    // one country. It may exceed 100, which makes the wish certain.
    i32x iChance = _iBase;
    // The leader type counts whatever the rider's country, as -1 stands for any; the type 28
    // leader below must come from the given country.
    if (m_fn_bHasLeaderType(_iTeam, _iLeaderType, -1))
        iChance += 100;
    if (m_fn_bHasLeaderType(_iTeam, 28, _iCountry))
        iChance += 50;
    const i32x iCount = m_fn_iCountCyclists(_iTeam, _iCountry, -1);
    // Two or three riders from the country add 15, four or five add 30, six or more add 50. A base
    // of 20 with two such riders and no leader gives 35.
    iChance += iCount >= 6 ? 50 : (iCount > 3 ? 30 : (iCount > 1 ? 15 : 0));
    return 100.0f * (f32x(Plat_fn_iRand()) / 32767.0f) < f32x(iChance);
}

// The answer may rest on a random draw, so two calls for the same team and race can differ; the
// asking step calls it once per team and stores the result as a state. A race with no rule of its
// own is wanted just by teams that have it as a home race.
bool GM2_CGameProcess_InscriptionSeason::m_fn_bWantsWildcard(i32x _iTeam, i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iCountry = DBS_CAccessor(poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam);
    for (const SHomeRaces &roHome : fn_roHomeRaces())
        if (roHome.m_iCountry == iCountry)
        {
            if (std::find(roHome.m_aiRaces.begin(), roHome.m_aiRaces.end(), _iRace) != roHome.m_aiRaces.end())
                return true;
            // The country has no second entry, so the search ends and the rules for the race
            // decide.
            break;
        }

    auto fn_fDraw = []() { return fn_poGetRandom()->m_fn_fRandRange(0.0f, 100.0f); };
    const i32x iUCIRank = DBS_CAccessor(poDatabase, 0x2D22).iGet(EROW_Key, _iTeam);
    // Looks up the base chance for the team's country in a small table of pairs and falls back to
    // the second argument. For race 18, country 17 gives 70 and an unlisted country 20.
    auto fn_iBase = [iCountry](std::initializer_list<std::pair<i32x, i32x>> _oTable, i32x _iOther) {
        for (const auto &roEntry : _oTable)
            if (roEntry.first == iCountry)
                return roEntry.second;
        return _iOther;
    };
    switch (_iRace)
    {
    case 4:
    case 11:
    // The chance rises by 3 percent per point of the team's best value. A best value of 50 gives 3
    // * 50 - 110 = 40 percent; at 36 or below the limit is negative and the team does not ask.
    case 13: return fn_fDraw() < 3.0f * m_fn_fGetBestCarac(_iTeam, 8) - 110.0f;
    case 15:
    case 87:
    // The same kind of line for another characteristic, starting higher: a best value of 60 gives
    // 3 * 60 - 155 = 25 percent.
    case 173: return fn_fDraw() < 3.0f * m_fn_fGetBestCarac(_iTeam, 1) - 155.0f;
    case 5: return m_fn_iCountCyclists(_iTeam, 17, -1) > 1 || m_fn_iCountCyclists(_iTeam, 2, -1) > 4;
    // With a value of 1 the count goes by column 0x117F, and the country argument of -1 is not
    // looked at.
    case 12: return m_fn_iCountCyclists(_iTeam, -1, 1) > 3 || m_fn_bHasLeaderType(_iTeam, 31, -1);
    case 49: return m_fn_bHasLeaderType(_iTeam, 31, -1);
    // The last two arguments are the leader type worth 100 points and the country whose riders are
    // counted. Races 25 and 135 follow the same scheme with their own values.
    case 18: return m_fn_bChanceTest(_iTeam, fn_iBase({{1, 100}, {29, 100}, {2, 50}, {4, 50}, {17, 70}}, 20), 31, 1);
    case 19:
    case 53: return m_fn_iCountCyclists(_iTeam, 17, -1) > 1;
    case 25: return m_fn_bChanceTest(_iTeam, fn_iBase({{2, 50}, {3, 100}, {17, 100}, {4, 80}}, 20), 29, 3);
    case 26: return m_fn_bHasLeaderType(_iTeam, 28, -1);
    case 74: return iUCIRank <= 5;
    case 77: return m_fn_iCountCyclists(_iTeam, 2, -1) > 4 || iUCIRank <= 6;
    case 91: return m_fn_iCountCyclists(_iTeam, 1, -1) > 3 || m_fn_bHasLeaderType(_iTeam, 31, -1);
    case 93: return m_fn_bHasLeaderType(_iTeam, 28, -1) || m_fn_bHasLeaderType(_iTeam, 32, -1);
    case 135:
        return m_fn_bChanceTest(_iTeam,
                                fn_iBase({{1, 10}, {3, 10}, {6, 10}, {2, 100}, {4, 70}, {11, 70}, {5, 15}, {7, 15}, {17, 80}, {18, 50}, {30, 50}, {54, 50}}, 30),
                                30, 2);
    case 139: return m_fn_iCountCyclists(_iTeam, 2, -1) > 4;
    case 172: return m_fn_iCountCyclists(_iTeam, 2, -1) > 4 || m_fn_bHasLeaderType(_iTeam, 30, -1);
    case 28:
    case 92:
    case 133:
    case 168:
    case 359:
        ZV_ASSERT(false, "case not coded");
        LOG_LINE("wildcard not coded for race %s\n", DBS_CAccessor(poDatabase, 0x851D).szGet(EROW_Key, _iRace));
        return false;
    default: return false;
    }
}

// ------------------------------------------------------------------------------------------
// Scores

i32x GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScoreMajor(i32x _iTeam, i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    ZV_ASSERT(false, "not 100% zvm5 design compliant");
    LOG_LINE("not 100%% zvm5 design compliant");
    // Rank points require a UCI score above zero, so a team that has not scored gets none,
    // whatever rank it holds.
    i32x iScore = DBS_CAccessor(poDatabase, 0x2D21).iGet(EROW_Key, _iTeam) > 0
                      ? fn_iRankPoints(DBS_CAccessor(poDatabase, 0x2D5A).iGet(EROW_Key, _iTeam))
                      : 0;
    if (DBS_CAccessor(poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam) == DBS_CAccessor(poDatabase, 0x8501).iGet(EROW_Key, _iRace))
        iScore += 5;
    // W asks for an overall win last year, T for an overall place in the first three, S for a
    // stage win.
    auto W = [&](i32x _iOther) { return m_fn_bRankedLastYear(_iTeam, 1, _iOther); };
    auto T = [&](i32x _iOther) { return m_fn_bRankedLastYear(_iTeam, 3, _iOther); };
    auto S = [&](i32x _iOther) { return m_fn_bWonStageLastYear(_iTeam, _iOther); };
    switch (_iRace)
    {
    case 18:
        // Written as a maximum minus what is missing: a stage win and a top three place are worth
        // 3 each, so both give 6 and neither gives 0. The next line works alike with 2 each.
        iScore += 6 - (S(91) ? 0 : 3) - (T(91) ? 0 : 3);
        iScore += 4 - (S(38) ? 0 : 2) - (T(38) ? 0 : 2);
        iScore += W(49) ? 5 : 0;
        break;
    case 25:
        // Here the points are added directly. Wins in several of these races add up, so this race
        // can bring 10 points on this line and 13 on the next.
        iScore += (S(133) ? 3 : 0) + (T(133) ? 3 : 0) + (S(42) ? 2 : 0) + (T(42) ? 2 : 0);
        iScore += (W(4) ? 5 : 0) + (W(87) ? 5 : 0) + (W(15) ? 3 : 0);
        break;
    case 135:
        iScore += 6 - (S(139) ? 0 : 3) - (T(139) ? 0 : 3);
        iScore += W(77) ? 5 : 0;
        break;
    default: break;
    }
    return iScore;
}

// Rates a team for a race outside the three major ones: points for its rank plus a bonus that
// depends on the race. In the default case a team of the race's country with rank 3 gets 10 + 5 =
// 15.
i32x GM2_CGameProcess_InscriptionSeason::m_fn_iGetWildcardScore(i32x _iTeam, i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    i32x iScore = DBS_CAccessor(poDatabase, 0x2D21).iGet(EROW_Key, _iTeam) > 0
                      ? fn_iRankPoints(DBS_CAccessor(poDatabase, 0x2D5A).iGet(EROW_Key, _iTeam))
                      : 0;
    const bool bSameCountry =
        DBS_CAccessor(poDatabase, 0x2D0A).iGet(EROW_Key, _iTeam) == DBS_CAccessor(poDatabase, 0x8501).iGet(EROW_Key, _iRace);
    switch (_iRace)
    {
    case 5:
    case 19:
    // In these three races the home country brings nothing; the bonus goes to a single team.
    case 53: iScore += _iTeam == 68 ? 10 : 0; break;
    // Each rider whose 0x117F value is 1 counts one point, so a few of them outweigh the home
    // bonus, which is 1 here instead of 5.
    case 12: iScore += (bSameCountry ? 1 : 0) + m_fn_iCountCyclists(_iTeam, -1, 1); break;
    default: iScore += bSameCountry ? 5 : 0; break;
    }
    return iScore;
}

// ------------------------------------------------------------------------------------------
// Last year's results and the team's riders

namespace
{
// Counts a team's result rows in one race and year. With _bStage set it looks for stage wins and
// ignores _iRankBelow; otherwise it looks for overall places better than _iRankBelow.
i32x fn_iCountPalmares(i32x _iYear, i32x _iTeam, i32x _iRace, bool _bStage, i32x _iRankBelow)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    // Without the table the count is 0, so both callers answer no.
    if (!poDatabase || !poDatabase->GetTableByName("DYN_palmares"))
        return 0;
    // The query puts its result into this local subset, and the count at the end is read from the
    // subset, not from the game database.
    DBS_CDatabaseSubset oSubset(poDatabase->GetMemoryBlock(), poDatabase, 0x21FF);
    DBS_CQuery oQuery(&oSubset);
    oQuery.SelectTable("DYN_palmares");
    oQuery.SelectWhereIntEqual("DYN_palmares.gene_i_year", _iYear);
    oQuery.SelectWhereIntEqual("DYN_palmares.fkIDteam", _iTeam);
    oQuery.SelectWhereIntDifferent("DYN_palmares.fkIDcyclist", 0);
    oQuery.SelectWhereIntEqual("DYN_palmares.fkIDrace", _iRace);
    oQuery.SelectWhereIntEqual("DYN_palmares.fkIDclassification", 1);
    if (_bStage)
    {
        oQuery.SelectWhereIntEqual("DYN_palmares.gene_i_rank", 1);
        oQuery.SelectWhereIntDifferent("DYN_palmares.fkIDstage", 0);
    }
    else
    {
        // The comparison is strict, so the caller passes the last accepted rank plus one.
        oQuery.SelectWhereIntLessThan("DYN_palmares.gene_i_rank", _iRankBelow);
        // A stage key of 0 marks an overall result, while the stage branch asks for a key other
        // than 0.
        oQuery.SelectWhereIntEqual("DYN_palmares.fkIDstage", 0);
    }
    oQuery.Execute(false);
    return DBS_CAccessor(&oSubset, 0x21FF).GetNumRows();
}
} // namespace

// Last year is taken from m_oDate, so the date must be set before the scores are computed; the day
// turn does that.
bool GM2_CGameProcess_InscriptionSeason::m_fn_bWonStageLastYear(i32x _iTeam, i32x _iRace)
{
    ZV_ASSERT(false, "need to get the classification id...");
    const i32x iNumRows = fn_iCountPalmares(m_oDate.m_fn_iGetYear() - 1, _iTeam, _iRace, true, 0);
    ZV_ASSERT(iNumRows == 0 || iNumRows == 1, "not a valid num rows!");
    return iNumRows > 0;
}

// Tells whether the team had a rider at _iRank or better overall in last year's race. For a rank
// of 3 the query asks for ranks below 4.
bool GM2_CGameProcess_InscriptionSeason::m_fn_bRankedLastYear(i32x _iTeam, i32x _iRank, i32x _iRace)
{
    ZV_ASSERT(false, "need to get the classification id...");
    return fn_iCountPalmares(m_oDate.m_fn_iGetYear() - 1, _iTeam, _iRace, false, _iRank + 1) > 0;
}

// Stops at the first rider of the given type. A country of -1 accepts riders from anywhere; a team
// without riders gives false.
bool GM2_CGameProcess_InscriptionSeason::m_fn_bHasLeaderType(i32x _iTeam, i32x _iLeaderType, i32x _iCountry)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oType(poDatabase, 0x110B), oCountry(poDatabase, 0x1108);
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, _iTeam))
        if (oType.iGet(EROW_Key, iCyclist) == _iLeaderType && (_iCountry == -1 || oCountry.iGet(EROW_Key, iCyclist) == _iCountry))
            return true;
    return false;
}

// Counts in one of two ways, not both: with _iValue -1 by country, otherwise by the value in
// 0x117F with the country ignored. Passing -1 for both does not count the whole team, because the
// country is then compared with -1.
i32x GM2_CGameProcess_InscriptionSeason::m_fn_iCountCyclists(i32x _iTeam, i32x _iCountry, i32x _iValue)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    DBS_CAccessor oCountry(poDatabase, 0x1108), oMarked(poDatabase, 0x117F);
    i32x iCount = 0;
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(poDatabase, _iTeam))
        if (_iValue == -1 ? oCountry.iGet(EROW_Key, iCyclist) == _iCountry : oMarked.iGet(EROW_Key, iCyclist) == _iValue)
            iCount++;
    return iCount;
}

// Returns the highest value among the team's riders, or 0 for a team without riders, which keeps
// such a team below the limits in m_fn_bWantsWildcard.
f32x GM2_CGameProcess_InscriptionSeason::m_fn_fGetBestCarac(i32x _iTeam, i32x _iCarac)
{
    f32x fBest = 0.0f;
    bool bFirst = true;
    for (i32x iCyclist : GM2_fn_aiGetTeamCyclists(GM2_fn_poGetDatabase(), _iTeam))
    {
        const f32x fValue = RegFire2(GetCyclistCarac, _iCarac, iCyclist);
        // The first rider sets the mark unconditionally, so the result is right even if the values
        // are negative.
        if (bFirst || fValue > fBest)
            fBest = fValue;
        bFirst = false;
    }
    return fBest;
}

// ------------------------------------------------------------------------------------------
// World championship squads

i32x GM2_CGameProcess_InscriptionSeason::s_fn_iGetNationalSquadSize(i32x _iRaceClass, i32x _iCountryClass, bool _bFinal)
{
    // Rows 0 and 1 are the sizes for the preselection, rows 2 and 3 those for the final squad;
    // within each pair the second row is for the ITT class. Every final size is below the matching
    // preselection size.
    static const i32x sa4_iSizes[4][4] = {{15, 12, 9, 6}, {8, 6, 4, 3}, {12, 10, 7, 5}, {6, 5, 3, 2}};
    if (_iRaceClass != STA_UCI_class_WorldChampionship && _iRaceClass != STA_UCI_class_WorldChampionshipITT)
    {
        ZV_ASSERT(false, "not a valid UCI class for a world championship");
        return 0;
    }
    const i32x iRow = (_bFinal ? 2 : 0) + (_iRaceClass == STA_UCI_class_WorldChampionship ? 0 : 1);
    // Country classes 1 to 3 have their own column and any other value falls into the last and
    // smallest one. A final ITT squad of country class 2 uses row 3, column 1, which is 5.
    const i32x iColumn = _iCountryClass >= 1 && _iCountryClass <= 3 ? _iCountryClass - 1 : 3;
    return sa4_iSizes[iRow][iColumn];
}

// Ranks the candidates and stores the best as the team's roster for the race, replacing the
// selection of an earlier round. Both squad rounds end here and differ in the candidates and the
// size they pass.
void GM2_CGameProcess_InscriptionSeason::m_fn_vRankNational(i32x _iRace, i32x _iTeam, const std::vector<i32x> &_roCandidates, i32x _iSize)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    // Stays null for another race class or an unlisted relief. The ranking is then skipped and an
    // empty roster is stored.
    GM2_tdCriteriumFunction pfnCriterium = nullptr;
    if (iClass == STA_UCI_class_WorldChampionshipITT)
        pfnCriterium = GM2_fn_fCriteriumNationalD;
    else if (iClass == STA_UCI_class_WorldChampionship)
        switch (DBS_CAccessor(poDatabase, "STA_race.fkIDfirst_stage.STA_stage.fkIDrelief").iGet(EROW_Key, _iRace))
        {
        case 1: pfnCriterium = GM2_fn_fCriteriumNationalA; break;
        case 2: pfnCriterium = GM2_fn_fCriteriumNationalB; break;
        case 4: pfnCriterium = GM2_fn_fCriteriumNationalC; break;
        default: break;
        }
    GM2_CRoster oRoster;
    if (pfnCriterium && !_roCandidates.empty())
    {
        GM2_CRankTable oRanks;
        oRanks.m_fn_iComputeFor(poDatabase, _roCandidates, pfnCriterium, 2000, 1);
        const CCyclistRanks &roRanks = oRanks.m_fn_roGetRanks();
        for (i32x i = 0; i < roRanks.m_fn_iGetNumCyclists(); i++)
            if (roRanks.m_fn_iGetRank(i, 0) < _iSize)
                oRoster.m_fn_vAddCyclist(roRanks.m_fn_iGetCyclist(i), 0);
    }
    // The roster is a local object, so the pointer is valid just for the duration of this call.
    RegFire3(SetRoster, _iRace, _iTeam, &oRoster);
}

// Registers each national team for the race and gives it a wide first squad. The rider table is
// walked once per national team, which is acceptable for something done on one day of the season.
// A race missing from the database is skipped.
void GM2_CGameProcess_InscriptionSeason::m_fn_vPreselectNationalTeams(i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x85FF).IsKey(_iRace))
        return;
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    DBS_CAccessor oTeamKey(poDatabase, 0x2D00), oNational(poDatabase, 0x2D42), oCountryClass(poDatabase, 0x2D0A, 0x4E04);
    DBS_CAccessor oNationalTeam(poDatabase, "DYN_cyclist.fkIDnationalteam"), oState(poDatabase, 0x110A);
    DBS_CAccessor oPoints(poDatabase, "DYN_cyclist.fitness_f_race_points"), oCyclistKey(poDatabase, 0x1100);
    for (i32x i = 0; i < oTeamKey.GetNumRows(); i++)
    {
        if (oNational.iGet(EROW_Index, i) == 0)
            continue;
        const i32x iTeam = oTeamKey.iGet(EROW_Index, i);
        std::vector<i32x> aiCandidates;
        // A candidate belongs to this national team, has a state other than 5 and has more than 5
        // race points.
        for (i32x c = 0; c < oCyclistKey.GetNumRows(); c++)
            if (oNationalTeam.iGet(EROW_Index, c) == iTeam && oState.iGet(EROW_Index, c) != 5 && oPoints.fGet(EROW_Index, c) > 5.0f)
                aiCandidates.push_back(oCyclistKey.iGet(EROW_Index, c));
        const i32x iSize = s_fn_iGetNationalSquadSize(iClass, oCountryClass.iGet(EROW_Index, i), false);
        // Written before the candidates are ranked and whatever their number, so a team without
        // any is registered with an empty roster.
        RegFire3(SetInvitationState, iTeam, _iRace, GM2_INVITATION_Subscribed);
        m_fn_vRankNational(_iRace, iTeam, aiCandidates, iSize);
    }
}

// Cuts the preselected squads to their final size. Riders who were not in the stored roster cannot
// come in, and the ranking is done again with current values. For country class 1 and the
// WorldChampionship class the squad goes from at most 15 to at most 12.
void GM2_CGameProcess_InscriptionSeason::m_fn_vSelectNationalTeams(i32x _iRace)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase || !DBS_CAccessor(poDatabase, 0x85FF).IsKey(_iRace))
        return;
    const i32x iClass = DBS_CAccessor(poDatabase, 0x8503).iGet(EROW_Key, _iRace);
    DBS_CAccessor oTeam(poDatabase, 0x2E01), oCountryClass(poDatabase, 0x2D0A, 0x4E04), oState(poDatabase, 0x110A);
    DBS_CAccessor oPoints(poDatabase, "DYN_cyclist.fitness_f_race_points");
    for (i32x iTeamRace : GM2_fn_aiGetTeamRaces(poDatabase, _iRace, true))
    {
        const i32x iTeam = oTeam.iGet(EROW_Key, iTeamRace);
        // Copied: the roster that GetRoster answers is refilled by the next call.
        const GM2_CRoster *poStored = static_cast<const GM2_CRoster *>(RegFire2(GetRoster, _iRace, iTeam));
        std::vector<i32x> aiCandidates;
        // The null test in the loop condition covers a team without a stored roster: it has no
        // candidates and ends with an empty one.
        for (i32x c = 0; poStored && c < poStored->m_fn_iGetNumCyclists(); c++)
        {
            const i32x iCyclist = poStored->m_fn_iGetCyclist(c);
            // The rider is checked again because days have passed since the roster was stored. The
            // key test must come first, before the columns are read. The limit on race points is
            // lower than in the preselection, 0 instead of 5, so a rider whose points have dropped
            // a little is kept.
            if (oState.IsKey(iCyclist) && oState.iGet(EROW_Key, iCyclist) != 5 && oPoints.fGet(EROW_Key, iCyclist) > 0.0f)
                aiCandidates.push_back(iCyclist);
        }
        m_fn_vRankNational(_iRace, iTeam, aiCandidates, s_fn_iGetNationalSquadSize(iClass, oCountryClass.iGet(EROW_Key, iTeam), true));
    }
}
