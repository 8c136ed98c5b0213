// Query conditions: leaf set-up with its type checks, child lists bounded by the node size,
// and evaluation of a tree on one base-table row.
#include "databaseserver/DBS_Condition.h"
#include "databaseserver/DBS_Query.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include <cstring>

// Evaluates filter trees on single rows of a base table. A leaf follows its path, m_oJoin, to a
// cell or a count and compares that with its stored constant, while And and Or nodes combine the
// results of their children. The children come from the owning query, so SetQuery has to precede
// the Add calls, and a node keeps plain pointers that it does not delete. Leaf set-up goes
// database, path, then SetLeaf, with SetListIndex last for list columns. Evaluate starts a visit
// budget for each row and shares it with the whole recursion.
DBS_CCondition::DBS_CCondition() : m_oJoin(nullptr, static_cast<const char *>(nullptr))
{
    // The child array has no initializer in the class, so its pointers are undefined until this
    // loop has run.
    for (DBS_CCondition *&rpoChild : m_dpoConditions)
        rpoChild = nullptr;
}

DBS_CCondition::~DBS_CCondition()
{
    // Zero means that no handle was requested, so there is nothing to give back.
    if (m_uiHandle)
        Handle_fn_bRelease(m_uiHandle);
}

// Makes the handle on the first call and keeps it in m_uiHandle, so later calls return the same
// number. The destructor gives it back.
ui32x DBS_CCondition::GetHandle()
{
    if (!m_uiHandle)
        m_uiHandle = Handle_fn_uiCreate(this, Handle_eKind_DbCondition);
    return m_uiHandle;
}

// The kind must be the one GetHandle registers with, otherwise the lookup would not match these
// nodes.
DBS_CCondition *DBS_CCondition::s_fn_poFromHandle(ui32x _uiHandle)
{
    return Handle_fn_poGet<DBS_CCondition>(_uiHandle, Handle_eKind_DbCondition);
}

// Turns the node back into one without operator, constant or children. The path, database, query
// and handle stay, so a reused node keeps its identity and holds its old path until a new one is
// set.
void DBS_CCondition::Reset()
{
    m_eOperator = ECONDITIONTYPE_None;
    m_eDataType = EDATATYPE_Unknown;
    m_iValue = 0;
    m_fValue = 0.0f;
    m_szValue.clear();
    m_iListIndex = 0;
    // Must run before the count is zeroed, because the count bounds the loop. Children are only
    // unlinked, not deleted.
    for (i32x i = 0; i < m_iNumConditions; i++)
        m_dpoConditions[i] = nullptr;
    m_iNumConditions = 0;
}

// The accessor keeps its own database setting, so both have to change together.
void DBS_CCondition::SetDatabase(DBS_CDatabase *_poDatabase)
{
    m_poDatabase = _poDatabase;
    m_oJoin.SetDatabase(_poDatabase);
}

// Gives null for an index outside the children added so far.
DBS_CCondition *DBS_CCondition::GetCondition(i32x _iIndex) const
{
    return (_iIndex >= 0 && _iIndex < m_iNumConditions) ? m_dpoConditions[_iIndex] : nullptr;
}

// ----------------------------------------------------------------------------------------
// Leaves

void DBS_CCondition::SetLeaf(ECONDITIONTYPE _eOperator, EDATATYPE _eDataType, i32x _iValue, f32x _fValue,
                             const char *_szValue)
{
    m_eOperator = _eOperator;
    m_eDataType = _eDataType;
    m_iValue = _iValue;
    m_fValue = _fValue;
    // A string condition without text compares with the empty text.
    m_szValue = (_eDataType == EDATATYPE_String && _szValue) ? _szValue : "";
    // An accessor without joins has no column to ask, so its type counts as unknown and a String,
    // Int or Float leaf then fails its check below.
    EDATATYPE eJoinType = m_oJoin.GetLength() > 0 ? m_oJoin.GetDataType() : EDATATYPE_Unknown;
    const char *szColumn = m_oJoin.GetLength() > 0 ? m_oJoin.GetDataDesc() : "";
    ZV_ASSERT((m_eDataType != EDATATYPE_String) || (eJoinType == EDATATYPE_String),
              fn_szFormat("%s not a string", szColumn));
    // A list column is accepted for an Int leaf because the element is chosen afterwards:
    // SetListIndex then turns Int into ListInt. Floats work the same way. Count leaves meet none
    // of the three checks, as they do not read the column's value.
    ZV_ASSERT((m_eDataType != EDATATYPE_Int) || (eJoinType == EDATATYPE_Int) || (eJoinType == EDATATYPE_ListInt),
              fn_szFormat("%s not a int", szColumn));
    ZV_ASSERT((m_eDataType != EDATATYPE_Float) || (eJoinType == EDATATYPE_Float) ||
                  (eJoinType == EDATATYPE_ListFloat),
              fn_szFormat("%s not a float", szColumn));
}

