// The order interface of a rider and its four handlers: the computer's, and the player's
// individual orders (normal race), gears (time trial) and relays (team time trial).
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/CyclistPhysio.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cmath>

// Turns the orders given to a rider into the role he is asked to play at each step. The interface
// passes an order to the handler in force, except the control mode, which chooses that handler.
// The individual, gear and relay handlers check an order and mostly just store it; their update
// then reads the stored state and requests a role from the rider, so an order shows its effect at
// the next update. The individual handler also keeps the links between a rider, his pilot and his
// follower. The names here are indexed by order value for the log, so they must stand in the
// enumeration's order.
const char *const g_a24_szIndivOrderTypeName[IRS_eIndivOrderTypeNumber] = {
    "IRS_eIndivOrderTypeAttack",          "IRS_eIndivOrderTypeAttackCounter", "IRS_eIndivOrderTypeSprint",
    "IRS_eIndivOrderTypeSprintAndFollow", "IRS_eIndivOrderTypeRelay",         "IRS_eIndivOrderTypeInfiniteRelay",
    "IRS_eIndivOrderTypeSupply",          "IRS_eIndivOrderTypeEffort",        "IRS_eIndivOrderTypeAttackPosition",
    "IRS_eIndivOrderTypeFreeEffort",      "IRS_eIndivOrderTypePlateau",       "IRS_eIndivOrderTypePignon",
    "IRS_eIndivOrderTypeFrequence",       "IRS_eIndivOrderTypeRegimeAuto",    "IRS_eIndivOrderTypeCantFollow",
    "IRS_eIndivOrderTypeTakeRelay",       "IRS_eIndivOrderTypeLeaveRelay",    "IRS_eIndivOrderTypeRelayDuration",
    "IRS_eIndivOrderTypeRelayType",       "IRS_eIndivOrderTypeRelaySpeed",    "IRS_eIndivOrderTypeFollowPilote",
    "IRS_eIndivOrderTypeProtectCyclist",  "IRS_eIndivOrderTypeAggressiveness", "IRS_eIndivOrderTypeNotInitialized"};

namespace
{
// The largest finite float, passed as a role's duration where the order sets no end of its own.
constexpr f32x c_fUnlimited = 3.4028235e38f;

// One byte for each kind of handler, told apart by its address: individual orders 0, gears 1,
// relays 2, the base and the computer 3. Handlers of one kind share the byte, and asking for it
// clears it.
char s_a4_cHandlerFlag[4];

// Orders come from scripts: an index or value is brought into its range, NaN to the low end.
i32x fn_iClampValue(f32x _fValue, i32x _iLow, i32x _iHigh)
{
    // The comparison is negated so that NaN, which fails every comparison, also takes the low end.
    if (!(_fValue >= f32x(_iLow)))
        return _iLow;
    if (_fValue >= f32x(_iHigh))
        return _iHigh;
    // Reached only with a value inside the range, since converting a float too large for the
    // integer is undefined. The fraction is dropped: 3.7 gives 3.
    return i32x(_fValue);
}

bool fn_bIsOrder(i32x _iOrder) { return 0 <= _iOrder && _iOrder < IRS_eIndivOrderTypeNumber; }

// Rejects what is not an order of the player's controls; the order's text is logged.
bool fn_bCheckOrder(i32x _iButton, i32x _iOrder)
{
    if (_iButton != IRS_eIndividualOrder)
    {
        Log::m_fn_poPrint("[server] not a valid order (button %d)\n", _iButton);
        return false;
    }
    if (!fn_bIsOrder(_iOrder))
    {
        Log::m_fn_poPrint("[server] fucked order %d\n", _iOrder);
        return false;
    }
    return true;
}

// Indexes the name table unchecked, so the order must have passed fn_bCheckOrder first.
void fn_vNotImplemented(IRS_eIndivOrderType _eOrder)
{
    Log::m_fn_poPrint("[server] order %s not implemented in this mode\n", g_a24_szIndivOrderTypeName[_eOrder]);
}

// Gives null for a property that is not set. The stored pointer is cast without a check, so ask
// only for properties that hold a rider.
IRS2_CAbstractCyclist *fn_poProperty(IRS2_CAbstractCyclist *_poCyclist, ePropertyType _eType)
{
    if (!_poCyclist->m_fn_iGetSetFlags(_eType))
        return nullptr;
    return static_cast<IRS2_CAbstractCyclist *>(_poCyclist->m_fn_poGetCyclistProperty(_eType));
}

bool fn_bBeforeStart(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_eRole == eAI_Role_WaitingForStartRace || _poCyclist->m_eRole == eAI_Role_RaceNotStarted;
}

// Riders without a group are not together: two null groups give false, as does a null rider.
// Callers lean on this instead of testing for null themselves.
bool fn_bSameGroup(const IRS2_CAbstractCyclist *_poA, const IRS2_CAbstractCyclist *_poB)
{
    return _poA && _poB && _poA->m_poGroup && _poA->m_poGroup == _poB->m_poGroup;
}
} // namespace

