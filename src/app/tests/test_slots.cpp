// The game object's named slots: loading progress to the GUI, the options' value, saved copy and
// default, the client database answers and the script events.
#include "app/tests/GameObjectFixture.h"
#include "basic/RegSignal.h"
#include "net/Net_Argument.h"
#include <cmath>

namespace
{
// Checks the game object mostly by firing signals through the RegFire macros instead of calling
// its methods, so the tests also cover the slot connections. The fixture diverts GUI messages into
// a vector in order of arrival, and the progress tests read names and values back from it. The
// other tests compare return values, database cells or the script trace taken from the base
// fixture. The last reported progress is static state, so it is set again before each test.
struct SSent
{
    std::string m_oName;
    f32x m_fValue;
};
} // namespace

class Slots : public App_CGameObjectTest
{
protected:
    std::vector<SSent> m_oSent;
    void SetUp() override
    {
        App_CGameObjectTest::SetUp();
        // With 1.0 as the last value, a first report below it counts as going back and is sent.
        CVelkrast::s_fn_rfLastProgress() = 1.0f;
        Zvm_fn_vSetGuiMessageHook([this](i32x _iNumArgs, Net_CArgument *_poArgs) {
            // A message with fewer than three arguments is stored with the value 0.0, so
            // _poArgs[2] is not read past the count.
            m_oSent.push_back({_poArgs[0].m_fn_szPeekText(), _iNumArgs > 2 ? _poArgs[2].Get_f32Value() : 0.0f});
        });
    }
    void TearDown() override
    {
        // The hook holds this, so it has to be removed before the fixture is destroyed.
        Zvm_fn_vSetGuiMessageHook(nullptr);
        App_CGameObjectTest::TearDown();
    }
    void m_fn_vProgress(i32x _iStep, i32x _iCount, f32x _fFrom, f32x _fTo)
    {
        RegFire5(TaskProgress, _iStep, _iCount, _fFrom, _fTo, "task");
    }
};

TEST_F(Slots, ProgressIsReportedOncePerStepOfTheWhole)
{
    struct SCase
    {
        i32x m_iStep, m_iCount;
        f32x m_fFrom, m_fTo;
        i32x m_iNumSent; // after this report, in all
        f32x m_fSent;    // the last value sent
    };
    // The value sent is 1.01 * (from + t * (to - from)) with t = step / (count - 1): step 2 of 5
    // gives t = 2 / 4, progress 0.8 and 0.808 sent. In the fourth row 0.5 * 125 = 62.5 and 0.501 *
    // 125 = 62.6 both fall in step 62.
    const SCase a_oCases[] = {
        {1, 2, 0.0f, 0.9f, 1, 0.909f},  // 0.9 from 1.0: went back, reported
        {0, 2, 0.0f, 0.9f, 2, 0.0f},    // 0.0 after 0.9: went back again
        {0, 1, 0.5f, 0.6f, 3, 0.505f},  // count 1, step 0: t = 0
        {0, 1, 0.501f, 0.6f, 3, 0.505f}, // same 1/125 step: nothing
        {3, 1, 0.0f, 0.6f, 4, 0.606f},  // count 1, step 3: t = 1
        {2, 5, 0.6f, 1.0f, 5, 0.808f},  // step 2 of 5: t = 0.5
    };
    for (const SCase &roCase : a_oCases)
    {
        m_fn_vProgress(roCase.m_iStep, roCase.m_iCount, roCase.m_fFrom, roCase.m_fTo);
        // The count runs on through the table, so one wrong row would upset the later ones;
        // stopping here also keeps back() off an empty vector.
        ASSERT_EQ(i32x(m_oSent.size()), roCase.m_iNumSent) << roCase.m_fFrom;
        EXPECT_NEAR(m_oSent.back().m_fValue, roCase.m_fSent, 1e-5f);
        EXPECT_EQ(m_oSent.back().m_oName, "LoadProgress");
    }
}

TEST_F(Slots, ReportingHalfAfterNinetyPercentSendsTheHalf)
{
    m_fn_vProgress(1, 2, 0.0f, 0.9f);
    m_fn_vProgress(1, 2, 0.0f, 0.5f);
    ASSERT_EQ(m_oSent.size(), 2u);
    EXPECT_NEAR(m_oSent[1].m_fValue, 0.505f, 1e-6f);
}

