// The normal race in real time: construction, start grid, moments of good form, time factor,
// percentage done, the update with its start countdown, tail, group cues and team slices, and
// the stop.
#include "inraceserver/IRS2_Race_Normal.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "databaseserver/DBS_Accessor.h"
#include "inraceserver/CyclistInfosPacket.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Sprint.h"
#include "memory/Mem_Block.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <emmintrin.h>
#include <numeric>
#include <vector>

// One value shared by the whole class, not one per race. m_fn_vUpdate refills it to 20 while the
// race waits and drains it once the race runs; the race proper begins on the step after it reaches
// zero.
f32x IRS2_CNormalRace::s_fStartCountdown = 20.0f;
// Also shared by the class. m_fn_vMainUpdate reloads it just before the switch to stopping mode,
// and m_fn_vUpdate drains it by the scaled step, so slow motion would stretch it.
f32x IRS2_CNormalRace::s_fStopCountdown = 20.0f;

namespace
{
f32x fn_fRand01()
{
    return fn_poGetRandom()->m_fn_fRand01();
}

// The bounds of one side's ranks ahead of a leader: the sorted rank in a lane alone, the four
// rating ranks (stored one after the other) as one vector, min and max by compare and select.
struct SRankBounds
{
    // m_fn_vTake reads 16 bytes starting at the first rating rank, so a shorter array would be
    // read past its end.
    static_assert(IRS2_CAbstractCyclist::NUM_RATINGS >= 4, "four rating ranks are read at once");
    i32x m_iMin, m_iMax;
    __m128i m_vMin, m_vMax;

    // Both arrays need at least five entries: entry 0 is the sorted rank, entries 1 to 4 the
    // rating ranks. The vectors start at entry 1, which need not lie on a 16 byte boundary, hence
    // the unaligned loads.
    static SRankBounds s_fn_oLoad(const i32x *_piMin, const i32x *_piMax)
    {
        return {_piMin[0], _piMax[0], _mm_loadu_si128(reinterpret_cast<const __m128i *>(_piMin + 1)),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(_piMax + 1))};
    }
    // Widens the bounds by one rider. It must be called once per rider of the side; taking the
    // same rider twice changes nothing, as min and max are idempotent.
    void m_fn_vTake(const IRS2_CAbstractCyclist *_poCyclist)
    {
        m_iMin = std::min(m_iMin, _poCyclist->m_iSortedRank);
        m_iMax = std::max(m_iMax, _poCyclist->m_iSortedRank);
        const __m128i vRank = _mm_loadu_si128(reinterpret_cast<const __m128i *>(_poCyclist->m_a6_iRatingRank));
        // SSE2 has no minimum for signed 32 bit lanes, so a mask picks each lane. With a bound of
        // 5 and a rank of 3 the mask is all ones and 3 is taken; with a rank of 7 it is zero and 5
        // stays.
        const __m128i vBelow = _mm_cmpgt_epi32(m_vMin, vRank);
        m_vMin = _mm_or_si128(_mm_and_si128(vBelow, vRank), _mm_andnot_si128(vBelow, m_vMin));
        const __m128i vAbove = _mm_cmpgt_epi32(vRank, m_vMax);
        m_vMax = _mm_or_si128(_mm_and_si128(vAbove, vRank), _mm_andnot_si128(vAbove, m_vMax));
    }
    void m_fn_vStore(i32x *_piMin, i32x *_piMax) const
    {
        _piMin[0] = m_iMin;
        _piMax[0] = m_iMax;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(_piMin + 1), m_vMin);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(_piMax + 1), m_vMax);
    }
};
} // namespace

// ---------------------------------------------------------------- construction

IRS2_CNormalRace::IRS2_CNormalRace(const IRS2_SRaceSetup &_roSetup, i32x _bFlagA)
    : IRS2_CRaceKind(_roSetup, IRS2_RACE_FORM_Normal, nullptr, nullptr), m_bFlagA(_bFlagA)
{
    // The managers come first: the bikes and cars created below are handed the cyclist manager,
    // and the raw pointers beside the unique pointers are plain views that own nothing.
    m_poCyclists = std::make_unique<IRS2_CNormalCyclistManager>(this);
    m_poTeams = std::make_unique<IRS2_CTeamManager>();
    m_poCyclistManager = m_poCyclists.get();
    m_poTeamManager = m_poTeams.get();
    m_poFallGenerator = &m_oFalls;
    m_poFlatTireGenerator = &m_oFlats;
    m_poBikes = std::make_unique<IRS2_CNormalBikeManager>(m_poCyclists.get());
    m_poCars = std::make_unique<IRS2_CNormalCarManager>(m_poCyclists.get());
    m_a2_poVehicules[0] = m_poBikes.get();
    m_a2_poVehicules[1] = m_poCars.get();
    // Without a database the physiologies are initialised with 0 instead of the stage's value.
    m_poCyclists->m_fn_vInitPhysiologies(m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9517).fGet(EROW_Key, m_iStageId) : 0.0f);
    // A failed start ends the construction here. Managers, bikes and cars exist by then, but
    // packets, commentary, spline infos, grid and finish delay have not been set up.
    if (!m_fn_bStart())
        return;
    const i32x iRiders = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    m_fLastCommentaryTime = 0.0f;
    // The starting value is the rank of the last rider of the whole field, 179 for 180 riders.
    // m_fn_vGroupCues therefore stays quiet until the main group ends at another rank.
    m_iLastMainTailRank = iRiders - 1;

    Log::m_fn_poPrint("[server] init packets...\n");
    m_fn_vCreatePackets(new (m_poMemBlock) CNormalCyclistInfosPacket(m_poMemBlock, iRiders));
    Log::m_fn_poPrint("[server] init packets done.\n");
    IRS2_PropertyManager::s_fn_vResetPeriodCounter();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();

    Log::m_fn_poPrint("[server] init sound events...\n");
    m_poCommentary = std::make_unique<IRS2_CRaceCommentary>(this, this);
    Log::m_fn_poPrint("[server] init sound events done.\n");
    Log::m_fn_poPrint("[server] init spline infos...\n");
    m_poSplineInfo = std::make_unique<CSplineInfo>(m_poSpline);
    Log::m_fn_poPrint("[server] init spline infos done.\n");
    Log::m_fn_poPrint("[server] init strategies...\n");
    Log::m_fn_poPrint("[server] \t* leader finder infos\n");
    for (SLeaderFinderInfo &roInfo : m_a11_oLeaderFinder)
        roInfo = SLeaderFinderInfo{};
    Log::m_fn_poPrint("[server] \t* compute strategies (stages)\n");
    m_fn_vComputeStageStrategy();
    Log::m_fn_poPrint("[server] \t* compute strategies (races)\n");
    m_fn_vComputeRaceStrategy();
    Log::m_fn_poPrint("[server] init strategies done.\n");

    Log::m_fn_poPrint("[server] init positions...\n");
    // The grid has to be laid out before the bikes and cars are initialised and before the moments
    // of form are planned, so that these steps find riders who are already placed, sorted and
    // grouped.
    m_fn_vInitCyclistPositions();
    m_poBikes->m_fn_vInit();
    m_poCars->m_fn_vInit();
    Log::m_fn_poPrint("[server] init positions done.\n");
    m_oFalls.m_fn_vSetRanges(this);
    m_oFlats.m_fn_vSetRanges(this);
    m_fn_vPlanFormMoments();
    // The delay depends on the race kind, the profile and the route length, so it can be fixed
    // once here. The countdown starts full and is refilled on each main update until the leader
    // has passed the route end.
    m_fFinishDelay = s_fn_fGetFinishDelay(m_eRuleType_Race, m_iProfileKind, m_fn_fGetRouteEnd() - m_fn_fGetRouteStart());
    m_fFinishDelayCountdown = m_fFinishDelay;
    m_fn_iPhysicTick(1.0f);
    Log::m_fn_poPrint("[server] server created!\n");
}

// The commentary was given this race by pointer, and the cars and bikes the cyclist manager. They
// are released by hand, commentary first, while the race and its managers are still whole.
IRS2_CNormalRace::~IRS2_CNormalRace()
{
    Log::m_fn_poPrint("[server] destroy server!\n");
    m_poCommentary.reset();
    Log::m_fn_poPrint("\tok!\n");
    m_poCars.reset();
    m_poBikes.reset();
}