char *IRS2_COrderHandler::m_fn_pcGetHandlerFlag()
{
    s_a4_cHandlerFlag[3] = 0;
    return &s_a4_cHandlerFlag[3];
}

char *IRS2_CComputerOrderHandler::m_fn_pcGetHandlerFlag()
{
    s_a4_cHandlerFlag[3] = 0;
    return &s_a4_cHandlerFlag[3];
}

// ---------------------------------------------------------------- interface

void IRS2_CCyclistInterface::m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist)
{
    m_poCyclist = _poCyclist;
    m_oIndividual.m_fn_vSetCyclist(_poCyclist);
    m_oGear.m_fn_vSetCyclist(_poCyclist);
    m_oRelay.m_fn_vSetCyclist(_poCyclist);
    m_oComputer.m_fn_vSetCyclist(_poCyclist);
    // The handler in force may be one passed to m_fn_vSetHandler, which the four calls above do
    // not reach. For one of the interface's own it just repeats the call.
    if (m_poHandler)
        m_poHandler->m_fn_vSetCyclist(_poCyclist);
}

// Null puts the interface's own computer handler in force, so there is a handler to forward orders
// to.
void IRS2_CCyclistInterface::m_fn_vSetHandler(IRS2_COrderHandler *_poHandler)
{
    m_fn_vTakeHandler(_poHandler ? _poHandler : &m_oComputer);
    m_poHandler->m_fn_vSetCyclist(m_poCyclist);
}

void IRS2_CCyclistInterface::m_fn_vGiveOrder(i32x _iButton, i32x _iButtonState, i32x _iIndex, f32x _fValue)
{
    if (_iButton != IRS_eControlMode)
    {
        // The button state is cast to an order before anything has checked its range; the player's
        // handlers do that first thing with fn_bCheckOrder.
        m_poHandler->m_fn_vGiveOrder(_iButton, IRS_eIndivOrderType(_iButtonState), _iIndex, _fValue);
        return;
    }
    // State 0 hands the rider to the player, and the index then carries the race form; any form
    // but the two time trials gets the individual orders. State 1 gives him back to the computer.
    if (_iButtonState == 0)
    {
        if (_iIndex == IRS2_RACE_FORM_TimeTrial)
            m_fn_vTakeHandler(&m_oGear);
        else if (_iIndex == IRS2_RACE_FORM_TeamTimeTrial)
            m_fn_vTakeHandler(&m_oRelay);
        else
            m_fn_vTakeHandler(&m_oIndividual);
    }
    else if (_iButtonState == 1)
        m_fn_vTakeHandler(&m_oComputer);
    else
        Log::m_fn_poPrint("[server] uncoded case!! (control mode %d)\n", _iButtonState);
}

// ---------------------------------------------------------------- individual orders

char *IRS2_CIndividualOrderHandler::m_fn_pcGetHandlerFlag()
{
    s_a4_cHandlerFlag[0] = 0;
    return &s_a4_cHandlerFlag[0];
}

