// A rider's order interface: switching between the computer and the player's controls, the
// individual orders of a normal race, the gears of a time trial and the relays of a team time
// trial, on riders built in the test.
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_Team.h"
#include "IRS_TestSupport.h"
#include <cmath>
#include <memory>
#include <vector>

using namespace IRS_Test;

namespace
{
// A quarter second is an exact binary fraction, so adding it up brings no rounding error and a
// stretch of time is a whole number of updates: 20 s are 80 updates, 7.75 s are 31.
constexpr f32x c_fDt = 0.25f;

// A physiology with fixed answers. The four fields at its end are the switches a test turns, and
// since the riders built by fn_poRider point to the same object, a change reaches all of them at
// their next query.
class COrderPhysio : public CyclistPhysio
{
public:
    i32x m_fn_iInitPhysio(f32x, f32x, f32x, f32x, f32x, f32x) override { return 1; }
    void m_fn_vUpdatePhysio(f32x, f32x, eAI_Action, i32x, eSensationType, f32x, f32x, f32x, f32x, f32x) override {}
    i32x m_fn_bCheck(i32x _iKind) override
    {
        // Check kinds other than the energy and the supply are answered with 0.
        if (_iKind == IRS2_PHYSIO_CHECK_EnergyNotEmpty)
            return m_bEnergy;
        return _iKind == IRS2_PHYSIO_CHECK_TakeSupply ? m_bSupply : 0;
    }
    f32x m_fn_fGetValue(i32x _iKind) override
    {
        switch (_iKind)
        {
        // The slider bounds are fixed at 50 and 80, and the effort expected of a new player's
        // rider lies between them.
        case IRS2_PHYSIO_VALUE_SliderLow: return 50.0f;
        case IRS2_PHYSIO_VALUE_SliderHigh: return 80.0f;
        // The test of the automatic gear hands this same field to the stage-progress curve, so the
        // value riders read here and the one its expected target is computed from cannot drift
        // apart.
        case IRS2_PHYSIO_VALUE_Hunger: return m_fProgressValue;
        default: return 0.0f;
        }
    }
    i32x m_fn_iGetValue(i32x) override { return 0; }
    f32x m_fn_fGetEnergy() override { return 100.0f; }
    f32x m_fn_fGetBoost() override { return m_fBoost; }
    f32x m_fn_fGetDefaillance() override { return 0.0f; }
    f32x m_fn_fGetSprint() override { return 0.0f; }
    f32x m_fn_fGetHeartRateValue(i32x) override { return 0.0f; }

    i32x m_bEnergy = 1;
    // Off by default, so a supply order is refused until a test sets it.
    i32x m_bSupply = 0;
    // Above zero, so attacks are accepted by default; a test sets it to 0 to have them refused or
    // ended.
    f32x m_fBoost = 50.0f;
    f32x m_fProgressValue = 50.0f;
};

// A race of a few riders on a 10 km route without sprints.
class COrderRace : public IRS2_CCyclistRace
{
public:
    DBS_CDatabase *m_fn_poGetDatabase() const override { return nullptr; }
    i32x m_fn_iGetStageId() const override { return 0; }
    f32x m_fn_fGetRaceTime() const override { return 0.0f; }
    i32x m_fn_iGetRaceKind() const override { return m_iRaceKind; }
    bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *) const override { return true; }
    bool m_fn_bGetFlagA() const override { return false; }
    bool m_fn_bRidesForNationalTeams() const override { return false; }
    IRS2_CSprintManager *m_fn_poGetSprints() const override { return nullptr; }
    void m_fn_vSendSoundEvent(i32x, i32x) override {}
    i32x m_fn_iGetBitField(ePropertyType) const override { return 0; }
    // The length matters to the gear test: a rider placed at 5000 has done exactly half the route.
    f32x m_fn_fGetRouteEnd() const override { return 10000.0f; }
    IRS2_CAbstractCyclist *m_fn_poGetRaceCyclist(i32x _iIndex) const override
    {
        // The sign is tested before the cast to size_t; without that test an index of -1 would
        // wrap to a huge one. Out-of-range indexes give null, which the tests use to name a rider
        // who does not exist.
        return _iIndex >= 0 && _iIndex < i32x(m_vecRiders.size()) ? m_vecRiders[size_t(_iIndex)] : nullptr;
    }
    bool m_fn_bGetSecondCreatorFlag() const override { return m_bSecondFlag; }

    i32x m_iRaceKind = 0;
    bool m_bSecondFlag = false;
    // Plain pointers in order of creation; the riders belong to the unique_ptr of the test that
    // built them. The place in this list is the index an order uses to designate a rider, so
    // reordering the fn_poRider calls of a test changes whom its orders mean.
    std::vector<IRS2_CAbstractCyclist *> m_vecRiders;
};

