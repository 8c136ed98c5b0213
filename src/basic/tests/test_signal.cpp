// Tests of signals and slots: firing order and result, arities, re-entry, and links that
// change while a signal fires.
#include "basic/Signal.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using IntSignal = Signal<i32x, i32x, i32x, i32x, i32x, i32x>;
using IntSlot = Slot<i32x, i32x, i32x, i32x, i32x, i32x>;

// Records its calls and answers a fixed value; every arity sums its arguments into the trace.
struct Recorder
{
    // The trace is optional; without one the recorder only counts its calls.
    explicit Recorder(i32x _iAnswer, std::vector<std::string> *_poTrace = nullptr) : m_iAnswer(_iAnswer), m_poTrace(_poTrace) {}

    // Every arity ends here with a text of the form "answer:sum". A recorder that answers 42 and
    // is called with 1 and 2 notes "42:3".
    i32x m_fn_iNote(const std::string &_roText)
    {
        if (m_poTrace)
            m_poTrace->push_back(_roText);
        ++m_iCalls;
        return m_iAnswer;
    }
    i32x m_fn_i0() { return m_fn_iNote(std::to_string(m_iAnswer) + ":0"); }
    i32x m_fn_i1(i32x a) { return m_fn_iNote(std::to_string(m_iAnswer) + ":" + std::to_string(a)); }
    i32x m_fn_i2(i32x a, i32x b) { return m_fn_iNote(std::to_string(m_iAnswer) + ":" + std::to_string(a + b)); }
    i32x m_fn_i3(i32x a, i32x b, i32x c) { return m_fn_iNote(std::to_string(m_iAnswer) + ":" + std::to_string(a + b + c)); }
    i32x m_fn_i4(i32x a, i32x b, i32x c, i32x d) { return m_fn_iNote(std::to_string(m_iAnswer) + ":" + std::to_string(a + b + c + d)); }
    i32x m_fn_i5(i32x a, i32x b, i32x c, i32x d, i32x e)
    {
        return m_fn_iNote(std::to_string(m_iAnswer) + ":" + std::to_string(a + b + c + d + e));
    }

    i32x m_iAnswer;
    std::vector<std::string> *m_poTrace;
    i32x m_iCalls = 0;
};

// One slot type covers every arity, because its signature lists five arguments and the Bind call
// decides how many are used. Values other than 0 to 4 bind five.
void fn_vBind(IntSlot &_roSlot, Recorder &_roRecorder, i32x _iArity)
{
    switch (_iArity)
    {
    case 0: _roSlot.Bind0(&_roRecorder, &Recorder::m_fn_i0); break;
    case 1: _roSlot.Bind1(&_roRecorder, &Recorder::m_fn_i1); break;
    case 2: _roSlot.Bind2(&_roRecorder, &Recorder::m_fn_i2); break;
    case 3: _roSlot.Bind3(&_roRecorder, &Recorder::m_fn_i3); break;
    case 4: _roSlot.Bind4(&_roRecorder, &Recorder::m_fn_i4); break;
    default: _roSlot.Bind5(&_roRecorder, &Recorder::m_fn_i5); break;
    }
}

// Passes 1 to n, so the sums 0, 1, 3, 6, 10 and 15 tell the arities apart in the trace.
i32x fn_iFire(IntSignal &_roSignal, i32x _iArity)
{
    switch (_iArity)
    {
    case 0: return _roSignal.Fire0();
    case 1: return _roSignal.Fire1(1);
    case 2: return _roSignal.Fire2(1, 2);
    case 3: return _roSignal.Fire3(1, 2, 3);
    case 4: return _roSignal.Fire4(1, 2, 3, 4);
    default: return _roSignal.Fire5(1, 2, 3, 4, 5);
    }
}
} // namespace