// Makes an order the current one and remembers the one it replaces, a single level deep. The same
// order given again changes nothing, so a repeated attack does not restart its time, and while a
// supply runs new orders are dropped.
void IRS2_CIndividualOrderHandler::m_fn_vSetOrder(IRS_eIndivOrderType _eOrder)
{
    if (_eOrder == m_eCurrentOrder || _eOrder == IRS_eIndivOrderTypeEffort ||
        m_eCurrentOrder == IRS_eIndivOrderTypeSupply || m_eCurrentOrder == IRS_eIndivOrderTypeAggressiveness)
        return;
    // These orders are ended first so that they are never remembered as the previous one. With
    // Relay current, then Attack, then Sprint: ending the attack brings Relay back, Sprint
    // replaces it, and the end of the sprint returns to Relay, not to the attack.
    if (m_bTimed || m_eCurrentOrder == IRS_eIndivOrderTypeFollowPilote ||
        m_eCurrentOrder == IRS_eIndivOrderTypeSprintAndFollow)
        m_fn_vEndOrder();
    m_ePreviousOrder = m_eCurrentOrder;
    m_eCurrentOrder = _eOrder;
    if (_eOrder == IRS_eIndivOrderTypeAttack || _eOrder == IRS_eIndivOrderTypeAttackCounter)
    {
        // Counted down by the step time in m_fn_vUpdate, which ends the order at zero.
        m_fOrderTimeLeft = 40.0f;
        m_bTimed = 1;
    }
    else if (_eOrder == IRS_eIndivOrderTypeSupply)
    {
        m_fOrderTimeLeft = 8.0f;
        m_bTimed = 1;
    }
    else
    {
        m_fOrderTimeLeft = 0.0f;
        m_bTimed = 0;
    }
}

// Goes back to the remembered order and empties the memory, so a second end in a row leaves no
// order at all and the update then requests no role.
void IRS2_CIndividualOrderHandler::m_fn_vEndOrder()
{
    m_eCurrentOrder = m_ePreviousOrder;
    m_ePreviousOrder = IRS_eIndivOrderTypeNotInitialized;
    // Holds because attacks and supplies are timed, and m_fn_vSetOrder ends a timed order before
    // it remembers the current one.
    ZV_ASSERT(m_eCurrentOrder != IRS_eIndivOrderTypeAttack && m_eCurrentOrder != IRS_eIndivOrderTypeAttackCounter &&
                  m_eCurrentOrder != IRS_eIndivOrderTypeSupply,
              "time out order!");
    m_fOrderTimeLeft = 0.0f;
    m_bTimed = 0;
}

