// Natives bound by name and called from scripts with typed arguments; exported script
// functions called by name from native code; interfaces and their messages.
#include "net/Net_Message.h"
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>

namespace
{
// Passed as the owner pointer when Describe is linked, so a test can look at what the native saw
// after the script has returned.
struct NativeLog
{
    std::vector<std::string> m_oCalls;
    VM_CMemory *m_poMemory = nullptr;
    Net_CArgument *m_poArgs = nullptr;
    ui32x m_uiArgs = 0;
};

// Formats its arguments as "i:7 f:2.5 s:text" and returns the count.
i32x Describe(void *_pOwner, VM_CMemory *_poMemory, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The owner is whatever pointer was given to m_fn_bLinkExternalFunction, so Describe may only
    // run when it was linked with a NativeLog. A null owner is fine for linking alone, but the
    // first call would then write through it.
    NativeLog *poLog = static_cast<NativeLog *>(_pOwner);
    std::string oText;
    for (ui32x i = 0; i < _uiNumArgs; i++)
    {
        Net_CArgument &roArg = _poArgs[i];
        // GetParam must hand out the very same object as the argument array, so the addresses are
        // compared and not the values.
        EXPECT_EQ(_poMemory->GetParam(i), &roArg);
        if (i)
            oText += " ";
        if (roArg.GetType() == i32t)
            oText += "i:" + std::to_string(roArg.Get_i32Value());
        else if (roArg.GetType() == f32t)
            oText += "f:" + std::string(fn_szFormat("%g", (double)roArg.Get_f32Value()));
        else if (roArg.GetType() == szt)
            oText += std::string("s:") + roArg.Get_szValue();
    }
    poLog->m_oCalls.push_back(oText);
    poLog->m_poMemory = _poMemory;
    _poResult->Set_szValue(oText.c_str());
    return 12345; // ignored
}

// Uses neither the owner nor the machine, so it can be linked with a null owner. With no arguments
// the result is 0.
i32x Sum(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    i32x iSum = 0;
    for (ui32x i = 0; i < _uiNumArgs; i++)
        iSum += _poArgs[i].Get_i32Value();
    _poResult->Set_i32Value(iSum);
    return 0;
}

// Takes the same arguments as Sum but gives a different answer for the same input, which shows
// which of the two is bound: 6 and 7 give 42 here and 13 from Sum.
i32x Product(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    i32x iProduct = 1;
    for (ui32x i = 0; i < _uiNumArgs; i++)
        iProduct *= _poArgs[i].Get_i32Value();
    _poResult->Set_i32Value(iProduct);
    return 0;
}

// Declares externals "Describe" (0) and "Sum" (1) and exports "describe3(a, b, c)"
// calling Describe with them, and "sum2(a, b)" calling Sum.
struct NativeProgram
{
    VmProgram m_oProgram;
    VM_CSymbol *m_poDescribe3 = nullptr;
    VM_CSymbol *m_poSum2 = nullptr;

    NativeProgram()
    {
        VM_CMemory &roMemory = m_oProgram.Memory();
        // The index returned here is the operand that External takes below, so the order of these
        // two registrations is fixed: 0 is Describe and 1 is Sum.
        EXPECT_EQ(roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "Describe", 3)), 0);
        EXPECT_EQ(roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "Sum", 2)), 1);
        m_poDescribe3 = m_oProgram.Function("describe3", 3, 0);
        // Parameters are pushed first to last, and the native sees them in that same order:
        // describe3(7, 2.5, "text") reaches Describe with 7 at index 0.
        for (i32x i = 0; i < 3; i++)
            m_oProgram.Sym(VM_EOPCODE_push, m_oProgram.Var(1, i));
        // The second operand is the number of values just pushed and must agree with the pushes
        // above. The native's result is then what ReturnValue hands back.
        m_oProgram.External(0, 3);
        m_oProgram.ReturnValue();
        m_poSum2 = m_oProgram.Function("sum2", 2, 0);
        m_oProgram.Sym(VM_EOPCODE_push, m_oProgram.Var(1, 0));
        m_oProgram.Sym(VM_EOPCODE_push, m_oProgram.Var(1, 1));
        m_oProgram.External(1, 2);
        m_oProgram.ReturnValue();
        // Exporting is needed for calls by name through m_fn_iCallExported. Run takes the symbol
        // itself and works without it.
        roMemory.m_fn_vAddExport(m_poDescribe3);
        roMemory.m_fn_vAddExport(m_poSum2);
        // Comes after all code and exports are in place. The natives are still unbound at this
        // point; each test links the ones it needs afterwards.
        m_oProgram.Finish();
    }
    VM_CMemory &Memory() { return m_oProgram.Memory(); }
};