TEST(Signal, UnconnectedSignalReturnsItsDefaultForEveryArity)
{
    IntSignal oSignal;
    EXPECT_STREQ(oSignal.m_fn_szGetName(), "NoName-Signal");
    for (i32x iArity = 0; iArity <= 5; ++iArity)
        EXPECT_EQ(fn_iFire(oSignal, iArity), 0) << iArity;
    Signal<f32x, i32x> oFloatSignal;
    EXPECT_EQ(oFloatSignal.Fire1(4), 0.0f);
}

TEST(Signal, SlotsRunInConnectionOrderAndTheLastResultWins)
{
    std::vector<std::string> oTrace;
    Recorder oThree(3, &oTrace), oSeven(7, &oTrace);
    IntSlot oSlotThree, oSlotSeven;
    oSlotThree.Bind1(&oThree, &Recorder::m_fn_i1);
    oSlotSeven.Bind1(&oSeven, &Recorder::m_fn_i1);

    IntSignal oSignal;
    oSignal.Connect(&oSlotThree, true);
    oSignal.Connect(&oSlotSeven, true);
    // Both slots run, but the caller sees only the last answer; the 3 is discarded.
    EXPECT_EQ(oSignal.Fire1(9), 7);
    EXPECT_EQ(oTrace, (std::vector<std::string>{"3:9", "7:9"}));

    // The same slots now serve a second signal while still linked to the first. Here oSlotSeven is
    // connected first, so oSlotThree runs last and gives the result.
    IntSignal oReversed;
    oSlotSeven.Connect(&oReversed, true); // either side may connect
    oSlotThree.Connect(&oReversed, true);
    EXPECT_EQ(oReversed.Fire1(1), 3);
}

TEST(Signal, EachArityPassesItsArgumentsAndOtherAritiesYieldZero)
{
    // For each bound arity, fire with every arity: only the matching one calls the slot.
    for (i32x iBound = 0; iBound <= 5; ++iBound)
    {
        std::vector<std::string> oTrace;
        // The answer is at least 40, so it cannot be mistaken for the 0 of a mismatched call.
        Recorder oRecorder(40 + iBound, &oTrace);
        IntSlot oSlot;
        fn_vBind(oSlot, oRecorder, iBound);
        EXPECT_EQ(oSlot.m_fn_roGetFunctor().m_fn_iGetArity(), iBound);
        IntSignal oSignal;
        oSignal.Connect(&oSlot, true);
        for (i32x iFired = 0; iFired <= 5; ++iFired)
            EXPECT_EQ(fn_iFire(oSignal, iFired), iFired == iBound ? 40 + iBound : 0) << iBound << "/" << iFired;
        // Six firings leave one entry, so the five mismatched ones never reached the recorder.
        // Being an ASSERT, it also protects the access to the first entry.
        ASSERT_EQ(oTrace.size(), 1u) << iBound;
        // 1+2+..+n for n arguments
        EXPECT_EQ(oTrace[0], std::to_string(40 + iBound) + ":" + std::to_string(iBound * (iBound + 1) / 2));
    }
}

TEST(Signal, MismatchedSlotContributesZeroToTheResult)
{
    Recorder oFive(5), oTwoArgs(8);
    IntSlot oFirst, oSecond;
    oFirst.Bind1(&oFive, &Recorder::m_fn_i1);
    // This slot is connected last. It is not called, yet its 0 replaces the 5 that the first slot
    // answered, because the last slot decides the result.
    oSecond.Bind2(&oTwoArgs, &Recorder::m_fn_i2);
    IntSignal oSignal;
    oSignal.Connect(&oFirst, true);
    oSignal.Connect(&oSecond, true);
    EXPECT_EQ(oSignal.Fire1(1), 0); // the last slot is of the wrong arity
    EXPECT_EQ(oFive.m_iCalls, 1);
    EXPECT_EQ(oTwoArgs.m_iCalls, 0);
}

