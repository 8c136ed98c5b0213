// Script types (basic types and aliases, function, structure, class, message and
// interface types) and the type table of one compilation.
#pragma once
#include "platform/Types.h"
#include "virtualmachine/VM_Symbol.h"
#include <memory>
#include <vector>

// Type kinds.
enum VM_ETypeKind : i32x
{
    VM_ETYPE_Basic = 0,     // basic type or alias
    VM_ETYPE_Function = 2,  // function type (base: return type)
    VM_ETYPE_Structure = 4, // structure stored inline (obsolete)
    VM_ETYPE_Class = 5,     // class: objects by reference
    VM_ETYPE_Message = 6,   // message type
    VM_ETYPE_Interface = 7  // interface
};

// Ids of the built-in types; 1, 2 and 3 are also the value tags of string, integer, float.
enum VM_ETypeId : i32x
{
    VM_TYPEID_Void = 0,
    VM_TYPEID_String = 1,
    VM_TYPEID_Integer = 2,
    VM_TYPEID_Float = 3,
    VM_TYPEID_Bool = 8,
    VM_TYPEID_Double = 9,
    VM_TYPEID_Interface = 10
};

class VM_CParser;
class VM_CTypeTable;
class VM_CMemory;

class VM_CType
{
public:
    explicit VM_CType(VM_CParser *_poOwner = nullptr, const char *_szName = nullptr, i32x _iKind = VM_ETYPE_Basic,
                      i32x _iBase = 0);

    i32x GetKind() const { return m_iKind; }
    void SetKind(i32x _iKind) { m_iKind = _iKind; }
    i32x GetId() const { return m_iId; }
    void SetId(i32x _iId) { m_iId = _iId; }
    i32x GetBase() const { return m_iBase; }
    void SetBase(i32x _iBase) { m_iBase = _iBase; }
    const char *GetName() const { return m_acName; }
    void SetName(const char *_szName);
    i32x GetMemberCount() const { return m_iMemberCount; }
    VM_CSymbolTable *GetMembers() const { return m_poMembers.get(); }
    bool GetOnlyItself() const { return m_bOnlyItself != 0; }
    void SetOnlyItself(bool _bOn) { m_bOnlyItself = _bOn; }
    VM_CParser *GetOwner() const { return m_poOwner; }
    bool GetVariadic() const { return m_bVariadic != 0; }
    void SetVariadic(bool _bOn) { m_bVariadic = _bOn; }

    // Adds a member of that type named "arg0", "arg1", ...; the member table is made on first use.
    void m_fn_vAddArgument(i32x _iTypeId);
    // Replaces the member table (the type takes it) and sets the member count.
    void m_fn_vSetMembers(VM_CSymbolTable *_poTable);
    VM_CSymbol *m_fn_poFindMember(const char *_szName) const;
    // Type id of the index-th member, 0 when none.
    i32x m_fn_iGetMemberType(i32x _iIndex) const;
    // Value slots that a value of this type takes.
    ui32x m_fn_uiGetSize(const VM_CTypeTable *_poTable) const;
    bool m_fn_bEquals(const VM_CType *_poOther) const;

private:
    VM_CParser *m_poOwner;
    i32x m_iKind;
    i32x m_iId;
    i32x m_iBase;
    char m_acName[VM_SYMBOL_iNameSize];
    i32x m_iMemberCount;
    std::unique_ptr<VM_CSymbolTable> m_poMembers;
    i32x m_bOnlyItself;
    i32x m_iArgumentCounter;
    i32x m_bVariadic;
};

class VM_CTypeTable
{
public:
    // Registers the built-in types.
    explicit VM_CTypeTable(VM_CMemory *_poMemory = nullptr, VM_CParser *_poOwner = nullptr);

    // Takes the type; with _bNewId it gets the next free id. A name present already is
    // reported; the type is added anyway and lookups keep finding the older one.
    bool m_fn_bRegister(VM_CType *_poType, bool _bNewId);
    VM_CType *m_fn_poFindByName(const char *_szName) const;
    // The first registered type whose id is |_iId|.
    VM_CType *m_fn_poFindById(i32x _iId) const;
    i32x m_fn_iGetCount() const { return (i32x)m_apTypes.size(); }
    VM_CMemory *m_fn_poGetMemory() const { return m_poMemory; }

private:
    VM_CNameHash m_oHash;
    std::vector<std::unique_ptr<VM_CType>> m_apTypes;
    i32x m_iNextId;
    VM_CMemory *m_poMemory;
};
