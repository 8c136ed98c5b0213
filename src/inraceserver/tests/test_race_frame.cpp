// The race frame: what it reads of the sample world (indexes, classifications, profile and race
// kind, sprints, first stage, logins), the tick with its packets and events driven by a small
// race kind of the test's own, the neighbour search and the numeric helpers.
#include "RaceFrameSupport.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_Event.h"
#include "inraceserver/IRS2_Vehicule.h"
#include "inraceserver/IRS2_Weather.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace IRS_Test;

namespace
{
// A race kind that only counts: its updates' steps, its packets in emission order.
class CCountingRace : public IRS2_CAbstractRace
{
public:
    explicit CCountingRace(const IRS2_SRaceSetup &_roSetup, i32x _iRaceForm = IRS2_RACE_FORM_Normal)
        : IRS2_CAbstractRace(_roSetup, _iRaceForm, nullptr, nullptr)
    {
        m_poCyclistManager = &m_oCyclists;
        m_poTeamManager = &m_oTeams;
        m_fn_vReadCyclists();
    }
    f32x m_fn_fGetTimeFactor() override { return m_fFactor; }
    void SetComputerFactor(f32x _fFactor) { m_fFloatSetting = _fFactor; }
    void m_fn_vUpdate(f32x _fDt) override { m_vecSteps.push_back(_fDt); }
    f32x m_fn_fGetRacePercentageDone() override { return 0.0f; }
    i32x m_fn_iGetNumRemoteClients() const override { return m_iRemote; }
    void m_fn_vEmitPacket(i32x _iPacketId, bool _bLast, i32x) override
    {
        m_vecPackets.push_back(_iPacketId);
        m_vecLast.push_back(_bLast);
    }

    f32x m_fFactor = 1.0f;
    i32x m_iRemote = 0;
    std::vector<f32x> m_vecSteps;
    std::vector<i32x> m_vecPackets;
    std::vector<bool> m_vecLast;
    IRS2_CNormalCyclistManager m_oCyclists{this};
    IRS2_CTeamManager m_oTeams;
};

// A counting race on a level 400 m route of the profile builder, 8 m wide, on a road stage's day.
struct SFlatRouteRace
{
    SRoute m_oRoute = fn_oProfileRoute({{400.0f, 0.0f}}, 8.0f);
    SRaceDay m_oDay{*fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; }), false};
    const IRS2_SRaceSetup &OnTheRoute()
    {
        m_oDay.m_oSetup.m_poSpline = m_oRoute.get();
        return m_oDay.m_oSetup;
    }
    CCountingRace m_oRace{OnTheRoute()};
};

class RaceFrame : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    // A classification row of the race.
    void AddClassification(i32x _iRace, i32x _iCyclist, i32x _iTeam, i32x _iType, i32x _iValue, i32x _iRank, i32x _iState)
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
        DBS_CAccessor(Db(), 0xC405).iSet(EROW_Index, iRow, _iValue);
        DBS_CAccessor(Db(), 0xC406).iSet(EROW_Index, iRow, _iRank);
        DBS_CAccessor(Db(), 0xC407).iSet(EROW_Index, iRow, _iState);
    }
};
} // namespace

TEST_F(RaceFrame, RidersAndTeamsGetTheirIndexesAndEveryoneElseMinusOne)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    ASSERT_NE(poStage, nullptr);
    // Team 1 brings 11 riders: the 11th stays out of the race.
    fn_aiEnterRace(Db(), poStage->m_iRace, 3, 4);
    std::vector<i32x> aiTeamOne = fn_aiRowsWhere(Db(), 0x1105, 1);
    ASSERT_GE(aiTeamOne.size(), 11u) << "the sample world's team 1 is smaller than the test expects";
    aiTeamOne.resize(11);
    for (i32x iCyclist : aiTeamOne)
        DBS_CAccessor(Db(), 0x1101).iSet(EROW_Key, iCyclist, poStage->m_iRace);
    // The split tables hold rows of an earlier race.
    DBS_CAccessor(Db(), 0x0800).AddRow(EROW_Index, 5);
    DBS_CAccessor(Db(), 0x0900).AddRow(EROW_Index, 6);

    SRaceDay oDay(*poStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(2, oDay.m_oSetup);
    IRS2_CAbstractCyclistManager *poCyclists = poRace->m_fn_poGetCyclistManager();
    ASSERT_EQ(poCyclists->m_fn_iGetNumValidCyclist(), 10 + 4 + 4);
    for (i32x i = 0; i < poCyclists->m_fn_iGetNumValidCyclist(); ++i)
    {
        const i32x iId = poCyclists->m_fn_poGetActiveCyclist(i)->m_iIdCyclist;
        EXPECT_EQ(poRace->m_fn_iGetCyclistIndex(iId), i);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x112F).iGet(EROW_Key, iId), i);
    }
    EXPECT_EQ(poRace->m_fn_iGetCyclistIndex(aiTeamOne[10]), -1);
    for (i32x iTeam = 1; iTeam <= 5; ++iTeam)
        EXPECT_EQ(poRace->m_fn_iGetTeamIndex(iTeam), iTeam <= 3 ? iTeam - 1 : -1) << iTeam;
    EXPECT_EQ(poRace->m_fn_iGetCyclistIndex(999999), -1);
    EXPECT_EQ(DBS_CAccessor(Db(), 0x08FF).GetNumRows(), 0);
    EXPECT_EQ(DBS_CAccessor(Db(), 0x09FF).GetNumRows(), 0);
}

TEST_F(RaceFrame, ClassificationBlocksKeepRankOrderSecondsAndLeaveOutWithdrawnAndBadRows)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2 && s.m_iNumber > 1; });
    ASSERT_NE(poStage, nullptr);
    const i32x iRace = poStage->m_iRace;
    const std::vector<i32x> aiRiders = fn_aiEnterRace(Db(), iRace, 2, 4);
    const i32x a = aiRiders[0], b = aiRiders[1], c = aiRiders[2], d = aiRiders[3], e = aiRiders[4];
    DBS_CAccessor(Db(), 0x1130).iSet(EROW_Key, c, 1);
    AddClassification(iRace, a, 1, 1, 5000, 2, 1);
    AddClassification(iRace, b, 1, 1, 3000, 1, 1);
    AddClassification(iRace, c, 1, 1, 4000, 3, 1);   // withdrawn
    AddClassification(iRace, d, 1, 1, 4500, 4, 2);   // another state
    AddClassification(iRace, e, 2, 1, 0, 5, 1);      // no value
    AddClassification(iRace + 1, e, 2, 1, 7, 6, 1);  // another race
    AddClassification(iRace, 987654, 1, 1, 9, 7, 1); // a rider the game does not know
    AddClassification(iRace, a, 1, 3, 25, 1, 1);
    AddClassification(iRace, b, 1, 2, 12, 1, 1);
    AddClassification(iRace, 0, 2, 5, 60000, 2, 1);
    AddClassification(iRace, 0, 1, 5, 30000, 1, 1);
    AddClassification(iRace, a, 1, 4, 77, 1, 1);

    const ui32x uiReports = fn_uiReports();
    SRaceDay oDay(*poStage, true);
    std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(2, oDay.m_oSetup);
    EXPECT_GT(fn_uiReports(), uiReports);

    struct SCase
    {
        i32x m_iType;
        std::vector<i32x> m_aiIds;
        std::vector<f32x> m_afValues;
    };
    const SCase a_oCases[] = {{1, {b, a}, {3.0f, 5.0f}}, {3, {a}, {25.0f}}, {2, {b}, {12.0f}}, {5, {1, 2}, {30.0f, 60.0f}}};
    for (const SCase &ro : a_oCases)
    {
        ASSERT_EQ(poRace->m_fn_iGetClassificationCount(ro.m_iType), i32x(ro.m_aiIds.size())) << ro.m_iType;
        for (size_t k = 0; k < ro.m_aiIds.size(); ++k)
        {
            EXPECT_EQ(poRace->m_fn_iGetClassificationId(ro.m_iType, i32x(k)), ro.m_aiIds[k]) << ro.m_iType;
            EXPECT_FLOAT_EQ(poRace->m_fn_fGetClassificationValue(ro.m_iType, i32x(k)), ro.m_afValues[k]) << ro.m_iType;
        }
    }
    for (i32x iType : {0, 4, 6, 11, -1})
    {
        EXPECT_EQ(poRace->m_fn_iGetClassificationCount(iType), 0);
        EXPECT_EQ(poRace->m_fn_fGetClassificationValue(iType, 0), 0.0f);
        EXPECT_EQ(poRace->m_fn_iGetClassificationId(iType, 0), -1);
    }
    EXPECT_EQ(poRace->m_fn_iGetClassificationId(1, 2), -1);
    EXPECT_FALSE(poRace->m_fn_bIsFirstStage());
}

