// Growable arrays, the value set, pooled lists and hash maps, the node pool and the lock.
#include "TestObjects.h"
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiNodePool.h"
#include "engine/main/NiTArray.h"
#include "engine/main/NiTMap.h"
#include "engine/main/NiTPointerList.h"
#include "engine/main/NiTPrimitiveSet.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The tests use only the addresses of these eight elements, as distinct non-null pointers; the
// numbers stored in them are never read or written.
i32x g_aiSlots[8];
// The index is not checked, so callers must stay within 0 to 7. Only an address is formed, which
// lets several threads call this at once.
i32x *fn_piSlot(i32x _i)
{
    return &g_aiSlots[_i];
}
} // namespace

TEST(NiTArray, SetAtAddAndGrowth)
{
    // Capacity 4, growing by 1 at a time.
    NiTArray<i32x *> kArray(4, 1);
    kArray.SetAt(4, fn_piSlot(0)); // at the capacity: ignored
    kArray.SetAt(9, fn_piSlot(0));
    EXPECT_EQ(kArray.GetSize(), 0u);
    EXPECT_EQ(kArray.GetUsedCount(), 0u);

    for (i32x i = 0; i < 4; i++)
        EXPECT_EQ(kArray.Add(fn_piSlot(i)), ui32x(i));
    EXPECT_EQ(kArray.GetCapacity(), 4u);
    // The array is full with four elements, so this add first grows it by the step of 1, from 4 to
    // 5.
    EXPECT_EQ(kArray.Add(fn_piSlot(4)), 4u);
    EXPECT_EQ(kArray.GetCapacity(), 5u);
    EXPECT_EQ(kArray.GetUsedCount(), 5u);

    // Holes: a null below the size lowers the count; AddFirstEmpty fills the first hole.
    kArray.SetAt(1, nullptr);
    EXPECT_EQ(kArray.GetSize(), 5u);
    EXPECT_EQ(kArray.GetUsedCount(), 4u);
    EXPECT_EQ(kArray.AddFirstEmpty(fn_piSlot(7)), 1u);
    EXPECT_EQ(kArray.GetUsedCount(), 5u);

    // Writing a null past the size moves the size without counting.
    kArray.SetSize(8);
    // Index 6 can be written only because SetSize raised the capacity to 8; at the earlier
    // capacity of 5 the call would have been ignored. The size becomes 6 + 1 = 7.
    kArray.SetAt(6, nullptr);
    EXPECT_EQ(kArray.GetSize(), 7u);
    EXPECT_EQ(kArray.GetUsedCount(), 5u);
}

TEST(NiTArray, SetSizeBelowTheSizeClearsTheDroppedSlots)
{
    NiTObjectArray<TestCounted> kArray(5, 1);
    std::atomic<i32x> iDestroyed{0};
    for (i32x i = 0; i < 5; i++)
        kArray.SetAt(ui32x(i), new TestCounted(&iDestroyed));
    // The array held the only reference, so overwriting the slot destroys the object at once.
    kArray.SetAt(3, nullptr); // a hole among the dropped slots
    EXPECT_EQ(iDestroyed.load(), 1);
    EXPECT_EQ(kArray.GetUsedCount(), 4u);

    // Shrinking drops slots 2, 3 and 4. Slot 3 is already null, so just two objects die and the
    // used count goes from 4 to 2.
    kArray.SetSize(2);
    EXPECT_EQ(kArray.GetSize(), 2u);
    EXPECT_EQ(kArray.GetCapacity(), 2u);
    EXPECT_EQ(kArray.GetUsedCount(), 2u);
    EXPECT_EQ(iDestroyed.load(), 3); // slots 2 and 4 released
    EXPECT_EQ(kArray.GetAt(2), nullptr);

    // A capacity of zero also gives up the storage, which is why the base is null; the objects in
    // slots 0 and 1 go with it, making five.
    kArray.SetSize(0);
    EXPECT_EQ(kArray.GetBase(), nullptr);
    EXPECT_EQ(iDestroyed.load(), 5);
}

