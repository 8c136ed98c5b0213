// Queries: join tables, the condition pool and Execute, which selects the rows reached from
// every passing base row into the target subset's tables.
#include "databaseserver/DBS_Query.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstring>

// The source database and the memory block are taken from the target subset, so a query is tied to
// one subset for its whole life. With a null target both stay null and the assert reports it.
DBS_CQuery::DBS_CQuery(DBS_CDatabaseSubset *_poTargetDatabase)
    : m_poSourceDatabase(_poTargetDatabase ? _poTargetDatabase->GetSourceDatabase() : nullptr),
      m_poMemoryBlock(_poTargetDatabase ? _poTargetDatabase->GetMemoryBlock() : nullptr),
      m_poTargetDatabase(_poTargetDatabase), m_doConditionPool(new DBS_CCondition[DBS_MAX_CONDITION])
{
    ZV_ASSERT(_poTargetDatabase != nullptr, "no target database");
    m_oRootCondition.SetDatabase(m_poSourceDatabase);
    m_oRootCondition.SetQuery(this);
    // With And at the root, conditions added directly to the query must all hold. It is also the
    // state Execute restores when it drops the conditions.
    m_oRootCondition.SetOperator(ECONDITIONTYPE_And);
    // Every pool entry is bound to the database and the query once, here. NewCondition only resets
    // an entry before handing it out and does not bind it again.
    for (i32x i = 0; i < DBS_MAX_CONDITION; i++)
    {
        m_doConditionPool[i].SetDatabase(m_poSourceDatabase);
        m_doConditionPool[i].SetQuery(this);
    }
}

DBS_CQuery::~DBS_CQuery() = default;

// ----------------------------------------------------------------------------------------
// Join tables

void DBS_CQuery::AddJoinTable(std::unique_ptr<DBS_CAccessor> _poTarget, std::unique_ptr<DBS_CAccessor> _poSource,
                              const char *_szDesc)
{
    // Execute clears m_bCanAddTable when it ends, so all join tables have to be added before the
    // first run, even if the query is executed several times.
    ZV_ASSERT(m_bCanAddTable == true,
              fn_szFormat("can not add table %s : execute already called once", _szDesc ? _szDesc : ""));
    // The rows land in the target subset's table of the path's last table.
    DBS_CTableSubset *poTarget = nullptr;
    // Rows are selected in the table where the path ends, not where it starts: for a path of
    // length 3 the id at index 2 names the target. An empty path leaves poTarget null.
    if (m_poTargetDatabase && _poSource->GetLength() > 0)
        poTarget = m_poTargetDatabase->GetTableSubsetById(_poSource->GetJoinId(_poSource->GetLength() - 1));
    ZV_ASSERT(poTarget != nullptr, fn_szFormat("table of %s not selected in the subset", _szDesc ? _szDesc : ""));
    // Execute walks the rows of the first join table's base and passes the same row index to every
    // other join. That index only means the same row if all paths start at the same table, which
    // is compared by name.
    if (m_iNumJoinTables > 0)
    {
        const char *szThis = _poSource->GetTableName(0);
        const char *szFirst = m_dpoSourceJoinTables[0]->GetTableName(0);
        ZV_ASSERT(szThis && szFirst && std::strcmp(szThis, szFirst) == 0,
                  fn_szFormat("different base table %s:%s", szThis ? szThis : "", szFirst ? szFirst : ""));
    }
    // The three vectors run in parallel: index t means the same join table in each. A null target
    // is pushed as well, which keeps the indices aligned, and SelectReached tests for it.
    m_dpoTargetTables.push_back(poTarget);
    m_dpoTargetJoinTables.push_back(std::move(_poTarget));
    m_dpoSourceJoinTables.push_back(std::move(_poSource));
    m_iNumJoinTables++;
}

