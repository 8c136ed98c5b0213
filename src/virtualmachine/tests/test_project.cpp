// Tests of the script project set-up: compile-or-load rule, image names, include folders,
// includes, natives bound by name and calls of exported functions with messages.
#include "memory/Mem_Manager.h"
#include "net/Net_Argument.h"
#include "net/Net_Message.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_Project.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A fresh folder of its own for each test.
class ScriptProject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name no other process holds: a folder named from the process id could be one a
        // crashed earlier process left behind with sources of its own in it.
        m_oFolder = Plat_fn_oMakeTempFile("zv_project");
        // The temp helper leaves a plain file at the path it returns. That file has to go before a
        // directory of the same name can be made, and the assertion stops the test if it cannot be
        // removed.
        ASSERT_TRUE(Plat_fn_bRemoveFile(m_oFolder.c_str()));
        // Making src/lib also makes the test folder and src on the way, so this call and the next
        // one build the whole tree.
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_oFolder + "/src/lib").c_str()));
        ASSERT_TRUE(Plat_fn_bMakeDirectories((m_oFolder + "/other").c_str()));
    }
    void TearDown() override
    {
        // Children are listed before their parents, so a folder has already lost its subfolders
        // when its own turn to be removed comes.
        std::vector<std::string> aoFolders = {m_oFolder + "/src/lib", m_oFolder + "/src", m_oFolder + "/other",
                                              m_oFolder};
        for (const std::string &roFolder : aoFolders)
        {
            std::vector<Plat_SDirEntry> aoEntries;
            Plat_fn_bListDirectory(roFolder.c_str(), aoEntries);
            // Plain files are deleted here and directories are left to their own turn in the list.
            // A test that creates another folder must add it to that list, or the cleanup will not
            // empty it.
            for (const auto &roEntry : aoEntries)
                if (!roEntry.m_bIsDirectory)
                    Plat_fn_bRemoveFile((roFolder + "/" + roEntry.m_oName).c_str());
            Plat_fn_bRemoveDirectory(roFolder.c_str());
        }
    }
    void m_fn_vWrite(const std::string &_oName, const std::string &_oText)
    {
        // Binary mode keeps the bytes as given, so a source written with "\r\n" reaches the
        // compiler with both characters.
        FILE *pFile = Plat_fn_pfOpen((m_oFolder + "/" + _oName).c_str(), "wb");
        // A failed assertion returns from this helper only; the calling test carries on and fails
        // later on the source it lacks.
        ASSERT_NE(pFile, nullptr);
        fwrite(_oText.data(), 1, _oText.size(), pFile);
        fclose(pFile);
    }
    bool m_fn_bSetUp(VM_CParser &_roParser, bool _bForce, bool _bDebug = false, const char *_szRoot = "main.cnd")
    {
        // The tests write their scripts below src, the last entry, and put nothing in "other". The
        // root is therefore found only after the earlier folders have been tried.
        std::vector<std::string> aoFolders = {"", m_oFolder + "/other", m_oFolder + "/src"};
        // The three sizes are code, heap and stack, in that order. The image path goes in without
        // the debug suffix, which the parser adds itself when _bDebug is set.
        return _roParser.m_fn_bLoadOrCompile(aoFolders, _szRoot, (m_oFolder + "/Test.cxe").c_str(), 0x4000, 0x400,
                                             256, _bForce, _bDebug, false);
    }
    // Packs the integers into a message and hands its argument storage to the call as an array. A
    // result without the integer tag comes back as -999. That covers a call that produced nothing,
    // so no script function here may use -999 as a real answer.
    static i32x s_fn_iCallInteger(VM_CParser &_roParser, const char *_szName, std::vector<i32x> _aiArgs = {})
    {
        Net_CMessage oMessage;
        for (i32x iArg : _aiArgs)
            oMessage.Add_i32Value(iArg);
        // A new argument for each call, so a call that writes no result cannot pass off an earlier
        // one as its own.
        Net_CArgument oResult;
        _roParser.m_fn_iCallFunction(_szName, oMessage.Get_ArgCount(), &oMessage.Get_Arg(0), &oResult);
        return oResult.GetType() == i32t ? oResult.m_i32Value : -999;
    }
    std::string m_oFolder;
};
} // namespace