TEST(VmExternal, NativeBoundByNameReceivesTypedArgumentsAndGivesItsResult)
{
    NativeProgram oNative;
    NativeLog oLog;
    EXPECT_TRUE(oNative.Memory().m_fn_bLinkExternalFunction(&oLog, "Describe", Describe));
    Net_CArgument oResult = oNative.m_oProgram.Run(oNative.m_poDescribe3, {VmInt(7), VmFloat(2.5f), VmString("text")});
    ASSERT_EQ(oLog.m_oCalls.size(), 1u);
    EXPECT_EQ(oLog.m_oCalls[0], "i:7 f:2.5 s:text");
    // The native is given the machine that is running the script, which is what lets it call back
    // into it.
    EXPECT_EQ(oLog.m_poMemory, &oNative.Memory());
    EXPECT_EQ(oResult.m_eType, szt);
    EXPECT_STREQ(oResult.m_fn_szPeekText(), "i:7 f:2.5 s:text");
    // Back at 0 means that the three arguments and the result have all left the stack.
    EXPECT_EQ(oNative.Memory().m_fn_uiGetStackPointer(), 0u);
}

TEST(VmExternal, NamesAreCaseSensitiveAndRelinkingReplacesTheBinding)
{
    VmLogCapture oCapture;
    NativeProgram oNative;
    // Differs from the registered name only in case. The link fails, is logged, and leaves slot 1
    // without a callback.
    EXPECT_FALSE(oNative.Memory().m_fn_bLinkExternalFunction(nullptr, "sum", Sum));
    EXPECT_TRUE(oCapture.m_fn_bHas("function sum not found"));
    EXPECT_EQ(oNative.Memory().m_fn_poGetExternalFunction(1)->m_fn_GetCallback(), nullptr);

    EXPECT_TRUE(oNative.Memory().m_fn_bLinkExternalFunction(nullptr, "Sum", Sum));
    EXPECT_EQ(oNative.m_oProgram.Run(oNative.m_poSum2, {VmInt(6), VmInt(7)}).m_i32Value, 13);
    // Linking a bound name again still returns true and only logs a message. The last binding
    // wins, so the same call goes from 6 + 7 = 13 to 6 * 7 = 42.
    EXPECT_TRUE(oNative.Memory().m_fn_bLinkExternalFunction(nullptr, "Sum", Product));
    EXPECT_TRUE(oCapture.m_fn_bHas("external function aldready linked! : Sum"));
    EXPECT_EQ(oNative.m_oProgram.Run(oNative.m_poSum2, {VmInt(6), VmInt(7)}).m_i32Value, 42);
}

TEST(VmExternal, UnboundExternalGivesAnEmptyResultThatReadsAsZero)
{
    VmLogCapture oCapture;
    NativeProgram oNative;
    // Nothing has been linked, so sum2 reaches an external without a callback. The script still
    // runs to its end and returns an empty value.
    Net_CArgument oResult = oNative.m_oProgram.Run(oNative.m_poSum2, {VmInt(1), VmInt(2)});
    EXPECT_EQ(oResult.m_eType, eNoType);
    EXPECT_EQ(oResult.Get_i32Value(), 0);
    EXPECT_TRUE(oCapture.m_fn_bHas("pas de callback for function 'Sum'"));
    EXPECT_EQ(oNative.Memory().m_fn_uiGetStackPointer(), 0u);
    // A missing callback is logged but does not count as a fault, unlike the remainder by zero in
    // a later test.
    EXPECT_EQ(oNative.Memory().m_fn_uiGetFaultCount(), 0u);
}

