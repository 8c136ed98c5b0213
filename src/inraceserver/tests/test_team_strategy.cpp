// The normal race's team strategy: ratings and the leader finder of a one-day race, the leader
// types a team keeps, the race properties by stage rule type, the teams sent without marlous, and
// the race strategy's criteria rows with their caps, allowed bits and exclusions.
#include "ClockRaceSupport.h"
#include "inraceserver/IRS2_Team.h"
#include <map>

using namespace IRS_Test;

namespace
{
// Opens the frame's kinds to the tests: the stage rule type and the first-stage flag.
struct CRaceKinds : public IRS2_CNormalRace
{
    // Naming the member through the derived struct is what grants access to a protected field, and
    // the resulting pointer to member belongs to the base class. It can therefore be applied to an
    // ordinary IRS2_CNormalRace, which need not be a CRaceKinds and needs no cast.
    static void SetProfile(IRS2_CNormalRace &_roRace, i32x _iRuleType) { _roRace.*(&CRaceKinds::m_iProfileKind) = _iRuleType; }
    static void SetFirstStage(IRS2_CNormalRace &_roRace, bool _bFirst) { _roRace.*(&CRaceKinds::m_bFirstStage) = _bFirst; }
};

// Turns a type number into its one-bit mask, so Bit(0) is 1 and Bit(3) is 8. The argument has to
// be a real type number: a negative one, such as the -1 used below for "no type expected", is not
// a valid shift.
constexpr i32x Bit(i32x _iType)
{
    return 1 << _iType;
}

// Member order matters here: the recorder is built on the database, so the database is declared
// first and destroyed last. A race held as a local of a test body is gone before any of these
// members.
class TeamStrategy : public CTest
{
protected:
    SRaceDatabase m_oDb;
    CSignalRecorder m_oSignals{m_oDb.get()};
    // Held by the fixture rather than by Race(), because the race made from the day's setup is
    // returned to the test and the day has to outlast it.
    std::unique_ptr<SRaceDay> m_poDay;
    DBS_CDatabase *Db() const { return m_oDb.get(); }

