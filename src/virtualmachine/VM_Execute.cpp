// The execution loop of the script machine: one function, one switch, one case per opcode.
// Values are moved or copied in place on the preallocated stack; every address a script
// forms (stack, globals, code, object elements) is checked before it is used, and a fault
// ends the script call in progress with an empty result.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "virtualmachine/VM_DebugCall.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_StringTable.h"
#include <climits>
#include <cstring>
#include <string>

namespace
{
VM_CMemory *s_poRunning = nullptr;

// Slots at or above the stack pointer are always empty: a push writes into an empty slot.
inline void fn_vSetEmptyRaw(Net_CArgument &_roArg)
{
    _roArg.m_i32Value = 0;
    _roArg.m_eType = eNoType;
    _roArg.m_ui8Segment = 0xFF;
    _roArg.m_ui16Extra = 0;
}

inline void fn_vClear(Net_CArgument &_roArg)
{
    if (_roArg.m_eType == szt)
        _roArg.Reset();
    else
        fn_vSetEmptyRaw(_roArg);
}

inline void fn_vCopyRaw(Net_CArgument &_roTo, const Net_CArgument &_roFrom)
{
    _roTo.m_i32Value = _roFrom.m_i32Value;
    _roTo.m_eType = _roFrom.m_eType;
    _roTo.m_ui8Segment = _roFrom.m_ui8Segment;
    _roTo.m_ui16Extra = _roFrom.m_ui16Extra;
}

// A copy as Net_CArgument assignment makes it (strings get their own pool entry), without
// the call for the common tags.
inline void fn_vCopy(Net_CArgument &_roTo, const Net_CArgument &_roFrom)
{
    ui8x ucFrom = _roFrom.m_eType;
    if (_roTo.m_eType != szt && ucFrom != szt && ucFrom <= dynamict)
        fn_vCopyRaw(_roTo, _roFrom);
    else
        _roTo = _roFrom;
}

// Moves a value whose source slot is being freed: its string changes owner, no copy.
inline void fn_vMove(Net_CArgument &_roTo, Net_CArgument &_roFrom)
{
    if (&_roTo == &_roFrom)
        return;
    if (_roTo.m_eType == szt)
        _roTo.Reset();
    fn_vCopyRaw(_roTo, _roFrom);
    fn_vSetEmptyRaw(_roFrom);
}

inline void fn_vSetInt(Net_CArgument &_roArg, i32x _iValue)
{
    if (_roArg.m_eType == szt)
        _roArg.Reset();
    _roArg.m_i32Value = _iValue;
    _roArg.m_eType = i32t;
}

inline f32x fn_fBits(i32x _iValue)
{
    f32x fValue;
    memcpy(&fValue, &_iValue, 4);
    return fValue;
}

inline i32x fn_iBits(f32x _fValue)
{
    i32x iValue;
    memcpy(&iValue, &_fValue, 4);
    return iValue;
}

// Float to integer truncating toward zero; values that fit no integer give INT_MIN, as the
// x86 conversion instruction does, rather than undefined behaviour.
inline i32x fn_iTruncate(f32x _fValue)
{
    if (_fValue >= -2147483648.0f && _fValue < 2147483648.0f)
        return (i32x)_fValue;
    return INT_MIN;
}

inline const char *fn_szText(const Net_CArgument &_roArg)
{
    return _roArg.m_eType == szt ? _roArg.m_fn_szPeekText() : "";
}
} // namespace

VM_CMemory *VM_CMemory::s_fn_poGetRunning()
{
    return s_poRunning;
}

void VM_CMemory::m_fn_vFault(const char *_szCondition, const char *_szMessage)
{
    m_uiFaultCount++;
    if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
    {
        if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, "VM_CMemory", _szCondition, _szMessage))
            fn_vAssertBreak();
    }
    else
    {
        // Even with assertions off a script fault must leave a trace.
        Log::m_fn_poPrintLine("VM_CMemory: script call ended: %s", _szMessage);
    }
}