// Supplies the race, the physiology and the helpers. GoogleTest builds a new fixture for each
// test, so a switch turned in one test is back at its default in the next.
class CyclistOrders : public CTest
{
protected:
    void SetUp() override
    {
        CTest::SetUp();
        // The rider tables are static, not part of a rider, and are filled here before the first
        // rider is built.
        IRS2_CAbstractCyclist::s_fn_vInitRiderTables();
    }
    // A racing rider of the race, in the given group, at a position along the route.
    template <class TCyclist> std::unique_ptr<TCyclist> fn_poRider(f32x _fPosition, IRS2_CPeloton *_poGroup = nullptr)
    {
        auto poCyclist = std::make_unique<TCyclist>();
        poCyclist->m_fn_vResetForRace();
        poCyclist->m_fn_vSetRace(&m_oRace);
        poCyclist->m_fn_vSetPhysio(&m_oPhysio, 0);
        // Action and role are set after the reset, which would otherwise decide them. The role
        // counts: a rider in the role of waiting for the start gets no request from the gear
        // control.
        poCyclist->m_eAction = eAI_Action_FollowCyclist;
        poCyclist->m_eRole = eAI_Role_Follower;
        poCyclist->m_fSplinePosition = _fPosition;
        poCyclist->m_poGroup = _poGroup;
        // Registers the rider under the next free index: the first one built is 0, the second 1.
        m_oRace.m_vecRiders.push_back(poCyclist.get());
        return poCyclist;
    }
    // Calls the update of the order interface and nothing else of the rider, so positions, groups
    // and current roles stay as the test set them. What an order achieves is therefore read from
    // the requested role, effort, duration and target.
    static void fn_vRun(IRS2_CAbstractCyclist &_roCyclist, f32x _fSeconds)
    {
        // The small margin keeps an update from being added at the end: for 0.25 s the loop runs
        // at time 0 and stops at 0.25, one update; for 0.5 s it makes two.
        for (f32x fTime = 0.0f; fTime < _fSeconds - 1e-3f; fTime += c_fDt)
            _roCyclist.m_fn_roGetOrderInterface().m_fn_vUpdate(&_roCyclist, c_fDt);
    }
    // Takes the value before the index, the other way round from m_fn_vGiveOrder, because few
    // orders designate a rider.
    static void fn_vOrder(IRS2_CAbstractCyclist &_roCyclist, IRS_eIndivOrderType _eOrder, f32x _fValue, i32x _iIndex = 0)
    {
        _roCyclist.m_fn_roGetOrderInterface().m_fn_vGiveOrder(IRS_eIndividualOrder, _eOrder, _iIndex, _fValue);
    }
    // Race and physiology are members of the fixture, so they outlive the riders a test body
    // holds, which keep pointers to them.
    COrderRace m_oRace;
    COrderPhysio m_oPhysio;
};
} // namespace

// ---- Controls ----