TEST(VmExternal, ExportedFunctionsAreCalledByNameWithAMessage)
{
    VmLogCapture oCapture;
    NativeProgram oNative;
    oNative.Memory().m_fn_bLinkExternalFunction(nullptr, "Sum", Sum);
    Net_CMessage oMessage;
    oMessage.Add_i32Value(40);
    oMessage.Add_i32Value(2);
    Net_CArgument oResult;
    // The message's arguments are passed as an array starting at the first one, with the count
    // beside it.
    EXPECT_EQ(oNative.Memory().m_fn_iCallExported("sum2", oMessage.Get_ArgCount(), &oMessage.Get_Arg(0), &oResult), 0);
    EXPECT_EQ(oResult.m_i32Value, 42);
    EXPECT_EQ(oNative.Memory().m_fn_uiGetStackPointer(), 0u);

    // A wrong count or an unknown name is reported and runs nothing.
    oResult = VmInt(9);
    // The result held 9 before this call, so finding it without a type shows that a refused call
    // clears it instead of leaving the old value.
    oNative.Memory().m_fn_iCallExported("sum2", 1, &oMessage.Get_Arg(0), &oResult);
    EXPECT_TRUE(oCapture.m_fn_bHas("expecting 2 parameters for function sum2 got 1"));
    EXPECT_EQ(oResult.m_eType, eNoType);
    oNative.Memory().m_fn_iCallExported("Sum2", 2, &oMessage.Get_Arg(0), &oResult);
    EXPECT_TRUE(oCapture.m_fn_bHas("function 'Sum2' is not an exported function"));
    EXPECT_EQ(oNative.Memory().m_fn_uiGetStackPointer(), 0u);
    EXPECT_EQ(oNative.Memory().m_fn_uiGetFaultCount(), 0u);
}

// A native that calls back into the scripts while one of them is running.
i32x Reenter(void *_pOwner, VM_CMemory *_poMemory, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    // The inner call gets its own argument array, so the outer call's arguments are left
    // untouched. For x = 5 it holds 5 and 100, sum2 gives 105, and the native returns 210.
    Net_CArgument a_oArgs[2];
    a_oArgs[0].Set_i32Value(_poArgs[0].Get_i32Value());
    a_oArgs[1].Set_i32Value(100);
    Net_CArgument oInner;
    // Works only if sum2 is exported and Sum is linked, since the lookup is by name and sum2
    // itself calls a native.
    _poMemory->m_fn_iCallExported("sum2", 2, a_oArgs, &oInner);
    _poResult->Set_i32Value(oInner.Get_i32Value() * 2);
    return 0;
}

TEST(VmExternal, NativesMayCallBackIntoTheMachine)
{
    // outer(x) { return Reenter(x) + x; }  with Reenter(x) = 2 * sum2(x, 100)
    VmProgram oProgram;
    VM_CMemory &roMemory = oProgram.Memory();
    roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "Sum", 2));
    // Here Sum is external 0 and Reenter is external 1, unlike in NativeProgram, and the External
    // operands below follow that.
    roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "Reenter", 1));
    VM_CSymbol *poSum2 = oProgram.Function("sum2", 2, 0);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.External(0, 2);
    oProgram.ReturnValue();
    VM_CSymbol *poOuter = oProgram.Function("outer", 1, 1);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.External(1, 1);
    // Reads x again after the nested call has run, so the sum is right only if outer's own frame
    // survived it: 210 + 5 = 215.
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 0));
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.ReturnValue();
    roMemory.m_fn_vAddExport(poSum2);
    oProgram.Finish();
    roMemory.m_fn_bLinkExternalFunction(nullptr, "Sum", Sum);
    roMemory.m_fn_bLinkExternalFunction(nullptr, "Reenter", Reenter);
    EXPECT_EQ(oProgram.Run(poOuter, {VmInt(5)}).m_i32Value, 215);
    EXPECT_EQ(roMemory.m_fn_uiGetStackPointer(), 0u);
    // Once the outermost call has returned, no machine may remain marked as running, even though a
    // nested call ended in between.
    EXPECT_EQ(VM_CMemory::s_fn_poGetRunning(), nullptr);
}

i32x CallFaulty(void *, VM_CMemory *_poMemory, ui32x, Net_CArgument *, Net_CArgument *_poResult)
{
    // Starts with a typed value, so an empty type afterwards can only come from the failed call.
    // The native turns that into 1, and anything else into 0.
    Net_CArgument oInner = VmInt(3);
    _poMemory->m_fn_iCallExported("faulty", 0, nullptr, &oInner);
    _poResult->Set_i32Value(oInner.GetType() == eNoType ? 1 : 0);
    return 0;
}