void DBS_CQuery::SelectTable(const char *_szDesc)
{
    // The same description is resolved twice, once against the target subset and once against its
    // source. Execution follows the source accessor; the target one is stored beside it.
    auto poTarget = std::make_unique<DBS_CAccessor>(m_poTargetDatabase, _szDesc);
    auto poSource = std::make_unique<DBS_CAccessor>(m_poSourceDatabase, _szDesc);
    AddJoinTable(std::move(poTarget), std::move(poSource), _szDesc);
}

void DBS_CQuery::Select(const DBS_CAccessor *_poJoin)
{
    ZV_ASSERT(_poJoin != nullptr, "null join");
    if (!_poJoin)
        return;
    // The caller's join is const and may belong to another database, so two copies are made and
    // each is pointed at its own database.
    auto poTarget = std::make_unique<DBS_CAccessor>(*_poJoin);
    poTarget->SetDatabase(m_poTargetDatabase);
    auto poSource = std::make_unique<DBS_CAccessor>(*_poJoin);
    poSource->SetDatabase(m_poSourceDatabase);
    AddJoinTable(std::move(poTarget), std::move(poSource), _poJoin->GetDesc());
}

DBS_CTableSubset *DBS_CQuery::GetTargetTable(i32x _iIndex) const
{
    // An index outside the added join tables gives null instead of reading past the vector.
    return (_iIndex >= 0 && _iIndex < m_iNumJoinTables) ? m_dpoTargetTables[size_t(_iIndex)] : nullptr;
}

// ----------------------------------------------------------------------------------------
// Conditions

DBS_CCondition *DBS_CQuery::SetRootOperator(ECONDITIONTYPE _eOperator)
{
    // Anything but And or Or leaves the root operator as it was. Choosing Or also makes
    // CollectPlainTests decline, so Execute then evaluates the full tree for every row.
    bool bOperator = (_eOperator == ECONDITIONTYPE_Or) || (_eOperator == ECONDITIONTYPE_And);
    ZV_ASSERT(bOperator, "not an operator");
    if (bOperator)
        m_oRootCondition.SetOperator(_eOperator);
    return &m_oRootCondition;
}

DBS_CCondition *DBS_CQuery::NewCondition()
{
    // The pool never grows: a further condition is refused, never written past.
    ZV_ASSERT(m_iNumCondition < DBS_MAX_CONDITION, fn_szFormat("DBS_MAX_CONDITION too small : %d", DBS_MAX_CONDITION));
    if (m_iNumCondition >= DBS_MAX_CONDITION)
        return nullptr;
    // Entries are handed out in order and the pool is never reallocated, so a returned pointer
    // keeps its place. After ClearConditions the count restarts at 0 and the same entries are
    // handed out again, so older pointers then refer to reused conditions.
    DBS_CCondition *poCondition = &m_doConditionPool[m_iNumCondition++];
    poCondition->Reset();
    return poCondition;
}

DBS_CCondition *DBS_CQuery::CheckBaseTable(DBS_CCondition *_poCondition)
{
    // The first join table fixes the base table, so there is nothing to compare with until one has
    // been added. A condition is evaluated with a row index of that base table, hence its path
    // must start there too.
    if (m_iNumJoinTables > 0)
    {
        const char *szFirst = m_dpoSourceJoinTables[0]->GetTableName(0);
        // An empty path has no first table; the null name makes the check below fail.
        const char *szThis = _poCondition->m_fn_poGetJoin()->GetLength() > 0
                                 ? _poCondition->m_fn_poGetJoin()->GetTableName(0)
                                 : nullptr;
        ZV_ASSERT(szThis && szFirst && std::strcmp(szFirst, szThis) == 0,
                  fn_szFormat("different base table %s %s", szFirst ? szFirst : "", szThis ? szThis : ""));
    }
    return _poCondition;
}

