// The staff process. The pool's roles and ratings come from the C run-time generator, as the
// rest of the start of a game does.
#include "gamemanager/Process_Staff.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CareerTools.h"
#include "gamemanager/GameManager_Abstract.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <cmath>
#include <map>

// Fills the staff pool at the start of a game and releases staff whose contracts have run out.
// m_fn_vInit gives the pool roles, ratings and prices, places members with the teams, thins out
// the free market and then copies the trainers to the riders; m_fn_vDayTurn later undoes single
// placements. The shared state is the team column 0x2B01, where 61 means free on the market, 0
// means off the market and other values are the employing team. m_fn_vAssignRole and
// m_fn_vAttachTrainers use m_poDatabase as they find it, so m_fn_vInit has to set it first.
GM2_CGameProcess_Staff::GM2_CGameProcess_Staff()
{
    m_fn_vSetName("Staff");
    m_oSlotDay.Bind1(this, &GM2_CGameProcess_Staff::m_fn_vDayTurn);
    m_oSlotWeek.Bind1(this, &GM2_CGameProcess_Staff::m_fn_vNothing);
    m_oSlotMonth.Bind1(this, &GM2_CGameProcess_Staff::m_fn_vNothing);
    m_oSlotInit.Bind0(this, &GM2_CGameProcess_Staff::m_fn_vInit);
}

GM2_CGameProcess_Staff::~GM2_CGameProcess_Staff()
{
    m_oSlotDay.DisconnectAll();
    m_oSlotWeek.DisconnectAll();
    m_oSlotMonth.DisconnectAll();
    m_oSlotInit.DisconnectAll();
}

i32x GM2_CGameProcess_Staff::s_fn_iFame(f32x _fRating)
{
    // Integer division makes steps of 32 rating points: 70 gives 70 / 32 + 1 = 3, and 100 gives 4.
    // The clamp below keeps the result within 1 to 4 even for a rating outside the expected range.
    const i32x iFame = GM2_fn_iToInt(_fRating) / 32 + 1;
    ZV_ASSERT(1 <= iFame && iFame <= 4, "invalid fame");
    return std::clamp(iFame, 1, 4);
}

void GM2_CGameProcess_Staff::s_fn_vPrice(i32x _iRole, f32x _fRating, f32x &_rfFee, f32x &_rfWage)
{
    ZV_ASSERT(0.0f <= _fRating && _fRating <= 100.0f, "pas cool");
    // The self-comparison is false only for NaN, which becomes 0 here; std::clamp would hand a NaN
    // straight through into the prices.
    const f32x r = _fRating == _fRating ? std::clamp(_fRating, 0.0f, 100.0f) : 0.0f;
    f32x fFee = 0.0f, fWage = 0.0f;
    switch (_iRole)
    {
    case STA_staff_role_Trainer:
    {
        static const f32x s_afPoints[5] = {0.0f, 32.0f, 64.0f, 96.0f, 100.0f};
        static const f32x s_afFee[5] = {4000.0f, 8000.0f, 20000.0f, 50000.0f, 100000.0f};
        static const f32x s_afWage[5] = {2000.0f, 4000.0f, 10000.0f, 25000.0f, 50000.0f};
        i32x k = 0;
        // Finds the segment that holds r. Stopping at k = 3 keeps k + 1 inside the five points,
        // and the strict comparison leaves a rating of exactly 32 in the lower segment.
        while (k < 3 && r > s_afPoints[k + 1])
            k++;
        // Position inside the segment, from 0 to 1. A rating of 48 gives k = 1 and t = 0.5, hence
        // a fee of 14000 and a wage of 7000.
        const f32x t = (r - s_afPoints[k]) / (s_afPoints[k + 1] - s_afPoints[k]);
        fFee = s_afFee[k] + t * (s_afFee[k + 1] - s_afFee[k]);
        fWage = s_afWage[k] + t * (s_afWage[k + 1] - s_afWage[k]);
        break;
    }
    case STA_staff_role_Doctor:
        // Two straight lines that meet at rating 32, with a fee of 5000 and a wage of 2500. The
        // upper line is steeper and reaches 10000 and 5000 at rating 64.
        if (r <= 32.0f)
            fFee = 3000.0f + r * 2000.0f / 32.0f, fWage = 1500.0f + r * 1000.0f / 32.0f;
        else
            fFee = 5000.0f + (r - 32.0f) * 5000.0f / 32.0f, fWage = 2500.0f + (r - 32.0f) * 2500.0f / 32.0f;
        break;
    case STA_staff_role_Supervisor:
        // Same scheme as for the doctor, but the lines meet at 8000 and 4000; rating 64 costs
        // 20000 and 10000.
        if (r <= 32.0f)
            fFee = 4000.0f + r * 4000.0f / 32.0f, fWage = 2000.0f + r * 2000.0f / 32.0f;
        else
            fFee = 8000.0f + (r - 32.0f) * 12000.0f / 32.0f, fWage = 4000.0f + (r - 32.0f) * 6000.0f / 32.0f;
        break;
    default: break;
    }
    _rfFee = f32x(GM2_fn_iRound250(fFee));
    _rfWage = f32x(GM2_fn_iRound250(fWage));
    // An unknown role is priced at 0, which the amount check has to let through.
    const bool bPriced = _iRole == STA_staff_role_Trainer || _iRole == STA_staff_role_Doctor || _iRole == STA_staff_role_Supervisor;
    ZV_ASSERT(!bPriced || (10.0f < _rfFee && _rfFee < 10000000.0f && 10.0f < _rfWage && _rfWage < 10000000.0f), "invalid amount");
}

