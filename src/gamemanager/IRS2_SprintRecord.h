// The finish record of a raced stage, as the race server hands it to the classification process:
// one record per sprint point, the last one being the finish. Declared here because the race
// server sits above the game manager and implements the manager side.
#pragma once
#include "platform/Types.h"

#define IRS2_MAX_SPRINT_CYCLISTS 200

// One sprint point: the riders recorded there, in order of passage.
class IRS2_CSprint
{
public:
    // Number of used entries of the two tables; readers clamp it to the table size.
    i32x m_iNumCyclistRecorded = 0;
    // Times in milliseconds, in order of passage.
    i32x m_a_iValues[IRS2_MAX_SPRINT_CYCLISTS] = {};
    // Rider keys, in the same order.
    i32x m_a_iCyclists[IRS2_MAX_SPRINT_CYCLISTS] = {};
    // Sprint type code of the classification definitions (1..19, 0 unknown).
    i32x m_iType = 0;
};

class IRS2_CSprintManager
{
public:
    virtual ~IRS2_CSprintManager() = default;

    virtual i32x m_fn_iGetNumSprints() = 0;
    // Null out of range.
    virtual IRS2_CSprint *m_fn_poGetSprint(i32x _iIndex) = 0;
};
