// Spline actors: pair offsets and their cache, repulsion, overtaking, shelter, the wish and the
// registry across races.
#include "IRS_TestSupport.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_CurrentSpline.h"
#include "inraceserver/IRS2_SplineActor.h"
#include <bit>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

using namespace IRS_Test;

namespace
{
// A rider or vehicle whose rider's side the test sets.
class CActor : public IRS2_CSplineActor
{
public:
    explicit CActor(eSplineActorKind _eKind = eSplineActorKind_Cyclist, f32x _fPosition = 0.0f, f32x _fLine = 0.5f)
        : IRS2_CSplineActor(_eKind, 0.7f, 0.7f, 1.0f, 1.5f)
    {
        m_fSplinePosition = _fPosition;
        m_fLine = _fLine;
    }
    void m_fn_vGetForce(f32x &_rfX, f32x &_rfY, f32x) override
    {
        _rfX = m_fForceX;
        _rfY = m_fForceY;
    }
    bool m_fn_bIsInSprintAction() const override { return m_bSprinting; }
    bool m_fn_bTakesPartInRace() const override { return m_bRacing; }
    bool m_fn_bGetDistanceFromGroupHead(f32x &_rfDistance) const override
    {
        _rfDistance = m_fFromHead;
        return m_bInGroup;
    }

    bool m_bSprinting = false;
    bool m_bRacing = true;
    bool m_bInGroup = false;
    f32x m_fFromHead = 0.0f;
};

// A straight level road 10 m wide, the current route spline while the fixture lives.
class SplineActorTest : public CTest
{
protected:
    void SetUp() override
    {
        CTest::SetUp();
        m_oRoute = fn_oProfileRoute({{400, 0.0f}}, 10.0f);
        IRS2_fn_vSetCurrentSpline(m_oRoute.get());
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
    }
    void TearDown() override { IRS2_fn_vSetCurrentSpline(nullptr); }

    // Sets a neighbour slot as the neighbour search does: distance computed on first use.
    static void fn_vSetNeighbour(IRS2_CSplineActor &_roActor, i32x _iSlot, IRS2_CSplineActor *_poNeighbour,
                                 f32x _fDistance)
    {
        _roActor.m_apoNeighbour[_iSlot] = _poNeighbour;
        _roActor.m_afNeighbourDistance[_iSlot] = -1.0f;
        _roActor.m_afNeighbourSquaredDistance[_iSlot] = _fDistance * _fDistance;
    }

    SRoute m_oRoute;
};
} // namespace

TEST_F(SplineActorTest, RelativePositionsByKind)
{
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.2f), oB(eSplineActorKind_Cyclist, 103.0f, 0.6f);
    IRS2_CRoadEdge oLeft(-0.005f), oRight(1.005f);
    f32x fDx = 0.0f, fDy = 0.0f;
    oA.m_fn_vGetRelativePosition(&oB, fDx, fDy);
    EXPECT_FLOAT_EQ(fDx, 3.0f);
    EXPECT_FLOAT_EQ(fDy, 4.0f);
    // A road edge is level with every actor along the route.
    oLeft.m_fn_vGetRelativePosition(&oA, fDx, fDy);
    EXPECT_EQ(fDx, 0.0f);
    EXPECT_FLOAT_EQ(fDy, 10.0f * (0.2f + 0.005f));
    oA.m_fn_vGetRelativePosition(&oRight, fDx, fDy);
    EXPECT_EQ(fDx, 0.0f);
    EXPECT_FLOAT_EQ(fDy, 10.0f * (1.005f - 0.2f));
    // Two road edges: 200 m apart laterally, never longitudinally, whatever their positions.
    oLeft.m_fSplinePosition = 50.0f;
    oRight.m_fSplinePosition = 300.0f;
    oLeft.m_fn_vGetRelativePosition(&oRight, fDx, fDy);
    EXPECT_EQ(fDx, 0.0f);
    EXPECT_EQ(fDy, 200.0f);
    oRight.m_fn_vGetRelativePosition(&oLeft, fDx, fDy);
    EXPECT_EQ(fDx, 0.0f);
    EXPECT_EQ(fDy, -200.0f);
}

TEST_F(SplineActorTest, TheReversePairIsTheExactNegationComputedOncePerStep)
{
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.31f), oB(eSplineActorKind_SmallVehicle, 97.3f, 0.77f);
    IRS2_CRoadEdge oEdge(1.005f);
    const IRS2_CSplineActor *const a2_poOthers[] = {&oB, &oEdge};
    for (const IRS2_CSplineActor *poOther : a2_poOthers)
    {
        const i32x iBefore = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
        f32x fDx = 0.0f, fDy = 0.0f, fBackX = 0.0f, fBackY = 0.0f;
        oA.m_fn_vGetRelativePosition(poOther, fDx, fDy);
        poOther->m_fn_vGetRelativePosition(&oA, fBackX, fBackY);
        EXPECT_EQ(fBackX, -fDx);
        EXPECT_EQ(fBackY, -fDy);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumRelativeComputations(), iBefore + 1);
    }
    // Within the step the cached offsets hold even when an actor moves; the next step sees the move.
    f32x fDx = 0.0f, fDy = 0.0f;
    oA.m_fn_vGetRelativePosition(&oB, fDx, fDy);
    oB.m_fSplinePosition += 5.0f;
    f32x fSameX = 0.0f, fSameY = 0.0f;
    oA.m_fn_vGetRelativePosition(&oB, fSameX, fSameY);
    EXPECT_EQ(fSameX, fDx);
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    oA.m_fn_vGetRelativePosition(&oB, fSameX, fSameY);
    EXPECT_FLOAT_EQ(fSameX, fDx + 5.0f);
    EXPECT_FLOAT_EQ(fSameY, fDy);
}

