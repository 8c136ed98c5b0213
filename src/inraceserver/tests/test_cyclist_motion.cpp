// A rider's motion: speed range, conversions, power coefficients, wishes and the mover.
#include "basic/Assert.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_Sprint.h"
#include "IRS_TestSupport.h"
#include "stagebuilder/Spline.h"
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace IRS_Test;

namespace
{
const f32x s_fKmh = 1.0f / 3.6f;

// A road whose slope and paved flag the test sets.
class CRoad : public IRS2_CCyclistRace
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
    f32x m_fn_fGetHalfSlope(f32x) const override { return m_fSlope; }
    bool m_fn_bIsPaved(f32x) const override { return m_bPaved; }
    f32x m_fn_fGetRouteEnd() const override { return 100000.0f; }
    f32x m_fSlope = 0.0f;
    bool m_bPaved = false;
};

// A fresh rider on the road: full ceiling, no wind.
std::unique_ptr<IRS2_CNormalCyclist> fn_poRider(CRoad &_roRoad, f32x _fPosition = 0.0f)
{
    auto poRider = std::make_unique<IRS2_CNormalCyclist>();
    poRider->m_fn_vResetForRace();
    poRider->m_fn_vSetRace(&_roRoad);
    poRider->m_fMaxPower = 90.0f;
    poRider->m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(_roRoad.m_fSlope);
    poRider->m_fSplinePosition = _fPosition;
    poRider->m_eAction = eAI_Action_FollowCyclist;
    return poRider;
}

class MotionTest : public CTest
{
protected:
    void SetUp() override
    {
        CTest::SetUp();
        IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(0);
    }
};
} // namespace

TEST_F(MotionTest, SpeedRangeOnTheFlatAndOnClimbs)
{
    CRoad oRoad;
    struct SCase
    {
        f32x m_fSlope, m_fMinKmh, m_fMaxKmh, m_fWind;
    };
    for (const SCase &roCase : {SCase{0.0f, 32.0f, 62.0f, 0.91f}, SCase{0.1f, 10.0f, 20.0f, 0.97f}, SCase{0.2f, 10.0f, 20.0f, 0.97f}})
    {
        oRoad.m_fSlope = roCase.m_fSlope;
        auto poRider = fn_poRider(oRoad);
        f32x fMin, fMax;
        poRider->m_fn_vGetSpeedRange(fMin, fMax);
        EXPECT_NEAR(fMin, roCase.m_fWind * roCase.m_fMinKmh * s_fKmh, 1e-4f) << roCase.m_fSlope;
        EXPECT_NEAR(fMax, roCase.m_fWind * roCase.m_fMaxKmh * s_fKmh, 1e-4f) << roCase.m_fSlope;
        EXPECT_NEAR(poRider->m_fn_fGetSpeedFromPower(0.0f), fMin, 1e-5f);
        EXPECT_NEAR(poRider->m_fn_fGetSpeedFromPower(100.0f), fMax, 1e-4f);
        EXPECT_NEAR(poRider->m_fn_fGetSpeedFromPower(-300.0f), -5.0f, 1e-5f);
    }
    // Cobbles use the paved row.
    oRoad.m_fSlope = 0.0f;
    oRoad.m_bPaved = true;
    auto poRider = fn_poRider(oRoad);
    f32x fMin, fMax;
    poRider->m_fn_vGetSpeedRange(fMin, fMax);
    EXPECT_NEAR(fMin, 0.91f * 25.6f * s_fKmh, 1e-4f);
}

// The blend from zero the range's gauge shares are made with gives fn_fLerp(t, 0, b) bit for bit
// for every t a ratio gives: over the intervals and ends the shares use, at -0, +0, a denormal, the
// ends, beyond them, at infinities and NaNs of either sign.
TEST_F(MotionTest, BlendFromZeroIsTheBlendForEveryRatio)
{
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN(), fInf = std::numeric_limits<f32x>::infinity();
    const f32x a_fX[] = {-fInf, -5.0f, -0.0f, 0.0f, 1.0e-40f, 0.25f, 0.5f, 1.0f, 7.0f, 10.0f, 50.0f, 62.5f,
                         99.99f, 100.0f, 1.0e30f, fInf, fNaN, -fNaN};
    const f32x a2_fInterval[][2] = {{0.0f, 50.0f}, {50.0f, 100.0f}, {0.0f, 1.0f}, {1.0f, 10.0f}, {10.0f, 100.0f}, {3.0f, 3.0f}};
    const f32x a_fEnd[] = {0.3f, 0.7f, 0.2f, 0.1f, 0.15f, 0.0f, -0.4f};
    std::vector<f32x> vecT = {-0.0f, 0.0f, 1.0e-40f, 1.0f};
    for (const f32x fX : a_fX)
        for (const auto &ra2_fInterval : a2_fInterval)
            vecT.push_back(IRS2_RaceMath::fn_fRatio(fX, ra2_fInterval[0], ra2_fInterval[1]));
    for (const f32x fT : vecT)
        for (const f32x fEnd : a_fEnd)
            EXPECT_EQ(std::bit_cast<ui32x>(IRS2_RaceMath::fn_fLerpFromZero(fT, fEnd)),
                      std::bit_cast<ui32x>(IRS2_RaceMath::fn_fLerp(fT, 0.0f, fEnd)))
                << "t " << fT << " (bits " << std::bit_cast<ui32x>(fT) << "), b " << fEnd;
}

// The slope's blend at its end gives fn_fLerp(1, 1, b) bit for bit for every b: the ratios it is
// made of, -0, +0, denormals, the ends, beyond them, infinities, quiet and signalling NaNs of
// either sign.
TEST_F(MotionTest, BlendToEndFromOneIsTheBlend)
{
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN(), fInf = std::numeric_limits<f32x>::infinity();
    const f32x fSignalling = std::numeric_limits<f32x>::signaling_NaN();
    std::vector<f32x> vecB = {-0.0f, 0.0f, 1.0e-40f, -1.0e-40f, 0.5f, 1.0f, -1.0f, 3.0e38f, fInf, -fInf, fNaN, -fNaN,
                              fSignalling, -fSignalling, std::bit_cast<f32x>(0x7fc12345u)};
    for (const f32x fSlope : {-fInf, -0.2f, -0.1f, -0.05f, -0.0f, 0.0f, 1.0e-40f, 0.05f, fInf, fNaN})
        vecB.push_back(IRS2_RaceMath::fn_fRatio(fSlope, -0.1f, 0.0f));
    // Read through a volatile so that neither side is folded at build time.
    volatile f32x fOne = 1.0f;
    for (const f32x fB : vecB)
        EXPECT_EQ(std::bit_cast<ui32x>(IRS2_RaceMath::fn_fLerpToEndFromOne(fB)),
                  std::bit_cast<ui32x>(IRS2_RaceMath::fn_fLerp(fOne, fOne, fB)))
            << "b " << fB << " (bits " << std::bit_cast<ui32x>(fB) << ")";
}

// The hunger's share, each half of its blend taken alone where the other is exact, is the blend of
// both halves bit for bit: about the halves' ends, at -0, +0, a denormal, beyond both ends, at
// infinities and NaNs of either sign.
TEST_F(MotionTest, TheHungerShareIsTheBlendOfBothHalves)
{
    using IRS2_RaceMath::fn_fLerp;
    using IRS2_RaceMath::fn_fLerpFromZero;
    using IRS2_RaceMath::fn_fRatio;
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN(), fInf = std::numeric_limits<f32x>::infinity();
    const f32x a_fHunger[] = {-fInf, -3.0f, -1.0e-40f, -0.0f, 0.0f, 1.0e-40f, 1.0e-7f, 12.5f, 49.999996f, 50.0f, 50.000004f, 55.0f,
                              70.0f, 99.99999f, 100.0f, 100.00001f, 180.0f, 3.0e38f, fInf, fNaN, -fNaN};
    for (const f32x fE : a_fHunger)
    {
        const f32x fPlain =
            fn_fLerp(fn_fLerpFromZero(fn_fRatio(fE, 0.0f, 50.0f), 0.3f) + fn_fLerpFromZero(fn_fRatio(fE, 50.0f, 100.0f), 0.7f), 1.0f, 0.7f);
        EXPECT_EQ(std::bit_cast<ui32x>(IRS2_CAbstractCyclist::s_fn_fGetHungerShare(fE)), std::bit_cast<ui32x>(fPlain))
            << "hunger " << fE << " (bits " << std::bit_cast<ui32x>(fE) << ")";
    }
}

TEST_F(MotionTest, EffortFromSpeedIsCappedAt160)
{
    CRoad oRoad;
    auto poRider = fn_poRider(oRoad);
    f32x fMin, fMax;
    poRider->m_fn_vGetSpeedRange(fMin, fMax);
    f32x fSpeed = fMax;
    EXPECT_NEAR(poRider->m_fn_fGetPowerFromSpeed(fSpeed, 1), 100.0f, 1e-3f);
    fSpeed = 30.0f;
    EXPECT_EQ(poRider->m_fn_fGetPowerFromSpeed(fSpeed, 1), 160.0f);
    EXPECT_NEAR(fSpeed, poRider->m_fn_fGetSpeedFromPower(160.0f), 1e-4f);
    fSpeed = 30.0f;
    EXPECT_GT(poRider->m_fn_fGetPowerFromSpeed(fSpeed, 0), 160.0f);
    EXPECT_EQ(fSpeed, 30.0f);
    fSpeed = -5.0f;
    EXPECT_NEAR(poRider->m_fn_fGetPowerFromSpeed(fSpeed, 1), -300.0f, 1e-3f);
}

TEST_F(MotionTest, ShelterDraftingAndPowerCoefficients)
{
    struct SCase
    {
        f32x m_fSlope;
        bool m_bPaved;
        f32x m_fDrafting;
    };
    for (const SCase &roCase : {SCase{0.0f, false, 1.0f}, SCase{0.035f, false, 0.675f}, SCase{0.05f, false, 0.35f},
                                SCase{-0.09f, false, 0.05f}, SCase{0.2f, false, 0.05f}, SCase{0.0f, true, 0.0f}})
        EXPECT_NEAR(IRS2_CAbstractCyclist::s_fn_fGetDraftingFactor(roCase.m_fSlope, roCase.m_bPaved), roCase.m_fDrafting, 1e-5f)
            << roCase.m_fSlope;

    CRoad oRoad;
    auto poRider = fn_poRider(oRoad);
    poRider->m_fDraftingFactor = 1.0f;
    poRider->m_fShelter = 1.0f;
    EXPECT_FLOAT_EQ(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Wind), 0.75f);
    poRider->m_fShelter = 0.0f;
    EXPECT_FLOAT_EQ(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Wind), 1.05f);
    IRS2_CTeamTimeTrialCyclist oTeam;
    oTeam.m_fDraftingFactor = 1.0f;
    oTeam.m_fShelter = 1.0f;
    EXPECT_FLOAT_EQ(oTeam.m_fn_fGetPowerCoefficient(ePowerCoeffType_Wind), 0.7f);
    IRS2_CTimeTrialCyclist oAlone;
    oAlone.m_fDraftingFactor = 1.0f;
    oAlone.m_fShelter = 1.0f;
    EXPECT_EQ(oAlone.m_fn_fGetPowerCoefficient(ePowerCoeffType_Wind), 1.0f);

    poRider->m_eAction = eAI_Action_AttackCounter;
    EXPECT_FLOAT_EQ(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Action), 0.9f);
    oRoad.m_fSlope = -0.1f;
    EXPECT_NEAR(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Slope), 0.3f, 1e-6f);
    poRider->m_eAction = eAI_Action_FollowCyclist;
    EXPECT_NEAR(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Slope), 0.0f, 1e-6f);

    EXPECT_FLOAT_EQ(IRS2_CAbstractCyclist::s_fn_fGetAttackPower(0.1f), 135.0f);
    EXPECT_FLOAT_EQ(IRS2_CAbstractCyclist::s_fn_fGetAttackPower(-0.1f), 114.0f);
    EXPECT_FLOAT_EQ(IRS2_CAbstractCyclist::s_fn_fGetAttackPower(0.0f), 120.0f);
}

// The power coefficient his forces leave is the product of the three asked one by one, and the
// slope's is the blend worked out in full (at 0.7 attacking, at its end otherwise), bit for bit,
// on falling, level and rising ground, with the assertions off and on.
TEST_F(MotionTest, TheForcesPowerCoefficientIsTheProductOfTheOnesAsked)
{
    CRoad oRoad;
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    i32x iCases = 0;
    for (const i32x iMode : {ASSERT_C_iModeOff, ASSERT_C_iModeLog})
        for (const f32x fSlope : {-0.2f, -0.1f, -0.05f, -1e-30f, -0.0f, 0.0f, 1e-30f, 0.05f})
            for (const bool bAttacking : {false, true})
            {
                g_a2_iAssertMode[ASSERT_C_iKindAssert] = iMode;
                oRoad.m_fSlope = fSlope;
                auto poRider = fn_poRider(oRoad, 10.0f);
                poRider->m_fn_vSetWishPower(40.0f);
                poRider->m_fDraftingFactor = 0.5f;
                poRider->m_fShelter = 0.5f;
                poRider->m_fAttackTimeLeft = bAttacking ? 5.0f : 0.0f;
                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                poRider->m_fn_vComputeForces(0.1f);
                const f32x fR = IRS2_RaceMath::fn_fRatio(fSlope, -0.1f, 0.0f);
                const f32x fSlopeCoeff = IRS2_RaceMath::fn_fLerp(bAttacking ? 0.7f : 1.0f, 1.0f, fR);
                EXPECT_EQ(std::bit_cast<ui32x>(poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Slope)),
                          std::bit_cast<ui32x>(fSlopeCoeff))
                    << "slope " << fSlope << ", attacking " << bAttacking;
                f32x fCoeff = 1.0f;
                fCoeff *= poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Wind);
                fCoeff *= poRider->m_fn_fGetPowerCoefficient(ePowerCoeffType_Action);
                fCoeff *= fSlopeCoeff;
                EXPECT_EQ(std::bit_cast<ui32x>(poRider->m_fPowerCoeff), std::bit_cast<ui32x>(fCoeff))
                    << "mode " << iMode << ", slope " << fSlope << ", attacking " << bAttacking << ": " << poRider->m_fPowerCoeff
                    << " for " << fCoeff;
                ++iCases;
            }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
    EXPECT_EQ(iCases, 32);
}

namespace
{
class CLimitPhysio : public CyclistPhysio
{
public:
    i32x m_fn_iInitPhysio(f32x, f32x, f32x, f32x, f32x, f32x) override { return 1; }
    void m_fn_vUpdatePhysio(f32x, f32x, eAI_Action, i32x, eSensationType, f32x, f32x, f32x, f32x, f32x) override {}
    i32x m_fn_bCheck(i32x) override { return 1; }
    f32x m_fn_fGetValue(i32x _iKind) override { return _iKind == 0 ? 50.0f : _iKind == 7 ? 0.4f : 0.0f; }
    i32x m_fn_iGetValue(i32x) override { return 0; }
    f32x m_fn_fGetEnergy() override { return 100.0f; }
    f32x m_fn_fGetBoost() override { return 100.0f; }
    f32x m_fn_fGetDefaillance() override { return 0.0f; }
    f32x m_fn_fGetSprint() override { return 0.0f; }
    f32x m_fn_fGetHeartRateValue(i32x) override { return 0.0f; }
};
} // namespace

