// Reference counts, smart pointers, type records, cloning, equality and viewer strings of
// the engine's root classes.
#include "TestObjects.h"
#include "engine/main/NiObjectBlockGroup.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

TEST(NiRefObject, CountsOwnersAndTheLiveObjects)
{
    // The total counts objects of the whole process, including any that other code keeps alive, so
    // the test compares with this starting value and not with 0.
    ui32x uiBefore = NiRefObject::GetTotalObjectCount();
    std::atomic<i32x> iDestroyed{0};
    TestCounted *pkObject = new TestCounted(&iDestroyed);
    // A new object starts at 0, not 1. The first smart pointer that takes it becomes its first
    // owner.
    EXPECT_EQ(pkObject->GetRefCount(), 0u);
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiBefore + 1);
    {
        NiPointer<TestCounted> sp1 = pkObject;
        NiPointer<TestCounted> sp2 = sp1;
        EXPECT_EQ(pkObject->GetRefCount(), 2u);
        sp2 = nullptr;
        EXPECT_EQ(pkObject->GetRefCount(), 1u);
    }
    // Leaving the scope drops sp1, the last owner, and that destroys the object.
    EXPECT_EQ(iDestroyed.load(), 1);
    EXPECT_EQ(NiRefObject::GetTotalObjectCount(), uiBefore);
}

TEST(NiPointer, AssignmentCases)
{
    std::atomic<i32x> iDestroyed{0};
    NiPointer<TestCounted> spA = new TestCounted(&iDestroyed);
    TestCounted *pkA = spA;

    // Its own value, as a smart pointer and as a plain pointer: no count changes.
    NiPointer<TestCounted> &rspSelf = spA;
    // If assignment dropped the old value before adding the new one, the count would pass through
    // 0 here and destroy the object still being assigned.
    spA = rspSelf;
    EXPECT_EQ(pkA->GetRefCount(), 1u);
    spA = pkA;
    EXPECT_EQ(pkA->GetRefCount(), 1u);

    // An object kept alive only by the held one survives being assigned.
    pkA->m_spChild = new TestCounted(&iDestroyed);
    TestCounted *pkChild = pkA->m_spChild;
    // The right-hand side lives inside the object that this assignment releases. The child must
    // gain its new reference before the parent is dropped; otherwise the parent's destructor would
    // take the child with it.
    spA = pkA->m_spChild;
    EXPECT_EQ(iDestroyed.load(), 1); // the parent went, the child lives
    EXPECT_EQ(spA.GetRaw(), pkChild);
    EXPECT_EQ(pkChild->GetRefCount(), 1u);

    // Comparisons with plain pointers and null.
    EXPECT_TRUE(spA == pkChild);
    EXPECT_TRUE(spA != nullptr);
    spA = nullptr;
    EXPECT_TRUE(spA == nullptr);
    EXPECT_EQ(iDestroyed.load(), 2);
}

TEST(NiRefObject, LastTwoReferencesDroppedOnTwoThreadsDestroyOnce)
{
    std::atomic<i32x> iDestroyed{0};
    const i32x iRounds = 500;
    for (i32x i = 0; i < iRounds; i++)
    {
        TestCounted *pkObject = new TestCounted(&iDestroyed);
        // The count is raised to 2, one reference for each thread to drop.
        pkObject->AddReference();
        pkObject->AddReference();
        std::atomic<bool> bGo{false};
        // Both threads spin on the flag, so their drops fall as close together as possible.
        // Without it the first thread could finish before the second had started.
        auto fnDrop = [&]() {
            while (!bGo.load(std::memory_order_acquire))
            {
            }
            pkObject->DropReference();
        };
        std::thread kA(fnDrop), kB(fnDrop);
        bGo.store(true, std::memory_order_release);
        // The lambda refers to this round's locals, so both threads must end before the loop body
        // does.
        kA.join();
        kB.join();
    }
    // More than 500 would mean that both threads saw the count reach 0, and fewer that neither did
    // in some round.
    EXPECT_EQ(iDestroyed.load(), iRounds);
}