TEST(VmExternal, AFaultInANestedCallEndsOnlyThatCall)
{
    VmLogCapture oCapture;
    VmProgram oProgram;
    VM_CMemory &roMemory = oProgram.Memory();
    roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "CallFaulty", 0));
    VM_CSymbol *poFaulty = oProgram.Function("faulty", 0, 0);
    // Computes 1 modulo 0, which faults before ReturnValue is reached.
    oProgram.Int(1);
    oProgram.Int(0);
    oProgram.Op(VM_EOPCODE_modInt);
    oProgram.ReturnValue();
    VM_CSymbol *poOuter = oProgram.Function("outer", 0, 0);
    // This 10 is already on the stack when the nested call faults and must still be there
    // afterwards: 10 + 1 = 11.
    oProgram.Int(10);
    oProgram.External(0, 0);
    oProgram.Op(VM_EOPCODE_addInt);
    oProgram.ReturnValue();
    roMemory.m_fn_vAddExport(poFaulty);
    oProgram.Finish();
    roMemory.m_fn_bLinkExternalFunction(nullptr, "CallFaulty", CallFaulty);
    EXPECT_EQ(oProgram.Run(poOuter).m_i32Value, 11);
    // Exactly one fault is counted, the inner one; outer itself finishes normally.
    EXPECT_EQ(roMemory.m_fn_uiGetFaultCount(), 1u);
    EXPECT_TRUE(oCapture.m_fn_bHas("integer remainder by zero"));
    EXPECT_EQ(roMemory.m_fn_uiGetStackPointer(), 0u);
}

TEST(VmExternal, InterfacesFindTheirFirstMessageOfAName)
{
    VmLogCapture oCapture;
    VmProgram oProgram;
    VM_CSymbol *poOnClick = oProgram.Function("OnClick", 2, 0);
    VM_CSymbol *poParameter = new VM_CSymbol("x");
    poParameter->SetTypeId(2);
    VM_CSymbolTable oParameters;
    // The order of adding sets the parameter index: x becomes 0 with type 2, and list becomes 1
    // with type -3, as read back through the message below.
    oParameters.m_fn_bAdd(poParameter);
    VM_CSymbol *poName = new VM_CSymbol("list");
    poName->SetTypeId(-3);
    oParameters.m_fn_bAdd(poName);
    poOnClick->m_fn_vCopyParameters(&oParameters);
    oProgram.Sym(VM_EOPCODE_push, oProgram.Var(1, 1));
    oProgram.ReturnValue();
    VM_CSymbol *poOther = oProgram.Function("Other", 0, 0);
    oProgram.Int(9);
    oProgram.ReturnValue();

    VM_CMemory &roMemory = oProgram.Memory();
    VM_CInterface *poInterface = new VM_CInterface("Buttons");
    // The index is 1 because the machine already holds the "<export>" interface at 0.
    EXPECT_EQ(roMemory.m_fn_iAddInterface(poInterface), 1);
    EXPECT_EQ(poInterface->m_fn_iAddMessage(poOnClick, "Click"), 0);
    // A second message with the same name is accepted and gets its own index, but FindMessage
    // keeps returning the first, so Other is not reached by name.
    EXPECT_EQ(poInterface->m_fn_iAddMessage(poOther, "Click"), 1);
    oProgram.Finish();

    EXPECT_EQ(roMemory.GetInterface(0)->GetName(), std::string("<export>"));
    // An index equal to the count is already out of range; it is logged and gives null.
    EXPECT_EQ(roMemory.GetInterface(2), nullptr);
    EXPECT_TRUE(oCapture.m_fn_bHas("index 2 out of range 2"));
    VM_CMessage *poMessage = roMemory.GetInterface(1)->FindMessage("Click");
    ASSERT_NE(poMessage, nullptr);
    EXPECT_EQ(poMessage->m_fn_uiGetFunctionPointer(), poOnClick->GetAddress());
    EXPECT_EQ(poMessage->m_fn_iGetFunctionNumParameters(), 2);
    EXPECT_EQ(poMessage->GetParameterType(0), 2);
    EXPECT_EQ(poMessage->GetParameterType(1), -3);
    // Asking past the last parameter gives type 0 and a log entry.
    EXPECT_EQ(poMessage->GetParameterType(2), 0);
    EXPECT_TRUE(oCapture.m_fn_bHas("parameter 2 out of range 2"));
    EXPECT_EQ(roMemory.GetInterface(1)->FindMessage("click"), nullptr);

    Net_CArgument a_oArgs[2] = {VmInt(1), VmString("second")};
    Net_CArgument oResult;
    // Runs the function by the address stored in the message, so OnClick needs no export. It
    // returns its second argument.
    roMemory.m_fn_iExecute(poMessage->m_fn_uiGetFunctionPointer(), 2, a_oArgs, &oResult);
    EXPECT_STREQ(oResult.m_fn_szPeekText(), "second");
}

