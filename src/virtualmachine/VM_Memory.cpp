// The script memory outside its execution loop: creation in its two roles, the emitters the
// compiler writes code with, the link step, the object table and the debug position.
#include "virtualmachine/VM_Memory.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "virtualmachine/VM_DebugCall.h"
#include "virtualmachine/VM_StringTable.h"
#include "virtualmachine/VM_Symbol.h"
#include <cstring>

namespace
{
// Handles: see m_fn_poFindObject.
constexpr ui32x VM_C_uiSlotBits = 20;
// A handle packs a slot number into bits 0 to 19 and a generation into bits 20 to 30. Slot 3 in
// generation 2 gives 0x200003.
constexpr ui32x VM_C_uiSlotMask = (1u << VM_C_uiSlotBits) - 1;
// Eleven bits of generation keep the largest handle at 0x7FFFFFFF, so it still fits a signed
// 32-bit value as a positive number.
constexpr ui32x VM_C_uiGenerationMask = 0x7FF;
} // namespace

// Compile role: code and globals exist, but there is no stack until m_fn_vCreateStack is called.
// The code pointer starts at 1, so no emitted instruction gets address 0, and m_fn_vLink can use 0
// to mean a function without a body.
VM_CMemory::VM_CMemory(Mem_CBlock *_poBlock, ui32x _uiCodeSize, ui32x _uiHeapSize)
    : m_poDebugCall(nullptr), m_uiCodeSize(0), m_uiHeapSize(0), m_uiStackSize(0), m_uiHeapPointer(0),
      m_uiCodePointer(1), m_uiSP(0), m_uiStackIndex(0), m_poCode(nullptr), m_poExec(nullptr), m_bExecDirty(true), m_poHeap(nullptr), m_pStack(nullptr),
      m_bGenerateCode(true), m_bCompileRole(true), m_iNumInterfaces(0), m_iNumExternalFunctions(0), m_poStringTable(nullptr),
      m_poBlock(_poBlock), m_oScratch{}, m_oObjects(Mem_TAllocator<CObject>(_poBlock)), m_poObjects(nullptr), m_uiObjectSlots(0), m_oFreeObjects(Mem_TAllocator<ui32x>(_poBlock)), m_uiLiveObjects(0), m_uiFaultCount(0), m_ullStepLimit(0), m_iExecuteDepth(0),
      m_poPreviousRunning(nullptr)
{
    // The size goes into the member first because m_fn_poNewCode takes it by reference and sets it
    // to 0 when the block refuses the memory. The globals below work the same way.
    m_uiCodeSize = _uiCodeSize;
    m_poCode = m_fn_poNewCode(m_uiCodeSize);
    m_uiHeapSize = _uiHeapSize;
    m_poHeap = m_fn_poNewValues(m_uiHeapSize, "globals");
    m_poStringTable = new VM_CStringTable(_poBlock);
    m_fn_iAddInterface(new VM_CInterface("<export>"));
}

// Run role: only a string table and a stack are created here. Code and globals stay null with size
// 0 until m_fn_vAdoptProgram or another loader supplies them.
VM_CMemory::VM_CMemory(Mem_CBlock *_poBlock, ui32x _uiStackSize)
    : m_poDebugCall(nullptr), m_uiCodeSize(0), m_uiHeapSize(0), m_uiStackSize(0), m_uiHeapPointer(0),
      m_uiCodePointer(0), m_uiSP(0), m_uiStackIndex(0), m_poCode(nullptr), m_poExec(nullptr), m_bExecDirty(true), m_poHeap(nullptr), m_pStack(nullptr),
      m_bGenerateCode(true), m_bCompileRole(false), m_iNumInterfaces(0), m_iNumExternalFunctions(0), m_poStringTable(nullptr),
      m_poBlock(_poBlock), m_oScratch{}, m_oObjects(Mem_TAllocator<CObject>(_poBlock)), m_poObjects(nullptr), m_uiObjectSlots(0), m_oFreeObjects(Mem_TAllocator<ui32x>(_poBlock)), m_uiLiveObjects(0), m_uiFaultCount(0), m_ullStepLimit(0), m_iExecuteDepth(0),
      m_poPreviousRunning(nullptr)
{
    m_poStringTable = new VM_CStringTable(_poBlock);
    m_fn_vCreateStack(_uiStackSize);
}