TEST(Signal, ConnectRefusesDuplicatesSameKindsAndUnboundSlots)
{
    Recorder oRecorder(1);
    IntSlot oSlot, oOtherSlot, oUnbound;
    oSlot.Bind0(&oRecorder, &Recorder::m_fn_i0);
    oOtherSlot.Bind0(&oRecorder, &Recorder::m_fn_i0);
    IntSignal oSignal, oOtherSignal;

    // The same link is requested twice from the signal and once from the slot. All three requests
    // must end in one link, seen from both sides.
    oSignal.Connect(&oSlot, true);
    oSignal.Connect(&oSlot, true);
    oSlot.Connect(&oSignal, true);
    EXPECT_EQ(oSignal.m_fn_iGetNumPeers(), 1);
    EXPECT_EQ(oSlot.m_fn_iGetNumPeers(), 1);

    // None of these four requests creates a link: slot to slot, signal to signal, a signal to
    // itself, and a slot with nothing bound. They are dropped without a result, so the peer counts
    // are what shows it.
    oSlot.Connect(&oOtherSlot, true);
    oSignal.Connect(&oOtherSignal, true);
    oSignal.Connect(&oSignal, true);
    oSignal.Connect(&oUnbound, true);
    EXPECT_EQ(oSignal.m_fn_iGetNumPeers(), 1);
    EXPECT_EQ(oOtherSignal.m_fn_iGetNumPeers(), 0);
    EXPECT_EQ(oOtherSlot.m_fn_iGetNumPeers(), 0);
    EXPECT_EQ(oUnbound.m_fn_iGetNumPeers(), 0);
    EXPECT_EQ(oSignal.Fire0(), 1);
    // A duplicate link would have called the recorder twice in this single firing.
    EXPECT_EQ(oRecorder.m_iCalls, 1);
}

TEST(Signal, SlotNameFollowsItsBinding)
{
    Recorder oRecorder(1);
    IntSlot oSlot;
    EXPECT_STREQ(oSlot.m_fn_szGetName(), "Uninitialized-Slot");
    EXPECT_FALSE(oSlot.IsConnectable());
    // Binding to a null object reports false and leaves the slot as it was, without the name
    // "Lost".
    EXPECT_FALSE(oSlot.Bind0(static_cast<Recorder *>(nullptr), &Recorder::m_fn_i0, "Lost"));
    EXPECT_STREQ(oSlot.m_fn_szGetName(), "Uninitialized-Slot");
    EXPECT_TRUE(oSlot.Bind0(&oRecorder, &Recorder::m_fn_i0));
    EXPECT_STREQ(oSlot.m_fn_szGetName(), "NoName-Slot");
    // An already bound slot can be bound again, and the new name replaces the old one.
    EXPECT_TRUE(oSlot.Bind0(&oRecorder, &Recorder::m_fn_i0, "GetCurrentYear"));
    EXPECT_STREQ(oSlot.m_fn_szGetName(), "GetCurrentYear");
    EXPECT_TRUE(oSlot.IsConnectable());
}

namespace
{
// Fires its own signal again from inside the slot and keeps what that inner firing returned.
struct Reentrant
{
    // The inner firing returns at once without calling any slot; otherwise this method would
    // recurse without end.
    i32x m_fn_iRun(i32x _iValue)
    {
        ++m_iCalls;
        m_iInner = m_poSignal->Fire1(_iValue + 1);
        return 50;
    }
    IntSignal *m_poSignal = nullptr;
    i32x m_iCalls = 0;
    // Starts at -1, so the 0 seen later must have been returned by the inner firing.
    i32x m_iInner = -1;
};
} // namespace

TEST(Signal, FiringWhileFiringReturnsZeroWithoutRecursing)
{
    IntSignal oSignal;
    Reentrant oReentrant;
    oReentrant.m_poSignal = &oSignal;
    IntSlot oSlot;
    oSlot.Bind1(&oReentrant, &Reentrant::m_fn_iRun);
    oSignal.Connect(&oSlot, true);
    EXPECT_EQ(oSignal.Fire1(0), 50);
    // Checked before the second firing below, which calls the slot again.
    EXPECT_EQ(oReentrant.m_iCalls, 1);
    EXPECT_EQ(oReentrant.m_iInner, 0);
    EXPECT_FALSE(oSignal.m_fn_bIsFiring());
    EXPECT_EQ(oSignal.Fire1(0), 50); // usable again afterwards
}