TEST(VmExternal, LinkReportsFunctionsWithoutBody)
{
    VmLogCapture oCapture;
    VmProgram oProgram;
    // Declared without a body, then both called and exported. Linking reports it with two
    // different texts, and neither contains the other, so both messages must really have been
    // logged.
    VM_CSymbol *poMissing = oProgram.Declare("missing", 0, 0);
    oProgram.Function("main", 0, 0);
    oProgram.Call(poMissing);
    oProgram.Return();
    oProgram.Memory().m_fn_vAddExport(poMissing);
    oProgram.Memory().m_fn_vLink();
    EXPECT_TRUE(oCapture.m_fn_bHas("function missing declared and not implemented"));
    EXPECT_TRUE(oCapture.m_fn_bHas("function missing not implemented"));
}
TEST(VmExternal, ReportsNameTheConditionTheyCheck)
{
    // Each misuse is reported with its message and the condition that failed, as written.
    VmLogCapture oLog;
    VmProgram oProgram(2);
    VM_CMemory &roMemory = oProgram.Memory();
    // A new program is already generating code, so this first call is the one that trips the
    // falsex check. The second of the two Off calls trips the truex check, and the last On
    // restores generation for the steps below.
    roMemory.m_fn_vGenerateCodeOn();
    roMemory.m_fn_vGenerateCodeOff();
    roMemory.m_fn_vGenerateCodeOff();
    roMemory.m_fn_vGenerateCodeOn();
    // The condition in the report is a strict comparison, so a request that would fill the heap
    // exactly is refused too.
    roMemory.m_fn_uiAllocHeap(2);
    roMemory.m_fn_poEmit(VM_EOPCODE_call);
    roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "f", 0));
    // The first link succeeds silently and the second is reported. Describe is never run in this
    // test, so the null owner does no harm.
    roMemory.m_fn_bLinkExternalFunction(nullptr, "f", Describe);
    roMemory.m_fn_bLinkExternalFunction(nullptr, "f", Describe);
    roMemory.m_fn_bLinkExternalFunction(nullptr, "g", Describe);
    // Only "<export>" exists here, hence a range of 1. The string table is still empty, hence the
    // range of 0 for the next call.
    roMemory.GetInterface(3);
    roMemory.m_fn_poGetStringTable()->m_fn_szGet(5);
    // These texts include the machine's conditions letter for letter, with their spacing and
    // spelling, so rewording a condition or renaming a member there means changing the entry here.
    const char *a_szExpected[] = {
        "vm assert error (m_bGenerateCode==falsex)",
        "vm assert error (m_bGenerateCode==truex)",
        "heap to small  (m_uiHeapPointer+uiSize<(ui32x)m_uiHeapSize)",
        "Wrong opcode",
        "external function aldready linked! : f (m_dpoExternalFunctions[function]->m_fn_GetCallback()==NULL)",
        "function g not found (bFound)",
        "index 3 out of range 1 (_iInterfaceIndex<m_iNumInterfaces)",
        "string 5 out of range 0 (_iIndex<m_iNumStrings)",
    };
    // Looks for each text anywhere in the log, so the order of the reports is not checked. A
    // failure prints the whole log.
    for (const char *szExpected : a_szExpected)
        EXPECT_TRUE(oLog.m_fn_bHas(szExpected)) << szExpected << "\n" << oLog.m_fn_roText();
}
} // namespace