TEST_F(SplineActorTest, TwoRidersComputeAsARiderAndAVehicle)
{
    // Two riders take their own way through the computation: the same offsets to the bit as the
    // general way a rider and a vehicle at the same place take, kept alike for the way back.
    struct SCase
    {
        f32x m_fA, m_fLineA, m_fB, m_fLineB;
    };
    const SCase a_oCases[] = {{100.0f, 0.2f, 103.0f, 0.6f},   {250.5f, 0.9f, 241.25f, 0.1f}, {17.3f, 0.45f, 17.3f, 0.45f},
                              {0.0f, 0.0f, 0.0f, 1.0f},       {399.9f, 0.73f, 0.01f, 0.27f}, {123.456f, 0.5f, 123.457f, 0.5f},
                              {-0.0f, -0.0f, 0.0f, 0.0f}};
    for (const SCase &roCase : a_oCases)
    {
        // Built in both orders of registry indexes: the pair table keeps the lower one's offset.
        for (const bool bRiderFirst : {true, false})
        {
            IRS2_CSplineActor::s_fn_vClearRelativeCache();
            std::unique_ptr<CActor> poB, poVehicle, poA;
            if (bRiderFirst)
            {
                poB = std::make_unique<CActor>(eSplineActorKind_Cyclist, roCase.m_fB, roCase.m_fLineB);
                poVehicle = std::make_unique<CActor>(eSplineActorKind_SmallVehicle, roCase.m_fB, roCase.m_fLineB);
            }
            poA = std::make_unique<CActor>(eSplineActorKind_Cyclist, roCase.m_fA, roCase.m_fLineA);
            if (!bRiderFirst)
            {
                poB = std::make_unique<CActor>(eSplineActorKind_Cyclist, roCase.m_fB, roCase.m_fLineB);
                poVehicle = std::make_unique<CActor>(eSplineActorKind_SmallVehicle, roCase.m_fB, roCase.m_fLineB);
            }
            const i32x iBefore = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
            f32x fRiderX = 1.0f, fRiderY = 1.0f, fVehicleX = 1.0f, fVehicleY = 1.0f;
            poA->m_fn_vGetRelativePosition(poB.get(), fRiderX, fRiderY);
            poA->m_fn_vGetRelativePosition(poVehicle.get(), fVehicleX, fVehicleY);
            EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumRelativeComputations(), iBefore + 2);
            EXPECT_EQ(std::bit_cast<ui32x>(fRiderX), std::bit_cast<ui32x>(fVehicleX)) << roCase.m_fA << " " << roCase.m_fB;
            EXPECT_EQ(std::bit_cast<ui32x>(fRiderY), std::bit_cast<ui32x>(fVehicleY)) << roCase.m_fA << " " << roCase.m_fB;
            // Moved, both answer the step's first values the other way from the pair table.
            poB->m_fSplinePosition += 3.0f;
            poVehicle->m_fSplinePosition += 3.0f;
            f32x fBackRiderX = 0.0f, fBackRiderY = 0.0f, fBackVehicleX = 0.0f, fBackVehicleY = 0.0f;
            poB->m_fn_vGetRelativePosition(poA.get(), fBackRiderX, fBackRiderY);
            poVehicle->m_fn_vGetRelativePosition(poA.get(), fBackVehicleX, fBackVehicleY);
            EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumRelativeComputations(), iBefore + 2);
            EXPECT_EQ(std::bit_cast<ui32x>(fBackRiderX), std::bit_cast<ui32x>(fBackVehicleX));
            EXPECT_EQ(std::bit_cast<ui32x>(fBackRiderY), std::bit_cast<ui32x>(fBackVehicleY));
            EXPECT_EQ(std::bit_cast<ui32x>(fBackRiderX), std::bit_cast<ui32x>(-fRiderX));
            EXPECT_EQ(std::bit_cast<ui32x>(fBackRiderY), std::bit_cast<ui32x>(-fRiderY));
        }
    }
    // A rider asked for himself, as a vehicle would be: the negated zeros kept for the way back.
    CActor oRider(eSplineActorKind_Cyclist, 42.0f, 0.3f), oVehicle(eSplineActorKind_SmallVehicle, 42.0f, 0.3f);
    f32x a4_f[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    oRider.m_fn_vGetRelativePosition(&oRider, a4_f[0], a4_f[1]);
    oVehicle.m_fn_vGetRelativePosition(&oVehicle, a4_f[2], a4_f[3]);
    EXPECT_EQ(std::bit_cast<ui32x>(a4_f[0]), std::bit_cast<ui32x>(a4_f[2]));
    EXPECT_EQ(std::bit_cast<ui32x>(a4_f[1]), std::bit_cast<ui32x>(a4_f[3]));
    oRider.m_fn_vGetRelativePosition(&oRider, a4_f[0], a4_f[1]);
    oVehicle.m_fn_vGetRelativePosition(&oVehicle, a4_f[2], a4_f[3]);
    EXPECT_EQ(std::bit_cast<ui32x>(a4_f[0]), std::bit_cast<ui32x>(a4_f[2]));
    EXPECT_EQ(std::bit_cast<ui32x>(a4_f[1]), std::bit_cast<ui32x>(a4_f[3]));
}

TEST_F(SplineActorTest, RepulsionByDistanceAsATable)
{
    // A neighbour straight ahead by d metres (the neighbour distance equal to the offset):
    // the push back is 1 at one metre, a little more below it, nothing from 1.5 m.
    struct SCase
    {
        f32x m_fDistance;
        f32x m_fPush;
    };
    const SCase a_oCases[] = {{0.25f, 1.0f + 0.75f / 7.0f}, {0.5f, 1.0f + 0.5f / 7.0f}, {1.0f, 1.0f},
                              {1.1f, 0.8f},                  {1.25f, 0.5f},              {1.5f, 0.0f},
                              {2.0f, 0.0f},                  {7.0f, 0.0f}};
    for (const SCase &roCase : a_oCases)
    {
        CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f);
        CActor oB(eSplineActorKind_Cyclist, 100.0f + roCase.m_fDistance, 0.5f);
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        fn_vSetNeighbour(oA, 2, &oB, roCase.m_fDistance);
        // With a step of 0.5 s from rest the smoothed force is an eighth of the raw one.
        f32x fX = 1.0f, fY = 1.0f;
        oA.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        EXPECT_NEAR(fX, -0.125f * roCase.m_fPush, 1e-6f) << roCase.m_fDistance;
        EXPECT_EQ(fY, 0.0f) << roCase.m_fDistance;
        EXPECT_FLOAT_EQ(oA.m_afNeighbourDistance[2], roCase.m_fDistance);
    }
}

TEST_F(SplineActorTest, RepulsionEdgeCases)
{
    // On top of a neighbour: a forward push of 3k instead of a division by zero.
    {
        CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f), oB(eSplineActorKind_Cyclist, 100.0f, 0.5f);
        fn_vSetNeighbour(oA, 2, &oB, 0.0f);
        f32x fX = 0.0f, fY = 0.0f;
        oA.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        EXPECT_FLOAT_EQ(fX, 0.125f * 3.0f);
        EXPECT_EQ(fY, 0.0f);
        EXPECT_TRUE(std::isfinite(oA.m_fSmoothedRepulsionX));
    }
    // A rider beside a vehicle is not pushed; the vehicle beside the rider is, with strength 1.
    {
        CActor oRider(eSplineActorKind_Cyclist, 100.0f, 0.5f), oCar(eSplineActorKind_LargeVehicle, 100.0f, 0.58f);
        fn_vSetNeighbour(oRider, 0, &oCar, 0.8f);
        fn_vSetNeighbour(oCar, 1, &oRider, 0.8f);
        f32x fX = 0.0f, fY = 0.0f;
        oRider.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        EXPECT_EQ(fX, 0.0f);
        EXPECT_EQ(fY, 0.0f);
        oCar.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        const f32x fT = 1.0f + 0.2f / 7.0f;
        EXPECT_EQ(fX, 0.0f);
        EXPECT_NEAR(fY, 0.125f * fT, 1e-5f); // away from the rider, towards higher lines
        // The small vehicle likewise; a rider on top of a vehicle gets no push at all (k = 0).
        CActor oMoto(eSplineActorKind_SmallVehicle, 100.0f, 0.5f);
        CActor oRider2(eSplineActorKind_Cyclist, 100.0f, 0.5f);
        fn_vSetNeighbour(oRider2, 2, &oMoto, 0.0f);
        oRider2.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        EXPECT_EQ(fX, 0.0f);
        EXPECT_EQ(fY, 0.0f);
    }
    // The kind table as a whole.
    const f32x a4_a4_fExpected[4][4] = {{1, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    for (i32x i = 0; i < 4; ++i)
        for (i32x j = 0; j < 4; ++j)
            EXPECT_EQ(IRS2_CSplineActor::s_a4_a4_fRepulsion[i][j], a4_a4_fExpected[i][j]) << i << "," << j;
}

TEST_F(SplineActorTest, RepulsionIsSmoothedOverSteps)
{
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f), oB(eSplineActorKind_Cyclist, 101.0f, 0.5f);
    f32x fX = 0.0f, fY = 0.0f, fPrevious = 0.0f;
    for (i32x i = 0; i < 200; ++i)
    {
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        fn_vSetNeighbour(oA, 2, &oB, 1.0f);
        oA.m_fn_vGetRepulsionForce(fX, fY, 0.02f);
        EXPECT_LT(fX, fPrevious);
        fPrevious = fX;
    }
    // The filter settles at a quarter of the raw force.
    EXPECT_NEAR(fX, -0.25f, 1e-3f);
}

