// Rider physiology: the stores and their thresholds, feeding, heart rate, the défaillance gauge
// and the queries of the three classes.
#include "IRS_TestSupport.h"
#include "inraceserver/CyclistNormalPhysio.h"
#include "inraceserver/CyclistNormalPhysioStep.h"
#include "inraceserver/CyclistTeamTimeTrialPhysio.h"
#include "inraceserver/CyclistTimeTrialPhysio.h"
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace IRS_Test;

namespace
{
// Endurance 60, recovery 50, sprint 40: Emax 540000, Bmax 6500, Cmax 5000.
CyclistNormalPhysio fn_oRider()
{
    // The rider comes back by value, so a test gets its own copy to change freely. The return code
    // is checked with EXPECT_EQ because the ASSERT macros return without a value and would not
    // compile in a function that returns a rider.
    CyclistNormalPhysio oPhysio;
    EXPECT_EQ(oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f), 0);
    return oPhysio;
}

// Steps a rider through the base class reference, so the same helper drives the normal, time-trial
// and team time-trial riders. It stands for a rider who is not a player's, following a cyclist,
// with the four multipliers at a neutral 1; a test that needs another action, player flag or
// multiplier calls m_fn_vUpdatePhysio itself.
void fn_vStep(CyclistPhysio &_roPhysio, f32x _fEffort, f32x _fDt = 0.25f,
              eSensationType _eSensation = eSensationType_Normal, f32x _fMaxPower = 100.0f)
{
    _roPhysio.m_fn_vUpdatePhysio(_fEffort, _fDt, eAI_Action_FollowCyclist, 0, _eSensation, 1.0f, 1.0f, 1.0f, 1.0f,
                                 _fMaxPower);
}
} // namespace

TEST(Physiology, Initialisation)
{
    // The stores start full, so a test of recovery must first lower them, and a test of drain can
    // measure from the maximum.
    const CyclistNormalPhysio oPhysio = fn_oRider();
    EXPECT_EQ(oPhysio.m_fEnergyMax, 540000.0f);
    EXPECT_EQ(oPhysio.m_fEnergy, 540000.0f);
    EXPECT_EQ(oPhysio.m_fBoostMax, 6500.0f);
    EXPECT_EQ(oPhysio.m_fBurstMax, 5000.0f);
    EXPECT_EQ(oPhysio.m_fHeartRate, 110.0f);
    EXPECT_EQ(oPhysio.m_fSprintReserve, 150.0f);
    EXPECT_EQ(oPhysio.m_fLastInitValue, 1.0f);
    // A quarter of the way from 15 down to 0.85: 15 - 0.25 x 14.15 = 11.4625. It is compared with
    // a tolerance because neither 0.85 nor the product is exact in binary.
    EXPECT_FLOAT_EQ(oPhysio.m_fSprintCoefficient, 15.0f + 0.25f * (0.85f - 15.0f));
    EXPECT_EQ(oPhysio.m_iSuppliesLeft, 4);
}

TEST(Physiology, AnEffortOf40RefillsBoostAndBurstAndNeverDrainsEnergy)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    // Both stores start low enough to show the refill. The run lasts 600 x 0.25 = 150 seconds: the
    // burst gains 36 per second and is full after 4500 / 36 = 125 seconds, while the boost gains
    // 32 per second and ends at 5800, still under its 6500.
    oPhysio.m_fBoost = 1000.0f;
    oPhysio.m_fBurst = 500.0f;
    for (i32x i = 0; i < 600; ++i)
    {
        // The values before the step are kept so that a fall in a single step shows, even if later
        // steps would make up for it.
        const f32x fBoost = oPhysio.m_fBoost, fBurst = oPhysio.m_fBurst;
        fn_vStep(oPhysio, 40.0f);
        // Exact equality holds because energy pays for effort above 50, and 40 asks nothing of it.
        EXPECT_EQ(oPhysio.m_fEnergy, 540000.0f);
        EXPECT_GE(oPhysio.m_fBoost, fBoost);
        EXPECT_GE(oPhysio.m_fBurst, fBurst);
    }
    // Burst: 4 x 0.15 x (100 - 40) per second; boost: 4 x 0.2 x (80 - 40) per second, both capped.
    EXPECT_EQ(oPhysio.m_fBurst, 5000.0f);
    // The tolerance of 1 covers the rounding gathered over 600 float additions.
    EXPECT_NEAR(oPhysio.m_fBoost, 1000.0f + 150.0f * 32.0f, 1.0f);
}

TEST(Physiology, AtEffort120TheBurstStorePaysAbove100ThenTheBoostAbove80)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    const f32x fDt = 0.25f;
    // With a step of 0.25 the burst loses 120, the boost 30 and the energy 450. The differences
    // are taken from the full maxima, so this has to be the first step after initialisation.
    fn_vStep(oPhysio, 120.0f, fDt);
    // Burst: 4 x 6 x dt x 20; boost pays 80..100: 4 x 1.5 x dt x 20; energy pays 50..80.
    EXPECT_FLOAT_EQ(5000.0f - oPhysio.m_fBurst, 4.0f * 6.0f * fDt * 20.0f);
    EXPECT_FLOAT_EQ(6500.0f - oPhysio.m_fBoost, 4.0f * 1.5f * fDt * 20.0f);
    // Energy pays for 30 points of effort, not 70: the part above 80 is carried by the other two
    // stores as long as they hold something.
    EXPECT_FLOAT_EQ(540000.0f - oPhysio.m_fEnergy, 4.0f * 15.0f * fDt * 30.0f);

    // Once the burst store is empty the boost pays everything above 80.
    oPhysio.m_fBurst = 0.0f;
    // The boost has already paid in the first step, so its level is read again before the next
    // one. This time it pays for 40 points instead of 20: 4 x 1.5 x 0.25 x 40 = 60.
    const f32x fBoost = oPhysio.m_fBoost;
    fn_vStep(oPhysio, 120.0f, fDt);
    EXPECT_EQ(oPhysio.m_fBurst, 0.0f);
    EXPECT_FLOAT_EQ(fBoost - oPhysio.m_fBoost, 4.0f * 1.5f * fDt * 40.0f);
    // An empty burst store lowers the limit to 100, the level above which that store would have
    // paid.
    EXPECT_EQ(oPhysio.m_fn_fGetValue(IRS2_PHYSIO_VALUE_EffortLimit), 100.0f);

    // With the boost empty too, 30 % of what is left above 80 reaches the energy store.
    oPhysio.m_fBoost = 0.0f;
    // Here 80 + 0.3 x 40 = 92 counts as the effort, 42 above the energy threshold of 50, so the
    // step costs 4 x 15 x 0.25 x 42 = 630. The other 70 % of the excess is charged to no store.
    const f32x fEnergy = oPhysio.m_fEnergy;
    fn_vStep(oPhysio, 120.0f, fDt);
    EXPECT_FLOAT_EQ(fEnergy - oPhysio.m_fEnergy, 4.0f * 15.0f * fDt * (80.0f + 0.3f * 40.0f - 50.0f));
    // Burst and boost are both empty now, and the lower of their two limits, 80, is the one
    // answered.
    EXPECT_EQ(oPhysio.m_fn_fGetValue(IRS2_PHYSIO_VALUE_EffortLimit), 80.0f);
}

