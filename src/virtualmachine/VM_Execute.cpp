// The execution loop of the script machine: one function, one switch, one case per opcode
// and per fused step (common instruction sequences run as one, built once per program).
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
// Runs script functions on a preallocated stack of eight-byte values. m_fn_vPrepareExecution
// copies the program and turns frequent instruction sequences into fused opcodes; m_fn_iExecute
// then copies the arguments in, builds a frame and steps through that copy until the entered
// function returns. Stack pointer, frame base and instruction pointer live in locals and go back
// to the members around host callbacks and at the end. A string's pool entry belongs to one value,
// so slots are moved, copied and cleared through the small helpers below. A failed check jumps to
// l_fault, which reports it, unwinds the stack and gives an empty result.
VM_CMemory *s_poRunning = nullptr;

// A value is eight bytes (value, tag, segment, extra): copies move them as one word.
constexpr ui64x VM_C_ullEmpty = 0xFFull << 40; // value 0, eNoType, segment 0xFF, extra 0

// A fixed eight-byte copy reads the whole value without breaking the aliasing rules, and the
// compiler can turn it into one load. The word itself owns nothing: when the value was a string,
// the word still names its pool entry, so just one slot may keep it after the transfer.
[[gnu::always_inline]] inline ui64x fn_ullLoad(const Net_CArgument &_roArg)
{
    ui64x ullBits;
    __builtin_memcpy(&ullBits, (const void *)&_roArg, 8);
    return ullBits;
}

// Overwrites the slot whatever it held. The caller has to know that the slot owns no string, or
// that its word has already been taken over, because nothing here gives a pool entry back. The
// same condition passes on to fn_vSetEmptyRaw and to the target of fn_vCopyRaw, which are built on
// this.
[[gnu::always_inline]] inline void fn_vStore(Net_CArgument &_roArg, ui64x _ullBits)
{
    __builtin_memcpy((void *)&_roArg, &_ullBits, 8);
}

// Slots at or above the stack pointer are always empty: a push writes into an empty slot.
[[gnu::always_inline]] inline void fn_vSetEmptyRaw(Net_CArgument &_roArg)
{
    fn_vStore(_roArg, VM_C_ullEmpty);
}

// Empties a slot whose content is not known. A string goes through Reset so that its pool entry is
// given back; other tags own nothing through the slot, so one store is enough. Pops go through
// here, which is what keeps the slots above the stack pointer empty.
[[gnu::always_inline]] inline void fn_vClear(Net_CArgument &_roArg)
{
    if (_roArg.m_eType == szt)
        _roArg.Reset();
    else
        fn_vSetEmptyRaw(_roArg);
}

// Duplicates the word, ownership included. The source must therefore hold a plain tag, or be
// emptied at once as fn_vMove does; two slots naming the same pool entry would both release it.
[[gnu::always_inline]] inline void fn_vCopyRaw(Net_CArgument &_roTo, const Net_CArgument &_roFrom)
{
    fn_vStore(_roTo, fn_ullLoad(_roFrom));
}

// Tags copied as they are; a string gets its own pool entry and the unnamed tags copy as
// Net_CArgument assignment says.
[[gnu::always_inline]] inline bool fn_bPlainTag(ui8x _ucType)
{
    // The fused steps use the same test as their guard: when it fails they hand over to the plain
    // instruction, whose copy goes through Net_CArgument assignment.
    return _ucType != szt && _ucType <= dynamict;
}

// A copy as Net_CArgument assignment makes it, without the call for the common tags.
[[gnu::always_inline]] inline void fn_vCopy(Net_CArgument &_roTo, const Net_CArgument &_roFrom)
{
    // Both sides count. A string in the target has to be released before it is overwritten, and a
    // string in the source needs a second pool entry; assignment takes care of both. An integer
    // copied over a float meets neither condition and costs one load and one store.
    if (_roTo.m_eType != szt && fn_bPlainTag(_roFrom.m_eType))
        fn_vCopyRaw(_roTo, _roFrom);
    else
        _roTo = _roFrom;
}

// The same into a slot known to be empty (at or above the stack pointer).
[[gnu::always_inline]] inline void fn_vCopyToEmpty(Net_CArgument &_roTo, const Net_CArgument &_roFrom)
{
    // The target's tag is not tested, which saves a branch on each push. On a live slot this would
    // overwrite a string's pool entry without releasing it, so fn_vCopy is the one to use there.
    if (fn_bPlainTag(_roFrom.m_eType))
        fn_vCopyRaw(_roTo, _roFrom);
    else
        _roTo = _roFrom;
}

// Moves a value whose source slot is being freed: its string changes owner, no copy.
[[gnu::always_inline]] inline void fn_vMove(Net_CArgument &_roTo, Net_CArgument &_roFrom)
{
    // Without this test a string moved onto itself would be released first and its dead entry
    // copied back, and a plain value would be wiped by the last step.
    if (&_roTo == &_roFrom)
        return;
    // The target's old string goes before the copy, because afterwards its pool entry is no longer
    // named anywhere.
    if (_roTo.m_eType == szt)
        _roTo.Reset();
    fn_vCopyRaw(_roTo, _roFrom);
    // Emptied without Reset: the pool entry has just passed to the target, and releasing it here
    // would take the text away from its new owner.
    fn_vSetEmptyRaw(_roFrom);
}

// Packs a pointer value in the layout of a stack slot. Offset 20 with segment 3 and extra 2 puts
// 20 in bits 0 to 31, the pointer tag in bits 32 to 39, 3 in bits 40 to 47 and 2 in bits 48 to 63.
// The saved frame base and return address of a call are stored in this form too.
inline ui64x fn_ullPointer(ui32x _uiOffset, ui8x _ucSegment, ui16x _uwExtra = 0)
{
    return (ui64x)_uiOffset | ((ui64x)pointert << 32) | ((ui64x)_ucSegment << 40) | ((ui64x)_uwExtra << 48);
}

// Extra is left at 0, so the value stands for the object's element 0 until an element instruction
// raises the offset. The handle is not looked up here; that happens when the value is used.
inline ui64x fn_ullDynamic(ui32x _uiHandle)
{
    return (ui64x)_uiHandle | ((ui64x)dynamict << 32) | (0xFFull << 40);
}

// A move out of a slot being popped; storing a value onto its own slot discards it.
[[gnu::always_inline]] inline void fn_vMoveAndPop(Net_CArgument &_roTo, Net_CArgument &_roFrom)
{
    // When a store's target is the popped slot itself, a plain move would leave the value above
    // the new stack pointer, where slots have to be empty.
    if (&_roTo == &_roFrom)
        fn_vClear(_roFrom);
    else
        fn_vMove(_roTo, _roFrom);
}

// The instruction operand as a value.
[[gnu::always_inline]] inline ui64x fn_ullOperand(const VM_CInstruction &_roInstruction)
{
    ui64x ullBits;
    // Skips the four bytes of the opcode. The eight that follow have the layout of a value (value,
    // tag, segment, extra), so a constant is pushed with one load and one store. This ties the
    // layout of VM_CInstruction to that of Net_CArgument: changing one alone breaks constants. The
    // tag must not be that of a string, which m_fn_vPrepareExecution sees to.
    __builtin_memcpy(&ullBits, (const char *)&_roInstruction + 4, 8);
    return ullBits;
}

// Sets value and tag and leaves segment and extra as they were. The new number arrives by value,
// so a caller can compute it from the same slot: it is already known when the slot's string is
// released.
[[gnu::always_inline]] inline void fn_vSetInt(Net_CArgument &_roArg, i32x _iValue)
{
    if (_roArg.m_eType == szt)
        _roArg.Reset();
    _roArg.m_i32Value = _iValue;
    _roArg.m_eType = i32t;
}

// Reads the bit pattern as a float and converts nothing: 0x3F800000 gives 1.0f. Integers and
// floats share the slot's 32-bit value field, and the tag or the opcode says which one is meant.
// fn_iBits is the way back.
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
    // Both bounds are powers of two and exact as floats: -2147483648 still fits an integer,
    // 2147483648 is one too many. So -2.7 gives -2 and 3e9 gives INT_MIN. A NaN fails both
    // comparisons and gives INT_MIN as well.
    if (_fValue >= -2147483648.0f && _fValue < 2147483648.0f)
        return (i32x)_fValue;
    return INT_MIN;
}

// A value without a text counts as the empty string, so concatenating or comparing a number or an
// empty slot works instead of ending the call. The pointer refers to the slot's own text and must
// be used before that slot is changed.
inline const char *fn_szText(const Net_CArgument &_roArg)
{
    return _roArg.m_eType == szt ? _roArg.m_fn_szPeekText() : "";
}
} // namespace

// Gives the innermost run in progress, or null when no script runs. m_fn_iExecute sets the pointer
// on entry and puts the former one back on both exits, so after a nested run the outer machine is
// found again.
VM_CMemory *VM_CMemory::s_fn_poGetRunning()
{
    return s_poRunning;
}

