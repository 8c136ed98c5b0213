// The race kinds' constructors up to the quick simulation.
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

IRS2_CNormalRace::IRS2_CNormalRace(const IRS2_SRaceSetup &_roSetup, i32x _bFlagA)
    : IRS2_CRaceKind(_roSetup, IRS2_RACE_FORM_Normal, nullptr, nullptr), m_bFlagA(_bFlagA)
{
    m_poCyclists = std::make_unique<IRS2_CNormalCyclistManager>(this);
    m_poTeams = std::make_unique<IRS2_CTeamManager>();
    m_poCyclistManager = m_poCyclists.get();
    m_poTeamManager = m_poTeams.get();
    m_poCyclists->m_fn_vInitPhysiologies(m_poDatabase ? DBS_CAccessor(m_poDatabase, 0x9517).fGet(EROW_Key, m_iStageId) : 0.0f);
    const bool bRealTime = m_fn_bStart();
    if (m_fn_eGetRunningMode() == InRaceServer_C_eRunningMode_Stopped && !bRealTime && m_bQuickSimulation)
        return;
    // The real-time road race is not built yet: a race day that would need it ends at once.
    Log::m_fn_poPrint("[server] stage %d: the real-time race is not available, the race stops\n", m_iStageId);
    m_fn_vSetRunningMode(InRaceServer_C_eRunningMode_Stopped);
}

IRS2_CNormalRace::~IRS2_CNormalRace() = default;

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