TEST_F(CyclistOrders, ControlSwitchesKeepHandlerSettingsAndGiveTheGearBonusOnlyInAutomatic)
{
    auto poCyclist = fn_poRider<IRS2_CTimeTrialCyclist>(100.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    // A new rider starts under the computer, without the gear bonus and with no order yet.
    EXPECT_EQ(roInterface.m_fn_bIsComputerControlled(), 1);
    EXPECT_EQ(roInterface.m_fn_fGetGearBonus(), 1.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeNotInitialized);

    // The race form picks the player's control: 2 gears, 3 relays, any other individual orders.
    const std::pair<i32x, IRS2_COrderHandler *> a_oForms[] = {
        {IRS2_RACE_FORM_TimeTrial, &roInterface.m_fn_roGetGearHandler()},
        {IRS2_RACE_FORM_TeamTimeTrial, &roInterface.m_fn_roGetRelayHandler()},
        {IRS2_RACE_FORM_Normal, &roInterface.m_fn_roGetIndividualHandler()},
        {9, &roInterface.m_fn_roGetIndividualHandler()}};
    // The forms are run through on one interface without going back to the computer, so a switch
    // from one player's control straight to another is covered too.
    for (const auto &roForm : a_oForms)
    {
        roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, roForm.first, 0.0f);
        EXPECT_EQ(roInterface.m_fn_poGetHandler(), roForm.second) << roForm.first;
        EXPECT_EQ(roInterface.m_fn_bIsComputerControlled(), 0);
    }
    // The last form, 9, left the individual handler in place. No individual order was given, so
    // this is the order that handler starts with.
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);

    // The bonus is there before any gear order was given, so the gear handler starts in automatic.
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TimeTrial, 0.0f);
    EXPECT_EQ(roInterface.m_fn_fGetGearBonus(), 1.05f);
    const IRS_eIndivOrderType a_eManual[] = {IRS_eIndivOrderTypePlateau, IRS_eIndivOrderTypePignon,
                                             IRS_eIndivOrderTypeFrequence};
    for (IRS_eIndivOrderType eOrder : a_eManual)
    {
        // Automatic is switched on again in each pass; otherwise the first manual order would
        // already have removed the bonus and the other two would prove nothing.
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeRegimeAuto, 3.0f);
        EXPECT_EQ(roInterface.m_fn_fGetGearBonus(), 1.05f);
        fn_vOrder(*poCyclist, eOrder, 1.0f);
        EXPECT_EQ(roInterface.m_fn_fGetGearBonus(), 1.0f) << eOrder;
    }
    // Gives the sprocket a value different from the 1 left by the loop, so that the check after
    // the return to the gears can tell a kept setting from a reset one.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypePignon, 4.0f);

    // A mode state other than 0 and 1 changes nothing; state 1 gives the rider back.
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 2, IRS2_RACE_FORM_Normal, 0.0f);
    // State 2 came with the normal form, so had it been taken for state 0 the individual handler
    // would be here now.
    EXPECT_EQ(roInterface.m_fn_poGetHandler(), &roInterface.m_fn_roGetGearHandler());
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 1, 0, 0.0f);
    EXPECT_EQ(roInterface.m_fn_bIsComputerControlled(), 1);
    // The gear handler still holds its settings, but the bonus is that of the control in use, and
    // the computer has none.
    EXPECT_EQ(roInterface.m_fn_fGetGearBonus(), 1.0f);
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TimeTrial, 0.0f);
    // Sprocket 4 comes from the last gear order and chainring 1 from the loop over the manual
    // orders. Both outlasted the spell under the computer, since changing control swaps the
    // handler in use and does not reset it.
    EXPECT_EQ(poCyclist->m_fn_iGetSprocket(), 4);
    EXPECT_EQ(poCyclist->m_fn_iGetChainring(), 1);
}

TEST_F(CyclistOrders, HandlersOtherThanTheComputersAreCountedThroughEveryChange)
{
    // While no interface of the process rides with a handler other than its own computer's, the
    // race neither visits the handlers' updates nor looks for a player's rider: every change in
    // and out of that handler is counted, and an interface that goes takes its count with it.
    const i32x iBefore = IRS2_CCyclistInterface::s_fn_iNumOtherHandlers();
    // Declared outside the block of the interfaces, so it still exists while they let go of it. It
    // is a computer's handler but not an interface's own, and so has to be counted.
    IRS2_CComputerOrderHandler oCallers;
    {
        // The inner block ends the life of both interfaces before the last check. By then oA is
        // back with its computer and oB still rides with its gears, so the destructors have one
        // count to take away.
        IRS2_CCyclistInterface oA, oB;
        // The steps build on each other, so their order matters. Replacing one counted handler by
        // another must leave the number alone (1 stays 1, later 2 stays 2), and giving back a
        // rider the computer already has must not subtract twice (0 stays 0).
        const struct
        {
            const char *m_szWhat;
            IRS2_CCyclistInterface *m_poInterface;
            i32x m_iSet; // -1 gives the control order below, 0 the individual handler, 1 the caller's, 2 none
            i32x m_iState, m_iForm;
            i32x m_iExpected;
        } a_oSteps[] = {
            {"the individual handler", &oA, 0, 0, 0, 1},
            {"a computer's handler of the caller's", &oA, 1, 0, 0, 1},
            {"the computer by the control order", &oA, -1, 1, 0, 0},
            {"the computer again", &oA, -1, 1, 0, 0},
            {"the gears of another interface", &oB, -1, 0, IRS2_RACE_FORM_TimeTrial, 1},
            {"the individual orders", &oA, -1, 0, IRS2_RACE_FORM_Normal, 2},
            {"the relays in place of them", &oA, -1, 0, IRS2_RACE_FORM_TeamTimeTrial, 2},
            {"none, the computer's back", &oA, 2, 0, 0, 1},
            {"an unknown control state", &oB, -1, 2, 0, 1},
        };
        for (const auto &ro : a_oSteps)
        {
            if (ro.m_iSet < 0)
                ro.m_poInterface->m_fn_vGiveOrder(IRS_eControlMode, ro.m_iState, ro.m_iForm, 0.0f);
            else
            {
                IRS2_COrderHandler *const a3_poHandler[3] = {&ro.m_poInterface->m_fn_roGetIndividualHandler(), &oCallers, nullptr};
                // Setting null does not leave the interface without a handler: it returns to its
                // own computer's, which is why that step lowers the count from 2 to 1.
                ro.m_poInterface->m_fn_vSetHandler(a3_poHandler[ro.m_iSet]);
            }
            EXPECT_EQ(IRS2_CCyclistInterface::s_fn_iNumOtherHandlers(), iBefore + ro.m_iExpected) << ro.m_szWhat;
        }
    }
    EXPECT_EQ(IRS2_CCyclistInterface::s_fn_iNumOtherHandlers(), iBefore) << "gone with its gears";
}