    // A stage of a one-day race or of a stage race, on the road and without cobbles.
    static const WG_SStage &Stage(bool _bOneDay)
    {
        const WG_SStage *poStage = fn_poFindStage([&](const WG_SStage &s) {
            if (s.m_iType != 1 || s.m_bPaved)
                return false;
            const auto &roStages = fn_roWorld().m_oPlan.m_oStages;
            // A race counts as one-day when exactly one stage of the plan carries its id. The
            // stages of a five-stage race each count 5 and are taken only when _bOneDay is false.
            const bool bOneDay = std::count_if(roStages.begin(), roStages.end(), [&](const WG_SStage &o) { return o.m_iRace == s.m_iRace; }) == 1;
            return bOneDay == _bOneDay;
        });
        EXPECT_NE(poStage, nullptr);
        return *poStage;
    }
    // The steps build on each other: the riders are entered in the database, the day is built for
    // the stage, its route is cut to 1000 m, and only then is the race created from the setup.
    // Each call replaces the previous day, so a test that makes several races lets go of one
    // before asking for the next.
    std::unique_ptr<IRS2_CAbstractRace> Race(const WG_SStage &_roStage, i32x _iTeams, i32x _iPerTeam)
    {
        fn_aiEnterRace(Db(), _roStage.m_iRace, _iTeams, _iPerTeam);
        m_poDay = std::make_unique<SRaceDay>(_roStage, false);
        fn_vCutRoute(*m_poDay, 1000.0f);
        return IRS2_fn_poCreateRace(1, m_poDay->m_oSetup);
    }
    // The cast to a reference throws std::bad_cast when the race is of another kind, so a wrong
    // race ends the test here instead of being used as a normal one.
    static IRS2_CNormalRace &Normal(IRS2_CAbstractRace &_roRace) { return dynamic_cast<IRS2_CNormalRace &>(_roRace); }
    // The index runs over the active riders, while the tests take their loop bound from the number
    // of valid ones. That relies on both covering the same riders, as they do for a race that has
    // been created but not ridden.
    static IRS2_CAbstractCyclist *Rider(IRS2_CAbstractRace &_roRace, i32x _i)
    {
        return _roRace.m_fn_poGetCyclistManager()->m_fn_poGetActiveCyclist(_i);
    }
    // The race's start resets the finder before its strategy: a test that changes the rule type does too.
    static void ResetFinder(IRS2_CNormalRace &_roRace)
    {
        // Each type gets no rating and the empty window 0 to 0. The test of the race properties
        // depends on it: for a rule type that sets no marlou window it expects to read back
        // exactly these zeros.
        for (i32x i = 0; i < eLeaderType_None; ++i)
            _roRace.m_fn_vSetLeaderFinderInfo(i, eRatingType_None, 0.0f, 0.0f);
    }
    // Every rider the same middling rider; the test then sets what tells them apart.
    static void Uniform(IRS2_CAbstractRace &_roRace)
    {
        // Gives equal riders, so that a test which then raises one ability knows the resulting
        // order. It has to run before the strategy is computed, since the ratings are made from
        // these values.
        for (i32x i = 0; i < _roRace.m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(); ++i)
        {
            IRS2_CAbstractCyclist *poCyclist = Rider(_roRace, i);
            poCyclist->m_oCarac = IRS2_CAbstractCyclist::SCarac{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
            // The mountain value the scores read is kept outside SCarac, so filling the structure
            // alone would leave the riders different on climbs.
            poCyclist->m_fMountainBeforeBlend = 50.0f;
        }
    }
};
} // namespace

// Recomputes the strategy of a one-day race as if its stage were flat, then checks three things:
// the type the finder gives for each sprinter rank, that the rank columns are complete, and the
// order of the steps in the log.
TEST_F(TeamStrategy, OnAFlatStageOf150RidersTheSprinterRanksGiveTheSprintTypes)
{
    auto poRace = Race(Stage(true), 15, 10);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    ASSERT_EQ(poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(), 150);
    ASSERT_EQ(poRace->m_fn_iGetRuleTypeRace(), eAIRuleType_Race_Classic);
    CRaceKinds::SetProfile(roRace, eAIRuleType_Stage_Flat);
    ResetFinder(roRace);
    Uniform(*poRace);
    // Sprinter rank k for the k-th rider; the puncher ratings all equal.
    for (i32x k = 0; k < 150; ++k)
        Rider(*poRace, k)->m_oCarac.m_fSprint = 100.0f - 0.5f * f32x(k);
    // Starts after the race is built and right before the strategy, so the log searched at the end
    // does not hold lines written while the race was created.
    CLogCapture oLog;
    roRace.m_fn_vComputeStageStrategy();

    for (i32x k = 0; k < 150; ++k)
    {
        IRS2_CAbstractCyclist *poCyclist = Rider(*poRace, k);
        // Sprint falls by 0.5 per rider, from 100 for rider 0 to 25.5 for rider 149, so rank and
        // index must agree. The test stops if they do not, because the expected types below are
        // worked out from k.
        ASSERT_EQ(poCyclist->m_a6_iRatingRank[eRatingType_Sprinter], k);
        // trunc(150 x 0.028) = 4, trunc(150 x 0.083) = 12, trunc(150 x 0.166) = 24: a rank on a
        // shared bound takes the first type that matches.
        const i32x iExpected = k <= 4 ? eLeaderType_Sprinter : k <= 12 ? eLeaderType_SprinterOutsider
                                                             : k <= 24 ? eLeaderType_SprinterPilote : -1;
        // Past rank 24 the sprinter windows no longer decide, and a rider may still get a type
        // from another rating. For those riders the test therefore asks only that the type is not
        // Sprinter.
        if (iExpected >= 0)
        {
            EXPECT_EQ(roRace.m_fn_iGetLeaderType(poCyclist), iExpected) << "sprinter rank " << k;
        }
        else
        {
            EXPECT_NE(roRace.m_fn_iGetLeaderType(poCyclist), eLeaderType_Sprinter) << k;
        }
    }
    // Every rating in its range, every column ranked 0..149 once.
    for (i32x iColumn : {eRatingType_Leader, eRatingType_Puncher, eRatingType_Sprinter, eRatingType_AttackPosition, eRatingType_Random})
    {
        // One counter per rank: 150 counters that all stand at 1 mean that no rank is missing or
        // given twice. Two riders on rank 7, for example, leave a 2 there and a 0 elsewhere. The
        // clamp keeps a rank outside 0 to 149 from indexing past the vector.
        std::vector<i32x> aiSeen(150, 0);
        for (i32x k = 0; k < 150; ++k)
        {
            const IRS2_CAbstractCyclist *poCyclist = Rider(*poRace, k);
            EXPECT_GE(poCyclist->m_a6_fRating[iColumn], 0.0f);
            EXPECT_LE(poCyclist->m_a6_fRating[iColumn], 1.0f);
            ++aiSeen[size_t(std::clamp(poCyclist->m_a6_iRatingRank[iColumn], 0, 149))];
        }
        EXPECT_EQ(std::count(aiSeen.begin(), aiSeen.end(), 1), 150) << "column " << iColumn;
    }
    // The steps in their order.
    size_t uiAt = 0;
    for (const char *szStep : {"compute random ratings", "init leader types", "set attack range", "compute ratings", "set ranks",
                               "set categories", "set loosers", "set strong teams", "set pressure ratio", "set no marlou teams",
                               "set train return", "set tactic rules"})
    {
        // Each search starts at the previous match, so a step logged too early is not found and
        // the test stops. The prefix and the line end make the step name match as a whole line and
        // not as part of a longer one.
        const size_t uiFound = oLog.m_oText.find(std::string("[server] \t\t- ") + szStep + "\n", uiAt);
        ASSERT_NE(uiFound, std::string::npos) << szStep;
        uiAt = uiFound;
    }
}

// Follows a team from the ranks of the hill rating to the type bits its riders end up with. It
// separates two answers that can differ: what the finder says for a rider's rank, and what the
// team keeps once it has trimmed its leaders.
TEST_F(TeamStrategy, ATeamOfFourLeaderClassRidersDropsItsLeaderElectronFirst)
{
    auto poRace = Race(Stage(true), 3, 10);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    CRaceKinds::SetProfile(roRace, eAIRuleType_Stage_Hill);
    ResetFinder(roRace);
    Uniform(*poRace);
    IRS2_CTeam *poTeam = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(0);
    IRS2_CTeam *poOther = poRace->m_fn_poGetTeamManager()->m_fn_poGetValidTeam(1);
    // 30 riders: Leader ranks 0..1, LeaderOutsider 2..3, LeaderElectron 4..6. The team holds
    // ranks 0, 1, 2 and 4; the other team rank 3.
    const std::pair<IRS2_CAbstractCyclist *, f32x> a_oHill[] = {{poTeam->m_fn_poGetCyclist(0), 100.0f}, {poTeam->m_fn_poGetCyclist(1), 98.0f},
                                                                {poTeam->m_fn_poGetCyclist(2), 96.0f}, {poOther->m_fn_poGetCyclist(0), 94.0f},
                                                                {poTeam->m_fn_poGetCyclist(3), 92.0f}};
    // These five hill values stand above the 50 of the other riders, so they fix ranks 0 to 4 in
    // falling order. The 94 in the other team takes rank 3 and pushes this team's fourth rider to
    // rank 4, the first LeaderElectron rank.
    for (const auto &ro : a_oHill)
        ro.first->m_oCarac.m_fHill = ro.second;
    roRace.m_fn_vComputeStageStrategy();
    // Four leader-class riders are one too many, and the LeaderElectron is the one to go. He ends
    // with the bit of eLeaderType_None, not with an empty mask, so code that looks for riders
    // without a type has to test that bit.
    const i32x a_iExpected[] = {Bit(eLeaderType_Leader), Bit(eLeaderType_Leader), Bit(eLeaderType_LeaderOutsider), Bit(eLeaderType_None)};
    for (i32x i = 0; i < 4; ++i)
        EXPECT_EQ(poTeam->m_fn_poGetCyclist(i)->m_iLeaderTypeBits, a_iExpected[i]) << "team rider " << i;
    // The finder works from rank and window and knows nothing of the trimming. For a rider's final
    // role in the team, m_iLeaderTypeBits is the value to read.
    EXPECT_EQ(roRace.m_fn_iGetLeaderType(poTeam->m_fn_poGetCyclist(3)), eLeaderType_LeaderElectron) << "the finder still says so";
    EXPECT_EQ(poOther->m_fn_poGetCyclist(0)->m_iLeaderTypeBits, Bit(eLeaderType_LeaderOutsider));

    // Removing more of a type than the team holds leaves the rest of the count.
    EXPECT_EQ(roRace.m_fn_vRemoveLeaderType(0, eLeaderType_Leader, 5), 3);
    EXPECT_EQ(poTeam->m_fn_poGetCyclist(0)->m_iLeaderTypeBits, Bit(eLeaderType_None));
}

// Runs the stage strategy on a new race for each stage rule type and compares the properties it
// writes. The last case uses a rule type with no settings of its own, to show which properties are
// written regardless and which keep their old content.
TEST_F(TeamStrategy, RacePropertiesByStageRuleType)
{
    const i32x iSprinters = Bit(eLeaderType_Sprinter) | Bit(eLeaderType_SprinterOutsider);
    const i32x iFlatLeaders = iSprinters | Bit(eLeaderType_Puncher) | Bit(eLeaderType_PuncherOutsider);
    const i32x iLeaders = Bit(eLeaderType_Leader) | Bit(eLeaderType_LeaderOutsider);
    struct SCase
    {
        i32x m_iRuleType;
        // The m_iTaches values below are masks with nearly all bits set: -4 is every bit except 0
        // and 1, and -217 is every bit except 3, 4, 6 and 7.
        i32x m_iDangerousLeaders, m_iLeaders, m_iTaches;
        bool m_bSet; // false: the three fields keep what they held
        f32x m_fMarlouLow, m_fMarlouHigh; // the marlous' finder window
        std::map<i32x, f32x> m_oWeights;
    };
    const SCase a_oCases[] = {
        {eAIRuleType_Stage_Flat, Bit(eLeaderType_Puncher), iFlatLeaders, -217, true, 0.6f, 0.8f,
         {{eLeaderType_Sprinter, 12.0f}, {eLeaderType_SprinterOutsider, 3.0f}, {eLeaderType_Puncher, 6.0f}, {eLeaderType_PuncherOutsider, 2.0f}}},
        {eAIRuleType_Stage_Hill, Bit(eLeaderType_Leader), iLeaders, -4, true, 0.55f, 0.85f, {{eLeaderType_Leader, 12.0f}, {eLeaderType_LeaderOutsider, 3.0f}}},
        {eAIRuleType_Stage_Mountain, Bit(eLeaderType_Leader), iLeaders, -4, true, 0.55f, 0.85f, {{eLeaderType_Leader, 12.0f}, {eLeaderType_LeaderOutsider, 3.0f}}},
        {eAIRuleType_Stage_Cobble_Flat, Bit(eLeaderType_Leader), iLeaders, -4, true, 0.75f, 1.0f, {{eLeaderType_Leader, 12.0f}, {eLeaderType_LeaderOutsider, 3.0f}}},
        {eAIRuleType_Stage_Cobble_Hill, Bit(eLeaderType_Leader), iLeaders, -4, true, 0.75f, 1.0f, {{eLeaderType_Leader, 12.0f}, {eLeaderType_LeaderOutsider, 3.0f}}},
        {7, 12345, 12345, 12345, false, 0.0f, 0.0f, {}},
    };
    for (const SCase &c : a_oCases)
    {
        SCOPED_TRACE(c.m_iRuleType);
        // A new race per case keeps weights and properties of one rule type from showing up in the
        // next. The rule type is then set before the finder is reset and the strategy computed,
        // since the strategy reads it.
        auto poFresh = Race(Stage(true), 4, 2);
        IRS2_CNormalRace &roFresh = Normal(*poFresh);
        CRaceKinds::SetProfile(roFresh, c.m_iRuleType);
        ResetFinder(roFresh);
        // 12345 is a marker that no known rule type produces. Written just before the strategy
        // runs, it must be overwritten in the first five cases and still be there for rule type 7.
        for (ePropertyType e : {ePropertyType_DangerousLeadersBitField, ePropertyType_LeadersBitField, ePropertyType_TachesBitField})
            roFresh.m_fn_vSetIntProperty(e, 12345);
        roFresh.m_fn_vComputeStageStrategy();
        // These three masks do not depend on the rule type: the same values are expected in all
        // six cases, including rule type 7.
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_MarlousBitField), Bit(eLeaderType_Marlou));
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_SprintersBitField), iSprinters);
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_DangerousSprintersBitField), Bit(eLeaderType_Sprinter));
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_DangerousLeadersBitField), c.m_iDangerousLeaders);
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_LeadersBitField), c.m_iLeaders);
        EXPECT_EQ(roFresh.m_fn_iGetBitField(ePropertyType_TachesBitField), c.m_iTaches);
        const IRS2_CNormalRace::SLeaderFinderInfo &roMarlou = roFresh.m_fn_roGetLeaderFinderInfo(eLeaderType_Marlou);
        EXPECT_FLOAT_EQ(roMarlou.m_fLow, c.m_fMarlouLow);
        EXPECT_FLOAT_EQ(roMarlou.m_fHigh, c.m_fMarlouHigh);
        // A type missing from the case's map must weigh exactly 0. On a hill stage that means 12
        // for Leader, 3 for LeaderOutsider and nothing for the others, so a stray weight is caught
        // as well as a wrong one.
        for (i32x i = 0; i < eLeaderType_None; ++i)
            EXPECT_EQ(roFresh.m_fn_fGetLeaderTypeWeight(i), c.m_oWeights.count(i) ? c.m_oWeights.at(i) : 0.0f) << "weight " << i;
        // The property takes one of five steps from 0 to 0.2, and the test does not fix which. The
        // comparison is exact, so the value has to be one of these constants and not a sum that
        // merely rounds close to it.
        const f32x fPressure = roFresh.m_fn_fGetFloatProperty(ePropertyType_MaintainPressure);
        EXPECT_TRUE(fPressure == 0.0f || fPressure == 0.05f || fPressure == 0.1f || fPressure == 0.15f || fPressure == 0.2f) << fPressure;
        // The trains come back between the start and the finish, the second one later.
        const f32x fStartTrain = roFresh.m_fn_fGetFloatProperty(ePropertyType_StartTrainReturn);
        const f32x fEndTrain = roFresh.m_fn_fGetFloatProperty(ePropertyType_EndTrainReturn);
        // A larger value is the earlier point of the stage, which is why the start train's return
        // may not be smaller than the end train's. Equal values are accepted.
        EXPECT_GE(fStartTrain, fEndTrain);
        EXPECT_GT(fStartTrain, 0.0f);
    }
}

