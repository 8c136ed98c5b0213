// The individual time trial ridden in real time: a sample stage from construction to Stopped
// with its splits, packets and reports; its start orders, intervals, coefficients, lanes and
// percentage done.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Sprint.h"
#include "net/Net_Manager.h"
#include "net/tests/NetTestSupport.h"
#include "platform/Plat_Socket.h"
#include <cmath>
#include <set>

using namespace IRS_Test;

namespace
{
// Each test edits the database held here, enters riders, builds a race day and creates the race
// from its setup. The setup is what reaches the race, so edits to the stage or its classification
// have to come before Day() and the race creation.
class TimeTrialRace : public CTest
{
protected:
    SRaceDatabase m_oDb;
    // Built from m_oDb.get(), so it has to stay declared after m_oDb: members are initialised in
    // declaration order and destroyed in reverse.
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    // Needs a stage of m_iType 2 in the sample database, since it returns a reference made from
    // the found pointer. An ASSERT cannot be used here because it needs a void function.
    const WG_SStage &Stage() const
    {
        const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
        EXPECT_NE(poStage, nullptr);
        return *poStage;
    }
    // A race day of the sample time trial on its whole route as the stage builder builds it.
    std::unique_ptr<SRaceDay> Day() { return std::make_unique<SRaceDay>(Stage(), false); }
    // Split rows as (rider, split, time).
    std::vector<std::tuple<i32x, i32x, f32x>> Splits() const
    {
        // The three columns are joined by row index, and the rows keep the order of the table.
        // Comparing two results therefore compares the order of recording as well as the times.
        std::vector<std::tuple<i32x, i32x, f32x>> vecRows;
        DBS_CAccessor oSprint(Db(), 0x0901), oCyclist(Db(), 0x0902), oTime(Db(), 0x0903);
        for (i32x i = 0; i < oCyclist.GetNumRows(); ++i)
            vecRows.emplace_back(oCyclist.iGet(EROW_Index, i), oSprint.iGet(EROW_Index, i), oTime.fGet(EROW_Index, i));
        return vecRows;
    }
    // Adds one classification row under a key one above the highest present, or 1 in an empty
    // table. The remaining columns are then filled through the row index that AddRow returned.
    void AddClassification(i32x _iRace, i32x _iCyclist, i32x _iTeam, i32x _iType, i32x _iRank)
    {
        DBS_CAccessor oKey(Db(), 0xC400);
        i32x iKey = 1;
        for (i32x i = 0; i < oKey.GetNumRows(); ++i)
            iKey = std::max(iKey, oKey.iGet(EROW_Index, i) + 1);
        const i32x iRow = oKey.AddRow(EROW_Index, iKey);
        // A failure here leaves this helper only; the calling test carries on.
        ASSERT_GE(iRow, 0);
        DBS_CAccessor(Db(), 0xC401).iSet(EROW_Index, iRow, _iRace);
        DBS_CAccessor(Db(), 0xC402).iSet(EROW_Index, iRow, _iCyclist);
        DBS_CAccessor(Db(), 0xC403).iSet(EROW_Index, iRow, _iTeam);
        DBS_CAccessor(Db(), 0xC404).iSet(EROW_Index, iRow, _iType);
        DBS_CAccessor(Db(), 0xC405).iSet(EROW_Index, iRow, 1000 * _iRank);
        DBS_CAccessor(Db(), 0xC406).iSet(EROW_Index, iRow, _iRank);
        DBS_CAccessor(Db(), 0xC407).iSet(EROW_Index, iRow, 1);
    }
    void SetStageNumber(i32x _iNumber) { DBS_CAccessor(Db(), 0x9512).iSet(EROW_Key, Stage().m_iKey, _iNumber); }
};
} // namespace