TEST_F(CyclistOrders, ScriptValuesAreClampedAndUnknownOrdersIgnored)
{
    auto poCyclist = fn_poRider<IRS2_CTimeTrialCyclist>(100.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TimeTrial, 0.0f);
    IRS2_CGearOrderHandler &roGear = roInterface.m_fn_roGetGearHandler();
    // The pointer to member lets one table check four different fields, each case naming the one
    // its order should write.
    struct SCase
    {
        IRS_eIndivOrderType m_eOrder;
        f32x m_fValue;
        i32x IRS2_CGearOrderHandler::*m_piField;
        i32x m_iExpected;
    };
    // Sprockets run from 0 to 9, cadences from 0 to 49 and automatic levels from 0 to 4; fractions
    // are cut, 12.7 giving 12. The chainring is read as zero or not zero, so -2 gives 1 where a
    // clamp would give 0. NaN needs its own case because its comparisons with both bounds are
    // false, and a plain clamp could let it through to the integer conversion.
    const SCase a_oCases[] = {
        {IRS_eIndivOrderTypePignon, 15.0f, &IRS2_CGearOrderHandler::m_iSprocket, 9},
        {IRS_eIndivOrderTypePignon, -3.0f, &IRS2_CGearOrderHandler::m_iSprocket, 0},
        {IRS_eIndivOrderTypePignon, NAN, &IRS2_CGearOrderHandler::m_iSprocket, 0},
        {IRS_eIndivOrderTypeFrequence, 80.0f, &IRS2_CGearOrderHandler::m_iCadence, 49},
        {IRS_eIndivOrderTypeFrequence, -1.0f, &IRS2_CGearOrderHandler::m_iCadence, 0},
        {IRS_eIndivOrderTypeFrequence, 12.7f, &IRS2_CGearOrderHandler::m_iCadence, 12},
        {IRS_eIndivOrderTypePlateau, -2.0f, &IRS2_CGearOrderHandler::m_iChainring, 1},
        {IRS_eIndivOrderTypePlateau, 0.0f, &IRS2_CGearOrderHandler::m_iChainring, 0},
        {IRS_eIndivOrderTypeRegimeAuto, 7.0f, &IRS2_CGearOrderHandler::m_iAutomaticLevel, 4},
        {IRS_eIndivOrderTypeRegimeAuto, -7.0f, &IRS2_CGearOrderHandler::m_iAutomaticLevel, 0},
    };
    for (const SCase &ro : a_oCases)
    {
        fn_vOrder(*poCyclist, ro.m_eOrder, ro.m_fValue);
        EXPECT_EQ(roGear.*ro.m_piField, ro.m_iExpected) << ro.m_eOrder << " " << ro.m_fValue;
    }

    // Orders outside the list, of another control or with another button change nothing.
    const i32x iLevel = roGear.m_iAutomaticLevel;
    // The list of orders ends at 23, so -1 and 24 are the nearest values outside it. Attack and
    // relay speed are valid orders, but of the two other controls.
    for (i32x iOrder : {-1, 24, 1000, i32x(IRS_eIndivOrderTypeAttack), i32x(IRS_eIndivOrderTypeRelaySpeed)})
        roInterface.m_fn_vGiveOrder(IRS_eIndividualOrder, iOrder, 0, 1.0f);
    // The level is 0 after the last case, so a 3 accepted by mistake would show.
    roInterface.m_fn_vGiveOrder(5, IRS_eIndivOrderTypeRegimeAuto, 0, 3.0f);
    EXPECT_EQ(roGear.m_iAutomaticLevel, iLevel);

    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // The same bounds under the individual orders: an unknown number must not replace the order
    // under way.
    for (i32x iOrder : {-5, 23 + 1})
        roInterface.m_fn_vGiveOrder(IRS_eIndividualOrder, iOrder, 0, 1.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
}

// ---- Individual orders ----

TEST_F(CyclistOrders, NewPlayerRiderRidesRelaysAtSlider65)
{
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
    poCyclist->m_fn_roGetOrderInterface().m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // The switch of control alone requests nothing; the handler places its request during an
    // update.
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_RelayRelayer);
    // The slider position is not passed on as it is: 65 becomes 72.5, three quarters of the way
    // from the lower bound 50 to the upper bound 80 of the test's physiology.
    EXPECT_FLOAT_EQ(poCyclist->m_fRequestedEffort, 72.5f);
    EXPECT_FLOAT_EQ(poCyclist->m_fRequestedDuration, 10.0f);
}