DBS_CCondition *DBS_CQuery::CreateCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                            EDATATYPE _eDataType, i32x _iValue, f32x _fValue, const char *_szValue)
{
    // The new condition is not attached to the tree here. The caller has to add it to the root or
    // to an operator, and gets null when the pool is used up.
    DBS_CCondition *poCondition = NewCondition();
    if (!poCondition)
        return nullptr;
    poCondition->SetFromJoin(_poJoin, _eOperator, _eDataType, _iValue, _fValue, _szValue);
    return CheckBaseTable(poCondition);
}

DBS_CCondition *DBS_CQuery::CreateCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType,
                                            i32x _iValue, f32x _fValue, const char *_szValue)
{
    DBS_CCondition *poCondition = NewCondition();
    if (!poCondition)
        return nullptr;
    poCondition->SetFromDesc(_szDesc, _eOperator, _eDataType, _iValue, _fValue, _szValue);
    return CheckBaseTable(poCondition);
}

DBS_CCondition *DBS_CQuery::CreateIntCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    // The data type tells which of the three values counts; the other two are filled with zero or
    // null. The typed variants below follow the same pattern.
    return CreateCondition(_szDesc, _eOperator, EDATATYPE_Int, _iValue, 0.0f, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateFloatCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue)
{
    return CreateCondition(_szDesc, _eOperator, EDATATYPE_Float, 0, _fValue, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateStringCondition(const char *_szDesc, ECONDITIONTYPE _eOperator,
                                                  const char *_szValue)
{
    return CreateCondition(_szDesc, _eOperator, EDATATYPE_String, 0, 0.0f, _szValue);
}

DBS_CCondition *DBS_CQuery::CreateCountCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    // The Count type makes Execute call Count on this condition's join before any row is tested.
    return CreateCondition(_szDesc, _eOperator, EDATATYPE_Count, _iValue, 0.0f, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateIntCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                               i32x _iValue)
{
    return CreateCondition(_poJoin, _eOperator, EDATATYPE_Int, _iValue, 0.0f, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateFloatCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                                 f32x _fValue)
{
    return CreateCondition(_poJoin, _eOperator, EDATATYPE_Float, 0, _fValue, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateStringCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                                  const char *_szValue)
{
    return CreateCondition(_poJoin, _eOperator, EDATATYPE_String, 0, 0.0f, _szValue);
}

DBS_CCondition *DBS_CQuery::CreateCountCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                                 i32x _iValue)
{
    return CreateCondition(_poJoin, _eOperator, EDATATYPE_Count, _iValue, 0.0f, nullptr);
}

DBS_CCondition *DBS_CQuery::CreateOperator(ECONDITIONTYPE _eOperator)
{
    bool bOperator = (_eOperator == ECONDITIONTYPE_Or) || (_eOperator == ECONDITIONTYPE_And);
    ZV_ASSERT(bOperator, "not an operator");
    // Operators come from the same pool as leaf conditions, so each nested And or Or group uses up
    // one of the DBS_MAX_CONDITION entries.
    DBS_CCondition *poCondition = NewCondition();
    if (poCondition)
        poCondition->SetOperator(_eOperator);
    return poCondition;
}

DBS_CCondition *DBS_CQuery::AddIntCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    // The leaf goes directly under the root, so the root operator decides how it combines with the
    // other leaves.
    return m_oRootCondition.AddCondition(CreateIntCondition(_szDesc, _eOperator, _iValue));
}

DBS_CCondition *DBS_CQuery::AddFloatCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue)
{
    return m_oRootCondition.AddCondition(CreateFloatCondition(_szDesc, _eOperator, _fValue));
}

void DBS_CQuery::SelectWhereIntEqual(const char *_szDesc, i32x _iValue)
{
    AddIntCondition(_szDesc, ECONDITIONTYPE_Equal, _iValue);
}

void DBS_CQuery::SelectWhereFloatEqual(const char *_szDesc, f32x _fValue)
{
    AddFloatCondition(_szDesc, ECONDITIONTYPE_Equal, _fValue);
}

void DBS_CQuery::SelectWhereStringEqual(const char *_szDesc, const char *_szValue)
{
    // String leaves never become plain tests, since CollectPlainTests accepts only int and float
    // columns. They are checked in the full evaluation of each candidate row.
    m_oRootCondition.AddCondition(CreateStringCondition(_szDesc, ECONDITIONTYPE_Equal, _szValue));
}

void DBS_CQuery::SelectWhereIntDifferent(const char *_szDesc, i32x _iValue)
{
    AddIntCondition(_szDesc, ECONDITIONTYPE_Different, _iValue);
}

void DBS_CQuery::SelectWhereFloatDifferent(const char *_szDesc, f32x _fValue)
{
    AddFloatCondition(_szDesc, ECONDITIONTYPE_Different, _fValue);
}

void DBS_CQuery::SelectWhereStringDifferent(const char *_szDesc, const char *_szValue)
{
    m_oRootCondition.AddCondition(CreateStringCondition(_szDesc, ECONDITIONTYPE_Different, _szValue));
}

void DBS_CQuery::SelectWhereIntLessThan(const char *_szDesc, i32x _iValue)
{
    AddIntCondition(_szDesc, ECONDITIONTYPE_LessThan, _iValue);
}

void DBS_CQuery::SelectWhereFloatLessThan(const char *_szDesc, f32x _fValue)
{
    AddFloatCondition(_szDesc, ECONDITIONTYPE_LessThan, _fValue);
}

void DBS_CQuery::SelectWhereStringLessThan(const char *_szDesc, const char *_szValue)
{
    m_oRootCondition.AddCondition(CreateStringCondition(_szDesc, ECONDITIONTYPE_LessThan, _szValue));
}

void DBS_CQuery::SelectWhereIntGreaterThan(const char *_szDesc, i32x _iValue)
{
    // Calls add up under the root. With the default And, greater than 5 followed by less than 10
    // on the same int column of the base table keeps the values 6 to 9.
    AddIntCondition(_szDesc, ECONDITIONTYPE_GreaterThan, _iValue);
}

void DBS_CQuery::SelectWhereFloatGreaterThan(const char *_szDesc, f32x _fValue)
{
    AddFloatCondition(_szDesc, ECONDITIONTYPE_GreaterThan, _fValue);
}

void DBS_CQuery::SelectWhereStringGreaterThan(const char *_szDesc, const char *_szValue)
{
    m_oRootCondition.AddCondition(CreateStringCondition(_szDesc, ECONDITIONTYPE_GreaterThan, _szValue));
}

void DBS_CQuery::ClearConditions()
{
    // Only the entries handed out so far need a reset. The root is not part of the pool, so
    // Execute resets it separately.
    for (i32x i = 0; i < m_iNumCondition; i++)
        m_doConditionPool[i].Reset();
    m_iNumCondition = 0;
}

// ----------------------------------------------------------------------------------------
// Execution

void DBS_CQuery::SelectReached(i32x _iJoinTable, i32x _iRow)
{
    DBS_CAccessor *poSource = m_dpoSourceJoinTables[size_t(_iJoinTable)].get();
    DBS_CTableSubset *poTarget = m_dpoTargetTables[size_t(_iJoinTable)];
    if (!poTarget)
        return;
    // Through a list one base row can reach several rows. SetListIndex chooses the element that
    // the following GetTargetRow resolves, so it has to come first in each round.
    if (poSource->IsThroughList())
    {
        i32x iSize = poSource->GetThroughListSize(EROW_Index, _iRow);
        for (i32x j = 0; j < iSize; j++)
        {
            poSource->SetListIndex(j);
            i32x iReached = poSource->GetTargetRow(_iRow, EROW_Index, EROW_Index);
            // A negative result means that the path reaches no row for this element, and nothing
            // is selected for it.
            if (iReached >= 0)
                poTarget->SelectRow(iReached);
        }
        return;
    }
    i32x iReached = poSource->GetTargetRow(_iRow, EROW_Index, EROW_Index);
    if (iReached >= 0)
        poTarget->SelectRow(iReached);
}

namespace
{
// Rows are tested in blocks small enough for the mask to stay in the first-level cache.
const i32x s_iPlainBlock = 1024;

// Writes one mask entry per row, -1 for pass and 0 for refuse, and returns the number of passes.
// With bFirst the mask is overwritten, otherwise the result is combined with the earlier tests by
// a bitwise and. The three arrays must not overlap because they are declared __restrict.
template <bool bFirst, typename T, typename F>
__attribute__((noinline)) i32x fn_iMaskRows(i32x *__restrict _aiMask, const i32x *__restrict _aiKeys,
                                            const T *__restrict _atValues, i32x _iNumRows, F _fnPass)
{
    // A deleted row (key -1) reads as a row without value: 0. Branch-free and 32 bits wide
    // throughout so that it compiles to vector code.
    const i32x iZeroPasses = _fnPass(T(0)) ? -1 : 0;
    i32x iCount = 0;
    for (i32x r = 0; r < _iNumRows; r++)
    {
        i32x iPass = _fnPass(_atValues[r]) ? -1 : 0;
        i32x iLive = _aiKeys[r] > 0 ? -1 : 0;
        // All operands are either all ones or all zeros, so the bit operations act as a selection.
        // For the test "equal 0", a row with key -1 passes whatever its stored value, while a row
        // with key 7 and value 3 gives 0.
        i32x iResult = (iLive & iPass) | (~iLive & iZeroPasses);
        if constexpr (!bFirst)
            iResult &= _aiMask[r];
        _aiMask[r] = iResult;
        // Subtracting -1 adds one: the results -1, 0, -1 leave a count of 2.
        iCount -= iResult;
    }
    return iCount;
}

template <bool bFirst, typename T>
i32x fn_iMaskLeaf(i32x *_aiMask, const i32x *_aiKeys, const T *_atValues, i32x _iNumRows, ECONDITIONTYPE _eOperator,
                  T _tConstant)
{
    // The operator is chosen once per block, outside the row loop, so each case runs a loop with
    // one fixed comparison.
    switch (_eOperator)
    {
    case ECONDITIONTYPE_Equal:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v == _tConstant; });
    case ECONDITIONTYPE_Different:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v != _tConstant; });
    case ECONDITIONTYPE_LessThan:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v < _tConstant; });
    case ECONDITIONTYPE_GreaterThan:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v > _tConstant; });
    case ECONDITIONTYPE_LessOrEqual:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v <= _tConstant; });
    case ECONDITIONTYPE_GreaterOrEqual:
        return fn_iMaskRows<bFirst>(_aiMask, _aiKeys, _atValues, _iNumRows, [=](T v) { return v >= _tConstant; });
    default:
        // The mask is not written here. CollectPlainTests admits the enum range from Equal to
        // GreaterOrEqual, so an operator added inside that range needs its own case above.
        return _iNumRows;
    }
}

