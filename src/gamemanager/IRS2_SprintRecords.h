// What the season's end-of-stage code reads of a stage's sprints once raced: for each sprint,
// its type and the riders recorded at its line in order of passage with their values. Header
// only, so that the season code reads the records without linking the race server; the last
// sprint of a stage is its finish.
#pragma once
#include "platform/Types.h"

// A sprint line records at most this many riders.
#define IRS2_MAX_SPRINT_CYCLISTS 200

class IRS2_CSprintRecord
{
public:
    virtual ~IRS2_CSprintRecord() = default;
    virtual i32x m_fn_iGetNumCyclistRecorded() const = 0;
    // The value and the rider's database id of a place (0 = first); 0 out of range.
    virtual i32x m_fn_iGetRecordedValue(i32x _iPlace) const = 0;
    virtual i32x m_fn_iGetRecordedCyclistId(i32x _iPlace) const = 0;
    // The sprint type code (as "ConvertSprintType" gives it).
    virtual i32x m_fn_iGetType() const = 0;
};

class IRS2_CSprintRecords
{
public:
    virtual ~IRS2_CSprintRecords() = default;
    virtual i32x m_fn_iGetNumSprints() const = 0;
    // Null out of range.
    virtual const IRS2_CSprintRecord *m_fn_poGetSprintRecord(i32x _iIndex) const = 0;
};