TEST_F(ScriptProject, CompilesFromTheFirstFolderHoldingTheRootAndFollowsIncludes)
{
    // Include names are taken from the folders too, in order.
    m_fn_vWrite("src/main.cnd", "include \"lib/util.cnd\"\r\nexport func i32x f(i32x a) { return twice(a) + 1; }\r\n");
    m_fn_vWrite("src/lib/util.cnd", "func i32x twice(i32x a) { return a * 2; }\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, false));
    // twice(20) is 40 and f adds 1. The 41 shows that the function from the included file was
    // compiled and linked into the call.
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f", {20}), 41);
    // A successful compilation also writes the image, which a later unforced set-up would load
    // instead of the source.
    EXPECT_TRUE(Plat_fn_bFileExists((m_oFolder + "/Test.cxe").c_str()));
}

// Each step builds a new parser over the same folder, so the image file is the only thing carried
// from one step to the next. The number version() returns tells which source text the running code
// came from.
TEST_F(ScriptProject, ExistingImageIsUsedUntilRemovedOrForced)
{
    m_fn_vWrite("src/main.cnd", "export func i32x version() { return 1; }");
    {
        VM_CParser oParser;
        ASSERT_TRUE(m_fn_bSetUp(oParser, false));
        EXPECT_EQ(s_fn_iCallInteger(oParser, "version"), 1);
    }
    m_fn_vWrite("src/main.cnd", "export func i32x version() { return 2; }");
    {
        VM_CParser oParser; // no dates are compared: the image stays in use
        ASSERT_TRUE(m_fn_bSetUp(oParser, false));
        EXPECT_EQ(s_fn_iCallInteger(oParser, "version"), 1);
    }
    {
        VM_CParser oParser;
        // The source still says 2 and an image of version 1 exists. Forcing skips that image and
        // replaces it with one of version 2.
        ASSERT_TRUE(m_fn_bSetUp(oParser, true));
        EXPECT_EQ(s_fn_iCallInteger(oParser, "version"), 2);
    }
    m_fn_vWrite("src/main.cnd", "export func i32x version() { return 3; }");
    // The image now holds version 2, so a result of 3 can only come from a compilation made
    // because the file is gone.
    ASSERT_TRUE(Plat_fn_bRemoveFile((m_oFolder + "/Test.cxe").c_str()));
    {
        VM_CParser oParser;
        ASSERT_TRUE(m_fn_bSetUp(oParser, false));
        EXPECT_EQ(s_fn_iCallInteger(oParser, "version"), 3);
    }
}

TEST_F(ScriptProject, DamagedImageFallsBackToCompiling)
{
    m_fn_vWrite("src/main.cnd", "export func i32x f() { return 5; }");
    // The text lies exactly where the image is looked for and the set-up below is not forced.
    // Loading is therefore tried first, and the 5 must come from the source.
    m_fn_vWrite("Test.cxe", "this is no image at all");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, false));
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f"), 5);
}

TEST_F(ScriptProject, DebugCompilationUsesTheDebugImageAndATripleStack)
{
    m_fn_vWrite("src/main.cnd", "#trace_on\nexport func i32x f() { var i32x a = 2;\n#checkpoint here\n return a; }");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, false, true));
    // The debug build has an image name of its own, so it neither overwrites the normal image nor
    // gets loaded in its place. The two file checks below confirm both sides of this.
    EXPECT_EQ(oParser.m_fn_oGetImageName(), m_oFolder + "/Test.cxe_debug");
    // The fixture asks for a stack of 256, and a debug compilation takes three times that: 3 * 256
    // = 768.
    EXPECT_EQ(oParser.m_fn_uiGetStackSize(), 768u);
    EXPECT_TRUE(Plat_fn_bFileExists((m_oFolder + "/Test.cxe_debug").c_str()));
    EXPECT_FALSE(Plat_fn_bFileExists((m_oFolder + "/Test.cxe").c_str()));
    // The directives placed between the statements must leave the value of the local untouched.
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f"), 2);
}