TEST_F(SplineActorTest, OvertakingTheActorAhead)
{
    struct SCase
    {
        const char *m_szName;
        f32x m_fGap;       // distance to the actor ahead
        f32x m_fOwnSpeed;
        f32x m_fOwnPower;  // wish power, mode 1
        bool m_bSprint;
        f32x m_fAheadLine; // own line 0.5
        f32x m_fExpected;
    };
    const SCase a_oCases[] = {
        {"closing fast, close", 2.0f, 16.0f, 0.0f, false, 0.6f, -0.75f * 0.5f},
        {"closing fast and eager", 2.0f, 16.0f, 20.0f, false, 0.6f, -0.75f},
        {"in a sprint", 2.0f, 16.0f, 20.0f, true, 0.6f, -2.0f},
        {"ahead on the other side", 2.0f, 16.0f, 20.0f, false, 0.4f, 0.75f},
        {"half way out", 4.0f, 16.0f, 20.0f, false, 0.6f, -0.75f * 0.5f},
        {"too far", 6.0f, 16.0f, 20.0f, false, 0.6f, 0.0f},
        {"not faster, not eager", 2.0f, 10.0f, 0.0f, false, 0.6f, 0.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f);
        CActor oAhead(eSplineActorKind_Cyclist, 100.0f + roCase.m_fGap, roCase.m_fAheadLine);
        oA.m_fSpeed = roCase.m_fOwnSpeed;
        oAhead.m_fSpeed = 10.0f;
        oA.m_fn_vSetWishPower(roCase.m_fOwnPower);
        oAhead.m_fn_vSetWishPower(0.0f);
        oA.m_bSprinting = roCase.m_bSprint;
        fn_vSetNeighbour(oA, 2, &oAhead, roCase.m_fGap);
        f32x fX = 1.0f, fY = 1.0f;
        oA.m_fn_vGetOvertakeForce(fX, fY);
        EXPECT_EQ(fX, 0.0f) << roCase.m_szName;
        EXPECT_NEAR(fY, roCase.m_fExpected, 1e-6f) << roCase.m_szName;
    }
    // No actor ahead, or a road edge there: nothing.
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f);
    IRS2_CRoadEdge oEdge(1.005f);
    oA.m_fSpeed = 20.0f;
    f32x fX = 1.0f, fY = 1.0f;
    oA.m_fn_vGetOvertakeForce(fX, fY);
    EXPECT_EQ(fY, 0.0f);
    fn_vSetNeighbour(oA, 2, &oEdge, 1.0f);
    oA.m_fn_vGetOvertakeForce(fX, fY);
    EXPECT_EQ(fY, 0.0f);
}

TEST_F(SplineActorTest, ShelterInAGroupAndOnAWheel)
{
    struct SCase
    {
        const char *m_szName;
        bool m_bRacing;
        bool m_bInGroup;
        f32x m_fFromHead;
        f32x m_fAheadDx;   // 0: no rider ahead
        f32x m_fAheadLine; // own line 0.5, road 10 m
        f32x m_fTarget;
    };
    const SCase a_oCases[] = {
        {"alone", true, false, 0.0f, 0.0f, 0.5f, 0.0f},
        {"deep in a group", true, true, 8.0f, 0.0f, 0.5f, 0.5f},
        {"at the back of a group", true, true, 30.0f, 0.0f, 0.5f, 1.0f},
        {"on a wheel", true, false, 0.0f, 2.0f, 0.5f, 0.7f},
        {"a wheel half away", true, false, 0.0f, 3.6f, 0.55f, 0.7f * 0.5f * 0.5f},
        {"in a group on a wheel", true, true, 8.0f, 2.0f, 0.5f, 1.0f},
        {"not racing", false, true, 8.0f, 2.0f, 0.5f, 0.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f);
        CActor oAhead(eSplineActorKind_Cyclist, 100.0f + roCase.m_fAheadDx, roCase.m_fAheadLine);
        oA.m_bRacing = roCase.m_bRacing;
        oA.m_bInGroup = roCase.m_bInGroup;
        oA.m_fFromHead = roCase.m_fFromHead;
        if (roCase.m_fAheadDx > 0.0f)
            fn_vSetNeighbour(oA, 2, &oAhead, roCase.m_fAheadDx);
        // Weight 1: halfway from 0 to the target.
        EXPECT_NEAR(oA.m_fn_fUpdateShelter(1.0f), 0.5f * roCase.m_fTarget, 1e-6f) << roCase.m_szName;
        // Done for this step: a second call changes nothing.
        EXPECT_NEAR(oA.m_fn_fUpdateShelter(1.0f), 0.5f * roCase.m_fTarget, 1e-6f) << roCase.m_szName;
        // Weight 0 changes nothing either.
        oA.m_bShelterDone = 0;
        EXPECT_NEAR(oA.m_fn_fUpdateShelter(0.0f), 0.5f * roCase.m_fTarget, 1e-6f) << roCase.m_szName;
    }
    // A vehicle ahead gives no wheel; a vehicle itself takes no shelter.
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f), oCar(eSplineActorKind_SmallVehicle, 102.0f, 0.5f);
    fn_vSetNeighbour(oA, 2, &oCar, 2.0f);
    EXPECT_EQ(oA.m_fn_fUpdateShelter(1.0f), 0.0f);
    fn_vSetNeighbour(oCar, 3, &oA, 2.0f);
    oCar.m_fShelter = 0.4f;
    EXPECT_FLOAT_EQ(oCar.m_fn_fUpdateShelter(1.0f), 0.2f);
}

TEST_F(SplineActorTest, AllSheltersAreUpdatedOncePerStep)
{
    CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f), oB(eSplineActorKind_Cyclist, 102.0f, 0.5f);
    fn_vSetNeighbour(oA, 2, &oB, 2.0f);
    IRS2_CSplineActor::s_fn_vUpdateAllShelters(1.0f);
    EXPECT_FLOAT_EQ(oA.m_fShelter, 0.35f);
    EXPECT_EQ(oB.m_fShelter, 0.0f);
    EXPECT_EQ(oA.m_bShelterDone, 1);
    // A weight of 0 (a step of no time) leaves every shelter as it was.
    IRS2_CSplineActor::s_fn_vUpdateAllShelters(0.0f);
    EXPECT_FLOAT_EQ(oA.m_fShelter, 0.35f);
    IRS2_CSplineActor::s_fn_vUpdateAllShelters(1.0f);
    EXPECT_FLOAT_EQ(oA.m_fShelter, 0.525f);
}