template <typename T>
i32x fn_iMaskTest(bool _bFirst, i32x *_aiMask, const i32x *_aiKeys, const void *_pValues, i32x _iStart,
                  i32x _iNumRows, ECONDITIONTYPE _eOperator, T _tConstant)
{
    // Values and keys are shifted to the start of the block but the mask is not: with _iStart
    // 2048, row 2050 is found at mask index 2.
    const T *atValues = static_cast<const T *>(_pValues) + _iStart;
    if (_bFirst)
        return fn_iMaskLeaf<true, T>(_aiMask, _aiKeys + _iStart, atValues, _iNumRows, _eOperator, _tConstant);
    return fn_iMaskLeaf<false, T>(_aiMask, _aiKeys + _iStart, atValues, _iNumRows, _eOperator, _tConstant);
}
} // namespace

// Gathers the root's children that can be tested directly on column arrays. False means that the
// shortcut does not apply and Execute must evaluate every row.
bool DBS_CQuery::CollectPlainTests(i32x _iNumRows)
{
    m_aoPlainTests.clear();
    m_aiPlainKeys = nullptr;
    // Only under And does one failed child refuse the whole row. Under Or, a row refused by one
    // test could still pass through another.
    if (m_oRootCondition.GetOperator() != ECONDITIONTYPE_And || m_iNumJoinTables <= 0)
        return false;
    DBS_CTable *poBase = m_dpoSourceJoinTables[0]->GetBaseTable();
    DBS_CTableData *poData = poBase ? poBase->GetTableData() : nullptr;
    // The base must be the data table itself, so that a row index is also an index into the column
    // arrays. The row counts are checked here and per column because the mask loops do no bounds
    // checks.
    if (!poData || poData != poBase || poData->GetNumRows() < _iNumRows || _iNumRows <= 0)
        return false;
    // Column 0 supplies the keys that tell live rows from deleted ones, so it has to be an int
    // column.
    DBS_CColumn *poKeys = poData->GetColumn(0);
    if (!poKeys || poKeys->GetDataType() != EDATATYPE_Int || poKeys->GetNumRows() < _iNumRows)
        return false;
    for (i32x i = 0; i < m_oRootCondition.GetNumConditions(); i++)
    {
        // Only a plain test of one column of the base table itself qualifies; every other
        // child is left to the full evaluation of the candidates.
        DBS_CCondition *poLeaf = m_oRootCondition.GetCondition(i);
        ECONDITIONTYPE eOperator = poLeaf->GetOperator();
        DBS_CAccessor *poJoin = poLeaf->m_fn_poGetJoin();
        // A path of length 1 stays in the base table. The low byte of the join id selects the
        // column, for example 0x0203 gives column id 3, and DBS_WHOLE_TABLE there names no single
        // column.
        if (eOperator < ECONDITIONTYPE_Equal || eOperator > ECONDITIONTYPE_GreaterOrEqual || poJoin->GetLength() != 1 ||
            poJoin->GetBaseTable() != poBase || (poJoin->GetJoinId(0) & 0xFF) == DBS_WHOLE_TABLE)
            continue;
        DBS_CColumn *poColumn = poData->GetColumn(poData->GetColumnIndexFromId(poJoin->GetJoinId(0) & 0xFF));
        EDATATYPE eType = poLeaf->GetDataType();
        // The types must match exactly, as the raw data is later read as i32x or f32x according to
        // eType.
        if (!poColumn || poColumn->GetDataType() != eType || poColumn->GetNumRows() < _iNumRows ||
            (eType != EDATATYPE_Int && eType != EDATATYPE_Float))
            continue;
        // The entry holds a raw pointer into the column, so the list is rebuilt on each Execute
        // and not reused across runs.
        m_aoPlainTests.push_back({poColumn->GetDataPointer(), eType, eOperator, poLeaf->GetIntValue(),
                                  poLeaf->GetFloatValue()});
    }
    if (m_aoPlainTests.empty())
        return false;
    // Equalities usually refuse the most rows: they go first.
    std::stable_partition(m_aoPlainTests.begin(), m_aoPlainTests.end(),
                          [](const SPlainTest &_roTest) { return _roTest.m_eOperator == ECONDITIONTYPE_Equal; });
    m_aiPlainKeys = static_cast<const i32x *>(poKeys->GetDataPointer());
    // One block's worth of mask is enough, since Execute consumes it before the next block is
    // masked.
    m_abCandidates.resize(size_t(s_iPlainBlock));
    return true;
}