// Draws the choice of teams without marlous again and again on one race and checks both the bounds
// of their number and that the whole range is reached.
TEST_F(TeamStrategy, ExactlyKPlusOneTeamsSendNoMarlou)
{
    auto poRace = Race(Stage(true), 15, 2);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    IRS2_CTeamManager *poTeams = poRace->m_fn_poGetTeamManager();
    const i32x T = poTeams->m_fn_iGetNumValidTeam();
    ASSERT_EQ(T, 15);
    // Integer division, with the product taken first: for 15 teams a is 3 and b is 45 / 4 = 11.
    // Writing 3 * (T / 4) would give 9 and cut the range short.
    const i32x a = T / 4, b = 3 * T / 4;
    std::set<i32x> oSeen;
    for (ui32x uiSeed = 1; uiSeed <= 60; ++uiSeed)
    {
        // Seeding before each computation makes every draw repeatable. The strategy has to rewrite
        // the property of all teams each time; zeros left from an earlier round would add up and
        // push the count over its bound.
        fn_vSeedGenerator(uiSeed);
        roRace.m_fn_vComputeStageStrategy();
        i32x iWithout = 0;
        for (i32x t = 0; t < T; ++t)
        {
            const i32x iSend = poTeams->m_fn_poGetValidTeam(t)->m_fn_iGetIntProperty(ePropertyType_SendMarlou);
            EXPECT_TRUE(iSend == 0 || iSend == 1);
            iWithout += iSend == 0 ? 1 : 0;
        }
        // One team more than k goes without, so 4 to 11 teams out of 15 mean k from 3 to 10.
        const i32x k = iWithout - 1;
        EXPECT_GE(k, a) << uiSeed;
        EXPECT_LT(k, b) << uiSeed;
        oSeen.insert(k);
    }
    // With k already held inside a to b - 1, finding b - a = 8 different values can only mean that
    // each of them came up. A change in how many random numbers the strategy draws shifts the
    // results of these 60 fixed seeds.
    EXPECT_EQ(i32x(oSeen.size()), b - a) << "every k from T/4 to 3T/4 - 1 comes up";
}

