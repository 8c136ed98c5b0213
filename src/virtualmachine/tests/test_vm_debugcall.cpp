// The debug call stack: records opened by instrumented code, trace and step lines, dumps of
// parameters and locals at a checkpoint, and the current script position for natives.
#include "virtualmachine/VM_DebugCall.h"
#include "virtualmachine/tests/test_vm_support.h"
#include <gtest/gtest.h>

namespace
{
// Emits an instrumented function as the compiler does with debug compilation.
VM_CSymbol *DebugFunction(VmProgram &_roProgram, const char *_szName, const char *_szFile, i32x _iLine,
                          const std::vector<const char *> &_roParameters, i32x _iLocals)
{
    VM_CMemory &roMemory = _roProgram.Memory();
    VM_CSymbol *poSymbol = _roProgram.Declare(_szName, (i32x)_roParameters.size(), _iLocals);
    // The address is taken before anything is emitted, so a call lands on debugPush and the record
    // exists before the instructions that fill it.
    poSymbol->SetAddress(roMemory.m_fn_uiGetCodePointer());
    poSymbol->SetInitialized(1);
    roMemory.m_fn_poEmitString(VM_EOPCODE_debugPush, _szName);
    // The instruction carries two operands: the line, and the file name as its index in the string
    // table.
    roMemory.m_fn_poEmitValueExtra(VM_EOPCODE_traceEnter, _iLine, (ui32x)roMemory.m_fn_poGetStringTable()->m_fn_iAdd(_szFile));
    for (const char *szParameter : _roParameters)
        roMemory.m_fn_poEmitString(VM_EOPCODE_debugParameter, szParameter);
    // Parameters are named before this instruction. Locals are not named by this helper, so a
    // caller that wants them dumped emits debugLocal right after it.
    roMemory.m_fn_poEmitSymbol(VM_EOPCODE_enter, poSymbol);
    return poSymbol;
}

// Closes the record before returning, since instructions placed after the return would not run.
void DebugReturn(VmProgram &_roProgram, VM_CSymbol *_poFunction)
{
    _roProgram.Op(VM_EOPCODE_debugPop);
    _roProgram.Memory().m_fn_poEmitSymbol(VM_EOPCODE_return, _poFunction);
}

// Native function that stores "file:line" of the calling script into the string passed as its
// owner when it was linked.
i32x Position(void *_pOwner, VM_CMemory *_poMemory, ui32x, Net_CArgument *, Net_CArgument *_poResult)
{
    *static_cast<std::string *>(_pOwner) = _poMemory->m_fn_strGetCurrentFile() + ":" + std::to_string(_poMemory->m_fn_iGetCurrentLine());
    return 0;
}

// main() { #trace_on; init(); }  init() { load("file.txt"); }
// load(s) { var n; n = 5; Position(); #checkpoint; }
struct TracedProgram
{
    VmProgram m_oProgram{4};
    VM_CSymbol *m_poMain;
    std::string m_oPosition;