// Works in three stages: check that the order is possible now, apply it, then take the rider out
// of the lead-out chain if the order does not belong there. Orders without a case in the first
// switch count as possible.
void IRS2_CIndividualOrderHandler::m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x _iIndex,
                                                   f32x _fValue)
{
    if (!fn_bCheckOrder(_iButton, _eOrder) || !m_poCyclist)
        return;
    IRS2_CAbstractCyclist *poCyclist = m_poCyclist;
    IRS2_CAbstractCyclist *poDesignated =
        poCyclist->m_poInRace ? poCyclist->m_poInRace->m_fn_poGetRaceCyclist(_iIndex) : nullptr;
    // Needed to counter or to follow a pilot: another rider of the same group, strictly ahead. It
    // is false without a designated rider, so the cases that require it may use him unchecked.
    const bool bOtherAhead = poDesignated && poDesignated != poCyclist && fn_bSameGroup(poCyclist, poDesignated) &&
                             poDesignated->m_fSplinePosition > poCyclist->m_fSplinePosition;
    bool bValid = true;
    switch (_eOrder)
    {
    case IRS_eIndivOrderTypeAttack: bValid = poCyclist->m_fn_bCanAttack(); break;
    case IRS_eIndivOrderTypeAttackCounter:
        if (bOtherAhead)
            m_poTarget = poDesignated;
        bValid = bOtherAhead && poCyclist->m_fn_bCanAttack();
        break;
    // The update repeats this test with the same factor, and likewise the 4.0 for following a
    // pilot, so keep each pair equal or an order just accepted could be ended at the next step.
    case IRS_eIndivOrderTypeSprint: bValid = poCyclist->m_fn_bIsNearNextSprint(1.0f); break;
    case IRS_eIndivOrderTypeSupply:
        bValid = poCyclist->m_fn_poGetPhysio() && poCyclist->m_fn_poGetPhysio()->m_fn_bCheck(IRS2_PHYSIO_CHECK_TakeSupply);
        break;
    case IRS_eIndivOrderTypeFollowPilote:
        bValid = bOtherAhead && poCyclist->m_fn_bIsNearNextSprint(4.0f) && !poCyclist->m_fn_bIsClimbFinish();
        if (bValid)
        {
            // Naming the same pilot again while one is set leaves the links alone.
            if (fn_poProperty(poCyclist, ePropertyType_WantedPilote) != poDesignated ||
                !fn_poProperty(poCyclist, ePropertyType_Pilote))
            {
                // The old pilot has to be read before m_fn_vSetPilote sets the new one. His link
                // back is cleared only if it still points to this rider, so that he does not lose
                // another follower.
                if (IRS2_CAbstractCyclist *poPilote = fn_poProperty(poCyclist, ePropertyType_Pilote))
                    if (fn_poProperty(poPilote, ePropertyType_FollowingSprinter) == poCyclist)
                        poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
                poCyclist->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, poDesignated);
                poCyclist->m_fn_vSetPilote(poDesignated, 0);
            }
            // The target is read back from the property, as the pilot wanted and the pilot held
            // are two separate properties.
            m_poTarget = static_cast<IRS2_CAbstractCyclist *>(poCyclist->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
        }
        break;
    case IRS_eIndivOrderTypeProtectCyclist:
        // The last two conditions prevent chains: a rider who is himself protected cannot protect,
        // and one who is protecting cannot be protected.
        bValid = poDesignated && poDesignated != poCyclist && fn_bSameGroup(poCyclist, poDesignated) &&
                 poDesignated->m_poTeam == poCyclist->m_poTeam && poCyclist->m_iProtectorCount == 0 &&
                 poDesignated->m_eAction != eAI_Action_ProtectCyclist;
        if (bValid)
        {
            poCyclist->m_fn_vSetCyclistProperty(ePropertyType_ProtectedCyclist, poDesignated);
            m_poTarget = poDesignated;
        }
        break;
    default: break;
    }
    // A refused order leaves the current order and the lead-out chain as they are.
    if (!bValid)
        return;

    // Effort and aggressiveness change a setting and never become the current order, which runs
    // on. A slider value of 250 becomes 100; NaN or infinity keeps the old value.
    if (_eOrder == IRS_eIndivOrderTypeEffort)
        m_fEffortSlider = std::isfinite(_fValue) ? std::clamp(_fValue, 0.0f, 100.0f) : m_fEffortSlider;
    else if (_eOrder == IRS_eIndivOrderTypeAggressiveness)
        poCyclist->m_iSprintLaunchStyle = fn_iClampValue(_fValue, -1000000, 1000000);
    else
        m_fn_vSetOrder(_eOrder);

    // The six orders named here keep the rider in the chain, and one who wants no pilot has no
    // place in it to give up.
    if (_eOrder == IRS_eIndivOrderTypeSprintAndFollow || _eOrder == IRS_eIndivOrderTypeSupply ||
        _eOrder == IRS_eIndivOrderTypeEffort || _eOrder == IRS_eIndivOrderTypeCantFollow ||
        _eOrder == IRS_eIndivOrderTypeFollowPilote || _eOrder == IRS_eIndivOrderTypeAggressiveness ||
        !fn_poProperty(poCyclist, ePropertyType_WantedPilote))
        return;
    // Any other order takes the rider out of the lead-out chain; his pilot keeps a follower who is
    // not him.
    if (IRS2_CAbstractCyclist *poPilote = fn_poProperty(poCyclist, ePropertyType_Pilote))
        if (fn_poProperty(poPilote, ePropertyType_FollowingSprinter) == poCyclist)
            poPilote->m_fn_vSetCyclistProperty(ePropertyType_FollowingSprinter, nullptr);
    poCyclist->m_fn_vSetCyclistProperty(ePropertyType_WantedPilote, nullptr);
    poCyclist->m_fn_vSetCyclistProperty(ePropertyType_Pilote, nullptr);
    // A rider who sprints keeps the follower on his wheel; for the other orders the follower is
    // dealt with below.
    if (_eOrder == IRS_eIndivOrderTypeSprint)
        return;
    if (IRS2_CAbstractCyclist *poFollower = fn_poProperty(poCyclist, ePropertyType_FollowingSprinter))
    {
        IRS2_CAbstractCyclist *poWanted = fn_poProperty(poFollower, ePropertyType_WantedPilote);
        // The follower is sent to the pilot he wants only if that one is ahead of him; otherwise
        // his pilot stays as it is.
        if (poWanted && poWanted != poFollower && poWanted->m_fSplinePosition > poFollower->m_fSplinePosition)
            poFollower->m_fn_vSetPilote(poWanted, 0);
    }
}

