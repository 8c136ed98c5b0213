// Hand-assembled programs on the script machine: each operation's result and tag, frames
// and calls, objects and arrays, and the faults that end a script call.
#include "virtualmachine/tests/test_vm_support.h"
#include "virtualmachine/VM_Parser.h"
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// ---- one operation on constants ----

struct OpCase
{
    // Printed after each failed check. The table runs in a loop, so without the name a failure
    // would not tell which row it came from.
    const char *m_szName;
    // The first operand ends up below the second on the script stack, so it is the left one: {2,
    // 5} with subInt gives 2 - 5 = -3. Unary operations get a single entry.
    std::vector<Net_CArgument> m_oOperands; // pushed in order
    ui32x m_uiOpcode;
    ui8x m_ucTag;        // expected tag of the result
    // Compared as a raw 32-bit pattern, which lets one field serve integers and floats. Rows that
    // set m_szText leave it at 0 and it is not looked at.
    i32x m_iBits;        // expected raw value (integers, float bits)
    // Null selects the comparison of m_iBits, non-null the comparison of the text. A row expecting
    // a string therefore has to set it even when the string is empty.
    const char *m_szText; // expected text when the result is a string
};

// Builds a throwaway main that pushes the operands, applies the one opcode and returns whatever is
// then on top. A new program per case keeps the stack pointer and the fault count of one row from
// leaking into the next.
Net_CArgument RunOp(const OpCase &_roCase)
{
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    for (const Net_CArgument &roOperand : _roCase.m_oOperands)
    {
        // Strings go through the builder's own string call, while the other values are embedded as
        // constants together with their tag. A float operand thus reaches the operation still
        // tagged f32t.
        if (roOperand.m_eType == szt)
            oProgram.Str(roOperand.m_fn_szPeekText());
        else
            oProgram.Memory().m_fn_poEmitConstant(VM_EOPCODE_pushConst, roOperand);
    }
    oProgram.Op(_roCase.m_uiOpcode);
    oProgram.ReturnValue();
    oProgram.Finish();
    Net_CArgument oResult = oProgram.Run(poMain);
    // An operation that took too few or too many values would disturb the stack around the return.
    // Pointer 0 and no fault show that it consumed its operands and left one result.
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u) << _roCase.m_szName;
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 0u) << _roCase.m_szName;
    return oResult;
}

// Gives the bit pattern of a float as an integer, for example 0x3F800000 for 1.0f. memcpy is used
// because reading a float through an integer pointer is undefined behaviour in C++.
i32x Bits(f32x _fValue)
{
    i32x iBits;
    memcpy(&iBits, &_fValue, 4);
    return iBits;
}

// The rows also fix the rules at the edges: integer overflow wraps, division truncates toward
// zero, the remainder takes the sign of the dividend, comparisons and logical operations give an
// i32t of 0 or 1, and a string used as a number counts as 0.
TEST(VmOpcodes, EachOperationGivesItsValueAndTag)
{
    // S_accent is the single byte 0xE9. Compared unsigned it is 233 and sorts after 'z' (122); as
    // a signed char it would be -23 and sort before it, which is what its row in the table tells
    // apart.
    const Net_CArgument S_ab = VmString("ab"), S_a = VmString("a"), S_b = VmString("b"), S_B = VmString("B"),
                        S_empty = VmString(""), S_cd = VmString("cd"), S_accent = VmString("\xE9"),
                        S_z = VmString("z"), S_12 = VmString("12");
    // Some rows are easier to follow with their bits. 0x10000 * 0x10000 is 2^32, whose low 32 bits
    // are 0. 1.0f or 2.0f is 0x3F800000 | 0x40000000 = 0x7F800000. addInt on 0.0f and 1 adds raw
    // bits to 1 but keeps the left operand's f32t tag, so the result is not the float 1.0.
    const std::vector<OpCase> oCases = {
        {"addInt", {VmInt(2), VmInt(3)}, VM_EOPCODE_addInt, i32t, 5, nullptr},
        {"addInt wraps", {VmInt(INT_MAX), VmInt(1)}, VM_EOPCODE_addInt, i32t, INT_MIN, nullptr},
        {"subInt", {VmInt(2), VmInt(5)}, VM_EOPCODE_subInt, i32t, -3, nullptr},
        {"mulInt wraps", {VmInt(0x10000), VmInt(0x10000)}, VM_EOPCODE_mulInt, i32t, 0, nullptr},
        {"divInt truncates toward zero", {VmInt(7), VmInt(-2)}, VM_EOPCODE_divInt, i32t, -3, nullptr},
        {"divInt negative dividend", {VmInt(-7), VmInt(2)}, VM_EOPCODE_divInt, i32t, -3, nullptr},
        {"divInt INT_MIN by -1 wraps", {VmInt(INT_MIN), VmInt(-1)}, VM_EOPCODE_divInt, i32t, INT_MIN, nullptr},
        {"modInt keeps the dividend's sign", {VmInt(7), VmInt(-2)}, VM_EOPCODE_modInt, i32t, 1, nullptr},
        {"modInt negative dividend", {VmInt(-7), VmInt(2)}, VM_EOPCODE_modInt, i32t, -1, nullptr},
        {"modInt INT_MIN by -1", {VmInt(INT_MIN), VmInt(-1)}, VM_EOPCODE_modInt, i32t, 0, nullptr},
        {"addFloat", {VmFloat(1.5f), VmFloat(2.25f)}, VM_EOPCODE_addFloat, f32t, Bits(3.75f), nullptr},
        {"subFloat", {VmFloat(1.5f), VmFloat(2.25f)}, VM_EOPCODE_subFloat, f32t, Bits(-0.75f), nullptr},
        {"mulFloat", {VmFloat(1.5f), VmFloat(-2.0f)}, VM_EOPCODE_mulFloat, f32t, Bits(-3.0f), nullptr},
        {"divFloat by zero is infinite", {VmFloat(1.0f), VmFloat(0.0f)}, VM_EOPCODE_divFloat, f32t, Bits(INFINITY), nullptr},
        {"arithmetic keeps the tag of below", {VmFloat(0.0f), VmInt(1)}, VM_EOPCODE_addInt, f32t, 1, nullptr},
        {"castInt of 2.9", {VmFloat(2.9f)}, VM_EOPCODE_castInt, i32t, 2, nullptr},
        {"castInt of -2.9", {VmFloat(-2.9f)}, VM_EOPCODE_castInt, i32t, -2, nullptr},
        {"castInt of a huge float", {VmFloat(1e20f)}, VM_EOPCODE_castInt, i32t, INT_MIN, nullptr},
        {"castInt of a string", {S_12}, VM_EOPCODE_castInt, i32t, 0, nullptr},
        {"castInt of an integer", {VmInt(-9)}, VM_EOPCODE_castInt, i32t, -9, nullptr},
        {"castFloat of an integer", {VmInt(3)}, VM_EOPCODE_castFloat, f32t, Bits(3.0f), nullptr},
        {"castFloat of a string", {S_12}, VM_EOPCODE_castFloat, f32t, Bits(0.0f), nullptr},
        {"eqInt", {VmInt(4), VmInt(4)}, VM_EOPCODE_eqInt, i32t, 1, nullptr},
        {"neInt", {VmInt(4), VmInt(4)}, VM_EOPCODE_neInt, i32t, 0, nullptr},
        {"gtInt is signed", {VmInt(-1), VmInt(1)}, VM_EOPCODE_gtInt, i32t, 0, nullptr},
        {"ltInt", {VmInt(-1), VmInt(1)}, VM_EOPCODE_ltInt, i32t, 1, nullptr},
        {"geInt", {VmInt(1), VmInt(1)}, VM_EOPCODE_geInt, i32t, 1, nullptr},
        {"leInt", {VmInt(2), VmInt(1)}, VM_EOPCODE_leInt, i32t, 0, nullptr},
        {"eqFloat", {VmFloat(0.5f), VmFloat(0.5f)}, VM_EOPCODE_eqFloat, i32t, 1, nullptr},
        {"neFloat", {VmFloat(0.5f), VmFloat(0.25f)}, VM_EOPCODE_neFloat, i32t, 1, nullptr},
        {"gtFloat", {VmFloat(-0.5f), VmFloat(0.25f)}, VM_EOPCODE_gtFloat, i32t, 0, nullptr},
        {"ltFloat", {VmFloat(-0.5f), VmFloat(0.25f)}, VM_EOPCODE_ltFloat, i32t, 1, nullptr},
        {"geFloat", {VmFloat(0.25f), VmFloat(0.25f)}, VM_EOPCODE_geFloat, i32t, 1, nullptr},
        {"leFloat", {VmFloat(0.5f), VmFloat(0.25f)}, VM_EOPCODE_leFloat, i32t, 0, nullptr},
        {"eqString", {S_a, S_a}, VM_EOPCODE_eqString, i32t, 1, nullptr},
        {"neString", {S_a, S_b}, VM_EOPCODE_neString, i32t, 1, nullptr},
        {"a < b", {S_a, S_b}, VM_EOPCODE_ltString, i32t, 1, nullptr},
        {"B < a", {S_B, S_a}, VM_EOPCODE_ltString, i32t, 1, nullptr},
        {"empty < a", {S_empty, S_a}, VM_EOPCODE_ltString, i32t, 1, nullptr},
        {"ab > a", {S_ab, S_a}, VM_EOPCODE_gtString, i32t, 1, nullptr},
        {"bytes compare unsigned", {S_accent, S_z}, VM_EOPCODE_gtString, i32t, 1, nullptr},
        {"geString", {S_a, S_a}, VM_EOPCODE_geString, i32t, 1, nullptr},
        {"leString", {S_b, S_a}, VM_EOPCODE_leString, i32t, 0, nullptr},
        {"notInt of 0", {VmInt(0)}, VM_EOPCODE_notInt, i32t, 1, nullptr},
        {"notInt of 7", {VmInt(7)}, VM_EOPCODE_notInt, i32t, 0, nullptr},
        {"notFloat of 0.0 is an integer", {VmFloat(0.0f)}, VM_EOPCODE_notFloat, i32t, 1, nullptr},
        {"notFloat of 0.5", {VmFloat(0.5f)}, VM_EOPCODE_notFloat, i32t, 0, nullptr},
        {"complement", {VmInt(0x0F)}, VM_EOPCODE_complement, i32t, ~0x0F, nullptr},
        {"negInt", {VmInt(5)}, VM_EOPCODE_negInt, i32t, -5, nullptr},
        {"negInt of INT_MIN wraps", {VmInt(INT_MIN)}, VM_EOPCODE_negInt, i32t, INT_MIN, nullptr},
        {"negFloat", {VmFloat(1.5f)}, VM_EOPCODE_negFloat, f32t, Bits(-1.5f), nullptr},
        {"or", {VmInt(0xF0), VmInt(0x0F)}, VM_EOPCODE_or, i32t, 0xFF, nullptr},
        {"and", {VmInt(0xF0), VmInt(0x3C)}, VM_EOPCODE_and, i32t, 0x30, nullptr},
        {"xor", {VmInt(0xFF), VmInt(0x0F)}, VM_EOPCODE_xor, i32t, 0xF0, nullptr},
        {"xor2", {VmInt(0xFF), VmInt(0x0F)}, VM_EOPCODE_xor2, i32t, 0xF0, nullptr},
        {"or works on float bits", {VmFloat(1.0f), VmFloat(2.0f)}, VM_EOPCODE_or, f32t, 0x7F800000, nullptr},
        {"and works on float bits", {VmFloat(1.0f), VmFloat(3.0f)}, VM_EOPCODE_and, f32t, 0x3F800000 & 0x40400000, nullptr},
        {"logicalOr", {VmInt(0), VmInt(5)}, VM_EOPCODE_logicalOr, i32t, 1, nullptr},
        {"logicalOr of zeros", {VmInt(0), VmInt(0)}, VM_EOPCODE_logicalOr, i32t, 0, nullptr},
        {"logicalAnd", {VmInt(3), VmInt(-1)}, VM_EOPCODE_logicalAnd, i32t, 1, nullptr},
        {"logicalAnd with a zero", {VmInt(3), VmInt(0)}, VM_EOPCODE_logicalAnd, i32t, 0, nullptr},
        {"addString", {S_ab, S_cd}, VM_EOPCODE_addString, szt, 0, "abcd"},
        {"a string below arithmetic counts as 0", {S_ab, VmInt(5)}, VM_EOPCODE_addInt, i32t, 5, nullptr},
        {"a string below float arithmetic counts as 0", {S_ab, VmFloat(1.5f)}, VM_EOPCODE_addFloat, f32t, Bits(1.5f), nullptr},
        {"negInt of a string", {S_ab}, VM_EOPCODE_negInt, i32t, 0, nullptr},
    };
    for (const OpCase &roCase : oCases)
    {
        Net_CArgument oResult = RunOp(roCase);
        // The tag is checked apart from the value, because 0 and 0.0f have the same bits and the
        // value alone would not show a wrong type.
        EXPECT_EQ(oResult.m_eType, roCase.m_ucTag) << roCase.m_szName;
        if (roCase.m_szText)
            EXPECT_STREQ(oResult.m_fn_szPeekText(), roCase.m_szText) << roCase.m_szName;
        else
            EXPECT_EQ(oResult.m_i32Value, roCase.m_iBits) << roCase.m_szName;
    }
}

