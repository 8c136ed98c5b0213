// Small helpers the career processes share: the draws they make, the team loops that skip the
// two reserved teams and the national teams, dates of a year at noon, and the report of a row
// that the scripts or a player wrote wrong.
#pragma once
#include "basic/RegSignal.h"
#include "databaseserver/DBS_Accessor.h"
#include <vector>

class DBS_CDatabase;

#define GM2_SECONDS_PER_DAY 86400

// A real in [0, 100], both ends included, from the program-wide generator.
f32x GM2_fn_fPercent();
// An integer in [min, max], both ends included, from the program-wide generator.
i32x GM2_fn_iDraw(i32x _iMin, i32x _iMax);
// The C run-time generator as a percentage: rand / 32767 x 100.
f32x GM2_fn_fCPercent();
// Keys of the teams that the career processes walk, in row order: neither 61 nor 62, not
// national; with _bActiveOnly also in the active state.
std::vector<i32x> GM2_fn_aiGetCareerTeams(DBS_CDatabase *_poDatabase, bool _bActiveOnly);
// A team of the career loops (as above, state not checked).
bool GM2_fn_bIsCareerTeam(DBS_CDatabase *_poDatabase, i32x _iTeam);
// The date of a day of a year at 12:00.
i32x GM2_fn_iDateOf(i32x _iDay, i32x _iMonth, i32x _iYear);
// Day, month and year of a time value.
void GM2_fn_vSplitDate(i32x _iDate, i32x &_riDay, i32x &_riMonth, i32x &_riYear);
// A float of the database as an integer, truncated and held within the int range (NaN gives 0).
i32x GM2_fn_iToInt(f32x _fValue);
// An amount rounded down to a multiple of 250.
i32x GM2_fn_iRound250(f32x _fAmount);
// Logs a row that cannot be used as it stands: "[<process>] <text>".
void GM2_fn_vReportRow(const char *_szProcess, const char *_szText);
// The first row of DYN_manager (the player's manager), 0 when there is none.
i32x GM2_fn_iPlayerManager(DBS_CDatabase *_poDatabase);
// The team of the first user row (the player's team), 0 when there is none.
i32x GM2_fn_iPlayerTeam(DBS_CDatabase *_poDatabase);
// The whole-table join (id << 8 | 0xFF) of a table named by the schema, 0 when it is missing.
i32x GM2_fn_iTableJoin(DBS_CDatabase *_poDatabase, const char *_szTable);
