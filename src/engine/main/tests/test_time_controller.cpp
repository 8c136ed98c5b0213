// Controller base: scaled time and its shared cache, targets and the controller list,
// streaming of the common fields (old flag forms included), cloning.
#include "TestNif.h"
#include "engine/main/NiTimeController.h"
#include <cfloat>
#include <thread>
#include <vector>

namespace
{
// A concrete controller: records the times it was updated with.
class TestTimeController : public NiTimeController
{
    NiDeclareRTTI;

public:
    // What is kept is the result of ToControllerTime, a key time after frequency, phase and cycle
    // type have been applied, and not the argument itself.
    void Update(f32x _fTime) override { m_kTimes.push_back(ToControllerTime(_fTime)); }
    // Every target except null is accepted, so the list tests are not limited by the target's
    // class.
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return _pkTarget != nullptr; }
    bool IsStreamable() const override { return m_bStreamable; }
    // CopyMembers is inherited and does not know the fields declared here, so a clone begins with
    // no recorded times and with m_bStreamable true, whatever the source held.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestTimeController *pkClone = new TestTimeController;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new TestTimeController; }

    std::vector<f32x> m_kTimes;
    // Cleared by a test to keep one controller out of a saved file while it stays in its target's
    // list.
    bool m_bStreamable = true;
};

NiImplementRTTI(TestTimeController, NiTimeController);

// Adds nothing but RTTI of its own, which gives the lookup by type a subclass to tell apart from
// its parent.
class TestOtherController : public TestTimeController
{
    NiDeclareRTTI;
};

NiImplementRTTI(TestOtherController, TestTimeController);

class ControllerTest : public NifTest
{
protected:
    void SetUp() override
    {
        NifTest::SetUp();
        // The name has to match the class name in a file's type table, since that is how the
        // stream finds the function that makes the object.
        NiStream::RegisterLoader("TestTimeController", &TestTimeController::CreateObject);
    }
};

// The controller fields after the object header, at 10.2.0.0.
NifBytes &ControllerFields(NifBytes &_rk, ui32x _uiNext, ui16x _usFlags, ui32x _uiTarget)
{
    // The order is the file layout: next link, flags, frequency 1, phase 0.5, low key 0, high key
    // 4, target link. The builder is returned so that a caller can append a version's extra byte
    // directly after the target.
    return _rk.U32(_uiNext).U16(_usFlags).F32(1.0f).F32(0.5f).F32(0.0f).F32(4.0f).U32(_uiTarget);
}
} // namespace

// ---------------------------------------------------------------------------------------
// Scaled time

TEST(TimeController, NewControllerIsClampActiveForwards)
{
    NiPointer<TestTimeController> sp = new TestTimeController;
    // 12 is binary 1100, so bit 4, which holds the direction, is clear and the controller plays
    // forwards.
    EXPECT_EQ(sp->GetFlags(), 12u);
    EXPECT_EQ(sp->GetAnimType(), NiTimeController::APP_TIME);
    EXPECT_EQ(sp->GetCycleType(), NiTimeController::CLAMP);
    EXPECT_TRUE(sp->GetActive());
    EXPECT_FALSE(sp->GetPlayBackwards());
    // Keys never set: CLAMP gives the high key time.
    EXPECT_EQ(sp->ToControllerTime(3.0f), -FLT_MAX);
}

