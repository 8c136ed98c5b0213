// Compiler symbols (variables, parameters, members, functions, externals, messages) and
// the scoped symbol tables that hold them during one compilation.
#pragma once
#include "platform/Types.h"
#include <memory>
#include <vector>

enum
{
    VM_SYMBOL_iNameSize = 80
};

// Symbol kinds; the variable kinds double as pointer segments of the machine.
enum VM_ESymbolReference : i32x
{
    refGlobal = 0,   // global variable (heap slot)
    refLocal = 1,    // local variable, parameter or member (slot offset)
    refCode = 3,     // script function (code address)
    refExternal = 4, // external function (index in the external table)
    refMessage = 5   // message
};

class VM_CSymbolTable;

class VM_CSymbol
{
public:
    explicit VM_CSymbol(const char *_szName = nullptr);
    VM_CSymbol(const VM_CSymbol &_roOther); // copies every field, parameters deeply
    VM_CSymbol &operator=(const VM_CSymbol &) = delete;

    ui32x GetAddress() const { return m_uiAddress; }
    void SetAddress(ui32x _uiAddress) { m_uiAddress = _uiAddress; }
    i32x GetReference() const { return m_iReference; }
    void SetReference(i32x _iReference) { m_iReference = _iReference; }
    i32x GetParameterNumber() const { return m_iParameterNumber; }
    void SetParameterNumber(i32x _iCount) { m_iParameterNumber = _iCount; }
    i32x GetLocalSize() const { return m_iLocalSize; }
    void SetLocalSize(i32x _iSize) { m_iLocalSize = _iSize; }
    const char *GetName() const { return m_acName; }
    i32x GetTypeId() const { return m_iTypeId; }
    i32x GetType() const { return m_iTypeId; }
    void SetTypeId(i32x _iTypeId) { m_iTypeId = _iTypeId; }
    i32x GetInitialized() const { return m_bInitialized; }
    // Elements of a fixed array, 0 for anything else (the count above also counts members).
    i32x GetArraySize() const { return m_iArraySize; }
    void SetArraySize(i32x _iSize) { m_iArraySize = _iSize; }
    void SetInitialized(i32x _bInitialized) { m_bInitialized = _bInitialized; }

    // The index-th parameter copy, or null.
    VM_CSymbol *GetParameter(i32x _iIndex) const;
    i32x m_fn_iGetNumParameterCopies() const { return (i32x)m_apArray.size(); }
    // Makes the parameters copies of the table's symbols, in table order, and sets the count.
    void m_fn_vCopyParameters(const VM_CSymbolTable *_poTable);

private:
    ui32x m_uiAddress;
    i32x m_iReference;
    i32x m_iParameterNumber;
    i32x m_iLocalSize;
    char m_acName[VM_SYMBOL_iNameSize]; // always terminated: longer names are cut
    i32x m_iTypeId;                     // negative: dynamic array of |id|
    std::vector<std::unique_ptr<VM_CSymbol>> m_apArray;
    i32x m_bInitialized;
    i32x m_iArraySize;
};

// Name hash shared by the symbol and type tables.
ui32x VM_fn_uiHashName(const char *_szName);

// A hashed table of names (256 buckets) used by both table kinds: it maps a name to the
// index of its entry.
class VM_CNameHash
{
public:
    VM_CNameHash();
    void m_fn_vAdd(const char *_szName, i32x _iIndex);
    // Index of the first entry with that name, or -1.
    i32x m_fn_iFind(const char *_szName) const;
    i32x m_fn_iGetCount() const { return m_iCount; }

private:
    struct SEntry
    {
        i32x m_iIndex;
        const char *m_szName; // points into the named object, which outlives the entry
        i16x m_iHigh;
        i32x m_iNext;
    };
    std::vector<SEntry> m_aoEntries;
    i32x m_aiFirst[256];
    i32x m_aiLast[256];
    i32x m_iCount;
};

class VM_CSymbolTable
{
public:
    explicit VM_CSymbolTable(VM_CSymbolTable *_poParent = nullptr);

    // Takes the symbol when its name is free in this table and every ancestor; false
    // (and the caller keeps the symbol) when the name is already declared along the chain.
    bool m_fn_bAdd(VM_CSymbol *_poSymbol);
    VM_CSymbol *m_fn_poFind(const char *_szName, bool _bSearchAncestors) const;
    // Null when the index is outside the table.
    VM_CSymbol *m_fn_poGet(i32x _iIndex) const;
    i32x m_fn_iGetCount() const { return (i32x)m_apSymbols.size(); }
    VM_CSymbolTable *m_fn_poGetParent() const { return m_poParent; }

private:
    VM_CNameHash m_oHash;
    std::vector<std::unique_ptr<VM_CSymbol>> m_apSymbols;
    VM_CSymbolTable *m_poParent;
};