// Runs every step: first the order's time, then whether it is still possible, then the request for
// its role. The role is requested anew each step, with the slider as it stands.
void IRS2_CIndividualOrderHandler::m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
{
    if (!_poCyclist)
        return;
    if (m_bTimed)
    {
        m_fOrderTimeLeft -= _fDt;
        if (m_fOrderTimeLeft <= 0.0f)
        {
            m_fOrderTimeLeft = 0.0f;
            m_fn_vEndOrder();
        }
    }

    // Tests the order left after the countdown, so one just brought back is checked in the same
    // step. If a supply ends and the sprint beneath it is no longer near, the sprint ends too and
    // no order is left.
    switch (m_eCurrentOrder)
    {
    case IRS_eIndivOrderTypeAttack:
    case IRS_eIndivOrderTypeAttackCounter:
        if (!_poCyclist->m_fn_bCanAttack())
            m_fn_vEndOrder();
        break;
    case IRS_eIndivOrderTypeSprint:
    case IRS_eIndivOrderTypeSprintAndFollow:
        if (!_poCyclist->m_fn_bIsNearNextSprint(1.0f))
            m_fn_vEndOrder();
        break;
    case IRS_eIndivOrderTypeFollowPilote:
    {
        IRS2_CAbstractCyclist *poPilote = fn_poProperty(_poCyclist, ePropertyType_Pilote);
        if (_poCyclist->m_fn_bIsNearNextSprint(4.0f) && poPilote)
            m_poTarget = poPilote;
        else
            m_fn_vEndOrder();
        break;
    }
    case IRS_eIndivOrderTypeProtectCyclist:
        if (!fn_bSameGroup(_poCyclist, _poCyclist->m_poActionTarget))
            m_fn_vEndOrder();
        break;
    default: break;
    }

    // Counts only while a free effort has its slider below 2; anything else starts the 10 again.
    // With steps of 0.5 the twentieth reaches 0.0 and the twenty-first goes below it, which
    // triggers the stop.
    if (m_fEffortSlider < 2.0f && m_eCurrentOrder == IRS_eIndivOrderTypeFreeEffort)
        m_fStopCountdown -= _fDt;
    else
        m_fStopCountdown = 10.0f;
    if (m_fStopCountdown < 0.0f)
    {
        // Returns before the order's own role is requested, which would otherwise follow in the
        // same step. The countdown stays negative, so this repeats until the slider rises or the
        // order changes.
        _poCyclist->m_fn_vSetRoleWithSlider(eAI_Role_WFB, nullptr, 0.0f, c_fUnlimited, 1.0f, _fDt);
        return;
    }

    // While taking supplies the rider goes on with the role of the order before. Without one, the
    // switch below finds no case and requests nothing.
    const IRS_eIndivOrderType eOrder =
        m_eCurrentOrder == IRS_eIndivOrderTypeSupply ? m_ePreviousOrder : m_eCurrentOrder;
    const f32x s = m_fEffortSlider;
    auto fn_vRequest = [&](eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fDuration)
    { _poCyclist->m_fn_vSetRoleWithSlider(_eRole, _poTarget, s, _fDuration, 1.0f, _fDt); };
    switch (eOrder)
    {
    case IRS_eIndivOrderTypeAttack: fn_vRequest(eAI_Role_Attacker, nullptr, c_fUnlimited); break;
    case IRS_eIndivOrderTypeAttackCounter: fn_vRequest(eAI_Role_AttackCounter, m_poTarget, c_fUnlimited); break;
    case IRS_eIndivOrderTypeSprintAndFollow:
        if (IRS2_CAbstractCyclist *poPilote = fn_poProperty(_poCyclist, ePropertyType_Pilote))
            fn_vRequest(eAI_Role_SprintAndFollow, poPilote, c_fUnlimited);
        else
            fn_vRequest(eAI_Role_Sprinter, nullptr, c_fUnlimited);
        break;
    case IRS_eIndivOrderTypeSprint: fn_vRequest(eAI_Role_Sprinter, nullptr, c_fUnlimited); break;
    // Same role as the infinite relay; only the duration passed differs.
    case IRS_eIndivOrderTypeRelay: fn_vRequest(eAI_Role_RelayRelayer, nullptr, 10.0f); break;
    case IRS_eIndivOrderTypeInfiniteRelay: fn_vRequest(eAI_Role_RelayRelayer, nullptr, c_fUnlimited); break;
    case IRS_eIndivOrderTypeAttackPosition:
        // With the race's flag set, a slider of 49 asks for a follower and 50 for an attacking
        // position. Without a race it is the attacking position.
        if (s < 50.0f && _poCyclist->m_poInRace && _poCyclist->m_poInRace->m_fn_bGetSecondCreatorFlag())
            fn_vRequest(eAI_Role_Follower, nullptr, c_fUnlimited);
        else
            fn_vRequest(eAI_Role_AttackPosition, nullptr, c_fUnlimited);
        break;
    case IRS_eIndivOrderTypeFreeEffort: fn_vRequest(eAI_Role_FreeEffort, nullptr, c_fUnlimited); break;
    case IRS_eIndivOrderTypeFollowPilote:
        if (IRS2_CAbstractCyclist *poPilote = fn_poProperty(_poCyclist, ePropertyType_Pilote))
        {
            // Once the pilot sprints, the order itself becomes SprintAndFollow, which the next
            // update holds to the sprint's own distance test. The previous order is untouched, so
            // the rider returns to it when the sprint is over.
            if (poPilote->m_eRole == eAI_Role_SprintAndFollow || poPilote->m_eRole == eAI_Role_Sprinter)
            {
                fn_vRequest(eAI_Role_SprintAndFollow, poPilote, c_fUnlimited);
                if (m_eCurrentOrder != IRS_eIndivOrderTypeSupply && m_eCurrentOrder != IRS_eIndivOrderTypeAggressiveness)
                    m_eCurrentOrder = IRS_eIndivOrderTypeSprintAndFollow;
            }
            else
                fn_vRequest(eAI_Role_FollowPilote, poPilote, c_fUnlimited);
        }
        else
            fn_vRequest(eAI_Role_AttackPosition, nullptr, c_fUnlimited);
        break;
    case IRS_eIndivOrderTypeProtectCyclist: fn_vRequest(eAI_Role_ProtectCyclist, m_poTarget, c_fUnlimited); break;
    default: break;
    }
}