TEST_F(MotionTest, ForcesKeepFortyPercentOfAnExcess)
{
    CRoad oRoad;
    auto poRider = fn_poRider(oRoad);
    CLimitPhysio oPhysio;
    poRider->m_fn_vSetPhysio(&oPhysio, 0);
    poRider->m_fn_vSetWishPower(100.0f);
    poRider->m_fSpeed = 0.0f;
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    poRider->m_fn_vClearWishCache();
    poRider->m_fn_vComputeForces(0.1f);
    const f32x fWish = poRider->m_fn_fGetSpeedFromPower(100.0f);
    const f32x fLimit = poRider->m_fn_fGetSpeedFromPower(50.0f);
    EXPECT_NEAR(poRider->m_fCurrentPower, 100.0f, 1e-3f);
    EXPECT_NEAR(poRider->m_fForceX, 0.4f * fWish + 0.6f * fLimit, 1e-3f);
    // Within the limit the force is the wished speed less the speed.
    poRider->m_fn_vSetWishPower(40.0f);
    poRider->m_fSpeed = 5.0f;
    poRider->m_fn_vClearWishCache();
    poRider->m_fn_vComputeForces(0.1f);
    EXPECT_NEAR(poRider->m_fForceX, poRider->m_fn_fGetSpeedFromPower(40.0f) - 5.0f, 1e-3f);
}

TEST_F(MotionTest, WishModesWithTestNeighbours)
{
    CRoad oRoad;
    auto poLeader = fn_poRider(oRoad, 10.0f);
    auto poFollower = fn_poRider(oRoad, 8.0f);
    poLeader->m_fn_vSetWishPower(100.0f);
    const f32x fLeaderSpeed = poLeader->m_fn_fGetSpeedFromPower(100.0f);
    const f32x fOwn = poFollower->m_fn_fGetSpeedFromPower(20.0f);
    f32x fX, fY, fV, fC;

    // Effort mode without anyone ahead: own speed.
    poFollower->m_fn_vSetWishPower(20.0f);
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_FLOAT_EQ(fX, fOwn);

    // Effort mode behind a rider: K = 0.9 (fresh, following) x 1.0 (leader's action).
    poFollower->m_fn_vClearWishCache();
    poLeader->m_fn_vClearWishCache();
    poFollower->m_apoNeighbour[2] = poLeader.get();
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_NEAR(fX, 0.1f * fOwn + 0.9f * fLeaderSpeed, 1e-3f);
    // A leader protecting the follower does not pull it along.
    poFollower->m_fn_vClearWishCache();
    poLeader->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, poFollower.get());
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_FLOAT_EQ(fX, fOwn);
    poLeader->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, nullptr);

    // Follow mode: the leader is exactly at the wanted offset.
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    f32x fDx, fDy;
    poFollower->m_fn_vGetRelativePosition(poLeader.get(), fDx, fDy);
    poFollower->m_fn_vSetWishFollow(20.0f, poLeader.get(), fDx, fDy);
    poFollower->m_fn_vClearWishCache();
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_NEAR(fX, 0.1f * fOwn + 0.9f * fLeaderSpeed, 1e-3f);
    EXPECT_NEAR(fY, 0.0f, 1e-6f);

    // Window mode: 1 m too far back with a 0.5 m tolerance closes 0.25 m/s.
    poFollower->m_fn_vSetWishFollowWindow(20.0f, poLeader.get(), fDx - 1.0f, fDy, 0.5f, 0.5f);
    poFollower->m_fn_vClearWishCache();
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_NEAR(fX, 0.9f * (0.25f + fLeaderSpeed) + 0.1f * fOwn, 1e-3f);

    // A leader attacking is barely followed.
    poLeader->m_eAction = eAI_Action_Attack;
    poFollower->m_fn_vClearWishCache();
    poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
    EXPECT_NEAR(fX, 0.09f * (0.25f + fLeaderSpeed) + 0.91f * fOwn, 1e-3f);
}

namespace
{
// A physiology whose energy and boost flags the test sets.
class CFlagPhysio : public CLimitPhysio
{
public:
    i32x m_fn_bCheck(i32x _iKind) override
    {
        return _iKind == IRS2_PHYSIO_CHECK_EnergyNotEmpty ? m_bEnergy : _iKind == IRS2_PHYSIO_CHECK_BoostNotEmpty ? m_bBoost : 1;
    }
    i32x m_bEnergy = 1, m_bBoost = 1;
};
} // namespace

// The follower's gain comes from his own gauges in every mode (fresh 0.9, tired and empty 0.27 for
// his action), read while the rider he follows has his wish worked out first.
TEST_F(MotionTest, TheFollowersGainReadsHisGaugesInEveryMode)
{
    CRoad oRoad;
    auto poLeader = fn_poRider(oRoad, 10.0f);
    auto poFollower = fn_poRider(oRoad, 8.0f);
    CFlagPhysio oPhysio;
    poFollower->m_fn_vSetPhysio(&oPhysio, 0);
    poFollower->m_apoNeighbour[2] = poLeader.get();
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    f32x fDx, fDy;
    poFollower->m_fn_vGetRelativePosition(poLeader.get(), fDx, fDy);
    enum EMode
    {
        eMode_Power,
        eMode_Follow,
        eMode_Window
    };
    struct SCase
    {
        const char *m_szName;
        EMode m_eMode;
        i32x m_bEnergy, m_bBoost;
        f32x m_fK;
    };
    const SCase a_oCases[] = {
        {"power, fresh", eMode_Power, 1, 1, 0.9f},        {"power, boost empty", eMode_Power, 1, 0, 0.27f},
        {"power, energy empty", eMode_Power, 0, 1, 0.9f}, {"follow, fresh", eMode_Follow, 1, 1, 0.9f},
        {"follow, boost empty", eMode_Follow, 1, 0, 0.27f}, {"follow, energy empty", eMode_Follow, 0, 1, 0.27f},
        {"window, fresh", eMode_Window, 1, 1, 0.9f},      {"window, boost empty", eMode_Window, 1, 0, 0.27f},
        {"window, energy empty", eMode_Window, 0, 1, 0.9f},
    };
    for (const SCase &roCase : a_oCases)
    {
        oPhysio.m_bEnergy = roCase.m_bEnergy;
        oPhysio.m_bBoost = roCase.m_bBoost;
        poLeader->m_fn_vSetWishPower(100.0f);
        if (roCase.m_eMode == eMode_Power)
            poFollower->m_fn_vSetWishPower(20.0f);
        else if (roCase.m_eMode == eMode_Follow)
            poFollower->m_fn_vSetWishFollow(20.0f, poLeader.get(), fDx, fDy);
        else
            poFollower->m_fn_vSetWishFollowWindow(20.0f, poLeader.get(), fDx - 1.0f, fDy, 0.5f, 0.5f);
        poLeader->m_fn_vClearWishCache();
        poFollower->m_fn_vClearWishCache();
        f32x fX, fY, fV, fC;
        poFollower->m_fn_vGetWishForce(fX, fY, fV, fC, 0);
        // Worked out after the follower's: the leader's wish was asked through the follower's.
        EXPECT_EQ(poLeader->m_bWishComputed, 1) << roCase.m_szName;
        const f32x fOwn = poFollower->m_fn_fGetSpeedFromPower(20.0f);
        const f32x fLeaderSpeed = poLeader->m_fn_fGetSpeedFromPower(100.0f);
        // The window closes 0.25 m/s on a leader 1 m too far with a 0.5 m tolerance.
        const f32x fClose = roCase.m_eMode == eMode_Window ? 0.25f : 0.0f;
        EXPECT_NEAR(fX, roCase.m_fK * (fLeaderSpeed + fClose) + (1.0f - roCase.m_fK) * fOwn, 1e-3f) << roCase.m_szName;
    }
}

TEST_F(MotionTest, ARingOfFollowersEndsAndEachWishIsComputedOncePerStep)
{
    CRoad oRoad;
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRing;
    for (i32x i = 0; i < 6; ++i)
        vecRing.push_back(fn_poRider(oRoad, 10.0f * f32x(i)));
    for (i32x i = 0; i < 6; ++i)
        vecRing[i]->m_fn_vSetWishFollow(30.0f + f32x(i), vecRing[(i + 1) % 6].get(), 2.0f, 0.0f);
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    for (auto &rpoRider : vecRing)
    {
        rpoRider->m_fn_vClearWishCache();
        rpoRider->m_iWishComputations = 0;
    }
    for (auto &rpoRider : vecRing)
        rpoRider->m_fn_vComputeForces(0.1f);
    for (auto &rpoRider : vecRing)
    {
        EXPECT_EQ(rpoRider->m_iWishComputations, 1);
        EXPECT_EQ(rpoRider->m_bLockWish, 0);
        EXPECT_TRUE(std::isfinite(rpoRider->m_fForceX));
    }
}

TEST_F(MotionTest, MoverClampsSpeedAndLine)
{
    CRoad oRoad;
    auto poRider = fn_poRider(oRoad, 100.0f);
    poRider->m_fForceX = 1000.0f;
    poRider->m_fForceY = 1000.0f;
    poRider->m_fSpeed = 29.0f;
    poRider->m_fLine = 0.9f;
    // m_fn_vGetForce answers the computed forces.
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider.get(), 0.5f);
    EXPECT_EQ(poRider->m_fSpeed, 30.0f);
    EXPECT_EQ(poRider->m_fLine, 1.0f);
    EXPECT_NEAR(poRider->m_fSplinePosition, 115.0f, 1e-3f);
    EXPECT_GT(poRider->m_fMaxPower, 0.0f);
    EXPECT_EQ(poRider->m_fAttackPower, 120.0f);
    poRider->m_fForceX = -1000.0f;
    poRider->m_fForceY = -1000.0f;
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider.get(), 0.5f);
    EXPECT_EQ(poRider->m_fSpeed, 0.0f);
    EXPECT_EQ(poRider->m_fLine, 1.0f); // no speed, no sideways move
    poRider->m_fSpeed = 10.0f;
    poRider->m_fForceX = 0.0f;
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider.get(), 0.5f);
    EXPECT_EQ(poRider->m_fLine, 0.0f);
}

namespace
{
// A road whose width grows (or shrinks) steadily along it.
class CSlopedWidthRoad : public CRoad
{
public:
    f32x m_fn_fGetRoadWidth(f32x _fPosition) const override { return m_fWidthAtZero + m_fWidthPerMeter * _fPosition; }
    f32x m_fWidthAtZero = 8.0f, m_fWidthPerMeter = 0.0f;
};
} // namespace

// The move's line, made without branches, against the rule written out: the line (0.5 where it
// is not a number) clamped, rescaled from the width here to the wider one there (cobbles count
// 0.7 of it), drifted by the sideways force where it is finite, and clamped again.
TEST_F(MotionTest, MoverRescalesTheLineWhereTheRoadWidensAndClampsIt)
{
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    struct SCase
    {
        const char *m_pcName;
        f32x m_fWidthPerMeter, m_fLine, m_fForceY;
        bool m_bPaved;
        f32x m_fWidthAtZero = 8.0f;
    };
    const SCase a_oCase[] = {
        {"widening", 0.01f, 0.8f, 0.0f, false},
        {"widening from the edge", 0.01f, 0.0f, 0.0f, false},
        {"narrowing", -0.01f, 0.8f, 0.0f, false},
        {"widening on cobbles, narrower there", 0.01f, 0.8f, 0.0f, true},
        {"widening, drifting right", 0.01f, 0.3f, 0.7f, false},
        {"drifting past the right edge", 0.01f, 0.98f, 50.0f, false},
        {"drifting past the left edge", -0.01f, 0.02f, -50.0f, false},
        {"line not a number", 0.01f, fNaN, 0.3f, false},
        {"line beyond the edge", 0.01f, 1.7f, 0.0f, false},
        {"sideways force not a number", 0.01f, 0.3f, fNaN, false},
        {"no width here, some there", 0.2f, 0.8f, 0.0f, false, -20.0f},
        {"widening, still no width there", 0.01f, 0.8f, 0.0f, false, -20.0f},
    };
    for (const SCase &ro : a_oCase)
    {
        SCOPED_TRACE(ro.m_pcName);
        CSlopedWidthRoad oRoad;
        oRoad.m_bPaved = ro.m_bPaved;
        oRoad.m_fWidthPerMeter = ro.m_fWidthPerMeter;
        oRoad.m_fWidthAtZero = ro.m_fWidthAtZero;
        const f32x fFrom = 100.0f;
        auto poRider = fn_poRider(oRoad, fFrom);
        poRider->m_fSpeed = 10.0f;
        poRider->m_fForceX = 0.0f;
        poRider->m_fForceY = ro.m_fForceY;
        poRider->m_fLine = ro.m_fLine;
        const f32x fDt = 0.1f;
        IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider.get(), fDt);
        const f32x fW0 = oRoad.m_fn_fGetRoadWidth(fFrom);
        f32x fW1 = oRoad.m_fn_fGetRoadWidth(poRider->m_fSplinePosition);
        if (ro.m_bPaved)
            fW1 *= 0.7f;
        f32x fLine = std::clamp(std::isfinite(ro.m_fLine) ? ro.m_fLine : 0.5f, 0.0f, 1.0f);
        if (fW1 > fW0 && fW1 > 0.0f)
            fLine = (fLine - 0.5f) / fW1 * fW0 + 0.5f;
        if (std::isfinite(ro.m_fForceY))
            fLine += poRider->m_fSpeed * ro.m_fForceY * fDt / 30.0f;
        fLine = std::clamp(fLine, 0.0f, 1.0f);
        EXPECT_EQ(std::bit_cast<ui32x>(poRider->m_fLine), std::bit_cast<ui32x>(fLine)) << poRider->m_fLine << " " << fLine;
    }
}

TEST_F(MotionTest, IdealLineAndEdgeForcesOnlyWithGroupValues)
{
    CRoad oRoad;
    auto poRider = fn_poRider(oRoad, 100.0f);
    poRider->m_fLine = 0.2f;
    f32x fX, fY;
    poRider->m_fn_vGetForceOfType(eForceType_TrajIdeale, fX, fY, 0.1f);
    EXPECT_EQ(fY, 0.0f);
    poRider->m_fn_vGetForceOfType(eForceType_Bordure, fX, fY, 0.1f);
    EXPECT_EQ(fY, 0.0f);
    poRider->m_bGroupIdealLine = 1;
    poRider->m_fGroupLineStrength = 1.0f;
    poRider->m_fIdealLine = 0.7f;
    poRider->m_fn_vGetForceOfType(eForceType_TrajIdeale, fX, fY, 0.1f);
    EXPECT_NEAR(fY, 0.5f * 1.5f * 0.5f, 1e-5f); // FollowCyclist gain 0.5
    poRider->m_fGroupCrossWind = 0.5f;
    poRider->m_bCrossWindSide = 1;
    poRider->m_fn_vGetForceOfType(eForceType_Bordure, fX, fY, 0.1f);
    EXPECT_NEAR(fY, 0.5f * 0.8f * 0.8f, 1e-5f);
    poRider->m_fSpeed = 7.0f;
    poRider->m_fn_vGetForceOfType(eForceType_Resistance, fX, fY, 0.1f);
    EXPECT_EQ(fX, -7.0f);
}

namespace
{
class CFinishRoad : public CRoad
{
public:
    IRS2_CSprintManager *m_fn_poGetSprints() const override { return const_cast<IRS2_CSprintManager *>(&m_oSprints); }
    IRS2_CSprintManager m_oSprints;
};
} // namespace

TEST_F(MotionTest, SprintLanesKeepSprintersApartInTheFinalSprint)
{
    CFinishRoad oRoad;
    oRoad.m_oSprints.m_fn_vSetNumSprints(1);
    oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fn_vSetSprint(1000.0f, 8);
    oRoad.m_oSprints.m_fn_poGetSprint(0)->m_fLaunchDistance = 300.0f;
    auto poBehind = fn_poRider(oRoad, 500.0f);
    auto poAhead = fn_poRider(oRoad, 501.0f);
    for (auto *poRider : {poBehind.get(), poAhead.get()})
    {
        poRider->m_oCarac.m_fSprint = 90.0f;
        poRider->m_fLine = 0.5f;
        poRider->m_fSpeed = 0.0f;
    }
    poBehind->m_apoNeighbour[2] = poAhead.get();
    poBehind->m_fForceX = 0.0f;
    poBehind->m_fForceY = 0.0f;
    EXPECT_TRUE(poBehind->m_fn_bIsInFinalSprint());
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poBehind.get(), 0.1f);
    // Straight behind, 1 m back: pushed to 1.9 m.
    EXPECT_NEAR(poBehind->m_fSplinePosition, 501.0f - 1.9f, 1e-3f);

    // Far from the finish nothing moves.
    poBehind->m_fSplinePosition = 100.0f;
    poAhead->m_fSplinePosition = 101.0f;
    EXPECT_FALSE(poBehind->m_fn_bIsInFinalSprint());
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poBehind.get(), 0.1f);
    EXPECT_NEAR(poBehind->m_fSplinePosition, 100.0f, 1e-3f);
}