TEST_F(RaceFrame, ProfileGearsRaceKindAndFirstStage)
{
    const WG_SStage *poPaved = fn_poFindStage([](const WG_SStage &s) { return s.m_bPaved && s.m_iType == 1; });
    const WG_SStage *poFirst = fn_poFindStage([](const WG_SStage &s) { return s.m_iNumber == 1; });
    const WG_SStage *poOneDay = fn_poFindStage([](const WG_SStage &s) { return s.m_iNumber == 0 && !s.m_bPaved && s.m_iType == 1; });
    ASSERT_TRUE(poPaved && poFirst && poOneDay);
    struct SCase
    {
        const WG_SStage *m_poStage;
        i32x m_iRelief;
        i32x m_iGameMode;
        i32x m_iProfile;
        i32x m_a2_iChainring[2];
        i32x m_iFirstSprocket;
        i32x m_iRaceKind;
    };
    const i32x iStageRace = poFirst->m_iNumber == 1 ? 1 : 0;
    const SCase a_oCases[] = {
        {poPaved, 1, 4, 3, {46, 54}, 11, -1},
        {poPaved, 2, 4, 4, {46, 54}, 11, -1},
        {poOneDay, 1, 4, 0, {46, 54}, 11, 0},
        {poOneDay, 2, 4, 1, {44, 54}, 12, 0},
        {poOneDay, 3, 4, 1, {44, 54}, 12, 0},
        {poOneDay, 4, 4, 2, {42, 51}, 12, 0},
        {poFirst, 1, 4, 0, {46, 54}, 11, iStageRace},
        {poFirst, 1, 3, 0, {46, 54}, 11, 0},
    };
    for (const SCase &ro : a_oCases)
    {
        DBS_CAccessor(Db(), 0x9506).iSet(EROW_Key, ro.m_poStage->m_iKey, ro.m_iRelief);
        DBS_CAccessor(Db(), 0x3601).iSet(EROW_Index, 0, ro.m_iGameMode);
        SRaceDay oDay(*ro.m_poStage, false);
        CCountingRace oRace(oDay.m_oSetup);
        EXPECT_EQ(oRace.m_fn_iGetProfileKind(), ro.m_iProfile) << ro.m_poStage->m_iKey << " relief " << ro.m_iRelief;
        const IRS2_SGearing &roGear = IRS2_CAbstractRace::s_fn_roGetGearing();
        EXPECT_EQ(roGear.m_a2_iChainring[0], ro.m_a2_iChainring[0]);
        EXPECT_EQ(roGear.m_a2_iChainring[1], ro.m_a2_iChainring[1]);
        EXPECT_EQ(roGear.m_a10_iSprocket[0], ro.m_iFirstSprocket);
        if (ro.m_iRaceKind >= 0)
        {
            EXPECT_EQ(oRace.m_fn_iGetRuleTypeRace(), ro.m_iRaceKind) << ro.m_poStage->m_iKey;
        }
        EXPECT_EQ(oRace.m_fn_bIsFirstStage(), ro.m_poStage->m_iNumber <= 1) << ro.m_poStage->m_iKey;
    }
}

TEST_F(RaceFrame, RidersAndGroupsReadTheRoutesOwnRoadWidth)
{
    // The mover keeps a rider's place across a widening road and groups space their riders by
    // the width: both ask the race, which answers with the route's width, not a fixed 8 m.
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    ASSERT_NE(poStage, nullptr);
    SRaceDay oDay(*poStage, false);
    CCountingRace oRace(oDay.m_oSetup);
    const CSpline *poSpline = oRace.m_fn_poGetSpline();
    ASSERT_NE(poSpline, nullptr);
    std::vector<f32x> vecWidths;
    for (f32x fPosition = oRace.m_fn_fGetRouteStart(); fPosition < oRace.m_fn_fGetRouteEnd(); fPosition += 25.0f)
    {
        const f32x fWidth = static_cast<const IRS2_CCyclistRace &>(oRace).m_fn_fGetRoadWidth(fPosition);
        ASSERT_EQ(fWidth, poSpline->fnGetRoadWidth(fPosition)) << fPosition;
        vecWidths.push_back(fWidth);
    }
    ASSERT_FALSE(vecWidths.empty());
    EXPECT_TRUE(std::any_of(vecWidths.begin(), vecWidths.end(), [](f32x _fWidth) { return _fWidth != 8.0f; }))
        << "the sample route is 8 m wide everywhere: the case shows nothing";
}

// The riders' ceiling reads the frame's route start, cobbles and computer factor through the
// frame's own pointer instead of the calls: bit for bit what the calls give, along the route, on
// a stage that gets cobbles mid-race, and after the factor changes.
TEST_F(RaceFrame, TheCeilingReadsTheFramesRouteAnswersAsTheCallsGiveThem)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    ASSERT_NE(poStage, nullptr);
    SRaceDay oDay(*poStage, false);
    CCountingRace oRace(oDay.m_oSetup);
    IRS2_CCyclistRace &roContext = oRace;
    ASSERT_EQ(roContext.m_poRaceFrame, &oRace);
    const f32x fStart = oRace.m_fn_fGetRouteStart();
    ASSERT_GT(fStart, 0.0f) << "a route starting at 0 shows no fault of the start";
    StageData *poStageData = oRace.m_fn_poGetStage();
    ASSERT_NE(poStageData, nullptr);
    poStageData->m_vecPavementSection.clear();
    IRS2_CNormalCyclist oRider;
    oRider.m_fn_vSetRace(&roContext);
    oRider.m_oCarac.m_fFlat = 78.0f;
    oRider.m_oCarac.m_fMountain = 64.0f;
    oRider.m_oCarac.m_fCobble = 83.0f;
    oRider.m_oCarac.m_fSprint = 71.0f;
    oRider.m_oCarac.m_fEndurance = 69.0f;
    // Past 15 km from the start the endurance weighs in: a ceiling that got the start wrong
    // differs there.
    const auto fn_vCompare = [&](const char *_szCase) {
        for (f32x fPosition = fStart; fPosition < fStart + 25000.0f; fPosition += 397.0f)
            for (const f32x fSlope : {-0.04f, 0.0f, 0.035f})
            {
                roContext.m_poRaceFrame = &oRace;
                const f32x fFast = oRider.m_fn_fComputeMaxPower(fPosition, fSlope);
                roContext.m_poRaceFrame = nullptr;
                const f32x fCalls = oRider.m_fn_fComputeMaxPower(fPosition, fSlope);
                roContext.m_poRaceFrame = &oRace;
                EXPECT_EQ(std::bit_cast<ui32x>(fFast), std::bit_cast<ui32x>(fCalls))
                    << _szCase << " at " << fPosition << " slope " << fSlope << ": " << fFast << " for " << fCalls;
            }
    };
    fn_vCompare("plain");
    const f32x fPlain = oRider.m_fn_fComputeMaxPower(fStart + 100.0f, 0.0f);
    // Cobbles laid on the stage after the start: the ceiling takes them at once.
    poStageData->m_vecPavementSection = {{fStart, fStart + 500.0f}};
    EXPECT_NE(oRider.m_fn_fComputeMaxPower(fStart + 100.0f, 0.0f), fPlain);
    fn_vCompare("cobbled stage");
    // A new computer factor: the next ceiling is scaled by it.
    const f32x fCobbled = oRider.m_fn_fComputeMaxPower(fStart + 100.0f, 0.0f);
    oRace.SetComputerFactor(0.75f);
    EXPECT_EQ(oRider.m_fn_fComputeMaxPower(fStart + 100.0f, 0.0f), fCobbled * 0.75f);
    fn_vCompare("computer factor 0.75");
    poStageData->m_vecPavementSection.clear();
}