// Follows one supply from the moment it is taken to its end, then the overflow into the boost,
// then the count of supplies down to nothing.
TEST(Physiology, ASupplyAdds400000Over12SecondsAndTheExcessGoesToTheBoost)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    // At 100000 the whole supply fits under the maximum of 540000, so nothing spills into the
    // boost in this first part.
    oPhysio.m_fEnergy = 100000.0f;
    ASSERT_TRUE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_CanEat));
    // This query changes the rider: when it answers 1 it has used up a supply and started the
    // meal. ASSERT is used because the steps below mean nothing unless the meal has begun.
    ASSERT_EQ(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 1);
    EXPECT_EQ(oPhysio.m_iSuppliesLeft, 3);
    EXPECT_TRUE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating));
    // While eating: no second supply, not exhausted, cannot eat.
    EXPECT_EQ(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 0);
    // The refused attempt must also leave the count alone, which the next line checks.
    EXPECT_FALSE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_CanEat));
    EXPECT_EQ(oPhysio.m_iSuppliesLeft, 3);
    // 48 steps of 0.25 make the 12 seconds of the meal, about 8333 of energy a step. Effort 40
    // draws nothing from the energy store, so the gain seen is the supply alone.
    for (i32x i = 0; i < 48; ++i)
        fn_vStep(oPhysio, 40.0f);
    EXPECT_FALSE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_Eating));
    EXPECT_NEAR(oPhysio.m_fEnergy, 100000.0f + 400000.0f, 1.0f);
    // One step beyond the end must add nothing more.
    fn_vStep(oPhysio, 40.0f);
    EXPECT_NEAR(oPhysio.m_fEnergy, 500000.0f, 1.0f);

    // Near the maximum the rest goes to the boost at 2 % (a recovery of 100: Bmax 8500).
    CyclistNormalPhysio oFull;
    // The larger boost store is needed to see the overflow whole: 40000 of the supply fills the
    // energy, and 2 % of the other 360000 is 7200, which on top of 1000 gives 8200. A maximum of
    // 6500 would cut that off.
    oFull.m_fn_iInitPhysio(60.0f, 100.0f, 40.0f, 55.0f, 70.0f, 1.0f);
    oFull.m_fEnergy = 500000.0f;
    oFull.m_fBoost = 1000.0f;
    // The forecast is asked before the supply is taken and must agree with what the feeding then
    // does: 8200 / 8500 is about 96.5 %.
    EXPECT_FLOAT_EQ(oFull.m_fn_fGetValue(IRS2_PHYSIO_VALUE_BoostAfterSupply),
                    (0.02f * 360000.0f + 1000.0f) / 8500.0f * 100.0f);
    ASSERT_EQ(oFull.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 1);
    // At effort 50 without boost recovery no store moves but by the feeding.
    for (i32x i = 0; i < 48; ++i)
        oFull.m_fn_vUpdatePhysio(50.0f, 0.25f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 1.0f, 1.0f, 1.0f,
                                 0.0f, 100.0f);
    // Energy stops exactly at its maximum, while the boost is checked with a tolerance because its
    // share arrives in many small additions.
    EXPECT_EQ(oFull.m_fEnergy, 540000.0f);
    EXPECT_NEAR(oFull.m_fBoost, 1000.0f + 0.02f * 360000.0f, 2.0f);
    // Every supply is taken once.
    EXPECT_EQ(oFull.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 1);
    // Clearing the time left ends the meal without stepping the rider; otherwise the next attempt
    // would be refused because he is still eating. His energy is already full, so a full store
    // does not stop a supply from being taken.
    oFull.m_fEatingTimeLeft = 0.0f;
    EXPECT_EQ(oFull.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 1);
    oFull.m_fEatingTimeLeft = 0.0f;
    EXPECT_EQ(oFull.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 1);
    oFull.m_fEatingTimeLeft = 0.0f;
    // The four supplies went at the four successful attempts above, so the fifth is refused
    // although no meal is running.
    EXPECT_EQ(oFull.m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply), 0);
    EXPECT_EQ(oFull.m_fn_iGetValue(IRS2_PHYSIO_VALUE_SuppliesLeft), 0);
}

TEST(Physiology, TheDefaillanceGaugeByHeartRate)
{
    // Maximum power 100: rise factor 0.8 x (0.35 x supplies used + 0.1) x (1 at half boost),
    // recovery factor 1 x (0.35 x supplies left + 0.1). One supply used, three left.
    struct SCase
    {
        // Heart rate set directly on the rider; the gauge step reads it as it stands.
        f32x m_fHeartRate;
        f32x m_fRate; // per second, times the rise or recovery factor
    };
    // One supply used gives 0.8 x (0.35 x 1 + 0.1) = 0.36 for the rise, and three left give 0.35 x
    // 3 + 0.1 = 1.15 for the recovery. So supplies used speed up the rise and supplies in hand
    // speed up the recovery.
    const f32x fRise = 0.8f * 0.45f, fRecovery = 1.15f;
    // One or more points from each band of the curve. Between 164 and 166, both ends included, the
    // gauge stands still; below it cools, above it rises, faster the further the heart rate is
    // from that range.
    const SCase a_oCases[] = {
        {120.0f, -2.4f * fRecovery}, {152.5f, -1.8f * fRecovery}, {157.5f, -0.8f * fRecovery},
        {162.0f, -0.2f * fRecovery}, {164.0f, 0.0f},              {165.0f, 0.0f},
        {166.0f, 0.0f},              {168.0f, 0.1f * fRise},      {175.0f, 0.8f * fRise},
        {185.0f, 1.7f * fRise},      {192.5f, 2.1f * fRise},      {200.0f, 2.2f * fRise},
    };
    for (const SCase &roCase : a_oCases)
    {
        CyclistNormalPhysio oPhysio = fn_oRider();
        oPhysio.m_iSuppliesLeft = 3;
        oPhysio.m_fBoost = 0.5f * oPhysio.m_fBoostMax;
        // A gauge of 60 over a floor of 50 leaves room both ways. The strongest cooling takes 0.5
        // x 2.4 x 1.15 = 1.38 and the strongest rise adds 0.5 x 2.2 x 0.36 = 0.396, so neither the
        // floor nor the next one at 75 interferes.
        oPhysio.m_fDefaillance = 60.0f;
        oPhysio.m_fDefaillanceFloor = 50.0f;
        oPhysio.m_fHeartRate = roCase.m_fHeartRate;
        oPhysio.m_fn_vUpdateDefaillance(0.5f, 100.0f, eAI_Action_FollowCyclist, 0);
        EXPECT_NEAR(oPhysio.m_fDefaillance, 60.0f + 0.5f * roCase.m_fRate, 1e-5f) << roCase.m_fHeartRate;
    }
    // A player's rider in free effort rises 2.5 times as fast; a full boost halves the rise.
    CyclistNormalPhysio oPlayer = fn_oRider();
    oPlayer.m_iSuppliesLeft = 3;
    oPlayer.m_fBoost = 0.5f * oPlayer.m_fBoostMax;
    oPlayer.m_fHeartRate = 200.0f;
    // The gauge starts at 0 and one second at 200 adds 2.5 x 2.2 x 0.36 = 1.98.
    oPlayer.m_fn_vUpdateDefaillance(1.0f, 100.0f, eAI_Action_FreeEffort, 1);
    EXPECT_NEAR(oPlayer.m_fDefaillance, 2.5f * 2.2f * fRise, 1e-5f);
    oPlayer.m_fBoost = oPlayer.m_fBoostMax;
    oPlayer.m_fDefaillance = 0.0f;
    // The player flag is still set but the action is no longer free effort, so the 2.5 must not
    // apply: the flag alone does not bring it. What is left is 0.5 x 2.2 x 0.36 = 0.396.
    oPlayer.m_fn_vUpdateDefaillance(1.0f, 100.0f, eAI_Action_FollowCyclist, 1);
    EXPECT_NEAR(oPlayer.m_fDefaillance, 0.5f * 2.2f * fRise, 1e-5f);
}