namespace
{
// A slot owner whose operation changes the links of the signal that is firing it.
struct Mutator
{
    enum eAction
    {
        DisconnectSelf,
        DisconnectOther,
        DestroyOther,
        ConnectOther,
        DisconnectAllFromSignal
    };
    // Notes its run before it touches the links, so "M" is in the trace whatever the action does.
    // The second firing performs the same action again, if this slot is still linked, so each
    // action has to cope with having been done already.
    i32x m_fn_iRun()
    {
        m_poTrace->push_back("M");
        switch (m_eAction)
        {
        case DisconnectSelf: m_poSelf->DisconnectAll(); break;
        case DisconnectOther: m_poSignal->Disconnect(m_poOther); break;
        // Destroys the other slot, after which m_poOther points to nothing valid; this action does
        // not use it. On the second firing the owner is already empty and reset does nothing.
        case DestroyOther: m_poOwnedOther->reset(); break;
        // On the second firing the link already exists, so this request is refused as a duplicate
        // and "B" runs once.
        case ConnectOther: m_poSignal->Connect(m_poOther, true); break;
        case DisconnectAllFromSignal: m_poSignal->DisconnectAll(); break;
        }
        return 2;
    }
    eAction m_eAction;
    IntSignal *m_poSignal;
    IntSlot *m_poSelf;
    IntSlot *m_poOther;
    std::unique_ptr<IntSlot> *m_poOwnedOther;
    std::vector<std::string> *m_poTrace;
};
} // namespace

TEST(Signal, LinksChangedDuringFiringKeepTheFiringWellDefined)
{
    struct Case
    {
        Mutator::eAction eAction;
        bool bOtherConnectedAfter; // the "other" slot sits after the mutator in the ring
        bool bTrailing;            // a slot Z follows the mutator, so the iterator is on it
        const char *szFirstFiring;
        const char *szSecondFiring;
    };
    // Each trace lists the slots in the order they ran. "A M B" followed by "A B" means that the
    // mutator removed itself, the slot after it still ran, and only the next firing went without
    // it.
    const Case a_oCases[] = {
        {Mutator::DisconnectSelf, true, false, "A M B", "A B"},
        {Mutator::DisconnectOther, true, false, "A M", "A M"},
        {Mutator::DestroyOther, true, false, "A M", "A M"},
        // A slot appended behind the iterator runs in the same firing...
        {Mutator::ConnectOther, false, true, "A M Z B", "A M Z B"},
        // ...but not when the mutator was last: the firing had already reached the end.
        {Mutator::ConnectOther, false, false, "A M", "A M B"},
        {Mutator::DisconnectAllFromSignal, true, true, "A M", ""},
    };
    for (const Case &roCase : a_oCases)
    {
        std::vector<std::string> oTrace;
        // Notes a letter when it runs, which makes the firing order readable in the trace.
        struct Named
        {
            std::vector<std::string> *m_poTrace;
            const char *m_szName;
            i32x m_fn_iRun()
            {
                m_poTrace->push_back(m_szName);
                return 1;
            }
        } oNamedA{&oTrace, "A"}, oNamedB{&oTrace, "B"}, oNamedZ{&oTrace, "Z"};

        IntSignal oSignal;
        IntSlot oSlotA, oSlotM, oSlotZ;
        oSlotZ.Bind0(&oNamedZ, &Named::m_fn_iRun);
        // Held by a unique_ptr so that the DestroyOther action can delete it in the middle of a
        // firing.
        auto poSlotB = std::make_unique<IntSlot>();
        oSlotA.Bind0(&oNamedA, &Named::m_fn_iRun);
        poSlotB->Bind0(&oNamedB, &Named::m_fn_iRun);
        // Filled in member order, so a change to the order in Mutator has to be repeated here.
        Mutator oMutator{roCase.eAction, &oSignal, &oSlotM, poSlotB.get(), &poSlotB, &oTrace};
        oSlotM.Bind0(&oMutator, &Mutator::m_fn_iRun);

        // The order of these calls is the firing order: A, M, then Z if present, then B unless the
        // mutator adds it.
        oSignal.Connect(&oSlotA, true);
        oSignal.Connect(&oSlotM, true);
        if (roCase.bTrailing)
            oSignal.Connect(&oSlotZ, true);
        if (roCase.bOtherConnectedAfter)
            oSignal.Connect(poSlotB.get(), true);

        // Joins the steps with spaces and empties the trace, so the second firing is judged on its
        // own.
        auto fn_oJoin = [&]() {
            std::string oText;
            for (const std::string &roStep : oTrace)
                oText += (oText.empty() ? "" : " ") + roStep;
            oTrace.clear();
            return oText;
        };
        oSignal.Fire0();
        EXPECT_EQ(fn_oJoin(), roCase.szFirstFiring) << roCase.eAction;
        // Fires again with no further setup, to show that the links are consistent and that the
        // change made during the first firing lasted.
        oSignal.Fire0();
        EXPECT_EQ(fn_oJoin(), roCase.szSecondFiring) << roCase.eAction;
    }
}