TEST_F(TimeTrialRace, RidesFromWaitingToStoppedWithEverySplitPacketsAndReports)
{
    const std::vector<i32x> vecRiders = fn_aiEnterRace(Db(), Stage().m_iRace, 2, 2);
    auto poDay = Day();
    CLogCapture oLog;
    // Sized for the 2 x 2 riders entered above and for 7 vehicles. It is declared before the race
    // so that it is still alive when the race is destroyed and detaches from it.
    CLocalViewer oViewer(IRS2_RACE_FORM_TimeTrial, 4, 7);
    auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    ASSERT_TRUE(oLog.Has("[server] time trial server created!"));
    EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Waiting);
    const i32x iRiders = poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist();
    ASSERT_EQ(iRiders, i32x(vecRiders.size()));
    poRace->m_fn_vSetClientRace(&oViewer);
    for (i32x i = 0; i < 10; ++i)
        poRace->m_fn_iPhysicTick(0.02f);

    // Collects the whole percents seen on the way. More than 20 different values show that the
    // percentage advances during the ride and does not jump from the start to the end.
    std::set<i32x> setPercentages;
    const i32x iTicks = fn_iRunToStop(*poRace, 40000, [&](i32x) { setPercentages.insert(i32x(poRace->m_fn_fGetRacePercentageDone())); });
    ASSERT_GT(iTicks, 0);
    EXPECT_TRUE(oLog.Has("InRaceServer_C_eRunningMode_Running to InRaceServer_C_eRunningMode_Stopping"));
    EXPECT_EQ(poRace->m_fn_fGetRacePercentageDone(), 100.0f);
    EXPECT_GT(setPercentages.size(), 20u);

    // Every rider at every split and at the finish, once, in the sprint records and in table 0x09.
    IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
    const i32x iSprints = poSprints->m_fn_iGetNumSprints();
    ASSERT_GT(iSprints, 0);
    for (i32x k = 0; k < iSprints; ++k)
        EXPECT_EQ(poSprints->m_fn_poGetSprintRecord(k)->m_fn_iGetNumCyclistRecorded(), iRiders) << k;
    // The row count alone would let a duplicate hide a missing split. Together with the set below,
    // which refuses a repeated pair of rider and split, it catches both.
    const auto vecSplits = Splits();
    EXPECT_EQ(i32x(vecSplits.size()), iRiders * iSprints);
    std::set<std::pair<i32x, i32x>> setSeen;
    for (const auto &[iCyclist, iSprint, fTime] : vecSplits)
    {
        EXPECT_TRUE(setSeen.insert({iCyclist, iSprint}).second);
        EXPECT_GT(fTime, 0.0f);
    }
    // Recovery values written, no withdrawal report.
    EXPECT_TRUE(m_oSignals.Calls("CyclistWithdrawal").empty());
    for (i32x i = 0; i < iRiders; ++i)
    {
        // The loop index counts active riders, while the recovery column is keyed by m_iIdCyclist,
        // so the database key has to be taken from the rider object.
        IRS2_CAbstractCyclist *poCyclist = poRace->m_fn_poGetCyclistManager()->m_fn_poGetActiveCyclist(i);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x115D).fGet(EROW_Key, poCyclist->m_iIdCyclist),
                  poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(6));
        EXPECT_EQ(poCyclist->m_eRole, eAI_Role_EndOfRace);
    }
    // The viewer took every send cycle: riders where the server has them, vehicles with their
    // cameras on and following nobody, no winner.
    EXPECT_GT(poRace->m_fn_iGetPacketsSent(), iTicks / 10);
    for (i32x i = 0; i < iRiders; ++i)
    {
        // The viewer holds the position from a packet, which can be older than the server's
        // current one, so the two are compared with a margin and not for equality.
        EXPECT_NEAR(oViewer.m_vecRiders[size_t(i)].m_fReceivedPosition,
                    poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(i)->m_fSplinePosition, 40.0f);
        EXPECT_GT(oViewer.m_vecCyclists[size_t(i)].m_iSets, 0);
    }
    for (const CCamera &roCamera : oViewer.m_vecCameras)
    {
        EXPECT_EQ(roCamera.m_iReceivedFollowed, RACEPACKET_NO_CYCLIST);
        EXPECT_EQ(roCamera.m_iReceivedState, 1);
    }
    EXPECT_EQ(oViewer.m_oWeather.m_iWinner, RACEPACKET_NO_CYCLIST);
    EXPECT_EQ(poRace->m_fn_iGetWinningCyclist(), RACEPACKET_NO_CYCLIST);
    // One start every 8 s on a route of 2000 m or less, each rider's clock from its start.
    const auto &vecOrder = dynamic_cast<IRS2_CTimeTrialRace &>(*poRace).m_fn_roGetStartOrder();
    // Compares each rider with the one before, so four riders give three gaps. The margin of 0.03
    // is a little more than one tick of 0.02 s, as a start can only fall on a tick.
    for (size_t i = 1; i < vecOrder.size(); ++i)
        EXPECT_NEAR(poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(vecOrder[i])->m_fStartTime -
                        poRace->m_fn_poGetCyclistManager()->m_fn_poGetCyclist(vecOrder[i - 1])->m_fStartTime,
                    8.0f, 0.03f);
    // Starts and the countdown before each went out as events.
    EXPECT_EQ(m_oSignals.Calls("SendEvent(11,").size(), size_t(iRiders));
    EXPECT_GE(m_oSignals.Calls("SendEvent(18,").size(), size_t(iRiders - 1));
    // Destroyed by hand while the viewer is still in scope, so that the detaching can be checked.
    poRace.reset();
    EXPECT_TRUE(oViewer.m_bDetached);
}