TEST_F(SplineActorTest, Wishes)
{
    CActor oA, oB;
    oA.m_fn_vSetWishPower(75.0f);
    EXPECT_EQ(oA.m_eWishMode, IRS2_WISH_Power);
    EXPECT_EQ(oA.m_fWishPower, 75.0f);
    oA.m_fn_vSetWishFollow(60.0f, &oB, -1.5f, 0.2f);
    EXPECT_EQ(oA.m_eWishMode, IRS2_WISH_Follow);
    EXPECT_EQ(oA.m_poWishTarget, &oB);
    EXPECT_EQ(oA.m_fWishLongitudinalOffset, -1.5f);
    EXPECT_EQ(oA.m_fWishLateralOffset, 0.2f);
    oA.m_fn_vSetWishFollowWindow(55.0f, &oB, -2.0f, 0.1f, 0.5f, 0.3f);
    EXPECT_EQ(oA.m_eWishMode, IRS2_WISH_FollowWindow);
    EXPECT_EQ(oA.m_fWishPower, 55.0f);
    EXPECT_EQ(oA.m_fWishLongitudinalTolerance, 0.5f);
    EXPECT_EQ(oA.m_fWishLateralTolerance, 0.3f);
    // Following nobody or oneself is reported.
    const ui32x uiBefore = fn_uiReports();
    oA.m_fn_vSetWishFollow(60.0f, nullptr, 0.0f, 0.0f);
    oA.m_fn_vSetWishFollowWindow(60.0f, &oA, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(fn_uiReports(), uiBefore + 2);
    // A line outside the road is reported.
    oA.m_fn_vSetLine(0.3f);
    EXPECT_EQ(oA.m_fLine, 0.3f);
    oA.m_fn_vSetLine(1.2f);
    EXPECT_EQ(fn_uiReports(), uiBefore + 3);
}

TEST_F(SplineActorTest, TwoRacesInOneProcess)
{
    ASSERT_EQ(IRS2_CSplineActor::s_fn_iGetNumActors(), 0);
    for (i32x iRace = 0; iRace < 2; ++iRace)
    {
        // Something of the first race spoilt the process-wide table; the next race fills it anew.
        IRS2_CSplineActor::s_a4_a4_fRepulsion[eSplineActorKind_Cyclist][eSplineActorKind_Cyclist] = 5.0f;
        std::vector<std::unique_ptr<IRS2_CSplineActor>> vecActors;
        vecActors.push_back(std::make_unique<IRS2_CRoadEdge>(-0.005f));
        vecActors.push_back(std::make_unique<IRS2_CRoadEdge>(1.005f));
        EXPECT_EQ(IRS2_CSplineActor::s_a4_a4_fRepulsion[eSplineActorKind_Cyclist][eSplineActorKind_Cyclist], 1.0f);
        for (i32x i = 0; i < 200; ++i)
            vecActors.push_back(std::make_unique<CActor>(eSplineActorKind_Cyclist, f32x(i), 0.5f));
        for (i32x i = 0; i < 20; ++i)
            vecActors.push_back(
                std::make_unique<CActor>(i % 2 ? eSplineActorKind_SmallVehicle : eSplineActorKind_LargeVehicle));
        EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumActors(), 222);
        // Riders leave in the middle of the race (withdrawals); vehicles join later and take
        // the freed slots.
        for (i32x i = 10; i < 50; i += 3)
            vecActors[size_t(i)].reset();
        for (i32x i = 0; i < 48; ++i)
            vecActors.push_back(std::make_unique<CActor>(eSplineActorKind_SmallVehicle));
        std::set<i32x> setIndexes;
        i32x iLive = 0;
        for (const auto &rpoActor : vecActors)
            if (rpoActor)
            {
                ++iLive;
                EXPECT_GE(rpoActor->m_fn_iGetActorIndex(), 0);
                EXPECT_LT(rpoActor->m_fn_iGetActorIndex(), IRS2_MAX_SPLINE_ACTORS);
                setIndexes.insert(rpoActor->m_fn_iGetActorIndex());
                EXPECT_EQ(IRS2_CSplineActor::s_fn_poGetActor(rpoActor->m_fn_iGetActorIndex()), rpoActor.get());
            }
        EXPECT_EQ(setIndexes.size(), size_t(iLive));
        EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumActors(), iLive);
        ASSERT_EQ(iLive, IRS2_MAX_SPLINE_ACTORS);

        // A 257th actor is refused a slot and still works, without the cache.
        CActor oExtra(eSplineActorKind_Cyclist, 150.0f, 0.3f);
        EXPECT_EQ(oExtra.m_fn_iGetActorIndex(), -1);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumActors(), IRS2_MAX_SPLINE_ACTORS);
        CActor *poRider = static_cast<CActor *>(vecActors[2].get());
        f32x fDx = 0.0f, fDy = 0.0f, fBackX = 0.0f, fBackY = 0.0f;
        const i32x iBefore = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
        oExtra.m_fn_vGetRelativePosition(poRider, fDx, fDy);
        poRider->m_fn_vGetRelativePosition(&oExtra, fBackX, fBackY);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumRelativeComputations(), iBefore + 2);
        EXPECT_FLOAT_EQ(fDx, poRider->m_fSplinePosition - 150.0f);
        EXPECT_EQ(fBackX, -fDx);
        fn_vSetNeighbour(oExtra, 2, poRider, 1.0f);
        f32x fX = 0.0f, fY = 0.0f;
        oExtra.m_fn_vGetRepulsionForce(fX, fY, 0.5f);
        EXPECT_TRUE(std::isfinite(fX));
        EXPECT_EQ(oExtra.m_fn_fUpdateShelter(1.0f), 0.0f);
        IRS2_CSplineActor::s_fn_vUpdateAllShelters(1.0f);
    }
    EXPECT_EQ(IRS2_CSplineActor::s_fn_iGetNumActors(), 0);
}

TEST_F(SplineActorTest, ANewActorInAFreedSlotDoesNotInheritCachedOffsets)
{
    auto poA = std::make_unique<CActor>(eSplineActorKind_Cyclist, 100.0f, 0.5f);
    auto poB = std::make_unique<CActor>(eSplineActorKind_Cyclist, 110.0f, 0.5f);
    f32x fDx = 0.0f, fDy = 0.0f;
    poA->m_fn_vGetRelativePosition(poB.get(), fDx, fDy);
    EXPECT_FLOAT_EQ(fDx, 10.0f);
    const i32x iSlot = poB->m_fn_iGetActorIndex();
    poB.reset();
    // Whoever followed the destroyed actor follows nobody.
    CActor oC(eSplineActorKind_Cyclist, 130.0f, 0.5f);
    EXPECT_EQ(oC.m_fn_iGetActorIndex(), iSlot);
    poA->m_fn_vGetRelativePosition(&oC, fDx, fDy);
    EXPECT_FLOAT_EQ(fDx, 30.0f);
}

// An actor's offset from an edge is worked out directly: bit for bit the negation of the edge's
// offset from him, signed zero along the route included, on a table of lines and positions.
TEST_F(SplineActorTest, AnActorsOffsetFromAnEdgeIsTheEdgesNegated)
{
    const f32x a4_fEdgeLine[] = {-0.005f, 1.005f, 0.0f, 0.5f};
    const f32x a5_fLine[] = {0.0f, 0.137f, 0.5f, 0.999f, 1.0f};
    const f32x a3_fPosition[] = {0.0f, 123.456f, 401.5f};
    for (const eSplineActorKind eKind : {eSplineActorKind_Cyclist, eSplineActorKind_SmallVehicle})
        for (const f32x fEdgeLine : a4_fEdgeLine)
            for (const f32x fLine : a5_fLine)
                for (const f32x fPosition : a3_fPosition)
                {
                    CActor oA(eKind, fPosition, fLine);
                    IRS2_CRoadEdge oEdge(fEdgeLine);
                    oEdge.m_fSplinePosition = 37.0f;
                    // Each side asks first in a step of its own.
                    f32x fDx = 1.0f, fDy = 1.0f, fBackX = 1.0f, fBackY = 1.0f;
                    IRS2_CSplineActor::s_fn_vClearRelativeCache();
                    oA.m_fn_vGetRelativePosition(&oEdge, fDx, fDy);
                    IRS2_CSplineActor::s_fn_vClearRelativeCache();
                    oEdge.m_fn_vGetRelativePosition(&oA, fBackX, fBackY);
                    EXPECT_EQ(std::bit_cast<ui32x>(fDx), std::bit_cast<ui32x>(-fBackX)) << fLine << " " << fEdgeLine;
                    EXPECT_EQ(std::bit_cast<ui32x>(fDy), std::bit_cast<ui32x>(-fBackY)) << fLine << " " << fEdgeLine;
                }
}

