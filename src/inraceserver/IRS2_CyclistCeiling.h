// The road race rider's power ceiling as it is made without asking every answer, shared by the
// ceiling itself and by the mover, which sets it for every rider every step and makes it inline
// instead of through a call.
#pragma once
#include "inraceserver/IRS2_Cyclist.h"
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/IRS2_Sprint.h"
#include <algorithm>
#include <bit>

namespace IRS2_CyclistCeiling
{
// a + (b - a) t: the ceiling's interpolation (its rounding is not IRS2_RaceMath::fn_fLerp's).
[[gnu::always_inline]] inline f32x fn_fLerp(f32x _fT, f32x _fA, f32x _fB)
{
    return _fA + (_fB - _fA) * _fT;
}

// IRS2_RaceMath::fn_fRatio, the same operations, made inline in the ceiling where the compiler
// would otherwise leave a call to part of it.
[[gnu::always_inline]] inline f32x fn_fCeilingRatio(f32x _fX, f32x _fA, f32x _fB)
{
    if (_fB == _fA)
        return _fX <= _fA ? 0.0f : 1.0f;
    return std::clamp((_fX - _fA) / (_fB - _fA), 0.0f, 1.0f);
}

// The terrain ability, inline in the ceiling that asks it for every rider every step.
[[gnu::always_inline]] inline f32x fn_fTerrainAbility(const IRS2_CAbstractCyclist::SCarac &_roCarac,
                                                      const IRS2_CAbstractCyclist::SAbilities &_roAbilities, f32x _fSlope,
                                                      f32x _fDistance)
{
    const f32x fFlat = _roAbilities.m_fFlat;
    const f32x fMountain = _roAbilities.m_fMountain;
    const f32x fDescent = _roCarac.m_fDescent;
    f32x fValue;
    if (_fSlope > 0.05f)
        fValue = fMountain;
    else if (_fSlope < -0.06f)
        fValue = fDescent;
    else if (_fSlope > 0.0f)
        fValue = fn_fLerp(fn_fCeilingRatio(_fSlope, 0.0f, 0.05f), fFlat, fMountain);
    else
        fValue = fn_fLerp(fn_fCeilingRatio(_fSlope, -0.06f, 0.0f), fDescent, fFlat);
    if (_fDistance > 15000.0f)
    {
        f32x fQ;
        if (_fDistance <= 17000.0f)
            fQ = fn_fLerp(fn_fCeilingRatio(_fDistance, 15000.0f, 17000.0f), 1.0f, 0.95f);
        else if (_fDistance <= 20000.0f)
            fQ = fn_fLerp(fn_fCeilingRatio(_fDistance, 17000.0f, 20000.0f), 0.95f, 0.8f);
        else
            fQ = fn_fLerp(fn_fCeilingRatio(_fDistance, 20000.0f, 25000.0f), 0.8f, 0.7f);
        // Endurance weighs in as a share of 1, as the mix has always been tuned.
        fValue = (1.0f - fQ) * _roCarac.m_fEndurance * 0.01f + fQ * fValue;
    }
    return fValue;
}

// IRS2_CAbstractCyclist::s_fn_fDefaillanceFactor without its range warning.
[[gnu::always_inline]] inline f32x fn_fDefaillanceFactor(f32x _fRatio)
{
    if (_fRatio > 0.2f)
        return (1.0f - _fRatio) * 0.1875f + 0.15f;
    if (_fRatio > 0.0f)
        return (0.2f - _fRatio) * 3.5f + 0.3f;
    return 1.0f;
}

// What the ceiling below reads of a race, the same for all its riders and set with the race:
// read once for a loop over its riders. m_poUsable is the race where the ceiling can be made
// without a call (a race frame, fixed sprints, no cobbles), null otherwise.
struct SRaceFacts
{
    const IRS2_CCyclistRace *m_poRead = nullptr;
    const IRS2_CCyclistRace *m_poUsable = nullptr;
    const IRS2_CAbstractRace *m_poFrame = nullptr;
    IRS2_CSprintManager *m_poSprints = nullptr;
    f32x m_fRouteStart = 0.0f;
    f32x m_fComputerFactor = 1.0f;
    // The generation of the facts above and of the race's sprints (the same facts read again
    // keep theirs, see fn_vStampFacts), and the positions up to which the ceiling does not
    // hang on the position: short of each sprint (m_pfBelow, by index) or with none ahead.
    ui32x m_uiGeneration = 0;
    const f32x *m_pfBelow = nullptr;
    i32x m_iNumSprints = 0;
    f32x m_fBelowNoSprint = 0.0f;
    // To be read again (after a call that may have changed the race).
    void m_fn_vForget() { m_poRead = m_poUsable = nullptr; }
};

// Gives usable facts their generation, from the stamp their race keeps: a new one where the
// route start, the computer factor or a sprint's place or launch distance differ from it.
void fn_vStampFacts(SRaceFacts &_roFacts);

[[gnu::always_inline]] inline void fn_vReadRaceFacts(const IRS2_CCyclistRace *_poRace, SRaceFacts &_roFacts)
{
    _roFacts.m_poRead = _poRace;
    _roFacts.m_poUsable = nullptr;
    if (!_poRace || !_poRace->m_poRaceFrame || !_poRace->m_poFixedSprints || _poRace->m_poRaceFrame->m_fn_bHasPavedSections())
        return;
    _roFacts.m_poUsable = _poRace;
    _roFacts.m_poFrame = _poRace->m_poRaceFrame;
    _roFacts.m_poSprints = _poRace->m_poFixedSprints;
    _roFacts.m_fRouteStart = _poRace->m_poRaceFrame->m_fn_fGetRouteStart();
    _roFacts.m_fComputerFactor = _poRace->m_poRaceFrame->m_fn_fGetComputerFactor();
    fn_vStampFacts(_roFacts);
}

// The ceiling of a road race's rider as m_fn_fComputeMaxPowerAsked works it out, made where
// none of its answers needs a call but one: the race frame answers the route, the race's fixed
// sprints the next sprint, the abilities are kept for the characteristics as they stand, the
// stage has no cobbles, the human answer needs no call and the défaillance ratio is in range
// (the asked way warns otherwise). False where one is missing. Whether the stage ends uphill is
// asked as the asked way asks it, only close to a line that is not a mountain prize.
// _roFacts are those of the rider's race.
[[gnu::always_inline]] inline bool fn_bComputeMaxPowerWithFacts(const IRS2_CAbstractCyclist &_ro, const SRaceFacts &_roFacts,
                                                                f32x _fPosition, f32x _fSlope, f32x &_rfValue)
{
    if (!_roFacts.m_poUsable || _ro.m_iRaceKind != 0)
        return false;
    const IRS2_CAbstractCyclist::SAbilities &roAbilities = _ro.m_oAbilities;
    const IRS2_CAbstractCyclist::SCarac &roCarac = _ro.m_oCarac;
    const auto fn_bSame = [](f32x _fA, f32x _fB) { return std::bit_cast<ui32x>(_fA) == std::bit_cast<ui32x>(_fB); };
    if (!(_ro.m_bAbilitiesKept && fn_bSame(roAbilities.m_a4_fFrom[0], roCarac.m_fFlat) &&
          fn_bSame(roAbilities.m_a4_fFrom[1], roCarac.m_fMountain) && fn_bSame(roAbilities.m_a4_fFrom[2], roCarac.m_fCobble) &&
          fn_bSame(roAbilities.m_a4_fFrom[3], roCarac.m_fSprint)))
        return false;
    const i32x iHuman = _ro.m_fn_iHumanWithoutCall();
    if (iHuman < 0)
        return false;
    const f32x fTimeLeft = _ro.m_fDefaillanceTimeLeft;
    const i32x iNext = _ro.m_iNextSprint;
    // Most steps: the one kept answers (its défaillance time passed the range check below).
    IRS2_CAbstractCyclist::SKeptCeiling &roKept = _ro.m_oKeptCeiling;
    if (roKept.m_uiFactsGeneration == _roFacts.m_uiGeneration && _fPosition <= roKept.m_fBelow &&
        fn_bSame(roKept.m_fSlope, _fSlope) && fn_bSame(roKept.m_fTimeLeft, fTimeLeft) && roKept.m_iNextSprint == iNext &&
        roKept.m_iHuman == iHuman && fn_bSame(roKept.m_fDescent, roCarac.m_fDescent))
    {
        _rfValue = roKept.m_fValue;
        return true;
    }
    const f32x fRatio = fTimeLeft * 0.04f;
    if (!(0.0f <= fRatio && fRatio <= 1.0f))
        return false;
    f32x fValue = fn_fTerrainAbility(roCarac, roAbilities, _fSlope, _fPosition - _roFacts.m_fRouteStart);
    IRS2_CSprintManager *poSprints = _roFacts.m_poSprints;
    if (const IRS2_CSprint *poSprint = iNext >= 0 && iNext < poSprints->m_fn_iGetNumSprints() ? poSprints->m_fn_poGetSprint(iNext) : nullptr)
    {
        const f32x fL = poSprint->m_fn_fGetLaunchDistance();
        const f32x fFar = fn_fCeilingRatio(poSprint->m_fn_fGetPosition() - _fPosition, 0.8f * fL, 1.5f * fL);
        const f32x fW = fFar < 1.0f && (poSprint->m_fn_bIsMountainSprint() || _ro.m_fn_bIsClimbFinish()) ? 0.0f : 3.0f;
        const f32x fK = fW * (1.0f - fFar);
        fValue = (fK * roAbilities.m_fSprint + fValue) / (fK + 1.0f);
    }
    if (iHuman == 0)
        fValue *= _roFacts.m_fComputerFactor;
    _rfValue = fValue * fn_fDefaillanceFactor(fRatio);
    const f32x fBelow = iNext >= 0 && iNext < _roFacts.m_iNumSprints ? _roFacts.m_pfBelow[iNext] : _roFacts.m_fBelowNoSprint;
    if (_roFacts.m_uiGeneration != 0 && _fPosition <= fBelow)
        roKept = {_roFacts.m_uiGeneration, iNext, iHuman, _fSlope, fTimeLeft, roCarac.m_fDescent, fBelow, _rfValue};
    return true;
}

// The same reading the rider's race.
[[gnu::always_inline]] inline bool fn_bComputeMaxPowerWithoutCall(const IRS2_CAbstractCyclist &_ro, f32x _fPosition,
                                                                  f32x _fSlope, f32x &_rfValue)
{
    SRaceFacts oFacts;
    fn_vReadRaceFacts(_ro.m_poInRace, oFacts);
    return fn_bComputeMaxPowerWithFacts(_ro, oFacts, _fPosition, _fSlope, _rfValue);
}
} // namespace IRS2_CyclistCeiling