// The debug call was built on the stack array, so it is deleted before that array goes.
VM_CMemory::~VM_CMemory()
{
    m_fn_vReleaseObjects();
    m_fn_vReleaseProgram();
    delete m_poDebugCall;
    Mem_fn_vDeleteArray(m_pStack);
}

// Works once: a later call leaves the existing stack and its size alone, whatever size is asked
// for.
void VM_CMemory::m_fn_vCreateStack(ui32x _uiStackSize)
{
    if (m_pStack)
        return;
    m_uiStackSize = _uiStackSize;
    m_pStack = m_fn_poNewValues(m_uiStackSize, "stack");
    m_uiSP = 0;
    m_uiStackIndex = 0;
    // Must follow the allocation, since m_uiStackSize may have been set to 0 there and the debug
    // call has to be given the size that was really obtained.
    m_poDebugCall = new VM_CDebugCall(m_pStack, m_uiStackSize);
    // A memory that runs where it was assembled obeys the same operand rules as an image.
    if (m_poCode)
        m_fn_vSanitizeCode();
    m_bExecDirty = true;
}

// Frees the program but keeps the stack, the debug call and the script objects. Pointers are
// nulled and lists cleared, so calling it again, as the destructor may do after an adoption, frees
// nothing twice. The string table is null afterwards: a caller that goes on using this memory has
// to install one.
void VM_CMemory::m_fn_vReleaseProgram()
{
    Mem_fn_vDeleteArray(m_poCode);
    m_poCode = nullptr;
    Mem_fn_vDeleteArray(m_poExec);
    m_poExec = nullptr;
    m_bExecDirty = true;
    m_uiCodeSize = 0;
    Mem_fn_vDeleteArray(m_poHeap);
    m_poHeap = nullptr;
    m_uiHeapSize = 0;
    m_uiHeapPointer = 0;
    for (VM_CInterface *poInterface : m_oInterfaces)
        delete poInterface;
    m_oInterfaces.clear();
    m_iNumInterfaces = 0;
    for (VM_CExternalFunction *poFunction : m_dpoExternalFunctions)
        delete poFunction;
    m_dpoExternalFunctions.clear();
    m_iNumExternalFunctions = 0;
    delete m_poStringTable;
    m_poStringTable = nullptr;
    m_oLinkSymbols.clear();
}