// A taken search list's offsets from the edges are kept with the riders' marks instead of in the
// pair table when no rider's edge pair is cached yet in the step: every answer for those pairs
// (the list's, each side's ask after the riders and the edges moved, the per-actor edge ask)
// and the count of computations are bit for bit those of the table's way, taken when such a
// pair was cached first. An edge destroyed after the search leaves nothing to a new one in its
// slot.
TEST_F(SplineActorTest, ASearchsEdgeOffsetsAnswerAsTheTableWould)
{
    struct SAnswers
    {
        std::vector<ui32x> m_vecBits;
        i32x m_iComputed = 0;
    };
    const auto fn_vAdd = [](SAnswers &_ro, f32x _fX, f32x _fY) {
        _ro.m_vecBits.push_back(std::bit_cast<ui32x>(_fX));
        _ro.m_vecBits.push_back(std::bit_cast<ui32x>(_fY));
    };
    const f32x a6_fLine[] = {0.0f, 0.137f, 0.5f, 0.73f, 1.0f, 0.999f};
    const auto fn_oRun = [&](bool _bCacheAnEdgePairFirst, bool _bReplaceAnEdge) {
        SAnswers o;
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        auto poLeft = std::make_unique<IRS2_CRoadEdge>(-0.005f);
        IRS2_CRoadEdge oRight(1.005f);
        std::vector<std::unique_ptr<CActor>> vecRiders;
        for (i32x i = 0; i < 6; ++i)
            vecRiders.push_back(std::make_unique<CActor>(eSplineActorKind_Cyclist, 150.0f - 1.75f * f32x(i), a6_fLine[i]));
        // A rider outside the list, whose edge pair may be cached before the search.
        CActor oOutside(eSplineActorKind_Cyclist, 20.0f, 0.4f);
        f32x fX = 0.0f, fY = 0.0f;
        if (_bCacheAnEdgePairFirst)
            oOutside.m_fn_vGetRelativePosition(&oRight, fX, fY);
        IRS2_CSplineActor *apoList[6];
        for (i32x i = 0; i < 6; ++i)
            apoList[i] = vecRiders[size_t(i)].get();
        f32x afWidth[6];
        bool abTaken[6];
        const i32x iBefore = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations();
        EXPECT_TRUE(IRS2_CSplineActor::s_fn_bTakeSearchList(apoList, 6, afWidth, abTaken));
        const IRS2_CSplineActor *a2_poEdge[] = {poLeft.get(), &oRight};
        f32x a2_afDx[2][6], a2_afDy[2][6];
        f32x *const a2_pfDx[] = {a2_afDx[0], a2_afDx[1]}, *const a2_pfDy[] = {a2_afDy[0], a2_afDy[1]};
        IRS2_CSplineActor::s_fn_vGetEdgeOffsetsAtWidths(apoList, 6, a2_poEdge, 2, afWidth, a2_pfDx, a2_pfDy);
        for (i32x e = 0; e < 2; ++e)
            for (i32x i = 0; i < 6; ++i)
                fn_vAdd(o, a2_afDx[e][i], a2_afDy[e][i]);
        // The asks come after everyone moved: the step's first measure holds.
        for (auto &rpoRider : vecRiders)
        {
            rpoRider->m_fSplinePosition += 3.0f;
            rpoRider->m_fLine = 0.5f * rpoRider->m_fLine + 0.1f;
        }
        poLeft->m_fLine = -0.25f;
        if (_bReplaceAnEdge)
        {
            poLeft.reset();
            poLeft = std::make_unique<IRS2_CRoadEdge>(-0.125f);
        }
        for (i32x i = 0; i < 6; ++i)
            for (const IRS2_CSplineActor *poEdge : {static_cast<const IRS2_CSplineActor *>(poLeft.get()),
                                                    static_cast<const IRS2_CSplineActor *>(&oRight)})
            {
                vecRiders[size_t(i)]->m_fn_vGetRelativePosition(poEdge, fX, fY);
                fn_vAdd(o, fX, fY);
                poEdge->m_fn_vGetRelativePosition(vecRiders[size_t(i)].get(), fX, fY);
                fn_vAdd(o, fX, fY);
                vecRiders[size_t(i)]->m_fn_vGetEdgeOffsetAtWidth(poEdge, 7.5f, fX, fY);
                fn_vAdd(o, fX, fY);
            }
        o.m_iComputed = IRS2_CSplineActor::s_fn_iGetNumRelativeComputations() - iBefore;
        return o;
    };
    for (const bool bReplace : {false, true})
    {
        const SAnswers oKept = fn_oRun(false, bReplace), oTable = fn_oRun(true, bReplace);
        EXPECT_EQ(oKept.m_vecBits, oTable.m_vecBits) << "replaced edge " << bReplace;
        EXPECT_EQ(oKept.m_iComputed, oTable.m_iComputed) << "replaced edge " << bReplace;
        // Twelve pairs measured by the search, six more with a new edge.
        EXPECT_EQ(oKept.m_iComputed, bReplace ? 18 : 12);
    }
}

// A taken list's widths are, rider by rider, the one kept for his position or else the route's
// (two riders at one position alike), and the offsets from the edges answered later from the
// riders' marks are worked out with those same widths.
TEST_F(SplineActorTest, ATakenListsWidthsAreTheKeptOrTheRoutes)
{
    struct SRider
    {
        f32x m_fPosition, m_fLine, m_fKeptWidth; // 0: none kept at the position
    };
    const SRider a6_oRider[] = {{150.0f, 0.2f, 7.25f}, {149.5f, 0.4f, 0.0f}, {148.0f, 0.6f, 12.5f},
                                {147.25f, 0.8f, 0.0f}, {147.25f, 0.3f, 0.0f}, {146.0f, 0.5f, 9.0f}};
    std::vector<std::unique_ptr<CActor>> vecRiders;
    IRS2_CSplineActor *apoList[6];
    for (i32x i = 0; i < 6; ++i)
    {
        const SRider &ro = a6_oRider[i];
        vecRiders.push_back(std::make_unique<CActor>(eSplineActorKind_Cyclist, ro.m_fPosition, ro.m_fLine));
        apoList[i] = vecRiders.back().get();
        if (ro.m_fKeptWidth > 0.0f)
            IRS2_CSplineActor::s_fn_vKeepRoadWidth(m_oRoute.get(), ro.m_fPosition, ro.m_fKeptWidth);
    }
    IRS2_CRoadEdge oLeft(-0.005f), oRight(1.005f);
    f32x afWidth[6];
    bool abTaken[6];
    ASSERT_TRUE(IRS2_CSplineActor::s_fn_bTakeSearchList(apoList, 6, afWidth, abTaken));
    const IRS2_CSplineActor *a2_poEdge[] = {&oLeft, &oRight};
    f32x a2_afDx[2][6], a2_afDy[2][6];
    f32x *const a2_pfDx[] = {a2_afDx[0], a2_afDx[1]}, *const a2_pfDy[] = {a2_afDy[0], a2_afDy[1]};
    IRS2_CSplineActor::s_fn_vGetEdgeOffsetsAtWidths(apoList, 6, a2_poEdge, 2, afWidth, a2_pfDx, a2_pfDy, true);
    for (i32x i = 0; i < 6; ++i)
    {
        const SRider &ro = a6_oRider[i];
        const f32x fWidth = ro.m_fKeptWidth > 0.0f ? ro.m_fKeptWidth : m_oRoute->fnGetRoadWidth(ro.m_fPosition);
        EXPECT_TRUE(abTaken[i]) << i;
        EXPECT_EQ(afWidth[i], fWidth) << i;
        for (i32x e = 0; e < 2; ++e)
        {
            const f32x fLateral = -(fWidth * (ro.m_fLine - a2_poEdge[e]->m_fLine));
            f32x fX = 1.0f, fY = 1.0f;
            vecRiders[size_t(i)]->m_fn_vGetRelativePosition(a2_poEdge[e], fX, fY);
            EXPECT_EQ(std::bit_cast<ui32x>(a2_afDy[e][i]), std::bit_cast<ui32x>(fLateral)) << i << " " << e;
            EXPECT_EQ(std::bit_cast<ui32x>(fY), std::bit_cast<ui32x>(fLateral)) << i << " " << e;
            EXPECT_EQ(fX, 0.0f) << i << " " << e;
        }
    }
}

TEST_F(SplineActorTest, ADestroyedActorLeavesNoDanglingWishOrNeighbour)
{
    CActor oA;
    auto poB = std::make_unique<CActor>();
    oA.m_fn_vSetWishFollow(50.0f, poB.get(), -1.0f, 0.0f);
    fn_vSetNeighbour(oA, 2, poB.get(), 1.0f);
    poB.reset();
    EXPECT_EQ(oA.m_poWishTarget, nullptr);
    EXPECT_EQ(oA.m_apoNeighbour[2], nullptr);
}

// The inline readers answer what the setter last set, and every set (the same spline again
// too) moves the generation on, so that nothing kept from before is taken as current.
TEST_F(SplineActorTest, TheCurrentSplineReadersFollowEverySet)
{
    const SRoute oOther = fn_oProfileRoute({{400, 0.0f}}, 6.0f);
    EXPECT_EQ(IRS2_fn_poGetCurrentSpline(), m_oRoute.get());
    CSpline *const a4_poSets[] = {oOther.get(), oOther.get(), nullptr, m_oRoute.get()};
    for (CSpline *poSet : a4_poSets)
    {
        const unsigned uiBefore = IRS2_fn_uiGetCurrentSplineGeneration();
        IRS2_fn_vSetCurrentSpline(poSet);
        EXPECT_EQ(IRS2_fn_poGetCurrentSpline(), poSet);
        EXPECT_EQ(IRS2_fn_uiGetCurrentSplineGeneration(), uiBefore + 1u);
    }
}