namespace
{
// A provider that is deleted by its own operation while the signal fires it.
struct SelfDeleting
{
    // Must be created with new, since m_fn_iRun deletes the object. Nothing else keeps a pointer
    // to it.
    SelfDeleting(IntSignal &_roSignal, std::vector<std::string> &_roTrace) : m_roTrace(_roTrace)
    {
        m_oSlot.Bind0(this, &SelfDeleting::m_fn_iRun);
        _roSignal.Connect(&m_oSlot, true);
    }
    i32x m_fn_iRun()
    {
        // The reference is copied to a local because the member goes away with the object. The
        // vector itself belongs to the test and lives on.
        std::vector<std::string> &roTrace = m_roTrace;
        // Also destroys m_oSlot, the very slot whose call is in progress, and so unlinks it from
        // the signal. From here on the method may not touch any member.
        delete this;
        roTrace.push_back("gone");
        return 6;
    }
    std::vector<std::string> &m_roTrace;
    IntSlot m_oSlot;
};
} // namespace

TEST(Signal, ProviderDeletedByItsOwnOperationLeavesTheFiringGoingOn)
{
    std::vector<std::string> oTrace;
    Recorder oAfter(9, &oTrace);
    IntSignal oSignal;
    new SelfDeleting(oSignal, oTrace);
    IntSlot oSlotAfter;
    oSlotAfter.Bind0(&oAfter, &Recorder::m_fn_i0);
    oSignal.Connect(&oSlotAfter, true);
    EXPECT_EQ(oSignal.Fire0(), 9);
    // "gone" shows that the method ran to its end after the delete, and "9:0" that the signal
    // still found the next slot.
    EXPECT_EQ(oTrace, (std::vector<std::string>{"gone", "9:0"}));
    EXPECT_EQ(oSignal.m_fn_iGetNumPeers(), 1);
}