// Replaces the current program with a freshly compiled one. Code and globals are copied, the
// string table and interfaces are moved, and the external functions are built anew. It does
// nothing while a script is executing, because the running code would be freed underneath it, or
// when asked to adopt itself. The compiled memory must be linked first, as its link symbols are
// not carried over.
void VM_CMemory::m_fn_vAdoptProgram(VM_CMemory &_roCompiled)
{
    if (m_iExecuteDepth > 0 || &_roCompiled == this)
        return;
    // The debug frames belong to the old program, so they are unwound while its tables still
    // exist.
    if (m_poDebugCall)
        m_poDebugCall->m_fn_vUnwindTo(0);
    m_fn_vReleaseProgram();

    // Exactly what an image holds: the emitted code, the allocated globals, the tables.
    ui32x uiCode = _roCompiled.m_uiCodePointer < _roCompiled.m_uiCodeSize ? _roCompiled.m_uiCodePointer
                                                                           : _roCompiled.m_uiCodeSize;
    // The code pointer is one past the last instruction, and the unused slot 0 is copied too so
    // that addresses stay the same. Ten emitted instructions leave the pointer at 11, and 11 slots
    // are copied.
    m_uiCodeSize = uiCode;
    m_poCode = m_fn_poNewCode(m_uiCodeSize);
    // The size is tested again because a refused allocation has just set it to 0, leaving no room
    // to copy into.
    if (m_uiCodeSize)
        memcpy(m_poCode, _roCompiled.m_poCode, sizeof(VM_CInstruction) * m_uiCodeSize);
    m_fn_vSanitizeCode();

    // Only the allocated part of the globals is taken, so the new heap is full from the start and
    // m_fn_uiAllocHeap refuses any further request on it. After a refused allocation the size is 0
    // and the loop below copies nothing.
    m_uiHeapSize = _roCompiled.m_uiHeapPointer;
    m_poHeap = m_fn_poNewValues(m_uiHeapSize, "globals");
    m_uiHeapPointer = m_uiHeapSize;
    for (ui32x i = 0; i < m_uiHeapSize; i++)
    {
        m_poHeap[i] = _roCompiled.m_poHeap[i];
        // The image keeps only tag and value.
        if (m_poHeap[i].m_eType != szt)
        {
            m_poHeap[i].m_ui8Segment = 0xFF;
            m_poHeap[i].m_ui16Extra = 0;
        }
    }

    // String operands are indexes into this very table, so it has to move along with the code. The
    // compiled memory receives an empty one, which keeps its own emitters and destructor working.
    m_poStringTable = _roCompiled.m_poStringTable;
    _roCompiled.m_poStringTable = new VM_CStringTable(_roCompiled.m_poBlock);

    // m_fn_vReleaseProgram has emptied this list, so the swap leaves the compiled memory without
    // interfaces and each interface keeps a single owner.
    m_oInterfaces.swap(_roCompiled.m_oInterfaces);
    m_iNumInterfaces = (i32x)m_oInterfaces.size();
    _roCompiled.m_iNumInterfaces = (i32x)_roCompiled.m_oInterfaces.size();
    // The function symbols belong to the compilation and may not outlive it. The function
    // addresses that m_fn_vLink stored in the messages are what remains.
    for (VM_CInterface *poInterface : m_oInterfaces)
        for (i32x i = 0; i < poInterface->m_fn_iGetNumMessages(); i++)
            poInterface->m_fn_poGetMessage(i)->m_fn_vSetFunctionSymbol(nullptr);

    // External functions are tied to the memory they were created for, so new ones are made for
    // this memory from the name and parameter count. The compiled memory keeps and deletes its
    // own.
    for (VM_CExternalFunction *poFunction : _roCompiled.m_dpoExternalFunctions)
        m_fn_iAddExternalFunction(new VM_CExternalFunction(this, poFunction->GetName(), poFunction->m_fn_iGetNumParameters()));
}

// Allocates one instruction more than asked and marks it with opcode 0xFFFFFFFF, so the code
// always has an end marker behind it. For 100 instructions there are 101 slots, and the marker
// sits at index 100.
VM_CInstruction *VM_CMemory::m_fn_poNewCode(ui32x &_ruiCodeSize, bool _bExact)
{
    VM_CInstruction *poCode = Mem_fn_poNewArray<VM_CInstruction>(m_poBlock, (size_t)_ruiCodeSize + 1);
    if (!poCode)
    {
        Log::m_fn_poPrintLine("VM_CMemory: the memory block refused %u instructions", _ruiCodeSize);
        // After a refusal the caller normally continues with no code, only the marker. With
        // _bExact the count is left alone, and the array allocated without the block has the full
        // length.
        if (!_bExact)
            _ruiCodeSize = 0;
        poCode = Mem_fn_poNewArray<VM_CInstruction>(nullptr, (size_t)_ruiCodeSize + 1);
    }
    poCode[_ruiCodeSize].m_iOpcode = 0xFFFFFFFFu;
    return poCode;
}

// Allocates at least one value even for a count of 0, so an empty area still has an array behind
// it. The count is a reference: bounds checks must use it as it stands after the call, since a
// refusal sets it to 0.
Net_CArgument *VM_CMemory::m_fn_poNewValues(ui32x &_ruiCount, const char *_szWhat)
{
    Net_CArgument *poValues = Mem_fn_poNewArray<Net_CArgument>(m_poBlock, _ruiCount ? _ruiCount : 1);
    if (!poValues)
    {
        // An empty area in its place: every access is then out of bounds and reported.
        Log::m_fn_poPrintLine("VM_CMemory: the memory block refused %u values for the %s", _ruiCount, _szWhat);
        _ruiCount = 0;
        poValues = Mem_fn_poNewArray<Net_CArgument>(nullptr, 1);
    }
    return poValues;
}