TEST_F(Slots, ProgressTypeChoosesTheMessageOrSilence)
{
    RegFire1(SetProgressType, 2);
    m_fn_vProgress(1, 2, 0.0f, 0.3f);
    RegFire0(TaskEnd);
    EXPECT_EQ(m_oSent.size(), 2u);
    EXPECT_EQ(m_oSent[0].m_oName, "LoadStageProgress");
    EXPECT_EQ(m_oSent[1].m_oName, "EndProgress");
    // Type 0 silences both the progress and the end message, so the count stays at 2.
    RegFire1(SetProgressType, 0);
    m_fn_vProgress(1, 2, 0.0f, 0.6f);
    RegFire0(TaskEnd);
    EXPECT_EQ(m_oSent.size(), 2u);
    // The silent report still moved the last reported progress on.
    RegFire1(SetProgressType, 1);
    m_fn_vProgress(1, 2, 0.0f, 0.6f);
    EXPECT_EQ(m_oSent.size(), 2u);
}

TEST_F(Slots, OptionsReadSaveAndRestore)
{
    DBS_CAccessor oValue(g_poLocalDatabase, 0xD302), oDefault(g_poLocalDatabase, 0xD305);
    // A stored -1 means the option is unset, and ReadOption then answers with the default column's
    // cell for the same key.
    oValue.fSet(EROW_Key, 11, -1.0f);
    EXPECT_EQ(RegFire1(ReadOption, 11), oDefault.fGet(EROW_Key, 11));
    oValue.fSet(EROW_Key, 11, 1280.0f);
    EXPECT_EQ(RegFire1(ReadOption, 11), 1280.0f);
    RegFire0(PushOptions);
    oValue.fSet(EROW_Key, 11, 800.0f);
    oValue.fSet(EROW_Key, 12, 600.0f);
    RegFire0(PopOptions);
    EXPECT_EQ(oValue.fGet(EROW_Key, 11), 1280.0f);
    // Row 12 held -1 at the push, so the pop has to bring back the unset mark too.
    EXPECT_EQ(oValue.fGet(EROW_Key, 12), -1.0f);
}

TEST_F(Slots, ClientDatabaseAnswersAndTheLaterConnectionWins)
{
    EXPECT_EQ(RegFire0(GetClientDB), g_poClientDatabase);
    m_fn_vLoadGameDatabase(g_poClientDatabase);
    const i32x iStage = DBS_CAccessor(g_poClientDatabase, 0x9500).iGet(EROW_Index, 1);
    // Row 0 of 0x3604 holds the current stage ID, which then serves as the key into 0x9501 for the
    // race ID.
    DBS_CAccessor(g_poClientDatabase, 0x3604).iSet(EROW_Index, 0, iStage);
    EXPECT_EQ(RegFire0(GetCurrentStageIDOnClient), iStage);
    EXPECT_EQ(RegFire0(GetCurrentRaceIDOnClient), DBS_CAccessor(g_poClientDatabase, 0x9501).iGet(EROW_Key, iStage));

    // A slot connected later (the game manager's) gives the answer.
    struct SLater
    {
        DBS_CDatabase *m_fn_poGet() { return g_poServerDatabase; }
    } oLater;
    RegSlot(GetClientDB) oSlot;
    oSlot.Bind0(&oLater, &SLater::m_fn_poGet, "GetClientDB");
    RegSignal_GetClientDB()->Connect(&oSlot, true);
    EXPECT_EQ(RegFire0(GetClientDB), g_poServerDatabase);
}

TEST_F(Slots, DebugRaceGameObjectAnswersNoClientDatabase)
{
    CVelkrast::s_fn_vDestroyInstance();
    // The flag must be set after the old instance is gone and before s_fn_poGetInstance makes the
    // next one.
    g_bLaunchDebugRace = 1;
    ASSERT_NE(CVelkrast::s_fn_poGetInstance(), nullptr);
    EXPECT_EQ(RegFire0(GetClientDB), nullptr);
    EXPECT_EQ(RegFire0(GetCurrentStageIDOnClient), 0);
}

TEST_F(Slots, EventsGoToTheirScriptFunctions)
{
    RegFire5(SendEvent, 1, 2, 3, 4, "finish");
    RegFire2(SendSoundEvent, 7, 8);
    // SendEvent reaches the script with -1 put before its own arguments, SendSoundEvent with its
    // two unchanged. Comparing the whole vector also fixes the order and rules out extra calls.
    EXPECT_EQ(m_fn_oTakeTrace(), (std::vector<std::string>{"script SendEvent(-1, 1, 2, 3, 4, \"finish\")", "script SendSoundEvent(7, 8)"}));
    m_poGame->m_fn_vSetLadder(1);
    EXPECT_EQ(RegFire0(GetLadderMode), 1);
    EXPECT_EQ(RegFire0(GetPlayDock), nullptr);
    EXPECT_EQ(RegFire1(SendPlayDockMsg, 3), 0);
}
