// Rider types: every rider gets the type he stands best on against all riders, his place among
// the riders of that type and a level of 0 to 6 stars, the profiles the recruitment looks for.
#pragma once
#include "gamemanager/GameProcess.h"

class GM2_CGameProcess_RiderType : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_RiderType();
    ~GM2_CGameProcess_RiderType() override;

    i32x m_fn_vCompute();
    i32x m_fn_vMonth(const Timer_CTime *_poDate);
    // Stars of a place (1 = best) within a type 1..7; an unknown type gives 0 with a report.
    static i32x s_fn_iLevel(i32x _iType, i32x _iPlace);

    GM2_CSlotDate m_oSlotMonth;
    GM2_CSlotVoid m_oSlotCompute;
};