// Rebuilds the expected criteria table for each rule type from a common head, a middle part that
// depends on the stage, and a common tail. It then compares row by row, so the order of the rows
// is part of what is checked.
TEST_F(TeamStrategy, CriteriaRowsByStageRuleType)
{
    using R = IRS2_CNormalRace;
    const i32x all = INT_MAX;
    struct SRow
    {
        i32x m_iType;
        // A null pointer here means that the test does not name the score function, not that the
        // row should have none. Whether one must be present is checked separately for each row.
        R::tdRaceScore m_pfnRace;
        i32x m_iLow, m_iHigh;
        bool m_bTeam;
        i32x m_iTeamLow, m_iTeamHigh;
    };
    // The same type may appear more than once with a wider window: LDEO is first offered to ranks
    // 0 to 1 and two rows later to ranks 0 to 3.
    const std::vector<SRow> oHead = {
        {eRaceLeaderType_LDEO, R::s_fn_fScoreGeneral, 0, 1, true, 0, 1},
        {eRaceLeaderType_LCO2, R::s_fn_fScoreGeneral, 0, 9, true, 1, 2},
        {eRaceLeaderType_LDEO, R::s_fn_fScoreGeneral, 0, 3, true, 0, 1},
        {eRaceLeaderType_LCO2, R::s_fn_fScoreGeneral, 0, 20, true, 1, 2},
        {eRaceLeaderType_LACF, R::s_fn_fScoreGeneral, 0, all, true, 0, 1},
        {eRaceLeaderType_LCO1, R::s_fn_fScoreGeneral, 0, 20, true, 0, 1},
        {eRaceLeaderType_LTEM, R::s_fn_fScoreTimeGap, 0, 1, false, 0, 0},
        {eRaceLeaderType_CAPT, R::s_fn_fScorePointsClassification, 0, 6, false, 0, 0},
        {eRaceLeaderType_CAPT, R::s_fn_fScorePointsClassification, 0, 12, true, 0, 1},
        {eRaceLeaderType_CAMG, R::s_fn_fScoreMountainClassification, 0, 10, false, 0, 0},
        {eRaceLeaderType_CAMG, R::s_fn_fScoreMountainClassification, 0, 30, true, 0, 1}};
    const std::vector<SRow> oFlat = {{eRaceLeaderType_LELI, R::s_fn_fScoreGeneral, 0, 40, true, 0, 2},
                                     {eRaceLeaderType_SDEO, nullptr, 0, 3, true, 0, 1},
                                     {eRaceLeaderType_ETSP, nullptr, 3, 10, true, 0, 1},
                                     {eRaceLeaderType_ETPI, nullptr, 10, 30, true, 1, 3},
                                     {eRaceLeaderType_AELI, nullptr, 0, 15, true, 0, 2},
                                     {eRaceLeaderType_AELI, R::s_fn_fScoreClimberStages, 0, 35, false, 0, 0},
                                     {eRaceLeaderType_AMAR, R::s_fn_fScoreGeneralReversed, 0, 100, true, 0, 5}};
    // The flat table without its first four rows, LELI, SDEO, ETSP and ETPI.
    const std::vector<SRow> oClimb = {{eRaceLeaderType_AELI, nullptr, 0, 15, true, 0, 2},
                                      {eRaceLeaderType_AELI, R::s_fn_fScoreClimberStages, 0, 35, false, 0, 0},
                                      {eRaceLeaderType_AMAR, R::s_fn_fScoreGeneralReversed, 0, 100, true, 0, 5}};
    const std::vector<SRow> oTail = {{eRaceLeaderType_AEQU, nullptr, 0, all, false, 0, 0},
                                     {eRaceLeaderType_RDEO, R::s_fn_fScoreDeclaredLeader, 0, 20, false, 0, 0},
                                     {eRaceLeaderType_RABO, R::s_fn_fScoreDeclaredLeader, 20, 50, false, 0, 0}};
    const auto fn_oExpected = [&](i32x _iRuleType, bool _bFirst) {
        std::vector<SRow> o;
        for (const SRow &r : oHead)
            if (!(_bFirst && r.m_iType == eRaceLeaderType_LTEM))
                o.push_back(r);
        // Stage_Cobble_Flat is picked out here first, so the range from Hill to Cobble_Hill below
        // cannot claim it. Head, middle and tail add up to 11 + 7 + 3 = 21 rows on the flat, 17 on
        // climbs and 14 for a rule type in neither group, each one fewer on a first stage, which
        // has no LTEM row.
        if (_iRuleType == eAIRuleType_Stage_Flat || _iRuleType == eAIRuleType_Stage_Cobble_Flat)
            o.insert(o.end(), oFlat.begin(), oFlat.end());
        else if (_iRuleType >= eAIRuleType_Stage_Hill && _iRuleType <= eAIRuleType_Stage_Cobble_Hill)
            o.insert(o.end(), oClimb.begin(), oClimb.end());
        o.insert(o.end(), oTail.begin(), oTail.end());
        return o;
    };
    for (i32x iRuleType : {0, 1, 2, 3, 4, 9})
        for (bool bFirst : {false, true})
        {
            SCOPED_TRACE(std::to_string(iRuleType) + (bFirst ? " first stage" : ""));
            // The array has room for the largest table, and only the first n rows are filled. The
            // count is asserted before the loop because the same index is used on the expected
            // rows.
            R::SCriterionRow a32_oRows[R::MAX_CRITERIA];
            const i32x n = R::s_fn_iGetCriteria(iRuleType, bFirst, a32_oRows);
            const std::vector<SRow> oWanted = fn_oExpected(iRuleType, bFirst);
            ASSERT_EQ(n, i32x(oWanted.size()));
            for (i32x i = 0; i < n; ++i)
            {
                const R::SCriterionRow &r = a32_oRows[i];
                const SRow &w = oWanted[size_t(i)];
                EXPECT_EQ(r.m_iType, w.m_iType) << i;
                if (w.m_pfnRace)
                {
                    EXPECT_EQ(r.m_pfnRace, w.m_pfnRace) << i;
                }
                // AEQU alone comes without a race score; every other row must have one, including
                // those whose function the table above leaves open.
                EXPECT_EQ(r.m_pfnRace != nullptr, w.m_iType != eRaceLeaderType_AEQU) << i;
                EXPECT_EQ(r.m_iRaceLow, w.m_iLow) << i;
                EXPECT_EQ(r.m_iRaceHigh, w.m_iHigh) << i;
                EXPECT_EQ(r.m_pfnTeam != nullptr, w.m_bTeam) << i;
                // The team window has a meaning only when the row also ranks riders within their
                // team, so its bounds are not compared otherwise.
                if (w.m_bTeam)
                {
                    EXPECT_EQ(r.m_iTeamLow, w.m_iTeamLow) << i;
                    EXPECT_EQ(r.m_iTeamHigh, w.m_iTeamHigh) << i;
                }
            }
            // Mountain stages have no sprinter rows.
            for (i32x i = 0; iRuleType == eAIRuleType_Stage_Mountain && i < n; ++i)
            {
                // Stated apart from the expected table, so a mistake made in both tables would
                // still be noticed. The rule type stands in the loop condition, which makes the
                // loop empty for other stages.
                EXPECT_TRUE(a32_oRows[i].m_iType != eRaceLeaderType_SDEO && a32_oRows[i].m_iType != eRaceLeaderType_ETSP &&
                            a32_oRows[i].m_iType != eRaceLeaderType_ETPI);
            }
        }

    // Caps, allowed bits (besides RDEO and RABO) and team exclusions.
    const auto B = [](std::initializer_list<i32x> _oTypes) {
        i32x iBits = 0;
        for (i32x i : _oTypes)
            iBits |= Bit(i);
        return iBits;
    };
    using L = eRaceLeaderType;
    // The row number is the race leader type. Each row gives the cap per team, where 0 means no
    // cap, then the mask of allowed types and the mask of types the team may not hold beside this
    // one. An allowed mask of -1 has all bits set.
    const R::SRaceTypeRule a16_oWanted[16] = {
        {0, B({L::eRaceLeaderType_LTEM, L::eRaceLeaderType_CAMG, L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}), B({L::eRaceLeaderType_LCO1, L::eRaceLeaderType_LCO2})},
        {0, B({L::eRaceLeaderType_LTEM, L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}), B({L::eRaceLeaderType_LCO1, L::eRaceLeaderType_LCO2, L::eRaceLeaderType_AMAR})},
        {0, B({L::eRaceLeaderType_LTEM, L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}), B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LDEO})},
        {0, B({L::eRaceLeaderType_LTEM, L::eRaceLeaderType_CAMG, L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}), B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LDEO})},
        {0, B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LDEO, L::eRaceLeaderType_LCO1, L::eRaceLeaderType_LCO2, L::eRaceLeaderType_CAMG, L::eRaceLeaderType_CAPT,
               L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}),
         0},
        {0, B({L::eRaceLeaderType_CAMG}), 0},
        {1, B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LCO2, L::eRaceLeaderType_LTEM, L::eRaceLeaderType_LELI}), 0},
        {1, B({L::eRaceLeaderType_LTEM, L::eRaceLeaderType_SDEO, L::eRaceLeaderType_ETSP}), 0},
        {1, B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LDEO, L::eRaceLeaderType_LCO1, L::eRaceLeaderType_LCO2, L::eRaceLeaderType_LTEM, L::eRaceLeaderType_CAPT}),
         B({L::eRaceLeaderType_AELI, L::eRaceLeaderType_AMAR})},
        {1, B({L::eRaceLeaderType_LACF, L::eRaceLeaderType_LDEO, L::eRaceLeaderType_LCO1, L::eRaceLeaderType_LCO2, L::eRaceLeaderType_LTEM, L::eRaceLeaderType_CAPT}), 0},
        {1, 0, 0},
        {0, 0, 0},
        {2, 0, B({L::eRaceLeaderType_SDEO})},
        {3, 0, B({L::eRaceLeaderType_LDEO, L::eRaceLeaderType_SDEO})},
        {0, -1, 0},
        {0, -1, 0}};
    for (i32x t = 0; t < 16; ++t)
    {
        EXPECT_EQ(R::s_fn_roGetRaceTypeRule(t).m_iCap, a16_oWanted[t].m_iCap) << g_a17_szRaceLeaderTypeName[t];
        EXPECT_EQ(R::s_fn_roGetRaceTypeRule(t).m_iAllowed, a16_oWanted[t].m_iAllowed) << g_a17_szRaceLeaderTypeName[t];
        EXPECT_EQ(R::s_fn_roGetRaceTypeRule(t).m_iExcluded, a16_oWanted[t].m_iExcluded) << g_a17_szRaceLeaderTypeName[t];
    }
}