TEST(Signal, DestroyingEitherSideRemovesTheLinkFromBoth)
{
    Recorder oRecorder(4);
    IntSignal oSignal;
    {
        // First direction: the slot dies before the signal, which must forget it and answer its
        // default again.
        IntSlot oSlot;
        oSlot.Bind0(&oRecorder, &Recorder::m_fn_i0);
        oSignal.Connect(&oSlot, true);
        EXPECT_EQ(oSignal.Fire0(), 4);
    }
    EXPECT_EQ(oSignal.m_fn_iGetNumPeers(), 0);
    EXPECT_EQ(oSignal.Fire0(), 0);

    IntSlot oSlot;
    oSlot.Bind0(&oRecorder, &Recorder::m_fn_i0);
    {
        // Second direction: the signal dies before the slot. The slot loses that link only and
        // keeps the one to oSignal, so its count falls from 2 to 1.
        IntSignal oShortLived;
        oShortLived.Connect(&oSlot, true);
        oSignal.Connect(&oSlot, true);
        EXPECT_EQ(oSlot.m_fn_iGetNumPeers(), 2);
    }
    EXPECT_EQ(oSlot.m_fn_iGetNumPeers(), 1);
    EXPECT_TRUE(oSlot.m_fn_bIsConnectedTo(&oSignal));
}

namespace
{
struct Database
{
    i32x m_iId;
};
struct Base
{
    i32x m_iBias = 100;
    // Const and declared in the base class, two properties that the binding at the end of the test
    // has to accept.
    i32x m_fn_iAdd(i32x a) const { return m_iBias + a; }
};
struct Provider : Base
{
    Database m_oDatabase{7};
    Database *m_fn_poGetDatabase() { return &m_oDatabase; }
    // The product is cut to a whole number: 7 * 1.5 is 10.5 and gives 10.
    i32x m_fn_iReadDatabase(Database *_poDatabase, f32x _fScale) { return i32x(_poDatabase->m_iId * _fScale); }
    f32x m_fn_fHalf(i32x _iValue) { return _iValue / 2.0f; }
    void m_fn_vSet(i32x _iValue) { m_iLast = _iValue; }
    i32x m_iLast = 0;
};
} // namespace

TEST(Signal, BoundOperationsConvertPointersFloatsAndVoidResults)
{
    Provider oProvider;

    // The signal knows only void *, while the method returns Database *. The caller has to cast
    // back to the right type itself, as nothing in the signal's type records it.
    Slot<void *> oGetSlot;
    Signal<void *> oGet;
    oGetSlot.Bind0(&oProvider, &Provider::m_fn_poGetDatabase);
    oGet.Connect(&oGetSlot, true);
    EXPECT_EQ(static_cast<Database *>(oGet.Fire0()), &oProvider.m_oDatabase);

    // Here the conversion goes the other way: the void * argument reaches the method as Database
    // *. The caller must therefore pass the address of a real Database.
    Slot<i32x, void *, f32x> oReadSlot;
    Signal<i32x, void *, f32x> oRead;
    oReadSlot.Bind2(&oProvider, &Provider::m_fn_iReadDatabase);
    oRead.Connect(&oReadSlot, true);
    EXPECT_EQ(oRead.Fire2(&oProvider.m_oDatabase, 1.5f), 10);

    Slot<f32x, i32x> oHalfSlot;
    Signal<f32x, i32x> oHalf;
    oHalfSlot.Bind1(&oProvider, &Provider::m_fn_fHalf);
    oHalf.Connect(&oHalfSlot, true);
    EXPECT_FLOAT_EQ(oHalf.Fire1(5), 2.5f);

    IntSlot oSetSlot, oBaseSlot;
    IntSignal oSet;
    oSetSlot.Bind1(&oProvider, &Provider::m_fn_vSet);
    oBaseSlot.Bind1(&oProvider, &Base::m_fn_iAdd); // operation of a base class, const
    // Connected before oSetSlot on purpose, so the void operation comes last and its 0 hides the
    // 112 answered here.
    oSet.Connect(&oBaseSlot, true);
    oSet.Connect(&oSetSlot, true);
    EXPECT_EQ(oSet.Fire1(12), 0); // a void operation answers 0
    EXPECT_EQ(oProvider.m_iLast, 12);
    oSet.Disconnect(&oSetSlot);
    // With the void slot gone, the base operation is the last one and its result shows: 100 + 12.
    EXPECT_EQ(oSet.Fire1(12), 112);
}
