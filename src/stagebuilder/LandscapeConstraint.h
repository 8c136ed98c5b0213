// Landscape constraints: points of the terrain with a radius that the terrain generator
// must respect, each entered in the constraints' own ID map, whose IDs never go back.
#pragma once
#include "engine/main/NiPoint3.h"
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include <map>

class CLandscapeConstraint : public NiRefObject
{
public:
    CLandscapeConstraint();
    ~CLandscapeConstraint() override;

    void fnGetPosition(NiPoint3 &_rkPosition) const { _rkPosition = m_kPosition; }
    void fnSetPosition(const NiPoint3 &_rkPosition) { m_kPosition = _rkPosition; }
    f32x fnGetRadius() const { return m_fRadius; }
    void fnSetRadius(f32x _fRadius) { m_fRadius = _fRadius; }
    i32x fnGetSea() const { return m_iSea; }
    void fnSetSea(i32x _iSea) { m_iSea = _iSea; }
    ui32x fnGetID() const { return m_ID; }

    // The highest ID ever seen + 1; the remembered highest is kept for the whole run.
    static ui32x s_fn_iGetFreeID();
    // Given once and never 0 (reported otherwise, and the constraint is entered all the same).
    void fnSetID(ui32x _ID);

    static std::map<ui32x, CLandscapeConstraint *> &m_mapID2Road;

    ui32x m_ID;

private:
    NiPoint3 m_kPosition;
    f32x m_fRadius;
    i32x m_iSea;

    static ui32x s_uiHighestID;
};

typedef NiPointer<CLandscapeConstraint> CLandscapeConstraintPtr;
