// Tests of state machines: posting events with the any-state fallback, registration of named
// messages, links, delivery through the target and state filters, delays and tracing.
#include "basic/StateMachine.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/tests/TempFolder.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
// One recorded handler call. Only the presence of a message is stored, not its pointer, so a
// record stays valid to compare after the message instance is gone.
struct Call
{
    i32x iEvent;
    i32x iState;
    bool bWithMsg;
    // Lets EXPECT_EQ compare whole vectors of calls, so a test checks the number and order of
    // calls as well as their contents.
    bool operator==(const Call &) const = default;
};

// Records every call of its handler; the handler answers 1 unless the test says otherwise.
class Machine : public StateMachine
{
public:
    i32x m_fn_iProcessEvent(i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState) override
    {
        // The call is recorded before the handler runs, so it counts even when the handler unlinks
        // machines or answers 0.
        m_oCalls.push_back({_iEvent, _iState, _poMsg != nullptr});
        // An empty std::function must not be called, hence the test. The default answer 1 means
        // handled and therefore prevents the second offer with state -1.
        return m_oHandler ? m_oHandler(_iEvent, _poMsg, _iState) : 1;
    }
    std::vector<Call> m_oCalls;
    std::function<i32x(i32x, StateMachineMsgInstance *, i32x)> m_oHandler;
};

// Registers a name for the test and releases it at the end.
struct Registration
{
    Registration(const char *_szName, const char *_szFormat = "0") { StateMachine::RegisterMsg(m_oHandle, _szName, _szFormat); }
    ~Registration() { StateMachine::UnRegisterMsg(m_oHandle); }
    StateMachineMsgInstance m_oHandle;
};

// Assertions and warnings in log mode for one test, so that their reports can be counted.
struct AssertsLogged
{
    // The current modes are saved in the initialiser list, before the body overwrites them. The
    // destructor restores them even when a failing ASSERT_ macro returns early from the test.
    AssertsLogged() : m_iAssert(g_a2_iAssertMode[ASSERT_C_iKindAssert]), m_iWarning(g_a2_iAssertMode[ASSERT_C_iKindWarning])
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, ASSERT_C_iModeLog);
        fn_vAssertSetMode(ASSERT_C_iKindWarning, ASSERT_C_iModeLog);
    }
    ~AssertsLogged()
    {
        fn_vAssertSetMode(ASSERT_C_iKindAssert, m_iAssert);
        fn_vAssertSetMode(ASSERT_C_iKindWarning, m_iWarning);
    }
    i32x m_iAssert, m_iWarning;
};
} // namespace

TEST(StateMachine, PostedEventFallsBackToAnyStateUnlessHandledOrPaused)
{
    struct Case
    {
        bool bPaused;
        // 5 is the machine's own state and -1 the any-state fallback. 77 matches neither, so both
        // offers fail and the event is dropped after two calls.
        i32x iHandledInState; // the state in which the handler answers 1
        std::vector<Call> oExpected;
    };
    const Case a_oCases[] = {
        {false, 5, {{9, 5, false}}},
        {false, -1, {{9, 5, false}, {9, -1, false}}},
        {false, 77, {{9, 5, false}, {9, -1, false}}},
        {true, 5, {}},
    };
    for (const Case &roCase : a_oCases)
    {
        Machine oMachine;
        oMachine.m_fn_vSetState(5);
        oMachine.m_fn_vSetPaused(roCase.bPaused);
        // Capturing by reference is fine here because the machine and its handler live only for
        // this pass of the loop.
        oMachine.m_oHandler = [&](i32x, StateMachineMsgInstance *, i32x _iState) { return _iState == roCase.iHandledInState ? 1 : 0; };
        oMachine.m_fn_vPostEvent(9, nullptr);
        EXPECT_EQ(oMachine.m_oCalls, roCase.oExpected) << roCase.iHandledInState;
    }
    Machine oMachine;
    oMachine.m_fn_vPostEvent0();
    // A fresh machine starts in state 0, and the short form posts event 0 without a message. The
    // default answer 1 keeps it to a single call.
    EXPECT_EQ(oMachine.m_oCalls, (std::vector<Call>{{0, 0, false}}));
}