// The widths kept by position answer only while their spline is the current one: a keep for
// another route is ignored, and a new current spline (another, none, or the same set again)
// is read afresh instead of answering with what was kept before. The positions whose bits an
// empty slot holds (0 and 1) are read too, not answered from a slot nothing wrote.
TEST_F(SplineActorTest, AKeptRoadWidthAnswersOnlyForItsCurrentSpline)
{
    const SRoute oNarrow = fn_oProfileRoute({{400, 0.0f}}, 6.0f);
    const f32x a4_fPositions[] = {0.0f, std::bit_cast<f32x>(1u), 37.25f, 401.5f};
    for (const f32x fPosition : a4_fPositions)
    {
        const f32x fWide = m_oRoute->fnGetRoadWidth(fPosition), fNarrow = oNarrow->fnGetRoadWidth(fPosition);
        ASSERT_NE(fWide, fNarrow);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), fWide) << fPosition;
        // A keep for a route that is not the current one changes nothing.
        IRS2_CSplineActor::s_fn_vKeepRoadWidth(oNarrow.get(), fPosition, 123.0f);
        IRS2_CSplineActor::s_fn_vKeepRoadWidth(nullptr, fPosition, 123.0f);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), fWide) << fPosition;
        // What the mover keeps for the current spline is what is answered at that position.
        IRS2_CSplineActor::s_fn_vKeepRoadWidth(m_oRoute.get(), fPosition, 123.0f);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), 123.0f) << fPosition;
        IRS2_fn_vSetCurrentSpline(oNarrow.get());
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), fNarrow) << fPosition;
        IRS2_fn_vSetCurrentSpline(nullptr);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), 0.0f) << fPosition;
        IRS2_CSplineActor::s_fn_vKeepRoadWidth(m_oRoute.get(), fPosition, 123.0f);
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), 0.0f) << fPosition;
        IRS2_fn_vSetCurrentSpline(m_oRoute.get());
        EXPECT_EQ(IRS2_CSplineActor::s_fn_fGetRoadWidth(fPosition), fWide) << fPosition;
    }
}

namespace
{
// The repulsion slot by slot in plain scalar operations: the offset as the actor asks it, the
// distance as the slot gives it, the push (t k) dx / d away from the neighbour (3k forward when
// on top of it or not pushed), summed in slot order, then smoothed.
void fn_vPlainRepulsion(IRS2_CSplineActor &_roActor, f32x _fDt, f32x &_rfX, f32x &_rfY)
{
    f32x fX = 0.0f, fY = 0.0f;
    for (i32x iSlot = 0; iSlot < 4; ++iSlot)
    {
        const IRS2_CSplineActor *poNeighbour = _roActor.m_apoNeighbour[iSlot];
        if (!poNeighbour)
            continue;
        const bool bKept = _roActor.m_apoNeighbourOffsetOf[iSlot] == poNeighbour &&
                           _roActor.m_auiNeighbourOffsetStep[iSlot] == IRS2_CSplineActor::s_fn_uiGetCacheStep();
        f32x fDx = 0.0f, fDy = 0.0f;
        _roActor.m_fn_vGetRelativePosition(poNeighbour, fDx, fDy);
        const f32x fK = IRS2_CSplineActor::s_a4_a4_fRepulsion[_roActor.m_eKind]
                                                            [bKept ? _roActor.m_aeNeighbourKind[iSlot] : poNeighbour->m_eKind];
        const f32x fD = _roActor.m_fn_fGetNeighbourDistance(iSlot);
        const f32x fE = fD >= 1.0f ? (fD - 1.0f) * 2.0f : (fD - 1.0f) / 7.0f;
        f32x fT = 1.0f - fE;
        fT = 0.0f >= fT ? 0.0f : (3.0f <= fT ? 3.0f : fT);
        if (fD > 0.0f && fK > 0.0f)
        {
            fX -= fT * fK * fDx / fD;
            fY -= fT * fK * fDy / fD;
        }
        else
            fX += 3.0f * fK;
    }
    _roActor.m_fSmoothedRepulsionX = (_fDt * 0.25f * fX + 0.5f * _roActor.m_fSmoothedRepulsionX) / (_fDt + 0.5f);
    _roActor.m_fSmoothedRepulsionY = (_fDt * 0.25f * fY + 0.5f * _roActor.m_fSmoothedRepulsionY) / (_fDt + 0.5f);
    _rfX = _roActor.m_fSmoothedRepulsionX;
    _rfY = _roActor.m_fSmoothedRepulsionY;
}

// An actor with up to four neighbours among riders, vehicles and an edge, built the same way
// from a seed: slots empty or filled, their offsets kept for the step or not, their distances
// known or left to the first use.
struct SRepulsionWorld
{
    std::unique_ptr<CActor> m_poActor;
    std::vector<std::unique_ptr<IRS2_CSplineActor>> m_vecOthers;
    f32x m_fDt = 0.0f;

    // _bAllKept: every filled slot keeps its neighbour's offset for this step, as after the
    // step's search (the slots' offsets are then read without asking the pair).
    explicit SRepulsionWorld(ui32x _uiSeed, bool _bAllKept = false)
    {
        ui32x uiState = _uiSeed * 2654435761u + 12345u;
        const auto fn_uiNext = [&](ui32x _uiCount) {
            uiState = uiState * 1664525u + 1013904223u;
            return (uiState >> 8) % _uiCount;
        };
        const eSplineActorKind a3_eOwnKinds[] = {eSplineActorKind_Cyclist, eSplineActorKind_Cyclist, eSplineActorKind_SmallVehicle};
        m_poActor = std::make_unique<CActor>(a3_eOwnKinds[fn_uiNext(3)], 100.0f, 0.05f * f32x(fn_uiNext(21)));
        m_poActor->m_fSmoothedRepulsionX = 0.01f * f32x(i32x(fn_uiNext(201)) - 100);
        m_poActor->m_fSmoothedRepulsionY = 0.01f * f32x(i32x(fn_uiNext(201)) - 100);
        const f32x a6_fDt[] = {0.02f, 0.02f, 0.1f, 0.5f, 0.04f, 1.0f};
        m_fDt = a6_fDt[fn_uiNext(6)];
        // Distances on both sides of 1 and 1.5 m, on top, and far.
        const f32x a10_fDistance[] = {0.0f, 0.25f, 0.7f, 0.999f, 1.0f, 1.1f, 1.3f, 1.5f, 2.2f, 40.0f};
        const eSplineActorKind a4_eKinds[] = {eSplineActorKind_Cyclist, eSplineActorKind_SmallVehicle, eSplineActorKind_LargeVehicle,
                                              eSplineActorKind_Cyclist};
        for (i32x iSlot = 0; iSlot < 4; ++iSlot)
        {
            if (fn_uiNext(5) == 0)
            {
                // An empty slot may still hold a record of this step (the slot was emptied since).
                if (fn_uiNext(2) == 0)
                    IRS2_CSplineActor::s_fn_vKeepNeighbourOffset(m_poActor.get(), iSlot, m_poActor.get(), 1.0f, 1.0f,
                                                                 IRS2_CSplineActor::s_fn_uiGetCacheStep());
                continue;
            }
            IRS2_CSplineActor *poNeighbour = nullptr;
            if (fn_uiNext(8) == 0)
                m_vecOthers.push_back(std::make_unique<IRS2_CRoadEdge>(fn_uiNext(2) ? 1.0f : 0.0f));
            else
                m_vecOthers.push_back(std::make_unique<CActor>(a4_eKinds[fn_uiNext(4)], 100.0f + 0.37f * f32x(i32x(fn_uiNext(41)) - 20),
                                                               0.05f * f32x(fn_uiNext(21))));
            poNeighbour = m_vecOthers.back().get();
            const f32x fDistance = a10_fDistance[fn_uiNext(10)];
            m_poActor->m_apoNeighbour[iSlot] = poNeighbour;
            m_poActor->m_afNeighbourSquaredDistance[iSlot] = fDistance * fDistance;
            m_poActor->m_afNeighbourDistance[iSlot] = fn_uiNext(3) == 0 ? fDistance : -1.0f;
            switch (_bAllKept ? 0u : fn_uiNext(3))
            {
            case 0: // kept for this step, as the search keeps it
                IRS2_CSplineActor::s_fn_vKeepNeighbourOffset(m_poActor.get(), iSlot, poNeighbour, 0.1f * f32x(i32x(fn_uiNext(31)) - 15),
                                                             0.07f * f32x(i32x(fn_uiNext(31)) - 15),
                                                             IRS2_CSplineActor::s_fn_uiGetCacheStep());
                break;
            case 1: // kept in an earlier step
                IRS2_CSplineActor::s_fn_vKeepNeighbourOffset(m_poActor.get(), iSlot, poNeighbour, 5.0f, 5.0f,
                                                             IRS2_CSplineActor::s_fn_uiGetCacheStep() - 1);
                break;
            default: break;
            }
        }
    }
};
} // namespace

