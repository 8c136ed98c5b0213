// The three race kinds as the game object creates them.
#pragma once
#include "inraceserver/IRS2_RaceKind.h"
#include "inraceserver/IRS2_Race_Normal.h"
#include "inraceserver/IRS2_Race_TeamTimeTrial.h"
#include "inraceserver/IRS2_Race_TimeTrial.h"
#include <memory>

// The race server of a stage's race type (1 road, 2 time trial, 3 team time trial), as the game
// object creates it.
std::unique_ptr<IRS2_CAbstractRace> IRS2_fn_poCreateRace(i32x _iStageType, const IRS2_SRaceSetup &_roSetup);
// Whether the quick simulation has a simulator for a stage type (1 road, 2 time trial, 3 team
// time trial).
bool IRS2_fn_bCanSimulateStageType(i32x _iStageType);