// Runs operations that drop, replace or join strings, including numeric ones given strings they
// cannot use, and checks that no pool entry stays in use afterwards.
TEST(VmOpcodes, StringOperandsGiveTheirPoolEntriesBack)
{
    // Entries in use are the pool size minus the free ones. Comparing this difference, not the
    // free count alone, stays valid if the pool itself changes size during the test.
    const i32x iLiveBefore = Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount();
    const std::vector<ui32x> oOpcodes = {VM_EOPCODE_eqString, VM_EOPCODE_addString, VM_EOPCODE_castInt,
                                         VM_EOPCODE_notInt,   VM_EOPCODE_pop,       VM_EOPCODE_addInt,
                                         VM_EOPCODE_xor,      VM_EOPCODE_mulInt};
    for (ui32x uiOpcode : oOpcodes)
    {
        VmProgram oProgram;
        VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
        oProgram.Str("x");
        oProgram.Str("y");
        oProgram.Op(uiOpcode);
        // After a binary operation one value is left of the two, and this pop removes it. For the
        // row that tests pop itself, the operation drops "y" and this one drops "x".
        oProgram.Op(VM_EOPCODE_pop);
        // castInt and notInt replace just the top value, so the other string is still below the
        // result and needs a pop of its own. Without it the return would find a value too many on
        // the stack.
        if (uiOpcode == VM_EOPCODE_castInt || uiOpcode == VM_EOPCODE_notInt)
            oProgram.Op(VM_EOPCODE_pop);
        oProgram.Return();
        oProgram.Finish();
        oProgram.Run(poMain);
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 0u) << uiOpcode;
        // Measured while oProgram is still alive, so the emitted string constants must not count
        // as pool entries in use either.
        EXPECT_EQ(Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount(), iLiveBefore) << uiOpcode;
    }
}

// ---- frames and calls ----

TEST(VmFrames, ParametersLocalsAndNestedCalls)
{
    // f(a, b) { var c; c = a * b; return c - a; }   main() { return f(6, 7); }
    VmProgram oProgram;
    // Frame slots number the parameters first and the locals after them: a is slot 0, b slot 1 and
    // c slot 2. The first argument of Var is 1 for such a slot and 0 for a global.
    VM_CSymbol *poF = oProgram.Function("f", 2, 1);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.Op(VM_EOPCODE_mulInt);
    // The product goes through the local instead of staying on the stack, so the test also covers
    // a slot lying behind the parameters: 6 * 7 = 42 is stored, read back, and 42 - 6 gives 36.
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 2));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 2));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Op(VM_EOPCODE_subInt);
    oProgram.ReturnValue();
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    // Arguments are pushed left to right, so 6 becomes slot 0 of f and 7 slot 1. Swapped, the
    // result would be 42 - 7 = 35.
    oProgram.Int(6);
    oProgram.Int(7);
    oProgram.Call(poF);
    oProgram.ReturnValue();
    oProgram.Finish();

    Net_CArgument oResult = oProgram.Run(poMain);
    EXPECT_EQ(oResult.m_eType, i32t);
    EXPECT_EQ(oResult.m_i32Value, 36);
    // Checked before the second run as well as after it, since that run starts on the same stack
    // and would inherit anything the first had left there.
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
    // Called directly with arguments it gives the same.
    EXPECT_EQ(oProgram.Run(poF, {VmInt(6), VmInt(7)}).m_i32Value, 36);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

TEST(VmFrames, RecursionWithConditionalJumps)
{
    // fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }
    VmProgram oProgram;
    // The function calls itself, so several frames of it are on the stack at once and each must
    // keep its own n in slot 0.
    VM_CSymbol *poFact = oProgram.Function("fact", 1, 0);
    VM_CSymbol *poN = oProgram.Var(1, 0);
    oProgram.Sym(VM_EOPCODE_push, poN);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_leInt);
    // The target is not known yet, so 0 stands in until the branch below has been emitted. The
    // pointer is used again after further emits, which relies on emitting not moving the code.
    VM_CInstruction *poJump = oProgram.Memory().m_fn_poEmit(VM_EOPCODE_jumpIfFalse, 0);
    oProgram.Int(1);
    oProgram.ReturnValue();
    // Here() is the index of the next instruction to be emitted. It must be read at this point,
    // after the branch that returns 1 and before the code for the other case.
    poJump->m_i32Value = (i32x)oProgram.Here();
    // This first n waits under the argument and the whole nested call, and is multiplied with the
    // returned value. The second push of n is the one that becomes n - 1.
    oProgram.Sym(VM_EOPCODE_push, poN);
    oProgram.Sym(VM_EOPCODE_push, poN);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_subInt);
    oProgram.Call(poFact);
    oProgram.Op(VM_EOPCODE_mulInt);
    oProgram.ReturnValue();
    oProgram.Finish();

    // Ten nested frames and the product 10! = 3628800, which still fits in 32 bits. The run with 1
    // takes the first branch and makes no call.
    EXPECT_EQ(oProgram.Run(poFact, {VmInt(10)}).m_i32Value, 3628800);
    EXPECT_EQ(oProgram.Run(poFact, {VmInt(1)}).m_i32Value, 1);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

TEST(VmFrames, FunctionWithoutReturnValueGivesAnEmptyValue)
{
    VmProgram oProgram;
    // One parameter and two locals, so the store below into slot 2 reaches the last local. A frame
    // laid out too small would show there.
    VM_CSymbol *poMain = oProgram.Function("main", 1, 2);
    oProgram.Int(5);
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 2));
    oProgram.Return();
    oProgram.Finish();
    // Starts with a value so that the check can tell a result that was emptied from one that was
    // merely left alone.
    Net_CArgument oResult = VmInt(99);
    // Calls the machine directly, because the result variable set above has to be the one it
    // writes to. The temporary vector lives until the end of this statement, so its data pointer
    // holds for the whole call.
    oProgram.Memory().m_fn_iExecute(poMain->GetAddress(), 1, std::vector<Net_CArgument>{VmString("p")}.data(), &oResult);
    EXPECT_EQ(oResult.m_eType, eNoType);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