void VM_CMemory::m_fn_vFault(const char *_szCondition, const char *_szMessage)
{
    // Raised first and in both assertion modes. m_fn_iExecute returns 0 whether a call succeeds or
    // faults, so comparing this count before and after a call is a way to tell the two apart.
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

// ---- the execution copy of the code ----
// Sequences the compiler emits for the commonest statements run as one step: reading two
// locals (or a local and a constant) into an operation stored into a local, and comparing
// them for a conditional jump. The fused step sits at the index of the sequence's first
// instruction and the others keep their own form, so jumps into the middle still work and
// every index stays what the image says. A fused step that meets anything unusual (a string,
// a slot outside the frame, no room) runs the first instruction alone instead, so results
// and faults are those of the plain instructions.
namespace
{
// Fused opcodes start at 100, apart from the plain ones, which lie below VM_EOPCODE_Count.
// Families with an index reserve room for it: arithmetic uses base + 0 to 7, comparisons base + 0
// to 5. So 112 is push, push, mulInt, store, and 133 is push, push, ltInt, jumpIfFalse. The string
// jumps take 190 to 195, directly below PSConcatStore at 196, so that family cannot grow without
// moving something.
enum : ui32x
{
    VM_XOP_PushFrame = 100,
    VM_XOP_StoreFrame = 101,
    VM_XOP_PushHeap = 102,
    VM_XOP_StoreHeap = 103,
    VM_XOP_Element = 104,     // pushObject local, push local, element: an element address
    VM_XOP_ElementLoad = 105, // the same, then dereference: an element's value
    VM_XOP_PPStore = 110, // + arithmetic index: push local, push local, operation, store local
    VM_XOP_PKStore = 120, // + arithmetic index: push local, push constant, operation, store local
    VM_XOP_PPJump = 130,  // + comparison index: push local, push local, comparison, jumpIfFalse
    VM_XOP_PKJump = 140,  // + comparison index: push local, push constant, comparison, jumpIfFalse
    VM_XOP_OpStore = 150, // + arithmetic index: operation, store local
    VM_XOP_PPOp = 160,    // + arithmetic index: push local, push local, operation
    VM_XOP_PKOp = 170,    // + arithmetic index: push local, push constant, operation
    VM_XOP_KOp = 180,     // + arithmetic index: push constant, operation
    VM_XOP_PSJump = 190,  // + string comparison index: push local, push string, comparison, jumpIfFalse
    VM_XOP_PSConcatStore = 196, // push local, push string, addString, store local
    VM_XOP_JumpPP = 200, // + comparison index: a jump to a fused PPJump, which it runs at once
    VM_XOP_JumpPK = 210, // + comparison index: the same for PKJump (the top of most loops)
    VM_XOP_Accumulate = 220 // + arithmetic index: push local, element (as ElementLoad), operation, store local
};

// The position in this list is the index added to a fused base, and several places rely on the
// order: the cases of VM_ARITHMETIC, the split in VM_FUSED_STORE (0 to 2 integer, 3 to 5 float, 6
// and 7 division and remainder) and the fallback that turns an index back into its plain opcode.
// Float division is not listed, so it runs as a plain instruction.
const ui32x g_a_uiFusedArithmetic[] = {VM_EOPCODE_addInt,   VM_EOPCODE_subInt,   VM_EOPCODE_mulInt,
                                       VM_EOPCODE_addFloat, VM_EOPCODE_subFloat, VM_EOPCODE_mulFloat,
                                       VM_EOPCODE_divInt,   VM_EOPCODE_modInt};
// The order matches the operators handed to VM_FUSED_JUMP and VM_JUMP_COMPARE: ==, !=, >, <, >=,
// <=. Reordering one side alone would make fused loops compare with the wrong operator.
const ui32x g_a_uiFusedComparison[] = {VM_EOPCODE_eqInt, VM_EOPCODE_neInt, VM_EOPCODE_gtInt,
                                       VM_EOPCODE_ltInt, VM_EOPCODE_geInt, VM_EOPCODE_leInt};
// Same operator order as the integer list, matched by the VM_FUSED_STRING_JUMP lines.
const ui32x g_a_uiFusedStringComparison[] = {VM_EOPCODE_eqString, VM_EOPCODE_neString, VM_EOPCODE_gtString,
                                             VM_EOPCODE_ltString, VM_EOPCODE_geString, VM_EOPCODE_leString};

// A linear search, good enough because it runs while the program is prepared and not while it
// executes. The lengths are written out at the calls, 8 for arithmetic and 6 for comparisons, and
// have to follow the lists when these grow.
i32x fn_iIndexOf(const ui32x *_puiList, i32x _iCount, ui32x _uiOpcode)
{
    for (i32x i = 0; i < _iCount; i++)
        if (_puiList[i] == _uiOpcode)
            return i;
    return -1;
}
} // namespace

// Builds the copy that m_fn_iExecute runs. The first pass picks the fused opcode, if there is one,
// for the sequence that starts at each index; the second turns jumps that land on a fused
// comparison into jumps that evaluate it. Only the opcode and, for unknown tags, the operand's tag
// change in the copy. The old copy is freed at the start, so no run may be using it.
void VM_CMemory::m_fn_vPrepareExecution()
{
    Mem_fn_vDeleteArray(m_poExec);
    ui32x uiCode = m_uiCodeSize;
    m_poExec = m_fn_poNewCode(uiCode, true);
    if (uiCode)
        memcpy(m_poExec, m_poCode, sizeof(VM_CInstruction) * uiCode);
    m_bExecDirty = false;
    // Patterns are matched against the untouched program, not the copy. Sequences overlap, and an
    // instruction whose opcode was already replaced in the copy would no longer be recognised as
    // part of one that starts elsewhere.
    const VM_CInstruction *code = m_poCode;
    // Tests the index before it reads, so callers may ask about i + 1 or i + 3 near the end of the
    // code. It takes the opcode together with a frame operand: a push of a constant or a store to
    // a global does not count.
    auto fn_bLocal = [&](ui32x _uiAt, ui32x _uiOpcode) {
        return _uiAt < uiCode && code[_uiAt].m_iOpcode == _uiOpcode && code[_uiAt].m_eType == pointert &&
               code[_uiAt].m_ucSegment == VM_ESEGMENT_Frame;
    };
    for (ui32x i = 0; i < uiCode; i++)
    {
        VM_CInstruction &roExec = m_poExec[i];
        // An opcode beyond the instruction set (from a damaged image) must not land on one of
        // the fused steps below, whose operands were only checked when this pass made them.
        if (roExec.m_iOpcode >= VM_EOPCODE_Count)
        {
            // No case has this number, so running the instruction ends in the switch's default
            // branch with an opcode fault. An instruction like this that is never reached does no
            // harm to the rest of the program.
            roExec.m_iOpcode = 0xFFFFFFFFu;
            continue;
        }
        // Constants never carry a pool index or an unknown tag (see m_fn_vSanitizeCode).
        if (roExec.m_eType == szt || roExec.m_eType == 6 || roExec.m_eType == 7 || roExec.m_eType > 8)
            roExec.m_eType = eNoType;
        // A store starts no longer sequence, so the decision for this index is final. The store
        // that ends a fused sequence is rewritten as well, for the times it is reached on its own.
        if (fn_bLocal(i, VM_EOPCODE_store))
        {
            roExec.m_iOpcode = VM_XOP_StoreFrame;
            continue;
        }
        const i32x iOperation = fn_iIndexOf(g_a_uiFusedArithmetic, 8, code[i].m_iOpcode);
        if (iOperation >= 0)
        {
            // An operation is fused only with a local store right behind it. Otherwise it keeps
            // its plain opcode, and the sequences that begin with a push are found at the index of
            // that push.
            if (fn_bLocal(i + 1, VM_EOPCODE_store))
                roExec.m_iOpcode = VM_XOP_OpStore + (ui32x)iOperation;
            continue;
        }
        // Covers a constant whose left operand is already on the stack, as in (a * b) + 3 where
        // the product was computed before. A constant followed by something else stays a plain
        // pushConst.
        if (code[i].m_iOpcode == VM_EOPCODE_pushConst)
        {
            const i32x iNext = i + 1 < uiCode ? fn_iIndexOf(g_a_uiFusedArithmetic, 8, code[i + 1].m_iOpcode) : -1;
            if (iNext >= 0)
                roExec.m_iOpcode = VM_XOP_KOp + (ui32x)iNext;
            continue;
        }
        // The fused global forms do not add the frame base, so they need a heap operand. Heap is
        // one of the segments that the plain push and store work out at run time; here it is
        // settled once.
        const bool bGlobal = code[i].m_eType == pointert && code[i].m_ucSegment == VM_ESEGMENT_Heap;
        if (bGlobal && code[i].m_iOpcode == VM_EOPCODE_store)
        {
            roExec.m_iOpcode = VM_XOP_StoreHeap;
            continue;
        }
        if (bGlobal && code[i].m_iOpcode == VM_EOPCODE_push)
        {
            roExec.m_iOpcode = VM_XOP_PushHeap;
            continue;
        }
        // The array must be a local and the index must be a local. A constant or computed index
        // keeps the plain instructions.
        if (fn_bLocal(i, VM_EOPCODE_pushObject) && fn_bLocal(i + 1, VM_EOPCODE_push) && i + 2 < uiCode &&
            code[i + 2].m_iOpcode == VM_EOPCODE_element)
        {
            // With a dereference behind it the element's value is wanted; without one its address
            // is, for instance as the target of a later storeReference. The first form replaces
            // four instructions, the second three.
            roExec.m_iOpcode = (i + 3 < uiCode && code[i + 3].m_iOpcode == VM_EOPCODE_dereference) ? VM_XOP_ElementLoad
                                                                                                    : VM_XOP_Element;
            continue;
        }
        // The sequences below all begin with a push of a local, so other instructions keep the
        // opcode they have.
        if (!fn_bLocal(i, VM_EOPCODE_push))
            continue;
        // The default for a local push. A longer match further down overwrites it, and when none
        // fits this shorter form stays.
        roExec.m_iOpcode = VM_XOP_PushFrame;
        // Seven instructions, i to i + 6: push s, pushObject a, push i, element, dereference,
        // operation, store x, which is x = s op a[i], the body of a summing loop. It is tried here
        // because the later tests want a push or a constant at i + 1 and would leave this sequence
        // as a single local push.
        if (i + 6 < uiCode && fn_bLocal(i + 1, VM_EOPCODE_pushObject) && fn_bLocal(i + 2, VM_EOPCODE_push) &&
            code[i + 3].m_iOpcode == VM_EOPCODE_element && code[i + 4].m_iOpcode == VM_EOPCODE_dereference &&
            fn_bLocal(i + 6, VM_EOPCODE_store))
        {
            const i32x iAccumulate = fn_iIndexOf(g_a_uiFusedArithmetic, 8, code[i + 5].m_iOpcode);
            if (iAccumulate >= 0)
            {
                roExec.m_iOpcode = VM_XOP_Accumulate + (ui32x)iAccumulate;
                continue;
            }
        }
        // The remaining sequences have at least three instructions, and the tests below read i + 1
        // and i + 2 without checking again.
        if (i + 2 >= uiCode)
            continue;
        if (code[i + 1].m_iOpcode == VM_EOPCODE_pushString)
        {
            const i32x iText = fn_iIndexOf(g_a_uiFusedStringComparison, 6, code[i + 2].m_iOpcode);
            // Four instructions make a string condition: push, pushString, comparison,
            // jumpIfFalse. Failing that, addString with a local store makes x = a + "text". A
            // comparison whose result is kept rather than jumped on matches neither and stays with
            // the local push.
            if (i + 3 < uiCode && iText >= 0 && code[i + 3].m_iOpcode == VM_EOPCODE_jumpIfFalse)
                roExec.m_iOpcode = VM_XOP_PSJump + (ui32x)iText;
            else if (code[i + 2].m_iOpcode == VM_EOPCODE_addString && fn_bLocal(i + 3, VM_EOPCODE_store))
                roExec.m_iOpcode = VM_XOP_PSConcatStore;
            continue;
        }
        // The second operand may be a local or a constant; both variants share the code below and
        // differ just in the opcode base they pick.
        const bool bLocal = fn_bLocal(i + 1, VM_EOPCODE_push);
        const bool bConstant = code[i + 1].m_iOpcode == VM_EOPCODE_pushConst;
        if (!bLocal && !bConstant)
            continue;
        // The sequence ends with the program's last instruction, so there is no fourth one to read
        // and only the three-instruction form can match.
        if (i + 3 >= uiCode)
        {
            const i32x iLast = fn_iIndexOf(g_a_uiFusedArithmetic, 8, code[i + 2].m_iOpcode);
            if (iLast >= 0)
                roExec.m_iOpcode = (bLocal ? VM_XOP_PPOp : VM_XOP_PKOp) + (ui32x)iLast;
            continue;
        }
        const i32x iArithmetic = fn_iIndexOf(g_a_uiFusedArithmetic, 8, code[i + 2].m_iOpcode);
        const i32x iComparison = fn_iIndexOf(g_a_uiFusedComparison, 6, code[i + 2].m_iOpcode);
        // Longer matches come first. For x = a + b all four instructions are fused; for (a + b) *
        // c the fourth is not a local store, so the last branch fuses push, push and addition and
        // leaves the sum on the stack.
        if (iArithmetic >= 0 && fn_bLocal(i + 3, VM_EOPCODE_store))
            roExec.m_iOpcode = (bLocal ? VM_XOP_PPStore : VM_XOP_PKStore) + (ui32x)iArithmetic;
        else if (iComparison >= 0 && code[i + 3].m_iOpcode == VM_EOPCODE_jumpIfFalse)
            roExec.m_iOpcode = (bLocal ? VM_XOP_PPJump : VM_XOP_PKJump) + (ui32x)iComparison;
        else if (iArithmetic >= 0)
            roExec.m_iOpcode = (bLocal ? VM_XOP_PPOp : VM_XOP_PKOp) + (ui32x)iArithmetic;
    }
    // A loop ends with a jump back to its condition: the jump runs the condition itself.
    for (ui32x i = 0; i < uiCode; i++)
    {
        // This needs a pass of its own, because a jump can point forward to an index that the
        // first pass had not yet decided. The target is checked here once, which lets the fused
        // jump use it as an index later without another test.
        if (code[i].m_iOpcode != VM_EOPCODE_jump || (ui32x)code[i].m_i32Value >= uiCode)
            continue;
        // The comparison index carries over. If the jump's target was prepared as 133, a local
        // less than a local, the jump becomes 200 + 3 = 203. Targets that are not a fused integer
        // comparison leave the jump plain.
        const ui32x uiTarget = m_poExec[code[i].m_i32Value].m_iOpcode;
        if (uiTarget >= VM_XOP_PPJump && uiTarget < VM_XOP_PPJump + 6)
            m_poExec[i].m_iOpcode = VM_XOP_JumpPP + (uiTarget - VM_XOP_PPJump);
        else if (uiTarget >= VM_XOP_PKJump && uiTarget < VM_XOP_PKJump + 6)
            m_poExec[i].m_iOpcode = VM_XOP_JumpPK + (uiTarget - VM_XOP_PKJump);
    }
}

// Runs one script function to its end, nested runs from host callbacks included. Arguments are
// copied, so the caller keeps its own. On success the result is moved into _poResult; on a fault,
// or when the call cannot start, _poResult is reset. Both exits bring back the former stack
// pointer, frame index and code pointer. The return value is 0 on each path and says nothing about
// success.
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
    // Rebuilding frees m_poExec, and a run in progress holds pointers into it in code and ip. A
    // changed program is therefore prepared only while no run is active; a nested run goes on with
    // the copy the outer one uses.
    if (m_bExecDirty && m_iExecuteDepth == 0)
        m_fn_vPrepareExecution();
    // Saved for both exits, which put them back. uiOldPC has a second use: it is stored as the
    // return address of the entered function, and the return instruction recognises by it that the
    // run is over. The debug depth is the level to which a fault closes call records.
    const ui32x uiOldPC = m_uiCodePointer;
    const ui32x uiOldSP = m_uiSP;
    const ui32x uiOldFrame = m_uiStackIndex;
    const i32x iOldDebugDepth = m_poDebugCall ? m_poDebugCall->m_fn_iGetCallDepth() : 0;

    if (_uiFunctionAddress == 0 || _uiFunctionAddress >= m_uiCodeSize)
    {
        // Address 0 is never a function (an exported function without body has it): running
        // it would run whatever code comes first.
        m_fn_vFault("_uiFunctionAddress<m_uiCodeSize",
                    fn_szFormat("tried to read from code segment at %x whereas code memory size is %x.",
                                _uiFunctionAddress, m_uiCodeSize));
        if (_poResult)
            _poResult->Reset();
        return 0;
    }
    // Room for the arguments and the two linkage slots, summed in 64 bits so that a huge count
    // cannot wrap. With 100 slots and two arguments, a stack pointer of 96 just fits (96 + 2 + 2 =
    // 100) and 97 does not. Up to here nothing has been changed, so the early exits have nothing
    // to undo.
    if ((ui64x)uiOldSP + _uiNumArgs + 2 > m_uiStackSize || (_uiNumArgs && !_poArgs))
    {
        m_fn_vFault("m_uiSP<m_uiStackSize", fn_szFormat("Hungry Heh ? (stack size=%d)", (i32x)m_uiStackSize));
        if (_poResult)
            _poResult->Reset();
        return 0;
    }

    // Kept in locals so the loop does not reread members after each store or call. This relies on
    // the stack, the globals and the execution copy staying where they are until the run ends,
    // during host callbacks too.
    Net_CArgument *const st = m_pStack;
    const ui32x uiStackSize = m_uiStackSize;
    const VM_CInstruction *const code = m_poExec;
    const ui32x uiCodeSize = m_uiCodeSize;
    Net_CArgument *const heap = m_poHeap;
    const ui32x uiHeapSize = m_uiHeapSize;

    // Builds the same frame that a call instruction makes. With the old pointer at 10 and two
    // arguments, these go to slots 10 and 11, the old frame base to 12 and the return address to
    // 13; sp becomes 14 and the frame base 10. Parameters are then offsets 0 and 1.
    ui32x sp = uiOldSP;
    for (ui32x i = 0; i < _uiNumArgs; i++)
        fn_vCopy(st[sp++], _poArgs[i]);
    fn_vStore(st[sp++], fn_ullPointer(uiOldFrame, VM_ESEGMENT_Frame));
    fn_vStore(st[sp++], fn_ullPointer(uiOldPC, VM_ESEGMENT_Code));
    ui32x fb = uiOldSP;
    // The program counter as a pointer into the execution copy; its index is ip - code.
    const VM_CInstruction *ip = code + _uiFunctionAddress;

    // Remembered so that nested runs, of this or another machine, restore the pointer in reverse
    // order.
    VM_CMemory *poPreviousRunning = s_poRunning;
    s_poRunning = this;
    m_iExecuteDepth++;

    // Faults leave the loop with a kind and a number; the text is made at l_fault, so no
    // formatting sits on the paths that run.
    enum EFault
    {
        // A kind here needs its condition and message in the switch at l_fault; one without a case
        // there would be reported with empty texts.
        eFault_Underflow,
        eFault_Overflow,
        eFault_HeapRead,
        eFault_HeapWrite,
        eFault_StackRead,
        eFault_StackWrite,
        eFault_StackHigh,
        eFault_CodeGet,
        eFault_CodeSet,
        eFault_Code,
        eFault_NullObject,
        eFault_Released,
        eFault_OutOfBound,
        eFault_WrongType,
        eFault_PointerType,
        eFault_NotDynamic,
        eFault_ObjectSize,
        eFault_TooManyObjects,
        eFault_ArraySize,
        eFault_Locals,
        eFault_ExternalIndex,
        eFault_StackMismatch,
        eFault_DivZero,
        eFault_ModZero,
        eFault_Opcode,
        eFault_StepLimit
    };
    EFault eFault = eFault_Opcode;
    // What this number means depends on the kind: an address, a handle, a size, an index or an
    // expected stack pointer. Kinds whose message needs no number pass 0.
    i64x llFault = 0;
    // Control transfers left before the call is stopped (see m_fn_vSetStepLimit).
    ui64x ullSteps = m_ullStepLimit ? m_ullStepLimit : ~0ull;

// Host code sees the machine through its members, while the loop works on sp, fb and ip. They are
// written back before a callback so that a nested run starts above the live values. The code
// pointer stored is that of the next instruction, since ip has already moved on.
#define VM_SYNC()                                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        m_uiSP = sp;                                                                                                   \
        m_uiStackIndex = fb;                                                                                           \
        m_uiCodePointer = (ui32x)(ip - code);                                                                          \
    } while (0)
