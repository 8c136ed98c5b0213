// Script types: sizes, structural equality, members, and the type table with the
// built-in types.
#include "virtualmachine/VM_Type.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <cstdio>
#include <cstring>
#include <cstdlib>

VM_CType::VM_CType(VM_CParser *_poOwner, const char *_szName, i32x _iKind, i32x _iBase)
    : m_poOwner(_poOwner), m_iKind(_iKind), m_iId(0), m_iBase(_iBase), m_iMemberCount(0), m_bOnlyItself(0),
      m_iArgumentCounter(0), m_bVariadic(0)
{
    SetName(_szName ? _szName : "???");
}

void VM_CType::SetName(const char *_szName)
{
    // Cuts the name to 79 characters. Rename before registering: the type table files the type
    // under the hash of the name it has then and keeps a pointer to this buffer.
    strncpy(m_acName, _szName, VM_SYMBOL_iNameSize - 1);
    m_acName[VM_SYMBOL_iNameSize - 1] = 0;
}

void VM_CType::m_fn_vAddArgument(i32x _iTypeId)
{
    if (!m_poMembers)
        m_poMembers = std::make_unique<VM_CSymbolTable>();
    char acName[32];
    snprintf(acName, sizeof(acName), "arg%d", m_iArgumentCounter);
    VM_CSymbol *poMember = new VM_CSymbol(acName);
    poMember->SetTypeId(_iTypeId);
    poMember->SetReference(refLocal);
    // The counter serves as name suffix and slot offset alike: the third call makes "arg2" at
    // address 2.
    poMember->SetAddress((ui32x)m_iArgumentCounter);
    // A refused symbol still belongs to the caller, so it is freed here.
    if (!m_poMembers->m_fn_bAdd(poMember))
        delete poMember;
    m_iArgumentCounter++;
}

void VM_CType::m_fn_vSetMembers(VM_CSymbolTable *_poTable)
{
    // Deletes the table held before, so the argument must not be that same table.
    m_poMembers.reset(_poTable);
    m_iMemberCount = _poTable ? _poTable->m_fn_iGetCount() : 0;
}

VM_CSymbol *VM_CType::m_fn_poFindMember(const char *_szName) const
{
    // Only the type's own members count, not names from a parent table.
    return m_poMembers ? m_poMembers->m_fn_poFind(_szName, false) : nullptr;
}

i32x VM_CType::m_fn_iGetMemberType(i32x _iIndex) const
{
    VM_CSymbol *poMember = m_poMembers ? m_poMembers->m_fn_poGet(_iIndex) : nullptr;
    // The 0 for a missing member is also the id of void, so the result alone can't tell the two
    // apart.
    return poMember ? poMember->GetTypeId() : 0;
}

ui32x VM_CType::m_fn_uiGetSize(const VM_CTypeTable *_poTable) const
{
    // A class value is a reference, one slot however many members there are. Stopping here also
    // lets a class have a member of its own type without endless recursion.
    if (m_iKind == VM_ETYPE_Class)
        return 1;
    if (m_iKind == VM_ETYPE_Structure)
    {
        ui32x uiSize = 0;
        i32x iCount = m_poMembers ? m_poMembers->m_fn_iGetCount() : 0;
        for (i32x i = 0; i < iCount; i++)
        {
            VM_CSymbol *poMember = m_poMembers->m_fn_poGet(i);
            // A dynamic array member is one reference.
            const VM_CType *poType =
                poMember->GetTypeId() < 0 ? nullptr : _poTable->m_fn_poFindById(poMember->GetTypeId());
            ui32x uiMemberSize = 1;
            if (poMember->GetTypeId() >= 0)
            {
                ZV_ASSERT(poType, "null type");
                uiMemberSize = poType ? poType->m_fn_uiGetSize(_poTable) : 1;
            }
            // An array size of 0 means a single value. For struct { i32x a; f32x b[3]; } the sum
            // is 1 * 1 + 3 * 1 = 4 slots.
            i32x iElements = poMember->GetArraySize() > 0 ? poMember->GetArraySize() : 1;
            uiSize += (ui32x)iElements * uiMemberSize;
        }
        return uiSize;
    }
    return m_iMemberCount != 0 ? (ui32x)m_iMemberCount : 1;
}

