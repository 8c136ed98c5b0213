// The three race kinds as the game object creates them. The races against the clock ride in
// real time; the normal race is refused in real time for now and stops at once.
#pragma once
#include "inraceserver/IRS2_RaceKind.h"
#include "inraceserver/IRS2_Race_TeamTimeTrial.h"
#include "inraceserver/IRS2_Race_TimeTrial.h"
#include <memory>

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

// The race server of a stage's race type (1 road, 2 time trial, 3 team time trial), as the game
// object creates it.
std::unique_ptr<IRS2_CAbstractRace> IRS2_fn_poCreateRace(i32x _iStageType, const IRS2_SRaceSetup &_roSetup);
// Whether the quick simulation has a simulator for a stage type (1 road, 2 time trial, 3 team
// time trial).
bool IRS2_fn_bCanSimulateStageType(i32x _iStageType);