// Leaves the loop from any depth of the switch. Jumping out of a block destroys its automatic
// objects, so oResult in callExternal is cleaned up on this way too. A goto cannot leave a lambda,
// which is why VM_ARITHMETIC reports trouble by returning false instead.
#define VM_FAULT(kind, value)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        eFault = (kind);                                                                                               \
        llFault = (i64x)(value);                                                                                       \
        goto l_fault;                                                                                                  \
    } while (0)
// Has to come before the first use of st[sp - n]: sp is unsigned, and with too few values sp - n
// would wrap to a huge index.
#define VM_NEED(n)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect(sp < (ui32x)(n), 0))                                                                      \
            VM_FAULT(eFault_Underflow, 0);                                                                             \
    } while (0)
// Summed in 64 bits, so a large count cannot wrap round and pass. It comes before the write, since
// the slot at sp exists only while sp is below the stack size.
#define VM_ROOM(n)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect((ui64x)sp + (n) > uiStackSize, 0))                                                        \
            VM_FAULT(eFault_Overflow, 0);                                                                              \
    } while (0)
#define VM_CODE_FAULT(address) VM_FAULT(eFault_Code, (ui32x)(address))
// Counts jumps taken, calls and returns rather than instructions. An endless loop has to pass
// through one of these, and straight code costs nothing. With a limit of 3 two transfers pass and
// the third faults. The counter is local, so a nested run starts with the full limit.
#define VM_STEP()                                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect(--ullSteps == 0, 0))                                                                      \
            VM_FAULT(eFault_StepLimit, 0);                                                                             \
    } while (0)

    // The value that a segment and an address plus an index designate, for reading.
#define VM_READ_AT(dest, segment, address, index)                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        const ui8x ucSegment_ = (segment);                                                                             \
        if (ucSegment_ == VM_ESEGMENT_Frame)                                                                           \
        {                                                                                                              \
            const ui64x ullSlot_ = (ui64x)((i64x)fb + (i64x)(address) + (i64x)(index));                                \
            if (__builtin_expect(ullSlot_ >= uiStackSize, 0))                                                          \
                VM_FAULT(eFault_StackRead, 0);                                                                         \
            dest = &st[ullSlot_];                                                                                      \
        }                                                                                                              \
        else if (ucSegment_ == VM_ESEGMENT_Heap)                                                                       \
        {                                                                                                              \
            const ui64x ullSlot_ = (ui64x)((i64x)(address) + (i64x)(index));                                           \
            if (__builtin_expect(ullSlot_ >= uiHeapSize, 0))                                                           \
                VM_FAULT(eFault_HeapRead, ullSlot_);                                                                   \
            dest = &heap[ullSlot_];                                                                                    \
        }                                                                                                              \
        else if (ucSegment_ == VM_ESEGMENT_Stack)                                                                      \
        {                                                                                                              \
            const ui64x ullSlot_ = (ui64x)((i64x)sp + (i64x)(address) + (i64x)(index));                                \
            if (__builtin_expect(ullSlot_ >= uiStackSize, 0))                                                          \
                VM_FAULT(eFault_StackRead, 0);                                                                         \
            dest = &st[ullSlot_];                                                                                      \
        }                                                                                                              \
        else                                                                                                           \
            VM_FAULT(eFault_CodeGet, ucSegment_);                                                                      \
    } while (0)
// Offsets are signed and summed in 64 bits, then compared as unsigned: with the frame base at 10,
// offset 3 reads slot 13, while offset -11 gives -1, which turns into a huge number and faults.
// Reads are bounded by the stack size and not by sp, as slots above sp hold the empty value.
#define VM_READ(dest, ins, index) VM_READ_AT(dest, (ins).m_ucSegment, (ins).m_i32Value, index)

    // The same for writing: nothing at or above the stack pointer is written.
#define VM_WRITE_AT(dest, segment, address, index)                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const ui8x ucSegment_ = (segment);                                                                             \
        if (ucSegment_ == VM_ESEGMENT_Frame || ucSegment_ == VM_ESEGMENT_Stack)                                        \
        {                                                                                                              \
            const ui64x ullSlot_ =                                                                                     \
                (ui64x)((i64x)(ucSegment_ == VM_ESEGMENT_Frame ? fb : sp) + (i64x)(address) + (i64x)(index));          \
            if (__builtin_expect(ullSlot_ >= sp, 0))                                                                   \
                VM_FAULT(ullSlot_ >= uiStackSize ? eFault_StackWrite : eFault_StackHigh, 0);                           \
            dest = &st[ullSlot_];                                                                                      \
        }                                                                                                              \
        else if (ucSegment_ == VM_ESEGMENT_Heap)                                                                       \
        {                                                                                                              \
            const ui64x ullSlot_ = (ui64x)((i64x)(address) + (i64x)(index));                                           \
            if (__builtin_expect(ullSlot_ >= uiHeapSize, 0))                                                           \
                VM_FAULT(eFault_HeapWrite, ullSlot_);                                                                  \
            dest = &heap[ullSlot_];                                                                                    \
        }                                                                                                              \
        else                                                                                                           \
            VM_FAULT(eFault_CodeSet, ucSegment_);                                                                      \
    } while (0)
// With the frame base at 10 and sp at 14, offset 3 may be written and offset 4 faults as too high,
// because a value left at or above sp would break the rule that pushes find empty slots. Offset
// -11 wraps to a huge slot and gets the general stack fault.
#define VM_WRITE(dest, ins, index) VM_WRITE_AT(dest, (ins).m_ucSegment, (ins).m_i32Value, index)

    // A structure parameter holds a reference to the caller's structure: a pointer to a global
    // (segment 0), or to a stack slot (segment 2, made absolute by addFrame at the call). Its
    // members are reached through it, also when it was passed on from a parameter of the
    // caller. Nothing else keeps such a pointer in a variable (function pointers are segment 3).
#define VM_FOLLOW_REFERENCE(segment, address)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        for (i32x iHop_ = 0;; iHop_++)                                                                                 \
        {                                                                                                              \
            const Net_CArgument *poBase_ = nullptr;                                                                    \
            if ((segment) == VM_ESEGMENT_Heap && (ui64x)(address) < uiHeapSize)                                        \
                poBase_ = &heap[(address)];                                                                            \
            else if ((segment) == VM_ESEGMENT_Frame && (ui64x)((i64x)fb + (address)) < uiStackSize)                    \
                poBase_ = &st[(i64x)fb + (address)];                                                                   \
            if (!poBase_ || poBase_->m_eType != pointert ||                                                           \
                (poBase_->m_ui8Segment != VM_ESEGMENT_Heap && poBase_->m_ui8Segment != VM_ESEGMENT_Stack))             \
                break;                                                                                                 \
            if (iHop_ == 16)                                                                                           \
                VM_FAULT(eFault_WrongType, 0);                                                                         \
            if (poBase_->m_ui8Segment == VM_ESEGMENT_Heap)                                                             \
            {                                                                                                          \
                (segment) = VM_ESEGMENT_Heap;                                                                          \
                (address) = (i64x)poBase_->m_i32Value;                                                                 \
            }                                                                                                          \
            else                                                                                                       \
            {                                                                                                          \
                /* an absolute stack index, expressed from the frame base */                                           \
                (segment) = VM_ESEGMENT_Frame;                                                                         \
                (address) = (i64x)(ui32x)poBase_->m_i32Value - (i64x)fb;                                               \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)

    // The live object that a dynamic value names.
#define VM_OBJECT(object, value)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        const ui32x uiHandle_ = (ui32x)(value);                                                                        \
        object = m_fn_poFindObject(uiHandle_);                                                                         \
        if (__builtin_expect(!object, 0))                                                                              \
            VM_FAULT(uiHandle_ == 0 ? eFault_NullObject : eFault_Released, uiHandle_);                                 \
    } while (0)

    // The value that an address value (element address or pointer) designates.