    TracedProgram()
    {
        VM_CMemory &roMemory = m_oProgram.Memory();
        // Declared by name before the code that calls it is emitted; the C++ function is bound
        // only at the end of the constructor.
        roMemory.m_fn_iAddExternalFunction(new VM_CExternalFunction(&roMemory, "Position", 0));
        // Functions are emitted innermost first, because each Call needs the symbol of a function
        // that already exists.
        VM_CSymbol *poLoad = DebugFunction(m_oProgram, "load", "load.scr", 30, {"s"}, 1);
        roMemory.m_fn_poEmitString(VM_EOPCODE_debugLocal, "n");
        m_oProgram.Op(VM_EOPCODE_line, 31);
        m_oProgram.Int(5);
        m_oProgram.Sym(VM_EOPCODE_store, m_oProgram.Var(1, 1));
        m_oProgram.Op(VM_EOPCODE_line, 32);
        m_oProgram.External(0, 0);
        // The native call is used as a statement, so its result is dropped. The script calls below
        // do the same.
        m_oProgram.Op(VM_EOPCODE_pop);
        m_oProgram.Op(VM_EOPCODE_line, 33);
        m_oProgram.Op(VM_EOPCODE_checkpoint);
        DebugReturn(m_oProgram, poLoad);

        VM_CSymbol *poInit = DebugFunction(m_oProgram, "init", "init.scr", 20, {}, 0);
        m_oProgram.Op(VM_EOPCODE_line, 21);
        m_oProgram.Str("file.txt");
        m_oProgram.Call(poLoad);
        m_oProgram.Op(VM_EOPCODE_pop);
        DebugReturn(m_oProgram, poInit);

        m_poMain = DebugFunction(m_oProgram, "main", "main.scr", 10, {}, 0);
        m_oProgram.Op(VM_EOPCODE_traceOn);
        m_oProgram.Op(VM_EOPCODE_line, 11);
        m_oProgram.Call(poInit);
        m_oProgram.Op(VM_EOPCODE_pop);
        m_oProgram.Op(VM_EOPCODE_traceOff);
        DebugReturn(m_oProgram, m_poMain);
        m_oProgram.Finish();
        // The address of this object's own string is registered as owner, so a TracedProgram must
        // stay where it was built while its program can run.
        roMemory.m_fn_bLinkExternalFunction(&m_oPosition, "Position", Position);
    }
};

// Runs the program once and then checks the captured text by position, so that order is tested as
// well as content.
TEST(VmDebugCall, TracingWritesEntryAndExitPathsAndACheckpointDumpsEveryCall)
{
    VmLogCapture oLog;
    TracedProgram oTraced;
    oTraced.m_oProgram.Run(oTraced.m_poMain);
    const std::string &roText = oLog.m_fn_roText();

    // The path joins the function names of the open records from the outermost call inward.
    size_t uiEnter = roText.find("\t -> /main/init/load\n");
    size_t uiLeave = roText.find("\t <- /main/init/load\n");
    ASSERT_NE(uiEnter, std::string::npos) << roText;
    ASSERT_NE(uiLeave, std::string::npos) << roText;
    EXPECT_LT(uiEnter, uiLeave);
    EXPECT_NE(roText.find("\t -> /main/init\n"), std::string::npos);
    EXPECT_NE(roText.find("\t <- /main/init\n"), std::string::npos);
    // Tracing was switched on inside main: its own entry is not traced.
    EXPECT_EQ(roText.find("\t -> /main\n"), std::string::npos);

    size_t uiCheckpoint = roText.find("checkpoint\n");
    ASSERT_NE(uiCheckpoint, std::string::npos);
    size_t uiLevel2 = roText.find("load.scr(33):load <level:2>\nn:5\ns:file.txt\n");
    // Callers show the line they were on when they made the call: 21 in init and 11 in main.
    size_t uiLevel1 = roText.find("init.scr(21):init <level:1>\n");
    size_t uiLevel0 = roText.find("main.scr(11):main <level:0>\n");
    ASSERT_NE(uiLevel2, std::string::npos) << roText;
    ASSERT_NE(uiLevel1, std::string::npos);
    ASSERT_NE(uiLevel0, std::string::npos);
    EXPECT_LT(uiCheckpoint, uiLevel2);
    EXPECT_LT(uiLevel2, uiLevel1);
    EXPECT_LT(uiLevel1, uiLevel0);

    EXPECT_EQ(oTraced.m_oPosition, "load.scr:32");
    // Once the run is over no record is open. The line is then 0, and the two file getters differ:
    // one gives null, the other an empty string.
    EXPECT_EQ(oTraced.m_oProgram.Memory().m_fn_iGetCurrentLine(), 0);
    EXPECT_EQ(oTraced.m_oProgram.Memory().m_fn_szGetCurrentFile(), nullptr);
    EXPECT_EQ(oTraced.m_oProgram.Memory().m_fn_strGetCurrentFile(), "");
}

TEST(VmDebugCall, SteppingWritesEachLine)
{
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poMain = DebugFunction(oProgram, "main", "step.scr", 1, {}, 0);
    oProgram.Op(VM_EOPCODE_stepOn);
    oProgram.Op(VM_EOPCODE_line, 2);
    oProgram.Op(VM_EOPCODE_stepOff);
    oProgram.Op(VM_EOPCODE_line, 3);
    DebugReturn(oProgram, poMain);
    oProgram.Finish();
    oProgram.Run(poMain);
    EXPECT_TRUE(oLog.m_fn_bHas("step.scr(2):\t *step*\n"));
    EXPECT_FALSE(oLog.m_fn_bHas("step.scr(3)"));
}

TEST(VmDebugCall, AFaultClosesTheRecordsOfTheCallItEnds)
{
    VmLogCapture oLog;
    VmProgram oProgram;
    VM_CSymbol *poMain = DebugFunction(oProgram, "main", "fault.scr", 1, {}, 0);
    // Dividing 1 by 0 ends the call before the debugPop emitted below is reached. The record that
    // main opened must therefore be closed by the fault handling, leaving depth 0.
    oProgram.Int(1);
    oProgram.Int(0);
    oProgram.Op(VM_EOPCODE_divInt);
    DebugReturn(oProgram, poMain);
    oProgram.Finish();
    oProgram.Run(poMain);
    EXPECT_EQ(oProgram.Memory().m_fn_poGetDebugCall()->m_fn_iGetCallDepth(), 0);
}

// Forty slots, enough to back all 33 parameters that the test below tries to name.
Net_CArgument g_a_oStack[40];

TEST(VmDebugCall, RecordsKeepAtMostThirtyTwoNamesAndDumpEachTag)
{
    VmLogCapture oLog;
    // The array is global, so it is reset before use and again at the end to leave no values
    // behind.
    for (Net_CArgument &roArg : g_a_oStack)
        roArg.Reset();
    g_a_oStack[0].Set_f32Value(1.5f);
    g_a_oStack[1].Set_pointerValue(0x2A, 3, 0);
    g_a_oStack[2].Set_szValue("txt");
    VM_CDebugCall oCalls(g_a_oStack, 40);
    oCalls.m_fn_vPush("f", 0, 0);
    oCalls.m_fn_vEnter(7, "f.scr");
    // All names are built before the first pointer is taken, because a growing vector could move
    // the strings. They also outlive the dump, so the pointers stay valid whether or not a record
    // copies them.
    std::vector<std::string> oNames;
    for (int i = 0; i < 33; i++)
        oNames.push_back("p" + std::to_string(i));
    for (const std::string &roName : oNames)
        oCalls.m_fn_vAddParameter(roName.c_str());
    // The 33rd name, p32, is dropped and the count stays at 32.
    EXPECT_EQ(oCalls.m_fn_poGetCurrentCall()->m_iNumParameters, 32);
    // Cleared so that the checks below see only what the dump writes.
    oLog.m_fn_vClear();
    oCalls.m_fn_vDump();
    // Parameter i is read from slot i. Floats print with six decimals, pointers in hexadecimal and
    // strings as text, while the untouched slot behind p3 prints as 0x0.
    EXPECT_TRUE(oLog.m_fn_bHas("f.scr(7):f <level:0>\np0:1.500000\np1:0x2A\np2:txt\np3:0x0\n"));
    EXPECT_TRUE(oLog.m_fn_bHas("p31:"));
    EXPECT_FALSE(oLog.m_fn_bHas("p32:"));
    oCalls.m_fn_vPop();
    EXPECT_EQ(oCalls.m_fn_iGetCallDepth(), 0);
    for (Net_CArgument &roArg : g_a_oStack)
        roArg.Reset();
}

TEST(VmDebugCall, OperationsWithoutARecordAndTooDeepPushesAreReported)
{
    VmLogCapture oLog;
    VM_CDebugCall oCalls(nullptr, 0);
    // With no record open, these calls must neither crash nor leave anything behind: the line
    // still reads 0 afterwards.
    oCalls.m_fn_vSetLine(3);
    oCalls.m_fn_vAddLocal("x");
    oCalls.m_fn_vPop();
    EXPECT_TRUE(oLog.m_fn_bHas("stack is empty"));
    EXPECT_EQ(oCalls.m_fn_iGetCurrentLine(), 0);

    // Fills the stack exactly to its limit, so the next push is the first that does not fit.
    for (int i = 0; i < VM_DEBUGGER_STACK; i++)
        oCalls.m_fn_vPush("deep", 0, 0);
    oLog.m_fn_vClear();
    oCalls.m_fn_vPush("too deep", 0, 0);
    EXPECT_TRUE(oLog.m_fn_bHas("call stack too small"));
    // The rejected push does not raise the depth, but it is remembered so that its matching pop
    // can be absorbed.
    EXPECT_EQ(oCalls.m_fn_iGetCallDepth(), VM_DEBUGGER_STACK);
    // The unrecorded call's pop closes nothing that was recorded.
    oCalls.m_fn_vPop();
    EXPECT_EQ(oCalls.m_fn_iGetCallDepth(), VM_DEBUGGER_STACK);
    EXPECT_STREQ(oCalls.m_fn_poGetCurrentCall()->m_szFunction, "deep");
    // The second pop belongs to a recorded call, so the depth now drops by one.
    oCalls.m_fn_vPop();
    EXPECT_EQ(oCalls.m_fn_iGetCallDepth(), VM_DEBUGGER_STACK - 1);
}
} // namespace