TEST(Physiology, TheUpdateMovesTheGaugeAsTheGaugeStepDoesAtTheNewHeartRate)
{
    // The update steps the gauge after the heart rate and the stores: the same step as
    // m_fn_vUpdateDefaillance on the updated rider, bit for bit, on every band of the curve.
    struct SCase
    {
        // Both averages are set alike, so the heart rate starts settled at this value and one
        // short step keeps it near the band the case is meant for.
        f32x m_fAverage; // both heart rate averages before the step
        f32x m_fEffort;
        f32x m_fMaxPower;
        eAI_Action m_eAction;
        i32x m_bPlayer;
        i32x m_iSuppliesLeft;
        f32x m_fBoostShare;
    };
    const SCase a_oCases[] = {
        {110.0f, 20.0f, 100.0f, eAI_Action_FollowCyclist, 0, 4, 1.0f},
        {148.0f, 60.0f, 75.0f, eAI_Action_FollowCyclist, 0, 3, 0.6f},
        {153.0f, 70.0f, 50.0f, eAI_Action_FreeEffort, 1, 2, 0.2f},
        {158.0f, 80.0f, 90.0f, eAI_Action_FollowCyclist, 0, 1, 0.8f},
        {162.0f, 85.0f, 100.0f, eAI_Action_FreeEffort, 0, 0, 0.5f},
        {165.0f, 95.0f, 100.0f, eAI_Action_FollowCyclist, 0, 2, 0.5f},
        {168.0f, 110.0f, 60.0f, eAI_Action_FreeEffort, 1, 2, 0.7f},
        {175.0f, 120.0f, 100.0f, eAI_Action_FreeEffort, 1, 1, 0.3f},
        {185.0f, 130.0f, 80.0f, eAI_Action_FollowCyclist, 0, 0, 0.9f},
        {192.0f, 135.0f, 100.0f, eAI_Action_FreeEffort, 1, 3, 0.1f},
        {199.0f, 150.0f, 100.0f, eAI_Action_FollowCyclist, 0, 4, 0.0f},
    };
    for (const SCase &roCase : a_oCases)
        for (const f32x fGauge : {10.0f, 60.0f, 99.9f})
        {
            CyclistNormalPhysio oUpdated = fn_oRider();
            // The heart rate and its two averages have to be set together, because the update
            // works the new heart rate out from the averages.
            oUpdated.m_fHeartRate = oUpdated.m_fHeartRateAverage15 = oUpdated.m_fHeartRateAverage6 = roCase.m_fAverage;
            oUpdated.m_iSuppliesLeft = roCase.m_iSuppliesLeft;
            oUpdated.m_fBoost = roCase.m_fBoostShare * oUpdated.m_fBoostMax;
            oUpdated.m_fDefaillance = fGauge;
            // Keeps the floor at or below the gauge: 0 for a gauge of 10, and 50 for 60 and 99.9.
            oUpdated.m_fDefaillanceFloor = fGauge < 50.0f ? 0.0f : 50.0f;
            // Taken after the case is set up and before the step, to give back the gauge's own
            // state later.
            const CyclistNormalPhysio oBefore = oUpdated;
            oUpdated.m_fn_vUpdatePhysio(roCase.m_fEffort, 0.02f, roCase.m_eAction, roCase.m_bPlayer, eSensationType_Normal,
                                        1.0f, 1.0f, 1.0f, 1.0f, roCase.m_fMaxPower);
            // The updated rider with the gauge put back, stepped through the public door.
            CyclistNormalPhysio oStepped = oUpdated;
            // The gauge's state is three fields: its value, its floor and the time a défaillance
            // has left. All three go back, while the heart rate, boost and supplies stay as the
            // update left them, since those are what the gauge step reads. Had the update moved
            // the gauge before the heart rate or the stores, the two results would differ.
            oStepped.m_fDefaillance = oBefore.m_fDefaillance;
            oStepped.m_fDefaillanceFloor = oBefore.m_fDefaillanceFloor;
            oStepped.m_fDefaillanceTimeLeft = oBefore.m_fDefaillanceTimeLeft;
            oStepped.m_fn_vUpdateDefaillance(0.02f, roCase.m_fMaxPower, roCase.m_eAction, roCase.m_bPlayer);
            // Bits are compared, not values: an ordinary float comparison takes +0 and -0 for
            // equal and holds a NaN different from itself.
            EXPECT_EQ(std::bit_cast<ui32x>(oUpdated.m_fDefaillance), std::bit_cast<ui32x>(oStepped.m_fDefaillance))
                << roCase.m_fAverage << " " << fGauge;
            EXPECT_EQ(std::bit_cast<ui32x>(oUpdated.m_fDefaillanceFloor), std::bit_cast<ui32x>(oStepped.m_fDefaillanceFloor))
                << roCase.m_fAverage << " " << fGauge;
            EXPECT_EQ(std::bit_cast<ui32x>(oUpdated.m_fDefaillanceTimeLeft),
                      std::bit_cast<ui32x>(oStepped.m_fDefaillanceTimeLeft))
                << roCase.m_fAverage << " " << fGauge;
        }
}

TEST(Physiology, TheUpdateWithChecksOffLeavesTheBitsOfTheCheckedUpdate)
{
    // As delivered the checks are off and the update runs its instance without them (called, or
    // inline as the cyclist managers run it): over efforts below, at and above each threshold
    // (and NaN, which the checks report), near-empty stores, energy shares about a tenth and a
    // whole (where the unchecked instance takes its short way), feeding, a défaillance running
    // out, a player's free effort and a rider on fire, every field must hold the bits of the
    // checked update's; the inline step given a call that answers the player's flag and the
    // step's time terms made once (as the cyclist managers give them) too.
    struct SModeOff
    {
        // The member is filled before the constructor's body runs, so it holds the mode from
        // before the change, and the destructor puts that back when the scope ends.
        const i32x m_iSaved = g_a2_iAssertMode[ASSERT_C_iKindAssert];
        SModeOff() { fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff); }
        ~SModeOff() { fn_vAssertSetMode(ASSERT_C_iKindAssert, m_iSaved); }
    };
    struct SCase
    {
        // Shares of each store's maximum, turned into amounts when the rider is built: an energy
        // share of 0.07 is 37800 of 540000.
        f32x m_fEnergyShare, m_fBoostShare, m_fBurstShare;
        f32x m_fEatingTimeLeft, m_fDefaillanceTimeLeft, m_fHeartRate;
        eAI_Action m_eAction;
        i32x m_bPlayer;
        eSensationType m_eSensation;
        f32x m_fMaxPower;
    };
    // A time left of 0.01 runs out inside the first step, even the short one of 0.02, while 6 and
    // 12 seconds outlast the three steps. The shares 0.10001 and 0.09999 lie just either side of a
    // tenth, and 1.5 starts above the maximum.
    const SCase a_oCases[] = {
        {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 110.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 100.0f},
        {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 170.0f, eAI_Action_FreeEffort, 1, eSensationType_OnFire, 75.0f},
        {0.07f, 0.02f, 0.001f, 0.0f, 0.0f, 192.0f, eAI_Action_FreeEffort, 1, eSensationType_Normal, 40.0f},
        {0.03f, 0.0f, 0.0f, 6.0f, 0.0f, 158.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 100.0f},
        {0.99f, 0.99f, 1.0f, 0.01f, 0.0f, 150.0f, eAI_Action_FollowCyclist, 0, eSensationType_OnFire, 60.0f},
        {0.3f, 0.8f, 0.2f, 0.0f, 0.01f, 181.0f, eAI_Action_FreeEffort, 0, eSensationType_Normal, 100.0f},
        {0.3f, 0.8f, 0.2f, 0.0f, 12.0f, 200.0f, eAI_Action_FreeEffort, 1, eSensationType_Normal, 100.0f},
        {0.1f, 0.6f, 0.7f, 0.0f, 0.0f, 165.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 90.0f},
        {0.10001f, 0.6f, 0.7f, 0.0f, 0.0f, 175.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 90.0f},
        {0.09999f, 0.6f, 0.7f, 0.0f, 0.0f, 140.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 90.0f},
        {0.99999f, 1.0f, 1.0f, 0.0f, 0.0f, 110.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 100.0f},
        {1.5f, 1.0f, 1.0f, 0.0f, 0.0f, 110.0f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 100.0f},
    };
    const f32x a_fEffort[] = {-5.0f, 0.0f, 40.0f, 50.0f, 50.5f, 80.0f, 99.0f, 100.0f, 101.0f, 135.0f, 180.0f, 300.0f,
                              std::nanf("")};
    for (const SCase &roCase : a_oCases)
        for (const f32x fEffort : a_fEffort)
            for (const f32x fDt : {0.02f, 0.5f})
            {
                CyclistNormalPhysio oChecked = fn_oRider();
                oChecked.m_fEnergy = roCase.m_fEnergyShare * oChecked.m_fEnergyMax;
                oChecked.m_fBoost = roCase.m_fBoostShare * oChecked.m_fBoostMax;
                oChecked.m_fBurst = roCase.m_fBurstShare * oChecked.m_fBurstMax;
                oChecked.m_fEatingTimeLeft = roCase.m_fEatingTimeLeft;
                oChecked.m_fDefaillanceTimeLeft = roCase.m_fDefaillanceTimeLeft;
                oChecked.m_fHeartRate = oChecked.m_fHeartRateAverage6 = oChecked.m_fHeartRateAverage15 = roCase.m_fHeartRate;
                oChecked.m_iSuppliesLeft = 2;
                oChecked.m_fDefaillance = oChecked.m_fDefaillanceFloor = 75.0f;
                // All variants start as copies of one rider, so a difference at the end can come
                // only from the way he was stepped.
                CyclistNormalPhysio oUnchecked = oChecked, oInline = oChecked, oAsked = oChecked, oTimed = oChecked,
                                    oHalves = oChecked;
                // The step's time terms made once, as the update loop makes them for all riders.
                const CyclistNormalPhysio::SStepTime oTime(fDt);
                // Three steps in a row, with each copy going on from its own result, so that a
                // small difference in one step has the chance to grow or to reach another field.
                for (i32x iStep = 0; iStep < 3; ++iStep)
                {
                    // The four multipliers differ from one another and from 1, so that two of them
                    // exchanged in one of the variants would show. This call must come before the
                    // mode is switched off below.
                    oChecked.m_fn_vUpdatePhysio(fEffort, fDt, roCase.m_eAction, roCase.m_bPlayer, roCase.m_eSensation, 1.2f,
                                                1.5f, 0.9f, 1.1f, roCase.m_fMaxPower);
                    // Lives until the end of this pass of the loop, so the checked rider's next
                    // step runs with the checks on again.
                    const SModeOff oModeOff;
                    oUnchecked.m_fn_vUpdatePhysio(fEffort, fDt, roCase.m_eAction, roCase.m_bPlayer, roCase.m_eSensation,
                                                  1.2f, 1.5f, 0.9f, 1.1f, roCase.m_fMaxPower);
                    oInline.m_fn_vStepInline(fEffort, fDt, roCase.m_eAction, roCase.m_bPlayer, roCase.m_eSensation, 1.2f,
                                             1.5f, 0.9f, 1.1f, roCase.m_fMaxPower);
                    // The step accepts the player flag either as a number or as something to call
                    // for it; this gives it the same answer in the second form.
                    const auto fn_bPlayer = [&roCase]() -> i32x { return roCase.m_bPlayer; };
                    oAsked.m_fn_vStepInline(fEffort, fDt, roCase.m_eAction, fn_bPlayer, roCase.m_eSensation, 1.2f, 1.5f,
                                            0.9f, 1.1f, roCase.m_fMaxPower);
                    oTimed.m_fn_vStepInline(fEffort, oTime, roCase.m_eAction, fn_bPlayer, roCase.m_eSensation, 1.2f, 1.5f,
                                            0.9f, 1.1f, roCase.m_fMaxPower);
                    // The stores' half, then the heart's, as the update loop runs them.
                    oHalves.m_fn_vStepStoresInline(fEffort, oTime, roCase.m_eSensation, 1.2f, 1.5f, 0.9f, 1.1f);
                    // The heart's half is not given the effort or the multipliers, so it works
                    // from what the stores' half left in the rider. It must therefore run second,
                    // on the same rider and with the same time terms.
                    oHalves.m_fn_vStepHeartInline(oTime, roCase.m_eAction, fn_bPlayer, roCase.m_fMaxPower);
                }
                // Every field from the first to the last, all four bytes wide.
                const auto *pcChecked = reinterpret_cast<const unsigned char *>(&oChecked.m_fLastInitValue);
                // The range runs from the first field to the end of the last array, not over the
                // whole object, so anything that lies in front of the fields is left out. With
                // fields all of four bytes there is no padding between them whose bytes could
                // differ by chance.
                const size_t uiBytes = size_t(reinterpret_cast<const unsigned char *>(std::end(oChecked.m_afUnusedEnd)) - pcChecked);
                for (const CyclistNormalPhysio *poOther : {&oUnchecked, &oInline, &oAsked, &oTimed, &oHalves})
                    EXPECT_EQ(std::memcmp(pcChecked, &poOther->m_fLastInitValue, uiBytes), 0)
                        << roCase.m_fEnergyShare << " " << roCase.m_fHeartRate << " " << fEffort << " " << fDt << " "
                        << (poOther == &oInline  ? "inline"
                            : poOther == &oAsked ? "asked"
                            : poOther == &oTimed ? "timed"
                            : poOther == &oHalves ? "halves"
                                                 : "called");
            }
}