TEST_F(ScriptProject, FailedCompilationIsReportedAsFailure)
{
    // Nothing has been written yet, so there is no program to run. The call then leaves its result
    // without a type, which the helper turns into -999.
    VM_CParser oMissing;
    EXPECT_FALSE(m_fn_bSetUp(oMissing, false)); // no root file in any folder
    EXPECT_EQ(s_fn_iCallInteger(oMissing, "f"), -999);

    m_fn_vWrite("src/main.cnd", "include \"lib/bad.cnd\"\n");
    m_fn_vWrite("src/lib/bad.cnd", "func i32x f() {\n  return 1.5;\n}\n");
    VM_CParser oParser;
    EXPECT_FALSE(m_fn_bSetUp(oParser, true));
    EXPECT_EQ(std::string(oParser.m_fn_szGetLastError()),
              m_oFolder + "/src/lib/bad.cnd(3): error [1]: Please, pay attention to the return types...");
    // A failed compilation leaves no image behind, so a later unforced set-up cannot pick up half
    // a program.
    EXPECT_FALSE(Plat_fn_bFileExists((m_oFolder + "/Test.cxe").c_str()));
}

TEST_F(ScriptProject, IncludeRules)
{
    struct
    {
        const char *m_szMain;
        const char *m_szError; // "" when it compiles
    } aCases[] = {
        // A missing include is only reported; the compilation goes on.
        {"include \"nothing.cnd\"\nexport func i32x f() { return 1; }", ""},
        // Including twice compiles twice: the second definition clashes.
        {"include \"lib/util.cnd\"\ninclude \"lib/util.cnd\"\n", "/src/lib/util.cnd(1): error [17]: 'twice' function already defined..."},
        // A file including itself stops with an error instead of recursing forever.
        {"include \"main.cnd\"\n", "includes nested too deeply"},
        {"include twice\n", "/src/main.cnd(2): error [1]: Expecting a string constant, not twice."},
    };
    // Shared by the rows that include it; main.cnd is rewritten for each row while this file stays
    // the same.
    m_fn_vWrite("src/lib/util.cnd", "func i32x twice(i32x a) { return a * 2; }\n");
    for (const auto &roCase : aCases)
    {
        m_fn_vWrite("src/main.cnd", roCase.m_szMain);
        VM_CParser oParser;
        // Forcing matters here. The first row compiles and leaves an image in the folder, and
        // without the force the later rows would load it and never read their own source.
        bool bCompiled = m_fn_bSetUp(oParser, true);
        if (*roCase.m_szError == 0)
            EXPECT_TRUE(bCompiled) << oParser.m_fn_szGetLastError();
        else
        {
            EXPECT_FALSE(bCompiled) << roCase.m_szMain;
            std::string oError = oParser.m_fn_szGetLastError();
            // A leading slash marks a complete message that starts with a path. It is compared
            // exactly once the test's folder has been put in front. Other texts only need to occur
            // somewhere in the message.
            if (roCase.m_szError[0] == '/')
                EXPECT_EQ(oError, m_oFolder + roCase.m_szError);
            else
                EXPECT_NE(oError.find(roCase.m_szError), std::string::npos) << oError;
        }
    }
}

namespace
{
// Owner object for the join native. Its address is given at link time and comes back as the first
// parameter of each call, so it has to outlive the calls.
struct SNativeLog
{
    std::vector<std::string> m_aoCalls;
};

// Writes the argument count, a colon and the arguments with commas between them, so one text shows
// both number and order: a, b and c give "3:a,b,c". The text goes to the owner's log and to the
// result. The owner arrives as an untyped pointer, so this native may only be linked with an
// SNativeLog.
i32x s_fn_iJoin(void *_pOwner, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    std::string oText = std::to_string(_uiNumArgs) + ":";
    for (ui32x i = 0; i < _uiNumArgs; i++)
        oText += _poArgs[i].m_fn_szPeekText() + std::string(i + 1 < _uiNumArgs ? "," : "");
    static_cast<SNativeLog *>(_pOwner)->m_aoCalls.push_back(oText);
    _poResult->Set_szValue(oText.c_str());
    return 0;
}

// Reads the first argument as an integer and the second as a float, so 4 and 3.0 give 12.0. Any
// count other than two gives -1, a value the test does not expect.
i32x s_fn_iScale(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult)
{
    _poResult->Set_f32Value(_uiNumArgs == 2 ? _poArgs[0].Get_i32Value() * _poArgs[1].Get_f32Value() : -1.0f);
    return 0;
}
} // namespace