TEST(NiTObjectArray, RemoveAtHandsTheReferenceOver)
{
    std::atomic<i32x> iDestroyed{0};
    NiTObjectArray<TestCounted> kArray(2, 2);
    kArray.Add(new TestCounted(&iDestroyed));
    TestCounted *pkLast = new TestCounted(&iDestroyed);
    kArray.Add(pkLast);
    EXPECT_EQ(kArray.RemoveAt(7), nullptr); // beyond the size
    {
        // The slot's reference moves into the smart pointer, so the count stays at 1 and the raw
        // pkLast remains valid until spTaken leaves its scope.
        NiPointer<TestCounted> spTaken = kArray.RemoveAt(1);
        EXPECT_EQ(spTaken.GetRaw(), pkLast);
        EXPECT_EQ(pkLast->GetRefCount(), 1u);
        EXPECT_EQ(kArray.GetSize(), 1u); // it was the last slot
        EXPECT_EQ(kArray.GetUsedCount(), 1u);
    }
    EXPECT_EQ(iDestroyed.load(), 1);
    // The null takes index 1, so the next object goes to index 2 and forces the capacity from 2 to
    // 4. Compact then closes the hole by moving that object down to slot 1.
    kArray.Add(nullptr);
    kArray.Add(new TestCounted(&iDestroyed));
    kArray.Compact();
    EXPECT_EQ(kArray.GetSize(), 2u);
    EXPECT_NE(kArray.GetAt(1), nullptr);
    kArray.RemoveAll();
    EXPECT_EQ(kArray.GetSize(), 0u);
    // Neither Compact nor RemoveAll gives storage back: the capacity is still the 4 reached by
    // growing.
    EXPECT_EQ(kArray.GetCapacity(), 4u);
    EXPECT_EQ(iDestroyed.load(), 3);
}

TEST(NiTPrimitiveSet, DoublesFromOneAndKeepsInsertionOrder)
{
    NiTPrimitiveSet<ui32x> kSet;
    // Expected allocation after each add. The fourth element fits into the 4 already allocated;
    // the fifth doubles it to 8.
    const ui32x a_uiAllocAfter[] = {1, 2, 4, 4, 8};
    for (ui32x ui = 0; ui < 5; ui++)
    {
        kSet.Add(100 + ui);
        EXPECT_EQ(kSet.GetAllocatedSize(), a_uiAllocAfter[ui]);
    }
    for (ui32x ui = 0; ui < 5; ui++)
        EXPECT_EQ(kSet.GetAt(ui), 100 + ui);
    // Reallocating below the size cuts the tail off: 100, 101 and 102 stay, so 102 is found at
    // index 2 and 103 gives -1.
    kSet.Realloc(3);
    EXPECT_EQ(kSet.GetSize(), 3u);
    EXPECT_EQ(kSet.Find(102), 2);
    EXPECT_EQ(kSet.Find(103), -1);
}