TEST(StateMachine, RegistrationSharesRecordsByNameAndCompatibleFormat)
{
    const i32x iBefore = StateMachine::s_fn_iGetNumRegisteredMsgs();
    StateMachineMsgInstance oAny, oInt, oString;
    StateMachine::RegisterMsg(oAny, "Score", "0");
    // Format "0" is compatible with any other, so this joins the existing record, and the record
    // takes over the concrete format "i".
    StateMachine::RegisterMsg(oInt, "Score", "i");
    ASSERT_NE(oAny.GetRegistered(), nullptr);
    EXPECT_EQ(oInt.GetRegistered(), oAny.GetRegistered());
    EXPECT_EQ(oInt.m_uiId, oAny.m_uiId);
    EXPECT_EQ(oAny.GetRegistered()->m_strFormat, "i");
    EXPECT_EQ(oAny.GetRegistered()->m_uiNumRegistered, 2u);

    StateMachine::RegisterMsg(oString, "Score", "s"); // another concrete format: a second record
    EXPECT_NE(oString.GetRegistered(), oAny.GetRegistered());
    EXPECT_GT(oString.m_uiId, oAny.m_uiId);
    // Counted relative to iBefore, since other code may have registered names already. Three
    // registrations gave two records: "i" shared by two handles, and "s".
    EXPECT_EQ(StateMachine::s_fn_iGetNumRegisteredMsgs(), iBefore + 2);

    StateMachine::RegisterMsg(oAny, "Score", "0"); // the same handle again: one more count
    EXPECT_EQ(oAny.GetRegistered()->m_uiNumRegistered, 3u);

    // Counting down frees the record at zero and clears the handle that did it.
    StateMachine::UnRegisterMsg(oAny);
    // The count goes from 3 through 2 to 1 here. The record survives because oInt still accounts
    // for one, and oAny keeps its reference.
    StateMachine::UnRegisterMsg(oAny);
    EXPECT_NE(oAny.GetRegistered(), nullptr);
    // This takes the count from 1 to 0, so oInt is the handle that gets cleared, although oAny was
    // the first to register.
    StateMachine::UnRegisterMsg(oInt);
    EXPECT_EQ(oInt.GetRegistered(), nullptr);
    StateMachine::UnRegisterMsg(oString);
    EXPECT_EQ(StateMachine::s_fn_iGetNumRegisteredMsgs(), iBefore);

    // oAny still names the freed record: using it does nothing.
    StateMachine::UnRegisterMsg(oAny);
    Machine oMachine;
    oMachine.SendMsg(oAny, 0.0f);
    oMachine.UnLinkMsg(oAny);
    EXPECT_TRUE(oMachine.m_oCalls.empty());
    EXPECT_EQ(StateMachine::s_fn_iGetNumRegisteredMsgs(), iBefore);
}

TEST(StateMachine, DeliveryFollowsTargetStateAndPauseFilters)
{
    // The machine has id 7 and state 5. Target 0 addresses every linked machine and filter -1
    // accepts every state; otherwise the value has to match. So {0, 4} fails on the state, {8, -1}
    // on the target, and the last row only because the machine is paused.
    struct Case
    {
        ui32x uiTarget;
        i32x iStateFilter;
        bool bPaused;
        bool bReceived;
    };
    const Case a_oCases[] = {
        {0, -1, false, true}, {0, 5, false, true}, {0, 4, false, false}, {7, -1, false, true},
        {8, -1, false, false}, {7, 5, false, true}, {0, -1, true, false},
    };
    Registration oRegistration("Filtered");
    for (const Case &roCase : a_oCases)
    {
        Machine oMachine;
        oMachine.m_fn_vSetId(7);
        oMachine.m_fn_vSetState(5);
        oMachine.m_fn_vSetPaused(roCase.bPaused);
        StateMachineMsgInstance oLink;
        // The link asks for event 12, yet the handler is expected to see event 3: a message
        // arrives as event 3 whatever number its link carries.
        oMachine.LinkMsg(oLink, "Filtered", "0", 12);
        // A copy of the handle serves as the message, so target and filter can be set without
        // altering the registration.
        StateMachineMsgInstance oMsg = oRegistration.m_oHandle;
        oMsg.m_uiTarget = roCase.uiTarget;
        oMsg.m_iStateFilter = roCase.iStateFilter;
        oMachine.SendMsg(oMsg, 0.0f);
        // The flag says that the delivery was carried out, not that anyone accepted the message:
        // it is 1 for the filtered rows too.
        EXPECT_EQ(oMsg.m_bDelivered, 1u);
        const std::vector<Call> oExpected = roCase.bReceived ? std::vector<Call>{{3, 5, true}} : std::vector<Call>{};
        EXPECT_EQ(oMachine.m_oCalls, oExpected) << roCase.uiTarget << "/" << roCase.iStateFilter << "/" << roCase.bPaused;
        oMachine.UnLinkMsg(oLink);
    }
}

