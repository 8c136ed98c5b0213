// The turn from one season to the next: ageing and retirement, cleared season counters, the
// renewed pool of young riders without team and the contract turnover; at the game's start,
// the check of the initial riders' potentials.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/Random.h"
#include <map>
#include <string>
#include <utility>
#include <vector>

class DBS_CDatabase;

class GM2_CGameProcess_InterSeason : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_InterSeason();
    ~GM2_CGameProcess_InterSeason() override;

    i32x m_fn_vInterSeason();
    GM2_CSlotVoid m_oSlotInterSeason;

    // The positions, in the name table sorted by country, of each country's first and last row.
    // A country with a single row has that row as both ends.
    using tdNameRanges = std::map<i32x, std::pair<i32x, i32x>>;
    static tdNameRanges s_fn_oNameRanges(const std::vector<i32x> &_raiSortedCountries);

    // The first entry whose chance exceeds r (r reduced by each chance passed), 1-based; the
    // entry after the list when none is taken.
    static i32x s_fn_iPick(const std::vector<f32x> &_rafChances, f32x _fDraw);
    // Age drawn from r in [0, 100]: 18 up to 70, 19 up to 85, 20 up to 95, else 21.
    static i32x s_fn_iDrawnAge(f32x _fDraw);
    // Birth year and stored age of a young rider of a drawn age born on a day and month.
    static void s_fn_vBirth(i32x _iDrawnAge, i32x _iDay, i32x _iMonth, i32x _iCurrentYear, i32x &_riBirthYear, i32x &_riAge);
    // Days of a month for the birthday (February 28).
    static i32x s_fn_iDaysInMonth(i32x _iMonth);
    // The sum of the five best of characteristics 0..8 against the start threshold of a class.
    static bool s_fn_bAboveStartPotential(f32x _fBestSum, i32x _iPotential, i32x _iCyclist);
    // A characteristic past its best: values up to 50 keep, above 55 lose the share 1 - m.
    static f32x s_fn_fDecline(f32x _fValue, f32x _fKeep);

    // Steps of the handler, public for the tests.
    bool m_fn_bCheckStartPotential(i32x _iCyclist);
    void m_fn_vDefaultEquipment(i32x _iCyclist);
    void m_fn_vJoinTeam(i32x _iCyclist, i32x _iTeam);
    void m_fn_vResetContracts(i32x _iCyclist);
    void m_fn_vGenerateYoungRiders();
    void m_fn_vContractTurnover();
    // Generates one young rider of an area; returns his key (0 when the row could not be added).
    i32x m_fn_iGenerateRider(i32x _iArea, i32x _iCountry);

private:
    // The game database of the moment; false without one.
    bool m_fn_bUseDatabase();
    void m_fn_vAgeRiders(i32x _iMode);
    void m_fn_vRetire(i32x _iCyclist);
    std::string m_fn_oDrawName(i32x _iTable, i32x _iCountry);

    DBS_CDatabase *m_poDatabase = nullptr;
    // The process's own generator over the C run-time one: birthdays, names, progression ages.
    CRandom m_oRandom{0};
    // Per name table (first names, last names): the row keys sorted by country, and the ranges.
    std::vector<i32x> m_aaiSortedNames[2];
    tdNameRanges m_aoNameRanges[2];
};