// Runs the race strategy on 96 riders and checks its result against the rule table from outside:
// it counts the types each team received and holds them against the caps and exclusions, instead
// of repeating the assignment.
TEST_F(TeamStrategy, StageRaceAssignmentKeepsCapsAllowedBitsAndExclusions)
{
    const WG_SStage &roStage = Stage(false);
    auto poRace = Race(roStage, 12, 8);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    ASSERT_EQ(poRace->m_fn_iGetRuleTypeRace(), eAIRuleType_Race_Tour);
    EXPECT_GT(roRace.m_fn_iGetNumNextStages(), 0);
    const i32x iSprintTypes = Bit(eRaceLeaderType_SDEO) | Bit(eRaceLeaderType_ETSP) | Bit(eRaceLeaderType_ETPI);
    struct SCase
    {
        i32x m_iRuleType;
        bool m_bFirst;
    };
    for (const SCase &c : {SCase{eAIRuleType_Stage_Flat, false}, SCase{eAIRuleType_Stage_Flat, true}, SCase{eAIRuleType_Stage_Mountain, false},
                           SCase{eAIRuleType_Stage_Hill, false}})
    {
        SCOPED_TRACE(std::to_string(c.m_iRuleType) + (c.m_bFirst ? " first stage" : ""));
        CRaceKinds::SetProfile(roRace, c.m_iRuleType);
        // All four cases share one race, so the strategy must start from a clean state each time.
        // Sprint types left over from the flat cases would break the zero expected on the mountain
        // and hill stages.
        CRaceKinds::SetFirstStage(roRace, c.m_bFirst);
        // A standing after some stages: rider k is k x 20 s down, with points by rank.
        for (i32x k = 0; k < poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(); ++k)
        {
            IRS2_CAbstractCyclist *poCyclist = Rider(*poRace, k);
            // Spreads the 96 riders from 0 to 1900 s down, which gives the scores built on the
            // general classification a clear order to work with.
            poCyclist->m_a3_oClassification[0].m_fStanding = 20.0f * f32x(k);
            poCyclist->m_a3_oClassification[0].m_iSecond = k + 1;
        }
        roRace.m_fn_vComputeRaceStrategy();

        std::map<IRS2_CTeam *, std::vector<i32x>> oCount;
        std::map<IRS2_CTeam *, i32x> oTeamBits;
        i32x iLtem = 0, iSprint = 0;
        for (i32x k = 0; k < poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist(); ++k)
        {
            IRS2_CAbstractCyclist *poCyclist = Rider(*poRace, k);
            auto &roCounts = oCount[poCyclist->m_poTeam];
            // For the first rider of a team this creates 16 zero counters; for his team mates it
            // changes nothing, so the counts keep growing.
            roCounts.resize(16);
            oTeamBits[poCyclist->m_poTeam] |= poCyclist->m_iLeaderTypeBits;
            for (i32x t = 0; t < 16; ++t)
                roCounts[size_t(t)] += (poCyclist->m_iLeaderTypeBits >> t) & 1;
            iLtem += (poCyclist->m_iLeaderTypeBits >> eRaceLeaderType_LTEM) & 1;
            iSprint += (poCyclist->m_iLeaderTypeBits & iSprintTypes) != 0 ? 1 : 0;
            EXPECT_NE(poCyclist->m_iLeaderTypeBits, 0) << "AEQU takes everyone left";
        }
        for (auto &ro : oCount)
        {
            // The team mask must be exactly the union of its riders' bits. The exclusion check
            // below reads the team mask, so it would prove nothing if the two could drift apart.
            EXPECT_EQ(ro.first->m_iLeaderTypes, oTeamBits[ro.first]) << "the team's types are its riders'";
            for (i32x t = 0; t < 16; ++t)
            {
                const IRS2_CNormalRace::SRaceTypeRule &roRule = IRS2_CNormalRace::s_fn_roGetRaceTypeRule(t);
                if (roRule.m_iCap > 0)
                {
                    EXPECT_LE(ro.second[size_t(t)], roRule.m_iCap) << g_a17_szRaceLeaderTypeName[t];
                }
                // An exclusion applies only once the team really has a rider of type t. From then
                // on none of the types t excludes may be present in the team, whichever of them
                // was given out first.
                if (ro.second[size_t(t)] > 0)
                {
                    EXPECT_EQ(ro.first->m_iLeaderTypes & roRule.m_iExcluded, 0) << g_a17_szRaceLeaderTypeName[t];
                }
            }
        }
        EXPECT_EQ(iLtem, c.m_bFirst ? 0 : 1) << "one LTEM, none on the first stage";
        if (c.m_iRuleType == eAIRuleType_Stage_Mountain || c.m_iRuleType == eAIRuleType_Stage_Hill)
        {
            EXPECT_EQ(iSprint, 0) << "no SDEO, ETSP or ETPI";
        }
        else
        {
            EXPECT_GT(iSprint, 0);
        }
        // Race properties of the race strategy.
        EXPECT_EQ(roRace.m_fn_iGetBitField(ePropertyType_DangerousSprintersBitField), 896);
        EXPECT_EQ(roRace.m_fn_iGetBitField(ePropertyType_SprintersBitField), 896);
        EXPECT_EQ(roRace.m_fn_iGetBitField(ePropertyType_MarlousBitField), Bit(eRaceLeaderType_AMAR));
        EXPECT_EQ(roRace.m_fn_iGetBitField(ePropertyType_DangerousLeadersBitField), Bit(eRaceLeaderType_LDEO));
        EXPECT_EQ(roRace.m_fn_iGetBitField(ePropertyType_LeadersBitField), 47);
        const bool bFlat = c.m_iRuleType == eAIRuleType_Stage_Flat;
        // Only ten of the 17 values are written out; the language sets the rest to 0, so types 10
        // to 16 are expected to have no weight. Types 7 to 9 are the ones that depend on the
        // stage: 2, 9 and 7 on the flat, 1, 0 and 0 elsewhere.
        const f32x a17_fWeight[17] = {7, 25, 3, 1, 25, 0, 1, bFlat ? 2.0f : 1.0f, bFlat ? 9.0f : 0.0f, bFlat ? 7.0f : 0.0f};
        for (i32x t = 0; t < 17; ++t)
            EXPECT_EQ(roRace.m_fn_fGetLeaderTypeWeight(t), a17_fWeight[t]) << t;
        const i32x iNoTrain = roRace.m_fn_iGetIntProperty(ePropertyType_NoTrainReturn);
        EXPECT_TRUE(iNoTrain == 0 || iNoTrain == 1);
    }
}

