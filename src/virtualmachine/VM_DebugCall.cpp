// The script debug call stack: call records opened and closed by the debug instructions,
// trace and step lines, and dumps of parameters and locals to the log.
#include "virtualmachine/VM_DebugCall.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "net/Net_Argument.h"
#include <cstring>
#include <string>

namespace
{
// Keeps the script's open calls as a stack of fixed records, with m_poCurrentCall on the innermost
// one or null when none is open. A push opens a record, the enter, parameter, local and line calls
// fill it, and a pop clears it. Calls nested past the 256 records only raise m_iOverflow, and
// while it is non-zero the filling calls leave the records alone. A non-zero trace or step counter
// logs the call path on entry and exit; dumps look values up in the machine's stack by slot.
const char *fn_szText(const char *_szText)
{
    return _szText ? _szText : "";
}
} // namespace

VM_CDebugCall::VM_CDebugCall(const Net_CArgument *_poStack, ui32x _uiStackSize)
    : m_poStack(_poStack), m_uiStackSize(_uiStackSize), m_poCurrentCall(nullptr), m_iCallDepth(0), m_iStepCounter(0),
      m_iTraceCounter(0), m_iOverflow(0)
{
    // Records are cleared when they open: only the open ones are ever read.
}

void VM_CDebugCall::m_fn_vPush(const char *_szFunction, ui32x _uiParameterBase, ui32x _uiLocalBase)
{
    // With 256 records open, m_poCurrentCall stays on the last of them, which belongs to a
    // shallower call than the one starting here.
    if (m_iCallDepth >= VM_DEBUGGER_STACK)
    {
        ZV_ASSERT(m_iCallDepth<VM_DEBUGGER_STACK, "call stack too small");
        // Deeper calls are not recorded; their pops are counted off first.
        m_iOverflow++;
        return;
    }
    VM_CDebugCallRecord *poRecord = &m_a_oRecords[m_iCallDepth++];
    memset(poRecord, 0, sizeof(*poRecord));
    // The pointer is kept, not the text, so the name has to outlive the record.
    poRecord->m_szFunction = _szFunction;
    poRecord->m_uiParameterBase = _uiParameterBase;
    poRecord->m_uiLocalBase = _uiLocalBase;
    m_poCurrentCall = poRecord;
}

// Needs an open record, since it reads m_poCurrentCall unchecked; both callers test for one first.
// A script function b called from a, with the entry prefix, ends the line in "/a/b".
void VM_CDebugCall::m_fn_vTrace(const char *_szPrefix) const
{
    std::string oLine = _szPrefix;
    for (i32x i = 0; i < m_iCallDepth; i++)
    {
        oLine += "/";
        oLine += fn_szText(m_a_oRecords[i].m_szFunction);
    }
    Log::m_fn_poSetLocation(m_poCurrentCall->m_iLine, fn_szText(m_poCurrentCall->m_szFile));
    Log::m_fn_poPrintStringLine(oLine.c_str());
}

void VM_CDebugCall::m_fn_vEnter(i32x _iLine, const char *_szFile)
{
    // During overflow this returns without a report, because the assertion below holds then; it
    // fires for an empty stack.
    if (!m_poCurrentCall || m_iOverflow)
    {
        ZV_ASSERT(m_poCurrentCall!=NULL, "stack is empty");
        return;
    }
    m_poCurrentCall->m_iLine = _iLine;
    m_poCurrentCall->m_szFile = _szFile;
    if (m_iTraceCounter != 0 || m_iStepCounter != 0)
        m_fn_vTrace("\t -> ");
}

void VM_CDebugCall::m_fn_vAddParameter(const char *_szName)
{
    if (!m_poCurrentCall || m_iOverflow)
    {
        ZV_ASSERT(m_poCurrentCall!=NULL, "stack is empty");
        return;
    }
    i32x iIndex = m_poCurrentCall->m_iNumParameters;
    // Names beyond the 32nd are dropped, so a dump shows the first 32.
    if (iIndex >= VM_DEBUGGER_MAX_NAMES)
        return;
    m_poCurrentCall->m_a_szParameterName[iIndex] = _szName;
    // Names take slots in the order they arrive: with base 18 the third parameter gets slot 20.
    m_poCurrentCall->m_a_uiParameterSlot[iIndex] = m_poCurrentCall->m_uiParameterBase + iIndex;
    m_poCurrentCall->m_iNumParameters++;
}

void VM_CDebugCall::m_fn_vAddLocal(const char *_szName)
{
    if (!m_poCurrentCall || m_iOverflow)
    {
        ZV_ASSERT(m_poCurrentCall!=NULL, "stack is empty");
        return;
    }
    i32x iIndex = m_poCurrentCall->m_iNumLocals;
    if (iIndex >= VM_DEBUGGER_MAX_NAMES)
        return;
    m_poCurrentCall->m_a_szLocalName[iIndex] = _szName;
    m_poCurrentCall->m_a_uiLocalSlot[iIndex] = m_poCurrentCall->m_uiLocalBase + iIndex;
    m_poCurrentCall->m_iNumLocals++;
}