TEST(Physiology, TheHeartsOfEightRidersAtOnceLeaveTheBitsOfTheCheckedUpdate)
{
    // The update loop steps the hearts of eight riders at once (heart rate and gauge, lane by
    // lane), a free effort's gauge that rises left to the one-rider step. Over every band of the
    // gauge's curve and their edges, rising, still, cooling at and off its floor, a défaillance
    // counting down and ending, NaN efforts, gauges and max powers, empty and eaten supplies,
    // and players' and others' free efforts, every field must hold the bits of the checked update's.
    if (!CyclistNormalPhysio::s_fn_bHeartsWide())
        GTEST_SKIP() << "no AVX2";
    struct SCase
    {
        // The fields follow the order of the braces below: heart rate, effort, gauge, floor, time
        // left of a défaillance, max power, share of the boost.
        f32x m_fHeartRate, m_fEffort, m_fGauge, m_fFloor, m_fTimeLeft, m_fMaxPower, m_fBoostShare;
        i32x m_iSuppliesLeft;
        eAI_Action m_eAction;
        i32x m_bPlayer;
    };
    std::vector<SCase> a_oCases;
    // The edges of the curve's bands and points between them; 163.9 and 166.01 lie just outside
    // the range where the gauge stands still.
    const f32x a_fHeart[] = {110.0f, 149.0f, 150.0f, 152.0f, 155.0f, 157.0f, 160.0f, 162.0f, 163.9f, 164.0f, 165.0f,
                             166.0f, 166.01f, 168.0f, 170.0f, 175.0f, 180.0f, 185.0f, 190.0f, 193.0f, 195.0f, 199.0f};
    const f32x a_fMaxPower[] = {100.0f, 75.0f, 40.0f, std::nanf("")};
    const f32x a_fBoostShare[] = {1.0f, 0.7f, 0.3f};
    // Numbers the 22 x 5 x 4 = 440 combinations. Its remainders by 2, 3 and 5 choose the other
    // inputs, which mixes them without another level of loops.
    i32x iVariant = 0;
    for (const f32x fHeart : a_fHeart)
        for (const f32x fGauge : {0.0f, 30.0f, 50.0f, 60.0f, 99.99f})
            for (const f32x fMaxPower : a_fMaxPower)
            {
                // Variant 5, for example, has heart rate 110, gauge 30 and max power 100. Its
                // remainders 1, 2 and 0 give a floor equal to the gauge, a player, a boost share
                // of 0.3, no supplies and a free effort.
                ++iVariant;
                // The effort whose target is the heart rate itself, or one far from it.
                const f32x fEffort = iVariant % 3 == 0 ? 150.0f : (fHeart - 110.0f) * 1.5f;
                // Odd variants put the gauge right on its floor; even ones take 50 or 0, whichever
                // lies at or below it.
                const f32x fFloor = iVariant % 2 ? fGauge : (fGauge >= 50.0f ? 50.0f : 0.0f);
                const eAI_Action eAction = iVariant % 5 == 0 ? eAI_Action_FreeEffort : eAI_Action_FollowCyclist;
                a_oCases.push_back({fHeart, fEffort, fGauge, fFloor, 0.0f, fMaxPower, a_fBoostShare[iVariant % 3], iVariant % 5,
                                    eAction, iVariant % 2});
            }
    const f32x fNaN = std::nanf("");
    // Ten seconds outlast the whole run of 3 x 0.02 + 3 x 0.5 = 1.56 seconds, so this rider is
    // counting down throughout; the next one, with 0.01 left, ends his défaillance in the first
    // step.
    a_oCases.push_back({170.0f, 80.0f, 60.0f, 50.0f, 10.0f, 100.0f, 1.0f, 2, eAI_Action_FollowCyclist, 0});
    a_oCases.push_back({170.0f, 80.0f, 60.0f, 50.0f, 0.01f, 100.0f, 1.0f, 2, eAI_Action_FreeEffort, 1});
    // With no supplies left the rise at 199 is fast enough to carry a gauge of 99 past 100 during
    // the half-second steps, which starts a défaillance within the run.
    a_oCases.push_back({199.0f, 300.0f, 99.0f, 75.0f, 0.0f, 100.0f, 0.1f, 0, eAI_Action_FollowCyclist, 0});
    a_oCases.push_back({199.0f, fNaN, 40.0f, 25.0f, 0.0f, 100.0f, 0.5f, 1, eAI_Action_FollowCyclist, 0});
    a_oCases.push_back({140.0f, fNaN, 40.0f, 40.0f, 0.0f, 100.0f, 0.5f, 1, eAI_Action_FollowCyclist, 0});
    a_oCases.push_back({140.0f, -5.0f, fNaN, 50.0f, 0.0f, 100.0f, 0.5f, 1, eAI_Action_FollowCyclist, 0});
    // The gauge is +0 and its floor -0: equal when compared, but different in their bits, so a
    // step that takes one for the other is caught.
    a_oCases.push_back({140.0f, 0.0f, 0.0f, -0.0f, 0.0f, 100.0f, 0.5f, 1, eAI_Action_FollowCyclist, 0});
    // A negative number of supplies makes 0.35 x -1 + 0.1 = -0.25, which turns the sign of the
    // recovery factor.
    a_oCases.push_back({140.0f, 45.0f, 50.0f, 50.0f, 0.0f, 100.0f, 0.5f, -1, eAI_Action_FollowCyclist, 0});
    a_oCases.push_back({140.0f, 45.0f, 125.0f, 125.0f, 0.0f, 100.0f, 0.5f, 2, eAI_Action_FollowCyclist, 0});
    // Fills the list up to whole groups of eight, since the wide step takes exactly eight riders.
    // The 440 variants and 9 extra cases make 449, so the cases at 1 to 7 are added again to reach
    // 456.
    while (a_oCases.size() % 8)
        a_oCases.push_back(a_oCases[a_oCases.size() % 8]);

    // Two sets of the same riders, matched by index with the cases: one takes the checked update,
    // the other the stores' half and then the wide step.
    std::vector<CyclistNormalPhysio> a_oChecked, a_oWide;
    for (const SCase &roCase : a_oCases)
    {
        CyclistNormalPhysio oPhysio = fn_oRider();
        oPhysio.m_fHeartRate = oPhysio.m_fHeartRateAverage6 = oPhysio.m_fHeartRateAverage15 = roCase.m_fHeartRate;
        oPhysio.m_fDefaillance = roCase.m_fGauge;
        oPhysio.m_fDefaillanceFloor = roCase.m_fFloor;
        oPhysio.m_fDefaillanceTimeLeft = roCase.m_fTimeLeft;
        oPhysio.m_fBoost = roCase.m_fBoostShare * oPhysio.m_fBoostMax;
        oPhysio.m_iSuppliesLeft = roCase.m_iSuppliesLeft;
        a_oChecked.push_back(oPhysio);
        a_oWide.push_back(oPhysio);
    }
    const i32x iSaved = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    // The riders are not set up again between the two step lengths; the longer steps go on from
    // where the shorter ones ended.
    for (const f32x fDt : {0.02f, 0.5f})
    {
        const CyclistNormalPhysio::SStepTime oTime(fDt);
        for (i32x iStep = 0; iStep < 3; ++iStep)
        {
            for (size_t i = 0; i < a_oCases.size(); ++i)
                a_oChecked[i].m_fn_vUpdatePhysio(a_oCases[i].m_fEffort, fDt, a_oCases[i].m_eAction, a_oCases[i].m_bPlayer,
                                                 eSensationType_Normal, 1.0f, 1.0f, 1.0f, 1.0f, a_oCases[i].m_fMaxPower);
            // The checks go off only after the checked riders have stepped, and come back on at
            // the end of this pass, before they step again.
            fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
            for (size_t i = 0; i < a_oCases.size(); ++i)
                a_oWide[i].m_fn_vStepStoresInline(a_oCases[i].m_fEffort, oTime, eSensationType_Normal, 1.0f, 1.0f, 1.0f, 1.0f);
            // The stores of all riders are done before this loop, so the hearts see stores already
            // moved on, as in the checked update.
            for (size_t i = 0; i < a_oCases.size(); i += 8)
            {
                // Lane k of the three arrays belongs to one rider, case i + k; the lanes must
                // agree, or a rider would be stepped with another's action or max power.
                CyclistNormalPhysio *a8_po[8];
                eAI_Action a8_eAction[8];
                f32x a8_fMaxPower[8];
                for (size_t k = 0; k < 8; ++k)
                {
                    a8_po[k] = &a_oWide[i + k];
                    a8_eAction[k] = a_oCases[i + k].m_eAction;
                    a8_fMaxPower[k] = a_oCases[i + k].m_fMaxPower;
                }
                // The result has a bit set for each lane whose gauge is still to be stepped alone.
                // countr_zero gives the lowest such lane, and uiAsk & (uiAsk - 1) clears it: bits
                // 2 and 5 give lane 2, then lane 5, then the loop ends.
                for (ui32x uiAsk = CyclistNormalPhysio::s_fn_uiStepHearts8(a8_po, a8_eAction, a8_fMaxPower, oTime); uiAsk;
                     uiAsk &= uiAsk - 1)
                {
                    const SCase &roCase = a_oCases[i + size_t(std::countr_zero(uiAsk))];
                    // Only the gauge is stepped here. The heart rate of this rider has already
                    // moved in the wide step, and moving it a second time would break the match.
                    a8_po[std::countr_zero(uiAsk)]->m_fn_vStepGaugeInline(oTime, roCase.m_eAction, roCase.m_bPlayer,
                                                                          roCase.m_fMaxPower);
                }
            }
            fn_vAssertSetMode(ASSERT_C_iKindAssert, iSaved);
        }
        // Compared once after the three steps of each length. The message gives the case's inputs
        // and both gauges, since the index alone says little about which band failed.
        for (size_t i = 0; i < a_oCases.size(); ++i)
        {
            const auto *pcChecked = reinterpret_cast<const unsigned char *>(&a_oChecked[i].m_fLastInitValue);
            const size_t uiBytes =
                size_t(reinterpret_cast<const unsigned char *>(std::end(a_oChecked[i].m_afUnusedEnd)) - pcChecked);
            EXPECT_EQ(std::memcmp(pcChecked, &a_oWide[i].m_fLastInitValue, uiBytes), 0)
                << i << ": heart " << a_oCases[i].m_fHeartRate << " gauge " << a_oCases[i].m_fGauge << " floor "
                << a_oCases[i].m_fFloor << " max power " << a_oCases[i].m_fMaxPower << " dt " << fDt << " wide gauge "
                << a_oWide[i].m_fDefaillance << " checked " << a_oChecked[i].m_fDefaillance;
        }
    }
}