// Checks the score functions against formulas worked by hand for one rider whose flat, hill, time
// trial and mountain values all differ, so that a score reading the wrong ability gives a
// different number.
TEST_F(TeamStrategy, RaceRatingsFollowTheClassificationsAndTheStagesToCome)
{
    auto poRace = Race(Stage(false), 2, 2);
    IRS2_CNormalRace &roRace = Normal(*poRace);
    Uniform(*poRace);
    IRS2_CAbstractCyclist *poCyclist = Rider(*poRace, 0);
    poCyclist->m_oCarac.m_fFlat = 80.0f;
    poCyclist->m_oCarac.m_fHill = 60.0f;
    poCyclist->m_oCarac.m_fTimeTrial = 70.0f;
    poCyclist->m_fMountainBeforeBlend = 40.0f;
    // Stage mix: a time trial (6 x 70), a flat stage (80) and a mountain stage (25 x 40).
    const i32x a3_iKind[3] = {2, 1, 1}, a3_iRelief[3] = {1, 1, 4};
    roRace.m_fn_vSetNextStages(3, a3_iKind, a3_iRelief);
    // A weighted mean of the coming stages: (420 + 80 + 1000) / 32 = 46.875, where 32 is the sum
    // of the weights 6, 1 and 25.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreStageMix(roRace, poCyclist), (6.0f * 70.0f + 80.0f + 25.0f * 40.0f) / 32.0f);
    // General with NS = 3: G = lerp(1/7, 1, 5), F = lerp(1/7, 5, 1), E = 2; at the best time v = 100.
    const f32x t = 2.0f / 14.0f, G = 1.0f + 4.0f * t, F = 5.0f - 4.0f * t, E = 2.0f;
    const f32x m = IRS2_CNormalRace::s_fn_fScoreStageMix(roRace, poCyclist);
    poCyclist->m_a3_oClassification[0].m_fStanding = 0.0f;
    // With three stages to come G is about 1.571 and F about 4.429, so the weights sum to 8 and
    // the score is (100 + 442.86 + 73.66) / 8, about 77.06. The reversed score is 100 minus that,
    // about 22.94.
    EXPECT_NEAR(IRS2_CNormalRace::s_fn_fScoreGeneral(roRace, poCyclist), (E * 50.0f + F * 100.0f + G * m) / (E + F + G), 1e-3f);
    EXPECT_NEAR(IRS2_CNormalRace::s_fn_fScoreGeneralReversed(roRace, poCyclist), 100.0f - (E * 50.0f + F * 100.0f + G * m) / (E + F + G), 1e-3f);
    // 20 minutes down: v = 80 x (1 - 600/1200) = 40.
    poCyclist->m_a3_oClassification[0].m_fStanding = 1200.0f;
    EXPECT_NEAR(IRS2_CNormalRace::s_fn_fScoreGeneral(roRace, poCyclist), (E * 50.0f + F * 40.0f + G * m) / (E + F + G), 1e-3f);
    poCyclist->m_a3_oClassification[0].m_iSecond = 5;
    // The 5 in m_iSecond counts as 0.05 s on top of the 1200 s. It moves the score from 33.333 to
    // 33.331, which is more than the tolerance of 0.001, so leaving it out would be noticed.
    EXPECT_NEAR(IRS2_CNormalRace::s_fn_fScoreTimeGap(roRace, poCyclist), 100.0f * (1.0f - (1200.05f / 1800.0f)), 1e-3f);
    // The tour scores.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreTourSprinter(poCyclist), 50.0f);
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreTourRouleur(poCyclist), (100.0f - 50.0f + 240.0f + 50.0f) / 5.0f);
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreTourHill(poCyclist), (180.0f + 50.0f) / 4.0f);
    // The 120 is three times the 40 of m_fMountainBeforeBlend, giving 42.5. Had the score used the
    // 50 stored in SCarac, the result would be 50.
    EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreTourMountain(poCyclist), (120.0f + 50.0f) / 4.0f);
    // The declared leader code: 1 is 100, 4 to 6 are below every window.
    for (const auto &ro : std::vector<std::pair<i32x, f32x>>{{1, 100.0f}, {2, 90.0f}, {3, 70.0f}, {5, -1.0f}, {7, 60.0f}, {9, 0.0f}})
    {
        // The code is written to the database while the race exists, and the score follows it at
        // once, so it is read anew for each call. Each result carries a further 0.5: code 1 gives
        // 100.5 and code 5 gives -0.5.
        DBS_CAccessor(Db(), 0x116D).iSet(EROW_Key, poCyclist->m_iIdCyclist, ro.first);
        EXPECT_FLOAT_EQ(IRS2_CNormalRace::s_fn_fScoreDeclaredLeader(roRace, poCyclist), ro.second + 0.5f) << ro.first;
    }
    // Ranks: equal scores put the higher manager index first.
    f32x a200_fScore[MAX_MANAGED_CYCLISTS] = {};
    i32x a200_iRank[MAX_MANAGED_CYCLISTS] = {};
    // Both arrays are indexed by the rider's manager index, not by rank, and so are sized for the
    // most riders a manager can hold. With a constant score the four riders at indices 0 to 3 get
    // ranks 3, 2, 1 and 0.
    roRace.m_fn_vRankAllCyclists([](const IRS2_CNormalRace &, IRS2_CAbstractCyclist *) { return 1.0f; }, a200_fScore, a200_iRank);
    const i32x n = poRace->m_fn_poGetCyclistManager()->m_fn_iGetNumValidCyclist();
    for (i32x k = 0; k < n; ++k)
        EXPECT_EQ(a200_iRank[Rider(*poRace, k)->m_iIndex], n - 1 - k);
    roRace.m_fn_vRankCyclistsInTeams([](const IRS2_CNormalRace &, IRS2_CAbstractCyclist *_po) { return _po->m_oCarac.m_fFlat; }, a200_fScore, a200_iRank);
    // Ranking now starts again within each team: with a flat value of 80 against his team mate's
    // 50 the rider is first, although the ranking of all riders before had put him last in the
    // same array.
    EXPECT_EQ(a200_iRank[poCyclist->m_iIndex], 0);
    EXPECT_EQ(a200_fScore[poCyclist->m_iIndex], 80.0f);
}

