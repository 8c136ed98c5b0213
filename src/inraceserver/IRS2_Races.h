// The three race kinds as far as a race day needs them before the real-time race: each builds
// the frame with its own rider classes, reads the riders and, when asked to, simulates the
// whole race at once. A race meant to run in real time is refused for now and stops at once.
#pragma once
#include "inraceserver/IRS2_Race_Abstract.h"
#include "inraceserver/CyclistTeamTimeTrialPhysio.h"
#include "inraceserver/CyclistTimeTrialPhysio.h"
#include <memory>

// Holders of the riders and physiologies of the races against the clock.
template <class TCyclist, class TPhysio> class IRS2_TClockCyclistManager : public IRS2_CAbstractCyclistManager
{
public:
    explicit IRS2_TClockCyclistManager(IRS2_CCyclistRace *_poRace) : IRS2_CAbstractCyclistManager(_poRace)
    {
        for (i32x i = 0; i < MAX_MANAGED_CYCLISTS; ++i)
            m_a200_oCyclists[i].m_iIndex = i;
        IRS2_CAbstractCyclist::s_fn_vInitRiderTables();
    }
    void m_fn_vReset() override
    {
        IRS2_CAbstractCyclistManager::m_fn_vReset();
        for (TCyclist &roCyclist : m_a200_oCyclists)
            roCyclist.m_fn_vResetForRace();
    }
    void m_fn_vBuildGroups(f32x) override {}
    IRS2_CAbstractCyclist *m_fn_poGetCyclist(i32x _iIndex) override
    {
        return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oCyclists[_iIndex] : nullptr;
    }
    CyclistPhysio *m_fn_poGetPhysiology(i32x _iIndex) override
    {
        return _iIndex >= 0 && _iIndex < MAX_MANAGED_CYCLISTS ? &m_a200_oPhysios[_iIndex] : nullptr;
    }

private:
    TCyclist m_a200_oCyclists[MAX_MANAGED_CYCLISTS];
    TPhysio m_a200_oPhysios[MAX_MANAGED_CYCLISTS];
};
using IRS2_CTimeTrialCyclistManager = IRS2_TClockCyclistManager<IRS2_CTimeTrialCyclist, CyclistTimeTrialPhysio>;
using IRS2_CTeamTimeTrialCyclistManager =
    IRS2_TClockCyclistManager<IRS2_CTeamTimeTrialCyclist, CyclistTeamTimeTrialPhysio>;

// What every race kind's constructor shares after its managers exist: the riders, then the quick
// simulation, or the refusal of a real-time race that cannot run yet.
class IRS2_CRaceKind : public IRS2_CAbstractRace
{
public:
    f32x m_fn_fGetRacePercentageDone() override { return 0.0f; }
    void m_fn_vUpdate(f32x) override {}

protected:
    IRS2_CRaceKind(const IRS2_SRaceSetup &_roSetup, i32x _iRaceForm, IRS2_CAbstractCyclistManager *_poCyclists,
                   IRS2_CTeamManager *_poTeams)
        : IRS2_CAbstractRace(_roSetup, _iRaceForm, _poCyclists, _poTeams)
    {
    }
    void m_fn_vStart();
};

class IRS2_CNormalRace : public IRS2_CRaceKind
{
public:
    // Flag A hides the riders' sensations.
    IRS2_CNormalRace(const IRS2_SRaceSetup &_roSetup, i32x _bFlagA);
    ~IRS2_CNormalRace() override;
    bool m_fn_bGetFlagA() const override { return m_bFlagA != 0; }

private:
    std::unique_ptr<IRS2_CNormalCyclistManager> m_poCyclists;
    std::unique_ptr<IRS2_CTeamManager> m_poTeams;
    i32x m_bFlagA;
};

class IRS2_CTimeTrialRace : public IRS2_CRaceKind
{
public:
    explicit IRS2_CTimeTrialRace(const IRS2_SRaceSetup &_roSetup);
    ~IRS2_CTimeTrialRace() override;

private:
    std::unique_ptr<IRS2_CTimeTrialCyclistManager> m_poCyclists;
    std::unique_ptr<IRS2_CTeamManager> m_poTeams;
};

class IRS2_CTeamTimeTrialRace : public IRS2_CRaceKind
{
public:
    explicit IRS2_CTeamTimeTrialRace(const IRS2_SRaceSetup &_roSetup);
    ~IRS2_CTeamTimeTrialRace() override;

private:
    std::unique_ptr<IRS2_CTeamTimeTrialCyclistManager> m_poCyclists;
    std::unique_ptr<IRS2_CTeamManager> m_poTeams;
};

// The race server of a stage's race type (1 road, 2 time trial, 3 team time trial), as the game
// object creates it.
std::unique_ptr<IRS2_CAbstractRace> IRS2_fn_poCreateRace(i32x _iStageType, const IRS2_SRaceSetup &_roSetup);
// Whether the quick simulation has a simulator for a stage type (1 road, 2 time trial, 3 team
// time trial).
bool IRS2_fn_bCanSimulateStageType(i32x _iStageType);
