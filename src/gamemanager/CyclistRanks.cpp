// The insertion count stops after limit comparisons per rider and criterion, which keeps the
// leader-type rankings cheap on the whole rider table.
#include "gamemanager/CyclistRanks.h"
#include "basic/Assert.h"
#include "databaseserver/DBS_Accessor.h"

// Ranks riders on each criterion by counting how many stand ahead of each one, instead of sorting.
// A compute pass fills one row of ranks per rider, 0 being the best; the optional assign pass
// rewrites those rows in place, so it has to follow a compute and run only once for it. One index
// means the same rider in the keys and in the ranks.
void CCyclistRanks::m_fn_vClear()
{
    m_aiCyclists.clear();
    m_aaiRanks.clear();
    m_iNumCyclists = 0;
    m_iNumCriteriums = 0;
}

i32x CCyclistRanks::m_fn_vCompute(DBS_CAccessor *_poCyclists, GM2_tdCriteriumFunction _pfnScore, i32x _iLimit,
                                  i32x _iNumCriteriums)
{
    m_fn_vClear();
    ZV_ASSERT(_iNumCriteriums <= MAX_CRITERIUMS, "too many criteriums");
    if (_poCyclists == nullptr || _pfnScore == nullptr)
        return 0;
    m_iNumCriteriums = _iNumCriteriums < 0 ? 0 : _iNumCriteriums > MAX_CRITERIUMS ? MAX_CRITERIUMS : _iNumCriteriums;
    m_iNumCyclists = _poCyclists->GetNumRows();
    if (m_iNumCyclists < 0)
        m_iNumCyclists = 0;
    m_aiCyclists.reserve(m_iNumCyclists);
    for (i32x i = 0; i < m_iNumCyclists; i++)
    {
        m_aiCyclists.push_back(_poCyclists->GetRow(i, EROW_Index, EROW_Key));
        m_aaiRanks.push_back({});
    }
    std::vector<f32x> oScores(m_iNumCyclists);
    for (i32x c = 0; c < m_iNumCriteriums; c++)
        for (i32x i = 0; i < m_iNumCyclists; i++)
        {
            oScores[i] = _pfnScore(m_aiCyclists[i], c);
            i32x r = 0;
            // Only a strictly higher score overtakes, so ties favour the earlier row: scores 5, 7,
            // 7, 6 with a limit of 4 give ranks 3, 0, 1, 2. When the limit stops the loop, an
            // unvisited rider with a lower score is already at or past it.
            for (i32x k = 0; k < i && r < _iLimit; k++)
            {
                if (oScores[i] > oScores[k])
                    m_aaiRanks[k][c]++;
                else
                    r++;
            }
            m_aaiRanks[i][c] = r;
        }
    return m_iNumCyclists;
}

void CCyclistRanks::m_fn_vAssign()
{
    for (auto &raiRanks : m_aaiRanks)
    {
        i32x iBest = 0;
        // Equal ranks go to the lower criterion index.
        for (i32x c = 1; c < m_iNumCriteriums; c++)
            if (raiRanks[c] < raiRanks[iBest])
                iBest = c;
        for (i32x c = 0; c < m_iNumCriteriums; c++)
            if (c != iBest)
                raiRanks[c] = -1;
    }
    // Renumbering needs a buffer, since each count reads the column's old ranks: 0, -1, 2, 5
    // become 0, -1, 1, 2.
    std::vector<i32x> oNew(m_aaiRanks.size());
    for (i32x c = 0; c < m_iNumCriteriums; c++)
    {
        for (size_t j = 0; j < m_aaiRanks.size(); j++)
        {
            oNew[j] = -1;
            const i32x iRank = m_aaiRanks[j][c];
            if (iRank == -1)
                continue;
            i32x iBelow = 0;
            for (const auto &raiOther : m_aaiRanks)
                if (raiOther[c] != -1 && raiOther[c] < iRank)
                    iBelow++;
            oNew[j] = iBelow;
        }
        for (size_t j = 0; j < m_aaiRanks.size(); j++)
            m_aaiRanks[j][c] = oNew[j];
    }
}

i32x CCyclistRanks::m_fn_iGetCyclist(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < i32x(m_aiCyclists.size()) ? m_aiCyclists[_iIndex] : 0;
}

i32x CCyclistRanks::m_fn_iGetRank(i32x _iIndex, i32x _iCriterium) const
{
    if (_iIndex < 0 || _iIndex >= i32x(m_aaiRanks.size()) || _iCriterium < 0 || _iCriterium >= m_iNumCriteriums)
        return -1;
    return m_aaiRanks[_iIndex][_iCriterium];
}