TEST_F(RaceFrame, SprintsGetTheirBonusesAndALoginMustBeAGameUser)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    SRaceDay oDay(*poStage, true);
    stSprintBonus oRule;
    oRule.m_iType_out = 1;
    oRule.m_aiBonus = {10000, 6000, 4000};
    oDay.m_oBonus.oMapRaceBonus[8] = {oRule};
    CCountingRace oRace(oDay.m_oSetup);
    IRS2_CSprintManager *poSprints = oRace.m_fn_poGetSprintManager();
    ASSERT_GT(poSprints->m_fn_iGetNumSprints(), 0);
    IRS2_CSprint *poFirst = poSprints->m_fn_poGetSprint(0);
    EXPECT_EQ(poFirst->m_fn_fGetBonusValue(1, 0), 10.0f);
    EXPECT_EQ(poFirst->m_fn_fGetBonusValue(1, 2), 4.0f);
    EXPECT_EQ(poFirst->m_fn_fGetBonusTotal(1), 20.0f);

    DBS_CAccessor oLogin(Db(), "GAM_user.game_sz_login");
    ASSERT_GT(oLogin.GetNumRows(), 0);
    oLogin.szSet(EROW_Index, 0, "alice");
    const i32x iUser = DBS_CAccessor(Db(), 0x3A00).iGet(EROW_Index, 0);
    i32x iId = 0;
    EXPECT_TRUE(oRace.m_fn_bCheckUser("alice", 0, "127.0.0.1", 1, iId));
    EXPECT_EQ(iId, iUser);
    EXPECT_FALSE(oRace.m_fn_bCheckUser("bob", 0, "127.0.0.1", 1, iId));
    EXPECT_FALSE(oRace.m_fn_bCheckUser("alic", 0, "127.0.0.1", 1, iId));
    EXPECT_FALSE(oRace.m_fn_bCheckUser(nullptr, 0, "127.0.0.1", 1, iId));
}

TEST_F(RaceFrame, BadSprintInputIsReportedAndNeverReadPastTheRecords)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    struct SCase
    {
        const char *m_szWhat;
        i32x m_iSprints;   // sprints on the stage (-1: keep the stage's)
        bool m_bDeclared;  // the race's definitions declare the sprints' type
        i32x m_iExpected;  // sprints the race keeps
    };
    const SCase a_oCases[] = {{"no sprint", 0, true, 0},
                              {"unknown sprint type", -1, false, -1},
                              {"sixteen", 16, true, 16},
                              {"twenty", 20, true, 16}};
    for (const SCase &ro : a_oCases)
    {
        SRaceDay oDay(*poStage, true);
        StageData *poData = oDay.m_oRoute.m_spStage;
        if (!ro.m_bDeclared)
            oDay.m_oBonus.oMapRaceBonus.clear();
        if (ro.m_iSprints >= 0)
        {
            auto vecSprints = poData->m_vecSprint;
            poData->m_vecSprint.clear();
            for (i32x i = 0; i < ro.m_iSprints; ++i)
            {
                CStageSprintPtr spSprint = new CStageSprint();
                spSprint->fnCopy(*vecSprints.front());
                spSprint->m_fFirstValue = f32x(i * 100);
                poData->m_vecSprint.push_back(spSprint);
            }
            if (ro.m_iSprints > 0)
                poData->m_vecSprint.back()->m_fFirstValue = 99999.0f;
        }
        const i32x iExpected = ro.m_iExpected >= 0 ? ro.m_iExpected : i32x(poData->fnGetNbSprints());
        const ui32x uiReports = fn_uiReports();
        fn_aiEnterRace(Db(), poStage->m_iRace, 2, 6);
        std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
        IRS2_CSprintManager *poSprints = poRace->m_fn_poGetSprintManager();
        EXPECT_EQ(poSprints->m_fn_iGetNumSprints(), iExpected) << ro.m_szWhat;
        if (ro.m_iExpected != 16 || ro.m_iSprints == 20)
        {
            EXPECT_GT(fn_uiReports(), uiReports) << ro.m_szWhat;
        }
        if (ro.m_iSprints == 20)
        {
            EXPECT_EQ(poSprints->m_fn_poGetSprint(15)->m_fn_fGetPosition(), 99999.0f) << "the finish is kept";
        }
        EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped) << ro.m_szWhat;
        if (iExpected == 0)
        {
            EXPECT_TRUE(fn_aoArrival(*poRace).empty());
        }
    }
}

namespace
{
struct CActor : public IRS2_CSplineActor
{
    CActor(f32x _fPosition, f32x _fLine) : IRS2_CSplineActor(eSplineActorKind_Cyclist, 0.3f, 0.3f, 1.0f, 1.0f)
    {
        m_fSplinePosition = _fPosition;
        m_fLine = _fLine;
    }
    void m_fn_vGetForce(f32x &_rfX, f32x &_rfY, f32x) override { _rfX = _rfY = 0.0f; }
};
} // namespace

// ---- Tick, packets and events ----

TEST_F(RaceFrame, TickScalesTheUpdateWhilePacketsAndEventsKeepTheTicksStep)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    SRaceDay oDay(*poStage, false);
    CCountingRace oRace(oDay.m_oSetup);
    EXPECT_TRUE(oRace.m_fn_bIsTicking());
    EXPECT_TRUE(oRace.m_fn_bIsFirstTick());
    // The first tick sends nothing.
    oRace.m_fn_iPhysicTick(1.0f);
    EXPECT_TRUE(oRace.m_vecPackets.empty());
    EXPECT_FALSE(oRace.m_fn_bIsFirstTick());

    oRace.m_fn_vSetRaceSpeed(0.0f);
    oRace.m_fFactor = 2.0f;
    IRS2_SEvent *poEvent = oRace.m_fn_poGetEvents()->m_fn_roGetList().m_fn_poGetNext();
    ASSERT_NE(poEvent, nullptr);
    poEvent->m_uiType = 5;
    poEvent->m_iCyclistId = 42;
    m_oSignals.Clear();
    // Through the registry signal, as the game framework fires it.
    RegFire1(PhysicTick, 0.06f);
    RegFire1(PhysicTick, 0.06f);
    ASSERT_EQ(oRace.m_vecSteps.size(), 3u);
    EXPECT_EQ(oRace.m_vecSteps[1], 0.0f);
    EXPECT_EQ(oRace.m_vecSteps[2], 0.0f);
    EXPECT_EQ(m_oSignals.Calls("SendEvent").size(), 1u);
    EXPECT_EQ(oRace.m_vecPackets, (std::vector<i32x>{3, 1, 0, 2}));
    EXPECT_EQ(oRace.m_vecLast, (std::vector<bool>{false, false, false, true}));
    oRace.m_fn_vSetRaceSpeed(1.5f);
    oRace.m_fn_iPhysicTick(0.02f);
    EXPECT_FLOAT_EQ(oRace.m_vecSteps.back(), 2.0f * 1.5f * 0.02f);
}

TEST_F(RaceFrame, PacketPeriodByRemoteViewers)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    SRaceDay oDay(*poStage, false);
    CCountingRace oRace(oDay.m_oSetup);
    oRace.m_fn_iPhysicTick(1.0f);
    const std::pair<i32x, f32x> a_oCases[] = {{0, 0.1f}, {1, 0.16f}, {2, 0.08f}, {3, 0.16f / 3.0f}};
    for (const auto &ro : a_oCases)
    {
        oRace.m_iRemote = ro.first;
        oRace.m_fn_iPhysicTick(0.001f);
        EXPECT_NEAR(oRace.m_fn_fGetPacketPeriod(), ro.second, 1e-5f) << ro.first;
    }
}

