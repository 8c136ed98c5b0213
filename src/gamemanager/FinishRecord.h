// Finish records kept as plain tables, for whatever writes a stage's results without the race
// server (a test): the season's end of stage reads them through the finish-record interface
// like the server's own sprints.
#pragma once
#include "gamemanager/IRS2_SprintRecords.h"
#include <vector>

class GM2_CFinishRecord : public IRS2_CSprintRecord
{
public:
    i32x m_fn_iGetNumCyclistRecorded() const override { return m_iNumCyclistRecorded; }
    i32x m_fn_iGetRecordedValue(i32x _iPlace) const override
    {
        return s_fn_bIsPlace(_iPlace) ? m_a_iValues[_iPlace] : 0;
    }
    i32x m_fn_iGetRecordedCyclistId(i32x _iPlace) const override
    {
        return s_fn_bIsPlace(_iPlace) ? m_a_iCyclists[_iPlace] : 0;
    }
    i32x m_fn_iGetType() const override { return m_iType; }

    // The rider at the next place; false once every place is taken.
    bool m_fn_bRecord(i32x _iCyclist, i32x _iValue)
    {
        if (!s_fn_bIsPlace(m_iNumCyclistRecorded))
            return false;
        m_a_iCyclists[m_iNumCyclistRecorded] = _iCyclist;
        m_a_iValues[m_iNumCyclistRecorded++] = _iValue;
        return true;
    }

    // The count is left as written (readers clamp it), so damaged records can be tried.
    i32x m_iNumCyclistRecorded = 0;
    // Times in milliseconds (or the rule's values), in order of passage.
    i32x m_a_iValues[IRS2_MAX_SPRINT_CYCLISTS] = {};
    // Rider keys, in the same order.
    i32x m_a_iCyclists[IRS2_MAX_SPRINT_CYCLISTS] = {};
    // Sprint type code of the classification definitions (1..19, 0 unknown).
    i32x m_iType = 0;

private:
    static bool s_fn_bIsPlace(i32x _iPlace) { return _iPlace >= 0 && _iPlace < IRS2_MAX_SPRINT_CYCLISTS; }
};

class GM2_CFinishRecords : public IRS2_CSprintRecords
{
public:
    i32x m_fn_iGetNumSprints() const override { return i32x(m_aoSprints.size()); }
    const IRS2_CSprintRecord *m_fn_poGetSprintRecord(i32x _iIndex) const override
    {
        return _iIndex >= 0 && size_t(_iIndex) < m_aoSprints.size() ? &m_aoSprints[size_t(_iIndex)] : nullptr;
    }

    // The stage's sprints in order; the last one is the finish.
    std::vector<GM2_CFinishRecord> m_aoSprints;
};
