// One rider of the race server: identity and characteristics read from the server database,
// state in the race, the answers given to the packets, the sprint lines it crosses. Three
// concrete classes differ only by their race kind.
#pragma once
#include "inraceserver/IRS2_PropertyManager.h"
#include "inraceserver/IRS2_SplineActor.h"
#include "inraceserver/IRS2_StrategicGroup.h"
#include "inraceserver/InRacePacket.h"
#include "basic2/Basic3D.h"
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <string>

class CSpline;
class CyclistPhysio;
class DBS_CDatabase;
class IRS2_CSprintManager;
class IRS2_CSprint;
class IRS2_CAbstractCyclist;
namespace IRS2_CyclistCeiling
{
struct SRaceFacts;
}
class IRS2_CAbstractRace;
class IRS2_CTeam;
class IRS2_CPeloton;

// Orders a player can give to one rider.
enum IRS_eIndivOrderType : i32x
{
    IRS_eIndivOrderTypeAttack = 0,
    IRS_eIndivOrderTypeAttackCounter = 1,
    IRS_eIndivOrderTypeSprint = 2,
    IRS_eIndivOrderTypeSprintAndFollow = 3,
    IRS_eIndivOrderTypeRelay = 4,
    IRS_eIndivOrderTypeInfiniteRelay = 5,
    IRS_eIndivOrderTypeSupply = 6,
    IRS_eIndivOrderTypeEffort = 7,
    IRS_eIndivOrderTypeAttackPosition = 8,
    IRS_eIndivOrderTypeFreeEffort = 9,
    IRS_eIndivOrderTypePlateau = 10,
    IRS_eIndivOrderTypePignon = 11,
    IRS_eIndivOrderTypeFrequence = 12,
    IRS_eIndivOrderTypeRegimeAuto = 13,
    IRS_eIndivOrderTypeCantFollow = 14,
    IRS_eIndivOrderTypeTakeRelay = 15,
    IRS_eIndivOrderTypeLeaveRelay = 16,
    IRS_eIndivOrderTypeRelayDuration = 17,
    IRS_eIndivOrderTypeRelayType = 18,
    IRS_eIndivOrderTypeRelaySpeed = 19,
    IRS_eIndivOrderTypeFollowPilote = 20,
    IRS_eIndivOrderTypeProtectCyclist = 21,
    IRS_eIndivOrderTypeAggressiveness = 22,
    IRS_eIndivOrderTypeNotInitialized = 23
};

// Button codes of an order: the control mode, then the individual orders.
enum : i32x
{
    IRS_eControlMode = 0,
    IRS_eIndividualOrder = 1
};
constexpr i32x IRS_eIndivOrderTypeNumber = 24;
extern const char *const g_a24_szIndivOrderTypeName[IRS_eIndivOrderTypeNumber];

// What a rider's order interface delegates to: the computer (the AI steers) or one of the
// player's three controls, one per race form.
class IRS2_COrderHandler
{
public:
    virtual ~IRS2_COrderHandler() = default;
    virtual void m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x _iIndex, f32x _fValue) = 0;
    virtual void m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist) = 0;
    virtual void m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt) = 0;
    virtual i32x m_fn_bIsComputerControlled() const = 0;
    virtual IRS_eIndivOrderType m_fn_eGetCurrentOrder() const { return IRS_eIndivOrderTypeNotInitialized; }
    // Clears the program-wide byte of the handler's kind and returns it.
    virtual char *m_fn_pcGetHandlerFlag();
    // Gear indexes, for a handler that shifts gears; the others answer none.
    virtual bool m_fn_bIsGearHandler() const { return false; }
    virtual i32x m_fn_iGetChainring() const { return 0; }
    virtual i32x m_fn_iGetSprocket() const { return 0; }
    virtual i32x m_fn_iGetCadence() const { return 0; }
};

class IRS2_CComputerOrderHandler : public IRS2_COrderHandler
{
public:
    void m_fn_vGiveOrder(i32x, IRS_eIndivOrderType, i32x, f32x) override {}
    void m_fn_vSetCyclist(IRS2_CAbstractCyclist *) override {}
    void m_fn_vUpdate(IRS2_CAbstractCyclist *, f32x) override {}
    i32x m_fn_bIsComputerControlled() const override { return 1; }
    char *m_fn_pcGetHandlerFlag() override;
};

// A player's rider in a normal race: one order at a time turned into a role request.
class IRS2_CIndividualOrderHandler : public IRS2_COrderHandler
{
public:
    void m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x _iIndex, f32x _fValue) override;
    void m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist) override { m_poCyclist = _poCyclist; }
    void m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt) override;
    i32x m_fn_bIsComputerControlled() const override { return 0; }
    IRS_eIndivOrderType m_fn_eGetCurrentOrder() const override { return m_eCurrentOrder; }
    char *m_fn_pcGetHandlerFlag() override;
    void m_fn_vSetOrder(IRS_eIndivOrderType _eOrder);
    void m_fn_vEndOrder();
    IRS2_CAbstractCyclist *m_fn_poGetTargetCyclist() const { return m_poTarget; }

    IRS_eIndivOrderType m_eCurrentOrder = IRS_eIndivOrderTypeRelay;
    IRS_eIndivOrderType m_ePreviousOrder = IRS_eIndivOrderTypeNotInitialized;
    f32x m_fOrderTimeLeft = 0.0f;
    i32x m_bTimed = 0;
    f32x m_fStopCountdown = 15.0f;
    f32x m_fEffortSlider = 65.0f;
    IRS2_CAbstractCyclist *m_poTarget = nullptr;
    IRS2_CAbstractCyclist *m_poCyclist = nullptr;
};

// A player's rider in a time trial: the gear, shifted by hand or automatically.
class IRS2_CGearOrderHandler : public IRS2_COrderHandler
{
public:
    void m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x _iIndex, f32x _fValue) override;
    void m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist) override { m_poCyclist = _poCyclist; }
    void m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt) override;
    i32x m_fn_bIsComputerControlled() const override { return 0; }
    char *m_fn_pcGetHandlerFlag() override;
    bool m_fn_bIsGearHandler() const override { return true; }
    i32x m_fn_iGetChainring() const override { return m_iChainring; }
    i32x m_fn_iGetSprocket() const override { return m_iSprocket; }
    i32x m_fn_iGetCadence() const override { return m_iCadence; }
    // The effort the rider needs to ride the current gear, uncapped.
    f32x m_fn_fGetNeededEffort() const;
    void m_fn_vEasierGear(f32x _fEffort);
    void m_fn_vHarderGear(f32x _fEffort, bool _bManual);

    i32x m_iCadence = 0;
    i32x m_iChainring = 1;
    i32x m_iSprocket = 0;
    i32x m_iAutomaticLevel = 2;
    IRS2_CAbstractCyclist *m_poCyclist = nullptr;
    i32x m_bAutomatic = 1;

private:
    f32x m_fn_fGetGearSpeed() const;
};

// A player's rider in a team time trial: how long and how hard its turns at the front are.
class IRS2_CRelayOrderHandler : public IRS2_COrderHandler
{
public:
    void m_fn_vGiveOrder(i32x _iButton, IRS_eIndivOrderType _eOrder, i32x _iIndex, f32x _fValue) override;
    void m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist) override { m_poCyclist = _poCyclist; }
    void m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt) override;
    i32x m_fn_bIsComputerControlled() const override { return 0; }
    char *m_fn_pcGetHandlerFlag() override;

    f32x m_fRelayEffort = 0.0f;
    i32x m_iRelayType = 1;
    i32x m_iRelaySpeed = 3;
    IRS2_CAbstractCyclist *m_poCyclist = nullptr;
};

class IRS2_CCyclistInterface
{
public:
    IRS2_CCyclistInterface() = default;
    ~IRS2_CCyclistInterface() { m_fn_vTakeHandler(&m_oComputer); }
    IRS2_CCyclistInterface(const IRS2_CCyclistInterface &) = delete;
    IRS2_CCyclistInterface &operator=(const IRS2_CCyclistInterface &) = delete;