// Gives the time allowed after the leader passes the route end, in the scaled seconds of the race
// clock. A one-day race looks at the profile alone; any other race kind looks at profile and route
// length.
f32x IRS2_CNormalRace::s_fn_fGetFinishDelay(i32x _iRaceKind, i32x _iProfileKind, f32x _fRouteLength)
{
    // Folds the profile kind into three rows: zero and negative kinds give 0, kind 1 gives 1, and
    // all higher kinds give 2.
    const i32x iProfile = _iProfileKind <= 0 ? 0 : _iProfileKind == 1 ? 1 : 2;
    if (_iRaceKind == eAIRuleType_Race_Classic)
    {
        static const f32x s_a3_fOneDay[3] = {600.0f, 750.0f, 900.0f};
        return s_a3_fOneDay[iProfile];
    }
    static const f32x s_a3_a4_fStage[3][4] = {{450.0f, 600.0f, 750.0f, 900.0f},
                                              {600.0f, 750.0f, 900.0f, 1200.0f},
                                              {750.0f, 900.0f, 1200.0f, 1500.0f}};
    // The upper limits belong to the lower band, so exactly 14000 is still band 0. A stage of
    // profile kind 1 over 16000 falls in row 1, band 1 and gets 750.
    const i32x iBand = _fRouteLength <= 14000.0f ? 0 : _fRouteLength <= 17000.0f ? 1 : _fRouteLength <= 20000.0f ? 2 : 3;
    return s_a3_a4_fStage[iProfile][iBand];
}

bool IRS2_CNormalRace::m_fn_bIsClimbFinish() const
{
    // Both conditions must hold: one of the three climbing profiles and a stage finish value under
    // 11. The database is tested before the value is asked for, so without one the answer is false
    // and no read is made.
    const bool bClimbProfile = m_iProfileKind == eAIRuleType_Stage_Hill || m_iProfileKind == eAIRuleType_Stage_Mountain ||
                               m_iProfileKind == eAIRuleType_Stage_Cobble_Hill;
    return bClimbProfile && m_poDatabase && m_fn_fGetStageFinishValue() < 11.0f;
}

f32x IRS2_CNormalRace::m_fn_fGetStageFinishValue() const
{
    // The kept value is good for one tick serial, and just when that serial is odd. With an even
    // serial the database is read again on each call, even if the serial has not changed since the
    // last read.
    if ((m_uiTickSerial & 1u) && m_uiStageFinishSerial == m_uiTickSerial)
        return m_fStageFinishValue;
    m_fStageFinishValue = s_fn_roKeptAccessor(m_poStageFinishAccessor, m_poDatabase, 0x9518).fGet(EROW_Key, m_iStageId);
    m_uiStageFinishSerial = m_uiTickSerial;
    return m_fStageFinishValue;
}

// Lays the riders out in rows of seven behind the route start, in random order, then sorts and
// groups them so that the ranks are usable before the first step. With no valid rider nothing is
// done.
void IRS2_CNormalRace::m_fn_vInitCyclistPositions()
{
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    if (n <= 0)
        return;
    std::vector<i32x> vecPlace(static_cast<size_t>(n));
    std::iota(vecPlace.begin(), vecPlace.end(), 0);
    for (i32x i = 0; i < 500; ++i)
    {
        // Starts from the places 0 to n-1 and swaps random pairs 500 times. Swapping keeps it a
        // permutation, so no two riders can get the same place; a pair that draws the same index
        // twice is harmless.
        const ui32x a = fn_poGetRandom()->m_fn_uiRandRaw() % ui32x(n);
        const ui32x b = fn_poGetRandom()->m_fn_uiRandRaw() % ui32x(n);
        std::swap(vecPlace[a], vecPlace[b]);
    }
    const f32x fStartLine = m_fn_fGetRouteStart() - 1.6f;
    for (i32x i = 0; i < n; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        // Place 16 gives column 2 in row 2. Column sets the position across the road, row the
        // distance behind the line.
        const i32x iColumn = vecPlace[size_t(i)] % 7, iRow = vecPlace[size_t(i)] / 7;
        // This draw decides just whether the row fits beyond 10 m; the position itself takes a
        // fresh draw. In row 2 a second draw of 0.5 puts the rider 2.5 * 1.6 = 4 m behind the
        // start line.
        const f32x r = fn_fRand01();
        f32x fPosition = 10.0f;
        // The second draw could place a rider behind the tail (10 m) the race starts with, which
        // would take him out at the first step: no rider starts before 10 m.
        if (fStartLine - (r + f32x(iRow)) * 1.6f > 10.0f)
            fPosition = std::max(fStartLine - (fn_fRand01() + f32x(iRow)) * 1.6f, 10.0f);
        // Each column is a seventh of the road, and the draw uses its middle 80 percent.
        // Neighbours thus stay at least 0.2 of a column apart: column 0 ends at 0.9, column 1
        // begins at 1.1. Column 2 with a draw of 0.5 gives 2.5 / 7 = 0.357.
        const f32x fLine = (fn_fRand01() * 0.8f + f32x(iColumn) + 0.1f) / 7.0f;
        ZV_ASSERT(0.0f <= fLine && fLine <= 1.0f, "wrong line");
        fn_vPlaceRider(poCyclist, fPosition, std::clamp(fLine, 0.0f, 1.0f));
    }
    m_poCyclistManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    m_poCyclistManager->m_fn_vBuildGroups(0.0f);
}

// Gives each rider a score from home country, temperature, weather, form and m_fBaroudeur, then
// uses it as the percent chance of three draws for an on-fire episode. Good form adds further
// draws with a chance of their own. Without a database no episode is planned.
void IRS2_CNormalRace::m_fn_vPlanFormMoments()
{
    if (!m_poDatabase)
        return;
    const i32x iWeather = DBS_CAccessor(m_poDatabase, 0x951E).iGet(EROW_Key, m_iStageId);
    const i32x iTemperature = DBS_CAccessor(m_poDatabase, 0x951F).iGet(EROW_Key, m_iStageId);
    const i32x iCountry = DBS_CAccessor(m_poDatabase, 0x8501).iGet(EROW_Key, m_iRaceId);
    DBS_CAccessor oFavTemp(m_poDatabase, 0x1136), oHatedTemp(m_poDatabase, 0x1137);
    DBS_CAccessor oFavWeather(m_poDatabase, 0x1138), oHatedWeather(m_poDatabase, 0x1139);
    DBS_CAccessor oLow(m_poDatabase, 0x9A02), oHigh(m_poDatabase, 0x9A03), oClass(m_poDatabase, 0x9A00);
    DBS_CAccessor oRiderCountry(m_poDatabase, 0x1108), oForm(m_poDatabase, 0x1155);
    // Counts how often the stage's weather occurs in the rider's list. An empty list gives 0,
    // which leaves the score alone.
    const auto fn_iWeatherHits = [&](DBS_CAccessor &_roList, i32x _iId) {
        i32x iHits = 0;
        for (i32x i = 0; i < _roList.GetListSize(EROW_Key, _iId); ++i)
            iHits += _roList.iListGet(EROW_Key, _iId, i) == iWeather ? 1 : 0;
        return iHits;
    };
    // The lists hold keys of temperature ranges, not temperatures, so each key is looked up for
    // its bounds.
    const auto fn_iTemperatureHits = [&](DBS_CAccessor &_roList, i32x _iId) {
        i32x iHits = 0;
        for (i32x i = 0; i < _roList.GetListSize(EROW_Key, _iId); ++i)
        {
            // A key with no row in the range table is skipped. The low bound is included and the
            // high bound is not, so a temperature on the border of two adjoining ranges counts for
            // one of them.
            const i32x iRange = _roList.iListGet(EROW_Key, _iId, i);
            if (oClass.IsKey(iRange) && oLow.iGet(EROW_Key, iRange) <= iTemperature && iTemperature < oHigh.iGet(EROW_Key, iRange))
                ++iHits;
        }
        return iHits;
    };
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
        const i32x iId = poCyclist->m_iIdCyclist;
        const i32x iFavWeather = fn_iWeatherHits(oFavWeather, iId), iHatedWeather = fn_iWeatherHits(oHatedWeather, iId);
        // A weather may be liked or hated, not both, and may be listed once. If the data breaks
        // this, the score below lets the favourite win over the hated one.
        ZV_ASSERT(iHatedWeather + iFavWeather <= 1, fn_szFormat("invalid weathers for cyclit %i", iId));
        const i32x iFavTemp = fn_iTemperatureHits(oFavTemp, iId), iHatedTemp = fn_iTemperatureHits(oHatedTemp, iId);
        ZV_ASSERT(iHatedTemp + iFavTemp <= 1, fn_szFormat("invalid temperatures for cyclit %i", iId));
        f32x fScore = oRiderCountry.iGet(EROW_Key, iId) == iCountry ? 10.0f : 0.0f;
        // Dislikes weigh four times as much as likes: a home rider (10) in a hated temperature
        // (-20) and a favourite weather (5) stands at -5 before his form is added.
        fScore += iFavTemp > 0 ? 5.0f : iHatedTemp > 0 ? -20.0f : 0.0f;
        fScore += iFavWeather > 0 ? 5.0f : iHatedWeather > 0 ? -20.0f : 0.0f;
        const f32x fForm = oForm.fGet(EROW_Key, iId);
        // Counts the thresholds the form exceeds, which is also the row of the score table. A form
        // of 50 exceeds 15, 30 and 45 and scores 6; a form of exactly 15 exceeds none and scores
        // 0.
        i32x iIndex = 0;
        for (f32x fThreshold : {15.0f, 30.0f, 45.0f, 60.0f, 75.0f, 90.0f})
            iIndex += fForm > fThreshold ? 1 : 0;
        static const f32x s_a7_fFormScore[7] = {0.0f, 1.0f, 3.0f, 6.0f, 15.0f, 25.0f, 40.0f};
        fScore += s_a7_fFormScore[iIndex];
        // The extra draws use fewer thresholds than the score: a form of 50 exceeds 30 and 45 and
        // earns two, a form above 90 earns all four.
        i32x iExtra = 0;
        for (f32x fThreshold : {30.0f, 45.0f, 60.0f, 90.0f})
            iExtra += fForm > fThreshold ? 1 : 0;
        // Values under 50 count as 50, which keeps both this bonus and the chance p below from
        // going negative. A value of 60 adds 10 points; from 85 on the full 35 are added.
        const f32x c = std::max(poCyclist->m_oCarac.m_fBaroudeur, 50.0f);
        fScore += 35.0f * std::clamp((c - 50.0f) / 35.0f, 0.0f, 1.0f);
        // The upper limit leaves even the best rider a one in ten chance of missing each draw, and
        // a score pulled below zero by hated conditions becomes no chance at all.
        fScore = std::clamp(fScore, 0.0f, 90.0f);
        for (i32x k = 0; k < 3; ++k)
            if (fn_fRand01() * 100.0f < fScore)
                poCyclist->m_fn_vPlanFormEpisode(eSensationType_OnFire);
        // The chance rises in three straight pieces that meet at their ends: 0 at 50, 30 at 65, 60
        // at 75, 90 at 85 and flat after that. A value of 70 gives 30 + 30 * 5 / 10 = 45 percent.
        const f32x p = c < 65.0f   ? 30.0f * (c - 50.0f) / 15.0f
                       : c < 75.0f ? 30.0f + 30.0f * (c - 65.0f) / 10.0f
                                   : 60.0f + 30.0f * std::min(1.0f, (c - 75.0f) / 10.0f);
        // These draws come on top of the three above, so one rider can have up to seven episodes
        // planned.
        for (i32x k = 0; k < iExtra; ++k)
            if (fn_fRand01() * 100.0f < p)
                poCyclist->m_fn_vPlanFormEpisode(eSensationType_OnFire);
    }
}

