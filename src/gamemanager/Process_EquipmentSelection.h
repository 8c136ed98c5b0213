// Helmet, frame and wheels of every rider of a race, chosen before each stage from the
// catalogue by the stage's kind and relief, the team's brands and its division.
#pragma once
#include "gamemanager/GameProcess.h"
#include <vector>

class DBS_CDatabase;

class GM2_CGameProcess_EquipmentSelection : public GM2_CGameProcess
{
public:
    // One catalogue row of a candidate set and the value it is sorted by.
    struct SCandidate
    {
        i32x m_iKey;
        f32x m_fSort;
    };
    using CCandidates = std::vector<SCandidate>;

    // _bLocked: a human player's team only gets unlocked pieces.
    explicit GM2_CGameProcess_EquipmentSelection(bool _bLocked);
    ~GM2_CGameProcess_EquipmentSelection() override;

    i32x m_fn_vSelectEquipment(i32x _iStage);

    i32x m_fn_iPickEquipment(i32x _iType, i32x _iRider, i32x _iDivision, bool _bTimeTrial, i32x _iRelief,
                             CCandidates &_roCandidates, i32x _iFallback);
    void m_fn_vPickTimeTrialWheels(i32x _iRider, i32x _iDivision, i32x _iRelief, CCandidates &_roFront,
                                   CCandidates &_roRear, i32x &_riFront, i32x &_riRear, i32x _iFrontFallback,
                                   i32x _iRearFallback, i32x _iBrand);
    void m_fn_vPickRoadWheels(i32x _iRider, i32x _iDivision, i32x _iRelief, CCandidates &_roFront, CCandidates &_roRear,
                              i32x &_riFront, i32x &_riRear, i32x _iFrontFallback, i32x _iRearFallback);

    // Position drawn from n sorted candidates for u in [0, 1]; -1 when there is none.
    static i32x s_fn_iWeightedDraw(i32x _iNum, const std::vector<f32x> &_roWeights, f32x _fDraw);

    bool m_fn_bIsLocked() const { return m_bLocked; }

    GM2_CSlotId m_oSlotSelectEquipment;

private:
    // Fills the set with the catalogue rows that pass the filter and sorts it, highest first,
    // by the value read through _iSortJoin (a delta column, or the rating when 0).
    template <class TFilter>
    void m_fn_vFill(CCandidates &_roSet, bool _bUnlockedOnly, i32x _iSortJoin, TFilter _oFilter);
    f32x m_fn_fSortValue(i32x _iKey, i32x _iSortJoin) const;

    bool m_bLocked;
    DBS_CDatabase *m_poDatabase = nullptr;
    CCandidates m_oHelmets, m_oFrames, m_oFront, m_oRear;
};