    // How many interfaces of the process ride their rider with a handler other than their own
    // computer's. None: nobody anywhere is the player's (that takes a handler not the computer's)
    // and no handler's update does anything.
    static i32x s_fn_iNumOtherHandlers() { return s_iNumOtherHandlers.load(std::memory_order_relaxed); }

    // Button 0 picks the control (state 0: the player's control of the race form given as
    // index; state 1: the computer); any other button is an order for the current control.
    void m_fn_vGiveOrder(i32x _iButton, i32x _iButtonState, i32x _iIndex, f32x _fValue);
    void m_fn_vSetCyclist(IRS2_CAbstractCyclist *_poCyclist);
    void m_fn_vBind(IRS2_CAbstractCyclist *_poCyclist) { m_fn_vSetCyclist(_poCyclist); }
    // The computer's handler is the member of its own kind, whose update does nothing: no call.
    void m_fn_vUpdate(IRS2_CAbstractCyclist *_poCyclist, f32x _fDt)
    {
        if (m_poHandler != &m_oComputer)
            m_poHandler->m_fn_vUpdate(_poCyclist, _fDt);
    }
    i32x m_fn_bIsComputerControlled() const
    {
        const i32x iBuiltIn = m_fn_iBuiltInComputerControlled();
        return iBuiltIn >= 0 ? iBuiltIn : m_poHandler->m_fn_bIsComputerControlled();
    }
    // The built-in handlers are members whose kind never changes: their answer needs no call
    // (-1 for a handler of the caller's, which only its call can tell).
    i32x m_fn_iBuiltInComputerControlled() const
    {
        if (m_poHandler == &m_oComputer)
            return 1;
        if (m_poHandler == &m_oIndividual || m_poHandler == &m_oGear || m_poHandler == &m_oRelay)
            return 0;
        return -1;
    }
    IRS_eIndivOrderType m_fn_eGetCurrentOrder() const { return m_poHandler->m_fn_eGetCurrentOrder(); }
    char *m_fn_pcGetHandlerFlag() { return m_poHandler->m_fn_pcGetHandlerFlag(); }
    // The update's effort factor for every rider at every step: inline.
    f32x m_fn_fGetGearBonus() const { return m_poHandler == &m_oGear && m_oGear.m_bAutomatic ? 1.05f : 1.0f; }
    IRS2_COrderHandler *m_fn_poGetHandler() const { return m_poHandler; }
    // A handler of the caller's, kept for the race (null puts the computer's back).
    void m_fn_vSetHandler(IRS2_COrderHandler *_poHandler);
    IRS2_CIndividualOrderHandler &m_fn_roGetIndividualHandler() { return m_oIndividual; }
    IRS2_CGearOrderHandler &m_fn_roGetGearHandler() { return m_oGear; }
    IRS2_CRelayOrderHandler &m_fn_roGetRelayHandler() { return m_oRelay; }

private:
    // Every change of handler goes through here, for the count above.
    void m_fn_vTakeHandler(IRS2_COrderHandler *_poHandler)
    {
        const bool bWasOther = m_poHandler != &m_oComputer, bIsOther = _poHandler != &m_oComputer;
        m_poHandler = _poHandler;
        if (bWasOther != bIsOther)
            s_iNumOtherHandlers.fetch_add(bIsOther ? 1 : -1, std::memory_order_relaxed);
    }
    static inline std::atomic<i32x> s_iNumOtherHandlers{0};
    // The handler first: every step asks which one rides the rider, rarely what it holds.
    IRS2_COrderHandler *m_poHandler = &m_oComputer;
    IRS2_CAbstractCyclist *m_poCyclist = nullptr;
    IRS2_CIndividualOrderHandler m_oIndividual;
    IRS2_CGearOrderHandler m_oGear;
    IRS2_CRelayOrderHandler m_oRelay;
    IRS2_CComputerOrderHandler m_oComputer;
};

enum eForceType : i32x
{
    eForceType_Repulsion = 0,
    eForceType_Roll = 1,
    eForceType_Slope = 2,
    eForceType_OverTake = 3,
    eForceType_Resistance = 4,
    eForceType_TrajIdeale = 5,
    eForceType_Bordure = 6,
    eForceType_Number = 7
};
extern const char *const g_a7_szForceTypeName[eForceType_Number];

enum ePowerCoeffType : i32x
{
    ePowerCoeffType_Wind = 0,
    ePowerCoeffType_Action = 1,
    ePowerCoeffType_Slope = 2,
    ePowerCoeffType_RefCarac = 3,
    ePowerCoeffType_Number = 4
};
extern const char *const g_a4_szPowerCoeffTypeName[ePowerCoeffType_Number];

// The race's current gearing: a chainring pair and a list of ten sprockets (teeth).
struct IRS2_SGearing
{
    i32x m_a2_iChainring[2] = {46, 54};
    i32x m_a10_iSprocket[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 21};
};

// What the riders' ceiling last read of its race's facts (route start, computer factor, sprints)
// and the positions it worked out for them, under a generation unique in the process (0: none).
struct IRS2_SCeilingStamp
{
    ui32x m_uiGeneration = 0;
    const IRS2_CSprintManager *m_poSprints = nullptr;
    ui32x m_uiRouteStart = 0, m_uiComputerFactor = 0;
    i32x m_iNumSprints = 0;
    std::array<ui32x, MAX_SPRINTS> m_a16_uiPosition{}, m_a16_uiLaunch{};
    std::array<f32x, MAX_SPRINTS> m_a16_fBelow{};
    f32x m_fBelowNoSprint = 0.0f;
};

// What a rider asks of its race: a narrow view the race frame implements.
class IRS2_CCyclistRace
{
public:
    virtual ~IRS2_CCyclistRace() = default;
    virtual DBS_CDatabase *m_fn_poGetDatabase() const = 0;
    virtual i32x m_fn_iGetStageId() const = 0;
    // Race time in seconds.
    virtual f32x m_fn_fGetRaceTime() const = 0;
    // The race kind: 0 normal, 1 time trial, 2 team time trial.
    virtual i32x m_fn_iGetRaceKind() const = 0;
    virtual bool m_fn_bIsHumanCyclist(const IRS2_CAbstractCyclist *_poCyclist) const = 0;
    // Flag A of the race: hides the sensations.
    virtual bool m_fn_bGetFlagA() const = 0;
    virtual bool m_fn_bRidesForNationalTeams() const = 0;
    virtual IRS2_CSprintManager *m_fn_poGetSprints() const = 0;
    virtual void m_fn_vSendSoundEvent(i32x _iCue, i32x _bAlways) = 0;
    virtual i32x m_fn_iGetBitField(ePropertyType _eField) const = 0;
    // The slope value every rider rule reads at a position: half the route gradient. Then the
    // route's start and end (metres along the spline).
    virtual f32x m_fn_fGetHalfSlope(f32x) const { return 0.0f; }
    virtual f32x m_fn_fGetRouteStart() const { return 0.0f; }
    virtual f32x m_fn_fGetRouteEnd() const { return 0.0f; }
    virtual bool m_fn_bIsPaved(f32x) const { return false; }
    // The stage ends uphill (its profile kind and finish value say so).
    virtual bool m_fn_bIsClimbFinish() const { return false; }
    virtual f32x m_fn_fGetRoadWidth(f32x) const { return 8.0f; }
    // The stage has cobbled sections somewhere on its route.
    virtual bool m_fn_bHasPavedSections() const { return false; }
    // The route's heading change 5 m ahead of a position.
    virtual f32x m_fn_fGetDirectionChangeAhead(f32x) const { return 0.0f; }
    // The race's wind (direction times speed) and the route's direction at a position.
    virtual CVector m_fn_oGetWind() const { return CVector{0.0f, 0.0f, 0.0f}; }
    virtual CVector m_fn_oGetRouteDirection(f32x) const { return CVector{1.0f, 0.0f, 0.0f}; }
    // The spline this race answers the half slope (half the spline's slope), the paved flags,
    // the road width, the route direction and the direction change ahead from, and nothing
    // else, for the whole race: its riders read those from it directly, every step. Null: they
    // ask the race (a race that answers any of them otherwise must answer null).
    virtual const CSpline *m_fn_poGetFixedRoute() const { return nullptr; }
    // The creator's float setting that scales the computer riders' ceiling.
    virtual f32x m_fn_fGetComputerFactor() const { return 1.0f; }
    virtual IRS2_SGearing m_fn_oGetGearing() const { return IRS2_SGearing{}; }
    // The rider at an index of the race's cyclist manager; null when none rides there.
    virtual IRS2_CAbstractCyclist *m_fn_poGetRaceCyclist(i32x) const { return nullptr; }
    // The creator's flag after the back-to-normal-speed flag.
    virtual bool m_fn_bGetSecondCreatorFlag() const { return false; }
    // The race's record of a rider's incident (an event of eRaceEventType; a fall may be bad),
    // and of an attack.
    virtual void m_fn_vRecordIncident(IRS2_CAbstractCyclist *, i32x /*_eEventType*/, bool /*_bBad*/) {}
    virtual void m_fn_vRecordAttack(IRS2_CAbstractCyclist *) {}
    // An in-race event of the given type for a rider, onto the race's event stack.
    virtual void m_fn_vPushEvent(i32x /*_iType*/, IRS2_CAbstractCyclist *) {}
    // How much it rains (0..1), as the race weather says.
    virtual f32x m_fn_fGetRainIntensity() const { return 0.0f; }
    // Race time of the last bicycle-change cue and the flat tyres counted, kept by the race.
    f32x m_fLastBikeChangeSound = -1.0e9f;
    i32x m_iFlatTires = 0;