TEST(StateMachine, UnhandledMessageIsOfferedAgainForAnyState)
{
    Registration oRegistration("Retry");
    Machine oMachine;
    oMachine.m_fn_vSetState(5);
    // Refuses the first offer in state 5 and answers the second from the message's own parameter.
    // With m_uiParam set to 1 this also shows that the any-state offer still carries the message.
    oMachine.m_oHandler = [](i32x _iEvent, StateMachineMsgInstance *_poMsg, i32x _iState) {
        return (_iEvent == 3 && _iState == 5) ? 0 : i32x(_poMsg->m_uiParam);
    };
    StateMachineMsgInstance oLink;
    oMachine.LinkMsg(oLink, "Retry", "0", 3);
    StateMachineMsgInstance oMsg = oRegistration.m_oHandle;
    oMsg.m_uiParam = 1;
    // Dispatches directly, without the delay handling of SendMsg.
    oMachine.m_fn_vDispatchMsg(oMsg);
    EXPECT_EQ(oMachine.m_oCalls, (std::vector<Call>{{3, 5, true}, {3, -1, true}}));
    oMachine.UnLinkMsg(oLink);
}

TEST(StateMachine, LinksChangedByHandlersDuringDeliveryKeepItWellDefined)
{
    Registration oRegistration("Busy");
    // One array, so that the links' map visits the machines in array order.
    Machine a_oMachines[4];
    StateMachineMsgInstance a_oLinks[4];
    for (i32x i = 0; i < 4; ++i)
        a_oMachines[i].LinkMsg(a_oLinks[i], "Busy", "0", 3);
    // Machine 0 unlinks itself, machine 1 unlinks machine 3 that waits later.
    a_oMachines[0].m_oHandler = [&](i32x, StateMachineMsgInstance *, i32x) {
        a_oMachines[0].UnLinkMsg(a_oLinks[0]);
        return 1;
    };
    a_oMachines[1].m_oHandler = [&](i32x, StateMachineMsgInstance *, i32x) {
        // Machine 3 has not been visited yet, so the running delivery must notice the removal and
        // skip it. On the second send this handler runs again and unlinks an already removed link,
        // which must have no effect.
        a_oMachines[3].UnLinkMsg(a_oLinks[3]);
        return 1;
    };
    StateMachineMsgInstance oMsg = oRegistration.m_oHandle;
    a_oMachines[2].SendMsg(oMsg, 0.0f);
    EXPECT_EQ(a_oMachines[0].m_oCalls.size(), 1u);
    EXPECT_EQ(a_oMachines[1].m_oCalls.size(), 1u);
    EXPECT_EQ(a_oMachines[2].m_oCalls.size(), 1u);
    EXPECT_EQ(a_oMachines[3].m_oCalls.size(), 0u);
    // The emptied links are gone once the delivery is over.
    EXPECT_EQ(oRegistration.m_oHandle.GetRegistered()->m_oLinks.size(), 2u);
    a_oMachines[2].SendMsg(oMsg, 0.0f);
    EXPECT_EQ(a_oMachines[0].m_oCalls.size(), 1u);
    EXPECT_EQ(a_oMachines[2].m_oCalls.size(), 2u);
    a_oMachines[1].UnLinkMsg(a_oLinks[1]);
    a_oMachines[2].UnLinkMsg(a_oLinks[2]);
}