TEST(TimeController, ApplicationAndInitialisationTime)
{
    struct Case
    {
        NiTimeController::AnimType m_eType;
        f32x m_fFirst, m_fSecond;
    } akCases[] = {{NiTimeController::APP_TIME, 5.0f, 6.0f}, {NiTimeController::APP_INIT, 0.0f, 1.0f}};
    // Time 5 is the first one seen, so it becomes the start time for both types. APP_INIT
    // subtracts it, giving 5 - 5 = 0 and then 6 - 5 = 1, while APP_TIME passes 5 and 6 through.
    for (const Case &rk : akCases)
    {
        NiPointer<TestTimeController> sp = new TestTimeController;
        sp->SetAnimType(rk.m_eType);
        sp->SetBeginKeyTime(0.0f);
        sp->SetEndKeyTime(10.0f);
        EXPECT_EQ(sp->ToControllerTime(5.0f), rk.m_fFirst);
        EXPECT_EQ(sp->GetStartTime(), 5.0f);
        EXPECT_EQ(sp->ToControllerTime(6.0f), rk.m_fSecond);
        // Start forgets the last time: the next call starts the accumulation again.
        sp->Start(20.0f);
        EXPECT_EQ(sp->GetLastTime(), -FLT_MAX);
        // Only APP_INIT takes the start time handed to Start. APP_TIME keeps the 5 recorded by its
        // first update, and Stop below likewise resets the start time for APP_INIT alone.
        EXPECT_EQ(sp->GetStartTime(), rk.m_eType == NiTimeController::APP_INIT ? 20.0f : 5.0f);
        sp->Stop();
        EXPECT_FALSE(sp->GetActive());
        EXPECT_EQ(sp->GetStartTime(), rk.m_eType == NiTimeController::APP_INIT ? -FLT_MAX : 5.0f);
    }
}

TEST(TimeController, FrequencyAndPhaseScaleTheTime)
{
    NiPointer<TestTimeController> sp = new TestTimeController;
    sp->SetBeginKeyTime(0.0f);
    sp->SetEndKeyTime(100.0f);
    sp->SetFrequency(2.0f);
    sp->SetPhase(1.0f);
    // Frequency is applied before phase: 3 * 2 + 1 = 7, and for the next call 4 * 2 + 1 = 9.
    EXPECT_EQ(sp->ToControllerTime(3.0f), 7.0f);
    EXPECT_EQ(sp->ToControllerTime(4.0f), 9.0f);
    // The accumulated time leaves the phase out: 3 * 2 = 6 from the first call, plus (4 - 3) * 2
    // from the second, gives 8. Storing it with the phase included would add the phase again on
    // each update.
    EXPECT_EQ(sp->GetScaledTime(), 8.0f);
}

// The span is 2. LOOP wraps into it, so 2.5 gives 0.5, -0.5 gives 1.5, and 4.0 lands on the low
// key. REVERSE folds over twice the span: 2.5 is 0.5 past the high key and comes back to 1.5, and
// 3.5 comes back to 0.5.
TEST(TimeController, CycleTypesOverKeysZeroToTwo)
{
    struct Case
    {
        NiTimeController::CycleType m_eCycle;
        // Backwards mirrors the result after the cycle type has been applied: LOOP takes 2.5 to
        // 0.5, and the mirror gives 0 + 2 - 0.5 = 1.5.
        bool m_bBackwards;
        f32x m_fScaled, m_fExpected;
    } akCases[] = {
        {NiTimeController::LOOP, false, 2.5f, 0.5f},     {NiTimeController::LOOP, false, -0.5f, 1.5f},
        {NiTimeController::LOOP, false, 4.0f, 0.0f},     {NiTimeController::REVERSE, false, 1.5f, 1.5f},
        {NiTimeController::REVERSE, false, 2.5f, 1.5f},  {NiTimeController::REVERSE, false, 3.5f, 0.5f},
        {NiTimeController::REVERSE, false, -0.5f, 0.5f}, {NiTimeController::CLAMP, false, 3.0f, 2.0f},
        {NiTimeController::CLAMP, false, -1.0f, 0.0f},   {NiTimeController::CLAMP, true, 0.5f, 1.5f},
        {NiTimeController::LOOP, true, 2.5f, 1.5f},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << int(rk.m_eCycle) << " " << rk.m_bBackwards << " " << rk.m_fScaled);
        // A new controller for each row keeps the time accumulated by one row from reaching the
        // next.
        NiPointer<TestTimeController> sp = new TestTimeController;
        sp->SetCycleType(rk.m_eCycle);
        sp->SetPlayBackwards(rk.m_bBackwards);
        sp->SetBeginKeyTime(0.0f);
        sp->SetEndKeyTime(2.0f);
        // The first call of an APP_TIME controller scales the time itself.
        EXPECT_FLOAT_EQ(sp->ToControllerTime(rk.m_fScaled), rk.m_fExpected);
    }
    // An empty span stays on the low key.
    EXPECT_EQ(NiTimeController::ComputeScaledTime(NiTimeController::LOOP, false, 1.0f, 1.0f, 7.0f), 1.0f);
    // REVERSE folds over twice the span, which is zero here as well, so a plain remainder would
    // give NaN instead of the key.
    EXPECT_EQ(NiTimeController::ComputeScaledTime(NiTimeController::REVERSE, false, 1.0f, 1.0f, 7.0f), 1.0f);
}

