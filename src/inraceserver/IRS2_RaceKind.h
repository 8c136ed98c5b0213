// What every race kind's constructor shares after its managers exist: the riders read, then the
// quick simulation, or the check that the route can be raced in real time.
#pragma once
#include "inraceserver/IRS2_Race_Abstract.h"

// A rider put at a place of the start, with its route data for that place.
void fn_vPlaceRider(IRS2_CAbstractCyclist *_poCyclist, f32x _fPosition, f32x _fLine);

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
    // Reads the riders; true when the race is to be built for real time. A quick simulation is
    // run here, and a route that cannot be raced stops the race (both answer false).
    bool m_fn_bStart();
};