// Covers both places a function pointer can come from: pushFunction stored in a local, and a
// pointer value put into a global from outside the script.
TEST(VmFrames, GlobalsAndCallsThroughFunctionPointers)
{
    // g0 = &twice; main() { var p; p = &twice; return p(21) + g0(1); }
    VmProgram oProgram;
    VM_CSymbol *poTwice = oProgram.Function("twice", 1, 0);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Int(2);
    oProgram.Op(VM_EOPCODE_mulInt);
    oProgram.ReturnValue();
    VM_CSymbol *poMain = oProgram.Function("main", 0, 1);
    VM_CSymbol *poLocal = oProgram.Var(1, 0);
    // A call through a variable names no function, so the symbol of the variable has to carry the
    // number of arguments, here 1. The global below needs the same setting.
    poLocal->SetParameterNumber(1);
    oProgram.Sym(VM_EOPCODE_pushFunction, poTwice);
    oProgram.Sym(VM_EOPCODE_store, poLocal);
    oProgram.Int(21);
    oProgram.Sym(VM_EOPCODE_callPointer, poLocal);
    // The index returned by the allocation is the global's address, so it serves directly as the
    // second argument of Var.
    VM_CSymbol *poGlobal = oProgram.Var(0, (i32x)oProgram.Memory().m_fn_uiAllocHeap(1));
    poGlobal->SetParameterNumber(1);
    oProgram.Int(1);
    oProgram.Sym(VM_EOPCODE_callPointer, poGlobal);
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.ReturnValue();
    oProgram.Finish();
    Net_CArgument oPointer;
    // Builds by hand the value that pushFunction would push: the entry address, the code segment,
    // and a third number that matches the parameters plus locals of twice, 1 + 0.
    oPointer.Set_pointerValue((i32x)poTwice->GetAddress(), VM_ESEGMENT_Code, 1);
    // The global is filled after the program is finished and before the run. Left empty, the
    // second call would have no code address to go to.
    oProgram.Memory().m_fn_vStoreToSymbol(poGlobal, oPointer);

    // The local pointer gives 21 * 2 = 42 and the global one 1 * 2 = 2, together 44.
    EXPECT_EQ(oProgram.Run(poMain).m_i32Value, 44);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

// Looks at the operands in the code itself instead of running it, so that a wrong size or address
// shows up directly and not as a strange result elsewhere.
TEST(VmFrames, LinkResolvesAddressesAndSizes)
{
    VmProgram oProgram;
    // f is declared without a body and its code follows main, so the call and the pushFunction in
    // main are emitted before the address of f is known. Linking has to fill it in.
    VM_CSymbol *poF = oProgram.Declare("f", 2, 3);
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    // Index of the call instruction about to be emitted. The pushFunction follows directly, at
    // uiCall + 1.
    ui32x uiCall = oProgram.Here();
    oProgram.Call(poF);
    oProgram.Sym(VM_EOPCODE_pushFunction, poF);
    oProgram.Return();
    oProgram.Body(poF);
    oProgram.Return();
    oProgram.Memory().m_fn_vLink();
    const VM_CInstruction *poCode = oProgram.Memory().m_fn_poGetCode();
    EXPECT_EQ(poCode[poMain->GetAddress()].m_i32Value, 0); // main: no local slots
    EXPECT_EQ((ui32x)poCode[uiCall].m_i32Value, poF->GetAddress());
    // A call carries the number of parameters, 2. The function pointer next to it carries
    // parameters plus locals, 2 + 3 = 5.
    EXPECT_EQ(poCode[uiCall].m_uwExtra, 2);
    EXPECT_EQ((ui32x)poCode[uiCall + 1].m_i32Value, poF->GetAddress());
    EXPECT_EQ(poCode[uiCall + 1].m_uwExtra, 5);
    EXPECT_EQ(poCode[uiCall + 1].m_ucSegment, VM_ESEGMENT_Code);
    EXPECT_EQ(poCode[poF->GetAddress()].m_i32Value, 3); // enter: local slots only
    // The parameters are already on the stack when enter runs, so enter adds just the 3 locals,
    // while the return has to remove 2 + 3 = 5 slots.
    EXPECT_EQ(poCode[poF->GetAddress() + 1].m_i32Value, 5); // return: parameters and locals
    // Instruction 0 is never written.
    EXPECT_EQ(poCode[0].m_iOpcode, 0u);
    // Code starts at 1 because slot 0 is kept free, which lets address 0 stand for a function
    // without code.
    EXPECT_EQ(poMain->GetAddress(), 1u);
}

// ---- objects and arrays ----

// a = new [3]; a[0] = 10; a[1] = 20; a[2] = 12; return a[0] + a[1] + a[2];
TEST(VmObjects, ArrayElementsAreWrittenAndReadThroughElementAddresses)
{
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 1);
    VM_CSymbol *poA = oProgram.Var(1, 0);
    oProgram.Int(3);
    // newArray takes its length from the stack and leaves the reference there, ready to be stored.
    oProgram.Op(VM_EOPCODE_newArray);
    oProgram.Sym(VM_EOPCODE_store, poA);
    const i32x a_iValues[3] = {10, 20, 12};
    for (i32x i = 0; i < 3; i++)
    {
        // The order matters: the object, then the index, from which element makes an address, and
        // last the value. storeReference expects the address below the value.
        oProgram.Sym(VM_EOPCODE_pushObject, poA);
        oProgram.Int(i);
        oProgram.Op(VM_EOPCODE_element);
        oProgram.Int(a_iValues[i]);
        oProgram.Op(VM_EOPCODE_storeReference);
    }
    for (i32x i = 0; i < 3; i++)
    {
        oProgram.Sym(VM_EOPCODE_pushObject, poA);
        oProgram.Int(i);
        oProgram.Op(VM_EOPCODE_element);
        oProgram.Op(VM_EOPCODE_dereference);
        // The first element has nothing to be added to. From the second on, each is added to the
        // running sum on the stack: 10, then 30, then 42.
        if (i > 0)
            oProgram.Op(VM_EOPCODE_addInt);
    }
    oProgram.ReturnValue();
    oProgram.Finish();
    EXPECT_EQ(oProgram.Run(poMain).m_i32Value, 42);
    // The array is still alive although the local that referred to it is gone. Leaving a function
    // does not release objects; that takes an explicit delete.
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetLiveObjectCount(), 1u);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 0u);
}

// o = new (2 members); o.m1 = new [2]; o.m1[1] = "deep"; return o.m1[1];
TEST(VmObjects, MembersHoldReferencesToFurtherObjects)
{
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 1);
    VM_CSymbol *poO = oProgram.Var(1, 0);
    // The member count comes from the instruction itself, unlike newArray, which takes its length
    // from the stack.
    oProgram.Op(VM_EOPCODE_newObject, 2);
    oProgram.Sym(VM_EOPCODE_store, poO);
    // The address of member 1 is pushed before the inner array exists. newArray then leaves its
    // reference on top of that address, just as storeReference needs it.
    oProgram.Sym(VM_EOPCODE_pushObject, poO);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Int(2);
    oProgram.Op(VM_EOPCODE_newArray);
    oProgram.Op(VM_EOPCODE_storeReference);
    // o.m1[1] = "deep": dereference the member, then index into it.
    oProgram.Sym(VM_EOPCODE_pushObject, poO);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_element);
    // The member's content is itself an object reference, so after this step the stack looks as it
    // does after pushObject and element can be applied again.
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Str("deep");
    oProgram.Op(VM_EOPCODE_storeReference);
    oProgram.Sym(VM_EOPCODE_pushObject, poO);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.ReturnValue();
    oProgram.Finish();
    Net_CArgument oResult = oProgram.Run(poMain);
    EXPECT_EQ(oResult.m_eType, szt);
    EXPECT_STREQ(oResult.m_fn_szPeekText(), "deep");
    // Both the outer object and the array it refers to remain after the call.
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetLiveObjectCount(), 2u);
}

// Uses the handle functions directly, without running a script, to fix what happens with handles
// that are released, zero or made up.
TEST(VmObjects, NativesSeeObjectsOnlyThroughLiveHandles)
{
    VmProgram oProgram;
    // No function is defined; finishing the empty program just makes its memory ready for use.
    oProgram.Finish();
    VM_CMemory &roMemory = oProgram.Memory();
    // The first number is the count of value slots, the second the array size that is reported
    // back below. Handle 0 means that no object was made, so it is excluded before going on.
    ui32x uiHandle = roMemory.m_fn_uiNewObject(4, 4);
    ASSERT_NE(uiHandle, 0u);
    ui32x uiCount = 0;
    ASSERT_NE(roMemory.m_fn_poGetObject(uiHandle, &uiCount), nullptr);
    EXPECT_EQ(uiCount, 4u);
    EXPECT_EQ(roMemory.m_fn_uiGetArraySize(uiHandle), 4u);
    EXPECT_TRUE(roMemory.m_fn_bDeleteObject(uiHandle));
    // The released handle names nothing, even after its slot is reused.
    ui32x uiOther = roMemory.m_fn_uiNewObject(1, 0);
    // The new object may take the place of the old one, but its handle has to differ. If the
    // numbers were the same, a stale handle would reach an object it was never given for.
    EXPECT_NE(uiOther, uiHandle);
    EXPECT_EQ(roMemory.m_fn_poGetObject(uiHandle, &uiCount), nullptr);
    // A failed lookup also sets the count to 0, so a caller that looks at the count first does not
    // loop over 4 slots that are gone.
    EXPECT_EQ(uiCount, 0u);
    EXPECT_FALSE(roMemory.m_fn_bDeleteObject(uiHandle));
    // The count pointer is optional and may be null. Handle 0 and a handle far beyond those given
    // out are answered with null as well.
    EXPECT_EQ(roMemory.m_fn_poGetObject(0, nullptr), nullptr);
    EXPECT_EQ(roMemory.m_fn_poGetObject(0x7FFFFFFF, nullptr), nullptr);
}

// ---- statements on locals, which run as fused steps ----

struct LocalCase
{
    const char *m_szName;
    ui32x m_uiOpcode;
    // Left operand, passed as parameter a in both passes.
    Net_CArgument m_oA;
    // Right operand. In the first pass it is read from parameter b, in the second it is embedded
    // in the code as a constant.
    Net_CArgument m_oB;
    // eNoType marks the row whose operation faults, because a call that faults ends with an empty
    // result.
    ui8x m_ucTag;
    i32x m_iBits;
};

// f(a, b) { var x; x = a op b; return x; }  and  g(a) { var x; x = a op K; return x; }
TEST(VmFused, ArithmeticIntoALocalGivesThePlainResult)
{
    VmLogCapture oLog;
    // The string on the right is multiplied by 0 because its raw value is not fixed; with any
    // other factor the expected number could not be written down. INT_MIN - 1 wraps to INT_MAX, as
    // in the unfused instruction.
    const std::vector<LocalCase> oCases = {
        {"add", VM_EOPCODE_addInt, VmInt(40), VmInt(2), i32t, 42},
        {"sub wraps", VM_EOPCODE_subInt, VmInt(INT_MIN), VmInt(1), i32t, INT_MAX},
        {"mul", VM_EOPCODE_mulInt, VmInt(-6), VmInt(7), i32t, -42},
        {"addFloat", VM_EOPCODE_addFloat, VmFloat(0.5f), VmFloat(0.25f), f32t, Bits(0.75f)},
        {"subFloat", VM_EOPCODE_subFloat, VmFloat(0.5f), VmFloat(0.25f), f32t, Bits(0.25f)},
        {"mulFloat", VM_EOPCODE_mulFloat, VmFloat(0.5f), VmFloat(-4.0f), f32t, Bits(-2.0f)},
        {"the left operand's tag stays", VM_EOPCODE_addInt, VmFloat(0.0f), VmInt(3), f32t, 3},
        {"a string left operand counts as 0", VM_EOPCODE_addInt, VmString("s"), VmInt(3), i32t, 3},
        {"a string right operand adds its raw value", VM_EOPCODE_mulInt, VmInt(0), VmString("s"), i32t, 0},
        {"div truncates", VM_EOPCODE_divInt, VmInt(7), VmInt(-2), i32t, -3},
        {"mod keeps the dividend's sign", VM_EOPCODE_modInt, VmInt(-7), VmInt(2), i32t, -1},
        {"div of INT_MIN by -1", VM_EOPCODE_divInt, VmInt(INT_MIN), VmInt(-1), i32t, INT_MIN},
        {"mod by zero ends the call", VM_EOPCODE_modInt, VmInt(1), VmInt(0), eNoType, 0},
    };
    // Each row runs twice, since an operation with a local on the right and one with a constant on
    // the right are different instruction sequences.
    for (bool bConstant : {false, true})
        for (const LocalCase &roCase : oCases)
        {
            // A string constant is not emitted with pushConst but through its own call, so this
            // row is run with the local operand alone.
            if (bConstant && roCase.m_oB.m_eType == szt)
                continue;
            VmProgram oProgram;
            VM_CSymbol *poF = oProgram.Function("f", 2, 1);
            // The push, the second operand, the operation and the store must follow each other
            // directly, as this is the statement shape under test. The later push and return just
            // bring x out.
            oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
            if (bConstant)
                oProgram.Memory().m_fn_poEmitConstant(VM_EOPCODE_pushConst, roCase.m_oB);
            else
                oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
            oProgram.Op(roCase.m_uiOpcode);
            oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 2));
            oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 2));
            oProgram.ReturnValue();
            oProgram.Finish();
            // Taken after the table and the program exist, so the strings held by the rows are
            // part of the starting count.
            const i32x iLive = Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount();
            // b is passed in the constant pass too, because f is declared with two parameters
            // whether its code reads the second or not.
            Net_CArgument oResult = oProgram.Run(poF, {roCase.m_oA, roCase.m_oB});
            EXPECT_EQ(oResult.m_eType, roCase.m_ucTag) << roCase.m_szName << " constant " << bConstant;
            EXPECT_EQ(oResult.m_i32Value, roCase.m_iBits) << roCase.m_szName << " constant " << bConstant;
            EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
            // The result might itself hold a pool entry. It is emptied first so that the count
            // shows what the machine kept and not what the test still holds.
            oResult.Reset();
            EXPECT_EQ(Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount(), iLive) << roCase.m_szName;
        }
}