TEST_F(MotionTest, SprintingRidersOvertakeHarder)
{
    CRoad oRoad;
    auto poRider = fn_poRider(oRoad);
    EXPECT_FALSE(poRider->m_fn_bIsInSprintAction());
    poRider->m_eAction = eAI_Action_Sprint;
    EXPECT_TRUE(poRider->m_fn_bIsInSprintAction());
    poRider->m_eAction = eAI_Action_SprintAndFollow;
    EXPECT_TRUE(poRider->m_fn_bIsInSprintAction());
}

// The rider's overtaking force, told his sprint state, is to the bit what the actor's asks of him,
// over actions in and out of a sprint and gaps that push and do not.
TEST_F(MotionTest, TheRidersOvertakingForceIsTheOneThatAsksHisSprint)
{
    CRoad oRoad;
    for (const eAI_Action eAction : {eAI_Action_FollowCyclist, eAI_Action_Sprint, eAI_Action_SprintAndFollow, eAI_Action_Attack})
        for (const f32x fGap : {1.0f, 3.0f, 7.0f})
            for (const f32x fAheadLine : {0.3f, 0.7f})
            {
                auto poRider = fn_poRider(oRoad, 10.0f), poAhead = fn_poRider(oRoad, 10.0f + fGap);
                poRider->m_eAction = eAction;
                poRider->m_fSpeed = 14.0f;
                poAhead->m_fSpeed = 10.0f;
                poAhead->m_fLine = fAheadLine;
                poRider->m_apoNeighbour[2] = poAhead.get();
                poRider->m_afNeighbourDistance[2] = fGap;
                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                f32x fX = 1.0f, fY = 1.0f, fAskedX = 1.0f, fAskedY = 1.0f;
                poRider->m_fn_vGetForceOfType(eForceType_OverTake, fX, fY, 0.1f);
                static_cast<IRS2_CSplineActor &>(*poRider).m_fn_vGetOvertakeForce(fAskedX, fAskedY);
                EXPECT_EQ(std::bit_cast<ui32x>(fX), std::bit_cast<ui32x>(fAskedX));
                EXPECT_EQ(std::bit_cast<ui32x>(fY), std::bit_cast<ui32x>(fAskedY))
                    << i32x(eAction) << " " << fGap << " " << fAheadLine << ": " << fY << " for " << fAskedY;
            }
}

// The forces are the same bits with the assertions off and on, and checked only when on: a
// resistance beyond the limits is reported once by its own force and once in the sum.
TEST_F(MotionTest, TheForcesAreCheckedOnlyWithTheAssertionsOn)
{
    CRoad oRoad;
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    f32x a2_fForceX[2], a2_fForceY[2];
    ui32x a2_uiReports[2];
    for (const i32x iMode : {ASSERT_C_iModeOff, ASSERT_C_iModeLog})
    {
        g_a2_iAssertMode[ASSERT_C_iKindAssert] = iMode;
        auto poRider = fn_poRider(oRoad, 10.0f), poAhead = fn_poRider(oRoad, 12.0f);
        poRider->m_fn_vSetWishPower(30.0f);
        poRider->m_apoNeighbour[2] = poAhead.get();
        poRider->m_afNeighbourDistance[2] = 2.0f;
        poRider->m_fSpeed = 20000.0f;
        IRS2_CSplineActor::s_fn_vClearRelativeCache();
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        poRider->m_fn_vComputeForces(0.1f);
        a2_uiReports[iMode] = fn_uiAssertGetReportCount() - uiBefore;
        a2_fForceX[iMode] = poRider->m_fForceX;
        a2_fForceY[iMode] = poRider->m_fForceY;
    }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
    EXPECT_EQ(a2_uiReports[ASSERT_C_iModeOff], 0u);
    EXPECT_EQ(a2_uiReports[ASSERT_C_iModeLog], 2u);
    EXPECT_EQ(std::bit_cast<ui32x>(a2_fForceX[0]), std::bit_cast<ui32x>(a2_fForceX[1]));
    EXPECT_EQ(std::bit_cast<ui32x>(a2_fForceY[0]), std::bit_cast<ui32x>(a2_fForceY[1]));
    EXPECT_LT(a2_fForceX[0], -10000.0f);
}

namespace
{
// A road race rider of another class: his forces are asked one by one through the member and
// every part is added.
class COtherKindRider : public IRS2_CNormalCyclist
{
};
} // namespace

// The road race's riders add only the parts of their forces that can push; the sums are the bits
// of a rider whose every part is added, with the assertions off and on, over riders standing
// still (a resistance of -0) and riding, with and without a rider ahead, close or not, on the
// ideal line of their group or not and in a crosswind or not.
TEST_F(MotionTest, TheForcesSumAsWhenEveryPartIsAdded)
{
    CRoad oRoad;
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    i32x iCases = 0;
    for (const i32x iMode : {ASSERT_C_iModeOff, ASSERT_C_iModeLog})
        for (const f32x fSpeed : {0.0f, 9.0f})
            for (const f32x fGap : {0.0f, 0.8f, 4.0f})
                for (const bool bIdeal : {false, true})
                    for (const bool bCrossWind : {false, true})
                    {
                        g_a2_iAssertMode[ASSERT_C_iKindAssert] = iMode;
                        IRS2_CNormalCyclist oCommon;
                        COtherKindRider oOther;
                        IRS2_CNormalCyclist *a2_poRider[2] = {&oCommon, &oOther};
                        std::unique_ptr<IRS2_CNormalCyclist> a2_poAhead[2];
                        ui32x a2_uiX[2], a2_uiY[2], a2_uiPower[2];
                        for (i32x i = 0; i < 2; ++i)
                        {
                            IRS2_CNormalCyclist &ro = *a2_poRider[i];
                            ro.m_fn_vResetForRace();
                            ro.m_fn_vSetRace(&oRoad);
                            ro.m_fMaxPower = 90.0f;
                            ro.m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
                            ro.m_fSplinePosition = 10.0f;
                            ro.m_fLine = 0.4f;
                            ro.m_eAction = eAI_Action_FollowCyclist;
                            ro.m_fn_vSetWishPower(40.0f);
                            ro.m_fSpeed = fSpeed;
                            ro.m_bGroupIdealLine = bIdeal;
                            ro.m_fGroupLineStrength = 1.0f;
                            ro.m_fIdealLine = 0.6f;
                            ro.m_fGroupCrossWind = bCrossWind ? 0.5f : 0.0f;
                            if (fGap > 0.0f)
                            {
                                a2_poAhead[i] = fn_poRider(oRoad, 10.0f + fGap);
                                a2_poAhead[i]->m_fLine = 0.5f;
                                a2_poAhead[i]->m_fSpeed = 7.0f;
                                ro.m_apoNeighbour[2] = a2_poAhead[i].get();
                                ro.m_afNeighbourSquaredDistance[2] = fGap * fGap;
                                ro.m_afNeighbourDistance[2] = -1.0f;
                            }
                            IRS2_CSplineActor::s_fn_vClearRelativeCache();
                            ro.m_fn_vClearWishCache();
                            ro.m_fn_vComputeForces(0.1f);
                            a2_uiX[i] = std::bit_cast<ui32x>(ro.m_fForceX);
                            a2_uiY[i] = std::bit_cast<ui32x>(ro.m_fForceY);
                            a2_uiPower[i] = std::bit_cast<ui32x>(ro.m_fCurrentPower);
                        }
                        EXPECT_TRUE(a2_uiX[0] == a2_uiX[1] && a2_uiY[0] == a2_uiY[1] && a2_uiPower[0] == a2_uiPower[1])
                            << "mode " << iMode << ", speed " << fSpeed << ", gap " << fGap << ", ideal " << bIdeal << ", crosswind "
                            << bCrossWind << ": " << oCommon.m_fForceX << ", " << oCommon.m_fForceY << " for " << oOther.m_fForceX << ", "
                            << oOther.m_fForceY;
                        ++iCases;
                    }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
    EXPECT_EQ(iCases, 48);
}

// ---- Wind and gearing from the race ----

namespace
{
class CWindyRoad : public CRoad
{
public:
    CVector m_fn_oGetWind() const override { return m_oWind; }
    CVector m_fn_oGetRouteDirection(f32x) const override { return m_oRoute; }
    CVector m_oWind{0.0f, 0.0f, 0.0f};
    CVector m_oRoute{1.0f, 0.0f, 0.0f};
};
} // namespace

TEST_F(MotionTest, WindAlongTheRouteAndCrosswindFromTheRaceWind)
{
    struct SCase
    {
        CVector m_oWind, m_oRoute;
        f32x m_fHeadWind;
        i32x m_bSide;
        f32x m_fAngle, m_fStrength;
    };
    const f32x fHalfPi = 1.5707964f;
    const SCase a_oCases[] = {
        {{0, 0, 0}, {1, 0, 0}, 0.0f, 0, 0.0f, 0.0f},             // no wind: no angle
        {{5, 0, 0}, {1, 0, 0}, 5.0f, 0, 0.0f, 5.0f},             // from behind
        {{-5, 0, 0}, {2, 0, 0}, -5.0f, 0, 0.0f, 5.0f},           // in the face, direction not unit
        {{0, 10, 0}, {2, 0, 0}, 0.0f, 1, fHalfPi, 10.0f},        // from the side
        {{0, -10, 0}, {1, 0, 0}, 0.0f, 0, -fHalfPi, 10.0f},      // from the other side
        {{3, 4, 0}, {1, 0, 0}, 3.0f, 1, std::asin(0.8f), 5.0f}}; // three-quarter
    for (const SCase &roCase : a_oCases)
    {
        CWindyRoad oRoad;
        oRoad.m_oWind = roCase.m_oWind;
        oRoad.m_oRoute = roCase.m_oRoute;
        auto poRider = fn_poRider(oRoad);
        f32x fHead = -1.0f, fSensitivity = -1.0f, fAngle = -1.0f, fStrength = -1.0f;
        i32x bSide = -1;
        poRider->m_fn_vGetWindAlongRoute(0.0f, fHead, fSensitivity);
        poRider->m_fn_vGetCrossWind(0.0f, bSide, fAngle, fStrength);
        EXPECT_NEAR(fHead, roCase.m_fHeadWind, 1e-5f) << roCase.m_oWind.m_fX << "," << roCase.m_oWind.m_fY;
        EXPECT_NEAR(fSensitivity, 0.6f, 1e-6f);
        EXPECT_EQ(bSide, roCase.m_bSide) << roCase.m_oWind.m_fY;
        EXPECT_NEAR(fAngle, roCase.m_fAngle, 1e-5f) << roCase.m_oWind.m_fY;
        EXPECT_NEAR(fStrength, roCase.m_fStrength, 1e-5f);
        // The strength read alone is the crosswind's, to the bit.
        EXPECT_EQ(std::bit_cast<ui32x>(poRider->m_fn_fGetWindStrength()), std::bit_cast<ui32x>(fStrength));
    }
    // The sensitivity follows the slope: 1 downhill at -0.1, 0.2 uphill at 0.1.
    CWindyRoad oRoad;
    oRoad.m_fSlope = 0.1f;
    auto poRider = fn_poRider(oRoad);
    f32x fHead, fSensitivity;
    poRider->m_fn_vGetWindAlongRoute(0.0f, fHead, fSensitivity);
    EXPECT_NEAR(fSensitivity, 0.2f, 1e-6f);
    oRoad.m_fSlope = -0.1f;
    poRider->m_fn_vGetWindAlongRoute(0.0f, fHead, fSensitivity);
    EXPECT_NEAR(fSensitivity, 1.0f, 1e-6f);
}

TEST_F(MotionTest, TheMoverTakesTheHeadWindThatSetsTheSpeedRange)
{
    CWindyRoad oRoad;
    oRoad.m_oWind = CVector{-20.0f, 0.0f, 0.0f};
    auto poRider = fn_poRider(oRoad, 100.0f);
    poRider->m_fForceX = poRider->m_fForceY = 0.0f;
    IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider.get(), 0.1f);
    EXPECT_NEAR(poRider->m_fHeadWind, -20.0f, 1e-5f);
    f32x fMin, fMax;
    poRider->m_fn_vGetSpeedRange(fMin, fMax);
    // A head wind of 20 m/s: factor lerp(0.6, 1, 0.6) = 0.76 on the flat.
    EXPECT_NEAR(fMin, 0.76f * 32.0f * s_fKmh, 1e-4f);
}

TEST_F(MotionTest, TimeTrialFlatSpeedsComeFromTheRaceGearing)
{
    struct SCase
    {
        IRS2_SGearing m_oGearing;
        f32x m_fSmallest, m_fLargest;
    };
    IRS2_SGearing oHilly;
    oHilly.m_a2_iChainring[0] = 44;
    const i32x a10_iListB[10] = {12, 13, 14, 15, 16, 17, 18, 19, 21, 23};
    std::copy(std::begin(a10_iListB), std::end(a10_iListB), oHilly.m_a10_iSprocket);
    const SCase a_oCases[] = {{IRS2_SGearing{}, 46.0f * 2.1f / 21.0f, 54.0f * 2.1f / 11.0f * 109.0f / 60.0f},
                              {oHilly, 44.0f * 2.1f / 23.0f, 54.0f * 2.1f / 12.0f * 109.0f / 60.0f}};
    for (const SCase &roCase : a_oCases)
    {
        IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(1, roCase.m_oGearing);
        const f32x *a6_fRow = IRS2_CAbstractCyclist::s_a2_a6_fSpeed[0];
        EXPECT_NEAR(a6_fRow[0], 0.6f * roCase.m_fSmallest + 0.4f * roCase.m_fLargest, 1e-4f);
        EXPECT_NEAR(a6_fRow[1], 0.1f * roCase.m_fSmallest + 0.9f * roCase.m_fLargest, 1e-4f);
        EXPECT_NEAR(a6_fRow[2], 23.333334f, 1e-5f);
        // Both time trials ride the cobbles on the normal row.
        for (i32x i = 0; i < 6; ++i)
            EXPECT_EQ(IRS2_CAbstractCyclist::s_a2_a6_fSpeed[1][i], a6_fRow[i]);
    }
    // The team time trial keeps its fixed speeds whatever the gearing.
    IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(2, oHilly);
    EXPECT_NEAR(IRS2_CAbstractCyclist::s_a2_a6_fSpeed[0][0], 11.111112f, 1e-5f);
    EXPECT_EQ(IRS2_CAbstractCyclist::s_fn_fGetGearSpeed(50, 0, 90.0f), 0.0f);
    IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(0);
}

namespace
{
// A physiology whose hunger, boost and energy the test sets.
class CGaugePhysio : public CLimitPhysio
{
public:
    i32x m_fn_bCheck(i32x _iKind) override { return _iKind == IRS2_PHYSIO_CHECK_EnergyNotEmpty ? m_bEnergy : 1; }
    f32x m_fn_fGetValue(i32x _iKind) override
    {
        return _iKind == IRS2_PHYSIO_VALUE_Hunger ? m_fHunger : CLimitPhysio::m_fn_fGetValue(_iKind);
    }
    f32x m_fn_fGetBoost() override { return m_fBoost; }
    f32x m_fHunger = 0.0f, m_fBoost = 100.0f;
    i32x m_bEnergy = 1;
};

// A road that says whether its riders are the player's.
class CPlayerRoad : public CRoad
{
public:
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return m_bHuman; }
    bool m_bHuman = false;
};