TEST(Physiology, TheUpdateWithChecksOffLeavesAGaugeAtItsFloorAsTheCheckedUpdateDoes)
{
    // Without the checks a cooling rider's gauge at its floor is left alone; the checked update
    // works the change out. In each cooling band of heart rate, at floors 0, 50 and 100, and where
    // the short way must not be taken (a floor above 100, a gauge just above or NaN, +0 against
    // a -0 floor, a max power that is not a number, negative supplies, a step of 0 or below 0),
    // every field must hold the bits of the checked update's.
    struct SCase
    {
        // The step length is part of the case here, because steps of 0 and below 0 are among the
        // inputs to cover.
        f32x m_fGauge, m_fFloor, m_fHeartRate, m_fMaxPower, m_fDt;
        i32x m_iSupplies;
    };
    // The gauge of 50.001 is just off its floor: at 162 with two supplies it cools by 0.5 x 0.2 x
    // 0.8 = 0.08, more than the 0.001 it has, so the floor must catch it at 50.
    const SCase a_oCases[] = {
        {0.0f, 0.0f, 120.0f, 100.0f, 0.5f, 2},     {50.0f, 50.0f, 152.0f, 75.0f, 0.5f, 2},
        {100.0f, 100.0f, 157.0f, 60.0f, 0.25f, 4}, {25.0f, 25.0f, 162.0f, 40.0f, 0.5f, 0},
        {75.0f, 75.0f, 163.5f, 100.0f, 0.1f, 1},   {125.0f, 125.0f, 140.0f, 100.0f, 0.5f, 2},
        {50.001f, 50.0f, 162.0f, 100.0f, 0.5f, 2}, {std::nanf(""), 50.0f, 140.0f, 100.0f, 0.5f, 2},
        {0.0f, -0.0f, 120.0f, 100.0f, 0.5f, 2},    {50.0f, 50.0f, 140.0f, std::nanf(""), 0.5f, 2},
        {50.0f, 50.0f, 140.0f, 100.0f, 0.5f, -1},  {50.0f, 50.0f, 140.0f, 100.0f, 0.0f, 2},
        {50.0f, 50.0f, 140.0f, 100.0f, -0.5f, 2},
    };
    const i32x iSaved = g_a2_iAssertMode[ASSERT_C_iKindAssert];
    for (const SCase &roCase : a_oCases)
    {
        CyclistNormalPhysio oChecked = fn_oRider();
        oChecked.m_fHeartRate = oChecked.m_fHeartRateAverage6 = oChecked.m_fHeartRateAverage15 = roCase.m_fHeartRate;
        oChecked.m_fDefaillance = roCase.m_fGauge;
        oChecked.m_fDefaillanceFloor = roCase.m_fFloor;
        oChecked.m_iSuppliesLeft = roCase.m_iSupplies;
        // Copied after the whole setup and before the first step, so both riders start with the
        // same bits.
        CyclistNormalPhysio oInline = oChecked;
        // The effort whose target heart rate is the rider's: he stays in his band.
        const f32x fEffort = (roCase.m_fHeartRate - 110.0f) * 1.5f;
        // Heart rate 120, for example, takes effort (120 - 110) x 1.5 = 15, whose target is 110 +
        // 15 / 1.5 = 120 again, so three steps do not carry him into another band.
        for (i32x iStep = 0; iStep < 3; ++iStep)
        {
            oChecked.m_fn_vUpdatePhysio(fEffort, roCase.m_fDt, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 1.0f, 0.0f,
                                        1.0f, 1.0f, roCase.m_fMaxPower);
            fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
            oInline.m_fn_vStepInline(fEffort, roCase.m_fDt, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 1.0f, 0.0f,
                                     1.0f, 1.0f, roCase.m_fMaxPower);
            fn_vAssertSetMode(ASSERT_C_iKindAssert, iSaved);
        }
        const auto *pcChecked = reinterpret_cast<const unsigned char *>(&oChecked.m_fLastInitValue);
        const size_t uiBytes = size_t(reinterpret_cast<const unsigned char *>(std::end(oChecked.m_afUnusedEnd)) - pcChecked);
        EXPECT_EQ(std::memcmp(pcChecked, &oInline.m_fLastInitValue, uiBytes), 0)
            << roCase.m_fGauge << " " << roCase.m_fFloor << " " << roCase.m_fHeartRate << " " << roCase.m_fMaxPower << " "
            << roCase.m_iSupplies << " " << roCase.m_fDt;
    }
    // The floor above 100 is no floor to keep: the cooling change still overflows the gauge.
    CyclistNormalPhysio oOver = fn_oRider();
    // Effort 45 has the target 110 + 45 / 1.5 = 140, so the heart rate stays in the cooling range.
    oOver.m_fHeartRate = oOver.m_fHeartRateAverage6 = oOver.m_fHeartRateAverage15 = 140.0f;
    oOver.m_fDefaillance = oOver.m_fDefaillanceFloor = 125.0f;
    fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeOff);
    oOver.m_fn_vStepInline(45.0f, 0.5f, eAI_Action_FollowCyclist, 0, eSensationType_Normal, 1.0f, 0.0f, 1.0f, 1.0f, 100.0f);
    fn_vAssertSetMode(ASSERT_C_iKindAssert, iSaved);
    // Cooling takes at most a few points from 125, so the result is still above 100: the gauge is
    // cut to 100 and a défaillance starts with its full time, although the rider was recovering.
    EXPECT_EQ(oOver.m_fDefaillance, 100.0f);
    EXPECT_EQ(oOver.m_fDefaillanceTimeLeft, CyclistNormalPhysio::ms_fDefaillanceTime);
}

