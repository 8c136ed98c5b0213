// The script virtual machine (VM_CMemory): during compilation the code store the compiler
// emits into, at run time the stack machine over Net_CArgument values that runs the image.
//
// Roles: a compile memory (code segment, globals, string table, interfaces, externals; no
// stack) and a run-time memory (a stack and the debug call stack; the rest comes from the
// image). Script values never hold native addresses: a dynamic value is a handle into the
// machine's own object table (value = handle, extra word = element offset), and a pointer
// value is a segment and an offset; both are checked on every use. A run-time fault is
// reported and ends the script call in progress with an empty result.
//
// The compiler's VM_CSymbol (VM_Symbol.h) is read through GetReference, GetParameterNumber,
// GetLocalSize, GetAddress, GetInitialized, GetName, and for messages GetParameter(i) with
// each parameter's GetTypeId.
#pragma once
#include "basic/Assert.h"
#include "memory/Mem_Block.h"
#include "net/Net_Argument.h"
#include "platform/Types.h"
#include "virtualmachine/VM_Opcodes.h"
#include "virtualmachine/VM_External.h"
#include <string>
#include <vector>

// A report of this machine: the condition as its text reads and the module "VM_CMemory".
#define VM_REPORT(condition, text, message)                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && !(condition))                                               \
            if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, "VM_CMemory", (text), (message)))                   \
                fn_vAssertBreak();                                                                                     \
    } while (0)

class VM_CSymbol;
class VM_CStringTable;
class VM_CDebugCall;

// Sizes the system uses.
enum
{
    VM_C_uiCodeSize = 0x140000,
    VM_C_uiHeapSize = 0x4000,
    VM_C_uiStackSize = 4096,
    VM_C_uiMaxObjectSize = 0xFFFF, // members or elements of one object (element offsets are 16-bit)
    VM_C_iMaxArraySize = 1023,
    VM_C_iImageEmpty = 3,
    VM_C_iImageDamaged = 4,
    VM_C_iImageBusy = 5
};

class VM_CMemory
{
public:
    // Compile memory: zeroed code segment of the given size, heap of the given size, an empty
    // string table and the export interface "<export>" as interface 0; no stack.
    VM_CMemory(Mem_CBlock *_poBlock, ui32x _uiCodeSize, ui32x _uiHeapSize);
    // Run-time memory: a stack of empty values and the debug call stack; code, heap and
    // tables come from the image (or m_fn_vAdoptProgram).
    VM_CMemory(Mem_CBlock *_poBlock, ui32x _uiStackSize);
    ~VM_CMemory();
    VM_CMemory(const VM_CMemory &) = delete;
    VM_CMemory &operator=(const VM_CMemory &) = delete;

    // ---- compile time ----
    void m_fn_vGenerateCodeOff();
    void m_fn_vGenerateCodeOn();
    bool m_fn_bIsGeneratingCode() const { return m_bGenerateCode; }
    // Returns the current heap pointer and advances it by the count; 0 when the heap is full.
    ui32x m_fn_uiAllocHeap(ui32x _uiSize);
    // Emitters write at the code pointer and advance it. They never return null: while
    // emitting is off, or past the code size, they return a scratch instruction.
    VM_CInstruction *m_fn_poEmit(ui32x _uiOpcode, i32x _iValue = 0);
    VM_CInstruction *m_fn_poEmitString(ui32x _uiOpcode, const char *_szText);
    VM_CInstruction *m_fn_poEmitConstant(ui32x _uiOpcode, const Net_CArgument &_roArgument);
    VM_CInstruction *m_fn_poEmitValueExtra(ui32x _uiOpcode, i32x _iValue, ui32x _uiExtra);
    VM_CInstruction *m_fn_poEmitSymbol(ui32x _uiOpcode, const VM_CSymbol *_poSymbol);
    // The instruction before the code pointer (scratch instruction when there is none).
    VM_CInstruction *m_fn_poGetLastInstruction();
    // Stores a value straight into a global (initial values).
    void m_fn_vStoreToSymbol(const VM_CSymbol *_poSymbol, const Net_CArgument &_roArgument);
    // Resolves function references and message addresses; call before saving the image.
    void m_fn_vLink();