TEST_F(CyclistOrders, AttackLastsFortySecondsAndIgnoresASecondAttack)
{
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttack, 0.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeAttack);
    fn_vRun(*poCyclist, 20.0f);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_Attacker);
    // Given halfway through the attack. If it started the time again, the attack would last until
    // 60 s; the checks below want it present at 39.5 s and gone at 40 s.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttack, 0.0f);
    fn_vRun(*poCyclist, 19.5f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeAttack);
    fn_vRun(*poCyclist, 0.5f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_RelayRelayer);

    // Without boost the attack is refused, and one under way ends.
    m_oPhysio.m_fBoost = 0.0f;
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttack, 0.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
    // The boost has to be back when the order is given, or it would be refused and the next update
    // would have no attack to end.
    m_oPhysio.m_fBoost = 50.0f;
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttack, 0.0f);
    m_oPhysio.m_fBoost = 0.0f;
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
}

// A rider who leaves the lead-out chain by an order clears his pilot's link to him, never the
// link of another rider that pilot leads out now.
TEST_F(CyclistOrders, LeavingTheLeadOutChainKeepsThePilotsOtherFollower)
{
    auto poPilote = fn_poRider<IRS2_CNormalCyclist>(200.0f);
    auto poOther = fn_poRider<IRS2_CNormalCyclist>(199.0f);
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(150.0f);
    poCyclist->m_fn_roGetOrderInterface().m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // The second pass starts with the attack of the first still under way, as no update runs
    // between them. The links must be cleared all the same, although a repeated attack does not
    // restart its time.
    for (bool bStillLedOut : {true, false})
    {
        // Either the pilot leads this rider out, or the other rider has taken his place since.
        IRS2_CAbstractCyclist *poFollower = bStillLedOut ? poCyclist.get() : poOther.get();
        // The order clears these links, so they are set anew in each pass. In the second pass this
        // rider and the other both name the pilot, while the pilot's own link names the other.
        poCyclist->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, poPilote.get());
        poCyclist->m_fn_vSetCyclistProperty(ePropertyType_Pilote, poPilote.get());
        poOther->m_fn_vSetCyclistProperty(ePropertyType_Pilote, bStillLedOut ? nullptr : poPilote.get());
        poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, poFollower);
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttack, 0.0f);
        EXPECT_EQ(poCyclist->m_fn_poGetCyclistProperty(ePropertyType_Pilote), nullptr) << bStillLedOut;
        EXPECT_EQ(poCyclist->m_fn_poGetCyclistProperty(ePropertyType_WantedPilote), nullptr) << bStillLedOut;
        // The pilot's link goes only if it names the rider who leaves: null in the first pass, the
        // other rider in the second.
        EXPECT_EQ(poPilote->m_fn_poGetCyclistProperty(ePropertyType_FollowingSprinter), bStillLedOut ? nullptr : poOther.get())
            << bStillLedOut;
    }
}

TEST_F(CyclistOrders, EffortOrdersChangeOnlyTheSlider)
{
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // An order different from the starting one, so that an effort order which fell back to the
    // relay would be noticed.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeInfiniteRelay, 0.0f);
    // The slider is held between 0 and 100, and NaN ends at 0.
    const std::pair<f32x, f32x> a_oSliders[] = {{90.0f, 90.0f}, {250.0f, 100.0f}, {-4.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto &roCase : a_oSliders)
    {
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeEffort, roCase.first);
        EXPECT_EQ(roInterface.m_fn_roGetIndividualHandler().m_fEffortSlider, roCase.second) << roCase.first;
        EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeInfiniteRelay);
    }
}

TEST_F(CyclistOrders, FreeEffortAtSliderZeroStopsTheRider)
{
    // The delay before the stop depends on whether the rider was updated before the order: 10 s
    // after a first second of riding, 15 s if the order comes before the first update.
    for (const bool bFromConstruction : {false, true})
    {
        auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
        IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
        roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
        if (!bFromConstruction)
            fn_vRun(*poCyclist, 1.0f);
        // The free effort has to be the current order for the stop; the effort order after it
        // moves the slider to 0 and leaves that order in place.
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeFreeEffort, 0.0f);
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeEffort, 0.0f);
        const f32x fDelay = bFromConstruction ? 15.0f : 10.0f;
        // The limit is checked on both sides: after exactly 10 s, or 40 updates, the rider still
        // makes his free effort, and the 41st update stops him. From construction it is the 61st.
        fn_vRun(*poCyclist, fDelay);
        EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_FreeEffort) << bFromConstruction;
        fn_vRun(*poCyclist, c_fDt);
        EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_WFB) << bFromConstruction;
    }
}