// ---------------------------------------------------------------- gears

char *IRS2_CGearOrderHandler::m_fn_pcGetHandlerFlag()
{
    s_a4_cHandlerFlag[1] = 0;
    return &s_a4_cHandlerFlag[1];
}

// The indices are clamped to the gearing tables, and the cadence index 0 to 49 stands for 60 to
// 109, so 30 means 90. Without a rider in a race a default gearing is used.
f32x IRS2_CGearOrderHandler::m_fn_fGetGearSpeed() const
{
    const IRS2_SGearing oGearing =
        m_poCyclist && m_poCyclist->m_poInRace ? m_poCyclist->m_poInRace->m_fn_oGetGearing() : IRS2_SGearing{};
    return IRS2_CAbstractCyclist::s_fn_fGetGearSpeed(oGearing.m_a2_iChainring[std::clamp(m_iChainring, 0, 1)],
                                                     oGearing.m_a10_iSprocket[std::clamp(m_iSprocket, 0, 9)],
                                                     60.0f + f32x(std::clamp(m_iCadence, 0, 49)));
}

// The effort the rider would need to hold the speed of the chosen gear; the gear changes below
// compare it with a limit.
f32x IRS2_CGearOrderHandler::m_fn_fGetNeededEffort() const
{
    if (!m_poCyclist)
        return 0.0f;
    f32x fSpeed = m_fn_fGetGearSpeed();
    return m_poCyclist->m_fn_fGetPowerFromSpeed(fSpeed, 0);
}