TEST(Physiology, TheGaugeNeverFallsBelowItsFloorAndTheFloorRisesBy25)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    // No supplies left is the extreme at both ends: the fastest rise, with 0.35 x 4 + 0.1 = 1.5,
    // and the slowest recovery, with just the 0.1.
    oPhysio.m_iSuppliesLeft = 0;
    oPhysio.m_fDefaillance = 24.0f;
    oPhysio.m_fHeartRate = 200.0f;
    // Rise factor 0.8 x 1.5 x 0.5 = 0.6: 1.32 per second at 200.
    oPhysio.m_fn_vUpdateDefaillance(1.0f, 100.0f, eAI_Action_FollowCyclist, 0);
    // 24 + 1.32 = 25.32 passes 25, and that crossing lifts the floor from 0 to 25.
    EXPECT_FLOAT_EQ(oPhysio.m_fDefaillance, 25.32f);
    EXPECT_EQ(oPhysio.m_fDefaillanceFloor, 25.0f);
    // Cooling at 120 now takes 2.4 x 0.1 = 0.24 a second, so the 0.32 above the floor is gone in
    // the second step and the other steps press against the floor.
    oPhysio.m_fHeartRate = 120.0f;
    for (i32x i = 0; i < 100; ++i)
    {
        oPhysio.m_fn_vUpdateDefaillance(1.0f, 100.0f, eAI_Action_FollowCyclist, 0);
        EXPECT_GE(oPhysio.m_fDefaillance, 25.0f);
    }
    EXPECT_EQ(oPhysio.m_fDefaillance, 25.0f);
}

TEST(Physiology, ADefaillanceLastsExactly25Seconds)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    oPhysio.m_iSuppliesLeft = 0;
    oPhysio.m_fDefaillance = 99.9f;
    oPhysio.m_fDefaillanceFloor = 75.0f;
    // The averages alone are enough to put the rider at 200, because the update derives the heart
    // rate from them. At that rate one step adds about 0.25 x 1.32 = 0.33, more than the 0.1
    // missing to 100.
    oPhysio.m_fHeartRateAverage15 = oPhysio.m_fHeartRateAverage6 = 200.0f;
    const f32x fDt = 0.25f;
    fn_vStep(oPhysio, 135.0f, fDt);
    ASSERT_EQ(oPhysio.m_fDefaillance, 100.0f);
    EXPECT_EQ(oPhysio.m_fDefaillanceFloor, 100.0f);
    // The step that starts the défaillance does not count against its time; the countdown begins
    // with the next one.
    EXPECT_EQ(oPhysio.m_fDefaillanceTimeLeft, 25.0f);
    i32x iSteps = 0;
    // Until the time is up the gauge must stay at 100, even at effort 0. The bound of 1000 steps
    // ends the test with a failure, not a hang, if the time never runs out.
    while (oPhysio.m_fDefaillanceTimeLeft > 0.0f && iSteps < 1000)
    {
        EXPECT_EQ(oPhysio.m_fDefaillance, 100.0f);
        fn_vStep(oPhysio, 0.0f, fDt);
        ++iSteps;
    }
    // 100 steps of 0.25. That step length is exact in binary, so the countdown reaches 0 without
    // rounding and the comparison can be exact.
    EXPECT_EQ(f32x(iSteps) * fDt, 25.0f);
    // When the time is up, gauge and floor both drop to 50, so the rider starts again halfway to
    // the next défaillance.
    EXPECT_EQ(oPhysio.m_fDefaillance, 50.0f);
    EXPECT_EQ(oPhysio.m_fDefaillanceFloor, 50.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetDefaillance(), 50.0f);
    // Easy riding afterwards does not take the gauge below the floor.
    for (i32x i = 0; i < 200; ++i)
        fn_vStep(oPhysio, 0.0f, fDt);
    EXPECT_EQ(oPhysio.m_fDefaillance, 50.0f);
}

TEST(Physiology, HeartRateFollowsTheEffort)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    // Rising is five times as fast as falling.
    fn_vStep(oPhysio, 135.0f, 0.5f);
    // The target is 110 + 135 / 1.5 = 200.
    EXPECT_FLOAT_EQ(oPhysio.m_fTargetHeartRate, 200.0f);
    // In the normal class index 0 answers the target and index 1, checked below, the present heart
    // rate.
    EXPECT_EQ(oPhysio.m_fn_fGetHeartRateValue(0), 200.0f);
    const f32x fRise = oPhysio.m_fHeartRate - 110.0f;
    EXPECT_GT(fRise, 0.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetValue(IRS2_PHYSIO_VALUE_HeartRate), oPhysio.m_fHeartRate);
    EXPECT_EQ(oPhysio.m_fn_fGetHeartRateValue(1), oPhysio.m_fHeartRate);
    // Five minutes of riding, long enough for the heart rate to settle on its target.
    for (i32x i = 0; i < 600; ++i)
        fn_vStep(oPhysio, 135.0f, 0.5f);
    EXPECT_NEAR(oPhysio.m_fHeartRate, 200.0f, 0.01f);
    // The target is now 110, 90 below the present rate, just as the first step started 90 below
    // its own target. The two changes are therefore comparable, and only their order is checked.
    fn_vStep(oPhysio, 0.0f, 0.5f);
    const f32x fFall = 200.0f - oPhysio.m_fHeartRate;
    EXPECT_GT(fFall, 0.0f);
    EXPECT_LT(fFall, fRise);
}

TEST(Physiology, TheSprintReserve)
{
    struct SCase
    {
        eAI_Action m_eAction;
        i32x m_bFlag;
        f32x m_fWind;
        f32x m_fRate;
    };
    // The rate depends on the action first; the flag and the wind then change it for some of the
    // actions, which is why the rows come in pairs.
    const SCase a_oCases[] = {
        {eAI_Action_FollowPilote, 1, 0.0f, 2.0f},     {eAI_Action_FollowPilote, 0, -5.0f, 5.0f},
        {eAI_Action_SprintAndFollow, 1, 0.0f, 5.0f},  {eAI_Action_SprintAndFollow, 0, 0.0f, 10.0f},
        {eAI_Action_Sprint, 0, 3.0f, 18.0f},          {eAI_Action_Sprint, 0, -10.0f, 20.0f},
        {eAI_Action_FollowCyclist, 0, 2.0f, 10.0f},   {eAI_Action_Attack, 1, -10.0f, 11.0f},
    };
    for (const SCase &roCase : a_oCases)
    {
        CyclistNormalPhysio oPhysio = fn_oRider();
        oPhysio.m_fn_vSpendSprintReserve(roCase.m_eAction, roCase.m_bFlag, roCase.m_fWind, 2.0f);
        // Sprinting with wind 3 spends 18 a second: two seconds take 36 and leave 114 of 150,
        // which the getter gives as 114 / 1.5 = 76 %.
        EXPECT_FLOAT_EQ(oPhysio.m_fSprintReserve, 150.0f - 2.0f * roCase.m_fRate) << roCase.m_eAction;
        EXPECT_FLOAT_EQ(oPhysio.m_fSprintDrainRate, roCase.m_fRate);
        EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetSprint(), (150.0f - 2.0f * roCase.m_fRate) / 1.5f);
    }
    CyclistNormalPhysio oPhysio = fn_oRider();
    // 100 seconds ask for far more than the 150 in reserve; even the lowest rate above, 2 a
    // second, would take 200. The reserve must stop at 0 and not go negative.
    oPhysio.m_fn_vSpendSprintReserve(eAI_Action_Sprint, 0, 0.0f, 100.0f);
    EXPECT_EQ(oPhysio.m_fSprintReserve, 0.0f);
}