TEST(StateMachine, LinkingNeedsARegisteredNameAndLinksOnce)
{
    AssertsLogged oLogged;
    // The report counter is global and only grows, so the test compares differences.
    const ui32x uiReports = fn_uiAssertGetReportCount();
    Machine oMachine;
    StateMachineMsgInstance oLink;
    oMachine.LinkMsg(oLink, "NeverRegistered", "0", 3);
    EXPECT_EQ(oLink.GetRegistered(), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 1);

    Registration oRegistration("LinkOnce", "i");
    oMachine.LinkMsg(oLink, "LinkOnce", "s", 3); // incompatible format: unknown
    EXPECT_EQ(oLink.GetRegistered(), nullptr);
    oMachine.LinkMsg(oLink, "LinkOnce", "0", 3);
    // A second link of the same machine is reported and ignored: the first one stays, with event 3
    // and not 4.
    oMachine.LinkMsg(oLink, "LinkOnce", "i", 4);
    ASSERT_NE(oLink.GetRegistered(), nullptr);
    EXPECT_EQ(oLink.GetRegistered()->m_oLinks.size(), 1u);
    EXPECT_EQ(oLink.GetRegistered()->m_oLinks.begin()->second.m_iEvent, 3);
    // One report each for the unknown name, the incompatible format and the repeated link; the
    // valid link adds none.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiReports + 3);
    oMachine.UnLinkMsg(oLink);
}

TEST(StateMachine, LinkedRecordOutlivesItsRegistrationAndEndsWithTheLastLink)
{
    const i32x iBefore = StateMachine::s_fn_iGetNumRegisteredMsgs();
    StateMachineMsgInstance oRegistered, oLink;
    StateMachine::RegisterMsg(oRegistered, "Linked", "0");
    {
        Machine oMachine;
        oMachine.LinkMsg(oLink, "Linked", "0", 3);
        StateMachine::UnRegisterMsg(oRegistered);
        // The registration count is now zero, but the link still holds the record. Freeing it here
        // would leave the link handle dangling for the send below.
        EXPECT_EQ(StateMachine::s_fn_iGetNumRegisteredMsgs(), iBefore + 1);
        oMachine.SendMsg(oLink, 0.0f);
        EXPECT_EQ(oMachine.m_oCalls.size(), 1u);
    } // a destroyed machine leaves the links, and the unused record goes with it
    EXPECT_EQ(StateMachine::s_fn_iGetNumRegisteredMsgs(), iBefore);
    Machine oOther;
    // The handle must still name the vanished record for this to hold. A message that never had a
    // record is delivered to its sender, as the test of delayed messages shows at its end.
    oOther.SendMsg(oRegistered, 0.0f); // stale handle: nothing happens
    EXPECT_TRUE(oOther.m_oCalls.empty());
}

TEST(StateMachine, DestroyedMachineIsNotCalledByLaterDeliveries)
{
    Registration oRegistration("Survivor");
    Machine oStays;
    StateMachineMsgInstance oLinkStays, oLinkGone;
    oStays.LinkMsg(oLinkStays, "Survivor", "0", 3);
    {
        Machine oGone;
        // The link is deliberately not removed by hand, so that only the machine's destructor can
        // take it out.
        oGone.LinkMsg(oLinkGone, "Survivor", "0", 3);
    }
    StateMachineMsgInstance oMsg = oRegistration.m_oHandle;
    oStays.SendMsg(oMsg, 0.0f); // would touch freed memory if the link had stayed
    EXPECT_EQ(oStays.m_oCalls.size(), 1u);
    EXPECT_EQ(oRegistration.m_oHandle.GetRegistered()->m_oLinks.size(), 1u);
    oStays.UnLinkMsg(oLinkStays);
}

TEST(StateMachine, UnregisteredMessageGoesToTheSendingMachine)
{
    // The machine has id 1 and state 2. Without a registered record there are no links to follow,
    // so the sender itself is the only receiver, even when the target names another machine.
    struct Case
    {
        ui32x uiTarget;
        i32x iStateFilter;
        std::vector<Call> oExpected;
    };
    const Case a_oCases[] = {
        {0, -1, {{3, 2, true}}},
        {0, 9, {}},               // the state filter applies
        {4, 9, {{3, 2, true}}},   // another target: posted without the filter
        {1, 9, {}},               // this machine as target: filtered
        {1, 2, {{3, 2, true}}},
    };
    for (const Case &roCase : a_oCases)
    {
        Machine oMachine;
        oMachine.m_fn_vSetId(1);
        oMachine.m_fn_vSetState(2);
        oMachine.m_fn_vSendMsgParts(0, roCase.uiTarget, roCase.iStateFilter, 0, 0.0f);
        EXPECT_EQ(oMachine.m_oCalls, roCase.oExpected) << roCase.uiTarget << "/" << roCase.iStateFilter;
    }
}

