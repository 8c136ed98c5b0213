// Young-rider sponsors: professional teams sponsor young riders still without a team (team 62)
// with a pack of level 1 to 3; computer teams look for them in spring, the player offers.
#pragma once
#include "gamemanager/GameProcess.h"
#include "basic/RegSignal.h"

class DBS_CDatabase;

class GM2_CGameProcess_YoungSponsor : public GM2_CGameProcess
{
public:
    GM2_CGameProcess_YoungSponsor();
    ~GM2_CGameProcess_YoungSponsor() override;

    i32x m_fn_vDayTurn(const Timer_CTime *_poDate);
    i32x OfferYoungSponsor(i32x _iCyclist, i32x _iTeam, i32x _iLevel);

    // Whether a computer team of a division sponsoring n riders tries, with the draw w.
    static bool s_fn_bTries(i32x _iDivision, i32x _iNumSponsored, f32x _fDraw);
    static i32x s_fn_iPackLevel(i32x _iDivision, f32x _fDraw);
    // Whether a rider of a potential class accepts a computer team's pack, with the draw v.
    static bool s_fn_bAccepts(i32x _iPotential, f32x _fDraw);
    // The player's offer score: manager term + level term + country term.
    static i32x s_fn_iOfferScore(i32x _iNegotiation, i32x _iLevel, i32x _iRiderCountry, i32x _iTeamCountry);
    void m_fn_vSign(i32x _iCyclist, i32x _iTeam, i32x _iLevel);

    GM2_CSlotDate m_oSlotDay;
    RegSlot(OfferYoungSponsor) m_oSlotOfferYoungSponsor;

private:
    DBS_CDatabase *m_poDatabase = nullptr;
};