TEST_F(ScriptProject, NativesAreBoundByNameAndCalledWithTypedArguments)
{
    // The declarations cover three kinds of native: join with an open parameter list, scale with
    // fixed types, and unbound, which is declared but deliberately not linked.
    m_fn_vWrite("src/main.cnd",
                "extern func szx join(szx first, ..);\n"
                "extern func f32x scale(i32x n, f32x by);\n"
                "extern func i32x unbound();\n"
                "export func szx f() { return join(\"a\", \"b\", \"c\"); }\n"
                "export func f32x g(i32x n) { return scale(n, 3); }\n"
                "export func i32x h() { return 7 + unbound(); }\n"
                "export func szx k(szx a, i32x b, f32x c) { return a + \"!\"; }\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true));
    SNativeLog oLog;
    // Linking looks for an extern of that name in the compiled script and returns whether it found
    // one, so it has to come after the set-up.
    EXPECT_TRUE(oParser.m_fn_bLinkExternalFunction(&oLog, "join", s_fn_iJoin));
    EXPECT_TRUE(oParser.m_fn_bLinkExternalFunction(nullptr, "scale", s_fn_iScale));
    EXPECT_FALSE(oParser.m_fn_bLinkExternalFunction(nullptr, "Scale", s_fn_iScale)); // names are case-sensitive

    Net_CArgument oResult;
    oParser.m_fn_iCallFunction("f", 0, nullptr, &oResult);
    EXPECT_STREQ(oResult.m_fn_szPeekText(), "3:a,b,c");
    // One entry in the log shows that the native ran once for the single call in f.
    ASSERT_EQ(oLog.m_aoCalls.size(), 1u);

    Net_CMessage oMessage;
    oMessage.Add_i32Value(4);
    Net_CArgument oScaled;
    oParser.m_fn_iCallFunction("g", oMessage.Get_ArgCount(), &oMessage.Get_Arg(0), &oScaled);
    EXPECT_EQ(oScaled.GetType(), f32t);
    EXPECT_FLOAT_EQ(oScaled.Get_f32Value(), 12.0f); // the integer 3 went over as a float

    // f and g do not touch unbound(), so its absence shows only here, where the empty result
    // counts as 0 in the sum 7 + 0.
    EXPECT_EQ(s_fn_iCallInteger(oParser, "h"), 7); // an unbound native gives an empty result

    Net_CMessage oCall;
    oCall.Add_szValue("hey");
    oCall.Add_i32Value(1);
    oCall.Add_f32Value(2.0f);
    Net_CArgument oText;
    // The stack pointer is noted before a call that takes three arguments of different types and
    // builds a new string. It must be the same afterwards, because anything left behind would add
    // up over repeated calls until the stack was full.
    ui32x uiStack = oParser.m_fn_poGetMemory()->m_fn_uiGetStackPointer();
    oParser.m_fn_iCallFunction("k", oCall.Get_ArgCount(), &oCall.Get_Arg(0), &oText);
    EXPECT_STREQ(oText.m_fn_szPeekText(), "hey!");
    EXPECT_EQ(oParser.m_fn_poGetMemory()->m_fn_uiGetStackPointer(), uiStack);
}

// Checks how the switches combine. -disablecompile cancels -forcecompile whichever comes first,
// while -debugcompile selects another image name and leaves the force flag off.
TEST(ScriptProjectCommandLine, SwitchesGiveTheGameProject)
{
    struct
    {
        // The first entry is the program name, as in argv, so the count passed below includes it.
        std::vector<const char *> m_aszArgs;
        bool m_bForce;
        bool m_bDebug;
        const char *m_szImage;
    } aCases[] = {
        {{"zv"}, false, false, "Ruvuroz.cxe"},
        {{"zv", "-forcecompile"}, true, false, "Ruvuroz.cxe"},
        {{"zv", "-forcecompile", "-disablecompile"}, false, false, "Ruvuroz.cxe"},
        {{"zv", "-disablecompile", "-forcecompile"}, false, false, "Ruvuroz.cxe"},
        {{"zv", "-debugcompile"}, false, true, "VivivadAvero.cxe"},
    };
    for (const auto &roCase : aCases)
    {
        VM_SScriptProject oProject =
            VM_fn_oGetGameScriptProject((i32x)roCase.m_aszArgs.size(), roCase.m_aszArgs.data());
        EXPECT_EQ(oProject.m_bForceCompile, roCase.m_bForce);
        EXPECT_EQ(oProject.m_bDebugCompile, roCase.m_bDebug);
        EXPECT_EQ(oProject.m_oImageName, roCase.m_szImage);
        // From here on the expected values are the same for each row: the switches change the
        // flags and the image name, not the root, the include folders or the sizes.
        EXPECT_EQ(oProject.m_oRootName, "ZV/scripts/da5.cnd");
        EXPECT_EQ(oProject.m_aoIncludeFolders,
                  (std::vector<std::string>{"./../Sources", "./../Sources/ZV/Scripts/Database"}));
        EXPECT_EQ(oProject.m_uiCodeSize, 0x140000u);
        EXPECT_EQ(oProject.m_uiHeapSize, 0x4000u);
        EXPECT_EQ(oProject.m_uiStackSize, 4096u);
    }
}

namespace
{
// Shared by the recording native and its test. The native is linked with a null owner, so it has
// no object to write to, and the test has to empty this list before its calls.
std::vector<std::string> s_aoSent;

// Turns a send into text: the argument count, then strings as they are and other values as
// integers. The result argument is left alone, since both natives are declared void.
i32x s_fn_iRecordSend(void *, VM_CMemory *, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *)
{
    std::string oText = std::to_string(_uiNumArgs) + ":";
    for (ui32x i = 0; i < _uiNumArgs; i++)
    {
        Net_CArgument oCopy = _poArgs[i];
        oText += (oCopy.GetType() == szt ? std::string(oCopy.m_fn_szPeekText()) : std::to_string(oCopy.m_i32Value)) +
                 (i + 1 < _uiNumArgs ? "," : "");
    }
    s_aoSent.push_back(oText);
    return 0;
}
} // namespace

TEST_F(ScriptProject, SendStatementsCallTheClientOrComponentNative)
{
    // The statement c << Hello(5, "x") becomes a call with the target, the message name and then
    // the message's own arguments. The declared class of c decides which native it goes to:
    // Net_Client uses NetClient_Send and Gui_Component uses Gui_Post.
    m_fn_vWrite("src/main.cnd",
                "class Net_Client;\nclass Gui_Component;\n"
                "message Hello(i32x a, szx b);\n"
                "extern func void NetClient_Send(Net_Client c, szx name, ..);\n"
                "extern func void Gui_Post(Gui_Component c, szx name, ..);\n"
                "export func void net(Net_Client c) { c << Hello(5, \"x\"); }\n"
                "export func void gui(Gui_Component c) { c << Hello(6, \"y\"); }\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true)) << oParser.m_fn_szGetLastError();
    oParser.m_fn_bLinkExternalFunction(nullptr, "NetClient_Send", s_fn_iRecordSend);
    oParser.m_fn_bLinkExternalFunction(nullptr, "Gui_Post", s_fn_iRecordSend);
    s_aoSent.clear();
    Net_CArgument oTarget;
    // The 77 is merely carried through to the recorder, so no real client or component has to
    // exist behind it.
    oTarget.Set_i32Value(77);
    oParser.m_fn_iCallFunction("net", 1, &oTarget, nullptr);
    oParser.m_fn_iCallFunction("gui", 1, &oTarget, nullptr);
    // Four arguments each time: target, name and the two message arguments. The entries stand in
    // the order of the two calls above.
    EXPECT_EQ(s_aoSent, (std::vector<std::string>{"4:77,Hello,5,x", "4:77,Hello,6,y"}));
}

TEST_F(ScriptProject, InterfaceMessagesReachTheirScriptFunctions)
{
    m_fn_vWrite("src/main.cnd",
                "var i32x g;\n"
                "func void onClick(i32x x) { g = x * 2; }\n"
                "interface Button { onClick Click; }\n"
                "export func i32x get() { return g; }\n"
                "export func i32x which() { var i32x r; r = Button; return r; }\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true)) << oParser.m_fn_szGetLastError();
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    // Assigning the interface name to an integer variable gives the number GetInterface takes.
    // Both 0 and the helper's -999 are stopped by the assertion before the lookup.
    i32x iInterface = s_fn_iCallInteger(oParser, "which");
    ASSERT_GT(iInterface, 0);
    VM_CMessage *poMessage = poMemory->GetInterface(iInterface)->FindMessage("Click");
    ASSERT_NE(poMessage, nullptr);
    EXPECT_EQ(poMessage->m_fn_iGetFunctionNumParameters(), 1);
    EXPECT_EQ(poMessage->GetParameterType(0), 2);
    Net_CArgument oArg;
    oArg.Set_i32Value(21);
    // onClick is not exported. It is reached through the code address held by the message and run
    // directly on the memory.
    poMemory->m_fn_iExecute(poMessage->m_fn_uiGetFunctionPointer(), 1, &oArg, nullptr);
    // onClick(21) stores 21 * 2 in the global and get() reads it in a separate call, so globals
    // keep their values between calls.
    EXPECT_EQ(s_fn_iCallInteger(oParser, "get"), 42);
}

TEST_F(ScriptProject, DebugCompilationInstrumentsFunctionsStatementsAndDirectives)
{
    m_fn_vWrite("src/main.cnd", "export func i32x f(i32x p) {\n var i32x a = 3;\n#breakpoint\n return a;\n}\n"
                                "func void g() {\n#trace_on\n#step_off\n#junk\n}\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true, true)) << oParser.m_fn_szGetLastError();
    const VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    std::vector<ui32x> auiOpcodes;
    // The walk starts at 1 because the expected list has no entry for instruction 0; the first
    // function's code begins after it.
    for (ui32x i = 1; i < poMemory->m_fn_uiGetCodeSize(); i++)
        auiOpcodes.push_back(poMemory->m_fn_poGetCode()[i].m_iOpcode);
    // The order is part of the check. In each function debugPush comes before the frame is made
    // and debugPop just before the return, on the explicit return as well as at the end, so the
    // debug records stay balanced on either way out.
    std::vector<ui32x> auiExpected = {
        // f: entry, parameter name, frame, first statement line, local name and initial value
        VM_EOPCODE_debugPush, VM_EOPCODE_traceEnter, VM_EOPCODE_debugParameter, VM_EOPCODE_enter, VM_EOPCODE_line,
        VM_EOPCODE_debugLocal, VM_EOPCODE_pushConst, VM_EOPCODE_store,
        // the breakpoint directive, met while reading "return", then that statement's line
        VM_EOPCODE_line, VM_EOPCODE_breakpoint, VM_EOPCODE_line,
        VM_EOPCODE_push, VM_EOPCODE_debugPop, VM_EOPCODE_returnValue,
        // closing brace, then the function's own exit
        VM_EOPCODE_line, VM_EOPCODE_debugPop, VM_EOPCODE_return,
        // g: the directives before its closing brace; "#junk" is a comment
        VM_EOPCODE_debugPush, VM_EOPCODE_traceEnter, VM_EOPCODE_enter, VM_EOPCODE_traceOn, VM_EOPCODE_stepOff,
        VM_EOPCODE_line, VM_EOPCODE_debugPop, VM_EOPCODE_return};
    EXPECT_EQ(auiOpcodes, auiExpected);
    // The parameter is ignored and the local is returned, so the instrumented code must still give
    // 3, not 12.
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f", {12}), 3);
}

TEST_F(ScriptProject, TheParserBlockHoldsTheMachinesMemory)
{
    m_fn_vWrite("src/main.cnd", "var i32x g = 5;\nexport func i32x f(i32x p) { return p + g; }\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true)) << oParser.m_fn_szGetLastError();
    Mem_CBlock *poBlock = oParser.m_fn_poGetBlock();
    ASSERT_NE(poBlock, nullptr);
    EXPECT_STREQ(poBlock->m_fn_szGetName(), "Parser");
    // 0x8000000 is 134,217,728 bytes, or 128 MiB, reserved for everything the machine allocates.
    EXPECT_EQ(poBlock->m_fn_iGetSize(), 0x8000000);
    EXPECT_TRUE(g_oMemoryManager.m_fn_bIsRegistered(poBlock));
    // Code, globals, stack and strings of the loaded program are counted in the block.
    const i64x llLoaded = poBlock->m_fn_llGetUsed();
    // A lower bound only: the room of 64 values. The exact figure depends on the table sizes and
    // is not fixed here.
    EXPECT_GT(llLoaded, i64x(sizeof(Net_CArgument)) * 64);
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f", {1}), 6);
    // Objects too, and they give their memory back.
    VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
    // Taken after the script call, so whatever that call used is already in the figure and the
    // difference below belongs to the new object.
    i64x llBefore = poBlock->m_fn_llGetUsed();
    ui32x uiObject = poMemory->m_fn_uiNewObject(1000, 1000);
    ASSERT_NE(uiObject, 0u);
    // The object has 1000 values, each a whole Net_CArgument, so at least that much must be added
    // to the block.
    EXPECT_GE(poBlock->m_fn_llGetUsed() - llBefore, i64x(1000 * sizeof(Net_CArgument)));
    EXPECT_TRUE(poMemory->m_fn_bDeleteObject(uiObject));
    EXPECT_LE(poBlock->m_fn_llGetUsed(), llBefore + 64) << "only the slot tables may have grown";
}

TEST_F(ScriptProject, BreakpointTrapsOnlyWhenTheDeveloperAskedForIt)
{
    m_fn_vWrite("src/main.cnd", "export func i32x f(i32x p) {\n var i32x a = 3;\n#breakpoint\n return a + p;\n}\n");
    VM_CParser oParser;
    ASSERT_TRUE(m_fn_bSetUp(oParser, true, true)) << oParser.m_fn_szGetLastError();
    // The variable may be set in the developer's own environment, where the next call would stop
    // the test run, so it is cleared first.
    unsetenv("ZV_BREAK_ON_ASSERT");
    EXPECT_EQ(s_fn_iCallInteger(oParser, "f", {1}), 4) << "without the switch the breakpoint only logs";
    // In this style the death test starts the test program again and runs this test from its
    // beginning in the child. The lines above are therefore executed there too before the
    // statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is set inside the child and does not reach the other tests. exit(0) is reached
    // only if the breakpoint did not trap, and the check for SIGTRAP then fails.
    EXPECT_EXIT(
        {
            setenv("ZV_BREAK_ON_ASSERT", "1", 1);
            s_fn_iCallInteger(oParser, "f", {1});
            exit(0);
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}

TEST_F(ScriptProject, CodeSegmentTooSmallForAFunctionsExitIsRefused)
{
    // Whatever the code size, a compilation either fails or keeps every function's exit.
    m_fn_vWrite("src/main.cnd", "export func i32x f(i32x p) {\n var i32x a;\n a = p;\n return a + 1;\n}\n");
    // Sizes 2 to 23, with and without debug code, make 44 compilations. The debug form emits more
    // instructions for the same function, so it needs a larger segment before it fits.
    for (bool bDebug : {false, true})
        for (ui32x uiCodeSize = 2; uiCodeSize < 24; uiCodeSize++)
        {
            VM_CParser oParser;
            std::vector<std::string> aoFolders = {m_oFolder + "/src"};
            // Forced each time, because all sizes share one image name and an image left by an
            // earlier size would otherwise be loaded.
            if (!oParser.m_fn_bLoadOrCompile(aoFolders, "main.cnd", (m_oFolder + "/Small.cxe").c_str(), uiCodeSize,
                                             0x40, 64, true, bDebug, false))
            {
                // Running out of code space is the one accepted reason to fail; another error
                // would mean that the size broke something else.
                EXPECT_NE(std::string(oParser.m_fn_szGetLastError()).find("code segment full"), std::string::npos)
                    << oParser.m_fn_szGetLastError();
                continue;
            }
            const VM_CMemory *poMemory = oParser.m_fn_poGetMemory();
            ui32x uiUsed = poMemory->m_fn_uiGetCodeSize();
            ASSERT_GT(uiUsed, 1u);
            // The last instruction in use must be a return. Without it the machine would run past
            // the end of the function's code.
            EXPECT_EQ(poMemory->m_fn_poGetCode()[uiUsed - 1].m_iOpcode, (ui32x)VM_EOPCODE_return)
                << "debug " << bDebug << " code size " << uiCodeSize;
            // 4 is stored in the local and 1 is added. A program that was accepted must also run
            // correctly, not merely end in the right instruction.
            EXPECT_EQ(s_fn_iCallInteger(oParser, "f", {4}), 5) << "debug " << bDebug << " code size " << uiCodeSize;
        }
}