TEST(StateMachine, DelayedMessagesWaitInThePendingList)
{
    Machine oMachine;
    oMachine.m_fn_vSetLocalTime(10.0f);
    StateMachineMsgInstance oMsg;
    oMsg.m_uiValue = 42;
    oMachine.SendMsg(oMsg, 2.5f);
    EXPECT_TRUE(oMachine.m_oCalls.empty());
    ASSERT_EQ(oMachine.m_fn_roGetPendingMsgs().size(), 1u);
    // The due time is the local time plus the delay, 10 + 2.5. Both values are exact in binary, so
    // an exact comparison works.
    EXPECT_EQ(oMachine.m_fn_roGetPendingMsgs()[0].m_fDueTime, 12.5f);
    EXPECT_EQ(oMachine.m_fn_roGetPendingMsgs()[0].m_uiValue, 42u);

    // An equal instance already in the second list is not queued again.
    oMachine.m_fn_roGetSentMsgs().push_back(oMachine.m_fn_roGetPendingMsgs()[0]);
    oMachine.SendMsg(oMsg, 2.5f);
    EXPECT_EQ(oMachine.m_fn_roGetPendingMsgs().size(), 1u);

    oMachine.SendMsg(oMsg, 0.0f); // no delay: delivered now, due at the local time
    // SendMsg writes the due time into the caller's own instance.
    EXPECT_EQ(oMsg.m_fDueTime, 10.0f);
    EXPECT_EQ(oMachine.m_oCalls, (std::vector<Call>{{3, 0, true}}));
}

TEST(StateMachine, StatesFromOneThousandTraceEachEventTwice)
{
    Test_CTempFolder oFolder;
    const std::string oBase = oFolder.m_fn_oPath("trace");
    Log::m_fn_vOpen(oBase.c_str(), 1, 1);
    Machine oMachine;
    const i32x a_iStates[] = {999, 1000, 1234};
    for (i32x iState : a_iStates)
        oMachine.m_fn_iProcessEventTraced(6, nullptr, iState);
    // The log has to be closed before the file is read, so that all its lines have been written.
    Log::m_fn_vClose();
    const std::string oText = Test_CTempFolder::s_fn_oReadFile(oBase + ".log");
    auto fn_iCount = [&oText](const std::string &_roLine) {
        i32x iCount = 0;
        for (size_t uiPos = oText.find(_roLine); uiPos != std::string::npos; uiPos = oText.find(_roLine, uiPos + 1))
            ++iCount;
        return iCount;
    };
    // Without the line end the search would also find a longer line, which makes the expected zero
    // stricter. State 999 lies just below the tracing limit, 1000 just on it.
    EXPECT_EQ(fn_iCount("Machine : StateMachine State : 999 Event : 6"), 0);
    EXPECT_EQ(fn_iCount("Machine : StateMachine State : 1000 Event : 6\n"), 2);
    EXPECT_EQ(fn_iCount("Machine : StateMachine State : 1234 Event : 6\n"), 2);
    // Tracing doubles the log lines, not the handler calls: each of the three events reached the
    // handler once.
    EXPECT_EQ(oMachine.m_oCalls.size(), 3u);
}

TEST(StateMachine, TypeDescriptorNamesTheMachineAndItsBases)
{
    Machine oMachine;
    const TypeDescriptor *poBase = oMachine.GetTypeDescriptor();
    EXPECT_EQ(poBase, oMachine.m_fn_poGetTypeDescriptor());
    // Machine does not supply a descriptor of its own, so it reports that of its base class.
    EXPECT_STREQ(poBase->m_fn_szGetName(), "StateMachine");
    EXPECT_TRUE(poBase->m_fn_roGetBases().empty());
    EXPECT_STREQ(oMachine.GetName(), "StateMachine");

    const TypeDescriptor oOther("Other");
    const TypeDescriptor oDerived("Gui_CComponent", nullptr, poBase, nullptr, &oOther);
    // Null arguments leave no entry among the bases, and the others keep their order.
    EXPECT_EQ(oDerived.m_fn_roGetBases(), (std::vector<const TypeDescriptor *>{poBase, &oOther}));
    EXPECT_TRUE(oDerived.m_fn_bIsKindOf(poBase));
    EXPECT_FALSE(poBase->m_fn_bIsKindOf(&oDerived));
}