TEST_F(RaceFrame, ASimulatedRaceNeverTicksNorSendsAndEqualModesLogOnce)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 2; });
    SRaceDay oDay(*poStage, true);
    CCountingRace oRace(oDay.m_oSetup, IRS2_RACE_FORM_TimeTrial);
    EXPECT_FALSE(oRace.m_fn_bIsTicking());
    EXPECT_EQ(oRace.m_fn_poGetEvents(), nullptr);
    for (i32x i = 0; i < 5; ++i)
        oRace.m_fn_iPhysicTick(0.5f);
    EXPECT_TRUE(oRace.m_vecPackets.empty());

    CLogCapture oLog;
    EXPECT_EQ(oRace.m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Waiting);
    oRace.m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    oRace.m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Running);
    EXPECT_EQ(oLog.Count("server mode switching from InRaceServer_C_eRunningMode_Waiting to "
                         "InRaceServer_C_eRunningMode_Running"),
              1u);
    EXPECT_EQ(oLog.Count("server mode switching"), 1u);
}

TEST_F(RaceFrame, ARealTimeRaceThatCannotRunIsRefusedAndStops)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    fn_aiEnterRace(Db(), poStage->m_iRace, 2, 4);
    // A route spline of length 0 (a failed stage load), a route past the packets' limit, and a
    // race without the quick-simulation flag at all.
    SRoute oEmpty = fn_oProfileRoute({});
    SRoute oLong = fn_oProfileRoute({{70000.0f, 0.0f}});
    CStageSprintPtr spFinish = new CStageSprint();
    spFinish->fnSetPosition(69000.0f);
    spFinish->m_fFirstValue = 69000.0f;
    oLong.m_spStage->m_vecSprint.push_back(spFinish);
    oLong.m_poSpline = std::make_unique<CSpline>(oLong.m_spStage, 0);
    for (CSpline *poSpline : {oEmpty.get(), oLong.get(), static_cast<CSpline *>(nullptr)})
    {
        SRaceDay oDay(*poStage, false);
        oDay.m_oSetup.m_poSpline = poSpline;
        CLogCapture oLog;
        std::unique_ptr<IRS2_CAbstractRace> poRace = IRS2_fn_poCreateRace(1, oDay.m_oSetup);
        EXPECT_EQ(poRace->m_fn_eGetRunningMode(), InRaceServer_C_eRunningMode_Stopped);
        EXPECT_TRUE(oLog.Has("cannot be raced")) << (poSpline ? poSpline->fnGetLength() : -1.0f);
        EXPECT_FALSE(oLog.Has("[server] server created!"));
        EXPECT_TRUE(fn_aoArrival(*poRace).empty());
        // No percentage divides by a zero length.
        CActor oRider(10.0f, 0.5f);
        EXPECT_TRUE(std::isfinite(poRace->m_fn_fGetRoutePercentage(10.0f)));
        EXPECT_TRUE(std::isfinite(poRace->m_fn_fGetActorProgress(&oRider)));
    }
}

// ---- Neighbours and helpers ----


TEST_F(RaceFrame, NeighbourSlotsAndGapMeasuresWithTheRoadEdgesAsLateralNeighbours)
{
    SFlatRouteRace oFlat;
    SRoute &oRoute = oFlat.m_oRoute;
    CCountingRace &oRace = oFlat.m_oRace;
    const f32x fWidth = oRoute->fnGetRoadWidth(100.0f);
    ASSERT_GT(fWidth, 0.0f);

    CActor a(100.0f, 0.5f), b(101.0f, 0.5f), c(100.0f, 0.6f), d(109.0f, 0.5f), e(107.9f, 0.5f);
    struct SGap
    {
        IRS2_CSplineActor *m_poA, *m_poB;
        f32x m_fExpected;
    };
    const f32x fLat = fWidth * 0.1f;
    const f32x fLatCount = fLat > 0.6f ? fLat + 1.0f - 0.6f : fLat / 0.6f;
    const SGap a_oGaps[] = {{&a, &b, 0.25f},
                            {&b, &a, 0.25f},
                            {&a, &d, 40000.0f},
                            {&a, &e, 6.9f * 6.9f},
                            {&a, &c, fLatCount * fLatCount}};
    for (const SGap &ro : a_oGaps)
        EXPECT_NEAR(IRS2_CAbstractRace::s_fn_fGapMeasure(ro.m_poA, ro.m_poB), ro.m_fExpected, 1e-3f);

    IRS2_CSplineActor *a_poGroup[] = {&a, &b, &c, &d};
    oRace.m_fn_vFindNeighbours(a_poGroup, 4);
    EXPECT_EQ(a.m_apoNeighbour[2], &b);
    EXPECT_EQ(b.m_apoNeighbour[3], &a);
    EXPECT_EQ(a.m_apoNeighbour[0], &c);
    EXPECT_EQ(a.m_afNeighbourDistance[2], -1.0f);
    // The left edge lies on a's right-hand negative side: a lateral neighbour.
    EXPECT_EQ(a.m_apoNeighbour[1], &oRace.m_fn_roGetRoadEdge(0));
    EXPECT_EQ(d.m_apoNeighbour[3], nullptr);
    EXPECT_EQ(d.m_afNeighbourSquaredDistance[3], 40000.0f);
    EXPECT_EQ(d.m_afNeighbourDistance[3], 200.0f);
    // An edge records the measure but never a neighbour.
    IRS2_CRoadEdge &roEdge = oRace.m_fn_roGetRoadEdge(0);
    for (i32x s = 0; s < 4; ++s)
        EXPECT_EQ(roEdge.m_apoNeighbour[s], nullptr);
    EXPECT_LT(roEdge.m_afNeighbourSquaredDistance[0], 64.0f);
}

TEST_F(RaceFrame, ForcesReadTheSearchedOffsetOnlyInTheStepOfTheSearch)
{
    SFlatRouteRace oFlat;
    CCountingRace &oRace = oFlat.m_oRace;

    // b rides just ahead of a, on his left (higher line); a closes on him, so a's overtaking
    // push is away from b's side of him.
    CActor a(100.0f, 0.5f), b(101.5f, 0.55f);
    a.m_fSpeed = 3.0f;
    IRS2_CSplineActor *a_poGroup[] = {&a, &b};
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    oRace.m_fn_vFindNeighbours(a_poGroup, 2);
    ASSERT_EQ(a.m_apoNeighbour[2], &b);
    f32x fX = 0.0f, fY = 0.0f;
    a.m_fn_vGetOvertakeForce(fX, fY);
    EXPECT_LT(fY, 0.0f);

    // Later steps without a search: b crosses to a's right, a moves past him, and both ride
    // on one line; the push follows the offset of each step, not the one the search measured.
    struct SCase
    {
        f32x m_fLineB, m_fLineA;
        bool m_bRight;
    } const a_oCases[] = {{0.45f, 0.5f, true}, {0.45f, 0.4f, false}, {0.5f, 0.5f, true}};
    for (const SCase &ro : a_oCases)
    {
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        b.m_fLine = ro.m_fLineB;
        a.m_fLine = ro.m_fLineA;
        a.m_fn_vGetOvertakeForce(fX, fY);
        f32x fDx = 0.0f, fDy = 0.0f;
        a.m_fn_vGetRelativePosition(&b, fDx, fDy);
        EXPECT_EQ(fDy > 0.0f, !ro.m_bRight);
        EXPECT_EQ(fY > 0.0f, ro.m_bRight) << ro.m_fLineB << " " << ro.m_fLineA;
    }
}