bool fn_bSameBits(f32x _fA, f32x _fB)
{
    return std::memcmp(&_fA, &_fB, sizeof(f32x)) == 0;
}

// The kept rider's range, asked again after a change, against a fresh rider's (_fnFresh makes
// him, placed as the kept one): they must agree bit for bit. Answers the kept rider's maximum.
template <typename tdFresh>
f32x fn_fExpectKeptRangeIsFresh(const char *_szChange, const IRS2_CAbstractCyclist &_roKept, tdFresh _fnFresh)
{
    f32x fMin, fMax, fFreshMin, fFreshMax;
    _roKept.m_fn_vGetSpeedRange(fMin, fMax);
    auto poFresh = _fnFresh();
    poFresh->m_fn_vGetSpeedRange(fFreshMin, fFreshMax);
    EXPECT_TRUE(fn_bSameBits(fMin, fFreshMin) && fn_bSameBits(fMax, fFreshMax))
        << _szChange << ": " << fMin << "-" << fMax << " kept, " << fFreshMin << "-" << fFreshMax << " fresh";
    return fMax;
}

// One change of what a kept range reads, and whether the range moves with it.
struct SRangeChange
{
    const char *m_szName;
    std::function<void()> m_fnChange;
    bool m_bMoves = true;
};

// Makes the changes in turn; after each, _fnPlace places the kept rider as the inputs now stand
// and his range must be a fresh rider's (_fnFresh), bit for bit, moving exactly where told.
template <typename tdPlace, typename tdFresh>
void fn_vExpectKeptRangeFollows(IRS2_CAbstractCyclist &_roKept, std::initializer_list<SRangeChange> _oChanges, tdPlace _fnPlace,
                                tdFresh _fnFresh)
{
    f32x fMin, fMax;
    _roKept.m_fn_vGetSpeedRange(fMin, fMax);
    for (const SRangeChange &roChange : _oChanges)
    {
        const f32x fMaxBefore = fMax;
        roChange.m_fnChange();
        _fnPlace(_roKept);
        fMax = fn_fExpectKeptRangeIsFresh(roChange.m_szName, _roKept, _fnFresh);
        EXPECT_EQ(fMax != fMaxBefore, roChange.m_bMoves) << roChange.m_szName;
    }
}
} // namespace

// A rider's speed range is asked many times a step, by him and by those who follow him, and
// kept between the asks: after each change of what it reads it is the range of a fresh rider.
TEST_F(MotionTest, AKeptSpeedRangeFollowsEveryInputItReads)
{
    CPlayerRoad oRoad;
    oRoad.m_fSlope = 0.05f; // steep enough for the boost to count
    CGaugePhysio oPhysio;
    auto poAhead = fn_poRider(oRoad, 11.0f);
    poAhead->m_fLine = 0.45f; // in the echelon: the crosswind costs nothing more
    eAI_Role eRole = eAI_Role_Follower;
    const auto fn_vPlace = [&](IRS2_CAbstractCyclist &_roRider) {
        _roRider.m_fn_vSetPhysio(&oPhysio, 0);
        _roRider.m_fGroupCrossWind = 0.5f;
        _roRider.m_apoNeighbour[2] = poAhead.get();
        _roRider.m_iGroupSize = 25;
        _roRider.m_fLine = 0.3f;
        _roRider.m_eRole = eRole;
    };
    auto poKept = fn_poRider(oRoad, 10.0f);
    fn_vPlace(*poKept);
    fn_vExpectKeptRangeFollows(
        *poKept,
        {
            {"hunger", [&] { oPhysio.m_fHunger = 70.0f; }},
            {"boost", [&] { oPhysio.m_fBoost = 5.0f; }},
            {"rider ahead draws away", [&] { poAhead->m_fSplinePosition = 13.0f; }},
            {"rider ahead back in the echelon", [&] { poAhead->m_fSplinePosition = 11.0f; }},
            {"rider ahead out of line", [&] { poAhead->m_fLine = 0.6f; }},
            {"relayer of a big group", [&] { eRole = eAI_Role_RelayRelayer; }},
            {"the player's rider", [&] { oRoad.m_bHuman = true; }},
            {"speed table", [&] { IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(2); }},
        },
        fn_vPlace, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            fn_vPlace(*poFresh);
            return poFresh;
        });
}

// Off steep ground the boost does not weigh on the range, and the wind's and the hunger's
// shares are reused while their inputs hold: the kept range stays the fresh rider's through
// every change, the boost counting again as soon as the road steepens.
TEST_F(MotionTest, AKeptSpeedRangeOnAndOffSteepGround)
{
    CRoad oRoad;
    CGaugePhysio oPhysio;
    oPhysio.m_fHunger = 20.0f;
    const auto fn_vPlace = [&](IRS2_CAbstractCyclist &_roRider) {
        _roRider.m_fn_vSetPhysio(&oPhysio, 0);
        _roRider.m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
    };
    auto poKept = fn_poRider(oRoad, 10.0f);
    fn_vPlace(*poKept);
    fn_vExpectKeptRangeFollows(
        *poKept,
        {
            {"boost on the flat", [&] { oPhysio.m_fBoost = 4.0f; }, false},
            {"hunger on the flat", [&] { oPhysio.m_fHunger = 60.0f; }, true},
            {"a gentle climb", [&] { oRoad.m_fSlope = 0.02f; }, true},
            {"boost on a gentle climb", [&] { oPhysio.m_fBoost = 50.0f; }, false},
            {"a steep climb", [&] { oRoad.m_fSlope = 0.05f; }, true},
            {"boost on a steep climb", [&] { oPhysio.m_fBoost = 0.5f; }, true},
            {"head wind", [&] { poKept->m_fHeadWind = -8.0f; }, true},
            {"boost again, same wind and hunger", [&] { oPhysio.m_fBoost = 30.0f; }, true},
            {"hunger again, same boost", [&] { oPhysio.m_fHunger = 95.0f; }, true},
            {"back on the flat", [&] { oRoad.m_fSlope = 0.0f; }, true},
            {"boost on the flat again", [&] { oPhysio.m_fBoost = 90.0f; }, false},
        },
        fn_vPlace, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            fn_vPlace(*poFresh);
            poFresh->m_fHeadWind = poKept->m_fHeadWind;
            return poFresh;
        });
}

namespace
{
// Where a rider of the window tests stands and what he reads, set on a rider as a whole.
struct SRangePlace
{
    f32x m_fPosition = 10.0f, m_fLine = 0.3f, m_fCrossWind = 0.5f, m_fSensitivity = 0.5f, m_fHeadWind = -6.0f;
    i32x m_bSide = 0, m_iGroupSize = 25, m_iRaceKind = 0;
    IRS2_CSplineActor *m_a3_poNeighbour[3] = {};
    eAI_Role m_eRole = eAI_Role_Follower;
    eAI_Action m_eAction = eAI_Action_FollowCyclist;
    CyclistPhysio *m_poPhysio = nullptr;

    void Apply(IRS2_CAbstractCyclist &_roRider) const
    {
        _roRider.m_fn_vSetPhysio(m_poPhysio, 0);
        _roRider.m_fSplinePosition = m_fPosition;
        _roRider.m_fLine = m_fLine;
        _roRider.m_fGroupCrossWind = m_fCrossWind;
        _roRider.m_bCrossWindSide = m_bSide;
        for (i32x i = 0; i < 3; ++i)
            _roRider.m_apoNeighbour[i] = m_a3_poNeighbour[i];
        _roRider.m_iGroupSize = m_iGroupSize;
        _roRider.m_iRaceKind = m_iRaceKind;
        _roRider.m_eRole = m_eRole;
        _roRider.m_eAction = m_eAction;
        _roRider.m_fWindSensitivity = m_fSensitivity;
        _roRider.m_fHeadWind = m_fHeadWind;
    }
};
} // namespace

// The inputs of the window one by one (where he stands, his line, the crosswind and its side, his
// neighbours, his group, role and action, the wind's weight, the cobbles and the race kind): after
// each change the kept range is a fresh rider's, bit for bit, and it moves when the input counts.
TEST_F(MotionTest, AKeptSpeedRangeFollowsEveryWindowInput)
{
    CRoad oRoad;
    oRoad.m_fSlope = 0.05f; // steep: the boost weighs, so the big group's relayer is told apart
    CGaugePhysio oPhysio;
    oPhysio.m_fBoost = 2.0f;
    auto poAhead = fn_poRider(oRoad, 11.0f);
    poAhead->m_fLine = 0.45f;
    auto poSide = fn_poRider(oRoad, 10.0f);
    SRangePlace oPlace;
    oPlace.m_a3_poNeighbour[2] = poAhead.get();
    oPlace.m_poPhysio = &oPhysio;
    const auto fn_vPlace = [&](IRS2_CAbstractCyclist &_roRider) { oPlace.Apply(_roRider); };
    auto poKept = fn_poRider(oRoad, 10.0f);
    fn_vPlace(*poKept);
    fn_vExpectKeptRangeFollows(
        *poKept,
        {
            {"his line out of the echelon", [&] { oPlace.m_fLine = 0.2f; }, true},
            {"back in the echelon", [&] { oPlace.m_fLine = 0.3f; }, true},
            {"closer to the wheel", [&] { oPlace.m_fPosition = 10.5f; }, false},
            {"dropped from the wheel", [&] { oPlace.m_fPosition = 8.5f; }, true},
            {"a stronger crosswind", [&] { oPlace.m_fCrossWind = 0.8f; }, true},
            {"a rider on the sheltered side", [&] { oPlace.m_a3_poNeighbour[0] = poSide.get(); }, true},
            {"the wind from the other side", [&] { oPlace.m_bSide = 1; }, true},
            {"riders on both sides", [&] { oPlace.m_a3_poNeighbour[1] = poSide.get(); }, true},
            {"relayer of a big group", [&] { oPlace.m_eRole = eAI_Role_RelayRelayer; }, true},
            {"a smaller group", [&] { oPlace.m_iGroupSize = 15; }, true},
            {"no one at his sides, in the relay line", [&] { oPlace.m_a3_poNeighbour[0] = oPlace.m_a3_poNeighbour[1] = nullptr; }, false},
            {"following in the relay", [&] { oPlace.m_eAction = eAI_Action_RelayFollow; }, true},
            {"the wind's weight", [&] { oPlace.m_fSensitivity = 0.9f; }, true},
            {"cobbles", [&] { oRoad.m_bPaved = true; }, true},
            {"a time trial", [&] { oPlace.m_iRaceKind = 1; }, true},
        },
        fn_vPlace, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            fn_vPlace(*poFresh);
            return poFresh;
        });
}

// While the riders' update holds a rider's range, his followers' asks are answered from the range
// made once; test builds check every such answer against every input the range reads and against
// the range made from the inputs alone. Each input changed under a held range is reported by that
// check; released and held again, the range is a fresh rider's, bit for bit, and nothing more is
// reported.
TEST_F(MotionTest, AHeldSpeedRangeIsCheckedAgainstEveryInput)
{
    CPlayerRoad oRoad;
    oRoad.m_fSlope = 0.05f; // steep: the boost weighs
    CGaugePhysio oPhysio, oOtherPhysio;
    oPhysio.m_fBoost = 2.0f;
    oPhysio.m_fHunger = 30.0f;
    auto poAhead = fn_poRider(oRoad, 11.0f);
    poAhead->m_fLine = 0.45f;
    auto poSide = fn_poRider(oRoad, 10.0f);
    SRangePlace oPlace;
    oPlace.m_a3_poNeighbour[2] = poAhead.get();
    oPlace.m_poPhysio = &oPhysio;
    const auto fn_vPlace = [&](IRS2_CAbstractCyclist &_roRider) { oPlace.Apply(_roRider); };
    const SRangeChange a_oChanges[] = {
        {"where he stands", [&] { oPlace.m_fPosition = 10.5f; }},
        {"his line", [&] { oPlace.m_fLine = 0.2f; }},
        {"head wind", [&] { oPlace.m_fHeadWind = -2.0f; }},
        {"the wind's weight", [&] { oPlace.m_fSensitivity = 0.9f; }},
        {"a stronger crosswind", [&] { oPlace.m_fCrossWind = 0.8f; }},
        {"the wind from the other side", [&] { oPlace.m_bSide = 1; }},
        {"a rider at his side", [&] { oPlace.m_a3_poNeighbour[0] = poSide.get(); }},
        {"another rider ahead", [&] { oPlace.m_a3_poNeighbour[2] = poSide.get(); }},
        {"the first rider ahead again", [&] { oPlace.m_a3_poNeighbour[2] = poAhead.get(); }},
        {"the rider ahead moves on", [&] { poAhead->m_fSplinePosition = 12.5f; }},
        {"the rider ahead changes line", [&] { poAhead->m_fLine = 0.6f; }},
        {"a smaller group", [&] { oPlace.m_iGroupSize = 22; }},
        {"relayer of a big group", [&] { oPlace.m_eRole = eAI_Role_RelayRelayer; }},
        {"following in the relay", [&] { oPlace.m_eAction = eAI_Action_RelayFollow; }},
        {"the player's rider", [&] { oRoad.m_bHuman = true; }},
        {"hunger", [&] { oPhysio.m_fHunger = 70.0f; }},
        {"boost", [&] { oPhysio.m_fBoost = 40.0f; }},
        {"another physiology", [&] { oPlace.m_poPhysio = &oOtherPhysio; }},
        {"speed table", [&] { IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(2); }},
        {"a gentler slope", [&] { oRoad.m_fSlope = 0.035f; }},
        {"cobbles", [&] { oRoad.m_bPaved = true; }},
        {"a time trial", [&] { oPlace.m_iRaceKind = 1; }},
        {"energy empty in the time trial", [&] { oOtherPhysio.m_bEnergy = 0; }},
    };
    auto poKept = fn_poRider(oRoad, 10.0f);
    fn_vPlace(*poKept);
    for (const SRangeChange &roChange : a_oChanges)
    {
        poKept->m_fn_vHoldSpeedRange();
        f32x fMin, fMax;
        poKept->m_fn_vGetSpeedRange(fMin, fMax);
        const ui32x uiBefore = fn_uiReports();
        poKept->m_fn_vGetSpeedRange(fMin, fMax);
        ASSERT_TRUE(poKept->m_bOwnSpeedRangeKept) << roChange.m_szName << ": the held range is kept";
        EXPECT_EQ(fn_uiReports(), uiBefore) << roChange.m_szName << ": the held range is its inputs' range";
        roChange.m_fnChange();
        fn_vPlace(*poKept);
        poKept->m_fn_vGetSpeedRange(fMin, fMax);
        EXPECT_EQ(fn_uiReports(), uiBefore + 1) << roChange.m_szName << ": the change under a held range is reported";
        poKept->m_fn_vReleaseSpeedRange();
        fn_fExpectKeptRangeIsFresh(roChange.m_szName, *poKept, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            fn_vPlace(*poFresh);
            return poFresh;
        });
        EXPECT_EQ(fn_uiReports(), uiBefore + 1) << roChange.m_szName;
    }
}