TEST(NiTPointerList, InsertRemoveAndIterateBothWays)
{
    NiTPointerList<i32x *> kList;
    kList.AddTail(fn_piSlot(1));
    kList.AddHead(fn_piSlot(0));
    // The position is kept and must stay valid while neighbours are linked in on both sides of it.
    // The final order is slots 0, 1, 2, 3, 4.
    NiTListIterator kPos3 = kList.AddTail(fn_piSlot(3));
    kList.InsertBefore(kPos3, fn_piSlot(2));
    kList.InsertAfter(kPos3, fn_piSlot(4));
    ASSERT_EQ(kList.GetSize(), 5u);

    std::vector<i32x *> kForward, kBackward;
    // GetNext returns the element at the position and moves the position on; it turns null after
    // the last element, which ends the loop.
    for (NiTListIterator kPos = kList.GetHeadPos(); kPos;)
        kForward.push_back(kList.GetNext(kPos));
    for (NiTListIterator kPos = kList.GetTailPos(); kPos;)
        kBackward.push_back(kList.GetPrev(kPos));
    ASSERT_EQ(kForward.size(), 5u);
    for (i32x i = 0; i < 5; i++)
    {
        EXPECT_EQ(kForward[i], fn_piSlot(i));
        EXPECT_EQ(kBackward[i], fn_piSlot(4 - i));
    }

    // RemovePos gives the next position; Remove of an absent element returns it unchanged.
    NiTListIterator kNext = kList.RemovePos(kPos3);
    EXPECT_EQ(kList.Get(kNext), fn_piSlot(4));
    EXPECT_EQ(kList.Remove(fn_piSlot(7)), fn_piSlot(7));
    EXPECT_EQ(kList.Remove(fn_piSlot(0)), fn_piSlot(0));
    EXPECT_EQ(kList.RemoveHead(), fn_piSlot(1));
    EXPECT_EQ(kList.RemoveTail(), fn_piSlot(4));
    // Slots 3, 0, 1 and 4 are gone by now, which leaves slot 2 alone.
    EXPECT_EQ(kList.GetSize(), 1u);
    kList.RemoveAll();
    EXPECT_TRUE(kList.IsEmpty());
    EXPECT_EQ(kList.GetHeadPos(), nullptr);
}

TEST(NiTPointerList, SmartPointerElementsAreCounted)
{
    std::atomic<i32x> iDestroyed{0};
    {
        NiTPointerList<NiPointer<TestCounted>> kList;
        TestCounted *pkA = new TestCounted(&iDestroyed);
        kList.AddTail(pkA);
        kList.AddTail(new TestCounted(&iDestroyed));
        EXPECT_EQ(pkA->GetRefCount(), 1u);
        // The list's reference is handed to spA, so the count stays 1 and nothing is destroyed. At
        // the end of the scope spA releases this object and the list releases the other.
        NiPointer<TestCounted> spA = kList.RemoveHead();
        EXPECT_EQ(pkA->GetRefCount(), 1u);
        EXPECT_EQ(iDestroyed.load(), 0);
    }
    EXPECT_EQ(iDestroyed.load(), 2);
}

TEST(NiNodePool, RefillsInBlocksOf2048AndReusesReturnedNodes)
{
    // The pool is static and shared with the other tests, so blocks left by them must go before
    // blocks are counted here.
    NiNodePool::FreeAllBlocks();
    EXPECT_EQ(NiNodePool::GetBlockCount(), 0u);
    std::vector<NiPoolNode *> kNodes;
    // One node more than a block holds forces a second block: 2 x 2048 - 2049 = 2047 nodes stay
    // free.
    for (ui32x ui = 0; ui < NiNodePool::BLOCK_NODES + 1; ui++)
        kNodes.push_back(NiNodePool::TakeNode());
    EXPECT_EQ(NiNodePool::GetBlockCount(), 2u);
    EXPECT_EQ(NiNodePool::GetFreeCount(), NiNodePool::BLOCK_NODES - 1);
    EXPECT_EQ(kNodes[0]->m_apvWord[0], nullptr);
    // Dirties the node so that the check after the next take can tell whether its words were
    // cleared.
    kNodes[5]->m_apvWord[1] = kNodes[0];
    NiNodePool::ReturnNode(kNodes[5]);
    NiPoolNode *pkAgain = NiNodePool::TakeNode();
    // The node returned last is handed out first, although 2047 others are free.
    EXPECT_EQ(pkAgain, kNodes[5]);
    EXPECT_EQ(pkAgain->m_apvWord[1], nullptr); // cleared on the way out
    // The pointers in kNodes dangle from here on and must not be used.
    NiNodePool::FreeAllBlocks();
    EXPECT_EQ(NiNodePool::GetBlockCount(), 0u);
    EXPECT_EQ(NiNodePool::GetFreeCount(), 0u);
}