TEST(Physiology, OnFireRecoversTheBoostThreeTimesFaster)
{
    CyclistNormalPhysio oNormal = fn_oRider(), oOnFire = fn_oRider();
    // Well below the maximum, so that the threefold gain is not cut off: the normal rider gets 4 x
    // 0.2 x 40 x 0.5 = 16 and the one on fire 48.
    oNormal.m_fBoost = oOnFire.m_fBoost = 1000.0f;
    fn_vStep(oNormal, 40.0f, 0.5f, eSensationType_Normal);
    fn_vStep(oOnFire, 40.0f, 0.5f, eSensationType_OnFire);
    EXPECT_FLOAT_EQ(oOnFire.m_fBoost - 1000.0f, 3.0f * (oNormal.m_fBoost - 1000.0f));
    EXPECT_FLOAT_EQ(oOnFire.m_fLastBoostRecovery, 3.0f);
    // On fire also cuts the drain to a third. Nothing is drained at effort 40, so the factor is
    // read from the field the step leaves behind.
    EXPECT_FLOAT_EQ(oOnFire.m_fLastBoostDrain, 1.0f / 3.0f);
}

TEST(Physiology, TheQueriesOfTheNormalClass)
{
    CyclistNormalPhysio oPhysio = fn_oRider();
    // Exactly at the limit of exhaustion: the rider is not exhausted at 5 %, but is at 26999, one
    // below it.
    oPhysio.m_fEnergy = 27000.0f; // 5 %
    oPhysio.m_fBoost = 3250.0f;
    oPhysio.m_fBurst = 0.0f;
    oPhysio.m_iSuppliesLeft = 2;
    oPhysio.m_bBoostEmpty = 1;
    oPhysio.m_fDefaillance = 30.0f;
    oPhysio.m_fSprintReserve = 75.0f;
    struct SCheck
    {
        i32x m_iKind;
        i32x m_iExpected;
    };
    // Kinds -1 and 6 have no meaning here and must answer 0.
    const SCheck a_oChecks[] = {{0, 0}, {1, 1}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {-1, 0}};
    for (const SCheck &roCheck : a_oChecks)
        EXPECT_EQ(oPhysio.m_fn_bCheck(roCheck.m_iKind), roCheck.m_iExpected) << roCheck.m_iKind;
    oPhysio.m_fEnergy = 26999.0f;
    EXPECT_EQ(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_Exhausted), 1);
    oPhysio.m_fEnergy = 27000.0f;
    struct SValue
    {
        i32x m_iKind;
        f32x m_fExpected;
    };
    // The fifth and sixth count the supplies as energy: two left are 800000, four at the start
    // 1600000. So 827000 of 2140000 remains and about 61.4 % is used up.
    const SValue a_oValues[] = {
        {0, 100.0f},
        {1, 50.0f},
        {2, 80.0f},
        {3, 110.0f},
        {4, 0.0f},
        {5, (1.0f - (800000.0f + 27000.0f) / (1600000.0f + 540000.0f)) * 100.0f},
        {6, (1.0f - (800000.0f + 27000.0f) / (540000.0f + 1600000.0f)) * 100.0f},
        {7, 0.4f},
        {8, 0.0f},
        {9, 0.0f},
    };
    for (const SValue &roValue : a_oValues)
        EXPECT_NEAR(oPhysio.m_fn_fGetValue(roValue.m_iKind), roValue.m_fExpected, 1e-3f) << roValue.m_iKind;
    // The number of supplies is answered by the integer query alone; the float query gives 0 for
    // the same kind.
    EXPECT_EQ(oPhysio.m_fn_iGetValue(8), 2);
    EXPECT_EQ(oPhysio.m_fn_iGetValue(0), 0);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetEnergy(), 5.0f);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetBoost(), 50.0f);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetDefaillance(), 30.0f);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetSprint(), 50.0f);
    // Effort limits by the first empty store.
    oPhysio.m_fBoost = 0.0f;
    EXPECT_EQ(oPhysio.m_fn_fGetValue(0), 80.0f);
    // Boost and energy are both empty, and the lower limit wins: 50 for energy before 80 for
    // boost.
    oPhysio.m_fEnergy = 0.0f;
    EXPECT_EQ(oPhysio.m_fn_fGetValue(0), 50.0f);
    // One unit in each store is enough to lift the limit to 200. The limit looks at the store
    // itself, not at the empty flag, which would still call so little empty.
    oPhysio.m_fEnergy = oPhysio.m_fBoost = oPhysio.m_fBurst = 1.0f;
    EXPECT_EQ(oPhysio.m_fn_fGetValue(0), 200.0f);
    // A gauge outside [0, 100] is reported and answered as computed.
    const ui32x uiBefore = fn_uiReports();
    oPhysio.m_fDefaillance = 120.0f;
    EXPECT_EQ(oPhysio.m_fn_fGetDefaillance(), 120.0f);
    // One call to the getter must make one report; the value is not cut to the range.
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    // The shared word is one for the three classes.
    CyclistTimeTrialPhysio oTimeTrial;
    CyclistTeamTimeTrialPhysio oTeam;
    // The addresses are compared, not the contents, so all three classes must hand out the very
    // same word.
    EXPECT_EQ(oPhysio.m_fn_piGetSharedWord(), oTimeTrial.m_fn_piGetSharedWord());
    EXPECT_EQ(oPhysio.m_fn_piGetSharedWord(), oTeam.m_fn_piGetSharedWord());
}

TEST(Physiology, TheEmptyFlagsHaveHysteresis)
{
    // Effort 80 is chosen because the boost neither recovers nor pays there, so the level set by
    // hand is the level the flag is judged on. For 6500 the bounds are 32.5 and 260.
    CyclistNormalPhysio oPhysio = fn_oRider();
    oPhysio.m_fBoost = 0.004f * 6500.0f;
    fn_vStep(oPhysio, 80.0f);
    EXPECT_FALSE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_BoostNotEmpty));
    // 195 lies between the bounds, so the flag set at 26 stays set.
    oPhysio.m_fBoost = 0.03f * 6500.0f;
    fn_vStep(oPhysio, 80.0f);
    EXPECT_FALSE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_BoostNotEmpty));
    oPhysio.m_fBoost = 0.05f * 6500.0f;
    fn_vStep(oPhysio, 80.0f);
    EXPECT_TRUE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_BoostNotEmpty));
    // The same 195 as before, but now coming from 325, which cleared the flag: the answer depends
    // on the way the store has come.
    oPhysio.m_fBoost = 0.03f * 6500.0f;
    fn_vStep(oPhysio, 80.0f);
    EXPECT_TRUE(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_BoostNotEmpty));
}