// Held after his physiology step, a rider's range is made again for the gauges alone: over a table
// of gauge changes (hunger, boost on the flat and climbing, another race kind's energy) it is, bit
// for bit, a fresh rider's, moving exactly where told, and the test build's check of every kept
// answer reports nothing.
TEST_F(MotionTest, AHeldRangeAfterThePhysiologyStepIsMadeAgainForTheGaugesAlone)
{
    CRoad oRoad;
    CGaugePhysio oPhysio;
    oPhysio.m_fHunger = 20.0f;
    i32x iRaceKind = 0;
    const auto fn_vPlace = [&](IRS2_CAbstractCyclist &_roRider) {
        _roRider.m_fn_vSetPhysio(&oPhysio, 0);
        _roRider.m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
        _roRider.m_fHeadWind = -4.0f;
        _roRider.m_iRaceKind = iRaceKind;
    };
    struct SCase
    {
        const char *m_szName;
        f32x m_fSlope;
        i32x m_iRaceKind;
        std::function<void()> m_fnGauges;
        bool m_bMoves;
    };
    const SCase a_oCases[] = {
        {"hunger on the flat", 0.0f, 0, [&] { oPhysio.m_fHunger = 60.0f; }, true},
        {"boost on the flat", 0.0f, 0, [&] { oPhysio.m_fBoost = 4.0f; }, false},
        {"nothing moved", 0.0f, 0, [] {}, false},
        {"boost on a steep climb", 0.05f, 0, [&] { oPhysio.m_fBoost = 0.5f; }, true},
        {"hunger and boost on a steep climb", 0.05f, 0, [&] { oPhysio.m_fHunger = 95.0f, oPhysio.m_fBoost = 30.0f; }, true},
        {"hunger again, same boost", 0.05f, 0, [&] { oPhysio.m_fHunger = 10.0f; }, true},
        {"a not-a-number boost", 0.0f, 0, [&] { oPhysio.m_fBoost = std::numeric_limits<f32x>::quiet_NaN(); }, true},
        {"energy empty in a time trial", 0.02f, 1, [&] { oPhysio.m_bEnergy = 0; }, true},
        {"hunger in a time trial", 0.02f, 1, [&] { oPhysio.m_fHunger = 50.0f; }, false},
    };
    auto poKept = fn_poRider(oRoad, 10.0f);
    for (const SCase &roCase : a_oCases)
    {
        // Held and placed where the case rides, his range made; then his physiology moves on.
        oRoad.m_fSlope = roCase.m_fSlope;
        iRaceKind = roCase.m_iRaceKind;
        fn_vPlace(*poKept);
        poKept->m_fn_vHoldSpeedRange();
        f32x fMin, fMax;
        poKept->m_fn_vGetSpeedRange(fMin, fMax);
        const ui32x uiBefore = fn_uiReports();
        poKept->m_fn_vSpeedRangeGaugesMove();
        ASSERT_TRUE(poKept->m_bSpeedRangeGaugesOnly) << roCase.m_szName;
        roCase.m_fnGauges();
        const f32x fMaxNow = fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poKept, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            fn_vPlace(*poFresh);
            return poFresh;
        });
        EXPECT_TRUE(poKept->m_bOwnSpeedRangeKept) << roCase.m_szName << ": made again, the range is kept";
        EXPECT_EQ(!fn_bSameBits(fMaxNow, fMax), roCase.m_bMoves) << roCase.m_szName;
        EXPECT_EQ(fn_uiReports(), uiBefore) << roCase.m_szName;
        poKept->m_fn_vReleaseSpeedRange();
    }
}

// With the assertions off, the power from a speed and the followed speed are read straight from
// kept ranges; on, through the checked asks. Over a table of speeds, caps, maximum powers, the
// ranges' states (held and kept, the gauges moved on, released) and the leader's race kind (the
// power's share is told by it) both give the same bits, in the same order of asks, with nothing
// reported.
TEST_F(MotionTest, KeptRangeAsksAreTheCheckedAsksBitForBit)
{
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    struct SState
    {
        const char *m_szName;
        f32x m_fSlope, m_fLeaderMaxPower;
        bool m_bGaugesMove, m_bRelease;
        i32x m_iLeaderRaceKind = 0;
    };
    const SState a_oStates[] = {
        {"held on the flat", 0.0f, 90.0f, false, false},
        {"held, the leader's gauges moved on", 0.0f, 90.0f, true, false},
        {"held on a steep climb, another ceiling", 0.06f, 55.0f, false, false},
        {"climbing, the gauges moved on, a low ceiling", 0.06f, 40.0f, true, false},
        {"released downhill", -0.05f, 70.0f, false, true},
        {"the leader in a time trial", 0.0f, 75.0f, false, false, 1},
        {"the leader's ceiling the follower's", 0.03f, 100.0f, false, false},
        {"the leader back to the same race kind", 0.0f, 75.0f, true, false},
    };
    const f32x a_fSpeed[] = {-6.0f, -5.0f, 0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 15.0f};
    std::vector<ui32x> a2_vecBits[2];
    ui32x a2_uiReports[2];
    for (const i32x iMode : {ASSERT_C_iModeOff, ASSERT_C_iModeLog})
    {
        g_a2_iAssertMode[ASSERT_C_iKindAssert] = iMode;
        std::vector<ui32x> &rvecBits = a2_vecBits[iMode];
        const ui32x uiBefore = fn_uiReports();
        CRoad oRoad;
        CGaugePhysio oLeaderPhysio, oFollowerPhysio;
        oLeaderPhysio.m_fHunger = 35.0f;
        oLeaderPhysio.m_fBoost = 3.0f;
        auto poLeader = fn_poRider(oRoad, 12.0f), poFollower = fn_poRider(oRoad, 10.0f);
        poLeader->m_fn_vSetPhysio(&oLeaderPhysio, 0);
        poFollower->m_fn_vSetPhysio(&oFollowerPhysio, 0);
        for (const SState &roState : a_oStates)
        {
            oRoad.m_fSlope = roState.m_fSlope;
            poLeader->m_fMaxPower = roState.m_fLeaderMaxPower;
            poLeader->m_iRaceKind = roState.m_iLeaderRaceKind;
            for (IRS2_CNormalCyclist *poRider : {poLeader.get(), poFollower.get()})
            {
                poRider->m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(roState.m_fSlope);
                poRider->m_fSplinePosition += 0.5f;
                poRider->m_fn_vHoldSpeedRange();
                rvecBits.push_back(std::bit_cast<ui32x>(poRider->m_fn_fGetSpeedFromPower(40.0f)));
            }
            if (roState.m_bGaugesMove)
            {
                poLeader->m_fn_vSpeedRangeGaugesMove();
                oLeaderPhysio.m_fHunger += 10.0f;
                oLeaderPhysio.m_fBoost *= 0.5f;
            }
            if (roState.m_bRelease)
            {
                poLeader->m_fn_vReleaseSpeedRange();
                poFollower->m_fn_vReleaseSpeedRange();
            }
            for (const f32x fSpeed : a_fSpeed)
            {
                for (const i32x bCap : {0, 1})
                {
                    f32x fAsked = fSpeed;
                    rvecBits.push_back(std::bit_cast<ui32x>(poLeader->m_fn_fGetPowerFromSpeed(fAsked, bCap)));
                    rvecBits.push_back(std::bit_cast<ui32x>(fAsked));
                }
                rvecBits.push_back(std::bit_cast<ui32x>(poFollower->m_fn_fGetFollowedSpeed(poLeader.get(), fSpeed)));
                rvecBits.push_back(std::bit_cast<ui32x>(poLeader->m_fn_fGetFollowedSpeed(poFollower.get(), fSpeed)));
            }
            poLeader->m_fn_vReleaseSpeedRange();
            poFollower->m_fn_vReleaseSpeedRange();
        }
        a2_uiReports[iMode] = fn_uiReports() - uiBefore;
    }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
    EXPECT_EQ(a2_uiReports[ASSERT_C_iModeOff], 0u);
    EXPECT_EQ(a2_uiReports[ASSERT_C_iModeLog], 0u);
    ASSERT_EQ(a2_vecBits[0].size(), a2_vecBits[1].size());
    for (size_t i = 0; i < a2_vecBits[0].size(); ++i)
        EXPECT_EQ(a2_vecBits[0][i], a2_vecBits[1][i]) << "ask " << i;
}

namespace
{
// The road race's physiology answering through the interface only, as a physiology of another
// kind does.
class CForwardPhysio : public CyclistPhysio
{
public:
    explicit CForwardPhysio(CyclistNormalPhysio &_roPhysio) : m_roPhysio(_roPhysio) {}
    i32x m_fn_iInitPhysio(f32x, f32x, f32x, f32x, f32x, f32x) override { return 0; }
    void m_fn_vUpdatePhysio(f32x, f32x, eAI_Action, i32x, eSensationType, f32x, f32x, f32x, f32x, f32x) override {}
    i32x m_fn_bCheck(i32x _iKind) override { return m_roPhysio.m_fn_bCheck(_iKind); }
    f32x m_fn_fGetValue(i32x _iKind) override { return m_roPhysio.m_fn_fGetValue(_iKind); }
    i32x m_fn_iGetValue(i32x _iKind) override { return m_roPhysio.m_fn_iGetValue(_iKind); }
    f32x m_fn_fGetEnergy() override { return m_roPhysio.m_fn_fGetEnergy(); }
    f32x m_fn_fGetBoost() override { return m_roPhysio.m_fn_fGetBoost(); }
    f32x m_fn_fGetDefaillance() override { return m_roPhysio.m_fn_fGetDefaillance(); }
    f32x m_fn_fGetSprint() override { return m_roPhysio.m_fn_fGetSprint(); }
    f32x m_fn_fGetHeartRateValue(i32x _iKind) override { return m_roPhysio.m_fn_fGetHeartRateValue(_iKind); }
    CyclistNormalPhysio &m_roPhysio;
};
} // namespace

// The road race's physiology is read straight, not through the interface: over a table of gauges
// (energy, supplies, eating, boost, on the flat and climbing) the kept range of a rider reading it
// straight is, bit for bit, a fresh rider's reading it through the interface.
TEST_F(MotionTest, RoadRacePhysiologyReadStraightGivesTheRangeOfItsInterface)
{
    CRoad oRoad;
    CyclistNormalPhysio oPhysio;
    ASSERT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    CForwardPhysio oForward(oPhysio);
    ASSERT_TRUE(CyclistNormalPhysio::s_fn_poOf(&oPhysio) && !CyclistNormalPhysio::s_fn_poOf(&oForward));
    struct SCase
    {
        const char *m_szName;
        f32x m_fSlope, m_fEnergy, m_fBoost, m_fEatingTimeLeft; // energy and boost: shares of their maximum
        i32x m_iSuppliesLeft;
        bool m_bMoves; // the range changes
    };
    const SCase a_oCases[] = {
        {"half the energy", 0.0f, 0.5f, 1.0f, 0.0f, 4, true},
        {"supplies eaten", 0.0f, 0.5f, 1.0f, 0.0f, 1, true},
        {"eating", 0.0f, 0.5f, 1.0f, 20.0f, 1, true},
        {"boost low on the flat", 0.0f, 0.5f, 0.05f, 20.0f, 1, false},
        {"boost low on a steep climb", 0.05f, 0.5f, 0.05f, 20.0f, 1, true},
        {"boost empty on a steep climb", 0.05f, 0.5f, 0.0f, 20.0f, 1, true},
        {"boost back on a steep climb", 0.05f, 0.5f, 0.6f, 20.0f, 1, true},
        {"empty on a gentle climb", 0.02f, 0.0f, 0.6f, 0.0f, 0, true},
    };
    auto poKept = fn_poRider(oRoad, 10.0f);
    poKept->m_fn_vSetPhysio(&oPhysio, 0);
    f32x fMin, fMax;
    poKept->m_fn_vGetSpeedRange(fMin, fMax);
    for (const SCase &roCase : a_oCases)
    {
        const f32x fMaxBefore = fMax;
        oRoad.m_fSlope = roCase.m_fSlope;
        oPhysio.m_fEnergy = roCase.m_fEnergy * oPhysio.m_fEnergyMax;
        oPhysio.m_fBoost = roCase.m_fBoost * oPhysio.m_fBoostMax;
        oPhysio.m_fEatingTimeLeft = roCase.m_fEatingTimeLeft;
        oPhysio.m_iSuppliesLeft = roCase.m_iSuppliesLeft;
        poKept->m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
        fMax = fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poKept, [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            poFresh->m_fn_vSetPhysio(&oForward, 0);
            return poFresh;
        });
        EXPECT_EQ(fMax != fMaxBefore, roCase.m_bMoves) << roCase.m_szName;
    }
}

// With the assertions off the road race's physiology is read without its checks, the range made
// without a call: over a table of gauges, slopes and crosswinds, a first ask and an ask after the
// gauges moved on (the gauges' shares made again) give, bit for bit, a fresh rider's range read
// through the interface (the checked way).
TEST_F(MotionTest, RoadRaceRangeWithoutCallsIsTheCheckedRange)
{
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    CRoad oRoad;
    CyclistNormalPhysio oPhysio;
    ASSERT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    CForwardPhysio oForward(oPhysio);
    struct SCase
    {
        const char *m_szName;
        f32x m_fSlope, m_fEnergy, m_fBoost, m_fEatingTimeLeft, m_fCrossWind; // energy, boost: shares of their maximum
        i32x m_iSuppliesLeft;
    };
    const SCase a_oCases[] = {
        {"full on the flat", 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 4},
        {"hungry, eating, downhill", -0.04f, 0.3f, 0.8f, 20.0f, 0.0f, 1},
        {"empty on a steep climb", 0.06f, 0.0f, 0.0f, 0.0f, 0.0f, 0},
        {"boost low on a gentle climb", 0.035f, 0.7f, 0.05f, 0.0f, 0.0f, 2},
        {"in a crosswind with no one ahead", 0.0f, 0.5f, 0.5f, 0.0f, 0.6f, 3},
        {"climbing in a crosswind", 0.05f, 0.9f, 0.2f, 5.0f, 1.0f, 4},
    };
    for (const SCase &roCase : a_oCases)
    {
        oRoad.m_fSlope = roCase.m_fSlope;
        auto poRider = fn_poRider(oRoad, 10.0f);
        poRider->m_fn_vSetPhysio(&oPhysio, 0);
        poRider->m_fGroupCrossWind = roCase.m_fCrossWind;
        poRider->m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
        const auto fn_poFresh = [&] {
            auto poFresh = fn_poRider(oRoad, 10.0f);
            poFresh->m_fn_vSetPhysio(&oForward, 0);
            poFresh->m_fGroupCrossWind = roCase.m_fCrossWind;
            poFresh->m_fWindSensitivity = poRider->m_fWindSensitivity;
            return poFresh;
        };
        const auto fn_vSetGauges = [&](f32x _fShift) {
            oPhysio.m_fEnergy = std::max(roCase.m_fEnergy - _fShift, 0.0f) * oPhysio.m_fEnergyMax;
            oPhysio.m_fBoost = std::max(roCase.m_fBoost - _fShift, 0.0f) * oPhysio.m_fBoostMax;
            oPhysio.m_fEatingTimeLeft = roCase.m_fEatingTimeLeft;
            oPhysio.m_iSuppliesLeft = roCase.m_iSuppliesLeft;
        };
        fn_vSetGauges(0.0f);
        poRider->m_fn_vHoldSpeedRange();
        fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poRider, fn_poFresh);
        // His physiology moves on: the next ask makes the gauges' shares again.
        poRider->m_fn_vSpeedRangeGaugesMove();
        ASSERT_TRUE(poRider->m_bSpeedRangeGaugesOnly) << roCase.m_szName;
        fn_vSetGauges(0.1f);
        fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poRider, fn_poFresh);
        poRider->m_fn_vReleaseSpeedRange();
    }
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
}

namespace
{
// A handler of the caller's, not the computer's: only its call tells whether the player rides him.
class CPlayerHandler : public IRS2_CComputerOrderHandler
{
public:
    i32x m_fn_bIsComputerControlled() const override { return 0; }
};
} // namespace

