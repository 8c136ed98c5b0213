// The script machine's instruction set: one enum of opcodes 0..81 and the 12-byte instruction.
// The table below is the one place that says what each opcode takes and does to the stack.
#pragma once
#include "platform/Types.h"

/*
  Operand forms (the operand has the layout of a Net_CArgument: value, tag, segment, extra):
    -      none (value 0; jumps get their target patched in later)
    V      plain 32-bit value (object size, jump target, line number, external index)
    S      value = index into the string table
    K      a whole constant argument (integer, float or function pointer)
    P      variable pointer: tag pointert, value = address, segment = 0 heap, 1 frame, 2 stack top;
           extra = the variable's local size (opcode 13: its argument count)
    F      function reference: the symbol at compile time, the linked address afterwards
    VE     value and extra word (VE* : extra is a string-table index)

  Stack effects: "top" is the last value, "below" the one under it.

  op  name             operand  effect
   0  nop              -        nothing
   1  pop              -        pop
   2  push             P        push a copy of *P
   3  pushConst        K        push the operand
   4  pushString       S        push the string-table text
   5  newObject        V        push a new object of V empty members
   6  newArray         -        top (size 1..1023) becomes a new array of that size
   7  pushIndexed      P        top (offset) becomes a copy of P[offset]
   8  pushObject       P        push the value of *P as a dynamic reference
   9  addFrame         -        top.value += frame base
  10  call             F        push frame base and return pc; frame = sp - params; pc = V
  11  enter            F        reserve V local slots under the saved frame base and pc
  12  callExternal     VE       call native V with E arguments; they become its result
  13  callPointer      P        like call, target = the function pointer held by *P, E params
  14  return           F        pc, frame base popped; V slots popped; push empty
  15  returnValue      F        as return, keeping the popped result
  16  pushFunction     F        push pointer(V, code segment), extra = local size
  17  jump             V        pc = V
  18  jumpIfFalse      V        if top.value == 0 then pc = V; pop
  19  jumpIfTrue       V        if top.value != 0 then pc = V; pop
  20  store            P        *P = top; pop
  21  storeIndexed     P        P[below] = top; pop 2
  22  storeReference   -        *below = top; pop 2
  23  delete           -        release the object top refers to; pop
  24  dereference      -        top (an address) becomes a copy of the value there
  25  addString        -        below = below .. top; pop
  26-34 arithmetic     -        below = below op top on the raw value (int or float); pop
  35  element          -        below (element address) += top elements, bound checked; pop
  36  castInt          -        top becomes an integer
  37  castFloat        -        top becomes a float
  38-55 comparisons    -        below = (below op top) as integer 0/1; pop
  56  notInt, 57 notFloat, 58 complement, 59 negInt, 60 negFloat        unary on top
  61  or, 62 and, 63 xor, 66 xor2                                        raw bits; pop
  64  logicalOr, 65 logicalAnd                                           0/1 in below; pop
  67  assertFailed     VE*      report top's text at line V of file E; pop
  68  line             V        debug: current line = V
  69  traceEnter       VE*      debug: line V, file E, trace entry
  70  debugPush        S        debug: open a call record named S
  71  debugParameter   S        debug: record a parameter name
  72  debugLocal       S        debug: record a local name
  73  debugPop         -        debug: close the call record
  74  checkpoint       -        log "checkpoint" and dump the debug call stack
  75  breakpoint       -        log "breakpoint"
  76  traceOn, 77 traceOff, 78 stepOn, 79 stepOff                        debug counters
  80  comment          S        nothing
  81  printValue       -        log top ("Sortie: ..."); pop
*/
enum VM_EOPCODE : ui32x
{
    VM_EOPCODE_nop = 0,
    VM_EOPCODE_pop = 1,
    VM_EOPCODE_push = 2,
    VM_EOPCODE_pushConst = 3,
    VM_EOPCODE_pushString = 4,
    VM_EOPCODE_newObject = 5,
    VM_EOPCODE_newArray = 6,
    VM_EOPCODE_pushIndexed = 7,
    VM_EOPCODE_pushObject = 8,
    VM_EOPCODE_addFrame = 9,
    VM_EOPCODE_call = 10,
    VM_EOPCODE_enter = 11,
    VM_EOPCODE_callExternal = 12,
    VM_EOPCODE_callPointer = 13,
    VM_EOPCODE_return = 14,
    VM_EOPCODE_returnValue = 15,
    VM_EOPCODE_pushFunction = 16,
    VM_EOPCODE_jump = 17,
    VM_EOPCODE_jumpIfFalse = 18,
    VM_EOPCODE_jumpIfTrue = 19,
    VM_EOPCODE_store = 20,
    VM_EOPCODE_storeIndexed = 21,
    VM_EOPCODE_storeReference = 22,
    VM_EOPCODE_delete = 23,
    VM_EOPCODE_dereference = 24,
    VM_EOPCODE_addString = 25,
    VM_EOPCODE_addInt = 26,
    VM_EOPCODE_addFloat = 27,
    VM_EOPCODE_subInt = 28,
    VM_EOPCODE_subFloat = 29,
    VM_EOPCODE_mulInt = 30,
    VM_EOPCODE_mulFloat = 31,
    VM_EOPCODE_divInt = 32,
    VM_EOPCODE_divFloat = 33,
    VM_EOPCODE_modInt = 34,
    VM_EOPCODE_element = 35,
    VM_EOPCODE_castInt = 36,
    VM_EOPCODE_castFloat = 37,
    VM_EOPCODE_eqInt = 38,
    VM_EOPCODE_eqString = 39,
    VM_EOPCODE_eqFloat = 40,
    VM_EOPCODE_neInt = 41,
    VM_EOPCODE_neString = 42,
    VM_EOPCODE_neFloat = 43,
    VM_EOPCODE_gtInt = 44,
    VM_EOPCODE_gtFloat = 45,
    VM_EOPCODE_gtString = 46,
    VM_EOPCODE_ltInt = 47,
    VM_EOPCODE_ltFloat = 48,
    VM_EOPCODE_ltString = 49,
    VM_EOPCODE_geInt = 50,
    VM_EOPCODE_geFloat = 51,
    VM_EOPCODE_geString = 52,
    VM_EOPCODE_leInt = 53,
    VM_EOPCODE_leFloat = 54,
    VM_EOPCODE_leString = 55,
    VM_EOPCODE_notInt = 56,
    VM_EOPCODE_notFloat = 57,
    VM_EOPCODE_complement = 58,
    VM_EOPCODE_negInt = 59,
    VM_EOPCODE_negFloat = 60,
    VM_EOPCODE_or = 61,
    VM_EOPCODE_and = 62,
    VM_EOPCODE_xor = 63,
    VM_EOPCODE_logicalOr = 64,
    VM_EOPCODE_logicalAnd = 65,
    VM_EOPCODE_xor2 = 66,
    VM_EOPCODE_assertFailed = 67,
    VM_EOPCODE_line = 68,
    VM_EOPCODE_traceEnter = 69,
    VM_EOPCODE_debugPush = 70,
    VM_EOPCODE_debugParameter = 71,
    VM_EOPCODE_debugLocal = 72,
    VM_EOPCODE_debugPop = 73,
    VM_EOPCODE_checkpoint = 74,
    VM_EOPCODE_breakpoint = 75,
    VM_EOPCODE_traceOn = 76,
    VM_EOPCODE_traceOff = 77,
    VM_EOPCODE_stepOn = 78,
    VM_EOPCODE_stepOff = 79,
    VM_EOPCODE_comment = 80,
    VM_EOPCODE_printValue = 81,
    VM_EOPCODE_Count = 82
};

// Pointer segments of a pointert operand or value.
enum VM_ESEGMENT : ui8x
{
    VM_ESEGMENT_Heap = 0,  // index into the globals
    VM_ESEGMENT_Frame = 1, // offset from the frame base
    VM_ESEGMENT_Stack = 2, // offset from the stack pointer
    VM_ESEGMENT_Code = 3   // index into the code segment
};

// One instruction, stored as is (little-endian) in the compiled image.
struct VM_CInstruction
{
    ui32x m_iOpcode;   // VM_EOPCODE
    i32x m_i32Value;   // operand value
    ui8x m_eType;      // operand tag (a Net_CArgument tag)
    ui8x m_ucSegment;  // operand pointer segment
    ui16x m_uwExtra;   // operand extra word
};
static_assert(sizeof(VM_CInstruction) == 12, "instructions are 12 bytes in the image");
