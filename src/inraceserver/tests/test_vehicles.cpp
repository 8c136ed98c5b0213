// Vehicles: start placement, the motorbikes' escort of breakaways and of the main group, the
// lead and tail cars, the follow force, the camera state, and the still vehicles of the races
// against the clock.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_CyclistManager.h"
#include "inraceserver/IRS2_VehiculeManager.h"
#include <cmath>

using namespace IRS_Test;

namespace
{
// Places riders at chosen positions on the route, lets the motorbike and car managers act once,
// and checks where each vehicle then stands or which rider it wishes to follow. The race class is
// a stub with neutral answers; of these only the route end is varied by a test. Field must run
// before a manager's init or update, because both managers take their groups and riders from the
// one cyclist manager it fills. Most tests look at the wish an update leaves in a vehicle. One
// test instead asks a single vehicle for its forces, and the last uses managers of its own that
// keep their vehicles still.
class CVehicleRace : public IRS2_CCyclistRace
{
public:
    DBS_CDatabase *m_fn_poGetDatabase() const override { return nullptr; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return 0.0f; }
    i32x m_fn_iGetRaceKind() const override { return 0; }
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return false; }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    IRS2_CSprintManager *m_fn_poGetSprints() const override { return nullptr; }
    void m_fn_vSendSoundEvent(i32x, i32x) override {}
    i32x m_fn_iGetBitField(ePropertyType) const override { return 0; }
    f32x m_fn_fGetRouteEnd() const override { return m_fRouteEnd; }
    // Ten kilometres keeps the finish out of play by default: a leader at 2000 m still has 8000 m
    // to go, far more than the 2400 m at which the front vehicles react. The finish test lowers it
    // to 3000.
    f32x m_fRouteEnd = 10000.0f;
};

class VehicleTest : public CTest
{
protected:
    // A field at the given positions, grouped as the normal race groups it.
    void Field(const std::vector<f32x> &_rvecPositions)
    {
        for (size_t i = 0; i < _rvecPositions.size(); ++i)
        {
            IRS2_CAbstractCyclist *poRider = m_oManager.m_fn_poGetCyclist(i32x(i));
            poRider->m_fn_vResetForRace();
            poRider->m_fn_vSetRace(&m_oRace);
            poRider->m_fn_vSetPhysio(m_oManager.m_fn_poGetPhysiology(i32x(i)), 0);
            poRider->m_fSplinePosition = _rvecPositions[i];
            poRider->m_eAction = eAI_Action_FollowCyclist;
            poRider->m_eRole = eAI_Role_Follower;
        }
        // The remaining cyclists up to index 19 lose their race, so that a second, shorter field
        // in the same test does not keep riders of the first. The start placement test relies on
        // it when it goes from three riders to two.
        for (size_t i = _rvecPositions.size(); i < 20; ++i)
            m_oManager.m_fn_poGetCyclist(i32x(i))->m_fn_vSetRace(nullptr);
        // The races and positions must be set before this point, and the sort has to come before
        // the grouping, which works on neighbours along the road.
        m_oManager.m_fn_vBuildActiveCyclists();
        m_oManager.m_fn_vSortCyclists(eSortCriterium_Position, 0);
        m_oManager.m_fn_vBuildGroups(0.0f);
    }
    // The tests list their positions from front to back, so index 0 is the leader and the highest
    // index used is the last rider.
    IRS2_CAbstractCyclist *Rider(i32x _i) { return m_oManager.m_fn_poGetCyclist(_i); }
    // Whom a vehicle follows and at what offset.
    void ExpectFollows(const IRS2_CVehicule *_poVehicle, const IRS2_CAbstractCyclist *_poRider, f32x _fOffset, const char *_szWhat)
    {
        // A negative offset lies ahead of the rider followed and a positive one behind him, as
        // with -15 for the lead car and 15 for the tail car. The two tolerances do not depend on
        // the vehicle or the race situation, so they are fixed here.
        EXPECT_EQ(_poVehicle->m_eWishMode, IRS2_WISH_FollowWindow) << _szWhat;
        EXPECT_EQ(_poVehicle->m_poWishTarget, _poRider) << _szWhat;
        EXPECT_FLOAT_EQ(_poVehicle->m_fWishLongitudinalOffset, _fOffset) << _szWhat;
        EXPECT_EQ(_poVehicle->m_fWishLongitudinalTolerance, 1.0f) << _szWhat;
        EXPECT_EQ(_poVehicle->m_fWishLateralTolerance, 3.0f) << _szWhat;
    }