// A relayer of a big group on a steep climb with little boost: whether he is the player's weighs
// on his range. However his race tells it (never, by his order handler, the computer's, the
// player's or a handler of the caller's), his range, made and then made again for his gauges, is
// bit for bit the range of a fresh rider read through the interface in a race asked for the same
// answer; and the player's range is not the computer's.
TEST_F(MotionTest, ABigGroupRelayersRangeTakesThePlayersFlagHoweverTheRaceTellsIt)
{
    const i32x iModeBefore = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    CRoad oRoad;
    CPlayerRoad oAsked;
    oRoad.m_fSlope = oAsked.m_fSlope = 0.05f;
    CyclistNormalPhysio oPhysio;
    ASSERT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    CForwardPhysio oForward(oPhysio);
    CPlayerHandler oHandler;
    struct SCase
    {
        const char *m_szName;
        i32x m_iAnswer;
        std::function<void(IRS2_CCyclistInterface &)> m_fnControl;
        bool m_bHuman;
    };
    const SCase a_oCases[] = {
        {"no player in the race", IRS2_CCyclistRace::HUMAN_ANSWER_Never, [](IRS2_CCyclistInterface &) {}, false},
        {"the computer's handler", IRS2_CCyclistRace::HUMAN_ANSWER_Handler,
         [](IRS2_CCyclistInterface &_ro) { _ro.m_fn_vGiveOrder(IRS_eControlMode, 1, IRS2_RACE_FORM_Normal, 0.0f); }, false},
        {"the player's handler", IRS2_CCyclistRace::HUMAN_ANSWER_Handler,
         [](IRS2_CCyclistInterface &_ro) { _ro.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f); }, true},
        {"a handler of the caller's", IRS2_CCyclistRace::HUMAN_ANSWER_Handler,
         [&](IRS2_CCyclistInterface &_ro) { _ro.m_fn_vSetHandler(&oHandler); }, true},
    };
    const auto fn_vPlace = [](IRS2_CAbstractCyclist &_roRider, CyclistPhysio *_poPhysio) {
        _roRider.m_fn_vSetPhysio(_poPhysio, 0);
        _roRider.m_eRole = eAI_Role_RelayRelayer;
        _roRider.m_iGroupSize = 25;
        _roRider.m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(0.05f);
    };
    const auto fn_vSetGauges = [&](f32x _fBoost) {
        oPhysio.m_fEnergy = 0.6f * oPhysio.m_fEnergyMax;
        oPhysio.m_fBoost = _fBoost * oPhysio.m_fBoostMax;
    };
    f32x a2_fMax[2] = {0.0f, 0.0f};
    for (const SCase &roCase : a_oCases)
    {
        oRoad.m_iHumanAnswer = roCase.m_iAnswer;
        oAsked.m_bHuman = roCase.m_bHuman;
        auto poRider = fn_poRider(oRoad, 10.0f);
        fn_vPlace(*poRider, &oPhysio);
        roCase.m_fnControl(poRider->m_fn_roGetOrderInterface());
        ASSERT_EQ(poRider->m_fn_bIsHuman(), roCase.m_bHuman) << roCase.m_szName;
        const auto fn_poFresh = [&] {
            auto poFresh = fn_poRider(oAsked, 10.0f);
            fn_vPlace(*poFresh, &oForward);
            return poFresh;
        };
        fn_vSetGauges(0.05f);
        poRider->m_fn_vHoldSpeedRange();
        fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poRider, fn_poFresh);
        // His physiology moves on: the next ask makes the gauges' shares again.
        poRider->m_fn_vSpeedRangeGaugesMove();
        ASSERT_TRUE(poRider->m_bSpeedRangeGaugesOnly) << roCase.m_szName;
        fn_vSetGauges(0.02f);
        a2_fMax[roCase.m_bHuman] = fn_fExpectKeptRangeIsFresh(roCase.m_szName, *poRider, fn_poFresh);
        poRider->m_fn_vReleaseSpeedRange();
        poRider->m_fn_roGetOrderInterface().m_fn_vSetHandler(nullptr);
    }
    EXPECT_NE(a2_fMax[0], a2_fMax[1]);
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = iModeBefore;
}

namespace
{
// A road that answers its terrain from a route spline, saying so or not.
class CSplineRoad : public CRoad
{
public:
    explicit CSplineRoad(const CSpline *_poSpline, bool _bFixed) : m_poSpline(_poSpline), m_bFixed(_bFixed) {}
    f32x m_fn_fGetHalfSlope(f32x _fPosition) const override { return 0.5f * m_poSpline->fnGetSlope(_fPosition); }
    bool m_fn_bIsPaved(f32x _fPosition) const override { return m_poSpline->fnIsPaved(_fPosition) != 0; }
    f32x m_fn_fGetDirectionChangeAhead(f32x _fPosition) const override { return m_poSpline->fnGetDirectionChangeAhead(_fPosition); }
    f32x m_fn_fGetRoadWidth(f32x _fPosition) const override { return m_poSpline->fnGetRoadWidth(_fPosition); }
    CVector m_fn_oGetWind() const override { return CVector{3.0f, -4.0f, 0.0f}; }
    CVector m_fn_oGetRouteDirection(f32x _fPosition) const override
    {
        return IRS2_CAbstractRace::s_fn_oGetRouteDirection(m_poSpline, _fPosition);
    }
    const CSpline *m_fn_poGetFixedRoute() const override { return m_bFixed ? m_poSpline : nullptr; }
    const CSpline *m_poSpline;
    bool m_bFixed;
};
} // namespace

// Riders of a race with a fixed route read its terrain from the spline and keep it where they
// stand from one step to the next: they ride exactly as riders who ask the race every time,
// over climbs and descents, and when placed elsewhere between two steps.
TEST_F(MotionTest, TerrainKeptFromAFixedRouteRidesAsTheRaceAnswers)
{
    const SRoute oRoute = fn_oProfileRoute({{60.0f, 0.0f}, {60.0f, 0.06f}, {60.0f, -0.04f}, {100.0f, 0.0f}});
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false);
    CGaugePhysio oPhysio;
    std::unique_ptr<IRS2_CNormalCyclist> a2_poRider[2] = {fn_poRider(oFixed, 5.0f), fn_poRider(oAsked, 5.0f)};
    for (auto &rpoRider : a2_poRider)
    {
        rpoRider->m_fn_vSetPhysio(&oPhysio, 0);
        rpoRider->m_fn_vSetWishPower(90.0f);
        rpoRider->m_fSpeed = 8.0f;
    }
    for (i32x iStep = 0; iStep < 400; ++iStep)
    {
        if (iStep == 200)
            for (auto &rpoRider : a2_poRider)
                rpoRider->m_fSplinePosition = 70.0f; // set back onto the climb
        // Elsewhere than where he stands the route itself answers.
        const f32x fBehind = a2_poRider[0]->m_fSplinePosition - 100.0f;
        if (iStep == 300)
            ASSERT_EQ(a2_poRider[0]->m_fn_fGetSlopeAt(fBehind), oAsked.m_fn_fGetHalfSlope(fBehind));
        for (auto &rpoRider : a2_poRider)
        {
            IRS2_CSplineActor::s_fn_vClearRelativeCache();
            rpoRider->m_fn_vClearWishCache();
            rpoRider->m_fn_vComputeForces(0.1f);
            IRS2_CAbstractCyclist::s_fn_vMoveActor(rpoRider.get(), 0.1f);
        }
        const IRS2_CAbstractCyclist &roFixed = *a2_poRider[0], &roAsked = *a2_poRider[1];
        ASSERT_TRUE(fn_bSameBits(roFixed.m_fSplinePosition, roAsked.m_fSplinePosition) &&
                    fn_bSameBits(roFixed.m_fSpeed, roAsked.m_fSpeed) && fn_bSameBits(roFixed.m_fHeadWind, roAsked.m_fHeadWind) &&
                    fn_bSameBits(roFixed.m_fMaxPower, roAsked.m_fMaxPower) &&
                    fn_bSameBits(roFixed.m_fPowerCoeff, roAsked.m_fPowerCoeff) &&
                    fn_bSameBits(roFixed.m_fn_fGetSlopeAt(roFixed.m_fSplinePosition),
                                 oAsked.m_fn_fGetHalfSlope(roAsked.m_fSplinePosition)))
            << "step " << iStep << " at " << roFixed.m_fSplinePosition << " and " << roAsked.m_fSplinePosition;
    }
    // The riders went over the climb and the descent.
    EXPECT_GT(a2_poRider[0]->m_fSplinePosition, 190.0f);
}

namespace
{
// A road that climbs, turns a quarter circle on the climb, narrows and has a cobbled stretch:
// every terrain value a group reads changes along it.
SRoute fn_oBendingRoute()
{
    SRoute oRoute;
    oRoute.m_spStage = new StageData();
    const f32x fSample = CStageConstant::m_fSplineSample;
    f32x fX = 0.0f, fY = 0.0f, fZ = 0.0f, fHeading = 0.0f;
    std::vector<StageData::tdPointPair> &rvecSpline = oRoute.m_spStage->m_vecSpline;
    for (i32x i = 0; i < 160; ++i)
    {
        const f32x fHalfWidth = i < 70 ? 4.0f : 3.0f;
        const f32x fNx = -std::sin(fHeading), fNy = std::cos(fHeading);
        rvecSpline.push_back(StageData::tdPointPair(NiPoint3(fX + fHalfWidth * fNx, fY + fHalfWidth * fNy, fZ),
                                                    NiPoint3(fX - fHalfWidth * fNx, fY - fHalfWidth * fNy, fZ)));
        if (i >= 40 && i < 70)
            fHeading += 0.0523599f; // 3 degrees a sample
        fX += fSample * std::cos(fHeading);
        fY += fSample * std::sin(fHeading);
        fZ += i >= 30 && i < 90 ? 2.0f * 0.05f * fSample : 0.0f;
    }
    rvecSpline.insert(rvecSpline.begin(), rvecSpline.front());
    rvecSpline.push_back(rvecSpline.back());
    oRoute.m_spStage->m_vecPavementSection = {{70.0f, 130.0f}};
    oRoute.m_spStage->fnSetPavementSection3D({{70.0f, 130.0f}});
    oRoute.m_poSpline = std::make_unique<CSpline>(oRoute.m_spStage, 0);
    return oRoute;
}
} // namespace

// A group gathers its riders' slope, paved flag, road width and the bend ahead where each
// stands. Riders of a fixed route answer from what the mover kept, or from the route itself
// where they were put since: both the same bits as riders whose race is asked each time, step
// after step over a climb, a bend and cobbles.
TEST_F(MotionTest, AGroupReadsWhatItsRidersKeptAsTheRaceAnswers)
{
    const SRoute oRoute = fn_oBendingRoute();
    ASSERT_GT(oRoute->fnGetLength(), 250.0f);
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false);
    CGaugePhysio oPhysio;
    const f32x a5_fStart[5] = {60.0f, 52.0f, 47.5f, 40.0f, 31.0f};
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> a2_vecRiders[2];
    CSplineRoad *a2_poRoad[2] = {&oFixed, &oAsked};
    for (i32x iRace = 0; iRace < 2; ++iRace)
        for (f32x fStart : a5_fStart)
        {
            a2_vecRiders[iRace].push_back(fn_poRider(*a2_poRoad[iRace], fStart));
            IRS2_CNormalCyclist &roRider = *a2_vecRiders[iRace].back();
            roRider.m_fn_vSetPhysio(&oPhysio, 0);
            roRider.m_fn_vSetWishPower(90.0f + fStart / 10.0f);
            roRider.m_fSpeed = 9.0f;
        }
    IRS2_CPeloton a2_oGroup[2];
    bool bBend = false, bPaved = false, bClimb = false, bPutOnOtherTerrain = false;
    for (i32x iStep = 0; iStep < 300; ++iStep)
    {
        for (i32x iRace = 0; iRace < 2; ++iRace)
            for (auto &rpoRider : a2_vecRiders[iRace])
            {
                IRS2_CSplineActor::s_fn_vClearRelativeCache();
                rpoRider->m_fn_vClearWishCache();
                rpoRider->m_fn_vComputeForces(0.1f);
                IRS2_CAbstractCyclist::s_fn_vMoveActor(rpoRider.get(), 0.1f);
                // Every seventh step one rider is put back before his group reads him.
                if (iStep % 7 == 3 && rpoRider == a2_vecRiders[iRace][size_t(iStep % 5)])
                {
                    const f32x fWas = rpoRider->m_fSplinePosition;
                    rpoRider->m_fSplinePosition -= 24.5f;
                    bPutOnOtherTerrain = bPutOnOtherTerrain ||
                                         oAsked.m_fn_fGetHalfSlope(fWas) != oAsked.m_fn_fGetHalfSlope(rpoRider->m_fSplinePosition) ||
                                         oAsked.m_fn_bIsPaved(fWas) != oAsked.m_fn_bIsPaved(rpoRider->m_fSplinePosition);
                }
            }
        for (i32x iRace = 0; iRace < 2; ++iRace)
        {
            a2_oGroup[iRace].m_fn_vReset();
            for (auto &rpoRider : a2_vecRiders[iRace])
                a2_oGroup[iRace].m_fn_bAddCyclist(rpoRider.get());
        }
        const IRS2_CPeloton &roFixed = a2_oGroup[0], &roAsked = a2_oGroup[1];
        ASSERT_TRUE(fn_bSameBits(roFixed.m_fHalfSlopeSum, roAsked.m_fHalfSlopeSum) &&
                    fn_bSameBits(roFixed.m_fRoadWidthSum, roAsked.m_fRoadWidthSum) &&
                    fn_bSameBits(roFixed.m_fBendValue, roAsked.m_fBendValue))
            << "step " << iStep << ": slopes " << roFixed.m_fHalfSlopeSum << " and " << roAsked.m_fHalfSlopeSum << ", widths "
            << roFixed.m_fRoadWidthSum << " and " << roAsked.m_fRoadWidthSum << ", bends " << roFixed.m_fBendValue << " and "
            << roAsked.m_fBendValue;
        for (size_t i = 0; i < a2_vecRiders[0].size(); ++i)
        {
            const IRS2_CNormalCyclist &roRider = *a2_vecRiders[0][i], &roOther = *a2_vecRiders[1][i];
            ASSERT_TRUE(fn_bSameBits(roRider.m_fSplinePosition, roOther.m_fSplinePosition) &&
                        fn_bSameBits(roRider.m_fGroupRoadWidth, roOther.m_fGroupRoadWidth) &&
                        fn_bSameBits(roRider.m_fCurveFactor, roOther.m_fCurveFactor))
                << "step " << iStep << " rider " << i;
            // Both reads at once, where he stands and a metre ahead, answer as the race.
            for (f32x fAt : {roRider.m_fSplinePosition, roRider.m_fSplinePosition + 1.0f})
            {
                f32x fSlope;
                bool bPavedHere;
                roRider.m_fn_vReadTerrainAt(fAt, fSlope, bPavedHere);
                ASSERT_TRUE(fn_bSameBits(fSlope, oAsked.m_fn_fGetHalfSlope(fAt)) && bPavedHere == oAsked.m_fn_bIsPaved(fAt) &&
                            fn_bSameBits(roRider.m_fn_fGetSlopeAt(fAt), fSlope) && roRider.m_fn_bIsPavedAt(fAt) == bPavedHere)
                    << "step " << iStep << " rider " << i << " at " << fAt;
            }
            bPaved = bPaved || oAsked.m_fn_bIsPaved(roRider.m_fSplinePosition);
            bClimb = bClimb || oAsked.m_fn_fGetHalfSlope(roRider.m_fSplinePosition) > 0.04f;
        }
        bBend = bBend || roAsked.m_fBendValue > 0.0f;
    }
    // The group went up the climb, round the bend and onto the cobbles, and a rider was put
    // where the terrain he kept no longer held.
    EXPECT_TRUE(bBend && bPaved && bClimb && bPutOnOtherTerrain) << bBend << bPaved << bClimb << bPutOnOtherTerrain;
}

