// A rider as the race client shows it: the values the cyclist-infos packet writes through the
// infos interface, the shown motion along the route, its 18 animation slots and the choice of
// the animation its action, effort and style call for.
#pragma once
#include "engine/main/NiTexture.h"
#include "inraceclient/IRC2_SplineActor.h"
#include <string>

class IRC2_CAbstractRace;
class IRC2_CGroup;
class IRC2_CTeam;
class CSpline;
class NiNode;

// Animation slots every rider holds.
enum : i32x
{
    IRC2_NUM_ANIM_SLOTS = 18,
    IRC2_ANIM_SLOT_CELEBRATION = 15,
    IRC2_ANIM_SLOT_FALL = 16,
    IRC2_ANIM_SLOT_FLAT_TIRE = 17
};

// Wins over every choice when it is not -1 (a debugging aid).
extern i32x g_iDebugCyclistAnimation;

class IRC2_CCyclist : public CCyclistInfosInterface, public IRC2_CSplineActor
{
public:
    IRC2_CCyclist(i32x _bTimeTrial, i32x _iKey, i32x _iRaceIndex);
    ~IRC2_CCyclist() override = default;
    IRC2_CCyclist(const IRC2_CCyclist &) = delete;
    IRC2_CCyclist &operator=(const IRC2_CCyclist &) = delete;

    // The infos interface, slot by slot: action, status, role, value A, values B to E, the
    // seven further integers.
    i32x m_fn_iGetAIAction() override { return m_iAction; }
    i32x m_fn_iGetNetAction() override { return m_iStatus; }
    i32x m_fn_iGetSensation() override { return m_iRole; }
    f32x m_fn_fGetHeartRate() override { return m_fValueA; }
    f32x m_fn_fGetPhysioGauge1() override { return m_a4_fValue[0]; }
    f32x m_fn_fGetPhysioGauge2() override { return m_a4_fValue[1]; }
    f32x m_fn_fGetPhysioGauge3() override { return m_a4_fValue[2]; }
    f32x m_fn_fGetPhysioGauge4() override { return m_a4_fValue[3]; }
    i32x m_fn_iGetPhysioLevel() override { return m_a7_iFurther[0]; }
    i32x m_fn_bGetStatusFlag() override { return m_a7_iFurther[1]; }
    i32x m_fn_bGetRelayActive() override { return m_a7_iFurther[2]; }
    i32x m_fn_bGetSkipsRelays() override { return m_a7_iFurther[3]; }
    i32x m_fn_iGetChainring() override { return m_a7_iFurther[4]; }
    i32x m_fn_iGetSprocket() override { return m_a7_iFurther[5]; }
    i32x m_fn_iGetCadence() override { return m_a7_iFurther[6]; }
    void m_fn_vSetAIAction(i32x _iValue) override { m_iAction = _iValue; }
    void m_fn_vSetNetAction(i32x _iValue) override { m_fn_vSetStatus(_iValue); }
    void m_fn_vSetSensation(i32x _iValue) override { m_iRole = _iValue; }
    void m_fn_vSetHeartRate(f32x _fValue) override { m_fValueA = _fValue; }
    void m_fn_vSetPhysioGauge1(f32x _fValue) override { m_a4_fValue[0] = _fValue * s_fGaugeScale; }
    void m_fn_vSetPhysioGauge2(f32x _fValue) override { m_a4_fValue[1] = _fValue * s_fGaugeScale; }
    void m_fn_vSetPhysioGauge3(f32x _fValue) override { m_a4_fValue[2] = _fValue * s_fGaugeScale; }
    void m_fn_vSetPhysioGauge4(f32x _fValue) override { m_a4_fValue[3] = _fValue * s_fGaugeScale; }
    void m_fn_vSetPhysioLevel(i32x _iValue) override { m_a7_iFurther[0] = _iValue; }
    void m_fn_vSetStatusFlag(i32x _iValue) override { m_a7_iFurther[1] = _iValue; }
    void m_fn_vSetRelayActive(i32x _iValue) override { m_a7_iFurther[2] = _iValue; }
    void m_fn_vSetSkipsRelays(i32x _iValue) override { m_a7_iFurther[3] = _iValue; }
    void m_fn_vSetChainring(i32x _iValue) override { m_a7_iFurther[4] = _iValue; }
    void m_fn_vSetSprocket(i32x _iValue) override { m_a7_iFurther[5] = _iValue; }
    void m_fn_vSetCadence(i32x _iValue) override { m_a7_iFurther[6] = _iValue; }