TEST(NiNodePool, ListsOnSeveralThreadsShareThePool)
{
    // Each thread has a list of its own, so the pool is the one thing they contend for. Every
    // round takes 100 nodes and gives them back.
    auto fnWork = []() {
        NiTPointerList<i32x *> kList;
        for (i32x iRound = 0; iRound < 50; iRound++)
        {
            for (i32x i = 0; i < 100; i++)
                kList.AddTail(fn_piSlot(i % 8));
            kList.RemoveAll();
        }
    };
    std::thread kA(fnWork), kB(fnWork), kC(fnWork);
    kA.join();
    kB.join();
    kC.join();
    // Valid only after the joins, when no list holds a node. A node lost or counted twice in a
    // race would make the two sides differ.
    EXPECT_EQ(NiNodePool::GetFreeCount(), NiNodePool::GetBlockCount() * NiNodePool::BLOCK_NODES);
}

TEST(NiTMap, SetGetRemoveReplace)
{
    NiTMap<ui32x, i32x> kHeap;
    NiTPointerMap<ui32x, i32x> kPooled;
    // Both maps run the same checks through their common base, whatever way they allocate entries.
    NiTMapBase<ui32x, i32x> *a_pkMaps[] = {&kHeap, &kPooled};
    for (NiTMapBase<ui32x, i32x> *pkMap : a_pkMaps)
    {
        EXPECT_EQ(pkMap->SetAt(5, 50), 1u);
        // 42 = 5 + 37, so with 37 buckets both keys share a chain. SetAt returns the number of
        // entries afterwards, which is why replacing the value of 5 gives 2 again.
        EXPECT_EQ(pkMap->SetAt(42, 420), 2u); // same bucket as 5
        EXPECT_EQ(pkMap->SetAt(5, 55), 2u);  // replaced
        i32x iValue = -1;
        EXPECT_TRUE(pkMap->GetAt(5, iValue));
        EXPECT_EQ(iValue, 55);
        // Reset first, since the 55 read above would hide whether a failed lookup writes to the
        // output.
        iValue = -1;
        EXPECT_FALSE(pkMap->GetAt(6, iValue));
        EXPECT_EQ(iValue, -1); // untouched
        EXPECT_TRUE(pkMap->RemoveAt(42));
        EXPECT_FALSE(pkMap->RemoveAt(42));
        EXPECT_EQ(pkMap->GetCount(), 1u);
        pkMap->RemoveAll();
        EXPECT_TRUE(pkMap->IsEmpty());
    }
}

TEST(NiTMap, SmartPointerValuesAreReleasedWhenReplacedOrRemoved)
{
    std::atomic<i32x> iDestroyed{0};
    {
        NiTStringPointerMap<NiPointer<TestCounted>> kMap;
        kMap.SetAt("a", new TestCounted(&iDestroyed));
        // Replacing the value under an existing key releases the old object immediately; the last
        // survivor is released by the map's destructor.
        kMap.SetAt("a", new TestCounted(&iDestroyed));
        EXPECT_EQ(iDestroyed.load(), 1);
        kMap.SetAt("b", new TestCounted(&iDestroyed));
        kMap.RemoveAt("b");
        EXPECT_EQ(iDestroyed.load(), 2);
    }
    EXPECT_EQ(iDestroyed.load(), 3);
}