i32x VM_CMemory::m_fn_iExecute(ui32x _uiFunctionAddress, ui32x _uiNumArgs, const Net_CArgument *_poArgs,
                               Net_CArgument *_poResult)
{
    if (!m_pStack || !m_poCode || m_uiCodeSize == 0)
    {
        m_fn_vFault("m_pStack && m_poCode", "no program to run");
        if (_poResult)
            _poResult->Reset();
        return 0;
    }
    const ui32x uiOldPC = m_uiCodePointer;
    const ui32x uiOldSP = m_uiSP;
    const ui32x uiOldFrame = m_uiStackIndex;
    const i32x iOldDebugDepth = m_poDebugCall ? m_poDebugCall->m_fn_iGetCallDepth() : 0;

    if ((ui64x)uiOldSP + _uiNumArgs + 2 > m_uiStackSize || (_uiNumArgs && !_poArgs))
    {
        m_fn_vFault("m_uiSP<m_uiStackSize", fn_szFormat("Hungry Heh ? (stack size=%d)", (i32x)m_uiStackSize));
        if (_poResult)
            _poResult->Reset();
        return 0;
    }

    Net_CArgument *const st = m_pStack;
    const ui32x uiStackSize = m_uiStackSize;
    const VM_CInstruction *const code = m_poCode;
    const ui32x uiCodeSize = m_uiCodeSize;
    Net_CArgument *const heap = m_poHeap;
    const ui32x uiHeapSize = m_uiHeapSize;

    ui32x sp = uiOldSP;
    for (ui32x i = 0; i < _uiNumArgs; i++)
        fn_vCopy(st[sp++], _poArgs[i]);
    st[sp].m_i32Value = (i32x)uiOldFrame;
    st[sp].m_eType = pointert;
    st[sp].m_ui8Segment = VM_ESEGMENT_Frame;
    st[sp].m_ui16Extra = 0;
    sp++;
    st[sp].m_i32Value = (i32x)uiOldPC;
    st[sp].m_eType = pointert;
    st[sp].m_ui8Segment = VM_ESEGMENT_Code;
    st[sp].m_ui16Extra = 0;
    sp++;
    ui32x fb = uiOldSP;
    ui32x pc = _uiFunctionAddress;

    VM_CMemory *poPreviousRunning = s_poRunning;
    s_poRunning = this;
    m_iExecuteDepth++;

    const char *szFaultCondition = nullptr;
    const char *szFault = nullptr;

#define VM_SYNC()                                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        m_uiSP = sp;                                                                                                   \
        m_uiStackIndex = fb;                                                                                           \
        m_uiCodePointer = pc;                                                                                          \
    } while (0)
#define VM_FAULT(condition, message)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        szFaultCondition = (condition);                                                                                \
        szFault = (message);                                                                                           \
        goto l_fault;                                                                                                  \
    } while (0)
#define VM_NEED(n)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (sp < (n))                                                                                                  \
            VM_FAULT("m_uiSP>0", fn_szFormat("Wow! How did you do that? (stack size=%d)", (i32x)uiStackSize));         \
    } while (0)
#define VM_ROOM(n)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (sp + (n) > uiStackSize)                                                                                    \
            VM_FAULT("m_uiSP<m_uiStackSize", fn_szFormat("Hungry Heh ? (stack size=%d)", (i32x)uiStackSize));          \
    } while (0)

    // The value a variable operand (plus an index) designates, for reading.
#define VM_READ(dest, ins, index)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        ui64x ullSlot;                                                                                                 \
        switch ((ins).m_ucSegment)                                                                                     \
        {                                                                                                              \
        case VM_ESEGMENT_Heap:                                                                                         \
            ullSlot = (ui64x)(i64x)((i64x)(ins).m_i32Value + (i64x)(index));                                           \
            if (ullSlot >= uiHeapSize)                                                                                 \
                VM_FAULT("uiAddress<m_uiHeapSize",                                                                     \
                         fn_szFormat("tried to read from heap at %x whereas memory size is %x.", (ui32x)ullSlot,       \
                                     uiHeapSize));                                                                     \
            dest = &heap[ullSlot];                                                                                     \
            break;                                                                                                     \
        case VM_ESEGMENT_Frame:                                                                                        \
            ullSlot = (ui64x)((i64x)fb + (i64x)(ins).m_i32Value + (i64x)(index));                                      \
            if (ullSlot >= uiStackSize)                                                                                \
                VM_FAULT("uiAddress<m_uiStackSize",                                                                    \
                         fn_szFormat("Wow! How did you do that? (stack size=%d)", (i32x)uiStackSize));                 \
            dest = &st[ullSlot];                                                                                       \
            break;                                                                                                     \
        case VM_ESEGMENT_Stack:                                                                                        \
            ullSlot = (ui64x)((i64x)sp + (i64x)(ins).m_i32Value + (i64x)(index));                                      \
            if (ullSlot >= uiStackSize)                                                                                \
                VM_FAULT("uiAddress<m_uiStackSize",                                                                    \
                         fn_szFormat("Wow! How did you do that? (stack size=%d)", (i32x)uiStackSize));                 \
            dest = &st[ullSlot];                                                                                       \
            break;                                                                                                     \
        default:                                                                                                       \
            VM_FAULT("segment<3", fn_szFormat("Can't get code pointer values (%d)...", (i32x)(ins).m_ucSegment));     \
        }                                                                                                              \
    } while (0)

    // The same for writing: nothing at or above the stack pointer is written.