void GM2_CGameProcess_Staff::m_fn_vAssignRole(i32x _iRole, i32x _iContractEnd)
{
    DBS_CAccessor oStaffTeam(m_poDatabase, 0x2B01), oRole(m_poDatabase, 0x2B03), oCountry(m_poDatabase, 0x2B05), oRating(m_poDatabase, 0x2B08),
        oEnd(m_poDatabase, 0x2B09), oFame(m_poDatabase, 0x2B04), oTeamCountry(m_poDatabase, 0x2D0A), oTeamState(m_poDatabase, 0x2D01);
    std::vector<i32x> aiTeams = GM2_fn_aiGetCareerTeams(m_poDatabase, true);
    // Teams choose in ascending order of country, and the stable sort keeps the career order
    // inside a country. A team that needs the second pass can therefore take a member from a
    // country whose own teams choose later.
    std::stable_sort(aiTeams.begin(), aiTeams.end(),
                     [&oTeamCountry](i32x a, i32x b) { return oTeamCountry.iGet(EROW_Key, a) < oTeamCountry.iGet(EROW_Key, b); });
    const bool bSeason = RegFire0(GetGameMode) == GM2_MODE_Season;
    const i32x iNumStaff = oStaffTeam.GetNumRows();
    for (i32x iTeam : aiTeams)
    {
        const i32x iCountry = oTeamCountry.iGet(EROW_Key, iTeam);
        i32x iBest = -1;
        // The first pass accepts only the team's own country; the second runs only when the first
        // found nobody, and drops that condition.
        for (i32x iPass = 0; iPass < 2 && iBest < 0; iPass++)
        {
            if (iPass == 1)
                ZV_WARNING(false, fn_szFormat("there are no trainers from the country %i", iCountry));
            for (i32x i = 0; i < iNumStaff; i++)
            {
                const i32x iStaffTeam = oStaffTeam.iGet(EROW_Index, i);
                if (oRole.iGet(EROW_Index, i) != _iRole || (iStaffTeam != 61 && iStaffTeam != 0) || (iPass == 0 && oCountry.iGet(EROW_Index, i) != iCountry))
                    continue;
                // The strict comparison keeps the first row among members with equal ratings.
                if (iBest < 0 || oRating.fGet(EROW_Index, i) < oRating.fGet(EROW_Index, iBest))
                    iBest = i;
            }
        }
        if (iBest < 0)
        {
            // The pool is exhausted: the team stays without this role rather than take someone's.
            GM2_fn_vReportRow("staff", fn_szFormat("not enough staff (role %i) in DB: team %d gets none", _iRole, iTeam));
            continue;
        }
        // Writing the team also takes the member out of the candidates for the teams that follow.
        oStaffTeam.iSet(EROW_Index, iBest, iTeam);
        oEnd.iSet(EROW_Index, iBest, _iContractEnd);
        // Season mode overrides the fame derived from the rating with the top value.
        if (bSeason)
            oFame.iSet(EROW_Index, iBest, 4);
    }
    (void)oTeamState;
}

