// What the race kinds' constructors share: the riders read, the quick simulation or the route
// check, the placing of a rider; and the creation of a race kind by the stage's type.
#include "inraceserver/IRS2_Races.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"

bool IRS2_CRaceKind::m_fn_bStart()
{
    m_fn_vReadCyclists();
    if (m_bQuickSimulation && m_fn_bCanQuickSimulate())
    {
        Log::m_fn_poPrint("[server] starting quick simulation...\n");
        m_fn_vQuickSimulate();
        Log::m_fn_poPrint("\tok!\n");
        m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
        return false;
    }
    if (!m_fn_bCheckRealTimeRoute())
    {
        m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
        return false;
    }
    return true;
}

void fn_vPlaceRider(IRS2_CAbstractCyclist *_poCyclist, f32x _fPosition, f32x _fLine)
{
    _poCyclist->m_fSplinePosition = _fPosition;
    _poCyclist->m_fLine = _fLine;
    _poCyclist->m_fSpeed = 0.0f;
    _poCyclist->m_fSplineAcceleration = 0.0f;
    // The route data the mover keeps from then on.
    _poCyclist->m_fMaxPower = _poCyclist->m_fn_fComputeMaxPower(_fPosition);
    const f32x fSlope = _poCyclist->m_fn_fGetSlopeAt(_fPosition);
    _poCyclist->m_fDraftingFactor = IRS2_CAbstractCyclist::s_fn_fGetDraftingFactor(
        fSlope, _poCyclist->m_poInRace && _poCyclist->m_poInRace->m_fn_bIsPaved(_fPosition));
    _poCyclist->m_fn_vGetWindAlongRoute(_fPosition, _poCyclist->m_fHeadWind, _poCyclist->m_fWindSensitivity);
    _poCyclist->m_fAttackPower = IRS2_CAbstractCyclist::s_fn_fGetAttackPower(fSlope);
}

std::unique_ptr<IRS2_CAbstractRace> IRS2_fn_poCreateRace(i32x _iStageType, const IRS2_SRaceSetup &_roSetup)
{
    switch (_iStageType)
    {
    case 2: return std::make_unique<IRS2_CTimeTrialRace>(_roSetup);
    case 3: return std::make_unique<IRS2_CTeamTimeTrialRace>(_roSetup);
    default: return std::make_unique<IRS2_CNormalRace>(_roSetup, 0);
    }
}

bool IRS2_fn_bCanSimulateStageType(i32x _iStageType)
{
    return _iStageType >= 1 && _iStageType <= 3;
}