#define VM_ADDRESS(dest, addr, writing)                                                                                \
    do                                                                                                                 \
    {                                                                                                                  \
        const Net_CArgument &roAddr_ = (addr);                                                                         \
        if (roAddr_.m_eType == dynamict)                                                                               \
        {                                                                                                              \
            CObject *poObject_;                                                                                        \
            VM_OBJECT(poObject_, roAddr_.m_i32Value);                                                                  \
            if (roAddr_.m_ui16Extra >= poObject_->m_uiCount)                                                           \
                VM_FAULT(eFault_OutOfBound, 0);                                                                        \
            dest = &poObject_->m_poValues[roAddr_.m_ui16Extra];                                                        \
        }                                                                                                              \
        else if (roAddr_.m_eType == pointert)                                                                          \
        {                                                                                                              \
            if (writing)                                                                                               \
                VM_WRITE_AT(dest, roAddr_.m_ui8Segment, roAddr_.m_i32Value, 0);                                        \
            else                                                                                                       \
                VM_READ_AT(dest, roAddr_.m_ui8Segment, roAddr_.m_i32Value, 0);                                         \
        }                                                                                                              \
        else                                                                                                           \
            VM_FAULT(eFault_WrongType, 0);                                                                             \
    } while (0)

    // A string's value field is its pool entry, not a number: arithmetic on it would leave two
    // values owning one entry, so a string operand below counts as 0 of the operation's type.
