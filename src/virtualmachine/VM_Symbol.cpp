// Compiler symbols, the shared name hash and the scoped symbol tables.
#include "virtualmachine/VM_Symbol.h"
#include "basic/Assert.h"
#include <array>
#include <cstring>

// Spreading constants of the name hash; any well-mixed table serves since hashes are
// never stored anywhere.
static constexpr std::array<ui32x, 256> s_fn_aBuildHashTable()
{
    std::array<ui32x, 256> a{};
    ui32x x = 0x00100001;
    for (int i = 0; i < 256; i++)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the step is well defined and can run at
        // compile time.
        x = x * 1664525u + 1013904223u;
        // With an odd factor and an odd addend the lowest bit of x merely alternates, so the high
        // bits are folded down before the value is stored; m_fn_iFind picks its bucket from low
        // bits.
        ui32x y = x ^ (x >> 15);
        y *= 0x2C1B3C6Du;
        y ^= y >> 12;
        a[i] = y;
    }
    return a;
}
static constexpr std::array<ui32x, 256> s_auiHashTable = s_fn_aBuildHashTable();

// Keeps two running words: a takes in the table entry of the character, h carries the earlier
// characters on, so the order of letters matters. The name must not be null; an empty one skips
// the loop and gives 0xDEADC0DE.
ui32x VM_fn_uiHashName(const char *_szName)
{
    ui32x a = 0xDEADC0DE;
    ui32x h = 0x7FED7FED;
    for (const char *p = _szName; *p; p++)
    {
        // The cast keeps the index in 0..255 where char is signed: byte 0xE9 gives 233, not -23.
        a = (a + h) ^ s_auiHashTable[(ui8x)*p];
        h = (ui32x)(i32x)(i8x)*p + a + 33u * h + 3u;
    }
    return a;
}

// ---------------------------------------------------------------------------------------
VM_CNameHash::VM_CNameHash() : m_iCount(0)
{
    // -1 marks an empty chain, because 0 is a valid position in m_aoEntries.
    for (int i = 0; i < 256; i++)
        m_aiFirst[i] = m_aiLast[i] = -1;
}

// Stores the name pointer, not a copy, so the text must neither move nor change while the entry
// exists.
void VM_CNameHash::m_fn_vAdd(const char *_szName, i32x _iIndex)
{
    ui32x uiHash = VM_fn_uiHashName(_szName);
    ui32x uiBucket = uiHash & 0xFF;
    // The low 8 bits pick the bucket and the high 16 are kept here, so that m_fn_iFind can skip
    // most strangers in a chain without strcmp. Both methods must derive the two parts alike.
    SEntry oEntry{_iIndex, _szName, (i16x)((i32x)uiHash >> 16), -1};
    i32x iNew = (i32x)m_aoEntries.size();
    m_aoEntries.push_back(oEntry);
    // New entries go to the end of their chain so the oldest of equal names is found first.
    if (m_aiLast[uiBucket] < 0)
        m_aiFirst[uiBucket] = iNew;
    else
        m_aoEntries[m_aiLast[uiBucket]].m_iNext = iNew;
    m_aiLast[uiBucket] = iNew;
    m_iCount++;
}

i32x VM_CNameHash::m_fn_iFind(const char *_szName) const
{
    ui32x uiHash = VM_fn_uiHashName(_szName);
    i16x iHigh = (i16x)((i32x)uiHash >> 16);
    for (i32x i = m_aiFirst[uiHash & 0xFF]; i >= 0; i = m_aoEntries[i].m_iNext)
        if (m_aoEntries[i].m_iHigh == iHigh && strcmp(m_aoEntries[i].m_szName, _szName) == 0)
            return m_aoEntries[i].m_iIndex;
    return -1;
}

// ---------------------------------------------------------------------------------------
VM_CSymbol::VM_CSymbol(const char *_szName)
    : m_uiAddress(0), m_iReference(refGlobal), m_iParameterNumber(0), m_iLocalSize(0), m_iTypeId(0),
      m_bInitialized(0), m_iArraySize(0)
{
    const char *szName = _szName ? _szName : "NoName";
    // strncpy writes no NUL when the source fills the count, so the last byte is set by hand: a
    // 90-character name keeps its first 79.
    strncpy(m_acName, szName, VM_SYMBOL_iNameSize - 1);
    m_acName[VM_SYMBOL_iNameSize - 1] = 0;
}

VM_CSymbol::VM_CSymbol(const VM_CSymbol &_roOther)
    : m_uiAddress(_roOther.m_uiAddress), m_iReference(_roOther.m_iReference),
      m_iParameterNumber(_roOther.m_iParameterNumber), m_iLocalSize(_roOther.m_iLocalSize),
      m_iTypeId(_roOther.m_iTypeId), m_bInitialized(_roOther.m_bInitialized),
      m_iArraySize(_roOther.m_iArraySize)
{
    memcpy(m_acName, _roOther.m_acName, sizeof(m_acName));
    // The parameters are owned through unique_ptr, so each is cloned by this same constructor,
    // which also clones the parameters it has itself.
    for (const auto &rpoParameter : _roOther.m_apArray)
        m_apArray.push_back(std::make_unique<VM_CSymbol>(*rpoParameter));
}

VM_CSymbol *VM_CSymbol::GetParameter(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= (i32x)m_apArray.size())
        return nullptr;
    return m_apArray[_iIndex].get();
}

void VM_CSymbol::m_fn_vCopyParameters(const VM_CSymbolTable *_poTable)
{
    ZV_ASSERT(m_apArray.empty(), "already has parameters");
    m_apArray.clear();
    i32x iCount = _poTable ? _poTable->m_fn_iGetCount() : 0;
    for (i32x i = 0; i < iCount; i++)
        m_apArray.push_back(std::make_unique<VM_CSymbol>(*_poTable->m_fn_poGet(i)));
    // A null table ends here with no copies and a count of 0.
    m_iParameterNumber = iCount;
}

// ---------------------------------------------------------------------------------------
VM_CSymbolTable::VM_CSymbolTable(VM_CSymbolTable *_poParent) : m_poParent(_poParent)
{
}

bool VM_CSymbolTable::m_fn_bAdd(VM_CSymbol *_poSymbol)
{
    // The search covers the ancestors, so an inner scope can't shadow an outer name.
    if (m_fn_poFind(_poSymbol->GetName(), true) != nullptr)
        return false;
    m_apSymbols.emplace_back(_poSymbol);
    // Must follow the append, which fixes the index. The hash gets the symbol's own name buffer;
    // growth of the vector moves the owning pointers, not the symbols, so that address stays good.
    m_oHash.m_fn_vAdd(_poSymbol->GetName(), (i32x)m_apSymbols.size() - 1);
    return true;
}

VM_CSymbol *VM_CSymbolTable::m_fn_poFind(const char *_szName, bool _bSearchAncestors) const
{
    // Walks from the innermost scope outwards, and each hash yields an index into its own table's
    // symbols only.
    for (const VM_CSymbolTable *poTable = this; poTable; poTable = poTable->m_poParent)
    {
        i32x iIndex = poTable->m_oHash.m_fn_iFind(_szName);
        if (iIndex >= 0)
            return poTable->m_apSymbols[iIndex].get();
        if (!_bSearchAncestors)
            break;
    }
    return nullptr;
}

VM_CSymbol *VM_CSymbolTable::m_fn_poGet(i32x _iIndex) const
{
    if (_iIndex < 0 || _iIndex >= (i32x)m_apSymbols.size())
        return nullptr;
    return m_apSymbols[_iIndex].get();
}