// The flag's rule for any store and maximum: set below 0.5 % of the maximum, cleared above
// 4 %, kept between. With a negative maximum the 0.5 % bound lies above the 4 % one: a store
// between the two is below 0.5 % and sets the flag.
TEST(Physiology, TheEmptyFlagRuleAtItsBoundsAndForAnyMaximum)
{
    const f32x fNaN = std::numeric_limits<f32x>::quiet_NaN();
    struct SCase
    {
        i32x m_bFlag;
        f32x m_fStore, m_fMax;
        i32x m_bExpected;
    };
    // For 1000 the bounds are 5 and 40, and a store exactly on either keeps the flag. For -1000
    // they are -5 and -40: -10 is below the first and above the second, and the setting wins. With
    // a maximum of 0 both bounds are 0. A NaN fails both comparisons, so the flag stays as it was.
    const SCase a_oCases[] = {
        {0, 4.0f, 1000.0f, 1},      {1, 4.0f, 1000.0f, 1},     {0, 5.0f, 1000.0f, 0},   {1, 5.0f, 1000.0f, 1},
        {0, 20.0f, 1000.0f, 0},     {1, 20.0f, 1000.0f, 1},    {1, 40.0f, 1000.0f, 1},  {1, 41.0f, 1000.0f, 0},
        {0, -10.0f, -1000.0f, 1},   {1, -10.0f, -1000.0f, 1},  {1, -3.0f, -1000.0f, 0}, {0, -50.0f, -1000.0f, 1},
        {1, 0.0f, 0.0f, 1},         {0, 0.0f, 0.0f, 0},        {1, 1.0f, 0.0f, 0},      {0, -1.0f, 0.0f, 1},
        {1, fNaN, 1000.0f, 1},      {0, fNaN, 1000.0f, 0},     {1, 41.0f, fNaN, 1},     {0, 4.0f, fNaN, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        // The function changes the flag in place through a reference, so it gets a copy and the
        // case keeps its starting value for the message.
        i32x bFlag = roCase.m_bFlag;
        CyclistPhysio::s_fn_vUpdateEmptyFlag(bFlag, roCase.m_fStore, roCase.m_fMax);
        EXPECT_EQ(bFlag, roCase.m_bExpected) << "flag " << roCase.m_bFlag << ", store " << roCase.m_fStore << ", max "
                                             << roCase.m_fMax;
    }
}

TEST(Physiology, TheTimeTrialClass)
{
    // The rates belong to the class, not to a rider, so they are set here without relying on what
    // ran before, and set again at the end for whatever runs after.
    CyclistTimeTrialPhysio::s_fn_vSetRates(0.006f, 1.0f);
    CyclistTimeTrialPhysio oPhysio;
    oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f);
    EXPECT_EQ(oPhysio.m_fStoreMax, 530.0f);
    // The five-second average drives the store; above 100 it costs five times as much.
    fn_vStep(oPhysio, 100.0f, 5.0f);
    // Five seconds at 100 on an average of 0 give (0 x 5 + 100 x 5) / 10 = 50. The store is
    // charged for this new average, not for the effort itself: 4 x 0.006 x 5 x 50 = 6.
    EXPECT_FLOAT_EQ(oPhysio.m_fAverageEffort5, 50.0f);
    EXPECT_FLOAT_EQ(530.0f - oPhysio.m_fStore, 4.0f * 0.006f * 5.0f * 50.0f);
    EXPECT_FLOAT_EQ(oPhysio.m_fHeartRate, (185.0f * 5.0f + 110.0f) / 6.0f);
    // Average and effort are both 110, so the step leaves the average where it is. The cost counts
    // 100 + 5 x 10 = 150, that is 3.6 from the store.
    oPhysio.m_fAverageEffort5 = 110.0f;
    f32x fStore = oPhysio.m_fStore;
    fn_vStep(oPhysio, 110.0f, 1.0f);
    EXPECT_NEAR(fStore - oPhysio.m_fStore, 4.0f * 0.006f * 1.0f * 150.0f, 1e-3f);
    // The harder time-trial setting drains faster and tires less.
    CyclistTimeTrialPhysio::s_fn_vSetRates(0.04f, 0.2f);
    // The new rates apply to the rider already under way: the same step now costs 24 instead of
    // 3.6.
    fStore = oPhysio.m_fStore;
    fn_vStep(oPhysio, 110.0f, 1.0f);
    EXPECT_NEAR(fStore - oPhysio.m_fStore, 4.0f * 0.04f * 1.0f * 150.0f, 1e-3f);

    // The three steps took 6 + 3.6 + 24 = 33.6 of 530, so about 6.34 % is used up.
    const f32x fUsed = 100.0f - oPhysio.m_fStore / 530.0f * 100.0f;
    struct SValue
    {
        i32x m_iKind;
        f32x m_fExpected;
    };
    // FLT_MAX means that this class sets no limit on the effort. The sixth value is the used share
    // times the second rate, 0.2, or about 1.27; the fifth leaves that rate out.
    const SValue a_oValues[] = {{0, FLT_MAX}, {1, 0.0f}, {2, 0.0f},          {3, oPhysio.m_fHeartRate},
                                {4, 0.0f},    {5, fUsed}, {6, fUsed * 0.2f}, {7, 0.4f},
                                {8, 0.0f}};
    for (const SValue &roValue : a_oValues)
        EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetValue(roValue.m_iKind), roValue.m_fExpected) << roValue.m_iKind;
    const i32x a6_iChecks[] = {0, 0, 0, 1, 1, 0};
    for (i32x i = 0; i < 6; ++i)
        EXPECT_EQ(oPhysio.m_fn_bCheck(i), a6_iChecks[i]) << i;
    EXPECT_EQ(oPhysio.m_fn_iGetValue(8), 0);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetEnergy(), 100.0f - fUsed);
    EXPECT_EQ(oPhysio.m_fn_fGetBoost(), 0.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetDefaillance(), 0.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetSprint(), 0.0f);
    // Unlike in the normal class, index 0 gives the present heart rate here, not a target.
    EXPECT_EQ(oPhysio.m_fn_fGetHeartRateValue(0), oPhysio.m_fHeartRate);
    oPhysio.m_fStore = 0.0f;
    EXPECT_EQ(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_EnergyNotEmpty), 0);
    // Puts the first pair of rates back, since they would otherwise stay changed for other riders
    // of this class.
    CyclistTimeTrialPhysio::s_fn_vSetRates(0.006f, 1.0f);
}

TEST(Physiology, TheTeamTimeTrialClass)
{
    CyclistTeamTimeTrialPhysio oPhysio;
    oPhysio.m_fn_iInitPhysio(60.0f, 50.0f, 40.0f, 55.0f, 70.0f, 1.0f);
    EXPECT_EQ(oPhysio.m_fStore1Max, 2400.0f);
    EXPECT_EQ(oPhysio.m_fStore2Max, 5750.0f);
    // Store 2 pays above 65, store 1 what store 2 passed on.
    fn_vStep(oPhysio, 85.0f, 0.5f);
    // Store 2 pays 40 for the 20 points above 65, and store 1 pays 2.6 for the 65 below.
    EXPECT_FLOAT_EQ(5750.0f - oPhysio.m_fStore2, 4.0f * 1.0f * 0.5f * 20.0f);
    EXPECT_NEAR(2400.0f - oPhysio.m_fStore1, 4.0f * 0.02f * 0.5f * 65.0f, 1e-3f);
    // Half a second moves the heart rate halfway from 110 to its target of 110 + 90 x 85 / 150 =
    // 161, to 135.5.
    EXPECT_FLOAT_EQ(oPhysio.m_fHeartRate, 0.5f * 110.0f + 0.5f * (110.0f + 90.0f * 85.0f / 150.0f));
    // With store 2 empty, store 1 drains five times faster and the effort limit collapses.
    oPhysio.m_fStore2 = 0.0f;
    fn_vStep(oPhysio, 85.0f, 0.5f);
    // The step, not the assignment, sets the flag. The drain is therefore measured over the
    // following step, which begins with the flag already set.
    EXPECT_EQ(oPhysio.m_bStore2Empty, 1);
    f32x fStore1 = oPhysio.m_fStore1;
    fn_vStep(oPhysio, 85.0f, 0.5f);
    // The rate rises from 0.02 to 0.1, and store 1 now carries the whole effort of 85 instead of
    // 65, so the step costs 17 instead of 2.6.
    EXPECT_NEAR(fStore1 - oPhysio.m_fStore1, 4.0f * 0.1f * 0.5f * 85.0f, 1e-3f);
    const f32x fUsed = 100.0f - oPhysio.m_fStore1 / 2400.0f * 100.0f;
    struct SValue
    {
        i32x m_iKind;
        f32x m_fExpected;
    };
    // The first value, the effort limit, is 0 while store 2 is flagged empty, although store 1
    // still holds nearly all of its 2400.
    const SValue a_oValues[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f},  {3, oPhysio.m_fHeartRate}, {4, 0.0f},
                                {5, 0.0f}, {6, fUsed}, {7, 1.0f}, {8, 0.0f}};
    for (const SValue &roValue : a_oValues)
        EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetValue(roValue.m_iKind), roValue.m_fExpected) << roValue.m_iKind;
    const i32x a6_iChecks[] = {0, 0, 0, 0, 1, 0};
    for (i32x i = 0; i < 6; ++i)
        EXPECT_EQ(oPhysio.m_fn_bCheck(i), a6_iChecks[i]) << i;
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetEnergy(), 100.0f - fUsed);
    // This class answers its boost from store 2 and its energy from store 1.
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetBoost(), oPhysio.m_fStore2 / 5750.0f * 100.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetDefaillance(), 0.0f);
    EXPECT_EQ(oPhysio.m_fn_fGetSprint(), 0.0f);
    EXPECT_EQ(oPhysio.m_fn_iGetValue(8), 0);
    // With store 1 empty too, only a fifth of the excess is kept.
    oPhysio.m_fStore1 = 0.0f;
    fn_vStep(oPhysio, 85.0f, 0.5f);
    EXPECT_EQ(oPhysio.m_fn_bCheck(IRS2_PHYSIO_CHECK_EnergyNotEmpty), 0);
    EXPECT_FLOAT_EQ(oPhysio.m_fn_fGetValue(IRS2_PHYSIO_VALUE_ExcessShare), 0.2f);
    // Resting refills store 2 until its flag clears.
    for (i32x i = 0; i < 200 && oPhysio.m_bStore2Empty; ++i)
        fn_vStep(oPhysio, 0.0f, 0.5f);
    // The loop above gives up after 200 steps, or 100 seconds, so a flag that never clears fails
    // here and does not hang the test.
    EXPECT_EQ(oPhysio.m_bStore2Empty, 0);
    // With the flag cleared the limit goes straight from 0 to none at all; it does not rise by
    // degrees as store 2 fills.
    EXPECT_EQ(oPhysio.m_fn_fGetValue(IRS2_PHYSIO_VALUE_EffortLimit), FLT_MAX);
}