TEST_F(CyclistOrders, DesignatedRiderMustBeAnotherRiderOfTheRaceAheadInTheGroup)
{
    // Declared before the riders, so the groups outlive the pointers the riders hold to them.
    IRS2_CPeloton oGroup, oOtherGroup;
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f, &oGroup);
    auto poAhead = fn_poRider<IRS2_CNormalCyclist>(110.0f, &oGroup);
    auto poBehind = fn_poRider<IRS2_CNormalCyclist>(90.0f, &oGroup);
    auto poElsewhere = fn_poRider<IRS2_CNormalCyclist>(300.0f, &oOtherGroup);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    IRS2_CIndividualOrderHandler &roHandler = roInterface.m_fn_roGetIndividualHandler();
    // Index 0 is the rider himself, 2 rides behind him, 3 is ahead but in another group. With four
    // riders in the race, 4 is the first index past the end. A refused order must leave both the
    // current order and the target as they were.
    for (i32x iIndex : {0, 2, 3, 4, -1, 250})
    {
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttackCounter, 0.0f, iIndex);
        EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay) << iIndex;
        EXPECT_EQ(roHandler.m_fn_poGetTargetCyclist(), nullptr) << iIndex;
    }
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttackCounter, 0.0f, 1);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeAttackCounter);
    EXPECT_EQ(roHandler.m_fn_poGetTargetCyclist(), poAhead.get());
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_AttackCounter);
    EXPECT_EQ(poCyclist->m_poRequestedTarget, poAhead.get());
}

TEST_F(CyclistOrders, SupplyKeepsThePreviousOrderForEightSecondsAndBlocksOthers)
{
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // Gives the supply a previous order that is not the starting one, so the return to it at the
    // end is distinguishable from a fallback to the relay.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeFreeEffort, 0.0f);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeSupply, 0.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeFreeEffort) << "refused by the physiology";
    m_oPhysio.m_bSupply = 1;
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeSupply, 0.0f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeSupply);
    // Must be dropped, not stored for later: after the supply the free effort comes back, not this
    // order.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeInfiniteRelay, 0.0f);
    // 31 updates bring the supply to 7.75 s, still under way; the next one reaches 8 s and ends
    // it. Until then the role requested is the one of the previous order.
    fn_vRun(*poCyclist, 7.75f);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeSupply);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_FreeEffort);
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeFreeEffort);
}

TEST_F(CyclistOrders, ProtectionOnlyOfATeamMateOfTheGroupWhomNobodyProtects)
{
    IRS2_CPeloton oGroup;
    IRS2_CTeam oTeam, oOtherTeam;
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f, &oGroup);
    auto poMate = fn_poRider<IRS2_CNormalCyclist>(90.0f, &oGroup);
    auto poRival = fn_poRider<IRS2_CNormalCyclist>(95.0f, &oGroup);
    poCyclist->m_poTeam = poMate->m_poTeam = &oTeam;
    poRival->m_poTeam = &oOtherTeam;
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    // The first of three orders to be refused, all checked together below: a rival of the same
    // group, the rider himself, then the team mate while the protector count is set.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeProtectCyclist, 0.0f, 2);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeProtectCyclist, 0.0f, 0);
    // The count is set on the rider who receives the order, not on the mate he is to protect. Back
    // at 0, the same order for the same mate is accepted.
    poCyclist->m_iProtectorCount = 1;
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeProtectCyclist, 0.0f, 1);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
    poCyclist->m_iProtectorCount = 0;
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeProtectCyclist, 0.0f, 1);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeProtectCyclist);
    // The property is set as soon as the order is accepted, before any update. The mate rides
    // behind, at 90 against 100, which is allowed here, unlike for the target of a counter-attack.
    EXPECT_EQ(poCyclist->m_fn_poGetCyclistProperty(ePropertyType_ProtectedCyclist), poMate.get());
    poCyclist->m_poActionTarget = poMate.get();
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_ProtectCyclist);
    EXPECT_EQ(poCyclist->m_poRequestedTarget, poMate.get());
    // The protected rider drops out of the group: the order ends.
    poMate->m_poGroup = nullptr;
    fn_vRun(*poCyclist, c_fDt);
    EXPECT_EQ(roInterface.m_fn_eGetCurrentOrder(), IRS_eIndivOrderTypeRelay);
}