    // The order of these members matters: they are constructed from top to bottom, and each
    // manager is handed the address of an object declared above it.
    CVehicleRace m_oRace;
    IRS2_CNormalCyclistManager m_oManager{&m_oRace};
    IRS2_CNormalBikeManager m_oBikes{&m_oManager};
    IRS2_CNormalCarManager m_oCars{&m_oManager};
};
} // namespace

TEST_F(VehicleTest, StartPlacementKeepsTheTailVehiclesAtLeast10Metres)
{
    Field({500.0f, 300.0f, 5.0f});
    m_oBikes.m_fn_vInit();
    m_oCars.m_fn_vInit();
    // The first four stand 8 m apart ahead of the leader at 500 m, from 500 + 32 down to 500 + 8.
    // The fifth belongs to the tail, and with the last rider at 5 m it is held at the 10 m
    // minimum.
    const f32x a5_fBike[5] = {532.0f, 524.0f, 516.0f, 508.0f, 10.0f};
    for (i32x i = 0; i < 5; ++i)
    {
        const IRS2_CVehicule *poBike = m_oBikes.m_fn_poGetVehicule(i);
        EXPECT_FLOAT_EQ(poBike->m_fSplinePosition, a5_fBike[i]) << i;
        EXPECT_EQ(poBike->m_fSpeed, 0.0f);
        EXPECT_GE(poBike->m_fLine, 0.1f);
        EXPECT_LE(poBike->m_fLine, 0.9f);
        EXPECT_EQ(poBike->m_eKind, eSplineActorKind_SmallVehicle);
    }
    // Car 0 is the tail car, held at the same minimum; car 1 leads, 40 m ahead of the leader. An
    // index past the two cars gives null.
    EXPECT_FLOAT_EQ(m_oCars.m_fn_poGetVehicule(0)->m_fSplinePosition, 10.0f);
    EXPECT_FLOAT_EQ(m_oCars.m_fn_poGetVehicule(1)->m_fSplinePosition, 540.0f);
    EXPECT_EQ(m_oCars.m_fn_poGetVehicule(1)->m_eKind, eSplineActorKind_LargeVehicle);
    EXPECT_EQ(m_oCars.m_fn_poGetVehicule(2), nullptr);
    // With the last rider at 300 m the tail car stands 50 m behind him, at 250 m, which shows that
    // the 10 m above is a floor and not a fixed place.
    Field({500.0f, 300.0f});
    m_oCars.m_fn_vInit();
    EXPECT_FLOAT_EQ(m_oCars.m_fn_poGetVehicule(0)->m_fSplinePosition, 250.0f);
}

TEST_F(VehicleTest, WithoutABreakawayTheMotorbikesEscortTheMainGroup)
{
    Field({1004.0f, 1003.0f, 1002.0f, 1001.0f, 1000.0f});
    // The expected targets hold only if all five riders form one group, so the test stops here
    // when the grouping differs.
    ASSERT_EQ(m_oManager.m_fn_iGetNumGroups(), 1);
    m_oBikes.m_fn_vUpdate(0.02f);
    // Motorbike 0 rides farthest ahead and each following one 4 m closer to the head of the group;
    // the fifth guards the tail.
    const f32x a4_fAhead[4] = {-22.0f, -18.0f, -14.0f, -10.0f};
    for (i32x i = 0; i < 4; ++i)
        ExpectFollows(m_oBikes.m_fn_poGetVehicule(i), Rider(0), a4_fAhead[i], "ahead of the head");
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(4), Rider(4), 11.0f, "behind the tail");
    m_oCars.m_fn_vUpdate(0.02f);
    ExpectFollows(m_oCars.m_fn_poGetVehicule(0), Rider(4), 15.0f, "tail car");
    ExpectFollows(m_oCars.m_fn_poGetVehicule(1), Rider(0), -15.0f, "lead car");
    // The camera packet names the rider followed.
    EXPECT_EQ(m_oBikes.m_fn_poGetVehicule(4)->m_fn_iGetFollowedCyclist(), Rider(4)->m_iIndex);
}