TEST(NiTMap, StringKeysHashWithSignedBytesAndCompareExactly)
{
    // h = h * 33 + signed byte, 32-bit wrap-around.
    EXPECT_EQ(NiTMapHashString("ab"), 97u * 33u + 98u);
    // Byte 0xE9 is 233 unsigned but -23 signed, and wraps to 4294967273 in 32 bits.
    EXPECT_EQ(NiTMapHashString("\xE9"), ui32x(-23));
    EXPECT_EQ(NiTMapHashString(""), 0u);

    // The second argument makes the map copy its keys, so the change to acKey below cannot reach
    // the stored entry.
    NiTStringMap<i32x> kMap(37, true);
    char acKey[8] = "Name";
    kMap.SetAt(acKey, 1);
    acKey[0] = 'X'; // the map copied its key
    kMap.SetAt("name", 2);
    // The hashes differ by 32 x 33 x 33 x 33, which is 24 modulo 37, so the two spellings land in
    // different buckets.
    EXPECT_NE(NiTMapHashString("Name") % 37, NiTMapHashString("name") % 37);
    i32x iValue = 0;
    EXPECT_TRUE(kMap.GetAt("Name", iValue));
    EXPECT_EQ(iValue, 1);
    EXPECT_TRUE(kMap.GetAt("name", iValue));
    EXPECT_EQ(iValue, 2);
    EXPECT_FALSE(kMap.GetAt("NAME", iValue));
    EXPECT_EQ(kMap.GetCount(), 2u);
}

TEST(NiTMap, IterationRunsBucketByBucketFromEachHead)
{
    NiTMap<ui32x, ui32x> kMap(37);
    NiTMapIterator kPos = kMap.GetFirstPos();
    EXPECT_EQ(kPos, nullptr);

    // Only bucket 36: iteration still finds every entry, newest first.
    kMap.SetAt(36, 1);
    // 73 and 110 are 36 plus one and two times 37, so they join 36 in the last bucket. New entries
    // go to the head of a chain, hence the reversed order.
    kMap.SetAt(73, 2);
    kMap.SetAt(110, 3);
    std::vector<ui32x> kKeys;
    for (kPos = kMap.GetFirstPos(); kPos;)
    {
        ui32x uiKey, uiValue;
        kMap.GetNext(kPos, uiKey, uiValue);
        kKeys.push_back(uiKey);
    }
    EXPECT_EQ(kKeys, (std::vector<ui32x>{110, 73, 36}));

    kMap.SetAt(2, 4);
    // 2 and 39 share bucket 2, which is visited before bucket 36.
    kMap.SetAt(39, 5);
    kKeys.clear();
    for (kPos = kMap.GetFirstPos(); kPos;)
    {
        ui32x uiKey, uiValue;
        kMap.GetNext(kPos, uiKey, uiValue);
        kKeys.push_back(uiKey);
    }
    EXPECT_EQ(kKeys, (std::vector<ui32x>{39, 2, 110, 73, 36}));
}

TEST(NiCriticalSection, IsRecursiveAndKnowsItsOwner)
{
    NiCriticalSection kLock;
    // A default-constructed thread id stands for no owner.
    EXPECT_EQ(kLock.GetOwningThreadID(), std::thread::id());
    kLock.Lock();
    // The owner may lock again without blocking, but the lock is freed only by as many unlocks;
    // the first Unlock below just lowers the count to 1.
    kLock.Lock();
    EXPECT_EQ(kLock.GetOwningThreadID(), std::this_thread::get_id());
    EXPECT_EQ(kLock.GetCurrentLockCount(), 2u);
    kLock.Unlock();
    EXPECT_EQ(kLock.GetOwningThreadID(), std::this_thread::get_id());
    kLock.Unlock();
    EXPECT_EQ(kLock.GetOwningThreadID(), std::thread::id());

    i32x iCounter = 0;
    // The lambda uses the lock and the counter by reference, so both threads must be joined before
    // the test returns. The main thread must have released the lock by now, or the joins would
    // never finish.
    auto fnAdd = [&]() {
        for (i32x i = 0; i < 10000; i++)
        {
            // Held until the end of each pass, so the increments cannot interleave; without it
            // some could be lost and the total fall short of 20000.
            NiCriticalSectionLock kHold(kLock);
            iCounter++;
        }
    };
    std::thread kA(fnAdd), kB(fnAdd);
    kA.join();
    kB.join();
    EXPECT_EQ(iCounter, 20000);
}