// Eases by one notch at most, and only if the gear needs more than the given effort: sprocket
// first, then cadence, then chainring. A gear far too hard therefore takes several steps to come
// down.
void IRS2_CGearOrderHandler::m_fn_vEasierGear(f32x _fEffort)
{
    if (!(m_fn_fGetNeededEffort() > _fEffort))
        return;
    if (m_iSprocket < 9)
        ++m_iSprocket;
    else if (m_iCadence > 0)
        --m_iCadence;
    else if (m_iChainring > 0)
        --m_iChainring;
}

void IRS2_CGearOrderHandler::m_fn_vHarderGear(f32x _fEffort, bool _bManual)
{
    const f32x fNeeded = m_fn_fGetNeededEffort();
    // Automatic gears change only below the limit, so a gear that meets it stays. A manual gear is
    // called with a limit of 0 and includes equality, so it changes only where it needs no effort
    // at all.
    if (!(_bManual ? fNeeded <= _fEffort : fNeeded < _fEffort))
        return;
    if (m_iChainring < 1)
        ++m_iChainring;
    else if (m_iCadence < 49)
        ++m_iCadence;
    else if (m_iSprocket > 0)
        --m_iSprocket;
    // Takes back an overshoot, though not always by the same part: from chainring 0 and sprocket
    // 3, a chainring that proves too hard ends as chainring 1 and sprocket 4.
    m_fn_vEasierGear(_fEffort);
}

void IRS2_CGearOrderHandler::m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x, f32x _fValue)
{
    if (!fn_bCheckOrder(_iButton, _eOrder))
        return;
    switch (_eOrder)
    {
    // Choosing a chainring, sprocket or cadence switches the automatic mode off; only RegimeAuto
    // switches it on.
    case IRS_eIndivOrderTypePlateau:
        m_bAutomatic = 0;
        m_iChainring = _fValue != 0.0f ? 1 : 0;
        break;
    case IRS_eIndivOrderTypePignon:
        m_bAutomatic = 0;
        m_iSprocket = fn_iClampValue(_fValue, 0, 9);
        break;
    case IRS_eIndivOrderTypeFrequence:
        m_bAutomatic = 0;
        m_iCadence = fn_iClampValue(_fValue, 0, 49);
        break;
    case IRS_eIndivOrderTypeRegimeAuto:
        m_bAutomatic = 1;
        m_iAutomaticLevel = fn_iClampValue(_fValue, 0, 4);
        break;
    default: fn_vNotImplemented(_eOrder); return;
    }
    // A rider out of energy cannot keep a gear that needs more than 100: it is eased at once by a
    // notch, and again at each update.
    if (m_poCyclist && m_poCyclist->m_fn_poGetPhysio() &&
        !m_poCyclist->m_fn_poGetPhysio()->m_fn_bCheck(IRS2_PHYSIO_CHECK_EnergyNotEmpty))
        m_fn_vEasierGear(100.0f);
}