TEST_F(TimeTrialRace, StartOrdersFromTeamPassesOrTheClassificationReadBackwards)
{
    const std::vector<i32x> vecRiders = fn_aiEnterRace(Db(), Stage().m_iRace, 2, 3);
    ASSERT_EQ(vecRiders.size(), 6u);
    // A rider of the world who does not ride this race.
    const std::vector<i32x> vecTeam3 = fn_aiRowsWhere(Db(), 0x1105, 3);
    ASSERT_FALSE(vecTeam3.empty());
    const i32x iAbsent = vecTeam3.front();
    // Builds a new day and race on each call, so that the stage number and classification just
    // written take effect. The order is returned by value because the race ends with the call. A
    // wrong race type gives an empty order, which fails the comparison and not the cast.
    auto fn_oOrder = [&]() {
        auto poDay = Day();
        auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
        auto *poTimeTrial = dynamic_cast<IRS2_CTimeTrialRace *>(poRace.get());
        EXPECT_NE(poTimeTrial, nullptr);
        return poTimeTrial ? poTimeTrial->m_fn_roGetStartOrder() : std::vector<i32x>{};
    };
    // Riders 0 to 2 ride for the first team, 3 to 5 for the second: the back of each team first.
    const std::vector<i32x> vecPasses = {2, 5, 1, 4, 0, 3};
    SetStageNumber(1);
    EXPECT_EQ(fn_oOrder(), vecPasses);
    SetStageNumber(2);
    EXPECT_EQ(fn_oOrder(), vecPasses) << "no classification";

    // Ranked 1 to 7: riders 5, 4, the absent rider, 4 again, 3, 2, 1; rider 0 is missing.
    const i32x a7_iRanked[7] = {vecRiders[5], vecRiders[4], iAbsent, vecRiders[4], vecRiders[3], vecRiders[2], vecRiders[1]};
    for (i32x i = 0; i < 7; ++i)
        AddClassification(Stage().m_iRace, a7_iRanked[i], 0, 1, i + 1);
    // Read from rank 7 up to rank 1 the table gives 1, 2, 3, 4, absent, 4, 5. The absent rider is
    // dropped and rider 4 appears once, leaving 1 to 5; rider 0, who has no rank, goes in front.
    EXPECT_EQ(fn_oOrder(), (std::vector<i32x>{0, 1, 2, 3, 4, 5}));
    // The classification rows are still in the table, so this shows that the first stage ignores
    // them, not that there are none.
    SetStageNumber(1);
    EXPECT_EQ(fn_oOrder(), vecPasses) << "the first stage";
}