// Returns null when there is no manager or no sorted rider. The race owns the returned object.
const IRS2_CEventRider *IRS2_CNormalRace::m_fn_poGetLeadingRider() const
{
    const IRS2_CAbstractCyclist *poLeader = m_poCyclistManager ? m_poCyclistManager->m_fn_poGetSortedCyclist(0) : nullptr;
    if (!poLeader)
        return nullptr;
    auto &rpoRider = const_cast<std::unique_ptr<IRS2_CCyclistEventRider> &>(m_poLeadingRider);
    // Each successful call builds a new wrapper and destroys the one before, so a pointer from an
    // earlier call is dead afterwards and must not be kept. The const cast above is needed because
    // the method is const yet replaces this member.
    rpoRider = std::make_unique<IRS2_CCyclistEventRider>(this, poLeader);
    return rpoRider.get();
}

bool IRS2_CNormalRace::m_fn_bIsLeaderBeyondRouteEnd() const
{
    const IRS2_CAbstractCyclist *poLeader = m_poCyclistManager ? m_poCyclistManager->m_fn_poGetSortedCyclist(0) : nullptr;
    // A leader exactly on the route end is not beyond it. m_fn_vMainUpdate uses the same strict
    // test to start the finish delay.
    return poLeader && poLeader->m_fSplinePosition > m_fn_fGetRouteEnd();
}

f32x IRS2_CNormalRace::m_fn_fGetHeadGroupDistanceToMain() const
{
    // Group 0 is the head of the race. Its distance is counted in groups, not metres:
    // m_fn_vGroupCues uses the same number as the index of the main group. With no groups the
    // answer is 0.
    IRS2_CPeloton *poHead = m_poCyclistManager && m_poCyclistManager->m_fn_iGetNumGroups() > 0 ? m_poCyclistManager->m_fn_poGetGroup(0) : nullptr;
    return poHead ? f32x(poHead->m_iDistanceToMain) : 0.0f;
}

// ---------------------------------------------------------------- time factor and percentage

f32x IRS2_CNormalRace::m_fn_fGetTimeFactor()
{
    // Slow motion is ruled out for quick simulations, without a database, and for stages with a
    // finish value under 11, the limit that m_fn_bIsClimbFinish uses too.
    if (m_bQuickSimulation || !m_poDatabase || m_fn_fGetStageFinishValue() < 11.0f)
        return 1.0f;
    const f32x fEnd = m_fn_fGetRouteEnd();
    IRS2_CAbstractCyclist *poLeader = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    if (m_bSlowMotion)
    {
        const f32x d = poLeader ? fEnd - poLeader->m_fSplinePosition : 0.0f;
        if (d > -1.0f && d < 10.0f)
            return 0.3f;
        if (d < -1.0f)
            return 1.0f;
        return 0.7f;
    }
    // Slow motion needs a tenth rider in the race to compare with.
    IRS2_CAbstractCyclist *poTenth = m_poCyclistManager->m_fn_poGetSortedCyclist(9);
    // Rank 9 exists whenever ten riders are valid, so the number still racing has to be tested
    // separately.
    if (!poTenth || m_poCyclistManager->m_fn_iGetNumRacingCyclists() < 10)
        return 1.0f;
    // Only a player's team is looked at, and nobody is the player's while every rider of the
    // process is ridden by his computer's handler.
    if (IRS2_CCyclistInterface::s_fn_iNumOtherHandlers() == 0)
        return 1.0f;
    for (i32x t = 0; t < m_poTeamManager->m_fn_iGetNumValidTeam(); ++t)
    {
        IRS2_CTeam *poTeam = m_poTeamManager->m_fn_poGetValidTeam(t);
        // The first rider of a team stands for the whole team: if he is not a human's, the others
        // are not looked at. The size is tested first because an empty team has no first rider.
        if (!poTeam || poTeam->m_fn_iGetNumCyclists() == 0 || !m_fn_bIsHumanCyclist(poTeam->m_fn_poGetCyclist(0)))
            continue;
        for (i32x k = 0; k < poTeam->m_fn_iGetNumCyclists(); ++k)
        {
            IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(k);
            // A rider without a group or alone in his group cannot set off the slow motion; the
            // search goes on to his next team mate.
            if (!poCyclist->m_poGroup || poCyclist->m_poGroup->m_fn_iGetNumCyclists() == 1)
                continue;
            const f32x fToEnd = fEnd - poCyclist->m_fSplinePosition;
            // The slow motion starts from 300 m before the line to 1 m past it, as long as the
            // tenth rider has not reached the line. The flag is set here and read by m_fn_vUpdate
            // to drop the factor it was holding.
            if (fToEnd > -1.0f && fToEnd < 300.0f && poTenth->m_fSplinePosition < fEnd)
            {
                m_bSlowMotion = true;
                return 0.7f;
            }
            // The first human's rider found in company settles the answer: being out of range
            // gives normal time, without looking at the riders and teams after him.
            return 1.0f;
        }
    }
    return 1.0f;
}

f32x IRS2_CNormalRace::m_fn_fGetRacePercentageDone()
{
    // 100 is reserved for the stopped race. A race with nobody left racing, which may still be
    // counting down to its stop, reports 99.
    if (m_eRunningMode == InRaceServer_C_eRunningMode_Stopped)
        return 100.0f;
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    if (m_poCyclistManager->m_fn_iGetNumRacingCyclists() == 0 || n == 0)
        return 99.0f;
    // Progress is that of the last sorted rider, not the leader. The factor 0.99 keeps the result
    // below 100 while the race is on: a route percentage of 50 gives 49.5.
    const IRS2_CAbstractCyclist *poLast = m_poCyclistManager->m_fn_poGetSortedCyclist(n - 1);
    return std::clamp(0.99f * m_fn_fGetRoutePercentage(poLast ? poLast->m_fSplinePosition : 0.0f), 0.0f, 99.0f);
}