namespace
{
// The neighbour search as first written: every pair of the list measured, then each side of a
// near pair offered the other through its own offset, in list order.
void fn_vFindNeighboursPairByPair(IRS2_CAbstractRace &_roRace, IRS2_CSplineActor *const *_ppoActors, i32x _iCount)
{
    std::vector<IRS2_CSplineActor *> vecActors;
    for (i32x i = 0; i < _iCount && vecActors.size() < IRS2_MAX_SPLINE_ACTORS; ++i)
        if (_ppoActors[i])
            vecActors.push_back(_ppoActors[i]);
    vecActors.push_back(&_roRace.m_fn_roGetRoadEdge(0));
    vecActors.push_back(&_roRace.m_fn_roGetRoadEdge(1));
    for (IRS2_CSplineActor *poActor : vecActors)
        for (i32x s = 0; s < 4; ++s)
        {
            poActor->m_apoNeighbour[s] = nullptr;
            poActor->m_afNeighbourDistance[s] = 200.0f;
            poActor->m_afNeighbourSquaredDistance[s] = 40000.0f;
        }
    for (size_t a = 0; a < vecActors.size(); ++a)
        for (size_t b = a + 1; b < vecActors.size(); ++b)
        {
            const f32x d = IRS2_CAbstractRace::s_fn_fGapMeasure(vecActors[a], vecActors[b]);
            if (!(d < 64.0f))
                continue;
            for (i32x k = 0; k < 2; ++k)
            {
                IRS2_CSplineActor *poSelf = k ? vecActors[b] : vecActors[a];
                IRS2_CSplineActor *poOther = k ? vecActors[a] : vecActors[b];
                f32x dx = 0.0f, dy = 0.0f;
                poSelf->m_fn_vGetRelativePosition(poOther, dx, dy);
                const i32x iSlot = std::fabs(dy) < std::fabs(dx) ? (dx > 0.0f ? 2 : 3) : (dy > 0.0f ? 0 : 1);
                if (poSelf->m_afNeighbourSquaredDistance[iSlot] < 40000.0f && !(d < poSelf->m_afNeighbourSquaredDistance[iSlot]))
                    continue;
                if (poSelf->m_eKind != eSplineActorKind_RoadEdge)
                    poSelf->m_apoNeighbour[iSlot] = poOther;
                poSelf->m_afNeighbourDistance[iSlot] = -1.0f;
                poSelf->m_afNeighbourSquaredDistance[iSlot] = d;
            }
        }
}

// One step of a race's searches: the groups in turn, each with the same vehicles, and moves
// made between two searches.
struct SSearchStep
{
    std::vector<std::vector<IRS2_CSplineActor *>> m_vecGroups;
    std::vector<IRS2_CSplineActor *> m_vecVehicles;
    // Before group i: the actor moves to the position.
    std::map<size_t, std::pair<IRS2_CSplineActor *, f32x>> m_mapMoves;
    // Offsets read before the first search of the step.
    std::vector<std::pair<IRS2_CSplineActor *, IRS2_CSplineActor *>> m_vecReadFirst;
};

// What a search leaves: after each group every actor's slots (neighbours by their place in the
// list of all actors, distances bit for bit), then every offset the cache gives afterwards and
// how many of them it had to compute.
std::vector<ui32x> fn_vecSearchTrace(IRS2_CAbstractRace &_roRace, const SSearchStep &_roStep,
                                     const std::vector<IRS2_CSplineActor *> &_rvecAll, bool _bPairByPair)
{
    std::map<const IRS2_CSplineActor *, f32x> mapStart;
    for (const auto &ro : _roStep.m_mapMoves)
        mapStart[ro.second.first] = ro.second.first->m_fSplinePosition;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    // Actors whose group comes later show their slots as they were before the step.
    for (IRS2_CSplineActor *poActor : _rvecAll)
        for (i32x s = 0; s < 4; ++s)
        {
            poActor->m_apoNeighbour[s] = nullptr;
            poActor->m_afNeighbourDistance[s] = 1.0f;
            poActor->m_afNeighbourSquaredDistance[s] = 1.0f;
        }
    std::vector<ui32x> vecTrace;
    auto fn_vBits = [&](f32x _f)
    {
        ui32x ui = 0;
        std::memcpy(&ui, &_f, sizeof(ui));
        vecTrace.push_back(ui);
    };
    for (const auto &roPair : _roStep.m_vecReadFirst)
    {
        f32x dx = 0.0f, dy = 0.0f;
        roPair.first->m_fn_vGetRelativePosition(roPair.second, dx, dy);
        fn_vBits(dx);
        fn_vBits(dy);
    }
    const i32x iBeforeSearches = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
    for (size_t g = 0; g < _roStep.m_vecGroups.size(); ++g)
    {
        if (auto it = _roStep.m_mapMoves.find(g); it != _roStep.m_mapMoves.end())
            it->second.first->m_fSplinePosition = it->second.second;
        std::vector<IRS2_CSplineActor *> vecList = _roStep.m_vecGroups[g];
        vecList.insert(vecList.end(), _roStep.m_vecVehicles.begin(), _roStep.m_vecVehicles.end());
        if (_bPairByPair)
            fn_vFindNeighboursPairByPair(_roRace, vecList.data(), i32x(vecList.size()));
        else
            _roRace.m_fn_vFindNeighbours(vecList.data(), i32x(vecList.size()));
        for (IRS2_CSplineActor *poActor : _rvecAll)
            for (i32x s = 0; s < 4; ++s)
            {
                const auto it = std::find(_rvecAll.begin(), _rvecAll.end(), poActor->m_apoNeighbour[s]);
                vecTrace.push_back(poActor->m_apoNeighbour[s] ? ui32x(it - _rvecAll.begin()) : ~0u);
                fn_vBits(poActor->m_afNeighbourDistance[s]);
                fn_vBits(poActor->m_afNeighbourSquaredDistance[s]);
            }
    }
    const i32x iComputed = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
    // The offsets the searches counted as measured.
    vecTrace.push_back(ui32x(iComputed - iBeforeSearches));
    for (IRS2_CSplineActor *poA : _rvecAll)
        for (IRS2_CSplineActor *poB : _rvecAll)
        {
            f32x dx = 0.0f, dy = 0.0f;
            poA->m_fn_vGetRelativePosition(poB, dx, dy);
            fn_vBits(dx);
            fn_vBits(dy);
        }
    vecTrace.push_back(ui32x(IRS2_CSplineActor::s_fn_iGetNumRelativeComputations() - iComputed));
    // The forces read each slot's neighbour at the offset the step's cache answers, whoever
    // filled the slot (a smoothed push starting from nothing).
    for (IRS2_CSplineActor *poActor : _rvecAll)
    {
        const f32x fKeptX = poActor->m_fSmoothedRepulsionX, fKeptY = poActor->m_fSmoothedRepulsionY;
        poActor->m_fSmoothedRepulsionX = poActor->m_fSmoothedRepulsionY = 0.0f;
        f32x fX = 0.0f, fY = 0.0f;
        poActor->m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        fn_vBits(fX);
        fn_vBits(fY);
        poActor->m_fSmoothedRepulsionX = fKeptX;
        poActor->m_fSmoothedRepulsionY = fKeptY;
        poActor->m_fn_vGetOvertakeForce(fX, fY);
        fn_vBits(fY);
    }
    for (const auto &ro : mapStart)
        const_cast<IRS2_CSplineActor *>(ro.first)->m_fSplinePosition = ro.second;
    return vecTrace;
}
} // namespace

