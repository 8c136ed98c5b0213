// The individual time trial ridden in real time: a sample stage from construction to Stopped
// with its splits, packets and reports; its start orders, intervals, coefficients, lanes and
// percentage done.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Sprint.h"
#include <cmath>
#include <set>

using namespace IRS_Test;

namespace
{
class TimeTrialRace : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    const WG_SStage &Stage() const
    {
        const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
        EXPECT_NE(poStage, nullptr);
        return *poStage;
    }
    // A race day of the sample time trial on a road of the given length.
    std::unique_ptr<SRaceDay> Day(f32x _fLength)
    {
        auto poDay = std::make_unique<SRaceDay>(Stage(), false);
        fn_vSqueezeRoute(*poDay, _fLength);
        return poDay;
    }
    // Split rows as (rider, split, time).
    std::vector<std::tuple<i32x, i32x, f32x>> Splits() const
    {
        std::vector<std::tuple<i32x, i32x, f32x>> vecRows;
        DBS_CAccessor oSprint(Db(), 0x0901), oCyclist(Db(), 0x0902), oTime(Db(), 0x0903);
        for (i32x i = 0; i < oCyclist.GetNumRows(); ++i)
            vecRows.emplace_back(oCyclist.iGet(EROW_Index, i), oSprint.iGet(EROW_Index, i), oTime.fGet(EROW_Index, i));
        return vecRows;
    }
    void AddClassification(i32x _iRace, i32x _iCyclist, i32x _iTeam, i32x _iType, i32x _iRank)
    {
        DBS_CAccessor oKey(Db(), 0xC400);
        i32x iKey = 1;
        for (i32x i = 0; i < oKey.GetNumRows(); ++i)
            iKey = std::max(iKey, oKey.iGet(EROW_Index, i) + 1);
        const i32x iRow = oKey.AddRow(EROW_Index, iKey);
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
    auto poDay = Day(1000.0f);
    CLogCapture oLog;
    auto poRace = IRS2_fn_poCreateRace(2, poDay->m_oSetup);
    ASSERT_TRUE(oLog.Has("[server] time trial server created!"));
    EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Waiting);
    const i32x iRiders = poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist();
    ASSERT_EQ(iRiders, i32x(vecRiders.size()));
    CLocalViewer oViewer(IRS2_RACE_FORM_TimeTrial, iRiders, fn_iNumVehicles(*poRace));
    poRace->m_fn_vSetClientRace(&oViewer);
    for (i32x i = 0; i < 10; ++i)
        poRace->m_fn_iPhysicTick(0.02f);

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
    // Starts and the countdown before each went out as events.
    EXPECT_EQ(m_oSignals.Calls("SendEvent(11,").size(), size_t(iRiders));
    EXPECT_GE(m_oSignals.Calls("SendEvent(18,").size(), size_t(iRiders - 1));
    poRace.reset();
    EXPECT_TRUE(oViewer.m_bDetached);
}