TEST_F(VehicleTest, OnlyThreeBreakawaysGetAMotorbike)
{
    // Four breakaways of one rider each, 100 m apart, then the main group.
    Field({2000.0f, 1900.0f, 1800.0f, 1700.0f, 1004.0f, 1003.0f, 1002.0f, 1001.0f, 1000.0f});
    ASSERT_EQ(m_oManager.m_fn_iGetNumGroups(), 5);
    m_oBikes.m_fn_vUpdate(0.02f);
    // The motorbikes are dealt out from the front, each 11 m behind its breakaway. The fourth
    // breakaway, Rider(3), gets none, because the last two motorbikes stay with the main group's
    // head and tail.
    for (i32x i = 0; i < 3; ++i)
        ExpectFollows(m_oBikes.m_fn_poGetVehicule(i), Rider(i), 11.0f, "breakaway");
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(3), Rider(4), -10.0f, "ahead of the main group");
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(4), Rider(8), 11.0f, "behind the main group");

    // A gap of 45 m gives the largest offset, 9 m the smallest.
    const std::pair<f32x, f32x> a_oGaps[] = {{9.0f, 4.0f}, {12.0f, 4.0f}, {21.0f, 7.0f}, {45.0f, 11.0f}};
    // The four points agree with a third of the gap held between 4 and 11 m: 12 / 3 = 4 and 21 / 3
    // = 7, while 9 / 3 = 3 is raised to 4 and 45 / 3 = 15 is cut to 11.
    for (const auto &ro : a_oGaps)
        EXPECT_FLOAT_EQ(IRS2_CNormalBikeManager::s_fn_fGapOffset(ro.first), ro.second) << ro.first;
    // The same 45 m now arises from real groups, between the lone rider at 1045 m and the next
    // group's head at 1000 m.
    Field({1045.0f, 1000.0f, 999.0f, 998.0f});
    m_oBikes.m_fn_vUpdate(0.02f);
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(0), Rider(0), 11.0f, "45 m gap");
}

TEST_F(VehicleTest, NearTheFinishTheVehiclesClearTheRoadAndTurnTheirCamerasOn)
{
    m_oRace.m_fRouteEnd = 3000.0f;
    // With the end at 3000 m the leader has 1000 m to go, and the last rider, at 998 m, still has
    // 2002 m.
    Field({2000.0f, 1990.0f, 1000.0f, 999.0f, 998.0f});
    m_oBikes.m_fn_vUpdate(0.02f);
    m_oCars.m_fn_vUpdate(0.02f);
    // The leader within 2400 m: the front motorbikes drive 5000 m ahead of him; the last rider
    // is not yet within 1200 m, nor within 800 m for the tail car.
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(0), Rider(0), -5000.0f, "front motorbike");
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(4), Rider(4), 11.0f, "rear motorbike");
    ExpectFollows(m_oCars.m_fn_poGetVehicule(0), Rider(4), 15.0f, "tail car");
    ExpectFollows(m_oCars.m_fn_poGetVehicule(1), Rider(0), -5000.0f, "lead car");
    // The last rider now has 702 m to go, which is under both the 1200 m of the rear motorbike and
    // the 800 m of the tail car.
    Field({2990.0f, 2980.0f, 2300.0f, 2299.0f, 2298.0f});
    m_oBikes.m_fn_vUpdate(0.02f);
    m_oCars.m_fn_vUpdate(0.02f);
    ExpectFollows(m_oBikes.m_fn_poGetVehicule(4), Rider(4), 5000.0f, "rear motorbike drops back");
    ExpectFollows(m_oCars.m_fn_poGetVehicule(0), Rider(4), 5000.0f, "tail car drops back");

    IRS2_CVehicule &roBike = *m_oBikes.m_fn_poGetVehicule(4);
    // The camera is still off 300 m before the end and on at 190 m. The update passes no time, so
    // the position set by hand is the one judged.
    for (const std::pair<f32x, i32x> &ro : {std::pair<f32x, i32x>{2700.0f, 0}, {2810.0f, 1}})
    {
        roBike.m_fSplinePosition = ro.first;
        m_oBikes.m_fn_vUpdate(0.0f);
        EXPECT_EQ(roBike.m_iCameraState, ro.second) << ro.first;
    }
}

