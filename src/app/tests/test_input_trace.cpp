// Tests of the program's input traces: the reader's lines and its refusals, and the player's
// frames on a recording target (waits, state waits that run out, clicks a frame after their
// move, the end of a trace).
#include "app/Zvm_InputTrace.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Hands back whatever steps the reader left behind, even when it refused the text. The vector is
// not cleared here, so a test that finds it empty after a refusal has checked the reader itself.
std::vector<Zvm_SInputStep> Parse(const std::string &_roText, std::string *_poError = nullptr)
{
    std::vector<Zvm_SInputStep> oSteps;
    std::string oError;
    const bool bParsed = Zvm_fn_bParseInputTrace(_roText, oSteps, oError);
    // A successful parse writes an empty string here, so a caller can compare the error with ""
    // without looking at a separate result.
    if (_poError)
        *_poError = bParsed ? "" : oError;
    return oSteps;
}

// Records what the player asks, at 2048 x 1536 pixels for 1024 x 768 units.
class CRecordingTarget : public Zvm_IInputTarget
{
public:
    // The player's failure text quotes this state, which is why a state wait that runs out ends in
    // "(state 1)".
    i32x m_iState = 1;
    std::vector<std::string> m_oCalls;
    i32x m_fn_iGetState() override { return m_iState; }
    void m_fn_vToPixels(i32x _iX, i32x _iY, f32x &_rfX, f32x &_rfY) override
    {
        _rfX = f32x(_iX) * 2.0f;
        _rfY = f32x(_iY) * 2.0f;
    }
    // The casts to whole numbers keep the recorded text exact: "click 100 50" goes through the
    // doubling above and is stored as "move 200 100".
    void m_fn_vMoveCursor(f32x _fX, f32x _fY) override { m_oCalls.push_back(std::string("move ") + std::to_string(i32x(_fX)) + std::string(" ") + std::to_string(i32x(_fY))); }
    void m_fn_vPressLeft() override { m_oCalls.push_back("press"); }
    void m_fn_vPressKey(i32x _iKey) override { m_oCalls.push_back(std::string("key ") + std::to_string(_iKey)); }
    void m_fn_vQuit() override { m_oCalls.push_back("quit"); }
};
} // namespace

TEST(InputTraceReader, LinesBecomeStepsAndClicksAMoveThenAPress)
{
    std::string oError;
    const std::vector<Zvm_SInputStep> oSteps =
        Parse("# a comment\n\nwait 3\r\nstate 29\nstate 4 10   # with a limit\nmove 10 -20\nclick 512 220\nkey 27\n", &oError);
    ASSERT_EQ(oError, "");
    // An assertion that stops the test, because the loop below runs to oSteps.size() and an extra
    // step would index past the seven expected entries.
    ASSERT_EQ(oSteps.size(), 7u);
    const struct
    {
        Zvm_EInputStep m_eKind;
        i32x m_iA, m_iB, m_iLine;
    } a7_oExpected[] = {{Zvm_EInputStep::Wait, 3, 0, 3},       {Zvm_EInputStep::State, 29, ZVM_C_iDefaultStateFrames, 4},
                        {Zvm_EInputStep::State, 4, 10, 5},     {Zvm_EInputStep::Move, 10, -20, 6},
                        {Zvm_EInputStep::Move, 512, 220, 7},   {Zvm_EInputStep::Press, 0, 0, 7},
                        {Zvm_EInputStep::Key, 27, 0, 8}};
    for (size_t i = 0; i < oSteps.size(); i++)
    {
        EXPECT_EQ(oSteps[i].m_eKind, a7_oExpected[i].m_eKind) << i;
        EXPECT_EQ(oSteps[i].m_iA, a7_oExpected[i].m_iA) << i;
        EXPECT_EQ(oSteps[i].m_iB, a7_oExpected[i].m_iB) << i;
        EXPECT_EQ(oSteps[i].m_iLine, a7_oExpected[i].m_iLine) << i;
    }
}

// The texts are compared whole, so wording, line number and range are all fixed here. With two bad
// lines, as in "wait", blank, "click 1", the first one is reported.
TEST(InputTraceReader, MalformedLinesAreRefusedWithTheirNumber)
{
    const struct
    {
        const char *m_szText;
        const char *m_szError;
    } a_oCases[] = {
        {"jump 1", "line 1: unknown command 'jump'"},
        {"wait", "line 1: wait takes 1 numbers"},
        {"wait 1 2", "line 1: wait takes 1 numbers"},
        {"wait\n\nclick 1", "line 1: wait takes 1 numbers"},
        {"wait 2\nclick 1", "line 2: click takes 2 numbers"},
        {"state 1 2 3", "line 1: state takes 1 or 2 numbers"},
        {"wait -1", "line 1: '-1' is not a number from 0 to 1000000"},
        {"wait 1x", "line 1: '1x' is not a number from 0 to 1000000"},
        {"wait 99999999999", "line 1: '99999999999' is not a number from 0 to 1000000"},
        {"move 5000 0", "line 1: '5000' is not a number from -4096 to 4096"},
        {"key 0", "line 1: '0' is not a number from 1 to 255"},
        {"state 1001", "line 1: '1001' is not a number from 0 to 1000"},
        {"wait 0x10", "line 1: '0x10' is not a number from 0 to 1000000"},
    };
    for (const auto &roCase : a_oCases)
    {
        std::string oError;
        // In "wait 2" followed by "click 1" the first line is well formed, yet its step must not
        // survive the refusal of the second.
        EXPECT_TRUE(Parse(roCase.m_szText, &oError).empty()) << roCase.m_szText;
        EXPECT_EQ(oError, roCase.m_szError) << roCase.m_szText;
    }
}