#define VM_WRITE(dest, ins, index)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        ui64x ullSlot;                                                                                                 \
        switch ((ins).m_ucSegment)                                                                                     \
        {                                                                                                              \
        case VM_ESEGMENT_Heap:                                                                                         \
            ullSlot = (ui64x)(i64x)((i64x)(ins).m_i32Value + (i64x)(index));                                           \
            if (ullSlot >= uiHeapSize)                                                                                 \
                VM_FAULT("uiAddress<m_uiHeapSize",                                                                     \
                         fn_szFormat("tried to write to heap at %x whereas memory size is %x.", (ui32x)ullSlot,        \
                                     uiHeapSize));                                                                     \
            dest = &heap[ullSlot];                                                                                     \
            break;                                                                                                     \
        case VM_ESEGMENT_Frame:                                                                                        \
        case VM_ESEGMENT_Stack:                                                                                        \
            ullSlot = (ui64x)((i64x)((ins).m_ucSegment == VM_ESEGMENT_Frame ? fb : sp) + (i64x)(ins).m_i32Value +       \
                              (i64x)(index));                                                                          \
            if (ullSlot >= uiStackSize)                                                                                \
                VM_FAULT("uiAddress<m_uiStackSize",                                                                    \
                         fn_szFormat("Hungry Heh ? (stack size=%d)", (i32x)uiStackSize));                              \
            if (ullSlot >= sp)                                                                                         \
                VM_FAULT("uiAddress<m_uiSP", "writing to high in the stack ?");                                        \
            dest = &st[ullSlot];                                                                                       \
            break;                                                                                                     \
        default:                                                                                                       \
            VM_FAULT("segment<3", fn_szFormat("Can't set code pointer values (%d)...", (i32x)(ins).m_ucSegment));     \
        }                                                                                                              \
    } while (0)

    // The value an address value (element address or pointer) designates.