// Both controllers agree in cycle type, keys and scaled time and differ only in direction. A cache
// that compared everything but the direction would hand the forwards answer 0.5 to the backwards
// controller, whose answer is 2 - 0.5 = 1.5.
TEST(TimeController, TheSharedCacheTellsDirectionsApart)
{
    NiPointer<TestTimeController> spForwards = new TestTimeController, spBackwards = new TestTimeController;
    for (TestTimeController *pk : {static_cast<TestTimeController *>(spForwards), static_cast<TestTimeController *>(spBackwards)})
    {
        pk->SetBeginKeyTime(0.0f);
        pk->SetEndKeyTime(2.0f);
    }
    spBackwards->SetPlayBackwards(true);
    EXPECT_EQ(spForwards->ToControllerTime(0.5f), 0.5f);
    EXPECT_EQ(spBackwards->ToControllerTime(0.5f), 1.5f);
    // Asks the first question again after the backwards answer was computed, so a stale entry
    // would show in this order too.
    EXPECT_EQ(spForwards->ToControllerTime(0.5f + 0.0f), 0.5f);
}

TEST(TimeController, CacheGivesEachThreadItsOwnAnswer)
{
    std::vector<std::thread> kThreads;
    // Atomic because all four threads may count a mismatch at once.
    std::atomic<i32x> iWrong{0};
    for (i32x iThread = 0; iThread < 4; iThread++)
    {
        // The index is captured by value since the loop goes on changing it. The counter is
        // captured by reference, so it has to outlive the threads.
        kThreads.emplace_back([iThread, &iWrong] {
            for (i32x i = 0; i < 2000; i++)
            {
                f32x fScaled = f32x(iThread) + 0.25f;
                // Each thread asks for a different time, and the odd ones play backwards, so an
                // answer taken from another thread's entry is wrong. Thread 0 expects 0.25, thread
                // 1 expects 8 - 1.25 = 6.75.
                f32x fResult = NiTimeController::ComputeScaledTime(NiTimeController::LOOP, iThread % 2 == 1, 0.0f,
                                                                   8.0f, fScaled);
                f32x fExpected = iThread % 2 == 1 ? 8.0f - fScaled : fScaled;
                // Exact comparison works because these quarters and their differences from 8 have
                // exact float values.
                if (fResult != fExpected)
                    iWrong++;
            }
        });
    }
    // Joining has to come before the counter is read, and also before the vector is destroyed,
    // since destroying a joinable std::thread ends the program.
    for (std::thread &rk : kThreads)
        rk.join();
    EXPECT_EQ(iWrong.load(), 0);
}

// ---------------------------------------------------------------------------------------
// Targets and the controller list