void VM_CMemory::m_fn_vSanitizeCode()
{
    // A constant operand never carries a string or an unknown tag: it would name a pool
    // entry this process does not own.
    for (ui32x i = 0; i < m_uiCodeSize; i++)
    {
        // Only the type tag is cleared; the value stays. String instructions are unaffected, as
        // they keep their table index in m_i32Value and do not set this tag.
        ui8x ucType = m_poCode[i].m_eType;
        if (ucType == szt || ucType == 6 || ucType == 7 || ucType > 8)
            m_poCode[i].m_eType = eNoType;
    }
}

// ---- compile time ----

void VM_CMemory::m_fn_vGenerateCodeOff()
{
    // The switches do not nest: turning generation off twice in a row is reported, and a single
    // m_fn_vGenerateCodeOn turns it back on.
    VM_REPORT(m_bGenerateCode, "m_bGenerateCode==truex", "vm assert error");
    m_bGenerateCode = false;
}

void VM_CMemory::m_fn_vGenerateCodeOn()
{
    VM_REPORT(!m_bGenerateCode, "m_bGenerateCode==falsex", "vm assert error");
    m_bGenerateCode = true;
}

// Reserves consecutive globals and returns the address of the first. A failed request returns 0,
// which is also the address of the first successful allocation, so the result alone does not tell
// them apart.
ui32x VM_CMemory::m_fn_uiAllocHeap(ui32x uiSize)
{
    // The sum is made in 64 bits so a huge size cannot wrap around. The comparison is strict: with
    // 90 of 100 cells used, 9 more are granted and 10 are refused.
    if (!((ui64x)m_uiHeapPointer + uiSize < (ui64x)m_uiHeapSize))
    {
        VM_REPORT(false, "m_uiHeapPointer+uiSize<(ui32x)m_uiHeapSize", "heap to small ");
        return 0;
    }
    ui32x uiAddress = m_uiHeapPointer;
    m_uiHeapPointer += uiSize;
    return uiAddress;
}

// The single place where instructions enter the code. It never returns null: with generation off
// or the code full, the caller gets the scratch instruction and can fill in operands that go
// nowhere. Callers with side effects beyond the instruction compare the result with &m_oScratch
// first.
VM_CInstruction *VM_CMemory::m_fn_poWrite(ui32x _uiOpcode)
{
    // Cleared on each call so that operands written to an earlier discarded instruction do not
    // show up in this one.
    memset(&m_oScratch, 0, sizeof(m_oScratch));
    if (!m_bGenerateCode)
        return &m_oScratch;
    if (!m_poCode || m_uiCodePointer >= m_uiCodeSize)
    {
        VM_REPORT(m_uiCodePointer < m_uiCodeSize, "m_uiCodePointer<m_uiCodeSize",
                  fn_szFormat("tried to write to code segment at %x whereas code memory size is %x.", m_uiCodePointer,
                              m_uiCodeSize));
        return &m_oScratch;
    }
    // Tells the execution side that what it derived from the code is out of date. Anything that
    // changes m_poCode has to set this flag.
    m_bExecDirty = true;
    VM_CInstruction *poInstruction = &m_poCode[m_uiCodePointer++];
    memset(poInstruction, 0, sizeof(*poInstruction));
    poInstruction->m_iOpcode = _uiOpcode;
    return poInstruction;
}