// ---------------------------------------------------------------- update

void IRS2_CNormalRace::m_fn_vUpdate(f32x _fDt)
{
    // A step of zero leaves everything as it was, including the held time factor, which stays
    // available for the next real step.
    if (_fDt == 0.0f)
        return;
    // The time factor scales this step a second time, as the frame already did. The tick's own
    // factor is taken again unless it has just started the slow motion, which the factor then
    // answers otherwise (nothing else it reads has changed since).
    const bool bHeld = m_bTickTimeFactorHeld && !m_bSlowMotion;
    // The held factor serves one update. Were the flag left up, later steps would go on using an
    // old factor.
    m_bTickTimeFactorHeld = false;
    const f32x f = (bHeld ? m_fTickTimeFactor : m_fn_fGetTimeFactor()) * _fDt;
    // Renews the shared random draw every 50 to 100 scaled seconds. In between, m_fRandomDraw
    // stays constant, so its readers see a steady value and not a new one per step.
    if (m_fRandomCountdown < 0.0f)
    {
        m_fRandomCountdown = 50.0f + 50.0f * fn_fRand01();
        m_fRandomDraw = fn_fRand01();
    }
    m_fRandomCountdown -= f;
    // The race clock advances in every running mode, waiting and stopping included, because this
    // comes before the switch. That is why the start countdown below has to write the riders'
    // start times.
    m_fRaceTime += f;
    switch (m_eRunningMode)
    {
    // Refilling on each waiting step makes the full 20 seconds begin when the race is set running.
    case InRaceServer_C_eRunningMode_Waiting: s_fStartCountdown = 20.0f; return;
    case InRaceServer_C_eRunningMode_Stopping:
        if (s_fStopCountdown > 0.0f)
            s_fStopCountdown -= f;
        if (s_fStopCountdown <= 0.0f)
        {
            // The mode changes before the reports are made. On the next step the switch takes its
            // default branch, so withdrawals and recovery values are written once.
            m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
            m_fn_vReportWithdrawals();
            m_fn_vSetRecoveryValues();
        }
        return;
    case InRaceServer_C_eRunningMode_Running: break;
    default: return;
    }
    // During the countdown the riders are held: nothing is sorted, grouped or moved, as the
    // function returns before the main update.
    if (s_fStartCountdown > 0.0f)
    {
        for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
            // Rewritten on each countdown step, so the value that remains is the race time of the
            // last one. The inaction time is drawn anew as well; its final draw, up to 30,
            // staggers the riders' first orders in m_fn_vAdjustInaction.
            poCyclist->m_fStartTime = m_fRaceTime;
            poCyclist->m_fn_vSetFloatProperty(ePropertyType_InactionTime, 30.0f * fn_fRand01());
        }
        // The tail waits at 10 m, the lowest position the start grid gives out, so no rider begins
        // behind it.
        m_fTailPosition = 10.0f;
        s_fStartCountdown -= f;
        // Runs on the one step that uses up the countdown, since the branch is not entered again
        // unless the race goes back to waiting. That step still returns; the first main update
        // comes with the next one.
        if (s_fStartCountdown <= 0.0f)
            RegFire4(TakeFirstCyclistScreenShot, 10.0f, 0.0f, 5.0f, "./Gui/temp/startscreenshot2.tga");
        return;
    }
    // Hands on both steps: the commentary advances by the unscaled one, the race by the one scaled
    // with the time factor.
    m_fn_vMainUpdate(_fDt, f);
}

// One step of the running race. Ranks come first, then groups, incidents, tail and team decisions,
// all working from the positions of the previous step; the riders and then the vehicles are
// updated after the teams have given their orders.
void IRS2_CNormalRace::m_fn_vMainUpdate(f32x _fStep, f32x _fDt)
{
    // The stamp marks entries of the track gap cache as belonging to this step. Raising it makes
    // all older entries stale without clearing them.
    ++m_iStepStamp;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    // The teams' sorted riders are written by the groups' build below; nothing reads them
    // in between.
    m_poCyclistManager->m_fn_vSortCyclists(eSortCriterium_Position, 0, false);
    const f32x fEnd = m_fn_fGetRouteEnd();
    IRS2_CAbstractCyclist *poLeader = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    // The delay runs down just while the leader is past the route end. In any other case it is
    // refilled, so a partly used countdown is never carried over.
    if (poLeader && poLeader->m_fSplinePosition > fEnd)
        m_fFinishDelayCountdown -= _fDt;
    else
        m_fFinishDelayCountdown = m_fFinishDelay;
    m_fn_vRecordRaceTimeTrack();
    // Needs the fresh ranks from the sort above, and must come before the loop over the groups,
    // the cues and the team slices, which all read the new groups.
    m_poCyclistManager->m_fn_vBuildGroups(_fDt);
    m_oFalls.m_fn_vAdvance(_fDt);
    m_oFlats.m_fn_vAdvance(_fDt);
    for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumGroups(); ++i)
        m_fn_vProcessGroup(m_poCyclistManager->m_fn_poGetGroup(i));
    m_fn_vGroupCues();
    if (m_poCommentary)
        m_poCommentary->m_fn_vUpdate(_fStep);
    m_fn_vMoveTail(_fDt);
    // The clocks advance before the slices run, so a team whose turn comes now sees the whole time
    // since its last turn, this step included. m_fn_vTeamSlices sets them back to zero afterwards.
    for (auto &ra25_fElapsed : m_a5_a25_fElapsed)
        for (f32x &rfElapsed : ra25_fElapsed)
            rfElapsed += _fDt;
    m_fn_vTeamSlices(_fDt);
    m_poCyclistManager->m_fn_vUpdateCyclists(_fDt);
    m_poBikes->m_fn_vUpdate(_fDt);
    m_poCars->m_fn_vUpdate(_fDt);

    // The mode is tested as well, so that the stop is started once and its countdown is not
    // reloaded.
    if (m_poCyclistManager->m_fn_iGetNumRacingCyclists() == 0 && m_eRunningMode == InRaceServer_C_eRunningMode_Running)
    {
        s_fStopCountdown = 20.0f;
        m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopping);
        for (i32x i = 0; i < m_poCyclistManager->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = m_poCyclistManager->m_fn_poGetActiveCyclist(i);
            // Riders past the route end get the end-of-race role; those who never reached it get
            // eAI_Role_TBB, which m_fn_vMoveTail passes over when it looks for the last rider.
            poCyclist->m_fn_vSetRoleWithSlider(poCyclist->m_fSplinePosition > fEnd ? eAI_Role_EndOfRace : eAI_Role_TBB, nullptr,
                                               0.0f, FLT_MAX, 1.0f, _fDt);
        }
    }

    if (m_poDatabase)
    {
        DBS_CAccessor &oScreenshot = s_fn_roKeptAccessor(m_poScreenshotAccessor, m_poDatabase, 0x3618);
        DBS_CAccessor &oHidden = s_fn_roKeptAccessor(m_poHiddenAccessor, m_poDatabase, 0x3611);
        // Both tables are read at row index 0, so each must have a row before any cell is touched.
        const bool bRow = oScreenshot.GetNumRows() > 0 && oHidden.GetNumRows() > 0;
        // The flag lets this branch run once per race. On other steps, given the rows, the cell is
        // simply written back to 0.
        if (bRow && oScreenshot.iGet(EROW_Index, 0) == 0 && !m_bScreenshotTaken && oHidden.iGet(EROW_Index, 0) == 1)
        {
            Log::m_fn_poPrint("[client] Taking screen shot...\n");
            // No one takes the screenshot request in this system: it answers 0.
            const i32x iResult = 0;
            Log::m_fn_poPrint("\tdone (%i)\n", iResult);
            oScreenshot.iSet(EROW_Index, 0, iResult);
            m_bScreenshotTaken = 1;
        }
        else if (bRow)
            oScreenshot.iSet(EROW_Index, 0, 0);
    }

    IRS2_CSprintManager *poSprints = m_poSprintManager;
    const i32x iSprints = poSprints ? poSprints->m_fn_iGetNumSprints() : 0;
    // The last sprint of the race serves as the finish, and the first rider recorded there is the
    // winner. Until someone is recorded, or if his id has no index, m_iWinner keeps its earlier
    // value.
    const IRS2_CSprintRecord *poFinish = iSprints > 0 ? poSprints->m_fn_poGetSprintRecord(iSprints - 1) : nullptr;
    if (poFinish && poFinish->m_fn_iGetNumCyclistRecorded() > 0)
    {
        const i32x iIndex = m_fn_iGetCyclistIndex(poFinish->m_fn_iGetRecordedCyclistId(0));
        if (iIndex >= 0)
            m_iWinner = iIndex;
    }
    // Raised after the team slices have run, because they take a count of 0 to mean the first step
    // and then treat all teams.
    ++m_iUpdateCounter;
    m_fn_vAdvanceWeather(_fDt);
}