TEST_F(TimeTrialRace, IntervalsCoefficientsAndPercentage)
{
    struct SInterval
    {
        f32x m_fLength, m_fExpected, m_fTeam;
    };
    // The shorter interval includes 2000 itself. The lengths 2000.1 and 2000.5 must already give
    // the longer one, which fails if the length is cut to a whole number before the comparison.
    for (const SInterval &ro : {SInterval{2000.0f, 8.0f, 10.0f}, SInterval{2000.1f, 12.0f, 15.0f},
                                SInterval{2000.5f, 12.0f, 15.0f}, SInterval{800.0f, 8.0f, 10.0f}})
    {
        EXPECT_EQ(IRS2_CClockRace::s_fn_fGetStartInterval(ro.m_fLength, 8.0f, 12.0f), ro.m_fExpected) << ro.m_fLength;
        EXPECT_EQ(IRS2_CClockRace::s_fn_fGetStartInterval(ro.m_fLength, 10.0f, 15.0f), ro.m_fTeam) << ro.m_fLength;
    }
    struct SCoefficients
    {
        i32x m_iRelief;
        f32x m_fKm, m_fDrain, m_fFatigue;
    };
    // For relief 1 the rates change at 18 km and for relief 2 at 23 km, with the limit itself on
    // the upper side: 17.9 gives 0.04 and 0.2, 18.0 gives 0.006 and 1.0. Reliefs 3 and 4 get the
    // upper pair even at 5 and 10 km.
    for (const SCoefficients &ro : {SCoefficients{1, 17.9f, 0.04f, 0.2f}, SCoefficients{1, 18.0f, 0.006f, 1.0f},
                                    SCoefficients{2, 22.9f, 0.04f, 0.2f}, SCoefficients{2, 23.0f, 0.006f, 1.0f},
                                    SCoefficients{3, 5.0f, 0.006f, 1.0f}, SCoefficients{4, 10.0f, 0.006f, 1.0f}})
    {
        // Starts from zero, which no case expects, so an output left unwritten fails.
        f32x fDrain = 0.0f, fFatigue = 0.0f;
        IRS2_CTimeTrialRace::s_fn_vGetPhysioCoefficients(ro.m_iRelief, ro.m_fKm, fDrain, fFatigue);
        EXPECT_EQ(fDrain, ro.m_fDrain) << ro.m_iRelief << " " << ro.m_fKm;
        EXPECT_EQ(fFatigue, ro.m_fFatigue) << ro.m_iRelief << " " << ro.m_fKm;
    }
    // The expected value is 99 * ((100 - 60) + 0.5) / 100: 40 whole shares give 39.6 and half a
    // share gives 0.495, together 40.095.
    EXPECT_NEAR(IRS2_CClockRace::s_fn_fPercentageDone(100, 60, 50.0f), 40.095f, 1e-4f);
    // The same sum would give 99 * 11 / 10 = 108.9 here, yet the result stays at 99. A count of
    // zero below also gives 99 and must not divide by zero. The full 100 is seen in the first
    // test, after the race has stopped.
    EXPECT_EQ(IRS2_CClockRace::s_fn_fPercentageDone(10, 0, 100.0f), 99.0f);
    EXPECT_EQ(IRS2_CClockRace::s_fn_fPercentageDone(0, 0, 0.0f), 99.0f);

    // The race sets the time-trial physiology's rates from its stage.
    fn_aiEnterRace(Db(), Stage().m_iRace, 1, 1);
    // Relief 1 and 17.9 km repeat the first row of the coefficients above, just below the limit of
    // 18, so the race must arrive at 0.04 and 0.2.
    DBS_CAccessor(Db(), 0x9506).iSet(EROW_Key, Stage().m_iKey, 1);
    DBS_CAccessor(Db(), 0x9513).fSet(EROW_Key, Stage().m_iKey, 17.9f);
    auto poDay = Day();
    auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    EXPECT_EQ(CyclistTimeTrialPhysio::s_fn_fGetDrainRate(), 0.04f);
    EXPECT_EQ(CyclistTimeTrialPhysio::s_fn_fGetFatigueFactor(), 0.2f);
    EXPECT_EQ(poRace->m_fn_fGetRacePercentageDone(), 0.0f);
    // The race was built on the setup inside poDay, so it goes before poDay is replaced.
    poRace.reset();
    fn_aiEnterRace(Db(), Stage().m_iRace, 0, 0);
    poDay = Day();
    poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    EXPECT_EQ(poRace->m_fn_fGetRacePercentageDone(), 99.0f) << "no rider";
}