void IRS2_CGearOrderHandler::m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
{
    if (!_poCyclist || fn_bBeforeStart(_poCyclist))
        return;
    CyclistPhysio *poPhysio = _poCyclist->m_fn_poGetPhysio();
    if (m_bAutomatic)
    {
        // Levels 0 to 4 ask for none to all of the stage's effort curve, raised by 3 percent. At
        // level 3 a curve value of 80 gives 0.75 * 1.03 * 80 = 61.8 as the limit.
        static const f32x s_a5_fTarget[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
        const f32x fTarget = s_a5_fTarget[std::clamp(m_iAutomaticLevel, 0, 4)];
        const f32x fProgress = IRS2_CAbstractRace::s_fn_fStageProgressCurve(
            _poCyclist->m_fn_fGetSplineActorRacePercentageDone() / 100.0f,
            poPhysio ? poPhysio->m_fn_fGetValue(IRS2_PHYSIO_VALUE_Hunger) : 0.0f);
        m_fn_vHarderGear(fTarget * 1.03f * fProgress, false);
    }
    else
        m_fn_vHarderGear(0.0f, true);
    // Comes after the gear choice so that lack of energy has the last word over it, in both modes.
    if (poPhysio && !poPhysio->m_fn_bCheck(IRS2_PHYSIO_CHECK_EnergyNotEmpty))
        m_fn_vEasierGear(100.0f);
    f32x fEffort = m_fn_fGetNeededEffort();
    // The role never gets more than 160. A gear needing 175 passes 160 now and is eased by one
    // notch, and the following steps ease it further if it is still too hard.
    if (fEffort > 160.0f)
    {
        fEffort = 160.0f;
        m_fn_vEasierGear(fEffort);
    }
    _poCyclist->m_fn_vSetRole(eAI_Role_TimeTrial, nullptr, fEffort, c_fUnlimited, 1.0f, _fDt);
}

// ---------------------------------------------------------------- relays

char *IRS2_CRelayOrderHandler::m_fn_pcGetHandlerFlag()
{
    s_a4_cHandlerFlag[2] = 0;
    return &s_a4_cHandlerFlag[2];
}

void IRS2_CRelayOrderHandler::m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x, f32x _fValue)
{
    if (!fn_bCheckOrder(_iButton, _eOrder))
        return;
    switch (_eOrder)
    {
    case IRS_eIndivOrderTypeTakeRelay:
        // The property is the reverse of the order's value: 1 stores 0, and 0 stores 1. A fraction
        // such as 0.5 is cut to 0 and stores 1.
        if (m_poCyclist)
            m_poCyclist->m_fn_vSetIntProperty(ePropertyType_TeamTTRelayer, 1 - fn_iClampValue(_fValue, 0, 1));
        break;
    case IRS_eIndivOrderTypeLeaveRelay:
        // Acts on the rider at once, unlike the type and speed below, which wait in the handler
        // for the update.
        if (m_poCyclist)
            m_poCyclist->m_eAction = _fValue != 0.0f ? eAI_Action_RelayAscend : eAI_Action_RelayDescend;
        break;
    case IRS_eIndivOrderTypeRelayType: m_iRelayType = fn_iClampValue(_fValue, 0, 2); break;
    case IRS_eIndivOrderTypeRelaySpeed: m_iRelaySpeed = fn_iClampValue(_fValue, 0, 6); break;
    default: fn_vNotImplemented(_eOrder); break;
    }
}

void IRS2_CRelayOrderHandler::m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
{
    // The speed index runs against the effort: 0 gives 100, 3 gives 50 and 6 gives 0. It is worked
    // out even without a rider or before the start, when no role is requested.
    m_fRelayEffort = (1.0f - std::clamp(f32x(m_iRelaySpeed) / 6.0f, 0.0f, 1.0f)) * 100.0f;
    // Type 0 lasts 4, type 1 lasts 10 and type 2 lasts 1.
    const f32x fDuration = m_iRelayType == 0 ? 4.0f : m_iRelayType == 1 ? 10.0f : 1.0f;
    if (_poCyclist && !fn_bBeforeStart(_poCyclist))
        _poCyclist->m_fn_vSetRole(eAI_Role_TeamTimeTrial, nullptr, m_fRelayEffort, fDuration, 1.0f, _fDt);
}