    ui32x m_fn_uiGetCodePointer() const { return m_uiCodePointer; }
    ui32x m_fn_uiGetCodeSize() const { return m_uiCodeSize; }
    ui32x m_fn_uiGetHeapPointer() const { return m_uiHeapPointer; }
    ui32x m_fn_uiGetHeapSize() const { return m_uiHeapSize; }
    ui32x m_fn_uiGetStackSize() const { return m_uiStackSize; }
    ui32x m_fn_uiGetStackPointer() const { return m_uiSP; }
    const VM_CInstruction *m_fn_poGetCode() const { return m_poCode; }
    Net_CArgument *m_fn_poGetHeap() { return m_poHeap; }
    Net_CArgument *m_fn_poGetStack() { return m_pStack; }
    VM_CStringTable *m_fn_poGetStringTable() { return m_poStringTable; }

    // ---- external functions, interfaces, exports ----
    i32x m_fn_iAddExternalFunction(VM_CExternalFunction *_poFunction);
    i32x m_fn_iFindExternalFunction(const char *szFunctionName) const;
    i32x m_fn_iGetNumExternalFunctions() const { return m_iNumExternalFunctions; }
    VM_CExternalFunction *m_fn_poGetExternalFunction(i32x _iExternalFunctionIndex) const;
    i32x m_fn_iAddInterface(VM_CInterface *_poInterface);
    i32x m_fn_iGetNumInterfaces() const { return m_iNumInterfaces; }
    VM_CInterface *GetInterface(i32x _iInterfaceIndex) const;
    VM_CInterface *m_fn_poGetExportInterface() const { return GetInterface(0); }
    void m_fn_vAddExport(const VM_CSymbol *_poFunctionSymbol);
    // Binds a native to the external of that exact name; false when no script declares it.
    bool m_fn_bLinkExternalFunction(void *_pOwner, const char *_szName, VM_CExternalCallback _pfnCallback);
    // Runs the exported function of that name; 0 (a wrong name or count is reported and
    // leaves the result empty without running anything).
    i32x m_fn_iCallExported(const char *_szName, ui32x _uiParams, const Net_CArgument *_poArgs, Net_CArgument *_poResult);
    // Argument of the native call in progress (null outside the stack).
    Net_CArgument *GetParam(ui32x _uiIndex);

    // ---- run time ----
    // Runs the script function at the address with the arguments; the result (may be null)
    // receives its return value, or an empty value when the call failed. Returns 0.
    i32x m_fn_iExecute(ui32x _uiFunctionAddress, ui32x _uiNumArgs, const Net_CArgument *_poArgs, Net_CArgument *_poResult);
    // Gives a stack to a memory that has none (a compile memory run in place, as tests do).
    void m_fn_vCreateStack(ui32x _uiStackSize);
    // Moves the program (code, globals, strings, interfaces, externals) of a compile memory
    // into this one, as saving and loading the image would, without a file.
    void m_fn_vAdoptProgram(VM_CMemory &_roCompiled);
    // Limits the jumps, calls and returns one script call may make before it is stopped as a
    // fault; 0 (the default) sets no limit. For runs of images that cannot be trusted to end.
    void m_fn_vSetStepLimit(ui64x _ullSteps) { m_ullStepLimit = _ullSteps; }
    // Number of script faults that ended a call since creation.
    ui32x m_fn_uiGetFaultCount() const { return m_uiFaultCount; }
    // The memory whose script is executing (innermost), or null.
    static VM_CMemory *s_fn_poGetRunning();

    // ---- objects and arrays, for natives ----
    // Values of the live object or array named by the handle, with their count; null when
    // the handle names none.
    Net_CArgument *m_fn_poGetObject(ui32x _uiHandle, ui32x *_puiCount);
    // Array size recorded at creation (0 for objects and unknown handles).
    ui32x m_fn_uiGetArraySize(ui32x _uiHandle) const;
    // Creates an object of empty values (array size 0 for plain objects); its handle, or 0.
    ui32x m_fn_uiNewObject(ui32x _uiCount, ui32x _uiArraySize);
    // Releases an object; false when the handle names none.
    bool m_fn_bDeleteObject(ui32x _uiHandle);
    ui32x m_fn_uiGetLiveObjectCount() const { return m_uiLiveObjects; }

    // ---- debug call stack ----
    VM_CDebugCall *m_fn_poGetDebugCall() { return m_poDebugCall; }
    i32x m_fn_iGetCurrentLine() const;
    const char *m_fn_szGetCurrentFile() const;
    std::string m_fn_strGetCurrentFile() const;