TEST(InputTraceReader, FilesAreReadWholeAndOversizedOnesRefused)
{
    Test_CTempFolder oFolder;
    const std::string oPath = oFolder.m_fn_oPath("demo.trace");
    std::vector<Zvm_SInputStep> oSteps;
    std::string oError;
    // The file has not been created yet, so this is the case of a path that cannot be opened.
    EXPECT_FALSE(Zvm_fn_bReadInputTrace(oPath.c_str(), oSteps, oError));
    EXPECT_NE(oError.find("cannot read"), std::string::npos);

    FILE *pf = fopen(oPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr);
    fputs("wait 1\nkey 13\n", pf);
    fclose(pf);
    EXPECT_TRUE(Zvm_fn_bReadInputTrace(oPath.c_str(), oSteps, oError)) << oError;
    EXPECT_EQ(oSteps.size(), 2u);

    pf = fopen(oPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr);
    // One byte above the limit, and made of newlines alone: blank lines are accepted by the
    // reader, so size is the one reason left for refusing this file.
    const std::string oBlank(ZVM_C_uiMaxInputTraceSize + 1, '\n');
    fwrite(oBlank.data(), 1, oBlank.size(), pf);
    fclose(pf);
    EXPECT_FALSE(Zvm_fn_bReadInputTrace(oPath.c_str(), oSteps, oError));
    EXPECT_NE(oError.find("larger"), std::string::npos);
}

TEST(InputTracePlayer, StepsPlayFrameByFrameAndStateWaitsHold)
{
    CRecordingTarget oTarget;
    Zvm_CInputTracePlayer oPlayer(Parse("wait 2\nclick 100 50\nstate 4\nkey 27\n"), &oTarget);
    std::vector<std::string> oFrames;
    for (i32x i = 0; i < 8; i++)
    {
        // Emptied before every frame so that the joined string below holds that frame's calls and
        // no earlier ones.
        oTarget.m_oCalls.clear();
        // Set before the frame runs, so the wait sees state 4 on frame 6. Ending the wait uses up
        // that frame, and the key follows on frame 7.
        if (i == 6)
            oTarget.m_iState = 4;
        EXPECT_EQ(oPlayer.m_fn_iFrame(), 0);
        std::string oFrame;
        for (const std::string &ro : oTarget.m_oCalls)
            oFrame += (oFrame.empty() ? "" : ", ") + ro;
        oFrames.push_back(oFrame);
    }
    // Two frames of waiting (the third ends the wait), the move in pixels, the press on the
    // next frame, the state wait until the state is there, then the key.
    const std::vector<std::string> oExpected = {"", "", "", "move 200 100", "press", "", "", "key 27"};
    EXPECT_EQ(oFrames, oExpected);
    EXPECT_TRUE(oPlayer.m_fn_bFinished());
    EXPECT_FALSE(oPlayer.m_fn_bFailed());
}

TEST(InputTracePlayer, AStateThatNeverComesFailsTheTraceAndEndsTheLoop)
{
    CRecordingTarget oTarget;
    Zvm_CInputTracePlayer oPlayer(Parse("wait 0\nstate 29 5\nkey 13\n"), &oTarget);
    // Twenty frames go well past the limit of five, so the loop also shows that a failed player
    // stays quiet when it is still called.
    for (i32x i = 0; i < 20; i++)
        oPlayer.m_fn_iFrame();
    EXPECT_TRUE(oPlayer.m_fn_bFailed());
    EXPECT_EQ(oPlayer.m_fn_roFailure(), "line 2: state 29 not reached after 5 frames (state 1)");
    // Quit once, and nothing after the failure.
    EXPECT_EQ(oTarget.m_oCalls, std::vector<std::string>{"quit"});
}

TEST(InputTracePlayer, AGameStillRunningLongAfterTheLastStepFails)
{
    CRecordingTarget oTarget;
    Zvm_CInputTracePlayer oPlayer(Parse("key 65\n"), &oTarget);
    // The loop makes s_iFramesAfterEnd + 1 calls: the first plays the key, the others use up the
    // whole allowance without failing. The single call after the loop is the one that goes over.
    for (i32x i = 0; i <= Zvm_CInputTracePlayer::s_iFramesAfterEnd; i++)
        oPlayer.m_fn_iFrame();
    EXPECT_FALSE(oPlayer.m_fn_bFailed());
    oPlayer.m_fn_iFrame();
    EXPECT_TRUE(oPlayer.m_fn_bFailed());
    EXPECT_EQ(oTarget.m_oCalls, (std::vector<std::string>{"key 65", "quit"}));
}

TEST(InputTracePlayer, ThePlayerRunsOnTheMainLoopsSignalWhileItLives)
{
    CRecordingTarget oTarget;
    {
        // The inner block destroys the player while its target lives on. Were the player still
        // connected to the signal afterwards, the second Fire0 would add "key 2" to the calls.
        Zvm_CInputTracePlayer oPlayer(Parse("key 1\nkey 2\n"), &oTarget);
        RegSignal_Loop()->Fire0();
        EXPECT_EQ(oPlayer.m_fn_iGetFrames(), 1);
    }
    RegSignal_Loop()->Fire0();
    EXPECT_EQ(oTarget.m_oCalls, std::vector<std::string>{"key 1"});
}
