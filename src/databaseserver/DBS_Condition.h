// Query conditions: leaves that compare the value reached by a path with a constant, and
// And/Or nodes over children taken from the owning query's fixed pool.
#pragma once
#include "databaseserver/DBS_Accessor.h"
#include <string>

// Declares the single node class that filter trees are built from. The operator decides how a node
// is read: with Or and And it uses its child pointers, with the comparisons it uses its path, type
// and constant. Nodes get their children through the query they belong to, and Evaluate walks the
// tree for one row at a time.
class DBS_CQuery;

// Limits the children of one node and also scales the visit budget in Evaluate.
#define DBS_MAX_CONDITION 128
// The value tested is the count of the reached row (filled by DBS_CAccessor::Count).
inline constexpr EDATATYPE EDATATYPE_Count = EDATATYPE(12);

// Values 1 to 7 make a leaf, and BitAnd is accepted for Int leaves only. Or and And make a node
// that looks only at its children.
enum ECONDITIONTYPE : i32x
{
    ECONDITIONTYPE_None = 0,
    ECONDITIONTYPE_Equal = 1,
    ECONDITIONTYPE_Different = 2,
    ECONDITIONTYPE_LessThan = 3,
    ECONDITIONTYPE_GreaterThan = 4,
    ECONDITIONTYPE_LessOrEqual = 5,
    ECONDITIONTYPE_GreaterOrEqual = 6,
    ECONDITIONTYPE_BitAnd = 7,
    ECONDITIONTYPE_Or = 8,
    ECONDITIONTYPE_And = 9
};

class DBS_CCondition
{
public:
    DBS_CCondition();
    ~DBS_CCondition();
    // A copy would share the handle number and release it a second time, so nodes stay where they
    // were made.
    DBS_CCondition(const DBS_CCondition &) = delete;
    DBS_CCondition &operator=(const DBS_CCondition &) = delete;

    void Reset();
    void SetDatabase(DBS_CDatabase *_poDatabase);
    void SetQuery(DBS_CQuery *_poQuery) { m_poQuery = _poQuery; }
    DBS_CQuery *GetQuery() const { return m_poQuery; }
    EDATATYPE GetDataType() const { return m_eDataType; }
    ECONDITIONTYPE GetOperator() const { return m_eOperator; }
    // Changes the operator alone; path, constant and children stay as they are.
    void SetOperator(ECONDITIONTYPE _eOperator) { m_eOperator = _eOperator; }
    // Points into this node, so it is valid only as long as the node lives.
    DBS_CAccessor *m_fn_poGetJoin() { return &m_oJoin; }
    i32x GetNumConditions() const { return m_iNumConditions; }
    i32x GetIntValue() const { return m_iValue; }
    f32x GetFloatValue() const { return m_fValue; }
    DBS_CCondition *GetCondition(i32x _iIndex) const;

    // Checks the type against the path already held, so set the path first.
    void SetLeaf(ECONDITIONTYPE _eOperator, EDATATYPE _eDataType, i32x _iValue, f32x _fValue, const char *_szValue);
    void SetFromDesc(const char *_szDesc, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType, i32x _iValue,
                     f32x _fValue, const char *_szValue);
    void SetFromJoin(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, EDATATYPE _eDataType, i32x _iValue,
                     f32x _fValue, const char *_szValue);
    void iSet(i32x _iValue);
    void fSet(f32x _fValue);
    void szSet(const char *_szValue);
    void SetListIndex(i32x _iListIndex);

    // Appends a child; null when refused (no condition, or the node is full).
    DBS_CCondition *AddCondition(DBS_CCondition *_poCondition);
    DBS_CCondition *Add_OperatorCondition(ECONDITIONTYPE _eOperator);
    DBS_CCondition *Add_iCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *Add_fCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, f32x _fValue);
    DBS_CCondition *Add_szCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, const char *_szValue);
    DBS_CCondition *Add_CountCondition(const char *_szDesc, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *iAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, i32x _iValue);
    DBS_CCondition *fAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, f32x _fValue);
    DBS_CCondition *szAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, const char *_szValue);
    DBS_CCondition *CountAddCondition(const DBS_CAccessor *_poJoin, ECONDITIONTYPE _eOperator, i32x _iValue);

    // Whether base-table row _iRowIndex (an index) passes.
    bool Evaluate(i32x _iRowIndex);

    // The handle that stands for this node outside native code (made on first request).
    ui32x GetHandle();
    static DBS_CCondition *s_fn_poFromHandle(ui32x _uiHandle);

private:
    // The budget is passed by reference because all branches of the tree draw on the same number.
    bool EvaluateAt(i32x _iRowIndex, i32x &_riBudget);
    bool EvaluateLeaf(i32x _iRowIndex);
    template <typename T> bool Compare(T _tValue, T _tConstant) const;

    DBS_CDatabase *m_poDatabase = nullptr;
    DBS_CQuery *m_poQuery = nullptr;
    ECONDITIONTYPE m_eOperator = ECONDITIONTYPE_None;
    DBS_CAccessor m_oJoin;
    // The type of the comparison, not of the column: it may be Int on a list column until
    // SetListIndex is called.
    EDATATYPE m_eDataType = EDATATYPE_Unknown;
    // The constant for Int, ListInt and Count leaves.
    i32x m_iValue = 0;
    f32x m_fValue = 0.0f;
    std::string m_szValue;
    i32x m_iListIndex = 0;
    // Entries below this count are set; those from it on are null.
    i32x m_iNumConditions = 0;
    // Borrowed pointers; the destructor leaves the children alone.
    DBS_CCondition *m_dpoConditions[DBS_MAX_CONDITION];
    ui32x m_uiHandle = 0;
    // Cell storage lent to the accessor on each evaluation, which is one reason why Evaluate is
    // not const.
    DBS_CCell m_oScratch;
};