TEST_F(TimeTrialRace, RidersWhoMeetRideInLanesTheLowestIndexHighest)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 2, 3);
    auto poDay = Day();
    auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    IRS2_CAbstractCyclistManager *poManager = poRace->m_fn_poGetCyclistManager();
    struct SRider
    {
        f32x m_fPosition;
        eAI_Role m_eRole;
        eAI_Action m_eAction;
        f32x m_fBandLow, m_fBandHigh; // -1: no group
    };
    // Positions from the start line: two riders 15 m apart, two 25 m apart, one waiting before
    // the start and one beyond the finish.
    const f32x fStart = poRace->m_fn_fGetRouteStart(), fEnd = poRace->m_fn_fGetRouteEnd();
    // The table below places a rider 50 m before the start line and others up to 175 m after it,
    // so the route must have room for both.
    ASSERT_GT(fStart, 50.0f);
    ASSERT_GT(fEnd - fStart, 200.0f);
    // Riders 0 and 1 are 15 m apart and split the width. Rider 0 gets the upper half although
    // rider 1 is ahead, so the index decides and not the position. Riders 2 and 3, 25 m apart,
    // each keep the full width from 0 to 1.
    const SRider a6_oRiders[6] = {
        {fStart + 50.0f, eAI_Role_TimeTrial, eAI_Action_TimeTrial, 0.5f, 1.0f},
        {fStart + 65.0f, eAI_Role_TimeTrial, eAI_Action_TimeTrial, 0.0f, 0.5f},
        {fStart + 150.0f, eAI_Role_TimeTrial, eAI_Action_TimeTrial, 0.0f, 1.0f},
        {fStart + 175.0f, eAI_Role_TimeTrial, eAI_Action_TimeTrial, 0.0f, 1.0f},
        {fStart - 50.0f, eAI_Role_WaitingForStartRace, eAI_Action_WaitingForStartRace, -1.0f, -1.0f},
        {fEnd + 20.0f, eAI_Role_EndOfRace, eAI_Action_EndOfRace, 0.0f, 1.0f},
    };
    for (i32x i = 0; i < 6; ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poManager->m_fn_poGetCyclist(i);
        poCyclist->m_fSplinePosition = a6_oRiders[i].m_fPosition;
        poCyclist->m_eRole = a6_oRiders[i].m_eRole;
        poCyclist->m_eAction = a6_oRiders[i].m_eAction;
    }
    // The positions were written straight into the riders, so the manager has to sort them again
    // before it builds the groups. Looking riders up by index below is not affected by the sort.
    poManager->m_fn_vSortCyclists(eSortCriterium_Position, 0);
    poManager->m_fn_vBuildGroups(0.02f);
    // Five of six: the waiting rider does not count, but the one beyond the finish does and still
    // has a group.
    EXPECT_EQ(poManager->m_fn_iGetNumRacingCyclists(), 5);
    for (i32x i = 0; i < 6; ++i)
    {
        const IRS2_CPeloton *poGroup = poManager->m_fn_poGetCyclist(i)->m_poGroup;
        if (a6_oRiders[i].m_fBandLow < 0.0f)
        {
            EXPECT_EQ(poGroup, nullptr) << i;
            continue;
        }
        ASSERT_NE(poGroup, nullptr) << i;
        EXPECT_FLOAT_EQ(poGroup->m_a2_fLateralBand[0], a6_oRiders[i].m_fBandLow) << i;
        EXPECT_FLOAT_EQ(poGroup->m_a2_fLateralBand[1], a6_oRiders[i].m_fBandHigh) << i;
    }
    // The lane force pulls a rider towards the ideal line inside its band, and nothing along.
    IRS2_CAbstractCyclist *poHigh = poManager->m_fn_poGetCyclist(0);
    poHigh->m_fLine = 0.1f;
    // Starts at 1 so that the zero expected below proves that the force wrote it.
    f32x fAlong = 1.0f, fAcross = 0.0f;
    poHigh->m_fn_vGetForceOfType(eForceType_TrajIdeale, fAlong, fAcross, 0.02f);
    EXPECT_EQ(fAlong, 0.0f);
    const f32x fIdeal = poDay->m_oRoute->fnGetCurveFactorAhead(fStart + 50.0f);
    // The ideal line is scaled into the band from 0.5 to 1, the rider's own line is subtracted and
    // the rest multiplied by 2.5. An ideal of 0.5 would give (0.75 - 0.1) * 2.5 = 1.625.
    EXPECT_NEAR(fAcross, (0.5f + 0.5f * fIdeal - 0.1f) * 2.5f, 1e-5f);
}