TEST_F(ControllerTest, SetTargetMovesTheControllerBetweenLists)
{
    TestNamed kFirst, kSecond;
    NiPointer<TestTimeController> spA = new TestTimeController, spB = new TestTimeController;
    // SetTarget pushes at the front of the target's list, so setting A and then B gives the order
    // B, A.
    spA->SetTarget(&kFirst);
    spB->SetTarget(&kFirst);
    EXPECT_EQ(kFirst.GetControllerHead(), spB);
    EXPECT_EQ(spB->GetNext(), spA);
    EXPECT_EQ(spA->GetTarget(), &kFirst);

    // Setting the same target again must leave the order alone. Unlinking and pushing again would
    // bring spA to the head.
    spA->SetTarget(&kFirst);
    EXPECT_EQ(kFirst.GetControllerHead(), spB);
    EXPECT_EQ(spB->GetNext(), spA);

    spA->SetTarget(&kSecond);
    EXPECT_EQ(spB->GetNext(), nullptr);
    EXPECT_EQ(kSecond.GetControllerHead(), spA);
    EXPECT_EQ(spA->GetNext(), nullptr);

    // A controller already at the head of the new target's list is not pushed twice.
    NiPointer<TestTimeController> spC = new TestTimeController;
    // The controller is put in the list before it has been given its target. A second push in
    // SetTarget would make it its own next and lose spA behind it.
    kSecond.PrependController(spC);
    spC->SetTarget(&kSecond);
    EXPECT_EQ(kSecond.GetControllerHead(), spC);
    EXPECT_EQ(spC->GetNext(), spA);

    NiTimeController::StartAnimations(&kSecond, 3.0f);
    EXPECT_TRUE(spA->GetActive());
}

TEST_F(ControllerTest, UnlinkWhileTheListHoldsTheLastReference)
{
    TestNamed kTarget;
    {
        NiPointer<TestTimeController> sp = new TestTimeController;
        sp->SetTarget(&kTarget);
    }
    // A raw pointer adds nothing to the count, so the 1 checked below is the list's own reference.
    // Once the target is cleared that reference is gone, and pkOnly must not be used again.
    NiTimeController *pkOnly = kTarget.GetControllerHead();
    ASSERT_NE(pkOnly, nullptr);
    EXPECT_EQ(pkOnly->GetRefCount(), 1u);
    // The controller keeps itself alive while it leaves the list that owned it.
    pkOnly->SetTarget(nullptr);
    EXPECT_EQ(kTarget.GetControllerHead(), nullptr);

    NiPointer<TestTimeController> spPlain = new TestTimeController;
    NiPointer<TestOtherController> spOther = new TestOtherController;
    kTarget.PrependController(spPlain);
    kTarget.PrependController(spOther);
    EXPECT_EQ(kTarget.GetController(NiGetRTTI(TestOtherController)), spOther);
    // A subclass counts as a match and the search begins at the head, so spOther is found before
    // spPlain, although spPlain has exactly the type asked for.
    EXPECT_EQ(kTarget.GetController(NiGetRTTI(TestTimeController)), spOther);
    kTarget.RemoveController(spOther);
    // The match does not work the other way: spPlain is still in the list but is only of the
    // parent type.
    EXPECT_EQ(kTarget.GetController(NiGetRTTI(TestOtherController)), nullptr);
    kTarget.ClearControllers();
}

// ---------------------------------------------------------------------------------------
// Streaming and cloning

TEST_F(ControllerTest, RoundTripSavesOnlyStreamableControllers)
{
    NiPointer<TestNamed> spRoot = new TestNamed;
    spRoot->SetName("root");
    NiPointer<TestTimeController> spA = new TestTimeController, spSkipped = new TestTimeController,
                                  spB = new TestTimeController;
    // Targets are set in reverse because each one goes to the front. The list becomes A, skipped,
    // B, which puts the skipped controller in the middle, so the saved link of A has to lead to B.
    spB->SetTarget(spRoot);
    spSkipped->SetTarget(spRoot);
    spA->SetTarget(spRoot);
    spSkipped->m_bStreamable = false;
    spA->SetCycleType(NiTimeController::LOOP);
    spA->SetPlayBackwards(true);
    spA->SetFrequency(2.0f);
    spA->SetPhase(0.25f);
    spA->SetBeginKeyTime(1.0f);
    spA->SetEndKeyTime(3.0f);
    spB->SetAnimType(NiTimeController::APP_INIT);
    spB->SetActive(false);

    std::string kFirst = SaveBytes({spRoot});
    NifDumpSeed("controllers.nif", kFirst);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kFirst));
    TestNamed *pkLoaded = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
    ASSERT_NE(pkLoaded, nullptr);
    NiTimeController *pkA = pkLoaded->GetControllerHead();
    ASSERT_NE(pkA, nullptr);
    ASSERT_NE(pkA->GetNext(), nullptr);
    EXPECT_EQ(pkA->GetNext()->GetNext(), nullptr);
    EXPECT_EQ(pkA->GetTarget(), pkLoaded);
    // Equality of two controllers cannot depend on their next links: spA is still followed by
    // spSkipped, while pkA is followed by the copy of spB.
    EXPECT_TRUE(pkA->IsEqual(spA));
    EXPECT_TRUE(pkA->GetNext()->IsEqual(spB));
    EXPECT_FALSE(pkA->IsEqual(spB));
    // Saving what was loaded must give the same bytes, which also catches a field that is read and
    // written differently but that IsEqual does not compare.
    EXPECT_EQ(SaveBytes({pkLoaded}), kFirst);

    // Without the skipped controller the original is equal to what was loaded.
    spRoot->RemoveController(spSkipped);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    spRoot->ClearControllers();
}