// The path has to be in place before SetLeaf, whose type checks ask the accessor for the column it
// ends at.
void DBS_CCondition::SetFromDesc(const char *_szDesc, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType,
                                 i32x _iValue, f32x _fValue, const char *_szValue)
{
    m_oJoin.SetDatabase(m_poDatabase);
    m_oJoin.SetDesc(_szDesc);
    SetLeaf(_eOperator, _eDataType, _iValue, _fValue, _szValue);
}

void DBS_CCondition::SetFromJoin(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType,
                                 i32x _iValue, f32x _fValue, const char *_szValue)
{
    if (_poJoin)
        m_oJoin = *_poJoin;
    else
        m_oJoin.Reset();
    // Set after the assignment, so that this node's database applies whatever the source accessor
    // brought along.
    m_oJoin.SetDatabase(m_poDatabase);
    SetLeaf(_eOperator, _eDataType, _iValue, _fValue, _szValue);
}

// Replaces only the constant, so a finished tree can be evaluated again with another value. The
// type must still be plain Int, that is, before SetListIndex has changed it.
void DBS_CCondition::iSet(i32x _iValue)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_Int, "DBS : Bad parameters !");
    m_iValue = _iValue;
}

void DBS_CCondition::fSet(f32x _fValue)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_Float, "DBS : Bad parameters !");
    m_fValue = _fValue;
}

// A null text is stored as the empty text, the same rule as in SetLeaf.
void DBS_CCondition::szSet(const char *_szValue)
{
    ZV_ASSERT(m_eDataType == EDATATYPE_String, "DBS : Bad parameters !");
    m_szValue = _szValue ? _szValue : "";
}

// Call it once, after the leaf is set up. The changed type makes EvaluateLeaf read one list
// element instead of the whole cell; a second call finds a list type and ends in the assertion.
void DBS_CCondition::SetListIndex(i32x _iListIndex)
{
    ZV_ASSERT(_iListIndex >= 0, "wrong list index");
    m_iListIndex = _iListIndex;
    if (m_eDataType == EDATATYPE_Int)
        m_eDataType = EDATATYPE_ListInt;
    else if (m_eDataType == EDATATYPE_Float)
        m_eDataType = EDATATYPE_ListFloat;
    else
        ZV_ASSERT(false, "not a list");
}

// ----------------------------------------------------------------------------------------
// Children

DBS_CCondition *DBS_CCondition::AddCondition(DBS_CCondition *_poCondition)
{
    ZV_ASSERT(_poCondition != nullptr, "null condition");
    if (!_poCondition)
        return nullptr;
    // The child array has a fixed size: a further child is refused, never written past.
    ZV_ASSERT(m_iNumConditions < DBS_MAX_CONDITION, fn_szFormat("DBS_MAX_CONDITION too small %d", DBS_MAX_CONDITION));
    if (m_iNumConditions >= DBS_MAX_CONDITION)
        return nullptr;
    m_dpoConditions[m_iNumConditions++] = _poCondition;
    return _poCondition;
}

// Returns the new node, so further conditions can be hung below it: adding an Or here and two
// leaves to the result gives "either of the two". Without a query there is nothing to create from
// and the result is null.
DBS_CCondition *DBS_CCondition::Add_OperatorCondition(ECONDITIONTYPE _eOperator)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateOperator(_eOperator)) : nullptr;
}