TEST_F(TimeTrialRace, TheSameSeedRidesTheSameRace)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 1, 3);
    auto fn_vecRun = [&]() {
        // Seeded before the day and the race are built, so that random draws made during
        // construction repeat as well.
        fn_vSeedGenerator(77u);
        auto poDay = Day();
        auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
        EXPECT_GT(fn_iRunToStop(*poRace, 30000), 0);
        return Splits();
    };
    const auto vecFirst = fn_vecRun();
    // Two empty lists would also be equal, so the first run must have recorded something. Since
    // Splits() reads the whole table, the second run matches only if the rows of the first do not
    // remain beside its own.
    EXPECT_FALSE(vecFirst.empty());
    EXPECT_EQ(fn_vecRun(), vecFirst);
}

namespace
{
// Binding to port 0 lets the system choose a free port, whose number is then read back. The socket
// is closed before returning so that the caller can bind the port itself.
ui32x fn_uiFreeUdpPort()
{
    i32x iSocket = Plat_fn_iSocketCreate(false);
    Plat_fn_iSocketBind(iSocket, 0, 0);
    ui16x uiPort = 0;
    Plat_fn_iSocketGetLocal(iSocket, nullptr, &uiPort);
    Plat_fn_iSocketClose(iSocket);
    return uiPort;
}

// A remote viewer: the packets it receives, by id, checked as its own packets would check them.
class CRemoteViewer : public ActorClient
{
public:
    CRemoteViewer(Net_CManager *_poManager, ui32x _uiServer, ui32x _uiClient, CLocalViewer &_roPackets)
        : ActorClient(_poManager, _uiServer, _uiClient), m_roPackets(_roPackets)
    {
    }
    void m_fn_vOnPacket(i32x _iPacketId, const ui8x *_pBytes, i32x _iCount) override
    {
        // The packet id is the index into this array and into both counters, so the order of the
        // four entries must follow the ids.
        CInRacePacket *a4_poPacket[4] = {m_roPackets.m_fn_poGetCyclistInfosPacket(), m_roPackets.m_fn_poGetPositionPacket(),
                                         m_roPackets.m_fn_poGetPositionAndWeatherPacket(), m_roPackets.m_fn_poGetCameraPacket()};
        if (_iPacketId < 0 || _iPacketId > 3)
            return;
        // Counted before the check, so a packet that arrives but fails it shows up as a difference
        // between the two counters.
        ++m_a4_iReceived[_iPacketId];
        if (a4_poPacket[_iPacketId]->m_fn_bCheckPacket(_pBytes, _iCount))
            ++m_a4_iValid[_iPacketId];
    }
    CLocalViewer &m_roPackets;
    i32x m_a4_iReceived[4] = {};
    i32x m_a4_iValid[4] = {};
};
} // namespace