void GM2_CGameProcess_Staff::m_fn_vAttachTrainers()
{
    DBS_CAccessor oKey(m_poDatabase, 0x2B00), oStaffTeam(m_poDatabase, 0x2B01), oRole(m_poDatabase, 0x2B03);
    std::map<i32x, i32x> oTrainers;
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        if (oRole.iGet(EROW_Index, i) != STA_staff_role_Trainer)
            continue;
        const i32x iTeam = oStaffTeam.iGet(EROW_Index, i);
        // Several trainers are normal only for 0 and 61. For any other team the emplace below
        // keeps the first trainer found and ignores later ones.
        ZV_ASSERT(oTrainers.count(iTeam) == 0 || iTeam == 0 || iTeam == 61, fn_szFormat("more than one trainer in team %i!!!", iTeam));
        oTrainers.emplace(iTeam, oKey.iGet(EROW_Index, i));
    }
    DBS_CAccessor oTeamOf(m_poDatabase, 0x1105), oTrainer(m_poDatabase, 0x1134), oState(m_poDatabase, 0x2D01);
    for (i32x i = 0; i < oTeamOf.GetNumRows(); i++)
    {
        const i32x iTeam = oTeamOf.iGet(EROW_Index, i);
        // The map can hold an entry for 61, namely the first unemployed trainer, so riders of 61
        // and 62 are set to no trainer before the lookup.
        if (iTeam == 61 || iTeam == 62)
        {
            oTrainer.iSet(EROW_Index, i, 0);
            continue;
        }
        // Riders of a team whose state is not 1 keep the trainer value they already have.
        if (oState.iGet(EROW_Key, iTeam) != 1)
            continue;
        const auto it = oTrainers.find(iTeam);
        oTrainer.iSet(EROW_Index, i, it == oTrainers.end() ? 0 : it->second);
    }
}