TEST_F(VehicleTest, TheFollowForceFromTwentyMetresBehindItsWindow)
{
    Field({1020.0f});
    IRS2_CVehiculeBike oBike;
    oBike.m_fSplinePosition = 1000.0f;
    // The qualified call picks the base class's setter, whatever the bike class declares under the
    // same name.
    oBike.IRS2_CSplineActor::m_fn_vSetLine(0.3f);
    oBike.m_fn_vSetWishFollowWindow(0.0f, Rider(0), 0.0f, 0.0f, 1.0f, 3.0f);
    // The cache is static and shared by the actors. It has to be emptied after positions are set
    // by hand, or relative values from an earlier placement could be used.
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    f32x fTargetX = 0.0f, fTargetY = 0.0f, fSpeed = 0.0f, fCopy = 0.0f;
    // The rider's own wish force is read first because the follow force contains its part along
    // the road: the expected value is a pull of 6.4 plus that part.
    Rider(0)->m_fn_vGetWishForce(fTargetX, fTargetY, fSpeed, fCopy, 0);
    f32x fAlong = 0.0f, fAcross = 0.0f;
    oBike.m_fn_vGetForceOfType(eForceType_Roll, fAlong, fAcross, 0.02f);
    EXPECT_FLOAT_EQ(fAcross, -0.6f);
    EXPECT_FLOAT_EQ(fAlong, 6.4f + fTargetX);
    // On the other side of the road the vehicle keeps right; within its window nothing pulls.
    oBike.IRS2_CSplineActor::m_fn_vSetLine(0.7f);
    oBike.m_fn_vGetForceOfType(eForceType_Roll, fAlong, fAcross, 0.02f);
    EXPECT_FLOAT_EQ(fAcross, 0.6f);
    // Half a metre behind is inside the 1 m tolerance, and equal lines leave no sideways distance,
    // so only the rider's own force remains.
    oBike.m_fSplinePosition = 1019.5f;
    oBike.IRS2_CSplineActor::m_fn_vSetLine(0.5f);
    Rider(0)->m_fLine = 0.5f;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    oBike.m_fn_vGetForceOfType(eForceType_Roll, fAlong, fAcross, 0.02f);
    EXPECT_FLOAT_EQ(fAlong, fTargetX);
    EXPECT_FLOAT_EQ(fAcross, 0.0f);
    // Resistance and the ideal-line dead band.
    oBike.m_fSpeed = 12.0f;
    oBike.m_fn_vGetForceOfType(eForceType_Resistance, fAlong, fAcross, 0.02f);
    EXPECT_EQ(fAlong, -12.0f);
    // Without a wish to follow there is no follow force.
    IRS2_CVehiculeCar oCar;
    // fAlong still holds -12 from the resistance check, so a zero here proves that the call writes
    // its result even without a target.
    oCar.m_fn_vGetForceOfType(eForceType_Roll, fAlong, fAcross, 0.02f);
    EXPECT_EQ(fAlong, 0.0f);
    EXPECT_EQ(oCar.m_fn_iGetFollowedCyclist(), RACEPACKET_NO_CYCLIST);
}

TEST_F(VehicleTest, VehiclesOfTheRacesAgainstTheClockStayWithTheirCamerasOn)
{
    Field({1000.0f});
    IRS2_CTimeTrialBikeManager oBikes(&m_oManager);
    IRS2_CTeamTimeTrialCarManager oCars(&m_oManager);
    EXPECT_EQ(oBikes.m_fn_iGetNumVehicules(), 5);
    EXPECT_EQ(oCars.m_fn_iGetNumVehicules(), 2);
    // The camera is off after construction; it is the init call that turns it on.
    EXPECT_EQ(oBikes.m_fn_poGetVehicule(0)->m_iCameraState, 0);
    oBikes.m_fn_vInit();
    oCars.m_fn_vInit();
    oBikes.m_fn_vUpdate(1.0f);
    // The casts give both pointers one type, which a braced list in a range loop needs.
    for (IRS2_CVehiculeManager *poList : {static_cast<IRS2_CVehiculeManager *>(&oBikes), static_cast<IRS2_CVehiculeManager *>(&oCars)})
        for (i32x i = 0; i < poList->m_fn_iGetNumVehicules(); ++i)
        {
            IRS2_CVehicule *poVehicle = poList->m_fn_poGetVehicule(i);
            EXPECT_EQ(poVehicle->m_fn_iGetCameraState(), 1);
            EXPECT_EQ(poVehicle->m_fn_iGetFollowedCyclist(), RACEPACKET_NO_CYCLIST);
            EXPECT_EQ(poVehicle->m_fSplinePosition, 0.0f);
        }
}