void VM_CDebugCall::m_fn_vSetLine(i32x _iLine)
{
    if (!m_poCurrentCall || m_iOverflow)
    {
        ZV_ASSERT(m_poCurrentCall!=NULL, "stack is empty");
        return;
    }
    m_poCurrentCall->m_iLine = _iLine;
    if (m_iStepCounter != 0)
    {
        Log::m_fn_poSetLocation(_iLine, fn_szText(m_poCurrentCall->m_szFile));
        Log::m_fn_poPrint("%s(%d):\t *step*\n", fn_szText(m_poCurrentCall->m_szFile), _iLine);
    }
}

void VM_CDebugCall::m_fn_vPop()
{
    // Calls close in reverse order, so the unrecorded ones end first: at 258 nested calls the
    // first two pops just lower the counter from 2 to 0.
    if (m_iOverflow)
    {
        m_iOverflow--;
        return;
    }
    if (!m_poCurrentCall)
    {
        ZV_ASSERT(m_poCurrentCall!=NULL, "stack is empty");
        return;
    }
    // Traced before the record is wiped, as the path and location are read from it.
    if (m_iTraceCounter != 0 || m_iStepCounter != 0)
        m_fn_vTrace("\t <- ");
    memset(m_poCurrentCall, 0, sizeof(*m_poCurrentCall));
    m_iCallDepth--;
    m_poCurrentCall = m_iCallDepth > 0 ? &m_a_oRecords[m_iCallDepth - 1] : nullptr;
}

void VM_CDebugCall::m_fn_vUnwindTo(i32x _iDepth)
{
    m_iOverflow = 0;
    // A depth at or above the current one closes nothing.
    while (m_iCallDepth > _iDepth && m_iCallDepth > 0)
    {
        m_iCallDepth--;
        memset(&m_a_oRecords[m_iCallDepth], 0, sizeof(VM_CDebugCallRecord));
    }
    m_poCurrentCall = m_iCallDepth > 0 ? &m_a_oRecords[m_iCallDepth - 1] : nullptr;
}

static void s_fn_vDumpValue(const char *_szName, const Net_CArgument *_poValue)
{
    _szName = fn_szText(_szName);
    if (!_poValue)
    {
        Log::m_fn_poPrint("%s:0x%X\n", _szName, 0u);
        return;
    }
    switch (_poValue->m_eType)
    {
    case szt:
        Log::m_fn_poPrint("%s:%s\n", _szName, _poValue->m_fn_szPeekText());
        break;
    case i32t:
        Log::m_fn_poPrint("%s:%d\n", _szName, _poValue->m_i32Value);
        break;
    case f32t:
    {
        f32x fValue;
        // The field holds the float's bit pattern, so it is copied, not converted.
        memcpy(&fValue, &_poValue->m_i32Value, 4);
        Log::m_fn_poPrint("%s:%f\n", _szName, (double)fValue);
        break;
    }
    default:
        Log::m_fn_poPrint("%s:0x%X\n", _szName, (ui32x)_poValue->m_i32Value);
        break;
    }
}

void VM_CDebugCall::m_fn_vDumpRecord(i32x _iLevel) const
{
    if (_iLevel < 0 || _iLevel >= m_iCallDepth)
        return;
    const VM_CDebugCallRecord &roRecord = m_a_oRecords[_iLevel];
    Log::m_fn_poPrint("%s(%i):%s <level:%d>\n", fn_szText(roRecord.m_szFile), roRecord.m_iLine,
                      fn_szText(roRecord.m_szFunction), _iLevel);
    auto fn_poValue = [this](ui32x _uiSlot) -> const Net_CArgument * {
        // A slot outside the stack gives null, which prints as 0x0.
        return (m_poStack && _uiSlot < m_uiStackSize) ? &m_poStack[_uiSlot] : nullptr;
    };
    for (i32x i = 0; i < roRecord.m_iNumLocals; i++)
        s_fn_vDumpValue(roRecord.m_a_szLocalName[i], fn_poValue(roRecord.m_a_uiLocalSlot[i]));
    for (i32x i = 0; i < roRecord.m_iNumParameters; i++)
        s_fn_vDumpValue(roRecord.m_a_szParameterName[i], fn_poValue(roRecord.m_a_uiParameterSlot[i]));
}

void VM_CDebugCall::m_fn_vDump() const
{
    // Innermost call first.
    for (i32x i = m_iCallDepth - 1; i >= 0; i--)
        m_fn_vDumpRecord(i);
}

i32x VM_CDebugCall::m_fn_iGetCurrentLine() const
{
    return m_poCurrentCall ? m_poCurrentCall->m_iLine : 0;
}

const char *VM_CDebugCall::m_fn_szGetCurrentFile() const
{
    return m_poCurrentCall ? m_poCurrentCall->m_szFile : nullptr;
}
