// The script debug call stack: which script function runs, from which file and line, with
// which parameters and locals. Driven by the debug instructions of an instrumented program.
#pragma once
#include "platform/Types.h"
#include <string>

class Net_CArgument;

enum
{
    VM_DEBUGGER_STACK = 256,  // call records
    VM_DEBUGGER_MAX_NAMES = 32 // parameters or locals recorded per call
};

struct VM_CDebugCallRecord
{
    const char *m_szFile;
    i32x m_iLine;
    const char *m_szFunction;
    const char *m_a_szParameterName[VM_DEBUGGER_MAX_NAMES];
    ui32x m_a_uiParameterSlot[VM_DEBUGGER_MAX_NAMES]; // stack indexes
    const char *m_a_szLocalName[VM_DEBUGGER_MAX_NAMES];
    ui32x m_a_uiLocalSlot[VM_DEBUGGER_MAX_NAMES];
    i32x m_iNumParameters;
    i32x m_iNumLocals;
    ui32x m_uiParameterBase; // stack index of the first parameter
    ui32x m_uiLocalBase;     // stack index of the first local
};

class VM_CDebugCall
{
public:
    // The records name values by stack index; the stack is read only for dumps.
    VM_CDebugCall(const Net_CArgument *_poStack, ui32x _uiStackSize);

    void m_fn_vPush(const char *_szFunction, ui32x _uiParameterBase, ui32x _uiLocalBase);
    void m_fn_vEnter(i32x _iLine, const char *_szFile);
    void m_fn_vAddParameter(const char *_szName);
    void m_fn_vAddLocal(const char *_szName);
    void m_fn_vSetLine(i32x _iLine);
    void m_fn_vPop();
    void m_fn_vTraceOn() { m_iTraceCounter++; }
    void m_fn_vTraceOff() { m_iTraceCounter--; }
    void m_fn_vStepOn() { m_iStepCounter++; }
    void m_fn_vStepOff() { m_iStepCounter--; }
    void m_fn_vDumpRecord(i32x _iLevel) const;
    void m_fn_vDump() const;

    i32x m_fn_iGetCallDepth() const { return m_iCallDepth; }
    const VM_CDebugCallRecord *m_fn_poGetCurrentCall() const { return m_poCurrentCall; }
    i32x m_fn_iGetCurrentLine() const;
    const char *m_fn_szGetCurrentFile() const;
    bool m_fn_bIsTracing() const { return m_iTraceCounter != 0; }
    bool m_fn_bIsStepping() const { return m_iStepCounter != 0; }
    // Closes records down to a depth: a script call that ends on an error leaves none open.
    void m_fn_vUnwindTo(i32x _iDepth);

private:
    void m_fn_vTrace(const char *_szPrefix) const;

    const Net_CArgument *m_poStack;
    ui32x m_uiStackSize;
    VM_CDebugCallRecord *m_poCurrentCall;
    VM_CDebugCallRecord m_a_oRecords[VM_DEBUGGER_STACK];
    i32x m_iCallDepth;
    i32x m_iStepCounter;
    i32x m_iTraceCounter;
    i32x m_iOverflow; // pushes beyond the last record, not recorded
};