i32x DBS_CQuery::MaskBlock(i32x _iStart, i32x _iNumRows)
{
    i32x iCount = _iNumRows;
    // The first test fills the mask and later ones narrow it. For a block of 1024 rows the loop
    // stops once fewer than 128 candidates remain. Stopping early only leaves extra candidates,
    // which ExecuteRow still checks.
    for (size_t k = 0; k < m_aoPlainTests.size(); k++)
    {
        // Once few candidates are left the tree tests them faster than another full pass.
        if (k > 0 && iCount * 8 < _iNumRows)
            break;
        const SPlainTest &roTest = m_aoPlainTests[k];
        if (roTest.m_eType == EDATATYPE_Int)
            iCount = fn_iMaskTest<i32x>(k == 0, m_abCandidates.data(), m_aiPlainKeys, roTest.m_pValues, _iStart,
                                        _iNumRows, roTest.m_eOperator, roTest.m_iValue);
        else
            iCount = fn_iMaskTest<f32x>(k == 0, m_abCandidates.data(), m_aiPlainKeys, roTest.m_pValues, _iStart,
                                        _iNumRows, roTest.m_eOperator, roTest.m_fValue);
    }
    return iCount;
}

void DBS_CQuery::ExecuteRow(i32x _iRow, i32x &_riPassed)
{
    // The whole tree decides here, including children that were not plain tests. _riPassed counts
    // base rows, so a row counts once however many rows it reaches.
    if (!m_oRootCondition.Evaluate(_iRow))
        return;
    _riPassed++;
    for (i32x t = 0; t < m_iNumJoinTables; t++)
        SelectReached(t, _iRow);
}