TEST_F(ControllerTest, OldFlagFormsLoadAsTheCurrentOnes)
{
    struct Case
    {
        ui32x m_uiVersion;
        ui16x m_usFileFlags;
        i32x m_iBackwardsByte; // -1: none in the file
        // In the oldest form 0x1B keeps its low four bits, 0xB, while its bit 4 moves up to bit 5
        // and is dropped, leaving 0x0B. With 0x10 only that bit was set, so nothing remains.
        ui16x m_usExpected;
    } akCases[] = {
        // Before 10.0.1.1 a zero bit 4 is inserted and only bits 0-4 are kept.
        {NifVersion(10, 0, 1, 0), 0x001B, -1, 0x000B},
        {NifVersion(10, 0, 1, 0), 0x0010, -1, 0x0000},
        // 10.0.1.1 stores the direction in a byte of its own.
        {NifVersion(10, 0, 1, 1), 0x000C, 1, 0x001C},
        {NifVersion(10, 0, 1, 1), 0x001C, 0, 0x000C},
        // Bit 5 is cleared before 10.1.0.109; kept from then on.
        {NifVersion(10, 1, 0, 108), 0x003C, -1, 0x001C},
        {NifVersion(10, 1, 0, 109), 0x003C, -1, 0x003C},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << rk.m_uiVersion << " " << rk.m_usFileFlags);
        NifBytes k(rk.m_uiVersion);
        // Object 0 is the named root and object 1 the controller. The two link to each other, the
        // root by controller link 1 and the controller by target link 0.
        k.Header(2).Tables({"TestNamed", "TestTimeController"}, {0, 1});
        k.Object(nullptr).Named("Root", {}, 1);
        ControllerFields(k.Object(nullptr), NiStream::NULL_LINK, rk.m_usFileFlags, 0);
        // The direction byte follows the target link, and it replaces bit 4 of the flags either
        // way: 1 turns 0x0C into 0x1C, and 0 turns 0x1C into 0x0C.
        if (rk.m_iBackwardsByte >= 0)
            k.U8(ui8x(rk.m_iBackwardsByte));
        k.Roots({0});
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, k.Bytes()));
        TestNamed *pkRoot = NiDynamicCast<TestNamed>(kStream.GetRootObjectAt(0));
        ASSERT_NE(pkRoot, nullptr);
        NiTimeController *pk = pkRoot->GetControllerHead();
        ASSERT_NE(pk, nullptr);
        EXPECT_EQ(pk->GetFlags(), rk.m_usExpected);
        // Phase, high key and target come after the flags in the file, so reading the flags at the
        // wrong width would shift these values.
        EXPECT_EQ(pk->GetPhase(), 0.5f);
        EXPECT_EQ(pk->GetEndKeyTime(), 4.0f);
        EXPECT_EQ(pk->GetTarget(), pkRoot);
    }
}

