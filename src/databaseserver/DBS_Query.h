// Queries: join tables (paths from one base table) and a condition tree evaluated on every
// base row; each passing row selects the rows its paths reach into a database subset.
#pragma once
#include "databaseserver/DBS_Condition.h"
#include "databaseserver/DBS_DatabaseSubset.h"
#include <memory>
#include <vector>

class DBS_CQuery
{
public:
    explicit DBS_CQuery(DBS_CDatabaseSubset *_poTargetDatabase);
    ~DBS_CQuery();
    DBS_CQuery(const DBS_CQuery &) = delete;
    DBS_CQuery &operator=(const DBS_CQuery &) = delete;

    void SelectTable(const char *_szDesc);
    void Select(const DBS_CAccessor *_poJoin);
    i32x GetNumJoinTables() const { return m_iNumJoinTables; }
    DBS_CTableSubset *GetTargetTable(i32x _iIndex) const;
    DBS_CDatabaseSubset *GetTargetDatabase() const { return m_poTargetDatabase; }
    DBS_CDatabase *GetSourceDatabase() const { return m_poSourceDatabase; }

    DBS_CCondition *SetRootOperator(ECONDITIONTYPE _eOperator);
    DBS_CCondition *GetRootOperator() { return &m_oRootCondition; }
    // The next pool record, null when the pool is used up.
    DBS_CCondition *NewCondition();
    i32x GetNumConditions() const { return m_iNumCondition; }

    DBS_CCondition *CreateCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType,
                                    i32x _iValue, f32x _fValue, const char *_szValue);
    DBS_CCondition *CreateCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType,
                                    i32x _iValue, f32x _fValue, const char *_szValue);
    DBS_CCondition *CreateIntCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *CreateFloatCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue);
    DBS_CCondition *CreateStringCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, const char *_szValue);
    DBS_CCondition *CreateCountCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *CreateIntCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *CreateFloatCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, f32x _fValue);
    DBS_CCondition *CreateStringCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                          const char *_szValue);
    DBS_CCondition *CreateCountCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *CreateOperator(ECONDITIONTYPE _eOperator);

    DBS_CCondition *AddIntCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *AddFloatCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue);
    void SelectWhereIntEqual(const char *_szDesc, i32x _iValue);
    void SelectWhereFloatEqual(const char *_szDesc, f32x _fValue);
    void SelectWhereStringEqual(const char *_szDesc, const char *_szValue);
    void SelectWhereIntDifferent(const char *_szDesc, i32x _iValue);
    void SelectWhereFloatDifferent(const char *_szDesc, f32x _fValue);
    void SelectWhereStringDifferent(const char *_szDesc, const char *_szValue);
    void SelectWhereIntLessThan(const char *_szDesc, i32x _iValue);
    void SelectWhereFloatLessThan(const char *_szDesc, f32x _fValue);
    void SelectWhereStringLessThan(const char *_szDesc, const char *_szValue);
    void SelectWhereIntGreaterThan(const char *_szDesc, i32x _iValue);
    void SelectWhereFloatGreaterThan(const char *_szDesc, f32x _fValue);
    void SelectWhereStringGreaterThan(const char *_szDesc, const char *_szValue);

    void ClearConditions();
    // Runs the query; answers the number of base rows that passed.
    i32x Execute(bool _bKeepConditions);

private:
    void AddJoinTable(std::unique_ptr<DBS_CAccessor> _poTarget, std::unique_ptr<DBS_CAccessor> _poSource,
                      const char *_szDesc);
    DBS_CCondition *CheckBaseTable(DBS_CCondition *_poCondition);
    void SelectReached(i32x _iJoinTable, i32x _iRow);
    void ExecuteRow(i32x _iRow, i32x &_riPassed);
    // The And root's plain tests of base-table columns, read straight from the column arrays
    // to skip rows they refuse; false when the root has none.
    bool CollectPlainTests(i32x _iNumRows);
    // Masks one block of rows; answers how many are left.
    i32x MaskBlock(i32x _iStart, i32x _iNumRows);

    struct SPlainTest
    {
        const void *m_pValues;
        EDATATYPE m_eType;
        ECONDITIONTYPE m_eOperator;
        i32x m_iValue;
        f32x m_fValue;
    };

    DBS_CDatabase *m_poSourceDatabase = nullptr;
    Mem_CBlock *m_poMemoryBlock = nullptr;
    DBS_CDatabaseSubset *m_poTargetDatabase = nullptr;
    i32x m_iNumJoinTables = 0;
    std::vector<DBS_CTableSubset *> m_dpoTargetTables;
    std::vector<std::unique_ptr<DBS_CAccessor>> m_dpoTargetJoinTables;
    std::vector<std::unique_ptr<DBS_CAccessor>> m_dpoSourceJoinTables;
    DBS_CCondition m_oRootCondition;
    i32x m_iNumCondition = 0;
    std::unique_ptr<DBS_CCondition[]> m_doConditionPool;
    bool m_bCanAddTable = true;
    std::vector<SPlainTest> m_aoPlainTests;
    const i32x *m_aiPlainKeys = nullptr;
    std::vector<i32x> m_abCandidates; // per row of a block: -1 candidate, 0 refused
};