TEST_F(CyclistOrders, AttackPositionFollowsWithALowSliderUnderTheCreatorFlag)
{
    auto poCyclist = fn_poRider<IRS2_CNormalCyclist>(100.0f);
    poCyclist->m_fn_roGetOrderInterface().m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_Normal, 0.0f);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeAttackPosition, 0.0f);
    struct SCase
    {
        bool m_bFlag;
        f32x m_fSlider;
        eAI_Role m_eRole;
    };
    // The slider matters only under the flag: 40 then turns the role into a follower's, while 50
    // is already enough to keep the attack position. Without the flag 40 keeps it as well.
    const SCase a_oCases[] = {{false, 40.0f, eAI_Role_AttackPosition},
                              {true, 40.0f, eAI_Role_Follower},
                              {true, 50.0f, eAI_Role_AttackPosition}};
    for (const SCase &ro : a_oCases)
    {
        m_oRace.m_bSecondFlag = ro.m_bFlag;
        // The effort order leaves the attack position as current order, so one such order before
        // the loop serves all three cases.
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeEffort, ro.m_fSlider);
        fn_vRun(*poCyclist, c_fDt);
        EXPECT_EQ(poCyclist->m_eRequestedRole, ro.m_eRole) << ro.m_bFlag << " " << ro.m_fSlider;
    }
}

// ---- Gears ----

TEST_F(CyclistOrders, AutomaticGearMovesOneStepPerUpdateAndSettlesOnItsTarget)
{
    // The speed table is static and is filled for race kind 1, the kind the race is given next.
    IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(1, IRS2_SGearing{});
    m_oRace.m_iRaceKind = 1;
    // Half the route done with a physiology value of 50: a stage-progress value of 100.
    const f32x fProgress = IRS2_CAbstractRace::s_fn_fStageProgressCurve(0.5f, m_oPhysio.m_fProgressValue);
    // An assertion that ends the test, because the targets below are computed from this value.
    ASSERT_FLOAT_EQ(fProgress, 100.0f);
    // Level 4 aims at 1.03 times the progress value, here 103, and level 0 at 0.
    const std::pair<f32x, f32x> a_oLevels[] = {{4.0f, 1.03f * fProgress}, {0.0f, 0.0f}};
    for (const auto &roLevel : a_oLevels)
    {
        auto poCyclist = fn_poRider<IRS2_CTimeTrialCyclist>(5000.0f);
        poCyclist->m_eRole = eAI_Role_TimeTrial;
        IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
        roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TimeTrial, 0.0f);
        IRS2_CGearOrderHandler &roGear = roInterface.m_fn_roGetGearHandler();
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeRegimeAuto, roLevel.first);
        // Written to the fields directly, since a gear order would switch the automatic off. This
        // is the easiest gear: level 4 has to climb from it to 103, while level 0 is close to its
        // target from the start.
        roGear.m_iChainring = 0;
        roGear.m_iSprocket = 9;
        roGear.m_iCadence = 0;
        // The three indexes span 1, 49 and 9 steps, 59 together, so 200 updates leave ample time
        // to settle.
        for (i32x i = 0; i < 200; ++i)
        {
            const i32x a3_iBefore[3] = {roGear.m_iChainring, roGear.m_iCadence, roGear.m_iSprocket};
            const f32x fNeededBefore = roGear.m_fn_fGetNeededEffort();
            fn_vRun(*poCyclist, c_fDt);
            // One step harder, then perhaps one back: never more than two indexes moved by one.
            const i32x iMoved = std::abs(roGear.m_iChainring - a3_iBefore[0]) +
                                std::abs(roGear.m_iCadence - a3_iBefore[1]) +
                                std::abs(roGear.m_iSprocket - a3_iBefore[2]);
            EXPECT_LE(iMoved, 2) << i;
            // A harder gear may be taken only from below the target. The margin keeps rounding
            // from counting as a harder gear.
            if (roGear.m_fn_fGetNeededEffort() > fNeededBefore + 1e-4f)
            {
                EXPECT_LT(fNeededBefore, roLevel.second) << i;
            }
        }
        // Within a gear step of the target (the easiest gear itself needs a little below 0).
        EXPECT_NEAR(roGear.m_fn_fGetNeededEffort(), roLevel.second, 10.0f) << roLevel.first;
        EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_TimeTrial);
        // The rider is asked for the effort the gear needs, capped at 160.
        EXPECT_FLOAT_EQ(poCyclist->m_fRequestedEffort, std::min(roGear.m_fn_fGetNeededEffort(), 160.0f));
    }
}