TEST(NiRTTI, KindOfAndDynamicCastWalkTheBaseRecords)
{
    NiPointer<TestDerivedCounted> spDerived = new TestDerivedCounted;
    NiPointer<TestBare> spBare = new TestBare;
    struct Case
    {
        const NiRTTI *pkRTTI;
        NiObject *pkObject;
        bool bKindOf;
        bool bExact;
    };
    // The rows cover a null object, the exact class, each base up the chain, and an unrelated
    // class in both directions. Only the object's own class is an exact kind; bases match for
    // kind-of alone.
    const Case a_kCases[] = {
        {NiGetRTTI(NiObject), nullptr, false, false},
        {NiGetRTTI(TestDerivedCounted), spDerived, true, true},
        {NiGetRTTI(TestCounted), spDerived, true, false},
        {NiGetRTTI(NiObject), spDerived, true, false},
        {NiGetRTTI(TestBare), spDerived, false, false},
        {NiGetRTTI(TestCounted), spBare, false, false},
        {NiGetRTTI(TestBare), spBare, true, true},
    };
    for (const Case &rkCase : a_kCases)
    {
        SCOPED_TRACE(std::string(rkCase.pkRTTI->GetName()) + (rkCase.pkObject ? " object" : " null"));
        EXPECT_EQ(NiIsKindOf(rkCase.pkRTTI, rkCase.pkObject), rkCase.bKindOf);
        EXPECT_EQ(NiIsExactKindOf(rkCase.pkRTTI, rkCase.pkObject), rkCase.bExact);
        // The cast returns the same pointer or null, so its result must agree with the kind-of
        // column.
        EXPECT_EQ(NiDynamicCast(rkCase.pkRTTI, rkCase.pkObject), rkCase.bKindOf ? rkCase.pkObject : nullptr);
    }
    EXPECT_EQ(NiDynamicCast<TestCounted>(static_cast<NiObject *>(spDerived)), spDerived.GetRaw());
    EXPECT_EQ(NiDynamicCast<TestBare>(static_cast<NiObject *>(spDerived)), nullptr);
    EXPECT_STREQ(spDerived->GetRTTI()->GetName(), "TestDerivedCounted");
    // Each record points to its base: TestDerivedCounted, then TestCounted, and so on up to
    // NiObject, whose null base ends the walk.
    EXPECT_EQ(NiGetRTTI(TestDerivedCounted)->GetBaseRTTI(), NiGetRTTI(TestCounted));
    EXPECT_EQ(NiGetRTTI(NiObject)->GetBaseRTTI(), nullptr);
}

TEST(NiObject, IsEqualComparesClassNames)
{
    NiPointer<TestBare> spA = new TestBare, spB = new TestBare;
    NiPointer<TestOtherBare> spOther = new TestOtherBare;
    // Two separate objects of one class are equal at this level. A class with state has to compare
    // it in its own override.
    EXPECT_TRUE(spA->IsEqual(spB));
    EXPECT_FALSE(spA->IsEqual(nullptr));
    EXPECT_FALSE(spA->IsEqual(spOther));
}

TEST(NiObject, CloneSharesClassesWithoutTheirOwnCreateClone)
{
    NiPointer<TestBare> spBare = new TestBare;
    // No copy is made: the clone is the same object with one more owner, so a change through
    // either pointer shows in both.
    NiObjectPtr spClone = spBare->Clone();
    EXPECT_EQ(spClone.GetRaw(), spBare.GetRaw());

    NiPointer<TestCounted> spCounted = new TestCounted;
    spCounted->m_iValue = 7;
    // The process records which source became which copy. Only the source is marked as processed,
    // as the last two checks show.
    NiCloningProcess kCloning;
    NiObjectPtr spCopy = spCounted->CloneWithProcess(kCloning);
    ASSERT_NE(spCopy.GetRaw(), spCounted.GetRaw());
    EXPECT_EQ(static_cast<TestCounted *>(spCopy.GetRaw())->m_iValue, 7);
    NiObject *pkFound = nullptr;
    EXPECT_TRUE(kCloning.GetClone(spCounted, pkFound));
    EXPECT_EQ(pkFound, spCopy.GetRaw());
    EXPECT_TRUE(kCloning.IsProcessed(spCounted));
    EXPECT_FALSE(kCloning.IsProcessed(spCopy));
}

