// Small helpers the rule files share; not for use outside them.
#pragma once
#include "inraceserver/IRS2_AiRules.h"
#include "inraceserver/IRS2_Peloton.h"
#include "inraceserver/IRS2_RaceMath.h"
#include "inraceserver/IRS2_Race_Normal.h"
#include "inraceserver/IRS2_Sprint.h"
#include "inraceserver/IRS2_Team.h"
#include "inraceserver/SplineInfo.h"
#include "stagebuilder/Spline.h"
#include <algorithm>

namespace IRS2_AiRules
{
// The foundation's fn_fGetRatio without its report on a reversed interval.
inline f32x fn_fRatio(f32x _fX, f32x _fA, f32x _fB)
{
    if (_fX <= _fA)
        return 0.0f;
    if (_fX >= _fB)
        return 1.0f;
    return (_fX - _fA) / (_fB - _fA);
}
using IRS2_RaceMath::fn_fLerp;
inline i32x fn_iTeamSlot(const IRS2_CAbstractCyclist *_poCyclist)
{
    const i32x iIndex = _poCyclist && _poCyclist->m_poTeam ? _poCyclist->m_poTeam->m_iValidIndex : -1;
    return iIndex >= 0 && iIndex < IRS2_MAX_TEAMS ? iIndex : -1;
}
// Pulls the group: a relayer not just sitting in the line.
inline bool fn_bPulls(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist && _poCyclist->m_eRole == eAI_Role_RelayRelayer && _poCyclist->m_eAction != eAI_Action_RelayFollow;
}
inline IRS2_CAbstractCyclist *fn_poPilote(const IRS2_CAbstractCyclist *_poCyclist)
{
    return static_cast<IRS2_CAbstractCyclist *>(
        const_cast<IRS2_CAbstractCyclist *>(_poCyclist)->m_fn_poGetCyclistProperty(ePropertyType_Pilote));
}
// Road of the zone types in the mask from a position to the finish.
inline f32x fn_fRemaining(IRS2_CNormalRace *_poRace, f32x _fPosition, i32x _iMask)
{
    const CSplineInfo *poInfo = _poRace->m_fn_poGetSplineInfo();
    return poInfo ? poInfo->m_fn_fGetRemainingLength(_fPosition, _iMask) : 0.0f;
}
// The same between a position and a point further on (clamped to the finish).
inline f32x fn_fRemainingOver(IRS2_CNormalRace *_poRace, f32x _fPosition, f32x _fAhead, i32x _iMask)
{
    const f32x fEnd = std::min(_poRace->m_fn_fGetRouteEnd(), _fPosition + _fAhead);
    return fn_fRemaining(_poRace, _fPosition, _iMask) - fn_fRemaining(_poRace, fEnd, _iMask);
}
// Every rule starts here unless it says otherwise.
inline void fn_vBegin(f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget, f32x _fIntensity = 1.0f)
{
    _rfIntensity = _fIntensity;
    _rpoTarget = nullptr;
}
inline i32x fn_iGroupSize(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_poGroup ? _poCyclist->m_poGroup->m_fn_iGetNumCyclists() : 0;
}
inline bool fn_bHeadGroup(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_poGroup && _poCyclist->m_poGroup->m_iGroupIndex == 0;
}
// The group's first rider is more than 24 m ahead of the rider.
inline bool fn_bFarFromHead(const IRS2_CAbstractCyclist *_poCyclist)
{
    const IRS2_CPeloton *poGroup = _poCyclist->m_poGroup;
    return poGroup && poGroup->m_fn_iGetNumCyclists() > 0 &&
           poGroup->m_fn_poGetCyclist(0)->m_fSplinePosition - _poCyclist->m_fSplinePosition > 24.0f;
}
inline i32x fn_iAttacks(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_poGroup ? _poCyclist->m_poGroup->m_iNumAttackers : 0;
}
inline bool fn_bL13(IRS2_CNormalRace *_poRace)
{
    return _poRace->m_fn_fGetRouteEnd() - _poRace->m_fn_fGetRouteStart() < 13500.0f;
}
inline i32x fn_iTeamTypes(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_poTeam ? _poCyclist->m_poTeam->m_iLeaderTypes : 0;
}
inline i32x fn_iStrategicMates(const IRS2_CAbstractCyclist *_poCyclist)
{
    return _poCyclist->m_oStrategic.m_poGroup ? _poCyclist->m_oStrategic.m_poGroup->m_fn_iGetNumTeammates() : 0;
}
// The finder of sprinters to follow: the rider's pilot when he can lead, else, over the passes
// from _iPass, the last candidate ahead that nobody follows, else the last candidate.
eAI_Tactic fn_eFindSprinter(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist,
                            bool (*_pfnCandidate)(const IRS2_CAbstractCyclist *, const IRS2_CAbstractCyclist *, i32x),
                            i32x _iPass, i32x _iNumPasses, f32x &_rfIntensity, IRS2_CAbstractCyclist *&_rpoTarget);
} // namespace IRS2_AiRules

// The pressure on a player's dangerous attacker; the cobbles' variant locks on those answers.
eAI_Tactic IRS2_fn_eAiHumanPressure(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                                    IRS2_CAbstractCyclist *&_rpoTarget, bool _bLock);