// Only the five opcodes of the first group store _iValue; for the others it is ignored. An opcode
// that needs another kind of operand is reported and gets the scratch instruction.
VM_CInstruction *VM_CMemory::m_fn_poEmit(ui32x _uiOpcode, i32x _iValue)
{
    switch (_uiOpcode)
    {
    case VM_EOPCODE_newObject:
    case VM_EOPCODE_jump:
    case VM_EOPCODE_jumpIfFalse:
    case VM_EOPCODE_jumpIfTrue:
    case VM_EOPCODE_line:
    {
        VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
        poInstruction->m_i32Value = _iValue;
        return poInstruction;
    }
    case VM_EOPCODE_nop:
    case VM_EOPCODE_pop:
    case VM_EOPCODE_newArray:
    case VM_EOPCODE_addFrame:
    case VM_EOPCODE_printValue:
        return m_fn_poWrite(_uiOpcode);
    default:
        // These tests rely on the order of the opcode enumeration. An opcode added inside either
        // range is accepted here without an operand.
        if ((_uiOpcode >= VM_EOPCODE_storeReference && _uiOpcode <= VM_EOPCODE_xor2) ||
            (_uiOpcode >= VM_EOPCODE_debugPop && _uiOpcode <= VM_EOPCODE_stepOff))
            return m_fn_poWrite(_uiOpcode);
        VM_REPORT(false, "false", "Wrong opcode");
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
}

VM_CInstruction *VM_CMemory::m_fn_poEmitString(ui32x _uiOpcode, const char *_szText)
{
    switch (_uiOpcode)
    {
    case VM_EOPCODE_pushString:
    case VM_EOPCODE_debugPush:
    case VM_EOPCODE_debugParameter:
    case VM_EOPCODE_debugLocal:
    case VM_EOPCODE_comment:
    {
        // With generation off the text is not added to the string table, so skipped code leaves no
        // strings behind.
        if (!m_bGenerateCode)
            return m_fn_poWrite(_uiOpcode);
        VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
        // The same holds when the code is full: the text is added only for an instruction that was
        // really written.
        if (poInstruction != &m_oScratch)
            poInstruction->m_i32Value = m_poStringTable->m_fn_iAdd(_szText);
        return poInstruction;
    }
    default:
        VM_REPORT(false, "false", "Wrong opcode");
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
}

VM_CInstruction *VM_CMemory::m_fn_poEmitConstant(ui32x _uiOpcode, const Net_CArgument &_roArgument)
{
    if (_uiOpcode != VM_EOPCODE_pushConst)
    {
        VM_REPORT(false, "false", "Wrong opcode");
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
    VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
    poInstruction->m_i32Value = _roArgument.m_i32Value;
    poInstruction->m_eType = _roArgument.m_eType;
    poInstruction->m_ucSegment = _roArgument.m_ui8Segment;
    poInstruction->m_uwExtra = _roArgument.m_ui16Extra;
    return poInstruction;
}

// The second operand is stored in 16 bits, so _uiExtra has to stay below 65536.
VM_CInstruction *VM_CMemory::m_fn_poEmitValueExtra(ui32x _uiOpcode, i32x _iValue, ui32x _uiExtra)
{
    if (_uiOpcode != VM_EOPCODE_callExternal && _uiOpcode != VM_EOPCODE_assertFailed &&
        _uiOpcode != VM_EOPCODE_traceEnter)
    {
        VM_REPORT(false, "false", "Wrong opcode");
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
    VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
    poInstruction->m_i32Value = _iValue;
    poInstruction->m_uwExtra = (ui16x)_uiExtra;
    return poInstruction;
}

// Variables are resolved at once, because their address is known when they are used. Functions may
// be called before their body is compiled, so their instructions record the symbol and wait for
// m_fn_vLink.
VM_CInstruction *VM_CMemory::m_fn_poEmitSymbol(ui32x _uiOpcode, const VM_CSymbol *_poSymbol)
{
    switch (_uiOpcode)
    {
    case VM_EOPCODE_push:
    case VM_EOPCODE_pushIndexed:
    case VM_EOPCODE_pushObject:
    case VM_EOPCODE_store:
    case VM_EOPCODE_storeIndexed:
    case VM_EOPCODE_callPointer:
    {
        VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
        // Without a symbol the instruction is still written, with its operands left at zero.
        if (_poSymbol)
        {
            poInstruction->m_i32Value = (i32x)_poSymbol->GetAddress();
            poInstruction->m_eType = pointert;
            poInstruction->m_ucSegment = (ui8x)_poSymbol->GetReference();
            // An indirect call needs the number of parameters here; the other opcodes of this
            // group carry the symbol's local size.
            poInstruction->m_uwExtra = (ui16x)(_uiOpcode == VM_EOPCODE_callPointer ? _poSymbol->GetParameterNumber()
                                                                                    : _poSymbol->GetLocalSize());
        }
        return poInstruction;
    }
    case VM_EOPCODE_call:
    case VM_EOPCODE_enter:
    case VM_EOPCODE_return:
    case VM_EOPCODE_returnValue:
    case VM_EOPCODE_pushFunction:
    {
        VM_CInstruction *poInstruction = m_fn_poWrite(_uiOpcode);
        // A discarded instruction adds no entry, as the link step would never reach it.
        if (poInstruction != &m_oScratch)
        {
            // Resolved by the link step, once every function has its address and local size.
            poInstruction->m_i32Value = (i32x)m_oLinkSymbols.size();
            // Added after the size was read, so the operand is the index of this entry: the third
            // recorded symbol gets 2. There is one entry per instruction, even when the symbol
            // repeats. The symbol is not owned and must live until m_fn_vLink has run.
            m_oLinkSymbols.push_back(_poSymbol);
        }
        return poInstruction;
    }
    default:
        VM_REPORT(false, "false", "Wrong opcode");
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
}

// Gives the compiler write access to the instruction just emitted. In the compile role, before
// anything has been emitted, this is the unused slot 0.
VM_CInstruction *VM_CMemory::m_fn_poGetLastInstruction()
{
    if (!m_poCode || m_uiCodePointer == 0 || m_uiCodePointer > m_uiCodeSize)
    {
        VM_REPORT(m_uiCodePointer <= m_uiCodeSize, "m_uiCodePointer<=m_uiCodeSize",
                  fn_szFormat("tried to read from code segment at %x whereas code memory size is %x.",
                              m_uiCodePointer, m_uiCodeSize));
        memset(&m_oScratch, 0, sizeof(m_oScratch));
        return &m_oScratch;
    }
    m_bExecDirty = true; // the caller may patch it
    return &m_poCode[m_uiCodePointer - 1];
}

// Writes a value straight into a global at compile time, without emitting code. Symbols outside
// the global segment are skipped, and a report is made only when the address is beyond the heap.
void VM_CMemory::m_fn_vStoreToSymbol(const VM_CSymbol *_poSymbol, const Net_CArgument &_roArgument)
{
    if (!_poSymbol || !m_poHeap)
        return;
    ui32x uiAddress = _poSymbol->GetAddress();
    if (_poSymbol->GetReference() != refGlobal || uiAddress >= m_uiHeapSize)
    {
        VM_REPORT(uiAddress < m_uiHeapSize, "uiAddress<m_uiHeapSize",
                  fn_szFormat("tried to write to heap at %x whereas memory size is %x.", uiAddress, m_uiHeapSize));
        return;
    }
    m_poHeap[uiAddress] = _roArgument;
}

// Turns the symbol indexes left by m_fn_poEmitSymbol into addresses and sizes. It must run once,
// after all functions are compiled: it overwrites the indexes and empties the symbol list, so a
// second run would take addresses for indexes.
void VM_CMemory::m_fn_vLink()
{
    m_bExecDirty = true;
    for (ui32x uiPc = 1; uiPc < m_uiCodePointer && uiPc < m_uiCodeSize; uiPc++)
    {
        VM_CInstruction &roInstruction = m_poCode[uiPc];
        switch (roInstruction.m_iOpcode)
        {
        case VM_EOPCODE_call:
        case VM_EOPCODE_enter:
        case VM_EOPCODE_return:
        case VM_EOPCODE_returnValue:
        case VM_EOPCODE_pushFunction:
            break;
        default:
            continue;
        }
        ui32x uiIndex = (ui32x)roInstruction.m_i32Value;
        const VM_CSymbol *_poSymbol = uiIndex < m_oLinkSymbols.size() ? m_oLinkSymbols[uiIndex] : nullptr;
        if (!_poSymbol)
        {
            ZV_ASSERT(_poSymbol != NULL, "script internal error");
            continue;
        }
        // A missing body is reported here, at each instruction that refers to the function.
        VM_REPORT(_poSymbol->GetInitialized(), "_poSymbol->GetInitialized()",
                  fn_szFormat("function %s declared and not implemented", _poSymbol->GetName()));
        switch (roInstruction.m_iOpcode)
        {
        case VM_EOPCODE_call:
            roInstruction.m_i32Value = (i32x)_poSymbol->GetAddress();
            roInstruction.m_uwExtra = (ui16x)_poSymbol->GetParameterNumber();
            break;
        case VM_EOPCODE_enter:
            VM_REPORT(_poSymbol->GetLocalSize() >= _poSymbol->GetParameterNumber(),
                      "_poSymbol->GetLocalSize()>=_poSymbol->GetParameterNumber()", fn_szFormat("local size %d too small %d", _poSymbol->GetLocalSize(),
                                  _poSymbol->GetParameterNumber()));
            // The local size counts the parameters as well, so they are subtracted here. With a
            // local size of 5 and 2 parameters, enter gets 3, while the return instructions get
            // the full 5.
            roInstruction.m_i32Value = _poSymbol->GetLocalSize() - _poSymbol->GetParameterNumber();
            break;
        case VM_EOPCODE_return:
        case VM_EOPCODE_returnValue:
            roInstruction.m_i32Value = _poSymbol->GetLocalSize();
            break;
        case VM_EOPCODE_pushFunction:
            // The instruction becomes a constant pointer into the code segment, so the function
            // can be stored and called later like a value.
            roInstruction.m_i32Value = (i32x)_poSymbol->GetAddress();
            roInstruction.m_eType = pointert;
            roInstruction.m_ucSegment = VM_ESEGMENT_Code;
            roInstruction.m_uwExtra = (ui16x)_poSymbol->GetLocalSize();
            break;
        }
    }
    m_oLinkSymbols.clear();

    for (VM_CInterface *poInterface : m_oInterfaces)
    {
        for (i32x i = 0; i < poInterface->m_fn_iGetNumMessages(); i++)
        {
            VM_CMessage *poMessage = poInterface->m_fn_poGetMessage(i);
            const VM_CSymbol *poSymbol = poMessage->m_fn_poGetFunctionSymbol();
            if (!poSymbol)
                continue;
            // Messages are bound to addresses in the same step. Address 0 stands for a function
            // without a body, which works because emitted code starts at 1.
            poMessage->m_fn_vSetFunctionPointer(poSymbol->GetInitialized() ? poSymbol->GetAddress() : 0);
            VM_REPORT(poMessage->m_fn_uiGetFunctionPointer() != 0, "m_uiFunctionPointer!=0",
                      fn_szFormat("function %s not implemented", poSymbol->GetName()));
        }
    }
}

// ---- objects ----

ui32x VM_CMemory::m_fn_uiNewObject(ui32x _uiCount, ui32x _uiArraySize)
{
    // Returns 0 on failure: object too large, table full or no memory. A valid handle is never 0,
    // since slot numbers start at 1. Freed slots are reused first, the latest one freed coming
    // first.
    if (_uiCount > VM_C_uiMaxObjectSize)
        return 0;
    ui32x uiSlot;
    if (!m_oFreeObjects.empty())
    {
        uiSlot = m_oFreeObjects.back();
        m_oFreeObjects.pop_back();
    }
    else
    {
        // Keeps the highest slot number at 0xFFFFF, the largest that fits the slot bits of a
        // handle.
        if (m_oObjects.size() >= VM_C_uiSlotMask)
            return 0;
        try
        {
            m_oObjects.push_back(CObject{nullptr, 0, 0, 0, false});
        }
        catch (const std::bad_alloc &)
        {
            return 0; // the block is full
        }
        // Growing the vector can move its storage, so the plain pointer and count kept beside it
        // are refreshed each time.
        m_poObjects = m_oObjects.data();
        m_uiObjectSlots = (ui32x)m_oObjects.size();
        uiSlot = m_uiObjectSlots;
    }
    CObject &roObject = m_oObjects[uiSlot - 1];
    // An empty object still gets one cell, so its pointer is not null, but its count stays 0.
    roObject.m_poValues = Mem_fn_poNewArray<Net_CArgument>(m_poBlock, _uiCount ? _uiCount : 1);
    if (!roObject.m_poValues)
    {
        // The block is full: the slot goes back unused (the free list has room for it: it
        // was just taken from there, or the table grew by it).
        try
        {
            m_oFreeObjects.push_back(uiSlot);
        }
        catch (const std::bad_alloc &)
        {
        }
        return 0;
    }
    // The generation is deliberately not set here: a reused slot has to keep the number that
    // m_fn_bDeleteObject advanced.
    roObject.m_uiCount = _uiCount;
    roObject.m_uiArraySize = _uiArraySize;
    roObject.m_bLive = true;
    m_uiLiveObjects++;
    // Slot 5 in generation 1 gives 0x100005; the same slot in generation 0 gave 5.
    return uiSlot | (roObject.m_uiGeneration << VM_C_uiSlotBits);
}

// Returns false for a handle that names no live object, such as one that was already deleted.
bool VM_CMemory::m_fn_bDeleteObject(ui32x _uiHandle)
{
    CObject *poObject = m_fn_poFindObject(_uiHandle);
    if (!poObject)
        return false;
    // The values are remembered and freed last, when the table entry is already dead and no longer
    // points to them.
    Net_CArgument *poValues = poObject->m_poValues;
    poObject->m_poValues = nullptr;
    poObject->m_uiCount = 0;
    poObject->m_uiArraySize = 0;
    poObject->m_bLive = false;
    // Advancing the generation makes the old handles of this slot stop matching once it is reused.
    // After 2047 it returns to 0, so it stays within its bits.
    poObject->m_uiGeneration = (poObject->m_uiGeneration + 1) & VM_C_uiGenerationMask;
    try
    {
        m_oFreeObjects.push_back(_uiHandle & VM_C_uiSlotMask);
    }
    catch (const std::bad_alloc &)
    {
        // A slot that cannot be listed is not reused; the object itself is still released.
    }
    m_uiLiveObjects--;
    Mem_fn_vDeleteArray(poValues);
    return true;
}

// The returned array still belongs to the object table and is valid only until the object is
// deleted or the objects are released. For an unknown handle the result is null and the count, if
// wanted, is set to 0.
Net_CArgument *VM_CMemory::m_fn_poGetObject(ui32x _uiHandle, ui32x *_puiCount)
{
    CObject *poObject = m_fn_poFindObject(_uiHandle);
    if (_puiCount)
        *_puiCount = poObject ? poObject->m_uiCount : 0;
    return poObject ? poObject->m_poValues : nullptr;
}

// Checks the handle itself: the slot must exist and be live, and its generation must match. Handle
// 0x200003 is accepted only while slot 3 is live in generation 2. A result of 0 can mean a bad
// handle or an object created with array size 0.
ui32x VM_CMemory::m_fn_uiGetArraySize(ui32x _uiHandle) const
{
    ui32x uiSlot = _uiHandle & VM_C_uiSlotMask;
    if (uiSlot == 0 || uiSlot > m_oObjects.size())
        return 0;
    const CObject &roObject = m_oObjects[uiSlot - 1];
    if (!roObject.m_bLive || roObject.m_uiGeneration != ((_uiHandle >> VM_C_uiSlotBits) & VM_C_uiGenerationMask))
        return 0;
    return roObject.m_uiArraySize;
}

// Forgets the generations along with the slots, so the next object gets slot 1 in generation 0
// again. Handles from before this call must not be kept, as they could match new objects.
void VM_CMemory::m_fn_vReleaseObjects()
{
    for (CObject &roObject : m_oObjects)
        Mem_fn_vDeleteArray(roObject.m_poValues);
    m_oObjects.clear();
    m_poObjects = nullptr;
    m_uiObjectSlots = 0;
    m_oFreeObjects.clear();
    m_uiLiveObjects = 0;
}

// ---- natives and the debug position ----

Net_CArgument *VM_CMemory::GetParam(ui32x _uiIndex)
{
    // Added in 64 bits so that a large index cannot wrap around to a valid slot. Index 0 is the
    // slot at m_uiStackIndex.
    ui64x ullSlot = (ui64x)m_uiStackIndex + _uiIndex;
    if (!m_pStack || ullSlot >= m_uiStackSize)
    {
        // Never a pointer outside the stack: a neutral value instead.
        m_oScratchArgument.Reset();
        // This value is shared and reset by the next call that is out of range, so nothing written
        // to it lasts.
        return &m_oScratchArgument;
    }
    return &m_pStack[ullSlot];
}

i32x VM_CMemory::m_fn_iGetCurrentLine() const
{
    // Without a stack there is no debug call, and the line is then 0.
    return m_poDebugCall ? m_poDebugCall->m_fn_iGetCurrentLine() : 0;
}

const char *VM_CMemory::m_fn_szGetCurrentFile() const
{
    return m_poDebugCall ? m_poDebugCall->m_fn_szGetCurrentFile() : nullptr;
}

std::string VM_CMemory::m_fn_strGetCurrentFile() const
{
    // A std::string must not be built from a null pointer, so an unknown file becomes an empty
    // string.
    const char *szFile = m_fn_szGetCurrentFile();
    return szFile ? szFile : "";
}