TEST(NiCloningProcess, TakesTheProcessWideCopyTypeAndTheDollarSign)
{
    EXPECT_EQ(NiCloningProcess::GetDefaultCopyType(), NiCloningProcess::COPY_NONE);
    // The default is read when a process is constructed. kExact keeps COPY_EXACT although the
    // default is changed back on the next line, which also restores it for later tests.
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    NiCloningProcess kExact;
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_NONE);
    NiCloningProcess kNone;
    EXPECT_EQ(kExact.m_eCopyType, NiCloningProcess::COPY_EXACT);
    EXPECT_EQ(kNone.m_eCopyType, NiCloningProcess::COPY_NONE);
    EXPECT_EQ(kNone.m_cAppendChar, '$');
    EXPECT_EQ(kNone.m_kCloneMap.GetHashTableSize(), 37u);
    EXPECT_EQ(kNone.m_kProcessMap.GetHashTableSize(), 37u);
}

TEST(NiObject, ViewerStringsOfABareObjectAreHeaderThisAndRefCount)
{
    NiPointer<TestBare> spBare = new TestBare;
    NiViewerStringsArray kStrings(0, 4);
    spBare->GetViewerStrings(&kStrings);
    ASSERT_EQ(kStrings.GetSize(), 3u);
    char acThis[64];
    // The address differs from run to run, so the expected text is built here with the same %p
    // format.
    std::snprintf(acThis, sizeof(acThis), "this = %p", static_cast<void *>(spBare.GetRaw()));
    EXPECT_STREQ(kStrings.GetAt(0), "--- NiObject ---");
    EXPECT_STREQ(kStrings.GetAt(1), acThis);
    EXPECT_STREQ(kStrings.GetAt(2), "m_uiRefCount = 1");
    // Besides releasing the strings this empties the array, so no stale pointers remain in it.
    NiDeleteViewerStrings(&kStrings);
    EXPECT_EQ(kStrings.GetSize(), 0u);
}

TEST(NiObject, BaseOperationsOfTheLaterSlots)
{
    NiPointer<TestBare> spBare = new TestBare;
    NiObjectBlockGroup kGroup(16);
    // The base class ignores the group it is given, so GetGroup still returns null afterwards.
    spBare->SetGroup(&kGroup);
    EXPECT_EQ(spBare->GetGroup(), nullptr);
    EXPECT_EQ(spBare->GetBlockAllocationSize(), 0u);
    NiViewerStringsArray kStrings;
    spBare->AddViewerStrings(&kStrings);
    EXPECT_EQ(kStrings.GetSize(), 0u);
}

TEST(NiObjectBlockGroup, SizeZeroHasNoBuffer)
{
    NiObjectBlockGroup kEmpty(0);
    EXPECT_EQ(kEmpty.m_pucBuffer, nullptr);
    EXPECT_EQ(kEmpty.m_pucFill, nullptr);
    EXPECT_EQ(kEmpty.m_uiUseCount, 0u);
    NiObjectBlockGroup kSized(32);
    EXPECT_NE(kSized.m_pucBuffer, nullptr);
    // The fill pointer starts at the beginning of the buffer, so nothing has been handed out yet.
    EXPECT_EQ(kSized.m_pucFill, kSized.m_pucBuffer);
    EXPECT_EQ(kSized.m_uiSize, 32u);
}

TEST(NiNamedRefObject, EmptyTextGivesNoName)
{
    NiPointer<NiNamedRefObject> spNamed = new NiNamedRefObject("Diffuse");
    EXPECT_STREQ(spNamed->GetName(), "Diffuse");
    // An empty name and a null one both end up as null, so callers of GetName must check for null
    // and not for an empty string.
    spNamed->SetName("");
    EXPECT_EQ(spNamed->GetName(), nullptr);
    spNamed->SetName(nullptr);
    EXPECT_EQ(spNamed->GetName(), nullptr);
    EXPECT_EQ(spNamed->GetTypeCode(), 0u);
}