    void m_fn_vSetRace(IRC2_CAbstractRace *_poRace) { m_poRace = _poRace; }
    IRC2_CAbstractRace *m_fn_poGetRace() const { return m_poRace; }
    // Stores the status; a change re-chooses the animation at once.
    void m_fn_vSetStatus(i32x _iStatus);

    void m_fn_vUpdate(f32x _fDt, f32x _fPacketTime, f32x _fCurrentTime, f32x _fBlend);
    void m_fn_vChooseAnimation();
    void m_fn_vSetCurrentAnimation(i32x _iCode);
    i32x m_fn_iGetAnimCode(i32x _iSlot) const;
    void m_fn_vAdvanceAnimationTime(f32x _fDt);

    // Lean in curves: the smoothed input from the road ahead, and the roll angle it gives.
    static f32x s_fn_fSmoothLean(const CSpline *_poSpline, f32x _fPosition, f32x _fLine, f32x _fPrevious, f32x _fDt);
    static f32x s_fn_fGetLeanAngle(f32x _fSpeed, f32x _fLeanInput);

    // The script library's questions.
    bool m_fn_bCanAttack() const { return m_a4_fValue[0] > 5.0f; }
    bool m_fn_bCanSprint() const { return m_fn_bIsNearNextSprint(1.0f); }
    bool m_fn_bCanFollowSprinter() const { return m_fn_bIsBeforeFinalSprint() ? false : m_fn_bIsNearNextSprint(4.0f); }
    f32x m_fn_fGetElapsedTime() const;
    f32x m_fn_fGetTimeAdvance() const;
    bool m_fn_bIsNearNextSprint(f32x _fFactor) const;
    bool m_fn_bIsBeforeFinalSprint() const;

    i32x m_fn_iGetIndexInTeam() const { return m_iIndexInTeam; }
    i32x m_fn_iGetKey() const { return m_iKey; }
    i32x m_fn_iGetRaceIndex() const { return m_iRaceIndex; }

    static constexpr f32x s_fGaugeScale = 14.285714f;

    f32x m_fValueA = 0.0f;
    f32x m_a4_fValue[4] = {}; // values B to E, stored scaled
    i32x m_iStatus = -1;
    i32x m_iAction = -1;
    i32x m_iRole = -1;
    i32x m_a7_iFurther[7] = {-1, -1, -1, -1, -1, -1, -1};
    IRC2_CAbstractRace *m_poRace = nullptr;
    f32x m_fStatusTimer = 0.0f;
    i32x m_iNextSprint = 0;
    std::string m_oFirstName = "FirstPipo";
    std::string m_oLastName = "NamePipo";
    f32x m_fLeanInput = 0.0f;
    IRC2_CGroup *m_poGroup = nullptr;
    i32x m_iIndexInTeam = -1;
    i32x m_iIndexInTeamRoadOrder = 0;
    IRC2_CTeam *m_poTeam = nullptr;
    i32x m_iGlassesKey = 0;
    i32x m_iFrontWheelKey = 0;
    i32x m_iRearWheelKey = 0;
    i32x m_iKey;
    i32x m_iRaceIndex;
    IRC2_CCyclist *m_poPreviousInRoadOrder = nullptr; // the rider ahead
    IRC2_CCyclist *m_poNextInRoadOrder = nullptr;     // the rider behind
    NiTexturePtr m_poJerseyTexture;                   // composed by the race world; the rider holds a reference
    void *m_poJerseyProperty = nullptr;
    i32x m_iHighlight = 0;
    NiNode *m_poNode = nullptr; // borrowed from the race world while the rider is shown
    i32x m_iLOD = 2147483647;
    i32x m_iJerseyKind = 0;
    i32x m_iDetailClass = 4;
    f32x m_a3_fWorldPosition[3] = {};
    f32x m_a9_fWorldRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    i32x m_iChosenAnimation;
    i32x m_iCurrentAnimation;
    i32x m_iNextAnimation;
    f32x m_fWheelAngle = 0.0f;
    f32x m_fSpeedFactor;
    f32x m_fAnimationClock = 0.0f;
    f32x m_fClipStartTime = 0.0f;
    i32x m_aiAnimCode[IRC2_NUM_ANIM_SLOTS];
    f32x m_fSlopeInput = 0.0f;
    f32x m_fUpperEffortThreshold;
    f32x m_fLowerEffortThreshold;
    f32x m_fStartTime = 0.0f;
    i32x m_iEffort = 1;
    i32x m_iStyle = 0;

private:
    i32x m_fn_iRidingSlot() const;
    i32x m_fn_iAttackSlot() const;
};
