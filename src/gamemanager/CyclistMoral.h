// Cyclist morale and statut: every rider's morale follows from the statut he holds in his
// team, his level and character and his team-mates' statuts; the computer teams' statuts are
// chosen here, and a validation makes the chosen statuts those in force once a year.
#pragma once
#include "basic/RegSignal.h"
#include <vector>

class GM2_CCyclistMoral
{
public:
    GM2_CCyclistMoral();
    ~GM2_CCyclistMoral();
    GM2_CCyclistMoral(const GM2_CCyclistMoral &) = delete;
    GM2_CCyclistMoral &operator=(const GM2_CCyclistMoral &) = delete;

    void SetCyclistStatut(i32x _iCyclist, i32x _iStatut);
    void SetIACyclistStatut();
    void ValidCyclistsStatut(i32x _iTeam);

    // The rider's satisfaction with his own statut among his team-mates as they stand.
    i32x m_fn_iGetBase(i32x _iCyclist);

    // What the rules read of one rider.
    struct SRider
    {
        i32x m_iKey, m_iC, m_iS, m_iP, m_iD, m_iA, m_iB, m_iAge, m_iClass;
        f32x m_fV, m_fMorale;
    };

private:
    // The riders of a team by key, ascending.
    std::vector<SRider> m_fn_oReadTeam(i32x _iTeam);
    i32x m_fn_iBase(const SRider &_roRider, const std::vector<SRider> &_roTeam, i32x _iDivision);
    i32x m_fn_iEffect(const SRider &_roT, const SRider &_roO, i32x _iDivision);

    RegSlot(SetCyclistStatut) m_oSlotSetCyclistStatut;
    RegSlot(SetIACyclistStatut) m_oSlotSetIACyclistStatut;
    RegSlot(ValidCyclistsStatut) m_oSlotValidCyclistsStatut;
};