    // ---- compiled image ----
    // 0, or the chunk file's error code when the file cannot be written.
    i32x m_fn_iSaveImage(const char *_szFileName);
    // 0; the chunk file's open error; 3 for an empty program chunk; VM_C_iImageDamaged when
    // the file is damaged (the memory then keeps the program it had); VM_C_iImageBusy while
    // a script runs.
    i32x m_fn_iLoadImage(const char *_szFileName);

private:
    struct CObject
    {
        Net_CArgument *m_poValues;
        ui32x m_uiCount;
        ui32x m_uiArraySize; // 0: no bound recorded (objects)
        ui32x m_uiGeneration;
        bool m_bLive;
    };

    // Code arrays hold one instruction more than their size: an end marker that stops a run
    // falling off the end without a bound check per instruction. Code, globals, the stack and
    // objects come from the machine's block; when it refuses, the size becomes 0 (reported),
    // except with _bExact (the execution copy must match its code), which falls back to the
    // C heap.
    VM_CInstruction *m_fn_poNewCode(ui32x &_ruiCodeSize, bool _bExact = false);
    Net_CArgument *m_fn_poNewValues(ui32x &_ruiCount, const char *_szWhat);
    VM_CInstruction *m_fn_poWrite(ui32x _uiOpcode);
    // Builds the execution copy of the code, where common sequences run as one step.
    void m_fn_vPrepareExecution();
    void m_fn_vReserveCode(ui32x _uiCodeSize);
    void m_fn_vReleaseProgram();
    void m_fn_vReleaseObjects();
    // The live object a handle names: 1-based slot in the low 20 bits, the slot's generation
    // above, so that a handle of a released object never names the object reusing its slot.
    [[gnu::always_inline]] CObject *m_fn_poFindObject(ui32x _uiHandle)
    {
        const ui32x uiSlot = (_uiHandle & 0xFFFFFu) - 1; // slot 0 wraps to a value past every table
        if (uiSlot >= m_uiObjectSlots)
            return nullptr;
        CObject &roObject = m_poObjects[uiSlot];
        if (!roObject.m_bLive || roObject.m_uiGeneration != ((_uiHandle >> 20) & 0x7FFu))
            return nullptr;
        return &roObject;
    }
    void m_fn_vSanitizeCode();
    void m_fn_vFault(const char *_szCondition, const char *_szMessage);

    VM_CDebugCall *m_poDebugCall;
    ui32x m_uiCodeSize;
    ui32x m_uiHeapSize;
    ui32x m_uiStackSize;
    ui32x m_uiHeapPointer;
    ui32x m_uiCodePointer;
    ui32x m_uiSP;
    ui32x m_uiStackIndex;
    VM_CInstruction *m_poCode;
    VM_CInstruction *m_poExec; // what runs: the code with fused sequences, same indexes
    bool m_bExecDirty;         // the code changed since m_poExec was built
    Net_CArgument *m_poHeap;
    Net_CArgument *m_pStack;
    bool m_bGenerateCode;
    bool m_bCompileRole; // the image of a compile memory holds only the code emitted
    i32x m_iNumInterfaces;
    std::vector<VM_CInterface *> m_oInterfaces;
    i32x m_iNumExternalFunctions;
    std::vector<VM_CExternalFunction *> m_dpoExternalFunctions;
    VM_CStringTable *m_poStringTable;
    Mem_CBlock *m_poBlock;

    // Function references of emitted instructions until the link step (the operand value
    // indexes this list while compiling).
    std::vector<const VM_CSymbol *> m_oLinkSymbols;
    VM_CInstruction m_oScratch;
    Net_CArgument m_oScratchArgument;
    std::string m_oConcatenation;

    std::vector<CObject, Mem_TAllocator<CObject>> m_oObjects;
    CObject *m_poObjects;  // m_oObjects.data(), kept beside its size for the lookup on every access
    ui32x m_uiObjectSlots; // m_oObjects.size()
    std::vector<ui32x, Mem_TAllocator<ui32x>> m_oFreeObjects;
    ui32x m_uiLiveObjects;
    ui32x m_uiFaultCount;
    ui64x m_ullStepLimit;
    i32x m_iExecuteDepth;
    VM_CMemory *m_poPreviousRunning;
};