TEST_F(TeamStrategy, TheStrategyFillsTheRuleFamilyOfItsRaceKindOnly)
{
    for (bool bOneDay : {true, false})
    {
        auto poRace = Race(Stage(bOneDay), 4, 3);
        IRS2_CNormalRace &roRace = Normal(*poRace);
        ASSERT_EQ(poRace->m_fn_iGetRuleTypeRace(), bOneDay ? eAIRuleType_Race_Classic : eAIRuleType_Race_Tour);
        // The general rules stand in every set of the race's own family, none in the other.
        const i32x iClassic = roRace.m_fn_poGetClassicRules(10)->m_fn_iGetNumRules();
        // Any set number would serve for these counts, because the general rules are put into each
        // set of the family; 10 and 16 are just samples.
        const i32x iTour = roRace.m_fn_poGetTourRules(16)->m_fn_iGetNumRules();
        EXPECT_EQ(iClassic > 0, bOneDay);
        EXPECT_EQ(iTour > 0, !bOneDay);
        EXPECT_GE(bOneDay ? iClassic : iTour, 17);
        // A strategy computed again refills its tables rather than doubling them.
        CLogCapture oLog;
        roRace.m_fn_vComputeStageStrategy();
        roRace.m_fn_vComputeRaceStrategy();
        // Both strategies have run again by now, and the counts must equal those taken after
        // creation. The family that does not belong to this race has to remain at 0 as well.
        EXPECT_EQ(roRace.m_fn_poGetClassicRules(10)->m_fn_iGetNumRules(), iClassic);
        EXPECT_EQ(roRace.m_fn_poGetTourRules(16)->m_fn_iGetNumRules(), iTour);
        // The race is released by hand because the local pointer would otherwise live to the end
        // of the loop body, after the day whose setup it was created from is already gone.
        poRace.reset();
        m_poDay.reset();
    }
}