// The tail follows the last rider at a limited speed and never moves back, even when its target
// does.
void IRS2_CNormalRace::m_fn_vMoveTail(f32x _fDt)
{
    const i32x n = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    if (n <= 0)
        return;
    // Rider 0 is the fallback for a field in which everyone has the role eAI_Role_TBB. Otherwise
    // the search from the back finds the rearmost rider without that role.
    IRS2_CAbstractCyclist *poTail = m_poCyclistManager->m_fn_poGetSortedCyclist(0);
    for (i32x i = n - 1; i >= 0; --i)
        if (m_poCyclistManager->m_fn_poGetSortedCyclist(i)->m_eRole != eAI_Role_TBB)
        {
            poTail = m_poCyclistManager->m_fn_poGetSortedCyclist(i);
            break;
        }
    const bool bWaiting = poTail->m_eRole == eAI_Role_WFB || poTail->m_eRole == eAI_Role_FRWFB || poTail->m_eRole == eAI_Role_FLWFB;
    // The tail normally aims 250 m behind this rider. If he has one of the three roles tested
    // above it aims 50 m ahead of him, and so can pass him.
    m_fTailTarget = poTail->m_fSplinePosition + (bWaiting ? 50.0f : -250.0f);
    // The limit of 16.666668 m/s is 60 km/h. With the tail at 1000, a target of 1010 and a step of
    // 0.1 it moves 1.67 m; a target behind it gives a negative move, which is dropped.
    const f32x fMove = std::min(m_fTailTarget - m_fTailPosition, 16.666668f * _fDt);
    if (fMove > 0.0f)
        m_fTailPosition += fMove;
}

// Sends a sound event when the main group's last rank has changed and a large group lies behind
// it. Changes are noticed on each step, but events are at least 180 seconds of race time apart.
void IRS2_CNormalRace::m_fn_vGroupCues()
{
    const i32x iGroups = m_poCyclistManager->m_fn_iGetNumGroups();
    IRS2_CPeloton *poFirst = iGroups > 0 ? m_poCyclistManager->m_fn_poGetGroup(0) : nullptr;
    if (!poFirst)
        return;
    // The groups are numbered from the front, so the head group's distance to the main group is
    // also the main group's index: 0 when the head is the main group, 2 when two groups ride ahead
    // of it.
    const i32x X = poFirst->m_iDistanceToMain;
    IRS2_CPeloton *poMain = m_poCyclistManager->m_fn_poGetGroup(X);
    if (!poMain || poMain->m_fn_iGetNumCyclists() == 0)
        return;
    // The rank of the main group's last rider moves when riders drop off its back or return to it.
    // Comparing this one number is enough to tell whether there is anything to do.
    const i32x B = poMain->m_fn_poGetCyclist(poMain->m_fn_iGetNumCyclists() - 1)->m_iSortedRank;
    if (B == m_iLastMainTailRank)
        return;
    // A main group that is the last of the 200 has no group behind it: no cue.
    if (X + 1 >= MAX_MANAGED_CYCLISTS)
    {
        m_iLastMainTailRank = B;
        return;
    }
    auto *poCyclists = static_cast<IRS2_CNormalCyclistManager *>(m_poCyclistManager);
    IRS2_CPeloton *G = poCyclists->m_fn_poGetGroupObject(X + 1);
    const i32x iSize = G->m_fn_iGetNumCyclists();
    bool bFound = false;
    // The cue that names a rider needs at least one leader in the group behind and eleven riders
    // or more; the unnamed cue below is content with ten.
    if (G->m_iNumLeaders >= 1 && iSize >= 10 && iSize >= 11)
    {
        const i32x iLeaders = m_fn_iGetBitField(ePropertyType_LeadersBitField);
        for (i32x i = 0; i < iSize; ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = G->m_fn_poGetCyclist(i);
            // The rider must have a leader type that the race's bit field asks for. Riders with a
            // negative group distance are left out.
            if (!(poCyclist->m_iLeaderTypeBits & iLeaders) || poCyclist->m_iGroupDistanceToMain < 0)
                continue;
            // Set even when the 180 seconds have not passed, so that a group with a leader does
            // not get the unnamed cue in its place.
            bFound = true;
            if (m_fRaceTime > m_fLastCommentaryTime + 180.0f)
            {
                fn_vSendSoundEvent(this, 60, false, poCyclist->m_iIdCyclist);
                // Moving the time on inside the loop also stops the other leaders of the same
                // group from being announced in this step.
                m_fLastCommentaryTime = m_fRaceTime;
            }
        }
    }
    if (!bFound && iSize >= 10 && m_fRaceTime > m_fLastCommentaryTime + 180.0f)
    {
        // Event 58 is sent when the main group is the last of the counted groups, 59 when others
        // follow it.
        fn_vSendSoundEvent(this, X >= iGroups - 1 ? 58 : 59, false, 0);
        m_fLastCommentaryTime = m_fRaceTime;
    }
    // Stored whether or not an event was sent: a change that fell within the quiet time is not
    // announced later.
    m_iLastMainTailRank = B;
}

// ---------------------------------------------------------------- team slices

i32x IRS2_CNormalRace::m_fn_iGetSliceSize(i32x _iFamily) const
{
    // Fewer teams than a window: the window holds every team once.
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    return std::min(m_a5_iSliceSize[std::clamp(_iFamily, 0, NUM_SLICE_FAMILIES - 1)], n);
}

// Checks a window of teams that may wrap past the last one. With 22 teams, a window of 4 from team
// 20 ends at (20 + 4 - 1) % 22 = 1. Callers skip their work on a false answer.
bool IRS2_CNormalRace::m_fn_bCheckWindow(i32x _iFirstTeam, i32x _iNumTeams) const
{
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    ZV_ASSERT(_iNumTeams > 0 && _iNumTeams <= n, "Bad number of teams to update");
    // With no teams the result is -1, which avoids a division by zero in the modulo.
    const i32x iLastTeam = n > 0 ? (_iFirstTeam + _iNumTeams - 1) % n : -1;
    ZV_ASSERT(0 <= iLastTeam && iLastTeam < n, "bad teams treated");
    return _iNumTeams > 0 && _iNumTeams <= n && _iFirstTeam >= 0 && _iFirstTeam < n;
}

// The window wraps in the same way as in the slice functions, so exactly the teams they treated
// are set back. It must run after them, as they read the elapsed time.
void IRS2_CNormalRace::m_fn_vResetElapsed(i32x _iFamily, i32x _iFirstTeam, i32x _iNumTeams)
{
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x k = 0; k < _iNumTeams && n > 0; ++k)
        m_a5_a25_fElapsed[_iFamily][(_iFirstTeam + k) % n] = 0.0f;
}

