// The stage's sprints as the race client knows them: position, kind and the zone before each
// in which riders prepare for it.
#pragma once
#include "inraceserver/IRS2_Enums.h" // MAX_SPRINTS, shared with the server

class DBS_CDatabase;

struct IRC2_CSprint
{
    f32x m_fZoneLength = 0.0f;
    f32x m_fPosition = 0.0f;
    i32x m_iKind = 0;

    // From the kind, whether it is the stage's last sprint and the stage's rule type; the stage
    // value 0x9518 comes from the client database (a key naming no row reads as 0).
    void m_fn_vComputeZoneLength(i32x _bLastSprint, i32x _iRuleType, i32x _iStageKey);
    void m_fn_vComputeZoneLength(i32x _bLastSprint, i32x _iRuleType, i32x _iStageKey, DBS_CDatabase *_poDatabase);
};

class IRC2_CSprintManager
{
public:
    void m_fn_vSetNumSprints(i32x _iNumSprints);
    void m_fn_vClear() { m_iNumSprints = 0; }
    i32x m_fn_iGetNumSprints() const { return m_iNumSprints; }
    IRC2_CSprint *m_fn_poGetSprint(i32x _iIndex);
    const IRC2_CSprint *m_fn_poGetSprint(i32x _iIndex) const;
    void m_fn_vSetSprint(i32x _iIndex, f32x _fPosition, i32x _iKind);

private:
    i32x m_iNumSprints = 0;
    IRC2_CSprint m_a16_oSprint[MAX_SPRINTS];
};

// An integer of the client database at a key, 0 when there is no database, the key names no
// row or the path ends nowhere.
i32x IRC2_fn_iGetClientInt(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0);
f32x IRC2_fn_fGetClientFloat(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0);
const char *IRC2_fn_szGetClientString(DBS_CDatabase *_poDatabase, i32x _iKey, i32x _iId1, i32x _iId2 = 0, i32x _iId3 = 0);