bool VM_CType::m_fn_bEquals(const VM_CType *_poOther) const
{
    if (_poOther == nullptr)
        return false;
    if (m_iId == _poOther->m_iId)
        return true;
    // This makes the test one-sided: the built-in Interface accepts i32x, but i32x asked about
    // Interface fails on the kinds below.
    if (m_bOnlyItself && _poOther->m_iBase == VM_TYPEID_Integer)
        return true;
    if (m_iKind != _poOther->m_iKind)
        return false;
    switch (m_iKind)
    {
    case VM_ETYPE_Basic:
        // Aliases match through their base: boolx (id 8) and i32x (id 2) both have base 2.
        return m_iBase == _poOther->m_iBase;
    case VM_ETYPE_Function:
    case VM_ETYPE_Message:
        if (m_iBase != _poOther->m_iBase || m_iMemberCount != _poOther->m_iMemberCount)
            return false;
        // Member types are compared by id, not by this method, so a boolx parameter doesn't match
        // an i32x one.
        for (i32x i = 0; i < m_iMemberCount; i++)
            if (m_fn_iGetMemberType(i) != _poOther->m_fn_iGetMemberType(i))
                return false;
        return true;
    case VM_ETYPE_Interface:
        return true;
    // Structures and classes are equal only by id, which was checked at the top.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
VM_CTypeTable::VM_CTypeTable(VM_CMemory *_poMemory, VM_CParser *_poOwner) : m_iNextId(0), m_poMemory(_poMemory)
{
    static const struct
    {
        const char *m_szName;
        i32x m_iId;
        i32x m_iBase;
        bool m_bNewId;
    } s_aBuiltIns[] = {{"void", VM_TYPEID_Void, VM_TYPEID_Void, false},
                       {"i32x", VM_TYPEID_Integer, VM_TYPEID_Integer, false},
                       {"f32x", VM_TYPEID_Float, VM_TYPEID_Float, false},
                       {"szx", VM_TYPEID_String, VM_TYPEID_String, false},
                       {"boolx", VM_TYPEID_Bool, VM_TYPEID_Integer, true},
                       {"f64x", VM_TYPEID_Double, VM_TYPEID_Float, true}};
    // The order of the rows matters: those with a new id take 8 and 9 in turn, then Interface
    // takes 10, and these must agree with VM_ETypeId.
    for (const auto &roBuiltIn : s_aBuiltIns)
    {
        VM_CType *poType = new VM_CType(_poOwner, roBuiltIn.m_szName, VM_ETYPE_Basic, roBuiltIn.m_iBase);
        poType->SetId(roBuiltIn.m_iId);
        m_fn_bRegister(poType, roBuiltIn.m_bNewId);
    }
    VM_CType *poInterface = new VM_CType(_poOwner, "Interface", VM_ETYPE_Interface, 0);
    poInterface->SetOnlyItself(true);
    m_fn_bRegister(poInterface, true);
    // The base is the type's own id, which is known only after registration.
    poInterface->SetBase(poInterface->GetId());
}

bool VM_CTypeTable::m_fn_bRegister(VM_CType *_poType, bool _bNewId)
{
    // Numbering starts at 8, above the fixed ids 0 to 3.
    if (_bNewId)
        _poType->SetId(8 + m_iNextId++);
    // Looked up before the type is added, or it would find itself.
    ZV_ASSERT(m_fn_poFindByName(_poType->GetName()) == NULL,
              fn_szFormat("The type '%s' is already allocated...", _poType->GetName()));
    m_apTypes.emplace_back(_poType);
    m_oHash.m_fn_vAdd(_poType->GetName(), (i32x)m_apTypes.size() - 1);
    return true;
}

VM_CType *VM_CTypeTable::m_fn_poFindByName(const char *_szName) const
{
    i32x iIndex = m_oHash.m_fn_iFind(_szName);
    return iIndex >= 0 ? m_apTypes[iIndex].get() : nullptr;
}

VM_CType *VM_CTypeTable::m_fn_poFindById(i32x _iId) const
{
    // A negative id stands for a dynamic array, so the search returns the element type: -3 finds
    // f32x.
    i32x iId = _iId < 0 ? -_iId : _iId;
    for (const auto &rpoType : m_apTypes)
        if (rpoType->GetId() == iId)
            return rpoType.get();
    return nullptr;
}