i32x DBS_CQuery::Execute(bool _bKeepConditions)
{
    // Count conditions need their joins counted before the first Evaluate, so this runs ahead of
    // the row loops.
    for (i32x i = 0; i < m_iNumCondition; i++)
        if (m_doConditionPool[i].GetDataType() == EDATATYPE_Count)
            m_doConditionPool[i].m_fn_poGetJoin()->Count();
    ZV_ASSERT(m_iNumJoinTables > 0, "no table selected");
    i32x iPassed = 0;
    if (m_iNumJoinTables > 0)
    {
        i32x iRows = m_dpoSourceJoinTables[0]->GetNumRows();
        if (CollectPlainTests(iRows))
        {
            // The candidates still go through the whole tree: the plain column tests of the
            // And root only skip the rows they already refuse.
            for (i32x iStart = 0; iStart < iRows; iStart += s_iPlainBlock)
            {
                // The last block may be shorter: 2500 rows are handled as 1024, 1024 and 452.
                i32x iCount = iRows - iStart < s_iPlainBlock ? iRows - iStart : s_iPlainBlock;
                if (MaskBlock(iStart, iCount) == 0)
                    continue;
                const i32x *aiMask = m_abCandidates.data();
                for (i32x g = 0; g < iCount; g += 16)
                {
                    // Sixteen mask entries are combined by or first, so a group without candidates
                    // is skipped with a single branch. The end is clipped for a short block: with
                    // 452 rows the last group covers 448 to 451.
                    i32x iEnd = g + 16 < iCount ? g + 16 : iCount;
                    i32x iAny = 0;
                    for (i32x i = g; i < iEnd; i++)
                        iAny |= aiMask[i];
                    if (!iAny)
                        continue;
                    for (i32x i = g; i < iEnd; i++)
                        if (aiMask[i])
                            ExecuteRow(iStart + i, iPassed);
                }
            }
        }
        else
            for (i32x r = 0; r < iRows; r++)
                ExecuteRow(r, iPassed);
        // Sort maps are rebuilt after all selections are done, once per join table, rather than on
        // each selected row.
        for (i32x t = 0; t < m_iNumJoinTables; t++)
            if (m_dpoTargetTables[size_t(t)] && m_dpoTargetTables[size_t(t)]->HasSortMaps())
                m_dpoTargetTables[size_t(t)]->BuildSortMaps();
    }
    // Without _bKeepConditions the next run starts with an empty tree and an And root, even if the
    // root had been set to Or. The join tables stay in either case.
    if (!_bKeepConditions)
    {
        ClearConditions();
        m_oRootCondition.Reset();
        m_oRootCondition.SetOperator(ECONDITIONTYPE_And);
    }
    m_bCanAddTable = false;
    return iPassed;
}