i32x GM2_CGameProcess_Staff::m_fn_vInit()
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase)
        return 0;
    m_fn_vLogStart();
    DBS_CAccessor oKey(m_poDatabase, 0x2B00), oTeam(m_poDatabase, 0x2B01), oRole(m_poDatabase, 0x2B03), oFame(m_poDatabase, 0x2B04),
        oRating(m_poDatabase, 0x2B08), oRandom(m_poDatabase, 0x2B0A), oFee(m_poDatabase, 0x2B06), oWage(m_poDatabase, 0x2B07);
    const i32x iNumRows = oKey.GetNumRows();
    for (i32x i = 0; i < iNumRows; i++)
    {
        // Everyone starts on the market, which wipes earlier placements; m_fn_vAssignRole picks
        // from exactly these rows.
        oTeam.iSet(EROW_Index, i, 61);
        // A 0 in 0x2B0A keeps the role and rating stored in the table, so only the fame is
        // derived. Other rows have both drawn below.
        if (oRandom.iGet(EROW_Index, i) == 0)
        {
            oFame.iSet(EROW_Index, i, s_fn_iFame(oRating.fGet(EROW_Index, i)));
            continue;
        }
        // Out of 1000 outcomes, 200 give a trainer, 400 a doctor and 400 a supervisor.
        const i32x k = Plat_fn_iRand() % 1000;
        const i32x iRole = k <= 199 ? STA_staff_role_Trainer : k <= 599 ? STA_staff_role_Doctor : STA_staff_role_Supervisor;
        // The first draw picks a rating band with weights of 30, 30, 25 and 15 percent, the second
        // a place inside it in thousandths. For example 32000 + 15500 becomes a rating of 47.5.
        const i32x k2 = Plat_fn_iRand() % 1000;
        i32x iValue;
        if (k2 <= 299)
            iValue = Plat_fn_iRand() % 32000;
        else if (k2 <= 599)
            iValue = 32000 + Plat_fn_iRand() % 32000;
        else if (k2 <= 849)
            iValue = 64000 + Plat_fn_iRand() % 32000;
        else
            iValue = 96000 + Plat_fn_iRand() % 4000;
        const f32x fRating = f32x(iValue) * 0.001f;
        ZV_ASSERT(0.0f <= fRating && fRating <= 100.0f, "invalid rating");
        oRole.iSet(EROW_Index, i, iRole);
        oRating.fSet(EROW_Index, i, fRating);
        oFame.iSet(EROW_Index, i, s_fn_iFame(fRating));
    }
    // Pricing waits until roles and ratings are final, and so covers the stored and the drawn
    // members alike.
    for (i32x i = 0; i < iNumRows; i++)
    {
        f32x fFee = 0.0f, fWage = 0.0f;
        s_fn_vPrice(oRole.iGet(EROW_Index, i), oRating.fGet(EROW_Index, i), fFee, fWage);
        oFee.fSet(EROW_Index, i, fFee);
        oWage.fSet(EROW_Index, i, fWage);
    }
    // Placements run to 31 December of the following year, the date m_fn_vDayTurn compares with.
    const i32x iContractEnd = GM2_fn_iDateOf(31, 12, RegFire0(GetCurrentYear) + 1);
    for (i32x iRole : {STA_staff_role_Trainer, STA_staff_role_Doctor, STA_staff_role_Supervisor})
        m_fn_vAssignRole(iRole, iContractEnd);
    // The first K free ones stay on the market, the others leave it.
    i32x iKeep = GM2_fn_iDraw(30, 70);
    // The counter drops only on free rows, because the team test comes first. With iKeep at 40,
    // the first 40 free rows see 40 down to 1 and stay; the next one sees 0 and is taken off the
    // market.
    for (i32x i = 0; i < iNumRows; i++)
        if (oTeam.iGet(EROW_Index, i) == 61 && iKeep-- <= 0)
            oTeam.iSet(EROW_Index, i, 0);
    // Must follow the placements, since it reads the final team column.
    m_fn_vAttachTrainers();
    m_fn_vLogEnd();
    return 0;
}

i32x GM2_CGameProcess_Staff::m_fn_vDayTurn(const Timer_CTime *_poDate)
{
    m_poDatabase = GM2_fn_poGetDatabase();
    if (!m_poDatabase || !_poDate)
        return 0;
    const i32x iToday = _poDate->m_fn_iGetTime();
    DBS_CAccessor oKey(m_poDatabase, 0x2B00), oTeam(m_poDatabase, 0x2B01), oRole(m_poDatabase, 0x2B03), oEnd(m_poDatabase, 0x2B09);
    DBS_CAccessor oDoctor(m_poDatabase, 0x11AA), oTrainer(m_poDatabase, 0x1134);
    for (i32x i = 0; i < oKey.GetNumRows(); i++)
    {
        const i32x iTeam = oTeam.iGet(EROW_Index, i);
        // A contract still holds while its end is not before today. Members at 0 or 61 have no
        // employer to leave.
        if (oEnd.iGet(EROW_Index, i) >= iToday || iTeam == 0 || iTeam == 61)
            continue;
        oEnd.iSet(EROW_Index, i, 0);
        oTeam.iSet(EROW_Index, i, 61);
        const i32x iStaff = oKey.iGet(EROW_Index, i);
        if (oRole.iGet(EROW_Index, i) == STA_staff_role_Doctor)
        {
            // The doctor is cleared from the first row that names him, whereas the trainer branch
            // goes through all rows, because m_fn_vAttachTrainers gives one trainer to all the
            // riders of a team.
            for (i32x c = 0; c < oDoctor.GetNumRows(); c++)
                if (oDoctor.iGet(EROW_Index, c) == iStaff)
                {
                    oDoctor.iSet(EROW_Index, c, 0);
                    break;
                }
        }
        else if (oRole.iGet(EROW_Index, i) == STA_staff_role_Trainer)
            for (i32x c = 0; c < oTrainer.GetNumRows(); c++)
                if (oTrainer.iGet(EROW_Index, c) == iStaff)
                    oTrainer.iSet(EROW_Index, c, 0);
    }
    return 0;
}