// The assignment overwrites a slot that owns a string with an integer. A fused store that wrote
// the number without first giving up the old value would leave the entry of "old" in use.
TEST(VmFused, StoringOverALocalStringGivesItsEntryBack)
{
    // f(a) { var x; x = "old"; x = a + 1; return x; }
    VmProgram oProgram;
    VM_CSymbol *poF = oProgram.Function("f", 1, 1);
    oProgram.Str("old");
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 1));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 1));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.ReturnValue();
    oProgram.Finish();
    // Counted after the code was built and before the run, so the string "old" must come and go
    // entirely within the call.
    const i32x iLive = Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount();
    EXPECT_EQ(oProgram.Run(poF, {VmInt(41)}).m_i32Value, 42);
    EXPECT_EQ(Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount(), iLive);
}

// g(a, b) { if (a cmp b) return 1; return 0; }
TEST(VmFused, ComparisonsOfLocalsJumpLikeThePlainInstructions)
{
    struct Cmp
    {
        ui32x m_uiOpcode;
        // The same comparison written in C++, from which the expected branch is computed for every
        // pair.
        bool (*m_fnExpect)(i32x, i32x);
    };
    const std::vector<Cmp> oComparisons = {
        {VM_EOPCODE_eqInt, [](i32x a, i32x b) { return a == b; }}, {VM_EOPCODE_neInt, [](i32x a, i32x b) { return a != b; }},
        {VM_EOPCODE_gtInt, [](i32x a, i32x b) { return a > b; }},  {VM_EOPCODE_ltInt, [](i32x a, i32x b) { return a < b; }},
        {VM_EOPCODE_geInt, [](i32x a, i32x b) { return a >= b; }}, {VM_EOPCODE_leInt, [](i32x a, i32x b) { return a <= b; }},
    };
    // One pair each for less, equal and greater, plus the extremes. INT_MIN against INT_MAX
    // catches a comparison done by subtraction: the difference wraps to 1 and would make the
    // smaller number look greater.
    const std::vector<std::pair<i32x, i32x>> oPairs = {{1, 2}, {2, 2}, {3, -2}, {INT_MIN, INT_MAX}};
    for (bool bConstant : {false, true})
        for (const Cmp &roCmp : oComparisons)
            for (const auto &roPair : oPairs)
            {
                VmProgram oProgram;
                VM_CSymbol *poG = oProgram.Function("g", 2, 0);
                oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
                // Either the constant or parameter b supplies the right operand, with the same
                // value in both passes, so the expected answer does not depend on the pass.
                if (bConstant)
                    oProgram.Int(roPair.second);
                else
                    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
                oProgram.Op(roCmp.m_uiOpcode);
                // The jump follows the comparison directly, which is the shape that can be fused.
                // Its target is filled in below, once the index of the branch returning 0 is
                // known.
                VM_CInstruction *poJump = oProgram.Memory().m_fn_poEmit(VM_EOPCODE_jumpIfFalse, 0);
                oProgram.Int(1);
                oProgram.ReturnValue();
                poJump->m_i32Value = (i32x)oProgram.Here();
                oProgram.Int(0);
                oProgram.ReturnValue();
                oProgram.Finish();
                EXPECT_EQ(oProgram.Run(poG, {VmInt(roPair.first), VmInt(roPair.second)}).m_i32Value,
                          roCmp.m_fnExpect(roPair.first, roPair.second) ? 1 : 0)
                    << roCmp.m_uiOpcode << " " << roPair.first << " " << roPair.second << " constant " << bConstant;
            }
}

// f(i, v) { var a; a = new [3]; a[i] = v; return a[i]; }   (g: the same after "delete a")
Net_CArgument RunElementProgram(VmLogCapture &_roLog, bool _bDelete, const Net_CArgument &_roIndex,
                                const Net_CArgument &_roValue, ui32x *_puiFaults)
{
    // Writes one element and reads it back with the same index, both taken from parameters. An
    // index outside the array therefore faults at the write already, and the read is not reached.
    VmProgram oProgram;
    VM_CSymbol *poF = oProgram.Function("f", 2, 1);
    VM_CSymbol *poI = oProgram.Var(1, 0), *poV = oProgram.Var(1, 1), *poA = oProgram.Var(1, 2);
    oProgram.Int(3);
    oProgram.Op(VM_EOPCODE_newArray);
    oProgram.Sym(VM_EOPCODE_store, poA);
    oProgram.Sym(VM_EOPCODE_pushObject, poA);
    oProgram.Sym(VM_EOPCODE_push, poI);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Sym(VM_EOPCODE_push, poV);
    oProgram.Op(VM_EOPCODE_storeReference);
    // Placed between the write and the second access, so the write still succeeds and the read is
    // the first to meet the released array.
    if (_bDelete)
    {
        oProgram.Sym(VM_EOPCODE_pushObject, poA);
        oProgram.Op(VM_EOPCODE_delete);
    }
    oProgram.Sym(VM_EOPCODE_pushObject, poA);
    oProgram.Sym(VM_EOPCODE_push, poI);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.ReturnValue();
    oProgram.Finish();
    // Index and value are passed as they are, with their tags, so the caller can also try a float
    // as index or a string as value.
    Net_CArgument oResult = oProgram.Run(poF, {_roIndex, _roValue});
    *_puiFaults = oProgram.Memory().m_fn_uiGetFaultCount();
    // Holds after a fault too, as the call has to give back its frame whichever way it ended.
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
    return oResult;
}

TEST(VmFused, ArrayElementsIndexedByALocal)
{
    VmLogCapture oLog;
    ui32x uiFaults = 0;
    Net_CArgument oResult = RunElementProgram(oLog, false, VmInt(0), VmInt(7), &uiFaults);
    EXPECT_EQ(oResult.m_eType, i32t);
    EXPECT_EQ(oResult.m_i32Value, 7);
    // Index 2 is the last valid one of the 3 elements, and the string shows that an element keeps
    // the type stored into it.
    oResult = RunElementProgram(oLog, false, VmInt(2), VmString("str"), &uiFaults);
    EXPECT_STREQ(oResult.m_fn_szPeekText(), "str");
    EXPECT_EQ(uiFaults, 0u);
    // The index is not converted from float. The bits of 1.5f are 0x3FC00000, which read as an
    // integer is over a thousand million; a converted index of 1 would have been valid.
    oResult = RunElementProgram(oLog, false, VmFloat(1.5f), VmFloat(2.5f), &uiFaults); // raw bits: far out
    EXPECT_EQ(oResult.m_eType, eNoType);
    EXPECT_EQ(uiFaults, 1u);
    // Both sides of the range: 3 is the first index past the end, and -1 must not get through as a
    // small number.
    for (i32x iIndex : {3, -1})
    {
        // Earlier runs have already reported the same text. Without clearing, the check would pass
        // on an old report.
        oLog.m_fn_vClear();
        oResult = RunElementProgram(oLog, false, VmInt(iIndex), VmInt(1), &uiFaults);
        EXPECT_EQ(oResult.m_eType, eNoType) << iIndex;
        EXPECT_EQ(uiFaults, 1u) << iIndex;
        EXPECT_TRUE(oLog.m_fn_bHas("out of bound")) << iIndex;
    }
    oLog.m_fn_vClear();
    // The index is valid here, so the release of the array is the one thing that can end the call.
    oResult = RunElementProgram(oLog, true, VmInt(1), VmInt(1), &uiFaults);
    EXPECT_EQ(oResult.m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("use of a released object"));
}