TEST_F(CyclistOrders, GearWaitsForTheStartAndEasesWhenEnergyIsOut)
{
    IRS2_CAbstractCyclist::s_fn_vInitSpeedTable(1, IRS2_SGearing{});
    auto poCyclist = fn_poRider<IRS2_CTimeTrialCyclist>(5000.0f);
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TimeTrial, 0.0f);
    IRS2_CGearOrderHandler &roGear = roInterface.m_fn_roGetGearHandler();
    poCyclist->m_eRole = eAI_Role_WaitingForStartRace;
    // Cleared by hand so that a request placed during the four updates would be seen. None may
    // come while the rider waits for the start.
    poCyclist->m_bRequestPending = 0;
    fn_vRun(*poCyclist, 1.0f);
    EXPECT_EQ(poCyclist->m_bRequestPending, 0);

    // The hardest gear needs more than 100: with the energy out every order eases it.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeFrequence, 49.0f);
    // Secures the premise: with a gear needing 100 or less, the easing checked below would not be
    // put to the test.
    ASSERT_GT(roGear.m_fn_fGetNeededEffort(), 100.0f);
    m_oPhysio.m_bEnergy = 0;
    // The order asks for sprocket 0 and the result is 1: the value is taken, then eased by one
    // step, higher sprocket numbers being easier. This happens within the order itself, as no
    // update follows.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypePignon, 0.0f);
    EXPECT_EQ(roGear.m_iSprocket, 1);
}

// ---- Relays ----

TEST_F(CyclistOrders, RelaySettingsGiveEffortAndDuration)
{
    auto poCyclist = fn_poRider<IRS2_CTeamTimeTrialCyclist>(100.0f);
    m_oRace.m_iRaceKind = 2;
    IRS2_CCyclistInterface &roInterface = poCyclist->m_fn_roGetOrderInterface();
    roInterface.m_fn_vGiveOrder(IRS_eControlMode, 0, IRS2_RACE_FORM_TeamTimeTrial, 0.0f);
    struct SCase
    {
        f32x m_fSpeed, m_fType, m_fEffort, m_fDuration;
    };
    // Speeds 0 to 6 map onto efforts from 100 down to 0, so 3 gives 50; 9 is held at 6 and -2 at
    // 0. Types 0, 1 and 2 give 4, 10 and 1 seconds, and 7 counts as 2.
    const SCase a_oCases[] = {{0.0f, 0.0f, 100.0f, 4.0f}, {6.0f, 1.0f, 0.0f, 10.0f}, {3.0f, 2.0f, 50.0f, 1.0f},
                              {9.0f, 7.0f, 0.0f, 1.0f},   {-2.0f, 1.0f, 100.0f, 10.0f}};
    for (const SCase &ro : a_oCases)
    {
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeRelaySpeed, ro.m_fSpeed);
        fn_vOrder(*poCyclist, IRS_eIndivOrderTypeRelayType, ro.m_fType);
        // The effort is read from the handler, but role and duration reach the rider as a request,
        // which takes an update.
        fn_vRun(*poCyclist, c_fDt);
        EXPECT_FLOAT_EQ(roInterface.m_fn_roGetRelayHandler().m_fRelayEffort, ro.m_fEffort) << ro.m_fSpeed;
        EXPECT_EQ(poCyclist->m_eRequestedRole, eAI_Role_TeamTimeTrial);
        EXPECT_FLOAT_EQ(poCyclist->m_fRequestedDuration, ro.m_fDuration) << ro.m_fType;
    }
    // The value works in reverse: 0 makes the rider a relayer, 1 takes that away.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeTakeRelay, 0.0f);
    EXPECT_EQ(poCyclist->m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer), 1);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeTakeRelay, 1.0f);
    EXPECT_EQ(poCyclist->m_fn_iGetIntProperty(ePropertyType_TeamTTRelayer), 0);
    // Here the value picks the direction, 1 up and 0 down, and the action changes at once, without
    // an update.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeLeaveRelay, 1.0f);
    EXPECT_EQ(poCyclist->m_eAction, eAI_Action_RelayAscend);
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeLeaveRelay, 0.0f);
    EXPECT_EQ(poCyclist->m_eAction, eAI_Action_RelayDescend);
    const i32x iType = roInterface.m_fn_roGetRelayHandler().m_iRelayType;
    // The type is 1 from the last case, so a duration of 2 mistaken for a type would show.
    fn_vOrder(*poCyclist, IRS_eIndivOrderTypeRelayDuration, 2.0f);
    EXPECT_EQ(roInterface.m_fn_roGetRelayHandler().m_iRelayType, iType);
}