// The manager takes each group's riders as one run, the bends ahead read eight riders at a
// time on the run's route. Over a run longer than two blocks of eight, with riders of a race
// asked each time, nulls, riders put where their kept terrain no longer holds and riders
// riding past the route's end, every rider's curve factor and the group's bend hold the same
// bits as when each rider is taken on his own: so do the manager's run with the riders'
// positions given side by side (the eight lanes past the run's end reading zeros).
TEST_F(MotionTest, ARunTakenAtOnceReadsTheBendsAheadAsEachRiderTakenAlone)
{
    const SRoute oRoute = fn_oBendingRoute();
    const f32x fLength = oRoute->fnGetLength();
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false);
    CGaugePhysio oPhysio;
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
    for (i32x i = 0; i < 21; ++i)
    {
        // From past the end of the route (by the last steps) down to its start, the third rider
        // of another race.
        const f32x fStart = i < 2 ? fLength - 12.0f + 4.0f * f32x(i) : 3.0f + 11.5f * f32x(20 - i);
        vecRiders.push_back(fn_poRider(i == 2 ? oAsked : oFixed, fStart));
        IRS2_CNormalCyclist &roRider = *vecRiders.back();
        roRider.m_fn_vSetPhysio(&oPhysio, 0);
        roRider.m_fn_vSetWishPower(90.0f + f32x(i % 5));
        roRider.m_fSpeed = 9.0f;
    }
    std::vector<IRS2_CAbstractCyclist *> vecRun;
    for (size_t i = 0; i < vecRiders.size(); ++i)
    {
        if (i == 5 || i == 13)
            vecRun.push_back(nullptr);
        vecRun.push_back(vecRiders[i].get());
    }
    const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(true);
    IRS2_CPeloton oAlone, oRun, oGroupRun;
    bool bPastTheEnd = false, bBend = false;
    for (i32x iStep = 0; iStep < 60; ++iStep)
    {
        for (auto &rpoRider : vecRiders)
        {
            IRS2_CSplineActor::s_fn_vClearRelativeCache();
            rpoRider->m_fn_vClearWishCache();
            rpoRider->m_fn_vComputeForces(0.1f);
            IRS2_CAbstractCyclist::s_fn_vMoveActor(rpoRider.get(), 0.1f);
        }
        // Now and then a rider is put back before his group reads him.
        if (iStep % 4 == 1)
            vecRiders[size_t(3 + iStep % 17)]->m_fSplinePosition -= 7.25f;
        oAlone.m_fn_vReset();
        for (IRS2_CAbstractCyclist *poRider : vecRun)
            oAlone.m_fn_bAddCyclist(poRider, &oFixed, 0);
        std::vector<ui32x> vecAlone;
        for (auto &rpoRider : vecRiders)
            vecAlone.push_back(std::bit_cast<ui32x>(rpoRider->m_fCurveFactor));
        oRun.m_fn_vReset();
        ASSERT_EQ(oRun.m_fn_iAddCyclists(vecRun.data(), i32x(vecRun.size()), &oFixed, 0), i32x(vecRiders.size()));
        ASSERT_TRUE(fn_bSameBits(oRun.m_fBendValue, oAlone.m_fBendValue)) << "step " << iStep;
        for (size_t i = 0; i < vecRiders.size(); ++i)
            ASSERT_EQ(std::bit_cast<ui32x>(vecRiders[i]->m_fCurveFactor), vecAlone[i]) << "step " << iStep << " rider " << i;
        std::vector<f32x> vecPositions;
        for (IRS2_CAbstractCyclist *poRider : vecRun)
            vecPositions.push_back(poRider ? poRider->m_fSplinePosition : 0.0f);
        vecPositions.resize(vecPositions.size() + 8, 0.0f);
        oGroupRun.m_fn_vReset();
        i32x iRacing = 0;
        ASSERT_EQ(oGroupRun.m_fn_iTakeGroupRun(vecRun.data(), i32x(vecRun.size()), &oFixed, 0, 0, 0.0f, iRacing, nullptr,
                                               vecPositions.data()),
                  i32x(vecRiders.size()));
        ASSERT_TRUE(fn_bSameBits(oGroupRun.m_fBendValue, oAlone.m_fBendValue)) << "step " << iStep;
        for (size_t i = 0; i < vecRiders.size(); ++i)
            ASSERT_EQ(std::bit_cast<ui32x>(vecRiders[i]->m_fCurveFactor), vecAlone[i]) << "step " << iStep << " rider " << i;
        bPastTheEnd = bPastTheEnd || vecRiders[1]->m_fSplinePosition + 5.0f > fLength;
        bBend = bBend || oAlone.m_fBendValue > 0.0f;
    }
    IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
    EXPECT_TRUE(bPastTheEnd && bBend) << bPastTheEnd << bBend;
}

namespace
{
// A rider who, while his forces are computed, asks his own range, then a range for another
// terrain and wind, then his own again, recording the three.
class CProbingRider : public IRS2_CNormalCyclist
{
public:
    void m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) override
    {
        IRS2_CNormalCyclist::m_fn_vGetForceOfType(_eType, _rfLongitudinal, _rfLateral, _fDt);
        if (_eType != eForceType_Roll)
            return;
        m_fn_vGetSpeedRange(m_a3_fMin[0], m_a3_fMax[0]);
        m_fn_vComputeSpeedRangeAt(m_a3_fMin[1], m_a3_fMax[1], 0.08f, 60.0f, -6.0f, 0.4f, true);
        m_fn_vGetSpeedRange(m_a3_fMin[2], m_a3_fMax[2]);
    }
    f32x m_a3_fMin[3] = {}, m_a3_fMax[3] = {};
};
} // namespace

// While his forces are computed the rider's own range is kept; a range asked in between for
// other inputs is that of those inputs, and his own is his own again afterwards.
TEST_F(MotionTest, OwnSpeedRangeWithinTheForcesAfterARangeForOtherInputs)
{
    CRoad oRoad;
    oRoad.m_fSlope = 0.02f;
    CLimitPhysio oPhysio;
    CProbingRider oRider;
    oRider.m_fn_vResetForRace();
    oRider.m_fn_vSetRace(&oRoad);
    oRider.m_fn_vSetPhysio(&oPhysio, 0);
    oRider.m_fMaxPower = 90.0f;
    oRider.m_fWindSensitivity = IRS2_CAbstractCyclist::s_fn_fGetWindSensitivity(oRoad.m_fSlope);
    oRider.m_fSplinePosition = 10.0f;
    oRider.m_eAction = eAI_Action_FollowCyclist;
    oRider.m_fn_vSetWishPower(70.0f);
    IRS2_CSplineActor::s_fn_vClearRelativeCache();
    oRider.m_fn_vClearWishCache();
    oRider.m_fn_vComputeForces(0.02f);

    auto poFresh = fn_poRider(oRoad, 10.0f);
    poFresh->m_fn_vSetPhysio(&oPhysio, 0);
    f32x fMin, fMax, fOtherMin, fOtherMax;
    poFresh->m_fn_vGetSpeedRange(fMin, fMax);
    auto poOther = fn_poRider(oRoad, 10.0f);
    poOther->m_fn_vSetPhysio(&oPhysio, 0);
    poOther->m_fn_vComputeSpeedRangeAt(fOtherMin, fOtherMax, 0.08f, 60.0f, -6.0f, 0.4f, true);
    for (i32x i : {0, 2})
        EXPECT_TRUE(fn_bSameBits(oRider.m_a3_fMin[i], fMin) && fn_bSameBits(oRider.m_a3_fMax[i], fMax))
            << "ask " << i << ": " << oRider.m_a3_fMin[i] << "-" << oRider.m_a3_fMax[i] << ", fresh " << fMin << "-" << fMax;
    EXPECT_TRUE(fn_bSameBits(oRider.m_a3_fMin[1], fOtherMin) && fn_bSameBits(oRider.m_a3_fMax[1], fOtherMax))
        << oRider.m_a3_fMin[1] << "-" << oRider.m_a3_fMax[1] << ", fresh " << fOtherMin << "-" << fOtherMax;
    EXPECT_FALSE(fn_bSameBits(fMax, fOtherMax));
}

namespace
{
// A winding, rolling road: the edges bend one way then the other and the height rises and falls,
// so every sample has its own direction.
SRoute fn_oWindingRoute(i32x _iSamples)
{
    SRoute oRoute;
    oRoute.m_spStage = new StageData();
    for (i32x i = 0; i < _iSamples; ++i)
    {
        const f32x fA = 0.02f * f32x(i) * std::sin(0.01f * f32x(i));
        const f32x fX = 40.0f * std::sin(fA) + 2.0f * f32x(i), fY = 40.0f * std::cos(fA);
        const f32x fZ = 3.0f * std::sin(0.05f * f32x(i));
        const f32x fNx = std::cos(fA), fNy = -std::sin(fA);
        oRoute.m_spStage->m_vecSpline.push_back(
            StageData::tdPointPair(NiPoint3(fX + 4.0f * fNx, fY + 4.0f * fNy, fZ), NiPoint3(fX - 4.0f * fNx, fY - 4.0f * fNy, fZ)));
    }
    oRoute.m_spStage->m_vecSpline.insert(oRoute.m_spStage->m_vecSpline.begin(), oRoute.m_spStage->m_vecSpline.front());
    oRoute.m_spStage->m_vecSpline.push_back(oRoute.m_spStage->m_vecSpline.back());
    oRoute.m_poSpline = std::make_unique<CSpline>(oRoute.m_spStage, 0);
    return oRoute;
}
} // namespace

// The winds of a whole field worked out four riders at a time are, bit for bit, those each rider
// works out alone: on a winding route, off its ends, at NaN, for riders of a race without a fixed
// route among them, and on a route with a start ramp.
TEST_F(MotionTest, TheFieldsWindsAreEachRidersOwn)
{
    const SRoute oRoute = fn_oWindingRoute(400);
    ASSERT_GT(oRoute->fnGetLength(), 700.0f);
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false);
    std::vector<f32x> vecPositions = {-5.0f, 0.0f, 0.3f, 2.0f, 3.999f, std::nanf(""), oRoute->fnGetLength(),
                                      oRoute->fnGetLength() + 10.0f, std::numeric_limits<f32x>::infinity()};
    for (i32x i = 0; i < 300; ++i)
        vecPositions.push_back(2.37f * f32x(i) + 0.011f * f32x(i % 7));
    for (const bool bRamp : {false, true})
    {
        oRoute->m_bStartRamp = bRamp;
        oRoute->m_fRampStart = 4.0f;
        oRoute->m_fRampEnd = 12.0f;
        oRoute->m_fRampHeight = 1.5f;
        std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
        std::vector<IRS2_CAbstractCyclist *> vecField;
        for (size_t i = 0; i < vecPositions.size(); ++i)
        {
            // Every fifth rider rides a race that answers the terrain itself.
            vecRiders.push_back(fn_poRider(i % 5 == 3 ? oAsked : oFixed));
            IRS2_CAbstractCyclist &roRider = *vecRiders.back();
            roRider.m_fMovedPosition = vecPositions[i];
            roRider.m_fMovedSlope = roRider.m_fn_fGetSlopeAt(vecPositions[i]);
            vecField.push_back(&roRider);
        }
        // Field sizes that leave one, two and three lanes over.
        for (const i32x iCount : {i32x(vecField.size()), 1, 2, 3, 6, 7})
        {
            for (IRS2_CAbstractCyclist *poRider : vecField)
                poRider->m_fHeadWind = poRider->m_fWindSensitivity = -99.0f;
            IRS2_CAbstractCyclist::s_fn_vUpdateWindsAlongRoute(vecField.data(), iCount);
            for (i32x i = 0; i < i32x(vecField.size()); ++i)
            {
                IRS2_CAbstractCyclist &roRider = *vecField[size_t(i)];
                const f32x fHead = roRider.m_fHeadWind, fSensitivity = roRider.m_fWindSensitivity;
                if (i >= iCount)
                {
                    EXPECT_EQ(fHead, -99.0f);
                    continue;
                }
                roRider.m_fn_vUpdateWindAlongRoute();
                ASSERT_TRUE(fn_bSameBits(fHead, roRider.m_fHeadWind) && fn_bSameBits(fSensitivity, roRider.m_fWindSensitivity))
                    << "rider " << i << " at " << roRider.m_fMovedPosition << (bRamp ? " with the ramp" : "") << ": "
                    << fHead << " for " << roRider.m_fHeadWind;
            }
        }
    }
}


// The eight-lane winds (where the processor has AVX2) are, bit for bit, the four-lane ones and
// each rider's own: positions on, off and at the ends of the route and at NaN, and slopes at and
// beyond the sensitivity's bounds, at -0, at infinities and at NaN, in fields that leave every
// count of lanes over.
TEST_F(MotionTest, TheWideWindLanesAreTheFourLanes)
{
    const SRoute oRoute = fn_oWindingRoute(300);
    CSplineRoad oFixed(oRoute.get(), true);
    const f32x fInf = std::numeric_limits<f32x>::infinity(), fNaN = std::nanf("");
    const std::vector<f32x> vecPositions = {-1.0f, 0.0f, 1.0f, 3.999f, 4.0f, fNaN, 250.0f, oRoute->fnGetLength() - 0.01f,
                                            oRoute->fnGetLength(), oRoute->fnGetLength() + 3.0f, fInf, -fInf, 17.3f};
    const std::vector<f32x> vecSlopes = {0.0f, -0.0f, 0.1f, -0.1f, 0.0999f, -0.1001f, 0.5f, -0.7f, fInf, -fInf, fNaN, 0.03f, -0.045f};
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
    std::vector<IRS2_CAbstractCyclist *> vecField;
    for (size_t i = 0; i < vecPositions.size() * vecSlopes.size(); ++i)
    {
        vecRiders.push_back(fn_poRider(oFixed));
        vecRiders.back()->m_fMovedPosition = vecPositions[i % vecPositions.size()];
        vecRiders.back()->m_fMovedSlope = vecSlopes[(i / vecPositions.size() + i) % vecSlopes.size()];
        vecField.push_back(vecRiders.back().get());
    }
    for (const i32x iCount : {i32x(vecField.size()), 1, 5, 8, 9, 15, 20})
    {
        std::vector<std::array<f32x, 2>> vecFour;
        for (i32x i = 0; i < iCount; ++i)
            vecField[size_t(i)]->m_fHeadWind = vecField[size_t(i)]->m_fWindSensitivity = -99.0f;
        IRS2_CAbstractCyclist::s_fn_vUpdateWindsAlongRoute(vecField.data(), iCount, 4);
        for (i32x i = 0; i < iCount; ++i)
            vecFour.push_back({vecField[size_t(i)]->m_fHeadWind, vecField[size_t(i)]->m_fWindSensitivity});
        for (i32x i = 0; i < iCount; ++i)
            vecField[size_t(i)]->m_fHeadWind = vecField[size_t(i)]->m_fWindSensitivity = -99.0f;
        IRS2_CAbstractCyclist::s_fn_vUpdateWindsAlongRoute(vecField.data(), iCount);
        for (i32x i = 0; i < iCount; ++i)
        {
            IRS2_CAbstractCyclist &roRider = *vecField[size_t(i)];
            const f32x fHead = roRider.m_fHeadWind, fSensitivity = roRider.m_fWindSensitivity;
            ASSERT_TRUE(fn_bSameBits(fHead, vecFour[size_t(i)][0]) && fn_bSameBits(fSensitivity, vecFour[size_t(i)][1]))
                << "rider " << i << " of " << iCount << " at " << roRider.m_fMovedPosition << ", slope " << roRider.m_fMovedSlope;
            roRider.m_fn_vUpdateWindAlongRoute();
            ASSERT_TRUE(fn_bSameBits(fHead, roRider.m_fHeadWind) && fn_bSameBits(fSensitivity, roRider.m_fWindSensitivity))
                << "rider " << i << " of " << iCount << " at " << roRider.m_fMovedPosition << ", slope " << roRider.m_fMovedSlope;
        }
    }
}