DBS_CCondition *DBS_CCondition::Add_iCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateIntCondition(_szDesc, _eOperator, _iValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::Add_fCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateFloatCondition(_szDesc, _eOperator, _fValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::Add_szCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, const char *_szValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateStringCondition(_szDesc, _eOperator, _szValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::Add_CountCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateCountCondition(_szDesc, _eOperator, _iValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::iAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, i32x _iValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateIntCondition(_poJoin, _eOperator, _iValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::fAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, f32x _fValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateFloatCondition(_poJoin, _eOperator, _fValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::szAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                               const char *_szValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateStringCondition(_poJoin, _eOperator, _szValue)) : nullptr;
}

DBS_CCondition *DBS_CCondition::CountAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator,
                                                  i32x _iValue)
{
    return m_poQuery ? AddCondition(m_poQuery->CreateCountCondition(_poJoin, _eOperator, _iValue)) : nullptr;
}

// ----------------------------------------------------------------------------------------
// Evaluation

template <typename T> bool DBS_CCondition::Compare(T _tValue, T _tConstant) const
{
    // Floats are compared exactly, without tolerance. BitAnd and the node operators have no case
    // here, so they must be handled before this call.
    switch (m_eOperator)
    {
    case ECONDITIONTYPE_Equal:
        return _tValue == _tConstant;
    case ECONDITIONTYPE_Different:
        return _tValue != _tConstant;
    case ECONDITIONTYPE_LessThan:
        return _tValue < _tConstant;
    case ECONDITIONTYPE_GreaterThan:
        return _tValue > _tConstant;
    case ECONDITIONTYPE_LessOrEqual:
        return _tValue <= _tConstant;
    case ECONDITIONTYPE_GreaterOrEqual:
        return _tValue >= _tConstant;
    default:
        ZV_ASSERT(false, "no condition");
        return false;
    }
}

bool DBS_CCondition::EvaluateLeaf(i32x _iRowIndex)
{
    if (m_eOperator == ECONDITIONTYPE_BitAnd && m_eDataType != EDATATYPE_Int)
    {
        ZV_ASSERT(false, "no condition");
        return false;
    }
    // Counts are handled first because they need no cell, only the number the accessor reports for
    // the row.
    if (m_eDataType == EDATATYPE_Count)
    {
        i32x iCount = m_oJoin.GetCount(_iRowIndex, EROW_Index);
        return Compare<i32x>(iCount, m_iValue);
    }
    DBS_CCell *poCell = m_oJoin.GetCell(_iRowIndex, EROW_Index, m_oScratch);
    // A path that reaches no cell is compared as 0, 0.0 or the empty text. A missing row therefore
    // passes "less than 5" and fails "greater than 0".
    bool bValue = poCell && poCell->IsValid();
    switch (m_eDataType)
    {
    case EDATATYPE_Int:
    {
        i32x iValue = bValue ? poCell->iGet() : 0;
        // One shared bit is enough: value 6 with mask 4 gives 4 and passes, value 6 with mask 1
        // gives 0 and fails.
        if (m_eOperator == ECONDITIONTYPE_BitAnd)
            return (iValue & m_iValue) != 0;
        return Compare<i32x>(iValue, m_iValue);
    }
    case EDATATYPE_Float:
        return Compare<f32x>(bValue ? poCell->fGet() : 0.0f, m_fValue);
    case EDATATYPE_String:
    {
        // Byte-wise order of unsigned characters, as the C string comparison gives.
        i32x iOrder = std::strcmp(bValue ? poCell->szGet() : "", m_szValue.c_str());
        // The order is reduced to -1, 0 or 1 and compared with 0, so all six operators work on
        // texts: "abc" against "abd" gives -1, and -1 < 0 makes LessThan true.
        return Compare<i32x>(iOrder < 0 ? -1 : (iOrder > 0 ? 1 : 0), 0);
    }
    case EDATATYPE_ListInt:
        return Compare<i32x>(bValue ? poCell->iListGet(m_iListIndex) : 0, m_iValue);
    case EDATATYPE_ListFloat:
        return Compare<f32x>(bValue ? poCell->fListGet(m_iListIndex) : 0.0f, m_fValue);
    default:
        ZV_ASSERT(false, "no condition");
        return false;
    }
}

bool DBS_CCondition::EvaluateAt(i32x _iRowIndex, i32x &_riBudget)
{
    // A tree holds at most the pool and the root. Far more visits mean a node was hung below
    // itself (or shared over and over), which would never end: the row then fails.
    if (--_riBudget < 0)
    {
        ZV_ASSERT(false, "condition tree loops");
        return false;
    }
    switch (m_eOperator)
    {
    // The first child that passes decides. An Or without children passes, so an empty root filters
    // nothing out.
    case ECONDITIONTYPE_Or:
        if (m_iNumConditions == 0)
            return true;
        for (i32x i = 0; i < m_iNumConditions; i++)
            if (m_dpoConditions[i]->EvaluateAt(_iRowIndex, _riBudget))
                return true;
        return false;
    // The first child that fails decides, and an And without children passes.
    case ECONDITIONTYPE_And:
        for (i32x i = 0; i < m_iNumConditions; i++)
            if (!m_dpoConditions[i]->EvaluateAt(_iRowIndex, _riBudget))
                return false;
        return true;
    case ECONDITIONTYPE_Equal:
    case ECONDITIONTYPE_Different:
    case ECONDITIONTYPE_LessThan:
    case ECONDITIONTYPE_GreaterThan:
    case ECONDITIONTYPE_LessOrEqual:
    case ECONDITIONTYPE_GreaterOrEqual:
    case ECONDITIONTYPE_BitAnd:
        return EvaluateLeaf(_iRowIndex);
    // A node after Reset has no operator and fails every row.
    default:
        ZV_ASSERT(false, "no condition");
        return false;
    }
}

bool DBS_CCondition::Evaluate(i32x _iRowIndex)
{
    // With 128 children per node this allows 16 * 129 = 2064 visits. The budget is local, so each
    // row starts afresh.
    i32x iBudget = 16 * (DBS_MAX_CONDITION + 1);
    return EvaluateAt(_iRowIndex, iBudget);
}