    // How m_fn_bIsHumanCyclist answers, for the riders' own test (asked several times per rider
    // per step) without the calls: set only by a race whose answer it is and never overrides.
    enum : i32x
    {
        HUMAN_ANSWER_Ask = 0,     // call m_fn_bIsHumanCyclist
        HUMAN_ANSWER_Never = 1,   // no rider is the player's
        HUMAN_ANSWER_Handler = 2  // the rider's order handler decides
    };
    i32x m_iHumanAnswer = HUMAN_ANSWER_Ask;
    // What m_fn_poGetSprints answers, set only by a race whose answer never changes (null: ask
    // it), for the riders' next-sprint reads of every step.
    IRS2_CSprintManager *m_poFixedSprints = nullptr;
    // The race frame itself, set only by it: its route start, cobbles and computer factor are
    // final reads of its own members, which the riders' ceiling makes every step without the
    // calls (null: ask them).
    const IRS2_CAbstractRace *m_poRaceFrame = nullptr;
    // Kept by the riders' ceiling while it reads this race (see IRS2_CyclistCeiling.h).
    mutable IRS2_SCeilingStamp m_oCeilingStamp;
};

// One classification of the race: the standing before it, what this race added, and the
// second column of its row.
struct IRS2_SRaceClassification
{
    f32x m_fStanding = 0.0f;
    f32x m_fGained = 0.0f;
    i32x m_iSecond = 0;
};