void IRS2_CNormalRace::m_fn_vTeamSlices(f32x _fDt)
{
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    if (n <= 0)
        return;
    const auto fn_vNotify = [&](i32x _iFamily, i32x _iFirst, i32x _iCount) {
        if (m_pfnOnSlice)
            m_pfnOnSlice(this, _iFamily, _iFirst, _iCount);
    };
    // The first step treats all teams in all five families. With windows alone, a team would start
    // the race without tactics, targets, roles or orders until its turn came.
    if (m_iUpdateCounter == 0)
    {
        m_fn_vPrepareTeamsAI(0, n, _fDt);
        m_fn_vResetElapsed(0, 0, n);
        fn_vNotify(0, 0, n);
        m_fn_vUpdateTeamsTactics(0, n);
        m_fn_vResetElapsed(1, 0, n);
        fn_vNotify(1, 0, n);
        m_fn_vUpdateTeamsTargets(0, n);
        m_fn_vResetElapsed(2, 0, n);
        fn_vNotify(2, 0, n);
        m_fn_vUpdateCyclistInterfaces(_fDt);
        m_fn_vSuperviseCyclists(_fDt);
        m_fn_vOrganizeGroupRelays(_fDt);
        m_fn_vUpdateTeamsRoles(0, n);
        m_fn_vResetElapsed(3, 0, n);
        fn_vNotify(3, 0, n);
        m_fn_vArrangeGroupFollowers(_fDt);
        m_fn_vApplyOrders(0, n);
        m_fn_vResetElapsed(4, 0, n);
        fn_vNotify(4, 0, n);
        return;
    }
    // Each cursor moves on by its own window, so consecutive windows adjoin. With 22 teams and a
    // window of 4, a cursor at 20 covers 20, 21, 0 and 1 and moves to 2 next; a team waits at most
    // six steps for its turn.
    for (i32x iFamily = 0; iFamily < NUM_SLICE_FAMILIES; ++iFamily)
        m_a5_iSliceCursor[iFamily] = (m_a5_iSliceCursor[iFamily] + m_fn_iGetSliceSize(iFamily)) % n;
    const auto fn_iFirst = [&](i32x _iFamily) { return m_a5_iSliceCursor[_iFamily]; };
    const auto fn_iSize = [&](i32x _iFamily) { return m_fn_iGetSliceSize(_iFamily); };

    m_fn_vPrepareTeamsAI(fn_iFirst(0), fn_iSize(0), _fDt);
    // The teams just prepared had their strategic groups rebuilt, so they get tactics at once and
    // do not wait for the window of family 1.
    m_fn_vUpdateTeamsTactics(fn_iFirst(0), fn_iSize(0));
    m_fn_vResetElapsed(0, fn_iFirst(0), fn_iSize(0));
    // Their tactics clock was used by the line above and must restart as well. If one of them is
    // also in the window of family 1 below, its tactic is then ticked by zero and not twice by the
    // same time.
    m_fn_vResetElapsed(1, fn_iFirst(0), fn_iSize(0));
    fn_vNotify(0, fn_iFirst(0), fn_iSize(0));
    m_fn_vUpdateTeamsTactics(fn_iFirst(1), fn_iSize(1));
    m_fn_vResetElapsed(1, fn_iFirst(1), fn_iSize(1));
    fn_vNotify(1, fn_iFirst(1), fn_iSize(1));
    m_fn_vUpdateTeamsTargets(fn_iFirst(2), fn_iSize(2));
    m_fn_vResetElapsed(2, fn_iFirst(2), fn_iSize(2));
    fn_vNotify(2, fn_iFirst(2), fn_iSize(2));
    // This call and the two after it take no window and run on each step. They stand between
    // targets and roles on the first step too, and that order has to stay the same in both
    // branches.
    m_fn_vUpdateCyclistInterfaces(_fDt);
    m_fn_vSuperviseCyclists(_fDt);
    m_fn_vOrganizeGroupRelays(_fDt);
    m_fn_vUpdateTeamsRoles(fn_iFirst(3), fn_iSize(3));
    m_fn_vResetElapsed(3, fn_iFirst(3), fn_iSize(3));
    fn_vNotify(3, fn_iFirst(3), fn_iSize(3));
    m_fn_vArrangeGroupFollowers(_fDt);
    m_fn_vApplyOrders(fn_iFirst(4), fn_iSize(4));
    m_fn_vResetElapsed(4, fn_iFirst(4), fn_iSize(4));
    fn_vNotify(4, fn_iFirst(4), fn_iSize(4));
}

void IRS2_CNormalRace::m_fn_vPrepareTeamsAI(i32x _iFirstTeam, i32x _iNumTeams, f32x _fDt)
{
    // The group locks count in whole periods. Steps are gathered here until one or more periods
    // have passed, and these are taken off for all teams, not just those in the window.
    IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(_fDt);
    const i32x iPeriods = IRS2_PropertyManager::s_fn_iTakeElapsedPeriods();
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x t = 0; t < n; ++t)
    {
        IRS2_CTeam *poTeam = m_fn_poGetValidTeam(t);
        for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
        {
            IRS2_CStrategicGroup *poGroup = poTeam->m_fn_poGetStrategicGroup(g);
            // Most steps end no period: a countdown by none changes nothing (the flag is the
            // counter above zero).
            if (iPeriods != 0)
                poGroup->m_fn_vDecreaseLock(iPeriods);
            // A lock whose counter is at zero is cleared on each step, even when no period has
            // ended.
            if (poGroup->m_fn_iGetLockCounter() == 0)
                poGroup->m_fn_vClearLock();
        }
    }
    if (!m_fn_bCheckWindow(_iFirstTeam, _iNumTeams))
        return;
    // The groups of the window's teams are emptied first and formed again at the end of this
    // function from the current road groups.
    for (i32x k = 0; k < _iNumTeams; ++k)
        m_fn_poGetValidTeam((_iFirstTeam + k) % n)->m_fn_vResetStrategicGroups();
    if (m_eRuleType_Race != eAIRuleType_Race_Classic && m_eRuleType_Race != eAIRuleType_Race_Tour)
    {
        ZV_ASSERT(false, "Unknown race type");
        return;
    }
    IRS2_SStrategicSetup oSetup;
    // The stage's relief is forced into 1 to 4; without a database it is 1.
    oSetup.m_iStageRelief =
        m_poDatabase ? std::clamp(s_fn_roKeptAccessor(m_poReliefAccessor, m_poDatabase, 0x9506).iGet(EROW_Key, m_iStageId), 1, 4) : 1;
    oSetup.m_eRaceType = eAIRuleType(m_eRuleType_Race);
    std::copy(m_a17_fLeaderTypeWeight, m_a17_fLeaderTypeWeight + NUM_TOUR_RULE_SETS, oSetup.m_a17_fWeight);
    // Pointers to the road groups, valid for this call alone. The group count must not exceed
    // MAX_MANAGED_CYCLISTS, the size of the array.
    IRS2_CCyclistList *a200_poRoadGroups[MAX_MANAGED_CYCLISTS];
    const i32x iGroups = m_poCyclistManager->m_fn_iGetNumGroups();
    for (i32x i = 0; i < iGroups; ++i)
        a200_poRoadGroups[i] = m_poCyclistManager->m_fn_poGetGroup(i);
    for (i32x k = 0; k < _iNumTeams; ++k)
        m_fn_poGetValidTeam((_iFirstTeam + k) % n)->m_fn_vFormStrategicGroups(a200_poRoadGroups, iGroups, oSetup);
}

void IRS2_CNormalRace::m_fn_vUpdateTeamsTactics(i32x _iFirstTeam, i32x _iNumTeams)
{
    if (!m_fn_bCheckWindow(_iFirstTeam, _iNumTeams))
        return;
    // A key of -1 makes the next refresh start from rank 0. Without it, sums from an earlier step
    // would be taken as current whenever a group's first rank happened to match.
    for (STeamSituation &roSituation : m_a25_oSituation)
        roSituation.m_iKey = -1;
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x k = 0; k < _iNumTeams; ++k)
        m_fn_vEvaluateTeamRules((_iFirstTeam + k) % n);
}

void IRS2_CNormalRace::m_fn_vUpdateTeamsTargets(i32x _iFirstTeam, i32x _iNumTeams)
{
    if (!m_fn_bCheckWindow(_iFirstTeam, _iNumTeams))
        return;
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x k = 0; k < _iNumTeams; ++k)
    {
        const i32x iTeam = (_iFirstTeam + k) % n;
        IRS2_CTeam *poTeam = m_fn_poGetValidTeam(iTeam);
        // The flag must be down before the tactics are applied, since m_fn_vAdjustInaction, last
        // in this loop, reads it to tell riders with an order from those without.
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
            poTeam->m_fn_poGetCyclist(i)->m_bOrderGiven = 0;
        m_fn_vApplyTactics(iTeam);
        m_fn_vCleanPilotes(iTeam);
        m_fn_vAdjustInaction(iTeam);
    }
}

void IRS2_CNormalRace::m_fn_vUpdateTeamsRoles(i32x _iFirstTeam, i32x _iNumTeams)
{
    if (!m_fn_bCheckWindow(_iFirstTeam, _iNumTeams))
        return;
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x k = 0; k < _iNumTeams; ++k)
    {
        const i32x iTeam = (_iFirstTeam + k) % n;
        IRS2_CTeam *poTeam = m_fn_poGetValidTeam(iTeam);
        // The counts are built up afresh with the roles. m_fn_vApplyOrders later turns them into
        // distances, so a leftover count would push protectors too far off.
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
            poTeam->m_fn_poGetCyclist(i)->m_iProtectorCount = 0;
        m_fn_vApplyRoles(iTeam);
    }
}