#define VM_NOT_A_STRING(arg, tag)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (__builtin_expect((arg).m_eType == szt, 0))                                                                 \
        {                                                                                                              \
            (arg).Reset();                                                                                             \
            (arg).m_eType = (tag);                                                                                     \
        }                                                                                                              \
    } while (0)

    // The run ends where it was entered: only a return gets there, so only returns check it.
    // Sequential flow stops at the end marker behind the code; jump targets are checked.
    for (;;)
    {
        // From here ip points at the next instruction while ins stays on the current one. Calls
        // can therefore save ip as the return address, and fused steps read the rest of their
        // sequence as ip[0], ip[1] and so on.
        const VM_CInstruction &ins = *ip++;
        // A copy, because a fused step that cannot run sets it to the plain opcode and goes back
        // to l_dispatch. This works as long as the step has changed neither sp, ip nor a slot
        // before giving up: the plain case then reads the same ins, and the rest of the sequence
        // follows in its own form.
        ui32x uiOp = ins.m_iOpcode;
    l_dispatch:
        switch (uiOp)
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
            // An operand that is not a pointer is the value itself, pushed just as pushConst does.
            if (ins.m_eType != pointert)
            {
                fn_vStore(st[sp++], fn_ullOperand(ins));
                break;
            }
            Net_CArgument *poFrom;
            VM_READ(poFrom, ins, 0);
            // sp is raised after the copy, since a stack-segment operand is relative to the stack
            // pointer as it was before the push.
            fn_vCopyToEmpty(st[sp], *poFrom);
            sp++;
            break;
        }

        case VM_EOPCODE_pushConst:
            VM_ROOM(1);
            // A raw store into an empty slot. The constant cannot name a pool entry, because
            // preparation replaced string and unknown tags by the empty one.
            fn_vStore(st[sp++], fn_ullOperand(ins));
            break;

        case VM_EOPCODE_pushString:
            VM_ROOM(1);
            // The operand is an index into the string table. The slot receives a string value of
            // its own, which a later pop or move handles like other strings.
            st[sp].Set_szValue(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            sp++;
            break;

        case VM_EOPCODE_newObject:
        {
            VM_ROOM(1);
            // Compared as unsigned, so a negative size is refused together with the too large
            // ones.
            if ((ui32x)ins.m_i32Value > VM_C_uiMaxObjectSize)
                VM_FAULT(eFault_ObjectSize, ins.m_i32Value);
            ui32x uiHandle = m_fn_uiNewObject((ui32x)ins.m_i32Value, 0);
            // Handle 0 stands for no object, so it doubles as the sign that none could be made.
            if (!uiHandle)
                VM_FAULT(eFault_TooManyObjects, 0);
            fn_vStore(st[sp++], fn_ullDynamic(uiHandle));
            break;
        }

        case VM_EOPCODE_newArray:
        {
            VM_NEED(1);
            i32x iArraySize = st[sp - 1].m_i32Value;
            // Three outcomes: a size within VM_C_iMaxArraySize passes quietly, a larger one up to
            // VM_C_uiMaxObjectSize is reported and still allocated, and zero, a negative or a
            // larger size ends the call.
            if (iArraySize <= 0 || iArraySize > VM_C_iMaxArraySize)
            {
                ZV_ASSERT(iArraySize>0, fn_szFormat("wrong array size %d", iArraySize));
                ZV_ASSERT(iArraySize<1024, fn_szFormat("wrong array size %d", iArraySize));
                // Larger arrays still work; a size that names no memory ends the call.
                if (iArraySize <= 0 || (ui32x)iArraySize > VM_C_uiMaxObjectSize)
                    VM_FAULT(eFault_ArraySize, iArraySize);
            }
            ui32x uiHandle = m_fn_uiNewObject((ui32x)iArraySize, (ui32x)iArraySize);
            if (!uiHandle)
                VM_FAULT(eFault_TooManyObjects, 0);
            // The size slot becomes the array's slot. It is cleared first because a script may
            // have left a string there, and only after the allocation succeeded, so that a fault
            // still finds the stack as it was.
            fn_vClear(st[sp - 1]);
            fn_vStore(st[sp - 1], fn_ullDynamic(uiHandle));
            break;
        }

        case VM_EOPCODE_pushIndexed:
        {
            VM_NEED(1);
            Net_CArgument *poFrom;
            ui8x ucSegment = ins.m_ucSegment;
            i64x llAddress = ins.m_i32Value;
            // Turns the operand into the address of the structure it refers to. If the parameter
            // holds the absolute stack index 25 and the frame base is 10, the address becomes
            // frame offset 15. Up to 16 references are followed in a row; a further one faults, so
            // references that point at each other cannot hang the machine.
            VM_FOLLOW_REFERENCE(ucSegment, llAddress);
            // The index on top of the stack is added to the address and then replaced by the value
            // read.
            VM_READ_AT(poFrom, ucSegment, llAddress, st[sp - 1].m_i32Value);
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
            // Takes just the 32-bit value of the slot and makes a fresh object value with element
            // offset 0, whatever tag or offset the slot had. Handle 0 and released handles pass
            // here and fault when the value is used.
            fn_vStore(st[sp++], fn_ullDynamic((ui32x)iHandle));
            break;
        }

        case VM_EOPCODE_addFrame:
            VM_NEED(1);
            VM_NOT_A_STRING(st[sp - 1], i32t);
            // Turns a frame offset into an absolute stack index: offset 3 with the frame base at
            // 10 gives 13. That form stays valid in the called function, whose frame base is
            // another one. The sum is unsigned, so it wraps rather than overflows.
            st[sp - 1].m_i32Value = (i32x)((ui32x)st[sp - 1].m_i32Value + fb);
            break;

        case VM_EOPCODE_call:
        case VM_EOPCODE_callPointer:
        {
            ui32x uiTarget = (ui32x)ins.m_i32Value;
            // Both calls share what follows; here the target comes from a variable instead of the
            // instruction.
            if (uiOp == VM_EOPCODE_callPointer)
            {
                Net_CArgument *poPointer;
                VM_READ(poPointer, ins, 0);
                if (poPointer->m_eType != pointert && poPointer->m_eType != eNoType)
                    VM_FAULT(eFault_PointerType, 0);
                // Only the offset counts: function pointers read from an image have lost their segment.
                uiTarget = (ui32x)poPointer->m_i32Value;
            }
            ui32x uiParams = ins.m_uwExtra;
            // Address 0 is refused, so calling through an empty variable, which holds the value 0,
            // ends in a fault instead of running the start of the program.
            if (uiTarget == 0 || uiTarget >= uiCodeSize)
                VM_CODE_FAULT(uiTarget);
            VM_NEED(uiParams);
            VM_ROOM(2);
            // The arguments already on the stack become the parameters. With the frame base at 10,
            // sp at 20 and two arguments, 10 goes to slot 20, the return address to 21, the new
            // base is 18 and sp is 22. Base and ip are saved before they are replaced, in this
            // order because return expects the address on top.
            fn_vStore(st[sp], fn_ullPointer(fb, VM_ESEGMENT_Frame));
            fn_vStore(st[sp + 1], fn_ullPointer((ui32x)(ip - code), VM_ESEGMENT_Code));
            fb = sp - uiParams;
            sp += 2;
            ip = code + uiTarget;
            // Comes after sp has been raised: if the limit is hit here, unwinding starts from sp
            // and also clears the two linkage slots.
            VM_STEP();
            break;
        }

        case VM_EOPCODE_enter:
        {
            ui32x uiLocals = (ui32x)ins.m_i32Value;
            // Unsigned, so a negative count is caught by the same test.
            if (uiLocals >= 256)
                VM_FAULT(eFault_Locals, uiLocals);
            VM_NEED(2);
            VM_ROOM(uiLocals);
            if (uiLocals)
            {
                // The saved frame base and return address move up; the slots they leave are
                // the locals, empty like every slot above the stack pointer.
                const ui64x ullFrame = fn_ullLoad(st[sp - 2]);
                // Both words are read before either is written, since source and target overlap
                // for one local. Following the call above with three locals and sp at 22, the
                // links move from slots 20 and 21 to 23 and 24, the locals are 20 to 22 and sp
                // becomes 25. The frame base stays 18, so parameters are offsets 0 and 1 and
                // locals start at offset 2.
                const ui64x ullReturn = fn_ullLoad(st[sp - 1]);
                fn_vSetEmptyRaw(st[sp - 2]);
                fn_vSetEmptyRaw(st[sp - 1]);
                fn_vStore(st[sp - 2 + uiLocals], ullFrame);
                fn_vStore(st[sp - 1 + uiLocals], ullReturn);
                sp += uiLocals;
            }
            break;
        }

        case VM_EOPCODE_callExternal:
        {
            i32x iIndex = ins.m_i32Value;
            ui32x uiArgs = ins.m_uwExtra;
            // The index comes from the program, so it is checked before the table is read.
            if (iIndex < 0 || iIndex >= m_iNumExternalFunctions)
                VM_FAULT(eFault_ExternalIndex, iIndex);
            VM_CExternalFunction *poFunction = m_dpoExternalFunctions[iIndex];
            VM_NEED(uiArgs);
            // Kept outside the stack because the argument slots must stay intact until the
            // callback is done. If nothing is written to it, the call gives the value it was
            // constructed with.
            Net_CArgument oResult;
            VM_CExternalCallback pfnCallback = poFunction->m_fn_GetCallback();
            if (pfnCallback)
            {
                VM_SYNC();
                // The callback sees its first argument as the frame base. The stack pointer stays
                // above the arguments, so a script function run from the callback builds its frame
                // behind them and does not overwrite them.
                m_uiStackIndex = sp - uiArgs;
                pfnCallback(poFunction->m_fn_pGetOwner(), this, uiArgs, &st[sp - uiArgs], &oResult);
                m_uiStackIndex = fb;
                // A callback has to leave the stack pointer where it found it. The loop goes on
                // with its own sp, and a difference means that values were pushed or popped behind
                // its back.
                if (m_uiSP != sp)
                    VM_FAULT(eFault_StackMismatch, m_uiSP);
                ui8x ucType = oResult.m_eType;
                // A host function may give nothing, a string, an integer, a float or an object. A
                // pointer is not among them, since it would be a bare address into this machine's
                // segments.
                VM_REPORT(((ucType == eNoType) || (ucType == szt) || (ucType == i32t) || (ucType == f32t) ||
                           (ucType == dynamict)),
                          "((oArg.GetType()==eNoType) || (oArg.GetType()==szt) ||(oArg.GetType()==i32t) ||(oArg.GetType()==f32t) ||(oArg.GetType()==dynamict))",
                          "wrong type");
            }
            else
            {
                // Execution goes on after this: the arguments are removed below and the unset
                // result is pushed, so the script's stack stays balanced.
                ZV_ASSERT(pfnCallback != NULL, fn_szFormat("pas de callback for function '%s'", poFunction->GetName()));
            }
            // Arguments out, one value in, which is also the effect of a script function's return.
            // With sp at 20 and two arguments, slots 19 and 18 are cleared, the result lands in 18
            // and sp ends at 19.
            for (ui32x i = 0; i < uiArgs; i++)
                fn_vClear(st[--sp]);
            fn_vMove(st[sp], oResult);
            sp++;
            break;
        }

        case VM_EOPCODE_return:
        case VM_EOPCODE_returnValue:
        {
            // A return without a value pushes the empty value, so a call leaves one slot in both
            // cases and the caller can pop or use it without knowing which kind ran.
            ui64x ullResult = VM_C_ullEmpty;
            if (uiOp == VM_EOPCODE_returnValue)
            {
                VM_NEED(1);
                --sp;
                ullResult = fn_ullLoad(st[sp]); // moved: the slot gives up its string
                fn_vSetEmptyRaw(st[sp]);
            }
            // The count covers parameters and locals together, all the slots between the frame's
            // start and the saved links.
            const ui32x uiSlots = (ui32x)ins.m_i32Value;
            ZV_ASSERT(uiSlots<256, "maybe a bug in vm");
            // The first half protects the subtraction in the second, which would wrap for an sp of
            // 0 or 1.
            if (__builtin_expect(sp < 2 || sp - 2 < uiSlots, 0))
            {
                fn_vStore(st[sp++], ullResult); // unwound with the rest of the call
                VM_FAULT(eFault_Underflow, 0);
            }
            // Undoes call and enter. With links in slots 23 and 24, sp at 25 and five slots, both
            // links are read and cleared, slots 22 down to 18 are cleared, the result goes to 18
            // and sp is 19. The caller had two arguments up to sp 20 and now has one result.
            const ui32x uiReturn = (ui32x)st[sp - 1].m_i32Value;
            const ui32x uiFrame = (ui32x)st[sp - 2].m_i32Value;
            fn_vClear(st[sp - 1]);
            fn_vClear(st[sp - 2]);
            sp -= 2;
            for (ui32x i = 0; i < uiSlots; i++)
                fn_vClear(st[--sp]);
            // Stored raw: the slot was cleared just before, or was one of the cleared link slots
            // when the function had neither parameters nor locals. A string in the result word
            // gets its one owner back here.
            fn_vStore(st[sp++], ullResult);
            fb = uiFrame;
            if (uiReturn == uiOldPC)
            {
                // Back where the run was entered: with anything but the result left over, going
                // on would run the code that follows that address.
                if (sp == uiOldSP + 1)
                    goto l_done;
                VM_FAULT(eFault_StackMismatch, uiOldSP + 1);
            }
            // An address equal to the code size is let through. It leads to the end marker, where
            // the default branch reports it with that index.
            if (uiReturn > uiCodeSize)
                VM_CODE_FAULT(uiReturn);
            ip = code + uiReturn;
            VM_STEP();
            // The base was read from a stack slot, so it is checked before the caller's
            // instructions use it for addressing.
            if (fb > sp)
                VM_FAULT(eFault_StackRead, 0);
            break;
        }

        case VM_EOPCODE_pushFunction:
            VM_ROOM(1);
            // Makes a code pointer that can be stored and passed around. callPointer later uses
            // its offset alone; the extra field travels along unused by the call.
            fn_vStore(st[sp++], fn_ullPointer((ui32x)ins.m_i32Value, VM_ESEGMENT_Code, ins.m_uwExtra));
            break;

        case VM_EOPCODE_jump:
            // A target equal to the code size is allowed here as for a return, and faults at the
            // end marker when the next instruction is fetched.
            if ((ui32x)ins.m_i32Value > uiCodeSize)
                VM_CODE_FAULT(ins.m_i32Value);
            ip = code + (ui32x)ins.m_i32Value;
            VM_STEP();
            break;

        case VM_EOPCODE_jumpIfFalse:
        case VM_EOPCODE_jumpIfTrue:
        {
            VM_NEED(1);
            // One comparison serves both opcodes. For jumpIfTrue with value 5 both sides are
            // false, so it jumps; with value 0 the sides differ and it falls through. For
            // jumpIfFalse it is the other way round. The raw bits are tested, so the float -0.0
            // counts as true.
            if ((st[sp - 1].m_i32Value == 0) == (uiOp == VM_EOPCODE_jumpIfFalse))
            {
                if ((ui32x)ins.m_i32Value > uiCodeSize)
                    VM_CODE_FAULT(ins.m_i32Value);
                ip = code + (ui32x)ins.m_i32Value;
                VM_STEP();
            }
            // The condition is popped whether or not the jump was taken. A fault above leaves it
            // below sp, where unwinding clears it.
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_store:
        {
            VM_NEED(1);
            Net_CArgument *poTo;
            // The target is worked out while the value is still on the stack, so a stack-segment
            // operand counts from the pointer that includes it. That also lets a store name the
            // value's own slot, which simply discards it.
            VM_WRITE(poTo, ins, 0);
            fn_vMoveAndPop(*poTo, st[--sp]);
            break;
        }

        case VM_EOPCODE_storeIndexed:
        {
            VM_NEED(2);
            Net_CArgument *poTo;
            ui8x ucSegment = ins.m_ucSegment;
            i64x llAddress = ins.m_i32Value;
            VM_FOLLOW_REFERENCE(ucSegment, llAddress);
            // The index lies below the value, so it is at sp - 2. The address is complete before
            // anything is popped, and on a fault both operands are still there for the unwinding.
            VM_WRITE_AT(poTo, ucSegment, llAddress, st[sp - 2].m_i32Value);
            fn_vMoveAndPop(*poTo, st[--sp]);
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_storeReference:
        {
            VM_NEED(2);
            Net_CArgument *poTo;
            // The address value lies below the value to store. As the target of a write, a stack
            // address is held to the bound sp; an object element is checked against the object's
            // count.
            VM_ADDRESS(poTo, st[sp - 2], true);
            fn_vMoveAndPop(*poTo, st[--sp]);
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_delete:
        {
            VM_NEED(1);
            Net_CArgument &roTop = st[sp - 1];
            // Deleting 0 does nothing, so scripts may delete a reference that was never set.
            if (roTop.m_i32Value != 0)
            {
                // A handle kept in an integer is accepted too. Floats, strings and pointers are
                // refused, as their value field is not a handle.
                if (roTop.m_eType != dynamict && roTop.m_eType != i32t)
                    VM_FAULT(eFault_NotDynamic, 0);
                // Other variables may still hold this handle. They are not searched for; the
                // lookup fails when one of them is used, and the use is reported as that of a
                // released object.
                if (!m_fn_bDeleteObject((ui32x)roTop.m_i32Value))
                    VM_FAULT(eFault_Released, roTop.m_i32Value);
            }
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_dereference:
        {
            VM_NEED(1);
            Net_CArgument *poFrom;
            // For an object value the extra field picks the element and is checked against the
            // object's current count; for a pointer the segment decides. Other tags fault.
            VM_ADDRESS(poFrom, st[sp - 1], false);
            // The value is copied over its own address, so the element or variable keeps what it
            // has and a string gets a second pool entry.
            fn_vCopy(st[sp - 1], *poFrom);
            break;
        }

        case VM_EOPCODE_addString:
        {
            VM_NEED(2);
            std::string &oText = m_oConcatenation; // keeps its capacity from one use to the next
            // The result is built in the buffer first. The left slot is both a source and the
            // destination, and writing to it earlier would lose its text. A value that is not a
            // string adds nothing: "ab" and the number 5 give "ab".
            oText.assign(fn_szText(st[sp - 2]));
            oText += fn_szText(st[sp - 1]);
            // A number in the left slot is wiped before it becomes a string, so that its value
            // field is not taken for a pool entry.
            if (st[sp - 2].m_eType != szt)
                fn_vSetEmptyRaw(st[sp - 2]);
            st[sp - 2].Set_szValue(oText.c_str());
            fn_vClear(st[--sp]);
            break;
        }

// Works on unsigned copies, so sums, differences and products wrap: 0x7FFFFFFF + 1 gives INT_MIN
// instead of undefined behaviour. The result replaces the left operand and keeps its tag. The
// macro brings its own braces and break, which is why its uses have no semicolon.
#define VM_BINARY_INT(expr)                                                                                            \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        VM_NOT_A_STRING(st[sp - 2], i32t);                                                                             \
        const ui32x a = (ui32x)st[sp - 2].m_i32Value;                                                                  \
        const ui32x b = (ui32x)st[sp - 1].m_i32Value;                                                                  \
        st[sp - 2].m_i32Value = (i32x)(expr);                                                                          \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
// Same shape as the integer version, with the 32-bit fields read and written as float patterns.
// The opcode alone decides that they are floats; an integer tag on an operand causes no
// conversion, that is left to castFloat.
#define VM_BINARY_FLOAT(expr)                                                                                          \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        VM_NOT_A_STRING(st[sp - 2], f32t);                                                                             \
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
            // No test for a zero divisor: IEEE division gives an infinity or a NaN there, and the
            // script goes on.
            VM_BINARY_FLOAT(a / b)
        case VM_EOPCODE_or:
            VM_BINARY_INT(a | b)
        case VM_EOPCODE_and:
            VM_BINARY_INT(a & b)
        case VM_EOPCODE_xor:
        case VM_EOPCODE_xor2:
            VM_BINARY_INT(a ^ b)
        case VM_EOPCODE_logicalOr:
            // Both operands are already on the stack, so nothing is skipped here; a script that
            // wants short-circuit evaluation needs jumps. The result is 1 or 0: 2 and 4 give 1 for
            // the logical and, but 0 for the bitwise one.
            VM_BINARY_INT((a != 0 || b != 0) ? 1 : 0)
        case VM_EOPCODE_logicalAnd:
            VM_BINARY_INT((a != 0 && b != 0) ? 1 : 0)

        case VM_EOPCODE_divInt:
        case VM_EOPCODE_modInt:
        {
            VM_NEED(2);
            VM_NOT_A_STRING(st[sp - 2], i32t);
            // Signed here, unlike the wrapping operations, because quotient and remainder depend
            // on the sign. Both truncate toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
            const i32x a = st[sp - 2].m_i32Value;
            const i32x b = st[sp - 1].m_i32Value;
            const bool bDivide = uiOp == VM_EOPCODE_divInt;
            // Tested before either operand is touched, and reported with a different text for
            // division and for remainder.
            if (b == 0)
                VM_FAULT(bDivide ? eFault_DivZero : eFault_ModZero, 0);
            i32x r;
            // INT_MIN / -1 does not fit an integer, and the processor's divide instruction traps
            // on it, for the remainder too. Negation in unsigned arithmetic gives the same
            // quotient for the other values, and a remainder by -1 is 0.
            if (b == -1)
                r = bDivide ? (i32x)(0u - (ui32x)a) : 0; // INT_MIN / -1 wraps
            else
                r = bDivide ? a / b : a % b;
            st[sp - 2].m_i32Value = r;
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_element:
        {
            VM_NEED(2);
            Net_CArgument &roAddress = st[sp - 2];
            // The slot below the index must hold an object value, made by pushObject or by an
            // earlier element instruction.
            if (roAddress.m_eType != dynamict)
                VM_FAULT(eFault_NotDynamic, 0);
            CObject *poObject;
            VM_OBJECT(poObject, roAddress.m_i32Value);
            // The bound is kept in the object, not in element 0, so no store can lift it.
            const ui64x ullOffset = (ui64x)roAddress.m_ui16Extra + (ui64x)(ui32x)st[sp - 1].m_i32Value;
            // The new index adds to an offset already there: extra 3 with index 2 gives 5, which
            // is how elements inside elements are reached. The sum is 64 bits wide and the index
            // is taken as unsigned, so -1 becomes 4294967295 and fails the test.
            if (ullOffset >= poObject->m_uiCount)
                VM_FAULT(eFault_OutOfBound, 0);
            // The extra field has 16 bits, so this keeps the offset intact as long as objects hold
            // no more than 65536 values.
            roAddress.m_ui16Extra = (ui16x)ullOffset;
            fn_vClear(st[--sp]);
            break;
        }

        case VM_EOPCODE_castInt:
        {
            VM_NEED(1);
            Net_CArgument &roTop = st[sp - 1];
            // Floats are truncated and integers stay as they are. Anything else becomes 0; it is
            // cleared first so that a string is released and the old segment and extra do not
            // remain.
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
            // The integer is converted and not reinterpreted: 3 becomes the bit pattern of 3.0.
            // Tags other than integer and float give 0.0, whose pattern is 0, so writing 0 to the
            // field is enough.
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

// Compares the fields as signed integers and puts a 1 or 0 with an integer tag in the left slot.
// The comparison is finished before fn_vSetInt touches that slot. Tags are not looked at, so the
// empty value compares as 0.
#define VM_COMPARE_INT(op)                                                                                             \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        fn_vSetInt(st[sp - 2], st[sp - 2].m_i32Value op st[sp - 1].m_i32Value ? 1 : 0);                               \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
// Comparing as floats differs from comparing the bits: 0.0 equals -0.0 although the patterns
// differ, and with a NaN each comparison but != gives 0.
#define VM_COMPARE_FLOAT(op)                                                                                           \
    {                                                                                                                  \
        VM_NEED(2);                                                                                                    \
        fn_vSetInt(st[sp - 2], fn_fBits(st[sp - 2].m_i32Value) op fn_fBits(st[sp - 1].m_i32Value) ? 1 : 0);           \
        fn_vClear(st[--sp]);                                                                                           \
        break;                                                                                                         \
    }
// The order is taken first, since storing the result releases the left string. strcmp goes by
// bytes, so "B" sorts before "a". A value that is not a string compares as the empty text and
// equals another one like it.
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
            // The tag becomes integer whatever it was before, so the result can be used as a
            // condition directly.
            fn_vSetInt(st[sp - 1], st[sp - 1].m_i32Value == 0 ? 1 : 0);
            break;

        case VM_EOPCODE_notFloat:
            VM_NEED(1);
            // Tested as a float and not as bits, so -0.0 counts as zero and gives 1.
            fn_vSetInt(st[sp - 1], fn_fBits(st[sp - 1].m_i32Value) == 0.0f ? 1 : 0);
            break;

        case VM_EOPCODE_complement:
            VM_NEED(1);
            fn_vSetInt(st[sp - 1], ~st[sp - 1].m_i32Value);
            break;

        case VM_EOPCODE_negInt:
            VM_NEED(1);
            VM_NOT_A_STRING(st[sp - 1], i32t);
            // Unsigned, so that negating INT_MIN wraps back to INT_MIN instead of overflowing.
            st[sp - 1].m_i32Value = (i32x)(0u - (ui32x)st[sp - 1].m_i32Value);
            break;

        case VM_EOPCODE_negFloat:
            VM_NEED(1);
            VM_NOT_A_STRING(st[sp - 1], f32t);
            st[sp - 1].m_i32Value = fn_iBits(-fn_fBits(st[sp - 1].m_i32Value));
            break;

        case VM_EOPCODE_assertFailed:
            VM_NEED(1);
            // The instruction carries the script line in its value and the condition's text as a
            // string table index in its extra field; the message is on the stack. With assertions
            // off, the message is popped unseen. In both cases the script goes on, so this is not
            // a fault of the call.
            if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0)
            {
                const char *szText = fn_szText(st[sp - 1]);
                if (fn_bAssertGeneral(ASSERT_C_iKindAssert, ins.m_i32Value, m_poStringTable->m_fn_szGet(ins.m_uwExtra),
                                      szText, szText))
                    fn_vAssertBreak();
            }
            fn_vClear(st[--sp]);
            break;

        // The debug instructions from here on do nothing without a debug call stack, and none of
        // them changes the value stack.
        case VM_EOPCODE_line:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vSetLine(ins.m_i32Value);
            break;

        // The record keeps the file name's pointer, so the string table must outlive the open
        // records.
        case VM_EOPCODE_traceEnter:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vEnter(ins.m_i32Value, m_poStringTable->m_fn_szGet(ins.m_uwExtra));
            break;

        // With the frame base at 18 and sp at 22, the record gets 18 for the parameters and 20 for
        // the locals, the slot where enter will put the first one.
        case VM_EOPCODE_debugPush:
            // Before enter: the parameters start at the frame base and the saved frame base
            // sits where the first local will be.
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vPush(m_poStringTable->m_fn_szGet(ins.m_i32Value), fb, sp >= 2 ? sp - 2 : 0);
            break;

        // Names are tied to slots by their order alone, so the program has to announce parameters,
        // and likewise locals, in the order of their slots.
        case VM_EOPCODE_debugParameter:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vAddParameter(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            break;

        case VM_EOPCODE_debugLocal:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vAddLocal(m_poStringTable->m_fn_szGet(ins.m_i32Value));
            break;

        // Each debugPush needs its debugPop on the normal way out. A call that ends in a fault
        // does not reach it; the unwinding at the end of this method closes those records.
        case VM_EOPCODE_debugPop:
            if (m_poDebugCall)
                m_poDebugCall->m_fn_vPop();
            break;

        case VM_EOPCODE_checkpoint:
        case VM_EOPCODE_breakpoint:
        {
            // The file may be unknown when no call record is open, so the location falls back to
            // an empty name.
            const char *szFile = m_fn_szGetCurrentFile();
            Log::m_fn_poSetLocation(m_fn_iGetCurrentLine(), szFile ? szFile : "");
            Log::m_fn_poPrintLine(uiOp == VM_EOPCODE_checkpoint ? "checkpoint" : "breakpoint");
            if (uiOp == VM_EOPCODE_checkpoint && m_poDebugCall)
                m_poDebugCall->m_fn_vDump();
            // Stops in the debugger only for a developer who asked for it, as assertions do;
            // otherwise execution goes on with the next instruction.
            if (uiOp == VM_EOPCODE_breakpoint)
                fn_vAssertBreak();
            break;
        }

        // The switches are counters, so they nest: after two traceOn a single traceOff leaves
        // tracing on.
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
            // Strings, integers and floats are printed. Other tags print nothing, but the value is
            // popped all the same.
            if (roTop.m_eType == szt)
                Log::m_fn_poPrint("Sortie: %s\n", roTop.m_fn_szPeekText());
            else if (roTop.m_eType == i32t)
                Log::m_fn_poPrint("Sortie: %d\n", roTop.m_i32Value);
            else if (roTop.m_eType == f32t)
                Log::m_fn_poPrint("Sortie: %f\n", (double)fn_fBits(roTop.m_i32Value));
            fn_vClear(st[--sp]);
            break;
        }

        // ---- fused steps (see m_fn_vPrepareExecution) ----
        case VM_XOP_PushFrame:
        {
            // A slot below sp lies inside the stack, so one comparison covers both bounds, and it
            // comes first so that st is not read outside them. A slot at or above sp, a full stack
            // or a string go to the plain push, which copies the string properly or raises the
            // fault.
            const ui64x ullSlot = (ui64x)((i64x)fb + ins.m_i32Value);
            if (__builtin_expect(ullSlot >= sp || sp >= uiStackSize || !fn_bPlainTag(st[ullSlot].m_eType), 0))
            {
                uiOp = VM_EOPCODE_push;
                goto l_dispatch;
            }
            fn_vCopyRaw(st[sp++], st[ullSlot]);
            break;
        }

        case VM_XOP_StoreFrame:
        {
            const ui64x ullSlot = (ui64x)((i64x)fb + ins.m_i32Value);
            // Written as a bound on the slot: a frame offset below the stack's start wraps the
            // slot to the top of the range, where slot + 1 would wrap to 0 and pass.
            if (__builtin_expect(sp == 0 || ullSlot >= sp - 1, 0))
            {
                uiOp = VM_EOPCODE_store;
                goto l_dispatch;
            }
            // No test for strings is needed: a move hands the pool entry over and releases the one
            // in the target. With sp at 14 the value sits in slot 13, targets 0 to 12 are handled
            // here, and 13 itself goes to the plain store, which discards the value.
            fn_vMove(st[ullSlot], st[--sp]);
            break;
        }

        case VM_XOP_PushHeap:
        {
            const ui32x uiSlot = (ui32x)ins.m_i32Value;
            // The offset is read as unsigned, so a negative one fails the size test with the too
            // large ones and the plain push reports it.
            if (__builtin_expect(uiSlot >= uiHeapSize || sp >= uiStackSize || !fn_bPlainTag(heap[uiSlot].m_eType), 0))
            {
                uiOp = VM_EOPCODE_push;
                goto l_dispatch;
            }
            fn_vCopyRaw(st[sp++], heap[uiSlot]);
            break;
        }

        case VM_XOP_StoreHeap:
        {
            const ui32x uiSlot = (ui32x)ins.m_i32Value;
            if (__builtin_expect(uiSlot >= uiHeapSize || sp == 0, 0))
            {
                uiOp = VM_EOPCODE_store;
                goto l_dispatch;
            }
            // Globals lie outside the stack, so source and target cannot be the same slot, and the
            // popped slot ends up empty.
            fn_vMove(heap[uiSlot], st[--sp]);
            break;
        }

        case VM_XOP_Element:
        case VM_XOP_ElementLoad:
        {
            // The array's handle comes from this instruction's local, the index from the push
            // behind it at ip[0].
            const ui64x ullObject = (ui64x)((i64x)fb + ins.m_i32Value);
            const ui64x ullIndex = (ui64x)((i64x)fb + ip[0].m_i32Value);
            CObject *poObject;
            // The order of the tests matters: slots are checked before they are read, and the
            // object is looked up before its count is used. Room for two slots is demanded
            // although one is filled, because the plain sequence holds array and index at once and
            // would overflow in the same place.
            if (__builtin_expect(ullObject >= sp || ullIndex >= sp || (ui64x)sp + 2 > uiStackSize ||
                                     !(poObject = m_fn_poFindObject((ui32x)st[ullObject].m_i32Value)) ||
                                     (ui32x)st[ullIndex].m_i32Value >= poObject->m_uiCount,
                                 0))
            {
                uiOp = VM_EOPCODE_pushObject;
                goto l_dispatch;
            }
            const ui32x uiElement = (ui32x)st[ullIndex].m_i32Value;
            if (uiOp == VM_XOP_Element)
            {
                // Leaves what pushObject, push and element would: for handle 7 and index 5 a
                // dynamic value 7 with 5 in its extra field, the top 16 bits.
                fn_vStore(st[sp++], fn_ullDynamic((ui32x)st[ullObject].m_i32Value) | ((ui64x)uiElement << 48));
                // Skips the push and the element instruction, whose work is done.
                ip += 2;
                break;
            }
            const Net_CArgument &roElement = poObject->m_poValues[uiElement];
            // A string element needs a pool entry of its own for the copy, so it is left to the
            // plain instructions. Nothing has been written yet, so starting the sequence over is
            // possible.
            if (__builtin_expect(!fn_bPlainTag(roElement.m_eType), 0))
            {
                uiOp = VM_EOPCODE_pushObject;
                goto l_dispatch;
            }
            fn_vCopyRaw(st[sp++], roElement);
            // Skips push, element and dereference.
            ip += 3;
            break;
        }


    // The arithmetic of the fused steps: a and b as the plain operations see them; false
    // when the plain instruction must run (a division it reports or wraps).
#define VM_ARITHMETIC(index, iA, iB, iResult)                                                                          \
    ([&]() -> bool {                                                                                                   \
        const ui32x uA_ = (ui32x)(iA), uB_ = (ui32x)(iB);                                                              \
        const f32x fA_ = fn_fBits(iA), fB_ = fn_fBits(iB);                                                             \
        switch (index)                                                                                                 \
        {                                                                                                              \
        case 0: iResult = (i32x)(uA_ + uB_); return true;                                                             \
        case 1: iResult = (i32x)(uA_ - uB_); return true;                                                             \
        case 2: iResult = (i32x)(uA_ * uB_); return true;                                                             \
        case 3: iResult = fn_iBits(fA_ + fB_); return true;                                                           \
        case 4: iResult = fn_iBits(fA_ - fB_); return true;                                                           \
        case 5: iResult = fn_iBits(fA_ * fB_); return true;                                                           \
        case 6: if ((iB) == 0 || (iB) == -1) return false; iResult = (iA) / (iB); return true;                        \
        default: if ((iB) == 0 || (iB) == -1) return false; iResult = (iA) % (iB); return true;                       \
        }                                                                                                              \
    }())

// Both operands are on the stack already, and the store is the next instruction, at ip[0]. The
// result is worked out inside the condition, before a slot changes, so a refused division can
// still run plainly. It is written over the left operand, which keeps that operand's tag, and then
// moved to the local.
#define VM_FUSED_OPSTORE(index)                                                                                        \
    case VM_XOP_OpStore + index:                                                                                       \
    {                                                                                                                  \
        const ui64x ullX = (ui64x)((i64x)fb + ip[0].m_i32Value);                                                       \
        i32x iResult;                                                                                                  \
        if (__builtin_expect(sp < 2 || ullX + 2 >= sp || !fn_bPlainTag(st[sp - 2].m_eType) ||                          \
                                 !fn_bPlainTag(st[sp - 1].m_eType) ||                                                  \
                                 !VM_ARITHMETIC(index, st[sp - 2].m_i32Value, st[sp - 1].m_i32Value, iResult),         \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = g_a_uiFusedArithmetic[index];                                                                       \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        st[sp - 2].m_i32Value = iResult;                                                                               \
        fn_vSetEmptyRaw(st[sp - 1]);                                                                                   \
        fn_vMove(st[ullX], st[sp - 2]);                                                                                \
        sp -= 2;                                                                                                       \
        ip += 1;                                                                                                       \
        break;                                                                                                         \
    }
            // One case for each entry of g_a_uiFusedArithmetic, in its order. The index is a
            // literal, so the compiler can reduce the inner switch of VM_ARITHMETIC to the one
            // operation. The push and constant variants that follow use the same scheme: compute
            // first, fall back to the first plain instruction if that is refused, otherwise store
            // the number under the left operand's tag and skip the rest of the sequence.
            VM_FUSED_OPSTORE(0)
            VM_FUSED_OPSTORE(1)
            VM_FUSED_OPSTORE(2)
            VM_FUSED_OPSTORE(3)
            VM_FUSED_OPSTORE(4)
            VM_FUSED_OPSTORE(5)
            VM_FUSED_OPSTORE(6)
            VM_FUSED_OPSTORE(7)

#define VM_FUSED_PUSHOP(base, index, constant)                                                                         \
    case base + index:                                                                                                 \
    {                                                                                                                  \
        const ui64x ullA = (ui64x)((i64x)fb + ins.m_i32Value);                                                         \
        const ui64x ullB = constant ? 0 : (ui64x)((i64x)fb + ip[0].m_i32Value);                                        \
        i32x iResult;                                                                                                  \
        if (__builtin_expect(ullA >= sp || ullB >= sp || (ui64x)sp + 2 > uiStackSize ||                                \
                                 !fn_bPlainTag(st[ullA].m_eType) || (!constant && !fn_bPlainTag(st[ullB].m_eType)) ||  \
                                 !VM_ARITHMETIC(index, st[ullA].m_i32Value,                                            \
                                                constant ? ip[0].m_i32Value : st[ullB].m_i32Value, iResult),           \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        fn_vStore(st[sp++], (fn_ullLoad(st[ullA]) & 0xFFFFFFFF00000000ull) | (ui32x)iResult);                         \
        ip += 2;                                                                                                       \
        break;                                                                                                         \
    }
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 0, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 1, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 2, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 3, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 4, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 5, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 6, false)
            VM_FUSED_PUSHOP(VM_XOP_PPOp, 7, false)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 0, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 1, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 2, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 3, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 4, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 5, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 6, true)
            VM_FUSED_PUSHOP(VM_XOP_PKOp, 7, true)

#define VM_FUSED_CONSTOP(index)                                                                                        \
    case VM_XOP_KOp + index:                                                                                           \
    {                                                                                                                  \
        i32x iResult;                                                                                                  \
        if (__builtin_expect(sp == 0 || sp >= uiStackSize || !fn_bPlainTag(st[sp - 1].m_eType) ||                      \
                                 !VM_ARITHMETIC(index, st[sp - 1].m_i32Value, ins.m_i32Value, iResult),                \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_pushConst;                                                                               \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        st[sp - 1].m_i32Value = iResult;                                                                               \
        ip += 1;                                                                                                       \
        break;                                                                                                         \
    }
            VM_FUSED_CONSTOP(0)
            VM_FUSED_CONSTOP(1)
            VM_FUSED_CONSTOP(2)
            VM_FUSED_CONSTOP(3)
            VM_FUSED_CONSTOP(4)
            VM_FUSED_CONSTOP(5)
            VM_FUSED_CONSTOP(6)
            VM_FUSED_CONSTOP(7)

#define VM_FUSED_STRING_JUMP(index, op)                                                                                \
    case VM_XOP_PSJump + index:                                                                                        \
    {                                                                                                                  \
        const ui64x ullA = (ui64x)((i64x)fb + ins.m_i32Value);                                                         \
        const ui32x uiTarget = (ui32x)ip[2].m_i32Value;                                                                \
        if (__builtin_expect(ullA >= uiStackSize || (ui64x)sp + 2 > uiStackSize || uiTarget > uiCodeSize, 0))          \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        /* compared where they are: the copies the plain instructions make hold the same texts */                      \
        if (strcmp(fn_szText(st[ullA]), m_poStringTable->m_fn_szGet(ip[0].m_i32Value)) op 0)                           \
            ip += 3;                                                                                                   \
        else                                                                                                           \
        {                                                                                                              \
            ip = code + uiTarget;                                                                                      \
            VM_STEP();                                                                                                 \
        }                                                                                                              \
        break;                                                                                                         \
    }
            VM_FUSED_STRING_JUMP(0, ==)
            VM_FUSED_STRING_JUMP(1, !=)
            VM_FUSED_STRING_JUMP(2, >)
            VM_FUSED_STRING_JUMP(3, <)
            VM_FUSED_STRING_JUMP(4, >=)
            VM_FUSED_STRING_JUMP(5, <=)

        case VM_XOP_PSConcatStore:
        {
            // Stands for push a, pushString, addString, store x: a comes from this instruction,
            // the text's index from ip[0] and x from ip[2]. Two free slots are required, as the
            // plain sequence would use them.
            const ui64x ullA = (ui64x)((i64x)fb + ins.m_i32Value);
            const ui64x ullX = (ui64x)((i64x)fb + ip[2].m_i32Value);
            if (__builtin_expect(ullA >= uiStackSize || ullX >= sp || (ui64x)sp + 2 > uiStackSize, 0))
            {
                uiOp = VM_EOPCODE_push;
                goto l_dispatch;
            }
            // One new text, written into the target's own entry.
            std::string &oText = m_oConcatenation;
            // The text is complete in the buffer before the target is touched, so x = x + "text"
            // works although x is source and target at once.
            oText.assign(fn_szText(st[ullA]));
            oText += m_poStringTable->m_fn_szGet(ip[0].m_i32Value);
            Net_CArgument &roTarget = st[ullX];
            // As in addString, a number in the target is wiped before the slot becomes a string; a
            // target that is already a string keeps its tag.
            if (roTarget.m_eType != szt)
                fn_vSetEmptyRaw(roTarget);
            roTarget.Set_szValue(oText.c_str());
            // Skips the string push, the addition and the store.
            ip += 3;
            break;
        }


// Runs a loop's closing jump and its condition in one step. If the jump goes to index 12, operands
// are read at 12 and 13; a true condition goes on at 16, the first instruction of the body, and a
// false one takes the target stored at 15. Up to two transfers are counted, as for the separate
// instructions: the jump itself, and the exit when the condition fails.
#define VM_JUMP_COMPARE(base, index, constant, op)                                                                     \
    case base + index:                                                                                                 \
    {                                                                                                                  \
        /* the jump's target is the fused comparison: operands at +0 and +1, false target at +3 */                     \
        const VM_CInstruction *poTest = code + (ui32x)ins.m_i32Value;                                                  \
        const ui64x ullA = (ui64x)((i64x)fb + poTest[0].m_i32Value);                                                   \
        const ui64x ullB = constant ? 0 : (ui64x)((i64x)fb + poTest[1].m_i32Value);                                    \
        const ui32x uiTarget = (ui32x)poTest[3].m_i32Value;                                                            \
        if (__builtin_expect(ullA >= uiStackSize || ullB >= uiStackSize || (ui64x)sp + 2 > uiStackSize ||              \
                                 uiTarget > uiCodeSize,                                                                \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_jump;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        VM_STEP();                                                                                                     \
        const i32x iB = constant ? poTest[1].m_i32Value : st[ullB].m_i32Value;                                         \
        if (st[ullA].m_i32Value op iB)                                                                                 \
            ip = poTest + 4;                                                                                           \
        else                                                                                                           \
        {                                                                                                              \
            ip = code + uiTarget;                                                                                      \
            VM_STEP();                                                                                                 \
        }                                                                                                              \
        break;                                                                                                         \
    }
            // The operators follow g_a_uiFusedComparison. Preparation has chosen these opcodes
            // only for jumps whose target is the matching fused comparison, so the comparison's
            // kind is not tested again. The fused jumps further down compare in the same way
            // without the leading jump, reading raw value fields as the plain comparisons do; the
            // stores there leave strings and divisors of 0 and -1 to the plain instructions.
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 0, false, ==)
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 1, false, !=)
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 2, false, >)
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 3, false, <)
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 4, false, >=)
            VM_JUMP_COMPARE(VM_XOP_JumpPP, 5, false, <=)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 0, true, ==)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 1, true, !=)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 2, true, >)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 3, true, <)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 4, true, >=)
            VM_JUMP_COMPARE(VM_XOP_JumpPK, 5, true, <=)


#define VM_FUSED_ACCUMULATE(index)                                                                                     \
    case VM_XOP_Accumulate + index:                                                                                    \
    {                                                                                                                  \
        /* x = s op a[i]: s at this instruction, a and i at +1 and +2, x at +6 */                                      \
        const ui64x ullS = (ui64x)((i64x)fb + ins.m_i32Value);                                                         \
        const ui64x ullObject = (ui64x)((i64x)fb + ip[0].m_i32Value);                                                  \
        const ui64x ullIndex = (ui64x)((i64x)fb + ip[1].m_i32Value);                                                   \
        const ui64x ullX = (ui64x)((i64x)fb + ip[5].m_i32Value);                                                       \
        CObject *poObject;                                                                                             \
        i32x iResult;                                                                                                  \
        if (__builtin_expect(ullS >= sp || ullObject >= sp || ullIndex >= sp || ullX >= sp ||                          \
                                 (ui64x)sp + 3 > uiStackSize || !fn_bPlainTag(st[ullS].m_eType) ||                     \
                                 !(poObject = m_fn_poFindObject((ui32x)st[ullObject].m_i32Value)) ||                   \
                                 (ui32x)st[ullIndex].m_i32Value >= poObject->m_uiCount ||                              \
                                 !fn_bPlainTag(poObject->m_poValues[(ui32x)st[ullIndex].m_i32Value].m_eType) ||        \
                                 !VM_ARITHMETIC(index, st[ullS].m_i32Value,                                            \
                                                poObject->m_poValues[(ui32x)st[ullIndex].m_i32Value].m_i32Value,       \
                                                iResult),                                                              \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        const ui64x ullResult = (fn_ullLoad(st[ullS]) & 0xFFFFFFFF00000000ull) | (ui32x)iResult;                      \
        if (st[ullX].m_eType == szt)                                                                                   \
            st[ullX].Reset();                                                                                          \
        fn_vStore(st[ullX], ullResult);                                                                                \
        ip += 6;                                                                                                       \
        break;                                                                                                         \
    }
            VM_FUSED_ACCUMULATE(0)
            VM_FUSED_ACCUMULATE(1)
            VM_FUSED_ACCUMULATE(2)
            VM_FUSED_ACCUMULATE(3)
            VM_FUSED_ACCUMULATE(4)
            VM_FUSED_ACCUMULATE(5)
            VM_FUSED_ACCUMULATE(6)
            VM_FUSED_ACCUMULATE(7)

#define VM_FUSED_STORE(base, index, constant, expr_int, expr_float)                                                    \
    case base + index:                                                                                                 \
    {                                                                                                                  \
        const ui64x ullA = (ui64x)((i64x)fb + ins.m_i32Value);                                                         \
        const ui64x ullB = constant ? 0 : (ui64x)((i64x)fb + ip[0].m_i32Value);                                     \
        const ui64x ullX = (ui64x)((i64x)fb + ip[2].m_i32Value);                                                \
        if (__builtin_expect(ullA >= sp || ullB >= sp || ullX >= sp || (ui64x)sp + 2 > uiStackSize, 0))                \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        const Net_CArgument &roA = st[ullA];                                                                           \
        const i32x iB = constant ? ip[0].m_i32Value : st[ullB].m_i32Value;                                          \
        if (__builtin_expect(!fn_bPlainTag(roA.m_eType) || (!constant && !fn_bPlainTag(st[ullB].m_eType)) ||           \
                                 st[ullX].m_eType == szt || (index >= 6 && (iB == 0 || iB == -1)),                     \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        i32x iResult;                                                                                                  \
        if (index >= 6)                                                                                                \
        {                                                                                                              \
            /* division by 0 and by -1 were left to the plain instruction */                                          \
            iResult = index == 6 ? roA.m_i32Value / iB : roA.m_i32Value % iB;                                          \
        }                                                                                                              \
        else if (index < 3)                                                                                            \
        {                                                                                                              \
            const ui32x a = (ui32x)roA.m_i32Value, b = (ui32x)iB;                                                      \
            (void)a, (void)b;                                                                                          \
            iResult = (i32x)(expr_int);                                                                                \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            const f32x a = fn_fBits(roA.m_i32Value), b = fn_fBits(iB);                                                 \
            (void)a, (void)b;                                                                                          \
            iResult = fn_iBits(expr_float);                                                                            \
        }                                                                                                              \
        /* the result keeps the tag of the left operand, as the operation leaves it */                                 \
        fn_vStore(st[ullX], (fn_ullLoad(roA) & 0xFFFFFFFF00000000ull) | (ui32x)iResult);                              \
        ip += 3;                                                                                                       \
        break;                                                                                                         \
    }
            VM_FUSED_STORE(VM_XOP_PPStore, 0, false, a + b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PPStore, 1, false, a - b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PPStore, 2, false, a * b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PPStore, 3, false, 0, a + b)
            VM_FUSED_STORE(VM_XOP_PPStore, 4, false, 0, a - b)
            VM_FUSED_STORE(VM_XOP_PPStore, 5, false, 0, a * b)
            VM_FUSED_STORE(VM_XOP_PKStore, 0, true, a + b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PKStore, 1, true, a - b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PKStore, 2, true, a * b, 0.0f)
            VM_FUSED_STORE(VM_XOP_PKStore, 3, true, 0, a + b)
            VM_FUSED_STORE(VM_XOP_PKStore, 4, true, 0, a - b)
            VM_FUSED_STORE(VM_XOP_PKStore, 5, true, 0, a * b)
            VM_FUSED_STORE(VM_XOP_PPStore, 6, false, 0, 0.0f)
            VM_FUSED_STORE(VM_XOP_PPStore, 7, false, 0, 0.0f)
            VM_FUSED_STORE(VM_XOP_PKStore, 6, true, 0, 0.0f)
            VM_FUSED_STORE(VM_XOP_PKStore, 7, true, 0, 0.0f)

#define VM_FUSED_JUMP(base, index, constant, op)                                                                       \
    case base + index:                                                                                                 \
    {                                                                                                                  \
        const ui64x ullA = (ui64x)((i64x)fb + ins.m_i32Value);                                                         \
        const ui64x ullB = constant ? 0 : (ui64x)((i64x)fb + ip[0].m_i32Value);                                     \
        const ui32x uiTarget = (ui32x)ip[2].m_i32Value;                                                         \
        if (__builtin_expect(ullA >= uiStackSize || ullB >= uiStackSize || (ui64x)sp + 2 > uiStackSize ||              \
                                 uiTarget > uiCodeSize,                                                                \
                             0))                                                                                       \
        {                                                                                                              \
            uiOp = VM_EOPCODE_push;                                                                                    \
            goto l_dispatch;                                                                                           \
        }                                                                                                              \
        const i32x iB = constant ? ip[0].m_i32Value : st[ullB].m_i32Value;                                          \
        if (st[ullA].m_i32Value op iB)                                                                                 \
            ip += 3;                                                                                                   \
        else                                                                                                           \
        {                                                                                                              \
            ip = code + uiTarget;                                                                                      \
            VM_STEP();                                                                                                 \
        }                                                                                                              \
        break;                                                                                                         \
    }
            VM_FUSED_JUMP(VM_XOP_PPJump, 0, false, ==)
            VM_FUSED_JUMP(VM_XOP_PPJump, 1, false, !=)
            VM_FUSED_JUMP(VM_XOP_PPJump, 2, false, >)
            VM_FUSED_JUMP(VM_XOP_PPJump, 3, false, <)
            VM_FUSED_JUMP(VM_XOP_PPJump, 4, false, >=)
            VM_FUSED_JUMP(VM_XOP_PPJump, 5, false, <=)
            VM_FUSED_JUMP(VM_XOP_PKJump, 0, true, ==)
            VM_FUSED_JUMP(VM_XOP_PKJump, 1, true, !=)
            VM_FUSED_JUMP(VM_XOP_PKJump, 2, true, >)
            VM_FUSED_JUMP(VM_XOP_PKJump, 3, true, <)
            VM_FUSED_JUMP(VM_XOP_PKJump, 4, true, >=)
            VM_FUSED_JUMP(VM_XOP_PKJump, 5, true, <=)

        default:
            // The end marker behind the code, or an opcode this machine does not have.
            if ((ui32x)(ip - 1 - code) >= uiCodeSize)
                VM_CODE_FAULT(ip - 1 - code);
            // Reached for an index inside the program whose opcode has no case, including the
            // number that preparation gives to opcodes beyond the instruction set.
            VM_FAULT(eFault_Opcode, uiOp);
        }
    }

// Only the return instruction jumps here, after checking that exactly one value lies above the
// caller's stack.
l_done:
    // Normal end: the function returned to where it was entered, its result on top.
    if (_poResult)
        fn_vMove(*_poResult, st[sp - 1]);
    // After a move this slot is already empty. When the caller wants no result, this is what
    // releases a string the function returned.
    fn_vClear(st[--sp]);
    // sp is back at its value on entry, so the caller's values are on top again.
    m_uiSP = sp;
    m_uiStackIndex = uiOldFrame;
    m_uiCodePointer = uiOldPC;
    m_iExecuteDepth--;
    // Restored last, so an outer run is once more the one that s_fn_poGetRunning finds.
    s_poRunning = poPreviousRunning;
    return 0;

// Faults from the loop meet here. The locals sp, fb and ip still describe the moment of the fault,
// and the values on the stack below sp are not yet released.
l_fault:
{
    const char *szCondition = "";
    const char *szMessage = "";
    switch (eFault)
    {
    case eFault_Underflow:
    // Reading outside the stack shares its text with popping too much, just as a write outside it
    // shares one with an overflow below.
    case eFault_StackRead:
        szCondition = "m_uiSP>0";
        szMessage = fn_szFormat("Wow! How did you do that? (stack size=%d)", (i32x)uiStackSize);
        break;
    case eFault_Overflow:
    case eFault_StackWrite:
        szCondition = "m_uiSP<m_uiStackSize";
        szMessage = fn_szFormat("Hungry Heh ? (stack size=%d)", (i32x)uiStackSize);
        break;
    case eFault_StackHigh:
        szCondition = "uiAddress<m_uiSP";
        szMessage = "writing to high in the stack ?";
        break;
    case eFault_HeapRead:
        szCondition = "uiAddress<m_uiHeapSize";
        szMessage = fn_szFormat("tried to read from heap at %x whereas memory size is %x.", (ui32x)llFault, uiHeapSize);
        break;
    case eFault_HeapWrite:
        szCondition = "uiAddress<m_uiHeapSize";
        szMessage = fn_szFormat("tried to write to heap at %x whereas memory size is %x.", (ui32x)llFault, uiHeapSize);
        break;
    case eFault_CodeGet:
        szCondition = "segment<3";
        szMessage = fn_szFormat("Can't get code pointer values (%d)...", (i32x)llFault);
        break;
    case eFault_CodeSet:
        szCondition = "segment<3";
        szMessage = fn_szFormat("Can't set code pointer values (%d)...", (i32x)llFault);
        break;
    case eFault_Code:
        szCondition = "m_uiCodePointer<m_uiCodeSize";
        szMessage = fn_szFormat("tried to read from code segment at %x whereas code memory size is %x.",
                                (ui32x)llFault, uiCodeSize);
        break;
    case eFault_NullObject:
        szCondition = "poObject";
        szMessage = "null object reference";
        break;
    case eFault_Released:
        szCondition = "poObject";
        szMessage = fn_szFormat("use of a released object (%x)", (ui32x)llFault);
        break;
    case eFault_OutOfBound:
        szCondition = "(ui32x)m_pStack[m_uiSP-1].arg.m_i32Value<(ui32x)m_pStack[m_uiSP-2].arg.m_doArgs->Get_LocalSize()";
        szMessage = "out of bound";
        break;
    case eFault_WrongType:
        szCondition = "arg.m_eType==dynamict||arg.m_eType==pointert";
        szMessage = "wrong type ?";
        break;
    case eFault_PointerType:
        szCondition = "arg.m_eType==eNoType||arg.m_eType==pointert";
        szMessage = "wrong type ?";
        break;
    case eFault_NotDynamic:
        szCondition = "((arg.m_eType==dynamict)||(arg.m_i32Value==0))";
        szMessage = "not a dynamic value";
        break;
    case eFault_ObjectSize:
        szCondition = "uiSize<=VM_C_uiMaxObjectSize";
        szMessage = fn_szFormat("wrong object size %d", (i32x)llFault);
        break;
    case eFault_TooManyObjects:
        szCondition = "uiHandle";
        szMessage = "too many objects";
        break;
    case eFault_ArraySize:
        szCondition = "iArraySize>0";
        szMessage = fn_szFormat("wrong array size %d", (i32x)llFault);
        break;
    case eFault_Locals:
        szCondition = "iNum<256";
        szMessage = "maybe a bug in vm";
        break;
    case eFault_ExternalIndex:
        szCondition = "_iExternalFunctionIndex<m_iNumExternalFunctions";
        szMessage = fn_szFormat("index %d out of range %d", (i32x)llFault, m_iNumExternalFunctions);
        break;
    case eFault_StackMismatch:
        // The first number printed is the loop's own sp. The second is the pointer the callback
        // left behind, or, for a return, the one that was expected.
        szCondition = "oldSP == m_uiSP";
        szMessage = fn_szFormat("pb with stack %d/%d", (i32x)sp, (i32x)llFault);
        break;
    case eFault_DivZero:
        szCondition = "iDivisor!=0";
        szMessage = "integer division by zero";
        break;
    case eFault_ModZero:
        szCondition = "iDivisor!=0";
        szMessage = "integer remainder by zero";
        break;
    // Also the kind eFault starts with, though a fault sets its own before it jumps here.
    case eFault_Opcode:
        szCondition = "opcode<=81";
        szMessage = "opcode does not exist";
        break;
    case eFault_StepLimit:
        szCondition = "uiSteps<m_ullStepLimit";
        szMessage = "step limit reached";
        break;
    }
    // Reported before the unwinding, while the debug call records of the faulting function are
    // still open and its line can be found.
    m_fn_vFault(szCondition, szMessage);
}
    // Whatever the call left on the stack goes; the caller's values stay where they were.
    while (sp > uiOldSP)
        fn_vClear(st[--sp]);
    // The loop above has emptied the slots, releasing their strings. Only the stack is taken back:
    // objects the call created and globals it wrote stay as they are.
    m_uiSP = uiOldSP;
    m_uiStackIndex = uiOldFrame;
    m_uiCodePointer = uiOldPC;
    // Closes the records that the abandoned functions opened, down to the depth at entry, so an
    // outer script call finds its own record current again.
    if (m_poDebugCall)
        m_poDebugCall->m_fn_vUnwindTo(iOldDebugDepth);
    // The caller gets an empty value here, also when it passed in one that held something before.
    if (_poResult)
        _poResult->Reset();
    m_iExecuteDepth--;
    s_poRunning = poPreviousRunning;
    return 0;

#undef VM_SYNC
#undef VM_FAULT
#undef VM_NEED
#undef VM_ROOM
#undef VM_CODE_FAULT
#undef VM_STEP
#undef VM_READ_AT
#undef VM_READ
#undef VM_WRITE_AT
#undef VM_WRITE
#undef VM_OBJECT
#undef VM_FOLLOW_REFERENCE
#undef VM_ADDRESS
#undef VM_NOT_A_STRING
#undef VM_BINARY_INT
#undef VM_BINARY_FLOAT
#undef VM_COMPARE_INT
#undef VM_COMPARE_FLOAT
#undef VM_COMPARE_STRING
#undef VM_FUSED_STORE
#undef VM_FUSED_JUMP
#undef VM_ARITHMETIC
#undef VM_FUSED_OPSTORE
#undef VM_FUSED_PUSHOP
#undef VM_FUSED_CONSTOP
#undef VM_FUSED_STRING_JUMP
#undef VM_JUMP_COMPARE
#undef VM_FUSED_ACCUMULATE
}
