// The teams' staff in the career: the set-up of the staff pool at the start of a game (roles,
// ratings, prices, one trainer, doctor and supervisor per team, the free market, the riders'
// trainers) and the end of the staff contracts day by day.
#pragma once
#include "gamemanager/GameProcess.h"

class DBS_CDatabase;

#define STA_staff_role_Doctor 4
#define STA_staff_role_Trainer 5
#define STA_staff_role_Supervisor 14

class GM2_CGameProcess_Staff : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_Staff();
    ~GM2_CGameProcess_Staff() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x m_fn_vNothing(const Timer_CTime *) { return 0; }
    i32x m_fn_vInit();

    static i32x s_fn_iFame(f32x _fRating);
    // Signing fee and monthly wage of a role and rating, each rounded down to a multiple of 250.
    static void s_fn_vPrice(i32x _iRole, f32x _fRating, f32x &_rfFee, f32x &_rfWage);
    // One staff member of the role for every active career team, the lowest rated of the
    // team's country, else of any country; a team left without one is reported.
    void m_fn_vAssignRole(i32x _iRole, i32x _iContractEnd);
    void m_fn_vAttachTrainers();

    GM2_CSlotDate m_oSlotDay;
    GM2_CSlotDate m_oSlotWeek;
    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotVoid m_oSlotInit;

private:
    DBS_CDatabase *m_poDatabase = nullptr;
};