// Expressions of every shape the machine fuses, against the same arithmetic done here:
//   A: x = (a op b) op2 K        B: x = c op2 (a op b)        C: return (a op K) op2 b
TEST(VmFused, ExpressionShapesGiveThePlainResults)
{
    // Every pair of these is used as inner and outer operation. With three shapes that makes 3 * 5
    // * 5 = 75 programs.
    const std::vector<ui32x> oOps = {VM_EOPCODE_addInt, VM_EOPCODE_subInt, VM_EOPCODE_mulInt,
                                     VM_EOPCODE_divInt, VM_EOPCODE_modInt};
    // Computes the expected value with the machine's rules. Going through unsigned makes overflow
    // wrap, whereas signed overflow is undefined in C++. It does not handle a divisor of 0, so the
    // operands must not produce one.
    auto fn_iApply = [](ui32x _uiOp, i32x a, i32x b) -> i32x {
        switch (_uiOp)
        {
        case VM_EOPCODE_addInt: return (i32x)((ui32x)a + (ui32x)b);
        case VM_EOPCODE_subInt: return (i32x)((ui32x)a - (ui32x)b);
        case VM_EOPCODE_mulInt: return (i32x)((ui32x)a * (ui32x)b);
        // Dividing INT_MIN by -1 overflows in C++, so a divisor of -1 is done as a negation that
        // wraps. The remainder by -1 is 0 for every number and skips the division for the same
        // reason.
        case VM_EOPCODE_divInt: return b == -1 ? (i32x)(0u - (ui32x)a) : a / b;
        default: return b == -1 ? 0 : a % b;
        }
    };
    // Chosen so that no divisor becomes 0. In shape B the inner result is the divisor, and 47 op
    // -5 gives 42, 52, -235, -9 and 2. Changing a or b means checking these five again, because a
    // 0 would end the call and break the C++ side as well.
    const i32x a = 47, b = -5, c = 1000, k = 3;
    for (char cShape : {'A', 'B', 'C'})
        for (ui32x uiOp : oOps)
            for (ui32x uiOp2 : oOps)
            {
                VmProgram oProgram;
                VM_CSymbol *poF = oProgram.Function("f", 3, 1);
                VM_CSymbol *poA = oProgram.Var(1, 0), *poB = oProgram.Var(1, 1), *poC = oProgram.Var(1, 2),
                           *poX = oProgram.Var(1, 3);
                i32x iExpected;
                if (cShape == 'A')
                {
                    // The inner result is the left operand and the constant the right one: with
                    // add and then multiply, (47 - 5) * 3 = 126.
                    oProgram.Sym(VM_EOPCODE_push, poA);
                    oProgram.Sym(VM_EOPCODE_push, poB);
                    oProgram.Op(uiOp);
                    oProgram.Int(k);
                    oProgram.Op(uiOp2);
                    iExpected = fn_iApply(uiOp2, fn_iApply(uiOp, a, b), k);
                }
                else if (cShape == 'B')
                {
                    // c is pushed first and waits below while a op b is computed, which makes the
                    // inner result the right operand: with two subtractions, 1000 - 52 = 948.
                    oProgram.Sym(VM_EOPCODE_push, poC);
                    oProgram.Sym(VM_EOPCODE_push, poA);
                    oProgram.Sym(VM_EOPCODE_push, poB);
                    oProgram.Op(uiOp);
                    oProgram.Op(uiOp2);
                    iExpected = fn_iApply(uiOp2, c, fn_iApply(uiOp, a, b));
                }
                else
                {
                    // The constant sits in the inner operation and the local in the outer one:
                    // with multiply and then subtract, 47 * 3 + 5 = 146.
                    oProgram.Sym(VM_EOPCODE_push, poA);
                    oProgram.Int(k);
                    oProgram.Op(uiOp);
                    oProgram.Sym(VM_EOPCODE_push, poB);
                    oProgram.Op(uiOp2);
                    iExpected = fn_iApply(uiOp2, fn_iApply(uiOp, a, k), b);
                }
                // Shapes A and B end in a store to x, which has to be pushed again to be returned.
                // Shape C leaves its value on the stack and returns it from there.
                if (cShape != 'C')
                {
                    oProgram.Sym(VM_EOPCODE_store, poX);
                    oProgram.Sym(VM_EOPCODE_push, poX);
                }
                oProgram.ReturnValue();
                oProgram.Finish();
                Net_CArgument oResult = oProgram.Run(poF, {VmInt(a), VmInt(b), VmInt(c)});
                EXPECT_EQ(oResult.m_eType, i32t) << cShape << uiOp << "/" << uiOp2;
                EXPECT_EQ(oResult.m_i32Value, iExpected) << cShape << uiOp << "/" << uiOp2;
                EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 0u);
                EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
            }
}

// f(s) { var t; t = s + "ab"; if (t op "xab") return 1; return 0; }
TEST(VmFused, StringConcatenationAndComparisonOfALocal)
{
    struct StrCase
    {
        Net_CArgument m_oS;
        ui32x m_uiCompare;
        i32x m_iExpected;
    };
    // Each value gets "ab" appended before it is compared with "xab": "w" becomes "wab" and is
    // less, "y" becomes "yab" and is greater, "x" is equal.
    const std::vector<StrCase> oCases = {
        {VmString("x"), VM_EOPCODE_eqString, 1},  {VmString("y"), VM_EOPCODE_eqString, 0},
        {VmString("x"), VM_EOPCODE_neString, 0},  {VmString("w"), VM_EOPCODE_ltString, 1},
        {VmString("y"), VM_EOPCODE_gtString, 1},  {VmString("x"), VM_EOPCODE_geString, 1},
        {VmString("\xE9"), VM_EOPCODE_leString, 0}, // unsigned bytes: 0xE9 sorts after 'x'
        {VmInt(5), VM_EOPCODE_ltString, 1},       // a number concatenates as "": "ab" < "xab"
    };
    // Taken after the table was filled, because its string operands occupy pool entries for as
    // long as the test runs.
    const i32x iLive = Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount();
    for (const StrCase &roCase : oCases)
    {
        VmProgram oProgram;
        VM_CSymbol *poF = oProgram.Function("f", 1, 1);
        VM_CSymbol *poS = oProgram.Var(1, 0), *poT = oProgram.Var(1, 1);
        // The first store therefore replaces a number with a string. The loop test further down
        // covers the case where the variable already holds one.
        oProgram.Int(7); // t starts as a number
        oProgram.Sym(VM_EOPCODE_store, poT);
        oProgram.Sym(VM_EOPCODE_push, poS);
        oProgram.Str("ab");
        oProgram.Op(VM_EOPCODE_addString);
        oProgram.Sym(VM_EOPCODE_store, poT);
        // t is read back straight after the store, so the comparison sees what the concatenation
        // left in the variable.
        oProgram.Sym(VM_EOPCODE_push, poT);
        oProgram.Str("xab");
        oProgram.Op(roCase.m_uiCompare);
        VM_CInstruction *poJump = oProgram.Memory().m_fn_poEmit(VM_EOPCODE_jumpIfFalse, 0);
        oProgram.Int(1);
        oProgram.ReturnValue();
        poJump->m_i32Value = (i32x)oProgram.Here();
        oProgram.Int(0);
        oProgram.ReturnValue();
        oProgram.Finish();
        EXPECT_EQ(oProgram.Run(poF, {roCase.m_oS}).m_i32Value, roCase.m_iExpected) << roCase.m_uiCompare;
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
    }
    // Checked once, after all programs are gone. The joined strings, the values of t and the
    // strings used by the comparisons must all have been given back by then.
    EXPECT_EQ(Net_CArgument::s_fn_iGetPoolSize() - Net_CArgument::s_fn_iGetFreeCount(), iLive);
}

// s = ""; while (i < 50) { s = s + "ab"; i = i + 1; } return s;
TEST(VmFused, AStringGrowsInPlaceInALoop)
{
    VmProgram oProgram;
    VM_CSymbol *poF = oProgram.Function("f", 0, 2);
    VM_CSymbol *poS = oProgram.Var(1, 0), *poI = oProgram.Var(1, 1);
    oProgram.Str("");
    oProgram.Sym(VM_EOPCODE_store, poS);
    oProgram.Int(0);
    oProgram.Sym(VM_EOPCODE_store, poI);
    // Marks the condition, not the loop body. The jump at the end has to come back here so that i
    // is compared with 50 again before another round.
    ui32x uiTop = oProgram.Here();
    oProgram.Sym(VM_EOPCODE_push, poI);
    oProgram.Int(50);
    oProgram.Op(VM_EOPCODE_ltInt);
    VM_CInstruction *poExit = oProgram.Memory().m_fn_poEmit(VM_EOPCODE_jumpIfFalse, 0);
    // s has to be pushed before the constant, since the left operand comes first in the joined
    // text.
    oProgram.Sym(VM_EOPCODE_push, poS);
    oProgram.Str("ab");
    oProgram.Op(VM_EOPCODE_addString);
    oProgram.Sym(VM_EOPCODE_store, poS);
    oProgram.Sym(VM_EOPCODE_push, poI);
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.Sym(VM_EOPCODE_store, poI);
    // A backward jump knows its target when it is emitted. The exit jump leads forward and is
    // filled in just after this line, so it lands behind the loop.
    oProgram.Op(VM_EOPCODE_jump, (i32x)uiTop);
    poExit->m_i32Value = (i32x)oProgram.Here();
    oProgram.Sym(VM_EOPCODE_push, poS);
    oProgram.ReturnValue();
    oProgram.Finish();
    std::string oExpected;
    for (int i = 0; i < 50; i++)
        oExpected += "ab";
    // 50 rounds of two characters give 100. The text belongs to the temporary result of Run, so it
    // is copied into a std::string before the statement ends.
    EXPECT_EQ(std::string(oProgram.Run(poF).m_fn_szPeekText()), oExpected);
}

// f(i) { var a; var s; a = new [2]; a[0] = 10; a[1] = 20; s = 5; s = s op a[i]; return s; }
TEST(VmFused, AccumulatingArrayElementsIntoALocal)
{
    VmLogCapture oLog;
    struct AccCase
    {
        ui32x m_uiOp;
        i32x m_iIndex;
        // eNoType means that the index is outside the array and the call must fault. The expected
        // fault count below is derived from this field.
        ui8x m_ucTag;
        i32x m_iValue;
    };
    // With s = 5 and the elements 10 and 20: 5 + 10 = 15, 5 - 20 = -15, 5 * 20 = 100, 5 / 10 = 0
    // and 5 % 10 = 5. Subtraction, division and remainder would give other values if the operands
    // were swapped. Indexes 2 and -1 lie just outside.
    const std::vector<AccCase> oCases = {
        {VM_EOPCODE_addInt, 0, i32t, 15}, {VM_EOPCODE_subInt, 1, i32t, -15}, {VM_EOPCODE_mulInt, 1, i32t, 100},
        {VM_EOPCODE_divInt, 0, i32t, 0},  {VM_EOPCODE_modInt, 0, i32t, 5},   {VM_EOPCODE_addInt, 2, eNoType, 0},
        {VM_EOPCODE_addInt, -1, eNoType, 0},
    };
    for (const AccCase &roCase : oCases)
    {
        VmProgram oProgram;
        VM_CSymbol *poF = oProgram.Function("f", 1, 2);
        VM_CSymbol *poI = oProgram.Var(1, 0), *poA = oProgram.Var(1, 1), *poS = oProgram.Var(1, 2);
        oProgram.Int(2);
        oProgram.Op(VM_EOPCODE_newArray);
        oProgram.Sym(VM_EOPCODE_store, poA);
        for (i32x i = 0; i < 2; i++)
        {
            oProgram.Sym(VM_EOPCODE_pushObject, poA);
            oProgram.Int(i);
            oProgram.Op(VM_EOPCODE_element);
            // Gives 10 for index 0 and 20 for index 1, so a result tells which element was read.
            oProgram.Int(10 * (i + 1));
            oProgram.Op(VM_EOPCODE_storeReference);
        }
        oProgram.Int(5);
        oProgram.Sym(VM_EOPCODE_store, poS);
        // s goes onto the stack before the element is looked up, and the faulting rows end the
        // call with it still there. The stack check after the run covers that value too.
        oProgram.Sym(VM_EOPCODE_push, poS);
        oProgram.Sym(VM_EOPCODE_pushObject, poA);
        oProgram.Sym(VM_EOPCODE_push, poI);
        oProgram.Op(VM_EOPCODE_element);
        oProgram.Op(VM_EOPCODE_dereference);
        oProgram.Op(roCase.m_uiOp);
        oProgram.Sym(VM_EOPCODE_store, poS);
        oProgram.Sym(VM_EOPCODE_push, poS);
        oProgram.ReturnValue();
        oProgram.Finish();
        Net_CArgument oResult = oProgram.Run(poF, {VmInt(roCase.m_iIndex)});
        EXPECT_EQ(oResult.m_eType, roCase.m_ucTag) << roCase.m_uiOp << " " << roCase.m_iIndex;
        EXPECT_EQ(oResult.m_i32Value, roCase.m_iValue) << roCase.m_uiOp << " " << roCase.m_iIndex;
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), roCase.m_ucTag == eNoType ? 1u : 0u);
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
    }
}