// Chooses a tactic for the leader of each strategic group of the team and stores it both on him
// and on the group. Groups without a leader, or led by a human's rider, are left alone.
void IRS2_CNormalRace::m_fn_vEvaluateTeamRules(i32x _iTeam)
{
    IRS2_CTeam *poTeam = m_fn_poGetValidTeam(_iTeam);
    if (!poTeam)
        return;
    for (i32x g = 0; g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
    {
        IRS2_CStrategicGroup *poGroup = poTeam->m_fn_poGetStrategicGroup(g);
        IRS2_CAbstractCyclist *poLeader = poGroup->m_fn_poGetLeader();
        if (!poLeader || poLeader->m_fn_bIsHuman())
            continue;
        // Sums up the riders ahead of this leader's group before the rules are evaluated. Going
        // through the groups from front to back lets the sums of one group be extended for the
        // next.
        m_fn_vRefreshTeamSituation(_iTeam, poLeader);
        f32x fIntensity = 1.0f;
        IRS2_CAbstractCyclist *poTarget = nullptr;
        poLeader->m_oText.clear();
        eAI_Tactic eTactic = eAI_Tactic_NotInitialized;
        // While the leader's tactic is timed he keeps it and no rule is evaluated.
        if (poLeader->m_bTacticTimed)
            eTactic = poLeader->m_eTactic;
        else
        {
            const IRS2_CRulesContainer *a5_poSets[IRS2_MAX_MERGED_CONTAINERS] = {};
            IRS2_CRulesContainer *poFamily = nullptr;
            i32x iFamilySize = 0;
            if (m_eRuleType_Race == eAIRuleType_Race_Classic)
                poFamily = m_a11_oClassicRules, iFamilySize = NUM_CLASSIC_RULE_SETS;
            else if (m_eRuleType_Race == eAIRuleType_Race_Tour)
                poFamily = m_a17_oTourRules, iFamilySize = NUM_TOUR_RULE_SETS;
            else
                ZV_ASSERT(false, "Unknown Race Type");
            // The sets of the leader's first five types of the family, over his type bits only.
            ui32x uiBits = poFamily ? ui32x(poLeader->m_iLeaderTypeBits) & ((1u << std::min(iFamilySize, 17)) - 1u) : 0u;
            // Takes the lowest set bit as the index of a rule set, then clears that bit. Leader
            // bits 20, which is 10100 in binary, take set 2, then set 4, and stop; the remaining
            // places stay null.
            for (i32x iTaken = 0; uiBits && iTaken < IRS2_MAX_MERGED_CONTAINERS; uiBits &= uiBits - 1u)
                a5_poSets[iTaken++] = &poFamily[std::countr_zero(uiBits)];
            if (a5_poSets[0])
                eTactic = IRS2_CRulesContainer::s_fn_eEvaluateRules(this, poLeader, poTarget, fIntensity, a5_poSets[0],
                                                                    a5_poSets[1], a5_poSets[2], a5_poSets[3], a5_poSets[4]);
        }
        // Covers a leader without any matching type as well as rules that gave no answer.
        if (eTactic == eAI_Tactic_NotInitialized)
            eTactic = eAI_Tactic_Follow;
        poLeader->m_fn_vSetTactic(eTactic);
        ZV_ASSERT(poTarget != poLeader, "target error");
        poLeader->m_fTacticIntensity = fIntensity;
        poLeader->m_poTacticTarget = poTarget != poLeader ? poTarget : nullptr;
        if (poLeader->m_oStrategic.m_bLocked == 0)
            poGroup->m_fn_vSetLock(1, 0);
        poGroup->m_fRatio = fIntensity;
        poGroup->m_eTactic = eTactic;
        // Ticks the tactic by the time since the team's last turn, not by one step. This is why
        // m_fn_vTeamSlices clears the clock of family 1 after the tactics and not before.
        poLeader->m_fn_vTickTactic(m_a5_a25_fElapsed[1][_iTeam]);
    }
}

void IRS2_CNormalRace::STeamSituation::m_fn_vReset()
{
    for (i32x c = 0; c < 5; ++c)
    {
        // The minimum starts above and the maximum below any usual rank, so the first rider taken
        // sets both. A side that stays empty can be told by its minimum being greater than its
        // maximum.
        m_a5_iTeamMin[c] = m_a5_iOthersMin[c] = 32767;
        m_a5_iTeamMax[c] = m_a5_iOthersMax[c] = -32768;
    }
    m_fBestLiveTime = FLT_MAX;
    m_iTeamLeaderTypes = m_iOthersLeaderTypes = 0;
}

// Gathers the rank bounds, leader types and best live time of the riders ahead of the leader's
// group, split into his own team and the others. The key is the number of ranks already summed,
// which lets one evaluation build on another.
void IRS2_CNormalRace::m_fn_vRefreshTeamSituation(i32x _iTeam, IRS2_CAbstractCyclist *_poLeader)
{
    if (_iTeam < 0 || _iTeam >= IRS2_MAX_TEAMS || !_poLeader || !_poLeader->m_poGroup || _poLeader->m_poGroup->m_fn_iGetNumCyclists() == 0)
        return;
    STeamSituation &roSituation = m_a25_oSituation[_iTeam];
    const i32x n = _poLeader->m_poGroup->m_fn_poGetCyclist(0)->m_iSortedRank;
    i32x m = roSituation.m_iKey;
    if (n == m)
        return;
    // With a key of 12 and a group starting at rank 30, just ranks 12 to 29 are added. A group
    // further forward needs fewer riders than were summed, and since a minimum cannot be undone
    // the sums start over.
    if (m >= n || m < 1)
    {
        roSituation.m_fn_vReset();
        m = 0;
    }
    roSituation.m_iKey = n;
    // Summed in registers: the loop writes the gap cache, and the situation read back from memory
    // after every such write cost more than the sums themselves. The sorted rank is one lane
    // alone, the four rating ranks that follow it four lanes of one vector.
    STeamSituation oSum = roSituation;
    SRankBounds oTeam = SRankBounds::s_fn_oLoad(oSum.m_a5_iTeamMin, oSum.m_a5_iTeamMax);
    SRankBounds oOthers = SRankBounds::s_fn_oLoad(oSum.m_a5_iOthersMin, oSum.m_a5_iOthersMax);
    i32x iTeamTypes = oSum.m_iTeamLeaderTypes, iOthersTypes = oSum.m_iOthersLeaderTypes;
    f32x fBestLiveTime = oSum.m_fBestLiveTime;
    const IRS2_CTeam *poTeam = _poLeader->m_poTeam;
    IRS2_CAbstractCyclist *const *ppoSorted = m_poCyclistManager->m_fn_ppoGetSortedCyclists();
    const i32x iSorted = m_poCyclistManager->m_fn_iGetNumValidCyclist();
    const CSpline *poSpline = m_poSpline;
    const i32x iStep = m_iStepStamp;
    const f32x fRaceTime = m_fRaceTime;
    // Ranks outside the sorted list hold no rider: they add nothing.
    const i32x iEnd = std::min(n, iSorted);
    for (i32x r = std::max(m, 0); r < iEnd; ++r)
    {
        IRS2_CAbstractCyclist *poCyclist = ppoSorted[r];
        if (!poCyclist)
            continue;
        // Team mates add ranks and types but no live time: the best live time is that of the
        // opponents.
        if (poCyclist->m_poTeam == poTeam)
        {
            oTeam.m_fn_vTake(poCyclist);
            iTeamTypes |= poCyclist->m_iLeaderTypeBits;
            continue;
        }
        oOthers.m_fn_vTake(poCyclist);
        f32x fGap = 0.0f;
        if (poSpline)
        {
            // The cache is shared by all teams, so a rider's track value is looked up once per
            // step however many leaders ask. The position is compared as well as the step, bit for
            // bit, so an entry serves just the place it was computed for.
            STrackGap &roGap = m_a200_oTrackGap[r < MAX_MANAGED_CYCLISTS ? r : 0];
            const ui32x uiPosition = std::bit_cast<ui32x>(poCyclist->m_fSplinePosition);
            if (roGap.m_iStep == iStep && roGap.m_uiPosition == uiPosition)
                fGap = roGap.m_fGap;
            else
            {
                fGap = fRaceTime - poSpline->fnGetTrackValue(1, poCyclist->m_fSplinePosition);
                roGap = STrackGap{uiPosition, iStep, fGap};
            }
        }
        // The live classification (type 1).
        const IRS2_SRaceClassification &roTime = poCyclist->m_a3_oClassification[0];
        // The gap counts tenfold on top of the standing and what was gained. A gap of 3 with a
        // standing of 100 and -10 gained gives 120; the smallest such sum is kept.
        fBestLiveTime = std::min(fBestLiveTime, 10.0f * fGap + roTime.m_fStanding + roTime.m_fGained);
        iOthersTypes |= poCyclist->m_iLeaderTypeBits;
    }
    oTeam.m_fn_vStore(oSum.m_a5_iTeamMin, oSum.m_a5_iTeamMax);
    oOthers.m_fn_vStore(oSum.m_a5_iOthersMin, oSum.m_a5_iOthersMax);
    oSum.m_iTeamLeaderTypes = iTeamTypes;
    oSum.m_iOthersLeaderTypes = iOthersTypes;
    oSum.m_fBestLiveTime = fBestLiveTime;
    roSituation = oSum;
}

// Unties a leader from his pilote when his group's tactic no longer calls for one. It runs after
// the tactics have been applied and does nothing unless both the pilote and the wanted pilote are
// set.
void IRS2_CNormalRace::m_fn_vCleanPilotes(i32x _iTeam)
{
    IRS2_CTeam *poTeam = m_fn_poGetValidTeam(_iTeam);
    for (i32x g = 0; poTeam && g < IRS2_MAX_STRATEGIC_GROUPS; ++g)
    {
        IRS2_CStrategicGroup *poGroup = poTeam->m_fn_poGetStrategicGroup(g);
        IRS2_CAbstractCyclist *poLeader = poGroup->m_fn_poGetLeader();
        if (!poLeader || poLeader->m_fn_bIsHuman())
            continue;
        auto *poPilote = static_cast<IRS2_CAbstractCyclist *>(poLeader->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
        if (!poPilote || !poLeader->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote))
            continue;
        const eAI_Tactic eTactic = poGroup->m_eTactic;
        if (eTactic == eAI_Tactic_FollowPilote || eTactic == eAI_Tactic_FollowSprinter || eTactic == eAI_Tactic_SprintAndFollow)
            continue;
        // The pilote's link back is cleared just if it still names this leader; if he has moved on
        // to another sprinter, that link survives.
        if (poPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter) == poLeader)
            poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
        poLeader->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
        poLeader->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
        auto *poSprinter = static_cast<IRS2_CAbstractCyclist *>(poLeader->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter));
        // The leader may himself be following a sprinter. Unless he now sprints on his own, that
        // sprinter is given his wanted pilote again, provided the pilote is ahead of him on the
        // road.
        if (eTactic != eAI_Tactic_Sprint && poSprinter)
        {
            auto *poWanted = static_cast<IRS2_CAbstractCyclist *>(poSprinter->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote));
            if (poWanted && poWanted->m_fSplinePosition > poSprinter->m_fSplinePosition)
                poSprinter->m_fn_vSetPilote(poWanted, 0);
        }
    }
}