// What the mover leaves a rider where the speed takes him is what the route and the rider's own
// reads answer there: the road width it keeps, the attack power and drafting factor for his slope
// and surface, and, bit for bit, the winds the field then works out. Riders end on the route, off
// its ends and at NaN; some are put elsewhere, or into another race, between their move and the
// winds; a start ramp and a race that answers the terrain itself take the plain ways.
TEST_F(MotionTest, WhatTheMoverLeavesIsWhatTheRouteAnswersWhereHeStands)
{
    const SRoute oRoute = fn_oWindingRoute(400), oOther = fn_oWindingRoute(60);
    const f32x fLength = oRoute->fnGetLength();
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false), oOtherFixed(oOther.get(), true);
    struct SStart
    {
        f32x m_fPosition, m_fSpeed;
    };
    std::vector<SStart> vecStarts = {{-3.0f, 2.0f},  {0.0f, 0.0f},          {0.0f, 5.0f},           {1.95f, 0.5f},
                                     {3.999f, 9.0f}, {fLength - 0.4f, 9.0f}, {fLength, 3.0f},       {fLength + 5.0f, 4.0f},
                                     {std::nanf(""), 6.0f}};
    for (i32x i = 0; i < 200; ++i)
        vecStarts.push_back({3.61f * f32x(i) + 0.013f * f32x(i % 11), 4.0f + 0.05f * f32x(i % 40)});
    for (const bool bRamp : {false, true})
    {
        oRoute->m_bStartRamp = bRamp;
        oRoute->m_fRampStart = 4.0f;
        oRoute->m_fRampEnd = 12.0f;
        oRoute->m_fRampHeight = 1.5f;
        std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
        std::vector<IRS2_CAbstractCyclist *> vecField;
        for (size_t i = 0; i < vecStarts.size(); ++i)
        {
            vecRiders.push_back(fn_poRider(i % 9 == 4 ? oAsked : oFixed, vecStarts[i].m_fPosition));
            IRS2_CAbstractCyclist &roRider = *vecRiders.back();
            roRider.m_fSpeed = vecStarts[i].m_fSpeed;
            roRider.m_fForceX = roRider.m_fForceY = 0.0f;
            vecField.push_back(&roRider);
        }
        // Four steps: each starts where the one before kept the width and the slope's answers,
        // some within the same route sample, some past it. The road is paved on the odd steps:
        // most riders then stand on the slope they had, on another surface.
        for (i32x iStep = 0; iStep < 4; ++iStep)
        {
            std::fill(oRoute->m_a_iPaved.begin(), oRoute->m_a_iPaved.end(), iStep % 2);
            for (IRS2_CAbstractCyclist *poRider : vecField)
                IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider, 0.1f, false);
            for (size_t i = 0; i < vecField.size(); ++i)
            {
                IRS2_CAbstractCyclist &roRider = *vecField[i];
                if (roRider.m_poWidthRoute && std::bit_cast<ui32x>(roRider.m_fWidthPosition) == std::bit_cast<ui32x>(roRider.m_fMovedPosition))
                    ASSERT_TRUE(fn_bSameBits(roRider.m_fTerrainWidth, roRider.m_poWidthRoute->fnGetRoadWidth(roRider.m_fMovedPosition)))
                        << "rider " << i << " at " << roRider.m_fMovedPosition;
                ASSERT_TRUE(fn_bSameBits(roRider.m_fAttackPower, IRS2_CAbstractCyclist::s_fn_fGetAttackPower(roRider.m_fMovedSlope)))
                    << "rider " << i << " at " << roRider.m_fMovedPosition;
                const bool bPaved = roRider.m_fn_bIsPavedAt(roRider.m_fMovedPosition);
                ASSERT_TRUE(fn_bSameBits(roRider.m_fDraftingFactor,
                                         IRS2_CAbstractCyclist::s_fn_fGetDraftingFactor(roRider.m_fMovedSlope, bPaved)))
                    << "rider " << i << " at " << roRider.m_fMovedPosition;
                // Some are put a little on, or into a race on another route, before the winds.
                if (i % 13 == 5)
                    roRider.m_fMovedPosition += 0.75f;
                if (iStep == 1 && i % 17 == 8)
                    roRider.m_fn_vSetRace(&oOtherFixed);
                roRider.m_fHeadWind = roRider.m_fWindSensitivity = -99.0f;
            }
            IRS2_CAbstractCyclist::s_fn_vUpdateWindsAlongRoute(vecField.data(), i32x(vecField.size()));
            for (size_t i = 0; i < vecField.size(); ++i)
            {
                IRS2_CAbstractCyclist &roRider = *vecField[i];
                const f32x fHead = roRider.m_fHeadWind, fSensitivity = roRider.m_fWindSensitivity;
                roRider.m_fn_vUpdateWindAlongRoute();
                ASSERT_TRUE(fn_bSameBits(fHead, roRider.m_fHeadWind) && fn_bSameBits(fSensitivity, roRider.m_fWindSensitivity))
                    << "rider " << i << " at " << roRider.m_fMovedPosition << " in step " << iStep << (bRamp ? " with the ramp" : "")
                    << ": " << fHead << " for " << roRider.m_fHeadWind;
            }
        }
        std::fill(oRoute->m_a_iPaved.begin(), oRoute->m_a_iPaved.end(), 0);
    }
}

// A group takes a run of riders from what each kept where the mover left him, reading the bend
// ahead from a route it holds on to while the riders' route stays the same: the same bits as the
// same riders with nothing kept, each read from his race. The run mixes two fixed routes (the
// route changes rider after rider), a race asked each time, riders put elsewhere since the move,
// and riders off the ends and at NaN.
TEST_F(MotionTest, ARunOfRidersOnTwoRoutesReadsWhatEachRiderReads)
{
    const SRoute oRoute = fn_oWindingRoute(400), oOther = fn_oBendingRoute();
    CSplineRoad oFixed(oRoute.get(), true), oOtherFixed(oOther.get(), true), oAsked(oRoute.get(), false);
    CSplineRoad *a5_poRoad[5] = {&oFixed, &oFixed, &oOtherFixed, &oFixed, &oAsked};
    std::vector<std::unique_ptr<IRS2_CNormalCyclist>> vecRiders;
    std::vector<IRS2_CAbstractCyclist *> vecRun;
    std::vector<f32x> vecStarts = {-3.0f, oRoute->fnGetLength() + 2.0f, std::nanf("")};
    for (i32x i = 0; i < 90; ++i)
        vecStarts.push_back(f32x(90 - i) * 2.71f + 0.013f * f32x(i % 11));
    for (size_t i = 0; i < vecStarts.size(); ++i)
    {
        vecRiders.push_back(fn_poRider(*a5_poRoad[i % 5], vecStarts[i]));
        IRS2_CNormalCyclist &roRider = *vecRiders.back();
        roRider.m_fSpeed = 3.0f + 0.1f * f32x(i % 30);
        roRider.m_fForceX = roRider.m_fForceY = 0.0f;
        IRS2_CAbstractCyclist::s_fn_vMoveActor(&roRider, 0.1f, false);
        if (i % 13 == 6)
            roRider.m_fSplinePosition += 0.75f;
        vecRun.push_back(&roRider);
    }
    // Every field of the group and of its riders the reads feed, as bits.
    const auto fn_vecAdd = [&](bool _bWide) {
        for (auto &rpoRider : vecRiders)
            rpoRider->m_fGroupRoadWidth = rpoRider->m_fCurveFactor = rpoRider->m_fDistanceFromGroupHead = -7.0f;
        IRS2_CPeloton oGroup;
        const bool bWideBefore = IRS2_CPeloton::s_fn_bUseWideAdd(_bWide);
        EXPECT_EQ(oGroup.m_fn_iAddCyclists(vecRun.data(), i32x(vecRun.size()), &oFixed, 0), i32x(vecRun.size()));
        IRS2_CPeloton::s_fn_bUseWideAdd(bWideBefore);
        std::vector<ui32x> vecBits;
        for (f32x fValue : {oGroup.m_fSpeedSum, oGroup.m_fHalfSlopeSum, oGroup.m_fRoadWidthSum, oGroup.m_fBendValue})
            vecBits.push_back(std::bit_cast<ui32x>(fValue));
        for (auto &rpoRider : vecRiders)
            for (f32x fValue : {rpoRider->m_fGroupRoadWidth, rpoRider->m_fCurveFactor, rpoRider->m_fDistanceFromGroupHead})
                vecBits.push_back(std::bit_cast<ui32x>(fValue));
        return vecBits;
    };
    i32x iKept = 0;
    for (IRS2_CAbstractCyclist *poRider : vecRun)
    {
        const CSpline *poRoute = poRider->m_fn_poGetRoute();
        iKept += poRoute && poRider->m_fn_bTerrainKeptAt(poRider->m_fSplinePosition, poRoute) && poRider->m_poWidthRoute == poRoute &&
                 fn_bSameBits(poRider->m_fWidthPosition, poRider->m_fSplinePosition);
    }
    EXPECT_GT(iKept, 50);
    // Both builds of the group add (AVX2 where the processor has it), the kept reads then the asked.
    const std::vector<ui32x> vecKept = fn_vecAdd(false), vecKeptWide = fn_vecAdd(true);
    for (auto &rpoRider : vecRiders)
    {
        rpoRider->m_bTerrainKept = false;
        rpoRider->m_poWidthRoute = nullptr;
    }
    const std::vector<ui32x> vecRead = fn_vecAdd(false), vecReadWide = fn_vecAdd(true);
    for (const std::vector<ui32x> *pvecOther : {&vecRead, &vecKeptWide, &vecReadWide})
    {
        ASSERT_EQ(vecKept.size(), pvecOther->size());
        for (size_t i = 0; i < vecKept.size(); ++i)
            ASSERT_EQ(vecKept[i], (*pvecOther)[i]) << "word " << i << (pvecOther == &vecRead ? "" : ", wide");
    }
    // The bends were not all nothing: the reader was read.
    EXPECT_GT(std::bit_cast<f32x>(vecKept[3]), 0.0f);
}

// A field moved at once (each rider's width, slope and paved flag ahead made before the moves,
// four at a time where four in a row ride one route, the winds after each few moves) ends, bit
// for bit, where the same riders moved one by one end, with the same winds: riders pushed on,
// held back, with a force that is not a number, in bends, on two fixed routes mixed or on one,
// in a race asked each time, off the route's ends and at NaN, on paved and unpaved steps, with
// and without a start ramp.
TEST_F(MotionTest, AFieldMovedAtOnceEndsAsEachRiderMovedAlone)
{
    const SRoute oRoute = fn_oWindingRoute(400), oOther = fn_oWindingRoute(60);
    const f32x fLength = oRoute->fnGetLength();
    CSplineRoad oFixed(oRoute.get(), true), oAsked(oRoute.get(), false), oOtherFixed(oOther.get(), true);
    CSplineRoad *const a2_a5_poRoad[2][5] = {{&oFixed, &oFixed, &oOtherFixed, &oFixed, &oAsked},
                                             {&oFixed, &oFixed, &oFixed, &oFixed, &oFixed}};
    std::vector<f32x> vecStarts = {-3.0f, 0.0f, 1.95f, fLength - 0.4f, fLength, fLength + 5.0f, std::nanf("")};
    for (i32x i = 0; i < 110; ++i)
        vecStarts.push_back(6.93f * f32x(i) + 0.013f * f32x(i % 11));
    const f32x a6_fPower[6] = {50.0f, 100.0f, 102.5f, 104.9f, 105.0f, 300.0f};
    const f32x a5_fForce[5] = {0.0f, 1.5f, -2.0f, std::nanf(""), 40.0f};
    // The mixed routes then the one route, each without and with the ramp.
    for (i32x iCase = 0; iCase < 4; ++iCase)
    {
        CSplineRoad *const(&a5_poRoad)[5] = a2_a5_poRoad[iCase / 2];
        const bool bRamp = iCase % 2 != 0;
        oRoute->m_bStartRamp = bRamp;
        oRoute->m_fRampStart = 4.0f;
        oRoute->m_fRampEnd = 12.0f;
        oRoute->m_fRampHeight = 1.5f;
        std::vector<std::unique_ptr<IRS2_CNormalCyclist>> a2_vecRiders[2];
        std::vector<IRS2_CAbstractCyclist *> a2_vecField[2];
        for (i32x iField = 0; iField < 2; ++iField)
            for (size_t i = 0; i < vecStarts.size(); ++i)
            {
                a2_vecRiders[iField].push_back(fn_poRider(*a5_poRoad[i % 5], vecStarts[i]));
                IRS2_CAbstractCyclist &roRider = *a2_vecRiders[iField].back();
                roRider.m_fSpeed = 2.0f + 0.3f * f32x(i % 37);
                roRider.m_fLine = 0.05f + 0.009f * f32x(i % 100);
                roRider.m_fForceX = a5_fForce[i % 5];
                roRider.m_fForceY = 0.2f - 0.05f * f32x(i % 9);
                roRider.m_fCurrentPower = a6_fPower[i % 6];
                roRider.m_oCarac.m_fAcceleration = 10.0f * f32x(i % 11);
                roRider.m_fCurveFactor = i % 7 == 3 ? 0.9f : 0.0f;
                a2_vecField[iField].push_back(&roRider);
            }
        const i32x iCount = i32x(vecStarts.size());
        for (i32x iStep = 0; iStep < 4; ++iStep)
        {
            std::fill(oRoute->m_a_iPaved.begin(), oRoute->m_a_iPaved.end(), iStep % 2);
            IRS2_CAbstractCyclist::s_fn_vSenseAndMoveRiders(a2_vecField[0].data(), iCount, 0.1f);
            for (IRS2_CAbstractCyclist *poRider : a2_vecField[1])
            {
                poRider->m_fn_vUpdateSensation(0.1f);
                IRS2_CAbstractCyclist::s_fn_vMoveActor(poRider, 0.1f, true);
            }
            for (i32x i = 0; i < iCount; ++i)
            {
                const IRS2_CAbstractCyclist &roAtOnce = *a2_vecField[0][i], &roAlone = *a2_vecField[1][i];
                const f32x a2_a13_fEnd[2][13] = {
                    {roAtOnce.m_fSplinePosition, roAtOnce.m_fSpeed, roAtOnce.m_fLine, roAtOnce.m_fSplineAcceleration,
                     roAtOnce.m_fTerrainWidth, roAtOnce.m_fWidthPosition, roAtOnce.m_fTerrainSlope, roAtOnce.m_fMovedSlope,
                     roAtOnce.m_fMaxPower, roAtOnce.m_fDraftingFactor, roAtOnce.m_fAttackPower, roAtOnce.m_fHeadWind,
                     roAtOnce.m_fWindSensitivity},
                    {roAlone.m_fSplinePosition, roAlone.m_fSpeed, roAlone.m_fLine, roAlone.m_fSplineAcceleration,
                     roAlone.m_fTerrainWidth, roAlone.m_fWidthPosition, roAlone.m_fTerrainSlope, roAlone.m_fMovedSlope,
                     roAlone.m_fMaxPower, roAlone.m_fDraftingFactor, roAlone.m_fAttackPower, roAlone.m_fHeadWind,
                     roAlone.m_fWindSensitivity}};
                for (i32x iField = 0; iField < 13; ++iField)
                    ASSERT_TRUE(fn_bSameBits(a2_a13_fEnd[0][iField], a2_a13_fEnd[1][iField]))
                        << "field " << iField << " of rider " << i << " in step " << iStep << (bRamp ? " with the ramp" : "")
                        << (iCase < 2 ? "" : " on one route") << ": "
                        << a2_a13_fEnd[0][iField] << " for " << a2_a13_fEnd[1][iField];
                ASSERT_EQ(roAtOnce.m_bTerrainPaved, roAlone.m_bTerrainPaved) << "rider " << i << " in step " << iStep;
                ASSERT_EQ(roAtOnce.m_poWidthRoute, roAlone.m_poWidthRoute) << "rider " << i << " in step " << iStep;
            }
        }
        std::fill(oRoute->m_a_iPaved.begin(), oRoute->m_a_iPaved.end(), 0);
    }
}