// A fused addition can do its work without pushing anything, so it has to ask for the room the
// separate pushes would have needed. Otherwise the same script would fault or not depending on how
// it happened to be run.
TEST(VmFused, AFusedStepThatWouldOverflowFaultsLikeThePlainOnes)
{
    // f(a, b) { var x; x = a + b; }  on a stack with no room for the second operand.
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poF = oProgram.Function("f", 2, 1);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 2));
    oProgram.Return();
    // Six slots let the call enter f and push a, but not b. The number appears again in the
    // expected report, so the two have to be changed together.
    oProgram.Finish(6);
    EXPECT_EQ(oProgram.Run(poF, {VmInt(1), VmInt(2)}).m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("Hungry Heh ? (stack size=6)"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 1u);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

// The machine may have prepared fused steps from the code during the first run. Changing an
// instruction afterwards must not leave it running the old ones.
TEST(VmFused, CodePatchedAfterARunIsWhatRunsNext)
{
    VmProgram oProgram;
    VM_CSymbol *poF = oProgram.Function("f", 1, 1);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Int(1);
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.Sym(VM_EOPCODE_store, oProgram.Var(1, 1));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.ReturnValue();
    oProgram.Finish();
    // This run is needed before the change: it shows the original result and gives the machine the
    // chance to prepare its steps from the unchanged code.
    EXPECT_EQ(oProgram.Run(poF, {VmInt(1)}).m_i32Value, 2);
    // The constant is the instruction after the first push.
    VM_CInstruction *poCode = const_cast<VM_CInstruction *>(oProgram.Memory().m_fn_poGetCode());
    // Counted from the entry of f: enter is at +0, the push of a at +1 and the constant at +2.
    poCode[poF->GetAddress() + 2].m_i32Value = 10;
    // The result is not needed. The write above went through a plain pointer, which tells the
    // machine nothing, so this call has to come between the change and the next run.
    oProgram.Memory().m_fn_poGetLastInstruction(); // how the compiler reaches code it patches
    EXPECT_EQ(oProgram.Run(poF, {VmInt(1)}).m_i32Value, 11);
}

// ---- faults: reported, the call ends empty, the program goes on ----

struct FaultCase
{
    const char *m_szName;
    // Searched for in the captured log as part of the text. Some entries stop before a number or a
    // size that is not the point of the case.
    const char *m_szReport;
    std::function<void(VmProgram &)> m_fnBody; // code of main, which ends with returnValue
};

TEST(VmFaults, EachFaultIsReportedAndEndsOnlyTheCurrentCall)
{
    // Addresses in the reports are hexadecimal: 3e8 is 1000, 1388 is 5000 and 270f is 9999. The
    // sizes in them follow from the setup below, 2 globals and a stack of 64, so changing that
    // setup changes the expected texts.
    const std::vector<FaultCase> oCases = {
        {"read outside the globals", "tried to read from heap at 3e8 whereas memory size is 2.",
         [](VmProgram &p) { p.Sym(VM_EOPCODE_push, p.Var(0, 1000)); }},
        {"write outside the globals", "tried to write to heap at 7 whereas memory size is 2.",
         [](VmProgram &p) {
             p.Int(1);
             p.Sym(VM_EOPCODE_store, p.Var(0, 7));
         }},
        {"negative global index", "tried to read from heap at",
         [](VmProgram &p) {
             // The index is taken from the stack and added to global 0, giving -5. It must be
             // refused as being below the globals and not slip through a check of the upper end
             // alone.
             p.Int(-5);
             p.Sym(VM_EOPCODE_pushIndexed, p.Var(0, 0));
         }},
        {"read outside the stack", "Wow! How did you do that? (stack size=64)",
         [](VmProgram &p) { p.Sym(VM_EOPCODE_push, p.Var(1, 5000)); }},
        {"write above the stack top", "writing to high in the stack ?",
         [](VmProgram &p) {
             // Slot 40 is inside the stack of 64 but far above the values in use. This is a
             // different check from the read at slot 5000, which is outside the stack altogether.
             p.Int(1);
             p.Sym(VM_EOPCODE_store, p.Var(1, 40));
         }},
        {"pop of an empty stack", "Wow! How did you do that?",
         [](VmProgram &p) {
             // The call owns a single value here, the 77 pushed before the body, so four pops go
             // well below it.
             for (int i = 0; i < 4; i++)
                 p.Op(VM_EOPCODE_pop);
         }},
        {"stack overflow", "Hungry Heh ? (stack size=64)",
         [](VmProgram &p) {
             // 70 pushes exceed the 64 slots even without the frame, so the overflow comes before
             // the return.
             for (int i = 0; i < 70; i++)
                 p.Int(i);
         }},
        {"integer division by zero", "integer division by zero",
         [](VmProgram &p) {
             p.Int(1);
             p.Int(0);
             p.Op(VM_EOPCODE_divInt);
         }},
        {"integer remainder by zero", "integer remainder by zero",
         [](VmProgram &p) {
             p.Int(1);
             p.Int(0);
             p.Op(VM_EOPCODE_modInt);
         }},
        {"opcode out of range", "opcode does not exist", [](VmProgram &p) { p.Raw(82); }},
        // The numbers the machine uses internally for fused steps are no opcodes either: an
        // image holding one must not run it with operands nobody checked.
        {"fused store number as opcode", "opcode does not exist", [](VmProgram &p) { p.Raw(101); }},
        {"fused loop jump number as opcode", "opcode does not exist", [](VmProgram &p) { p.Raw(200, 100000); }},
        {"fused accumulate number as opcode", "opcode does not exist", [](VmProgram &p) { p.Raw(220); }},
        {"jump past the code", "tried to read from code segment at 1388 whereas code memory size is 800.",
         [](VmProgram &p) { p.Op(VM_EOPCODE_jump, 5000); }},
        {"call through an integer", "wrong type ?",
         [](VmProgram &p) {
             // Global 0 holds a number, not a function pointer. The tag is what stops the call,
             // before 1234 could be taken for an address.
             p.Int(1234);
             p.Sym(VM_EOPCODE_store, p.Var(0, 0));
             p.Sym(VM_EOPCODE_callPointer, p.Var(0, 0));
         }},
        {"call through an empty pointer", "tried to read from code segment at 0",
         [](VmProgram &p) { p.Sym(VM_EOPCODE_callPointer, p.Var(0, 0)); }},
        {"call through a pointer past the code", "tried to read from code segment at 270f",
         [](VmProgram &p) {
             Net_CArgument oPointer;
             // Here the tag is right and the address is not, so the check of the code range has to
             // catch what the type check lets pass.
             oPointer.Set_pointerValue(9999, VM_ESEGMENT_Code, 0);
             p.Memory().m_fn_poEmitConstant(VM_EOPCODE_pushConst, oPointer);
             p.Sym(VM_EOPCODE_store, p.Var(0, 0));
             p.Sym(VM_EOPCODE_callPointer, p.Var(0, 0));
         }},
        {"element of a null reference", "null object reference",
         [](VmProgram &p) {
             // Nothing was stored in global 0 for this program, so the reference pushed is empty
             // and there is no object to index.
             p.Sym(VM_EOPCODE_pushObject, p.Var(0, 0));
             p.Int(0);
             p.Op(VM_EOPCODE_element);
         }},
        {"element past an array", "out of bound",
         [](VmProgram &p) {
             p.Int(3);
             p.Op(VM_EOPCODE_newArray);
             // Valid indexes are 0 to 2, so 3 is the first one refused.
             p.Int(3);
             p.Op(VM_EOPCODE_element);
         }},
        {"negative element index", "out of bound",
         [](VmProgram &p) {
             p.Int(3);
             p.Op(VM_EOPCODE_newArray);
             p.Int(-1);
             p.Op(VM_EOPCODE_element);
         }},
        {"member past an object", "out of bound",
         [](VmProgram &p) {
             p.Op(VM_EOPCODE_newObject, 2);
             p.Int(2);
             p.Op(VM_EOPCODE_element);
         }},
        {"array of size 0", "wrong array size 0",
         [](VmProgram &p) {
             p.Int(0);
             p.Op(VM_EOPCODE_newArray);
         }},
        {"array of negative size", "wrong array size -4",
         [](VmProgram &p) {
             p.Int(-4);
             p.Op(VM_EOPCODE_newArray);
         }},
        {"dereference of an integer", "wrong type ?",
         [](VmProgram &p) {
             // dereference needs an address made by element. A plain 8 must not be followed as if
             // it were one.
             p.Int(8);
             p.Op(VM_EOPCODE_dereference);
         }},
        {"use of a released object", "use of a released object",
         [](VmProgram &p) {
             // The reference is kept in a global so that it is still there after the delete.
             // Deleting does not clear the variable, so the second access uses a reference to an
             // object that is gone.
             VM_CSymbol *poA = p.Var(0, 0);
             p.Int(2);
             p.Op(VM_EOPCODE_newArray);
             p.Sym(VM_EOPCODE_store, poA);
             p.Sym(VM_EOPCODE_pushObject, poA);
             p.Op(VM_EOPCODE_delete);
             p.Sym(VM_EOPCODE_pushObject, poA);
             p.Int(0);
             p.Op(VM_EOPCODE_element);
             p.Op(VM_EOPCODE_dereference);
         }},
        {"delete twice", "use of a released object",
         [](VmProgram &p) {
             VM_CSymbol *poA = p.Var(0, 0);
             p.Op(VM_EOPCODE_newObject, 1);
             p.Sym(VM_EOPCODE_store, poA);
             p.Sym(VM_EOPCODE_pushObject, poA);
             p.Op(VM_EOPCODE_delete);
             // The same reference is pushed again. The second delete must notice the release and
             // not free whatever may be in that place by then.
             p.Sym(VM_EOPCODE_pushObject, poA);
             p.Op(VM_EOPCODE_delete);
         }},
        {"too many local slots", "maybe a bug in vm", [](VmProgram &p) { p.Raw(VM_EOPCODE_enter, 300); }},
        {"unknown external", "index 5 out of range 0", [](VmProgram &p) { p.External(5, 0); }},
    };
    for (const FaultCase &roCase : oCases)
    {
        VmLogCapture oLog;
        // Two globals, the size named in the heap reports. One slot is then allocated, which makes
        // index 0 the global that the cases use.
        VmProgram oProgram(2);
        oProgram.Memory().m_fn_uiAllocHeap(1);
        VM_CSymbol *poBad = oProgram.Function("bad", 0, 0);
        oProgram.Int(77); // something of the call's own on the stack
        roCase.m_fnBody(oProgram);
        oProgram.ReturnValue();
        // A second function in the same program. Running it after the fault shows that the same
        // machine, with the same stack and globals, can still be used.
        VM_CSymbol *poGood = oProgram.Function("good", 1, 0);
        oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
        oProgram.Int(1);
        oProgram.Op(VM_EOPCODE_addInt);
        oProgram.ReturnValue();
        oProgram.Finish(64);

        // Filled beforehand, so an untouched result would be noticed. The call below goes to the
        // machine directly for that reason.
        Net_CArgument oResult = VmInt(5);
        oProgram.Memory().m_fn_iExecute(poBad->GetAddress(), 0, nullptr, &oResult);
        EXPECT_EQ(oResult.m_eType, eNoType) << roCase.m_szName;
        // Exactly one fault: the call stops at the first, and neither the rest of the body nor the
        // return adds another.
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 1u) << roCase.m_szName;
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u) << roCase.m_szName;
        EXPECT_TRUE(oLog.m_fn_bHas(roCase.m_szReport)) << roCase.m_szName << "\n" << oLog.m_fn_roText();
        // The machine goes on.
        EXPECT_EQ(oProgram.Run(poGood, {VmInt(41)}).m_i32Value, 42) << roCase.m_szName;
        EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u) << roCase.m_szName;
    }
}