TEST_F(TimeTrialRace, AGameUserLoggedInOverUdpReceivesEverySendCycle)
{
    fn_aiEnterRace(Db(), Stage().m_iRace, 1, 2);
    DBS_CAccessor oLogin(Db(), "GAM_user.game_sz_login");
    ASSERT_GT(oLogin.GetNumRows(), 0);
    oLogin.szSet(EROW_Index, 0, "viewer");
    // Declared before the day, the race and the viewers, which are given its address, so that it
    // outlives them.
    Net_CManager oManager(reinterpret_cast<void *>(1));
    const ui32x uiServer = fn_uiFreeUdpPort(), uiClient = fn_uiFreeUdpPort();
    auto poDay = Day();
    // The manager and the port must be in the setup before the race is created from it.
    poDay->m_oSetup.m_poNetManager = &oManager;
    poDay->m_oSetup.m_uiPort = uiServer;
    auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    // Not attached to the race here: it only lends its packet objects to the remote viewers for
    // checking, and is sized from the race so that they match what the server sends.
    CLocalViewer oPackets(IRS2_RACE_FORM_TimeTrial, poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(),
                          fn_iNumVehicles(*poRace));
    // A login the game does not know is refused.
    {
        CRemoteViewer oStranger(&oManager, uiServer, fn_uiFreeUdpPort(), oPackets);
        ASSERT_TRUE(oStranger.m_fn_bStart("stranger", "127.0.0.1", false));
        // A refusal gives no state to wait for, so the condition is never true and the pump runs
        // for its whole limit before the actors are counted.
        fn_bPumpUntil(oManager, [&] { return false; }, 200);
        EXPECT_EQ(poRace->m_fn_iGetNumActors(), 0);
    }
    CRemoteViewer oViewer(&oManager, uiServer, uiClient, oPackets);
    ASSERT_TRUE(oViewer.m_fn_bStart("viewer", "127.0.0.1", false));
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return !oViewer.m_fn_bIsHandshaking(); }));
    ASSERT_EQ(poRace->m_fn_iGetNumActors(), 1);
    poRace->m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    // Batches counted up to now are subtracted, so that only those of the 100 ticks below are
    // compared.
    const i32x iBatches = poRace->m_fn_iGetPacketsSent();
    for (i32x i = 0; i < 100; ++i)
        poRace->m_fn_iPhysicTick(0.02f);
    const i32x iSent = poRace->m_fn_iGetPacketsSent() - iBatches;
    // One cycle is 8 ticks and 100 / 8 = 12.5, so 12 or 13 cycles fit, depending on where the
    // first one falls.
    EXPECT_NEAR(iSent, 12, 1); // 2 s at one cycle every 0.16 s for one remote viewer
    ASSERT_TRUE(fn_bPumpUntil(oManager, [&] { return oViewer.m_a4_iReceived[2] == iSent; }));
    for (i32x i = 0; i < 4; ++i)
    {
        // The counts must match exactly, so each send cycle delivers one packet of every id and
        // none is lost or doubled.
        EXPECT_EQ(oViewer.m_a4_iReceived[i], iSent) << i;
        EXPECT_EQ(oViewer.m_a4_iValid[i], iSent) << i;
    }
}