TEST_F(ControllerTest, BadLinksFailTheLoad)
{
    struct Case
    {
        const char *m_pcWhat;
        std::vector<std::string> m_kClasses;
        std::vector<ui16x> m_kIndexes;
        // Links are object numbers: 0 is the root, 1 and 2 are the controllers. In the first row 1
        // leads to 2 and 2 back to 1, so walking the list would not end.
        ui32x m_uiFirstNext, m_uiFirstTarget, m_uiSecondNext;
    } akCases[] = {
        {"chain loops", {"TestNamed", "TestTimeController"}, {0, 1, 1}, 2, 0, 1},
        {"chain loops on itself", {"TestNamed", "TestTimeController"}, {0, 1, 1}, 1, 0, NiStream::NULL_LINK},
        {"target is a controller", {"TestNamed", "TestTimeController"}, {0, 1, 1}, NiStream::NULL_LINK, 2,
         NiStream::NULL_LINK},
        {"next is a named object", {"TestNamed", "TestTimeController"}, {0, 1, 1}, 0, 0, NiStream::NULL_LINK},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NifBytes k(NifVersion(10, 2, 0, 0));
        k.Header(3).Tables(rk.m_kClasses, rk.m_kIndexes);
        k.Object(nullptr).Named("Root", {}, 1);
        ControllerFields(k.Object(nullptr), rk.m_uiFirstNext, 12, rk.m_uiFirstTarget);
        // The second controller has a valid target in every row, so a failure comes from the links
        // the row sets.
        ControllerFields(k.Object(nullptr), rk.m_uiSecondNext, 12, 0);
        k.Roots({0});
        // The row number is found from the address of rk, which works only while rk is a reference
        // into the array and not a copy.
        NifDumpSeed(std::string("controller_bad_") + std::to_string(&rk - akCases) + ".nif", k.Bytes());
        NiStream kStream;
        EXPECT_FALSE(LoadBytes(kStream, k.Bytes()));
    }
}

TEST_F(ControllerTest, CloneFollowsTheTargetsClone)
{
    NiPointer<TestNamed> spRoot = new TestNamed;
    NiPointer<TestTimeController> spA = new TestTimeController, spB = new TestTimeController;
    spB->SetTarget(spRoot);
    spA->SetTarget(spRoot);
    // Only spA gets this frequency, so finding it at the head of the cloned list shows that the
    // order was kept.
    spA->SetFrequency(3.0f);
    NiPointer<NiObject> spClone = spRoot->Clone();
    TestNamed *pkClone = NiDynamicCast<TestNamed>(static_cast<NiObject *>(spClone));
    ASSERT_NE(pkClone, nullptr);
    NiTimeController *pkA = pkClone->GetControllerHead();
    ASSERT_NE(pkA, nullptr);
    EXPECT_NE(pkA, static_cast<NiTimeController *>(spA));
    // The target has to be the new root. A plain copy of the pointer would leave the clone driving
    // the original.
    EXPECT_EQ(pkA->GetTarget(), pkClone);
    EXPECT_EQ(pkA->GetFrequency(), 3.0f);
    ASSERT_NE(pkA->GetNext(), nullptr);
    EXPECT_EQ(pkA->GetNext()->GetTarget(), pkClone);
    EXPECT_TRUE(spRoot->IsEqual(pkClone));

    // A controller cloned alone has no target.
    NiPointer<NiObject> spLone = spA->Clone();
    EXPECT_EQ(static_cast<NiTimeController *>(static_cast<NiObject *>(spLone))->GetTarget(), nullptr);

    NiViewerStringsArray kStrings;
    spA->GetViewerStrings(&kStrings);
    bool bCycle = false;
    // The whole array is searched, so the check does not depend on where in the list the cycle
    // type stands.
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
        bCycle = bCycle || std::string(kStrings.GetAt(ui)) == "cycle type = CLAMP";
    EXPECT_TRUE(bCycle);
    // The strings have to be freed through this call once the last comparison has read them.
    NiDeleteViewerStrings(&kStrings);
    spRoot->ClearControllers();
    pkClone->ClearControllers();
}