#define VM_ADDRESS(dest, addr, writing)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        const Net_CArgument &roAddr = (addr);                                                                          \
        if (roAddr.m_eType == dynamict)                                                                                \
        {                                                                                                              \
            CObject *poObject = m_fn_poFindObject((ui32x)roAddr.m_i32Value);                                           \
            if (!poObject)                                                                                             \
                VM_FAULT("poObject", roAddr.m_i32Value == 0 ? "null object reference"                                 \
                                                            : fn_szFormat("use of a released object (%x)",             \
                                                                          (ui32x)roAddr.m_i32Value));                  \
            if (roAddr.m_ui16Extra >= poObject->m_uiCount)                                                             \
                VM_FAULT("uiOffset<uiCount", "out of bound");                                                         \
            dest = &poObject->m_poValues[roAddr.m_ui16Extra];                                                          \
        }                                                                                                              \
        else if (roAddr.m_eType == pointert)                                                                           \
        {                                                                                                              \
            VM_CInstruction oAt;                                                                                       \
            oAt.m_i32Value = roAddr.m_i32Value;                                                                        \
            oAt.m_ucSegment = roAddr.m_ui8Segment;                                                                     \
            if (writing)                                                                                               \
                VM_WRITE(dest, oAt, 0);                                                                                \
            else                                                                                                       \
                VM_READ(dest, oAt, 0);                                                                                 \
        }                                                                                                              \
        else                                                                                                           \
            VM_FAULT("arg.m_eType==dynamict", "wrong type ?");                                                        \
    } while (0)

    for (;;)
    {
        if (pc == uiOldPC && sp == uiOldSP + 1)
            break;
        if (pc >= uiCodeSize)
            VM_FAULT("m_uiCodePointer<m_uiCodeSize",
                     fn_szFormat("tried to read from code segment at %x whereas code memory size is %x.", pc,
                                 uiCodeSize));
        const VM_CInstruction &ins = code[pc++];
        switch (ins.m_iOpcode)
        {
        case VM_EOPCODE_nop:
        case VM_EOPCODE_comment:
            break;

        case VM_EOPCODE_pop:
            VM_NEED(1);
            fn_vClear(st[--sp]);
            break;

        case VM_EOPCODE_push:
        {
            VM_ROOM(1);
            if (ins.m_eType != pointert)
            {
                st[sp].m_i32Value = ins.m_i32Value;
                st[sp].m_eType = ins.m_eType;
                st[sp].m_ui8Segment = ins.m_ucSegment;
                st[sp].m_ui16Extra = ins.m_uwExtra;
                sp++;
                break;
            }
            Net_CArgument *poFrom;
            VM_READ(poFrom, ins, 0);
            fn_vCopy(st[sp], *poFrom);
            sp++;
            break;
        }

        case VM_EOPCODE_pushConst:
            VM_ROOM(1);
            st[sp].m_i32Value = ins.m_i32Value;
            st[sp].m_eType = ins.m_eType;
            st[sp].m_ui8Segment = ins.m_ucSegment;
            st[sp].m_ui16Extra = ins.m_uwExtra;
            sp++;
            break;

        case VM_EOPCODE_pushString:
            VM_ROOM(1);
            st[sp].Set_szValue(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            sp++;
            break;

        case VM_EOPCODE_newObject:
        {
            VM_ROOM(1);
            if ((ui32x)ins.m_i32Value > VM_C_uiMaxObjectSize)
                VM_FAULT("uiSize<=VM_C_uiMaxObjectSize", fn_szFormat("wrong object size %d", ins.m_i32Value));
            ui32x uiHandle = m_fn_uiNewObject((ui32x)ins.m_i32Value, 0);
            if (!uiHandle)
                VM_FAULT("uiHandle", "too many objects");
            st[sp].m_i32Value = (i32x)uiHandle;
            st[sp].m_eType = dynamict;
            sp++;
            break;
        }

        case VM_EOPCODE_newArray:
        {
            VM_NEED(1);
            i32x iArraySize = st[sp - 1].m_i32Value;
            if (iArraySize <= 0 || iArraySize > VM_C_iMaxArraySize)
            {
                ZV_ASSERT(iArraySize > 0, fn_szFormat("wrong array size %d", iArraySize));
                ZV_ASSERT(iArraySize < 1024, fn_szFormat("wrong array size %d", iArraySize));
                // Larger arrays still work; a size that names no memory ends the call.
                if (iArraySize <= 0 || (ui32x)iArraySize > VM_C_uiMaxObjectSize)
                    VM_FAULT("iArraySize>0", fn_szFormat("wrong array size %d", iArraySize));
            }
            ui32x uiHandle = m_fn_uiNewObject((ui32x)iArraySize, (ui32x)iArraySize);
            if (!uiHandle)
                VM_FAULT("uiHandle", "too many objects");
            fn_vClear(st[sp - 1]);
            st[sp - 1].m_i32Value = (i32x)uiHandle;
            st[sp - 1].m_eType = dynamict;
            break;
        }

        case VM_EOPCODE_pushIndexed:
        {
            VM_NEED(1);
            Net_CArgument *poFrom;
            VM_READ(poFrom, ins, st[sp - 1].m_i32Value);
            fn_vCopy(st[sp - 1], *poFrom);
            break;
        }

        case VM_EOPCODE_pushObject:
        {
            VM_ROOM(1);
            i32x iHandle = ins.m_i32Value;
            if (ins.m_eType == pointert)
            {
                Net_CArgument *poFrom;
                VM_READ(poFrom, ins, 0);
                iHandle = poFrom->m_i32Value;
            }
            st[sp].m_i32Value = iHandle;
            st[sp].m_eType = dynamict;
            sp++;
            break;
        }

        case VM_EOPCODE_addFrame:
            VM_NEED(1);
            st[sp - 1].m_i32Value = (i32x)((ui32x)st[sp - 1].m_i32Value + fb);
            break;

        case VM_EOPCODE_call:
        case VM_EOPCODE_callPointer:
        {
            ui32x uiTarget = (ui32x)ins.m_i32Value;
            if (ins.m_iOpcode == VM_EOPCODE_callPointer)
            {
                Net_CArgument *poPointer;
                VM_READ(poPointer, ins, 0);
                if (poPointer->m_eType != pointert && poPointer->m_eType != eNoType)
                    VM_FAULT("arg.m_eType==eNoType||arg.m_eType==pointert", "wrong type ?");
                // Only the offset counts: function pointers read from an image have lost their segment.
                uiTarget = (ui32x)poPointer->m_i32Value;
            }
            ui32x uiParams = ins.m_uwExtra;
            if (uiTarget == 0 || uiTarget >= uiCodeSize)
                VM_FAULT("uiTarget<m_uiCodeSize",
                         fn_szFormat("tried to read from code segment at %x whereas code memory size is %x.",
                                     uiTarget, uiCodeSize));
            VM_NEED(uiParams);
            VM_ROOM(2);
            st[sp].m_i32Value = (i32x)fb;
            st[sp].m_eType = pointert;
            st[sp].m_ui8Segment = VM_ESEGMENT_Frame;
            st[sp + 1].m_i32Value = (i32x)pc;
            st[sp + 1].m_eType = pointert;
            st[sp + 1].m_ui8Segment = VM_ESEGMENT_Code;
            fb = sp - uiParams;
            sp += 2;
            pc = uiTarget;
            break;
        }

        case VM_EOPCODE_enter:
        {
            ui32x uiLocals = (ui32x)ins.m_i32Value;
            if (uiLocals >= 256)
                VM_FAULT("iNum<256", "maybe a bug in vm");
            VM_NEED(2);
            VM_ROOM(uiLocals);
            if (uiLocals)
            {
                Net_CArgument oFrame, oReturn;
                fn_vCopyRaw(oFrame, st[sp - 2]);
                fn_vCopyRaw(oReturn, st[sp - 1]);
                fn_vSetEmptyRaw(st[sp - 2]);
                fn_vSetEmptyRaw(st[sp - 1]);
                fn_vCopyRaw(st[sp - 2 + uiLocals], oFrame);
                fn_vCopyRaw(st[sp - 1 + uiLocals], oReturn);
                // The temporaries own nothing any more.
                fn_vSetEmptyRaw(oFrame);
                fn_vSetEmptyRaw(oReturn);
                sp += uiLocals;
            }
            break;
        }

        case VM_EOPCODE_callExternal:
        {
            i32x iIndex = ins.m_i32Value;
            ui32x uiArgs = ins.m_uwExtra;
            if (iIndex < 0 || iIndex >= m_iNumExternalFunctions)
                VM_FAULT("_iExternalFunctionIndex<m_iNumExternalFunctions",
                         fn_szFormat("index %d out of range %d", iIndex, m_iNumExternalFunctions));
            VM_CExternalFunction *poFunction = m_dpoExternalFunctions[iIndex];
            if (!poFunction)
                VM_FAULT("poFunction", "Could not retreive external fucntion");
            VM_NEED(uiArgs);
            Net_CArgument oResult;
            VM_CExternalCallback pfnCallback = poFunction->m_fn_GetCallback();
            if (pfnCallback)
            {
                VM_SYNC();
                m_uiStackIndex = sp - uiArgs;
                pfnCallback(poFunction->m_fn_pGetOwner(), this, uiArgs, &st[sp - uiArgs], &oResult);
                m_uiStackIndex = fb;
                if (m_uiSP != sp)
                    VM_FAULT("oldSP == m_uiSP", fn_szFormat("pb with stack %d/%d", (i32x)sp, (i32x)m_uiSP));
                ui8x ucType = oResult.m_eType;
                ZV_ASSERT(((ucType == eNoType) || (ucType == szt) || (ucType == i32t) || (ucType == f32t) ||
                           (ucType == dynamict)),
                          "wrong type");
            }
            else
            {
                ZV_ASSERT(pfnCallback != NULL,
                          fn_szFormat("pas de callback for function '%s'", poFunction->GetName()));
            }
            for (ui32x i = 0; i < uiArgs; i++)
                fn_vClear(st[--sp]);
            fn_vMove(st[sp], oResult);
            sp++;
            break;
        }

        case VM_EOPCODE_return:
        case VM_EOPCODE_returnValue:
        {
            Net_CArgument oResult;
            if (ins.m_iOpcode == VM_EOPCODE_returnValue)
            {
                VM_NEED(1);
                fn_vMove(oResult, st[--sp]);
            }
            ui32x uiSlots = (ui32x)ins.m_i32Value;
            VM_NEED(2);
            ui32x uiReturn = (ui32x)st[sp - 1].m_i32Value;
            ui32x uiFrame = (ui32x)st[sp - 2].m_i32Value;
            fn_vClear(st[sp - 1]);
            fn_vClear(st[sp - 2]);
            sp -= 2;
            if (uiFrame > uiStackSize)
                VM_FAULT("uiFrame<m_uiStackSize", fn_szFormat("Wow! How did you do that? (stack size=%d)",
                                                              (i32x)uiStackSize));
            VM_NEED(uiSlots);
            for (ui32x i = 0; i < uiSlots; i++)
                fn_vClear(st[--sp]);
            fn_vMove(st[sp], oResult);
            sp++;
            pc = uiReturn;
            fb = uiFrame;
            break;
        }

        case VM_EOPCODE_pushFunction:
            VM_ROOM(1);
            st[sp].m_i32Value = ins.m_i32Value;
            st[sp].m_eType = pointert;
            st[sp].m_ui8Segment = VM_ESEGMENT_Code;
            st[sp].m_ui16Extra = ins.m_uwExtra;
            sp++;
            break;

        case VM_EOPCODE_jump:
            pc = (ui32x)ins.m_i32Value;
            break;

        case VM_EOPCODE_jumpIfFalse:
            VM_NEED(1);
            if (st[sp - 1].m_i32Value == 0)
                pc = (ui32x)ins.m_i32Value;
            fn_vClear(st[--sp]);
            break;

        case VM_EOPCODE_jumpIfTrue:
            VM_NEED(1);
            if (st[sp - 1].m_i32Value != 0)
                pc = (ui32x)ins.m_i32Value;
            fn_vClear(st[--sp]);
            break;

        case VM_EOPCODE_store:
        {
            VM_NEED(1);
            Net_CArgument *poTo;
            VM_WRITE(poTo, ins, 0);
            fn_vMove(*poTo, st[--sp]);
            break;
        }

        case VM_EOPCODE_storeIndexed:
        {
            VM_NEED(2);
            Net_CArgument *poTo;
            VM_WRITE(poTo, ins, st[sp - 2].m_i32Value);
            fn_vMove(*poTo, st[--sp]);
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_storeReference:
        {
            VM_NEED(2);
            Net_CArgument *poTo;
            VM_ADDRESS(poTo, st[sp - 2], true);
            fn_vMove(*poTo, st[--sp]);
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_delete:
        {
            VM_NEED(1);
            Net_CArgument &roTop = st[sp - 1];
            if (roTop.m_i32Value != 0)
            {
                if (roTop.m_eType != dynamict && roTop.m_eType != i32t)
                    VM_FAULT("arg.m_eType==dynamict", "not a dynamic value");
                if (!m_fn_bDeleteObject((ui32x)roTop.m_i32Value))
                    VM_FAULT("poObject", fn_szFormat("use of a released object (%x)", (ui32x)roTop.m_i32Value));
            }
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_dereference:
        {
            VM_NEED(1);
            Net_CArgument *poFrom;
            VM_ADDRESS(poFrom, st[sp - 1], false);
            fn_vCopy(st[sp - 1], *poFrom);
            break;
        }

        case VM_EOPCODE_addString:
        {
            VM_NEED(2);
            std::string oText = fn_szText(st[sp - 2]);
            oText += fn_szText(st[sp - 1]);
            if (st[sp - 2].m_eType != szt)
                fn_vSetEmptyRaw(st[sp - 2]);
            st[sp - 2].Set_szValue(oText.c_str());
            fn_vClear(st[--sp]);
            break;
        }

#define VM_BINARY_INT(expr)                                                                                            \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        const ui32x a = (ui32x)st[sp - 2].m_i32Value;                                                                  \
        const ui32x b = (ui32x)st[sp - 1].m_i32Value;                                                                  \
        st[sp - 2].m_i32Value = (i32x)(expr);                                                                          \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
#define VM_BINARY_FLOAT(expr)                                                                                          \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        const f32x a = fn_fBits(st[sp - 2].m_i32Value);                                                                \
        const f32x b = fn_fBits(st[sp - 1].m_i32Value);                                                                \
        st[sp - 2].m_i32Value = fn_iBits(expr);                                                                        \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }

        case VM_EOPCODE_addInt:
            VM_BINARY_INT(a + b)
        case VM_EOPCODE_subInt:
            VM_BINARY_INT(a - b)
        case VM_EOPCODE_mulInt:
            VM_BINARY_INT(a * b)
        case VM_EOPCODE_addFloat:
            VM_BINARY_FLOAT(a + b)
        case VM_EOPCODE_subFloat:
            VM_BINARY_FLOAT(a - b)
        case VM_EOPCODE_mulFloat:
            VM_BINARY_FLOAT(a * b)
        case VM_EOPCODE_divFloat:
            VM_BINARY_FLOAT(a / b)
        case VM_EOPCODE_or:
            VM_BINARY_INT(a | b)
        case VM_EOPCODE_and:
            VM_BINARY_INT(a & b)
        case VM_EOPCODE_xor:
        case VM_EOPCODE_xor2:
            VM_BINARY_INT(a ^ b)
        case VM_EOPCODE_logicalOr:
            VM_BINARY_INT((a != 0 || b != 0) ? 1 : 0)
        case VM_EOPCODE_logicalAnd:
            VM_BINARY_INT((a != 0 && b != 0) ? 1 : 0)

        case VM_EOPCODE_divInt:
        case VM_EOPCODE_modInt:
        {
            VM_NEED(2);
            const i32x a = st[sp - 2].m_i32Value;
            const i32x b = st[sp - 1].m_i32Value;
            if (b == 0)
                VM_FAULT("iDivisor!=0", ins.m_iOpcode == VM_EOPCODE_divInt ? "integer division by zero"
                                                                            : "integer remainder by zero");
            i32x r;
            if (b == -1)
                r = ins.m_iOpcode == VM_EOPCODE_divInt ? (i32x)(0u - (ui32x)a) : 0; // INT_MIN / -1 wraps
            else
                r = ins.m_iOpcode == VM_EOPCODE_divInt ? a / b : a % b;
            st[sp - 2].m_i32Value = r;
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_element:
        {
            VM_NEED(2);
            Net_CArgument &roAddress = st[sp - 2];
            if (roAddress.m_eType != dynamict)
                VM_FAULT("arg.m_eType==dynamict", "not a dynamic value");
            CObject *poObject = m_fn_poFindObject((ui32x)roAddress.m_i32Value);
            if (!poObject)
                VM_FAULT("poObject", roAddress.m_i32Value == 0 ? "null object reference"
                                                               : fn_szFormat("use of a released object (%x)",
                                                                             (ui32x)roAddress.m_i32Value));
            // The bound is kept in the object, not in element 0, so no store can lift it.
            ui64x ullOffset = (ui64x)roAddress.m_ui16Extra + (ui64x)(ui32x)st[sp - 1].m_i32Value;
            if (ullOffset >= poObject->m_uiCount)
                VM_FAULT("(ui32x)m_pStack[m_uiSP-1].arg.m_i32Value<(ui32x)m_pStack[m_uiSP-2].arg.m_doArgs->Get_"
                         "LocalSize()",
                         "out of bound");
            roAddress.m_ui16Extra = (ui16x)ullOffset;
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_castInt:
        {
            VM_NEED(1);
            Net_CArgument &roTop = st[sp - 1];
            if (roTop.m_eType == f32t)
                fn_vSetInt(roTop, fn_iTruncate(fn_fBits(roTop.m_i32Value)));
            else if (roTop.m_eType != i32t)
            {
                fn_vClear(roTop);
                fn_vSetInt(roTop, 0);
            }
            break;
        }

        case VM_EOPCODE_castFloat:
        {
            VM_NEED(1);
            Net_CArgument &roTop = st[sp - 1];
            if (roTop.m_eType == i32t)
                roTop.m_i32Value = fn_iBits((f32x)roTop.m_i32Value);
            else if (roTop.m_eType != f32t)
            {
                fn_vClear(roTop);
                roTop.m_i32Value = 0;
            }
            roTop.m_eType = f32t;
            break;
        }

#define VM_COMPARE_INT(op)                                                                                             \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        fn_vSetInt(st[sp - 2], st[sp - 2].m_i32Value op st[sp - 1].m_i32Value ? 1 : 0);                               \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
#define VM_COMPARE_FLOAT(op)                                                                                           \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        fn_vSetInt(st[sp - 2], fn_fBits(st[sp - 2].m_i32Value) op fn_fBits(st[sp - 1].m_i32Value) ? 1 : 0);           \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
#define VM_COMPARE_STRING(op)                                                                                          \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        i32x iOrder = strcmp(fn_szText(st[sp - 2]), fn_szText(st[sp - 1]));                                           \
        fn_vSetInt(st[sp - 2], iOrder op 0 ? 1 : 0);                                                                   \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }

        case VM_EOPCODE_eqInt:
            VM_COMPARE_INT(==)
        case VM_EOPCODE_neInt:
            VM_COMPARE_INT(!=)
        case VM_EOPCODE_gtInt:
            VM_COMPARE_INT(>)
        case VM_EOPCODE_ltInt:
            VM_COMPARE_INT(<)
        case VM_EOPCODE_geInt:
            VM_COMPARE_INT(>=)
        case VM_EOPCODE_leInt:
            VM_COMPARE_INT(<=)
        case VM_EOPCODE_eqFloat:
            VM_COMPARE_FLOAT(==)
        case VM_EOPCODE_neFloat:
            VM_COMPARE_FLOAT(!=)
        case VM_EOPCODE_gtFloat:
            VM_COMPARE_FLOAT(>)
        case VM_EOPCODE_ltFloat:
            VM_COMPARE_FLOAT(<)
        case VM_EOPCODE_geFloat:
            VM_COMPARE_FLOAT(>=)
        case VM_EOPCODE_leFloat:
            VM_COMPARE_FLOAT(<=)
        case VM_EOPCODE_eqString:
            VM_COMPARE_STRING(==)
        case VM_EOPCODE_neString:
            VM_COMPARE_STRING(!=)
        case VM_EOPCODE_gtString:
            VM_COMPARE_STRING(>)
        case VM_EOPCODE_ltString:
            VM_COMPARE_STRING(<)
        case VM_EOPCODE_geString:
            VM_COMPARE_STRING(>=)
        case VM_EOPCODE_leString:
            VM_COMPARE_STRING(<=)

        case VM_EOPCODE_notInt:
            VM_NEED(1);
            fn_vSetInt(st[sp - 1], st[sp - 1].m_i32Value == 0 ? 1 : 0);
            break;

        case VM_EOPCODE_notFloat:
            VM_NEED(1);
            fn_vSetInt(st[sp - 1], fn_fBits(st[sp - 1].m_i32Value) == 0.0f ? 1 : 0);
            break;

        case VM_EOPCODE_complement:
            VM_NEED(1);
            fn_vSetInt(st[sp - 1], ~st[sp - 1].m_i32Value);
            break;

        case VM_EOPCODE_negInt:
            VM_NEED(1);
            st[sp - 1].m_i32Value = (i32x)(0u - (ui32x)st[sp - 1].m_i32Value);
            break;

        case VM_EOPCODE_negFloat:
            VM_NEED(1);
            st[sp - 1].m_i32Value = fn_iBits(-fn_fBits(st[sp - 1].m_i32Value));
            break;

        case VM_EOPCODE_assertFailed:
            VM_NEED(1);
            if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
            {
                const char *szText = fn_szText(st[sp - 1]);
                if (fn_bAssertGeneral(ASSERT_C_iKindAssert, ins.m_i32Value,
                                      m_poStringTable->m_fn_szGet(ins.m_uwExtra), szText, szText))
                    fn_vAssertBreak();
            }
            fn_vClear(st[--sp]);
            break;

        case VM_EOPCODE_line:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vSetLine(ins.m_i32Value);
            break;

        case VM_EOPCODE_traceEnter:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vEnter(ins.m_i32Value, m_poStringTable->m_fn_szGet(ins.m_uwExtra));
            break;

        case VM_EOPCODE_debugPush:
            // Before enter: the parameters start at the frame base and the saved frame base
            // sits where the first local will be.
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vPush(m_poStringTable->m_fn_szGet(ins.m_i32Value), fb, sp >= 2 ? sp - 2 : 0);
            break;

        case VM_EOPCODE_debugParameter:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vAddParameter(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            break;

        case VM_EOPCODE_debugLocal:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vAddLocal(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            break;

        case VM_EOPCODE_debugPop:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vPop();
            break;

        case VM_EOPCODE_checkpoint:
        case VM_EOPCODE_breakpoint:
        {
            const char *szFile = m_fn_szGetCurrentFile();
            Log::m_fn_poSetLocation(m_fn_iGetCurrentLine(), szFile ? szFile : "");
            Log::m_fn_poPrintLine(ins.m_iOpcode == VM_EOPCODE_checkpoint ? "checkpoint" : "breakpoint");
            // No debugger to break into: execution goes on with the next instruction.
            if (ins.m_iOpcode == VM_EOPCODE_checkpoint && m_poDebugCall)
                m_poDebugCall->m_fn_vDump();
            break;
        }

        case VM_EOPCODE_traceOn:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vTraceOn();
            break;
        case VM_EOPCODE_traceOff:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vTraceOff();
            break;
        case VM_EOPCODE_stepOn:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vStepOn();
            break;
        case VM_EOPCODE_stepOff:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vStepOff();
            break;

        case VM_EOPCODE_printValue:
        {
            VM_NEED(1);
            const Net_CArgument &roTop = st[sp - 1];
            if (roTop.m_eType == szt)
                Log::m_fn_poPrint("Sortie: %s\n", roTop.m_fn_szPeekText());
            else if (roTop.m_eType == i32t)
                Log::m_fn_poPrint("Sortie: %d\n", roTop.m_i32Value);
            else if (roTop.m_eType == f32t)
                Log::m_fn_poPrint("Sortie: %f\n", (double)fn_fBits(roTop.m_i32Value));
            fn_vClear(st[--sp]);
            break;
        }

        default:
            VM_FAULT("opcode<=81", "opcode does not exist");
        }
    }

    // Normal end: the function returned to where it was entered, its result on top.
    if (_poResult)
        fn_vMove(*_poResult, st[sp - 1]);
    fn_vClear(st[--sp]);
    m_uiSP = sp;
    m_uiStackIndex = uiOldFrame;
    m_uiCodePointer = uiOldPC;
    ZV_ASSERT(uiOldSP == m_uiSP, fn_szFormat("pb with stack %d/%d", (i32x)uiOldSP, (i32x)m_uiSP));
    m_iExecuteDepth--;
    s_poRunning = poPreviousRunning;
    return 0;

l_fault:
    m_fn_vFault(szFaultCondition, szFault);
    // Whatever the call left on the stack goes; the caller's values stay where they were.
    while (sp > uiOldSP)
        fn_vClear(st[--sp]);
    m_uiSP = uiOldSP;
    m_uiStackIndex = uiOldFrame;
    m_uiCodePointer = uiOldPC;
    if (m_poDebugCall)
        m_poDebugCall->m_fn_vUnwindTo(iOldDebugDepth);
    if (_poResult)
        _poResult->Reset();
    m_iExecuteDepth--;
    s_poRunning = poPreviousRunning;
    return 0;

#undef VM_SYNC
#undef VM_FAULT
#undef VM_NEED
#undef VM_ROOM
#undef VM_READ
#undef VM_WRITE
#undef VM_ADDRESS
#undef VM_BINARY_INT
#undef VM_BINARY_FLOAT
#undef VM_COMPARE_INT
#undef VM_COMPARE_FLOAT
#undef VM_COMPARE_STRING
}