// If the write to element 0 disturbed what the machine knows about the array's length, the read of
// a[7] would get through. It must still be refused.
TEST(VmFaults, StoringIntoElementZeroKeepsTheBoundCheck)
{
    // a = new [2]; a[0] = 5; return a[7];
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 1);
    VM_CSymbol *poA = oProgram.Var(1, 0);
    oProgram.Int(2);
    oProgram.Op(VM_EOPCODE_newArray);
    oProgram.Sym(VM_EOPCODE_store, poA);
    oProgram.Sym(VM_EOPCODE_pushObject, poA);
    oProgram.Int(0);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Int(5);
    oProgram.Op(VM_EOPCODE_storeReference);
    oProgram.Sym(VM_EOPCODE_pushObject, poA);
    oProgram.Int(7);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.ReturnValue();
    oProgram.Finish();
    EXPECT_EQ(oProgram.Run(poMain).m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("out of bound"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 1u);
}

// A length of 1024 produces the same kind of report as a wrong size, yet the array is made and the
// call runs to its end.
TEST(VmFaults, ArraysOfAThousandAndMoreAreReportedButUsable)
{
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    oProgram.Int(1024);
    oProgram.Op(VM_EOPCODE_newArray);
    // The last valid index. It shows that the array really has its full length and was not cut
    // down to a smaller one.
    oProgram.Int(1023);
    oProgram.Op(VM_EOPCODE_element);
    oProgram.Op(VM_EOPCODE_dereference);
    oProgram.ReturnValue();
    oProgram.Finish();
    // Empty because the element was never written, not because the call failed. The fault count of
    // 0 below tells the two apart.
    EXPECT_EQ(oProgram.Run(poMain).m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("wrong array size 1024"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 0u);
}

// Each level pushes an argument and calls again without any end condition, so the stack of 512
// slots is bound to run out.
TEST(VmFaults, InfiniteRecursionOverflowsTheStackCleanly)
{
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poLoop = oProgram.Declare("loop", 1, 2);
    oProgram.Body(poLoop);
    oProgram.Int(1);
    oProgram.Call(poLoop);
    oProgram.ReturnValue();
    oProgram.Finish(512);
    // The string in the first frame is the value that matters when the stack is cleared: it owns a
    // pool entry, unlike the numbers pushed by the deeper levels.
    EXPECT_EQ(oProgram.Run(poLoop, {VmString("arg")}).m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("Hungry Heh ? (stack size=512)"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
    // Every slot was given back empty.
    Net_CArgument *poStack = oProgram.Memory().m_fn_poGetStack();
    // Goes over all slots, not just those near the top, because the deep recursion had filled the
    // whole stack. The assertion stops at the first slot that is not empty.
    for (ui32x i = 0; i < 512; i++)
        ASSERT_EQ(poStack[i].m_eType, eNoType) << i;
}

TEST(VmFaults, AReturnToTheEntryWithValuesLeftOverEndsTheCall)
{
    // Two values too many under the return address: the return lands on the address the run
    // was entered from with the stack unbalanced; it ends there instead of running on.
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    // These two values stay on the stack, since the return below carries no value and main has no
    // locals that could account for them.
    oProgram.Int(0);
    oProgram.Int(0);
    oProgram.Return();
    // The program is linked without being finished, because another memory runs it. This one just
    // supplies the code.
    oProgram.Memory().m_fn_vLink();
    // A run-time memory: its runs are entered from address 0.
    VM_CMemory oRun(nullptr, 512);
    // The second memory has a stack but no code of its own. It has to take over the linked program
    // before anything can be run on it.
    oRun.m_fn_vAdoptProgram(oProgram.Memory());
    // A guard for the test itself: should the return run on instead of ending, the call stops
    // after 100000 steps and the test fails instead of hanging.
    oRun.m_fn_vSetStepLimit(100000);
    Net_CArgument oResult;
    oRun.m_fn_iExecute(poMain->GetAddress(), 0, nullptr, &oResult);
    EXPECT_EQ(oResult.m_eType, eNoType);
    // The two numbers in the report differ by 2, the values left over.
    EXPECT_TRUE(oLog.m_fn_bHas("pb with stack 3/1")) << oLog.m_fn_roText();
    EXPECT_EQ(oRun.m_fn_uiGetFaultCount(), 1u);
    EXPECT_EQ(oRun.m_fn_uiGetStackPointer(), 0u);
}

// A loop that uses no stack can be ended by nothing but a count of steps, unlike the endless
// recursion tested before.
TEST(VmFaults, AStepLimitStopsARunawayCall)
{
    // spin() { while (1) {} }   and a recursion that returns forever through a jump
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poSpin = oProgram.Function("spin", 0, 0);
    ui32x uiTop = oProgram.Here();
    oProgram.Int(1);
    // The constant 1 is pushed again in each round and taken by the jump, so the stack does not
    // grow and the return below is not reached.
    oProgram.Op(VM_EOPCODE_jumpIfTrue, (i32x)uiTop);
    oProgram.Return();
    VM_CSymbol *poOne = oProgram.Function("one", 0, 0);
    oProgram.Int(1);
    oProgram.ReturnValue();
    oProgram.Finish();
    // The limit has to be set before the run. It is large enough that the short function one, run
    // afterwards, comes nowhere near it.
    oProgram.Memory().m_fn_vSetStepLimit(10000);
    EXPECT_EQ(oProgram.Run(poSpin).m_eType, eNoType);
    EXPECT_TRUE(oLog.m_fn_bHas("step limit reached"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 1u);
    // Each call has its own allowance.
    EXPECT_EQ(oProgram.Run(poOne).m_i32Value, 1);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}

TEST(VmFaults, WithAssertionsOffAFaultStillLeavesALogLine)
{
    VmLogCapture oLog;
    // With this kind of assertion switched off, its own message cannot be relied on. The reason
    // for the fault then has to reach the log another way.
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    oProgram.Int(1);
    oProgram.Int(0);
    oProgram.Op(VM_EOPCODE_divInt);
    oProgram.ReturnValue();
    oProgram.Finish();
    EXPECT_EQ(oProgram.Run(poMain).m_eType, eNoType);
    // The line names the machine and the reason, so a script call that ended early can still be
    // traced when assertions are off.
    EXPECT_TRUE(oLog.m_fn_bHas("VM_CMemory: script call ended: integer division by zero"));
}

TEST(VmFaults, RunningWithoutProgramOrStackIsRefused)
{
    VmLogCapture oLog;
    // With a single size this memory has a stack of 64 slots and no code. The one further down is
    // the opposite: code and globals but no stack.
    VM_CMemory oRunTime(nullptr, 64);
    Net_CArgument oResult = VmInt(3);
    // Returns 0 and also empties the result, so the caller does not go on working with its old 3.
    EXPECT_EQ(oRunTime.m_fn_iExecute(1, 0, nullptr, &oResult), 0);
    EXPECT_EQ(oResult.m_eType, eNoType);
    VM_CMemory oCompile(nullptr, 16, 16);
    // The result pointer may be null here. The refusal is counted as a fault even though nothing
    // was run.
    EXPECT_EQ(oCompile.m_fn_iExecute(1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(oCompile.m_fn_uiGetFaultCount(), 1u);

    // Address 0 (an exported function without body) and addresses past the code run nothing.
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 0);
    oProgram.Int(1);
    oProgram.ReturnValue();
    oProgram.Finish();
    // Address 0 is below the first instruction and 5000 lies beyond the code. Each attempt is one
    // fault, which gives the 2 expected afterwards.
    for (ui32x uiAddress : {0u, 5000u})
    {
        // Set again for each address, otherwise the second round would start with the value
        // already emptied by the first.
        oResult = VmInt(3);
        oProgram.Memory().m_fn_iExecute(uiAddress, 0, nullptr, &oResult);
        EXPECT_EQ(oResult.m_eType, eNoType);
    }
    EXPECT_TRUE(oLog.m_fn_bHas("tried to read from code segment at 0 whereas"));
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 2u);
    EXPECT_EQ(oProgram.Run(poMain).m_i32Value, 1);
}

// ---- emitting ----

TEST(VmEmit, EmittersCheckTheirOpcodesAndTheCodeSize)
{
    VmLogCapture oLog;
    // A code size of 4 leaves room for three instructions, as index 0 is not used: the jump at 1,
    // the string at 2 and the external call at 3. The test fills exactly these.
    VM_CMemory oMemory(nullptr, 4, 4);
    EXPECT_EQ(oMemory.m_fn_uiGetCodePointer(), 1u);
    EXPECT_EQ(oMemory.m_fn_poEmit(VM_EOPCODE_jump, 3)->m_i32Value, 3);
    // A string push needs its own emitter. The call is reported and still returns an instruction,
    // but the code pointer stays at 2, so nothing is added to the program.
    EXPECT_NE(oMemory.m_fn_poEmit(VM_EOPCODE_pushString), nullptr);
    EXPECT_TRUE(oLog.m_fn_bHas("Wrong opcode"));
    EXPECT_EQ(oMemory.m_fn_uiGetCodePointer(), 2u);

    oMemory.m_fn_vGenerateCodeOff();
    // With code generation off the emitter can be called as usual but the code pointer does not
    // move, so nothing is kept.
    oMemory.m_fn_poEmit(VM_EOPCODE_pop);
    EXPECT_EQ(oMemory.m_fn_uiGetCodePointer(), 2u);
    // Switching off a second time is reported. The single switch-on below is nevertheless enough,
    // as the next two instructions are emitted normally.
    oMemory.m_fn_vGenerateCodeOff();
    EXPECT_TRUE(oLog.m_fn_bHas("vm assert error"));
    oMemory.m_fn_vGenerateCodeOn();

    oMemory.m_fn_poEmitString(VM_EOPCODE_pushString, "x");
    oMemory.m_fn_poEmitValueExtra(VM_EOPCODE_callExternal, 4, 2);
    EXPECT_EQ(oMemory.m_fn_poGetLastInstruction()->m_uwExtra, 2);
    oLog.m_fn_vClear();
    // The code is full now. The emitter still returns an instruction, so a caller that fills in
    // its fields, as the tests here do with jumps, has something to write to.
    VM_CInstruction *poLost = oMemory.m_fn_poEmit(VM_EOPCODE_pop);
    ASSERT_NE(poLost, nullptr);
    EXPECT_TRUE(oLog.m_fn_bHas("tried to write to code segment at 4 whereas code memory size is 4."));
    EXPECT_EQ(oMemory.m_fn_uiGetCodePointer(), 4u);

    // Three of the four slots are handed out as one range starting at 0, and the heap pointer
    // moves to the next free index.
    EXPECT_EQ(oMemory.m_fn_uiAllocHeap(3), 0u);
    EXPECT_EQ(oMemory.m_fn_uiGetHeapPointer(), 3u);
    oLog.m_fn_vClear();
    // 0 is also the valid first index, so the return value alone does not show the refusal; the
    // report does.
    EXPECT_EQ(oMemory.m_fn_uiAllocHeap(1), 0u); // the last slot is never handed out
    EXPECT_TRUE(oLog.m_fn_bHas("heap to small "));
}

// ---- structures passed by reference ----

TEST(VmFrames, StructureArgumentsReachTheCallersStructure)
{
    // The callee reads and writes the members of the caller's structure, a global or a local,
    // also when it passes its own structure parameter on; its other parameters and locals
    // stay untouched.
    const char *szSource =
        "typedef struct P { i32x x; i32x y; f32x z[2]; } P;\n"
        "var P g;\n"
        "func i32x sum(P p, i32x k) { var i32x t; t = 7; return p.x * 100 + p.y * 10 + k + t - 7; }\n"
        "func void set(P p, i32x v) { var i32x t; t = 3; p.y = v; p.z[1] = 2.5; p.x = t; }\n"
        "func i32x forward(i32x a, P p) { set(p, a); return sum(p, 0); }\n"
        "export func i32x global() { g.x = 1; g.y = 2; return sum(g, 5); }\n"
        "export func i32x local() { var i32x before; var P l; var i32x after; before = 11; after = 22;\n"
        "  l.x = 4; l.y = 5; set(l, 9);\n"
        "  return (l.x * 100 + l.y * 10) * 10000 + before * 100 + after; }\n"
        "export func i32x passedOn() { var P l; l.x = 0; l.y = 0; return forward(6, l) * 10 + l.y; }\n"
        "export func f32x member() { var P l; set(l, 1); return l.z[1]; }\n"
        "export func i32x globalWritten() { set(g, 8); return g.x * 10 + g.y; }\n";
    // Goes through the compiler instead of hand-made instructions, because the passing of
    // structures has to match between the code of the caller and that of the callee.
    VM_CParser oParser;
    oParser.m_fn_vSetSizes(0x4000, 0x400, 1024);
    // Asserted, since without compiled code none of the calls below would mean anything. The
    // parser's own message is printed to show what it rejected.
    ASSERT_TRUE(oParser.m_fn_bCompileText("test.cnd", szSource, strlen(szSource))) << oParser.m_fn_szGetLastError();
    struct
    {
        const char *m_szFunction;
        i32x m_iExpected;
    } a_oCases[] = {
        {"global", 125},
        {"local", 3901122}, // l.x = 3, l.y = 9 written by set; before and after unchanged
        {"passedOn", 360 * 10 + 6}, // set writes 3 and 6 through two references
        {"globalWritten", 38},
    };
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    for (const auto &roCase : a_oCases)
    {
        Net_CArgument oResult;
        // The functions are called by name on the same memory, so g keeps its content from one
        // call to the next. globalWritten does not depend on that, as set writes both members it
        // reads.
        oParser.m_fn_iCallFunction(roCase.m_szFunction, 0, nullptr, &oResult);
        EXPECT_EQ(oResult.GetType(), i32t) << roCase.m_szFunction;
        EXPECT_EQ(oResult.m_i32Value, roCase.m_iExpected) << roCase.m_szFunction;
        // The structures occupy several slots each, so a wrong frame size would show here even
        // where the number returned is right.
        EXPECT_EQ(poMemory->m_fn_uiGetStackPointer(), 0u) << roCase.m_szFunction;
    }
    // Kept out of the table because its result is a float. It shows that a write to an array
    // inside the caller's structure lands in the right element.
    Net_CArgument oResult;
    oParser.m_fn_iCallFunction("member", 0, nullptr, &oResult);
    EXPECT_EQ(oResult.GetType(), f32t);
    EXPECT_EQ(VmFloatOf(oResult), 2.5f);
    // Counted over all five calls, so a fault in any of them shows here.
    EXPECT_EQ(poMemory->m_fn_uiGetFaultCount(), 0u);
}

TEST(VmFaults, AReferenceThatLoopsOnItselfEndsTheCall)
{
    // A damaged program whose parameter refers to its own slot: the chain is cut, not followed
    // for ever.
    VmProgram oProgram;
    VM_CSymbol *poMain = oProgram.Function("main", 0, 1);
    VM_CSymbol *poLocal = oProgram.Var(1, 0);
    Net_CArgument oSelf;
    // Slot 0 in the stack segment, still counted from the frame. Slot 0 of this frame is the local
    // into which the pointer is about to be stored.
    oSelf.Set_pointerValue(0, VM_ESEGMENT_Stack, 0);
    oProgram.Memory().m_fn_poEmitConstant(VM_EOPCODE_pushConst, oSelf);
    // Turns the frame-relative number into a real stack position. This has to happen at run time,
    // because the place of the frame is not known when the code is built.
    oProgram.Op(VM_EOPCODE_addFrame);
    oProgram.Sym(VM_EOPCODE_store, poLocal);
    oProgram.Int(0);
    // Reading through the local means following the reference it holds, and that leads back to the
    // same slot. The read must come to an end as a fault.
    oProgram.Sym(VM_EOPCODE_pushIndexed, poLocal);
    oProgram.ReturnValue();
    oProgram.Finish();
    Net_CArgument oResult = oProgram.Run(poMain);
    EXPECT_EQ(oResult.GetType(), eNoType);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetFaultCount(), 1u);
    EXPECT_EQ(oProgram.Memory().m_fn_uiGetStackPointer(), 0u);
}
} // namespace

// Three machines share one block that is too small for what they ask. The inner braces destroy
// them before the block, so that at the end the block can be checked for anything left behind.
TEST(VmMemoryBlock, AMachineWhoseBlockIsFullIsRefusedCleanly)
{
    VmLogCapture oCapture;
    Mem_CBlock oBlock(MEM_eBlockMode_WithFree, 64 * 1024, "small parser");
    {
        // Code and a stack larger than the block: refused, left empty, reported.
        VM_CMemory oCompile(&oBlock, 0x10000, 16);
        // The refused code has size 0, while the small request for 16 globals was granted. A
        // machine can thus exist with some of its parts missing.
        EXPECT_EQ(oCompile.m_fn_uiGetCodeSize(), 0u);
        EXPECT_EQ(oCompile.m_fn_uiGetHeapSize(), 16u);
        // Emitting into a machine without code has to be survivable, since a caller may not look
        // at the code size first.
        oCompile.m_fn_poEmit(VM_EOPCODE_nop);
        VM_CMemory oRun(&oBlock, 100000);
        EXPECT_EQ(oRun.m_fn_uiGetStackSize(), 0u);
        EXPECT_TRUE(oCapture.m_fn_bHas("refused"));
        Net_CArgument oResult;
        // Filled in so that the check after the call can tell an emptied result from an untouched
        // one.
        oResult.Set_i32Value(7);
        oRun.m_fn_iExecute(1, 0, nullptr, &oResult);
        EXPECT_EQ(oResult.GetType(), eNoType) << "nothing runs";

        // Objects fill the block up to its bound, then are refused; freeing makes room again.
        VM_CMemory oObjects(&oBlock, 64);
        std::vector<ui32x> auiHandles;
        // The number is just an upper end, so that the loop stops even if the block had no bound.
        // The check below that fewer than 1000 objects were made shows that the bound did stop it.
        for (i32x i = 0; i < 1000; i++)
        {
            ui32x uiHandle = oObjects.m_fn_uiNewObject(100, 0);
            // Handle 0 is the refusal. It is not kept, so the list contains real objects only and
            // its last entry can be deleted below.
            if (!uiHandle)
                break;
            auiHandles.push_back(uiHandle);
        }
        // Asserted and not merely expected, because back() below is undefined on an empty vector.
        ASSERT_FALSE(auiHandles.empty());
        EXPECT_LT(auiHandles.size(), 1000u);
        EXPECT_LE(oBlock.m_fn_llGetUsed(), 64 * 1024);
        EXPECT_TRUE(oObjects.m_fn_bDeleteObject(auiHandles.back()));
        // The same size as the object just deleted, so its space has to be enough for the new one.
        EXPECT_NE(oObjects.m_fn_uiNewObject(100, 0), 0u);
    }
    // The objects still in the list were not deleted one by one. The machine has to return them
    // when it is destroyed, together with its stack and tables.
    EXPECT_EQ(oBlock.m_fn_iGetAllocationCount(), 0) << "everything went back to the block";
}