// The repulsion has, bit for bit, the plain scalar result (the force, the smoothed state and the
// distances it fills in) over a table of neighbourhoods, with the assertions off and on; half of
// them with every neighbour's offset kept for the step. Both builds of the repulsion are run (the
// AVX2 one where the processor has it).
TEST_F(SplineActorTest, RepulsionIsThePlainSlotBySlotSum)
{
    const bool bWideBefore = IRS2_CSplineActor::s_fn_bUseWideRepulsion(false);
    for (const bool bWide : {false, true})
    {
        IRS2_CSplineActor::s_fn_bUseWideRepulsion(bWide);
        for (const i32x iMode : {ASSERT_C_iModeOff, ASSERT_C_iModeLog})
        {
            const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
            g_a2_iAssertMode[ASSERT_C_iKindAssert] = iMode;
            for (ui32x uiSeed = 0; uiSeed < 3000; ++uiSeed)
            {
                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                const bool bAllKept = uiSeed % 2 == 1;
                SRepulsionWorld oPlain(uiSeed, bAllKept), oFast(uiSeed, bAllKept);
                f32x fPlainX = 0.0f, fPlainY = 0.0f, fX = 0.0f, fY = 0.0f;
                fn_vPlainRepulsion(*oPlain.m_poActor, oPlain.m_fDt, fPlainX, fPlainY);
                oFast.m_poActor->m_fn_vGetRepulsionForce(fX, fY, oFast.m_fDt);
                const auto fn_bSame = [](f32x _fA, f32x _fB) { return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB); };
                ASSERT_TRUE(fn_bSame(fX, fPlainX) && fn_bSame(fY, fPlainY)) << (bWide ? "wide, " : "") << "seed " << uiSeed << ": " << fX
                                                                           << ", " << fY << " for " << fPlainX << ", " << fPlainY;
                ASSERT_TRUE(fn_bSame(oFast.m_poActor->m_fSmoothedRepulsionX, oPlain.m_poActor->m_fSmoothedRepulsionX) &&
                            fn_bSame(oFast.m_poActor->m_fSmoothedRepulsionY, oPlain.m_poActor->m_fSmoothedRepulsionY))
                    << (bWide ? "wide, " : "") << "seed " << uiSeed;
                for (i32x iSlot = 0; iSlot < 4; ++iSlot)
                    ASSERT_TRUE(
                        fn_bSame(oFast.m_poActor->m_afNeighbourDistance[iSlot], oPlain.m_poActor->m_afNeighbourDistance[iSlot]))
                        << (bWide ? "wide, " : "") << "seed " << uiSeed << " slot " << iSlot;
            }
            g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
        }
    }
    IRS2_CSplineActor::s_fn_bUseWideRepulsion(bWideBefore);
}

// Repulsions worked out ahead of the forces (two actors in one call) are, when the forces take
// them, bit for bit the ones they would work out (force, smoothed state and distances),
// whatever happened in between: nothing, the smoothed state moved, another step length asked,
// the cache's step moved on, asked twice, worked out with the assertions on. That the answer
// taken is the one worked out ahead shows where a neighbour's kept offset is rewritten after it
// (the race writes none in between): it is then still the answer from before.
TEST_F(SplineActorTest, RepulsionsWorkedOutAheadAreTheOnesWorkedOutWhenAsked)
{
    enum eBetween
    {
        eBetween_Nothing,
        eBetween_SmoothedMoved,
        eBetween_OtherDt,
        eBetween_NextStep,
        eBetween_AskedTwice,
        eBetween_Checked,
        eBetween_SlotRewritten
    };
    const eBetween a7_eBetween[] = {eBetween_Nothing,    eBetween_SmoothedMoved, eBetween_OtherDt,    eBetween_NextStep,
                                    eBetween_AskedTwice, eBetween_Checked,       eBetween_SlotRewritten};
    const auto fn_bSame = [](f32x _fA, f32x _fB) { return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB); };
    const bool bWideBefore = IRS2_CSplineActor::s_fn_bUseWideRepulsion(false);
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    for (const bool bWide : {false, true})
    {
        IRS2_CSplineActor::s_fn_bUseWideRepulsion(bWide);
        for (const eBetween eCase : a7_eBetween)
            for (ui32x uiSeed = 0; uiSeed < 500; ++uiSeed)
            {
                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                // Two actors of different seeds, a third of them with some neighbour not keeping
                // his offset (worked out when asked).
                const ui32x a2_uiSeed[] = {uiSeed, uiSeed + 7919u};
                const bool a2_bAllKept[] = {uiSeed % 3 != 0, uiSeed % 5 != 0};
                SRepulsionWorld oPlain0(a2_uiSeed[0], a2_bAllKept[0]), oAhead0(a2_uiSeed[0], a2_bAllKept[0]);
                SRepulsionWorld oPlain1(a2_uiSeed[1], a2_bAllKept[1]), oAhead1(a2_uiSeed[1], a2_bAllKept[1]);
                SRepulsionWorld *a2_poPlain[] = {&oPlain0, &oPlain1}, *a2_poAhead[] = {&oAhead0, &oAhead1};
                // One step length for both, as the riders' update asks.
                oAhead1.m_fDt = oPlain1.m_fDt = oAhead0.m_fDt;
                IRS2_CSplineActor *a2_poActor[] = {oAhead0.m_poActor.get(), oAhead1.m_poActor.get()};
                if (eCase == eBetween_Checked)
                    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeLog;
                IRS2_CSplineActor::s_fn_vRepulsionsAhead(a2_poActor, 2, oAhead0.m_fDt);
                g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
                f32x fDt = oAhead0.m_fDt;
                switch (eCase)
                {
                case eBetween_SmoothedMoved:
                    for (SRepulsionWorld *poWorld : {&oPlain0, &oAhead0, &oPlain1, &oAhead1})
                        poWorld->m_poActor->m_fSmoothedRepulsionX += 0.5f;
                    break;
                case eBetween_OtherDt: fDt *= 2.0f; break;
                case eBetween_NextStep: IRS2_CSplineActor::s_fn_vClearRelativeCache(); break;
                case eBetween_SlotRewritten:
                    for (SRepulsionWorld *poWorld : a2_poAhead)
                        poWorld->m_poActor->m_afNeighbourOffsetX[uiSeed % 4] += 0.25f;
                    break;
                default: break;
                }
                const i32x iAsks = eCase == eBetween_AskedTwice ? 2 : 1;
                for (i32x a = 0; a < 2; ++a)
                    for (i32x iAsk = 0; iAsk < iAsks; ++iAsk)
                    {
                        IRS2_CSplineActor &roPlain = *a2_poPlain[a]->m_poActor, &roAhead = *a2_poAhead[a]->m_poActor;
                        f32x fPlainX = 0.0f, fPlainY = 0.0f;
                        fn_vPlainRepulsion(roPlain, fDt, fPlainX, fPlainY);
                        const IRS2_CSplineActor::tdForcePair fPush = roAhead.m_fn_f2GetRepulsionForce(fDt);
                        const bool bSame = fn_bSame(fPush[0], fPlainX) && fn_bSame(fPush[1], fPlainY) &&
                                           fn_bSame(roAhead.m_fSmoothedRepulsionX, roPlain.m_fSmoothedRepulsionX) &&
                                           fn_bSame(roAhead.m_fSmoothedRepulsionY, roPlain.m_fSmoothedRepulsionY);
                        if (eCase == eBetween_SlotRewritten)
                        {
                            // Only where every neighbour keeps his offset is it worked out ahead.
                            if (a2_bAllKept[a])
                                ASSERT_TRUE(bSame) << (bWide ? "wide, " : "") << "rewritten slot, seed " << a2_uiSeed[a];
                            continue;
                        }
                        ASSERT_TRUE(bSame) << (bWide ? "wide, " : "") << "case " << i32x(eCase) << ", seed " << a2_uiSeed[a] << ", ask "
                                           << iAsk << ": " << fPush[0] << ", " << fPush[1] << " for " << fPlainX << ", " << fPlainY;
                        for (i32x iSlot = 0; iSlot < 4; ++iSlot)
                            ASSERT_TRUE(fn_bSame(roAhead.m_afNeighbourDistance[iSlot], roPlain.m_afNeighbourDistance[iSlot]))
                                << (bWide ? "wide, " : "") << "case " << i32x(eCase) << ", seed " << a2_uiSeed[a] << " slot " << iSlot;
                    }
            }
    }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
    IRS2_CSplineActor::s_fn_bUseWideRepulsion(bWideBefore);
}