// Line-aligned: in the managers' arrays every rider's hot lines (see the first own members)
// then start on a line boundary, not every other one half a line in.
class alignas(64) IRS2_CAbstractCyclist : public IRS2_PropertyManager,
                              public CPositionInterface,
                              public CCyclistInfosInterface,
                              public IRS2_CSplineActor
{
public:
    enum : i32x
    {
        NUM_CHARACS = 12,
        MAX_FORM_EPISODES = 7,
        NUM_RATINGS = 6
    };
    // Effective characteristics, in their record's order.
    enum eCarac : i32x
    {
        eCarac_Flat = 0,
        eCarac_Mountain,
        eCarac_Descent,
        eCarac_Sprint,
        eCarac_Acceleration,
        eCarac_Hill,
        eCarac_Cobble,
        eCarac_Baroudeur,
        eCarac_TimeTrial,
        eCarac_Recup,
        eCarac_Endurance,
        eCarac_Recovery
    };
    struct SCarac
    {
        f32x m_fFlat, m_fMountain, m_fDescent, m_fSprint, m_fAcceleration, m_fHill, m_fCobble, m_fBaroudeur,
            m_fTimeTrial, m_fRecup, m_fEndurance, m_fRecovery;
    };
    struct SFormEpisode
    {
        f32x m_fDuration;
        f32x m_fPosition;
        eSensationType m_eSensation;
    };

    explicit IRS2_CAbstractCyclist(i32x _iRaceKind);
    ~IRS2_CAbstractCyclist() override;

    virtual void m_fn_vInit(i32x _iIdCyclist, i32x _iIdStage, i32x _iRuleFlag, DBS_CDatabase *_poDatabase);
    virtual f32x m_fn_fGetPowerFromSlider(f32x _fSlider);
    virtual void m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt);
    f32x m_fn_fAdjustEffort(f32x _fEffort);
    // The AI's role request, with an effort or with a slider position.
    void m_fn_vSetRole(eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fPower, f32x _fDuration,
                       f32x _fFactor, f32x _fDt);
    void m_fn_vSetRoleWithSlider(eAI_Role _eRole, IRS2_CAbstractCyclist *_poTarget, f32x _fSlider, f32x _fDuration,
                                 f32x _fFactor, f32x _fDt);

    void m_fn_vSetRace(IRS2_CCyclistRace *_poRace);
    void m_fn_vSetPhysio(CyclistPhysio *_poPhysio, i32x _bInit);
    void m_fn_vResetForRace();
    void m_fn_vReadRaceClassifications(DBS_CDatabase *_poDatabase, i32x _iIdStage);
    // A handicap row (0 for none) stored and applied to the characteristics.
    void m_fn_vApplyHandicap(DBS_CDatabase *_poDatabase, i32x _iRow);
    // The mover's call with the rider's new position.
    void m_fn_vCheckSprint(f32x _fNewPosition);
    // False only where m_fn_vCheckSprint's own first tests return (the race's fixed sprint
    // manager, the next sprint not passed): the mover calls it only otherwise.
    bool m_fn_bMayCrossSprint(f32x _fNewPosition) const;

    i32x m_fn_iGetIdCyclist() const { return m_iIdCyclist; }
    CyclistPhysio *m_fn_poGetPhysio() const { return m_poPhysio; }
    f32x m_fn_fGetCurrentPower() const { return m_fCurrentPower; }
    f32x m_fn_fGetPowerCoeff() const { return m_fPowerCoeff; }
    bool m_fn_bIsInRace() const { return m_poInRace && m_poPhysio; }
    i32x m_fn_eGetLeaderType() const;
    bool m_fn_bIsLeader() const;
    bool m_fn_bIsMarlou() const;
    bool m_fn_bIsOut() const { return m_eAction == eAI_Action_TBB || m_eAction == eAI_Action_EndOfRace; }
    bool m_fn_bIsHuman() const
    {
        if (!m_poInRace)
            return false;
        switch (m_poInRace->m_iHumanAnswer)
        {
        case IRS2_CCyclistRace::HUMAN_ANSWER_Never: return false;
        case IRS2_CCyclistRace::HUMAN_ANSWER_Handler: return m_fn_bIsHandlerHuman();
        default: return m_poInRace->m_fn_bIsHumanCyclist(this);
        }
    }
    // The order handler is one of the player's controls.
    bool m_fn_bIsHandlerHuman() const
    {
        return m_oOrderInterface.m_fn_poGetHandler() && m_oOrderInterface.m_fn_bIsComputerControlled() == 0;
    }
    // m_fn_bIsHuman's answer (0 or 1) where it needs no call, -1 where it does.
    i32x m_fn_iHumanWithoutCall() const
    {
        if (!m_poInRace)
            return 0;
        switch (m_poInRace->m_iHumanAnswer)
        {
        case IRS2_CCyclistRace::HUMAN_ANSWER_Never: return 0;
        case IRS2_CCyclistRace::HUMAN_ANSWER_Handler:
        {
            if (!m_oOrderInterface.m_fn_poGetHandler())
                return 0;
            const i32x iComputer = m_oOrderInterface.m_fn_iBuiltInComputerControlled();
            return iComputer < 0 ? -1 : iComputer == 0 ? 1 : 0;
        }
        default: return -1;
        }
    }
    bool m_fn_bCanRequestRole(eAI_Role _eRole) const;
    IRS2_CSprint *m_fn_poGetNextSprint() const;
    f32x m_fn_fGetDistanceToNextSprint() const;
    // Share of the route done, in percent (0 without a race or a route).
    f32x m_fn_fGetSplineActorRacePercentageDone() const;
    const SCarac &m_fn_roGetCarac() const { return m_oCarac; }
    const IRS2_SRaceClassification &m_fn_roGetClassification(i32x _iType) const;
    IRS2_CCyclistInterface &m_fn_roGetOrderInterface() { return m_oOrderInterface; }

    void m_fn_vSetTactic(eAI_Tactic _eTactic);
    void m_fn_vSetLeaderTypeWithTactic(i32x _iLeaderBits, eAI_Tactic _eTactic, f32x _fDuration);
    void m_fn_vTickTactic(f32x _fSeconds);
    void m_fn_vRequestRole(eAI_Role _eRole, f32x _fEffort, f32x _fDuration, IRS2_CAbstractCyclist *_poTarget);
    void m_fn_vClearWishCache() { m_bWishComputed = 0; }

    // Roles, actions and the effort ceiling. Every rider every step: the role's countdown is
    // inline, the change of role (a few times a race per rider) out of line.
    void m_fn_vUpdateRole(f32x _fDt)
    {
        m_fRoleDelay -= _fDt;
        if (m_fRoleDelay > 0.0f || m_eRequestedRole == m_eRole)
            return;
        m_fn_vChangeRole();
    }
    void m_fn_vChangeRole();
    // The four values place the rider for his action: distance, lateral offset and the two
    // spacing values of the relay and follower arrangements.
    // Inline: the team slices set an action for most riders at every step; the rare turns (an
    // attack to tell, a fall's time run out) are calls.
    void m_fn_vSetAction(eAI_Action _eAction, IRS2_CAbstractCyclist *_poTarget, i32x _iParameter, f32x _fP1, f32x _fP2,
                         f32x _fP3, f32x _fP4, f32x _fMaxTime, f32x _fDt);
    // The same four values alone, the action and its target kept.
    // Written for every follower at every step: inline.
    void m_fn_vSetPlacement(f32x _fDistance, f32x _fLateral, f32x _fSpacing1, f32x _fSpacing2)
    {
        m_a4_fActionParameter[0] = _fDistance;
        m_a4_fActionParameter[1] = _fLateral;
        m_a4_fActionParameter[2] = _fSpacing1;
        m_a4_fActionParameter[3] = _fSpacing2;
    }
    f32x m_fn_fComputeMaxPower(f32x _fPosition);
    // The same with the slope at _fPosition already read (the mover reads it once for all).
    f32x m_fn_fComputeMaxPower(f32x _fPosition, f32x _fSlope);
    // The same worked out with every answer asked, as m_fn_fComputeMaxPower does where one of
    // them needs a call.
    f32x m_fn_fComputeMaxPowerAsked(f32x _fPosition, f32x _fSlope);
    // Inline: the power coefficient and the max power ask it for every rider at every step.
    bool m_fn_bIsAttacking() const
    {
        return m_fAttackTimeLeft > 0.0f || m_eAction == eAI_Action_Attack || m_eAction == eAI_Action_AttackCounter;
    }
    bool m_fn_bCanAttack() const;
    bool m_fn_bBeatsInSprint(const IRS2_CAbstractCyclist *_poOther) const;
    void m_fn_vDrawLaunchStyle();
    void m_fn_vSetPilote(IRS2_CAbstractCyclist *_poPilote, i32x _iCpt);
    void m_fn_vPlanFormEpisode(eSensationType _eKind);
    // An episode after those planned (none past the last slot), and none planned: the ways in
    // that keep m_fFormEpisodesFrom true.
    void m_fn_vAddFormEpisode(const SFormEpisode &_roEpisode);
    void m_fn_vClearFormEpisodes();
    // The first episode under way counts down and gives its sensation (Normal without one).
    eSensationType m_fn_eStepFormEpisodes(f32x _fDt);
    // Every rider every step: inline.
    void m_fn_vUpdateSensation(f32x _fDt)
    {
        eSensationType eKind = eSensationType_Normal;
        // Short of the nearest episode with time left none is under way: most riders at most
        // steps look at no episode.
        if (m_fFormEpisodesFrom < m_fSplinePosition)
            eKind = m_fn_eStepFormEpisodes(_fDt);
        if (m_fDefaillanceTimeLeft != 0.0f)
            m_eSensation = eSensationType_Defaillance;
        else if (m_eAction == eAI_Action_CantFollow)
            m_eSensation = eSensationType_Normal;
        else
            m_eSensation = eKind;
    }
    // What most passes over the riders read or write, packed in the first two cache lines of
    // the rider's own members (the bases end on a line boundary): a pass over 200 riders then
    // loads one or two lines of each instead of one per field.
    IRS2_CCyclistRace *m_poInRace;
    const CSpline *m_poRoute = nullptr;
    const IRS2_CCyclistRace *m_poRouteRace = nullptr;
    CyclistPhysio *m_poPhysio;
    IRS2_CTeam *m_poTeam;
    IRS2_CPeloton *m_poGroup;
    eAI_Action m_eAction;
    i32x m_iRaceKind;
    eAI_Role m_eRole;
    i32x m_iGroupSize; // riders of the rider's group, written by the peloton logic
    i32x m_iRankInGroup;
    i32x m_iSortedRank;
    i32x m_iIndex;
    i32x m_iLeaderTypeBits;
    eAI_Role m_eRequestedRole;
    f32x m_fRoleDelay;
    f32x m_fAttackTimeLeft;
    f32x m_fSprintTacticTimeLeft;
    // Défaillance seconds left, as the physiology reports them (the mover copies them).
    f32x m_fDefaillanceTimeLeft = 0.0f;
    // No planned episode with time left starts before it (+inf without one): below it the
    // sensation reads no episode. It may lie below the nearest such start, never above.
    f32x m_fFormEpisodesFrom = std::numeric_limits<f32x>::infinity();
    f32x m_fMaxPower;
    i32x m_bWishComputed;
    // The route the kept terrain was read from: terrain read from a fixed route stays true at
    // its position beyond the forces window (the mover keeps the terrain of the new position).
    mutable const CSpline *m_poTerrainRoute = nullptr;
    bool m_bSpeedRangeHeld = false;
    mutable bool m_bSpeedRangeGaugesOnly = false;
    mutable bool m_bOwnSpeedRangeKept = false;
    mutable bool m_bSpeedRangeValid = false;
    mutable bool m_bTerrainPaved = false;
    bool m_bForcesWindow = false;
    mutable bool m_bSpeedRangeKept = false, m_bTerrainKept = false;

    // The third line: what the forces, the mover and the group's add read of every rider.
    // The group's distance to the main group (-1 without a group), the riders ahead of it.
    i32x m_iGroupDistanceToMain;
    i32x m_iRidersAheadOfGroup;
    i32x m_iNextSprint;
    eSensationType m_eSensation;
    f32x m_fHeadWind;
    f32x m_fWindSensitivity;
    f32x m_fGroupRoadWidth;
    // The crosswind the peloton logic keeps for the group.
    f32x m_fGroupCrossWind = 0.0f;
    // The road width where the mover left him on a fixed route: asked again by his group, by the
    // next step's mover and by nothing else in between that moves him.
    f32x m_fWidthPosition = 0.0f, m_fTerrainWidth = 0.0f;
    const CSpline *m_poWidthRoute = nullptr;

    // Motion: forces, speed range, conversions, the mover.
    void m_fn_vComputeForces(f32x _fDt);
    void m_fn_vGetWishForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x &_rfSpeed, f32x &_rfLateralCopy, i32x _iDepth);
    // The wish worked out when it is not kept: inline in the member and in the rider's own forces.
    // With t_bActionGiven, _iAction is fn_iAction of his action (his forces read it once);
    // otherwise it is read where it is used.
    template <bool t_bActionGiven>
    inline void m_fn_vWorkOutWish(f32x &_rfLongitudinal, f32x &_rfLateral, f32x &_rfSpeed, f32x &_rfLateralCopy, i32x _iDepth,
                                  i32x _iAction);
    void m_fn_vGetSpeedRange(f32x &_rfMin, f32x &_rfMax) const;
    void m_fn_vComputeSpeedRangeAt(f32x &_rfMin, f32x &_rfMax, f32x _fSlope, f32x _fMaxPower, f32x _fHeadWind,
                                   f32x _fSensitivity, bool _bPaved) const;
    f32x m_fn_fGetSpeedFromPower(f32x _fPower) const;
    f32x m_fn_fGetPowerFromSpeed(f32x &_rfSpeed, i32x _bCap) const;
    f32x m_fn_fGetFollowedSpeed(IRS2_CAbstractCyclist *_poFollowed, f32x _fWishedSpeed) const;
    f32x m_fn_fGetPowerCoefficient(ePowerCoeffType _eType) const;
    void m_fn_vUpdatePowerCoeff(i32x _iAction);
    // The slope value (half the route gradient) at a position, from its race (0 without one).
    // Where the rider kept his terrain (asked again by his group) the kept value answers inline.
    f32x m_fn_fGetSlopeAt(f32x _fPosition) const;
    // m_fn_vSetAction's rare turns: the attack check come due and an action's time run out.
    void m_fn_vCheckAttackRecord();
    void m_fn_vActionTimeRanOut(f32x _fDt);
    f32x m_fn_fReadSlopeAt(f32x _fPosition) const;
    // The route direction at a position, from its race (the race's default without one).
    CVector m_fn_oGetRouteDirection(f32x _fPosition) const;
    // The paved flag at a position, from its race (false without one); inline where kept.
    bool m_fn_bIsPavedAt(f32x _fPosition) const;
    bool m_fn_bReadPavedAt(f32x _fPosition) const;
    void m_fn_vReadTerrainNotKept(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const;
    // The terrain kept on a fixed route when it is the one at this position (false otherwise).
    bool m_fn_bGetKeptTerrain(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const;
    // Both of the above at one position: one check of the kept terrain, one sample lookup on a
    // fixed route otherwise.
    void m_fn_vReadTerrainAt(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const;
    // The road width at a position, from its race (8 m without one). Where the mover left him
    // (asked again by his group and by the next step's mover) the kept width answers inline.
    f32x m_fn_fGetRoadWidthAt(f32x _fPosition) const;
    f32x m_fn_fReadRoadWidthAt(f32x _fPosition) const;
    static f32x s_fn_fGetDraftingFactor(f32x _fSlope, bool _bPaved);
    static f32x s_fn_fGetWindSensitivity(f32x _fSlope);
    // The hunger's share of the speed range (1 fed, 0.7 starving).
    static f32x s_fn_fGetHungerShare(f32x _fHunger);
    static f32x s_fn_fGetAttackPower(f32x _fSlope);
    // Without _bWindNow the rider's wind along the route is left to m_fn_vUpdateWindAlongRoute:
    // a manager moving all its riders works the winds out afterwards, one after the other, as
    // no mover reads another rider's wind.
    static void s_fn_vMoveActor(IRS2_CSplineActor *_poActor, f32x _fDt, bool _bWindNow = true);
    // Each rider of the list in turn: his sensation, then his move (the manager's loop, with the
    // mover inline instead of a call per rider); the winds where they then stand follow each
    // few riders' moves.
    static void s_fn_vSenseAndMoveRiders(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, f32x _fDt);
    // The wind along the route and the sensitivity to it where the mover last put the rider.
    void m_fn_vUpdateWindAlongRoute();
    // The same for a list of riders, four at a time where they ride one fixed route without a
    // start ramp (each lane makes the single rider's operations, so each gets the same bits);
    // eight at a time where the processor has AVX2. _iLanes 4 keeps to four lanes (for tests).
    static void s_fn_vUpdateWindsAlongRoute(IRS2_CAbstractCyclist *const *_ppoRiders, i32x _iCount, i32x _iLanes = 0);
    f32x m_fMovedPosition = 0.0f, m_fMovedSlope = 0.0f;
    // Then what the mover, the group run and the ceiling read of every rider at every step,
    // after the three lines above: the terrain and the answers kept where the mover left him,
    // his power, the ceiling's kept parts and the characteristics.
    // The terrain kept where the mover left him (see m_fn_bTerrainKeptAt).
    mutable f32x m_fTerrainPosition = 0.0f, m_fTerrainSlope = 0.0f;
    // The rider's distance behind the head of its group, written by the peloton logic.
    f32x m_fDistanceFromGroupHead = 0.0f;
    f32x m_fAttackPower;
    f32x m_fDraftingFactor;
    f32x m_fCurveFactor;
    // The mover's answers from the slope and the paved flag where it leaves him (drafting factor
    // and attack power), kept for the two they were made from, bit for bit.
    f32x m_fSlopeAnswersFrom = 0.0f;
    f32x m_fKeptDraftingFactor = 0.0f, m_fKeptAttackPower = 0.0f;
    i32x m_bLockWish;
    // Wishes computed since construction (tests of the per-step cache).
    i32x m_iWishComputations = 0;
    bool m_bSlopeAnswersPaved = false, m_bSlopeAnswersKept = false;
    mutable bool m_bAbilitiesKept = false;
    // Each step the groups' build, the team situation and the rules read them: next to the
    // terrain the groups' build reads, not among those read outside steps.
    i32x m_a6_iRatingRank[NUM_RATINGS];
    // The ceiling's abilities drawn from the characteristics alone (flat, mountain, cobble,
    // sprint), kept by the rider for the characteristics they came from, bit for bit.
    struct SAbilities
    {
        f32x m_fFlat, m_fMountain, m_fCobble, m_fSprint;
        f32x m_a4_fFrom[4];
    };
    mutable SAbilities m_oAbilities{};
    // The road race's ceiling last made where the position did not count (within the terrain's
    // first 15 km, far from the next line): it holds up to m_fBelow for the same inputs, bit for
    // bit. The race's facts count by their generation (0: none kept); the abilities, when made
    // again, drop it.
    struct SKeptCeiling
    {
        ui32x m_uiFactsGeneration;
        i32x m_iNextSprint, m_iHuman;
        f32x m_fSlope, m_fTimeLeft, m_fDescent, m_fBelow, m_fValue;
    };
    mutable SKeptCeiling m_oKeptCeiling{};
    SCarac m_oCarac;
    // The power and the order handler (first in his order interface) share the characteristics'
    // line: the riders' update reads the three of them.
    f32x m_fCurrentPower;
    f32x m_fPowerCoeff;
    IRS2_CCyclistInterface m_oOrderInterface;
    // Then what the team slices write of most riders at every step, and what the forces read.
    i32x m_iActionParameter;
    f32x m_fActionMaxTime;
    f32x m_fActionTimeLeft;
    f32x m_fAttackCheckCountdown;
    IRS2_CAbstractCyclist *m_poActionTarget;
    f32x m_a4_fActionParameter[4];
    f32x m_a4_fWishCache[4];
    // Group values the peloton logic keeps: ideal line, its length and strength.
    i32x m_bGroupIdealLine = 0;
    f32x m_fGroupLineLength = 0.0f;
    f32x m_fGroupLineStrength = 0.0f;
    i32x m_bCrossWindSide = 0;
    f32x m_fIdealLine = 0.5f;
    // The speed range's parts other than the power's share, kept with every input they were
    // made from, bit for bit: the rider's followers ask for his range many times a step. While
    // his own forces are computed his physiology and surroundings hold still, so within that
    // window the parts are reused without reading the physiology again.
    struct SSpeedRangeParts
    {
        f32x m_fSlope, m_fHeadWind, m_fSensitivity, m_fPosition, m_fLine, m_fGroupCrossWind;
        const IRS2_CSplineActor *m_a3_poNeighbour[3];
        i32x m_iGroupSize, m_iRaceKind;
        eAI_Role m_eRole;
        eAI_Action m_eAction;
        bool m_bPaved, m_bCrossWindSide;
        // Beyond the window: the rider ahead's place, the physiology read and the human flag.
        f32x m_fAheadPosition, m_fAheadLine;
        const CyclistPhysio *m_poPhysio;
        f32x m_fHunger, m_fBoost;
        bool m_bEnergy, m_bHuman;
        i32x m_iTableGeneration;
        f32x m_fMin, m_fMax, m_fK, m_fD, m_fU;
        // The wind's factor before the crosswind's share; the range's low end and its span
        // before the power's share, in the order the range multiplies them.
        f32x m_fK0, m_fMinK, m_fSpan;
    };
    mutable SSpeedRangeParts m_oSpeedRangeParts{};
    struct SSpeedRangeTerrain
    {
        f32x m_fSlope;
        bool m_bPaved, m_bValid;
        i32x m_iTableGeneration;
        f32x m_fMin, m_fMax, m_fSteep;
    };
    mutable SSpeedRangeTerrain m_oSpeedRangeTerrain{};
    // The power's share of the speed range for the last two maximum powers and race kinds made,
    // the last first.
    mutable f32x m_a2_fSpeedShareMaxPower[2] = {0.0f, 0.0f}, m_a2_fSpeedShare[2] = {0.0f, 0.0f};
    mutable i32x m_a2_iSpeedShareRaceKind[2] = {-1, -1};
    // In the final sprint: the next sprint is the finish, within two sprint lengths, not uphill.
    bool m_fn_bIsInFinalSprint() const;
    // Speed table of a race kind: [paved][flat min, flat max, descent min, descent max, climb min, climb max].
    static void s_fn_vInitSpeedTable(i32x _iRaceKind, f32x _fSmallestGear = 0.0f, f32x _fLargestGear = 0.0f);
    // The same with the time trial's flat speeds from a gearing: the smallest gear (first
    // chainring, tenth sprocket) at 60 rpm and the largest (second, first) at 109 rpm.
    static void s_fn_vInitSpeedTable(i32x _iRaceKind, const IRS2_SGearing &_roGearing);
    static f32x s_fn_fGetGearSpeed(i32x _iChainring, i32x _iSprocket, f32x _fCadence);
    // Wind along the route at a position (positive from behind) and the sensitivity to it;
    // the crosswind's side, angle and strength there.
    void m_fn_vGetWindAlongRoute(f32x _fPosition, f32x &_rfHeadWind, f32x &_rfSensitivity) const;
    void m_fn_vGetWindAlongRoute(f32x _fPosition, f32x _fSlope, f32x &_rfHeadWind, f32x &_rfSensitivity) const;
    void m_fn_vGetCrossWind(f32x _fPosition, i32x &_rbSide, f32x &_rfAngle, f32x &_rfStrength) const;
    // The crosswind's strength alone, as m_fn_vGetCrossWind gives it: the race wind's length,
    // read without the route.
    f32x m_fn_fGetWindStrength() const;
    // The next sprint is the finish (or all are crossed) and the stage ends uphill.
    bool m_fn_bIsClimbFinish() const;
    bool m_fn_bIsNextSprintFinish() const;
    bool m_fn_bIsNearNextSprint(f32x _fLengths) const;
    // How fit the rider is to take a turn at the front of a relay line.
    f32x m_fn_fGetRelayScore() const;
    static f32x s_a2_a6_fSpeed[2][6];

    // Program-wide tables: role transitions [requested][current] and role delays.
    static void s_fn_vInitRiderTables();
    static eAI_Role s_a32_a32_eRoleTransition[eAI_Role_Number][eAI_Role_Number];
    static f32x s_a32_fRoleDelay[eAI_Role_Number];
    // Terrain ability of a normal race at slope value s after d metres of the route.
    static f32x s_fn_fTerrainAbility(const SCarac &_roCarac, f32x _fSlope, f32x _fDistance);
    static void s_fn_vGetAbilities(const SCarac &_roCarac, SAbilities &_roAbilities);
    static f32x s_fn_fTerrainAbility(const SCarac &_roCarac, const SAbilities &_roAbilities, f32x _fSlope, f32x _fDistance);
    const SAbilities &m_fn_roGetAbilities() const;
    // Ceiling factor of a défaillance with ratio r (seconds left x 0.04): 1 without one.
    static f32x s_fn_fDefaillanceFactor(f32x _fRatio);

    // Spline actor.
    // The forces worked out for the step; final and inline, so the mover reads them without a call.
    void m_fn_vGetForce(f32x &_rfLongitudinal, f32x &_rfLateral, f32x) final
    {
        _rfLongitudinal = m_fForceX;
        _rfLateral = m_fForceY;
    }
    // Final: the forces and the update ask it of every rider at every step without the table.
    bool m_fn_bIsInSprintAction() const final { return IRS2_fn_bIsSprintAction(m_eAction); }
    bool m_fn_bTakesPartInRace() const override { return m_fn_bIsInRace(); }
    bool m_fn_bGetDistanceFromGroupHead(f32x &_rfDistance) const override;

    // CPositionInterface.
    f32x m_fn_fGetPosition() override { return m_fSplinePosition; }
    f32x m_fn_fGetSpeed() override { return m_fSpeed; }
    f32x m_fn_fGetAcceleration() override { return m_fSplineAcceleration; }
    f32x m_fn_fGetLine() override { return m_fLine; }
    void m_fn_vSetPosition(f32x) override;
    void m_fn_vSetSpeed(f32x) override;
    void m_fn_vSetAcceleration(f32x) override;
    void m_fn_vSetLine(f32x) override;

    // CCyclistInfosInterface (final: the packet's reading of all of them gives the same).
    i32x m_fn_iGetAIAction() final;
    i32x m_fn_iGetNetAction() final { return m_fn_iNetAction(m_fn_bIsHuman()); }
    i32x m_fn_iGetSensation() final { return m_fn_iSensation(m_fn_bIsHuman()); }
    f32x m_fn_fGetHeartRate() final;
    f32x m_fn_fGetPhysioGauge1() final { return m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT); }
    f32x m_fn_fGetPhysioGauge2() final { return m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 1); }
    f32x m_fn_fGetPhysioGauge3() final { return m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 2); }
    f32x m_fn_fGetPhysioGauge4() final { return m_fn_fGauge(IRS2_PHYSIO_GAUGE_FIRST_SLOT + 3); }
    i32x m_fn_iGetPhysioLevel() final { return m_fn_iPhysioLevel(m_fn_bIsHuman()); }
    i32x m_fn_bGetStatusFlag() final { return m_fn_bStatusFlag(m_fn_bIsHuman()); }
    i32x m_fn_bGetRelayActive() final { return m_fn_bRelayActive(m_fn_bIsHuman()); }
    i32x m_fn_bGetSkipsRelays() final { return m_fn_bSkipsRelays(m_fn_bIsHuman()); }
    i32x m_fn_iGetChainring() final;
    i32x m_fn_iGetSprocket() final;
    i32x m_fn_iGetCadence() final;
    // One human test for all the values asked (it only reads).
    void m_fn_vGetInfos(ui32x _uiInfos, f32x *_pfValues) final;
    // The road race's packet: its ten infos straight into its rows of MAX_MANAGED_CYCLISTS.
    void m_fn_vGetInfosAcross(ui32x _uiInfos, f32x *_pfColumn, i32x _iStride, i32x _iCount) final;
    void m_fn_vSetAIAction(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetNetAction(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetSensation(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetHeartRate(f32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetPhysioGauge1(f32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetPhysioGauge2(f32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetPhysioGauge3(f32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetPhysioGauge4(f32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetPhysioLevel(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetStatusFlag(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetRelayActive(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetSkipsRelays(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetChainring(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetSprocket(i32x) override { m_fn_vNotOnServer(); }
    void m_fn_vSetCadence(i32x) override { m_fn_vNotOnServer(); }

    // The physiology's percentage slots shown as the four gauges.
    static const i32x IRS2_PHYSIO_GAUGE_FIRST_SLOT = 6;

    IRS2_SStrategicMembership m_oStrategic;
    i32x m_iTeam;
    // His place in the sprint order his group last sorted (-1 before any): the group checks it.
    i32x m_iSprintSlot;
    i32x m_bExhaustionAnnounced;
    f32x m_fExhaustionTime;
    eAI_Tactic m_eTactic;
    f32x m_fTacticTimeLeft;
    i32x m_bTacticTimed;
    f32x m_fTacticIntensity;
    IRS2_CAbstractCyclist *m_poTacticTarget;
    f32x m_fRequestedEffort;
    f32x m_fRequestedDuration;
    IRS2_CAbstractCyclist *m_poRequestedTarget;
    i32x m_bRequestPending;
    // Counts the changes of the speed table, so kept ranges made from an older one are not reused.
    static i32x s_iSpeedTableGeneration;
    // Set by the riders' update from the start of its forces loop to the movers: meanwhile nothing
    // moves what his range reads but his own physiology step, so the range made then is kept for
    // every follower's ask (made again for the gauges alone once his physiology moved on).
    // Held, the parts are his own and hold but for the physiology's gauges (his physiology moved
    // on since they were made): only the gauges' shares are made again.
    void m_fn_vHoldSpeedRange()
    {
        m_bSpeedRangeHeld = true;
        m_bSpeedRangeKept = m_bOwnSpeedRangeKept = m_bSpeedRangeGaugesOnly = false;
    }
    void m_fn_vReleaseSpeedRange()
    {
        m_bSpeedRangeHeld = m_bSpeedRangeKept = m_bOwnSpeedRangeKept = m_bSpeedRangeGaugesOnly = false;
    }
    // Where his physiology moves (after his forces, after his physiology step): the parts made
    // so far no longer hold as they are.
    void m_fn_vSpeedRangeGaugesMove()
    {
        // Bitwise on the flags: the same answer without a branch per flag, once per rider and step.
        m_bSpeedRangeGaugesOnly = m_bSpeedRangeHeld & (m_bOwnSpeedRangeKept | m_bSpeedRangeGaugesOnly);
        m_bSpeedRangeKept = m_bOwnSpeedRangeKept = false;
    }
    void m_fn_vRemakeSpeedRangeGauges() const;
    // tbNoCall: the reads need no call (the assertions off, the road race's physiology or none,
    // no time trial, no relay rider in a big group); the Any ones take every rider, out of line.
    template <bool tbNoCall>
    [[gnu::always_inline]] inline void m_fn_vRemakeSpeedRangeGaugesOf() const;
    [[gnu::noinline]] void m_fn_vRemakeSpeedRangeGaugesAny() const;
    // The slope and the paved flag at a position, kept while the forces are computed, and for
    // as long as the position holds on a fixed route.
    void m_fn_vGetTerrainAt(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const;
    // The kept terrain holds for this position read from this route (null: the race's answers,
    // kept only within the forces window).
    bool m_fn_bTerrainKeptAt(f32x _fPosition, const CSpline *_poRoute) const
    {
        return m_bTerrainKept && m_poTerrainRoute == _poRoute &&
               std::bit_cast<ui32x>(_fPosition) == std::bit_cast<ui32x>(m_fTerrainPosition);
    }
    // The race's fixed route (see IRS2_CCyclistRace::m_fn_poGetFixedRoute) while the rider rides
    // the race it was read from; null otherwise.
    const CSpline *m_fn_poGetRoute() const { return m_poInRace == m_poRouteRace ? m_poRoute : nullptr; }
    f32x m_fStartTime;
    f32x m_fOne;
    i32x m_iSprintLaunchStyle;
    i32x m_iProtectorCount;
    f32x m_fProtectionTimer;
    // Set by every role request the rider accepts; the AI's targets slice clears it.
    i32x m_bOrderGiven = 0;
    // The speed range in two halves: the parts made from the terrain, wind, surroundings and
    // physiology, then the power's share. The rider's own parts (where he stands, his wind) are
    // flagged while his forces are computed, so his own range is then the share alone.
    void m_fn_vPrepareSpeedRange(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const;
    template <bool tbNoCall>
    [[gnu::always_inline]] inline void m_fn_vPrepareSpeedRangeOf(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const;
    [[gnu::noinline]] void m_fn_vPrepareSpeedRangeAny(f32x _fSlope, f32x _fHeadWind, f32x _fSensitivity, bool _bPaved) const;
    void m_fn_vApplySpeedShare(f32x &_rfMin, f32x &_rfMax, f32x _fMaxPower) const;
    // The two halves of the above: the power's share (kept for the last two powers asked), then
    // the range it gives from the kept parts.
    f32x m_fn_fSpeedShare(f32x _fMaxPower) const;
    void m_fn_vApplySpeedShareOf(f32x &_rfMin, f32x &_rfMax, f32x _fQ) const;
    // The share for the follower of a leader whose share is _fLeaderQ: borrowed where the race
    // kinds of their parts agree, looked up otherwise.
    f32x m_fn_fLeaderShare(const IRS2_CAbstractCyclist &_roLeader, f32x _fLeaderQ) const;
    void m_fn_vGetOwnSpeedRange(f32x &_rfMin, f32x &_rfMax, f32x _fMaxPower) const;
    // The above but the power's share: his parts made or found kept (_fMaxPower for the checks).
    void m_fn_vPrepareOwnSpeedRange(f32x _fMaxPower) const;
    // The kept parts were made from his own inputs as they stand now, every input the range
    // reads (checks of the kept range); and the kept range is, bit for bit, the one made from the
    // inputs alone (every cache put back afterwards).
    bool m_fn_bSameOwnSpeedRangeInputs() const;
    bool m_fn_bKeptSpeedRangeIsPlain(f32x _fMaxPower) const;
    // The asks of the power from a speed and of a followed speed when a range is not kept or the
    // assertions are on: out of line, so the kept asks around them are made without a frame.
    [[gnu::noinline]] f32x m_fn_fGetPowerFromSpeedAsked(f32x &_rfSpeed, i32x _bCap) const;
    [[gnu::noinline]] f32x m_fn_fGetFollowedSpeedAsked(IRS2_CAbstractCyclist *_poFollowed, f32x _fWishedSpeed) const;

    // Read at set-up or where a form episode is under way.
    SFormEpisode m_a7_oFormEpisode[MAX_FORM_EPISODES];
    i32x m_iNumFormEpisodes;
    // Read outside the race's steps: kept apart from what every step reads.
    i32x m_iIdCyclist;
    std::string m_oFirstName;
    std::string m_oLastName;
    f32x m_afRawCarac[NUM_CHARACS]; // flat, mountain, descent, sprint, endurance, recovery, recup,
                                    // baroudeur, acceleration, time trial, hill, cobble
    f32x m_fMountainBeforeBlend;
    IRS2_SRaceClassification m_a3_oClassification[3]; // types 1, 2, 3
    i32x m_iHandicapRow;
    f32x m_fTimeTrialDayFactor;
    f32x m_a6_fRating[NUM_RATINGS];
    std::string m_oText;
    // A rider's speed and place, and the road where he moves to, made before his move (the
    // mover's file).
    struct SMoveAhead;
private:
    // The mover's one body (s_fn_vMoveActor, s_fn_vSenseAndMoveRiders). _poFacts: what the
    // ceiling reads of the riders' race, kept across a loop (null: read per rider). _poAhead:
    // his SMoveAhead (null: none made). _rbCalledOut: set once a move has called out of the race
    // (a sprint line checked, the ceiling asked), after which the speed and place are made again
    // from the rider's fields.
    template <bool tbRider>
    static void s_fn_vMoveOf(IRS2_CSplineActor *_poActor, IRS2_CAbstractCyclist *_poRider, f32x _fDt, bool _bWindNow,
                             IRS2_CyclistCeiling::SRaceFacts *_poFacts, const SMoveAhead *_poAhead, bool &_rbCalledOut);
    f32x m_fn_fGauge(i32x _iSlot);
    // The packet's infos that depend on whether the player rides the rider.
    i32x m_fn_iNetAction(bool _bHuman);
    // The same answer asked of the rider's physiology through the given type (the road race's
    // final class answers without a call through its table).
    template <typename tdPhysio>
    i32x m_fn_iNetActionOf(tdPhysio *_poPhysio, bool _bHuman);
    // The player's rider's answer from his current order (the rare part, out of line).
    i32x m_fn_iNetOrderAction();
    i32x m_fn_iSensation(bool _bHuman);
    i32x m_fn_iPhysioLevel(bool _bHuman);
    i32x m_fn_bStatusFlag(bool _bHuman);
    // The road race's packet's ten infos, each handed to _fnPut(info, value).
    template <class tdPhysio, class tdPut>
    void m_fn_vPutRoadInfos(tdPhysio *_poNormal, bool _bHuman, tdPut _fnPut);
    i32x m_fn_bRelayActive(bool _bHuman);
    i32x m_fn_bSkipsRelays(bool _bHuman);
    bool m_fn_bIsRacing() const { return m_eAction != eAI_Action_RaceNotStarted && m_eAction != eAI_Action_EndOfRace; }
    static void m_fn_vNotOnServer();
    void m_fn_vWriteTimeTrialSplit(DBS_CDatabase *_poDatabase, i32x _iSprint, i32x _iTime);
    void m_fn_vWriteTeamSplit(DBS_CDatabase *_poDatabase, i32x _iSprint, i32x _iTime);
};

inline f32x IRS2_CAbstractCyclist::m_fn_fGetRoadWidthAt(f32x _fPosition) const
{
    const CSpline *poRoute = m_fn_poGetRoute();
    if (poRoute && m_poWidthRoute == poRoute && std::bit_cast<ui32x>(_fPosition) == std::bit_cast<ui32x>(m_fWidthPosition))
        return m_fTerrainWidth;
    return m_fn_fReadRoadWidthAt(_fPosition);
}

namespace IRS2_ActionExtent
{
// A rider's extents by the action he rode until now (the one being replaced): the common ones,
// a relay line's tighter ones, a rider standing by his bike and a fallen rider. Read from a table
// by action: every order of the team slices sets an action.
inline constexpr f32x s_a4_a4_fExtent[4][4] = {
    {0.7f, 0.7f, 1.0f, 1.5f}, {0.35f, 0.35f, 0.2f, 1.05f}, {1.4f, 1.4f, 1.0f, 8.0f}, {1.75f, 1.75f, 1.0f, 8.0f}};
inline constexpr std::array<i32x, eAI_Action_Number> s_a35_iKind = [] {
    std::array<i32x, eAI_Action_Number> a35_iKind{};
    for (i32x a = 0; a < eAI_Action_Number; ++a)
    {
        if (a >= eAI_Action_RelayAscend && a <= eAI_Action_RelayExit)
            a35_iKind[a] = 1;
        else if (a == eAI_Action_FlatTire || a == eAI_Action_FallRGoodUp || a == eAI_Action_FallLGoodUp)
            a35_iKind[a] = 2;
        else if (a >= eAI_Action_FallRGood && a <= eAI_Action_FallLBad)
            a35_iKind[a] = 3;
    }
    return a35_iKind;
}();
} // namespace IRS2_ActionExtent

inline void IRS2_CAbstractCyclist::m_fn_vSetAction(eAI_Action _eAction, IRS2_CAbstractCyclist *_poTarget, i32x _iParameter,
                                                   f32x _fP1, f32x _fP2, f32x _fP3, f32x _fP4, f32x _fMaxTime, f32x _fDt)
{
    const bool bAttacking = m_eAction == eAI_Action_Attack || m_eAction == eAI_Action_AttackCounter;
    if (!bAttacking)
        m_fAttackCheckCountdown -= _fDt;
    else if (m_fAttackCheckCountdown < 0.0f)
        m_fn_vCheckAttackRecord();

    const i32x iKind = ui32x(m_eAction) < ui32x(eAI_Action_Number) ? IRS2_ActionExtent::s_a35_iKind[m_eAction] : 0;
    const f32x *pfExtent = IRS2_ActionExtent::s_a4_a4_fExtent[iKind];
    std::copy(pfExtent, pfExtent + 4, m_afExtent);

    if (_eAction == m_eAction)
    {
        m_fActionTimeLeft -= _fDt;
        m_fActionMaxTime = std::min(m_fActionMaxTime, _fMaxTime);
        m_fActionTimeLeft = std::min(m_fActionTimeLeft, _fMaxTime);
        // Only a fallen rider's run out time acts: the others skip the call.
        if (m_fActionTimeLeft < 0.0f && (m_eAction == eAI_Action_FallRGood || m_eAction == eAI_Action_FallLGood))
            m_fn_vActionTimeRanOut(_fDt);
    }
    else
    {
        m_eAction = _eAction;
        m_fActionMaxTime = _fMaxTime;
        m_fActionTimeLeft = _fMaxTime;
    }
    m_iActionParameter = _iParameter;
    m_poActionTarget = _poTarget;
    m_fn_vSetPlacement(_fP1, _fP2, _fP3, _fP4);
}

inline f32x IRS2_CAbstractCyclist::m_fn_fGetSlopeAt(f32x _fPosition) const
{
    const CSpline *poRoute = m_fn_poGetRoute();
    if (poRoute && m_fn_bTerrainKeptAt(_fPosition, poRoute))
        return m_fTerrainSlope;
    return m_fn_fReadSlopeAt(_fPosition);
}

inline bool IRS2_CAbstractCyclist::m_fn_bIsPavedAt(f32x _fPosition) const
{
    const CSpline *poRoute = m_fn_poGetRoute();
    if (poRoute && m_fn_bTerrainKeptAt(_fPosition, poRoute))
        return m_bTerrainPaved;
    return m_fn_bReadPavedAt(_fPosition);
}

inline bool IRS2_CAbstractCyclist::m_fn_bGetKeptTerrain(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const
{
    const CSpline *poRoute = m_fn_poGetRoute();
    if (!poRoute || !m_fn_bTerrainKeptAt(_fPosition, poRoute))
        return false;
    _rfSlope = m_fTerrainSlope;
    _rbPaved = m_bTerrainPaved;
    return true;
}

inline void IRS2_CAbstractCyclist::m_fn_vReadTerrainAt(f32x _fPosition, f32x &_rfSlope, bool &_rbPaved) const
{
    if (!m_fn_bGetKeptTerrain(_fPosition, _rfSlope, _rbPaved))
        m_fn_vReadTerrainNotKept(_fPosition, _rfSlope, _rbPaved);
}

class IRS2_CNormalCyclist : public IRS2_CAbstractCyclist
{
public:
    IRS2_CNormalCyclist() : IRS2_CAbstractCyclist(0) {}
};

class IRS2_CTimeTrialCyclist : public IRS2_CAbstractCyclist
{
public:
    IRS2_CTimeTrialCyclist();
    // The ideal line is taken inside the rider's lane.
    void m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) override;
    // The uphill, flat or downhill value by the route's gradient at a position, blended near the
    // thresholds.
    static f32x s_fn_fBlendByGradient(f32x _fPosition, f32x _fUphill, f32x _fFlat, f32x _fDownhill);
    // The lane force shared with the team time trial's riders.
    static void s_fn_vGetLaneForce(IRS2_CAbstractCyclist *_poCyclist, f32x &_rfLongitudinal, f32x &_rfLateral);
};

class IRS2_CTeamTimeTrialCyclist : public IRS2_CAbstractCyclist
{
public:
    IRS2_CTeamTimeTrialCyclist() : IRS2_CAbstractCyclist(2) {}
    void m_fn_vGetForceOfType(eForceType _eType, f32x &_rfLongitudinal, f32x &_rfLateral, f32x _fDt) override;
    // The team effort curve: stopping below 30, the whole range from 30 to 100.
    f32x m_fn_fGetPowerFromSlider(f32x _fEffort) override;
};

// Elapsed seconds in the split rows' units (0.1 ms), saturated to the integer range.
i32x fn_iSplitTime(f32x _fSeconds);