// Runs down the riders' inaction time and makes those who are still inactive, or who got no order,
// plain followers. It needs the clock of family 2 before it is reset.
void IRS2_CNormalRace::m_fn_vAdjustInaction(i32x _iTeam)
{
    IRS2_CTeam *poTeam = m_fn_poGetValidTeam(_iTeam);
    const f32x e = m_a5_a25_fElapsed[2][_iTeam];
    for (i32x i = 0; poTeam && i < poTeam->m_fn_iGetNumCyclists(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
        const f32x fInaction = poCyclist->m_fn_fGetFloatProperty(ePropertyType_InactionTime);
        // A rider keeps his order once his remaining inaction is no longer than the elapsed time.
        // With 12 left and 0.5 elapsed he goes down to 11.5 and follows, whatever he was ordered.
        if (poCyclist->m_bOrderGiven && !(fInaction > e))
            continue;
        poCyclist->m_fn_vSetFloatProperty(ePropertyType_InactionTime, fInaction - e);
        const IRS2_CPeloton *poGroup = poCyclist->m_poGroup;
        // In a group the power share is scaled to the group's power range; a rider without a group
        // gets the share from his own values.
        const f32x fPower = poGroup ? s_fn_fGroupScaledPowerShare(poCyclist, poGroup->m_a2_fPowerRange[0], poGroup->m_a2_fPowerRange[1], 0.6f)
                                    : s_fn_fPowerShare(poCyclist, 0.6f);
        poCyclist->m_fn_vSetRole(eAI_Role_Follower, nullptr, fPower, FLT_MAX, 1.0f, e);
    }
}

// Turns each rider's chosen action into a wish for power or for a place behind another rider. It
// is the last of the slice families, so it works from the roles just set.
void IRS2_CNormalRace::m_fn_vApplyOrders(i32x _iFirstTeam, i32x _iNumTeams)
{
    if (!m_fn_bCheckWindow(_iFirstTeam, _iNumTeams))
        return;
    const i32x n = m_poTeamManager->m_fn_iGetNumValidTeam();
    for (i32x k = 0; k < _iNumTeams; ++k)
    {
        IRS2_CTeam *poTeam = m_fn_poGetValidTeam((_iFirstTeam + k) % n);
        for (i32x i = 0; i < poTeam->m_fn_iGetNumCyclists(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = poTeam->m_fn_poGetCyclist(i);
            const f32x p = f32x(poCyclist->m_iActionParameter);
            IRS2_CAbstractCyclist *t = poCyclist->m_poActionTarget;
            // What these four values mean depends on the action: following uses the first two,
            // following in a window all four.
            const f32x *pfP = poCyclist->m_a4_fActionParameter;
            // Asked only by the actions that follow someone (most riders ride at a power).
            const auto bTarget = [&] { return t && t != poCyclist; };
            switch (poCyclist->m_eAction)
            {
            // Followers ride at their action's power and take the speed of the rider ahead of
            // them (the power wish does); left unchanged they would keep the stop wish of the start.
            case eAI_Action_FollowCyclist:
            case eAI_Action_AttackPosition:
            case eAI_Action_SlowDown:
            case eAI_Action_FreeEffort:
            case eAI_Action_Pilote:
            case eAI_Action_CantFollow:
            case eAI_Action_RelayTake:
            case eAI_Action_Attack:
            case eAI_Action_Sprint: poCyclist->m_fn_vSetWishPower(p); break;
            case eAI_Action_FollowPilote:
            case eAI_Action_SprintAndFollow:
            case eAI_Action_RelayExit:
                // An action that follows someone may be left with no target, or with the rider
                // himself as target. He then rides at the action's power instead.
                if (bTarget())
                    poCyclist->m_fn_vSetWishFollow(p, t, pfP[0], pfP[1]);
                else
                    poCyclist->m_fn_vSetWishPower(p);
                break;
            case eAI_Action_ProtectCyclist: {
                // Shifts both of the last two window bounds by 1.7 per count, so the window moves
                // but keeps its width: a count of 2 moves it by 3.4.
                const f32x w = 1.7f * f32x(poCyclist->m_iProtectorCount);
                if (bTarget())
                    poCyclist->m_fn_vSetWishFollowWindow(p, t, pfP[0], pfP[1], pfP[2] + w, pfP[3] + w);
                else
                    poCyclist->m_fn_vSetWishPower(p);
                break;
            }
            case eAI_Action_RelayAscend:
            case eAI_Action_RelayDescend:
            case eAI_Action_RelayFollow:
                if (bTarget())
                    poCyclist->m_fn_vSetWishFollowWindow(p, t, pfP[0], pfP[1], pfP[2], pfP[3]);
                else
                    poCyclist->m_fn_vSetWishPower(p);
                break;
            case eAI_Action_AttackCounter:
                // The rider follows while the target is more than twice the first parameter ahead,
                // so more than 6 for a parameter of 3. Closer than that, or already past him, he
                // rides at his own power.
                if (bTarget() && t->m_fSplinePosition - poCyclist->m_fSplinePosition > 2.0f * pfP[0])
                    poCyclist->m_fn_vSetWishFollow(p, t, pfP[0], pfP[1]);
                else
                    poCyclist->m_fn_vSetWishPower(p);
                break;
            case eAI_Action_EndingRace: poCyclist->m_fn_vSetWishPower(0.0f); break;
            default:
                // Accepts the whole run of enum values from stopping to end of race. An action
                // added between these two would be stopped here without any warning, while one
                // added elsewhere ends in the assertion.
                if (poCyclist->m_eAction >= eAI_Action_Stopping && poCyclist->m_eAction <= eAI_Action_EndOfRace)
                    poCyclist->m_fn_vSetWishPower(IRS2_CAbstractCyclist_STOP_POWER);
                else
                    ZV_ASSERT(false, "uncoded action case");
                break;
            }
        }
    }
}