TEST_F(RaceFrame, NeighbourSearchAgreesWithMeasuringEveryPair)
{
    SRoute oRoute = fn_oProfileRoute({{4000.0f, 0.0f}}, 8.0f);
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    SRaceDay oDay(*poStage, false);
    oDay.m_oSetup.m_poSpline = oRoute.get();
    CCountingRace oRace(oDay.m_oSetup);

    // Positions on a quarter-metre grid and lines on a twentieth grid: many pairs measure the
    // same, so the order in which equals are offered shows.
    std::mt19937 oDraw(47u);
    auto fn_fDraw = [&](i32x _iSteps, f32x _fStep) { return f32x(i32x(oDraw() % ui32x(_iSteps))) * _fStep; };
    std::vector<std::unique_ptr<IRS2_CSplineActor>> vecOwned;
    std::vector<IRS2_CSplineActor *> vecAll;
    auto fn_poRider = [&](f32x _fPosition)
    {
        vecOwned.push_back(std::make_unique<CActor>(_fPosition, 0.05f + fn_fDraw(19, 0.05f)));
        vecAll.push_back(vecOwned.back().get());
        return vecAll.back();
    };
    // A group from its head backwards, as the race lists it.
    auto fn_vecGroup = [&](f32x _fHead, i32x _iRiders, f32x _fLength)
    {
        std::vector<IRS2_CSplineActor *> vec;
        for (i32x i = 0; i < _iRiders; ++i)
            vec.push_back(fn_poRider(_fHead - fn_fDraw(i32x(_fLength * 4.0f) + 1, 0.25f)));
        std::stable_sort(vec.begin(), vec.end(), [](auto *a, auto *b) { return a->m_fSplinePosition > b->m_fSplinePosition; });
        return vec;
    };
    std::vector<IRS2_CSplineActor *> vecVehicles;
    for (i32x i = 0; i < 7; ++i)
    {
        if (i < 5)
            vecOwned.push_back(std::make_unique<IRS2_CVehiculeBike>());
        else
            vecOwned.push_back(std::make_unique<IRS2_CVehiculeCar>());
        vecOwned.back()->m_fLine = 0.1f + 0.2f * f32x(i % 5);
        vecVehicles.push_back(vecOwned.back().get());
        vecAll.push_back(vecVehicles.back());
    }
    vecAll.push_back(&oRace.m_fn_roGetRoadEdge(0));
    vecAll.push_back(&oRace.m_fn_roGetRoadEdge(1));
    auto fn_vPlaceVehicles = [&](std::initializer_list<f32x> _lPositions)
    {
        auto it = _lPositions.begin();
        for (IRS2_CSplineActor *poVehicle : vecVehicles)
            poVehicle->m_fSplinePosition = *it++;
    };

    // Riders of several lengths and widths, some shorter than a metre nose to tail, each pair
    // with its own clearances. The race's own actors fill most of the registry, so this group is
    // made first to have every rider in the offset cache. Lines in eighths measure exactly, so
    // riders on either side at the same distance tie.
    SSearchStep oMixed;
    oMixed.m_vecGroups = {fn_vecGroup(3000.0f, 40, 8.0f)};
    for (size_t i = 0; i < oMixed.m_vecGroups[0].size(); ++i)
    {
        oMixed.m_vecGroups[0][i]->m_fLine = 0.125f * fn_fDraw(7, 1.0f) + 0.125f;
        static const f32x s_a4_a4_fExtent[4][4] = {
            {0.3f, 0.3f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.2f, 0.1f}, {0.6f, 0.4f, 2.5f, 0.5f}, {0.3f, 0.5f, 0.4f, 3.0f}};
        std::copy_n(s_a4_a4_fExtent[(i * 7) % 4], 4, oMixed.m_vecGroups[0][i]->m_afExtent);
    }
    for (IRS2_CSplineActor *poActor : oMixed.m_vecGroups[0])
        ASSERT_GE(poActor->m_fn_iGetActorIndex(), 0);

    SSearchStep oPacked;
    oPacked.m_vecGroups = {fn_vecGroup(2000.0f, 150, 30.0f)};
    SSearchStep oSpread;
    for (i32x g = 0; g < 30; ++g)
        oSpread.m_vecGroups.push_back(fn_vecGroup(1500.0f - 40.0f * f32x(g), 1 + g % 5, 6.0f));
    // A list out of order: the riders past the first step back are measured against everyone.
    std::vector<IRS2_CSplineActor *> vecShuffled = fn_vecGroup(900.0f, 12, 10.0f);
    std::shuffle(vecShuffled.begin(), vecShuffled.end(), oDraw);
    oSpread.m_vecGroups.push_back(vecShuffled);
    // Vehicles moved between two groups of one step must not keep the first group's answer.
    oSpread.m_mapMoves[10] = {vecVehicles[2], 1101.0f};
    oSpread.m_mapMoves[20] = {vecVehicles[6], 703.0f};
    // A rider moved after his group's search keeps the offsets measured there.
    oSpread.m_mapMoves[25] = {oSpread.m_vecGroups[3][0], oSpread.m_vecGroups[3][0]->m_fSplinePosition + 1.0f};
    // An offset between two riders read before the search, and riders listed in two groups of
    // one step: the first answer holds.
    SSearchStep oReadFirst = oMixed;
    oReadFirst.m_vecReadFirst = {{oMixed.m_vecGroups[0][3], oMixed.m_vecGroups[0][1]}};
    oReadFirst.m_mapMoves[0] = {oMixed.m_vecGroups[0][1], oMixed.m_vecGroups[0][1]->m_fSplinePosition + 0.5f};
    // An offset between a rider and an edge read before the search: the search's edge offsets
    // find that one kept among the riders' and work out the rest.
    SSearchStep oEdgeReadFirst = oMixed;
    oEdgeReadFirst.m_vecReadFirst = {{oMixed.m_vecGroups[0][5], &oRace.m_fn_roGetRoadEdge(0)}};
    SSearchStep oTwice;
    oTwice.m_vecGroups = {std::vector<IRS2_CSplineActor *>(oMixed.m_vecGroups[0].begin(), oMixed.m_vecGroups[0].begin() + 12),
                          std::vector<IRS2_CSplineActor *>(oMixed.m_vecGroups[0].begin() + 6, oMixed.m_vecGroups[0].begin() + 20)};
    oTwice.m_mapMoves[1] = {oMixed.m_vecGroups[0][7], oMixed.m_vecGroups[0][7]->m_fSplinePosition + 0.5f};
    // A rider listed twice in one list meets himself.
    SSearchStep oListedTwice;
    oListedTwice.m_vecGroups = {std::vector<IRS2_CSplineActor *>(oMixed.m_vecGroups[0].begin(), oMixed.m_vecGroups[0].begin() + 8)};
    oListedTwice.m_vecGroups[0].push_back(oMixed.m_vecGroups[0][3]);
    // With the registry full, later riders are outside the offset cache.
    std::vector<std::unique_ptr<CActor>> vecFillers;
    while (IRS2_CSplineActor::s_fn_iGetNumActors() < IRS2_MAX_SPLINE_ACTORS)
        vecFillers.push_back(std::make_unique<CActor>(-5000.0f, 0.5f));
    SSearchStep oOutside;
    oOutside.m_vecGroups = {fn_vecGroup(2500.0f, 6, 4.0f)};
    ASSERT_EQ(oOutside.m_vecGroups[0][0]->m_fn_iGetActorIndex(), -1);
    oOutside.m_vecGroups[0].insert(oOutside.m_vecGroups[0].end(), oPacked.m_vecGroups[0].begin(), oPacked.m_vecGroups[0].begin() + 20);
    for (SSearchStep *poStep : {&oPacked, &oMixed, &oSpread, &oOutside, &oReadFirst, &oEdgeReadFirst, &oTwice, &oListedTwice})
        poStep->m_vecVehicles = vecVehicles;
    const struct
    {
        const char *m_szWhat;
        const SSearchStep *m_poStep;
        std::initializer_list<f32x> m_lVehicles;
    } a_oCases[] = {
        {"packed group, vehicles around it", &oPacked, {2001.0f, 1994.0f, 1985.5f, 1985.5f, 1970.0f, 1968.0f, 1962.0f}},
        {"packed group, vehicles away", &oPacked, {3000.0f, 3005.0f, 100.0f, 104.0f, 50.0f, 3200.0f, 10.0f}},
        {"riders of several sizes, vehicles among them", &oMixed, {3001.0f, 2996.0f, 2990.5f, 2990.5f, 2993.0f, 2989.0f, 2400.0f}},
        {"spread groups, vehicles among them", &oSpread, {1502.0f, 1461.0f, 1460.0f, 1100.0f, 1099.0f, 700.0f, 698.0f}},
        {"riders outside the cache", &oOutside, {2500.0f, 2498.0f, 2001.0f, 1999.0f, 2497.0f, 2003.0f, 1000.0f}},
        {"an offset between riders read first", &oReadFirst, {3001.0f, 2996.0f, 2990.5f, 2990.5f, 2993.0f, 2989.0f, 2400.0f}},
        {"an offset to an edge read first", &oEdgeReadFirst, {3001.0f, 2996.0f, 2990.5f, 2990.5f, 2993.0f, 2989.0f, 2400.0f}},
        {"riders in two groups of one step", &oTwice, {3001.0f, 2996.0f, 2990.5f, 2990.5f, 2993.0f, 2989.0f, 2400.0f}},
        {"a rider listed twice in one list", &oListedTwice, {3001.0f, 2996.0f, 2990.5f, 2990.5f, 2993.0f, 2989.0f, 2400.0f}},
    };
    // Every width of the search's rows this processor runs finds the same (four lanes with the
    // plain walk over the riders, empty slots and write-back of the slots; the wider ones with
    // their AVX2 builds).
    std::vector<i32x> vecLanes;
    for (i32x iLanes : {4, 8, 16})
        if (IRS2_CAbstractRace::s_fn_iSetSearchLanes(iLanes) == iLanes)
            vecLanes.push_back(iLanes);
    ASSERT_FALSE(vecLanes.empty());
    EXPECT_EQ(vecLanes.front(), 4);
    for (i32x iLanes : vecLanes)
        for (const auto &ro : a_oCases)
        {
            SCOPED_TRACE(ro.m_szWhat);
            SCOPED_TRACE(iLanes);
            IRS2_CAbstractRace::s_fn_iSetSearchLanes(iLanes);
            fn_vPlaceVehicles(ro.m_lVehicles);
            const std::vector<ui32x> vecExpected = fn_vecSearchTrace(oRace, *ro.m_poStep, vecAll, true);
            const std::vector<ui32x> vecActual = fn_vecSearchTrace(oRace, *ro.m_poStep, vecAll, false);
            ASSERT_EQ(vecActual.size(), vecExpected.size());
            const auto oMismatch = std::mismatch(vecActual.begin(), vecActual.end(), vecExpected.begin());
            EXPECT_TRUE(oMismatch.first == vecActual.end()) << "first difference at " << (oMismatch.first - vecActual.begin());
            // The searches found neighbours at all.
            EXPECT_GT(std::count_if(vecAll.begin(), vecAll.end(), [](auto *p) { return p->m_apoNeighbour[2] != nullptr; }), 0);
        }

    // Long runs, where each rider looks only as far as his slots can still take someone (the
    // riders of the mixed group, the only ones all in the cache, placed anew): sizes mixed, riders
    // on both road edges and lines in eighths, so equals ahead and behind tie in every slot.
    // Packed in 5 m with a fallen rider's long shadow and riders level with one another, or
    // strung out a quarter-metre apart, most in one file and a few beside it on one side, where
    // a rider's nearest beside him lies beyond his nearest ahead and behind. Of one size, or of
    // one size but for a few taking a relay (smaller): strung out, each row reaches 31 riders
    // back, so the relay rider at 35 is taken in by the row of rider 4 and not by that of 3.
    // Or of one size 100 m broad across, on lines spread across a hundred metres of road: riders
    // more than 100 m apart across still come within the clearance, and must not be taken. Or in
    // bunches exactly 8 m apart, of 8, 9, 16 and 7 riders in three ranks a quarter-metre apart:
    // the first rank's rows end where the next bunch starts, so the rows' ends jump by whole
    // bunches, as many riders as a row's lanes or one more or less.
    enum ESizes
    {
        eSizes_Mixed,
        eSizes_One,
        eSizes_OneButRelays,
        eSizes_Broad
    };
    auto fn_oLongRun = [&](bool _bPacked, ESizes _eSizes = eSizes_Mixed, bool _bBunched = false)
    {
        std::vector<IRS2_CSplineActor *> vecRun = oMixed.m_vecGroups[0];
        for (size_t i = 0; i < vecRun.size(); ++i)
        {
            static const f32x s_a5_a4_fExtent[5][4] = {{0.7f, 0.7f, 1.0f, 1.5f},
                                                       {0.35f, 0.35f, 0.2f, 1.05f},
                                                       {0.3f, 0.5f, 0.4f, 3.0f},
                                                       {0.2f, 0.2f, 0.2f, 0.1f},
                                                       {1.75f, 1.75f, 1.0f, 8.0f}};
            if (_eSizes == eSizes_Broad)
            {
                static const f32x s_a4_fBroad[4] = {50.0f, 50.0f, 1.0f, 1.5f};
                static const f32x s_a4_fLine[4] = {0.5f, 13.25f, 0.5f, 13.5f};
                std::copy_n(s_a4_fBroad, 4, vecRun[i]->m_afExtent);
                vecRun[i]->m_fSplinePosition = 3400.0f - fn_fDraw(21, 0.25f);
                vecRun[i]->m_fLine = s_a4_fLine[i % 4];
                continue;
            }
            const size_t uiSize = _eSizes == eSizes_One            ? 0
                                  : _eSizes == eSizes_OneButRelays ? (i == 1 || i == 35 || (_bPacked && i % 11 == 6) ? 1 : 0)
                                  : _bPacked && i == 17            ? 4
                                                                   : (i * 3) % 4;
            std::copy_n(s_a5_a4_fExtent[uiSize], 4, vecRun[i]->m_afExtent);
            vecRun[i]->m_fSplinePosition = _bPacked ? 3400.0f - fn_fDraw(21, 0.25f) : 3400.0f - 0.25f * f32x(i);
            vecRun[i]->m_fLine = _bPacked ? 0.125f * fn_fDraw(9, 1.0f) : i % 5 == 2 ? 0.625f : i % 7 == 3 ? 0.875f : 0.5f;
            if (_bBunched)
            {
                static const size_t s_a4_uiBunchEnd[4] = {8, 17, 33, 40};
                const size_t uiBunch = size_t(std::upper_bound(s_a4_uiBunchEnd, s_a4_uiBunchEnd + 4, i) - s_a4_uiBunchEnd);
                const size_t uiInBunch = i - (uiBunch == 0 ? 0 : s_a4_uiBunchEnd[uiBunch - 1]);
                vecRun[i]->m_fSplinePosition = 3400.0f - 8.0f * f32x(uiBunch) - 0.25f * f32x(uiInBunch % 3);
            }
        }
        std::stable_sort(vecRun.begin(), vecRun.end(), [](auto *a, auto *b) { return a->m_fSplinePosition > b->m_fSplinePosition; });
        for (size_t i = 21; i < 24 && _bPacked; ++i)
            vecRun[i]->m_fSplinePosition = vecRun[20]->m_fSplinePosition;
        SSearchStep oStep;
        oStep.m_vecGroups = {vecRun};
        oStep.m_vecVehicles = vecVehicles;
        return oStep;
    };
    const SSearchStep oLong = fn_oLongRun(true);
    // The run and a rider listed after it though he rides within it: measured against all.
    SSearchStep oLongAndOne = oLong;
    std::rotate(oLongAndOne.m_vecGroups[0].begin() + 12, oLongAndOne.m_vecGroups[0].begin() + 13, oLongAndOne.m_vecGroups[0].end());
    // The run cut short with no vehicle near: every row ends with the edges, whose offers go
    // eight riders at a time, then four, then the last three one by one.
    SSearchStep oLongCut = oLong;
    oLongCut.m_vecGroups[0].resize(39);
    const struct
    {
        const char *m_szWhat;
        const SSearchStep *m_poStep;
        std::initializer_list<f32x> m_lVehicles;
    } a_oLongCases[] = {
        {"a long packed run, vehicles among it", &oLong, {3401.0f, 3399.0f, 3397.5f, 3397.5f, 3396.0f, 3380.0f, 3000.0f}},
        {"a long packed run and a rider after it", &oLongAndOne, {3600.0f, 3398.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        {"a long packed run cut short, vehicles away", &oLongCut, {3600.0f, 3500.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        // Last: their riders are placed anew when their turn comes (a_oPlaced, in turn).
        {"a long packed run of riders of one size", nullptr, {3401.0f, 3399.0f, 3397.5f, 3397.5f, 3396.0f, 3380.0f, 3000.0f}},
        {"a long run strung out", nullptr, {3600.0f, 3398.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        // No vehicle near: the riders and the two edges alone.
        {"a long packed run of one size but relays, vehicles away", nullptr, {3600.0f, 3500.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        {"a long packed run of broad riders spread across, vehicles away", nullptr,
         {3600.0f, 3500.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        {"a long run strung out, one size but relays, vehicles away", nullptr, {3600.0f, 3500.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        {"a long run in bunches 8 m apart, vehicles away", nullptr, {3600.0f, 3500.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
        {"a long run of one size in bunches 8 m apart, a vehicle in a bunch", nullptr,
         {3600.0f, 3392.0f, 3000.0f, 2000.0f, 1000.0f, 10.0f, 20.0f}},
    };
    const struct
    {
        bool m_bPacked;
        ESizes m_eSizes;
        bool m_bBunched;
    } a_oPlaced[] = {{true, eSizes_One, false},   {false, eSizes_Mixed, false},        {true, eSizes_OneButRelays, false},
                     {true, eSizes_Broad, false}, {false, eSizes_OneButRelays, false}, {false, eSizes_Mixed, true},
                     {false, eSizes_One, true}};
    SSearchStep oStrung;
    for (i32x iLanes : vecLanes)
    {
        SCOPED_TRACE(iLanes);
        IRS2_CAbstractRace::s_fn_iSetSearchLanes(iLanes);
        size_t uiPlaced = 0;
        for (const auto &ro : a_oLongCases)
        {
            SCOPED_TRACE(ro.m_szWhat);
            if (!ro.m_poStep)
            {
                oStrung = fn_oLongRun(a_oPlaced[uiPlaced].m_bPacked, a_oPlaced[uiPlaced].m_eSizes, a_oPlaced[uiPlaced].m_bBunched);
                ++uiPlaced;
            }
            const SSearchStep &roStep = ro.m_poStep ? *ro.m_poStep : oStrung;
            fn_vPlaceVehicles(ro.m_lVehicles);
            const std::vector<ui32x> vecExpected = fn_vecSearchTrace(oRace, roStep, vecAll, true);
            const std::vector<ui32x> vecActual = fn_vecSearchTrace(oRace, roStep, vecAll, false);
            ASSERT_EQ(vecActual.size(), vecExpected.size());
            const auto oMismatch = std::mismatch(vecActual.begin(), vecActual.end(), vecExpected.begin());
            EXPECT_TRUE(oMismatch.first == vecActual.end()) << "first difference at " << (oMismatch.first - vecActual.begin());
            // Every rider of the run found a neighbour beside him (but the broad ones, whose only
            // riders across are too far).
            const bool bBroad = !ro.m_poStep && a_oPlaced[uiPlaced - 1].m_eSizes == eSizes_Broad;
            for (IRS2_CSplineActor *poRider : roStep.m_vecGroups[0])
                EXPECT_TRUE(bBroad || poRider->m_apoNeighbour[0] || poRider->m_apoNeighbour[1]);
        }
    }
    IRS2_CAbstractRace::s_fn_iSetSearchLanes(0);
}

TEST(RaceFrameHelpers, StageProgressCurvePercentAndRoutePercentage)
{
    struct SCase
    {
        f32x m_fProgress, m_fValue, m_fExpected;
    };
    // e = (v + 1) / (p + 1); r = ((1/e - 0.5) 1.5 - 1.5 (e - 2)) / 4.5.
    auto fn_fCurve = [](f32x p, f32x v)
    {
        const f32x e = (std::clamp(v * 0.01f, 0.0f, 1.0f) + 1.0f) / (p + 1.0f);
        const f32x r = ((1.0f / e - 0.5f) * 1.5f + (e - 2.0f) * -1.5f) / 4.5f;
        return r < 0.5f ? std::clamp((r - 0.48f) / 0.02f * 100.0f, 0.0f, 100.0f)
                        : std::clamp(100.0f + (r - 0.5f) / 0.01f * 10.0f, 100.0f, 110.0f);
    };
    const SCase a_oCases[] = {{0.0f, 0.0f, fn_fCurve(0.0f, 0.0f)}, {1.0f, 100.0f, 100.0f}, {0.5f, 50.0f, fn_fCurve(0.5f, 50.0f)},
                              {0.0f, 100.0f, fn_fCurve(0.0f, 100.0f)}, {0.9f, 20.0f, fn_fCurve(0.9f, 20.0f)}};
    for (const SCase &ro : a_oCases)
    {
        const f32x f = IRS2_CAbstractRace::s_fn_fStageProgressCurve(ro.m_fProgress, ro.m_fValue);
        EXPECT_NEAR(f, ro.m_fExpected, 1e-3f) << ro.m_fProgress << " " << ro.m_fValue;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 110.0f);
    }
    EXPECT_EQ(IRS2_CAbstractRace::s_fn_fPercent(0.5f), 50.0f);
    EXPECT_EQ(IRS2_CAbstractRace::s_fn_fPercent(3.0f), 100.0f);
}

TEST_F(RaceFrame, WithdrawalReportRecoveryValuesAndPowerShares)
{
    const WG_SStage *poStage = fn_poFindStage([](const WG_SStage &s) { return s.m_iType == 1; });
    const std::vector<i32x> aiRiders = fn_aiEnterRace(Db(), poStage->m_iRace, 2, 3);
    SRaceDay oDay(*poStage, false);
    CCountingRace oRace(oDay.m_oSetup);
    IRS2_CAbstractCyclistManager *poCyclists = oRace.m_fn_poGetCyclistManager();
    ASSERT_EQ(poCyclists->m_fn_iGetNumValidCyclist(), i32x(aiRiders.size()));
    // Only a rider who reached the end of the race is not withdrawn.
    for (i32x i = 0; i < poCyclists->m_fn_iGetNumValidCyclist(); ++i)
        poCyclists->m_fn_poGetActiveCyclist(i)->m_eRole = i == 0 ? eAI_Role_EndOfRace : eAI_Role_FlatTire;
    m_oSignals.Clear();
    oRace.m_fn_vReportWithdrawals();
    EXPECT_EQ(m_oSignals.Calls("CyclistWithdrawal").size(), aiRiders.size() - 1);
    for (i32x i = 0; i < poCyclists->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poCyclists->m_fn_poGetActiveCyclist(i);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x1130).iGet(EROW_Key, poCyclist->m_iIdCyclist), i == 0 ? 0 : 1);
    }
    DBS_CAccessor(Db(), 0x115D).fSetAllRows(-1.0f);
    oRace.m_fn_vSetRecoveryValues();
    for (i32x i = 0; i < poCyclists->m_fn_iGetNumValidCyclist(); ++i)
    {
        IRS2_CAbstractCyclist *poCyclist = poCyclists->m_fn_poGetActiveCyclist(i);
        EXPECT_EQ(DBS_CAccessor(Db(), 0x115D).fGet(EROW_Key, poCyclist->m_iIdCyclist),
                  poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(IRS2_PHYSIO_VALUE_Deficit));
    }

    IRS2_CAbstractCyclist *poCyclist = poCyclists->m_fn_poGetActiveCyclist(0);
    const f32x fBase = 0.9f * poCyclist->m_fn_poGetPhysio()->m_fn_fGetValue(IRS2_PHYSIO_VALUE_SliderHigh);
    ASSERT_GT(fBase, 0.0f);
    struct SCase
    {
        f32x m_fCoeff, m_fLevel, m_fExpected;
    };
    const SCase a_oCases[] = {{1.0f, 0.5f, std::min(fBase * 0.5f, 100.0f)},
                              {0.5f, 0.5f, std::min(fBase * 0.5f, 100.0f)},
                              {2.0f, 1.0f, std::min(fBase / 2.0f, 100.0f)},
                              {1.0f, 1000.0f, 100.0f}};
    for (const SCase &ro : a_oCases)
    {
        poCyclist->m_fPowerCoeff = ro.m_fCoeff;
        EXPECT_FLOAT_EQ(IRS2_CAbstractRace::s_fn_fPowerShare(poCyclist, ro.m_fLevel), ro.m_fExpected) << ro.m_fCoeff;
    }
    poCyclist->m_fPowerCoeff = 1.0f;
    // The group-scaled share: 0.8 at or below the group's lowest, 1.2 at or above its highest.
    const f32x fOne = IRS2_CAbstractRace::s_fn_fPowerShare(poCyclist, 1.0f);
    const std::pair<f32x, f32x> a_oScaled[] = {{100.0f, 0.8f}, {300.0f, 1.2f}, {200.0f, 1.0f}, {50.0f, 0.8f}};
    for (const auto &ro : a_oScaled)
    {
        poCyclist->m_fMaxPower = ro.first;
        EXPECT_NEAR(IRS2_CAbstractRace::s_fn_fGroupScaledPowerShare(poCyclist, 100.0f, 300.0f, 0.5f),
                    std::min(fOne * ro.second * 0.5f, 100.0f), 1e-3f)
            << ro.first;
    }
}