// The overtaking push has, bit for bit (signed zeros included), the plain formula's value: the
// share of closeness, closing speed and eagerness times 2 in a sprint and 0.75 otherwise, away
// from the side the actor ahead is on; over gaps, speeds, powers, sides and both sprint states,
// with the offset of the actor ahead kept in his slot for the step and his distance known (as after
// the step's search) or neither.
TEST_F(SplineActorTest, OvertakingIsThePlainFormulaToTheSignedZero)
{
    const auto fn_fRatio = [](f32x _fValue, f32x _fMin, f32x _fMax) {
        return _fValue <= _fMin ? 0.0f : _fValue >= _fMax ? 1.0f : (_fValue - _fMin) / (_fMax - _fMin);
    };
    const f32x a6_fGap[] = {0.5f, 2.0f, 3.3f, 5.99f, 6.0f, 9.0f};
    const f32x a5_fOwnSpeed[] = {8.0f, 10.0f, 11.5f, 16.0f, 25.0f};
    const f32x a4_fOwnPower[] = {-5.0f, 0.0f, 4.0f, 30.0f};
    const f32x a3_fAheadLine[] = {0.3f, 0.5f, 0.7f};
    i32x iZero = 0, iPushed = 0;
    for (const f32x fGap : a6_fGap)
        for (const f32x fOwnSpeed : a5_fOwnSpeed)
            for (const f32x fOwnPower : a4_fOwnPower)
                for (const f32x fAheadLine : a3_fAheadLine)
                    for (const bool bSprint : {false, true})
                        for (const bool bPowerMode : {false, true})
                            for (const bool bKept : {false, true})
                            {
                                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                                CActor oA(eSplineActorKind_Cyclist, 100.0f, 0.5f);
                                CActor oAhead(eSplineActorKind_Cyclist, 100.0f + fGap, fAheadLine);
                                oA.m_fSpeed = fOwnSpeed;
                                oAhead.m_fSpeed = 10.0f;
                                if (bPowerMode)
                                    oA.m_fn_vSetWishPower(fOwnPower);
                                else
                                    oA.m_fn_vSetWishFollow(fOwnPower, &oAhead, -1.0f, 0.0f);
                                oAhead.m_fn_vSetWishPower(0.0f);
                                oA.m_bSprinting = bSprint;
                                fn_vSetNeighbour(oA, 2, &oAhead, fGap);
                                if (bKept)
                                {
                                    f32x fKeptDx = 0.0f, fKeptDy = 0.0f;
                                    oA.m_fn_vGetRelativePosition(&oAhead, fKeptDx, fKeptDy);
                                    IRS2_CSplineActor::s_fn_vKeepNeighbourOffset(&oA, 2, &oAhead, fKeptDx, fKeptDy,
                                                                                 IRS2_CSplineActor::s_fn_uiGetCacheStep());
                                    oA.m_afNeighbourDistance[2] = fGap;
                                }
                                f32x fX = 1.0f, fY = 1.0f;
                                oA.m_fn_vGetOvertakeForce(fX, fY);
                                // The plain formula.
                                const f32x fK = bSprint ? 2.0f : 0.75f;
                                const f32x fCloseness = 1.0f - fn_fRatio(fGap, 2.0f, 6.0f);
                                const f32x fClosing = fn_fRatio(fOwnSpeed - 10.0f, 0.0f, 6.0f);
                                const f32x fEagerness = bPowerMode ? fn_fRatio(fOwnPower - 0.0f, 0.0f, 10.0f) : 0.0f;
                                f32x fR = (fEagerness + fClosing) * fCloseness * 0.5f;
                                if (fR > 1.0f)
                                    fR = 1.0f;
                                f32x fDx = 0.0f, fDy = 0.0f;
                                oA.m_fn_vGetRelativePosition(&oAhead, fDx, fDy);
                                const f32x fExpected = fDy > 0.0f ? -fR * fK : fR * fK;
                                EXPECT_EQ(std::bit_cast<ui32x>(fX), 0u);
                                ASSERT_EQ(std::bit_cast<ui32x>(fY), std::bit_cast<ui32x>(fExpected))
                                    << fGap << " " << fOwnSpeed << " " << fOwnPower << " " << fAheadLine << " " << bSprint << " "
                                    << bPowerMode << ": " << fY << " for " << fExpected;
                                // Told the sprint state instead of asking it: the same bits.
                                f32x fToldX = 1.0f, fToldY = 1.0f;
                                oA.m_fn_vGetOvertakeForce(fToldX, fToldY, bSprint);
                                EXPECT_EQ(std::bit_cast<ui32x>(fToldX), 0u);
                                ASSERT_EQ(std::bit_cast<ui32x>(fToldY), std::bit_cast<ui32x>(fExpected))
                                    << "told " << bSprint << (bKept ? ", kept" : "");
                                // Told his action instead (a sprint's or not): the same bits.
                                for (const eAI_Action eAction : bSprint ? std::initializer_list<eAI_Action>{eAI_Action_Sprint, eAI_Action_SprintAndFollow}
                                                                        : std::initializer_list<eAI_Action>{eAI_Action_FollowCyclist, eAI_Action_FreeEffort, eAI_Action_Attack})
                                {
                                    f32x fActionX = 1.0f, fActionY = 1.0f;
                                    oA.m_fn_vGetOvertakeForceInAction(fActionX, fActionY, eAction);
                                    EXPECT_EQ(std::bit_cast<ui32x>(fActionX), 0u);
                                    ASSERT_EQ(std::bit_cast<ui32x>(fActionY), std::bit_cast<ui32x>(fExpected))
                                        << "action " << eAction << (bKept ? ", kept" : "");
                                }
                                (fR == 0.0f ? iZero : iPushed) += 1;
                            }
    // Both zeros (either sign) and pushes are in the table.
    EXPECT_GT(iZero, 100);
    EXPECT_GT(iPushed, 100);
    // Only a rider pushes at the sprint's strength, whatever the caller tells.
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    CActor oCar(eSplineActorKind_SmallVehicle, 100.0f, 0.5f), oAhead(eSplineActorKind_Cyclist, 102.0f, 0.7f);
    oCar.m_fSpeed = 16.0f;
    oAhead.m_fSpeed = 10.0f;
    fn_vSetNeighbour(oCar, 2, &oAhead, 2.0f);
    f32x fX = 0.0f, fY = 0.0f;
    oCar.m_fn_vGetOvertakeForce(fX, fY, true);
    EXPECT_EQ(fY, -0.75f * 0.5f);
}
